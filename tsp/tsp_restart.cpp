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

void warnOutside(const TspProblem *p, const double *x, std::u16string_view format) {
    if (!tracing(p, 3) || x == nullptr || p->colLB == nullptr || p->colUB == nullptr)
        return;
    const double tol = p->options->feasTol;
    const int64_t m = Graph_LinkCount(p->graph);
    for (int64_t j = 0; j < m; ++j)
        if (x[j] > p->colUB[j] + tol || x[j] < p->colLB[j] - tol)
            reportText(p->env, ZT_SEV_TRACE, format, static_cast<int32_t>(j), x[j], p->colLB[j],
                       p->colUB[j]);
}

}  // namespace

uint32_t Tsp_Restart(TspProblem *P, TspOptions *options, Graph *G) noexcept {
    if (P == nullptr || options == nullptr || G == nullptr) return ZT_E_INVALID;
    const int32_t L = options->logLevel;
    Environment *env = options->env;
    RestartParts parts(env);
    uint32_t status = ZT_OK;
    parts.timer = RunTimer_Create(env, &status);
    if (parts.timer == nullptr) return status != ZT_OK ? status : ZT_E_NOMEM;
    RunTimer_Start(parts.timer);

    const int32_t n = Graph_NodeCount(G);
    const int64_t m = Graph_LinkCount(G);
    const double *WL = P->colLB;
    const double *WU = P->colUB;
    const double *x = P->numSolutions != 0 ? P->solX : nullptr;
    auto kept = [&](int64_t j) {
        const double lower = WL != nullptr ? WL[j] : 0.0;
        const double upper = WU != nullptr ? WU[j] : 1.0;
        return lower > 0.0 || upper > 0.0 || (x != nullptr && x[j] >= kTspHeurLinkIn);
    };
    int64_t k = 0;
    for (int64_t j = 0; j < m; ++j) k += kept(j) ? 1 : 0;
    if (k == m) return ZT_OK;
    warnOutside(P, x, u"WARNING (restart primalin) - sol[%d]:%g lb:%g ub:%g");

    parts.map = allocArray<int64_t>(env, static_cast<uint64_t>(std::max<int64_t>(k, 1)), false);
    if (parts.map == nullptr) return ZT_E_NOMEM;
    parts.spec = GraphSpec_Create(env, &status);
    if (parts.spec == nullptr) return status != ZT_OK ? status : ZT_E_NOMEM;
    parts.spec->nodeHint = n;
    parts.spec->linkHint = static_cast<int32_t>(std::min<int64_t>(m - P->nFixed0, INT_MAX));
    parts.spec->reqComponents = 1;
    parts.spec->linkWeight = 1;
    parts.spec->linkValue = 1;
    // Link vectors are indexed by the creation index, and parallel links of
    // the original graph stay separate links.
    parts.spec->reqLinkIndex = 1;
    parts.spec->allowParallel = G->spec != nullptr ? G->spec->allowParallel : 0;
    parts.reduced = Graph_Create(parts.spec, n, &status);
    if (parts.reduced == nullptr) return status != ZT_OK ? status : ZT_E_NOMEM;
    Graph *R = parts.reduced;
    int64_t i = 0;
    status = ZT_OK;
    Graph_ForEachLink(G, [&](const GraphLink *link) {
        if (status != ZT_OK) return;
        const int64_t j = linkColumn(link, G);
        if (!kept(j)) return;
        uint32_t added = ZT_OK;
        GraphLink *copy = Graph_AddLink(R, link->tail->index, link->head->index, &added);
        if (copy == nullptr || added != ZT_OK) {
            status = added != ZT_OK ? added : ZT_E_NOMEM;
            return;
        }
        status = GraphLink_SetWeight(copy, R, Tsp_LinkWeight(link, G));
        if (status == ZT_OK && x != nullptr && x[j] >= kTspHeurLinkIn)
            status = GraphLink_SetAttr70(copy, R, 1.0);
        parts.map[i++] = j;
    });
    if (status != ZT_OK) return status;
    const int64_t mR = Graph_LinkCount(R);
    if (tracing(P, 1))
        reportText(env, ZT_SEV_TRACE, u"Restart nLinks= %lld to %lld", static_cast<long long>(m),
                   static_cast<long long>(mR));
    if (L > 0) {
        report<0x82fff3c7u>(env, ZT_SEV_NOTE, n, mR);
        reportDashLine(env);
        if (L > 1) reportDashLine(env);
    }
    options->primalIn = x != nullptr ? 1 : 0;

    parts.sub = Tsp_CreateProblem(R, options, &status);
    if (parts.sub == nullptr) return status != ZT_OK ? status : ZT_E_NOMEM;
    TspProblem *S = parts.sub;
    if (makeBoundArray(S, &TspProblem::colLB, 0.0) == nullptr ||
        makeBoundArray(S, &TspProblem::colUB, 1.0) == nullptr)
        return ZT_E_NOMEM;
    const bool callerBounds = P->origColLB != nullptr || P->origColUB != nullptr;
    if (callerBounds && (makeBoundArray(S, &TspProblem::origColLB, 0.0) == nullptr ||
                         makeBoundArray(S, &TspProblem::origColUB, 1.0) == nullptr))
        return ZT_E_NOMEM;
    for (int64_t r = 0; r < mR; ++r) {
        const int64_t j = parts.map[r];
        if (tracing(P, 3))
            reportText(env, ZT_SEV_TRACE, u"MAP orig:%d res:%d", static_cast<int32_t>(j),
                       static_cast<int32_t>(r));
        if (callerBounds) {
            S->origColLB[r] = P->origColLB != nullptr ? P->origColLB[j] : 0.0;
            S->origColUB[r] = P->origColUB != nullptr ? P->origColUB[j] : 1.0;
        }
        const double lower = WL != nullptr ? WL[j] : 0.0;
        const double upper = WU != nullptr ? WU[j] : 1.0;
        if (x == nullptr) {
            S->colLB[r] = lower;
            S->colUB[r] = upper;
        } else if (x[j] < kTspFinalLinkIn) {
            S->colLB[r] = 0.0;
            S->colUB[r] = upper;
        } else {
            S->colLB[r] = lower;
            S->colUB[r] = 1.0;
        }
    }
    const TspOptions &first = P->optionsCopy;
    if (first.maxTime < DBL_MAX) {
        const bool cpu = options->timeMeasure == 0;
        options->maxTime -= cpu ? P->cpuSeconds : P->realSeconds;
        options->maxTime -= cpu ? RunTimer_CpuSeconds(parts.timer) : RunTimer_RealSeconds(parts.timer);
        if (options->maxTime < 0.5) options->maxTime = 0.5;
    }
    if (first.milp3190 >= 0 && P->milpCount705 > 1) options->milp3190 -= P->milpCount705;
    if (first.milp3200 >= 0 && P->numSolutions > 1)
        options->milp3200 = options->milp3200 - P->numSolutions + 1;

    options->restartMode = 1;
    status = Tsp_Driver(S);
    if (status == ZT_OK && options->restartMode == 2) status = Tsp_Restart(S, options, R);
    if (status != ZT_OK) return status;

    P->milpCount703 += S->milpCount703;
    P->solutionStatus = S->solutionStatus;
    // The incumbent handed to the restart counts once; a restart without a
    // solution of its own leaves the first run's tour in place.
    if (S->numSolutions > 0)
        P->numSolutions = P->numSolutions < 1 ? P->numSolutions + S->numSolutions
                                              : P->numSolutions + S->numSolutions - 1;
    P->milpCount705 = P->milpCount705 == 1 ? S->milpCount705 : P->milpCount705 + S->milpCount705;
    P->objValue = S->objValue;
    P->absGap = S->absGap;
    P->lowerBound = S->lowerBound;
    P->relGap = S->relGap;
    P->milpStat903 = S->milpStat903;
    P->milpStat904 = S->milpStat904;
    P->milpStat909 = S->milpStat909;
    P->cpuSeconds += S->cpuSeconds;
    P->realSeconds += S->realSeconds;
    if (tracing(P, 3)) {
        reportText(env, ZT_SEV_TRACE, u"tspR->solutionStatus=%d", S->solutionStatus);
        reportText(env, ZT_SEV_TRACE, u"tspR->numSolutions=%d", S->numSolutions);
        reportText(env, ZT_SEV_TRACE, u"tsp->numSolutions =%d", P->numSolutions);
    }
    if (S->numSolutions > 0) {
        std::fill(P->solX, P->solX + m, 0.0);
        for (int64_t r = 0; r < mR; ++r) P->solX[parts.map[r]] = S->solX[r];
        warnOutside(P, P->solX, u"WARNING (restart end) - sol[%d]:%g lb:%g ub:%g");
        if (tracing(P, 3))
            reportText(env, ZT_SEV_TRACE, u"In restart - calling create final solution creation");
        int32_t created = 0;
        return Tsp_CreateFinalSolution(P, &created);
    }
    return ZT_OK;
}

}  // namespace zt
