// The flow against peer solvers on seeded random networks: LEMON's network
// simplex and GLPK's out-of-kilter method on integer data, GLPK's simplex
// on fractional data, ranged supplies and negative lower bounds, and links
// whose capacity lies within the pricing tolerance; every optimal answer
// also carries a dual certificate.
#include <algorithm>
#include <cmath>

#include "tests/support/mcf_fixture.h"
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


// Links whose capacity (upper less lower bound) is at most the pricing
// tolerance, optTol / 10: an arc that leaves the tree at its upper bound
// must stay there, or it prices as attractive again and the simplex swaps
// two bases forever.  Every solve runs under a time limit.
TEST_F(McfPeerTest, LinksNarrowerThanTheToleranceEndAndMatchGlpk) {
    struct Case {
        const char *what;
        double lower, width;
    };
    const Case cases[] = {
        {"capacity 1e-8", 0.0, 1e-8},
        {"capacity 5e-8", 0.0, 5e-8},
        {"nearly fixed at 2", 2.0, 5e-8},
        {"fixed at 2", 2.0, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // a path of two narrow links beside a dearer wide direct link
        Net net;
        net.n = 3;
        net.add(0, 1, 1.0, c.lower, c.lower + c.width);
        net.add(1, 2, 1.0, c.lower, c.lower + c.width);
        net.add(0, 2, 5.0, 0.0, 10.0);
        net.supply(0, 1.0 + c.lower);
        net.supply(2, -1.0 - c.lower);
        const PeerAnswer glpk = glpkLp(net, true);
        ASSERT_EQ(glpk.status, PeerStatus::Optimal);
        const Outcome o = solveWithin(net);
        ASSERT_EQ(o.status, zt::kMcfOptimal);
        EXPECT_NEAR(o.objective, glpk.objective, 1e-9);
        expectOptimalityCertificate(net, o, 1e-9);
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
    int optimal = 0;
    for (uint32_t seed = 1; seed <= 150; ++seed) {
        std::mt19937 rng(13000 + seed);
        std::uniform_real_distribution<double> frac(0.0, 1.0);
        auto thousandths = [&](double most) { return std::round(frac(rng) * most * 1000) / 1000; };
        RandomSpec spec;
        spec.nodes = std::uniform_int_distribution<int32_t>(2, 12)(rng);
        spec.links = std::uniform_int_distribution<int32_t>(1, 4 * spec.nodes)(rng);
        spec.supplyNodes = 1 + spec.nodes / 3;
        Net net = randomNet(rng, spec);
        for (double &c : net.cost) c += thousandths(1);
        const int32_t ends = net.n;
        std::uniform_int_distribution<int32_t> end(0, ends - 1);
        const int32_t detours = std::uniform_int_distribution<int32_t>(1, 4)(rng);
        for (int32_t d = 0; d < detours; ++d) {
            const int32_t a = end(rng);
            const int32_t b = (a + 1 + std::uniform_int_distribution<int32_t>(0, ends - 2)(rng)) % ends;
            const int32_t via = net.n++;
            net.supLo.push_back(0.0);
            net.supHi.push_back(0.0);
            const double lo = frac(rng) < 0.5 ? 0.0 : thousandths(3);
            const double width = frac(rng) < 0.5 ? 1e-8 : 5e-8;
            net.add(a, via, thousandths(2), lo, lo + width);
            net.add(via, b, thousandths(2), lo, lo + width);
            net.add(a, b, 4 + thousandths(2), 0, 30);
        }
        const PeerAnswer exact = lemonScaled(net);
        if (exact.status == PeerStatus::Optimal) ++optimal;
        expectAgrees(net, exact, solveWithin(net), seed, 1e-9);
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(optimal, 50);
}

}  // namespace
}  // namespace mcftest
