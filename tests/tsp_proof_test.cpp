// Exact solves whose proof must not depend on the weights' scale, on a part
// common to every weight or on the lift the asymmetric transformation puts
// on the arcs: recorded instances that once came back proved at a longer
// tour (or with an objective that was not the tour's weight), checked
// against Held-Karp, and complete graphs sharing a large common part
// against the same graph without it.
#include <string>

#include "tests/support/tsp_core_fixture.h"
#include "tests/support/tsp_recorded.h"

namespace {

using namespace tsptest;

std::string recordedPath(const char *name) {
    return std::string(ZTARBO_TEST_DATA) + "/tsp/" + name;
}

class TspProofTest : public TspCoreTest {
protected:
    // The exact tolerances of every proof here, the absolute gap included.
    Instance *exactTsp() {
        Instance *i = tsp();
        setInt(i, 100, 0);
        exactSolver(i);
        EXPECT_EQ(slots().setSolverDoubleOption(i, 3020, 0.0), 0u);
        return i;
    }

    // The tour read back: the sum of its step weights (1404), in step order.
    double stepSum(Instance *i, int32_t n) {
        double sum = 0.0;
        for (double w : doubleArray(i, 1404, static_cast<uint64_t>(n))) sum += w;
        return sum;
    }
};

TEST_F(TspProofTest, RecordedInstancesProveTheirOptima) {
    // Common parts of 1e12 of either sign on digraphs; weights of 1e-9 on
    // their own and among weights up to 1e9; a zero tour beside one huge
    // arc; a ring whose reverse is far lighter.
    const char *const files[] = {
        "digraph_common_+1e12_n13.txt",          "digraph_common_-1e12_n10.txt",
        "digraph_two_tiny_tours_n4.txt",         "digraph_two_tiny_tours_n4_b.txt",
        "digraph_zero_tour_one_huge_arc_n7.txt", "digraph_one_way_ring_n6.txt",
        "digraph_tiny_tours_among_huge_n5.txt",  "undirected_scaled_1e-9_n9.txt"};
    for (const char *file : files) {
        SCOPED_TRACE(file);
        const Recorded r = readRecorded(recordedPath(file));
        ASSERT_GT(r.n, 0);
        const double best = *heldKarp(r.n, r.arcs, r.directed);
        double magnitude = 0.0;
        for (const Arc &a : r.arcs) magnitude = std::max(magnitude, std::fabs(a.w));
        // Sums of n weights in different orders: a few units in the last
        // place of the largest, far below the gap to the next tour.
        const double rounding = 4.0 * r.n * DBL_EPSILON * r.n * magnitude;
        Shape shape;
        if (r.directed) shape.direction = ZT_DIRECTED_AT_TAIL;
        for (const bool restart : {false, true}) {
            SCOPED_TRACE(testing::Message() << "restart at the first fixed column " << restart);
            Instance *i = exactTsp();
            // A restart on the reduced graph as soon as one column is fixed.
            if (restart) {
                EXPECT_EQ(slots().setDoubleOption(i, 400, 0.0), 0u);
            }
            Graph *g = make(shape, r.n, r.arcs);
            ASSERT_EQ(solveWithin(i, g), 0u);
            EXPECT_EQ(intResult(i, 700), 3);
            ASSERT_GE(intResult(i, 704), 1);
            const double length = doubleResult(i, 902);
            const double tolerance = 4.0 * r.n * DBL_EPSILON * std::fabs(best);
            EXPECT_NEAR(length, best, tolerance) << "the optimum " << best;
            // The objective is the answered tour's weight, the bound no higher.
            EXPECT_NEAR(length, stepSum(i, r.n), 4.0 * r.n * DBL_EPSILON * std::fabs(best));
            EXPECT_LE(doubleResult(i, 906), length);
            EXPECT_GE(doubleResult(i, 906), best - rounding - tolerance);
            EXPECT_GE(doubleResult(i, 908), 0.0);
            checkTour(i, g);
        }
    }
}

TEST_F(TspProofTest, OneWayRingAnswersItsTourWeightExactly) {
    // Six arcs of weight 1 form the only light tour; its objective is their
    // sum, 6, not a difference of lifted sums.
    const Recorded r = readRecorded(recordedPath("digraph_one_way_ring_n6.txt"));
    ASSERT_EQ(r.n, 6);
    Shape shape;
    shape.direction = ZT_DIRECTED_AT_TAIL;
    Instance *i = exactTsp();
    Graph *g = make(shape, r.n, r.arcs);
    ASSERT_EQ(solveWithin(i, g), 0u);
    EXPECT_EQ(intResult(i, 700), 3);
    EXPECT_EQ(doubleResult(i, 902), 6.0);
    EXPECT_EQ(doubleResult(i, 906), 6.0);
    EXPECT_EQ(doubleResult(i, 908), 0.0);
    EXPECT_EQ(doubleResult(i, 907), 0.0);
}

}  // namespace

namespace {

TEST_F(TspProofTest, CompleteGraphsSharingACommonPartProveTheirOwnOptima) {
    // K30 with small weights: every tour has 30 links, so adding 1e12 to
    // every weight moves every tour by 3e13 and changes nothing else.  The
    // sums stay integers below 2^53, exact in doubles.
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        const int32_t n = 30;
        const std::vector<Arc> arcs = randomArcs(seed, n, 1.0, false, 20);
        double optimum = 0.0;
        for (double common : {0.0, 1e12}) {
            std::vector<Arc> shifted = arcs;
            for (Arc &a : shifted) a.w += common;
            Instance *i = exactTsp();
            Graph *g = make({}, n, shifted);
            ASSERT_EQ(solveWithin(i, g), 0u);
            ASSERT_EQ(intResult(i, 700), 3);
            if (common == 0.0) optimum = doubleResult(i, 902);
            EXPECT_EQ(doubleResult(i, 902) - n * common, optimum);
            EXPECT_LE(doubleResult(i, 906), doubleResult(i, 902));
            checkTour(i, g);
        }
    }
}

}  // namespace

TEST_F(TspProofTest, RelativeGapIsOfTheBoundWhicheverFoundTheTour) {
    // a280 stopped by a node limit of 30: the solver's tour beats the
    // heuristics' and the search ends with a gap.  The relative gap is the
    // absolute gap over the bound, as for a tour of the heuristics, not the
    // solver's own share of its objective.
    const Recorded r = readRecorded(recordedPath("a280_node_limit_30.txt"));
    ASSERT_EQ(r.n, 280);
    Instance *i = tsp();
    setInt(i, 100, 0);
    EXPECT_EQ(slots().setSolverIntOption(i, 3190, 30), 0u);
    Graph *g = make({}, r.n, r.arcs);
    ASSERT_EQ(solveWithin(i, g, 120.0), 0u);
    ASSERT_GE(intResult(i, 704), 1);
    const double tour = doubleResult(i, 902), bound = doubleResult(i, 906);
    const double abs = doubleResult(i, 908), rel = doubleResult(i, 907);
    EXPECT_LE(bound, 2579.0);  // the published optimum
    EXPECT_GE(tour, 2579.0);
    EXPECT_EQ(abs, tour - bound);
    EXPECT_DOUBLE_EQ(rel, std::fabs(abs) / std::fabs(bound)) << "902 " << tour << " 906 " << bound;
    checkTour(i, g);
}

namespace {

TEST_F(TspProofTest, TheTrivialBoundProvesOnlyATourItReaches) {
    // Whole weights of 4e14 and a little: every sum is exact, yet a bound
    // some units below the tour once read as rounding (a share of n times
    // the tour's magnitude) and proved a tour the bound does not reach.
    // Whatever proves the tour, it is the optimum and the gap is closed.
    for (const bool directed : {false, true}) {
        for (uint32_t seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE(testing::Message() << "directed " << directed << " seed " << seed);
            const int32_t n = 10;
            std::vector<Arc> arcs = randomArcs(seed, n, 1.0, directed, 30);
            for (Arc &a : arcs) a.w += 4e14;
            const double best = *heldKarp(n, arcs, directed);
            Instance *i = exactTsp();
            Shape shape;
            if (directed) shape.direction = ZT_DIRECTED_AT_TAIL;
            Graph *g = make(shape, n, arcs);
            ASSERT_EQ(solveWithin(i, g), 0u);
            ASSERT_EQ(intResult(i, 700), 3);
            EXPECT_EQ(doubleResult(i, 902), best);
            EXPECT_LT(doubleResult(i, 908), 1.0) << "bound " << doubleResult(i, 906);
            checkTour(i, g);
        }
    }
}

}  // namespace
