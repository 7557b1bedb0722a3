// Cycle enumeration: Johnson's circuit search over every start node, the job
// of the worker thread that GraphCycle_RunWorker (cycle_solve.cpp) starts.
//
// The circuit search and the unblocking run on explicit stacks, so no cycle
// length can overflow the worker's stack.  Each start node s searches only
// the strongly connected part of the nodes of index s or more that holds s:
// a node outside it can reach s only through nodes below s, so the classic
// search would visit it once, block it and never unblock it, finding
// nothing.  Leaving such nodes out changes neither the cycles found nor
// their order; it only drops the work on parts without cycles (a graph
// without cycles is searched in linear time).  The parts are kept as a
// partition of the remaining nodes, each part named by its smallest node;
// after the search of s only the part of s is split again, by Tarjan's
// method on the part without s (on an undirected graph the parts are those
// joined by two separate paths: what lies behind a bridge can only take the
// search back over the bridge).  The per-start reset touches only the nodes
// the last start entered.
//
// On an undirected graph a cycle is kept unless its reversal was kept
// before.  A reversal starts at the same node, so only the cycles kept since
// the current start can match: they sit in a hash set, cleared per start,
// keyed by a polynomial hash that the path stack keeps up to date in both
// reading directions, so a lookup costs one probe and, on a match, one exact
// comparison.  Without a callback and without link sums the lookup is not
// needed at all: from s the search explores its neighbours in ascending
// order and finds every cycle through s, so the reversal of s, a, ..., z was
// kept before exactly when z < a.
//
// A part of at most 64 nodes is searched on bit masks instead of entries,
// with the same steps and the same cycles in the same order.
//
// A maximum length below the size of the part of s bounds the search
// itself: a path is never extended past it, and instead of a blocked flag
// each node carries a lock, the length from which a path through it can no
// longer close a cycle short enough (the bounded variant of the circuit
// search, with lock levels in place of blocking).  A node left without a
// cycle keeps the length it was reached by as its lock; a node that closed
// one at r links relaxes its lock to the maximum - r + 1, and so, a link
// further each, do the nodes of its B-list off the path.  The search meets
// the same paths in the same order as the unbounded one, only without the
// long ones, so it keeps the same cycles in the same order, at a cost that
// follows the short cycles rather than all of them.
//
// The clock is read at every thousandth circuit step of the job as a whole
// (a start whose part is a lone node costs one step), so that a graph of
// many such starts does not pay a clock reading per start.  The set-up (the
// followed adjacency) and the splits into parts have no circuit steps: they
// read the stop flag and the clock through a poll spaced by their work.
#include <algorithm>
#include <bit>
#include <cstring>

#include "algorithms/cycles.h"
#include "frame/run_timer.h"
#include "frame/stop_poll.h"
#include "frame/worker_threads.h"
#include "graph/adjacency_copy.h"
#include "graph/graph.h"
#include "graph/graph_mem.h"

namespace zt {

using ztg::allocArray;
using ztg::poolFree;

// Per-node state of the all-cycles search, made with the result.
struct CycleWork {
    int32_t n;
    uint8_t *blocked;
    uint8_t *touchedFlag;
    int32_t *touched;  // nodes entered since the last reset
    int32_t touchedCount;
    int64_t *bHead;   // per node: first entry of its B-list (an adjacency position), or -1
    int32_t *path;    // the path stack, one node per depth
    int64_t *pos;     // per depth: the next adjacency position to try
    uint8_t *closed;  // per depth: a cycle was closed below this level
    int32_t *unblockStack;
    // The partition into strongly connected parts, each named by its least node.
    int32_t *part;  // the members of every part, each part a contiguous range
    int32_t *cls;   // the part of each node; -1 once the node was a start
    int32_t *lo;    // per part name: its range in part
    int32_t *hi;
    // Tarjan's method on one part.
    int32_t *tIndex;  // -1 outside a run
    int32_t *tLow;
    uint8_t *tOnStack;
    int32_t *tStack;
    int32_t *tCall;
    int64_t *tPos;
    GraphLink **tEntered;  // undirected: the link by which the run entered each node
    int32_t *tOut;         // the members of the parts found, part after part
    int32_t *tEnds;        // the end in tOut of each part found
    int32_t *bit;          // per node of a small part: its bit in the part's masks
    // The search bounded by a maximum length, made when one is set.
    int32_t *lock;      // per node: the fewest links a path from s may have reached it by
                        // to be extended through it (below it, an extension can close a
                        // short enough cycle)
    int32_t *reach;     // per depth: the fewest links back to s found below, or kNoReach
    int64_t *relaxPos;  // per level of a relaxation: the next B-list entry to follow
    // The followed adjacency, made on the worker: node v's entries are
    // adj.first[v] to adj.first[v + 1] - 1, in adjacency order, with the
    // links (adj.link) on an undirected graph and for link sums.
    ztg::AdjacencyCopy adj;
    int64_t *firstAtStart;  // per node: its first entry to a node of index s or more
    bool sorted;            // every node's entries ascend (the store keeps them so)
    bool simple;            // no node has two entries in a row to one node
    int32_t *from;          // per entry: the node whose entry it is
    int64_t *bNext;         // per entry: the next entry of the same B-list
    uint8_t *inB;           // per entry: its tail is in its head's B-list through it
    // Undirected graphs: hashes of the path read forwards and backwards, per
    // depth, and the set of the cycles kept since the current start.
    uint64_t *forward;
    uint64_t *backward;
    uint64_t *power;  // B^d and B^-d, for d up to n
    uint64_t *inversePower;
    struct Kept {
        uint64_t key;
        int64_t cycle;
        uint32_t generation;  // the start that kept it; 0 empty
        uint32_t reserved;
    } * kept;
    uint64_t keptCapacity;  // a power of two
    uint64_t keptCount;
    uint32_t generation;
};

void CycleWork_Destroy(Environment *env, CycleWork *w) noexcept {
    if (w == nullptr) return;
    void *arrays[] = {w->blocked, w->touchedFlag, w->touched,      w->bHead,    w->path,
                      w->pos,     w->closed,      w->unblockStack, w->part,     w->cls,
                      w->lo,      w->hi,          w->tIndex,       w->tLow,     w->tOnStack,
                      w->tStack,  w->tCall,       w->tPos,         w->tEntered, w->tOut,
                      w->tEnds,   w->bit,         w->firstAtStart, w->from,     w->bNext,
                      w->inB,     w->forward,     w->backward,     w->power,    w->inversePower,
                      w->kept,    w->lock,        w->reach,        w->relaxPos};
    for (void *a : arrays) poolFree(env, a);
    ztg::AdjacencyCopy_Free(&w->adj);
    poolFree(env, w);
}

bool GraphCycle_NodeSumsBound(Graph *graph, const CycleOptions *options) noexcept {
    return Graph_HasNodeAttr(graph, ZT_NATTR_WEIGHT) != 0 &&
           (!IsMissing(options->minNodeSum) || !IsMissing(options->maxNodeSum));
}

bool GraphCycle_LinkSumsBound(Graph *graph, const CycleOptions *options) noexcept {
    return Graph_HasLinkAttr(graph, ZT_LATTR_WEIGHT) != 0 &&
           (!IsMissing(options->minLinkSum) || !IsMissing(options->maxLinkSum));
}

namespace {

constexpr double kLargestDouble = 1.7976931348623157e308;
constexpr double kWindowSlack = 1e-14;
constexpr uint64_t kTimeCheckEvery = 1000;
// The set-up and the splits read their stop once per this many units of
// work: a node or an entry read, a miss in the caches each, counts
// kMissUnits.  The readings come some milliseconds apart.
constexpr uint64_t kPhaseEvery = uint64_t{1} << 19;
constexpr uint64_t kMissUnits = 8;
// Tight loops hand the poll their steps this many at a time, counted in a
// register of their own meanwhile.
constexpr uint32_t kPollBatch = 1024;
// The base of the path hashes (odd, so that it has an inverse modulo 2^64).
constexpr uint64_t kHashBase = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kFirstKeptCapacity = 1024;
constexpr int32_t kNoReach = 2147483647;
// Path entries copied at a time into the store.
constexpr int32_t kCopyBlock = 8;
uint64_t inverseOf(uint64_t odd) {
    uint64_t x = odd;  // Newton's iteration doubles the correct low bits each step
    for (int i = 0; i < 6; ++i) x *= 2 - odd * x;
    return x;
}

uint64_t slotOf(uint64_t key, uint64_t capacity) {
    key ^= key >> 31;
    key *= 0xBF58476D1CE4E5B9ull;
    key ^= key >> 29;
    return key & (capacity - 1);
}

// The window of a pair of weight-sum bounds; unset bounds open it.
struct Window {
    double low = -kLargestDouble;
    double high = kLargestDouble;
    bool holds(double v) const { return v >= low && v <= high; }
};
Window windowOf(double minimum, double maximum) {
    Window w;
    w.low = IsMissing(minimum) ? -kLargestDouble : minimum - kWindowSlack;
    w.high = IsMissing(maximum) ? kLargestDouble : maximum + kWindowSlack;
    return w;
}

template <typename T>
bool make(Environment *env, T *&array, uint64_t count, bool zero = false) {
    array = allocArray<T>(env, count, zero);
    return array != nullptr;
}

}  // namespace

CycleWork *CycleWork_Create(Environment *env, int32_t n, bool undirected) noexcept {
    auto *w = static_cast<CycleWork *>(ztg::poolAlloc(env, sizeof(CycleWork), true));
    if (w == nullptr) return nullptr;
    w->n = n;
    const uint64_t m = static_cast<uint64_t>(n > 0 ? n : 1);
    const bool ok = make(env, w->blocked, m, true) && make(env, w->touchedFlag, m, true) &&
                    make(env, w->touched, m) && make(env, w->bHead, m) &&
                    make(env, w->path, m + kCopyBlock) && make(env, w->pos, m) &&
                    make(env, w->closed, m) && make(env, w->unblockStack, m) &&
                    make(env, w->part, m) && make(env, w->cls, m, true) && make(env, w->lo, m) &&
                    make(env, w->hi, m) && make(env, w->tIndex, m) && make(env, w->tLow, m) &&
                    make(env, w->tOnStack, m, true) && make(env, w->tStack, m) &&
                    make(env, w->tCall, m) && make(env, w->tPos, m) && make(env, w->tEntered, m) &&
                    make(env, w->tOut, m) && make(env, w->tEnds, m) && make(env, w->bit, m);
    const bool hashes =
        !undirected ||
        (make(env, w->forward, m) && make(env, w->backward, m) && make(env, w->power, m + 1) &&
         make(env, w->inversePower, m + 1) && make(env, w->kept, kFirstKeptCapacity, true));
    if (!ok || !hashes) {
        CycleWork_Destroy(env, w);
        return nullptr;
    }
    if (undirected) {
        w->keptCapacity = kFirstKeptCapacity;
        const uint64_t inverse = inverseOf(kHashBase);
        w->power[0] = w->inversePower[0] = 1;
        for (uint64_t d = 1; d <= m; ++d) {
            w->power[d] = w->power[d - 1] * kHashBase;
            w->inversePower[d] = w->inversePower[d - 1] * inverse;
        }
    }
    for (int32_t v = 0; v < n; ++v) {
        w->bHead[v] = -1;
        w->tIndex[v] = -1;
        w->part[v] = v;
    }
    return w;
}

namespace {

// The circuit context: the search of one job, start after start.
struct CircuitContext {
    Graph *graph;
    CycleResult *result;
    const CycleOptions *options;
    RunTimer *timer;
    WorkerContext *context;
    CycleWork *w;
    Environment *env;
    int32_t n;
    int32_t direction;
    int32_t s = 0;
    bool nodeSums = false;
    bool linkSums = false;
    bool hashing = false;  // undirected, and the kept set decides on reversals
    // The path in bytes, eight to a word, while a small part is searched on
    // masks and its cycles go to a store in bytes; null otherwise.
    uint64_t *pathWords = nullptr;
    bool selfLoopKept = false;  // without the set: a cycle of one link was kept since this start
    Window nodeWindow;
    Window linkWindow;
    uint64_t untilClock = 0;  // circuit steps of the job until the next look at the clock
    // Whether the time limit can end the search: no reading of the clock
    // exceeds the largest double, and a CPU clock may cost a system call.
    bool timeBound = true;
    // The maximum length while it bounds the search (it is below the number
    // of nodes), else 0; the locks are made for it.
    int32_t bound = 0;
    uint32_t status = ZT_OK;
    int32_t stop = 0;  // 4 to 8

    // The stop of the phases without circuit steps.
    struct PhaseReading {
        CircuitContext *search;
        bool operator()() const { return search->phaseStopped(); }
    };
    StopPoll<PhaseReading> poll{kPhaseEvery, PhaseReading{this}};

    int32_t unlocked() const { return bound + 1; }

    bool ended() const { return status != ZT_OK || stop != 0; }
    int32_t found(int32_t some, int32_t none) const { return result->cycleCount > 0 ? some : none; }

    // The followed adjacency: every entry on an undirected graph, only the
    // links that leave the node on a directed one (direction 1 or 2).
    uint32_t buildAdjacency() {
        // The copy keeps at most a node's degree of entries, none of a
        // caller's node whose degree is below zero.
        int64_t total = 0;
        for (int32_t v = 0; v < n; ++v) {
            total += std::max(GraphNode_Degree(Graph_GetNode(graph, v)), 0);
            if (static_cast<uint32_t>(v) % kPollBatch == kPollBatch - 1 &&
                poll.due(kMissUnits * kPollBatch))
                return ZT_OK;
        }
        const uint64_t e = static_cast<uint64_t>(total > 0 ? total : 1);
        const uint32_t payload = linkSums || direction == ZT_UNDIRECTED ? ztg::kAdjacencyLink : 0u;
        w->adj.env = env;
        if (!ztg::AdjacencyCopy_Reserve(&w->adj, n, static_cast<int64_t>(e), payload) ||
            !make(env, w->firstAtStart, static_cast<uint64_t>(n) + 1) || !make(env, w->from, e) ||
            !make(env, w->bNext, e) || !make(env, w->inB, e, true))
            return ZT_E_NOMEM;
        // Flags of the entries: one below the entry before it of its node,
        // one to the same end.  A node's first entry counts the node's work
        // for the poll; a stop refuses the copy once that node is done.
        constexpr uint32_t kUnsorted = 1u, kRepeated = 2u;
        int32_t *from = w->from;
        StopPoll<PhaseReading> &stopPoll = poll;
        constexpr ztg::AdjacencyRules kFollowed{.skipMissingNodes = true};
        const ztg::AdjacencyFilled filled = ztg::AdjacencyCopy_Fill<kFollowed>(
            graph, &w->adj, payload,
            [from, &stopPoll](ztg::AdjacencyCopy &c, const ztg::AdjacencyEntry &x) {
                from[x.at] = x.from;
                if (x.slot == 0) {
                    const GraphNode *u = x.fromTail ? x.link->tail : x.link->head;
                    const auto entries = static_cast<uint64_t>(GraphNode_Entries(u));
                    if (stopPoll.due(kMissUnits * (entries + 1))) return ztg::kAdjacencyRefuse;
                }
                if (!x.kept || x.at == c.first[x.from]) return 0u;
                const int32_t before = c.to[x.at - 1];
                return (x.other < before ? kUnsorted : 0u) | (x.other == before ? kRepeated : 0u);
            });
        if (poll.stopped()) return ZT_OK;
        if (filled.status != ZT_OK) return filled.status;
        std::memcpy(w->firstAtStart, w->adj.first, sizeof(int64_t) * (static_cast<size_t>(n) + 1));
        w->sorted = (filled.flags & kUnsorted) == 0;
        w->simple = (filled.flags & kRepeated) == 0;
        return ZT_OK;
    }

    // ---- strongly connected parts
    // Splits the members part[a] to part[b - 1], all in the part named label,
    // into the strongly connected parts of what they span without removed.
    // On an undirected graph the parts are those joined by two separate
    // paths (the run never goes back over the link it came by, so a bridge
    // splits): a node behind a bridge can meet s only through the bridge's
    // near end, already on the path, and at best close a cycle of two nodes,
    // which is never kept.
    void refine(int32_t a, int32_t b, int32_t label, int32_t removed) {
        const bool undirected = direction == ZT_UNDIRECTED;
        int32_t counter = 0, outCount = 0, parts = 0, top = -1;
        uint32_t steps = 0;  // since the poll last counted them
        auto allowed = [&](int32_t x) { return x != removed && w->cls[x] == label; };
        for (int32_t i = a; i < b; ++i) {
            const int32_t root = w->part[i];
            if (root == removed || w->tIndex[root] != -1) continue;
            int32_t call = 0;
            w->tCall[call++] = root;
            w->tIndex[root] = w->tLow[root] = counter++;
            w->tStack[++top] = root;
            w->tOnStack[root] = 1;
            w->tPos[root] = w->adj.first[root];
            w->tEntered[root] = nullptr;
            while (call > 0) {
                if (++steps == kPollBatch) {
                    steps = 0;
                    if (poll.due(kMissUnits * kPollBatch)) return;
                }
                const int32_t v = w->tCall[call - 1];
                if (w->tPos[v] < w->adj.first[v + 1]) {
                    const int64_t e = w->tPos[v]++;
                    const int32_t x = w->adj.to[e];
                    if (!allowed(x)) continue;
                    if (undirected && w->adj.link[e] == w->tEntered[v]) continue;
                    if (w->tIndex[x] == -1) {
                        w->tIndex[x] = w->tLow[x] = counter++;
                        w->tStack[++top] = x;
                        w->tOnStack[x] = 1;
                        w->tPos[x] = w->adj.first[x];
                        if (undirected) w->tEntered[x] = w->adj.link[e];
                        w->tCall[call++] = x;
                    } else if (w->tOnStack[x] != 0 && w->tIndex[x] < w->tLow[v]) {
                        w->tLow[v] = w->tIndex[x];
                    }
                    continue;
                }
                --call;
                if (call > 0) {
                    const int32_t u = w->tCall[call - 1];
                    if (w->tLow[v] < w->tLow[u]) w->tLow[u] = w->tLow[v];
                }
                if (w->tLow[v] == w->tIndex[v]) {
                    int32_t x;
                    do {
                        x = w->tStack[top--];
                        w->tOnStack[x] = 0;
                        w->tOut[outCount++] = x;
                    } while (x != v);
                    w->tEnds[parts++] = outCount;
                }
            }
        }
        // Lay the parts out where the old one was and name each by its least node.
        int32_t place = a, begin = 0;
        for (int32_t p = 0; p < parts; ++p) {
            const int32_t end = w->tEnds[p];
            int32_t least = w->tOut[begin];
            for (int32_t i = begin + 1; i < end; ++i)
                if (w->tOut[i] < least) least = w->tOut[i];
            w->lo[least] = place;
            for (int32_t i = begin; i < end; ++i) {
                const int32_t x = w->tOut[i];
                w->part[place++] = x;
                w->cls[x] = least;
                w->tIndex[x] = -1;
            }
            w->hi[least] = place;
            begin = end;
        }
    }

    // ---- the circuit search
    void touch(int32_t v) {
        if (w->touchedFlag[v] == 0) {
            w->touchedFlag[v] = 1;
            w->touched[w->touchedCount++] = v;
        }
    }

    // Clears the blocked flags and B-lists of every node the last start entered.
    void resetTouched() {
        for (int32_t i = 0; i < w->touchedCount; ++i) {
            const int32_t v = w->touched[i];
            w->blocked[v] = 0;
            w->touchedFlag[v] = 0;
            for (int64_t e = w->bHead[v]; e != -1; e = w->bNext[e]) w->inB[e] = 0;
            w->bHead[v] = -1;
            if (bound > 0) w->lock[v] = unlocked();
        }
        w->touchedCount = 0;
    }

    bool pastTimeLimit() {
        const double seconds =
            options->timeMeasure == 0 ? RunTimer_CpuSeconds(timer) : RunTimer_RealSeconds(timer);
        return seconds > options->timeLimit;
    }

    // The stop flag is set: by the waiting caller's interrupt check, or by
    // the caller's own reading of the time limit, which then is the reason.
    void stopAsked() {
        if (timeBound && pastTimeLimit())
            stop = found(ZT_CYCLES_STATUS_TIME_LIMIT_FOUND, ZT_CYCLES_STATUS_TIME_LIMIT_NONE);
        else stop = found(ZT_CYCLES_STATUS_STOPPED_FOUND, ZT_CYCLES_STATUS_STOPPED_NONE);
    }

    // The stop of a phase without circuit steps: the stop flag, then the
    // time limit.  True when the search is to stop.
    bool phaseStopped() {
        if (WorkerStop_IsSet(context)) {
            stopAsked();
            return true;
        }
        if (timeBound && pastTimeLimit()) {
            stop = found(ZT_CYCLES_STATUS_TIME_LIMIT_FOUND, ZT_CYCLES_STATUS_TIME_LIMIT_NONE);
            return true;
        }
        return false;
    }

    // The checks of a circuit step; false when the search is to stop.
    bool stepChecks() {
        if (WorkerStop_IsSet(context)) {
            stopAsked();
            return false;
        }
        if (timeBound) {
            if (untilClock == 0) {
                untilClock = kTimeCheckEvery;
                if (pastTimeLimit()) {
                    stop =
                        found(ZT_CYCLES_STATUS_TIME_LIMIT_FOUND, ZT_CYCLES_STATUS_TIME_LIMIT_NONE);
                    return false;
                }
            }
            --untilClock;
        }
        if (static_cast<int64_t>(result->cycleCount) >= options->countLimit) {
            stop = ZT_CYCLES_STATUS_COUNT_LIMIT;
            return false;
        }
        return true;
    }

    // The first entry of v that may lead to a node of index s or more: the
    // entries ascend, and s only grows, so each entry is passed over once
    // in the whole job.
    int64_t firstEntry(int32_t v) {
        if (!w->sorted) return w->adj.first[v];
        int64_t e = w->firstAtStart[v];
        const int64_t end = w->adj.first[v + 1];
        while (e < end && w->adj.to[e] < s) ++e;
        w->firstAtStart[v] = e;
        return e;
    }

    void enter(int32_t v, int32_t depth) {
        w->path[depth] = v;
        w->pos[depth] = firstEntry(v);
        w->closed[depth] = 0;
        w->blocked[v] = 1;
        touch(v);
        if (hashing) {
            // Node v counts as v + 1, so that node 0 weighs in too.
            const uint64_t x = static_cast<uint64_t>(v) + 1;
            w->forward[depth] = (depth > 0 ? w->forward[depth - 1] : 0) + x * w->power[depth];
            w->backward[depth] =
                depth > 0 ? w->backward[depth - 1] + x * w->inversePower[depth] : 0;
        }
    }

    // Whether the reversal of the k-node path (s, then the path from its
    // last node back to its second) was kept since this start began.
    bool reversalKept(int32_t k) const {
        const int32_t *path = w->path;
        const uint64_t key = (static_cast<uint64_t>(s) + 1) + w->power[k] * w->backward[k - 1];
        for (uint64_t i = slotOf(key, w->keptCapacity);; i = (i + 1) & (w->keptCapacity - 1)) {
            const CycleWork::Kept &slot = w->kept[i];
            if (slot.generation != w->generation) return false;
            if (slot.key != key) continue;
            const int64_t at = result->offsets[slot.cycle];
            if (result->offsets[slot.cycle + 1] - at != k + 1) continue;
            const int32_t *c = result->entries + at;
            bool same = c[0] == s;
            for (int32_t j = 1; same && j < k; ++j) same = c[j] == path[k - j];
            if (same) return true;
        }
    }

    // Puts a cycle kept now into the set, under the hash of its first k nodes.
    uint32_t rememberKept(uint64_t key, int64_t cycle) {
        if (2 * (w->keptCount + 1) > w->keptCapacity) {
            const uint64_t capacity = 2 * w->keptCapacity;
            auto *grown = allocArray<CycleWork::Kept>(env, capacity, true);
            if (grown == nullptr) return ZT_E_NOMEM;
            for (uint64_t i = 0; i < w->keptCapacity; ++i) {
                const CycleWork::Kept &slot = w->kept[i];
                if (slot.generation != w->generation) continue;
                uint64_t j = slotOf(slot.key, capacity);
                while (grown[j].generation == w->generation) j = (j + 1) & (capacity - 1);
                grown[j] = slot;
            }
            poolFree(env, w->kept);
            w->kept = grown;
            w->keptCapacity = capacity;
        }
        uint64_t i = slotOf(key, w->keptCapacity);
        while (w->kept[i].generation == w->generation) i = (i + 1) & (w->keptCapacity - 1);
        w->kept[i] = CycleWork::Kept{key, cycle, w->generation, 0};
        ++w->keptCount;
        return ZT_OK;
    }

    // A new start: the set of kept cycles empties at once.
    void newGeneration() {
        if (!hashing) return;
        w->keptCount = 0;
        if (++w->generation == 0) {  // wrapped: clear the old marks
            std::memset(w->kept, 0, sizeof(CycleWork::Kept) * w->keptCapacity);
            w->generation = 1;
        }
    }

    void GraphCycle_Unblock(int32_t u) {
        int32_t top = 0;
        w->unblockStack[0] = u;
        w->blocked[u] = 0;
        while (top >= 0) {
            const int32_t x = w->unblockStack[top];
            const int64_t e = w->bHead[x];
            if (e == -1) {
                --top;
                continue;
            }
            w->bHead[x] = w->bNext[e];
            w->inB[e] = 0;
            const int32_t y = w->from[e];
            if (w->blocked[y] != 0) {
                w->blocked[y] = 0;
                w->unblockStack[++top] = y;
            }
        }
    }

    // Keeps the cycle on the path (k nodes) in bytes; 1 kept, 0 not.  From
    // the path's words, a word at a time (the store makes room for a word
    // more than the cycle); otherwise entry by entry, since the deepest
    // entries were written just before and a wide load over such narrow
    // stores waits for them to reach the cache.
    inline __attribute__((always_inline)) int32_t storeBytes(int32_t k) {
        const int32_t count = k + 1;
        constexpr int32_t kWord = 8;
        if (!CycleResult_HasByteRoom(result, count + kWord) &&
            (status = CycleResult_ReserveBytes(result, count + kWord)) != ZT_OK)
            return 0;
        const int32_t *path = w->path;
        if (options->callback != nullptr) {
            w->path[k] = s;
            if (options->callback(count, path, options->callbackArg) == 0) return 0;
        }
        uint8_t *entries = result->byteEntries + result->byteEntryCount;
        if (pathWords != nullptr) {
            const int32_t last = k / kWord;
            for (int32_t i = 0; i < last; ++i)
                std::memcpy(entries + kWord * i, pathWords + i, kWord);
            const int32_t shift = (k % kWord) * 8;
            const uint64_t tail = (pathWords[last] & ((uint64_t{1} << shift) - 1)) |
                                  (static_cast<uint64_t>(s) << shift);
            std::memcpy(entries + kWord * last, &tail, kWord);
        } else {
            for (int32_t i = 0; i < k; ++i) entries[i] = static_cast<uint8_t>(path[i]);
            entries[k] = static_cast<uint8_t>(s);
        }
        result->byteLengths[result->keptCount] = static_cast<uint8_t>(count);
        result->byteEntryCount += static_cast<uint64_t>(count);
        ++result->keptCount;
        return 1;
    }

    // Keeps the cycle on the path (depth nodes); 1 kept, 0 not.
    int32_t GraphCycle_Store(int32_t k) {
        if (direction == ZT_UNDIRECTED) {
            if (k == 2) return 0;  // back over the link it came by
            if (hashing) {
                if (reversalKept(k)) return 0;
            } else if (k == 1) {
                // A self-loop is its own reversal: only the first one at s counts.
                if (selfLoopKept) return 0;
                selfLoopKept = true;
            } else if (w->path[k - 1] < w->path[1]) {
                return 0;
            }
        }
        if (result->byteForm != 0) return storeBytes(k);
        // The path is copied in whole blocks: the store makes room for a
        // block more than the cycle, and the path stack has a block more
        // than the nodes.
        const int32_t room = k + kCopyBlock;
        if (!CycleResult_HasRoom(result, room) &&
            (status = CycleResult_Reserve(result, room)) != ZT_OK)
            return 0;
        int32_t *entries = result->entries + result->offsets[result->keptCount];
        for (int32_t i = 0; i < k; i += kCopyBlock)
            std::memcpy(entries + i, w->path + i, sizeof(int32_t) * kCopyBlock);
        entries[k] = s;
        if (options->callback != nullptr &&
            options->callback(k + 1, entries, options->callbackArg) == 0)
            return 0;
        if (hashing && (status = rememberKept(w->forward[k - 1],
                                              static_cast<int64_t>(result->keptCount))) != ZT_OK)
            return 0;
        CycleResult_Commit(result, k + 1);
        return 1;
    }

    // The path closed back at s through adjacency entry e.
    void closeCycle(int32_t k, int64_t e) {
        if (k < options->minLength || k > options->maxLength) return;
        if (nodeSums) {
            double sum = 0.0;
            for (int32_t i = 0; i < k; ++i)
                sum += ztg::weightOrOne(GraphNode_Weight(Graph_GetNode(graph, w->path[i]), graph));
            if (!nodeWindow.holds(sum)) return;
        }
        if (linkSums) {
            // The links walked: from each level the entry taken last, then e.
            double sum = ztg::weightOrOne(GraphLink_Weight(w->adj.link[e], graph));
            for (int32_t d = 0; d + 1 < k; ++d)
                sum += ztg::weightOrOne(GraphLink_Weight(w->adj.link[w->pos[d] - 1], graph));
            if (!linkWindow.holds(sum)) return;
        }
        if (options->store == 0) ++result->cycleCount;
        else result->cycleCount += static_cast<uint64_t>(GraphCycle_Store(k));
        if (status == ZT_OK && static_cast<int64_t>(result->cycleCount) >= options->countLimit)
            stop = ZT_CYCLES_STATUS_COUNT_LIMIT;
    }

    // closeCycle for a cycle of a directed graph whose search has no node
    // sums, link sums or callback, in the search's own loop.
    inline __attribute__((always_inline)) void closePlain(int32_t k) {
        if (k < options->minLength || k > options->maxLength) return;
        if (options->store == 0) ++result->cycleCount;
        else result->cycleCount += static_cast<uint64_t>(storeBytes(k));
        if (status == ZT_OK && static_cast<int64_t>(result->cycleCount) >= options->countLimit)
            stop = ZT_CYCLES_STATUS_COUNT_LIMIT;
    }

    // Johnson's circuit search from the start s, within its part.
    void GraphCycle_Circuit() {
        if (!stepChecks()) return;
        enter(s, 0);
        int32_t depth = 1;
        const int32_t *cls = w->cls;
        while (depth > 0) {
            const int32_t d = depth - 1;
            const int32_t v = w->path[d];
            if (w->pos[d] < w->adj.first[v + 1]) {
                const int64_t e = w->pos[d]++;
                const int32_t x = w->adj.to[e];
                if (cls[x] != s) continue;  // below s, or unable to reach s
                if (x == s) {
                    closeCycle(depth, e);
                    w->closed[d] = 1;
                    if (ended()) return;
                } else if (w->blocked[x] == 0) {
                    if (!stepChecks()) return;
                    enter(x, depth);
                    ++depth;
                }
                continue;
            }
            if (w->closed[d] != 0) {
                GraphCycle_Unblock(v);
            } else {
                for (int64_t e = w->firstAtStart[v]; e < w->adj.first[v + 1]; ++e) {
                    const int32_t x = w->adj.to[e];
                    if (cls[x] != s || w->inB[e] != 0) continue;
                    w->inB[e] = 1;
                    w->bNext[e] = w->bHead[x];
                    w->bHead[x] = e;
                }
            }
            --depth;
            if (depth > 0 && w->closed[d] != 0) w->closed[depth - 1] = 1;
        }
    }

    // ---- the circuit search bounded by a maximum length
    uint32_t prepareBound() {
        const uint64_t m = static_cast<uint64_t>(n > 0 ? n : 1);
        if (!make(env, w->lock, m) || !make(env, w->reach, m) || !make(env, w->relaxPos, m))
            return ZT_E_NOMEM;
        for (int32_t v = 0; v < n; ++v) w->lock[v] = unlocked();
        return ZT_OK;
    }

    // Node u reaches s in r links: its lock, and those of the nodes of its
    // B-list off the path (one link further each), rise to bound - r + 1.
    // A node of a B-list on the path has passed its entry already and may
    // not have followed it: the links it now reaches s in count towards the
    // lock it takes when it leaves the path (its lock, while on the path, is
    // its depth).  B-lists are kept, since a lock may rise again.
    void relaxLocks(int32_t u, int32_t r) {
        if (w->lock[u] >= bound - r + 1) return;
        w->lock[u] = bound - r + 1;
        int32_t top = 0;
        w->unblockStack[0] = u;
        w->relaxPos[0] = w->bHead[u];
        while (top >= 0) {
            const int64_t e = w->relaxPos[top];
            if (e == -1) {
                --top;
                continue;
            }
            w->relaxPos[top] = w->bNext[e];
            const int32_t y = w->from[e];
            const int32_t links = r + top + 1;
            if (w->blocked[y] != 0) {
                int32_t &own = w->reach[w->lock[y]];
                if (links < own) own = links;
                continue;
            }
            const int32_t level = bound - links + 1;
            if (w->lock[y] >= level) continue;
            w->lock[y] = level;
            ++top;
            w->unblockStack[top] = y;
            w->relaxPos[top] = w->bHead[y];
        }
    }

    // The circuit search from s, within the part named label, never past
    // the bound; blocked marks the nodes on the path.
    void GraphCycle_CircuitBounded(int32_t label) {
        if (!stepChecks()) return;
        enter(s, 0);
        w->lock[s] = 0;
        w->reach[0] = kNoReach;
        int32_t depth = 1;
        const int32_t *cls = w->cls;
        while (depth > 0) {
            const int32_t d = depth - 1;
            const int32_t v = w->path[d];
            if (w->pos[d] < w->adj.first[v + 1]) {
                const int64_t e = w->pos[d]++;
                const int32_t x = w->adj.to[e];
                if (cls[x] != label) continue;  // below s, or in another part
                if (x == s) {
                    closeCycle(depth, e);
                    w->reach[d] = 1;
                    if (ended()) return;
                } else if (depth < bound && depth < w->lock[x]) {
                    if (!stepChecks()) return;
                    enter(x, depth);
                    w->lock[x] = depth;
                    w->reach[depth] = kNoReach;
                    ++depth;
                }
                continue;
            }
            w->blocked[v] = 0;
            const int32_t r = w->reach[d];
            if (r != kNoReach) relaxLocks(v, r);
            // Unless v reaches s in one link, a neighbour whose lock rises
            // later may let v reach it sooner: v joins their B-lists, also
            // when it closed a cycle (its lock then is only partly raised).
            // A B-list may belong to a node never entered (the bound kept
            // the search from it): it is touched for the reset.
            if (r > 1) {
                for (int64_t e = w->firstAtStart[v]; e < w->adj.first[v + 1]; ++e) {
                    const int32_t x = w->adj.to[e];
                    if (cls[x] != label || w->inB[e] != 0) continue;
                    w->inB[e] = 1;
                    w->bNext[e] = w->bHead[x];
                    w->bHead[x] = e;
                    touch(x);
                }
            }
            --depth;
            if (depth > 0 && r != kNoReach && r + 1 < w->reach[depth - 1])
                w->reach[depth - 1] = r + 1;
        }
    }

    // ---- the circuit search on a small part
    // A part of at most 64 nodes is searched on bit masks: bit i stands for
    // its i-th node by index, so bit 0 is s, and a node's mask of entries in
    // the part lists them in adjacency order.  Blocked flags and B-lists are
    // masks too; unblocking empties the same B-lists, whatever the order.
    // The search enters the same nodes, closes the same cycles in the same
    // order and makes the same steps as the search on entries, so it needs
    // entries that ascend with one per neighbour, and no link sums (the
    // entries walked are not kept).
    static constexpr int32_t kMaskNodes = 64;

    bool onMasks(int32_t partSize) const {
        return partSize >= 2 && partSize <= kMaskNodes && w->sorted && w->simple && !linkSums &&
               !hashing;
    }

    void GraphCycle_CircuitOnMasks() {
        const int32_t a = w->lo[s], size = w->hi[s] - a;
        int32_t node[kMaskNodes];
        uint64_t adjacent[kMaskNodes], bList[kMaskNodes], left[kMaskNodes];
        int32_t at[kMaskNodes];
        bool closedAt[kMaskNodes];
        // Byte d of the words is the node at depth d (a little-endian word
        // holds its bytes in that order); the word after the deepest is the
        // one a cycle through all 64 nodes ends in, where s follows them.
        uint64_t words[kMaskNodes / 8 + 1] = {};
        const bool byWords = result->byteForm != 0 && options->store != 0 &&
                             std::endian::native == std::endian::little;
        pathWords = byWords ? words : nullptr;
        // A cycle of a directed graph without node sums or a callback is
        // bounded by its length alone: closed here, without the general call.
        const bool plainClose = direction != ZT_UNDIRECTED && !nodeSums &&
                                options->callback == nullptr && (options->store == 0 || byWords);
        std::memcpy(node, w->part + a, sizeof(int32_t) * static_cast<size_t>(size));
        std::sort(node, node + size);
        for (int32_t i = 0; i < size; ++i) w->bit[node[i]] = i;
        for (int32_t i = 0; i < size; ++i) {
            const int32_t v = node[i];
            uint64_t mask = 0;
            for (int64_t e = firstEntry(v); e < w->adj.first[v + 1]; ++e)
                if (w->cls[w->adj.to[e]] == s) mask |= uint64_t{1} << w->bit[w->adj.to[e]];
            adjacent[i] = mask;
            bList[i] = 0;
        }

        if (!stepChecks()) return;
        uint64_t blocked = 1;
        w->path[0] = s;
        words[0] = static_cast<uint64_t>(s);
        at[0] = 0;
        left[0] = adjacent[0];
        closedAt[0] = false;
        int32_t depth = 1;
        for (;;) {
            const int32_t d = depth - 1;
            if ((left[d] & 1) != 0) {
                left[d] &= ~uint64_t{1};
                if (plainClose) closePlain(depth);
                else closeCycle(depth, -1);
                closedAt[d] = true;
                if (ended()) return;
            }
            const uint64_t open = left[d] & ~blocked;
            if (open != 0) {
                const int32_t j = __builtin_ctzll(open);
                left[d] &= j == 63 ? 0 : ~uint64_t{0} << (j + 1);
                if (!stepChecks()) return;
                blocked |= uint64_t{1} << j;
                w->path[depth] = node[j];
                if (byWords) {
                    const int32_t shift = (depth % 8) * 8;
                    uint64_t &word = words[depth / 8];
                    word = (word & ~(uint64_t{0xFF} << shift)) |
                           (static_cast<uint64_t>(node[j]) << shift);
                }
                at[depth] = j;
                left[depth] = adjacent[j];
                closedAt[depth] = false;
                ++depth;
                continue;
            }
            left[d] = 0;
            const int32_t i = at[d];
            if (closedAt[d]) {
                uint64_t todo = uint64_t{1} << i;
                blocked &= ~todo;
                while (todo != 0) {
                    const int32_t x = __builtin_ctzll(todo);
                    todo &= todo - 1;
                    const uint64_t woken = bList[x] & blocked;
                    bList[x] = 0;
                    blocked &= ~woken;
                    todo |= woken;
                }
            } else {
                for (uint64_t m = adjacent[i]; m != 0; m &= m - 1)
                    bList[__builtin_ctzll(m)] |= uint64_t{1} << i;
            }
            if (--depth == 0) return;
            if (closedAt[d]) closedAt[depth - 1] = true;
        }
    }

    uint32_t run() {
        if (!poll.now()) status = setUp();
        if (!ended()) runStarts();
        if (stop != 0) result->status = stop;
        return status;
    }

    // The followed adjacency, the locks of a bounded search and the first
    // split into parts.
    uint32_t setUp() {
        uint32_t st = buildAdjacency();
        if (st != ZT_OK || ended()) return st;
        // A maximum length of the node count or more bounds nothing.
        if (options->maxLength < n) {
            bound = options->maxLength > 0 ? options->maxLength : 0;
            if (bound > 0 && (st = prepareBound()) != ZT_OK) return st;
        }
        if (n > 0) refine(0, n, 0, -1);
        return ZT_OK;
    }

    void runStarts() {
        for (s = 0; s < n; ++s) {
            if (WorkerStop_IsSet(context)) {
                stopAsked();
                break;
            }
            newGeneration();
            selfLoopKept = false;
            // The part of s is named by s, unless a bounded search left it
            // unsplit: a bounded search needs no strongly connected part (the
            // locks keep it from what cannot lead back to s in time), so its
            // part stays as it is, searched bounded start after start, and no
            // start pays a pass over the whole part.
            const int32_t label = w->cls[s];
            const int32_t a = w->lo[label], b = w->hi[label];
            const bool bounded = bound > 0 && bound < b - a;
            if (bounded) {
                GraphCycle_CircuitBounded(label);
                resetTouched();
            } else if (onMasks(b - a)) {
                GraphCycle_CircuitOnMasks();
                pathWords = nullptr;  // its words were the search's own
            } else {
                GraphCycle_Circuit();
                resetTouched();
            }
            if (ended()) break;
            w->cls[s] = -1;
            if (!bounded && b - a > 1) refine(a, b, s, s);
            if (ended()) break;
        }
    }
};

}  // namespace

uint32_t GraphCycle_Job(void *contextBlock) noexcept {
    auto *context = static_cast<WorkerContext *>(contextBlock);
    auto *data = static_cast<CycleJob *>(context->jobData);
    context->jobStatus = 0;
    CircuitContext search{};
    search.graph = data->graph;
    search.result = data->result;
    search.options = data->options;
    search.timer = data->timer;
    search.context = context;
    search.w = data->result->work;
    search.env = data->result->env;
    search.n = data->result->nodeCount;
    search.direction = Graph_Direction(data->graph) == ZT_UNDIRECTED ? ZT_UNDIRECTED : 1;
    const CycleOptions *o = data->options;
    search.nodeSums = GraphCycle_NodeSumsBound(data->graph, o);
    search.linkSums = GraphCycle_LinkSumsBound(data->graph, o);
    search.hashing =
        search.direction == ZT_UNDIRECTED && (o->callback != nullptr || search.linkSums);
    data->result->byteForm = search.n <= kCycleByteNodes && !search.hashing ? 1 : 0;
    search.timeBound = o->timeLimit < kLargestDouble;
    search.nodeWindow = windowOf(o->minNodeSum, o->maxNodeSum);
    search.linkWindow = windowOf(o->minLinkSum, o->maxLinkSum);
    const uint32_t status = search.run();
    context->jobStatus = status;
    Worker_EndJob();
    return status;
}

}  // namespace zt
