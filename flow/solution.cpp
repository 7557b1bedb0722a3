// Measures of a simplex result: row activities, the primal objective, the
// two forms of the dual objective, the bound, balance and reduced-cost
// violations, the duality gap and its check tolerance, and the arc table of
// the high trace levels.  All are pure computations over one record, except
// the row activities, which fill rowAct.
#include <algorithm>
#include <cmath>

#include "base/exact_sum.h"
#include "base/rounding.h"
#include "flow/mcf.h"
#include "flow/mcf_numerics.h"

namespace zt {

namespace {

const McfOptions *optionsOf(const MCF *r) { return r->options; }

double rc(const MCF *r, int64_t e) {
    return r->arcs._cost[e] + r->tree._pi[r->arcs._source[e]] - r->tree._pi[r->arcs._target[e]];
}

// The node part of the dual objective, shared by both forms.
double nodePart(const MCF *r) {
    const McfOptions *o = optionsOf(r);
    const double optTol = o->optTol;
    const bool detailLines = Mcf_Tracing(o, kTraceDetail);
    if (r->addedArt != 0 && Mcf_Tracing(o, kTraceSummary)) {
        const int32_t d = r->nodeNumNoDum;
        Mcf_Trace(o, kTraceSummary, u"dummy=%d pi=%g supply_lb:%g supply_ub:%g", d, r->tree._pi[d],
                  r->supply.lb[d], r->supply.ub[d]);
    }
    ExactSum D;
    for (int32_t i = 0; i < r->nodeNumNoDum; ++i) {
        const double d = -r->tree._pi[i];
        const double slb = r->supply.lb[i], sub = r->supply.ub[i];
        if (std::fabs(d) < optTol) {
            if (d > 0 && slb > -kMcfInf) D.addProduct(slb, d);
            if (d < 0 && sub < kMcfInf) D.addProduct(sub, d);
        } else if (d > optTol) {
            D.addProduct(slb, d);
        } else if (d < 0) {
            D.addProduct(sub, d);
        }
        if (detailLines)
            Mcf_Trace(o, kTraceDetail, u"n:%d dualObj:%g dual:%g slb:%g sub:%g", i, D.value(), d,
                      slb, sub);
    }
    return D.value();
}

// The arc part: the flow form F is the answer; the bound form B (with the
// caller's bounds, or with the shifted capacities) only enters the trace.
double arcPart(const MCF *r, double nodeSum, bool capacityForm) {
    const McfOptions *o = optionsOf(r);
    const double optTol = o->optTol;
    const bool detailLines = Mcf_Tracing(o, kTraceDetail);
    if (!detailLines) {
        // Without the trace only the flow form is wanted: the same sum, on
        // the arrays held in locals.
        const double *cost = r->arcs._cost, *pi = r->tree._pi, *flow = r->arcs._flow;
        const int32_t *src = r->arcs._source, *tgt = r->arcs._target;
        const uint64_t m = r->arcNum;
        ExactSum F;
        F.add(nodeSum);
        for (uint64_t e = 0; e < m; ++e) F.addProduct(flow[e], cost[e] + pi[src[e]] - pi[tgt[e]]);
        return F.value();
    }
    double B = nodeSum;
    ExactSum F;
    F.add(nodeSum);
    for (uint64_t e = 0; e < r->arcNum; ++e) {
        const double c = rc(r, static_cast<int64_t>(e));
        const int32_t s = r->arcs._source[e], t = r->arcs._target[e];
        if (detailLines)
            Mcf_Trace(o, kTraceDetail,
                      u"i:%d src:%d tgt:%d dualObj:%g dualObj2:%g cost:%g redCost:%g lower:%g "
                      u"upper:%g pi[s]:%g pi[t]:%g flow:%g",
                      Mcf_I32(e), s, t, B, F.value(), r->arcs._cost[e], c, Mcf_LowerOf(r, e),
                      r->arcs._upper[e], r->tree._pi[s], r->tree._pi[t], r->arcs._flow[e]);
        if (capacityForm) {
            if (c < -optTol) B += r->arcs._cap[e] * c;
        } else {
            if (c > optTol) B += Mcf_LowerOf(r, e) * c;
            else if (c < -optTol) B += r->arcs._upper[e] * c;
        }
        F.addProduct(r->arcs._flow[e], c);
    }
    return F.value();
}

bool whole(double v) { return IsWhole(v); }

// A node's potential, also while a run keeps the potentials up to an offset.
double potential(const MCF *r, int32_t node) {
    return r->tree.piOffset == 0.0 ? r->tree._pi[node] : r->tree._pi[node] + r->tree.piOffset;
}

}  // namespace

void Mcf_RowActivities(MCF *r) noexcept {
    const int32_t n = r->nodeNum;
    double *act = r->rowAct;
    for (int32_t i = 0; i < n; ++i) act[i] = 0.0;
    const McfOptions *o = optionsOf(r);
    if (Mcf_Tracing(o, kTraceSteps)) {
        for (uint64_t e = 0; e < r->arcNum; ++e) {
            const int32_t s = r->arcs._source[e], t = r->arcs._target[e];
            const double f = r->arcs._flow[e];
            act[s] += f;
            Mcf_Trace(o, kTraceSteps, u"a:%d src:%d tar:%d flow:%12.10f rowAct[%d]:%g", Mcf_I32(e),
                      s, t, f, s, act[s]);
            act[t] -= f;
            Mcf_Trace(o, kTraceSteps, u"a:%d src:%d tar:%d flow:%12.10f rowAct[%d]:%g", Mcf_I32(e),
                      s, t, f, t, act[t]);
        }
        return;
    }
    const int32_t *src = r->arcs._source;
    const int32_t *tgt = r->arcs._target;
    const double *flow = r->arcs._flow;
    const uint64_t m = r->arcNum;
    // An arc without flow changes no activity (they start at +0, and adding
    // or taking away a zero leaves any other value as it is), and most arcs
    // carry none: their ends are not read.
    for (uint64_t e = 0; e < m; ++e) {
        const double f = flow[e];
        if (f == 0.0) continue;
        act[src[e]] += f;
        act[tgt[e]] -= f;
    }
}

double Mcf_PrimalObjective(const MCF *r) noexcept {
    ExactSum sum;
    const double *flow = r->arcs._flow, *cost = r->arcs._cost;
    for (uint64_t e = 0; e < r->arcNum; ++e) sum.addProduct(flow[e], cost[e]);
    return sum.value();
}

double Mcf_TraceArcs(const MCF *r) noexcept {
    const McfOptions *o = optionsOf(r);
    if (Mcf_Tracing(o, kTraceSteps)) {
        double obj = 0.0;
        for (uint64_t e = 0; e < r->allArcNum; ++e) {
            const int32_t s = r->arcs._source[e], t = r->arcs._target[e];
            obj += r->arcs._flow[e] * r->arcs._cost[e];
            double c = rc(r, static_cast<int64_t>(e));
            if (std::fabs(c) <= o->optTol) c = 0.0;
            const bool infBasic = e >= r->searchArcNum && r->arcs._state[e] == kStateTree;
            Mcf_Trace(o, kTraceSteps,
                      infBasic
                          ? std::u16string_view(
                                u"a:%4d obj:%10g flow(src=%4d,tar=%4d):%10g cost:%10g cap:%10g "
                                u"state:%d pis:%g pit:%g redCost:%g ***INF ARC BASIC***")
                          : std::u16string_view(
                                u"a:%4d obj:%10g flow(src=%4d,tar=%4d):%10g cost:%10g cap:%10g "
                                u"state:%d pis:%g pit:%g redCost:%g"),
                      Mcf_I32(e), obj, s, t, r->arcs._flow[e], r->arcs._cost[e], r->arcs._cap[e],
                      static_cast<int32_t>(r->arcs._state[e]), potential(r, s), potential(r, t), c);
        }
    }
    return Mcf_PrimalObjective(r);
}

double Mcf_DualObjective(const MCF *r) noexcept { return arcPart(r, nodePart(r), false); }

double Mcf_DualObjectiveCap(const MCF *r) noexcept { return arcPart(r, nodePart(r), true); }

double Mcf_BoundInf(const MCF *r) noexcept {
    const McfOptions *o = optionsOf(r);
    double worst = 0.0;
    if (o == nullptr || !traceWrites(o->traceLevel, kTraceInner)) {
        const double *flow = r->arcs._flow, *lower = r->arcs._lower, *upper = r->arcs._upper;
        const uint64_t m = r->arcNum;
        for (uint64_t e = 0; e < m; ++e) {
            const double f = flow[e];
            const double lo = lower != nullptr ? lower[e] : 0.0;
            worst = std::max(worst, std::max(lo - f, f - upper[e]));
        }
        return Mcf_ZeroTiny(worst);
    }
    for (uint64_t e = 0; e < r->arcNum; ++e) {
        const double f = r->arcs._flow[e];
        const double lower = Mcf_LowerOf(r, e);
        const double viol = std::max(lower - f, f - r->arcs._upper[e]);
        if (viol > worst) {
            worst = viol;
            Mcf_Trace(o, kTraceInner, u"BoundInf a:%d flow:%g up:%g lo:%g, viol:%g", Mcf_I32(e), f,
                      r->arcs._upper[e], lower, viol);
        }
    }
    return Mcf_ZeroTiny(worst);
}

double Mcf_PrimalInf(const MCF *r) noexcept {
    const McfOptions *o = optionsOf(r);
    double worst = 0.0;
    for (int32_t i = 0; i < r->nodeNumNoDum; ++i) {
        const double slb = r->supply.lb[i], sub = r->supply.ub[i], act = r->rowAct[i];
        const double viol = std::max(slb - act, act - sub);
        if (viol > worst) {
            worst = viol;
            Mcf_Trace(o, kTraceSteps, u"INF Row %d Supply (%g,%g) RowAct %g viol=%g", i, slb, sub,
                      act, viol);
        } else {
            Mcf_Trace(o, kTraceInner, u"OK Row %d Supply (%g,%g) RowAct %g", i, slb, sub, act);
        }
    }
    return Mcf_ZeroTiny(worst);
}

double Mcf_DualInf(const MCF *r) noexcept {
    double worst = 0.0;
    const double *cost = r->arcs._cost, *pi = r->tree._pi;
    const int32_t *src = r->arcs._source, *tgt = r->arcs._target;
    const int8_t *state = r->arcs._state;
    const uint64_t m = r->arcNum;
    for (uint64_t e = 0; e < m; ++e) {
        const int8_t s = state[e];
        // A fixed arc (its bounds equal) sits at both bounds: no sign of its
        // reduced cost is wrong.
        if (s == kStateTree || !(r->arcs._upper[e] > Mcf_LowerOf(r, e))) continue;
        const double c = cost[e] + pi[src[e]] - pi[tgt[e]];
        const double v = s == kStateLower ? std::max(0.0, -c) : std::max(0.0, c);
        worst = std::max(worst, v);
    }
    return Mcf_ZeroTiny(worst);
}

namespace {

// The sums of the duality gap: one term per arc and per row (see
// Mcf_DualityGap), the arcs' terms taken in whatever pass reads the arcs.
class GapSum {
public:
    explicit GapSum(const MCF *r)
        : r_(r),
          optTol(optionsOf(r)->optTol),
          feasTol(optionsOf(r)->feasTol),
          potentialRounding(r->potentialRounding) {}

    // Arc e, its cost, end potentials, flow and bounds as read by the pass.
    void arc(uint64_t e, double c, double ps, double pt, double f, double lo, double up) {
        if (!cleared(c, ps, pt, f, lo, up)) arcTerm(e, c, ps, pt);
    }

    // Whether arc e adds nothing: a price within the tolerance, or a flow
    // at the bound its price pushes it to, as most arcs are.  The plain sum
    // tells so where it lies clear of the tolerance by more than its
    // rounding (that of its two additions, four times over).  The tests are
    // taken together, without a branch: which of them holds follows no
    // pattern from one arc to the next.
    bool cleared(double c, double ps, double pt, double f, double lo, double up) const {
        const double plain = (c + ps) - pt;
        const double margin =
            4.0 * Rounding_Gamma(2.0) * (std::fabs(c) + std::fabs(ps) + std::fabs(pt));
        const bool bounded = (lo <= up) & (feasTol >= 0.0);
        const bool atLower = bounded & (f == lo), atUpper = bounded & (f == up);
        return (std::fabs(plain) + margin <= optTol) | (atLower & (plain - margin >= -optTol)) |
               (atUpper & (plain + margin <= optTol));
    }

    // The term of an arc that cleared() could not clear.
    [[gnu::noinline]] void arcTerm(uint64_t e, double c, double ps, double pt) {
        ExactSum rc;
        rc.add(c);
        rc.add(ps);
        rc.add(0.0 - pt);
        const double parts = std::fabs(c) + std::fabs(ps) + std::fabs(pt);
        const bool exact = whole(c) && whole(ps) && whole(pt) && parts < kExactWhole;
        // the exact sum rounded once (a unit of the cost, taken twice, and of
        // the potentials, which their own rounding covers), and the rounding
        // of the two potentials
        term(rc.value(), Rounding_Gamma(2.0) * std::fabs(c) + 2.0 * potentialRounding, exact,
             r_->arcs._flow[e], Mcf_LowerOf(r_, e), r_->arcs._upper[e]);
    }

    // Rows: the dual of node i is minus its potential, the net outflow lies
    // in the supply range; the dummy node is a row of the network too.
    void rows() {
        const double *pi = r_->tree._pi;
        for (int32_t i = 0; i < r_->nodeNum; ++i) {
            const double d = 0.0 - pi[i];
            term(d, potentialRounding, whole(d) && std::fabs(d) < kExactWhole, r_->rowAct[i],
                 r_->supply.lb[i], r_->supply.ub[i]);
        }
    }

    McfGap value() const { return McfGap{gap.value(), allowance.value()}; }
    // The tolerances of cleared().
    double optTolerance() const { return optTol; }
    double feasTolerance() const { return feasTol; }

private:
    // One term: a price that pushes a value away from the bound it sits
    // at, times the distance to that bound, both carried exactly from the
    // doubles that hold them.  Where those are whole numbers below 2^53 the
    // term is exact; elsewhere the price may be off by the rounding of its
    // parts, and the distance by two roundings of the value and the bound
    // (the value's lower bound added back, the subtraction).
    void term(double price, double priceRounding, bool priceExact, double value, double lo,
              double up) {
        if (std::fabs(price) <= optTol) return;
        // A value beyond its bounds is measured from the bound it passed:
        // the bound and balance checks judge infeasibility, not the gap.
        const double at = price > 0 ? lo : up;
        const double inside = std::fmin(std::fmax(value, lo), up);
        const double distance = price > 0 ? inside - at : at - inside;
        if (distance <= feasTol) return;
        gap.addProduct(distance, std::fabs(price));
        const double distanceParts = std::fabs(value) + std::fabs(at);
        if (!priceExact) allowance.addProduct(distance, priceRounding);
        if (!whole(value) || !whole(at) || distanceParts >= kExactWhole)
            allowance.addProduct(std::fabs(price), Rounding_Gamma(2.0) * distanceParts);
    }

    const MCF *r_;
    const double optTol, feasTol;
    const double potentialRounding;
    ExactSum gap, allowance;
};

}  // namespace

McfArcMeasures Mcf_ArcMeasures(const MCF *r, McfPoll *poll) noexcept {
    double bound = 0.0, dual = 0.0;
    ExactSum F, primal;
    F.add(nodePart(r));
    GapSum gap(r);
    const double *cost = r->arcs._cost, *pi = r->tree._pi, *flow = r->arcs._flow;
    const double *lower = r->arcs._lower, *upper = r->arcs._upper;
    const int32_t *src = r->arcs._source, *tgt = r->arcs._target;
    const int8_t *state = r->arcs._state;
    const uint64_t m = r->arcNum;
    McfArcMeasures measures{};
    // What an arc adds to the sums, where it adds anything: a flow of zero
    // adds nothing to either flow sum (a sum never holds -0) unless its
    // price or cost is not a number, and most arcs carry none and clear the
    // gap.
    auto sums = [&](uint64_t e, bool carries, bool cleared) {
        const double ce = cost[e], ps = pi[src[e]], pt = pi[tgt[e]];
        if (carries) {
            const double f = flow[e];
            F.addProduct(f, ce + ps - pt);
            primal.addProduct(f, ce);
        }
        if (!cleared) gap.arcTerm(e, ce, ps, pt);
    };
    uint64_t e = 0;
#if defined(__SSE2__)
    {
        // Two arcs at a time, with the operations of the one-arc loop below
        // on each: the same values, every maximum the same selection (the
        // maxima start at +0 and take only larger values, never a NaN), and
        // the sums in the order of the arcs.
        const __m128d zero = _mm_setzero_pd();
        const __m128d ones = _mm_castsi128_pd(_mm_set1_epi64x(-1));
        const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
        const __m128d sign = _mm_castsi128_pd(_mm_set1_epi64x(INT64_MIN));
        const __m128d infinity = _mm_set1_pd(HUGE_VAL);
        const __m128d rounding = _mm_set1_pd(4.0 * Rounding_Gamma(2.0));
        const __m128d tol = _mm_set1_pd(gap.optTolerance()),
                      belowTol = _mm_set1_pd(-gap.optTolerance());
        const __m128d feasible = gap.feasTolerance() >= 0.0 ? ones : zero;
        auto mask = [](bool a, bool b) {
            return _mm_castsi128_pd(
                _mm_set_epi64x(-static_cast<int64_t>(b), -static_cast<int64_t>(a)));
        };
        __m128d bounds = zero, duals = zero;
        for (; e + 2 <= m; e += 2) {
            if (Mcf_SliceDue(poll, e, 2 * kMcfPassWork)) return measures;
            const __m128d f = _mm_loadu_pd(flow + e);
            const __m128d ce = _mm_loadu_pd(cost + e);
            const __m128d ps = _mm_set_pd(pi[src[e + 1]], pi[src[e]]);
            const __m128d pt = _mm_set_pd(pi[tgt[e + 1]], pi[tgt[e]]);
            const __m128d c = _mm_sub_pd(_mm_add_pd(ce, ps), pt);
            const __m128d lo = lower != nullptr ? _mm_loadu_pd(lower + e) : zero;
            const __m128d up = _mm_loadu_pd(upper + e);
            // (max_pd(a, b) is b < a ? a : b, std::max(b, a))
            bounds = _mm_max_pd(_mm_max_pd(_mm_sub_pd(f, up), _mm_sub_pd(lo, f)), bounds);
            const int8_t s0 = state[e], s1 = state[e + 1];
            const __m128d v =
                _mm_xor_pd(c, _mm_and_pd(sign, mask(s0 == kStateLower, s1 == kStateLower)));
            const __m128d priced =
                _mm_and_pd(mask(s0 != kStateTree, s1 != kStateTree), _mm_cmplt_pd(lo, up));
            duals = _mm_max_pd(_mm_and_pd(v, priced), duals);
            // the gap's test of GapSum::cleared
            const __m128d margin = _mm_mul_pd(
                rounding,
                _mm_add_pd(_mm_add_pd(_mm_and_pd(ce, magnitude), _mm_and_pd(ps, magnitude)),
                           _mm_and_pd(pt, magnitude)));
            const __m128d bounded = _mm_and_pd(_mm_cmple_pd(lo, up), feasible);
            const __m128d atLower = _mm_and_pd(bounded, _mm_cmpeq_pd(f, lo));
            const __m128d atUpper = _mm_and_pd(bounded, _mm_cmpeq_pd(f, up));
            const __m128d cleared = _mm_or_pd(
                _mm_cmple_pd(_mm_add_pd(_mm_and_pd(c, magnitude), margin), tol),
                _mm_or_pd(_mm_and_pd(atLower, _mm_cmpge_pd(_mm_sub_pd(c, margin), belowTol)),
                          _mm_and_pd(atUpper, _mm_cmple_pd(_mm_add_pd(c, margin), tol))));
            const __m128d carries =
                _mm_or_pd(_mm_cmpneq_pd(f, zero),
                          _mm_andnot_pd(_mm_cmplt_pd(_mm_and_pd(c, magnitude), infinity), ones));
            const int carried = _mm_movemask_pd(carries), clear = _mm_movemask_pd(cleared);
            if ((carried | (~clear & 3)) != 0) [[unlikely]] {
                sums(e, (carried & 1) != 0, (clear & 1) != 0);
                sums(e + 1, (carried & 2) != 0, (clear & 2) != 0);
            }
        }
        bound = std::max(_mm_cvtsd_f64(bounds), _mm_cvtsd_f64(_mm_unpackhi_pd(bounds, bounds)));
        dual = std::max(_mm_cvtsd_f64(duals), _mm_cvtsd_f64(_mm_unpackhi_pd(duals, duals)));
    }
#endif
    for (; e < m; ++e) {
        // the pass does the work of two: the measures and the gap
        if (Mcf_SliceDue(poll, e, 2 * kMcfPassWork)) return measures;
        const double f = flow[e];
        const double ce = cost[e], ps = pi[src[e]], pt = pi[tgt[e]];
        const double c = ce + ps - pt;
        const double lo = lower != nullptr ? lower[e] : 0.0, up = upper[e];
        bound = std::max(bound, std::max(lo - f, f - up));
        // the states follow no pattern: both sides computed, one taken (a
        // wrong sign below zero, or not a number, leaves dual as it is)
        const int8_t s = state[e];
        const double v = Mcf_Pick(s == kStateLower, -c, c);
        dual = std::max(dual, Mcf_Pick(s != kStateTree && up > lo, v, 0.0));
        const bool carries = f != 0.0 || !std::isfinite(c);
        const bool cleared = gap.cleared(ce, ps, pt, f, lo, up);
        if (carries || !cleared) sums(e, carries, cleared);
    }
    gap.rows();
    measures = McfArcMeasures{F.value(), primal.value(), Mcf_ZeroTiny(bound), Mcf_ZeroTiny(dual),
                              gap.value()};
    return measures;
}

McfGap Mcf_DualityGap(const MCF *r, McfPoll *poll) noexcept {
    const double *cost = r->arcs._cost, *pi = r->tree._pi, *flow = r->arcs._flow;
    const double *lower = r->arcs._lower, *upper = r->arcs._upper;
    const int32_t *src = r->arcs._source, *tgt = r->arcs._target;
    GapSum gap(r);
    for (uint64_t e = 0; e < r->arcNum; ++e) {
        if (Mcf_SliceDue(poll, e, kMcfPassWork)) return gap.value();
        gap.arc(e, cost[e], pi[src[e]], pi[tgt[e]], flow[e], lower != nullptr ? lower[e] : 0.0,
                upper[e]);
    }
    gap.rows();
    return gap.value();
}

double Mcf_Gap(const MCF *r, double primalObj, double dualObj) noexcept {
    double gap = std::fabs(primalObj - dualObj);
    if (std::fabs(primalObj) > optionsOf(r)->optTol) gap /= std::fabs(primalObj);
    return gap;
}

double Mcf_TolCheck(const MCF *r) noexcept {
    if (r->costMax > 1e8) return 0.1;
    if (optionsOf(r)->optTol > r->costMin) return 0.1;
    return 0.001;
}

}  // namespace zt
