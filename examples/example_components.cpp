// Components: the strongly connected components of a small directed graph
// (slot 20), then the weakly connected parts of a network held in arrays
// (slot 21, union-find).
#include "examples/examples.h"

namespace demo {

namespace {

// The components as sets of nodes.
void printComponents(Context &ctx, Instance *inst, const char *what) {
    // Reads the status, the component count and one component index per node, then prints each
    // component as a set of nodes.
    int32_t word = 0, count = 0;
    uint64_t nodes = 0;
    ctx.slots().getIntResult(inst, ZT_RES_STATUS, &word);
    ctx.slots().getIntResult(inst, ZT_RES_COUNT1, &count);
    ctx.slots().getResultCount(inst, ZT_CONCOMP_RES_COMPONENTS, &nodes);
    int32_t component[16] = {};
    // More than 16 nodes would overrun the buffer; on any failure the function prints nothing.
    if (word != ZT_CONCOMP_STATUS_SOLVED || nodes > 16 ||
        ctx.slots().getIntArray(inst, ZT_CONCOMP_RES_COMPONENTS, nodes, component) != ZT_OK)
        return;
    std::printf("  %d %s:", count, what);
    // Each component scans every node, so only nodes whose index lies in 0 to count - 1 are ever
    // printed.
    for (int32_t c = 0; c < count; ++c) {
        std::printf(" {");
        const char *sep = "";
        for (uint64_t v = 0; v < nodes; ++v)
            if (component[v] == c) {
                // The cast makes the argument match %llu, whatever type uint64_t stands for.
                std::printf("%s%llu", sep, static_cast<unsigned long long>(v));
                sep = ", ";
            }
        std::printf("}");
    }
    std::printf("\n");
}

}  // namespace

// One instance serves both solves: it is created first and destroyed last, and a failed spec skips
// only the graph part, not the network part.
void exampleComponents(Context &ctx) {
    Instance *inst = createInstance(ctx, ZT_KIND_CONCOMP);
    if (inst == nullptr) return;
    const GraphApi &g = ctx.graph;
    uint32_t status = 0;

    // A cycle 0 -> 1 -> 2 -> 0 feeding 3 <-> 4, and 5 on its own.
    GraphSpec *spec = g.specCreate(graphEnvironment(ctx), &status);
    if (spec != nullptr) {
        spec->direction = ZT_DIRECTED_AT_TAIL;
        // Set before g.create, as the graph is built from the spec.
        spec->reqComponents = 1;
        Graph *graph = g.create(spec, 6, &status);
        if (graph != nullptr) {
            // Cycle 0-1-2, the one-way link 2->3 and the pair 3<->4; node 5 gets no link.
            const int32_t links[][2] = {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 4}, {4, 3}};
            for (const auto &l : links) g.addLink(graph, l[0], l[1], &status);
            if (ctx.slots().solve(inst, graph) == ZT_OK)
                printComponents(ctx, inst, "strongly connected components");
            explain(
                "0, 1 and 2 reach each other round their cycle, as 3 and 4 do; 2 -> 3 "
                "leads one way only, and 5 has no links.");
            printJournal(ctx);
            g.destroy(graph);
        }
        g.specFree(spec);
    }

    // The same links as an undirected network in arrays.
    NetArrays *net = g.netCreate(graphEnvironment(ctx), 6, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                 ZT_UNDIRECTED, &status);
    // The network is built as undirected, so 2-0 and 4-3 act as plain edges.
    if (net != nullptr) {
        const int32_t tails[] = {0, 1, 2, 2, 3, 4}, heads[] = {1, 2, 0, 3, 4, 3};
        for (int32_t k = 0; k < 6; ++k) {
            net->tails[k] = tails[k];
            net->heads[k] = heads[k];
        }
        // The counts are set only after the arrays are filled.
        net->linkCount = 6;
        net->nodeCount = 6;
        // The option stays on the instance after the first solve and applies to solveNetwork.
        ctx.slots().setIntOption(inst, ZT_CONCOMP_OPT_METHOD, 1);  // union-find
        if (ctx.slots().solveNetwork(inst, net) == ZT_OK)
            printComponents(ctx, inst, "connected components of the same links, both ways");
        explain("Taken without their direction, the links join 0 to 4 into one part.");
        printJournal(ctx);
        g.netDestroy(net);
    }
    ctx.slots().instanceDestroy(inst);
}

}  // namespace demo
