// A compact copy of a graph's adjacency, for the solves that sweep the
// links of many nodes and look at little of each: node u's entries are
// first[u] to first[u + 1] - 1, in u's adjacency order, each with the index
// of the other end (to) and, as a solve asks for them, a payload: the
// link's creation index, one or two lengths, the link itself.  A search
// that jumps from node to node then finds a node's entries side by side
// instead of behind two pointers each.
//
// Which entries are kept (direction, self-loops, repeated ends, faulty
// entries) is a rule of the copy, fixed at compile time; a node whose
// degree its adjacency array cannot hold is refused whatever the rules; the link pointers
// are written by the copy, every other payload by the solve's own entry
// hook, which sees every entry met, kept or not.
#pragma once

#include <algorithm>
#include <cstdint>

#include "graph/graph.h"
#include "graph/graph_mem.h"

namespace ztg {

// The entries a copy keeps of a node's adjacency array.
enum class AdjacencyFollow : uint8_t {
    Every,       // every entry
    Leaving,     // the links whose tail is the node (self-loops included)
    AsDirected,  // Every on an undirected graph, Leaving on a directed one
};

struct AdjacencyRules {
    AdjacencyFollow follow = AdjacencyFollow::AsDirected;
    bool dropLoops = false;    // leave self-loops out
    bool dropRepeats = false;  // leave out an entry to the end of the entry kept before it
    // A missing node array or node: no entries, else refused.
    bool skipMissingNodes = false;
    // A null entry, a kept entry whose end is missing or outside the graph:
    // left out, else refused.
    bool skipFaultyEntries = false;
    bool readsRecords = false;  // the entry hook reads the links' records (fetched ahead)
};

// The payload arrays a copy holds beside first and to.
enum AdjacencyPayload : uint32_t {
    kAdjacencyLinkIndex = 1u,  // int64 per entry
    kAdjacencyLength = 2u,     // double per entry
    kAdjacencyLength2 = 4u,    // double per entry
    kAdjacencyLink = 8u,       // GraphLink * per entry, written by the copy
};

struct AdjacencyCopy {
    Environment *env = nullptr;  // of every array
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

// One adjacency entry as the copy hands it to the entry hook.
struct AdjacencyEntry {
    const GraphLink *link;
    int64_t at;     // its place in the copy when kept; the next entry takes it otherwise
    int32_t from;   // the node whose adjacency holds it
    int32_t slot;   // its place in that node's adjacency array
    int32_t other;  // the other end's index (unchecked when the entry is not kept)
    bool fromTail;  // the node is the link's tail
    bool kept;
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

// What an entry hook answers: flags of its own, which the fill gathers over
// every entry, and the one that refuses the copy.
inline constexpr uint32_t kAdjacencyRefuse = 0x80000000u;

// What a fill found: its status, the flags its hook answered for some
// entry, and how many entries it met at their link's tail.
struct AdjacencyFilled {
    uint32_t status = ZT_OK;
    uint32_t flags = 0;
    int64_t atTail = 0;
};

// An entry hook that writes nothing.
struct AdjacencyNoHook {
    uint32_t operator()(AdjacencyCopy &, const AdjacencyEntry &) const { return 0; }
};

namespace adjacency_detail {

// Fetches what the copy of node i will read, in stages: its adjacency
// array (stage 0), its links (stage 1), their records (stage 2).
inline void fetchAhead(GraphNode *const *nodes, int32_t n, int32_t i, int stage) {
    if (i >= n || nodes[i] == nullptr) return;
    const GraphNode *u = nodes[i];
    GraphLink *const *adjacency = u->adjacency;
    if (stage == 0) {
        __builtin_prefetch(adjacency);
        return;
    }
    for (int32_t j = 0, d = std::max(GraphNode_Entries(u), 0); j < d; ++j) {
        const GraphLink *link = adjacency[j];
        if (stage == 1) __builtin_prefetch(link);
        else if (link != nullptr) __builtin_prefetch(link->record);
    }
}

template <AdjacencyRules kRules, typename Hook>
AdjacencyFilled fill(const Graph *g, AdjacencyCopy *a, uint32_t payload, Hook &hook) {
    constexpr bool kEvery = kRules.follow == AdjacencyFollow::Every;
    const int32_t n = std::max(g->nodeCount, 0);
    GraphNode *const *nodes = g->nodes;
    if (n > 0 && nodes == nullptr && !kRules.skipMissingNodes) return {ZT_E_INVALID};
    if (a->first == nullptr || a->firstRoom < int64_t{n} + 1) return {ZT_E_INVALID};
    a->nodeCount = n;
    int64_t *first = a->first;
    if (nodes == nullptr) {
        std::fill(first, first + n + 1, int64_t{0});
        return {};
    }
    const bool withLinks = (payload & kAdjacencyLink) != 0;
    const GraphNodeBlock block(g);
    // The hook's flags and the count at the tails stay in registers: a
    // figure kept in memory from entry to entry would make every entry wait
    // on the loads of the one before.
    int64_t at = 0, atTail = 0;
    uint32_t flags = 0;
    // A node's adjacency array, its links and their records are each a miss
    // of their own: they are asked for sixteen, eight and four nodes ahead,
    // so that the copy waits on none of them.
    for (int32_t i = 0; i < n; ++i) {
        first[i] = at;
        fetchAhead(nodes, n, i + 16, 0);
        fetchAhead(nodes, n, i + 8, 1);
        if constexpr (kRules.readsRecords) fetchAhead(nodes, n, i + 4, 2);
        const GraphNode *u = nodes[i];
        if (u == nullptr) [[unlikely]] {
            if constexpr (kRules.skipMissingNodes) continue;
            return {ZT_E_INVALID};
        }
        const int32_t degree = GraphNode_Entries(u);
        if (degree < 0) [[unlikely]]
            return {ZT_E_INVALID};
        if (at + degree > a->capacity &&
            !AdjacencyCopy_Reserve(a, n, std::max(2 * a->capacity, at + degree), payload))
            return {ZT_E_NOMEM};
        int32_t *to = a->to;
        GraphLink *const *adjacency = u->adjacency;
        // A kept entry whose end is missing or outside the graph, found
        // without a branch and refused once the node is done.
        bool faults = false;
        for (int32_t k = 0; k < degree; ++k) {
            const GraphLink *link = adjacency[k];
            if (link == nullptr) [[unlikely]] {
                if constexpr (kRules.skipFaultyEntries) continue;
                return {ZT_E_INVALID};
            }
            const auto tail = reinterpret_cast<uintptr_t>(link->tail);
            const auto head = reinterpret_cast<uintptr_t>(link->head);
            const bool fromTail = tail == reinterpret_cast<uintptr_t>(u);
            // The other end, chosen by a mask rather than a branch: in a
            // directed graph's adjacency the links into a node lie beside
            // those out of it in no order a branch could foresee, so every
            // entry is read and written the same way and only a kept one
            // moves the end of the copy on.
            const uintptr_t mask = uintptr_t{0} - static_cast<uintptr_t>(fromTail);
            const auto *v = reinterpret_cast<const GraphNode *>(tail ^ ((tail ^ head) & mask));
            bool kept = kEvery || fromTail;
            const int32_t vi = block.indexOf(v);
            const bool outside = static_cast<uint32_t>(vi) >= static_cast<uint32_t>(n);
            if constexpr (kRules.skipFaultyEntries) kept = kept && !outside;
            else faults |= kept && outside;
            if constexpr (kRules.dropLoops) kept = kept && v != u;
            if constexpr (kRules.dropRepeats) kept = kept && (at == first[i] || to[at - 1] != vi);
            to[at] = vi;
            if (withLinks) a->link[at] = const_cast<GraphLink *>(link);
            flags |= hook(*a, AdjacencyEntry{link, at, i, k, vi, fromTail, kept});
            atTail += fromTail ? 1 : 0;
            at += kept ? 1 : 0;
        }
        if ((faults || (flags & kAdjacencyRefuse) != 0)) [[unlikely]]
            return {ZT_E_INVALID};
    }
    first[n] = at;
    return {ZT_OK, flags, atTail};
}

}  // namespace adjacency_detail

// Fills the copy from the graph's adjacency arrays, node after node, by the
// rules, growing to and the payloads of the mask as needed; the copy must
// have room for the node count's first entries (AdjacencyCopy_Reserve).
// The hook is called for every entry met but a null one as
//   uint32_t hook(AdjacencyCopy &copy, const AdjacencyEntry &entry)
// and writes the payloads it keeps at entry.at, reading the arrays from the
// copy (they may move as the copy grows); it answers flags of its own
// (gathered in the answer's flags), kAdjacencyRefuse to refuse the copy
// once the node's entries are done.  A hook keeps no figure of its own from
// entry to entry: what it finds goes into its flags.  The status is 0,
// 0x803fc002 (room refused) or 0x803fc003 (a fault under the rules that
// refuse them, a refusal of the hook); the copy's contents are undefined
// unless it is 0.
template <AdjacencyRules kRules, typename Hook = AdjacencyNoHook>
AdjacencyFilled AdjacencyCopy_Fill(const Graph *g, AdjacencyCopy *copy, uint32_t payload,
                                   Hook &&hook = Hook{}) {
    if (g == nullptr || copy == nullptr) return {ZT_E_INVALID};
    if constexpr (kRules.follow == AdjacencyFollow::AsDirected) {
        constexpr auto following = [](AdjacencyFollow follow) {
            AdjacencyRules r = kRules;
            r.follow = follow;
            return r;
        };
        if (Graph_Direction(g) == ZT_UNDIRECTED)
            return adjacency_detail::fill<following(AdjacencyFollow::Every)>(g, copy, payload,
                                                                             hook);
        return adjacency_detail::fill<following(AdjacencyFollow::Leaving)>(g, copy, payload, hook);
    } else {
        return adjacency_detail::fill<kRules>(g, copy, payload, hook);
    }
}

}  // namespace ztg
