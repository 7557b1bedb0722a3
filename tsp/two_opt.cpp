// Intersecting-pair improvement: first-improvement 2-opt from a
// pseudo-random start node.
//
// From each base t1 (with p its predecessor) the candidates t3 run forward
// over half the tour; replacing the links (p, t1) and (t3, t4 = succ t3) by
// (p, t3) and (t1, t4) and reversing the path t1 .. t3 is applied at the
// first gain above the problem's least gain (gainTol: 1e-6 for weights of 1
// and above, less for smaller ones, more where the weights' rounding is).
// Marks spare bases whose neighbourhood did not
// change; a pass is repeated only while some move gained more than 0.1 % of
// the tour length, and at most 29 passes run.
//
// Every candidate costs O(1): the length of each tour link is kept per
// position (updated with each reversal), and without a dense distance table
// the links of p and t1 are stamped into node-indexed arrays once per base,
// so no candidate needs an adjacency search.  The distances are exactly
// those of the graph (the first link of a pair in adjacency order, 1.0 for
// a missing weight, kTspNoLink without a link), so the moves taken are the
// same as with a lookup per distance.
#include "base/sort.h"
#include "tsp/heur_common.h"
#include "tsp/heur_solver.h"
#include "tsp/tsp_heuristics.h"

namespace zt {

namespace {

// The links of one node, stamped into arrays indexed by the other end.
struct Stamp {
    int32_t *stamp = nullptr;  // n entries: the base serial that wrote the slot
    double *weight = nullptr;  // n entries
    int32_t serial = 0;

    void mark(const Graph *graph, int32_t u, int32_t s) {
        serial = s;
        const GraphNode *node = Graph_GetNode(graph, u);
        const int32_t d = GraphNode_Degree(node);
        for (int32_t k = 0; k < d; ++k) {
            const GraphLink *link = node->adjacency[k];
            const int32_t v = GraphLink_OtherEnd(link, node)->index;
            if (stamp[v] == serial) continue;  // the first link to v wins, as in a lookup
            stamp[v] = serial;
            weight[v] = heur::linkWeight(link, graph);
        }
    }
    double to(int32_t v) const { return stamp[v] == serial ? weight[v] : kTspNoLink; }
};

}  // namespace

uint32_t HeurIntersectingPair(TspProblem *tsp, int32_t *tour, double *length, int32_t *interrupted,
                              int32_t *improved) noexcept {
    if (tsp == nullptr || tsp->graph == nullptr || length == nullptr || interrupted == nullptr ||
        improved == nullptr)
        return ZT_E_INVALID;
    const int32_t n = heur::nodeCount(tsp);
    if (tour == nullptr || n < 4) return ZT_OK;

    // The start node depends on n alone, except while the solver runs: then
    // its seed makes successive calls start elsewhere.
    uint64_t seed = static_cast<uint64_t>(n);
    if (tsp->milpRunning != 0) {
        int32_t solverSeed = 0;
        if (Heur_SolverSeed(tsp, &solverSeed) != ZT_OK) return ZT_E_INVALID;
        seed = static_cast<uint32_t>(solverSeed);
    }
    const uint32_t r = Rand_Next(&seed);
    const int32_t start = static_cast<int32_t>(r % static_cast<uint32_t>(n));

    const bool dense = tsp->dist != nullptr;
    const double leastGain = tsp->gainTol;
    heur::Scratch scratch(tsp);
    int32_t *position = scratch.take<int32_t>(static_cast<uint64_t>(n), false);
    int32_t *mark = scratch.take<int32_t>(static_cast<uint64_t>(n), true);
    double *edge = scratch.take<double>(static_cast<uint64_t>(n), false);  // d(tour[i], tour[i+1])
    Stamp atP, atT1;
    if (!dense) {
        atP.stamp = scratch.take<int32_t>(static_cast<uint64_t>(n), true);
        atP.weight = scratch.take<double>(static_cast<uint64_t>(n), false);
        atT1.stamp = scratch.take<int32_t>(static_cast<uint64_t>(n), true);
        atT1.weight = scratch.take<double>(static_cast<uint64_t>(n), false);
        if (atP.stamp == nullptr || atP.weight == nullptr || atT1.stamp == nullptr ||
            atT1.weight == nullptr)
            return ZT_E_NOMEM;
    }
    if (position == nullptr || mark == nullptr || edge == nullptr) return ZT_E_NOMEM;

    // A tour that is not a permutation of the nodes would corrupt the table.
    for (int32_t v = 0; v < n; ++v) position[v] = -1;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t v = tour[i];
        if (v < 0 || v >= n || position[v] != -1) return ZT_E_INVALID;
        position[v] = i;
    }
    uint32_t status = ZT_OK;
    for (int32_t i = 0; i < n; ++i) {
        edge[i] = heur::distance(tsp, tour[i], tour[i + 1 < n ? i + 1 : 0], &status);
        if (status != ZT_OK) return status;
    }
    *improved = 0;

    auto succ = [&](int32_t v) { return tour[position[v] + 1 < n ? position[v] + 1 : 0]; };
    auto pred = [&](int32_t v) { return tour[position[v] > 0 ? position[v] - 1 : n - 1]; };
    const int32_t half = n / 2;
    const int32_t bases = tsp->nStarts;
    int32_t serial = 0;
    int32_t lastT3 = start;

    for (int32_t pass = 1;;) {
        heur::trace(tsp, kTraceDetail, u"IP iter=%d", pass);
        if (heur::interrupted(tsp)) {
            *interrupted = 1;
            return ZT_OK;
        }
        if (heur::timeUp(tsp)) return ZT_OK;

        int32_t cont = 0;
        int32_t t1 = start;
        for (int32_t b = 0; b < bases; ++b) {
            const int32_t p = pred(t1);
            const double dpt1 = edge[position[p]];
            if (!dense) {
                ++serial;
                atP.mark(tsp->graph, p, serial);
                atT1.mark(tsp->graph, t1, serial);
            }
            const bool t1Marked = mark[t1] != 0;
            int32_t t3 = t1;
            int32_t pos3 = position[t1];
            for (int32_t c = 0; c < half; ++c) {
                pos3 = pos3 + 1 < n ? pos3 + 1 : 0;
                t3 = tour[pos3];
                if (t1Marked && mark[t3] != 0) continue;
                const int32_t t4 = tour[pos3 + 1 < n ? pos3 + 1 : 0];
                const double d34 = edge[pos3];
                double dp3, d14;
                if (dense) {
                    dp3 = p == t3 ? kTspNoLink : tsp->dist[heur::pairIndex(p, t3)];
                    d14 = t1 == t4 ? kTspNoLink : tsp->dist[heur::pairIndex(t1, t4)];
                } else {
                    dp3 = p == t3 ? kTspNoLink : atP.to(t3);
                    d14 = t1 == t4 ? kTspNoLink : atT1.to(t4);
                }
                const double delta = dpt1 + d34 - dp3 - d14;
                if (!(delta > leastGain)) continue;

                // Apply: the tour p, t1, ..., t3, t4 becomes p, t3, ..., t1, t4.
                const int32_t oldSucc = succ(t1);
                mark[t1] = mark[t3] = mark[t4] = mark[p] = mark[oldSucc] = 0;
                int32_t i = position[t1];
                int32_t j = pos3;
                const int32_t k = j >= i ? j - i : j - i + n;
                for (int32_t s = 0; s < (k + 1) / 2; ++s) {
                    const int32_t a = tour[i], z = tour[j];
                    tour[i] = z;
                    tour[j] = a;
                    position[z] = i;
                    position[a] = j;
                    i = i + 1 < n ? i + 1 : 0;
                    j = j > 0 ? j - 1 : n - 1;
                }
                // Links inside the reversed path keep their lengths in mirrored
                // order; the two new links close it.
                {
                    int32_t lo = position[t3];                      // first node of the path now
                    int32_t hi = position[t1];                      // last node of the path now
                    int32_t el = lo, eh = hi > 0 ? hi - 1 : n - 1;  // inner links lo..hi-1
                    for (int32_t s = 0; s < k / 2; ++s) {
                        const double tmp = edge[el];
                        edge[el] = edge[eh];
                        edge[eh] = tmp;
                        el = el + 1 < n ? el + 1 : 0;
                        eh = eh > 0 ? eh - 1 : n - 1;
                    }
                    edge[position[p]] = dp3;
                    edge[hi] = d14;
                    (void)lo;
                }
                if (cont == 0 && delta > 0.001 * *length) cont = 1;
                *improved = 1;
                *length -= delta;
                heur::trace(tsp, kTraceSteps,
                            u"SolImproved delta=%g *tourLength=%g, continueIter=%d", delta, *length,
                            cont);
                lastT3 = t3;
                break;
            }
            if (cont != 0) {
                t1 = lastT3;
            } else {
                mark[t1] = 1;
                t1 = succ(t1);
            }
        }
        ++pass;
        if (cont == 0 || pass >= 30) break;
    }
    return ZT_OK;
}

}  // namespace zt
