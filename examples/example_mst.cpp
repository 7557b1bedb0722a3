// A minimum spanning tree of a small weighted graph, solved once on the
// graph (entry slot 20) and once on the same network held in arrays (slot 21).
#include "examples/examples.h"

namespace demo {

namespace {

constexpr int32_t kLinks[][2] = {{0, 1}, {0, 2}, {1, 2}, {1, 3}, {2, 3}, {3, 4}, {2, 4}};
constexpr double kWeights[] = {4.0, 1.0, 2.0, 5.0, 8.0, 3.0, 9.0};
constexpr int32_t kLinkCount = 7;

void printTree(Context &ctx, Instance *inst) {
    int32_t status = 0;
    ctx.slots().getIntResult(inst, ZT_RES_STATUS, &status);
    uint64_t count = 0;
    ctx.slots().getResultCount(inst, ZT_MST_RES_TAILS, &count);
    int32_t tails[8] = {}, heads[8] = {}, index[8] = {};
    double weights[8] = {}, total = 0.0;
    ctx.slots().getIntArray(inst, ZT_MST_RES_TAILS, 8, tails);
    ctx.slots().getIntArray(inst, ZT_MST_RES_HEADS, 8, heads);
    ctx.slots().getIntArray(inst, ZT_RES_LINKS, 8, index);
    ctx.slots().getDoubleArray(inst, ZT_MST_RES_WEIGHTS, 8, weights);
    ctx.slots().getDoubleResult(inst, ZT_RES_OBJECTIVE, &total);
    std::printf("  status %d, %llu tree links, total weight %g\n", status,
                static_cast<unsigned long long>(count), total);
    for (uint64_t k = 0; k < count && k < 8; ++k)
        std::printf("    link %d: %d - %d, weight %g\n", index[k], tails[k], heads[k], weights[k]);
}

}  // namespace

void exampleMst(Context &ctx) {
    const GraphApi &g = ctx.graph;
    uint32_t status = 0;
    GraphSpec *spec = g.specCreate(graphEnvironment(ctx), &status);
    if (spec == nullptr) return;
    spec->linkWeight = 1;
    Graph *graph = g.create(spec, 5, &status);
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
        network->linkCount = kLinkCount;
        network->nodeCount = 5;
        std::printf("  on the graph (slot 20): call status 0x%x\n", ctx.slots().solve(inst, graph));
        printTree(ctx, inst);
        printJournal(ctx);
        std::printf("  on network arrays (slot 21): call status 0x%x\n",
                    ctx.slots().solveNetwork(inst, network));
        printTree(ctx, inst);
    }
    if (inst != nullptr) ctx.slots().instanceDestroy(inst);
    if (network != nullptr) g.netDestroy(network);
    if (graph != nullptr) g.destroy(graph);
    g.specFree(spec);
}

}  // namespace demo
