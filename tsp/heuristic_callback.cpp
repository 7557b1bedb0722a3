// The primal heuristic lent to the mixed-integer solver: the solver's
// incumbent, always a single tour, is improved by 2-opt and (when the
// incumbent or the best heuristic tour moved since it last ran) by
// Lin-Kernighan, and a better tour that keeps the node's column bounds is
// handed back as a solution vector, valued as the solver values its points.
#include "tsp/heur_common.h"
#include "tsp/tsp_callbacks.h"
#include "tsp/tsp_heuristics.h"
#include "zt_milp.h"

namespace zt {

namespace {

// Trace lines of the columns whose new value leaves [lb - tol, ub + tol].
void traceViolations(const TspProblem *tsp, std::u16string_view format, const double *x,
                     const double *lb, const double *ub, int64_t m) {
    if (!heur::tracing(tsp, kTraceSteps) || lb == nullptr || ub == nullptr) return;
    const double tol = heur::feasTol(tsp);
    for (int64_t j = 0; j < m; ++j)
        if (tsp::leavesBounds(x[j], lb[j], ub[j], tol))
            heur::trace(tsp, kTraceSteps, format, static_cast<int32_t>(j), x[j], lb[j], ub[j]);
}

bool keepsBounds(const TspProblem *tsp, const double *x, const double *lb, const double *ub,
                 int64_t m) {
    if (lb == nullptr || ub == nullptr) return true;
    const double tol = heur::feasTol(tsp);
    for (int64_t j = 0; j < m; ++j)
        if (tsp::leavesBounds(x[j], lb[j], ub[j], tol)) return false;
    return true;
}

// workX, a tour of the given cost, becomes the best heuristic tour and goes
// back to the solver, valued as the solver values its own points.
void handBack(TspProblem *tsp, double cost, int64_t m, int32_t *found, double *value, double *x) {
    tsp->heurBestSol = cost;
    *value = Tsp_ToSolver(tsp, cost);
    *found = 1;
    std::memcpy(x, tsp->workX, static_cast<size_t>(m) * sizeof(double));
}

}  // namespace

int32_t TSPcb_HeurCallback(ZtMilpCallbackCtx *ctx, void *user, int32_t *found, double *value,
                           double *x, int32_t *flag) noexcept {
    auto *tsp = static_cast<TspProblem *>(user);
    if (found != nullptr) *found = 0;
    if (flag != nullptr) *flag = 1;
    if (ctx == nullptr || ctx->model == nullptr || tsp == nullptr || tsp->graph == nullptr ||
        tsp->options == nullptr || found == nullptr || value == nullptr || x == nullptr ||
        tsp->workX == nullptr || tsp->cutIndex == nullptr)
        return kTspCbFailed;
    if (tsp->cbTimer != nullptr) RunTimer_Start(tsp->cbTimer);
    heur::trace(tsp, kTraceSteps, u"<--- TSPcb_HeurCallback:");

    const ZtMilpModel *model = ctx->model;
    const int64_t m = heur::linkCount(tsp);
    const int32_t n = heur::nodeCount(tsp);
    // cutIndex serves as the node sequence; it holds one entry per link.
    if (tsp->linkCapacity < n) return kTspCbFailed;

    const double *lb = nullptr;
    const double *ub = nullptr;
    uint32_t st = model->GetColumnLower(ctx, &lb);
    if (st != ZT_MILP_OK) return static_cast<int32_t>(st);
    st = model->GetColumnUpper(ctx, &ub);
    if (st != ZT_MILP_OK) return static_cast<int32_t>(st);
    if (heur::tracing(tsp, kTraceSteps) && lb != nullptr && ub != nullptr) {
        for (int64_t j = 0; j < m; ++j) {
            if (lb[j] <= 0 && ub[j] <= 0)
                heur::trace(tsp, kTraceSteps, u"Global fix %d to 0", static_cast<int32_t>(j));
            else if (lb[j] >= 1 && ub[j] >= 1)
                heur::trace(tsp, kTraceSteps, u"Global fix %d to 1", static_cast<int32_t>(j));
        }
    }

    int32_t has = 0;
    st = model->HasIncumbent(ctx, &has);
    if (st != ZT_MILP_OK) return static_cast<int32_t>(st);
    if (has == 0) return kTspCbDone;
    const double *incumbent = nullptr;
    st = model->GetIncumbent(ctx, &incumbent);
    if (st != ZT_MILP_OK) return static_cast<int32_t>(st);
    if (incumbent == nullptr) return kTspCbDone;
    traceViolations(tsp, u"incumbent violates (heucb) - sol[%d]:%g lb:%g ub:%g", incumbent, lb, ub,
                    m);

    int32_t *seq = tsp->cutIndex;
    double tourLength = 0.0;
    st = Tsp_LinkVectorToTour(tsp, incumbent, seq, &tourLength);
    if (st != ZT_OK) return callbackAnswer(st);
    heur::trace(tsp, kTraceSteps, u"Old Solution TourLen = %g", tourLength);

    const double offset = heur::objOffset(tsp);
    int32_t stop = 0;
    int32_t improved = 0;
    bool handedBack = false;
    // workX and tourLength from the improved sequence; kTspCbDone or a failure
    // answer.
    auto rebuild = [&]() -> int32_t {
        int32_t valid = 1;
        const uint32_t s = Tsp_TourToLinkVector(tsp->graph, seq, tsp->workX, &tourLength, &valid);
        if (s != ZT_OK) return callbackAnswer(s);
        // The improvements only ever join linked nodes.
        return valid != 0 ? kTspCbDone : kTspCbFailed;
    };

    st = HeurIntersectingPair(tsp, seq, &tourLength, &stop, &improved);
    if (st != ZT_OK) return callbackAnswer(st);
    if (improved != 0) {
        if (int32_t code = rebuild(); code != kTspCbDone) return code;
        heur::trace(tsp, kTraceSteps, u"IPair New Solution TourLen = %10.8f", tourLength);
        traceViolations(tsp, u"WARNING (IP heucb) - sol[%d]:%g lb:%g ub:%g", tsp->workX, lb, ub, m);
        if (!keepsBounds(tsp, tsp->workX, lb, ub, m)) {
            heur::trace(tsp, kTraceSteps, u"violates some col bound");
        } else {
            handBack(tsp, tourLength + offset, m, found, value, x);
            handedBack = true;
            heur::trace(tsp, kTraceSummary, u"New heurBestSol = %g",
                        heur::printed(tsp, tsp->heurBestSol));
        }
    }
    if (stop != 0) return kTspCbDone;

    double v = 0.0;
    st = model->GetIncumbentValue(ctx, &v);
    if (st != ZT_MILP_OK) return static_cast<int32_t>(st);
    v = Tsp_FromSolver(tsp, v);
    if (tsp->heurCbLastIncumbent > v || tsp->heurCbLastIncumbent > tsp->heurBestSol) {
        tsp->heurCbLastIncumbent = handedBack ? tsp->heurBestSol : v;
        improved = 0;
        st = Heur_LkRun(tsp, seq, &tourLength, &stop, &improved);
        if (st != ZT_OK) return callbackAnswer(st);
        if (improved != 0) {
            if (int32_t code = rebuild(); code != kTspCbDone) return code;
            heur::trace(tsp, kTraceSummary, u"LinKern New Solution TourLen = %10.8f", tourLength);
            traceViolations(tsp, u"WARNING (LK heucb) - sol[%d]:%g lb:%g ub:%g", tsp->workX, lb, ub,
                            m);
            if (!keepsBounds(tsp, tsp->workX, lb, ub, m)) {
                heur::trace(tsp, kTraceSteps, u"violates some col bound");
            } else {
                handBack(tsp, tourLength + offset, m, found, value, x);
            }
        }
        if (stop != 0) return kTspCbDone;
    }

    heur::trace(tsp, kTraceDetail, u"*pObjValue=%g *pSuccess=%d", *value, *found);
    heur::trace(tsp, kTraceDetail, u" TSPcb_HeurCallback ( Time=%6.3f ) --->",
                tsp->cbTimer != nullptr ? RunTimer_CpuSeconds(tsp->cbTimer) : 0.0);
    return kTspCbDone;
}

}  // namespace zt
