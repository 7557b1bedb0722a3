// Core decomposition (algorithm kind 12): the core number of every node, the
// largest k such that the node belongs to a subgraph in which every node
// keeps at least k links.  On an undirected graph a node's links are all its
// links; on a directed graph (links listed at their tails, or at both ends)
// the cores are taken by out-degree (result 1104) and by in-degree (result
// 1105), each on request.
//
// Each pass is the bucket method of Batagelj and Zaversnik: the nodes sorted
// by current degree in one array with a start position per degree, each
// removal moving the neighbours of higher degree one bucket down in constant
// time, so a pass costs O(n + m).
#pragma once

#include <cstdint>

#include "zt_graph.h"
#include "ztarbo.h"

namespace zt {

struct RunTimer;

// Option 240.
enum : int32_t {
    kCoreModeIn = 1,
    kCoreModeOut = 2,   // the only mode of an undirected graph
    kCoreModeBoth = 3,  // in-degree first
};

struct CoreOptions {
    Environment *env;
    int32_t logLevel;     // 100, default 0
    int32_t mode;         // 240, default 2
    int32_t timeMeasure;  // 103, 0 CPU seconds, otherwise real seconds
    int32_t reserved;
    double timeLimit;  // 300, seconds since the start of the solve, default the largest double
};

struct CoreResult {
    Environment *env;  // the options' environment
    int32_t nodeCount;
    int32_t reserved;
    int32_t *outCores;   // 1104, present once that pass ended normally
    int32_t *inCores;    // 1105
    int32_t maxOut;      // 701
    int32_t maxIn;       // 702
    int32_t status;      // 700
    double cpuSeconds;   // 900
    double realSeconds;  // 901
};

CoreOptions *CoreOptions_Create(Environment *env, uint32_t *status) noexcept;
void CoreOptions_Reset(CoreOptions *options) noexcept;
uint32_t CoreOptions_GetInt(const CoreOptions *options, uint32_t id, int32_t *value) noexcept;
uint32_t CoreOptions_SetInt(CoreOptions *options, uint32_t id, int32_t value) noexcept;
uint32_t CoreOptions_GetDouble(const CoreOptions *options, uint32_t id, double *value) noexcept;
uint32_t CoreOptions_SetDouble(CoreOptions *options, uint32_t id, double value) noexcept;

CoreResult *GraphCore_Solve(Graph *graph, CoreOptions *options, uint32_t *status) noexcept;
// The two passes; each answers 0 also when it stops at the time limit or the
// interrupt check (the result's status tells).
uint32_t GraphCore_PeelInDegree(Graph *graph, CoreOptions *options, CoreResult *result,
                                RunTimer *timer) noexcept;
uint32_t GraphCore_PeelReversed(Graph *graph, CoreOptions *options, CoreResult *result,
                                RunTimer *timer) noexcept;

uint32_t CoreResult_Destroy(CoreResult *result) noexcept;
uint32_t CoreResult_GetInt(const CoreResult *result, uint32_t id, int32_t *value) noexcept;
uint32_t CoreResult_GetDouble(const CoreResult *result, uint32_t id, double *value) noexcept;
uint64_t CoreResult_GetCount(const CoreResult *result, uint32_t id, uint32_t *status) noexcept;
uint32_t CoreResult_GetIntArray(const CoreResult *result, uint32_t id, uint64_t capacity,
                                int32_t *buffer) noexcept;

}  // namespace zt
