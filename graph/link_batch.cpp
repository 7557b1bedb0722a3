// Many links at once: the graph store's batch append.
//
// A batch leaves the graph that Graph_AddLink adding its links one after the
// other leaves, but every adjacency array grows once and is written once
// instead of taking one sorted insertion per link.  The new entries are put
// in order by one counting sort on the other end: walking its buckets in
// ascending order, and every bucket from its newest link back, hands each
// node its new entries ascending by the other end and newest first among
// equal ends, the order that one insertion after another leaves.  Each
// node's old entries wait at the back of its array meanwhile and are merged
// in as the new ones come, a new entry before the old ones of its end.
#include <algorithm>
#include <climits>
#include <cstring>

#include "graph/graph.h"
#include "graph/graph_mem.h"
#include "graph/store_rules.h"

using namespace ztg;

namespace {

inline int32_t tailOf(uint64_t ends) { return static_cast<int32_t>(ends >> 32); }
inline int32_t headOf(uint64_t ends) { return static_cast<int32_t>(ends & 0xFFFFFFFFu); }

// Entry k of node x's adjacency, by the index of its other end.
inline int32_t keyAt(const GraphNode *x, int32_t k) {
    return GraphLink_OtherEnd(x->adjacency[k], x)->index;
}

// One adjacency entry to come: the link and the node that lists it.
struct Entry {
    GraphLink *link;
    int32_t node;
    int32_t reserved;
};

// Per node while the batch is written: its old entries from the first new
// end on wait from `old` to `end` - 1 of its array, the next of them having
// other end `nextKey`.
struct Pending {
    int32_t old;
    int32_t end;
    int32_t nextKey;
    int32_t first;  // the least other end of the node's new entries
};

// The batch's adjacency entries bucketed by their other end, a counting
// sort: bucket b holds items from begin[b] to fill[b] - 1, in creation order.
struct Buckets {
    const Environment *env;
    int64_t *begin = nullptr;  // n + 1 entries
    int64_t *fill = nullptr;   // n entries
    int64_t total = 0;

    ~Buckets() {
        poolFree(env, begin);
        poolFree(env, fill);
    }

    bool count(const uint64_t *ends, int64_t count, int32_t n, bool atHeads) {
        begin = allocArray<int64_t>(env, static_cast<uint64_t>(n) + 1, true);
        fill = allocArray<int64_t>(env, static_cast<uint64_t>(n), false);
        if (begin == nullptr || fill == nullptr) return false;
        for (int64_t k = 0; k < count; ++k) {
            const int32_t tail = tailOf(ends[k]), head = headOf(ends[k]);
            ++begin[head + 1];
            if (atHeads && tail != head) ++begin[tail + 1];
        }
        for (int32_t b = 0; b < n; ++b) begin[b + 1] += begin[b];
        total = begin[n];
        return true;
    }

    // Puts value(k, node) of the first `made` links of the batch into items,
    // with node the one that lists link k under the bucket's end.
    template <typename T, typename V>
    void put(T *items, const uint64_t *ends, int64_t made, int32_t n, bool atHeads, V value) {
        std::memcpy(fill, begin, sizeof(int64_t) * static_cast<uint64_t>(n));
        for (int64_t k = 0; k < made; ++k) {
            const int32_t tail = tailOf(ends[k]), head = headOf(ends[k]);
            items[fill[head]++] = value(k, tail);
            if (atHeads && tail != head) items[fill[tail]++] = value(k, head);
        }
    }

    // Calls f(item, end) for every item, the buckets in ascending order of
    // their end and each one from its newest link back.
    template <typename T, typename F>
    void walk(const T *items, int32_t n, F &&f) const {
        for (int32_t b = 0; b < n; ++b)
            for (int64_t i = fill[b] - 1; i >= begin[b]; --i) f(items[i], b);
    }
};

// ZT_E_INVALID when a node gets two entries under the same end: a link of
// the batch that exists by its turn (listed at both ends, a link's reverse
// counts).  ZT_E_NOMEM without room to look.
uint32_t findRepeats(Buckets &buckets, const uint64_t *ends, int64_t count, int32_t n,
                     bool atHeads) {
    const Environment *env = buckets.env;
    int32_t *items = allocArray<int32_t>(env, static_cast<uint64_t>(buckets.total), false);
    int32_t *last = allocArray<int32_t>(env, static_cast<uint64_t>(n), false);
    uint32_t st = items == nullptr || last == nullptr ? ZT_E_NOMEM : ZT_OK;
    if (st == ZT_OK) {
        std::fill(last, last + n, -1);
        buckets.put(items, ends, count, n, atHeads, [](int64_t, int32_t node) { return node; });
        buckets.walk(items, n, [&](int32_t node, int32_t end) {
            if (last[node] == end) st = ZT_E_INVALID;
            last[node] = end;
        });
    }
    poolFree(env, items);
    poolFree(env, last);
    return st;
}

}  // namespace

uint32_t Graph_AppendLinks(Graph *g, const uint64_t *ends, int64_t count) {
    if (g == nullptr || !envUsable(g->env) || count < 0 || (count > 0 && ends == nullptr))
        return ZT_E_INVALID;
    if (count == 0) return ZT_OK;
    // Only the plain form: links in an array, the store's own pools.
    if (g->bulk != 0 || g->links == nullptr || g->nodes == nullptr || g->linkPool == nullptr ||
        count > static_cast<int64_t>(UINT32_MAX) || count > INT64_MAX - g->linkCount)
        return ZT_E_INVALID;
    const GraphSpec *spec = g->spec;
    const bool rejectSelf = spec == nullptr || spec->rejectSelfLoops != 0;
    const bool allowParallel = spec != nullptr && spec->allowParallel != 0;
    const bool atHeads = g->direction != ZT_DIRECTED_AT_TAIL;
    const int32_t n = g->nodeCount;

    // Every link must be one that Graph_AddLink would add.
    for (int64_t k = 0; k < count; ++k) {
        const int32_t tail = tailOf(ends[k]), head = headOf(ends[k]);
        if (tail < 0 || head < 0 || tail >= n || head >= n) return ZT_E_INVALID;
        if (tail == head && rejectSelf) return ZT_E_INVALID;
        if (Graph_GetNode(g, tail) == nullptr || Graph_GetNode(g, head) == nullptr)
            return ZT_E_INVALID;
        if (!allowParallel) {
            uint32_t found = ZT_OK;
            if (Graph_FindLink(g, tail, head, &found) != nullptr) return ZT_E_INVALID;
        }
    }
    const auto refuse = [&] {
        reportLink(g, tailOf(ends[0]), headOf(ends[0]));
        return ZT_E_NOMEM;
    };
    // Per node: its degree with the batch, later its old entries.  A batch
    // that hands every node its new entries in ascending order of their
    // other end (one sorted by its ends) needs no bucketing.
    Pending *pending = allocArray<Pending>(g->env, static_cast<uint64_t>(n), false);
    if (pending == nullptr) return refuse();
    for (int32_t i = 0; i < n; ++i)
        pending[i] = Pending{0, Graph_GetNode(g, i)->degree, -1, INT32_MAX};
    bool ascending = true;
    const auto countEntry = [&](int32_t node, int32_t end) {
        Pending &p = pending[node];
        ++p.end;
        ascending = ascending && p.nextKey < end;
        p.nextKey = end;
        p.first = std::min(p.first, end);
    };
    for (int64_t k = 0; k < count; ++k) {
        const int32_t tail = tailOf(ends[k]), head = headOf(ends[k]);
        countEntry(tail, head);
        if (atHeads && tail != head) countEntry(head, tail);
    }
    Buckets buckets{g->env};
    Entry *items = nullptr;
    const auto release = [&] {
        poolFree(g->env, pending);
        poolFree(g->env, items);
    };
    if (!ascending) {
        uint32_t st = buckets.count(ends, count, n, atHeads) ? ZT_OK : ZT_E_NOMEM;
        if (st == ZT_OK && !allowParallel) st = findRepeats(buckets, ends, count, n, atHeads);
        if (st == ZT_OK) {
            items = allocArray<Entry>(g->env, static_cast<uint64_t>(buckets.total), false);
            if (items == nullptr) st = ZT_E_NOMEM;
        }
        if (st != ZT_OK) {
            release();
            return st == ZT_E_NOMEM ? refuse() : st;
        }
    }

    // Room first, everywhere: a failure here leaves every link and adjacency
    // as it was (only capacities may have grown).
    uint32_t st = reserveLinks(g, g->linkCount + count);
    for (int32_t i = 0; i < n && st == ZT_OK; ++i) {
        GraphNode *x = Graph_GetNode(g, i);
        if (pending[i].end != x->degree) st = reserveAdjacency(g, x, pending[i].end);
    }
    if (st != ZT_OK) {
        release();
        return refuse();
    }

    // The links, in order and placed as Graph_AddLink places them; a
    // failure keeps the ones made before it, as a failing Graph_AddLink would.
    const int64_t before = g->linkCount;
    int64_t made = 0;
    for (; made < count; ++made) {
        const int32_t tail = tailOf(ends[made]), head = headOf(ends[made]);
        GraphLink *link = takeLink(g, tail, placeNearTail(g, tail));
        if (link == nullptr) {
            reportLink(g, tail, head);
            st = ZT_E_NOMEM;
            break;
        }
        // The links are in an array with room for them: entering cannot fail.
        enterLink(g, link, Graph_GetNode(g, tail), Graph_GetNode(g, head));
    }

    // The entries of the links made.  Each node's old entries from its
    // first new end on move to the back of its array, and the array is
    // written again from there, the new entries in the order they come (the
    // buckets' order when not ascending), every old one as soon as a new one
    // comes with a greater end.  Nodes without new entries keep their arrays.
    for (int32_t i = 0; i < n; ++i) {
        GraphNode *x = Graph_GetNode(g, i);
        Pending &p = pending[i];
        const int32_t old = x->degree;
        p.nextKey = INT32_MAX;
        p.old = p.end;
        if (p.end == old) continue;
        int32_t keep = old;
        while (keep > 0 && keyAt(x, keep - 1) >= p.first) --keep;
        const int32_t moved = old - keep;
        p.old = p.end - moved;
        if (moved > 0) {
            std::memmove(x->adjacency + p.old, x->adjacency + keep,
                         sizeof(GraphLink *) * static_cast<uint64_t>(moved));
            p.nextKey = keyAt(x, p.old);
        }
        x->degree = keep;
    }
    // Writes the node's old entries of ends below `end`, then the link.
    const auto put = [&](int32_t node, int32_t end, GraphLink *link) {
        GraphNode *x = Graph_GetNode(g, node);
        Pending &p = pending[node];
        while (p.nextKey < end) {
            x->adjacency[x->degree++] = x->adjacency[p.old++];
            p.nextKey = p.old < p.end ? keyAt(x, p.old) : INT32_MAX;
        }
        if (link != nullptr) x->adjacency[x->degree++] = link;
    };
    GraphLink *const *madeLinks = g->links + before;
    if (ascending) {
        for (int64_t k = 0; k < made; ++k) {
            const int32_t tail = tailOf(ends[k]), head = headOf(ends[k]);
            put(tail, head, madeLinks[k]);
            if (atHeads && tail != head) put(head, tail, madeLinks[k]);
        }
    } else {
        buckets.put(items, ends, made, n, atHeads, [&](int64_t k, int32_t node) {
            return Entry{madeLinks[k], node, 0};
        });
        buckets.walk(items, n, [&](const Entry &e, int32_t end) { put(e.node, end, e.link); });
    }
    for (int32_t i = 0; i < n; ++i) put(i, INT32_MAX, nullptr);
    release();
    return st;
}
