// Building and walking a large random graph: ztarbo's graph store beside
// LEMON's ListDigraph and Boost's adjacency_list.
//
// A directed graph of 1e6 nodes and 1e7 links (ZTARBO_BENCH_NODES and
// ZTARBO_BENCH_LINKS change the size) is built once from links sorted by
// (tail, head) and once from the same links in random order, then every
// node's adjacency is walked once.  Each run reports the time per link and
// the bytes the graph holds per link; the table at the end gives the ratio
// ztarbo / peer for both.  ztarbo builds the sorted links a second time
// without size hints (the default spec, no nodes at creation, every node made
// by its first link), as a caller who knows nothing in advance would; the
// table compares that build with the hinted one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <boost/graph/adjacency_list.hpp>
#include <lemon/list_graph.h>

#include "graph/graph.h"
#include "zt_graph.h"
#include "host/zt_standin.h"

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
        x.nodes = static_cast<int32_t>(envOr("ZTARBO_BENCH_NODES", 1000000));
        const int64_t links = envOr("ZTARBO_BENCH_LINKS", 10000000);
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

// Results for the closing table, per (library, order), all per link.
struct Figures {
    double ns = 0;      // build and walk
    double walkNs = 0;  // the walk alone
    double bytes = 0;
};
std::map<std::pair<std::string, bool>, Figures> g_results;
constexpr const char *kNoHints = "ztarbo, no hints";

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void record(benchmark::State &state, const std::string &library, bool sortedOrder, double bytes,
            double walkSeconds, int64_t checksum) {
    const double links = static_cast<double>(linksFor(sortedOrder).size());
    state.counters["links"] = links;
    state.counters["bytes_per_link"] = bytes / links;
    state.counters["walk_ns_per_link"] = walkSeconds * 1e9 / links;
    state.counters["checksum"] = static_cast<double>(checksum % 1000000007);
    auto &slot = g_results[{library, sortedOrder}];
    slot.bytes = bytes / links;
    slot.walkNs = walkSeconds * 1e9 / links;
}

// ---- ztarbo -----------------------------------------------------------------------
void BM_Ztarbo(benchmark::State &state) {
    const bool sortedOrder = state.range(0) != 0;
    const bool hinted = state.range(1) != 0;
    const auto &links = linksFor(sortedOrder);
    const int32_t n = workload().nodes;
    zthost::Config config;
    config.poisonUnzeroed = false;  // a host's pool does not poison
    zthost::Host host(config);
    Environment env;
    std::memset(&env, 0, sizeof env);
    env.pool = host.createPool("bench");
    uint32_t st = 0;
    GraphSpec *spec = GraphSpec_Create(&env, &st);
    spec->direction = ZT_DIRECTED_AT_TAIL;
    // Capacity hints, as the peers reserve their node and arc storage.
    if (hinted) {
        spec->nodeHint = n;
        spec->linkHint = static_cast<int32_t>(links.size());
    }
    double bytes = 0, walk = 0;
    int64_t checksum = 0;
    for (auto _ : state) {
        const int64_t before = heapInUse();
        Graph *g = Graph_Create(spec, hinted ? n : 0, &st);
        uint32_t failed = st;
        for (const auto &[t, h] : links) {
            Graph_AddLink(g, t, h, &st);
            failed |= st;
        }
        if (failed != 0) state.SkipWithError("Graph_AddLink failed");
        const auto walkStart = std::chrono::steady_clock::now();
        int64_t sum = 0;
        for (int32_t i = 0; i < Graph_NodeCount(g); ++i) {
            const GraphNode *node = Graph_GetNode(g, i);
            for (int32_t k = 0; k < GraphNode_Degree(node); ++k)
                sum += GraphLink_OtherEnd(GraphNode_GetLink(node, k), node)->index;
        }
        benchmark::DoNotOptimize(sum);
        walk = secondsSince(walkStart);
        checksum = sum;
        state.PauseTiming();
        bytes = static_cast<double>(heapInUse() - before);
        Graph_Destroy(g);
        state.ResumeTiming();
    }
    record(state, hinted ? "ztarbo" : kNoHints, sortedOrder, bytes, walk, checksum);
    GraphSpec_Free(spec);
    env.pool->Destroy(env.pool);
}

// ---- LEMON ------------------------------------------------------------------------
void BM_Lemon(benchmark::State &state) {
    const bool sortedOrder = state.range(0) != 0;
    const auto &links = linksFor(sortedOrder);
    const int32_t n = workload().nodes;
    double bytes = 0, walk = 0;
    int64_t checksum = 0;
    for (auto _ : state) {
        std::vector<lemon::ListDigraph::Node> nodes;
        nodes.reserve(static_cast<size_t>(n));
        const int64_t before = heapInUse();
        auto *g = new lemon::ListDigraph;
        g->reserveNode(n);
        g->reserveArc(static_cast<int>(links.size()));
        for (int32_t i = 0; i < n; ++i) nodes.push_back(g->addNode());
        for (const auto &[t, h] : links) g->addArc(nodes[t], nodes[h]);
        const auto walkStart = std::chrono::steady_clock::now();
        int64_t sum = 0;
        for (lemon::ListDigraph::NodeIt v(*g); v != lemon::INVALID; ++v)
            for (lemon::ListDigraph::OutArcIt a(*g, v); a != lemon::INVALID; ++a)
                sum += g->id(g->target(a));
        benchmark::DoNotOptimize(sum);
        walk = secondsSince(walkStart);
        checksum = sum;
        state.PauseTiming();
        bytes = static_cast<double>(heapInUse() - before);
        delete g;
        state.ResumeTiming();
    }
    record(state, "LEMON ListDigraph", sortedOrder, bytes, walk, checksum);
}

// ---- Boost ------------------------------------------------------------------------
void BM_Boost(benchmark::State &state) {
    using G = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS>;
    const bool sortedOrder = state.range(0) != 0;
    const auto &links = linksFor(sortedOrder);
    const int32_t n = workload().nodes;
    double bytes = 0, walk = 0;
    int64_t checksum = 0;
    for (auto _ : state) {
        const int64_t before = heapInUse();
        auto *g = new G(static_cast<size_t>(n));
        for (const auto &[t, h] : links) boost::add_edge(t, h, *g);
        const auto walkStart = std::chrono::steady_clock::now();
        int64_t sum = 0;
        for (auto v : boost::make_iterator_range(boost::vertices(*g)))
            for (auto e : boost::make_iterator_range(boost::out_edges(v, *g)))
                sum += static_cast<int64_t>(boost::target(e, *g));
        benchmark::DoNotOptimize(sum);
        walk = secondsSince(walkStart);
        checksum = sum;
        state.PauseTiming();
        bytes = static_cast<double>(heapInUse() - before);
        delete g;
        state.ResumeTiming();
    }
    record(state, "Boost adjacency_list", sortedOrder, bytes, walk, checksum);
}

BENCHMARK(BM_Ztarbo)
    ->ArgNames({"sorted", "hints"})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_Lemon)->ArgName("sorted")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Boost)->ArgName("sorted")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

// Keeps the time per link of each run for the closing table.
class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) {
            const std::string name = r.benchmark_name();
            const bool sortedOrder = name.find("sorted:1") != std::string::npos;
            const bool ours = name.find("Ztarbo") != std::string::npos;
            const char *lib = ours && name.find("hints:0") != std::string::npos ? kNoHints
                              : ours                                           ? "ztarbo"
                              : name.find("Lemon") != std::string::npos ? "LEMON ListDigraph"
                                                                        : "Boost adjacency_list";
            const double links = static_cast<double>(linksFor(sortedOrder).size());
            const double seconds = r.GetAdjustedRealTime() /
                                   benchmark::GetTimeUnitMultiplier(r.time_unit);
            g_results[{lib, sortedOrder}].ns = seconds * 1e9 / links;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

void printRatios() {
    const auto &z = g_results;
    std::printf("\nGraph build and walk: %zu links, %d nodes, directed\n", workload().sorted.size(),
                workload().nodes);
    std::printf("%-22s %-7s %10s %10s %11s %11s %11s\n", "library", "order", "ns/link",
                "walk ns", "bytes/link", "time ratio", "bytes ratio");
    for (bool sortedOrder : {true, false}) {
        const auto own = z.find({"ztarbo", sortedOrder});
        if (own == z.end()) continue;
        for (const char *lib : {"ztarbo", "LEMON ListDigraph", "Boost adjacency_list"}) {
            const auto it = z.find({lib, sortedOrder});
            if (it == z.end()) continue;
            const Figures &f = it->second;
            std::printf("%-22s %-7s %10.1f %10.1f %11.1f %11.2f %11.2f\n", lib,
                        sortedOrder ? "sorted" : "random", f.ns, f.walkNs, f.bytes,
                        own->second.ns / f.ns, own->second.bytes / f.bytes);
        }
    }
    std::printf("(ratios are ztarbo / peer: below 1 means ztarbo is faster or smaller)\n");
    const auto hintedRun = z.find({"ztarbo", true});
    const auto bare = z.find({kNoHints, true});
    if (hintedRun != z.end() && bare != z.end())
        std::printf("\nSorted links without size hints: %.1f ns/link, %.1f bytes/link; "
                    "%.2f times the hinted build's time, %.2f times its bytes\n",
                    bare->second.ns, bare->second.bytes, bare->second.ns / hintedRun->second.ns,
                    bare->second.bytes / hintedRun->second.bytes);
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    workload();
    Collector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printRatios();
    return 0;
}
