// Shortest-path options, results, path tracing and the solve entries.
#include "algorithms/shortest_paths.h"

#include <algorithm>
#include <cstring>

#include "base/report.h"
#include "frame/kind_table.h"
#include "frame/options_object.h"
#include "graph/graph.h"
#include "graph/graph_mem.h"

using ztg::allocArray;
using ztg::poolFree;
using ztg::reallocArray;
using ztg::setStatus;

namespace {

// A queue for a search over n nodes; it grows on demand.
int32_t queueCapacity(int32_t n) { return std::max(n / 2, 10); }

// Entries first to last - 1 of the result's arrays get the values of a node
// that no run has reached, so that no getter ever hands out raw memory.
void initialiseEntries(ShortPathResult *r, int32_t first, int32_t last) {
    // Every entry from first up to last gets the values of an unreached node: itself as
    // predecessor, zero dequeue count and colour, and infinite distance.
    // GraphShortPath_PathFromPred gives an empty path for a target that is its own predecessor.
    for (int32_t i = first; i < last; ++i) {
        r->predecessors[i] = i;
        r->dequeueCounts[i] = 0;
        r->colours[i] = 0;
        r->distances[i] = kInfiniteDistance;
        // The second-length array exists only when the solve that made the result had the
        // second-lengths option set, so it is checked on each pass.
        if (r->secondLengths != nullptr) r->secondLengths[i] = kInfiniteDistance;
    }
}

// Adds the timer's current CPU and real readings to the result's totals. With no timer, the totals
// are left as they are.
void addTimes(ShortPathResult *r) {
    if (r->timer == nullptr) return;
    r->cpuSeconds += zt::RunTimer_CpuSeconds(r->timer);
    r->realSeconds += zt::RunTimer_RealSeconds(r->timer);
}

// Releases the node arrays, the kept work arrays, the queue and the timer, all from the result's
// own environment. ShortPathResult_Destroy calls it before freeing the record itself.
void freeArrays(ShortPathResult *r) {
    Environment *env = r->env;
    poolFree(env, r->predecessors);
    poolFree(env, r->dequeueCounts);
    poolFree(env, r->colours);
    poolFree(env, r->distances);
    poolFree(env, r->secondLengths);
    ShortPathWorkArrays_Free(&r->work);
    Stack_Destroy(r->queue);
    zt::RunTimer_Destroy(r->timer);
}

// Half-open range [0, n). With n of 0, no index is in range.
bool inRange(int32_t index, int32_t n) { return index >= 0 && index < n; }

// The search the options ask for, run into the result's arrays; sets the
// status word.  Answers 0 or 0x803fc002.
uint32_t GraphShortPath_Run(Graph *g, ShortPathOptions *o, ShortPathResult *r) {
    // Source and sink are read from the options at every run, and the node count from the graph as
    // it stands now.
    const int32_t source = o->source;
    const int32_t sink = o->sink;
    const int32_t n = Graph_NodeCount(g);
    // No source, or a source or sink that names no node: nothing is searched.
    if (source == kShortPathUnset || !inRange(source, n) ||
        (sink != kShortPathUnset && !inRange(sink, n)) || n > r->capacity) {
        // A failed precondition is reported only in the result's status. The return stays ZT_OK,
        // so callers see no error. This also covers a graph that grew past the result's arrays
        // since the last resize (n > capacity).
        r->status = ZT_SP_STATUS_FAILED;
        return ZT_OK;
    }
    Environment *env = o->env != nullptr ? o->env : Graph_GetEnv(g);
    // Either weight option makes the search weighted. Only a weighted search looks at lengths, and
    // so only a weighted search can take the negative-length branch.
    const bool weighted = o->useWeights != 0 || o->useSecondWeight != 0;
    // One pass over the links serves the choice of search, its checks and
    // Dijkstra's own copy of the links.
    ShortPathLengthScan scan;
    ShortPathLinks links;
    // The links start from the work arrays kept by an earlier successful run, so a repeat solve
    // can reuse their storage.
    links.adopt(&r->work);
    // A store the copy refuses is searched by neither method.
    const uint32_t prepared =
        weighted
            ? ShortPath_PrepareLengths(g, env, o->useSecondWeight,
                                       o->useSecondWeight != 0 || o->secondLengths != 0 ? 1 : 0,
                                       r->secondLengths != nullptr, false, &links, &scan)
            : ZT_OK;
    // scan.negative is read only after a scan ran, which is the weighted case. An unweighted
    // search never goes to Bellman-Ford.
    const bool negative = weighted && scan.negative;

    // When a sink is set, the visitor halts the search as the sink is finished. sinkIndex is the
    // copy handed to it as its user pointer.
    BfsVisitor stopAtSink{};
    stopAtSink.FinishVertex = GraphShortPath_StopAtSink;
    int32_t sinkIndex = sink;
    const bool stopping = sink != kShortPathUnset;

    uint32_t answer;
    // An invalid answer from the length preparation ends the run only when the graph holds a node
    // store. Otherwise the choice of search goes on.
    if (prepared == ZT_E_INVALID && g->nodes != nullptr) {
        answer = ZT_E_INVALID;
    } else if (negative) {
        // Lengths with a negative value take the Bellman-Ford search. It is the only branch that
        // is given the dequeue counts.
        answer = GraphShortPath_BellmanFordScanned(g, env, o->useSecondWeight, source, r->colours,
                                                   r->dequeueCounts, r->predecessors, r->distances,
                                                   r->secondLengths, r->queue, scan);
    } else if (!weighted) {
        answer = GraphShortPath_DijkstraUnWeighted(
            g, stopping ? &stopAtSink : nullptr, env, source, r->predecessors, r->distances,
            r->secondLengths, r->colours, r->queue, stopping ? &sinkIndex : nullptr);
    } else {
        Environment *searchEnv = env;
        // A search that stops at a sink uses the graph's own environment when it has one, instead
        // of the options' environment.
        if (stopping && Graph_GetEnv(g) != nullptr) searchEnv = Graph_GetEnv(g);
        answer = GraphShortPath_DijkstraScanned(
            g, stopping ? &stopAtSink : nullptr, searchEnv, source, r->colours, r->predecessors,
            r->distances, r->secondLengths, stopping ? &sinkIndex : nullptr, scan, links);
    }

    // The working arrays stay with the result for the next solve after a
    // search that ran, as far as they are its own and small; any other
    // outcome frees them.
    if (answer == ZT_OK) links.handTo(&r->work, r->env);
    // Search messages become result statuses and a plain ZT_OK, so only out-of-memory reaches the
    // caller as an error. sourceUsed and sinkUsed are recorded only on success, and the
    // sinkless-distance getter depends on sinkUsed.
    switch (answer) {
    case ZT_OK:
        r->status = ZT_SP_STATUS_SOLVED;
        r->sourceUsed = source;
        r->sinkUsed = sink;
        return ZT_OK;
    case kShortPathMsgWeightTooLarge: r->status = ZT_SP_STATUS_TOO_LARGE; return ZT_OK;
    case kShortPathMsgWeightMissing: r->status = ZT_SP_STATUS_MISSING; return ZT_OK;
    case kShortPathMsgNegativeCycle: r->status = ZT_SP_STATUS_NEGATIVE_CYCLE; return ZT_OK;
    case ZT_E_NOMEM: r->status = ZT_SP_STATUS_FAILED; return ZT_E_NOMEM;
    default: r->status = ZT_SP_STATUS_FAILED; return ZT_OK;
    }
}

}  // namespace

// ---- options ---------------------------------------------------------------------

namespace {

// The Environment is not looked at: without one (or its pool) the
// allocation fails, answered in the status only.
constexpr zt::OptionsRules kShortPathOptionsRules{zt::OptionsEnvCheck::None,
                                                  zt::OptionsNoMemory::Quiet};

}  // namespace

ShortPathOptions *ShortPathOptions_Create(Environment *env, uint32_t *status) noexcept {
    // Each new record gets its defaults from ShortPathOptions_Reset.
    return zt::optionsCreate<ShortPathOptions>(env, status, ShortPathOptions_Reset,
                                               kShortPathOptionsRules);
}

ShortPathOptions *ShortPathOptions_Copy(Environment *env, const ShortPathOptions *source,
                                        uint32_t *status) noexcept {
    return zt::optionsCopy(env, source, status, kShortPathOptionsRules);
}

// A null record is ignored. Source and sink start unset, so a run fails (status only) until a
// source is set. Weights are on by default.
void ShortPathOptions_Reset(ShortPathOptions *o) noexcept {
    if (o == nullptr) return;
    o->useWeights = 1;
    o->useSecondWeight = 0;
    o->secondLengths = 0;
    o->logLevel = 1;
    o->option102 = kShortPathUnset;
    o->source = kShortPathUnset;
    o->sink = kShortPathUnset;
    o->objConstant = 0.0;
}

namespace {

// Maps an integer option id to its field and gives null for any other id. useSecondWeight has no
// id here, so through these operations it keeps its reset value of 0. The progress-frequency id
// maps to option102.
int32_t *intOption(ShortPathOptions *o, uint32_t id) {
    switch (id) {
    case ZT_SP_OPT_USE_WEIGHTS: return &o->useWeights;
    case ZT_SP_OPT_SECOND_LENGTHS: return &o->secondLengths;
    case ZT_SP_OPT_SOURCE: return &o->source;
    case ZT_SP_OPT_SINK: return &o->sink;
    case ZT_OPT_LOG_LEVEL: return &o->logLevel;
    case ZT_OPT_PROGRESS_FREQ: return &o->option102;
    default: return nullptr;
    }
}

}  // namespace

uint32_t ShortPathOptions_GetInt(const ShortPathOptions *o, uint32_t id, int32_t *value) noexcept {
    return zt::optionsGet(o, id, value, intOption);
}

uint32_t ShortPathOptions_SetInt(ShortPathOptions *o, uint32_t id, int32_t value) noexcept {
    return zt::optionsSet(o, id, value, intOption);
}

// The infinity id reports the fixed constant and stores nothing. ShortPathOptions_SetDouble
// accepts only the objective constant, so infinity cannot be set.
uint32_t ShortPathOptions_GetDouble(const ShortPathOptions *o, uint32_t id,
                                    double *value) noexcept {
    if (o == nullptr || value == nullptr) return ZT_E_INVALID;
    switch (id) {
    case ZT_OPT_OBJ_CONSTANT: *value = o->objConstant; return ZT_OK;
    case ZT_SP_OPT_INFINITY: *value = kInfiniteDistance; return ZT_OK;
    default: return ZT_E_INVALID;
    }
}

uint32_t ShortPathOptions_SetDouble(ShortPathOptions *o, uint32_t id, double value) noexcept {
    if (o == nullptr || id != ZT_OPT_OBJ_CONSTANT) return ZT_E_INVALID;
    o->objConstant = value;
    return ZT_OK;
}

// ---- results ---------------------------------------------------------------------

uint32_t ShortPathResult_Destroy(ShortPathResult *r) noexcept {
    // A null result counts as destroyed. The arrays are released first, then the record, all
    // through the result's environment.
    if (r == nullptr) return ZT_OK;
    freeArrays(r);
    poolFree(r->env, r);
    return ZT_OK;
}

uint32_t ShortPathResult_GetInt(const ShortPathResult *r, uint32_t id, int32_t *value) noexcept {
    if (r == nullptr || value == nullptr) return ZT_E_INVALID;
    switch (id) {
    case ZT_RES_STATUS: *value = r->status; return ZT_OK;
    // The solution flag is 1 only when the last run has status SOLVED.
    case ZT_RES_SOLUTION: *value = r->status == ZT_SP_STATUS_SOLVED ? 1 : 0; return ZT_OK;
    default: return ZT_E_INVALID;
    }
}

uint32_t ShortPathResult_GetDouble(const ShortPathResult *r, uint32_t id, double *value) noexcept {
    if (r == nullptr || value == nullptr) return ZT_E_INVALID;
    switch (id) {
    case ZT_RES_CPU_SECONDS: *value = r->cpuSeconds; return ZT_OK;
    case ZT_RES_REAL_SECONDS: *value = r->realSeconds; return ZT_OK;
    case ZT_RES_OBJECTIVE:
    case ZT_RES_OBJECTIVE_RAW: {
        // On an unsolved result the raw objective reads -kInfiniteDistance, while the plain
        // objective falls through and reads +kInfiniteDistance.
        if (id == ZT_RES_OBJECTIVE_RAW && r->status != ZT_SP_STATUS_SOLVED) {
            *value = -kInfiniteDistance;
            return ZT_OK;
        }
        // Read now from the options as they stand; a sink that names no
        // node of the last run reads as no sink.
        const ShortPathOptions *o = r->options;
        // Worked case: a solved run with sink 4, distances[4] = 7.5 and objConstant 2.0 gives 9.5.
        // An unset source or sink gives kInfiniteDistance.
        if (r->status == ZT_SP_STATUS_SOLVED && o != nullptr && o->source != kShortPathUnset &&
            o->sink != kShortPathUnset && inRange(o->sink, r->nodeCount)) {
            *value = r->distances[o->sink] + o->objConstant;
        } else {
            *value = kInfiniteDistance;
        }
        return ZT_OK;
    }
    default: return ZT_E_INVALID;
    }
}

uint64_t ShortPathResult_GetCount(const ShortPathResult *r, uint32_t id,
                                  uint32_t *status) noexcept {
    if (r == nullptr) {
        setStatus(status, ZT_E_INVALID);
        return 0;
    }
    // Counts are the node count recorded by the last solve or resize, not the allocated capacity,
    // which can be larger.
    const uint64_t n = static_cast<uint64_t>(r->nodeCount);
    switch (id) {
    case ZT_SP_RES_PREDECESSORS: setStatus(status, ZT_OK); return r->predecessors ? n : 0;
    case ZT_SP_RES_DISTANCES: setStatus(status, ZT_OK); return r->distances ? n : 0;
    case ZT_SP_RES_SECOND_LENGTHS: setStatus(status, ZT_OK); return r->secondLengths ? n : 0;
    case ZT_SP_RES_SINKLESS_DISTANCES: setStatus(status, ZT_OK); return 0;
    default: setStatus(status, ZT_E_INVALID); return 0;
    }
}

uint32_t ShortPathResult_GetIntArray(const ShortPathResult *r, uint32_t id, uint64_t capacity,
                                     int32_t *buffer) noexcept {
    if (r == nullptr || id != ZT_SP_RES_PREDECESSORS || r->predecessors == nullptr)
        return ZT_E_INVALID;
    const uint64_t n = static_cast<uint64_t>(r->nodeCount);
    // The buffer must hold nodeCount entries. With zero nodes, a null buffer is accepted and
    // nothing is copied.
    if (capacity < n || (n > 0 && buffer == nullptr)) return ZT_E_INVALID;
    if (n > 0) std::memcpy(buffer, r->predecessors, sizeof(int32_t) * n);
    return ZT_OK;
}

uint32_t ShortPathResult_GetDoubleArray(const ShortPathResult *r, uint32_t id, uint64_t capacity,
                                        double *buffer) noexcept {
    if (r == nullptr) return ZT_E_INVALID;
    const double *source = nullptr;
    switch (id) {
    case ZT_SP_RES_DISTANCES: source = r->distances; break;
    case ZT_SP_RES_SINKLESS_DISTANCES:
        // Sinkless distances are given only when the last successful run had no sink. sinkUsed is
        // also unset before any successful run, so an unsolved result gives its initial
        // infinities.
        if (r->sinkUsed != kShortPathUnset) return ZT_E_INVALID;
        source = r->distances;
        break;
    case ZT_SP_RES_SECOND_LENGTHS: source = r->secondLengths; break;
    default: return ZT_E_INVALID;
    }
    const uint64_t n = static_cast<uint64_t>(r->nodeCount);
    if (capacity < n) return ZT_E_INVALID;
    // The capacity check comes first. An absent second-length array then answers ZT_OK with the
    // buffer untouched, while an absent distance array is an error.
    if (source == nullptr) return id == ZT_SP_RES_SECOND_LENGTHS ? ZT_OK : ZT_E_INVALID;
    if (n > 0 && buffer == nullptr) return ZT_E_INVALID;
    if (n > 0) std::memcpy(buffer, source, sizeof(double) * n);
    return ZT_OK;
}

// ---- path tracing and the stop-at-sink visitor ------------------------------------

uint32_t GraphShortPath_PathFromPred(int32_t n, int32_t source, int32_t target,
                                     const int32_t *predecessors, int32_t *path,
                                     uint32_t *count) noexcept {
    // Walks the predecessors back from the target, collecting nodes, then reverses them into
    // source-to-target order; path must have room for n entries. Worked case: source 0, target 3,
    // predecessors {0,0,1,2}. The walk collects 3,2,1,0, which reverses to 0,1,2,3 with a count of
    // 4. If the source is its own predecessor, asking for the source itself gives a count of 0.
    if (count == nullptr) return ZT_E_INVALID;
    *count = 0;
    if (predecessors == nullptr || path == nullptr || !inRange(source, n) || !inRange(target, n))
        return ZT_E_INVALID;
    if (predecessors[target] == target) return ZT_OK;
    path[0] = target;
    int32_t length = 1;
    int32_t v = target;
    while (v != source) {
        const int32_t next = predecessors[v];
        if (next < 0) break;  // the walk ends without reaching the source
        // A predecessor outside the array, a node that is its own
        // predecessor short of the source, or more than n nodes: the array
        // does not describe a path to the source.
        if (next >= n || next == v || length == n) return ZT_E_INVALID;
        path[length++] = next;
        v = next;
    }
    // A walk cut short by a negative predecessor still returns its gathered nodes, reversed, with
    // ZT_OK.
    IntArray_Reverse(path, 0, length - 1);
    *count = static_cast<uint32_t>(length);
    return ZT_OK;
}

// The user pointer holds the sink index. A null pointer never stops the search.
int32_t GraphShortPath_StopAtSink(Graph *, GraphNode *node, void *user) noexcept {
    return user != nullptr && node->index == *static_cast<const int32_t *>(user) ? kVisitStop
                                                                                 : kVisitContinue;
}

// ---- solves ----------------------------------------------------------------------

ShortPathResult *GraphShortPath_Solve(Graph *g, ShortPathOptions *o, uint32_t *status) noexcept {
    if (g == nullptr || o == nullptr) {
        setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    // A negative node count from the graph is treated as 0.
    const int32_t n = std::max(Graph_NodeCount(g), 0);
    Environment *env = o->env != nullptr ? o->env : Graph_GetEnv(g);
    auto *r = allocArray<ShortPathResult>(env, 1, true);
    if (r == nullptr) {
        setStatus(status, ZT_E_NOMEM);
        return nullptr;
    }
    r->env = env;
    uint32_t made = ZT_OK;
    // The result gets a timer only when the environment carries one. Without a timer, both time
    // totals stay at their starting value.
    if (env->timer != nullptr) {
        r->timer = zt::RunTimer_Create(env, &made);
        if (r->timer == nullptr) {
            poolFree(env, r);
            setStatus(status, ZT_E_NOMEM);
            return nullptr;
        }
    }
    r->nodeCount = n;
    r->status = ZT_STATUS_NOT_SOLVED;
    r->sourceUsed = r->sinkUsed = kShortPathUnset;
    if (r->timer != nullptr) zt::RunTimer_Start(r->timer);

    const auto count = static_cast<uint64_t>(n);
    r->predecessors = allocArray<int32_t>(env, count, false);
    r->dequeueCounts = allocArray<int32_t>(env, count, false);
    r->colours = allocArray<int32_t>(env, count, false);
    // The queue starts at half the node count, with at least 10 slots, and grows on demand. For
    // example, 7 nodes give 10 slots and 100 nodes give 50.
    r->queue = Queue_Create(env, queueCapacity(n), &made);
    r->distances = allocArray<double>(env, count, false);
    bool ok = r->predecessors != nullptr && r->dequeueCounts != nullptr && r->colours != nullptr &&
              r->queue != nullptr && made == ZT_OK && r->distances != nullptr;
    // The second-length array is made only if the option asks for it now. ShortPathResult_Reset
    // later grows only arrays that exist, so a kept result cannot gain one.
    if (ok && o->secondLengths != 0) {
        r->secondLengths = allocArray<double>(env, count, false);
        ok = r->secondLengths != nullptr;
    }
    if (!ok) {
        // Destroying the partial result frees whatever was already made.
        ShortPathResult_Destroy(r);
        setStatus(status, ZT_E_NOMEM);
        return nullptr;
    }
    // Capacity is recorded only after every allocation succeeded. GraphShortPath_Run refuses
    // graphs larger than this capacity.
    r->capacity = n;
    initialiseEntries(r, 0, n);
    // The options are kept by pointer, not copied. The objective getter reads them again at each
    // call.
    r->options = o;

    if (r->timer != nullptr) {
        addTimes(r);
        zt::RunTimer_Start(r->timer);
    }
    const uint32_t run = GraphShortPath_Run(g, o, r);
    addTimes(r);
    // A result is returned even after out-of-memory during the search; its status then reads
    // FAILED.
    setStatus(status, run == ZT_E_NOMEM ? ZT_E_NOMEM : ZT_OK);
    return r;
}

// Prepares a kept result for the graph's current size and clears its status and times. Worked
// case: with capacity 10, a 6-node graph just sets nodeCount to 6. A 15-node graph grows each
// array from 10 to 15 and initialises entries 10 to 14.
uint32_t ShortPathResult_Reset(Graph *g, ShortPathResult *r) noexcept {
    if (g == nullptr || r == nullptr) return ZT_E_INVALID;
    r->sourceUsed = r->sinkUsed = kShortPathUnset;
    r->status = ZT_STATUS_NOT_SOLVED;
    r->cpuSeconds = r->realSeconds = 0.0;
    if (r->timer != nullptr) zt::RunTimer_Start(r->timer);

    const int32_t n = std::max(Graph_NodeCount(g), 0);
    if (n > r->capacity) {
        // Every array grows before the new count is recorded, so a failure
        // part-way leaves a result whose getters stay inside its arrays.
        Environment *env = r->env;
        const auto oldCount = static_cast<uint64_t>(r->capacity);
        const auto count = static_cast<uint64_t>(n);
        auto grow = [&](auto *&array) {
            auto *grown = reallocArray(env, array, oldCount, count, false);
            if (grown == nullptr) return false;
            array = grown;
            return true;
        };
        if (!grow(r->predecessors) || !grow(r->dequeueCounts) || !grow(r->colours) ||
            !grow(r->distances) || (r->secondLengths != nullptr && !grow(r->secondLengths))) {
            // On a failed growth the kept work arrays are dropped, while capacity and nodeCount
            // keep their old values.
            ShortPathWorkArrays_Free(&r->work);
            return ZT_E_NOMEM;
        }
        uint32_t made = ZT_OK;
        // The new queue is made before the old one is destroyed, so a failure leaves the old queue
        // in place.
        Queue *queue = Queue_Create(env, queueCapacity(n), &made);
        if (queue == nullptr || made != ZT_OK) {
            Stack_Destroy(queue);
            ShortPathWorkArrays_Free(&r->work);
            return made != ZT_OK ? made : ZT_E_NOMEM;
        }
        Stack_Destroy(r->queue);
        r->queue = queue;
        const int32_t old = r->capacity;
        r->capacity = n;
        initialiseEntries(r, old, n);
        // Time spent growing the arrays is added to the freshly cleared totals.
        addTimes(r);
    }
    // nodeCount may be below capacity. The getters then expose only the first nodeCount entries.
    r->nodeCount = n;
    return ZT_OK;
}

// Runs again into a result made earlier. ShortPathResult_Reset must have sized it for the graph,
// or the run stops with status FAILED. Times add to the existing totals, which this call does not
// clear.
uint32_t GraphShortPath_SolveInto(Graph *g, ShortPathOptions *o, ShortPathResult *r) noexcept {
    if (g == nullptr || o == nullptr || r == nullptr) return ZT_E_INVALID;
    if (r->timer != nullptr) zt::RunTimer_Start(r->timer);
    const uint32_t run = GraphShortPath_Run(g, o, r);
    addTimes(r);
    return run == ZT_E_NOMEM ? ZT_E_NOMEM : ZT_OK;
}

// ---- the kind's row --------------------------------------------------------------

namespace zt {

extern const KindOps kShortPathKindOps;
// The kind table's row, built once, points each generic operation at this module's functions.
const KindOps kShortPathKindOps = [] {
    KindOps row{};
    row.optionsCreate = RowOp<ShortPathOptions_Create>{};
    row.optionsCopy = RowOp<ShortPathOptions_Copy>{};
    row.optionsReset = RowOp<ShortPathOptions_Reset>{};
    row.optionsFree = Options_Free;
    // Adapts the signed getter to the row's unsigned value. A null value pointer is passed on as
    // null, and *value is written only on ZT_OK. The cast reinterprets the bits, so -1 reads
    // 4294967295.
    row.getInt = [](void *options, uint32_t id, uint32_t *value) -> uint32_t {
        int32_t v = 0;
        const uint32_t status = ShortPathOptions_GetInt(static_cast<ShortPathOptions *>(options),
                                                        id, value != nullptr ? &v : nullptr);
        if (status == ZT_OK) *value = static_cast<uint32_t>(v);
        return status;
    };
    row.setInt = RowOp<ShortPathOptions_SetInt>{};
    row.getDouble = RowOp<ShortPathOptions_GetDouble>{};
    row.setDouble = RowOp<ShortPathOptions_SetDouble>{};
    row.solve = RowOp<GraphShortPath_Solve>{};
    // The kept-result pair: resizeKept resizes through ShortPathResult_Reset, and solveKept runs
    // through GraphShortPath_SolveInto.
    row.resizeKept = RowOp<ShortPathResult_Reset>{};
    row.solveKept = RowOp<GraphShortPath_SolveInto>{};
    row.resultFree = RowOp<ShortPathResult_Destroy>{};
    row.getIntResult = RowOp<ShortPathResult_GetInt>{};
    row.getDoubleResult = RowOp<ShortPathResult_GetDouble>{};
    row.getCount = RowOp<ShortPathResult_GetCount>{};
    row.getIntArray = RowOp<ShortPathResult_GetIntArray>{};
    row.getDoubleArray = RowOp<ShortPathResult_GetDoubleArray>{};
    // The result supplies only the node count here. The predecessor array comes from the caller,
    // so it can be any array, not just the result's own.
    row.tracePath = [](void *result, int32_t source, int32_t target, const int32_t *predecessors,
                       int32_t *path, uint32_t *length) -> uint32_t {
        const auto *r = static_cast<const ShortPathResult *>(result);
        if (r == nullptr) {
            if (length != nullptr) *length = 0;
            return ZT_E_INVALID;
        }
        return GraphShortPath_PathFromPred(r->nodeCount, source, target, predecessors, path,
                                           length);
    };
    return row;
}();

}  // namespace zt
