// Depth-first and breadth-first traversal engines driven by callback tables.
//
// The algorithms that walk a graph (components, biconnected components, the
// first-cycle test, hop-count paths, the double-tree tour) put their logic
// into the callbacks.  All engines are iterative: an explicit stack (or
// queue) and a resume position per node replace recursion, so the depth of a
// search is bounded by memory only.
//
// Callback answers: 0 goes on, 2 ends the traversal at once with status 0,
// any other value ends it at once with that value as its status.
//
// Directed graphs (direction 1, and direction 2 where every link is also
// listed at its head) are followed from tail to head only; undirected graphs
// along every adjacency entry.  The undirected depth-first engine always
// follows every adjacency entry, whatever the direction.
#pragma once

#include <cstdint>

#include "graph/containers.h"
#include "zt_graph.h"

// Answers of a callback.
inline constexpr int32_t kVisitContinue = 0;
inline constexpr int32_t kVisitStop = 2;

// Node colours of the traversals: white not yet discovered, grey discovered
// and not finished, black finished.
inline constexpr int32_t kTraversalWhite = 0;
inline constexpr int32_t kTraversalGrey = 1;
inline constexpr int32_t kTraversalBlack = 2;

using VertexCallback = int32_t (*)(Graph *graph, GraphNode *node, void *user);
// from: the node whose adjacency array is being scanned; to: the other end.
using EdgeCallback = int32_t (*)(Graph *graph, GraphLink *link, GraphNode *from, GraphNode *to,
                                 void *user);

// Seven optional callbacks, in this slot order.
struct DfsVisitor {
    VertexCallback InitializeVertex;
    VertexCallback StartVertex;  // the root of each new depth-first tree
    VertexCallback DiscoverVertex;
    VertexCallback FinishVertex;
    EdgeCallback ExamineEdge;
    EdgeCallback TreeEdge;
    EdgeCallback BackEdge;
};

// Six optional callbacks, in this slot order.
struct BfsVisitor {
    VertexCallback InitializeVertex;
    VertexCallback DiscoverVertex;
    VertexCallback ExamineVertex;
    VertexCallback FinishVertex;
    EdgeCallback TreeEdge;     // the link by which a node was discovered
    EdgeCallback NonTreeEdge;  // every other link followed
};

static_assert(sizeof(DfsVisitor) == 7 * sizeof(void *), "seven callback slots");
static_assert(sizeof(BfsVisitor) == 6 * sizeof(void *), "six callback slots");

// Depth-first traversal of every node (roots in index order), colours in
// node attribute 101.  Needs marker 205 (else 0x82fff0cc, reported to the
// graph's journal).  A null visitor or graph answers 0x803fc003.
uint32_t GraphDFS_Traverse(Graph *graph, const DfsVisitor *visitor, void *user);

// Undirected depth-first traversal that uses each link at most once (link
// colours in link attribute 121): a link is reported as a back edge at most
// once, and never back along the tree link just taken.  Needs marker 206.
uint32_t GraphUDFS_Traverse(Graph *graph, const DfsVisitor *visitor, void *user);
// The same with the roots taken in the order start, start + 1, ..., n - 1,
// 0, ..., start - 1 (a start outside 0 to n - 1 answers 0x803fc003).
uint32_t GraphUDFS_TraverseFrom(Graph *graph, const DfsVisitor *visitor, int32_t start, void *user);

// Breadth-first search from one source; only nodes reachable from it are
// discovered.  The visitor may be null.  The queue (reset and used), the
// colour array (zeroed, left holding the final colours) and the predecessor
// array (entry v receives the node from which v was discovered; others are
// not written), each of node-count entries, may be given; without them the
// engine makes a queue and a colour array from env (the graph's when null)
// and frees them before returning.  Needs marker 204 (else 0x82fff0cc,
// reported to env's journal).  A source outside 0 to n - 1 answers
// 0x803fc003 and touches nothing.
uint32_t GraphBFS_Traverse(Graph *graph, const BfsVisitor *visitor, Environment *env,
                           int32_t source, Queue *queue, int32_t *colours, int32_t *predecessors,
                           void *user);

// Whether a traversal of this graph follows the adjacency entry link from
// node u: every entry on an undirected graph, only links leaving u (u is
// the tail) on a directed one.
inline bool Traversal_Follows(int32_t direction, const GraphLink *link, const GraphNode *u) {
    return direction == ZT_UNDIRECTED || link->tail == u;
}
