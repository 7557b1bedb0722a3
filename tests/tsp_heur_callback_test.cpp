// The heuristic callback lent to the mixed-integer solver, driven through a
// fake callback context: no incumbent, an improved incumbent handed back
// (its value without the objective constant, in the solver's units), column
// bounds that forbid the improvement, an incumbent that is no tour, failing
// context queries and solver seed, and the rule that skips Lin-Kernighan
// when nothing moved.
#include "tests/support/tsp_heur_fixture.h"
#include "zt_milp.h"

namespace {

using namespace tspheur;

// The solver's side: the context and instance the callback queries.
struct FakeSolver {
    std::vector<double> lower, upper, incumbent;
    bool hasIncumbent = true;
    double incumbentValue = DBL_MAX;
    uint32_t lowerStatus = 0;
    uint32_t seedStatus = 0;
    int32_t seeds = 0;
};
FakeSolver *gSolver = nullptr;

uint32_t getLower(ZtMilpCallbackCtx *, const double **x) {
    *x = gSolver->lower.data();
    return gSolver->lowerStatus;
}
uint32_t getUpper(ZtMilpCallbackCtx *, const double **x) {
    *x = gSolver->upper.data();
    return 0;
}
uint32_t hasIncumbent(ZtMilpCallbackCtx *, int32_t *has) {
    *has = gSolver->hasIncumbent ? 1 : 0;
    return 0;
}
uint32_t getIncumbent(ZtMilpCallbackCtx *, const double **x) {
    *x = gSolver->hasIncumbent ? gSolver->incumbent.data() : nullptr;
    return 0;
}
uint32_t getIncumbentValue(ZtMilpCallbackCtx *, double *v) {
    *v = gSolver->incumbentValue;
    return 0;
}
uint32_t getSeed(ZtMilp *, int32_t *seed) {
    *seed = 17 + gSolver->seeds++;
    return gSolver->seedStatus;
}

ZtMilpModel fakeModel() {
    ZtMilpModel m{};
    m.GetColumnLower = getLower;
    m.GetColumnUpper = getUpper;
    m.HasIncumbent = hasIncumbent;
    m.GetIncumbent = getIncumbent;
    m.GetIncumbentValue = getIncumbentValue;
    m.GetSeed = getSeed;
    return m;
}

class HeurCallbackTest : public TspHeurTest {
protected:
    FakeSolver solver;
    ZtMilpModel model = fakeModel();
    ZtMilpCallbackCtx ctx{&model};
    ZtMilp milp{nullptr, &model};
    TspProblem *p = nullptr;
    Graph *g = nullptr;

    void SetUp() override {
        TspHeurTest::SetUp();
        gSolver = &solver;
    }
    void TearDown() override {
        if (p != nullptr) p->milp = nullptr;  // the fake instance is not the problem's to destroy
        gSolver = nullptr;
        TspHeurTest::TearDown();
    }
    // A solving problem on the graph with an incumbent of the given tour.
    void prepare(const TourCase &in, const std::vector<int32_t> &tour) {
        g = graph(in);
        p = problem(g);
        ASSERT_EQ(zt::BuildKNbhList(p), 0u);
        p->milp = &milp;
        p->milpRunning = 1;
        const int64_t m = Graph_LinkCount(g);
        solver.lower.assign(static_cast<size_t>(m), 0.0);
        solver.upper.assign(static_cast<size_t>(m), 1.0);
        solver.incumbent.assign(static_cast<size_t>(m), 0.0);
        double len = 0.0;
        int32_t valid = 0;
        ASSERT_EQ(zt::Tsp_TourToLinkVector(g, tour.data(), solver.incumbent.data(), &len, &valid),
                  0u);
        // The solver's objective leaves out the objective constant.
        solver.incumbentValue = len;
    }
    int32_t call(std::vector<double> &x, int32_t *found, double *value, int32_t *flag) {
        x.assign(static_cast<size_t>(Graph_LinkCount(g)), -7.0);
        *found = 9;
        *flag = 9;
        return zt::TSPcb_HeurCallback(&ctx, p, found, value, x.data(), flag);
    }
};

TEST_F(HeurCallbackTest, WithoutAnIncumbentNothingHappens) {
    prepare(euclideanComplete(12, 1), randomTour(12, 1));
    solver.hasIncumbent = false;
    std::vector<double> x;
    int32_t found = 0, flag = 0;
    double value = -1.0;
    EXPECT_EQ(call(x, &found, &value, &flag), 0);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(value, -1.0);
    EXPECT_EQ(x[0], -7.0);
}

TEST_F(HeurCallbackTest, AnImprovedIncumbentIsHandedBackWithoutTheConstant) {
    options->objOffset = 100.0;
    const std::vector<int32_t> start = randomTour(40, 2);
    prepare(euclideanComplete(40, 2), start);
    std::vector<double> x;
    int32_t found = 0, flag = 0;
    double value = -1.0;
    ASSERT_EQ(call(x, &found, &value, &flag), 0);
    ASSERT_EQ(found, 1);
    EXPECT_EQ(flag, 1);
    const std::vector<int32_t> tour = vectorTour(p, x.data());
    ASSERT_TRUE(isPermutation(tour, 40));
    EXPECT_NEAR(value, tourLength(g, tour), 1e-9);
    EXPECT_LT(value, tourLength(g, start));
    EXPECT_EQ(p->heurBestSol, value);  // the constant left out, as the solver's values
    // Lin-Kernighan ran (the incumbent moved since it last did) and noted
    // the 2-opt tour handed back before it, which it may have improved.
    EXPECT_LT(p->heurCbLastIncumbent, solver.incumbentValue);
    EXPECT_GE(p->heurCbLastIncumbent, p->heurBestSol);
    EXPECT_GT(solver.seeds, 0);  // the 2-opt start came from the solver
}

TEST_F(HeurCallbackTest, AnImprovedTourIsHandedBackInTheSolversUnits) {
    // The master problem's solver values a tour of cost c as (c - shift) *
    // scale, and a symmetric graph's lengths lie lengthShift below their
    // costs: the tour handed back is valued as the solver values the
    // incumbent it improves.
    const double lengthShift = -50.0, shift = 500.0, scale = 4.0;
    const std::vector<int32_t> start = randomTour(40, 2);
    prepare(euclideanComplete(40, 2), start);
    p->objectiveMap.lengthShift = lengthShift;
    p->objectiveMap.shift = shift;
    p->objectiveMap.scale = scale;
    solver.incumbentValue = (tourLength(g, start) + lengthShift - shift) * scale;
    std::vector<double> x;
    int32_t found = 0, flag = 0;
    double value = -1.0;
    ASSERT_EQ(call(x, &found, &value, &flag), 0);
    ASSERT_EQ(found, 1);
    const std::vector<int32_t> tour = vectorTour(p, x.data());
    ASSERT_TRUE(isPermutation(tour, 40));
    const double cost = tourLength(g, tour) + lengthShift;
    EXPECT_NEAR(p->heurBestSol, cost, 1e-9);
    EXPECT_NEAR(value, (cost - shift) * scale, 1e-8);
    EXPECT_LT(value, solver.incumbentValue);
}

TEST_F(HeurCallbackTest, ATourUsingAFixedColumnIsNotHandedBack) {
    options->traceLevel = 3;
    prepare(euclideanComplete(20, 3), randomTour(20, 3));
    // Only the incumbent's own links are allowed: any change uses a column at 0.
    for (size_t j = 0; j < solver.upper.size(); ++j) solver.upper[j] = solver.incumbent[j];
    std::vector<double> x;
    int32_t found = 0, flag = 0;
    double value = -1.0;
    ASSERT_EQ(call(x, &found, &value, &flag), 0);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(value, -1.0);
    EXPECT_EQ(x[0], -7.0);
    EXPECT_TRUE(traced(u"violates some col bound"));
    EXPECT_GT(tracedPrefix(u"Global fix "), 0);
}

TEST_F(HeurCallbackTest, FailuresAnswerTheirCodes) {
    prepare(euclideanComplete(15, 4), randomTour(15, 4));
    std::vector<double> x;
    int32_t found = 0, flag = 0;
    double value = 0.0;
    solver.lowerStatus = 5;  // a failing context query answers its own status
    EXPECT_EQ(call(x, &found, &value, &flag), 5);
    solver.lowerStatus = 0;
    solver.seedStatus = 3;  // the 2-opt seed cannot be read: a failure of the callback's own
    EXPECT_EQ(call(x, &found, &value, &flag), 2);
    solver.seedStatus = 0;
    // An incumbent that is not one tour (two halves).
    std::fill(solver.incumbent.begin(), solver.incumbent.end(), 0.0);
    for (int32_t half = 0; half < 2; ++half)
        for (int32_t i = 0; i < 5; ++i) {
            const int32_t a = half * 5 + i, b = half * 5 + (i + 1) % 5;
            uint32_t st = 0;
            solver
                .incumbent[static_cast<size_t>(GraphLink_Index(Graph_FindLink(g, a, b, &st), g))] =
                1.0;
        }
    EXPECT_EQ(call(x, &found, &value, &flag), 2);
    EXPECT_EQ(found, 0);
}

TEST_F(HeurCallbackTest, LinKernighanRunsOnlyWhenTheIncumbentOrTheBestTourMoved) {
    options->traceLevel = 2;
    // A 2-optimal incumbent, so that only Lin-Kernighan could act.
    prepare(euclideanComplete(30, 5), randomTour(30, 5));
    p->heurBestSol = 0.0;
    p->heurCbLastIncumbent = -1.0;  // below the incumbent and the best tour: nothing moved
    std::vector<int32_t> t = randomTour(30, 5);
    double len = tourLength(g, t);
    for (int32_t r = 0; r < 50; ++r) {
        int32_t intr = 0, imp = 0;
        p->milpRunning = 0;
        ASSERT_EQ(zt::HeurIntersectingPair(p, t.data(), &len, &intr, &imp), 0u);
        if (imp == 0) break;
    }
    p->milpRunning = 1;
    double unused = 0.0;
    int32_t valid = 0;
    ASSERT_EQ(zt::Tsp_TourToLinkVector(g, t.data(), solver.incumbent.data(), &unused, &valid), 0u);
    journal->clear();
    std::vector<double> x;
    int32_t found = 0, flag = 0;
    double value = 0.0;
    ASSERT_EQ(call(x, &found, &value, &flag), 0);
    EXPECT_EQ(tracedPrefix(u"Starting Lin-Kernighan"), 0);
    EXPECT_EQ(tracedPrefix(u" TSPcb_HeurCallback ( Time="), 1);
    EXPECT_EQ(p->heurCbLastIncumbent, -1.0);
    EXPECT_EQ(found, 0);
}

// Three nodes: both steps do nothing, Lin-Kernighan is still called.
TEST_F(HeurCallbackTest, ThreeNodesHandNothingBack) {
    options->traceLevel = 2;
    prepare(TourCase{3, {{0, 1, 1.0}, {1, 2, 1.0}, {0, 2, 1.0}}}, {0, 1, 2});
    std::vector<double> x;
    int32_t found = 0, flag = 0;
    double value = 0.0;
    ASSERT_EQ(call(x, &found, &value, &flag), 0);
    EXPECT_EQ(found, 0);
    EXPECT_TRUE(traced(u"Instance too small for Lin-Kernighan Heuristic."));
    EXPECT_EQ(p->heurCbLastIncumbent, solver.incumbentValue);
}

}  // namespace
