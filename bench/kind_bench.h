// Shared pieces of the cycle, closure and core benchmarks: the module on the
// stand-in host with one instance of a kind, graphs built through the
// module's graph API, the small mode for smoke runs (--small or
// ZTARBO_BENCH_SMALL), wall-clock timing and the peak memory of a run taken
// in a child process.
#pragma once

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "graph/graph.h"
#include "zt_graph.h"
#include "host/zt_standin.h"
#include "ztarbo.h"

namespace kindbench {

inline bool gSmall = false;

using Edges = std::vector<std::pair<int32_t, int32_t>>;
using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Times fn once, in seconds.
inline double timed(const std::function<void()> &fn) {
    const auto t0 = Clock::now();
    fn();
    return secondsSince(t0);
}

// The module with one instance of a kind, and a host environment for graphs.
struct Session {
    // The stand-in's poisoning of memory not asked zero-filled is a test aid,
    // not part of the work being measured.
    static zthost::Config hostConfig() {
        zthost::Config c;
        c.poisonUnzeroed = false;
        return c;
    }
    zthost::Host host{hostConfig()};
    Extension *ext = nullptr;
    Instance *inst = nullptr;
    Environment graphEnv{};
    std::vector<GraphSpec *> specs;
    std::vector<Graph *> graphs;

    explicit Session(int32_t kind) {
        ztextent(host.toolkit());
        ext = ztarbo(host.toolkit(), host.session());
        uint32_t st = 0;
        inst = ext->slots.instanceCreate(ext, kind, &st);
        graphEnv.pool = host.createPool("bench_graphs");
    }
    ~Session() {
        ext->slots.instanceDestroy(inst);  // before the graph pool: a closure graph lives there
        for (Graph *g : graphs) Graph_Destroy(g);
        for (GraphSpec *s : specs) GraphSpec_Free(s);
        ext->destroy(ext);
        graphEnv.pool->Destroy(graphEnv.pool);
        ztextent(nullptr);
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    const ExtensionSlots &slots() const { return ext->slots; }

    Graph *graph(int32_t n, const Edges &edges, int32_t direction, bool parallel = false) {
        uint32_t st = 0;
        GraphSpec *spec = GraphSpec_Create(&graphEnv, &st);
        specs.push_back(spec);
        spec->direction = direction;
        spec->allowParallel = parallel ? 1 : 0;
        spec->nodeHint = n;
        spec->linkHint = static_cast<int32_t>(edges.size() < INT32_MAX ? edges.size() : INT32_MAX);
        Graph *g = Graph_Create(spec, n, &st);
        graphs.push_back(g);
        for (const auto &e : edges) Graph_AddLink(g, e.first, e.second, &st);
        return g;
    }
    int32_t intResult(uint32_t id) {
        int32_t v = 0;
        ext->slots.getIntResult(inst, id, &v);
        return v;
    }
};

// The peak resident memory, in MiB, that fn adds to the process: fn runs in
// a forked child, whose high-water mark is set against the parent's resident
// size at the fork.
inline double peakExtraMiB(const std::function<void()> &fn) {
    malloc_trim(0);  // freed memory kept by the allocator would hide the child's growth
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    const double baseKiB = static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        fn();
        _exit(0);
    }
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) < 0) return -1.0;
    return (static_cast<double>(usage.ru_maxrss) - baseKiB) / 1024.0;
}

inline int runMain(int argc, char **argv) {
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--small") == 0) gSmall = true;
        else args.push_back(argv[i]);
    }
    if (std::getenv("ZTARBO_BENCH_SMALL") != nullptr) gSmall = true;
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace kindbench
