// Minimum spanning tree by Kruskal's method (algorithm kind 2).
#include "algorithms/mst.h"

#include <algorithm>
#include <cstring>

#include "algorithms/link_sort.h"
#include "base/report.h"
#include "base/trace.h"
#include "frame/instance.h"
#include "frame/kind_table.h"
#include "frame/options_object.h"
#include "frame/run_timer.h"
#include "frame/stop_poll.h"
#include "graph/containers.h"
#include "graph/graph.h"
#include "graph/graph_mem.h"
#include "graph/net_arrays.h"
#include "graph/union_find.h"

namespace zt {

using ztg::allocArray;
using ztg::poolFree;
using ztg::setStatus;

namespace {

// The interrupt check is polled before the links at these sorted positions.
constexpr uint64_t kInterruptEvery = 200000;
// The phases before the run and after it (the graph's reading, the sort,
// the handles) read it once per this many units of their own work (items
// of the ranges sorted; a link of the graph read, which costs a miss in the
// caches, counts as kLinkUnits): some milliseconds apart.
constexpr uint64_t kPhaseEvery = uint64_t{1} << 19;
constexpr uint64_t kLinkUnits = 8;

// The interrupt check by the options' rule.
struct InterruptReading {
    const Environment *env;
    InterruptRule rule;
    bool operator()() const { return interruptAsked(env, rule); }
};
using Poll = StopPoll<InterruptReading>;

Poll pollFor(const MstOptions *options) {
    return Poll(kPhaseEvery, InterruptReading{options->env, options->interruptRule});
}

// Positions between the prefetch of what a sorted link (or a tree link)
// reads and its turn; the union-find entries of a link's ends are fetched
// half as far ahead, once its ends have arrived.
constexpr uint64_t kPrefetchAhead = 16;

// One record of the sorted link list: the link's position in the network
// arrays and its weight.  The weight stands at byte 8, where
// GraphMst_CompareWeights reads it.
struct SortedLink {
    int64_t index;
    double weight;
};
static_assert(sizeof(SortedLink) == 16 && offsetof(SortedLink, weight) == 8 &&
                  offsetof(SortedLink, weight) == offsetof(PairItem, value),
              "sorted-link records share the layout of the pair records");

MstResult *newResult(MstOptions *options, uint32_t *status) {
    auto *r = static_cast<MstResult *>(ztg::poolAlloc(options->env, sizeof(MstResult), true));
    if (r == nullptr) {
        setStatus(status, ZT_E_NOMEM);
        return nullptr;
    }
    r->env = options->env;
    r->status = ZT_STATUS_NOT_SOLVED;
    r->totalWeight = kMstLimit;
    r->objective = -kMstLimit;
    r->options = options;
    r->inputLinks = -1;
    return r;
}

// Caller's arrays must be readable: both end arrays present, every end a node.
bool endsSound(const NetArrays *na) {
    if (na->tails == nullptr || na->heads == nullptr || na->nodeCount < 0) return false;
    const uint32_t n = static_cast<uint32_t>(na->nodeCount);
    const int32_t *t = na->tails;
    const int32_t *h = na->heads;
    bool bad = false;
    for (uint64_t k = 0; k < na->linkCount; ++k)
        bad |= static_cast<uint32_t>(t[k]) >= n || static_cast<uint32_t>(h[k]) >= n;
    return !bad;
}

// The handle of every tree link: the link at the accepted position of the
// graph's creation order (never another link between the same two nodes).
// One walk over the links in creation order meets the accepted positions in
// ascending order; a bitmap of them with a running count per word gives each
// position its rank among them, so no sort is needed.
uint32_t buildHandles(MstResult *r, Graph *graph, uint64_t m, Poll &poll) {
    Environment *env = r->env;
    const int32_t count = r->treeCount;
    r->handles = allocArray<GraphLink *>(env, static_cast<uint64_t>(count), true);
    if (r->handles == nullptr) return ZT_E_NOMEM;
    if (count == 0) return ZT_OK;
    if (graph->links != nullptr) {
        // The walk of a graph that keeps its links in an array is that array.
        constexpr int32_t ahead = static_cast<int32_t>(kPrefetchAhead);
        for (int32_t i = 0; i < count; ++i) {
            if (i + ahead < count) __builtin_prefetch(graph->links + r->treeIndices[i + ahead]);
            const int64_t e = r->treeIndices[i];
            if (e >= graph->linkCount) return ZT_E_INVALID;
            r->handles[i] = graph->links[e];
        }
        return ZT_OK;
    }
    const uint64_t words = m / 64 + 1;
    uint64_t *accepted = allocArray<uint64_t>(env, words, true);
    uint32_t *before = allocArray<uint32_t>(env, words, false);
    GraphLink **byPosition = allocArray<GraphLink *>(env, static_cast<uint64_t>(count), false);
    auto release = [&](uint32_t answer) {
        poolFree(env, accepted);
        poolFree(env, before);
        poolFree(env, byPosition);
        return answer;
    };
    if (accepted == nullptr || before == nullptr || byPosition == nullptr)
        return release(ZT_E_NOMEM);
    for (int32_t i = 0; i < count; ++i) {
        const uint64_t e = static_cast<uint64_t>(r->treeIndices[i]);
        accepted[e / 64] |= uint64_t{1} << (e % 64);
    }
    uint32_t running = 0;
    for (uint64_t w = 0; w < words; ++w) {
        before[w] = running;
        running += static_cast<uint32_t>(__builtin_popcountll(accepted[w]));
    }
    int32_t found = 0;
    uint64_t position = 0;
    GraphLinkIter it;
    for (bool more = GraphLinkIter_First(graph, &it); more && found < count && position < m;
         more = GraphLinkIter_Next(graph, &it), ++position) {
        if (poll.due(kLinkUnits)) return release(ZT_OK);
        if ((accepted[position / 64] >> (position % 64)) & 1u)
            byPosition[found++] = GraphLinkIter_Link(&it);
    }
    if (found != count) return release(ZT_E_INVALID);
    for (int32_t i = 0; i < count; ++i) {
        const uint64_t e = static_cast<uint64_t>(r->treeIndices[i]);
        const uint64_t below = accepted[e / 64] & ((uint64_t{1} << (e % 64)) - 1);
        r->handles[i] =
            byPosition[before[e / 64] + static_cast<uint32_t>(__builtin_popcountll(below))];
    }
    return release(ZT_OK);
}

// What the Kruskal run reads: the node count, the ends of every link by its
// position, and the links sorted by weight.
struct RunInput {
    int32_t n = 0;
    uint64_t m = 0;
    const int32_t *tails = nullptr;
    const int32_t *heads = nullptr;
    SortedLink *sorted = nullptr;
};

// The arrays a graph solve reads the graph into, freed with the solve.
struct GraphInput {
    Environment *env = nullptr;
    int32_t *tails = nullptr;
    int32_t *heads = nullptr;
    SortedLink *sorted = nullptr;
    uint64_t capacity = 0;
    ~GraphInput() {
        poolFree(env, tails);
        poolFree(env, heads);
        poolFree(env, sorted);
    }
};

// Room for count links in every array of the input.
bool reserveLinks(GraphInput &in, uint64_t count) {
    if (count <= in.capacity) return true;
    const uint64_t capacity = in.capacity == 0 ? count : std::max(count, 2 * in.capacity);
    int32_t *tails = ztg::reallocArray(in.env, in.tails, in.capacity, capacity, false);
    if (tails == nullptr) return false;
    in.tails = tails;
    int32_t *heads = ztg::reallocArray(in.env, in.heads, in.capacity, capacity, false);
    if (heads == nullptr) return false;
    in.heads = heads;
    SortedLink *sorted = ztg::reallocArray(in.env, in.sorted, in.capacity, capacity, false);
    if (sorted == nullptr) return false;
    in.sorted = sorted;
    in.capacity = capacity;
    return true;
}

// One walk over the graph's links in creation order gives what the network
// arrays of the graph would: the ends of every link, and its sorted-link
// record with the link's weight (1.0 each when weighted is false), together
// with the verdict of the weight check on the links in that order.  A list
// that holds more links than the graph's count grows the arrays; an end
// beyond the node count raises it.
uint32_t readGraph(const Graph *graph, bool weighted, GraphInput &in, RunInput &run,
                   int32_t &verdict, Poll &poll) {
    verdict = 0;
    int32_t n = std::max(Graph_NodeCount(graph), 0);
    uint64_t m = 0;
    if (!reserveLinks(in, static_cast<uint64_t>(std::max<int64_t>(Graph_LinkCount(graph), 1))))
        return ZT_E_NOMEM;
    GraphLinkIter it;
    for (bool more = GraphLinkIter_First(graph, &it); more; more = GraphLinkIter_Next(graph, &it)) {
        if (poll.due(kLinkUnits)) return ZT_OK;
        const GraphLink *link = GraphLinkIter_Link(&it);
        int32_t t = -1, h = -1;
        if (GraphLink_EndIds(link, &t, &h) != ZT_OK || t < 0 || h < 0) return ZT_E_INVALID;
        if (m == in.capacity && !reserveLinks(in, m + 1)) return ZT_E_NOMEM;
        n = std::max({n, t + 1, h + 1});
        in.tails[m] = t;
        in.heads[m] = h;
        double weight = 1.0;
        if (weighted) {
            weight = GraphLink_Weight(link, graph);
            if (verdict == 0) verdict = ztg::checkValue(weight, kMstLimit);
        }
        in.sorted[m] = SortedLink{static_cast<int64_t>(m), weight};
        ++m;
    }
    run = RunInput{n, m, in.tails, in.heads, in.sorted};
    return ZT_OK;
}

// A solve the interrupt check stopped: status 7, and of the tree only the
// indices accepted so far, their count and their total weight stay; the
// ends and weights read 0 again, no solution is ready and no handle is kept.
void markInterrupted(MstResult *r) {
    r->status = ZT_MST_STATUS_INTERRUPTED;
    report<0x82fff0dau>(r->env, ZT_SEV_WARNING);
    const size_t filled = static_cast<size_t>(r->treeCount);
    if (filled > 0) {
        std::memset(r->treeTails, 0, filled * sizeof(int32_t));
        std::memset(r->treeHeads, 0, filled * sizeof(int32_t));
        std::memset(r->treeWeights, 0, filled * sizeof(double));
    }
    r->solutionReady = 0;
    r->objective = -kMstLimit;
    poolFree(r->env, r->handles);
    r->handles = nullptr;
}

// The Kruskal run over the sorted links; answers the call status.  The tree
// arrays are filled as links are accepted; an interrupted run clears the
// ends and weights again, keeping only the indices.
uint32_t kruskal(MstResult *r, const RunInput &in, const MstOptions *options, Poll &poll) {
    const int32_t degree2Limit = options->degree2Limit;
    Environment *env = r->env;
    const int32_t n = in.n;
    const uint64_t m = in.m;
    int32_t *parent = allocArray<int32_t>(env, static_cast<uint64_t>(n) + 1, true);
    int32_t *degree = nullptr;
    if (parent != nullptr && degree2Limit != 0)
        degree = allocArray<int32_t>(env, static_cast<uint64_t>(n), true);
    if (parent == nullptr || (degree2Limit != 0 && degree == nullptr)) {
        poolFree(env, parent);
        poolFree(env, degree);
        return ZT_E_NOMEM;
    }
    r->treeCount = 0;
    r->totalWeight = 0.0;

    const int32_t *tails = in.tails;
    const int32_t *heads = in.heads;
    const SortedLink *sorted = in.sorted;
    const int32_t wanted = n - 1;
    bool interrupted = false;
    int32_t count = 0;
    double total = 0.0;
    for (uint64_t k = 0; k < m && count < wanted; ++k) {
        if (k % kInterruptEvery == 0 && poll.now()) {
            interrupted = true;
            break;
        }
        if (k + kPrefetchAhead < m) {
            const int64_t ahead = sorted[k + kPrefetchAhead].index;
            __builtin_prefetch(tails + ahead);
            __builtin_prefetch(heads + ahead);
        }
        if (k + kPrefetchAhead / 2 < m) {
            const int64_t ahead = sorted[k + kPrefetchAhead / 2].index;
            __builtin_prefetch(parent + tails[ahead] + 1, 1);
            __builtin_prefetch(parent + heads[ahead] + 1, 1);
        }
        const int64_t e = sorted[k].index;
        const int32_t u = tails[e];
        const int32_t v = heads[e];
        if (degree != nullptr && (degree[u] == 2 || degree[v] == 2)) continue;
        const int32_t ru = ztg::ufFind(parent, u + 1);
        const int32_t rv = ztg::ufFind(parent, v + 1);
        if (ru == rv) continue;
        r->treeIndices[count] = e;
        r->treeTails[count] = u;
        r->treeHeads[count] = v;
        r->treeWeights[count] = sorted[k].weight;
        ++count;
        total += sorted[k].weight;
        if (count == wanted) break;
        ztg::ufLinkRoots(parent, ru, rv);
        if (degree != nullptr) {
            ++degree[u];
            ++degree[v];
        }
    }
    r->treeCount = count;
    r->totalWeight = total;
    poolFree(env, parent);
    poolFree(env, degree);
    if (interrupted) {
        markInterrupted(r);
        return ZT_OK;
    }
    r->status = ZT_MST_STATUS_SOLVED;
    r->solutionReady = 1;
    r->objective = total;
    if (logWrites(r->options->logLevel, kLogSummary)) report<0x82fff2fau>(env, ZT_SEV_NOTE, total);
    return ZT_OK;
}

}  // namespace

// ---- options -----------------------------------------------------------------

// A null Environment is refused; a refused allocation is also reported to
// the journal.
constexpr OptionsRules kMstOptionsRules{OptionsEnvCheck::NotNull, OptionsNoMemory::Report};

MstOptions *MstOptions_Create(Environment *env, uint32_t *status) noexcept {
    return optionsCreate<MstOptions>(env, status, MstOptions_Reset, kMstOptionsRules);
}

MstOptions *MstOptions_Copy(Environment *env, const MstOptions *source, uint32_t *status) noexcept {
    return optionsCopy(env, source, status, kMstOptionsRules);
}

void MstOptions_Reset(MstOptions *options) noexcept {
    if (options == nullptr) return;
    options->logLevel = 1;
    options->degree2Limit = 0;
    options->objConstant = 0.0;
    options->interruptRule = interruptRuleOf(ZT_KIND_MST);
}

void MstOptions_SetDegree2Limit(MstOptions *options, int32_t limit) noexcept {
    if (options != nullptr) options->degree2Limit = limit != 0 ? 1 : 0;
}

void MstOptions_SetInterruptRule(MstOptions *options, InterruptRule rule) noexcept {
    if (options != nullptr) options->interruptRule = rule;
}

uint32_t MstOptions_GetInt(const MstOptions *options, uint32_t id, int32_t *value) noexcept {
    return optionsGet(options, id, value, logLevelField<MstOptions>);
}

uint32_t MstOptions_SetInt(MstOptions *options, uint32_t id, int32_t value) noexcept {
    return optionsSet(options, id, value, logLevelField<MstOptions>);
}

uint32_t MstOptions_GetDouble(const MstOptions *options, uint32_t id, double *value) noexcept {
    if (options == nullptr || id != ZT_OPT_OBJ_CONSTANT) return ZT_E_INVALID;
    if (value != nullptr) *value = options->objConstant;
    return ZT_OK;
}

uint32_t MstOptions_SetDouble(MstOptions *options, uint32_t id, double value) noexcept {
    if (options == nullptr || id != ZT_OPT_OBJ_CONSTANT) return ZT_E_INVALID;
    options->objConstant = value;
    return ZT_OK;
}

int32_t GraphMst_CompareWeights(const void *a, const void *b) noexcept {
    double x, y;
    std::memcpy(&x, static_cast<const uint8_t *>(a) + 8, sizeof x);
    std::memcpy(&y, static_cast<const uint8_t *>(b) + 8, sizeof y);
    if (x > y) return 1;
    if (x < y) return -1;
    return 0;
}

// ---- solve -------------------------------------------------------------------

MstResult *GraphMst_Solve(Graph *graph, NetArrays *network, MstOptions *options,
                          uint32_t *status) noexcept {
    if (options == nullptr) {
        setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    setStatus(status, ZT_OK);
    Environment *env = options->env;
    if (env == nullptr || (graph == nullptr && network == nullptr)) {
        setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    const int32_t logLevel = options->logLevel;
    Poll poll = pollFor(options);
    uint32_t st = ZT_OK;
    RunTimer *timer = RunTimer_Create(env, &st);
    if (timer == nullptr) {
        setStatus(status, st != ZT_OK ? st : ZT_E_NOMEM);
        return nullptr;
    }
    RunTimer_Start(timer);
    if (logWrites(logLevel, kLogSummary)) report<0x82fff2f9u>(env, ZT_SEV_NOTE);

    GraphSpec *specCopy = nullptr;
    GraphInput read;  // what a graph solve reads from its graph
    read.env = env;
    RunInput run;
    int32_t verdict = 0;
    SortedLink *sorted = nullptr;  // the arrays solve's sorted links, freed at the end
    MstResult *r = nullptr;
    uint32_t callStatus = ZT_OK;
    bool directed = false;

    // Every exit with a null answer goes through here.
    auto fail = [&](uint32_t failure) -> MstResult * {
        if (r != nullptr) MstResult_Destroy(r);
        poolFree(env, sorted);
        GraphSpec_Free(specCopy);
        RunTimer_Destroy(timer);
        setStatus(status, failure);
        return nullptr;
    };

    if (graph != nullptr) {
        if (Graph_Direction(graph) != ZT_UNDIRECTED) {
            directed = true;
        } else {
            // The graph's spec says whether its links carry weights.
            specCopy = GraphSpec_Copy(graph->spec, &st);
            if (specCopy == nullptr || st != ZT_OK) return fail(st != ZT_OK ? st : ZT_E_INVALID);
            st = readGraph(graph, specCopy->linkWeight != 0, read, run, verdict, poll);
            if (st != ZT_OK) return fail(st);
        }
    } else if (network->direction != ZT_UNDIRECTED) {
        directed = true;
    } else {
        if (!endsSound(network)) return fail(ZT_E_INVALID);
        run = RunInput{network->nodeCount, network->linkCount, network->tails, network->heads,
                       nullptr};
        // The costs are checked before they are sorted: a missing value or
        // another NaN pattern never reaches the comparator.
        verdict = NetArrays_CheckCosts(network, kMstLimit);
    }

    if (directed) {
        report<0x82fff0d7u>(env, ZT_SEV_ERROR, text(u"minimum spanning tree"));
        r = newResult(options, &st);
        if (r == nullptr) return fail(ZT_E_NOMEM);
        r->status = ZT_MST_STATUS_DIRECTED;
    } else {
        const int32_t n = run.n;
        const uint64_t m = run.m;
        r = newResult(options, &st);
        if (r == nullptr) return fail(ZT_E_NOMEM);
        const uint64_t slots = n > 1 ? static_cast<uint64_t>(n) - 1 : 0;
        r->treeIndices = allocArray<int64_t>(env, slots, true);
        r->treeTails = allocArray<int32_t>(env, slots, true);
        r->treeHeads = allocArray<int32_t>(env, slots, true);
        r->treeWeights = allocArray<double>(env, slots, true);
        if (r->treeIndices == nullptr || r->treeTails == nullptr || r->treeHeads == nullptr ||
            r->treeWeights == nullptr) {
            report<ZT_E_NOMEM>(env, ZT_SEV_ERROR);
            return fail(ZT_E_NOMEM);
        }
        r->graph = graph;
        r->network = graph != nullptr ? nullptr : network;
        r->inputLinks = graph != nullptr ? Graph_LinkCount(graph) : static_cast<int64_t>(m);

        if (poll.stopped()) {
            // Stopped while the graph was read: as a run stopped before its
            // first link.
            r->totalWeight = 0.0;
            markInterrupted(r);
        } else if (verdict == ztg::kValueOutOfRange) {
            report<0x82fff0fau>(env, ZT_SEV_ERROR, kMstLimit);
            r->status = ZT_MST_STATUS_TOO_LARGE;
        } else if (verdict == ztg::kValueMissing) {
            report<0x82fff102u>(env, ZT_SEV_ERROR);
            r->status = ZT_MST_STATUS_MISSING;
        } else {
            if (run.sorted == nullptr) {
                sorted = allocArray<SortedLink>(env, m, false);
                if (sorted == nullptr) {
                    report<ZT_E_NOMEM>(env, ZT_SEV_ERROR);
                    return fail(ZT_E_NOMEM);
                }
                // The fill faults in the new array's pages: it reads the
                // stop as it goes.
                const double *cost = network->cost;
                for (uint64_t k = 0; k < m; ++k) {
                    if (poll.due()) break;
                    sorted[k] =
                        SortedLink{static_cast<int64_t>(k), cost != nullptr ? cost[k] : 1.0};
                }
                run.sorted = sorted;
            }
            // The order of Sort_Items with GraphMst_CompareWeights, comparisons inlined.
            if (poll.stopped() || !SortByWeightUntil(run.sorted, m, poll)) {
                r->totalWeight = 0.0;
                markInterrupted(r);
            } else {
                callStatus = kruskal(r, run, options, poll);
                if (callStatus == ZT_OK && graph != nullptr &&
                    r->status != ZT_MST_STATUS_INTERRUPTED) {
                    callStatus = buildHandles(r, graph, m, poll);
                    if (callStatus == ZT_OK && poll.stopped()) markInterrupted(r);
                }
            }
        }
    }

    if (callStatus != ZT_OK) r->status = ZT_MST_STATUS_FAILED;
    poolFree(env, sorted);
    GraphSpec_Free(specCopy);
    r->cpuSeconds = RunTimer_CpuSeconds(timer);
    r->realSeconds = RunTimer_RealSeconds(timer);
    if (logWrites(logLevel, kLogSummary))
        report<0x82fff2fbu>(env, ZT_SEV_NOTE, r->realSeconds, r->cpuSeconds);
    reportSummaryEnd(env, logLevel);
    RunTimer_Destroy(timer);
    setStatus(status, callStatus);
    return r;
}

// ---- results -----------------------------------------------------------------

uint32_t MstResult_GetInt(const MstResult *result, uint32_t id, int32_t *value) noexcept {
    if (result == nullptr || value == nullptr) return ZT_E_INVALID;
    switch (id) {
    case ZT_RES_STATUS: *value = result->status; return ZT_OK;
    case ZT_RES_SOLUTION: *value = result->solutionReady; return ZT_OK;
    default: return ZT_E_INVALID;
    }
}

uint32_t MstResult_GetDouble(const MstResult *result, uint32_t id, double *value) noexcept {
    if (result == nullptr || value == nullptr) return ZT_E_INVALID;
    const double constant = result->options != nullptr ? result->options->objConstant : 0.0;
    switch (id) {
    case ZT_RES_CPU_SECONDS: *value = result->cpuSeconds; return ZT_OK;
    case ZT_RES_REAL_SECONDS: *value = result->realSeconds; return ZT_OK;
    case ZT_RES_OBJECTIVE: *value = result->totalWeight + constant; return ZT_OK;
    case ZT_RES_OBJECTIVE_RAW: *value = result->objective + constant; return ZT_OK;
    default: return ZT_E_INVALID;
    }
}

uint64_t MstResult_GetCount(const MstResult *result, uint32_t id, uint32_t *status) noexcept {
    if (result == nullptr) {
        setStatus(status, ZT_E_INVALID);
        return 0;
    }
    switch (id) {
    case ZT_MST_RES_TAILS:
    case ZT_MST_RES_HEADS:
    case ZT_RES_LINKS:
    case ZT_MST_RES_WEIGHTS:
        setStatus(status, ZT_OK);
        return static_cast<uint64_t>(result->treeCount);
    case ZT_MST_RES_INPUT_LINKS:
        // A result refused before it read an input holds no link count.
        if (result->inputLinks < 0) break;
        setStatus(status, ZT_OK);
        return static_cast<uint64_t>(result->inputLinks);
    default: break;
    }
    setStatus(status, ZT_E_INVALID);
    return 0;
}

uint32_t MstResult_GetIntArray(const MstResult *result, uint32_t id, uint64_t capacity,
                               int32_t *buffer) noexcept {
    if (result == nullptr) return ZT_E_INVALID;
    const uint64_t count = static_cast<uint64_t>(result->treeCount);
    if (capacity < count || (count > 0 && buffer == nullptr)) return ZT_E_INVALID;
    switch (id) {
    case ZT_MST_RES_TAILS:
        if (result->treeTails == nullptr) return ZT_E_INVALID;
        if (count > 0) std::memcpy(buffer, result->treeTails, count * sizeof(int32_t));
        return ZT_OK;
    case ZT_MST_RES_HEADS:
        if (result->treeHeads == nullptr) return ZT_E_INVALID;
        if (count > 0) std::memcpy(buffer, result->treeHeads, count * sizeof(int32_t));
        return ZT_OK;
    case ZT_RES_LINKS:
        if (result->treeIndices == nullptr) return ZT_E_INVALID;
        // An index that needs 64 bits is refused rather than cut.
        for (uint64_t i = 0; i < count; ++i)
            if (result->treeIndices[i] > INT32_MAX) return ZT_E_INVALID;
        for (uint64_t i = 0; i < count; ++i)
            buffer[i] = static_cast<int32_t>(result->treeIndices[i]);
        return ZT_OK;
    default: return ZT_E_INVALID;
    }
}

uint32_t MstResult_GetDoubleArray(const MstResult *result, uint32_t id, uint64_t capacity,
                                  double *buffer) noexcept {
    if (result == nullptr) return ZT_E_INVALID;
    if (id == ZT_MST_RES_WEIGHTS) {
        const uint64_t count = static_cast<uint64_t>(result->treeCount);
        if (result->treeWeights == nullptr || capacity < count || (count > 0 && buffer == nullptr))
            return ZT_E_INVALID;
        if (count > 0) std::memcpy(buffer, result->treeWeights, count * sizeof(double));
        return ZT_OK;
    }
    if (id == ZT_MST_RES_INPUT_LINKS) {
        if (result->inputLinks < 0 || result->treeIndices == nullptr) return ZT_E_INVALID;
        const uint64_t count = static_cast<uint64_t>(result->inputLinks);
        if (capacity < count || (count > 0 && buffer == nullptr)) return ZT_E_INVALID;
        for (uint64_t k = 0; k < count; ++k) buffer[k] = 0.0;
        for (int32_t i = 0; i < result->treeCount; ++i) {
            const int64_t e = result->treeIndices[i];
            if (e >= 0 && static_cast<uint64_t>(e) < count) buffer[e] = 1.0;
        }
        return ZT_OK;
    }
    return ZT_E_INVALID;
}

uint32_t MstResult_GetLinkHandles(const MstResult *result, uint32_t id, uint64_t capacity,
                                  GraphLink **buffer) noexcept {
    if (result == nullptr || id != ZT_RES_LINKS || result->graph == nullptr ||
        result->handles == nullptr || buffer == nullptr)
        return ZT_E_INVALID;
    const uint64_t count = static_cast<uint64_t>(result->treeCount);
    if (capacity < count) return ZT_E_INVALID;
    if (count > 0) std::memcpy(buffer, result->handles, count * sizeof(GraphLink *));
    return ZT_OK;
}

MstTreeLink MstResult_TreeLink(const MstResult *result, int32_t i) noexcept {
    return MstTreeLink{result->treeTails[i], result->treeHeads[i],
                       result->handles != nullptr ? result->handles[i] : nullptr};
}

uint32_t MstResult_Destroy(MstResult *result) noexcept {
    if (result == nullptr) return ZT_OK;
    const Environment *env = result->env;
    if (env == nullptr) return ZT_E_INVALID;
    poolFree(env, result->treeIndices);
    poolFree(env, result->treeTails);
    poolFree(env, result->treeHeads);
    poolFree(env, result->treeWeights);
    poolFree(env, result->handles);
    poolFree(env, result);
    return ZT_OK;
}

// ---- the kind's row ------------------------------------------------------------

namespace {

void *solve(Graph *graph, void *options, uint32_t *status) {
    return GraphMst_Solve(graph, nullptr, static_cast<MstOptions *>(options), status);
}
void *solveNetwork(NetArrays *network, void *options, uint32_t *status) {
    if (network == nullptr) {
        setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    return GraphMst_Solve(nullptr, network, static_cast<MstOptions *>(options), status);
}

constexpr KindOps makeRow() {
    KindOps row{};
    row.optionsCreate = RowOp<MstOptions_Create>{};
    row.optionsCopy = RowOp<MstOptions_Copy>{};
    row.optionsReset = RowOp<MstOptions_Reset>{};
    row.optionsFree = Options_FreeChecked;
    row.getInt = RowOp<MstOptions_GetInt>{};
    row.setInt = RowOp<MstOptions_SetInt>{};
    row.getDouble = RowOp<MstOptions_GetDouble>{};
    row.setDouble = RowOp<MstOptions_SetDouble>{};
    row.solve = solve;
    row.solveNetwork = solveNetwork;
    row.resultFree = RowOp<MstResult_Destroy>{};
    row.getIntResult = RowOp<MstResult_GetInt>{};
    row.getDoubleResult = RowOp<MstResult_GetDouble>{};
    row.getCount = RowOp<MstResult_GetCount>{};
    row.getIntArray = RowOp<MstResult_GetIntArray>{};
    row.getDoubleArray = RowOp<MstResult_GetDoubleArray>{};
    row.getLinks = RowOp<MstResult_GetLinkHandles>{};
    return row;
}

}  // namespace

extern const KindOps kMstKindOps;
constexpr KindOps kMstKindOps = makeRow();

}  // namespace zt
