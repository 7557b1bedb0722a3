// The support graph of a solver column vector and the feasibility callback:
// an integral solution of the two-matching problem is a tour exactly when
// its support is connected.
#include <cmath>

#include "algorithms/components.h"
#include "tsp/tsp_callbacks.h"
#include "tsp/tsp_internal.h"

namespace zt {

using namespace zt::tsp;

namespace {

// Writes the support graph's adjacency list only when file tracing is on, and does nothing if the
// graph does not exist yet.
void printFracGraph(TspProblem *p, std::u16string_view title) {
    if (!tracing(p, kTraceFiles)) return;
    reportText(p->env, ZT_SEV_TRACE, title);
    if (p->fracGraph != nullptr) Graph_PrintAdjList(p->fracGraph, nullptr);
}

}  // namespace

// Rebuilds the support graph from scratch: it drops the previous one, makes an empty graph with
// p->graph's node count, then adds a link weighted x[j] for each link of p->graph whose entry is
// nonzero within feasTol. x must hold one entry per link, in Graph_ForEachLink order.
uint32_t SetFracGraph(TspProblem *p, const double *x) noexcept {
    if (p == nullptr || p->fracSpec == nullptr || x == nullptr) return ZT_E_INVALID;
    printFracGraph(p, u"SetFracGraph Links Before Clear:");
    if (p->fracGraph != nullptr) Graph_Destroy(p->fracGraph);
    uint32_t status = ZT_OK;
    p->fracGraph = Graph_Create(p->fracSpec, Graph_NodeCount(p->graph), &status);
    // A failed creation that left status at ZT_OK still answers ZT_E_NOMEM.
    if (p->fracGraph == nullptr) return status != ZT_OK ? status : ZT_E_NOMEM;
    printFracGraph(p, u"SetFracGraph Links After Clear:");
    const double tol = p->options->feasTol;
    const Graph *g = p->graph;
    int64_t j = 0;
    status = ZT_OK;
    Graph_ForEachLink(g, [&](const GraphLink *link) {
        // After the first failed add, every later link is skipped, and that add's status is
        // returned.
        if (status != ZT_OK) return;
        const double v = x[j++];
        // Written as a negated comparison so NaN entries are skipped too. For example, with tol
        // 1e-6, v = 0.5 is added and v = 1e-9 is not.
        if (!(std::fabs(v) > tol)) return;
        uint32_t added = ZT_OK;
        Graph_AddWeightedLink(p->fracGraph, link->tail->index, link->head->index, v, 0.0, &added);
        if (added != ZT_OK) status = added;
    });
    if (status != ZT_OK) return status;
    printFracGraph(p, u"SetFracGraph After Set:");
    return ZT_OK;
}

int32_t TSPcb_IsFeasible(ZtMilpCallbackCtx *ctx, void *user, double value, const double *x,
                         int32_t *feasible) noexcept {
    auto *p = static_cast<TspProblem *>(user);
    int32_t columns = 0;
    if (const uint32_t a = ctx->model->GetColumnCount(ctx, &columns); a != ZT_MILP_OK)
        return static_cast<int32_t>(a);
    trace(p, kTraceSteps, u"<--- TSPcb_IsFeasible:");
    *feasible = 0;
    if (tracing(p, kTraceSteps)) {
        // The solver's objective and the solution's cost, both in the
        // caller's units.
        reportText(p->env, ZT_SEV_TRACE, u" ObjVal:%10g ThisObj:%10g",
                   Tsp_WithConstant(p, Tsp_FromSolver(p, value)),
                   Tsp_WithConstant(p, Tsp_TourCost(p, x).value()));
    }
    uint32_t status = SetFracGraph(p, x);
    if (status == ZT_OK)
        status = GraphConComp_SolveInto(p->fracGraph, nullptr, p->conCompOptions, p->conCompResult,
                                        p->conCompWork);
    if (status == ZT_OK) {
        int32_t count = 0;
        ConCompResult_GetInt(p->conCompResult, ZT_RES_COUNT1, &count);
        *feasible = count < 2 ? 1 : 0;
        trace(p, kTraceSteps, u" Number of Components = %d", count);
        trace(p, kTraceSteps, u"    TSPcb_IsFeasible --->");
    }
    return callbackAnswer(status);
}

}  // namespace zt
