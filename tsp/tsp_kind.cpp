// The row of algorithm kind 3 in the frame's kind table: options (with the
// solver pass-through keys), the first solve and the kept-result re-solve,
// the per-link bounds and the result getters.
#include "frame/kind_table.h"
#include "tsp/tsp_internal.h"

namespace zt {

extern const KindOps kTspKindOps;
const KindOps kTspKindOps = [] {
    KindOps row{};
    row.optionsCreate = RowOp<TspOptions_Create>{};
    row.optionsCopy = RowOp<TspOptions_Copy>{};
    row.optionsReset = RowOp<TspOptions_Reset>{};
    row.optionsFree = Options_FreeChecked;
    row.getInt = RowOp<TspOptions_GetInt>{};
    row.setInt = RowOp<TspOptions_SetInt>{};
    row.getDouble = RowOp<TspOptions_GetDouble>{};
    row.setDouble = RowOp<TspOptions_SetDouble>{};
    row.getSolverInt = RowOp<TspOptions_GetSolverInt>{};
    row.getSolverDouble = RowOp<TspOptions_GetSolverDouble>{};
    row.setSolverInt = RowOp<TspOptions_SetSolverInt>{};
    row.setSolverDouble = RowOp<TspOptions_SetSolverDouble>{};
    // The slot's which and count words convert by value (count widens).
    row.setBounds = RowOp<setdblarr>{};
    row.solve = RowOp<Tsp_Solve>{};
    row.resizeKept = RowOp<Tsp_ResizeProblem>{};
    // The slot hands (graph, options, result); the re-solve takes the
    // problem before the options.
    row.solveKept = [](Graph *graph, void *options, void *result) -> uint32_t {
        return tsp::solveKept(graph, static_cast<TspProblem *>(result),
                              static_cast<TspOptions *>(options));
    };
    row.resultFree = RowOp<TspResult_Destroy>{};
    row.getIntResult = RowOp<TspResult_GetInt>{};
    row.getDoubleResult = RowOp<TspResult_GetDouble>{};
    row.getCount = RowOp<TspResult_GetCount>{};
    row.getIntArray = RowOp<TspResult_GetIntArray>{};
    row.getDoubleArray = RowOp<TspResult_GetDoubleArray>{};
    row.getLinks = RowOp<TspResult_GetLinks>{};
    return row;
}();

}  // namespace zt
