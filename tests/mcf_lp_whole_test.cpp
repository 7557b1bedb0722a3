// Linear programs whose data are whole numbers: every basic solution is
// whole, so an optimal answer (status 3 or 9) hands back whole column
// values, whole row activities and a whole objective, equal to the exact
// optimum (GLPK's exact simplex, its solution priced in 128 bits).  The
// programs are transportation problems with costs near 2^49, where the
// flow's start costs lie far beyond what a double carries exactly.
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "tests/support/mcf_lp_fixture.h"

namespace mcftest {
namespace {

std::string dataPath(const char *name) { return std::string(ZTARBO_TEST_DATA) + "/" + name; }

bool whole(double v) { return std::isfinite(v) && v == std::trunc(v); }

// A transportation program of the family the large-cost files come from:
// sources as 'L' rows (at most their supply leaves), sinks as 'E' or 'G'
// rows (their demand, written as a negative right-hand side), one column
// per route with +1 at its source and -1 at its sink.  Costs are small or
// within a few units of 2^49 either way; some routes have upper bounds,
// some are fixed, and some are written negated (an infinite lower bound,
// upper bound 0, the entries and the cost turned).
Lp transport2p49(uint32_t seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int sources = pick(60, 100), sinks = pick(2, 5);
    Lp lp;
    int supply = 0;
    for (int i = 0; i < sources; ++i) {
        const int s = pick(1, 9);
        supply += s;
        lp.addRow('L', s);
    }
    const int demand = supply * pick(40, 90) / 100 / sinks;
    for (int k = 0; k < sinks; ++k) lp.addRow(pick(0, 3) == 0 ? 'G' : 'E', -demand);
    const double bigs[] = {562950000000000.0, 562949950000000.0, 562949953421312.0,
                           562949953421311.0};
    for (int i = 0; i < sources; ++i) {
        const int routes = pick(1, 3);
        for (int r = 0; r < routes; ++r) {
            const int32_t sink = sources + pick(0, sinks - 1);
            double cost = pick(1, 30);
            if (pick(0, 3) == 0) cost = bigs[pick(0, 3)] * (pick(0, 4) == 0 ? -1 : 1);
            const int kind = pick(0, 9);
            if (kind == 0) {
                lp.addCol(-cost, -kLpInfinity, 0, {{i, -1}, {sink, 1}});
            } else if (kind == 1) {
                const double v = pick(0, 2);
                lp.addCol(cost, v, v, {{i, 1}, {sink, -1}});
            } else if (kind <= 4) {
                lp.addCol(cost, 0, pick(0, 9), {{i, 1}, {sink, -1}});
            } else {
                lp.addCol(cost, 0, kLpInfinity, {{i, 1}, {sink, -1}});
            }
        }
    }
    return lp;
}

class McfLpWholeTest : public McfLpFixture {
protected:
    void SetUp() override {
        McfLpFixture::SetUp();
        setInt(ZT_OPT_LOG_LEVEL, 0);
    }

    // Solves the program through slot 35 and through slots 36 and 39;
    // answers the number of answers with a solution that were not whole
    // (counted, and reported as failures when expect is set).
    int nonWholeAnswers(const Lp &lp, bool expect) {
        const GlpkAnswer exact = glpkSolve(lp, true);
        int bad = 0;
        for (const bool resolve : {false, true}) {
            SCOPED_TRACE(resolve ? "slots 36 and 39" : "slot 35");
            LpOutcome o;
            if (resolve) {
                EXPECT_EQ(callBuild(lp), 0u);
                o = readLp(withinTime([&] { return slots().resolveMcf(inst); }, 5.0), lp);
            } else {
                o = readLp(withinTime([&] { return callSolve(lp); }, 5.0), lp);
            }
            EXPECT_EQ(o.call, 0u);
            ++statuses[o.status];
            if (!zt::Mcf_HasSolution(o.status)) {
                if (expect) {
                    EXPECT_NE(exact.status, GLP_OPT) << "status " << o.status;
                }
                continue;
            }
            bool fine = whole(o.objective);
            for (double v : o.x) fine = fine && whole(v);
            for (double v : o.act) fine = fine && whole(v);
            if (expect) {
                EXPECT_TRUE(fine) << "status " << o.status;
                for (size_t j = 0; j < o.x.size(); ++j) {
                    EXPECT_TRUE(whole(o.x[j])) << "column " << j << " " << o.x[j];
                }
                for (size_t i = 0; i < o.act.size(); ++i) {
                    EXPECT_TRUE(whole(o.act[i])) << "row " << i << " " << o.act[i];
                }
                EXPECT_EQ(exact.status, GLP_OPT);
                EXPECT_EQ(o.objective, exact.objective);
            }
            bad += fine ? 0 : 1;
        }
        return bad;
    }
    std::map<int32_t, int> statuses;  // answers by status word
};

TEST_F(McfLpWholeTest, TransportationNear2To49AnswersWholeFlows) {
    const Lp lp = readMps(dataPath("lp-transport-2p49-seed24084.mps"));
    ASSERT_GT(lp.cols(), 0);
    nonWholeAnswers(lp, true);
}

TEST_F(McfLpWholeTest, GeneratedTransportationProgramsAnswerWholeFlows) {
    for (uint32_t seed : {3u, 11u, 29u, 47u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        nonWholeAnswers(transport2p49(seed), true);
    }
}

// A fixed column (both bounds 2) sits at both bounds, so its reduced cost
// may have either sign: the flow is optimal (status 3), not optimal only
// within relaxed tolerances.  The transportation programs above fix many
// columns whose costs lie near 2^49.
TEST_F(McfLpWholeTest, FixedColumnsKeepTheAnswerOptimal) {
    for (const double fixedCost : {-100.0, 100.0, -562949953421312.0}) {
        SCOPED_TRACE(fixedCost);
        Lp lp;
        lp.addRow('E', 5);
        lp.addRow('E', -5);
        lp.addCol(1, 0, 10, {{0, 1}, {1, -1}});
        lp.addCol(fixedCost, 2, 2, {{0, 1}, {1, -1}});
        const LpOutcome o = solveLp(lp);
        EXPECT_EQ(o.status, ZT_MCF_STATUS_OPTIMAL);
        EXPECT_EQ(o.objective, 3 + 2 * fixedCost);
    }
}

// The whole family at once, for a sweep by hand (not part of the suite):
// counts the answers with a solution that were not whole.
TEST_F(McfLpWholeTest, DISABLED_SweepOfSixtyPrograms) {
    int bad = 0, programs = 0;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        bad += nonWholeAnswers(transport2p49(seed), true) != 0 ? 1 : 0;
        ++programs;
    }
    std::printf("programs %d, with an answer not whole %d; answers by status:", programs, bad);
    for (const auto &[status, count] : statuses) std::printf(" %d: %d", status, count);
    std::printf("\n");
}

}  // namespace
}  // namespace mcftest
