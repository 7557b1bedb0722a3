// How soon every kind that stops honours a stop: for each, an input whose
// free run lasts seconds, then runs with a time limit of 0.01, 0.1 and 1 s
// (real seconds, where the kind has a limit) and runs with the interrupt
// check raised from another thread at a tenth, four tenths and seven tenths
// of the free run (the quicker of two runs, the first warming the memory).  The latency of
// a time limit is the return less the limit; of an interrupt, the return
// less the moment it was raised.  The table gives the worst latency per
// kind, in seconds and as a share of the free run.
//
// A plain program (each run is one long solve, which Google Benchmark's
// repetitions do not fit).  --small (or ZTARBO_BENCH_SMALL) shrinks every
// input; --only NAME runs one case.  Pin it: taskset -c N bench_stops.
#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/kind_bench.h"
#include "bench/mcf_netgen.h"

namespace {

using kindbench::Clock;
using kindbench::Edges;
using kindbench::Link;
using kindbench::Session;

std::atomic<int32_t> gRaised{0};
// The host's interrupt check: its argument is set (some kinds call it only then).
int32_t interruptCheck(void *) { return gRaised.load(std::memory_order_relaxed); }

struct Case {
    std::string name;
    int32_t kind;
    bool timeLimit;  // the kind takes option 300
    // Builds the input in the session and answers the solve of it.
    std::function<std::function<void(Session &)>(Session &)> make;
};

// ---- inputs ----------------------------------------------------------------------

std::vector<Link> randomLinks(int32_t n, int64_t m, uint32_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<int32_t> node(0, n - 1);
    std::uniform_real_distribution<double> weight(1.0, 1000.0);
    std::vector<Link> links;
    links.reserve(static_cast<size_t>(m));
    for (int64_t k = 0; k < m; ++k) links.push_back(Link{node(rng), node(rng), weight(rng)});
    return links;
}

Edges gnp(int32_t n, double p, uint32_t seed) {
    std::mt19937_64 rng(seed);
    std::bernoulli_distribution take(p);
    Edges edges;
    for (int32_t a = 0; a < n; ++a)
        for (int32_t b = a + 1; b < n; ++b)
            if (take(rng)) edges.emplace_back(a, b);
    return edges;
}

std::vector<Case> cases(bool small) {
    std::vector<Case> out;
    out.push_back({"assignment", ZT_KIND_ASSIGNMENT, false, [small](Session &s) {
                       const int32_t n = small ? 1500 : 3000;
                       auto matrix = std::make_shared<std::vector<double>>(static_cast<size_t>(n) *
                                                                           static_cast<size_t>(n));
                       std::mt19937_64 rng(7);
                       for (double &c : *matrix) c = static_cast<double>(rng() % 1000000);
                       auto rows = std::make_shared<std::vector<const double *>>();
                       for (int32_t i = 0; i < n; ++i)
                           rows->push_back(matrix->data() + static_cast<size_t>(i) * n);
                       (void)s;
                       return std::function<void(Session &)>([n, matrix, rows](Session &t) {
                           t.slots().solveAssignmentMatrix(t.inst, n, n, rows->data());
                       });
                   }});
    out.push_back({"spanning tree (arrays)", ZT_KIND_MST, false, [small](Session &s) {
                       const int32_t n = small ? 200000 : 1000000;
                       NetArrays *na = s.arrays(n, randomLinks(n, 5LL * n, 11));
                       return std::function<void(Session &)>(
                           [na](Session &t) { t.slots().solveNetwork(t.inst, na); });
                   }});
    out.push_back({"spanning tree (graph)", ZT_KIND_MST, false, [small](Session &s) {
                       const int32_t n = small ? 100000 : 400000;
                       Graph *g = s.graph(n, randomLinks(n, 5LL * n, 12));
                       return std::function<void(Session &)>(
                           [g](Session &t) { t.slots().solve(t.inst, g); });
                   }});
    out.push_back({"cores", ZT_KIND_CORES, true, [small](Session &s) {
                       const int32_t n = small ? 200000 : 1000000;
                       Graph *g = s.graph(n, randomLinks(n, 5LL * n, 13));
                       return std::function<void(Session &)>(
                           [g](Session &t) { t.slots().solve(t.inst, g); });
                   }});
    out.push_back({"closure (chain)", ZT_KIND_CLOSURE, false, [small](Session &s) {
                       const int32_t n = small ? 2000 : 4800;
                       Edges chain;
                       for (int32_t v = 1; v < n; ++v) chain.emplace_back(v - 1, v);
                       Graph *g = s.graph(n, chain, ZT_DIRECTED_AT_TAIL);
                       return std::function<void(Session &)>(
                           [g](Session &t) { t.slots().solve(t.inst, g); });
                   }});
    out.push_back({"minimum cut", ZT_KIND_MINCUT, false, [small](Session &s) {
                       const int32_t n = small ? 800 : 2000;
                       Graph *g = s.graph(n, randomLinks(n, 10LL * n, 14), [](GraphSpec *spec) {
                           spec->reqLinkIndex = 1;
                           spec->rejectSelfLoops = 1;
                       });
                       return std::function<void(Session &)>(
                           [g](Session &t) { t.slots().solve(t.inst, g); });
                   }});
    out.push_back({"cliques", ZT_KIND_CLIQUES, true, [small](Session &s) {
                       const int32_t n = small ? 150 : 220;
                       const Edges edges = gnp(n, 0.5, 15);
                       Graph *g = s.graph(s.spec(n, edges.size()), n);
                       uint32_t st = 0;
                       for (const auto &e : edges) Graph_AddLink(g, e.first, e.second, &st);
                       return std::function<void(Session &)>(
                           [g](Session &t) { t.slots().solve(t.inst, g); });
                   }});
    out.push_back({"cycles", ZT_KIND_CYCLES, true, [small](Session &s) {
                       const int32_t n = small ? 9 : 11;
                       Edges edges;
                       for (int32_t a = 0; a < n; ++a)
                           for (int32_t b = 0; b < n; ++b)
                               if (a != b) edges.emplace_back(a, b);
                       Graph *g = s.graph(n, edges, ZT_DIRECTED_AT_TAIL);
                       // Every cycle, counted only (on the worker thread).
                       s.slots().setIntOption(s.inst, ZT_CYCLES_OPT_MODE, 0);
                       s.slots().setIntOption(s.inst, ZT_CYCLES_OPT_STORE, 0);
                       return std::function<void(Session &)>(
                           [g](Session &t) { t.slots().solve(t.inst, g); });
                   }});
    out.push_back({"flow", ZT_KIND_MCF, true, [small](Session &s) {
                       const int32_t n = small ? 20000 : 100000;
                       const mcfbench::Network net = mcfbench::netgen(n, 6LL * n, 3);
                       const auto m = static_cast<uint64_t>(net.tail.size());
                       uint32_t st = 0;
                       NetArrays *na = NetArrays_Create(&s.graphEnv, n, m, 1, 0, 0, 1, 0, 0, 0, 1,
                                                        0, 0, ZT_DIRECTED_AT_TAIL, &st);
                       const double infinite = std::bit_cast<double>(0xFFFFB60000000000ull);
                       for (uint64_t k = 0; k < m; ++k) {
                           na->tails[k] = net.tail[k];
                           na->heads[k] = net.head[k];
                           na->cost[k] = static_cast<double>(net.cost[k]);
                           na->upper[k] =
                               net.cap[k] < 0 ? infinite : static_cast<double>(net.cap[k]);
                       }
                       for (int32_t i = 0; i < n; ++i)
                           na->nodeWeight[i] =
                               static_cast<double>(net.supply[static_cast<size_t>(i)]);
                       na->linkCount = m;
                       na->nodeCount = n;
                       return std::function<void(Session &)>(
                           [na](Session &t) { t.slots().solveNetwork(t.inst, na); });
                   }});
    out.push_back(
        {"salesman heuristics", ZT_KIND_TSP, true, [small](Session &s) {
             const int32_t n = small ? 600 : 1500;
             std::mt19937_64 rng(16);
             std::uniform_real_distribution<double> at(0.0, 10000.0);
             std::vector<double> x(static_cast<size_t>(n)), y(static_cast<size_t>(n));
             for (int32_t i = 0; i < n; ++i)
                 x[static_cast<size_t>(i)] = at(rng), y[static_cast<size_t>(i)] = at(rng);
             GraphSpec *spec = s.spec(n, static_cast<size_t>(n) * (n - 1) / 2);
             spec->linkWeight = 1;
             spec->reqLinkIndex = 1;
             Graph *g = s.graph(spec, n);
             uint32_t st = 0;
             for (int32_t a = 0; a < n; ++a)
                 for (int32_t b = a + 1; b < n; ++b)
                     Graph_AddWeightedLink(
                         g, a, b,
                         std::round(
                             std::hypot(x[static_cast<size_t>(a)] - x[static_cast<size_t>(b)],
                                        y[static_cast<size_t>(a)] - y[static_cast<size_t>(b)])),
                         0.0, &st);
             s.slots().setIntOption(s.inst, ZT_TSP_OPT_USE_MILP, 0);
             return std::function<void(Session &)>([g](Session &t) { t.slots().solve(t.inst, g); });
         }});
    return out;
}

// ---- runs ------------------------------------------------------------------------

double secondsBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// One solve with the interrupt raised `delay` seconds after its start;
// answers the latency, or -1 when the solve ended before the raise.
double interruptedRun(Session &s, const std::function<void(Session &)> &solve, double delay) {
    gRaised.store(0);
    std::atomic<bool> done{false};
    Clock::time_point raisedAt{};
    std::atomic<bool> raised{false};
    const Clock::time_point start = Clock::now();
    const Clock::time_point due =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(delay));
    std::thread raiser([&] {
        while (!done.load()) {
            if (Clock::now() >= due) {
                raisedAt = Clock::now();
                raised.store(true);
                gRaised.store(1);
                return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    solve(s);
    const Clock::time_point end = Clock::now();
    done.store(true);
    raiser.join();
    gRaised.store(0);
    return raised.load() ? secondsBetween(raisedAt, end) : -1.0;
}

struct Worst {
    double seconds = 0.0;
    std::string what = "-";
};

bool gVerbose = false;  // ZTARBO_BENCH_VERBOSE: every run's figures

void note(Worst &worst, double latency, const std::string &what) {
    if (gVerbose) std::printf("    %s: %.3f s late\n", what.c_str(), latency);
    if (latency > worst.seconds || worst.what == "-") {
        worst.seconds = latency;
        worst.what = what;
    }
}

}  // namespace

int main(int argc, char **argv) {
    kindbench::readFlags(argc, argv);
    gVerbose = std::getenv("ZTARBO_BENCH_VERBOSE") != nullptr;
    const char *only = nullptr;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--only") == 0) only = argv[i + 1];
    std::printf("%-24s %9s %11s %11s %8s  %s\n", "kind", "free s", "limit s", "interrupt s",
                "share", "worst at");
    for (const Case &c : cases(kindbench::gSmall)) {
        if (only != nullptr && c.name.find(only) == std::string::npos) continue;
        Session s(c.kind, 0);
        const ExtensionSlots &slots = s.slots();
        const std::function<void(Session &)> solve = c.make(s);
        slots.setInterruptCheck(s.inst, &gRaised, interruptCheck);
        slots.setIntOption(s.inst, ZT_OPT_TIME_MEASURE, 1);
        // The free run: the quicker of two (the first faults in what later
        // runs find in place, and a busy machine stretches either).
        const double warm = kindbench::timed([&] { solve(s); });
        const double free = std::min(warm, kindbench::timed([&] { solve(s); }));
        int32_t freeStatus = 0;
        slots.getIntResult(s.inst, ZT_RES_STATUS, &freeStatus);

        Worst limit, interrupt;
        if (c.timeLimit) {
            for (const double l : {0.01, 0.1, 1.0}) {
                if (l >= free) continue;
                slots.setDoubleOption(s.inst, ZT_OPT_TIME_LIMIT, l);
                const double took = kindbench::timed([&] { solve(s); });
                char what[32];
                std::snprintf(what, sizeof what, "limit %g", l);
                note(limit, took - l, what);
            }
            slots.setDoubleOption(s.inst, ZT_OPT_TIME_LIMIT, DBL_MAX);
        }
        for (const double f : {0.1, 0.4, 0.7}) {
            const double latency = interruptedRun(s, solve, f * free);
            if (latency < 0.0) {
                if (gVerbose) std::printf("    raised at %.0f%%: ended first\n", 100.0 * f);
                continue;
            }
            char what[32];
            std::snprintf(what, sizeof what, "raised at %.0f%%", 100.0 * f);
            note(interrupt, latency, what);
        }
        const double worst = std::max(limit.seconds, interrupt.seconds);
        const std::string at =
            c.timeLimit && limit.seconds >= interrupt.seconds ? limit.what : interrupt.what;
        char limitText[16];
        if (c.timeLimit) std::snprintf(limitText, sizeof limitText, "%.3f", limit.seconds);
        else std::snprintf(limitText, sizeof limitText, "%s", "none");
        std::printf("%-24s %9.2f %11s %11.3f %7.1f%%  %s (free status %d)\n", c.name.c_str(), free,
                    limitText, interrupt.seconds, 100.0 * worst / free, at.c_str(), freeStatus);
        std::fflush(stdout);
    }
    return 0;
}
