// A minimum spanning tree of five towns' roads, solved once on the graph
// (entry slot 20) and once on the same network held in arrays (slot 21).
#include "examples/examples.h"

namespace demo {

namespace {

// Five towns 0-4 and seven roads, where kWeights[k] is the length of road kLinks[k]; kLinkCount
// must equal the length of both arrays.
constexpr int32_t kLinks[][2] = {{0, 1}, {0, 2}, {1, 2}, {1, 3}, {2, 3}, {3, 4}, {2, 4}};
constexpr double kWeights[] = {4.0, 1.0, 2.0, 5.0, 8.0, 3.0, 9.0};
constexpr int32_t kLinkCount = 7;

// The tree's total weight, 0 when no tree was found.
double treeWeight(Context &ctx, Instance *inst) {
    int32_t word = 0;
    double total = 0.0;
    ctx.slots().getIntResult(inst, ZT_RES_STATUS, &word);
    ctx.slots().getDoubleResult(inst, ZT_RES_OBJECTIVE, &total);
    // The objective counts only when the status word says solved, so any other status yields 0
    // whatever the objective holds.
    return word == ZT_MST_STATUS_SOLVED ? total : 0.0;
}

void printTree(Context &ctx, Instance *inst) {
    uint64_t count = 0;
    // The count is read first so that a tree of more than 8 links, which would not fit the fixed
    // arrays, skips the printout; a spanning tree of 5 towns has 4.
    ctx.slots().getResultCount(inst, ZT_MST_RES_TAILS, &count);
    int32_t tails[8] = {}, heads[8] = {};
    double weights[8] = {};
    if (count > 8 || ctx.slots().getIntArray(inst, ZT_MST_RES_TAILS, 8, tails) != ZT_OK ||
        ctx.slots().getIntArray(inst, ZT_MST_RES_HEADS, 8, heads) != ZT_OK ||
        ctx.slots().getDoubleArray(inst, ZT_MST_RES_WEIGHTS, 8, weights) != ZT_OK)
        return;
    std::printf("  the tree's %llu roads, lightest first:", static_cast<unsigned long long>(count));
    for (uint64_t k = 0; k < count; ++k) std::printf(" %d-%d (%g)", tails[k], heads[k], weights[k]);
    std::printf("\n  total length %g\n", treeWeight(ctx, inst));
}

}  // namespace

void exampleMst(Context &ctx) {
    const GraphApi &g = ctx.graph;
    uint32_t status = 0;
    GraphSpec *spec = g.specCreate(graphEnvironment(ctx), &status);
    if (spec == nullptr) return;
    spec->linkWeight = 1;
    Graph *graph = g.create(spec, 5, &status);
    // The arrays are sized for 5 nodes and kLinkCount links, and the loop below fills tails, heads
    // and cost at the same index k as the graph's links, so both forms hold the same roads.
    NetArrays *network = g.netCreate(graphEnvironment(ctx), 5, kLinkCount, 1, 0, 0, 0, 0, 0, 0, 0,
                                     0, 0, ZT_UNDIRECTED, &status);
    Instance *inst = createInstance(ctx, ZT_KIND_MST);
    if (graph != nullptr && network != nullptr && inst != nullptr) {
        for (int32_t k = 0; k < kLinkCount; ++k) {
            g.addWeightedLink(graph, kLinks[k][0], kLinks[k][1], kWeights[k], 0.0, &status);
            network->tails[k] = kLinks[k][0];
            network->heads[k] = kLinks[k][1];
            network->cost[k] = kWeights[k];
        }
        // The counts are set once all arrays are filled.
        network->linkCount = kLinkCount;
        network->nodeCount = 5;
        // The tree takes 0-2 (1), 1-2 (2), 3-4 (3) and 1-3 (5), skipping 0-1 because it would
        // close the loop 0-1-2, for a total of 11.
        if (ctx.slots().solve(inst, graph) == ZT_OK) printTree(ctx, inst);
        explain(
            "4 roads join the 5 towns; each road left out (0-1, 2-3, 2-4) is longer "
            "than every road on the tree's path between its towns.");
        printJournal(ctx);
        // The same instance is solved again, and this solve replaces the results that treeWeight
        // reads, so the same roads give the same total of 11.
        if (ctx.slots().solveNetwork(inst, network) == ZT_OK)
            std::printf("  the same roads held in network arrays: total length %g\n",
                        treeWeight(ctx, inst));
    }
    // Teardown runs in the reverse order of creation.
    if (inst != nullptr) ctx.slots().instanceDestroy(inst);
    if (network != nullptr) g.netDestroy(network);
    if (graph != nullptr) g.destroy(graph);
    g.specFree(spec);
}

}  // namespace demo
