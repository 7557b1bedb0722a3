// The graph store and its accessors, as the module's algorithms reach them.
//
// These operations hide whether a graph keeps its links in an array or a
// list, whether an attribute is registered and which default applies when it
// is not; algorithms go through them for everything but the structure.  A
// loop that runs once per node or per link may read the structural fields of
// the caller's layout itself, since their meaning is the same in every graph
// and an accessor's null and range checks would cost as much as the step:
// a graph's nodeCount, linkCount and nodes, a node's index, degree and
// adjacency, a link's tail and head.  Two hot paths also read attribute
// records straight at the offsets of the graph's finalised layouts: the
// depth-first traversals their colours (which they write too), Dijkstra its
// link weights (defaultLinkWeight where a link has none).  Where the store
// laid the nodes out in one block, hot loops take a node's index from its
// address (Graph_NodeIndex).  A graph's spec holds the rules the store
// keeps: a solve that builds a graph of its own copies the caller's spec,
// and the solves whose answer depends on a rule read its flags
// (allowParallel, rejectSelfLoops) in place: the travelling salesman (the
// lightest of parallel tour links, the refusal of self-loops) and the
// transitive closure, which lifts a rule on its own copy while it fills it.
// Everything else goes through the accessors below.
#pragma once

#include <cstdint>

#include "graph/attr_layout.h"
#include "graph/mem_pool.h"
#include "zt_graph.h"

struct SparseMatrix;

// ---- spec and store ---------------------------------------------------------
GraphSpec *GraphSpec_Copy(const GraphSpec *spec, uint32_t *status);
// Copies a spec into another environment (the copy is freed with GraphSpec_Free).
GraphSpec *GraphSpec_CopyTo(const GraphSpec *spec, Environment *env, uint32_t *status);
Graph *Graph_Clone(Graph *graph, uint32_t *status);
// Copies a graph, spec included, into another environment.
Graph *Graph_CloneTo(Graph *graph, Environment *env, uint32_t *status);
Graph *Graph_CloneReversed(Graph *graph, Environment *env, uint32_t *status);
uint32_t Graph_CopyLinkAttrs(Graph *dst, const Graph *src, GraphLink *dstLink,
                             const GraphLink *srcLink, const GraphSpec *spec);
uint32_t Graph_CopyNodeAttrs(Graph *dst, const Graph *src, GraphNode *dstNode,
                             const GraphNode *srcNode, const GraphSpec *spec);
GraphLink *Graph_FindLink(const Graph *graph, int32_t i, int32_t j, uint32_t *status);
int32_t Graph_Direction(const Graph *graph);
uint32_t Graph_AddAlgoAttrs(AttrLayout *graphLayout, AttrLayout *nodeLayout, AttrLayout *linkLayout,
                            const GraphSpec *spec);

// Adds count links at once (graph/link_batch.cpp), with the graph
// Graph_AddLink one link after the other would leave: the same link order,
// indices, records, adjacency order and capacities, each adjacency array
// grown once and merged once instead of link by link.  Ends come packed by
// Graph_PackEnds, in creation order.  ZT_E_INVALID, the graph untouched, for
// a batch that Graph_AddLink would not add whole (an end outside the nodes,
// a refused self-loop, a link that exists by its turn where parallel links
// are refused), for more than 2^32 - 1 links, and for graphs in list form,
// built in bulk or without the store's link pool.  ZT_E_NOMEM when room runs
// out: before the first link the graph is untouched, at a later one the
// links before it are kept; the link not added is reported as Graph_AddLink
// reports its own failure.
uint32_t Graph_AppendLinks(Graph *graph, const uint64_t *ends, int64_t count);
inline uint64_t Graph_PackEnds(int32_t tail, int32_t head) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(tail)) << 32) | static_cast<uint32_t>(head);
}

// ---- one-line accessors -----------------------------------------------------
int32_t Graph_HasMarker(const Graph *graph, int32_t id);
int32_t Graph_HasNodeAttr(const Graph *graph, int32_t id);
int32_t Graph_HasLinkAttr(const Graph *graph, int32_t id);
inline int32_t Graph_NodeCount(const Graph *graph) {
    return graph != nullptr ? graph->nodeCount : 0;
}
inline int64_t Graph_LinkCount(const Graph *graph) {
    return graph != nullptr ? graph->linkCount : 0;
}
inline Environment *Graph_GetEnv(const Graph *graph) {
    return graph != nullptr ? graph->env : nullptr;
}
inline GraphNode *Graph_GetNode(const Graph *graph, int32_t index) {
    if (graph == nullptr || graph->nodes == nullptr || index < 0 || index >= graph->nodeCount)
        return nullptr;
    return graph->nodes[index];
}
inline int32_t GraphNode_Degree(const GraphNode *node) {
    return node != nullptr ? node->degree : 0;
}
// The entries of a node's adjacency array that a walk reads: its degree,
// 0 for a degree below zero (such a node lists no links), and -1 for a
// degree its array cannot hold (above its capacity, or entries without an
// array), which the walks refuse.  It reads the node's own record only, so
// a walk asks it where it reads the degree.
inline int32_t GraphNode_Entries(const GraphNode *node) {
    const int32_t degree = node->degree;
    if (degree <= 0) return 0;
    return degree <= node->adjCapacity && node->adjacency != nullptr ? degree : -1;
}
// Whether a graph's counts lie within its arrays: the node count within the
// node array's room and the link count within the link array's (a graph
// that keeps its links in a list walks the list).  The entry points refuse
// a graph for which this is false before any kind reads it.
inline bool Graph_CountsFit(const Graph *graph) {
    return graph->nodeCount >= 0 && graph->linkCount >= 0 &&
           (graph->nodes == nullptr || graph->nodeCount <= graph->nodeCapacity) &&
           (graph->links == nullptr || graph->linkCount <= graph->linkCapacity);
}
inline GraphLink *GraphNode_GetLink(const GraphNode *node, int32_t position) {
    if (node == nullptr || position < 0 || position >= node->degree) return nullptr;
    return node->adjacency[position];
}
inline GraphNode *GraphLink_OtherEnd(const GraphLink *link, const GraphNode *node) {
    return link->tail == node ? link->head : link->tail;
}
// The index of one of the graph's nodes.  Nodes 0 to nodeBlockCount - 1
// are the consecutive items of nodeBlock, so for them the index follows from
// the address alone, without a load of the node; any other node answers its
// index field.  GraphNodeBlock reads the block once for a loop over many
// nodes (its stores may not reach the graph's fields) and answers -1 for a
// null node.
struct GraphNodeBlock {
    uintptr_t start;
    uint64_t bytes;
    explicit GraphNodeBlock(const Graph *graph)
        : start(reinterpret_cast<uintptr_t>(graph->nodeBlock)),
          bytes(graph->nodeBlock != nullptr
                    ? static_cast<uint64_t>(graph->nodeBlockCount) * sizeof(GraphNode)
                    : 0) {}
    int32_t indexOf(const GraphNode *node) const {
        const uint64_t offset = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(node) - start);
        if (offset < bytes) [[likely]]
            return static_cast<int32_t>(offset / sizeof(GraphNode));
        return node != nullptr ? node->index : -1;
    }
};
inline int32_t Graph_NodeIndex(const Graph *graph, const GraphNode *node) {
    return GraphNodeBlock(graph).indexOf(node);
}
inline GraphNode *GraphLink_To(const GraphLink *link) {
    return link != nullptr ? link->head : nullptr;
}
inline void GraphLink_Ends(const GraphLink *link, GraphNode **tail, GraphNode **head) {
    if (tail != nullptr) *tail = link != nullptr ? link->tail : nullptr;
    if (head != nullptr) *head = link != nullptr ? link->head : nullptr;
}
uint32_t GraphLink_EndIds(const GraphLink *link, int32_t *tail, int32_t *head);
int64_t GraphLink_Index(const GraphLink *link, const Graph *graph);
double GraphLink_Weight(const GraphLink *link, const Graph *graph);
double GraphLink_Weight2(const GraphLink *link, const Graph *graph);
double GraphLink_Lower(const GraphLink *link, const Graph *graph);
double GraphLink_Upper(const GraphLink *link, const Graph *graph);
double GraphLink_Attr70(const GraphLink *link, const Graph *graph);
double GraphNode_Weight(const GraphNode *node, const Graph *graph);
double GraphNode_Weight2(const GraphNode *node, const Graph *graph);
int32_t GraphNode_GetInt(const GraphNode *node, const Graph *graph, int32_t id, int32_t fallback);
int32_t GraphLink_GetInt(const GraphLink *link, const Graph *graph, int32_t id, int32_t fallback);

// ---- link walk --------------------------------------------------------------
// The graph's own cursor: one walk per graph at a time.
GraphLinkIter *Graph_FirstLink(Graph *graph);
GraphLinkIter *Graph_NextLink(Graph *graph);
inline GraphLink *GraphLinkIter_Link(const GraphLinkIter *it) {
    if (it == nullptr) return nullptr;
    if (it->slot != nullptr) return *it->slot;
    return it->node != nullptr ? static_cast<GraphLink *>(it->node->value) : nullptr;
}
// A walk on a cursor of the caller's own, which nests freely.
bool GraphLinkIter_First(const Graph *graph, GraphLinkIter *it);
bool GraphLinkIter_Next(const Graph *graph, GraphLinkIter *it);

// Calls f(link) for every link in creation order (array or list).
template <typename F>
void Graph_ForEachLink(const Graph *graph, F &&f) {
    GraphLinkIter it;
    for (bool more = GraphLinkIter_First(graph, &it); more; more = GraphLinkIter_Next(graph, &it))
        f(GraphLinkIter_Link(&it));
}

// ---- whole-graph helpers ----------------------------------------------------
int32_t Graph_HasLink(const Graph *graph, int32_t i, int32_t j, uint32_t *status);
double Graph_LinkWeight(const Graph *graph, int32_t i, int32_t j, uint32_t *status);
int32_t Graph_HasNegWeight(const Graph *graph);
int32_t Graph_HasNegWeight2(const Graph *graph);
// The value checks of a weight attribute (0 when the graph has none): the
// verdict of ztg::checkValue (graph/graph_mem.h) at the first value that
// fails it, ztg::kValueOutOfRange (-3) or ztg::kValueMissing (-4), else 0.
int32_t Graph_CheckWeights(const Graph *graph, double limit);
int32_t Graph_CheckWeights2(const Graph *graph, double limit);
int32_t Graph_CheckNodeWeights(const Graph *graph, double limit);
uint32_t Graph_LinkArrays(const Graph *graph, int32_t *tails, int32_t *heads, double *weights,
                          double *weights2, double *lower, double *upper);
void Graph_InDegrees(const Graph *graph, int32_t *counts, int32_t subsetSize,
                     const int32_t *subset);
int32_t Graph_IsOneWayBipartite(const Graph *graph, uint32_t *status);
SparseMatrix *Graph_AdjacencyMatrix(const Graph *graph, int32_t useWeights, double missingWeight,
                                    uint32_t *status);
