// Linear assignment beside LEMON's network simplex (on the transportation
// network of the same problem) and igraph's LSAP solver (square problems).
// Each benchmark solves with the module (the reported time) and with the
// peers once per iteration; counters give the peers' seconds and the ratios
// module / peer.  --small runs at a tenth of the sizes.
#include <igraph.h>
#include <lemon/network_simplex.h>
#include <lemon/smart_graph.h>

#include <random>

#include "bench/kind_bench.h"

namespace {

using kindbench::Clock;
using kindbench::gSmall;
using kindbench::secondsSince;

// One assignment instance in both forms the solvers take: a full cost matrix for the dense solvers
// and a pair list for the graph and LEMON.
struct Problem {
    std::string name;
    int32_t rows = 0, columns = 0;
    // Filled only by the dense generators; sparse problems leave it empty, so igraphSolve and
    // solveAssignmentMatrix must not see them.
    std::vector<std::vector<double>> dense;  // rows x columns, or empty
    struct Pair {
        int32_t row, column;
        double cost;
    };
    std::vector<Pair> pairs;  // every real pair
};

// Costs are whole numbers from 0 to 100 from a fixed seed, so every run solves the same instance;
// every cell is also added as a pair.
Problem denseUniform(int32_t rows, int32_t columns, uint32_t seed) {
    Problem p;
    p.name = "dense uniform " + std::to_string(rows) + "x" + std::to_string(columns);
    p.rows = rows;
    p.columns = columns;
    std::mt19937 rng(seed);
    p.dense.assign(rows, std::vector<double>(columns));
    for (int32_t i = 0; i < rows; ++i)
        for (int32_t j = 0; j < columns; ++j) {
            p.dense[i][j] = static_cast<double>(rng() % 101);
            p.pairs.push_back({i, j, p.dense[i][j]});
        }
    return p;
}

Problem denseProduct(int32_t n) {
    Problem p;
    p.name = "c_ij = i * j, n = " + std::to_string(n);
    p.rows = p.columns = n;
    p.dense.assign(n, std::vector<double>(n));
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) {
            // Rows and columns count from 1, so no cost is 0; n = 2 gives costs 1, 2, 2 and 4.
            p.dense[i][j] = static_cast<double>(i + 1) * static_cast<double>(j + 1);
            p.pairs.push_back({i, j, p.dense[i][j]});
        }
    return p;
}

Problem sparse(int32_t n, int32_t perRow, uint32_t seed) {
    Problem p;
    p.name = "sparse " + std::to_string(n) + "x" + std::to_string(n) + ", " +
             std::to_string(perRow) + " a row";
    p.rows = p.columns = n;
    std::mt19937 rng(seed);
    for (int32_t i = 0; i < n; ++i) {
        std::vector<int32_t> cols;
        // Columns are drawn until perRow distinct ones are found, so perRow must not exceed n or
        // this never ends.
        while (static_cast<int32_t>(cols.size()) < perRow) {
            const auto j = static_cast<int32_t>(rng() % n);
            bool dup = false;
            for (int32_t c : cols) dup = dup || c == j;
            if (!dup) cols.push_back(j);
        }
        // Costs are drawn after the columns, from the same generator, in the row's drawing order.
        for (int32_t j : cols) p.pairs.push_back({i, j, static_cast<double>(rng() % 101)});
    }
    return p;
}

// LEMON: rows supply one unit each, columns take at most one into the sink,
// and a row may go straight to the sink at a cost above every real sum.
double lemonSolve(const Problem &p) {
    using namespace lemon;
    SmartDigraph g;
    // Nodes are the rows, then the columns, then the sink; arcs are the pairs plus one row-to-sink
    // arc for each row and one column-to-sink arc for each column.
    g.reserveNode(p.rows + p.columns + 1);
    g.reserveArc(static_cast<int>(p.pairs.size()) + p.rows + p.columns);
    std::vector<SmartDigraph::Node> r, c;
    for (int32_t i = 0; i < p.rows; ++i) r.push_back(g.addNode());
    for (int32_t j = 0; j < p.columns; ++j) c.push_back(g.addNode());
    SmartDigraph::Node sink = g.addNode();
    SmartDigraph::ArcMap<int> cap(g);
    SmartDigraph::ArcMap<double> cost(g);
    SmartDigraph::NodeMap<int> supply(g, 0);
    // One more than the sum of all costs, so a row takes its direct arc only when no column is
    // left for it, and each unmatched row adds big to the total.
    double big = 1.0;
    for (const auto &q : p.pairs) big += q.cost;
    for (const auto &q : p.pairs) {
        auto a = g.addArc(r[q.row], c[q.column]);
        cap[a] = 1;
        cost[a] = q.cost;
    }
    for (int32_t j = 0; j < p.columns; ++j) {
        auto a = g.addArc(c[j], sink);
        cap[a] = 1;
        cost[a] = 0.0;
    }
    for (int32_t i = 0; i < p.rows; ++i) {
        auto a = g.addArc(r[i], sink);
        cap[a] = 1;
        cost[a] = big;
        supply[r[i]] = 1;
    }
    // Every row's unit must end at the sink, so the flow is feasible even when rows outnumber
    // columns.
    supply[sink] = -p.rows;
    NetworkSimplex<SmartDigraph, int, double> ns(g);
    ns.upperMap(cap).costMap(cost).supplyMap(supply);
    ns.run();
    return ns.totalCost();
}

double igraphSolve(const Problem &p) {
    // Square problems only: n comes from rows, and every cost is read from dense.
    const igraph_integer_t n = p.rows;
    igraph_matrix_t m;
    igraph_matrix_init(&m, n, n);
    for (igraph_integer_t i = 0; i < n; ++i)
        for (igraph_integer_t j = 0; j < n; ++j) MATRIX(m, i, j) = p.dense[i][j];
    igraph_vector_int_t a;
    igraph_vector_int_init(&a, n);
    igraph_solve_lsap(&m, n, &a);
    double total = 0.0;
    // igraph_solve_lsap leaves each row's column in a, and the total is summed again from the
    // dense costs.
    for (igraph_integer_t i = 0; i < n; ++i) total += p.dense[i][VECTOR(a)[i]];
    igraph_vector_int_destroy(&a);
    igraph_matrix_destroy(&m);
    return total;
}

void run(benchmark::State &state, const Problem &p, bool asGraph, bool withIgraph) {
    kindbench::Session m(ZT_KIND_ASSIGNMENT, 0);
    std::vector<const double *> rows;
    // Pointers into p.dense, valid while p lives; they stay empty for sparse problems, which take
    // the graph path.
    for (const auto &r : p.dense) rows.push_back(r.data());
    Graph *graph = nullptr;
    if (asGraph) {
        // Column j becomes node rows + j, so rows and columns share one node range of rows +
        // columns.
        GraphSpec *spec = m.spec(p.rows + p.columns, p.pairs.size());
        spec->direction = ZT_DIRECTED_AT_TAIL;
        spec->linkWeight = 1;
        graph = m.graph(spec, p.rows + p.columns);
        uint32_t st = 0;
        for (const auto &q : p.pairs)
            Graph_AddWeightedLink(graph, q.row, p.rows + q.column, q.cost, 0.0, &st);
    }
    double lemonSeconds = 0.0, igraphSeconds = 0.0, moduleSeconds = 0.0;
    int64_t iterations = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        // The graph is built once, before the loop, so only the solve is timed for the module.
        if (asGraph) m.slots().solve(m.inst, graph);
        else m.slots().solveAssignmentMatrix(m.inst, p.rows, p.columns, rows.data());
        const double mine = secondsSince(t0);
        // With manual time, the reported time is the module's alone; the peers' runs after it are
        // not counted.
        state.SetIterationTime(mine);
        moduleSeconds += mine;
        benchmark::DoNotOptimize(m.doubleResult(ZT_RES_OBJECTIVE));
        t0 = Clock::now();
        benchmark::DoNotOptimize(lemonSolve(p));
        lemonSeconds += secondsSince(t0);
        if (withIgraph) {
            t0 = Clock::now();
            benchmark::DoNotOptimize(igraphSolve(p));
            igraphSeconds += secondsSince(t0);
        }
        ++iterations;
    }
    if (iterations > 0) {
        const double runs = static_cast<double>(iterations);
        state.counters["lemon_s"] = lemonSeconds / runs;
        // A ratio of summed times equals the ratio of the mean times.
        state.counters["ratio_lemon"] = moduleSeconds / lemonSeconds;
        kindbench::row(p.name, "LEMON NetworkSimplex", moduleSeconds / runs, lemonSeconds / runs);
        if (withIgraph) {
            state.counters["igraph_s"] = igraphSeconds / runs;
            state.counters["ratio_igraph"] = moduleSeconds / igraphSeconds;
            kindbench::row(p.name, "igraph_solve_lsap", moduleSeconds / runs, igraphSeconds / runs);
        }
    }
}

// Under --small, sizes drop to a tenth: 2000 becomes 200.
int32_t scaled(int32_t n) { return gSmall ? n / 10 : n; }

void BM_DenseUniform(benchmark::State &state) {
    const auto rows = scaled(static_cast<int32_t>(state.range(0)));
    const auto columns = scaled(static_cast<int32_t>(state.range(1)));
    // igraph runs only on square sizes; 2000 by 4000 is compared with LEMON alone.
    run(state, denseUniform(rows, columns, 1), false, rows == columns);
}
// igraph's Hungarian method needs more than 20 minutes on c_ij = i * j at
// n = 1000, so it runs beside the module only on the smallest size.
void BM_DenseProduct(benchmark::State &state) {
    const int32_t n = scaled(static_cast<int32_t>(state.range(0)));
    // The test reads the unscaled size, so even under --small igraph runs only for Arg(200).
    run(state, denseProduct(n), false, state.range(0) <= 200);
}
void BM_SparseGraph(benchmark::State &state) {
    // Ten distinct columns a row with seed 5, solved through the graph form with LEMON as the only
    // peer.
    run(state, sparse(scaled(static_cast<int32_t>(state.range(0))), 10, 5), true, false);
}

}  // namespace

// Iterations(1) solves each size once; UseManualTime makes the SetIterationTime values the
// reported times.
BENCHMARK(BM_DenseUniform)
    ->Args({1000, 1000})
    ->Args({2000, 2000})
    ->Args({2000, 4000})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DenseProduct)
    ->Arg(200)
    ->Arg(1000)
    ->Arg(2000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SparseGraph)->Arg(5000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) { return kindbench::runMain(argc, argv); }
