// Cycle enumeration (kind 7) through the entry slots: options and results,
// the one-cycle and existence traversals, the full search on the worker
// thread with its limits, windows, callback and duplicate rule, the worker's
// failures, and the cycles checked against a literal circuit search (same
// cycles in the same order), Boost's hawick_circuits (directed) and
// tiernan_all_cycles (undirected) on seeded random graphs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/hawick_circuits.hpp>
#include <boost/graph/tiernan_all_cycles.hpp>
#include <boost/graph/undirected_graph.hpp>
#include <cstring>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "algorithms/cycles.h"
#include "base/text.h"
#include "frame/run_timer.h"
#include "frame/worker_threads.h"
#include "tests/support/fault_sweep.h"
#include "tests/support/solve_fixture.h"

namespace {

using solvetest::Edges;
using solvetest::GraphShape;
using Cycle = std::vector<int32_t>;

constexpr uint32_t kLengths = ZT_CYCLES_RES_LENGTHS;
constexpr uint32_t kEntries = ZT_CYCLES_RES_ENTRIES;
constexpr uint32_t kIntMax = 2147483647u;

class CycleTest : public solvetest::SolveTest {
protected:
    explicit CycleTest(zthost::Config config = {}) : SolveTest(ZT_KIND_CYCLES, config) {}

    void allCycles(Instance *i = nullptr) {
        EXPECT_EQ(slots().setIntOption(i != nullptr ? i : inst, ZT_CYCLES_OPT_MODE, 0), 0u);
    }
    // The kept cycles of the last solve, in the order found.
    std::vector<Cycle> cycles(Instance *i = nullptr) {
        const std::vector<int32_t> lengths = intArray(kLengths, i);
        const std::vector<int32_t> entries = intArray(kEntries, i);
        std::vector<Cycle> out;
        size_t at = 0;
        for (int32_t len : lengths) {
            if (at + static_cast<size_t>(len) > entries.size()) break;
            out.emplace_back(entries.begin() + static_cast<int64_t>(at),
                             entries.begin() + static_cast<int64_t>(at + static_cast<size_t>(len)));
            at += static_cast<size_t>(len);
        }
        EXPECT_EQ(at, entries.size());
        return out;
    }
    uint64_t count(uint32_t id) {
        uint64_t n = 0;
        EXPECT_EQ(slots().getResultCount(inst, id, &n), 0u);
        return n;
    }
};

class InlineCycleTest : public CycleTest {
protected:
    static zthost::Config inlineConfig() {
        zthost::Config c;
        c.inlineThreads = true;
        return c;
    }
    InlineCycleTest() : CycleTest(inlineConfig()) {}
};

// ---- a literal circuit search: every start, every node of index s or more,
// recursion, B-lists of nodes; the order of the cycles it keeps is the order
// the module must keep.
struct LiteralSearch {
    std::vector<std::vector<int32_t>> adj;
    bool undirected = false;
    int32_t minLength = 1, maxLength = INT32_MAX;
    int64_t countLimit = INT32_MAX;
    bool store = true;
    uint64_t count = 0;
    bool stopped = false;
    std::vector<Cycle> kept;
    std::set<Cycle> keptSet;                    // without the repeated first node
    std::function<bool(const Cycle &)> accept;  // the callback, when set
    std::vector<char> blocked;
    std::vector<std::vector<int32_t>> b;
    std::vector<int32_t> path;
    int32_t s = 0;

    void unblock(int32_t u) {
        blocked[static_cast<size_t>(u)] = 0;
        while (!b[static_cast<size_t>(u)].empty()) {
            const int32_t w = b[static_cast<size_t>(u)].front();
            b[static_cast<size_t>(u)].erase(b[static_cast<size_t>(u)].begin());
            if (blocked[static_cast<size_t>(w)]) unblock(w);
        }
    }
    int32_t keep() {
        const int32_t k = static_cast<int32_t>(path.size());
        if (undirected) {
            if (k == 2) return 0;
            Cycle rev{s};
            for (int32_t i = 1; i < k; ++i) rev.push_back(path[static_cast<size_t>(k - i)]);
            if (keptSet.count(rev) != 0) return 0;
        }
        Cycle c = path;
        c.push_back(s);
        if (accept && !accept(c)) return 0;
        keptSet.insert(path);
        kept.push_back(c);
        return 1;
    }
    bool circuit(int32_t v) {
        if (static_cast<int64_t>(count) >= countLimit) {
            stopped = true;
            return false;
        }
        path.push_back(v);
        blocked[static_cast<size_t>(v)] = 1;
        bool f = false;
        for (int32_t w : adj[static_cast<size_t>(v)]) {
            if (w < s) continue;
            if (w == s) {
                const int32_t k = static_cast<int32_t>(path.size());
                if (k >= minLength && k <= maxLength) {
                    count += store ? static_cast<uint64_t>(keep()) : 1u;
                    if (static_cast<int64_t>(count) >= countLimit) stopped = true;
                }
                f = true;
                if (stopped) return f;
            } else if (!blocked[static_cast<size_t>(w)]) {
                if (circuit(w)) f = true;
                if (stopped) return f;
            }
        }
        if (f) {
            unblock(v);
        } else {
            for (int32_t w : adj[static_cast<size_t>(v)])
                if (w >= s &&
                    std::find(b[static_cast<size_t>(w)].begin(), b[static_cast<size_t>(w)].end(),
                              v) == b[static_cast<size_t>(w)].end())
                    b[static_cast<size_t>(w)].push_back(v);
        }
        path.pop_back();
        return f;
    }
    void run() {
        const int32_t n = static_cast<int32_t>(adj.size());
        for (s = 0; s < n && !stopped; ++s) {
            blocked.assign(static_cast<size_t>(n), 0);
            b.assign(static_cast<size_t>(n), {});
            path.clear();
            circuit(s);
        }
    }

    // No blocking at all: every simple path from each start among the nodes
    // of index s or more, of at most the maximum length, in adjacency order.
    void walkFrom(int32_t v) {
        path.push_back(v);
        for (int32_t w : adj[static_cast<size_t>(v)]) {
            if (stopped) break;
            const int32_t k = static_cast<int32_t>(path.size());
            if (w == s) {
                if (k >= minLength && k <= maxLength) {
                    count += store ? static_cast<uint64_t>(keep()) : 1u;
                    if (static_cast<int64_t>(count) >= countLimit) stopped = true;
                }
            } else if (w > s && k < maxLength &&
                       std::find(path.begin(), path.end(), w) == path.end()) {
                walkFrom(w);
            }
        }
        path.pop_back();
    }
    void walk() {
        const int32_t n = static_cast<int32_t>(adj.size());
        for (s = 0; s < n && !stopped; ++s) {
            path.clear();
            walkFrom(s);
        }
    }
};

LiteralSearch literalOf(const Graph *g) {
    LiteralSearch ref;
    ref.undirected = Graph_Direction(g) == ZT_UNDIRECTED;
    for (int32_t v = 0; v < Graph_NodeCount(g); ++v) ref.adj.push_back(solvetest::followed(g, v));
    return ref;
}

// Rotated to the smallest node, without the repeated end; on undirected
// graphs the smaller of the two orientations.
Cycle canonical(Cycle c, bool undirected) {
    if (c.size() > 1 && c.front() == c.back()) c.pop_back();
    std::rotate(c.begin(), std::min_element(c.begin(), c.end()), c.end());
    if (undirected && c.size() > 2) {
        Cycle r{c[0]};
        for (size_t i = c.size() - 1; i >= 1; --i) r.push_back(c[i]);
        if (r < c) c = r;
    }
    return c;
}

// ---- peers --------------------------------------------------------------------------------

struct BoostCollector {
    std::set<Cycle> *out;
    bool undirected;
    template <typename Path, typename G>
    void cycle(const Path &p, const G &) {
        Cycle c(p.begin(), p.end());
        out->insert(canonical(c, undirected));
    }
};

std::set<Cycle> boostDirected(int32_t n, const Edges &edges) {
    using G = boost::adjacency_list<boost::setS, boost::vecS, boost::directedS>;
    G g(static_cast<size_t>(n));
    for (const auto &e : edges)
        boost::add_edge(static_cast<size_t>(e.first), static_cast<size_t>(e.second), g);
    std::set<Cycle> out;
    boost::hawick_circuits(g, BoostCollector{&out, false});
    return out;
}

// Tiernan's search asks for a graph that can renumber its vertices.
struct TiernanCollector {
    std::set<Cycle> *out;
    template <typename Path, typename G>
    void cycle(const Path &p, const G &g) {
        Cycle c;
        for (auto v : p) c.push_back(static_cast<int32_t>(boost::get(boost::vertex_index, g, v)));
        out->insert(canonical(c, true));
    }
};

std::set<Cycle> boostUndirected(int32_t n, const Edges &edges) {
    using G = boost::undirected_graph<>;
    G g;
    std::vector<G::vertex_descriptor> v;
    for (int32_t i = 0; i < n; ++i) v.push_back(boost::add_vertex(g));
    for (const auto &e : edges)
        boost::add_edge(v[static_cast<size_t>(e.first)], v[static_cast<size_t>(e.second)], g);
    std::set<Cycle> raw, out;
    boost::tiernan_all_cycles(g, TiernanCollector{&raw});
    for (const Cycle &c : raw)
        if (c.size() >= 3) out.insert(c);
    return out;
}

// Distinct simple links (no loops, no repeats in either direction for undirected).
Edges simpleEdges(uint32_t seed, int32_t n, int32_t m, bool undirected) {
    std::set<std::pair<int32_t, int32_t>> seen;
    Edges out;
    for (const auto &e : solvetest::randomEdges(seed, n, 4 * m, false)) {
        auto key = e;
        if (undirected && key.first > key.second) std::swap(key.first, key.second);
        if (!seen.insert(key).second) continue;
        out.push_back(e);
        if (static_cast<int32_t>(out.size()) == m) break;
    }
    return out;
}

std::atomic<bool> interruptAnswered{false};  // the interrupt check below has asked for a stop

struct CallbackLog {
    std::atomic<int32_t> calls{0};
    bool accept = true;
    int32_t holdAfter = -1;  // from this call on, hold until the interrupt check asks to stop
};
int32_t logCallback(int32_t entries, const int32_t *nodes, void *argument) {
    auto *log = static_cast<CallbackLog *>(argument);
    ++log->calls;
    EXPECT_EQ(nodes[0], nodes[entries - 1]);
    if (log->holdAfter >= 0 && log->calls >= log->holdAfter)
        while (!interruptAnswered.load()) std::this_thread::yield();
    return log->accept ? 1 : 0;
}
int32_t acceptLongOnes(int32_t entries, const int32_t *, void *) { return entries > 4 ? 1 : 0; }

std::atomic<int32_t> interruptAfter{0};
int32_t interruptLater(void *) {
    const bool stop = interruptAfter.fetch_sub(1) <= 0;
    if (stop) interruptAnswered = true;
    return stop ? 1 : 0;
}

// ---- options and results ------------------------------------------------------------------

TEST_F(CycleTest, OptionDefaultsResetAndClone) {
    uint32_t v = 0;
    const std::pair<uint32_t, uint32_t> defaults[] = {
        {ZT_OPT_LOG_LEVEL, 0},         {ZT_CYCLES_OPT_STORE, 1},
        {ZT_CYCLES_OPT_MODE, 1},       {ZT_CYCLES_OPT_MAX_LENGTH, kIntMax},
        {ZT_CYCLES_OPT_MIN_LENGTH, 1}, {ZT_OPT_COUNT_LIMIT, kIntMax},
        {ZT_OPT_TIME_MEASURE, 0}};
    for (const auto &[id, value] : defaults) {
        EXPECT_EQ(slots().getIntOption(inst, id, &v), 0u) << id;
        EXPECT_EQ(v, value) << id;
    }
    double d = 0.0;
    for (uint32_t id : {ZT_CYCLES_OPT_MAX_NODE_SUM, ZT_CYCLES_OPT_MIN_NODE_SUM,
                        ZT_CYCLES_OPT_MAX_LINK_SUM, ZT_CYCLES_OPT_MIN_LINK_SUM}) {
        EXPECT_EQ(slots().getDoubleOption(inst, id, &d), 0u);
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        EXPECT_EQ(bits, zt::kMissingBits) << id;
    }
    EXPECT_EQ(slots().getDoubleOption(inst, ZT_OPT_TIME_LIMIT, &d), 0u);
    EXPECT_EQ(d, 1.7976931348623157e308);
    EXPECT_EQ(slots().getIntOption(inst, 999, &v), ZT_E_INVALID);
    EXPECT_EQ(slots().getDoubleOption(inst, 458, &d), ZT_E_INVALID);
    EXPECT_EQ(slots().setCallbackData(inst, 777, &v), ZT_E_INVALID);

    CallbackLog log;
    ASSERT_EQ(slots().setCallbackData(inst, ZT_OPT_CALLBACK_ARG, &log), 0u);
    ASSERT_EQ(slots().setCallbackFunction(inst, ZT_OPT_CALLBACK_FN,
                                          reinterpret_cast<void (*)(void)>(logCallback)),
              0u);
    setInt(ZT_CYCLES_OPT_MAX_LENGTH, 5);
    setInt(ZT_CYCLES_OPT_MODE, 0);
    uint32_t st = 1;
    Instance *clone = slots().instanceClone(ext, inst, &st);
    ASSERT_EQ(st, 0u);
    instances.push_back(clone);
    EXPECT_EQ(slots().getIntOption(clone, ZT_CYCLES_OPT_MAX_LENGTH, &v), 0u);
    EXPECT_EQ(v, 5u);
    EXPECT_EQ(slots().resetOptions(inst), 0u);
    EXPECT_EQ(slots().getIntOption(inst, ZT_CYCLES_OPT_MAX_LENGTH, &v), 0u);
    EXPECT_EQ(v, kIntMax);
    // The callback outlives the reset (and reached the clone).
    for (Instance *i : {inst, clone}) {
        allCycles(i);
        log.calls = 0;
        ASSERT_EQ(solve(i, graph(3, {{0, 1}, {1, 2}, {2, 0}}, {ZT_DIRECTED_AT_TAIL})), 0u);
        EXPECT_EQ(log.calls, 1);
    }
}

TEST_F(CycleTest, ResultGettersCheckIdsAndCapacity) {
    allCycles();
    ASSERT_EQ(solve(graph(3, {{0, 1}, {1, 2}, {2, 0}, {1, 0}}, {ZT_DIRECTED_AT_TAIL})), 0u);
    EXPECT_EQ(intResult(701), 2);
    EXPECT_EQ(intResult(704), 1);
    EXPECT_EQ(count(kLengths), 2u);
    EXPECT_EQ(count(kEntries), 7u);
    int32_t buf[8];
    EXPECT_EQ(slots().getIntArray(inst, kLengths, 1, buf), ZT_E_INVALID);
    EXPECT_EQ(slots().getIntArray(inst, kEntries, 6, buf), ZT_E_INVALID);
    EXPECT_EQ(slots().getIntArray(inst, 1242, 8, buf), ZT_E_INVALID);
    uint64_t n = 5;
    EXPECT_EQ(slots().getResultCount(inst, 1100, &n), ZT_E_INVALID);
    EXPECT_EQ(n, 0u);
    double d = -1.0;
    EXPECT_EQ(slots().getDoubleResult(inst, 900, &d), 0u);
    EXPECT_GE(d, 0.0);
    EXPECT_EQ(slots().getDoubleResult(inst, 902, &d), ZT_E_INVALID);
    EXPECT_EQ((cycles()), (std::vector<Cycle>{{0, 1, 0}, {0, 1, 2, 0}}));
}

// ---- the edge cases of the three modes ----------------------------------------------------

TEST_F(CycleTest, AllCyclesSmallCases) {
    struct Case {
        const char *what;
        int32_t n;
        Edges edges;
        int32_t direction;
        std::vector<Cycle> expected;
    } cases[] = {
        {"directed two-cycle", 2, {{0, 1}, {1, 0}}, ZT_DIRECTED_AT_TAIL, {{0, 1, 0}}},
        {"undirected square",
         4,
         {{0, 1}, {1, 2}, {2, 3}, {3, 0}},
         ZT_UNDIRECTED,
         {{0, 1, 2, 3, 0}}},
        {"undirected triangle", 3, {{0, 1}, {1, 2}, {2, 0}}, ZT_UNDIRECTED, {{0, 1, 2, 0}}},
        {"undirected tree", 4, {{0, 1}, {1, 2}, {1, 3}}, ZT_UNDIRECTED, {}},
        // Listed at both ends, still directed: 0 -> 1 alone is no cycle.
        {"direction 2, one link", 2, {{0, 1}}, ZT_DIRECTED_AT_BOTH, {}},
        {"direction 2, triangle", 3, {{0, 1}, {1, 2}, {2, 0}}, ZT_DIRECTED_AT_BOTH, {{0, 1, 2, 0}}},
        {"directed acyclic", 4, {{0, 1}, {1, 2}, {0, 2}, {2, 3}}, ZT_DIRECTED_AT_TAIL, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        journal->clear();
        allCycles();
        ASSERT_EQ(solve(graph(c.n, c.edges, {c.direction})), 0u);
        EXPECT_EQ(intResult(700), 0);
        EXPECT_EQ(cycles(), c.expected);
        EXPECT_EQ(intResult(701), static_cast<int32_t>(c.expected.size()));
    }
}

// An instance keeps its result from solve to solve, with the store's
// buffers; every solve must still read as one on a fresh instance, whatever
// the modes and graphs before it (fewer cycles after many, one cycle after
// all, nothing after something).
TEST_F(CycleTest, EverySolveOnAnInstanceReadsAsOnAFreshOne) {
    Edges complete;
    for (int32_t a = 0; a < 6; ++a)
        for (int32_t b = 0; b < 6; ++b)
            if (a != b) complete.emplace_back(a, b);
    const GraphShape directed{ZT_DIRECTED_AT_TAIL, false, false, true};
    const GraphShape undirected{ZT_UNDIRECTED, false, false, true};
    Graph *k6 = graph(6, complete, directed);
    Graph *k6Among300 = graph(300, complete, directed);  // kept in words, not in bytes
    Graph *triangle = graph(3, {{0, 1}, {1, 2}, {2, 0}}, directed);
    Graph *tree = graph(4, {{0, 1}, {1, 2}, {1, 3}}, undirected);
    Graph *square = graph(4, {{0, 1}, {1, 2}, {2, 3}, {3, 0}}, undirected);
    struct Step {
        Graph *graph;
        int32_t mode, store;
    } steps[] = {
        {k6, 0, 1}, {triangle, 0, 1},   {k6, 0, 0},       {tree, 0, 1},       {k6, 1, 1},
        {k6, 0, 1}, {k6Among300, 0, 1}, {k6, 0, 1},       {k6Among300, 0, 1}, {tree, 1, 1},
        {k6, 1, 0}, {square, 0, 1},     {triangle, 1, 1},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(testing::Message() << "nodes " << Graph_NodeCount(step.graph) << ", mode "
                                        << step.mode << ", store " << step.store);
        Instance *fresh = create();
        for (Instance *i : {inst, fresh}) {
            EXPECT_EQ(slots().setIntOption(i, ZT_CYCLES_OPT_MODE, static_cast<uint32_t>(step.mode)),
                      0u);
            EXPECT_EQ(
                slots().setIntOption(i, ZT_CYCLES_OPT_STORE, static_cast<uint32_t>(step.store)),
                0u);
            ASSERT_EQ(solve(i, step.graph), 0u);
        }
        for (uint32_t id : {700u, 701u, 704u}) EXPECT_EQ(intResult(id), intResult(id, fresh)) << id;
        for (uint32_t id : {kLengths, kEntries}) EXPECT_EQ(intArray(id), intArray(id, fresh)) << id;
        EXPECT_EQ(cycles(), cycles(fresh));
    }
}

TEST_F(CycleTest, UndirectedSolveSetsStoreToOne) {
    allCycles();
    setInt(ZT_CYCLES_OPT_STORE, 0);
    ASSERT_EQ(solve(graph(3, {{0, 1}, {1, 2}, {2, 0}})), 0u);
    uint32_t v = 0;
    EXPECT_EQ(slots().getIntOption(inst, ZT_CYCLES_OPT_STORE, &v), 0u);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(cycles().size(), 1u);
    // On a directed graph store 0 only counts.
    setInt(ZT_CYCLES_OPT_STORE, 0);
    ASSERT_EQ(solve(graph(3, {{0, 1}, {1, 2}, {2, 0}, {1, 0}}, {ZT_DIRECTED_AT_TAIL})), 0u);
    EXPECT_EQ(intResult(701), 2);
    EXPECT_EQ(count(kEntries), 0u);
    int32_t buf[2] = {-7, -7};
    EXPECT_EQ(slots().getIntArray(inst, kLengths, 2, buf), 0u);
    EXPECT_EQ(buf[0], -7);  // nothing kept, nothing written
}

TEST_F(CycleTest, OneCycleAndExistence) {
    GraphShape dfsUndirected{ZT_UNDIRECTED, false, false, true};
    GraphShape dfsDirected{ZT_DIRECTED_AT_TAIL, false, false, true};
    setInt(ZT_OPT_LOG_LEVEL, 1);
    ASSERT_EQ(solve(graph(4, {{0, 1}, {1, 2}, {1, 3}}, dfsUndirected)), 0u);
    EXPECT_EQ(intResult(700), 0);
    EXPECT_EQ(intResult(701), 0);
    EXPECT_EQ(countMessages(0x82fff235u), 1);
    EXPECT_EQ(countMessages(0x82fff232u), 1);
    EXPECT_EQ(countMessages(0x82fff233u), 1);

    ASSERT_EQ(solve(graph(4, {{0, 1}, {1, 2}, {2, 3}, {3, 1}}, dfsDirected)), 0u);
    EXPECT_EQ((cycles()), (std::vector<Cycle>{{1, 2, 3, 1}}));
    EXPECT_EQ(countMessages(0x82fff234u), 1);

    setInt(ZT_CYCLES_OPT_STORE, 0);  // existence
    ASSERT_EQ(solve(graph(3, {{0, 1}, {1, 2}, {2, 0}}, dfsUndirected)), 0u);
    EXPECT_EQ(intResult(701), 1);
    EXPECT_EQ(intResult(704), 1);
    int32_t buf[1] = {-7};
    EXPECT_EQ(slots().getIntArray(inst, kLengths, 1, buf), 0u);
    EXPECT_EQ(buf[0], -7);
    EXPECT_EQ(count(kEntries), 0u);

    // Direction 2 takes the directed traversal: 0 -> 1 has no cycle.
    ASSERT_EQ(solve(graph(2, {{0, 1}}, {ZT_DIRECTED_AT_BOTH, false, false, true})), 0u);
    EXPECT_EQ(intResult(701), 0);

    // A graph not prepared for the traversal: the status word says the
    // search did not run, in both modes.
    EXPECT_EQ(solve(graph(3, {{0, 1}})), ZT_E_NOTPREPARED);
    EXPECT_EQ(intResult(700), -1);
    setInt(ZT_CYCLES_OPT_STORE, 1);
    EXPECT_EQ(solve(graph(3, {{0, 1}, {1, 2}, {2, 0}})), ZT_E_NOTPREPARED);
    EXPECT_EQ(intResult(700), -1);
    EXPECT_EQ(intResult(701), 0);
    int refusals = 0;
    for (const auto &e : graphJournal->entries()) refusals += e.id == ZT_E_NOTPREPARED ? 1 : 0;
    EXPECT_EQ(refusals, 2);
}

// A graph the traversal refuses is searched by neither mode: the summary
// tells the start and the times, and no count of cycles.
TEST_F(CycleTest, RefusedGraphWritesNoCountMessage) {
    setInt(ZT_OPT_LOG_LEVEL, 1);
    for (int32_t store : {0, 1}) {
        journal->clear();
        setInt(ZT_CYCLES_OPT_STORE, store);
        EXPECT_EQ(solve(graph(3, {{0, 1}, {1, 2}, {2, 0}})), ZT_E_NOTPREPARED);
        EXPECT_EQ(intResult(700), -1);
        EXPECT_EQ(messageIds(), (std::vector<uint32_t>{0x82fff232u, 0x82fff233u}))
            << "store " << store;
    }
}

// The cycle of the one-cycle mode is a cycle of the graph; existence agrees
// with the full search on simple graphs.
TEST_F(CycleTest, OneCycleIsACycleOfTheGraph) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        const bool undirected = seed % 2 == 0;
        const int32_t n = 8 + static_cast<int32_t>(seed % 5);
        const Edges edges =
            simpleEdges(seed, n, n - 1 + static_cast<int32_t>(seed % 3), undirected);
        Graph *g =
            graph(n, edges, {undirected ? ZT_UNDIRECTED : ZT_DIRECTED_AT_TAIL, false, false, true});
        setInt(ZT_CYCLES_OPT_MODE, 1);
        setInt(ZT_CYCLES_OPT_STORE, 1);
        ASSERT_EQ(solve(g), 0u);
        const std::vector<Cycle> found = cycles();
        setInt(ZT_CYCLES_OPT_MODE, 0);
        ASSERT_EQ(solve(g), 0u);
        const bool any = intResult(701) > 0;
        ASSERT_EQ(found.size(), any ? 1u : 0u) << seed;
        if (found.empty()) continue;
        const Cycle &c = found[0];
        EXPECT_EQ(c.front(), c.back());
        EXPECT_EQ(std::set<int32_t>(c.begin(), c.end() - 1).size(), c.size() - 1);  // elementary
        for (size_t k = 0; k + 1 < c.size(); ++k) {
            uint32_t st = 1;
            EXPECT_NE(Graph_FindLink(g, c[k], c[k + 1], &st), nullptr) << c[k] << " " << c[k + 1];
        }
    }
}

// ---- the full search against the literal one ----------------------------------------------

TEST_F(CycleTest, SameCyclesInTheSameOrderAsTheLiteralSearch) {
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        const int32_t direction = static_cast<int32_t>(seed % 3);
        const int32_t n = 5 + static_cast<int32_t>(seed % 6);
        const int32_t m = n + static_cast<int32_t>(seed % 7) + (direction == 0 ? 0 : n / 2);
        Graph *g = graph(n, solvetest::randomEdges(seed, n, m, true), {direction, true, true});
        LiteralSearch ref = literalOf(g);
        if (seed % 4 == 1) ref.countLimit = 3;
        if (seed % 5 == 2) {
            ref.minLength = 2;
            ref.maxLength = 4;
        }
        ref.run();
        allCycles();
        setInt(ZT_OPT_COUNT_LIMIT, static_cast<int32_t>(ref.countLimit));
        setInt(ZT_CYCLES_OPT_MIN_LENGTH, ref.minLength);
        setInt(ZT_CYCLES_OPT_MAX_LENGTH, ref.maxLength);
        ASSERT_EQ(solve(g), 0u);
        EXPECT_EQ(cycles(), ref.kept);
        EXPECT_EQ(intResult(700), ref.stopped ? ZT_CYCLES_STATUS_COUNT_LIMIT : 0);
        EXPECT_EQ(static_cast<uint64_t>(intResult(701)), ref.count);
        setInt(ZT_OPT_COUNT_LIMIT, static_cast<int32_t>(kIntMax));
        setInt(ZT_CYCLES_OPT_MIN_LENGTH, 1);
        setInt(ZT_CYCLES_OPT_MAX_LENGTH, static_cast<int32_t>(kIntMax));
    }
}

// Parts of more than 64 nodes are searched on the adjacency entries and
// smaller ones on bit masks, and a graph's parts shrink from the one kind to
// the other as the starts go by; a complete digraph is one dense part from
// start to end.  Either way: the literal search's cycles in its order, and
// its count under a count limit.
TEST_F(CycleTest, LargeAndSmallPartsAsTheLiteralSearch) {
    auto ring = [](int32_t n, int32_t chordEvery, int32_t chordSpan) {
        Edges e;
        for (int32_t v = 0; v < n; ++v) {
            e.emplace_back(v, (v + 1) % n);
            if (v % chordEvery == 0) e.emplace_back(v, (v + chordSpan) % n);
        }
        return e;
    };
    Edges complete;
    for (int32_t a = 0; a < 7; ++a)
        for (int32_t b = 0; b < 7; ++b)
            if (a != b) complete.emplace_back(a, b);
    struct Case {
        const char *name;
        int32_t n;
        Edges edges;
        int32_t direction;
        int64_t countLimit;
    } cases[] = {
        {"directed ring of 70 with chords", 70, ring(70, 5, 9), ZT_DIRECTED_AT_TAIL, kIntMax},
        // A part of 64 nodes, the most the masks take, closed through all of them.
        {"directed ring of 64 with a chord", 64, ring(64, 64, 2), ZT_DIRECTED_AT_TAIL, kIntMax},
        {"directed ring of 130 with chords", 130, ring(130, 4, 23), ZT_DIRECTED_AT_TAIL, 500},
        {"undirected ring of 80 with chords", 80, ring(80, 8, 11), ZT_UNDIRECTED, kIntMax},
        {"complete digraph on 7 nodes", 7, complete, ZT_DIRECTED_AT_TAIL, kIntMax},
        {"complete digraph on 7 nodes, first 100", 7, complete, ZT_DIRECTED_AT_TAIL, 100},
        // Past 254 nodes the cycles are kept in whole words, not in bytes.
        {"directed ring of 300 with chords", 300, ring(300, 4, 23), ZT_DIRECTED_AT_TAIL, 500},
        {"complete digraph on 7 of 300 nodes", 300, complete, ZT_DIRECTED_AT_TAIL, kIntMax},
        {"complete digraph on 7 of 254 nodes", 254, complete, ZT_DIRECTED_AT_TAIL, kIntMax},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Graph *g = graph(c.n, c.edges, {c.direction});
        LiteralSearch ref = literalOf(g);
        ref.countLimit = c.countLimit;
        ref.run();
        ASSERT_GT(ref.count, 0u);
        allCycles();
        setInt(ZT_OPT_COUNT_LIMIT, static_cast<int32_t>(c.countLimit));
        ASSERT_EQ(solve(g), 0u);
        EXPECT_EQ(cycles(), ref.kept);
        EXPECT_EQ(static_cast<uint64_t>(intResult(701)), ref.count);
        EXPECT_EQ(intResult(700), ref.stopped ? ZT_CYCLES_STATUS_COUNT_LIMIT : 0);
    }
}

// Rejects the cycles whose entry sum is divisible by 3.
bool acceptedBySum(const int32_t *nodes, int32_t entries) {
    int64_t sum = 0;
    for (int32_t i = 0; i < entries; ++i) sum += nodes[i];
    return sum % 3 != 0;
}
int32_t sumCallback(int32_t entries, const int32_t *nodes, void *) {
    return acceptedBySum(nodes, entries) ? 1 : 0;
}

// A maximum length below the node count bounds the search itself: on
// random graphs, directed and undirected, with loops and repeated links,
// and bounds 1 to 6, the cycles of a plain walk of every short path in the
// walk's order; also with a minimum length, under a count limit, and with a
// callback (which makes an undirected search look reversals up).
TEST_F(CycleTest, BoundedLengthsAsAWalkOfShortPaths) {
    allCycles();
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        const int32_t direction = seed % 2 == 0 ? ZT_UNDIRECTED : ZT_DIRECTED_AT_TAIL;
        const int32_t n = 8 + static_cast<int32_t>(seed % 5) * 6;
        const int32_t m = 2 * n + static_cast<int32_t>(seed % 3) * n / 2;
        Graph *g = graph(n, solvetest::randomEdges(seed, n, m, true), {direction, true, true});
        for (int32_t bound = 1; bound <= 6; ++bound) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << ", bound " << bound);
            LiteralSearch ref = literalOf(g);
            ref.maxLength = bound;
            if (seed % 3 == 0) ref.minLength = 3;
            if (seed % 5 == 0) ref.countLimit = 7;
            const bool callback = seed % 4 == 2;
            if (callback)
                ref.accept = [](const Cycle &c) {
                    return acceptedBySum(c.data(), static_cast<int32_t>(c.size()));
                };
            ref.walk();
            ASSERT_EQ(slots().setCallbackFunction(
                          inst, ZT_OPT_CALLBACK_FN,
                          callback ? reinterpret_cast<void (*)(void)>(sumCallback) : nullptr),
                      0u);
            setInt(ZT_CYCLES_OPT_MAX_LENGTH, bound);
            setInt(ZT_CYCLES_OPT_MIN_LENGTH, ref.minLength);
            setInt(ZT_OPT_COUNT_LIMIT, static_cast<int32_t>(ref.countLimit));
            ASSERT_EQ(solve(g), 0u);
            EXPECT_EQ(cycles(), ref.kept);
            EXPECT_EQ(static_cast<uint64_t>(intResult(701)), ref.count);
            EXPECT_EQ(intResult(700), ref.stopped ? ZT_CYCLES_STATUS_COUNT_LIMIT : 0);
        }
    }
    setInt(ZT_CYCLES_OPT_MAX_LENGTH, static_cast<int32_t>(kIntMax));
    setInt(ZT_CYCLES_OPT_MIN_LENGTH, 1);
    setInt(ZT_OPT_COUNT_LIMIT, static_cast<int32_t>(kIntMax));
}

// With a callback a rejected cycle's reversal is offered again: the kept set
// decides, and still as the literal search does.
TEST_F(CycleTest, CallbackAndReversalsAsTheLiteralSearch) {
    ASSERT_EQ(slots().setCallbackFunction(inst, ZT_OPT_CALLBACK_FN,
                                          reinterpret_cast<void (*)(void)>(sumCallback)),
              0u);
    for (uint32_t seed = 100; seed < 130; ++seed) {
        SCOPED_TRACE(seed);
        const int32_t n = 5 + static_cast<int32_t>(seed % 5);
        Graph *g =
            graph(n, solvetest::randomEdges(seed, n, n + 4 + static_cast<int32_t>(seed % 5), true),
                  {ZT_UNDIRECTED, true, true});
        LiteralSearch ref = literalOf(g);
        ref.accept = [](const Cycle &c) {
            return acceptedBySum(c.data(), static_cast<int32_t>(c.size()));
        };
        ref.run();
        allCycles();
        ASSERT_EQ(solve(g), 0u);
        EXPECT_EQ(cycles(), ref.kept);
    }
}

TEST_F(CycleTest, DirectedCyclesMatchHawickCircuits) {
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(seed);
        const int32_t n = 6 + static_cast<int32_t>(seed % 7);
        const Edges edges = simpleEdges(seed, n, 2 * n, false);
        const int32_t minLength = seed % 3 == 0 ? 3 : 1;
        const int32_t maxLength = seed % 4 == 0 ? 5 : INT32_MAX;
        std::set<Cycle> want;
        for (const Cycle &c : boostDirected(n, edges)) {
            const int32_t len = static_cast<int32_t>(c.size());
            if (len >= minLength && len <= maxLength) want.insert(c);
        }
        allCycles();
        setInt(ZT_CYCLES_OPT_MIN_LENGTH, minLength);
        setInt(ZT_CYCLES_OPT_MAX_LENGTH, maxLength);
        ASSERT_EQ(solve(graph(n, edges, {ZT_DIRECTED_AT_TAIL})), 0u);
        std::set<Cycle> got;
        for (const Cycle &c : cycles()) EXPECT_TRUE(got.insert(canonical(c, false)).second);
        EXPECT_EQ(got, want);
    }
}

TEST_F(CycleTest, UndirectedCyclesMatchTiernan) {
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(seed);
        const int32_t n = 6 + static_cast<int32_t>(seed % 5);
        const Edges edges = simpleEdges(seed, n, n + 3 + static_cast<int32_t>(seed % 4), true);
        const int32_t maxLength = seed % 3 == 0 ? 4 : INT32_MAX;
        std::set<Cycle> want;
        for (const Cycle &c : boostUndirected(n, edges))
            if (static_cast<int32_t>(c.size()) <= maxLength) want.insert(c);
        allCycles();
        setInt(ZT_CYCLES_OPT_MAX_LENGTH, maxLength);
        ASSERT_EQ(solve(graph(n, edges)), 0u);
        std::set<Cycle> got;
        for (const Cycle &c : cycles()) EXPECT_TRUE(got.insert(canonical(c, true)).second);
        EXPECT_EQ(got, want);
    }
}

// ---- windows, weights, callback ------------------------------------------------------------

TEST_F(CycleTest, EmptyWindowsSkipTheSearch) {
    struct Case {
        uint32_t minId, maxId;
        double minimum, maximum;
        uint32_t message;
    } cases[] = {
        {ZT_CYCLES_OPT_MIN_LENGTH, ZT_CYCLES_OPT_MAX_LENGTH, 3, 2, 0x82fff238u},
        {ZT_CYCLES_OPT_MIN_NODE_SUM, ZT_CYCLES_OPT_MAX_NODE_SUM, 5.0, 4.0, 0x82fff239u},
        {ZT_CYCLES_OPT_MIN_LINK_SUM, ZT_CYCLES_OPT_MAX_LINK_SUM, 5.0, 4.0, 0x82fff23au},
    };
    Graph *g =
        graph(3, {{0, 1}, {1, 2}, {2, 0}}, {ZT_DIRECTED_AT_TAIL, false, false, false, true, true});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(slots().resetOptions(inst), 0u);
        journal->clear();
        allCycles();
        setInt(ZT_OPT_LOG_LEVEL, 1);
        if (c.minId == ZT_CYCLES_OPT_MIN_LENGTH) {
            setInt(c.minId, static_cast<int32_t>(c.minimum));
            setInt(c.maxId, static_cast<int32_t>(c.maximum));
        } else {
            setDouble(c.minId, c.minimum);
            setDouble(c.maxId, c.maximum);
        }
        ASSERT_EQ(solve(g), 0u);
        EXPECT_EQ(intResult(700), 0);
        EXPECT_EQ(intResult(701), 0);
        EXPECT_EQ(countMessages(c.message), 1);
        EXPECT_EQ(severityOf(c.message), ZT_SEV_WARNING);
        EXPECT_EQ(countMessages(0x82fff235u), 1);
    }
}

TEST_F(CycleTest, WeightSumWindowsFilterCycles) {
    // Two directed cycles through 0: 0-1-0 and 0-2-0, with weights.
    Graph *g = graph(3, {}, {ZT_DIRECTED_AT_TAIL, false, false, false, true, true});
    uint32_t st = 1;
    Graph_AddWeightedLink(g, 0, 1, 1.0, 0.0, &st);
    Graph_AddWeightedLink(g, 1, 0, 1.0, 0.0, &st);
    Graph_AddWeightedLink(g, 0, 2, 5.0, 0.0, &st);
    Graph_AddWeightedLink(g, 2, 0, 5.0, 0.0, &st);
    *static_cast<double *>(AttrLayout_Value(g->nodeLayout, g->nodes[1]->record, ZT_NATTR_WEIGHT)) =
        7.0;
    allCycles();
    setDouble(ZT_CYCLES_OPT_MAX_LINK_SUM, 3.0);
    ASSERT_EQ(solve(g), 0u);
    EXPECT_EQ((cycles()), (std::vector<Cycle>{{0, 1, 0}}));
    setDouble(ZT_CYCLES_OPT_MAX_LINK_SUM, zt::kMissing);
    setDouble(ZT_CYCLES_OPT_MIN_NODE_SUM, 1.0);  // node 1 weighs 7, the rest 0
    ASSERT_EQ(solve(g), 0u);
    EXPECT_EQ((cycles()), (std::vector<Cycle>{{0, 1, 0}}));
    setDouble(ZT_CYCLES_OPT_MAX_NODE_SUM, 0.5);
    setDouble(ZT_CYCLES_OPT_MIN_NODE_SUM, zt::kMissing);
    ASSERT_EQ(solve(g), 0u);
    EXPECT_EQ((cycles()), (std::vector<Cycle>{{0, 2, 0}}));
}

TEST_F(CycleTest, BadWeightsRefuseTheSearch) {
    for (bool nodes : {true, false}) {
        for (bool missing : {true, false}) {
            SCOPED_TRACE(std::string(nodes ? "node" : "link") + (missing ? " missing" : " huge"));
            journal->clear();
            Graph *g =
                graph(2, {{0, 1}, {1, 0}}, {ZT_DIRECTED_AT_TAIL, false, false, false, true, true});
            const double bad = missing ? zt::kMissing : 1e300;
            double *slot = nodes ? static_cast<double *>(AttrLayout_Value(
                                       g->nodeLayout, g->nodes[0]->record, ZT_NATTR_WEIGHT))
                                 : static_cast<double *>(AttrLayout_Value(
                                       g->linkLayout, g->links[0]->record, ZT_LATTR_WEIGHT));
            *slot = bad;
            EXPECT_EQ(slots().resetOptions(inst), 0u);
            allCycles();
            setInt(ZT_OPT_LOG_LEVEL, 1);
            setDouble(nodes ? ZT_CYCLES_OPT_MAX_NODE_SUM : ZT_CYCLES_OPT_MAX_LINK_SUM, 100.0);
            ASSERT_EQ(solve(g), 0u);
            EXPECT_EQ(intResult(700),
                      missing ? ZT_CYCLES_STATUS_MISSING : ZT_CYCLES_STATUS_TOO_LARGE);
            const uint32_t id = nodes ? (missing ? 0x82fff101u : 0x82fff0fcu)
                                      : (missing ? 0x82fff102u : 0x82fff0fau);
            EXPECT_EQ(countMessages(id), 1);
            EXPECT_EQ(countMessages(0x82fff235u), 0);  // no count message after a refusal
            EXPECT_EQ(countMessages(0x82fff233u), 1);
        }
    }
}

TEST_F(CycleTest, CallbackRejectsCycles) {
    CallbackLog log;
    log.accept = false;
    ASSERT_EQ(slots().setCallbackData(inst, ZT_OPT_CALLBACK_ARG, &log), 0u);
    ASSERT_EQ(slots().setCallbackFunction(inst, ZT_OPT_CALLBACK_FN,
                                          reinterpret_cast<void (*)(void)>(logCallback)),
              0u);
    allCycles();
    setInt(ZT_OPT_LOG_LEVEL, 1);
    ASSERT_EQ(solve(graph(3, {{0, 1}, {1, 2}, {2, 0}, {1, 0}}, {ZT_DIRECTED_AT_TAIL})), 0u);
    EXPECT_EQ(log.calls, 2);
    EXPECT_EQ(intResult(700), 0);
    EXPECT_EQ(intResult(701), 0);
    EXPECT_EQ(countMessages(0x82fff235u), 1);
    // An undirected cycle the callback rejected is offered again reversed.
    ASSERT_EQ(slots().setCallbackFunction(inst, ZT_OPT_CALLBACK_FN,
                                          reinterpret_cast<void (*)(void)>(acceptLongOnes)),
              0u);
    ASSERT_EQ(solve(graph(4, {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 0}})), 0u);
    EXPECT_EQ((cycles()), (std::vector<Cycle>{{0, 1, 2, 3, 0}}));
}

// ---- limits and stops ----------------------------------------------------------------------

TEST_F(CycleTest, CountAndTimeLimits) {
    Graph *g = graph(4, {{0, 1}, {1, 0}, {1, 2}, {2, 0}, {2, 3}, {3, 0}}, {ZT_DIRECTED_AT_TAIL});
    allCycles();
    setInt(ZT_OPT_LOG_LEVEL, 1);
    setInt(ZT_OPT_COUNT_LIMIT, 1);
    ASSERT_EQ(solve(g), 0u);
    EXPECT_EQ(intResult(700), ZT_CYCLES_STATUS_COUNT_LIMIT);
    EXPECT_EQ(cycles().size(), 1u);
    EXPECT_EQ(countMessages(0x82fff231u), 1);
    EXPECT_EQ(countMessages(0x82fff236u), 1);

    setInt(ZT_OPT_COUNT_LIMIT, static_cast<int32_t>(kIntMax));
    for (int32_t measure : {0, 1}) {
        journal->clear();
        setInt(ZT_OPT_TIME_MEASURE, measure);
        setDouble(ZT_OPT_TIME_LIMIT, -1.0);
        ASSERT_EQ(solve(g), 0u);
        EXPECT_EQ(intResult(700), ZT_CYCLES_STATUS_TIME_LIMIT_NONE);
        EXPECT_EQ(countMessages(measure == 0 ? 0x82fff0f6u : 0x82fff0f7u), 1);
    }
}

// The interrupt check reaches the worker as its stop flag: 6 with cycles
// counted, 7 without, message 0x82fff0da at any log level.
TEST_F(CycleTest, InterruptStopsTheWorker) {
    // K11 directed has millions of cycles; from its tenth the callback holds
    // the search until the first slice has ended and the check has answered.
    Edges edges;
    for (int32_t a = 0; a < 11; ++a)
        for (int32_t b = 0; b < 11; ++b)
            if (a != b) edges.emplace_back(a, b);
    Graph *g = graph(11, edges, {ZT_DIRECTED_AT_TAIL});
    int marker = 0;
    for (bool rejectAll : {false, true}) {
        SCOPED_TRACE(rejectAll);
        journal->clear();
        CallbackLog log;
        log.accept = !rejectAll;
        log.holdAfter = 10;
        interruptAnswered = false;
        ASSERT_EQ(slots().setCallbackData(inst, ZT_OPT_CALLBACK_ARG, &log), 0u);
        ASSERT_EQ(slots().setCallbackFunction(inst, ZT_OPT_CALLBACK_FN,
                                              reinterpret_cast<void (*)(void)>(logCallback)),
                  0u);
        interruptAfter = 0;
        ASSERT_EQ(slots().setInterruptCheck(inst, &marker, interruptLater), 0u);
        allCycles();
        ASSERT_EQ(solve(g), 0u);
        EXPECT_EQ(intResult(700),
                  rejectAll ? ZT_CYCLES_STATUS_STOPPED_NONE : ZT_CYCLES_STATUS_STOPPED_FOUND);
        EXPECT_EQ(countMessages(0x82fff0dau), 1);
        EXPECT_EQ(severityOf(0x82fff0dau), ZT_SEV_WARNING);
        ASSERT_EQ(slots().setInterruptCheck(inst, nullptr, nullptr), 0u);
    }
}

// ---- the worker and its host --------------------------------------------------------------

// A caller's node whose degree is below zero lists no links: the search
// follows the other nodes' links as if it had none.
TEST_F(CycleTest, NodeOfNegativeDegreeListsNoLinks) {
    for (int32_t direction : {ZT_DIRECTED_AT_TAIL, ZT_UNDIRECTED}) {
        SCOPED_TRACE(direction);
        // 0 -> 1 -> 2 -> 0 and 2 -> 3 -> 2; node 3 lists nothing.
        Graph *g = graph(4, {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 2}},
                         {direction, false, direction != ZT_UNDIRECTED});
        g->nodes[3]->degree = -5;
        allCycles();
        ASSERT_EQ(solve(g), 0u);
        EXPECT_EQ(intResult(700), 0);
        EXPECT_EQ(cycles(), (std::vector<Cycle>{{0, 1, 2, 0}}));
        g->nodes[3]->degree = 1;
    }
}

TEST_F(CycleTest, WorkerStackFollowsTheLinkCount) {
    EXPECT_EQ(zt::GraphCycle_StackBytes(99999), 10u << 20);
    EXPECT_EQ(zt::GraphCycle_StackBytes(100000), 100u << 20);
    EXPECT_EQ(zt::GraphCycle_StackBytes(999999), 100u << 20);
    EXPECT_EQ(zt::GraphCycle_StackBytes(1000000), 200u << 20);
    EXPECT_EQ(zt::GraphCycle_StackBytes(10000000), 500u << 20);
    zthost::ScriptedToolkit scripted(host.toolkit());
    ztextent(scripted.toolkit());
    Edges path;
    for (int32_t k = 0; k < 150000; ++k) path.emplace_back(k, k + 1);
    allCycles();
    ASSERT_EQ(solve(graph(150001, path, {ZT_DIRECTED_AT_TAIL})), 0u);
    EXPECT_EQ(intResult(700), 0);
    EXPECT_EQ(scripted.threadRequests(), 1);
    EXPECT_EQ(scripted.lastStackSize(), 100u << 20);
    EXPECT_EQ(scripted.lastThreadName(), "GenThread");
    for (int32_t t : scripted.timeouts()) EXPECT_EQ(t, 1000);
    ztextent(host.toolkit());
}

TEST_F(CycleTest, RefusedThreadAndMissingTask) {
    Graph *g = graph(3, {{0, 1}, {1, 2}, {2, 0}}, {ZT_DIRECTED_AT_TAIL});
    allCycles();
    setInt(ZT_OPT_LOG_LEVEL, 1);
    host.faults().failThreadCreateAt = 1;
    EXPECT_EQ(solve(g), ZT_E_NOMEM);
    EXPECT_EQ(intResult(700), static_cast<int32_t>(ZT_E_NOMEM));
    EXPECT_EQ(countMessages(0x82fff00au), 1);
    host.faults().failThreadCreateAt = -1;

    // No host task to wait on: refused before the thread is asked for.
    zthost::ScriptedToolkit scripted(host.toolkit());
    scripted.setNoTask(true);
    const int stopsBefore = countMessages(0x82fff0dau);
    ztextent(scripted.toolkit());
    EXPECT_EQ(solve(g), ZT_E_NOTASK);
    EXPECT_EQ(intResult(700), -2);
    EXPECT_EQ(scripted.threadRequests(), 0);
    EXPECT_EQ(countMessages(0x803fc009u), 1);
    // A wait the host refuses: the solve still waits for the worker's end,
    // then answers that it had no task to wait on, naming the host's
    // answer; the worker's forced stop is no stop by the interrupt check.
    scripted.setNoTask(false);
    scripted.script({{ZT_E_INVALID, -1, {}}});
    EXPECT_EQ(solve(g), ZT_E_NOTASK);
    EXPECT_EQ(intResult(700), -2);
    EXPECT_EQ(countMessages(0x82fff00bu), 1);
    EXPECT_EQ(countMessages(0x82fff0dau), stopsBefore);
    ztextent(host.toolkit());
    ASSERT_EQ(solve(g), 0u);
    EXPECT_EQ(intResult(701), 1);
}

// Hosts that fill WaitEvents otherwise than the stand-in: one writes the
// signaled event's index where the count belongs, one answers nonzero when
// the timeout passed.  The first serves a short search and honours a time
// limit on a long one; with the second the long search ends at its first
// timeout with a status of the module's own and a message naming the wait.
TEST_F(CycleTest, HostWaitsThatAnswerOtherwise) {
    Graph *small = graph(3, {{0, 1}, {1, 2}, {2, 0}}, {ZT_DIRECTED_AT_TAIL});
    // The complete digraph on 16 nodes has 3809950976992 cycles, hours of
    // counting on any machine: the limit ends the search however fast it runs
    // (the 119481284 of 12 nodes are counted in about the limit itself).
    constexpr int32_t kLargeNodes = 16;
    Edges edges;
    for (int32_t a = 0; a < kLargeNodes; ++a)
        for (int32_t b = 0; b < kLargeNodes; ++b)
            if (a != b) edges.emplace_back(a, b);
    Graph *large = graph(kLargeNodes, edges, {ZT_DIRECTED_AT_TAIL});
    allCycles();
    setInt(ZT_CYCLES_OPT_STORE, 0);
    setInt(ZT_OPT_TIME_MEASURE, 1);
    setDouble(ZT_OPT_TIME_LIMIT, 1.5);
    for (bool writeIndex : {true, false}) {
        SCOPED_TRACE(writeIndex);
        journal->clear();
        zthost::ScriptedToolkit scripted(host.toolkit());
        scripted.setWaitStyle({writeIndex, writeIndex ? 0u : 1u});
        ztextent(scripted.toolkit());
        EXPECT_EQ(solvetest::withinSeconds(20, [&] { return solve(small); }), 0u);
        EXPECT_EQ(intResult(700), 0);
        EXPECT_EQ(intResult(701), 1);
        const uint32_t st = solvetest::withinSeconds(20, [&] { return solve(large); });
        if (writeIndex) {
            EXPECT_EQ(st, 0u);
            EXPECT_EQ(intResult(700), ZT_CYCLES_STATUS_TIME_LIMIT_FOUND);
        } else {
            EXPECT_EQ(st, ZT_E_NOTASK);
            EXPECT_EQ(intResult(700), ZT_CYCLES_STATUS_FAILED);
            const std::vector<zthost::Entry> told = messages(0x82fff00bu);
            ASSERT_EQ(told.size(), 1u);
            EXPECT_NE(told[0].text.find(u"ZtTask.WaitEvents answered 1,"), std::u16string::npos);
        }
        ztextent(host.toolkit());
    }
}

// A host that leaves a thread operation empty is refused before any thread
// is asked for, with a message naming the operation; without CurrentTask
// the default task serves the wait.
TEST_F(CycleTest, MissingThreadServicesAreRefused) {
    Graph *g = graph(3, {{0, 1}, {1, 2}, {2, 0}}, {ZT_DIRECTED_AT_TAIL});
    allCycles();
    struct Case {
        std::u16string name;
        std::function<void(ZtToolkit *)> clear;
    } cases[] = {
        {u"ZtToolkit.CreateThread", [](ZtToolkit *t) { t->CreateThread = nullptr; }},
        {u"ZtToolkit.CreateEvent", [](ZtToolkit *t) { t->CreateEvent = nullptr; }},
        {u"ZtToolkit.CreateLock", [](ZtToolkit *t) { t->CreateLock = nullptr; }},
        {u"ZtToolkit.CreateLog", [](ZtToolkit *t) { t->CreateLog = nullptr; }},
        {u"ZtToolkit.CurrentTask (and DefaultTask)",
         [](ZtToolkit *t) {
             t->CurrentTask = nullptr;
             t->DefaultTask = nullptr;
         }},
        {u"ZtTask.WaitEvents", [](ZtToolkit *t) { t->DefaultTask->WaitEvents = nullptr; }},
        {u"ZtTask.End", [](ZtToolkit *t) { t->DefaultTask->End = nullptr; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        journal->clear();
        zthost::ScriptedToolkit scripted(host.toolkit());
        c.clear(scripted.toolkit());
        ztextent(scripted.toolkit());
        EXPECT_EQ(solvetest::withinSeconds(20, [&] { return solve(g); }), ZT_E_INVALID);
        EXPECT_EQ(scripted.threadRequests(), 0);
        const std::vector<zthost::Entry> told = messages(0x82fff009u);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].text.find(c.name), std::u16string::npos);
        ztextent(host.toolkit());
    }
    zthost::ScriptedToolkit scripted(host.toolkit());
    scripted.toolkit()->CurrentTask = nullptr;
    ztextent(scripted.toolkit());
    EXPECT_EQ(solvetest::withinSeconds(20, [&] { return solve(g); }), 0u);
    EXPECT_EQ(cycles(), (std::vector<Cycle>{{0, 1, 2, 0}}));
    ztextent(host.toolkit());
}

TEST_F(CycleTest, AllocationFailuresAnywhere) {
    Graph *directed = graph(5, {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 4}, {4, 2}, {1, 0}},
                            {ZT_DIRECTED_AT_TAIL, false, false, true});
    Graph *undirected = graph(5, {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 4}, {4, 2}},
                              {ZT_UNDIRECTED, false, false, true});
    for (int32_t mode : {0, 1}) {
        for (Graph *g : {directed, undirected}) {
            setInt(ZT_CYCLES_OPT_MODE, mode);
            ASSERT_EQ(solve(g), 0u);
            const std::vector<Cycle> whole = cycles();
            faultsweep::failEachAllocation(
                host, [&] { return solve(g); },
                [&](int64_t at, uint32_t st) {
                    EXPECT_TRUE(st == 0u || st == ZT_E_NOMEM) << at << ": " << st;
                    int32_t status = 0;
                    EXPECT_EQ(slots().getIntResult(inst, 700, &status), 0u);
                },
                [&](uint32_t st) {
                    EXPECT_EQ(st, 0u);
                    EXPECT_EQ(cycles(), whole);
                });
        }
    }
}

// With the host running jobs inline the search is the same.
TEST_F(InlineCycleTest, InlineWorkerFindsTheSameCycles) {
    allCycles();
    Graph *g = graph(6, solvetest::randomEdges(7, 6, 14, true), {ZT_DIRECTED_AT_TAIL, true, true});
    LiteralSearch ref = literalOf(g);
    ref.run();
    ASSERT_EQ(solve(g), 0u);
    EXPECT_EQ(cycles(), ref.kept);
}

// The stop flag, set before the job starts, ends it at its first reading,
// before the followed adjacency is built: a last node that the copy refuses
// (a degree above its array's room) is never reached.  Without the flag the
// same job meets it.
TEST_F(CycleTest, StopFlagSetAtTheStartEndsTheJobBeforeItsSetUp) {
    Graph *g = graph(4, {{0, 1}, {1, 2}, {2, 0}, {2, 3}}, {ZT_DIRECTED_AT_TAIL});
    const int32_t degree = g->nodes[3]->degree;
    g->nodes[3]->degree = g->nodes[3]->adjCapacity + 1;
    auto *options = static_cast<zt::CycleOptions *>(inst->options);
    Environment *env = envOf(inst);
    uint32_t st = ZT_OK;
    zt::RunTimer *timer = zt::RunTimer_Create(env, &st);
    ASSERT_NE(timer, nullptr);
    zt::RunTimer_Start(timer);
    for (const bool stopped : {true, false}) {
        SCOPED_TRACE(stopped);
        zt::CycleResult *result = zt::CycleResult_Create(env, 4, &st);
        ASSERT_NE(result, nullptr);
        result->work = zt::CycleWork_Create(env, 4, false);
        ASSERT_NE(result->work, nullptr);
        zt::CycleJob job{g, result, options, timer};
        zt::WorkerContext context{};
        context.env = env;
        context.jobData = &job;
        if (stopped) zt::WorkerStop_Set(&context);
        // On a thread of its own, whose task the job's end may close.
        uint32_t answer = 0xDEADu;
        std::thread([&] { answer = zt::GraphCycle_Job(&context); }).join();
        EXPECT_EQ(answer, stopped ? ZT_OK : ZT_E_INVALID);
        if (stopped) {
            EXPECT_EQ(result->status, ZT_CYCLES_STATUS_STOPPED_NONE);
            EXPECT_EQ(result->cycleCount, 0u);
        }
        EXPECT_EQ(zt::CycleResult_Destroy(result), ZT_OK);
    }
    zt::RunTimer_Destroy(timer);
    g->nodes[3]->degree = degree;
}

// With the host running the job inline and a clock that advances one
// second per reading, the job's k-th reading of its clock is the one that
// passes a limit of k - 0.5 s.  A K8 ahead of a long path: the followed
// adjacency and the first split into parts read the clock dozens of times
// before the search of node 0 begins, so a limit passed at the third or the
// twentieth reading ends the job there, with no cycle counted.
class CycleSetupClockTest : public CycleTest {
protected:
    static zthost::Config clock() {
        zthost::Config c;
        c.inlineThreads = true;
        c.deterministicClock = true;
        c.clockStep = 1.0;
        return c;
    }
    CycleSetupClockTest() : CycleTest(clock()) {}
};

TEST_F(CycleSetupClockTest, TimeLimitEndsTheSetUpBeforeTheSearch) {
    constexpr int32_t n = 600000;
    Edges edges;
    for (int32_t a = 0; a < 8; ++a)
        for (int32_t b = 0; b < 8; ++b)
            if (a != b) edges.emplace_back(a, b);
    for (int32_t v = 7; v + 1 < n; ++v) edges.emplace_back(v, v + 1);
    Graph *g = graph(n, edges, {ZT_DIRECTED_AT_TAIL});
    allCycles();
    setInt(ZT_CYCLES_OPT_STORE, 0);
    setInt(ZT_OPT_TIME_MEASURE, 1);
    for (const double limit : {2.5, 19.5}) {
        SCOPED_TRACE(limit);
        setDouble(ZT_OPT_TIME_LIMIT, limit);
        ASSERT_EQ(solve(g), 0u);
        EXPECT_EQ(intResult(700), ZT_CYCLES_STATUS_TIME_LIMIT_NONE);
        EXPECT_EQ(intResult(701), 0);
    }
}

}  // namespace
