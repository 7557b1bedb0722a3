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
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/hawick_circuits.hpp>
#include <boost/graph/tiernan_all_cycles.hpp>
#include <boost/graph/undirected_graph.hpp>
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

}  // namespace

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
