// Network arrays: creation sizes, the arrays of a graph in both link forms,
// appending with growth, node weights, and the cost check.
#include <gtest/gtest.h>

#include <cstring>

#include "graph/net_arrays.h"
#include "tests/support/fault_sweep.h"
#include "tests/support/graph_test_env.h"

using graphtest::LinkForm;
using graphtest::TestEnv;

namespace {

// Only the node and link counts, the cost flag and the node-weight flag vary; every other optional
// array is passed as 0.
NetArrays *create(TestEnv &t, int32_t nodes, uint64_t links, bool cost, bool nodeWeight,
                  uint32_t *st) {
    return NetArrays_Create(&t.env, nodes, links, cost, 0, 0, 0, 0, 0, 0, nodeWeight, 0, 0, 1, st);
}

TEST(NetArrays, CreationSizesAndRequestedArrays) {
    TestEnv t;
    const uint64_t empty = t.bytesHeld();
    uint32_t st = 1;
    NetArrays *a = create(t, 0, 1000, true, true, &st);
    ASSERT_EQ(st, 0u);
    // With 0 nodes given, the node capacity comes from the link count: 1000 links give 200 slots,
    // and 100 or 0 links give 100.
    EXPECT_EQ(a->nodeCapacity, 200);
    EXPECT_EQ(a->linkCapacity, 1000u);
    EXPECT_EQ(a->linkCount, 0u);
    EXPECT_EQ(a->nodeCount, 0);
    EXPECT_EQ(a->direction, 1);
    EXPECT_NE(a->cost, nullptr);
    // Arrays that were not asked for stay null.
    EXPECT_EQ(a->lower, nullptr);
    EXPECT_EQ(a->nodeWeight2, nullptr);
    // Even the last slot, 199, holds the missing-value bit pattern, so the whole node-weight array
    // is prefilled, not just the used part.
    EXPECT_EQ(graphtest::bitsOf(a->nodeWeight[199]), zt::kMissingBits);
    NetArrays_Destroy(a);
    a = create(t, 0, 100, false, false, &st);
    EXPECT_EQ(a->nodeCapacity, 100);
    NetArrays_Destroy(a);
    a = create(t, 0, 0, false, false, &st);
    EXPECT_EQ(a->nodeCapacity, 100);
    EXPECT_EQ(a->linkCapacity, 100u);
    NetArrays_Destroy(a);
    // Destroy accepts null.
    NetArrays_Destroy(nullptr);
    EXPECT_EQ(t.bytesHeld(), empty);
    // Each failed allocation must leave no arrays, ZT_E_NOMEM and no bytes held; the sweep's
    // result must reach 4.
    EXPECT_GE(faultsweep::failEachAllocation(
                  t.host, [&] { return create(t, 5, 5, true, true, &st); },
                  [&](int64_t at, NetArrays *made) {
                      EXPECT_EQ(made, nullptr) << at;
                      EXPECT_EQ(st, ZT_E_NOMEM);
                      EXPECT_EQ(t.bytesHeld(), empty) << at;
                  },
                  [&](NetArrays *made) {
                      EXPECT_NE(made, nullptr);
                      NetArrays_Destroy(made);
                  }),
              4);
    EXPECT_EQ(t.bytesHeld(), empty);
    // A negative node count is refused.
    EXPECT_EQ(create(t, -1, 5, false, false, &st), nullptr);
    EXPECT_EQ(st, ZT_E_INVALID);
}

TEST(NetArrays, AppendingGrowsLinkAndNodeArrays) {
    TestEnv t;
    uint32_t st = 1;
    NetArrays *a = create(t, 2, 1, true, true, &st);
    ASSERT_EQ(NetArrays_AppendLink(a, 0, 1), 0u);  // node count reaches the capacity
    a->cost[0] = 4.0;
    // The link capacity doubles from 1 to 2. Head 6 is beyond the 2 node slots, and doubling to 4
    // would not reach it, so nodes grow to 7 and the count to 7.
    ASSERT_EQ(NetArrays_AppendLink(a, 1, 6), 0u);
    EXPECT_EQ(a->linkCapacity, 2u);
    EXPECT_EQ(a->nodeCapacity, 7);
    EXPECT_EQ(a->nodeCount, 7);
    // The earlier cost survives the growth.
    EXPECT_EQ(a->cost[0], 4.0);
    // The new node slot is prefilled as missing.
    EXPECT_EQ(graphtest::bitsOf(a->nodeWeight[6]), zt::kMissingBits);
    ASSERT_EQ(NetArrays_AppendLink(a, 2, 3), 0u);
    EXPECT_EQ(a->linkCapacity, 4u);
    EXPECT_EQ(a->nodeCapacity, 14);  // the node count had reached the capacity
    EXPECT_EQ(a->heads[1], 6);
    EXPECT_EQ(a->tails[2], 2);
    // A negative end is refused and appends nothing.
    EXPECT_EQ(NetArrays_AppendLink(a, -1, 3), ZT_E_INVALID);
    EXPECT_EQ(a->linkCount, 3u);
    NetArrays_Destroy(a);
}

TEST(NetArrays, NodeWeightsAndTheCostCheck) {
    TestEnv t;
    uint32_t st = 1;
    NetArrays *a = create(t, 50, 4, true, false, &st);
    for (int32_t k = 0; k < 4; ++k) NetArrays_AppendLink(a, k, k + 1);
    EXPECT_EQ(a->nodeCount, 5);
    // Filling also trims the node capacity from 50 to the 5 nodes in use.
    ASSERT_EQ(NetArrays_FillNodeWeight(a, 0.0), 0u);
    EXPECT_EQ(a->nodeCapacity, 5);
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(a->nodeWeight[i], 0.0);
    for (int32_t k = 0; k < 4; ++k) a->cost[k] = 1.0;
    EXPECT_EQ(NetArrays_CheckCosts(a, 10.0), 0);
    a->cost[3] = zt::kMissing;
    a->cost[1] = -11.0;
    // A cost of -11 lies outside the bound of 10, giving -3 even though a missing cost follows
    // later in the array.
    EXPECT_EQ(NetArrays_CheckCosts(a, 10.0), -3);
    a->cost[1] = 1.0;
    // With only the missing cost left, the answer is -4.
    EXPECT_EQ(NetArrays_CheckCosts(a, 10.0), -4);
    const uint64_t nanBits = 0x7FF0000000000001ull;
    std::memcpy(&a->cost[3], &nanBits, sizeof nanBits);
    // A NaN whose bits differ from the missing pattern counts as out of range (-3), not as
    // missing.
    EXPECT_EQ(NetArrays_CheckCosts(a, 10.0), -3);
    double *costs = a->cost;
    a->cost = nullptr;
    // With no cost array there is nothing to check, so the answer is 0.
    EXPECT_EQ(NetArrays_CheckCosts(a, 10.0), 0);
    a->cost = costs;
    EXPECT_EQ(NetArrays_FillNodeWeight(nullptr, 1.0), ZT_E_INVALID);
    NetArrays_Destroy(a);
}

// Each test runs once for each link form of the graph.
class NetArraysFromGraph : public ::testing::TestWithParam<LinkForm> {};

TEST_P(NetArraysFromGraph, EveryLinkInCreationOrderWithItsValues) {
    TestEnv t;
    GraphSpec *s = t.spec(1);
    s->linkWeight = s->linkLower = s->linkUpper = s->nodeWeight = 1;
    Graph *g = graphtest::makeGraph(s, 4, GetParam());
    ASSERT_NE(g, nullptr);
    uint32_t st = 1;
    const std::pair<int32_t, int32_t> ends[] = {{2, 3}, {0, 1}, {1, 3}, {3, 0}};
    int32_t k = 0;
    for (auto [a, b] : ends) {
        // Link k gets weight 10 + k, lower bound -k and upper bound 5k, so each value shows which
        // link it came from.
        GraphLink *l = Graph_AddWeightedLink(g, a, b, 10.0 + k, 0.0, &st);
        *graphtest::linkAttr<double>(g, l, ZT_LATTR_LOWER) = -1.0 * k;
        *graphtest::linkAttr<double>(g, l, ZT_LATTR_UPPER) = 5.0 * k;
        ++k;
    }
    for (int32_t i = 0; i < 4; ++i) *graphtest::nodeAttr<double>(g, i, ZT_NATTR_WEIGHT) = i - 1.5;

    // The spec passed in decides which arrays come; it need not be the graph's.
    GraphSpec *want = t.spec(1);
    want->linkWeight = want->linkLower = want->linkUpper = want->linkValue = 1;
    want->nodeWeight = want->nodeWeight2 = 1;
    NetArrays *na = NetArrays_FromGraph(g, want, &st);
    ASSERT_EQ(st, 0u);
    // The arrays take the environment of the graph.
    EXPECT_EQ(na->env, &t.env);
    EXPECT_EQ(na->linkCount, 4u);
    EXPECT_EQ(na->nodeCount, 4);
    EXPECT_EQ(na->direction, 1);
    for (k = 0; k < 4; ++k) {
        // Links come out in creation order, not sorted by their ends.
        EXPECT_EQ(na->tails[k], ends[k].first);
        EXPECT_EQ(na->heads[k], ends[k].second);
        EXPECT_EQ(na->cost[k], 10.0 + k);
        EXPECT_EQ(na->lower[k], -1.0 * k);
        EXPECT_EQ(na->upper[k], 5.0 * k);
        EXPECT_EQ(graphtest::bitsOf(na->value[k]), zt::kMissingBits);  // 70 not registered
    }
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(na->nodeWeight[i], i - 1.5);
        EXPECT_EQ(na->nodeWeight2[i], i - 1.5);  // 53 falls back to 52
    }
    EXPECT_EQ(NetArrays_CheckCosts(na, 1e15), 0);
    // Costs are 10 to 13, so a bound of 11.5 is exceeded by the last two links.
    EXPECT_EQ(NetArrays_CheckCosts(na, 11.5), -3);
    NetArrays_Destroy(na);

    // Costs asked of a graph without link weights are missing values.
    GraphSpec *bare = t.spec(1);
    Graph *h = graphtest::makeGraph(bare, 3, GetParam());
    // The graph was built before these flags were set, so it has no weight slots. The flags ask
    // only for cost and node-weight arrays from it.
    bare->linkWeight = bare->nodeWeight = 1;
    na = NetArrays_FromGraph(h, bare, &st);
    ASSERT_EQ(st, 0u);
    EXPECT_EQ(na->linkCount, 0u);
    EXPECT_EQ(na->nodeCount, 3);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(graphtest::bitsOf(na->nodeWeight[i]), zt::kMissingBits);
    NetArrays_Destroy(na);
    Graph_AddLink(h, 0, 1, &st);
    na = NetArrays_FromGraph(h, bare, &st);
    // The one link has no weight, so its cost is missing and the check returns -4.
    EXPECT_EQ(NetArrays_CheckCosts(na, 1e15), -4);
    NetArrays_Destroy(na);

    // The baseline includes graphs g and h, which stay alive, so only the sweep's own allocations
    // are compared.
    const uint64_t held = t.bytesHeld();
    EXPECT_GE(faultsweep::failEachAllocation(
                  t.host, [&] { return NetArrays_FromGraph(g, want, &st); },
                  [&](int64_t at, NetArrays *made) {
                      EXPECT_EQ(made, nullptr) << at;
                      EXPECT_EQ(st, ZT_E_NOMEM);
                      EXPECT_EQ(t.bytesHeld(), held) << at;
                  },
                  [&](NetArrays *made) {
                      EXPECT_EQ(st, 0u);
                      EXPECT_EQ(made->linkCount, 4u);
                      NetArrays_Destroy(made);
                  }),
              6);
    EXPECT_EQ(t.bytesHeld(), held);
    EXPECT_EQ(NetArrays_FromGraph(nullptr, want, &st), nullptr);
    EXPECT_EQ(st, ZT_E_INVALID);

    // Both graphs are destroyed before the specs they were made from are freed.
    Graph_Destroy(h);
    Graph_Destroy(g);
    GraphSpec_Free(bare);
    GraphSpec_Free(want);
    GraphSpec_Free(s);
}

INSTANTIATE_TEST_SUITE_P(Forms, NetArraysFromGraph,
                         ::testing::Values(LinkForm::Array, LinkForm::List),
                         [](const auto &test) { return graphtest::formName(test.param); });

}  // namespace
