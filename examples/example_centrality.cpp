// Eigenvector centrality: a star with a weighted triangle hanging off one
// leaf, its most central node by the largest eigenpair, then the two
// smallest eigenvalues of a small symmetric matrix handed over in
// compressed rows (entry slot 23).
#include <cmath>

#include "examples/examples.h"

namespace demo {

namespace {

void printPairs(Context &ctx, Instance *inst, int32_t n) {
    int32_t status = 0, k = 0;
    ctx.slots().getIntResult(inst, ZT_RES_STATUS, &status);
    ctx.slots().getIntResult(inst, ZT_RES_SOLUTION, &k);
    if (status != ZT_CENTRALITY_STATUS_DONE || k < 1 || k > 4 || n > 16) return;
    double values[4] = {}, vectors[64] = {};
    if (ctx.slots().getDoubleArray(inst, ZT_CENTRALITY_RES_EIGENVALUES, static_cast<uint64_t>(k),
                                   values) != ZT_OK ||
        ctx.slots().getDoubleArray(inst, ZT_CENTRALITY_RES_EIGENVECTORS,
                                   static_cast<uint64_t>(k) * static_cast<uint64_t>(n),
                                   vectors) != ZT_OK)
        return;
    for (int32_t j = 0; j < k; ++j) {
        // The solver leaves the sign free; print the vector with a positive sum.
        double sum = 0.0;
        for (int32_t i = 0; i < n; ++i) sum += vectors[j * n + i];
        const double sign = sum < 0.0 ? -1.0 : 1.0;
        std::printf("  eigenvalue %.6f, vector:", values[j]);
        for (int32_t i = 0; i < n; ++i) std::printf(" %.4f", sign * vectors[j * n + i]);
        std::printf("\n");
    }
}

}  // namespace

void exampleCentrality(Context &ctx) {
    const GraphApi &g = ctx.graph;
    uint32_t status = 0;
    GraphSpec *spec = g.specCreate(graphEnvironment(ctx), &status);
    if (spec == nullptr) return;
    spec->linkWeight = 1;
    Graph *graph = g.create(spec, 7, &status);
    Instance *inst = createInstance(ctx, ZT_KIND_CENTRALITY);
    if (graph != nullptr && inst != nullptr) {
        // Node 0 is the hub of a star 0-1, 0-2, 0-3; leaf 3 carries a
        // triangle 3-4-5 of heavier links and a pendant node 6.
        const int32_t links[][2] = {{0, 1}, {0, 2}, {0, 3}, {3, 4}, {4, 5}, {5, 3}, {5, 6}};
        const double weights[] = {1.0, 1.0, 1.0, 2.0, 2.0, 2.0, 1.0};
        for (int k = 0; k < 7; ++k)
            g.addWeightedLink(graph, links[k][0], links[k][1], weights[k], 0.0, &status);
        if (ctx.slots().solve(inst, graph) == ZT_OK) printPairs(ctx, inst, 7);
        explain(
            "The vector is each node's centrality: the hub 0 of the star scores low, for "
            "its neighbours are leaves; nodes 3, 4 and 5 of the heavy triangle score "
            "highest, for they are strongly linked to each other.");

        // The path 0-1-2-3 as a matrix with 2 on the diagonal (a shifted
        // Laplacian-like form): both triangles stored, rows in order.
        const int32_t starts[] = {0, 2, 5, 8, 10};
        const int32_t lengths[] = {2, 3, 3, 2};
        const int32_t columns[] = {0, 1, 0, 1, 2, 1, 2, 3, 2, 3};
        const double values[] = {2, -1, -1, 2, -1, -1, 2, -1, -1, 2};
        ctx.slots().setIntOption(inst, ZT_OPT_COUNT_LIMIT, 2);     // two eigenpairs
        ctx.slots().setIntOption(inst, ZT_CENTRALITY_OPT_END, 1);  // the smallest ones
        std::printf("  the two smallest eigenpairs of a 4 x 4 matrix (slot solveEigenMatrix):\n");
        if (ctx.slots().solveEigenMatrix(inst, 4, 4, 10, starts, lengths, columns, values) == ZT_OK)
            printPairs(ctx, inst, 4);
        std::printf("  > The exact eigenvalues are 2 - 2 cos(k pi / 5): %.6f and %.6f.\n",
                    2.0 - 2.0 * std::cos(M_PI / 5.0), 2.0 - 2.0 * std::cos(2.0 * M_PI / 5.0));
    }
    if (inst != nullptr) ctx.slots().instanceDestroy(inst);
    if (graph != nullptr) g.destroy(graph);
    g.specFree(spec);
}

}  // namespace demo
