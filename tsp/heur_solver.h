// What the tour heuristics ask of the mixed-integer solver while it runs:
// its random seed (for the 2-opt start node).
#pragma once

#include <cstdint>

#include "tsp/tsp_problem.h"

namespace zt {

// The solver instance's seed (ZtMilpModel GetSeed on tsp->milp); a missing
// instance or a refused query answers ZT_E_INVALID.
uint32_t Heur_SolverSeed(const TspProblem *tsp, int32_t *seed) noexcept;

}  // namespace zt
