// Peer solvers of the minimum-cost flow tests (test-only): LEMON's network
// simplex and GLPK's out-of-kilter method on integer data, and GLPK's
// simplex (or exact simplex) on the flow written as a linear program.
#pragma once

#include <cstdint>

#include "tests/support/mcf_fixture.h"

namespace mcftest {

enum class PeerStatus { Optimal, Infeasible, Unbounded, Failed };

struct PeerAnswer {
    PeerStatus status = PeerStatus::Failed;
    double objective = 0.0;
};

// How LEMON reads the supplies: GEQ takes supLo as a lower bound of the net
// outflow (supHi must be infinite), LEQ takes supHi as an upper bound.
enum class SupplyRule { GEQ, LEQ };

// LEMON's NetworkSimplex (block search) on integer data; upper bounds of
// 1e20 and more are infinite.
PeerAnswer lemonSolve(const Net &net, SupplyRule rule);

// GLPK's glp_mincost_okalg on integer data with equality supplies (supLo).
// Infinite capacities become a bound no optimal flow exceeds, so only
// bounded problems are meaningful.
PeerAnswer glpkOutOfKilter(const Net &net);

// GLPK's simplex on the linear program: one column per link, one row per
// node whose activity (net outflow) lies in the supply range.
PeerAnswer glpkLp(const Net &net, bool exact);

}  // namespace mcftest
