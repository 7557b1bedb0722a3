// The single-source searches of the shortest-path solve: Dijkstra's method,
// hop counts by breadth-first search and the label-correcting search.
//
// They write only the arrays they are given and read the graph; link lengths
// are read with the attribute slot looked up once per search, with the same
// fallbacks as the graph accessors (second weight, else weight, else the
// graph's default), and a missing length counts 1.0.
#include <algorithm>
#include <type_traits>

#include "algorithms/shortest_paths.h"
#include "base/report.h"
#include "graph/attr_layout.h"
#include "graph/graph.h"
#include "graph/graph_mem.h"
#include "graph/heap.h"

namespace {

// Reads one kind of link value the way GraphLink_Weight (or, for the second
// weight, GraphLink_Weight2) answers it.
class LinkValueReader {
public:
    LinkValueReader(const Graph *g, bool second) : fallback_(g->defaultLinkWeight) {
        if (second && slotOf(g, ZT_LATTR_WEIGHT2)) return;
        slotOf(g, ZT_LATTR_WEIGHT);
    }
    double value(const GraphLink *link) const {
        if (hasSlot_ && link->record != nullptr) {
            return *reinterpret_cast<const double *>(static_cast<const uint8_t *>(link->record) +
                                                     offset_);
        }
        return fallback_;
    }
    // The length of a link: its value, 1.0 when missing.
    double length(const GraphLink *link) const { return ztg::weightOrOne(value(link)); }
    // Where the link's value stands, null when it has none of its own; and
    // the value read from there.
    const double *place(const GraphLink *link) const {
        if (!hasSlot_ || link->record == nullptr) return nullptr;
        return reinterpret_cast<const double *>(static_cast<const uint8_t *>(link->record) +
                                                offset_);
    }
    double valueAt(const double *place) const { return place != nullptr ? *place : fallback_; }
    // Whether both readers read the same value of every link.
    bool sameAs(const LinkValueReader &other) const {
        return hasSlot_ == other.hasSlot_ && offset_ == other.offset_ &&
               bitsEqual(fallback_, other.fallback_);
    }

private:
    bool slotOf(const Graph *g, int32_t id) {
        hasSlot_ = AttrLayout_Offset(g->linkLayout, id, ZT_ATTR_DOUBLE, &offset_);
        return hasSlot_;
    }
    static bool bitsEqual(double a, double b) { return ztg::bitsOf(a) == ztg::bitsOf(b); }
    double fallback_;
    uint64_t offset_ = 0;
    bool hasSlot_ = false;
};

// The refusals of the weight checks, in order, reported; 0 when none.
uint32_t refuseLengths(const ShortPathLengthScan &scan, const Environment *env) {
    if (scan.weightVerdict == ztg::kValueOutOfRange) {
        zt::report<kShortPathMsgWeightTooLarge>(env, ZT_SEV_ERROR, kShortPathWeightLimit);
        return kShortPathMsgWeightTooLarge;
    }
    if (scan.weightVerdict == ztg::kValueMissing) {
        zt::report<kShortPathMsgWeightMissing>(env, ZT_SEV_ERROR);
        return kShortPathMsgWeightMissing;
    }
    if (scan.weight2Verdict == ztg::kValueOutOfRange) {
        zt::report<kShortPathMsgWeight2TooLarge>(env, ZT_SEV_ERROR, kShortPathWeightLimit);
        return kShortPathMsgWeight2TooLarge;
    }
    if (scan.weight2Verdict == ztg::kValueMissing) {
        zt::report<kShortPathMsgWeight2Missing>(env, ZT_SEV_ERROR);
        return kShortPathMsgWeight2Missing;
    }
    return ZT_OK;
}

void initialiseLabels(int32_t n, int32_t source, int32_t *predecessors, double *distances,
                      double *secondLengths) {
    for (int32_t i = 0; i < n; ++i) {
        predecessors[i] = i;
        distances[i] = kInfiniteDistance;
    }
    if (secondLengths != nullptr) std::fill(secondLengths, secondLengths + n, kInfiniteDistance);
    distances[source] = 0.0;
    if (secondLengths != nullptr) secondLengths[source] = 0.0;
}

// ---- hop counts --------------------------------------------------------------------

// What the hop-count search hands the traversal as user data: it computes a
// node's hop count (and second length) when the node is discovered, from its
// predecessor's, and passes every event on to the caller's visitor.
struct HopState {
    const BfsVisitor *visitor;
    void *user;
    double *distances;
    double *secondLengths;
    const LinkValueReader *weight2;
    int32_t direction;
};

// The link whose second weight a tree step u -> v counts: the first of the
// links from u to v in u's adjacency array (which is sorted by the other
// end), so that parallel links always give the same one.
const GraphLink *firstLinkTo(const GraphNode *u, const GraphNode *v, int32_t direction,
                             const GraphLink *taken) {
    GraphLink *const *begin = u->adjacency;
    GraphLink *const *end = begin + u->degree;
    GraphLink *const *it = std::lower_bound(
        begin, end, v->index,
        [u](const GraphLink *l, int32_t x) { return GraphLink_OtherEnd(l, u)->index < x; });
    for (; it != end && GraphLink_OtherEnd(*it, u) == v; ++it)
        if (Traversal_Follows(direction, *it, u)) return *it;
    return taken;
}

int32_t hopTreeEdge(Graph *g, GraphLink *link, GraphNode *u, GraphNode *v, void *user) {
    auto *s = static_cast<HopState *>(user);
    const int32_t vi = Graph_NodeIndex(g, v), ui = u->index;
    s->distances[vi] = s->distances[ui] + 1.0;
    if (s->secondLengths != nullptr) {
        const double w = s->weight2->value(firstLinkTo(u, v, s->direction, link));
        s->secondLengths[vi] = ztg::weightOrOne(w) + s->secondLengths[ui];
    }
    if (s->visitor != nullptr && s->visitor->TreeEdge != nullptr)
        return s->visitor->TreeEdge(g, link, u, v, s->user);
    return kVisitContinue;
}

template <VertexCallback BfsVisitor::*Slot>
int32_t hopVertex(Graph *g, GraphNode *node, void *user) {
    auto *s = static_cast<HopState *>(user);
    return (s->visitor->*Slot)(g, node, s->user);
}

int32_t hopNonTreeEdge(Graph *g, GraphLink *link, GraphNode *u, GraphNode *v, void *user) {
    auto *s = static_cast<HopState *>(user);
    return s->visitor->NonTreeEdge(g, link, u, v, s->user);
}

}  // namespace

namespace {

// What the scan of the lengths looks at in one link, with the verdicts it
// keeps: the first failure of each check, and whether a length in use is
// negative.
class LengthChecks {
public:
    LengthChecks(const Graph *g, int32_t useSecondWeight, int32_t checkSecondWeights)
        : weight_(g, false), weight2_(g, true) {
        hasWeight_ = Graph_HasLinkAttr(g, ZT_LATTR_WEIGHT) != 0;
        hasWeight2_ = Graph_HasLinkAttr(g, ZT_LATTR_WEIGHT2) != 0;
        checkWeight2_ = checkSecondWeights != 0 && hasWeight2_;
        // The length in use: an unregistered attribute gives every link the
        // graph's default, which counts as no negative length (as the
        // graph's own negative-weight tests have it).
        secondInUse_ = useSecondWeight != 0 && hasWeight2_;
        signTested_ = secondInUse_ || hasWeight_;
    }
    // Whether any link can fail a check or be negative.
    bool active() const { return hasWeight_ || checkWeight2_ || signTested_; }
    void apply(const GraphLink *link, ShortPathLengthScan &scan) const {
        apply(weight_.value(link), weight2_.value(link), scan);
    }
    // The same on the values the two readers below give a link.
    void apply(double w, double second, ShortPathLengthScan &scan) const {
        const double w2 = hasWeight2_ ? second : w;
        if (hasWeight_ && scan.weightVerdict == 0)
            scan.weightVerdict = ztg::checkValue(w, kShortPathWeightLimit);
        if (checkWeight2_ && scan.weight2Verdict == 0)
            scan.weight2Verdict = ztg::checkValue(w2, kShortPathWeightLimit);
        if (signTested_ && !scan.negative) {
            const double used = secondInUse_ ? w2 : w;
            scan.negative = used < 0.0 && !zt::IsMissing(used);
        }
    }

    // The weight, and the second weight (which falls back to the weight).
    const LinkValueReader &weight() const { return weight_; }
    const LinkValueReader &weight2() const { return weight2_; }

private:
    LinkValueReader weight_;
    LinkValueReader weight2_;
    bool hasWeight_ = false;
    bool hasWeight2_ = false;
    bool checkWeight2_ = false;
    bool secondInUse_ = false;
    bool signTested_ = false;
};

}  // namespace

ShortPathLengthScan ShortPath_ScanLengths(const Graph *g, int32_t useSecondWeight,
                                          int32_t checkSecondWeights) noexcept {
    ShortPathLengthScan scan;
    if (g == nullptr) return scan;
    const LengthChecks checks(g, useSecondWeight, checkSecondWeights);
    if (!checks.active()) return scan;
    Graph_ForEachLink(g, [&](const GraphLink *link) {
        if (link != nullptr) checks.apply(link, scan);
    });
    return scan;
}

void ShortPathWorkArrays_Free(ShortPathWorkArrays *arrays) noexcept {
    if (arrays == nullptr) return;
    ztg::AdjacencyCopy_Free(&arrays->copy);
    Heap_Destroy(arrays->heap);
    *arrays = ShortPathWorkArrays{};
}

namespace {

// Bytes the arrays hold, the heap's included.
uint64_t heldBytes(const ShortPathWorkArrays *arrays) {
    uint64_t bytes = ztg::AdjacencyCopy_Bytes(&arrays->copy);
    if (const Heap *heap = arrays->heap) {
        const auto items = static_cast<uint64_t>(std::max(heap->itemCount, 0));
        bytes += sizeof(Heap) + sizeof(HeapEntry) * (items + 1) + sizeof(int32_t) * items;
    }
    return bytes;
}

}  // namespace

void ShortPathLinks::handTo(ShortPathWorkArrays *keeper, const Environment *own) {
    ShortPathWorkArrays_Free(keeper);
    if (heap != nullptr && heap->env != own) {
        Heap_Destroy(heap);
        heap = nullptr;
    }
    if (copy.env != own) ztg::AdjacencyCopy_Free(&copy);
    if (heldBytes(this) > kKeptWorkBytes) ShortPathWorkArrays_Free(this);
    *keeper = *this;
    static_cast<ShortPathWorkArrays &>(*this) = ShortPathWorkArrays{};
}

namespace {

// What the copy of the links found: how many links it met at their tail
// (-1 when the copy failed), and whether some value it read lies outside 0
// to the weight limit (a missing value is a NaN and lies outside too).
// When every link was met at its tail and no value lies outside, no check
// can object to any length.
struct CopyOutcome {
    int64_t checked = -1;
    bool suspect = false;
    uint32_t status = ZT_E_NOMEM;  // of the copy: a refused store is 0x803fc003
};

// The entries' lengths, written as the copy meets the links.  Every entry
// is read and written the same way, followed or not, so that no load waits
// on a branch and the loads of many entries run side by side.  A link met
// at its head is looked at there too, which changes no verdict of whether
// every length passes; a self-loop is never followed, but its lengths are
// looked at.  Answers kSuspect for a value outside 0 to the weight limit.
constexpr uint32_t kSuspect = 1u;

template <bool kPlain>
struct LengthEntries {
    const LinkValueReader &weight;
    const LinkValueReader &weight2;
    bool useSecondWeight;
    bool twoValues;  // without a second weight of its own both readers give the weight
    bool withSecondLengths;

    static bool outside(double w) { return !(w >= 0.0 && w <= kShortPathWeightLimit); }

    uint32_t operator()(ztg::AdjacencyCopy &a, const ztg::AdjacencyEntry &e) const {
        const double w = weight.value(e.link);
        const double w2 = !kPlain && twoValues ? weight2.value(e.link) : w;
        a.length[e.at] = ztg::weightOrOne(!kPlain && useSecondWeight ? w2 : w);
        if (!kPlain && withSecondLengths) a.length2[e.at] = ztg::weightOrOne(w2);
        return outside(w) || outside(w2) ? kSuspect : 0u;
    }
};

// Copies the links followed from every node, in adjacency order: every
// entry of an undirected graph, the links leaving the node on a directed
// one, self-loops left out; and looks at the values of every link.
CopyOutcome copyFollowed(const Graph *g, const LengthChecks &checks, bool useSecondWeight,
                         bool withSecondLengths, uint32_t payload, ztg::AdjacencyCopy *copy) {
    const LinkValueReader &weight = checks.weight();
    const LinkValueReader &weight2 = checks.weight2();
    const bool twoValues = !weight.sameAs(weight2);
    // Without a second weight of their own or second lengths, an entry is
    // its other end and its weight (and the link, which the copy writes).
    const bool plain = !twoValues && !withSecondLengths;
    constexpr ztg::AdjacencyRules kFollowed{.dropLoops = true, .readsRecords = true};
    const auto fill = [&](auto plainEntries) {
        const LengthEntries<decltype(plainEntries)::value> entries{weight, weight2, useSecondWeight,
                                                                   twoValues, withSecondLengths};
        const ztg::AdjacencyFilled filled =
            ztg::AdjacencyCopy_Fill<kFollowed>(g, copy, payload, entries);
        if (filled.status != ZT_OK) return CopyOutcome{-1, false, filled.status};
        return CopyOutcome{filled.atTail, (filled.flags & kSuspect) != 0, ZT_OK};
    };
    return plain ? fill(std::true_type{}) : fill(std::false_type{});
}

}  // namespace

uint32_t ShortPath_PrepareLengths(const Graph *g, Environment *env, int32_t useSecondWeight,
                                  int32_t checkSecondWeights, bool withSecondLengths,
                                  bool withLinks, ShortPathLinks *links,
                                  ShortPathLengthScan *scan) noexcept {
    *scan = ShortPathLengthScan{};
    if (g == nullptr || links == nullptr) return ZT_E_INVALID;
    if (g->nodes == nullptr) {
        *scan = ShortPath_ScanLengths(g, useSecondWeight, checkSecondWeights);
        return ZT_E_INVALID;
    }
    const int32_t n = std::max(g->nodeCount, 0);
    Environment *linksEnv = env != nullptr ? env : g->env;
    // Arrays kept from an earlier solve serve when they come from the same
    // pool; the heap goes its own way.
    ztg::AdjacencyCopy *copy = &links->copy;
    if (copy->env != linksEnv) ztg::AdjacencyCopy_Free(copy);
    copy->env = linksEnv;
    const LengthChecks checks(g, useSecondWeight, checkSecondWeights);
    // Every link is followed from its tail, and from its head as well on an
    // undirected graph.
    const int64_t m = std::max<int64_t>(g->linkCount, 0);
    const int64_t expected = Graph_Direction(g) == ZT_UNDIRECTED ? 2 * m : m;
    const uint32_t payload = ztg::kAdjacencyLength |
                             (withSecondLengths ? ztg::kAdjacencyLength2 : 0u) |
                             (withLinks ? ztg::kAdjacencyLink : 0u);
    CopyOutcome copied;
    if (ztg::AdjacencyCopy_Reserve(copy, n, expected, payload))
        copied = copyFollowed(g, checks, useSecondWeight != 0, withSecondLengths, payload, copy);
    // A value some check could object to is judged by the scan in creation
    // order, whose first failing links decide the verdicts; so is a store
    // where some link was not met at its tail.
    if (copied.checked < m || copied.suspect)
        *scan = ShortPath_ScanLengths(g, useSecondWeight, checkSecondWeights);
    if (copied.checked < 0) {
        ztg::AdjacencyCopy_Free(copy);
        return copied.status;
    }
    return ZT_OK;
}

namespace {

// One Dijkstra search over the links copied for it.
struct DijkstraSearch {
    Graph *g;
    const BfsVisitor *vis;
    void *user;
    Heap *heap;
    int32_t source;
    int32_t *colours;
    int32_t *predecessors;
    double *distances;
    double *secondLengths;
    const ztg::AdjacencyCopy &links;

    GraphNode *nodeAt(int32_t i) const { return g->nodes[i]; }
    GraphLink *linkAt(int64_t e) const { return links.link[e]; }

    // kPlain: no second lengths, and no visitor but for ExamineVertex and
    // FinishVertex, which the steps of the search below never call.
    template <bool kPlain>
    void relax(int32_t ui, double d) {
        const int32_t *target = links.to;
        const double *length = links.length;
        const int64_t end = links.first[ui + 1];
        for (int64_t e = links.first[ui]; e < end; ++e) {
            const int32_t vi = target[e];
            const double nd = length[e] + d;
            const double was = distances[vi];
            if (nd < was - kRelaxTolerance) {
                distances[vi] = nd;
                if (!kPlain && secondLengths != nullptr)
                    secondLengths[vi] = links.length2[e] + secondLengths[ui];
                predecessors[vi] = ui;
                if (!kPlain && vis->TreeEdge != nullptr)
                    vis->TreeEdge(g, linkAt(e), nodeAt(ui), nodeAt(vi), user);
                // The colour follows from the distance: a white node has
                // none yet, and a finished one is never improved (no length
                // is negative, so no later node is nearer).  Nor is the
                // source, which never enters the heap.
                if (was == kInfiniteDistance) {
                    colours[vi] = kTraversalGrey;
                    ++heap->size;
                    ztg::heapSiftUp(heap, heap->size, vi, nd);
                    if (!kPlain && vis->DiscoverVertex != nullptr)
                        vis->DiscoverVertex(g, nodeAt(vi), user);
                } else {
                    ztg::heapSiftUp(heap, heap->positions[vi], vi, nd);
                }
            } else if (!kPlain && vis->NonTreeEdge != nullptr) {
                vis->NonTreeEdge(g, linkAt(e), nodeAt(ui), nodeAt(vi), user);
            }
        }
    }

    template <bool kPlain>
    void run() {
        relax<kPlain>(source, 0.0);
        while (heap->size > 0) {
            // The heap is the search's own: nobody reads its comparisons.
            const int32_t ui = ztg::heapTakeMinUncounted(heap);
            const double d = distances[ui];
            if (d >= kInfiniteDistance) break;
            // The node at the top of the heap is most likely the next one
            // settled: its links are fetched while this node is relaxed.
            if (heap->size > 0) {
                const int64_t next = links.first[heap->entries[1].item];
                __builtin_prefetch(&links.to[next]);
                __builtin_prefetch(&links.length[next]);
            }
            if (vis->ExamineVertex != nullptr) vis->ExamineVertex(g, nodeAt(ui), user);
            relax<kPlain>(ui, d);
            colours[ui] = kTraversalBlack;
            if (vis->FinishVertex != nullptr &&
                vis->FinishVertex(g, nodeAt(ui), user) == kVisitStop)
                break;
        }
    }
};

bool hasEdgeCallback(const BfsVisitor *vis) {
    return vis != nullptr && (vis->TreeEdge != nullptr || vis->NonTreeEdge != nullptr);
}

}  // namespace

uint32_t GraphShortPath_DijkstraMem(Graph *g, const BfsVisitor *vis, Environment *env,
                                    int32_t useSecondWeight, int32_t checkSecondWeights,
                                    int32_t source, int32_t *colours, int32_t *predecessors,
                                    double *distances, double *secondLengths, void *user) noexcept {
    if (g == nullptr || colours == nullptr || predecessors == nullptr || distances == nullptr)
        return ZT_E_INVALID;
    if (Graph_HasMarker(g, ZT_GATTR_MARK_DIJKSTRA) == 0) {
        zt::report<ZT_E_NOTPREPARED>(env, ZT_SEV_ERROR, zt::text(u"GraphShortPath_DijkInit"),
                                     zt::text(u"GraphShortPath_DijkstraMem"));
        return ZT_E_NOTPREPARED;
    }
    ShortPathLinks links;
    ShortPathLengthScan scan;
    ShortPath_PrepareLengths(g, env, useSecondWeight,
                             useSecondWeight != 0 || checkSecondWeights != 0 ? 1 : 0,
                             secondLengths != nullptr, hasEdgeCallback(vis), &links, &scan);
    return GraphShortPath_DijkstraScanned(g, vis, env, source, colours, predecessors, distances,
                                          secondLengths, user, scan, links);
}

uint32_t GraphShortPath_DijkstraScanned(Graph *g, const BfsVisitor *vis, Environment *env,
                                        int32_t source, int32_t *colours, int32_t *predecessors,
                                        double *distances, double *secondLengths, void *user,
                                        const ShortPathLengthScan &scan,
                                        ShortPathLinks &links) noexcept {
    if (g == nullptr || colours == nullptr || predecessors == nullptr || distances == nullptr)
        return ZT_E_INVALID;
    const int32_t n = g->nodeCount;
    if (Graph_HasMarker(g, ZT_GATTR_MARK_DIJKSTRA) == 0) {
        zt::report<ZT_E_NOTPREPARED>(env, ZT_SEV_ERROR, zt::text(u"GraphShortPath_DijkInit"),
                                     zt::text(u"GraphShortPath_DijkstraMem"));
        return ZT_E_NOTPREPARED;
    }
    // The sign test looks at the length this search actually uses.
    if (scan.negative) {
        zt::report<kShortPathMsgNegativeWeight>(env, ZT_SEV_ERROR);
        return kShortPathMsgNegativeWeight;
    }
    if (const uint32_t refused = refuseLengths(scan, env)) return refused;
    if (g->nodes == nullptr || source < 0 || source >= n) return ZT_E_INVALID;
    const ztg::AdjacencyCopy &copy = links.copy;
    if (copy.first == nullptr || (secondLengths != nullptr && copy.length2 == nullptr) ||
        (hasEdgeCallback(vis) && copy.link == nullptr))
        return ZT_E_NOMEM;

    // A heap kept with the links serves a search from the same pool over
    // as many nodes or fewer.
    Environment *heapEnv = env != nullptr ? env : g->env;
    Heap *heap = links.heap;
    if (heap == nullptr || heap->env != heapEnv || heap->itemCount < n) {
        Heap_Destroy(heap);
        heap = links.heap = Heap_Create(heapEnv, n);
        if (heap == nullptr) return ZT_E_NOMEM;
    }
    Heap_Clear(heap);

    static const BfsVisitor kNone{};
    if (vis == nullptr) vis = &kNone;
    GraphNode **nodes = g->nodes;
    for (int32_t i = 0; i < n; ++i) {
        predecessors[i] = i;
        distances[i] = kInfiniteDistance;
        colours[i] = kTraversalWhite;
    }
    if (secondLengths != nullptr) std::fill(secondLengths, secondLengths + n, kInfiniteDistance);
    if (vis->InitializeVertex != nullptr)
        for (int32_t i = 0; i < n; ++i) vis->InitializeVertex(g, nodes[i], user);
    distances[source] = 0.0;
    if (secondLengths != nullptr) secondLengths[source] = 0.0;
    colours[source] = kTraversalGrey;
    if (vis->DiscoverVertex != nullptr) vis->DiscoverVertex(g, nodes[source], user);

    DijkstraSearch search{g,       vis,          user,      heap,          source,
                          colours, predecessors, distances, secondLengths, copy};
    if (secondLengths == nullptr && !hasEdgeCallback(vis) && vis->DiscoverVertex == nullptr)
        search.run<true>();
    else search.run<false>();
    return ZT_OK;
}

uint32_t GraphShortPath_DijkstraUnWeighted(Graph *g, const BfsVisitor *vis, Environment *env,
                                           int32_t source, int32_t *predecessors, double *distances,
                                           double *secondLengths, int32_t *colours, Queue *queue,
                                           void *user) noexcept {
    if (g == nullptr || predecessors == nullptr || distances == nullptr) return ZT_E_INVALID;
    if (Graph_HasMarker(g, ZT_GATTR_MARK_BFS_PATHS) == 0) {
        zt::report<ZT_E_NOTPREPARED>(env, ZT_SEV_ERROR, zt::text(u"GraphBFS_Init"),
                                     zt::text(u"GraphShortPath_DijkstraUnWeighted"));
        return ZT_E_NOTPREPARED;
    }
    const int32_t n = g->nodeCount;
    if (g->nodes == nullptr || source < 0 || source >= n) return ZT_E_INVALID;
    initialiseLabels(n, source, predecessors, distances, secondLengths);

    const LinkValueReader weight2(g, true);
    HopState state{vis, user, distances, secondLengths, &weight2, Graph_Direction(g)};
    BfsVisitor hop{};
    hop.TreeEdge = hopTreeEdge;
    if (vis != nullptr) {
        if (vis->InitializeVertex) hop.InitializeVertex = hopVertex<&BfsVisitor::InitializeVertex>;
        if (vis->DiscoverVertex) hop.DiscoverVertex = hopVertex<&BfsVisitor::DiscoverVertex>;
        if (vis->ExamineVertex) hop.ExamineVertex = hopVertex<&BfsVisitor::ExamineVertex>;
        if (vis->FinishVertex) hop.FinishVertex = hopVertex<&BfsVisitor::FinishVertex>;
        if (vis->NonTreeEdge) hop.NonTreeEdge = hopNonTreeEdge;
    }
    return GraphBFS_Traverse(g, &hop, env, source, queue, colours, predecessors, &state);
}

uint32_t GraphShortPath_BellmanFord(Graph *g, Environment *env, int32_t useSecondWeight,
                                    int32_t checkSecondWeights, int32_t source, int32_t *taken,
                                    int32_t *dequeueCounts, int32_t *predecessors,
                                    double *distances, double *secondLengths,
                                    Queue *queue) noexcept {
    const ShortPathLengthScan scan = ShortPath_ScanLengths(
        g, useSecondWeight, useSecondWeight != 0 || checkSecondWeights != 0 ? 1 : 0);
    return GraphShortPath_BellmanFordScanned(g, env, useSecondWeight, source, taken, dequeueCounts,
                                             predecessors, distances, secondLengths, queue, scan);
}

uint32_t GraphShortPath_BellmanFordScanned(Graph *g, Environment *env, int32_t useSecondWeight,
                                           int32_t source, int32_t *taken, int32_t *dequeueCounts,
                                           int32_t *predecessors, double *distances,
                                           double *secondLengths, Queue *queue,
                                           const ShortPathLengthScan &scan) noexcept {
    if (g == nullptr || taken == nullptr || dequeueCounts == nullptr || predecessors == nullptr ||
        distances == nullptr || queue == nullptr)
        return ZT_E_INVALID;
    const int32_t n = g->nodeCount;
    // Negative lengths are what this search is for; only the checks refuse.
    if (const uint32_t refused = refuseLengths(scan, env)) return refused;
    if (g->nodes == nullptr || source < 0 || source >= n) return ZT_E_INVALID;
    initialiseLabels(n, source, predecessors, distances, secondLengths);

    GraphNode **nodes = g->nodes;
    Queue_Reset(queue);
    for (int32_t i = 0; i < n; ++i) {
        if (const uint32_t status = Queue_Push(queue, nodes[i])) return status;
        taken[i] = 0;
        dequeueCounts[i] = 0;
    }
    const LinkValueReader length(g, useSecondWeight != 0);
    const LinkValueReader weight2(g, true);
    const int32_t direction = Graph_Direction(g);

    while (queue->size > 0) {
        GraphNode *u = static_cast<GraphNode *>(queue->items[queue->head]);
        queue->head = queue->head + 1 == queue->capacity ? 0 : queue->head + 1;
        --queue->size;
        const int32_t ui = u->index;
        const double d = distances[ui];
        taken[ui] = 1;
        if (++dequeueCounts[ui] > n) {
            zt::report<kShortPathMsgNegativeCycle>(env, ZT_SEV_ERROR);
            return kShortPathMsgNegativeCycle;
        }
        if (!(d < kInfiniteDistance)) continue;
        const int32_t degree = GraphNode_Entries(u);
        if (degree < 0) return ZT_E_INVALID;
        GraphLink **adjacency = u->adjacency;
        for (int32_t k = 0; k < degree; ++k) {
            GraphLink *link = adjacency[k];
            // A directed link is walked from its tail only (self-loops included).
            if (!Traversal_Follows(direction, link, u)) continue;
            GraphNode *v = GraphLink_OtherEnd(link, u);
            const int32_t vi = v->index;
            const double nd = length.length(link) + d;
            if (nd < distances[vi] - kRelaxTolerance) {
                distances[vi] = nd;
                if (secondLengths != nullptr)
                    secondLengths[vi] = weight2.length(link) + secondLengths[ui];
                predecessors[vi] = ui;
                if (taken[vi] == 1) {
                    taken[vi] = 0;
                    if (const uint32_t status = Queue_Push(queue, v)) return status;
                }
            }
        }
    }
    return ZT_OK;
}
