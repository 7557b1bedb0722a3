// What the tour heuristics ask of the mixed-integer solver while it runs:
// its random seed (for the 2-opt start node).
#pragma once

#include <cstdint>

#include "tsp/tsp_problem.h"

namespace zt::heur {

// The solver instance's seed (ZtMilpModel GetSeed on tsp->milp); a missing
// instance or a refused query answers non-zero.
uint32_t SolverSeed(const TspProblem *tsp, int32_t *seed) noexcept;

}  // namespace zt::heur
