// Biconnected components and articulation points (algorithm kind 6).
#include "algorithms/biconnected.h"

#include <cstring>

#include "algorithms/traversal.h"
#include "base/report.h"
#include "base/trace.h"
#include "frame/kind_table.h"
#include "frame/options_object.h"
#include "frame/run_timer.h"
#include "graph/graph.h"
#include "graph/graph_mem.h"

namespace zt {

using ztg::allocArray;
using ztg::poolFree;
using ztg::setStatus;

namespace {
// A link on the stack: its entry in the walk's copy (its creation index is
// read when it is given its component, many at a time) and the discovery
// number of the node it was pushed from.
struct LinkRecord {
    // Position of the link in the walk's copy of the adjacency; it indexes linkIndex to reach the
    // link's creation index when the link's component is written.
    int64_t entry;
    // Discovery number of the node the link was pushed from; finish pops every record whose value
    // is at least the finished child's discovery number, because those links were pushed from
    // inside the child's subtree.
    int32_t fromDiscovery;
    int32_t reserved;
};

// Discovery number (from 1) and low point of a node, side by side.
struct Numbers {
    // Counter value at discovery, from 1; finish compares it with a child's low point to decide
    // whether a component closes.
    int32_t disc;
    // Smallest discovery number reachable from the node's subtree through one back link; it starts
    // equal to disc and only ever falls.
    int32_t low;
};

// Working record of one run, and the events of its walk.
struct Work {
    Environment *env;
    BiConCompResult *result;
    // Maps walk entries to creation indices, so both directed copies of one undirected link
    // resolve to the same slot of result->component.
    const int64_t *linkIndex;  // of the walk's entries
    int32_t *pred;             // depth-first parent; a root is its own
    Numbers *number;
    // Lets back recognise the tree link when the child meets it again from the other end.
    int64_t *treeLink;  // the entry by which each node was discovered (a root's is not read)
    int32_t counter;
    // Reset by start for each tree and raised by tree only when the parent is a root, i.e. pred[u]
    // == u.
    int32_t rootChildren;  // children of the running tree's root
    LinkRecord *stack;
    int64_t top;  // records held
    int64_t capacity;

    void release() {
        poolFree(env, pred);
        poolFree(env, number);
        poolFree(env, treeLink);
        poolFree(env, stack);
    }

    // Appends a link with the discovery number of `from`. When the stack is full the capacity
    // doubles; if that fails, ZT_E_NOMEM is returned and stack, top and capacity keep their old
    // values.
    uint32_t push(int64_t e, int32_t from) {
        if (top == capacity) {
            const int64_t grown = 2 * capacity;
            LinkRecord *items = ztg::reallocArray<LinkRecord>(
                env, stack, static_cast<uint64_t>(capacity), static_cast<uint64_t>(grown), false);
            if (items == nullptr) return ZT_E_NOMEM;
            ztg::adviseHugePages(items, static_cast<uint64_t>(grown) * sizeof(LinkRecord));
            stack = items;
            capacity = grown;
        }
        stack[top++] = LinkRecord{e, number[from].disc, 0};
        return ZT_OK;
    }

    // Hints the cache with the node's numbers and the entry's creation index, which back and
    // finish read soon after.
    void prefetch(int64_t e, int32_t v) const {
        __builtin_prefetch(&number[v]);
        __builtin_prefetch(&linkIndex[e]);
    }

    // Marking the root as its own parent is how tree and finish tell a root from other nodes.
    uint32_t start(int32_t root) {
        pred[root] = root;
        rootChildren = 0;
        return ZT_OK;
    }

    // Both numbers start at the new counter value, so a leaf with no back link keeps low == disc.
    uint32_t discover(int32_t v) {
        ++counter;
        number[v] = Numbers{counter, counter};
        return ZT_OK;
    }

    // Counts the root's children for the articulation test in finish, records how v was reached,
    // and stacks the tree link from u.
    uint32_t tree(int32_t u, int32_t v, int64_t e) {
        if (pred[u] == u) ++rootChildren;
        pred[v] = u;
        treeLink[v] = e;
        return push(e, u);
    }

    uint32_t back(int32_t u, int32_t v, int64_t e) {
        // A self-loop lies in no component; the tree link seen back from the
        // child is no back link.  A link parallel to the tree link closes a
        // cycle with it and joins its component.
        if (u == v || (v == pred[u] && linkIndex[e] == linkIndex[treeLink[u]])) return ZT_OK;
        // Back links are stacked as well, so they join the component that later closes above them.
        const uint32_t answer = push(e, u);
        if (answer != ZT_OK) return answer;
        // Only the discovery number of v is taken, not its low point; when v was discovered later
        // than u's low point this leaves low unchanged.
        if (number[v].disc < number[u].low) number[u].low = number[v].disc;
        return ZT_OK;
    }

    // Runs when v's subtree is done. Example on the path 1-2-3 with root 1: the tree links 1-2 and
    // 2-3 are pushed with fromDiscovery 1 and 2. Finishing 3 finds disc(2)=2 <= low(3)=3, marks 2,
    // pops nothing with fromDiscovery >= 3, then pops 2-3 as component 0. Finishing 2 pops 1-2 as
    // component 1 without marking the root, and finishing 1 sees one child, so the count is 2
    // components and 1 articulation point.
    uint32_t finish(int32_t v) {
        BiConCompResult *r = result;
        const int32_t p = pred[v];
        if (p == v) {
            // A root cuts its tree exactly when it has two children or more.
            if (rootChildren >= 2) r->articulation[v] = 1;
            return ZT_OK;
        }
        const Numbers nv = number[v];
        Numbers &np = number[p];
        // The child's low point passes up to its parent before the parent is tested.
        if (nv.low < np.low) np.low = nv.low;
        // No link from v's subtree climbs above p, so p separates that subtree; roots are judged
        // only by their child count.
        if (np.disc <= nv.low) {
            if (pred[p] != p) r->articulation[p] = 1;
            // The links pushed from v's subtree, then the tree link from p to v.
            const int32_t k = r->componentCount;
            // Nodes whose discovery number is at least v's are exactly v's subtree when v
            // finishes, so this pops only links pushed from inside it.
            while (top > 0 && stack[top - 1].fromDiscovery >= nv.disc)
                r->component[linkIndex[stack[--top].entry]] = k;
            // The record left on top is the tree link p to v, pushed from p with a lower discovery
            // number.
            if (top > 0) r->component[linkIndex[stack[--top].entry]] = k;
            r->componentCount = k + 1;
        }
        return ZT_OK;
    }
};

// Allocates the result and both output arrays; on any refused allocation the partial result is
// destroyed and null is returned.
BiConCompResult *newResult(Environment *env, int32_t n, int64_t m) {
    auto *r = static_cast<BiConCompResult *>(ztg::poolAlloc(env, sizeof(BiConCompResult), true));
    if (r == nullptr) return nullptr;
    r->env = env;
    r->nodeCount = n;
    r->linkCount = m;
    r->status = ZT_STATUS_NOT_SOLVED;
    r->component = ztg::allocLargeArray<int32_t>(env, static_cast<uint64_t>(m), true);
    r->articulation = ztg::allocLargeArray<int32_t>(env, static_cast<uint64_t>(n), true);
    if (r->component == nullptr || r->articulation == nullptr) {
        BiConCompResult_Destroy(r);
        return nullptr;
    }
    return r;
}

bool makeWork(Work &w, int32_t n, int64_t m) {
    const uint64_t un = static_cast<uint64_t>(n);
    w.pred = ztg::allocLargeArray<int32_t>(w.env, un, false);
    w.number = ztg::allocLargeArray<Numbers>(w.env, un, true);
    w.treeLink = ztg::allocLargeArray<int64_t>(w.env, un, false);
    // The link stack starts at half the link count, never fewer than 10 records, and push doubles
    // it as needed.
    w.capacity = m / 2 > 10 ? m / 2 : 10;
    w.stack = ztg::allocLargeArray<LinkRecord>(w.env, static_cast<uint64_t>(w.capacity), false);
    return w.pred != nullptr && w.number != nullptr && w.treeLink != nullptr && w.stack != nullptr;
}

}  // namespace

// An Environment without a pool is refused; a refused allocation is
// answered in the status only.
constexpr OptionsRules kBiConCompOptionsRules{OptionsEnvCheck::Usable, OptionsNoMemory::Quiet};

BiConCompOptions *BiConCompOptions_Create(Environment *env, uint32_t *status) noexcept {
    return optionsCreate<BiConCompOptions>(env, status, BiConCompOptions_Reset,
                                           kBiConCompOptionsRules);
}

void BiConCompOptions_Reset(BiConCompOptions *options) noexcept {
    if (options == nullptr) return;
    options->logLevel = 1;
    options->quiet = 0;
}

uint32_t BiConCompOptions_GetInt(const BiConCompOptions *options, uint32_t id,
                                 int32_t *value) noexcept {
    return optionsGet(options, id, value, logLevelField<BiConCompOptions>);
}

uint32_t BiConCompOptions_SetInt(BiConCompOptions *options, uint32_t id, int32_t value) noexcept {
    return optionsSet(options, id, value, logLevelField<BiConCompOptions>);
}

BiConCompResult *GraphBiConComp_CalcComp(Graph *graph, BiConCompOptions *options,
                                         uint32_t *status) noexcept {
    // The pointer checks come first because the environment is read from the options.
    if (graph == nullptr || options == nullptr || !ztg::envUsable(options->env)) {
        setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    Environment *env = options->env;
    // Negative counts from the graph are treated as zero, so an empty graph runs with empty
    // arrays.
    const int32_t n = Graph_NodeCount(graph) > 0 ? Graph_NodeCount(graph) : 0;
    const int64_t m = Graph_LinkCount(graph) > 0 ? Graph_LinkCount(graph) : 0;
    const int32_t logLevel = options->logLevel;
    const bool quiet = options->quiet != 0;

    BiConCompResult *r = newResult(env, n, m);
    Work w{};
    w.env = env;
    w.result = r;
    // Release and Destroy are both called even when only one allocation failed; Work starts
    // value-initialised, so members that were never allocated are still null when release frees
    // them.
    if (r == nullptr || !makeWork(w, n, m)) {
        w.release();
        BiConCompResult_Destroy(r);
        setStatus(status, ZT_E_NOMEM);
        return nullptr;
    }
    RunTimer *timer = nullptr;
    if (env->timer != nullptr) {
        uint32_t st = ZT_OK;
        timer = RunTimer_Create(env, &st);
        if (timer == nullptr) {
            w.release();
            BiConCompResult_Destroy(r);
            setStatus(status, st != ZT_OK ? st : ZT_E_NOMEM);
            return nullptr;
        }
        RunTimer_Start(timer);
    }

    if (logWrites(logLevel, kLogSummary) && !quiet) report<0x82fff226u>(env, ZT_SEV_NOTE);
    uint32_t callStatus = ZT_OK;
    // A directed graph is answered with a result whose status is ZT_BICONCOMP_STATUS_DIRECTED
    // while callStatus stays ZT_OK, so the result is returned rather than destroyed.
    if (Graph_Direction(graph) != ZT_UNDIRECTED) {
        report<0x82fff0d7u>(env, ZT_SEV_ERROR, text(u"biconnected components"));
        r->status = ZT_BICONCOMP_STATUS_DIRECTED;
    } else if (Graph_HasMarker(graph, ZT_GATTR_MARK_BICONCOMP) == 0) {
        report<ZT_E_NOTPREPARED>(env, ZT_SEV_ERROR, text(u"GraphBiConComp_Init"),
                                 text(u"GraphBiConComp_CalcComp"));
        callStatus = ZT_E_NOTPREPARED;
    } else {
        if (logWrites(logLevel, kLogDetail)) {
            if (!quiet) reportDashLine(env);
            report<0x82fff224u>(env, ZT_SEV_NOTE, text(u"biconnected"),
                                text(u"depth-first search"));
        }
        // Links never assigned, such as self-loops that back skips, keep -1.
        for (int64_t k = 0; k < m; ++k) r->component[k] = -1;
        // The depth-first traversal, walked on a compact copy of the
        // adjacency that carries the links' creation indices.
        CompactAdjacency adjacency;
        callStatus = CompactAdjacency_Make(graph, CompactRules::DirectedWithIndices, &adjacency);
        if (callStatus == ZT_OK) {
            w.linkIndex = adjacency.linkIndex;
            callStatus = CompactAdjacency_Walk(adjacency, w);
            // The colours are published even after a failed walk.
            CompactAdjacency_PublishColours(graph, adjacency);
        }
        if (callStatus == ZT_OK) {
            int32_t count = 0;
            for (int32_t i = 0; i < n; ++i) count += r->articulation[i];
            r->articulationCount = count;
            r->status = ZT_BICONCOMP_STATUS_SOLVED;
        }
    }
    w.release();

    if (logWrites(logLevel, kLogSummary)) {
        if (logWrites(logLevel, kLogDetail) && callStatus == ZT_OK) {
            uint64_t first = 0, second = 0;
            const uint32_t st = env->pool->GetStats(env->pool, &first, &second);
            // A failed statistics query replaces callStatus, so the solved result is then
            // destroyed below.
            if (st != ZT_OK) callStatus = st;
            else
                report<0x82fff228u>(env, ZT_SEV_NOTE, text(u"biconnected"),
                                    static_cast<double>(first - second) / 1048576.0);
        }
        if (r->status == ZT_BICONCOMP_STATUS_SOLVED && callStatus == ZT_OK) {
            const int32_t k = r->componentCount;
            const int32_t a = r->articulationCount;
            // Four messages split on whether the component count is one and on the number of
            // articulation points.
            if (k == 1 && a >= 1) report<0x82fff220u>(env, ZT_SEV_NOTE, k, a);
            else if (k == 1) report<0x82fff221u>(env, ZT_SEV_NOTE, k, a);
            else if (a == 1) report<0x82fff222u>(env, ZT_SEV_NOTE, k, a);
            else report<0x82fff223u>(env, ZT_SEV_NOTE, k, a);
        }
    }
    if (timer != nullptr) {
        r->cpuSeconds = RunTimer_CpuSeconds(timer);
        r->realSeconds = RunTimer_RealSeconds(timer);
        if (logWrites(logLevel, kLogSummary))
            report<0x82fff227u>(env, ZT_SEV_NOTE, text(u"biconnected"), r->realSeconds,
                                r->cpuSeconds);
        RunTimer_Destroy(timer);
    }
    if (!quiet) reportSummaryEnd(env, logLevel);

    setStatus(status, callStatus);
    // Any nonzero callStatus destroys the result, and only ZT_E_NOMEM is reported again here.
    if (callStatus == ZT_OK) return r;
    if (callStatus == ZT_E_NOMEM) report<ZT_E_NOMEM>(env, ZT_SEV_ERROR);
    BiConCompResult_Destroy(r);
    return nullptr;
}

// ---- results -----------------------------------------------------------------

uint32_t BiConCompResult_Destroy(BiConCompResult *result) noexcept {
    if (result == nullptr) return ZT_OK;
    const Environment *env = result->env;
    // Without an environment nothing can be freed, so the result is left as it is and ZT_E_INVALID
    // is returned.
    if (env == nullptr) return ZT_E_INVALID;
    poolFree(env, result->component);
    poolFree(env, result->articulation);
    poolFree(env, result);
    return ZT_OK;
}

uint32_t BiConCompResult_GetInt(const BiConCompResult *result, uint32_t id,
                                int32_t *value) noexcept {
    if (result == nullptr || value == nullptr) return ZT_E_INVALID;
    switch (id) {
    case ZT_RES_STATUS: *value = result->status; return ZT_OK;
    case ZT_RES_COUNT1: *value = result->componentCount; return ZT_OK;
    case ZT_BICONCOMP_RES_ARTICULATIONS: *value = result->articulationCount; return ZT_OK;
    default: return ZT_E_INVALID;
    }
}

uint32_t BiConCompResult_GetDouble(const BiConCompResult *result, uint32_t id,
                                   double *value) noexcept {
    if (result == nullptr || value == nullptr) return ZT_E_INVALID;
    switch (id) {
    case ZT_RES_CPU_SECONDS: *value = result->cpuSeconds; return ZT_OK;
    case ZT_RES_REAL_SECONDS: *value = result->realSeconds; return ZT_OK;
    default: return ZT_E_INVALID;
    }
}

// Gives the length of the requested array: one entry per link for components and one per node for
// articulation flags.
uint64_t BiConCompResult_GetCount(const BiConCompResult *result, uint32_t id,
                                  uint32_t *status) noexcept {
    if (result != nullptr && id == ZT_BICONCOMP_RES_COMPONENTS) {
        setStatus(status, ZT_OK);
        return static_cast<uint64_t>(result->linkCount);
    }
    if (result != nullptr && id == ZT_BICONCOMP_RES_FLAGS) {
        setStatus(status, ZT_OK);
        return static_cast<uint64_t>(result->nodeCount);
    }
    setStatus(status, ZT_E_INVALID);
    return 0;
}

uint32_t BiConCompResult_GetIntArray(const BiConCompResult *result, uint32_t id, uint64_t capacity,
                                     int32_t *buffer) noexcept {
    uint32_t st = ZT_OK;
    const uint64_t count = BiConCompResult_GetCount(result, id, &st);
    // The buffer must hold the whole array, and may be null only when the array is empty.
    if (st != ZT_OK || capacity < count || (count > 0 && buffer == nullptr)) return ZT_E_INVALID;
    const int32_t *source =
        id == ZT_BICONCOMP_RES_COMPONENTS ? result->component : result->articulation;
    if (count > 0) std::memcpy(buffer, source, count * sizeof(int32_t));
    return ZT_OK;
}

// ---- the kind's row ------------------------------------------------------------

namespace {

// Fills the kind's table of entry points from this file's functions; optionsFree takes
// Options_Free directly, not a RowOp wrapper.
constexpr KindOps makeRow() {
    KindOps row{};
    row.optionsCreate = RowOp<BiConCompOptions_Create>{};
    row.optionsReset = RowOp<BiConCompOptions_Reset>{};
    row.optionsFree = Options_Free;
    row.getInt = RowOp<BiConCompOptions_GetInt>{};
    row.setInt = RowOp<BiConCompOptions_SetInt>{};
    row.solve = RowOp<GraphBiConComp_CalcComp>{};
    row.resultFree = RowOp<BiConCompResult_Destroy>{};
    row.getIntResult = RowOp<BiConCompResult_GetInt>{};
    row.getDoubleResult = RowOp<BiConCompResult_GetDouble>{};
    row.getCount = RowOp<BiConCompResult_GetCount>{};
    row.getIntArray = RowOp<BiConCompResult_GetIntArray>{};
    return row;
}

}  // namespace

// A const object at namespace scope has internal linkage by default; this extern declaration gives
// the constexpr definition below external linkage.
extern const KindOps kBiConCompKindOps;
constexpr KindOps kBiConCompKindOps = makeRow();

}  // namespace zt
