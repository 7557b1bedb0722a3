// Connected and strongly connected components (kind 5): the entry slots,
// status words and messages, network arrays, reusable work, memory faults,
// and partitions checked against Boost Graph and LEMON on random graphs.
#include <gtest/gtest.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/connected_components.hpp>
#include <boost/graph/strong_components.hpp>
// LEMON's concept checks instantiate maps through allocator members that
// C++20 removed; they check at compile time only, so they are left out.
#pragma push_macro("NDEBUG")
#ifndef NDEBUG
#define NDEBUG
#endif
#include <lemon/connectivity.h>
#include <lemon/list_graph.h>
#pragma pop_macro("NDEBUG")

#include <climits>
#include <vector>

#include "algorithms/components.h"
#include "graph/net_arrays.h"
#include "tests/support/algo_fixture.h"
#include "tests/support/fault_sweep.h"

using algotest::AlgoTest;
using algotest::GraphOptions;
using algotest::Link;

namespace {

using Labels = std::vector<int32_t>;

// Message identifiers looked up in the journal. In the level-2 summary kMsgDash appears three
// times. kMsgMany carries three arguments: the word for the graph, the number of components, and
// the kind of connectivity.
constexpr uint32_t kMsgDash = 0x82fff002u;
constexpr uint32_t kMsgDirectedUnionFind = 0x82fff21du;
constexpr uint32_t kMsgOne = 0x82fff21eu;
constexpr uint32_t kMsgMany = 0x82fff21fu;
constexpr uint32_t kMsgMethod = 0x82fff224u;
constexpr uint32_t kMsgStart = 0x82fff225u;
constexpr uint32_t kMsgTimes = 0x82fff227u;
constexpr uint32_t kMsgMemory = 0x82fff228u;

// Wraps graph options, a solve through the component kind, and network arrays that TearDown
// destroys. `last` keeps the instance of the latest solve so the tests can read its results
// afterwards.
class Components : public AlgoTest {
protected:
    // The components flag prepares the graph for depth-first search. Without it that method
    // answers ZT_E_NOTPREPARED, naming GraphConComp_Init.
    GraphOptions undirected() {
        GraphOptions o;
        o.components = true;
        return o;
    }
    // The components flag also prepares a directed graph for the strongly connected method. An
    // unprepared directed graph is refused, naming GraphSConComp_Init.
    GraphOptions directed(int32_t direction = ZT_DIRECTED_AT_TAIL) {
        GraphOptions o;
        o.direction = direction;
        o.components = true;
        return o;
    }
    // Solves through slot 20 with the given method; answers the labels.
    Labels solve(Graph *g, int32_t method, uint32_t expectedStatus = 0) {
        // Every call creates a new instance, so options never carry over from an earlier solve.
        // The labels are read even when the status is not zero. For example, the refused
        // union-find on a directed graph reads back all zeros.
        Instance *i = create(ZT_KIND_CONCOMP);
        setInt(i, ZT_CONCOMP_OPT_METHOD, method);
        EXPECT_EQ(slots().solve(i, g), expectedStatus);
        last = i;
        return intArray(i, ZT_CONCOMP_RES_COMPONENTS);
    }
    // The link capacity has one spare slot beyond the links given. The status starts at 1, so a
    // create that never writes it fails the expectation. The node count is stored directly after
    // the links are appended.
    NetArrays *network(int32_t n, const std::vector<Link> &links, int32_t direction = 0) {
        uint32_t st = 1;
        NetArrays *a = NetArrays_Create(&graphEnv, n, links.size() + 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                        0, direction, &st);
        EXPECT_EQ(st, 0u);
        for (const Link &l : links) EXPECT_EQ(NetArrays_AppendLink(a, l.tail, l.head), 0u);
        a->nodeCount = n;
        nets.push_back(a);
        return a;
    }
    // Destroys every network made by network() before the base fixture tears down.
    void TearDown() override {
        for (NetArrays *a : nets) NetArrays_Destroy(a);
        AlgoTest::TearDown();
    }
    Instance *last = nullptr;
    std::vector<NetArrays *> nets;
};

// With five nodes and links 3-4 and 0-2, the components are {0,2}, {1} and {3,4}. They are
// numbered by their lowest node: node 0 gets 0, node 1 gets 1, node 3 gets 2. Method 7 is none of
// the named methods, yet on a graph it gives the same labels. Both link forms are tried.
TEST_F(Components, UndirectedByUnionFindAndDepthFirstSearch) {
    for (bool list : {false, true}) {
        GraphOptions o = undirected();
        o.linkList = list;
        Graph *g = build(o, 5, {{3, 4}, {0, 2}});
        for (int32_t method : {kConCompAutomatic, kConCompUnionFind, kConCompDepthFirst, 7}) {
            // Clears the journal so that each solve leaves exactly one kMsgMany.
            journal->clear();
            EXPECT_EQ(solve(g, method), (Labels{0, 1, 0, 2, 2})) << method;
            EXPECT_EQ(intResult(last, ZT_RES_STATUS), ZT_CONCOMP_STATUS_SOLVED);
            EXPECT_EQ(intResult(last, ZT_RES_COUNT1), 3);
            auto many = messages(kMsgMany);
            ASSERT_EQ(many.size(), 1u);
            EXPECT_EQ(many[0].args.at(0).text, u"graph");
            EXPECT_EQ(many[0].args.at(1).integer, 3);
            EXPECT_EQ(many[0].args.at(2).text, u"connected");
        }
    }
}

// Depth-first completion order gives the cycle 0-1-2 and the node 3 it reaches two labels. Node 3
// finishes first and takes label 0; the cycle takes 1.
TEST_F(Components, StronglyConnectedInCompletionOrder) {
    for (int32_t direction : {ZT_DIRECTED_AT_TAIL, ZT_DIRECTED_AT_BOTH}) {
        Graph *g = build(directed(direction), 4, {{0, 1}, {1, 2}, {2, 0}, {2, 3}});
        journal->clear();
        EXPECT_EQ(solve(g, kConCompAutomatic), (Labels{1, 1, 1, 0})) << direction;
        EXPECT_EQ(intResult(last, ZT_RES_COUNT1), 2);
        auto many = messages(kMsgMany);
        ASSERT_EQ(many.size(), 1u);
        EXPECT_EQ(many[0].args.at(2).text, u"strongly connected");
    }
    // Listed at both ends, a link is still one-way: 0 -> 1 and 2 -> 1 make
    // three components, not one weak one.
    Graph *g = build(directed(ZT_DIRECTED_AT_BOTH), 3, {{0, 1}, {2, 1}});
    // Union-find on a graph directed at both ends is not refused: it still yields strong
    // components. Starting at 0, node 1 finishes first (label 0), then node 0 (label 1), then node
    // 2 (label 2).
    EXPECT_EQ(solve(g, kConCompUnionFind), (Labels{1, 0, 2}));
    EXPECT_EQ(intResult(last, ZT_RES_COUNT1), 3);
}

// The slot still answers 0. The refusal shows up only in the status word and an error-level
// message. The labels stay zero, and no count summary is written.
TEST_F(Components, UnionFindIsRefusedForDirectedGraphs) {
    Graph *g = build(directed(), 3, {{0, 1}});
    EXPECT_EQ(solve(g, kConCompUnionFind), (Labels{0, 0, 0}));
    EXPECT_EQ(intResult(last, ZT_RES_STATUS), ZT_CONCOMP_STATUS_DIRECTED_UNION_FIND);
    auto refusal = messages(kMsgDirectedUnionFind);
    ASSERT_EQ(refusal.size(), 1u);
    EXPECT_EQ(refusal[0].severity, ZT_SEV_ERROR);
    EXPECT_TRUE(messages(kMsgMany).empty());
}

// One node makes one component, reported with kMsgOne instead of kMsgMany; its second argument is
// the count. Zero nodes give an empty label array and a count of 0.
TEST_F(Components, OneIsolatedNode) {
    Graph *g = build(undirected(), 1, {});
    EXPECT_EQ(solve(g, kConCompAutomatic), (Labels{0}));
    EXPECT_EQ(intResult(last, ZT_RES_COUNT1), 1);
    auto one = messages(kMsgOne);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].args.at(1).integer, 1);
    Graph *empty = build(undirected(), 0, {});
    EXPECT_EQ(solve(empty, kConCompAutomatic), Labels{});
    EXPECT_EQ(intResult(last, ZT_RES_COUNT1), 0);
}

// On a directed graph without the components flag, the automatic method is refused. The message
// names the missing initialiser and GraphConComp_CalcComp. The status word becomes FAILED.
TEST_F(Components, GraphsNotPreparedForTheMethod) {
    GraphOptions plain;
    plain.direction = ZT_DIRECTED_AT_TAIL;
    Graph *d = build(plain, 2, {{0, 1}});
    solve(d, kConCompAutomatic, ZT_E_NOTPREPARED);
    EXPECT_EQ(intResult(last, ZT_RES_STATUS), ZT_CONCOMP_STATUS_FAILED);
    auto refused = messages(ZT_E_NOTPREPARED);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].args.at(0).text, u"GraphSConComp_Init");
    EXPECT_EQ(refused[0].args.at(1).text, u"GraphConComp_CalcComp");

    // Union-find needs no preparation; depth-first search does.
    GraphOptions undirectedPlain;
    // On a plain undirected graph, the automatic method succeeds where depth-first search is
    // refused. So here automatic is not depth-first search.
    Graph *u = build(undirectedPlain, 3, {{1, 2}});
    EXPECT_EQ(solve(u, kConCompAutomatic), (Labels{0, 1, 1}));
    EXPECT_EQ(intResult(last, ZT_RES_STATUS), 0);
    journal->clear();
    solve(u, kConCompDepthFirst, ZT_E_NOTPREPARED);
    EXPECT_EQ(intResult(last, ZT_RES_STATUS), ZT_CONCOMP_STATUS_FAILED);
    ASSERT_EQ(messages(ZT_E_NOTPREPARED).size(), 1u);
    EXPECT_EQ(messages(ZT_E_NOTPREPARED)[0].args.at(0).text, u"GraphConComp_Init");
}

// Network arrays are solved only by union-find. The self-loop 2-2 leaves the partition of the
// graph test unchanged. Automatic, depth-first search and 7 all answer ZT_E_INVALID with status
// FAILED.
TEST_F(Components, NetworkArraysByUnionFindOnly) {
    NetArrays *a = network(5, {{3, 4}, {0, 2}, {2, 2}});
    Instance *i = create(ZT_KIND_CONCOMP);
    setInt(i, ZT_CONCOMP_OPT_METHOD, kConCompUnionFind);
    ASSERT_EQ(slots().solveNetwork(i, a), 0u);
    EXPECT_EQ(intArray(i, ZT_CONCOMP_RES_COMPONENTS), (Labels{0, 1, 0, 2, 2}));
    EXPECT_EQ(intResult(i, ZT_RES_COUNT1), 3);
    for (int32_t method : {kConCompAutomatic, kConCompDepthFirst, 7}) {
        setInt(i, ZT_CONCOMP_OPT_METHOD, method);
        EXPECT_EQ(slots().solveNetwork(i, a), ZT_E_INVALID) << method;
        EXPECT_EQ(intResult(i, ZT_RES_STATUS), ZT_CONCOMP_STATUS_FAILED);
    }
    // A directed network asked for union-find is refused with the message;
    // one listed at both ends would need the strongly connected method.
    setInt(i, ZT_CONCOMP_OPT_METHOD, kConCompUnionFind);
    // The direction is changed in place on the same arrays. At tail, the call answers 0 and the
    // refusal appears in the status word. At both ends, the call answers ZT_E_INVALID.
    a->direction = ZT_DIRECTED_AT_TAIL;
    EXPECT_EQ(slots().solveNetwork(i, a), 0u);
    EXPECT_EQ(intResult(i, ZT_RES_STATUS), ZT_CONCOMP_STATUS_DIRECTED_UNION_FIND);
    a->direction = ZT_DIRECTED_AT_BOTH;
    EXPECT_EQ(slots().solveNetwork(i, a), ZT_E_INVALID);
    EXPECT_EQ(intResult(i, ZT_RES_STATUS), ZT_CONCOMP_STATUS_FAILED);
}

// Each case spoils fresh arrays in one way before solving. The head case writes 5 into a five-node
// network, one past the last node.
TEST_F(Components, UnsoundNetworkArraysAreRefused) {
    struct Case {
        const char *what;
        std::function<void(NetArrays *)> spoil;
    };
    const Case cases[] = {
        {"head beyond the node count", [](NetArrays *a) { a->heads[1] = 5; }},
        {"negative tail", [](NetArrays *a) { a->tails[0] = -1; }},
        {"link count above capacity", [](NetArrays *a) { a->linkCount = a->linkCapacity + 1; }},
        {"node count above capacity", [](NetArrays *a) { a->nodeCount = a->nodeCapacity + 1; }},
        {"negative node count", [](NetArrays *a) { a->nodeCount = -3; }},
        {"no tails", [](NetArrays *a) { a->tails = nullptr; }},
    };
    for (const Case &c : cases) {
        NetArrays *a = network(5, {{3, 4}, {0, 2}});
        // The original tails pointer is put back after each case, so NetArrays_Destroy in TearDown
        // gets the array it was created with. The "no tails" case would otherwise leave it null.
        int32_t *tails = a->tails;
        c.spoil(a);
        Instance *i = create(ZT_KIND_CONCOMP);
        setInt(i, ZT_CONCOMP_OPT_METHOD, kConCompUnionFind);
        EXPECT_EQ(slots().solveNetwork(i, a), ZT_E_INVALID) << c.what;
        EXPECT_EQ(intResult(i, ZT_RES_STATUS), ZT_CONCOMP_STATUS_FAILED) << c.what;
        a->tails = tails;
    }
}

// The check of the ends takes them four at a time in slices of 4096
// links: an end outside the nodes is found wherever it stands, in a slice
// after the first and among the links left over too.
TEST_F(Components, AnEndOutsideTheNodesIsFoundWhereverItStands) {
    // 4103 links make one full slice of 4096, then one group of four (4096 to 4099), then three
    // leftovers (4100 to 4102). The positions tried cover the first group, the slice boundary at
    // 4095 and 4096, and the last leftover. The ends k % 7 and (3k + 1) % 7 always stay within 0
    // to 6.
    const int32_t n = 7;
    std::vector<Link> links;
    for (int32_t k = 0; k < 4103; ++k) links.push_back({k % n, (k * 3 + 1) % n});
    NetArrays *a = network(n, links);
    ASSERT_TRUE(NetArrays_Sound(a));
    for (const uint64_t at :
         {0ull, 1ull, 3ull, 4ull, 4095ull, 4096ull, 4099ull, 4100ull, 4102ull}) {
        // Every value tried lies outside 0 to n - 1: n itself, -1, and both extremes of int32_t.
        for (const int32_t end : {n, -1, INT32_MIN, INT32_MAX}) {
            for (int32_t *ends : {a->tails, a->heads}) {
                SCOPED_TRACE(::testing::Message() << "end " << end << " at " << at);
                const int32_t kept = ends[at];
                ends[at] = end;
                EXPECT_FALSE(NetArrays_Sound(a));
                // Each spoiled end is restored before the next one, so exactly one end is bad at a
                // time.
                ends[at] = kept;
            }
        }
    }
    // every end within the nodes, the largest among them
    a->heads[4101] = n - 1;
    EXPECT_TRUE(NetArrays_Sound(a));
}

// The result is created for four nodes and takes a three-node solve. Its nodeCount then reads 3.
// Work made for g3 is refused for g4, which has a different size, and for the directed d3.
TEST_F(Components, ReusedWorkMustMatchSizeAndMethod) {
    Graph *g3 = build(undirected(), 3, {{0, 1}});
    Graph *g4 = build(undirected(), 4, {{2, 3}});
    Graph *d3 = build(directed(), 3, {{0, 1}, {1, 0}});
    ConCompOptions *o = static_cast<ConCompOptions *>(create(ZT_KIND_CONCOMP)->options);
    o->logLevel = 0;
    uint32_t st = 1;
    ConCompResult *r = ConCompResult_Create(g4, nullptr, o, &st);
    ASSERT_EQ(st, 0u);
    ConCompWork *w = ConCompWork_Create(g3, nullptr, o, &st);
    ASSERT_EQ(st, 0u);
    EXPECT_EQ(GraphConComp_SolveInto(g3, nullptr, o, r, w), 0u);
    EXPECT_EQ(Labels(r->component, r->component + r->nodeCount), (Labels{0, 0, 1}));
    // Run again with the same work: the labels are overwritten.
    EXPECT_EQ(GraphConComp_SolveInto(g3, nullptr, o, r, w), 0u);
    EXPECT_EQ(GraphConComp_SolveInto(g4, nullptr, o, r, w), ZT_E_INVALID);
    EXPECT_EQ(r->status, ZT_CONCOMP_STATUS_FAILED);
    EXPECT_EQ(GraphConComp_SolveInto(d3, nullptr, o, r, w), ZT_E_INVALID);
    // Work made here fits; a result too small for the graph is refused.
    EXPECT_EQ(GraphConComp_SolveInto(g4, nullptr, o, r, nullptr), 0u);
    EXPECT_EQ(Labels(r->component, r->component + 4), (Labels{0, 1, 2, 2}));
    // A three-node result cannot hold four labels. Every route refuses it and leaves nodeCount at
    // 3: null options, and GraphConComp_CalcComp as well.
    ConCompResult *small = ConCompResult_Create(g3, nullptr, o, &st);
    EXPECT_EQ(GraphConComp_SolveInto(g4, nullptr, o, small, nullptr), ZT_E_INVALID);
    EXPECT_EQ(small->nodeCount, 3);
    EXPECT_EQ(GraphConComp_SolveInto(g4, nullptr, nullptr, small, nullptr), ZT_E_INVALID);
    EXPECT_EQ(GraphConComp_CalcComp(g4, nullptr, o, small, nullptr), ZT_E_INVALID);
    ConCompResult_Destroy(small);
    ConCompWork_Destroy(w);
    ConCompResult_Destroy(r);
}

// At log level 2, the default automatic method on an undirected graph reports itself as
// union-find. The summary ends with two dash lines. Level 1 with quiet set keeps only the count
// and times lines. Level 0 writes nothing, but both timings are still recorded.
TEST_F(Components, SummaryFollowsLogLevelAndQuiet) {
    Graph *g = build(undirected(), 3, {{0, 1}});
    Instance *i = create(ZT_KIND_CONCOMP);
    EXPECT_EQ(slots().setLineWidth(i, 20), 0u);
    setInt(i, ZT_OPT_LOG_LEVEL, 2);
    ASSERT_EQ(slots().solve(i, g), 0u);
    EXPECT_EQ(messageIds(), (std::vector<uint32_t>{kMsgStart, kMsgDash, kMsgMethod, kMsgMemory,
                                                   kMsgMany, kMsgTimes, kMsgDash, kMsgDash}));
    EXPECT_EQ(messages(kMsgMethod)[0].args.at(1).text, u"union-find");
    EXPECT_EQ(messages(kMsgTimes)[0].args.at(0).text, u"connected");

    journal->clear();
    setInt(i, ZT_OPT_LOG_LEVEL, 1);
    static_cast<ConCompOptions *>(i->options)->quiet = 1;
    ASSERT_EQ(slots().solve(i, g), 0u);
    EXPECT_EQ(messageIds(), (std::vector<uint32_t>{kMsgMany, kMsgTimes}));

    journal->clear();
    setInt(i, ZT_OPT_LOG_LEVEL, 0);
    ASSERT_EQ(slots().solve(i, g), 0u);
    EXPECT_TRUE(messageIds().empty());
    EXPECT_GE(doubleResult(i, ZT_RES_REAL_SECONDS), 0.0);
    EXPECT_GE(doubleResult(i, ZT_RES_CPU_SECONDS), 0.0);
}

// The defaults are the automatic method and log level 1. Unknown ids such as 106, 300, 702, 902
// and 1105 answer ZT_E_INVALID. Reset brings the method back after it was set to 0. Cloning is
// refused with a null instance.
TEST_F(Components, OptionsAndResultIds) {
    Instance *i = create(ZT_KIND_CONCOMP);
    uint32_t v = 0;
    EXPECT_EQ(slots().getIntOption(i, ZT_CONCOMP_OPT_METHOD, &v), 0u);
    EXPECT_EQ(static_cast<int32_t>(v), kConCompAutomatic);
    EXPECT_EQ(slots().getIntOption(i, ZT_OPT_LOG_LEVEL, &v), 0u);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(slots().getIntOption(i, 106, &v), ZT_E_INVALID);
    EXPECT_EQ(slots().setIntOption(i, 106, 1), ZT_E_INVALID);
    EXPECT_EQ(slots().setDoubleOption(i, 300, 1.0), ZT_E_INVALID);
    setInt(i, ZT_CONCOMP_OPT_METHOD, 0);
    EXPECT_EQ(slots().resetOptions(i), 0u);
    EXPECT_EQ(slots().getIntOption(i, ZT_CONCOMP_OPT_METHOD, &v), 0u);
    EXPECT_EQ(static_cast<int32_t>(v), kConCompAutomatic);
    uint32_t st = 0;
    EXPECT_EQ(slots().instanceClone(ext, i, &st), nullptr);
    EXPECT_EQ(st, ZT_E_INVALID);

    Graph *g = build(undirected(), 3, {{0, 1}});
    ASSERT_EQ(slots().solve(i, g), 0u);
    int32_t iv = 0;
    double dv = 0;
    uint64_t count = 0;
    EXPECT_EQ(slots().getIntResult(i, 702, &iv), ZT_E_INVALID);
    EXPECT_EQ(slots().getDoubleResult(i, 902, &dv), ZT_E_INVALID);
    EXPECT_EQ(slots().getResultCount(i, 1105, &count), ZT_E_INVALID);
    // Reading the labels needs a buffer of at least the node count (3 here) that is not null.
    std::vector<int32_t> two(2);
    EXPECT_EQ(slots().getIntArray(i, ZT_CONCOMP_RES_COMPONENTS, 2, two.data()), ZT_E_INVALID);
    EXPECT_EQ(slots().getIntArray(i, ZT_CONCOMP_RES_COMPONENTS, 3, nullptr), ZT_E_INVALID);
}

// Every allocation of a solve failing in turn: each run ends with a status
// (19 and the memory message when the result could be made), never a crash.
TEST_F(Components, AllocationFailuresAreReported) {
    // Six nodes hold a triangle, the link 3-4 and an isolated node 5. They are tried undirected
    // and directed, with the automatic method and with depth-first search.
    for (int32_t direction : {ZT_UNDIRECTED, ZT_DIRECTED_AT_TAIL}) {
        Graph *g = build(direction == 0 ? undirected() : directed(direction), 6,
                         {{0, 1}, {1, 2}, {2, 0}, {3, 4}});
        for (int32_t method : {kConCompAutomatic, kConCompDepthFirst}) {
            Instance *i = nullptr;
            // A failed run must answer ZT_E_NOMEM. If the result was created, its status is
            // OUT_OF_MEMORY and exactly one memory message is written. Otherwise the status word
            // reads -1.
            const auto check = [&](int64_t k, uint32_t status) {
                int32_t word = 0;
                EXPECT_EQ(slots().getIntResult(i, ZT_RES_STATUS, &word), 0u);
                if (status == 0) {
                    EXPECT_EQ(word, 0);
                } else {
                    EXPECT_EQ(status, ZT_E_NOMEM) << k;
                    if (i->result != nullptr) {
                        EXPECT_EQ(word, ZT_CONCOMP_STATUS_OUT_OF_MEMORY) << k;
                        EXPECT_EQ(messages(ZT_E_NOMEM).size(), 1u) << k;
                    } else {
                        EXPECT_EQ(word, -1);
                    }
                }
            };
            faultsweep::failEachAllocation(
                host,
                {.setup =
                     [&] {
                         // Each run gets a new instance and a cleared journal, so one run's result
                         // or messages cannot satisfy the next.
                         i = create(ZT_KIND_CONCOMP);
                         setInt(i, ZT_CONCOMP_OPT_METHOD, method);
                         journal->clear();
                     }},
                [&] { return slots().solve(i, g); }, check,
                [&](uint32_t status) {
                    EXPECT_EQ(status, 0u);
                    check(-1, status);
                });
        }
    }
}

// ---- against the peers -----------------------------------------------------------

Labels boostConnected(int32_t n, const std::vector<Link> &links) {
    // Boost numbers the components from 0 with no gaps, so the largest label plus one is their
    // count.
    boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS> g(static_cast<size_t>(n));
    for (const Link &l : links)
        boost::add_edge(static_cast<size_t>(l.tail), static_cast<size_t>(l.head), g);
    Labels c(static_cast<size_t>(n));
    boost::connected_components(g, c.data());
    return c;
}

Labels boostStrong(int32_t n, const std::vector<Link> &links) {
    boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS> g(static_cast<size_t>(n));
    for (const Link &l : links)
        boost::add_edge(static_cast<size_t>(l.tail), static_cast<size_t>(l.head), g);
    Labels c(static_cast<size_t>(n));
    boost::strong_components(g, c.data());
    return c;
}

// The nodes are added in index order, so nodes[i] is node i and the map reads back per index.
Labels lemonStrong(int32_t n, const std::vector<Link> &links) {
    lemon::ListDigraph g;
    std::vector<lemon::ListDigraph::Node> nodes;
    for (int32_t i = 0; i < n; ++i) nodes.push_back(g.addNode());
    for (const Link &l : links)
        g.addArc(nodes[static_cast<size_t>(l.tail)], nodes[static_cast<size_t>(l.head)]);
    lemon::ListDigraph::NodeMap<int> comp(g);
    lemon::stronglyConnectedComponents(g, comp);
    Labels c(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) c[static_cast<size_t>(i)] = comp[nodes[static_cast<size_t>(i)]];
    return c;
}

// Components numbered by their lowest node, in ascending order.
bool numberedByLowestNode(const Labels &c) {
    // Nodes are scanned in order. Each label must be one already seen or exactly the next new one.
    // {0,1,0,2,2} passes; {1,0} fails on its first label.
    int32_t next = 0;
    for (int32_t label : c) {
        if (label > next) return false;
        if (label == next) ++next;
    }
    return true;
}

TEST_F(Components, CountWithoutAResultMatchesThePeer) {
    // The count alone (the travelling salesman's existence test): links in
    // both directions, self-loops and parallel links, both link forms and a
    // directed graph, against Boost's connected components.
    Instance *i = create(ZT_KIND_CONCOMP);
    Environment *env = envOf(i);
    // n runs from 41 to 118. Even seeds get 2n links, odd seeds 4n/5. Every third seed uses the
    // link list.
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        const int32_t n = 30 + static_cast<int32_t>(seed) * 11;
        const std::vector<Link> links =
            algotest::randomLinks(seed, n, static_cast<int32_t>(seed % 2 == 0 ? n * 2 : n * 4 / 5));
        int32_t expected = 0;
        for (int32_t label : boostConnected(n, links)) expected = std::max(expected, label + 1);
        // The directed graph is expected to give Boost's undirected count too, so the count treats
        // each link as joining its ends either way.
        for (int32_t direction : {ZT_UNDIRECTED, ZT_DIRECTED_AT_TAIL}) {
            GraphOptions o = direction == ZT_UNDIRECTED ? undirected() : directed();
            o.linkList = seed % 3 == 0;
            Graph *g = build(o, n, links);
            int32_t count = -1;
            EXPECT_EQ(GraphConComp_Count(g, env, &count), 0u);
            EXPECT_EQ(count, expected) << seed << " direction " << direction;
        }
    }
    // Refused memory answers so, with the components' message, and leaves
    // the count as it was.
    Graph *g = build(undirected(), 5, {{3, 4}, {0, 2}});
    journal->clear();
    int32_t count = -1;
    // Each failing run answers ZT_E_NOMEM with one memory message and leaves count at -1. The run
    // with no failure finds the three components of the 3-4 and 0-2 graph.
    EXPECT_GE(faultsweep::failEachAllocation(
                  host, {.setup = [&] { journal->clear(); }},
                  [&] { return GraphConComp_Count(g, env, &count); },
                  [&](int64_t, uint32_t st) {
                      EXPECT_EQ(st, ZT_E_NOMEM);
                      EXPECT_EQ(count, -1);
                      EXPECT_EQ(messages(ZT_E_NOMEM).size(), 1u);
                  },
                  [&](uint32_t st) {
                      EXPECT_EQ(st, 0u);
                      EXPECT_EQ(count, 3);
                  }),
              1);
}

TEST_F(Components, PartitionsMatchThePeersOnRandomGraphs) {
    // n runs from 57 to 244. Every third seed gets 2n links, the others 9n/10.
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        const int32_t n = 40 + static_cast<int32_t>(seed) * 17;
        const int32_t m = static_cast<int32_t>(seed % 3 == 0 ? n * 2 : n * 9 / 10);
        const std::vector<Link> links = algotest::randomLinks(seed, n, m);

        const Labels weak = boostConnected(n, links);
        Graph *u = build(undirected(), n, links);
        for (int32_t method : {kConCompUnionFind, kConCompDepthFirst}) {
            const Labels c = solve(u, method);
            EXPECT_TRUE(algotest::samePartition(c, weak)) << seed << " method " << method;
            EXPECT_TRUE(numberedByLowestNode(c)) << seed;
        }
        NetArrays *a = network(n, links);
        Instance *i = create(ZT_KIND_CONCOMP);
        setInt(i, ZT_CONCOMP_OPT_METHOD, kConCompUnionFind);
        ASSERT_EQ(slots().solveNetwork(i, a), 0u);
        // Network arrays solved by union-find must give exactly the graph's labels, not merely the
        // same partition.
        EXPECT_EQ(intArray(i, ZT_CONCOMP_RES_COMPONENTS), solve(u, kConCompUnionFind)) << seed;

        const Labels strong = boostStrong(n, links);
        const Labels strongLemon = lemonStrong(n, links);
        // Boost and LEMON are checked against each other first, so a mismatch below is laid at the
        // solver's door.
        EXPECT_TRUE(algotest::samePartition(strong, strongLemon));
        for (int32_t direction : {ZT_DIRECTED_AT_TAIL, ZT_DIRECTED_AT_BOTH}) {
            GraphOptions o = directed(direction);
            o.linkList = seed % 2 == 0;
            Graph *d = build(o, n, links);
            const Labels c = solve(d, kConCompAutomatic);
            EXPECT_TRUE(algotest::samePartition(c, strong)) << seed << " direction " << direction;
            int32_t count = 0;
            // The labels run from 0 with no gaps, so the largest plus one must equal the reported
            // count.
            for (int32_t label : c) count = std::max(count, label + 1);
            EXPECT_EQ(intResult(last, ZT_RES_COUNT1), count);
            // Completion order is a reverse topological order of the
            // condensation: every link between components runs downwards.
            for (const Link &l : links)
                EXPECT_GE(c[static_cast<size_t>(l.tail)], c[static_cast<size_t>(l.head)])
                    << seed << ": " << l.tail << " -> " << l.head;
        }
    }
}

}  // namespace
