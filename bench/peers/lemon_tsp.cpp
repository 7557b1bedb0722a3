// LEMON's 2-opt and Christofides heuristics for the tour benchmarks.
#include "bench/peers/lemon_tsp.h"

#include <lemon/christofides_tsp.h>
#include <lemon/full_graph.h>
#include <lemon/opt2_tsp.h>

#include <cmath>

namespace tsppeer {

namespace {

using Cost = lemon::FullGraph::EdgeMap<double>;

// Sets each edge of the complete graph to the straight-line distance between its end nodes'
// points; node ids index x and y, so both arrays need one entry per node of g.
void euclidean(const lemon::FullGraph &g, const double *x, const double *y, Cost &cost) {
    for (lemon::FullGraph::EdgeIt e(g); e != lemon::INVALID; ++e) {
        const int a = g.id(g.u(e)), b = g.id(g.v(e));
        cost[e] = std::hypot(x[a] - x[b], y[a] - y[b]);
    }
}

}  // namespace

double lemonOpt2(const std::vector<double> &x, const std::vector<double> &y) {
    // The node count comes from x alone, so y must be at least as long as x.
    lemon::FullGraph g(static_cast<int>(x.size()));
    Cost cost(g);
    euclidean(g, x.data(), y.data(), cost);
    lemon::Opt2Tsp<Cost> tsp(g, cost);
    // run answers the length of the tour it settles on.
    return tsp.run();
}

double lemonChristofides(const std::vector<double> &x, const std::vector<double> &y) {
    return christofidesTour(static_cast<int>(x.size()), x.data(), y.data(), nullptr);
}

double christofidesTour(int n, const double *x, const double *y, std::vector<int> *tour) {
    lemon::FullGraph g(n);
    Cost cost(g);
    euclidean(g, x, y, cost);
    lemon::ChristofidesTsp<Cost> tsp(g, cost);
    const double c = tsp.run();
    if (tour != nullptr) {
        tour->clear();
        // The tour is cleared first and then holds node ids in visiting order, which are the
        // indices of the input points.
        for (auto v : tsp.tourNodes()) tour->push_back(g.id(v));
    }
    return c;
}

}  // namespace tsppeer
