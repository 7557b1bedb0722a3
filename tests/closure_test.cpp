// Transitive closure (kind 9) through the entry slots: the small cases, the
// link limit and the interrupt check, direction 2 as directed, specs that
// allow parallel links, the results and the closure graph handle, memory
// failures, and the closure links checked against a literal run of the
// method (the same links in the same order) and against Boost's
// transitive_closure as a set, with the caller's links first and in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/transitive_closure.hpp>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "algorithms/closure.h"
#include "base/sort.h"
#include "tests/support/fault_sweep.h"
#include "tests/support/solve_fixture.h"

namespace {

using solvetest::Edges;
using solvetest::GraphShape;
using Pair = std::pair<int32_t, int32_t>;

constexpr uint32_t kTails = ZT_CLOSURE_RES_TAILS;
constexpr uint32_t kHeads = ZT_CLOSURE_RES_HEADS;
constexpr uint32_t kLimit = ZT_CLOSURE_OPT_LINK_LIMIT;

// The two ends, smaller first.
inline std::pair<int32_t, int32_t> ordered(int32_t a, int32_t b) {
    return a < b ? std::make_pair(a, b) : std::make_pair(b, a);
}

class ClosureTest : public solvetest::SolveTest {
protected:
    ClosureTest() : SolveTest(ZT_KIND_CLOSURE) {}

    // The closure's links in the graph's link order.
    std::vector<Pair> links() {
        const std::vector<int32_t> t = intArray(kTails), h = intArray(kHeads);
        EXPECT_EQ(t.size(), h.size());
        std::vector<Pair> out;
        for (size_t k = 0; k < t.size() && k < h.size(); ++k) out.emplace_back(t[k], h[k]);
        return out;
    }
};

// ---- the method, literally: adjacency arrays sorted by the other end
// (newest first among equals), predecessor lists, tries counted one by one.
// The links it adds go into the closure graph after the caller's, ordered
// by tail and head (undirected: smaller end first).
struct LiteralClosure {
    struct Entry {
        int32_t other, tail;
    };
    std::vector<std::vector<Entry>> adj;
    std::vector<std::vector<int32_t>> preds;
    std::vector<Pair> links;
    std::vector<Pair> added;  // in the order found
    int32_t direction = 0;
    bool parallel = false;
    double limit = 1.7976931348623157e308;
    int32_t status = 0;

    // Graph_AddLink: -1 when parallel links are refused and the tail's array
    // already holds a link to the head.
    bool addLink(int32_t t, int32_t h) {
        auto &at = adj[static_cast<size_t>(t)];
        auto pos = std::lower_bound(at.begin(), at.end(), h,
                                    [](const Entry &e, int32_t key) { return e.other < key; });
        if (!parallel && pos != at.end() && pos->other == h) return false;
        at.insert(pos, Entry{h, t});
        if (direction != 1 && t != h) {
            auto &ah = adj[static_cast<size_t>(h)];
            ah.insert(std::lower_bound(ah.begin(), ah.end(), t,
                                       [](const Entry &e, int32_t key) { return e.other < key; }),
                      Entry{t, t});
        }
        links.emplace_back(t, h);
        return true;
    }
    // An added link, wherever the spec stands on parallel links.
    void insert(int32_t t, int32_t h) {
        const bool was = parallel;
        parallel = true;
        addLink(t, h);
        links.pop_back();
        parallel = was;
    }
    // What the closure graph holds: the caller's links, then the added ones
    // by their ends.
    std::vector<Pair> expected(size_t original) const {
        std::vector<Pair> out(links.begin(), links.begin() + static_cast<int64_t>(original));
        std::vector<Pair> more;
        for (Pair p : added) {
            if (direction == 0 && p.second < p.first) std::swap(p.first, p.second);
            more.push_back(p);
        }
        std::sort(more.begin(), more.end());
        out.insert(out.end(), more.begin(), more.end());
        return out;
    }
    bool exists(int32_t p, int32_t w) const {
        for (const Entry &e : adj[static_cast<size_t>(p)])
            if (e.other == w && (direction == 0 || e.tail == p)) return true;
        return false;
    }
    void run(int32_t n, const Edges &edges) {
        adj.assign(static_cast<size_t>(n), {});
        preds.assign(static_cast<size_t>(n), {});
        for (const auto &e : edges) addLink(e.first, e.second);
        const size_t original = links.size();
        struct Item {
            int32_t degree, index;
        };
        std::vector<Item> order;
        for (int32_t i = 0; i < n; ++i)
            order.push_back({static_cast<int32_t>(adj[static_cast<size_t>(i)].size()), i});
        zt::Sort_QuickSort(order.data(), order.size(), sizeof(Item),
                           [](const void *a, const void *b) {
                               const int32_t x = static_cast<const Item *>(a)->degree,
                                             y = static_cast<const Item *>(b)->degree;
                               return x < y ? -1 : (x > y ? 1 : 0);
                           });
        double count = static_cast<double>(original);
        if (count >= limit) {
            status = 30;
            return;
        }
        for (size_t k = 0; k < original; ++k) {
            preds[static_cast<size_t>(links[k].second)].push_back(links[k].first);
            if (direction == 0)
                preds[static_cast<size_t>(links[k].first)].push_back(links[k].second);
        }
        for (const Item &item : order) {
            const int32_t u = item.index;
            for (size_t i = 0; i < preds[static_cast<size_t>(u)].size(); ++i) {
                const int32_t p = preds[static_cast<size_t>(u)][i];
                for (size_t j = 0; j < adj[static_cast<size_t>(u)].size(); ++j) {
                    const Entry e = adj[static_cast<size_t>(u)][j];
                    if (direction != 0 && e.tail != u) continue;
                    count += 1.0;
                    if (count >= limit) {
                        status = 30;
                        return;
                    }
                    const int32_t w = e.other;
                    if (exists(p, w)) continue;
                    insert(p, w);
                    added.emplace_back(p, w);
                    preds[static_cast<size_t>(w)].push_back(p);
                    if (direction == 0) preds[static_cast<size_t>(p)].push_back(w);
                }
            }
        }
    }
};

// Pairs (p, w) with a path of one or more links from p to w.
std::set<Pair> reachable(int32_t n, const Edges &edges, bool undirected) {
    std::vector<std::vector<int32_t>> out(static_cast<size_t>(n));
    for (const auto &e : edges) {
        out[static_cast<size_t>(e.first)].push_back(e.second);
        if (undirected) out[static_cast<size_t>(e.second)].push_back(e.first);
    }
    std::set<Pair> pairs;
    for (int32_t s = 0; s < n; ++s) {
        std::vector<char> seen(static_cast<size_t>(n), 0);
        std::vector<int32_t> stack(out[static_cast<size_t>(s)].begin(),
                                   out[static_cast<size_t>(s)].end());
        while (!stack.empty()) {
            const int32_t v = stack.back();
            stack.pop_back();
            if (seen[static_cast<size_t>(v)]) continue;
            seen[static_cast<size_t>(v)] = 1;
            pairs.emplace(s, v);
            for (int32_t w : out[static_cast<size_t>(v)]) stack.push_back(w);
        }
    }
    return pairs;
}

std::set<Pair> boostClosure(int32_t n, const Edges &edges, bool undirected) {
    using G = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS>;
    G g(static_cast<size_t>(n)), tc;
    for (const auto &e : edges) {
        boost::add_edge(static_cast<size_t>(e.first), static_cast<size_t>(e.second), g);
        if (undirected)
            boost::add_edge(static_cast<size_t>(e.second), static_cast<size_t>(e.first), g);
    }
    boost::transitive_closure(g, tc);
    std::set<Pair> out;
    for (auto [it, end] = boost::edges(tc); it != end; ++it)
        out.emplace(static_cast<int32_t>(boost::source(*it, tc)),
                    static_cast<int32_t>(boost::target(*it, tc)));
    return out;
}

int32_t stopAtOnce(void *) { return 1; }

// ---- small cases ---------------------------------------------------------------------------

TEST_F(ClosureTest, SmallCases) {
    struct Case {
        const char *what;
        int32_t n;
        Edges edges;
        int32_t direction;
        std::vector<Pair> expected;
    } cases[] = {
        {"directed path", 3, {{0, 1}, {1, 2}}, ZT_DIRECTED_AT_TAIL, {{0, 1}, {1, 2}, {0, 2}}},
        {"directed two-cycle",
         2,
         {{0, 1}, {1, 0}},
         ZT_DIRECTED_AT_TAIL,
         {{0, 1}, {1, 0}, {1, 1}, {0, 0}}},
        {"undirected path",
         3,
         {{0, 1}, {1, 2}},
         ZT_UNDIRECTED,
         {{0, 1}, {1, 2}, {0, 0}, {0, 2}, {2, 0}, {2, 2}, {1, 1}}},
        {"no links", 3, {}, ZT_UNDIRECTED, {}},
        // Listed at both ends, directed all the same: nothing reaches 0.
        {"direction 2 path", 3, {{0, 1}, {1, 2}}, ZT_DIRECTED_AT_BOTH, {{0, 1}, {1, 2}, {0, 2}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(solve(graph(c.n, c.edges, {c.direction})), 0u);
        EXPECT_EQ(intResult(700), 0);
        std::vector<Pair> got = links();
        // The method's own order for these; the undirected set is what counts there.
        if (c.direction == ZT_UNDIRECTED) {
            std::set<Pair> a, b;
            for (const Pair &p : got) a.insert(ordered(p.first, p.second));
            for (const Pair &p : c.expected) b.insert(ordered(p.first, p.second));
            EXPECT_EQ(a, b);
            EXPECT_EQ(got.size(), b.size());
        } else {
            EXPECT_EQ(std::set<Pair>(got.begin(), got.end()),
                      std::set<Pair>(c.expected.begin(), c.expected.end()));
            EXPECT_EQ(got.size(), c.expected.size());
        }
        EXPECT_TRUE(std::equal(c.edges.begin(), c.edges.end(), got.begin()));
    }
}

// Listed at both ends with parallel links refused, the store refuses a -> b
// where b -> a exists: the closure still holds every pair, and its graph
// keeps the caller's rule.
TEST_F(ClosureTest, BothEndsRefusingParallelLinksGetsEveryPair) {
    const Edges cycle{{0, 1}, {1, 2}, {2, 0}};
    ASSERT_EQ(solve(graph(3, cycle, {ZT_DIRECTED_AT_BOTH, true, false})), 0u);
    EXPECT_EQ(intResult(700), 0);
    LiteralClosure ref;
    ref.direction = ZT_DIRECTED_AT_BOTH;
    ref.run(3, cycle);
    const std::vector<Pair> got = links();
    EXPECT_EQ(got.size(), 9u);
    EXPECT_EQ(std::set<Pair>(got.begin(), got.end()), reachable(3, cycle, false));
    EXPECT_EQ(got, ref.expected(cycle.size()));
    uint32_t st = 1;
    auto *closure = static_cast<Graph *>(slots().getResultHandle(inst, ZT_RES_CLOSURE_GRAPH, &st));
    ASSERT_NE(closure, nullptr);
    EXPECT_EQ(closure->spec->allowParallel, 0);
}

TEST_F(ClosureTest, OptionsThroughTheSpanningTreeOperations) {
    uint32_t v = 7;
    EXPECT_EQ(slots().getIntOption(inst, ZT_OPT_LOG_LEVEL, &v), 0u);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(slots().setIntOption(inst, ZT_OPT_LOG_LEVEL, 2), 0u);
    EXPECT_EQ(slots().getIntOption(inst, ZT_OPT_LOG_LEVEL, &v), 0u);
    EXPECT_EQ(v, 2u);
    EXPECT_EQ(slots().getIntOption(inst, 106, &v), ZT_E_INVALID);
    double d = 0.0;
    EXPECT_EQ(slots().getDoubleOption(inst, kLimit, &d), 0u);
    EXPECT_EQ(d, 1.7976931348623157e308);
    EXPECT_EQ(slots().setDoubleOption(inst, 300, 1.0), ZT_E_INVALID);
    setDouble(kLimit, 5.0);
    EXPECT_EQ(slots().resetOptions(inst), 0u);
    EXPECT_EQ(slots().getDoubleOption(inst, kLimit, &d), 0u);
    EXPECT_EQ(d, 1.7976931348623157e308);
    uint32_t st = 0;
    EXPECT_EQ(slots().instanceClone(ext, inst, &st), nullptr);
    EXPECT_EQ(st, ZT_E_INVALID);
}

TEST_F(ClosureTest, LinkLimit) {
    const Edges path{{0, 1}, {1, 2}, {2, 3}, {3, 4}};
    Graph *g = graph(5, path, {ZT_DIRECTED_AT_TAIL});
    setDouble(kLimit, 4.0);  // at the caller's link count
    ASSERT_EQ(solve(g), 0u);
    EXPECT_EQ(intResult(700), 30);
    EXPECT_EQ(links().size(), 4u);
    for (double limit : {5.0, 6.0, 7.5, 9.0, 12.0, 40.0}) {
        SCOPED_TRACE(limit);
        setDouble(kLimit, limit);
        ASSERT_EQ(solve(g), 0u);
        LiteralClosure ref;
        ref.direction = 1;
        ref.limit = limit;
        ref.run(5, path);
        EXPECT_EQ(intResult(700), ref.status);
        if (ref.status == 30) {
            EXPECT_LT(static_cast<double>(links().size()), limit);
        }
        EXPECT_EQ(links(), ref.expected(path.size()));
    }
}

TEST_F(ClosureTest, InterruptBeforeAnyLink) {
    ASSERT_EQ(slots().setInterruptCheck(inst, nullptr, stopAtOnce), 0u);
    ASSERT_EQ(solve(graph(3, {{0, 1}, {1, 2}}, {ZT_DIRECTED_AT_TAIL})), 0u);
    EXPECT_EQ(intResult(700), 7);
    EXPECT_EQ(links().size(), 2u);
    EXPECT_EQ(countMessages(0x82fff0dau), 1);
    EXPECT_EQ(severityOf(0x82fff0dau), ZT_SEV_WARNING);
}

int32_t stopCalls = 0;
int32_t stopAtCall = 0;  // the check answers 1 from this call on; 0 never
int32_t stopFromCall(void *) { return ++stopCalls >= stopAtCall && stopAtCall > 0 ? 1 : 0; }

// A chain of n nodes: its closure is every pair down the chain, two million
// links that the run finds in n readings of the check, one per
// intermediate.  The closure graph's build reads it too, and a stop at its
// last reading leaves that graph without the links of the batches after it.
TEST_F(ClosureTest, InterruptReachesTheBuildOfTheClosureGraph) {
    const int32_t n = 2000;
    Edges chain;
    for (int32_t v = 1; v < n; ++v) chain.emplace_back(v - 1, v);
    Graph *g = graph(n, chain, {ZT_DIRECTED_AT_TAIL});
    const size_t closed = static_cast<size_t>(n) * (n - 1) / 2;
    ASSERT_EQ(slots().setInterruptCheck(inst, nullptr, stopFromCall), 0u);
    stopAtCall = 0;
    stopCalls = 0;
    ASSERT_EQ(solve(g), 0u);
    ASSERT_EQ(intResult(700), 0);
    ASSERT_EQ(links().size(), closed);
    const int32_t calls = stopCalls;
    EXPECT_GT(calls, n);

    stopAtCall = calls;
    stopCalls = 0;
    journal->clear();
    ASSERT_EQ(solve(g), 0u);
    EXPECT_EQ(intResult(700), 7);
    EXPECT_EQ(countMessages(0x82fff0dau), 1);
    EXPECT_LT(links().size(), closed);
    EXPECT_GE(links().size(), chain.size());
}

// A spec that allows parallel links cannot make the closure grow forever:
// a link is added only when none from p to w exists.
TEST_F(ClosureTest, ParallelLinksAllowedStillEnds) {
    for (int32_t direction : {0, 1, 2}) {
        SCOPED_TRACE(direction);
        const Edges edges{{0, 1}, {1, 2}, {2, 0}, {1, 2}};
        ASSERT_EQ(solve(graph(3, edges, {direction, true, true})), 0u);
        EXPECT_EQ(intResult(700), 0);
        std::vector<Pair> got = links();
        std::set<Pair> distinct;
        for (size_t k = edges.size(); k < got.size(); ++k) {
            Pair p = got[k];
            if (direction == 0) p = ordered(p.first, p.second);
            EXPECT_TRUE(distinct.insert(p).second) << p.first << " " << p.second;
        }
    }
}

TEST_F(ClosureTest, ResultsAndTheClosureGraph) {
    setInt(ZT_OPT_LOG_LEVEL, 2);
    EXPECT_EQ(slots().setLineWidth(inst, 20), 0u);
    Graph *g = graph(3, {{0, 1}, {1, 2}}, {ZT_DIRECTED_AT_TAIL});
    ASSERT_EQ(solve(g), 0u);
    EXPECT_EQ(countMessages(0x82fff385u), 1);
    EXPECT_EQ(countMessages(0x82fff386u), 1);
    EXPECT_EQ(countMessages(0x82fff002u), 2);
    uint32_t st = 1;
    auto *closure = static_cast<Graph *>(slots().getResultHandle(inst, ZT_RES_CLOSURE_GRAPH, &st));
    ASSERT_EQ(st, 0u);
    ASSERT_NE(closure, nullptr);
    EXPECT_EQ(Graph_LinkCount(closure), 3);
    EXPECT_EQ(closure->env, inst->priv->env);  // the instance's, not the caller's
    EXPECT_NE(Graph_FindLink(closure, 0, 2, &st), nullptr);
    EXPECT_EQ(g->spec->rejectSelfLoops, 1);  // given back after the copy
    EXPECT_EQ(slots().getResultHandle(inst, 1701, &st), nullptr);
    EXPECT_EQ(st, ZT_E_INVALID);
    int32_t buf[3];
    EXPECT_EQ(slots().getIntArray(inst, kTails, 2, buf), ZT_E_INVALID);
    EXPECT_EQ(slots().getIntArray(inst, 1102, 3, buf), ZT_E_INVALID);
    double d = -1.0;
    EXPECT_EQ(slots().getDoubleResult(inst, 901, &d), 0u);
    EXPECT_GE(d, 0.0);
}

// The closure graph lives in the instance's pool: a caller that frees its
// graph's pool first can still read the result, solve again on another
// graph (which frees the old result) and destroy the instance.
TEST_F(ClosureTest, ResultOutlivesTheCallersGraphPool) {
    Environment callerEnv{};
    callerEnv.pool = host.createPool("closure_caller_graphs");
    uint32_t st = 1;
    GraphSpec *spec = GraphSpec_Create(&callerEnv, &st);
    ASSERT_NE(spec, nullptr);
    spec->direction = ZT_DIRECTED_AT_TAIL;
    Graph *g = Graph_Create(spec, 3, &st);
    ASSERT_NE(g, nullptr);
    Graph_AddLink(g, 0, 1, &st);
    Graph_AddLink(g, 1, 2, &st);
    ASSERT_EQ(solve(g), 0u);
    ASSERT_EQ(intResult(ZT_RES_STATUS), ZT_CLOSURE_STATUS_DONE);
    auto *closure = static_cast<Graph *>(slots().getResultHandle(inst, ZT_RES_CLOSURE_GRAPH, &st));
    ASSERT_NE(closure, nullptr);
    ASSERT_EQ(closure->env, inst->priv->env);
    callerEnv.pool->Destroy(callerEnv.pool);

    EXPECT_EQ(links(), (std::vector<Pair>{{0, 1}, {1, 2}, {0, 2}}));
    ASSERT_EQ(solve(graph(2, {{1, 0}}, {ZT_DIRECTED_AT_TAIL})), 0u);
    EXPECT_EQ(links(), (std::vector<Pair>{{1, 0}}));
}

// Every allocation failing in turn: a failed copy leaves no closure graph,
// and then 1100 and 1101 answer 0x803fc003.
TEST_F(ClosureTest, AllocationFailuresAnywhere) {
    for (int32_t direction : {ZT_DIRECTED_AT_TAIL, ZT_DIRECTED_AT_BOTH}) {
        SCOPED_TRACE(direction);
        Graph *g = graph(6, {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 4}, {4, 5}}, {direction});
        ASSERT_EQ(solve(g), 0u);
        const std::vector<Pair> whole = links();
        bool sawNoGraph = false;
        faultsweep::failEachAllocation(
            host, [&] { return solve(g); },
            [&](int64_t at, uint32_t st) {
                EXPECT_EQ(st, ZT_E_NOMEM) << at;
                int32_t status = 0;
                EXPECT_EQ(slots().getIntResult(inst, 700, &status), 0u);
                uint32_t handleStatus = 1;
                if (slots().getResultHandle(inst, ZT_RES_CLOSURE_GRAPH, &handleStatus) == nullptr &&
                    status == -2) {
                    sawNoGraph = true;
                    int32_t buf[64];
                    EXPECT_EQ(slots().getIntArray(inst, kTails, 64, buf), ZT_E_INVALID);
                    uint64_t n = 9;
                    EXPECT_EQ(slots().getResultCount(inst, kHeads, &n), 0u);
                    EXPECT_EQ(n, 0u);
                } else {
                    EXPECT_TRUE(status == -2 || status == -1) << at;
                }
            },
            [&](uint32_t st) {
                EXPECT_EQ(st, 0u);
                EXPECT_EQ(links(), whole);
            });
        EXPECT_TRUE(sawNoGraph);
    }
}

// ---- against the literal method and Boost --------------------------------------------------

TEST_F(ClosureTest, SameLinksAsTheLiteralMethod) {
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        const int32_t direction = static_cast<int32_t>(seed % 3);
        const bool parallel = seed % 4 == 0;
        const int32_t n = 4 + static_cast<int32_t>(seed % 9);
        const int32_t m = n / 2 + static_cast<int32_t>(seed % 6);
        const Edges edges = solvetest::randomEdges(seed, n, m, true);
        Graph *g = graph(n, edges, {direction, true, parallel});
        // The caller's links as the graph holds them (refused repeats dropped).
        Edges held;
        Graph_ForEachLink(
            g, [&](const GraphLink *l) { held.emplace_back(l->tail->index, l->head->index); });
        LiteralClosure ref;
        ref.direction = direction;
        ref.parallel = parallel;
        if (seed % 5 == 0) ref.limit = static_cast<double>(held.size()) + 3 + seed % 11;
        ref.run(n, held);
        setDouble(kLimit, ref.limit);
        ASSERT_EQ(solve(g), 0u);
        EXPECT_EQ(intResult(700), ref.status);
        EXPECT_EQ(links(), ref.expected(held.size()));
    }
}

TEST_F(ClosureTest, MatchesBoostTransitiveClosure) {
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(seed);
        const bool undirected = seed % 3 == 0;
        const int32_t n = 20 + static_cast<int32_t>(seed % 30);
        const int32_t m = undirected ? n / 2 : n + static_cast<int32_t>(seed % 10);
        const Edges edges = solvetest::randomEdges(seed, n, m, false);
        Graph *g = graph(n, edges, {undirected ? ZT_UNDIRECTED : ZT_DIRECTED_AT_TAIL, false, true});
        ASSERT_EQ(solve(g), 0u);
        const std::vector<Pair> got = links();
        ASSERT_GE(got.size(), edges.size());
        EXPECT_TRUE(std::equal(edges.begin(), edges.end(), got.begin()));  // first and in order
        std::set<Pair> mine;
        for (size_t k = 0; k < got.size(); ++k) {
            mine.insert(got[k]);
            if (undirected) mine.emplace(got[k].second, got[k].first);
        }
        // Boost for every pair of distinct nodes, a plain search for the self-loops.
        std::set<Pair> boost = boostClosure(n, edges, undirected), want;
        for (const Pair &p : boost)
            if (p.first != p.second) want.insert(p);
        for (const Pair &p : reachable(n, edges, undirected))
            if (p.first == p.second) want.insert(p);
        EXPECT_EQ(mine, want);
        // Nothing twice beyond the caller's own repeats.
        std::set<Pair> added;
        for (size_t k = edges.size(); k < got.size(); ++k)
            EXPECT_TRUE(
                added.insert(undirected ? ordered(got[k].first, got[k].second) : got[k]).second);
    }
}

// The closure graph is the graph that adding its links one by one makes:
// creation indices and every adjacency array included (the links the run
// finds are handed to the graph store in sorted batches).
TEST_F(ClosureTest, ClosureGraphIsTheOneAddingItsLinksOneByOneMakes) {
    auto make = [&](int32_t n, int32_t direction, bool parallel, bool loops) {
        uint32_t st = 1;
        GraphSpec *spec = GraphSpec_Create(&graphEnv, &st);
        specs.push_back(spec);
        spec->direction = direction;
        spec->allowParallel = parallel ? 1 : 0;
        spec->rejectSelfLoops = loops ? 0 : 1;
        spec->linkIndex = 1;
        Graph *g = Graph_Create(spec, n, &st);
        graphs.push_back(g);
        return g;
    };
    // Links as (tail, head, index) in link order, then every adjacency
    // array as link positions.
    auto shape = [](const Graph *g) {
        std::vector<std::vector<int64_t>> out;
        std::vector<const GraphLink *> order;
        Graph_ForEachLink(g, [&](const GraphLink *l) {
            order.push_back(l);
            out.push_back({l->tail->index, l->head->index, GraphLink_Index(l, g)});
        });
        for (int32_t i = 0; i < Graph_NodeCount(g); ++i) {
            const GraphNode *node = Graph_GetNode(g, i);
            std::vector<int64_t> entries;
            for (int32_t k = 0; k < node->degree; ++k)
                entries.push_back(std::find(order.begin(), order.end(), node->adjacency[k]) -
                                  order.begin());
            out.push_back(entries);
        }
        return out;
    };
    for (uint32_t seed = 1; seed <= 36; ++seed) {
        SCOPED_TRACE(seed);
        const int32_t direction = static_cast<int32_t>(seed % 3);
        const bool parallel = seed % 4 == 0;
        const int32_t n = 8 + static_cast<int32_t>(seed % 23);
        const Edges edges =
            solvetest::randomEdges(seed, n, n + static_cast<int32_t>(seed % 7), true);
        Graph *g = make(n, direction, parallel, seed % 2 == 0);
        uint32_t st = 0;
        for (const auto &e : edges) Graph_AddLink(g, e.first, e.second, &st);
        setDouble(kLimit,
                  seed % 5 == 0 ? static_cast<double>(Graph_LinkCount(g)) + 4 + seed : 1e300);
        ASSERT_EQ(solve(g), 0u);
        auto *closure =
            static_cast<Graph *>(slots().getResultHandle(inst, ZT_RES_CLOSURE_GRAPH, &st));
        ASSERT_NE(closure, nullptr);
        // Listed at both ends, one by one would refuse a link whose reverse
        // the graph holds.
        Graph *ref = make(n, direction, parallel || direction == ZT_DIRECTED_AT_BOTH, true);
        for (const Pair &p : links()) {
            Graph_AddLink(ref, p.first, p.second, &st);
            ASSERT_EQ(st, 0u) << p.first << " " << p.second;
        }
        EXPECT_EQ(shape(closure), shape(ref));
    }
}

// Beyond the size of the bit rows each try searches the adjacency arrays.
TEST_F(ClosureTest, LargeSparseGraphMatchesTheLiteralMethod) {
    const int32_t n = 30000;
    Edges edges;
    for (int32_t i = 0; i + 1 < n; ++i)
        if (i % 5 != 4) edges.emplace_back(i, i + 1);
    edges.emplace_back(3, 0);
    edges.emplace_back(29999, 29995);
    for (int32_t direction : {0, 1}) {
        SCOPED_TRACE(direction);
        LiteralClosure ref;
        ref.direction = direction;
        ref.run(n, edges);
        ASSERT_EQ(solve(graph(n, edges, {direction})), 0u);
        EXPECT_EQ(intResult(700), 0);
        EXPECT_EQ(links(), ref.expected(edges.size()));
    }
}

// Past the size of bit rows from the start the run begins on the hash set
// and moves to bit rows once the closure found pays for them: a cycle of
// 1,400 nodes closes into 1.96 million links, well past that point.
TEST_F(ClosureTest, PastTheBitRowsTheClosureMovesToThemAndMatchesBoost) {
    const int32_t n = 24000, cycle = 1400;
    Edges edges;
    for (int32_t i = 0; i < cycle; ++i) edges.emplace_back(i, (i + 1) % cycle);
    for (int32_t i = cycle; i + 1 < n; i += 2) edges.emplace_back(i, i + 1);
    edges.emplace_back(cycle, 0);
    ASSERT_EQ(solve(graph(n, edges, {ZT_DIRECTED_AT_TAIL})), 0u);
    EXPECT_EQ(intResult(700), 0);
    // The caller's links, then the added ones by tail and head.
    std::vector<Pair> want(edges.begin(), edges.end());
    const std::set<Pair> given(edges.begin(), edges.end());
    for (const Pair &p : boostClosure(n, edges, false))
        if (given.count(p) == 0) want.push_back(p);
    std::sort(want.begin() + static_cast<int64_t>(edges.size()), want.end());
    EXPECT_EQ(links(), want);
}

}  // namespace
