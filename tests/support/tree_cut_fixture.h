// Shared helpers of the spanning-tree, minimum-cut and biconnected tests:
// graphs whose spec the test adjusts before the graph is made, network
// arrays from a link list, and a sweep that fails every allocation of a
// solve in turn.
#pragma once

#include <functional>
#include <vector>

#include "graph/net_arrays.h"
#include "tests/support/algo_fixture.h"
#include "tests/support/fault_sweep.h"

namespace treecut {

using algotest::GraphOptions;
using algotest::Link;

class KindTest : public algotest::AlgoTest {
protected:
    // A graph of n nodes with the links in order, its spec adjusted first.
    Graph *make(const GraphOptions &o, int32_t n, const std::vector<Link> &links,
                const std::function<void(GraphSpec *)> &tweak = {}) {
        graphbuild::Shape s = shapeOf(o);
        s.nodeHint = n;
        s.linkHint = static_cast<int32_t>(links.size() + 1);
        s.linkList = false;
        return buildGraph(s, n, links, tweak);
    }

    // Network arrays of the links, with costs when asked.
    NetArrays *arrays(int32_t n, const std::vector<Link> &links, bool costs = true,
                      int32_t direction = ZT_UNDIRECTED) {
        uint32_t st = 1;
        NetArrays *na = NetArrays_Create(&graphEnv, n, links.size() + 1, costs ? 1 : 0, 0, 0, 0, 0,
                                         0, 0, 0, 0, 0, direction, &st);
        EXPECT_EQ(st, 0u);
        if (na == nullptr) return nullptr;
        networks.push_back(na);
        for (const Link &l : links) {
            const uint64_t k = na->linkCount;
            EXPECT_EQ(NetArrays_AppendLink(na, l.tail, l.head), 0u);
            if (costs) na->cost[k] = l.weight;
        }
        na->nodeCount = std::max(na->nodeCount, n);
        return na;
    }

    void TearDown() override {
        for (NetArrays *na : networks) NetArrays_Destroy(na);
        algotest::AlgoTest::TearDown();
    }

    // Runs solve with the k-th allocation from its start failing, for k = 1,
    // 2, ... until a run makes fewer allocations than k; check(status) looks
    // at each failed run.  Answers the number of runs with a failure.
    int32_t failEachAllocation(const std::function<uint32_t()> &solve,
                               const std::function<void(uint32_t)> &check) {
        return static_cast<int32_t>(faultsweep::failEachAllocation(
            host, solve, [&](int64_t, uint32_t status) { check(status); }, [](uint32_t) {}));
    }

    std::vector<NetArrays *> networks;
};

// A seeded random graph of distinct real weights: n - 1 links of a random
// spanning tree (unless sparse) and further links among random pairs.
inline std::vector<Link> realLinks(uint32_t seed, int32_t n, int32_t m, bool connected) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> weight(0.0, 100.0);
    std::vector<Link> out;
    if (connected)
        for (int32_t v = 1; v < n; ++v)
            out.push_back(
                Link{static_cast<int32_t>(rng() % static_cast<size_t>(v)), v, weight(rng), 0.0});
    while (static_cast<int32_t>(out.size()) < m) {
        const int32_t a = static_cast<int32_t>(rng() % static_cast<size_t>(n));
        const int32_t b = static_cast<int32_t>(rng() % static_cast<size_t>(n));
        if (a != b) out.push_back(Link{a, b, weight(rng), 0.0});
    }
    return out;
}

// Disjoint sets for the checks.
struct Sets {
    std::vector<int32_t> parent;
    explicit Sets(int32_t n) : parent(static_cast<size_t>(n)) {
        for (int32_t i = 0; i < n; ++i) parent[static_cast<size_t>(i)] = i;
    }
    int32_t find(int32_t x) {
        while (parent[static_cast<size_t>(x)] != x)
            x = parent[static_cast<size_t>(x)] =
                parent[static_cast<size_t>(parent[static_cast<size_t>(x)])];
        return x;
    }
    bool join(int32_t a, int32_t b) {
        a = find(a);
        b = find(b);
        if (a == b) return false;
        parent[static_cast<size_t>(a)] = b;
        return true;
    }
};

// Links in creation order.
inline std::vector<GraphLink *> linksOf(const Graph *g) {
    std::vector<GraphLink *> out;
    Graph_ForEachLink(g, [&](GraphLink *l) { out.push_back(l); });
    return out;
}

inline int32_t componentCount(int32_t n, const std::vector<Link> &links) {
    Sets sets(n);
    int32_t count = n;
    for (const Link &l : links)
        if (sets.join(l.tail, l.head)) --count;
    return count;
}

}  // namespace treecut
