// Loading a network held in NetArrays into a flow record: the split into
// weakly connected components (one record per component) and the build of
// one network, which allocates the record's arrays, places the arcs in a
// mixed order and reads costs, arc bounds and node supply ranges, refusing
// missing, oversized or not-a-number values with a status and a message.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "algorithms/components.h"
#include "base/text.h"
#include "flow/mcf.h"
#include "frame/kind_table.h"
#include "graph/graph_mem.h"
#include "graph/union_find.h"

namespace zt {

namespace {

using ztg::allocArray;
using ztg::poolFree;

// Bits 40 to 47 of a missing value name it.
uint8_t missingKind(double v) {
    return static_cast<uint8_t>((std::bit_cast<uint64_t>(v) >> 40) & 0xFF);
}
constexpr uint8_t kKindPlain = 0xD1;
constexpr uint8_t kKindM = 0xB2;
constexpr uint8_t kKindI = 0xB6;

bool isNaN(double v) { return v != v; }

// A present value the build refuses as too large: above the limit, or a
// not-a-number pattern that is no missing value.
bool tooLarge(double v) { return isNaN(v) || std::fabs(v) > kMcfValueLimit; }

// How the build reads one cost or arc bound; the loops of the build call
// these, Mcf_ReadCost, Mcf_ReadLower and Mcf_ReadUpper answer the same.
inline McfValue readCost(double raw) {
    if (IsMissing(raw)) return McfValue{0.0, {ZT_MCF_STATUS_MISSING_COST, 0x82fff102u}};
    if (tooLarge(raw)) return McfValue{0.0, {ZT_MCF_STATUS_TOO_LARGE, 0x82fff0fau}};
    return McfValue{raw, {}};
}

inline McfValue readLower(double raw) {
    if (IsMissing(raw)) {
        const uint8_t kind = missingKind(raw);
        if (kind == kKindM || kind == kKindI)
            return McfValue{0.0, {ZT_MCF_STATUS_INFINITE_BOUND, 0x82fff265u}};
        return McfValue{0.0, {}};
    }
    if (tooLarge(raw)) return McfValue{0.0, {ZT_MCF_STATUS_TOO_LARGE, 0x82fff0ffu}};
    return McfValue{raw, {}};
}

inline McfValue readUpper(double raw) {
    if (IsMissing(raw)) return McfValue{missingKind(raw) == kKindM ? -kMcfInf : kMcfInf, {}};
    if (tooLarge(raw)) return McfValue{0.0, {ZT_MCF_STATUS_TOO_LARGE, 0x82fff100u}};
    return McfValue{raw, {}};
}

template <uint32_t Id>
void reportRefusal(const McfOptions *o) {
    if constexpr (Id == 0x82fff102u || Id == 0x82fff265u || Id == 0x82fff266u)
        report<Id>(o->env, ZT_SEV_ERROR);
    else report<Id>(o->env, ZT_SEV_ERROR, kMcfValueLimit);
}

// The refusal stays with the record: a re-solve answers it again.
void refuse(MCF *r, const McfOptions *o, McfRefusal refusal) {
    Mcf_ReportRefusal(o, refusal.message);
    r->solverStatus = refusal.status;
    r->buildStatus = refusal.status;
}

// Arrays of one record from the options' pool.  Only the supply ranges and
// balance types start zero-filled: every other array is written in full by
// the build or the set-up before it is read (the result getters read
// flows, potentials and activities as zeros until a set-up ran, see setUp).
bool allocateArrays(MCF *r, Environment *env, int32_t nodeCount, uint64_t arcCount, bool lower) {
    const uint64_t arcCapacity = Mcf_ArcCapacity(arcCount, nodeCount);
    const uint64_t nodes = static_cast<uint64_t>(nodeCount) + 1;
    r->arcId = allocArray<int32_t>(env, arcCount, false);
    r->arcs._source = allocArray<int32_t>(env, arcCapacity, false);
    r->arcs._target = allocArray<int32_t>(env, arcCapacity, false);
    r->arcs._lower = lower ? allocArray<double>(env, arcCount, false) : nullptr;
    r->arcs._upper = allocArray<double>(env, arcCount, false);
    r->arcs._cap = allocArray<double>(env, arcCapacity, false);
    r->arcs._cost = allocArray<double>(env, arcCapacity, false);
    r->arcs._flow = allocArray<double>(env, arcCapacity, false);
    r->tree._pi = allocArray<double>(env, nodes, false);
    r->rowAct = allocArray<double>(env, nodes, false);
    r->supplyOrig.lb = allocArray<double>(env, nodes, true);
    r->supplyOrig.ub = allocArray<double>(env, nodes, true);
    r->supply.lb = allocArray<double>(env, nodes, true);
    r->supply.ub = allocArray<double>(env, nodes, true);
    r->maxFlow = allocArray<double>(env, nodes, false);
    r->tree._parent = allocArray<int32_t>(env, nodes, false);
    r->tree._thread = allocArray<int32_t>(env, nodes, false);
    r->tree._thread_back = allocArray<int32_t>(env, nodes, false);
    r->tree._subtree_size = allocArray<int32_t>(env, nodes, false);
    r->tree._subtree_last = allocArray<int32_t>(env, nodes, false);
    r->tree._pred_arc = allocArray<int32_t>(env, nodes, false);
    r->tree._pred_sign = allocArray<int8_t>(env, nodes, false);
    r->balanceType = allocArray<uint8_t>(env, static_cast<uint64_t>(nodeCount), true);
    r->arcs._state = allocArray<int8_t>(env, arcCapacity, false);
    r->tree.path = allocArray<int32_t>(env, 2 * nodes, false);
    uint32_t st = ZT_OK;
    r->tree.changedThreads = IntArray_Create(env, nodes, &st);
    return r->arcId && r->arcs._source && r->arcs._target && (!lower || r->arcs._lower) &&
           r->arcs._upper && r->arcs._cap && r->arcs._cost && r->arcs._flow && r->tree._pi &&
           r->rowAct && r->supplyOrig.lb && r->supplyOrig.ub && r->supply.lb && r->supply.ub &&
           r->maxFlow && r->tree._parent && r->tree._thread && r->tree._thread_back &&
           r->tree._subtree_size && r->tree._subtree_last && r->tree._pred_arc &&
           r->tree._pred_sign && r->balanceType && r->arcs._state && r->tree.path &&
           r->tree.changedThreads;
}

// The mixing step: max(3, trunc(sqrt(arcs * arcs / nodes))), in double precision.
uint64_t mixingStep(uint64_t arcs, int32_t nodes) {
    if (nodes <= 0) return 3;
    const double a = static_cast<double>(arcs);
    const double s = std::trunc(std::sqrt(a * a / static_cast<double>(nodes)));
    if (!(s > 3.0)) return 3;
    if (s >= 9.0e18) return UINT64_MAX / 4;
    return static_cast<uint64_t>(s);
}

// The supply range of one node from its two weights.  Missing lower ends
// read 0 (M and I read minus and plus infinity); a missing upper end reads
// 0 when both ends are the plain missing value, else minus infinity for M
// and plus infinity for any other kind.
struct SupplyRead {
    double s, t;
    McfRefusal refusal;  // status 0, or the refusal of a too large lower or upper end
};
constexpr McfRefusal kLowerSupplyTooLarge{ZT_MCF_STATUS_TOO_LARGE, 0x82fff0fcu};
constexpr McfRefusal kUpperSupplyTooLarge{ZT_MCF_STATUS_TOO_LARGE, 0x82fff0feu};
SupplyRead readSupply(const NetArrays *na, int32_t node) {
    SupplyRead out{0.0, 0.0, {}};
    const double rawS = na->nodeWeight != nullptr ? na->nodeWeight[node] : kMissing;
    double s;
    if (IsMissing(rawS)) {
        const uint8_t kind = missingKind(rawS);
        s = kind == kKindM ? -kMcfInf : (kind == kKindI ? kMcfInf : 0.0);
    } else {
        if (tooLarge(rawS)) {
            out.refusal = kLowerSupplyTooLarge;
            return out;
        }
        s = rawS;
    }
    double t;
    if (na->nodeWeight2 == nullptr) {
        t = s;
    } else {
        const double rawT = na->nodeWeight2[node];
        if (IsMissing(rawT)) {
            const uint8_t kindT = missingKind(rawT);
            const bool bothPlain =
                IsMissing(rawS) && missingKind(rawS) == kKindPlain && kindT == kKindPlain;
            t = bothPlain ? 0.0 : (kindT == kKindM ? -kMcfInf : kMcfInf);
        } else {
            if (tooLarge(rawT)) {
                out.refusal = kUpperSupplyTooLarge;
                return out;
            }
            t = rawT;
        }
    }
    out.s = s;
    out.t = t;
    return out;
}

// Calls f(i, p) for every input arc i and its mixed position p.  Runs start
// at 0, 1, 2, ... and step by `step`; run j holds the input arcs from
// runStart(j) on.  Sixteen neighbouring runs are walked side by side, so
// that consecutive calls write neighbouring positions.  After each such
// group, goOn(arcs of the group) tells whether to go on.
template <typename F, typename GoOn>
bool forEachMixed(uint64_t arcs, const McfMixing &mix, F &&f, GoOn &&goOn) {
    if (arcs == 0) return true;
    const uint64_t step = mix.step;
    const uint64_t runs = std::min(step, arcs);
    const uint64_t q = mix.q, rem = mix.rem;
    constexpr uint64_t kBlock = 16;
    for (uint64_t jb = 0; jb < runs; jb += kBlock) {
        const uint64_t je = std::min(jb + kBlock, runs);
        uint64_t start[kBlock] = {}, count[kBlock] = {};
        uint64_t group = 0;
        for (uint64_t j = jb; j < je; ++j) {
            count[j - jb] = q + (j < rem ? 1 : 0);
            start[j - jb] = mix.runStart(j);
            group += count[j - jb];
        }
        // every run of the group holds q arcs, the first rem runs one more
        for (uint64_t k = 0; k <= q; ++k) {
            const uint64_t base = k * step;
            const uint64_t end = k < q ? je : std::min(je, rem);
            for (uint64_t j = jb; j < end; ++j) f(start[j - jb] + k, j + base);
        }
        if (!goOn(group)) return false;
    }
    return true;
}

// The mixed order scatters the loading's writes over the whole of its
// arrays: its first group of runs would fault in every page of them, some
// 30 bytes per arc, tenths of a second on millions of arcs without a
// reading of the stop.  A network whose loading reads the stop faults them
// in first, one byte per page, reading the stop between slices of pages
// (the bytes are written again by the loading or the set-up).
constexpr uint64_t kPageBytes = 4096;
constexpr uint64_t kFaultSliceBytes = uint64_t{16} << 20;
constexpr uint64_t kPageWork = 1024;  // one page faulted in, in arcs priced

template <typename T>
bool faultIn(T *array, uint64_t count, McfPoll &poll) {
    auto *bytes = reinterpret_cast<volatile unsigned char *>(array);
    const uint64_t size = count * sizeof(T);
    for (uint64_t at = 0; at < size; at += kPageBytes) {
        bytes[at] = 0;
        if (at % kFaultSliceBytes == kFaultSliceBytes - kPageBytes &&
            poll.due(kPageWork * (kFaultSliceBytes / kPageBytes)))
            return false;
    }
    return true;
}

// False when a stop was read.
bool faultInLoadedArrays(MCF *r, uint64_t arcCount, int32_t nodeCount, MCF *meter,
                         const McfOptions *o) {
    McfPoll poll = Mcf_Poll(meter, o);
    const uint64_t capacity = Mcf_ArcCapacity(arcCount, nodeCount);
    return faultIn(r->arcId, arcCount, poll) && faultIn(r->arcs._source, capacity, poll) &&
           faultIn(r->arcs._target, capacity, poll) && faultIn(r->arcs._cost, capacity, poll) &&
           faultIn(r->arcs._upper, arcCount, poll) &&
           (r->arcs._lower == nullptr || faultIn(r->arcs._lower, arcCount, poll));
}

// The weakly connected components of the split.  Most networks are
// connected, and a union-find knows that as soon as its joins reach n - 1:
// the links after that point change nothing, and one component needs no
// labels.  A network of several components is labelled from the same sets,
// the components numbered by their lowest node.  A stop read as the links
// are joined leaves no components (count 0).  Arrays not yet checked are
// checked first.
struct Split {
    int32_t count = 0;
    int32_t *component = nullptr;  // per node; null for one component
    uint32_t run(Environment *env, const NetArrays *na, bool checked, McfPoll &poll) {
        if (!checked && !NetArrays_Sound(na)) return ZT_E_INVALID;
        const int32_t n = na->nodeCount;
        const uint64_t m = na->linkCount;
        int32_t *parents = allocArray<int32_t>(env, static_cast<uint64_t>(n) + 1, true);
        if (parents == nullptr) return outOfMemory(env);
        const int32_t *tails = na->tails, *heads = na->heads;
        int32_t joins = 0;
        for (uint64_t e = 0; e < m && joins < n - 1; ++e) {
            if (Mcf_SliceDue(&poll, e, kMcfPassWork)) break;
            joins += ztg::ufUnite(parents, tails[e] + 1, heads[e] + 1) ? 1 : 0;
        }
        uint32_t st = ZT_OK;
        if (poll.stopped()) {
            count = 0;
        } else if (joins >= n - 1) {
            count = n > 0 ? 1 : 0;
        } else {
            component = allocArray<int32_t>(env, static_cast<uint64_t>(n), false);
            st = component == nullptr ? ZT_E_NOMEM
                                      : ConComp_LabelSets(env, n, parents, component, &count);
        }
        poolFree(env, parents);
        return st == ZT_OK ? st : outOfMemory(env);
    }
    // A split out of memory says so, as the components do.
    static uint32_t outOfMemory(Environment *env) {
        report<ZT_E_NOMEM>(env, ZT_SEV_ERROR);
        return ZT_E_NOMEM;
    }
};

// The working arrays of the split into components, freed on every return.
struct SplitWork {
    Environment *env;
    Split split{};
    int32_t *nodesOf = nullptr;     // per component
    uint64_t *arcsOf = nullptr;     // per component
    int32_t *localIndex = nullptr;  // per node
    ~SplitWork() {
        poolFree(env, split.component);
        poolFree(env, nodesOf);
        poolFree(env, arcsOf);
        poolFree(env, localIndex);
    }
};

// The arcs of one build: their ends, costs and bounds read from the input
// into a built record.  Arc mixing places input arc i at position arcId[i];
// costs and bounds are then read in input order, the first refused value
// stopping the loading (the arcs from it on keep cost 1.0 and bounds 0 and
// 1e20).  Everything is written in one pass in the mixed order, blocked so
// that the scattered writes fill whole cache lines.  With costs and upper
// bounds given (and no lines of the upper bounds to write) that pass also
// checks the values and takes the cost range, which does not depend on the
// order; only a network with a refused value is checked in input order
// first and written again.
struct ArcLoad {
    const NetArrays *na;
    MCF *r;
    const McfOptions *o;
    bool whole;                 // the whole network, else one component
    const int32_t *localIndex;  // of a component: local index of each node
    uint64_t arcCount;
    McfMixing mix;
    // The first arc of each kind of value that the loading leaves unread
    uint64_t costEnd = arcCount, lowerEnd = arcCount, upperEnd = arcCount;
    int32_t haveLower = 0;
    bool refused = false;  // a checking pass saw a refused value
    // The whole network's record, which reads the clock and the interrupt
    // check as the loading goes (a component is read between components);
    // a stop ends the loading with its status in stop.
    MCF *meter = nullptr;
    bool stopped = false;
    int32_t stop = ZT_STATUS_NOT_SOLVED;
    double costMin = kMcfInf, costMax = -kMcfInf;

    uint64_t linkOf(uint64_t i) const { return whole ? i : static_cast<uint64_t>(r->origArc[i]); }

    // One loop per case, so that the per-arc work holds no test that the
    // case decides (a component maps its arcs and nodes through origArc and
    // localIndex): a whole network reads its links and nodes as they are,
    // with no refusal every cost and upper bound present is read, and a
    // checking pass looks at every value for a refusal and the cost range.
    template <bool kWhole, bool kPlain, bool kCheck>
    void loadMixed() {
        const int32_t *tails = na->tails;
        const int32_t *heads = na->heads;
        const double *cost = na->cost;
        const double *lower = na->lower;
        const double *upper = na->upper;
        int32_t *arcId = r->arcId;
        int32_t *src = r->arcs._source;
        int32_t *tgt = r->arcs._target;
        double *c = r->arcs._cost;
        double *lo = r->arcs._lower;
        double *up = r->arcs._upper;
        const int64_t *origArc = r->origArc;
        const int32_t *local = localIndex;
        // The loop's own copies of what it updates or reads at every arc
        const uint64_t costStop = costEnd, lowerStop = lowerEnd, upperStop = upperEnd;
        int32_t lowerSeen = 0;
        bool refusedSeen = false;
        double least = costMin, most = costMax;
        auto goOn = [&](uint64_t arcs) {
            stopped = meter != nullptr && Mcf_StopDue(meter, o, kMcfPassWork * arcs, &stop);
            return !stopped;
        };
        forEachMixed(
            arcCount, mix,
            [&](uint64_t i, uint64_t p) {
                arcId[i] = static_cast<int32_t>(p);
                const uint64_t link = kWhole ? i : static_cast<uint64_t>(origArc[i]);
                src[p] = kWhole ? tails[link] : local[tails[link]];
                tgt[p] = kWhole ? heads[link] : local[heads[link]];
                if constexpr (kPlain) c[p] = cost[link];
                else c[p] = cost != nullptr && i < costStop ? cost[link] : 1.0;
                // A value of an ordinary magnitude (as nearly all are) is
                // read as it is; only the others are told apart.  Every
                // cost of another magnitude (a missing value or a NaN among
                // them) is refused, and the cost range of a network with a
                // refused value is taken again.
                if constexpr (kCheck) {
                    const double a = std::fabs(cost[link]);
                    refusedSeen |= !(a <= kMcfValueLimit);
                    if (a > kMcfZero && a < least) least = a;
                    if (a > most) most = a;
                }
                if (lo != nullptr) {
                    double l = 0.0;
                    if constexpr (kCheck) {
                        l = lower[link];
                        if (!(std::fabs(l) <= kMcfValueLimit)) [[unlikely]] {
                            const McfValue v = readLower(l);
                            refusedSeen |= v.refusal.status != kMcfNoRefusal;
                            l = v.value;
                        }
                    } else if (i < lowerStop) {
                        l = readLower(lower[link]).value;
                    }
                    lo[p] = l;
                    if (std::fabs(l) > kMcfZero) lowerSeen = 1;
                }
                if constexpr (kPlain) {
                    double u = upper[link];
                    if (!(std::fabs(u) <= kMcfValueLimit)) [[unlikely]] {
                        const McfValue v = readUpper(u);
                        if constexpr (kCheck) refusedSeen |= v.refusal.status != kMcfNoRefusal;
                        u = v.value;
                    }
                    up[p] = u;
                } else {
                    up[p] =
                        upper != nullptr && i < upperStop ? readUpper(upper[link]).value : kMcfInf;
                }
            },
            goOn);
        haveLower = lowerSeen;
        if constexpr (kCheck) {
            refused = refusedSeen;
            costMin = least;
            costMax = most;
        }
    }
    template <bool kPlain, bool kCheck>
    void loadMixed() {
        if (whole) loadMixed<true, kPlain, kCheck>();
        else loadMixed<false, kPlain, kCheck>();
    }

    // The first refused value of one input array in input order, with the
    // arc it stands at in *end; accepted(i, value) sees every value before it.
    template <typename Read, typename Accepted>
    McfRefusal firstRefused(const double *values, Read read, uint64_t *end,
                            Accepted &&accepted) const {
        for (uint64_t i = 0; i < arcCount; ++i) {
            const McfValue v = read(values[linkOf(i)]);
            if (v.refusal.status != kMcfNoRefusal) {
                *end = i;
                return v.refusal;
            }
            accepted(i, v.value);
        }
        return McfRefusal{};
    }

    // The values in input order up to the first refused one, which the
    // answer names; at trace level 3 the upper bounds are traced as read.
    McfRefusal checkInOrder(bool traceUpper) {
        McfRefusal refusal{};
        if (na->cost != nullptr) {
            costMin = kMcfInf;
            costMax = -kMcfInf;
            refusal = firstRefused(na->cost, readCost, &costEnd, [&](uint64_t, double value) {
                const double a = std::fabs(value);
                if (a > kMcfZero && a < costMin) costMin = a;
                if (a > costMax) costMax = a;
            });
            r->costMin = costMin;
            r->costMax = costMax;
        }
        if (refusal.status != kMcfNoRefusal) lowerEnd = upperEnd = 0;
        if (refusal.status == kMcfNoRefusal && na->lower != nullptr) {
            refusal = firstRefused(na->lower, readLower, &lowerEnd, [](uint64_t, double) {});
            if (refusal.status != kMcfNoRefusal) upperEnd = 0;
        }
        if (refusal.status == kMcfNoRefusal && na->upper != nullptr) {
            refusal = firstRefused(na->upper, readUpper, &upperEnd, [&](uint64_t i, double value) {
                if (traceUpper) Mcf_Trace(o, kTraceSteps, u"a:%d linkUb:%g", Mcf_I32(i), value);
            });
        }
        return refusal;
    }

    // Loads the arcs; answers the first refused value, if any (none when a
    // stop ended the loading).
    McfRefusal run() {
        r->haveLower = 0;
        const bool traceUpper = whole && Mcf_Tracing(o, kTraceSteps);
        const bool checkAlong = na->cost != nullptr && na->upper != nullptr && !traceUpper;
        if (checkAlong) {
            loadMixed<true, true>();
            if (stopped) return McfRefusal{};
            if (!refused) {
                r->costMin = costMin;
                r->costMax = costMax;
            }
        }
        McfRefusal refusal{};
        if (!checkAlong || refused) {
            refusal = checkInOrder(traceUpper);
            const bool plain =
                refusal.status == kMcfNoRefusal && na->cost != nullptr && na->upper != nullptr;
            if (plain) loadMixed<true, false>();
            else loadMixed<false, false>();
            if (stopped) return McfRefusal{};
        }
        r->haveLower = haveLower;
        return refusal;
    }
};

// The supply range of every node, then the check that no node but the
// dummy is free (unbounded both ways); answers the first refusal, if any.
McfRefusal readSupplies(const NetArrays *na, MCF *r, int32_t nodeCount, bool whole) {
    const int32_t *origNode = whole ? nullptr : r->origNode;
    for (int32_t j = 0; j < nodeCount; ++j) {
        const SupplyRead s = readSupply(na, whole ? j : origNode[j]);
        if (s.refusal.status != kMcfNoRefusal) return s.refusal;
        r->supply.lb[j] = r->supplyOrig.lb[j] = s.s;
        r->supply.ub[j] = r->supplyOrig.ub[j] = s.t;
    }
    for (int32_t j = 0; j < r->nodeNumNoDum; ++j)
        if (r->supplyOrig.lb[j] <= -kMcfInf && r->supplyOrig.ub[j] >= kMcfInf)
            return McfRefusal{ZT_MCF_STATUS_INFINITE_BOUND, 0x82fff266u};
    return McfRefusal{};
}

}  // namespace

McfMixing Mcf_Mixing(uint64_t arcs, int32_t nodes) noexcept {
    const uint64_t step = mixingStep(arcs, nodes);
    return McfMixing{step, arcs / step, arcs % step};
}

uint32_t Mcf_EnsureLower(MCF *r) noexcept {
    if (r == nullptr) return ZT_E_INVALID;
    if (r->arcs._lower != nullptr) return ZT_OK;
    r->arcs._lower = allocArray<double>(r->env, r->arcNum, true);
    return r->arcs._lower != nullptr ? ZT_OK : ZT_E_NOMEM;
}

McfValue Mcf_ReadCost(double raw) noexcept { return readCost(raw); }

McfValue Mcf_ReadLower(double raw) noexcept { return readLower(raw); }

McfValue Mcf_ReadUpper(double raw) noexcept { return readUpper(raw); }

void Mcf_ReportRefusal(const McfOptions *o, uint32_t message) noexcept {
    if (o == nullptr) return;
    switch (message) {
    case 0x82fff102u: reportRefusal<0x82fff102u>(o); break;
    case 0x82fff0fau: reportRefusal<0x82fff0fau>(o); break;
    case 0x82fff0ffu: reportRefusal<0x82fff0ffu>(o); break;
    case 0x82fff265u: reportRefusal<0x82fff265u>(o); break;
    case 0x82fff100u: reportRefusal<0x82fff100u>(o); break;
    case 0x82fff0fcu: reportRefusal<0x82fff0fcu>(o); break;
    case 0x82fff0feu: reportRefusal<0x82fff0feu>(o); break;
    case 0x82fff266u: reportRefusal<0x82fff266u>(o); break;
    default: break;
    }
}

MCF *Mcf_NewRecord(McfOptions *options) noexcept {
    if (options == nullptr || options->env == nullptr) return nullptr;
    auto *r = static_cast<MCF *>(ztg::poolAlloc(options->env, sizeof(MCF), true));
    if (r == nullptr) return nullptr;
    r->env = options->env;
    r->options = options;
    r->solverStatus = ZT_STATUS_NOT_SOLVED;
    r->compIndex = -1;
    r->nNetRows = -1;
    r->nNetCols = -1;
    r->pivot.in_arc = -1;
    r->pivot._join = -1;
    r->pivot.u_in = r->pivot.v_in = r->pivot.u_out = r->pivot.v_out = -1;
    return r;
}

bool Mcf_NetArraysUsable(const NetArrays *arrays) noexcept { return NetArrays_Sound(arrays); }

namespace {

// The build of one network; meter, when set, is the whole network's record,
// whose stop the loading reads.
uint32_t buildNetwork(const NetArrays *na, MCF *r, McfOptions *o, int32_t nodeCount,
                      uint64_t arcCount, int32_t component, const int32_t *componentOf,
                      const int32_t *localIndex, MCF *meter) {
    Environment *env = o->env;
    const bool whole = componentOf == nullptr;

    // Context, timer and counts
    uint32_t st = ZT_OK;
    if (r->timer == nullptr) {
        r->timer = RunTimer_Create(env, &st);
        if (r->timer == nullptr) return st != ZT_OK ? st : ZT_E_NOMEM;
    }
    RunTimer_Start(r->timer);
    r->env = env;
    r->options = o;
    r->solverStatus = ZT_STATUS_NOT_SOLVED;
    r->buildStatus = 0;
    r->primalObj = r->dualObj = r->boundInf = r->primalInf = r->dualInf = 0.0;
    r->potentialRounding = 0.0;
    r->iterations = 0;
    r->nodeNum = nodeCount;
    Mcf_Trace(o, kTraceSteps,
              r->addedArt == 0 ? u"did not add artificial node/link (comp=%d)"
                               : u"added artificial node/link (comp=%d)",
              component);
    r->nodeNumNoDum = r->addedArt != 0 ? nodeCount - 1 : nodeCount;
    Mcf_Trace(o, kTraceSteps, u"node_numNoDum=%d", r->nodeNumNoDum);
    r->arcNum = arcCount;

    // Arrays; the 32-bit core addresses at most kMcfMaxArcCapacity arcs
    if (arcCount > kMcfMaxArcCapacity ||
        Mcf_ArcCapacity(arcCount, nodeCount) > kMcfMaxArcCapacity ||
        static_cast<uint64_t>(nodeCount) + 2 > kMcfMaxArcCapacity)
        return ZT_E_NOMEM;
    if (!allocateArrays(r, env, nodeCount, arcCount, na->lower != nullptr)) return ZT_E_NOMEM;
    r->built = 1;

    ArcLoad arcs{na, r, o, whole, localIndex, arcCount, Mcf_Mixing(arcCount, nodeCount)};
    arcs.meter = meter;
    const bool faulted = meter == nullptr || faultInLoadedArrays(r, arcCount, nodeCount, meter, o);
    const McfRefusal arcRefusal = faulted ? arcs.run() : McfRefusal{};
    // A stop leaves the network unfinished: nothing of it is solved.
    if (!faulted) {
        r->solverStatus = meter->stopStatus;
        r->buildStatus = meter->stopStatus;
        return ZT_OK;
    }
    if (arcs.stopped) {
        r->solverStatus = arcs.stop;
        r->buildStatus = arcs.stop;
        return ZT_OK;
    }
    if (arcRefusal.status != kMcfNoRefusal) {
        refuse(r, o, arcRefusal);
        return ZT_OK;
    }

    // The values as stored, position by position
    if (Mcf_Tracing(o, kTraceSteps)) {
        for (uint64_t i = 0; i < arcCount; ++i)
            Mcf_Trace(o, kTraceSteps, u"a:%d arc_id:%lld cost:%g lb:%g ub:%g", Mcf_I32(i),
                      static_cast<int64_t>(r->arcId[i]), r->arcs._cost[i], Mcf_LowerOf(r, i),
                      r->arcs._upper[i]);
    }

    const McfRefusal supplyRefusal = readSupplies(na, r, nodeCount, whole);
    if (supplyRefusal.status != kMcfNoRefusal) {
        refuse(r, o, supplyRefusal);
        return ZT_OK;
    }

    // The record's flags and cost range, at trace level 2
    Mcf_Trace(o, kTraceDetail, u"have_lower=%d", r->haveLower);
    Mcf_Trace(o, kTraceDetail, u"_costMin=%g", r->costMin);
    Mcf_Trace(o, kTraceDetail, u"_costMax=%g", r->costMax);
    return ZT_OK;
}

}  // namespace

uint32_t Mcf_BuildNetwork(const NetArrays *na, MCF *r, McfOptions *o, int32_t nodeCount,
                          uint64_t arcCount, int32_t component, const int32_t *componentOf,
                          const int32_t *localIndex) noexcept {
    if (na == nullptr || r == nullptr || o == nullptr || o->env == nullptr || nodeCount < 0)
        return ZT_E_INVALID;
    return buildNetwork(na, r, o, nodeCount, arcCount, component, componentOf, localIndex,
                        componentOf == nullptr ? r : nullptr);
}

uint32_t Mcf_BuildByComponents(NetArrays *na, MCF *r, McfOptions *o, bool checked) noexcept {
    if (na == nullptr || r == nullptr || o == nullptr || o->env == nullptr) return ZT_E_INVALID;
    Environment *env = o->env;
    const int32_t n = na->nodeCount;
    const uint64_t m = na->linkCount;

    // Weakly connected components, the links undirected.  The record's
    // timer runs from here for the readings of the clock while the split and
    // the components' builds go on (a whole network's build starts it again;
    // the solve starts it again).
    uint32_t st = ZT_OK;
    if (r->timer == nullptr) {
        r->timer = RunTimer_Create(env, &st);
        if (r->timer == nullptr) return st != ZT_OK ? st : ZT_E_NOMEM;
    }
    RunTimer_Start(r->timer);
    McfPoll poll = Mcf_Poll(r, o);
    // A stop leaves the network unbuilt: nothing of it is solved.
    auto stopped = [&] {
        r->solverStatus = r->stopStatus;
        r->buildStatus = r->stopStatus;
        return ZT_OK;
    };
    SplitWork work{env};
    st = work.split.run(env, na, checked, poll);
    if (st != ZT_OK) return st;
    if (poll.stopped()) return stopped();
    const int32_t c = work.split.count;
    const int32_t *componentOf = work.split.component;

    // The component count and its message
    Mcf_Trace(o, kTraceSummary, u"addedArt = %d", r->addedArt);
    r->numSubMcf = c;
    if (logWrites(o->logLevel, kLogDetail) && o->logDetail >= 1) {
        if (r->pctBaseRows > 0 && r->pctBaseCols > 0) {
            const double rows = r->nNetRows * 100.0 / r->pctBaseRows;
            const double cols = r->nNetCols * 100.0 / r->pctBaseCols;
            if (c == 1)
                report<0x82fff26du>(env, ZT_SEV_NOTE, r->nNetRows, rows, r->nNetCols, cols,
                                    int32_t{1});
            else report<0x82fff26eu>(env, ZT_SEV_NOTE, r->nNetRows, rows, r->nNetCols, cols, c);
        } else if (c == 1) {
            report<0x82fff21eu>(env, ZT_SEV_NOTE, text(u"network"), int32_t{1}, text(u"connected"));
        } else {
            report<0x82fff21fu>(env, ZT_SEV_NOTE, text(u"network"), c, text(u"connected"));
        }
    }

    // One component (or none): the whole network, unsplit
    if (c <= 1) {
        r->numSubMcf = 1;
        return Mcf_BuildNetwork(na, r, o, n, m, -1, nullptr, nullptr);
    }

    // The parent of several components
    r->nodeNum = n;
    r->arcNum = m;
    r->nodeNumNoDum = r->addedArt != 0 ? n - 1 : n;

    // The options the components are solved with
    r->subOptions = McfOptions_Copy(env, o, &st);
    if (r->subOptions == nullptr) return st != ZT_OK ? st : ZT_E_NOMEM;
    r->subOptions->noSplit = 1;

    // Sizes and local indices
    work.nodesOf = allocArray<int32_t>(env, static_cast<uint64_t>(c), true);
    work.arcsOf = allocArray<uint64_t>(env, static_cast<uint64_t>(c), true);
    work.localIndex = allocArray<int32_t>(env, static_cast<uint64_t>(n), false);
    int32_t *nodesOf = work.nodesOf;
    uint64_t *arcsOf = work.arcsOf;
    int32_t *localIndex = work.localIndex;
    if (nodesOf == nullptr || arcsOf == nullptr || localIndex == nullptr) return ZT_E_NOMEM;
    for (int32_t v = 0; v < n; ++v) {
        localIndex[v] = nodesOf[componentOf[v]]++;
        Mcf_Trace(o, kTraceSteps, u"node:%d in comp:%d", v, componentOf[v]);
    }
    const int32_t *tails = na->tails;
    for (uint64_t e = 0; e < m; ++e) {
        if (Mcf_SliceDue(&poll, e, kMcfPassWork)) return stopped();
        ++arcsOf[componentOf[tails[e]]];
    }

    // The component records with their maps to the whole network
    r->subMcf = allocArray<MCF *>(env, static_cast<uint64_t>(c), true);
    if (r->subMcf == nullptr) return ZT_E_NOMEM;
    for (int32_t q = 0; q < c; ++q) {
        MCF *sub = Mcf_NewRecord(r->subOptions);
        if (sub == nullptr) return ZT_E_NOMEM;
        r->subMcf[q] = sub;
        sub->compIndex = q;
        sub->origNode = allocArray<int32_t>(env, static_cast<uint64_t>(nodesOf[q]), true);
        sub->origArc = allocArray<int64_t>(env, arcsOf[q], true);
        if (sub->origNode == nullptr || sub->origArc == nullptr) return ZT_E_NOMEM;
    }
    // Fill both maps in ascending order, counting each component from 0 again.
    std::memset(nodesOf, 0, sizeof(int32_t) * static_cast<size_t>(c));
    std::memset(arcsOf, 0, sizeof(uint64_t) * static_cast<size_t>(c));
    for (int32_t v = 0; v < n; ++v) {
        const int32_t q = componentOf[v];
        r->subMcf[q]->origNode[nodesOf[q]++] = v;
    }
    for (uint64_t e = 0; e < m; ++e) {
        if (Mcf_SliceDue(&poll, e, kMcfPassWork)) return stopped();
        const int32_t q = componentOf[tails[e]];
        r->subMcf[q]->origArc[arcsOf[q]++] = static_cast<int64_t>(e);
    }

    // Build each component, the loading reading the whole network's stop; a
    // refused one stops the building, and so does a stop, which leaves the
    // rest unbuilt
    for (int32_t q = 0; q < c; ++q) {
        MCF *sub = r->subMcf[q];
        if (r->addedArt != 0) sub->addedArt = componentOf[n - 1] == q ? 1 : 0;
        st = buildNetwork(na, sub, r->subOptions, nodesOf[q], arcsOf[q], q, componentOf, localIndex,
                          r);
        if (st != ZT_OK) break;
        sub->compIndex = q;
        if (Mcf_IsRefusal(sub->solverStatus)) {
            r->solverStatus = sub->solverStatus;
            r->buildStatus = sub->solverStatus;
            break;
        }
        if (poll.due(kMcfPassWork * static_cast<uint64_t>(nodesOf[q]))) return stopped();
    }
    return st;
}

}  // namespace zt
