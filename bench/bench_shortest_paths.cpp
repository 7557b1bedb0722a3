// Shortest paths: ztarbo's Dijkstra and hop counts through the entry slots
// beside LEMON (Dijkstra with its binary heap, Bfs) and Boost Graph
// (dijkstra_shortest_paths, breadth_first_search) on the same graphs:
//   - a random digraph of 1e6 nodes and 1e7 links with integer weights,
//   - a 1000 x 1000 grid (undirected; two arcs per link for the peers).
// Each case runs 20 sources in one iteration; the module's seconds are the
// iteration time, the peers' seconds and the ratios (module / peer) are
// counters, and "mismatches" counts sources whose distance sums differ.
// --small shrinks every graph a hundredfold for smoke runs.
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/breadth_first_search.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
// LEMON's concept checks and its default predecessor maps use allocator
// members that C++20 removed: the checks are compile-time only and are left
// out, and the searches get a plain vector as predecessor map.
#pragma push_macro("NDEBUG")
#ifndef NDEBUG
#define NDEBUG
#endif
#include <lemon/bfs.h>
#include <lemon/dijkstra.h>
#include <lemon/smart_graph.h>
#pragma pop_macro("NDEBUG")

#include <limits>
#include <memory>
#include <random>

#include "algorithms/shortest_paths.h"
#include "bench/kind_bench.h"

namespace {

using kindbench::Clock;
using kindbench::Link;
using kindbench::secondsSince;

// One generated case. undirected marks a grid: the peers get its links as two opposite arcs and
// the module gets them as undirected links.
struct Workload {
    std::string name;
    int32_t nodes = 0;
    bool undirected = false;
    std::vector<Link> links;
};

// Both ends of each of the m links are drawn freely, so self-loops and parallel links stay in.
// Weights are integers 1..1000 held as doubles.
Workload randomDigraph(int32_t n, int64_t m) {
    Workload w;
    w.name = "random digraph " + kindbench::sized(n) + "/" + kindbench::sized(m);
    w.nodes = n;
    std::mt19937_64 rng(11);
    std::uniform_int_distribution<int32_t> end(0, n - 1);
    std::uniform_int_distribution<int32_t> weight(1, 1000);
    w.links.reserve(static_cast<size_t>(m));
    for (int64_t k = 0; k < m; ++k) w.links.push_back({end(rng), end(rng), double(weight(rng))});
    return w;
}

// Node (r, c) is r*side+c, with links right and down and weights 1..100. Side 1000 gives 1998000
// links, and each becomes two arcs for LEMON and Boost.
Workload grid(int32_t side) {
    Workload w;
    w.name = "grid " + std::to_string(side) + "x" + std::to_string(side);
    w.nodes = side * side;
    w.undirected = true;
    std::mt19937_64 rng(12);
    std::uniform_int_distribution<int32_t> weight(1, 100);
    for (int32_t r = 0; r < side; ++r)
        for (int32_t c = 0; c < side; ++c) {
            const int32_t v = r * side + c;
            if (c + 1 < side) w.links.push_back({v, v + 1, double(weight(rng))});
            if (r + 1 < side) w.links.push_back({v, v + side, double(weight(rng))});
        }
    return w;
}

// Twenty sources spread by a fixed step, with the product taken in 64 bits before the modulo. With
// n = 1000000, k = 1 gives 50028 and k = 19 gives 950406.
std::vector<int32_t> sources(int32_t n) {
    std::vector<int32_t> out;
    for (int32_t k = 0; k < 20; ++k)
        out.push_back(static_cast<int32_t>((int64_t(k) * 50021 + 7) % n));
    return out;
}

// Adds only the distances below infinity, so unreached nodes drop out. Each caller passes its own
// library's value for unreached nodes.
double finiteSum(const double *d, int32_t n, double infinity) {
    double s = 0;
    for (int32_t i = 0; i < n; ++i)
        if (d[i] < infinity) s += d[i];
    return s;
}

// ---- the module -------------------------------------------------------------------

struct Module {
    kindbench::Session session;
    Graph *graph = nullptr;

    // The spec allows self-loops and parallel links because the random digraph holds both. Links
    // are added one at a time with a second value of 0.0, and the status left in st is not read.
    explicit Module(const Workload &w) {
        GraphSpec *spec = session.spec(w.nodes, w.links.size());
        spec->direction = w.undirected ? ZT_UNDIRECTED : ZT_DIRECTED_AT_TAIL;
        spec->rejectSelfLoops = 0;
        spec->allowParallel = 1;
        spec->reqShortPaths = 1;
        spec->linkWeight = 1;
        graph = session.graph(spec, w.nodes);
        uint32_t st = 0;
        for (const Link &l : w.links)
            Graph_AddWeightedLink(graph, l.tail, l.head, l.weight, 0.0, &st);
    }
    // Solves from each source (the instance made and freed in the time);
    // answers the sums of the finite distances.
    std::vector<double> run(bool weights, const std::vector<int32_t> &from) {
        // One instance serves every source: only the source option changes between solves.
        // run(true) backs the Dijkstra cases and run(false) the hop counts.
        const ExtensionSlots &slots = session.slots();
        uint32_t st = 0;
        Instance *i = slots.instanceCreate(session.ext, ZT_KIND_SHORTPATH, &st);
        slots.setIntOption(i, ZT_SP_OPT_USE_WEIGHTS, weights ? 1u : 0u);
        std::vector<double> sums;
        for (int32_t s : from) {
            slots.setIntOption(i, ZT_SP_OPT_SOURCE, static_cast<uint32_t>(s));
            slots.solve(i, graph);
            const auto *r = static_cast<const ShortPathResult *>(i->result);
            // A source whose solve does not end solved gives -1. No peer sum can be negative, so
            // such a source always shows up in mismatches.
            sums.push_back(r->status == ZT_SP_STATUS_SOLVED
                               ? finiteSum(r->distances, r->nodeCount, kInfiniteDistance)
                               : -1.0);
        }
        slots.instanceDestroy(i);
        return sums;
    }
};

// ---- LEMON ------------------------------------------------------------------------

using LGraph = lemon::SmartDigraph;

// A predecessor map of arcs in a plain vector.
struct ArcVectorMap {
    using Key = LGraph::Node;
    using Value = LGraph::Arc;
    // Indexed by LGraph::id of the node. The vector is sized once to the node count, so every id
    // must be below it.
    std::vector<Value> arcs;
    explicit ArcVectorMap(int32_t n) : arcs(static_cast<size_t>(n)) {}
    void set(const Key &k, const Value &v) { arcs[static_cast<size_t>(LGraph::id(k))] = v; }
    Value operator[](const Key &k) const { return arcs[static_cast<size_t>(LGraph::id(k))]; }
};

struct Lemon {
    LGraph g;
    std::vector<LGraph::Node> nodes;
    std::unique_ptr<LGraph::ArcMap<double>> length;

    explicit Lemon(const Workload &w) {
        g.reserveNode(w.nodes);
        g.reserveArc(static_cast<int>(w.links.size() * (w.undirected ? 2 : 1)));
        for (int32_t i = 0; i < w.nodes; ++i) nodes.push_back(g.addNode());
        // The arc map is made before any arc exists; LEMON maps follow the arcs added to their
        // graph afterwards.
        length = std::make_unique<LGraph::ArcMap<double>>(g);
        for (const Link &l : w.links) {
            (*length)[g.addArc(nodes[l.tail], nodes[l.head])] = l.weight;
            // A grid link becomes two opposite arcs of equal length.
            if (w.undirected) (*length)[g.addArc(nodes[l.head], nodes[l.tail])] = l.weight;
        }
    }
    std::vector<double> dijkstra(const std::vector<int32_t> &from) {
        ArcVectorMap pred(static_cast<int32_t>(nodes.size()));
        // One Dijkstra object serves all sources. Each run(s) starts afresh from s, and only
        // reached nodes are summed, as finiteSum does for the module.
        lemon::Dijkstra<LGraph, LGraph::ArcMap<double>>::SetPredMap<ArcVectorMap>::Create dj(
            g, *length);
        dj.predMap(pred);
        std::vector<double> sums;
        for (int32_t s : from) {
            dj.run(nodes[s]);
            double sum = 0;
            for (LGraph::Node v : nodes)
                if (dj.reached(v)) sum += dj.dist(v);
            sums.push_back(sum);
        }
        return sums;
    }
    std::vector<double> bfs(const std::vector<int32_t> &from) {
        ArcVectorMap pred(static_cast<int32_t>(nodes.size()));
        // Here dist is the hop count. The source counts 0 and unreached nodes are skipped, so the
        // sum covers reached nodes only.
        lemon::Bfs<LGraph>::SetPredMap<ArcVectorMap>::Create b(g);
        b.predMap(pred);
        std::vector<double> sums;
        for (int32_t s : from) {
            b.run(nodes[s]);
            double sum = 0;
            for (LGraph::Node v : nodes)
                if (b.reached(v)) sum += b.dist(v);
            sums.push_back(sum);
        }
        return sums;
    }
};

// ---- Boost ------------------------------------------------------------------------

using BGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                     boost::property<boost::edge_weight_t, double>>;
using BVertex = boost::graph_traits<BGraph>::vertex_descriptor;

struct Boost {
    BGraph g;
    // A directed Boost graph; an undirected workload adds each link both ways, as for LEMON.
    explicit Boost(const Workload &w) : g(static_cast<size_t>(w.nodes)) {
        for (const Link &l : w.links) {
            boost::add_edge(l.tail, l.head, l.weight, g);
            if (w.undirected) boost::add_edge(l.head, l.tail, l.weight, g);
        }
    }
    std::vector<double> dijkstra(const std::vector<int32_t> &from) {
        const size_t n = boost::num_vertices(g);
        // d and p are reused for every source, and dijkstra_shortest_paths rewrites them on each
        // call.
        std::vector<double> d(n);
        std::vector<BVertex> p(n);
        std::vector<double> sums;
        for (int32_t s : from) {
            boost::dijkstra_shortest_paths(g, static_cast<BVertex>(s),
                                           boost::distance_map(d.data()).predecessor_map(p.data()));
            // Boost leaves unreached nodes at numeric_limits<double>::max(), so that limit is the
            // cutoff passed to finiteSum.
            sums.push_back(
                finiteSum(d.data(), static_cast<int32_t>(n), std::numeric_limits<double>::max()));
        }
        return sums;
    }
    std::vector<double> bfs(const std::vector<int32_t> &from) {
        const size_t n = boost::num_vertices(g);
        std::vector<int32_t> hops(n);
        std::vector<BVertex> p(n);
        std::vector<double> sums;
        for (int32_t s : from) {
            // -1 marks unreached nodes and the source is set to 0. record_distances on tree edges
            // then gives each node its parent's count plus one.
            std::fill(hops.begin(), hops.end(), -1);
            hops[static_cast<size_t>(s)] = 0;
            auto vis = boost::make_bfs_visitor(
                std::make_pair(boost::record_distances(hops.data(), boost::on_tree_edge()),
                               boost::record_predecessors(p.data(), boost::on_tree_edge())));
            boost::breadth_first_search(g, static_cast<BVertex>(s), boost::visitor(vis));
            double sum = 0;
            // Only positive counts are summed, which leaves out the source (0) and unreached nodes
            // (-1).
            for (int32_t h : hops)
                if (h > 0) sum += h;
            sums.push_back(sum);
        }
        return sums;
    }
};

// ---- cases ------------------------------------------------------------------------

// The random digraph serves the Dijkstra and the hop-count cases; it is
// built on first use and freed after the second.
struct RandomGraphs {
    // w is declared first, so it is moved in before module, lemon and boost are built from it.
    // Reordering the members would build them from a moved-from workload.
    Workload w;
    Module module;
    Lemon lemon;
    Boost boost;
    explicit RandomGraphs(Workload work) : w(std::move(work)), module(w), lemon(w), boost(w) {}
};
// Built on the first call to randomGraphs and reset at the end of BM_HopCountsRandom.
std::unique_ptr<RandomGraphs> gRandom;

// Builds the random case once; later calls from the two random benchmarks reuse it.
RandomGraphs &randomGraphs() {
    if (!gRandom) {
        const bool small = kindbench::gSmall;
        gRandom = std::make_unique<RandomGraphs>(
            randomDigraph(small ? 10000 : 1000000, small ? 100000 : 10000000));
    }
    return *gRandom;
}

// Counts positions where a differs from b or where b has no entry; extra entries in b are not
// counted. Exact comparison holds because every sum is a whole number. Each distance stays below
// 1000 * 1e6, so with 1e6 nodes the total stays under 1e15. That is inside 2^53, where doubles add
// integers exactly.
int32_t mismatches(const std::vector<double> &a, const std::vector<double> &b) {
    int32_t bad = 0;
    for (size_t k = 0; k < a.size(); ++k)
        if (k >= b.size() || a[k] != b[k]) ++bad;
    return bad;
}

// The module runs first, and only its seconds become the iteration time. LEMON and Boost are then
// timed on the same sources and reported as counters, each ratio being module seconds over peer
// seconds.
template <typename Mine, typename L, typename B>
void measure(benchmark::State &state, const std::string &label, bool hops, int32_t n, Mine mine,
             L lemon, B boost) {
    const std::vector<int32_t> from = sources(n);
    for (auto _ : state) {
        auto t0 = Clock::now();
        const std::vector<double> ours = mine(from);
        const double moduleSeconds = secondsSince(t0);
        state.SetIterationTime(moduleSeconds);
        t0 = Clock::now();
        const std::vector<double> viaLemon = lemon(from);
        const double lemonSeconds = secondsSince(t0);
        t0 = Clock::now();
        const std::vector<double> viaBoost = boost(from);
        const double boostSeconds = secondsSince(t0);
        state.counters["lemon_s"] = lemonSeconds;
        state.counters["boost_s"] = boostSeconds;
        state.counters["ratio_lemon"] = moduleSeconds / lemonSeconds;
        state.counters["ratio_boost"] = moduleSeconds / boostSeconds;
        // Each source is checked against two peers, so one bad source can add up to 2. With 20
        // sources the counter ranges from 0 to 40.
        state.counters["mismatches"] = mismatches(ours, viaLemon) + mismatches(ours, viaBoost);
        kindbench::row(label, hops ? "LEMON Bfs" : "LEMON Dijkstra", moduleSeconds, lemonSeconds);
        kindbench::row(label, hops ? "Boost breadth_first_search" : "Boost dijkstra_shortest_paths",
                       moduleSeconds, boostSeconds);
    }
}

// The random case comes from randomGraphs, so building it falls outside every timed span.
void BM_DijkstraRandom(benchmark::State &state) {
    RandomGraphs &r = randomGraphs();
    measure(
        state, "Dijkstra, " + r.w.name, false, r.w.nodes,
        [&](const auto &f) { return r.module.run(true, f); },
        [&](const auto &f) { return r.lemon.dijkstra(f); },
        [&](const auto &f) { return r.boost.dijkstra(f); });
}

void BM_HopCountsRandom(benchmark::State &state) {
    RandomGraphs &r = randomGraphs();
    measure(
        state, "hop counts, " + r.w.name, true, r.w.nodes,
        [&](const auto &f) { return r.module.run(false, f); },
        [&](const auto &f) { return r.lemon.bfs(f); },
        [&](const auto &f) { return r.boost.bfs(f); });
    // Frees the random case. BM_DijkstraRandom is registered first, and any later call to
    // randomGraphs would build the case again.
    gRandom.reset();
}

void BM_DijkstraGrid(benchmark::State &state) {
    // The grid and its three forms are built here, outside the timed lambdas, and freed when the
    // function returns.
    const Workload w = grid(kindbench::gSmall ? 100 : 1000);
    Module module(w);
    Lemon lemon(w);
    Boost boost(w);
    measure(
        state, "Dijkstra, " + w.name, false, w.nodes,
        [&](const auto &f) { return module.run(true, f); },
        [&](const auto &f) { return lemon.dijkstra(f); },
        [&](const auto &f) { return boost.dijkstra(f); });
}

}  // namespace

// Manual time with one iteration: each case reports, once, the module seconds that measure sets.
BENCHMARK(BM_DijkstraRandom)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HopCountsRandom)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DijkstraGrid)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) { return kindbench::runMain(argc, argv); }
