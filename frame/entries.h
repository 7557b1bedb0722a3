// The operations the Extension holds: its version queries and destroy, and
// the 45 entry slots, in slot order.  They are internal functions; the host
// reaches them only through the Extension's words.
#pragma once

#include <cstdint>

#include "ztarbo.h"

namespace zt {

// ---- the Extension's own words (3, 4, 6)
uint32_t Extension_InterfaceVersion(Extension *ext, uint64_t *a, uint64_t *b, uint64_t *c) noexcept;
// Writes the three kModuleVersion words into whichever of a, b and c are non-null and returns
// ZT_OK; the Extension argument is ignored, as it is for the interface version.
uint32_t Extension_ModuleVersion(Extension *ext, uint64_t *a, uint64_t *b, uint64_t *c) noexcept;
// A null Extension gives ZT_E_INVALID; otherwise the timer is released and cleared, then the
// extension pool is destroyed, which also frees the Extension itself. Instances have pools of
// their own and are not destroyed here.
uint32_t Extension_Destroy(Extension *ext) noexcept;

// ---- slots 0-2: extension settings, the template of later instances
uint32_t Extension_SetJournal(Extension *ext, ZtJournal *journal) noexcept;
// The Extension's journal, line width and interrupt check are copied by value into the Environment
// of each instance that Instance_Create or Instance_Clone makes. Later changes here do not reach
// instances that already exist.
uint32_t Extension_SetLineWidth(Extension *ext, int32_t width) noexcept;
uint32_t Extension_SetInterruptCheck(Extension *ext, void *argument,
                                     ZtInterruptCheck function) noexcept;

// ---- slots 3-8, 41, 44: instances
Instance *Instance_Create(Extension *ext, int32_t kind, uint32_t *status) noexcept;
// A null instance returns ZT_OK. Otherwise the result and then the options are freed through the
// kind's table, stopping at the first failing status. Whatever was already freed is cleared, so a
// repeated call does not free it twice. The attached journal handlers go next, newest first, and
// the pool goes last.
uint32_t Instance_Destroy(Instance *instance) noexcept;
uint32_t Instance_SetJournal(Instance *instance, ZtJournal *journal) noexcept;
uint32_t Instance_SetLineWidth(Instance *instance, int32_t width) noexcept;
uint32_t Instance_SetInterruptCheck(Instance *instance, void *argument,
                                    ZtInterruptCheck function) noexcept;
// Both outputs are set to zero first. On success inUse receives the pool's held minus spare bytes
// and second receives spare; if GetStats fails, both stay zero.
uint32_t Instance_GetMemoryUsage(Instance *instance, uint64_t *inUse, uint64_t *second) noexcept;
// The clone's Environment comes from ext, not from source. Only the options are carried over,
// through the kind's optionsCopy; no result or journal handler is copied.
Instance *Instance_Clone(Extension *ext, Instance *source, uint32_t *status) noexcept;
// Pushes a new handler onto the instance's chain and makes it the Environment's journal. The
// earlier handlers stay alive until Instance_Destroy.
uint32_t Instance_AttachJournalLog(Instance *instance, ZtLog *log) noexcept;

// ---- slots 9-19, 42: options
uint32_t Instance_ResetOptions(Instance *instance) noexcept;
uint32_t Instance_GetIntOption(Instance *instance, uint32_t id, uint32_t *value) noexcept;
uint32_t Instance_GetDoubleOption(Instance *instance, uint32_t id, double *value) noexcept;
uint32_t Instance_SetIntOption(Instance *instance, uint32_t id, uint32_t value) noexcept;
uint32_t Instance_SetDoubleOption(Instance *instance, uint32_t id, double value) noexcept;
uint32_t Instance_SetCallbackData(Instance *instance, uint32_t id, void *pointer) noexcept;
uint32_t Instance_SetCallbackFunction(Instance *instance, uint32_t id,
                                      void (*function)(void)) noexcept;
// These four fill table slots 16 to 19, after the callback setters in slots 14 and 15.
uint32_t Instance_GetSolverIntOption(Instance *instance, uint32_t key, uint32_t *value) noexcept;
uint32_t Instance_GetSolverDoubleOption(Instance *instance, uint32_t key, double *value) noexcept;
uint32_t Instance_SetSolverIntOption(Instance *instance, uint32_t key, uint32_t value) noexcept;
uint32_t Instance_SetSolverDoubleOption(Instance *instance, uint32_t key, double value) noexcept;
// Fills slot 42, between Instance_Clone in slot 41 and Instance_GetTspBounds in slot 43.
uint32_t Instance_SetTspBounds(Instance *instance, uint32_t which, int32_t count,
                               const int32_t *indices, const double *values) noexcept;

// ---- slots 20-23, 35-39: solves
uint32_t Instance_Solve(Instance *instance, Graph *graph) noexcept;
uint32_t Instance_SolveNetwork(Instance *instance, NetArrays *network) noexcept;
uint32_t Instance_SolveAssignmentMatrix(Instance *instance, int32_t rows, int32_t columns,
                                        const double *const *matrix) noexcept;
uint32_t Instance_SolveEigenMatrix(Instance *instance, uint32_t rows, uint32_t columns,
                                   uint32_t nonzeros, const int32_t *rowStarts,
                                   const int32_t *rowLengths, const int32_t *columnIndices,
                                   const double *values) noexcept;
// The three LP entries share the ZT_LP_ARGS_DECL parameter list and fill slots 35 to 37.
uint32_t Instance_SolveMcfFromLp(Instance *instance, ZT_LP_ARGS_DECL) noexcept;
uint32_t Instance_BuildMcfFromLp(Instance *instance, ZT_LP_ARGS_DECL) noexcept;
uint32_t Instance_BuildMcfFromLpNet(Instance *instance, ZT_LP_ARGS_DECL,
                                    ZT_LP_NET_ARGS_DECL) noexcept;
uint32_t Instance_LoadMcfData(Instance *instance, int32_t what, uint32_t count,
                              const int32_t *columns, const double *values) noexcept;
uint32_t Instance_ResolveMcf(Instance *instance) noexcept;

// ---- slots 24-34, 40, 43: results
uint32_t Instance_GetIntResult(Instance *instance, uint32_t id, int32_t *value) noexcept;
uint32_t Instance_GetDoubleResult(Instance *instance, uint32_t id, double *value) noexcept;
uint32_t Instance_GetLinkHandles(Instance *instance, uint32_t id, uint64_t capacity,
                                 GraphLink **buffer) noexcept;
uint32_t Instance_GetResultCount(Instance *instance, uint32_t id, uint64_t *count) noexcept;
uint32_t Instance_GetIntArray(Instance *instance, uint32_t id, uint64_t capacity,
                              int32_t *buffer) noexcept;
uint32_t Instance_GetDoubleArray(Instance *instance, uint32_t id, uint64_t capacity,
                                 double *buffer) noexcept;
void *Instance_GetResultHandle(Instance *instance, uint32_t id, uint32_t *status) noexcept;
// Fills three slots, 31 to 32 to 33, and unlike the other entries takes no Instance as its first
// argument.
void *Instance_Reserved(void *first, void *second, uint32_t *status) noexcept;
// Fills slot 34, which follows the three reserved slots.
uint32_t Instance_TracePath(Instance *instance, int32_t source, int32_t target,
                            const int32_t *predecessors, int32_t *path, uint32_t *length) noexcept;
uint32_t Instance_GetMcfBasis(Instance *instance, uint8_t *columnStatuses,
                              uint8_t *rowStatuses) noexcept;
uint32_t Instance_GetTspBounds(Instance *instance, uint32_t which, uint64_t capacity,
                               double *buffer) noexcept;

}  // namespace zt
