// Tour heuristics of the travelling salesman: k-nearest lists against a
// full sort, 2-opt against a literal transcription of its rules and a
// brute-force check of its fixed point, Lin-Kernighan's fast search against
// its literal flip-and-undo search, the flip on oriented cycles, the
// construction heuristics' tours and acceptance rules, the spanning-tree
// walk within twice the optimum on metric instances, the time limit and the
// interrupt check where the operations test them, and allocation failures.
#include "base/sort.h"
#include "tests/support/fault_sweep.h"
#include "tests/support/tsp_heur_fixture.h"
#include "tsp/heur_common.h"

namespace {

using namespace tspheur;
using zt::kTspNoLink;

// ---- k-nearest lists -------------------------------------------------------

class KNearestTest : public TspHeurTest {};

TEST_F(KNearestTest, RowsAreTheLightestLinksOfAFullSort) {
    // Complete graph of 120 nodes (K = 15, so 5K = 75 < 119 links per node:
    // the refilling scan runs) and a sparse graph with short rows.
    for (const TourCase &in : {euclideanComplete(120, 3), sparseWithCycle(60, 40, 4)}) {
        Graph *g = graph(in);
        TspProblem *p = problem(g);
        // The rows checked below hold 15 entries each, the list size set here before the build.
        options->nbhSize = 15;
        ASSERT_EQ(zt::BuildKNbhList(p), 0u);
        // The build makes one row per node, so the row count equals the node count.
        ASSERT_EQ(p->nbhCount, in.n);
        for (int32_t v = 0; v < in.n; ++v) {
            const GraphNode *node = Graph_GetNode(g, v);
            std::vector<double> all;
            for (int32_t k = 0; k < node->degree; ++k)
                all.push_back(GraphLink_Weight(node->adjacency[k], g));
            std::sort(all.begin(), all.end());
            // A node with fewer than 15 links keeps all of them. For example, a sparse node of
            // degree 4 fills entries 0 to 3, and entries 4 to 14 must read -1.
            const size_t kept = std::min<size_t>(15, all.size());
            for (size_t j = 0; j < 15; ++j) {
                const int32_t u = p->nbhNodes[v][j];
                if (j >= kept) {
                    EXPECT_EQ(u, -1) << v << " " << j;
                    continue;
                }
                ASSERT_GE(u, 0);
                // Equal weights can tie, so the node in a slot cannot be predicted. The test
                // checks instead that the stored distance is the j-th lightest weight and that the
                // stored node really lies at that distance.
                EXPECT_DOUBLE_EQ(p->nbhDist[v][j], all[j]) << v << " " << j;
                EXPECT_DOUBLE_EQ(graphDistance(g, v, u), all[j]);
            }
        }
    }
}

TEST_F(KNearestTest, MissingWeightsCountOneAndRebuildsReleaseEarlierRows) {
    TourCase in = sparseWithCycle(30, 30, 5);
    // The first link gets a missing weight, and its row entry is expected to carry distance 1.
    in.links[0].w = zt::kMissing;
    Graph *g = graph(in);
    TspProblem *p = problem(g);
    options->nbhSize = 9;
    ASSERT_EQ(zt::BuildKNbhList(p), 0u);
    bool sawOne = false;
    // sawOne stays false unless link 0's far end appears in the row of its near end. That needs a
    // weight of 1 to rank among the 9 lightest of that node.
    for (int32_t j = 0; j < 9; ++j)
        if (p->nbhNodes[in.links[0].u][j] == in.links[0].v)
            sawOne = p->nbhDist[in.links[0].u][j] == 1.0;
    EXPECT_TRUE(sawOne);
    // The pool's held bytes are compared across two further builds. A rebuild that kept the
    // previous rows alive would raise held2 above held1.
    uint64_t held1 = 0, held2 = 0, unused = 0;
    env.pool->GetStats(env.pool, &held1, &unused);
    ASSERT_EQ(zt::BuildKNbhList(p), 0u);
    ASSERT_EQ(zt::BuildKNbhList(p), 0u);
    env.pool->GetStats(env.pool, &held2, &unused);
    EXPECT_EQ(held1, held2);
}

TEST_F(KNearestTest, RefusedMemoryAnswersNoMemoryAndLeavesAFreeableProblem) {
    Graph *g = graph(sparseWithCycle(40, 60, 6));
    TspProblem *p = problem(g);
    // The sweep runs the build with each allocation refused in turn, each expecting ZT_E_NOMEM. A
    // final run with none refused must succeed, and the sweep's count must be positive.
    EXPECT_GT(faultsweep::failEachAllocation(
                  host, [&] { return zt::BuildKNbhList(p); },
                  [](int64_t k, uint32_t st) { EXPECT_EQ(st, ZT_E_NOMEM) << k; },
                  [](uint32_t st) { EXPECT_EQ(st, 0u); }),
              0);
    // The build must still succeed after the sweep, so a refused allocation leaves the problem fit
    // for another build.
    ASSERT_EQ(zt::BuildKNbhList(p), 0u);  // and the teardown frees whatever rows exist
}

// ---- 2-opt -------------------------------------------------------------------

// The intersecting-pair rules transcribed literally: a distance lookup per
// term, the marks, the continue flag, at most 29 passes.
double literal2Opt(const TspProblem *p, std::vector<int32_t> &tour, double length, bool *improved) {
    // tour is edited in place and the returned length has each applied gain subtracted. *improved
    // reports whether any move was taken.
    const Graph *g = p->graph;
    const int32_t n = Graph_NodeCount(g);
    uint64_t seed = static_cast<uint64_t>(n);
    // The start node depends only on n, so two runs on the same instance always begin at the same
    // base.
    const int32_t start = static_cast<int32_t>(zt::Rand_Next(&seed) % static_cast<uint32_t>(n));
    std::vector<int32_t> pos(static_cast<size_t>(n)), mark(static_cast<size_t>(n), 0);
    // pos is the inverse of tour: pos[tour[i]] == i, kept true after every swap below.
    for (int32_t i = 0; i < n; ++i) pos[static_cast<size_t>(tour[static_cast<size_t>(i)])] = i;
    auto succ = [&](int32_t v) {
        return tour[static_cast<size_t>((pos[static_cast<size_t>(v)] + 1) % n)];
    };
    auto pred = [&](int32_t v) {
        // n is added before the remainder because C++ % keeps the sign of a negative left operand.
        return tour[static_cast<size_t>((pos[static_cast<size_t>(v)] - 1 + n) % n)];
    };
    auto d = [&](int32_t a, int32_t b) { return graphDistance(g, a, b); };
    *improved = false;
    int32_t last = start;
    // pass starts at 1 and the loop ends once it reaches 30 after its increment, so passes 1 to 29
    // can run.
    for (int32_t pass = 1;;) {
        // cont is cleared per pass. Once a large move sets it, it stays set for the rest of that
        // pass.
        int32_t cont = 0;
        int32_t t1 = start;
        for (int32_t b = 0; b < p->nStarts; ++b) {
            // The predecessor is fixed per base, before t3 starts moving.
            const int32_t pr = pred(t1);
            int32_t t3 = t1;
            // t3 walks the n/2 nodes that follow t1. For n = 40 that is 20 candidates, each paired
            // with its own successor t4.
            for (int32_t c = 0; c < n / 2; ++c) {
                t3 = succ(t3);
                // A pair whose ends were both scanned without success since their last change is
                // skipped.
                if (mark[static_cast<size_t>(t1)] == 1 && mark[static_cast<size_t>(t3)] == 1)
                    continue;
                const int32_t t4 = succ(t3);
                // This is the gain of replacing links (pr,t1) and (t3,t4) by (pr,t3) and (t1,t4).
                // A positive value shortens the tour.
                const double delta = d(pr, t1) + d(t3, t4) - d(pr, t3) - d(t1, t4);
                if (delta > 1e-6) {
                    // The old successor of t1 is read now, because the reversal below changes
                    // succ.
                    const int32_t os = succ(t1);
                    // All five endpoints touched by the move are unmarked, so later bases scan
                    // them again.
                    mark[static_cast<size_t>(t1)] = mark[static_cast<size_t>(t3)] =
                        mark[static_cast<size_t>(t4)] = mark[static_cast<size_t>(pr)] =
                            mark[static_cast<size_t>(os)] = 0;
                    int32_t i = pos[static_cast<size_t>(t1)], j = pos[static_cast<size_t>(t3)];
                    // The segment from t1 forward to t3 is reversed. For example, with i = 38, j =
                    // 2, n = 40, k = 4 covers positions 38, 39, 0, 1, 2, and (4+1)/2 = 2 swaps
                    // exchange 38 with 2 and 39 with 1, leaving 0 in the middle.
                    const int32_t k = (j - i + n) % n;
                    for (int32_t s = 0; s < (k + 1) / 2; ++s) {
                        std::swap(tour[static_cast<size_t>(i)], tour[static_cast<size_t>(j)]);
                        pos[static_cast<size_t>(tour[static_cast<size_t>(i)])] = i;
                        pos[static_cast<size_t>(tour[static_cast<size_t>(j)])] = j;
                        i = (i + 1) % n;
                        j = (j - 1 + n) % n;
                    }
                    // The test uses the length before this move's gain is subtracted. With length
                    // 1000 the gain must exceed 1.0 to keep the pass resuming from the move's end
                    // instead of the next node.
                    if (cont == 0 && delta > 0.001 * length) cont = 1;
                    *improved = true;
                    length -= delta;
                    // The next base resumes at t3 when cont is set.
                    last = t3;
                    break;
                }
            }
            // While cont is set, bases jump to the end of the last move. Otherwise the current
            // base is marked as scanned and the next node in tour order becomes the base.
            if (cont != 0) {
                t1 = last;
            } else {
                mark[static_cast<size_t>(t1)] = 1;
                t1 = succ(t1);
            }
        }
        ++pass;
        // A pass without a large move ends the search, as does the 29th pass.
        if (cont == 0 || pass >= 30) break;
    }
    return length;
}

class TwoOptTest : public TspHeurTest {};

// The heuristic must reproduce the transcription exactly: the same final tour, the same length bit
// for bit, and the same improved flag.
TEST_F(TwoOptTest, MovesMatchTheLiteralRulesOnDenseAndSparseGraphs) {
    struct Case {
        TourCase in;
        int32_t starts;
        bool list;
    };
    // The second Case field sets the number of bases per pass. The third chooses the link-list
    // form when the graph is built.
    const std::vector<Case> cases = {
        {euclideanComplete(40, 11), 40, false},       // dense distance table
        {euclideanComplete(40, 12), 7, true},         // fewer bases than nodes, link list
        {sparseWithCycle(300, 600, 13), 300, false},  // no table: graph lookups
        {sparseWithCycle(300, 600, 14), 25, false},  {euclideanComplete(4, 15), 4, false},
    };
    for (const Case &c : cases) {
        Graph *g = graph(c.in, c.list);
        // starts becomes the problem's nStarts, read by the transcription as bases per pass.
        TspProblem *p = problem(g, c.starts);
        for (uint64_t s = 0; s < 3; ++s) {
            // Sparse graphs: start from the embedded cycle scrambled by
            // moves that keep it a tour (the literal rules decide only by
            // distances, so any permutation would do as well).
            std::vector<int32_t> tour = randomTour(c.in.n, 100 + s);
            std::vector<int32_t> expected = tour;
            const double length = tourLength(g, tour);
            bool expImproved = false;
            const double expLength = literal2Opt(p, expected, length, &expImproved);
            double got = length;
            // improved starts at 7, neither 0 nor 1, so the test can see whether the call writes
            // it.
            int32_t interrupted = 0, improved = 7;
            ASSERT_EQ(zt::HeurIntersectingPair(p, tour.data(), &got, &interrupted, &improved), 0u);
            EXPECT_EQ(tour, expected) << "n=" << c.in.n << " starts=" << c.starts << " seed=" << s;
            // The lengths are compared without tolerance, so both must come from the same sequence
            // of subtracted gains.
            EXPECT_EQ(got, expLength);
            EXPECT_EQ(improved, expImproved ? 1 : 0);
            EXPECT_EQ(interrupted, 0);
            EXPECT_TRUE(isPermutation(tour, c.in.n));
        }
    }
}

// The heuristic is repeated until a call reports no improvement. Then a full search over all pairs
// must find no gain above 1e-6, so the marks, the n/2 window and the pass cap only delay that
// fixed point.
TEST_F(TwoOptTest, RepeatedToAFixedPointLeavesNoImprovingMove) {
    for (const TourCase &in : {euclideanComplete(60, 21), euclideanComplete(33, 22)}) {
        Graph *g = graph(in);
        // Every node is a base, so one pass can reach every position.
        TspProblem *p = problem(g, in.n);
        std::vector<int32_t> tour = randomTour(in.n, 5);
        const double start = tourLength(g, tour);
        double length = start;
        for (int32_t round = 0; round < 1000; ++round) {
            int32_t interrupted = 0, improved = 0;
            const double before = length;
            ASSERT_EQ(zt::HeurIntersectingPair(p, tour.data(), &length, &interrupted, &improved),
                      0u);
            ASSERT_TRUE(isPermutation(tour, in.n));
            EXPECT_LE(length, before);
            // Repeated subtraction of gains must stay within a relative 1e-9 of the recomputed
            // tour length.
            EXPECT_NEAR(length, tourLength(g, tour), 1e-9 * start);
            if (improved == 0) break;
        }
        EXPECT_LE(best2OptGain(g, tour), 1e-6);
        EXPECT_LT(length, start);
    }
}

TEST_F(TwoOptTest, StartIsReproducibleAndSmallOrMalformedToursAreLeftAlone) {
    Graph *g = graph(euclideanComplete(50, 31));
    TspProblem *p = problem(g, 10);
    std::vector<int32_t> a = randomTour(50, 1), b = a;
    double la = tourLength(g, a), lb = la;
    int32_t i1 = 0, i2 = 0, m1 = 0, m2 = 0;
    ASSERT_EQ(zt::HeurIntersectingPair(p, a.data(), &la, &i1, &m1), 0u);
    ASSERT_EQ(zt::HeurIntersectingPair(p, b.data(), &lb, &i2, &m2), 0u);
    // Two runs from equal tours give equal results because the start node is derived the same way
    // each time.
    EXPECT_EQ(a, b);
    EXPECT_EQ(la, lb);

    // Three nodes: nothing happens, the improved flag is not even cleared.
    Graph *small = graph(euclideanComplete(3, 32));
    TspProblem *q = problem(small);
    std::vector<int32_t> t3 = {2, 0, 1};
    double l3 = 1.5;
    int32_t intr = 0, imp = 7;
    EXPECT_EQ(zt::HeurIntersectingPair(q, t3.data(), &l3, &intr, &imp), 0u);
    EXPECT_EQ(imp, 7);
    EXPECT_EQ(l3, 1.5);

    // A tour that repeats a node is refused before it can corrupt anything.
    std::vector<int32_t> bad = randomTour(50, 2);
    // Copying one entry over its neighbour leaves one node twice and another missing.
    bad[3] = bad[4];
    double lbad = 10.0;
    imp = 7;
    EXPECT_EQ(zt::HeurIntersectingPair(p, bad.data(), &lbad, &intr, &imp), ZT_E_INVALID);
    EXPECT_EQ(imp, 7);

    // While the solver runs the seed comes from it; without a solver
    // instance that query fails before any work.
    p->milpRunning = 1;
    std::vector<int32_t> c = randomTour(50, 3);
    double lc = tourLength(g, c);
    imp = 7;
    EXPECT_EQ(zt::HeurIntersectingPair(p, c.data(), &lc, &intr, &imp), ZT_E_INVALID);
    EXPECT_EQ(imp, 7);
}

TEST_F(TwoOptTest, TimeLimitAndInterruptAreTestedBeforeEachPass) {
    Graph *g = graph(euclideanComplete(40, 41));
    TspProblem *p = problem(g);
    const std::vector<int32_t> original = randomTour(40, 9);

    startTimer(p);
    // With a limit of zero the limit is already passed at the first check. No pass runs, the flag
    // is cleared to 0, and the time limit does not set the interrupted flag.
    options->maxTime = 0.0;  // used up
    std::vector<int32_t> t = original;
    double len = tourLength(g, t);
    int32_t intr = 0, imp = 7;
    ASSERT_EQ(zt::HeurIntersectingPair(p, t.data(), &len, &intr, &imp), 0u);
    EXPECT_EQ(t, original);
    EXPECT_EQ(imp, 0);
    EXPECT_EQ(intr, 0);
    options->maxTime = DBL_MAX;

    int32_t arg = 1;
    // The check always asks to stop, so the call returns before the first pass with intr set and
    // the tour untouched.
    env.interruptFn = interruptAlways;
    env.interruptArg = &arg;
    imp = 7;
    ASSERT_EQ(zt::HeurIntersectingPair(p, t.data(), &len, &intr, &imp), 0u);
    EXPECT_EQ(intr, 1);
    EXPECT_EQ(imp, 0);
    EXPECT_EQ(t, original);

    // Without its argument the check is not called at all.
    env.interruptArg = nullptr;
    intr = 0;
    ASSERT_EQ(zt::HeurIntersectingPair(p, t.data(), &len, &intr, &imp), 0u);
    EXPECT_EQ(intr, 0);
    // With the check skipped, the run proceeds and improves the random tour.
    EXPECT_EQ(imp, 1);
    env.interruptFn = nullptr;
}

TEST_F(TwoOptTest, RefusedMemoryLeavesTourAndFlagsUnchanged) {
    for (bool dense : {true, false}) {
        Graph *g = graph(dense ? euclideanComplete(30, 51) : sparseWithCycle(300, 100, 52));
        TspProblem *p = problem(g);
        // Only the complete graph gets a distance table, so both the table and the graph-lookup
        // paths are swept.
        ASSERT_EQ(p->dist != nullptr, dense);
        const std::vector<int32_t> original = randomTour(Graph_NodeCount(g), 4);
        std::vector<int32_t> t;
        double len = 0.0;
        int32_t intr = 0, imp = 0;
        faultsweep::failEachAllocation(
            host,
            {.setup =
                 [&] {
                     // Setup restores the inputs before every attempt, so each refused allocation
                     // is judged against the same starting state.
                     t = original;
                     len = 5.0;
                     intr = 0;
                     imp = 7;
                 }},
            [&] { return zt::HeurIntersectingPair(p, t.data(), &len, &intr, &imp); },
            [&](int64_t k, uint32_t st) {
                EXPECT_EQ(st, ZT_E_NOMEM) << k;
                // A refused allocation must leave tour, length and flag exactly as given, so
                // nothing may change before all memory is held.
                EXPECT_EQ(t, original);
                EXPECT_EQ(imp, 7);
                EXPECT_EQ(len, 5.0);
            },
            [](uint32_t st) { EXPECT_EQ(st, 0u); });
    }
}

// ---- Lin-Kernighan -----------------------------------------------------------

TEST(LkFlipTest, ReversesThePathAlongTheDirectionWhicheverSideMoves) {
    for (int32_t n : {5, 6, 9, 12}) {
        for (int32_t dir0 : {1, -1}) {
            for (int32_t ia = 0; ia < n; ++ia) {
                for (int32_t len = 2; len <= n - 2; ++len) {
                    std::vector<int32_t> tour = randomTour(n, static_cast<uint64_t>(n * 100 + ia));
                    std::vector<int32_t> pos(static_cast<size_t>(n));
                    for (int32_t i = 0; i < n; ++i)
                        pos[static_cast<size_t>(tour[static_cast<size_t>(i)])] = i;
                    // The path of len nodes from a along the direction.
                    const int32_t a = tour[static_cast<size_t>(ia)];
                    const int32_t b =
                        tour[static_cast<size_t>(((ia + dir0 * (len - 1)) % n + n) % n)];
                    // Expected oriented cycle: the path reversed in place.
                    std::vector<int32_t> seq;  // along the direction from a
                    // seq holds the whole cycle along dir0 starting at a. Reversing its first len
                    // entries gives the expected cycle, which now begins at b.
                    for (int32_t k = 0, i = ia; k < n; ++k, i = ((i + dir0) % n + n) % n)
                        seq.push_back(tour[static_cast<size_t>(i)]);
                    std::reverse(seq.begin(), seq.begin() + len);
                    int32_t dir = dir0;
                    // dir is updated in place when the flip reverses the complement instead, and
                    // the comparison follows the updated value.
                    EXPECT_EQ(zt::lkFlip(tour.data(), pos.data(), n, a, b, &dir), 0u);
                    // The position array must stay the inverse of the tour after the flip.
                    for (int32_t i = 0; i < n; ++i)
                        ASSERT_EQ(pos[static_cast<size_t>(tour[static_cast<size_t>(i)])], i);
                    // Compare as cycles along the new direction, from seq[0].
                    std::vector<int32_t> got;
                    for (int32_t k = 0, i = pos[static_cast<size_t>(seq[0])]; k < n;
                         ++k, i = ((i + dir) % n + n) % n)
                        got.push_back(tour[static_cast<size_t>(i)]);
                    EXPECT_EQ(got, seq)
                        << "n=" << n << " dir=" << dir0 << " a@" << ia << " len=" << len;
                }
            }
        }
    }
    // k = floor(n/2) with direction +1 reverses the path itself and keeps it.
    std::vector<int32_t> tour = {0, 1, 2, 3, 4, 5, 6, 7};
    std::vector<int32_t> pos = tour;
    int32_t dir = 1;
    // The path 1..5 spans 4 steps of the 8-node cycle. The five path nodes are reversed in place,
    // giving 0,5,4,3,2,1,6,7, and the direction stays +1.
    zt::lkFlip(tour.data(), pos.data(), 8, 1, 5, &dir);
    EXPECT_EQ(dir, 1);
    EXPECT_EQ(tour, (std::vector<int32_t>{0, 5, 4, 3, 2, 1, 6, 7}));
}

// The interrupt check is called once per 2-opt pass and once per
// Lin-Kernighan base: on tours neither can improve, one pass and one sweep.
TEST_F(TwoOptTest, InterruptIsCheckedOncePerPassAndOncePerBase) {
    Graph *g = graph(euclideanComplete(40, 45));
    TspProblem *p = problem(g);
    ASSERT_EQ(zt::BuildKNbhList(p), 0u);
    std::vector<int32_t> t = randomTour(40, 6);
    double len = tourLength(g, t);
    int32_t intr = 0, imp = 1;
    // The two improvements alternate, for at most 100 rounds, until neither changes the tour. Both
    // then face a tour they cannot improve.
    for (int32_t r = 0; r < 100 && imp != 0; ++r) {
        int32_t i2 = 0, i3 = 0;
        ASSERT_EQ(zt::HeurIntersectingPair(p, t.data(), &len, &intr, &i2), 0u);
        ASSERT_EQ(zt::Heur_LkRun(p, t.data(), &len, &intr, &i3), 0u);
        imp = i2 | i3;
    }
    int32_t calls = 0;
    env.interruptFn = interruptCounting;
    env.interruptArg = &calls;
    ASSERT_EQ(zt::HeurIntersectingPair(p, t.data(), &len, &intr, &imp), 0u);
    // On such a tour 2-opt runs a single pass, hence a single check.
    EXPECT_EQ(calls, 1);
    calls = 0;
    ASSERT_EQ(zt::Heur_LkRun(p, t.data(), &len, &intr, &imp), 0u);
    // Lin-Kernighan sweeps all 40 nodes once as bases, one check each, and finds nothing.
    EXPECT_EQ(calls, 40);
    EXPECT_EQ(imp, 0);
    env.interruptFn = nullptr;
    env.interruptArg = nullptr;
}

class LinKernighanTest : public TspHeurTest {};

TEST_F(LinKernighanTest, FastSearchGivesTheChainsOfTheLiteralSearch) {
    struct Case {
        TourCase in;
        int32_t K;
    };
    const std::vector<Case> cases = {
        {euclideanComplete(60, 61), 15},  // dense table
        {euclideanComplete(25, 62), 5},
        {sparseWithCycle(300, 900, 63), 15},  // graph lookups, missing pairs
        {sparseWithCycle(12, 20, 64), 11},
    };
    for (const Case &c : cases) {
        Graph *g = graph(c.in);
        options->nbhSize = c.K;
        TspProblem *p = problem(g);
        // The Lin-Kernighan runs below read the neighbour lists built here with the case's K.
        ASSERT_EQ(zt::BuildKNbhList(p), 0u);
        for (uint64_t s = 0; s < 3; ++s) {
            // On the sparse graphs a random tour uses pairs without a link
            // (distance kTspNoLink), which both searches must treat alike.
            const std::vector<int32_t> start = randomTour(c.in.n, 7 + s);
            std::vector<int32_t> fast = start, slow = start;
            double lf = tourLength(g, start), ls = lf;
            int32_t intr = 0, impF = 0, impS = 0;
            ASSERT_EQ(zt::Heur_LkRun(p, fast.data(), &lf, &intr, &impF), 0u);
            ASSERT_EQ(zt::Heur_LkRunSearch(p, slow.data(), &ls, &intr, &impS, true), 0u);
            // Edge sets are compared, so equal cycles written from another node or in the other
            // direction count as equal.
            EXPECT_EQ(tourEdges(fast), tourEdges(slow)) << "n=" << c.in.n << " seed=" << s;
            // Lengths must agree exactly, so both searches subtract the same gains.
            EXPECT_EQ(lf, ls);
            EXPECT_EQ(impF, impS);
            EXPECT_TRUE(isPermutation(fast, c.in.n));
        }
    }
}

TEST_F(LinKernighanTest, BothImprovementsMakeTheSameMovesAtEveryScaleOfTheWeights) {
    // Whole weights times a power of two are exact, and so is every gain:
    // the least gain a move needs follows the weights' scale, so 2-opt and
    // Lin-Kernighan take the same moves on weights of about 1e-6 or 1e12
    // as on weights of about 1000, and end at the same tour.
    TourCase base = euclideanComplete(60, 81);
    // Weights become whole numbers of thousandths, so scaling by a power of two below stays exact.
    for (Link &l : base.links) l.w = std::round(1000.0 * l.w);
    std::vector<int32_t> twoOpt, lk;
    for (const int exponent : {0, -30, 30}) {
        SCOPED_TRACE(testing::Message() << "weights times 2^" << exponent);
        TourCase in = base;
        // ldexp multiplies exactly by 2^exponent. A weight of 523 becomes about 4.9e-7 at -30 and
        // about 5.6e11 at +30.
        for (Link &l : in.links) l.w = std::ldexp(l.w, exponent);
        Graph *g = graph(in);
        TspProblem *p = problem(g);
        ASSERT_EQ(zt::BuildKNbhList(p), 0u);
        std::vector<int32_t> tour = randomTour(in.n, 3);
        double length = tourLength(g, tour);
        int32_t intr = 0, imp = 0;
        ASSERT_EQ(zt::HeurIntersectingPair(p, tour.data(), &length, &intr, &imp), 0u);
        EXPECT_EQ(imp, 1);
        // The unscaled run comes first and records the tours that the scaled runs must reproduce.
        if (exponent == 0) twoOpt = tour;
        else EXPECT_EQ(tour, twoOpt);
        // Lin-Kernighan restarts from the same random tour, not from the 2-opt result, so each
        // method is compared only with itself across scales.
        tour = randomTour(in.n, 3);
        length = tourLength(g, tour);
        ASSERT_EQ(zt::Heur_LkRun(p, tour.data(), &length, &intr, &imp), 0u);
        EXPECT_EQ(imp, 1);
        // The reported length must be exactly the unscaled tour's length times 2^exponent, which
        // holds only if every gain was exact.
        EXPECT_EQ(length, std::ldexp(tourLength(graph(base), tour), exponent));
        if (exponent == 0) lk = tour;
        else EXPECT_EQ(tour, lk);
    }
}

TEST_F(LinKernighanTest, NeverWorseThanItsInputAndTheLengthMatchesTheLinks) {
    for (const TourCase &in : {euclideanComplete(80, 71), euclideanComplete(200, 72)}) {
        Graph *g = graph(in);
        TspProblem *p = problem(g);
        ASSERT_EQ(zt::BuildKNbhList(p), 0u);
        for (uint64_t s = 0; s < 2; ++s) {
            std::vector<int32_t> tour = randomTour(in.n, s);
            const double before = tourLength(g, tour);
            double len = before;
            int32_t intr = 0, imp = 0;
            ASSERT_EQ(zt::Heur_LkRun(p, tour.data(), &len, &intr, &imp), 0u);
            ASSERT_TRUE(isPermutation(tour, in.n));
            // Random tours of 80 and 200 points are always shortened, and the flag reports it.
            EXPECT_LT(len, before);
            EXPECT_EQ(imp, 1);
            EXPECT_NEAR(len, tourLength(g, tour), 1e-9 * before);
            // A second run from its own result does not make it worse.
            const double again = len;
            ASSERT_EQ(zt::Heur_LkRun(p, tour.data(), &len, &intr, &imp), 0u);
            EXPECT_LE(len, again);
        }
    }
}

TEST_F(LinKernighanTest, SmallInstancesUsedUpTimeAndInterruptLeaveTheTour) {
    // Trace level 3 makes the messages checked below reach the journal.
    options->traceLevel = 3;
    Graph *small = graph(euclideanComplete(3, 81));
    TspProblem *q = problem(small);
    std::vector<int32_t> t3 = {0, 2, 1};
    double l3 = 2.0;
    int32_t intr = 0, imp = 7;
    EXPECT_EQ(zt::Heur_LkRun(q, t3.data(), &l3, &intr, &imp), 0u);
    // Unlike 2-opt on three nodes, Lin-Kernighan clears the improved flag to 0.
    EXPECT_EQ(imp, 0);
    EXPECT_EQ(l3, 2.0);
    EXPECT_EQ(t3, (std::vector<int32_t>{0, 2, 1}));
    EXPECT_TRUE(traced(u"Instance too small for Lin-Kernighan Heuristic."));

    options->nbhSize = 15;
    Graph *g = graph(euclideanComplete(30, 82));
    TspProblem *p = problem(g);
    ASSERT_EQ(zt::BuildKNbhList(p), 0u);
    const std::vector<int32_t> original = randomTour(30, 3);
    std::vector<int32_t> t = original;
    double len = tourLength(g, t);
    startTimer(p);
    // A negative limit is exceeded from the start, so no base is searched and the tour stays as
    // given.
    options->maxTime = -1.0;
    ASSERT_EQ(zt::Heur_LkRun(p, t.data(), &len, &intr, &imp), 0u);
    EXPECT_EQ(t, original);
    EXPECT_EQ(imp, 0);
    EXPECT_TRUE(traced(u"Lin-Kernighan did not improve the solution."));
    options->maxTime = DBL_MAX;

    int32_t arg = 0;
    env.interruptFn = interruptAlways;
    // The argument is non-null, which lets the check be called, and it always asks to stop.
    env.interruptArg = &arg;
    ASSERT_EQ(zt::Heur_LkRun(p, t.data(), &len, &intr, &imp), 0u);
    EXPECT_EQ(intr, 1);
    EXPECT_EQ(t, original);
    env.interruptFn = nullptr;
    env.interruptArg = nullptr;

    // Without a tour, and with a tour that repeats a node.
    EXPECT_EQ(zt::Heur_LkRun(p, nullptr, &len, &intr, &imp), ZT_E_INVALID);
    t[0] = t[1];
    EXPECT_EQ(zt::Heur_LkRun(p, t.data(), &len, &intr, &imp), ZT_E_INVALID);
}

}  // namespace

namespace {

using namespace tspheur;

// ---- construction heuristics -------------------------------------------------

class ConstructionTest : public TspHeurTest {
protected:
    // The best heuristic tour as the problem holds it: one tour whose length
    // is heurBestSol (the objective constant left out).
    void expectConsistentBest(TspProblem *p) {
        ASSERT_LT(p->heurBestSol, DBL_MAX);
        // bestTourX is turned back into a node sequence so it can be checked as a permutation and
        // measured.
        const std::vector<int32_t> tour = vectorTour(p, p->bestTourX);
        ASSERT_TRUE(isPermutation(tour, Graph_NodeCount(p->graph)));
        EXPECT_NEAR(tourLength(p->graph, tour), p->heurBestSol, 1e-9 * std::fabs(p->heurBestSol));
        // After any accepted tour the pool's first slot holds a finite length.
        EXPECT_EQ(p->tourPool.lengths[0] < DBL_MAX, true);
    }
    int32_t poolTours(const TspProblem *p) {
        // Slots with length DBL_MAX are empty, so the count is the number of tours the pool holds.
        int32_t k = 0;
        for (int32_t i = 0; i < zt::kTourPoolSize; ++i)
            k += p->tourPool.lengths[i] < DBL_MAX ? 1 : 0;
        return k;
    }
};

TEST_F(ConstructionTest, EveryStartGivesAConsistentBestTourOnDenseAndSparseGraphs) {
    // A nonzero offset makes a difference if it ever entered heurBestSol, because
    // expectConsistentBest compares heurBestSol with the bare tour length.
    options->objOffset = 100.0;
    for (const TourCase &in : {euclideanComplete(70, 91), sparseWithCycle(400, 1600, 92, true)}) {
        Graph *g = graph(in);
        TspProblem *p = problem(g, 10);
        // Only the 70-node complete graph gets a distance table. The 400-node sparse graph is
        // served by graph lookups.
        ASSERT_EQ(p->dist != nullptr, in.n == 70);
        ASSERT_EQ(zt::BuildKNbhList(p), 0u);
        double last = DBL_MAX;
        for (int32_t s = 0; s < 10; ++s) {
            int32_t stop = 0;
            // The last argument picks the start node. Across starts the best length can only fall
            // or stay equal.
            ASSERT_EQ(zt::HeurNearestNhb(p, &stop, s), 0u);
            EXPECT_EQ(stop, 0);
            EXPECT_LE(p->heurBestSol, last);
            last = p->heurBestSol;
        }
        expectConsistentBest(p);
        // The pool holds accepted values, none below the best.
        for (int32_t i = 0; i < zt::kTourPoolSize; ++i) {
            if (p->tourPool.lengths[i] < DBL_MAX) {
                EXPECT_GE(p->tourPool.lengths[i], p->heurBestSol);
            }
        }
        const double nn = p->heurBestSol;
        for (int32_t s = 0; s < 10; ++s) {
            int32_t stop = 0;
            // Minimum degree runs on the same problem, so the best after it is no worse than the
            // nearest-neighbour best.
            ASSERT_EQ(zt::HeurMinDegree(p, &stop, s), 0u);
        }
        EXPECT_LE(p->heurBestSol, nn);
        expectConsistentBest(p);
    }
}

TEST_F(ConstructionTest, AnEqualTourIsNotAcceptedAgain) {
    options->traceLevel = 2;
    Graph *g = graph(euclideanComplete(20, 93));
    TspProblem *p = problem(g, 20);
    ASSERT_EQ(zt::BuildKNbhList(p), 0u);
    int32_t stop = 0;
    ASSERT_EQ(zt::HeurNearestNhb(p, &stop, 4), 0u);
    const int32_t kept = poolTours(p);
    const double best = p->heurBestSol;
    journal->clear();
    // The same start yields the same tour again, which must not replace the best or add a pool
    // entry.
    ASSERT_EQ(zt::HeurNearestNhb(p, &stop, 4), 0u);
    EXPECT_EQ(p->heurBestSol, best);
    EXPECT_EQ(poolTours(p), kept);
    // The trace line without the star marks a tour not accepted. The starred form, as in the next
    // test, marks an accepted one.
    EXPECT_EQ(tracedPrefix(u"Nearest neighbor heuristic (s=  4) tour : "), 1);
    EXPECT_EQ(tracedPrefix(u"Nearest neighbor heuristic (s=  4) tour*"), 0);
}

TEST_F(ConstructionTest, NearestNeighbourFallsBackToTheFirstLightestAdjacentNode) {
    // With one-entry lists, node 1's nearest (0) is visited when the path
    // reaches it: its adjacency decides, and of 2 and 3 at equal distance
    // the first in adjacency order (2) is taken.
    options->traceLevel = 5;
    options->nbhSize = 1;
    // From 0 the nearest is 1 at weight 1. Node 1's list holds only 0, so its adjacency picks 2 at
    // weight 2. Then 3 follows at 5, and the closing link 3-0 costs 9: 1+2+5+9 = 17.
    Graph *g =
        graph(TourCase{4, {{0, 1, 1}, {1, 2, 2}, {1, 3, 2}, {2, 3, 5}, {0, 2, 9}, {0, 3, 9}}});
    TspProblem *p = problem(g);
    ASSERT_EQ(zt::BuildKNbhList(p), 0u);
    int32_t stop = 0;
    ASSERT_EQ(zt::HeurNearestNhb(p, &stop, 0), 0u);
    EXPECT_TRUE(traced(u"Tour[1]: 1"));
    EXPECT_TRUE(traced(u"Tour[2]: 2"));
    EXPECT_TRUE(traced(u"Tour[3]: 3"));
    EXPECT_TRUE(traced(u"Nearest neighbor heuristic (s=  0) tour*:         17"));
}

TEST_F(ConstructionTest, MinimumDegreeTakesTheLastOfEqualNeighbours) {
    // A 4-cycle of equal weights: from 0 the neighbours 1 and 3 tie in
    // remaining degree and distance; the later one in adjacency order wins.
    options->traceLevel = 5;
    // From 0 the walk takes 3, then 2, then 1, and closes to 0 along four links of weight 1, so
    // the length is 4.
    Graph *g = graph(TourCase{4, {{0, 1, 1.0}, {1, 2, 1.0}, {2, 3, 1.0}, {3, 0, 1.0}}});
    TspProblem *p = problem(g);
    int32_t stop = 0;
    ASSERT_EQ(zt::HeurMinDegree(p, &stop, 0), 0u);
    EXPECT_TRUE(traced(u"Tour[1]: 3"));
    EXPECT_TRUE(traced(u"Tour[2]: 2"));
    EXPECT_EQ(p->heurBestSol, 4.0);
}

TEST_F(ConstructionTest, AMissingClosingLinkOrADeadEndGivesNoTour) {
    options->traceLevel = 2;
    // A path 0-1-2-3 with a chord 0-2: every construction from 0 ends at a
    // node not linked back to 0, or runs into a dead end.
    Graph *g = graph(TourCase{4, {{0, 1, 1.0}, {1, 2, 1.0}, {2, 3, 1.0}, {0, 2, 5.0}}});
    TspProblem *p = problem(g);
    ASSERT_EQ(zt::BuildKNbhList(p), 0u);
    for (int32_t s = 0; s < 4; ++s) {
        int32_t stop = 0;
        ASSERT_EQ(zt::HeurNearestNhb(p, &stop, s), 0u);
        ASSERT_EQ(zt::HeurMinDegree(p, &stop, s), 0u);
    }
    EXPECT_EQ(p->heurBestSol, DBL_MAX);
    EXPECT_EQ(poolTours(p), 0);
    EXPECT_TRUE(traced(u"Nearest neighbor heuristic (s=  0) tour: NONE"));
    EXPECT_TRUE(traced(u"Minimum Degree heuristic (s=  0) tour: NONE"));
}

TEST_F(ConstructionTest, ToursOutsideTheLinkBoundsAreRefused) {
    options->traceLevel = 1;
    // On a cycle graph every tour uses every link; an upper bound 0 on one
    // link refuses them all.
    TourCase in{6, {}};
    // Links i-(i+1) mod 6 get weights 1 to 6, so the only tour has length 21 and uses link 2.
    for (int32_t i = 0; i < 6; ++i) in.links.push_back({i, (i + 1) % 6, 1.0 + i});
    Graph *g = graph(in);
    TspProblem *p = problem(g);
    ASSERT_EQ(zt::BuildKNbhList(p), 0u);
    const int32_t idx[1] = {2};
    const double zero[1] = {0.0};
    // Setting an upper bound also creates both column-bound arrays, as the two checks below
    // confirm.
    ASSERT_EQ(zt::setdblarr(p, ZT_TSP_BOUNDS_UPPER, 1, idx, zero), 0u);
    ASSERT_NE(p->colUB, nullptr);
    ASSERT_NE(p->colLB, nullptr);
    int32_t stop = 0;
    ASSERT_EQ(zt::HeurNearestNhb(p, &stop, 0), 0u);
    ASSERT_EQ(zt::HeurMinDegree(p, &stop, 0), 0u);
    EXPECT_EQ(p->heurBestSol, DBL_MAX);
    EXPECT_EQ(poolTours(p), 0);
    EXPECT_TRUE(traced(u"Some col bound violated"));
}

TEST_F(ConstructionTest, AnInterruptDuringImprovementStopsTheCall) {
    Graph *g = graph(euclideanComplete(30, 94));
    TspProblem *p = problem(g);
    ASSERT_EQ(zt::BuildKNbhList(p), 0u);
    int32_t arg = 0;
    env.interruptFn = interruptAlways;
    env.interruptArg = &arg;
    int32_t stop = 0;
    ASSERT_EQ(zt::HeurNearestNhb(p, &stop, 0), 0u);
    // The interrupt is seen after construction, while the tour is being improved, and only then is
    // stop set.
    EXPECT_EQ(stop, 1);
    expectConsistentBest(p);  // the constructed tour was accepted before the stop
    EXPECT_EQ(poolTours(p), 1);
    env.interruptFn = nullptr;
    env.interruptArg = nullptr;
    // Start 30 is past the last node of a 30-node graph, so the call is refused.
    EXPECT_EQ(zt::HeurNearestNhb(p, &stop, 30), ZT_E_INVALID);
}

TEST_F(ConstructionTest, RefusedMemoryChangesNothing) {
    Graph *g = graph(euclideanComplete(25, 95));
    int32_t stop = 0;
    for (auto heuristic : {zt::HeurNearestNhb, zt::HeurMinDegree}) {
        // Each heuristic gets a fresh problem, so the first one's accepted tours cannot affect the
        // second one's checks.
        TspProblem *p = problem(g);
        ASSERT_EQ(zt::BuildKNbhList(p), 0u);
        EXPECT_GE(faultsweep::failEachAllocation(
                      host, [&] { return heuristic(p, &stop, 1); },
                      [&](int64_t k, uint32_t st) {
                          EXPECT_EQ(st, ZT_E_NOMEM) << k;
                          // The construction's own arrays: refused, they
                          // leave no tour.  A later refusal may come after
                          // the tour was accepted.
                          if (k <= 3) {
                              EXPECT_EQ(p->heurBestSol, DBL_MAX) << k;
                              EXPECT_EQ(poolTours(p), 0) << k;
                          }
                      },
                      [](uint32_t st) { EXPECT_EQ(st, 0u); }),
                  3);
    }
}

// ---- spanning-tree heuristics -----------------------------------------------

class TreeHeuristicTest : public ConstructionTest {};

TEST_F(TreeHeuristicTest, TreeWalksStayWithinTwiceTheOptimumOnMetricInstances) {
    options->traceLevel = 3;
    for (uint64_t seed = 1; seed <= 6; ++seed) {
        journal->clear();
        const TourCase in = euclideanComplete(8, 200 + seed);
        Graph *g = graph(in);
        // Eight points keep the brute-force optimum cheap, and eight bases give one walk per
        // start.
        TspProblem *p = problem(g, 8);
        ASSERT_EQ(zt::BuildKNbhList(p), 0u);
        const double opt = bruteForceOptimum(g, 8);
        int32_t stop = 0;
        // Each of the 8 starts traces one walk line. Every walk must be a valid tour no longer
        // than twice the optimum.
        ASSERT_EQ(zt::HeurMinSpanT(p, &stop, 8), 0u);
        int32_t walks = 0;
        for (const auto &t : traces()) {
            if (t.rfind(u"MST DFS i:", 0) != 0) continue;
            ++walks;
            const std::string line = zthost::toUtf8(t);
            // The number after the 8-character tag "tourLen:" is parsed as the walk's length.
            const double len = std::stod(line.substr(line.find("tourLen:") + 8));
            EXPECT_NE(line.find("isValid:1"), std::string::npos);
            EXPECT_LE(len, 2.0 * opt + 1e-9) << line;
        }
        EXPECT_EQ(walks, 8);
        expectConsistentBest(p);
        EXPECT_LE(p->heurBestSol, 2.0 * opt + 1e-9);
        // No tour can beat the optimum, so the best must lie between opt and 2·opt.
        EXPECT_GE(p->heurBestSol, opt - 1e-9);
    }
}

TEST_F(TreeHeuristicTest, SpanningPathClosesIntoATourWhenItsEndsAreLinked) {
    for (const TourCase &in : {euclideanComplete(40, 211), euclideanComplete(9, 212)}) {
        Graph *g = graph(in);
        TspProblem *p = problem(g);
        ASSERT_EQ(zt::BuildKNbhList(p), 0u);
        int32_t stop = 0;
        // The path built from the cheapest links closes into a tour on complete graphs, where its
        // ends are always linked.
        ASSERT_EQ(zt::HeurMinSpan2T(p, &stop), 0u);
        expectConsistentBest(p);
    }
    // A star with a rim missing one link: the greedy paths cannot form one path.
    TourCase star{5, {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {0, 4, 1}, {1, 2, 5}, {2, 3, 5}, {3, 4, 5}}};
    Graph *g = graph(star);
    TspProblem *p = problem(g);
    int32_t stop = 0;
    ASSERT_EQ(zt::HeurMinSpan2T(p, &stop), 0u);
    EXPECT_EQ(p->heurBestSol, DBL_MAX);
}

TEST_F(TreeHeuristicTest, NoStartsSpentTimeAndTheInterruptEndTheWalks) {
    options->traceLevel = 3;
    Graph *g = graph(euclideanComplete(20, 221));
    TspProblem *p = problem(g);
    ASSERT_EQ(zt::BuildKNbhList(p), 0u);
    int32_t stop = 0;
    // Zero starts run no walk and leave no tour.
    ASSERT_EQ(zt::HeurMinSpanT(p, &stop, 0), 0u);
    EXPECT_EQ(p->heurBestSol, DBL_MAX);

    startTimer(p);
    options->maxTime = 0.0;
    // With the limit already passed, neither tree heuristic traces a walk, and stop stays 0
    // because running out of time is not an interrupt.
    ASSERT_EQ(zt::HeurMinSpanT(p, &stop, 5), 0u);
    ASSERT_EQ(zt::HeurMinSpan2T(p, &stop), 0u);
    EXPECT_EQ(tracedPrefix(u"MST DFS"), 0);
    EXPECT_EQ(p->heurBestSol, DBL_MAX);
    EXPECT_EQ(stop, 0);
    options->maxTime = DBL_MAX;

    int32_t arg = 0;
    env.interruptFn = interruptAlways;
    env.interruptArg = &arg;
    ASSERT_EQ(zt::HeurMinSpanT(p, &stop, 5), 0u);
    // The interrupt stops the call before any walk is traced and reports it through stop.
    EXPECT_EQ(stop, 1);
    EXPECT_EQ(tracedPrefix(u"MST DFS"), 0);
    env.interruptFn = nullptr;
    env.interruptArg = nullptr;
}

TEST_F(TreeHeuristicTest, RefusedMemoryIsReportedAndEverythingIsFreed) {
    Graph *g = graph(euclideanComplete(15, 231));
    TspProblem *p = problem(g);
    ASSERT_EQ(zt::BuildKNbhList(p), 0u);
    uint64_t held0 = 0, held = 0, unused = 0;
    // held0 is taken after the lists are built, so only memory taken by HeurMinSpanT counts.
    env.pool->GetStats(env.pool, &held0, &unused);
    int32_t stop = 0;
    faultsweep::failEachAllocation(
        host, [&] { return zt::HeurMinSpanT(p, &stop, 3); },
        [&](int64_t k, uint32_t st) {
            EXPECT_EQ(st, ZT_E_NOMEM) << k;
            env.pool->GetStats(env.pool, &held, &unused);
            // After each refused allocation the held bytes must return to held0, so every partial
            // allocation is released.
            EXPECT_EQ(held, held0) << k;
        },
        [](uint32_t st) { EXPECT_EQ(st, 0u); });
}

}  // namespace
