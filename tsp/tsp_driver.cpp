// One symmetric travelling-salesman run on a prepared problem: the check
// that a tour can exist, an optional starting tour from the caller's graph,
// the heuristic sequence under the time limit, the trivial degree bound
// that may prove the best tour optimal at once, the master problem on the
// mixed-integer solver for what is left, and the end phase that builds the
// final tour and turns the working status into the result status word.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "algorithms/components.h"
#include "frame/run_timer.h"
#include "tsp/heur_common.h"
#include "tsp/tsp_heuristics.h"
#include "tsp/tsp_internal.h"

namespace zt {

using namespace zt::tsp;

namespace {

// Status words of the driver's working codes; every other code becomes -2.
int32_t translate(int32_t working) {
    switch (working) {
    case kTspWorkOptimal: return ZT_TSP_STATUS_OPTIMAL;
    case kTspWorkSolver12: return ZT_TSP_STATUS_SOLVER_12;
    case kTspWorkInfeasible: return ZT_TSP_STATUS_INFEASIBLE;
    case kTspWorkUnbounded: return ZT_TSP_STATUS_UNBOUNDED;
    case kTspWorkInfOrUnbounded: return ZT_TSP_STATUS_SOLVER_INF_OR_UNBOUNDED;
    case kTspWorkSolutionLimit: return ZT_TSP_STATUS_SOLVER_SOLUTION_LIMIT;
    case kTspWorkAborted: return ZT_TSP_STATUS_SOLVER_ABORTED;
    case kTspWorkNoMemory: return ZT_TSP_STATUS_SOLVER_NO_MEMORY;
    case kTspWorkCallbackFailed: return ZT_TSP_STATUS_SOLVER_CALLBACK_FAILED;
    case kTspWorkNodeLimitTour: return ZT_TSP_STATUS_SOLVER_NODE_LIMIT_TOUR;
    case kTspWorkNodeLimitNoTour: return ZT_TSP_STATUS_SOLVER_NODE_LIMIT_NO_TOUR;
    case kTspWorkTimeTour: return ZT_TSP_STATUS_TIME_LIMIT_TOUR;
    case kTspWorkTimeNoTour: return ZT_TSP_STATUS_TIME_LIMIT_NO_TOUR;
    case kTspWorkNumericTour: return ZT_TSP_STATUS_SOLVER_NUMERIC_TOUR;
    case kTspWorkNumericNoTour: return ZT_TSP_STATUS_SOLVER_NUMERIC_NO_TOUR;
    case kTspWorkInterruptTour: return ZT_TSP_STATUS_INTERRUPTED_TOUR;
    case kTspWorkInterruptNoTour: return ZT_TSP_STATUS_INTERRUPTED_NO_TOUR;
    case kTspWorkStoppedTour: return ZT_TSP_STATUS_STOPPED_TOUR;
    case kTspWorkStoppedNoTour: return ZT_TSP_STATUS_STOPPED_NO_TOUR;
    case kTspWorkHeurTour: return ZT_TSP_STATUS_HEURISTIC_TOUR;
    case kTspWorkHeurNoTour: return ZT_TSP_STATUS_HEURISTIC_NO_TOUR;
    default: return ZT_TSP_STATUS_FAILED;
    }
}

int32_t startCount(int32_t level, int64_t m, int32_t n) {
    const int band = m <= 125000 ? 0 : (m <= 500000 ? 1 : 2);
    static constexpr int32_t table[3][3] = {{20, 10, 5}, {100, 50, 10}, {500, 100, 50}};
    int32_t value = n;
    if (level == 1) value = table[0][band];
    else if (level == 2 || level == -1) value = table[1][band];
    else if (level == 3) value = table[2][band];
    return std::min(value, n);
}

double seconds(RunTimer *timer) { return timer != nullptr ? RunTimer_CpuSeconds(timer) : 0.0; }

// The trivial lower bound and the rounding of the sum it was read from.
struct TrivialBound {
    double value;
    double rounding;
};

// The driver's run: the step timer, the stop flag and the pending failure.
struct Run {
    TspProblem *p;
    TspOptions *o;
    RunTimer *step = nullptr;
    int32_t stop = 0;
    uint32_t pending = ZT_OK;
    MasterOutcome master;

    bool timeLeft() const { return Tsp_Remaining(p) > 0.01; }

    // Bound check with a label: trace lines only, changes nothing.
    void boundCheck(std::u16string_view format) const {
        if (!tracing(p, kTraceSteps) || p->bestTourX == nullptr || !(p->heurBestSol < DBL_MAX) ||
            p->colLB == nullptr || p->colUB == nullptr)
            return;
        const double tol = o->feasTol;
        const int64_t m = Graph_LinkCount(p->graph);
        for (int64_t j = 0; j < m; ++j) {
            const double x = p->bestTourX[j];
            if (leavesBounds(x, p->colLB[j], p->colUB[j], tol))
                reportText(p->env, ZT_SEV_TRACE, format, static_cast<int32_t>(j), x, p->colLB[j],
                           p->colUB[j]);
        }
    }

    // A start loop of a construction heuristic; answers false when the
    // heuristic phase must end (failure or stop flag).
    template <typename Heuristic>
    bool starts(Heuristic heuristic, std::u16string_view startLine, std::u16string_view label,
                std::u16string_view bestLine, std::u16string_view timeLine) {
        if (step != nullptr) RunTimer_Start(step);
        trace(p, kTraceSteps, u"heurBestSol:%g", Tsp_WithConstant(p, p->heurBestSol));
        if (timeLeft()) {
            for (int32_t i = 0; i < p->nStarts; ++i) {
                if (p->nStarts <= 20) trace(p, kTraceSummary, startLine, i, seconds(step));
                const uint32_t status = heuristic(p, &stop, i);
                if (status != ZT_OK) {
                    pending = status;
                    return false;
                }
                if (stop != 0 || Tsp_Elapsed(p) > o->maxTime - 0.01) break;
                if (interruptAsked(p->env, interruptRuleOf(ZT_KIND_TSP))) {
                    stop = 1;
                    break;
                }
            }
        }
        boundCheck(label);
        trace(p, kTraceSummary, bestLine, Tsp_WithConstant(p, p->heurBestSol));
        trace(p, kTraceSummary, timeLine, seconds(step));
        return stop == 0;
    }

    // A heuristic run once under the time limit (spanning trees, merging).
    template <typename Heuristic>
    bool once(Heuristic heuristic, std::u16string_view label, std::u16string_view bestLine,
              std::u16string_view timeLine) {
        if (step != nullptr) RunTimer_Start(step);
        if (timeLeft()) {
            const uint32_t status = heuristic();
            if (status != ZT_OK) {
                pending = status;
                return false;
            }
            trace(p, kTraceSummary, bestLine, Tsp_WithConstant(p, p->heurBestSol));
            trace(p, kTraceSummary, timeLine, seconds(step));
            if (stop != 0) return false;
        }
        boundCheck(label);
        return true;
    }

    double solverRounding() const;
    void heuristicSequence();
    bool existenceCheck();
    uint32_t startingTour();
    bool cheapestFromTable(double *cheapest) const;
    TrivialBound trivialBound() const;
    uint32_t endPhase();
};

void Run::heuristicSequence() {
    stop = 0;
    if (!starts(HeurNearestNhb, u"NN i:%d time:%8.3f,", u"WARNING (NN) - sol[%d]:%g lb:%g ub:%g",
                u"Nearest neighbor heuristic best tour: %10g", u"Time HeurNearestNhb: %8.3f"))
        return;
    if (!(p->heurBestSol < DBL_MAX) &&
        !starts(HeurMinDegree, u"NN[min-degree] i:%d time:%8.3f,",
                u"WARNING (min-degree) - sol[%d]:%g lb:%g ub:%g", u"Mmin-degree best tour: %10g",
                u"Time HeurMinDegree: %8.3f"))
        return;
    if (!once([&] { return HeurMinSpanT(p, &stop, p->nStarts); },
              u"WARNING (MST1) - sol[%d]:%g lb:%g ub:%g",
              u"Min spanning tree heuristic best tour: %10g", u"Time HeurMinSpanT  : %8.3f"))
        return;
    if (!once([&] { return HeurMinSpan2T(p, &stop); }, u"WARNING (MST2) - sol[%d]:%g lb:%g ub:%g",
              u"Min spanning tree heuristic 2 best tour: %10g", u"Time HeurMinSpan2T : %8.3f"))
        return;
    if (o->tourMerge != 0)
        once([&] { return TourMergeT(p, &stop); }, u"WARNING (TourMerge) - sol[%d]:%g lb:%g ub:%g",
             u"Tour merging heuristic best tour: %10g", u"Time TourMergeT    : %8.3f");
}

// Every node needs two links and the graph must be connected.
bool Run::existenceCheck() {
    const Graph *g = p->graph;
    const int32_t n = Graph_NodeCount(g);
    bool possible = n > 0;
    for (int32_t v = 0; v < n && possible; ++v)
        if (GraphNode_Degree(Graph_GetNode(g, v)) < 2) possible = false;
    if (possible) {
        int32_t count = 0;
        const uint32_t status = GraphConComp_Count(p->graph, p->env, &count);
        if (status != ZT_OK) {
            pending = status;
            return false;
        }
        possible = count <= 1;
    }
    if (!possible) {
        p->solutionStatus = kTspWorkInfeasible;
        if (logWrites(o->logLevel, kLogSummary)) report<0x82fff007u>(p->env, ZT_SEV_NOTE);
    }
    return possible;
}

uint32_t Run::startingTour() {
    const Graph *g = p->graph;
    const int32_t hasValue = Graph_HasLinkAttr(g, ZT_LATTR_VALUE);
    trace(p, kTraceSummary, u"primalIn=%d LinkValue=%d", o->primalIn, hasValue);
    if (o->primalIn == 0 || hasValue == 0) return ZT_OK;
    Graph_ForEachLink(g, [&](const GraphLink *link) {
        p->bestTourX[linkColumn(link, g)] = GraphLink_Attr70(link, g);
    });
    if (tracing(p, kTraceSteps)) {
        reportText(p->env, ZT_SEV_TRACE, u"PrimalIn Solution=");
        const int64_t m = Graph_LinkCount(g);
        for (int64_t j = 0; j < m; ++j)
            if (std::fabs(p->bestTourX[j]) > 1e-14)
                reportText(p->env, ZT_SEV_TRACE, u"initSolution[%lld]=%g",
                           static_cast<long long>(j), p->bestTourX[j]);
    }
    double length = DBL_MAX;
    const uint32_t status = Tsp_ReadTour(p, p->bestTourX, p->cutIndex, &length, p->workX);
    if (status != ZT_OK) return status;
    // A start tour outside the link bounds is no tour of this solve: the
    // heuristics and the master problem go on without it, as they do
    // without a tour of their own that breaks a bound.
    if (!heur::withinBounds(p, p->workX)) {
        trace(p, kTraceSummary, u"primalIn Solution: some col bound violated");
        std::fill(p->bestTourX, p->bestTourX + Graph_LinkCount(g), 0.0);
        return ZT_OK;
    }
    // The best tour holds the links of the tour read, as every heuristic's
    // does, not the caller's values (entries below 0.99 off the tour would
    // join it when the final tour is read at 0.5).
    const double cost = length + heur::objOffset(p);
    if (cost < p->heurBestSol) {
        std::copy(p->workX, p->workX + Graph_LinkCount(g), p->bestTourX);
        p->heurBestSol = cost;
        trace(p, kTraceSteps, u"primalIn objOffset:%g heurBestSol:%g",
              o->objOffset + heur::objOffset(p), Tsp_WithConstant(p, p->heurBestSol));
    } else {
        std::fill(p->bestTourX, p->bestTourX + Graph_LinkCount(g), 0.0);
    }
    return ZT_OK;
}

// The two cheapest links of every node (cheapest: 2n, all DBL_MAX) from the
// distance table, a sequential read where the pass over the links chases a
// pointer per link, when the table holds every link's cost: no parallel
// links (the table keeps the lightest of a pair), the costs are the
// weights, and as many pairs hold a distance as there are links (no self
// loop, no weight at or beyond the mark of a missing link).  False when it
// does not (cheapest is then as it came).
bool Run::cheapestFromTable(double *cheapest) const {
    const Graph *g = p->graph;
    if (p->dist == nullptr || p->tourCost != nullptr ||
        (g->spec != nullptr && g->spec->allowParallel != 0))
        return false;
    const int32_t n = Graph_NodeCount(g);
    int64_t held = 0;
    auto take = [](double *at, double w) {
        if (w < at[0]) {
            at[1] = at[0];
            at[0] = w;
        } else {
            at[1] = std::min(at[1], w);
        }
    };
    for (int32_t b = 1; b < n; ++b) {
        const double *row = p->dist + static_cast<int64_t>(b) * (b - 1) / 2;
        double *atB = cheapest + 2 * static_cast<int64_t>(b);
        for (int32_t a = 0; a < b; ++a) {
            const double w = row[a];
            if (!(w < kTspNoLink)) continue;
            ++held;
            take(cheapest + 2 * static_cast<int64_t>(a), w);
            take(atB, w);
        }
    }
    if (held == Graph_LinkCount(g)) return true;
    std::fill(cheapest, cheapest + 2 * static_cast<int64_t>(n), DBL_MAX);
    return false;
}

// Half the sum over the nodes of their two cheapest links (no objective
// constant), summed exactly, and the rounding of that sum; no bound
// (-DBL_MAX) when a node lacks two links.
TrivialBound Run::trivialBound() const {
    const Graph *g = p->graph;
    const int32_t n = Graph_NodeCount(g);
    const TrivialBound none{-DBL_MAX, 0.0};
    ExactSum sum;
    auto bound = [&sum] { return TrivialBound{0.5 * sum.value(), 0.5 * sum.errorBound()}; };
    // The two cheapest links of every node from one pass over the links
    // (each link counts at both its ends, as in the two adjacencies; the two
    // smallest of a node's weights do not depend on the order they come in),
    // not from a walk through every adjacency; the walk without memory.
    if (double *cheapest = makeArray<double>(p, 2 * static_cast<int64_t>(n), false)) {
        std::fill(cheapest, cheapest + 2 * static_cast<int64_t>(n), DBL_MAX);
        if (!cheapestFromTable(cheapest)) {
            Graph_ForEachLink(g, [&](const GraphLink *link) {
                const double w = Tsp_LinkCost(p, link);
                for (const GraphNode *end : {link->tail, link->head}) {
                    double *at = cheapest + 2 * static_cast<int64_t>(end->index);
                    if (w < at[0]) {
                        at[1] = at[0];
                        at[0] = w;
                    } else {
                        at[1] = std::min(at[1], w);
                    }
                }
            });
        }
        bool both = true;
        for (int32_t v = 0; v < n && both; ++v) {
            const double w1 = cheapest[2 * static_cast<int64_t>(v)];
            const double w2 = cheapest[2 * static_cast<int64_t>(v) + 1];
            both = w1 < DBL_MAX && w2 < DBL_MAX;
            sum.add(w1);
            sum.add(w2);
        }
        freeArray(p, cheapest);
        return both ? bound() : none;
    }
    for (int32_t v = 0; v < n; ++v) {
        const GraphNode *node = Graph_GetNode(g, v);
        double w1 = DBL_MAX, w2 = DBL_MAX;
        for (int32_t k = 0; k < node->degree; ++k) {
            const double w = Tsp_LinkCost(p, node->adjacency[k]);
            if (w < w1) {
                w2 = w1;
                w1 = w;
            } else {
                w2 = std::min(w2, w);
            }
        }
        if (!(w1 < DBL_MAX) || !(w2 < DBL_MAX)) return none;
        sum.add(w1);
        sum.add(w2);
    }
    return bound();
}

// How far the solver's bound may lie above the objective of a tour it did
// not find and still read as that objective: the solver sums the tour's
// costs (shifted and scaled) in an order of its own, which differs from
// the exact cost by a few units in the last place of the summed terms,
// never by a share of the whole objective.  Both leave out the objective
// constant, which would blur every tour alike.  0 without a tour.
double Run::solverRounding() const {
    if (p->numSolutions <= 0) return 0.0;
    const Graph *g = p->graph;
    double terms = 0.0;
    Graph_ForEachLink(g, [&](const GraphLink *link) {
        if (p->solX[linkColumn(link, g)] >= kTspFinalLinkIn)
            terms += std::fabs(Tsp_LinkCost(p, link));
    });
    return 4.0 * Graph_NodeCount(g) * DBL_EPSILON * terms;
}

uint32_t Run::endPhase() {
    uint32_t status = pending;
    int32_t created = 0;
    const uint32_t final = Tsp_CreateFinalSolution(p, &created);
    if (final != ZT_OK && status != ZT_E_NOMEM) status = final;
    // The gaps are of the answered objective and bound, whichever found the
    // tour (the solver's own relative gap is a share of its objective, not
    // of the bound).  A bound above the length by rounding only reads as the
    // length; a bound above a tour of the heuristics by more is a fault.
    // Objective and bound are compared, and their difference taken, as the
    // solve valued them, without the objective constant (which would round
    // the difference away); it is added only to what is answered.
    if (p->numSolutions > 0) {
        Tsp_ComputeGap(p, p->objValue, p->lowerBound);
        // solverRounding() is never negative: only a bound above the length asks it.
        if (!master.tookSolverSolution && p->absGap < 0.0 && p->absGap < -solverRounding()) {
            reportText(p->env, ZT_SEV_ERROR, u"objValue:%g objValueLB:%g",
                       Tsp_WithConstant(p, p->objValue), Tsp_WithConstant(p, p->lowerBound));
            status = ZT_E_INVALID;
        } else if (p->absGap < 0.0) {
            p->lowerBound = p->objValue;
        }
        Tsp_AnswerGaps(p, p->objValue, p->lowerBound);
    }
    p->objValue = Tsp_WithConstant(p, p->objValue);
    p->lowerBound = Tsp_WithConstant(p, p->lowerBound);
    if (status == ZT_E_NOMEM || master.lastAnswer == kMilpNoMemory) {
        status = ZT_E_NOMEM;
        p->solutionStatus = p->numSolutions > 0 ? kTspWorkStoppedTour : kTspWorkStoppedNoTour;
    }
    p->solutionStatus = translate(p->solutionStatus);
    if (logWrites(o->logLevel, kLogSummary)) {
        if (p->solveTimer != nullptr)
            report<0x82fff3c2u>(p->env, ZT_SEV_NOTE, RunTimer_RealSeconds(p->solveTimer),
                                RunTimer_CpuSeconds(p->solveTimer));
        reportSummaryEnd(p->env, o->logLevel);
    }
    if (p->solveTimer != nullptr) {
        p->cpuSeconds = RunTimer_CpuSeconds(p->solveTimer);
        p->realSeconds = RunTimer_RealSeconds(p->solveTimer);
    }
    RunTimer_Destroy(p->solveTimer);
    p->solveTimer = nullptr;
    RunTimer_Destroy(step);
    step = nullptr;
    return status;
}

}  // namespace

double Tsp_Elapsed(TspProblem *problem) noexcept {
    if (problem == nullptr || problem->solveTimer == nullptr || problem->options == nullptr)
        return 0.0;
    return problem->options->timeMeasure == 0 ? RunTimer_CpuSeconds(problem->solveTimer)
                                              : RunTimer_RealSeconds(problem->solveTimer);
}

double Tsp_Remaining(TspProblem *problem) noexcept {
    if (problem == nullptr || problem->options == nullptr) return 0.0;
    return problem->options->maxTime - Tsp_Elapsed(problem);
}

int32_t Tsp_SetupStopAsked(TspProblem *problem) noexcept {
    if (problem == nullptr) return kTspSetupGoOn;
    if (interruptAsked(problem->env, interruptRuleOf(ZT_KIND_TSP)))
        problem->setupStop = kTspSetupInterrupted;
    else if (problem->options != nullptr && problem->options->maxTime < DBL_MAX &&
             Tsp_Remaining(problem) <= 0.01)
        problem->setupStop = kTspSetupTimeUp;
    return problem->setupStop;
}

uint32_t Tsp_Driver(TspProblem *tsp) noexcept {
    if (tsp == nullptr || tsp->options == nullptr || tsp->graph == nullptr) return ZT_E_INVALID;
    Run run{tsp, tsp->options, nullptr, 0, ZT_OK, MasterOutcome{}};
    TspOptions *o = tsp->options;
    uint32_t status = ZT_OK;
    // A run timer that the solve entry started (its set-up counts toward
    // the time limit) keeps running; otherwise the run starts its own.
    run.step = RunTimer_Create(tsp->env, &status);
    if (run.step != nullptr) {
        RunTimer_Start(run.step);
        if (tsp->solveTimer == nullptr) {
            tsp->solveTimer = RunTimer_Create(tsp->env, &status);
            if (tsp->solveTimer != nullptr) RunTimer_Start(tsp->solveTimer);
        }
    }
    if (run.step == nullptr || tsp->solveTimer == nullptr) {
        run.pending = status != ZT_OK ? status : ZT_E_NOMEM;
        return run.endPhase();
    }
    if (Tsp_GetTolerances(tsp, &o->feasTol, &o->milp3020, &o->milp3260) != ZT_OK) {
        run.pending = ZT_E_INVALID;
        return run.endPhase();
    }
    if (logWrites(o->logLevel, kLogSummary)) report<0x82fff3c1u>(tsp->env, ZT_SEV_NOTE);
    // The offset the heuristics' values carry as printed: the constant and
    // the shift of lifted weights.
    trace(tsp, kTraceSummary, u"Start TSP with objOffset=%g", o->objOffset + heur::objOffset(tsp));
    const Graph *g = tsp->graph;
    const int64_t m = Graph_LinkCount(g);
    if (tracing(tsp, kTraceDetail)) {
        auto lines = [&](const double *lower, const double *upper, std::u16string_view format) {
            if (lower == nullptr || upper == nullptr) return;
            for (int64_t j = 0; j < m; ++j)
                if (std::fabs(lower[j]) > 1e-14 || std::fabs(upper[j] - 1.0) > 1e-14)
                    reportText(tsp->env, ZT_SEV_TRACE, format, static_cast<int32_t>(j), lower[j],
                               upper[j]);
        };
        lines(tsp->colLB, tsp->colUB, u"SOLVE col %d colLB=%g colUB=%g");
        lines(tsp->origColLB, tsp->origColUB, u"SOLVE ORIG col %d origColLB=%g origColUB=%g");
    }
    if (o->useMilp == 0 && o->heurLevel == 0) {
        report<0x82fff3c6u>(tsp->env, ZT_SEV_ERROR);
        tsp->solutionStatus = ZT_TSP_STATUS_FAILED;
        return run.endPhase();
    }
    const int32_t n = Graph_NodeCount(g);
    if (o->nbhSize > n - 1) o->nbhSize = n - 1;
    tsp->milpRunning = 0;
    if (!run.existenceCheck()) return run.endPhase();
    if (const uint32_t started = run.startingTour(); started != ZT_OK) {
        run.pending = started;
        return run.endPhase();
    }
    double remaining = o->maxTime;
    if (o->heurLevel != 0) {
        if (run.step != nullptr) RunTimer_Start(run.step);
        // The set-up so far (the refusals, the problem's arrays and distance
        // table, the components) reads no stop; on a large graph it takes a
        // good part of a second, so the stop is read once after it.
        tsp->setupStop = kTspSetupGoOn;
        const bool setUpLong = m >= kTspSetupReadingWork;
        const uint32_t lists =
            setUpLong && Tsp_SetupStopAsked(tsp) != kTspSetupGoOn ? ZT_OK : BuildKNbhList(tsp);
        trace(tsp, kTraceSummary, u"Time BuildKNbhList : %8.3f", seconds(run.step));
        if (lists != ZT_OK) {
            run.pending = lists;
        } else if (tsp->setupStop == kTspSetupInterrupted) {
            // Stopped while the lists were built: no heuristic runs.
            run.stop = 1;
        } else {
            tsp->nStarts = startCount(o->heurLevel, m, n);
            run.heuristicSequence();
        }
        // End of the heuristic phase.
        run.boundCheck(u"WARNING (initsol) - sol[%d]:%g lb:%g ub:%g");
        if (logWrites(o->logLevel, kLogSummary)) {
            const double real = RunTimer_RealSeconds(tsp->solveTimer);
            const double cpu = RunTimer_CpuSeconds(tsp->solveTimer);
            if (tsp->bestTourX != nullptr && tsp->heurBestSol < DBL_MAX)
                report<0x82fff3c3u>(tsp->env, ZT_SEV_NOTE, Tsp_WithConstant(tsp, tsp->heurBestSol),
                                    real, cpu);
            else report<0x82fff3c4u>(tsp->env, ZT_SEV_NOTE, real, cpu);
        }
        // Bound and decision.
        remaining = Tsp_Remaining(tsp);
        if (tsp->bestTourX != nullptr && tsp->heurBestSol < DBL_MAX) {
            tsp->numSolutions = 1;
            std::copy(tsp->bestTourX, tsp->bestTourX + m, tsp->solX);
        }
        // The objective is what the tour costs, summed exactly: the
        // heuristics' running sums of its lengths differ from it in their
        // last places, and a tour paying costs other than the weights they
        // measured it by differs by more.
        tsp->objValue = tsp->heurBestSol;
        double objectiveRounding = 0.0;
        if (tsp->numSolutions > 0) {
            const ExactSum cost = Tsp_TourCost(tsp, tsp->solX);
            tsp->objValue = cost.value();
            objectiveRounding = cost.errorBound();
        }
        const TrivialBound bound = run.trivialBound();
        tsp->lowerBound = bound.value;
        Tsp_ComputeGap(tsp, tsp->objValue, bound.value);
        trace(tsp, kTraceSummary, u"Trivial LB: %g", Tsp_WithConstant(tsp, bound.value));
        // A bound that reaches the objective within the rounding of the two
        // sums proves the tour, and reads as the objective.
        if (bound.value >= tsp->objValue - (objectiveRounding + bound.rounding)) {
            tsp->lowerBound = std::max(tsp->lowerBound, tsp->objValue);
            tsp->solutionStatus = kTspWorkOptimal;
            if (logWrites(o->logLevel, kLogSummary)) {
                report<0x82fff00cu>(tsp->env, ZT_SEV_NOTE);
                report<0x82fff00du>(tsp->env, ZT_SEV_NOTE, Tsp_WithConstant(tsp, tsp->objValue));
            }
            return run.endPhase();
        }
        const bool tour = tsp->numSolutions > 0;
        if (remaining <= 0.01) {
            tsp->solutionStatus = tour ? kTspWorkTimeTour : kTspWorkTimeNoTour;
            if (logWrites(o->logLevel, kLogSummary)) {
                if (o->timeMeasure == 0) report<0x82fff0f4u>(tsp->env, ZT_SEV_NOTE);
                else report<0x82fff0f5u>(tsp->env, ZT_SEV_NOTE);
            }
        } else {
            tsp->solutionStatus = tour ? kTspWorkHeurTour : kTspWorkHeurNoTour;
        }
        if (run.stop != 0) {
            report<0x82fff0dau>(tsp->env, ZT_SEV_WARNING);
            tsp->solutionStatus = tour ? kTspWorkInterruptTour : kTspWorkInterruptNoTour;
            return run.endPhase();
        }
        if (run.pending != ZT_OK) return run.endPhase();
    }
    if (o->useMilp != 0 && remaining > 0.01) {
        run.master = Tsp_RunMasterProblem(tsp, run.step);
        if (run.master.status != ZT_OK) run.pending = run.master.status;
    }
    return run.endPhase();
}

}  // namespace zt
