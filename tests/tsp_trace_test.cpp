// Trace lines of the travelling salesman appear from their trace level on
// and not below it: lines of every source, each beside its level, checked on
// solves run at every trace level from 0 to 5 (exact symmetric solves with
// per-link bounds, a directed solve, a restart on the reduced graph).
#include <functional>
#include <set>
#include <string>

#include "tests/support/tsp_core_fixture.h"
#include "tsp/tsp_internal.h"

namespace {

using namespace tsptest;

struct Line {
    std::u16string prefix;
    int32_t level;  // the line appears at this trace level and above
};

class TspTraceTest : public TspCoreTest {
protected:
    // Runs the solve once at every trace level and checks that each line
    // is written exactly at the levels from its own on.
    void expectLevels(const std::function<void(Instance *)> &run, const std::vector<Line> &lines) {
        for (int32_t level = 0; level <= 5; ++level) {
            Instance *i = tsp();
            setInt(i, 100, 0);
            setInt(i, 101, level);
            journal->clear();
            run(i);
            std::vector<std::u16string> texts;
            for (const auto &e : journal->entries())
                if (e.id == 0 && e.severity == ZT_SEV_TRACE) texts.push_back(e.text);
            for (const Line &line : lines) {
                bool written = false;
                for (const auto &t : texts) written = written || t.rfind(line.prefix, 0) == 0;
                EXPECT_EQ(written, level >= line.level)
                    << std::string(line.prefix.begin(), line.prefix.end()) << " at level " << level;
            }
        }
    }

    // Silences the preparing solve: sets the trace level to 0 and answers
    // the level that was set.
    static int32_t quiet(zt::TspOptions *o) {
        const int32_t level = o->traceLevel;
        o->traceLevel = 0;
        return level;
    }
};

TEST_F(TspTraceTest, SymmetricSolveWithBounds) {
    const auto arcs = randomArcs(11, 9, 1.0, false);
    expectLevels(
        [&](Instance *i) {
            Graph *g = make({}, 9, arcs);
            const int32_t level = quiet(options(i));
            ASSERT_EQ(solve(i, g), 0u);
            options(i)->traceLevel = level;
            std::vector<double> lower(arcs.size(), 0.0), upper(arcs.size(), 1.0);
            lower[2] = 1.0;
            upper[5] = 0.0;
            const int32_t count = static_cast<int32_t>(arcs.size());
            ASSERT_EQ(slots().setTspBounds(i, 2, count, nullptr, lower.data()), 0u);
            ASSERT_EQ(slots().setTspBounds(i, 3, count, nullptr, upper.data()), 0u);
            ASSERT_EQ(solve(i, g), 0u);
            EXPECT_EQ(intResult(i, 700), 3);
        },
        {
            {u"Number of Nodes = ", 1},         // problem
            {u"Start TSP with objOffset=", 1},  // driver
            {u"primalIn=", 1},
            {u"Trivial LB: ", 1},
            {u"SOLVE col ", 2},
            {u"heurBestSol:", 3},
            {u"Time BuildTwoMatch : ", 1},  // master problem
            {u"CreateMaster colLB[", 2},
            {u"SUBTOUR CUT: ", 3},           // cuts
            {u"<--- TSPcb_IsFeasible:", 3},  // feasibility
            {u"SetFracGraph After Set:", 5},
            {u"Final solution on links", 3},  // final tour
            {u"Optimal Tour Link: (", 3},
            {u"setdblarr i:", 3},  // bounds
            {u"Node i:", 4},       // k-nearest lists
            {u"Start IP", 2},      // construction
            {u"Tour[", 5},
            {u"IP iter=", 2},                          // intersecting pairs
            {u"Starting Lin-Kernighan Heuristic", 2},  // Lin-Kernighan
            {u"lkStep: Entering level ", 4},
            {u"Min spanning tree heuristic(s=", 2},  // spanning trees
            {u"MST DFS i:", 3},
            {u"Start TOUR MERGE heuristic solve with offset=", 1},  // tour merging
            {u"merge graph u:", 5},
        });
}

TEST_F(TspTraceTest, DirectedSolve) {
    Shape shape;
    shape.direction = ZT_DIRECTED_AT_TAIL;
    const auto arcs = randomArcs(9, 6, 1.0, true);
    expectLevels(
        [&](Instance *i) {
            ASSERT_EQ(solve(i, make(shape, 6, arcs)), 0u);
            EXPECT_EQ(intResult(i, 700), 3);
        },
        {
            {u"xxxxxxxxxxxxxxxxxxxxxxxxxxxx Start ATSP", 2},
            {u"dMin=", 1},
            {u"LinkId:", 1},
            {u"ALinkId:", 1},
            {u"original graph", 2},
            {u"atsp to tsp u=", 1},
            {u"TSP-> solNodeSeq[", 2},
        });
}

TEST_F(TspTraceTest, RestartOnTheReducedGraph) {
    const auto arcs = randomArcs(321, 8, 1.0, false);
    expectLevels(
        [&](Instance *i) {
            Graph *g = make({}, 8, arcs);
            zt::TspOptions *o = options(i);
            const int32_t level = quiet(o);
            ASSERT_EQ(solve(i, g), 0u);
            zt::TspProblem *p = problem(i);
            ASSERT_NE(zt::tsp::Tsp_MakeBoundArray(p, &zt::TspProblem::colLB, 0.0), nullptr);
            ASSERT_NE(zt::tsp::Tsp_MakeBoundArray(p, &zt::TspProblem::colUB, 1.0), nullptr);
            // Every link off the tour fixed to 0: the reduced graph is the tour.
            const int64_t m = Graph_LinkCount(g);
            for (int64_t j = 0; j < m; ++j) p->colUB[j] = p->solX[j] >= 0.5 ? 1.0 : 0.0;
            o->traceLevel = level;
            EXPECT_EQ(zt::Tsp_Restart(p, o, g), 0u);
            o->traceLevel = 0;
        },
        {
            {u"Restart nLinks= ", 1},
            {u"MAP orig:", 3},
            {u"tspR->solutionStatus=", 3},
            {u"In restart - calling create final solution creation", 3},
        });
}

}  // namespace
