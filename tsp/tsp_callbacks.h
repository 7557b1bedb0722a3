// The callbacks that the travelling salesman lends to the mixed-integer
// solver during the master problem's solve, with the TspProblem as user
// data.  Each answers kTspCbDone (0) on success, kTspCbNoMemory (1) when
// memory ran out and kTspCbFailed (2) on another failure of its own; a
// failing query of the callback context is answered with that query's own
// status.
#pragma once

#include <cstdint>

#include "tsp/tsp_problem.h"
#include "zt_milp.h"
#include "zt_status.h"

namespace zt {

enum : int32_t {
    kTspCbDone = 0,
    kTspCbNoMemory = 1,
    kTspCbFailed = 2,
};

// The answer for the status of a callback's own step.
inline int32_t callbackAnswer(uint32_t status) {
    if (status == ZT_E_NOMEM) return kTspCbNoMemory;
    return status != ZT_OK ? kTspCbFailed : kTspCbDone;
}

// Accepts an integral candidate only when its support is connected.
int32_t TSPcb_IsFeasible(ZtMilpCallbackCtx *ctx, void *problem, double value, const double *x,
                         int32_t *feasible) noexcept;
// Separates subtour cuts from components or minimum cuts of the LP support
// and asks for a restart when many columns are fixed to 0.
int32_t TSPcb_CutGenerate(ZtMilpCallbackCtx *ctx, void *problem) noexcept;
// The abort function handed to the solver when a restart is asked for.
int32_t TSPcb_StopSolve() noexcept;

}  // namespace zt
