// Many links at once (Graph_AppendLinks): the graph it leaves is the one
// Graph_AddLink leaves adding the same links one by one (links, creation
// indices, adjacency order, capacities), in any order and at both ends too,
// it refuses whole any batch that Graph_AddLink would not add whole, and a
// memory failure keeps a whole prefix of the batch.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "tests/support/fault_sweep.h"
#include "tests/support/graph_test_env.h"

using graphtest::TestEnv;

namespace {

using Pair = std::pair<int32_t, int32_t>;

// Everything about a graph that adding links can change.
struct Shape {
    std::vector<std::vector<int64_t>> links;      // tail, head, creation index (or -1)
    std::vector<std::vector<int64_t>> adjacency;  // per node: link positions, then capacity
    int64_t nextLinkIndex = 0;
    int64_t linkCapacity = 0;
    bool operator==(const Shape &) const = default;
};

Shape shapeOf(Graph *g) {
    Shape s;
    std::map<const GraphLink *, int64_t> position;
    for (GraphLink *l : graphtest::linksOf(g)) {
        const auto *index = static_cast<const int64_t *>(
            l->record != nullptr ? AttrLayout_Value(g->linkLayout, l->record, ZT_LATTR_INDEX)
                                 : nullptr);
        position[l] = static_cast<int64_t>(s.links.size());
        s.links.push_back({l->tail->index, l->head->index, index != nullptr ? *index : -1});
    }
    for (int32_t i = 0; i < Graph_NodeCount(g); ++i) {
        const GraphNode *node = Graph_GetNode(g, i);
        std::vector<int64_t> entries;
        for (int32_t k = 0; k < node->degree; ++k)
            entries.push_back(position.at(node->adjacency[k]));
        entries.push_back(node->adjCapacity);
        s.adjacency.push_back(entries);
    }
    s.nextLinkIndex = g->nextLinkIndex;
    s.linkCapacity = g->linkCapacity;
    return s;
}

struct Case {
    const char *name;
    int32_t direction;
    bool parallel;
    bool selfLoops;
    bool linkIndex;
    int32_t nodes;
    std::vector<Pair> given;  // added one by one first (refusals included)
    std::vector<Pair> batch;  // in creation order
};

struct Built {
    GraphSpec *spec;
    Graph *graph;
};

Built build(TestEnv &t, const Case &c) {
    GraphSpec *s = t.spec(c.direction);
    s->allowParallel = c.parallel ? 1 : 0;
    s->rejectSelfLoops = c.selfLoops ? 0 : 1;
    s->linkIndex = c.linkIndex ? 1 : 0;
    s->linkHint = 3;  // the link array grows during the batch
    uint32_t st = 0;
    Graph *g = Graph_Create(s, c.nodes, &st);
    for (const Pair &p : c.given) Graph_AddLink(g, p.first, p.second, &st);
    return {s, g};
}

std::vector<uint64_t> packed(const std::vector<Pair> &links) {
    std::vector<uint64_t> out;
    for (const Pair &p : links) out.push_back(Graph_PackEnds(p.first, p.second));
    return out;
}

Shape oneByOne(TestEnv &t, const Case &c, size_t count) {
    Built b = build(t, c);
    for (size_t k = 0; k < count; ++k) {
        uint32_t st = 1;
        EXPECT_NE(Graph_AddLink(b.graph, c.batch[k].first, c.batch[k].second, &st), nullptr);
        EXPECT_EQ(st, 0u);
    }
    Shape s = shapeOf(b.graph);
    Graph_Destroy(b.graph);
    GraphSpec_Free(b.spec);
    return s;
}

// A node linked to many, so that its array passes the capacity steps and
// the binary search of long arrays.
Case wideCase(int32_t direction) {
    Case c{"wide", direction, false, true, true, 1200, {}, {}};
    for (int32_t w = 1199; w > 0; w -= 3) c.given.emplace_back(5, w);
    c.given.emplace_back(8, 5);
    for (int32_t w = 0; w < 1200; ++w)
        if (w % 3 != 2 && (direction == ZT_DIRECTED_AT_TAIL || w >= 5)) c.batch.emplace_back(5, w);
    for (int32_t w = 6; w < 1200; w += 7) c.batch.emplace_back(6, w);
    return c;
}

// Random graphs and batches of new pairs, in random order.
Case randomCase(uint32_t seed) {
    std::mt19937 rng(seed);
    const int32_t direction = static_cast<int32_t>(seed % 3);
    const bool parallel = seed % 3 == 0;
    const int32_t n = 5 + static_cast<int32_t>(rng() % 40);
    Case c{"random", direction, parallel, seed % 4 != 1, seed % 2 == 0, n, {}, {}};
    std::set<Pair> taken;
    // The pair that Graph_AddLink compares: both orientations where links
    // are listed at both ends.
    auto key = [&](int32_t a, int32_t b) {
        return direction != 1 ? Pair{std::min(a, b), std::max(a, b)} : Pair{a, b};
    };
    for (int32_t k = 0; k < 3 * n; ++k) {
        const int32_t a = static_cast<int32_t>(rng() % static_cast<size_t>(n)),
                      b = static_cast<int32_t>(rng() % static_cast<size_t>(n));
        c.given.emplace_back(a, b);
        taken.insert(key(a, b));
    }
    for (int32_t k = 0; k < 4 * n; ++k) {
        const Pair p{static_cast<int32_t>(rng() % static_cast<size_t>(n)),
                     static_cast<int32_t>(rng() % static_cast<size_t>(n))};
        if (p.first == p.second && !c.selfLoops) continue;
        if (parallel || taken.insert(key(p.first, p.second)).second) c.batch.push_back(p);
    }
    return c;
}

std::vector<Case> cases() {
    std::vector<Case> out{
        // Heads below and above the ones given, into the middle of arrays.
        {"directed",
         1,
         false,
         false,
         false,
         6,
         {{0, 4}, {0, 1}, {2, 0}, {3, 5}},
         {{0, 2}, {0, 3}, {0, 5}, {1, 0}, {2, 1}, {3, 4}}},
        // Parallel to given links: new ones stand first among equal ends.
        {"directed parallel",
         1,
         true,
         true,
         true,
         4,
         {{0, 1}, {0, 1}, {1, 2}, {2, 2}},
         {{0, 1}, {0, 3}, {1, 2}, {2, 2}, {3, 0}}},
        // Undirected: both ends of every link, given links in both orientations.
        {"undirected",
         0,
         false,
         true,
         true,
         6,
         {{4, 1}, {0, 5}, {3, 2}},
         {{0, 1}, {0, 2}, {1, 1}, {1, 3}, {2, 4}, {2, 5}, {4, 5}}},
        {"undirected parallel",
         0,
         true,
         false,
         true,
         5,
         {{1, 0}, {3, 1}, {2, 4}},
         {{0, 1}, {0, 2}, {1, 3}, {2, 4}, {3, 4}}},
        // Refused links before the batch use no creation index.
        {"indices after refusals",
         1,
         false,
         false,
         true,
         4,
         {{0, 1}, {0, 1}, {2, 2}, {1, 2}},
         {{0, 2}, {1, 3}, {3, 0}}},
        {"into an empty graph", 0, false, false, false, 3, {}, {{0, 1}, {0, 2}, {1, 2}}},
        // Any order: descending, tails above heads, repeats where allowed
        // (the newest first among equal ends).
        {"descending",
         1,
         false,
         true,
         true,
         5,
         {{2, 2}, {4, 0}},
         {{4, 3}, {3, 1}, {2, 4}, {2, 0}, {1, 1}, {0, 4}, {0, 2}}},
        {"undirected, either end first",
         0,
         false,
         true,
         true,
         5,
         {{1, 3}},
         {{4, 0}, {3, 2}, {0, 1}, {2, 2}, {4, 1}, {2, 0}}},
        {"repeats", 1, true, true, true, 3, {{0, 1}}, {{0, 1}, {1, 2}, {0, 1}, {0, 2}, {0, 1}}},
        {"undirected repeats",
         0,
         true,
         true,
         true,
         3,
         {{1, 0}},
         {{0, 1}, {1, 0}, {2, 1}, {1, 2}, {0, 1}}},
        // Listed at both ends: a link and its reverse share their ends.
        {"both ends",
         2,
         false,
         true,
         true,
         5,
         {{0, 1}, {3, 4}},
         {{1, 2}, {2, 0}, {4, 2}, {0, 3}, {2, 2}}},
        {"both ends, reverses",
         2,
         true,
         false,
         true,
         4,
         {{0, 1}, {2, 3}},
         {{1, 0}, {1, 2}, {2, 1}, {3, 2}, {0, 1}, {3, 0}}},
        wideCase(ZT_DIRECTED_AT_TAIL),
        wideCase(ZT_UNDIRECTED),
        wideCase(ZT_DIRECTED_AT_BOTH),
    };
    // The wide batches backwards, each pair given the other way round.
    for (int32_t direction : {0, 1, 2}) {
        Case c = wideCase(direction);
        c.name = "wide, backwards";
        std::reverse(c.batch.begin(), c.batch.end());
        if (direction != 1)
            for (Pair &p : c.batch) std::swap(p.first, p.second);
        out.push_back(c);
    }
    for (uint32_t seed = 1; seed <= 40; ++seed) out.push_back(randomCase(seed));
    return out;
}

TEST(GraphAppendLinks, LeavesTheGraphThatAddingOneByOneLeaves) {
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(c.nodes);
        TestEnv t;
        const Shape want = oneByOne(t, c, c.batch.size());
        Built b = build(t, c);
        const std::vector<uint64_t> ends = packed(c.batch);
        EXPECT_EQ(Graph_AppendLinks(b.graph, ends.data(), static_cast<int64_t>(ends.size())), 0u);
        EXPECT_EQ(shapeOf(b.graph), want);
        EXPECT_TRUE(t.messages(0x82fff0cd).empty());
        Graph_Destroy(b.graph);
        GraphSpec_Free(b.spec);
    }
}

TEST(GraphAppendLinks, RefusesABatchNotAddedWholeAndLeavesTheGraph) {
    const Case base{"base", 1, false, false, true, 4, {{0, 1}, {2, 3}}, {}};
    const struct {
        const char *name;
        int32_t direction;
        bool parallel;
        std::vector<Pair> batch;
    } refused[] = {
        {"repeated", 1, false, {{0, 2}, {0, 3}, {0, 2}}},
        {"repeated, other orientation, undirected", 0, false, {{3, 2}, {0, 3}, {2, 3}}},
        {"reverse of an earlier one, both ends", 2, false, {{1, 3}, {0, 2}, {3, 1}}},
        {"end outside the nodes", 1, false, {{0, 2}, {1, 4}}},
        {"negative end", 1, false, {{0, 2}, {-1, 1}}},
        {"self-loop refused", 1, false, {{0, 2}, {1, 1}}},
        {"existing link", 1, false, {{0, 2}, {2, 3}}},
        {"existing link, other orientation, undirected", 0, false, {{0, 2}, {1, 2}}},
        {"reverse of an existing link, both ends", 2, false, {{0, 2}, {3, 2}}},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.name);
        TestEnv t;
        Case c = base;
        c.direction = r.direction;
        c.parallel = r.parallel;
        if (r.direction != 1) c.given = {{1, 0}, {2, 1}};
        if (r.direction == 2) c.given = {{0, 1}, {2, 3}};
        Built b = build(t, c);
        const Shape before = shapeOf(b.graph);
        const std::vector<uint64_t> ends = packed(r.batch);
        EXPECT_EQ(Graph_AppendLinks(b.graph, ends.data(), static_cast<int64_t>(ends.size())),
                  ZT_E_INVALID);
        EXPECT_EQ(shapeOf(b.graph), before);
        Graph_Destroy(b.graph);
        GraphSpec_Free(b.spec);
    }
    // The list form, and the trivial batches.
    TestEnv t;
    Built b = build(t, base);
    const uint64_t one = Graph_PackEnds(0, 2);
    EXPECT_EQ(Graph_AppendLinks(b.graph, nullptr, 0), 0u);
    EXPECT_EQ(Graph_AppendLinks(b.graph, nullptr, 1), ZT_E_INVALID);
    EXPECT_EQ(Graph_AppendLinks(nullptr, &one, 1), ZT_E_INVALID);
    ASSERT_TRUE(graphtest::toListForm(b.graph));
    EXPECT_EQ(Graph_AppendLinks(b.graph, &one, 1), ZT_E_INVALID);
    EXPECT_EQ(Graph_LinkCount(b.graph), 2);
    Graph_Destroy(b.graph);
    GraphSpec_Free(b.spec);
}

// Every allocation failing in turn: the graph holds a whole prefix of the
// batch, exactly as adding that prefix one by one leaves it, and the link
// not added is reported once.
TEST(GraphAppendLinks, AMemoryFailureKeepsAWholePrefix) {
    bool sawPrefix = false;  // a failure after some links of the batch
    // The last cases' batches run past a block of the link pool, which makes
    // a failure after some of their links possible.
    for (const Case &c : {cases()[1], cases()[2], randomCase(6), randomCase(5), randomCase(2)}) {
        SCOPED_TRACE(c.name);
        const std::vector<uint64_t> ends = packed(c.batch);
        TestEnv t;
        Built b{};
        size_t held = 0;
        const auto check = [&](int64_t at, uint32_t st) {
            const Shape got = shapeOf(b.graph);
            const size_t kept = got.links.size() - held;
            if (st == 0) {
                EXPECT_EQ(kept, c.batch.size());
            } else {
                EXPECT_EQ(st, ZT_E_NOMEM) << at;
                EXPECT_EQ(t.messages(0x82fff0cd).size(), 1u) << at;
                sawPrefix = sawPrefix || kept > 0;
            }
            // Capacities may have grown ahead of a failure: compare the rest.
            ASSERT_LE(kept, c.batch.size());
            Shape want = oneByOne(t, c, kept);
            Shape have = got;
            for (auto *s : {&want, &have}) {
                for (auto &entries : s->adjacency) entries.pop_back();
                s->linkCapacity = 0;
            }
            EXPECT_EQ(have, want) << at;
            Graph_Destroy(b.graph);
            GraphSpec_Free(b.spec);
        };
        faultsweep::failEachAllocation(
            t.host,
            {.setup =
                 [&] {
                     t.journal->clear();
                     b = build(t, c);
                     held = static_cast<size_t>(Graph_LinkCount(b.graph));
                 },
             .stopAtFailure = true},
            [&] {
                return Graph_AppendLinks(b.graph, ends.data(), static_cast<int64_t>(ends.size()));
            },
            [&](int64_t at, uint32_t st) {
                ASSERT_LT(at, 5000);
                check(at, st);
            },
            [&](uint32_t st) {
                EXPECT_EQ(st, 0u);
                check(-1, st);
            });
    }
    EXPECT_TRUE(sawPrefix);
}

}  // namespace
