// Cycle enumeration (algorithm kind 7): one cycle of a graph, the mere
// existence of one, or every elementary cycle.
//
// The first two come from a depth-first traversal on the caller's thread.
// The full enumeration is Johnson's circuit search over the start nodes in
// index order, each start searching among the nodes of index at least its
// own; it runs as a job on one host worker thread (frame/worker_threads.h)
// while the calling thread waits, copies the worker's log and relays the
// host's interrupt check.  On undirected graphs every cycle is met once in
// each direction; the second meeting is recognised by looking the reversed
// cycle up among the cycles kept.
#pragma once

#include <cstdint>

#include "zt_graph.h"
#include "ztarbo.h"

namespace zt {

struct ThreadGroup;
struct RunTimer;
struct CycleWork;

// Called once per cycle about to be kept, with its entry count (links + 1)
// and its nodes, the first repeated at the end; answering 0 rejects it.
// The entries are valid for the duration of the call, which is made on the
// worker thread of the search.
using CycleCallback = int32_t (*)(int32_t entries, const int32_t *nodes, void *argument);

struct CycleOptions {
    Environment *env;
    int32_t logLevel;     // 100, default 0
    int32_t store;        // 180, default 1: nonzero keeps the cycles, 0 only counts them
    int32_t mode;         // 181, default 1: nonzero one cycle or existence, 0 all cycles
    int32_t maxLength;    // 182, default 2147483647 links
    int32_t minLength;    // 183, default 1 link
    int32_t countLimit;   // 106, default 2147483647
    double maxNodeSum;    // 360, default the plain missing value (not set)
    double minNodeSum;    // 361
    double maxLinkSum;    // 362
    double minLinkSum;    // 363
    double timeLimit;     // 300, seconds, default the largest double
    int32_t timeMeasure;  // 103, 0 CPU time, otherwise real time
    int32_t reserved;
    double objConstant;      // 301, kept for the common id scheme, not used
    void *callbackArg;       // 501
    CycleCallback callback;  // 601
};

struct CycleResult {
    Environment *env;
    int32_t nodeCount;    // of the graph solved
    int32_t status;       // 700; -1 when made
    uint64_t cycleCount;  // cycles counted (701, 704)
    // Kept cycles, flat: cycle k has offsets[k + 1] - offsets[k] entries,
    // stored from entries[offsets[k]] on.
    uint64_t keptCount;
    uint64_t keptCapacity;  // room in offsets, less the leading entry
    int64_t *offsets;       // keptCapacity + 1 entries, offsets[0] = 0
    int32_t *entries;
    uint64_t entryCapacity;
    // Kept cycles in bytes instead (byteForm nonzero): a graph of at most
    // kCycleByteNodes nodes whose search looks no kept cycle up again keeps
    // one byte per entry and one per cycle's entry count, a fraction of the
    // memory traffic of the flat form.
    int32_t byteForm;
    uint8_t *byteLengths;  // keptCount of them
    uint64_t byteLengthCapacity;
    uint8_t *byteEntries;  // byteEntryCount of them
    uint64_t byteEntryCount;
    uint64_t byteEntryCapacity;
    double cpuSeconds;   // 900
    double realSeconds;  // 901
    // All-cycles mode only.
    ThreadGroup *group;  // one worker
    CycleWork *work;     // the search's state (circuit_search.cpp), freed when it ends
};

// ---- options
CycleOptions *CycleOptions_Create(Environment *env, uint32_t *status) noexcept;
CycleOptions *CycleOptions_Copy(Environment *env, const CycleOptions *source,
                                uint32_t *status) noexcept;
// Restores the defaults; the callback and its argument stay.
void CycleOptions_Reset(CycleOptions *options) noexcept;
uint32_t CycleOptions_GetInt(const CycleOptions *options, uint32_t id, int32_t *value) noexcept;
uint32_t CycleOptions_SetInt(CycleOptions *options, uint32_t id, int32_t value) noexcept;
uint32_t CycleOptions_GetDouble(const CycleOptions *options, uint32_t id, double *value) noexcept;
uint32_t CycleOptions_SetDouble(CycleOptions *options, uint32_t id, double value) noexcept;
uint32_t CycleOptions_SetCallbackData(CycleOptions *options, uint32_t id, void *pointer) noexcept;
uint32_t CycleOptions_SetCallbackFunction(CycleOptions *options, uint32_t id,
                                          void (*function)(void)) noexcept;

// ---- results
// An empty result for n nodes, status -1; null and 0x803fc002 without memory.
CycleResult *CycleResult_Create(Environment *env, int32_t nodeCount, uint32_t *status) noexcept;
uint32_t CycleResult_Destroy(CycleResult *result) noexcept;
// Readies the result of an instance's last solve for its next one, on
// graph: it reads as a fresh result (status -1, nothing counted or kept, no
// times), while the store keeps its buffers for the cycles to come.
uint32_t CycleResult_Reset(Graph *graph, CycleResult *result) noexcept;
// Appends a kept cycle of count entries (room is made as needed).
uint32_t CycleResult_Keep(CycleResult *result, const int32_t *entries, int32_t count) noexcept;
// Room for one more kept cycle of count entries; the entries go from
// result->entries + result->offsets[result->keptCount] on, and
// CycleResult_Commit makes them a kept cycle.
uint32_t CycleResult_Reserve(CycleResult *result, int32_t count) noexcept;
// Whether that room is there already, the store not growing.
inline bool CycleResult_HasRoom(const CycleResult *result, int32_t count) noexcept {
    return result->offsets != nullptr && result->keptCount < result->keptCapacity &&
           static_cast<uint64_t>(result->offsets[result->keptCount]) +
                   static_cast<uint64_t>(count) <=
               result->entryCapacity;
}
inline void CycleResult_Commit(CycleResult *result, int32_t count) noexcept {
    result->offsets[result->keptCount + 1] = result->offsets[result->keptCount] + count;
    ++result->keptCount;
}
// The most nodes a graph may have for its cycles to be kept in bytes: every
// node index and every entry count (at most one more than the nodes) fits.
inline constexpr int32_t kCycleByteNodes = 254;
// Room for one more cycle of count entries in bytes; the entries go from
// result->byteEntries + result->byteEntryCount on.
uint32_t CycleResult_ReserveBytes(CycleResult *result, int32_t count) noexcept;
inline bool CycleResult_HasByteRoom(const CycleResult *result, int32_t count) noexcept {
    return result->keptCount < result->byteLengthCapacity &&
           result->byteEntryCount + static_cast<uint64_t>(count) <= result->byteEntryCapacity;
}
uint32_t CycleResult_GetInt(const CycleResult *result, uint32_t id, int32_t *value) noexcept;
uint32_t CycleResult_GetDouble(const CycleResult *result, uint32_t id, double *value) noexcept;
uint64_t CycleResult_GetCount(const CycleResult *result, uint32_t id, uint32_t *status) noexcept;
uint32_t CycleResult_GetIntArray(const CycleResult *result, uint32_t id, uint64_t capacity,
                                 int32_t *buffer) noexcept;

// ---- solve (cycle_solve.cpp)
// Makes the result and stores it into *resultPlace itself, so that the
// instance holds it while the worker fills it.
uint32_t GraphCycle_Solve(Graph *graph, CycleOptions *options, void **resultPlace) noexcept;
// The same solve into the instance's result of its last solve, reset for graph.
uint32_t GraphCycle_SolveInto(Graph *graph, CycleOptions *options, CycleResult *result) noexcept;
// The full enumeration on the worker thread, into a prepared result.
uint32_t GraphCycle_RunWorker(Graph *graph, CycleResult *result, CycleOptions *options) noexcept;
// The worker's stack by the graph's link count: 10, 100, 200 or 500 MiB.
uint64_t GraphCycle_StackBytes(int64_t linkCount) noexcept;

// ---- the circuit search (circuit_search.cpp)
// What GraphCycle_RunWorker hands the worker's job.
struct CycleJob {
    Graph *graph;
    CycleResult *result;
    CycleOptions *options;
    RunTimer *timer;
};
// The job of the worker thread: the circuit search over every start node,
// with a CycleJob as the context's job data.
uint32_t GraphCycle_Job(void *workerContext) noexcept;
// The search's per-node state for nodeCount nodes, with the path hashes on
// an undirected graph; null without memory.
CycleWork *CycleWork_Create(Environment *env, int32_t nodeCount, bool undirected) noexcept;
// Frees the search's per-node state (also called by CycleResult_Destroy).
void CycleWork_Destroy(Environment *env, CycleWork *work) noexcept;
// Whether node (link) weight sums bound the search: the graph carries the
// weights and at least one of the two bounds is set.
bool GraphCycle_NodeSumsBound(Graph *graph, const CycleOptions *options) noexcept;
bool GraphCycle_LinkSumsBound(Graph *graph, const CycleOptions *options) noexcept;

}  // namespace zt
