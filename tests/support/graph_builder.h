// One way to build a test graph through the module's own graph API: a shape
// (layout, what the graph is made for, the attributes it carries), the links
// in order, and the list form a caller may build in.  The graphs and specs a
// builder makes are freed with it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "graph/graph.h"
#include "graph/graph_mem.h"
#include "zt_graph.h"

namespace graphbuild {

struct Link {
    int32_t tail;
    int32_t head;
    double weight = 1.0;
    double weight2 = 1.0;
};

// Everything off by default but what the store defaults to itself.
struct Shape {
    int32_t direction = ZT_UNDIRECTED;
    bool selfLoops = false;  // self-loops accepted
    bool parallel = false;   // parallel links accepted
    bool components = false;
    bool shortPaths = false;
    bool bfs = false;
    bool dfs = false;
    bool linkIndex = false;
    bool linkWeight = false;
    bool linkWeight2 = false;
    bool linkValue = false;   // attribute 70
    bool linkBounds = false;  // lower and upper bounds
    bool nodeWeight = false;
    bool nodeWeight2 = false;
    int32_t nodeHint = -1;  // -1 keeps the store's default
    int32_t linkHint = -1;
    // Links added with their weights (every one must be accepted), or plain
    // (only a self-loop or parallel link the spec refuses may be turned
    // away).
    bool weighted = false;
    bool linkList = false;  // the links kept in a List instead of the array
};

inline void applyShape(GraphSpec *s, const Shape &shape) {
    s->direction = shape.direction;
    s->rejectSelfLoops = shape.selfLoops ? 0 : 1;
    s->allowParallel = shape.parallel ? 1 : 0;
    s->reqComponents = shape.components ? 1 : 0;
    s->reqShortPaths = shape.shortPaths ? 1 : 0;
    s->reqBfs = shape.bfs ? 1 : 0;
    s->reqDfs = shape.dfs ? 1 : 0;
    s->reqLinkIndex = shape.linkIndex ? 1 : 0;
    s->linkWeight = shape.linkWeight ? 1 : 0;
    s->linkWeight2 = shape.linkWeight2 ? 1 : 0;
    s->linkValue = shape.linkValue ? 1 : 0;
    s->linkLower = shape.linkBounds ? 1 : 0;
    s->linkUpper = shape.linkBounds ? 1 : 0;
    s->nodeWeight = shape.nodeWeight ? 1 : 0;
    s->nodeWeight2 = shape.nodeWeight2 ? 1 : 0;
    if (shape.nodeHint >= 0) s->nodeHint = shape.nodeHint;
    if (shape.linkHint >= 0) s->linkHint = shape.linkHint;
}

// Moves a graph's links from its array into a List, the form a caller may
// build in; later links are appended to the list.
inline bool toListForm(Graph *g) {
    uint32_t st = 1;
    List *list = List_Create(g->env, &st);
    if (st != 0) return false;
    for (int64_t k = 0; k < g->linkCount; ++k)
        if (List_PushBack(list, g->links[k]) == nullptr) return false;
    ztg::poolFree(g->env, g->links);
    g->links = nullptr;
    g->linkList = list;
    return true;
}

// Graphs made in one environment, kept until the builder is released.
class GraphBuilder {
public:
    explicit GraphBuilder(Environment *env) : env_(env) {}
    ~GraphBuilder() { release(); }
    GraphBuilder(const GraphBuilder &) = delete;
    GraphBuilder &operator=(const GraphBuilder &) = delete;

    // A spec of the shape, freed with the builder.
    GraphSpec *spec(const Shape &shape) {
        uint32_t st = 1;
        GraphSpec *s = GraphSpec_Create(env_, &st);
        EXPECT_EQ(st, 0u);
        if (s == nullptr) return nullptr;
        specs.push_back(s);
        applyShape(s, shape);
        return s;
    }

    // A graph of n nodes with the links in order; tweak adjusts the spec
    // before the graph is made.
    Graph *build(const Shape &shape, int32_t n, const std::vector<Link> &links,
                 const std::function<void(GraphSpec *)> &tweak = {}) {
        GraphSpec *s = spec(shape);
        if (s == nullptr) return nullptr;
        if (tweak) tweak(s);
        uint32_t st = 1;
        Graph *g = Graph_Create(s, n, &st);
        EXPECT_EQ(st, 0u);
        if (g == nullptr) return nullptr;
        graphs.push_back(g);
        for (const Link &l : links) {
            if (shape.weighted) {
                GraphLink *made =
                    Graph_AddWeightedLink(g, l.tail, l.head, l.weight, l.weight2, &st);
                EXPECT_EQ(st, 0u) << l.tail << " -> " << l.head;
                EXPECT_NE(made, nullptr);
            } else if (shape.selfLoops && shape.parallel) {
                Graph_AddLink(g, l.tail, l.head, &st);
                EXPECT_EQ(st, 0u) << l.tail << " -> " << l.head;
            } else {
                Graph_AddLink(g, l.tail, l.head, &st);
                EXPECT_TRUE(st == 0u || st == static_cast<uint32_t>(-1) ||
                            st == static_cast<uint32_t>(-5))
                    << l.tail << " -> " << l.head << ": " << st;
            }
        }
        if (shape.linkList) {
            EXPECT_TRUE(toListForm(g));
        }
        return g;
    }

    void release() {
        for (Graph *g : graphs) Graph_Destroy(g);
        for (GraphSpec *s : specs) GraphSpec_Free(s);
        graphs.clear();
        specs.clear();
    }

    std::vector<Graph *> graphs;
    std::vector<GraphSpec *> specs;

private:
    Environment *env_;
};

}  // namespace graphbuild
