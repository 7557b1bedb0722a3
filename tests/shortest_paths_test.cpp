// Shortest paths (kind 11): options and results by id, the choice of search,
// refusals and their status words, kept results across re-solves, path
// tracing, memory faults, and distances checked against Boost Graph and
// LEMON on random graphs.
#include <gtest/gtest.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/bellman_ford_shortest_paths.hpp>
#include <boost/graph/breadth_first_search.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
// LEMON's concept checks instantiate maps through allocator members that
// C++20 removed; they check at compile time only, so they are left out.
// For the same reason the searches below get a null predecessor map (the
// default one keeps arcs in such a map).
#pragma push_macro("NDEBUG")
#ifndef NDEBUG
#define NDEBUG
#endif
#include <lemon/bellman_ford.h>
#include <lemon/bfs.h>
#include <lemon/dijkstra.h>
#include <lemon/maps.h>
#include <lemon/smart_graph.h>
#pragma pop_macro("NDEBUG")

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "algorithms/shortest_paths.h"
#include "frame/kind_table.h"
#include "tests/support/algo_fixture.h"
#include "tests/support/fault_sweep.h"

using algotest::AlgoTest;
using algotest::GraphOptions;
using algotest::Link;

namespace {

// Every expected distance array below uses this value for a node the search never reached; the raw
// objective of a solve without a source reads as its negation.
constexpr double kInf = kInfiniteDistance;
using Ints = std::vector<int32_t>;
using Doubles = std::vector<double>;

// Wraps the generic algorithm harness with helpers that make shortest-path instances and read
// their results back through the slot functions, so each test states only its graph, its options
// and the numbers it expects.
class ShortPaths : public AlgoTest {
protected:
    // Asks for the shortest-path preparation and both weight attributes. Dijkstra's method is
    // refused on a graph built without that preparation, as PreparationIsNeededByDijkstraOnly
    // shows.
    GraphOptions weighted(int32_t direction = ZT_UNDIRECTED) {
        GraphOptions o;
        o.direction = direction;
        o.shortPaths = true;
        o.weights = true;
        o.weights2 = true;
        return o;
    }
    // The sink defaults to kShortPathUnset, which means no sink. Passing false for weights selects
    // the hop-count search, which needs a graph built with the breadth-first preparation instead.
    Instance *instance(int32_t source, int32_t sink = kShortPathUnset, bool weights = true) {
        Instance *i = create(ZT_KIND_SHORTPATH);
        setInt(i, ZT_SP_OPT_SOURCE, source);
        setInt(i, ZT_SP_OPT_SINK, sink);
        setInt(i, ZT_SP_OPT_USE_WEIGHTS, weights ? 1 : 0);
        return i;
    }
    // Null until the first solve of the instance has made a result.
    static ShortPathResult *result(Instance *i) {
        return static_cast<ShortPathResult *>(i->result);
    }
    static ShortPathOptions *options(Instance *i) {
        return static_cast<ShortPathOptions *>(i->options);
    }
    int32_t status(Instance *i) { return intResult(i, ZT_RES_STATUS); }
    // Sizes the read by the node count of the last solve's result, so it must only be called after
    // a solve.
    Doubles distances(Instance *i) {
        return doubleArray(i, ZT_SP_RES_DISTANCES, static_cast<uint64_t>(result(i)->nodeCount));
    }
    Ints predecessors(Instance *i) { return intArray(i, ZT_SP_RES_PREDECESSORS); }
};

// 0 -1- 1 -1- 2 -5- 3, with a shortcut 0 -4- 2 and an isolated node 4.
std::vector<Link> smallLinks() {
    // Each link is tail, head, weight, second weight. From 0, node 2 costs 1 + 1 = 2 by way of 1,
    // which beats the shortcut of 4, and node 3 costs 2 + 5 = 7. The second weights along that
    // path add up to 10, 30 and 60.
    return {{0, 1, 1, 10}, {1, 2, 1, 20}, {2, 3, 5, 30}, {0, 2, 4, 40}};
}

// Covers the default of each option id, writes that are stored unchecked, ids the kind does not
// know, the read-only infinity option, and what a clone and a reset do to the fields.
TEST_F(ShortPaths, OptionDefaultsIdsAndCopies) {
    Instance *i = create(ZT_KIND_SHORTPATH);
    const std::pair<uint32_t, int32_t> defaults[] = {
        {ZT_SP_OPT_USE_WEIGHTS, 1}, {ZT_SP_OPT_SECOND_LENGTHS, 0}, {ZT_SP_OPT_SOURCE, -1234},
        {ZT_SP_OPT_SINK, -1234},    {ZT_OPT_LOG_LEVEL, 1},         {ZT_OPT_PROGRESS_FREQ, -1234}};
    // Each id is first read at its default, then set to -77 and read back, so any range check on
    // these ids would fail the second read.
    for (auto [id, value] : defaults) {
        uint32_t v = 0;
        EXPECT_EQ(slots().getIntOption(i, id, &v), 0u) << id;
        EXPECT_EQ(static_cast<int32_t>(v), value) << id;
        setInt(i, id, -77);
        EXPECT_EQ(slots().getIntOption(i, id, &v), 0u);
        EXPECT_EQ(static_cast<int32_t>(v), -77) << "no range check for " << id;
    }
    uint32_t v = 0;
    // Ids 201 and 106 are not options of this kind in either direction, so both calls are refused.
    EXPECT_EQ(slots().getIntOption(i, 201, &v), ZT_E_INVALID);
    EXPECT_EQ(slots().setIntOption(i, 106, 1), ZT_E_INVALID);
    double d = 0;
    // The infinity option can be read and equals the library's infinite distance, but writing it
    // is refused.
    EXPECT_EQ(slots().getDoubleOption(i, ZT_SP_OPT_INFINITY, &d), 0u);
    EXPECT_EQ(d, kInf);
    EXPECT_EQ(slots().setDoubleOption(i, ZT_SP_OPT_INFINITY, 1.0), ZT_E_INVALID);
    EXPECT_EQ(slots().setDoubleOption(i, ZT_OPT_OBJ_CONSTANT, 2.5), 0u);
    EXPECT_EQ(slots().getDoubleOption(i, ZT_OPT_OBJ_CONSTANT, &d), 0u);
    EXPECT_EQ(d, 2.5);
    EXPECT_EQ(slots().setDoubleOption(i, 300, 1.0), ZT_E_INVALID);

    // A clone copies every field, the one without an id included.
    options(i)->useSecondWeight = 1;
    // Starts non-zero, so a clone that never wrote the status would fail the assertion below.
    uint32_t st = 1;
    Instance *clone = slots().instanceClone(ext, i, &st);
    ASSERT_EQ(st, 0u);
    instances.push_back(clone);
    EXPECT_EQ(options(clone)->useSecondWeight, 1);
    EXPECT_EQ(options(clone)->source, -77);
    EXPECT_EQ(options(clone)->objConstant, 2.5);
    // The clone's options point at the clone's own environment, not at the environment of the
    // instance it was copied from.
    EXPECT_EQ(options(clone)->env, envOf(clone));
    // The reset restores every field to its default, including useSecondWeight, which has no
    // option id.
    EXPECT_EQ(slots().resetOptions(clone), 0u);
    EXPECT_EQ(options(clone)->useSecondWeight, 0);
    EXPECT_EQ(options(clone)->source, -1234);
}

TEST_F(ShortPaths, DijkstraDistancesPredecessorsAndObjective) {
    // Each graph is built twice, once without and once with the link-list layout, and both layouts
    // must give the same answers.
    for (bool list : {false, true}) {
        GraphOptions o = weighted();
        o.linkList = list;
        Graph *g = build(o, 5, smallLinks());
        Instance *i = instance(0);
        // Option 202 asks for second lengths, so ZT_SP_RES_SECOND_LENGTHS is filled in on this
        // solve.
        setInt(i, ZT_SP_OPT_SECOND_LENGTHS, 1);
        ASSERT_EQ(slots().solve(i, g), 0u);
        EXPECT_EQ(status(i), 0);
        EXPECT_EQ(intResult(i, ZT_RES_SOLUTION), 1);
        EXPECT_EQ(distances(i), (Doubles{0, 1, 2, 7, kInf}));
        // The source and the unreached node 4 are their own predecessors. Node 3 comes from 2 and
        // node 2 from 1, matching the path of length 7.
        EXPECT_EQ(predecessors(i), (Ints{0, 0, 1, 2, 4}));
        // Second lengths add up the second weights along the predecessor path: 10, 10 + 20 = 30,
        // 30 + 30 = 60. Node 4 stays infinite.
        EXPECT_EQ(doubleArray(i, ZT_SP_RES_SECOND_LENGTHS, 5), (Doubles{0, 10, 30, 60, kInf}));
        // With no sink, the sinkless distances equal the distances, yet the count query for that
        // id reports 0 while the five-entry read still succeeds.
        EXPECT_EQ(doubleArray(i, ZT_SP_RES_SINKLESS_DISTANCES, 5), distances(i));
        uint64_t count = 9;
        EXPECT_EQ(slots().getResultCount(i, ZT_SP_RES_SINKLESS_DISTANCES, &count), 0u);
        EXPECT_EQ(count, 0u);
        // Without a sink the objective is the infinite distance.
        EXPECT_EQ(doubleResult(i, ZT_RES_OBJECTIVE), kInf);
        EXPECT_EQ(doubleResult(i, ZT_RES_OBJECTIVE_RAW), kInf);
        // The objective reads the options as they stand now.
        setInt(i, ZT_SP_OPT_SINK, 3);
        EXPECT_EQ(slots().setDoubleOption(i, ZT_OPT_OBJ_CONSTANT, 0.5), 0u);
        EXPECT_EQ(doubleResult(i, ZT_RES_OBJECTIVE), 7.5);
        setInt(i, ZT_SP_OPT_SINK, 4);
        // The sink 4 was never reached, and the objective constant is added to its infinite
        // distance as well.
        EXPECT_EQ(doubleResult(i, ZT_RES_OBJECTIVE), kInf + 0.5);
        // A sink that names no node of the last run reads as no sink.
        for (int32_t sink : {5, -1, 1 << 30}) {
            setInt(i, ZT_SP_OPT_SINK, sink);
            EXPECT_EQ(doubleResult(i, ZT_RES_OBJECTIVE), kInf) << sink;
        }
        EXPECT_GE(doubleResult(i, ZT_RES_CPU_SECONDS), 0.0);
        EXPECT_GE(doubleResult(i, ZT_RES_REAL_SECONDS), 0.0);
    }
}

// Checks the unknown result ids 701, 903 and 1104, the refusal of buffers smaller than the node
// count, which leaves them untouched, null buffers, and a solve with no graph.
TEST_F(ShortPaths, ResultIdsAndCapacities) {
    Graph *g = build(weighted(), 5, smallLinks());
    Instance *i = instance(0);
    ASSERT_EQ(slots().solve(i, g), 0u);
    int32_t iv = 0;
    double dv = 0;
    uint64_t count = 0;
    EXPECT_EQ(slots().getIntResult(i, 701, &iv), ZT_E_INVALID);
    EXPECT_EQ(slots().getDoubleResult(i, 903, &dv), ZT_E_INVALID);
    EXPECT_EQ(slots().getResultCount(i, 1104, &count), ZT_E_INVALID);
    EXPECT_EQ(slots().getResultCount(i, ZT_SP_RES_SECOND_LENGTHS, &count), 0u);
    EXPECT_EQ(count, 0u);  // no second lengths without option 202 at the first solve
    Ints four(4, -5);
    Doubles dfour(4, -5);
    // Four entries for a five-node result is too few, so the call is refused and the buffer keeps
    // its -5 fill.
    EXPECT_EQ(slots().getIntArray(i, ZT_SP_RES_PREDECESSORS, 4, four.data()), ZT_E_INVALID);
    EXPECT_EQ(four, Ints(4, -5));
    for (uint32_t id :
         {ZT_SP_RES_DISTANCES, ZT_SP_RES_SECOND_LENGTHS, ZT_SP_RES_SINKLESS_DISTANCES}) {
        EXPECT_EQ(slots().getDoubleArray(i, id, 4, dfour.data()), ZT_E_INVALID) << id;
    }
    EXPECT_EQ(dfour, Doubles(4, -5));
    Doubles five(5, -5);
    // The result holds no second lengths, so a read at full size succeeds but writes nothing.
    EXPECT_EQ(slots().getDoubleArray(i, ZT_SP_RES_SECOND_LENGTHS, 5, five.data()), 0u);
    EXPECT_EQ(five, Doubles(5, -5));
    EXPECT_EQ(slots().getIntArray(i, ZT_SP_RES_PREDECESSORS, 5, nullptr), ZT_E_INVALID);
    EXPECT_EQ(slots().getLinkHandles(i, ZT_RES_LINKS, 5, nullptr), ZT_E_INVALID);
    // A refused solve with a null graph leaves the result of the earlier solve in place.
    EXPECT_EQ(slots().solveNetwork(i, nullptr), ZT_E_INVALID);
    EXPECT_NE(i->result, nullptr);
}

TEST_F(ShortPaths, HopCountsAndTheSinkStop) {
    // A path 0 - 1 - 2 - 3 - 4 and a branch 1 - 5.
    GraphOptions o;
    o.bfs = true;
    o.weights = true;  // second weights are written only beside weights
    o.weights2 = true;
    // The second weights are 2 through 6 along the links as listed. The hop count of every link is
    // 1, whatever its weight.
    Graph *g = build(o, 6, {{0, 1, 1, 2}, {1, 2, 1, 3}, {2, 3, 1, 4}, {3, 4, 1, 5}, {1, 5, 1, 6}});
    Instance *i = instance(0, kShortPathUnset, false);
    setInt(i, ZT_SP_OPT_SECOND_LENGTHS, 1);
    ASSERT_EQ(slots().solve(i, g), 0u);
    EXPECT_EQ(status(i), 0);
    // Hop counts from 0 along the path are 0 to 4. The branch node 5 hangs off node 1, so its
    // count is 2.
    EXPECT_EQ(distances(i), (Doubles{0, 1, 2, 3, 4, 2}));
    // The second weights are summed along the breadth-first tree: 2, 2 + 3 = 5, 5 + 4 = 9, 9 + 5 =
    // 14, and 2 + 6 = 8 for node 5.
    EXPECT_EQ(doubleArray(i, ZT_SP_RES_SECOND_LENGTHS, 6), (Doubles{0, 2, 5, 9, 14, 8}));
    // With the sink 2 the search ends once 2 is finished: 3 was discovered
    // by then and has its hop count, 4 was not.
    setInt(i, ZT_SP_OPT_SINK, 2);
    ASSERT_EQ(slots().solve(i, g), 0u);
    EXPECT_EQ(status(i), 0);
    EXPECT_EQ(distances(i), (Doubles{0, 1, 2, 3, kInf, 2}));
    // With a sink, the objective is the sink's hop count.
    EXPECT_EQ(doubleResult(i, ZT_RES_OBJECTIVE), 2.0);
    // Once a sink was used, the sinkless distances are refused rather than returned partly filled.
    Doubles buffer(6);
    EXPECT_EQ(slots().getDoubleArray(i, ZT_SP_RES_SINKLESS_DISTANCES, 6, buffer.data()),
              ZT_E_INVALID);

    // Hop counts need the breadth-first preparation.
    GraphOptions plain;
    Graph *p = build(plain, 2, {{0, 1}});
    setInt(i, ZT_SP_OPT_SINK, kShortPathUnset);
    // Cleared so that only this solve's messages are counted.
    journal->clear();
    // The call itself reports success. The refusal shows in the status word and in one
    // not-prepared message whose arguments name the missing preparation routine and the routine
    // that refused.
    ASSERT_EQ(slots().solve(i, p), 0u);
    EXPECT_EQ(status(i), ZT_SP_STATUS_FAILED);
    auto refused = messages(ZT_E_NOTPREPARED);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].args.at(0).text, u"GraphBFS_Init");
    EXPECT_EQ(refused[0].args.at(1).text, u"GraphShortPath_DijkstraUnWeighted");
}

// Hop-count second lengths follow the first of parallel links in the
// predecessor's adjacency array, whichever link the traversal crossed.
TEST_F(ShortPaths, HopCountSecondLengthsUseTheFirstParallelLink) {
    GraphOptions o;
    o.bfs = true;
    o.weights = true;
    o.weights2 = true;
    Graph *g = build(o, 2, {{0, 1, 1, 3}, {0, 1, 1, 7}});
    Instance *i = instance(0, kShortPathUnset, false);
    setInt(i, ZT_SP_OPT_SECOND_LENGTHS, 1);
    ASSERT_EQ(slots().solve(i, g), 0u);
    // The first of the two parallel links in node 0's adjacency array. The expected second length
    // of node 1 is that link's second weight, whether it is 3 or 7.
    const GraphLink *first = g->nodes[0]->adjacency[0];
    EXPECT_EQ(doubleArray(i, ZT_SP_RES_SECOND_LENGTHS, 2)[1], GraphLink_Weight2(first, g));
}

// Of parallel links of one length, the first in the tail's adjacency array
// gives the second length, in Dijkstra's method as in the hop counts.
TEST_F(ShortPaths, DijkstraSecondLengthsUseTheFirstParallelLink) {
    for (int32_t direction : {ZT_UNDIRECTED, ZT_DIRECTED_AT_TAIL, ZT_DIRECTED_AT_BOTH}) {
        // Two parallel links 0-1 of equal weight 2, with second weights 3 and 7, and a link 1-2
        // with second weight 5.
        Graph *g = build(weighted(direction), 3, {{0, 1, 2, 3}, {1, 2, 1, 5}, {0, 1, 2, 7}});
        Instance *i = instance(0);
        setInt(i, ZT_SP_OPT_SECOND_LENGTHS, 1);
        ASSERT_EQ(slots().solve(i, g), 0u);
        const GraphLink *first = g->nodes[0]->adjacency[0];
        const double second = GraphLink_Weight2(first, g);
        // Node 2's second length is the second length of node 1 plus 5, carried along the
        // predecessor path.
        EXPECT_EQ(doubleArray(i, ZT_SP_RES_SECOND_LENGTHS, 3), (Doubles{0, second, second + 5}))
            << direction;
    }
}

TEST_F(ShortPaths, SinkEqualToSourceNeverStopsDijkstra) {
    Graph *g = build(weighted(), 5, smallLinks());
    // With the sink equal to the source, the search does not stop early: every node reachable from
    // 0 gets its full distance, and the objective is 0.
    Instance *i = instance(0, 0);
    ASSERT_EQ(slots().solve(i, g), 0u);
    EXPECT_EQ(status(i), 0);
    EXPECT_EQ(distances(i), (Doubles{0, 1, 2, 7, kInf}));
    EXPECT_EQ(doubleResult(i, ZT_RES_OBJECTIVE), 0.0);
    // A sink reached early leaves the nodes beyond it unsettled.
    setInt(i, ZT_SP_OPT_SINK, 1);
    ASSERT_EQ(slots().solve(i, g), 0u);
    // Sink 1 is settled right after 0, at distance 1. Settling 0 had already discovered node 2
    // through the shortcut, so 2 is grey. Node 3 was never discovered and stays infinite.
    EXPECT_EQ(distances(i)[3], kInf);
    EXPECT_EQ(result(i)->colours[2], kTraversalGrey);
}

TEST_F(ShortPaths, NoSourceKeepsThePreviousArrays) {
    Graph *g = build(weighted(), 5, smallLinks());
    Instance *i = instance(kShortPathUnset);
    // A first solve without a source: the arrays were set up, not left raw.
    ASSERT_EQ(slots().solve(i, g), 0u);
    EXPECT_EQ(status(i), ZT_SP_STATUS_FAILED);
    EXPECT_EQ(intResult(i, ZT_RES_SOLUTION), 0);
    // The arrays are initialised even though nothing ran: every node is its own predecessor and
    // every distance is infinite.
    EXPECT_EQ(predecessors(i), (Ints{0, 1, 2, 3, 4}));
    EXPECT_EQ(distances(i), Doubles(5, kInf));
    // The objective reads as kInf and the raw objective as -kInf. The missing source writes
    // nothing to the journal.
    EXPECT_EQ(doubleResult(i, ZT_RES_OBJECTIVE), kInf);
    EXPECT_EQ(doubleResult(i, ZT_RES_OBJECTIVE_RAW), -kInf);
    EXPECT_TRUE(journal->entries().empty());

    // The earlier arrays come from a search from 3 that stopped at sink 0.
    setInt(i, ZT_SP_OPT_SOURCE, 3);
    setInt(i, ZT_SP_OPT_SINK, 0);
    ASSERT_EQ(slots().solve(i, g), 0u);
    const Doubles before = distances(i);
    setInt(i, ZT_SP_OPT_SOURCE, kShortPathUnset);
    ASSERT_EQ(slots().solve(i, g), 0u);
    EXPECT_EQ(status(i), ZT_SP_STATUS_FAILED);
    // A solve with the source unset fails and leaves the arrays of the previous solve as they
    // were.
    EXPECT_EQ(distances(i), before);
    // The reset forgot the sink, so the sinkless distances are readable.
    EXPECT_EQ(doubleArray(i, ZT_SP_RES_SINKLESS_DISTANCES, 5), before);
}

TEST_F(ShortPaths, SourceOrSinkOutsideTheGraphIsRefused) {
    Graph *g = build(weighted(), 5, smallLinks());
    // A graph with no nodes, on which even source 0 lies outside the graph.
    Graph *empty = build(weighted(), 0, {});
    struct Case {
        int32_t source, sink;
        bool weights;
        Graph *graph;
    };
    // Out-of-range sources, out-of-range sinks and the empty graph, each under both the weighted
    // and the hop-count search.
    const Case cases[] = {{5, kShortPathUnset, true, g},
                          {-1, kShortPathUnset, false, g},
                          {0, 5, true, g},
                          {0, -7, false, g},
                          {0, kShortPathUnset, true, empty},
                          {0, kShortPathUnset, false, empty}};
    for (const Case &c : cases) {
        Instance *i = instance(c.source, c.sink, c.weights);
        ASSERT_EQ(slots().solve(i, c.graph), 0u);
        EXPECT_EQ(status(i), ZT_SP_STATUS_FAILED) << c.source << " " << c.sink;
    }
    // Nor does the label-correcting search, which a negative weight takes.
    GraphLink *l = g->nodes[0]->adjacency[0];
    GraphLink_SetWeight(l, g, -1.0);
    Instance *i = instance(9);
    ASSERT_EQ(slots().solve(i, g), 0u);
    EXPECT_EQ(status(i), ZT_SP_STATUS_FAILED);
}

TEST_F(ShortPaths, RefusalsAndTheirStatusWords) {
    // A weight value that marks a weight as missing.
    const double missing = zt::kMissing;
    struct Case {
        const char *what;
        int32_t direction;
        std::vector<Link> links;
        int32_t secondLengths;
        int32_t status;
        uint32_t message;
    };
    // Each case gives the direction value passed to weighted(), links on three nodes, the value of
    // option 202, the expected status, and the id of the one expected journal message, or 0 for
    // none.
    const Case cases[] = {
        {"weight above the limit", 1, {{0, 1, 2e154, 1}}, 0, ZT_SP_STATUS_TOO_LARGE, 0x82fff0fau},
        {"negative weight above the limit",
         1,
         {{0, 1, -2e154, 1}},
         0,
         ZT_SP_STATUS_TOO_LARGE,
         0x82fff0fau},
        {"missing weight", 1, {{0, 1, missing, 1}}, 0, ZT_SP_STATUS_MISSING, 0x82fff102u},
        // The first failing link in creation order decides, not the first
        // one met from node 0 on.
        {"weight above the limit made before a missing one",
         1,
         {{1, 2, 2e154, 1}, {0, 1, missing, 1}},
         0,
         ZT_SP_STATUS_TOO_LARGE,
         0x82fff0fau},
        {"missing weight made before one above the limit",
         0,
         {{2, 1, missing, 1}, {0, 1, 2e154, 1}},
         0,
         ZT_SP_STATUS_MISSING,
         0x82fff102u},
        {"second weight above the limit",
         1,
         {{0, 1, 1, 2e154}},
         1,
         ZT_SP_STATUS_FAILED,
         0x82fff0fbu},
        {"missing second weight", 1, {{0, 1, 1, missing}}, 1, ZT_SP_STATUS_FAILED, 0x82fff103u},
        {"unchecked missing second weight", 1, {{0, 1, 1, missing}}, 0, ZT_SP_STATUS_SOLVED, 0},
        {"negative cycle",
         1,
         {{0, 1, 1, 1}, {1, 2, -3, 1}, {2, 0, 1, 1}},
         0,
         ZT_SP_STATUS_NEGATIVE_CYCLE,
         0x82fff105u},
        {"negative self-loop",
         1,
         {{0, 1, 1, 1}, {1, 1, -1, 1}},
         0,
         ZT_SP_STATUS_NEGATIVE_CYCLE,
         0x82fff105u},
        {"negative undirected link",
         0,
         {{0, 1, -1, 1}},
         0,
         ZT_SP_STATUS_NEGATIVE_CYCLE,
         0x82fff105u},
        // Listed at both ends, a negative link is still one-way: no cycle.
        {"negative link listed at both ends",
         2,
         {{0, 1, -1, 1}, {1, 2, 2, 1}},
         0,
         ZT_SP_STATUS_SOLVED,
         0},
        {"cycle of length just below zero",
         1,
         {{0, 1, 1, 1}, {1, 0, -1 - 1e-15, 1}},
         0,
         ZT_SP_STATUS_SOLVED,
         0},
    };
    // Each case gets a fresh journal, graph and instance, with source 0 and no sink.
    for (const Case &c : cases) {
        journal->clear();
        Graph *g = build(weighted(c.direction), 3, c.links);
        Instance *i = instance(0);
        setInt(i, ZT_SP_OPT_SECOND_LENGTHS, c.secondLengths);
        ASSERT_EQ(slots().solve(i, g), 0u) << c.what;
        EXPECT_EQ(status(i), c.status) << c.what;
        // A refusal must log exactly one message, and a solved case must log none.
        const auto ids = messageIds();
        if (c.message == 0) {
            EXPECT_TRUE(ids.empty()) << c.what;
        } else {
            ASSERT_EQ(ids.size(), 1u) << c.what;
            const auto entry = journal->entries()[0];
            EXPECT_EQ(entry.id, c.message) << c.what;
            EXPECT_EQ(entry.severity, ZT_SEV_ERROR);
            // For the two limit messages, the first argument carries the weight limit itself.
            if (c.message == 0x82fff0fau || c.message == 0x82fff0fbu) {
                EXPECT_EQ(entry.args.at(0).real, kShortPathWeightLimit);
            }
        }
        // Only the case with the link listed at both ends is solved with direction 2. Node 1 is at
        // -1, and node 2 at -1 + 2 = 1.
        if (c.status == ZT_SP_STATUS_SOLVED && c.direction == 2) {
            EXPECT_EQ(distances(i), (Doubles{0, -1, 1})) << c.what;
        }
    }
}

TEST_F(ShortPaths, PreparationIsNeededByDijkstraOnly) {
    GraphOptions plain;
    // A directed, weighted graph built without the shortest-path preparation.
    plain.direction = ZT_DIRECTED_AT_TAIL;
    plain.weights = true;
    Graph *g = build(plain, 3, {{0, 1, 2}, {1, 2, 3}});
    Instance *i = instance(0);
    ASSERT_EQ(slots().solve(i, g), 0u);
    EXPECT_EQ(status(i), ZT_SP_STATUS_FAILED);
    auto refused = messages(ZT_E_NOTPREPARED);
    ASSERT_EQ(refused.size(), 1u);
    // The refusal names the missing preparation routine first and the refusing routine second.
    EXPECT_EQ(refused[0].args.at(0).text, u"GraphShortPath_DijkInit");
    EXPECT_EQ(refused[0].args.at(1).text, u"GraphShortPath_DijkstraMem");
    // With a negative weight the label-correcting search runs, unprepared.
    GraphLink_SetWeight(g->links[1], g, -1.0);
    ASSERT_EQ(slots().solve(i, g), 0u);
    EXPECT_EQ(status(i), 0);
    EXPECT_EQ(distances(i), (Doubles{0, 2, 1}));
    // ... and records the sink, so the sinkless distances are refused.
    setInt(i, ZT_SP_OPT_SINK, 2);
    ASSERT_EQ(slots().solve(i, g), 0u);
    EXPECT_EQ(status(i), 0);
    // The objective is the distance to sink 2, which is 1.
    EXPECT_EQ(doubleResult(i, ZT_RES_OBJECTIVE), 1.0);
    Doubles buffer(3);
    EXPECT_EQ(slots().getDoubleArray(i, ZT_SP_RES_SINKLESS_DISTANCES, 3, buffer.data()),
              ZT_E_INVALID);
}

TEST_F(ShortPaths, DirectedSearchesFollowLinksFromTheirTail) {
    for (int32_t direction : {ZT_DIRECTED_AT_TAIL, ZT_DIRECTED_AT_BOTH}) {
        GraphOptions o = weighted(direction);
        o.bfs = true;
        // 1 -> 0 must not be walked from 0; 0 -> 2 -> 1 is the way to 1.
        Graph *g = build(o, 3, {{1, 0, 1, 1}, {0, 2, 5, 1}, {2, 1, 5, 1}});
        Instance *d = instance(0);
        ASSERT_EQ(slots().solve(d, g), 0u);
        // Node 1 is reached only by 0 -> 2 -> 1, which costs 5 + 5 = 10, and by two hops in the
        // hop-count search below.
        EXPECT_EQ(distances(d), (Doubles{0, 10, 5})) << direction;
        Instance *h = instance(0, kShortPathUnset, false);
        ASSERT_EQ(slots().solve(h, g), 0u);
        EXPECT_EQ(distances(h), (Doubles{0, 2, 1})) << direction;
        // Setting 2 -> 1 to -1 switches to the label-correcting search, which gives node 1 the
        // distance 5 - 1 = 4.
        GraphLink_SetWeight(g->links[2], g, -1.0);
        ASSERT_EQ(slots().solve(d, g), 0u);
        EXPECT_EQ(distances(d), (Doubles{0, 4, 5})) << direction;
    }
}

TEST_F(ShortPaths, TiesKeepThePredecessorFoundFirst) {
    // Two ways to 3 of lengths 2 and 2 + 1e-15: 3 keeps the first found.
    Graph *g = build(weighted(), 4, {{0, 1, 1}, {0, 2, 1}, {1, 3, 1}, {2, 3, 1 + 1e-15}});
    Instance *i = instance(0);
    ASSERT_EQ(slots().solve(i, g), 0u);
    // Node 3 keeps predecessor 1, through the path whose length is exactly 2.
    EXPECT_EQ(predecessors(i)[3], 1);
    // Without a weight attribute every link counts 1.0.
    GraphOptions o;
    o.shortPaths = true;
    // A graph with no weight attribute, solved by the same instance whose options still ask for
    // weights: each link counts 1.
    Graph *u = build(o, 4, {{0, 1}, {1, 2}, {0, 3}});
    ASSERT_EQ(slots().solve(i, u), 0u);
    EXPECT_EQ(distances(i), (Doubles{0, 1, 2, 1}));
}

// The sign test looks at the length the search uses: the second weight
// when it is the length, the weight when the second weight is absent.
TEST_F(ShortPaths, TheLengthInUseDecidesTheSearch) {
    Graph *g = build(weighted(ZT_DIRECTED_AT_TAIL), 3, {{0, 1, -5, 2}, {1, 2, 1, 3}});
    Instance *i = instance(0);
    // Set directly, because this field has no option id. Lengths now come from the second weights.
    options(i)->useSecondWeight = 1;
    ASSERT_EQ(slots().solve(i, g), 0u);
    EXPECT_EQ(status(i), 0);
    // With second weights 2 and 3, the distances are 0, 2 and 5. The first weight of -5 plays no
    // part, and the solve succeeds.
    EXPECT_EQ(distances(i), (Doubles{0, 2, 5}));

    // A graph without second weights, read by the same instance with useSecondWeight still set.
    GraphOptions onlyWeights = weighted(ZT_DIRECTED_AT_TAIL);
    onlyWeights.weights2 = false;
    Graph *h = build(onlyWeights, 3, {{0, 1, 1}, {1, 2, 4}, {0, 2, 6}});
    // Setting 1 -> 2 to -4 takes the label-correcting search. Node 2 costs 1 - 4 = -3, which beats
    // the direct link of 6.
    GraphLink_SetWeight(h->links[1], h, -4.0);
    ASSERT_EQ(slots().solve(i, h), 0u);
    EXPECT_EQ(status(i), 0);
    EXPECT_EQ(distances(i), (Doubles{0, 1, -3}));
}

TEST_F(ShortPaths, KeptResultIsResizedAcrossSolves) {
    Graph *small = build(weighted(), 3, {{0, 1, 1}, {1, 2, 1}});
    std::vector<Link> chain;
    // A chain of 40 nodes, so node 39 lies 39 links from 0.
    for (int32_t k = 0; k + 1 < 40; ++k) chain.push_back({k, k + 1, 1, 1});
    Graph *big = build(weighted(), 40, chain);
    Instance *i = instance(0);
    ASSERT_EQ(slots().solve(i, small), 0u);
    ShortPathResult *kept = result(i);
    ASSERT_EQ(slots().solve(i, big), 0u);
    // The result object is reused across solves rather than replaced.
    EXPECT_EQ(result(i), kept);
    EXPECT_EQ(kept->nodeCount, 40);
    EXPECT_EQ(distances(i)[39], 39.0);
    ASSERT_EQ(slots().solve(i, small), 0u);
    // Shrinking back to three nodes lowers the recorded count but keeps the capacity of 40.
    EXPECT_EQ(kept->nodeCount, 3);
    EXPECT_EQ(kept->capacity, 40);
    EXPECT_EQ(distances(i), (Doubles{0, 1, 2}));

    // Option 202 set after the first solve: weighted runs check the second
    // weights but the result never grows second lengths.
    setInt(i, ZT_SP_OPT_SECOND_LENGTHS, 1);
    // Writes a missing second weight straight into the record of the small graph's first link.
    auto *w2 = static_cast<double *>(
        AttrLayout_Value(small->linkLayout, small->links[0]->record, ZT_LATTR_WEIGHT2));
    *w2 = zt::kMissing;
    ASSERT_EQ(slots().solve(i, small), 0u);
    // The check now runs and fails on the missing second weight, yet the result count stays at
    // zero.
    EXPECT_EQ(status(i), ZT_SP_STATUS_FAILED);
    uint64_t count = 9;
    EXPECT_EQ(slots().getResultCount(i, ZT_SP_RES_SECOND_LENGTHS, &count), 0u);
    EXPECT_EQ(count, 0u);
}

// A kept result holds nothing of the caller's pool: a search stopped at a
// sink makes its heap in the graph's environment, and the caller may free
// that pool before destroying the instance.  Without a sink likewise.
TEST_F(ShortPaths, KeptResultHoldsNothingOfTheCallersPool) {
    for (bool sink : {true, false}) {
        // An environment with its own pool and journal, standing in for a caller that owns the
        // graph's memory.
        Environment env{};
        env.pool = host.createPool("caller_graphs");
        env.journal = graphJournal->journal();
        uint32_t st = 1;
        GraphSpec *s = GraphSpec_Create(&env, &st);
        ASSERT_EQ(st, 0u);
        // Asks for the shortest-path preparation and a link weight attribute, so Dijkstra's method
        // can run on the graph.
        s->reqShortPaths = 1;
        s->linkWeight = 1;
        Graph *g = Graph_Create(s, 4, &st);
        ASSERT_EQ(st, 0u);
        for (int32_t k = 0; k < 3; ++k) {
            // A chain 0-1-2-3 with weight 1 per link, so the distances are 0 to 3.
            Graph_AddWeightedLink(g, k, k + 1, 1.0, 1.0, &st);
            ASSERT_EQ(st, 0u);
        }
        Instance *i = create(ZT_KIND_SHORTPATH);
        setInt(i, ZT_SP_OPT_USE_WEIGHTS, 1);
        setInt(i, ZT_SP_OPT_SOURCE, 0);
        setInt(i, ZT_SP_OPT_SINK, sink ? 3 : kShortPathUnset);
        ASSERT_EQ(slots().solve(i, g), 0u);
        ASSERT_EQ(status(i), 0);
        EXPECT_EQ(distances(i), (Doubles{0, 1, 2, 3}));
        // The graph and its spec are freed before the instance, leaving the instance's kept result
        // as the only thing that could still hold pool memory.
        EXPECT_EQ(Graph_Destroy(g), 0u);
        EXPECT_EQ(GraphSpec_Free(s), 0u);
        uint64_t held = 1, spare = 0;
        // held starts at 1, so a stats call that wrote nothing would fail the check below.
        ASSERT_EQ(env.pool->GetStats(env.pool, &held, &spare), 0u);
        // A pool left holding memory stays for the host to free at the end,
        // so that the instance does not reach into freed memory.
        ASSERT_EQ(held, 0u) << "sink " << sink;
        // The instance is taken off the fixture's list before this loop destroys it, after its
        // pool is already gone.
        env.pool->Destroy(env.pool);
        instances.erase(std::find(instances.begin(), instances.end(), i));
        EXPECT_EQ(slots().instanceDestroy(i), 0u);
    }
}

// Dijkstra's working arrays stay with a kept result only while they are
// small: a small graph solved again needs no allocation at all, while a
// large graph's arrays are freed at the end of its solve and the instance
// holds little more than the result's own arrays.  The answers are those of
// a fresh instance.
TEST_F(ShortPaths, KeptResultKeepsOnlySmallWorkArrays) {
    const int32_t n = 100000;
    // One hundred thousand nodes with four times as many random directed links, seeded with 3.
    Graph *large = build(weighted(ZT_DIRECTED_AT_TAIL), n, algotest::randomLinks(3, n, 4 * n));
    Graph *small = build(weighted(), 5, smallLinks());
    Instance *i = instance(0);
    // Arms the host to fail the first allocation for the duration of one solve. A successful
    // answer therefore shows that the small solve allocated nothing, and the armed failure is
    // cleared again afterwards.
    auto solveWithoutAllocating = [&] {
        host.faults().failAllocationAt = 1;
        const uint32_t answer = slots().solve(i, small);
        host.faults().failAllocationAt = -1;
        EXPECT_EQ(answer, 0u);
        EXPECT_EQ(status(i), 0);
        EXPECT_EQ(distances(i), (Doubles{0, 1, 2, 7, kInf}));
    };
    uint64_t before = 0, after = 0, spare = 0;
    // Measured on the new instance before any solve, as the baseline.
    ASSERT_EQ(slots().getMemoryUsage(i, &before, &spare), 0u);
    ASSERT_EQ(slots().solve(i, small), 0u);
    solveWithoutAllocating();
    for (int32_t pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(slots().solve(i, large), 0u);
        ASSERT_EQ(status(i), 0);
        ASSERT_EQ(slots().getMemoryUsage(i, &after, &spare), 0u);
        // Predecessors, dequeue counts, colours, distances and the queue.
        const uint64_t resultArrays =
            uint64_t{n} * (3 * sizeof(int32_t) + sizeof(double)) + uint64_t{n} / 2 * sizeof(void *);
        EXPECT_LT(after - before, resultArrays + (uint64_t{1} << 20)) << pass;
    }
    // A new instance on the same large graph must give identical arrays, so reusing arrays changes
    // no answer.
    Instance *fresh = instance(0);
    ASSERT_EQ(slots().solve(fresh, large), 0u);
    EXPECT_EQ(distances(i), distances(fresh));
    EXPECT_EQ(predecessors(i), predecessors(fresh));
    // After a large solve, the small graph is again solved without allocating anything.
    ASSERT_EQ(slots().solve(i, small), 0u);
    solveWithoutAllocating();
}

// A growth that fails part-way leaves the old size recorded: the getters
// stay inside the arrays, and a later reset succeeds.
TEST_F(ShortPaths, FailedGrowthLeavesASafeResult) {
    Graph *small = build(weighted(), 3, {{0, 1, 1}, {1, 2, 1}});
    Graph *big = build(weighted(), 2000, {{0, 1999, 3}});
    Instance *i = nullptr;
    // Each run first rebuilds the instance from a small solve with second lengths, then solves the
    // 2000-node graph with one allocation made to fail. The sweep stops once a run no longer
    // fails.
    faultsweep::failEachAllocation(
        host,
        {.setup =
             [&] {
                 i = instance(0);
                 setInt(i, ZT_SP_OPT_SECOND_LENGTHS, 1);
                 ASSERT_EQ(slots().solve(i, small), 0u);
             },
         .stopAtFailure = true},
        [&] { return slots().solve(i, big); },
        [&](int64_t k, uint32_t status) {
            if (status == 0) {
                EXPECT_EQ(result(i)->nodeCount, 2000);
                return;
            }
            EXPECT_EQ(status, ZT_E_NOMEM) << k;
            // If the node count already reads 2000, the growth went through. Otherwise the old
            // count of three must still match the readable arrays.
            if (result(i)->nodeCount == 2000) {
                // The growth went through and the search itself ran short.
                EXPECT_EQ(intResult(i, ZT_RES_STATUS), ZT_SP_STATUS_FAILED);
            } else {
                EXPECT_EQ(result(i)->nodeCount, 3) << k;
                EXPECT_EQ(predecessors(i).size(), 3u);
                EXPECT_EQ(doubleArray(i, ZT_SP_RES_SECOND_LENGTHS, 3).size(), 3u);
            }
            // The same instance must recover. Node 1999 is reached by the single link of weight 3,
            // and node 1000 has no link at all.
            ASSERT_EQ(slots().solve(i, big), 0u) << k;
            EXPECT_EQ(distances(i)[1999], 3.0);
            EXPECT_EQ(doubleArray(i, ZT_SP_RES_DISTANCES, 2000)[1000], kInf);
        },
        [&](uint32_t status) {
            EXPECT_EQ(status, 0u);
            EXPECT_EQ(result(i)->nodeCount, 2000);
        });
}

TEST_F(ShortPaths, AllocationFailuresNeverCrash) {
    Graph *g = build(weighted(), 5, smallLinks());
    // Both the weighted search and the hop-count search are swept, each with sink 3.
    for (bool weights : {true, false}) {
        Instance *i = nullptr;
        faultsweep::failEachAllocation(
            host, {.setup = [&] { i = instance(0, 3, weights); }},
            [&] { return slots().solve(i, g); },
            [&](int64_t k, uint32_t status) {
                if (status == 0) return;
                EXPECT_EQ(status, ZT_E_NOMEM) << k;
                // The result may not exist yet if the failed allocation came before it was made.
                if (i->result != nullptr) {
                    EXPECT_EQ(intResult(i, ZT_RES_STATUS), ZT_SP_STATUS_FAILED) << k;
                }
            },
            [&](uint32_t status) {
                EXPECT_EQ(status, 0u);
                EXPECT_EQ(intResult(i, ZT_RES_STATUS), 0);
            });
    }
}

// ---- path tracing ------------------------------------------------------------------

TEST_F(ShortPaths, PathsTracedFromPredecessors) {
    Graph *g = build(weighted(), 5, smallLinks());
    Instance *i = instance(0);
    ASSERT_EQ(slots().solve(i, g), 0u);
    // Predecessors from source 0 with no sink: 0, 0, 1, 2, 4.
    const Ints pred = predecessors(i);
    Ints path(5, -1);
    uint32_t count = 99;
    // The traced path includes the source, giving 0, 1, 2, 3 and a count of 4.
    ASSERT_EQ(slots().tracePath(i, 0, 3, pred.data(), path.data(), &count), 0u);
    ASSERT_EQ(count, 4u);
    EXPECT_EQ(Ints(path.begin(), path.begin() + 4), (Ints{0, 1, 2, 3}));
    // A target equal to the source gives an empty path, and so does the unreached target 4.
    EXPECT_EQ(slots().tracePath(i, 0, 0, pred.data(), path.data(), &count), 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(slots().tracePath(i, 0, 4, pred.data(), path.data(), &count), 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(slots().tracePath(i, 0, 3, nullptr, path.data(), &count), ZT_E_INVALID);
    Instance *fresh = create(ZT_KIND_SHORTPATH);
    // An instance that never solved has no result to check the arrays against, so the call is
    // refused.
    EXPECT_EQ(slots().tracePath(fresh, 0, 3, pred.data(), path.data(), &count), ZT_E_INVALID);

    // Ends outside the result's nodes and predecessor arrays that do not
    // lead to the source: refused, never written past n entries.
    const zt::KindOps *row = zt::kindOps(ZT_KIND_SHORTPATH);
    ASSERT_NE(row, nullptr);
    struct Case {
        const char *what;
        int32_t source, target;
        Ints pred;
    };
    // In the cycle case, 3 goes to 2 and 2 goes back to 1, which points to 2 again. In another
    // case, 2 points to 7, beyond n. The last case walks from 3 back to 0, never reaching source
    // 4.
    const Case cases[] = {
        {"target beyond n", 0, 5, pred},        {"negative source", -1, 3, pred},
        {"cycle", 0, 3, {0, 2, 1, 2, 4}},       {"predecessor beyond n", 0, 3, {0, 0, 7, 2, 4}},
        {"another source's array", 4, 3, pred},
    };
    for (const Case &c : cases) {
        // Six entries, one more than n, so the sentinel in the last slot shows whether anything
        // was written past n.
        Ints guarded(6, -99);
        count = 77;
        EXPECT_EQ(
            row->tracePath(i->result, c.source, c.target, c.pred.data(), guarded.data(), &count),
            ZT_E_INVALID)
            << c.what;
        EXPECT_EQ(count, 0u) << c.what;
        EXPECT_EQ(guarded[5], -99) << c.what;
    }
    // A walk that meets a negative entry ends there.
    Ints broken = {0, -1, 1, 2, 4};
    // The walk 3, 2, 1 meets -1 as the predecessor of 1. The call still succeeds, with the path 1,
    // 2, 3 and a count of 3, without the source.
    ASSERT_EQ(GraphShortPath_PathFromPred(5, 0, 3, broken.data(), path.data(), &count), 0u);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(Ints(path.begin(), path.begin() + 3), (Ints{1, 2, 3}));
}

// ---- against the peers -------------------------------------------------------------

using BoostGraph =
    boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                          boost::property<boost::edge_weight_t, double>>;
using BoostUGraph =
    boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                          boost::property<boost::edge_weight_t, double>>;

// Boost's Dijkstra on either a directed or an undirected adjacency list. Unreached vertices keep
// the largest double, which is mapped to kInf so the result compares directly.
template <typename G>
Doubles boostDijkstra(int32_t n, const std::vector<Link> &links, int32_t source) {
    G g(static_cast<size_t>(n));
    for (const Link &l : links)
        boost::add_edge(static_cast<size_t>(l.tail), static_cast<size_t>(l.head), l.weight, g);
    Doubles d(static_cast<size_t>(n));
    boost::dijkstra_shortest_paths(g, static_cast<size_t>(source), boost::distance_map(d.data()));
    for (double &x : d)
        if (x == std::numeric_limits<double>::max()) x = kInf;
    return d;
}

// Hops are recorded only along the tree edges of the search, so every vertex left at -1 was never
// reached. Only the source may show 0.
Doubles boostHops(int32_t n, const std::vector<Link> &links, int32_t source, bool undirected) {
    BoostUGraph ug(static_cast<size_t>(n));
    BoostGraph dg(static_cast<size_t>(n));
    for (const Link &l : links) {
        if (undirected)
            boost::add_edge(static_cast<size_t>(l.tail), static_cast<size_t>(l.head), 1.0, ug);
        else boost::add_edge(static_cast<size_t>(l.tail), static_cast<size_t>(l.head), 1.0, dg);
    }
    std::vector<int32_t> hops(static_cast<size_t>(n), -1);
    hops[static_cast<size_t>(source)] = 0;
    auto vis = boost::make_bfs_visitor(boost::record_distances(hops.data(), boost::on_tree_edge()));
    if (undirected)
        boost::breadth_first_search(ug, static_cast<size_t>(source), boost::visitor(vis));
    else boost::breadth_first_search(dg, static_cast<size_t>(source), boost::visitor(vis));
    Doubles d(static_cast<size_t>(n), kInf);
    for (int32_t v = 0; v < n; ++v)
        if (v == source || hops[static_cast<size_t>(v)] > 0)
            d[static_cast<size_t>(v)] = hops[static_cast<size_t>(v)];
    return d;
}

// Boost's Bellman-Ford; false when a negative cycle is reachable.  (g++
// sees an edge iterator of Boost's as maybe uninitialised, wrongly.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
bool boostBellmanFord(int32_t n, const std::vector<Link> &links, int32_t source, Doubles *out) {
    BoostGraph g(static_cast<size_t>(n));
    for (const Link &l : links)
        boost::add_edge(static_cast<size_t>(l.tail), static_cast<size_t>(l.head), l.weight, g);
    // Starting every distance at the largest double, with 0 at the source, lets vertices left at
    // that value be mapped to kInf afterwards.
    Doubles d(static_cast<size_t>(n), std::numeric_limits<double>::max());
    d[static_cast<size_t>(source)] = 0;
    // Passing n as the vertex count bounds the number of relaxation rounds. A false return means a
    // negative cycle is reachable.
    const bool ok = boost::bellman_ford_shortest_paths(g, n, boost::distance_map(d.data()));
    for (double &x : d)
        if (x == std::numeric_limits<double>::max()) x = kInf;
    *out = d;
    return ok;
}
#pragma GCC diagnostic pop

using NoPredecessors = lemon::NullMap<lemon::SmartDigraph::Node, lemon::SmartDigraph::Arc>;

// The distances, with kInf for unreached nodes, and whether Bellman-Ford met a negative cycle.
struct LemonResult {
    Doubles distances;
    bool negativeCycle = false;
};

// Dijkstra (binary heap) or Bellman-Ford on a LEMON digraph; undirected
// links become two arcs.
LemonResult lemonSearch(int32_t n, const std::vector<Link> &links, int32_t source, bool undirected,
                        bool bellmanFord) {
    lemon::SmartDigraph g;
    std::vector<lemon::SmartDigraph::Node> nodes;
    for (int32_t i = 0; i < n; ++i) nodes.push_back(g.addNode());
    lemon::SmartDigraph::ArcMap<double> length(g);
    for (const Link &l : links) {
        length[g.addArc(nodes[static_cast<size_t>(l.tail)], nodes[static_cast<size_t>(l.head)])] =
            l.weight;
        // An undirected link becomes a second arc of the same length in the opposite direction.
        if (undirected)
            length[g.addArc(nodes[static_cast<size_t>(l.head)],
                            nodes[static_cast<size_t>(l.tail)])] = l.weight;
    }
    LemonResult r;
    r.distances.assign(static_cast<size_t>(n), kInf);
    NoPredecessors none;
    if (bellmanFord) {
        lemon::BellmanFord<lemon::SmartDigraph, lemon::SmartDigraph::ArcMap<double>>::SetPredMap<
            NoPredecessors>::Create bf(g, length);
        bf.predMap(none);
        bf.init();
        bf.addSource(nodes[static_cast<size_t>(source)]);
        // When checkedStart reports a negative cycle, every distance is left at kInf.
        r.negativeCycle = !bf.checkedStart();
        if (!r.negativeCycle)
            for (int32_t i = 0; i < n; ++i)
                if (bf.reached(nodes[static_cast<size_t>(i)]))
                    r.distances[static_cast<size_t>(i)] = bf.dist(nodes[static_cast<size_t>(i)]);
    } else {
        lemon::Dijkstra<lemon::SmartDigraph, lemon::SmartDigraph::ArcMap<double>>::SetPredMap<
            NoPredecessors>::Create dj(g, length);
        dj.predMap(none);
        dj.run(nodes[static_cast<size_t>(source)]);
        for (int32_t i = 0; i < n; ++i)
            if (dj.reached(nodes[static_cast<size_t>(i)]))
                r.distances[static_cast<size_t>(i)] = dj.dist(nodes[static_cast<size_t>(i)]);
    }
    return r;
}

// Builds arcs in one direction only, so the tests compare against it only on directed graphs.
Doubles lemonHops(int32_t n, const std::vector<Link> &links, int32_t source) {
    lemon::SmartDigraph g;
    std::vector<lemon::SmartDigraph::Node> nodes;
    for (int32_t i = 0; i < n; ++i) nodes.push_back(g.addNode());
    for (const Link &l : links)
        g.addArc(nodes[static_cast<size_t>(l.tail)], nodes[static_cast<size_t>(l.head)]);
    NoPredecessors none;
    lemon::Bfs<lemon::SmartDigraph>::SetPredMap<NoPredecessors>::Create bfs(g);
    bfs.predMap(none);
    bfs.run(nodes[static_cast<size_t>(source)]);
    Doubles d(static_cast<size_t>(n), kInf);
    for (int32_t i = 0; i < n; ++i)
        if (bfs.reached(nodes[static_cast<size_t>(i)]))
            d[static_cast<size_t>(i)] = bfs.dist(nodes[static_cast<size_t>(i)]);
    return d;
}

// Every reached node but the source has a predecessor joined to it by a
// link (taken the right way on a directed graph) whose length makes up the
// distance exactly; ties may be broken differently from the peers.
void expectConsistentPredecessors(const std::vector<Link> &links, bool undirected, int32_t source,
                                  const Doubles &dist, const Ints &pred, bool hops,
                                  const char *what) {
    const int32_t n = static_cast<int32_t>(dist.size());
    for (int32_t v = 0; v < n; ++v) {
        // The source and every unreached node must be their own predecessors, as in the library's
        // initialised arrays.
        if (v == source || dist[static_cast<size_t>(v)] >= kInf) {
            EXPECT_EQ(pred[static_cast<size_t>(v)], v) << what << " node " << v;
            continue;
        }
        const int32_t u = pred[static_cast<size_t>(v)];
        ASSERT_TRUE(u >= 0 && u < n) << what;
        bool found = false;
        for (const Link &l : links) {
            const bool joins =
                (l.tail == u && l.head == v) || (undirected && l.tail == v && l.head == u);
            // The sum must match exactly, with 1.0 per link for hop counts, because a predecessor
            // on a shortest path gives the distance with no rounding slack.
            if (joins && dist[static_cast<size_t>(u)] + (hops ? 1.0 : l.weight) ==
                             dist[static_cast<size_t>(v)])
                found = true;
        }
        EXPECT_TRUE(found) << what << " node " << v << " from " << u;
    }
}

// A separate suite name for the comparisons against Boost and LEMON.
class ShortPathsAgainstPeers : public ShortPaths {};

TEST_F(ShortPathsAgainstPeers, DijkstraAndHopCounts) {
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        // Seeds 1 to 10 give between 53 and 260 nodes, with three links per node. The source is 7
        // × seed taken modulo n.
        const int32_t n = 30 + static_cast<int32_t>(seed) * 23;
        const std::vector<Link> links = algotest::randomLinks(seed, n, n * 3);
        const int32_t source = static_cast<int32_t>(seed * 7) % n;
        for (int32_t direction : {ZT_UNDIRECTED, ZT_DIRECTED_AT_TAIL, ZT_DIRECTED_AT_BOTH}) {
            const bool undirected = direction == ZT_UNDIRECTED;
            GraphOptions o = weighted(direction);
            o.bfs = true;
            o.linkList = seed % 3 == 0;
            Graph *g = build(o, n, links);
            Instance *i = instance(source);
            ASSERT_EQ(slots().solve(i, g), 0u);
            ASSERT_EQ(status(i), 0);
            const Doubles dist = distances(i);
            // Both directed variants are compared with Boost's directed graph, since links are
            // followed from their tail only.
            const Doubles viaBoost = undirected ? boostDijkstra<BoostUGraph>(n, links, source)
                                                : boostDijkstra<BoostGraph>(n, links, source);
            EXPECT_EQ(dist, viaBoost) << seed << " direction " << direction;
            EXPECT_EQ(dist, lemonSearch(n, links, source, undirected, false).distances) << seed;
            expectConsistentPredecessors(links, undirected, source, dist, predecessors(i), false,
                                         "dijkstra");

            // A second instance, on the same prepared graph, counts hops instead of using weights.
            Instance *h = instance(source, kShortPathUnset, false);
            ASSERT_EQ(slots().solve(h, g), 0u);
            const Doubles hops = distances(h);
            EXPECT_EQ(hops, boostHops(n, links, source, undirected)) << seed << " " << direction;
            if (!undirected) {
                EXPECT_EQ(hops, lemonHops(n, links, source)) << seed;
            }
            expectConsistentPredecessors(links, undirected, source, hops, predecessors(h), true,
                                         "hops");
        }
    }
}

// An instance that solves again reads the weights the graph holds at that
// solve, written straight into the link records, on a graph of twice the
// links followed, after a refusal and after a search by negative lengths:
// every answer is the peer's on the weights of that solve and the same as a
// fresh instance's, second lengths included.
TEST_F(ShortPathsAgainstPeers, KeptInstanceReadsTheWeightsOfEachSolve) {
    const int32_t n = 60;
    const int32_t source = 3;
    for (bool second : {false, true}) {
        // A fixed random set of 240 links on 60 nodes. It is rebuilt for each value of second,
        // because the loop below rewrites its weights.
        std::vector<Link> links = algotest::randomLinks(5, n, n * 4, 1, 30);
        Graph *directed = build(weighted(ZT_DIRECTED_AT_TAIL), n, links);
        // Leaves the weight option at its default of 1, so both instances search by weights.
        auto makeInstance = [&] {
            Instance *i = create(ZT_KIND_SHORTPATH);
            setInt(i, ZT_SP_OPT_SOURCE, source);
            if (second) setInt(i, ZT_SP_OPT_SECOND_LENGTHS, 1);
            return i;
        };
        Instance *kept = makeInstance();
        // Writes a weight directly into the link record, bypassing any setter, so the next solve
        // must read the record as it now stands.
        auto write = [&](Graph *g, size_t k, double w) {
            *static_cast<double *>(
                AttrLayout_Value(g->linkLayout, g->links[k]->record, ZT_LATTR_WEIGHT)) = w;
        };
        // Solves the kept instance and a new one. Both must match Boost on the current weights and
        // each other, second lengths included.
        auto expectFresh = [&](Graph *g, bool undirected, const char *what) {
            ASSERT_EQ(slots().solve(kept, g), 0u) << what;
            ASSERT_EQ(status(kept), 0) << what;
            Instance *fresh = makeInstance();
            ASSERT_EQ(slots().solve(fresh, g), 0u) << what;
            EXPECT_EQ(distances(kept), undirected ? boostDijkstra<BoostUGraph>(n, links, source)
                                                  : boostDijkstra<BoostGraph>(n, links, source))
                << what << " " << second;
            EXPECT_EQ(distances(kept), distances(fresh)) << what << " " << second;
            EXPECT_EQ(predecessors(kept), predecessors(fresh)) << what << " " << second;
            EXPECT_EQ(doubleArray(kept, ZT_SP_RES_SECOND_LENGTHS, n),
                      doubleArray(fresh, ZT_SP_RES_SECOND_LENGTHS, n))
                << what << " " << second;
        };
        expectFresh(directed, false, "first");
        for (size_t k = 0; k < links.size(); k += 3) {
            // Every third link gets (7k mod 50) + 1. For k = 3, that is 21 + 1 = 22.
            links[k].weight = static_cast<double>((k * 7) % 50 + 1);
            write(directed, k, links[k].weight);
        }
        expectFresh(directed, false, "rewritten");
        // An undirected graph with twice as many usable directions, built from the rewritten
        // weights.
        expectFresh(build(weighted(), n, links), true, "undirected");

        // A missing weight on link 10 makes the kept instance refuse.
        write(directed, 10, zt::kMissing);
        ASSERT_EQ(slots().solve(kept, directed), 0u);
        EXPECT_EQ(status(kept), ZT_SP_STATUS_MISSING);
        // A negative weight then takes the label-correcting search on the same kept instance,
        // whose outcome is not checked here.
        write(directed, 10, -1.0);
        ASSERT_EQ(slots().solve(kept, directed), 0u);
        // The weight is assigned inside the call, so Boost's copy of the links agrees with the
        // graph.
        write(directed, 10, links[10].weight = 2.0);
        expectFresh(directed, false, "after the refusal");
    }
}

TEST_F(ShortPathsAgainstPeers, LabelCorrectingWithPotentialsAndPlantedCycles) {
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        const int32_t n = 25 + static_cast<int32_t>(seed) * 19;
        std::vector<Link> links = algotest::randomLinks(seed + 100, n, n * 3);
        // Shifting by node potentials makes links negative without making
        // any cycle negative.
        std::mt19937 rng(seed);
        Ints potential(static_cast<size_t>(n));
        // Each potential lies between 0 and 39, generated from the seed.
        for (int32_t &p : potential) p = static_cast<int32_t>(rng() % 40);
        // Each link gains p(tail) - p(head). Around any cycle these terms cancel, so the cycle
        // lengths are unchanged while single links may turn negative.
        for (Link &l : links)
            l.weight +=
                potential[static_cast<size_t>(l.tail)] - potential[static_cast<size_t>(l.head)];
        const int32_t source = static_cast<int32_t>(seed * 5) % n;
        for (int32_t direction : {ZT_DIRECTED_AT_TAIL, ZT_DIRECTED_AT_BOTH}) {
            Graph *g = build(weighted(direction), n, links);
            Instance *i = instance(source);
            ASSERT_EQ(slots().solve(i, g), 0u);
            ASSERT_EQ(status(i), 0) << seed;
            const Doubles dist = distances(i);
            // Both directed variants are compared with LEMON's Bellman-Ford on arcs taken from
            // tail to head.
            const LemonResult peer = lemonSearch(n, links, source, false, true);
            ASSERT_FALSE(peer.negativeCycle);
            EXPECT_EQ(dist, peer.distances) << seed << " direction " << direction;
            Doubles bd;
            ASSERT_TRUE(boostBellmanFord(n, links, source, &bd));
            EXPECT_EQ(dist, bd) << seed << " direction " << direction;
            expectConsistentPredecessors(links, false, source, dist, predecessors(i), false,
                                         "label-correcting");
        }
        // A cycle of negative length reachable from the source.
        std::vector<Link> planted = links;
        // Adds a link from the source to a, then a -> b at -50 and b -> a at 10. The cycle a -> b
        // -> a has length -40.
        const int32_t a = (source + 1) % n, b = (source + 2) % n;
        planted.push_back({source, a, 1, 1});
        planted.push_back({a, b, -50, 1});
        planted.push_back({b, a, 10, 1});
        ASSERT_TRUE(lemonSearch(n, planted, source, false, true).negativeCycle);
        Graph *g = build(weighted(ZT_DIRECTED_AT_TAIL), n, planted);
        Instance *i = instance(source);
        journal->clear();
        ASSERT_EQ(slots().solve(i, g), 0u);
        EXPECT_EQ(status(i), ZT_SP_STATUS_NEGATIVE_CYCLE) << seed;
        // Exactly one message with the negative-cycle id is expected.
        EXPECT_EQ(messages(0x82fff105u).size(), 1u);
    }
}

}  // namespace
