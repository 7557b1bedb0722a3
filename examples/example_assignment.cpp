// Linear assignment: a 3 x 4 cost matrix with one absent pair (slot 22),
// then three workers and two jobs as a bipartite graph (slot 20), which is
// solved transposed and leaves one worker without a job.
#include <cmath>
#include <cstring>

#include "examples/examples.h"

namespace demo {

namespace {

// The total cost of an optimal assignment, or false without one.
bool optimalCost(Context &ctx, Instance *inst, double *cost) {
    int32_t word = 0;
    ctx.slots().getIntResult(inst, ZT_RES_STATUS, &word);
    ctx.slots().getDoubleResult(inst, ZT_RES_OBJECTIVE, cost);
    return word == ZT_ASSIGNMENT_STATUS_OPTIMAL;
}

}  // namespace

void exampleAssignment(Context &ctx) {
    Instance *inst = createInstance(ctx, ZT_KIND_ASSIGNMENT);
    if (inst == nullptr) return;

    // The plain missing value marks the pair (1, 3) as absent.
    const double missing = ZtMissing_Value(ZT_MISSING_BITS);
    const double row0[] = {7, 3, 9, 4};
    const double row1[] = {2, 8, 6, missing};
    const double row2[] = {5, 4, 1, 8};
    const double *matrix[] = {row0, row1, row2};
    double cost = 0.0;
    int32_t column[3] = {};
    if (ctx.slots().solveAssignmentMatrix(inst, 3, 4, matrix) == ZT_OK &&
        optimalCost(ctx, inst, &cost) &&
        ctx.slots().getIntArray(inst, ZT_ASSIGNMENT_RES_COLUMN_PER_ROW, 3, column) == ZT_OK) {
        std::printf("  3 workers (rows) on 4 jobs (columns):");
        for (int32_t r = 0; r < 3; ++r)
            std::printf(" worker %d job %d (%g)", r, column[r], matrix[r][column[r]]);
        std::printf(", total cost %g\n", cost);
    }
    explain(
        "Each worker takes a job of its own; job 3 stays free, and worker 1 could not "
        "have taken it (the pair is absent, a missing value in the matrix).");
    printJournal(ctx);

    // Workers 0-2 (nodes with links) and jobs 3-4 (nodes without).
    const GraphApi &g = ctx.graph;
    uint32_t status = 0;
    GraphSpec *spec = g.specCreate(graphEnvironment(ctx), &status);
    if (spec != nullptr) {
        spec->direction = ZT_DIRECTED_AT_TAIL;
        spec->linkWeight = 1;
        Graph *graph = g.create(spec, 5, &status);
        if (graph != nullptr) {
            const struct {
                int32_t worker, job;
                double cost;
            } links[] = {{0, 3, 4}, {0, 4, 2}, {1, 3, 3}, {2, 3, 1}, {2, 4, 6}};
            for (const auto &l : links)
                g.addWeightedLink(graph, l.worker, l.job, l.cost, 0.0, &status);
            GraphLink *handles[2] = {};
            uint64_t pairs = 0;
            if (ctx.slots().solve(inst, graph) == ZT_OK && optimalCost(ctx, inst, &cost) &&
                ctx.slots().getResultCount(inst, ZT_RES_LINKS, &pairs) == ZT_OK && pairs <= 2 &&
                ctx.slots().getLinkHandles(inst, ZT_RES_LINKS, pairs, handles) == ZT_OK) {
                std::printf("  as a graph, workers 0-2 and jobs 3-4:");
                for (uint64_t k = 0; k < pairs; ++k)
                    std::printf(" worker %d job %d", handles[k]->tail->index,
                                handles[k]->head->index);
                std::printf(", total cost %g\n", cost);
            }
            explain(
                "Two jobs for three workers: the links handed back (ZT_RES_LINKS) are the "
                "pairs chosen, and worker 1 is left without a job.");
            g.destroy(graph);
        }
        g.specFree(spec);
    }
    ctx.slots().instanceDestroy(inst);
}

}  // namespace demo
