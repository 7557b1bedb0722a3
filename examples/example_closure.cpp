// Transitive closure of a directed path with a back link: the closure graph
// read through its handle (result 1700) and as lists of link ends.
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
        std::printf("  call status 0x%x\n", ctx.slots().solve(inst, graph));
        int32_t word = 0;
        ctx.slots().getIntResult(inst, ZT_RES_STATUS, &word);
        auto *closure =
            static_cast<Graph *>(ctx.slots().getResultHandle(inst, ZT_RES_CLOSURE_GRAPH, &status));
        std::printf("  status %d, closure graph %s with %lld links\n", word,
                    closure != nullptr ? "handed out" : "missing",
                    static_cast<long long>(closure != nullptr ? closure->linkCount : 0));
        uint64_t count = 0;
        ctx.slots().getResultCount(inst, ZT_CLOSURE_RES_TAILS, &count);
        int32_t tails[32] = {}, heads[32] = {};
        if (count <= 32 && ctx.slots().getIntArray(inst, ZT_CLOSURE_RES_TAILS, count, tails) == 0 &&
            ctx.slots().getIntArray(inst, ZT_CLOSURE_RES_HEADS, count, heads) == 0) {
            std::printf("   ");
            for (uint64_t k = 0; k < count; ++k) std::printf(" %d->%d", tails[k], heads[k]);
            std::printf("\n");
        }
    }
    // The closure graph lives in the graph's environment: the instance (and
    // the graph with it) goes before that environment's pool.
    if (inst != nullptr) ctx.slots().instanceDestroy(inst);
    if (graph != nullptr) g.destroy(graph);
    g.specFree(spec);
}

}  // namespace demo
