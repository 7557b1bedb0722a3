// Connected and strongly connected components.
#include "algorithms/components.h"

#include <algorithm>
#include <climits>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "algorithms/traversal.h"
#include "base/report.h"
#include "base/trace.h"
#include "frame/kind_table.h"
#include "frame/options_object.h"
#include "frame/run_timer.h"
#include "graph/graph.h"
#include "graph/graph_mem.h"
#include "graph/union_find.h"

using ztg::allocArray;
using ztg::poolFree;

namespace {

constexpr uint32_t kMsgOutOfMemory = ZT_E_NOMEM;
constexpr uint32_t kMsgDirectedUnionFind = 0x82fff21du;
constexpr uint32_t kMsgOneComponent = 0x82fff21eu;
constexpr uint32_t kMsgComponents = 0x82fff21fu;
constexpr uint32_t kMsgMethod = 0x82fff224u;
constexpr uint32_t kMsgStart = 0x82fff225u;
constexpr uint32_t kMsgTimes = 0x82fff227u;
constexpr uint32_t kMsgMemory = 0x82fff228u;

// Reads the environment without touching a null options object, so ConCompResult_Create can fetch
// it before it checks options.
Environment *optionsEnv(const ConCompOptions *options) {
    return options != nullptr ? options->env : nullptr;
}

// Node count and direction of the input: the graph's, else the arrays'.
void inputShape(Graph *graph, const NetArrays *network, int32_t *nodeCount, int32_t *direction) {
    // A graph takes precedence when both inputs are given; with neither, the shape is zero nodes
    // and direction 0.
    if (graph != nullptr) {
        *nodeCount = Graph_NodeCount(graph);
        *direction = Graph_Direction(graph);
    } else if (network != nullptr) {
        *nodeCount = network->nodeCount;
        *direction = network->direction;
    } else {
        *nodeCount = 0;
        *direction = 0;
    }
}

// The method a run takes on this input (None: refused before any method).
ConCompMethod chooseMethod(bool haveGraph, int32_t direction, int32_t method) {
    // Cases: arrays with union-find on an undirected network give UnionFind; an undirected graph
    // gives DepthFirst only when depth-first is asked for and UnionFind otherwise, automatic
    // included; a directed-at-tail graph with union-find gives None; every other graph direction
    // gives Strong.
    if (!haveGraph) {
        // Network arrays are solved by union-find only, asked for explicitly.
        if (method != kConCompUnionFind) return ConCompMethod::None;
        // Arrays with any direction other than undirected fall to None below, so union-find never
        // runs on directed arrays.
        if (direction == ZT_UNDIRECTED) return ConCompMethod::UnionFind;
        return ConCompMethod::None;
    }
    if (direction == ZT_UNDIRECTED)
        return method == kConCompDepthFirst ? ConCompMethod::DepthFirst : ConCompMethod::UnionFind;
    // GraphConComp_CalcComp checks this same pair itself and answers it with a result status of
    // its own rather than an error.
    if (direction == ZT_DIRECTED_AT_TAIL && method == kConCompUnionFind) return ConCompMethod::None;
    return ConCompMethod::Strong;
}

// ---- union-find ------------------------------------------------------------------
// Node i is element i + 1 of the parent array (union_find.h).

uint32_t labelSets(Environment *env, int32_t n, int32_t *parent, int32_t *component,
                   int32_t *componentCount) {
    // At least one element is asked for, so an empty graph still gets a real array; -1 marks a
    // root that has no label yet.
    int32_t *label = allocArray<int32_t>(env, static_cast<uint64_t>(std::max(n, 1)), false);
    if (label == nullptr) return ZT_E_NOMEM;
    std::fill(label, label + n, -1);
    int32_t count = 0;
    for (int32_t i = 0; i < n; ++i) {
        // Element i + 1 is node i, so subtracting one turns the found root element back into a
        // node index.
        const int32_t root = ztg::ufFind(parent, i + 1) - 1;
        // Labels follow the first node of each set in index order, e.g. four nodes in sets {0,2},
        // {1}, {3}: node 0 gets 0, node 1 gets 1, node 2 shares 0, node 3 gets 2, count 3.
        if (label[root] < 0) label[root] = count++;
        component[i] = label[root];
    }
    // The count is written only after labelling succeeds; when the label array cannot be had,
    // componentCount is left as it was.
    poolFree(env, label);
    *componentCount = count;
    return ZT_OK;
}

// Joins the ends of every link of the graph in parent (n + 1 entries,
// cleared first); answers the number of joins made, or -1 for a link whose
// ends lie outside the n nodes.
int64_t uniteLinks(Graph *graph, int32_t n, int32_t *parent) {
    // All n + 1 entries are zeroed before any join, so parent entries left over from an earlier
    // solve with reused work are discarded.
    std::memset(parent, 0, sizeof(int32_t) * (static_cast<size_t>(n) + 1));
    bool bad = false;
    int64_t joins = 0;
    // The visitor cannot stop the loop, so after the first bad link the flag makes every later
    // call return at once.
    Graph_ForEachLink(graph, [&](GraphLink *link) {
        if (bad) return;
        // Casting to unsigned makes a negative index fail the same test as one at or above n.
        if (link == nullptr || link->tail == nullptr || link->head == nullptr ||
            static_cast<uint32_t>(link->tail->index) >= static_cast<uint32_t>(n) ||
            static_cast<uint32_t>(link->head->index) >= static_cast<uint32_t>(n)) {
            bad = true;
            return;
        }
        // Only joins that merge two sets are counted, e.g. three nodes with links 0-1, 1-2, 0-2
        // give 2 joins (the last link joins nothing), so 3 - 2 = 1 set.
        joins += ztg::ufUnite(parent, link->tail->index + 1, link->head->index + 1) ? 1 : 0;
    });
    return bad ? -1 : joins;
}

// A link with an end outside the graph's nodes stops the solve before any label is written.
uint32_t unionFindGraph(Graph *graph, Environment *env, int32_t n, int32_t *parent,
                        int32_t *component, int32_t *componentCount) {
    if (uniteLinks(graph, n, parent) < 0) return ZT_E_INVALID;
    return labelSets(env, n, parent, component, componentCount);
}

// ---- strongly connected components (Tarjan, root form) ---------------------------

// The events of the walk: a node is on the stack of members while its
// component is -1.
struct StrongWalk {
    // A reference: the walk must not outlive the adjacency built in strongComponents.
    const CompactAdjacency &adjacency;
    ConCompResult *result;
    ConCompWork *work;
    // Each node is pushed once, when discovered, so top never exceeds the node count that sizes
    // the members array.
    int32_t top;  // members held

    void prefetch(int64_t, int32_t) const {}

    uint32_t start(int32_t) { return ZT_OK; }
    uint32_t tree(int32_t, int32_t, int64_t) { return ZT_OK; }
    uint32_t back(int32_t, int32_t, int64_t) { return ZT_OK; }

    // Component -1 marks the node as on the member stack; its root starts as itself, and its
    // discovery number is the running counter.
    uint32_t discover(int32_t v) {
        result->component[v] = -1;
        work->root[v] = v;
        work->discovery[v] = work->counter++;
        work->members[top++] = v;
        return ZT_OK;
    }

    // The root becomes the earliest-discovered root among successors still on the stack, e.g. on
    // the cycle 0→1→2→0: finishing 2 sees 0 on the stack and takes root 0, then node 1 takes root
    // 0 from 2, and at 0 the root is itself, so 2, 1, 0 are popped with label 0.
    uint32_t finish(int32_t v) {
        int32_t *component = result->component;
        int32_t *root = work->root;
        const int32_t *discovery = work->discovery;
        const int32_t *to = adjacency.to;
        const int64_t begin = adjacency.first[v], end = adjacency.first[v + 1];
        // The ends were met long ago, when the node's scan began: ask for
        // their labels again before they are read.
        for (int64_t e = begin; e < end; ++e) {
            __builtin_prefetch(&root[to[e]]);
            __builtin_prefetch(&component[to[e]]);
        }
        int32_t rv = root[v];
        for (int64_t e = begin; e < end; ++e) {
            const int32_t w = to[e];
            // A successor whose component is already labelled lies in a finished component and
            // cannot pull v's root; comparing discovery numbers keeps the earliest root.
            if (component[w] == -1 && discovery[rv] >= discovery[root[w]]) rv = root[w];
        }
        root[v] = rv;
        // Components are labelled in the order they complete, so a component reached from another
        // gets the smaller label, as in Tarjan's method.
        if (rv == v) {
            const int32_t label = result->componentCount;
            int32_t w;
            do {
                w = work->members[--top];
                component[w] = label;
            } while (w != v);
            ++result->componentCount;
        }
        return ZT_OK;
    }
};

uint32_t strongComponents(Graph *graph, const ConCompOptions *options, ConCompResult *result,
                          ConCompWork *work) {
    Environment *env = options->env;
    // The count is zeroed before the preparation check, so even a refused solve leaves no count
    // from a previous run.
    result->componentCount = 0;
    // The graph must carry the strong-component marker; otherwise the solve is refused and the
    // report names both calls involved.
    if (Graph_HasMarker(graph, ZT_GATTR_MARK_STRONGCOMP) == 0) {
        zt::report<ZT_E_NOTPREPARED>(env, ZT_SEV_ERROR, zt::text(u"GraphSConComp_Init"),
                                     zt::text(u"GraphConComp_CalcComp"));
        return ZT_E_NOTPREPARED;
    }
    if (zt::logWrites(options->logLevel, zt::kLogDetail)) {
        zt::reportDashLine(env);
        zt::report<kMsgMethod>(env, ZT_SEV_NOTE, zt::text(u"strongly connected"),
                               zt::text(u"depth-first search"));
    }
    // Discovery numbers restart at zero on each solve, since a work object can be passed to
    // several solves.
    work->counter = 0;
    // The directed depth-first traversal, walked on a compact copy of the
    // links it follows.
    CompactAdjacency adjacency;
    uint32_t status = CompactAdjacency_Make(graph, CompactRules::Directed, &adjacency);
    // A failed adjacency build returns before the walk and before any colours are published.
    if (status != ZT_OK) return status;
    StrongWalk walk{adjacency, result, work, 0};
    status = CompactAdjacency_Walk(adjacency, walk);
    // Colours are published back to the graph even when the walk failed; the walk's status is
    // still what is returned.
    CompactAdjacency_PublishColours(graph, adjacency);
    return status;
}

// ---- connected components by undirected depth-first search ------------------------

// The events of the walk: a tree per component, its nodes labelled as they
// are discovered.
struct TreeWalk {
    // The count starts at -1 (set by GraphConComp_CalcComp), so the first tree's start makes it 0
    // before its nodes are discovered.
    ConCompResult *result;

    void prefetch(int64_t, int32_t) const {}
    uint32_t start(int32_t) {
        ++result->componentCount;
        return ZT_OK;
    }
    uint32_t discover(int32_t v) {
        result->component[v] = result->componentCount;
        return ZT_OK;
    }
    uint32_t tree(int32_t, int32_t, int64_t) { return ZT_OK; }
    uint32_t back(int32_t, int32_t, int64_t) { return ZT_OK; }
    uint32_t finish(int32_t) { return ZT_OK; }
};

uint32_t depthFirstComponents(Graph *graph, const ConCompOptions *options, ConCompResult *result) {
    // Refused without the connected-component marker, before any node is labelled.
    if (Graph_HasMarker(graph, ZT_GATTR_MARK_CONCOMP) == 0) {
        zt::report<ZT_E_NOTPREPARED>(options->env, ZT_SEV_ERROR, zt::text(u"GraphConComp_Init"),
                                     zt::text(u"GraphConComp_CalcComp"));
        return ZT_E_NOTPREPARED;
    }
    // The undirected depth-first traversal, walked on a compact copy of
    // the adjacency.
    CompactAdjacency adjacency;
    uint32_t status = CompactAdjacency_Make(graph, CompactRules::Undirected, &adjacency);
    if (status == ZT_OK) {
        TreeWalk walk{result};
        status = CompactAdjacency_Walk(adjacency, walk);
        CompactAdjacency_PublishColours(graph, adjacency);
    }
    // Two trees give -1 → 0 → 1 and then 2; with no nodes, -1 becomes 0. The step also runs when
    // the adjacency build failed.
    ++result->componentCount;  // from the last tree's number to the number of trees
    return status;
}

// ---- summary ---------------------------------------------------------------------

void summarise(const ConCompOptions *options, ConCompResult *result, zt::RunTimer *timer,
               int32_t direction, uint32_t *callStatus) {
    Environment *env = options->env;
    const std::u16string_view kind =
        direction == ZT_UNDIRECTED ? std::u16string_view(u"connected") : u"strongly connected";
    if (zt::logWrites(options->logLevel, zt::kLogSummary)) {
        if (zt::logWrites(options->logLevel, zt::kLogDetail) && env != nullptr &&
            env->pool != nullptr) {
            uint64_t first = 0, second = 0;
            // A failed statistics call is surfaced only when the run had no error of its own, so
            // the first error is the one returned.
            const uint32_t stats = env->pool->GetStats(env->pool, &first, &second);
            if (stats != ZT_OK) {
                if (*callStatus == ZT_OK) *callStatus = stats;
            } else {
                // The difference of the pool's two figures is divided by 1048576 before it is
                // reported.
                zt::report<kMsgMemory>(env, ZT_SEV_NOTE, zt::text(u"connected"),
                                       static_cast<double>(first - second) / 1048576.0);
            }
        }
        // Component counts are reported only for a solved run, in singular or plural form.
        if (result->status == ZT_CONCOMP_STATUS_SOLVED) {
            if (result->componentCount == 1)
                zt::report<kMsgOneComponent>(env, ZT_SEV_NOTE, zt::text(u"graph"),
                                             result->componentCount, zt::text(kind));
            else
                zt::report<kMsgComponents>(env, ZT_SEV_NOTE, zt::text(u"graph"),
                                           result->componentCount, zt::text(kind));
        }
    }
    // Times are stored in the result only when a timer was made; otherwise the fields keep their
    // earlier values.
    if (timer != nullptr) {
        result->realSeconds = zt::RunTimer_RealSeconds(timer);
        result->cpuSeconds = zt::RunTimer_CpuSeconds(timer);
        if (zt::logWrites(options->logLevel, zt::kLogSummary))
            zt::report<kMsgTimes>(env, ZT_SEV_NOTE, zt::text(u"connected"), result->realSeconds,
                                  result->cpuSeconds);
    }
    if (options->quiet == 0) zt::reportSummaryEnd(env, options->logLevel);
    // The call status is mapped into the result here, so every path through GraphConComp_CalcComp
    // that reaches this point leaves a matching result status.
    if (*callStatus == ZT_E_NOMEM) {
        zt::report<kMsgOutOfMemory>(env, ZT_SEV_ERROR);
        result->status = ZT_CONCOMP_STATUS_OUT_OF_MEMORY;
    } else if (*callStatus != ZT_OK) {
        result->status = ZT_CONCOMP_STATUS_FAILED;
    }
}

}  // namespace

// ---- options ---------------------------------------------------------------------

namespace {

// The Environment is not looked at: without one (or its pool) the
// allocation fails, answered in the status only.
constexpr zt::OptionsRules kConCompOptionsRules{zt::OptionsEnvCheck::None,
                                                zt::OptionsNoMemory::Quiet};

// Any other id yields nullptr, which optionsGet and optionsSet are given to handle.
int32_t *intField(ConCompOptions *o, uint32_t id) {
    switch (id) {
    case ZT_OPT_LOG_LEVEL: return &o->logLevel;
    case ZT_CONCOMP_OPT_METHOD: return &o->method;
    default: return nullptr;
    }
}

}  // namespace

ConCompOptions *ConCompOptions_Create(Environment *env, uint32_t *status) noexcept {
    return zt::optionsCreate<ConCompOptions>(env, status, ConCompOptions_Reset,
                                             kConCompOptionsRules);
}

void ConCompOptions_Reset(ConCompOptions *options) noexcept {
    if (options == nullptr) return;
    // Automatic method: chooseMethod turns it into union-find on an undirected graph and strong
    // components on a directed one, and refuses it for network arrays.
    options->logLevel = 1;
    options->quiet = 0;
    options->method = kConCompAutomatic;
}

uint32_t ConCompOptions_GetInt(const ConCompOptions *options, uint32_t id,
                               int32_t *value) noexcept {
    return zt::optionsGet(options, id, value, intField);
}

uint32_t ConCompOptions_SetInt(ConCompOptions *options, uint32_t id, int32_t value) noexcept {
    return zt::optionsSet(options, id, value, intField);
}

// ---- result ----------------------------------------------------------------------

ConCompResult *ConCompResult_Create(Graph *graph, const NetArrays *network,
                                    const ConCompOptions *options, uint32_t *status) noexcept {
    // The environment is fetched before options is checked; optionsEnv answers null for null
    // options.
    Environment *env = optionsEnv(options);
    if (options == nullptr || (graph == nullptr && network == nullptr)) {
        ztg::setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    int32_t n = 0, direction = 0;
    inputShape(graph, network, &n, &direction);
    // A negative node count is clamped to zero, so the component array is never asked for a
    // negative size.
    n = std::max(n, 0);
    auto *result = allocArray<ConCompResult>(env, 1, true);
    if (result == nullptr) {
        ztg::setStatus(status, ZT_E_NOMEM);
        return nullptr;
    }
    result->env = env;
    result->component = allocArray<int32_t>(env, static_cast<uint64_t>(n), true);
    if (result->component == nullptr) {
        poolFree(env, result);
        ztg::setStatus(status, ZT_E_NOMEM);
        return nullptr;
    }
    // The capacity is fixed here; a later solve with more nodes than this is refused by
    // GraphConComp_CalcComp.
    result->nodeCount = n;
    result->capacity = n;
    result->status = ZT_STATUS_NOT_SOLVED;
    ztg::setStatus(status, ZT_OK);
    return result;
}

uint32_t ConCompResult_Destroy(ConCompResult *result) noexcept {
    if (result == nullptr) return ZT_OK;
    // Both blocks are returned to the environment saved at creation, the one they came from.
    poolFree(result->env, result->component);
    poolFree(result->env, result);
    return ZT_OK;
}

uint32_t ConCompResult_GetInt(const ConCompResult *result, uint32_t id, int32_t *value) noexcept {
    if (result == nullptr || value == nullptr) return ZT_E_INVALID;
    switch (id) {
    case ZT_RES_STATUS: *value = result->status; return ZT_OK;
    case ZT_RES_COUNT1: *value = result->componentCount; return ZT_OK;
    default: return ZT_E_INVALID;
    }
}

// Hands out the result's own array, not a copy; it lives until ConCompResult_Destroy.
const int32_t *ConCompResult_Components(const ConCompResult *result) noexcept {
    return result != nullptr ? result->component : nullptr;
}

uint32_t ConCompResult_GetDouble(const ConCompResult *result, uint32_t id, double *value) noexcept {
    if (result == nullptr || value == nullptr) return ZT_E_INVALID;
    switch (id) {
    case ZT_RES_CPU_SECONDS: *value = result->cpuSeconds; return ZT_OK;
    case ZT_RES_REAL_SECONDS: *value = result->realSeconds; return ZT_OK;
    default: return ZT_E_INVALID;
    }
}

// Answers the number of labels the array holds, one per node of the last solve, not the number of
// components.
uint64_t ConCompResult_GetCount(const ConCompResult *result, uint32_t id,
                                uint32_t *status) noexcept {
    if (result == nullptr || id != ZT_CONCOMP_RES_COMPONENTS) {
        ztg::setStatus(status, ZT_E_INVALID);
        return 0;
    }
    ztg::setStatus(status, ZT_OK);
    return static_cast<uint64_t>(result->nodeCount);
}

uint32_t ConCompResult_GetIntArray(const ConCompResult *result, uint32_t id, uint64_t capacity,
                                   int32_t *buffer) noexcept {
    if (result == nullptr || id != ZT_CONCOMP_RES_COMPONENTS) return ZT_E_INVALID;
    const uint64_t n = static_cast<uint64_t>(result->nodeCount);
    // The buffer may be null only when there are no nodes to copy.
    if (capacity < n || (n > 0 && buffer == nullptr)) return ZT_E_INVALID;
    if (n > 0) std::memcpy(buffer, result->component, sizeof(int32_t) * n);
    return ZT_OK;
}

// ---- work ------------------------------------------------------------------------

ConCompWork *ConCompWork_Create(Graph *graph, const NetArrays *network,
                                const ConCompOptions *options, uint32_t *status) noexcept {
    // Refused before anything is allocated when the options or both inputs are missing.
    if (options == nullptr || (graph == nullptr && network == nullptr)) {
        ztg::setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    Environment *env = options->env;
    int32_t n = 0, direction = 0;
    inputShape(graph, network, &n, &direction);
    n = std::max(n, 0);
    auto *work = allocArray<ConCompWork>(env, 1, true);
    if (work == nullptr) {
        ztg::setStatus(status, ZT_E_NOMEM);
        return nullptr;
    }
    work->env = env;
    work->nodeCount = n;
    // The method is chosen exactly as GraphConComp_CalcComp will choose it; that call refuses a
    // work whose node count or method differ.
    work->method = chooseMethod(graph != nullptr, direction, options->method);
    bool ok = true;
    if (work->method == ConCompMethod::Strong) {
        // The three strong-component arrays get one entry per node, with at least one so an empty
        // graph still allocates.
        const uint64_t count = static_cast<uint64_t>(std::max(n, 1));
        work->root = ztg::allocLargeArray<int32_t>(env, count, false);
        work->discovery = ztg::allocLargeArray<int32_t>(env, count, false);
        work->members = ztg::allocLargeArray<int32_t>(env, count, false);
        ok = work->root != nullptr && work->discovery != nullptr && work->members != nullptr;
    } else if (work->method == ConCompMethod::UnionFind) {
        // Union-find needs n + 1 entries because node i lives at element i + 1.
        work->parents = allocArray<int32_t>(env, static_cast<uint64_t>(n) + 1, false);
        ok = work->parents != nullptr;
    }
    // On any failed allocation the partly built work is released through ConCompWork_Destroy.
    if (!ok) {
        ConCompWork_Destroy(work);
        ztg::setStatus(status, ZT_E_NOMEM);
        return nullptr;
    }
    ztg::setStatus(status, ZT_OK);
    return work;
}

uint32_t ConCompWork_Destroy(ConCompWork *work) noexcept {
    if (work == nullptr) return ZT_OK;
    Environment *env = work->env;
    poolFree(env, work->root);
    poolFree(env, work->discovery);
    poolFree(env, work->members);
    poolFree(env, work->parents);
    poolFree(env, work);
    return ZT_OK;
}

// ---- solves ----------------------------------------------------------------------

bool NetArrays_Sound(const NetArrays *network) noexcept {
    if (network == nullptr) return false;
    const int32_t n = network->nodeCount;
    // The node count must lie between 0 and the node capacity, and the link count within its
    // capacity.
    if (n < 0 || n > std::max(network->nodeCapacity, 0)) return false;
    if (network->linkCount > network->linkCapacity) return false;
    // With no links, missing end arrays do not matter and the network is sound.
    if (network->linkCount == 0) return true;
    if (network->tails == nullptr || network->heads == nullptr) return false;
    // Links with no nodes can have no valid end.
    if (n == 0) return false;
    const int32_t *tails = network->tails, *heads = network->heads;
    const uint64_t m = network->linkCount;
    uint64_t k = 0;
#if defined(__SSE2__)
    // Four ends of each kind at a time, compared as unsigned numbers (the
    // sign bit turned over, a signed comparison): an end outside 0 to n - 1
    // lies above n - 1.  Slices of 4096 links end at the first that holds
    // one.
    const __m128i turn = _mm_set1_epi32(INT32_MIN);
    // For n = 5, the bound is 4 with its sign bit turned over: an end of 3 stays below it, while 7
    // and -1 (which becomes the largest signed value) compare above and are caught.
    const __m128i last = _mm_set1_epi32((n - 1) ^ INT32_MIN);
    while (k + 4 <= m) {
        // A slice ends after at most 4096 links and never past the last whole group of four, so a
        // bad end stops the scan within a slice of where it lies.
        const uint64_t end = std::min(m & ~uint64_t{3}, k + 4096);
        __m128i outside = _mm_setzero_si128();
        for (; k < end; k += 4) {
            const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i *>(tails + k));
            const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i *>(heads + k));
            outside = _mm_or_si128(outside, _mm_cmpgt_epi32(_mm_xor_si128(t, turn), last));
            outside = _mm_or_si128(outside, _mm_cmpgt_epi32(_mm_xor_si128(h, turn), last));
        }
        if (_mm_movemask_epi8(outside) != 0) return false;
    }
#endif
    // Takes the last zero to three links, or every link where SSE2 is not available.
    for (; k < m; ++k) {
        if (static_cast<uint32_t>(tails[k]) >= static_cast<uint32_t>(n) ||
            static_cast<uint32_t>(heads[k]) >= static_cast<uint32_t>(n))
            return false;
    }
    return true;
}

// No end is checked here: every end must lie in 0 to nodeCount - 1 and parents must hold nodeCount
// + 1 entries; GraphConComp_CalcComp ensures this through NetArrays_Sound and the work's size.
uint32_t ConComp_UnionFind(Environment *env, int32_t nodeCount, uint64_t linkCount,
                           const int32_t *tails, const int32_t *heads, int32_t *parents,
                           int32_t *component, int32_t *componentCount) noexcept {
    std::memset(parents, 0, sizeof(int32_t) * (static_cast<size_t>(nodeCount) + 1));
    for (uint64_t k = 0; k < linkCount; ++k) ztg::ufUnite(parents, tails[k] + 1, heads[k] + 1);
    return labelSets(env, nodeCount, parents, component, componentCount);
}

uint32_t ConComp_LabelSets(Environment *env, int32_t nodeCount, int32_t *parents,
                           int32_t *component, int32_t *componentCount) noexcept {
    return labelSets(env, nodeCount, parents, component, componentCount);
}

uint32_t GraphConComp_CalcComp(Graph *graph, const NetArrays *network,
                               const ConCompOptions *options, ConCompResult *result,
                               ConCompWork *work) noexcept {
    if (result == nullptr || work == nullptr || options == nullptr) return ZT_E_INVALID;
    Environment *env = options->env;
    // Cleared first, so the status of an earlier solve on this result never survives a failed one.
    result->status = ZT_STATUS_NOT_SOLVED;

    uint32_t status = ZT_OK;
    zt::RunTimer *timer = nullptr;
    if (env != nullptr && env->timer != nullptr) {
        // A timer is made only when the environment has a timer; if making it fails, the status
        // skips the solve but the summary still runs.
        timer = zt::RunTimer_Create(env, &status);
        if (timer != nullptr) zt::RunTimer_Start(timer);
    }

    int32_t n = 0, direction = 0;
    inputShape(graph, network, &n, &direction);
    const ConCompMethod method = chooseMethod(graph != nullptr, direction, options->method);

    if (status == ZT_OK) {
        if (graph == nullptr && (network == nullptr || options->method != kConCompUnionFind)) {
            // Network arrays are solved by union-find only, asked for explicitly.
            status = ZT_E_INVALID;
        } else if (graph == nullptr && !NetArrays_Sound(network)) {
            status = ZT_E_INVALID;
        } else if (n < 0 || n > result->capacity) {
            status = ZT_E_INVALID;
        }
    }
    if (status == ZT_OK) {
        // Set before solving, so the counts and arrays read back describe this solve's nodes.
        result->nodeCount = n;
        if (zt::logWrites(options->logLevel, zt::kLogSummary) && options->quiet == 0)
            zt::report<kMsgStart>(env, ZT_SEV_NOTE);
        // Also reached by directed-at-tail arrays with union-find, since they pass the checks
        // above; the call status stays OK and only the result status tells.
        if (direction == ZT_DIRECTED_AT_TAIL && options->method == kConCompUnionFind) {
            zt::report<kMsgDirectedUnionFind>(env, ZT_SEV_ERROR);
            result->status = ZT_CONCOMP_STATUS_DIRECTED_UNION_FIND;
        } else if (method == ConCompMethod::None) {
            status = ZT_E_INVALID;  // a network listed at both ends needs a graph
        } else if (work->nodeCount != n || work->method != method) {
            status = ZT_E_INVALID;
        } else if (method == ConCompMethod::Strong) {
            status = strongComponents(graph, options, result, work);
        } else {
            // Starts the depth-first count at -1 (see depthFirstComponents); union-find overwrites
            // it when labelling.
            result->componentCount = -1;
            if (zt::logWrites(options->logLevel, zt::kLogDetail)) {
                zt::reportDashLine(env);
                zt::report<kMsgMethod>(env, ZT_SEV_NOTE, zt::text(u"connected"),
                                       zt::text(method == ConCompMethod::DepthFirst
                                                    ? std::u16string_view(u"depth-first search")
                                                    : u"union-find"));
            }
            if (method == ConCompMethod::DepthFirst)
                status = depthFirstComponents(graph, options, result);
            else if (graph != nullptr)
                status = unionFindGraph(graph, env, n, work->parents, result->component,
                                        &result->componentCount);
            else
                status =
                    ConComp_UnionFind(env, n, network->linkCount, network->tails, network->heads,
                                      work->parents, result->component, &result->componentCount);
        }
        // A status already set, such as the directed union-find one, is not turned into solved.
        if (status == ZT_OK && result->status == ZT_STATUS_NOT_SOLVED)
            result->status = ZT_CONCOMP_STATUS_SOLVED;
    }
    // Runs even after a failed check, so timing, logging and the result status are always settled.
    summarise(options, result, timer, direction, &status);
    zt::RunTimer_Destroy(timer);
    return status;
}

uint32_t GraphConComp_SolveInto(Graph *graph, const NetArrays *network,
                                const ConCompOptions *options, ConCompResult *result,
                                ConCompWork *work) noexcept {
    if (options == nullptr || result == nullptr) return ZT_E_INVALID;
    // Caller-supplied work is used as it is; otherwise one is made for this call and released
    // after it.
    if (work != nullptr) return GraphConComp_CalcComp(graph, network, options, result, work);
    uint32_t status = ZT_OK;
    ConCompWork *made = ConCompWork_Create(graph, network, options, &status);
    // The solve is never reached here, so the result status is set directly and no summary is
    // written.
    if (made == nullptr) {
        if (status == ZT_E_NOMEM) {
            zt::report<kMsgOutOfMemory>(options->env, ZT_SEV_ERROR);
            result->status = ZT_CONCOMP_STATUS_OUT_OF_MEMORY;
        } else {
            result->status = ZT_CONCOMP_STATUS_FAILED;
        }
        return status;
    }
    status = GraphConComp_CalcComp(graph, network, options, result, made);
    ConCompWork_Destroy(made);
    return status;
}

// Direction is ignored: links are joined as if undirected, so a directed graph yields its weakly
// connected count; no preparation marker is needed.
uint32_t GraphConComp_Count(Graph *graph, Environment *env, int32_t *count) noexcept {
    if (graph == nullptr || env == nullptr || count == nullptr) return ZT_E_INVALID;
    const int32_t n = Graph_NodeCount(graph);
    int32_t *parent = ztg::allocArray<int32_t>(env, static_cast<uint64_t>(n) + 1, false);
    if (parent == nullptr) {
        zt::report<kMsgOutOfMemory>(env, ZT_SEV_ERROR);
        return ZT_E_NOMEM;
    }
    const int64_t joins = uniteLinks(graph, n, parent);
    ztg::poolFree(env, parent);
    if (joins < 0) return ZT_E_INVALID;
    *count = static_cast<int32_t>(n - joins);
    return ZT_OK;
}

ConCompResult *GraphConComp_Solve(Graph *graph, const NetArrays *network,
                                  const ConCompOptions *options, uint32_t *status) noexcept {
    // A null result means nothing was allocated; otherwise the result is returned even when the
    // solve fails, its code left in status, and the caller must destroy it.
    ConCompResult *result = ConCompResult_Create(graph, network, options, status);
    if (result == nullptr) return nullptr;
    ztg::setStatus(status, GraphConComp_SolveInto(graph, network, options, result, nullptr));
    return result;
}

// ---- the kind's row --------------------------------------------------------------

namespace zt {

// The extern declaration gives the const table external linkage, which a namespace-scope const
// would otherwise not have.
extern const KindOps kConCompKindOps;
const KindOps kConCompKindOps = [] {
    KindOps row{};
    row.optionsCreate = RowOp<ConCompOptions_Create>{};
    row.optionsReset = RowOp<ConCompOptions_Reset>{};
    row.optionsFree = Options_Free;
    row.getInt = [](void *options, uint32_t id, uint32_t *value) -> uint32_t {
        int32_t v = 0;
        // A null value pointer is passed on as null, so the check is left to
        // ConCompOptions_GetInt; the signed value is copied out only on success.
        const uint32_t status = ConCompOptions_GetInt(static_cast<ConCompOptions *>(options), id,
                                                      value != nullptr ? &v : nullptr);
        if (status == ZT_OK) *value = static_cast<uint32_t>(v);
        return status;
    };
    row.setInt = RowOp<ConCompOptions_SetInt>{};
    row.solve = [](Graph *graph, void *options, uint32_t *status) -> void * {
        // Each solve entry refuses a missing input itself, so a graph entry never falls through to
        // the array path or back.
        if (graph == nullptr) {
            ztg::setStatus(status, ZT_E_INVALID);
            return nullptr;
        }
        return GraphConComp_Solve(graph, nullptr, static_cast<ConCompOptions *>(options), status);
    };
    row.solveNetwork = [](NetArrays *network, void *options, uint32_t *status) -> void * {
        if (network == nullptr) {
            ztg::setStatus(status, ZT_E_INVALID);
            return nullptr;
        }
        return GraphConComp_Solve(nullptr, network, static_cast<ConCompOptions *>(options), status);
    };
    row.resultFree = RowOp<ConCompResult_Destroy>{};
    row.getIntResult = RowOp<ConCompResult_GetInt>{};
    row.getDoubleResult = RowOp<ConCompResult_GetDouble>{};
    row.getCount = RowOp<ConCompResult_GetCount>{};
    row.getIntArray = RowOp<ConCompResult_GetIntArray>{};
    return row;
}();

}  // namespace zt
