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

// The message of a link the store could not add.
inline void reportLink(const Graph *g, int32_t tail, int32_t head) {
    zt::report<0x82fff0cdu>(g->env, ZT_SEV_ERROR, tail, head);
}

}  // namespace ztg
