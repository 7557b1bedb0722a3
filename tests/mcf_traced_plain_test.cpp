// Traced and plain solves answer the same: every network of the solve and
// peer suites and a seeded family of small fractional networks with ranged
// supplies and lower bounds, solved at trace level 0 and at trace level 3
// (where the simplex writes its pivots), through the network arrays or the
// graph, give the same status, pivot count, objective, flows and row
// activities, and duals and reduced costs within 1e-9.
#include <cmath>
#include <cstdarg>
#include <functional>
#include <string>

#include "tests/support/mcf_fixture.h"
#include "tests/support/mcf_networks.h"

namespace mcftest {
namespace {

// A journal that counts the lines it is given and keeps none: a traced solve
// of a large network writes millions.
struct CountingJournal {
    ZtJournal ops;
    int64_t lines = 0;
    static uint32_t report(ZtJournal *, int32_t, int32_t, ...) { return 0; }
    static uint32_t text(ZtJournal *j, int32_t, const char16_t *, int64_t, ...) {
        ++reinterpret_cast<CountingJournal *>(j)->lines;
        return 0;
    }
    static uint32_t merge(ZtJournal *, ZtLog *) { return 0; }
    static ZtLog *hostLog(ZtJournal *) { return nullptr; }
    static uint32_t destroy(ZtJournal *) { return 0; }
    CountingJournal() : ops{report, text, merge, hostLog, destroy} {}
};

// Small fractional networks: costs in thousandths, lower bounds of either
// sign, capacities just above them, ranged, one-sided and fixed supplies.
Net rangedLowerNet(uint32_t seed) {
    std::mt19937 rng(21000 + seed);
    std::uniform_real_distribution<double> frac(0.0, 1.0);
    auto thousandths = [&](double most) { return std::round(frac(rng) * most * 1000) / 1000; };
    RandomSpec spec;
    spec.nodes = std::uniform_int_distribution<int32_t>(2, 16)(rng);
    spec.links = std::uniform_int_distribution<int32_t>(1, 5 * spec.nodes)(rng);
    spec.supplyNodes = std::uniform_int_distribution<int32_t>(1, 1 + spec.nodes / 2)(rng);
    spec.lowerShare = 0.4;
    spec.backboneShare = 0.9;
    Net net = randomNet(rng, spec);
    for (int32_t k = 0; k < net.links(); ++k) {
        const auto u = static_cast<size_t>(k);
        net.cost[u] += thousandths(1);
        const double r = frac(rng);
        if (r < 0.2) net.lower[u] = -thousandths(4);
        else if (r < 0.35) net.lower[u] = thousandths(3);
        if (net.upper[u] < 1e20 || frac(rng) < 0.3)
            net.upper[u] = net.lower[u] + (frac(rng) < 0.1 ? 0.0 : thousandths(6));
    }
    // balanced integer supplies, loosened into ranges and one-sided bounds
    for (int32_t i = 0; i < net.n; ++i) {
        const auto u = static_cast<size_t>(i);
        const double r = frac(rng), b = net.supLo[u];
        if (r < 0.3) net.supLo[u] = b - thousandths(2), net.supHi[u] = b + thousandths(4);
        else if (r < 0.4) net.supLo[u] = b - thousandths(1), net.supHi[u] = 1e20;
        else if (r < 0.5) net.supLo[u] = -1e20, net.supHi[u] = b + thousandths(1);
    }
    return net;
}

struct Family {
    const char *name;
    uint32_t first, last;  // seeds
    std::function<Net(uint32_t)> make;
};

// The solve suite's networks, one per seed.
Net solveSuiteNet(uint32_t k) {
    switch (k) {
    case 0: return twoLinks();
    case 1: return components(3);
    case 2: return components(60);
    case 3: return negativeCycle();
    case 4: return fixedLink();
    case 5: return halfFlows();
    case 6: return infeasibleSecondComponent();
    case 7: return halfUnitComponents();
    case 8: return boundedComponents();
    case 9: return assignment(8, 3, 2);
    case 10: return assignment(30, 4, 9);
    case 11: return assignment(60, 6, 3);
    case 12: return assignmentBesideALink(150, 6, 4);
    case 13: return assignment(2500, 16, 5);
    default: return assignmentBesideALink(2500, 16, 5);
    }
}

Net narrowSuiteNet(uint32_t k) {
    const NarrowCase &c = narrowCases()[k];
    return narrowPath(c.lower, c.width);
}

const Family kFamilies[] = {
    {"RangedLowerBounds", 1, 300, rangedLowerNet},
    {"SolveSuite", 0, 14, solveSuiteNet},
    {"BalancedInteger", 1, 300, balancedIntegerNet},
    {"OneSided", 1, 200, oneSidedNet},
    {"NegativeCycles", 1, 60, negativeCycleNet},
    {"FractionalRanged", 1, 200, fractionalRangedNet},
    {"NarrowLinks", 0, 3, narrowSuiteNet},
    {"NarrowDetours", 1, 150, narrowDetourNet},
};

class McfTracedPlainTest : public McfFixture, public ::testing::WithParamInterface<Family> {
protected:
    void SetUp() override {
        McfFixture::SetUp();
        setInt(ZT_OPT_LOG_LEVEL, 0);
    }
    Outcome solveAt(const Net &net, int32_t level, bool graph) {
        setInt(101, level);
        return graph ? solveGraph(net) : solve(net);
    }
};

TEST_P(McfTracedPlainTest, SameAnswerAtTraceLevels0And3) {
    const Family &f = GetParam();
    for (uint32_t seed = f.first; seed <= f.last; ++seed) {
        SCOPED_TRACE(::testing::Message() << f.name << " seed " << seed);
        const Net net = f.make(seed);
        const bool graph = (seed & 1u) != 0;
        const Outcome plain = solveAt(net, 0, graph);
        CountingJournal counting;
        slots().setJournal(inst, &counting.ops);
        const Outcome traced = solveAt(net, 3, graph);
        slots().setJournal(inst, journal->journal());
        journal->clear();
        ASSERT_EQ(plain.call, 0u);
        EXPECT_GT(counting.lines, 0);
        EXPECT_EQ(traced.call, plain.call);
        EXPECT_EQ(traced.status, plain.status);
        EXPECT_EQ(traced.iterations, plain.iterations);
        EXPECT_EQ(traced.objective, plain.objective);
        EXPECT_EQ(traced.flow, plain.flow);
        EXPECT_EQ(traced.activity, plain.activity);
        ASSERT_EQ(traced.dual.size(), plain.dual.size());
        for (size_t i = 0; i < plain.dual.size(); ++i)
            EXPECT_NEAR(traced.dual[i], plain.dual[i], 1e-9) << "node " << i;
        ASSERT_EQ(traced.reduced.size(), plain.reduced.size());
        for (size_t k = 0; k < plain.reduced.size(); ++k)
            EXPECT_NEAR(traced.reduced[k], plain.reduced[k], 1e-9) << "link " << k;
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Networks, McfTracedPlainTest, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family> &test) {
                             return std::string(test.param.name);
                         });

}  // namespace
}  // namespace mcftest
