// Minimum-cost flow beside LEMON's NetworkSimplex (block search, 64-bit
// flows and costs) on the same networks: NETGEN-style networks (sparse,
// m = 8n; dense, m about n^1.5), GRIDGEN-style grids, a degenerate
// assignment family and a random generator of the project's own up to 1e6
// nodes and 8e6 arcs.  Every case is solved
// for three seeds by the module (entry slot 21, network arrays) and by LEMON
// in the same run; the counters give the median CPU seconds of each (per
// seed the best of three runs below 300000 arcs; both solvers run on this
// thread alone, so its CPU seconds measure them) and their ratio module /
// LEMON, and the objectives must be equal.
//
// Freed memory stays in the process (see main), so the best of the repeated
// runs of a small case measures the solvers on memory that is already
// mapped; a single run (the large cases) includes mapping its memory.
//
// --small runs at small sizes; --huge adds the largest case of the
// project's own generator (1e6 nodes, 8e6 arcs; it takes several minutes).
//
// --gaps measures the longest time a solve goes without reading its stop,
// on networks of 2e5 nodes (with --huge also 2e6 nodes: whole, split into a
// giant and a small component, and without supplies, so that the phases
// after the pivots run at the full size); stderr lists every gap over 40 ms;
// --only NAME keeps the networks whose name holds NAME.
//
// --runs=N takes per seed the best of N runs (default 3) below 300000 arcs,
// for steadier figures on a busy machine.
//
// --lemon-objective counts LEMON's totalCost() in its time, as the module's
// time holds its objective (by default LEMON's time ends with its run).
//
// --answers prints per network a digest of the module's answer (status,
// objective, pivots, flows, duals, reduced costs), to compare two builds.
#include <lemon/network_simplex.h>
#include <lemon/smart_graph.h>
#include <malloc.h>

#include <cmath>
#include <limits>
#include <random>

#include "bench/kind_bench.h"
#include "bench/mcf_netgen.h"

namespace {

using kindbench::gHuge;
using kindbench::gSmall;
using mcfbench::Network;

// Runs per seed of a case below 300000 arcs, the best of which counts.
int32_t gRuns = 3;
// Whether LEMON's time includes its objective's sum.
bool gLemonObjective = false;

// ---- generators -----------------------------------------------------------------

using mcfbench::netgen;
using mcfbench::ownRandom;

// GRIDGEN-style (Lee and Orlin): nodes on a grid of the given width, two-way
// arcs between grid neighbours with ample capacity, random further arcs up
// to an average degree of 8 with capacities 100..2000, uniform costs
// 1..10000, sources in the first column and sinks in the last.
Network gridgen(int32_t n, int32_t seed) {
    std::mt19937_64 rng(static_cast<uint64_t>(4321 + 104729 * seed));
    auto uniform = [&](int64_t lo, int64_t hi) {
        return std::uniform_int_distribution<int64_t>(lo, hi)(rng);
    };
    const int32_t width = std::max<int32_t>(2, static_cast<int32_t>(std::sqrt(n)));
    const int32_t height = n / width;
    Network net;
    net.n = width * height;
    net.supply.assign(static_cast<size_t>(net.n), 0);
    auto id = [&](int32_t row, int32_t col) { return row * width + col; };
    auto arc = [&](int32_t t, int32_t h, int64_t cap) {
        net.tail.push_back(t);
        net.head.push_back(h);
        net.cap.push_back(cap);
        net.cost.push_back(uniform(1, 10000));
    };
    const int32_t terminals = std::max<int32_t>(1, height / 2);
    const int64_t total = 1000LL * terminals;
    for (int32_t r = 0; r < height; ++r) {
        for (int32_t c = 0; c < width; ++c) {
            if (c + 1 < width) {
                arc(id(r, c), id(r, c + 1), total);
                arc(id(r, c + 1), id(r, c), total);
            }
            if (r + 1 < height) {
                arc(id(r, c), id(r + 1, c), total);
                arc(id(r + 1, c), id(r, c), total);
            }
        }
    }
    while (static_cast<int64_t>(net.tail.size()) < 8LL * net.n) {
        const auto t = static_cast<int32_t>(uniform(0, net.n - 1));
        auto h = static_cast<int32_t>(uniform(0, net.n - 2));
        if (h >= t) ++h;
        arc(t, h, uniform(100, 2000));
    }
    for (int32_t k = 0; k < terminals; ++k) {
        const int32_t r = static_cast<int32_t>(uniform(0, height - 1));
        const int32_t q = static_cast<int32_t>(uniform(0, height - 1));
        net.supply[static_cast<size_t>(id(r, 0))] += 1000;
        net.supply[static_cast<size_t>(id(q, width - 1))] -= 1000;
    }
    return net;
}

// Assignment of n persons to n jobs, each person with `degree` random jobs
// and small integer costs: unit supplies make the simplex highly degenerate.
Network assignment(int32_t n, int32_t degree, int32_t seed) {
    std::mt19937 rng(static_cast<uint32_t>(777 + seed));
    std::uniform_int_distribution<int32_t> job(0, n - 1), price(1, 100);
    Network net;
    net.n = 2 * n;
    net.supply.assign(static_cast<size_t>(2 * n), 0);
    for (int32_t p = 0; p < n; ++p) {
        net.supply[static_cast<size_t>(p)] = 1;
        net.supply[static_cast<size_t>(n + p)] = -1;
        // the job of the same index keeps every instance feasible
        for (int32_t k = 0; k < degree; ++k) {
            net.tail.push_back(p);
            net.head.push_back(n + (k == 0 ? p : job(rng)));
            net.cap.push_back(1);
            net.cost.push_back(price(rng));
        }
    }
    return net;
}

// ---- the module -----------------------------------------------------------------

// The module with one kind-4 instance, its log off.
struct Module : kindbench::Session {
    Module() : Session(ZT_KIND_MCF, 0) {}
    NetArrays *arrays(const Network &net) { return mcfbench::arrays(&graphEnv, net); }
    // Seconds of the slot-21 solve; the objective and status come back.
    double solve(NetArrays *na, double *objective, int32_t *status) {
        const double t0 = kindbench::threadCpuSeconds();
        ext->slots.solveNetwork(inst, na);
        const double s = kindbench::threadCpuSeconds() - t0;
        ext->slots.getIntResult(inst, ZT_RES_STATUS, status);
        ext->slots.getDoubleResult(inst, ZT_RES_OBJECTIVE, objective);
        return s;
    }
};

// ---- LEMON ----------------------------------------------------------------------

struct Lemon {
    using Digraph = lemon::SmartDigraph;
    using Simplex = lemon::NetworkSimplex<Digraph, int64_t, int64_t>;
    Digraph g;
    Digraph::ArcMap<int64_t> cap{g}, cost{g};
    Digraph::NodeMap<int64_t> supply{g};
    explicit Lemon(const Network &net) {
        g.reserveNode(net.n);
        g.reserveArc(static_cast<int>(net.tail.size()));
        for (int32_t i = 0; i < net.n; ++i) g.addNode();
        for (size_t k = 0; k < net.tail.size(); ++k)
            g.addArc(g.nodeFromId(net.tail[k]), g.nodeFromId(net.head[k]));
        for (size_t k = 0; k < net.tail.size(); ++k) {
            const Digraph::Arc a = g.arcFromId(static_cast<int>(k));
            cap[a] = net.cap[k] < 0 ? std::numeric_limits<int64_t>::max() : net.cap[k];
            cost[a] = net.cost[k];
        }
        for (int32_t i = 0; i < net.n; ++i)
            supply[g.nodeFromId(i)] = net.supply[static_cast<size_t>(i)];
    }
    // Seconds of the construction of the solver, the maps and the run (and
    // with --lemon-objective the objective's sum).
    double solve(double *objective, bool *optimal) {
        const double t0 = kindbench::threadCpuSeconds();
        Simplex ns(g);
        ns.upperMap(cap).costMap(cost).supplyMap(supply);
        const Simplex::ProblemType type = ns.run(Simplex::BLOCK_SEARCH);
        double s = kindbench::threadCpuSeconds() - t0;
        *optimal = type == Simplex::OPTIMAL;
        *objective = *optimal ? static_cast<double>(ns.totalCost()) : 0.0;
        if (gLemonObjective) s = kindbench::threadCpuSeconds() - t0;
        return s;
    }
};

// ---- cases ----------------------------------------------------------------------

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <typename Make>
void runCase(benchmark::State &state, const std::string &name, Make make) {
    for (auto _ : state) {
        std::vector<double> ours, theirs;
        int32_t nodes = 0;
        int64_t arcs = 0;
        for (int32_t seed = 0; seed < 3; ++seed) {
            const Network net = make(seed);
            if (net.n == 0) {
                state.SkipWithError("the generator failed");
                return;
            }
            nodes = net.n;
            arcs = static_cast<int64_t>(net.tail.size());
            double lemonObjective = 0.0, moduleObjective = 0.0;
            bool lemonOptimal = false;
            int32_t status = 0;
            // the best of a few runs of each, taken in turn, for the small
            // cases whose times a busy machine disturbs most
            const int32_t runs = arcs <= 300000 ? gRuns : 1;
            double lemonBest = 1e300, moduleBest = 1e300;
            for (int32_t k = 0; k < runs; ++k) {
                {
                    Lemon lemon(net);
                    lemonBest = std::min(lemonBest, lemon.solve(&lemonObjective, &lemonOptimal));
                }
                {
                    Module module;
                    NetArrays *na = module.arrays(net);
                    moduleBest = std::min(moduleBest, module.solve(na, &moduleObjective, &status));
                    NetArrays_Destroy(na);
                }
            }
            theirs.push_back(lemonBest);
            ours.push_back(moduleBest);
            if (!lemonOptimal || status != 3 || moduleObjective != lemonObjective) {
                std::fprintf(stderr,
                             "%s seed %d: module status %d objective %.17g, LEMON %s %.17g\n",
                             name.c_str(), seed, status, moduleObjective,
                             lemonOptimal ? "optimal" : "not optimal", lemonObjective);
                state.SkipWithError("objectives differ");
                return;
            }
        }
        const double a = median(ours), b = median(theirs);
        state.SetIterationTime(a);
        state.counters["module_s"] = a;
        state.counters["lemon_s"] = b;
        state.counters["ratio"] = a / b;
        state.counters["nodes"] = nodes;
        state.counters["arcs"] = static_cast<double>(arcs);
        kindbench::row(name, "LEMON NetworkSimplex", a, b);
    }
}

void registerCases() {
    auto add = [](const std::string &name, auto make) {
        benchmark::RegisterBenchmark(name.c_str(),
                                     [name, make](benchmark::State &s) { runCase(s, name, make); })
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    };
    const std::vector<int32_t> sparse =
        gSmall ? std::vector<int32_t>{1 << 10}
               : std::vector<int32_t>{1 << 12, 1 << 13, 1 << 14, 1 << 15, 1 << 16};
    for (int32_t n : sparse)
        add("netgen_sparse/n=" + std::to_string(n),
            [n](int32_t seed) { return netgen(n, 8LL * n, seed); });
    const std::vector<int32_t> dense =
        gSmall ? std::vector<int32_t>{1 << 8}
               : std::vector<int32_t>{1 << 10, 1 << 11, 1 << 12, 1 << 13};
    for (int32_t n : dense) {
        const auto m = static_cast<int32_t>(std::pow(static_cast<double>(n), 1.5));
        add("netgen_dense/n=" + std::to_string(n),
            [n, m](int32_t seed) { return netgen(n, m, seed); });
    }
    const std::vector<int32_t> grids =
        gSmall ? std::vector<int32_t>{1 << 10} : std::vector<int32_t>{1 << 12, 1 << 14, 1 << 16};
    for (int32_t n : grids)
        add("gridgen/n=" + std::to_string(n), [n](int32_t seed) { return gridgen(n, seed); });
    const std::vector<int32_t> people =
        gSmall ? std::vector<int32_t>{1 << 8} : std::vector<int32_t>{1 << 10, 1 << 12, 1 << 14};
    for (int32_t n : people)
        add("assignment/n=" + std::to_string(n),
            [n](int32_t seed) { return assignment(n, 16, seed); });
    std::vector<int32_t> own =
        gSmall ? std::vector<int32_t>{10000} : std::vector<int32_t>{100000, 300000};
    if (gHuge && !gSmall) own.push_back(1000000);
    for (int32_t n : own)
        add("own_random/n=" + std::to_string(n),
            [n](int32_t seed) { return ownRandom(n, 8 * static_cast<int64_t>(n), seed); });
}

// ---- gaps between readings ------------------------------------------------------

// An interrupt check that only records when it is called (and answers stop
// once a cut-off has passed, for networks whose free run takes minutes).
struct ReadingLog {
    kindbench::Clock::time_point start, last, cutOff;
    double lastCpu = 0.0;
    int64_t calls = 0;
    // the longest gap in real seconds, where it began, and the longest in
    // the thread's CPU seconds (which a loaded machine stretches less)
    double longest = 0.0, longestFrom = 0.0, longestCpu = 0.0;
    void note(kindbench::Clock::time_point t) {
        const double gap = std::chrono::duration<double>(t - last).count();
        const double cpu = kindbench::threadCpuSeconds();
        // on stderr, in the clock's own seconds, to line up with a profile
        // taken on the same clock (perf record -k CLOCK_MONOTONIC)
        if (gap > 0.04)
            std::fprintf(stderr, "gap from %.6f for %.6f s\n",
                         std::chrono::duration<double>(last.time_since_epoch()).count(), gap);
        if (gap > longest) {
            longest = gap;
            longestFrom = std::chrono::duration<double>(last - start).count();
        }
        longestCpu = std::max(longestCpu, cpu - lastCpu);
        last = t;
        lastCpu = cpu;
    }
};

int32_t logReading(void *argument) {
    auto *log = static_cast<ReadingLog *>(argument);
    ++log->calls;
    const auto t = kindbench::Clock::now();
    log->note(t);
    return t >= log->cutOff ? 1 : 0;
}

// The network and beside it a component of one arc: the solve splits it,
// and builds and solves the large part as a component.
Network withSmallComponent(Network net) {
    const int32_t a = net.n;
    net.n += 2;
    net.supply.push_back(1);
    net.supply.push_back(-1);
    net.tail.push_back(a);
    net.head.push_back(a + 1);
    net.cap.push_back(1);
    net.cost.push_back(1);
    return net;
}

// The arcs without supplies: a solve of few pivots, whose phases after the
// pivots run at the full size.
Network withoutSupply(Network net) {
    std::fill(net.supply.begin(), net.supply.end(), 0);
    return net;
}

// The longest time a solve goes without reading its stop, from its start
// through its return: what bounds the latency of a stop asked at any moment.
void readingGaps(const char *only) {
    struct Case {
        const char *name;
        Network (*make)();
        double cutOff;  // seconds; the solve is stopped at the first reading after it
    };
    std::vector<Case> cases = {
        {"own_random/n=200000", [] { return ownRandom(200000, 1200000, 0); }, 60.0},
        {"netgen_sparse/n=200000", [] { return netgen(200000, 1200000, 0); }, 60.0},
        {"own_random/n=200000 no supply",
         [] { return withoutSupply(ownRandom(200000, 1200000, 0)); }, 60.0},
    };
    if (gHuge) {
        cases.push_back(
            {"own_random/n=2000000", [] { return ownRandom(2000000, 12000000, 0); }, 3.0});
        cases.push_back({"own_random/n=2000000 split",
                         [] { return withSmallComponent(ownRandom(2000000, 12000000, 0)); }, 3.0});
        cases.push_back({"own_random/n=2000000 no supply",
                         [] { return withoutSupply(ownRandom(2000000, 12000000, 0)); }, 60.0});
    }
    std::printf("%-34s %9s %9s %10s %10s %10s %8s\n", "network", "run s", "readings", "longest s",
                "from s", "cpu s", "status");
    for (const Case &c : cases) {
        if (only != nullptr && std::strstr(c.name, only) == nullptr) continue;
        const Network net = c.make();
        Module module;
        NetArrays *na = module.arrays(net);
        ReadingLog log;
        module.ext->slots.setInterruptCheck(module.inst, &log, logReading);
        double objective = 0.0;
        int32_t status = 0;
        log.start = log.last = kindbench::Clock::now();
        log.lastCpu = kindbench::threadCpuSeconds();
        log.cutOff = log.start + std::chrono::duration_cast<kindbench::Clock::duration>(
                                     std::chrono::duration<double>(c.cutOff));
        module.solve(na, &objective, &status);
        log.note(kindbench::Clock::now());
        std::printf("%-34s %9.3f %9lld %10.3f %10.3f %10.3f %8d\n", c.name,
                    std::chrono::duration<double>(log.last - log.start).count(),
                    static_cast<long long>(log.calls), log.longest, log.longestFrom, log.longestCpu,
                    status);
        NetArrays_Destroy(na);
    }
}

// ---- answers --------------------------------------------------------------------

void answers() {
    struct Case {
        const char *name;
        Network net;
        double costScale;
    };
    const Case cases[] = {
        {"netgen_sparse/n=4096", netgen(4096, 8 * 4096, 1), 1.0},
        {"netgen_dense/n=1024", netgen(1024, 32768, 2), 1.0},
        {"netgen_dense/n=1024 costs/7", netgen(1024, 32768, 2), 1.0 / 7.0},
        {"gridgen/n=4096", gridgen(4096, 1), 1.0},
        {"assignment/n=1024", assignment(1024, 16, 1), 1.0},
        {"assignment/n=1024 costs/3", assignment(1024, 16, 1), 1.0 / 3.0},
        {"own_random/n=10000", ownRandom(10000, 80000, 1), 1.0},
        {"own_random/n=10000 costs*1e-3", ownRandom(10000, 80000, 1), 1e-3},
    };
    for (const Case &c : cases) {
        Module module;
        NetArrays *na = module.arrays(c.net);
        for (uint64_t k = 0; k < na->linkCount; ++k) na->cost[k] *= c.costScale;
        double objective = 0.0;
        int32_t status = 0, pivots = 0;
        module.solve(na, &objective, &status);
        module.ext->slots.getIntResult(module.inst, 703, &pivots);
        uint64_t digest = 1469598103934665603ull;
        auto mix = [&](const void *data, size_t bytes) {
            for (size_t k = 0; k < bytes; ++k) {
                digest ^= static_cast<const unsigned char *>(data)[k];
                digest *= 1099511628211ull;
            }
        };
        for (uint32_t id : {1400u, 1401u, 1402u}) {
            uint64_t count = 0;
            module.ext->slots.getResultCount(module.inst, id, &count);
            std::vector<double> values(count);
            if (count > 0) module.ext->slots.getDoubleArray(module.inst, id, count, values.data());
            mix(values.data(), values.size() * sizeof(double));
        }
        std::printf("%-32s status %d objective %.17g pivots %d digest %016llx\n", c.name, status,
                    objective, pivots, static_cast<unsigned long long>(digest));
        NetArrays_Destroy(na);
    }
}

}  // namespace

int main(int argc, char **argv) {
    // Both solvers allocate through malloc.  Keeping freed memory in the
    // process (no mmap'd blocks, no trimming) lets every repeated run start
    // from memory that is already mapped, so the times measure the solvers
    // rather than how the machine maps fresh pages (which costs both alike,
    // but varies with the order of allocations).
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, -1);
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--runs=", 7) == 0) gRuns = std::max(1, std::atoi(argv[i] + 7));
        else if (std::strcmp(argv[i], "--lemon-objective") == 0) gLemonObjective = true;
        else argv[kept++] = argv[i];
    }
    argc = kept;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gaps") == 0) {
            const char *only = nullptr;
            for (int j = 1; j < argc; ++j) {
                gHuge = gHuge || std::strcmp(argv[j], "--huge") == 0;
                if (std::strcmp(argv[j], "--only") == 0 && j + 1 < argc) only = argv[j + 1];
            }
            readingGaps(only);
            return 0;
        }
        if (std::strcmp(argv[i], "--answers") == 0) {
            answers();
            return 0;
        }
    }
    return kindbench::runMain(argc, argv, registerCases);
}
