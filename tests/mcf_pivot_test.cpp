// One pivot of the simplex: block-search pricing against a literal
// reference (every instruction-set variant), the ratio test's tie rules,
// the fused join-and-ratio walk against the two walks, the state of the
// leaving arc, and the spanning-tree invariants after every pivot of many
// small solves.
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "flow/mcf_numerics.h"
#include "flow/simplex_core.h"
#include "tests/support/mcf_fixture.h"
#include "tests/support/mcf_networks.h"

namespace mcftest {
namespace {

// The block search as its rule reads, one arc at a time.  A best value
// ends a block, or the search, only below -max(t, 1e-14): a candidate of
// rounding size never enters, whatever the tolerance.
struct Reference {
    bool found = false;
    int64_t inArc = -1, nextArc = -1;
};
Reference referencePricing(const zt::PriceInput &in, int64_t start, int64_t end) {
    const double t = in.tol, stopAt = std::max(t, 1e-14);
    double best = 0.0, threshold = -t;
    int64_t count = in.block, candidate = -1, e = start;
    bool stopped = false;
    auto price = [&](int64_t a) {
        const double c = in.state[a] * (in.cost[a] + in.pi[in.source[a]] - in.pi[in.target[a]]);
        if (c < threshold) {
            best = c;
            threshold = c - t;
            candidate = a;
        }
    };
    for (; e < end; ++e) {
        price(e);
        if (--count == 0) {
            if (best < -stopAt) {
                stopped = true;
                break;
            }
            count = in.block;
        }
    }
    Reference r;
    if (stopped) return Reference{true, candidate, e};
    int64_t stop = start;
    for (e = 0; e < start; ++e) {
        price(e);
        if (--count == 0) {
            if (best < -stopAt) {
                stop = e;
                break;
            }
            count = in.block;
        }
    }
    if (!(best < -stopAt)) return r;
    return Reference{true, candidate, stop};
}

struct Arcs {
    std::vector<int8_t> state;
    std::vector<double> cost, pi;
    std::vector<int32_t> source, target;
    zt::PriceInput input(double tol, int64_t block) const {
        return zt::PriceInput{state.data(), cost.data(), source.data(), target.data(),
                              pi.data(),    tol,         block};
    }
};

// Arcs whose pricing values are whole numbers, a share `attractive` of them
// negative, and a share `rounding` of rounding size (from -2e-14 to 1e-14).
Arcs randomArcs(std::mt19937 &rng, int32_t m, int32_t n, double attractive, double rounding = 0.0) {
    Arcs a;
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int32_t i = 0; i < n; ++i) a.pi.push_back(std::floor(u(rng) * 20));
    for (int32_t e = 0; e < m; ++e) {
        a.source.push_back(static_cast<int32_t>(u(rng) * n));
        a.target.push_back(static_cast<int32_t>(u(rng) * n));
        const double rc = u(rng) < rounding     ? (u(rng) - 0.7) * 3e-14
                          : u(rng) < attractive ? -std::floor(1 + u(rng) * 5)
                                                : std::floor(u(rng) * 5);
        const int8_t s = u(rng) < 0.2 ? 0 : (u(rng) < 0.5 ? 1 : -1);
        a.state.push_back(s);
        // cost such that the arc's pricing value is s * (cost + pi[s] - pi[t])
        a.cost.push_back((s == -1 ? -rc : rc) - a.pi[static_cast<size_t>(a.source.back())] +
                         a.pi[static_cast<size_t>(a.target.back())]);
    }
    return a;
}

TEST(McfPricingTest, EveryVariantFollowsTheBlockSearchRule) {
    std::mt19937 rng(7);
    int checked = 0;
    for (int round = 0; round < 400; ++round) {
        const int32_t m = std::uniform_int_distribution<int32_t>(0, 300)(rng);
        const int32_t n = std::uniform_int_distribution<int32_t>(1, 50)(rng);
        const double attractive = round % 4 == 0 ? 0.0 : 0.02 * (round % 7);
        const double rounding = round % 5 < 2 ? 0.3 : 0.0;
        const Arcs a = randomArcs(rng, m, n, attractive, rounding);
        const int64_t block = std::uniform_int_distribution<int32_t>(1, 40)(rng);
        const int64_t start = m == 0 ? 0 : std::uniform_int_distribution<int32_t>(0, m - 1)(rng);
        const double tol = round % 3 == 0 ? 1e-15 : round % 3 == 1 ? 0.0 : 1e-7;
        const zt::PriceInput in = a.input(tol, block);
        const Reference want = referencePricing(in, start, m);
        for (int32_t k = 0; k < 3; ++k) {
            const zt::PriceFn f = zt::Mcf_PricingKernelFor(k);
            if (f == nullptr) continue;
            int64_t arc = -2, next = -2;
            const bool found = f(in, start, m, &arc, &next);
            ASSERT_EQ(found, want.found) << "round " << round << " variant " << k;
            if (found) {
                EXPECT_EQ(arc, want.inArc) << "round " << round << " variant " << k;
                EXPECT_EQ(next, want.nextArc) << "round " << round << " variant " << k;
            } else {
                EXPECT_EQ(arc, -2);  // untouched
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 400);
}

TEST(McfPricingTest, TiesAndNearTiesKeepTheEarlierArc) {
    Arcs a;
    a.pi = {0.0};
    const double tol = 1e-7;
    for (const double v : {0.0, -1.0, -1.0 + tol / 2, -1.0, 0.5}) {
        a.state.push_back(1);
        a.cost.push_back(v);
        a.source.push_back(0);
        a.target.push_back(0);
    }
    for (int32_t k = 0; k < 3; ++k) {
        const zt::PriceFn f = zt::Mcf_PricingKernelFor(k);
        if (f == nullptr) continue;
        int64_t arc = -1, next = -1;
        ASSERT_TRUE(f(a.input(tol, 10), 0, 5, &arc, &next));
        EXPECT_EQ(arc, 1);
        EXPECT_EQ(next, 0);  // no block stop: the pass came round to its start
        // every value at or above -tol: nothing enters, nothing moves
        int64_t untouched = 77;
        EXPECT_FALSE(f(a.input(2.0, 10), 2, 5, &arc, &untouched));
        EXPECT_EQ(untouched, 77);
        EXPECT_FALSE(f(a.input(tol, 10), 0, 0, &arc, &untouched));
    }
}

// A search longer than a segment reads its stop between segments, once per
// whole segment it scans, and finds what the search without readings finds;
// a reading that answers stop ends it with no arc.
TEST(McfPricingTest, ALongSearchReadsItsStopBetweenSegments) {
    constexpr int64_t S = zt::kScanSegment;
    const auto m = static_cast<int32_t>(3 * S + 1000);
    std::mt19937 rng(11);
    Arcs a = randomArcs(rng, m, 5000, 0.0);
    struct Reads {
        int32_t calls = 0, stopAt = 0;  // 0: never stop
    };
    auto reading = [](void *context, int64_t arcs) {
        auto *r = static_cast<Reads *>(context);
        EXPECT_EQ(arcs, zt::kScanSegment);
        return ++r->calls == r->stopAt;
    };
    const struct {
        int64_t start, attractive;  // the one arc that prices out, -1 none
        int32_t calls;              // whole segments the search scans
    } cases[] = {
        {0, -1, 3},             // the whole first pass
        {S + 17, -1, 2 + 1},    // both passes, each cut into segments
        {0, 2 * S + 5, 2},      // found in the third segment
        {2 * S, S / 2, 1 + 0},  // found in the second pass's first segment
        {S - 10, S + 10, 0},    // found before a whole segment is scanned
    };
    for (const auto &c : cases) {
        Arcs arcs = a;
        if (c.attractive >= 0) {
            const auto k = static_cast<size_t>(c.attractive);
            arcs.state[k] = 1;
            arcs.cost[k] = -3.0 - arcs.pi[static_cast<size_t>(arcs.source[k])] +
                           arcs.pi[static_cast<size_t>(arcs.target[k])];
        }
        zt::PriceInput in = arcs.input(1e-9, 900);
        const Reference want = referencePricing(in, c.start, m);
        ASSERT_EQ(want.found, c.attractive >= 0);
        for (int32_t k = 0; k < 3; ++k) {
            const zt::PriceFn f = zt::Mcf_PricingKernelFor(k);
            if (f == nullptr) continue;
            SCOPED_TRACE(testing::Message() << "start " << c.start << " variant " << k);
            Reads reads;
            in.reading = reading;
            in.readingContext = &reads;
            int64_t arc = -2, next = -2;
            ASSERT_EQ(f(in, c.start, m, &arc, &next), want.found);
            EXPECT_EQ(reads.calls, c.calls);
            if (want.found) {
                EXPECT_EQ(arc, want.inArc);
                EXPECT_EQ(next, want.nextArc);
            }
            if (c.calls == 0) continue;
            // stopped at the last reading: no arc, whatever lay beyond
            reads = Reads{0, c.calls};
            arc = next = -2;
            EXPECT_FALSE(f(in, c.start, m, &arc, &next));
            EXPECT_EQ(reads.calls, c.calls);
            EXPECT_EQ(arc, -2);
            EXPECT_EQ(next, -2);
        }
    }
}

class McfPivotTest : public McfRecordFixture {
protected:
    // A set-up record of the network, built whole.
    zt::MCF *setUp(const Net &net) {
        zt::MCF *r = buildRecord(net);
        EXPECT_TRUE(zt::Mcf_Init(r, options()));
        return r;
    }
    // The pivot core on the record, as the simplex run loads it.
    zt::PivotCore coreOf(const zt::MCF *r) {
        zt::PivotCore core;
        core.load(*r, zt::Mcf_StepTol(options()->optTol));
        return core;
    }
};

// The tree's depth from the thread and the parents, against the longest
// parent chain: a star, a path, and a preorder whose thread climbs back
// several levels at once.
// The costs' measure (whole or not, the largest real cost, the reach with
// the artificial arcs) against the one-by-one reading, for a fraction or a
// large cost at each place of the pairs the measure takes together and of
// the odd one left over.
TEST(McfNumericsTest, CostsMeasuredAsOneByOne) {
    for (const double odd : {0.5, -2.25, 0x1p52 - 0.5, 0x1p52, -0x1p60, 7.0, 1e15}) {
        for (size_t real = 1; real <= 7; ++real) {
            for (size_t at = 0; at < real; ++at) {
                SCOPED_TRACE(::testing::Message() << odd << " at " << at << " of " << real);
                std::vector<double> cost(real + 2, -3.0);
                cost[at] = odd;
                cost[real] = 0.0;  // artificial arcs
                cost[real + 1] = 2e15;
                bool whole = true;
                double largest = 0.0;
                for (size_t e = 0; e < real; ++e) {
                    whole = whole && cost[e] == std::trunc(cost[e]);
                    largest = std::max(largest, std::fabs(cost[e]));
                }
                const zt::McfNumerics m = zt::McfNumerics_Of(cost.data(), real, real + 2, 4, 1e-9);
                EXPECT_EQ(m.integral, whole);
                EXPECT_EQ(m.costLargest, largest);
                EXPECT_EQ(m.costReach, std::max(largest, 2e15));
            }
        }
    }
}

TEST(McfTreeDepth, IsTheLongestPathFromTheRoot) {
    const struct {
        const char *name;
        std::vector<int32_t> parent, thread;  // the root is the last node
        int32_t depth;
    } cases[] = {
        {"star", {4, 4, 4, 4, -1}, {1, 2, 3, 4, 0}, 1},
        {"path", {4, 0, 1, 2, -1}, {1, 2, 3, 4, 0}, 4},
        // root 6: 0 (1 (2 (3)), 4), 5
        {"climbs back", {6, 0, 1, 2, 0, 6, -1}, {1, 2, 3, 4, 5, 6, 0}, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> parent = c.parent, thread = c.thread;
        zt::PivotCore core;
        core.tree._root = static_cast<int32_t>(parent.size()) - 1;
        core.tree._parent = parent.data();
        core.tree._thread = thread.data();
        int32_t longest = 0;
        for (int32_t u = 0; u < core.tree._root; ++u) {
            int32_t d = 0;
            for (int32_t v = u; v != core.tree._root; v = parent[static_cast<size_t>(v)]) ++d;
            longest = std::max(longest, d);
        }
        EXPECT_EQ(longest, c.depth);
        EXPECT_EQ(core.treeDepth(), c.depth);
    }
}

// Node 0 sends 1 to node 1 over a cheap link of capacity 0.5 or a dear
// wide one; a pivot on the narrow link moves it to its upper bound only.
TEST_F(McfPivotTest, EnteringArcWithTheSmallestResidualOnlyChangesBound) {
    Net net;
    net.n = 2;
    net.add(0, 1, 1.0, 0, 0.5);
    net.add(0, 1, 5.0);
    net.supply(0, 1);
    net.supply(1, -1);
    zt::MCF *r = setUp(net);
    const std::vector<int32_t> parents(r->tree._parent, r->tree._parent + 3);
    const std::vector<double> pi(r->tree._pi, r->tree._pi + 3);
    zt::PivotCore core = coreOf(r);
    core.pivot.in_arc = r->arcId[0];
    core.findJoinNode();
    EXPECT_EQ(core.pivot._join, r->tree._root);
    EXPECT_FALSE(core.findLeavingArc());
    EXPECT_EQ(core.pivot._delta, 0.5);
    core.changeFlow(false);
    core.store(*r);
    EXPECT_EQ(r->arcs._state[r->pivot.in_arc], zt::kStateUpper);
    EXPECT_EQ(r->arcs._flow[r->pivot.in_arc], 0.5);
    EXPECT_EQ(std::vector<int32_t>(r->tree._parent, r->tree._parent + 3), parents);
    EXPECT_EQ(std::vector<double>(r->tree._pi, r->tree._pi + 3), pi);
}

// Equal residuals on both sides of the cycle: the arc of the second path
// (from the entering arc's head) leaves.
TEST_F(McfPivotTest, EqualResidualsLetTheSecondPathLeave) {
    Net net;
    net.n = 2;
    net.add(0, 1, 1.0);
    net.supply(0, 2);
    net.supply(1, -2);
    zt::MCF *r = setUp(net);
    // the tree arcs of both nodes carry 2, the entering arc is uncapacitated
    zt::PivotCore core = coreOf(r);
    core.pivot.in_arc = 0;
    core.findJoinNode();
    ASSERT_TRUE(core.findLeavingArc());
    EXPECT_EQ(core.pivot._delta, 2.0);
    EXPECT_EQ(core.pivot.u_out, 1);
    EXPECT_EQ(core.pivot.u_in, 1);
    EXPECT_EQ(core.pivot.v_in, 0);
}

// A leaving arc wider than the pricing tolerance is classed by its flow
// (narrower ones by the bound the ratio test stopped them at, see the
// narrow-link tests of the peer suite).
TEST_F(McfPivotTest, LeavingArcWiderThanTheToleranceIsClassedByItsFlow) {
    for (const auto &[flow, state] :
         std::vector<std::pair<double, int8_t>>{{3e-8, zt::kStateLower}, {2e-7, zt::kStateUpper}}) {
        Net net;
        net.n = 2;
        net.add(0, 1, 1.0);
        net.supply(0, 2);
        net.supply(1, -2);
        zt::MCF *r = setUp(net);
        zt::PivotCore core = coreOf(r);
        core.pivot.in_arc = 0;
        core.findJoinNode();
        ASSERT_TRUE(core.findLeavingArc());
        core.pivot._delta = 0.0;  // no flow moves; the leaving arc keeps its flow
        const int32_t leaving = r->tree._pred_arc[core.pivot.u_out];
        r->arcs._flow[leaving] = flow;
        core.changeFlow(true);
        EXPECT_EQ(r->arcs._state[0], zt::kStateTree);
        EXPECT_EQ(r->arcs._state[leaving], state) << flow;
    }
}

// The spanning tree after every pivot of small random solves: the thread
// and its inverse, subtree sizes and lasts, tree arcs equal to the
// predecessor arcs, zero reduced cost on tree arcs, flows within bounds.
TEST_F(McfPivotTest, TreeInvariantsHoldAfterEveryPivot) {
    zt::Mcf_ResetTreeCheck();
    zt::Mcf_SetTreeCheck(true);
    int64_t pivots = 0;
    for (uint32_t seed = 1; seed <= 150; ++seed) {
        std::mt19937 rng(300 + seed);
        RandomSpec spec;
        spec.nodes = std::uniform_int_distribution<int32_t>(2, 25)(rng);
        spec.links = std::uniform_int_distribution<int32_t>(1, 5 * spec.nodes)(rng);
        spec.supplyNodes = 1 + spec.nodes / 3;
        const Net net = randomNet(rng, spec);
        const Outcome o = solve(net);
        ASSERT_EQ(o.call, 0u);
        pivots += std::max(o.iterations, 0);
        ASSERT_EQ(zt::Mcf_TreeCheckFailures(), 0) << "seed " << seed;
    }
    zt::Mcf_SetTreeCheck(false);
    EXPECT_GT(zt::Mcf_TreeCheckCount(), 500);
    EXPECT_GT(pivots, 500);
}

// The fused join-and-ratio walk, which the simplex runs, against the two
// walks of the rule (join node, then the ratio test along both paths), at
// every pivot of seeded solves driven through the pivot core: the same
// join node, entering-arc ends, leaving node, step and change flag.  The
// families hold ties on both paths (integer capacities, degenerate
// assignments), entering arcs at either bound and bound swaps.
TEST_F(McfPivotTest, FusedWalkAnswersAsTheTwoWalks) {
    int64_t compared = 0, swaps = 0, fromUpper = 0;
    for (uint32_t seed = 1; seed <= 120; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        Net net;
        if (seed % 4 == 0) {
            net = assignment(12 + static_cast<int32_t>(seed % 7), 4, seed);
        } else {
            std::mt19937 rng(5100 + seed);
            RandomSpec spec;
            spec.nodes = std::uniform_int_distribution<int32_t>(2, 30)(rng);
            spec.links = std::uniform_int_distribution<int32_t>(1, 5 * spec.nodes)(rng);
            spec.supplyNodes = 1 + spec.nodes / 3;
            spec.maxCap = 4;  // equal residuals are common
            net = randomNet(rng, spec);
        }
        zt::MCF *r = buildRecord(net);
        if (!zt::Mcf_Init(r, options())) continue;  // supplies that cannot balance
        zt::PivotCore core;
        core.load(*r, zt::Mcf_StepTol(options()->optTol));
        ASSERT_NE(core.pathSource, nullptr);
        for (int32_t k = 0; k < 5000 && core.findEnteringArc(); ++k) {
            zt::PivotCore two = core;
            two.findJoinNode();
            const bool twoChange = two.findLeavingArc();
            const bool change = core.findJoinAndLeavingArc();
            ASSERT_EQ(core.pivot._join, two.pivot._join) << "pivot " << k;
            ASSERT_EQ(change, twoChange) << "pivot " << k;
            ASSERT_EQ(core.pivot.u_in, two.pivot.u_in) << "pivot " << k;
            ASSERT_EQ(core.pivot.v_in, two.pivot.v_in) << "pivot " << k;
            ASSERT_EQ(core.pivot.u_out, two.pivot.u_out) << "pivot " << k;
            ASSERT_EQ(core.pivot._delta, two.pivot._delta) << "pivot " << k;
            ++compared;
            swaps += change ? 0 : 1;
            fromUpper += core.arcs._state[core.pivot.in_arc] == zt::kStateUpper;
            if (core.pivot._delta >= 1e19) break;  // unbounded
            core.changeFlow(change);
            if (change) {
                ASSERT_EQ(core.updateTreeStructure(), 0u);
                core.updatePotentials();
            }
        }
        core.settle();
        core.store(*r);
    }
    EXPECT_GT(compared, 1000);
    EXPECT_GT(swaps, 20);
    EXPECT_GT(fromUpper, 20);
}

// The potential update may walk either side of the tree; at the end the
// potentials are the tree's own: the root at exactly 0 and every tree arc
// at reduced cost exactly 0 (integer data), whichever sides were walked.
TEST_F(McfPivotTest, PotentialsSettleOnTheTree) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(900 + seed);
        RandomSpec spec;
        spec.nodes = 60;
        spec.links = 400;
        spec.supplyNodes = 10;
        spec.backboneShare = 1.0;
        spec.lowerShare = 0.0;
        Net net = randomNet(rng, spec);
        net.supHi.assign(net.supHi.size(), 1e20);  // not all equalities: no shift of the duals
        const Outcome o = solve(net);
        ASSERT_EQ(o.status, ZT_MCF_STATUS_OPTIMAL) << seed;
        const zt::MCF *r = result();
        EXPECT_EQ(r->tree._pi[r->tree._root], 0.0);
        for (int32_t u = 0; u < r->tree._root; ++u) {
            const int32_t e = r->tree._pred_arc[u];
            EXPECT_EQ(r->arcs._cost[e] + r->tree._pi[r->arcs._source[e]] -
                          r->tree._pi[r->arcs._target[e]],
                      0.0)
                << "seed " << seed << " node " << u;
        }
    }
}

}  // namespace
}  // namespace mcftest
