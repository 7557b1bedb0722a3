// Maximal clique enumeration (kind 8) through the entry slots: options, the
// order of the cliques, limits, the callback, refusals, self-loops and
// parallel links, memory failures, and the set of cliques checked against
// igraph's and Boost's enumerations on seeded random graphs.
#include <gtest/gtest.h>
#include <igraph.h>

#include <algorithm>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/bron_kerbosch_all_cliques.hpp>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "algorithms/cliques.h"
#include "graph/graph.h"
#include "host/zt_standin.h"
#include "tests/support/fault_sweep.h"
#include "tests/support/kind_fixture.h"
#include "zt_graph.h"
#include "ztarbo.h"

namespace {

// Tests maximal clique enumeration through the instance's slot table: each test builds a graph
// with the fixture, solves, and reads the cliques back from two integer result arrays, one of
// clique sizes and one of all members laid end to end. Random graphs are cross-checked against
// igraph's and Boost's enumerations after each clique is sorted, because the code under test
// reports members in the order they joined. Callbacks and the interrupt check share state with the
// tests through CallbackLog and the global interruptCalls counter, which SetUp zeroes before each
// test. Every result read assumes a solve has already run on the instance.
constexpr uint32_t kSizes = 1260;
// Result id of the members array; cliques() cuts it into cliques using the sizes under kSizes, and
// ids past this one are refused.
constexpr uint32_t kMembers = 1261;

using Clique = std::vector<int32_t>;
using Edges = std::vector<std::pair<int32_t, int32_t>>;

// ---- oracles --------------------------------------------------------------------------

std::set<Clique> igraphCliques(int32_t n, const Edges &edges) {
    igraph_vector_int_t ev;
    // The flat vector holds two entries per edge, tail then head, as igraph_create expects.
    igraph_vector_int_init(&ev, static_cast<igraph_integer_t>(2 * edges.size()));
    for (size_t k = 0; k < edges.size(); ++k) {
        VECTOR(ev)[2 * k] = edges[k].first;
        VECTOR(ev)[2 * k + 1] = edges[k].second;
    }
    igraph_t g;
    // Passing n keeps isolated vertices, which are maximal cliques of size one and must appear in
    // the oracle's set too.
    igraph_create(&g, &ev, n, IGRAPH_UNDIRECTED);
    igraph_vector_int_list_t res;
    igraph_vector_int_list_init(&res, 0);
    // A minimum and maximum size of 0 put no bound on clique size.
    EXPECT_EQ(igraph_maximal_cliques(&g, &res, 0, 0), IGRAPH_SUCCESS);
    std::set<Clique> out;
    for (igraph_integer_t k = 0; k < igraph_vector_int_list_size(&res); ++k) {
        const igraph_vector_int_t *c = igraph_vector_int_list_get_ptr(&res, k);
        Clique q;
        for (igraph_integer_t m = 0; m < igraph_vector_int_size(c); ++m)
            q.push_back(static_cast<int32_t>(VECTOR(*c)[m]));
        // Sorting makes the set comparison independent of member order.
        std::sort(q.begin(), q.end());
        out.insert(q);
    }
    igraph_vector_int_list_destroy(&res);
    igraph_destroy(&g);
    igraph_vector_int_destroy(&ev);
    return out;
}

// Boost calls clique() once per maximal clique it finds; the collector only sorts and stores it.
struct BoostCollector {
    std::set<Clique> *out;
    template <typename C, typename G>
    void clique(const C &c, const G &) {
        Clique q(c.begin(), c.end());
        std::sort(q.begin(), q.end());
        out->insert(q);
    }
};

std::set<Clique> boostCliques(int32_t n, const Edges &edges) {
    using G = boost::adjacency_list<boost::setS, boost::vecS, boost::undirectedS>;
    G g(static_cast<size_t>(n));
    // Self-loops are skipped here, and the setS edge list drops parallel links, so Boost sees a
    // simple graph.
    for (const auto &e : edges)
        if (e.first != e.second)
            boost::add_edge(static_cast<size_t>(e.first), static_cast<size_t>(e.second), g);
    std::set<Clique> out;
    // A minimum size of 1 makes isolated vertices count as cliques, matching igraph and the
    // enumeration under test.
    boost::bron_kerbosch_all_cliques(g, BoostCollector{&out}, 1);
    return out;
}

// ---- callbacks ------------------------------------------------------------------------

struct CallbackLog {
    // calls counts every invocation, including cliques the callback refuses; seen keeps them in
    // the order handed over.
    int32_t calls = 0;
    std::vector<Clique> seen;
    bool accept = true;
    bool scribble = false;  // overwrite the array it is handed
};
// The clique is copied into seen before any scribbling, so the log holds what the search passed
// in; the return value is 1 to keep the clique and 0 to drop it.
int32_t logCallback(int32_t size, const int32_t *members, void *argument) {
    auto *log = static_cast<CallbackLog *>(argument);
    ++log->calls;
    log->seen.emplace_back(members, members + size);
    if (log->scribble)
        std::memset(const_cast<int32_t *>(members), 0xFF,
                    sizeof(int32_t) * static_cast<size_t>(size));
    return log->accept ? 1 : 0;
}
// Keeps cliques of odd size only: on the triangle-plus-pendant graph the triangle (3) stays and
// the edge {2,3} (2) is dropped.
int32_t acceptOdd(int32_t size, const int32_t *, void *) { return size % 2; }

// Global so alwaysStop can count without an argument; SetUp zeroes it so each test starts from
// none.
int32_t interruptCalls = 0;
int32_t alwaysStop(void *) {
    ++interruptCalls;
    return 1;
}

// ---- fixture ----------------------------------------------------------------------------

class CliqueTest : public kindtest::KindFixture {
protected:
    // The config reaches the host through KindFixture; CliqueClockTest uses this to install a
    // deterministic clock.
    explicit CliqueTest(zthost::Config config = {}) : KindFixture(ZT_KIND_CLIQUES, config) {}

    void SetUp() override {
        interruptCalls = 0;
        KindFixture::SetUp();
    }

    // A single flag turns on both self-loops and parallel links in the shape; links keep the order
    // of edges.
    Graph *graph(int32_t n, const Edges &edges, int32_t direction = ZT_UNDIRECTED,
                 bool loopsAndParallels = false) {
        graphbuild::Shape shape;
        shape.direction = direction;
        shape.selfLoops = loopsAndParallels;
        shape.parallel = loopsAndParallels;
        std::vector<graphbuild::Link> links;
        for (const auto &e : edges) links.push_back({e.first, e.second});
        return buildGraph(shape, n, links);
    }

    // The cliques of the last solve in the order found, members as they
    // joined.
    std::vector<Clique> cliques() {
        uint64_t count = 0, total = 0;
        EXPECT_EQ(slots().getResultCount(inst, kSizes, &count), 0u);
        EXPECT_EQ(slots().getResultCount(inst, kMembers, &total), 0u);
        // The extra slot keeps each buffer non-empty, so data() points at storage even when no
        // clique was found.
        std::vector<int32_t> sizes(count + 1), members(total + 1);
        EXPECT_EQ(slots().getIntArray(inst, kSizes, count, sizes.data()), 0u);
        EXPECT_EQ(slots().getIntArray(inst, kMembers, total, members.data()), 0u);
        std::vector<Clique> out;
        uint64_t at = 0;
        // Example: the triangle-plus-pendant graph gives sizes {3, 2} and five members, so cliques
        // are members [0,3) and [3,5).
        for (uint64_t k = 0; k < count; ++k) {
            out.emplace_back(
                members.begin() + static_cast<int64_t>(at),
                members.begin() + static_cast<int64_t>(at + static_cast<uint64_t>(sizes[k])));
            at += static_cast<uint64_t>(sizes[k]);
        }
        // The sizes must account for every member, or the two arrays disagree.
        EXPECT_EQ(at, total);
        return out;
    }
    // Sorting each clique turns join order into a canonical form; a second insert of the same set
    // means the enumeration repeated a clique.
    static std::set<Clique> sorted(const std::vector<Clique> &found) {
        std::set<Clique> out;
        for (Clique c : found) {
            std::sort(c.begin(), c.end());
            EXPECT_TRUE(out.insert(c).second) << "clique found twice";
        }
        return out;
    }
    void setCallback(zt::CliqueCallback fn, void *argument) {
        // The argument is set before the function; the function pointer is cast to the generic
        // type the slot takes.
        ASSERT_EQ(slots().setCallbackData(inst, ZT_OPT_CALLBACK_ARG, argument), 0u);
        ASSERT_EQ(slots().setCallbackFunction(inst, ZT_OPT_CALLBACK_FN,
                                              reinterpret_cast<void (*)(void)>(fn)),
                  0u);
    }
};

// Each pair i<j is linked independently with probability p from a generator seeded per call, so a
// seed always gives the same graph, with no loops or repeats.
Edges randomGraph(int32_t n, double p, uint32_t seed) {
    std::mt19937 rng(seed);
    std::bernoulli_distribution link(p);
    Edges edges;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = i + 1; j < n; ++j)
            if (link(rng)) edges.emplace_back(i, j);
    return edges;
}

// ---- options ------------------------------------------------------------------------------

TEST_F(CliqueTest, OptionsDefaultsResetAndRefusals) {
    // Defaults: no logging, a count limit of INT32_MAX and a time limit of DBL_MAX.
    uint32_t iv = 0;
    double dv = 0.0;
    EXPECT_EQ(slots().getIntOption(inst, ZT_OPT_LOG_LEVEL, &iv), 0u);
    EXPECT_EQ(iv, 0u);
    EXPECT_EQ(slots().getIntOption(inst, ZT_OPT_COUNT_LIMIT, &iv), 0u);
    EXPECT_EQ(iv, 2147483647u);
    EXPECT_EQ(slots().getDoubleOption(inst, ZT_OPT_TIME_LIMIT, &dv), 0u);
    EXPECT_EQ(dv, 1.7976931348623157e308);
    // A count limit must be positive.
    EXPECT_EQ(slots().setIntOption(inst, ZT_OPT_COUNT_LIMIT, 0), ZT_E_INVALID);
    // -5 arrives as 4294967291 and is refused just like zero.
    EXPECT_EQ(slots().setIntOption(inst, ZT_OPT_COUNT_LIMIT, static_cast<uint32_t>(-5)),
              ZT_E_INVALID);
    EXPECT_EQ(slots().setIntOption(inst, ZT_OPT_COUNT_LIMIT, 9), 0u);
    EXPECT_EQ(slots().setIntOption(inst, ZT_OPT_TIME_MEASURE, 1), 0u);
    EXPECT_EQ(slots().setDoubleOption(inst, ZT_OPT_TIME_LIMIT, 3.0), 0u);
    // Trace level and the unknown id 455 are not options this kind accepts.
    EXPECT_EQ(slots().setIntOption(inst, ZT_OPT_TRACE_LEVEL, 1), ZT_E_INVALID);
    EXPECT_EQ(slots().setDoubleOption(inst, 455, 1.0), ZT_E_INVALID);

    CallbackLog log;
    setCallback(logCallback, &log);
    uint32_t st = 1;
    // The clone carries both the options and the callback: two isolated nodes give two callback
    // calls on it.
    Instance *clone = slots().instanceClone(ext, inst, &st);
    ASSERT_EQ(st, 0u);
    EXPECT_EQ(slots().getIntOption(clone, ZT_OPT_COUNT_LIMIT, &iv), 0u);
    EXPECT_EQ(iv, 9u);
    EXPECT_EQ(slots().solve(clone, graph(2, {})), 0u);
    EXPECT_EQ(log.calls, 2);  // the callback came along
    EXPECT_EQ(slots().instanceDestroy(clone), 0u);

    // Reset returns count limit, time measure and time limit to their defaults.
    EXPECT_EQ(slots().resetOptions(inst), 0u);
    EXPECT_EQ(slots().getIntOption(inst, ZT_OPT_COUNT_LIMIT, &iv), 0u);
    EXPECT_EQ(iv, 2147483647u);
    EXPECT_EQ(slots().getIntOption(inst, ZT_OPT_TIME_MEASURE, &iv), 0u);
    EXPECT_EQ(iv, 0u);
    EXPECT_EQ(slots().getDoubleOption(inst, ZT_OPT_TIME_LIMIT, &dv), 0u);
    EXPECT_EQ(dv, 1.7976931348623157e308);
    // The reset keeps the callback.
    EXPECT_EQ(slots().solve(inst, graph(1, {})), 0u);
    EXPECT_EQ(log.calls, 3);
}

// ---- what is found, and in which order -------------------------------------------------------

TEST_F(CliqueTest, IsolatedNodesAreCliquesInNodeOrder) {
    EXPECT_EQ(slots().solve(inst, graph(3, {})), 0u);
    // With no edges every node is its own maximal clique, reported in node order.
    EXPECT_EQ(cliques(), (std::vector<Clique>{{0}, {1}, {2}}));
    EXPECT_EQ(intResult(ZT_RES_STATUS), 0);
    EXPECT_EQ(intResult(ZT_RES_COUNT1), 3);
    // SOLUTION is 1 here and 0 in the rejecting-callback test, where no clique is kept.
    EXPECT_EQ(intResult(ZT_RES_SOLUTION), 1);
}

TEST_F(CliqueTest, TrianglePlusPendant) {
    EXPECT_EQ(slots().solve(inst, graph(4, {{0, 1}, {1, 2}, {0, 2}, {2, 3}})), 0u);
    // The triangle comes before the pendant edge, and {2,3} is listed in joining order.
    EXPECT_EQ(cliques(), (std::vector<Clique>{{0, 1, 2}, {2, 3}}));
}

TEST_F(CliqueTest, CompleteGraphIsOneDeepClique) {
    // 300 nodes and 44850 links yield exactly one clique, reported in node order.
    const int32_t n = 300;
    Edges edges;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = i + 1; j < n; ++j) edges.emplace_back(i, j);
    EXPECT_EQ(slots().solve(inst, graph(n, edges)), 0u);
    const auto found = cliques();
    ASSERT_EQ(found.size(), 1u);
    Clique all(n);
    for (int32_t i = 0; i < n; ++i) all[static_cast<size_t>(i)] = i;
    EXPECT_EQ(found[0], all);
}

TEST_F(CliqueTest, RandomGraphsMatchIgraphAndBoost) {
    struct Case {
        int32_t n;
        double p;
    } cases[] = {{1, 0.0}, {12, 0.5}, {40, 0.3}, {45, 0.5}, {120, 0.1}, {200, 0.05}, {30, 0.8}};
    uint32_t seed = 1;
    // The seed advances once per repetition, so the seven cases use seeds 1 to 21, each graph
    // different.
    for (const Case &c : cases) {
        for (int rep = 0; rep < 3; ++rep, ++seed) {
            SCOPED_TRACE(testing::Message() << "n " << c.n << " p " << c.p << " seed " << seed);
            const Edges edges = randomGraph(c.n, c.p, seed);
            ASSERT_EQ(slots().solve(inst, graph(c.n, edges)), 0u);
            EXPECT_EQ(intResult(ZT_RES_STATUS), 0);
            const std::set<Clique> mine = sorted(cliques());
            EXPECT_EQ(mine, igraphCliques(c.n, edges));
            EXPECT_EQ(mine, boostCliques(c.n, edges));
        }
    }
}

// A neighbourhood too large for the bit matrix goes to the sorted lists.
TEST_F(CliqueTest, HugeNeighbourhood) {
    // The hub links to all 8193 other nodes; with the extra link 8191-8192 the maximal cliques are
    // the triangle plus 8191 hub edges, 8192 = n - 2 in all.
    const int32_t hub = 8190, n = 8194;
    Edges edges;
    for (int32_t v = 0; v < n; ++v)
        if (v != hub) edges.emplace_back(std::min(v, hub), std::max(v, hub));
    edges.emplace_back(8191, 8192);  // one triangle with the hub
    EXPECT_EQ(slots().solve(inst, graph(n, edges)), 0u);
    const std::set<Clique> mine = sorted(cliques());
    EXPECT_EQ(mine.size(), static_cast<size_t>(n - 2));
    EXPECT_TRUE(mine.count({hub, 8191, 8192}) == 1);
    EXPECT_EQ(mine, igraphCliques(n, edges));
}

// Self-loops and parallel links do not change what is found.
TEST_F(CliqueTest, SelfLoopsAndParallelLinksAreIgnored) {
    const Edges simple = randomGraph(30, 0.4, 99);
    Edges messy = simple;
    // Ten self-loops, on nodes 0, 3, ..., 27.
    for (int32_t v = 0; v < 30; v += 3) messy.emplace_back(v, v);
    // Every other link is added twice more, once as given and once reversed, so some pairs appear
    // three times.
    for (size_t k = 0; k < simple.size(); k += 2) {
        messy.push_back(simple[k]);
        messy.emplace_back(simple[k].second, simple[k].first);
    }
    messy.emplace_back(30, 30);  // a node with nothing but a self-loop
    ASSERT_EQ(slots().solve(inst, graph(31, messy, ZT_UNDIRECTED, true)), 0u);
    // The oracle sees only the simple graph on 30 nodes; node 30's lone clique is added by hand.
    std::set<Clique> want = igraphCliques(30, simple);
    want.insert({30});
    EXPECT_EQ(sorted(cliques()), want);
}

// ---- limits, callback, interrupt ----------------------------------------------------------------

TEST_F(CliqueTest, CountLimitStopsWithStatus8) {
    // Log level 1 is needed for the limit message; with a limit of 1 only {0,1} is kept from the
    // two edges and the status is 8.
    ASSERT_EQ(slots().setIntOption(inst, ZT_OPT_LOG_LEVEL, 1), 0u);
    ASSERT_EQ(slots().setIntOption(inst, ZT_OPT_COUNT_LIMIT, 1), 0u);
    EXPECT_EQ(slots().solve(inst, graph(4, {{0, 1}, {2, 3}})), 0u);
    EXPECT_EQ(intResult(ZT_RES_STATUS), 8);
    EXPECT_EQ(cliques(), (std::vector<Clique>{{0, 1}}));
    EXPECT_EQ(countMessages(0x82fff3b2u), 1);
}

TEST_F(CliqueTest, CallbackRejectsAndSeesACopy) {
    CallbackLog log;
    log.accept = false;
    setCallback(logCallback, &log);
    // A refused clique is still shown to the callback, but nothing is kept, and refusing does not
    // stop the search, so the status stays 0.
    EXPECT_EQ(slots().solve(inst, graph(4, {{0, 1}, {1, 2}, {0, 2}, {2, 3}})), 0u);
    EXPECT_EQ(intResult(ZT_RES_STATUS), 0);
    EXPECT_EQ(intResult(ZT_RES_COUNT1), 0);
    EXPECT_EQ(intResult(ZT_RES_SOLUTION), 0);
    EXPECT_EQ(log.seen, (std::vector<Clique>{{0, 1, 2}, {2, 3}}));

    // A callback that writes into what it is handed harms neither the search
    // nor what is recorded.
    log = CallbackLog{};
    log.scribble = true;
    const Edges edges = randomGraph(25, 0.5, 4);
    EXPECT_EQ(slots().solve(inst, graph(25, edges)), 0u);
    EXPECT_EQ(sorted(cliques()), igraphCliques(25, edges));
    // Every clique was accepted, so the callback count equals the cliques recorded; cliques()
    // reads the same results again since no solve ran between.
    EXPECT_EQ(static_cast<size_t>(log.calls), cliques().size());

    // acceptOdd ignores its argument, so null is passed.
    setCallback(acceptOdd, nullptr);
    EXPECT_EQ(slots().solve(inst, graph(4, {{0, 1}, {1, 2}, {0, 2}, {2, 3}})), 0u);
    EXPECT_EQ(cliques(), (std::vector<Clique>{{0, 1, 2}}));
}

TEST_F(CliqueTest, InterruptStopsWith6Or7) {
    // Without an argument the check is never called.
    slots().setInterruptCheck(inst, nullptr, alwaysStop);
    EXPECT_EQ(slots().solve(inst, graph(3, {{0, 1}, {1, 2}})), 0u);
    EXPECT_EQ(intResult(ZT_RES_STATUS), 0);
    EXPECT_EQ(intResult(ZT_RES_COUNT1), 2);
    EXPECT_EQ(interruptCalls, 0);
    int32_t argument = 0;
    // With an argument the check runs and asks to stop at once: one call, no cliques, status 7.
    slots().setInterruptCheck(inst, &argument, alwaysStop);
    EXPECT_EQ(slots().solve(inst, graph(3, {{0, 1}, {1, 2}})), 0u);
    EXPECT_EQ(intResult(ZT_RES_STATUS), 7);
    EXPECT_EQ(intResult(ZT_RES_COUNT1), 0);
    EXPECT_EQ(interruptCalls, 1);
    EXPECT_EQ(countMessages(0x82fff0dau), 1);
    // An isolated node first: one clique before the check.
    EXPECT_EQ(slots().solve(inst, graph(4, {{1, 2}, {2, 3}})), 0u);
    // Status 6 rather than 7 tells a stop after at least one clique from a stop before any.
    EXPECT_EQ(intResult(ZT_RES_STATUS), 6);
    EXPECT_EQ(cliques(), (std::vector<Clique>{{0}}));
}

TEST_F(CliqueTest, TimeLimitPassedAtOnce) {
    // A negative limit is already passed at the first check: status 5, nothing kept, and log level
    // 1 makes the message appear.
    ASSERT_EQ(slots().setDoubleOption(inst, ZT_OPT_TIME_LIMIT, -1.0), 0u);
    ASSERT_EQ(slots().setIntOption(inst, ZT_OPT_LOG_LEVEL, 1), 0u);
    EXPECT_EQ(slots().solve(inst, graph(5, {})), 0u);
    EXPECT_EQ(intResult(ZT_RES_STATUS), 5);
    EXPECT_EQ(intResult(ZT_RES_COUNT1), 0);
    EXPECT_EQ(countMessages(0x82fff0f6u), 1);
}

// With a clock that advances a fixed step per reading, the limit falls
// between the first check and the one 1000 steps later.
class CliqueClockTest : public CliqueTest {
protected:
    // Every clock reading advances time by 0.01 seconds.
    static zthost::Config clock() {
        zthost::Config c;
        c.deterministicClock = true;
        c.clockStep = 0.01;
        return c;
    }
    CliqueClockTest() : CliqueTest(clock()) {}
};

TEST_F(CliqueClockTest, TimeLimitCheckedEvery1000Steps) {
    ASSERT_EQ(slots().setIntOption(inst, ZT_OPT_TIME_MEASURE, 1), 0u);
    ASSERT_EQ(slots().setIntOption(inst, ZT_OPT_LOG_LEVEL, 1), 0u);
    // 0.015 seconds lies past the first check's reading but before the later one, so 2500 isolated
    // nodes stop at 1000 kept cliques with status 4.
    ASSERT_EQ(slots().setDoubleOption(inst, ZT_OPT_TIME_LIMIT, 0.015), 0u);
    EXPECT_EQ(slots().solve(inst, graph(2500, {})), 0u);
    EXPECT_EQ(intResult(ZT_RES_STATUS), 4);
    EXPECT_EQ(intResult(ZT_RES_COUNT1), 1000);
    EXPECT_EQ(countMessages(0x82fff0f7u), 1);
}

// ---- refusals, results and memory -----------------------------------------------------------------

TEST_F(CliqueTest, DirectedAndNullGraphsAreRefused) {
    EXPECT_EQ(slots().solve(inst, graph(2, {{0, 1}}, ZT_DIRECTED_AT_TAIL)), 0u);
    // Directed input is refused inside the solve as status -3 with a message naming the clique
    // kind, while the slot call itself returns 0.
    EXPECT_EQ(intResult(ZT_RES_STATUS), -3);
    ASSERT_EQ(countMessages(0x82fff0d7u), 1);
    for (const auto &e : journal->entries())
        if (e.id == 0x82fff0d7u) {
            EXPECT_EQ(e.args.at(0).text, u"clique");
        }
    // A null graph is refused at the slot with ZT_E_INVALID.
    EXPECT_EQ(slots().solve(inst, nullptr), ZT_E_INVALID);
    // The solve itself refuses a null graph too, without making a result.
    uint32_t st = 0;
    // The options pointer stored in the instance is handed straight to the solve routine.
    EXPECT_EQ(zt::GraphClique_Solve(nullptr, static_cast<zt::CliqueOptions *>(inst->options), &st),
              nullptr);
    EXPECT_EQ(st, ZT_E_INVALID);
}

TEST_F(CliqueTest, ResultGettersCheckIdsAndCapacity) {
    ASSERT_EQ(slots().solve(inst, graph(4, {{0, 1}, {1, 2}, {0, 2}, {2, 3}})), 0u);
    uint64_t total = 0;
    ASSERT_EQ(slots().getResultCount(inst, kMembers, &total), 0u);
    // Five members: three for the triangle, two for the pendant edge.
    ASSERT_EQ(total, 5u);
    std::vector<int32_t> buffer(5, -7);
    // A capacity below the count is refused without touching the buffer.
    EXPECT_EQ(slots().getIntArray(inst, kMembers, 4, buffer.data()), ZT_E_INVALID);
    EXPECT_EQ(buffer, std::vector<int32_t>(5, -7));
    EXPECT_EQ(slots().getIntArray(inst, 1262, 5, buffer.data()), ZT_E_INVALID);
    uint64_t count = 77;
    // A refused count query still writes 0 into its output.
    EXPECT_EQ(slots().getResultCount(inst, 1262, &count), ZT_E_INVALID);
    EXPECT_EQ(count, 0u);
    double seconds = -1.0;
    EXPECT_EQ(slots().getDoubleResult(inst, ZT_RES_CPU_SECONDS, &seconds), 0u);
    EXPECT_GE(seconds, 0.0);
    // This kind gives CPU seconds but no objective value.
    EXPECT_EQ(slots().getDoubleResult(inst, ZT_RES_OBJECTIVE, &seconds), ZT_E_INVALID);
}

TEST_F(CliqueTest, SummaryMessages) {
    ASSERT_EQ(slots().setIntOption(inst, ZT_OPT_LOG_LEVEL, 2), 0u);
    // Log level 2 adds the summary messages; the line width is set before the solve that writes
    // them.
    slots().setLineWidth(inst, 30);
    ASSERT_EQ(slots().solve(inst, graph(2, {{0, 1}})), 0u);
    EXPECT_EQ(countMessages(0x82fff3adu), 1);
    EXPECT_EQ(countMessages(0x82fff3afu), 1);
    EXPECT_EQ(countMessages(0x82fff3aeu), 1);
    EXPECT_EQ(countMessages(0x82fff002u), 2);
}

TEST_F(CliqueTest, MemoryFailureKeepsCliquesFound) {
    // Enough cliques that the result must grow past its first 100 slots.
    Edges edges;
    // 200 disjoint links give 200 cliques {2c, 2c+1}, more than the result's first 100 slots.
    for (int32_t v = 0; v + 1 < 400; v += 2) edges.emplace_back(v, v + 1);
    Graph *g = graph(400, edges);
    bool sawPartial = false;
    // The first lambda runs the solve; the second checks run k when an allocation fails, the third
    // the run where none fails.
    faultsweep::failEachAllocation(
        host, [&] { return slots().solve(inst, g); },
        [&](int64_t k, uint32_t call) {
            EXPECT_EQ(call, ZT_E_NOMEM) << "allocation " << k;
            int32_t status = 0;
            ASSERT_EQ(slots().getIntResult(inst, ZT_RES_STATUS, &status), 0u);
            // Status -1 means no result was made; otherwise the status is -2 and the result holds
            // the cliques found before the failure, in order.
            if (status == -1) return;  // failed before a result existed
            EXPECT_EQ(status, -2);
            const auto found = cliques();
            if (!found.empty()) sawPartial = true;
            for (size_t c = 0; c < found.size(); ++c)
                EXPECT_EQ(found[c],
                          (Clique{static_cast<int32_t>(2 * c), static_cast<int32_t>(2 * c + 1)}));
        },
        [&](uint32_t call) {
            EXPECT_EQ(call, 0u);
            EXPECT_EQ(intResult(ZT_RES_STATUS), 0);
            EXPECT_EQ(intResult(ZT_RES_COUNT1), 200);
        });
    // At least one failure must have left some cliques behind.
    EXPECT_TRUE(sawPartial);
}

}  // namespace
