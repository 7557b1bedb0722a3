// Solve entry points: check the instance, free the previous result, call
// the kind's solve with the options and keep what it answers as the new
// result.  An entry the kind's row does not serve answers 0x803fc003 and
// leaves any earlier result in place.
#include "frame/entries.h"
#include "frame/kind_table.h"
#include "graph/graph.h"

namespace zt {

namespace {

// Frees the instance's result before a solve; a failed free keeps it.
uint32_t dropResult(Instance *instance, const KindOps &row) {
    if (instance->result == nullptr) return ZT_OK;
    if (row.resultFree == nullptr) return ZT_E_INVALID;
    const uint32_t status = row.resultFree(instance->result);
    if (status != ZT_OK) return status;
    instance->result = nullptr;
    return ZT_OK;
}

// The common steps around a solve function solve(status) -> result.
template <typename Solve>
uint32_t solveAnew(Instance *instance, const KindOps &row, Solve solve) {
    const uint32_t freed = dropResult(instance, row);
    if (freed != ZT_OK) return freed;
    uint32_t status = ZT_OK;
    instance->result = solve(&status);
    return status;
}

}  // namespace

uint32_t Instance_Solve(Instance *instance, Graph *graph) noexcept {
    const KindOps *row = rowWithOptions(instance);
    // A graph whose counts run past its arrays is refused as a null one is:
    // every kind would read past them.
    if (row == nullptr || graph == nullptr || !Graph_CountsFit(graph)) return ZT_E_INVALID;
    void *options = instance->options;
    // Kinds that keep their result adapt it to the graph and solve into it.
    if (instance->result != nullptr && row->resizeKept != nullptr && row->solveKept != nullptr) {
        const uint32_t status = row->resizeKept(graph, instance->result);
        if (status != ZT_OK) return status;
        return row->solveKept(graph, options, instance->result);
    }
    if (row->solveStore != nullptr) {
        // The solve stores the result itself (a worker fills it while it runs).
        const uint32_t freed = dropResult(instance, *row);
        if (freed != ZT_OK) return freed;
        return row->solveStore(graph, options, &instance->result);
    }
    if (row->solve == nullptr) return ZT_E_INVALID;
    return solveAnew(instance, *row,
                     [&](uint32_t *status) { return row->solve(graph, options, status); });
}

uint32_t Instance_SolveNetwork(Instance *instance, NetArrays *network) noexcept {
    const KindOps *row = rowWithOptions(instance);
    if (row == nullptr || row->solveNetwork == nullptr || network == nullptr) return ZT_E_INVALID;
    void *options = instance->options;
    return solveAnew(instance, *row,
                     [&](uint32_t *status) { return row->solveNetwork(network, options, status); });
}

uint32_t Instance_SolveAssignmentMatrix(Instance *instance, int32_t rows, int32_t columns,
                                        const double *const *matrix) noexcept {
    const KindOps *row = rowWithOptions(instance);
    if (row == nullptr || row->solveAssignmentMatrix == nullptr) return ZT_E_INVALID;
    void *options = instance->options;
    return solveAnew(instance, *row, [&](uint32_t *status) {
        return row->solveAssignmentMatrix(rows, columns, matrix, options, status);
    });
}

uint32_t Instance_SolveEigenMatrix(Instance *instance, uint32_t rows, uint32_t columns,
                                   uint32_t nonzeros, const int32_t *rowStarts,
                                   const int32_t *rowLengths, const int32_t *columnIndices,
                                   const double *values) noexcept {
    const KindOps *row = rowWithOptions(instance);
    if (row == nullptr || row->solveEigenMatrix == nullptr) return ZT_E_INVALID;
    void *options = instance->options;
    return solveAnew(instance, *row, [&](uint32_t *status) {
        return row->solveEigenMatrix(rows, columns, nonzeros, rowStarts, rowLengths, columnIndices,
                                     values, options, status);
    });
}

#define ZT_LP_ARGS                                                                                 \
    nOrigCols, nOrigRows, nOrigNonzeros, cost, colLB, colUB, rhs, range, rowSense, matVal, matInd, \
        matCnt, matBeg
#define ZT_LP_NET_ARGS nNetRows, netRows, nNetCols, netCols, reflect, scale

uint32_t Instance_SolveMcfFromLp(Instance *instance, ZT_LP_ARGS_DECL) noexcept {
    const KindOps *row = rowWithOptions(instance);
    if (row == nullptr || row->solveMcfFromLp == nullptr) return ZT_E_INVALID;
    void *options = instance->options;
    return solveAnew(instance, *row, [&](uint32_t *status) {
        return row->solveMcfFromLp(ZT_LP_ARGS, options, status);
    });
}

uint32_t Instance_BuildMcfFromLp(Instance *instance, ZT_LP_ARGS_DECL) noexcept {
    const KindOps *row = rowWithOptions(instance);
    if (row == nullptr || row->buildMcfFromLp == nullptr) return ZT_E_INVALID;
    void *options = instance->options;
    return solveAnew(instance, *row, [&](uint32_t *status) {
        return row->buildMcfFromLp(ZT_LP_ARGS, options, status);
    });
}

uint32_t Instance_BuildMcfFromLpNet(Instance *instance, ZT_LP_ARGS_DECL,
                                    ZT_LP_NET_ARGS_DECL) noexcept {
    const KindOps *row = rowWithOptions(instance);
    if (row == nullptr || row->buildMcfFromLpNet == nullptr) return ZT_E_INVALID;
    void *options = instance->options;
    return solveAnew(instance, *row, [&](uint32_t *status) {
        return row->buildMcfFromLpNet(ZT_LP_ARGS, ZT_LP_NET_ARGS, options, status);
    });
}

#undef ZT_LP_ARGS
#undef ZT_LP_NET_ARGS

// Changes the kept flow in place: what 1 costs, 2 lower bounds, 3 upper bounds.
uint32_t Instance_LoadMcfData(Instance *instance, int32_t what, uint32_t count,
                              const int32_t *columns, const double *values) noexcept {
    const KindOps *row = rowWithOptions(instance);
    if (row == nullptr || instance->result == nullptr || what < 1 || what > 3) return ZT_E_INVALID;
    const auto load = row->loadMcfData[what - 1];
    if (load == nullptr) return ZT_E_INVALID;
    return load(instance->result, static_cast<int32_t>(count), columns, values);
}

// Solves the kept flow again; the result is neither freed nor replaced.
uint32_t Instance_ResolveMcf(Instance *instance) noexcept {
    const KindOps *row = rowWithOptions(instance);
    if (row == nullptr || row->resolveMcf == nullptr || instance->result == nullptr) {
        return ZT_E_INVALID;
    }
    return row->resolveMcf(instance->result, instance->options);
}

}  // namespace zt
