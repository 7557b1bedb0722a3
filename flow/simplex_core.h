// The pivot of the network simplex on flat arrays: block-search pricing,
// the join node of the pivot cycle, the ratio test, the flow change, the
// re-linking of the spanning tree (thread, reverse thread, subtree sizes and
// lasts) and the potential update of the moved subtree.
//
// PivotCore holds copies of the record's arc arrays, tree and pivot (the
// record's own parts, taken whole), so that the hot loops run on registers
// without reloading through the record; load() takes them from a record and
// store() writes the pivot back.
#pragma once

#include <algorithm>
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
    double tol;     // the pricing tolerance
    int64_t block;  // block length
    // Optional: the capacities, which the pivot reads first for the arc
    // that enters; the scan starts loading a candidate's as it takes it.
    const double *cap = nullptr;
    // Optional: a reading of the run's stop, called with kScanSegment after
    // every whole segment of that many arcs one search scans (never inside
    // the per-arc loop); true ends the search, which then answers no arc.
    bool (*reading)(void *context, int64_t arcs) = nullptr;
    void *readingContext = nullptr;
};
// The arcs one search scans between two calls of its reading: a few
// milliseconds of pricing on a network whose potentials miss the cache.
inline constexpr int64_t kScanSegment = int64_t{1} << 18;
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
    // The record's arc arrays, tree and pivot, taken whole by load(): the
    // hot loops run on these copies of the pointers and fields without
    // reloading them through the record; store() writes the pivot and the
    // potentials' offset back.
    McfArcs arcs;
    McfTree tree;
    McfPivot pivot;
    Environment *env;
    // The nodes of the cycle's two paths, from the entering arc's source and
    // from its target up to (not including) the join node, as the last
    // findJoinAndLeavingArc met them (in tree.path); pathsKnown tells that
    // they are valid.
    int32_t *pathSource = nullptr;
    int32_t *pathTarget = nullptr;
    int32_t lenSource = 0, lenTarget = 0;
    int32_t outIndex = -1;  // position of u_out in its path
    bool pathsKnown = false;

    int64_t searchArcs;
    // The tolerances of the pricing and of the leaving arc's state; load()
    // sets both to the one it is given, a run moves the pricing's with its
    // potentials (McfNumerics).
    double priceTol;
    double flowTol;
    // The largest magnitude the common offset of the potentials may reach
    // before it is added back (settle): stored potentials then stay within
    // that and the potentials' own magnitude, so the offset adds no
    // rounding of its own however many pivots move it.
    double offsetCap = kMcfNoStep;
    PriceFn price = nullptr;
    int32_t nodes = 1;  // nodes of the tree, the root included
    // Tree nodes the pivots' walks have visited (the cycle's paths and the
    // potentials' updates): with the pricing's scanned arcs, the work that
    // decides when the run reads the clock between its regular readings.
    uint64_t walked = 0;

    void load(const MCF &r, double tol) {
        arcs = r.arcs;
        tree = r.tree;
        pivot = r.pivot;
        env = r.env;
        pathSource = tree.path;
        pathTarget = tree.path != nullptr ? tree.path + (r.nodeNum + 1) : nullptr;
        pathsKnown = false;
        searchArcs = static_cast<int64_t>(r.searchArcNum);
        priceTol = tol;
        flowTol = tol;
        price = Mcf_PricingKernel(r.nodeNum);
        nodes = tree._root + 1;
        tree.piOffset = 0.0;
    }

    // Potentials are kept up to one offset common to all nodes: a node's
    // potential is _pi[u] + piOffset.  Reduced costs are differences, so the
    // offset never enters pricing; it lets the potential update walk the
    // smaller side of the tree (see updatePotentials).  settle() adds it
    // back so that _pi holds the potentials themselves again, with the
    // root's at exactly 0.
    void settle() {
        if (tree.piOffset != 0.0) {
            for (int32_t u = 0; u < nodes; ++u) tree._pi[u] += tree.piOffset;
            tree.piOffset = 0.0;
        }
        tree._pi[tree._root] = 0.0;
    }

    // The potentials computed again from the tree alone: the root's is 0 and
    // every other node's is its parent's less the cost of its tree arc taken
    // in the arc's direction, along the thread's preorder (a parent comes
    // before its children).  The pivots' updates add shifts that, while an
    // artificial arc of large cost is in the tree, lie far above what a
    // double carries to the unit, and their rounding stays in the
    // potentials after that arc has left; this sheds it.  Answers the
    // largest magnitude of a potential.
    double refreshPotentials() {
        double *const p = tree._pi;
        const int32_t root = tree._root;
        const int32_t *const thr = tree._thread;
        p[root] = 0.0;
        tree.piOffset = 0.0;
        double largest = 0.0;
        for (int32_t u = thr[root]; u != root; u = thr[u]) {
            p[u] = p[tree._parent[u]] - tree._pred_sign[u] * arcs._cost[tree._pred_arc[u]];
            largest = std::fmax(largest, std::fabs(p[u]));
        }
        return largest;
    }

    // The depth of the tree (the longest path from the root, in arcs), in one
    // walk along the thread: from each node the walk climbs to the parent of
    // the next, so it climbs each arc once.
    int32_t treeDepth() const {
        const int32_t root = tree._root;
        const int32_t *const thr = tree._thread;
        const int32_t *const par = tree._parent;
        int32_t at = root, depth = 0, deepest = 0;
        for (int32_t u = thr[root]; u != root; u = thr[u]) {
            for (; at != par[u]; at = par[at]) --depth;
            at = u;
            deepest = std::max(deepest, ++depth);
        }
        return deepest;
    }

    void store(MCF &r) const {
        r.pivot = pivot;
        r.tree.piOffset = tree.piOffset;
    }

    double reducedCost(int64_t e) const {
        return arcs._cost[e] + tree._pi[arcs._source[e]] - tree._pi[arcs._target[e]];
    }

    // Block search.  A first candidate must price below -t and each later
    // one must beat the best by more than t, so ties keep the earlier arc.
    // The scan stops at the end of the first block that holds a candidate
    // and the next search resumes on the arc where it stopped.  A candidate
    // of rounding size (at most kMcfZero) neither stops a block nor enters.
    // A reading, where given, is called between segments of a long search.
    bool findEnteringArc(bool (*reading)(void *, int64_t) = nullptr, void *context = nullptr) {
        const PriceInput in{arcs._state, arcs._cost,        arcs._source, arcs._target, tree._pi,
                            priceTol,    pivot._block_size, arcs._cap,    reading,      context};
        const auto start = static_cast<int64_t>(pivot._next_arc);
        int64_t arc = -1, next = start;
        if (!price(in, start, searchArcs, &arc, &next)) return false;
        pivot.in_arc = static_cast<int32_t>(arc);
        pivot._next_arc = static_cast<uint64_t>(next);
        return true;
    }

    void findJoinNode() {
        pathsKnown = false;
        int32_t u = arcs._source[pivot.in_arc];
        int32_t v = arcs._target[pivot.in_arc];
        const int32_t *size = tree._subtree_size;
        const int32_t *par = tree._parent;
        while (u != v) {
            if (size[u] < size[v]) u = par[u];
            else v = par[v];
        }
        pivot._join = u;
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
        if (arcs._state[pivot.in_arc] == kStateLower) {
            first = arcs._source[pivot.in_arc];
            second = arcs._target[pivot.in_arc];
        } else {
            first = arcs._target[pivot.in_arc];
            second = arcs._source[pivot.in_arc];
        }
        double d0 = arcs._cap[pivot.in_arc];
        tracer.start(pivot.in_arc, first, second, d0);
        int result = 0;
        int32_t out = pivot.u_out;
        const int32_t j = pivot._join;
        for (int32_t u = first; u != j; u = tree._parent[u]) {
            const int32_t e = tree._pred_arc[u];
            const double d =
                tree._pred_sign[u] == -1 ? arcs._cap[e] - arcs._flow[e] : arcs._flow[e];
            tracer.firstNode(u, e, d, d0);
            if (d0 > d) {
                d0 = d;
                out = u;
                result = 1;
                tracer.lowered(d0);
            }
        }
        for (int32_t u = second; u != j; u = tree._parent[u]) {
            const int32_t e = tree._pred_arc[u];
            const double d = tree._pred_sign[u] == 1 ? arcs._cap[e] - arcs._flow[e] : arcs._flow[e];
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
        pivot._delta = step.delta;
        pivot.u_out = step.out;
        if (step.result == 1) {
            pivot.u_in = step.first;
            pivot.v_in = step.second;
        } else {
            pivot.u_in = step.second;
            pivot.v_in = step.first;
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
        tracer.joinStart(arcs._source[pivot.in_arc], arcs._target[pivot.in_arc]);
        if (pathSource == nullptr) {
            findJoinNode();
            tracer.joinEnd(pivot._join);
            return findLeavingArc(tracer);
        }
        const bool change = arcs._state[pivot.in_arc] == kStateLower ? joinAndLeaving<true>()
                                                                     : joinAndLeaving<false>();
        tracer.joinEnd(pivot._join);
        if constexpr (std::decay_t<Tracer>::kWrites) ratioWalk(tracer);
        return change;
    }
    bool findJoinAndLeavingArc() { return findJoinAndLeavingArc(NoTrace{}); }

    // What arc e can move along the cycle: its room up to the capacity when
    // the cycle raises its flow, else its flow.  Both are computed and one is
    // taken by a mask, so that no branch depends on the arc's direction.
    double residual(int32_t e, bool rising) const {
        const double f = arcs._flow[e];
        return Mcf_Pick(rising, arcs._cap[e] - f, f);
    }

    // The walk for an entering arc at its lower bound (lower) or upper bound:
    // the tie rules of the two sides follow from it.
    template <bool lower>
    bool joinAndLeaving() {
        const int32_t in = pivot.in_arc;
        // the source side is the first path when the arc enters at its lower bound
        const int8_t dirSource = lower ? int8_t{-1} : int8_t{1};
        const int8_t dirTarget = static_cast<int8_t>(-dirSource);
        const int32_t *size = tree._subtree_size;
        const int32_t *par = tree._parent;
        int32_t u = arcs._source[in], v = arcs._target[in];
        const int32_t startU = u, startV = v;
        double minU = kMcfNoStep, minV = kMcfNoStep;
        int32_t outU = -1, outV = -1, atU = -1, atV = -1;
        int32_t *const pu = pathSource;
        int32_t *const pv = pathTarget;
        int32_t nu = 0, nv = 0;
        // the subtree sizes of the two ends, each loaded once as its end climbs
        int32_t sizeU = size[u], sizeV = size[v];
        // The side that keeps the arc nearest the join node takes every tie,
        // and a degenerate tree's zero residuals make those ties follow no
        // pattern: that side keeps its smallest residual by a pick.  The
        // other side takes only a strictly smaller one, rarely after the
        // first steps, which a branch foretells best.
        while (u != v) {
            if (sizeU < sizeV) {
                const int32_t e = tree._pred_arc[u];
                const double d = residual(e, tree._pred_sign[u] == dirSource);
                if constexpr (lower) {
                    if (d < minU) {
                        minU = d;
                        outU = u;
                        atU = nu;
                    }
                } else {
                    const bool smaller = d <= minU;
                    minU = Mcf_Pick(smaller, d, minU);
                    outU = smaller ? u : outU;
                    atU = smaller ? nu : atU;
                }
                pu[nu++] = u;
                u = par[u];
                sizeU = size[u];
            } else {
                const int32_t e = tree._pred_arc[v];
                const double d = residual(e, tree._pred_sign[v] == dirTarget);
                if constexpr (lower) {
                    const bool smaller = d <= minV;
                    minV = Mcf_Pick(smaller, d, minV);
                    outV = smaller ? v : outV;
                    atV = smaller ? nv : atV;
                } else if (d < minV) {
                    minV = d;
                    outV = v;
                    atV = nv;
                }
                pv[nv++] = v;
                v = par[v];
                sizeV = size[v];
            }
        }
        pivot._join = u;
        lenSource = nu;
        lenTarget = nv;
        walked += static_cast<uint64_t>(nu + nv);
        pathsKnown = true;
        // first and second path as the ratio test names them
        const int32_t first = lower ? startU : startV, second = lower ? startV : startU;
        const double minFirst = lower ? minU : minV, minSecond = lower ? minV : minU;
        const int32_t outFirst = lower ? outU : outV, outSecond = lower ? outV : outU;
        const int32_t atFirst = lower ? atU : atV, atSecond = lower ? atV : atU;
        double d0 = arcs._cap[in];
        int result = 0;
        if (outFirst >= 0 && minFirst < d0) {
            d0 = minFirst;
            pivot.u_out = outFirst;
            outIndex = atFirst;
            result = 1;
        }
        if (outSecond >= 0 && minSecond <= d0) {
            d0 = minSecond;
            pivot.u_out = outSecond;
            outIndex = atSecond;
            result = 2;
        }
        pivot._delta = d0;
        if (result == 1) {
            pivot.u_in = first;
            pivot.v_in = second;
        } else {
            pivot.u_in = second;
            pivot.v_in = first;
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

    // The state of the leaving arc f = _pred_arc[u_out] after the step, read before
    // the entering arc's state changes.  An arc is at its lower bound when
    // its flow is within the pricing tolerance of zero (the shifted lower
    // bound).  That reading cannot tell the bounds of an arc whose capacity
    // is itself within the tolerance, which would then read "lower" at its
    // upper bound, price as attractive again and make the simplex swap two
    // bases forever; such an arc is at the bound the ratio test stopped it
    // at.  u_out lies on the path of u_in: on the source's path the step
    // moves an arc's flow by -_pred_sign * _state[in_arc], on the target's
    // path by +_pred_sign * _state[in_arc], and a rising flow stops at the upper
    // bound.
    int8_t leavingState(int32_t f) const {
        if (arcs._cap[f] > flowTol)
            return std::fabs(arcs._flow[f]) <= flowTol ? kStateLower : kStateUpper;
        const int side = pivot.u_in == arcs._source[pivot.in_arc] ? -1 : 1;
        return side * tree._pred_sign[pivot.u_out] * arcs._state[pivot.in_arc] > 0 ? kStateUpper
                                                                                   : kStateLower;
    }

    void changeFlow(bool change) {
        if (pivot._delta > 0.0) {
            const double val = arcs._state[pivot.in_arc] * pivot._delta;
            arcs._flow[pivot.in_arc] += val;
            if (pathsKnown) {
                for (int32_t k = 0; k < lenSource; ++k) {
                    const int32_t u = pathSource[k];
                    arcs._flow[tree._pred_arc[u]] -= tree._pred_sign[u] * val;
                }
                for (int32_t k = 0; k < lenTarget; ++k) {
                    const int32_t u = pathTarget[k];
                    arcs._flow[tree._pred_arc[u]] += tree._pred_sign[u] * val;
                }
            } else {
                const int32_t j = pivot._join;
                for (int32_t u = arcs._source[pivot.in_arc]; u != j; u = tree._parent[u])
                    arcs._flow[tree._pred_arc[u]] -= tree._pred_sign[u] * val;
                for (int32_t u = arcs._target[pivot.in_arc]; u != j; u = tree._parent[u])
                    arcs._flow[tree._pred_arc[u]] += tree._pred_sign[u] * val;
            }
        }
        if (change) {
            const int32_t f = tree._pred_arc[pivot.u_out];
            arcs._state[f] = leavingState(f);
            arcs._state[pivot.in_arc] = kStateTree;
        } else {
            arcs._state[pivot.in_arc] = static_cast<int8_t>(-arcs._state[pivot.in_arc]);
        }
    }

    uint32_t pushChanged(int32_t value) {
        IntArray *a = tree.changedThreads;
        if (a->size < a->capacity) {
            a->data[a->size++] = value;
            return ZT_OK;
        }
        return IntArray_Push(a, env, value);
    }

    // Cuts the subtree of u_out off and hangs it below v_in through the
    // entering arc, reversing the stem path from u_in up to u_out.
    uint32_t updateTreeStructure() {
        int32_t *const par = tree._parent;
        int32_t *const thr = tree._thread;
        int32_t *const back = tree._thread_back;
        int32_t *const size = tree._subtree_size;
        int32_t *const last = tree._subtree_last;
        const int32_t ui = pivot.u_in, vi = pivot.v_in, uo = pivot.u_out, in = pivot.in_arc;
        const int32_t oldBack = back[uo];
        const int32_t oldSize = size[uo];
        const int32_t oldLast = last[uo];
        const int32_t vo = par[uo];
        pivot.v_out = vo;
        const int8_t inSign = ui == arcs._source[in] ? 1 : -1;

        if (ui == uo) {
            par[ui] = vi;
            tree._pred_arc[ui] = in;
            tree._pred_sign[ui] = inSign;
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
            tree.changedThreads->size = 0;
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
            const int32_t *ch = tree.changedThreads->data;
            const uint64_t chn = tree.changedThreads->size;
            for (uint64_t k = 0; k < chn; ++k) back[thr[ch[k]]] = ch[k];

            int32_t acc = 0;
            const int32_t keepLast = last[uo];
            for (int32_t u = uo, p = par[u]; u != ui; u = p, p = par[u]) {
                tree._pred_arc[u] = tree._pred_arc[p];
                tree._pred_sign[u] = static_cast<int8_t>(-tree._pred_sign[p]);
                acc += size[u] - size[p];
                size[u] = acc;
                last[p] = keepLast;
            }
            tree._pred_arc[ui] = in;
            tree._pred_sign[ui] = inSign;
            size[ui] = oldSize;
        }

        const int32_t j = pivot._join;
        const int32_t limit = last[j] == vi ? j : -1;
        const int32_t newLast = last[uo];
        for (int32_t u = vi; u != -1 && last[u] == vi; u = par[u]) last[u] = newLast;
        if (j != oldBack && vi != oldBack) {
            for (int32_t u = vo; u != limit && last[u] == oldLast; u = par[u]) last[u] = oldBack;
        } else if (newLast != oldLast) {
            for (int32_t u = vo; u != limit && last[u] == oldLast; u = par[u]) last[u] = newLast;
        }
        if (pathsKnown) {
            // The path from v_in to the join node is the whole path of v_in's
            // side; the one from v_out is the part of u_out's path above u_out.
            // Both were met by the walk of this pivot and keep their parents.
            const bool inAtSource = vi == arcs._source[in];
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
        const int32_t ui = pivot.u_in;
        const double sigma =
            tree._pi[pivot.v_in] - tree._pi[ui] - tree._pred_sign[ui] * arcs._cost[pivot.in_arc];
        const int32_t end = tree._thread[tree._subtree_last[ui]];
        double *const p = tree._pi;
        const int32_t *const thr = tree._thread;
        const int32_t size = tree._subtree_size[ui];
        if (2 * size <= nodes) {
            walked += static_cast<uint64_t>(size);
            for (int32_t u = ui; u != end; u = thr[u]) p[u] += sigma;
        } else {
            walked += static_cast<uint64_t>(nodes - size);
            for (int32_t u = end; u != ui; u = thr[u]) p[u] -= sigma;
            tree.piOffset += sigma;
            if (std::fabs(tree.piOffset) > offsetCap) settle();
        }
    }
};

}  // namespace zt
