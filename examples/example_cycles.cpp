// Cycle enumeration on a small directed graph: the first cycle of a
// depth-first traversal, then every elementary cycle (the search runs on a
// host worker thread).
#include "examples/examples.h"

namespace demo {

namespace {

// Prints the cycles from a flat entry array cut by one length per cycle, skipping output when the
// status is not done or the counts exceed the 16 and 128-entry buffers.
void printCycles(Context &ctx, Instance *inst, const char *what) {
    int32_t word = 0, count = 0;
    ctx.slots().getIntResult(inst, ZT_RES_STATUS, &word);
    ctx.slots().getIntResult(inst, ZT_RES_COUNT1, &count);
    uint64_t total = 0;
    ctx.slots().getResultCount(inst, ZT_CYCLES_RES_ENTRIES, &total);
    int32_t lengths[16] = {}, entries[128] = {};
    if (word != ZT_CYCLES_STATUS_DONE || count > 16 || total > 128 ||
        ctx.slots().getIntArray(inst, ZT_CYCLES_RES_LENGTHS, static_cast<uint64_t>(count),
                                lengths) != ZT_OK ||
        ctx.slots().getIntArray(inst, ZT_CYCLES_RES_ENTRIES, total, entries) != ZT_OK)
        return;
    std::printf("  %s:", what);
    // The cycles lie back to back: lengths {3, 4} give offsets 0 and 3 and a total of 7.
    int32_t at = 0;
    for (int32_t k = 0; k < count; ++k) {
        // The first cycle is preceded by a space and each later one by a comma.
        std::printf(k == 0 ? " " : ", ");
        for (int32_t m = 0; m < lengths[k]; ++m)
            std::printf(m == 0 ? "%d" : " -> %d", entries[at + m]);
        at += lengths[k];
    }
    std::printf("\n");
}

}  // namespace

// The same instance and graph are solved twice: first with the instance's default options, then
// with the mode option set to 0.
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
        // The cycles 0-1-2 and 1-2-3 share the link 1->2; the link 3->4 leads to a node with no
        // outgoing link.
        const int32_t links[][2] = {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 1}, {3, 4}};
        for (const auto &l : links) g.addLink(graph, l[0], l[1], &status);
        if (ctx.slots().solve(inst, graph) == ZT_OK) printCycles(ctx, inst, "the first cycle met");
        // The option persists on the instance, so only the second solve runs with it.
        ctx.slots().setIntOption(inst, ZT_CYCLES_OPT_MODE, 0);  // every cycle
        if (ctx.slots().solve(inst, graph) == ZT_OK) printCycles(ctx, inst, "every cycle");
        explain(
            "Each cycle is listed from its smallest node and closes on it; node 4 is a "
            "dead end and lies on none. The search for every cycle runs on a worker "
            "thread that the module asks of the host.");
    }
    // Each object is freed only if it was created, and the spec last.
    if (inst != nullptr) ctx.slots().instanceDestroy(inst);
    if (graph != nullptr) g.destroy(graph);
    g.specFree(spec);
}

}  // namespace demo
