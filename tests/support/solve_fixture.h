// The fixture of the tests of one algorithm kind through the entry slots:
// the kind fixture with one instance of the kind, and graphs given as node
// pairs.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "graph/graph.h"
#include "host/zt_standin.h"
#include "tests/support/kind_fixture.h"
#include "zt_graph.h"
#include "ztarbo.h"

namespace solvetest {

using Edges = std::vector<std::pair<int32_t, int32_t>>;

// Runs a call that could hang on a thread of its own and answers its
// result; one that has not ended after the given seconds fails the test and
// stops the program, since a hung call cannot be abandoned.
template <typename F>
auto withinSeconds(double seconds, F &&call) {
    auto done = std::async(std::launch::async, std::forward<F>(call));
    if (done.wait_for(std::chrono::duration<double>(seconds)) != std::future_status::ready) {
        ADD_FAILURE() << "the call did not end within " << seconds << " s";
        std::fprintf(stderr, "a call did not end within its guard: the test program stops\n");
        std::fflush(nullptr);
        std::_Exit(1);
    }
    return done.get();
}

struct GraphShape {
    int32_t direction = ZT_UNDIRECTED;
    bool loops = false;     // self-loops accepted
    bool parallel = false;  // parallel links accepted
    bool dfs = false;       // prepared for the depth-first traversals
    bool linkWeights = false;
    bool nodeWeights = false;
};

class SolveTest : public kindtest::KindFixture {
protected:
    SolveTest(int32_t kind, zthost::Config config = {}) : KindFixture(kind, config) {}

    Graph *graph(int32_t n, const Edges &edges, const GraphShape &shape = {}) {
        graphbuild::Shape s;
        s.direction = shape.direction;
        s.selfLoops = shape.loops;
        s.parallel = shape.parallel;
        s.dfs = shape.dfs;
        s.linkWeight = shape.linkWeights;
        s.nodeWeight = shape.nodeWeights;
        s.nodeHint = n > 0 ? n : 1;
        s.linkHint = static_cast<int32_t>(edges.size() + 1);
        std::vector<graphbuild::Link> links;
        for (const auto &e : edges) links.push_back({e.first, e.second});
        return buildGraph(s, n, links);
    }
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
