// Rules of the graph store that its link insertions share: the one link at
// a time of graph_store.cpp and the batches of link_batch.cpp must leave the
// same graph.
#pragma once

#include <cstdint>

#include "base/report.h"
#include "graph/graph.h"

namespace ztg {

// Capacity sequence of adjacency arrays: 4, 8, ..., 1024, 2024, 3024, ...
inline int64_t nextAdjCapacity(int64_t c) {
    if (c <= 0) return 4;
    return 2 * c <= 2000 ? 2 * c : c + 1000;
}

// Adjacency slots.  A graph made with hints of many links per node keeps
// the first adjacency array of every node of its node pool's first block in
// the pool's side room (MemPool::side): node i's slot holds a fixed number
// of entries and is item i's side room.  The capacities run through the
// sequence above as ever; while the next one fits the slot, the array grows
// in place, without a copy or a call to the host, and an insertion can ask
// for the array before it has read the node.  A node that outgrows its slot
// moves to an array of its own, as any other node's.
inline int64_t adjacencySlotEntries(const Graph *g) {
    return static_cast<int64_t>(g->nodePool->sideBytes / sizeof(GraphLink *));
}
// Node `index`'s slot, null when it has none.  Nodes 0 to nodeBlockCount - 1
// are the first items of the node pool's first block.
inline GraphLink **adjacencySlotAt(const Graph *g, int64_t index) {
    if (g->bulk != 0 || index < 0 || index >= g->nodeBlockCount) return nullptr;
    return reinterpret_cast<GraphLink **>(
        MemPool_SideOf(g->nodePool, static_cast<uint64_t>(index)));
}
// Whether an adjacency array lies in the slots (the pool frees them, not the store).
inline bool inAdjacencySlots(const Graph *g, GraphLink *const *adjacency) {
    return MemPool_SideHolds(g->nodePool, adjacency);
}

// Room for `entries` entries in the node's adjacency array, its entries
// kept, at the capacity that one insertion after another reaches: in its
// slot while they fit, else in an array of the store's.  ZT_E_NOMEM, the
// node as it was, when room runs out.
uint32_t reserveAdjacency(Graph *g, GraphNode *node, int64_t entries);

// Room for `total` links in the creation-order array, at the capacity that
// one insertion after another reaches.  ZT_E_NOMEM, the array as it was,
// when room runs out.
uint32_t reserveLinks(Graph *g, int64_t total);

// Whether a new link from `tail` goes near its tail's share of the link
// pool: links that come in the order of their tails fill the pool from front
// to back without it.
bool placeNearTail(const Graph *g, int32_t tail);
// A new link's item (near its tail's share of the link pool when nearTail)
// and record; null, the graph as it was, when room runs out.
GraphLink *takeLink(Graph *g, int32_t tail, bool nearTail);
// Makes a link from takeLink the graph's next one: its creation index, its
// ends, its place in creation order.  ZT_E_NOMEM when a list-form graph's
// list cannot take it: the link is given back and the graph is as it was.
// The adjacency entries are the caller's.
uint32_t enterLink(Graph *g, GraphLink *link, GraphNode *tail, GraphNode *head);

// The message of a link the store could not add.
inline void reportLink(const Graph *g, int32_t tail, int32_t head) {
    zt::report<0x82fff0cdu>(g->env, ZT_SEV_ERROR, tail, head);
}

}  // namespace ztg
