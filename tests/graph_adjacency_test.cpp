// The compact adjacency copy: each rule of direction, self-loops, repeated
// ends and faults against a plain filter of the adjacency arrays, on seeded
// graphs with self-loops and parallel links in every direction.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "graph/adjacency_copy.h"
#include "tests/support/graph_test_env.h"

using graphtest::TestEnv;
using ztg::AdjacencyCopy;
using ztg::AdjacencyEntry;
using ztg::AdjacencyFollow;
using ztg::AdjacencyRules;

namespace {

struct Kept {
    int32_t to;
    const GraphLink *link;
    bool operator==(const Kept &) const = default;
};

// Node by node, the entries the rules keep, by the accessors and one test
// after the other.
std::vector<std::vector<Kept>> plainFilter(const Graph *g, const AdjacencyRules &rules) {
    const bool every =
        rules.follow == AdjacencyFollow::Every ||
        (rules.follow == AdjacencyFollow::AsDirected && Graph_Direction(g) == ZT_UNDIRECTED);
    std::vector<std::vector<Kept>> out(static_cast<size_t>(g->nodeCount));
    for (int32_t i = 0; i < g->nodeCount; ++i) {
        const GraphNode *u = Graph_GetNode(g, i);
        std::vector<Kept> &list = out[static_cast<size_t>(i)];
        for (int32_t k = 0; k < GraphNode_Degree(u); ++k) {
            const GraphLink *l = GraphNode_GetLink(u, k);
            const GraphNode *v = GraphLink_OtherEnd(l, u);
            if (!every && l->tail != u) continue;
            if (rules.dropLoops && v == u) continue;
            if (rules.dropRepeats && !list.empty() && list.back().to == v->index) continue;
            list.push_back(Kept{v->index, l});
        }
    }
    return out;
}

// One entry as the hook saw it.
struct Seen {
    int32_t from, slot, other;
    bool kept;
    bool operator==(const Seen &) const = default;
};

template <AdjacencyRules kRules>
void expectTheFilter(Graph *g, Environment *env, const std::string &name) {
    SCOPED_TRACE(name);
    AdjacencyCopy a;
    a.env = env;
    // Room for one entry: the copy grows as it goes and keeps what it has.
    ASSERT_TRUE(ztg::AdjacencyCopy_Reserve(&a, g->nodeCount, 1, ztg::kAdjacencyLink));
    std::vector<Seen> seen;
    const ztg::AdjacencyFilled filled = ztg::AdjacencyCopy_Fill<kRules>(
        g, &a, ztg::kAdjacencyLink, [&](AdjacencyCopy &, const AdjacencyEntry &e) {
            seen.push_back(Seen{e.from, e.slot, e.other, e.kept});
            return e.kept ? 4u : 0u;
        });
    ASSERT_EQ(filled.status, 0u);
    const auto expected = plainFilter(g, kRules);
    std::vector<Seen> everyEntry;
    for (int32_t i = 0; i < g->nodeCount; ++i) {
        std::vector<Kept> copied;
        for (int64_t e = a.first[i]; e < a.first[i + 1]; ++e)
            copied.push_back(Kept{a.to[e], a.link[e]});
        EXPECT_EQ(copied, expected[static_cast<size_t>(i)]) << "node " << i;
        const GraphNode *u = g->nodes[i];
        for (int32_t k = 0; k < u->degree; ++k)
            everyEntry.push_back(Seen{i, k, GraphLink_OtherEnd(u->adjacency[k], u)->index, false});
    }
    // The hook met every entry in adjacency order, and its kept flags add
    // up to the copy.
    ASSERT_EQ(seen.size(), everyEntry.size());
    int64_t keptCount = 0;
    for (size_t k = 0; k < seen.size(); ++k) {
        EXPECT_EQ(seen[k].from, everyEntry[k].from);
        EXPECT_EQ(seen[k].slot, everyEntry[k].slot);
        if (seen[k].kept) {
            EXPECT_EQ(seen[k].other, everyEntry[k].other);
            ++keptCount;
        }
    }
    EXPECT_EQ(keptCount, a.first[g->nodeCount]);
    // The flags answered are gathered, and the entries met at their tail counted.
    EXPECT_EQ(filled.flags, keptCount > 0 ? 4u : 0u);
    int64_t atTail = 0;
    for (int32_t i = 0; i < g->nodeCount; ++i)
        for (int32_t k = 0; k < g->nodes[i]->degree; ++k)
            atTail += g->nodes[i]->adjacency[k]->tail == g->nodes[i] ? 1 : 0;
    EXPECT_EQ(filled.atTail, atTail);
    ztg::AdjacencyCopy_Free(&a);
}

constexpr AdjacencyRules rules(AdjacencyFollow follow, bool loops, bool repeats) {
    AdjacencyRules r;
    r.follow = follow;
    r.dropLoops = loops;
    r.dropRepeats = repeats;
    return r;
}

template <AdjacencyFollow kFollow>
void expectEveryDropRule(Graph *g, Environment *env, const std::string &name) {
    expectTheFilter<rules(kFollow, false, false)>(g, env, name + ", all kept");
    expectTheFilter<rules(kFollow, true, false)>(g, env, name + ", loops dropped");
    expectTheFilter<rules(kFollow, false, true)>(g, env, name + ", repeats dropped");
    expectTheFilter<rules(kFollow, true, true)>(g, env, name + ", both dropped");
}

}  // namespace

TEST(GraphAdjacencyCopy, KeepsWhatThePlainFilterKeeps) {
    TestEnv t;
    std::mt19937 rng(5);
    for (int32_t direction : {ZT_UNDIRECTED, ZT_DIRECTED_AT_TAIL, ZT_DIRECTED_AT_BOTH}) {
        for (int32_t round = 0; round < 6; ++round) {
            GraphSpec *s = t.spec(direction);
            s->allowParallel = 1;
            s->rejectSelfLoops = 0;
            const int32_t n = 1 + round * 7;
            uint32_t st = 1;
            Graph *g = Graph_Create(s, n, &st);
            ASSERT_EQ(st, 0u);
            for (int32_t k = 0; k < 4 * n; ++k) {
                const auto a = static_cast<int32_t>(rng() % static_cast<uint32_t>(n));
                const auto b =
                    rng() % 5 == 0 ? a : static_cast<int32_t>(rng() % static_cast<uint32_t>(n));
                const int32_t times = rng() % 4 == 0 ? 2 : 1;  // parallel links
                for (int32_t r = 0; r < times; ++r) ASSERT_NE(Graph_AddLink(g, a, b, &st), nullptr);
            }
            const std::string name =
                "direction " + std::to_string(direction) + ", " + std::to_string(n) + " nodes";
            expectEveryDropRule<AdjacencyFollow::Every>(g, &t.env, name + ", every entry");
            expectEveryDropRule<AdjacencyFollow::Leaving>(g, &t.env, name + ", leaving");
            expectEveryDropRule<AdjacencyFollow::AsDirected>(g, &t.env, name + ", as directed");
            Graph_Destroy(g);
            GraphSpec_Free(s);
        }
    }
    EXPECT_EQ(t.bytesHeld(), 0u);
}

// A missing node, a null entry and a missing end are left out under the
// rules that skip them and refused (0x803fc003) under the others, as is a
// copy the hook refuses; a missing end counts only where the entry would be
// kept.
TEST(GraphAdjacencyCopy, FaultsAreSkippedOrRefusedByTheRules) {
    TestEnv t;
    GraphSpec *s = t.spec(ZT_DIRECTED_AT_BOTH);
    uint32_t st = 1;
    Graph *g = Graph_Create(s, 4, &st);
    ASSERT_EQ(st, 0u);
    for (auto [a, b] :
         std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {0, 2}, {1, 2}, {2, 3}, {3, 0}})
        ASSERT_NE(Graph_AddLink(g, a, b, &st), nullptr);
    AdjacencyCopy a;
    a.env = &t.env;
    ASSERT_TRUE(ztg::AdjacencyCopy_Reserve(&a, 4, 8, 0u));
    auto fill = [&](auto rules) {
        return ztg::AdjacencyCopy_Fill<decltype(rules)::value>(g, &a, 0u).status;
    };
    auto entriesOf = [&](int32_t i) {
        return std::vector<int32_t>(a.to + a.first[i], a.to + a.first[i + 1]);
    };
    constexpr AdjacencyRules kStrict{};
    constexpr AdjacencyRules kSkipNodes{.skipMissingNodes = true};
    constexpr AdjacencyRules kSkipEntries{.skipFaultyEntries = true};
    constexpr AdjacencyRules kEvery{.follow = AdjacencyFollow::Every};
    using Strict = std::integral_constant<AdjacencyRules, kStrict>;
    using SkipNodes = std::integral_constant<AdjacencyRules, kSkipNodes>;
    using SkipEntries = std::integral_constant<AdjacencyRules, kSkipEntries>;
    using Every = std::integral_constant<AdjacencyRules, kEvery>;

    GraphLink *taken = g->nodes[0]->adjacency[0];  // 0 -> 1
    g->nodes[0]->adjacency[0] = nullptr;
    EXPECT_EQ(fill(Strict{}), ZT_E_INVALID);
    EXPECT_EQ(fill(SkipNodes{}), ZT_E_INVALID);
    ASSERT_EQ(fill(SkipEntries{}), 0u);
    EXPECT_EQ(entriesOf(0), (std::vector<int32_t>{2}));
    g->nodes[0]->adjacency[0] = taken;

    GraphNode *node = g->nodes[2];
    g->nodes[2] = nullptr;
    EXPECT_EQ(fill(Strict{}), ZT_E_INVALID);
    EXPECT_EQ(fill(SkipEntries{}), ZT_E_INVALID);
    ASSERT_EQ(fill(SkipNodes{}), 0u);
    EXPECT_EQ(entriesOf(2), (std::vector<int32_t>{}));
    EXPECT_EQ(entriesOf(3), (std::vector<int32_t>{0}));
    g->nodes[2] = node;

    // The link 2 -> 3 without its head: refused at its tail, where it is
    // followed, and not at its head, where it is not.
    GraphLink *link = g->nodes[2]->adjacency[g->nodes[2]->degree - 1];
    ASSERT_EQ(link->head, g->nodes[3]);
    link->head = nullptr;
    EXPECT_EQ(fill(Strict{}), ZT_E_INVALID);
    ASSERT_EQ(fill(SkipEntries{}), 0u);
    EXPECT_EQ(entriesOf(2), (std::vector<int32_t>{}));
    EXPECT_EQ(entriesOf(3), (std::vector<int32_t>{0}));
    link->head = g->nodes[3];
    // Without its tail it is followed from nowhere, unless every entry is.
    link->tail = nullptr;
    EXPECT_EQ(fill(Strict{}), 0u);
    EXPECT_EQ(fill(Every{}), ZT_E_INVALID);
    link->tail = g->nodes[2];

    ASSERT_EQ(fill(Strict{}), 0u);
    EXPECT_EQ(a.first[4], 5);
    // A refusal of the hook refuses the copy, at the end of the node's entries.
    int32_t calls = 0;
    EXPECT_EQ(ztg::AdjacencyCopy_Fill<kStrict>(g, &a, 0u,
                                               [&](AdjacencyCopy &, const AdjacencyEntry &e) {
                                                   ++calls;
                                                   return e.from == 1 ? ztg::kAdjacencyRefuse : 0u;
                                               })
                  .status,
              ZT_E_INVALID);
    EXPECT_EQ(calls, g->nodes[0]->degree + g->nodes[1]->degree);
    ztg::AdjacencyCopy_Free(&a);
    Graph_Destroy(g);
    GraphSpec_Free(s);
    EXPECT_EQ(t.bytesHeld(), 0u);
}
