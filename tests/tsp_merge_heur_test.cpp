// Tour merging: an empty pool, a pool of one tour (solved back to itself,
// not accepted, Lin-Kernighan still run), a pool of several construction
// tours (never worse, the pool untouched, the best tour consistent), the
// spent time limit, and a heuristics-only solve without the solver module.
#include "tests/support/tsp_heur_fixture.h"

namespace {

using namespace tspheur;

class TourMergeTest : public TspHeurTest {
protected:
    // A problem whose pool holds the accepted tours of the given starts.
    TspProblem *pooled(const TourCase &in, int32_t starts) {
        TspProblem *p = problem(in, in.n);
        EXPECT_EQ(zt::BuildKNbhList(p), 0u);
        startTimer(p);
        for (int32_t s = 0; s < starts; ++s) {
            int32_t stop = 0;
            EXPECT_EQ(zt::HeurNearestNhb(p, &stop, s), 0u);
            EXPECT_EQ(zt::HeurMinDegree(p, &stop, s), 0u);
        }
        return p;
    }
    std::vector<double> poolLengths(const TspProblem *p) {
        return std::vector<double>(p->tourPool.lengths, p->tourPool.lengths + zt::kTourPoolSize);
    }
};

TEST_F(TourMergeTest, AnEmptyPoolChangesNothing) {
    TspProblem *p = problem(euclideanComplete(10, 1));
    int32_t stop = 0;
    EXPECT_EQ(zt::TourMergeT(p, &stop), 0u);
    EXPECT_EQ(p->heurBestSol, DBL_MAX);
}

TEST_F(TourMergeTest, MergedToursNeverLoseAndLeaveThePoolAlone) {
    options->traceLevel = 1;
    options->objOffset = 10.0;
    TspProblem *p = pooled(euclideanComplete(60, 2), 12);
    const double before = p->heurBestSol;
    const std::vector<double> lengths = poolLengths(p);
    int32_t kept = 0;
    for (double l : lengths) kept += l < DBL_MAX ? 1 : 0;
    ASSERT_GT(kept, 1);
    journal->clear();
    int32_t stop = 0;
    ASSERT_EQ(zt::TourMergeT(p, &stop), 0u);
    EXPECT_LE(p->heurBestSol, before);
    EXPECT_EQ(poolLengths(p), lengths);
    const std::vector<int32_t> tour = vectorTour(p, p->bestTourX);
    ASSERT_TRUE(isPermutation(tour, 60));
    EXPECT_NEAR(tourLength(p->graph, tour), p->heurBestSol, 1e-9 * p->heurBestSol);  // no constant
    EXPECT_TRUE(traced(u"Start TOUR MERGE heuristic solve with offset=10"));
    EXPECT_TRUE(traced(u"End TOUR MERGE heuristic solve"));
    EXPECT_EQ(tracedPrefix(u"pool sol i:"), kept - 1);  // slot 0 writes none
}

TEST_F(TourMergeTest, ASingleKeptTourComesBackUnaccepted) {
    options->traceLevel = 1;
    // Integer weights, so the nested solve's sum of the same links is exact.
    TourCase in = euclideanComplete(25, 3);
    for (Link &l : in.links) l.w = std::round(l.w * 1000.0);
    TspProblem *p = pooled(in, 1);
    // Keep only the best tour: the merge graph is that tour alone.
    for (int32_t i = 0; i < zt::kTourPoolSize; ++i) p->tourPool.lengths[i] = DBL_MAX;
    zt::TourPool_Insert(p, p->bestTourX, p->heurBestSol);
    const double before = p->heurBestSol;
    journal->clear();
    int32_t stop = 0;
    ASSERT_EQ(zt::TourMergeT(p, &stop), 0u);
    EXPECT_EQ(p->heurBestSol, before);
    EXPECT_EQ(tracedPrefix(u"Tour merging tour*"), 0);
    EXPECT_EQ(tracedPrefix(u"pool sol i:"), 0);
    EXPECT_TRUE(traced(u"End TOUR MERGE heuristic solve"));
}

TEST_F(TourMergeTest, NoTimeLeftMeansNoNestedSolve) {
    options->traceLevel = 1;
    TspProblem *p = pooled(euclideanComplete(20, 4), 3);
    const double before = p->heurBestSol;
    options->maxTime = 0.0;
    journal->clear();
    int32_t stop = 0;
    EXPECT_EQ(zt::TourMergeT(p, &stop), 0u);
    EXPECT_EQ(p->heurBestSol, before);
    EXPECT_EQ(tracedPrefix(u"Start TOUR MERGE"), 0);
}

TEST_F(TourMergeTest, WithoutTheSolverModuleTheMergeGraphIsSolvedByHeuristics) {
    host.faults().missingModules.push_back(u"ztmipsv");
    options->traceLevel = 1;
    TspProblem *p = pooled(euclideanComplete(30, 5), 6);
    const double before = p->heurBestSol;
    int32_t stop = 0;
    EXPECT_EQ(zt::TourMergeT(p, &stop), 0u);
    EXPECT_LE(p->heurBestSol, before);
    EXPECT_TRUE(traced(u"End TOUR MERGE heuristic solve"));
}

}  // namespace
