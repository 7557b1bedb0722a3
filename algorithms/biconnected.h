// Biconnected components and articulation points (algorithm kind 6).
//
// One depth-first traversal (the walk of GraphDFS_Traverse, on a compact copy
// of the adjacency: CompactAdjacency_Walk) with a stack of links, in
// the manner of Hopcroft and Tarjan: every link of an undirected graph gets
// the number of its biconnected component (numbered from 0 in the order the
// components are completed) and every node a flag telling whether removing
// it disconnects its component.  Self-loops belong to no component (-1).
// The run never polls the interrupt check and has no time limit; it writes
// node colours into the graph through the traversal.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zt_graph.h"
#include "ztarbo.h"

namespace zt {

struct BiConCompOptions {
    Environment *env;
    int32_t logLevel;  // 100, default 1
    int32_t quiet;     // no option id, default 0: non-zero drops the start note and the dash lines
};

struct BiConCompResult {
    Environment *env;  // the options' environment
    int32_t nodeCount;
    int64_t linkCount;
    int32_t componentCount;
    int32_t *component;  // linkCount entries, by link creation index (attribute 120); -1: none
    int32_t articulationCount;
    int32_t *articulation;  // nodeCount entries, 1 or 0
    int32_t status;         // -1 until a run succeeds
    double cpuSeconds;
    double realSeconds;
};

BiConCompOptions *BiConCompOptions_Create(Environment *env, uint32_t *status) noexcept;
void BiConCompOptions_Reset(BiConCompOptions *options) noexcept;
// Id 100 only.
uint32_t BiConCompOptions_GetInt(const BiConCompOptions *options, uint32_t id,
                                 int32_t *value) noexcept;
uint32_t BiConCompOptions_SetInt(BiConCompOptions *options, uint32_t id, int32_t value) noexcept;

// The solve entry of kind 6 and the whole run: a new result, or null when
// the call status is not 0.
BiConCompResult *GraphBiConComp_CalcComp(Graph *graph, BiConCompOptions *options,
                                         uint32_t *status) noexcept;

uint32_t BiConCompResult_Destroy(BiConCompResult *result) noexcept;
uint32_t BiConCompResult_GetInt(const BiConCompResult *result, uint32_t id,
                                int32_t *value) noexcept;
uint32_t BiConCompResult_GetDouble(const BiConCompResult *result, uint32_t id,
                                   double *value) noexcept;
uint64_t BiConCompResult_GetCount(const BiConCompResult *result, uint32_t id,
                                  uint32_t *status) noexcept;
uint32_t BiConCompResult_GetIntArray(const BiConCompResult *result, uint32_t id, uint64_t capacity,
                                     int32_t *buffer) noexcept;

}  // namespace zt
