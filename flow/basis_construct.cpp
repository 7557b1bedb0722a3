// A linear-programming basis from an optimal flow: a spanning tree over the
// nodes and the root whose edges are basic real arcs and basic row slacks
// (a slack joins its node to the root), chosen by reduced cost.  Where an
// arc or slack can join only at a nonzero reduced cost, the potentials of a
// whole component move so that it prices at zero.  The component that holds
// the root never moves: the root's potential is fixed, and so are the
// potentials of every node already tied to it, so basic arcs keep reduced
// cost zero and basic slacks a zero dual.
#include <cmath>

#include "flow/lp.h"
#include "flow/mcf_numerics.h"
#include "graph/graph_mem.h"
#include "graph/union_find.h"

namespace zt {

namespace {

using ztg::allocArray;
using ztg::poolFree;

struct Construction {
    MCF *r;
    const McfOptions *o;
    Environment *env;
    int32_t rows;  // nodeNumNoDum: rows, and the root's index
    uint64_t m, M;
    double tolB, feasTol;
    McfPoll *poll;  // the whole network's stop, or null
    double *piNew = nullptr;
    int8_t *stateNew = nullptr;
    // The candidates are the real arcs at a bound that the pass over the arcs
    // strictly inside their bounds reached: those with resGDir 1 or -1, in
    // arc order.  They are found in resGDir itself
    // (one byte per arc) rather than copied into a list of their own.
    int8_t *resGDir = nullptr;
    uint64_t candEnd = 0;  // one past the last arc that pass reached
    int32_t *uf = nullptr;
    int32_t joined = 0;
    // The arcs and rows the last round looked at
    uint64_t roundArcs = 0, roundRows = 0;
    int32_t shifts = 0;  // components shifted: each adds to the potentials' rounding

    ~Construction() {
        poolFree(env, piNew);
        poolFree(env, stateNew);
        poolFree(env, resGDir);
        poolFree(env, uf);
    }
    template <typename F, typename... Args>
    void trace(int32_t level, const F &f, Args... args) const {
        Mcf_Trace(o, level, f, args...);
    }
    bool tracing(int32_t level) const { return Mcf_Tracing(o, level); }

    int32_t src(uint64_t arc) const { return r->arcs._source[arc]; }
    int32_t tgt(uint64_t arc) const { return r->arcs._target[arc]; }
    double rc(uint64_t arc) const { return r->arcs._cost[arc] + piNew[src(arc)] - piNew[tgt(arc)]; }
    int32_t find(int32_t node) { return Mcf_UfFind(node + 1, uf); }
    int32_t rootSet() { return Mcf_UfFind(rows + 1, uf); }
    void join(int32_t from, int32_t to) {
        Mcf_UfUnion(from + 1, to + 1, uf);
        ++joined;
    }
    bool complete() const { return joined >= rows; }
    bool stopped() const { return poll != nullptr && poll->stopped(); }
    bool candidate(uint64_t arc) const { return resGDir[arc] == 1 || resGDir[arc] == -1; }
    // The candidate's reduced cost in its free direction.
    double current(uint64_t arc) const {
        const double v = rc(arc);
        return resGDir[arc] == 1 ? v : -v;
    }

    // Over the nodes of the two sets, those whose supply constraints are all
    // tight at bounds that sum to zero may move (1 source side, 2 target
    // side, 0 neither); the set holding the root never qualifies.
    int32_t canShift(int32_t compS, int32_t compT) {
        struct Side {
            int32_t count = 0, eg = 0, el = 0;
            double lb = 0.0, ub = 0.0;
        } s, t;
        const uint8_t *type = r->balanceType;
        for (int32_t k = 0; k < rows; ++k) {
            const int32_t c = find(k);
            Side *side = c == compS ? &s : (c == compT ? &t : nullptr);
            if (side == nullptr) continue;
            ++side->count;
            if (type[k] == 'E' || type[k] == 'G') ++side->eg;
            if (type[k] == 'E' || type[k] == 'L') ++side->el;
            side->lb += r->supply.lb[k];
            side->ub += r->supply.ub[k];
        }
        const int32_t fixedSet = rootSet();
        auto ok = [&](const Side &x, int32_t comp) {
            if (comp == fixedSet) return false;
            if (x.eg == x.count && std::fabs(x.lb) <= feasTol) return true;
            return x.el == x.count && std::fabs(x.ub) <= feasTol;
        };
        if (ok(s, compS)) return 1;
        if (ok(t, compT)) return 2;
        return 0;
    }

    void shiftComponent(int32_t node) {
        ++shifts;
        const double d = piNew[node];
        const int32_t comp = find(node);
        if (tracing(kTraceDetail))
            for (int32_t k = 0; k < r->nodeNum; ++k)
                trace(kTraceDetail, u"C Construct basis pi[%d]=%g (before/node)", k, piNew[k]);
        for (int32_t k = 0; k < r->nodeNum; ++k) {
            if (k == rows || find(k) != comp) continue;
            piNew[k] -= d;
            trace(kTraceDetail, u"C pShift node %d in compId", k);
        }
    }

    // side: 1 source, 2 target, 0 chosen here: never the root's set, else
    // the smaller one (the source side on a tie).
    void shiftForArc(uint64_t arc, int32_t side) {
        ++shifts;
        const int32_t s = src(arc), t = tgt(arc);
        const int32_t compS = find(s), compT = find(t), fixedSet = rootSet();
        bool sourceSide;
        if (side == 1) sourceSide = true;
        else if (side == 2) sourceSide = false;
        else if (compS == fixedSet) sourceSide = false;
        else if (compT == fixedSet) sourceSide = true;
        else {
            int32_t ns = 0, nt = 0;
            for (int32_t k = 0; k < rows; ++k) {
                const int32_t c = find(k);
                ns += c == compS;
                nt += c == compT;
            }
            sourceSide = ns <= nt;
        }
        if (tracing(kTraceDetail))
            for (int32_t k = 0; k < rows; ++k)
                trace(kTraceDetail, u"S Construct basis pi[%d]=%g (before)", k, piNew[k]);
        const int32_t comp = sourceSide ? compS : compT;
        const double shift = sourceSide ? piNew[t] - r->arcs._cost[arc] - piNew[s]
                                        : r->arcs._cost[arc] + piNew[s] - piNew[t];
        trace(kTraceDetail,
              sourceSide ? u"S pShift=%g cost[%d]=%g pi[s=%d]=%g pi[t=%d]=%g"
                         : u"T pShift=%g cost[%d]=%g pi[s=%d]=%g pi[t=%d]=%g",
              shift, Mcf_I32(arc), r->arcs._cost[arc], s, piNew[s], t, piNew[t]);
        for (int32_t k = 0; k < rows; ++k) {
            if (find(k) != comp) continue;
            piNew[k] += shift;
            trace(kTraceDetail,
                  sourceSide ? u"S pShift node %d in compS" : u"T pShift node %d in compT", k);
        }
        trace(kTraceDetail, u"pShift=%g", shift);
        if (tracing(kTraceDetail))
            for (int32_t k = 0; k < rows; ++k)
                trace(kTraceDetail, u"Construct basis pi[%d]=%g (after)", k, piNew[k]);
    }

    void traceComponents() {
        if (tracing(kTraceDetail))
            for (int32_t k = 0; k <= rows; ++k) trace(kTraceDetail, u"nn=%d comp=%d", k, find(k));
    }

    // Slacks of rows whose potential is (near) zero.
    void zeroPotentialSlacks(std::u16string_view line) {
        for (int32_t n = 0; n < rows && !complete(); ++n) {
            if (std::fabs(piNew[n]) > tolB) continue;
            const int32_t cs = find(n), ct = rootSet();
            if (cs == ct) continue;
            trace(kTraceDetail, line, n, cs, ct);
            join(n, rows);
            stateNew[m + static_cast<uint64_t>(n)] = kStateTree;
        }
    }

    uint32_t fail() {
        if (logWrites(o->logLevel, kLogDetail) && o->logDetail > 0 && o->env != nullptr &&
            o->env->journal != nullptr)
            report<0x82fff263u>(o->env, ZT_SEV_WARNING);
        return ZT_E_NOBASIS;
    }

    // The steps of run(), in the order it takes them.
    void traceSizes() const;
    uint32_t allocate();
    void joinInBoundsArcs();
    void joinInRangeSlacks();
    void joinZeroReducedCostArcs();
    uint32_t joinOneRound();
    void joinArc(uint64_t arc, bool shifted, int32_t side);
    void joinSlack(int32_t row);
    void joinZeroAfterShift();
    void traceBasis() const;
    void setNonBasicStates();
    void install();

    uint32_t run();
};

// The state every arc starts the construction in: neither basic nor at a
// bound yet.  No arc keeps it: setNonBasicStates gives every arc that did
// not become basic its bound.
constexpr int8_t kStateUnset = 2;

uint32_t Construction::run() {
    traceSizes();
    if (allocate() != ZT_OK) return ZT_E_NOMEM;
    joinInBoundsArcs();
    if (stopped()) return ZT_OK;
    trace(kTraceSummary, u"Init (in-bounds) numLinksInST=%d", joined);
    joinInRangeSlacks();
    trace(kTraceSummary, u"Init (slack in bounds) numLinksInST=%d", joined);
    joinZeroReducedCostArcs();
    trace(kTraceSummary, u"Init (redCost=0) numLinksInST=%d", joined);
    zeroPotentialSlacks(u"basis add (init) slack arc n=%d compS=%d compT=%d");
    trace(kTraceSummary, u"Init (pi=0) numLinksInST=%d", joined);
    while (!complete()) {
        const uint32_t st = joinOneRound();
        if (st != ZT_OK || stopped()) return st;
        // (its full slices of arcs were counted as it went)
        const uint64_t work = roundArcs % kMcfSlice + roundRows;
        if (poll != nullptr && poll->due(kMcfPassWork * work)) return ZT_OK;
    }
    traceBasis();
    setNonBasicStates();
    if (stopped()) return ZT_OK;
    install();
    return ZT_OK;
}

// The sizes, at trace level 2
void Construction::traceSizes() const {
    trace(kTraceDetail, u"Construct Basis compId = %d", r->compIndex);
    trace(kTraceDetail, u"numLinksB    = %d", Mcf_I32(m));
    trace(kTraceDetail, u"numNodesB    = %d", rows);
    trace(kTraceDetail, u"numNodesI    = %d", rows + 1);
    trace(kTraceDetail, u"numLinksI    = %d", Mcf_I32(M));
    trace(kTraceDetail, u"dummyNodeMine= %d", r->addedArt != 0 ? rows : -1);
    trace(kTraceDetail, u"_root        = %d", rows);
}

// Working copies of the potentials and states, the union-find
uint32_t Construction::allocate() {
    piNew = allocArray<double>(env, static_cast<uint64_t>(rows) + 1, false);
    stateNew = allocArray<int8_t>(env, M, false);
    resGDir = allocArray<int8_t>(env, m, true);
    uf = allocArray<int32_t>(env, static_cast<uint64_t>(rows) + 2, true);
    if (!piNew || !stateNew || !resGDir || !uf) return ZT_E_NOMEM;
    for (int32_t k = 0; k <= rows; ++k) piNew[k] = r->tree._pi[k];
    for (uint64_t a = 0; a < M; ++a) stateNew[a] = kStateUnset;
    return ZT_OK;
}

// Arcs strictly inside their bounds; each arc this pass reaches gets its
// free directions in resGDir
void Construction::joinInBoundsArcs() {
    for (uint64_t a = 0; a < m && !complete(); ++a) {
        if (Mcf_SliceDue(poll, a, kMcfPassWork)) return;
        candEnd = a + 1;
        const double flow = r->arcs._flow[a], up = r->arcs._upper[a], lo = Mcf_LowerOf(r, a);
        int8_t g = up - flow > tolB ? 1 : 0;
        if (flow - lo > tolB) g = g == 1 ? 2 : -1;
        resGDir[a] = g;
        trace(kTraceDetail,
              u"Construct basis arc i=%d s=%d t=%d resGDir=%d flow=%g upper=%g lower=%g",
              Mcf_I32(a), src(a), tgt(a), static_cast<int32_t>(g), flow, up, lo);
        if (g == 2) {
            stateNew[a] = kStateTree;
            const int32_t cs = find(src(a)), ct = find(tgt(a));
            if (cs != ct) {
                trace(kTraceDetail, u"basis add (init) arc i=%d s=%d t=%d compS=%d compT=%d",
                      Mcf_I32(a), src(a), tgt(a), cs, ct);
                join(src(a), tgt(a));
            }
        }
    }
}

// Slacks of rows strictly inside their ranges
void Construction::joinInRangeSlacks() {
    for (int32_t n = 0; n < rows && !complete(); ++n) {
        const double act = r->rowAct[n];
        if (!(r->supply.lb[n] + tolB < act && act < r->supply.ub[n] - tolB)) continue;
        const int32_t cs = find(n), ct = rootSet();
        if (cs == ct) continue;
        trace(kTraceDetail, u"basis add (in-bounds) slack arc n=%d compS=%d compT=%d", n, cs, ct);
        join(n, rows);
        stateNew[m + static_cast<uint64_t>(n)] = kStateTree;
    }
}

// Arcs at a bound with zero reduced cost; the potentials are still those
// of the first pass, so a reduced cost computed now is the one it saw
void Construction::joinZeroReducedCostArcs() {
    for (uint64_t a = 0; a < candEnd && !complete(); ++a) {
        if (!candidate(a)) continue;
        const double redCost = current(a);
        trace(kTraceDetail, u"Construct basis arc i=%d s=%d t=%d redCost=%g", Mcf_I32(a), src(a),
              tgt(a), redCost);
        if (redCost > tolB) continue;
        const int32_t cs = find(src(a)), ct = find(tgt(a));
        if (cs == ct) continue;
        stateNew[a] = kStateTree;
        trace(kTraceDetail, u"basis add (init0) arc i=%d s=%d t=%d compS=%d compT=%d", Mcf_I32(a),
              src(a), tgt(a), cs, ct);
        join(src(a), tgt(a));
    }
}

// One join: the candidate arc or slack of the smallest reduced cost joins,
// shifting potentials where that cost is not zero
uint32_t Construction::joinOneRound() {
    trace(kTraceSummary, u"numLinksInST=%d", joined);
    int64_t minI = -1;
    double minRedCost = kMcfInf;
    roundArcs = candEnd;
    roundRows = 0;
    for (uint64_t a = 0; a < candEnd; ++a) {
        if (Mcf_SliceDue(poll, a, kMcfPassWork)) return ZT_OK;
        if (!candidate(a)) continue;
        const int32_t cs = find(src(a)), ct = find(tgt(a));
        if (cs != ct) {
            const double v = current(a);
            if (v < minRedCost) {
                minI = static_cast<int64_t>(a);
                minRedCost = v > 0.0 ? v : 0.0;
                trace(kTraceSteps, u"minI = %lld minRedCost = %g", minI, minRedCost);
            }
            trace(kTraceSteps,
                  resGDir[a] == 1 ? u"arc i=%d (%d,%d) comp (%d,%d) FWD flow=%g redCost=%g"
                                  : u"arc i=%d (%d,%d) comp (%d,%d) BACK flow=%g redCost=%g",
                  Mcf_I32(a), src(a), tgt(a), cs, ct, r->arcs._flow[a], v);
        }
        if (minRedCost <= tolB) {
            roundArcs = a + 1;
            break;
        }
    }
    if (minRedCost > tolB && rows > 0) {
        roundRows = static_cast<uint64_t>(rows);
        const int32_t fixedSet = rootSet();
        for (int32_t n = 0; n < rows; ++n) {
            if (find(n) == fixedSet) continue;
            if (std::fabs(piNew[n]) < minRedCost) {
                minI = static_cast<int64_t>(m) + n;
                minRedCost = std::fabs(piNew[n]);
                trace(kTraceSteps, u"minI = %lld minRedCost = %g", minI, minRedCost);
            }
            trace(kTraceSteps, u"slack arc n=%d pi=%g", n, piNew[n]);
        }
    }
    if (minI < 0) return fail();
    trace(kTraceSteps, u"Best minI = %lld minRedCost = %g", minI, minRedCost);
    const bool shifted = minRedCost > tolB;
    if (static_cast<uint64_t>(minI) < m) {
        const auto a = static_cast<uint64_t>(minI);
        int32_t side = 0;
        if (shifted && r->allowShift == 0) {
            const int32_t cs = find(src(a)), ct = find(tgt(a));
            traceComponents();
            side = canShift(cs, ct);
            trace(kTraceDetail, u"canShift=%d minI=%d compS=%d compT=%d", side, Mcf_I32(minI), cs,
                  ct);
            if (side == 0) return fail();
        }
        joinArc(a, shifted, side);
    } else {
        const auto n = static_cast<int32_t>(static_cast<uint64_t>(minI) - m);
        if (shifted) {
            if (r->allowShift == 0) {
                const int32_t cs = find(n), ct = rootSet();
                traceComponents();
                const int32_t side = canShift(cs, ct);
                trace(kTraceDetail, u"canShift=%d n=%d compS=%d", side, n, cs);
                if (side != 1) return fail();
            }
            shiftComponent(n);
        }
        joinSlack(n);
    }
    if (shifted && r->allowShift != 0) joinZeroAfterShift();
    return ZT_OK;
}

// The chosen arc joins, its potentials shifted first when its reduced cost
// is not zero (side as shiftForArc takes it); the components traced are
// those before the shift.
void Construction::joinArc(uint64_t arc, bool shifted, int32_t side) {
    const int32_t cs = find(src(arc)), ct = find(tgt(arc));
    if (shifted) shiftForArc(arc, side);
    trace(kTraceDetail,
          u"Construct basis add arc i=%d s=%d t=%d compS=%d compT=%d by a shift of potentials",
          Mcf_I32(arc), src(arc), tgt(arc), cs, ct);
    stateNew[arc] = kStateTree;
    join(src(arc), tgt(arc));
}

// The chosen slack joins, its component already shifted.
void Construction::joinSlack(int32_t row) {
    const int32_t cs = find(row), ct = rootSet();
    trace(kTraceDetail,
          u"Construct basis add slack arc n=%d compS=%d compT=%d by a shift of potentials", row, cs,
          ct);
    join(row, rows);
    stateNew[m + static_cast<uint64_t>(row)] = kStateTree;
}

// After a shift, the arcs and slacks it brought to zero reduced cost
void Construction::joinZeroAfterShift() {
    for (uint64_t a = 0; a < candEnd && !complete(); ++a) {
        if (!candidate(a)) continue;
        const int32_t cs = find(src(a)), ct = find(tgt(a));
        if (cs == ct || current(a) > tolB) continue;
        trace(kTraceDetail, u"basis add (redcost0) arc i=%d s=%d t=%d compS=%d compT=%d",
              Mcf_I32(a), src(a), tgt(a), cs, ct);
        stateNew[a] = kStateTree;
        join(src(a), tgt(a));
    }
    trace(kTraceSummary, u"(redCost=0) numLinksInST=%d", joined);
    zeroPotentialSlacks(u"basis add (pi=0) slack arc n=%d compS=%d compT=%d");
    trace(kTraceSummary, u"Init (pi=0) numLinksInST=%d", joined);
}

// The basis listing, at trace level 3
void Construction::traceBasis() const {
    if (!tracing(kTraceSteps)) return;
    int32_t nBasics = 0;
    for (uint64_t p = 0; p < m; ++p) {
        const auto a = static_cast<uint64_t>(r->arcId[p]);
        if (stateNew[a] != kStateTree) continue;
        ++nBasics;
        trace(kTraceSteps, u"nBasics=%d col a=%d i=%d basic src=%d tar=%d", nBasics, Mcf_I32(p),
              Mcf_I32(a), src(a), tgt(a));
    }
    for (int32_t n = 0; n < rows; ++n) {
        const uint64_t e = m + static_cast<uint64_t>(n);
        if (stateNew[e] != kStateTree) continue;
        ++nBasics;
        trace(kTraceSteps, u"nBasics=%d ART col i=%d n=%d basic src=%d tar=%d pi=%g", nBasics,
              Mcf_I32(e), n, src(e), tgt(e), piNew[n]);
    }
}

// The states of the nonbasic arcs, by their flows, or by their reduced
// costs where the flow is strictly inside its bounds
void Construction::setNonBasicStates() {
    const bool detailLines = tracing(kTraceDetail);
    for (uint64_t a = 0; a < M; ++a) {
        if (Mcf_SliceDue(poll, a, kMcfPassWork)) return;
        const double flow = r->arcs._flow[a];
        if (stateNew[a] == kStateTree) {
            if (detailLines)
                trace(kTraceDetail, u"basic i:%d src:%d tgt:%d flow:%g", Mcf_I32(a), src(a), tgt(a),
                      flow);
            continue;
        }
        const double lo = a < m ? Mcf_LowerOf(r, a) : 0.0;
        const double up = a < m ? r->arcs._upper[a] : r->arcs._cap[a];
        int8_t s;
        if (flow <= lo) {
            s = kStateLower;
        } else if (flow >= up) {
            s = kStateUpper;
        } else {
            const double v = rc(a);
            s = v > 0 ? kStateLower : kStateUpper;
            if (detailLines)
                trace(kTraceDetail,
                      u"fixed case i:%d src:%d tgt:%d _flow=%g lower=%g upper=%g piNew[src]=%g "
                      u"piNew[tgt]=%g redCost=%g",
                      Mcf_I32(a), src(a), tgt(a), flow, lo, up, piNew[src(a)], piNew[tgt(a)], v);
        }
        stateNew[a] = s;
        if (detailLines)
            trace(kTraceDetail,
                  u"Non-Basic i:%d src:%d tgt:%d flow:%g lower:%g upper:%g stateNew:%d", Mcf_I32(a),
                  src(a), tgt(a), flow, lo, up, static_cast<int32_t>(s));
    }
}

// The reduced costs of the basic arcs and the new potentials (trace level
// 2), and the new basis in force
void Construction::install() {
    if (tracing(kTraceDetail)) {
        for (uint64_t a = 0; a < m; ++a)
            if (stateNew[a] == kStateTree)
                trace(kTraceDetail, u"Construct basis redCost(%d,%d)=%g redG=%d", src(a), tgt(a),
                      rc(a), static_cast<int32_t>(resGDir[a]));
        for (int32_t k = 0; k <= rows; ++k)
            trace(kTraceDetail, u"Construct basis new pi[%d]=%g", k, piNew[k]);
    }
    for (uint64_t a = 0; a < M; ++a) r->arcs._state[a] = stateNew[a];
    double largest = 0.0;
    for (int32_t k = 0; k <= rows; ++k) {
        r->tree._pi[k] = piNew[k];
        largest = std::fmax(largest, std::fabs(piNew[k]));
    }
    // A shift is a cost and two potentials summed, then added to each
    // potential of its component: three roundings of values within a cost
    // and two potentials, once per shift a potential took part in.
    if (shifts > 0)
        r->potentialRounding +=
            Rounding_Gamma(3.0 * shifts) * (2.0 * largest + std::fmax(r->costMax, 0.0));
}

}  // namespace

int32_t Mcf_UfFind(int32_t x, int32_t *uf) noexcept { return ztg::ufFind(uf, x); }

void Mcf_UfUnion(int32_t a, int32_t b, int32_t *uf) noexcept { ztg::ufUnite(uf, a, b); }

uint32_t Mcf_ConstructBasis(MCF *r, const McfOptions *o, McfPoll *poll) noexcept {
    if (r == nullptr || o == nullptr || r->built == 0) return ZT_E_INVALID;
    Construction c{r,
                   o,
                   o->env,
                   r->nodeNumNoDum,
                   r->arcNum,
                   r->allArcNum,
                   Mcf_BasisTol(r->costMax, o->optTol),
                   o->feasTol,
                   poll};
    return c.run();
}

}  // namespace zt
