// Biconnected components of a bow tie with a tail: two triangles sharing
// node 2, and a link from node 4 to node 5.
#include "examples/examples.h"

namespace demo {

// Builds six nodes and seven links, solves for biconnected components, then prints each component
// as its links and each articulation point as a node; every object is freed at the end only if it
// was created.
void exampleBiconnected(Context &ctx) {
    const GraphApi &g = ctx.graph;
    uint32_t status = 0;
    GraphSpec *spec = g.specCreate(graphEnvironment(ctx), &status);
    if (spec == nullptr) return;
    // The flag is set before g.create, which builds the graph from the spec as it stands.
    spec->reqBiconnected = 1;
    Graph *graph = g.create(spec, 6, &status);
    Instance *inst = createInstance(ctx, ZT_KIND_BICONCOMP);
    if (graph != nullptr && inst != nullptr) {
        // Link k here is entry k of the component array read below, which is why links[k] is
        // printed for component[k]; triangles 0-1-2 and 2-3-4 share node 2, and 4-5 is the tail.
        const int32_t links[][2] = {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 4}, {4, 2}, {4, 5}};
        for (const auto &l : links) g.addLink(graph, l[0], l[1], &status);
        int32_t word = 0, components = 0;
        // The return code is not checked; the status word read next decides alone whether anything
        // is printed.
        ctx.slots().solve(inst, graph);
        ctx.slots().getIntResult(inst, ZT_RES_STATUS, &word);
        ctx.slots().getIntResult(inst, ZT_RES_COUNT1, &components);
        // One component index per link (7) and one flag per node (6), the same counts passed to
        // getIntArray.
        int32_t component[7] = {}, flags[6] = {};
        if (word == ZT_BICONCOMP_STATUS_SOLVED &&
            ctx.slots().getIntArray(inst, ZT_BICONCOMP_RES_COMPONENTS, 7, component) == ZT_OK &&
            ctx.slots().getIntArray(inst, ZT_BICONCOMP_RES_FLAGS, 6, flags) == ZT_OK) {
            std::printf("  %d biconnected components:", components);
            // Components are printed from the highest index down; with a count of zero the loop
            // prints nothing.
            for (int32_t c = components - 1; c >= 0; --c) {
                std::printf(" {");
                const char *sep = "";
                for (int32_t k = 0; k < 7; ++k)
                    if (component[k] == c) {
                        std::printf("%s%d-%d", sep, links[k][0], links[k][1]);
                        sep = " ";
                    }
                std::printf("}");
            }
            std::printf("\n  articulation points:");
            for (int32_t v = 0; v < 6; ++v)
                if (flags[v] != 0) std::printf(" %d", v);
            std::printf("\n");
        }
        explain(
            "Each component is a set of links that stays connected when any one node "
            "fails; node 2 joins the two triangles and node 4 holds the tail, so losing "
            "either parts the graph.");
    }
    if (inst != nullptr) ctx.slots().instanceDestroy(inst);
    if (graph != nullptr) g.destroy(graph);
    g.specFree(spec);
}

}  // namespace demo
