// The heuristics' queries of the mixed-integer solver instance.
#include "tsp/heur_solver.h"

#include "zt_milp.h"
#include "zt_status.h"

namespace zt {

uint32_t Heur_SolverSeed(const TspProblem *tsp, int32_t *seed) noexcept {
    if (tsp == nullptr || tsp->milp == nullptr || seed == nullptr) return ZT_E_INVALID;
    auto *milp = static_cast<ZtMilp *>(tsp->milp);
    if (milp->model == nullptr || milp->model->GetSeed == nullptr) return ZT_E_INVALID;
    // The solver's own code of a refused query is not a status word of ours.
    return milp->model->GetSeed(milp, seed) == ZT_MILP_OK ? ZT_OK : ZT_E_INVALID;
}

}  // namespace zt
