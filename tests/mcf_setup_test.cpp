// The simplex set-up on built records: range and bound checks, the
// lower-bound shift, balance types, tightening, sums, the artificial cost,
// the initial tree and the pricing block.
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "tests/support/mcf_fixture.h"

namespace mcftest {
namespace {

class McfSetupTest : public McfRecordFixture {
protected:
    zt::MCF *build(const Net &net) {
        zt::MCF *r = buildRecord(net);
        EXPECT_EQ(r->solverStatus, -1);
        return r;
    }
    bool init(zt::MCF *r) { return zt::Mcf_Init(r, options()); }
};

Net twoNodes(double lo0, double hi0, double lo1, double hi1) {
    Net net;
    net.n = 2;
    net.add(0, 1, 1.0);
    net.supply(0, lo0, hi0);
    net.supply(1, lo1, hi1);
    return net;
}

TEST_F(McfSetupTest, RangesAndBoundsAreCheckedAgainstTheTolerance) {
    EXPECT_TRUE(init(build(twoNodes(5, 4.9999995, -5, -5))));
    journal->clear();
    setInt(101, 1);
    EXPECT_FALSE(init(build(twoNodes(5, 4.99, -5, -5))));
    EXPECT_TRUE(traced(u"1 Infeasible: supply for node 0 has lb=5 ub=4.99"));
    Net net = twoNodes(0, 0, 0, 0);
    net.lower[0] = 3;
    net.upper[0] = 2;
    EXPECT_FALSE(init(build(net)));
    EXPECT_TRUE(traced(u"Infeasible: arc 0 has lb=3 ub=2"));
    Net none;
    EXPECT_FALSE(init(build(none)));
}

// A network without lower bounds takes the set-up's pass over the arcs in
// several loops; the traced set-up takes them one arc at a time.  Both give
// the same record, and a refused arc is the first one, wherever it lies.
TEST_F(McfSetupTest, ArcsWithoutLowerBoundsAsOneArcAtATime) {
    // the largest cost magnitude, which sets the artificial cost, on each
    // arc in turn
    auto network = [](int32_t turn) {
        Net net;
        net.n = 4;
        const double uppers[] = {3, 1e20, 2.5, 7, 1e20, 0.25, 4};
        const double costs[] = {-20, 2, 0, 4.5, -1, 3, 8};
        for (int32_t k = 0; k < 7; ++k)
            net.add(k % 4, (k + 1 + k / 4) % 4, costs[(k + turn) % 7], 0.0, uppers[k]);
        net.supply(0, 2, 2);
        net.supply(1, -1e20, 3);
        net.supply(2, -2.5, 1e20);
        net.supply(3, -4, -1);
        return net;
    };
    for (int32_t turn = 0; turn < 7; ++turn) {
        setInt(101, 0);
        zt::MCF *plain = build(network(turn));
        ASSERT_TRUE(init(plain));
        setInt(101, 3);
        zt::MCF *stepwise = build(network(turn));
        ASSERT_TRUE(init(stepwise));
        ASSERT_EQ(plain->allArcNum, stepwise->allArcNum);
        for (uint64_t a = 0; a < plain->allArcNum; ++a) {
            EXPECT_EQ(plain->arcs._cap[a], stepwise->arcs._cap[a]) << turn << " " << a;
            EXPECT_EQ(plain->arcs._flow[a], stepwise->arcs._flow[a]) << turn << " " << a;
            EXPECT_EQ(plain->arcs._cost[a], stepwise->arcs._cost[a]) << turn << " " << a;
            EXPECT_EQ(plain->arcs._state[a], stepwise->arcs._state[a]) << turn << " " << a;
        }
        for (int32_t i = 0; i < plain->nodeNum; ++i) {
            EXPECT_EQ(plain->maxFlow[i], stepwise->maxFlow[i]) << turn << " " << i;
            EXPECT_EQ(plain->supply.lb[i], stepwise->supply.lb[i]) << turn << " " << i;
            EXPECT_EQ(plain->supply.ub[i], stepwise->supply.ub[i]) << turn << " " << i;
        }
    }
    // (the record keeps the arcs in its own order: arcId maps the network's)
    setInt(101, 1);
    const std::vector<std::vector<size_t>> refusedSets = {{0}, {1, 2}, {4, 6}, {6}, {2, 3, 5}};
    for (const std::vector<size_t> &refused : refusedSets) {
        journal->clear();
        Net net = network(0);
        for (const size_t k : refused) net.upper[k] = -1;
        zt::MCF *r = build(net);
        int32_t first = INT32_MAX;
        for (const size_t k : refused) first = std::min(first, r->arcId[k]);
        EXPECT_FALSE(init(r)) << first;
        EXPECT_TRUE(traced(u"Infeasible: arc " +
                           std::u16string(1, static_cast<char16_t>(u'0' + first)) +
                           u" has lb=0 ub=-1"))
            << first;
    }
}

TEST_F(McfSetupTest, LowerBoundsMoveIntoTheSupplies) {
    struct Case {
        double lower, upper, cap;
    } cases[] = {{2, 1e20, 1e20}, {-5e19, 6e19, 1e20}, {2, 9, 7}, {-3, 4, 7}};
    for (const Case &c : cases) {
        Net net = twoNodes(0, 0, 0, 0);
        net.lower[0] = 1;
        zt::MCF *r = build(net);
        // bounds and ranges of any size, as a load may leave them
        r->arcs._lower[0] = c.lower;
        r->arcs._upper[0] = c.upper;
        r->supplyOrig.lb[0] = r->supplyOrig.ub[0] = c.lower;
        r->supplyOrig.lb[1] = r->supplyOrig.ub[1] = -c.lower;
        ASSERT_TRUE(init(r)) << c.lower;
        EXPECT_EQ(r->arcs._cap[0], c.cap) << c.lower;
        EXPECT_EQ(r->supply.lb[0], 0.0);
        EXPECT_EQ(r->supply.lb[1], 0.0);
    }
    // the example: bounds [2, 5], ranges [2, 2] and [-2, -2]
    Net net = twoNodes(2, 2, -2, -2);
    net.lower[0] = 2;
    net.upper[0] = 5;
    zt::MCF *r = build(net);
    ASSERT_TRUE(init(r));
    EXPECT_EQ(r->allEQ, 1);
    EXPECT_EQ(r->sumSupply.lb, 0.0);
    EXPECT_EQ(r->sumSupply.ub, 0.0);
    EXPECT_EQ(r->arcs._cap[0], 3.0);
    EXPECT_EQ(r->balanceType[0], 'E');
}

TEST_F(McfSetupTest, TighteningByWhatTheArcsCarry) {
    // node 0 of type G with [1, inf) whose arcs carry 7 at most: a whole
    // amount gets a whole unit of room, a fractional one a thousandth
    for (const double second : {4.0, 4.5}) {
        SCOPED_TRACE(second);
        Net net;
        net.n = 3;
        net.add(0, 1, 1, 0, 3);
        net.add(0, 2, 1, 0, second);
        net.supply(0, 1, 1e20);
        net.supply(1, -1, -1);
        net.supply(2, 0, 0);
        zt::MCF *r = build(net);
        ASSERT_TRUE(init(r));
        EXPECT_EQ(r->balanceType[0], 'G');
        EXPECT_DOUBLE_EQ(r->supply.ub[0], second == 4.0 ? 8.0 : 7.501);
        EXPECT_EQ(r->sumSupply.lb, 0.0);
    }
}

// A range the tightening inverts cannot be met: infeasible, never an
// artificial arc of negative capacity.
TEST_F(McfSetupTest, TighteningThatInvertsARangeIsInfeasible) {
    Net net;
    net.n = 3;
    net.add(0, 1, 1, 0, 2);
    net.add(2, 1, 1, 0, 10);
    net.supply(0, 5, 8);  // must send 5 over arcs carrying 2
    net.supply(1, -9, 0);
    net.supply(2, 0, 5);
    setInt(101, 1);
    EXPECT_FALSE(init(build(net)));
    EXPECT_TRUE(traced(u"2 Infeasible: supply for node 0"));
    EXPECT_EQ(solve(net).status, ZT_MCF_STATUS_INFEASIBLE);
}

TEST_F(McfSetupTest, SumsThatCannotBeMet) {
    setInt(101, 1);
    EXPECT_FALSE(init(build(twoNodes(1, 1, 0, 0))));  // all E summing to 1
    EXPECT_TRUE(traced(u"Infeasible: all equality constraints"));
    EXPECT_FALSE(init(build(twoNodes(0.25, 1e20, 0.25, 1e20))));  // all G, 0.5
    EXPECT_TRUE(traced(u"Infeasible: all GEQ constraints"));
    zt::MCF *r = build(twoNodes(-1, 1e20, -2, 1e20));  // all G, -3
    ASSERT_TRUE(init(r));
    EXPECT_EQ(r->sumSupply.lb, -3.0);
    EXPECT_EQ(r->supply.lb[r->tree._root], 3.0);
    EXPECT_EQ(r->supply.ub[r->tree._root], 1e20);
}

TEST_F(McfSetupTest, ArtificialCostAndInitialTree) {
    Net net;
    net.n = 4;
    net.add(0, 1, 3);
    net.add(2, 3, -7, 0, 5);
    net.supply(0, 2);
    net.supply(1, -2);
    zt::MCF *r = build(net);
    ASSERT_TRUE(init(r));
    const double artCost = 8.0 * 5.0;
    EXPECT_EQ(r->allEQ, 1);
    EXPECT_EQ(r->searchArcNum, 2u);
    EXPECT_EQ(r->allArcNum, 6u);
    EXPECT_EQ(r->tree._root, 4);
    // node 1 (demand) hangs from the root by an arc of the artificial cost
    EXPECT_EQ(r->arcs._cost[2 + 1], artCost);
    EXPECT_EQ(r->tree._pi[1], artCost);
    EXPECT_EQ(r->tree._pred_sign[0], 1);
    EXPECT_EQ(r->tree._pred_sign[1], -1);
    EXPECT_EQ(r->arcs._flow[2 + 0], 2.0);
    EXPECT_EQ(zt::Mcf_CheckTree(r, 1e-6), 0);
    // all costs zero: the artificial cost is n + 1
    Net zero = net;
    zero.cost = {0, 0};
    zt::MCF *z = build(zero);
    ASSERT_TRUE(init(z));
    EXPECT_EQ(z->arcs._cost[2 + 1], 5.0);
}

TEST_F(McfSetupTest, GeneralSchemeTreeIsDualAndSound) {
    // every case of the general scheme in one network
    Net net;
    net.n = 6;
    for (int32_t i = 0; i < 5; ++i) net.add(i, i + 1, i + 1, 0, 10);
    net.supply(0, 2, 4);       // lb > 0
    net.supply(1, -1e20, 3);   // L, ub >= 0
    net.supply(2, -1e20, -1);  // L, ub < 0
    net.supply(3, -2, 1);      // R, lb <= 0 <= ub
    net.supply(4, -3, -1);     // R, ub < 0
    net.supply(5, 0, 1e20);    // G
    zt::MCF *r = build(net);
    ASSERT_TRUE(init(r));
    EXPECT_EQ(r->allEQ + r->allGEQ + r->allLEQ, 0);
    EXPECT_EQ(r->searchArcNum, 5u + 6u);
    EXPECT_EQ(r->allArcNum, 5u + 6u + 3u);  // three second arcs
    EXPECT_EQ(zt::Mcf_CheckTree(r, 1e-6), 0);
    for (uint64_t e = r->arcNum; e < r->allArcNum; ++e) EXPECT_GE(r->arcs._cap[e], 0.0) << e;
}

TEST_F(McfSetupTest, PricingBlockSize) {
    Net all;
    all.n = 10;
    for (int32_t k = 0; k < 99; ++k) all.add(k % 10, (k + 3) % 10, 1);
    zt::MCF *r = build(all);
    ASSERT_TRUE(init(r));
    EXPECT_EQ(r->searchArcNum, 99u);
    EXPECT_EQ(r->pivot._block_size, 10);
    Net mixed;
    mixed.n = 30;
    for (int32_t k = 0; k < 500; ++k) mixed.add(k % 30, (k + 7) % 30, 1);
    mixed.supply(0, 0, 5);
    zt::MCF *q = build(mixed);
    ASSERT_TRUE(init(q));
    EXPECT_EQ(q->searchArcNum, 530u);
    EXPECT_EQ(q->pivot._block_size, 23);
    EXPECT_EQ(q->pivot._next_arc, 0u);
}

}  // namespace
}  // namespace mcftest
