// Core decomposition: an undirected graph (a 4-clique with a pendant path),
// then a directed one by in-degree and by out-degree.
#include "examples/examples.h"

namespace demo {

namespace {

// Prints one core number per node from the result id, skipping output when the status is not done,
// the count is zero or it exceeds the 16-entry buffer.
void printCores(Context &ctx, Instance *inst, uint32_t id, const char *what) {
    uint64_t n = 0;
    ctx.slots().getResultCount(inst, id, &n);
    int32_t cores[16] = {};
    int32_t word = 0;
    ctx.slots().getIntResult(inst, ZT_RES_STATUS, &word);
    if (word != ZT_CORES_STATUS_DONE || n == 0 || n > 16 ||
        ctx.slots().getIntArray(inst, id, n, cores) != ZT_OK)
        return;
    std::printf("  %s:", what);
    for (uint64_t i = 0; i < n; ++i) std::printf(" %d", cores[i]);
    std::printf("\n");
}

// If create fails, the loop adds nothing and null is returned; the status of each added link is
// not checked.
Graph *build(Context &ctx, GraphSpec *spec, int32_t n, const int32_t (*links)[2], int count) {
    uint32_t status = 0;
    Graph *graph = ctx.graph.create(spec, n, &status);
    for (int k = 0; graph != nullptr && k < count; ++k)
        ctx.graph.addLink(graph, links[k][0], links[k][1], &status);
    return graph;
}

}  // namespace

void exampleCores(Context &ctx) {
    const GraphApi &g = ctx.graph;
    uint32_t status = 0;
    // The undirected spec keeps its defaults, and only the second is made directed.
    GraphSpec *undirected = g.specCreate(graphEnvironment(ctx), &status);
    GraphSpec *directed = g.specCreate(graphEnvironment(ctx), &status);
    if (undirected == nullptr || directed == nullptr) return;
    directed->direction = ZT_DIRECTED_AT_TAIL;
    // The first six pairs join all of nodes 0-3, a 4-clique; 3-4 and 4-5 form the path; 8 entries.
    const int32_t clique[][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}, {3, 4}, {4, 5}};
    // Cycle 0->1->2->0, plus 3->0 into it and 2->4 out of it.
    const int32_t arrows[][2] = {{0, 1}, {1, 2}, {2, 0}, {3, 0}, {2, 4}};
    Graph *a = build(ctx, undirected, 6, clique, 8);
    Graph *b = build(ctx, directed, 5, arrows, 5);
    Instance *inst = createInstance(ctx, ZT_KIND_CORES);
    if (a != nullptr && b != nullptr && inst != nullptr) {
        // The first solve runs before any mode is set; for the undirected graph the out result is
        // read.
        if (ctx.slots().solve(inst, a) == ZT_OK)
            printCores(ctx, inst, ZT_CORES_RES_OUT, "core numbers of nodes 0-5");
        explain(
            "Nodes 0-3 form a clique, in which each has 3 neighbours: the 3-core; the "
            "path 3-4-5 hanging off it adds nodes of core 1.");
        // Set on the same instance after the first solve, so it applies only to the second.
        ctx.slots().setIntOption(inst, ZT_CORES_OPT_MODE, 3);  // in-degree and out-degree
        if (ctx.slots().solve(inst, b) == ZT_OK) {
            // Both the in and the out result are read from this one solve.
            printCores(ctx, inst, ZT_CORES_RES_IN, "a digraph's nodes 0-4 by in-degree");
            printCores(ctx, inst, ZT_CORES_RES_OUT, "and by out-degree");
        }
        explain(
            "The cycle 0 -> 1 -> 2 -> 0 keeps one link in and one out at each of its "
            "nodes; node 3 only sends, node 4 only receives.");
    }
    // The graphs are destroyed before the specs they were built from.
    if (inst != nullptr) ctx.slots().instanceDestroy(inst);
    if (a != nullptr) g.destroy(a);
    if (b != nullptr) g.destroy(b);
    g.specFree(undirected);
    g.specFree(directed);
}

}  // namespace demo
