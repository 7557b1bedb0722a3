// Linear assignment: options, the two solve entries that check the input and
// lay the problem out in a result, the result operations and the kind's row.
#include "algorithms/assignment.h"

#include <cstring>

#include "base/report.h"
#include "base/trace.h"
#include "frame/kind_table.h"
#include "frame/options_object.h"
#include "frame/run_timer.h"
#include "graph/graph.h"
#include "graph/graph_mem.h"

namespace zt {

using ztg::setStatus;

namespace {

// Values a fresh options record gets, and the ones AssignOptions_Reset restores; the tolerance
// must stay positive, as toleranceUsable and both solve entries require.
void setDefaults(AssignOptions *o) {
    o->logLevel = 1;
    o->traceLevel = 0;
    o->objConstant = 0.0;
    o->tolerance = 1e-6;
}

// Both solve entries check this again, so a record whose tolerance field was written directly, not
// through the setter, is still refused.
bool toleranceUsable(double tolerance) { return tolerance > 0.0; }  // false for NaN too

// Maps an integer option id to its field in the record; any other id gives null, and this map is
// what the shared get and set helpers are handed.
int32_t *intField(AssignOptions *o, uint32_t id) {
    switch (id) {
    case ZT_OPT_LOG_LEVEL: return &o->logLevel;
    case ZT_OPT_TRACE_LEVEL: return &o->traceLevel;
    default: return nullptr;
    }
}

// The same map for the two double options; only the tolerance gets the extra value check in
// AssignOptions_SetDouble.
double *doubleField(AssignOptions *o, uint32_t id) {
    switch (id) {
    case ZT_OPT_OBJ_CONSTANT: return &o->objConstant;
    case ZT_ASSIGNMENT_OPT_TOLERANCE: return &o->tolerance;
    default: return nullptr;
    }
}

// A result record with nothing laid out: the refusals before the set-up.
AssignResult *makeBareResult(AssignOptions *options, uint32_t *status) {
    // A refused allocation leaves ZT_E_NOMEM in status and gives no result; each caller then hands
    // null back with that status.
    auto *r = static_cast<AssignResult *>(ztg::poolAlloc(options->env, sizeof(AssignResult), true));
    if (r == nullptr) {
        setStatus(status, ZT_E_NOMEM);
        return nullptr;
    }
    r->env = options->env;
    r->options = options;
    // objective kAssignLimit and finalObjective -kAssignLimit mark values not computed, so a read
    // before the core runs gives these, not zero; status stays NOT_SOLVED unless a caller
    // overwrites it.
    r->bigM = kAssignLimit;
    r->objective = kAssignLimit;
    r->finalObjective = -kAssignLimit;
    r->status = ZT_STATUS_NOT_SOLVED;
    return r;
}

// Adds rather than sets: a result can be charged by the entry timer on refusal paths and by its
// own timer during set-up.
void addTimerSeconds(AssignResult *r, RunTimer *timer) {
    if (r == nullptr || timer == nullptr) return;
    r->cpuSeconds += RunTimer_CpuSeconds(timer);
    r->realSeconds += RunTimer_RealSeconds(timer);
}

// The working arrays both entries need; workColumns includes the private
// big-M columns of graph solves.  Column per row starts at -1 so that no
// read of result 1200 ever hands out raw memory.
// The arrays of workColumns + 1 entries (any held before are given back).
bool allocateColumnArrays(AssignResult *r) {
    const Environment *env = r->env;
    ztg::poolFree(env, r->columnAssign);
    ztg::poolFree(env, r->prices);
    ztg::poolFree(env, r->distances);
    ztg::poolFree(env, r->predecessors);
    // The method's arrays count from 1, so entry 0 is spare; a workColumns of 4 asks for 5 entries
    // in each array.
    const uint64_t cols = static_cast<uint64_t>(r->workColumns) + 1;
    r->columnAssign = ztg::allocArray<int32_t>(env, cols, false);
    r->prices = ztg::allocArray<double>(env, cols, false);
    r->distances = ztg::allocArray<double>(env, cols, false);
    r->predecessors = ztg::allocArray<int32_t>(env, cols, false);
    // One missing array fails the call; the arrays already made stay in the result, where
    // AssignResult_Destroy gives them back.
    if (r->columnAssign == nullptr || r->prices == nullptr || r->distances == nullptr ||
        r->predecessors == nullptr)
        return false;
    // Only columnAssign is cleared, 0 marking a free column; prices, distances and predecessors
    // are left for the core to fill.
    std::memset(r->columnAssign, 0, cols * sizeof(int32_t));
    return true;
}

bool allocateWorkArrays(AssignResult *r) {
    const Environment *env = r->env;
    // columnPerRow is indexed by input row, and the larger core side equals the larger input side,
    // so this covers inputRows either way; 5 input rows and 2 columns give 5 (plus the spare).
    const int32_t perRow = r->coreRows > r->coreColumns ? r->coreRows : r->coreColumns;
    r->columnPerRow = ztg::allocArray<int32_t>(env, static_cast<uint64_t>(perRow) + 1, false);
    if (r->columnPerRow == nullptr) return false;
    // -1 means no column, so a result whose core never ran still reads as no row assigned.
    for (int32_t k = 0; k <= perRow; ++k) r->columnPerRow[k] = -1;
    const uint64_t rows = static_cast<uint64_t>(r->coreRows) + 1;
    r->rowAssign = ztg::allocArray<int32_t>(env, rows, false);
    r->freeRows = ztg::allocArray<int32_t>(env, rows, false);
    if (r->rowAssign == nullptr || r->freeRows == nullptr) return false;
    // 0 marks a free core row, matching columnAssign; freeRows is left for the core.
    std::memset(r->rowAssign, 0, rows * sizeof(int32_t));
    // The column arrays come last because they are sized from workColumns, which the caller must
    // have set.
    return allocateColumnArrays(r);
}

void reportSummary(const AssignResult *r, const Environment *env, int32_t logLevel,
                   bool withTimes) {
    if (!logWrites(logLevel, kLogSummary)) return;
    // Times are written only when asked and a result exists; the graph entry always asks, the
    // matrix entry only when the result's timer was made.
    if (r != nullptr && withTimes)
        report<0x82fff2efu>(env, ZT_SEV_NOTE, r->realSeconds, r->cpuSeconds);
    reportSummaryEnd(env, logLevel);
}

// The column of the node a row node's link leads to; -1 for an entry a
// caller's store got wrong (no link, an end outside the graph or on the
// row side), which the set-up refuses.
int32_t columnAt(const AssignResult *r, const Graph *graph, const GraphNode *node,
                 const GraphLink *link) {
    if (link == nullptr) return -1;
    // OtherEnd gives the far node from `node`; its index is range-checked before it indexes
    // columnOfNode.
    const int32_t v = Graph_NodeIndex(graph, GraphLink_OtherEnd(link, node));
    // The unsigned compare folds a negative index into a huge one, so -1 and any index of n or
    // more both give -1; a row-side end gives -1 because columnOfNode holds -1 for row nodes.
    return static_cast<uint32_t>(v) < static_cast<uint32_t>(Graph_NodeCount(graph))
               ? r->columnOfNode[v]
               : -1;
}

// The arrays of the pair method for `entries` real pairs; the pair links
// only for graph solves.  workColumns must be set.
bool allocatePairArrays(AssignResult *r, int64_t entries, bool withLinks) {
    const Environment *env = r->env;
    // Each per-pair array has one spare slot, like the arrays from 1; 10 real pairs ask for 11.
    const auto pairs = static_cast<uint64_t>(entries) + 1;
    const uint64_t cols = static_cast<uint64_t>(r->workColumns) + 1;
    r->pairStart = ztg::allocArray<int64_t>(env, static_cast<uint64_t>(r->coreRows) + 1, true);
    if (withLinks) r->pairLink = ztg::allocArray<GraphLink *>(env, pairs, false);
    r->pairColumn = ztg::allocArray<int32_t>(env, pairs, false);
    r->pairCost = ztg::allocArray<double>(env, pairs, false);
    // Heap room is the real pairs plus two entries per core row plus two: 10 pairs over 3 core
    // rows give 18 entries.
    r->heapCapacity = entries + 2 * static_cast<int64_t>(r->coreRows) + 2;
    const auto heap = static_cast<uint64_t>(r->heapCapacity);
    r->heap = ztg::allocArray<HeapEntry>(env, heap, false);
    r->touched = ztg::allocArray<int32_t>(env, cols, false);
    r->rowCost = ztg::allocArray<double>(env, static_cast<uint64_t>(r->coreRows) + 1, false);
    r->predCost = ztg::allocArray<double>(env, cols, false);
    r->pairColumns = ztg::allocArray<PairColumn>(env, cols, false);
    // Fails if any array is missing, the link array counting only on graph solves; arrays already
    // made stay in the result for AssignResult_Destroy.
    return r->pairStart != nullptr && (!withLinks || r->pairLink != nullptr) &&
           r->pairColumn != nullptr && r->pairCost != nullptr && r->heap != nullptr &&
           r->touched != nullptr && r->pairColumns != nullptr && r->rowCost != nullptr &&
           r->predCost != nullptr;
}

// Graph set-up: rows and columns, the number maps and every link of each
// core row in the order of the core columns.  When the result is transposed
// the core rows are the column nodes and their pairs are the links that end
// at them, gathered from the row nodes in increasing index.
uint32_t setUpGraph(AssignResult *r, Graph *graph) {
    const Environment *env = r->env;
    const int32_t n = Graph_NodeCount(graph);
    const uint64_t nodes = static_cast<uint64_t>(n) + 1;
    r->rowOfNode = ztg::allocArray<int32_t>(env, nodes, false);
    r->columnOfNode = ztg::allocArray<int32_t>(env, nodes, false);
    r->rowNodes = ztg::allocArray<int32_t>(env, nodes, false);
    r->columnNodes = ztg::allocArray<int32_t>(env, nodes, false);
    if (r->rowOfNode == nullptr || r->columnOfNode == nullptr || r->rowNodes == nullptr ||
        r->columnNodes == nullptr)
        return ZT_E_NOMEM;
    int32_t rows = 0, columns = 0;
    int64_t entries = 0;
    // One pass sorts the nodes: a node with entries becomes an input row, any other an input
    // column, isolated ones included; both numberings follow node order, so rowNodes and
    // columnNodes come out increasing.
    for (int32_t v = 0; v < n; ++v) {
        const GraphNode *node = Graph_GetNode(graph, v);
        // A node the graph does not return counts as degree 0, and so as a column.
        const int32_t degree = node != nullptr ? GraphNode_Entries(node) : 0;
        // A negative count refuses the graph; the entry turns ZT_E_INVALID into status BAD_VALUE.
        if (degree < 0) return ZT_E_INVALID;
        r->rowOfNode[v] = -1;
        r->columnOfNode[v] = -1;
        if (degree > 0) {
            r->rowOfNode[v] = rows;
            r->rowNodes[rows++] = v;
            // entries is 64-bit, so a total of many int32 degrees does not wrap.
            entries += degree;
        } else {
            r->columnOfNode[v] = columns;
            r->columnNodes[columns++] = v;
        }
    }
    r->inputRows = rows;
    r->inputColumns = columns;
    // The smaller side becomes the core rows: 5 row nodes and 2 column nodes give transposed 1,
    // coreRows 2, coreColumns 5 and workColumns 7, the 2 extra being the private big-M columns.
    r->transposed = columns < rows ? 1 : 0;
    r->coreRows = r->transposed ? columns : rows;
    r->coreColumns = r->transposed ? rows : columns;
    r->workColumns = r->coreColumns + r->coreRows;

    // pairHandles is per input row (rows, not coreRows); the pair arrays are sized by the degree
    // total counted above.
    r->pairHandles = ztg::allocArray<GraphLink *>(env, static_cast<uint64_t>(rows) + 1, true);
    if (r->pairHandles == nullptr || !allocatePairArrays(r, entries, true)) return ZT_E_NOMEM;

    int64_t *start = r->pairStart;
    // Untransposed: each input row is a core row, its links stored in link order, each pair's core
    // column being its input column plus 1.
    if (!r->transposed) {
        int64_t e = 0;
        for (int32_t row = 0; row < rows; ++row) {
            const GraphNode *node = Graph_GetNode(graph, r->rowNodes[row]);
            const int32_t degree = GraphNode_Degree(node);
            for (int32_t p = 0; p < degree; ++p) {
                GraphLink *link = GraphNode_GetLink(node, p);
                const int32_t column = columnAt(r, graph, node, link);
                // A bad link stops the set-up at once; the arrays made so far stay for Destroy.
                if (column < 0) return ZT_E_INVALID;
                r->pairLink[e] = link;
                r->pairColumn[e] = column + 1;
                ++e;
            }
            // Closes the range of core row row+1: its pairs are entries start[row] to
            // start[row+1]-1.
            start[row + 1] = e;
        }
    } else {
        // Count the links ending at each column node, then place them.
        for (int32_t row = 0; row < rows; ++row) {
            // Pass one checks every link and counts it into start[column+1], the slot after its
            // core row.
            const GraphNode *node = Graph_GetNode(graph, r->rowNodes[row]);
            const int32_t degree = GraphNode_Degree(node);
            for (int32_t p = 0; p < degree; ++p) {
                const int32_t column = columnAt(r, graph, node, GraphNode_GetLink(node, p));
                if (column < 0) return ZT_E_INVALID;
                ++start[column + 1];
            }
        }
        // Prefix sums turn counts into range starts: counts [0,2,3] for two columns become
        // [0,2,5].
        for (int32_t c = 0; c < columns; ++c) start[c + 1] += start[c];
        // Fill from the front of each core row; start[c] runs ahead and is
        // restored below.
        for (int32_t row = 0; row < rows; ++row) {
            const GraphNode *node = Graph_GetNode(graph, r->rowNodes[row]);
            const int32_t degree = GraphNode_Degree(node);
            for (int32_t p = 0; p < degree; ++p) {
                GraphLink *link = GraphNode_GetLink(node, p);
                // Pass one has already refused any link whose far end is not a column node, so
                // this lookup takes the index without checking it again.
                const int32_t c = r->columnOfNode[GraphLink_OtherEnd(link, node)->index];
                // start[c] serves as the next free slot of core row c+1 and moves past each link
                // placed; with [0,2,5] above, this loop leaves [2,5,5].
                const int64_t e = start[c]++;
                r->pairLink[e] = link;
                // The core column is the input row plus 1; rows are visited in increasing order,
                // so each core row's pairs come out ordered by column.
                r->pairColumn[e] = row + 1;
            }
        }
        // Shifting each entry up one slot undoes the advance: [2,5,5] becomes [0,2,5] once
        // start[0] is reset.
        for (int32_t c = columns; c > 0; --c) start[c] = start[c - 1];
        start[0] = 0;
    }
    return ZT_OK;
}

}  // namespace

// ---- options ---------------------------------------------------------------

// A null Environment is refused; a refused allocation is answered in the
// status only.
constexpr OptionsRules kAssignOptionsRules{OptionsEnvCheck::NotNull, OptionsNoMemory::Quiet};

// Makes a record with setDefaults applied, under the rules above.
AssignOptions *AssignOptions_Create(Environment *env, uint32_t *status) noexcept {
    return optionsCreate<AssignOptions>(env, status, setDefaults, kAssignOptionsRules);
}

AssignOptions *AssignOptions_Copy(Environment *env, const AssignOptions *source,
                                  uint32_t *status) noexcept {
    // Copying follows the same env and memory rules as creation.
    return optionsCopy(env, source, status, kAssignOptionsRules);
}

// A null record is ignored; any other gets the defaults back, its env left as it was.
void AssignOptions_Reset(AssignOptions *options) noexcept {
    if (options != nullptr) setDefaults(options);
}

uint32_t AssignOptions_GetInt(const AssignOptions *options, uint32_t id, int32_t *value) noexcept {
    return optionsGet(options, id, value, intField);
}

uint32_t AssignOptions_SetInt(AssignOptions *options, uint32_t id, int32_t value) noexcept {
    return optionsSet(options, id, value, intField);
}

uint32_t AssignOptions_GetDouble(const AssignOptions *options, uint32_t id,
                                 double *value) noexcept {
    return optionsGet(options, id, value, doubleField);
}

uint32_t AssignOptions_SetDouble(AssignOptions *options, uint32_t id, double value) noexcept {
    // A tolerance of zero or below lets the reduction trade one column
    // between two rows for ever.
    return optionsSet(options, id, value, doubleField, [](uint32_t which, double v) {
        // The check applies to the tolerance alone; the predicate passes any other id.
        return which != ZT_ASSIGNMENT_OPT_TOLERANCE || toleranceUsable(v);
    });
}

// ---- solve entries -----------------------------------------------------------

AssignResult *GraphAssign_Solve(Graph *graph, AssignOptions *options, uint32_t *status) noexcept {
    // A refused call makes no result; the tolerance is checked here too, since the record's fields
    // can be written without the setter.
    if (graph == nullptr || options == nullptr || options->env == nullptr ||
        !toleranceUsable(options->tolerance)) {
        setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    // From here the entry returns early only when its timer or the bipartite test fails; every
    // other path ends by setting callStatus.
    setStatus(status, ZT_OK);
    const Environment *env = options->env;
    const int32_t logLevel = options->logLevel;
    const int32_t direction = Graph_Direction(graph);
    if (logWrites(logLevel, kLogSummary)) report<0x82fff2e5u>(env, ZT_SEV_NOTE);

    uint32_t timerStatus = ZT_OK;
    // The entry timer charges the refused shapes; a graph that reaches set-up is timed by the
    // result's own timer instead.
    RunTimer *entryTimer = RunTimer_Create(options->env, &timerStatus);
    if (entryTimer == nullptr) {
        setStatus(status, timerStatus);
        return nullptr;
    }
    RunTimer_Start(entryTimer);

    uint32_t callStatus = ZT_OK;
    AssignResult *r = nullptr;
    // A graph of any other direction is not solved: it gets a bare result whose status says so,
    // while the call returns ZT_OK unless that result could not be made.
    if (direction != ZT_DIRECTED_AT_TAIL) {
        report<0x82fff0d6u>(env, ZT_SEV_ERROR, text(u"linear assignment"));
        r = makeBareResult(options, &callStatus);
        if (r != nullptr) {
            r->status = ZT_ASSIGNMENT_STATUS_NOT_DIRECTED;
            addTimerSeconds(r, entryTimer);
        }
    } else {
        uint32_t testStatus = ZT_OK;
        // The test can fail in itself; then no result is made and its status is passed on.
        const int32_t bipartite = Graph_IsOneWayBipartite(graph, &testStatus);
        if (testStatus != ZT_OK) {
            RunTimer_Destroy(entryTimer);
            setStatus(status, testStatus);
            return nullptr;
        }
        if (bipartite == 0) {
            report<0x82fff2f4u>(env, ZT_SEV_ERROR);
            r = makeBareResult(options, &callStatus);
            if (r != nullptr) {
                r->status = ZT_ASSIGNMENT_STATUS_NOT_BIPARTITE;
                addTimerSeconds(r, entryTimer);
            }
        } else {
            // The result keeps the caller's graph, which AssignResult_GetLinkHandles requires.
            r = makeBareResult(options, &callStatus);
            if (r != nullptr) {
                r->graph = graph;
                uint32_t st = ZT_OK;
                r->timer = RunTimer_Create(r->env, &st);
                if (r->timer == nullptr) {
                    callStatus = st;
                } else {
                    RunTimer_Start(r->timer);
                    callStatus = setUpGraph(r, graph);
                    // A refused graph keeps status BAD_VALUE and the call returns ZT_E_INVALID,
                    // yet the result is still handed back for the caller to destroy.
                    if (callStatus == ZT_E_INVALID) r->status = ZT_ASSIGNMENT_STATUS_BAD_VALUE;
                    // Work arrays follow setUpGraph because they are sized from coreRows,
                    // coreColumns and workColumns, which it sets.
                    if (callStatus == ZT_OK && !allocateWorkArrays(r)) callStatus = ZT_E_NOMEM;
                    addTimerSeconds(r, r->timer);
                }
                // The core runs only on a full set-up; its own outcomes go into r->status.
                if (callStatus == ZT_OK) callStatus = GraphAssign_Core(r, options);
                // Running out of memory at any stage is also written into the result's status
                // word.
                if (callStatus == ZT_E_NOMEM) r->status = static_cast<int32_t>(ZT_E_NOMEM);
            }
        }
    }
    reportSummary(r, env, logLevel, true);
    RunTimer_Destroy(entryTimer);
    setStatus(status, callStatus);
    return r;
}

AssignResult *GraphAssign_SolveMatrix(int32_t rows, int32_t columns, const double *const *matrix,
                                      AssignOptions *options, uint32_t *status) noexcept {
    // Every input check refuses before a result is made, so a refused call leaves nothing to
    // destroy.
    if (options == nullptr || options->env == nullptr || !toleranceUsable(options->tolerance) ||
        rows <= 0 || columns <= 0 || matrix == nullptr) {
        setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    // Each row pointer is checked here; the entries themselves are first read by
    // GraphAssign_ScanMatrix.
    for (int32_t i = 0; i < rows; ++i) {
        if (matrix[i] == nullptr) {
            setStatus(status, ZT_E_INVALID);
            return nullptr;
        }
    }
    setStatus(status, ZT_OK);
    const Environment *env = options->env;
    const int32_t logLevel = options->logLevel;
    if (logWrites(logLevel, kLogSummary)) report<0x82fff2e5u>(env, ZT_SEV_NOTE);

    uint32_t callStatus = ZT_OK;
    AssignResult *r = makeBareResult(options, &callStatus);
    if (r != nullptr) {
        r->inputRows = rows;
        r->inputColumns = columns;
        r->matrix = matrix;
        // As for graphs: 4 rows by 7 columns stay untransposed, while 7 rows by 4 columns give 4
        // core rows of 7 core columns.
        r->transposed = columns < rows ? 1 : 0;
        r->coreRows = r->transposed ? columns : rows;
        r->coreColumns = r->transposed ? rows : columns;
        // A matrix with missing entries is solved on its real pairs, as a
        // graph is; a full one by whole rows.  The arrays of whole rows are
        // asked for before the entries are read, so that a matrix too large
        // for them is refused at once, not after a reading of every entry;
        // the reading then decides, and a gapped matrix trades them for the
        // pair method's.  The core refuses a matrix the reading refused,
        // before it needs any array of the method.
        r->workColumns = r->coreColumns;
        uint32_t st = ZT_OK;
        r->timer = RunTimer_Create(r->env, &st);
        if (r->timer == nullptr) {
            callStatus = st;
        } else {
            RunTimer_Start(r->timer);
            // The dense arrays first, sized while workColumns equals coreColumns.
            if (!allocateWorkArrays(r)) callStatus = ZT_E_NOMEM;
            if (callStatus == ZT_OK) {
                r->columnList = ztg::allocArray<int32_t>(
                    r->env, static_cast<uint64_t>(r->coreColumns) + 1, false);
                if (r->columnList == nullptr) callStatus = ZT_E_NOMEM;
            }
            // A transposed solve reads a core row down a matrix column, so it needs a buffer of
            // coreColumns entries to gather one.
            if (callStatus == ZT_OK && r->transposed) {
                r->rowBuffer = ztg::allocArray<double>(
                    r->env, static_cast<uint64_t>(r->coreColumns) + 1, false);
                if (r->rowBuffer == nullptr) callStatus = ZT_E_NOMEM;
            }
            if (callStatus == ZT_OK) {
                r->matrixScan = GraphAssign_ScanMatrix(r);
                // An interrupted reading leaves callStatus ZT_OK but skips the core; the result's
                // status says INTERRUPTED.
                if (r->matrixScan.interrupted) {
                    r->status = ZT_ASSIGNMENT_STATUS_INTERRUPTED;
                    report<0x82fff0dau>(env, ZT_SEV_WARNING);
                } else if (!r->matrixScan.refused && r->matrixScan.anyMissing) {
                    ztg::poolFree(r->env, r->columnList);
                    ztg::poolFree(r->env, r->rowBuffer);
                    r->columnList = nullptr;
                    r->rowBuffer = nullptr;
                    // The switch to the pair method: workColumns grows by one private column per
                    // core row, so allocateColumnArrays gives back its four arrays and makes them
                    // larger; rowAssign, freeRows and columnPerRow are kept, being sized by rows.
                    r->workColumns = r->coreColumns + r->coreRows;
                    if (!allocateColumnArrays(r) ||
                        !allocatePairArrays(r, r->matrixScan.realPairs, false))
                        callStatus = ZT_E_NOMEM;
                }
            }
            addTimerSeconds(r, r->timer);
        }
        if (callStatus == ZT_OK && !r->matrixScan.interrupted)
            callStatus = GraphAssign_Core(r, options);
        if (callStatus == ZT_E_NOMEM) r->status = static_cast<int32_t>(ZT_E_NOMEM);
    }
    // Times are written only when the result's timer was made.
    reportSummary(r, env, logLevel, r != nullptr && r->timer != nullptr);
    setStatus(status, callStatus);
    return r;
}

// ---- results -----------------------------------------------------------------

uint32_t AssignResult_GetInt(const AssignResult *result, uint32_t id, int32_t *value) noexcept {
    // Any id other than these two is refused without writing value.
    if (result == nullptr || value == nullptr) return ZT_E_INVALID;
    switch (id) {
    case ZT_RES_STATUS: *value = result->status; return ZT_OK;
    case ZT_RES_SOLUTION: *value = result->solutionReady; return ZT_OK;
    default: return ZT_E_INVALID;
    }
}

uint32_t AssignResult_GetDouble(const AssignResult *result, uint32_t id, double *value) noexcept {
    if (result == nullptr || value == nullptr) return ZT_E_INVALID;
    // The objective constant is added only when read; the stored objectives stay without it. An
    // objective of 12.5 under a constant of 3 reads 15.5, while an unsolved one reads
    // kAssignLimit, since 3 is lost against it.
    const double constant = result->options != nullptr ? result->options->objConstant : 0.0;
    switch (id) {
    case ZT_RES_CPU_SECONDS: *value = result->cpuSeconds; return ZT_OK;
    case ZT_RES_REAL_SECONDS: *value = result->realSeconds; return ZT_OK;
    case ZT_RES_OBJECTIVE: *value = result->objective + constant; return ZT_OK;
    case ZT_RES_OBJECTIVE_RAW: *value = result->finalObjective + constant; return ZT_OK;
    default: return ZT_E_INVALID;
    }
}

// These counts give callers the room the array reads below require.
uint64_t AssignResult_GetCount(const AssignResult *result, uint32_t id, uint32_t *status) noexcept {
    if (result == nullptr) {
        setStatus(status, ZT_E_INVALID);
        return 0;
    }
    switch (id) {
    case ZT_RES_LINKS:
        setStatus(status, ZT_OK);
        return static_cast<uint64_t>(result->assignedPairs);
    case ZT_ASSIGNMENT_RES_COLUMN_PER_ROW:
        setStatus(status, ZT_OK);
        // Counts input rows, not core rows, so a transposed result still has one entry per caller
        // row.
        return static_cast<uint64_t>(result->inputRows);
    default: setStatus(status, ZT_E_INVALID); return 0;
    }
}

uint32_t AssignResult_GetIntArray(const AssignResult *result, uint32_t id, uint64_t capacity,
                                  int32_t *buffer) noexcept {
    if (result == nullptr || buffer == nullptr || id != ZT_ASSIGNMENT_RES_COLUMN_PER_ROW)
        return ZT_E_INVALID;
    const uint64_t count = result->inputRows > 0 ? static_cast<uint64_t>(result->inputRows) : 0;
    // Room of at least the count is enough here, unlike the link handles, which want exactly the
    // count.
    if (capacity < count) return ZT_E_INVALID;
    if (result->columnPerRow != nullptr) {
        if (count > 0) std::memcpy(buffer, result->columnPerRow, count * sizeof(int32_t));
    } else {
        // A set-up that ran out of memory before the array existed: no row
        // has a column.
        for (uint64_t k = 0; k < count; ++k) buffer[k] = -1;
    }
    return ZT_OK;
}

uint32_t AssignResult_GetLinkHandles(const AssignResult *result, uint32_t id, uint64_t capacity,
                                     GraphLink **buffer) noexcept {
    // Only graph results have links, and the capacity must equal assignedPairs exactly, so a
    // caller first reads ZT_RES_LINKS through AssignResult_GetCount.
    if (result == nullptr || result->graph == nullptr || buffer == nullptr || id != ZT_RES_LINKS ||
        capacity != static_cast<uint64_t>(result->assignedPairs))
        return ZT_E_INVALID;
    if (capacity > 0 && result->pairHandles != nullptr)
        std::memcpy(buffer, result->pairHandles, capacity * sizeof(GraphLink *));
    return ZT_OK;
}

uint32_t AssignResult_Destroy(AssignResult *result) noexcept {
    // Destroying null is allowed; a record without an environment is refused, since its arrays
    // cannot be given back to a pool.
    if (result == nullptr) return ZT_OK;
    const Environment *env = result->env;
    if (env == nullptr) return ZT_E_INVALID;
    void *arrays[] = {
        result->rowNodes,     result->columnNodes,  result->rowOfNode,   result->columnOfNode,
        result->pairStart,    result->pairLink,     result->pairColumn,  result->pairCost,
        result->heap,         result->touched,      result->pairColumns, result->rowCost,
        result->predCost,     result->rowBuffer,    result->rowAssign,   result->freeRows,
        result->columnList,   result->columnAssign, result->prices,      result->distances,
        result->predecessors, result->columnPerRow, result->pairHandles};
    // Every array the record can hold is given back in one loop, whichever solve made the result.
    for (void *a : arrays) ztg::poolFree(env, a);
    // The timer goes before the record that holds the pointer is freed.
    RunTimer_Destroy(result->timer);
    ztg::poolFree(env, result);
    return ZT_OK;
}

// ---- the kind's row ------------------------------------------------------------

namespace {

// Fills the kind's operation table at compile time; every slot wraps a function of this file
// except optionsFree, which takes the shared checked free.
constexpr KindOps makeRow() {
    KindOps row{};
    row.optionsCreate = RowOp<AssignOptions_Create>{};
    row.optionsCopy = RowOp<AssignOptions_Copy>{};
    row.optionsReset = RowOp<AssignOptions_Reset>{};
    row.optionsFree = Options_FreeChecked;
    row.getInt = RowOp<AssignOptions_GetInt>{};
    row.setInt = RowOp<AssignOptions_SetInt>{};
    row.getDouble = RowOp<AssignOptions_GetDouble>{};
    row.setDouble = RowOp<AssignOptions_SetDouble>{};
    row.solve = RowOp<GraphAssign_Solve>{};
    row.solveAssignmentMatrix = RowOp<GraphAssign_SolveMatrix>{};
    row.resultFree = RowOp<AssignResult_Destroy>{};
    row.getIntResult = RowOp<AssignResult_GetInt>{};
    row.getDoubleResult = RowOp<AssignResult_GetDouble>{};
    row.getCount = RowOp<AssignResult_GetCount>{};
    row.getIntArray = RowOp<AssignResult_GetIntArray>{};
    row.getLinks = RowOp<AssignResult_GetLinkHandles>{};
    return row;
}

}  // namespace

// The extern declaration gives the constexpr table external linkage, which a namespace-scope const
// object would otherwise lack, so other files can name it.
extern const KindOps kAssignKindOps;
constexpr KindOps kAssignKindOps = makeRow();

}  // namespace zt
