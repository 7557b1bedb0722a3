// The measures of a solved record as the verification reads them: the dual
// objective and the worst bound and reduced-cost violations, with and
// without their trace lines and in one pass, beside violations counted here
// from the record's arrays; the verification's duality gap on solutions
// handed to it; and the stop that the verification and the basis
// construction read as they go.
#include <algorithm>
#include <cmath>

#include "flow/lp.h"
#include "tests/support/mcf_fixture.h"
#include "tests/support/mcf_networks.h"

namespace mcftest {
namespace {

class McfMeasuresTest : public McfRecordFixture {
protected:
    zt::MCF *build(const Net &net) { return buildRecord(net); }
};

struct Measures {
    double dualObj, boundInf, dualInf;
    bool operator==(const Measures &) const = default;
};

Measures measure(const zt::MCF *r) {
    return Measures{zt::Mcf_DualObjective(r), zt::Mcf_BoundInf(r), zt::Mcf_DualInf(r)};
}

// The worst violations, counted without the module's helpers.
Measures counted(const zt::MCF *r) {
    double bound = 0.0, dual = 0.0;
    for (uint64_t e = 0; e < r->arcNum; ++e) {
        const double f = r->arcs._flow[e];
        const double lo = r->arcs._lower != nullptr ? r->arcs._lower[e] : 0.0;
        bound = std::max({bound, lo - f, f - r->arcs._upper[e]});
        if (r->arcs._state[e] == zt::kStateTree) continue;
        const double c =
            r->arcs._cost[e] + r->tree._pi[r->arcs._source[e]] - r->tree._pi[r->arcs._target[e]];
        dual = std::max(dual, r->arcs._state[e] == zt::kStateLower ? -c : c);
    }
    auto tiny = [](double v) { return std::fabs(v) <= zt::kMcfZero ? 0.0 : v; };
    return Measures{0.0, tiny(bound), tiny(dual)};
}

TEST_F(McfMeasuresTest, PlainAndTracedMeasuresAgreeWithTheViolationsCounted) {
    int32_t solved = 0;
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        zt::MCF *r = build(fractionalRangedNet(seed));
        if (r->buildStatus != 0) continue;
        setInt(101, 0);
        ASSERT_EQ(zt::Mcf_SolveOne(r, r, options()), 0u);
        if (!zt::Mcf_HasSolution(r->solverStatus)) continue;
        ++solved;
        // Violations of different sizes, so that the worst one is a choice:
        // flows pushed outside their bounds and potentials moved.
        for (uint64_t e = 0; e < r->arcNum; e += 3)
            r->arcs._flow[e] += (e % 2 == 0 ? 1.0 : -1.0) * (0.25 + static_cast<double>(e) / 64.0);
        for (int32_t i = 0; i < r->nodeNumNoDum; i += 2) r->tree._pi[i] += 0.5 + i / 16.0;
        const Measures plain = measure(r);
        const Measures want = counted(r);
        // the one-pass measures answer what the measures one by one do
        const zt::McfArcMeasures arcs = zt::Mcf_ArcMeasures(r);
        EXPECT_EQ(arcs.dualObj, plain.dualObj);
        EXPECT_EQ(arcs.primalObj, zt::Mcf_PrimalObjective(r));
        EXPECT_EQ(arcs.boundInf, plain.boundInf);
        EXPECT_EQ(arcs.dualInf, plain.dualInf);
        const zt::McfGap gap = zt::Mcf_DualityGap(r);
        EXPECT_EQ(arcs.gap.gap, gap.gap);
        EXPECT_EQ(arcs.gap.allowance, gap.allowance);
        EXPECT_EQ(plain.boundInf, want.boundInf);
        EXPECT_EQ(plain.dualInf, want.dualInf);
        EXPECT_GT(plain.boundInf, 0.0);
        setInt(101, 4);
        EXPECT_EQ(measure(r), plain);
        journal->clear();
    }
    EXPECT_GT(solved, 80);
}

// A solved record of two parallel links from node 0 to node 1, the cheap
// one (cost 1) carrying the 5 units, the dear one (cost 5) at 0, each of
// capacity 10, changed as each case says and handed to the verification:
// a flow or potentials that leave a gap beyond their rounding are not
// called optimal, whatever the reduced-cost check alone says; a reduced
// cost within the optimality tolerance is no gap.
// On balanced flows the dual objective does not move with one node's
// potential: its arcs' reduced costs take from the flow part what the
// node's dual adds to the node part.  So every dual at or beyond the
// tolerance must count, the smallest too.
TEST_F(McfMeasuresTest, EveryNodeDualBeyondTheToleranceEntersTheDualObjective) {
    Net net;
    net.n = 3;
    net.add(0, 1, 1.0, 0.0, 10.0);
    net.add(0, 2, 2.0, 0.0, 10.0);
    net.supply(0, 2.0);
    net.supply(1, -1.0);
    net.supply(2, -1.0);
    zt::MCF *r = build(net);
    ASSERT_EQ(zt::Mcf_SolveOne(r, r, options()), 0u);
    ASSERT_EQ(r->solverStatus, ZT_MCF_STATUS_OPTIMAL);
    setDouble(ZT_MCF_OPT_OPT_TOL, 0.0);
    const double settled = zt::Mcf_DualObjective(r);
    for (const double potential : {5e-9, -5e-11, 5e-11}) {
        SCOPED_TRACE(potential);
        r->tree._pi[1] = potential;
        EXPECT_NEAR(zt::Mcf_DualObjective(r), settled, 1e-14);
    }
}

TEST_F(McfMeasuresTest, TheVerificationChecksTheDualityGap) {
    Net net;
    net.n = 2;
    net.add(0, 1, 1.0, 0.0, 10.0);
    net.add(0, 1, 5.0, 0.0, 10.0);
    net.supply(0, 5.0);
    net.supply(1, -5.0);
    enum class Change { None, DearLinkCarries, CheapLinkByLessThanTheTolerance, TreePotentialOff };
    const struct {
        const char *name;
        Change change;
        int32_t status;
    } cases[] = {
        {"as solved", Change::None, ZT_MCF_STATUS_OPTIMAL},
        // the reduced-cost check alone says 9: -4 on a link with room 10
        {"the dear link carries the flow", Change::DearLinkCarries, ZT_MCF_STATUS_VERIFY_FAILED},
        {"the cheap link cheaper by 5e-7 only", Change::CheapLinkByLessThanTheTolerance,
         ZT_MCF_STATUS_OPTIMAL},
        // the reduced-cost check skips tree links: it says 3
        {"the potentials price the carrying link at -1", Change::TreePotentialOff,
         ZT_MCF_STATUS_VERIFY_FAILED},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        zt::MCF *r = build(net);
        ASSERT_EQ(zt::Mcf_SolveOne(r, r, options()), 0u);
        ASSERT_EQ(r->solverStatus, ZT_MCF_STATUS_OPTIMAL);
        const int64_t cheap = r->arcId[0], dear = r->arcId[1];
        ASSERT_EQ(r->arcs._flow[cheap], 5.0);
        ASSERT_EQ(r->arcs._state[cheap], zt::kStateTree);
        double *pi = r->tree._pi;
        switch (c.change) {
        case Change::None: break;
        case Change::CheapLinkByLessThanTheTolerance:
            r->arcs._cost[cheap] = 5.0 - 5e-7;
            [[fallthrough]];
        case Change::DearLinkCarries:
            r->arcs._flow[cheap] = 0.0;
            r->arcs._flow[dear] = 5.0;
            r->arcs._state[cheap] = zt::kStateLower;
            r->arcs._state[dear] = zt::kStateTree;
            pi[1] = pi[0] + 5.0;
            break;
        case Change::TreePotentialOff: pi[1] = pi[0] + 2.0; break;
        }
        zt::Mcf_RowActivities(r);
        zt::Mcf_Verify(r, options());
        EXPECT_EQ(r->solverStatus, c.status);
        EXPECT_EQ(r->primalObj, r->arcs._flow[cheap] * r->arcs._cost[cheap] +
                                    r->arcs._flow[dear] * r->arcs._cost[dear]);
    }
}

// The verification of a large solution reads the stop as it goes, once per
// slice of arcs: with a reading due at the first slice, a check that answers
// stop there or at the next reading ends the one pass of the arc measures
// and the duality gap, which stores nothing.
// Two nodes and six slices' worth of parallel arcs of unit capacity.
Net sixSlicesOfParallelArcs() {
    Net net;
    net.n = 2;
    for (int32_t k = 0; k < 6 * 65536; ++k) net.add(0, 1, 1.0 + k % 1000, 0.0, 1.0);
    net.supply(0, 10.0);
    net.supply(1, -10.0);
    return net;
}

int32_t gCheckCalls = 0, gStopAt = 0;
int32_t stopAtCall(void *) { return ++gCheckCalls == gStopAt ? 1 : 0; }

TEST_F(McfMeasuresTest, VerificationReadsTheStopAsItGoes) {
    const Net net = sixSlicesOfParallelArcs();
    for (int32_t stopAt : {0, 1, 2}) {
        SCOPED_TRACE(stopAt);
        zt::MCF *r = build(net);
        ASSERT_EQ(zt::Mcf_SolveOne(r, r, options()), 0u);
        ASSERT_EQ(r->solverStatus, ZT_MCF_STATUS_OPTIMAL);
        const double objective = r->primalObj;
        gCheckCalls = 0;
        gStopAt = stopAt;
        slots().setInterruptCheck(inst, &gStopAt, stopAtCall);
        r->primalObj = -1.0;
        r->stop.since = zt::kMcfWorkBetweenReads - 1;
        zt::McfPoll poll = zt::Mcf_Poll(r, options());
        zt::Mcf_Verify(r, options(), &poll);
        slots().setInterruptCheck(inst, nullptr, nullptr);
        EXPECT_EQ(gCheckCalls, stopAt == 0 ? 2 : stopAt);
        EXPECT_EQ(poll.stopped(), stopAt != 0);
        EXPECT_EQ(r->primalObj, stopAt != 0 ? -1.0 : objective);
        if (stopAt != 0) EXPECT_EQ(r->stopStatus, ZT_MCF_STATUS_INTERRUPTED);
        else EXPECT_EQ(r->solverStatus, ZT_MCF_STATUS_OPTIMAL);
    }
}

// The basis construction reads the stop as it goes too: a stop in its first
// pass over the arcs or in the states of the nonbasic arcs leaves the
// record's states as they were.
TEST_F(McfMeasuresTest, BasisConstructionReadsTheStopAsItGoes) {
    const Net net = sixSlicesOfParallelArcs();
    constexpr int8_t kUnread = 99;
    for (int32_t stopAt : {0, 1, 2}) {
        SCOPED_TRACE(stopAt);
        zt::MCF *r = build(net);
        ASSERT_EQ(zt::Mcf_SolveOne(r, r, options()), 0u);
        ASSERT_EQ(r->solverStatus, ZT_MCF_STATUS_OPTIMAL);
        for (uint64_t a = 0; a < r->allArcNum; ++a) r->arcs._state[a] = kUnread;
        gCheckCalls = 0;
        gStopAt = stopAt;
        slots().setInterruptCheck(inst, &gStopAt, stopAtCall);
        r->stop.since = zt::kMcfWorkBetweenReads - 1;
        zt::McfPoll poll = zt::Mcf_Poll(r, options());
        EXPECT_EQ(zt::Mcf_ConstructBasis(r, options(), &poll), 0u);
        slots().setInterruptCheck(inst, nullptr, nullptr);
        EXPECT_EQ(gCheckCalls, stopAt == 0 ? 2 : stopAt);
        EXPECT_EQ(poll.stopped(), stopAt != 0);
        int64_t unread = 0;
        for (uint64_t a = 0; a < r->allArcNum; ++a) unread += r->arcs._state[a] == kUnread;
        EXPECT_EQ(unread, stopAt == 0 ? 0 : static_cast<int64_t>(r->allArcNum));
    }
}

// Ten thousand sinks fed by one source over fractional costs near 1e6: the
// potentials lie near 1e6 on a tree two arcs deep, so they are off by a few
// units of 1e6's last place, far less than the node count's worth.  A tree
// arc priced at -1.5e-6 (beyond the optimality tolerance, and a rounding the
// node count's worth would explain) is a gap the verification reports.
TEST_F(McfMeasuresTest, TheGapAllowsTheRoundingOfTheTreeNotOfTheNodeCount) {
    constexpr int32_t kSinks = 10000;
    Net net;
    net.n = kSinks + 1;
    net.supply(0, kSinks);
    for (int32_t i = 1; i <= kSinks; ++i) {
        net.add(0, i, 1e6 + i / 7.0, 0.0, 2.0);
        net.supply(i, -1.0);
    }
    for (const bool mispriced : {false, true}) {
        SCOPED_TRACE(mispriced ? "a tree link priced at -1.5e-6" : "as solved");
        zt::MCF *r = build(net);
        ASSERT_EQ(zt::Mcf_SolveOne(r, r, options()), 0u);
        ASSERT_EQ(r->solverStatus, ZT_MCF_STATUS_OPTIMAL);
        const int64_t link = r->arcId[kSinks / 2];
        ASSERT_EQ(r->arcs._state[link], zt::kStateTree);
        ASSERT_EQ(r->arcs._flow[link], 1.0);
        if (mispriced) r->tree._pi[r->arcs._target[link]] += 1.5e-6;
        zt::Mcf_Verify(r, options());
        EXPECT_EQ(r->solverStatus, mispriced ? ZT_MCF_STATUS_VERIFY_FAILED : ZT_MCF_STATUS_OPTIMAL);
    }
}

}  // namespace
}  // namespace mcftest
