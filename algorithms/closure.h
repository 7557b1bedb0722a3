// Transitive closure (algorithm kind 9): a new graph holding every link of
// the caller's graph plus a link p -> w for every pair of nodes where w can
// be reached from p by a path of one or more links (on an undirected graph,
// a link between every two nodes of one connected part, and a self-loop at
// every node with a neighbour).
//
// The method is Warshall's in graph form: the nodes are taken one at a time
// as the intermediate u, in order of ascending degree, and every
// predecessor p of u is linked to every successor w of u.  A link limit
// bounds the work, and the host's interrupt check is polled once per
// intermediate.  The closure graph is a copy of the caller's graph, spec
// included, made in the instance's environment, so that the result does not
// depend on the caller's graph pool.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zt_graph.h"
#include "ztarbo.h"

namespace zt {

struct ClosureOptions {
    Environment *env;
    int32_t logLevel;  // 100, default 1
    int32_t reserved;
    double linkLimit;  // 458, default the largest double
};

struct ClosureResult {
    Environment *env;  // the options' environment
    Graph *closure;    // owned; lives in the caller's graph environment
    int32_t status;    // 700
    int32_t reserved;
    double cpuSeconds;   // 900
    double realSeconds;  // 901
};

ClosureOptions *ClosureOptions_Create(Environment *env, uint32_t *status) noexcept;
void ClosureOptions_Reset(ClosureOptions *options) noexcept;
// Id 100 only.
uint32_t ClosureOptions_GetInt(const ClosureOptions *options, uint32_t id, int32_t *value) noexcept;
uint32_t ClosureOptions_SetInt(ClosureOptions *options, uint32_t id, int32_t value) noexcept;
uint32_t ClosureOptions_GetDouble(const ClosureOptions *options, uint32_t id,
                                  double *value) noexcept;
uint32_t ClosureOptions_SetDouble(ClosureOptions *options, uint32_t id, double value) noexcept;

ClosureResult *GraphClosure_Solve(Graph *graph, ClosureOptions *options, uint32_t *status) noexcept;

uint32_t ClosureResult_Destroy(ClosureResult *result) noexcept;
uint32_t ClosureResult_GetInt(const ClosureResult *result, uint32_t id, int32_t *value) noexcept;
uint32_t ClosureResult_GetDouble(const ClosureResult *result, uint32_t id, double *value) noexcept;
uint64_t ClosureResult_GetCount(const ClosureResult *result, uint32_t id,
                                uint32_t *status) noexcept;
// 1100 tails and 1101 heads of the closure graph's links in its link order:
// the caller's links in their order, then the added links ordered by tail
// and then head (on an undirected graph each added link has its smaller end
// as tail).  0x803fc003 without a closure graph or for a short buffer.
uint32_t ClosureResult_GetIntArray(const ClosureResult *result, uint32_t id, uint64_t capacity,
                                   int32_t *buffer) noexcept;
// Id 1700: the closure graph, valid until the instance's next solve or end.
Graph *ClosureResult_GetGraph(const ClosureResult *result, uint32_t id, uint32_t *status) noexcept;

}  // namespace zt
