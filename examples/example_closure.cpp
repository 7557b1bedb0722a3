// Transitive closure of a directed path with a back link: the closure graph
// read through its handle (result 1700), its links as lists of their ends.
#include "examples/examples.h"

namespace demo {

void exampleClosure(Context &ctx) {
    const GraphApi &g = ctx.graph;
    uint32_t status = 0;
    GraphSpec *spec = g.specCreate(graphEnvironment(ctx), &status);
    if (spec == nullptr) return;
    spec->direction = ZT_DIRECTED_AT_TAIL;
    Graph *graph = g.create(spec, 4, &status);
    Instance *inst = createInstance(ctx, ZT_KIND_CLOSURE);
    if (graph != nullptr && inst != nullptr) {
        const int32_t links[][2] = {{0, 1}, {1, 2}, {2, 1}, {2, 3}};
        for (const auto &l : links) g.addLink(graph, l[0], l[1], &status);
        int32_t word = 0;
        ctx.slots().solve(inst, graph);
        ctx.slots().getIntResult(inst, ZT_RES_STATUS, &word);
        auto *closure =
            static_cast<Graph *>(ctx.slots().getResultHandle(inst, ZT_RES_CLOSURE_GRAPH, &status));
        uint64_t count = 0;
        ctx.slots().getResultCount(inst, ZT_CLOSURE_RES_TAILS, &count);
        int32_t tails[32] = {}, heads[32] = {};
        if (word == ZT_CLOSURE_STATUS_DONE && closure != nullptr && count <= 32 &&
            ctx.slots().getIntArray(inst, ZT_CLOSURE_RES_TAILS, count, tails) == ZT_OK &&
            ctx.slots().getIntArray(inst, ZT_CLOSURE_RES_HEADS, count, heads) == ZT_OK) {
            std::printf("  the closure graph (ZT_RES_CLOSURE_GRAPH) holds %lld links:",
                        static_cast<long long>(closure->linkCount));
            for (uint64_t k = 0; k < count; ++k) std::printf(" %d->%d", tails[k], heads[k]);
            std::printf("\n");
        }
        explain(
            "A link u->v of the closure says v can be reached from u: 0 reaches every "
            "node, 3 none, and 1 and 2 reach themselves round their cycle.");
    }
    // The closure graph lives in the instance's pool and goes with it.
    if (inst != nullptr) ctx.slots().instanceDestroy(inst);
    if (graph != nullptr) g.destroy(graph);
    g.specFree(spec);
}

}  // namespace demo
