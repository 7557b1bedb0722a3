// Cycle enumeration (kind 7, all cycles on the worker thread) beside Boost's
// hawick_circuits (directed) and tiernan_all_cycles (undirected): complete
// digraphs on 9 and 10 nodes, the undirected complete graph on 10 nodes, a
// directed acyclic graph of 1e5 nodes (no cycles: the search must stay
// linear) and a sparse random digraph of 1e5 nodes and 2e5 links, where both
// sides stop after the same number of cycles (counted only: they are long).
// The complete digraphs run twice, counting (option 180 = 0, as Boost's
// visitor does) and keeping the cycles.  Both sides are timed best of several
// runs (at least three, more while they stay within a second): the module
// solves again and again on one instance, the peer runs again and again in
// its child process.  The reported time is the module's best solve;
// counters give the peer's seconds, the ratio module / peer and the cycle
// counts.  A peer that runs past its cap (in a child process) is reported as
// capped and its ratio as an upper bound.
//
// Cycles of bounded length (option 182) on graphs whose every cycle takes
// the search seconds: a random undirected graph of 40 nodes and 79 links,
// the complete digraph K11 and a random digraph of 2000 nodes and 10000
// links, bounds 3 to 6.  Beside them a plain depth-first count of the short
// simple paths that close (no pruning), and networkx's
// simple_cycles(G, length_bound) when python3 finds networkx.
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/hawick_circuits.hpp>
#include <boost/graph/tiernan_all_cycles.hpp>
#include <boost/graph/undirected_graph.hpp>
#include <cstdio>
#include <random>
#include <set>

#include "algorithms/cycles.h"
#include "bench/kind_bench.h"

namespace {

using kindbench::Edges;
using kindbench::gSmall;

Edges complete(int32_t n, bool directed) {
    Edges e;
    for (int32_t a = 0; a < n; ++a)
        for (int32_t b = 0; b < n; ++b)
            if (a != b && (directed || a < b)) e.emplace_back(a, b);
    return e;
}

// Every link goes from a lower to a higher index: no cycle at all.
Edges randomDag(int32_t n, int32_t perNode, uint32_t seed) {
    std::mt19937_64 rng(seed);
    Edges e;
    for (int32_t a = 0; a + 1 < n; ++a) {
        std::set<int32_t> heads;
        const int32_t span = std::min(n - 1 - a, 1000);
        while (static_cast<int32_t>(heads.size()) < std::min(perNode, span))
            heads.insert(a + 1 + static_cast<int32_t>(rng() % static_cast<uint64_t>(span)));
        for (int32_t b : heads) e.emplace_back(a, b);
    }
    return e;
}

Edges randomDigraph(int32_t n, int64_t m, uint32_t seed) {
    std::mt19937_64 rng(seed);
    std::set<std::pair<int32_t, int32_t>> seen;
    Edges e;
    while (static_cast<int64_t>(e.size()) < m) {
        const int32_t a = static_cast<int32_t>(rng() % static_cast<uint64_t>(n));
        const int32_t b = static_cast<int32_t>(rng() % static_cast<uint64_t>(n));
        if (a != b && seen.emplace(a, b).second) e.emplace_back(a, b);
    }
    return e;
}

struct Enough {};

// The best of timed runs of fn, in seconds: at least kLeastRuns of them
// unless they would likely end past capSeconds in all, then more while they
// stay within kSteadySeconds, up to kMostRuns.  Millisecond cases so get
// enough runs for a steady best.
constexpr int kLeastRuns = 3;
constexpr int kMostRuns = 200;
constexpr double kSteadySeconds = 1.0;

double best(double capSeconds, const std::function<void()> &fn) {
    double seconds = 1e300, spent = 0.0;
    for (int k = 0; k < kMostRuns; ++k) {
        const double run = kindbench::timed(fn);
        seconds = std::min(seconds, run);
        spent += run;
        const double budget =
            k + 1 < kLeastRuns ? capSeconds : std::min(capSeconds, kSteadySeconds);
        if (spent + run > budget) break;
    }
    return seconds;
}

struct CountingVisitor {
    int64_t *count;
    int64_t limit;
    size_t shortest;  // shorter circuits are not counted (Tiernan's undirected two-node ones)
    template <typename P, typename G>
    void cycle(const P &p, const G &) {
        if (p.size() >= shortest && ++*count >= limit) throw Enough{};
    }
};

// Boost's count of circuits and its best seconds, capped: -1 seconds when
// the runs took longer than capSeconds (in the child process they run in).
std::pair<double, int64_t> boostCircuits(int32_t n, const Edges &edges, bool undirected,
                                         int64_t limit, int capSeconds) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {-1.0, 0};
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        alarm(static_cast<unsigned>(capSeconds));
        int64_t count = 0;
        double seconds = 0.0;
        if (undirected) {
            boost::undirected_graph<> g;
            std::vector<boost::undirected_graph<>::vertex_descriptor> v;
            for (int32_t i = 0; i < n; ++i) v.push_back(boost::add_vertex(g));
            for (const auto &e : edges) boost::add_edge(v[e.first], v[e.second], g);
            seconds = best(0.8 * capSeconds, [&] {
                count = 0;
                try {
                    boost::tiernan_all_cycles(g, CountingVisitor{&count, limit, 3});
                } catch (const Enough &) {
                }
            });
        } else {
            boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS> g(
                static_cast<size_t>(n));
            for (const auto &e : edges) boost::add_edge(e.first, e.second, g);
            seconds = best(0.8 * capSeconds, [&] {
                count = 0;
                try {
                    boost::hawick_circuits(g, CountingVisitor{&count, limit, 1});
                } catch (const Enough &) {
                }
            });
        }
        const double out[2] = {seconds, static_cast<double>(count)};
        if (write(pipeFds[1], out, sizeof out) != static_cast<ssize_t>(sizeof out)) _exit(1);
        _exit(0);
    }
    close(pipeFds[1]);
    double in[2] = {-1.0, 0.0};
    const bool got = read(pipeFds[0], in, sizeof in) == static_cast<ssize_t>(sizeof in);
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!got) return {-1.0, 0};
    return {in[0], static_cast<int64_t>(in[1])};
}

void run(benchmark::State &state, const std::string &name, int32_t n, const Edges &edges,
         bool undirected, int32_t store, int64_t limit, int capSeconds) {
    kindbench::Session s(ZT_KIND_CYCLES);
    Graph *g = s.graph(n, edges, undirected ? ZT_UNDIRECTED : ZT_DIRECTED_AT_TAIL);
    s.slots().setIntOption(s.inst, ZT_CYCLES_OPT_MODE, 0);
    s.slots().setIntOption(s.inst, ZT_CYCLES_OPT_STORE, static_cast<uint32_t>(store));
    if (limit < INT32_MAX)
        s.slots().setIntOption(s.inst, ZT_OPT_COUNT_LIMIT, static_cast<uint32_t>(limit));
    double mine = 1e300;
    for (auto _ : state) {
        mine = best(1e300, [&] { s.slots().solve(s.inst, g); });
        state.SetIterationTime(mine);
    }
    const int32_t count = s.intResult(ZT_RES_COUNT1);
    auto [peer, peerCount] = boostCircuits(n, edges, undirected, limit, capSeconds);
    if (undirected) peerCount /= 2;  // Tiernan meets every undirected cycle in both directions
    state.counters["cycles"] = count;
    state.counters["status"] = s.intResult(ZT_RES_STATUS);
    state.counters["peer_cycles"] = static_cast<double>(peerCount);
    const std::string peerName = undirected ? "Boost tiernan_all_cycles" : "Boost hawick_circuits";
    if (peer < 0.0) {
        state.counters["peer_capped_s"] = capSeconds;
        state.counters["ratio_below"] = mine / capSeconds;
        // the cap stands for the peer's time: the true ratio is below the one shown
        kindbench::row(name, peerName + ", capped", mine, capSeconds);
    } else {
        state.counters["peer_s"] = peer;
        state.counters["ratio_peer"] = mine / peer;
        kindbench::row(name, peerName, mine, peer);
    }
    if (limit >= INT32_MAX && peer >= 0.0 && peerCount != count)
        state.SkipWithError("cycle counts differ");
}

// The complete digraph K_n, counting (store 0) or keeping the cycles.
void completeDigraph(benchmark::State &state, int32_t n) {
    const auto store = static_cast<int32_t>(state.range(0));
    run(state,
        "complete digraph K" + std::to_string(n) + (store != 0 ? ", cycles kept" : ", count only"),
        n, complete(n, true), false, store, INT32_MAX, 600);
}
void BM_CompleteDigraph9(benchmark::State &state) { completeDigraph(state, gSmall ? 6 : 9); }
void BM_CompleteDigraph10(benchmark::State &state) { completeDigraph(state, gSmall ? 7 : 10); }
void BM_CompleteUndirected10(benchmark::State &state) {
    const int32_t n = gSmall ? 7 : 10;
    run(state, "complete undirected K" + std::to_string(n), n, complete(n, false), true, 1,
        INT32_MAX, 600);
}
void BM_Dag(benchmark::State &state) {
    const int32_t n = gSmall ? 2000 : 100000;
    run(state, "random DAG " + kindbench::sized(n) + ", 3 a node", n, randomDag(n, 3, 11), false, 1,
        INT32_MAX, gSmall ? 10 : 120);
}
void BM_SparseRandomDigraph(benchmark::State &state) {
    const int32_t n = gSmall ? 2000 : 100000;
    const int64_t limit = gSmall ? 1000 : 100000;
    // Counted, not kept: its cycles run to tens of thousands of nodes each.
    run(state,
        "sparse random digraph " + kindbench::sized(n) + "/" + kindbench::sized(2 * int64_t{n}) +
            ", first " + kindbench::sized(limit) + " cycles",
        n, randomDigraph(n, 2 * static_cast<int64_t>(n), 12), false, 0, limit, gSmall ? 10 : 300);
}

// ---- cycles of bounded length

Edges randomUndirected(int32_t n, int64_t m, uint32_t seed) {
    std::mt19937_64 rng(seed);
    std::set<std::pair<int32_t, int32_t>> seen;
    Edges e;
    while (static_cast<int64_t>(e.size()) < m) {
        int32_t a = static_cast<int32_t>(rng() % static_cast<uint64_t>(n));
        int32_t b = static_cast<int32_t>(rng() % static_cast<uint64_t>(n));
        if (a == b) continue;
        if (a > b) std::swap(a, b);
        if (seen.emplace(a, b).second) e.emplace_back(a, b);
    }
    return e;
}

// The cycles of at most bound links by a depth-first walk of every simple
// path from each start among the nodes of higher index; on an undirected
// graph each cycle of three or more links is met twice and two-link ones
// are not cycles.
int64_t walkCount(int32_t n, const Edges &edges, bool undirected, int32_t bound) {
    std::vector<std::vector<int32_t>> adj(static_cast<size_t>(n));
    for (const auto &e : edges) {
        adj[static_cast<size_t>(e.first)].push_back(e.second);
        if (undirected) adj[static_cast<size_t>(e.second)].push_back(e.first);
    }
    std::vector<char> onPath(static_cast<size_t>(n), 0);
    int64_t closed = 0;
    int32_t s = 0;
    std::function<void(int32_t, int32_t)> walk = [&](int32_t v, int32_t k) {
        onPath[static_cast<size_t>(v)] = 1;
        for (int32_t w : adj[static_cast<size_t>(v)]) {
            if (w == s) {
                if (!undirected || k >= 3) ++closed;
            } else if (w > s && k < bound && onPath[static_cast<size_t>(w)] == 0) {
                walk(w, k + 1);
            }
        }
        onPath[static_cast<size_t>(v)] = 0;
    };
    for (s = 0; s < n; ++s) walk(s, 1);
    return undirected ? closed / 2 : closed;
}

// networkx's bounded simple_cycles in a python3 child: its best seconds and
// count, or -1 seconds when python3 or networkx is missing or the cap passed.
std::pair<double, int64_t> networkxCount(int32_t n, const Edges &edges, bool undirected,
                                         int32_t bound, int capSeconds) {
    char path[] = "/tmp/bench_cycles_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return {-1.0, 0};
    FILE *f = fdopen(fd, "w");
    std::fprintf(f, "%d\n", n);
    for (const auto &e : edges) std::fprintf(f, "%d %d\n", e.first, e.second);
    std::fclose(f);
    const std::string script =
        "import sys, time, networkx as nx\n"
        "lines = open(sys.argv[1]).read().split('\\n')\n"
        "G = nx.Graph() if sys.argv[3] == '1' else nx.DiGraph()\n"
        "G.add_nodes_from(range(int(lines[0])))\n"
        "G.add_edges_from(tuple(map(int, l.split())) for l in lines[1:] if l)\n"
        "best, count = 1e300, 0\n"
        "for _ in range(3):\n"
        "    t = time.perf_counter()\n"
        "    count = sum(1 for _ in nx.simple_cycles(G, length_bound=int(sys.argv[2])))\n"
        "    best = min(best, time.perf_counter() - t)\n"
        "    if best > 1.0: break\n"
        "print(best, count)\n";
    char scriptPath[] = "/tmp/bench_cycles_py_XXXXXX";
    const int sfd = mkstemp(scriptPath);
    if (sfd < 0) return {-1.0, 0};
    FILE *sf = fdopen(sfd, "w");
    std::fputs(script.c_str(), sf);
    std::fclose(sf);
    const std::string command = "timeout " + std::to_string(capSeconds) + " python3 " + scriptPath +
                                " " + path + " " + std::to_string(bound) + " " +
                                (undirected ? "1" : "0") + " 2>/dev/null";
    double seconds = -1.0;
    long long count = 0;
    if (FILE *p = popen(command.c_str(), "r")) {
        if (std::fscanf(p, "%lf %lld", &seconds, &count) != 2) seconds = -1.0;
        pclose(p);
    }
    std::remove(path);
    std::remove(scriptPath);
    return {seconds, static_cast<int64_t>(count)};
}

struct BoundedCase {
    const char *name;
    int32_t n;
    Edges edges;
    bool undirected;
};

const BoundedCase &boundedCase(int64_t which) {
    static const BoundedCase cases[] = {
        {"random undirected 40/79", 40, randomUndirected(40, 79, 21), true},
        {"complete digraph K11", 11, complete(11, true), false},
        {"random digraph 2000/10000", 2000, randomDigraph(2000, 10000, 22), false},
    };
    return cases[which];
}

// Arguments: the case, the maximum length.
void BM_BoundedLength(benchmark::State &state) {
    const BoundedCase &c = boundedCase(state.range(0));
    const auto bound = static_cast<int32_t>(state.range(1));
    kindbench::Session s(ZT_KIND_CYCLES);
    Graph *g = s.graph(c.n, c.edges, c.undirected ? ZT_UNDIRECTED : ZT_DIRECTED_AT_TAIL);
    s.slots().setIntOption(s.inst, ZT_CYCLES_OPT_MODE, 0);
    s.slots().setIntOption(s.inst, ZT_CYCLES_OPT_STORE, 0);
    s.slots().setIntOption(s.inst, ZT_CYCLES_OPT_MAX_LENGTH, static_cast<uint32_t>(bound));
    double mine = 1e300;
    for (auto _ : state) {
        // One run when a run takes more than ten seconds.
        mine = best(10.0, [&] { s.slots().solve(s.inst, g); });
        state.SetIterationTime(mine);
    }
    const int32_t count = s.intResult(ZT_RES_COUNT1);
    int64_t walked = 0;
    const double walkSeconds =
        best(10.0, [&] { walked = walkCount(c.n, c.edges, c.undirected, bound); });
    const std::string name = std::string(c.name) + ", at most " + std::to_string(bound) + " links";
    state.counters["cycles"] = count;
    state.counters["status"] = s.intResult(ZT_RES_STATUS);
    state.counters["walk_cycles"] = static_cast<double>(walked);
    state.counters["walk_s"] = walkSeconds;
    state.counters["ratio_walk"] = mine / walkSeconds;
    kindbench::row(name, "depth-first walk of short paths", mine, walkSeconds);
    auto [nx, nxCount] = networkxCount(c.n, c.edges, c.undirected, bound, 120);
    if (nx >= 0.0) {
        state.counters["networkx_s"] = nx;
        state.counters["ratio_networkx"] = mine / nx;
        state.counters["networkx_cycles"] = static_cast<double>(nxCount);
        kindbench::row(name, "networkx simple_cycles(length_bound)", mine, nx);
        if (nxCount != count) state.SkipWithError("cycle counts differ from networkx");
    }
    if (walked != count) state.SkipWithError("cycle counts differ from the walk");
}

}  // namespace

BENCHMARK(BM_BoundedLength)
    ->ArgsProduct({{0}, {3, 5, 6}})
    ->ArgsProduct({{1}, {3, 5}})
    ->ArgsProduct({{2}, {4, 6}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Argument: option 180 (1 keeps the cycles, 0 only counts them).
BENCHMARK(BM_CompleteDigraph9)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompleteDigraph10)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompleteUndirected10)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dag)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SparseRandomDigraph)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) { return kindbench::runMain(argc, argv); }
