// How promptly a travelling-salesman solve stops, on a TSPLIB instance of
// EUC_2D weights: the heuristics alone (option 220 = 0) or the whole solve
// with the master problem.  A free run with an interrupt check that never
// answers stop gives the longest stretch between two of its calls (the
// worst latency of an interrupt); then each time limit of the list (real
// seconds) and an interrupt raised at each of the same moments give the
// latency from the deadline or the request to the solve's return.  The
// statuses show that a stopped solve claims nothing.
//
// Usage: bench_tsp_stops FILE heur|exact [SECONDS ...]
//   (defaults: 0.2 1 3 for heur, 1 5 for exact)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/kind_bench.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

struct Cities {
    std::vector<double> x, y;
};

Cities readEuc2d(const std::string &file) {
    Cities c;
    std::ifstream in(file);
    std::string line;
    bool coords = false;
    while (std::getline(in, line)) {
        if (line.rfind("NODE_COORD_SECTION", 0) == 0) {
            coords = true;
            continue;
        }
        if (!coords) continue;
        std::istringstream w(line);
        int id = 0;
        double x = 0, y = 0;
        if (!(w >> id >> x >> y)) break;
        c.x.push_back(x);
        c.y.push_back(y);
    }
    return c;
}

// The interrupt check's state: when it answers stop, and when it was called.
struct Poll {
    Clock::time_point t0;
    double stopAt = 1e300;  // seconds from t0
    double last = 0.0, widest = 0.0, widestEnd = 0.0;
    long calls = 0;
    std::vector<std::pair<double, double>> long_;  // stretches above 50 ms: start, end
};

int32_t poll(void *arg) {
    auto *p = static_cast<Poll *>(arg);
    const double now = since(p->t0);
    if (now - p->last > p->widest) {
        p->widest = now - p->last;
        p->widestEnd = now;
    }
    if (now - p->last > 0.05) p->long_.push_back({p->last, now});
    p->last = now;
    ++p->calls;
    return now >= p->stopAt ? 1 : 0;
}

struct Run {
    double seconds = 0.0;
    int32_t status = 0, tours = 0;
    double length = 0.0, bound = 0.0, relGap = 0.0;
    uint64_t tourHash = 0;  // of the node sequence, to compare free runs
    Poll poll;
};

Run solve(const Cities &c, bool exact, double limit, double stopAt) {
    kindbench::Session s(ZT_KIND_TSP);
    const int32_t n = static_cast<int32_t>(c.x.size());
    GraphSpec *spec = s.spec(n, static_cast<size_t>(n) * (n - 1) / 2);
    spec->linkWeight = 1;
    spec->reqLinkIndex = 1;
    Graph *g = s.graph(spec, n);
    uint32_t st = 0;
    for (int32_t a = 0; a < n; ++a)
        for (int32_t b = a + 1; b < n; ++b)
            Graph_AddWeightedLink(
                g, a, b, std::nearbyint(std::hypot(c.x[a] - c.x[b], c.y[a] - c.y[b])), 0.0, &st);
    s.slots().setIntOption(s.inst, ZT_OPT_LOG_LEVEL, 0);
    s.slots().setIntOption(s.inst, 220, exact ? 1 : 0);
    s.slots().setIntOption(s.inst, 103, 1);
    s.slots().setDoubleOption(s.inst, 300, limit);
    Run r;
    r.poll.stopAt = stopAt;
    s.slots().setInterruptCheck(s.inst, &r.poll, poll);
    r.poll.t0 = Clock::now();
    s.slots().solve(s.inst, g);
    r.seconds = since(r.poll.t0);
    r.status = s.intResult(700);
    r.tours = s.intResult(704);
    s.slots().getDoubleResult(s.inst, 902, &r.length);
    s.slots().getDoubleResult(s.inst, 906, &r.bound);
    s.slots().getDoubleResult(s.inst, 907, &r.relGap);
    std::vector<int32_t> seq(static_cast<size_t>(n));
    if (r.tours > 0 &&
        s.slots().getIntArray(s.inst, 1100, static_cast<uint64_t>(n), seq.data()) == 0)
        for (int32_t v : seq) r.tourHash = r.tourHash * 1000003u + static_cast<uint32_t>(v);
    return r;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FILE heur|exact [SECONDS ...]\n", argv[0]);
        return 2;
    }
    const Cities c = readEuc2d(argv[1]);
    const bool exact = std::string(argv[2]) == "exact";
    std::vector<double> moments;
    for (int i = 3; i < argc; ++i) moments.push_back(std::atof(argv[i]));
    if (moments.empty())
        moments = exact ? std::vector<double>{1, 5} : std::vector<double>{0.2, 1, 3};
    const double freeLimit = exact ? 4.0 * moments.back() : 1e300;
    const Run free = solve(c, exact, freeLimit, 1e300);
    std::printf(
        "%zu cities, %s: free run %.3f s (limit %g), status %d, length %.0f, %ld polls, "
        "widest stretch without one %.3f s (ending at %.3f s)\n"
        "  bound %.17g, 907 %.17g, tour hash %016llx\n",
        c.x.size(), exact ? "exact" : "heuristics", free.seconds, freeLimit, free.status,
        free.length, free.poll.calls, free.poll.widest, free.poll.widestEnd, free.bound,
        free.relGap, static_cast<unsigned long long>(free.tourHash));
    for (const auto &l : free.poll.long_)
        std::printf("  without a poll from %.3f to %.3f s (%.3f s)\n", l.first, l.second,
                    l.second - l.first);
    std::printf("%-10s %8s %10s %10s %7s %6s\n", "stop", "at s", "return s", "latency s", "status",
                "tours");
    for (double t : moments) {
        const Run limit = solve(c, exact, t, 1e300);
        std::printf("%-10s %8.3f %10.3f %10.3f %7d %6d\n", "limit", t, limit.seconds,
                    limit.seconds - t, limit.status, limit.tours);
        const Run stop = solve(c, exact, exact ? freeLimit : 1e300, t);
        std::printf("%-10s %8.3f %10.3f %10.3f %7d %6d\n", "interrupt", t, stop.seconds,
                    stop.seconds - t, stop.status, stop.tours);
    }
    return 0;
}
