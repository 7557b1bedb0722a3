// Building flow records from network arrays: the arc mixing, the reading
// of costs, bounds and supply ranges with their refusals, the component
// split, and the checks of caller-built arrays.
#include <cmath>
#include <limits>

#include "tests/support/mcf_fixture.h"

namespace mcftest {
namespace {

// Test fixture for building records straight from network arrays: each record made by build() is
// kept in records and destroyed in TearDown, which expects 0 from every destruction.
class McfBuildTest : public McfFixture {
protected:
    void SetUp() override {
        McfFixture::SetUp();
        setInt(ZT_OPT_LOG_LEVEL, 0);
    }
    // A whole-network record built directly from arrays.
    zt::MCF *build(NetArrays *na) {
        zt::MCF *r = zt::Mcf_NewRecord(options());
        EXPECT_NE(r, nullptr);
        // Builds over all nodeCount nodes and linkCount links of the arrays. A status other than 0
        // only fails the check; the record is still kept and returned.
        EXPECT_EQ(zt::Mcf_BuildNetwork(na, r, options(), na->nodeCount, na->linkCount, -1, nullptr,
                                       nullptr),
                  0u);
        // Kept here so that TearDown destroys the record even when a later check in the test
        // fails.
        records.push_back(r);
        return r;
    }
    void TearDown() override {
        for (zt::MCF *r : records) EXPECT_EQ(zt::McfResult_Destroy(r), 0u);
        McfFixture::TearDown();
    }
    std::vector<zt::MCF *> records;
};

// Link k runs from k % nodes to (k + 1) % nodes with cost k + 1, so links past the node count wrap
// around. In chain(10, 4), link 5 runs from node 1 to node 2 with cost 6.
Net chain(int32_t links, int32_t nodes) {
    Net net;
    net.n = nodes;
    for (int32_t k = 0; k < links; ++k) net.add(k % nodes, (k + 1) % nodes, k + 1);
    return net;
}

TEST_F(McfBuildTest, ArcMixingSpreadsNeighbouringArcs) {
    zt::MCF *r = build(toArrays(chain(10, 4)));
    // arcId[k] is the position of input link k. With 10 links and 4 nodes the step is max(3,
    // trunc(sqrt(100 / 4))) = 5. The walk goes 0, 5, then 10 overflows and a new run starts at 1,
    // giving 1, 6, 2, 7 and so on.
    const std::vector<int32_t> expected = {0, 5, 1, 6, 2, 7, 3, 8, 4, 9};
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(r->arcId[k], expected[static_cast<size_t>(k)]) << k;
        // each position holds its link's ends and cost
        EXPECT_EQ(r->arcs._source[r->arcId[k]], k % 4);
        EXPECT_EQ(r->arcs._cost[r->arcId[k]], k + 1.0);
    }
    // With 2 links and 4 nodes the step is max(3, trunc(sqrt(4 / 4))) = 3. The second link
    // overflows at once and starts run 1, so the placement is the identity.
    zt::MCF *small = build(toArrays(chain(2, 4)));
    EXPECT_EQ(small->arcId[0], 0);
    EXPECT_EQ(small->arcId[1], 1);
}

// The blocked placement equals the plain walk of runs 0, step, 2 step, ...
TEST_F(McfBuildTest, ArcMixingIsThePlainWalkForManySizes) {
    // Sizes range from a single self-loop to step sizes well above 3. For 4099 links on 64 nodes
    // the step is trunc(4099 / 8) = 512. For 5000 on 4999 it is trunc(sqrt(25000000 / 4999)) = 70.
    for (const auto &[links, nodes] : std::vector<std::pair<int32_t, int32_t>>{
             {1, 1}, {3, 2}, {17, 3}, {100, 7}, {1000, 10}, {4099, 64}, {5000, 4999}}) {
        zt::MCF *r = build(toArrays(chain(links, nodes)));
        const double a = links;
        // The reference step, trunc(links / sqrt(nodes)) but never below 3, is recomputed here in
        // doubles the same way the walk below uses it.
        const auto step = static_cast<uint64_t>(
            std::max(3.0, std::trunc(std::sqrt(a * a / static_cast<double>(nodes)))));
        const zt::McfMixing mix = zt::Mcf_Mixing(static_cast<uint64_t>(links), nodes);
        uint64_t p = 0, run = 0;
        for (int32_t i = 0; i < links; ++i) {
            // Forward direction: input link i must sit at the position the plain walk reaches on
            // its i-th step.
            ASSERT_EQ(static_cast<uint64_t>(r->arcId[i]), p) << links << " " << nodes << " " << i;
            ASSERT_EQ(r->arcs._target[p], (i + 1) % nodes);
            // and read backwards, the position names its input arc
            ASSERT_EQ(mix.inputAt(p), static_cast<uint64_t>(i)) << links << " " << nodes;
            p += step;
            // Once the walk passes the last position it restarts one past the start of the
            // previous run. This visits every position exactly once.
            if (p >= static_cast<uint64_t>(links)) p = ++run;
        }
    }
}

// One refused value per row: the status, its message, and a re-solve that
// answers the refusal again without solving.
TEST_F(McfBuildTest, RefusedValuesStayRefused) {
    // Letter missing values for 'M' and 'I'. In the rows below they are refused as lower bounds
    // with status -2, while plain kMissing as a lower bound is accepted.
    const double M = zt::Missing_ForLetter(u'M'), I = zt::Missing_ForLetter(u'I');
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *name;
        std::function<void(NetArrays *)> spoil;
        int32_t status;
        uint32_t message;
    };
    // Each row spoils one entry of a 4-link ring. A missing cost gives status -9, and a value of
    // magnitude 2e15 or more, or a NaN of either sign, gives -8. Each kind of array has its own
    // message id.
    const std::vector<Case> cases = {
        {"missing cost", [](NetArrays *a) { a->cost[2] = zt::kMissing; }, -9, 0x82fff102u},
        {"huge cost", [](NetArrays *a) { a->cost[1] = -2e15; }, -8, 0x82fff0fau},
        {"NaN cost", [&](NetArrays *a) { a->cost[1] = nan; }, -8, 0x82fff0fau},
        {"lower M", [&](NetArrays *a) { a->lower[0] = M; }, -2, 0x82fff265u},
        {"lower I", [&](NetArrays *a) { a->lower[3] = I; }, -2, 0x82fff265u},
        {"huge lower", [](NetArrays *a) { a->lower[0] = 5e15; }, -8, 0x82fff0ffu},
        {"NaN lower", [&](NetArrays *a) { a->lower[0] = nan; }, -8, 0x82fff0ffu},
        {"huge upper", [](NetArrays *a) { a->upper[3] = 5e15; }, -8, 0x82fff100u},
        {"NaN upper", [&](NetArrays *a) { a->upper[3] = -nan; }, -8, 0x82fff100u},
        {"huge supply", [](NetArrays *a) { a->nodeWeight[1] = 2e15; }, -8, 0x82fff0fcu},
        {"NaN supply", [&](NetArrays *a) { a->nodeWeight[1] = nan; }, -8, 0x82fff0fcu},
        {"huge supply bound", [](NetArrays *a) { a->nodeWeight2[2] = 2e15; }, -8, 0x82fff0feu},
        {"free node",
         [&](NetArrays *a) {
             // A node whose lower supply is 'M' and whose upper supply is 'I' together is refused
             // with -2.
             a->nodeWeight[2] = M;
             a->nodeWeight2[2] = I;
         },
         -2, 0x82fff266u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per row so that messages() counts only what this row's solve logged.
        journal->clear();
        Net net = chain(4, 4);
        net.supply(0, 0);
        NetArrays *na = toArrays(net);
        c.spoil(na);
        // A refusal does not fail the call. It comes back as the status in result 700, so the call
        // itself still returns 0.
        ASSERT_EQ(slots().solveNetwork(inst, na), 0u);
        int32_t status = 0, pivots = -1;
        slots().getIntResult(inst, 700, &status);
        // Result 703 must read 0: a refused build pivots not once.
        slots().getIntResult(inst, 703, &pivots);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(pivots, 0);
        ASSERT_EQ(messages(c.message).size(), 1u);
        EXPECT_EQ(messages(c.message)[0].severity, ZT_SEV_ERROR);
        // Re-solving a refused record answers the same status again instead of solving.
        ASSERT_EQ(slots().resolveMcf(inst), 0u);
        slots().getIntResult(inst, 700, &status);
        EXPECT_EQ(status, c.status);
    }
}

TEST_F(McfBuildTest, MissingLowerPlainCountsZero) {
    Net net = chain(3, 3);
    net.supply(0, 1);
    net.supply(1, -1);
    NetArrays *na = toArrays(net);
    // Plain kMissing in a lower bound is accepted and the solve is optimal, unlike the 'M' and 'I'
    // letters refused above.
    na->lower[1] = zt::kMissing;
    ASSERT_EQ(read(slots().solveNetwork(inst, na)).status, ZT_MCF_STATUS_OPTIMAL);
}

// The loading stops at the first refused value: costs are read before the
// bounds, and links from the refused one on keep cost 1.0.
TEST_F(McfBuildTest, RefusalStopsTheLoadingInInputOrder) {
    NetArrays *na = toArrays(chain(5, 5));
    na->lower[1] = 1e16;         // refused too, but read later
    na->cost[3] = zt::kMissing;  // the first refusal
    ASSERT_EQ(slots().solveNetwork(inst, na), 0u);
    int32_t status = 0;
    slots().getIntResult(inst, 700, &status);
    // The status is the cost refusal's -9, and no lower-bound message appears. The loading stopped
    // at cost 3, before any bound was read.
    EXPECT_EQ(status, -9);
    EXPECT_TRUE(messages(0x82fff0ffu).empty());
    std::vector<double> reduced(5, -1.0);
    ASSERT_EQ(slots().getDoubleArray(inst, 1402, 5, reduced.data()), 0u);
    // Result 1402 gives costs 1, 2 and 3 as loaded. Links 3 and 4 kept the cost 1.0 they had
    // before the refused entry was reached.
    EXPECT_EQ(reduced, (std::vector<double>{1, 2, 3, 1, 1}));
    std::vector<double> flows(5, -1.0);
    ASSERT_EQ(slots().getDoubleArray(inst, 1400, 5, flows.data()), 0u);
    EXPECT_EQ(flows, std::vector<double>(5, 0.0));
}

TEST_F(McfBuildTest, ComponentsAfterARefusedOneAreNeverBuiltNorRead) {
    // three components {0,1}, {2,3}, {4,5}; the second has a missing cost
    Net net;
    net.n = 6;
    net.add(0, 1, 1);
    net.add(2, 3, 1);
    net.add(4, 5, 1);
    net.supply(0, 1);
    net.supply(1, -1);
    NetArrays *na = toArrays(net);
    na->cost[1] = zt::kMissing;
    ASSERT_EQ(slots().solveNetwork(inst, na), 0u);
    ASSERT_NE(result(), nullptr);
    // The split into three components happened before any cost was read. Only the component with
    // the refused cost stopped the work, so the third component was never built.
    EXPECT_EQ(result()->numSubMcf, 3);
    EXPECT_EQ(result()->subMcf[2]->built, 0);
    int32_t status = 0;
    slots().getIntResult(inst, 700, &status);
    EXPECT_EQ(status, -9);
    std::vector<double> buf(6, -5.0);
    // With a refused component, the flow arrays of results 1400 and 1401 are not answered. The
    // caller's buffer keeps its fill of -5, as checked next.
    EXPECT_EQ(slots().getDoubleArray(inst, 1400, 6, buf.data()), ZT_E_INVALID);
    EXPECT_EQ(slots().getDoubleArray(inst, 1401, 6, buf.data()), ZT_E_INVALID);
    EXPECT_EQ(buf, std::vector<double>(6, -5.0));
    ASSERT_EQ(slots().resolveMcf(inst), 0u);
    slots().getIntResult(inst, 700, &status);
    EXPECT_EQ(status, -9);
}

// A node whose lower supply is the underscore missing value and whose upper
// is plain missing reads [0, infinity) in a whole network; a split network
// reads it the same way.
TEST_F(McfBuildTest, SplitAndWholeReadMissingSuppliesAlike) {
    const double underscore = zt::Missing_ForLetter(u'_');
    for (const bool isolated : {false, true}) {
        SCOPED_TRACE(isolated ? "split" : "whole");
        Net net;
        // The extra node 2 has no links, so in the split case it becomes a second component.
        net.n = isolated ? 3 : 2;
        net.add(0, 1, 3);
        net.supply(0, 0);
        net.supply(1, -2);
        NetArrays *na = toArrays(net);
        na->nodeWeight[0] = underscore;
        na->nodeWeight2[0] = zt::kMissing;
        const Outcome o = read(slots().solveNetwork(inst, na));
        EXPECT_EQ(o.status, ZT_MCF_STATUS_OPTIMAL);
        // Node 1 demands 2 units, and node 0's range [0, infinity) lets it send them over the link
        // of cost 3: 2 * 3 = 6.
        EXPECT_EQ(o.objective, 6.0);
        EXPECT_EQ(result()->numSubMcf, isolated ? 2 : 1);
    }
}

TEST_F(McfBuildTest, CallerArraysAreCheckedBeforeUse) {
    struct Case {
        const char *name;
        std::function<void(NetArrays *)> spoil;
    };
    const std::vector<Case> cases = {
        {"tail beyond the nodes", [](NetArrays *a) { a->tails[1] = 9; }},
        {"negative head", [](NetArrays *a) { a->heads[0] = -1; }},
        {"more links than room", [](NetArrays *a) { a->linkCount = a->linkCapacity + 1; }},
        {"more nodes than room", [](NetArrays *a) { a->nodeCount = a->nodeCapacity + 1; }},
        {"no tails", [](NetArrays *a) { a->tails = nullptr; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NetArrays *na = toArrays(chain(3, 3));
        // The tails pointer is saved before spoiling so it can be put back after the refused call.
        int32_t *tails = na->tails;
        c.spoil(na);
        EXPECT_EQ(slots().solveNetwork(inst, na), ZT_E_INVALID);
        // A refused array check leaves no result behind on the instance.
        EXPECT_EQ(inst->result, nullptr);
        na->tails = tails;  // for the destruction
        na->linkCount = 0;
        na->nodeCount = 0;
    }
}

TEST_F(McfBuildTest, ArraysWithoutSuppliesComeBackAsTheyWere) {
    // Built without supply arrays, as the next line asserts. The solve must not allocate them into
    // the caller's arrays.
    NetArrays *na = toArrays(chain(4, 4), ZT_DIRECTED_AT_TAIL, false);
    ASSERT_EQ(na->nodeWeight, nullptr);
    const int32_t capacity = na->nodeCapacity;
    const Outcome o = read(slots().solveNetwork(inst, na));
    EXPECT_EQ(o.status, ZT_MCF_STATUS_OPTIMAL);
    // With no supplies and only positive costs, the zero flow is optimal, so the objective is 0.
    EXPECT_EQ(o.objective, 0.0);
    EXPECT_EQ(na->nodeWeight, nullptr);
    EXPECT_EQ(na->nodeCapacity, capacity);
    // Capacity and direction are also unchanged by the solve.
    EXPECT_EQ(na->direction, ZT_DIRECTED_AT_TAIL);
}

TEST_F(McfBuildTest, InputsThatAreNotDirectedNetworks) {
    for (const int32_t direction : {ZT_UNDIRECTED, ZT_DIRECTED_AT_BOTH}) {
        for (const bool graph : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "direction " << direction << " graph " << graph);
            journal->clear();
            const Net net = chain(3, 3);
            // The same refusal is checked through both entries, the graph one and the
            // network-array one.
            const uint32_t call = graph ? slots().solve(inst, toGraph(net, direction))
                                        : slots().solveNetwork(inst, toArrays(net, direction));
            ASSERT_EQ(call, 0u);
            int32_t status = 0;
            slots().getIntResult(inst, 700, &status);
            // Undirected and both-ways directed inputs are refused with status -4. The call itself
            // still returns 0.
            EXPECT_EQ(status, -4);
            const auto m = messages(0x82fff0d6u);
            ASSERT_EQ(m.size(), 1u);
            EXPECT_EQ(m[0].args[0].text, u"minimum-cost network flow");
            // Preset to 9 so that reading 0 proves the count was written.
            uint64_t count = 9;
            EXPECT_EQ(slots().getResultCount(inst, 1400, &count), 0u);
            EXPECT_EQ(count, 0u);
            std::vector<double> buf(1);
            // Unlike a refused component, here reading result 1401 still succeeds.
            EXPECT_EQ(slots().getDoubleArray(inst, 1401, 1, buf.data()), 0u);
            ASSERT_EQ(slots().resolveMcf(inst), 0u);
            slots().getIntResult(inst, 700, &status);
            EXPECT_EQ(status, -4);
        }
    }
}

// The split counts the weak components however the links come: joined only
// by the last link, parts with more links than a tree needs, self-loops and
// isolated nodes; the count is checked against a search from every node.
TEST_F(McfBuildTest, SplitCountsComponentsWhateverTheLinkOrder) {
    // Reference count of weak components: each link is entered in both directions, then a stack
    // search is run from every node not yet seen.
    auto components = [](const Net &net) {
        std::vector<std::vector<int32_t>> next(static_cast<size_t>(net.n));
        for (int32_t k = 0; k < net.links(); ++k) {
            next[static_cast<size_t>(net.tail[static_cast<size_t>(k)])].push_back(
                net.head[static_cast<size_t>(k)]);
            next[static_cast<size_t>(net.head[static_cast<size_t>(k)])].push_back(
                net.tail[static_cast<size_t>(k)]);
        }
        std::vector<bool> seen(static_cast<size_t>(net.n), false);
        int32_t count = 0;
        for (int32_t s = 0; s < net.n; ++s) {
            if (seen[static_cast<size_t>(s)]) continue;
            ++count;
            std::vector<int32_t> stack{s};
            seen[static_cast<size_t>(s)] = true;
            while (!stack.empty()) {
                const int32_t v = stack.back();
                stack.pop_back();
                for (const int32_t w : next[static_cast<size_t>(v)])
                    if (!seen[static_cast<size_t>(w)]) {
                        seen[static_cast<size_t>(w)] = true;
                        stack.push_back(w);
                    }
            }
        }
        return count;
    };
    // Adds `rounds` copies of a cycle over nodes from to from + size - 1, with link k costing 1 +
    // k.
    auto ring = [](Net &net, int32_t from, int32_t size, int32_t rounds) {
        for (int32_t r = 0; r < rounds; ++r)
            for (int32_t k = 0; k < size; ++k) net.add(from + k, from + (k + 1) % size, 1 + k);
    };
    struct Case {
        const char *name;
        Net net;
    };
    std::vector<Case> cases;
    {
        Net net;  // two rings of 4, joined by the last link
        net.n = 8;
        ring(net, 0, 4, 2);
        ring(net, 4, 4, 2);
        // Both rings are complete before this link arrives, so only the last link makes the 8
        // nodes one component.
        net.add(3, 4, 1);
        cases.push_back({"joined last", net});
    }
    {
        Net net;  // two rings of 4 with 16 links each: more links than nodes
        net.n = 8;
        ring(net, 0, 4, 4);
        ring(net, 4, 4, 4);
        cases.push_back({"two dense parts", net});
    }
    {
        Net net;  // a ring of 5, self-loops, and two isolated nodes
        net.n = 7;
        // Nodes 0 to 4 form one component, while node 5 with its self-loop and the bare node 6 are
        // one each, so three in all.
        ring(net, 0, 5, 1);
        net.add(5, 5, 1);
        net.add(0, 0, 1);
        cases.push_back({"self-loops and isolated", net});
    }
    {
        Net net;  // one node, one self-loop
        net.n = 1;
        net.add(0, 0, 1);
        cases.push_back({"one node", net});
    }
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.net.supply(0, 1);
        // For more than one node, node 1 demands what node 0 sends, and both lie in one component
        // in every case. With one node the two supplies of 1 are reset to zero on the next line.
        c.net.supply(1 % c.net.n, c.net.n > 1 ? -1 : 1);
        if (c.net.n == 1) c.net.supply(0, 0);
        const Outcome o = solve(c.net);
        EXPECT_EQ(o.status, ZT_MCF_STATUS_OPTIMAL);
        // The count must match the reference search, and it is never below 1.
        EXPECT_EQ(result()->numSubMcf, std::max(1, components(c.net)));
    }
}

TEST_F(McfBuildTest, IsolatedNodesAndEmptyNetworks) {
    Net net;
    net.n = 3;
    net.add(0, 1, 2);
    net.supply(0, 1);
    net.supply(1, -1);
    EXPECT_EQ(solve(net).status, ZT_MCF_STATUS_OPTIMAL);
    // Node 2 has no link, so it forms its own component.
    EXPECT_EQ(result()->numSubMcf, 2);
    net.supply(2, 1);  // an isolated node that must send
    // The isolated node must send 1 unit with no link to carry it, which makes the network
    // infeasible.
    EXPECT_EQ(solve(net).status, ZT_MCF_STATUS_INFEASIBLE);
    Net empty;
    // A network with no nodes and no links is answered as infeasible.
    EXPECT_EQ(solve(empty).status, ZT_MCF_STATUS_INFEASIBLE);
}

}  // namespace
}  // namespace mcftest
