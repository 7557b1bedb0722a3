// Heuristic pivots before the block search: the cheapest arc into every
// demand node, or out of every supply node, or for a network of one supply
// and one demand node the arcs of a search from the supply towards the
// demand over arcs wide enough for the whole supply.  Each candidate that
// prices out is pivoted; the heuristic only shortens the main loop.
#include <cfloat>

#include "flow/simplex_run.h"
#include "graph/graph_mem.h"

namespace zt {

using ztg::allocArray;
using ztg::poolFree;

int32_t Mcf_ArcPairCompare(const void *a, const void *b) noexcept {
    const auto *x = static_cast<const McfArcPair *>(a);
    const auto *y = static_cast<const McfArcPair *>(b);
    if (x->source != y->source) return x->source < y->source ? -1 : 1;
    if (x->target != y->target) return x->target < y->target ? -1 : 1;
    if (x->position != y->position) return x->position < y->position ? -1 : 1;
    return 0;
}

namespace {

// Outgoing real arcs of every node, by ascending head and then input
// position: the order of Mcf_ArcPairCompare, built by two stable counting
// passes in linear time.
struct Adjacency {
    int32_t *start = nullptr;  // n + 1 offsets
    int32_t *arcs = nullptr;   // arc positions
    bool make(Environment *env, const MCF *r) {
        const int32_t n = r->nodeNum;
        const auto m = static_cast<int32_t>(r->arcNum);
        start = allocArray<int32_t>(env, static_cast<uint64_t>(n) + 1, true);
        arcs = allocArray<int32_t>(env, static_cast<uint64_t>(m), false);
        int32_t *byHead = allocArray<int32_t>(env, static_cast<uint64_t>(m), false);
        int32_t *headStart = allocArray<int32_t>(env, static_cast<uint64_t>(n) + 1, true);
        const bool ok = start && arcs && byHead && headStart;
        if (ok) {
            // by head, in input order
            for (int32_t p = 0; p < m; ++p) ++headStart[r->arcs._target[r->arcId[p]] + 1];
            for (int32_t v = 0; v < n; ++v) headStart[v + 1] += headStart[v];
            for (int32_t p = 0; p < m; ++p) {
                const auto e = static_cast<int32_t>(r->arcId[p]);
                byHead[headStart[r->arcs._target[e]]++] = e;
            }
            // then stably by tail
            for (int32_t k = 0; k < m; ++k) ++start[r->arcs._source[byHead[k]] + 1];
            for (int32_t v = 0; v < n; ++v) start[v + 1] += start[v];
            for (int32_t v = n; v > 0; --v) start[v] = start[v - 1];
            start[0] = 0;
            for (int32_t k = 0; k < m; ++k) {
                const int32_t e = byHead[k];
                arcs[start[r->arcs._source[e] + 1]++] = e;
            }
        }
        poolFree(env, byHead);
        poolFree(env, headStart);
        return ok;
    }
    void free(Environment *env) {
        poolFree(env, start);
        poolFree(env, arcs);
    }
};

// The candidate list and the cheapest arc per node, freed on every return.
struct CandidateWork {
    Environment *env;
    int32_t *candidates = nullptr;
    int32_t *bestArc = nullptr;
    ~CandidateWork() {
        poolFree(env, candidates);
        poolFree(env, bestArc);
    }
};

}  // namespace

uint32_t Mcf_InitialPivotsOn(SimplexRunner &run, bool *goOn, McfPoll *poll) noexcept {
    *goOn = false;
    MCF *r = run.record;
    const McfOptions *o = run.options;
    Environment *env = o->env != nullptr ? o->env : r->env;
    const int32_t n = r->nodeNum;
    const auto m = static_cast<int64_t>(r->arcNum);
    const double *lb = r->supply.lb;

    // Candidate list and scratch (the cheapest arc per node; its cost is
    // read from the arc itself)
    CandidateWork work{env};
    work.candidates = allocArray<int32_t>(env, r->allArcNum, false);
    work.bestArc = allocArray<int32_t>(env, static_cast<uint64_t>(n), false);
    int32_t *candidates = work.candidates;
    int32_t *bestArc = work.bestArc;
    int64_t count = 0;
    if (candidates == nullptr || bestArc == nullptr) return ZT_E_NOMEM;

    // Supply and demand nodes
    int32_t supplies = 0, demands = 0, s = -1, t = -1;
    double total = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        if (Mcf_SliceDue(poll, static_cast<uint64_t>(i), kMcfPassWork)) return ZT_OK;
        if (lb[i] > 0) {
            ++supplies;
            total += lb[i];
            s = i;
        } else if (lb[i] < 0) {
            ++demands;
            t = i;
        }
    }
    // Flow that the lower supply sum leaves to send; none to send ends here
    const double sumLower = r->sumSupply.lb;
    if (sumLower > 0) total -= sumLower;
    if (total <= 0) {
        *goOn = true;
        return ZT_OK;
    }

    // Candidates: with one supply and one demand node, the arcs of a search
    // from the supply that can carry all of the flow; else the cheapest arc
    // into each demand node (out of each supply node)
    const bool pathSearch = sumLower >= 0 && supplies == 1 && demands == 1;
    if (pathSearch) {
        Adjacency adj;
        auto *reached = allocArray<uint8_t>(env, static_cast<uint64_t>(n), true);
        auto *stack = allocArray<int32_t>(env, static_cast<uint64_t>(n) + 1, false);
        if (!adj.make(env, r) || reached == nullptr || stack == nullptr) {
            adj.free(env);
            poolFree(env, reached);
            poolFree(env, stack);
            return ZT_E_NOMEM;
        }
        int32_t top = 0;
        reached[s] = 1;
        stack[0] = s;
        while (top >= 0) {
            const int32_t v = stack[top--];
            if (v == t) break;
            if (poll != nullptr &&
                poll->due(kMcfPassWork *
                          static_cast<uint64_t>(adj.start[v + 1] - adj.start[v] + 1)))
                break;
            for (int32_t k = adj.start[v]; k < adj.start[v + 1]; ++k) {
                const int32_t a = adj.arcs[k];
                const int32_t u = r->arcs._target[a];
                if (reached[u] == 0 && r->arcs._cap[a] >= total) {
                    candidates[count++] = a;
                    reached[u] = 1;
                    stack[++top] = u;
                }
            }
        }
        adj.free(env);
        poolFree(env, reached);
        poolFree(env, stack);
        if (poll != nullptr && poll->stopped()) return ZT_OK;
        // pivoted from the last found to the first
        for (int64_t i = 0, j = count - 1; i < j; ++i, --j) {
            const int32_t x = candidates[i];
            candidates[i] = candidates[j];
            candidates[j] = x;
        }
    } else {
        // The cheapest arc of each node (below the largest double), among
        // equal costs the first in input order.  The arcs are read in the
        // order they are stored, so equal costs compare their input order.
        const bool intoDemand = sumLower >= 0;
        const McfMixing mix = Mcf_Mixing(r->arcNum, n);
        const int32_t *ends = intoDemand ? r->arcs._target : r->arcs._source;
        const double *cost = r->arcs._cost;
        for (int32_t i = 0; i < n; ++i) bestArc[i] = -1;
        for (int64_t e = 0; e < m; ++e) {
            if (Mcf_SliceDue(poll, static_cast<uint64_t>(e), kMcfPassWork)) return ZT_OK;
            const int32_t v = ends[e];
            if (!(intoDemand ? lb[v] < 0 : lb[v] > 0)) continue;
            const double c = cost[e];
            const int32_t b = bestArc[v];
            if (b < 0 ? c < DBL_MAX
                      : c < cost[b] || (c == cost[b] && mix.inputAt(static_cast<uint64_t>(e)) <
                                                            mix.inputAt(static_cast<uint64_t>(b))))
                bestArc[v] = static_cast<int32_t>(e);
        }
        for (int32_t i = 0; i < n; ++i)
            if (bestArc[i] >= 0) candidates[count++] = bestArc[i];
    }

    // Pivots
    // (each candidate counts one unit, and its pivot the tree nodes it walked)
    PivotCore &core = run.core;
    uint64_t walked = core.walked;
    for (int64_t k = 0; k < count; ++k) {
        if (poll != nullptr &&
            poll->due(Mcf_PivotWorkScale(n) * kMcfWalkWork * (core.walked - walked) + 1))
            return ZT_OK;
        walked = core.walked;
        const int32_t in = candidates[k];
        const int8_t state = r->arcs._state[in];
        if (state != kStateLower && state != kStateUpper && state != kStateTree) {
            return ZT_E_INVALID;
        }
        if (state * core.reducedCost(in) >= 0) continue;
        core.pivot.in_arc = in;
        uint32_t status = ZT_OK;
        const SimplexRunner::Outcome out = run.pivot(false, &status);
        if (out == SimplexRunner::Outcome::Unbounded) {
            r->solverStatus = ZT_MCF_STATUS_UNBOUNDED;
            return ZT_OK;
        }
        if (out == SimplexRunner::Outcome::Failed) return status;
    }
    *goOn = true;
    return ZT_OK;
}

uint32_t Mcf_InitialPivots(MCF *r, const McfOptions *o, bool *goOn) noexcept {
    SimplexRunner run(r, o);
    const uint32_t status = Mcf_InitialPivotsOn(run, goOn);
    run.finish();
    return status;
}

}  // namespace zt
