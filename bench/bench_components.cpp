// Components: ztarbo through entry slot 20 beside Boost Graph on the same
// graphs:
//   - strongly connected components of a random digraph of 1e6 nodes and
//     5e6 links, beside strong_components;
//   - connected components of an undirected random graph of 1e7 nodes and
//     1e7 links, by union-find and by depth-first search, beside
//     connected_components.
// The module's seconds are the iteration time (a solve includes making and
// freeing its instance); Boost's seconds and the ratio (module / Boost) are
// counters; "mismatch" is 1 when the component counts differ.  --small
// shrinks every graph a hundredfold.
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/connected_components.hpp>
#include <boost/graph/strong_components.hpp>

#include <memory>
#include <random>

#include "algorithms/components.h"
#include "bench/kind_bench.h"

namespace {

using kindbench::Clock;
using kindbench::secondsSince;

struct Links {
    int32_t nodes;
    std::vector<std::pair<int32_t, int32_t>> ends;
};

std::string sizes(const Links &l) {
    return kindbench::sized(l.nodes) + "/" + kindbench::sized(static_cast<int64_t>(l.ends.size()));
}

Links randomLinks(int32_t n, int64_t m, uint64_t seed) {
    Links l{n, {}};
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<int32_t> end(0, n - 1);
    l.ends.reserve(static_cast<size_t>(m));
    for (int64_t k = 0; k < m; ++k) l.ends.emplace_back(end(rng), end(rng));
    return l;
}

// The module with one graph of the links.
struct Module {
    kindbench::Session session;
    Graph *graph = nullptr;

    Module(const Links &links, int32_t direction) {
        GraphSpec *spec = session.spec(links.nodes, links.ends.size());
        spec->direction = direction;
        spec->rejectSelfLoops = 0;
        spec->allowParallel = 1;
        spec->reqComponents = 1;
        graph = session.graph(spec, links.nodes);
        uint32_t st = 0;
        for (auto [a, b] : links.ends) Graph_AddLink(graph, a, b, &st);
    }
    // The component count of a solve with the method, or -1.
    int32_t solve(int32_t method) {
        const ExtensionSlots &slots = session.slots();
        uint32_t st = 0;
        Instance *i = slots.instanceCreate(session.ext, ZT_KIND_CONCOMP, &st);
        slots.setIntOption(i, ZT_OPT_LOG_LEVEL, 0);
        slots.setIntOption(i, ZT_CONCOMP_OPT_METHOD, static_cast<uint32_t>(method));
        int32_t count = -1, status = -1;
        if (slots.solve(i, graph) == ZT_OK &&
            slots.getIntResult(i, ZT_RES_STATUS, &status) == ZT_OK &&
            status == ZT_CONCOMP_STATUS_SOLVED)
            slots.getIntResult(i, ZT_RES_COUNT1, &count);
        slots.instanceDestroy(i);
        return count;
    }
};

void report(benchmark::State &state, const std::string &label, const char *peerName, double mine,
            double peer, int32_t ours, int32_t theirs) {
    state.SetIterationTime(mine);
    state.counters["boost_s"] = peer;
    state.counters["ratio_boost"] = mine / peer;
    state.counters["mismatch"] = ours != theirs ? 1 : 0;
    state.counters["components"] = ours;
    kindbench::row(label, peerName, mine, peer);
}

void BM_StrongComponents(benchmark::State &state) {
    const bool small = kindbench::gSmall;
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
        report(state, "strongly connected components, random " + sizes(links),
               "Boost strong_components", mine, secondsSince(t0), ours, theirs);
    }
}

// The undirected graph serves both methods; built on first use, freed after
// the second.
struct Undirected {
    Links links;
    std::string sizeName;
    Module module;
    boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS> g;
    explicit Undirected(Links l)
        : links(std::move(l)),
          sizeName(sizes(links)),
          module(links, ZT_UNDIRECTED),
          g(static_cast<size_t>(links.nodes)) {
        for (auto [a, b] : links.ends) boost::add_edge(a, b, g);
        links.ends.clear();
        links.ends.shrink_to_fit();
    }
};
std::unique_ptr<Undirected> gUndirected;

Undirected &undirected() {
    if (!gUndirected) {
        const bool small = kindbench::gSmall;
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
        report(state, std::string(label) + ", random " + u.sizeName, "Boost connected_components",
               mine, secondsSince(t0), ours, theirs);
    }
}

void BM_ConnectedUnionFind(benchmark::State &state) {
    connected(state, kConCompUnionFind, "connected components, union-find");
}

void BM_ConnectedDepthFirst(benchmark::State &state) {
    connected(state, kConCompDepthFirst, "connected components, depth-first");
    gUndirected.reset();
}

}  // namespace

BENCHMARK(BM_StrongComponents)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectedUnionFind)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectedDepthFirst)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) { return kindbench::runMain(argc, argv); }
