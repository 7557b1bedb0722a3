// Start tours (option 222, link attribute 70) and the link bounds of slot
// 42: a start tour that breaks the bounds is set aside and the solve finds
// the best tour within them; a final tour outside the caller's bounds is
// refused and leaves no result that claims it.
#include "tests/support/journal_entries.h"
#include "tests/support/tsp_core_fixture.h"

namespace {

using namespace tsptest;

struct StartCase {
    const char *name;
    int32_t direction;
    int32_t n;
    std::vector<Arc> arcs;
    std::vector<int32_t> start;  // links of the start tour, the optimum
    int32_t forbidden;           // one of them, forbidden for the second solve
};

class TspStartBoundsTest : public TspCoreTest {
protected:
    // Graph with link values, the start tour's links at 1.0.
    Graph *withStart(const Shape &base, int32_t n, const std::vector<Arc> &arcs,
                     const std::vector<int32_t> &start) {
        Shape shape = base;
        shape.linkValue = true;
        Graph *g = make(shape, n, arcs);
        for (int32_t j : start) GraphLink_SetAttr70(g->links[j], g, 1.0);
        return g;
    }

    Instance *startingFrom(int32_t useMilp) {
        Instance *i = tsp();
        setInt(i, ZT_TSP_OPT_PRIMAL_IN, 1);
        setInt(i, ZT_TSP_OPT_USE_MILP, useMilp);
        setInt(i, 101, 1);
        exactSolver(i);
        EXPECT_EQ(slots().setSolverDoubleOption(i, 3020, 0.0), 0u);
        return i;
    }

    void forbid(Instance *i, int32_t j) {
        const double zero[] = {0.0};
        ASSERT_EQ(slots().setTspBounds(i, ZT_TSP_BOUNDS_UPPER, 1, &j, zero), 0u);
    }

    // The tour results avoid link j.
    void expectAvoids(Instance *i, Graph *g, int32_t j) {
        const int32_t n = Graph_NodeCount(g);
        std::vector<GraphLink *> links(static_cast<size_t>(n));
        ASSERT_EQ(slots().getLinkHandles(i, 1102, static_cast<uint64_t>(n), links.data()), 0u);
        for (const GraphLink *l : links) EXPECT_NE(GraphLink_Index(l, g), j);
    }

    // Solves c from its start tour, then again with its link forbidden.
    void solveWithoutTheStart(const StartCase &c, int32_t useMilp) {
        const bool directed = c.direction != ZT_UNDIRECTED;
        const double best = *heldKarp(c.n, c.arcs, directed);
        std::vector<Arc> within = c.arcs;
        within.erase(within.begin() + c.forbidden);
        const double bestWithin = *heldKarp(c.n, within, directed);
        ASSERT_GT(bestWithin, best);
        Graph *g = withStart(digraphShape(c.direction), c.n, c.arcs, c.start);
        Instance *i = startingFrom(useMilp);
        journal->clear();
        ASSERT_EQ(solveWithin(i, g), 0u);
        EXPECT_EQ(doubleResult(i, 902), best);
        EXPECT_FALSE(saysStartSetAside());
        forbid(i, c.forbidden);
        journal->clear();
        EXPECT_EQ(solveWithin(i, g), 0u);
        EXPECT_TRUE(saysStartSetAside());
        if (useMilp != 0) {
            EXPECT_EQ(intResult(i, 700), ZT_TSP_STATUS_OPTIMAL);
            EXPECT_EQ(doubleResult(i, 902), bestWithin);
            EXPECT_LE(doubleResult(i, 906), bestWithin + 1e-9);
        } else {
            EXPECT_EQ(intResult(i, 700), ZT_TSP_STATUS_HEURISTIC_TOUR);
            EXPECT_GE(doubleResult(i, 902), bestWithin);
        }
        ASSERT_EQ(intResult(i, 704), 1);
        checkTour(i, g);
        expectAvoids(i, g, c.forbidden);
    }

    bool saysStartSetAside() const {
        for (const std::u16string &line : journaltest::traceLines(*journal))
            if (line.find(u"primalIn Solution: some col bound violated") != std::u16string::npos)
                return true;
        return false;
    }
};

std::vector<StartCase> startCases() {
    return {
        // Optimum 55 on the nodes (0, 3, 2, 1, 4, 5); without link 2, 65.
        {"K6",
         ZT_UNDIRECTED,
         6,
         {{0, 1, 11},
          {0, 2, 5},
          {0, 3, 13},
          {0, 4, 21},
          {0, 5, 2},
          {1, 2, 3},
          {1, 3, 27},
          {1, 4, 18},
          {1, 5, 4},
          {2, 3, 12},
          {2, 4, 19},
          {2, 5, 2},
          {3, 4, 30},
          {3, 5, 17},
          {4, 5, 7}},
         {2, 9, 5, 7, 14, 4},
         2},
        // Optimum 59 on (0, 1, 2, 4, 3); without arc 0, 76.
        {"complete digraph on 5 nodes",
         ZT_DIRECTED_AT_TAIL,
         5,
         {{0, 1, 15}, {0, 2, 28}, {0, 3, 18}, {0, 4, 28}, {1, 0, 30}, {1, 2, 25}, {1, 3, 15},
          {1, 4, 15}, {2, 0, 17}, {2, 1, 28}, {2, 3, 19}, {2, 4, 7},  {3, 0, 6},  {3, 1, 26},
          {3, 2, 17}, {3, 4, 16}, {4, 0, 21}, {4, 1, 20}, {4, 2, 26}, {4, 3, 6}},
         {0, 5, 11, 19, 12},
         0},
    };
}

// The start tour is the optimum; once one of its links is forbidden it is
// no tour of the solve: the solver proves the best tour within the bounds,
// the heuristics alone answer a tour within them.
TEST_F(TspStartBoundsTest, AStartTourOutsideTheBoundsIsSetAside) {
    for (const StartCase &c : startCases())
        for (int32_t useMilp : {1, 0}) {
            SCOPED_TRACE(testing::Message() << c.name << ", milp " << useMilp);
            solveWithoutTheStart(c, useMilp);
        }
}

// A final tour that breaks the caller's bounds (here through working bounds
// looser than the caller's, which only the solve itself should ever make):
// the call answers 0x803fc003 and the result holds no tour, no objective
// and no status word that claims one.
TEST_F(TspStartBoundsTest, ARefusedFinalTourLeavesNoTour) {
    const StartCase c = startCases().front();
    Graph *g = withStart({}, c.n, c.arcs, c.start);
    Instance *i = startingFrom(0);
    ASSERT_EQ(solve(i, g), 0u);
    forbid(i, c.forbidden);
    problem(i)->colUB[c.forbidden] = 1.0;
    EXPECT_EQ(solve(i, g), ZT_E_INVALID);
    EXPECT_EQ(intResult(i, 700), ZT_TSP_STATUS_FAILED);
    EXPECT_EQ(intResult(i, 704), 0);
    EXPECT_EQ(doubleResult(i, 902), DBL_MAX);
    uint64_t count = 0;
    EXPECT_EQ(slots().getResultCount(i, 1102, &count), ZT_E_INVALID);
    std::vector<int32_t> pos(static_cast<size_t>(c.n));
    EXPECT_EQ(slots().getIntArray(i, 1103, static_cast<uint64_t>(c.n), pos.data()), ZT_E_INVALID);
}

}  // namespace
