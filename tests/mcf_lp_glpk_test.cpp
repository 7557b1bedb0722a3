// Linear programs whose rows are networks after scaling and reflection,
// solved through slot 35 and by GLPK's simplex: the objectives agree, so do
// infeasible and unbounded programs; the module's duals satisfy
// d_j = c_j - sum_i a_ij y_i on every column, scaled rows included; and its
// basis statuses, loaded into GLPK, are accepted by glp_warm_up, give
// GLPK's duals equal to the module's and leave glp_simplex nothing to do.
// Where the extraction keeps only part of the rows, the flow solves the
// kept rows with the columns that touch them, as GLPK does.
#include <cmath>
#include <string>
#include <utility>

#include "tests/support/mcf_lp_fixture.h"

namespace mcftest {
namespace {

class McfLpGlpkTest : public McfLpFixture {
protected:
    int32_t partial = 0;
    int32_t noBasis = 0;
    void SetUp() override {
        McfLpFixture::SetUp();
        setInt(100, 0);  // quiet journal
    }

    // A construction that found no basis did so because its last join
    // needed a shift of potentials that neither side could take, never for
    // want of a candidate: solved again with tracing, it says so, and it
    // reports the missing basis.
    void expectRefusedShift(const Lp &lp) {
        journal->clear();
        setInt(ZT_OPT_LOG_LEVEL, 2);
        setInt(101, 2);
        EXPECT_EQ(callSolve(lp), 0u);
        std::u16string last;
        for (const std::u16string &line : traceLines())
            if (line.rfind(u"canShift=", 0) == 0) last = line;
        EXPECT_EQ(last.rfind(u"canShift=0", 0), 0u);
        EXPECT_EQ(messages(0x82fff263u).size(), 1u);
        setInt(101, 0);
        setInt(ZT_OPT_LOG_LEVEL, 0);
        journal->clear();
    }

    // The kept rows with the columns that touch them, as GLPK solves them:
    // the flow's status and objective are that program's.
    void expectRelaxationSolved(const Lp &lp, const LpOutcome &o, bool exact) {
        const zt::MCF *m = result();
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->nNetRows, o.netRows);
        if (o.netRows == 0) return;
        std::vector<int32_t> keptAs(static_cast<size_t>(lp.rows()), -1);
        Lp kept;
        for (int32_t i = 0; i < m->nNetRows; ++i) {
            const auto r = static_cast<size_t>(m->netToLpRowInd[i]);
            keptAs[r] = kept.addRow(static_cast<char>(lp.sense[r]), lp.rhs[r], lp.range[r]);
        }
        for (int32_t j = 0; j < lp.cols(); ++j) {
            const auto c = static_cast<size_t>(j);
            std::vector<std::pair<int32_t, double>> entries;
            for (int32_t e = lp.beg[c]; e < lp.beg[c] + lp.cnt[c]; ++e) {
                const int32_t row = keptAs[static_cast<size_t>(lp.ind[static_cast<size_t>(e)])];
                if (row >= 0) entries.emplace_back(row, lp.val[static_cast<size_t>(e)]);
            }
            if (!entries.empty()) kept.addCol(lp.cost[c], lp.lb[c], lp.ub[c], entries);
        }
        const GlpkAnswer g = glpkSolve(kept, exact);
        if (g.status == GLP_NOFEAS) {
            EXPECT_EQ(o.status, ZT_MCF_STATUS_INFEASIBLE);
        } else if (g.status == GLP_UNBND) {
            EXPECT_EQ(o.status, ZT_MCF_STATUS_UNBOUNDED);
        } else {
            EXPECT_EQ(g.status, GLP_OPT);
            EXPECT_EQ(o.status, ZT_MCF_STATUS_OPTIMAL);
            EXPECT_NEAR(o.objective, g.objective, 1e-6 * (1.0 + std::fabs(g.objective)));
        }
    }

    // One program against GLPK; answers whether it was optimal.
    bool check(const Lp &lp, bool exact, const std::string &what) {
        SCOPED_TRACE(what);
        const GlpkAnswer g = glpkSolve(lp, exact);
        EXPECT_NE(g.status, 0);
        const LpOutcome o = solveLp(lp);
        EXPECT_EQ(o.call, 0u);
        // The extraction is a heuristic: where it keeps fewer rows than the
        // program has, the flow solves the relaxation of the kept rows.
        if (o.netRows >= 0 && o.netRows < lp.rows()) {
            ++partial;
            expectRelaxationSolved(lp, o, exact);
            return false;
        }
        if (g.status == GLP_NOFEAS) {
            EXPECT_EQ(o.status, ZT_MCF_STATUS_INFEASIBLE);
            return false;
        }
        if (g.status == GLP_UNBND) {
            EXPECT_EQ(o.status, ZT_MCF_STATUS_UNBOUNDED);
            return false;
        }
        EXPECT_EQ(g.status, GLP_OPT);
        EXPECT_EQ(o.status, ZT_MCF_STATUS_OPTIMAL);
        if (o.status != ZT_MCF_STATUS_OPTIMAL) return false;
        const double tol = 1e-6 * (1.0 + std::fabs(g.objective));
        EXPECT_NEAR(o.objective, g.objective, tol);
        EXPECT_EQ(o.netRows, lp.rows());
        EXPECT_EQ(o.netCols, lp.cols());
        // primal feasibility and the row activities
        double objective = 0.0;
        for (int32_t j = 0; j < lp.cols(); ++j) {
            const auto k = static_cast<size_t>(j);
            EXPECT_GE(o.x[k], lp.lb[k] - 1e-6) << "column " << j;
            EXPECT_LE(o.x[k], lp.ub[k] + 1e-6) << "column " << j;
            objective += lp.cost[k] * o.x[k];
        }
        EXPECT_NEAR(objective, g.objective, tol);
        std::vector<double> act(static_cast<size_t>(lp.rows()), 0.0);
        for (int32_t j = 0; j < lp.cols(); ++j)
            for (int32_t e = lp.beg[static_cast<size_t>(j)];
                 e < lp.beg[static_cast<size_t>(j)] + lp.cnt[static_cast<size_t>(j)]; ++e)
                act[static_cast<size_t>(lp.ind[static_cast<size_t>(e)])] +=
                    lp.val[static_cast<size_t>(e)] * o.x[static_cast<size_t>(j)];
        for (int32_t i = 0; i < lp.rows(); ++i)
            EXPECT_NEAR(o.act[static_cast<size_t>(i)], act[static_cast<size_t>(i)], 1e-9)
                << "row " << i;
        // the duals price every column at its reduced cost
        const std::vector<double> d = reducedCostsOf(lp, o.y);
        for (int32_t j = 0; j < lp.cols(); ++j)
            EXPECT_NEAR(o.d[static_cast<size_t>(j)], d[static_cast<size_t>(j)], 1e-6)
                << "column " << j;
        // the basis warm-starts GLPK; a construction that finds no basis
        // without moving the potentials it must keep says so (60)
        if (o.basisCall == ZT_E_NOBASIS) {
            ++noBasis;
            expectRefusedShift(lp);
            return true;
        }
        EXPECT_EQ(o.basisCall, 0u);
        int32_t basics = 0;
        for (uint8_t s : o.colStat) basics += s == 2;
        for (uint8_t s : o.rowStat) basics += s == 2;
        EXPECT_EQ(basics, lp.rows());
        const WarmStart w = glpkFromBasis(lp, o.colStat, o.rowStat);
        EXPECT_EQ(w.warmUp, 0);
        if (w.warmUp != 0) return true;
        for (int32_t i = 0; i < lp.rows(); ++i)
            EXPECT_NEAR(w.y[static_cast<size_t>(i)], o.y[static_cast<size_t>(i)], 1e-6)
                << "dual of row " << i;
        for (int32_t j = 0; j < lp.cols(); ++j) {
            EXPECT_NEAR(w.d[static_cast<size_t>(j)], o.d[static_cast<size_t>(j)], 1e-6)
                << "reduced cost of column " << j;
            EXPECT_NEAR(w.x[static_cast<size_t>(j)], o.x[static_cast<size_t>(j)], 1e-6)
                << "value of column " << j;
        }
        EXPECT_EQ(w.iterations, 0);
        EXPECT_EQ(w.status, GLP_OPT);
        return true;
    }
};

// A family of programs with the counts its fixed seeds give: programs
// solved to optimality with every row kept, programs whose extraction kept
// only part of the rows, and optimal programs whose basis construction
// found no basis.  A change in the extraction or the basis construction
// moves them and must be looked at.
struct Family {
    const char *name;
    LpSpec spec;
    int32_t seeds;
    bool exact;
    int32_t optimal, partial, noBasis;
};

TEST_F(McfLpGlpkTest, RandomNetworkProgramsAgreeWithGlpk) {
    const Family families[] = {
        {"pure network",
         {6, 14, false, false, false, false, false, false, false},
         30,
         false,
         30,
         0,
         0},
        {"scaled and reflected rows",
         {7, 16, true, true, false, false, false, false, false},
         30,
         false,
         23,
         7,
         0},
        {"inequality and ranged rows",
         {7, 16, true, true, false, false, true, true, false},
         30,
         false,
         26,
         4,
         0},
        {"negated columns",
         {6, 14, true, true, true, false, true, true, false},
         30,
         false,
         23,
         7,
         0},
        {"one-ended columns",
         {6, 14, true, true, true, true, true, true, false},
         30,
         false,
         29,
         1,
         0},
        {"fractional, exact",
         {5, 10, true, true, true, false, true, true, true},
         20,
         true,
         18,
         2,
         1},
        {"larger, equality rows",
         {40, 160, false, false, true, true, false, false, false},
         10,
         false,
         10,
         0,
         0},
    };
    for (const Family &f : families) {
        int32_t optimal = 0;
        partial = 0;
        noBasis = 0;
        for (int32_t seed = 0; seed < f.seeds; ++seed) {
            std::mt19937 rng(static_cast<uint32_t>(1000 * seed + 17));
            const Lp lp = randomLp(rng, f.spec);
            optimal += check(lp, f.exact, std::string(f.name) + " seed " + std::to_string(seed));
            if (HasFailure()) return;
        }
        EXPECT_EQ(optimal, f.optimal) << f.name;
        EXPECT_EQ(partial, f.partial) << f.name;
        EXPECT_EQ(noBasis, f.noBasis) << f.name;
    }
}

// A pure network whose last join in the basis construction ties the
// root's component to another one: the potentials that move are the other
// component's, so GLPK's duals from the basis are the module's.
TEST_F(McfLpGlpkTest, BasisJoinNeverMovesTheRootComponent) {
    std::mt19937 rng(1000 * 142 + 17);
    const Lp lp = randomLp(rng, LpSpec{6, 14, false, false, false, false, false, false, false});
    EXPECT_TRUE(check(lp, false, "pure network seed 142"));
}

// Columns whose bounds lie closer than the pricing tolerance (optTol / 10)
// end through the solve (slot 35) and through a build and re-solve (slots
// 36 and 39), each under a time limit, at GLPK's optimum.  The basis
// construction takes columns narrower than its own tolerance as fixed and
// may leave one at a bound whose reduced cost has the other sign, which
// the verification then reports (status 9): the solution stands either way.
TEST_F(McfLpGlpkTest, ColumnsNarrowerThanTheToleranceEnd) {
    for (const auto &[lower, width] : {std::pair{0.0, 1e-8}, std::pair{2.0, 5e-8}}) {
        SCOPED_TRACE(::testing::Message() << "bounds [" << lower << ", +" << width << "]");
        // two narrow columns in a path beside a dearer wide one
        Lp lp;
        for (const double b : {1.0 + lower, 0.0, -1.0 - lower}) lp.addRow('E', b);
        lp.addCol(1.0, lower, lower + width, {{0, 1.0}, {1, -1.0}});
        lp.addCol(1.0, lower, lower + width, {{1, 1.0}, {2, -1.0}});
        lp.addCol(5.0, 0.0, 10.0, {{0, 1.0}, {2, -1.0}});
        const GlpkAnswer g = glpkSolve(lp, true);
        ASSERT_EQ(g.status, GLP_OPT);
        const LpOutcome solved = readLp(withinTime([&] { return callSolve(lp); }), lp);
        ASSERT_TRUE(zt::Mcf_HasSolution(solved.status)) << solved.status;
        EXPECT_NEAR(solved.objective, g.objective, 1e-9);
        ASSERT_EQ(callBuild(lp), 0u);
        const LpOutcome resolved = readLp(withinTime([&] { return slots().resolveMcf(inst); }), lp);
        ASSERT_TRUE(zt::Mcf_HasSolution(resolved.status)) << resolved.status;
        EXPECT_NEAR(resolved.objective, g.objective, 1e-9);
        for (int32_t j = 0; j < lp.cols(); ++j)
            EXPECT_NEAR(resolved.x[static_cast<size_t>(j)], g.x[static_cast<size_t>(j)], 1e-9);
    }
}

}  // namespace
}  // namespace mcftest
