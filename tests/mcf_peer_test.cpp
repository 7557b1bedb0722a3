// The flow against peer solvers on seeded random networks: LEMON's network
// simplex and GLPK's out-of-kilter method on integer data, GLPK's simplex
// on fractional data, ranged supplies and negative lower bounds, and links
// whose capacity lies within the pricing tolerance; every optimal answer
// also carries a dual certificate.
#include <algorithm>
#include <cmath>

#include "tests/support/mcf_fixture.h"
#include "tests/support/mcf_networks.h"
#include "tests/support/mcf_oracles.h"

namespace mcftest {
namespace {

class McfPeerTest : public McfFixture {
protected:
    void SetUp() override {
        McfFixture::SetUp();
        setInt(ZT_OPT_LOG_LEVEL, 0);
    }
    // Solves through slot 21, or slot 20 for odd seeds, on a fresh instance
    // state; answers what the module found.
    Outcome solveEither(const Net &net, uint32_t seed) {
        return (seed & 1u) != 0 ? solveGraph(net) : solve(net);
    }
    // Compares with a peer's answer.  A network that is infeasible and has a
    // negative cycle of uncapacitated links may be answered either way (the
    // simplex, like LEMON's, reports the cycle when it meets it first), so
    // an unbounded answer there is checked against the linear program.
    void expectAgrees(const Net &net, const PeerAnswer &peer, const Outcome &o, uint32_t seed,
                      double tol = 1e-6) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        ASSERT_EQ(o.call, 0u);
        if (peer.status == PeerStatus::Unbounded || o.status == ZT_MCF_STATUS_UNBOUNDED) {
            const PeerAnswer lp = glpkLp(net, false);
            if (lp.status == PeerStatus::Infeasible) {
                EXPECT_TRUE(o.status == ZT_MCF_STATUS_INFEASIBLE ||
                            o.status == ZT_MCF_STATUS_UNBOUNDED)
                    << "status " << o.status;
                return;
            }
        }
        switch (peer.status) {
        case PeerStatus::Optimal:
            ASSERT_EQ(o.status, ZT_MCF_STATUS_OPTIMAL);
            EXPECT_NEAR(o.objective, peer.objective, tol * (1.0 + std::fabs(peer.objective)));
            expectOptimalityCertificate(net, o, 1e-6);
            break;
        case PeerStatus::Infeasible: EXPECT_EQ(o.status, ZT_MCF_STATUS_INFEASIBLE); break;
        case PeerStatus::Unbounded: EXPECT_EQ(o.status, ZT_MCF_STATUS_UNBOUNDED); break;
        case PeerStatus::Failed: FAIL() << "the peer failed"; break;
        }
    }
};

TEST_F(McfPeerTest, BalancedIntegerNetworksMatchLemonAndOutOfKilter) {
    int optimal = 0, infeasible = 0;
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        const Net net = balancedIntegerNet(seed);
        const PeerAnswer lemon = lemonSolve(net, SupplyRule::GEQ);
        const Outcome o = solveEither(net, seed);
        expectAgrees(net, lemon, o, seed);
        if (lemon.status == PeerStatus::Optimal) {
            ++optimal;
            const PeerAnswer okalg = glpkOutOfKilter(net);
            ASSERT_EQ(okalg.status, PeerStatus::Optimal) << "seed " << seed;
            EXPECT_NEAR(okalg.objective, lemon.objective, 1e-9) << "seed " << seed;
        } else if (lemon.status == PeerStatus::Infeasible) {
            ++infeasible;
        }
    }
    // The family exercises both outcomes.
    EXPECT_GT(optimal, 100);
    EXPECT_GT(infeasible, 10);
}

TEST_F(McfPeerTest, OneSidedSuppliesMatchLemonsGeqAndLeq) {
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        const Net net = oneSidedNet(seed);
        const PeerAnswer lemon =
            lemonSolve(net, oneSidedIsGeq(seed) ? SupplyRule::GEQ : SupplyRule::LEQ);
        expectAgrees(net, lemon, solveEither(net, seed), seed);
    }
}

TEST_F(McfPeerTest, NegativeCyclesWithoutCapacityAreUnbounded) {
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        const Net net = negativeCycleNet(seed);
        const PeerAnswer lemon = lemonSolve(net, SupplyRule::GEQ);
        ASSERT_NE(lemon.status, PeerStatus::Optimal) << "seed " << seed;
        expectAgrees(net, lemon, solveEither(net, seed), seed);
    }
}

// Fractional costs, bounds and supplies, ranged supplies and negative lower
// bounds, against the linear program solved by GLPK.
TEST_F(McfPeerTest, FractionalRangedNetworksMatchGlpkSimplex) {
    int optimal = 0;
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        const Net net = fractionalRangedNet(seed);
        const PeerAnswer glpk = glpkLp(net, net.n <= 12);
        if (glpk.status == PeerStatus::Optimal) ++optimal;
        expectAgrees(net, glpk, solveEither(net, seed), seed, 1e-7);
    }
    EXPECT_GT(optimal, 40);
}

// Optimality tolerances: the default, and two below the rounding of a
// reduced cost (0 among them), where the pricing must never take a
// candidate of rounding size, or it pivots on rounding noise without end.
constexpr double kTolerances[] = {1e-6, 1e-15, 0.0};

// Links whose capacity (upper less lower bound) is at most the pricing
// tolerance, optTol / 10: an arc that leaves the tree at its upper bound
// must stay there, or it prices as attractive again and the simplex swaps
// two bases forever.  Every solve runs under a time limit.
TEST_F(McfPeerTest, LinksNarrowerThanTheToleranceEndAndMatchGlpk) {
    for (const double tol : kTolerances) {
        setDouble(ZT_MCF_OPT_OPT_TOL, tol);
        for (const NarrowCase &c : narrowCases()) {
            SCOPED_TRACE(::testing::Message() << c.what << ", tolerance " << tol);
            const Net net = narrowPath(c.lower, c.width);
            const PeerAnswer glpk = glpkLp(net, true);
            ASSERT_EQ(glpk.status, PeerStatus::Optimal);
            const Outcome o = solveWithin(net);
            ASSERT_EQ(o.status, ZT_MCF_STATUS_OPTIMAL);
            EXPECT_NEAR(o.objective, glpk.objective, 1e-9);
            expectOptimalityCertificate(net, o, 1e-9);
        }
    }
}

// A network whose first pricing pass ends a block on a candidate of
// rounding size: links of capacity 1e-7 to 1e-10 beside uncapacitated
// ones, ranged supplies, and a ring of dear links through node 7.
Net roundingCandidateNet() {
    Net net;
    net.n = 8;
    net.add(3, 5, -0.334, 0, 0.68);
    net.add(3, 0, 0.162, -2.628);
    net.add(4, 2, -0.139, 0, 1e-7);
    net.add(1, 4, 4.371);
    net.add(6, 4, -0.813, 0, 2.567);
    net.add(6, 4, 4.301, 0.733, 2.25);
    net.add(6, 5, 4.349, 0, 3e-8);
    net.add(2, 5, 1.007, 0, 1e-10);
    net.add(2, 5, -2.57, 0, 4.063);
    net.add(2, 6, 2.29);
    net.add(6, 0, -0.489, 0, 1e-7);
    net.add(4, 6, 4.334, 0.169, 0.1690000005);
    net.add(5, 0, -1.829, 0, 1.196);
    const int32_t ring[][2] = {{0, 7}, {7, 0}, {1, 7}, {7, 1}, {2, 7}, {7, 2}, {3, 7},
                               {7, 3}, {4, 7}, {7, 4}, {7, 5}, {6, 7}, {7, 6}};
    for (const auto &r : ring) net.add(r[0], r[1], 30.0);
    net.supply(1, 1.876);
    net.supply(3, -1.315, 1e20);
    net.supply(5, -1.025, 0.296);
    net.supply(6, -1.911, 1e20);
    return net;
}

TEST_F(McfPeerTest, RoundingSizeCandidatesNeverEnterThroughEitherSlot) {
    const Net net = roundingCandidateNet();
    const PeerAnswer glpk = glpkLp(net, true);
    ASSERT_EQ(glpk.status, PeerStatus::Optimal);
    for (const double tol : {1e-6, 1e-13, 1e-14, 1e-15, 0.0}) {
        setDouble(ZT_MCF_OPT_OPT_TOL, tol);
        for (const bool graph : {false, true}) {
            SCOPED_TRACE(::testing::Message()
                         << "tolerance " << tol << (graph ? ", slot 20" : ", slot 21"));
            const Outcome o = graph ? solveGraphWithin(net) : solveWithin(net);
            ASSERT_EQ(o.status, ZT_MCF_STATUS_OPTIMAL);
            EXPECT_NEAR(o.objective, glpk.objective, 1e-9);
            expectOptimalityCertificate(net, o, 1e-6);
        }
    }
}

// LEMON's simplex on the network in whole units of 1e-9 of flow and 1e-3
// of cost, where every value of the networks below is a whole number: an
// exact answer, where GLPK's floating-point simplex may cycle on links this
// narrow.
PeerAnswer lemonScaled(const Net &net) {
    constexpr double kFlowUnit = 1e9, kCostUnit = 1e3;
    Net whole = net;
    for (double &v : whole.lower) v = std::round(v * kFlowUnit);
    for (double &v : whole.upper)
        if (v < 1e20) v = std::round(v * kFlowUnit);
    for (double &v : whole.cost) v = std::round(v * kCostUnit);
    for (double &v : whole.supLo) v = std::round(v * kFlowUnit);
    PeerAnswer a = lemonSolve(whole, SupplyRule::GEQ);
    a.objective /= kFlowUnit * kCostUnit;
    return a;
}

// Random fractional networks with detours of two narrow links (capacity
// 1e-8 or 5e-8, at 0 or at a fractional lower bound) through a node of
// their own, beside a dearer wide link between the same ends; balanced
// supplies, so LEMON's lower bounds of the net outflows are equalities.
TEST_F(McfPeerTest, FractionalNetworksWithNarrowDetoursEndAndMatchLemon) {
    for (const double tol : kTolerances) {
        SCOPED_TRACE(::testing::Message() << "tolerance " << tol);
        setDouble(ZT_MCF_OPT_OPT_TOL, tol);
        int optimal = 0;
        for (uint32_t seed = 1; seed <= 150; ++seed) {
            const Net net = narrowDetourNet(seed);
            const PeerAnswer exact = lemonScaled(net);
            if (exact.status == PeerStatus::Optimal) ++optimal;
            expectAgrees(net, exact, solveWithin(net), seed, 1e-9);
            if (HasFatalFailure()) return;
        }
        EXPECT_GT(optimal, 50);
    }
}

}  // namespace
}  // namespace mcftest
