// The row of algorithm kind 4 in the frame's kind table: options, the
// solves on graphs and network arrays, the re-solve of a kept result and
// the result getters, and the entries for linear programs: build, solve,
// loads by column and the basis.
#include "kind_table.h"
#include "lp.h"
#include "mcf.h"

namespace zt {

namespace {

McfOptions *asOptions(void *o) { return static_cast<McfOptions *>(o); }
MCF *asRecord(void *r) { return static_cast<MCF *>(r); }

#define ZT_LP_INPUT                                                                           \
    LpInput {                                                                                 \
        nOrigCols, nOrigRows, nOrigNonzeros, cost, colLB, colUB, rhs, range, rowSense, matVal, \
            matInd, matCnt, matBeg                                                            \
    }

}  // namespace

extern const KindOps kMcfKindOps;
const KindOps kMcfKindOps = [] {
    KindOps row{};
    row.optionsCreate = [](Environment *env, uint32_t *status) -> void * {
        return McfOptions_Create(env, status);
    };
    row.optionsCopy = [](Environment *env, const void *source, uint32_t *status) -> void * {
        return McfOptions_Copy(env, static_cast<const McfOptions *>(source), status);
    };
    row.optionsReset = [](void *options) { McfOptions_Reset(asOptions(options)); };
    row.optionsFree = Options_FreeChecked;
    row.getInt = [](void *options, uint32_t id, uint32_t *value) -> uint32_t {
        int32_t v = 0;
        const uint32_t st = McfOptions_GetInt(asOptions(options), static_cast<int32_t>(id), &v);
        if (st == ZT_OK && value != nullptr) *value = static_cast<uint32_t>(v);
        return value == nullptr ? ZT_E_INVALID : st;
    };
    row.setInt = [](void *options, uint32_t id, uint32_t value) -> uint32_t {
        return McfOptions_SetInt(asOptions(options), static_cast<int32_t>(id),
                                 static_cast<int32_t>(value));
    };
    row.getDouble = [](void *options, uint32_t id, double *value) -> uint32_t {
        return McfOptions_GetDouble(asOptions(options), static_cast<int32_t>(id), value);
    };
    row.setDouble = [](void *options, uint32_t id, double value) -> uint32_t {
        return McfOptions_SetDouble(asOptions(options), static_cast<int32_t>(id), value);
    };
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
    row.loadMcfData[0] = [](void *result, int32_t count, const int32_t *columns,
                            const double *values) -> uint32_t {
        return Mcf_LoadCosts(asRecord(result), count, columns, values);
    };
    row.loadMcfData[1] = [](void *result, int32_t count, const int32_t *columns,
                            const double *values) -> uint32_t {
        return Mcf_LoadLowerBounds(asRecord(result), count, columns, values);
    };
    row.loadMcfData[2] = [](void *result, int32_t count, const int32_t *columns,
                            const double *values) -> uint32_t {
        return Mcf_LoadUpperBounds(asRecord(result), count, columns, values);
    };
    row.getMcfBasis = [](void *result, uint8_t *columnStatuses, uint8_t *rowStatuses) -> uint32_t {
        return Mcf_GetBasis(asRecord(result), columnStatuses, rowStatuses);
    };
    row.resolveMcf = [](void *result, void *options) -> uint32_t {
        return Mcf_SolveBuilt(asRecord(result), asOptions(options));
    };
    row.resultFree = [](void *result) -> uint32_t { return McfResult_Destroy(asRecord(result)); };
    row.getIntResult = [](void *result, uint32_t id, int32_t *value) -> uint32_t {
        return McfResult_GetInt(asRecord(result), static_cast<int32_t>(id), value);
    };
    row.getDoubleResult = [](void *result, uint32_t id, double *value) -> uint32_t {
        return McfResult_GetDouble(asRecord(result), static_cast<int32_t>(id), value);
    };
    row.getCount = [](void *result, uint32_t id, uint32_t *status) -> uint64_t {
        return McfResult_GetCount(asRecord(result), static_cast<int32_t>(id), status);
    };
    row.getDoubleArray = [](void *result, uint32_t id, uint64_t capacity,
                            double *buffer) -> uint32_t {
        return McfResult_GetDoubleArray(asRecord(result), static_cast<int32_t>(id), capacity,
                                        buffer);
    };
    return row;
}();

#undef ZT_LP_INPUT

}  // namespace zt
