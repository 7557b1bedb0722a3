// Minimum spanning tree (algorithm kind 2), by Kruskal's method.
//
// Every link is put in one list sorted by weight with the module's sort; a
// union-find structure over the nodes (union by size, full path
// compression) tells whether a link joins two different trees, and the run
// stops as soon as the tree holds n - 1 links.  A network that is not
// connected yields a minimum spanning forest, still with status 3.  The
// input is a caller's undirected Graph (turned into network arrays first) or
// a caller's NetArrays.
//
// The travelling salesman uses the same solve as a library routine: it
// makes its own MstOptions, may switch on the degree-2 limit (which turns
// the tree into greedy paths) and its own interrupt rule (two fields without
// an option id, set through MstOptions_SetDegree2Limit and
// MstOptions_SetInterruptRule), calls GraphMst_Solve on a graph and
// reads the tree through MstResult_GetCount and MstResult_TreeLink, never
// the records' fields.
//
// The integer option operations also serve kinds 6 and 9, whose option
// records likewise hold the log level as their first value after the
// Environment.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/instance.h"
#include "zt_graph.h"
#include "ztarbo.h"

namespace zt {

struct RunTimer;

// Largest weight magnitude accepted, and the start values of the results.
inline constexpr double kMstLimit = 1.3407807929943e154;

struct MstOptions {
    Environment *env;
    int32_t logLevel;      // 100, default 1
    int32_t degree2Limit;  // no option id, default 0: non-zero builds paths (no node of degree 3)
    double objConstant;    // 301, default 0.0, added to results 902 and 906
    // No option id, default the spanning tree's own rule; a solver that runs
    // this one inside its own solve sets its rule here.
    InterruptRule interruptRule;
};

// n is the node count of the network the run used.
struct MstResult {
    Environment *env;      // the options' environment
    int64_t *treeIndices;  // n - 1 entries: position of each accepted link in the network
                           // arrays, in the order of acceptance (64-bit: never cut)
    int32_t *treeTails;    // n - 1 entries, tail node of each accepted link
    int32_t *treeHeads;    // n - 1 entries, head node of each accepted link
    double *treeWeights;   // n - 1 entries, weight of each accepted link
    int32_t treeCount;     // accepted links
    double totalWeight;    // kMstLimit when made; 0.0 when the run starts, then the sum
    int32_t status;        // -1 when made
    double cpuSeconds;
    double realSeconds;
    int32_t solutionReady;  // 1 once a run finished (status 3)
    double objective;       // -kMstLimit when made; the total weight once a run finished
    Graph *graph;           // the caller's graph (graph solves), not owned
    NetArrays *network;     // the caller's arrays (network solves), not owned
    GraphLink **handles;    // one per tree link; graph solves that ran to their end only
    MstOptions *options;    // the options of the solve, not owned
    int64_t inputLinks;     // links of the input, noted at the solve; -1 when none was read
};

// ---- options
MstOptions *MstOptions_Create(Environment *env, uint32_t *status) noexcept;
MstOptions *MstOptions_Copy(Environment *env, const MstOptions *source, uint32_t *status) noexcept;
void MstOptions_Reset(MstOptions *options) noexcept;
// Id 100 only.
uint32_t MstOptions_GetInt(const MstOptions *options, uint32_t id, int32_t *value) noexcept;
uint32_t MstOptions_SetInt(MstOptions *options, uint32_t id, int32_t value) noexcept;
// Id 301 only.
uint32_t MstOptions_GetDouble(const MstOptions *options, uint32_t id, double *value) noexcept;
uint32_t MstOptions_SetDouble(MstOptions *options, uint32_t id, double value) noexcept;
// The two settings without an option id: non-zero builds greedy paths (no
// node of degree 3); the interrupt rule of a solver that runs this one
// inside its own solve.
void MstOptions_SetDegree2Limit(MstOptions *options, int32_t limit) noexcept;
void MstOptions_SetInterruptRule(MstOptions *options, InterruptRule rule) noexcept;

// ---- solve: the graph when given, else the arrays.
MstResult *GraphMst_Solve(Graph *graph, NetArrays *network, MstOptions *options,
                          uint32_t *status) noexcept;

// Comparator of 16-byte {index, f64 value} records (the value at byte 8),
// ascending by value: 1, -1 or 0.  Used with Sort_Items by the spanning tree
// and the minimum cut.
int32_t GraphMst_CompareWeights(const void *a, const void *b) noexcept;

// ---- results
uint32_t MstResult_GetInt(const MstResult *result, uint32_t id, int32_t *value) noexcept;
uint32_t MstResult_GetDouble(const MstResult *result, uint32_t id, double *value) noexcept;
uint64_t MstResult_GetCount(const MstResult *result, uint32_t id, uint32_t *status) noexcept;
uint32_t MstResult_GetIntArray(const MstResult *result, uint32_t id, uint64_t capacity,
                               int32_t *buffer) noexcept;
uint32_t MstResult_GetDoubleArray(const MstResult *result, uint32_t id, uint64_t capacity,
                                  double *buffer) noexcept;
uint32_t MstResult_GetLinkHandles(const MstResult *result, uint32_t id, uint64_t capacity,
                                  GraphLink **buffer) noexcept;
uint32_t MstResult_Destroy(MstResult *result) noexcept;

// Tree link i (0 to the 1100 count less 1, in the order of acceptance), read
// in place by the travelling salesman: its two ends and its handle (null
// when the result keeps no handles).
struct MstTreeLink {
    int32_t tail;
    int32_t head;
    GraphLink *handle;
};
MstTreeLink MstResult_TreeLink(const MstResult *result, int32_t i) noexcept;

}  // namespace zt
