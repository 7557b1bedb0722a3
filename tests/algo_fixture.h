// Shared fixture of the traversal, components and shortest-path tests: an
// extension on the stand-in host with a recording journal, graphs built
// through the module's own graph API in a host-owned environment, and seeded
// random graphs (self-loops and parallel links included) for the checks
// against peer libraries.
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
#include "zt_graph.h"
#include "ztarbo.h"

namespace algotest {

struct Link {
    int32_t tail;
    int32_t head;
    double weight = 1.0;
    double weight2 = 1.0;
};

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

class AlgoTest : public ::testing::Test {
protected:
    explicit AlgoTest(zthost::Config config = {}) : host(config) {}

    void SetUp() override {
        std::memset(&graphEnv, 0, sizeof graphEnv);
        graphEnv.pool = host.createPool("algo_test_graphs");
        graphEnv.journal = graphJournal->journal();
        ztextent(host.toolkit());
        ext = ztarbo(host.toolkit(), host.session());
        ASSERT_NE(ext, nullptr);
    }
    void TearDown() override {
        for (Instance *i : instances) EXPECT_EQ(ext->slots.instanceDestroy(i), 0u);
        for (Graph *g : graphs) Graph_Destroy(g);
        for (GraphSpec *s : specs) GraphSpec_Free(s);
        if (ext != nullptr) {
            EXPECT_EQ(ext->destroy(ext), 0u);
        }
        ztextent(nullptr);
        if (graphEnv.pool != nullptr) graphEnv.pool->Destroy(graphEnv.pool);
    }

    const ExtensionSlots &slots() const { return ext->slots; }

    Instance *create(int32_t kind) {
        uint32_t status = 0xDEAD;
        Instance *i = slots().instanceCreate(ext, kind, &status);
        EXPECT_EQ(status, 0u);
        if (i == nullptr) return nullptr;
        EXPECT_EQ(slots().setJournal(i, journal->journal()), 0u);
        instances.push_back(i);
        return i;
    }
    static Environment *envOf(Instance *i) { return i->priv->env; }

    GraphSpec *spec(const GraphOptions &o) {
        uint32_t st = 1;
        GraphSpec *s = GraphSpec_Create(&graphEnv, &st);
        EXPECT_EQ(st, 0u);
        s->direction = o.direction;
        s->reqComponents = o.components ? 1 : 0;
        s->reqShortPaths = o.shortPaths ? 1 : 0;
        s->reqBfs = o.bfs ? 1 : 0;
        s->reqDfs = o.dfs ? 1 : 0;
        s->linkWeight = o.weights ? 1 : 0;
        s->linkWeight2 = o.weights2 ? 1 : 0;
        s->rejectSelfLoops = o.selfLoops ? 0 : 1;
        s->allowParallel = o.parallel ? 1 : 0;
        specs.push_back(s);
        return s;
    }

    // A graph of n nodes with the links in order; weights are written when
    // the graph carries them.
    Graph *build(const GraphOptions &o, int32_t n, const std::vector<Link> &links) {
        GraphSpec *s = spec(o);
        s->nodeHint = n;
        s->linkHint = static_cast<int32_t>(std::min<size_t>(links.size() + 1, INT32_MAX));
        uint32_t st = 1;
        Graph *g = Graph_Create(s, n, &st);
        EXPECT_EQ(st, 0u);
        if (g == nullptr) return nullptr;
        graphs.push_back(g);
        for (const Link &l : links) {
            GraphLink *made = Graph_AddWeightedLink(g, l.tail, l.head, l.weight, l.weight2, &st);
            EXPECT_EQ(st, 0u) << l.tail << " -> " << l.head;
            EXPECT_NE(made, nullptr);
        }
        if (o.linkList) {
            List *list = List_Create(g->env, &st);
            EXPECT_EQ(st, 0u);
            for (int64_t k = 0; k < g->linkCount; ++k) List_PushBack(list, g->links[k]);
            ztg::poolFree(g->env, g->links);
            g->links = nullptr;
            g->linkList = list;
        }
        return g;
    }

    // Catalogue messages of one id in the instance journal.
    std::vector<zthost::Entry> messages(uint32_t id) const {
        std::vector<zthost::Entry> out;
        for (const auto &e : journal->entries())
            if (e.id == id) out.push_back(e);
        return out;
    }
    std::vector<uint32_t> messageIds() const {
        std::vector<uint32_t> out;
        for (const auto &e : journal->entries()) out.push_back(e.id);
        return out;
    }

    int32_t intResult(Instance *i, uint32_t id) {
        int32_t v = -99999;
        EXPECT_EQ(slots().getIntResult(i, id, &v), 0u) << id;
        return v;
    }
    double doubleResult(Instance *i, uint32_t id) {
        double v = -99999.0;
        EXPECT_EQ(slots().getDoubleResult(i, id, &v), 0u) << id;
        return v;
    }
    std::vector<int32_t> intArray(Instance *i, uint32_t id) {
        uint64_t n = 0;
        EXPECT_EQ(slots().getResultCount(i, id, &n), 0u) << id;
        std::vector<int32_t> out(n);
        EXPECT_EQ(slots().getIntArray(i, id, n, out.data()), 0u) << id;
        return out;
    }
    std::vector<double> doubleArray(Instance *i, uint32_t id, uint64_t n) {
        std::vector<double> out(n);
        EXPECT_EQ(slots().getDoubleArray(i, id, n, out.data()), 0u) << id;
        return out;
    }
    void setInt(Instance *i, uint32_t id, int32_t v) {
        EXPECT_EQ(slots().setIntOption(i, id, static_cast<uint32_t>(v)), 0u) << id;
    }

    zthost::Host host;
    std::unique_ptr<zthost::Journal> journal = host.createJournal();
    std::unique_ptr<zthost::Journal> graphJournal = host.createJournal();
    Environment graphEnv;
    Extension *ext = nullptr;
    std::vector<Instance *> instances;
    std::vector<Graph *> graphs;
    std::vector<GraphSpec *> specs;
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
        if (what == 0) l.head = l.tail;  // self-loop
        else if (what == 1 && !out.empty())
            l = out[rng() % out.size()];  // parallel link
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
