// Set-up of one network for the simplex: supply and bound checks, the shift
// of lower bounds into the supplies, balance types, supply tightening by what
// the arcs can carry, the supply sums and their feasibility, and the initial
// spanning tree of artificial arcs hung from the root, dual to its
// potentials.  It allocates nothing, so it can run again on the same record.
#include <algorithm>
#include <cmath>

#include "flow/mcf.h"

namespace zt {

namespace {

constexpr double INF = kMcfInf;

struct ArtArcWriter {
    MCF *r;
    int32_t root;
    void write(int32_t arc, int32_t from, int32_t to, double cap, double flow, double cost,
               int8_t state) const {
        r->_source[arc] = from;
        r->_target[arc] = to;
        r->_cap[arc] = cap;
        r->_flow[arc] = flow;
        r->_cost[arc] = cost;
        r->_state[arc] = state;
    }
};

}  // namespace

int32_t Mcf_Init(MCF *r, McfOptions *o) noexcept {
    // 0.  Until this set-up completes, the record holds no flows or
    // potentials to read (an infeasible set-up leaves none).
    r->setUp = 0;
    const int32_t n = r->_node_num;
    if (n <= 0) return 0;
    const int32_t rows = r->node_numNoDum;
    const int32_t m = static_cast<int32_t>(r->_arc_num);
    const double tol = o->feasTol;
    double *lb = r->_supply.lb;
    double *ub = r->_supply.ub;
    const bool t1 = Mcf_Tracing(o, 1), t3 = Mcf_Tracing(o, 3), t4 = Mcf_Tracing(o, 4);

    // 1. supply ranges as built
    for (int32_t i = 0; i < n; ++i) {
        lb[i] = r->_supply_orig.lb[i];
        ub[i] = r->_supply_orig.ub[i];
        if (t3) Mcf_Trace(o, 3, u"1 supply for node %d has lb=%12.10f ub=%12.10f", i, lb[i], ub[i]);
        if (lb[i] > ub[i] + tol) {
            Mcf_Trace(o, 1, u"1 Infeasible: supply for node %d has lb=%g ub=%g", i, lb[i], ub[i]);
            return 0;
        }
    }
    // 2. arc bounds and 3. the lower-bound shift take one pass over the arcs,
    // which also finds the largest cost (step 11) and puts every real arc
    // at flow 0, LOWER (step 12); a refused arc answers at once.  The lines
    // of step 2 come first, up to a refused arc; the lines of step 3 only
    // when no arc is refused.
    const double *lower = r->_lower;
    const double *upper = r->_upper;
    const int32_t *src = r->_source;
    const int32_t *tgt = r->_target;
    auto refused = [&](int32_t a) { return (lower != nullptr ? lower[a] : 0.0) > upper[a] + tol; };
    bool shiftLines = t4;
    if (t3) {
        for (int32_t a = 0; a < m; ++a) {
            Mcf_Trace(o, 3, u"arc %d has lb=%12.10f ub=%12.10f", a,
                      Mcf_LowerOf(r, static_cast<uint64_t>(a)), upper[a]);
            if (refused(a)) {
                shiftLines = false;
                break;
            }
        }
    }
    double cmax = 0.0;
    {
        const bool shift = r->have_lower != 0 && lower != nullptr;
        double *cap = r->_cap;
        for (int32_t a = 0; a < m; ++a) {
            const double L = lower != nullptr ? lower[a] : 0.0, U = upper[a];
            if (refused(a)) {
                Mcf_Trace(o, 1, u"Infeasible: arc %d has lb=%g ub=%g", a, L, U);
                return 0;
            }
            double c = U;
            if (shift && std::fabs(L) > kMcfZero) {
                const int32_t s = src[a], t = tgt[a];
                c = ((L < 0 && U >= L + INF) || (L > 0 && U >= INF)) ? INF : U - L;
                if (shiftLines)
                    Mcf_Trace(o, 4, u"1 supply i:%d s:%d t:%d s/t lb(%g,%g) ub(%g,%g) c:%g", a, s,
                              t, lb[s], lb[t], ub[s], ub[t], L);
                lb[s] = lb[s] <= -INF ? -INF : lb[s] - L;
                ub[s] = ub[s] >= INF ? INF : ub[s] - L;
                lb[t] = lb[t] <= -INF ? -INF : lb[t] + L;
                ub[t] = ub[t] >= INF ? INF : ub[t] + L;
                if (shiftLines) {
                    Mcf_Trace(o, 4, u"2 supply i:%d s:%d t:%d s/t lb(%g,%g) ub(%g,%g) c:%g", a, s,
                              t, lb[s], lb[t], ub[s], ub[t], L);
                    Mcf_Trace(o, 4, u"i:%d src:%d tar:%d cap:%g", a, s, t, c);
                }
            }
            cap[a] = c;
            cmax = std::max(cmax, std::fabs(r->_cost[a]));
            r->_flow[a] = 0.0;
            r->_state[a] = kStateLower;
        }
    }
    // 4. shifted ranges
    for (int32_t i = 0; i < n; ++i) {
        if (t3) Mcf_Trace(o, 3, u"2 supply for node %d has lb=%g ub=%g", i, lb[i], ub[i]);
        if (lb[i] > ub[i] + tol) {
            Mcf_Trace(o, 1, u"2 Infeasible: supply for node %d has lb=%g ub=%g", i, lb[i], ub[i]);
            return 0;
        }
    }
    // 5. balance types
    int32_t numEQ = 0, numGEQ = 0, numLEQ = 0, numR = 0;
    for (int32_t i = 0; i < rows; ++i) {
        uint8_t type;
        if (lb[i] <= -INF && ub[i] < INF) type = 'L';
        else if (lb[i] > -INF && ub[i] >= INF)
            type = 'G';
        else if (std::fabs(lb[i] - ub[i]) <= kMcfZero)
            type = 'E';
        else
            type = 'R';
        r->_balance_type[i] = type;
        numEQ += type == 'E';
        numGEQ += type == 'G';
        numLEQ += type == 'L';
        numR += type == 'R';
    }
    if (r->addedArt != 0 && rows < n) {
        lb[rows] = std::max(lb[rows], -INF);
        r->_balance_type[rows] = 'G';
        ++numGEQ;
    }
    r->numEQ = numEQ;
    r->numGEQ = numGEQ;
    r->numLEQ = numLEQ;
    r->allEQ = numEQ == n;
    r->allGEQ = numGEQ == n;
    r->allLEQ = numLEQ == n;

    // 6. what the arcs around each node can carry
    double *maxFlow = r->maxFlow;
    for (int32_t i = 0; i < n; ++i) maxFlow[i] = 0.0;
    for (int32_t a = 0; a < m; ++a) {
        const int32_t s = src[a], t = tgt[a];
        const double c = r->_cap[a];
        maxFlow[s] = maxFlow[s] >= INF ? INF : maxFlow[s] + c;
        maxFlow[t] = maxFlow[t] >= INF ? INF : maxFlow[t] + c;
        if (t3)
            Mcf_Trace(o, 3, u"_cap[%d]=%g maxFlow[s=%d]=%g maxFlow[t=%d]=%g", a, c, s, maxFlow[s],
                      t, maxFlow[t]);
    }
    // 7. tightening; a range that it inverts cannot be met
    double extraBound = std::min(0.1, 1000.0 * tol);
    if (extraBound < 1e-6) extraBound = 1e-6;
    Mcf_Trace(o, 3, u"extraBound=%g", extraBound);
    for (int32_t i = 0; i < n; ++i) {
        const double b = maxFlow[i] + extraBound;
        if (lb[i] < -b) {
            if (t3) Mcf_Trace(o, 3, u"i:%d oldLB:%g newLB:%g", i, lb[i], -b);
            lb[i] = -b;
        }
        if (ub[i] > b) {
            if (t3) Mcf_Trace(o, 3, u"i:%d oldUB:%g newUB:%g", i, ub[i], b);
            ub[i] = b;
        }
        if (lb[i] > ub[i] + tol) {
            Mcf_Trace(o, 1, u"2 Infeasible: supply for node %d has lb=%g ub=%g", i, lb[i], ub[i]);
            return 0;
        }
    }
    // 8. sums
    double lowSum = 0.0, upSum = 0.0;
    if (r->allEQ) {
        for (int32_t i = 0; i < n; ++i) lowSum += lb[i];
        upSum = lowSum;
    } else if (r->allGEQ) {
        for (int32_t i = 0; i < rows; ++i) lowSum += lb[i];
        if (r->addedArt != 0 && rows < n) lowSum += lb[rows];
        lowSum = std::max(-INF, lowSum);
        upSum = INF;
    } else if (r->allLEQ) {
        lowSum = -INF;
        for (int32_t i = 0; i < n; ++i) upSum += ub[i];
    } else {
        for (int32_t i = 0; i < n; ++i) {
            lowSum = (lb[i] <= -INF || lowSum <= -INF) ? -INF : lowSum + lb[i];
            upSum = (ub[i] >= INF || upSum >= INF) ? INF : upSum + ub[i];
        }
    }
    r->_sum_supply.lb = lowSum;
    r->_sum_supply.ub = upSum;
    // 9.
    if (numEQ + numLEQ == n && std::fabs(upSum) <= tol) r->allowShift = 2;
    else if (numEQ + numGEQ == n && std::fabs(lowSum) <= tol)
        r->allowShift = 1;
    else
        r->allowShift = 0;
    if (t3) {
        for (int32_t i = 0; i < rows; ++i)
            Mcf_Trace(o, 3, u"i:%d _supply lb:%g ub:%g", i, lb[i], ub[i]);
        Mcf_Trace(o, 3, u"_sum_supply lb:%g ub:%g", lowSum, upSum);
    }
    if (t1) {
        const Environment *env = o->env;
        reportText(env, ZT_SEV_NOTE, u"Flow Balance Types");
        if (numEQ > 0) reportText(env, ZT_SEV_NOTE, u"  Number 'E' = %d", numEQ);
        if (numLEQ > 0) reportText(env, ZT_SEV_NOTE, u"  Number 'L' = %d", numLEQ);
        if (numGEQ > 0) reportText(env, ZT_SEV_NOTE, u"  Number 'G' = %d", numGEQ);
        if (numR > 0) reportText(env, ZT_SEV_NOTE, u"  Number 'R' = %d", numR);
        reportText(env, ZT_SEV_NOTE, u"Sum of Supply/Demand = (%g,%g)", Mcf_ZeroTiny(lowSum),
                   Mcf_ZeroTiny(upSum));
        Mcf_Trace(o, 1, u"allEQ =%d", r->allEQ);
        Mcf_Trace(o, 1, u"allGEQ=%d", r->allGEQ);
        Mcf_Trace(o, 1, u"allLEQ=%d", r->allLEQ);
        Mcf_Trace(o, 1, u"allowShift=%d", r->allowShift);
    }
    // 10. sums that cannot be met
    if (r->allEQ && (std::fabs(lowSum) > tol || std::fabs(upSum) > tol)) {
        Mcf_Trace(o, 1, u"Infeasible: all equality constraints, and _sum_supply.lb=%g", lowSum);
        return 0;
    }
    if (r->allGEQ && lowSum > tol) {
        Mcf_Trace(o, 1, u"Infeasible: all GEQ constraints, and _sum_supply.lb=%g", lowSum);
        return 0;
    }
    if (r->allLEQ && upSum < -tol) {
        Mcf_Trace(o, 1, u"Infeasible: all LEQ constraints, and _sum_supply.ub=%g", upSum);
        return 0;
    }
    // 11. the artificial cost, above any path of real costs
    const double artCost = (cmax + 1.0) * (static_cast<double>(n) + 1.0);
    if (t3) {
        for (int32_t a = 0; a < m; ++a)
            Mcf_Trace(o, 3,
                      u"_cost[arc=%d -> (%d,%d)] = %g lower=%12.10f upper=%12.10f cap=%12.10f", a,
                      r->_source[a], r->_target[a], r->_cost[a],
                      Mcf_LowerOf(r, static_cast<uint64_t>(a)), r->_upper[a], r->_cap[a]);
        Mcf_Trace(o, 3, u"artCost = %g", artCost);
    }
    // 12. (the real arcs are at flow 0, LOWER since step 3)
    if (traceWrites(o->traceLevel, kTraceFiles)) Mcf_WriteNetworkDump(r);

    // 13. the root
    const int32_t root = rows;
    r->_root = root;
    r->_parent[root] = -1;
    r->_pred_arc[root] = -1;
    r->_pred_sign[root] = 0;
    r->_thread[root] = 0;
    r->_thread_back[0] = root;
    r->_subtree_size[root] = root + 1;
    r->_subtree_last[root] = root > 0 ? root - 1 : root;
    lb[root] = -lowSum;
    ub[root] = upSum;
    r->_pi[root] = 0.0;
    r->_pi_offset = 0.0;
    Mcf_Trace(o, 3, u"Internal Add Root Node num=%d with supply=(%g,%g)", root, lb[root], ub[root]);

    // 14. artificial arcs and the tree
    const ArtArcWriter w{r, root};
    int32_t f = m + rows;
    enum class Scheme { EQ, LEQ, GEQ, General };
    const Scheme scheme = r->allEQ    ? Scheme::EQ
                          : r->allLEQ ? Scheme::LEQ
                          : r->allGEQ ? Scheme::GEQ
                                      : Scheme::General;
    if (scheme == Scheme::EQ) Mcf_Trace(o, 3, u"sum sd=0, treat all as cons as EQ");
    auto hang = [&](int32_t u, int32_t arc, int8_t sign, double pi) {
        r->_parent[u] = root;
        r->_thread[u] = u + 1;
        r->_thread_back[u + 1] = u;
        r->_subtree_size[u] = 1;
        r->_subtree_last[u] = u;
        r->_pred_arc[u] = arc;
        r->_pred_sign[u] = sign;
        r->_pi[u] = pi;
    };
    auto traceArc = [&](const auto &format, int32_t u, int32_t arc) {
        if (t3)
            Mcf_Trace(o, 3, format, u, arc, r->_source[arc], r->_target[arc], r->_cost[arc],
                      r->_cap[arc]);
    };
    auto traceArcRange = [&](const auto &format, int32_t u, int32_t arc) {
        if (t3)
            Mcf_Trace(o, 3, format, u, arc, r->_source[arc], r->_target[arc], r->_cost[arc],
                      r->_cap[arc], lb[u], ub[u]);
    };
    for (int32_t u = 0; u < rows; ++u) {
        const int32_t e = m + u;
        switch (scheme) {
        case Scheme::EQ:
            if (lb[u] >= 0) {
                w.write(e, u, root, INF, lb[u], 0.0, kStateTree);
                hang(u, e, 1, 0.0);
            } else {
                w.write(e, root, u, INF, -lb[u], artCost, kStateTree);
                hang(u, e, -1, artCost);
            }
            if (t3)
                Mcf_Trace(
                    o, 3,
                    u"EQ Internal Add Art Link u=%d e=%d src=%d tar=%d cost=%g cap=%g supply=%g", u,
                    e, r->_source[e], r->_target[e], r->_cost[e], r->_cap[e], lb[u]);
            break;
        case Scheme::LEQ:
        case Scheme::GEQ:
        case Scheme::General: {
            const bool lowInfinite = lb[u] <= -INF;
            if (scheme == Scheme::LEQ || (scheme == Scheme::General && lowInfinite)) {
                if (ub[u] >= 0) {
                    w.write(e, u, root, INF, ub[u], 0.0, kStateTree);
                    hang(u, e, 1, 0.0);
                    traceArc(
                        u"LEQ Internal Add Art Link (supply>=0) u=%d e=%d src=%d tar=%d cost=%g "
                        u"cap=%g",
                        u, e);
                } else {
                    w.write(f, root, u, INF, -ub[u], artCost, kStateTree);
                    w.write(e, u, root, INF, 0.0, 0.0, kStateLower);
                    hang(u, f, -1, artCost);
                    traceArc(
                        u"LEQ Internal Add Art Link 1 (supply<0) u=%d f=%d src=%d tar=%d cost=%g "
                        u"cap=%g",
                        u, f);
                    traceArc(
                        u"LEQ Internal Add Art Link 2 (supply<0) u=%d e=%d src=%d tar=%d cost=%g "
                        u"cap=%g",
                        u, e);
                    ++f;
                }
            } else if (scheme == Scheme::GEQ) {
                if (lb[u] <= 0) {
                    w.write(e, root, u, INF, -lb[u], 0.0, kStateTree);
                    hang(u, e, -1, 0.0);
                    traceArc(
                        u"GEQ Internal Add Art Link (supply<=0) u=%d e=%d src=%d tar=%d cost=%g "
                        u"cap=%g",
                        u, e);
                } else {
                    w.write(f, u, root, INF, lb[u], artCost, kStateTree);
                    w.write(e, root, u, INF, 0.0, 0.0, kStateLower);
                    hang(u, f, 1, -artCost);
                    traceArc(
                        u"GEQ Internal Add Art Link 1 (supply>0) u=%d f=%d src=%d tar=%d cost=%g "
                        u"cap=%g",
                        u, f);
                    traceArc(
                        u"GEQ Internal Add Art Link 2 (supply>0) u=%d e=%d src=%d tar=%d cost=%g "
                        u"cap=%g",
                        u, e);
                    ++f;
                }
            } else {
                // The room the range leaves; never negative, even for a
                // range inverted within the tolerance.
                double R = ub[u] >= INF ? INF : ub[u] - lb[u];
                R = std::clamp(R, 0.0, INF);
                if (lb[u] > 0) {
                    w.write(f, u, root, INF, lb[u], artCost, kStateTree);
                    w.write(e, root, u, R, 0.0, 0.0, kStateLower);
                    hang(u, f, 1, -artCost);
                    traceArcRange(
                        u"Internal Add Art Link (supply lb>0) 1: u=%d f=%d src=%d tar=%d cost=%g "
                        u"cap=%g supply lb=%g ub=%g",
                        u, f);
                    traceArcRange(
                        u"Internal Add Art Link (supply lb>0) 2: u=%d e=%d src=%d tar=%d cost=%g "
                        u"cap=%g supply lb=%g ub=%g",
                        u, e);
                    ++f;
                } else if (ub[u] >= 0) {
                    w.write(e, root, u, R, -lb[u], 0.0, kStateTree);
                    hang(u, e, -1, 0.0);
                    traceArcRange(
                        u"Internal Add Art Link (supply lb<=0 ub>=0) u=%d e=%d src=%d tar=%d "
                        u"cost=%g cap=%g supply lb=%g ub=%g",
                        u, e);
                } else {
                    w.write(f, root, u, INF, -ub[u], artCost, kStateTree);
                    w.write(e, root, u, R, R, 0.0, kStateUpper);
                    hang(u, f, -1, artCost);
                    traceArcRange(
                        u"Internal Add Art Link (supply lb<=0 ub>=0) 1: u=%d f=%d src=%d tar=%d "
                        u"cost=%g cap=%g supply lb=%g ub=%g",
                        u, f);
                    traceArcRange(
                        u"Internal Add Art Link (supply lb<=0 ub>=0) 2: u=%d e=%d src=%d tar=%d "
                        u"cost=%g cap=%g supply lb=%g ub=%g",
                        u, e);
                    ++f;
                }
            }
            break;
        }
        }
    }
    r->_search_arc_num = static_cast<uint64_t>(scheme == Scheme::EQ ? m : m + rows);
    r->_all_arc_num = static_cast<uint64_t>(scheme == Scheme::EQ ? m + rows : f);

    r->setUp = 1;

    // 15.
    if (t3) {
        Mcf_Trace(o, 3, u"mcf->_arc_num        = %d", Mcf_I32(r->_arc_num));
        Mcf_Trace(o, 3, u"mcf->_search_arc_num = %d", Mcf_I32(r->_search_arc_num));
        Mcf_Trace(o, 3, u"mcf->_all_arc_num    = %d", Mcf_I32(r->_all_arc_num));
    }
    r->_next_arc = 0;
    const double root2 = std::sqrt(static_cast<double>(r->_search_arc_num));
    r->_block_size = std::max<int32_t>(10, static_cast<int32_t>(root2));
    return 1;
}

}  // namespace zt
