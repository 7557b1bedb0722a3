// Core decomposition (kind 12) through the entry slots: modes on undirected
// and directed graphs (direction 2 directed), refused modes, limits and the
// interrupt check, results, memory failures, and the core numbers checked
// against igraph_coreness (in, out, all) and Boost's core_numbers on seeded
// random graphs.
#include <gtest/gtest.h>
#include <igraph.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/core_numbers.hpp>
#include <set>
#include <vector>

#include "algorithms/cores.h"
#include "tests/support/fault_sweep.h"
#include "tests/support/solve_fixture.h"

namespace {

using solvetest::Edges;
using solvetest::GraphShape;

constexpr uint32_t kOut = ZT_CORES_RES_OUT;
constexpr uint32_t kIn = ZT_CORES_RES_IN;
constexpr uint32_t kMode = ZT_CORES_OPT_MODE;

// The two ends, smaller first.
inline std::pair<int32_t, int32_t> ordered(int32_t a, int32_t b) {
    return a < b ? std::make_pair(a, b) : std::make_pair(b, a);
}

class CoreTest : public solvetest::SolveTest {
protected:
    CoreTest() : SolveTest(ZT_KIND_CORES) {}
    bool absent(uint32_t id) {
        uint64_t n = 9;
        EXPECT_EQ(slots().getResultCount(inst, id, &n), 0u);
        int32_t buf[1];
        return n == 0 && slots().getIntArray(inst, id, 1, buf) == ZT_E_INVALID;
    }
};

std::vector<int32_t> igraphCores(int32_t n, const Edges &edges, bool directed,
                                 igraph_neimode_t mode) {
    igraph_vector_int_t ev;
    igraph_vector_int_init(&ev, static_cast<igraph_integer_t>(2 * edges.size()));
    for (size_t k = 0; k < edges.size(); ++k) {
        VECTOR(ev)[2 * k] = edges[k].first;
        VECTOR(ev)[2 * k + 1] = edges[k].second;
    }
    igraph_t g;
    igraph_create(&g, &ev, n, directed ? IGRAPH_DIRECTED : IGRAPH_UNDIRECTED);
    igraph_vector_int_t cores;
    igraph_vector_int_init(&cores, 0);
    EXPECT_EQ(igraph_coreness(&g, &cores, mode), IGRAPH_SUCCESS);
    std::vector<int32_t> out;
    for (igraph_integer_t i = 0; i < igraph_vector_int_size(&cores); ++i)
        out.push_back(static_cast<int32_t>(VECTOR(cores)[i]));
    igraph_vector_int_destroy(&cores);
    igraph_destroy(&g);
    igraph_vector_int_destroy(&ev);
    return out;
}

std::vector<int32_t> boostCores(int32_t n, const Edges &edges) {
    using G = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS>;
    G g(static_cast<size_t>(n));
    for (const auto &e : edges)
        boost::add_edge(static_cast<size_t>(e.first), static_cast<size_t>(e.second), g);
    std::vector<int32_t> cores(static_cast<size_t>(n));
    boost::core_numbers(
        g, boost::make_iterator_property_map(cores.begin(), boost::get(boost::vertex_index, g)));
    return cores;
}

int32_t stopAtOnce(void *) { return 1; }

// Core numbers by their definition: for each k, the nodes with fewer than k
// links among the nodes left are taken away until none is; a node's core
// number is the largest k it stays for.  A parallel link counts each time,
// a self-loop once (at its node, or as its in- and its out-link).
std::vector<int32_t> coresByDefinition(int32_t n, const Edges &edges, bool undirected,
                                       bool byHead) {
    std::vector<int32_t> cores(static_cast<size_t>(n), 0);
    for (int32_t k = 1;; ++k) {
        std::vector<bool> left(static_cast<size_t>(n), true);
        for (bool taken = true; taken;) {
            taken = false;
            std::vector<int32_t> degree(static_cast<size_t>(n), 0);
            for (const auto &[t, h] : edges) {
                if (!left[static_cast<size_t>(t)] || !left[static_cast<size_t>(h)]) continue;
                if (undirected) {
                    ++degree[static_cast<size_t>(t)];
                    if (h != t) ++degree[static_cast<size_t>(h)];
                } else {
                    ++degree[static_cast<size_t>(byHead ? h : t)];
                }
            }
            for (size_t v = 0; v < left.size(); ++v)
                if (left[v] && degree[v] < k) left[v] = false, taken = true;
        }
        bool any = false;
        for (size_t v = 0; v < left.size(); ++v)
            if (left[v]) cores[v] = k, any = true;
        if (!any) return cores;
    }
}

// Simple random links (no self-loops, no repeats).
Edges simpleEdges(uint32_t seed, int32_t n, int32_t m, bool undirected) {
    std::set<std::pair<int32_t, int32_t>> seen;
    Edges out;
    for (const auto &e : solvetest::randomEdges(seed, n, 3 * m, false)) {
        auto key = undirected ? ordered(e.first, e.second) : e;
        if (!seen.insert(key).second) continue;
        out.push_back(e);
        if (static_cast<int32_t>(out.size()) == m) break;
    }
    return out;
}

TEST_F(CoreTest, OptionsAndDefaults) {
    uint32_t v = 9;
    EXPECT_EQ(slots().getIntOption(inst, kMode, &v), 0u);
    EXPECT_EQ(v, 2u);
    EXPECT_EQ(slots().getIntOption(inst, ZT_OPT_LOG_LEVEL, &v), 0u);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(slots().getIntOption(inst, 106, &v), ZT_E_INVALID);
    double d = 0.0;
    EXPECT_EQ(slots().getDoubleOption(inst, ZT_OPT_TIME_LIMIT, &d), 0u);
    EXPECT_EQ(d, 1.7976931348623157e308);
    EXPECT_EQ(slots().setDoubleOption(inst, 301, 1.0), ZT_E_INVALID);
    setInt(kMode, 3);
    EXPECT_EQ(slots().resetOptions(inst), 0u);
    EXPECT_EQ(slots().getIntOption(inst, kMode, &v), 0u);
    EXPECT_EQ(v, 2u);
}

TEST_F(CoreTest, UndirectedDefaultMode) {
    // A triangle with a pendant path: cores 2, 2, 2, 1, 1, and an isolated 0.
    setInt(ZT_OPT_LOG_LEVEL, 1);
    ASSERT_EQ(solve(graph(6, {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 4}})), 0u);
    EXPECT_EQ(intResult(700), 0);
    EXPECT_EQ(intArray(kOut), (std::vector<int32_t>{2, 2, 2, 1, 1, 0}));
    EXPECT_EQ(intResult(701), 2);
    EXPECT_EQ(intResult(702), 0);
    EXPECT_TRUE(absent(kIn));
    EXPECT_EQ(countMessages(0x82fff399u), 1);
    EXPECT_EQ(countMessages(0x82fff39au), 1);
}

// Mode 1 or 3 on an undirected graph, and any mode outside 1 to 3 on any
// graph, is refused alike.
TEST_F(CoreTest, RefusedModes) {
    struct Case {
        int32_t direction;
        int32_t mode;
    } cases[] = {{ZT_UNDIRECTED, 1},       {ZT_UNDIRECTED, 3},       {ZT_UNDIRECTED, 0},
                 {ZT_DIRECTED_AT_TAIL, 0}, {ZT_DIRECTED_AT_TAIL, 4}, {ZT_DIRECTED_AT_BOTH, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        journal->clear();
        setInt(kMode, c.mode);
        ASSERT_EQ(solve(graph(3, {{0, 1}, {1, 2}}, {c.direction})), 0u);
        EXPECT_EQ(intResult(700), -2);
        EXPECT_EQ(countMessages(0x82fff39bu), 1);
        EXPECT_EQ(severityOf(0x82fff39bu), ZT_SEV_ERROR);
        EXPECT_TRUE(absent(kOut));
        EXPECT_TRUE(absent(kIn));
    }
}

TEST_F(CoreTest, DirectedBothModes) {
    // A directed 3-cycle 0 -> 1 -> 2 -> 0 and a source 3 -> 0.
    const Edges edges{{0, 1}, {1, 2}, {2, 0}, {3, 0}};
    for (int32_t direction : {ZT_DIRECTED_AT_TAIL, ZT_DIRECTED_AT_BOTH}) {
        SCOPED_TRACE(direction);
        setInt(kMode, 3);
        ASSERT_EQ(solve(graph(4, edges, {direction})), 0u);
        EXPECT_EQ(intResult(700), 0);
        EXPECT_EQ(intArray(kIn), (std::vector<int32_t>{1, 1, 1, 0}));
        EXPECT_EQ(intArray(kOut), (std::vector<int32_t>{1, 1, 1, 1}));
        EXPECT_EQ(intResult(701), 1);
        EXPECT_EQ(intResult(702), 1);
        setInt(kMode, 1);
        ASSERT_EQ(solve(graph(4, edges, {direction})), 0u);
        EXPECT_TRUE(absent(kOut));
        EXPECT_EQ(intResult(701), 0);
    }
}

TEST_F(CoreTest, GraphWithoutLinks) {
    setInt(kMode, 3);
    ASSERT_EQ(solve(graph(4, {}, {ZT_DIRECTED_AT_TAIL})), 0u);
    EXPECT_EQ(intArray(kIn), (std::vector<int32_t>(4, 0)));
    EXPECT_EQ(intArray(kOut), (std::vector<int32_t>(4, 0)));
    EXPECT_EQ(intResult(701), 0);
    setInt(kMode, 2);
    ASSERT_EQ(solve(graph(0, {})), 0u);
    EXPECT_EQ(intResult(700), 0);
}

// A caller's graph whose link array holds a null entry is refused by every
// pass, whatever the direction: no pass can count or place that link.
TEST_F(CoreTest, NullLinkInTheLinkArrayIsRefused) {
    struct Case {
        int32_t direction;
        int32_t mode;
    } cases[] = {{ZT_UNDIRECTED, 2},
                 {ZT_DIRECTED_AT_TAIL, 1},
                 {ZT_DIRECTED_AT_TAIL, 2},
                 {ZT_DIRECTED_AT_BOTH, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "direction " << c.direction << ", mode " << c.mode);
        Graph *g = graph(4, {{0, 1}, {1, 2}, {2, 0}, {2, 3}}, {c.direction});
        g->links[1] = nullptr;
        setInt(kMode, c.mode);
        EXPECT_EQ(solve(g), ZT_E_INVALID);
        EXPECT_EQ(intResult(700), -2);
        EXPECT_TRUE(absent(kOut));
        EXPECT_TRUE(absent(kIn));
    }
}

TEST_F(CoreTest, TimeLimitAndInterrupt) {
    Graph *g = graph(3, {{0, 1}, {1, 2}, {2, 0}}, {ZT_DIRECTED_AT_TAIL});
    setInt(kMode, 3);
    setDouble(ZT_OPT_TIME_LIMIT, -1.0);
    for (int32_t measure : {0, 1}) {
        journal->clear();
        setInt(ZT_OPT_TIME_MEASURE, measure);
        ASSERT_EQ(solve(g), 0u);
        EXPECT_EQ(intResult(700), 5);
        EXPECT_EQ(countMessages(measure == 0 ? 0x82fff0f6u : 0x82fff0f7u),
                  1);  // only the first pass ran
        EXPECT_TRUE(absent(kIn));
        EXPECT_TRUE(absent(kOut));
    }
    setDouble(ZT_OPT_TIME_LIMIT, 1e300);
    journal->clear();
    ASSERT_EQ(slots().setInterruptCheck(inst, nullptr, stopAtOnce), 0u);
    ASSERT_EQ(solve(g), 0u);
    EXPECT_EQ(intResult(700), 7);
    EXPECT_EQ(countMessages(0x82fff0dau), 1);
    EXPECT_TRUE(absent(kOut));
}

int32_t stopCalls = 0;
int32_t stopAtCall = 0;  // the check answers 1 from this call on; 0 never
int32_t stopFromCall(void *) { return ++stopCalls >= stopAtCall && stopAtCall > 0 ? 1 : 0; }

// Fewer nodes than one step of the peeling's own cadence: that cadence
// reads the check twice (before the pass and at its first node), so every
// further reading comes from the walks that build the neighbour groups or
// from the peeling's count of neighbours, and a stop at the first reading
// leaves no core numbers.
TEST_F(CoreTest, InterruptReachesTheSetUpOfAPass) {
    for (const int32_t direction : {ZT_UNDIRECTED, ZT_DIRECTED_AT_TAIL}) {
        SCOPED_TRACE(direction);
        Graph *g = graph(50000, solvetest::randomEdges(5, 50000, 600000, false), {direction});
        setInt(kMode, direction == ZT_UNDIRECTED ? 2 : 1);
        stopAtCall = 0;
        stopCalls = 0;
        ASSERT_EQ(slots().setInterruptCheck(inst, nullptr, stopFromCall), 0u);
        ASSERT_EQ(solve(g), 0u);
        ASSERT_EQ(intResult(700), 0);
        EXPECT_GT(stopCalls, 2);

        stopAtCall = 1;
        stopCalls = 0;
        journal->clear();
        ASSERT_EQ(solve(g), 0u);
        EXPECT_EQ(stopCalls, 1);
        EXPECT_EQ(intResult(700), 7);
        EXPECT_EQ(countMessages(0x82fff0dau), 1);
        EXPECT_TRUE(absent(kIn));
        EXPECT_TRUE(absent(kOut));
    }
}

TEST_F(CoreTest, AllocationFailuresAnywhere) {
    Graph *g =
        graph(6, {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 4}, {4, 5}, {5, 3}}, {ZT_DIRECTED_AT_TAIL});
    setInt(kMode, 3);
    ASSERT_EQ(solve(g), 0u);
    const std::vector<int32_t> in = intArray(kIn), out = intArray(kOut);
    faultsweep::failEachAllocation(
        host, [&] { return solve(g); },
        [&](int64_t at, uint32_t st) {
            int32_t status = 0;
            EXPECT_EQ(slots().getIntResult(inst, 700, &status), 0u);
            if (st == 0u) {
                // The neighbour lists of the in-degree pass may fall back on the
                // adjacency arrays: the same cores.
                EXPECT_EQ(status, 0) << at;
                EXPECT_EQ(intArray(kIn), in);
                EXPECT_EQ(intArray(kOut), out);
            } else {
                EXPECT_EQ(st, ZT_E_NOMEM) << at;
                EXPECT_TRUE(status == -2 || status == -1) << at;
            }
        },
        [&](uint32_t st) {
            EXPECT_EQ(st, 0u);
            EXPECT_EQ(intArray(kIn), in);
            EXPECT_EQ(intArray(kOut), out);
        });
}

TEST_F(CoreTest, MatchesIgraphAndBoost) {
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(seed);
        const int32_t n = 30 + static_cast<int32_t>(seed * 7 % 70);
        const int32_t m = n * (2 + static_cast<int32_t>(seed % 4));
        const Edges undirected = simpleEdges(seed, n, m, true);
        setInt(kMode, 2);
        ASSERT_EQ(solve(graph(n, undirected)), 0u);
        const std::vector<int32_t> all = intArray(kOut);
        EXPECT_EQ(all, igraphCores(n, undirected, false, IGRAPH_ALL));
        EXPECT_EQ(all, boostCores(n, undirected));

        const Edges directed = simpleEdges(seed + 1000, n, m, false);
        for (int32_t direction : {ZT_DIRECTED_AT_TAIL, ZT_DIRECTED_AT_BOTH}) {
            setInt(kMode, 3);
            // Listed at both ends, a link and its reverse count as parallel.
            ASSERT_EQ(
                solve(graph(n, directed, {direction, false, direction == ZT_DIRECTED_AT_BOTH})),
                0u);
            EXPECT_EQ(intArray(kIn), igraphCores(n, directed, true, IGRAPH_IN));
            EXPECT_EQ(intArray(kOut), igraphCores(n, directed, true, IGRAPH_OUT));
        }
    }
}

// Multigraphs with self-loops, in every direction: parallel links and
// self-loops as the definition counts them.
TEST_F(CoreTest, ParallelLinksAndSelfLoopsMatchTheDefinition) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        const int32_t n = 8 + static_cast<int32_t>(seed * 5 % 40);
        // Few nodes for the links: many of them repeat, and some are loops.
        Edges edges =
            solvetest::randomEdges(seed, n, n * (2 + static_cast<int32_t>(seed % 4)), true);
        for (int32_t v = 0; v < n; v += 3) edges.emplace_back(v, v);
        setInt(kMode, 2);
        ASSERT_EQ(solve(graph(n, edges, {ZT_UNDIRECTED, true, true})), 0u);
        EXPECT_EQ(intArray(kOut), coresByDefinition(n, edges, true, false));
        for (int32_t direction : {ZT_DIRECTED_AT_TAIL, ZT_DIRECTED_AT_BOTH}) {
            SCOPED_TRACE(direction);
            setInt(kMode, 3);
            ASSERT_EQ(solve(graph(n, edges, {direction, true, true})), 0u);
            EXPECT_EQ(intArray(kIn), coresByDefinition(n, edges, false, true));
            EXPECT_EQ(intArray(kOut), coresByDefinition(n, edges, false, false));
        }
    }
}

}  // namespace
