// Shortest paths: Dijkstra from node 0 of a small weighted road map, the
// path to node 4 traced from the predecessors (slot 34), then hop counts,
// and a solve refused for a cycle of negative length.
#include "examples/examples.h"

namespace demo {

namespace {

void printDistances(Context &ctx, Instance *inst, int32_t n) {
    int32_t word = 0;
    ctx.slots().getIntResult(inst, ZT_RES_STATUS, &word);
    double distance[8] = {};
    std::printf("  status %d;", word);
    if (ctx.slots().getDoubleArray(inst, ZT_SP_RES_DISTANCES, static_cast<uint64_t>(n), distance) ==
        0)
        for (int32_t v = 0; v < n; ++v) std::printf(" d(%d) = %g", v, distance[v]);
    std::printf("\n");
}

}  // namespace

void exampleShortestPaths(Context &ctx) {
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
        ctx.slots().setIntOption(inst, ZT_SP_OPT_SINK, 4);
        std::printf("  Dijkstra from 0 to 4: call status 0x%x\n", ctx.slots().solve(inst, graph));
        printDistances(ctx, inst, 5);
        double objective = 0.0;
        ctx.slots().getDoubleResult(inst, ZT_RES_OBJECTIVE, &objective);
        int32_t pred[5] = {}, path[5] = {};
        uint32_t length = 0;
        if (ctx.slots().getIntArray(inst, ZT_SP_RES_PREDECESSORS, 5, pred) == 0 &&
            ctx.slots().tracePath(inst, 0, 4, pred, path, &length) == 0) {
            std::printf("  shortest path of length %g:", objective);
            for (uint32_t k = 0; k < length; ++k) std::printf(" %d", path[k]);
            std::printf("\n");
        }

        ctx.slots().setIntOption(inst, ZT_SP_OPT_USE_WEIGHTS, 0);
        ctx.slots().setIntOption(inst, ZT_SP_OPT_SINK, static_cast<uint32_t>(-1234));
        std::printf("  hop counts from 0: call status 0x%x\n", ctx.slots().solve(inst, graph));
        printDistances(ctx, inst, 5);

        // A negative road on an undirected map is a cycle of negative length.
        ctx.slots().setIntOption(inst, ZT_SP_OPT_USE_WEIGHTS, 1);
        g.addWeightedLink(graph, 1, 4, -1.0, 0.0, &status);
        std::printf("  after adding a road of length -1: call status 0x%x\n",
                    ctx.slots().solve(inst, graph));
        printDistances(ctx, inst, 5);
        printJournal(ctx);
        g.destroy(graph);
    }
    g.specFree(spec);
    ctx.slots().instanceDestroy(inst);
}

}  // namespace demo
