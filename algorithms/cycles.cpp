// Cycle enumeration: options, results and the kind's row.  The solve lives
// in cycle_solve.cpp, the circuit search in circuit_search.cpp.
#include "algorithms/cycles.h"

#include <cstring>

#include "base/text.h"
#include "frame/kind_table.h"
#include "frame/options_object.h"
#include "frame/worker_threads.h"
#include "graph/graph.h"
#include "graph/graph_mem.h"

namespace zt {

using ztg::allocArray;
using ztg::poolFree;
using ztg::setStatus;

namespace {
// The largest int32_t value, the default for maxLength and countLimit, so neither bounds the
// search unless it is set.
constexpr int32_t kIntMax = 2147483647;
// The largest finite double, the default time limit, so a run is not stopped by time unless a
// limit is set.
constexpr double kLargestDouble = 1.7976931348623157e308;

// Writes the default of every option reached by an id except the callback pair; env, reserved,
// callbackArg and callback are not touched, which is how CycleOptions_Reset leaves the callback
// and its argument in place.
void setDefaults(CycleOptions *o) {
    o->logLevel = 0;
    o->store = 1;
    o->mode = 1;
    o->maxLength = kIntMax;
    o->minLength = 1;
    o->countLimit = kIntMax;
    // The four sum bounds start as kMissing, read as "not set", so no weight sum limits the search
    // until one is given.
    o->maxNodeSum = kMissing;
    o->minNodeSum = kMissing;
    o->maxLinkSum = kMissing;
    o->minLinkSum = kMissing;
    o->timeLimit = kLargestDouble;
    o->timeMeasure = 0;
    o->objConstant = 0.0;
}

// Maps an int option id to its field, for the shared optionsGet and optionsSet to read or write;
// any id that is not one of these seven int options yields nullptr.
int32_t *intField(CycleOptions *o, uint32_t id) {
    switch (id) {
    case ZT_OPT_LOG_LEVEL: return &o->logLevel;
    case ZT_CYCLES_OPT_STORE: return &o->store;
    case ZT_CYCLES_OPT_MODE: return &o->mode;
    case ZT_CYCLES_OPT_MAX_LENGTH: return &o->maxLength;
    case ZT_CYCLES_OPT_MIN_LENGTH: return &o->minLength;
    case ZT_OPT_COUNT_LIMIT: return &o->countLimit;
    case ZT_OPT_TIME_MEASURE: return &o->timeMeasure;
    default: return nullptr;
    }
}

// The double counterpart of intField, with six ids; the callback ids go through the separate
// callback setters instead.
double *doubleField(CycleOptions *o, uint32_t id) {
    switch (id) {
    case ZT_CYCLES_OPT_MAX_NODE_SUM: return &o->maxNodeSum;
    case ZT_CYCLES_OPT_MIN_NODE_SUM: return &o->minNodeSum;
    case ZT_CYCLES_OPT_MAX_LINK_SUM: return &o->maxLinkSum;
    case ZT_CYCLES_OPT_MIN_LINK_SUM: return &o->minLinkSum;
    case ZT_OPT_TIME_LIMIT: return &o->timeLimit;
    case ZT_OPT_OBJ_CONSTANT: return &o->objConstant;
    default: return nullptr;
    }
}

// Entries kept in all. In byte form this is the running byteEntryCount; in flat form
// offsets[keptCount] is the end of the last kept cycle, because offsets[0] is 0 and each commit
// adds its count: cycles of 4 and 3 entries give offsets {0, 4, 7}, keptCount 2, sum 7. Without an
// offsets array nothing was ever reserved, so the sum is 0.
uint64_t entrySum(const CycleResult *r) {
    if (r->byteForm != 0) return r->byteEntryCount;
    return r->offsets != nullptr ? static_cast<uint64_t>(r->offsets[r->keptCount]) : 0;
}

}  // namespace

// ---- options --------------------------------------------------------------------------

// An Environment without a pool is refused; a refused allocation is
// answered in the status only.
constexpr OptionsRules kCycleOptionsRules{OptionsEnvCheck::Usable, OptionsNoMemory::Quiet};

// setDefaults is handed to the shared creator as the initialiser, so a new object starts with the
// same values Reset restores.
CycleOptions *CycleOptions_Create(Environment *env, uint32_t *status) noexcept {
    return optionsCreate<CycleOptions>(env, status, setDefaults, kCycleOptionsRules);
}

CycleOptions *CycleOptions_Copy(Environment *env, const CycleOptions *source,
                                uint32_t *status) noexcept {
    return optionsCopy(env, source, status, kCycleOptionsRules);
}

// A null options is ignored.
void CycleOptions_Reset(CycleOptions *options) noexcept {
    if (options != nullptr) setDefaults(options);
}

uint32_t CycleOptions_GetInt(const CycleOptions *options, uint32_t id, int32_t *value) noexcept {
    return optionsGet(options, id, value, intField);
}

uint32_t CycleOptions_SetInt(CycleOptions *options, uint32_t id, int32_t value) noexcept {
    return optionsSet(options, id, value, intField);
}

uint32_t CycleOptions_GetDouble(const CycleOptions *options, uint32_t id, double *value) noexcept {
    return optionsGet(options, id, value, doubleField);
}

uint32_t CycleOptions_SetDouble(CycleOptions *options, uint32_t id, double value) noexcept {
    return optionsSet(options, id, value, doubleField);
}

uint32_t CycleOptions_SetCallbackData(CycleOptions *options, uint32_t id, void *pointer) noexcept {
    return optionsSetCallbackData(options, id, pointer);
}

uint32_t CycleOptions_SetCallbackFunction(CycleOptions *options, uint32_t id,
                                          void (*function)(void)) noexcept {
    return optionsSetCallbackFunction(options, id, function);
}

// ---- results --------------------------------------------------------------------------

CycleResult *CycleResult_Create(Environment *env, int32_t nodeCount, uint32_t *status) noexcept {
    // Only env, nodeCount and status are set below; the counts, capacities, buffers, group and
    // work must read zero or null for Reserve, Destroy and the getters to treat the new result as
    // empty.
    auto *r = static_cast<CycleResult *>(ztg::poolAlloc(env, sizeof(CycleResult), true));
    if (r == nullptr) {
        setStatus(status, ZT_E_NOMEM);
        return nullptr;
    }
    r->env = env;
    r->nodeCount = nodeCount;
    r->status = ZT_STATUS_NOT_SOLVED;
    setStatus(status, ZT_OK);
    return r;
}

// A null result is accepted and answers ZT_OK. The worker group is destroyed before the buffers
// and the search state are freed.
uint32_t CycleResult_Destroy(CycleResult *result) noexcept {
    if (result == nullptr) return ZT_OK;
    Environment *env = result->env;
    if (result->group != nullptr) {
        ThreadGroup_Destroy(result->group);
        result->group = nullptr;
    }
    poolFree(env, result->entries);
    poolFree(env, result->offsets);
    poolFree(env, result->byteLengths);
    poolFree(env, result->byteEntries);
    // The search state may already be null here.
    CycleWork_Destroy(env, result->work);
    poolFree(env, result);
    return ZT_OK;
}

// Unlike Destroy, the entries, offsets and byte buffers and their capacities are kept; only the
// counts go back to zero. offsets[0] stays 0, so the next kept cycle is written from the start of
// entries. nodeCount is read again from the new graph.
uint32_t CycleResult_Reset(Graph *graph, CycleResult *result) noexcept {
    if (graph == nullptr || result == nullptr) return ZT_E_INVALID;
    if (result->group != nullptr) {
        ThreadGroup_Destroy(result->group);
        result->group = nullptr;
    }
    CycleWork_Destroy(result->env, result->work);
    result->work = nullptr;
    result->nodeCount = Graph_NodeCount(graph);
    result->status = ZT_STATUS_NOT_SOLVED;
    result->cycleCount = 0;
    result->keptCount = 0;
    result->byteForm = 0;
    result->byteEntryCount = 0;
    result->cpuSeconds = 0.0;
    result->realSeconds = 0.0;
    return ZT_OK;
}

// Grows the two flat arrays separately. offsets always holds keptCapacity + 1 values, the extra
// one being the leading 0; it is grown when full or absent, from 64 cycles doubling. entries is
// grown by doubling from 1024 until it holds need: entryCapacity 1024, used 1000 and count 50 give
// need 1050 and capacity 2048. A failed growth returns ZT_E_NOMEM, leaving that array and its
// capacity as they were.
uint32_t CycleResult_Reserve(CycleResult *r, int32_t count) noexcept {
    if (r->keptCount == r->keptCapacity || r->offsets == nullptr) {
        const uint64_t capacity = r->keptCapacity == 0 ? 64 : 2 * r->keptCapacity;
        // When there is no offsets array yet, the old length is 0 and the last argument is true;
        // offsets[0] must then read 0, since it is the start of the first cycle.
        int64_t *grown = ztg::reallocArray<int64_t>(r->env, r->offsets,
                                                    r->offsets != nullptr ? r->keptCapacity + 1 : 0,
                                                    capacity + 1, r->offsets == nullptr);
        if (grown == nullptr) return ZT_E_NOMEM;
        r->offsets = grown;
        r->keptCapacity = capacity;
    }
    // The start of the cycle being reserved; keptCount is at most keptCapacity here, so this index
    // lies inside the keptCapacity + 1 values.
    const uint64_t used = static_cast<uint64_t>(r->offsets[r->keptCount]);
    const uint64_t need = used + static_cast<uint64_t>(count);
    if (need > r->entryCapacity) {
        uint64_t capacity = r->entryCapacity == 0 ? 1024 : r->entryCapacity;
        while (capacity < need) capacity *= 2;
        int32_t *grown =
            ztg::reallocArray<int32_t>(r->env, r->entries, r->entryCapacity, capacity, false);
        if (grown == nullptr) return ZT_E_NOMEM;
        r->entries = grown;
        r->entryCapacity = capacity;
    }
    return ZT_OK;
}

// The byte form's counterpart of Reserve. The length array grows once keptCount reaches its
// capacity, from 1024 doubling; the entry array grows from 4096, doubling until it holds need.
// Nothing is committed here: the caller writes the bytes and raises the counts itself.
uint32_t CycleResult_ReserveBytes(CycleResult *r, int32_t count) noexcept {
    if (r->keptCount >= r->byteLengthCapacity) {
        const uint64_t capacity = r->byteLengthCapacity == 0 ? 1024 : 2 * r->byteLengthCapacity;
        uint8_t *grown = ztg::reallocArray<uint8_t>(r->env, r->byteLengths, r->byteLengthCapacity,
                                                    capacity, false);
        if (grown == nullptr) return ZT_E_NOMEM;
        r->byteLengths = grown;
        r->byteLengthCapacity = capacity;
    }
    const uint64_t need = r->byteEntryCount + static_cast<uint64_t>(count);
    if (need > r->byteEntryCapacity) {
        uint64_t capacity = r->byteEntryCapacity == 0 ? 4096 : r->byteEntryCapacity;
        while (capacity < need) capacity *= 2;
        uint8_t *grown = ztg::reallocArray<uint8_t>(r->env, r->byteEntries, r->byteEntryCapacity,
                                                    capacity, false);
        if (grown == nullptr) return ZT_E_NOMEM;
        r->byteEntries = grown;
        r->byteEntryCapacity = capacity;
    }
    return ZT_OK;
}

// Reserve leaves keptCount below keptCapacity, so the commit's write of offsets[keptCount + 1]
// stays inside the array. On a failed reserve nothing is copied and keptCount is unchanged.
uint32_t CycleResult_Keep(CycleResult *r, const int32_t *entries, int32_t count) noexcept {
    const uint32_t st = CycleResult_Reserve(r, count);
    if (st != ZT_OK) return st;
    std::memcpy(r->entries + r->offsets[r->keptCount], entries,
                static_cast<size_t>(count) * sizeof(int32_t));
    CycleResult_Commit(r, count);
    return ZT_OK;
}

// COUNT1 gives the low 32 bits of the 64-bit cycle count: 2^32 + 5 cycles read as 5. SOLUTION is 1
// once any cycle was counted, whether or not it was kept.
uint32_t CycleResult_GetInt(const CycleResult *result, uint32_t id, int32_t *value) noexcept {
    if (result == nullptr || value == nullptr) return ZT_E_INVALID;
    switch (id) {
    case ZT_RES_STATUS: *value = result->status; return ZT_OK;
    case ZT_RES_COUNT1:
        *value = static_cast<int32_t>(result->cycleCount & 0xFFFFFFFFu);
        return ZT_OK;
    case ZT_RES_SOLUTION: *value = result->cycleCount != 0 ? 1 : 0; return ZT_OK;
    default: return ZT_E_INVALID;
    }
}

// Only the two times are answered; there is no objective to report.
uint32_t CycleResult_GetDouble(const CycleResult *result, uint32_t id, double *value) noexcept {
    if (result == nullptr || value == nullptr) return ZT_E_INVALID;
    switch (id) {
    case ZT_RES_CPU_SECONDS: *value = result->cpuSeconds; return ZT_OK;
    case ZT_RES_REAL_SECONDS: *value = result->realSeconds; return ZT_OK;
    default: return ZT_E_INVALID;
    }
}

// LENGTHS answers the number of cycles counted, which exceeds keptCount when the store option is
// 0; ENTRIES answers only the entries of the kept cycles.
uint64_t CycleResult_GetCount(const CycleResult *result, uint32_t id, uint32_t *status) noexcept {
    if (result == nullptr) {
        setStatus(status, ZT_E_INVALID);
        return 0;
    }
    switch (id) {
    case ZT_CYCLES_RES_LENGTHS: setStatus(status, ZT_OK); return result->cycleCount;
    case ZT_CYCLES_RES_ENTRIES: setStatus(status, ZT_OK); return entrySum(result);
    default: setStatus(status, ZT_E_INVALID); return 0;
    }
}

// Lengths come from the byte lengths widened to int32_t, or from the offset differences: offsets
// {0, 4, 7} give {4, 3}. Entries are widened bytes or one copy of the flat array. A null buffer is
// refused only when there is something to write.
uint32_t CycleResult_GetIntArray(const CycleResult *result, uint32_t id, uint64_t capacity,
                                 int32_t *buffer) noexcept {
    if (result == nullptr) return ZT_E_INVALID;
    if (id == ZT_CYCLES_RES_LENGTHS) {
        // The capacity must cover every counted cycle, while only the keptCount lengths are
        // written.
        if (capacity < result->cycleCount) return ZT_E_INVALID;
        if (result->keptCount > 0 && buffer == nullptr) return ZT_E_INVALID;
        if (result->byteForm != 0) {
            for (uint64_t k = 0; k < result->keptCount; ++k) buffer[k] = result->byteLengths[k];
            return ZT_OK;
        }
        for (uint64_t k = 0; k < result->keptCount; ++k)
            buffer[k] = static_cast<int32_t>(result->offsets[k + 1] - result->offsets[k]);
        return ZT_OK;
    }
    if (id == ZT_CYCLES_RES_ENTRIES) {
        const uint64_t sum = entrySum(result);
        if (capacity < sum) return ZT_E_INVALID;
        if (sum > 0) {
            if (buffer == nullptr) return ZT_E_INVALID;
            if (result->byteForm != 0) {
                for (uint64_t e = 0; e < sum; ++e) buffer[e] = result->byteEntries[e];
            } else {
                std::memcpy(buffer, result->entries, sum * sizeof(int32_t));
            }
        }
        return ZT_OK;
    }
    return ZT_E_INVALID;
}

// ---- the kind's row --------------------------------------------------------------------

namespace {

// Fills the kind's operation table; any slot not set keeps the value-initialised KindOps value.
// solveStore takes the solve that places its own result, and resizeKept and solveKept take the
// reset and the solve into a reused result.
constexpr KindOps makeRow() {
    KindOps row{};
    row.optionsCreate = RowOp<CycleOptions_Create>{};
    row.optionsCopy = RowOp<CycleOptions_Copy>{};
    row.optionsReset = RowOp<CycleOptions_Reset>{};
    row.optionsFree = Options_Free;
    row.getInt = RowOp<CycleOptions_GetInt>{};
    row.setInt = RowOp<CycleOptions_SetInt>{};
    row.getDouble = RowOp<CycleOptions_GetDouble>{};
    row.setDouble = RowOp<CycleOptions_SetDouble>{};
    row.setCallbackData = RowOp<CycleOptions_SetCallbackData>{};
    row.setCallbackFunction = RowOp<CycleOptions_SetCallbackFunction>{};
    row.solveStore = RowOp<GraphCycle_Solve>{};
    row.resizeKept = RowOp<CycleResult_Reset>{};
    row.solveKept = RowOp<GraphCycle_SolveInto>{};
    row.resultFree = RowOp<CycleResult_Destroy>{};
    row.getIntResult = RowOp<CycleResult_GetInt>{};
    row.getDoubleResult = RowOp<CycleResult_GetDouble>{};
    row.getCount = RowOp<CycleResult_GetCount>{};
    row.getIntArray = RowOp<CycleResult_GetIntArray>{};
    return row;
}

}  // namespace

// A const object at namespace scope has internal linkage unless declared extern, so this
// declaration lets other files reach the table.
extern const KindOps kCycleKindOps;
constexpr KindOps kCycleKindOps = makeRow();

}  // namespace zt
