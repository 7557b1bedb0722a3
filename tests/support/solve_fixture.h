// A fixture for the tests of one algorithm kind through the entry slots: an
// extension on the stand-in host, one instance of the kind with a recording
// journal, and graphs built through the module's graph API in a host-owned
// environment.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "graph/graph.h"
#include "host/zt_standin.h"
#include "zt_graph.h"
#include "ztarbo.h"

namespace solvetest {

using Edges = std::vector<std::pair<int32_t, int32_t>>;

struct GraphShape {
    int32_t direction = ZT_UNDIRECTED;
    bool loops = false;     // self-loops accepted
    bool parallel = false;  // parallel links accepted
    bool dfs = false;       // prepared for the depth-first traversals
    bool linkWeights = false;
    bool nodeWeights = false;
};

class SolveTest : public ::testing::Test {
protected:
    SolveTest(int32_t kind, zthost::Config config = {}) : host(config), kind_(kind) {}

    void SetUp() override {
        std::memset(&graphEnv, 0, sizeof graphEnv);
        graphEnv.pool = host.createPool("solve_test_graphs");
        graphEnv.journal = graphJournal->journal();
        ztextent(host.toolkit());
        ext = ztarbo(host.toolkit(), host.session());
        ASSERT_NE(ext, nullptr);
        inst = create();
        ASSERT_NE(inst, nullptr);
    }
    void TearDown() override {
        for (Instance *i : instances) EXPECT_EQ(slots().instanceDestroy(i), 0u);
        for (Graph *g : graphs) Graph_Destroy(g);
        for (GraphSpec *s : specs) GraphSpec_Free(s);
        if (ext != nullptr) {
            EXPECT_EQ(ext->destroy(ext), 0u);
        }
        ztextent(nullptr);
        graphEnv.pool->Destroy(graphEnv.pool);
    }

    const ExtensionSlots &slots() const { return ext->slots; }

    Instance *create() {
        uint32_t st = 1;
        Instance *i = slots().instanceCreate(ext, kind_, &st);
        EXPECT_EQ(st, 0u);
        if (i == nullptr) return nullptr;
        slots().setJournal(i, journal->journal());
        instances.push_back(i);
        return i;
    }

    Graph *graph(int32_t n, const Edges &edges, const GraphShape &shape = {}) {
        uint32_t st = 1;
        GraphSpec *spec = GraphSpec_Create(&graphEnv, &st);
        EXPECT_EQ(st, 0u);
        specs.push_back(spec);
        spec->direction = shape.direction;
        spec->rejectSelfLoops = shape.loops ? 0 : 1;
        spec->allowParallel = shape.parallel ? 1 : 0;
        spec->reqDfs = shape.dfs ? 1 : 0;
        spec->linkWeight = shape.linkWeights ? 1 : 0;
        spec->nodeWeight = shape.nodeWeights ? 1 : 0;
        spec->nodeHint = n > 0 ? n : 1;
        spec->linkHint = static_cast<int32_t>(edges.size() + 1);
        Graph *g = Graph_Create(spec, n, &st);
        EXPECT_EQ(st, 0u);
        if (g == nullptr) return nullptr;
        graphs.push_back(g);
        for (const auto &e : edges) {
            Graph_AddLink(g, e.first, e.second, &st);
            EXPECT_TRUE(st == 0u || st == static_cast<uint32_t>(-1) ||
                        st == static_cast<uint32_t>(-5))
                << e.first << " -> " << e.second << ": " << st;
        }
        return g;
    }

    uint32_t solve(Graph *g) { return slots().solve(inst, g); }
    uint32_t solve(Instance *i, Graph *g) { return slots().solve(i, g); }

    void setInt(uint32_t id, int32_t v) {
        EXPECT_EQ(slots().setIntOption(inst, id, static_cast<uint32_t>(v)), 0u) << id;
    }
    void setDouble(uint32_t id, double v) {
        EXPECT_EQ(slots().setDoubleOption(inst, id, v), 0u) << id;
    }
    int32_t intResult(uint32_t id, Instance *i = nullptr) {
        int32_t v = -99999;
        EXPECT_EQ(slots().getIntResult(i != nullptr ? i : inst, id, &v), 0u) << id;
        return v;
    }
    std::vector<int32_t> intArray(uint32_t id, Instance *i = nullptr) {
        Instance *in = i != nullptr ? i : inst;
        uint64_t n = 0;
        EXPECT_EQ(slots().getResultCount(in, id, &n), 0u) << id;
        std::vector<int32_t> out(n + 1);
        EXPECT_EQ(slots().getIntArray(in, id, n, out.data()), 0u) << id;
        out.resize(n);
        return out;
    }
    int countMessages(uint32_t id) const {
        int n = 0;
        for (const auto &e : journal->entries()) n += e.id == id ? 1 : 0;
        return n;
    }
    int32_t severityOf(uint32_t id) const {
        for (const auto &e : journal->entries())
            if (e.id == id) return e.severity;
        return -1;
    }
    std::vector<uint32_t> messageIds() const {
        std::vector<uint32_t> out;
        for (const auto &e : journal->entries()) out.push_back(e.id);
        return out;
    }

    zthost::Host host;
    std::unique_ptr<zthost::Journal> journal = host.createJournal();
    std::unique_ptr<zthost::Journal> graphJournal = host.createJournal();
    Environment graphEnv;
    Extension *ext = nullptr;
    Instance *inst = nullptr;
    std::vector<Instance *> instances;
    std::vector<Graph *> graphs;
    std::vector<GraphSpec *> specs;

private:
    int32_t kind_;
};

// A seeded random graph: m links among n nodes, ends drawn uniformly.
inline Edges randomEdges(uint32_t seed, int32_t n, int32_t m, bool loops) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> node(0, n - 1);
    Edges out;
    while (static_cast<int32_t>(out.size()) < m) {
        const int32_t a = node(rng), b = node(rng);
        if (a == b && !loops) continue;
        out.emplace_back(a, b);
    }
    return out;
}

// The links an algorithm follows from node v, in adjacency order: every
// entry on an undirected graph, the links leaving v on a directed one.
inline std::vector<int32_t> followed(const Graph *g, int32_t v) {
    std::vector<int32_t> out;
    const GraphNode *node = Graph_GetNode(g, v);
    for (int32_t k = 0; k < GraphNode_Degree(node); ++k) {
        const GraphLink *l = GraphNode_GetLink(node, k);
        if (Graph_Direction(g) != ZT_UNDIRECTED && l->tail != node) continue;
        out.push_back(GraphLink_OtherEnd(l, node)->index);
    }
    return out;
}

}  // namespace solvetest
