// Minimum cut by the Stoer-Wagner method (algorithm kind 10).
#include "algorithms/min_cut.h"

#include <cfloat>
#include <cstring>

#include "algorithms/mst.h"
#include "base/report.h"
#include "base/sort.h"
#include "base/trace.h"
#include "frame/kind_table.h"
#include "frame/options_object.h"
#include "frame/run_timer.h"
#include "graph/containers.h"
#include "graph/graph.h"
#include "graph/graph_mem.h"

namespace zt {

using ztg::allocArray;
using ztg::poolFree;
using ztg::reallocArray;
using ztg::setStatus;
using ztg::weightOrOne;

namespace {
// Heap position (plus one) of a node already taken in the running phase; 0
// marks a node merged away.
constexpr int32_t kTaken = 0x7fffffff;

// Declared ahead because rebuildCut destroys a failed record before the definition further down.
void destroyCut(CutRecord *c);

// One adjacency entry of the contracted graph: the other end and the weight
// of the link it stands for.  Parallel links are never summed: a merged
// node keeps one entry per link of the graph.
struct Entry {
    int32_t neighbour;
    int32_t reserved;
    double weight;
};

// items holds size entries in room for capacity; reserve keeps capacity within INT32_MAX.
struct EntryList {
    Entry *items;
    int32_t size;
    int32_t capacity;
};

// The phase heap: a max-heap whose position 0 has the single child 1 and
// whose position i >= 1 has the children 2i and 2i + 1.
struct PhaseHeap {
    double *keys;     // per position
    int32_t *nodeAt;  // per position
    int32_t *place;   // per node: position + 1, 0 merged away, kTaken taken this phase
    int32_t size;

    // Keeps place in step with nodeAt: both moved nodes get their new position plus one.
    void swap(int32_t a, int32_t b) {
        const double k = keys[a];
        keys[a] = keys[b];
        keys[b] = k;
        const int32_t na = nodeAt[a];
        const int32_t nb = nodeAt[b];
        nodeAt[a] = nb;
        nodeAt[b] = na;
        place[nb] = a + 1;
        place[na] = b + 1;
    }
    // Stops as soon as 2i + 1 lies outside the heap (2i is then not looked
    // at); of two equal children 2i + 1 is chosen.  The node that may then
    // stay below a smaller parent is the last one, which the next extract
    // moves to the top, and it never outweighs the top: the order of the
    // phase stays a maximum-adjacency order.
    void siftDown(int32_t i) {
        for (;;) {
            const int32_t right = 2 * i + 1;
            if (right >= size) return;
            const int32_t child = keys[2 * i] > keys[right] ? 2 * i : right;
            // A child that only equals its parent does not move down.
            if (!(keys[child] > keys[i])) return;
            swap(i, child);
            i = child;
        }
    }
    // Equal keys pass their parent.
    void siftUp(int32_t i) {
        while (i > 0) {
            const int32_t p = i / 2;
            if (keys[p] > keys[i]) return;
            swap(i, p);
            i = p;
        }
    }
    // Takes the node at position 0, moves the last node into its place and shrinks the heap.
    // Because position 0 has the single child 1, one comparison with position 1 and a sift from
    // there restore the order. With keys [5, 4, 2], the 2 is moved to the top, the heap becomes
    // [2, 4], 4 > 2 swaps them, and siftDown(1) stops since position 3 lies outside.
    int32_t extract() {
        const int32_t u = nodeAt[0];
        if (size > 1) swap(0, size - 1);
        // Set after the swap, which gave u a position; kTaken makes the phase skip u when it
        // raises its neighbours' keys.
        place[u] = kTaken;
        --size;
        if (size > 1 && keys[1] > keys[0]) {
            swap(0, 1);
            siftDown(1);
        }
        return u;
    }
};

// Working storage of one solve.
struct Work {
    Environment *env;
    int32_t n;
    EntryList *lists;  // per node
    PhaseHeap heap;
    // Compared with the phase number, so no clearing is needed between merges; the starting -1
    // never equals phase 0.
    int32_t *stamp;       // per node: the last merge that relabelled its list
    // One slot per phase; there are at most n - 1 phases.
    int32_t *keptNode;    // merge history: s of each phase
    int32_t *mergedNode;  // merge history: t of each phase
    PairArray *kept;      // {phase, cut value} of the kept phase cuts
    // Allocated only after the phases, for rebuildCut.
    int32_t *member;      // per node, while a cut is rebuilt

    // Frees everything a solve may hold. lists is checked before its items are walked, because a
    // setUp that failed early leaves the list array itself missing.
    void release() {
        if (lists != nullptr)
            for (int32_t i = 0; i < n; ++i) poolFree(env, lists[i].items);
        poolFree(env, lists);
        poolFree(env, heap.keys);
        poolFree(env, heap.nodeAt);
        poolFree(env, heap.place);
        poolFree(env, stamp);
        poolFree(env, keptNode);
        poolFree(env, mergedNode);
        Array_Free(env, kept);
        poolFree(env, member);
    }
};

// Grows to at least needed: double the capacity, or 4 the first time, raised to needed if still
// short and held to INT32_MAX. Capacity 4 and needed 11 give 8, then 11. A needed above INT32_MAX
// or a failed realloc answers false with the list unchanged.
bool reserve(Environment *env, EntryList &list, int64_t needed) {
    if (needed <= list.capacity) return true;
    if (needed > INT32_MAX) return false;
    int64_t capacity = list.capacity > 0 ? 2 * static_cast<int64_t>(list.capacity) : 4;
    if (capacity < needed) capacity = needed;
    if (capacity > INT32_MAX) capacity = INT32_MAX;
    Entry *items = reallocArray<Entry>(env, list.items, static_cast<uint64_t>(list.capacity),
                                       static_cast<uint64_t>(capacity), false);
    if (items == nullptr) return false;
    list.items = items;
    list.capacity = static_cast<int32_t>(capacity);
    return true;
}

// Drops every entry whose neighbour is `other`: a match is overwritten by
// the last entry and the same place is tested again.
void removeEntriesTo(EntryList &list, int32_t other) {
    int32_t i = 0;
    while (i < list.size) {
        if (list.items[i].neighbour == other) list.items[i] = list.items[--list.size];
        else ++i;
    }
}

// Merges t into s (phase number `phase`).
uint32_t merge(Work &w, int32_t s, int32_t t, int32_t phase) {
    EntryList &ls = w.lists[s];
    EntryList &lt = w.lists[t];
    removeEntriesTo(ls, t);
    removeEntriesTo(lt, s);
    // Every distinct neighbour of t is relabelled once, however many links
    // (parallel or merged) join it to t.
    for (int32_t i = 0; i < lt.size; ++i) {
        const int32_t v = lt.items[i].neighbour;
        // A neighbour joined to t by several entries is scanned only once per merge.
        if (w.stamp[v] == phase) continue;
        w.stamp[v] = phase;
        EntryList &lv = w.lists[v];
        for (int32_t j = 0; j < lv.size; ++j)
            if (lv.items[j].neighbour == t) lv.items[j].neighbour = s;
    }
    if (!reserve(w.env, ls, static_cast<int64_t>(ls.size) + lt.size)) return ZT_E_NOMEM;
    if (lt.size > 0)
        std::memcpy(ls.items + ls.size, lt.items, sizeof(Entry) * static_cast<size_t>(lt.size));
    ls.size += lt.size;
    lt.size = 0;
    w.heap.place[t] = 0;
    return ZT_OK;
}

// Allocates the per-node arrays and loads each node's list, one entry per link at that node. keys
// and lists are the two arrays the code reads before writing, and the only two allocated with the
// flag true.
uint32_t setUp(Work &w, Graph *graph) {
    Environment *env = w.env;
    const int32_t n = w.n;
    const uint64_t un = static_cast<uint64_t>(n);
    w.keptNode = allocArray<int32_t>(env, un, false);
    w.mergedNode = allocArray<int32_t>(env, un, false);
    w.heap.keys = allocArray<double>(env, un, true);
    w.heap.nodeAt = allocArray<int32_t>(env, un, false);
    w.heap.place = allocArray<int32_t>(env, un, false);
    w.stamp = allocArray<int32_t>(env, un, false);
    w.lists = allocArray<EntryList>(env, un, true);
    if (w.keptNode == nullptr || w.mergedNode == nullptr || w.heap.keys == nullptr ||
        w.heap.nodeAt == nullptr || w.heap.place == nullptr || w.stamp == nullptr ||
        w.lists == nullptr)
        return ZT_E_NOMEM;
    // The heap starts with every node, node i at position i.
    for (int32_t i = 0; i < n; ++i) {
        w.heap.nodeAt[i] = i;
        w.heap.place[i] = i + 1;
        w.stamp[i] = -1;
    }
    w.heap.size = n;
    for (int32_t i = 0; i < n; ++i) {
        const GraphNode *node = Graph_GetNode(graph, i);
        const int32_t degree = node != nullptr ? GraphNode_Entries(node) : 0;
        if (degree < 0) return ZT_E_INVALID;
        EntryList &list = w.lists[i];
        if (!reserve(env, list, degree)) return ZT_E_NOMEM;
        for (int32_t k = 0; k < degree; ++k) {
            const GraphLink *link = GraphNode_GetLink(node, k);
            const GraphNode *other = link != nullptr ? GraphLink_OtherEnd(link, node) : nullptr;
            // An end index outside 0 to n - 1 makes the graph invalid for this method.
            if (other == nullptr || other->index < 0 || other->index >= n) return ZT_E_INVALID;
            list.items[list.size++] =
                Entry{other->index, 0, weightOrOne(GraphLink_Weight(link, graph))};
        }
    }
    uint32_t st = ZT_OK;
    // Room for n records. At most n - 1 phases each keep one, so the phase loop writes into it
    // without a bound check.
    w.kept = PairArray_Create(env, un, &st);
    // A null array with an ok status is reported as ZT_E_NOMEM.
    return w.kept != nullptr ? st : (st != ZT_OK ? st : ZT_E_NOMEM);
}

// Rebuilds the phase cut of one kept record into a new CutRecord.
uint32_t rebuildCut(Work &w, Graph *graph, MinCutResult *result, int32_t phase, double value) {
    const int32_t n = w.n;
    std::memset(w.member, 0, sizeof(int32_t) * static_cast<uint64_t>(n));
    w.member[w.mergedNode[phase]] = 1;
    for (int32_t q = phase - 1; q >= 0; --q)
        if (w.member[w.keptNode[q]] != 0) w.member[w.mergedNode[q]] = 1;

    uint32_t st = ZT_OK;
    CutRecord *cut = CutRecord_Create(w.env, n, n, &st);
    if (cut == nullptr || st != ZT_OK) {
        destroyCut(cut);
        return st != ZT_OK ? st : ZT_E_NOMEM;
    }
    cut->value = value;
    // The side of t gets 0, every other node 1.
    for (int32_t i = 0; i < n; ++i) cut->sides[i] = w.member[i] != 0 ? 0 : 1;

    // Only a complete record joins the result: a cut whose crossing links
    // could not all be stored is dropped with the failure.
    auto drop = [&](uint32_t failure) {
        destroyCut(cut);
        return failure;
    };
    GraphLinkIter it;
    // Walks the links of the whole graph. A link whose ends lie on different sides crosses the cut
    // and is stored with its ends, weight and handle; the arrays grow by doubling.
    for (bool more = GraphLinkIter_First(graph, &it); more; more = GraphLinkIter_Next(graph, &it)) {
        GraphLink *link = GraphLinkIter_Link(&it);
        int32_t a = -1, b = -1;
        if (GraphLink_EndIds(link, &a, &b) != ZT_OK || a < 0 || a >= n || b < 0 || b >= n)
            return drop(ZT_E_INVALID);
        if (w.member[a] == w.member[b]) continue;
        if (cut->linkCount == cut->linkCapacity) {
            const int64_t grown =
                2 * static_cast<int64_t>(cut->linkCapacity > 0 ? cut->linkCapacity : 1);
            if (grown > INT32_MAX || CutRecord_Grow(cut, static_cast<int32_t>(grown)) != ZT_OK)
                return drop(ZT_E_NOMEM);
        }
        const int32_t k = cut->linkCount++;
        cut->tails[k] = a;
        cut->heads[k] = b;
        cut->weights[k] = weightOrOne(GraphLink_Weight(link, graph));
        cut->handles[k] = link;
    }
    // The caller never rebuilds more records than cutCapacity.
    result->cuts[result->cutCount++] = cut;
    // bestValue keeps the smallest value rebuilt.
    if (value < result->bestValue) result->bestValue = value;
    return ZT_OK;
}

}  // namespace

// ---- options -----------------------------------------------------------------

namespace {

// An Environment without a pool is refused; a refused allocation is
// answered in the status only.
constexpr OptionsRules kMinCutOptionsRules{OptionsEnvCheck::Usable, OptionsNoMemory::Quiet};

int32_t *intField(MinCutOptions *o, uint32_t id) {
    switch (id) {
    case ZT_OPT_LOG_LEVEL: return &o->logLevel;
    // COUNT_LIMIT sets how many cuts are rebuilt.
    case ZT_OPT_COUNT_LIMIT: return &o->cutCount;
    default: return nullptr;
    }
}

double *doubleField(MinCutOptions *o, uint32_t id) {
    switch (id) {
    // Phase cuts of value at most threshold are kept.
    case ZT_MINCUT_OPT_THRESHOLD: return &o->threshold;
    case ZT_OPT_OBJ_CONSTANT: return &o->objConstant;
    default: return nullptr;
    }
}

}  // namespace

MinCutOptions *MinCutOptions_Create(Environment *env, uint32_t *status) noexcept {
    return optionsCreate<MinCutOptions>(env, status, MinCutOptions_Reset, kMinCutOptionsRules);
}

MinCutOptions *MinCutOptions_Copy(Environment *env, const MinCutOptions *source,
                                  uint32_t *status) noexcept {
    return optionsCopy(env, source, status, kMinCutOptionsRules);
}

void MinCutOptions_Reset(MinCutOptions *options) noexcept {
    if (options == nullptr) return;
    options->logLevel = 0;
    options->cutCount = 1;
    options->threshold = DBL_MAX;
    options->objConstant = 0.0;
    // The interrupt rule starts as the one looked up for this kind.
    options->interruptRule = interruptRuleOf(ZT_KIND_MINCUT);
}

void MinCutOptions_SetInterruptRule(MinCutOptions *options, InterruptRule rule) noexcept {
    if (options != nullptr) options->interruptRule = rule;
}

uint32_t MinCutOptions_GetInt(const MinCutOptions *options, uint32_t id, int32_t *value) noexcept {
    return optionsGet(options, id, value, intField);
}

uint32_t MinCutOptions_SetInt(MinCutOptions *options, uint32_t id, int32_t value) noexcept {
    return optionsSet(options, id, value, intField);
}

uint32_t MinCutOptions_GetDouble(const MinCutOptions *options, uint32_t id,
                                 double *value) noexcept {
    return optionsGet(options, id, value, doubleField);
}

uint32_t MinCutOptions_SetDouble(MinCutOptions *options, uint32_t id, double value) noexcept {
    return optionsSet(options, id, value, doubleField);
}

// ---- cut records ---------------------------------------------------------------

CutRecord *CutRecord_Create(Environment *env, int32_t n, int32_t capacity,
                            uint32_t *status) noexcept {
    // sides gets n entries, the four link arrays capacity entries. If any allocation fails, the
    // record is still returned, with ZT_E_NOMEM in the status, and the caller must destroy it.
    auto *c = static_cast<CutRecord *>(ztg::poolAlloc(env, sizeof(CutRecord), true));
    if (c == nullptr) {
        setStatus(status, ZT_E_NOMEM);
        return nullptr;
    }
    c->env = env;
    const uint64_t sides = n > 0 ? static_cast<uint64_t>(n) : 0;
    const uint64_t room = capacity > 0 ? static_cast<uint64_t>(capacity) : 0;
    c->sides = allocArray<int32_t>(env, sides, true);
    c->tails = allocArray<int32_t>(env, room, true);
    c->heads = allocArray<int32_t>(env, room, true);
    c->weights = allocArray<double>(env, room, true);
    c->handles = allocArray<GraphLink *>(env, room, true);
    if (c->sides == nullptr || c->tails == nullptr || c->heads == nullptr ||
        c->weights == nullptr || c->handles == nullptr) {
        setStatus(status, ZT_E_NOMEM);
        return c;  // capacity 0: nothing of it is read
    }
    c->linkCapacity = static_cast<int32_t>(room);
    setStatus(status, ZT_OK);
    return c;
}

uint32_t CutRecord_Grow(CutRecord *record, int32_t capacity) noexcept {
    if (record == nullptr) return ZT_E_INVALID;
    // A capacity no larger than the present one changes nothing and answers ZT_OK.
    if (capacity <= record->linkCapacity) return ZT_OK;
    Environment *env = record->env;
    const uint64_t old = static_cast<uint64_t>(record->linkCapacity);
    const uint64_t room = static_cast<uint64_t>(capacity);
    // Each array keeps its old block when its growth fails; the capacity is
    // raised only once all four have grown.
    int32_t *tails = reallocArray<int32_t>(env, record->tails, old, room, false);
    if (tails == nullptr) return ZT_E_NOMEM;
    record->tails = tails;
    int32_t *heads = reallocArray<int32_t>(env, record->heads, old, room, false);
    if (heads == nullptr) return ZT_E_NOMEM;
    record->heads = heads;
    double *weights = reallocArray<double>(env, record->weights, old, room, false);
    if (weights == nullptr) return ZT_E_NOMEM;
    record->weights = weights;
    GraphLink **handles = reallocArray<GraphLink *>(env, record->handles, old, room, false);
    if (handles == nullptr) return ZT_E_NOMEM;
    record->handles = handles;
    record->linkCapacity = capacity;
    return ZT_OK;
}

namespace {

// Frees each array and the record with the record's own env; a null record is ignored.
void destroyCut(CutRecord *c) {
    if (c == nullptr) return;
    const Environment *env = c->env;
    poolFree(env, c->sides);
    poolFree(env, c->tails);
    poolFree(env, c->heads);
    poolFree(env, c->weights);
    poolFree(env, c->handles);
    poolFree(env, c);
}

}  // namespace

// ---- the method ----------------------------------------------------------------

uint32_t GraphMinCut_StoerWagner(Graph *graph, const MinCutOptions *options,
                                 MinCutResult *result) noexcept {
    // Runs n - 1 phases while two or more nodes are active. Each phase takes the nodes in
    // maximum-adjacency order; the last node t and the one before it, s, end it. The key of t is
    // the weight of every link between t and the rest, the cut of the phase. That cut is kept if
    // it is within the threshold, and t is merged into s. Graphs of 0 or 1 node run no phase and
    // keep nothing.
    if (graph == nullptr || options == nullptr || result == nullptr) return ZT_E_INVALID;
    Work w{};
    w.env = result->env;
    w.n = Graph_NodeCount(graph);
    const int32_t n = w.n;
    const int32_t wanted = options->cutCount;
    const double threshold = options->threshold;

    uint32_t st = setUp(w, graph);
    if (st != ZT_OK) {
        w.release();
        return st;
    }

    PhaseHeap &heap = w.heap;
    int32_t active = n;
    for (int32_t phase = 0; active >= 2; ++phase) {
        // Checked once per phase. An interrupt returns ZT_OK with the status set and no cut
        // rebuilt.
        if (interruptAsked(w.env, options->interruptRule)) {
            result->status = ZT_MINCUT_STATUS_INTERRUPTED;
            w.release();
            return ZT_OK;
        }
        // Maximum-adjacency order: the node most strongly joined to those
        // already taken comes next.
        int32_t s = -1;
        // Stops with one node left at position 0, which is t; active is at least 2, so s is always
        // set.
        while (heap.size > 1) {
            const int32_t u = heap.extract();
            s = u;
            const EntryList &list = w.lists[u];
            for (int32_t i = 0; i < list.size; ++i) {
                const Entry &e = list.items[i];
                const int32_t p = heap.place[e.neighbour];
                if (p == 0 || p == kTaken) continue;
                // Keys only rise, so a sift upwards is enough.
                heap.keys[p - 1] += e.weight;
                heap.siftUp(p - 1);
            }
        }
        const int32_t t = heap.nodeAt[0];
        const double cut = heap.keys[0];
        // t is marked taken and the heap is emptied; the merge then marks t as merged away.
        heap.place[t] = kTaken;
        heap.size = 0;

        // With the default threshold of DBL_MAX every phase cut is kept.
        if (threshold >= cut) {
            PairItem &item = w.kept->data[w.kept->count++];
            item.index = phase;
            item.reserved = 0;
            item.value = cut;
        }
        w.keptNode[phase] = s;
        w.mergedNode[phase] = t;
        if ((st = merge(w, s, t, phase)) != ZT_OK) {
            w.release();
            return st;
        }
        --active;

        // The next phase starts from all active nodes in index order, keys 0.
        int32_t pos = 0;
        // Nodes taken this phase come back; only merged ones stay out. All keys are 0, so index
        // order is a valid heap.
        for (int32_t i = 0; i < n; ++i) {
            if (heap.place[i] == 0) continue;
            heap.keys[pos] = 0.0;
            heap.nodeAt[pos] = i;
            heap.place[i] = ++pos;
        }
        heap.size = pos;
    }

    // Orders the kept records by cut value, ascending, so the smallest cuts are rebuilt first.
    Sort_Items(w.kept->data, w.kept->count, sizeof(PairItem), GraphMst_CompareWeights);

    w.member = allocArray<int32_t>(w.env, n > 0 ? static_cast<uint64_t>(n) : 0, false);
    if (w.member == nullptr) {
        w.release();
        return ZT_E_NOMEM;
    }
    result->bestValue = DBL_MAX;
    // Rebuilds the fewest of the kept cuts, the wanted count and the result's room: 5 kept cuts
    // with cutCount 1 rebuild only the smallest.
    int64_t rebuild = static_cast<int64_t>(w.kept->count);
    if (wanted < rebuild) rebuild = wanted;
    if (result->cutCapacity < rebuild) rebuild = result->cutCapacity;
    // Stops at the first failure; cuts rebuilt before it stay in the result.
    for (int64_t c = 0; c < rebuild && st == ZT_OK; ++c)
        st = rebuildCut(w, graph, result, w.kept->data[c].index, w.kept->data[c].value);
    w.release();
    return st;
}

// ---- solve -------------------------------------------------------------------

MinCutResult *GraphMinCut_Solve(Graph *graph, MinCutOptions *options, uint32_t *status) noexcept {
    setStatus(status, ZT_OK);
    if (graph == nullptr || options == nullptr) {
        setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    Environment *env = options->env;
    auto *r = static_cast<MinCutResult *>(ztg::poolAlloc(env, sizeof(MinCutResult), true));
    if (r == nullptr) {
        setStatus(status, ZT_E_NOMEM);
        return nullptr;
    }
    const int32_t n = Graph_NodeCount(graph);
    r->env = env;
    r->status = ZT_STATUS_NOT_SOLVED;
    r->bestValue = DBL_MAX;
    r->nodeCount = n;
    r->options = options;
    // At most n - 1 phase cuts exist, so no more records are ever kept.
    int64_t capacity = n > 1 ? static_cast<int64_t>(n) - 1 : 0;
    if (options->cutCount < capacity) capacity = options->cutCount > 0 ? options->cutCount : 0;
    r->cuts = allocArray<CutRecord *>(env, static_cast<uint64_t>(capacity), true);
    // Without memory the result is still returned, marked failed, with ZT_E_NOMEM in the status.
    if (r->cuts == nullptr) {
        r->status = ZT_MINCUT_STATUS_FAILED;
        setStatus(status, ZT_E_NOMEM);
        return r;
    }
    r->cutCapacity = static_cast<int32_t>(capacity);

    const int32_t logLevel = options->logLevel;
    const int32_t direction = Graph_Direction(graph);
    if (logWrites(logLevel, kLogSummary)) report<0x82fff298u>(env, ZT_SEV_NOTE);

    uint32_t callStatus = ZT_OK;
    RunTimer *timer = RunTimer_Create(env, &callStatus);
    if (timer == nullptr) {
        r->status = ZT_MINCUT_STATUS_FAILED;
        if (callStatus == ZT_OK) callStatus = ZT_E_NOMEM;
    } else {
        RunTimer_Start(timer);
        int32_t verdict = 0;
        // The checks run in this order, and the method runs only once the graph passes all of
        // them; each refusal sets its own status.
        if (direction != ZT_UNDIRECTED) {
            report<0x82fff0d7u>(env, ZT_SEV_ERROR, text(u"minimum cut"));
            r->status = ZT_MINCUT_STATUS_DIRECTED;
        } else if (Graph_HasLinkAttr(graph, ZT_LATTR_INDEX) == 0) {
            // Without creation indices the links cannot be told apart.  The
            // message names what the caller requests, as the travelling
            // salesman's does.
            report<ZT_E_NOTPREPARED>(env, ZT_SEV_ERROR, text(u"the link creation index"),
                                     text(u"the minimum cut"));
            // Only the call status is set here; it becomes the failed status further down.
            callStatus = ZT_E_NOTPREPARED;
        } else if (Graph_HasNegWeight(graph) != 0) {
            report<0x82fff0f8u>(env, ZT_SEV_ERROR);
            r->status = ZT_MINCUT_STATUS_FAILED;
        } else if ((verdict = Graph_CheckWeights(graph, kMinCutLimit)) == ztg::kValueOutOfRange) {
            report<0x82fff0fau>(env, ZT_SEV_ERROR, kMinCutLimit);
            r->status = ZT_MINCUT_STATUS_TOO_LARGE;
        } else if (verdict == ztg::kValueMissing) {
            report<0x82fff102u>(env, ZT_SEV_ERROR);
            r->status = ZT_MINCUT_STATUS_MISSING;
        } else {
            callStatus = GraphMinCut_StoerWagner(graph, options, r);
            if (callStatus == ZT_OK) {
                if (logWrites(logLevel, kLogSummary)) {
                    if (r->cutCount == 1) report<0x82fff295u>(env, ZT_SEV_NOTE, int32_t{1});
                    else report<0x82fff296u>(env, ZT_SEV_NOTE, r->cutCount);
                    if (logWrites(logLevel, kLogDetail))
                        for (int32_t c = 0; c < r->cutCount; ++c)
                            report<0x82fff297u>(env, ZT_SEV_NOTE, c + 1, r->cuts[c]->value);
                }
                // An interrupted run keeps its status and warns. Otherwise no rebuilt cut, as when
                // every phase cut is above the threshold or cutCount is 0, reads as no cut.
                if (r->status == ZT_MINCUT_STATUS_INTERRUPTED)
                    report<0x82fff0dau>(env, ZT_SEV_WARNING);
                else
                    r->status =
                        r->cutCount == 0 ? ZT_MINCUT_STATUS_NO_CUT : ZT_MINCUT_STATUS_SOLVED;
            }
        }
        r->cpuSeconds = RunTimer_CpuSeconds(timer);
        r->realSeconds = RunTimer_RealSeconds(timer);
        if (logWrites(logLevel, kLogSummary))
            report<0x82fff299u>(env, ZT_SEV_NOTE, r->realSeconds, r->cpuSeconds);
        // Any failed call marks the result failed, overriding the statuses set above.
        if (callStatus != ZT_OK) r->status = ZT_MINCUT_STATUS_FAILED;
    }
    reportSummaryEnd(env, logLevel);
    RunTimer_Destroy(timer);
    setStatus(status, callStatus);
    return r;
}

// ---- results -----------------------------------------------------------------

namespace {

uint64_t totalLinks(const MinCutResult *r) {
    uint64_t total = 0;
    for (int32_t c = 0; c < r->cutCount; ++c) total += static_cast<uint64_t>(r->cuts[c]->linkCount);
    return total;
}

// Copies one link array of every cut, cut after cut.
template <typename T>
void copyLinks(const MinCutResult *r, T *buffer, T *CutRecord::*field) {
    uint64_t at = 0;
    for (int32_t c = 0; c < r->cutCount; ++c) {
        const CutRecord *cut = r->cuts[c];
        if (cut->linkCount > 0)
            std::memcpy(buffer + at, cut->*field,
                        sizeof(T) * static_cast<uint64_t>(cut->linkCount));
        at += static_cast<uint64_t>(cut->linkCount);
    }
}

}  // namespace

uint32_t MinCutResult_GetInt(const MinCutResult *result, uint32_t id, int32_t *value) noexcept {
    if (result == nullptr || value == nullptr) return ZT_E_INVALID;
    switch (id) {
    case ZT_RES_STATUS: *value = result->status; return ZT_OK;
    case ZT_RES_COUNT1: *value = result->cutCount; return ZT_OK;
    // SOLUTION is 1 only for a solved result, not for an interrupted one.
    case ZT_RES_SOLUTION: *value = result->status == ZT_MINCUT_STATUS_SOLVED ? 1 : 0; return ZT_OK;
    default: return ZT_E_INVALID;
    }
}

MinCutView MinCutResult_CutView(const MinCutResult *result, int32_t r) noexcept {
    if (result == nullptr || r < 0 || r >= result->cutCount || result->cuts[r] == nullptr)
        return MinCutView{DBL_MAX, nullptr};
    return MinCutView{result->cuts[r]->value, result->cuts[r]->sides};
}

uint32_t MinCutResult_GetDouble(const MinCutResult *result, uint32_t id, double *value) noexcept {
    if (result == nullptr || value == nullptr) return ZT_E_INVALID;
    // The options are read at query time through the pointer stored by the solve, so a later
    // change to objConstant changes the answer.
    const double constant = result->options != nullptr ? result->options->objConstant : 0.0;
    switch (id) {
    case ZT_RES_CPU_SECONDS: *value = result->cpuSeconds; return ZT_OK;
    case ZT_RES_REAL_SECONDS: *value = result->realSeconds; return ZT_OK;
    case ZT_RES_OBJECTIVE: *value = result->bestValue + constant; return ZT_OK;
    case ZT_RES_OBJECTIVE_RAW:
        *value = result->status == ZT_MINCUT_STATUS_SOLVED ? result->bestValue + constant
                                                           : -kMinCutLimit;
        return ZT_OK;
    default: return ZT_E_INVALID;
    }
}

uint64_t MinCutResult_GetCount(const MinCutResult *result, uint32_t id, uint32_t *status) noexcept {
    if (result == nullptr) {
        setStatus(status, ZT_E_INVALID);
        return 0;
    }
    setStatus(status, ZT_OK);
    switch (id) {
    case ZT_MINCUT_RES_TAILS:
    case ZT_MINCUT_RES_HEADS:
    case ZT_RES_LINKS:
    case ZT_MINCUT_RES_WEIGHTS: return totalLinks(result);
    case ZT_MINCUT_RES_LINK_COUNTS:
    case ZT_MINCUT_RES_VALUES: return static_cast<uint64_t>(result->cutCount);
    case ZT_MINCUT_RES_SIDES:
        // One block of nodeCount sides per cut: 3 cuts of a 10-node graph need 30 values.
        return static_cast<uint64_t>(result->cutCount) *
               static_cast<uint64_t>(result->nodeCount > 0 ? result->nodeCount : 0);
    default: setStatus(status, ZT_E_INVALID); return 0;
    }
}

uint32_t MinCutResult_GetIntArray(const MinCutResult *result, uint32_t id, uint64_t capacity,
                                  int32_t *buffer) noexcept {
    if (result == nullptr) return ZT_E_INVALID;
    uint32_t st = ZT_OK;
    const uint64_t count = MinCutResult_GetCount(result, id, &st);
    // Handles, weights and values are refused here; they are answered by the handle and double
    // getters.
    if (st != ZT_OK || id == ZT_RES_LINKS || id == ZT_MINCUT_RES_WEIGHTS ||
        id == ZT_MINCUT_RES_VALUES || capacity < count || (count > 0 && buffer == nullptr))
        return ZT_E_INVALID;
    switch (id) {
    case ZT_MINCUT_RES_TAILS: copyLinks(result, buffer, &CutRecord::tails); return ZT_OK;
    case ZT_MINCUT_RES_HEADS: copyLinks(result, buffer, &CutRecord::heads); return ZT_OK;
    case ZT_MINCUT_RES_LINK_COUNTS:
        for (int32_t c = 0; c < result->cutCount; ++c) buffer[c] = result->cuts[c]->linkCount;
        return ZT_OK;
    case ZT_MINCUT_RES_SIDES: {
        const uint64_t n = static_cast<uint64_t>(result->nodeCount);
        for (int32_t c = 0; c < result->cutCount; ++c)
            if (n > 0)
                std::memcpy(buffer + static_cast<uint64_t>(c) * n, result->cuts[c]->sides,
                            sizeof(int32_t) * n);
        return ZT_OK;
    }
    default: return ZT_E_INVALID;
    }
}

uint32_t MinCutResult_GetDoubleArray(const MinCutResult *result, uint32_t id, uint64_t capacity,
                                     double *buffer) noexcept {
    if (result == nullptr || (id != ZT_MINCUT_RES_WEIGHTS && id != ZT_MINCUT_RES_VALUES))
        return ZT_E_INVALID;
    uint32_t st = ZT_OK;
    const uint64_t count = MinCutResult_GetCount(result, id, &st);
    if (st != ZT_OK || capacity < count || (count > 0 && buffer == nullptr)) return ZT_E_INVALID;
    if (id == ZT_MINCUT_RES_WEIGHTS) {
        copyLinks(result, buffer, &CutRecord::weights);
    } else {
        for (int32_t c = 0; c < result->cutCount; ++c) buffer[c] = result->cuts[c]->value;
    }
    return ZT_OK;
}

uint32_t MinCutResult_GetLinkHandles(const MinCutResult *result, uint32_t id, uint64_t capacity,
                                     GraphLink **buffer) noexcept {
    // A buffer is required even when no cut has any link.
    if (result == nullptr || id != ZT_RES_LINKS || buffer == nullptr) return ZT_E_INVALID;
    const uint64_t count = totalLinks(result);
    if (capacity < count) return ZT_E_INVALID;
    copyLinks(result, buffer, &CutRecord::handles);
    return ZT_OK;
}

uint32_t MinCutResult_Destroy(MinCutResult *result) noexcept {
    if (result == nullptr) return ZT_OK;
    const Environment *env = result->env;
    // A result without an env is refused and left as it is.
    if (env == nullptr) return ZT_E_INVALID;
    if (result->cuts != nullptr)
        for (int32_t c = 0; c < result->cutCount; ++c) destroyCut(result->cuts[c]);
    poolFree(env, result->cuts);
    poolFree(env, result);
    return ZT_OK;
}

// ---- the kind's row ------------------------------------------------------------

namespace {

// Same table as the cycle kind's but with the single solve slot and the double-array and link
// getters; options are freed with Options_FreeChecked.
constexpr KindOps makeRow() {
    KindOps row{};
    row.optionsCreate = RowOp<MinCutOptions_Create>{};
    row.optionsCopy = RowOp<MinCutOptions_Copy>{};
    row.optionsReset = RowOp<MinCutOptions_Reset>{};
    row.optionsFree = Options_FreeChecked;
    row.getInt = RowOp<MinCutOptions_GetInt>{};
    row.setInt = RowOp<MinCutOptions_SetInt>{};
    row.getDouble = RowOp<MinCutOptions_GetDouble>{};
    row.setDouble = RowOp<MinCutOptions_SetDouble>{};
    row.solve = RowOp<GraphMinCut_Solve>{};
    row.resultFree = RowOp<MinCutResult_Destroy>{};
    row.getIntResult = RowOp<MinCutResult_GetInt>{};
    row.getDoubleResult = RowOp<MinCutResult_GetDouble>{};
    row.getCount = RowOp<MinCutResult_GetCount>{};
    row.getIntArray = RowOp<MinCutResult_GetIntArray>{};
    row.getDoubleArray = RowOp<MinCutResult_GetDoubleArray>{};
    row.getLinks = RowOp<MinCutResult_GetLinkHandles>{};
    return row;
}

}  // namespace

// Gives the const table external linkage, as for the cycle kind's table.
extern const KindOps kMinCutKindOps;
constexpr KindOps kMinCutKindOps = makeRow();

}  // namespace zt
