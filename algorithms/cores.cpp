// Core decomposition by the bucket method: options, the two passes, results
// and the kind's row.
//
// The in-degree pass removes nodes in order of current in-degree and lowers
// the in-degrees of their successors; the out-degree pass lowers the
// out-degrees of the predecessors, which it finds in a transpose of the
// links built in linear time by a counting sort on the heads.  On an
// undirected graph the one pass (mode 2) works on all links at a node.  A
// graph with links listed at both ends is directed: its successors are the
// heads of the links that leave a node.
#include "algorithms/cores.h"

#include <algorithm>
#include <cstring>

#include "base/report.h"
#include "base/trace.h"
#include "frame/kind_table.h"
#include "frame/options_object.h"
#include "frame/run_timer.h"
#include "frame/stop_poll.h"
#include "graph/graph.h"
#include "graph/graph_mem.h"

namespace zt {

using ztg::allocArray;
using ztg::poolFree;
using ztg::setStatus;

namespace {

constexpr double kLargestDouble = 1.7976931348623157e308;
constexpr int32_t kCheckEvery = 200000;

void setDefaults(CoreOptions *o) {
    o->logLevel = 0;
    o->mode = kCoreModeOut;
    o->timeMeasure = 0;
    o->timeLimit = kLargestDouble;
}

int32_t *intField(CoreOptions *o, uint32_t id) {
    switch (id) {
    case ZT_CORES_OPT_MODE: return &o->mode;
    case ZT_OPT_LOG_LEVEL: return &o->logLevel;
    case ZT_OPT_TIME_MEASURE: return &o->timeMeasure;
    default: return nullptr;
    }
}

double *doubleField(CoreOptions *o, uint32_t id) {
    return id == ZT_OPT_TIME_LIMIT ? &o->timeLimit : nullptr;
}

// The interrupt check, then the time limit; true when the pass is to stop
// (the result's status then tells why).
bool stopCheck(const CoreOptions *o, CoreResult *r, RunTimer *timer) {
    const Environment *env = o->env;
    if (interruptAsked(env, interruptRuleOf(ZT_KIND_CORES))) {
        r->status = ZT_CORES_STATUS_INTERRUPTED;
        report<0x82fff0dau>(env, ZT_SEV_WARNING);
        return true;
    }
    if (o->timeMeasure == 0) {
        if (RunTimer_CpuSeconds(timer) > o->timeLimit) {
            r->status = ZT_CORES_STATUS_TIME_LIMIT;
            report<0x82fff0f6u>(env, ZT_SEV_WARNING);
            return true;
        }
    } else if (RunTimer_RealSeconds(timer) > o->timeLimit) {
        r->status = ZT_CORES_STATUS_TIME_LIMIT;
        report<0x82fff0f7u>(env, ZT_SEV_WARNING);
        return true;
    }
    return false;
}

// The stop check, read by the phases without a step of their own (the
// walks over the links, the groups' sort, the peeling of nodes with many
// neighbours) once per this many links or entries: each costs a miss in
// the caches, so the readings come some milliseconds apart.
constexpr uint64_t kPhaseEvery = uint64_t{1} << 16;

struct StopReading {
    const CoreOptions *o;
    CoreResult *r;
    RunTimer *timer;
    bool operator()() const { return stopCheck(o, r, timer); }
};
using Poll = StopPoll<StopReading>;

enum class Pass { In, Out };

// Working arrays of one pass; all freed on every way out but the degree
// array of a normal end, which becomes the result's.
struct PassWork {
    Environment *env;
    int32_t *degree = nullptr;
    int32_t *position = nullptr;
    int32_t *sorted = nullptr;
    int32_t *bucket = nullptr;
    // The neighbours of every node, grouped by node: the predecessors in the
    // out-degree pass on a directed graph, else the adjacency's other ends.
    int64_t *predStart = nullptr;
    int32_t *preds = nullptr;
    // While the groups are made: the slices' ends and the pairs in them.
    int64_t *sliceStart = nullptr;
    uint64_t *pairs = nullptr;
    void freeSlices() {
        poolFree(env, sliceStart);
        poolFree(env, pairs);
        sliceStart = nullptr;
        pairs = nullptr;
    }
    ~PassWork() {
        freeSlices();
        poolFree(env, degree);
        poolFree(env, position);
        poolFree(env, sorted);
        poolFree(env, bucket);
        poolFree(env, predStart);
        poolFree(env, preds);
    }
};

// A work array of the pass, advised to huge pages before anything touches
// it (when it is large): the peeling reads and writes the per-node arrays at
// random, and a fresh block otherwise faults in one small page at a time.
//
// Hundreds of MiB fault in for tenths of a second, so the array is faulted
// in by slices with a reading of the stop after each.  After a stop the
// rest is neither faulted in nor zeroed: the pass reads nothing more.
constexpr uint64_t kFaultSlice = uint64_t{16} << 20;

template <typename T>
T *workArray(const Environment *env, uint64_t count, bool zero, Poll &poll) {
    T *p = allocArray<T>(env, count, false);
    if (p == nullptr) return nullptr;
    auto *bytes = reinterpret_cast<unsigned char *>(p);
    const uint64_t size = count * sizeof(T);
    for (uint64_t at = 0; at < size && !poll.stopped(); at += kFaultSlice) {
        const uint64_t length = std::min(kFaultSlice, size - at);
        ztg::adviseHugePages(bytes + at, length);
        if (zero) std::memset(bytes + at, 0, length);
        if (length == kFaultSlice) poll.due(kPhaseEvery);
    }
    return p;
}

uint32_t noMemory(const Environment *env) {
    report<0x803fc002u>(env, ZT_SEV_ERROR);
    return ZT_E_NOMEM;
}

// Whose neighbours a pass follows: successors (links grouped by tail),
// predecessors (grouped by head) or, undirected, both ends.
enum class Group { ByTail, ByHead, BothEnds };

// Calls f(t, h) for every link in creation order, t and h its tail and head.
// The walk reads the link records in the order the store made them, which
// is mostly the order they lie in memory: a walk over the adjacency arrays
// would meet each node's links wherever they were made.  False when a
// caller's graph holds a null link, which no pass can count or place; a
// stop that the poll reads ends the walk early (the poll then tells).
template <typename F>
bool forEachLink(const Graph *graph, Poll &poll, F &&f) {
    GraphLinkIter it;
    for (bool more = GraphLinkIter_First(graph, &it); more; more = GraphLinkIter_Next(graph, &it)) {
        if (poll.due()) return true;
        const GraphLink *link = GraphLinkIter_Link(&it);
        if (link == nullptr) return false;
        f(Graph_NodeIndex(graph, link->tail), Graph_NodeIndex(graph, link->head));
    }
    return true;
}

// Where a link goes in the groups of a pass: the node whose group holds it
// (key) and the neighbour it lists there (value).
struct Entry {
    int32_t key;
    int32_t value;
};

// Calls f(entry) for the entries one link (t, h) gives the groups: h's
// predecessor t, t's successor h, or both on an undirected graph.  A
// self-loop gives none: it never lowers a degree.
template <typename F>
void entriesOf(Group group, int32_t t, int32_t h, F &&f) {
    if (t == h) return;
    if (group != Group::ByTail) f(Entry{h, t});
    if (group != Group::ByHead) f(Entry{t, h});
}

// Nodes per slice of the counting sort: a slice's starts and groups stay in
// the processor's caches while they are filled.
constexpr int32_t kSliceShift = 12;

// How many places ahead in the sorted order the peeling asks for a node's
// group start, and for its group.
constexpr int32_t kStartsAhead = 32;
constexpr int32_t kGroupsAhead = 16;

// The neighbours of every node, grouped by node (in predStart and preds),
// and the directed degrees of the pass (the tails' out-degrees when the
// groups go by head, the heads' in-degrees when they go by tail), from two
// walks over the links: the first counts, the second places.
//
// The groups come from a counting sort that writes nothing at random across
// the whole array: the second walk sends each entry, as a (key, value)
// pair, to the slice of its key, one stream per slice, and each slice is
// then sorted by key on its own while its starts and groups stay in the
// processor's caches.  The slices are in node order, so slice k's pairs
// fill exactly the groups of its nodes.  Without room for the pairs the
// entries are scattered straight to their groups.  ZT_E_NOMEM, the degrees
// left at 0, when there is no room for the groups; ZT_E_INVALID for a graph
// with a null link.  A stop read meanwhile answers ZT_OK with the groups
// unfinished (the poll tells).
uint32_t buildGroups(const Graph *graph, int32_t n, Group group, PassWork &w, Poll &poll) {
    const int64_t m = Graph_LinkCount(graph);
    const uint64_t entries =
        static_cast<uint64_t>(m > 0 ? m : 1) * (group == Group::BothEnds ? 2 : 1);
    w.predStart = workArray<int64_t>(w.env, static_cast<uint64_t>(n) + 1, true, poll);
    w.preds = workArray<int32_t>(w.env, entries, false, poll);
    if (w.predStart == nullptr || w.preds == nullptr) return ZT_E_NOMEM;
    const int32_t slices = (n >> kSliceShift) + 1;
    w.sliceStart = allocArray<int64_t>(w.env, static_cast<uint64_t>(slices) + 1, true);
    w.pairs = workArray<uint64_t>(w.env, entries, false, poll);
    int64_t *sliceStart = w.sliceStart;
    uint64_t *pairs = w.pairs;
    const bool sliced = sliceStart != nullptr && pairs != nullptr;
    int32_t *degree = w.degree;
    int64_t *start = w.predStart;
    int32_t *preds = w.preds;
    const auto inRange = [n](int32_t v) { return v >= 0 && v < n; };

    const bool whole = forEachLink(graph, poll, [&](int32_t t, int32_t h) {
        if (group == Group::ByHead && inRange(t)) ++degree[t];
        if (group == Group::ByTail && inRange(h)) ++degree[h];
        if (!inRange(t) || !inRange(h)) return;
        entriesOf(group, t, h, [&](Entry e) {
            if (sliced) ++sliceStart[(e.key >> kSliceShift) + 1];
            else ++start[e.key + 1];
        });
    });
    if (!whole) return ZT_E_INVALID;
    if (poll.stopped()) return ZT_OK;
    int64_t *const counts = sliced ? sliceStart : start;
    const int32_t countCount = sliced ? slices : n;
    for (int32_t k = 0; k < countCount; ++k) counts[k + 1] += counts[k];
    if (static_cast<uint64_t>(counts[countCount]) > entries) {
        // More links than the graph counts: not a graph the groups fit.
        std::memset(degree, 0, static_cast<uint64_t>(n) * sizeof(int32_t));
        return ZT_E_NOMEM;
    }
    // counts[k] runs through slice (or group) k while it is filled and ends
    // where the next one begins.
    forEachLink(graph, poll, [&](int32_t t, int32_t h) {
        if (!inRange(t) || !inRange(h)) return;
        entriesOf(group, t, h, [&](Entry e) {
            if (sliced) pairs[sliceStart[e.key >> kSliceShift]++] = Graph_PackEnds(e.key, e.value);
            else preds[start[e.key]++] = e.value;
        });
    });
    if (poll.stopped()) return ZT_OK;
    if (sliced) {
        int64_t begin = 0;
        for (int32_t k = 0; k < slices; ++k) {
            const int64_t end = sliceStart[k];
            if (poll.due(static_cast<uint64_t>(end - begin) + 1)) return ZT_OK;
            const int32_t first = k << kSliceShift;
            const int32_t last = std::min(n, first + (int32_t{1} << kSliceShift));
            for (int64_t i = begin; i < end; ++i) ++start[(pairs[i] >> 32) + 1];
            start[first] = begin;
            for (int32_t v = first; v < last; ++v) start[v + 1] += start[v];
            for (int64_t i = begin; i < end; ++i)
                preds[start[pairs[i] >> 32]++] = static_cast<int32_t>(pairs[i] & 0xffffffffu);
            begin = end;
        }
    }
    // Each start has run to the next group's: shift them back.
    for (int32_t v = n; v > 0; --v) start[v] = start[v - 1];
    start[0] = 0;
    w.freeSlices();
    return ZT_OK;
}

// The peeling loop over the nodes in order of current degree; neighbours(v, f)
// calls f(u) for every neighbour u of v whose degree v's removal lowers.
// With the groups (w.preds), the nodes a few places ahead in the sorted
// order are asked for: that order jumps across the arrays, so their group
// starts are requested first and their groups once the starts are in, and
// both loads overlap the removals before them.  A node that the removals
// move there meanwhile costs only a wasted request.
// Besides the check every kCheckEvery nodes, the neighbours visited count
// as work for the poll, so that nodes of huge degree do not hold it off.
template <typename Neighbours>
bool peel(int32_t n, PassWork &w, Poll &poll, Neighbours &&neighbours) {
    int32_t *degree = w.degree, *position = w.position, *sorted = w.sorted, *bucket = w.bucket;
    const int64_t *start = w.predStart;
    const int32_t *groups = w.preds;
    for (int32_t i = 0; i < n; ++i) {
        if (i % kCheckEvery == 0 && poll.now()) return false;
        if (groups != nullptr) {
            if (i + kStartsAhead < n) __builtin_prefetch(start + sorted[i + kStartsAhead]);
            if (i + kGroupsAhead < n) __builtin_prefetch(groups + start[sorted[i + kGroupsAhead]]);
        }
        const int32_t v = sorted[i];
        const int32_t dv = degree[v];
        uint64_t visited = 1;
        neighbours(v, [&](int32_t u) {
            ++visited;
            const int32_t du = degree[u];
            if (du <= dv) return;
            const int32_t pu = position[u];
            const int32_t pw = bucket[du];
            const int32_t x = sorted[pw];
            if (u != x) {
                position[u] = pw;
                sorted[pu] = x;
                position[x] = pu;
                sorted[pw] = u;
            }
            ++bucket[du];
            degree[u] = du - 1;
        });
        if (poll.due(visited)) return false;
    }
    return true;
}

uint32_t runPass(Graph *graph, CoreOptions *o, CoreResult *r, RunTimer *timer, Pass pass) {
    if (graph == nullptr || o == nullptr || o->env == nullptr || r == nullptr) return ZT_E_INVALID;
    Environment *env = o->env;
    const int32_t n = r->nodeCount < Graph_NodeCount(graph) ? r->nodeCount : Graph_NodeCount(graph);
    const uint64_t slots = static_cast<uint64_t>(n > 0 ? n : 1);
    const bool undirected = Graph_Direction(graph) == ZT_UNDIRECTED;
    PassWork w{env};
    Poll poll(kPhaseEvery, StopReading{o, r, timer});
    w.degree = workArray<int32_t>(env, slots, true, poll);
    w.position = workArray<int32_t>(env, slots, true, poll);
    w.sorted = workArray<int32_t>(env, slots, true, poll);
    if (w.degree == nullptr || w.position == nullptr || w.sorted == nullptr) return noMemory(env);

    int32_t *degree = w.degree;
    const Group group =
        undirected ? Group::BothEnds : (pass == Pass::Out ? Group::ByHead : Group::ByTail);
    // The directed degrees come with the neighbour groups; without room for
    // the groups, from a walk over the links.
    const uint32_t built = buildGroups(graph, n, group, w, poll);
    if (built == ZT_E_INVALID) return built;
    if (poll.stopped()) return ZT_OK;
    const bool grouped = built == ZT_OK;
    if (!grouped) {
        // Predecessors come only from the groups; the other passes can walk
        // the adjacency arrays instead.
        if (pass == Pass::Out && !undirected) return noMemory(env);
        poolFree(env, w.predStart);
        poolFree(env, w.preds);
        w.predStart = nullptr;
        w.preds = nullptr;
    }
    if (undirected) {
        for (int32_t v = 0; v < n; ++v) {
            if (poll.due()) return ZT_OK;
            const GraphNode *node = Graph_GetNode(graph, v);
            degree[v] = node != nullptr ? GraphNode_Entries(node) : 0;
            if (degree[v] < 0) return ZT_E_INVALID;
        }
    } else if (!grouped) {
        const bool whole = forEachLink(graph, poll, [&](int32_t t, int32_t h) {
            const int32_t end = pass == Pass::Out ? t : h;
            if (end >= 0 && end < n) ++degree[end];
        });
        if (!whole) return ZT_E_INVALID;
        if (poll.stopped()) return ZT_OK;
    }
    int32_t maxDegree = 0;
    for (int32_t v = 0; v < n; ++v)
        if (degree[v] > maxDegree) maxDegree = degree[v];

    if (poll.now()) return ZT_OK;

    w.bucket = allocArray<int32_t>(env, static_cast<uint64_t>(maxDegree) + 1, true);
    if (w.bucket == nullptr) return noMemory(env);
    int32_t *bucket = w.bucket;
    for (int32_t v = 0; v < n; ++v) ++bucket[degree[v]];
    for (int32_t d = 0, start = 0; d <= maxDegree; ++d) {
        const int32_t c = bucket[d];
        bucket[d] = start;
        start += c;
    }
    for (int32_t v = 0; v < n; ++v) {
        w.position[v] = bucket[degree[v]];
        w.sorted[w.position[v]] = v;
        ++bucket[degree[v]];
    }
    for (int32_t d = maxDegree; d >= 1; --d) bucket[d] = bucket[d - 1];
    bucket[0] = 0;

    bool normal;
    bool faulty = false;  // a node whose degree its adjacency array cannot hold
    if (w.preds != nullptr) {
        const int64_t *start = w.predStart;
        const int32_t *preds = w.preds;
        normal = peel(n, w, poll, [&](int32_t v, auto &&f) {
            for (int64_t k = start[v]; k < start[v + 1]; ++k) f(preds[k]);
        });
    } else {
        normal = peel(n, w, poll, [&](int32_t v, auto &&f) {
            const GraphNode *node = Graph_GetNode(graph, v);
            const int32_t count = GraphNode_Entries(node);
            faulty = faulty || count < 0;
            GraphLink *const *adjacency = node->adjacency;
            for (int32_t k = 0; k < count; ++k) {
                const GraphLink *link = adjacency[k];
                if (!undirected && link->tail != node) continue;
                const int32_t u = Graph_NodeIndex(graph, GraphLink_OtherEnd(link, node));
                if (u >= 0 && u < n) f(u);
            }
        });
    }
    if (faulty) return ZT_E_INVALID;
    if (!normal) return ZT_OK;

    int32_t largest = 0;
    for (int32_t v = 0; v < n; ++v)
        if (degree[v] > largest) largest = degree[v];
    if (pass == Pass::Out) {
        r->outCores = degree;
        r->maxOut = largest;
    } else {
        r->inCores = degree;
        r->maxIn = largest;
    }
    w.degree = nullptr;
    r->status = ZT_CORES_STATUS_DONE;
    return ZT_OK;
}

}  // namespace

// ---- options ------------------------------------------------------------------------------

// A null Environment is refused; a refused allocation is also reported to
// the journal.
constexpr OptionsRules kCoreOptionsRules{OptionsEnvCheck::NotNull, OptionsNoMemory::Report};

CoreOptions *CoreOptions_Create(Environment *env, uint32_t *status) noexcept {
    return optionsCreate<CoreOptions>(env, status, setDefaults, kCoreOptionsRules);
}

void CoreOptions_Reset(CoreOptions *options) noexcept {
    if (options != nullptr) setDefaults(options);
}

uint32_t CoreOptions_GetInt(const CoreOptions *options, uint32_t id, int32_t *value) noexcept {
    return optionsGet(options, id, value, intField);
}

uint32_t CoreOptions_SetInt(CoreOptions *options, uint32_t id, int32_t value) noexcept {
    return optionsSet(options, id, value, intField);
}

uint32_t CoreOptions_GetDouble(const CoreOptions *options, uint32_t id, double *value) noexcept {
    return optionsGet(options, id, value, doubleField);
}

uint32_t CoreOptions_SetDouble(CoreOptions *options, uint32_t id, double value) noexcept {
    return optionsSet(options, id, value, doubleField);
}

// ---- solve --------------------------------------------------------------------------------

uint32_t GraphCore_PeelInDegree(Graph *graph, CoreOptions *options, CoreResult *result,
                                RunTimer *timer) noexcept {
    return runPass(graph, options, result, timer, Pass::In);
}

uint32_t GraphCore_PeelReversed(Graph *graph, CoreOptions *options, CoreResult *result,
                                RunTimer *timer) noexcept {
    return runPass(graph, options, result, timer, Pass::Out);
}

CoreResult *GraphCore_Solve(Graph *graph, CoreOptions *options, uint32_t *status) noexcept {
    if (options == nullptr || options->env == nullptr || graph == nullptr) {
        setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    Environment *env = options->env;
    const int32_t logLevel = options->logLevel;
    if (logWrites(logLevel, kLogSummary)) report<0x82fff399u>(env, ZT_SEV_NOTE);
    uint32_t st = ZT_OK;
    CoreResult *result = nullptr;
    RunTimer *timer = RunTimer_Create(env, &st);
    if (timer == nullptr) {
        st = ZT_E_NOMEM;
    } else {
        RunTimer_Start(timer);
        result = static_cast<CoreResult *>(ztg::poolAlloc(env, sizeof(CoreResult), true));
        if (result == nullptr) st = noMemory(env);
    }
    if (result != nullptr) {
        result->env = env;
        result->nodeCount = Graph_NodeCount(graph);
        result->status = ZT_STATUS_NOT_SOLVED;
        const int32_t mode = options->mode;
        const bool undirected = Graph_Direction(graph) == ZT_UNDIRECTED;
        if ((undirected && mode != kCoreModeOut) || mode < kCoreModeIn || mode > kCoreModeBoth) {
            result->status = ZT_CORES_STATUS_REFUSED;
            report<0x82fff39bu>(env, ZT_SEV_ERROR);
        } else {
            if (mode == kCoreModeIn || mode == kCoreModeBoth)
                st = GraphCore_PeelInDegree(graph, options, result, timer);
            if ((mode == kCoreModeOut || mode == kCoreModeBoth) && st == ZT_OK &&
                (mode == kCoreModeOut || result->status == ZT_CORES_STATUS_DONE))
                st = GraphCore_PeelReversed(graph, options, result, timer);
        }
        result->cpuSeconds = RunTimer_CpuSeconds(timer);
        result->realSeconds = RunTimer_RealSeconds(timer);
        if (logWrites(logLevel, kLogSummary))
            report<0x82fff39au>(env, ZT_SEV_NOTE, result->realSeconds, result->cpuSeconds);
        if (st != ZT_OK) result->status = ZT_CORES_STATUS_REFUSED;
    }
    reportSummaryEnd(env, logLevel);
    RunTimer_Destroy(timer);
    setStatus(status, st);
    return result;
}

// ---- results ------------------------------------------------------------------------------

uint32_t CoreResult_Destroy(CoreResult *result) noexcept {
    if (result == nullptr) return ZT_OK;
    if (result->env == nullptr) return ZT_E_INVALID;
    poolFree(result->env, result->outCores);
    poolFree(result->env, result->inCores);
    poolFree(result->env, result);
    return ZT_OK;
}

uint32_t CoreResult_GetInt(const CoreResult *result, uint32_t id, int32_t *value) noexcept {
    if (result == nullptr || value == nullptr) return ZT_E_INVALID;
    switch (id) {
    case ZT_RES_STATUS: *value = result->status; return ZT_OK;
    case ZT_RES_COUNT1: *value = result->maxOut; return ZT_OK;
    case ZT_RES_COUNT2: *value = result->maxIn; return ZT_OK;
    default: return ZT_E_INVALID;
    }
}

uint32_t CoreResult_GetDouble(const CoreResult *result, uint32_t id, double *value) noexcept {
    if (result == nullptr || value == nullptr) return ZT_E_INVALID;
    if (id == ZT_RES_CPU_SECONDS) *value = result->cpuSeconds;
    else if (id == ZT_RES_REAL_SECONDS) *value = result->realSeconds;
    else return ZT_E_INVALID;
    return ZT_OK;
}

namespace {
const int32_t *coresOf(const CoreResult *r, uint32_t id) {
    return id == ZT_CORES_RES_OUT ? r->outCores : r->inCores;
}
}  // namespace

uint64_t CoreResult_GetCount(const CoreResult *result, uint32_t id, uint32_t *status) noexcept {
    if (result == nullptr || (id != ZT_CORES_RES_OUT && id != ZT_CORES_RES_IN)) {
        setStatus(status, ZT_E_INVALID);
        return 0;
    }
    setStatus(status, ZT_OK);
    return coresOf(result, id) != nullptr ? static_cast<uint64_t>(result->nodeCount) : 0;
}

uint32_t CoreResult_GetIntArray(const CoreResult *result, uint32_t id, uint64_t capacity,
                                int32_t *buffer) noexcept {
    if (result == nullptr || (id != ZT_CORES_RES_OUT && id != ZT_CORES_RES_IN)) return ZT_E_INVALID;
    const int32_t *cores = coresOf(result, id);
    const uint64_t n = static_cast<uint64_t>(result->nodeCount > 0 ? result->nodeCount : 0);
    if (cores == nullptr || capacity < n || (n > 0 && buffer == nullptr)) return ZT_E_INVALID;
    for (uint64_t i = 0; i < n; ++i) buffer[i] = cores[i];
    return ZT_OK;
}

// ---- the kind's row -----------------------------------------------------------------------

namespace {

constexpr KindOps makeRow() {
    KindOps row{};
    row.optionsCreate = RowOp<CoreOptions_Create>{};
    row.optionsReset = RowOp<CoreOptions_Reset>{};
    row.optionsFree = Options_FreeChecked;
    row.getInt = RowOp<CoreOptions_GetInt>{};
    row.setInt = RowOp<CoreOptions_SetInt>{};
    row.getDouble = RowOp<CoreOptions_GetDouble>{};
    row.setDouble = RowOp<CoreOptions_SetDouble>{};
    row.solve = RowOp<GraphCore_Solve>{};
    row.resultFree = RowOp<CoreResult_Destroy>{};
    row.getIntResult = RowOp<CoreResult_GetInt>{};
    row.getDoubleResult = RowOp<CoreResult_GetDouble>{};
    row.getCount = RowOp<CoreResult_GetCount>{};
    row.getIntArray = RowOp<CoreResult_GetIntArray>{};
    return row;
}

}  // namespace

extern const KindOps kCoreKindOps;
constexpr KindOps kCoreKindOps = makeRow();

}  // namespace zt
