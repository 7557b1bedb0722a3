// The flow against peer solvers on seeded random networks: LEMON's network
// simplex and GLPK's out-of-kilter method on integer data, GLPK's simplex
// on fractional data, ranged supplies and negative lower bounds; every
// optimal answer also carries a dual certificate.
#include <cmath>

#include "mcf_fixture.h"
#include "mcf_oracles.h"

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
        if (peer.status == PeerStatus::Unbounded || o.status == zt::kMcfUnbounded) {
            const PeerAnswer lp = glpkLp(net, false);
            if (lp.status == PeerStatus::Infeasible) {
                EXPECT_TRUE(o.status == zt::kMcfInfeasible || o.status == zt::kMcfUnbounded)
                    << "status " << o.status;
                return;
            }
        }
        switch (peer.status) {
        case PeerStatus::Optimal:
            ASSERT_EQ(o.status, zt::kMcfOptimal);
            EXPECT_NEAR(o.objective, peer.objective, tol * (1.0 + std::fabs(peer.objective)));
            expectOptimalityCertificate(net, o, 1e-6);
            break;
        case PeerStatus::Infeasible: EXPECT_EQ(o.status, zt::kMcfInfeasible); break;
        case PeerStatus::Unbounded: EXPECT_EQ(o.status, zt::kMcfUnbounded); break;
        case PeerStatus::Failed: FAIL() << "the peer failed"; break;
        }
    }
};

RandomSpec sized(std::mt19937 &rng) {
    RandomSpec s;
    s.nodes = std::uniform_int_distribution<int32_t>(2, 40)(rng);
    s.links = std::uniform_int_distribution<int32_t>(1, 6 * s.nodes)(rng);
    s.supplyNodes = std::uniform_int_distribution<int32_t>(0, 1 + s.nodes / 3)(rng);
    return s;
}

TEST_F(McfPeerTest, BalancedIntegerNetworksMatchLemonAndOutOfKilter) {
    int optimal = 0, infeasible = 0;
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        std::mt19937 rng(seed);
        RandomSpec spec = sized(rng);
        const Net net = randomNet(rng, spec);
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
        std::mt19937 rng(1000 + seed);
        RandomSpec spec = sized(rng);
        spec.balanced = false;
        Net net = randomNet(rng, spec);
        const bool geq = seed % 2 == 0;
        // The supplies sum to a surplus s >= 0: GEQ reads them negated (net
        // outflow at least -b, sum -s <= 0), LEQ as they are (at most b).
        for (int32_t i = 0; i < net.n; ++i) {
            const auto u = static_cast<size_t>(i);
            if (geq) {
                net.supLo[u] = -net.supLo[u];
                net.supHi[u] = 1e20;
            } else {
                net.supHi[u] = net.supLo[u];
                net.supLo[u] = -1e20;
            }
        }
        const PeerAnswer lemon = lemonSolve(net, geq ? SupplyRule::GEQ : SupplyRule::LEQ);
        expectAgrees(net, lemon, solveEither(net, seed), seed);
    }
}

TEST_F(McfPeerTest, NegativeCyclesWithoutCapacityAreUnbounded) {
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        std::mt19937 rng(5000 + seed);
        Net net = randomNet(rng, sized(rng));
        // a cycle of uncapacitated links of negative total cost
        const int32_t len = std::uniform_int_distribution<int32_t>(1, std::min(net.n, 4))(rng);
        for (int32_t j = 0; j < len; ++j) net.add(j, (j + 1) % len, j == 0 ? -5 : 1, 0, 1e20);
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
        std::mt19937 rng(9000 + seed);
        RandomSpec spec = sized(rng);
        Net net = randomNet(rng, spec);
        std::uniform_real_distribution<double> frac(0.0, 1.0);
        for (int32_t k = 0; k < net.links(); ++k) {
            const auto u = static_cast<size_t>(k);
            net.cost[u] += std::round(frac(rng) * 1000) / 1000;
            if (frac(rng) < 0.2) net.lower[u] = -std::round(frac(rng) * 5000) / 1000;
            if (net.upper[u] < 1e20) net.upper[u] = std::max(net.lower[u], net.upper[u]) + frac(rng);
        }
        for (int32_t i = 0; i < net.n; ++i) {
            const auto u = static_cast<size_t>(i);
            const double r = frac(rng);
            net.supLo[u] += std::round(frac(rng) * 100) / 100;
            if (r < 0.2) net.supHi[u] = net.supLo[u] + std::round(frac(rng) * 500) / 100;
            else if (r < 0.3) net.supHi[u] = 1e20;
            else if (r < 0.4) net.supLo[u] = -1e20, net.supHi[u] = std::round(frac(rng) * 300) / 100;
            else net.supHi[u] = net.supLo[u];
        }
        const PeerAnswer glpk = glpkLp(net, net.n <= 12);
        if (glpk.status == PeerStatus::Optimal) ++optimal;
        expectAgrees(net, glpk, solveEither(net, seed), seed, 1e-7);
    }
    EXPECT_GT(optimal, 40);
}

}  // namespace
}  // namespace mcftest
