// Tour heuristics of the travelling salesman beside LEMON's on random
// uniform Euclidean instances (complete graphs, Euclidean weights) of 1000
// to 10000 nodes:
//  - nearest neighbour: ztarbo's construction from node 0 with its 2-opt
//    and Lin-Kernighan steps, against LEMON's NearestNeighborTsp followed
//    by Opt2Tsp from that tour;
//  - 2-opt from LEMON's nearest-neighbour tour: ztarbo's intersecting-pair
//    pass (with the driver's base count and with every node as base)
//    against Opt2Tsp;
//  - Lin-Kernighan from the same tour against Opt2Tsp;
//  LEMON's Opt2Tsp scans all pairs after every move (67 s at 2000 nodes),
//  so above 2000 nodes the peer of these three is its nearest-neighbour
//  tour alone (peer_opt2 = 0: peer_len is that tour, peer_s its time);
//  - the spanning-tree heuristics (walks from the driver's start count,
//    and the degree-limited path, each with Lin-Kernighan) against LEMON's
//    ChristofidesTsp up to 2000 nodes (its perfect matching grows as n^3;
//    compiled apart, see peers/) and GreedyTsp (the lightest links joined
//    into one path, the peer closest to the degree-limited path) always:
//    peer_* is Christofides' when peer_chr = 1, else the greedy tour's.
// Counters: the module's seconds (the measured time), peer_s, time_ratio
// (module / peer), the two tour lengths and len_ratio (module / peer).
//
// TSPLIB instances of 1,000 to 2,400 cities (Tsplib/<name>): the whole
// solve with heuristics only (option 220 = 0, the default heuristic level,
// 600 s) beside LEMON's GreedyTsp followed by Opt2Tsp from its tour, each
// length as its gap to the published optimum (gap_pct, peer_gap_pct) and a
// closing table of them.  ZTARBO_TSP_TRACE=level writes the solve's journal
// at that trace level to stderr; ZTARBO_TSP_OPTIONS="id=value,..." sets
// integer options of the solve (for example 3170=3, more starts).
#include <lemon/full_graph.h>
#include <lemon/greedy_tsp.h>
#include <lemon/nearest_neighbor_tsp.h>
#include <lemon/opt2_tsp.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <random>
#include <sstream>

#include "bench/kind_bench.h"
#include "bench/peers/lemon_tsp.h"
#include "frame/kind_table.h"
#include "frame/run_timer.h"
#include "tests/support/tsplib.h"
#include "tsp/tsp_heuristics.h"
#include "tsp/tsp_problem.h"

namespace {

using kindbench::gSmall;
using kindbench::timed;

struct Point {
    double x, y;
};

// One instance in both forms, kept while the benchmarks of its size run.
struct Workload {
    int32_t n = 0;
    std::vector<Point> at;
    kindbench::Session session;
    Environment &env = session.graphEnv;
    Graph *graph = nullptr;
    zt::TspOptions *options = nullptr;
    lemon::FullGraph full;
    std::unique_ptr<lemon::FullGraph::EdgeMap<double>> cost;
    std::vector<lemon::FullGraph::Node> nnTour;  // LEMON's nearest-neighbour tour
    double nnCost = 0.0;
    int32_t driverStarts = 0;
    double graphMiB = 0.0;

    explicit Workload(int32_t size) : n(size) {
        std::mt19937_64 rng(20260 + static_cast<uint64_t>(n));
        std::uniform_real_distribution<double> c(0.0, 1000.0);
        at.resize(static_cast<size_t>(n));
        for (Point &p : at) p = {c(rng), c(rng)};
        const int64_t m = static_cast<int64_t>(n) * (n - 1) / 2;
        GraphSpec *spec = session.spec(n, static_cast<size_t>(m));
        spec->linkWeight = 1;
        spec->reqLinkIndex = 1;
        graph = session.graph(spec, n);
        uint32_t st = 0;
        full.resize(n);
        cost = std::make_unique<lemon::FullGraph::EdgeMap<double>>(full);
        for (int32_t a = 0; a < n; ++a)
            for (int32_t b = a + 1; b < n; ++b) {
                const double w = dist(a, b);
                Graph_AddWeightedLink(graph, a, b, w, 0.0, &st);
                (*cost)[full.edge(full(a), full(b))] = w;
            }
        uint64_t held = 0, unused = 0;
        env.pool->GetStats(env.pool, &held, &unused);
        graphMiB = static_cast<double>(held) / (1024.0 * 1024.0);
        options = zt::TspOptions_Create(&env, &st);
        options->useMilp = 0;
        options->feasTol = 1e-5;
        options->nbhSize = std::min(options->nbhSize, n - 1);
        // The driver's start count at the default heuristic level.
        driverStarts = std::min(n, m <= 125000 ? 100 : m <= 500000 ? 50 : 10);
        lemon::NearestNeighborTsp<lemon::FullGraph::EdgeMap<double>> nn(full, *cost);
        nnCost = nn.run();
        nnTour = nn.tourNodes();
    }
    ~Workload() { zt::Options_FreeChecked(options); }
    double dist(int32_t a, int32_t b) const {
        return std::hypot(at[a].x - at[b].x, at[a].y - at[b].y);
    }

    // A fresh problem with its k-nearest lists and a started solve timer.
    zt::TspProblem *problem(double *knnSeconds) {
        uint32_t st = 0;
        zt::TspProblem *p = zt::Tsp_CreateProblem(graph, options, &st);
        p->solveTimer = zt::RunTimer_Create(&env, &st);
        zt::RunTimer_Start(p->solveTimer);
        p->nStarts = driverStarts;
        const double s = timed([&] { zt::BuildKNbhList(p); });
        if (knnSeconds != nullptr) *knnSeconds = s;
        return p;
    }
    std::vector<int32_t> nnSequence() const {
        std::vector<int32_t> t;
        for (auto v : nnTour) t.push_back(full.id(v));
        return t;
    }
    double length(const std::vector<int32_t> &t) const {
        double s = 0.0;
        for (size_t i = 0; i < t.size(); ++i) s += dist(t[i], t[(i + 1) % t.size()]);
        return s;
    }
};

std::unique_ptr<Workload> gWork;

Workload &work(int32_t n) {
    if (gWork == nullptr || gWork->n != n) {
        gWork.reset();
        gWork = std::make_unique<Workload>(n);
    }
    return *gWork;
}

// The counters of a run and its row of the summary (no ratio where the peer
// had nothing to do).
void report(benchmark::State &state, const std::string &what, const std::string &peerName,
            double mine, double peer, double myLen, double peerLen) {
    kindbench::row(what + ", n = " + std::to_string(gWork->n), peerName, mine, peer);
    state.SetIterationTime(mine);
    state.counters["peer_s"] = peer;
    state.counters["time_ratio"] = peer > 0 ? mine / peer : 0.0;
    state.counters["len"] = myLen;
    state.counters["peer_len"] = peerLen;
    state.counters["len_ratio"] = myLen / peerLen;
    state.counters["graph_MiB"] = gWork->graphMiB;
}

constexpr int32_t kOpt2Limit = 2000;
constexpr int32_t kChristofidesLimit = 2000;

// LEMON's 2-opt from a tour, or the tour itself above kOpt2Limit nodes.
double opt2From(Workload &w, const std::vector<lemon::FullGraph::Node> &start, double *seconds) {
    if (w.n > kOpt2Limit) {
        double c = 0.0;
        for (size_t i = 0; i < start.size(); ++i)
            c += (*w.cost)[w.full.edge(start[i], start[(i + 1) % start.size()])];
        *seconds = 0.0;
        return c;
    }
    lemon::Opt2Tsp<lemon::FullGraph::EdgeMap<double>> opt2(w.full, *w.cost);
    double c = 0.0;
    *seconds = timed([&] { c = opt2.run(start); });
    return c;
}

// LEMON's 2-opt from its nearest-neighbour tour, or that tour alone above
// kOpt2Limit (no time of its own then).
std::string opt2PeerName(const Workload &w) {
    return w.n <= kOpt2Limit ? "LEMON Opt2Tsp" : "LEMON nearest-neighbour tour";
}

void BM_NearestNeighbour(benchmark::State &state) {
    Workload &w = work(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        double knn = 0.0;
        zt::TspProblem *p = w.problem(&knn);
        int32_t stop = 0;
        const double mine = timed([&] { zt::HeurNearestNhb(p, &stop, 0); });
        lemon::NearestNeighborTsp<lemon::FullGraph::EdgeMap<double>> nn(w.full, *w.cost);
        const double nnSeconds = timed([&] { nn.run(); });
        double opt2Seconds = 0.0;
        const double peerLen = opt2From(w, nn.tourNodes(), &opt2Seconds);
        report(state, "nearest neighbour",
               w.n <= kOpt2Limit ? "LEMON nearest neighbour + Opt2Tsp" : "LEMON NearestNeighborTsp",
               mine, nnSeconds + opt2Seconds, p->heurBestSol, peerLen);
        state.counters["knn_s"] = knn;
        state.counters["peer_opt2"] = w.n <= kOpt2Limit ? 1 : 0;
        zt::TspResult_Destroy(p);
    }
}

// Argument 1: 0 the driver's base count per pass, 1 every node as base.
void BM_TwoOpt(benchmark::State &state) {
    Workload &w = work(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        zt::TspProblem *p = w.problem(nullptr);
        if (state.range(1) != 0) p->nStarts = w.n;
        std::vector<int32_t> tour = w.nnSequence();
        double len = w.length(tour);
        int32_t intr = 0, imp = 0;
        const double mine =
            timed([&] { zt::HeurIntersectingPair(p, tour.data(), &len, &intr, &imp); });
        double peer = 0.0;
        const double peerLen = opt2From(w, w.nnTour, &peer);
        report(state,
               state.range(1) != 0 ? "2-opt, every node a base" : "2-opt, the driver's bases",
               opt2PeerName(w), mine, peer, w.length(tour), peerLen);
        state.counters["start_len"] = w.nnCost;
        state.counters["peer_opt2"] = w.n <= kOpt2Limit ? 1 : 0;
        zt::TspResult_Destroy(p);
    }
}

void BM_LinKernighan(benchmark::State &state) {
    Workload &w = work(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        zt::TspProblem *p = w.problem(nullptr);
        std::vector<int32_t> tour = w.nnSequence();
        double len = w.length(tour);
        int32_t intr = 0, imp = 0;
        const double mine = timed([&] { zt::Heur_LkRun(p, tour.data(), &len, &intr, &imp); });
        double peer = 0.0;
        const double peerLen = opt2From(w, w.nnTour, &peer);
        report(state, "Lin-Kernighan", opt2PeerName(w), mine, peer, w.length(tour), peerLen);
        state.counters["start_len"] = w.nnCost;
        state.counters["peer_opt2"] = w.n <= kOpt2Limit ? 1 : 0;
        zt::TspResult_Destroy(p);
    }
}

// Argument 1: 0 the tree walks, 1 the degree-limited path.
void BM_SpanningTree(benchmark::State &state) {
    Workload &w = work(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        zt::TspProblem *p = w.problem(nullptr);
        int32_t stop = 0;
        const double mine = timed([&] {
            if (state.range(1) == 0) zt::HeurMinSpanT(p, &stop, w.driverStarts);
            else zt::HeurMinSpan2T(p, &stop);
        });
        lemon::GreedyTsp<lemon::FullGraph::EdgeMap<double>> greedy(w.full, *w.cost);
        double greedyLen = 0.0;
        const double greedySeconds = timed([&] { greedyLen = greedy.run(); });
        double peerLen = greedyLen, peer = greedySeconds;
        if (w.n <= kChristofidesLimit) {
            std::vector<double> x, y;
            for (const Point &q : w.at) {
                x.push_back(q.x);
                y.push_back(q.y);
            }
            peer = timed(
                [&] { peerLen = tsppeer::christofidesTour(w.n, x.data(), y.data(), nullptr); });
        }
        const std::string what =
            state.range(1) == 0 ? "spanning-tree walks" : "degree-limited path";
        report(state, what, w.n <= kChristofidesLimit ? "LEMON Christofides" : "LEMON GreedyTsp",
               mine, peer, p->heurBestSol, peerLen);
        if (w.n <= kChristofidesLimit)
            kindbench::row(what + ", n = " + std::to_string(w.n), "LEMON GreedyTsp", mine,
                           greedySeconds);
        state.counters["peer_chr"] = w.n <= kChristofidesLimit ? 1 : 0;
        state.counters["greedy_len"] = greedyLen;
        state.counters["greedy_s"] = greedySeconds;
        zt::TspResult_Destroy(p);
    }
}

// ---- TSPLIB instances beside their published optima ---------------------------------

struct TsplibRow {
    std::string name;
    int32_t n = 0;
    double optimum = 0.0, seconds = 0.0, length = 0.0, peerSeconds = 0.0, peerLength = 0.0;
    int32_t status = 0;
};
std::vector<TsplibRow> gTsplibRows;

double gapPct(double length, double optimum) {
    return optimum > 0 ? 100.0 * (length - optimum) / optimum : 0.0;
}

void BM_Tsplib(benchmark::State &state, const std::string &name) {
    const tsplib::Instance inst = tsplib::read(name);
    if (inst.n == 0 || inst.directed) {
        state.SkipWithError(("no symmetric instance " + name + " in " + tsplib::folder()).c_str());
        return;
    }
    const int32_t n = inst.n;
    for (auto _ : state) {
        TsplibRow r;
        r.name = name;
        r.n = n;
        r.optimum = tsplib::optimum(name);
        {
            kindbench::Session s(ZT_KIND_TSP);
            Graph *g = s.completeGraph(n, [&](int32_t a, int32_t b) { return inst.at(a, b); });
            std::unique_ptr<zthost::Journal> journal;
            const char *trace = std::getenv("ZTARBO_TSP_TRACE");
            if (trace != nullptr) {
                journal = s.host.createJournal();
                s.slots().setJournal(s.inst, journal->journal());
                s.slots().setIntOption(s.inst, 101, static_cast<uint32_t>(std::atoi(trace)));
            }
            s.slots().setIntOption(s.inst, ZT_OPT_LOG_LEVEL, 0);
            s.slots().setIntOption(s.inst, 220, 0);
            s.slots().setIntOption(s.inst, 103, 1);  // real seconds
            s.slots().setDoubleOption(s.inst, 300, 600.0);
            // ZTARBO_TSP_OPTIONS="id=value,...": integer options of the kind on top.
            if (const char *extra = std::getenv("ZTARBO_TSP_OPTIONS"); extra != nullptr) {
                std::istringstream items(extra);
                std::string item;
                while (std::getline(items, item, ','))
                    if (const auto eq = item.find('='); eq != std::string::npos) {
                        const auto id = static_cast<uint32_t>(std::stoul(item.substr(0, eq)));
                        const auto value = static_cast<uint32_t>(std::stol(item.substr(eq + 1)));
                        // ids from 3000 on are the solver's keys (slot 18)
                        if (id >= 3000) s.slots().setSolverIntOption(s.inst, id, value);
                        else s.slots().setIntOption(s.inst, id, value);
                    }
            }
            r.seconds = timed([&] { s.slots().solve(s.inst, g); });
            s.slots().getDoubleResult(s.inst, 902, &r.length);
            r.status = s.intResult(700);
            if (journal != nullptr) {
                for (const zthost::Entry &e : journal->entries()) {
                    std::string line;
                    for (char16_t c : e.text) line.push_back(c < 128 ? static_cast<char>(c) : '?');
                    std::fprintf(stderr, "%s\n", line.c_str());
                }
            }
        }
        {
            lemon::FullGraph full(n);
            lemon::FullGraph::EdgeMap<double> cost(full);
            for (lemon::FullGraph::EdgeIt e(full); e != lemon::INVALID; ++e)
                cost[e] = inst.at(full.id(full.u(e)), full.id(full.v(e)));
            r.peerSeconds = timed([&] {
                lemon::GreedyTsp<lemon::FullGraph::EdgeMap<double>> greedy(full, cost);
                greedy.run();
                lemon::Opt2Tsp<lemon::FullGraph::EdgeMap<double>> opt2(full, cost);
                r.peerLength = opt2.run(greedy.tourNodes());
            });
        }
        kindbench::row(name + ", heuristics", "LEMON GreedyTsp + Opt2Tsp", r.seconds,
                       r.peerSeconds);
        state.SetIterationTime(r.seconds);
        state.counters["status"] = r.status;
        state.counters["len"] = r.length;
        state.counters["peer_len"] = r.peerLength;
        state.counters["peer_s"] = r.peerSeconds;
        state.counters["gap_pct"] = gapPct(r.length, r.optimum);
        state.counters["peer_gap_pct"] = gapPct(r.peerLength, r.optimum);
        gTsplibRows.push_back(r);
    }
}

void printTsplib() {
    if (gTsplibRows.empty()) return;
    std::printf(
        "\ninstance   n      optimum  ztarbo s   length    gap %%  | LEMON greedy+2-opt s   "
        "length    gap %%\n");
    for (const TsplibRow &r : gTsplibRows)
        std::printf("%-8s %5d %10.0f  %8.2f %10.0f %6.2f  | %19.2f %10.0f %6.2f\n", r.name.c_str(),
                    r.n, r.optimum, r.seconds, r.length, gapPct(r.length, r.optimum), r.peerSeconds,
                    r.peerLength, gapPct(r.peerLength, r.optimum));
}

// Memory the system can still give, in bytes (0 when unknown).
double availableBytes() {
    FILE *f = std::fopen("/proc/meminfo", "r");
    if (f == nullptr) return 0.0;
    char key[64];
    long long kib = 0;
    double bytes = 0.0;
    while (std::fscanf(f, "%63s %lld kB", key, &kib) == 2)
        if (std::strcmp(key, "MemAvailable:") == 0) bytes = static_cast<double>(kib) * 1024.0;
    std::fclose(f);
    return bytes;
}

void registerAll() {
    const char *const tsplibNames[] = {"u1060", "rl1304", "d1655", "vm1748", "u2152", "pr2392"};
    if (!gSmall)
        for (const char *name : tsplibNames)
            benchmark::RegisterBenchmark((std::string("Tsplib/") + name).c_str(), BM_Tsplib,
                                         std::string(name))
                ->UseManualTime()
                ->Iterations(1)
                ->Unit(benchmark::kSecond);
    const std::vector<int64_t> sizes =
        gSmall ? std::vector<int64_t>{300} : std::vector<int64_t>{1000, 2000, 5000, 10000};
    for (int64_t n : sizes) {
        // About 130 bytes a link: the graph store (78), the problem's link
        // vectors (36), LEMON's cost map and the dense distance table (16).
        const double need = 130.0 * static_cast<double>(n) * static_cast<double>(n - 1) / 2.0;
        const double have = availableBytes();
        if (have > 0.0 && need > 0.7 * have) {
            std::fprintf(
                stderr,
                "complete graph of %lld nodes skipped: needs %.1f GiB, %.1f GiB available\n",
                static_cast<long long>(n), need / 1073741824.0, have / 1073741824.0);
            continue;
        }
        const auto unit = benchmark::kMillisecond;
        benchmark::RegisterBenchmark("NearestNeighbour", BM_NearestNeighbour)
            ->Arg(n)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(unit);
        benchmark::RegisterBenchmark("TwoOpt", BM_TwoOpt)
            ->Args({n, 0})
            ->Args({n, 1})
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(unit);
        benchmark::RegisterBenchmark("LinKernighan", BM_LinKernighan)
            ->Arg(n)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(unit);
        benchmark::RegisterBenchmark("SpanningTree", BM_SpanningTree)
            ->Args({n, 0})
            ->Args({n, 1})
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(unit);
    }
}

}  // namespace

int main(int argc, char **argv) {
    // The sizes depend on the small mode: the cases are registered after the flags are read.
    return kindbench::runMain(argc, argv, registerAll, [] {
        gWork.reset();
        printTsplib();
    });
}
