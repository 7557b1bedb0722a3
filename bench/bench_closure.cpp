// Transitive closure (kind 9) beside Boost's transitive_closure: a random
// directed acyclic graph of 2000 nodes and 8000 links, a random digraph of
// 2000 nodes and 4000 links, random digraphs on either side of the size up
// to which the bit rows are made from the start (23,000 and 24,000 nodes)
// and an undirected graph of 1000 nodes and 2000 links (given to Boost as a
// digraph with both directions).  The reported
// time is the module's solve; counters give Boost's seconds, the ratio
// module / Boost, the closure sizes (Boost counts an undirected link in both
// directions) and the peak memory each run adds (in MiB, each measured in a
// child process).
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/transitive_closure.hpp>
#include <random>
#include <set>

#include "algorithms/closure.h"
#include "bench/kind_bench.h"

namespace {

using kindbench::Edges;
using kindbench::gSmall;

Edges randomEdges(int32_t n, int32_t m, bool acyclic, bool undirected, uint32_t seed) {
    std::mt19937_64 rng(seed);
    std::set<std::pair<int32_t, int32_t>> seen;
    Edges e;
    while (static_cast<int32_t>(e.size()) < m) {
        int32_t a = static_cast<int32_t>(rng() % static_cast<uint64_t>(n));
        int32_t b = static_cast<int32_t>(rng() % static_cast<uint64_t>(n));
        if (a == b) continue;
        if ((acyclic || undirected) && a > b) std::swap(a, b);
        if (seen.emplace(a, b).second) e.emplace_back(a, b);
    }
    return e;
}

using BoostGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS>;

BoostGraph boostGraph(int32_t n, const Edges &edges, bool undirected) {
    BoostGraph g(static_cast<size_t>(n));
    for (const auto &e : edges) {
        boost::add_edge(e.first, e.second, g);
        if (undirected) boost::add_edge(e.second, e.first, g);
    }
    return g;
}

void run(benchmark::State &state, const std::string &kind, int32_t n, const Edges &edges,
         bool undirected) {
    kindbench::Session s(ZT_KIND_CLOSURE, 0);
    Graph *g = s.graph(n, edges, undirected ? ZT_UNDIRECTED : ZT_DIRECTED_AT_TAIL);
    const BoostGraph bg = boostGraph(n, edges, undirected);

    // Peak memory first, while the instance holds no result: one run of
    // each in a child process.
    const double mineMiB = kindbench::peakExtraMiB([&] { s.slots().solve(s.inst, g); });
    const double peerMiB = kindbench::peakExtraMiB([&] {
        BoostGraph tc;
        boost::transitive_closure(bg, tc);
    });
    double mine = 0.0;
    for (auto _ : state) {
        mine = kindbench::timed([&] { s.slots().solve(s.inst, g); });
        state.SetIterationTime(mine);
    }
    uint64_t links = 0;
    s.slots().getResultCount(s.inst, ZT_CLOSURE_RES_TAILS, &links);
    size_t peerLinks = 0;
    const double peer = kindbench::timed([&] {
        BoostGraph tc;
        boost::transitive_closure(bg, tc);
        peerLinks = boost::num_edges(tc);
    });
    state.counters["links"] = static_cast<double>(links);
    state.counters["peer_links"] = static_cast<double>(peerLinks);
    state.counters["peer_s"] = peer;
    state.counters["ratio_peer"] = mine / peer;
    state.counters["MiB"] = mineMiB;
    state.counters["peer_MiB"] = peerMiB;
    state.counters["status"] = s.intResult(ZT_RES_STATUS);
    kindbench::row(kind + " " + std::to_string(n) + "/" + std::to_string(edges.size()),
                   "Boost transitive_closure", mine, peer);
}

void BM_RandomDag(benchmark::State &state) {
    const int32_t n = gSmall ? 200 : 2000;
    run(state, "random DAG", n, randomEdges(n, 4 * n, true, false, 21), false);
}
void BM_RandomDigraph(benchmark::State &state) {
    const int32_t n = gSmall ? 200 : 2000;
    run(state, "random digraph", n, randomEdges(n, 2 * n, false, false, 22), false);
}
// Random digraphs on either side of the size up to which the bit rows are
// made from the start (23,170 nodes): past it the run takes them once the
// closure found pays for them.  Compare the seconds per closure link.  With
// a tenth more links than nodes the closures run to millions of links, so
// the larger row does reach the move to bit rows.
void BM_AroundBitRows(benchmark::State &state) {
    const auto n = static_cast<int32_t>(gSmall ? state.range(0) / 10 : state.range(0));
    run(state, "random digraph", n, randomEdges(n, n + n / 10, false, false, 24), false);
}
void BM_Undirected(benchmark::State &state) {
    const int32_t n = gSmall ? 100 : 1000;
    run(state, "undirected", n, randomEdges(n, 2 * n, false, true, 23), true);
}

}  // namespace

BENCHMARK(BM_RandomDag)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RandomDigraph)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AroundBitRows)
    ->Arg(23000)
    ->Arg(24000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Undirected)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) { return kindbench::runMain(argc, argv); }
