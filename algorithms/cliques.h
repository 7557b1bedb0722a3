// Maximal clique enumeration (algorithm kind 8): every set of nodes of an
// undirected graph that are pairwise joined and to which no further node can
// be added.  The search is Bron and Kerbosch's backtracking with a fixed
// point of fewest disconnections, driven by an outer loop over the nodes in
// index order; a count limit, a time limit, the host's interrupt check and a
// per-clique callback can bound or filter it.
#pragma once

#include <cstdint>

#include "zt_graph.h"
#include "ztarbo.h"

namespace zt {

// Called once per maximal clique with its size and its members (a copy, in
// the order they joined the clique); answering 0 rejects the clique.
using CliqueCallback = int32_t (*)(int32_t size, const int32_t *members, void *argument);

struct CliqueOptions {
    Environment *env;
    int32_t logLevel;     // 100, default 0
    int32_t countLimit;   // 106, default 2147483647; only positive values are taken
    double timeLimit;     // 300, seconds, default the largest double
    int32_t timeMeasure;  // 103, 0 CPU time, otherwise real time
    int32_t reserved;
    double objConstant;       // 301, kept for the common id scheme
    void *callbackArg;        // 501
    CliqueCallback callback;  // 601
};

// The cliques found: clique k has sizes[k] members, stored from
// members[offsets[k]] on.
struct CliqueResult {
    Environment *env;
    int32_t count;     // cliques recorded (701)
    int32_t capacity;  // room in sizes and offsets; 100 at first, doubled when full
    int32_t *sizes;
    int64_t *offsets;
    int32_t *members;
    int64_t memberCount;  // entries used in members (the count of result 1261)
    int64_t memberCapacity;
    int32_t status;  // 700
    int32_t reserved;
    double cpuSeconds;   // 900
    double realSeconds;  // 901
};

// ---- options
CliqueOptions *CliqueOptions_Create(Environment *env, uint32_t *status) noexcept;
CliqueOptions *CliqueOptions_Copy(Environment *env, const CliqueOptions *source,
                                  uint32_t *status) noexcept;
// Restores the defaults; the callback and its argument stay.
void CliqueOptions_Reset(CliqueOptions *options) noexcept;
uint32_t CliqueOptions_GetInt(const CliqueOptions *options, uint32_t id, int32_t *value) noexcept;
// A count limit (106) of 0 or less is refused with 0x803fc003.
uint32_t CliqueOptions_SetInt(CliqueOptions *options, uint32_t id, int32_t value) noexcept;
uint32_t CliqueOptions_GetDouble(const CliqueOptions *options, uint32_t id, double *value) noexcept;
uint32_t CliqueOptions_SetDouble(CliqueOptions *options, uint32_t id, double value) noexcept;
uint32_t CliqueOptions_SetCallbackData(CliqueOptions *options, uint32_t id, void *pointer) noexcept;
uint32_t CliqueOptions_SetCallbackFunction(CliqueOptions *options, uint32_t id,
                                           void (*function)(void)) noexcept;

// ---- solve
CliqueResult *GraphClique_Solve(Graph *graph, CliqueOptions *options, uint32_t *status) noexcept;

// ---- results
CliqueResult *CliqueResult_Create(const CliqueOptions *options, uint32_t *status) noexcept;
// Doubles the room for cliques.
uint32_t CliqueResult_Grow(CliqueResult *result) noexcept;
uint32_t CliqueResult_Destroy(CliqueResult *result) noexcept;
uint32_t CliqueResult_GetInt(const CliqueResult *result, uint32_t id, int32_t *value) noexcept;
uint32_t CliqueResult_GetDouble(const CliqueResult *result, uint32_t id, double *value) noexcept;
uint64_t CliqueResult_GetCount(const CliqueResult *result, uint32_t id, uint32_t *status) noexcept;
uint32_t CliqueResult_GetIntArray(const CliqueResult *result, uint32_t id, uint64_t capacity,
                                  int32_t *buffer) noexcept;

}  // namespace zt
