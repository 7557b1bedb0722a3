// The restart on the reduced graph: when the solver has fixed many link
// columns to 0, the travelling salesman is solved again on the graph of the
// links still free (plus the incumbent tour's), from the incumbent, and the
// answer is mapped back onto the original graph.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstring>

#include "frame/run_timer.h"
#include "tsp/tsp_internal.h"

namespace zt {

using namespace zt::tsp;

namespace {

// What the restart owns; freed in the order timer, sub-problem, spec,
// graph, map on every exit.
struct RestartParts {
    // Pool of the map array, which the destructor frees with poolFree.
    Environment *env;
    RunTimer *timer = nullptr;
    TspProblem *sub = nullptr;
    GraphSpec *spec = nullptr;
    Graph *reduced = nullptr;
    int64_t *map = nullptr;

    explicit RestartParts(Environment *e) : env(e) {}
    ~RestartParts() {
        RunTimer_Destroy(timer);
        TspResult_Destroy(sub);
        GraphSpec_Free(spec);
        Graph_Destroy(reduced);
        poolFree(env, map);
    }
    RestartParts(const RestartParts &) = delete;
    RestartParts &operator=(const RestartParts &) = delete;
};

// Traces, at step level only and only when x and both working bound arrays exist, each entry of x
// outside its working bounds [colLB, colUB] by more than feasTol; format receives the column
// index, the value, the lower bound and the upper bound.
void warnOutside(const TspProblem *p, const double *x, std::u16string_view format) {
    if (!tracing(p, kTraceSteps) || x == nullptr || p->colLB == nullptr || p->colUB == nullptr)
        return;
    const double tol = p->options->feasTol;
    const int64_t m = Graph_LinkCount(p->graph);
    for (int64_t j = 0; j < m; ++j)
        if (leavesBounds(x[j], p->colLB[j], p->colUB[j], tol))
            reportText(p->env, ZT_SEV_TRACE, format, static_cast<int32_t>(j), x[j], p->colLB[j],
                       p->colUB[j]);
}

}  // namespace

// Builds a reduced graph that drops each column fixed to 0 (both working bounds at most 0) unless
// the incumbent tour uses it. It solves that graph with a fresh sub-problem through Tsp_Driver,
// restarting again if the sub-solve asks, then folds the sub-problem's results and solution back
// into problem. For example, with m = 6 and two links whose upper bound is 0 and which lie off the
// tour, k = 4 and map holds the four surviving columns in link order.
uint32_t Tsp_Restart(TspProblem *problem, TspOptions *options, Graph *graph) noexcept {
    if (problem == nullptr || options == nullptr || graph == nullptr) return ZT_E_INVALID;
    const int32_t logLevel = options->logLevel;
    Environment *env = options->env;
    RestartParts parts(env);
    uint32_t status = ZT_OK;
    parts.timer = RunTimer_Create(env, &status);
    if (parts.timer == nullptr) return status != ZT_OK ? status : ZT_E_NOMEM;
    RunTimer_Start(parts.timer);

    const int32_t n = Graph_NodeCount(graph);
    const int64_t m = Graph_LinkCount(graph);
    const double *workLower = problem->colLB;
    const double *workUpper = problem->colUB;
    // Only a run that found a solution hands an incumbent on; without one, x stays null and no
    // link is kept for being on a tour.
    const double *x = problem->numSolutions != 0 ? problem->solX : nullptr;
    auto kept = [&](int64_t j) {
        const double lower = workLower != nullptr ? workLower[j] : 0.0;
        const double upper = workUpper != nullptr ? workUpper[j] : 1.0;
        return lower > 0.0 || upper > 0.0 || (x != nullptr && x[j] >= kTspHeurLinkIn);
    };
    int64_t k = 0;
    for (int64_t j = 0; j < m; ++j) k += kept(j) ? 1 : 0;
    // No column can be dropped, so a restart would only repeat the first solve.
    if (k == m) return ZT_OK;
    warnOutside(problem, x, u"WARNING (restart primalin) - sol[%d]:%g lb:%g ub:%g");

    // At least one entry, so that k == 0 still yields a real allocation.
    parts.map = allocArray<int64_t>(env, static_cast<uint64_t>(std::max<int64_t>(k, 1)), false);
    if (parts.map == nullptr) return ZT_E_NOMEM;
    parts.spec = GraphSpec_Create(env, &status);
    if (parts.spec == nullptr) return status != ZT_OK ? status : ZT_E_NOMEM;
    parts.spec->nodeHint = n;
    // The hint is the link count less the columns fixed at the restart request, capped to the
    // spec's int32 field.
    parts.spec->linkHint = static_cast<int32_t>(std::min<int64_t>(m - problem->nFixed0, INT_MAX));
    parts.spec->reqComponents = 1;
    parts.spec->linkWeight = 1;
    parts.spec->linkValue = 1;
    // Link vectors are indexed by the creation index, and parallel links of
    // the original graph stay separate links.
    parts.spec->reqLinkIndex = 1;
    // Copies the caller's parallel-link setting so that parallel links of the original graph can
    // be recreated one for one.
    parts.spec->allowParallel = graph->spec != nullptr ? graph->spec->allowParallel : 0;
    parts.reduced = Graph_Create(parts.spec, n, &status);
    if (parts.reduced == nullptr) return status != ZT_OK ? status : ZT_E_NOMEM;
    Graph *reduced = parts.reduced;
    int64_t i = 0;
    status = ZT_OK;
    // Links are copied in the original graph's order. map[i] records the original column of the
    // i-th link added, and the loops below read it as the reduced column i.
    Graph_ForEachLink(graph, [&](const GraphLink *link) {
        if (status != ZT_OK) return;
        const int64_t j = linkColumn(link, graph);
        if (!kept(j)) return;
        uint32_t added = ZT_OK;
        GraphLink *copy = Graph_AddLink(reduced, link->tail->index, link->head->index, &added);
        if (copy == nullptr || added != ZT_OK) {
            status = added != ZT_OK ? added : ZT_E_NOMEM;
            return;
        }
        // Tsp_LinkWeight turns a missing weight into 1.0, so the reduced graph carries every
        // weight explicitly.
        status = GraphLink_SetWeight(copy, reduced, Tsp_LinkWeight(link, graph));
        if (status == ZT_OK && x != nullptr && x[j] >= kTspHeurLinkIn)
            status = GraphLink_SetAttr70(copy, reduced, 1.0);
        parts.map[i++] = j;
    });
    if (status != ZT_OK) return status;
    const int64_t reducedLinks = Graph_LinkCount(reduced);
    if (tracing(problem, kTraceSummary))
        reportText(env, ZT_SEV_TRACE, u"Restart nLinks= %lld to %lld", static_cast<long long>(m),
                   static_cast<long long>(reducedLinks));
    if (logWrites(logLevel, kLogSummary)) {
        report<0x82fff3c7u>(env, ZT_SEV_NOTE, n, reducedLinks);
        reportSummaryEnd(env, logLevel);
    }
    // This writes to the caller's live options, which the sub-problem and any nested restart then
    // read.
    options->primalIn = x != nullptr ? 1 : 0;

    parts.sub = Tsp_CreateProblem(reduced, options, &status);
    if (parts.sub == nullptr) return status != ZT_OK ? status : ZT_E_NOMEM;
    TspProblem *sub = parts.sub;
    // Sharing lengthShift keeps the sub-problem's costs in the same units as the first run's, so
    // its results can be copied back unchanged.
    sub->objectiveMap.lengthShift = problem->objectiveMap.lengthShift;
    // Tours of the reduced graph pay what they paid on the whole one.
    if (problem->tourCost != nullptr) {
        if ((sub->tourCost = allocArray<double>(
                 env, static_cast<uint64_t>(std::max<int64_t>(reducedLinks, 1)), false)) == nullptr)
            return ZT_E_NOMEM;
        for (int64_t r = 0; r < reducedLinks; ++r)
            sub->tourCost[r] = problem->tourCost[parts.map[r]];
        sub->objectiveMap.costConstant = problem->objectiveMap.costConstant;
    }
    // Working bounds default to [0, 1]; the caller's bounds are copied only when the first run had
    // any.
    if (Tsp_MakeBoundArray(sub, &TspProblem::colLB, 0.0) == nullptr ||
        Tsp_MakeBoundArray(sub, &TspProblem::colUB, 1.0) == nullptr)
        return ZT_E_NOMEM;
    const bool callerBounds = problem->origColLB != nullptr || problem->origColUB != nullptr;
    if (callerBounds && (Tsp_MakeBoundArray(sub, &TspProblem::origColLB, 0.0) == nullptr ||
                         Tsp_MakeBoundArray(sub, &TspProblem::origColUB, 1.0) == nullptr))
        return ZT_E_NOMEM;
    for (int64_t r = 0; r < reducedLinks; ++r) {
        const int64_t j = parts.map[r];
        if (tracing(problem, kTraceSteps))
            reportText(env, ZT_SEV_TRACE, u"MAP orig:%d res:%d", static_cast<int32_t>(j),
                       static_cast<int32_t>(r));
        if (callerBounds) {
            sub->origColLB[r] = problem->origColLB != nullptr ? problem->origColLB[j] : 0.0;
            sub->origColUB[r] = problem->origColUB != nullptr ? problem->origColUB[j] : 1.0;
        }
        const double lower = workLower != nullptr ? workLower[j] : 0.0;
        const double upper = workUpper != nullptr ? workUpper[j] : 1.0;
        // Without an incumbent the working bounds pass on unchanged. A column off the incumbent
        // gets its lower bound freed to 0, and a column on it gets its upper bound freed to 1, so
        // the start tour stays within bounds.
        if (x == nullptr) {
            sub->colLB[r] = lower;
            sub->colUB[r] = upper;
        } else if (x[j] < kTspFinalLinkIn) {
            sub->colLB[r] = 0.0;
            sub->colUB[r] = upper;
        } else {
            sub->colLB[r] = lower;
            sub->colUB[r] = 1.0;
        }
    }
    const TspOptions &first = problem->optionsCopy;
    // The time left is the caller's limit minus the first run's time and the set-up time spent
    // here, floored at 0.5 s. For example, 60 − 40 − 1 = 19 s.
    if (first.maxTime < DBL_MAX) {
        const bool cpu = options->timeMeasure == 0;
        options->maxTime -= cpu ? problem->cpuSeconds : problem->realSeconds;
        options->maxTime -=
            cpu ? RunTimer_CpuSeconds(parts.timer) : RunTimer_RealSeconds(parts.timer);
        if (options->maxTime < 0.5) options->maxTime = 0.5;
    }
    // Solver option 3190, when set, is lowered by the first run's count 705 once that count
    // exceeds 1.
    if (first.milp3190 >= 0 && problem->milpCount705 > 1)
        options->milp3190 -= problem->milpCount705;
    // Lowered by numSolutions − 1, because the incumbent handed on is found again. For example, a
    // limit of 5 with 3 solutions becomes 3.
    if (first.milp3200 >= 0 && problem->numSolutions > 1)
        options->milp3200 = options->milp3200 - problem->numSolutions + 1;

    // Resets the flag so that the sub-solve's cut callback may ask for another restart. That
    // restart then works on sub and the reduced graph, recursively.
    options->restartMode = kTspRestartAllowed;
    status = Tsp_Driver(sub);
    if (status == ZT_OK && options->restartMode == kTspRestartAsked)
        status = Tsp_Restart(sub, options, reduced);
    if (status != ZT_OK) return status;

    problem->milpCount703 += sub->milpCount703;
    problem->solutionStatus = sub->solutionStatus;
    // The incumbent handed to the restart counts once; a restart without a
    // solution of its own leaves the first run's tour in place.
    if (sub->numSolutions > 0)
        problem->numSolutions = problem->numSolutions < 1
                                    ? problem->numSolutions + sub->numSolutions
                                    : problem->numSolutions + sub->numSolutions - 1;
    // A first-run count of 1 is replaced by the sub's count; any other count adds to it. For
    // example, 1 and 4 give 4, while 3 and 4 give 7.
    problem->milpCount705 =
        problem->milpCount705 == 1 ? sub->milpCount705 : problem->milpCount705 + sub->milpCount705;
    // Values copy straight across because the sub-problem's costs share the first run's tourCost
    // and lengthShift.
    problem->objValue = sub->objValue;
    problem->absGap = sub->absGap;
    problem->lowerBound = sub->lowerBound;
    problem->relGap = sub->relGap;
    problem->milpStat903 = sub->milpStat903;
    problem->milpStat904 = sub->milpStat904;
    problem->milpStat909 = sub->milpStat909;
    problem->cpuSeconds += sub->cpuSeconds;
    problem->realSeconds += sub->realSeconds;
    if (tracing(problem, kTraceSteps)) {
        reportText(env, ZT_SEV_TRACE, u"tspR->solutionStatus=%d", sub->solutionStatus);
        reportText(env, ZT_SEV_TRACE, u"tspR->numSolutions=%d", sub->numSolutions);
        reportText(env, ZT_SEV_TRACE, u"tsp->numSolutions =%d", problem->numSolutions);
    }
    // Dropped columns get 0. Tsp_CreateFinalSolution then rebuilds the tour arrays on the original
    // graph from the mapped vector.
    if (sub->numSolutions > 0) {
        std::fill(problem->solX, problem->solX + m, 0.0);
        for (int64_t r = 0; r < reducedLinks; ++r) problem->solX[parts.map[r]] = sub->solX[r];
        warnOutside(problem, problem->solX, u"WARNING (restart end) - sol[%d]:%g lb:%g ub:%g");
        if (tracing(problem, kTraceSteps))
            reportText(env, ZT_SEV_TRACE, u"In restart - calling create final solution creation");
        int32_t created = 0;
        return Tsp_CreateFinalSolution(problem, &created);
    }
    // solutionStatus is still the sub's, while solX and the final tour arrays keep the first run's
    // values.
    return ZT_OK;
}

}  // namespace zt
