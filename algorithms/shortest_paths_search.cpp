// The single-source searches of the shortest-path solve: Dijkstra's method,
// hop counts by breadth-first search and the label-correcting search.
//
// They write only the arrays they are given and read the graph; link lengths
// are read with the attribute slot looked up once per search, with the same
// fallbacks as the graph accessors (second weight, else weight, else the
// graph's default), and a missing length counts 1.0.
#include <algorithm>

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

private:
    bool slotOf(const Graph *g, int32_t id) {
        const AttrLayout *layout = g->linkLayout;
        if (!AttrLayout_Finalized(layout) || id > layout->highestId) return false;
        const AttrDesc &d = layout->table[id];
        if (d.offset == kAttrUnregistered || d.type != ZT_ATTR_DOUBLE) return false;
        offset_ = d.offset;
        hasSlot_ = true;
        return true;
    }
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

// Whether every node stands in the store's block, as Graph_Create lays them
// out: then a node's index is its offset in the block and back.
bool nodesContiguous(const Graph *g) {
    return g->nodeBlock != nullptr && g->nodeBlockCount == g->nodeCount;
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

ShortPathLengthScan ShortPath_ScanLengths(const Graph *g, int32_t useSecondWeight,
                                          int32_t checkSecondWeights) {
    ShortPathLengthScan scan;
    if (g == nullptr) return scan;
    const bool hasWeight = Graph_HasLinkAttr(g, ZT_LATTR_WEIGHT) != 0;
    const bool hasWeight2 = Graph_HasLinkAttr(g, ZT_LATTR_WEIGHT2) != 0;
    const bool checkWeight2 = checkSecondWeights != 0 && hasWeight2;
    // The length in use: an unregistered attribute gives every link the
    // graph's default, which counts as no negative length (as the graph's
    // own negative-weight tests have it).
    const bool secondInUse = useSecondWeight != 0 && hasWeight2;
    const bool signTested = secondInUse || hasWeight;
    if (!hasWeight && !checkWeight2 && !signTested) return scan;
    const LinkValueReader weight(g, false);
    const LinkValueReader weight2(g, true);
    Graph_ForEachLink(g, [&](const GraphLink *link) {
        if (link == nullptr) return;
        const double w = weight.value(link);
        const double w2 = hasWeight2 ? weight2.value(link) : w;
        if (hasWeight && scan.weightVerdict == 0)
            scan.weightVerdict = ztg::checkValue(w, kShortPathWeightLimit);
        if (checkWeight2 && scan.weight2Verdict == 0)
            scan.weight2Verdict = ztg::checkValue(w2, kShortPathWeightLimit);
        if (signTested && !scan.negative) {
            const double used = secondInUse ? w2 : w;
            scan.negative = used < 0.0 && !ztg::isMissing(used);
        }
    });
    return scan;
}

namespace {

// One Dijkstra search.  When the nodes stand in one block in index order
// (as Graph_Create makes them) a node's index is its offset in the block,
// which spares a load of the node itself for every link relaxed.
struct DijkstraSearch {
    Graph *g;
    const BfsVisitor *vis;
    void *user;
    HeapOps ops;
    Heap *heap;
    int32_t source;
    int32_t direction;
    int32_t *colours;
    int32_t *predecessors;
    double *distances;
    double *secondLengths;
    const LinkValueReader &length;
    const LinkValueReader &weight2;
    const GraphNode *base;

    template <bool kContiguous>
    int32_t indexOf(const GraphNode *v) const {
        return kContiguous ? static_cast<int32_t>(v - base) : v->index;
    }
    template <bool kContiguous>
    GraphNode *nodeAt(int32_t i) const {
        return kContiguous ? const_cast<GraphNode *>(base) + i : g->nodes[i];
    }

    template <bool kContiguous>
    void relax(GraphNode *u, int32_t ui, double d) {
        const int32_t degree = u->degree;
        GraphLink **adjacency = u->adjacency;
        // The links of a node lie apart in memory: ask for all of them at
        // once rather than wait for each in turn.
        for (int32_t k = 0; k < degree; ++k) __builtin_prefetch(adjacency[k]);
        for (int32_t k = 0; k < degree; ++k) {
            const GraphLink *link = adjacency[k];
            __builtin_prefetch(link->record);
            __builtin_prefetch(&distances[indexOf<kContiguous>(GraphLink_OtherEnd(link, u))]);
        }
        for (int32_t k = 0; k < degree; ++k) {
            GraphLink *link = adjacency[k];
            if (!Traversal_Follows(direction, link, u)) continue;
            GraphNode *v = GraphLink_OtherEnd(link, u);
            if (v == u) continue;
            const int32_t vi = indexOf<kContiguous>(v);
            const double nd = length.length(link) + d;
            if (nd < distances[vi] - kRelaxTolerance) {
                distances[vi] = nd;
                if (secondLengths != nullptr)
                    secondLengths[vi] = weight2.length(link) + secondLengths[ui];
                predecessors[vi] = ui;
                if (vis->TreeEdge != nullptr) vis->TreeEdge(g, link, u, v, user);
                if (colours[vi] == kTraversalWhite) {
                    colours[vi] = kTraversalGrey;
                    ops.Insert(heap, vi, nd);
                    if (vis->DiscoverVertex != nullptr) vis->DiscoverVertex(g, v, user);
                } else if (colours[vi] == kTraversalGrey && vi != source) {
                    // The source is settled at once and never enters the
                    // heap, so only the other grey nodes have a key.
                    ops.DecreaseKey(heap, vi, nd);
                }
            } else if (vis->NonTreeEdge != nullptr) {
                vis->NonTreeEdge(g, link, u, v, user);
            }
        }
    }

    template <bool kContiguous>
    void run() {
        relax<kContiguous>(nodeAt<kContiguous>(source), source, 0.0);
        while (ops.Size(heap) > 0) {
            const int32_t ui = ops.DeleteMin(heap);
            const double d = distances[ui];
            if (d >= kInfiniteDistance) break;
            GraphNode *u = nodeAt<kContiguous>(ui);
            // The node at the top of the heap is most likely the next one
            // settled: its record is fetched while this node is relaxed, and
            // its adjacency array while the heap gives up its minimum.
            if (heap->size > 0) __builtin_prefetch(nodeAt<kContiguous>(heap->entries[1].item));
            if (vis->ExamineVertex != nullptr) vis->ExamineVertex(g, u, user);
            relax<kContiguous>(u, ui, d);
            if (heap->size > 0)
                __builtin_prefetch(nodeAt<kContiguous>(heap->entries[1].item)->adjacency);
            colours[ui] = kTraversalBlack;
            if (vis->FinishVertex != nullptr && vis->FinishVertex(g, u, user) == kVisitStop) break;
        }
    }
};

}  // namespace

uint32_t GraphShortPath_DijkstraMem(Graph *g, const BfsVisitor *vis, Environment *env,
                                    int32_t useSecondWeight, int32_t checkSecondWeights,
                                    int32_t source, int32_t *colours, int32_t *predecessors,
                                    double *distances, double *secondLengths, void *user) {
    if (g == nullptr || colours == nullptr || predecessors == nullptr || distances == nullptr)
        return ZT_E_INVALID;
    if (Graph_HasMarker(g, ZT_GATTR_MARK_DIJKSTRA) == 0) {
        zt::report<ZT_E_NOTPREPARED>(env, ZT_SEV_ERROR, zt::text(u"GraphShortPath_DijkInit"),
                                     zt::text(u"GraphShortPath_DijkstraMem"));
        return ZT_E_NOTPREPARED;
    }
    const ShortPathLengthScan scan = ShortPath_ScanLengths(
        g, useSecondWeight, useSecondWeight != 0 || checkSecondWeights != 0 ? 1 : 0);
    return GraphShortPath_DijkstraScanned(g, vis, env, useSecondWeight, source, colours,
                                          predecessors, distances, secondLengths, user, scan);
}

uint32_t GraphShortPath_DijkstraScanned(Graph *g, const BfsVisitor *vis, Environment *env,
                                        int32_t useSecondWeight, int32_t source, int32_t *colours,
                                        int32_t *predecessors, double *distances,
                                        double *secondLengths, void *user,
                                        const ShortPathLengthScan &scan) {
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

    const HeapOps ops = kHeapOps;
    Heap *heap = ops.Create(env != nullptr ? env : g->env, n);
    if (heap == nullptr) return ZT_E_NOMEM;

    static const BfsVisitor kNone{};
    if (vis == nullptr) vis = &kNone;
    GraphNode **nodes = g->nodes;
    const LinkValueReader length(g, useSecondWeight != 0);
    const LinkValueReader weight2(g, true);

    for (int32_t i = 0; i < n; ++i) {
        predecessors[i] = i;
        distances[i] = kInfiniteDistance;
        colours[i] = kTraversalWhite;
        if (secondLengths != nullptr) secondLengths[i] = kInfiniteDistance;
        if (vis->InitializeVertex != nullptr) vis->InitializeVertex(g, nodes[i], user);
    }
    distances[source] = 0.0;
    if (secondLengths != nullptr) secondLengths[source] = 0.0;
    colours[source] = kTraversalGrey;
    if (vis->DiscoverVertex != nullptr) vis->DiscoverVertex(g, nodes[source], user);

    DijkstraSearch search{
        g,       vis,          user,      ops,           heap,   source,  Graph_Direction(g),
        colours, predecessors, distances, secondLengths, length, weight2, g->nodeBlock};
    if (nodesContiguous(g)) search.run<true>();
    else
        search.run<false>();
    ops.Destroy(heap);
    return ZT_OK;
}

uint32_t GraphShortPath_DijkstraUnWeighted(Graph *g, const BfsVisitor *vis, Environment *env,
                                           int32_t source, int32_t *predecessors, double *distances,
                                           double *secondLengths, int32_t *colours, Queue *queue,
                                           void *user) {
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
                                    double *distances, double *secondLengths, Queue *queue) {
    const ShortPathLengthScan scan = ShortPath_ScanLengths(
        g, useSecondWeight, useSecondWeight != 0 || checkSecondWeights != 0 ? 1 : 0);
    return GraphShortPath_BellmanFordScanned(g, env, useSecondWeight, source, taken, dequeueCounts,
                                             predecessors, distances, secondLengths, queue, scan);
}

uint32_t GraphShortPath_BellmanFordScanned(Graph *g, Environment *env, int32_t useSecondWeight,
                                           int32_t source, int32_t *taken, int32_t *dequeueCounts,
                                           int32_t *predecessors, double *distances,
                                           double *secondLengths, Queue *queue,
                                           const ShortPathLengthScan &scan) {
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
        const int32_t degree = u->degree;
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
