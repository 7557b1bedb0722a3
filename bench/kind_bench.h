// What every benchmark program shares: the flags, the module on the stand-in
// host (one session: the extension, its instances and the graphs built
// through the module's graph API), timing, the peak memory of a run taken in
// a child process, and the summary table that closes every run.
//
// Flags: --small (or ZTARBO_BENCH_SMALL set to anything but "" or "0")
// shrinks every workload for smoke runs; --huge adds the largest cases where
// a benchmark has them.  Every other argument goes to Google Benchmark.
//
// The summary has one row per case and peer: the module's seconds, the
// peer's seconds and the ratio module / peer (below 1: the module is faster).
#pragma once

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "graph/graph.h"
#include "graph/net_arrays.h"
#include "host/zt_standin.h"
#include "zt_graph.h"
#include "ztarbo.h"

namespace kindbench {

// ---- flags ------------------------------------------------------------------------

inline bool gSmall = false;
inline bool gHuge = false;

// Takes the harness's flags out of argv (argc shrinks with them).
inline void readFlags(int &argc, char **argv) {
    int kept = 0;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strcmp(argv[i], "--small") == 0) gSmall = true;
        else if (i > 0 && std::strcmp(argv[i], "--huge") == 0) gHuge = true;
        else argv[kept++] = argv[i];
    }
    argc = kept;
    const char *v = std::getenv("ZTARBO_BENCH_SMALL");
    if (v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0) gSmall = true;
}

// ---- timing -----------------------------------------------------------------------

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Times fn once, in wall-clock seconds.
inline double timed(const std::function<void()> &fn) {
    const auto t0 = Clock::now();
    fn();
    return secondsSince(t0);
}

// CPU seconds of the calling thread (page faults included); unlike wall
// time, they do not count the moments a busy machine gives the thread to
// others.
inline double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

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
    const double baseKiB =
        static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0;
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

// ---- the module -------------------------------------------------------------------

using Edges = std::vector<std::pair<int32_t, int32_t>>;

struct Link {
    int32_t tail;
    int32_t head;
    double weight;
};

inline constexpr int32_t kKindDefault = -1;  // a log level left as the kind sets it

// The host, the extension, instances of kinds and an environment of the
// host's own for graphs and network arrays; everything made through the
// session is freed with it (instances first: a closure graph lives in the
// graph pool).
struct Session {
    // A real host hands out memory as it is; the stand-in's poisoning of
    // memory not asked zero-filled is a test aid that would only add cost.
    static zthost::Config hostConfig() {
        zthost::Config c;
        c.poisonUnzeroed = false;
        return c;
    }
    zthost::Host host;
    Extension *ext = nullptr;
    Instance *inst = nullptr;  // the instance of the kind the session was made for
    Environment graphEnv{};

    // kind 0 makes no instance; logLevel is set on it unless kKindDefault.
    explicit Session(int32_t kind = 0, int32_t logLevel = kKindDefault,
                     const zthost::Config &config = hostConfig())
        : host(config) {
        ztextent(host.toolkit());
        ext = ztarbo(host.toolkit(), host.session());
        graphEnv.pool = host.createPool("bench_graphs");
        if (kind != 0) inst = instance(kind, logLevel);
    }
    ~Session() {
        for (Instance *i : instances_) ext->slots.instanceDestroy(i);
        for (Graph *g : graphs_) Graph_Destroy(g);
        for (GraphSpec *s : specs_) GraphSpec_Free(s);
        for (NetArrays *a : arrays_) NetArrays_Destroy(a);
        ext->destroy(ext);
        graphEnv.pool->Destroy(graphEnv.pool);
        ztextent(nullptr);
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    const ExtensionSlots &slots() const { return ext->slots; }

    Instance *instance(int32_t kind, int32_t logLevel = kKindDefault) {
        uint32_t st = 0;
        Instance *i = ext->slots.instanceCreate(ext, kind, &st);
        if (i != nullptr && logLevel != kKindDefault)
            ext->slots.setIntOption(i, ZT_OPT_LOG_LEVEL, static_cast<uint32_t>(logLevel));
        if (i != nullptr) instances_.push_back(i);
        return i;
    }

    // A spec of the session's as GraphSpec_Create makes it; the caller sets
    // what the graph needs.
    GraphSpec *spec() {
        uint32_t st = 0;
        GraphSpec *s = GraphSpec_Create(&graphEnv, &st);
        specs_.push_back(s);
        return s;
    }
    // The same with hints for n nodes and m links.
    GraphSpec *spec(int32_t n, size_t m) {
        GraphSpec *s = spec();
        s->nodeHint = n;
        s->linkHint = static_cast<int32_t>(std::min<size_t>(m, INT32_MAX));
        return s;
    }
    Graph *graph(GraphSpec *s, int32_t n) {
        uint32_t st = 0;
        Graph *g = Graph_Create(s, n, &st);
        graphs_.push_back(g);
        return g;
    }
    // A graph of the links (unweighted); direction and parallel links as given.
    Graph *graph(int32_t n, const Edges &edges, int32_t direction, bool parallel = false) {
        GraphSpec *s = spec(n, edges.size());
        s->direction = direction;
        s->allowParallel = parallel ? 1 : 0;
        Graph *g = graph(s, n);
        uint32_t st = 0;
        for (const auto &e : edges) Graph_AddLink(g, e.first, e.second, &st);
        return g;
    }
    // An undirected weighted graph with parallel links and self-loops kept;
    // setUp adjusts the spec first.
    Graph *graph(int32_t n, const std::vector<Link> &links,
                 const std::function<void(GraphSpec *)> &setUp = {}) {
        GraphSpec *s = spec(n, links.size() + 1);
        s->linkWeight = 1;
        s->allowParallel = 1;
        s->rejectSelfLoops = 0;
        if (setUp) setUp(s);
        Graph *g = graph(s, n);
        uint32_t st = 0;
        for (const Link &l : links) Graph_AddWeightedLink(g, l.tail, l.head, l.weight, 0.0, &st);
        return g;
    }
    // The complete undirected graph of n nodes that the salesman takes
    // (link indices kept), the link {a, b} of weight(a, b) for a < b.
    Graph *completeGraph(int32_t n, const std::function<double(int32_t, int32_t)> &weight) {
        GraphSpec *s = spec(n, static_cast<size_t>(n) * static_cast<size_t>(n - 1) / 2);
        s->linkWeight = 1;
        s->reqLinkIndex = 1;
        Graph *g = graph(s, n);
        uint32_t st = 0;
        for (int32_t a = 0; a < n; ++a)
            for (int32_t b = a + 1; b < n; ++b)
                Graph_AddWeightedLink(g, a, b, weight(a, b), 0.0, &st);
        return g;
    }
    // Undirected network arrays of the links, their weights as costs.
    NetArrays *arrays(int32_t n, const std::vector<Link> &links) {
        uint32_t st = 0;
        NetArrays *na = NetArrays_Create(&graphEnv, n, links.size() + 1, 1, 0, 0, 0, 0, 0, 0, 0, 0,
                                         0, ZT_UNDIRECTED, &st);
        arrays_.push_back(na);
        for (const Link &l : links) {
            const uint64_t k = na->linkCount;
            NetArrays_AppendLink(na, l.tail, l.head);
            na->cost[k] = l.weight;
        }
        na->nodeCount = n;
        return na;
    }

    // Frees what the session made before the session ends (a large graph
    // that the next workload would hold beside).
    void free(Instance *i) {
        drop(instances_, i, [this](Instance *x) { ext->slots.instanceDestroy(x); });
    }
    void free(Graph *g) { drop(graphs_, g, Graph_Destroy); }
    void free(NetArrays *a) { drop(arrays_, a, NetArrays_Destroy); }

    int32_t intResult(uint32_t id, Instance *i = nullptr) {
        int32_t v = 0;
        ext->slots.getIntResult(i != nullptr ? i : inst, id, &v);
        return v;
    }
    double doubleResult(uint32_t id, Instance *i = nullptr) {
        double v = 0.0;
        ext->slots.getDoubleResult(i != nullptr ? i : inst, id, &v);
        return v;
    }

private:
    template <typename T, typename F>
    static void drop(std::vector<T *> &held, T *p, F destroy) {
        auto it = std::find(held.begin(), held.end(), p);
        if (it == held.end()) return;
        held.erase(it);
        destroy(p);
    }
    std::vector<Instance *> instances_;
    std::vector<Graph *> graphs_;
    std::vector<GraphSpec *> specs_;
    std::vector<NetArrays *> arrays_;
};

// ---- the summary ------------------------------------------------------------------

// A size for a case name: "1e6" or "5e6" for a digit times a power of ten,
// else the number.
inline std::string sized(int64_t v) {
    int e = 0;
    int64_t m = v;
    while (m >= 10 && m % 10 == 0) {
        m /= 10;
        ++e;
    }
    return e >= 3 && m < 10 ? std::to_string(m) + "e" + std::to_string(e) : std::to_string(v);
}

struct Row {
    std::string caseName;
    std::string peer;
    double moduleSeconds;
    double peerSeconds;
};

inline std::vector<Row> &rows() {
    static std::vector<Row> r;
    return r;
}

// One row of the summary: the module beside one peer on one case.
inline void row(std::string caseName, std::string peer, double moduleSeconds, double peerSeconds) {
    rows().push_back(Row{std::move(caseName), std::move(peer), moduleSeconds, peerSeconds});
}

// ---- runs timed apart ---------------------------------------------------------------

// Where the module and its peers are separate benchmarks of one case, each
// records its best time; the summary pairs every module run of a case with
// every peer run of it (the module run's name joins the case name when a
// case has more than one).
enum class Side { Module, Peer };

struct Run {
    std::string caseName;
    std::string runner;
    Side side;
    double best = -1.0;
};

inline std::vector<Run> &runs() {
    static std::vector<Run> r;
    return r;
}

// Registers one runner of a case, timed best of `iterations`.  prepare runs
// before the timed loop (it builds the case's data when another case's is
// held); run answers a checksum (a total weight, a cut value, a count)
// shown as a counter, so that the runners can be compared by eye.
inline void addRun(const std::string &caseName, const std::string &runner, Side side,
                   std::function<void()> prepare, std::function<double()> run, int iterations = 3) {
    runs().push_back(Run{caseName, runner, side});
    const size_t at = runs().size() - 1;
    benchmark::RegisterBenchmark((caseName + "/" + runner).c_str(),
                                 [at, prepare, run](benchmark::State &state) {
                                     prepare();
                                     double best = 1e300, check = 0.0;
                                     for (auto _ : state) {
                                         const auto t0 = Clock::now();
                                         check = run();
                                         best = std::min(best, secondsSince(t0));
                                         benchmark::DoNotOptimize(check);
                                     }
                                     state.counters["check"] = check;
                                     runs()[at].best = best;
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(iterations);
}

inline void pairRuns() {
    std::vector<std::string> cases;
    for (const Run &r : runs())
        if (std::find(cases.begin(), cases.end(), r.caseName) == cases.end())
            cases.push_back(r.caseName);
    for (const std::string &c : cases) {
        std::vector<const Run *> ours, peers;
        for (const Run &r : runs())
            if (r.caseName == c && r.best >= 0.0)
                (r.side == Side::Module ? ours : peers).push_back(&r);
        for (const Run *o : ours)
            for (const Run *p : peers)
                row(ours.size() > 1 ? c + ", " + o->runner : c, p->runner, o->best, p->best);
    }
    runs().clear();
}

// The data of one case at a time: held until another one is asked for.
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

inline void printSummary() {
    pairRuns();
    size_t caseWidth = 4, peerWidth = 4;
    for (const Row &r : rows()) {
        caseWidth = std::max(caseWidth, r.caseName.size());
        peerWidth = std::max(peerWidth, r.peer.size());
    }
    const int cw = static_cast<int>(caseWidth), pw = static_cast<int>(peerWidth);
    std::printf("\n%-*s  %-*s  %12s  %12s  %12s\n", cw, "case", pw, "peer", "module s", "peer s",
                "module/peer");
    for (const Row &r : rows()) {
        std::printf("%-*s  %-*s  %12.6f  %12.6f  ", cw, r.caseName.c_str(), pw, r.peer.c_str(),
                    r.moduleSeconds, r.peerSeconds);
        if (r.peerSeconds > 0.0) std::printf("%12.3f\n", r.moduleSeconds / r.peerSeconds);
        else std::printf("%12s\n", "-");
    }
    std::printf("(module/peer below 1: the module is faster)\n");
    std::fflush(stdout);
}

// ---- main -------------------------------------------------------------------------

// BLAS on one thread, as the README asks of hosts: idle OpenBLAS threads
// would otherwise spin beside the module's side of each run.  OpenBLAS
// starts its threads as the program loads, and changing the count by its
// call later leaves them spinning, so the setting goes in the environment
// and the program starts again.  A count the caller set is kept.
inline void runBlasOnOneThread(char **argv) {
    if (std::getenv("OPENBLAS_NUM_THREADS") != nullptr) return;
    setenv("OPENBLAS_NUM_THREADS", "1", 1);
    execv("/proc/self/exe", argv);
    std::fprintf(stderr, "could not restart with OPENBLAS_NUM_THREADS=1: %s\n",
                 std::strerror(errno));
}

// The main of every benchmark program: the flags, Google Benchmark's own
// arguments, the runs and the summary.  registerCases runs once the flags
// are read; afterRuns frees held data and prints what precedes the summary.
inline int runMain(int argc, char **argv, const std::function<void()> &registerCases = {},
                   const std::function<void()> &afterRuns = {}) {
    runBlasOnOneThread(argv);
    readFlags(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (registerCases) registerCases();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (afterRuns) afterRuns();
    printSummary();
    return 0;
}

}  // namespace kindbench
