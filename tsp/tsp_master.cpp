// The two-matching master problem: one 0/1 column per link, one degree-two
// row per node, handed to the host's mixed-integer solver with the options,
// the best heuristic tour as a start and the callbacks that add subtour
// cuts, reject disconnected integer solutions and offer improved tours.
// This is the one source that speaks to the solver's interface.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "frame/run_timer.h"
#include "tsp/tsp_callbacks.h"
#include "tsp/tsp_heuristics.h"
#include "tsp/tsp_internal.h"
#include "zt_milp.h"

namespace zt {

using namespace zt::tsp;

namespace tsp {

namespace {

ZtMilp *solver(void *milp) { return static_cast<ZtMilp *>(milp); }

// The model's arrays, the phase's own: freed right after the load.
struct ModelArrays {
    const TspProblem *p;
    double *objective = nullptr;
    uint8_t *types = nullptr;
    double *lower = nullptr;
    double *upper = nullptr;
    uint8_t *senses = nullptr;
    double *rhs = nullptr;
    double *zeroed = nullptr;
    int32_t *starts = nullptr;
    int32_t *counts = nullptr;
    int32_t *rows = nullptr;
    double *values = nullptr;

    explicit ModelArrays(const TspProblem *problem) : p(problem) {}
    ~ModelArrays() {
        poolFree(p->env, objective);
        poolFree(p->env, types);
        poolFree(p->env, lower);
        poolFree(p->env, upper);
        poolFree(p->env, senses);
        poolFree(p->env, rhs);
        poolFree(p->env, zeroed);
        poolFree(p->env, starts);
        poolFree(p->env, counts);
        poolFree(p->env, rows);
        poolFree(p->env, values);
    }
    ModelArrays(const ModelArrays &) = delete;
    ModelArrays &operator=(const ModelArrays &) = delete;

    bool fixed(int64_t j) const { return lower[j] == upper[j]; }

    bool make(int64_t m, int32_t n) {
        objective = makeArray<double>(p, m);
        types = makeArray<uint8_t>(p, m, false);
        lower = makeArray<double>(p, m);
        upper = makeArray<double>(p, m, false);
        senses = makeArray<uint8_t>(p, n, false);
        rhs = makeArray<double>(p, n, false);
        zeroed = makeArray<double>(p, n);
        starts = makeArray<int32_t>(p, m + 1, false);
        counts = makeArray<int32_t>(p, m, false);
        rows = makeArray<int32_t>(p, 2 * m, false);
        values = makeArray<double>(p, 2 * m, false);
        return objective != nullptr && types != nullptr && lower != nullptr && upper != nullptr &&
               senses != nullptr && rhs != nullptr && zeroed != nullptr && starts != nullptr &&
               counts != nullptr && rows != nullptr && values != nullptr;
    }
};

double stepSeconds(RunTimer *timer) { return timer != nullptr ? RunTimer_CpuSeconds(timer) : 0.0; }

// The powers of two the cost scale keeps to: the smallest nonzero cost is
// brought to 1 or above, the largest kept at 2^53 or below (where it would
// be both, the largest wins).
constexpr int kScaleLeast = 0;
constexpr int kScaleMost = 53;

// What the columns' costs share and what spread is left of them.
struct CommonPart {
    double constant = 0.0;   // every point's objective holds it
    double fixedSum = 0.0;   // the fixed columns' values
    double least = DBL_MAX;  // the least positive cost left
    double largest = 0.0;
};

// A fixed column (a twin link of a digraph's symmetric graph, a link the
// caller fixed) puts its cost at its fixed value into the constant.
void takeFixedColumns(ModelArrays &a, int64_t m, CommonPart &part) {
    for (int64_t j = 0; j < m; ++j) {
        if (!a.fixed(j)) continue;
        part.fixedSum += a.lower[j];
        if (a.lower[j] != 0.0) part.constant += a.objective[j] * a.lower[j];
        a.objective[j] = 0.0;
    }
}

// Every point has its free columns summing to n less the fixed values (the
// n degree rows count each column twice), so each free column gives up the
// smallest free cost, which the constant carries that many times.
void takeSmallestFreeCost(ModelArrays &a, int64_t m, int32_t n, CommonPart &part) {
    double smallest = DBL_MAX;
    for (int64_t j = 0; j < m; ++j)
        if (!a.fixed(j)) smallest = std::min(smallest, a.objective[j]);
    if (!(smallest < DBL_MAX)) return;
    for (int64_t j = 0; j < m; ++j) {
        if (a.fixed(j)) continue;
        const double c = a.objective[j] - smallest;
        a.objective[j] = c;
        if (c > 0.0) part.least = std::min(part.least, c);
        part.largest = std::max(part.largest, c);
    }
    part.constant += smallest * (n - part.fixedSum);
}

// With a start tour that keeps the bounds, of shifted cost u, no column
// costs more than K = max(2u, the least positive cost): a tour that takes a
// column so capped is dearer than K > u before and after, every other tour
// costs what it did, so the optimum and every bound on it stay, and the
// solver, which starts from the tour, never takes a capped one.  A few
// links far dearer than any good tour no longer spread the costs beyond
// what the simplex resolves (a basis holding a column of 1e9 next to tours
// of 1e-9 reads their reduced costs to within its rounding).
void capAboveStartTour(const TspProblem *p, ModelArrays &a, int64_t m, CommonPart &part) {
    const double *x = p->bestTourX;
    if (!(part.largest > 0.0) || x == nullptr || !(p->heurBestSol < DBL_MAX)) return;
    const double tol = p->options->feasTol;
    bool keeps = true;
    double u = 0.0;
    for (int64_t j = 0; j < m && keeps; ++j) {
        keeps = !leavesBounds(x[j], a.lower[j], a.upper[j], tol);
        if (x[j] >= kTspFinalLinkIn) u += a.objective[j];
    }
    const double cap = std::max(2.0 * u, part.least);
    if (!keeps || !(cap < part.largest)) return;
    for (int64_t j = 0; j < m; ++j) a.objective[j] = std::min(a.objective[j], cap);
    part.largest = cap;
}

// The costs left multiplied by a power of two (exact in doubles) that
// brings them to a size the solver resolves; answers that power.
double scaleToResolve(ModelArrays &a, int64_t m, const CommonPart &part) {
    if (!(part.largest > 0.0)) return 1.0;
    // ilogb: the power of two at or below a value.
    const int up = std::max(0, kScaleLeast - std::ilogb(part.least));
    const int exponent = std::min(up, kScaleMost - std::ilogb(part.largest) - 1);
    if (exponent != 0)
        for (int64_t j = 0; j < m; ++j) a.objective[j] = std::ldexp(a.objective[j], exponent);
    return std::ldexp(1.0, exponent);
}

// Takes out of the columns what every point of the model shares and scales
// what is left, and sets the problem's objective map to the solver's units
// (the solver gets no constant).  The solver's tolerances are partly
// absolute (its simplex's reduced-cost tolerance, about 1e-7) and partly
// relative to its objective (the objective tolerance of key 3125, its
// relative gap), so a part common to the weights, a constant or weights of
// 1e-9 would decide what it can tell apart; what it sees now is the
// differences between tours, at a size it resolves.  Every point's
// objective is its cost less the constant, times the scale.
void takeCommonPart(TspProblem *p, ModelArrays &a, int64_t m, int32_t n) {
    CommonPart part;
    takeFixedColumns(a, m, part);
    takeSmallestFreeCost(a, m, n, part);
    capAboveStartTour(p, a, m, part);
    p->objectiveMap.scale = scaleToResolve(a, m, part);
    p->objectiveMap.shift = part.constant;
}

// BuildTwoMatch: loads the model.  Answers 0, 0x803fc002 or 0x803fc003;
// lastAnswer receives the load's answer.
uint32_t buildTwoMatch(TspProblem *p, RunTimer *stepTimer, int32_t *lastAnswer) {
    if (stepTimer != nullptr) RunTimer_Start(stepTimer);
    const Graph *g = p->graph;
    const int64_t m = Graph_LinkCount(g);
    const int32_t n = Graph_NodeCount(g);
    if (m > 2147483647) return ZT_E_INVALID;
    uint32_t status = ZT_OK;
    {
        ModelArrays a(p);
        if (!a.make(m, n)) {
            status = ZT_E_NOMEM;
        } else {
            a.starts[0] = 0;
            int64_t j = 0;
            Graph_ForEachLink(g, [&](const GraphLink *link) {
                if (j >= m) return;
                // Columns in link order: column j is the j-th link, whose
                // creation index is j in a graph that keeps all its links.
                a.objective[j] = Tsp_LinkCost(p, link);
                a.types[j] = ZT_MILP_COL_BINARY;
                a.lower[j] = p->colLB != nullptr ? p->colLB[j] : 0.0;
                a.upper[j] = p->colUB != nullptr ? p->colUB[j] : 1.0;
                a.counts[j] = 2;
                int32_t tail = 0, head = 0;
                GraphLink_EndIds(link, &tail, &head);
                a.rows[2 * j] = tail;
                a.rows[2 * j + 1] = head;
                a.values[2 * j] = 1.0;
                a.values[2 * j + 1] = 1.0;
                a.starts[j + 1] = a.starts[j] + 2;
                if (p->colLB != nullptr && std::fabs(a.lower[j]) > 1e-14)
                    trace(p, kTraceDetail, u"CreateMaster colLB[%d]=%g", static_cast<int32_t>(j),
                          a.lower[j]);
                if (p->colUB != nullptr && std::fabs(a.upper[j] - 1.0) > 1e-14)
                    trace(p, kTraceDetail, u"CreateMaster colUB[%d]=%g", static_cast<int32_t>(j),
                          a.upper[j]);
                ++j;
            });
            for (int32_t i = 0; i < n; ++i) {
                a.senses[i] = ZT_MILP_ROW_EQUAL;
                a.rhs[i] = 2.0;
            }
            takeCommonPart(p, a, m, n);
            ZtMilp *s = solver(p->milp);
            const uint32_t answer = s->model->LoadProblem(
                s, m, n, 2 * m, 1, a.objective, a.types, a.lower, a.upper, a.senses, a.rhs,
                a.zeroed, a.starts, a.counts, a.rows, a.values, nullptr, nullptr, 100, 0);
            *lastAnswer = static_cast<int32_t>(answer);
            if (answer == kMilpNoMemory) status = ZT_E_NOMEM;
            else if (answer != kMilpDone) status = ZT_E_INVALID;
        }
    }
    if (status == ZT_E_NOMEM) report<0x827fd006u>(p->env, ZT_SEV_ERROR);
    if (status != ZT_OK) return status;
    trace(p, kTraceSummary, u"Time BuildTwoMatch : %8.3f", stepSeconds(stepTimer));
    trace(p, kTraceSummary, u"Set MILP objOffset=%g", Tsp_WithConstant(p, p->objectiveMap.shift));
    return ZT_OK;
}

// The settings handed to the solver before its solve.  Every call must
// answer 0; the first that does not ends the phase with 0x803fc003.
uint32_t applySettings(TspProblem *p, int32_t *lastAnswer) {
    ZtMilp *s = solver(p->milp);
    TspOptions *o = p->options;
    uint32_t answer = ZT_MILP_OK;
    auto ok = [&](uint32_t a) {
        answer = a;
        *lastAnswer = static_cast<int32_t>(a);
        return a == ZT_MILP_OK;
    };
    auto setInt = [&](int32_t key, int64_t v) { return ok(s->ops->SetIntOption(s, key, v)); };
    auto setDbl = [&](int32_t key, double v) { return ok(s->ops->SetDoubleOption(s, key, v)); };
    // The constant stays with the module (see takeCommonPart).
    if (!ok(s->ops->SetDoubleAttribute(s, ZT_MILP_ATTR_OBJ_CONSTANT, 0.0))) return ZT_E_INVALID;
    if (!setInt(ZT_MILP_INT_PRESOLVE, 0) || !setInt(ZT_MILP_INT_GOMORY_CUTS, 0) ||
        !setInt(ZT_MILP_INT_SCALING, 0))
        return ZT_E_INVALID;
    if (o->heurLevel == -1 && !setInt(ZT_MILP_INT_HEURISTICS, 0)) return ZT_E_INVALID;
    // The solver's own log level, 0 to 3: ours, clamped into its range.
    const int32_t level = std::clamp(o->logLevel, 0, 3);
    if (!setInt(ZT_MILP_INT_LOG_LEVEL, level)) return ZT_E_INVALID;
    if (!setInt(ZT_MILP_INT_CUT_POOL, o->milp3031) || !setInt(ZT_MILP_INT_INTERRUPT_EVERY, 1))
        return ZT_E_INVALID;
    const struct {
        int32_t value;
        int32_t key;
    } ints[] = {{o->milp150, ZT_MILP_INT_BRANCHING},
                {o->milp3190, ZT_MILP_INT_NODE_LIMIT},
                {o->milp3200, ZT_MILP_INT_SOLUTION_LIMIT},
                {o->milp3150, ZT_MILP_INT_BACKTRACKING},
                {o->milp3220, ZT_MILP_INT_PREPROCESSING},
                {o->milp3300, ZT_MILP_INT_FEASIBILITY_PUMP},
                {o->milp3250, ZT_MILP_INT_MIR_CUTS},
                {o->milp3270, ZT_MILP_INT_COVER_CUTS},
                {o->milp3280, ZT_MILP_INT_CLIQUE_CUTS},
                {o->milp3301, ZT_MILP_INT_PROXIMITY_SEARCH},
                {o->milp3320, ZT_MILP_INT_SEED}};
    for (const auto &item : ints)
        if (item.value != -1 && !setInt(item.key, item.value)) return ZT_E_INVALID;
    // The absolute gap is the caller's, in the solver's scale; the relative
    // gap and the objective tolerance compare with an objective that holds
    // only the differences between tours, as they should.
    const struct {
        double value;
        int32_t key;
    } dbls[] = {{o->milp3125, ZT_MILP_DBL_OBJ_TOLERANCE},
                {Tsp_ToSolverDifference(p, o->milp3020), ZT_MILP_DBL_ABS_GAP},
                {o->milp3260, ZT_MILP_DBL_REL_GAP},
                {o->feasTol, ZT_MILP_DBL_INT_TOLERANCE},
                {o->milp3290, ZT_MILP_DBL_PROXIMITY_TIME}};
    for (const auto &item : dbls)
        if (!IsMissing(item.value) && !setDbl(item.key, item.value)) return ZT_E_INVALID;
    if (!ok(s->ops->GetDoubleOption(s, ZT_MILP_DBL_INT_TOLERANCE, &o->feasTol)))
        return ZT_E_INVALID;
    const Environment *env = p->env;
    if (!ok(s->ops->SetPointerOption(s, ZT_MILP_PTR_INTERRUPT_ARG, env->interruptArg)))
        return ZT_E_INVALID;
    if (!ok(s->ops->SetFunctionOption(s, ZT_MILP_FN_INTERRUPT, env->interruptFn)))
        return ZT_E_INVALID;
    if (!ok(s->model->SetFeasibilityCallback(s, TSPcb_IsFeasible, p))) return ZT_E_INVALID;
    if (!ok(s->model->SetCutCallback(s, TSPcb_CutGenerate, p))) return ZT_E_INVALID;
    if (o->heurLevel != 0 && !ok(s->model->SetHeuristicCallback(s, TSPcb_HeurCallback, p)))
        return ZT_E_INVALID;
    const int64_t m = Graph_LinkCount(p->graph);
    if (p->bestTourX != nullptr && p->heurBestSol < DBL_MAX &&
        !ok(s->model->SetMipStart(s, m, p->bestTourX)))
        return ZT_E_INVALID;
    double t = o->maxTime - Tsp_Elapsed(p);
    if (t < 0.5) t = 0.5;
    if (!setDbl(ZT_MILP_DBL_TIME_LIMIT, t)) return ZT_E_INVALID;
    if (!setInt(ZT_MILP_INT_TIME_MEASURE, o->timeMeasure)) return ZT_E_INVALID;
    (void)answer;
    return ZT_OK;
}

// With the solver's solution count k <= 0 and a heuristic tour at hand,
// the statuses without a solution become their with-a-solution partners.
int32_t withTourPartner(int32_t status) {
    switch (status) {
    case kTspWorkNodeLimitNoTour: return kTspWorkNodeLimitTour;
    case kTspWorkTimeNoTour: return kTspWorkTimeTour;
    case kTspWorkNumericNoTour: return kTspWorkNumericTour;
    case kTspWorkInterruptNoTour: return kTspWorkInterruptTour;
    case kTspWorkStoppedNoTour: return kTspWorkStoppedTour;
    default: return status;
    }
}

// The working codes the solver's status passes on as it stands.
static_assert(kTspWorkOptimal == ZT_MILP_STATUS_OPTIMAL &&
                  kTspWorkInfeasible == ZT_MILP_STATUS_INFEASIBLE &&
                  kTspWorkUnbounded == ZT_MILP_STATUS_UNBOUNDED &&
                  kTspWorkInfOrUnbounded == ZT_MILP_STATUS_INF_OR_UNBOUNDED &&
                  kTspWorkSolutionLimit == ZT_MILP_STATUS_SOLUTION_LIMIT &&
                  kTspWorkAborted == ZT_MILP_STATUS_ABORTED &&
                  kTspWorkNoMemory == ZT_MILP_STATUS_NO_MEMORY &&
                  kTspWorkCallbackFailed == ZT_MILP_STATUS_CALLBACK_FAILED &&
                  kTspWorkNodeLimitTour == ZT_MILP_STATUS_NODE_LIMIT &&
                  kTspWorkNodeLimitNoTour == ZT_MILP_STATUS_NODE_LIMIT_NO_SOL &&
                  kTspWorkTimeTour == ZT_MILP_STATUS_TIME_LIMIT &&
                  kTspWorkTimeNoTour == ZT_MILP_STATUS_TIME_LIMIT_NO_SOL &&
                  kTspWorkNumericTour == ZT_MILP_STATUS_NUMERIC &&
                  kTspWorkNumericNoTour == ZT_MILP_STATUS_NUMERIC_NO_SOL &&
                  kTspWorkInterruptTour == ZT_MILP_STATUS_INTERRUPTED &&
                  kTspWorkInterruptNoTour == ZT_MILP_STATUS_INTERRUPTED_NO_SOL,
              "working codes are the solver's statuses");

}  // namespace

void TspMilp_Destroy(void *milp) noexcept {
    if (milp != nullptr) solver(milp)->ops->Destroy(solver(milp));
}

uint32_t TspMilp_SetJournal(void *milp, ZtJournal *journal) noexcept {
    if (milp == nullptr) return ZT_MILP_INVALID;
    return solver(milp)->model->SetJournal(solver(milp), journal);
}

uint32_t TspMilp_GetDoubleOption(void *milp, int32_t key, double *value) noexcept {
    if (milp == nullptr) return ZT_MILP_INVALID;
    return solver(milp)->ops->GetDoubleOption(solver(milp), key, value);
}

MasterOutcome Tsp_RunMasterProblem(TspProblem *p, RunTimer *stepTimer) noexcept {
    MasterOutcome out;
    if (p->milp == nullptr) {
        out.status = ZT_E_INVALID;
        return out;
    }
    out.status = buildTwoMatch(p, stepTimer, &out.lastAnswer);
    if (out.status != ZT_OK) return out;
    out.status = applySettings(p, &out.lastAnswer);
    if (out.status != ZT_OK) return out;
    ZtMilp *s = solver(p->milp);
    auto query = [&](uint32_t answer) {
        out.lastAnswer = static_cast<int32_t>(answer);
        if (answer != ZT_MILP_OK) out.status = ZT_E_INVALID;
        return answer == ZT_MILP_OK;
    };
    p->milpRunning = 1;
    const uint32_t solved = s->ops->Solve(s);
    out.lastAnswer = static_cast<int32_t>(solved);
    const bool stoppedEarly = solved == kMilpSolveStopped;
    if (solved != kMilpDone && solved != kMilpSolveStopped && solved != kMilpSolveLimit) {
        out.status = ZT_E_INVALID;
        return out;
    }
    int32_t k = 0;
    if (!query(s->ops->GetIntAttribute(s, ZT_MILP_ATTR_SOLUTION_COUNT, &k))) return out;
    p->numSolutions = std::max(p->numSolutions, k);
    if (stoppedEarly) {
        p->solutionStatus = p->numSolutions > 0 ? kTspWorkStoppedTour : kTspWorkStoppedNoTour;
    } else if (!query(s->ops->GetIntAttribute(s, ZT_MILP_ATTR_STATUS, &p->solutionStatus))) {
        return out;
    }
    double bound = -DBL_MAX;
    if (!query(s->ops->GetDoubleAttribute(s, ZT_MILP_ATTR_BEST_BOUND, &bound))) return out;
    p->lowerBound = std::max(p->lowerBound, Tsp_FromSolver(p, bound));
    if (!query(s->ops->GetIntAttribute(s, ZT_MILP_ATTR_NODE_COUNT, &p->milpCount705)) ||
        !query(s->ops->GetIntAttribute(s, ZT_MILP_ATTR_CUT_COUNT, &p->milpCount703)) ||
        !query(s->ops->GetDoubleAttribute(s, ZT_MILP_ATTR_SECONDS, &p->milpStat180)))
        return out;
    if (k <= 0) {
        if (p->numSolutions > 0) p->solutionStatus = withTourPartner(p->solutionStatus);
        return out;
    }
    double v = DBL_MAX;
    if (!query(s->ops->GetDoubleAttribute(s, ZT_MILP_ATTR_OBJECTIVE, &v))) return out;
    v = Tsp_FromSolver(p, v);
    if (v < p->objValue) {
        out.tookSolverSolution = true;
        const int64_t m = Graph_LinkCount(p->graph);
        if (!query(s->ops->GetDoubleArray(s, ZT_MILP_ARRAY_SOLUTION, m, p->solX, 0))) return out;
        // The objective is what the tour answered costs.
        p->objValue = Tsp_TourCost(p, p->solX).value();
        if (!query(s->ops->GetDoubleAttribute(s, ZT_MILP_ATTR_REL_GAP, &p->relGap)) ||
            !query(s->ops->GetDoubleAttribute(s, ZT_MILP_ATTR_ABS_GAP, &p->absGap)) ||
            !query(s->ops->GetDoubleAttribute(s, ZT_MILP_ATTR_ROOT_LP, &p->milpStat904)) ||
            !query(s->ops->GetDoubleAttribute(s, ZT_MILP_ATTR_ROOT_BOUND, &p->milpStat903)) ||
            !query(s->ops->GetDoubleAttribute(s, ZT_MILP_ATTR_SOLUTION_SECONDS, &p->milpStat909)))
            return out;
        p->milpStat904 = Tsp_WithConstant(p, Tsp_FromSolver(p, p->milpStat904));
        p->milpStat903 = Tsp_WithConstant(p, Tsp_FromSolver(p, p->milpStat903));
        // The gaps read here are the solver's own; the end phase restates
        // them from the objective and bound answered.
    }
    return out;
}

}  // namespace tsp

}  // namespace zt
