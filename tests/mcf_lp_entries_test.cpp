// The flow entries for linear programs (slots 35 to 40): refused input,
// free network columns, the bounds the flow refuses, loads by column through
// the map of links to columns, re-solves, messages, the options an LP build
// changes and those a graph solve leaves alone.
#include <cfloat>
#include <cmath>
#include <string>

#include "tests/support/fault_sweep.h"
#include "tests/support/mcf_lp_fixture.h"

namespace mcftest {
namespace {

// Two rows (supply 2 at row 0, demand 2 at row 1) and two parallel columns.
Lp transport() {
    Lp lp;
    lp.addRow('E', 2);
    lp.addRow('E', -2);
    lp.addCol(5, 0, 10, {{0, 1}, {1, -1}});
    lp.addCol(3, 0, 10, {{0, 1}, {1, -1}});
    return lp;
}

class McfLpEntriesTest : public McfLpFixture {
protected:
    bool hasResult() const { return inst->result != nullptr; }
    double objective() {
        double v = 0;
        slots().getDoubleResult(inst, ZT_RES_OBJECTIVE, &v);
        return v;
    }
    int32_t status() {
        int32_t v = -100;
        slots().getIntResult(inst, ZT_RES_STATUS, &v);
        return v;
    }
    std::vector<double> primal(int32_t cols) {
        std::vector<double> x(static_cast<size_t>(cols), -1.0);
        EXPECT_EQ(slots().getDoubleArray(inst, 1400, x.size(), x.data()), 0u);
        return x;
    }
};

TEST_F(McfLpEntriesTest, RefusesBrokenInputBeforeReadingIt) {
    struct Case {
        const char *name;
        void (*spoil)(Lp &);
    };
    const Case cases[] = {
        {"column start beyond the nonzeros", [](Lp &lp) { lp.beg[1] = 3; }},
        {"negative column count", [](Lp &lp) { lp.cnt[0] = -1; }},
        {"column count beyond the nonzeros", [](Lp &lp) { lp.cnt[1] = 5; }},
        {"row index beyond the rows", [](Lp &lp) { lp.ind[2] = 2; }},
        {"negative row index", [](Lp &lp) { lp.ind[0] = -1; }},
        {"unknown row sense", [](Lp &lp) { lp.sense[1] = 'X'; }},
        {"zero row sense", [](Lp &lp) { lp.sense[0] = 0; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Lp lp = transport();
        c.spoil(lp);
        EXPECT_EQ(callSolve(lp), ZT_E_INVALID);
        EXPECT_FALSE(hasResult());
        EXPECT_EQ(callBuild(lp), ZT_E_INVALID);
        EXPECT_FALSE(hasResult());
    }
    // counts and null arrays
    const Lp lp = transport();
    zt::LpInput in = lp.input();
    EXPECT_EQ(slots().solveMcfFromLp(inst, -1, in.nOrigRows, in.nOrigNonzeros, in.cost, in.colLB,
                                     in.colUB, in.rhs, in.range, in.rowSense, in.matVal, in.matInd,
                                     in.matCnt, in.matBeg),
              ZT_E_INVALID);
    EXPECT_EQ(slots().solveMcfFromLp(inst, in.nOrigCols, in.nOrigRows, in.nOrigNonzeros, nullptr,
                                     in.colLB, in.colUB, in.rhs, in.range, in.rowSense, in.matVal,
                                     in.matInd, in.matCnt, in.matBeg),
              ZT_E_INVALID);
    EXPECT_EQ(slots().solveMcfFromLp(inst, in.nOrigCols, in.nOrigRows, in.nOrigNonzeros, in.cost,
                                     in.colLB, in.colUB, in.rhs, in.range, nullptr, in.matVal,
                                     in.matInd, in.matCnt, in.matBeg),
              ZT_E_INVALID);
    Lp ranged = transport();
    ranged.sense[0] = 'R';
    in = ranged.input();
    EXPECT_EQ(slots().solveMcfFromLp(inst, in.nOrigCols, in.nOrigRows, in.nOrigNonzeros, in.cost,
                                     in.colLB, in.colUB, in.rhs, nullptr, in.rowSense, in.matVal,
                                     in.matInd, in.matCnt, in.matBeg),
              ZT_E_INVALID);
    EXPECT_FALSE(hasResult());
}

TEST_F(McfLpEntriesTest, RefusesBrokenNetworkParts) {
    const Lp lp = transport();
    struct Case {
        const char *name;
        std::vector<int32_t> rows, cols, reflect;
        std::vector<double> scale;
    };
    const Case cases[] = {
        {"row beyond the program", {0, 2}, {0, 1}, {0, 0}, {1, 1}},
        {"column beyond the program", {0, 1}, {0, 2}, {0, 0}, {1, 1}},
        {"row listed twice", {0, 0}, {0, 1}, {0, 0}, {1, 1}},
        {"column listed twice", {0, 1}, {1, 1}, {0, 0}, {1, 1}},
        {"zero scale", {0, 1}, {0, 1}, {0, 0}, {1, 0}},
        {"more rows than the program", {0, 1, 0}, {0, 1}, {0, 0, 0}, {1, 1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(callBuildNet(lp, c.rows, c.cols, c.reflect, c.scale), ZT_E_INVALID);
        EXPECT_FALSE(hasResult());
    }
}

TEST_F(McfLpEntriesTest, FreeNetworkColumnBuildsNoNetwork) {
    Lp lp = transport();
    lp.lb[1] = -kLpInfinity;
    lp.ub[1] = kLpInfinity;
    EXPECT_EQ(callSolve(lp), 0u);
    EXPECT_FALSE(hasResult());
    EXPECT_EQ(messages(0x82fff25fu).size(), 1u);
}

TEST_F(McfLpEntriesTest, FiniteBoundAt1e20IsRefusedAsTooLarge) {
    // The flow's infinity is plus or minus the largest double for LP input.
    Lp lp = transport();
    lp.ub[0] = 1e20;
    EXPECT_EQ(callSolve(lp), 0u);
    EXPECT_EQ(status(), ZT_MCF_STATUS_TOO_LARGE);
    lp.ub[0] = kLpInfinity;
    EXPECT_EQ(callSolve(lp), 0u);
    EXPECT_EQ(status(), ZT_MCF_STATUS_OPTIMAL);
    EXPECT_EQ(objective(), 6.0);
}

TEST_F(McfLpEntriesTest, SolveMessagesAndLogDetail) {
    const Lp lp = transport();
    EXPECT_EQ(callSolve(lp), 0u);
    EXPECT_EQ(messages(0x82fff271u).size(), 1u);
    EXPECT_EQ(messages(0x82fff26fu).size(), 1u);
    uint32_t detail = 0;
    slots().getIntOption(inst, 160, &detail);
    EXPECT_EQ(detail, 3u);  // one component: the LP build raises it
}

// A program without network rows (every row mixes magnitudes): nothing is
// solved, status -1 with 780 = 0, and from log level 1 the journal says
// the network part is empty; slot 37 with rows whose columns make no link
// says so too.
TEST_F(McfLpEntriesTest, ProgramWithoutNetworkRowsSaysSo) {
    Lp lp;
    lp.addRow('G', 1);
    lp.addRow('L', 4);
    lp.addCol(1, 0, 10, {{0, 2}, {1, 1}});
    lp.addCol(1, 0, 10, {{0, 3}, {1, 5}});
    for (const int32_t level : {0, 1}) {
        SCOPED_TRACE(level);
        journal->clear();
        setInt(ZT_OPT_LOG_LEVEL, level);
        ASSERT_EQ(callSolve(lp), 0u);
        ASSERT_TRUE(hasResult());
        EXPECT_EQ(status(), ZT_STATUS_NOT_SOLVED);
        int32_t rows = -1;
        slots().getIntResult(inst, 780, &rows);
        EXPECT_EQ(rows, 0);
        const auto said = messages(0x82fff26eu);
        ASSERT_EQ(said.size(), level == 0 ? 0u : 1u);
        if (level == 0) continue;
        EXPECT_EQ(said[0].text,
                  u"Network part: 0 rows (0 percent), 0 columns (0 percent), 0 components.");
        journal->clear();
        ASSERT_EQ(callBuildNet(lp, {0, 1}, {0, 1}, {0, 0}, {1, 1}), 0u);
        EXPECT_EQ(messages(0x82fff26eu).size(), 1u);
        ASSERT_EQ(slots().resolveMcf(inst), 0u);
        EXPECT_EQ(status(), ZT_STATUS_NOT_SOLVED);
    }
}

// Each trace line of the LP path appears from its own trace level on: the
// builder's copies and senses, the network from the rows, the basis
// construction and the exports by column and row.
TEST_F(McfLpEntriesTest, TraceLinesStartAtTheirLevels) {
    Lp lp;
    lp.addRow('E', 2);
    lp.addRow('E', -2);
    lp.addRow('L', 10);
    lp.addCol(5, 0, 10, {{0, 1}, {1, -1}, {2, 1}});
    lp.addCol(3, 0, 10, {{0, 1}, {1, -1}});
    // enters with its sign turned: lower bound minus infinity
    lp.addCol(-4, -kLpInfinity, 5, {{0, -1}, {1, 1}});
    struct Line {
        const char16_t *prefix;
        int32_t level;
    };
    const Line lines[] = {
        {u"nNetRows = ", 1},
        {u"Init (in-bounds) numLinksInST=", 1},
        {u"rowSense[0] = ", 2},
        {u"row 0 sense:E rhs:2", 2},
        {u"hasLessThan = 1 hasInfColLB = 1", 2},
        {u"Construct Basis compId = ", 2},
        {u"Construct basis new pi[0]=", 2},
        {u"GetDual o:", 2},
        {u"Get Basis sd= ", 2},
        {u"Orig c:0 ", 3},
        {u"hasInfColLB c: 2 ", 3},
        {u"hasInfColLB c:2 cost:-4", 3},
        {u"0 rhs=", 3},
        {u"NetRow i:0 ", 3},
        {u"j(netcol):0 ", 3},
        {u"Add real link c:0 ", 3},
        {u"dummySD=", 3},
        {u"netToLpColInd[0]=", 3},
        {u"j:   0 rowAct:", 3},
        {u"Matrix Before:", 4},
        {u"c:0 r:0 val:1", 4},
        {u"row r:2 L to G rhs old=10 new=-10", 4},
        {u"Column c=0 ", 4},
        {u"Row r=0, ", 4},
        {u"Matrix After:", 4},
    };
    for (int32_t level = 0; level <= 4; ++level) {
        SCOPED_TRACE(level);
        setInt(101, level);
        journal->clear();
        const LpOutcome o = solveLp(lp);
        ASSERT_EQ(o.status, ZT_MCF_STATUS_OPTIMAL);
        for (const Line &l : lines)
            EXPECT_EQ(traced(l.prefix), level >= l.level)
                << std::string(l.prefix, l.prefix + std::char_traits<char16_t>::length(l.prefix));
    }
}

// Lower bounds of columns after columns that start at 0, at -0 and at
// minus infinity reach the flow, and so do lower bounds loaded later.
TEST_F(McfLpEntriesTest, LowerBoundsAfterColumnsAtZero) {
    Lp lp;
    lp.addRow('E', 4);
    lp.addRow('E', -4);
    lp.addCol(3, 0, 10, {{0, 1}, {1, -1}});
    lp.addCol(1, -0.0, 10, {{0, 1}, {1, -1}});
    lp.addCol(5, 2, 10, {{0, 1}, {1, -1}});
    const LpOutcome o = solveLp(lp);
    ASSERT_EQ(o.status, ZT_MCF_STATUS_OPTIMAL);
    EXPECT_EQ(o.objective, 12.0);  // 2 forced on column 2, 2 on column 1
    EXPECT_EQ(o.x, (std::vector<double>{0, 2, 2}));
    ASSERT_EQ(callBuild(lp), 0u);
    const double lowers[3] = {1, 0, 0};
    EXPECT_EQ(slots().loadMcfData(inst, 2, 3, nullptr, lowers), 0u);
    ASSERT_EQ(slots().resolveMcf(inst), 0u);
    EXPECT_EQ(objective(), 6.0);  // 1 forced on column 0, 3 on column 1
}

// A column that yields no link (two +1 ends) between two that do: the
// links follow the columns that made them, and loads address columns.
TEST_F(McfLpEntriesTest, LoadsGoByColumnThroughTheLinkMap) {
    Lp lp;
    lp.addRow('E', 2);
    lp.addRow('E', -2);
    lp.addCol(5, 0, 10, {{0, 1}, {1, -1}});
    lp.addCol(0, 0, 0, {{0, 1}, {1, 1}});
    lp.addCol(3, 0, 10, {{0, 1}, {1, -1}});
    ASSERT_EQ(callBuildNet(lp, {0, 1}, {0, 1, 2}, {0, 0}, {1, 1}), 0u);
    int32_t links = 0;
    slots().getIntResult(inst, 781, &links);
    EXPECT_EQ(links, 2);
    ASSERT_EQ(slots().resolveMcf(inst), 0u);
    EXPECT_EQ(objective(), 6.0);
    std::vector<double> x = primal(3);
    EXPECT_EQ(x[0], 0.0);
    EXPECT_EQ(x[1], -1.0);  // outside the network: the caller's entry stays
    EXPECT_EQ(x[2], 2.0);
    // column 2 becomes dearer: the flow moves to column 0
    const double costs[3] = {5, 0, 10};
    const int32_t which[1] = {2};
    EXPECT_EQ(slots().loadMcfData(inst, 1, 1, which, costs), 0u);
    ASSERT_EQ(slots().resolveMcf(inst), 0u);
    EXPECT_EQ(objective(), 10.0);
    x = primal(3);
    EXPECT_EQ(x[0], 2.0);
    EXPECT_EQ(x[2], 0.0);
    // bounds by column without a list: column 0 may carry only 1
    const double uppers[3] = {1, 0, 10};
    EXPECT_EQ(slots().loadMcfData(inst, 3, 3, nullptr, uppers), 0u);
    ASSERT_EQ(slots().resolveMcf(inst), 0u);
    EXPECT_EQ(objective(), 15.0);
    // refused loads write nothing
    const int32_t outside[1] = {3};
    EXPECT_EQ(slots().loadMcfData(inst, 1, 1, outside, costs), ZT_E_INVALID);
    EXPECT_EQ(slots().loadMcfData(inst, 1, 4, nullptr, costs), ZT_E_INVALID);
    EXPECT_EQ(slots().loadMcfData(inst, 1, 0xFFFFFFFFu, nullptr, costs), ZT_E_INVALID);
    EXPECT_EQ(slots().loadMcfData(inst, 1, 2, nullptr, nullptr), ZT_E_INVALID);
    EXPECT_EQ(slots().loadMcfData(inst, 4, 1, nullptr, costs), ZT_E_INVALID);
    ASSERT_EQ(slots().resolveMcf(inst), 0u);
    EXPECT_EQ(objective(), 15.0);
}

// Slot 37 turns an 'L' row into a 'G' row (its entries change sign) before
// it applies the caller's reflect flag.  Row 1 below, written as
// x0 + x1 <= 3, has entries -1 after its change of sign and is a network
// row with row 0 unreflected: the flag for it is 0.  A flag of 1, as the
// row is written, reflects it back and leaves both columns without a link.
TEST_F(McfLpEntriesTest, ReflectFlagsOfLRowsApplyAfterTheirChangeOfSign) {
    Lp lp;
    lp.addRow('E', 2);
    lp.addRow('L', 3);
    lp.addCol(5, 0, 10, {{0, 1}, {1, 1}});
    lp.addCol(3, 0, 10, {{0, 1}, {1, 1}});
    ASSERT_EQ(callBuildNet(lp, {0, 1}, {0, 1}, {0, 0}, {1, 1}), 0u);
    int32_t links = -1;
    slots().getIntResult(inst, 781, &links);
    EXPECT_EQ(links, 2);
    const LpOutcome o = readLp(slots().resolveMcf(inst), lp);
    const GlpkAnswer g = glpkSolve(lp, false);
    ASSERT_EQ(g.status, GLP_OPT);
    ASSERT_EQ(o.status, ZT_MCF_STATUS_OPTIMAL);
    EXPECT_EQ(o.objective, g.objective);
    EXPECT_EQ(o.x, (std::vector<double>{0, 2}));
    const std::vector<double> d = reducedCostsOf(lp, o.y);
    for (size_t j = 0; j < d.size(); ++j) EXPECT_NEAR(o.d[j], d[j], 1e-9) << "column " << j;
    ASSERT_EQ(callBuildNet(lp, {0, 1}, {0, 1}, {0, 1}, {1, 1}), 0u);
    slots().getIntResult(inst, 781, &links);
    EXPECT_EQ(links, 0);
}

TEST_F(McfLpEntriesTest, NegatedColumnLoadsKeepTheirSign) {
    // Column 1 has an infinite lower bound and upper bound 0: x1 <= 0 is
    // the flow -x1 >= 0 on a link from row 1 back to row 0.
    Lp lp;
    lp.addRow('E', 2);
    lp.addRow('E', -2);
    lp.addCol(5, 0, 10, {{0, 1}, {1, -1}});
    lp.addCol(-3, -kLpInfinity, 0, {{0, -1}, {1, 1}});
    ASSERT_EQ(callSolve(lp), 0u);
    ASSERT_EQ(status(), ZT_MCF_STATUS_OPTIMAL);
    EXPECT_EQ(objective(), 6.0);
    EXPECT_EQ(primal(2)[1], -2.0);
    const double lowers[2] = {0, -1};  // x1 >= -1: the link carries at most 1
    ASSERT_EQ(slots().loadMcfData(inst, 2, 2, nullptr, lowers), 0u);
    ASSERT_EQ(slots().resolveMcf(inst), 0u);
    ASSERT_EQ(status(), ZT_MCF_STATUS_OPTIMAL);
    const std::vector<double> x = primal(2);
    EXPECT_EQ(x[0], 1.0);
    EXPECT_EQ(x[1], -1.0);
    EXPECT_EQ(objective(), 8.0);
}

TEST_F(McfLpEntriesTest, OneEndedColumnBoundsReachTheDummyNode) {
    // Column 1 has only a +1 end: it drains row 0 into the dummy node.
    // Raising its upper bound by a load widens what the dummy node takes.
    Lp lp;
    lp.addRow('E', 5);
    lp.addRow('E', -2);
    lp.addCol(1, 0, 10, {{0, 1}, {1, -1}});
    lp.addCol(2, 0, 1, {{0, 1}});
    ASSERT_EQ(callBuild(lp), 0u);
    ASSERT_EQ(slots().resolveMcf(inst), 0u);
    EXPECT_EQ(status(), ZT_MCF_STATUS_INFEASIBLE);  // row 0 can shed only 2 + 1
    const double uppers[2] = {10, 3};
    ASSERT_EQ(slots().loadMcfData(inst, 3, 2, nullptr, uppers), 0u);
    ASSERT_EQ(slots().resolveMcf(inst), 0u);
    ASSERT_EQ(status(), ZT_MCF_STATUS_OPTIMAL);
    EXPECT_EQ(objective(), 2.0 + 6.0);
}

TEST_F(McfLpEntriesTest, NearUnitEntryIsNoNetworkEntry) {
    // One tolerance decides +1 and -1: an entry 1 + 5e-9 is neither, so its
    // row is no network row and no column is taken without its link.
    Lp lp;
    lp.addRow('E', 2);
    lp.addRow('E', 0);
    lp.addRow('E', -2);
    lp.addCol(1, 0, 10, {{0, 1}, {1, -1}});
    lp.addCol(1, 0, 10, {{1, 1 + 5e-9}, {2, -1}});
    lp.addCol(4, 0, 10, {{0, 1}, {2, -1}});
    ASSERT_EQ(callBuild(lp), 0u);
    int32_t rows = 0, links = 0;
    slots().getIntResult(inst, 780, &rows);
    slots().getIntResult(inst, 781, &links);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(links, 3);
}

// Every row and column declared network (slot 37) while column 2 does not
// fit: its head entry stored as two halves in one row, or an entry in a
// network row that is not a number, infinite, the largest double or 2.
// The column yields no link (781 counts the links), and the answer is the
// optimum of the network part: the program without column 2 (GLPK).  Its
// row activities stay numbers.
TEST_F(McfLpEntriesTest, DeclaredColumnsThatDoNotFitYieldNoLink) {
    const std::string data = ZTARBO_TEST_DATA;
    struct Case {
        const char *name;
        const char *file;
        double entry;  // replaces column 2's entry in row 1 unless 1
    };
    const Case cases[] = {
        {"two halves in one row", "lp-slot37-split-entry.txt", 1},
        {"not a number", "lp-slot37-nan-entry.txt", 1},
        {"plus infinity", "lp-slot37-nan-entry.txt", HUGE_VAL},
        {"minus infinity", "lp-slot37-nan-entry.txt", -HUGE_VAL},
        {"the largest double", "lp-slot37-nan-entry.txt", DBL_MAX},
        {"minus the largest double", "lp-slot37-nan-entry.txt", -DBL_MAX},
        {"two", "lp-slot37-nan-entry.txt", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Lp lp = readLpText(data + "/" + c.file);
        ASSERT_EQ(lp.cols(), 9);
        const size_t first = static_cast<size_t>(lp.beg[2]);
        if (c.entry != 1) lp.val[first] = c.entry;
        std::vector<int32_t> rows, cols;
        for (int32_t i = 0; i < lp.rows(); ++i) rows.push_back(i);
        for (int32_t j = 0; j < lp.cols(); ++j) cols.push_back(j);
        ASSERT_EQ(callBuildNet(lp, rows, cols, std::vector<int32_t>(rows.size(), 0),
                               std::vector<double>(rows.size(), 1.0)),
                  0u);
        const LpOutcome o = readLp(slots().resolveMcf(inst), lp);
        EXPECT_EQ(o.netRows, 5);
        EXPECT_EQ(o.netCols, 8);
        ASSERT_EQ(o.status, ZT_MCF_STATUS_OPTIMAL);
        Lp without = lp;
        without.cnt[2] = 0;
        without.ub[2] = 0;
        const GlpkAnswer g = glpkSolve(without, true);
        ASSERT_EQ(g.status, GLP_OPT);
        EXPECT_EQ(o.objective, g.objective);
        for (size_t i = 0; i < o.act.size(); ++i) EXPECT_TRUE(std::isfinite(o.act[i])) << i;
    }
}

TEST_F(McfLpEntriesTest, GraphSolveLeavesTheLpBasisOn) {
    Net net;
    net.n = 2;
    net.add(0, 1, 3.0);
    net.supply(0, 1);
    net.supply(1, -1);
    setInt(101, 1);
    ASSERT_EQ(solve(net).status, ZT_MCF_STATUS_OPTIMAL);
    EXPECT_FALSE(traced(u"Time in Basis Construction"));
    uint32_t skip = 9;
    slots().getIntOption(inst, 1611, &skip);
    EXPECT_EQ(skip, 0u);
    const Lp lp = transport();
    ASSERT_EQ(callSolve(lp), 0u);
    EXPECT_TRUE(traced(u"Time in Basis Construction"));
}

TEST_F(McfLpEntriesTest, BasisOfAnInfeasibleProgramWritesNothing) {
    Lp lp = transport();
    lp.rhs[1] = -3;
    ASSERT_EQ(callSolve(lp), 0u);
    ASSERT_EQ(status(), ZT_MCF_STATUS_INFEASIBLE);
    uint8_t cols[2] = {77, 77}, rows[2] = {77, 77};
    EXPECT_EQ(slots().getMcfBasis(inst, cols, rows), 0u);
    EXPECT_EQ(cols[0], 77);
    EXPECT_EQ(rows[1], 77);
}

// Every allocation of a split LP build, its solve, loads and exports may
// fail: the call answers 0x803fc002 (or succeeds), and whatever result is
// kept can still be read, loaded, solved again and asked for its basis.
TEST_F(McfLpEntriesTest, AllocationFailureSweep) {
    setInt(ZT_OPT_LOG_LEVEL, 0);
    Lp lp = transport();
    lp.addRow('G', 1);
    lp.addRow('L', 0);
    lp.addCol(1, -kLpInfinity, 0, {{3, 1}, {2, -1}});
    lp.addCol(2, 0, 4, {{2, 1}});
    int failed = 0;
    // What is kept is read (its first allocation refused at every 7th run),
    // loaded, solved again and asked for its basis.
    const auto useResult = [&](bool refuseReading) {
        if (inst->result == nullptr) return;
        std::vector<double> buf(8, 0.0);
        std::vector<uint8_t> cs(8, 0), rs(8, 0);
        host.faults().failAllocationAt = refuseReading ? 1 : -1;
        slots().getDoubleArray(inst, 1400, 8, buf.data());
        slots().getDoubleArray(inst, 1403, 8, buf.data());
        slots().getMcfBasis(inst, cs.data(), rs.data());
        host.faults().failAllocationAt = -1;
        const double costs[4] = {1, 1, 1, 1};
        slots().loadMcfData(inst, 1, 4, nullptr, costs);
        slots().resolveMcf(inst);
        slots().getMcfBasis(inst, cs.data(), rs.data());
    };
    faultsweep::failEachAllocation(
        host, {.stopAtFailure = true}, [&] { return callSolve(lp); },
        [&](int64_t k, uint32_t call) {
            ASSERT_TRUE(call == 0u || call == ZT_E_NOMEM) << k << " " << std::hex << call;
            failed += call == ZT_E_NOMEM;
            useResult(k % 7 == 0);
        },
        [&](uint32_t call) {
            EXPECT_EQ(call, 0u);
            useResult(false);
            ASSERT_EQ(callSolve(lp), 0u);
            useResult(true);
        });
    EXPECT_GT(failed, 10);
}

}  // namespace
}  // namespace mcftest
