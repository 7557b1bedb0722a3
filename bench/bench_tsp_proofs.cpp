// Tour proofs on TSPLIB instances of 100 to 230 cities (and the asymmetric
// ftv170): ztarbo's whole solve with the keys that prove the tour itself
// (solver keys 3020 and 3260 at 0, 3125 at 1e-13) beside GLPK alone on the
// same two-matching master problem with subtour cuts: glp_intopt with a
// row-generation callback that, on every optimal LP of the search, adds the
// row x(delta(S)) >= 2 of a minimum cut of the LP's support (a component
// when the support falls apart, else Stoer and Wagner's cut) when its value
// is below 2.  A digraph is the symmetric problem on twice the nodes for
// both, the link of each node to its twin fixed.  CPU seconds of the
// process (a loaded machine slows both sides alike), a limit of 120 s each
// (ZTARBO_TSP_LIMIT overrides); slow: pick a subset with --benchmark_filter
// (for example 'ch150|d198').
// Counters: status (the module's result 700, GLPK's glp_mip_status), proved
// (1 when the answer is proved optimal), length, gap_pct to the published
// optimum; the closing table both runs per instance.  ZTARBO_TSP_TRACE=level
// writes ztarbo's journal at that trace level (log level 1) to stderr;
// ZTARBO_TSP_OPTIONS="id=value,..." sets integer options of ztarbo's solve.
#include <glpk.h>

#include <cfloat>
#include <cmath>
#include <ctime>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "bench/kind_bench.h"
#include "tests/support/tsplib.h"

namespace {

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double cpuTimed(const std::function<void()> &fn) {
    const double t0 = processCpuSeconds();
    fn();
    return processCpuSeconds() - t0;
}

double limitSeconds() {
    const char *v = std::getenv("ZTARBO_TSP_LIMIT");
    return v != nullptr ? std::atof(v) : 120.0;
}

struct Outcome {
    double seconds = 0.0, length = 0.0, bound = 0.0;
    int32_t status = 0;
    bool proved = false, hasTour = false;
    int32_t nodes = -1, cuts = -1;  // the module's solver counts
};

struct Row {
    int32_t n = 0;
    double optimum = 0.0;
    Outcome mine, glpk;
};
std::map<std::string, Row> gRows;

Outcome runZtarbo(const tsplib::Instance &in, double limit) {
    kindbench::Session s(ZT_KIND_TSP);
    const int32_t n = in.n;
    GraphSpec *spec = s.spec(n, static_cast<size_t>(n) * (n - 1));
    spec->linkWeight = 1;
    spec->reqLinkIndex = 1;
    if (in.directed) spec->direction = ZT_DIRECTED_AT_TAIL;
    Graph *g = s.graph(spec, n);
    uint32_t st = 0;
    for (int32_t a = 0; a < n; ++a)
        for (int32_t b = in.directed ? 0 : a + 1; b < n; ++b)
            if (a != b) Graph_AddWeightedLink(g, a, b, in.at(a, b), 0.0, &st);
    std::unique_ptr<zthost::Journal> journal;
    const char *trace = std::getenv("ZTARBO_TSP_TRACE");
    s.slots().setIntOption(s.inst, ZT_OPT_LOG_LEVEL, trace != nullptr ? 1 : 0);
    if (trace != nullptr) {
        journal = s.host.createJournal();
        s.slots().setJournal(s.inst, journal->journal());
        s.slots().setIntOption(s.inst, 101, static_cast<uint32_t>(std::atoi(trace)));
    }
    s.slots().setIntOption(s.inst, 103, 0);  // CPU seconds
    s.slots().setDoubleOption(s.inst, 300, limit);
    s.slots().setSolverDoubleOption(s.inst, 3020, 0.0);
    s.slots().setSolverDoubleOption(s.inst, 3260, 0.0);
    s.slots().setSolverDoubleOption(s.inst, 3125, 1e-13);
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
    Outcome o;
    o.seconds = cpuTimed([&] { s.slots().solve(s.inst, g); });
    s.slots().getDoubleResult(s.inst, 902, &o.length);
    s.slots().getDoubleResult(s.inst, 906, &o.bound);
    o.status = s.intResult(700);
    o.proved = o.status == 3;
    o.hasTour = s.intResult(704) > 0;
    o.cuts = s.intResult(703);
    o.nodes = s.intResult(705);
    if (journal != nullptr)
        for (const zthost::Entry &e : journal->entries()) {
            std::string line;
            for (char16_t c : e.text) line.push_back(c < 128 ? static_cast<char>(c) : '?');
            std::fprintf(stderr, "%s\n", line.c_str());
        }
    return o;
}

// ---- GLPK alone ----------------------------------------------------------------------

struct Master {
    int32_t nodes = 0;                // of the symmetric problem
    std::vector<int32_t> tail, head;  // per column
    std::vector<double> support;      // nodes x nodes, the LP's values
    std::vector<int32_t> side;        // scratch
    int32_t treeNodes = 0, cuts = 0;  // counts of the search
    double stopAt = 0.0;              // process CPU seconds
};

// The lighter side of a minimum cut of the support (Stoer and Wagner), or a
// component when the support is not connected; its value in *value.
std::vector<int32_t> minimumCut(Master &m, double *value) {
    const int32_t n = m.nodes;
    const std::vector<double> &w = m.support;
    // Components first: a cut of value 0.
    std::vector<int32_t> comp(n, -1), stack;
    int32_t count = 0;
    for (int32_t s = 0; s < n; ++s) {
        if (comp[s] >= 0) continue;
        comp[s] = count;
        stack.push_back(s);
        while (!stack.empty()) {
            const int32_t u = stack.back();
            stack.pop_back();
            for (int32_t v = 0; v < n; ++v)
                if (comp[v] < 0 && w[static_cast<size_t>(u) * n + v] > 1e-9) {
                    comp[v] = count;
                    stack.push_back(v);
                }
        }
        ++count;
    }
    std::vector<int32_t> set;
    if (count > 1) {
        for (int32_t v = 0; v < n; ++v)
            if (comp[v] == 0) set.push_back(v);
        *value = 0.0;
        return set;
    }
    // Stoer and Wagner on the dense weights; groups of merged nodes.
    std::vector<double> a(w);
    std::vector<std::vector<int32_t>> group(n);
    for (int32_t v = 0; v < n; ++v) group[v] = {v};
    std::vector<int32_t> alive(n);
    for (int32_t v = 0; v < n; ++v) alive[v] = v;
    double best = DBL_MAX;
    std::vector<double> key(n);
    std::vector<char> added(n);
    while (alive.size() > 1) {
        std::fill(added.begin(), added.end(), 0);
        for (int32_t v : alive) key[v] = 0.0;
        int32_t prev = -1, last = -1;
        for (size_t step = 0; step < alive.size(); ++step) {
            int32_t pick = -1;
            for (int32_t v : alive)
                if (!added[v] && (pick < 0 || key[v] > key[pick])) pick = v;
            added[pick] = 1;
            prev = last;
            last = pick;
            for (int32_t v : alive)
                if (!added[v]) key[v] += a[static_cast<size_t>(pick) * n + v];
        }
        if (key[last] < best) {
            best = key[last];
            set = group[last];
        }
        // Merge last into prev.
        for (int32_t v : alive) {
            a[static_cast<size_t>(prev) * n + v] += a[static_cast<size_t>(last) * n + v];
            a[static_cast<size_t>(v) * n + prev] = a[static_cast<size_t>(prev) * n + v];
        }
        group[prev].insert(group[prev].end(), group[last].begin(), group[last].end());
        alive.erase(std::find(alive.begin(), alive.end(), last));
    }
    *value = best;
    return set;
}

void rowGeneration(glp_tree *tree, void *info) {
    Master &m = *static_cast<Master *>(info);
    if (processCpuSeconds() >= m.stopAt) {
        glp_ios_terminate(tree);
        return;
    }
    if (glp_ios_reason(tree) != GLP_IROWGEN) return;
    int total = 0;
    glp_ios_tree_size(tree, nullptr, nullptr, &total);
    m.treeNodes = total;
    glp_prob *lp = glp_ios_get_prob(tree);
    const int32_t n = m.nodes;
    std::fill(m.support.begin(), m.support.end(), 0.0);
    for (size_t j = 0; j < m.tail.size(); ++j) {
        const double x = glp_get_col_prim(lp, static_cast<int>(j) + 1);
        if (x <= 1e-9) continue;
        m.support[static_cast<size_t>(m.tail[j]) * n + m.head[j]] += x;
        m.support[static_cast<size_t>(m.head[j]) * n + m.tail[j]] += x;
    }
    double value = 0.0;
    const std::vector<int32_t> set = minimumCut(m, &value);
    if (value >= 2.0 - 1e-6) return;
    m.side.assign(n, 0);
    for (int32_t v : set) m.side[v] = 1;
    std::vector<int> index(1, 0);
    std::vector<double> coef(1, 0.0);
    for (size_t j = 0; j < m.tail.size(); ++j)
        if (m.side[m.tail[j]] != m.side[m.head[j]]) {
            index.push_back(static_cast<int>(j) + 1);
            coef.push_back(1.0);
        }
    const int row = glp_add_rows(lp, 1);
    glp_set_mat_row(lp, row, static_cast<int>(index.size()) - 1, index.data(), coef.data());
    glp_set_row_bnds(lp, row, GLP_LO, 2.0, 0.0);
    ++m.cuts;
}

Outcome runGlpk(const tsplib::Instance &in, double limit) {
    Master m;
    const int32_t n = in.n;
    m.nodes = in.directed ? 2 * n : n;
    glp_prob *lp = glp_create_prob();
    glp_set_obj_dir(lp, GLP_MIN);
    glp_add_rows(lp, m.nodes);
    for (int32_t v = 0; v < m.nodes; ++v) glp_set_row_bnds(lp, v + 1, GLP_FX, 2.0, 2.0);
    std::vector<double> weight;
    std::vector<char> fixed;
    auto column = [&](int32_t u, int32_t v, double w, bool fix) {
        m.tail.push_back(u);
        m.head.push_back(v);
        weight.push_back(w);
        fixed.push_back(fix ? 1 : 0);
    };
    if (in.directed) {
        for (int32_t a = 0; a < n; ++a)
            for (int32_t b = 0; b < n; ++b)
                if (a != b) column(a + n, b, in.at(a, b), false);
        for (int32_t i = 0; i < n; ++i) column(n + i, i, 0.0, true);
    } else {
        for (int32_t a = 0; a < n; ++a)
            for (int32_t b = a + 1; b < n; ++b) column(a, b, in.at(a, b), false);
    }
    const int cols = static_cast<int>(m.tail.size());
    glp_add_cols(lp, cols);
    for (int j = 0; j < cols; ++j) {
        glp_set_col_kind(lp, j + 1, GLP_BV);
        if (fixed[j] != 0) glp_set_col_bnds(lp, j + 1, GLP_FX, 1.0, 1.0);
        glp_set_obj_coef(lp, j + 1, weight[j]);
        const int index[3] = {0, m.tail[j] + 1, m.head[j] + 1};
        const double value[3] = {0.0, 1.0, 1.0};
        glp_set_mat_col(lp, j + 1, 2, index, value);
    }
    m.support.assign(static_cast<size_t>(m.nodes) * m.nodes, 0.0);
    Outcome o;
    m.stopAt = processCpuSeconds() + limit;
    o.seconds = cpuTimed([&] {
        glp_smcp sp;
        glp_init_smcp(&sp);
        sp.msg_lev = GLP_MSG_OFF;
        glp_simplex(lp, &sp);
        glp_iocp ip;
        glp_init_iocp(&ip);
        ip.msg_lev = GLP_MSG_OFF;
        ip.cb_func = rowGeneration;
        ip.cb_info = &m;
        ip.mip_gap = 0.0;
        glp_intopt(lp, &ip);
    });
    o.status = glp_mip_status(lp);
    o.hasTour = o.status == GLP_OPT || o.status == GLP_FEAS;
    o.proved = o.status == GLP_OPT && processCpuSeconds() < m.stopAt;
    o.length = o.hasTour ? glp_mip_obj_val(lp) : 0.0;
    o.nodes = m.treeNodes;
    o.cuts = m.cuts;
    glp_delete_prob(lp);
    return o;
}

double gapPct(double length, double optimum) {
    return optimum > 0 && length > 0 ? 100.0 * (length - optimum) / optimum : 0.0;
}

void record(benchmark::State &state, const Outcome &o, double optimum) {
    state.SetIterationTime(o.seconds);
    state.counters["status"] = o.status;
    state.counters["proved"] = o.proved ? 1 : 0;
    state.counters["length"] = o.length;
    state.counters["gap_pct"] = gapPct(o.length, optimum);
    if (o.bound > 0) state.counters["bound"] = o.bound;
    if (o.nodes >= 0) {
        state.counters["nodes"] = o.nodes;
        state.counters["cuts"] = o.cuts;
    }
}

void addInstance(const std::string &name) {
    auto inst = std::make_shared<tsplib::Instance>();
    auto load = [inst, name]() -> bool {
        if (inst->n == 0) *inst = tsplib::read(name);
        return inst->n > 0;
    };
    for (const bool glpk : {false, true}) {
        const std::string what = name + (glpk ? "/GLPK alone" : "/ztarbo");
        benchmark::RegisterBenchmark(
            what.c_str(),
            [inst, load, name, glpk](benchmark::State &state) {
                if (!load()) {
                    state.SkipWithError(
                        ("no instance " + name + " in " + tsplib::folder()).c_str());
                    return;
                }
                for (auto _ : state) {
                    const double limit = limitSeconds();
                    Row &r = gRows[name];
                    r.n = inst->n;
                    r.optimum = tsplib::optimum(name);
                    const Outcome o = glpk ? runGlpk(*inst, limit) : runZtarbo(*inst, limit);
                    (glpk ? r.glpk : r.mine) = o;
                    record(state, o, r.optimum);
                }
            })
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
    }
}

void registerCases() {
    const char *const names[] = {"ch150",  "kroA150", "kroB150", "pr152",   "u159",    "si175",
                                 "brg180", "rat195",  "d198",    "kroA200", "kroB200", "gr202",
                                 "ts225",  "tsp225",  "pr226",   "gr229",   "ftv170"};
    for (const char *name : names) addInstance(name);
}

void printTable() {
    if (gRows.empty()) return;
    std::printf(
        "\ninstance     n   optimum | ztarbo s  proved  length   | GLPK alone s  proved  "
        "length   | time ratio\n");
    int provedMine = 0, provedGlpk = 0;
    for (const auto &[name, r] : gRows) {
        provedMine += r.mine.proved ? 1 : 0;
        provedGlpk += r.glpk.proved ? 1 : 0;
        std::printf("%-9s %4d %9.0f | %8.2f  %5d  %9.0f | %12.2f  %5d  %9.0f | %6.3f\n",
                    name.c_str(), r.n, r.optimum, r.mine.seconds, r.mine.proved ? 1 : 0,
                    r.mine.hasTour ? r.mine.length : 0.0, r.glpk.seconds, r.glpk.proved ? 1 : 0,
                    r.glpk.length, r.glpk.seconds > 0 ? r.mine.seconds / r.glpk.seconds : 0.0);
        if (r.mine.seconds > 0 && r.glpk.seconds > 0)
            kindbench::row(name + ", proof", "GLPK alone", r.mine.seconds, r.glpk.seconds);
    }
    std::printf("proved: ztarbo %d, GLPK alone %d of %zu\n", provedMine, provedGlpk, gRows.size());
}

}  // namespace

int main(int argc, char **argv) {
    return kindbench::runMain(argc, argv, registerCases, printTable);
}
