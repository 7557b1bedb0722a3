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
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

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

// What one library's runs of one case measured; a plain record, so that the
// child process that ran them can hand it back through a pipe.
constexpr int kRuns = 3;
struct Figures {
    bool ok = false;                // false: the runs failed or their process died
    double runSeconds[kRuns] = {};  // build and walk, each run
    double seconds = 0;             // build and walk, the mean of the runs
    double walkSeconds = 0;         // the walk alone, the last run
    double bytes = 0;
    int64_t checksum = 0;
};
std::map<std::pair<std::string, bool>, Figures> g_results;
constexpr const char *kZtarbo = "ztarbo";
constexpr const char *kNoHints = "ztarbo, no hints";
constexpr const char *kLemon = "LEMON ListDigraph";
constexpr const char *kBoost = "Boost adjacency_list";

// One run's build-and-walk time, walk time, bytes held and checksum, taken
// into the figures; the mean is set once all runs are in.
void take(Figures &f, int run, double seconds, double walkSeconds, double bytes, int64_t checksum) {
    f.runSeconds[run] = seconds;
    f.seconds += seconds / kRuns;
    f.walkSeconds = walkSeconds;
    f.bytes = bytes;
    f.checksum = checksum;
}

// Runs measure in a child process of its own and answers what it measured:
// each library starts from the same heap, the one the workload left, and
// none inherits the address space another library's runs shaped (freed
// blocks kept by the allocator, areas advised to huge pages).  A child that
// fails, dies or outlives its alarm answers figures that are not ok.
Figures inOwnProcess(const std::function<Figures()> &measure) {
    constexpr unsigned kChildSeconds = 1800;
    workload();  // drawn once, in the parent: every child reads the same links
    std::fflush(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return Figures{};
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return Figures{};
    }
    if (pid == 0) {
        close(fds[0]);
        alarm(kChildSeconds);
        const Figures f = measure();
        const char *p = reinterpret_cast<const char *>(&f);
        for (size_t left = sizeof f; left > 0;) {
            const ssize_t n = write(fds[1], p, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) _exit(1);
            p += n;
            left -= static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    Figures got{};
    size_t have = 0;
    char *p = reinterpret_cast<char *>(&got);
    while (have < sizeof got) {
        const ssize_t n = read(fds[0], p + have, sizeof got - have);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        have += static_cast<size_t>(n);
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const bool exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return have == sizeof got && exited ? got : Figures{};
}

// Hands the child's figures to Google Benchmark (each run's time as the
// iteration's) and keeps them for the closing tables.
void report(benchmark::State &state, const std::string &library, bool sortedOrder,
            const Figures &f) {
    g_results[{library, sortedOrder}] = f;
    if (!f.ok) {
        state.SkipWithError("the runs failed");
        return;
    }
    int run = 0;
    for (auto _ : state) state.SetIterationTime(f.runSeconds[run++ % kRuns]);
    const double links = static_cast<double>(linksFor(sortedOrder).size());
    state.counters["links"] = links;
    state.counters["bytes_per_link"] = f.bytes / links;
    state.counters["walk_ns_per_link"] = f.walkSeconds * 1e9 / links;
    state.counters["checksum"] = static_cast<double>(f.checksum % 1000000007);
}

// ---- ztarbo -----------------------------------------------------------------------
Figures runZtarbo(bool sortedOrder, bool hinted) {
    const auto &links = linksFor(sortedOrder);
    const int32_t n = workload().nodes;
    kindbench::Session session;
    // Capacity hints, as the peers reserve their node and arc storage.
    GraphSpec *spec = hinted ? session.spec(n, links.size()) : session.spec();
    spec->direction = ZT_DIRECTED_AT_TAIL;
    uint32_t st = 0;
    Figures f;
    f.ok = true;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = Clock::now();
        const int64_t before = heapInUse();
        Graph *g = Graph_Create(spec, hinted ? n : 0, &st);
        uint32_t failed = st;
        for (const auto &[t, h] : links) {
            Graph_AddLink(g, t, h, &st);
            failed |= st;
        }
        if (failed != 0) f.ok = false;
        const auto walkStart = Clock::now();
        int64_t sum = 0;
        for (int32_t i = 0; i < Graph_NodeCount(g); ++i) {
            const GraphNode *node = Graph_GetNode(g, i);
            for (int32_t k = 0; k < GraphNode_Degree(node); ++k)
                sum += Graph_NodeIndex(g, GraphLink_OtherEnd(GraphNode_GetLink(node, k), node));
        }
        benchmark::DoNotOptimize(sum);
        const double walk = secondsSince(walkStart);
        const double seconds = secondsSince(start);
        take(f, run, seconds, walk, static_cast<double>(heapInUse() - before), sum);
        Graph_Destroy(g);
    }
    return f;
}

void BM_Ztarbo(benchmark::State &state) {
    const bool sortedOrder = state.range(0) != 0;
    const bool hinted = state.range(1) != 0;
    report(state, hinted ? kZtarbo : kNoHints, sortedOrder,
           inOwnProcess([=] { return runZtarbo(sortedOrder, hinted); }));
}

// ---- LEMON ------------------------------------------------------------------------
Figures runLemon(bool sortedOrder) {
    const auto &links = linksFor(sortedOrder);
    const int32_t n = workload().nodes;
    Figures f;
    f.ok = true;
    for (int run = 0; run < kRuns; ++run) {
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
        const double walk = secondsSince(walkStart);
        const double seconds = secondsSince(start);
        take(f, run, seconds, walk, static_cast<double>(heapInUse() - before), sum);
        delete g;
    }
    return f;
}

void BM_Lemon(benchmark::State &state) {
    const bool sortedOrder = state.range(0) != 0;
    report(state, kLemon, sortedOrder, inOwnProcess([=] { return runLemon(sortedOrder); }));
}

// ---- Boost ------------------------------------------------------------------------
Figures runBoost(bool sortedOrder) {
    using G = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS>;
    const auto &links = linksFor(sortedOrder);
    const int32_t n = workload().nodes;
    Figures f;
    f.ok = true;
    for (int run = 0; run < kRuns; ++run) {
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
        const double walk = secondsSince(walkStart);
        const double seconds = secondsSince(start);
        take(f, run, seconds, walk, static_cast<double>(heapInUse() - before), sum);
        delete g;
    }
    return f;
}

void BM_Boost(benchmark::State &state) {
    const bool sortedOrder = state.range(0) != 0;
    report(state, kBoost, sortedOrder, inOwnProcess([=] { return runBoost(sortedOrder); }));
}

BENCHMARK(BM_Ztarbo)
    ->ArgNames({"sorted", "hints"})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(kRuns);
BENCHMARK(BM_Lemon)
    ->ArgName("sorted")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(kRuns);
BENCHMARK(BM_Boost)
    ->ArgName("sorted")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(kRuns);

// The figures per link and the bytes ratios; the time ratios go to the
// summary.  A library whose runs failed shows "failed" in the figures and
// "-" for its ratios.
void printFigures() {
    const auto &z = g_results;
    const auto found = [&z](const char *library, bool sortedOrder) -> const Figures * {
        const auto it = z.find({library, sortedOrder});
        return it == z.end() ? nullptr : &it->second;
    };
    const std::string sizes = kindbench::sized(workload().nodes) + "/" +
                              kindbench::sized(static_cast<int64_t>(workload().sorted.size()));
    std::printf("\nGraph build and walk: %zu links, %d nodes, directed\n", workload().sorted.size(),
                workload().nodes);
    std::printf("%-22s %-7s %10s %10s %11s %11s\n", "library", "order", "ns/link", "walk ns",
                "bytes/link", "bytes ratio");
    for (bool sortedOrder : {true, false}) {
        const Figures *own = found(kZtarbo, sortedOrder);
        if (own == nullptr) continue;
        const double links = static_cast<double>(linksFor(sortedOrder).size());
        const char *order = sortedOrder ? "sorted" : "random";
        for (const char *lib : {kZtarbo, kLemon, kBoost}) {
            const Figures *f = found(lib, sortedOrder);
            if (f == nullptr) continue;
            if (!f->ok) {
                std::printf("%-22s %-7s %10s\n", lib, order, "failed");
                continue;
            }
            std::printf("%-22s %-7s %10.1f %10.1f %11.1f %11.2f\n", lib, order,
                        f->seconds * 1e9 / links, f->walkSeconds * 1e9 / links, f->bytes / links,
                        own->ok ? own->bytes / f->bytes : 0.0);
        }
    }
    std::printf("(bytes ratio: ztarbo / library, below 1 means ztarbo is smaller)\n");
    const Figures *hintedRun = found(kZtarbo, true);
    const Figures *bare = found(kNoHints, true);
    if (hintedRun != nullptr && bare != nullptr && hintedRun->ok && bare->ok) {
        const double links = static_cast<double>(workload().sorted.size());
        std::printf(
            "\nSorted links without size hints: %.1f ns/link, %.1f bytes/link; "
            "%.2f times the hinted build's time, %.2f times its bytes\n",
            bare->seconds * 1e9 / links, bare->bytes / links, bare->seconds / hintedRun->seconds,
            bare->bytes / hintedRun->bytes);
    }
    for (bool sortedOrder : {true, false})
        for (const char *ours : {kZtarbo, kNoHints}) {
            const Figures *own = found(ours, sortedOrder);
            if (own == nullptr) continue;
            const std::string name = sizes + (sortedOrder ? " sorted order" : " random order") +
                                     (ours == kNoHints ? ", no hints" : "");
            // A failed side gives the row no time, which the summary shows as "-".
            const auto pair = [own](const Figures *peer, double Figures::*of) {
                const bool both = own->ok && peer->ok;
                return std::pair{own->ok ? own->*of : 0.0, both ? peer->*of : 0.0};
            };
            for (double Figures::*of : {&Figures::seconds, &Figures::walkSeconds})
                for (const char *peer : {kLemon, kBoost}) {
                    const Figures *p = found(peer, sortedOrder);
                    if (p == nullptr) continue;
                    const auto [mine, theirs] = pair(p, of);
                    kindbench::row(name + (of == &Figures::seconds ? ", build and walk" : ", walk"),
                                   peer, mine, theirs);
                }
        }
}

}  // namespace

int main(int argc, char **argv) { return kindbench::runMain(argc, argv, {}, printFigures); }
