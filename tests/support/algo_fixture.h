// Shared fixture of the traversal, components and shortest-path tests: the
// kind fixture with no instance made at set-up, graphs described by what
// they are made for, and seeded random graphs (self-loops and parallel links
// included) for the checks against peer libraries.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "graph/graph.h"
#include "graph/graph_mem.h"
#include "host/zt_standin.h"
#include "tests/support/kind_fixture.h"
#include "zt_graph.h"
#include "ztarbo.h"

namespace algotest {

using Link = graphbuild::Link;

// What a graph is made for and what it carries.
struct GraphOptions {
    int32_t direction = ZT_UNDIRECTED;
    bool components = false;
    bool shortPaths = false;
    bool bfs = false;
    bool dfs = false;
    bool weights = false;
    bool weights2 = false;
    bool selfLoops = true;
    bool parallel = true;
    bool linkList = false;  // keep the links in a List instead of the array
};

class AlgoTest : public kindtest::KindFixture {
protected:
    explicit AlgoTest(zthost::Config config = {}) : KindFixture(kindtest::kNoKind, config) {}

    static graphbuild::Shape shapeOf(const GraphOptions &o) {
        graphbuild::Shape s;
        s.direction = o.direction;
        s.components = o.components;
        s.shortPaths = o.shortPaths;
        s.bfs = o.bfs;
        s.dfs = o.dfs;
        s.linkWeight = o.weights;
        s.linkWeight2 = o.weights2;
        s.selfLoops = o.selfLoops;
        s.parallel = o.parallel;
        s.weighted = true;
        s.linkList = o.linkList;
        return s;
    }

    GraphSpec *spec(const GraphOptions &o) { return builder.spec(shapeOf(o)); }

    // A graph of n nodes with the links in order; weights are written when
    // the graph carries them.
    Graph *build(const GraphOptions &o, int32_t n, const std::vector<Link> &links) {
        graphbuild::Shape s = shapeOf(o);
        s.nodeHint = n;
        s.linkHint = static_cast<int32_t>(std::min<size_t>(links.size() + 1, INT32_MAX));
        return buildGraph(s, n, links);
    }
};

// A seeded random graph: m links among n nodes with a few self-loops and
// parallel links, integer weights in [lo, hi].
inline std::vector<Link> randomLinks(uint32_t seed, int32_t n, int32_t m, int32_t lo = 0,
                                     int32_t hi = 20) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> node(0, n - 1);
    std::uniform_int_distribution<int32_t> weight(lo, hi);
    std::uniform_int_distribution<int32_t> kind(0, 19);
    std::vector<Link> out;
    out.reserve(static_cast<size_t>(m));
    for (int32_t k = 0; k < m; ++k) {
        Link l{node(rng), node(rng), 0.0, 0.0};
        const int32_t what = kind(rng);
        if (what == 0) l.head = l.tail;                                   // self-loop
        else if (what == 1 && !out.empty()) l = out[rng() % out.size()];  // parallel link
        l.weight = weight(rng);
        l.weight2 = weight(rng);
        out.push_back(l);
    }
    return out;
}

// The sizes of the large cases: smaller under the sanitizers, which are
// many times slower and hungrier.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr int32_t kLongPath = 1000000;
#else
inline constexpr int32_t kLongPath = 10000000;
#endif

// Two labelings describe the same partition.
inline bool samePartition(const std::vector<int32_t> &a, const std::vector<int32_t> &b) {
    if (a.size() != b.size()) return false;
    std::vector<int32_t> ab, ba;
    int32_t maxA = 0, maxB = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        maxA = std::max(maxA, a[i]);
        maxB = std::max(maxB, b[i]);
    }
    ab.assign(static_cast<size_t>(maxA) + 1, -1);
    ba.assign(static_cast<size_t>(maxB) + 1, -1);
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] < 0 || b[i] < 0) return false;
        if (ab[static_cast<size_t>(a[i])] == -1) ab[static_cast<size_t>(a[i])] = b[i];
        if (ba[static_cast<size_t>(b[i])] == -1) ba[static_cast<size_t>(b[i])] = a[i];
        if (ab[static_cast<size_t>(a[i])] != b[i] || ba[static_cast<size_t>(b[i])] != a[i])
            return false;
    }
    return true;
}

}  // namespace algotest
