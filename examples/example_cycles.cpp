// Cycle enumeration on a small directed graph: the first cycle of a
// depth-first traversal, then every elementary cycle (the search runs on a
// host worker thread).
#include "examples/examples.h"

namespace demo {

namespace {

void printCycles(Context &ctx, Instance *inst) {
    int32_t word = 0, count = 0;
    ctx.slots().getIntResult(inst, ZT_RES_STATUS, &word);
    ctx.slots().getIntResult(inst, ZT_RES_COUNT1, &count);
    std::printf("  status %d, %d cycles\n", word, count);
    uint64_t total = 0;
    ctx.slots().getResultCount(inst, ZT_CYCLES_RES_ENTRIES, &total);
    int32_t lengths[16] = {}, entries[128] = {};
    if (count > 16 || total > 128 ||
        ctx.slots().getIntArray(inst, ZT_CYCLES_RES_LENGTHS, static_cast<uint64_t>(count),
                                lengths) != 0 ||
        ctx.slots().getIntArray(inst, ZT_CYCLES_RES_ENTRIES, total, entries) != 0)
        return;
    int32_t at = 0;
    for (int32_t k = 0; k < count; ++k) {
        std::printf("    ");
        for (int32_t m = 0; m < lengths[k]; ++m)
            std::printf(m == 0 ? "%d" : " -> %d", entries[at + m]);
        std::printf("\n");
        at += lengths[k];
    }
}

}  // namespace

void exampleCycles(Context &ctx) {
    const GraphApi &g = ctx.graph;
    uint32_t status = 0;
    GraphSpec *spec = g.specCreate(graphEnvironment(ctx), &status);
    if (spec == nullptr) return;
    spec->direction = ZT_DIRECTED_AT_TAIL;
    spec->reqDfs = 1;  // the one-cycle mode walks the graph depth-first
    Graph *graph = g.create(spec, 5, &status);
    Instance *inst = createInstance(ctx, ZT_KIND_CYCLES);
    if (graph != nullptr && inst != nullptr) {
        const int32_t links[][2] = {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 1}, {3, 4}};
        for (const auto &l : links) g.addLink(graph, l[0], l[1], &status);
        ctx.slots().setIntOption(inst, ZT_OPT_LOG_LEVEL, 1);
        std::printf("  one cycle: call status 0x%x\n", ctx.slots().solve(inst, graph));
        printCycles(ctx, inst);
        ctx.slots().setIntOption(inst, ZT_CYCLES_OPT_MODE, 0);  // all cycles
        std::printf("  all cycles: call status 0x%x\n", ctx.slots().solve(inst, graph));
        printCycles(ctx, inst);
    }
    if (inst != nullptr) ctx.slots().instanceDestroy(inst);
    if (graph != nullptr) g.destroy(graph);
    g.specFree(spec);
}

}  // namespace demo
