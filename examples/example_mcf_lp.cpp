// A small production plan as a linear program whose rows form a network
// after scaling and a change of sign: two plants (capacity rows, "at most"),
// a depot whose balance row is written in dozens (every entry 12) and a
// store demand row.  Solved through entry slot 35; prints the plan and the
// columns' basis statuses, then reloads one column's cost (slot 38) and
// solves again (slot 39).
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

// The basis status of a column, as slot 40 answers it.
const char *basisWord(uint8_t status) {
    switch (status) {
    case 2: return "basic";
    case 4: return "at its upper bound";
    case 8: return "at its lower bound";
    default: return "?";
    }
}

void printPlan(Context &ctx, Instance *inst) {
    int32_t status = 0;
    double objective = 0.0;
    ctx.slots().getIntResult(inst, ZT_RES_STATUS, &status);
    ctx.slots().getDoubleResult(inst, ZT_RES_OBJECTIVE, &objective);
    double x[kCols] = {};
    uint8_t colStat[kCols] = {}, rowStat[kRows] = {};
    if (status != ZT_MCF_STATUS_OPTIMAL ||
        ctx.slots().getDoubleArray(inst, ZT_MCF_RES_FLOWS, kCols, x) != ZT_OK ||
        ctx.slots().getMcfBasis(inst, colStat, rowStat) != ZT_OK)
        return;
    std::printf("  least cost %g:", objective);
    for (int32_t j = 0; j < kCols; ++j)
        std::printf("%s %s %g (%s)", j == 0 ? "" : ",", kColumn[j], x[j], basisWord(colStat[j]));
    std::printf("\n");
}

}  // namespace

void exampleMcfLp(Context &ctx) {
    Instance *inst = createInstance(ctx, ZT_KIND_MCF);
    if (inst == nullptr) return;
    if (ctx.slots().solveMcfFromLp(inst, kCols, kRows, 8, kCost, kLower, kUpper, kRhs, kRange,
                                   kSense, kVal, kInd, kCnt, kBeg) == ZT_OK)
        printPlan(ctx, inst);
    explain(
        "The store's 50 come through the depot as far as its road allows (45), the rest "
        "straight from plant A; the statuses are the basis a linear-programming solver "
        "can start from (slot getMcfBasis).");
    printJournal(ctx);
    // The direct route becomes cheap: reload its cost and solve again.
    const double costs[kCols] = {2.0, 1.0, 1.0, 1.5};
    const int32_t which[1] = {3};
    if (ctx.slots().loadMcfData(inst, 1, 1, which, costs) == ZT_OK &&
        ctx.slots().resolveMcf(inst) == ZT_OK) {
        std::printf(
            "  the direct route at 1.5 a unit, loaded (slot loadMcfData) and solved again "
            "(slot resolveMcf):\n");
        printPlan(ctx, inst);
    }
    explain(
        "Plant A now sends all it can (40) straight to the store; plant B's 10 still "
        "go through the depot.");
    ctx.slots().instanceDestroy(inst);
}

}  // namespace demo
