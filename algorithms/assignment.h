// Linear assignment (algorithm kind 1): rows are assigned to columns at
// least total cost, each row to at most one column and each column to at
// most one row.
//
// The problem comes as a directed one-way bipartite Graph (links run from
// row nodes to column nodes and carry the cost as their weight; a node
// without outgoing links is a column, an isolated node included) or as a
// dense cost matrix of row pointers.  The solve always works on core rows,
// the smaller side, and core columns, the larger side; a pair that does not
// exist or that the link bounds forbid costs big-M, so every core row gets a
// column, and a solution that needs such a pair has status 1.  Big-M is
// kept apart from the real costs: values are compared first by the number
// of big-M pairs they count and then by their real part, so that no absent
// pair ever ties with a real one, whatever the costs' magnitudes.
#pragma once

#include <cstdint>

#include "zt_graph.h"
#include "ztarbo.h"

namespace zt {

struct RunTimer;

// Largest cost magnitude accepted, and the value of results not computed.
inline constexpr double kAssignLimit = 1.3407807929943e154;

// A value of the pair method: level * big-M + real, for a big-M above every
// sum of real costs.  Values compare by level first, then by real part.
struct Lex {
    int32_t level;
    double real;
};

// An entry of the pair method's heap: a key and its column, in 16 bytes.
struct HeapEntry {
    int32_t level;  // of the key
    int32_t column;
    double real;  // of the key
};

// The state of a work column in the pair method, in 32 bytes, so that a
// scan reaching the column reads one place: its price and its distance in
// the running scan (level and real part of each), the row it was reached
// from, and whether the scan finalised it.
struct PairColumn {
    double price;
    double distance;  // HUGE_VAL while the running scan has not reached the column
    int32_t priceLevel;
    int32_t distanceLevel;
    int32_t predecessor;  // core row
    int32_t scanned;      // 1 when the running scan finalised the column
};

// One reading of a matrix's entries.  Infinite marks, values that are not
// numbers and magnitudes above kAssignLimit refuse the matrix; other missing
// values are absent pairs.
struct AssignMatrixScan {
    bool refused;
    bool anyMissing;
    bool interrupted;          // the interrupt check stopped the reading
    int64_t realPairs;         // counted up to a refusal
    double sum;                // of the real costs' magnitudes
    double smallest, largest;  // of the real costs
};

struct AssignOptions {
    Environment *env;
    int32_t logLevel;    // 100, default 1
    int32_t traceLevel;  // 101, default 0
    double objConstant;  // 301, default 0.0, added to results 902 and 906
    double tolerance;    // 455, default 1e-6; only positive values are taken.  An
                         // amount in the costs' units, times the spread of the real
                         // costs (largest less smallest) when that is below 1
};

// The result record.  Core indices (rows, columns) count from 1; input rows
// and columns, and node indices, from 0.
struct AssignResult {
    Environment *env;
    int32_t inputRows;            // matrix rows, or graph nodes with links
    int32_t inputColumns;         // matrix columns, or graph nodes without links
    int64_t realPairs;            // non-missing matrix entries, or the graph's link count
    int32_t transposed;           // 1 when inputColumns < inputRows: core rows are input columns
    int32_t coreRows;             // min(inputRows, inputColumns)
    int32_t coreColumns;          // max(inputRows, inputColumns)
    int32_t workColumns;          // columns the method works on (the pair method, on graphs
                                  // and on matrices with missing entries, adds one private
                                  // big-M column per core row)
    const double *const *matrix;  // the caller's matrix, or null
    AssignMatrixScan matrixScan;  // matrix solves: the set-up's reading of the entries
    Graph *graph;                 // the caller's graph, or null

    // ---- graph solves
    int32_t *rowNodes;      // node index of each input row, increasing
    int32_t *columnNodes;   // node index of each input column, increasing
    int32_t *rowOfNode;     // per node: its input row number, or -1
    int32_t *columnOfNode;  // per node: its input column number, or -1
    // The pairs of each core row i: entries pairStart[i-1] to pairStart[i]-1,
    // ordered by core column.  Set-up stores every link; the core then keeps
    // one entry per column (the cheapest allowed link) with its cost.
    // Matrix solves with missing entries use the same arrays (no links):
    // their real pairs are the entries that are not missing.
    int64_t *pairStart;    // coreRows + 1 entries
    GraphLink **pairLink;  // per entry: the caller's link (graph solves)
    int32_t *pairColumn;   // per entry: the core column
    double *pairCost;      // per entry: the cost (after the core's compaction)
    HeapEntry *heap;       // shortest-path scan: a lazy binary heap of columns
    int64_t heapCapacity;
    int32_t *touched;         // columns whose distance the running scan set
    PairColumn *pairColumns;  // per work column
    double *rowCost;          // per core row: the real cost of its column (0 on big-M)
    double *predCost;         // per work column: the real cost of the pair it was reached by

    // ---- dense matrix solves
    double *rowBuffer;  // transposed solves: one core row gathered (coreColumns entries)

    // ---- the method's state (arrays from 1)
    int32_t *rowAssign;     // core row -> core column, 0 when free
    int32_t *freeRows;      // unassigned core rows from position 1
    int32_t *columnList;    // a permutation of the core columns (dense solves)
    int32_t *columnAssign;  // core column -> core row, 0 when free
    // The next three are kept by column, except while a dense augmentation
    // runs: then entry q belongs to the column at place q of columnList.
    // Dense solves (the pair method keeps pairColumns instead)
    double *prices;         // dual value of each column
    double *distances;      // of the running augmentation
    int32_t *predecessors;  // the place of the column whose row reached each place
    double bigM;            // 2 + the sum of the real costs' magnitudes, as the trace
                            // lines report it; the method counts big-M pairs apart
    int32_t freeCount;

    RunTimer *timer;
    double cpuSeconds;
    double realSeconds;
    double objective;         // sum of the real costs; kAssignLimit until computed
    double finalObjective;    // objective at status 3, else -kAssignLimit
    int32_t status;           // status word (result 700), -1 when made
    int32_t solutionReady;    // 1 at status 3
    int32_t *columnPerRow;    // per input row its input column, -1 for none
    int32_t assignedPairs;    // input rows assigned to a real pair
    GraphLink **pairHandles;  // the links of the assigned pairs in input row order
    AssignOptions *options;
};

// ---- options
AssignOptions *AssignOptions_Create(Environment *env, uint32_t *status) noexcept;
AssignOptions *AssignOptions_Copy(Environment *env, const AssignOptions *source,
                                  uint32_t *status) noexcept;
void AssignOptions_Reset(AssignOptions *options) noexcept;
uint32_t AssignOptions_GetInt(const AssignOptions *options, uint32_t id, int32_t *value) noexcept;
uint32_t AssignOptions_SetInt(AssignOptions *options, uint32_t id, int32_t value) noexcept;
uint32_t AssignOptions_GetDouble(const AssignOptions *options, uint32_t id, double *value) noexcept;
// A tolerance (455) that is not positive is refused with 0x803fc003.
uint32_t AssignOptions_SetDouble(AssignOptions *options, uint32_t id, double value) noexcept;

// ---- solves (the frame frees the instance's previous result first)
AssignResult *GraphAssign_Solve(Graph *graph, AssignOptions *options, uint32_t *status) noexcept;
// rows and columns must be positive and every row pointer given.
AssignResult *GraphAssign_SolveMatrix(int32_t rows, int32_t columns, const double *const *matrix,
                                      AssignOptions *options, uint32_t *status) noexcept;
// The solution method on a result set up by one of the solves; answers 0 and
// reports every outcome through the result's status word.
uint32_t GraphAssign_Core(AssignResult *result, const AssignOptions *options) noexcept;
// Reads the entries of result->matrix (inputRows x inputColumns) once.
AssignMatrixScan GraphAssign_ScanMatrix(const AssignResult *result) noexcept;

// ---- results
uint32_t AssignResult_GetInt(const AssignResult *result, uint32_t id, int32_t *value) noexcept;
uint32_t AssignResult_GetDouble(const AssignResult *result, uint32_t id, double *value) noexcept;
uint64_t AssignResult_GetCount(const AssignResult *result, uint32_t id, uint32_t *status) noexcept;
uint32_t AssignResult_GetIntArray(const AssignResult *result, uint32_t id, uint64_t capacity,
                                  int32_t *buffer) noexcept;
uint32_t AssignResult_GetLinkHandles(const AssignResult *result, uint32_t id, uint64_t capacity,
                                     GraphLink **buffer) noexcept;
uint32_t AssignResult_Destroy(AssignResult *result) noexcept;

}  // namespace zt
