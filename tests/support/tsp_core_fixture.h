// Shared fixture of the travelling-salesman core tests: kind-3 instances on
// the stand-in host, graphs built through the module's graph API (with the
// link creation index every tour vector is indexed by), a brute-force tour
// oracle over permutations and a checker of the tour results.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <numeric>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "tests/support/algo_fixture.h"
#include "tsp/tsp_problem.h"

namespace tsptest {

struct Arc {
    int32_t u;
    int32_t v;
    double w;
};

struct Shape {
    int32_t direction = ZT_UNDIRECTED;
    bool parallel = false;
    bool selfLoops = false;
    bool linkValue = false;  // attribute 70 (starting tours)
    bool linkIndex = true;
    bool linkList = false;  // links kept in a List instead of the array
};

// A digraph of the given layout: one listed at both ends takes the reverse
// arc only with parallel links allowed.
inline Shape digraphShape(int32_t direction) {
    Shape shape;
    shape.direction = direction;
    shape.parallel = direction == ZT_DIRECTED_AT_BOTH;
    return shape;
}

// The n x n table of the lightest link from u to v (DBL_MAX where none),
// self-loops left out; an undirected link counts both ways.
inline std::vector<double> distanceTable(int32_t n, const std::vector<Arc> &arcs, bool directed) {
    std::vector<double> d(static_cast<size_t>(n) * static_cast<size_t>(n), DBL_MAX);
    for (const Arc &a : arcs) {
        if (a.u == a.v) continue;
        d[static_cast<size_t>(a.u * n + a.v)] =
            std::min(d[static_cast<size_t>(a.u * n + a.v)], a.w);
        if (!directed)
            d[static_cast<size_t>(a.v * n + a.u)] =
                std::min(d[static_cast<size_t>(a.v * n + a.u)], a.w);
    }
    return d;
}

// Length of the best closed tour through all nodes (node 0 fixed first), or
// nullopt when none exists.  Parallel links count with their lightest weight.
inline std::optional<double> bruteForce(int32_t n, const std::vector<Arc> &arcs, bool directed) {
    const std::vector<double> d = distanceTable(n, arcs, directed);
    if (n < 3 && !directed) return std::nullopt;
    std::vector<int32_t> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::optional<double> best;
    do {
        double length = 0.0;
        bool ok = true;
        for (int32_t i = 0; i < n && ok; ++i) {
            const double w = d[static_cast<size_t>(order[static_cast<size_t>(i)] * n +
                                                   order[static_cast<size_t>((i + 1) % n)])];
            if (w == DBL_MAX) ok = false;
            else length += w;
        }
        if (ok && (!best || length < *best)) best = length;
    } while (std::next_permutation(order.begin() + 1, order.end()));
    return best;
}

// Held-Karp: the length of the best closed tour by dynamic programming over
// node subsets (node 0 first), or nullopt when none exists; parallel links
// count with their lightest weight, as in bruteForce.
inline std::optional<double> heldKarp(int32_t n, const std::vector<Arc> &arcs, bool directed) {
    if (n < 2 || (n < 3 && !directed)) return std::nullopt;
    const std::vector<double> d = distanceTable(n, arcs, directed);
    // best[S][v]: the shortest path from 0 through the nodes of S (a subset
    // of 1..n-1, bit v-1 for node v) ending at v.
    const uint32_t full = (1u << (n - 1)) - 1;
    std::vector<double> best(static_cast<size_t>(full + 1) * static_cast<size_t>(n), DBL_MAX);
    for (int32_t v = 1; v < n; ++v)
        best[(1u << (v - 1)) * static_cast<uint32_t>(n) + static_cast<uint32_t>(v)] =
            d[static_cast<size_t>(v)];
    for (uint32_t S = 1; S <= full; ++S)
        for (int32_t v = 1; v < n; ++v) {
            const double here = best[S * static_cast<uint32_t>(n) + static_cast<uint32_t>(v)];
            if (here == DBL_MAX || !(S & (1u << (v - 1)))) continue;
            for (int32_t w = 1; w < n; ++w) {
                if (S & (1u << (w - 1)) || d[static_cast<size_t>(v * n + w)] == DBL_MAX) continue;
                double &next = best[(S | (1u << (w - 1))) * static_cast<uint32_t>(n) +
                                    static_cast<uint32_t>(w)];
                next = std::min(next, here + d[static_cast<size_t>(v * n + w)]);
            }
        }
    std::optional<double> out;
    for (int32_t v = 1; v < n; ++v) {
        const double path = best[full * static_cast<uint32_t>(n) + static_cast<uint32_t>(v)];
        if (path == DBL_MAX || d[static_cast<size_t>(v * n)] == DBL_MAX) continue;
        if (!out || path + d[static_cast<size_t>(v * n)] < *out)
            out = path + d[static_cast<size_t>(v * n)];
    }
    return out;
}

// Seeded complete (or thinned) graphs with integer weights.
inline std::vector<Arc> randomArcs(uint32_t seed, int32_t n, double keep, bool directed,
                                   int32_t hi = 50) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> coin(0.0, 1.0);
    std::uniform_int_distribution<int32_t> weight(1, hi);
    std::vector<Arc> arcs;
    for (int32_t u = 0; u < n; ++u)
        for (int32_t v = directed ? 0 : u + 1; v < n; ++v) {
            if (u == v || coin(rng) > keep) continue;
            arcs.push_back(Arc{u, v, double(weight(rng))});
        }
    return arcs;
}

class TspCoreTest : public algotest::AlgoTest {
protected:
    Instance *tsp() { return create(ZT_KIND_TSP); }

    Graph *make(const Shape &shape, int32_t n, const std::vector<Arc> &arcs) {
        graphbuild::Shape s;
        s.direction = shape.direction;
        s.parallel = shape.parallel;
        s.selfLoops = shape.selfLoops;
        s.linkWeight = true;
        s.linkValue = shape.linkValue;
        s.linkIndex = shape.linkIndex;
        s.components = true;
        s.nodeHint = n;
        s.weighted = true;
        s.linkList = shape.linkList;
        std::vector<graphbuild::Link> links;
        for (const Arc &a : arcs) links.push_back({a.u, a.v, a.w, 0.0});
        return buildGraph(s, n, links);
    }

    // A solve that could run long, under two limits: the kind's own time
    // limit (option 300, real seconds), which ends it with status 4 or 5 and
    // so fails a test that expects a proof, and a hard guard of four times
    // as long, which ends the test program rather than letting it hang.  The
    // solve runs on the test's thread (the stand-in solver's GLPK keeps an
    // environment per thread), the guard beside it.
    uint32_t solveWithin(Instance *i, Graph *g, double seconds = 60.0) {
        setInt(i, 103, 1);
        EXPECT_EQ(slots().setDoubleOption(i, 300, seconds), 0u);
        std::promise<void> finished;
        std::thread guard([&, done = finished.get_future()] {
            if (done.wait_for(std::chrono::duration<double>(4.0 * seconds)) !=
                std::future_status::ready) {
                std::fprintf(stderr, "a solve did not end within %g s: the test program stops\n",
                             4.0 * seconds);
                std::fflush(nullptr);
                std::_Exit(1);
            }
        });
        const uint32_t status = slots().solve(i, g);
        finished.set_value();
        guard.join();
        return status;
    }

    // The mixed-integer solver's tolerances set to prove exact optima: no
    // relative gap, and an objective tolerance far below any whole unit.
    void exactSolver(Instance *i) {
        EXPECT_EQ(slots().setSolverDoubleOption(i, 3260, 0.0), 0u);
        EXPECT_EQ(slots().setSolverDoubleOption(i, 3125, 1e-13), 0u);
    }

    // Checks the tour results against the graph: n steps that close, each
    // over a link of the graph (along the arc for a directed graph), with
    // the weights summing to 902 minus the objective constant.
    void checkTour(Instance *i, Graph *g, double constant = 0.0) {
        const int32_t n = Graph_NodeCount(g);
        const bool directed = Graph_Direction(g) != 0;
        const std::vector<int32_t> from = intArray(i, 1100);
        const std::vector<int32_t> to = intArray(i, 1101);
        const std::vector<int32_t> pos = intArray(i, 1103);
        ASSERT_EQ(from.size(), size_t(n));
        std::vector<GraphLink *> links(static_cast<size_t>(n));
        ASSERT_EQ(slots().getLinkHandles(i, 1102, static_cast<uint64_t>(n), links.data()), 0u);
        const std::vector<double> weights = doubleArray(i, 1404, static_cast<uint64_t>(n));
        std::vector<int32_t> seen(static_cast<size_t>(n), 0);
        double sum = 0.0;
        for (int32_t k = 0; k < n; ++k) {
            EXPECT_EQ(to[static_cast<size_t>(k)], from[static_cast<size_t>((k + 1) % n)]);
            EXPECT_EQ(pos[static_cast<size_t>(from[static_cast<size_t>(k)])], k);
            ++seen[static_cast<size_t>(from[static_cast<size_t>(k)])];
            ASSERT_NE(links[static_cast<size_t>(k)], nullptr);
            const int32_t t = links[static_cast<size_t>(k)]->tail->index,
                          h = links[static_cast<size_t>(k)]->head->index;
            const bool along = t == from[static_cast<size_t>(k)] && h == to[static_cast<size_t>(k)];
            const bool against =
                t == to[static_cast<size_t>(k)] && h == from[static_cast<size_t>(k)];
            EXPECT_TRUE(along || (!directed && against)) << k;
            EXPECT_EQ(weights[static_cast<size_t>(k)],
                      GraphLink_Weight(links[static_cast<size_t>(k)], g));
            sum += weights[static_cast<size_t>(k)];
        }
        for (int32_t c : seen) EXPECT_EQ(c, 1);
        // Sums of large weights differ by rounding with the order of adding,
        // and a large constant by the units in its last place.
        EXPECT_NEAR(doubleResult(i, 902) - constant, sum,
                    std::max(1e-6, 1e-12 * std::fabs(sum) + 8 * DBL_EPSILON * std::fabs(constant)));
    }

    zt::TspOptions *options(Instance *i) { return static_cast<zt::TspOptions *>(i->options); }
    zt::TspProblem *problem(Instance *i) { return static_cast<zt::TspProblem *>(i->result); }
};

}  // namespace tsptest
