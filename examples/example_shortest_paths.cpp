// Shortest paths: Dijkstra from town 0 of a small road map, the way to town
// 4 traced from the predecessors (slot 34), then hop counts, and a solve
// refused for a cycle of negative length.
#include "examples/examples.h"

namespace demo {

namespace {

// The status word of the last solve.
int32_t statusWord(Context &ctx, Instance *inst) {
    // word starts at 0, which is what is returned if the read leaves it untouched.
    int32_t word = 0;
    ctx.slots().getIntResult(inst, ZT_RES_STATUS, &word);
    return word;
}

void printDistances(Context &ctx, Instance *inst, int32_t n, const char *what) {
    // Eight entries hold any n up to 8; the demo passes 5.
    double distance[8] = {};
    if (statusWord(ctx, inst) != ZT_SP_STATUS_SOLVED ||
        ctx.slots().getDoubleArray(inst, ZT_SP_RES_DISTANCES, static_cast<uint64_t>(n), distance) !=
            0)
        return;
    std::printf("  %s from town 0:", what);
    for (int32_t v = 0; v < n; ++v) std::printf(" %d: %g", v, distance[v]);
    std::printf("\n");
}

}  // namespace

void exampleShortestPaths(Context &ctx) {
    // One instance serves all three solves, and options set on it carry over from one solve to the
    // next.
    Instance *inst = createInstance(ctx, ZT_KIND_SHORTPATH);
    if (inst == nullptr) return;
    const GraphApi &g = ctx.graph;
    uint32_t status = 0;
    GraphSpec *spec = g.specCreate(graphEnvironment(ctx), &status);
    if (spec == nullptr) return;
    spec->direction = ZT_UNDIRECTED;
    spec->reqShortPaths = 1;
    spec->linkWeight = 1;
    Graph *graph = g.create(spec, 5, &status);
    if (graph != nullptr) {
        const struct {
            int32_t a, b;
            double w;
        } roads[] = {{0, 1, 4}, {0, 2, 1}, {2, 1, 2}, {1, 3, 5}, {2, 3, 8}, {3, 4, 3}};
        for (const auto &r : roads) g.addWeightedLink(graph, r.a, r.b, r.w, 0.0, &status);

        ctx.slots().setIntOption(inst, ZT_SP_OPT_SOURCE, 0);
        ctx.slots().solve(inst, graph);
        printDistances(ctx, inst, 5, "road distances");
        // Five entries are enough for any path through 5 towns; here the traced path is 0 2 1 3 4.
        int32_t pred[5] = {}, path[5] = {};
        uint32_t length = 0;
        if (statusWord(ctx, inst) == ZT_SP_STATUS_SOLVED &&
            ctx.slots().getIntArray(inst, ZT_SP_RES_PREDECESSORS, 5, pred) == ZT_OK &&
            ctx.slots().tracePath(inst, 0, 4, pred, path, &length) == ZT_OK) {
            std::printf("  the shortest way to town 4:");
            for (uint32_t k = 0; k < length; ++k) std::printf(" %d", path[k]);
            std::printf("\n");
        }
        explain(
            "Going 0-2-1 (1 + 2) beats the direct road 0-1 (4), so town 1 lies 3 away "
            "and the way to 4 bends through 2; the path is traced back from each "
            "town's predecessor (ZT_SP_RES_PREDECESSORS, slot tracePath).");

        // With unit lengths the counts come out as 0:0, 1:1, 2:1, 3:2, 4:3.
        ctx.slots().setIntOption(inst, ZT_SP_OPT_USE_WEIGHTS, 0);
        ctx.slots().solve(inst, graph);
        printDistances(ctx, inst, 5, "roads to take");
        explain(
            "With ZT_SP_OPT_USE_WEIGHTS = 0 every road counts 1: the fewest roads, not the "
            "shortest way.");

        // A negative road on an undirected map is a cycle of negative length.
        ctx.slots().setIntOption(inst, ZT_SP_OPT_USE_WEIGHTS, 1);
        // The road 1-4 stays in the graph for good, so everything after this point sees it; this
        // solve is judged only by its status word.
        g.addWeightedLink(graph, 1, 4, -1.0, 0.0, &status);
        ctx.slots().solve(inst, graph);
        if (statusWord(ctx, inst) == ZT_SP_STATUS_NEGATIVE_CYCLE)
            std::printf("  with a road 1-4 of length -1: refused, status word %d\n",
                        ZT_SP_STATUS_NEGATIVE_CYCLE);
        printJournal(ctx);
        explain(
            "Driving 1-4-1 again and again makes every way shorter without end, so no "
            "distance has a meaning and the demo reads none.");
        // The graph is destroyed inside the branch, and the spec and the instance after it.
        g.destroy(graph);
    }
    g.specFree(spec);
    ctx.slots().instanceDestroy(inst);
}

}  // namespace demo
