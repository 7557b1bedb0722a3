// Minimum-cost flow from linear programs: the NETGEN-style networks of
// bench_mcf written as programs (one 'E' row per node, one column per arc
// with entries +1 and -1), solved through entry slot 35 beside GLPK's
// simplex (glp_simplex, presolve off) on the same program and beside the
// module's own slot 21 on the network itself.  The counters give CPU
// seconds of each, the ratios slot 35 / GLPK and slot 35 / slot 21, and
// the seconds of reading the basis and the four result arrays back (each the
// best of three runs taken in turn); the objectives must agree.  A table of the ratios closes the run.
// Slot 21 is timed without making its network arrays, which slot 35 makes
// from the program inside its own time: arrays_s gives the seconds of
// making them, and ratio_slot21_arrays compares slot 35 with both together.
//
// --small runs at small sizes.
#include <glpk.h>

#include <cfloat>
#include <cmath>

#include "bench/kind_bench.h"
#include "bench/mcf_netgen.h"

namespace {

using kindbench::gSmall;
using mcfbench::Network;

// The network as a program by columns.
struct Program {
    int32_t rows = 0, cols = 0;
    std::vector<double> cost, lb, ub, rhs, range, val;
    std::vector<uint8_t> sense;
    std::vector<int32_t> ind, cnt, beg;
    explicit Program(const Network &net) {
        rows = net.n;
        cols = static_cast<int32_t>(net.tail.size());
        for (int32_t i = 0; i < rows; ++i) {
            rhs.push_back(static_cast<double>(net.supply[static_cast<size_t>(i)]));
            range.push_back(0.0);
            sense.push_back('E');
        }
        for (int32_t k = 0; k < cols; ++k) {
            cost.push_back(static_cast<double>(net.cost[static_cast<size_t>(k)]));
            lb.push_back(0.0);
            ub.push_back(net.cap[static_cast<size_t>(k)] < 0
                             ? DBL_MAX
                             : static_cast<double>(net.cap[static_cast<size_t>(k)]));
            beg.push_back(static_cast<int32_t>(val.size()));
            cnt.push_back(2);
            ind.push_back(net.tail[static_cast<size_t>(k)]);
            val.push_back(1.0);
            ind.push_back(net.head[static_cast<size_t>(k)]);
            val.push_back(-1.0);
        }
    }
};

// The module with one kind-4 instance, its log off.
struct Module : kindbench::Session {
    Module() : Session(ZT_KIND_MCF, 0) {}
    double solveLp(const Program &p, double *objective, int32_t *status) {
        const double t0 = kindbench::threadCpuSeconds();
        ext->slots.solveMcfFromLp(inst, p.cols, p.rows, static_cast<int32_t>(p.val.size()),
                                  p.cost.data(), p.lb.data(), p.ub.data(), p.rhs.data(),
                                  p.range.data(), p.sense.data(), p.val.data(), p.ind.data(),
                                  p.cnt.data(), p.beg.data());
        const double s = kindbench::threadCpuSeconds() - t0;
        ext->slots.getIntResult(inst, ZT_RES_STATUS, status);
        ext->slots.getDoubleResult(inst, ZT_RES_OBJECTIVE, objective);
        return s;
    }
    // Seconds of reading the basis and the four arrays of the LP result.
    double exportAll(const Program &p) {
        std::vector<uint8_t> cs(static_cast<size_t>(p.cols)), rs(static_cast<size_t>(p.rows));
        std::vector<double> x(static_cast<size_t>(p.cols)), y(static_cast<size_t>(p.rows));
        const double t0 = kindbench::threadCpuSeconds();
        ext->slots.getMcfBasis(inst, cs.data(), rs.data());
        ext->slots.getDoubleArray(inst, 1400, x.size(), x.data());
        ext->slots.getDoubleArray(inst, 1401, y.size(), y.data());
        ext->slots.getDoubleArray(inst, 1402, x.size(), x.data());
        ext->slots.getDoubleArray(inst, 1403, y.size(), y.data());
        return kindbench::threadCpuSeconds() - t0;
    }
    // The seconds of slot 21 alone; *arraysSeconds gets those of making and
    // filling the network arrays it is handed, which slot 35 does inside
    // its own time (from the program's columns).
    double solveNetwork(const Network &net, double *objective, int32_t *status,
                        double *arraysSeconds) {
        uint32_t st = 0;
        const auto m = static_cast<uint64_t>(net.tail.size());
        const double a0 = kindbench::threadCpuSeconds();
        NetArrays *na = NetArrays_Create(&graphEnv, net.n, m, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0,
                                         ZT_DIRECTED_AT_TAIL, &st);
        for (uint64_t k = 0; k < m; ++k) {
            na->tails[k] = net.tail[k];
            na->heads[k] = net.head[k];
            na->cost[k] = static_cast<double>(net.cost[k]);
            na->upper[k] = net.cap[k] < 0 ? 1e20 : static_cast<double>(net.cap[k]);
        }
        for (int32_t i = 0; i < net.n; ++i)
            na->nodeWeight[i] = static_cast<double>(net.supply[static_cast<size_t>(i)]);
        na->linkCount = m;
        na->nodeCount = net.n;
        const double t0 = kindbench::threadCpuSeconds();
        *arraysSeconds = t0 - a0;
        ext->slots.solveNetwork(inst, na);
        const double s = kindbench::threadCpuSeconds() - t0;
        ext->slots.getIntResult(inst, ZT_RES_STATUS, status);
        ext->slots.getDoubleResult(inst, ZT_RES_OBJECTIVE, objective);
        NetArrays_Destroy(na);
        return s;
    }
};

// GLPK's primal simplex from its standard basis, the problem built outside
// the timing.
double glpkSolve(const Program &p, double *objective, bool *optimal) {
    glp_prob *P = glp_create_prob();
    glp_add_rows(P, p.rows);
    glp_add_cols(P, p.cols);
    for (int32_t i = 0; i < p.rows; ++i)
        glp_set_row_bnds(P, i + 1, GLP_FX, p.rhs[static_cast<size_t>(i)],
                         p.rhs[static_cast<size_t>(i)]);
    std::vector<int> ia(1), ja(1);
    std::vector<double> ar(1);
    for (int32_t j = 0; j < p.cols; ++j) {
        glp_set_obj_coef(P, j + 1, p.cost[static_cast<size_t>(j)]);
        if (p.ub[static_cast<size_t>(j)] >= DBL_MAX) glp_set_col_bnds(P, j + 1, GLP_LO, 0, 0);
        else glp_set_col_bnds(P, j + 1, GLP_DB, 0, p.ub[static_cast<size_t>(j)]);
        for (int32_t e = p.beg[static_cast<size_t>(j)]; e < p.beg[static_cast<size_t>(j)] + 2;
             ++e) {
            ia.push_back(p.ind[static_cast<size_t>(e)] + 1);
            ja.push_back(j + 1);
            ar.push_back(p.val[static_cast<size_t>(e)]);
        }
    }
    glp_load_matrix(P, static_cast<int>(ia.size()) - 1, ia.data(), ja.data(), ar.data());
    glp_smcp parm;
    glp_init_smcp(&parm);
    parm.msg_lev = GLP_MSG_OFF;
    parm.presolve = GLP_OFF;
    const double t0 = kindbench::threadCpuSeconds();
    const int ret = glp_simplex(P, &parm);
    const double s = kindbench::threadCpuSeconds() - t0;
    *optimal = ret == 0 && glp_get_status(P) == GLP_OPT;
    *objective = glp_get_obj_val(P);
    glp_delete_prob(P);
    return s;
}

void runCase(benchmark::State &state, const std::string &name, int32_t n, int64_t m) {
    for (auto _ : state) {
        double lp = 0, glpk = 0, net = 0, exp = 0, arr = 0;
        const int32_t seeds = 2;
        for (int32_t seed = 0; seed < seeds; ++seed) {
            const Network network = mcfbench::netgen(n, m, seed);
            const Program program(network);
            double oLp = 0, oNet = 0, oGlpk = 0;
            int32_t sLp = 0, sNet = 0;
            bool glpkOptimal = false;
            // The best of three runs of each, taken in turn, so that neither
            // pays alone for mapping the memory both use.
            Module module;
            double bestLp = 1e300, bestNet = 1e300, bestExport = 1e300, bestArrays = 1e300;
            for (int32_t k = 0; k < 3; ++k) {
                double arrays = 0;
                bestNet = std::min(bestNet, module.solveNetwork(network, &oNet, &sNet, &arrays));
                bestArrays = std::min(bestArrays, arrays);
                bestLp = std::min(bestLp, module.solveLp(program, &oLp, &sLp));
                bestExport = std::min(bestExport, module.exportAll(program));
            }
            lp += bestLp;
            net += bestNet;
            exp += bestExport;
            arr += bestArrays;
            glpk += glpkSolve(program, &oGlpk, &glpkOptimal);
            if (sLp != 3 || sNet != 3 || !glpkOptimal || oLp != oNet ||
                std::fabs(oLp - oGlpk) > 1e-6 * std::fabs(oGlpk)) {
                std::fprintf(stderr,
                             "%s seed %d: slot 35 %d %.17g, slot 21 %d %.17g, GLPK %s %.17g\n",
                             name.c_str(), seed, sLp, oLp, sNet, oNet,
                             glpkOptimal ? "optimal" : "not optimal", oGlpk);
                state.SkipWithError("objectives differ");
                return;
            }
        }
        lp /= seeds;
        glpk /= seeds;
        net /= seeds;
        exp /= seeds;
        arr /= seeds;
        state.SetIterationTime(lp);
        state.counters["slot35_s"] = lp;
        state.counters["glpk_s"] = glpk;
        state.counters["slot21_s"] = net;
        state.counters["export_s"] = exp;
        state.counters["arrays_s"] = arr;
        state.counters["ratio_glpk"] = lp / glpk;
        state.counters["ratio_slot21"] = lp / net;
        state.counters["ratio_slot21_arrays"] = lp / (net + arr);
        kindbench::row(name, "GLPK glp_simplex", lp, glpk);
        kindbench::row(name, "ztarbo slot 21", lp, net);
        kindbench::row(name, "ztarbo slot 21 and its arrays", lp, net + arr);
    }
}

void registerCases() {
    auto add = [](const std::string &name, int32_t n, int64_t m) {
        benchmark::RegisterBenchmark(name.c_str(),
                                     [name, n, m](benchmark::State &s) { runCase(s, name, n, m); })
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    };
    const std::vector<int32_t> sparse =
        gSmall ? std::vector<int32_t>{1 << 9} : std::vector<int32_t>{1 << 11, 1 << 12, 1 << 13};
    for (int32_t n : sparse) add("netgen_sparse_lp/n=" + std::to_string(n), n, 8LL * n);
    const std::vector<int32_t> dense =
        gSmall ? std::vector<int32_t>{1 << 7} : std::vector<int32_t>{1 << 9, 1 << 10};
    for (int32_t n : dense)
        add("netgen_dense_lp/n=" + std::to_string(n), n,
            static_cast<int64_t>(std::pow(static_cast<double>(n), 1.5)));
}

}  // namespace

int main(int argc, char **argv) { return kindbench::runMain(argc, argv, registerCases); }
