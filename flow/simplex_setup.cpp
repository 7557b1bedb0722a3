// Set-up of one network for the simplex: supply and bound checks, the shift
// of lower bounds into the supplies, balance types, supply tightening by what
// the arcs can carry, the supply sums and their feasibility, and the initial
// spanning tree of artificial arcs hung from the root, dual to its
// potentials.  It allocates nothing, so it can run again on the same record.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/exact_sum.h"
#include "flow/mcf.h"

namespace zt {

namespace {

constexpr double INF = kMcfInf;

// What every step of the set-up reads: the record, its options, its counts
// and the working supply ranges.
struct SetUp {
    MCF *r;
    McfOptions *o;
    int32_t n;     // nodes, the dummy node included
    int32_t rows;  // nodes that stand for rows; the root is the next one
    int32_t m;     // real arcs
    double tol;
    double *lb;
    double *ub;
    bool summaryLines, stepLines, innerLines;  // trace levels 1, 3 and 4 write
    McfPoll *poll;                             // the whole network's stop, or null
};

// The counts of the balance types.
struct BalanceCounts {
    int32_t eq = 0, geq = 0, leq = 0, range = 0;
};

struct ArtArcWriter {
    MCF *r;
    int32_t root;
    void write(int32_t arc, int32_t from, int32_t to, double cap, double flow, double cost,
               int8_t state) const {
        r->arcs._source[arc] = from;
        r->arcs._target[arc] = to;
        r->arcs._cap[arc] = cap;
        r->arcs._flow[arc] = flow;
        r->arcs._cost[arc] = cost;
        r->arcs._state[arc] = state;
    }
};

// Whether the set-up moves lower bounds into the supplies: only a record
// with a lower bound away from zero.
bool shiftsLowerBounds(const MCF *r) { return r->haveLower != 0 && r->arcs._lower != nullptr; }

// Copies the supply ranges as built; false for a range that is inverted.
bool copySupplyRanges(const SetUp &s) {
    MCF *r = s.r;
    double *lb = s.lb, *ub = s.ub;
    for (int32_t i = 0; i < s.n; ++i) {
        lb[i] = r->supplyOrig.lb[i];
        ub[i] = r->supplyOrig.ub[i];
        if (s.stepLines)
            Mcf_Trace(s.o, kTraceSteps, u"1 supply for node %d has lb=%12.10f ub=%12.10f", i, lb[i],
                      ub[i]);
        if (lb[i] > ub[i] + s.tol) {
            Mcf_Trace(s.o, kTraceSummary, u"1 Infeasible: supply for node %d has lb=%g ub=%g", i,
                      lb[i], ub[i]);
            return false;
        }
    }
    return true;
}

// The capacity an arc adds to what its two ends can carry, saturating at
// infinity (tightenSupplies reads the sums; the traced set-up's sums).
inline void carry(double *maxFlow, int32_t tail, int32_t head, double capacity) {
    maxFlow[tail] = maxFlow[tail] >= INF ? INF : maxFlow[tail] + capacity;
    maxFlow[head] = maxFlow[head] >= INF ? INF : maxFlow[head] + capacity;
}

// Whether an arc of [from, to) has its lower bound above its upper bound
// by more than the tolerance (no bound is a NaN: the build refuses them).
bool anyRefused(const double *lower, const double *upper, double tol, int32_t from, int32_t to) {
    int32_t a = from;
    bool any = false;
#if defined(__SSE2__)
    const __m128d t = _mm_set1_pd(tol);
    __m128d hit = _mm_setzero_pd();
    for (; a + 2 <= to; a += 2) {
        const __m128d lo = lower != nullptr ? _mm_loadu_pd(lower + a) : _mm_setzero_pd();
        hit = _mm_or_pd(hit, _mm_cmpgt_pd(lo, _mm_add_pd(_mm_loadu_pd(upper + a), t)));
    }
    any = _mm_movemask_pd(hit) != 0;
#endif
    for (; a < to; ++a) any |= (lower != nullptr ? lower[a] : 0.0) > upper[a] + tol;
    return any;
}

// The largest cost magnitude of [from, to), +0 for none (no cost is a NaN:
// the build refuses them, so the order of the comparisons does not matter).
double largestMagnitude(const double *cost, int32_t from, int32_t to) {
    int32_t a = from;
    double largest = 0.0;
#if defined(__SSE2__)
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    __m128d most = _mm_setzero_pd();
    for (; a + 2 <= to; a += 2)
        most = _mm_max_pd(_mm_and_pd(_mm_loadu_pd(cost + a), magnitude), most);
    largest = std::max(_mm_cvtsd_f64(most), _mm_cvtsd_f64(_mm_unpackhi_pd(most, most)));
#endif
    for (; a < to; ++a) largest = std::max(largest, std::fabs(cost[a]));
    return largest;
}

// The pass of shiftLowerBounds for a network with no lower bound to shift
// and no lines to write, as most are: the capacity is the upper bound, so
// the pass splits into copies, fills and a maximum that go several arcs at
// a time, and the capacity sums, which go arc by arc in the order of the
// arcs as before.  A slice of arcs at a time, the stop read between slices
// as the one-arc loop reads it; a refused arc ends the pass where that loop
// would, the arcs before it done.
bool plainPass(const SetUp &s, double *cmax) {
    MCF *r = s.r;
    const double *lower = r->arcs._lower;
    const double *upper = r->arcs._upper;
    const int32_t *src = r->arcs._source;
    const int32_t *tgt = r->arcs._target;
    const double *cost = r->arcs._cost;
    double *cap = r->arcs._cap;
    double *maxFlow = r->maxFlow;
    double *flow = r->arcs._flow;
    int8_t *state = r->arcs._state;
    const double tol = s.tol;
    const int32_t m = s.m;
    for (int32_t i = 0; i < s.n; ++i) maxFlow[i] = 0.0;
    auto refused = [lower, upper, tol](int32_t a) {
        return (lower != nullptr ? lower[a] : 0.0) > upper[a] + tol;
    };
    double largest = 0.0;
    for (int32_t from = 0; from < m;) {
        if (Mcf_SliceDue(s.poll, static_cast<uint64_t>(from), kMcfPassWork)) return false;
        const auto to = static_cast<int32_t>(
            std::min<uint64_t>(static_cast<uint64_t>(m), static_cast<uint64_t>(from) + kMcfSlice));
        // the first refused arc of the slice, if any (none, nearly always)
        int32_t end = to;
        if (anyRefused(lower, upper, tol, from, to))
            for (end = from; !refused(end); ++end) {
            }
        const size_t count = end > from ? static_cast<size_t>(end - from) : 0;
        std::memcpy(cap + from, upper + from, count * sizeof(double));
        std::memset(flow + from, 0, count * sizeof(double));
        std::memset(state + from, kStateLower, count);
        largest = std::max(largest, largestMagnitude(cost, from, end));
        for (int32_t a = from; a < end; ++a) {
            maxFlow[src[a]] += upper[a];
            maxFlow[tgt[a]] += upper[a];
        }
        if (end < to) {
            Mcf_Trace(s.o, kTraceSummary, u"Infeasible: arc %d has lb=%g ub=%g", end,
                      lower != nullptr ? lower[end] : 0.0, upper[end]);
            return false;
        }
        from = to;
    }
    *cmax = largest;
    return true;
}

// Checks the arc bounds and shifts the lower bounds into the supplies, in one
// pass over the arcs that also finds the largest cost magnitude (into *cmax)
// and puts every real arc at flow 0, LOWER; false at the first arc whose
// bounds are inverted.  The bound lines come first, up to a refused arc; the
// shift lines only when no arc is refused.  Without the lines of the
// capacity sums the same pass sums them too (tightenSupplies writes them
// arc by arc otherwise).
bool shiftLowerBounds(const SetUp &s, double *cmax) {
    MCF *r = s.r;
    const McfOptions *o = s.o;
    double *lb = s.lb, *ub = s.ub;
    const double *lower = r->arcs._lower;
    const double *upper = r->arcs._upper;
    const int32_t *src = r->arcs._source;
    const int32_t *tgt = r->arcs._target;
    const double tol = s.tol;
    auto refused = [lower, upper, tol](int32_t a) {
        return (lower != nullptr ? lower[a] : 0.0) > upper[a] + tol;
    };
    bool shiftLines = s.innerLines;
    if (s.stepLines) {
        for (int32_t a = 0; a < s.m; ++a) {
            Mcf_Trace(o, kTraceSteps, u"arc %d has lb=%12.10f ub=%12.10f", a,
                      Mcf_LowerOf(r, static_cast<uint64_t>(a)), upper[a]);
            if (refused(a)) {
                shiftLines = false;
                break;
            }
        }
    }
    const bool shift = shiftsLowerBounds(r);
    const bool sums = !s.stepLines;
    if (!shift && sums) return plainPass(s, cmax);
    // Every array and count in a local: the states' byte stores could
    // otherwise change them for the compiler, which would read them again
    // at every arc.
    double *cap = r->arcs._cap;
    double *maxFlow = r->maxFlow;
    const double *cost = r->arcs._cost;
    double *flow = r->arcs._flow;
    int8_t *state = r->arcs._state;
    const int32_t m = s.m;
    if (sums)
        for (int32_t i = 0; i < s.n; ++i) maxFlow[i] = 0.0;
    double largest = 0.0;
    for (int32_t a = 0; a < m; ++a) {
        if (Mcf_SliceDue(s.poll, static_cast<uint64_t>(a), kMcfPassWork)) return false;
        const double L = lower != nullptr ? lower[a] : 0.0, U = upper[a];
        if (refused(a)) {
            Mcf_Trace(o, kTraceSummary, u"Infeasible: arc %d has lb=%g ub=%g", a, L, U);
            return false;
        }
        double c = U;
        if (shift && std::fabs(L) > kMcfZero) {
            const int32_t i = src[a], j = tgt[a];
            c = ((L < 0 && U >= L + INF) || (L > 0 && U >= INF)) ? INF : U - L;
            if (shiftLines)
                Mcf_Trace(o, kTraceInner, u"1 supply i:%d s:%d t:%d s/t lb(%g,%g) ub(%g,%g) c:%g",
                          a, i, j, lb[i], lb[j], ub[i], ub[j], L);
            lb[i] = lb[i] <= -INF ? -INF : lb[i] - L;
            ub[i] = ub[i] >= INF ? INF : ub[i] - L;
            lb[j] = lb[j] <= -INF ? -INF : lb[j] + L;
            ub[j] = ub[j] >= INF ? INF : ub[j] + L;
            if (shiftLines) {
                Mcf_Trace(o, kTraceInner, u"2 supply i:%d s:%d t:%d s/t lb(%g,%g) ub(%g,%g) c:%g",
                          a, i, j, lb[i], lb[j], ub[i], ub[j], L);
                Mcf_Trace(o, kTraceInner, u"i:%d src:%d tar:%d cap:%g", a, i, j, c);
            }
        }
        cap[a] = c;
        // plain sums, saturated once in tightenSupplies: a capacity is never
        // below minus the tolerance (under 1), which the rounding of a sum at
        // or past infinity absorbs, so the sums saturate as carry's do
        if (sums) {
            maxFlow[src[a]] += c;
            maxFlow[tgt[a]] += c;
        }
        largest = std::max(largest, std::fabs(cost[a]));
        flow[a] = 0.0;
        state[a] = kStateLower;
    }
    *cmax = largest;
    return true;
}

// False for a supply range that the shift inverted.
bool checkShiftedRanges(const SetUp &s) {
    for (int32_t i = 0; i < s.n; ++i) {
        if (s.stepLines)
            Mcf_Trace(s.o, kTraceSteps, u"2 supply for node %d has lb=%g ub=%g", i, s.lb[i],
                      s.ub[i]);
        if (s.lb[i] > s.ub[i] + s.tol) {
            Mcf_Trace(s.o, kTraceSummary, u"2 Infeasible: supply for node %d has lb=%g ub=%g", i,
                      s.lb[i], s.ub[i]);
            return false;
        }
    }
    return true;
}

// Classes every row's supply range as 'L', 'G', 'E' or 'R' (the dummy node
// counts 'G') and sets the record's counts and all-of-one-type flags.
BalanceCounts classifyBalances(const SetUp &s) {
    MCF *r = s.r;
    double *lb = s.lb, *ub = s.ub;
    const int32_t rows = s.rows;
    BalanceCounts k;
    for (int32_t i = 0; i < rows; ++i) {
        uint8_t type;
        if (lb[i] <= -INF && ub[i] < INF) type = 'L';
        else if (lb[i] > -INF && ub[i] >= INF) type = 'G';
        else if (std::fabs(lb[i] - ub[i]) <= kMcfZero) type = 'E';
        else type = 'R';
        r->balanceType[i] = type;
        k.eq += type == 'E';
        k.geq += type == 'G';
        k.leq += type == 'L';
        k.range += type == 'R';
    }
    if (r->addedArt != 0 && rows < s.n) {
        lb[rows] = std::max(lb[rows], -INF);
        r->balanceType[rows] = 'G';
        ++k.geq;
    }
    r->numEQ = k.eq;
    r->numGEQ = k.geq;
    r->numLEQ = k.leq;
    r->allEQ = k.eq == s.n;
    r->allGEQ = k.geq == s.n;
    r->allLEQ = k.leq == s.n;
    return k;
}

// Tightens each supply range to what the arcs around its node can carry
// (the sums of maxFlow), with a little room; false for a range that the
// tightening inverts.  The room of a node whose arcs carry a whole amount
// is one unit: its bound stays whole, so the artificial arcs start with
// whole flows and capacities and the simplex moves whole amounts on whole
// data (a room of a thousandth would enter every step that passes the
// node's artificial arc and leave flows a rounding away from whole).  The
// bound lies beyond what the node can send or take either way, so it
// never binds.
bool tightenSupplies(const SetUp &s) {
    MCF *r = s.r;
    const McfOptions *o = s.o;
    double *lb = s.lb, *ub = s.ub;
    double *maxFlow = r->maxFlow;
    if (s.stepLines) {
        // the sums arc by arc with their lines (shiftLowerBounds made them otherwise)
        for (int32_t i = 0; i < s.n; ++i) maxFlow[i] = 0.0;
        for (int32_t a = 0; a < s.m; ++a) {
            if (Mcf_SliceDue(s.poll, static_cast<uint64_t>(a), kMcfPassWork)) return false;
            const int32_t i = r->arcs._source[a], j = r->arcs._target[a];
            const double c = r->arcs._cap[a];
            carry(maxFlow, i, j, c);
            Mcf_Trace(o, kTraceSteps, u"_cap[%d]=%g maxFlow[s=%d]=%g maxFlow[t=%d]=%g", a, c, i,
                      maxFlow[i], j, maxFlow[j]);
        }
    }
    double extraBound = std::min(0.1, 1000.0 * s.tol);
    if (extraBound < 1e-6) extraBound = 1e-6;
    Mcf_Trace(o, kTraceSteps, u"extraBound=%g", extraBound);
    for (int32_t i = 0; i < s.n; ++i) {
        if (Mcf_SliceDue(s.poll, static_cast<uint64_t>(i), kMcfPassWork)) return false;
        const double carried = maxFlow[i] >= INF ? INF : maxFlow[i];
        maxFlow[i] = carried;
        const bool whole = std::fabs(carried) < kExactWhole && IsWhole(carried);
        const double b = carried + (whole ? 1.0 : extraBound);
        if (lb[i] < -b) {
            if (s.stepLines) Mcf_Trace(o, kTraceSteps, u"i:%d oldLB:%g newLB:%g", i, lb[i], -b);
            lb[i] = -b;
        }
        if (ub[i] > b) {
            if (s.stepLines) Mcf_Trace(o, kTraceSteps, u"i:%d oldUB:%g newUB:%g", i, ub[i], b);
            ub[i] = b;
        }
        if (lb[i] > ub[i] + s.tol) {
            Mcf_Trace(o, kTraceSummary, u"2 Infeasible: supply for node %d has lb=%g ub=%g", i,
                      lb[i], ub[i]);
            return false;
        }
    }
    return true;
}

// A sum of supplies that feasibility is decided on, so taken exactly where
// the data allow (a finite supply is at most 1e15, whole supplies near it
// pass 2^53 without rounding).  An infinite term makes the sum infinite.
class SupplySum {
public:
    void add(double v) {
        if (v >= INF || v <= -INF) infinite = infinite != 0.0 ? infinite : v;
        else finite.add(v);
    }
    double value() const {
        if (infinite != 0.0) return infinite > 0 ? INF : -INF;
        return finite.value();
    }

private:
    ExactSum finite;
    double infinite = 0.0;
};

// Sums the supply ranges into the record's supply sums and decides whether
// the potentials may shift (allowShift).
void sumSupplies(const SetUp &s, const BalanceCounts &k) {
    MCF *r = s.r;
    const double *lb = s.lb, *ub = s.ub;
    const int32_t n = s.n, rows = s.rows;
    SupplySum low, up;
    double lowSum = 0.0, upSum = 0.0;
    auto due = [&s](int32_t i) {
        return Mcf_SliceDue(s.poll, static_cast<uint64_t>(i), kMcfPassWork);
    };
    if (r->allEQ) {
        for (int32_t i = 0; i < n; ++i) {
            if (due(i)) return;
            low.add(lb[i]);
        }
        lowSum = low.value();
        upSum = lowSum;
    } else if (r->allGEQ) {
        for (int32_t i = 0; i < rows; ++i) {
            if (due(i)) return;
            low.add(lb[i]);
        }
        if (r->addedArt != 0 && rows < n) low.add(lb[rows]);
        lowSum = std::max(-INF, low.value());
        upSum = INF;
    } else if (r->allLEQ) {
        lowSum = -INF;
        for (int32_t i = 0; i < n; ++i) {
            if (due(i)) return;
            up.add(ub[i]);
        }
        upSum = up.value();
    } else {
        for (int32_t i = 0; i < n; ++i) {
            if (due(i)) return;
            low.add(lb[i] <= -INF ? -INF : lb[i]);
            up.add(ub[i] >= INF ? INF : ub[i]);
        }
        lowSum = low.value();
        upSum = up.value();
    }
    r->sumSupply.lb = lowSum;
    r->sumSupply.ub = upSum;
    if (k.eq + k.leq == n && std::fabs(upSum) <= s.tol) r->allowShift = 2;
    else if (k.eq + k.geq == n && std::fabs(lowSum) <= s.tol) r->allowShift = 1;
    else r->allowShift = 0;
}

// The trace of the supplies and the balance-type summary.
void reportBalances(const SetUp &s, const BalanceCounts &k) {
    const MCF *r = s.r;
    const McfOptions *o = s.o;
    const double lowSum = r->sumSupply.lb, upSum = r->sumSupply.ub;
    if (s.stepLines) {
        for (int32_t i = 0; i < s.rows; ++i)
            Mcf_Trace(o, kTraceSteps, u"i:%d _supply lb:%g ub:%g", i, s.lb[i], s.ub[i]);
        Mcf_Trace(o, kTraceSteps, u"_sum_supply lb:%g ub:%g", lowSum, upSum);
    }
    if (s.summaryLines) {
        const Environment *env = o->env;
        reportText(env, ZT_SEV_NOTE, u"Flow Balance Types");
        if (k.eq > 0) reportText(env, ZT_SEV_NOTE, u"  Number 'E' = %d", k.eq);
        if (k.leq > 0) reportText(env, ZT_SEV_NOTE, u"  Number 'L' = %d", k.leq);
        if (k.geq > 0) reportText(env, ZT_SEV_NOTE, u"  Number 'G' = %d", k.geq);
        if (k.range > 0) reportText(env, ZT_SEV_NOTE, u"  Number 'R' = %d", k.range);
        reportText(env, ZT_SEV_NOTE, u"Sum of Supply/Demand = (%g,%g)", Mcf_ZeroTiny(lowSum),
                   Mcf_ZeroTiny(upSum));
        Mcf_Trace(o, kTraceSummary, u"allEQ =%d", r->allEQ);
        Mcf_Trace(o, kTraceSummary, u"allGEQ=%d", r->allGEQ);
        Mcf_Trace(o, kTraceSummary, u"allLEQ=%d", r->allLEQ);
        Mcf_Trace(o, kTraceSummary, u"allowShift=%d", r->allowShift);
    }
}

// False for supply sums that no flow can meet: all rows of one type whose
// sum leaves no room.
bool sumsFeasible(const SetUp &s) {
    const MCF *r = s.r;
    const double lowSum = r->sumSupply.lb, upSum = r->sumSupply.ub;
    if (r->allEQ && (std::fabs(lowSum) > s.tol || std::fabs(upSum) > s.tol)) {
        Mcf_Trace(s.o, kTraceSummary,
                  u"Infeasible: all equality constraints, and _sum_supply.lb=%g", lowSum);
        return false;
    }
    if (r->allGEQ && lowSum > s.tol) {
        Mcf_Trace(s.o, kTraceSummary, u"Infeasible: all GEQ constraints, and _sum_supply.lb=%g",
                  lowSum);
        return false;
    }
    if (r->allLEQ && upSum < -s.tol) {
        Mcf_Trace(s.o, kTraceSummary, u"Infeasible: all LEQ constraints, and _sum_supply.ub=%g",
                  upSum);
        return false;
    }
    return true;
}

// The cost of the artificial arcs, above any path of real costs; with the
// trace of the arcs as the simplex starts from them, and the network dump.
double artificialCost(const SetUp &s, double cmax) {
    MCF *r = s.r;
    const McfOptions *o = s.o;
    const double artCost = (cmax + 1.0) * (static_cast<double>(s.n) + 1.0);
    if (s.stepLines) {
        for (int32_t a = 0; a < s.m; ++a)
            Mcf_Trace(o, kTraceSteps,
                      u"_cost[arc=%d -> (%d,%d)] = %g lower=%12.10f upper=%12.10f cap=%12.10f", a,
                      r->arcs._source[a], r->arcs._target[a], r->arcs._cost[a],
                      Mcf_LowerOf(r, static_cast<uint64_t>(a)), r->arcs._upper[a], r->arcs._cap[a]);
        Mcf_Trace(o, kTraceSteps, u"artCost = %g", artCost);
    }
    if (traceWrites(o->traceLevel, kTraceFiles)) Mcf_WriteNetworkDump(r);
    return artCost;
}

// Makes the root of the spanning tree, the node after the rows, with the
// supply range that balances the sums.
int32_t hangRoot(const SetUp &s) {
    MCF *r = s.r;
    const int32_t root = s.rows;
    r->tree._root = root;
    r->tree._parent[root] = -1;
    r->tree._pred_arc[root] = -1;
    r->tree._pred_sign[root] = 0;
    r->tree._thread[root] = 0;
    r->tree._thread_back[0] = root;
    r->tree._subtree_size[root] = root + 1;
    r->tree._subtree_last[root] = root > 0 ? root - 1 : root;
    s.lb[root] = -r->sumSupply.lb;
    s.ub[root] = r->sumSupply.ub;
    r->tree._pi[root] = 0.0;
    r->tree.piOffset = 0.0;
    Mcf_Trace(s.o, kTraceSteps, u"Internal Add Root Node num=%d with supply=(%g,%g)", root,
              s.lb[root], s.ub[root]);
    return root;
}

// Hangs every row's node from the root by an artificial arc that carries its
// supply (a second arc where the range needs one) and sets the potentials
// dual to that tree; sets the counts of the arcs priced and of all arcs.
void addArtificialTree(const SetUp &s, int32_t root, double artCost) {
    MCF *r = s.r;
    const McfOptions *o = s.o;
    const double *lb = s.lb, *ub = s.ub;
    const int32_t m = s.m, rows = s.rows;
    const bool stepLines = s.stepLines;
    const ArtArcWriter w{r, root};
    int32_t f = m + rows;
    enum class Scheme { EQ, LEQ, GEQ, General };
    const Scheme scheme = r->allEQ    ? Scheme::EQ
                          : r->allLEQ ? Scheme::LEQ
                          : r->allGEQ ? Scheme::GEQ
                                      : Scheme::General;
    if (scheme == Scheme::EQ) Mcf_Trace(o, kTraceSteps, u"sum sd=0, treat all as cons as EQ");
    auto hang = [&](int32_t u, int32_t arc, int8_t sign, double pi) {
        r->tree._parent[u] = root;
        r->tree._thread[u] = u + 1;
        r->tree._thread_back[u + 1] = u;
        r->tree._subtree_size[u] = 1;
        r->tree._subtree_last[u] = u;
        r->tree._pred_arc[u] = arc;
        r->tree._pred_sign[u] = sign;
        r->tree._pi[u] = pi;
    };
    auto traceArc = [&](const auto &format, int32_t u, int32_t arc) {
        if (stepLines)
            Mcf_Trace(o, kTraceSteps, format, u, arc, r->arcs._source[arc], r->arcs._target[arc],
                      r->arcs._cost[arc], r->arcs._cap[arc]);
    };
    auto traceArcRange = [&](const auto &format, int32_t u, int32_t arc) {
        if (stepLines)
            Mcf_Trace(o, kTraceSteps, format, u, arc, r->arcs._source[arc], r->arcs._target[arc],
                      r->arcs._cost[arc], r->arcs._cap[arc], lb[u], ub[u]);
    };
    for (int32_t u = 0; u < rows; ++u) {
        if (Mcf_SliceDue(s.poll, static_cast<uint64_t>(u), kMcfPassWork)) return;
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
            if (stepLines)
                Mcf_Trace(
                    o, kTraceSteps,
                    u"EQ Internal Add Art Link u=%d e=%d src=%d tar=%d cost=%g cap=%g supply=%g", u,
                    e, r->arcs._source[e], r->arcs._target[e], r->arcs._cost[e], r->arcs._cap[e],
                    lb[u]);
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
    r->searchArcNum = static_cast<uint64_t>(scheme == Scheme::EQ ? m : m + rows);
    r->allArcNum = static_cast<uint64_t>(scheme == Scheme::EQ ? m + rows : f);
}

// Starts the block search of the pricing at the first arc.
void startPricing(const SetUp &s) {
    MCF *r = s.r;
    if (s.stepLines) {
        Mcf_Trace(s.o, kTraceSteps, u"mcf->_arc_num        = %d", Mcf_I32(r->arcNum));
        Mcf_Trace(s.o, kTraceSteps, u"mcf->_search_arc_num = %d", Mcf_I32(r->searchArcNum));
        Mcf_Trace(s.o, kTraceSteps, u"mcf->_all_arc_num    = %d", Mcf_I32(r->allArcNum));
    }
    r->pivot._next_arc = 0;
    const double root2 = std::sqrt(static_cast<double>(r->searchArcNum));
    r->pivot._block_size = std::max<int32_t>(10, static_cast<int32_t>(root2));
}

}  // namespace

bool Mcf_Init(MCF *r, McfOptions *o, McfPoll *poll) noexcept {
    // Until this set-up completes, the record holds no flows or potentials
    // to read (an infeasible set-up leaves none).
    r->setUp = 0;
    const int32_t n = r->nodeNum;
    if (n <= 0) return false;
    const SetUp s{r,
                  o,
                  n,
                  r->nodeNumNoDum,
                  static_cast<int32_t>(r->arcNum),
                  o->feasTol,
                  r->supply.lb,
                  r->supply.ub,
                  Mcf_Tracing(o, kTraceSummary),
                  Mcf_Tracing(o, kTraceSteps),
                  Mcf_Tracing(o, kTraceInner),
                  poll};
    if (!copySupplyRanges(s)) return false;
    double cmax = 0.0;
    if (!shiftLowerBounds(s, &cmax)) return false;
    // (ranges that no lower bound shifted were checked as they were copied)
    if ((shiftsLowerBounds(r) || s.stepLines) && !checkShiftedRanges(s)) return false;
    const BalanceCounts counts = classifyBalances(s);
    if (!tightenSupplies(s)) return false;
    sumSupplies(s, counts);
    if (poll != nullptr && poll->stopped()) return false;
    reportBalances(s, counts);
    if (!sumsFeasible(s)) return false;
    const double artCost = artificialCost(s, cmax);
    const int32_t root = hangRoot(s);
    addArtificialTree(s, root, artCost);
    if (poll != nullptr && poll->stopped()) return false;
    r->setUp = 1;
    startPricing(s);
    return true;
}

}  // namespace zt
