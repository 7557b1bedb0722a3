// Minimum spanning tree (kind 2): trees against Boost's and LEMON's Kruskal
// on seeded random graphs through both solve slots, the refusals, the
// getters of results without arrays, interrupts, the degree-2 limit and
// allocation failures.
#include <gtest/gtest.h>

#include <lemon/kruskal.h>
#include <lemon/list_graph.h>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/kruskal_min_spanning_tree.hpp>
#include <cmath>
#include <limits>

#include "algorithms/link_sort.h"
#include "algorithms/mst.h"
#include "base/sort.h"
#include "base/text.h"
#include "tests/support/tree_cut_fixture.h"

namespace {

using algotest::Link;
using treecut::GraphOptions;

// kLimit is the weight limit that the refusals report. When no tree is held, 902 carries it and
// 906 carries its negation.
constexpr double kLimit = zt::kMstLimit;

// Reference total and link count from Boost's Kruskal. Self-loops and parallel links are passed in
// as they are; a self-loop is never taken because its ends already share a component.
double boostTotal(int32_t n, const std::vector<Link> &links, size_t *count) {
    using BGraph =
        boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                              boost::property<boost::edge_weight_t, double>>;
    BGraph g(static_cast<size_t>(n));
    for (const Link &l : links)
        boost::add_edge(static_cast<size_t>(l.tail), static_cast<size_t>(l.head), l.weight, g);
    std::vector<boost::graph_traits<BGraph>::edge_descriptor> tree;
    boost::kruskal_minimum_spanning_tree(g, std::back_inserter(tree));
    double total = 0.0;
    for (const auto &e : tree) total += boost::get(boost::edge_weight, g, e);
    *count = tree.size();
    return total;
}

// The same reference through LEMON's kruskal, which returns the total and marks tree edges in the
// bool map. The count is the number of marked edges.
double lemonTotal(int32_t n, const std::vector<Link> &links, size_t *count) {
    lemon::ListGraph g;
    std::vector<lemon::ListGraph::Node> nodes;
    for (int32_t i = 0; i < n; ++i) nodes.push_back(g.addNode());
    lemon::ListGraph::EdgeMap<double> cost(g);
    for (const Link &l : links)
        cost[g.addEdge(nodes[static_cast<size_t>(l.tail)], nodes[static_cast<size_t>(l.head)])] =
            l.weight;
    lemon::ListGraph::EdgeMap<bool> tree(g, false);
    const double total = lemon::kruskal(g, cost, tree);
    *count = 0;
    for (lemon::ListGraph::EdgeIt e(g); e != lemon::INVALID; ++e)
        *count += tree[e] ? 1 : static_cast<size_t>(0);
    return total;
}

// Fixture for the spanning tree kind. It solves through either slot and checks a finished tree
// against its input links.
class MstTest : public treecut::KindTest {
protected:
    Instance *mst() { return create(ZT_KIND_MST); }

    // Slot 20 solves on a Graph, and slot 21 solves on plain network arrays.
    uint32_t solveGraph(Instance *i, Graph *g) { return slots().solve(i, g); }
    uint32_t solveArrays(Instance *i, NetArrays *na) { return slots().solveNetwork(i, na); }

    // Reads the handle count of 1102, then the handles, into a buffer one slot larger that is
    // trimmed after the read.
    std::vector<GraphLink *> handles(Instance *i) {
        uint64_t n = 0;
        EXPECT_EQ(slots().getResultCount(i, 1102, &n), 0u);
        std::vector<GraphLink *> out(n + 1);
        EXPECT_EQ(slots().getLinkHandles(i, 1102, n, out.data()), 0u);
        out.pop_back();
        return out;
    }

    // Checks a finished tree against the input: a forest of accepted input
    // links that spans every component, with consistent result arrays.
    void checkTree(Instance *i, int32_t n, const std::vector<Link> &links) {
        // Status 3 with 704 equal to 1 is the finished state that every solved tree must show.
        ASSERT_EQ(intResult(i, 700), 3);
        EXPECT_EQ(intResult(i, 704), 1);
        const std::vector<int32_t> tails = intArray(i, 1100);
        const std::vector<int32_t> heads = intArray(i, 1101);
        const std::vector<int32_t> index = intArray(i, 1102);
        const std::vector<double> weights = doubleArray(i, 1404, tails.size());
        // A spanning forest has n minus the component count links: for example, 5 nodes in 2
        // components give 3.
        ASSERT_EQ(static_cast<int32_t>(tails.size()), n - treecut::componentCount(n, links));
        treecut::Sets sets(n);
        double total = 0.0;
        for (size_t k = 0; k < tails.size(); ++k) {
            // Each index points back to an input link by creation position. That link's ends and
            // weight must be reported unchanged, and links.at throws on an index out of range.
            const Link &l = links.at(static_cast<size_t>(index[k]));
            EXPECT_EQ(tails[k], l.tail);
            EXPECT_EQ(heads[k], l.head);
            EXPECT_EQ(weights[k], l.weight);
            // join answers false when both ends are already connected, meaning the link would
            // close a cycle.
            EXPECT_TRUE(sets.join(l.tail, l.head)) << "cycle at tree link " << k;
            total += weights[k];
        }
        EXPECT_DOUBLE_EQ(doubleResult(i, 902), total);
        EXPECT_DOUBLE_EQ(doubleResult(i, 906), total);
        // Result 1400 holds one flag per input link, 1.0 for each taken link. So the flags sum to
        // the tree size, and every taken index has flag 1.0.
        uint64_t inputs = 0;
        ASSERT_EQ(slots().getResultCount(i, 1400, &inputs), 0u);
        ASSERT_EQ(inputs, links.size());
        const std::vector<double> flags = doubleArray(i, 1400, inputs);
        double marked = 0.0;
        for (double f : flags) marked += f;
        EXPECT_EQ(marked, static_cast<double>(tails.size()));
        for (int32_t e : index) EXPECT_EQ(flags[static_cast<size_t>(e)], 1.0);
    }
};

TEST_F(MstTest, MatchesBoostAndLemonOnRandomGraphs) {
    struct Case {
        uint32_t seed;
        int32_t n;
        int32_t m;
        bool ties;  // small integer weights, many equal
        bool connected;
    };
    const Case cases[] = {{1, 10, 30, true, false},    {2, 50, 200, true, false},
                          {3, 200, 1500, false, true}, {4, 300, 250, false, false},
                          {5, 500, 5000, true, true},  {6, 1000, 3000, false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seed);
        // Cases marked with ties use randomLinks with small integer weights. The rest use
        // realLinks, connected as the case says.
        const std::vector<Link> links = c.ties ? algotest::randomLinks(c.seed, c.n, c.m, 0, 5)
                                               : treecut::realLinks(c.seed, c.n, c.m, c.connected);
        size_t boostCount = 0, lemonCount = 0;
        const double boost = boostTotal(c.n, links, &boostCount);
        const double lemon = lemonTotal(c.n, links, &lemonCount);
        // The two references must agree first, so a mismatch there points at the references rather
        // than the solver.
        ASSERT_NEAR(boost, lemon, 1e-9 * (1.0 + std::fabs(boost)));

        GraphOptions o;
        o.weights = true;
        Graph *g = make(o, c.n, links);
        Instance *i = mst();
        ASSERT_EQ(solveGraph(i, g), 0u);
        checkTree(i, c.n, links);
        EXPECT_NEAR(doubleResult(i, 902), boost, 1e-9 * (1.0 + std::fabs(boost)));
        // With ties the tree may differ from Boost's, so only its link count and total are
        // compared.
        EXPECT_EQ(intArray(i, 1100).size(), boostCount);
        // Each handle is the graph's link at the accepted creation position.
        const std::vector<GraphLink *> h = handles(i);
        const std::vector<int32_t> index = intArray(i, 1102);
        const std::vector<GraphLink *> all = treecut::linksOf(g);
        ASSERT_EQ(h.size(), index.size());
        for (size_t k = 0; k < h.size(); ++k)
            EXPECT_EQ(h[k], all.at(static_cast<size_t>(index[k])));

        NetArrays *na = arrays(c.n, links);
        Instance *j = mst();
        ASSERT_EQ(solveArrays(j, na), 0u);
        checkTree(j, c.n, links);
        EXPECT_NEAR(doubleResult(j, 902), lemon, 1e-9 * (1.0 + std::fabs(lemon)));
        EXPECT_EQ(intArray(j, 1102), index);  // the same sort, the same tree
        // Array input has no graph to take handles from, so reading 1102 as handles is refused
        // even when a buffer is given.
        GraphLink *none[1] = {};
        EXPECT_EQ(slots().getLinkHandles(j, 1102, 1, none), ZT_E_INVALID);
    }
}

TEST_F(MstTest, ParallelLinksReportTheAcceptedHandle) {
    GraphOptions o;
    o.weights = true;
    Graph *g = make(o, 3, {{0, 1, 1.0}, {0, 1, 5.0}, {1, 2, 2.0}});
    Instance *i = mst();
    ASSERT_EQ(solveGraph(i, g), 0u);
    // Link 0 (weight 1) and link 2 (weight 2) are taken. The heavier parallel link 1 is not.
    EXPECT_EQ(intArray(i, 1102), (std::vector<int32_t>{0, 2}));
    const std::vector<GraphLink *> h = handles(i);
    ASSERT_EQ(h.size(), 2u);
    // The lookup between the two ends would find the newer, heavier link.
    EXPECT_EQ(h[0], g->links[0]);
    EXPECT_NE(h[0], Graph_FindLink(g, 0, 1, nullptr));
    EXPECT_EQ(h[1], g->links[2]);
    EXPECT_DOUBLE_EQ(doubleResult(i, 902), 3.0);
}

// Each case runs through both slots. The two order cases show that the first bad weight in link
// order decides between -8 and -9. The case -1e155 shows that the limit bounds negative weights
// too.
TEST_F(MstTest, RefusesMissingTooLargeAndNotANumberWeights) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char *name;
        std::vector<double> weights;
        int32_t status;
        uint32_t message;
    };
    const Case cases[] = {
        {"not a number", {1.0, nan, 2.0}, -8, 0x82fff0fau},
        {"negative not a number", {1.0, -nan, 2.0}, -8, 0x82fff0fau},
        {"infinite", {inf, 1.0, 2.0}, -8, 0x82fff0fau},
        {"above the limit", {1.0, 2.0, -1e155}, -8, 0x82fff0fau},
        {"missing", {1.0, zt::kMissing, 2.0}, -9, 0x82fff102u},
        {"missing letter", {zt::Missing_ForLetter(u'Q'), 1.0, 2.0}, -9, 0x82fff102u},
        {"missing before too large", {zt::kMissing, 1e200, 2.0}, -9, 0x82fff102u},
        {"too large before missing", {1e200, zt::kMissing, 2.0}, -8, 0x82fff0fau},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Link> links = {{0, 1}, {1, 2}, {2, 0}};
        for (size_t k = 0; k < links.size(); ++k) links[k].weight = c.weights[k];
        GraphOptions o;
        o.weights = true;
        for (int slot = 20; slot <= 21; ++slot) {
            journal->clear();
            Instance *i = mst();
            setInt(i, 100, 0);  // refusals are reported whatever the log level
            ASSERT_EQ(
                slot == 20 ? solveGraph(i, make(o, 3, links)) : solveArrays(i, arrays(3, links)),
                0u);
            EXPECT_EQ(intResult(i, 700), c.status);
            EXPECT_EQ(intResult(i, 704), 0);
            ASSERT_EQ(messages(c.message).size(), 1u);
            if (c.message == 0x82fff0fau) {
                // The too-large message reports the limit itself as its first argument.
                EXPECT_EQ(messages(c.message)[0].args.at(0).real, kLimit);
            }
            EXPECT_EQ(doubleResult(i, 902), kLimit);
            EXPECT_EQ(doubleResult(i, 906), -kLimit);
            EXPECT_TRUE(intArray(i, 1100).empty());
            // Even after a refusal, 1400 gives three flags, all 0.0, while handles for 1102 are
            // refused.
            EXPECT_EQ(doubleArray(i, 1400, 3), (std::vector<double>{0.0, 0.0, 0.0}));
            GraphLink *buffer[3] = {};
            EXPECT_EQ(slots().getLinkHandles(i, 1102, 3, buffer), ZT_E_INVALID);
        }
    }
}

TEST_F(MstTest, DirectedInputIsRefusedAndItsResultHoldsNoArrays) {
    GraphOptions o;
    o.direction = ZT_DIRECTED_AT_TAIL;
    o.weights = true;
    const std::vector<Link> links = {{0, 1, 1.0}, {1, 2, 1.0}};
    for (int slot = 20; slot <= 21; ++slot) {
        journal->clear();
        Instance *i = mst();
        const uint32_t st = slot == 20 ? solveGraph(i, make(o, 3, links))
                                       : solveArrays(i, arrays(3, links, true, 1));
        ASSERT_EQ(st, 0u);
        EXPECT_EQ(intResult(i, 700), -3);
        const auto refused = messages(0x82fff0d7u);
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_EQ(refused[0].severity, ZT_SEV_ERROR);
        EXPECT_EQ(refused[0].args.at(0).text, u"minimum spanning tree");
        int32_t ints[4] = {};
        double reals[4] = {};
        GraphLink *links4[4] = {};
        uint64_t count = 7;
        // A refused run holds no arrays: every array getter and the 1400 count are refused. The
        // count of 1100 still reads 0.
        for (uint32_t id : {1100u, 1101u, 1102u})
            EXPECT_EQ(slots().getIntArray(i, id, 4, ints), ZT_E_INVALID) << id;
        EXPECT_EQ(slots().getDoubleArray(i, 1404, 4, reals), ZT_E_INVALID);
        EXPECT_EQ(slots().getDoubleArray(i, 1400, 4, reals), ZT_E_INVALID);
        EXPECT_EQ(slots().getResultCount(i, 1400, &count), ZT_E_INVALID);
        EXPECT_EQ(slots().getLinkHandles(i, 1102, 4, links4), ZT_E_INVALID);
        EXPECT_EQ(slots().getResultCount(i, 1100, &count), 0u);
        EXPECT_EQ(count, 0u);
    }
}

TEST_F(MstTest, BadNetworkArraysAreRefused) {
    const std::vector<Link> links = {{0, 1, 1.0}, {1, 2, 1.0}};
    // Each spoiler breaks one thing: a null head array, an end at 3 or -1 outside the three nodes,
    // a node count of 2 that the end 2 exceeds, or a negative count. solveNetwork must return
    // ZT_E_INVALID and hold no result.
    auto refused = [&](auto spoil) {
        NetArrays *na = arrays(3, links);
        spoil(na);
        Instance *i = mst();
        EXPECT_EQ(solveArrays(i, na), ZT_E_INVALID);
        EXPECT_EQ(intResult(i, 700), -1);  // no result held
    };
    refused([](NetArrays *na) { na->heads = nullptr; });
    refused([](NetArrays *na) { na->tails[1] = 3; });
    refused([](NetArrays *na) { na->heads[0] = -1; });
    refused([](NetArrays *na) { na->nodeCount = 2; });
    refused([](NetArrays *na) { na->nodeCount = -5; });
    Instance *i = mst();
    // Null input is refused in both slots.
    EXPECT_EQ(solveArrays(i, nullptr), ZT_E_INVALID);
    EXPECT_EQ(slots().solve(i, nullptr), ZT_E_INVALID);
}

TEST_F(MstTest, NetworksOfFewerThanTwoNodesGiveEmptyTrees) {
    GraphOptions o;
    o.weights = true;
    Instance *i = mst();
    // A single node with a self-loop, and zero nodes given as arrays, both finish with status 3
    // and an empty tree.
    ASSERT_EQ(solveGraph(i, make(o, 1, {{0, 0, 4.0}})), 0u);
    EXPECT_EQ(intResult(i, 700), 3);
    EXPECT_TRUE(intArray(i, 1100).empty());
    EXPECT_EQ(doubleResult(i, 902), 0.0);
    EXPECT_TRUE(handles(i).empty());

    Instance *j = mst();
    ASSERT_EQ(solveArrays(j, arrays(0, {})), 0u);
    EXPECT_EQ(intResult(j, 700), 3);
    EXPECT_EQ(intResult(j, 704), 1);
    EXPECT_TRUE(intArray(j, 1102).empty());
}

TEST_F(MstTest, ForestsSelfLoopsAndUnweightedGraphs) {
    GraphOptions o;
    o.weights = true;
    // Two components, a self-loop lighter than everything.
    const std::vector<Link> links = {
        {0, 1, 3.0}, {1, 2, 1.0}, {0, 2, 2.0}, {3, 4, 5.0}, {4, 4, -9.0}};
    Instance *i = mst();
    ASSERT_EQ(solveGraph(i, make(o, 5, links)), 0u);
    checkTree(i, 5, links);
    EXPECT_EQ(intArray(i, 1102), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_DOUBLE_EQ(doubleResult(i, 902), 8.0);

    // Without link weights every link weighs 1.0.
    GraphOptions plain;
    // Unweighted, every link weighs 1.0, so the three taken links total 3.0 in either slot.
    Instance *j = mst();
    ASSERT_EQ(solveGraph(j, make(plain, 5, links)), 0u);
    EXPECT_EQ(intArray(j, 1100).size(), 3u);
    EXPECT_EQ(doubleArray(j, 1404, 3), (std::vector<double>{1.0, 1.0, 1.0}));
    EXPECT_EQ(doubleResult(j, 902), 3.0);
    Instance *k = mst();
    ASSERT_EQ(solveArrays(k, arrays(5, links, false)), 0u);
    EXPECT_EQ(doubleResult(k, 902), 3.0);
}

// interruptCheck counts its calls and answers 1 only at call answerAtCall. The count starts at 1
// on the first call, so answerAtCall = 0 never stops the run.
int32_t answerAtCall;  // the interrupt check answers 1 at this call
int32_t interruptCalls;
int32_t interruptCheck(void *) { return ++interruptCalls == answerAtCall ? 1 : 0; }

TEST_F(MstTest, InterruptStopsTheRun) {
    // At once: before the first link.
    answerAtCall = 1;
    interruptCalls = 0;
    GraphOptions o;
    o.weights = true;
    Instance *i = mst();
    slots().setInterruptCheck(i, nullptr, interruptCheck);
    // Stopped at the first poll, no link is taken and 906 holds -kLimit.
    ASSERT_EQ(solveGraph(i, make(o, 4, treecut::realLinks(7, 4, 6, true))), 0u);
    EXPECT_EQ(intResult(i, 700), 7);
    EXPECT_EQ(intResult(i, 704), 0);
    EXPECT_TRUE(intArray(i, 1100).empty());
    EXPECT_EQ(doubleResult(i, 906), -kLimit);
    const auto stop = messages(0x82fff0dau);
    ASSERT_EQ(stop.size(), 1u);
    EXPECT_EQ(stop[0].severity, ZT_SEV_WARNING);
    GraphLink *buffer[4] = {};
    EXPECT_EQ(slots().getLinkHandles(i, 1102, 4, buffer), ZT_E_INVALID);

    // At the second poll, before the link at sorted position 200000: the
    // links accepted so far stay, their ends and weights do not.
    answerAtCall = 2;
    interruptCalls = 0;
    const int32_t n = 300000;
    std::vector<Link> path;
    // The path has 250000 links through nodes 0..250000, and link v weighs v. The remaining nodes
    // up to 300000 stay isolated.
    for (int32_t v = 1; v < 250001; ++v) path.push_back(Link{v - 1, v, double(v)});
    Instance *j = mst();
    slots().setInterruptCheck(j, nullptr, interruptCheck);
    ASSERT_EQ(solveArrays(j, arrays(n, path)), 0u);
    EXPECT_EQ(interruptCalls, 2);
    EXPECT_EQ(intResult(j, 700), 7);
    const std::vector<int32_t> index = intArray(j, 1102);
    ASSERT_EQ(index.size(), 200000u);
    EXPECT_EQ(index.back(), 199999);
    EXPECT_EQ(intArray(j, 1100).back(), 0);
    // The taken weights 1..200000 sum to 200000 * 200001 / 2.
    EXPECT_DOUBLE_EQ(doubleResult(j, 902), 200000.0 * 200001.0 / 2.0);
}

// Many links, the lightest of them a path through every node: the
// tree is complete long before the run's second poll, so every reading past
// the first comes from the reading of the graph or the sort, and a stop
// there ends the solve before any link is taken.
TEST_F(MstTest, InterruptReachesTheReadingAndTheSort) {
    const int32_t n = 100000;
    std::vector<Link> links = algotest::randomLinks(11, n, 600000, 1, 1000000);
    // The appended path links weigh 0.0 and become the lightest links, as the comment above needs.
    for (int32_t v = 1; v < n; ++v) links.push_back(Link{v - 1, v, 0.0, 0.0});
    GraphOptions o;
    o.weights = true;
    for (const bool onGraph : {false, true}) {
        SCOPED_TRACE(onGraph ? "graph" : "arrays");
        Graph *g = onGraph ? make(o, n, links) : nullptr;
        NetArrays *na = onGraph ? nullptr : arrays(n, links);
        auto solve = [&](Instance *i) { return onGraph ? solveGraph(i, g) : solveArrays(i, na); };

        // An unstopped run must poll at least twice, which proves that stopping at the second poll
        // is reachable.
        answerAtCall = 0;
        interruptCalls = 0;
        Instance *free = mst();
        slots().setInterruptCheck(free, nullptr, interruptCheck);
        ASSERT_EQ(solve(free), 0u);
        ASSERT_EQ(intResult(free, 700), 3);
        EXPECT_GE(interruptCalls, 2);

        // Stopped at the second poll, the run ends with status 7 and no tree links, and handles
        // are refused.
        answerAtCall = 2;
        interruptCalls = 0;
        Instance *stopped = mst();
        slots().setInterruptCheck(stopped, nullptr, interruptCheck);
        ASSERT_EQ(solve(stopped), 0u);
        EXPECT_EQ(interruptCalls, 2);
        EXPECT_EQ(intResult(stopped, 700), 7);
        EXPECT_EQ(intResult(stopped, 704), 0);
        EXPECT_TRUE(intArray(stopped, 1100).empty());
        EXPECT_EQ(doubleResult(stopped, 906), -kLimit);
        GraphLink *buffer[1] = {};
        EXPECT_EQ(slots().getLinkHandles(stopped, 1102, 1, buffer), ZT_E_INVALID);
    }
}

TEST_F(MstTest, DegreeTwoLimitGivesOnePathOnACompleteGraph) {
    const int32_t n = 9;
    std::vector<Link> links;
    std::mt19937 rng(11);
    // The complete graph on 9 nodes has 36 links, with weights 0..999 from a fixed seed.
    for (int32_t a = 0; a < n; ++a)
        for (int32_t b = a + 1; b < n; ++b) links.push_back(Link{a, b, double(rng() % 1000)});
    GraphOptions o;
    o.weights = true;
    Instance *i = mst();
    // degree2Limit is written straight into the options struct, since no option id is used for it
    // here.
    static_cast<zt::MstOptions *>(i->options)->degree2Limit = 1;
    ASSERT_EQ(solveGraph(i, make(o, n, links)), 0u);
    checkTree(i, n, links);
    std::vector<int32_t> degree(n, 0);
    for (int32_t t : intArray(i, 1100)) ++degree[static_cast<size_t>(t)];
    for (int32_t h : intArray(i, 1101)) ++degree[static_cast<size_t>(h)];
    // checkTree proves the result spans all nodes. With no degree above 2, it must be one path
    // through all nine nodes.
    for (int32_t d : degree) EXPECT_LE(d, 2);
}

TEST_F(MstTest, OptionsMessagesAndObjectiveConstant) {
    Instance *i = mst();
    uint32_t level = 0;
    double constant = 1.0;
    // Defaults read back are level 1 and constant 0.0. Ids 101 and 300 are refused with
    // ZT_E_INVALID.
    EXPECT_EQ(slots().getIntOption(i, 100, &level), 0u);
    EXPECT_EQ(level, 1u);
    EXPECT_EQ(slots().getDoubleOption(i, 301, &constant), 0u);
    EXPECT_EQ(constant, 0.0);
    EXPECT_EQ(slots().getIntOption(i, 101, &level), ZT_E_INVALID);
    EXPECT_EQ(slots().setDoubleOption(i, 300, 1.0), ZT_E_INVALID);
    EXPECT_EQ(slots().setDoubleOption(i, 301, 10.0), 0u);
    setInt(i, 100, 2);

    // Fresh results: 906 is the huge negative value plus the constant.
    Instance *fresh = mst();
    // This run is stopped at once, so 906 on the fresh result carries the constant on top of
    // -kLimit.
    slots().setDoubleOption(fresh, 301, 10.0);
    slots().setInterruptCheck(fresh, nullptr, [](void *) { return 1; });
    ASSERT_EQ(solveArrays(fresh, arrays(2, {{0, 1, 1.0}})), 0u);
    EXPECT_EQ(doubleResult(fresh, 906), -kLimit + 10.0);

    // A clone copies the options.
    uint32_t st = 1;
    Instance *clone = slots().instanceClone(ext, i, &st);
    ASSERT_EQ(st, 0u);
    instances.push_back(clone);
    EXPECT_EQ(slots().getIntOption(clone, 100, &level), 0u);
    EXPECT_EQ(level, 2u);
    EXPECT_EQ(slots().resetOptions(clone), 0u);
    EXPECT_EQ(slots().getIntOption(clone, 100, &level), 0u);
    EXPECT_EQ(level, 1u);

    journal->clear();
    // With line width 20 and level 2 the journal holds five messages. The total message reports 2
    // + 3 = 5.0, while 902 and 906 add the constant 10.0 to give 15.0.
    slots().setLineWidth(i, 20);
    ASSERT_EQ(solveArrays(i, arrays(3, {{0, 1, 2.0}, {1, 2, 3.0}})), 0u);
    EXPECT_EQ(messageIds(), (std::vector<uint32_t>{0x82fff2f9u, 0x82fff2fau, 0x82fff2fbu,
                                                   0x82fff002u, 0x82fff002u}));
    EXPECT_EQ(messages(0x82fff2fau).at(0).args.at(0).real, 5.0);  // without the constant
    EXPECT_EQ(doubleResult(i, 902), 15.0);
    EXPECT_EQ(doubleResult(i, 906), 15.0);

    journal->clear();
    // At level 0 a successful solve writes nothing to the journal.
    setInt(i, 100, 0);
    ASSERT_EQ(solveArrays(i, arrays(3, {{0, 1, 2.0}})), 0u);
    EXPECT_TRUE(journal->entries().empty());
}

TEST_F(MstTest, IndicesThatNeedSixtyFourBitsAreNeverCut) {
    // The result is built by hand. The index 2^33 does not fit a 32-bit buffer, so 1102 is refused
    // as a whole. 1100 with a count of 2 succeeds, and a count of 1, below the two held, is
    // refused.
    int64_t indices[2] = {5, int64_t{1} << 33};
    int32_t ends[2] = {0, 1};
    zt::MstResult r{};
    r.env = envOf(mst());
    r.treeIndices = indices;
    r.treeTails = ends;
    r.treeHeads = ends;
    r.treeCount = 2;
    int32_t buffer[2] = {};
    EXPECT_EQ(zt::MstResult_GetIntArray(&r, 1102, 2, buffer), ZT_E_INVALID);
    EXPECT_EQ(zt::MstResult_GetIntArray(&r, 1100, 2, buffer), 0u);
    EXPECT_EQ(zt::MstResult_GetIntArray(&r, 1100, 1, buffer), ZT_E_INVALID);
}

// The inlined sort must leave equal weights exactly where Sort_Items does,
// or trees among equal weights would change.
TEST(MstLinkSort, SamePermutationAsTheModuleSort) {
    struct Record {
        int64_t index;
        double weight;
    };
    std::mt19937 rng(5);
    // Sizes run from 0 to 40000 and include neighbouring runs such as 7, 8, 9 and 40, 41.
    const size_t sizes[] = {0, 1, 2, 7, 8, 9, 40, 41, 100, 1000, 5000, 40000};
    for (size_t n : sizes) {
        for (int pattern = 0; pattern < 6; ++pattern) {
            SCOPED_TRACE(testing::Message() << n << " items, pattern " << pattern);
            std::vector<Record> a(n);
            for (size_t k = 0; k < n; ++k) {
                double w = 0.0;
                switch (pattern) {
                case 0: w = static_cast<double>(rng() % 4); break;  // heavy ties
                case 1: w = static_cast<double>(rng() % 1000); break;
                case 2: w = static_cast<double>(k); break;      // sorted
                case 3: w = static_cast<double>(n - k); break;  // descending
                case 4: w = 1.0; break;                         // all equal
                // The values repeat as k % 7, with half steps at every third item, so the weights
                // have many duplicates.
                default: w = static_cast<double>(k % 7) - (k % 3 == 0 ? 0.5 : 0.0); break;
                }
                // index records each item's original position. Comparing indices after both sorts
                // therefore compares the two permutations, ties included.
                a[k] = Record{static_cast<int64_t>(k), w};
            }
            std::vector<Record> b = a;
            zt::Sort_Items(a.data(), n, sizeof(Record), zt::GraphMst_CompareWeights);
            zt::SortByWeight(b.data(), n);
            for (size_t k = 0; k < n; ++k) ASSERT_EQ(a[k].index, b[k].index) << k;
        }
    }
}

TEST_F(MstTest, AllocationFailuresNeverCrash) {
    GraphOptions o;
    o.weights = true;
    const std::vector<Link> links = treecut::realLinks(3, 30, 80, true);
    Graph *g = make(o, 30, links);
    NetArrays *na = arrays(30, links);
    Instance *i = mst();
    // Both slots are swept. Each refused allocation must give ZT_E_NOMEM with status -1 or -2, and
    // after each sweep the same instance must solve a full tree.
    auto check = [&](uint32_t status) {
        EXPECT_EQ(status, ZT_E_NOMEM);
        const int32_t word = intResult(i, 700);
        EXPECT_TRUE(word == -1 || word == -2) << word;
    };
    EXPECT_GT(failEachAllocation([&] { return solveGraph(i, g); }, check), 3);
    ASSERT_EQ(solveGraph(i, g), 0u);
    checkTree(i, 30, links);
    EXPECT_GT(failEachAllocation([&] { return solveArrays(i, na); }, check), 3);
    ASSERT_EQ(solveArrays(i, na), 0u);
    checkTree(i, 30, links);
}

}  // namespace
