// Biconnected components of a bow tie with a tail: two triangles sharing
// node 2, and a link from node 4 to node 5.
#include "examples/examples.h"

namespace demo {

void exampleBiconnected(Context &ctx) {
    const GraphApi &g = ctx.graph;
    uint32_t status = 0;
    GraphSpec *spec = g.specCreate(graphEnvironment(ctx), &status);
    if (spec == nullptr) return;
    spec->reqBiconnected = 1;
    Graph *graph = g.create(spec, 6, &status);
    Instance *inst = createInstance(ctx, ZT_KIND_BICONCOMP);
    if (graph != nullptr && inst != nullptr) {
        const int32_t links[][2] = {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 4}, {4, 2}, {4, 5}};
        for (const auto &l : links) g.addLink(graph, l[0], l[1], &status);
        std::printf("  call status 0x%x\n", ctx.slots().solve(inst, graph));
        int32_t word = 0, components = 0, points = 0;
        ctx.slots().getIntResult(inst, ZT_RES_STATUS, &word);
        ctx.slots().getIntResult(inst, ZT_RES_COUNT1, &components);
        ctx.slots().getIntResult(inst, ZT_BICONCOMP_RES_ARTICULATIONS, &points);
        std::printf("  status %d, %d components, %d articulation points\n", word, components,
                    points);
        int32_t component[7] = {}, flags[6] = {};
        ctx.slots().getIntArray(inst, ZT_BICONCOMP_RES_COMPONENTS, 7, component);
        ctx.slots().getIntArray(inst, ZT_BICONCOMP_RES_FLAGS, 6, flags);
        for (int32_t k = 0; k < 7; ++k)
            std::printf("    link %d-%d: component %d\n", links[k][0], links[k][1], component[k]);
        std::printf("    articulation points:");
        for (int32_t v = 0; v < 6; ++v)
            if (flags[v] != 0) std::printf(" %d", v);
        std::printf("\n");
    }
    if (inst != nullptr) ctx.slots().instanceDestroy(inst);
    if (graph != nullptr) g.destroy(graph);
    g.specFree(spec);
}

}  // namespace demo
