// Maximal cliques of a small undirected graph: two triangles sharing an
// edge, a pendant node and an isolated node.
#include "examples/examples.h"

namespace demo {

// Builds six nodes from a spec left at its defaults, lists the maximal cliques, and prints them
// from a flat member array cut by per-clique sizes.
void exampleCliques(Context &ctx) {
    const GraphApi &g = ctx.graph;
    uint32_t status = 0;
    GraphSpec *spec = g.specCreate(graphEnvironment(ctx), &status);
    if (spec == nullptr) return;
    Graph *graph = g.create(spec, 6, &status);
    Instance *inst = createInstance(ctx, ZT_KIND_CLIQUES);
    if (graph != nullptr && inst != nullptr) {
        // Triangles 0-1-2 and 1-2-3 share the link 1-2, 3-4 hangs off node 3, and node 5 exists
        // only through the node count of 6.
        const int32_t links[][2] = {{0, 1}, {1, 2}, {0, 2}, {1, 3}, {2, 3}, {3, 4}};
        for (const auto &l : links) g.addLink(graph, l[0], l[1], &status);
        int32_t word = 0, count = 0;
        ctx.slots().solve(inst, graph);
        ctx.slots().getIntResult(inst, ZT_RES_STATUS, &word);
        ctx.slots().getIntResult(inst, ZT_RES_COUNT1, &count);
        uint64_t total = 0;
        // The total counts member entries over all cliques together, the length of the flat member
        // array.
        ctx.slots().getResultCount(inst, ZT_CLIQUES_RES_MEMBERS, &total);
        int32_t sizes[16] = {}, members[64] = {};
        // Counts above 16 or 64 would overrun the fixed buffers, so nothing is printed then,
        // though the explanation still runs.
        if (word == ZT_CLIQUES_STATUS_DONE && count <= 16 && total <= 64 &&
            ctx.slots().getIntArray(inst, ZT_CLIQUES_RES_SIZES, static_cast<uint64_t>(count),
                                    sizes) == ZT_OK &&
            ctx.slots().getIntArray(inst, ZT_CLIQUES_RES_MEMBERS, total, members) == ZT_OK) {
            std::printf("  %d maximal cliques:", count);
            // The cliques lie back to back in members: if the sizes were {3, 3, 2, 1}, the offsets
            // would be 0, 3, 6 and 8, and the total 9.
            int32_t at = 0;
            for (int32_t k = 0; k < count; ++k) {
                std::printf(" {");
                for (int32_t m = 0; m < sizes[k]; ++m)
                    std::printf(m == 0 ? "%d" : ", %d", members[at + m]);
                std::printf("}");
                at += sizes[k];
            }
            std::printf("\n");
        }
        explain(
            "The two triangles share the link 1-2, the pendant link 3-4 is a clique "
            "of two, and the lone node 5 a clique of one.");
    }
    if (inst != nullptr) ctx.slots().instanceDestroy(inst);
    if (graph != nullptr) g.destroy(graph);
    g.specFree(spec);
}

}  // namespace demo
