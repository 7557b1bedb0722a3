// The two smallest phase cuts of a small weighted graph: two triangles
// joined by one light link and one heavier one.
#include "examples/examples.h"

namespace demo {

// Every exit after a successful specCreate reaches specFree at the end, while the graph and the
// instance are each destroyed only if they were created, so a failed create skips the solve but
// still cleans up.
void exampleMinCut(Context &ctx) {
    const GraphApi &g = ctx.graph;
    uint32_t status = 0;
    GraphSpec *spec = g.specCreate(graphEnvironment(ctx), &status);
    if (spec == nullptr) return;
    spec->linkWeight = 1;
    spec->reqLinkIndex = 1;  // the cut tells its links apart by creation index
    Graph *graph = g.create(spec, 6, &status);
    Instance *inst = createInstance(ctx, ZT_KIND_MINCUT);
    if (graph != nullptr && inst != nullptr) {
        // Nodes 0-2 and 3-5 form the two triangles, and the last two pairs (2-3 weighing 1, 0-5
        // weighing 1.5) join them; parting the triangles costs 1 + 1.5 = 2.5, while cutting any
        // single node off costs at least 3 + 3 = 6.
        const int32_t links[][2] = {{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5}, {5, 3}, {2, 3}, {0, 5}};
        const double weights[] = {3.0, 3.0, 3.0, 3.0, 3.0, 3.0, 1.0, 1.5};
        for (int32_t k = 0; k < 8; ++k)
            g.addWeightedLink(graph, links[k][0], links[k][1], weights[k], 0.0, &status);
        // A limit of 2 matches the two-entry values and counts arrays and the 12 = 2 × 6 node
        // sides read below.
        ctx.slots().setIntOption(inst, ZT_OPT_COUNT_LIMIT, 2);
        ctx.slots().setIntOption(inst, ZT_OPT_LOG_LEVEL, 1);
        int32_t word = 0, cuts = 0;
        double best = 0.0;
        ctx.slots().solve(inst, graph);
        ctx.slots().getIntResult(inst, ZT_RES_STATUS, &word);
        ctx.slots().getIntResult(inst, ZT_RES_COUNT1, &cuts);
        ctx.slots().getDoubleResult(inst, ZT_RES_OBJECTIVE, &best);
        double values[2] = {};
        // sides holds one row of 6 entries per cut, cut c starting at c * 6, and tails and heads
        // hold the cut links of all cuts back to back, at most 16 in all.
        int32_t counts[2] = {}, sides[12] = {}, tails[16] = {}, heads[16] = {};
        // If any read fails, nothing is printed, but the explanation still runs.
        if (word == ZT_MINCUT_STATUS_SOLVED &&
            ctx.slots().getDoubleArray(inst, ZT_MINCUT_RES_VALUES, 2, values) == ZT_OK &&
            ctx.slots().getIntArray(inst, ZT_MINCUT_RES_LINK_COUNTS, 2, counts) == ZT_OK &&
            ctx.slots().getIntArray(inst, ZT_MINCUT_RES_SIDES, 12, sides) == ZT_OK &&
            ctx.slots().getIntArray(inst, ZT_MINCUT_RES_TAILS, 16, tails) == ZT_OK &&
            ctx.slots().getIntArray(inst, ZT_MINCUT_RES_HEADS, 16, heads) == ZT_OK) {
            std::printf("  the lightest cut weighs %g\n", best);
            int32_t at = 0;
            // Bounding c by 2 as well as by cuts keeps a larger reported count from reading past
            // values and counts.
            for (int32_t c = 0; c < cuts && c < 2; ++c) {
                std::printf("  cut %d of weight %g puts nodes", c + 1, values[c]);
                for (int32_t v = 0; v < 6; ++v)
                    if (sides[c * 6 + v] == 0) std::printf(" %d", v);
                std::printf(" on one side, cutting");
                // at is never reset between cuts: cut c's links start where cut c-1's stopped, and
                // the at < 16 test stops the loop at the end of tails and heads.
                for (int32_t k = 0; k < counts[c] && at < 16; ++k, ++at)
                    std::printf(" %d-%d", tails[at], heads[at]);
                std::printf("\n");
            }
        }
        explain(
            "The two links between the triangles (1 and 1.5) weigh less than any two "
            "inside one (3 each): cutting them parts the network most cheaply. The "
            "second cut is the next one the search found (ZT_OPT_COUNT_LIMIT asks for two).");
    }
    // Teardown runs in the reverse order of creation: instance, graph, spec.
    if (inst != nullptr) ctx.slots().instanceDestroy(inst);
    if (graph != nullptr) g.destroy(graph);
    g.specFree(spec);
}

}  // namespace demo
