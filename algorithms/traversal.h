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

#include "graph/adjacency_copy.h"
#include "graph/containers.h"
#include "graph/graph_mem.h"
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
uint32_t GraphDFS_Traverse(Graph *graph, const DfsVisitor *visitor, void *user) noexcept;

// Undirected depth-first traversal that uses each link at most once (link
// colours in link attribute 121): a link is reported as a back edge at most
// once, and never back along the tree link just taken.  Needs marker 206.
uint32_t GraphUDFS_Traverse(Graph *graph, const DfsVisitor *visitor, void *user) noexcept;
// The same with the roots taken in the order start, start + 1, ..., n - 1,
// 0, ..., start - 1 (a start outside 0 to n - 1 answers 0x803fc003).
uint32_t GraphUDFS_TraverseFrom(Graph *graph, const DfsVisitor *visitor, int32_t start,
                                void *user) noexcept;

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
                           void *user) noexcept;

// Whether a traversal of this graph follows the adjacency entry link from
// node u: every entry on an undirected graph, only links leaving u (u is
// the tail) on a directed one.
inline bool Traversal_Follows(int32_t direction, const GraphLink *link, const GraphNode *u) {
    return direction == ZT_UNDIRECTED || link->tail == u;
}

// ---- the compact depth-first walk ------------------------------------------------
//
// The solves that walk a whole graph depth-first and look at nothing but the
// nodes' indices (and the links' creation indices) copy the entries the
// directed engine follows into a compact array first, in one sequential pass
// that fetches the scattered links well ahead of their use, and then walk
// the copy: a walk that jumps from node to node finds each node's entries
// side by side in 4 bytes apiece instead of behind two pointers.

// The copy (graph/adjacency_copy.h): node i's entries are first[i] to
// first[i + 1] - 1, to holds the other end's index of each, linkIndex
// (when asked for) the link's creation index (link attribute 120;
// self-loops keep whatever they hold).
struct CompactAdjacency : ztg::AdjacencyCopy {
    uint8_t *colour = nullptr;  // the walk's node colours, white at the start
    bool undirected = false;    // made by the undirected engine's rules

    CompactAdjacency() = default;
    CompactAdjacency(const CompactAdjacency &) = delete;
    CompactAdjacency &operator=(const CompactAdjacency &) = delete;
    ~CompactAdjacency() {
        ztg::poolFree(env, colour);
        ztg::AdjacencyCopy_Free(this);
    }
};

// Whose rules a copy follows.
enum class CompactRules : int32_t {
    Directed,             // GraphDFS_Traverse's: marker 205, the entries it follows
    DirectedWithIndices,  // the same, with the links' creation indices
    Undirected,           // GraphUDFS_Traverse's: marker 206, link colours, every entry
};

// Makes the copy from the graph's environment, refusing what the engine of
// the rules refuses: without its marker 0x82fff0cc (reported to the graph's
// journal, as the engine reports it), an unregistered colour, a missing
// node, node record or entry, a link without a record (undirected) and an
// end outside the graph 0x803fc003.  With creation indices, every link but
// a self-loop must have one below the link count (else 0x803fc003).
// Answers 0 or the status; a graph of no nodes makes an empty copy.
uint32_t CompactAdjacency_Make(Graph *graph, CompactRules rules,
                               CompactAdjacency *adjacency) noexcept;

// Writes the walk's node colours into the graph's node attribute 101, as
// the engines leave them, however the walk ended (for a copy that was made);
// on an undirected copy every link's colour (attribute 121) too: 2 once
// every node is finished, else 0.
void CompactAdjacency_PublishColours(Graph *graph, const CompactAdjacency &adjacency) noexcept;

// The depth-first walk of GraphDFS_Traverse on the copy: roots in index
// order, the same events in the same order, by entry e of the copy instead
// of the link.  On an undirected copy the start, discover, tree and finish
// events are those of GraphUDFS_Traverse too (back reports every grey end).  The events are members of walker answering 0 to go on, any
// other value to end the walk at once with it:
//   start(r), discover(v), tree(u, v, e), back(u, v, e), finish(v);
// and prefetch(e, v), called for every entry e of a node and its end v when
// the node's scan begins, fetches what the walker will read of them.
// Its stack of node-count frames comes from the copy's environment
// (0x803fc002 when it cannot be made).
template <typename Walker>
uint32_t CompactAdjacency_Walk(CompactAdjacency &a, Walker &walker) {
    struct Frame {
        int64_t next;
        int32_t node;
    };
    const int32_t n = a.nodeCount;
    if (n == 0) return ZT_OK;
    Frame *stack = ztg::allocLargeArray<Frame>(a.env, static_cast<uint64_t>(n), false);
    if (stack == nullptr) return ZT_E_NOMEM;
    const int64_t *first = a.first;
    const int32_t *to = a.to;
    uint8_t *colour = a.colour;
    uint32_t status = ZT_OK;
    for (int32_t r = 0; r < n && status == ZT_OK; ++r) {
        if (colour[r] != kTraversalWhite) continue;
        if ((status = walker.start(r)) != ZT_OK) break;
        colour[r] = kTraversalGrey;
        if ((status = walker.discover(r)) != ZT_OK) break;
        int32_t top = 0;
        stack[0] = Frame{first[r], r};
        while (top >= 0) {
            Frame &f = stack[top];
            const int32_t u = f.node;
            const int64_t end = first[u + 1];
            int64_t e = f.next;
            if (e == first[u]) {
                // The ends' entries and the walker's own records of them
                // are read while the scan goes on.
                for (int64_t k = e; k < end; ++k) {
                    __builtin_prefetch(&first[to[k]]);
                    walker.prefetch(k, to[k]);
                }
            }
            int32_t v = -1;
            for (; e < end; ++e) {
                const int32_t w = to[e];
                const uint8_t c = colour[w];
                if (c == kTraversalWhite) {
                    v = w;
                    break;
                }
                if (c == kTraversalGrey && (status = walker.back(u, w, e)) != ZT_OK) break;
            }
            if (status != ZT_OK) break;
            if (v >= 0) {
                f.next = e + 1;
                if ((status = walker.tree(u, v, e)) != ZT_OK) break;
                colour[v] = kTraversalGrey;
                if ((status = walker.discover(v)) != ZT_OK) break;
                const int64_t at = first[v];
                __builtin_prefetch(&to[at]);
                stack[++top] = Frame{at, v};
                continue;
            }
            --top;
            colour[u] = kTraversalBlack;
            if ((status = walker.finish(u)) != ZT_OK) break;
        }
    }
    ztg::poolFree(a.env, stack);
    return status;
}
