// A small production plan as a linear program whose rows form a network
// after scaling and a change of sign: two plants (capacity rows, "at most"),
// a depot whose balance row is written in dozens (every entry 12) and a
// store demand row.  Solved through entry slot 35; prints the primal values,
// the row duals and the basis statuses, then reloads one column's cost
// (slot 38) and solves again (slot 39).
#include <cfloat>

#include "examples/examples.h"

namespace demo {

namespace {

// Rows: 0 plant A ships at most 40, 1 plant B ships at most 30, 2 the depot
// balance times 12 (what arrives equals what leaves), 3 the store takes at
// least 50 (written as minus the arrivals <= -50).
constexpr int32_t kRows = 4;
constexpr uint8_t kSense[kRows] = {'L', 'L', 'E', 'L'};
constexpr double kRhs[kRows] = {40.0, 30.0, 0.0, -50.0};
constexpr double kRange[kRows] = {};
// Columns: A->depot, B->depot, depot->store, A->store directly.
constexpr int32_t kCols = 4;
constexpr double kCost[kCols] = {2.0, 1.0, 1.0, 6.0};
constexpr double kLower[kCols] = {0.0, 0.0, 0.0, 0.0};
constexpr double kUpper[kCols] = {DBL_MAX, DBL_MAX, 45.0, DBL_MAX};
constexpr int32_t kBeg[kCols] = {0, 2, 4, 6};
constexpr int32_t kCnt[kCols] = {2, 2, 2, 2};
constexpr int32_t kInd[8] = {0, 2, 1, 2, 2, 3, 0, 3};
constexpr double kVal[8] = {1.0, -12.0, 1.0, -12.0, 12.0, -1.0, 1.0, -1.0};
const char *const kColumn[kCols] = {"A->depot", "B->depot", "depot->store", "A->store"};

void printPlan(Context &ctx, Instance *inst) {
    int32_t status = 0;
    double objective = 0.0;
    ctx.slots().getIntResult(inst, ZT_RES_STATUS, &status);
    ctx.slots().getDoubleResult(inst, ZT_RES_OBJECTIVE, &objective);
    std::printf("  status %d (3 = optimal), cost %g\n", status, objective);
    double x[kCols] = {}, d[kCols] = {}, y[kRows] = {};
    uint8_t colStat[kCols] = {}, rowStat[kRows] = {};
    if (ctx.slots().getDoubleArray(inst, ZT_MCF_RES_FLOWS, kCols, x) != 0) return;
    ctx.slots().getDoubleArray(inst, ZT_MCF_RES_REDUCED_COSTS, kCols, d);
    ctx.slots().getDoubleArray(inst, ZT_MCF_RES_DUALS, kRows, y);
    const uint32_t basis = ctx.slots().getMcfBasis(inst, colStat, rowStat);
    for (int32_t j = 0; j < kCols; ++j)
        std::printf("    %-13s %5g (reduced cost %g, status %d)\n", kColumn[j], x[j], d[j],
                    colStat[j]);
    std::printf("    row duals:");
    for (int32_t i = 0; i < kRows; ++i) std::printf(" %g", y[i]);
    std::printf("\n    basis call 0x%x, row statuses:", basis);
    for (int32_t i = 0; i < kRows; ++i) std::printf(" %d", rowStat[i]);
    std::printf(" (2 basic, 4 and 8 at a bound)\n");
}

}  // namespace

void exampleMcfLp(Context &ctx) {
    Instance *inst = createInstance(ctx, ZT_KIND_MCF);
    if (inst == nullptr) return;
    ctx.slots().setIntOption(inst, ZT_OPT_LOG_LEVEL, 1);
    std::printf("  slot 35: call status 0x%x\n",
                ctx.slots().solveMcfFromLp(inst, kCols, kRows, 8, kCost, kLower, kUpper, kRhs,
                                           kRange, kSense, kVal, kInd, kCnt, kBeg));
    printPlan(ctx, inst);
    printJournal(ctx);
    // The direct route becomes cheap: reload its cost and solve again.
    const double costs[kCols] = {2.0, 1.0, 1.0, 1.5};
    const int32_t which[1] = {3};
    const uint32_t loaded = ctx.slots().loadMcfData(inst, 1, 1, which, costs);
    const uint32_t solved = ctx.slots().resolveMcf(inst);
    std::printf("  slot 38 (cost of A->store 1.5): 0x%x, slot 39: 0x%x\n", loaded, solved);
    printPlan(ctx, inst);
    ctx.slots().instanceDestroy(inst);
}

}  // namespace demo
