// Flows whose costs come close to the largest magnitude the build accepts
// (about 2^49, so that the artificial start basis costs far above 2^53):
// an answer of optimal is the optimum of the data as given, checked
// against LEMON's network simplex on 64-bit integers and by complementary
// slackness on the module's own duals; for a transportation program,
// against GLPK's exact simplex and the basis GLPK warm-starts from.  Where
// the potentials themselves lie beyond what a double carries, the solve
// says it could not prove optimality.
#include <glpk.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>

#include "tests/support/fault_sweep.h"
#include "tests/support/mcf_fixture.h"
#include "tests/support/mcf_lp_fixture.h"
#include "tests/support/mcf_networks.h"
#include "tests/support/mcf_oracles.h"

namespace mcftest {
namespace {

std::string dataPath(const char *name) { return std::string(ZTARBO_TEST_DATA) + "/" + name; }

class McfLargeCostTest : public McfLpFixture {
protected:
    void SetUp() override {
        McfLpFixture::SetUp();
        setInt(ZT_OPT_LOG_LEVEL, 0);
    }

    // Complementary slackness on the module's duals, in long double so that
    // the reduced costs of these whole-number data come out exact: a link
    // above its lower bound prices at or below zero, one below its upper
    // bound at or above; the flow meets the bounds and the supply ranges.
    static void expectExactCertificate(const Net &net, const Outcome &o) {
        ASSERT_EQ(o.flow.size(), static_cast<size_t>(net.links()));
        ASSERT_EQ(o.dual.size(), static_cast<size_t>(net.n));
        std::vector<long double> outflow(static_cast<size_t>(net.n), 0.0L);
        for (size_t k = 0; k < o.flow.size(); ++k) {
            const double x = o.flow[k];
            EXPECT_GE(x, net.lower[k]) << "link " << k;
            EXPECT_LE(x, net.upper[k]) << "link " << k;
            outflow[static_cast<size_t>(net.tail[k])] += x;
            outflow[static_cast<size_t>(net.head[k])] -= x;
            const long double d = static_cast<long double>(net.cost[k]) -
                                  o.dual[static_cast<size_t>(net.tail[k])] +
                                  o.dual[static_cast<size_t>(net.head[k])];
            if (x > net.lower[k]) {
                EXPECT_LE(d, 0.0L) << "link " << k << " above its lower bound";
            }
            if (x < net.upper[k]) {
                EXPECT_GE(d, 0.0L) << "link " << k << " below its upper bound";
            }
        }
        for (size_t i = 0; i < outflow.size(); ++i) {
            EXPECT_GE(outflow[i], net.supLo[i]) << "node " << i;
            EXPECT_LE(outflow[i], net.supHi[i]) << "node " << i;
        }
    }
};

// Two networks whose optimum uses no link near 2^49 while many links cost
// that much; through the network arrays and through a graph.
TEST_F(McfLargeCostTest, NetworksNear2To49AreSolvedToTheirOptimum) {
    const struct {
        const char *file;
        double optimum;
    } cases[] = {{"mcf-costs-2p49-a.txt", 7564.0}, {"mcf-costs-2p49-b.txt", 12755.0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const Net net = readNet(dataPath(c.file));
        ASSERT_GT(net.links(), 0);
        const PeerAnswer lemon = lemonSolve(net, SupplyRule::LEQ);
        ASSERT_EQ(lemon.status, PeerStatus::Optimal);
        EXPECT_EQ(lemon.objective, c.optimum);
        for (const bool graph : {false, true}) {
            SCOPED_TRACE(graph ? "graph" : "arrays");
            const Outcome o = graph ? solveGraphWithin(net) : solveWithin(net);
            ASSERT_EQ(o.call, 0u);
            ASSERT_EQ(o.status, ZT_MCF_STATUS_OPTIMAL);
            EXPECT_EQ(o.objective, c.optimum);
            expectExactCertificate(net, o);
        }
    }
}

// A transportation program with costs near 2^49 through slot 35: the
// objective is GLPK's exact one, the duals price every basic column at
// zero and every other column that is not fixed with the sign of its
// bound, and GLPK
// warm-started from the exported basis has nothing left to do.
TEST_F(McfLargeCostTest, TransportationProgramNear2To49ExportsAnOptimalBasis) {
    const Lp lp = readMps(dataPath("lp-transport-2p49.mps"));
    ASSERT_EQ(lp.rows(), 106);
    ASSERT_EQ(lp.cols(), 189);
    const GlpkAnswer exact = glpkSolve(lp, true);
    ASSERT_EQ(exact.status, GLP_OPT);
    const LpOutcome o = solveLp(lp);
    ASSERT_EQ(o.call, 0u);
    // A fixed column may price either way; its state reads "lower" whatever
    // the sign, which the flow's own check relaxes to 9.
    ASSERT_TRUE(zt::Mcf_HasSolution(o.status)) << o.status;
    ASSERT_EQ(o.netRows, lp.rows());
    EXPECT_EQ(o.objective, exact.objective);
    ASSERT_EQ(o.basisCall, 0u);
    EXPECT_EQ(basicCount(o), lp.rows());
    const std::vector<double> d = reducedCostsOf(lp, o.y);
    for (int32_t j = 0; j < lp.cols(); ++j) {
        const auto k = static_cast<size_t>(j);
        if (o.colStat[k] != 2 && lp.lb[k] == lp.ub[k]) continue;
        switch (o.colStat[k]) {
        case 2: EXPECT_EQ(d[k], 0.0) << "basic column " << j; break;
        case 8: EXPECT_GE(d[k], 0.0) << "column " << j << " at its lower bound"; break;
        case 4: EXPECT_LE(d[k], 0.0) << "column " << j << " at its upper bound"; break;
        default: ADD_FAILURE() << "column " << j << " status " << int{o.colStat[k]};
        }
    }
    const WarmStart w = glpkFromBasis(lp, o.colStat, o.rowStat);
    ASSERT_EQ(w.warmUp, 0);
    EXPECT_EQ(w.status, GLP_OPT);
    EXPECT_EQ(w.iterations, 0);
}

// A chain of links costing 1e15 - 1 each, and the same links back: the
// potentials differ by that cost from node to node.  On
// six links they stay below 2^53 and the flow is proved optimal; on forty
// they span far more than a double carries to the unit, and the solve
// answers that it could not prove the flow (status 17 and its note)
// instead of claiming it, through every solve entry.
TEST_F(McfLargeCostTest, PotentialsBeyond2To53AreNotClaimedOptimal) {
    const double c = 1e15 - 1.0;
    for (const int32_t links : {6, 40}) {
        SCOPED_TRACE(links);
        Net net;
        net.n = links + 1;
        for (int32_t k = 0; k < links; ++k) net.add(k, k + 1, c, 0.0, 3.0);
        for (int32_t k = 0; k < links; ++k) net.add(k + 1, k, c, 0.0, 3.0);
        net.supply(0, 1.0);
        net.supply(links, -1.0);
        journal->clear();
        setInt(ZT_OPT_LOG_LEVEL, 1);
        const Outcome o = solveWithin(net);
        ASSERT_EQ(o.call, 0u);
        if (links == 6) {
            EXPECT_EQ(o.status, ZT_MCF_STATUS_OPTIMAL);
            EXPECT_EQ(o.objective, links * c);
            EXPECT_TRUE(messages(0x82fff268u).empty());
        } else {
            EXPECT_EQ(o.status, ZT_MCF_STATUS_VERIFY_FAILED);
            EXPECT_EQ(messages(0x82fff268u).size(), 1u);
        }
        // The same network as a program of 'E' rows, solved through slot
        // 35 and through slots 36 and 39, answers the same with the same
        // note.
        Lp lp;
        for (int32_t i = 0; i < net.n; ++i) lp.addRow('E', net.supLo[static_cast<size_t>(i)]);
        for (int32_t k = 0; k < net.links(); ++k) {
            const auto at = static_cast<size_t>(k);
            lp.addCol(net.cost[at], net.lower[at], net.upper[at],
                      {{net.tail[at], 1.0}, {net.head[at], -1.0}});
        }
        for (const bool resolve : {false, true}) {
            SCOPED_TRACE(resolve ? "slots 36 and 39" : "slot 35");
            journal->clear();
            const LpOutcome p = readLp(withinTime([&] {
                                           if (!resolve) return callSolve(lp);
                                           const uint32_t built = callBuild(lp);
                                           return built != 0u ? built : slots().resolveMcf(inst);
                                       }),
                                       lp);
            ASSERT_EQ(p.call, 0u);
            EXPECT_EQ(p.status, o.status);
            EXPECT_EQ(messages(0x82fff268u).size(), links == 6 ? 0u : 1u);
        }
    }
}

// Programs of network rows with costs 1e15 - k, a third of the rows times
// -1 and negated columns, where the objective's partial sums pass 2^53:
// through slot 35 and through slots 36 and 39, each answers optimal (3 or
// 9) with the objective of the optimum, which is also the cost of the
// columns handed back, both summed exactly here.  The optimum is the cost of
// GLPK's exact solution summed in long double (exact for these whole
// numbers): GLPK's own objective is a sum in doubles.
TEST_F(McfLargeCostTest, ProgramsWithCostsNear1e15AnswerTheCostOfTheirSolution) {
    auto costOf = [](const Lp &lp, const std::vector<double> &x) {
        long double sum = 0.0L;
        for (size_t j = 0; j < x.size(); ++j) sum += static_cast<long double>(lp.cost[j]) * x[j];
        return sum;
    };
    for (const char *file : {"repro-lp-costs-1e15-gap.txt", "repro-lp-near-1e15-status9-gap.txt"}) {
        SCOPED_TRACE(file);
        const Lp lp = readLpText(dataPath(file));
        const GlpkAnswer exact = glpkSolve(lp, true);
        ASSERT_EQ(exact.status, GLP_OPT);
        const long double optimum = costOf(lp, exact.x);
        for (const bool resolve : {false, true}) {
            SCOPED_TRACE(resolve ? "slots 36 and 39" : "slot 35");
            const LpOutcome o = readLp(withinTime([&] {
                                           if (!resolve) return callSolve(lp);
                                           const uint32_t built = callBuild(lp);
                                           return built != 0u ? built : slots().resolveMcf(inst);
                                       }),
                                       lp);
            ASSERT_EQ(o.call, 0u);
            ASSERT_EQ(o.netRows, lp.rows());
            ASSERT_TRUE(zt::Mcf_HasSolution(o.status)) << o.status;
            EXPECT_EQ(static_cast<long double>(o.objective), optimum);
            EXPECT_EQ(costOf(lp, o.x), static_cast<long double>(o.objective));
        }
    }
}

// Networks whose magnitudes lie far above what the starting basis's
// artificial cost leaves room for in a double: fractional costs near 1e11,
// whole costs near 2^44 and 1e12, supplies near 1e15 whose sum is exact
// only in whole numbers.  Each ends by itself (the limit only guards a
// loop) with the status and optimum of an exact peer: LEMON on 64-bit
// integers, GLPK's exact simplex for the fractional costs.  The supplies
// near 1e15 are feasible, but their only optimal flow sends their odd sum
// of 10999999999991533 over one link, which no double holds: the solve
// says it could not prove a flow rather than claim one or call it
// infeasible.
TEST_F(McfLargeCostTest, LargeMagnitudeNetworksEndWithTheExactAnswer) {
    const struct {
        const char *file;
        bool fractional;
        bool carried;  // whether doubles hold the optimal flow
    } cases[] = {{"repro-frac-thirds-1e9-cycling.txt", true, true},
                 {"repro-int-2p44-infeasible-cycling.txt", false, true},
                 {"repro-supply-sum-2p53.txt", false, false},
                 {"repro-mixed-zero-cycle-unbounded.txt", false, true}};
    int32_t mostPivots = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const Net net = readNet(dataPath(c.file));
        ASSERT_GT(net.links(), 0);
        const PeerAnswer peer = c.fractional ? glpkLp(net, true) : lemonSolve(net, SupplyRule::LEQ);
        ASSERT_NE(peer.status, PeerStatus::Failed);
        for (const bool graph : {false, true}) {
            SCOPED_TRACE(graph ? "graph" : "arrays");
            journal->clear();
            setInt(ZT_OPT_LOG_LEVEL, 1);
            const Outcome o = graph ? solveGraphWithin(net, 3.0) : solveWithin(net, 3.0);
            ASSERT_EQ(o.call, 0u);
            mostPivots = std::max(mostPivots, o.iterations);
            if (peer.status == PeerStatus::Infeasible) {
                EXPECT_EQ(o.status, ZT_MCF_STATUS_INFEASIBLE);
                continue;
            }
            ASSERT_EQ(peer.status, PeerStatus::Optimal);
            if (!c.carried) {
                EXPECT_EQ(o.status, ZT_MCF_STATUS_VERIFY_FAILED);
                EXPECT_EQ(messages(0x82fff268u).size(), 1u);
                continue;
            }
            EXPECT_EQ(o.status, ZT_MCF_STATUS_OPTIMAL) << o.iterations << " pivots";
            if (o.status != ZT_MCF_STATUS_OPTIMAL) continue;
            // the sum of the flows' costs, rounded as a double rounds it
            EXPECT_NEAR(o.objective, peer.objective, 4e-16 * std::fabs(peer.objective));
            if (!c.fractional) {
                EXPECT_EQ(o.objective, peer.objective);
                expectExactCertificate(net, o);
            }
        }
    }
    RecordProperty("most_pivots", mostPivots);
}

// Programs with costs near 1e15 and transportation programs near 2^49,
// through slot 35 and through slots 36 and 39: each answers GLPK's exact
// status (one of them is unbounded), and an answer of optimal has GLPK's
// exact optimum.
TEST_F(McfLargeCostTest, LargeCostProgramsAnswerTheExactOptimum) {
    const struct {
        const char *file;
        bool mps;
    } cases[] = {{"repro-lp-costs-1e15-unbounded.txt", false},
                 {"lp-transport-2p49-seed24123.mps", true},
                 {"lp-transport-2p49-seed24090.mps", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const Lp lp = c.mps ? readMps(dataPath(c.file)) : readLpText(dataPath(c.file));
        ASSERT_GT(lp.cols(), 0);
        const GlpkAnswer exact = glpkSolve(lp, true);
        ASSERT_TRUE(exact.status == GLP_OPT || exact.status == GLP_UNBND) << exact.status;
        for (const bool resolve : {false, true}) {
            SCOPED_TRACE(resolve ? "slots 36 and 39" : "slot 35");
            LpOutcome o;
            if (resolve) {
                ASSERT_EQ(callBuild(lp), 0u);
                o = readLp(withinTime([&] { return slots().resolveMcf(inst); }, 3.0), lp);
            } else {
                o = readLp(withinTime([&] { return callSolve(lp); }, 3.0), lp);
            }
            ASSERT_EQ(o.call, 0u);
            if (exact.status == GLP_UNBND) {
                EXPECT_EQ(o.status, ZT_MCF_STATUS_UNBOUNDED);
                continue;
            }
            EXPECT_TRUE(zt::Mcf_HasSolution(o.status)) << o.status;
            if (!zt::Mcf_HasSolution(o.status)) continue;
            EXPECT_EQ(o.objective, exact.objective) << o.status;
        }
    }
}

// Random networks of up to 300 nodes whose costs are scaled to large
// magnitudes: thirds of 1e9 and sevenths of 1e10 (against GLPK's exact
// simplex), whole multiples of 2^44 and costs up to 1e15 with mixed signs
// (against LEMON on 64-bit integers, balanced supplies).  Every solve ends
// by itself with the peer's status, and an optimum with the peer's value.
TEST_F(McfLargeCostTest, ScaledRandomNetworksAnswerAsTheExactPeers) {
    std::mt19937 rng(12345);
    for (int32_t round = 0; round < 120; ++round) {
        const int32_t scaling = round % 4;
        RandomSpec spec;
        spec.nodes = 5 + static_cast<int32_t>(rng() % 300);
        spec.links = spec.nodes * (2 + static_cast<int32_t>(rng() % 4));
        spec.maxCost = 50;
        spec.negativeCostShare = 0.4;
        spec.balanced = scaling >= 2 || rng() % 4 != 0;
        Net net = randomNet(rng, spec);
        const double factor =
            std::array{1e9 / 3.0, 1e10 / 7.0, 0x1p44, 2e13}[static_cast<size_t>(scaling)];
        for (double &c : net.cost) {
            c *= factor;
            if (scaling >= 2) c = std::clamp(std::round(c) + (c != 0.0), -1e15, 1e15);
        }
        SCOPED_TRACE(testing::Message() << "round " << round);
        const PeerAnswer peer = scaling < 2 ? glpkLp(net, true) : lemonSolve(net, SupplyRule::LEQ);
        ASSERT_NE(peer.status, PeerStatus::Failed);
        const Outcome o = solveWithin(net, 3.0);
        ASSERT_EQ(o.call, 0u);
        switch (peer.status) {
        case PeerStatus::Infeasible: EXPECT_EQ(o.status, ZT_MCF_STATUS_INFEASIBLE); break;
        case PeerStatus::Unbounded: EXPECT_EQ(o.status, ZT_MCF_STATUS_UNBOUNDED); break;
        default:
            EXPECT_TRUE(zt::Mcf_HasSolution(o.status)) << o.status;
            EXPECT_NEAR(o.objective, peer.objective, 1e-12 * std::fabs(peer.objective) + 1e-6);
        }
    }
}

// The two-phase run's work array on a network of costs near 1e15: every
// allocation failing in turn answers 0x803fc002 or, once none fails, the
// optimum.
TEST_F(McfLargeCostTest, TwoPhaseRunSurvivesEachAllocationFailing) {
    const double c = 1e15 - 1.0;
    Net net;
    net.n = 7;
    for (int32_t k = 0; k < 6; ++k) net.add(k, k + 1, c, 0.0, 3.0);
    for (int32_t k = 0; k < 6; ++k) net.add(k + 1, k, c, 0.0, 3.0);
    net.supply(0, 1.0);
    net.supply(6, -1.0);
    NetArrays *na = nullptr;
    const int64_t faulted = faultsweep::failEachAllocation(
        host, {.setup = [&] { na = toArrays(net); }, .stopAtFailure = true},
        [&] { return slots().solveNetwork(inst, na); },
        [&](int64_t k, uint32_t call) {
            EXPECT_TRUE(call == 0u || call == ZT_E_NOMEM) << k << " " << std::hex << call;
            if (call == 0u) {
                EXPECT_EQ(read(0).status, ZT_MCF_STATUS_OPTIMAL) << k;
            }
        },
        [&](uint32_t call) {
            ASSERT_EQ(call, 0u);
            const Outcome o = read(0);
            EXPECT_EQ(o.status, ZT_MCF_STATUS_OPTIMAL);
            EXPECT_EQ(o.objective, 6 * c);
        });
    EXPECT_GT(faulted, 5);
}

}  // namespace
}  // namespace mcftest
