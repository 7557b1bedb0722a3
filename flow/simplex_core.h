// The pivot of the network simplex on flat arrays: block-search pricing,
// the join node of the pivot cycle, the ratio test, the flow change, the
// re-linking of the spanning tree (thread, reverse thread, subtree sizes and
// lasts) and the potential update of the moved subtree.
//
// PivotCore holds local copies of the record's array pointers and pivot
// fields, so that the hot loops run on registers and restrict-free arrays
// without reloading through the record; load() takes them from a record and
// store() writes the pivot fields back.
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "flow/mcf_state.h"
#include "graph/containers.h"

namespace zt {

// Above any step a path can give: the running minima of the ratio test
// start here.
inline constexpr double kMcfNoStep = 1.7976931348623157e308;

// What the block search reads: the priced arcs and the potentials.
struct PriceInput {
    const int8_t *state;
    const double *cost;
    const int32_t *source;
    const int32_t *target;
    const double *pi;
    double tol;     // optTol / 10
    int64_t block;  // block length
};
// The running search: best value, its threshold, the candidate and the
// block counter.
struct PriceState {
    double best;
    double threshold;
    int64_t candidate;
    int64_t count;
};
// One block search from start over arcs 0 to end - 1 (wrapping to 0):
// answers whether an entering arc was found, with the arc and the position
// where the next search starts.
using PriceFn = bool (*)(const PriceInput &in, int64_t start, int64_t end, int64_t *inArc,
                         int64_t *nextArc);
// The search for a network of that many nodes: the widest instruction set
// this processor has for large networks, the baseline one for small.
PriceFn Mcf_PricingKernel(int32_t nodes) noexcept;
// 0 the baseline search, 1 the AVX2 one, 2 the AVX-512 one; null when the
// processor lacks the instruction set (tests compare them).
PriceFn Mcf_PricingKernelFor(int32_t which) noexcept;

struct PivotCore {
    // arcs
    const int32_t *source;
    const int32_t *target;
    const double *cost;
    const double *cap;
    double *flow;
    int8_t *state;
    // nodes
    double *pi;
    int32_t *parent;
    int32_t *pred;
    int32_t *thread;
    int32_t *threadBack;
    int32_t *subtreeSize;
    int32_t *subtreeLast;
    int8_t *predSign;
    IntArray *changed;
    Environment *env;
    // The nodes of the cycle's two paths, from the entering arc's source and
    // from its target up to (not including) the join node, as the last
    // findJoinAndLeavingArc met them; pathsKnown tells that they are valid.
    int32_t *pathSource = nullptr;
    int32_t *pathTarget = nullptr;
    int32_t lenSource = 0, lenTarget = 0;
    int32_t outIndex = -1;  // position of uOut in its path
    bool pathsKnown = false;

    int64_t searchArcs;
    int64_t blockSize;
    int64_t nextArc;
    double priceTol;  // optTol / 10: pricing and the leaving arc's state
    PriceFn price = nullptr;

    // pivot fields
    int32_t inArc = -1;
    int32_t join = -1;
    double delta = 0.0;
    int32_t uIn = -1, vIn = -1, uOut = -1, vOut = -1;

    void load(const MCF &r, double optTol) {
        source = r._source;
        target = r._target;
        cost = r._cost;
        cap = r._cap;
        flow = r._flow;
        state = r._state;
        pi = r._pi;
        parent = r._parent;
        pred = r._pred_arc;
        thread = r._thread;
        threadBack = r._thread_back;
        subtreeSize = r._subtree_size;
        subtreeLast = r._subtree_last;
        predSign = r._pred_sign;
        changed = r.changedThreads;
        env = r.env;
        pathSource = r.path;
        pathTarget = r.path != nullptr ? r.path + (r.nodeNum + 1) : nullptr;
        pathsKnown = false;
        searchArcs = static_cast<int64_t>(r.searchArcNum);
        blockSize = r._block_size;
        nextArc = static_cast<int64_t>(r._next_arc);
        priceTol = optTol / 10.0;
        price = Mcf_PricingKernel(r.nodeNum);
        inArc = r.in_arc;
        join = r._join;
        delta = r._delta;
        uIn = r.u_in;
        vIn = r.v_in;
        uOut = r.u_out;
        vOut = r.v_out;
        root = r._root;
        nodes = r._root + 1;
        offset = 0.0;
    }

    // Potentials are kept up to one offset common to all nodes: a node's
    // potential is pi[u] + offset.  Reduced costs are differences, so the
    // offset never enters pricing; it lets the potential update walk the
    // smaller side of the tree (see updatePotentials).  settle() adds it
    // back so that pi holds the potentials themselves again, with the
    // root's at exactly 0.
    double offset = 0.0;
    int32_t root = 0;
    int32_t nodes = 1;  // nodes of the tree, the root included

    void settle() {
        if (offset != 0.0) {
            for (int32_t u = 0; u < nodes; ++u) pi[u] += offset;
            offset = 0.0;
        }
        pi[root] = 0.0;
    }

    void store(MCF &r) const {
        r._next_arc = static_cast<uint64_t>(nextArc);
        r.in_arc = inArc;
        r._join = join;
        r._delta = delta;
        r.u_in = uIn;
        r.v_in = vIn;
        r.u_out = uOut;
        r.v_out = vOut;
        r.piOffset = offset;
    }

    double reducedCost(int64_t e) const { return cost[e] + pi[source[e]] - pi[target[e]]; }

    // Block search.  A first candidate must price below -t and each later
    // one must beat the best by more than t, so ties keep the earlier arc.
    // The scan stops at the end of the first block that holds a candidate
    // and the next search resumes on the arc where it stopped.  A candidate
    // of rounding size (at most kMcfZero) neither stops a block nor enters.
    bool findEnteringArc() {
        const PriceInput in{state, cost, source, target, pi, priceTol, blockSize};
        int64_t arc = -1, next = nextArc;
        if (!price(in, nextArc, searchArcs, &arc, &next)) return false;
        inArc = static_cast<int32_t>(arc);
        nextArc = next;
        return true;
    }

    void findJoinNode() {
        pathsKnown = false;
        int32_t u = source[inArc];
        int32_t v = target[inArc];
        const int32_t *size = subtreeSize;
        const int32_t *par = parent;
        while (u != v) {
            if (size[u] < size[v]) u = par[u];
            else
                v = par[v];
        }
        join = u;
    }

    // The outcome of the ratio test: the step, the node whose tree arc
    // leaves (the last one when none does), which path it lies on (0: the
    // entering arc only moves to its other bound) and the ends of the
    // entering arc as the ratio test names them.
    struct RatioStep {
        double delta;
        int32_t out;
        int result;
        int32_t first, second;
    };

    // The ratio test along both tree paths, walked from the entering arc's
    // ends up to the join node; the tracer sees every path node (for the
    // trace lines).  It changes nothing.
    template <typename Tracer>
    RatioStep ratioWalk(Tracer &tracer) const {
        int32_t first, second;
        if (state[inArc] == kStateLower) {
            first = source[inArc];
            second = target[inArc];
        } else {
            first = target[inArc];
            second = source[inArc];
        }
        double d0 = cap[inArc];
        tracer.start(inArc, first, second, d0);
        int result = 0;
        int32_t out = uOut;
        const int32_t j = join;
        for (int32_t u = first; u != j; u = parent[u]) {
            const int32_t e = pred[u];
            const double d = predSign[u] == -1 ? cap[e] - flow[e] : flow[e];
            tracer.firstNode(u, e, d, d0);
            if (d0 > d) {
                d0 = d;
                out = u;
                result = 1;
                tracer.lowered(d0);
            }
        }
        for (int32_t u = second; u != j; u = parent[u]) {
            const int32_t e = pred[u];
            const double d = predSign[u] == 1 ? cap[e] - flow[e] : flow[e];
            if (d0 >= d) {
                d0 = d;
                out = u;
                result = 2;
            }
            tracer.secondNode(d, d0);
        }
        const int32_t in = result == 1 ? first : second, other = result == 1 ? second : first;
        tracer.end(in, other, out, result);
        return RatioStep{d0, out, result, first, second};
    }

    // Ratio test along both tree paths; answers whether a tree arc leaves
    // (the "change"), else the entering arc only moves to its other bound.
    template <typename Tracer>
    bool findLeavingArc(Tracer &&tracer) {
        pathsKnown = false;
        const RatioStep step = ratioWalk(tracer);
        delta = step.delta;
        uOut = step.out;
        if (step.result == 1) {
            uIn = step.first;
            vIn = step.second;
        } else {
            uIn = step.second;
            vIn = step.first;
        }
        return step.result != 0;
    }

    // The join node and the ratio test in one walk: the two ends climb to
    // the join node as findJoinNode has them, and each side keeps its own
    // smallest residual with the tie rule of its path (the first path keeps
    // the arc nearest the entering arc, the second the one nearest the join
    // node).  Answers what findJoinNode then findLeavingArc would.  A tracer
    // that writes sees the join node's search and then the ratio test's
    // path nodes in the order of the two walks, read from the tree the walk
    // left unchanged; it never decides anything.
    template <typename Tracer>
    bool findJoinAndLeavingArc(Tracer &&tracer) {
        tracer.joinStart(source[inArc], target[inArc]);
        if (pathSource == nullptr) {
            findJoinNode();
            tracer.joinEnd(join);
            return findLeavingArc(tracer);
        }
        const bool change =
            state[inArc] == kStateLower ? joinAndLeaving<true>() : joinAndLeaving<false>();
        tracer.joinEnd(join);
        if constexpr (std::decay_t<Tracer>::kWrites) ratioWalk(tracer);
        return change;
    }
    bool findJoinAndLeavingArc() { return findJoinAndLeavingArc(NoTrace{}); }

    // What arc e can move along the cycle: its room up to the capacity when
    // the cycle raises its flow, else its flow.  Both are computed and one is
    // taken by a mask, so that no branch depends on the arc's direction.
    double residual(int32_t e, bool rising) const {
        const double f = flow[e];
        return Mcf_Pick(rising, cap[e] - f, f);
    }

    // The walk for an entering arc at its lower bound (lower) or upper bound:
    // the tie rules of the two sides follow from it.
    template <bool lower>
    bool joinAndLeaving() {
        const int32_t in = inArc;
        // the source side is the first path when the arc enters at its lower bound
        const int8_t dirSource = lower ? int8_t{-1} : int8_t{1};
        const int8_t dirTarget = static_cast<int8_t>(-dirSource);
        const int32_t *size = subtreeSize;
        const int32_t *par = parent;
        int32_t u = source[in], v = target[in];
        const int32_t startU = u, startV = v;
        double minU = kMcfNoStep, minV = kMcfNoStep;
        int32_t outU = -1, outV = -1, atU = -1, atV = -1;
        int32_t *const pu = pathSource;
        int32_t *const pv = pathTarget;
        int32_t nu = 0, nv = 0;
        while (u != v) {
            if (size[u] < size[v]) {
                const int32_t e = pred[u];
                const double d = residual(e, predSign[u] == dirSource);
                if (lower ? d < minU : d <= minU) {
                    minU = d;
                    outU = u;
                    atU = nu;
                }
                pu[nu++] = u;
                u = par[u];
            } else {
                const int32_t e = pred[v];
                const double d = residual(e, predSign[v] == dirTarget);
                if (lower ? d <= minV : d < minV) {
                    minV = d;
                    outV = v;
                    atV = nv;
                }
                pv[nv++] = v;
                v = par[v];
            }
        }
        join = u;
        lenSource = nu;
        lenTarget = nv;
        pathsKnown = true;
        // first and second path as the ratio test names them
        const int32_t first = lower ? startU : startV, second = lower ? startV : startU;
        const double minFirst = lower ? minU : minV, minSecond = lower ? minV : minU;
        const int32_t outFirst = lower ? outU : outV, outSecond = lower ? outV : outU;
        const int32_t atFirst = lower ? atU : atV, atSecond = lower ? atV : atU;
        double d0 = cap[in];
        int result = 0;
        if (outFirst >= 0 && minFirst < d0) {
            d0 = minFirst;
            uOut = outFirst;
            outIndex = atFirst;
            result = 1;
        }
        if (outSecond >= 0 && minSecond <= d0) {
            d0 = minSecond;
            uOut = outSecond;
            outIndex = atSecond;
            result = 2;
        }
        delta = d0;
        if (result == 1) {
            uIn = first;
            vIn = second;
        } else {
            uIn = second;
            vIn = first;
        }
        return result != 0;
    }

    struct NoTrace {
        static constexpr bool kWrites = false;
        void joinStart(int32_t, int32_t) {}
        void joinEnd(int32_t) {}
        void start(int32_t, int32_t, int32_t, double) {}
        void firstNode(int32_t, int32_t, double, double) {}
        void lowered(double) {}
        void secondNode(double, double) {}
        void end(int32_t, int32_t, int32_t, int) {}
    };
    bool findLeavingArc() { return findLeavingArc(NoTrace{}); }

    // The state of the leaving arc f = pred[uOut] after the step, read before
    // the entering arc's state changes.  An arc is at its lower bound when
    // its flow is within the pricing tolerance of zero (the shifted lower
    // bound).  That reading cannot tell the bounds of an arc whose capacity
    // is itself within the tolerance, which would then read "lower" at its
    // upper bound, price as attractive again and make the simplex swap two
    // bases forever; such an arc is at the bound the ratio test stopped it
    // at.  uOut lies on the path of uIn: on the source's path the step
    // moves an arc's flow by -predSign * state[inArc], on the target's path
    // by +predSign * state[inArc], and a rising flow stops at the upper
    // bound.
    int8_t leavingState(int32_t f) const {
        if (cap[f] > priceTol) return std::fabs(flow[f]) <= priceTol ? kStateLower : kStateUpper;
        const int side = uIn == source[inArc] ? -1 : 1;
        return side * predSign[uOut] * state[inArc] > 0 ? kStateUpper : kStateLower;
    }

    void changeFlow(bool change) {
        if (delta > 0.0) {
            const double val = state[inArc] * delta;
            flow[inArc] += val;
            if (pathsKnown) {
                for (int32_t k = 0; k < lenSource; ++k) {
                    const int32_t u = pathSource[k];
                    flow[pred[u]] -= predSign[u] * val;
                }
                for (int32_t k = 0; k < lenTarget; ++k) {
                    const int32_t u = pathTarget[k];
                    flow[pred[u]] += predSign[u] * val;
                }
            } else {
                const int32_t j = join;
                for (int32_t u = source[inArc]; u != j; u = parent[u])
                    flow[pred[u]] -= predSign[u] * val;
                for (int32_t u = target[inArc]; u != j; u = parent[u])
                    flow[pred[u]] += predSign[u] * val;
            }
        }
        if (change) {
            const int32_t f = pred[uOut];
            state[f] = leavingState(f);
            state[inArc] = kStateTree;
        } else {
            state[inArc] = static_cast<int8_t>(-state[inArc]);
        }
    }

    uint32_t pushChanged(int32_t value) {
        IntArray *a = changed;
        if (a->size < a->capacity) {
            a->data[a->size++] = value;
            return ZT_OK;
        }
        return IntArray_Push(a, env, value);
    }

    // Cuts the subtree of uOut off and hangs it below vIn through the
    // entering arc, reversing the stem path from uIn up to uOut.
    uint32_t updateTreeStructure() {
        int32_t *const par = parent;
        int32_t *const thr = thread;
        int32_t *const back = threadBack;
        int32_t *const size = subtreeSize;
        int32_t *const last = subtreeLast;
        const int32_t ui = uIn, vi = vIn, uo = uOut, in = inArc;
        const int32_t oldBack = back[uo];
        const int32_t oldSize = size[uo];
        const int32_t oldLast = last[uo];
        const int32_t vo = par[uo];
        vOut = vo;
        const int8_t inSign = ui == source[in] ? 1 : -1;

        if (ui == uo) {
            par[ui] = vi;
            pred[ui] = in;
            predSign[ui] = inSign;
            if (thr[vi] != uo) {
                int32_t after = thr[oldLast];
                thr[oldBack] = after;
                back[after] = oldBack;
                after = thr[vi];
                thr[vi] = uo;
                back[uo] = vi;
                thr[oldLast] = after;
                back[after] = oldLast;
            }
        } else {
            const int32_t continueAt = oldBack == vi ? thr[oldLast] : thr[vi];
            int32_t stem = ui;
            int32_t parStem = vi;
            int32_t stemLast = last[ui];
            int32_t after = thr[stemLast];
            thr[vi] = ui;
            changed->size = 0;
            uint32_t st = pushChanged(vi);
            if (st != ZT_OK) return st;
            while (stem != uo) {
                const int32_t nextStem = par[stem];
                thr[stemLast] = nextStem;
                st = pushChanged(stemLast);
                if (st != ZT_OK) return st;
                const int32_t before = back[stem];
                thr[before] = after;
                back[after] = before;
                par[stem] = parStem;
                parStem = stem;
                stem = nextStem;
                stemLast = last[stem] == last[parStem] ? back[parStem] : last[stem];
                after = thr[stemLast];
            }
            par[uo] = parStem;
            thr[stemLast] = continueAt;
            back[continueAt] = stemLast;
            last[uo] = stemLast;
            if (oldBack != vi) {
                thr[oldBack] = after;
                back[after] = oldBack;
            }
            const int32_t *ch = changed->data;
            const uint64_t chn = changed->size;
            for (uint64_t k = 0; k < chn; ++k) back[thr[ch[k]]] = ch[k];

            int32_t acc = 0;
            const int32_t keepLast = last[uo];
            for (int32_t u = uo, p = par[u]; u != ui; u = p, p = par[u]) {
                pred[u] = pred[p];
                predSign[u] = static_cast<int8_t>(-predSign[p]);
                acc += size[u] - size[p];
                size[u] = acc;
                last[p] = keepLast;
            }
            pred[ui] = in;
            predSign[ui] = inSign;
            size[ui] = oldSize;
        }

        const int32_t j = join;
        const int32_t limit = last[j] == vi ? j : -1;
        const int32_t newLast = last[uo];
        for (int32_t u = vi; u != -1 && last[u] == vi; u = par[u]) last[u] = newLast;
        if (j != oldBack && vi != oldBack) {
            for (int32_t u = vo; u != limit && last[u] == oldLast; u = par[u]) last[u] = oldBack;
        } else if (newLast != oldLast) {
            for (int32_t u = vo; u != limit && last[u] == oldLast; u = par[u]) last[u] = newLast;
        }
        if (pathsKnown) {
            // The path from vIn to the join node is the whole path of vIn's
            // side; the one from vOut is the part of uOut's path above uOut.
            // Both were met by the walk of this pivot and keep their parents.
            const bool inAtSource = vi == source[in];
            const int32_t *pin = inAtSource ? pathSource : pathTarget;
            const int32_t nin = inAtSource ? lenSource : lenTarget;
            const int32_t *pout = inAtSource ? pathTarget : pathSource;
            const int32_t nout = inAtSource ? lenTarget : lenSource;
            for (int32_t k = 0; k < nin; ++k) size[pin[k]] += oldSize;
            for (int32_t k = outIndex + 1; k < nout; ++k) size[pout[k]] -= oldSize;
        } else {
            for (int32_t u = vi; u != j; u = par[u]) size[u] += oldSize;
            for (int32_t u = vo; u != j; u = par[u]) size[u] -= oldSize;
        }
        return ZT_OK;
    }

    // Shifts the potentials of the moved subtree by sigma so that the
    // entering arc prices at zero.  When the subtree holds more than half of
    // the nodes, the rest of the tree (the other part of the cyclic
    // preorder, the root among it) moves by -sigma instead and the common
    // offset takes +sigma: the same potentials, fewer nodes walked.
    void updatePotentials() {
        const int32_t ui = uIn;
        const double sigma = pi[vIn] - pi[ui] - predSign[ui] * cost[inArc];
        const int32_t end = thread[subtreeLast[ui]];
        double *const p = pi;
        const int32_t *const thr = thread;
        if (2 * subtreeSize[ui] <= nodes) {
            for (int32_t u = ui; u != end; u = thr[u]) p[u] += sigma;
        } else {
            for (int32_t u = end; u != ui; u = thr[u]) p[u] -= sigma;
            offset += sigma;
        }
    }
};

}  // namespace zt
