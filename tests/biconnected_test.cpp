// Biconnected components (kind 6): link partitions and articulation points
// against Boost on seeded random graphs, the small cases, parallel links and
// self-loops, the refusals, the messages and allocation failures.
#include <gtest/gtest.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/biconnected_components.hpp>
#include <set>

#include "algorithms/biconnected.h"
#include "tests/support/tree_cut_fixture.h"

namespace {

using algotest::Link;
using treecut::GraphOptions;

// Boost's answer in the solver's shape: a component per link index, a 0 or 1 flag per node, and
// the component count.
struct Peer {
    std::vector<int32_t> component;  // per link
    std::vector<int32_t> articulation;
    size_t count = 0;
};

// Each Boost edge carries its link index k as edge_index, so biconnected_components writes the
// component of link k into component[k]. Articulation points are turned into per-node flags so the
// two answers can be compared directly.
Peer boostBlocks(int32_t n, const std::vector<Link> &links) {
    using BGraph =
        boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                              boost::property<boost::edge_index_t, size_t>>;
    // With vecS, vertex descriptors are 0 to n-1, so link ends serve as vertices as they are.
    BGraph g(static_cast<size_t>(n));
    for (size_t k = 0; k < links.size(); ++k)
        boost::add_edge(static_cast<size_t>(links[k].tail), static_cast<size_t>(links[k].head), k,
                        g);
    std::vector<size_t> component(links.size());
    Peer p;
    p.count = boost::biconnected_components(
        g, boost::make_iterator_property_map(component.begin(), boost::get(boost::edge_index, g)));
    for (size_t c : component) p.component.push_back(static_cast<int32_t>(c));
    std::vector<boost::graph_traits<BGraph>::vertex_descriptor> points;
    boost::articulation_points(g, std::back_inserter(points));
    p.articulation.assign(static_cast<size_t>(n), 0);
    for (auto v : points) p.articulation[v] = 1;
    return p;
}

// A simple random graph (no self-loop, no parallel link).
std::vector<Link> simpleLinks(uint32_t seed, int32_t n, int32_t m) {
    // Seeding with the case's seed gives the same links on every run.
    std::mt19937 rng(seed);
    std::set<std::pair<int32_t, int32_t>> seen;
    std::vector<Link> out;
    // Tries are capped at 20 * m, so a request for more pairs than can be found ends with fewer
    // than m links instead of looping forever.
    for (int32_t tries = 0; static_cast<int32_t>(out.size()) < m && tries < 20 * m; ++tries) {
        int32_t a = static_cast<int32_t>(rng() % static_cast<size_t>(n)),
                b = static_cast<int32_t>(rng() % static_cast<size_t>(n));
        // Storing the smaller end first makes (a, b) and (b, a) one pair. insert's second is false
        // for a pair already seen, which rejects parallel links.
        if (a == b || !seen.insert({std::min(a, b), std::max(a, b)}).second) continue;
        out.push_back(Link{a, b});
    }
    return out;
}

class BiconTest : public treecut::KindTest {
protected:
    // When prepared is false, reqBiconnected stays 0, which RefusedGraphs uses to get
    // ZT_E_NOTPREPARED.
    Graph *blockGraph(int32_t n, const std::vector<Link> &links, bool prepared = true,
                      int32_t direction = ZT_UNDIRECTED) {
        GraphOptions o;
        o.direction = direction;
        return make(o, n, links,
                    [prepared](GraphSpec *s) { s->reqBiconnected = prepared ? 1 : 0; });
    }
    Instance *bicon(int32_t logLevel = 0) {
        Instance *i = create(ZT_KIND_BICONCOMP);
        setInt(i, 100, logLevel);
        return i;
    }
    struct Blocks {
        std::vector<int32_t> component;
        std::vector<int32_t> articulation;
        int32_t count;
    };
    // Reads the per-link array 1104, the per-node flags 1220 and the count 701. It also checks
    // that result 760 equals the number of flagged nodes.
    Blocks solve(int32_t n, const std::vector<Link> &links, int32_t logLevel = 0) {
        Instance *i = bicon(logLevel);
        EXPECT_EQ(slots().solve(i, blockGraph(n, links)), 0u);
        EXPECT_EQ(intResult(i, 700), 0);
        Blocks b{intArray(i, 1104), intArray(i, 1220), intResult(i, 701)};
        int32_t points = 0;
        for (int32_t f : b.articulation) points += f;
        EXPECT_EQ(intResult(i, 760), points);
        return b;
    }
};

TEST_F(BiconTest, MatchesBoostOnRandomGraphs) {
    struct Case {
        uint32_t seed;
        int32_t n;
        int32_t m;
    };
    // The cases range from a tree-sized graph (seed 7: 999 links on 1000 nodes) to a dense one
    // (400 links on 60 nodes).
    const Case cases[] = {{1, 12, 14},    {2, 40, 45},     {3, 100, 130},  {4, 300, 320},
                          {5, 500, 1500}, {6, 2000, 2400}, {7, 1000, 999}, {8, 60, 400}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seed);
        const std::vector<Link> links = simpleLinks(c.seed, c.n, c.m);
        const Peer peer = boostBlocks(c.n, links);
        const Blocks ours = solve(c.n, links);
        EXPECT_EQ(static_cast<size_t>(ours.count), peer.count);
        // Component numbers may differ between the two implementations, so only the partition is
        // compared. The articulation flags are compared exactly.
        EXPECT_TRUE(algotest::samePartition(ours.component, peer.component));
        EXPECT_EQ(ours.articulation, peer.articulation);
    }
}

TEST_F(BiconTest, SmallCases) {
    struct Case {
        const char *name;
        int32_t n;
        std::vector<Link> links;
        std::vector<int32_t> component;
        std::vector<int32_t> articulation;
        uint32_t message;
    };
    // In "path", link {1, 2} is completed first and gets 0, then {0, 1} gets 1, and node 1
    // separates them. Self-loops get -1. The isolated node has no links, so its count is 0.
    const Case cases[] = {
        // Components are numbered in the order they are completed.
        {"path", 3, {{0, 1}, {1, 2}}, {1, 0}, {0, 1, 0}, 0x82fff222u},
        {"triangle", 3, {{0, 1}, {1, 2}, {2, 0}}, {0, 0, 0}, {0, 0, 0}, 0x82fff221u},
        {"two triangles sharing node 2",
         5,
         {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 4}, {4, 2}},
         {1, 1, 1, 0, 0, 0},
         {0, 0, 1, 0, 0},
         0x82fff222u},
        {"star, centre 0", 4, {{0, 1}, {0, 2}, {0, 3}}, {0, 1, 2}, {1, 0, 0, 0}, 0x82fff222u},
        {"star, centre 3", 4, {{3, 0}, {3, 1}, {3, 2}}, {2, 0, 1}, {0, 0, 0, 1}, 0x82fff222u},
        {"isolated node", 1, {}, {}, {0}, 0x82fff223u},
        {"self-loops",
         3,
         {{0, 0}, {0, 1}, {1, 1}, {1, 2}, {2, 2}},
         {-1, 1, -1, 0, -1},
         {0, 1, 0},
         0x82fff222u},
        // A link parallel to a tree link lies on a cycle with it.
        {"parallel to a tree link", 3, {{0, 1}, {1, 2}, {1, 0}}, {1, 0, 1}, {0, 1, 0}, 0x82fff222u},
        {"triple link and a triangle",
         4,
         {{0, 1}, {1, 0}, {0, 1}, {1, 2}, {2, 3}, {3, 1}},
         {1, 1, 1, 0, 0, 0},
         {0, 1, 0, 0},
         0x82fff222u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing per case makes messages(c.message) see only this solve's message.
        journal->clear();
        const Blocks b = solve(c.n, c.links, 1);
        EXPECT_EQ(b.component, c.component);
        EXPECT_EQ(b.articulation, c.articulation);
        ASSERT_EQ(messages(c.message).size(), 1u);
        int32_t count = 0;
        // The count is the highest number plus one, so -1 entries add nothing: {-1, 1, -1, 0, -1}
        // gives 2.
        for (int32_t k : c.component) count = std::max(count, k + 1);
        EXPECT_EQ(b.count, count);
        EXPECT_EQ(messages(c.message)[0].args.at(0).integer, count);
    }
}

TEST_F(BiconTest, ParallelLinksOnRandomGraphsJoinTheirPairsComponent) {
    for (uint32_t seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE(seed);
        std::vector<Link> links = simpleLinks(seed, 80, 100);
        const Peer peer = boostBlocks(80, links);
        // The copies go after the first simple links, so only those first links are compared with
        // Boost, which saw the simple graph alone.
        const size_t simple = links.size();
        std::mt19937 rng(seed);
        // Adds twenty reversed copies, each of a link picked among the first simple ones.
        for (int32_t k = 0; k < 20; ++k) {
            const Link &l = links[rng() % simple];
            links.push_back(Link{l.head, l.tail});
        }
        const Blocks ours = solve(80, links);
        std::vector<int32_t> first(ours.component.begin(),
                                   ours.component.begin() + static_cast<ptrdiff_t>(simple));
        EXPECT_TRUE(algotest::samePartition(first, peer.component));
        // Doubling a link does not change which nodes separate the graph, so the flags still match
        // Boost.
        EXPECT_EQ(ours.articulation, peer.articulation);
        for (size_t k = simple; k < links.size(); ++k) {
            // The copy shares the component of the link it doubles.
            size_t original = 0;
            // Scanning from index 0 reaches the link whose ends are swapped relative to the copy.
            // In a simple graph that is the doubled link, and it lies before the copies.
            while (
                !((links[original].tail == links[k].head && links[original].head == links[k].tail)))
                ++original;
            EXPECT_EQ(ours.component[k], ours.component[original]) << k;
        }
    }
}

TEST_F(BiconTest, RefusedGraphs) {
    // Directed: refused with a result.
    Instance *d = bicon();
    ASSERT_EQ(slots().solve(d, blockGraph(3, {{0, 1}}, true, ZT_DIRECTED_AT_TAIL)), 0u);
    // A directed graph is not a solve failure: the call answers 0, result 700 is -3, and the
    // message names the algorithm.
    EXPECT_EQ(intResult(d, 700), -3);
    ASSERT_EQ(messages(0x82fff0d7u).size(), 1u);
    EXPECT_EQ(messages(0x82fff0d7u)[0].args.at(0).text, u"biconnected components");

    // Not prepared: no result.
    journal->clear();
    Instance *u = bicon();
    // An unprepared graph fails the call itself. Result 700 stays at -1, and the message names
    // both routines.
    EXPECT_EQ(slots().solve(u, blockGraph(3, {{0, 1}}, false)), ZT_E_NOTPREPARED);
    EXPECT_EQ(intResult(u, 700), -1);
    const auto unprepared = messages(ZT_E_NOTPREPARED);
    ASSERT_EQ(unprepared.size(), 1u);
    EXPECT_EQ(unprepared[0].args.at(0).text, u"GraphBiConComp_Init");
    EXPECT_EQ(unprepared[0].args.at(1).text, u"GraphBiConComp_CalcComp");

    // A creation index outside the link count is never written to.
    Graph *g = blockGraph(3, {{0, 1}, {1, 2}});
    *static_cast<int64_t *>(AttrLayout_Value(g->linkLayout, g->links[1]->record, 120)) = 2;
    Instance *b = bicon();
    EXPECT_EQ(slots().solve(b, g), ZT_E_INVALID);
    EXPECT_EQ(intResult(b, 700), -1);
}

TEST_F(BiconTest, OptionsAndMessages) {
    Instance *i = create(ZT_KIND_BICONCOMP);
    uint32_t v = 0;
    double d = 0.0;
    EXPECT_EQ(slots().getIntOption(i, 100, &v), 0u);
    // Option 100 defaults to 1. Other ids and all double options are refused, as is cloning, which
    // reports ZT_E_INVALID through st.
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(slots().getIntOption(i, 101, &v), ZT_E_INVALID);
    EXPECT_EQ(slots().getDoubleOption(i, 300, &d), ZT_E_INVALID);
    EXPECT_EQ(slots().setDoubleOption(i, 301, 1.0), ZT_E_INVALID);
    uint32_t st = 0;
    EXPECT_EQ(slots().instanceClone(ext, i, &st), nullptr);
    EXPECT_EQ(st, ZT_E_INVALID);

    const std::vector<Link> triangle = {{0, 1}, {1, 2}, {2, 0}};
    slots().setLineWidth(i, 30);
    journal->clear();
    ASSERT_EQ(slots().solve(i, blockGraph(3, triangle)), 0u);
    EXPECT_EQ(messageIds(),
              (std::vector<uint32_t>{0x82fff226u, 0x82fff221u, 0x82fff227u, 0x82fff002u}));
    EXPECT_EQ(messages(0x82fff227u)[0].args.at(0).text, u"biconnected");

    setInt(i, 100, 2);
    journal->clear();
    ASSERT_EQ(slots().solve(i, blockGraph(3, triangle)), 0u);
    EXPECT_EQ(messageIds(),
              (std::vector<uint32_t>{0x82fff226u, 0x82fff002u, 0x82fff224u, 0x82fff228u,
                                     0x82fff221u, 0x82fff227u, 0x82fff002u, 0x82fff002u}));
    EXPECT_GT(messages(0x82fff228u)[0].args.at(1).real, 0.0);

    // Setting quiet through the options struct removes 0x82fff226 and every 0x82fff002 from the
    // level 2 sequence. The other four messages remain, in the same order.
    static_cast<zt::BiConCompOptions *>(i->options)->quiet = 1;
    journal->clear();
    ASSERT_EQ(slots().solve(i, blockGraph(3, triangle)), 0u);
    EXPECT_EQ(messageIds(),
              (std::vector<uint32_t>{0x82fff224u, 0x82fff228u, 0x82fff221u, 0x82fff227u}));

    // At level 0 the journal stays empty, but result 901 is still filled in.
    setInt(i, 100, 0);
    journal->clear();
    ASSERT_EQ(slots().solve(i, blockGraph(3, triangle)), 0u);
    EXPECT_TRUE(journal->entries().empty());
    EXPECT_GE(doubleResult(i, 901), 0.0);
}

TEST_F(BiconTest, AllocationFailuresNeverCrash) {
    const std::vector<Link> links = simpleLinks(4, 60, 90);
    Graph *g = blockGraph(60, links);
    Instance *i = bicon();
    // Every refused allocation must answer ZT_E_NOMEM and leave result 700 at -1.
    auto check = [&](uint32_t status) {
        EXPECT_EQ(status, ZT_E_NOMEM);
        EXPECT_EQ(intResult(i, 700), -1);
    };
    EXPECT_GT(failEachAllocation([&] { return slots().solve(i, g); }, check), 3);
    // After the sweep, the same instance and graph still solve and match Boost's partition.
    ASSERT_EQ(slots().solve(i, g), 0u);
    EXPECT_TRUE(algotest::samePartition(intArray(i, 1104), boostBlocks(60, links).component));
}

}  // namespace
