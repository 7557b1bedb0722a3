// Depth-first and breadth-first traversal engines.
//
// The depth-first engines keep node colours in node attribute 101 (and the
// undirected one link colours in link attribute 121), a resume position per
// node and an explicit stack of nodes; the node on top of the stack is the
// one being scanned, so no recursion is needed however deep the search goes.
#include "algorithms/traversal.h"

#include <algorithm>
#include <cstring>

#include "base/report.h"
#include "graph/attr_layout.h"
#include "graph/graph.h"
#include "graph/graph_mem.h"

using ztg::allocArray;
using ztg::poolFree;

namespace {

// Offset of a 32-bit attribute in the records of a finalised layout.
bool int32Offset(const AttrLayout *layout, int32_t id, uint64_t *offset) {
    return AttrLayout_Offset(layout, id, ZT_ATTR_INT32, offset);
}

inline int32_t *int32At(void *record, uint64_t offset) {
    return reinterpret_cast<int32_t *>(static_cast<uint8_t *>(record) + offset);
}

// The status a traversal ends with when a callback answers a (non-zero).
inline uint32_t stopStatus(int32_t answer) {
    return answer == kVisitStop ? ZT_OK : static_cast<uint32_t>(answer);
}

uint32_t refuseUnprepared(const Environment *env, std::u16string_view step,
                          std::u16string_view engine) {
    zt::report<ZT_E_NOTPREPARED>(env, ZT_SEV_ERROR, zt::text(step), zt::text(engine));
    return ZT_E_NOTPREPARED;
}

// Calls the visitor's slot, when it has one, with the graph, the arguments
// and the caller's pointer; any answer but continue ends the traversal
// through the enclosing function's finish (which frees its work space).
// The searches below name their graph g, their visitor vis and the
// caller's pointer user.
#define ZT_VISIT(slot, ...)                                                    \
    do {                                                                       \
        if (vis->slot != nullptr) {                                            \
            const int32_t answer_ = vis->slot(g, __VA_ARGS__, user);           \
            if (answer_ != kVisitContinue) return finish(stopStatus(answer_)); \
        }                                                                      \
    } while (0)

// The common engine of the directed and the undirected depth-first search.
//
// The search reads node colours from an array of its own, by node index, and
// leaves them in the graph's records when it ends, however it ends; the
// callbacks, which the module's algorithms supply, read no colours.  The
// undirected search tells a link already used from the link's identity: the
// only used link that leads from the node being scanned to a grey node is
// the tree link by which that node was reached (any other link to a grey
// ancestor was not yet scanned from the ancestor, or the node would have
// been reached through it), so only self-loops need the link's own colour
// during the search.  The link colours the search leaves are written when it
// ends: every link once all nodes are finished, else the entries scanned so
// far (all of a black node's, the first position entries of a grey node's).
template <bool kUndirected>
uint32_t depthFirst(Graph *g, const DfsVisitor *vis, int32_t start, void *user) {
    if (g == nullptr || vis == nullptr) return ZT_E_INVALID;
    if (kUndirected) {
        if (Graph_HasMarker(g, ZT_GATTR_MARK_DFS_UNDIRECTED) == 0)
            return refuseUnprepared(g->env, u"GraphUDFS_Init", u"GraphUDFS_Traverse");
    } else if (Graph_HasMarker(g, ZT_GATTR_MARK_DFS_DIRECTED) == 0) {
        return refuseUnprepared(g->env, u"GraphDFS_Init", u"GraphDFS_Traverse");
    }
    const int32_t n = g->nodeCount;
    if (n <= 0) return ZT_OK;
    if (g->nodes == nullptr || start < 0 || start >= n) return ZT_E_INVALID;

    uint64_t nodeColour = 0, linkColour = 0;
    if (!int32Offset(g->nodeLayout, ZT_NATTR_COLOUR, &nodeColour)) return ZT_E_INVALID;
    if (kUndirected && !int32Offset(g->linkLayout, ZT_LATTR_COLOUR, &linkColour))
        return ZT_E_INVALID;
    const int32_t direction = kUndirected ? ZT_UNDIRECTED : Graph_Direction(g);

    Environment *env = g->env;
    const uint64_t un = static_cast<uint64_t>(n);
    int32_t *position = allocArray<int32_t>(env, un, false);
    uint8_t *colour = allocArray<uint8_t>(env, un, true);
    if (position == nullptr || colour == nullptr) {
        poolFree(env, position);
        poolFree(env, colour);
        return ZT_E_NOMEM;
    }
    uint32_t status = ZT_OK;
    Stack *stack = Stack_Create(env, std::max(n / 2, 10), &status);
    if (stack == nullptr || status != ZT_OK) {
        Stack_Destroy(stack);
        poolFree(env, position);
        poolFree(env, colour);
        return status != ZT_OK ? status : ZT_E_NOMEM;
    }

    GraphNode **nodes = g->nodes;
    auto colourOf = [&](GraphNode *node) { return int32At(node->record, nodeColour); };
    auto useLink = [&](GraphLink *link) { *int32At(link->record, linkColour) = kTraversalBlack; };

    // The colours the search holds, written to the graph once it has begun.
    bool searching = false;
    bool complete = false;
    auto publish = [&] {
        for (int32_t i = 0; i < n; ++i) *colourOf(nodes[i]) = colour[i];
        if (!kUndirected) return;
        if (complete) {
            Graph_ForEachLink(g, useLink);
            return;
        }
        for (int32_t i = 0; i < n; ++i) {
            const int32_t used = colour[i] == kTraversalBlack  ? nodes[i]->degree
                                 : colour[i] == kTraversalGrey ? position[i]
                                                               : 0;
            for (int32_t j = 0; j < used; ++j) useLink(nodes[i]->adjacency[j]);
        }
    };
    // Every exit below goes through here.
    auto finish = [&](uint32_t answer) {
        if (searching) publish();
        Stack_Destroy(stack);
        poolFree(env, position);
        poolFree(env, colour);
        return answer;
    };

    for (int32_t i = 0; i < n; ++i) {
        GraphNode *node = nodes[i];
        if (node == nullptr || node->record == nullptr) return finish(ZT_E_INVALID);
        *colourOf(node) = kTraversalWhite;
        ZT_VISIT(InitializeVertex, node);
    }
    if (kUndirected) {
        bool bad = false;
        Graph_ForEachLink(g, [&](GraphLink *link) {
            if (link == nullptr || link->record == nullptr) bad = true;
            else *int32At(link->record, linkColour) = 0;
        });
        if (bad) return finish(ZT_E_INVALID);
    }
    searching = true;

    // The index of a node met at the end of a link, -1 for one that is not
    // the graph's.
    auto indexOf = [&](const GraphNode *v) -> int32_t {
        if (v == nullptr) return -1;
        const int32_t vi = Graph_NodeIndex(g, v);
        return static_cast<uint32_t>(vi) < static_cast<uint32_t>(n) ? vi : -1;
    };

    for (int32_t r = 0; r < n; ++r) {
        const int32_t rootIndex = start + r < n ? start + r : start + r - n;
        if (colour[rootIndex] != kTraversalWhite) continue;
        GraphNode *root = nodes[rootIndex];
        ZT_VISIT(StartVertex, root);
        colour[rootIndex] = kTraversalGrey;
        position[rootIndex] = 0;
        ZT_VISIT(DiscoverVertex, root);
        if ((status = Stack_Push(stack, root)) != ZT_OK) return finish(status);

        while (stack->top >= 0) {
            GraphNode *u = static_cast<GraphNode *>(stack->items[stack->top]);
            const int32_t ui = indexOf(u);
            const int32_t degree = GraphNode_Entries(u);
            if (degree < 0) return finish(ZT_E_INVALID);
            GraphLink **adjacency = u->adjacency;
            int32_t k = position[ui];
            if (k == 0) {
                // A node's links, the nodes they lead to and those nodes'
                // adjacency arrays lie apart in memory: ask for them all, a
                // stage at a time, when its scan begins (only the white ends
                // are ever entered).
                for (int32_t j = 0; j < degree; ++j) __builtin_prefetch(adjacency[j]);
                for (int32_t j = 0; j < degree; ++j) {
                    const GraphLink *link = adjacency[j];
                    if (link == nullptr) continue;
                    const GraphNode *v = GraphLink_OtherEnd(link, u);
                    const int32_t vi = indexOf(v);
                    if (vi >= 0 && colour[vi] == kTraversalWhite) __builtin_prefetch(v);
                }
                for (int32_t j = 0; j < degree; ++j) {
                    const GraphLink *link = adjacency[j];
                    if (link == nullptr) continue;
                    const GraphNode *v = GraphLink_OtherEnd(link, u);
                    const int32_t vi = indexOf(v);
                    if (vi >= 0 && colour[vi] == kTraversalWhite) __builtin_prefetch(v->adjacency);
                }
            }
            // The tree link by which u was reached: the entry its parent, the
            // node below it on the stack, took last.
            const GraphLink *cameBy = nullptr;
            if (kUndirected && stack->top > 0 && k < degree) {
                const GraphNode *parent = static_cast<GraphNode *>(stack->items[stack->top - 1]);
                cameBy = parent->adjacency[position[indexOf(parent)] - 1];
            }
            GraphNode *descend = nullptr;
            int32_t descendIndex = -1;
            for (; k < degree; ++k) {
                GraphLink *link = adjacency[k];
                if (link == nullptr) return finish(ZT_E_INVALID);
                if (!kUndirected && !Traversal_Follows(direction, link, u)) continue;
                GraphNode *v = GraphLink_OtherEnd(link, u);
                const int32_t vi = indexOf(v);
                if (vi < 0) return finish(ZT_E_INVALID);  // records were checked above
                const int32_t c = colour[vi];
                bool firstUse = true;
                if (kUndirected) {
                    if (link->record == nullptr) return finish(ZT_E_INVALID);
                    if (v == u) {
                        int32_t *lc = int32At(link->record, linkColour);
                        firstUse = *lc == 0;
                        *lc = kTraversalBlack;
                    } else {
                        firstUse = link != cameBy;
                    }
                }
                position[ui] = k + 1;
                ZT_VISIT(ExamineEdge, link, u, v);
                if (c == kTraversalWhite) {
                    ZT_VISIT(TreeEdge, link, u, v);
                    descend = v;
                    descendIndex = vi;
                    break;
                }
                if (c == kTraversalGrey && firstUse) ZT_VISIT(BackEdge, link, u, v);
            }
            if (descend != nullptr) {
                __builtin_prefetch(descend->adjacency);
                colour[descendIndex] = kTraversalGrey;
                position[descendIndex] = 0;
                ZT_VISIT(DiscoverVertex, descend);
                if ((status = Stack_Push(stack, descend)) != ZT_OK) return finish(status);
                continue;
            }
            --stack->top;
            colour[ui] = kTraversalBlack;
            ZT_VISIT(FinishVertex, u);
        }
    }
    complete = true;
    return finish(ZT_OK);
}

}  // namespace

uint32_t GraphDFS_Traverse(Graph *graph, const DfsVisitor *visitor, void *user) noexcept {
    return depthFirst<false>(graph, visitor, 0, user);
}

uint32_t GraphUDFS_Traverse(Graph *graph, const DfsVisitor *visitor, void *user) noexcept {
    return depthFirst<true>(graph, visitor, 0, user);
}

uint32_t GraphUDFS_TraverseFrom(Graph *graph, const DfsVisitor *visitor, int32_t start,
                                void *user) noexcept {
    return depthFirst<true>(graph, visitor, start, user);
}

uint32_t GraphBFS_Traverse(Graph *g, const BfsVisitor *vis, Environment *env, int32_t source,
                           Queue *queue, int32_t *colours, int32_t *predecessors,
                           void *user) noexcept {
    if (g == nullptr) return ZT_E_INVALID;
    if (Graph_HasMarker(g, ZT_GATTR_MARK_BFS_PATHS) == 0)
        return refuseUnprepared(env, u"GraphBFS_Init", u"GraphBFS_Traverse");
    const int32_t n = g->nodeCount;
    if (g->nodes == nullptr || source < 0 || source >= n) return ZT_E_INVALID;
    Environment *own = env != nullptr ? env : g->env;
    static const BfsVisitor kNone{};
    if (vis == nullptr) vis = &kNone;

    Queue *madeQueue = nullptr;
    int32_t *madeColours = nullptr;
    uint32_t status = ZT_OK;
    if (queue != nullptr) {
        Queue_Reset(queue);
    } else {
        madeQueue = Queue_Create(own, std::max(n / 2, 10), &status);
        if (madeQueue == nullptr || status != ZT_OK) {
            Stack_Destroy(madeQueue);
            return status != ZT_OK ? status : ZT_E_NOMEM;
        }
        queue = madeQueue;
    }
    if (colours != nullptr) {
        std::memset(colours, 0, sizeof(int32_t) * static_cast<size_t>(n));
    } else {
        madeColours = allocArray<int32_t>(own, static_cast<uint64_t>(n), true);
        if (madeColours == nullptr) {
            Stack_Destroy(madeQueue);
            return ZT_E_NOMEM;
        }
        colours = madeColours;
    }
    auto finish = [&](uint32_t answer) {
        Stack_Destroy(madeQueue);
        poolFree(own, madeColours);
        return answer;
    };

    GraphNode **nodes = g->nodes;
    for (int32_t i = 0; i < n; ++i) {
        if (nodes[i] == nullptr) return finish(ZT_E_INVALID);
        ZT_VISIT(InitializeVertex, nodes[i]);
        colours[i] = kTraversalWhite;
    }
    const int32_t direction = Graph_Direction(g);
    colours[source] = kTraversalGrey;
    ZT_VISIT(DiscoverVertex, nodes[source]);
    if ((status = Queue_Push(queue, nodes[source])) != ZT_OK) return finish(status);

    // The nodes to come are fetched in stages while this one is scanned: the
    // node four places ahead in the queue, the adjacency array of the one
    // three ahead, the links of the one two ahead and the colours of the
    // ends of the next one, so that each scan finds its links and colours
    // in the cache.  Where the nodes stand in the store's block a node's
    // index needs no load of the node.
    auto ahead = [&](int32_t places) -> const GraphNode * {
        if (queue->size <= places) return nullptr;
        int32_t at = queue->head + places;
        if (at >= queue->capacity) at -= queue->capacity;
        return static_cast<const GraphNode *>(queue->items[at]);
    };
    while (queue->size > 0) {
        GraphNode *u = static_cast<GraphNode *>(queue->items[queue->head]);
        queue->head = queue->head + 1 == queue->capacity ? 0 : queue->head + 1;
        --queue->size;
        if (const GraphNode *far = ahead(3)) __builtin_prefetch(far);
        if (const GraphNode *third = ahead(2)) __builtin_prefetch(third->adjacency);
        if (const GraphNode *second = ahead(1)) {
            GraphLink *const *adjacency = second->adjacency;
            for (int32_t k = 0, d = GraphNode_Entries(second); k < d; ++k)
                __builtin_prefetch(adjacency[k]);
        }
        if (const GraphNode *next = ahead(0)) {
            GraphLink *const *adjacency = next->adjacency;
            for (int32_t k = 0, d = GraphNode_Entries(next); k < d; ++k) {
                const GraphLink *link = adjacency[k];
                const GraphNode *v = link != nullptr ? GraphLink_OtherEnd(link, next) : nullptr;
                if (v == nullptr) continue;
                const int32_t vi = Graph_NodeIndex(g, v);
                if (static_cast<uint32_t>(vi) < static_cast<uint32_t>(n))
                    __builtin_prefetch(&colours[vi]);
            }
        }
        ZT_VISIT(ExamineVertex, u);
        const int32_t degree = GraphNode_Entries(u);
        if (degree < 0) return finish(ZT_E_INVALID);
        GraphLink **adjacency = u->adjacency;
        const int32_t ui = u->index;
        for (int32_t k = 0; k < degree; ++k) {
            GraphLink *link = adjacency[k];
            if (link == nullptr) return finish(ZT_E_INVALID);
            if (!Traversal_Follows(direction, link, u)) continue;
            GraphNode *v = GraphLink_OtherEnd(link, u);
            if (v == nullptr) return finish(ZT_E_INVALID);
            const int32_t vi = Graph_NodeIndex(g, v);
            if (vi < 0 || vi >= n) return finish(ZT_E_INVALID);
            if (colours[vi] == kTraversalWhite) {
                if (predecessors != nullptr) predecessors[vi] = ui;
                ZT_VISIT(TreeEdge, link, u, v);
                colours[vi] = kTraversalGrey;
                ZT_VISIT(DiscoverVertex, v);
                if ((status = Queue_Push(queue, v)) != ZT_OK) return finish(status);
            } else {
                ZT_VISIT(NonTreeEdge, link, u, v);
            }
        }
        colours[ui] = kTraversalBlack;
        ZT_VISIT(FinishVertex, u);
    }
    return finish(ZT_OK);
}

#undef ZT_VISIT

// ---- the compact copy ----------------------------------------------------------------

uint32_t CompactAdjacency_Make(Graph *g, CompactRules rules, CompactAdjacency *a) noexcept {
    if (g == nullptr || a == nullptr) return ZT_E_INVALID;
    const bool undirected = rules == CompactRules::Undirected;
    const bool linkIndices = rules == CompactRules::DirectedWithIndices;
    if (undirected) {
        if (Graph_HasMarker(g, ZT_GATTR_MARK_DFS_UNDIRECTED) == 0)
            return refuseUnprepared(g->env, u"GraphUDFS_Init", u"GraphUDFS_Traverse");
    } else if (Graph_HasMarker(g, ZT_GATTR_MARK_DFS_DIRECTED) == 0) {
        return refuseUnprepared(g->env, u"GraphDFS_Init", u"GraphDFS_Traverse");
    }
    const int32_t n = std::max(g->nodeCount, 0);
    uint64_t nodeColour = 0, linkColour = 0, linkIndex = 0;
    if (n > 0 && (g->nodes == nullptr || !int32Offset(g->nodeLayout, ZT_NATTR_COLOUR, &nodeColour)))
        return ZT_E_INVALID;
    if (n > 0 && undirected && !int32Offset(g->linkLayout, ZT_LATTR_COLOUR, &linkColour))
        return ZT_E_INVALID;
    a->undirected = undirected;
    const bool haveIndex =
        linkIndices && AttrLayout_Offset(g->linkLayout, ZT_LATTR_INDEX, ZT_ATTR_INT64, &linkIndex);
    GraphNode **nodes = g->nodes;

    // Room for every entry (a directed graph listed at both ends follows
    // half of them), from the nodes alone.
    a->env = g->env;
    uint64_t room = 1;
    for (int32_t i = 0; i < n; ++i) {
        const GraphNode *u = nodes[i];
        if (u == nullptr || u->record == nullptr) return ZT_E_INVALID;
        room += static_cast<uint64_t>(std::max(u->degree, 0));
    }
    const uint32_t payload = linkIndices ? ztg::kAdjacencyLinkIndex : 0u;
    if (!ztg::AdjacencyCopy_Reserve(a, n, static_cast<int64_t>(room), payload)) return ZT_E_NOMEM;
    a->colour = ztg::allocLargeArray<uint8_t>(
        a->env, std::max<uint64_t>(static_cast<uint64_t>(n), 1), true);
    if (a->colour == nullptr) return ZT_E_NOMEM;

    // Then the copy, node after node: the undirected engine refuses a link
    // without a record, and a link followed but for a self-loop must carry
    // a creation index below the link count where those are asked for.
    if (undirected) {
        constexpr ztg::AdjacencyRules kEvery{.follow = ztg::AdjacencyFollow::Every};
        return ztg::AdjacencyCopy_Fill<kEvery>(
                   g, a, payload,
                   [](ztg::AdjacencyCopy &, const ztg::AdjacencyEntry &e) {
                       return e.link->record != nullptr ? 0u : ztg::kAdjacencyRefuse;
                   })
            .status;
    }
    if (!linkIndices) return ztg::AdjacencyCopy_Fill<ztg::AdjacencyRules{}>(g, a, payload).status;
    const int64_t m = g->linkCount;
    constexpr ztg::AdjacencyRules kWithIndices{.readsRecords = true};
    return ztg::AdjacencyCopy_Fill<kWithIndices>(
               g, a, payload,
               [haveIndex, linkIndex, m](ztg::AdjacencyCopy &c, const ztg::AdjacencyEntry &e) {
                   if (!e.kept) return 0u;
                   const GraphLink *link = e.link;
                   const int64_t index =
                       haveIndex && link->record != nullptr
                           ? *reinterpret_cast<const int64_t *>(
                                 static_cast<const uint8_t *>(link->record) + linkIndex)
                           : 0;
                   c.linkIndex[e.at] = index;
                   return e.other != e.from && (index < 0 || index >= m) ? ztg::kAdjacencyRefuse
                                                                         : 0u;
               })
        .status;
}

void CompactAdjacency_PublishColours(Graph *g, const CompactAdjacency &a) noexcept {
    uint64_t nodeColour = 0, linkColour = 0;
    if (a.colour == nullptr || !int32Offset(g->nodeLayout, ZT_NATTR_COLOUR, &nodeColour)) return;
    bool complete = true;
    for (int32_t i = 0; i < a.nodeCount; ++i) {
        *int32At(g->nodes[i]->record, nodeColour) = a.colour[i];
        complete = complete && a.colour[i] == kTraversalBlack;
    }
    if (!a.undirected || !int32Offset(g->linkLayout, ZT_LATTR_COLOUR, &linkColour)) return;
    const int32_t used = complete ? kTraversalBlack : 0;
    Graph_ForEachLink(g, [&](GraphLink *link) {
        if (link != nullptr && link->record != nullptr) *int32At(link->record, linkColour) = used;
    });
}
