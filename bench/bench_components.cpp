// Components: ztarbo through entry slot 20 beside Boost Graph on the same
// graphs:
//   - strongly connected components of a random digraph of 1e6 nodes and
//     5e6 links, beside strong_components;
//   - connected components of an undirected random graph of 1e7 nodes and
//     1e7 links, by union-find and by depth-first search, beside
//     connected_components.
// The module's seconds are the iteration time; Boost's seconds and the ratio
// (module / Boost) are counters; "mismatch" is 1 when the component counts
// differ.  ZTARBO_BENCH_SMALL=1 shrinks every graph a hundredfold.
#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/connected_components.hpp>
#include <boost/graph/strong_components.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "algorithms/components.h"
#include "graph/graph.h"
#include "zt_graph.h"
#include "host/zt_standin.h"
#include "ztarbo.h"

namespace {

bool smallMode() {
    const char *v = std::getenv("ZTARBO_BENCH_SMALL");
    return v != nullptr && *v != '\0' && *v != '0';
}

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

struct Links {
    int32_t nodes;
    std::vector<std::pair<int32_t, int32_t>> ends;
};

Links randomLinks(int32_t n, int64_t m, uint64_t seed) {
    Links l{n, {}};
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<int32_t> end(0, n - 1);
    l.ends.reserve(static_cast<size_t>(m));
    for (int64_t k = 0; k < m; ++k) l.ends.emplace_back(end(rng), end(rng));
    return l;
}

struct Module {
    // A real host hands out memory as it is; the stand-in's poisoning of
    // memory not asked zero-filled is a test aid that would only add cost.
    static zthost::Config config() {
        zthost::Config c;
        c.poisonUnzeroed = false;
        return c;
    }
    zthost::Host host{config()};
    Extension *ext = nullptr;
    Environment graphEnv{};
    GraphSpec *spec = nullptr;
    Graph *graph = nullptr;

    Module(const Links &links, int32_t direction) {
        std::memset(&graphEnv, 0, sizeof graphEnv);
        graphEnv.pool = host.createPool("bench_graphs");
        ztextent(host.toolkit());
        ext = ztarbo(host.toolkit(), host.session());
        uint32_t st = 0;
        spec = GraphSpec_Create(&graphEnv, &st);
        spec->direction = direction;
        spec->rejectSelfLoops = 0;
        spec->allowParallel = 1;
        spec->reqComponents = 1;
        spec->nodeHint = links.nodes;
        spec->linkHint = static_cast<int32_t>(links.ends.size());
        graph = Graph_Create(spec, links.nodes, &st);
        for (auto [a, b] : links.ends) Graph_AddLink(graph, a, b, &st);
    }
    ~Module() {
        Graph_Destroy(graph);
        GraphSpec_Free(spec);
        if (ext != nullptr) ext->destroy(ext);
        ztextent(nullptr);
        graphEnv.pool->Destroy(graphEnv.pool);
    }
    // The component count of a solve with the method, or -1.
    int32_t solve(int32_t method) {
        uint32_t st = 0;
        Instance *i = ext->slots.instanceCreate(ext, ZT_KIND_CONCOMP, &st);
        ext->slots.setIntOption(i, ZT_OPT_LOG_LEVEL, 0);
        ext->slots.setIntOption(i, ZT_CONCOMP_OPT_METHOD, static_cast<uint32_t>(method));
        int32_t count = -1, status = -1;
        if (ext->slots.solve(i, graph) == 0 &&
            ext->slots.getIntResult(i, ZT_RES_STATUS, &status) == 0 && status == 0)
            ext->slots.getIntResult(i, ZT_RES_COUNT1, &count);
        ext->slots.instanceDestroy(i);
        return count;
    }
};

void report(benchmark::State &state, const char *label, double mine, double peer, int32_t ours,
            int32_t theirs) {
    state.SetIterationTime(mine);
    state.counters["boost_s"] = peer;
    state.counters["ratio_boost"] = mine / peer;
    state.counters["mismatch"] = ours != theirs ? 1 : 0;
    std::printf("%s: ztarbo %.3f s, Boost %.3f s; ratio to Boost %.2f (%d components)\n", label,
                mine, peer, mine / peer, ours);
}

void BM_StrongComponents(benchmark::State &state) {
    const bool small = smallMode();
    const Links links = randomLinks(small ? 10000 : 1000000, small ? 50000 : 5000000, 21);
    Module module(links, ZT_DIRECTED_AT_TAIL);
    boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS> g(links.nodes);
    for (auto [a, b] : links.ends) boost::add_edge(a, b, g);
    std::vector<int32_t> comp(static_cast<size_t>(links.nodes));
    for (auto _ : state) {
        auto t0 = Clock::now();
        const int32_t ours = module.solve(kConCompAutomatic);
        const double mine = secondsSince(t0);
        t0 = Clock::now();
        const int32_t theirs = static_cast<int32_t>(boost::strong_components(g, comp.data()));
        report(state, "strongly connected components", mine, secondsSince(t0), ours, theirs);
    }
}

// The undirected graph serves both methods; built on first use, freed after
// the second.
struct Undirected {
    Links links;
    Module module;
    boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS> g;
    explicit Undirected(Links l)
        : links(std::move(l)), module(links, ZT_UNDIRECTED), g(static_cast<size_t>(links.nodes)) {
        for (auto [a, b] : links.ends) boost::add_edge(a, b, g);
        links.ends.clear();
        links.ends.shrink_to_fit();
    }
};
std::unique_ptr<Undirected> gUndirected;

Undirected &undirected() {
    if (!gUndirected) {
        const bool small = smallMode();
        gUndirected = std::make_unique<Undirected>(
            randomLinks(small ? 100000 : 10000000, small ? 100000 : 10000000, 22));
    }
    return *gUndirected;
}

void connected(benchmark::State &state, int32_t method, const char *label) {
    Undirected &u = undirected();
    std::vector<int32_t> comp(static_cast<size_t>(u.links.nodes));
    for (auto _ : state) {
        auto t0 = Clock::now();
        const int32_t ours = u.module.solve(method);
        const double mine = secondsSince(t0);
        t0 = Clock::now();
        const int32_t theirs = static_cast<int32_t>(boost::connected_components(u.g, comp.data()));
        report(state, label, mine, secondsSince(t0), ours, theirs);
    }
}

void BM_ConnectedUnionFind(benchmark::State &state) {
    connected(state, kConCompUnionFind, "connected components, union-find");
}

void BM_ConnectedDepthFirst(benchmark::State &state) {
    connected(state, kConCompDepthFirst, "connected components, depth-first search");
    gUndirected.reset();
}

}  // namespace

BENCHMARK(BM_StrongComponents)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectedUnionFind)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectedDepthFirst)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
