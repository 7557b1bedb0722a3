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
// of entries at an address that follows from i.  The capacities run through
// the sequence above as ever; while the next one fits the slot, the array
// grows in place, without a copy or a call to the host, and an insertion
// can ask for the array before it has read the node.  A node that outgrows
// its slot moves to an array of its own, as any other node's.
inline int64_t adjacencySlotEntries(const Graph *g) {
    return static_cast<int64_t>(g->nodePool->sideBytes / sizeof(GraphLink *));
}
// Node `index`'s slot, null when it has none.
inline GraphLink **adjacencySlotAt(const Graph *g, int64_t index) {
    const MemPool *pool = g->nodePool;
    if (pool == nullptr || pool->side == nullptr || g->bulk != 0 || index < 0 ||
        index >= g->nodeBlockCount || static_cast<uint64_t>(index) >= pool->sideItems)
        return nullptr;
    return reinterpret_cast<GraphLink **>(pool->side + static_cast<uint64_t>(index) * pool->sideBytes);
}
inline GraphLink **adjacencySlot(const Graph *g, const GraphNode *node) {
    if (g->nodeBlock == nullptr) return nullptr;
    const uint64_t offset = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(node) -
                                                  reinterpret_cast<uintptr_t>(g->nodeBlock));
    if (offset % sizeof(GraphNode) != 0 ||
        offset / sizeof(GraphNode) >= static_cast<uint64_t>(g->nodeBlockCount))
        return nullptr;
    return adjacencySlotAt(g, static_cast<int64_t>(offset / sizeof(GraphNode)));
}
// Whether an adjacency array lies in the slots (the pool frees them, not the store).
inline bool inAdjacencySlots(const Graph *g, GraphLink *const *adjacency) {
    const MemPool *pool = g->nodePool;
    if (pool == nullptr || pool->side == nullptr || adjacency == nullptr) return false;
    const auto at = reinterpret_cast<uintptr_t>(adjacency);
    const auto from = reinterpret_cast<uintptr_t>(pool->side);
    return at >= from && at - from < pool->sideItems * pool->sideBytes;
}
// Gives the node an adjacency array of cap entries (cap above its
// capacity), its entries kept: in its slot while they fit, else in an array
// of the store's.  ZT_E_NOMEM, the node as it was, when room runs out.
uint32_t growAdjacency(Graph *g, GraphNode *node, int64_t cap);

// The message of a link the store could not add.
inline void reportLink(const Graph *g, int32_t tail, int32_t head) {
    zt::report<0x82fff0cdu>(g->env, ZT_SEV_ERROR, tail, head);
}

}  // namespace ztg
