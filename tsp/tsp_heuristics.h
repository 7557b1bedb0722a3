// Travelling salesman: the tour heuristics.
//
// Construction (nearest neighbour, minimum degree, the spanning-tree walk
// and the degree-limited spanning path), improvement (intersecting pairs,
// i.e. 2-opt, and Lin-Kernighan chains of two flips), tour merging over the
// kept tours, the heuristic callback lent to the mixed-integer solver and
// the k-nearest neighbour lists they draw candidates from.
//
// All of them work on one TspProblem on the caller's thread, without a
// lock.  Lengths handed to the improvement operations exclude the objective
// constant, and so does heurBestSol.  A tour is n node indices in tour
// order, closed from the last back to the first; the improvement
// operations rewrite it in place and may hand the cycle back in the other
// orientation.
#pragma once

#include <cstdint>

#include "tsp/tsp_problem.h"
#include "zt_graph.h"

struct ZtMilpCallbackCtx;

namespace zt {

// The trace lines print these entries' names ("Time HeurMinSpanT  :"): they keep them.

// ---- k-nearest neighbour lists (k_nearest.cpp)
// Per node its K = nbhSize nearest neighbours by link weight (-1 where the
// node has fewer links) and their distances, into nbhNodes / nbhDist;
// rows of an earlier run are released first.  0 or 0x803fc002.
uint32_t BuildKNbhList(TspProblem *tsp) noexcept;

// ---- construction from one start node, then 2-opt and Lin-Kernighan
//      (nearest_neighbour.cpp).  stop: the driver's stop flag, set (never
//      cleared) when an improvement step saw the interrupt check fire.
uint32_t HeurNearestNhb(TspProblem *tsp, int32_t *stop, int32_t start) noexcept;
uint32_t HeurMinDegree(TspProblem *tsp, int32_t *stop, int32_t start) noexcept;

// ---- 2-opt improvement from a pseudo-random start (two_opt.cpp).
// length: in the tour's length, out that length minus the gains.
// improved: 0 once working memory exists, 1 after the first applied move.
uint32_t HeurIntersectingPair(TspProblem *tsp, int32_t *tour, double *length, int32_t *interrupted,
                              int32_t *improved) noexcept;

// ---- Lin-Kernighan improvement (lin_kernighan.cpp)
// The flips applied along one open chain: pair indices of their end nodes.
struct LkFlipStack {
    int32_t count;
    int32_t capacity;  // 10
    int32_t entries[10];
};
// Candidates per chain level: 5, 3, 0, 0, 0 (at most two flips a chain).
inline constexpr int32_t kLkLevels = 5;
inline constexpr int32_t kLkBreadth[kLkLevels] = {5, 3, 0, 0, 0};

// Lin-Kernighan improvement of a tour (a node sequence), with the length
// kept up to date.
uint32_t Heur_LkRun(TspProblem *tsp, int32_t *tour, double *length, int32_t *interrupted,
                    int32_t *improved) noexcept;
// Heur_LkRun with the choice of search: literalSearch takes the flip-and-undo
// search for every chain (Heur_LkRun takes it only while tracing at level 4),
// which gives the same chains as the everyday one.
uint32_t Heur_LkRunSearch(TspProblem *tsp, int32_t *tour, double *length, int32_t *interrupted,
                          int32_t *improved, bool literalSearch) noexcept;
// One level of a chain.  improved, length and direction are shared along it.
uint32_t lkStep(TspProblem *tsp, int32_t base, int32_t *tour, int32_t *position, int32_t level,
                double gain, const int32_t *breadth, LkFlipStack *flips, int32_t *improved,
                double *length, int32_t *direction, int32_t **candNodes,
                double **candWeights) noexcept;
// The breadth best candidates of one level, by decreasing weight.
uint32_t lkPromisingNodes(TspProblem *tsp, const int32_t *tour, const int32_t *position,
                          int32_t base, int32_t breadth, int32_t *nodes, double *weights,
                          int32_t direction) noexcept;
// Reverses the path from a to b along the direction, or its complement
// (then turning the direction); the cycle that results is the same.
uint32_t lkFlip(int32_t *tour, int32_t *position, int32_t n, int32_t a, int32_t b,
                int32_t *direction) noexcept;

// ---- spanning-tree heuristics (tree_heuristics.cpp)
// Depth-first walks of a minimum spanning tree from starts 0 .. nStarts-1.
uint32_t HeurMinSpanT(TspProblem *tsp, int32_t *stop, int32_t nStarts) noexcept;
// The degree-limited spanning path closed into a tour.
uint32_t HeurMinSpan2T(TspProblem *tsp, int32_t *stop) noexcept;
// The node list the tree walk fills.
struct TspVisitList {
    int32_t *nodes;
    int32_t count;
};
// DiscoverVertex of the tree walk: appends the node to the TspVisitList.
int32_t Tsp_AppendVisitedNode(Graph *graph, GraphNode *node, void *visitList) noexcept;

// ---- tour merging (tour_merge.cpp)
uint32_t TourMergeT(TspProblem *tsp, int32_t *stop) noexcept;

// ---- heuristic callback of the mixed-integer solver (heuristic_callback.cpp)
// Improves the solver's incumbent and hands a better tour back: found 1,
// value its length without the objective constant, x its link vector.
// Answers 0, 1 out of memory, 2 another failure, or a failing context
// query's status.
int32_t TSPcb_HeurCallback(ZtMilpCallbackCtx *ctx, void *user, int32_t *found, double *value,
                           double *x, int32_t *flag) noexcept;

}  // namespace zt
