// Small pieces every tour heuristic shares: trace lines, pool memory, the
// pair distance, the time limit and the interrupt check, the link-bound
// test and the link vector of a node sequence.
#pragma once

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/report.h"
#include "frame/kind_table.h"
#include "frame/run_timer.h"
#include "graph/graph.h"
#include "graph/graph_mem.h"
#include "tsp/tsp_problem.h"
#include "tsp/tsp_trace.h"

namespace zt::heur {

inline const TspOptions *opts(const TspProblem *tsp) { return tsp->options; }

// Trace lines at trace level k and above: trace(tsp, k, ...), tracing(tsp, k).
using tsp::trace;
using tsp::tracing;

// ---- memory of the problem's environment
template <typename T>
inline T *alloc(const TspProblem *tsp, uint64_t count, bool zero) {
    return ztg::allocArray<T>(tsp->env, count, zero);
}
inline void release(const TspProblem *tsp, void *memory) { ztg::poolFree(tsp->env, memory); }

// Frees pool blocks on every exit of a scope.
struct Scratch {
    const TspProblem *tsp;
    void *blocks[8] = {};
    int32_t count = 0;
    explicit Scratch(const TspProblem *t) : tsp(t) {}
    ~Scratch() {
        for (int32_t i = count - 1; i >= 0; --i) release(tsp, blocks[i]);
    }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    template <typename T>
    T *take(uint64_t n, bool zero) {
        if (count >= 8) return nullptr;
        T *p = alloc<T>(tsp, n, zero);
        if (p != nullptr) blocks[count++] = p;
        return p;
    }
};

// ---- distances
inline double linkWeight(const GraphLink *link, const Graph *graph) {
    return Tsp_LinkWeight(link, graph);
}

inline uint64_t pairIndex(int32_t u, int32_t v) {
    const uint64_t hi = static_cast<uint64_t>(u > v ? u : v);
    const uint64_t lo = static_cast<uint64_t>(u > v ? v : u);
    return hi * (hi - 1) / 2 + lo;
}

// d(u, v): the dense table when the problem has one, else the graph's
// link; kTspNoLink without a link, 1.0 for a missing weight.  A failing
// lookup writes its status (which the caller hands up).
inline double distance(const TspProblem *tsp, int32_t u, int32_t v, uint32_t *status) {
    if (u == v) return kTspNoLink;
    if (tsp->dist != nullptr) return tsp->dist[pairIndex(u, v)];
    uint32_t st = ZT_OK;
    const GraphLink *link = Tsp_TourLink(tsp->graph, u, v, nullptr, &st);
    if (st != ZT_OK) {
        *status = st;
        return kTspNoLink;
    }
    return linkWeight(link, tsp->graph);
}

// ---- time limit and interrupt
// Seconds of the solve timer by option 103; 0 without a timer.
inline double elapsed(const TspProblem *tsp) {
    if (tsp->solveTimer == nullptr || tsp->options == nullptr) return 0.0;
    return tsp->options->timeMeasure == 0 ? RunTimer_CpuSeconds(tsp->solveTimer)
                                          : RunTimer_RealSeconds(tsp->solveTimer);
}
// Whether the time limit (option 300) is used up: no time left at all.
inline bool timeUp(const TspProblem *tsp) {
    if (tsp->options == nullptr) return false;
    // Without a limit (DBL_MAX, or anything not below it) no elapsed time
    // can use it up: the clock need not be read.
    const double limit = tsp->options->maxTime;
    if (!(limit < DBL_MAX)) return false;
    return limit - elapsed(tsp) <= 0.0;
}
// The environment's interrupt check, read under the travelling salesman's rule.
inline bool interrupted(const TspProblem *tsp) {
    return interruptAsked(tsp->env, interruptRuleOf(ZT_KIND_TSP));
}

// ---- links
inline int64_t linkCount(const TspProblem *tsp) { return Graph_LinkCount(tsp->graph); }
inline int32_t nodeCount(const TspProblem *tsp) { return Graph_NodeCount(tsp->graph); }

inline int64_t linkIndex(const TspProblem *tsp, const GraphLink *link) {
    return GraphLink_Index(link, tsp->graph);
}

inline double feasTol(const TspProblem *tsp) {
    const double t = tsp->options != nullptr ? tsp->options->feasTol : 1e-5;
    return IsMissing(t) ? 1e-5 : t;
}
// What the heuristics add to a length by the weights to compare it with
// heurBestSol: the shift of lifted weights, never the objective constant.
inline double objOffset(const TspProblem *tsp) { return tsp->objectiveMap.lengthShift; }
// A value comparable with heurBestSol as a trace line prints it.
inline double printed(const TspProblem *tsp, double value) { return Tsp_WithConstant(tsp, value); }

// Whether x keeps the working link bounds (always, when either array is
// absent): no entry above upper + feasTol or below lower - feasTol.
inline bool withinBounds(const TspProblem *tsp, const double *x) {
    if (tsp->colLB == nullptr || tsp->colUB == nullptr) return true;
    const double t = feasTol(tsp);
    const int64_t m = linkCount(tsp);
    for (int64_t j = 0; j < m; ++j)
        if (tsp::leavesBounds(x[j], tsp->colLB[j], tsp->colUB[j], t)) return false;
    return true;
}

// x := the 0/1 vector of the closed node sequence (m entries cleared
// first), each step over the link the core's tour rule takes (the lightest
// of parallel links), so the vector's links sum to *length.  *valid becomes
// 0 at the first pair without a link (the rest of x then left as it
// stands), *length the sum of the weights up to there.  A failing lookup
// answers its status.
inline uint32_t sequenceToVector(const TspProblem *tsp, const int32_t *seq, double *x,
                                 double *length, int32_t *valid) {
    return Tsp_TourToLinkVector(tsp->graph, seq, x, length, valid);
}

inline void copyVector(const TspProblem *tsp, double *to, const double *from) {
    std::memcpy(to, from, static_cast<size_t>(linkCount(tsp)) * sizeof(double));
}

// Makes workX the best heuristic tour of value v (no objective constant): bestTourX := workX, heurBestSol := v, and the tour offered to
// the pool.
inline void acceptWorkX(TspProblem *tsp, double v) {
    copyVector(tsp, tsp->bestTourX, tsp->workX);
    tsp->heurBestSol = v;
    TourPool_Insert(tsp, tsp->bestTourX, v);
}

// The CPU seconds of the solve timer, for the trace lines (0 without one).
inline double solveCpu(const TspProblem *tsp) {
    return tsp->solveTimer != nullptr ? RunTimer_CpuSeconds(tsp->solveTimer) : 0.0;
}

}  // namespace zt::heur
