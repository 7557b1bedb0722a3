// Network arrays: a network as one entry per link for each per-link value
// and one entry per node for each per-node value.
#include "graph/net_arrays.h"

#include <algorithm>
#include <climits>

#include "graph/graph.h"
#include "graph/graph_mem.h"

using namespace ztg;

namespace {

// The five per-link value arrays as member pointers, in the order of the want flags in
// NetArrays_Create, so that creating, growing and freeing them are the same loop.
double *NetArrays::*const kLinkDoubles[] = {
    &NetArrays::cost, &NetArrays::weight2, &NetArrays::lower, &NetArrays::upper, &NetArrays::value};
// The two per-node value arrays, in the order of wantNodeWeight and wantNodeWeight2.
double *NetArrays::*const kNodeDoubles[] = {&NetArrays::nodeWeight, &NetArrays::nodeWeight2};

// Writes zt::kMissing over the range [from, to). Node arrays get it when they are made and on
// every growth, so a node that was never given a weight reads as missing. Link arrays are not
// filled, because each link's slot is written when the link is appended.
void fillMissing(double *a, uint64_t from, uint64_t to) {
    const double m = zt::kMissing;
    for (uint64_t i = from; i < to; ++i) a[i] = m;
}

}  // namespace

// The unnamed int32_t parameters are accepted and ignored. A zero node capacity is guessed from
// the link capacity: 1000 links give 200 nodes, and 50 links give the floor of 100. A zero link
// capacity becomes 100, which happens only after the node guess has already used it.
extern "C" NetArrays *NetArrays_Create(Environment *env, int32_t nodeCapacity,
                                       uint64_t linkCapacity, int32_t wantCost, int32_t wantWeight2,
                                       int32_t wantLower, int32_t wantUpper, int32_t wantValue,
                                       int32_t, int32_t, int32_t wantNodeWeight,
                                       int32_t wantNodeWeight2, int32_t, int32_t direction,
                                       uint32_t *status) {
    if (!envUsable(env) || nodeCapacity < 0) {
        setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    if (nodeCapacity == 0)
        nodeCapacity = static_cast<int32_t>(std::clamp<uint64_t>(linkCapacity / 5, 100, INT32_MAX));
    if (linkCapacity == 0) linkCapacity = 100;
    auto *na = static_cast<NetArrays *>(poolAlloc(env, sizeof(NetArrays), true));
    if (na == nullptr) {
        setStatus(status, ZT_E_NOMEM);
        return nullptr;
    }
    na->env = env;
    na->linkCapacity = linkCapacity;
    na->nodeCapacity = nodeCapacity;
    na->direction = direction;
    bool ok = true;
    na->tails = allocArray<int32_t>(env, linkCapacity, false);
    na->heads = allocArray<int32_t>(env, linkCapacity, false);
    ok = na->tails != nullptr && na->heads != nullptr;
    const int32_t linkWants[] = {wantCost, wantWeight2, wantLower, wantUpper, wantValue};
    // Stops at the first refused array. The arrays made before it are freed by the
    // NetArrays_Destroy call below.
    for (int k = 0; k < 5 && ok; ++k)
        if (linkWants[k] != 0) {
            na->*kLinkDoubles[k] = allocArray<double>(env, linkCapacity, false);
            ok = na->*kLinkDoubles[k] != nullptr;
        }
    const int32_t nodeWants[] = {wantNodeWeight, wantNodeWeight2};
    for (int k = 0; k < 2 && ok; ++k)
        if (nodeWants[k] != 0) {
            double *a = allocArray<double>(env, static_cast<uint64_t>(nodeCapacity), false);
            na->*kNodeDoubles[k] = a;
            ok = a != nullptr;
            if (ok) fillMissing(a, 0, static_cast<uint64_t>(nodeCapacity));
        }
    // A partly built object is released whole, so the caller gets either a complete object or
    // null.
    if (!ok) {
        NetArrays_Destroy(na);
        setStatus(status, ZT_E_NOMEM);
        return nullptr;
    }
    setStatus(status, ZT_OK);
    return na;
}

// A null object counts as success. Every array field is handed to poolFree, including extra1,
// extra2 and arrays never requested, and the struct itself is freed last.
extern "C" uint32_t NetArrays_Destroy(NetArrays *na) {
    if (na == nullptr) return ZT_OK;
    Environment *env = na->env;
    if (!envUsable(env)) return ZT_E_INVALID;
    poolFree(env, na->extra1);
    poolFree(env, na->extra2);
    poolFree(env, na->tails);
    poolFree(env, na->heads);
    for (auto f : kLinkDoubles) poolFree(env, na->*f);
    for (auto f : kNodeDoubles) poolFree(env, na->*f);
    poolFree(env, na);
    return ZT_OK;
}

// Appends at index linkCount and grows the arrays by doubling. The link and node checks are
// independent, so the link arrays may already be grown when a node check then fails.
uint32_t NetArrays_AppendLink(NetArrays *na, int32_t tail, int32_t head) {
    if (na == nullptr || !envUsable(na->env) || tail < 0 || head < 0) return ZT_E_INVALID;
    Environment *env = na->env;
    if (na->linkCount >= na->linkCapacity) {
        // Every array grows before the capacity changes: a failure part way
        // leaves some arrays larger, never smaller than the capacity says.
        if (na->linkCapacity > UINT64_MAX / 2) return ZT_E_INVALID;
        // For example, a full capacity of 100 grows to 200. The linkCount + 1 term covers a
        // capacity of zero.
        const uint64_t cap = std::max(na->linkCount + 1, 2 * na->linkCapacity);
        int32_t *t = reallocArray(env, na->tails, na->linkCapacity, cap, false);
        if (t == nullptr) return ZT_E_NOMEM;
        na->tails = t;
        int32_t *h = reallocArray(env, na->heads, na->linkCapacity, cap, false);
        if (h == nullptr) return ZT_E_NOMEM;
        na->heads = h;
        for (auto f : kLinkDoubles) {
            if (na->*f == nullptr) continue;
            double *a = reallocArray(env, na->*f, na->linkCapacity, cap, false);
            if (a == nullptr) return ZT_E_NOMEM;
            na->*f = a;
        }
        na->linkCapacity = cap;
    }
    // The node count a link implies: tail 3 and head 7 need 8 nodes. It is computed in 64 bits, so
    // INT32_MAX + 1 is caught rather than overflowing.
    const int64_t needed = static_cast<int64_t>(std::max(tail, head)) + 1;
    if (needed > INT32_MAX) return ZT_E_INVALID;
    // Node arrays also grow once the node count reaches the capacity, even when this link needs no
    // new node. The new capacity is twice the old one or the node count needed, whichever is
    // larger, capped at INT32_MAX. For example, capacity 100 with head 250 gives 251.
    if (na->nodeCount >= na->nodeCapacity || needed > na->nodeCapacity) {
        const int64_t cap = std::min<int64_t>(
            std::max<int64_t>(needed, 2 * static_cast<int64_t>(na->nodeCapacity)), INT32_MAX);
        for (auto f : kNodeDoubles) {
            if (na->*f == nullptr) continue;
            double *a = reallocArray(env, na->*f, static_cast<uint64_t>(na->nodeCapacity),
                                     static_cast<uint64_t>(cap), false);
            if (a == nullptr) return ZT_E_NOMEM;
            // Only the added slots [old capacity, cap) are set to missing, so the existing weights
            // are kept.
            fillMissing(a, static_cast<uint64_t>(na->nodeCapacity), static_cast<uint64_t>(cap));
            na->*f = a;
        }
        na->nodeCapacity = static_cast<int32_t>(cap);
    }
    na->tails[na->linkCount] = tail;
    na->heads[na->linkCount] = head;
    na->nodeCount = std::max<int32_t>(na->nodeCount, static_cast<int32_t>(needed));
    ++na->linkCount;
    return ZT_OK;
}

// Returns null with the status on a bad graph, on a link whose end ids are unreadable or negative,
// or when memory runs out.
NetArrays *NetArrays_FromGraph(const Graph *g, const GraphSpec *spec, uint32_t *status) {
    if (g == nullptr || spec == nullptr || !envUsable(spec->env) || g->linkCount < 0) {
        setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    const uint64_t m = static_cast<uint64_t>(g->linkCount);
    const int32_t n = g->nodeCount;
    uint32_t st = ZT_OK;
    NetArrays *na = NetArrays_Create(spec->env, n, m, spec->linkWeight, spec->linkWeight2,
                                     spec->linkLower, spec->linkUpper, spec->linkValue, 0, 0,
                                     spec->nodeWeight, spec->nodeWeight2, 0, spec->direction, &st);
    if (st != ZT_OK) {
        setStatus(status, st);
        return nullptr;
    }
    // The arrays are sized by the graph; a caller-built graph whose list holds
    // more links than its count (or an end beyond its nodes) grows them.
    GraphLinkIter it;
    for (bool more = GraphLinkIter_First(g, &it); more && st == ZT_OK;
         more = GraphLinkIter_Next(g, &it)) {
        const GraphLink *link = GraphLinkIter_Link(&it);
        int32_t t = -1, h = -1;
        if (GraphLink_EndIds(link, &t, &h) != ZT_OK || t < 0 || h < 0) {
            st = ZT_E_INVALID;
            break;
        }
        const uint64_t k = na->linkCount;
        // The fast path writes in place when there is room. Otherwise NetArrays_AppendLink grows
        // the arrays. Either way the link lands at index k, which was read before the append, so
        // the value arrays below use the same slot.
        if (k < na->linkCapacity && t < na->nodeCapacity && h < na->nodeCapacity) {
            na->tails[k] = t;
            na->heads[k] = h;
            ++na->linkCount;
        } else {
            st = NetArrays_AppendLink(na, t, h);
            if (st != ZT_OK) break;
        }
        if (na->cost) na->cost[k] = GraphLink_Weight(link, g);
        if (na->weight2) na->weight2[k] = GraphLink_Weight2(link, g);
        if (na->lower) na->lower[k] = GraphLink_Lower(link, g);
        if (na->upper) na->upper[k] = GraphLink_Upper(link, g);
        if (na->value) na->value[k] = GraphLink_Attr70(link, g);
    }
    if (st != ZT_OK) {
        NetArrays_Destroy(na);
        setStatus(status, st);
        return nullptr;
    }
    // The node count is the larger of the graph's count and the highest end id plus one. Weights
    // are copied only for the graph's first n nodes, so ids beyond them keep the missing value.
    na->nodeCount = std::max(na->nodeCount, n);
    for (int32_t i = 0; i < n && g->nodes != nullptr; ++i) {
        const GraphNode *node = g->nodes[i];
        if (na->nodeWeight) na->nodeWeight[i] = GraphNode_Weight(node, g);
        if (na->nodeWeight2) na->nodeWeight2[i] = GraphNode_Weight2(node, g);
    }
    setStatus(status, ZT_OK);
    return na;
}

// Replaces nodeWeight with a fresh array of nodeCount entries, every one set to value. The old
// array is freed only after the new one exists, so a refusal leaves the object unchanged.
uint32_t NetArrays_FillNodeWeight(NetArrays *na, double value) {
    if (na == nullptr || !envUsable(na->env)) return ZT_E_INVALID;
    const uint64_t n = static_cast<uint64_t>(std::max(na->nodeCount, 0));
    double *a = allocArray<double>(na->env, n, false);
    if (a == nullptr) return ZT_E_NOMEM;
    for (uint64_t i = 0; i < n; ++i) a[i] = value;
    poolFree(na->env, na->nodeWeight);
    na->nodeWeight = a;
    // The other per-node array holds at least the node count too, so the
    // smaller capacity stays true of it.
    na->nodeCapacity = na->nodeCount;
    return ZT_OK;
}

// Returns the first non-zero verdict of checkValue over the link costs in link order. Returns 0
// when there is no cost array or when every cost passes.
int32_t NetArrays_CheckCosts(const NetArrays *na, double limit) {
    if (na == nullptr || na->cost == nullptr) return 0;
    for (uint64_t k = 0; k < na->linkCount; ++k) {
        const int32_t verdict = checkValue(na->cost[k], limit);
        if (verdict != 0) return verdict;
    }
    return 0;
}
