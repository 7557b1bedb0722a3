// The flow result as the host reads it: status, counts, objective values,
// times and the per-link and per-node arrays (flows, duals, reduced costs,
// net outflows), and the destruction of a result with its components.
#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <type_traits>

#include "flow/lp.h"
#include "flow/mcf.h"
#include "flow/mcf_numerics.h"
#include "frame/kind_table.h"
#include "graph/graph_mem.h"

namespace zt {

namespace {

using ztg::poolFree;

// The raw objective of a result without a solution (bits 0xDFF0000000000087).
const double kNoObjective = std::bit_cast<double>(0xDFF0000000000087ull);

// Frees through the environment's pool and then nulls the caller's field, so a destroy that stops
// early and is called again skips what is already gone; the const is cast away so const arrays can
// be released too.
template <typename T>
void release(Environment *env, T *&p) {
    poolFree(env, const_cast<std::remove_const_t<T> *>(p));
    p = nullptr;
}

// Flows and reduced costs have one value per link, and duals and row activities (next line) have
// one per node; these four ids are the only ones that GetCount and GetDoubleArray accept.
bool perLink(int32_t id) { return id == ZT_MCF_RES_FLOWS || id == ZT_MCF_RES_REDUCED_COSTS; }
bool perNode(int32_t id) { return id == ZT_MCF_RES_DUALS || id == ZT_MCF_RES_ROW_ACTIVITIES; }

// Whether a record's arrays can be read: it was built.
bool readable(const MCF *r) { return r != nullptr && r->built != 0; }

// Activities, like flows and potentials, exist once a set-up wrote them.
double activityOf(const MCF *r, int32_t node) { return Mcf_HasValues(r) ? r->rowAct[node] : 0.0; }

// Writes one record's values at its places in the whole network (the maps
// are identities for an unsplit record).
void fill(const MCF *r, int32_t id, double *out, bool unsplit) {
    // A component's local link k goes to origArc[k] and its local node i goes to origNode[i] in
    // the whole network; an unsplit record writes at k or i directly, so its maps are never read.
    const int64_t *origArc = unsplit ? nullptr : r->origArc;
    const int32_t *origNode = unsplit ? nullptr : r->origNode;
    const McfOptions *o = r->options;
    switch (id) {
    case ZT_MCF_RES_FLOWS:
        for (uint64_t k = 0; k < r->arcNum; ++k) {
            // The arc arrays are indexed through arcId, so a local position k and the arc index a
            // can differ.
            const int64_t a = r->arcId[k];
            const double flow = Mcf_ArcFlow(r, a);
            out[unsplit ? k : static_cast<uint64_t>(origArc[k])] = flow;
            // The step trace is written only for an unsplit record and only for links that carry
            // flow.
            if (unsplit && flow != 0.0 && Mcf_Tracing(o, kTraceSteps))
                Mcf_Trace(o, kTraceSteps, u"a:%4d o:%4d i:%4lld primalSol:%10g source:%d target:%d",
                          Mcf_I32(k), Mcf_I32(k), a, flow, r->arcs._source[a], r->arcs._target[a]);
        }
        break;
    case ZT_MCF_RES_DUALS:
        for (int32_t i = 0; i < r->nodeNum; ++i)
            out[unsplit ? i : origNode[i]] = Mcf_NodeDual(r, i);
        break;
    case ZT_MCF_RES_ROW_ACTIVITIES:
        for (int32_t i = 0; i < r->nodeNum; ++i) out[unsplit ? i : origNode[i]] = activityOf(r, i);
        break;
    case ZT_MCF_RES_REDUCED_COSTS: {
        // The sign checks on reduced costs run only for an unsplit record with detail tracing on;
        // components always skip them.
        const bool checks = unsplit && Mcf_Tracing(o, kTraceDetail);
        // This traces the potential at index nodeNumNoDum only when that index is within nodeNum,
        // and it shows 0 before a set-up has written potentials.
        if (checks && Mcf_Tracing(o, kTraceSteps) && r->nodeNumNoDum <= r->nodeNum)
            Mcf_Trace(o, kTraceSteps, u"pi dummy=%d -> %g", r->nodeNumNoDum,
                      Mcf_HasValues(r) ? r->tree._pi[r->nodeNumNoDum] : 0.0);
        for (uint64_t k = 0; k < r->arcNum; ++k)
            out[unsplit ? k : static_cast<uint64_t>(origArc[k])] =
                Mcf_LinkReducedCost(r, k, Mcf_I32(k), checks);
        break;
    }
    default: break;
    }
}

}  // namespace

// The reduced cost is cost minus the source's dual plus the target's dual; for example, cost 5,
// source dual 3 and target dual 1 give 3. The checks only write trace lines, so the returned value
// is the same with or without them. The tolerance is optTol, or the default when the record has no
// options.
double Mcf_LinkReducedCost(const MCF *network, uint64_t link, int32_t shown, bool checks) noexcept {
    const int64_t a = network->arcId[link];
    const int32_t s = network->arcs._source[a], t = network->arcs._target[a];
    const double ds = Mcf_NodeDual(network, s), dt = Mcf_NodeDual(network, t);
    const double rc = network->arcs._cost[a] - ds + dt;
    if (!checks) return rc;
    const McfOptions *o = network->options;
    const double tol = o != nullptr ? o->optTol : kMcfDefaultTol;
    const int32_t state = Mcf_HasValues(network) ? network->arcs._state[a] : 0;
    Mcf_Trace(o, kTraceSteps, u"Get RC a:%d i:%d u:%d v:%d", Mcf_I32(link), Mcf_I32(a), s, t);
    if (state == kStateLower && rc < -tol)
        Mcf_Trace(o, kTraceDetail, u"Possible issue in RedCost state=LOWER, dj<0");
    else if (state == kStateUpper && rc > tol)
        Mcf_Trace(o, kTraceDetail, u"Possible issue in RedCost state=UPPER, dj>0");
    else if (state == kStateTree && std::fabs(rc) > tol)
        Mcf_Trace(o, kTraceDetail, u"Possible issue in RedCost state=TREE, dj!=0");
    Mcf_Trace(o, kTraceDetail, u"Get RC o:%5d (u,v)=(%d,%d) -> %10g ci:%10g s:%d pu:%10g pv:%10g",
              shown, s, t, rc, network->arcs._cost[a], state, ds, dt);
    return rc;
}

// Components are destroyed first and recursively; a component that fails stops the destroy and its
// status is returned. The slots already destroyed have been nulled, and destroying a null record
// returns ZT_OK.
uint32_t McfResult_Destroy(MCF *r) noexcept {
    // Nothing to free, or a record that has lost its environment
    if (r == nullptr) return ZT_OK;
    Environment *env = r->env;
    // The pool frees need the environment, so a record without one is refused before anything is
    // freed.
    if (env == nullptr) return ZT_E_INVALID;
    // Components first
    if (r->subMcf != nullptr) {
        for (int32_t q = 0; q < r->numSubMcf; ++q) {
            const uint32_t st = McfResult_Destroy(r->subMcf[q]);
            if (st != ZT_OK) return st;
            r->subMcf[q] = nullptr;
        }
        release(env, r->subMcf);
    }
    // The components' options
    if (r->subOptions != nullptr) {
        // Options without an environment are refused here, after the components have been freed
        // but before any of the record's arrays.
        if (r->subOptions->env == nullptr) return ZT_E_INVALID;
        Options_FreeChecked(r->subOptions);
        r->subOptions = nullptr;
    }
    // Owned arrays, the scratch list, the timer, the record
    release(env, r->origNode);
    release(env, r->origArc);
    release(env, r->netToLpColInd);
    release(env, r->netToLpRowInd);
    release(env, r->flip);
    release(env, r->rowScale);
    release(env, r->lpColToLink);
    release(env, r->lpColNegated);
    release(env, r->balanceType);
    release(env, r->arcId);
    release(env, r->arcs._source);
    release(env, r->arcs._target);
    release(env, r->arcs._lower);
    release(env, r->arcs._upper);
    release(env, r->arcs._cap);
    release(env, r->arcs._cost);
    release(env, r->arcs._flow);
    release(env, r->tree._pi);
    release(env, r->rowAct);
    release(env, r->supplyOrig.lb);
    release(env, r->supplyOrig.ub);
    release(env, r->supply.lb);
    release(env, r->supply.ub);
    release(env, r->maxFlow);
    release(env, r->tree._parent);
    release(env, r->tree._pred_arc);
    release(env, r->tree._thread);
    release(env, r->tree._thread_back);
    release(env, r->tree._subtree_size);
    release(env, r->tree._subtree_last);
    release(env, r->tree._pred_sign);
    release(env, r->arcs._state);
    release(env, r->tree.path);
    // The scratch list is an Array freed by Array_Free, not by a pool free.
    if (r->tree.changedThreads != nullptr) {
        Array_Free(env, r->tree.changedThreads);
        r->tree.changedThreads = nullptr;
    }
    RunTimer_Destroy(r->timer);
    r->timer = nullptr;
    // The record is freed last, because every release above reads its fields.
    poolFree(env, r);
    return ZT_OK;
}

uint32_t McfResult_GetInt(MCF *r, int32_t id, int32_t *value) noexcept {
    if (r == nullptr || value == nullptr) return ZT_E_INVALID;
    switch (id) {
    case ZT_RES_STATUS: *value = r->solverStatus; return ZT_OK;
    case ZT_MCF_RES_ITERATIONS: *value = Mcf_I32(r->iterations); return ZT_OK;
    // The value is 1 or 0 and depends on the solver status alone.
    case ZT_RES_SOLUTION: *value = Mcf_HasSolution(r->solverStatus) ? 1 : 0; return ZT_OK;
    case ZT_MCF_RES_NET_ROWS: *value = r->nNetRows; return ZT_OK;
    case ZT_MCF_RES_NET_COLS: *value = r->nNetCols; return ZT_OK;
    default: return ZT_E_INVALID;
    }
}

// Without options, the constant is 0 and the multiplier is 1, so both objective ids give the raw
// primal value.
uint32_t McfResult_GetDouble(MCF *r, int32_t id, double *value) noexcept {
    if (r == nullptr || value == nullptr) return ZT_E_INVALID;
    const McfOptions *o = r->options;
    const double constant = o != nullptr ? o->objConstant : 0.0;
    const double multiplier = o != nullptr ? o->objMultiplier : 1.0;
    switch (id) {
    case ZT_RES_CPU_SECONDS: *value = r->setupCpu + r->solveCpu; return ZT_OK;
    case ZT_RES_REAL_SECONDS: *value = r->setupReal + r->solveReal; return ZT_OK;
    // For example, a primalObj of 10 with constant 2 and multiplier -1 gives -12; this id is
    // computed whether or not there is a solution.
    case ZT_RES_OBJECTIVE: *value = (r->primalObj + constant) * multiplier; return ZT_OK;
    case ZT_MCF_RES_BOUND_INF: *value = r->boundInf; return ZT_OK;
    case ZT_MCF_RES_PRIMAL_INF: *value = r->primalInf; return ZT_OK;
    case ZT_MCF_RES_DUAL_INF: *value = r->dualInf; return ZT_OK;
    // Unlike ZT_RES_OBJECTIVE, this id gives the fixed kNoObjective value when the status has no
    // solution.
    case ZT_RES_OBJECTIVE_RAW:
        *value = Mcf_HasSolution(r->solverStatus) ? (r->primalObj + constant) * multiplier
                                                  : kNoObjective;
        return ZT_OK;
    default: return ZT_E_INVALID;
    }
}

// The status is set on every path. A record built from a linear program (netToLpColInd set) counts
// the program's original columns or rows, with a negative count clamped to 0. Any other record
// counts arcNum or nodeNum.
uint64_t McfResult_GetCount(MCF *r, int32_t id, uint32_t *status) noexcept {
    if (r == nullptr || (!perLink(id) && !perNode(id))) {
        ztg::setStatus(status, ZT_E_INVALID);
        return 0;
    }
    ztg::setStatus(status, ZT_OK);
    const bool lp = r->netToLpColInd != nullptr;
    if (perLink(id)) return lp ? static_cast<uint64_t>(std::max(r->lp.nOrigCols, 0)) : r->arcNum;
    return lp ? static_cast<uint64_t>(std::max(r->lp.nOrigRows, 0))
              : static_cast<uint64_t>(std::max(r->nodeNum, 0));
}

uint32_t McfResult_GetDoubleArray(MCF *r, int32_t id, uint64_t capacity, double *buffer) noexcept {
    if (r == nullptr || buffer == nullptr || (!perLink(id) && !perNode(id))) return ZT_E_INVALID;
    uint32_t st = ZT_OK;
    const uint64_t length = McfResult_GetCount(r, id, &st);
    // A buffer shorter than the count is refused before anything is written to it.
    if (st != ZT_OK || capacity < length) return ZT_E_INVALID;
    // With a count of zero, nothing is read, so even an unbuilt record answers ZT_OK.
    if (length == 0) return ZT_OK;
    // The arrays of a result built from a linear program follow its columns
    // and rows.
    if (r->netToLpColInd != nullptr) return Mcf_GetLpArray(r, id, buffer);
    if (r->subMcf == nullptr) {
        if (!readable(r)) return ZT_E_INVALID;
        fill(r, id, buffer, true);
        return ZT_OK;
    }
    // A split result: every component must have been built before any
    // value is written.
    for (int32_t q = 0; q < r->numSubMcf; ++q)
        if (!readable(r->subMcf[q])) return ZT_E_INVALID;
    // Each component writes only the places that its maps name; a place that no component maps
    // keeps what the buffer already held.
    for (int32_t q = 0; q < r->numSubMcf; ++q) fill(r->subMcf[q], id, buffer, false);
    return ZT_OK;
}

}  // namespace zt
