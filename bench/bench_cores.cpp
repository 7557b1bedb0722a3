// Core decomposition (kind 12) beside igraph's igraph_coreness: an
// undirected preferential-attachment graph of 1e6 nodes and 1e7 links, a
// directed one (each link pointing either way) in both modes, and a directed
// hub whose centre has in-degree 1e5.  Each side is timed best of three
// runs on the same graph (igraph's for mode 3 the in and out passes
// together); counters give igraph's seconds, the ratio module / igraph and
// the largest core numbers.  Core numbers are compared with igraph's.
#include <igraph.h>

#include <algorithm>
#include <random>

#include "algorithms/cores.h"
#include "bench/kind_bench.h"

namespace {

using kindbench::Edges;
using kindbench::gSmall;

// Each new node links to m earlier nodes chosen with probability
// proportional to their degree (repeats allowed, no self-loops).  With
// flip, each link points either way with equal odds (else the new node is
// the tail, and a directed graph would have no cycle and only 0 cores).
Edges preferentialAttachment(int32_t n, int32_t m, uint32_t seed, bool flip) {
    std::mt19937_64 rng(seed);
    Edges edges;
    edges.reserve(static_cast<size_t>(n) * static_cast<size_t>(m));
    std::vector<int32_t> ends;
    ends.reserve(2 * static_cast<size_t>(n) * static_cast<size_t>(m));
    ends.push_back(0);
    for (int32_t v = 1; v < n; ++v) {
        for (int32_t k = 0; k < m; ++k) {
            const int32_t u = ends[rng() % ends.size()];
            if (flip && (rng() & 1u) != 0) edges.emplace_back(u, v);
            else edges.emplace_back(v, u);
            ends.push_back(u);
        }
        for (int32_t k = 0; k < m; ++k) ends.push_back(v);
    }
    return edges;
}

// Every leaf points at the centre 0; the leaves form a sparse random digraph.
Edges hub(int32_t leaves, uint32_t seed) {
    std::mt19937_64 rng(seed);
    Edges edges;
    for (int32_t v = 1; v <= leaves; ++v) {
        edges.emplace_back(v, 0);
        for (int k = 0; k < 3; ++k) {
            const int32_t u = 1 + static_cast<int32_t>(rng() % static_cast<uint64_t>(leaves));
            if (u != v) edges.emplace_back(v, u);
        }
    }
    return edges;
}

struct Peer {
    igraph_vector_int_t ev;
    igraph_t g;
    Peer(int32_t n, const Edges &edges, bool directed) {
        igraph_vector_int_init(&ev, static_cast<igraph_integer_t>(2 * edges.size()));
        for (size_t k = 0; k < edges.size(); ++k) {
            VECTOR(ev)[2 * k] = edges[k].first;
            VECTOR(ev)[2 * k + 1] = edges[k].second;
        }
        igraph_create(&g, &ev, n, directed ? IGRAPH_DIRECTED : IGRAPH_UNDIRECTED);
    }
    ~Peer() {
        igraph_destroy(&g);
        igraph_vector_int_destroy(&ev);
    }
    // The best seconds of `runs` calls of igraph_coreness, each into a
    // fresh vector; the core numbers go to out.
    double cores(igraph_neimode_t mode, int runs, std::vector<int32_t> &out) {
        double best = 1e300;
        for (int k = 0; k < runs; ++k) {
            igraph_vector_int_t c;
            igraph_vector_int_init(&c, 0);
            best = std::min(best, kindbench::timed([&] { igraph_coreness(&g, &c, mode); }));
            out.assign(static_cast<size_t>(igraph_vector_int_size(&c)), 0);
            for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<int32_t>(VECTOR(c)[i]);
            igraph_vector_int_destroy(&c);
        }
        return best;
    }
};

std::vector<int32_t> array(kindbench::Session &s, uint32_t id) {
    uint64_t n = 0;
    s.slots().getResultCount(s.inst, id, &n);
    std::vector<int32_t> out(n);
    if (n > 0) s.slots().getIntArray(s.inst, id, n, out.data());
    return out;
}

void run(benchmark::State &state, const std::string &name, int32_t n, const Edges &edges,
         bool directed, int32_t mode) {
    kindbench::Session s(ZT_KIND_CORES);
    // Parallel links are kept: they count in both peers' degrees.
    Graph *g = s.graph(n, edges, directed ? ZT_DIRECTED_AT_TAIL : ZT_UNDIRECTED, true);
    s.slots().setIntOption(s.inst, ZT_CORES_OPT_MODE, static_cast<uint32_t>(mode));
    // Both sides best of the benchmark's iterations, each run of the module
    // after the result of the one before it is freed, as each of igraph's.
    double mine = 1e300;
    for (auto _ : state) {
        const double t = kindbench::timed([&] { s.slots().solve(s.inst, g); });
        state.SetIterationTime(t);
        mine = std::min(mine, t);
    }
    const int runs = static_cast<int>(state.iterations());
    Peer peer(n, edges, directed);
    double peerSeconds = 0.0;
    bool same = true;
    std::vector<int32_t> want;
    if (!directed) {
        peerSeconds = peer.cores(IGRAPH_ALL, runs, want);
        same = array(s, ZT_CORES_RES_OUT) == want;
    } else {
        if (mode == zt::kCoreModeIn || mode == zt::kCoreModeBoth) {
            peerSeconds += peer.cores(IGRAPH_IN, runs, want);
            same = same && array(s, ZT_CORES_RES_IN) == want;
        }
        if (mode == zt::kCoreModeOut || mode == zt::kCoreModeBoth) {
            peerSeconds += peer.cores(IGRAPH_OUT, runs, want);
            same = same && array(s, ZT_CORES_RES_OUT) == want;
        }
    }
    state.counters["peer_s"] = peerSeconds;
    state.counters["ratio_peer"] = mine / peerSeconds;
    state.counters["max_out"] = s.intResult(ZT_RES_COUNT1);
    state.counters["max_in"] = s.intResult(ZT_RES_COUNT2);
    kindbench::row(name, "igraph_coreness", mine, peerSeconds);
    if (!same) state.SkipWithError("core numbers differ from igraph's");
}

void BM_UndirectedPreferential(benchmark::State &state) {
    const int32_t n = gSmall ? 10000 : 1000000;
    run(state, "undirected preferential " + kindbench::sized(n) + ", m = 10", n,
        preferentialAttachment(n, 10, 31, false), false, zt::kCoreModeOut);
}
void BM_DirectedPreferential(benchmark::State &state) {
    const int32_t n = gSmall ? 10000 : 1000000;
    const auto mode = static_cast<int32_t>(state.range(0));
    const char *modeName = mode == zt::kCoreModeIn    ? "in"
                           : mode == zt::kCoreModeOut ? "out"
                                                      : "in and out";
    run(state, "directed preferential " + kindbench::sized(n) + ", m = 10, " + modeName, n,
        preferentialAttachment(n, 10, 32, true), true, mode);
}
void BM_DirectedHub(benchmark::State &state) {
    const int32_t leaves = gSmall ? 1000 : 100000;
    run(state, "directed hub of " + kindbench::sized(leaves) + " leaves, in and out", leaves + 1,
        hub(leaves, 33), true, zt::kCoreModeBoth);
}

}  // namespace

BENCHMARK(BM_UndirectedPreferential)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
// Argument: option 240 (1 in-degree, 2 out-degree, 3 both).
BENCHMARK(BM_DirectedPreferential)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectedHub)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    igraph_set_error_handler(igraph_error_handler_printignore);
    return kindbench::runMain(argc, argv);
}
