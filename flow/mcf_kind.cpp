// The row of algorithm kind 4 in the frame's kind table: options, the
// solves on graphs and network arrays, the re-solve of a kept result and
// the result getters, and the entries for linear programs: build, solve,
// loads by column and the basis.
#include "flow/lp.h"
#include "flow/mcf.h"
#include "frame/kind_table.h"

namespace zt {

namespace {

// Every entry below passes its untyped options pointer through this unchecked cast, so that
// pointer must point to an McfOptions.
McfOptions *asOptions(void *o) { return static_cast<McfOptions *>(o); }

// Packs the thirteen LP parameter names that the lambdas declare through ZT_LP_ARGS_DECL into an
// LpInput, in that field order. It is undefined after the table.
#define ZT_LP_INPUT                                                                            \
    LpInput {                                                                                  \
        nOrigCols, nOrigRows, nOrigNonzeros, cost, colLB, colUB, rhs, range, rowSense, matVal, \
            matInd, matCnt, matBeg                                                             \
    }

}  // namespace

extern const KindOps kMcfKindOps;
// Built once by a lambda run during static initialization; any entry not assigned below keeps the
// value `row{}` gave it. The `extern` on the line above gives this namespace-scope const external
// linkage, so the frame's kind table can refer to it.
const KindOps kMcfKindOps = [] {
    KindOps row{};
    row.optionsCreate = RowOp<McfOptions_Create>{};
    row.optionsCopy = RowOp<McfOptions_Copy>{};
    row.optionsReset = RowOp<McfOptions_Reset>{};
    row.optionsFree = Options_FreeChecked;
    row.getInt = RowOp<McfOptions_GetInt>{};
    row.setInt = RowOp<McfOptions_SetInt>{};
    row.getDouble = RowOp<McfOptions_GetDouble>{};
    row.setDouble = RowOp<McfOptions_SetDouble>{};
    // The graph solve and the network-array solve share Mcf_Solve, passing null for whichever
    // input they were not given.
    row.solve = [](Graph *graph, void *options, uint32_t *status) -> void * {
        return Mcf_Solve(graph, nullptr, asOptions(options), status);
    };
    row.solveNetwork = [](NetArrays *network, void *options, uint32_t *status) -> void * {
        return Mcf_Solve(nullptr, network, asOptions(options), status);
    };
    row.solveMcfFromLp = [](ZT_LP_ARGS_DECL, void *options, uint32_t *status) -> void * {
        return Mcf_SolveLp(ZT_LP_INPUT, asOptions(options), status);
    };
    row.buildMcfFromLp = [](ZT_LP_ARGS_DECL, void *options, uint32_t *status) -> void * {
        return Mcf_BuildFromLp(ZT_LP_INPUT, asOptions(options), status);
    };
    row.buildMcfFromLpNet = [](ZT_LP_ARGS_DECL, ZT_LP_NET_ARGS_DECL, void *options,
                               uint32_t *status) -> void * {
        return Mcf_BuildFromLpNet(ZT_LP_INPUT,
                                  LpNetPart{nNetRows, netRows, nNetCols, netCols, reflect, scale},
                                  asOptions(options), status);
    };
    // The three load slots are indexed 0 costs, 1 lower bounds, 2 upper bounds.
    row.loadMcfData[0] = RowOp<Mcf_LoadCosts>{};
    row.loadMcfData[1] = RowOp<Mcf_LoadLowerBounds>{};
    row.loadMcfData[2] = RowOp<Mcf_LoadUpperBounds>{};
    row.getMcfBasis = RowOp<Mcf_GetBasis>{};
    // The re-solve of a kept result reuses the built record through Mcf_Resolve.
    row.resolveMcf = RowOp<Mcf_Resolve>{};
    row.resultFree = RowOp<McfResult_Destroy>{};
    row.getIntResult = RowOp<McfResult_GetInt>{};
    row.getDoubleResult = RowOp<McfResult_GetDouble>{};
    row.getCount = RowOp<McfResult_GetCount>{};
    row.getDoubleArray = RowOp<McfResult_GetDoubleArray>{};
    return row;
}();

#undef ZT_LP_INPUT

}  // namespace zt
