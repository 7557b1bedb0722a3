// The travelling salesman's solver callbacks on a scripted solver: the
// feasibility callback on integral candidates, the cut callback's subtour
// rows from components and from minimum cuts, the answers of rejected rows,
// the restart request when many columns are fixed; and the restart on the
// reduced graph, run on a real solve's problem.
#include <cstring>

#include "tests/support/tsp_core_fixture.h"
#include "tsp/tsp_callbacks.h"
#include "tsp/tsp_internal.h"
#include "zt_milp.h"

namespace {

using namespace tsptest;
using zt::TspProblem;

// ---- a scripted solver -------------------------------------------------------

struct Row {
    // The recorded row: every coefficient is checked to be 1.0, so only the sense, right-hand side
    // and columns are kept.
    uint8_t sense;
    double rhs;
    std::vector<int32_t> columns;
};

struct FakeMilp {
    // head comes first, so milpOf can turn the ZtMilp pointer the code under test holds back into
    // this struct.
    ZtMilp head;
    std::vector<Row> rows;
    // Returned through AddCut's status pointer for every row, so a test can script the solver's
    // answer.
    int32_t rowStatus = 0;
};

struct FakeCtx {
    // head comes first for the same cast back in ctxOf.
    ZtMilpCallbackCtx head;
    // One entry per column; the model hands out pointers into these vectors, so they stay valid
    // only while the context lives.
    std::vector<double> x, lower, upper, objective;
    int32_t progress = 0;
    // Counts lower and upper bound requests, so tests can show when bounds are never read.
    int32_t boundQueries = 0;
    bool abortSet = false;
    int32_t (*abortFn)() = nullptr;
};

FakeCtx *ctxOf(ZtMilpCallbackCtx *c) { return reinterpret_cast<FakeCtx *>(c); }
FakeMilp *milpOf(ZtMilp *m) { return reinterpret_cast<FakeMilp *>(m); }

// Destroy deletes the FakeMilp made by the module; every double option reads as 1e-5.
const ZtMilpOps kOps = [] {
    ZtMilpOps o{};
    o.Destroy = [](ZtMilp *m) -> uint32_t {
        delete milpOf(m);
        return 0;
    };
    o.GetDoubleOption = [](ZtMilp *, int32_t, double *v) -> uint32_t {
        *v = 1e-5;
        return 0;
    };
    return o;
}();

const ZtMilpModel kModel = [] {
    ZtMilpModel m{};
    m.SetJournal = [](ZtMilp *, ZtJournal *) -> uint32_t { return 0; };
    // The fake model reports no rows and no nonzeros.
    m.GetRowCount = [](ZtMilpCallbackCtx *, int32_t *r) -> uint32_t { return *r = 0, 0u; };
    m.GetNonzeroCount = [](ZtMilpCallbackCtx *, int32_t *r) -> uint32_t { return *r = 0, 0u; };
    m.GetColumnCount = [](ZtMilpCallbackCtx *c, int32_t *n) -> uint32_t {
        *n = static_cast<int32_t>(ctxOf(c)->x.size());
        return 0;
    };
    m.GetObjective = [](ZtMilpCallbackCtx *c, const double **v) -> uint32_t {
        *v = ctxOf(c)->objective.data();
        return 0;
    };
    m.GetLpSolution = [](ZtMilpCallbackCtx *c, const double **v) -> uint32_t {
        *v = ctxOf(c)->x.data();
        return 0;
    };
    m.GetColumnLower = [](ZtMilpCallbackCtx *c, const double **v) -> uint32_t {
        ++ctxOf(c)->boundQueries;
        *v = ctxOf(c)->lower.data();
        return 0;
    };
    m.GetColumnUpper = [](ZtMilpCallbackCtx *c, const double **v) -> uint32_t {
        ++ctxOf(c)->boundQueries;
        *v = ctxOf(c)->upper.data();
        return 0;
    };
    m.GetProgressCount = [](ZtMilpCallbackCtx *c, int32_t *v) -> uint32_t {
        *v = ctxOf(c)->progress;
        return 0;
    };
    m.SetAbortCallback = [](ZtMilpCallbackCtx *c, const int32_t *mode,
                            ZtMilpAbortFunction f) -> uint32_t {
        // Only mode 0 is accepted; the function is kept so a test can call it.
        EXPECT_EQ(*mode, 0);
        ctxOf(c)->abortSet = true;
        ctxOf(c)->abortFn = f;
        return 0;
    };
    m.AddCut = [](ZtMilp *s, uint8_t sense, double rhs, int64_t count, const int32_t *columns,
                  const double *values, int32_t flags, const void *, int32_t *status) -> uint32_t {
        // Rejects nonzero flags and any coefficient other than 1.0, then records the row and
        // answers with rowStatus.
        EXPECT_EQ(flags, 0);
        for (int64_t k = 0; k < count; ++k) EXPECT_EQ(values[k], 1.0);
        milpOf(s)->rows.push_back(Row{sense, rhs, std::vector<int32_t>(columns, columns + count)});
        *status = milpOf(s)->rowStatus;
        return 0;
    };
    return m;
}();

// The module's creator checks the requested name and returns a FakeMilp wired to kOps and kModel.
ZtModule gFakeModule = {
    [](ZtModule *) -> uint32_t { return 0; },
    [](ZtModule *, int32_t *status, const char *name, int32_t, int32_t, int64_t,
       int64_t) -> void * {
        EXPECT_STREQ(name, "TSPMilpInst");
        *status = 0;
        auto *m = new FakeMilp{};
        m->head.ops = &kOps;
        m->head.model = &kModel;
        return m;
    },
    nullptr,
};

class TspCallbackTest : public TspCoreTest {
protected:
    void SetUp() override {
        TspCoreTest::SetUp();
        // Registered before any problem is created, so Tsp_CreateProblem gets the fake solver.
        host.registerModule(u"ztmipsv", [](ZtSession *) -> void * { return &gFakeModule; });
    }
    void TearDown() override {
        // Destroys every problem made through prepared() before the base fixture tears down.
        for (TspProblem *p : made) zt::TspResult_Destroy(p);
        TspCoreTest::TearDown();
    }

    // A problem with the (scripted) solver and resolved tolerances.
    TspProblem *prepared(Graph *g) {
        // feasTol is set by hand to 1e-5, the value the threshold checks below are built around.
        Instance *i = tsp();
        uint32_t st = 1;
        TspProblem *p = zt::Tsp_CreateProblem(g, options(i), &st);
        EXPECT_EQ(st, 0u);
        made.push_back(p);
        p->options->feasTol = 1e-5;
        return p;
    }
    FakeCtx context(const std::vector<double> &x) {
        // Every column gets bounds [0, 1] and objective 1, with x as given.
        FakeCtx c;
        c.head.model = &kModel;
        c.x = x;
        c.lower.assign(x.size(), 0.0);
        c.upper.assign(x.size(), 1.0);
        c.objective.assign(x.size(), 1.0);
        return c;
    }
    std::vector<Row> &rows(TspProblem *p) { return milpOf(static_cast<ZtMilp *>(p->milp))->rows; }

    std::vector<TspProblem *> made;
};

// Two triangles 0-1-2 and 3-4-5 (links 0..5) joined by 2-3 and 5-0 (links 6, 7).
const std::vector<Arc> kTwoTriangles = {{0, 1, 1}, {1, 2, 1}, {2, 0, 1}, {3, 4, 1},
                                        {4, 5, 1}, {5, 3, 1}, {2, 3, 1}, {5, 0, 1}};

TEST_F(TspCallbackTest, FeasibleOnlyWhenTheSupportIsConnected) {
    TspProblem *p = prepared(make({}, 6, kTwoTriangles));
    // Only the triangle links are 1, so the support has two components and the candidate is
    // infeasible; feasible starts at 7 to show it is written.
    FakeCtx c = context({1, 1, 1, 1, 1, 1, 0, 0});
    int32_t feasible = 7;
    EXPECT_EQ(zt::TSPcb_IsFeasible(&c.head, p, 6.0, c.x.data(), &feasible), 0);
    EXPECT_EQ(feasible, 0);
    // Links 0,1,3,4,6,7 give the cycle 0-1-2-3-4-5-0, which is connected, so the candidate is
    // feasible.
    FakeCtx tour = context({1, 1, 0, 1, 1, 0, 1, 1});
    EXPECT_EQ(zt::TSPcb_IsFeasible(&tour.head, p, 6.0, tour.x.data(), &feasible), 0);
    EXPECT_EQ(feasible, 1);
    // A value equal to the tolerance is no support link; 1.5 times it is.
    std::vector<double> x(8, 0.0);
    // Per the expectation below, support needs a value strictly above the tolerance: 1e-5 is left
    // out and 1.5e-5 is kept, so one link.
    x[0] = 1e-5;
    x[1] = 1.5e-5;
    ASSERT_EQ(zt::SetFracGraph(p, x.data()), 0u);
    EXPECT_EQ(Graph_LinkCount(p->fracGraph), 1);
}

TEST_F(TspCallbackTest, ComponentCutsAreCappedAndTakeTheirForm) {
    // Seven triangles on 21 nodes, joined in a ring by zero links.
    std::vector<Arc> arcs;
    // Links 3t..3t+2 form triangle t, and links 21..27 join the triangles in a ring.
    for (int32_t t = 0; t < 7; ++t) {
        const int32_t a = 3 * t;
        arcs.push_back({a, a + 1, 1});
        arcs.push_back({a + 1, a + 2, 1});
        arcs.push_back({a + 2, a, 1});
    }
    for (int32_t t = 0; t < 7; ++t) arcs.push_back({3 * t + 2, (3 * t + 3) % 21, 1});
    TspProblem *p = prepared(make({}, 21, arcs));
    std::vector<double> x(arcs.size(), 0.0);
    // x is 1 on the 21 triangle links and 0 on the ring, so the support has seven components.
    std::fill(x.begin(), x.begin() + 21, 1.0);
    FakeCtx c = context(x);
    c.progress = 20000;  // past the fixing-check window
    ASSERT_EQ(zt::TSPcb_CutGenerate(&c.head, p), 0);
    // Only five rows are added although there are seven components.
    ASSERT_EQ(rows(p).size(), 5u);
    for (int32_t k = 0; k < 5; ++k) {
        EXPECT_EQ(rows(p)[static_cast<size_t>(k)].sense, 'L');
        // Packing form: the three links inside a 3-node set sum to at most 3 - 1 = 2.
        EXPECT_EQ(rows(p)[static_cast<size_t>(k)].rhs, 2.0);
        EXPECT_EQ(rows(p)[static_cast<size_t>(k)].columns,
                  (std::vector<int32_t>{3 * k, 3 * k + 1, 3 * k + 2}));
    }
    // The per-node cut marks are back to 0 after the call.
    for (int32_t v = 0; v < 21; ++v) EXPECT_EQ(p->inCut[v], 0);
    EXPECT_EQ(c.boundQueries, 0);

    // Ten nodes: a pair {0, 1} and a cycle 2..9; the pair packs, the cycle cuts.
    std::vector<Arc> ten = {{0, 1, 1}, {1, 2, 1}, {0, 9, 1}};
    // Link 0 is 0-1, link 1 is 1-2 and link 2 is 0-9; links 3..10 form the cycle 2..9.
    for (int32_t v = 2; v < 9; ++v) ten.push_back({v, v + 1, 1});
    ten.push_back({9, 2, 1});
    TspProblem *q = prepared(make({}, 10, ten));
    std::vector<double> y(ten.size(), 1.0);
    // Links 1 and 2 are 0 in the candidate, so the support splits into {0,1} and the cycle.
    y[1] = y[2] = 0.0;
    FakeCtx d = context(y);
    d.progress = 20000;
    ASSERT_EQ(zt::TSPcb_CutGenerate(&d.head, q), 0);
    ASSERT_EQ(rows(q).size(), 2u);
    EXPECT_EQ(rows(q)[0].sense, 'L');
    // The pair gives a packing row on link 0 with right-hand side 2 - 1 = 1.
    EXPECT_EQ(rows(q)[0].rhs, 1.0);
    EXPECT_EQ(rows(q)[0].columns, (std::vector<int32_t>{0}));
    EXPECT_EQ(rows(q)[1].sense, 'G');
    EXPECT_EQ(rows(q)[1].rhs, 2.0);
    std::vector<int32_t> leaving = rows(q)[1].columns;
    std::sort(leaving.begin(), leaving.end());
    // The cycle gives a cut row: the links leaving it, 1 and 2, must sum to at least 2.
    EXPECT_EQ(leaving, (std::vector<int32_t>{1, 2}));
}

TEST_F(TspCallbackTest, MinimumCutsBelowTwoOnly) {
    // The two joining links sum to 1.9998 or 1.99995 across the cut; only the first gives a row.
    for (double joint : {0.9999, 0.999975}) {
        TspProblem *p = prepared(make({}, 6, kTwoTriangles));
        FakeCtx c = context({1, 1, 1, 1, 1, 1, joint, joint});
        c.progress = 20000;
        ASSERT_EQ(zt::TSPcb_CutGenerate(&c.head, p), 0);
        if (joint > 0.99997) {
            EXPECT_TRUE(rows(p).empty());
            continue;
        }
        ASSERT_FALSE(rows(p).empty());
        const Row &r = rows(p)[0];
        EXPECT_EQ(r.sense, 'G');  // 3 of 6 nodes: the cut form
        std::vector<int32_t> cols = r.columns;
        std::sort(cols.begin(), cols.end());
        EXPECT_EQ(cols, (std::vector<int32_t>{6, 7}));
    }
}

TEST_F(TspCallbackTest, RowStatusesBecomeAnswers) {
    TspProblem *p = prepared(make({}, 6, kTwoTriangles));
    // The three nodes of one triangle; each scripted row status must give the listed answer.
    const int32_t s[] = {0, 1, 2};
    const struct {
        int32_t status;
        int32_t answer;
    } cases[] = {{0, 0}, {1, 0}, {-1086, 1}, {-1039, 2}, {-1041, 2}};
    for (const auto &c : cases) {
        milpOf(static_cast<ZtMilp *>(p->milp))->rowStatus = c.status;
        EXPECT_EQ(zt::TSPcb_AddSubtourCut(p, s, 3), c.answer) << c.status;
    }
    // A row that would be empty is not added.
    const size_t before = rows(p).size();
    // A one-node set has no links inside it, so the row would be empty; the call answers 0 and
    // adds nothing.
    const int32_t single[] = {0};
    EXPECT_EQ(zt::TSPcb_AddSubtourCut(p, single, 1), 0);
    EXPECT_EQ(rows(p).size(), before);
}

TEST_F(TspCallbackTest, RestartAskedWhenMoreThanTheShareIsFixed) {
    // A 20-node cycle (the LP support, no cut below 2) and 80 chords.
    std::vector<Arc> arcs;
    // Links 0..19 form the cycle. Chord k joins k % 20 to the node 2 + k / 20 further on, so 80
    // chords at distances 2..5, with weight 2.
    for (int32_t v = 0; v < 20; ++v) arcs.push_back({v, (v + 1) % 20, 1});
    for (int32_t k = 0; static_cast<int32_t>(arcs.size()) < 100; ++k)
        arcs.push_back({k % 20, (k % 20 + 2 + k / 20) % 20, 2});
    // 30 fixed columns of 100 ask for no restart and 31 do, so the threshold lies between them.
    for (int32_t fixed : {30, 31}) {
        TspProblem *p = prepared(make({}, 20, arcs));
        std::vector<double> x(100, 0.0);
        std::fill(x.begin(), x.begin() + 20, 1.0);
        FakeCtx c = context(x);
        // Fixes chords 20 .. 20+fixed-1 at upper bound 0.
        for (int32_t j = 20; j < 20 + fixed; ++j) c.upper[static_cast<size_t>(j)] = 0.0;
        p->options->restartMode = 1;
        ASSERT_EQ(zt::TSPcb_CutGenerate(&c.head, p), 0);
        EXPECT_TRUE(rows(p).empty());
        EXPECT_EQ(c.abortSet, fixed == 31) << fixed;
        if (fixed == 31) {
            // On a restart the mode becomes 2, the fixed count and a copy of the upper bounds are
            // stored, and the installed abort function answers 999.
            EXPECT_EQ(p->options->restartMode, 2);
            EXPECT_EQ(p->nFixed0, 31);
            ASSERT_NE(p->colUB, nullptr);
            EXPECT_EQ(std::vector<double>(p->colUB, p->colUB + 100), c.upper);
            EXPECT_EQ(c.abortFn(), 999);
        }
        // Reset because the callback changed the mode.
        p->options->restartMode = 1;
    }
    // Below the root the bounds hold the solver's branching: no restart.
    {
        // Progress 3 puts the call below the root: even 40 fixed columns ask for no restart.
        TspProblem *p = prepared(make({}, 20, arcs));
        std::vector<double> x(100, 0.0);
        std::fill(x.begin(), x.begin() + 20, 1.0);
        FakeCtx c = context(x);
        c.progress = 3;
        for (int32_t j = 20; j < 60; ++j) c.upper[static_cast<size_t>(j)] = 0.0;
        p->options->restartMode = 1;
        ASSERT_EQ(zt::TSPcb_CutGenerate(&c.head, p), 0);
        EXPECT_FALSE(c.abortSet);
        EXPECT_EQ(p->options->restartMode, 1);
    }
    // Without restarts the bounds are never asked for.
    TspProblem *p = prepared(make({}, 20, arcs));
    // Restart mode 0: the call never reads the bounds.
    std::vector<double> x(100, 0.0);
    std::fill(x.begin(), x.begin() + 20, 1.0);
    FakeCtx c = context(x);
    p->options->restartMode = 0;
    ASSERT_EQ(zt::TSPcb_CutGenerate(&c.head, p), 0);
    EXPECT_EQ(c.boundQueries, 0);
    p->options->restartMode = 1;
}

// ---- restart on the reduced graph, on the real solver ---------------------------

class TspRestartTest : public TspCoreTest {};

TEST_F(TspRestartTest, ReducedGraphKeepsTheIncumbentAndMapsBack) {
    const int32_t n = 8;
    // A fixed seed gives the same 8-node instance on every run.
    const auto arcs = randomArcs(321, n, 1.0, false);
    Instance *i = tsp();
    Graph *g = make({}, n, arcs);
    ASSERT_EQ(solve(i, g), 0u);
    ASSERT_EQ(intResult(i, 700), 3);
    const double optimum = doubleResult(i, 902);
    TspProblem *p = problem(i);
    zt::TspOptions *o = options(i);
    // The options are restored at the end, since the restarts below change them.
    const zt::TspOptions saved = *o;
    const int64_t m = Graph_LinkCount(g);
    // Nothing fixed: the restart changes nothing.
    ASSERT_NE(zt::tsp::Tsp_MakeBoundArray(p, &TspProblem::colLB, 0.0), nullptr);
    ASSERT_NE(zt::tsp::Tsp_MakeBoundArray(p, &TspProblem::colUB, 1.0), nullptr);
    ASSERT_EQ(zt::Tsp_Restart(p, o, g), 0u);
    EXPECT_EQ(doubleResult(i, 902), optimum);
    // Every link but the tour's fixed to 0, one tour link among them: the
    // reduced graph is the tour itself and the answer maps back unchanged.
    int64_t tourLink = -1;
    // Fixes every link outside the tour at 0, and the first tour link as well.
    for (int64_t j = 0; j < m; ++j) {
        const bool inTour = p->solX[j] >= 0.5;
        if (inTour && tourLink < 0) tourLink = j;
        p->colUB[j] = inTour && j != tourLink ? 1.0 : 0.0;
    }
    // 20 of 60 seconds used, so the restart is given about 40.
    p->cpuSeconds = 20.0;
    p->numSolutions = 3;
    o->maxTime = 60.0;
    p->optionsCopy.maxTime = 60.0;
    o->milp3200 = 10;
    p->optionsCopy.milp3200 = 10;
    ASSERT_EQ(zt::Tsp_Restart(p, o, g), 0u);
    EXPECT_NEAR(o->maxTime, 40.0, 0.5);
    EXPECT_EQ(o->milp3200, 8);
    EXPECT_EQ(intResult(i, 700), 3);
    EXPECT_NEAR(doubleResult(i, 902), optimum, 1e-9);
    // The expected value is written as 3 + 1 - 1.
    EXPECT_EQ(intResult(i, 704), 3 + 1 - 1);
    checkTour(i, g);
    // A first run that used up the time leaves the restart half a second.
    p->cpuSeconds = 59.8;
    // 59.8 of 60 seconds leaves 0.2, yet the restart is given 0.5.
    o->maxTime = 60.0;
    ASSERT_EQ(zt::Tsp_Restart(p, o, g), 0u);
    EXPECT_EQ(o->maxTime, 0.5);
    *o = saved;
}

TEST_F(TspRestartTest, RestartsNeverCostOptimality) {
    // A Euclidean instance on which a restart from node-local bounds once
    // claimed a longer tour optimal: with and without restarts the solver
    // alone must reach the same optimum.
    const int32_t n = 50;
    // A fixed seed places 50 points in a 1000 by 1000 square; each pair is linked at its Euclidean
    // distance.
    std::mt19937 rng(1000);
    std::uniform_real_distribution<double> c(0.0, 1000.0);
    std::vector<double> x, y;
    for (int32_t k = 0; k < n; ++k) {
        x.push_back(c(rng));
        y.push_back(c(rng));
    }
    std::vector<Arc> arcs;
    for (int32_t a = 0; a < n; ++a)
        for (int32_t b = a + 1; b < n; ++b)
            arcs.push_back({a, b,
                            std::hypot(x[static_cast<size_t>(a)] - x[static_cast<size_t>(b)],
                                       y[static_cast<size_t>(a)] - y[static_cast<size_t>(b)])});
    double optimum[2] = {0.0, 0.0};
    // Mode 1 runs first, then mode 0; each optimum is stored at its mode's index.
    for (int32_t mode : {1, 0}) {
        Instance *i = tsp();
        EXPECT_EQ(slots().setSolverIntOption(i, 3170, 0), 0u);
        EXPECT_EQ(slots().setDoubleOption(i, 400, 0.0), 0u);  // ask at the first fixed column
        options(i)->restartMode = mode;
        Graph *g = make({}, n, arcs);
        ASSERT_EQ(solve(i, g), 0u);
        EXPECT_EQ(intResult(i, 700), 3) << mode;
        checkTour(i, g);
        optimum[mode] = doubleResult(i, 902);
        // The mode comes back unchanged although a restart may change it during the solve.
        EXPECT_EQ(options(i)->restartMode, mode);  // the caller's options come back
    }
    // Restarts must not change the optimal length beyond 1e-6.
    EXPECT_NEAR(optimum[0], optimum[1], 1e-6);
}

}  // namespace
