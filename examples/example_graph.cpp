// Builds a small weighted graph through the module's exports, in the host's
// own environment, and prints its adjacency lists.
#include "examples/examples.h"

namespace demo {

// Builds five nodes with weighted links and prints them through printAdjList, reporting any
// nonzero status in hex.
void exampleGraph(Context &ctx) {
    const GraphApi &g = ctx.graph;
    uint32_t status = 0;
    GraphSpec *spec = g.specCreate(graphEnvironment(ctx), &status);
    if (spec == nullptr) {
        std::printf("  spec not created: 0x%x\n", status);
        return;
    }
    spec->direction = ZT_DIRECTED_AT_BOTH;
    spec->linkWeight = 1;
    Graph *graph = g.create(spec, 5, &status);
    // A graph counts as created only when the pointer is non-null and the status is zero.
    if (graph == nullptr || status != 0) {
        std::printf("  graph not created: 0x%x\n", status);
        g.specFree(spec);
        return;
    }
    const int32_t links[][2] = {{0, 1}, {0, 2}, {1, 2}, {2, 3}, {3, 4}, {4, 0}, {1, 4}};
    // The weights rise by 1 per link: 0->1 gets 1.5 and the seventh, 1->4, gets 7.5.
    double weight = 1.5;
    for (const auto &l : links) {
        g.addWeightedLink(graph, l[0], l[1], weight, 0.0, &status);
        // A refused link is reported, but the loop goes on and the weight still advances, so later
        // links keep their weights.
        if (status != 0) std::printf("  link %d->%d refused: 0x%x\n", l[0], l[1], status);
        weight += 1.0;
    }
    std::printf("  directed graph of %d nodes and %llu links; adjacency lists:\n", graph->nodeCount,
                static_cast<unsigned long long>(graph->linkCount));
    g.printAdjList(graph, nullptr);
    printJournal(ctx);
    // The graph is destroyed before the spec it was made from.
    g.destroy(graph);
    g.specFree(spec);
}

}  // namespace demo
