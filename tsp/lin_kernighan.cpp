// Lin-Kernighan improvement: chains of at most two flips from every node as
// base, in sweeps while some base improves the tour.
//
// The tour is an array with a position table and a direction (+1 or -1):
// a flip reverses the shorter side, turning the direction when it reversed
// the complement, so the cycle read along the direction is always the one
// the chain asked for.  A chain examines up to 5 candidates at its first
// level and 3 at its second; a flip whose total gain exceeds the problem's
// least gain (gainTol, which follows the weights' scale) ends the
// chain and is kept, a chain that finds none is undone.
//
// Two searches give the same chains.  The literal one (lkStep) flips the
// array for every candidate and undoes the flips of a chain that found
// nothing; it writes the detailed trace and serves any breadth table.  The
// everyday one evaluates the second level on a view of the cycle with the
// first flip applied virtually, so only chains that improve the tour touch
// the array: the cycles, gains and lengths (including the rounding of the
// subtract-and-add-back of undone flips) are exactly those of the literal
// search; only the array's orientation may differ, which the callers never
// read.
//
// The nodes of a step keep the method's usual names: base, n2b (next to
// base, its successor), a (the candidate) and p2a (previous to a, its
// predecessor); the step replaces the links (base, n2b) and (p2a, a) by
// (n2b, a) and (base, p2a).
#include "tsp/heur_common.h"
#include "tsp/tsp_heuristics.h"

namespace zt {

namespace {

constexpr double kBig = kTspNoLink;

// The cycle as the array stores it, read along the direction.
struct PlainView {
    const int32_t *tour;
    const int32_t *pos;
    int32_t n;
    int32_t dir;
    int32_t succ(int32_t v) const {
        int32_t p = pos[v] + dir;
        if (p >= n) p -= n;
        if (p < 0) p += n;
        return tour[p];
    }
    int32_t pred(int32_t v) const {
        int32_t p = pos[v] - dir;
        if (p >= n) p -= n;
        if (p < 0) p += n;
        return tour[p];
    }
};

// The cycle after the flip of the path n2b .. p2a that follows base (whose
// successor is n2b) and precedes a: base, p2a, ..., n2b, a.
struct FlippedView {
    PlainView t;
    int32_t base, n2b, p2a, a;
    int32_t span;  // steps from n2b to p2a along the direction
    int32_t offset(int32_t v) const {
        int32_t d = (t.pos[v] - t.pos[n2b]) * t.dir;
        if (d < 0) d += t.n;
        return d;
    }
    FlippedView(const PlainView &view, int32_t b, int32_t nb, int32_t pa, int32_t aa)
        : t(view), base(b), n2b(nb), p2a(pa), a(aa), span(0) {
        span = offset(p2a);
    }
    bool inside(int32_t v) const { return offset(v) <= span; }
    int32_t succ(int32_t v) const {
        if (v == base) return p2a;
        if (v == n2b) return a;
        return inside(v) ? t.pred(v) : t.succ(v);
    }
    int32_t pred(int32_t v) const {
        if (v == a) return n2b;
        if (v == p2a) return base;
        return inside(v) ? t.succ(v) : t.pred(v);
    }
};

inline double dist(const TspProblem *tsp, int32_t u, int32_t v, uint32_t *status) {
    return heur::distance(tsp, u, v, status);
}

// The flip of one level from base over the candidate a: it breaks the links
// (base, n2b) and (p2a, a), w1 and w3, and makes (n2b, a) and (base, p2a),
// w2 and w4, gaining g.  usable is false when the level passes the candidate
// over: a link missing, or the gain so far plus w1 - w2 below zero.
struct LevelFlip {
    double w1 = 0.0, w2 = 0.0, w3 = 0.0, w4 = 0.0;
    double g = 0.0;
    bool usable = false;
};

// Reads the four distances in that order, up to the first that fails (its
// status answered) or the first that rules the candidate out.
uint32_t levelFlip(const TspProblem *tsp, int32_t base, int32_t n2b, int32_t a, int32_t p2a,
                   double gain, LevelFlip *f) {
    uint32_t st = ZT_OK;
    f->w1 = dist(tsp, base, n2b, &st);
    if (st != ZT_OK) return st;
    f->w2 = dist(tsp, n2b, a, &st);
    if (st != ZT_OK) return st;
    if (f->w2 >= kBig || gain + f->w1 - f->w2 < 0) return ZT_OK;
    f->w3 = dist(tsp, a, p2a, &st);
    if (st != ZT_OK) return st;
    f->w4 = dist(tsp, base, p2a, &st);
    if (st != ZT_OK) return st;
    if (f->w4 >= kBig) return ZT_OK;
    f->g = ((f->w1 - f->w4) - f->w2) + f->w3;
    f->usable = true;
    return ZT_OK;
}

// Writes the cycle from node 0 along the view's direction, one "%d " each.
template <typename View>
void traceTour(const TspProblem *tsp, const View &view, int32_t n) {
    int32_t v = 0;
    for (int32_t i = 0; i < n; ++i) {
        heur::trace(tsp, kTraceInner, u"%d ", v);
        v = view.succ(v);
    }
}

// The candidates of one level for base, into nodes / weights (breadth
// entries), ordered by decreasing weight d(a, c) - d(n2b, a).
template <typename View>
uint32_t promising(const TspProblem *tsp, const View &view, int32_t base, int32_t breadth,
                   int32_t *nodes, double *weights) {
    for (int32_t i = 0; i < breadth; ++i) {
        nodes[i] = -1;
        weights[i] = -kBig;
    }
    const int32_t n2b = view.succ(base);
    const int32_t p2b = view.pred(base);
    if (heur::tracing(tsp, kTraceInner)) {
        const int32_t v2 = view.succ(n2b);
        heur::trace(tsp, kTraceInner, u"base = %5d n2b = %5d p2b = %5d v2 = %5d v1 = %5d", base,
                    n2b, p2b, v2, view.succ(v2));
    }
    const int32_t nbhSize = tsp->options->nbhSize;
    if (tsp->nbhNodes != nullptr && n2b < tsp->nbhCount && tsp->nbhNodes[n2b] != nullptr &&
        breadth > 0) {
        const int32_t *row = tsp->nbhNodes[n2b];
        for (int32_t j = 0; j < nbhSize; ++j) {
            const int32_t c = row[j];
            if (c < 0) continue;
            const int32_t a = view.succ(c);
            if (a == p2b || a == base || a == n2b) continue;
            heur::trace(tsp, kTraceInner, u"v2 = %5d v1 = %5d", c, a);
            uint32_t st = ZT_OK;
            const double dac = dist(tsp, a, c, &st);
            if (st != ZT_OK) return st;
            const double dna = dist(tsp, n2b, a, &st);
            if (st != ZT_OK) return st;
            if (dna >= kBig) continue;
            const double temp = dac - dna;
            heur::trace(tsp, kTraceInner, u"temp = %g", temp);
            for (int32_t i = 0; i < breadth; ++i) {
                if (weights[i] < temp) {
                    for (int32_t k = breadth - 1; k > i; --k) {
                        nodes[k] = nodes[k - 1];
                        weights[k] = weights[k - 1];
                    }
                    nodes[i] = a;
                    weights[i] = temp;
                    break;
                }
            }
        }
    }
    if (heur::tracing(tsp, kTraceInner)) {
        heur::trace(tsp, kTraceInner, u"Base=%d", base);
        for (int32_t i = 0; i < breadth; ++i)
            heur::trace(tsp, kTraceInner, u"Prom. Node.[%d] = %d, weight = %g", i, nodes[i],
                        weights[i]);
    }
    return ZT_OK;
}

// The length of the cycle summed link by link from node 0 along the direction.
double realLength(const TspProblem *tsp, const PlainView &view, int32_t n) {
    double sum = 0.0;
    int32_t v = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t w = view.succ(v);
        uint32_t st = ZT_OK;
        sum += dist(tsp, v, w, &st);
        v = w;
    }
    return sum;
}

void traceStepHeader(const TspProblem *tsp, const PlainView &view, int32_t n, int32_t level,
                     const LkFlipStack *flips) {
    if (!heur::tracing(tsp, kTraceInner)) return;
    heur::trace(tsp, kTraceInner, u"lkStep: Entering level %d", level);
    heur::trace(tsp, kTraceInner, u"flipS has size: %d", flips->count);
    heur::trace(tsp, kTraceInner, u"Tour Direction = %d", view.dir);
    traceTour(tsp, view, n);
}

// The chain from base with the breadth table 5, 3, 0: the first level on
// the array, the second on the view of the first flip.
uint32_t fastChain(TspProblem *tsp, int32_t base, int32_t *tour, int32_t *position, int32_t n,
                   int32_t *improved, double *length, int32_t *direction, int32_t **candNodes,
                   double **candWeights) {
    const PlainView view{tour, position, n, *direction};
    uint32_t st = promising(tsp, view, base, kLkBreadth[0], candNodes[0], candWeights[0]);
    if (st != ZT_OK) return st;
    const double gain = 0.0;
    for (int32_t i = 0; i < kLkBreadth[0]; ++i) {
        const int32_t a = candNodes[0][i];
        if (a < 0) break;
        const int32_t p2a = view.pred(a);
        const int32_t n2b = view.succ(base);
        LevelFlip f;
        st = levelFlip(tsp, base, n2b, a, p2a, gain, &f);
        if (st != ZT_OK) return st;
        if (!f.usable) continue;
        const double g = f.g;
        *length -= g;
        if (gain + g > tsp->gainTol) {
            lkFlip(tour, position, n, n2b, p2a, direction);
            heur::trace(tsp, kTraceDetail, u"LK: Found tour with length %g", *length);
            *improved = 1;
            return ZT_OK;
        }
        // The second level, on the cycle with this flip applied.
        const double gain1 = gain + g;
        const FlippedView fv(view, base, n2b, p2a, a);
        st = promising(tsp, fv, base, kLkBreadth[1], candNodes[1], candWeights[1]);
        if (st != ZT_OK) return st;
        for (int32_t j = 0; j < kLkBreadth[1]; ++j) {
            const int32_t a1 = candNodes[1][j];
            if (a1 < 0) break;
            const int32_t p2a1 = fv.pred(a1);
            const int32_t n2b1 = fv.succ(base);
            LevelFlip f1;
            st = levelFlip(tsp, base, n2b1, a1, p2a1, gain1, &f1);
            if (st != ZT_OK) return st;
            if (!f1.usable) continue;
            const double g1 = f1.g;
            *length -= g1;
            if (gain1 + g1 > tsp->gainTol) {
                lkFlip(tour, position, n, n2b, p2a, direction);
                lkFlip(tour, position, n, n2b1, p2a1, direction);
                heur::trace(tsp, kTraceDetail, u"LK: Found tour with length %g", *length);
                *improved = 1;
                return ZT_OK;
            }
            *length += g1;  // the undone second flip
        }
        *length += g;  // the undone first flip
    }
    return ZT_OK;
}

bool breadthIsDefault(const int32_t *breadth) {
    for (int32_t i = 0; i < kLkLevels; ++i)
        if (breadth[i] != kLkBreadth[i]) return false;
    return true;
}

}  // namespace

uint32_t lkFlip(int32_t *tour, int32_t *position, int32_t n, int32_t a, int32_t b,
                int32_t *direction) noexcept {
    const int32_t k = (n - position[a] + position[b]) % n;
    const int32_t h = n / 2;
    int32_t j;
    if (*direction == 1) {
        if (k > h) {
            int32_t d = 1;
            lkFlip(tour, position, n, tour[(position[b] + 1) % n], tour[(position[a] - 1 + n) % n],
                   &d);
            *direction = -1;
            return ZT_OK;
        }
        j = k;
    } else {
        if (k < h) {
            int32_t d = -1;
            lkFlip(tour, position, n, tour[(position[b] - 1 + n) % n], tour[(position[a] + 1) % n],
                   &d);
            *direction = 1;
            return ZT_OK;
        }
        j = (n + position[a] - position[b]) % n;
    }
    // In-place reversal of the j + 1 nodes from a to b along the direction.
    const int32_t step = *direction;
    int32_t pa = position[a], pb = position[b];
    for (int32_t s = 0; s < (j + 1) / 2; ++s) {
        const int32_t va = tour[pa], vb = tour[pb];
        tour[pa] = vb;
        tour[pb] = va;
        position[vb] = pa;
        position[va] = pb;
        pa += step;
        if (pa >= n) pa -= n;
        if (pa < 0) pa += n;
        pb -= step;
        if (pb >= n) pb -= n;
        if (pb < 0) pb += n;
    }
    return ZT_OK;
}

uint32_t lkPromisingNodes(TspProblem *tsp, const int32_t *tour, const int32_t *position,
                          int32_t base, int32_t breadth, int32_t *nodes, double *weights,
                          int32_t direction) noexcept {
    if (tsp == nullptr || tsp->options == nullptr || tour == nullptr || position == nullptr)
        return ZT_E_INVALID;
    const PlainView view{tour, position, heur::nodeCount(tsp), direction};
    return promising(tsp, view, base, breadth, nodes, weights);
}

uint32_t lkStep(TspProblem *tsp, int32_t base, int32_t *tour, int32_t *position, int32_t level,
                double gain, const int32_t *breadth, LkFlipStack *flips, int32_t *improved,
                double *length, int32_t *direction, int32_t **candNodes,
                double **candWeights) noexcept {
    const int32_t n = heur::nodeCount(tsp);
    traceStepHeader(tsp, PlainView{tour, position, n, *direction}, n, level, flips);
    if (level >= kLkLevels || breadth[level] < 1) {
        heur::trace(tsp, kTraceInner, u"Breadth zero, returning to previous level");
        *improved = 0;
        return ZT_OK;
    }
    uint32_t st = lkPromisingNodes(tsp, tour, position, base, breadth[level], candNodes[level],
                                   candWeights[level], *direction);
    if (st != ZT_OK) return st;
    for (int32_t i = 0; i < breadth[level]; ++i) {
        if (heur::tracing(tsp, kTraceInner))
            heur::trace(tsp, kTraceInner, u"Real length = %g",
                        realLength(tsp, PlainView{tour, position, n, *direction}, n));
        const int32_t a = candNodes[level][i];
        if (a < 0) break;
        heur::trace(tsp, kTraceInner, u"promising node = %d", a);
        const PlainView view{tour, position, n, *direction};
        const int32_t p2a = view.pred(a);
        const int32_t n2b = view.succ(base);
        heur::trace(tsp, kTraceInner, u"prev2a = %d next2base = %d", p2a, n2b);
        LevelFlip f;
        st = levelFlip(tsp, base, n2b, a, p2a, gain, &f);
        if (st != ZT_OK) return st;
        if (!f.usable) continue;
        const double g = f.g;
        heur::trace(tsp, kTraceInner, u"g=%g w1=%g w2=%g w3=%g w4=%g", g, f.w1, f.w2, f.w3, f.w4);
        lkFlip(tour, position, n, n2b, p2a, direction);
        if (heur::tracing(tsp, kTraceInner)) {
            heur::trace(tsp, kTraceInner, u"Tour after flip");
            heur::trace(tsp, kTraceInner, u"Tour Direction = %d", *direction);
            traceTour(tsp, PlainView{tour, position, n, *direction}, n);
        }
        *length -= g;
        if (gain + g > tsp->gainTol) {
            heur::trace(tsp, kTraceDetail, u"LK: Found tour with length %g", *length);
            *improved = 1;
            return ZT_OK;
        }
        if (flips->count >= flips->capacity) return ZT_E_INVALID;
        flips->entries[flips->count++] = static_cast<int32_t>(heur::pairIndex(n2b, p2a));
        st = lkStep(tsp, base, tour, position, level + 1, gain + g, breadth, flips, improved,
                    length, direction, candNodes, candWeights);
        if (st != ZT_OK) return st;
        if (flips->count <= 0) return ZT_E_INVALID;
        flips->entries[--flips->count] = -1;
        if (*improved == 1) return ZT_OK;
        lkFlip(tour, position, n, p2a, n2b, direction);
        *length += g;
    }
    return ZT_OK;
}

uint32_t Heur_LkRun(TspProblem *tsp, int32_t *tour, double *length, int32_t *interrupted,
                    int32_t *improved) noexcept {
    return Heur_LkRunSearch(tsp, tour, length, interrupted, improved, false);
}

uint32_t Heur_LkRunSearch(TspProblem *tsp, int32_t *tour, double *length, int32_t *interrupted,
                          int32_t *improved, bool literalSearch) noexcept {
    if (improved != nullptr) *improved = 0;
    if (tour == nullptr) return ZT_E_INVALID;
    if (tsp == nullptr || tsp->graph == nullptr || tsp->options == nullptr || length == nullptr ||
        interrupted == nullptr || improved == nullptr)
        return ZT_E_INVALID;

    uint32_t st = ZT_OK;
    RunTimer *timer = RunTimer_Create(tsp->env, &st);
    if (timer == nullptr) return st != ZT_OK ? st : ZT_E_NOMEM;
    RunTimer_Start(timer);

    const int32_t n = heur::nodeCount(tsp);
    heur::Scratch scratch(tsp);
    LkFlipStack *flips = scratch.take<LkFlipStack>(1, true);
    if (flips == nullptr) {
        RunTimer_Destroy(timer);
        return ZT_E_NOMEM;
    }
    flips->capacity = 10;
    heur::trace(tsp, kTraceDetail, u"Starting Lin-Kernighan Heuristic");

    auto finish = [&](uint32_t status) {
        heur::trace(tsp, kTraceDetail, u"Lin-Kernighan Time = %g", RunTimer_CpuSeconds(timer));
        RunTimer_Destroy(timer);
        return status;
    };
    if (n < 4) {
        heur::trace(tsp, kTraceDetail, u"Instance too small for Lin-Kernighan Heuristic.");
        return finish(ZT_OK);
    }

    heur::trace(tsp, kTraceDetail, u"Starting tour has length: %10.8f", *length);
    int32_t *position = scratch.take<int32_t>(static_cast<uint64_t>(n), false);
    if (position == nullptr) return finish(ZT_E_NOMEM);
    // A tour that is not a permutation of the nodes would corrupt the table.
    for (int32_t v = 0; v < n; ++v) position[v] = -1;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t v = tour[i];
        if (v < 0 || v >= n || position[v] != -1) return finish(ZT_E_INVALID);
        position[v] = i;
    }
    const double startLength = *length;
    int32_t direction = 1;
    if (heur::tracing(tsp, kTraceInner)) {
        heur::trace(tsp, kTraceInner, u"Initial Tour");
        heur::trace(tsp, kTraceInner, u"Tour Direction = %d", direction);
        traceTour(tsp, PlainView{tour, position, n, direction}, n);
    }
    int32_t *candNodes[kLkLevels] = {};
    double *candWeights[kLkLevels] = {};
    for (int32_t l = 0; l < kLkLevels; ++l) {
        if (kLkBreadth[l] <= 0) continue;
        candNodes[l] = scratch.take<int32_t>(static_cast<uint64_t>(kLkBreadth[l]), true);
        candWeights[l] = scratch.take<double>(static_cast<uint64_t>(kLkBreadth[l]), true);
        if (candNodes[l] == nullptr || candWeights[l] == nullptr) return finish(ZT_E_NOMEM);
    }

    const bool literal =
        literalSearch || heur::tracing(tsp, kTraceInner) || !breadthIsDefault(kLkBreadth);
    bool stopped = false;
    for (int32_t sweep = 1; !stopped; ++sweep) {
        heur::trace(tsp, kTraceDetail, u"LK: tour length %g", *length);
        bool sweepImproved = false;
        for (int32_t base = 0; base < n; ++base) {
            if (heur::interrupted(tsp)) {
                *interrupted = 1;
                stopped = true;
                break;
            }
            if (heur::timeUp(tsp)) {
                stopped = true;
                break;
            }
            heur::trace(tsp, kTraceInner, u"Using node %d as base", base);
            int32_t stepImproved = 0;
            st = literal ? lkStep(tsp, base, tour, position, 0, 0.0, kLkBreadth, flips,
                                  &stepImproved, length, &direction, candNodes, candWeights)
                         : fastChain(tsp, base, tour, position, n, &stepImproved, length,
                                     &direction, candNodes, candWeights);
            if (st != ZT_OK) return finish(st);
            if (stepImproved != 0) {
                sweepImproved = true;
                if (heur::tracing(tsp, kTraceInner)) {
                    heur::trace(tsp, kTraceInner, u"Base = %d Tour Improved", base);
                    heur::trace(tsp, kTraceInner, u"Tour Direction = %d", direction);
                    traceTour(tsp, PlainView{tour, position, n, direction}, n);
                }
            }
        }
        if (!sweepImproved || sweep >= 50000) break;
    }

    if (startLength - *length > 0) {
        *improved = 1;
        heur::trace(tsp, kTraceDetail, u"Lin-Kernighan found a tour of length = %10.8f", *length);
    } else {
        heur::trace(tsp, kTraceSteps, u"Lin-Kernighan did not improve the solution.");
    }
    return finish(ZT_OK);
}

}  // namespace zt
