// LEMON's tour heuristics on complete Euclidean graphs, the peers of the
// tour benchmarks.  Built as a unit of its own, as C++17: LEMON's maps use
// allocator members that C++20 removed.
#pragma once

#include <vector>

namespace tsppeer {

// The tour lengths LEMON's heuristics find for the points (x[i], y[i]).
double lemonOpt2(const std::vector<double> &x, const std::vector<double> &y);
double lemonChristofides(const std::vector<double> &x, const std::vector<double> &y);

// Christofides' tour of n points: its length, and its node sequence when
// tour is not null.
double christofidesTour(int n, const double *x, const double *y, std::vector<int> *tour);

}  // namespace tsppeer
