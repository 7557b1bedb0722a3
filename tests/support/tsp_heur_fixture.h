// Fixture of the tour-heuristic tests: an Environment on the stand-in host
// (pool, recording journal, timing module, interrupt check), undirected
// weighted graphs with link creation indices built through the module's
// graph API, a TspProblem made by the solve's own constructor (heuristics
// only), seeded random Euclidean instances, and the small oracles the tests
// share: tour validity and length, brute-force optima and 2-opt moves.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "frame/kind_table.h"
#include "frame/run_timer.h"
#include "graph/graph.h"
#include "graph/graph_mem.h"
#include "host/zt_standin.h"
#include "tests/support/graph_builder.h"
#include "tsp/tsp_heuristics.h"
#include "tsp/tsp_problem.h"
#include "zt_graph.h"
#include "ztarbo.h"

namespace tspheur {

using zt::TspOptions;
using zt::TspProblem;

struct Link {
    int32_t u;
    int32_t v;
    double w;
};

struct TourCase {
    int32_t n = 0;
    std::vector<Link> links;
};

// Points in the unit square, every pair linked by its Euclidean distance.
inline TourCase euclideanComplete(int32_t n, uint64_t seed,
                                  std::vector<std::pair<double, double>> *at = nullptr) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> c(0.0, 1.0);
    std::vector<std::pair<double, double>> p(static_cast<size_t>(n));
    for (auto &q : p) q = {c(rng), c(rng)};
    TourCase in{n, {}};
    for (int32_t a = 0; a < n; ++a)
        for (int32_t b = a + 1; b < n; ++b)
            in.links.push_back(
                {a, b,
                 std::hypot(p[static_cast<size_t>(a)].first - p[static_cast<size_t>(b)].first,
                            p[static_cast<size_t>(a)].second - p[static_cast<size_t>(b)].second)});
    if (at != nullptr) *at = p;
    return in;
}

// Points in the unit square, each linked to its k nearest (Euclidean
// weights, each pair once): sparse, and greedy tours usually exist.
inline TourCase euclideanKnn(int32_t n, int32_t k, uint64_t seed) {
    std::vector<std::pair<double, double>> p;
    const TourCase full = euclideanComplete(n, seed, &p);
    std::set<std::pair<int32_t, int32_t>> keep;
    for (int32_t a = 0; a < n; ++a) {
        std::vector<std::pair<double, int32_t>> by;
        for (int32_t b = 0; b < n; ++b)
            if (b != a)
                by.push_back(
                    {std::hypot(
                         p[static_cast<size_t>(a)].first - p[static_cast<size_t>(b)].first,
                         p[static_cast<size_t>(a)].second - p[static_cast<size_t>(b)].second),
                     b});
        std::partial_sort(by.begin(),
                          by.begin() + std::min<ptrdiff_t>(k, static_cast<ptrdiff_t>(by.size())),
                          by.end());
        for (int32_t j = 0; j < k && j < static_cast<int32_t>(by.size()); ++j)
            keep.insert(std::minmax(a, by[static_cast<size_t>(j)].second));
    }
    TourCase in{n, {}};
    for (const Link &l : full.links)
        if (keep.count({l.u, l.v}) != 0) in.links.push_back(l);
    return in;
}

// A sparse instance that surely has a tour: a random Hamiltonian cycle plus
// extra random links, all with random integer weights 1..100 (no parallel
// links); with a light cycle its links weigh 1..3 and the others 50..100.
inline TourCase sparseWithCycle(int32_t n, int32_t extra, uint64_t seed, bool lightCycle = false) {
    std::mt19937_64 rng(seed);
    std::vector<int32_t> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), rng);
    std::uniform_int_distribution<int32_t> wt(1, 100), light(1, 3), heavy(50, 100), node(0, n - 1);
    bool onCycle = true;
    std::set<std::pair<int32_t, int32_t>> seen;
    TourCase in{n, {}};
    auto add = [&](int32_t a, int32_t b) {
        if (a == b) return;
        const auto key = std::minmax(a, b);
        if (!seen.insert(key).second) return;
        const int32_t w = !lightCycle ? wt(rng) : onCycle ? light(rng) : heavy(rng);
        in.links.push_back({a, b, static_cast<double>(w)});
    };
    for (int32_t i = 0; i < n; ++i)
        add(order[static_cast<size_t>(i)], order[static_cast<size_t>((i + 1) % n)]);
    onCycle = false;
    for (int32_t k = 0; k < extra; ++k) add(node(rng), node(rng));
    return in;
}

class TspHeurTest : public ::testing::Test {
protected:
    zthost::Host host;
    std::unique_ptr<zthost::Journal> journal = host.createJournal();
    Environment env{};
    graphbuild::GraphBuilder builder{&env};
    std::vector<TspProblem *> problems;
    TspOptions *options = nullptr;

    void SetUp() override {
        ztextent(host.toolkit());
        std::memset(&env, 0, sizeof env);
        env.pool = host.createPool("tsp_heur_test");
        env.journal = journal->journal();
        uint32_t st = 1;
        options = zt::TspOptions_Create(&env, &st);
        ASSERT_EQ(st, 0u);
        options->useMilp = 0;
        options->feasTol = 1e-5;  // resolved by the driver before any heuristic runs
    }
    void TearDown() override {
        for (TspProblem *p : problems) zt::TspResult_Destroy(p);
        if (options != nullptr) zt::Options_FreeChecked(options);
        builder.release();
        env.pool->Destroy(env.pool);
        ztextent(nullptr);
    }

    Graph *graph(const TourCase &in, bool linkList = false) {
        graphbuild::Shape shape;
        shape.linkWeight = true;
        shape.linkValue = true;
        shape.linkIndex = true;
        shape.nodeHint = in.n;
        shape.linkHint = static_cast<int32_t>(in.links.size() + 1);
        shape.weighted = true;
        shape.linkList = linkList;
        std::vector<graphbuild::Link> links;
        for (const Link &l : in.links) links.push_back({l.u, l.v, l.w, 0.0});
        return builder.build(shape, in.n, links);
    }

    // The problem of a graph, as the solve makes it, with the run's start count.
    TspProblem *problem(Graph *g, int32_t starts = -1) {
        uint32_t st = 1;
        TspProblem *p = zt::Tsp_CreateProblem(g, options, &st);
        EXPECT_EQ(st, 0u);
        if (p == nullptr) return nullptr;
        problems.push_back(p);
        p->nStarts = starts < 0 ? Graph_NodeCount(g) : starts;
        if (options->nbhSize > Graph_NodeCount(g) - 1) options->nbhSize = Graph_NodeCount(g) - 1;
        return p;
    }
    TspProblem *problem(const TourCase &in, int32_t starts = -1) {
        return problem(graph(in), starts);
    }

    // A started solve timer, as the driver gives the heuristics.
    void startTimer(TspProblem *p) {
        uint32_t st = 1;
        p->solveTimer = zt::RunTimer_Create(&env, &st);
        ASSERT_EQ(st, 0u);
        zt::RunTimer_Start(p->solveTimer);
    }

    std::vector<std::u16string> traces() const {
        std::vector<std::u16string> out;
        for (const auto &e : journal->entries())
            if (e.id == 0) out.push_back(e.text);
        return out;
    }
    bool traced(const std::u16string &line) const {
        for (const auto &t : traces())
            if (t == line) return true;
        return false;
    }
    int64_t tracedPrefix(const std::u16string &prefix) const {
        int64_t k = 0;
        for (const auto &t : traces())
            if (t.rfind(prefix, 0) == 0) ++k;
        return k;
    }
};

// ---- oracles -----------------------------------------------------------------

// d(u, v) straight from the graph: the first link in u's adjacency.
inline double graphDistance(const Graph *g, int32_t u, int32_t v) {
    uint32_t st = 0;
    const GraphLink *l = Graph_FindLink(g, u, v, &st);
    return l == nullptr ? zt::kTspNoLink : GraphLink_Weight(l, g);
}

inline bool isPermutation(const std::vector<int32_t> &tour, int32_t n) {
    if (static_cast<int32_t>(tour.size()) != n) return false;
    std::vector<int32_t> s = tour;
    std::sort(s.begin(), s.end());
    for (int32_t i = 0; i < n; ++i)
        if (s[static_cast<size_t>(i)] != i) return false;
    return true;
}

inline double tourLength(const Graph *g, const std::vector<int32_t> &tour) {
    double sum = 0.0;
    for (size_t i = 0; i < tour.size(); ++i)
        sum += graphDistance(g, tour[i], tour[(i + 1) % tour.size()]);
    return sum;
}

// The undirected links of a closed tour, as sorted pairs.
inline std::set<std::pair<int32_t, int32_t>> tourEdges(const std::vector<int32_t> &tour) {
    std::set<std::pair<int32_t, int32_t>> e;
    for (size_t i = 0; i < tour.size(); ++i)
        e.insert(std::minmax(tour[i], tour[(i + 1) % tour.size()]));
    return e;
}

// The largest gain of any 2-opt move on the tour.
inline double best2OptGain(const Graph *g, const std::vector<int32_t> &t) {
    const size_t n = t.size();
    double best = 0.0;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) continue;
            const int32_t a = t[i], b = t[i + 1], c = t[j], d = t[(j + 1) % n];
            const double gain = graphDistance(g, a, b) + graphDistance(g, c, d) -
                                graphDistance(g, a, c) - graphDistance(g, b, d);
            best = std::max(best, gain);
        }
    return best;
}

// The optimal tour length by enumeration (n <= 10).
inline double bruteForceOptimum(const Graph *g, int32_t n) {
    std::vector<int32_t> p(static_cast<size_t>(n));
    std::iota(p.begin(), p.end(), 0);
    double best = DBL_MAX;
    do {
        best = std::min(best, tourLength(g, p));
    } while (std::next_permutation(p.begin() + 1, p.end()));
    return best;
}

// The tour of a 0/1 link vector (every link >= 0.99), from node 0; empty
// when the vector is not one tour.
inline std::vector<int32_t> vectorTour(TspProblem *p, const double *x) {
    const int32_t n = Graph_NodeCount(p->graph);
    std::vector<int32_t> tour(static_cast<size_t>(n));
    double length = 0.0;
    if (zt::Tsp_LinkVectorToTour(p, x, tour.data(), &length) != 0) return {};
    int64_t ones = 0;
    for (int64_t j = 0; j < Graph_LinkCount(p->graph); ++j) ones += x[j] >= 0.99 ? 1 : 0;
    if (ones != n) return {};
    return tour;
}

inline std::vector<int32_t> randomTour(int32_t n, uint64_t seed) {
    std::vector<int32_t> t(static_cast<size_t>(n));
    std::iota(t.begin(), t.end(), 0);
    std::mt19937_64 rng(seed);
    std::shuffle(t.begin(), t.end(), rng);
    return t;
}

inline int32_t interruptAlways(void *) { return 1; }
inline int32_t interruptNever(void *) { return 0; }
// Counts its calls in the int32_t its argument points to; never interrupts.
inline int32_t interruptCounting(void *arg) {
    ++*static_cast<int32_t *>(arg);
    return 0;
}

}  // namespace tspheur
