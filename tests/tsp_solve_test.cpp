// Travelling-salesman solves end to end through the entry points, on the
// stand-in host's mixed-integer solver: optimal tours against brute force
// over permutations (symmetric and asymmetric, complete and thinned graphs,
// missing links, infeasible graphs), the per-link bounds, the objective
// constant, the heuristics-only road, the time limit, the interrupt check,
// a missing solver module and refused allocations.
#include <algorithm>
#include <cfloat>
#include <cstring>
#include <numeric>

#include "tests/support/fault_sweep.h"
#include "tests/support/tsp_core_fixture.h"

namespace {

using namespace tsptest;

class TspSolveTest : public TspCoreTest {
protected:
    // A new instance that uses the solver or not and writes no summary, for
    // one run of a fault sweep.
    Instance *quietTsp(int32_t useMilp) {
        Instance *i = tsp();
        setInt(i, 220, useMilp);
        setInt(i, 100, 0);
        return i;
    }

    // Solves and compares with brute force; answers the status word.
    int32_t solveAndCompare(Instance *i, const Shape &shape, int32_t n,
                            const std::vector<Arc> &arcs, double constant = 0.0) {
        Graph *g = make(shape, n, arcs);
        const uint32_t st = solve(i, g);
        EXPECT_EQ(st, 0u);
        const int32_t word = intResult(i, 700);
        const auto best = bruteForce(n, arcs, shape.direction != ZT_UNDIRECTED);
        if (!best) {
            EXPECT_EQ(word, 1) << "n " << n;
            EXPECT_EQ(intResult(i, 704), 0);
            return word;
        }
        EXPECT_EQ(word, 3) << "n " << n;
        EXPECT_NEAR(doubleResult(i, 902), *best + constant, 1e-6) << "n " << n;
        EXPECT_LE(doubleResult(i, 906), doubleResult(i, 902) + 1e-6);
        if (intResult(i, 704) > 0) checkTour(i, g, constant);
        return word;
    }

    // A result holds either a whole tour or none: without one (or without
    // a result at all), the count and every array id answer 0x803fc003.
    void expectWholeTourOrNone(Instance *i, Graph *g) {
        int32_t tours = 0;
        if (slots().getIntResult(i, 704, &tours) == 0 && tours > 0) {
            checkTour(i, g);
            return;
        }
        const int32_t n = std::max(Graph_NodeCount(g), 1);
        uint64_t count = 0;
        EXPECT_EQ(slots().getResultCount(i, 1100, &count), ZT_E_INVALID);
        std::vector<int32_t> ints(static_cast<size_t>(n));
        std::vector<double> doubles(static_cast<size_t>(n));
        std::vector<GraphLink *> links(static_cast<size_t>(n));
        for (uint32_t id : {1100u, 1101u, 1103u})
            EXPECT_EQ(slots().getIntArray(i, id, static_cast<uint64_t>(n), ints.data()),
                      ZT_E_INVALID)
                << id;
        EXPECT_EQ(slots().getDoubleArray(i, 1404, static_cast<uint64_t>(n), doubles.data()),
                  ZT_E_INVALID);
        EXPECT_EQ(slots().getLinkHandles(i, 1102, static_cast<uint64_t>(n), links.data()),
                  ZT_E_INVALID);
    }

    // A complete graph on n nodes in a pool of the caller's own, which the
    // caller frees with the graph while the instance keeps its result.
    struct CallerGraph {
        Environment env{};
        GraphSpec *spec = nullptr;
        Graph *graph = nullptr;
        void free() {
            Graph_Destroy(graph);
            GraphSpec_Free(spec);
            env.pool->Destroy(env.pool);
        }
    };
    void makeCallerGraph(CallerGraph &c, int32_t n, uint32_t seed) {
        c.env.pool = host.createPool("tsp_caller_graphs");
        uint32_t st = 1;
        c.spec = GraphSpec_Create(&c.env, &st);
        ASSERT_NE(c.spec, nullptr);
        c.spec->linkWeight = 1;
        c.spec->reqLinkIndex = 1;
        c.spec->reqComponents = 1;
        c.graph = Graph_Create(c.spec, n, &st);
        ASSERT_NE(c.graph, nullptr);
        for (const Arc &a : randomArcs(seed, n, 1.0, false))
            Graph_AddWeightedLink(c.graph, a.u, a.v, a.w, 0.0, &st);
    }
};

TEST_F(TspSolveTest, SymmetricOptimaMatchBruteForce) {
    for (int32_t n = 4; n <= 9; ++n)
        for (double keep : {1.0, 0.55}) {
            Instance *i = tsp();
            solveAndCompare(i, {}, n, randomArcs(static_cast<uint32_t>(100 + n), n, keep, false));
        }
}

TEST_F(TspSolveTest, AsymmetricOptimaMatchBruteForceForBothDirectedLayouts) {
    for (int32_t direction : {ZT_DIRECTED_AT_TAIL, ZT_DIRECTED_AT_BOTH})
        for (int32_t n = 3; n <= 7; ++n) {
            const Shape shape = digraphShape(direction);
            Instance *i = tsp();
            solveAndCompare(
                i, shape, n,
                randomArcs(static_cast<uint32_t>(200 + n), n, n <= 4 ? 1.0 : 0.7, true));
            EXPECT_FALSE(HasFailure()) << "direction " << direction << " n " << n;
        }
}

TEST_F(TspSolveTest, DigraphWithoutADirectedTourHasNoTour) {
    // Node 3 is entered and left only through node 2: no directed tour,
    // though the symmetric graph on the twins has tours that skip a twin
    // link.  The exact solve proves there is none, the heuristics find none.
    const std::vector<Arc> arcs = {{0, 1, 3}, {1, 0, 7}, {1, 2, 7},
                                   {2, 0, 3}, {2, 3, 2}, {3, 2, 8}};
    for (int32_t direction : {ZT_DIRECTED_AT_TAIL, ZT_DIRECTED_AT_BOTH})
        for (int32_t useMilp : {1, 0}) {
            SCOPED_TRACE(testing::Message() << "direction " << direction << " milp " << useMilp);
            const Shape shape = digraphShape(direction);
            Instance *i = tsp();
            setInt(i, 220, useMilp);
            Graph *g = make(shape, 4, arcs);
            ASSERT_EQ(solve(i, g), 0u);
            EXPECT_EQ(intResult(i, 700), useMilp != 0 ? 1 : 21);
            EXPECT_EQ(intResult(i, 704), 0);
            expectWholeTourOrNone(i, g);
        }
}

TEST_F(TspSolveTest, SparseDigraphsAgreeWithHeldKarp) {
    // Seeded sparse digraphs, many of them without a directed tour: the
    // exact solve answers the optimum or no tour, the heuristics alone a
    // directed tour or none, never a tour where none exists.
    int32_t withoutTour = 0;
    for (int32_t direction : {ZT_DIRECTED_AT_TAIL, ZT_DIRECTED_AT_BOTH})
        for (int32_t n = 4; n <= 9; ++n)
            for (uint32_t seed = 0; seed < 12; ++seed) {
                const Shape shape = digraphShape(direction);
                const double keep = 0.25 + 0.02 * static_cast<double>(seed % 6);
                const auto arcs = randomArcs(static_cast<uint32_t>(1000 * n) + seed, n, keep, true);
                const auto best = heldKarp(n, arcs, true);
                withoutTour += best ? 0 : 1;
                for (int32_t useMilp : {1, 0}) {
                    SCOPED_TRACE(testing::Message() << "direction " << direction << " n " << n
                                                    << " seed " << seed << " milp " << useMilp);
                    Instance *i = tsp();
                    setInt(i, 220, useMilp);
                    Graph *g = make(shape, n, arcs);
                    ASSERT_EQ(solve(i, g), 0u);
                    const int32_t word = intResult(i, 700);
                    expectWholeTourOrNone(i, g);
                    if (!best) {
                        // The heuristics alone answer 1 when a node of the
                        // symmetric graph has one link only.
                        EXPECT_TRUE(word == 1 || (useMilp == 0 && word == 21)) << word;
                        EXPECT_EQ(intResult(i, 704), 0);
                    } else if (useMilp != 0) {
                        EXPECT_EQ(word, 3);
                        EXPECT_NEAR(doubleResult(i, 902), *best, 1e-9);
                    } else if (intResult(i, 704) > 0) {
                        EXPECT_TRUE(word == 20 || word == 3) << word;
                        EXPECT_GE(doubleResult(i, 902), *best - 1e-9);
                    } else {
                        EXPECT_EQ(word, 21);
                    }
                    if (HasFailure()) return;
                }
            }
    EXPECT_GT(withoutTour, 20);  // the sample holds enough digraphs without a tour
}

TEST_F(TspSolveTest, LargeWeightsProveTheirOptima) {
    // Bound and tour sums round differently at these magnitudes: a proven
    // optimum is still answered as one, with a gap of 0 at most its rounding.
    struct Case {
        int32_t n;
        bool cycle;  // a cycle graph (every node of degree 2), else complete
        bool directed;
        double lo, hi;
    };
    const Case cases[] = {
        {7, true, false, 1e15, 9e16},  {7, true, false, 1e19, 1e20}, {6, false, false, 1e15, 1e17},
        {6, false, false, 5e19, 1e20}, {5, false, true, 1e15, 1e17}, {5, false, true, 5e19, 1e20},
    };
    for (const Case &c : cases)
        for (uint32_t seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(testing::Message() << "n " << c.n << " cycle " << c.cycle << " directed "
                                            << c.directed << " hi " << c.hi << " seed " << seed);
            std::mt19937 rng(seed);
            std::uniform_real_distribution<double> weight(c.lo, c.hi);
            std::vector<Arc> arcs;
            for (int32_t u = 0; u < c.n; ++u)
                for (int32_t v = 0; v < c.n; ++v) {
                    if (u == v || (!c.directed && v < u)) continue;
                    const bool onCycle = v == (u + 1) % c.n || u == (v + 1) % c.n;
                    if (!c.cycle || onCycle) arcs.push_back(Arc{u, v, weight(rng)});
                }
            Shape shape;
            if (c.directed) shape.direction = ZT_DIRECTED_AT_TAIL;
            Instance *i = tsp();
            Graph *g = make(shape, c.n, arcs);
            ASSERT_EQ(solve(i, g), 0u);
            EXPECT_EQ(intResult(i, 700), 3);
            const double best = *bruteForce(c.n, arcs, c.directed);
            const double length = doubleResult(i, 902);
            EXPECT_NEAR(length, best, 1e-12 * best);
            EXPECT_LE(doubleResult(i, 906), length);
            EXPECT_GE(doubleResult(i, 908), 0.0);
            EXPECT_LE(doubleResult(i, 908), 1e-9 * length);
            checkTour(i, g);
        }
}

TEST_F(TspSolveTest, LargeConstantsProveOnlyTrueOptima) {
    // A large objective constant, or a large part common to every weight,
    // makes the objective large while the gap between a heuristic tour and
    // the trivial bound stays small: a bound proves a tour only within the
    // rounding of the sums, never within a share of the whole objective.
    // Exact solver tolerances throughout, so every proof is the module's.
    const double w8[8][8] = {
        {0, 289, 384, 506, 473, 424, 773, 544}, {964, 0, 46, 215, 796, 167, 181, 220},
        {585, 268, 0, 137, 103, 359, 134, 430}, {175, 582, 509, 0, 887, 868, 845, 822},
        {639, 941, 185, 791, 0, 374, 786, 177}, {134, 281, 480, 239, 234, 0, 233, 768},
        {582, 711, 697, 840, 940, 98, 0, 195},  {532, 840, 946, 697, 78, 178, 545, 0}};
    std::vector<Arc> digraph8;
    for (int32_t u = 0; u < 8; ++u)
        for (int32_t v = 0; v < 8; ++v)
            if (u != v) digraph8.push_back(Arc{u, v, w8[u][v]});
    struct Case {
        const char *name;
        int32_t n;
        std::vector<Arc> arcs;
        bool directed;
        double constant;
        double common;  // added to every weight
    };
    std::vector<Case> cases = {
        {"digraph8", 8, digraph8, true, 0.0, 0.0},
        {"digraph8 1e13", 8, digraph8, true, 1e13, 0.0},
    };
    for (uint32_t seed : {11u, 12u, 13u, 14u})
        cases.push_back(
            {"seeded digraph 1e13", 8, randomArcs(seed, 8, 1.0, true, 1000), true, 1e13, 0.0});
    // Too large for Held-Karp: the optimum moves by the constant (or by n
    // times the common part, every tour having n links) and nothing else.
    const auto k100 = randomArcs(5, 100, 1.0, false, 1000);
    const auto k150 = randomArcs(5, 150, 1.0, false, 1000);
    cases.push_back({"K100", 100, k100, false, 0.0, 0.0});
    cases.push_back({"K100 1e12", 100, k100, false, 1e12, 0.0});
    cases.push_back({"K150", 150, k150, false, 0.0, 0.0});
    cases.push_back({"K150 + 1e10", 150, k150, false, 0.0, 1e10});
    std::optional<double> unshifted;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.name);
        std::vector<Arc> arcs = c.arcs;
        for (Arc &a : arcs) a.w += c.common;
        Shape shape;
        if (c.directed) shape.direction = ZT_DIRECTED_AT_TAIL;
        Instance *i = tsp();
        setInt(i, 100, 0);
        exactSolver(i);
        EXPECT_EQ(slots().setDoubleOption(i, 301, c.constant), 0u);
        Graph *g = make(shape, c.n, arcs);
        ASSERT_EQ(solveWithin(i, g), 0u);
        ASSERT_EQ(intResult(i, 700), 3);
        const double length = doubleResult(i, 902) - c.constant - c.n * c.common;
        // Whole weights: a wrong tour is a unit or more away, the rounding
        // of the sums (the constant's last places) well below one.
        const double rounding =
            8.0 * c.n * DBL_EPSILON * (c.constant + c.n * c.common + std::fabs(length)) + 1e-9;
        if (c.n <= 16) {
            EXPECT_NEAR(length, *heldKarp(c.n, c.arcs, c.directed), rounding);
        } else if (c.constant == 0.0 && c.common == 0.0) {
            unshifted = length;
        } else {
            ASSERT_TRUE(unshifted.has_value());
            EXPECT_NEAR(length, *unshifted, rounding);
        }
        EXPECT_LE(doubleResult(i, 906), doubleResult(i, 902));
        checkTour(i, g, c.constant);
    }
}

TEST_F(TspSolveTest, ParallelLinksAndListFormGraphs) {
    // Every link of a thinned graph gets a dearer twin added after it (a
    // plain lookup finds the twin first); the tour must use and report the
    // cheaper ones.  The same graphs also in the list form of the store, and
    // directed ones, whose arcs come back from the symmetric solve.
    for (bool directed : {false, true})
        for (bool list : {false, true})
            for (int32_t n : {5, 8}) {
                std::vector<Arc> arcs =
                    randomArcs(static_cast<uint32_t>(300 + n), n, 0.7, directed);
                const size_t single = arcs.size();
                for (size_t k = 0; k < single; ++k)
                    arcs.push_back(directed ? Arc{arcs[k].u, arcs[k].v, arcs[k].w + 10}
                                            : Arc{arcs[k].v, arcs[k].u, arcs[k].w + 10});
                Shape shape;
                shape.parallel = true;
                shape.linkList = list;
                if (directed) shape.direction = ZT_DIRECTED_AT_TAIL;
                // The heuristics alone (220 = 0) must keep the links they count.
                for (int32_t useMilp : {1, 0}) {
                    Instance *i = tsp();
                    setInt(i, 220, useMilp);
                    Graph *g = make(shape, n, arcs);
                    ASSERT_EQ(solve(i, g), 0u);
                    const auto best = bruteForce(n, arcs, directed);
                    const double want = best ? *best : -1.0;
                    if (want < 0) {
                        EXPECT_EQ(intResult(i, 700), 1);
                        continue;
                    }
                    ASSERT_EQ(intResult(i, 704) > 0, true) << n << " " << list << " " << useMilp;
                    SCOPED_TRACE(testing::Message() << "n " << n << " list " << list << " milp "
                                                    << useMilp << " directed " << directed);
                    checkTour(i, g);
                    if (useMilp != 0) EXPECT_NEAR(doubleResult(i, 902), want, 1e-9);
                    else EXPECT_GE(doubleResult(i, 902), want - 1e-9);
                }
            }
}

TEST_F(TspSolveTest, TwoNodesGoOutOnOneLinkAndBackOnAnother) {
    // Three parallel links: the tour takes the two lightest, one each way,
    // and its steps, handles and weights add up to its length.
    Shape shape;
    shape.parallel = true;
    for (int32_t useMilp : {1, 0}) {
        SCOPED_TRACE(testing::Message() << "milp " << useMilp);
        Instance *i = tsp();
        setInt(i, 220, useMilp);
        Graph *g = make(shape, 2, {{0, 1, 5}, {1, 0, 3}, {0, 1, 4}});
        ASSERT_EQ(solve(i, g), 0u);
        EXPECT_EQ(intResult(i, 700), 3);
        ASSERT_EQ(intResult(i, 704), 1);
        EXPECT_NEAR(doubleResult(i, 902), 7.0, 1e-9);
        checkTour(i, g);
        std::vector<GraphLink *> links(2);
        ASSERT_EQ(slots().getLinkHandles(i, 1102, 2, links.data()), 0u);
        EXPECT_NE(links[0], links[1]);
    }
    // The converter alike; a single link between two nodes is no tour.
    Graph *g = make(shape, 2, {{0, 1, 5}, {1, 0, 3}, {0, 1, 4}});
    const int32_t tour[2] = {0, 1};
    std::vector<double> x(3, -1.0);
    double length = 0.0;
    int32_t valid = 0;
    ASSERT_EQ(zt::Tsp_TourToLinkVector(g, tour, x.data(), &length, &valid), 0u);
    EXPECT_EQ(valid, 1);
    EXPECT_EQ(length, 7.0);
    EXPECT_EQ(x, (std::vector<double>{0, 1, 1}));
    Graph *single = make(shape, 2, {{0, 1, 5}});
    ASSERT_EQ(zt::Tsp_TourToLinkVector(single, tour, x.data(), &length, &valid), 0u);
    EXPECT_EQ(valid, 0);
}

TEST_F(TspSolveTest, SpanningTreeNotesOnlyWhileTracing) {
    // The spanning-tree heuristics' own solver messages follow the trace
    // level: none in an ordinary solve's journal.
    const auto arcs = randomArcs(11, 8, 1.0, false);
    for (int32_t trace : {0, 1}) {
        Instance *i = tsp();
        setInt(i, 220, 0);
        setInt(i, 101, trace);
        journal->clear();
        ASSERT_EQ(solve(i, make({}, 8, arcs)), 0u);
        EXPECT_EQ(messages(0x82fff2f9u).empty(), trace == 0) << trace;
        EXPECT_EQ(messages(0x82fff2fau).empty(), trace == 0) << trace;
    }
}

TEST_F(TspSolveTest, DirectedTriangleWithSpreadWeightsAndConstant) {
    Shape shape;
    shape.direction = ZT_DIRECTED_AT_TAIL;
    Instance *i = tsp();
    EXPECT_EQ(slots().setDoubleOption(i, 301, 100.0), 0u);
    Graph *g = make(shape, 3, {{0, 1, 1}, {1, 2, 2}, {2, 0, 3}});
    ASSERT_EQ(solve(i, g), 0u);
    EXPECT_EQ(intResult(i, 700), 3);
    EXPECT_NEAR(doubleResult(i, 902), 106.0, 1e-9);
    checkTour(i, g, 100.0);
    double constant = 0;
    EXPECT_EQ(slots().getDoubleOption(i, 301, &constant), 0u);
    EXPECT_EQ(constant, 100.0);  // lowered inside the solve only
}

TEST_F(TspSolveTest, ObjectiveConstantAndHeuristicsOnly) {
    const auto arcs = randomArcs(7, 8, 1.0, false);
    Instance *i = tsp();
    EXPECT_EQ(slots().setDoubleOption(i, 301, -10.0), 0u);
    solveAndCompare(i, {}, 8, arcs, -10.0);
    Instance *h = tsp();
    setInt(h, 220, 0);
    Graph *g = make({}, 8, arcs);
    ASSERT_EQ(solve(h, g), 0u);
    const int32_t word = intResult(h, 700);
    EXPECT_TRUE(word == 20 || word == 3) << word;
    EXPECT_GE(doubleResult(h, 902), *bruteForce(8, arcs, false) - 1e-9);
    checkTour(h, g);
}

TEST_F(TspSolveTest, NoTourPossible) {
    struct Case {
        int32_t n;
        std::vector<Arc> arcs;
    };
    const Case cases[] = {
        {4, {{0, 1, 1}, {1, 2, 1}, {2, 0, 1}, {2, 3, 1}}},                        // a pendant node
        {6, {{0, 1, 1}, {1, 2, 1}, {2, 0, 1}, {3, 4, 1}, {4, 5, 1}, {5, 3, 1}}},  // two cycles
        {1, {}},
    };
    for (const Case &c : cases) {
        Instance *i = tsp();
        journal->clear();
        ASSERT_EQ(solve(i, make({}, c.n, c.arcs)), 0u);
        EXPECT_EQ(intResult(i, 700), 1) << c.n;
        EXPECT_EQ(intResult(i, 704), 0);
        const auto m = messages(0x82fff007u);
        ASSERT_EQ(m.size(), 1u);
        // The id is shared with the network flow: its text names neither.
        EXPECT_EQ(m[0].text.find(u"flow"), std::u16string::npos);
    }
    // Connected, every degree 2 or more, and still no tour (a bow tie with
    // a bridge of two links through node 2): the solver proves it.
    Instance *i = tsp();
    solveAndCompare(i, {}, 5, {{0, 1, 1}, {1, 2, 1}, {2, 0, 1}, {2, 3, 1}, {3, 4, 1}, {4, 2, 1}});
}

TEST_F(TspSolveTest, NothingEnabled) {
    Instance *i = tsp();
    setInt(i, 220, 0);
    EXPECT_EQ(slots().setSolverIntOption(i, 3170, 0), 0u);
    ASSERT_EQ(solve(i, make({}, 3, {{0, 1, 1}, {1, 2, 1}, {2, 0, 1}})), 0u);
    EXPECT_EQ(intResult(i, 700), -2);
    const auto m = messages(0x82fff3c6u);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].severity, ZT_SEV_ERROR);
}

TEST_F(TspSolveTest, SolverAloneWithoutHeuristics) {
    const auto arcs = randomArcs(31, 8, 0.8, false);
    Instance *i = tsp();
    EXPECT_EQ(slots().setSolverIntOption(i, 3170, 0), 0u);
    solveAndCompare(i, {}, 8, arcs);
}

TEST_F(TspSolveTest, BoundsForbidAndFixLinks) {
    const int32_t n = 7;
    const auto arcs = randomArcs(41, n, 1.0, false);
    Instance *i = tsp();
    Graph *g = make({}, n, arcs);
    ASSERT_EQ(solve(i, g), 0u);
    ASSERT_EQ(intResult(i, 700), 3);
    // Forbid the first link of the optimal tour, then fix link m-1.
    std::vector<GraphLink *> links(n);
    ASSERT_EQ(slots().getLinkHandles(i, 1102, n, links.data()), 0u);
    const int32_t forbidden = static_cast<int32_t>(GraphLink_Index(links[0], g));
    const int32_t fixed = static_cast<int32_t>(arcs.size()) - 1;
    const double zero[] = {0.0}, one[] = {1.0};
    ASSERT_EQ(slots().setTspBounds(i, 3, 1, &forbidden, zero), 0u);
    ASSERT_EQ(slots().setTspBounds(i, 2, 1, &fixed, one), 0u);
    ASSERT_EQ(solve(i, g), 0u);
    ASSERT_EQ(intResult(i, 700), 3);
    checkTour(i, g);
    // The oracle: tours avoiding the forbidden link and using the fixed one.
    std::vector<int32_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    double best = DBL_MAX;
    do {
        double length = 0;
        bool usesFixed = false, ok = true;
        for (int32_t k = 0; k < n && ok; ++k) {
            const int32_t a = order[static_cast<size_t>(k)],
                          b = order[static_cast<size_t>((k + 1) % n)];
            int32_t index = -1;
            for (size_t j = 0; j < arcs.size(); ++j)
                if ((arcs[j].u == a && arcs[j].v == b) || (arcs[j].u == b && arcs[j].v == a))
                    index = static_cast<int32_t>(j);
            if (index < 0 || index == forbidden) ok = false;
            else length += arcs[static_cast<size_t>(index)].w;
            usesFixed = usesFixed || index == fixed;
        }
        if (ok && usesFixed) best = std::min(best, length);
    } while (std::next_permutation(order.begin() + 1, order.end()));
    EXPECT_NEAR(doubleResult(i, 902), best, 1e-9);
    const std::vector<double> upper = doubleArray(i, 3, arcs.size());
    EXPECT_EQ(upper[static_cast<size_t>(forbidden)], 0.0);
    EXPECT_EQ(doubleArray(i, 2, arcs.size())[static_cast<size_t>(fixed)], 1.0);
}

TEST_F(TspSolveTest, StartingTourFromLinkValues) {
    Shape shape;
    shape.linkValue = true;
    const int32_t n = 6;
    const auto arcs = randomArcs(51, n, 1.0, false);
    Graph *g = make(shape, n, arcs);
    // The tour 0-1-2-3-4-5 as attribute 70.
    double length = 0;
    for (int32_t k = 0; k < n; ++k) {
        uint32_t st = 0;
        GraphLink *l = Graph_FindLink(g, k, (k + 1) % n, &st);
        ASSERT_NE(l, nullptr);
        GraphLink_SetAttr70(l, g, 1.0);
        length += GraphLink_Weight(l, g);
    }
    Instance *i = tsp();
    setInt(i, 222, 1);
    setInt(i, 220, 0);
    EXPECT_EQ(slots().setSolverIntOption(i, 3170, 1), 0u);
    ASSERT_EQ(solve(i, g), 0u);
    EXPECT_LE(doubleResult(i, 902), length + 1e-9);
    // A vector that is no single tour fails the solve.
    Graph *h = make(shape, n, arcs);
    uint32_t st = 0;
    GraphLink_SetAttr70(Graph_FindLink(h, 0, 1, &st), h, 1.0);
    Instance *j = tsp();
    setInt(j, 222, 1);
    EXPECT_EQ(solve(j, h), ZT_E_INVALID);
}

TEST_F(TspSolveTest, StartingTourOnTheArcsOfADigraph) {
    // The directed tour 0 -> 1 -> ... -> 5 -> 0 as attribute 70 of its arcs
    // is the start of the symmetric solve on the twins.
    const int32_t n = 6;
    const auto arcs = randomArcs(52, n, 1.0, true);
    const double best = *heldKarp(n, arcs, true);
    for (int32_t direction : {ZT_DIRECTED_AT_TAIL, ZT_DIRECTED_AT_BOTH})
        for (int32_t useMilp : {1, 0}) {
            SCOPED_TRACE(testing::Message() << "direction " << direction << " milp " << useMilp);
            Shape shape = digraphShape(direction);
            shape.linkValue = true;
            Graph *g = make(shape, n, arcs);
            // (A graph listed at both ends also lists the arc k+1 -> k at k.)
            double length = 0;
            for (int64_t k = 0; k < g->linkCount; ++k) {
                GraphLink *l = g->links[k];
                if (l->head->index != (l->tail->index + 1) % n) continue;
                GraphLink_SetAttr70(l, g, 1.0);
                length += GraphLink_Weight(l, g);
            }
            Instance *i = tsp();
            setInt(i, 222, 1);
            setInt(i, 220, useMilp);
            ASSERT_EQ(solve(i, g), 0u);
            ASSERT_EQ(intResult(i, 704), 1);
            checkTour(i, g);
            if (useMilp != 0) {
                EXPECT_EQ(intResult(i, 700), 3);
                EXPECT_NEAR(doubleResult(i, 902), best, 1e-9);
            } else {
                EXPECT_LE(doubleResult(i, 902), length + 1e-9);
            }
        }
}

TEST_F(TspSolveTest, StartTourWithFractionalEntriesOffTheTour) {
    // K5 whose optimal tour 0-2-1-3-4 weighs 1 a link (others 10); the
    // link values hold 1.0 on the tour and 0.6 on link 0-1.  The tour read
    // at 0.99 is the start; the final tour keeps just its links.
    Shape shape;
    shape.linkValue = true;
    const std::vector<std::pair<int32_t, int32_t>> tour = {{0, 2}, {2, 1}, {1, 3}, {3, 4}, {4, 0}};
    std::vector<Arc> arcs;
    for (int32_t u = 0; u < 5; ++u)
        for (int32_t v = u + 1; v < 5; ++v) {
            const bool in = std::any_of(tour.begin(), tour.end(), [&](const auto &t) {
                return (t.first == u && t.second == v) || (t.first == v && t.second == u);
            });
            arcs.push_back(Arc{u, v, in ? 1.0 : 10.0});
        }
    for (int32_t useMilp : {1, 0}) {
        SCOPED_TRACE(testing::Message() << "milp " << useMilp);
        Graph *g = make(shape, 5, arcs);
        uint32_t st = 0;
        for (const auto &t : tour)
            GraphLink_SetAttr70(Graph_FindLink(g, t.first, t.second, &st), g, 1.0);
        GraphLink_SetAttr70(Graph_FindLink(g, 0, 1, &st), g, 0.6);
        Instance *i = tsp();
        setInt(i, 222, 1);
        setInt(i, 220, useMilp);
        ASSERT_EQ(solve(i, g), 0u);
        EXPECT_EQ(intResult(i, 700), 3);
        EXPECT_EQ(messages(0x82fff3c5u).size(), 0u);
        ASSERT_EQ(intResult(i, 704), 1);
        EXPECT_EQ(doubleResult(i, 902), 5.0);
        checkTour(i, g);
        journal->clear();
    }
}

TEST_F(TspSolveTest, TimeLimitBeforeTheHeuristics) {
    for (int32_t measure : {0, 1}) {
        Instance *i = tsp();
        journal->clear();
        setInt(i, 103, measure);
        EXPECT_EQ(slots().setDoubleOption(i, 300, 0.0), 0u);
        ASSERT_EQ(solve(i, make({}, 6, randomArcs(61, 6, 1.0, false))), 0u);
        EXPECT_EQ(intResult(i, 700), 5);
        EXPECT_EQ(messages(measure == 0 ? 0x82fff0f4u : 0x82fff0f5u).size(), 1u);
    }
}

TEST_F(TspSolveTest, InterruptDuringTheConstruction) {
    Instance *i = tsp();
    setInt(i, 100, 0);
    static int calls;
    calls = 0;
    ASSERT_EQ(slots().setInterruptCheck(
                  i, &calls, [](void *c) { return ++*static_cast<int *>(c) >= 1 ? 1 : 0; }),
              0u);
    Graph *g = make({}, 9, randomArcs(71, 9, 1.0, false));
    ASSERT_EQ(solve(i, g), 0u);
    EXPECT_EQ(intResult(i, 700), 6);
    EXPECT_GE(calls, 1);
    const auto m = messages(0x82fff0dau);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].severity, ZT_SEV_WARNING);
    checkTour(i, g);
}

TEST_F(TspSolveTest, InterruptCheckWithoutArgumentIsNeverCalled) {
    // The travelling salesman calls the interrupt check only when both its
    // function and its argument are set, in the spanning trees of its
    // heuristics and of tour merging too, and in the minimum cuts of the
    // cut callback: the graph of wider weights has connected fractional
    // supports that the callback cuts (in tour merging's sub-problems too,
    // so also without the master problem).
    static int calls;
    for (int32_t hi : {50, 1000})
        for (int32_t useMilp : {1, 0}) {
            SCOPED_TRACE(testing::Message() << "weights to " << hi << " milp " << useMilp);
            calls = 0;
            journal->clear();
            Instance *i = tsp();
            setInt(i, 220, useMilp);
            setInt(i, 101, 3);  // the callback's "Calling min-cut" line
            ASSERT_EQ(
                slots().setInterruptCheck(i, nullptr, [](void *) { return ++calls > 0 ? 1 : 0; }),
                0u);
            Graph *g = make({}, 20, randomArcs(73, 20, 1.0, false, hi));
            ASSERT_EQ(solveWithin(i, g), 0u);
            const int32_t word = intResult(i, 700);
            EXPECT_TRUE(word == 3 || (useMilp == 0 && word == 20)) << word;
            EXPECT_EQ(calls, 0);
            int32_t minCuts = 0;
            for (const auto &e : journal->entries())
                minCuts += e.id == 0 && e.text == u"Calling min-cut" ? 1 : 0;
            if (hi == 1000) {
                EXPECT_GT(minCuts, 0);
            }
        }
}

TEST_F(TspSolveTest, MissingSolverModule) {
    host.faults().missingModules = {u"ztmipsv"};
    Instance *i = tsp();
    EXPECT_EQ(solve(i, make({}, 4, randomArcs(81, 4, 1.0, false))), ZT_E_INVALID);
    EXPECT_EQ(intResult(i, 700), -1);
    // Without the solver the heuristics still serve.
    setInt(i, 220, 0);
    ASSERT_EQ(solve(i, make({}, 4, randomArcs(81, 4, 1.0, false))), 0u);
    EXPECT_EQ(intResult(i, 704), 1);
}

TEST_F(TspSolveTest, RefusedAllocationsNeverCrashAndAnswerOutOfMemory) {
    const auto arcs = randomArcs(91, 7, 1.0, false);
    for (int32_t useMilp : {0, 1}) {
        SCOPED_TRACE(useMilp);
        Instance *i = nullptr;
        Graph *g = nullptr;
        const auto finished = [&] {
            const int32_t word = intResult(i, 700);
            return word == 3 || (useMilp == 0 && word == 20);
        };
        const auto check = [&](int64_t k, uint32_t st) {
            if (st != 0) {
                EXPECT_TRUE(st == ZT_E_NOMEM || st == ZT_E_INVALID) << k << " " << st;
            }
            expectWholeTourOrNone(i, g);
            // A second solve on the same instance runs cleanly.
            ASSERT_EQ(solve(i, g), 0u) << k;
            EXPECT_TRUE(finished()) << k;
        };
        faultsweep::failEachAllocation(
            host,
            {.setup =
                 [&] {
                     i = quietTsp(useMilp);
                     g = make({}, 7, arcs);
                 },
             .next = [](int64_t k) { return k + (k < 100 ? 1 : 1 + k / 25); }},
            [&] { return solve(i, g); }, check,
            [&](uint32_t st) {
                EXPECT_EQ(st, 0u);
                EXPECT_TRUE(finished());
                check(-1, st);
            });
    }
}

TEST_F(TspSolveTest, ARefusedResolveLeavesTheInstanceWhole) {
    // Every allocation of a re-solve on a larger graph refused in turn (the
    // first one remakes the support graph for the new node count): the
    // instance's next solves, on another graph and on that one, still
    // prove their optima.
    const auto a = randomArcs(94, 6, 1.0, false), b = randomArcs(95, 10, 0.8, false),
               c = randomArcs(96, 8, 0.9, false);
    const double bestB = *heldKarp(10, b, false), bestC = *heldKarp(8, c, false);
    Instance *i = nullptr;
    Graph *gb = nullptr;
    const auto check = [&](int64_t k, uint32_t st) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(st == 0 || st == ZT_E_NOMEM || st == ZT_E_INVALID) << st;
        ASSERT_EQ(solve(i, make({}, 8, c)), 0u);
        EXPECT_EQ(intResult(i, 700), 3);
        EXPECT_NEAR(doubleResult(i, 902), bestC, 1e-9);
        ASSERT_EQ(solve(i, gb), 0u);
        EXPECT_EQ(intResult(i, 700), 3);
        EXPECT_NEAR(doubleResult(i, 902), bestB, 1e-9);
    };
    faultsweep::failEachAllocation(
        host,
        {.setup =
             [&] {
                 i = tsp();
                 setInt(i, 100, 0);
                 exactSolver(i);
                 gb = make({}, 10, b);
                 ASSERT_EQ(solve(i, make({}, 6, a)), 0u);
             },
         .next = [](int64_t k) { return k + (k < 200 ? 1 : 7); },
         .stopAtFailure = true},
        [&] { return solve(i, gb); }, check, [&](uint32_t st) { check(-1, st); });
}

TEST_F(TspSolveTest, EveryRefusedAllocationLeavesAWholeTourOrNone) {
    // Every allocation of a solve refused in turn, on 9-node graphs
    // undirected and directed: a failed call never leaves half a tour, nor
    // a status word that claims a tour it does not hold.
    for (bool directed : {false, true})
        for (int32_t useMilp : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "directed " << directed << " milp " << useMilp);
            Shape shape;
            if (directed) shape.direction = ZT_DIRECTED_AT_TAIL;
            const auto arcs = randomArcs(93, 9, 0.8, directed);
            Instance *i = nullptr;
            Graph *g = nullptr;
            int32_t failed = 0;
            faultsweep::failEachAllocation(
                host,
                {.setup =
                     [&] {
                         i = quietTsp(useMilp);
                         g = make(shape, 9, arcs);
                     },
                 .stopAtFailure = true},
                [&] { return solve(i, g); },
                [&](int64_t k, uint32_t st) {
                    expectWholeTourOrNone(i, g);
                    failed += st != 0 ? 1 : 0;
                    // Refused memory answers "stopped for lack of memory" (18
                    // with the tour kept, 19 without) as the status word; a
                    // directed solve refused before its symmetric problem has
                    // answered keeps the word of a result just made (62).
                    int32_t tours = 0;
                    if (st == ZT_E_NOMEM && slots().getIntResult(i, 704, &tours) == 0) {
                        const int32_t word = intResult(i, 700);
                        EXPECT_TRUE(word == (tours > 0 ? 18 : 19) ||
                                    (directed && tours == 0 && word == 62))
                            << "word " << word << " tours " << tours;
                    }
                    if (HasFailure()) ADD_FAILURE() << "allocation " << k << " status " << st;
                },
                [&](uint32_t st) {
                    EXPECT_EQ(st, 0u);
                    expectWholeTourOrNone(i, g);
                });
            EXPECT_GT(failed, 0);
        }
}

TEST_F(TspSolveTest, TourReadsAfterTheCallersGraphPoolIsGone) {
    // The caller frees its graph and the graph's pool before reading the
    // tour: counts and arrays come from the instance alone.
    const int32_t n = 7;
    CallerGraph caller;
    makeCallerGraph(caller, n, 71);
    ASSERT_FALSE(HasFatalFailure());
    Graph *g = caller.graph;
    const uint64_t m = static_cast<uint64_t>(g->linkCount);
    Instance *i = tsp();
    setInt(i, 220, 0);
    ASSERT_EQ(solve(i, g), 0u);
    ASSERT_EQ(intResult(i, 704), 1);
    checkTour(i, g);
    auto tour = [&] {
        std::vector<std::vector<double>> read;
        for (uint32_t id : {1100u, 1101u, 1103u}) {
            const std::vector<int32_t> values = intArray(i, id);
            read.emplace_back(values.begin(), values.end());
        }
        read.push_back(doubleArray(i, 1404, static_cast<uint64_t>(n)));
        read.push_back(doubleArray(i, ZT_TSP_BOUNDS_LOWER, m));
        read.push_back(doubleArray(i, ZT_TSP_BOUNDS_UPPER, m));
        return read;
    };
    const auto before = tour();
    caller.free();
    EXPECT_EQ(tour(), before);
}

}  // namespace

TEST_F(TspSolveTest, APartCommonToEveryWeightBuysNoProof) {
    // Every tour has n links (2n on the symmetric graph of a digraph), so a
    // part common to every weight moves every tour alike and may not change
    // which one is proved optimal.  Exact solver tolerances, the absolute
    // gap included: any proof is a whole unit's.
    const std::vector<Arc> digraph5 = {{0, 1, 18}, {0, 2, 0},  {0, 3, 20}, {0, 4, 5},  {1, 0, 18},
                                       {1, 2, 7},  {1, 3, 11}, {1, 4, 17}, {2, 0, 4},  {2, 1, 8},
                                       {2, 3, 0},  {2, 4, 12}, {3, 0, 9},  {3, 1, 16}, {3, 2, 8},
                                       {3, 4, 8},  {4, 0, 10}, {4, 1, 18}, {4, 2, 10}, {4, 3, 19}};
    const double best = *bruteForce(5, digraph5, true);
    ASSERT_EQ(best, 37.0);
    Shape shape;
    shape.direction = ZT_DIRECTED_AT_TAIL;
    for (double common : {0.0, 1e10, 1e11, 1e12}) {
        SCOPED_TRACE(testing::Message() << "common part " << common);
        std::vector<Arc> arcs = digraph5;
        for (Arc &a : arcs) a.w += common;
        Instance *i = tsp();
        exactSolver(i);
        EXPECT_EQ(slots().setSolverDoubleOption(i, 3020, 0.0), 0u);
        Graph *g = make(shape, 5, arcs);
        ASSERT_EQ(solveWithin(i, g), 0u);
        EXPECT_EQ(intResult(i, 700), 3);
        ASSERT_GE(intResult(i, 704), 1);
        // Whole weights: a wrong tour is a unit or more away, the rounding
        // of the sums (and of the digraph's lift) far below one.
        const double length = 5 * common + best;
        EXPECT_NEAR(doubleResult(i, 902), length, 16.0 * DBL_EPSILON * length + 1e-9);
        EXPECT_LE(doubleResult(i, 906), doubleResult(i, 902));
        EXPECT_GE(doubleResult(i, 906), 5 * common);
        checkTour(i, g);
    }
}

TEST_F(TspSolveTest, BoundsSetAfterTheCallersGraphPoolIsGone) {
    // Slot 42 counts the links by the result, never through the caller's
    // graph: bounds set after the caller freed its graph's pool apply to
    // the kept result alike, whether or not any were set before.
    const int32_t n = 7;
    for (bool setBefore : {true, false}) {
        SCOPED_TRACE(testing::Message() << "bounds set before " << setBefore);
        CallerGraph caller;
        makeCallerGraph(caller, n, 73);
        ASSERT_FALSE(HasFatalFailure());
        Graph *g = caller.graph;
        const int32_t m = static_cast<int32_t>(g->linkCount);
        ASSERT_EQ(m, 21);
        Instance *i = tsp();
        setInt(i, 220, 0);
        ASSERT_EQ(solve(i, g), 0u);
        std::vector<double> upper(static_cast<size_t>(m), 1.0);
        if (setBefore) {
            ASSERT_EQ(slots().setTspBounds(i, 3, m, nullptr, upper.data()), 0u);
        }
        caller.free();
        upper[4] = 0.0;
        EXPECT_EQ(slots().setTspBounds(i, 3, m, nullptr, upper.data()), 0u);
        const int32_t fixed = 6;
        const double one = 1.0;
        EXPECT_EQ(slots().setTspBounds(i, 2, 1, &fixed, &one), 0u);
        // A count short of the kept links is still refused.
        EXPECT_EQ(slots().setTspBounds(i, 3, m - 1, nullptr, upper.data()), ZT_E_INVALID);
        EXPECT_EQ(doubleArray(i, ZT_TSP_BOUNDS_UPPER, static_cast<uint64_t>(m)), upper);
        std::vector<double> lower(static_cast<size_t>(m), 0.0);
        lower[6] = 1.0;
        EXPECT_EQ(doubleArray(i, ZT_TSP_BOUNDS_LOWER, static_cast<uint64_t>(m)), lower);
    }
}

TEST_F(TspSolveTest, K150SharingACommonPartProvesTheSameTour) {
    // Too large for brute force: the same complete graph with and without
    // 1e10 added to every weight is proved to the same optimum, moved by
    // 150 times the common part.
    const int32_t n = 150;
    const auto arcs = randomArcs(1, n, 1.0, false);
    std::optional<double> unshifted;
    for (double common : {0.0, 1e10}) {
        SCOPED_TRACE(testing::Message() << "common part " << common);
        std::vector<Arc> shifted = arcs;
        for (Arc &a : shifted) a.w += common;
        Instance *i = tsp();
        setInt(i, 100, 0);
        exactSolver(i);
        EXPECT_EQ(slots().setSolverDoubleOption(i, 3020, 0.0), 0u);
        Graph *g = make({}, n, shifted);
        ASSERT_EQ(solveWithin(i, g, 300.0), 0u);
        ASSERT_EQ(intResult(i, 700), 3);
        const double length = doubleResult(i, 902) - n * common;
        if (!unshifted) unshifted = length;
        else EXPECT_EQ(length, *unshifted);
        checkTour(i, g);
    }
}

TEST_F(TspSolveTest, ObjectiveConstantTheTourValuesCannotCarryIsRefused) {
    // The largest double stands for "no tour yet": a constant of it (or
    // infinite) once turned every tour into none and still claimed the
    // trivial bound proved, with no tour to read.  Refused at the solve;
    // the same instance then solves with a constant it can carry.
    const auto arcs = randomArcs(2, 8, 1.0, false, 1000);
    const double best = *heldKarp(8, arcs, false);
    for (double c : {DBL_MAX, -DBL_MAX, HUGE_VAL, -HUGE_VAL, std::nan(""), 1.35e154}) {
        SCOPED_TRACE(testing::Message() << "constant " << c);
        journal->clear();
        Instance *i = tsp();
        EXPECT_EQ(slots().setDoubleOption(i, 301, c), 0u);
        Graph *g = make({}, 8, arcs);
        ASSERT_EQ(solveWithin(i, g), 0u);
        EXPECT_EQ(intResult(i, 700), -2);
        EXPECT_EQ(intResult(i, 704), 0);
        uint64_t count = 0;
        EXPECT_EQ(slots().getResultCount(i, 1100, &count), ZT_E_INVALID);
        const auto m = messages(0x82fff3c9u);
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].severity, ZT_SEV_ERROR);
        EXPECT_EQ(slots().setDoubleOption(i, 301, -1e4), 0u);
        ASSERT_EQ(solveWithin(i, g), 0u);
        EXPECT_EQ(intResult(i, 700), 3);
        EXPECT_NEAR(doubleResult(i, 902), best - 1e4, 1e-9);
        checkTour(i, g, -1e4);
    }
}

TEST_F(TspSolveTest, ObjectiveConstantChangesNoTourFoundOrProved) {
    // Tours compared with the constant added all compared equal once it
    // swamped their lengths (and the proof's rounding grew with it): the
    // first nearest-neighbour tour came back "proved optimal".  Whatever
    // the constant, the optimum is found and proved, and only the answered
    // values move by it.
    struct Case {
        const char *name;
        int32_t n;
        bool directed;
        uint32_t seed;
    };
    const Case complete[] = {
        {"K8", 8, false, 2}, {"K12", 12, false, 5}, {"digraph K7", 7, true, 3}};
    const double constants[] = {0.0, -1e4, 1e12, 1e20, 1e150, -1e150, 1.34e154, -1.34e154};
    for (const Case &k : complete) {
        const auto arcs = randomArcs(k.seed, k.n, 1.0, k.directed, 1000);
        const double best = *heldKarp(k.n, arcs, k.directed);
        const Shape shape{k.directed ? ZT_DIRECTED_AT_TAIL : ZT_UNDIRECTED};
        std::vector<int32_t> heuristicTour;
        for (double c : constants) {
            SCOPED_TRACE(testing::Message() << k.name << " constant " << c);
            Instance *i = tsp();
            setInt(i, 100, 0);
            exactSolver(i);
            EXPECT_EQ(slots().setDoubleOption(i, 301, c), 0u);
            Graph *g = make(shape, k.n, arcs);
            ASSERT_EQ(solveWithin(i, g), 0u);
            EXPECT_EQ(intResult(i, 700), 3);
            ASSERT_EQ(intResult(i, 704), 1);
            const std::vector<double> w = doubleArray(i, 1404, static_cast<uint64_t>(k.n));
            EXPECT_EQ(std::accumulate(w.begin(), w.end(), 0.0), best);
            const double obj = doubleResult(i, 902), bound = doubleResult(i, 906);
            EXPECT_EQ(obj, best + c);
            EXPECT_LE(bound, obj);
            EXPECT_GE(bound, (best - 1e-6) + c);
            const double gap = doubleResult(i, 908);
            EXPECT_EQ(gap, obj - bound);
            EXPECT_EQ(doubleResult(i, 907),
                      std::fabs(bound) > 1e-6 ? std::fabs(gap) / std::fabs(bound) : std::fabs(gap));
            checkTour(i, g, c);
            // The heuristics alone take the tours they take without it.
            Instance *h = tsp();
            setInt(h, 100, 0);
            setInt(h, 220, 0);
            EXPECT_EQ(slots().setDoubleOption(h, 301, c), 0u);
            ASSERT_EQ(solveWithin(h, g), 0u);
            ASSERT_EQ(intResult(h, 704), 1);
            const std::vector<int32_t> tour = intArray(h, 1100);
            const std::vector<double> hw = doubleArray(h, 1404, static_cast<uint64_t>(k.n));
            const double length = std::accumulate(hw.begin(), hw.end(), 0.0);
            if (c == 0.0) heuristicTour = tour;
            EXPECT_EQ(tour, heuristicTour);
            EXPECT_EQ(doubleResult(h, 902), length + c);
        }
    }
}

TEST_F(TspSolveTest, ObjectiveConstantLeavesTheGapsOfAnUnprovedTour) {
    // The heuristics alone on a graph whose trivial bound lies below their
    // tour: the absolute gap is the tour's cost less the bound's, whatever
    // constant both carry, and the relative gap its share of the bound as
    // answered.  Answered values of 1e20 and more round the gap away: a
    // gap read from them came back 0, as if the bound proved the tour.
    struct Case {
        const char *name;
        int32_t n;
        bool directed;
        uint32_t seed;
    };
    const Case cases[] = {{"K12", 12, false, 5}, {"digraph K7", 7, true, 3}};
    const double constants[] = {-1e4, 12345.678, 1e12, 1e20, -1e20, 1e150, 1.34e154};
    for (const Case &k : cases) {
        const auto arcs = randomArcs(k.seed, k.n, 1.0, k.directed, 1000);
        const Shape shape{k.directed ? ZT_DIRECTED_AT_TAIL : ZT_UNDIRECTED};
        Graph *g = make(shape, k.n, arcs);
        auto solved = [&](double c) {
            Instance *i = tsp();
            setInt(i, 100, 0);
            setInt(i, 220, 0);
            EXPECT_EQ(slots().setDoubleOption(i, 301, c), 0u);
            EXPECT_EQ(solveWithin(i, g), 0u);
            EXPECT_EQ(intResult(i, 700), 20);
            return i;
        };
        Instance *plain = solved(0.0);
        const double gap = doubleResult(plain, 908);
        ASSERT_GT(gap, 0.0) << k.name;
        for (double c : constants) {
            SCOPED_TRACE(testing::Message() << k.name << " constant " << c);
            Instance *i = solved(c);
            EXPECT_EQ(doubleResult(i, 908), gap);
            EXPECT_EQ(doubleResult(i, 907), gap / std::fabs(doubleResult(i, 906)));
        }
    }
}

TEST_F(TspSolveTest, InterruptWhileTheNeighbourListsAreBuiltEndsTheSetUp) {
    // A check that answers stop at its first call: on a graph large enough
    // for the k-nearest lists to read the stop, no heuristic runs (so no
    // tour), the status says interrupted and claims nothing else.
    const int32_t n = 1100;  // about 1.2 million adjacency entries
    static int calls;
    for (int32_t useMilp : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "milp " << useMilp);
        calls = 0;
        journal->clear();
        Instance *i = tsp();
        setInt(i, 100, 0);
        setInt(i, 220, useMilp);
        ASSERT_EQ(slots().setInterruptCheck(i, &calls,
                                            [](void *c) {
                                                ++*static_cast<int *>(c);
                                                return 1;
                                            }),
                  0u);
        Graph *g = make({}, n, randomArcs(81, n, 1.0, false, 1000));
        ASSERT_EQ(solveWithin(i, g), 0u);
        EXPECT_EQ(intResult(i, 700), 7);
        EXPECT_EQ(intResult(i, 704), 0);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(messages(0x82fff0dau).size(), 1u);
        expectWholeTourOrNone(i, g);
    }
}

TEST_F(TspSolveTest, StopReadInTheSetUpEndsItThereAndClaimsNothing) {
    // On a graph of some 180,000 links the set-up before the k-nearest
    // lists (the graph checks, the problem's arrays, its distance table)
    // reads the stop several times.  A check that answers stop at any one
    // of those readings ends the solve at it: no further call, no lists
    // (their time line is never written), no tour, no value, no bound, the
    // interrupted status; a stop at the first reading comes before the
    // problem is made (no count lines).  The next solve of the instance
    // without a stop answers as a free run does, from the shell of a first
    // solve (stopped in the checks or in the problem's creation) and from a
    // re-solve's whole problem alike.
    const int32_t n = 600;
    Graph *g = make({}, n, randomArcs(83, n, 1.0, false, 1000));
    struct Check {
        int calls = 0;
        int stopAt = 0;  // 0: never
        const zthost::Journal *journal = nullptr;
        std::vector<size_t> entriesAt;  // the journal's size at each call
    };
    static Check check;
    auto arm = [&](Instance *i, int stopAt) {
        check = Check{0, stopAt, journal.get(), {}};
        ASSERT_EQ(
            slots().setInterruptCheck(i, &check,
                                      [](void *c) {
                                          auto *k = static_cast<Check *>(c);
                                          k->entriesAt.push_back(k->journal->entries().size());
                                          return ++k->calls == k->stopAt ? 1 : 0;
                                      }),
            0u);
    };
    auto traced = [&](std::u16string_view start) {
        const auto lines = journaltest::traceLines(*journal);
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::u16string &l) { return l.rfind(start, 0) == 0; });
    };
    auto fresh = [&] {
        Instance *i = tsp();
        setInt(i, 100, 0);
        setInt(i, 101, 1);
        setInt(i, 220, 0);
        // The fewest starts: the free runs are the test's cost.
        EXPECT_EQ(slots().setSolverIntOption(i, 3170, 1), 0u);
        return i;
    };
    struct Answer {
        int32_t status, tours;
        double length, bound;
        std::vector<int32_t> tour;
    };
    auto answer = [&](Instance *i) {
        Answer a{
            intResult(i, 700), intResult(i, 704), doubleResult(i, 902), doubleResult(i, 906), {}};
        if (a.tours > 0) a.tour = intArray(i, 1103);
        return a;
    };
    auto expectFree = [&](const Answer &a, const Answer &free) {
        EXPECT_EQ(a.status, free.status);
        EXPECT_EQ(a.tours, free.tours);
        EXPECT_EQ(a.length, free.length);
        EXPECT_EQ(a.bound, free.bound);
        EXPECT_EQ(a.tour, free.tour);
    };

    // The free run, with a check that never stops: the readings before the
    // driver's first line are the set-up's (fewer in a re-solve, which keeps
    // the problem's arrays but measures the graph again).
    Answer free{};
    auto setUpReadings = [&](bool whole) {
        Instance *i = fresh();
        if (whole) {
            EXPECT_EQ(solveWithin(i, g), 0u);
        }
        journal->clear();
        arm(i, 0);
        EXPECT_EQ(solveWithin(i, g), 0u);
        free = answer(i);
        const auto &entries = journal->entries();
        size_t driverAt = entries.size();
        for (size_t e = 0; e < entries.size() && driverAt == entries.size(); ++e)
            if (entries[e].id == 0 && entries[e].text.rfind(u"Start TSP", 0) == 0) driverAt = e;
        EXPECT_LT(driverAt, entries.size());
        return static_cast<int>(std::count_if(check.entriesAt.begin(), check.entriesAt.end(),
                                              [&](size_t at) { return at <= driverAt; }));
    };

    for (bool whole : {false, true}) {
        const int setUp = setUpReadings(whole);
        EXPECT_GE(setUp, whole ? 3 : 4) << "re-solve " << whole;
        ASSERT_EQ(free.tours, 1);
        for (int k = 1; k <= std::max(setUp, 1); ++k) {
            SCOPED_TRACE(testing::Message() << (whole ? "re-solve" : "first solve") << ", stop at "
                                            << k << " of " << setUp);
            Instance *i = fresh();
            if (whole) {
                ASSERT_EQ(solveWithin(i, g), 0u);
            }
            journal->clear();
            arm(i, k);
            ASSERT_EQ(solveWithin(i, g), 0u);
            EXPECT_EQ(check.calls, k);
            EXPECT_EQ(traced(u"Time BuildKNbhList"), 0);
            if (k == 1 && !whole) {
                EXPECT_EQ(traced(u"Number of Nodes"), 0);
            }
            EXPECT_EQ(intResult(i, 700), 7);
            EXPECT_EQ(intResult(i, 704), 0);
            EXPECT_EQ(doubleResult(i, 902), DBL_MAX);
            EXPECT_EQ(doubleResult(i, 906), -DBL_MAX);
            EXPECT_EQ(messages(0x82fff0dau).size(), 1u);
            expectWholeTourOrNone(i, g);
            if (k == 1 || k == setUp) {
                arm(i, 0);
                ASSERT_EQ(solveWithin(i, g), 0u);
                expectFree(answer(i), free);
            }
        }
    }

    // A time limit used up at the first reading answers the time limit's
    // status without a tour, by either measure.
    for (int32_t measure : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "time measure " << measure);
        Instance *i = fresh();
        setInt(i, 100, 1);
        setInt(i, 103, measure);
        EXPECT_EQ(slots().setDoubleOption(i, 300, 0.0), 0u);
        journal->clear();
        ASSERT_EQ(solve(i, g), 0u);
        EXPECT_EQ(traced(u"Number of Nodes"), 0);
        EXPECT_EQ(intResult(i, 700), 5);
        EXPECT_EQ(intResult(i, 704), 0);
        EXPECT_EQ(doubleResult(i, 902), DBL_MAX);
        EXPECT_EQ(messages(measure == 0 ? 0x82fff0f4u : 0x82fff0f5u).size(), 1u);
        EXPECT_EQ(messages(0x82fff0dau).size(), 0u);
    }
}
