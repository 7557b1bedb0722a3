// Eigenvector centrality (kind 13) beside ARPACK (dsaupd/dseupd, implicitly
// restarted Lanczos, same matrix, same relative tolerance 1e-12) and, for
// one eigenpair, igraph_eigenvector_centrality: a preferential-attachment
// graph and a sparse random graph of 1e6 nodes (1e4 with --small), k = 1
// and 5 largest eigenpairs through the graph entry; the matrix solver on a
// worker team of 4 threads; and random symmetric matrices of 1e5 and 1e6
// rows (1e4 with --small), 8 entries a row, weighted or all 1.0, k = 1 and
// 5, through the matrix entry (slot 23).  Every time is the best of three,
// the module's and each peer's alike; counters give the peers' seconds,
// the ratios module / peer, the largest eigenvalue, the module's and
// ARPACK's products; eigenvalues are checked against ARPACK's.
//
// The graphs are unweighted, so every matrix entry is 1.0: the module sees
// that and multiplies without reading the values, and ARPACK's product,
// the bench's own code, skips them too (the rows say "unweighted"; the
// matrix rows say "weighted" or "all 1.0").
//
// BLAS runs on one thread (for the module and the peers alike): OpenBLAS's
// own threading of small vector operations costs more than it gains.
#include <igraph.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include "bench/kind_bench.h"
#include "eigen/centrality.h"
#include "eigen/eig_solver.h"
#include "graph/graph_mem.h"
#include "graph/sparse_matrix.h"

extern "C" void dsaupd_c(int *ido, const char *bmat, int n, const char *which, int nev, double tol,
                         double *resid, int ncv, double *v, int ldv, int *iparam, int *ipntr,
                         double *workd, double *workl, int lworkl, int *info);
extern "C" void dseupd_c(int rvec, const char *howmny, const int *select, double *d, double *z,
                         int ldz, double sigma, const char *bmat, int n, const char *which, int nev,
                         double tol, double *resid, int ncv, double *v, int ldv, int *iparam,
                         int *ipntr, double *workd, double *workl, int lworkl, int *info);

namespace {

using kindbench::Edges;
using kindbench::gSmall;

// Simple links only (no self-loops, no repeats), smaller end first.
Edges simple(Edges edges) {
    for (auto &e : edges)
        if (e.first > e.second) std::swap(e.first, e.second);
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    edges.erase(
        std::remove_if(edges.begin(), edges.end(), [](auto &e) { return e.first == e.second; }),
        edges.end());
    return edges;
}

Edges preferential(int32_t n, int32_t m, uint32_t seed) {
    std::mt19937_64 rng(seed);
    Edges edges;
    std::vector<int32_t> ends{0};
    for (int32_t v = 1; v < n; ++v) {
        for (int32_t k = 0; k < m; ++k) {
            const int32_t u = ends[rng() % ends.size()];
            edges.emplace_back(v, u);
            ends.push_back(u);
        }
        for (int32_t k = 0; k < m; ++k) ends.push_back(v);
    }
    return simple(std::move(edges));
}

Edges randomSparse(int32_t n, int64_t m, uint32_t seed) {
    std::mt19937_64 rng(seed);
    Edges edges;
    for (int64_t k = 0; k < m; ++k)
        edges.emplace_back(static_cast<int32_t>(rng() % static_cast<uint64_t>(n)),
                           static_cast<int32_t>(rng() % static_cast<uint64_t>(n)));
    return simple(std::move(edges));
}

struct Csr {
    int32_t n = 0;
    std::vector<int32_t> starts, cols;
    std::vector<double> vals;
};

Csr csrOf(int32_t n, const Edges &edges) {
    Csr c;
    c.n = n;
    c.starts.assign(static_cast<size_t>(n) + 1, 0);
    for (const auto &e : edges) {
        ++c.starts[e.first + 1];
        ++c.starts[e.second + 1];
    }
    for (int32_t i = 0; i < n; ++i) c.starts[i + 1] += c.starts[i];
    std::vector<int32_t> at(c.starts.begin(), c.starts.end() - 1);
    c.cols.resize(2 * edges.size());
    c.vals.assign(2 * edges.size(), 1.0);
    for (const auto &e : edges) {
        c.cols[at[e.first]++] = e.second;
        c.cols[at[e.second]++] = e.first;
    }
    return c;
}

constexpr int kTries = 3;

// The best of three runs of fn, in seconds.
double bestOfThree(const std::function<void()> &fn) {
    double best = 1e300;
    for (int t = 0; t < kTries; ++t) best = std::min(best, kindbench::timed(fn));
    return best;
}

// ARPACK's k largest eigenvalues (descending) and its seconds, its work
// arrays included: its caller waits for them as the module's caller waits
// for the module's work area.  products: ARPACK's count of them.
double arpackOnce(const Csr &a, int32_t k, std::vector<double> &values, int *products = nullptr) {
    const int n = a.n;
    const int ncv = std::min(n, std::max(2 * k + 1, 20));
    const int lworkl = ncv * (ncv + 8);
    int iparam[11] = {1, 0, 10000, 1, 0, 0, 1, 0, 0, 0, 0};
    int ipntr[14] = {};
    int ido = 0, info = 0;
    const double tol = 1e-12;
    // A caller who knows its matrix is unweighted multiplies without values.
    const double *vals = zt::Csr_UnitValues(a.starts[n], a.vals.data()) ? nullptr : a.vals.data();
    return kindbench::timed([&] {
        std::vector<double> resid(n), v(static_cast<size_t>(n) * ncv),
            workd(3 * static_cast<size_t>(n)), workl(lworkl), d(k), z(static_cast<size_t>(n) * k);
        std::vector<int> select(ncv);
        do {
            dsaupd_c(&ido, "I", n, "LA", k, tol, resid.data(), ncv, v.data(), n, iparam, ipntr,
                     workd.data(), workl.data(), lworkl, &info);
            if (ido == 1 || ido == -1) {
                const double *x = workd.data() + ipntr[0] - 1;
                double *y = workd.data() + ipntr[1] - 1;
                zt::Csr_MatvecRows(n, a.starts.data(), a.cols.data(), vals, x, y);
            }
        } while (ido == 1 || ido == -1);
        int einfo = 0;
        dseupd_c(1, "A", select.data(), d.data(), z.data(), n, 0.0, "I", n, "LA", k, tol,
                 resid.data(), ncv, v.data(), n, iparam, ipntr, workd.data(), workl.data(), lworkl,
                 &einfo);
        values.assign(d.rbegin(), d.rend());
        if (info != 0 || einfo != 0) values.clear();
        if (products != nullptr) *products = iparam[8];
    });
}

double arpackLargest(const Csr &a, int32_t k, std::vector<double> &values,
                     int *products = nullptr) {
    double best = 1e300;
    for (int t = 0; t < kTries; ++t) best = std::min(best, arpackOnce(a, k, values, products));
    return best;
}

double igraphLargest(int32_t n, const Edges &edges, double *value) {
    igraph_vector_int_t ev;
    igraph_vector_int_init(&ev, static_cast<igraph_integer_t>(2 * edges.size()));
    for (size_t k = 0; k < edges.size(); ++k) {
        VECTOR(ev)[2 * k] = edges[k].first;
        VECTOR(ev)[2 * k + 1] = edges[k].second;
    }
    igraph_t g;
    igraph_create(&g, &ev, n, IGRAPH_UNDIRECTED);
    igraph_vector_t c;
    igraph_vector_init(&c, 0);
    const double s = bestOfThree(
        [&] { igraph_eigenvector_centrality(&g, &c, value, false, true, nullptr, nullptr); });
    igraph_vector_destroy(&c);
    igraph_destroy(&g);
    igraph_vector_int_destroy(&ev);
    return s;
}

std::vector<double> values(kindbench::Session &s) {
    uint64_t n = 0;
    s.slots().getResultCount(s.inst, ZT_CENTRALITY_RES_EIGENVALUES, &n);
    std::vector<double> out(n);
    if (n > 0) s.slots().getDoubleArray(s.inst, ZT_CENTRALITY_RES_EIGENVALUES, n, out.data());
    return out;
}

// The matrix-vector products of the session's last solve.
int32_t moduleProducts(kindbench::Session &s) {
    const auto *r = static_cast<const zt::CentralityResult *>(s.inst->result);
    return r != nullptr ? r->products : 0;
}

bool close(const std::vector<double> &a, const std::vector<double> &b) {
    if (a.size() != b.size() || a.empty()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::fabs(a[i] - b[i]) > 1e-8 * std::max(1.0, std::fabs(b[i]))) return false;
    return true;
}

void runGraph(benchmark::State &state, const std::string &graphName, int32_t n,
              const Edges &edges) {
    const auto k = static_cast<int32_t>(state.range(0));
    kindbench::Session s(ZT_KIND_CENTRALITY, 0);
    Graph *g = s.graph(n, edges, ZT_UNDIRECTED);
    s.slots().setIntOption(s.inst, ZT_OPT_COUNT_LIMIT, static_cast<uint32_t>(k));
    double mine = 1e300;
    for (auto _ : state) {
        const double t = kindbench::timed([&] { s.slots().solve(s.inst, g); });
        mine = std::min(mine, t);
        state.SetIterationTime(t);
    }
    const std::vector<double> got = values(s);
    state.counters["products"] = moduleProducts(s);
    std::vector<double> want;
    int products = 0;
    const double arpack = arpackLargest(csrOf(n, edges), k, want, &products);
    state.counters["arpack_s"] = arpack;
    state.counters["arpack_products"] = products;
    state.counters["ratio_arpack"] = mine / arpack;
    state.counters["lambda1"] = got.empty() ? 0.0 : got[0];
    const std::string name =
        graphName + " " + kindbench::sized(n) + " unweighted, k = " + std::to_string(k);
    kindbench::row(name, "ARPACK dsaupd", mine, arpack);
    if (k == 1) {
        double value = 0.0;
        const double ig = igraphLargest(n, edges, &value);
        state.counters["igraph_s"] = ig;
        state.counters["ratio_igraph"] = mine / ig;
        kindbench::row(name, "igraph_eigenvector_centrality", mine, ig);
    }
    if (s.intResult(ZT_RES_STATUS) != 0) state.SkipWithError("the solve did not converge");
    else if (!close(got, want)) state.SkipWithError("eigenvalues differ from ARPACK's");
}

void BM_Preferential(benchmark::State &state) {
    const int32_t n = gSmall ? 10000 : 1000000;
    runGraph(state, "preferential", n, preferential(n, 5, 41));
}
void BM_RandomSparse(benchmark::State &state) {
    const int32_t n = gSmall ? 10000 : 1000000;
    runGraph(state, "random sparse", n, randomSparse(n, 5 * static_cast<int64_t>(n), 42));
}

// The matrix solver with its product split over a worker team (4 threads
// on a host that offers 8 cores), against ARPACK on the same matrix.
void BM_TeamMatrix(benchmark::State &state) {
    const int32_t n = gSmall ? 20000 : 1000000;
    const int32_t k = 5;
    const Csr a = csrOf(n, preferential(n, 5, 43));
    zthost::Config config = kindbench::Session::hostConfig();
    config.cpuCoreCount = 8;
    kindbench::Session session(0, kindbench::kKindDefault, config);
    ZtPool *pool = session.graphEnv.pool;
    std::vector<double> got(k), vectors(static_cast<size_t>(n) * k), residuals(k);
    int32_t code = -1, taken = 0;
    double mine = 1e300;
    for (auto _ : state) {
        int32_t c = 0;
        zt::EigHandle *h = zt::Eig_Create(pool, nullptr, &c);
        zt::Eig_SetCharOption(h, 25, 'L');
        zt::Eig_SetIntOption(h, 26, k);
        zt::Eig_SetIntOption(h, 0, static_cast<int32_t>(state.range(0)));
        const double t = kindbench::timed([&] {
            code = zt::Eig_Solve(n, a.starts.data(), a.cols.data(), a.vals.data(), h, got.data(),
                                 vectors.data(), residuals.data());
        });
        taken = h->products;
        zt::Eig_Destroy(&h);
        mine = std::min(mine, t);
        state.SetIterationTime(t);
    }
    std::vector<double> want;
    const double arpack = arpackLargest(a, k, want);
    state.counters["arpack_s"] = arpack;
    state.counters["ratio_arpack"] = mine / arpack;
    state.counters["lambda1"] = got[0];
    state.counters["products"] = taken;
    kindbench::row("matrix solver, preferential " + kindbench::sized(n) + " unweighted, k = 5, " +
                       std::to_string(state.range(0)) + " thread(s)",
                   "ARPACK dsaupd", mine, arpack);
    if (code != 0) state.SkipWithError("the solve did not converge");
    else if (!close(got, want)) state.SkipWithError("eigenvalues differ from ARPACK's");
}

// A seeded random symmetric matrix of n rows, about 8 entries a row (4 n
// random links, repeats and loops dropped), values uniform in (-1, 1) or
// all 1.0.
Csr randomMatrix(int32_t n, bool unit, uint32_t seed) {
    const Edges edges = randomSparse(n, 4 * static_cast<int64_t>(n), seed);
    Csr a = csrOf(n, edges);
    if (!unit) {
        // One value per link, the same in both triangles.
        std::mt19937_64 rng(seed + 1);
        std::uniform_real_distribution<double> value(-1.0, 1.0);
        std::vector<double> w(edges.size());
        for (double &x : w) x = value(rng);
        std::vector<int32_t> at(a.starts.begin(), a.starts.end() - 1);
        for (size_t l = 0; l < edges.size(); ++l) {
            a.vals[static_cast<size_t>(at[edges[l].first]++)] = w[l];
            a.vals[static_cast<size_t>(at[edges[l].second]++)] = w[l];
        }
    }
    return a;
}

// The matrix entry (slot 23) on a random symmetric matrix, k largest.
// Arguments: rows (1e5 or 1e6), 1 for all 1.0, k.
void BM_RandomMatrix(benchmark::State &state) {
    const auto n = static_cast<int32_t>(gSmall ? 10000 : state.range(0));
    const bool unit = state.range(1) != 0;
    const auto k = static_cast<int32_t>(state.range(2));
    const Csr a = randomMatrix(n, unit, 44);
    std::vector<int32_t> lengths(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) lengths[static_cast<size_t>(i)] = a.starts[i + 1] - a.starts[i];
    kindbench::Session s(ZT_KIND_CENTRALITY, 0);
    s.slots().setIntOption(s.inst, ZT_OPT_COUNT_LIMIT, static_cast<uint32_t>(k));
    double mine = 1e300;
    for (auto _ : state) {
        const double t = kindbench::timed([&] {
            s.slots().solveEigenMatrix(s.inst, static_cast<uint32_t>(n), static_cast<uint32_t>(n),
                                       static_cast<uint32_t>(a.starts[n]), a.starts.data(),
                                       lengths.data(), a.cols.data(), a.vals.data());
        });
        mine = std::min(mine, t);
        state.SetIterationTime(t);
    }
    const std::vector<double> got = values(s);
    state.counters["products"] = moduleProducts(s);
    std::vector<double> want;
    int products = 0;
    const double arpack = arpackLargest(a, k, want, &products);
    state.counters["arpack_s"] = arpack;
    state.counters["arpack_products"] = products;
    state.counters["ratio_arpack"] = mine / arpack;
    state.counters["lambda1"] = got.empty() ? 0.0 : got[0];
    kindbench::row("matrix solve, random symmetric " + kindbench::sized(n) +
                       (unit ? " all 1.0" : " weighted") + ", k = " + std::to_string(k),
                   "ARPACK dsaupd", mine, arpack);
    if (s.intResult(ZT_RES_STATUS) != 0) state.SkipWithError("the solve did not converge");
    else if (!close(got, want)) state.SkipWithError("eigenvalues differ from ARPACK's");
}

}  // namespace

// Argument: the eigenpair count k.
BENCHMARK(BM_Preferential)
    ->Arg(1)
    ->Arg(5)
    ->UseManualTime()
    ->Iterations(kTries)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RandomSparse)
    ->Arg(1)
    ->Arg(5)
    ->UseManualTime()
    ->Iterations(kTries)
    ->Unit(benchmark::kMillisecond);
// Argument: the thread count.
BENCHMARK(BM_TeamMatrix)
    ->Arg(1)
    ->Arg(4)
    ->UseManualTime()
    ->Iterations(kTries)
    ->Unit(benchmark::kMillisecond);

// Arguments: rows, 1 for all 1.0, the eigenpair count k.
BENCHMARK(BM_RandomMatrix)
    ->ArgsProduct({{100000, 1000000}, {0, 1}, {1, 5}})
    ->UseManualTime()
    ->Iterations(kTries)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    igraph_set_error_handler(igraph_error_handler_printignore);
    return kindbench::runMain(argc, argv);
}
