// How soon every kind that stops honours a stop.  Each row is a kind on an
// input whose free run lasts seconds: the free run (under 3 s the quicker of
// two, the first warming the memory), then runs under each time limit of the row
// (real seconds, where the kind takes a limit) and runs with the interrupt
// check raised from another thread at each of those moments and at a
// tenth, four tenths and seven tenths of the free run.  The latency of a
// time limit is the return less the limit; of an interrupt, the return less
// the moment it was raised.  The table gives per row the worst latency of
// each and the worse of the two as a share of the free run.
//
// The rows: assignment, spanning tree (network arrays and graph), cores,
// transitive closure of a chain, minimum cut, cliques, cycles (counted on
// the worker, whose wait reads the interrupt once per slice of 1 s, so its
// interrupt latency is bounded by the slice, not by a share of the run),
// flows (NETGEN and the flow bench's own generator, 2e5 nodes and 1.2e6
// arcs among them), the salesman's heuristics (random cities and TSPLIB's
// pr2392) and its exact solve (ch150, the free run itself under a 10 s
// limit).  --huge adds inputs of 2e6 nodes and 1e7 links (spanning tree,
// cores), a 6,250 x 6,250 assignment and a flow of 2e6 nodes and 1.2e7
// arcs, whose free run takes minutes and is left out (its stops at the
// row's moments only).
//
// A plain program (each run is one long solve, which Google Benchmark's
// repetitions do not fit).  --small shrinks every input; --only TEXT runs
// the rows whose name holds TEXT; ZTARBO_BENCH_VERBOSE prints every run
// (moment, return, latency, status, whether a solution is claimed) and the
// widest stretch of the free run without a call of the check.  TSPLIB files
// are read from $ZTARBO_TSPLIB, else the shared folder.  Pin it:
// taskset -c N bench_stops.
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
#include "tests/support/tsplib.h"

namespace {

using kindbench::Clock;
using kindbench::Edges;
using kindbench::Link;
using kindbench::Session;

bool gVerbose = false;  // ZTARBO_BENCH_VERBOSE: every run's figures

// ---- the interrupt check ---------------------------------------------------------

// Raised by the raiser thread.  In verbose runs the check also keeps the
// widest stretch between two of its calls (in nanoseconds of the clock).
std::atomic<int32_t> gRaised{0};
std::atomic<int64_t> gLastCall{0}, gWidest{0}, gCalls{0};

int64_t clockTicks() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// The host's interrupt check; its argument is set, as some kinds ask.
int32_t interruptCheck(void *) {
    if (gVerbose) {
        const int64_t now = clockTicks();
        const int64_t gap = now - gLastCall.exchange(now);
        int64_t widest = gWidest.load();
        while (gap > widest && !gWidest.compare_exchange_weak(widest, gap)) {
        }
        gCalls.fetch_add(1);
    }
    return gRaised.load(std::memory_order_relaxed);
}

void resetCalls() {
    gLastCall.store(clockTicks());
    gWidest.store(0);
    gCalls.store(0);
}

// ---- rows ------------------------------------------------------------------------

using Solve = std::function<void(Session &)>;

struct Case {
    std::string name;
    int32_t kind;
    bool timeLimit;  // the kind takes option 300
    // The moments of the stops: each a time limit (where the kind takes
    // one) and a raise of the interrupt.
    std::vector<double> moments;
    // Builds the input in the session and answers the solve of it.
    std::function<Solve(Session &)> make;
    bool huge = false;       // only with --huge
    bool noFreeRun = false;  // the free run takes minutes: the moments' stops only
    double freeLimit = 0.0;  // > 0: the free run itself runs under this limit
    std::string note;
};

const std::vector<double> kMoments = {0.01, 0.1, 1.0};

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

Solve solveGraph(Graph *g) {
    return [g](Session &t) { t.slots().solve(t.inst, g); };
}
Solve solveArrays(NetArrays *na) {
    return [na](Session &t) { t.slots().solveNetwork(t.inst, na); };
}

Solve assignmentCase(Session &, int32_t n) {
    auto matrix =
        std::make_shared<std::vector<double>>(static_cast<size_t>(n) * static_cast<size_t>(n));
    std::mt19937_64 rng(7);
    for (double &c : *matrix) c = static_cast<double>(rng() % 1000000);
    auto rows = std::make_shared<std::vector<const double *>>();
    for (int32_t i = 0; i < n; ++i) rows->push_back(matrix->data() + static_cast<size_t>(i) * n);
    return [n, matrix, rows](Session &t) {
        t.slots().solveAssignmentMatrix(t.inst, n, n, rows->data());
    };
}

// A complete graph of the cities' distances, the salesman's options set.
Solve salesmanCase(Session &s, const tsplib::Instance &cities, bool exact) {
    Graph *g = s.completeGraph(cities.n, [&](int32_t a, int32_t b) { return cities.at(a, b); });
    s.slots().setIntOption(s.inst, ZT_TSP_OPT_USE_MILP, exact ? 1 : 0);
    return solveGraph(g);
}

// n random cities in a square, at rounded Euclidean distances.
tsplib::Instance randomCities(int32_t n, uint32_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> at(0.0, 10000.0);
    std::vector<double> x(static_cast<size_t>(n)), y(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] = at(rng), y[static_cast<size_t>(i)] = at(rng);
    tsplib::Instance c;
    c.name = "random";
    c.n = n;
    c.w.assign(tsplib::cell(n, 0, n), 0.0);
    for (int32_t a = 0; a < n; ++a)
        for (int32_t b = 0; b < n; ++b)
            c.w[tsplib::cell(a, b, n)] =
                std::round(std::hypot(x[static_cast<size_t>(a)] - x[static_cast<size_t>(b)],
                                      y[static_cast<size_t>(a)] - y[static_cast<size_t>(b)]));
    return c;
}

std::string seconds3(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", s);
    return text;
}

std::vector<Case> cases(bool small) {
    std::vector<Case> out;
    // A row; its optional settings (huge, noFreeRun, freeLimit, note) are
    // set on the answer.
    auto add = [&out](std::string name, int32_t kind, bool timeLimit, std::vector<double> moments,
                      std::function<Solve(Session &)> make) -> Case & {
        Case c;
        c.name = std::move(name);
        c.kind = kind;
        c.timeLimit = timeLimit;
        c.moments = std::move(moments);
        c.make = std::move(make);
        out.push_back(std::move(c));
        return out.back();
    };

    auto assignment = [](int32_t n) { return [n](Session &s) { return assignmentCase(s, n); }; };
    const int32_t people = small ? 1500 : 3000;
    add("assignment " + std::to_string(people) + "^2", ZT_KIND_ASSIGNMENT, false, kMoments,
        assignment(people));
    add("assignment 6250^2", ZT_KIND_ASSIGNMENT, false, kMoments, assignment(6250)).huge = true;

    auto treeArrays = [](int32_t n, int64_t m) {
        return [n, m](Session &s) { return solveArrays(s.arrays(n, randomLinks(n, m, 11))); };
    };
    const int32_t treeN = small ? 200000 : 1000000;
    add("spanning tree arrays " + kindbench::sized(treeN) + "/" + kindbench::sized(5LL * treeN),
        ZT_KIND_MST, false, kMoments, treeArrays(treeN, 5LL * treeN));
    add("spanning tree arrays 2e6/1e7", ZT_KIND_MST, false, kMoments, treeArrays(2000000, 10000000))
        .huge = true;
    const int32_t treeGraphN = small ? 100000 : 400000;
    add("spanning tree graph " + kindbench::sized(treeGraphN) + "/" +
            kindbench::sized(5LL * treeGraphN),
        ZT_KIND_MST, false, kMoments, [treeGraphN](Session &s) {
            return solveGraph(s.graph(treeGraphN, randomLinks(treeGraphN, 5LL * treeGraphN, 12)));
        });

    auto cores = [](int32_t n, int64_t m) {
        return [n, m](Session &s) { return solveGraph(s.graph(n, randomLinks(n, m, 13))); };
    };
    const int32_t coresN = small ? 200000 : 1000000;
    add("cores " + kindbench::sized(coresN) + "/" + kindbench::sized(5LL * coresN), ZT_KIND_CORES,
        true, kMoments, cores(coresN, 5LL * coresN));
    add("cores 2e6/1e7", ZT_KIND_CORES, true, kMoments, cores(2000000, 10000000)).huge = true;

    const int32_t chainN = small ? 2000 : 4800;
    add("closure chain " + std::to_string(chainN), ZT_KIND_CLOSURE, false, kMoments,
        [chainN](Session &s) {
            Edges chain;
            for (int32_t v = 1; v < chainN; ++v) chain.emplace_back(v - 1, v);
            return solveGraph(s.graph(chainN, chain, ZT_DIRECTED_AT_TAIL));
        });

    const int32_t cutN = small ? 800 : 2000;
    add("minimum cut " + std::to_string(cutN) + "/" + std::to_string(10 * cutN), ZT_KIND_MINCUT,
        false, kMoments, [cutN](Session &s) {
            return solveGraph(
                s.graph(cutN, randomLinks(cutN, 10LL * cutN, 14), [](GraphSpec *spec) {
                    spec->reqLinkIndex = 1;
                    spec->rejectSelfLoops = 1;
                }));
        });

    const int32_t cliqueN = small ? 150 : 220;
    add("cliques gnp " + std::to_string(cliqueN) + " p=0.5", ZT_KIND_CLIQUES, true, kMoments,
        [cliqueN](Session &s) {
            const Edges edges = gnp(cliqueN, 0.5, 15);
            Graph *g = s.graph(s.spec(cliqueN, edges.size()), cliqueN);
            uint32_t st = 0;
            for (const auto &e : edges) Graph_AddLink(g, e.first, e.second, &st);
            return solveGraph(g);
        });

    const int32_t cycleN = small ? 9 : 12;
    add("cycles complete digraph " + std::to_string(cycleN), ZT_KIND_CYCLES, true, kMoments,
        [cycleN](Session &s) {
            Edges edges;
            for (int32_t a = 0; a < cycleN; ++a)
                for (int32_t b = 0; b < cycleN; ++b)
                    if (a != b) edges.emplace_back(a, b);
            Graph *g = s.graph(cycleN, edges, ZT_DIRECTED_AT_TAIL);
            // Every cycle, counted only (on the worker thread).
            s.slots().setIntOption(s.inst, ZT_CYCLES_OPT_MODE, 0);
            s.slots().setIntOption(s.inst, ZT_CYCLES_OPT_STORE, 0);
            return solveGraph(g);
        })
        .note = "interrupt read once per 1.000 s slice of the wait";

    const std::vector<double> flowMoments = {0.01, 0.1, 0.3, 0.6, 1.0, 2.0};
    auto flow = [](mcfbench::Network (*make)(int32_t, int64_t, int32_t), int32_t n, int64_t m) {
        return [make, n, m](Session &s) {
            return solveArrays(mcfbench::arrays(&s.graphEnv, make(n, m, 0)));
        };
    };
    const int32_t flowN = small ? 20000 : 100000;
    add("flow netgen " + kindbench::sized(flowN) + "/" + kindbench::sized(6LL * flowN), ZT_KIND_MCF,
        true, kMoments, flow(mcfbench::netgen, flowN, 6LL * flowN));
    if (!small) {
        add("flow netgen 2e5/1.2e6", ZT_KIND_MCF, true, flowMoments,
            flow(mcfbench::netgen, 200000, 1200000));
        add("flow own_random 2e5/1.2e6", ZT_KIND_MCF, true, flowMoments,
            flow(mcfbench::ownRandom, 200000, 1200000));
    }
    Case &hugeFlow = add("flow own_random 2e6/1.2e7", ZT_KIND_MCF, true, flowMoments,
                         flow(mcfbench::ownRandom, 2000000, 12000000));
    hugeFlow.huge = hugeFlow.noFreeRun = true;
    hugeFlow.note = "no free run (it takes minutes)";

    const int32_t cityN = small ? 600 : 1500;
    add("salesman heuristics random " + std::to_string(cityN), ZT_KIND_TSP, true, kMoments,
        [cityN](Session &s) { return salesmanCase(s, randomCities(cityN, 16), false); });
    // TSPLIB instances; a row whose file is missing is left out.
    auto tsplibCase = [](std::string name, bool exact) {
        return [name, exact](Session &s) -> Solve {
            const tsplib::Instance cities = tsplib::read(name);
            if (cities.n == 0) return {};
            return salesmanCase(s, cities, exact);
        };
    };
    if (!small)
        add("salesman heuristics pr2392", ZT_KIND_TSP, true, {0.2, 1.0, 3.0},
            tsplibCase("pr2392", false));
    const std::string proved = small ? "kroA150" : "ch150";
    Case &exact =
        add("salesman exact " + proved, ZT_KIND_TSP, true, {1.0, 5.0}, tsplibCase(proved, true));
    exact.freeLimit = small ? 8.0 : 10.0;
    exact.note =
        "free run under a " + std::to_string(static_cast<int>(exact.freeLimit)) + " s limit";
    return out;
}

// ---- runs ------------------------------------------------------------------------

double secondsBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

struct Outcome {
    double seconds = 0.0;   // from the start of the solve to its return
    double latency = -1.0;  // from the deadline or the raise; -1: the solve ended first
    int32_t status = 0;
    int32_t solution = 0;
};

// One solve under `limit` (DBL_MAX: none) with the interrupt raised `raise`
// seconds after its start (a negative raise: never).
Outcome run(Session &s, const Solve &solve, double limit, double raise) {
    const ExtensionSlots &slots = s.slots();
    slots.setDoubleOption(s.inst, ZT_OPT_TIME_LIMIT, limit);
    gRaised.store(0);
    std::atomic<bool> done{false}, raised{false};
    Clock::time_point raisedAt{};
    const Clock::time_point start = Clock::now();
    std::thread raiser;
    if (raise >= 0.0) {
        const Clock::time_point due = start + std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(raise));
        raiser = std::thread([&, due] {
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
    }
    resetCalls();
    solve(s);
    const Clock::time_point end = Clock::now();
    done.store(true);
    if (raiser.joinable()) raiser.join();
    gRaised.store(0);
    Outcome o;
    o.seconds = secondsBetween(start, end);
    if (raise >= 0.0) o.latency = raised.load() ? secondsBetween(raisedAt, end) : -1.0;
    else if (limit != DBL_MAX && o.seconds >= limit) o.latency = o.seconds - limit;
    slots.getIntResult(s.inst, ZT_RES_STATUS, &o.status);
    slots.getIntResult(s.inst, ZT_RES_SOLUTION, &o.solution);
    return o;
}

struct Worst {
    double seconds = -1.0;  // -1: no stop of this way took effect
    std::string what = "-";
    void note(double latency, const std::string &at) {
        if (latency > seconds) {
            seconds = latency;
            what = at;
        }
    }
};

void verboseRun(const char *way, double at, const Outcome &o) {
    if (!gVerbose) return;
    if (o.latency < 0.0)
        std::printf("    %-9s at %7.3f s: ended first, %.3f s, status %d, solution %d\n", way, at,
                    o.seconds, o.status, o.solution);
    else
        std::printf(
            "    %-9s at %7.3f s: returned at %.3f s, %.3f s late, status %d, solution %d\n", way,
            at, o.seconds, o.latency, o.status, o.solution);
}

}  // namespace

int main(int argc, char **argv) {
    kindbench::readFlags(argc, argv);
    gVerbose = std::getenv("ZTARBO_BENCH_VERBOSE") != nullptr;
    const char *only = nullptr;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--only") == 0) only = argv[i + 1];
    std::printf("%-32s  %8s  %8s  %11s  %7s  %s\n", "kind/input", "free s", "limit s",
                "interrupt s", "share", "worst at; notes");
    for (const Case &c : cases(kindbench::gSmall)) {
        if (c.huge && !kindbench::gHuge) continue;
        if (only != nullptr && c.name.find(only) == std::string::npos) continue;
        Session s(c.kind, 0);
        const Solve solve = c.make(s);
        if (!solve) {
            std::printf("%-32s  (input missing: left out)\n", c.name.c_str());
            continue;
        }
        s.slots().setInterruptCheck(s.inst, &gRaised, interruptCheck);
        s.slots().setIntOption(s.inst, ZT_OPT_TIME_MEASURE, 1);

        // The free run: the quicker of two (the first faults in what later
        // runs find in place, and a busy machine stretches either) unless
        // the first lasts long enough (3 s) for its faults not to count.
        double free = 0.0;
        if (!c.noFreeRun) {
            const double limit = c.freeLimit > 0.0 ? c.freeLimit : DBL_MAX;
            Outcome first = run(s, solve, limit, -1.0);
            const int64_t calls = gCalls.load(), widest = gWidest.load();
            free = first.seconds;
            if (free < 3.0 && c.freeLimit <= 0.0)
                free = std::min(free, run(s, solve, limit, -1.0).seconds);
            if (gVerbose)
                std::printf(
                    "  %s: free run %.3f s, status %d, solution %d; %lld checks, the widest "
                    "stretch without one %.3f s\n",
                    c.name.c_str(), free, first.status, first.solution,
                    static_cast<long long>(calls), 1e-9 * static_cast<double>(widest));
        }

        Worst limit, interrupt;
        std::vector<std::pair<double, std::string>> raises;
        for (const double at : c.moments) raises.emplace_back(at, "at " + seconds3(at) + " s");
        if (!c.noFreeRun)
            for (const double f : {0.1, 0.4, 0.7}) {
                char what[32];
                std::snprintf(what, sizeof what, "at %.0f%%", 100.0 * f);
                raises.emplace_back(f * free, what);
            }
        for (const double at : c.moments) {
            if (!c.timeLimit || (!c.noFreeRun && at >= free)) continue;
            const Outcome o = run(s, solve, at, -1.0);
            verboseRun("limit", at, o);
            if (o.latency >= 0.0) limit.note(o.latency, "limit " + seconds3(at) + " s");
        }
        for (const auto &[at, what] : raises) {
            if (!c.noFreeRun && at >= free) continue;
            // A row whose free run is held by a limit keeps one past the
            // raise, so that an interrupt left unread shows as a long
            // latency rather than a solve of minutes.
            const double guard = c.freeLimit > 0.0 ? at + c.freeLimit : DBL_MAX;
            const Outcome o = run(s, solve, guard, at);
            verboseRun("interrupt", at, o);
            if (o.latency >= 0.0) interrupt.note(o.latency, "interrupt " + what);
        }

        const Worst &worst = limit.seconds >= interrupt.seconds ? limit : interrupt;
        const std::string freeText = c.noFreeRun ? "-" : seconds3(free);
        const std::string limitText = !c.timeLimit          ? "none"
                                      : limit.seconds < 0.0 ? "-"
                                                            : seconds3(limit.seconds);
        const std::string interruptText =
            interrupt.seconds < 0.0 ? "-" : seconds3(interrupt.seconds);
        char share[16] = "-";
        if (!c.noFreeRun && worst.seconds >= 0.0)
            std::snprintf(share, sizeof share, "%.1f%%", 100.0 * worst.seconds / free);
        std::string notes = worst.what;
        if (!c.note.empty()) notes += "; " + c.note;
        std::printf("%-32s  %8s  %8s  %11s  %7s  %s\n", c.name.c_str(), freeText.c_str(),
                    limitText.c_str(), interruptText.c_str(), share, notes.c_str());
        std::fflush(stdout);
    }
    return 0;
}
