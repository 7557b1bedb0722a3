// What the spanning-tree, minimum-cut and biconnected benchmarks share: the
// stand-in host with one extension, graphs and network arrays built through
// the module's own API, a small mode for smoke runs and the closing table
// of time ratios against the peers.
//
// Each workload is built, run and freed before the next, so that only one
// set of large graphs is held at a time.  ZTARBO_BENCH_SMALL=1 shrinks every
// workload for CI smoke runs.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "graph/graph.h"
#include "graph/net_arrays.h"
#include "zt_graph.h"
#include "host/zt_standin.h"
#include "ztarbo.h"

namespace tcbench {

inline bool smallMode() {
    const char *v = std::getenv("ZTARBO_BENCH_SMALL");
    return v != nullptr && *v != '\0' && *v != '0';
}

struct Link {
    int32_t tail;
    int32_t head;
    double weight;
};

// The host, an extension and an environment of the host's own for graphs.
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

    Module() {
        std::memset(&graphEnv, 0, sizeof graphEnv);
        graphEnv.pool = host.createPool("bench_graphs");
        ztextent(host.toolkit());
        ext = ztarbo(host.toolkit(), host.session());
    }
    ~Module() {
        if (ext != nullptr) ext->destroy(ext);
        ztextent(nullptr);
        graphEnv.pool->Destroy(graphEnv.pool);
    }
    const ExtensionSlots &slots() const { return ext->slots; }

    Instance *instance(int32_t kind, int32_t logLevel = 0) {
        uint32_t st = 0;
        Instance *i = slots().instanceCreate(ext, kind, &st);
        if (i != nullptr) slots().setIntOption(i, 100, static_cast<uint32_t>(logLevel));
        return i;
    }

    // An undirected graph with weights; tweak adjusts the spec first.
    Graph *graph(int32_t n, const std::vector<Link> &links,
                 const std::function<void(GraphSpec *)> &tweak = {}) {
        uint32_t st = 0;
        GraphSpec *spec = GraphSpec_Create(&graphEnv, &st);
        spec->nodeHint = n;
        spec->linkHint = static_cast<int32_t>(std::min<size_t>(links.size() + 1, INT32_MAX));
        spec->linkWeight = 1;
        spec->allowParallel = 1;
        spec->rejectSelfLoops = 0;
        if (tweak) tweak(spec);
        Graph *g = Graph_Create(spec, n, &st);
        GraphSpec_Free(spec);
        for (const Link &l : links) Graph_AddWeightedLink(g, l.tail, l.head, l.weight, 0.0, &st);
        return g;
    }

    NetArrays *arrays(int32_t n, const std::vector<Link> &links) {
        uint32_t st = 0;
        NetArrays *na = NetArrays_Create(&graphEnv, n, links.size() + 1, 1, 0, 0, 0, 0, 0, 0, 0,
                                         0, 0, ZT_UNDIRECTED, &st);
        for (const Link &l : links) {
            const uint64_t k = na->linkCount;
            NetArrays_AppendLink(na, l.tail, l.head);
            na->cost[k] = l.weight;
        }
        na->nodeCount = n;
        return na;
    }
};

// Seconds of each (workload, runner), the best of the iterations.
inline std::map<std::pair<std::string, std::string>, double> &results() {
    static std::map<std::pair<std::string, std::string>, double> r;
    return r;
}
inline std::vector<std::string> &workloadOrder() {
    static std::vector<std::string> w;
    return w;
}

// Registers one timed runner of a workload.  prepare runs before the timed
// loop (it builds the workload's data when another workload's is held);
// run answers a checksum (a total weight, a cut value, a component count)
// shown as a counter so that the runners can be compared by eye.
inline void add(const std::string &workload, const std::string &runner,
                std::function<void()> prepare, std::function<double()> run, int iterations = 3) {
    if (workloadOrder().empty() || workloadOrder().back() != workload)
        workloadOrder().push_back(workload);
    benchmark::RegisterBenchmark((workload + "/" + runner).c_str(),
                                 [workload, runner, prepare, run](benchmark::State &state) {
                                     prepare();
                                     double best = 1e300, check = 0.0;
                                     for (auto _ : state) {
                                         const auto t0 = std::chrono::steady_clock::now();
                                         check = run();
                                         const auto t1 = std::chrono::steady_clock::now();
                                         best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
                                         benchmark::DoNotOptimize(check);
                                     }
                                     state.counters["check"] = check;
                                     results()[{workload, runner}] = best;
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(iterations);
}

// The data of one workload at a time: held until another one is asked for.
template <typename Data>
struct Current {
    std::unique_ptr<Data> data;
    int index = -1;
    template <typename Make>
    Data &get(int i, Make make) {
        if (index != i) {
            data.reset();
            data = make();
            index = i;
        }
        return *data;
    }
    void reset() {
        data.reset();
        index = -1;
    }
};

// ztarbo's runners against each peer: ratio = ztarbo time / peer time.
inline void printRatios(const std::vector<std::string> &ours, const std::vector<std::string> &peers) {
    std::printf("\n%-34s %-16s %-14s %10s %10s %8s\n", "workload", "ztarbo", "peer", "ztarbo s",
                "peer s", "ratio");
    for (const std::string &w : workloadOrder())
        for (const std::string &o : ours)
            for (const std::string &p : peers) {
                auto a = results().find({w, o});
                auto b = results().find({w, p});
                if (a == results().end() || b == results().end()) continue;
                std::printf("%-34s %-16s %-14s %10.4f %10.4f %8.3f\n", w.c_str(), o.c_str(),
                            p.c_str(), a->second, b->second, a->second / b->second);
            }
    std::printf("(ratio below 1: ztarbo is faster)\n");
}

}  // namespace tcbench
