// Result entry points: check the instance and hand the call to the result
// operations of its kind.  Without a result only id 700 (the status word)
// answers, with -1; every other read answers 0x803fc003.
#include "frame/entries.h"
#include "frame/kind_table.h"
#include "graph/graph_mem.h"

namespace zt {

using ztg::setStatus;

namespace {

// The kind's row when the instance holds a result.
const KindOps *rowWithResult(const Instance *instance) {
    if (instance == nullptr || instance->result == nullptr) return nullptr;
    return kindOps(instance->kind);
}

// A buffer of capacity entries that the getter may write.
bool bufferUsable(const void *buffer, uint64_t capacity) {
    return buffer != nullptr || capacity == 0;
}

// Hands the call to one result operation of the instance's kind (a member
// of KindOps); ZT_E_INVALID when the instance, its result, its row or the
// operation is missing.
template <auto Slot, typename... Args>
uint32_t throughRow(Instance *instance, Args... args) {
    const KindOps *row = rowWithResult(instance);
    if (row == nullptr || row->*Slot == nullptr) return ZT_E_INVALID;
    return (row->*Slot)(instance->result, args...);
}

}  // namespace

uint32_t Instance_GetIntResult(Instance *instance, uint32_t id, int32_t *value) noexcept {
    if (instance == nullptr || kindOps(instance->kind) == nullptr || value == nullptr) {
        return ZT_E_INVALID;
    }
    if (instance->result == nullptr) {
        if (id != ZT_RES_STATUS) return ZT_E_INVALID;
        *value = -1;
        return ZT_OK;
    }
    const KindOps *row = kindOps(instance->kind);
    if (row->getIntResult == nullptr) return ZT_E_INVALID;
    return row->getIntResult(instance->result, id, value);
}

uint32_t Instance_GetDoubleResult(Instance *instance, uint32_t id, double *value) noexcept {
    if (value == nullptr) return ZT_E_INVALID;
    return throughRow<&KindOps::getDoubleResult>(instance, id, value);
}

uint32_t Instance_GetLinkHandles(Instance *instance, uint32_t id, uint64_t capacity,
                                 GraphLink **buffer) noexcept {
    if (!bufferUsable(buffer, capacity)) return ZT_E_INVALID;
    return throughRow<&KindOps::getLinks>(instance, id, capacity, buffer);
}

// The count is written whether or not the kind's getter reported a failure.
uint32_t Instance_GetResultCount(Instance *instance, uint32_t id, uint64_t *count) noexcept {
    const KindOps *row = rowWithResult(instance);
    if (row == nullptr || row->getCount == nullptr) return ZT_E_INVALID;
    uint32_t status = ZT_OK;
    const uint64_t n = row->getCount(instance->result, id, &status);
    if (count != nullptr) *count = n;
    return status;
}

uint32_t Instance_GetIntArray(Instance *instance, uint32_t id, uint64_t capacity,
                              int32_t *buffer) noexcept {
    if (!bufferUsable(buffer, capacity)) return ZT_E_INVALID;
    return throughRow<&KindOps::getIntArray>(instance, id, capacity, buffer);
}

uint32_t Instance_GetDoubleArray(Instance *instance, uint32_t id, uint64_t capacity,
                                 double *buffer) noexcept {
    if (!bufferUsable(buffer, capacity)) return ZT_E_INVALID;
    return throughRow<&KindOps::getDoubleArray>(instance, id, capacity, buffer);
}

// The transitive closure's graph (id 1700); it belongs to the result.
void *Instance_GetResultHandle(Instance *instance, uint32_t id, uint32_t *status) noexcept {
    const KindOps *row = rowWithResult(instance);
    if (row == nullptr || row->getHandle == nullptr) {
        setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    uint32_t answer = ZT_OK;
    void *handle = row->getHandle(instance->result, id, &answer);
    setStatus(status, answer);
    return handle;
}

// Slots 31 to 33: nothing is served there.
void *Instance_Reserved(void *, void *, uint32_t *status) noexcept {
    setStatus(status, ZT_E_INVALID);
    return nullptr;
}

// The path from source to target through the caller's copy of the
// predecessor array.  The kind refuses ends outside its result's node count
// and a cyclic array; that refusal reaches the caller.
uint32_t Instance_TracePath(Instance *instance, int32_t source, int32_t target,
                            const int32_t *predecessors, int32_t *path, uint32_t *length) noexcept {
    const KindOps *row = rowWithResult(instance);
    if (row == nullptr || row->tracePath == nullptr) return ZT_E_INVALID;
    if (predecessors == nullptr || path == nullptr || length == nullptr) return ZT_E_INVALID;
    return row->tracePath(instance->result, source, target, predecessors, path, length);
}

// One byte per column and per row of the program behind a flow; the sizes
// are the caller's to ensure.
uint32_t Instance_GetMcfBasis(Instance *instance, uint8_t *columnStatuses,
                              uint8_t *rowStatuses) noexcept {
    const KindOps *row = rowWithResult(instance);
    if (row == nullptr || row->getMcfBasis == nullptr || columnStatuses == nullptr ||
        rowStatuses == nullptr) {
        return ZT_E_INVALID;
    }
    return row->getMcfBasis(instance->result, columnStatuses, rowStatuses);
}

// The travelling salesman's per-link bounds (which 2 lower, 3 upper).
uint32_t Instance_GetTspBounds(Instance *instance, uint32_t which, uint64_t capacity,
                               double *buffer) noexcept {
    const KindOps *row = rowWithResult(instance);
    if (row == nullptr || instance->kind != ZT_KIND_TSP || instance->options == nullptr ||
        row->getDoubleArray == nullptr || (which != 2 && which != 3) ||
        !bufferUsable(buffer, capacity)) {
        return ZT_E_INVALID;
    }
    return row->getDoubleArray(instance->result, which, capacity, buffer);
}

}  // namespace zt
