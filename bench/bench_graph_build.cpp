// Building and walking a large random graph: ztarbo's graph store beside
// LEMON's ListDigraph and Boost's adjacency_list.
//
// A directed graph of 1e6 nodes and 1e7 links (ZTARBO_BENCH_NODES and
// ZTARBO_BENCH_LINKS change the size) is built once from links sorted by
// (tail, head) and once from the same links in random order, then every
// node's adjacency is walked once, each entry's other end read as an index
// the way the peers hand out their targets (ztarbo's hot loops take it from
// the node's address, Graph_NodeIndex) (--small: 1e4 nodes and 1e5 links).  Each
// run reports the time per link and the bytes the graph holds per link (the
// mean of three runs, the walk's time that of the last); the table before
// the summary gives the ratio ztarbo / peer of both.  ztarbo builds the
// sorted links a second time without size hints (the default spec, no nodes
// at creation, every node made by its first link), as a caller who knows
// nothing in advance would; a line compares that build with the hinted one.
#include <malloc.h>

#include <lemon/list_graph.h>
#include <boost/graph/adjacency_list.hpp>
#include <random>

#include "bench/kind_bench.h"

namespace {

// Bytes held: the C library's count of memory in use, the same measure for
// all three (the host stand-in's pool blocks are malloc'd too).
int64_t heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<int64_t>(m.uordblks + m.hblkhd);
}

int64_t envOr(const char *name, int64_t fallback) {
    const char *v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::atoll(v) : fallback;
}

struct Workload {
    int32_t nodes;
    std::vector<std::pair<int32_t, int32_t>> sorted, shuffled;
};

// The links, drawn once: distinct (tail, head) pairs without self-loops.
const Workload &workload() {
    static const Workload w = [] {
        Workload x;
        x.nodes =
            static_cast<int32_t>(envOr("ZTARBO_BENCH_NODES", kindbench::gSmall ? 10000 : 1000000));
        const int64_t links = envOr("ZTARBO_BENCH_LINKS", kindbench::gSmall ? 100000 : 10000000);
        std::mt19937_64 rng(20240601);
        std::uniform_int_distribution<int32_t> end(0, x.nodes - 1);
        x.sorted.reserve(static_cast<size_t>(links));
        while (static_cast<int64_t>(x.sorted.size()) < links) {
            const int32_t t = end(rng), h = end(rng);
            if (t != h) x.sorted.push_back({t, h});
        }
        std::sort(x.sorted.begin(), x.sorted.end());
        x.sorted.erase(std::unique(x.sorted.begin(), x.sorted.end()), x.sorted.end());
        x.shuffled = x.sorted;
        std::shuffle(x.shuffled.begin(), x.shuffled.end(), rng);
        return x;
    }();
    return w;
}

const std::vector<std::pair<int32_t, int32_t>> &linksFor(bool sortedOrder) {
    return sortedOrder ? workload().sorted : workload().shuffled;
}

using kindbench::Clock;
using kindbench::secondsSince;

// Results for the closing table, per (library, order).
struct Figures {
    double seconds = 0;      // build and walk, the mean of the runs
    double walkSeconds = 0;  // the walk alone, the last run
    double bytes = 0;
};
std::map<std::pair<std::string, bool>, Figures> g_results;
constexpr const char *kZtarbo = "ztarbo";
constexpr const char *kNoHints = "ztarbo, no hints";
constexpr const char *kLemon = "LEMON ListDigraph";
constexpr const char *kBoost = "Boost adjacency_list";

void record(benchmark::State &state, const std::string &library, bool sortedOrder, double seconds,
            double bytes, double walkSeconds, int64_t checksum) {
    const double links = static_cast<double>(linksFor(sortedOrder).size());
    const double runs = static_cast<double>(state.iterations());
    state.counters["links"] = links;
    state.counters["bytes_per_link"] = bytes / links;
    state.counters["walk_ns_per_link"] = walkSeconds * 1e9 / links;
    state.counters["checksum"] = static_cast<double>(checksum % 1000000007);
    g_results[{library, sortedOrder}] = Figures{seconds / runs, walkSeconds, bytes};
}

// ---- ztarbo -----------------------------------------------------------------------
void BM_Ztarbo(benchmark::State &state) {
    const bool sortedOrder = state.range(0) != 0;
    const bool hinted = state.range(1) != 0;
    const auto &links = linksFor(sortedOrder);
    const int32_t n = workload().nodes;
    kindbench::Session session;
    // Capacity hints, as the peers reserve their node and arc storage.
    GraphSpec *spec = hinted ? session.spec(n, links.size()) : session.spec();
    spec->direction = ZT_DIRECTED_AT_TAIL;
    uint32_t st = 0;
    double seconds = 0, bytes = 0, walk = 0;
    int64_t checksum = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const int64_t before = heapInUse();
        Graph *g = Graph_Create(spec, hinted ? n : 0, &st);
        uint32_t failed = st;
        for (const auto &[t, h] : links) {
            Graph_AddLink(g, t, h, &st);
            failed |= st;
        }
        if (failed != 0) state.SkipWithError("Graph_AddLink failed");
        const auto walkStart = Clock::now();
        int64_t sum = 0;
        for (int32_t i = 0; i < Graph_NodeCount(g); ++i) {
            const GraphNode *node = Graph_GetNode(g, i);
            for (int32_t k = 0; k < GraphNode_Degree(node); ++k)
                sum += Graph_NodeIndex(g, GraphLink_OtherEnd(GraphNode_GetLink(node, k), node));
        }
        benchmark::DoNotOptimize(sum);
        walk = secondsSince(walkStart);
        seconds += secondsSince(start);
        checksum = sum;
        state.PauseTiming();
        bytes = static_cast<double>(heapInUse() - before);
        Graph_Destroy(g);
        state.ResumeTiming();
    }
    record(state, hinted ? kZtarbo : kNoHints, sortedOrder, seconds, bytes, walk, checksum);
}

// ---- LEMON ------------------------------------------------------------------------
void BM_Lemon(benchmark::State &state) {
    const bool sortedOrder = state.range(0) != 0;
    const auto &links = linksFor(sortedOrder);
    const int32_t n = workload().nodes;
    double seconds = 0, bytes = 0, walk = 0;
    int64_t checksum = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        std::vector<lemon::ListDigraph::Node> nodes;
        nodes.reserve(static_cast<size_t>(n));
        const int64_t before = heapInUse();
        auto *g = new lemon::ListDigraph;
        g->reserveNode(n);
        g->reserveArc(static_cast<int>(links.size()));
        for (int32_t i = 0; i < n; ++i) nodes.push_back(g->addNode());
        for (const auto &[t, h] : links) g->addArc(nodes[t], nodes[h]);
        const auto walkStart = Clock::now();
        int64_t sum = 0;
        for (lemon::ListDigraph::NodeIt v(*g); v != lemon::INVALID; ++v)
            for (lemon::ListDigraph::OutArcIt a(*g, v); a != lemon::INVALID; ++a)
                sum += g->id(g->target(a));
        benchmark::DoNotOptimize(sum);
        walk = secondsSince(walkStart);
        seconds += secondsSince(start);
        checksum = sum;
        state.PauseTiming();
        bytes = static_cast<double>(heapInUse() - before);
        delete g;
        state.ResumeTiming();
    }
    record(state, kLemon, sortedOrder, seconds, bytes, walk, checksum);
}

// ---- Boost ------------------------------------------------------------------------
void BM_Boost(benchmark::State &state) {
    using G = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS>;
    const bool sortedOrder = state.range(0) != 0;
    const auto &links = linksFor(sortedOrder);
    const int32_t n = workload().nodes;
    double seconds = 0, bytes = 0, walk = 0;
    int64_t checksum = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const int64_t before = heapInUse();
        auto *g = new G(static_cast<size_t>(n));
        for (const auto &[t, h] : links) boost::add_edge(t, h, *g);
        const auto walkStart = Clock::now();
        int64_t sum = 0;
        for (auto v : boost::make_iterator_range(boost::vertices(*g)))
            for (auto e : boost::make_iterator_range(boost::out_edges(v, *g)))
                sum += static_cast<int64_t>(boost::target(e, *g));
        benchmark::DoNotOptimize(sum);
        walk = secondsSince(walkStart);
        seconds += secondsSince(start);
        checksum = sum;
        state.PauseTiming();
        bytes = static_cast<double>(heapInUse() - before);
        delete g;
        state.ResumeTiming();
    }
    record(state, kBoost, sortedOrder, seconds, bytes, walk, checksum);
}

BENCHMARK(BM_Ztarbo)
    ->ArgNames({"sorted", "hints"})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_Lemon)
    ->ArgName("sorted")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_Boost)
    ->ArgName("sorted")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The figures per link and the bytes ratios; the time ratios go to the summary.
void printFigures() {
    const auto &z = g_results;
    const std::string sizes = kindbench::sized(workload().nodes) + "/" +
                              kindbench::sized(static_cast<int64_t>(workload().sorted.size()));
    std::printf("\nGraph build and walk: %zu links, %d nodes, directed\n", workload().sorted.size(),
                workload().nodes);
    std::printf("%-22s %-7s %10s %10s %11s %11s\n", "library", "order", "ns/link", "walk ns",
                "bytes/link", "bytes ratio");
    for (bool sortedOrder : {true, false}) {
        const auto own = z.find({kZtarbo, sortedOrder});
        if (own == z.end()) continue;
        const double links = static_cast<double>(linksFor(sortedOrder).size());
        for (const char *lib : {kZtarbo, kLemon, kBoost}) {
            const auto it = z.find({lib, sortedOrder});
            if (it == z.end()) continue;
            const Figures &f = it->second;
            std::printf("%-22s %-7s %10.1f %10.1f %11.1f %11.2f\n", lib,
                        sortedOrder ? "sorted" : "random", f.seconds * 1e9 / links,
                        f.walkSeconds * 1e9 / links, f.bytes / links, own->second.bytes / f.bytes);
        }
    }
    std::printf("(bytes ratio: ztarbo / library, below 1 means ztarbo is smaller)\n");
    const auto hintedRun = z.find({kZtarbo, true});
    const auto bare = z.find({kNoHints, true});
    if (hintedRun != z.end() && bare != z.end()) {
        const double links = static_cast<double>(workload().sorted.size());
        std::printf(
            "\nSorted links without size hints: %.1f ns/link, %.1f bytes/link; "
            "%.2f times the hinted build's time, %.2f times its bytes\n",
            bare->second.seconds * 1e9 / links, bare->second.bytes / links,
            bare->second.seconds / hintedRun->second.seconds,
            bare->second.bytes / hintedRun->second.bytes);
    }
    for (bool sortedOrder : {true, false})
        for (const char *ours : {kZtarbo, kNoHints}) {
            const auto own = z.find({ours, sortedOrder});
            if (own == z.end()) continue;
            const std::string name = sizes + (sortedOrder ? " sorted order" : " random order") +
                                     (ours == kNoHints ? ", no hints" : "");
            for (const char *peer : {kLemon, kBoost}) {
                const auto it = z.find({peer, sortedOrder});
                if (it == z.end()) continue;
                kindbench::row(name + ", build and walk", peer, own->second.seconds,
                               it->second.seconds);
            }
            for (const char *peer : {kLemon, kBoost}) {
                const auto it = z.find({peer, sortedOrder});
                if (it == z.end()) continue;
                kindbench::row(name + ", walk", peer, own->second.walkSeconds,
                               it->second.walkSeconds);
            }
        }
}

}  // namespace

int main(int argc, char **argv) { return kindbench::runMain(argc, argv, {}, printFigures); }
