// The cut callback: subtour elimination rows from the components of an LP
// solution's support, or from its minimum cuts when it is connected, and
// the watch over columns the solver has fixed to 0 that may ask for a
// restart on the reduced graph.
#include <algorithm>

#include "algorithms/components.h"
#include "algorithms/min_cut.h"
#include "frame/run_timer.h"
#include "tsp/tsp_callbacks.h"
#include "tsp/tsp_internal.h"

namespace zt {

using namespace zt::tsp;

namespace {

// A minimum cut whose value falls just under 2 gets a subtour row, since the cut-form row built
// below asks for at least 2 across it.
constexpr double kCutBelow = 1.9999;
// The abort function's answer: any nonzero one stops the solve.
constexpr int32_t kStopSolve = 999;

// The nodes of component k, ascending, into cutNodes; answers their count.
int32_t componentNodes(TspProblem *p, int32_t k) {
    const int32_t n = Graph_NodeCount(p->graph);
    // component[v] is the label the last components solve gave node v; cutNodes must have room for
    // all n nodes.
    const int32_t *component = ConCompResult_Components(p->conCompResult);
    int32_t size = 0;
    for (int32_t v = 0; v < n; ++v)
        if (component[v] == k) p->cutNodes[size++] = v;
    return size;
}

// The side of a minimum cut taken as S: flag 1 when more nodes carry it,
// else flag 0; its nodes ascending into cutNodes.
int32_t cutSide(TspProblem *p, const int32_t *sides) {
    const int32_t n = Graph_NodeCount(p->graph);
    int32_t ones = 0;
    for (int32_t v = 0; v < n; ++v) ones += sides[v] == 1 ? 1 : 0;
    // Ties take flag 0. For example, with n = 6 and ones = 3 the side-0 nodes are taken, so size
    // is at least n/2. The row built from a minimum cut therefore always takes the cut form in
    // TSPcb_AddSubtourCut.
    const int32_t flag = ones > n - ones ? 1 : 0;
    int32_t size = 0;
    for (int32_t v = 0; v < n; ++v)
        if ((sides[v] == 1 ? 1 : 0) == flag) p->cutNodes[size++] = v;
    return size;
}

// Asks the solver to stop and keeps its current bounds for the restart.
int32_t requestRestart(TspProblem *p, ZtMilpCallbackCtx *ctx, int32_t nFixed0, int32_t nCols,
                       const double *lower, const double *upper) {
    const int32_t mode = 0;
    if (const uint32_t a = ctx->model->SetAbortCallback(ctx, &mode, TSPcb_StopSolve);
        a != ZT_MILP_OK)
        return static_cast<int32_t>(a);
    // The fixed-to-0 count is kept on the problem, next to the bounds copied below.
    p->nFixed0 = nFixed0;
    // Both bound arrays must exist before the copies below write nCols entries into them. A null
    // answer is treated as lack of memory.
    if (Tsp_MakeBoundArray(p, &TspProblem::colLB, 0.0) == nullptr ||
        Tsp_MakeBoundArray(p, &TspProblem::colUB, 1.0) == nullptr)
        return kTspCbNoMemory;
    // The loop only reports columns whose current bound contradicts the caller's original one. It
    // changes nothing.
    for (int32_t i = 0; i < nCols; ++i) {
        if (p->origColLB != nullptr && p->origColLB[i] >= 1.0 && upper[i] <= 0.0)
            reportText(p->env, ZT_SEV_TRACE, u"ERROR REDCOST orig lb 1, tighten ub to 0 i:%d", i);
        if (p->origColUB != nullptr && p->origColUB[i] <= 0.0 && lower[i] >= 1.0)
            reportText(p->env, ZT_SEV_TRACE, u"ERROR REDCOST orig ub 0, tighten lb to 1 i:%d", i);
    }
    std::copy(lower, lower + nCols, p->colLB);
    std::copy(upper, upper + nCols, p->colUB);
    // The abort function set above stops the solve; this mode records that the stop was a restart
    // request.
    p->options->restartMode = kTspRestartAsked;
    return kTspCbDone;
}

}  // namespace

// The solver takes any nonzero answer as a stop, so a fixed constant is enough.
int32_t TSPcb_StopSolve() noexcept { return kStopSolve; }

// inCut must be all zero on entry and is cleared again before returning. cutIndex and cutValue
// must hold every link the row can take.
int32_t TSPcb_AddSubtourCut(TspProblem *p, const int32_t *nodes, int32_t size) noexcept {
    const Graph *g = p->graph;
    const int32_t n = Graph_NodeCount(g);
    for (int32_t k = 0; k < size; ++k) p->inCut[nodes[k]] = 1;
    trace(p, kTraceSteps, u"SUBTOUR CUT: ");
    int64_t count = 0;
    uint8_t sense = 0;
    double rhs = 0.0;
    auto enter = [&](const GraphLink *link, int32_t a, int32_t b) {
        p->cutIndex[count] = static_cast<int32_t>(linkColumn(link, g));
        p->cutValue[count] = 1.0;
        ++count;
        trace(p, kTraceSteps, u"x(%d,%d)", a, b);
    };
    // Small sets take the packing form, others the cut form. For example, with n = 10 a set of 4
    // gives at most 3 inner links, while a set of 5 gives at least 2 leaving links.
    if (size < n / 2) {
        // Packing form: at most |S| - 1 links inside S.
        Graph_ForEachLink(g, [&](const GraphLink *link) {
            if (p->inCut[link->tail->index] != 0 && p->inCut[link->head->index] != 0)
                enter(link, link->tail->index, link->head->index);
        });
        sense = 'L';
        rhs = size - 1;
    } else {
        // Cut form: at least two links leave S.
        for (int32_t k = 0; k < size; ++k) {
            const GraphNode *u = Graph_GetNode(g, nodes[k]);
            for (int32_t a = 0; a < u->degree; ++a) {
                const GraphLink *link = u->adjacency[a];
                const GraphNode *v = GraphLink_OtherEnd(link, u);
                // Each link leaving S is entered once, from its end inside S. Links inside S are
                // skipped because both ends are flagged.
                if (p->inCut[v->index] == 0) enter(link, u->index, v->index);
            }
        }
        sense = 'G';
        rhs = 2.0;
    }
    for (int32_t k = 0; k < size; ++k) p->inCut[nodes[k]] = 0;
    // A set with no link in its row adds nothing and counts as success.
    if (count == 0) return kTspCbDone;
    auto *s = static_cast<ZtMilp *>(p->milp);
    int32_t rowStatus = 0;
    const uint32_t answer =
        s->model->AddCut(s, sense, rhs, count, p->cutIndex, p->cutValue, 0, nullptr, &rowStatus);
    // A failing call answers the solver's own status. A refused row is then sorted into no memory
    // or failure.
    if (answer != ZT_MILP_OK) return static_cast<int32_t>(answer);
    if (rowStatus == ZT_MILP_CUT_NO_MEMORY) return kTspCbNoMemory;
    if (rowStatus == ZT_MILP_CUT_BAD_ROW || rowStatus == ZT_MILP_CUT_NOT_NOW) return kTspCbFailed;
    return kTspCbDone;
}

// The steps run in order: read the LP point, build its support graph, find its components, add
// rows from them or from minimum cuts, then check the column fixings. The timer started here is
// reported at the end.
int32_t TSPcb_CutGenerate(ZtMilpCallbackCtx *ctx, void *user) noexcept {
    auto *p = static_cast<TspProblem *>(user);
    TspOptions *o = p->options;
    RunTimer_Start(p->cbTimer);
    int32_t nCols = 0;
    const double *x = nullptr;
    if (const uint32_t a = ctx->model->GetColumnCount(ctx, &nCols); a != ZT_MILP_OK)
        return static_cast<int32_t>(a);
    if (const uint32_t a = ctx->model->GetLpSolution(ctx, &x); a != ZT_MILP_OK)
        return static_cast<int32_t>(a);
    if (tracing(p, kTraceSteps)) {
        reportText(p->env, ZT_SEV_TRACE, u"<--- TSPcb_CutGenerate:");
        int32_t rows = 0, nonzeros = 0;
        ctx->model->GetRowCount(ctx, &rows);
        ctx->model->GetNonzeroCount(ctx, &nonzeros);
        reportText(p->env, ZT_SEV_TRACE, u"MILP matrix nCols=%d nRows=%d nNzs=%d", nCols, rows,
                   nonzeros);
    }
    // Components are solved only when the support graph was built. Either failure maps through
    // callbackAnswer.
    uint32_t status = SetFracGraph(p, x);
    if (status == ZT_OK)
        status = GraphConComp_SolveInto(p->fracGraph, nullptr, p->conCompOptions, p->conCompResult,
                                        p->conCompWork);
    if (status != ZT_OK) return callbackAnswer(status);
    int32_t c = 0;
    ConCompResult_GetInt(p->conCompResult, ZT_RES_COUNT1, &c);
    trace(p, kTraceSteps, u" Number of Components = %d", c);
    int32_t added = 0;
    // A disconnected support gives one row per component, up to maxCuts of them, taken in label
    // order.
    if (c >= 2) {
        const int32_t cuts = std::min(c, o->maxCuts);
        for (int32_t k = 0; k < cuts; ++k) {
            const int32_t size = componentNodes(p, k);
            if (const int32_t a = TSPcb_AddSubtourCut(p, p->cutNodes, size); a != kTspCbDone)
                return a;
            ++added;
        }
    } else {
        trace(p, kTraceSteps, u"Calling min-cut");
        // A connected support gets rows from its minimum cuts instead. A null result without a
        // status counts as lack of memory.
        MinCutResult *cuts = GraphMinCut_Solve(p->fracGraph, p->minCutOptions, &status);
        if (status != ZT_OK || cuts == nullptr) {
            MinCutResult_Destroy(cuts);
            return callbackAnswer(status != ZT_OK ? status : ZT_E_NOMEM);
        }
        int32_t failed = kTspCbDone, held = 0;
        MinCutResult_GetInt(cuts, ZT_RES_COUNT1, &held);
        // The first failing row ends the loop. The cut result is still destroyed before its status
        // is answered.
        for (int32_t r = 0; r < held && failed == kTspCbDone; ++r) {
            const MinCutView cut = MinCutResult_CutView(cuts, r);
            const int32_t size = cutSide(p, cut.sides);
            if (tracing(p, kTraceSteps)) {
                reportText(p->env, ZT_SEV_TRACE, u"S");
                for (int32_t k = 0; k < size; ++k)
                    reportText(p->env, ZT_SEV_TRACE, u"%d", p->cutNodes[k]);
                reportText(p->env, ZT_SEV_TRACE, u"Value of MinCut = %g", cut.value);
                reportText(p->env, ZT_SEV_TRACE, u"Value of MinCut = %g", cut.value);
            }
            if (cut.value < kCutBelow) {
                failed = TSPcb_AddSubtourCut(p, p->cutNodes, size);
                if (failed == kTspCbDone) ++added;
            }
        }
        MinCutResult_Destroy(cuts);
        if (failed != kTspCbDone) return failed;
    }
    int32_t progress = 0;
    if (const uint32_t a = ctx->model->GetProgressCount(ctx, &progress); a != ZT_MILP_OK)
        return static_cast<int32_t>(a);
    // The fixings are watched only while progress + 1 stays within fixCheckLimit. For example, a
    // limit of 1 watches only progress 0.
    const int64_t step = static_cast<int64_t>(progress) + 1;
    if (o->restartMode != kTspRestartOff && step <= o->fixCheckLimit && nCols > 0) {
        const double *lower = nullptr;
        const double *upper = nullptr;
        if (const uint32_t a = ctx->model->GetColumnLower(ctx, &lower); a != ZT_MILP_OK)
            return static_cast<int32_t>(a);
        if (const uint32_t a = ctx->model->GetColumnUpper(ctx, &upper); a != ZT_MILP_OK)
            return static_cast<int32_t>(a);
        int32_t nFixed0 = 0, nFixed1 = 0;
        for (int32_t j = 0; j < nCols; ++j) {
            // A column counts as fixed to 0 when both of its bounds are at most 0, and as fixed to
            // 1 when both are at least 1.
            if (lower[j] <= 0.0 && upper[j] <= 0.0) ++nFixed0;
            if (lower[j] >= 1.0 && upper[j] >= 1.0) ++nFixed1;
        }
        // For example, nCols = 200 with nFixed0 = 150 and nFixed1 = 10 gives 80.00 for both and
        // 75.00 for zero.
        const double both = 100.0 * (nFixed0 + nFixed1) / nCols;
        const double zero = 100.0 * nFixed0 / nCols;
        // A restart is weighed only in a round that added no row.
        if (added > 0) {
            trace(p, kTraceDetail, u"nFixed0=%d nFixed1=%d percFixed01=%3.2f percFixed0=%3.2f",
                  nFixed0, nFixed1, both, zero);
        } else {
            trace(p, kTraceSummary, u"nFixed0=%d nFixed1=%d percFixed01=%3.2f perfFixed0=%3.2f",
                  nFixed0, nFixed1, both, zero);
            // The solver answers the bounds of the node it is at; below the
            // root they hold its branching too, and a graph reduced by them
            // would hide better tours.  Only the root's bounds (its global
            // fixings) may reduce the graph.
            if (progress == 0 && static_cast<double>(nFixed0) / nCols > o->restartFrac) {
                if (const int32_t a = requestRestart(p, ctx, nFixed0, nCols, lower, upper);
                    a != kTspCbDone)
                    return a;
            }
        }
    }
    trace(p, kTraceDetail, u" TSPcb_CutGenerate ( Time=%6.3f )--->",
          RunTimer_CpuSeconds(p->cbTimer));
    // Asking for a restart still answers success here; the stop comes through the abort function.
    return kTspCbDone;
}

}  // namespace zt
