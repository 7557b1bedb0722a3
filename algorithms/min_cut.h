// Minimum cut (algorithm kind 10), by the Stoer-Wagner method.
//
// n - 1 phases each order the still active nodes by maximum adjacency,
// note the weight that joins the last node to all others (the cut of the
// phase) and merge the last node into the one taken before it.  Every phase
// cut at or below a threshold is kept; at the end the kept cuts are sorted
// by value and the smallest ones, as many as the cut-count option allows,
// are rebuilt as CutRecords: the side of every node and the links that cross
// the cut.  With the default threshold the smallest of them is a global
// minimum cut.
//
// The travelling salesman calls the same solve directly to find cuts of
// weight below 2 in its fractional graphs (threshold 1.999999, several cuts
// per call) and reads each cut's value and node sides through
// MinCutResult_CutView, never the records' fields.
//
// The graph must be undirected, carry non-negative link weights (attribute
// 60; a graph without it weighs every link 1.0) and the link creation index
// (attribute 120).
#pragma once

#include <cstdint>

#include "frame/instance.h"
#include "zt_graph.h"
#include "ztarbo.h"

namespace zt {

// Largest weight magnitude accepted.
inline constexpr double kMinCutLimit = 1.3407807929943e154;

struct MinCutOptions {
    Environment *env;
    int32_t logLevel;    // 100, default 0
    int32_t cutCount;    // 106, default 1: most cuts rebuilt and returned
    double threshold;    // 380, default the largest double: a phase cut is kept at or below it
    double objConstant;  // 301, default 0.0, added to results 902 and 906
    // No option id, default the minimum cut's own rule; a solver that runs
    // this one inside its own solve sets its rule here.
    InterruptRule interruptRule;
};

struct CutRecord {
    Environment *env;
    double value;          // weight of the cut
    int32_t *sides;        // per node: 0 on the side of the phase's last node, 1 otherwise
    int32_t linkCount;     // crossing links
    int32_t linkCapacity;  // room in the four link arrays
    int32_t *tails;
    int32_t *heads;
    double *weights;  // 1.0 for a missing weight
    GraphLink **handles;
};

struct MinCutResult {
    Environment *env;  // the options' environment
    int32_t nodeCount;
    int32_t cutCount;  // records held
    CutRecord **cuts;  // room for min(n - 1, option 106) records (at most n - 1 phase cuts exist)
    int32_t status;    // -1 when made
    double cpuSeconds;
    double realSeconds;
    double bestValue;  // smallest value of the held cuts; the largest double when none
    MinCutOptions *options;
    int32_t cutCapacity;  // entries of cuts
};

// ---- options
MinCutOptions *MinCutOptions_Create(Environment *env, uint32_t *status) noexcept;
MinCutOptions *MinCutOptions_Copy(Environment *env, const MinCutOptions *source,
                                  uint32_t *status) noexcept;
void MinCutOptions_Reset(MinCutOptions *options) noexcept;
// Ids 100 and 106.
uint32_t MinCutOptions_GetInt(const MinCutOptions *options, uint32_t id, int32_t *value) noexcept;
uint32_t MinCutOptions_SetInt(MinCutOptions *options, uint32_t id, int32_t value) noexcept;
// Ids 380 and 301.
uint32_t MinCutOptions_GetDouble(const MinCutOptions *options, uint32_t id, double *value) noexcept;
uint32_t MinCutOptions_SetDouble(MinCutOptions *options, uint32_t id, double value) noexcept;
// The interrupt rule of a solver that runs the cut inside its own solve.
void MinCutOptions_SetInterruptRule(MinCutOptions *options, InterruptRule rule) noexcept;

// ---- solve
MinCutResult *GraphMinCut_Solve(Graph *graph, MinCutOptions *options, uint32_t *status) noexcept;
// The phases and the rebuilding of the kept cuts into the result.
uint32_t GraphMinCut_StoerWagner(Graph *graph, const MinCutOptions *options,
                                 MinCutResult *result) noexcept;

// ---- cut records
// The record and its arrays zero-filled: n node sides, capacity entries in
// each link array.  A failed array answers the record so far with 0x803fc002.
CutRecord *CutRecord_Create(Environment *env, int32_t n, int32_t capacity,
                            uint32_t *status) noexcept;
// Grows the four link arrays (not zero-filled); the capacity noted is the
// room every array has, so a failed growth leaves the record readable.
uint32_t CutRecord_Grow(CutRecord *record, int32_t capacity) noexcept;

// ---- results
uint32_t MinCutResult_GetInt(const MinCutResult *result, uint32_t id, int32_t *value) noexcept;
uint32_t MinCutResult_GetDouble(const MinCutResult *result, uint32_t id, double *value) noexcept;
uint64_t MinCutResult_GetCount(const MinCutResult *result, uint32_t id, uint32_t *status) noexcept;
uint32_t MinCutResult_GetIntArray(const MinCutResult *result, uint32_t id, uint64_t capacity,
                                  int32_t *buffer) noexcept;
uint32_t MinCutResult_GetDoubleArray(const MinCutResult *result, uint32_t id, uint64_t capacity,
                                     double *buffer) noexcept;
uint32_t MinCutResult_GetLinkHandles(const MinCutResult *result, uint32_t id, uint64_t capacity,
                                     GraphLink **buffer) noexcept;
uint32_t MinCutResult_Destroy(MinCutResult *result) noexcept;

// Cut r of the records held (0 to the ZT_RES_COUNT1 count less 1, smallest
// value first), read in place by the travelling salesman: its value and the
// side of every node (0 on the side of the phase's last node, 1 otherwise).
// Outside the records held: value the largest double, sides null.
struct MinCutView {
    double value;
    const int32_t *sides;
};
MinCutView MinCutResult_CutView(const MinCutResult *result, int32_t r) noexcept;

}  // namespace zt
