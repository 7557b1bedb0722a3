// Travelling salesman: ztarbo's branch and cut (heuristics, then the
// two-matching master problem on the stand-in host's mixed-integer solver
// with subtour cuts) and its heuristics alone, beside LEMON's 2-opt and
// Christofides heuristics, on random Euclidean complete graphs of 50, 100
// and 200 nodes (20, 30 and 50 in the small mode).  The branch and cut runs
// to optimality or to its time limit (option 300: 30 s, 3 s small).
// Counters: tour length, and for ztarbo the lower bound and the gap; the
// closing lines give each tour's excess over ztarbo's best, the summary the
// time ratios of both ztarbo runs to each LEMON heuristic.
#include <cmath>
#include <map>
#include <random>
#include <string>

#include "bench/kind_bench.h"
#include "bench/peers/lemon_tsp.h"

namespace {

using kindbench::gSmall;

struct Points {
    int32_t n;
    std::vector<double> x, y;
    double d(int32_t a, int32_t b) const { return std::hypot(x[a] - x[b], y[a] - y[b]); }
};

Points points(int32_t n, uint32_t seed) {
    Points p{n, {}, {}};
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> c(0.0, 1000.0);
    for (int32_t i = 0; i < n; ++i) {
        p.x.push_back(c(rng));
        p.y.push_back(c(rng));
    }
    return p;
}

// A peer's run has no status word; ztarbo's result never answers 0.
constexpr int32_t kNoStatus = 0;

struct Outcome {
    double seconds = 0.0;
    double length = 0.0;
    double bound = 0.0;
    int32_t status = kNoStatus;
};

// name -> runner -> outcome, for the summary.
std::map<int32_t, std::map<std::string, Outcome>> gOutcomes;

Outcome runZtarbo(const Points &p, bool withSolver) {
    kindbench::Session s(ZT_KIND_TSP);
    Graph *g = s.completeGraph(p.n, [&](int32_t a, int32_t b) { return p.d(a, b); });
    s.slots().setIntOption(s.inst, ZT_OPT_LOG_LEVEL, 0);
    s.slots().setIntOption(s.inst, 220, withSolver ? 1 : 0);
    s.slots().setIntOption(s.inst, 103, 1);  // real seconds
    s.slots().setDoubleOption(s.inst, 300, gSmall ? 3.0 : 30.0);
    Outcome o;
    o.seconds = kindbench::timed([&] { s.slots().solve(s.inst, g); });
    s.slots().getDoubleResult(s.inst, 902, &o.length);
    s.slots().getDoubleResult(s.inst, 906, &o.bound);
    o.status = s.intResult(700);
    return o;
}

Outcome runLemon(const Points &p,
                 double (*peer)(const std::vector<double> &, const std::vector<double> &)) {
    Outcome o;
    o.seconds = kindbench::timed([&] { o.length = peer(p.x, p.y); });
    return o;
}

void record(benchmark::State &state, int32_t n, const std::string &runner, const Outcome &o) {
    gOutcomes[n][runner] = o;
    state.SetIterationTime(o.seconds);
    state.counters["length"] = o.length;
    if (o.status != kNoStatus) {
        state.counters["status"] = o.status;
        state.counters["bound"] = o.bound;
        state.counters["gap_pct"] = o.bound > 0 ? 100.0 * (o.length - o.bound) / o.bound : 0.0;
    }
}

void addAll(int32_t n, uint32_t seed) {
    const std::string size = std::to_string(n);
    auto data = std::make_shared<Points>(points(n, seed));
    benchmark::RegisterBenchmark(("tsp euclidean " + size + "/ztarbo branch and cut").c_str(),
                                 [data, n](benchmark::State &state) {
                                     for (auto _ : state)
                                         record(state, n, "ztarbo", runZtarbo(*data, true));
                                 })
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("tsp euclidean " + size + "/ztarbo heuristics").c_str(),
                                 [data, n](benchmark::State &state) {
                                     for (auto _ : state)
                                         record(state, n, "ztarbo heuristics",
                                                runZtarbo(*data, false));
                                 })
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("tsp euclidean " + size + "/LEMON 2-opt").c_str(),
                                 [data, n](benchmark::State &state) {
                                     for (auto _ : state)
                                         record(state, n, "LEMON 2-opt",
                                                runLemon(*data, tsppeer::lemonOpt2));
                                 })
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("tsp euclidean " + size + "/LEMON Christofides").c_str(),
                                 [data, n](benchmark::State &state) {
                                     for (auto _ : state)
                                         record(state, n, "LEMON Christofides",
                                                runLemon(*data, tsppeer::lemonChristofides));
                                 })
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
}

// Each tour beside ztarbo's best; the time ratios go to the summary.
void printTours() {
    std::printf("\nsize  runner               seconds   length     excess over ztarbo\n");
    for (const auto &[n, runs] : gOutcomes) {
        const auto best = runs.find("ztarbo");
        if (best == runs.end()) continue;
        const Outcome &z = best->second;
        std::printf("%4d  %-20s %8.3f  %10.2f  status %d, bound %.2f, gap %.3f%%\n", n, "ztarbo",
                    z.seconds, z.length, z.status, z.bound,
                    z.bound > 0 ? 100.0 * (z.length - z.bound) / z.bound : 0.0);
        for (const auto &[name, o] : runs) {
            if (name == "ztarbo") continue;
            std::printf("%4d  %-20s %8.3f  %10.2f  %+8.3f%%\n", n, name.c_str(), o.seconds,
                        o.length, 100.0 * (o.length - z.length) / z.length);
        }
        for (const char *ours : {"ztarbo", "ztarbo heuristics"})
            for (const char *peer : {"LEMON 2-opt", "LEMON Christofides"}) {
                const auto a = runs.find(ours), b = runs.find(peer);
                if (a == runs.end() || b == runs.end()) continue;
                kindbench::row("euclidean " + std::to_string(n) +
                                   (a->first == "ztarbo" ? ", branch and cut" : ", heuristics"),
                               peer, a->second.seconds, b->second.seconds);
            }
    }
}

void registerCases() {
    const int32_t sizes[3] = {gSmall ? 20 : 50, gSmall ? 30 : 100, gSmall ? 50 : 200};
    for (int k = 0; k < 3; ++k) addAll(sizes[k], 1000 + k);
}

}  // namespace

int main(int argc, char **argv) {
    return kindbench::runMain(argc, argv, registerCases, printTours);
}
