// A small transportation problem as a minimum-cost flow: two plants ship to
// three stores over capacitated routes.  Solved on network arrays (entry
// slot 21), then as a directed graph with the same data (slot 20); prints
// the flows and the reduced costs of the routes at their capacity.
#include "examples/examples.h"

namespace demo {

namespace {

// Plants 0 and 1 supply 30 and 25; stores 2, 3 and 4 take 20, 15 and 20.
constexpr int32_t kNodes = 5;
// Supplies are positive and demands negative; 30 + 25 = 55 = 20 + 15 + 20, so the problem
// balances.
constexpr double kSupply[kNodes] = {30.0, 25.0, -20.0, -15.0, -20.0};
// Route k indexes kRoutes, kCost, kCapacity and the flow and reduced-cost arrays alike.
constexpr int32_t kRoutes[][2] = {{0, 2}, {0, 3}, {0, 4}, {1, 2}, {1, 3}, {1, 4}};
constexpr double kCost[] = {4.0, 6.0, 9.0, 5.0, 3.0, 7.0};
// Plant 0's routes can carry 55 and plant 1's 50, both above their supplies of 30 and 25.
constexpr double kCapacity[] = {15.0, 20.0, 20.0, 20.0, 10.0, 20.0};
// Sizes the flow buffers and all route loops, so it must equal the number of entries in the route
// arrays.
constexpr int32_t kRouteCount = 6;

// The cost of an optimal flow, or false without one.
bool optimalCost(Context &ctx, Instance *inst, double *cost) {
    int32_t word = 0;
    ctx.slots().getIntResult(inst, ZT_RES_STATUS, &word);
    ctx.slots().getDoubleResult(inst, ZT_RES_OBJECTIVE, cost);
    return word == ZT_MCF_STATUS_OPTIMAL;
}

// Prints nothing unless the status is optimal and both arrays are read.
void printFlow(Context &ctx, Instance *inst) {
    double cost = 0.0, flow[kRouteCount] = {}, reduced[kRouteCount] = {};
    if (!optimalCost(ctx, inst, &cost) ||
        ctx.slots().getDoubleArray(inst, ZT_MCF_RES_FLOWS, kRouteCount, flow) != ZT_OK ||
        ctx.slots().getDoubleArray(inst, ZT_MCF_RES_REDUCED_COSTS, kRouteCount, reduced) != ZT_OK)
        return;
    std::printf("  least shipping cost %g:\n", cost);
    for (int32_t k = 0; k < kRouteCount; ++k) {
        std::printf("    plant %d -> store %d: %2g of %2g at %g a unit", kRoutes[k][0],
                    kRoutes[k][1], flow[k], kCapacity[k], kCost[k]);
        // A negative reduced cost is printed negated as the saving per unit: -2 would show as 2.
        if (reduced[k] < 0.0) std::printf(", full: one unit more room would save %g", -reduced[k]);
        std::printf("\n");
    }
}

}  // namespace

// The same instance solves the arrays first and then a graph with the same data; the second solve
// prints only its cost.
void exampleMcf(Context &ctx) {
    const GraphApi &g = ctx.graph;
    uint32_t status = 0;
    Instance *inst = createInstance(ctx, ZT_KIND_MCF);
    NetArrays *network = g.netCreate(graphEnvironment(ctx), kNodes, kRouteCount, 1, 0, 0, 1, 0, 0,
                                     0, 1, 0, 0, ZT_DIRECTED_AT_TAIL, &status);
    GraphSpec *spec = g.specCreate(graphEnvironment(ctx), &status);
    Graph *graph = nullptr;
    if (spec != nullptr) {
        spec->direction = ZT_DIRECTED_AT_TAIL;
        spec->linkWeight = 1;
        // These are set before g.create, so the records carry the upper bound and the node weight
        // written below through attrValue.
        spec->linkUpper = 1;
        spec->nodeWeight = 1;
        graph = g.create(spec, kNodes, &status);
    }
    // All three objects must exist; otherwise only the cleanup below runs, and it frees whatever
    // was created.
    if (inst != nullptr && network != nullptr && graph != nullptr) {
        // One loop fills both forms, with route k as link k in each.
        for (int32_t k = 0; k < kRouteCount; ++k) {
            network->tails[k] = kRoutes[k][0];
            network->heads[k] = kRoutes[k][1];
            network->cost[k] = kCost[k];
            network->upper[k] = kCapacity[k];
            // The cost becomes the link weight; the capacity goes in only if the link was added.
            GraphLink *link =
                g.addWeightedLink(graph, kRoutes[k][0], kRoutes[k][1], kCost[k], 0.0, &status);
            if (link != nullptr)
                *static_cast<double *>(
                    g.attrValue(graph->linkLayout, link->record, ZT_LATTR_UPPER)) = kCapacity[k];
        }
        // Each supply goes both into the node weights of the arrays and into the node record of
        // the graph.
        for (int32_t i = 0; i < kNodes; ++i) {
            network->nodeWeight[i] = kSupply[i];
            *static_cast<double *>(g.attrValue(graph->nodeLayout, graph->nodes[i]->record,
                                               ZT_NATTR_WEIGHT)) = kSupply[i];
        }
        // The counts are set only after the arrays are filled.
        network->linkCount = kRouteCount;
        network->nodeCount = kNodes;
        if (ctx.slots().solveNetwork(inst, network) == ZT_OK) printFlow(ctx, inst);
        explain(
            "Every store gets its demand and every plant ships its supply; a negative "
            "reduced cost (ZT_MCF_RES_REDUCED_COSTS) marks a route whose capacity holds the cost "
            "up.");
        printJournal(ctx);
        double cost = 0.0;
        // This solve replaces the results of the first on the same instance.
        if (ctx.slots().solve(inst, graph) == ZT_OK && optimalCost(ctx, inst, &cost))
            std::printf("  the same network as a graph: least cost %g\n", cost);
    }
    if (inst != nullptr) ctx.slots().instanceDestroy(inst);
    if (network != nullptr) g.netDestroy(network);
    if (graph != nullptr) g.destroy(graph);
    // The spec is checked here because its creation may fail while the other objects succeed.
    if (spec != nullptr) g.specFree(spec);
}

}  // namespace demo
