// Linear assignment: a 3 x 4 cost matrix with one absent pair (slot 22),
// then three workers and two jobs as a bipartite graph (slot 20), which is
// solved transposed and leaves one worker without a job.
#include <cmath>
#include <cstring>

#include "examples/examples.h"

namespace demo {

namespace {

void printAssignment(Context &ctx, Instance *inst, int32_t rows) {
    int32_t word = 0;
    double objective = 0.0;
    uint64_t pairs = 0;
    ctx.slots().getIntResult(inst, ZT_RES_STATUS, &word);
    ctx.slots().getDoubleResult(inst, ZT_RES_OBJECTIVE, &objective);
    ctx.slots().getResultCount(inst, ZT_RES_LINKS, &pairs);
    std::printf("  status %d, objective %g, %llu rows on real pairs\n", word, objective,
                static_cast<unsigned long long>(pairs));
    int32_t column[8] = {};
    if (ctx.slots().getIntArray(inst, ZT_ASSIGNMENT_RES_COLUMN_PER_ROW, static_cast<uint64_t>(rows),
                                column) == 0)
        for (int32_t r = 0; r < rows; ++r) std::printf("    row %d -> column %d\n", r, column[r]);
}

}  // namespace

void exampleAssignment(Context &ctx) {
    Instance *inst = createInstance(ctx, ZT_KIND_ASSIGNMENT);
    if (inst == nullptr) return;

    // The plain missing value marks the pair (1, 3) as absent.
    const uint64_t missingBits = 0xFFFFD10000000000ull;
    double missing = 0.0;
    std::memcpy(&missing, &missingBits, sizeof missing);
    const double row0[] = {7, 3, 9, 4};
    const double row1[] = {2, 8, 6, missing};
    const double row2[] = {5, 4, 1, 8};
    const double *matrix[] = {row0, row1, row2};
    std::printf("  matrix 3 x 4: call status 0x%x\n",
                ctx.slots().solveAssignmentMatrix(inst, 3, 4, matrix));
    printAssignment(ctx, inst, 3);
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
            std::printf("  graph of 3 workers and 2 jobs: call status 0x%x\n",
                        ctx.slots().solve(inst, graph));
            printAssignment(ctx, inst, 3);
            GraphLink *handles[2] = {};
            if (ctx.slots().getLinkHandles(inst, ZT_RES_LINKS, 2, handles) == 0)
                for (GraphLink *h : handles)
                    std::printf("    link %d -> %d\n", h->tail->index, h->head->index);
            g.destroy(graph);
        }
        g.specFree(spec);
    }
    ctx.slots().instanceDestroy(inst);
}

}  // namespace demo
