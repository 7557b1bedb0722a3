// Loads by column into a flow built from a linear program (slot 38) and
// the re-solve (slot 39), beside GLPK on the program as loaded: the basis
// after loads is classed by the bounds in force and warm-starts GLPK with
// nothing left to do; the infinity of a linear program loads as an
// infinite bound; values the build refuses are refused by a load in the
// same way, and the record keeps what it had.
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "tests/support/mcf_lp_fixture.h"

namespace mcftest {
namespace {

constexpr int32_t kCosts = 1, kLowers = 2, kUppers = 3;

// Three rows in a path, two units in at row 0 and out at row 2: two columns
// along the path, and a dearer direct column 2 without an upper bound.
Lp path3() {
    Lp lp;
    lp.addRow('E', 2);
    lp.addRow('E', 0);
    lp.addRow('E', -2);
    lp.addCol(1, 0, 10, {{0, 1}, {1, -1}});
    lp.addCol(1, 0, 10, {{1, 1}, {2, -1}});
    lp.addCol(5, 0, kLpInfinity, {{0, 1}, {2, -1}});
    return lp;
}

class McfLpLoadsGlpkTest : public McfLpFixture {
protected:
    void SetUp() override {
        McfLpFixture::SetUp();
        setInt(ZT_OPT_LOG_LEVEL, 0);  // only the refusals reach the journal
    }
    int32_t status() {
        int32_t v = -100;
        slots().getIntResult(inst, ZT_RES_STATUS, &v);
        return v;
    }
    // Loads one value into one column, in the record and in GLPK's copy.
    void load(Lp &glpk, int32_t what, int32_t column, double value) {
        std::vector<double> values(static_cast<size_t>(glpk.cols()), 0.0);
        values[static_cast<size_t>(column)] = value;
        ASSERT_EQ(slots().loadMcfData(inst, what, 1, &column, values.data()), 0u);
        auto &field = what == kCosts ? glpk.cost : what == kLowers ? glpk.lb : glpk.ub;
        field[static_cast<size_t>(column)] = value;
    }
    LpOutcome resolve(const Lp &lp) {
        return readLp(withinTime([&] { return slots().resolveMcf(inst); }), lp);
    }
    // The re-solved record against GLPK on the program as loaded: status,
    // objective, and a basis that GLPK takes and finds optimal at once.
    void expectGlpkAgrees(const Lp &loaded, const LpOutcome &o) {
        const GlpkAnswer g = glpkSolve(loaded, false);
        if (g.status == GLP_NOFEAS) {
            EXPECT_EQ(o.status, ZT_MCF_STATUS_INFEASIBLE);
            return;
        }
        if (g.status == GLP_UNBND) {
            EXPECT_EQ(o.status, ZT_MCF_STATUS_UNBOUNDED);
            return;
        }
        ASSERT_EQ(g.status, GLP_OPT);
        ASSERT_TRUE(zt::Mcf_HasSolution(o.status)) << o.status;
        EXPECT_NEAR(o.objective, g.objective, 1e-6 * (1.0 + std::fabs(g.objective)));
        if (o.basisCall == ZT_E_NOBASIS) return;  // no basis without a shift
        ASSERT_EQ(o.basisCall, 0u);
        EXPECT_EQ(basicCount(o), loaded.rows());
        const WarmStart w = glpkFromBasis(loaded, o.colStat, o.rowStat);
        ASSERT_EQ(w.warmUp, 0);
        for (int32_t j = 0; j < loaded.cols(); ++j)
            EXPECT_NEAR(w.x[static_cast<size_t>(j)], o.x[static_cast<size_t>(j)], 1e-6)
                << "column " << j;
        EXPECT_EQ(w.iterations, 0);
        EXPECT_EQ(w.status, GLP_OPT);
    }
};

// Column 2 gets cost 0.5 and upper bound 1: it carries one unit at its
// loaded upper bound (status 4), which the program's own bounds [0, inf)
// would call "not at a bound" (16); the path carries the other.
TEST_F(McfLpLoadsGlpkTest, BasisAfterBoundLoadsIsClassedByTheLoadedBounds) {
    const Lp lp = path3();
    Lp loaded = lp;  // the module keeps referring to lp's own arrays
    ASSERT_EQ(callBuild(lp), 0u);
    load(loaded, kCosts, 2, 0.5);
    load(loaded, kUppers, 2, 1.0);
    const LpOutcome o = resolve(lp);
    ASSERT_EQ(o.status, ZT_MCF_STATUS_OPTIMAL);
    EXPECT_EQ(o.x, (std::vector<double>{1, 1, 1}));
    EXPECT_EQ(o.colStat, (std::vector<uint8_t>{2, 2, 4}));
    expectGlpkAgrees(loaded, o);
}

// Seeded programs with loaded costs and bounds, re-solved and warm-started
// in GLPK on the program as loaded.  Bounds are loaded wider than the
// program's, infinite ones as the largest double or infinity, some of them
// finite, and some finite columns lose their lower bound.
TEST_F(McfLpLoadsGlpkTest, SeededLoadsWarmStartGlpkWithoutIterations) {
    const struct {
        const char *name;
        LpSpec spec;
    } families[] = {
        {"pure network", {6, 14, false, false, false, false, false, false, false}},
        {"scaled, reflected and negated", {6, 14, true, true, true, false, true, true, false}},
        {"one-ended columns", {6, 14, true, true, true, true, true, true, false}},
    };
    const double inf = std::numeric_limits<double>::infinity();
    int32_t solved = 0;
    for (const auto &f : families) {
        for (int32_t seed = 0; seed < 25; ++seed) {
            SCOPED_TRACE(std::string(f.name) + " seed " + std::to_string(seed));
            std::mt19937 rng(static_cast<uint32_t>(7919 * seed + 3));
            const Lp lp = randomLp(rng, f.spec);
            ASSERT_EQ(callBuild(lp), 0u);
            if (result() == nullptr || result()->nNetRows != lp.rows() ||
                result()->nNetCols != lp.cols())
                continue;  // the extraction kept part of the program
            auto pick = [&](int32_t lo, int32_t hi) {
                return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
            };
            Lp loaded = lp;
            std::vector<double> cost = lp.cost, lower = lp.lb, upper = lp.ub;
            for (int32_t j = 0; j < lp.cols(); ++j) {
                const auto c = static_cast<size_t>(j);
                if (pick(0, 2) == 0) cost[c] = pick(-3, 12) + (pick(0, 1) != 0 ? 0.5 : 0.0);
                const double lo = lp.lb[c], up = lp.ub[c];
                const bool lowerInfinite = lo <= -1e300, upperInfinite = up >= 1e300;
                const double infinity = pick(0, 1) != 0 ? inf : DBL_MAX;
                // The generator's solution lies within 6 of a column's finite
                // bound, so these loads keep the program feasible.  Lower
                // bounds are loaded first: a finite column that loses its
                // lower bound then still has its upper one, and is turned.
                if (lowerInfinite) lower[c] = pick(0, 2) == 0 ? up - 6 - pick(0, 4) : -infinity;
                else if (!upperInfinite && pick(0, 4) == 0) lower[c] = -infinity;
                else lower[c] = lo - pick(0, 2);
                if (upperInfinite) upper[c] = pick(0, 2) == 0 ? lo + 6 + pick(0, 4) : infinity;
                else upper[c] = up + pick(0, 2);
            }
            const auto n = static_cast<uint32_t>(lp.cols());
            ASSERT_EQ(slots().loadMcfData(inst, kCosts, n, nullptr, cost.data()), 0u);
            ASSERT_EQ(slots().loadMcfData(inst, kLowers, n, nullptr, lower.data()), 0u);
            ASSERT_EQ(slots().loadMcfData(inst, kUppers, n, nullptr, upper.data()), 0u);
            loaded.cost = cost;
            loaded.lb = lower;
            loaded.ub = upper;
            const LpOutcome o = resolve(lp);
            expectGlpkAgrees(loaded, o);
            solved += zt::Mcf_HasSolution(o.status) && o.basisCall == 0;
            if (HasFailure()) return;
        }
    }
    EXPECT_GT(solved, 40);
}

// A program of 14 rows (ranged ones among them) and 42 columns, solved,
// then loaded with costs, upper bounds for every column (finite ones for
// some uncapacitated columns) and lower bounds, and re-solved.  Ranged row
// 12 ends nonbasic at its lower end, -1.4, with a dual of 0 and an
// activity that its rounding puts a unit in the last place inside the
// range: it is at that end all the same.  Every exported status agrees
// with the primal values and the bounds in force, so GLPK starts from the
// basis at the optimum.
TEST_F(McfLpLoadsGlpkTest, BasisAfterFiniteUpperBoundLoadsAgreesWithThePrimal) {
    Lp lp;
    const struct {
        char sense;
        double rhs, range;
    } rows[] = {
        {'G', 1.4000000000000001, 0},
        {'R', -6, 2},
        {'L', -6, 0},
        {'L', 0.75, 0},
        {'L', 1, 0},
        {'R', 70, 30},
        {'E', -6, 0},
        {'R', -30, 20},
        {'R', -104, 8},
        {'L', -0.90000000000000002, 0},
        {'R', -1, 4},
        {'R', -4, 1.25},
        {'R', -0.90000000000000002, 0.50000000000000011},
        {'E', 2.3000000000000003, 0},
    };
    for (const auto &r : rows) lp.addRow(r.sense, r.rhs, r.range);
    const double inf = kLpInfinity, t = 0.10000000000000001;
    const struct {
        double cost, lb, ub;
        int32_t r1;
        double v1;
        int32_t r2;
        double v2;
    } cols[] = {
        {11, 4, 6, 8, -4, 12, -t},        {20, 0, inf, 6, 1, 10, 1},
        {17, 0, 1, 5, 10, 10, -1},        {9, 0, 6, 4, 1, 13, t},
        {1, 0, 9, 1, -1, 5, 10},          {16, 0, inf, 0, t, 1, 1},
        {24, 0, 8, 2, 1, 3, -0.25},       {23, 3, 4, 8, -4, 3, 0.25},
        {-20, -15, -0.0, 2, 1, 11, 0.25}, {2, 0, 3, 8, -4, 1, -1},
        {9, 0, 1, 13, -t, 0, -t},         {5, 4, inf, 0, t, 12, t},
        {7, 0, inf, 13, t, 7, 10},        {18, 0, 10, 1, -1, 6, -1},
        {14, 1, 7, 2, -1, 12, -t},        {11, 2, 15, 2, -1, 7, 10},
        {1, 0, 7, 2, -1, 10, -1},         {-4, 2, 16, 13, t, 10, -1},
        {14, 0, inf, 9, -t, 3, -0.25},    {15, 0, 11, 11, 0.25, 12, -t},
        {17, 0, inf, 9, -t, 8, -4},       {19, 0, 15, 11, 0.25, 2, 1},
        {-6, 0, 1, 9, t, 12, -t},         {23, 0, 1, 11, 0.25, 10, -1},
        {-2, -6, -0.0, 4, -1, 10, -1},    {20, 0, 6, 0, t, 7, -10},
        {0, 2, inf, 7, 10, 6, -1},        {20, 0, 4, 9, -t, 3, -0.25},
        {-11, -13, -0.0, 12, t, 4, 1},    {3, 0, 2, 2, 1, 8, -4},
        {5, 2, 14, 7, -10, 11, -0.25},    {17, 1, 16, 12, t, 11, -0.25},
        {-7, 0, 10, 12, -t, 0, -t},       {1, 0, 11, 2, -1, 8, 4},
        {14, 0, 9, 8, 4, 6, -1},          {2, 0, inf, 13, t, 11, -0.25},
        {15, 0, inf, 8, -4, 13, -t},      {8, 1, inf, 8, -4, 2, 1},
        {14, 2, 14, 12, -t, 13, t},       {16, 0, 3, 12, -t, 10, 1},
        {2, 0, 5, 9, t, 7, 10},           {7, -13, -0.0, 3, -0.25, 8, 4},
    };
    for (const auto &c : cols) lp.addCol(c.cost, c.lb, c.ub, {{c.r1, c.v1}, {c.r2, c.v2}});
    ASSERT_EQ(lp.cols(), 42);
    Lp loaded = lp;
    ASSERT_EQ(callBuild(lp), 0u);
    ASSERT_TRUE(zt::Mcf_HasSolution(resolve(lp).status));
    const std::pair<int32_t, double> costs[] = {
        {0, 16}, {2, 28}, {3, 23},  {4, 7},  {7, 8},   {12, 8},  {15, 3},  {18, 4},  {21, 19},
        {27, 8}, {28, 0}, {31, 26}, {32, 7}, {34, 25}, {35, 30}, {39, 19}, {40, 10}, {41, 12}};
    for (const auto &[c, v] : costs) load(loaded, kCosts, c, v);
    const std::vector<double> upper = {4,    inf, 1,  6,  8,   3,  8,  4,  -0.0, 3, 1,  inf, 3, 12,
                                       7,    15,  7,  19, inf, 11, 0,  15, 1,    1, 1,  6,   4, 2,
                                       -0.0, 2,   14, 16, 10,  11, 10, 2,  0,    4, 16, 3,   8, -1};
    ASSERT_EQ(upper.size(), 42u);
    ASSERT_EQ(slots().loadMcfData(inst, kUppers, 42, nullptr, upper.data()), 0u);
    loaded.ub = upper;
    const std::pair<int32_t, double> lowers[] = {{10, 1}, {24, -5}, {29, 1}, {37, 2}, {40, 1}};
    for (const auto &[c, v] : lowers) load(loaded, kLowers, c, v);
    const LpOutcome o = resolve(lp);
    ASSERT_EQ(o.rowStat.size(), 14u);
    EXPECT_EQ(o.rowStat[12], 4);  // at the lower end
    expectGlpkAgrees(loaded, o);
}

// The infinity of a linear program loaded as a bound reads as an infinite
// bound, as it does in the program the flow was built from: plus and
// minus the largest double, and plus and minus infinity.
TEST_F(McfLpLoadsGlpkTest, LpInfinityLoadsAsAnInfiniteBound) {
    const double inf = std::numeric_limits<double>::infinity();
    // Column 1 is x1 <= 0 without a lower bound (negated in the network);
    // column 2 has no upper bound.
    Lp lp;
    lp.addRow('E', 4);
    lp.addRow('E', -4);
    lp.addCol(5, 0, 10, {{0, 1}, {1, -1}});
    lp.addCol(-3, -kLpInfinity, 0, {{0, -1}, {1, 1}});
    lp.addCol(4, 0, kLpInfinity, {{0, 1}, {1, -1}});
    for (const double big : {DBL_MAX, inf}) {
        SCOPED_TRACE(::testing::Message() << "infinity " << big);
        Lp loaded = lp;
        ASSERT_EQ(callBuild(lp), 0u);
        load(loaded, kLowers, 1, -big);  // stays without a lower bound
        load(loaded, kUppers, 2, big);   // stays without an upper bound
        load(loaded, kUppers, 0, big);   // loses its upper bound
        load(loaded, kCosts, 0, 2);
        const LpOutcome o = resolve(lp);
        ASSERT_EQ(o.status, ZT_MCF_STATUS_OPTIMAL);
        EXPECT_EQ(o.objective, 8.0);  // all 4 on column 0 at cost 2
        expectGlpkAgrees(loaded, o);
    }
}

// A column whose lower bound is loaded infinite while its upper bound is
// finite is the column the build takes in with its sign turned: the load
// turns it so, and so does a negated column's upper bound loaded infinite
// (back again).  Column 1, x1 - x0 = ... between the rows the other way
// round, carries the flow back once it may go below 0.
TEST_F(McfLpLoadsGlpkTest, InfiniteLowerBoundLoadTurnsTheColumn) {
    const double inf = std::numeric_limits<double>::infinity();
    Lp lp;
    lp.addRow('E', 2);
    lp.addRow('E', -2);
    lp.addCol(5, 0, 10, {{0, 1}, {1, -1}});
    lp.addCol(1, 0, 10, {{0, -1}, {1, 1}});
    for (const double big : {DBL_MAX, inf}) {
        SCOPED_TRACE(::testing::Message() << "infinity " << big);
        Lp loaded = lp;
        ASSERT_EQ(callBuild(lp), 0u);
        ASSERT_EQ(resolve(lp).objective, 10.0);
        load(loaded, kLowers, 1, -big);  // x1 in (-inf, 10]: x1 = -2
        LpOutcome o = resolve(lp);
        ASSERT_EQ(o.status, ZT_MCF_STATUS_OPTIMAL);
        EXPECT_EQ(o.objective, -2.0);
        EXPECT_EQ(o.x, (std::vector<double>{0, -2}));
        expectGlpkAgrees(loaded, o);
        load(loaded, kUppers, 1, -1);  // x1 in (-inf, -1]
        load(loaded, kCosts, 1, -3);
        o = resolve(lp);
        EXPECT_EQ(o.objective, 6.0);  // x1 = -2 at cost -3 each
        expectGlpkAgrees(loaded, o);
        load(loaded, kLowers, 1, -1.5);  // x1 in [-1.5, -1]: a finite column
        load(loaded, kUppers, 1, big);   // x1 in [-1.5, inf): turned back
        o = resolve(lp);
        ASSERT_EQ(o.status, ZT_MCF_STATUS_OPTIMAL);
        EXPECT_EQ(o.x, (std::vector<double>{0.5, -1.5}));
        expectGlpkAgrees(loaded, o);
        // both bounds infinite: a free column, refused
        const double frees[2] = {0, -big};
        const int32_t column = 1;
        EXPECT_EQ(slots().loadMcfData(inst, kLowers, 1, &column, frees), 0u);
        EXPECT_EQ(status(), ZT_MCF_STATUS_INFINITE_BOUND);
        EXPECT_EQ(messages(0x82fff265u).size(), 1u);
        EXPECT_EQ(resolve(lp).x, o.x);
        journal->clear();
    }
}

// A value the build would refuse is refused by the load as the build
// refuses it (the status word and the message), and nothing of that load
// is written: its first value, a sound one, included.  The next re-solve
// gives the answer the record had before.
TEST_F(McfLpLoadsGlpkTest, RefusedLoadValuesLeaveTheRecordAsItWas) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double M = zt::Missing_ForLetter(u'M');
    struct Case {
        const char *name;
        int32_t what;
        int32_t column;  // column 1 is negated: x1 in (-inf, 0]; 3 has no upper bound
        double value;
        int32_t status;
        uint32_t message;
    };
    const Case cases[] = {
        {"NaN cost", kCosts, 2, nan, -8, 0x82fff0fau},
        {"infinite cost", kCosts, 2, inf, -8, 0x82fff0fau},
        {"cost above 1e15", kCosts, 2, -2e15, -8, 0x82fff0fau},
        {"missing cost", kCosts, 2, zt::kMissing, -9, 0x82fff102u},
        {"NaN upper bound", kUppers, 2, nan, -8, 0x82fff100u},
        {"upper bound 1e20", kUppers, 2, 1e20, -8, 0x82fff100u},
        {"NaN lower bound", kLowers, 2, nan, -8, 0x82fff0ffu},
        {"lower bound above 1e15", kLowers, 2, 3e15, -8, 0x82fff0ffu},
        {"free column", kLowers, 3, -DBL_MAX, -2, 0x82fff265u},
        {"missing lower bound M", kLowers, 2, M, -2, 0x82fff265u},
        {"negated column: NaN lower bound", kLowers, 1, nan, -8, 0x82fff100u},
        {"negated column: infinite upper bound", kUppers, 1, inf, -2, 0x82fff265u},
        {"negated column: NaN cost", kCosts, 1, nan, -8, 0x82fff0fau},
    };
    Lp lp;
    lp.addRow('E', 4);
    lp.addRow('E', -4);
    lp.addCol(1, 0, 10, {{0, 1}, {1, -1}});
    lp.addCol(-3, -kLpInfinity, 0, {{0, -1}, {1, 1}});
    lp.addCol(4, 0, 3, {{0, 1}, {1, -1}});
    lp.addCol(4, 0, kLpInfinity, {{0, 1}, {1, -1}});
    const GlpkAnswer g = glpkSolve(lp, false);
    ASSERT_EQ(g.status, GLP_OPT);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(callBuild(lp), 0u);
        const LpOutcome before = resolve(lp);
        ASSERT_EQ(before.status, ZT_MCF_STATUS_OPTIMAL);
        EXPECT_NEAR(before.objective, g.objective, 1e-9);
        journal->clear();
        // column 0 first, with a value that would change the answer
        const double sound = c.what == kCosts ? 6.0 : c.what == kLowers ? 5.0 : 1.0;
        double values[4] = {sound, 0.0, 0.0, 0.0};
        values[c.column] = c.value;
        const int32_t which[2] = {0, c.column};
        EXPECT_EQ(slots().loadMcfData(inst, c.what, 2, which, values), 0u);
        EXPECT_EQ(status(), c.status);
        ASSERT_EQ(messages(c.message).size(), 1u);
        EXPECT_EQ(messages(c.message)[0].severity, ZT_SEV_ERROR);
        const LpOutcome after = resolve(lp);
        ASSERT_EQ(after.status, ZT_MCF_STATUS_OPTIMAL);
        EXPECT_EQ(after.objective, before.objective);
        EXPECT_EQ(after.x, before.x);
    }
}

// A split record (two components) refuses a load without a list as a
// whole record does, the components' values untouched.
TEST_F(McfLpLoadsGlpkTest, SplitRecordRefusesWithoutHalfLoading) {
    Lp lp;
    lp.addRow('E', 2);
    lp.addRow('E', -2);
    lp.addRow('E', 3);
    lp.addRow('E', -3);
    lp.addCol(1, 0, 10, {{0, 1}, {1, -1}});
    lp.addCol(2, 0, 10, {{2, 1}, {3, -1}});
    ASSERT_EQ(callBuild(lp), 0u);
    ASSERT_NE(result(), nullptr);
    ASSERT_EQ(result()->numSubMcf, 2);
    const LpOutcome before = resolve(lp);
    ASSERT_EQ(before.objective, 8.0);
    const double costs[2] = {7, std::numeric_limits<double>::quiet_NaN()};
    EXPECT_EQ(slots().loadMcfData(inst, kCosts, 2, nullptr, costs), 0u);
    EXPECT_EQ(status(), -8);
    EXPECT_EQ(messages(0x82fff0fau).size(), 1u);
    EXPECT_EQ(resolve(lp).objective, 8.0);
}

// A network of two components takes a load with a list as a whole one
// does: only the listed links (columns) change, in whichever component
// holds them.  Through network arrays, and as a program of two network
// blocks against GLPK.
TEST_F(McfLpLoadsGlpkTest, SplitRecordsTakeAListOfColumns) {
    Net net;
    net.n = 4;
    net.add(0, 1, 1, 0, 10);
    net.add(2, 3, 2, 0, 10);
    net.supply(0, 3, 3);
    net.supply(1, -3, -3);
    net.supply(2, 4, 4);
    net.supply(3, -4, -4);
    ASSERT_EQ(solve(net).objective, 11.0);
    ASSERT_EQ(result()->numSubMcf, 2);
    const double costs[2] = {100, 5};
    const int32_t second[1] = {1};
    // the places of the links cannot be made: nothing loads
    host.faults().failAllocationAt = 1;
    EXPECT_EQ(slots().loadMcfData(inst, kCosts, 1, second, costs), ZT_E_NOMEM);
    host.faults().failAllocationAt = -1;
    ASSERT_EQ(read(slots().resolveMcf(inst)).objective, 11.0);
    ASSERT_EQ(slots().loadMcfData(inst, kCosts, 1, second, costs), 0u);
    Outcome o = read(slots().resolveMcf(inst));
    ASSERT_EQ(o.status, ZT_MCF_STATUS_OPTIMAL);
    EXPECT_EQ(o.objective, 23.0);  // link 0 keeps cost 1
    const double uppers[2] = {0, 2};
    ASSERT_EQ(slots().loadMcfData(inst, kUppers, 1, second, uppers), 0u);
    EXPECT_EQ(read(slots().resolveMcf(inst)).status, ZT_MCF_STATUS_INFEASIBLE);

    Lp lp;
    lp.addRow('E', 2);
    lp.addRow('E', -2);
    lp.addRow('L', 3);
    lp.addRow('E', -3);
    lp.addCol(1, 0, 10, {{0, 1}, {1, -1}});
    lp.addCol(4, 0, 10, {{0, 1}, {1, -1}});
    lp.addCol(2, 0, 10, {{2, 1}, {3, -1}});
    lp.addCol(6, 0, 10, {{2, 1}, {3, -1}});
    ASSERT_EQ(callBuild(lp), 0u);
    ASSERT_EQ(result()->numSubMcf, 2);
    Lp loaded = lp;
    load(loaded, kCosts, 2, 9);
    load(loaded, kUppers, 3, 1);
    load(loaded, kCosts, 0, 7);
    load(loaded, kLowers, 1, 1);
    expectGlpkAgrees(loaded, resolve(loaded));
}

}  // namespace
}  // namespace mcftest
