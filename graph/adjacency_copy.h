// A compact copy of a graph's adjacency, for the solves that sweep the
// links of many nodes and look at little of each: node u's entries are
// first[u] to first[u + 1] - 1, in u's adjacency order, each with the index
// of the other end (to) and, as a solve asks for them, a payload: the
// link's creation index, one or two lengths, the link itself.  A search
// that jumps from node to node then finds a node's entries side by side
// instead of behind two pointers each.
//
// Which entries are kept (direction, self-loops, repeated ends, faulty
// entries) is a rule of the copy, fixed at compile time; what a payload
// holds is written by the solve's own entry hook, which sees every entry
// met, kept or not.
#pragma once

#include <algorithm>
#include <cstdint>

#include "graph/graph.h"
#include "graph/graph_mem.h"

namespace ztg {

struct AdjacencyRules {
    bool fromTailOnly = false;  // keep only the links that leave the node (directed graphs)
    bool dropLoops = false;     // leave self-loops out
    bool dropRepeats = false;   // leave out an entry whose end is that of the entry kept before it
    bool skipFaults = false;    // leave out a null link or an end outside the graph, else refuse
    bool readsRecords = false;  // the entry hook reads the links' records (fetched ahead)
};

// The payload arrays a copy holds beside first and to.
enum AdjacencyPayload : uint32_t {
    kAdjacencyLinkIndex = 1u,  // int64 per entry
    kAdjacencyLength = 2u,     // double per entry
    kAdjacencyLength2 = 4u,    // double per entry
    kAdjacencyLink = 8u,       // GraphLink * per entry
};

struct AdjacencyCopy {
    Environment *env = nullptr;
    int32_t nodeCount = 0;
    int64_t *first = nullptr;  // firstRoom entries, nodeCount + 1 in use
    int32_t *to = nullptr;     // capacity entries, as every payload array
    int64_t *linkIndex = nullptr;
    double *length = nullptr;
    double *length2 = nullptr;
    GraphLink **link = nullptr;
    int64_t capacity = 0;
    int64_t firstRoom = 0;
};

// Frees every array and clears the copy but for its environment.
void AdjacencyCopy_Free(AdjacencyCopy *copy);
// Bytes the arrays hold.
uint64_t AdjacencyCopy_Bytes(const AdjacencyCopy *copy);
// Room for nodes + 1 first entries and for entries entries of to and of the
// payloads asked for, in the copy's environment (advised to huge pages);
// payload arrays not asked for are freed, arrays with room enough are kept
// with their contents.  False when an allocation is refused.
bool AdjacencyCopy_Reserve(AdjacencyCopy *copy, int32_t nodes, int64_t entries, uint32_t payload);

// Fills the copy from the graph's adjacency arrays, node after node,
// growing to and the payloads of the mask as needed; the copy must have
// room for the node count's first entries (AdjacencyCopy_Reserve).  The
// hook is called for every entry met, as
//   bool hook(const AdjacencyCopy &copy, int64_t at, const GraphLink *link, int32_t slot,
//             bool fromTail, bool kept)
// with at the place the entry takes when kept (the next entry overwrites it
// otherwise; the copy's arrays have room for it), slot its place in the
// node's adjacency array; an answer of false refuses the copy.  The hook
// reads the payload arrays from the copy: they may move as the copy grows.  A node's adjacency array, its links and their
// records are each a miss of their own: they are fetched sixteen, eight and
// four nodes ahead, so that the copy waits on none of them.  Answers 0,
// 0x803fc002 (room refused) or 0x803fc003 (a missing node, a faulty entry
// under the rule that refuses them, a refusal of the hook).
template <AdjacencyRules kRules, typename Hook>
uint32_t AdjacencyCopy_Fill(const Graph *g, AdjacencyCopy *a, uint32_t payload, Hook &&hook) {
    const int32_t n = std::max(g->nodeCount, 0);
    GraphNode *const *nodes = g->nodes;
    if (n > 0 && nodes == nullptr) return ZT_E_INVALID;
    if (a->first == nullptr || a->firstRoom < int64_t{n} + 1) return ZT_E_INVALID;
    a->nodeCount = n;
    auto ahead = [&](int32_t i, int stage) {
        if (i >= n || nodes[i] == nullptr) return;
        const GraphNode *u = nodes[i];
        GraphLink *const *adjacency = u->adjacency;
        if (stage == 0) {
            __builtin_prefetch(adjacency);
            return;
        }
        for (int32_t j = 0, d = u->degree; j < d; ++j) {
            const GraphLink *link = adjacency[j];
            if (stage == 1) __builtin_prefetch(link);
            else if (link != nullptr)
                __builtin_prefetch(link->record);
        }
    };
    int64_t *first = a->first;
    int64_t at = 0;
    for (int32_t i = 0; i < n; ++i) {
        const GraphNode *u = nodes[i];
        if (u == nullptr) return ZT_E_INVALID;
        first[i] = at;
        ahead(i + 16, 0);
        ahead(i + 8, 1);
        if constexpr (kRules.readsRecords) ahead(i + 4, 2);
        const int32_t degree = std::max(u->degree, 0);
        if (at + degree > a->capacity &&
            !AdjacencyCopy_Reserve(a, n, std::max(2 * a->capacity, at + degree), payload))
            return ZT_E_NOMEM;
        int32_t *to = a->to;
        GraphLink *const *adjacency = u->adjacency;
        for (int32_t k = 0; k < degree; ++k) {
            const GraphLink *link = adjacency[k];
            if (link == nullptr) [[unlikely]] {
                if constexpr (kRules.skipFaults) continue;
                return ZT_E_INVALID;
            }
            const auto tail = reinterpret_cast<uintptr_t>(link->tail);
            const auto head = reinterpret_cast<uintptr_t>(link->head);
            const bool fromTail = tail == reinterpret_cast<uintptr_t>(u);
            // The other end, chosen by a mask rather than a branch: in a
            // directed graph's adjacency the links into a node lie beside
            // those out of it in no order a branch could foresee.
            const uintptr_t mask = uintptr_t{0} - static_cast<uintptr_t>(fromTail);
            const auto *v = reinterpret_cast<const GraphNode *>(tail ^ ((tail ^ head) & mask));
            const int32_t vi = v != nullptr ? Graph_NodeIndex(g, v) : -1;
            if (static_cast<uint32_t>(vi) >= static_cast<uint32_t>(n)) [[unlikely]] {
                if constexpr (kRules.skipFaults) continue;
                return ZT_E_INVALID;
            }
            bool kept = !kRules.fromTailOnly || fromTail;
            if constexpr (kRules.dropLoops) kept = kept && v != u;
            if constexpr (kRules.dropRepeats) kept = kept && (at == first[i] || to[at - 1] != vi);
            to[at] = vi;
            if (!hook(*a, at, link, k, fromTail, kept)) [[unlikely]]
                return ZT_E_INVALID;
            at += kept ? 1 : 0;
        }
    }
    first[n] = at;
    return ZT_OK;
}

}  // namespace ztg
