// The graph store: specs, graph creation, link insertion, copies.
//
// Every node keeps its links in an adjacency array sorted by the index of
// the other end, newest first among equal ends.  Graphs built in (tail, head)
// order append at the end of each array without a search; growth goes
// through the host pool's Reallocate.
#include <algorithm>
#include <climits>
#include <cstring>

#include "base/report.h"
#include "graph/graph.h"
#include "graph/graph_mem.h"
#include "graph/store_rules.h"

using namespace ztg;

namespace {

constexpr uint32_t kStatusExisting = static_cast<uint32_t>(-1);
constexpr uint32_t kStatusSelfLoop = static_cast<uint32_t>(-5);

// The type the module gives each of its own ids, per layout; -1 for an id
// the module does not use there.
int32_t moduleType(int32_t table, int32_t id) {
    switch (table) {
    case ZT_ATTR_TABLE_GRAPH:
        return id == ZT_GATTR_DIRECTION || (id >= 201 && id <= 211) ? ZT_ATTR_INT32 : -1;
    case ZT_ATTR_TABLE_NODE:
        switch (id) {
        case ZT_NATTR_WEIGHT:
        case ZT_NATTR_WEIGHT2: return ZT_ATTR_DOUBLE;
        case ZT_NATTR_VALUE8: return ZT_ATTR_VALUE8;
        case ZT_NATTR_VALUE32:
        case ZT_NATTR_COLOUR: return ZT_ATTR_INT32;
        default: return -1;
        }
    case ZT_ATTR_TABLE_LINK:
        switch (id) {
        case ZT_LATTR_WEIGHT:
        case ZT_LATTR_WEIGHT2:
        case ZT_LATTR_LOWER:
        case ZT_LATTR_UPPER:
        case ZT_LATTR_VALUE: return ZT_ATTR_DOUBLE;
        case ZT_LATTR_VALUE8: return ZT_ATTR_VALUE8;
        case ZT_LATTR_INDEX: return ZT_ATTR_INT64;
        case ZT_LATTR_COLOUR: return ZT_ATTR_INT32;
        default: return -1;
        }
    default: return -1;
    }
}

bool specValid(const GraphSpec *spec) {
    if (spec == nullptr || !envUsable(spec->env)) return false;
    if (spec->direction < 0 || spec->direction > 2) return false;
    if (spec->descriptorCount < 0 || spec->descriptorCount > spec->descriptorCapacity) return false;
    if (spec->descriptorCount > 0 && spec->descriptors == nullptr) return false;
    return true;
}

// Nodes made in index order from one pool block sit at consecutive
// addresses: within that block an index maps onto its node by arithmetic,
// sparing the loads of the node array (the reverse is Graph_NodeIndex).
inline GraphNode *nodeAt(const Graph *g, int32_t index) {
    return index < g->nodeBlockCount ? g->nodeBlock + index : g->nodes[index];
}

inline int32_t otherIndex(const Graph *g, const GraphLink *link, const GraphNode *node) {
    return Graph_NodeIndex(g, GraphLink_OtherEnd(link, node));
}

// Links that come in the order of their tails fill the link pool from front
// to back, each node's after the one before.  Any other link's record goes
// where its tail's share of the pool's first block begins, or to the first
// free item shortly after it: a node's links then sit close together
// whatever order they come in, at an address known before the node is read,
// so that an insertion asks for them while it waits for the node and its
// adjacency, and a walk reads a few neighbouring lines per node instead of
// one scattered record per entry.
constexpr uint64_t kLinkPlacementWindow = 256;
constexpr int64_t kInOrderGap = 4;

const GraphLink *lastLink(const Graph *g) {
    if (g->linkCount == 0) return nullptr;
    if (g->links != nullptr) return g->links[g->linkCount - 1];
    return g->linkList != nullptr && g->linkList->tail != nullptr
               ? static_cast<const GraphLink *>(g->linkList->tail->value)
               : nullptr;
}

// The link pool's first block holds the hinted links and a twentieth more:
// with every item taken, the last links of a build out of tail order would
// find no free item near their tail's share and land anywhere; the slack
// keeps most of them close (in a random build of ten links a node, it
// halves the links that lie 20 cache lines or more from their tail's others).
uint64_t linkPoolItems(int64_t linkCapacity) {
    const auto links = static_cast<uint64_t>(linkCapacity);
    return links + links / 20;
}

// First adjacency position of the node whose other end has index >= key.
// A key above the last entry's end answers the end at once (graphs built in
// (tail, head) order never search).  Every comparison reads a link and then
// its other end, two dependent loads: short arrays are therefore counted
// whole, where the loads of all entries overlap, instead of halved probe by
// dependent probe.
constexpr int32_t kCountedDegree = 32;

int32_t lowerBound(const Graph *g, const GraphNode *node, int32_t key) {
    const int32_t degree = node->degree;
    if (degree == 0) return 0;
    GraphLink *const *adj = node->adjacency;
    if (otherIndex(g, adj[degree - 1], node) < key) return degree;
    if (degree <= kCountedDegree) {
        int32_t below = 0;
        for (int32_t k = 0; k < degree - 1; ++k) below += otherIndex(g, adj[k], node) < key ? 1 : 0;
        return below;
    }
    int32_t lo = 0, hi = degree - 1;
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (otherIndex(g, adj[mid], node) < key) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

// The entries of each node's adjacency slot for a graph made for about
// `links` links on `nodes` nodes: the smallest capacity at or above one and
// a half times the mean entries per node, so that few nodes outgrow their
// slot when the ends are spread evenly.  0 (no slots) below two entries per
// node, where the arrays are small and made once, and above 64, where a
// node's copies cost little beside its insertions.
int64_t adjacencySlotSize(int64_t nodes, int64_t links, int32_t direction) {
    constexpr int64_t kLargestSlot = 64;
    if (nodes <= 0) return 0;
    const double entries = static_cast<double>(links) * (direction == 1 ? 1.0 : 2.0);
    const double mean = entries / static_cast<double>(nodes);
    if (mean < 2.0) return 0;
    int64_t size = nextAdjCapacity(0);
    while (static_cast<double>(size) < 1.5 * mean && size <= kLargestSlot)
        size = nextAdjCapacity(size);
    return size <= kLargestSlot ? size : 0;
}

void insertAt(GraphNode *node, int32_t pos, GraphLink *link) {
    GraphLink **adj = node->adjacency;
    if (pos < node->degree)
        std::memmove(adj + pos + 1, adj + pos,
                     sizeof(GraphLink *) * static_cast<size_t>(node->degree - pos));
    adj[pos] = link;
    ++node->degree;
}

uint32_t ensurePools(Graph *g) {
    if (g->nodePool == nullptr) {
        g->nodePool = MemPool_CreateGrowing(
            g->env, sizeof(GraphNode), static_cast<uint64_t>(std::max(g->nodeCapacity, 10)), false);
        if (g->nodePool == nullptr) return ZT_E_NOMEM;
    }
    if (g->linkPool == nullptr && g->bulk == 0) {
        g->linkPool = MemPool_CreateGrowing(
            g->env, sizeof(GraphLink),
            static_cast<uint64_t>(std::max<int64_t>(g->linkCapacity, 10)), false);
        if (g->linkPool == nullptr) return ZT_E_NOMEM;
    }
    return ZT_OK;
}

GraphNode *makeNode(Graph *g, int32_t index) {
    auto *node = static_cast<GraphNode *>(MemPool_Alloc(g->nodePool));
    if (node == nullptr) return nullptr;
    std::memset(node, 0, sizeof *node);
    node->index = index;
    if (AttrLayout_Finalized(g->nodeLayout)) {
        node->record = AttrLayout_NewRecord(g->nodeLayout);
        if (node->record == nullptr) {
            MemPool_Free(g->nodePool, node);
            return nullptr;
        }
    }
    if (g->nodeBlock == nullptr && index == 0 && g->nodeBlockCount == 0) {
        g->nodeBlock = node;
        g->nodeBlockCount = 1;
    } else if (g->nodeBlock != nullptr && index == g->nodeBlockCount &&
               node == g->nodeBlock + index) {
        ++g->nodeBlockCount;
    }
    return node;
}

// Makes nodes up to count - 1, growing the node array as needed.
uint32_t growNodes(Graph *g, int64_t count) {
    if (count <= g->nodeCount) return ZT_OK;
    if (count > g->nodeCapacity) {
        const int64_t cap = std::min<int64_t>(std::max<int64_t>(2 * count, 10), INT32_MAX);
        GraphNode **grown = reallocArray(g->env, g->nodes, static_cast<uint64_t>(g->nodeCapacity),
                                         static_cast<uint64_t>(cap), true);
        if (grown == nullptr) return ZT_E_NOMEM;
        g->nodes = grown;
        g->nodeCapacity = static_cast<int32_t>(cap);
    }
    if (ensurePools(g) != ZT_OK) return ZT_E_NOMEM;
    while (g->nodeCount < count) {
        GraphNode *node = makeNode(g, g->nodeCount);
        if (node == nullptr) return ZT_E_NOMEM;
        g->nodes[g->nodeCount++] = node;
    }
    return ZT_OK;
}

// Room for one more link in the creation-order store (array or list).
uint32_t ensureLinkArrayRoom(Graph *g) {
    // A bulk graph's first block holds link-capacity links, no more.
    if (g->bulk != 0 && (g->bulkLinks == nullptr || g->linkCount >= g->linkCapacity))
        return ZT_E_INVALID;
    if (g->links == nullptr && g->linkList != nullptr) return ZT_OK;
    return reserveLinks(g, g->linkCount + 1);
}

// Gives the link's item and record back.
void dropLink(Graph *g, GraphLink *link) {
    if (link->record != nullptr) MemPool_Free(g->linkLayout->recordPool, link->record);
    if (g->bulk == 0) MemPool_Free(g->linkPool, link);
}

// Gives the node an adjacency array of cap entries (cap above its
// capacity), its entries kept: in its slot while they fit, else in an array
// of the store's.  ZT_E_NOMEM, the node as it was, when room runs out.
uint32_t growAdjacency(Graph *g, GraphNode *node, int64_t cap) {
    if (cap > INT32_MAX) return ZT_E_NOMEM;
    GraphLink **const slot = adjacencySlotAt(g, Graph_NodeIndex(g, node));
    const int64_t slotEntries = slot != nullptr ? adjacencySlotEntries(g) : 0;
    const int64_t old = node->adjacency != nullptr ? node->adjCapacity : 0;
    GraphLink **grown;
    if (slot != nullptr && (node->adjacency == nullptr || node->adjacency == slot) &&
        cap <= slotEntries) {
        grown = slot;  // the node's slot has room: the array stays where it is
    } else if (inAdjacencySlots(g, node->adjacency) || (g->bulk != 0 && node->adjOwned == 0)) {
        // An array in the node's slot, or in a bulk graph's block (the
        // caller's), is copied, never reallocated; the copy is the store's
        // to grow and free.
        grown = allocArray<GraphLink *>(g->env, static_cast<uint64_t>(cap), false);
        if (grown != nullptr && node->degree > 0)
            std::memcpy(grown, node->adjacency,
                        sizeof(GraphLink *) * static_cast<size_t>(node->degree));
    } else {
        grown = reallocArray(g->env, node->adjacency, static_cast<uint64_t>(old),
                             static_cast<uint64_t>(cap), false);
    }
    if (grown == nullptr) return ZT_E_NOMEM;
    node->adjacency = grown;
    node->adjCapacity = static_cast<int32_t>(cap);
    node->adjOwned = 1;
    return ZT_OK;
}

uint32_t registerFlags(Graph *g, const GraphSpec *spec) {
    uint32_t st = AttrLayout_Add(g->graphLayout, ZT_GATTR_DIRECTION, ZT_ATTR_INT32);
    const struct {
        int32_t flag;
        int32_t id;
        int32_t type;
    } linkIds[] = {{spec->linkWeight, ZT_LATTR_WEIGHT, ZT_ATTR_DOUBLE},
                   {spec->linkWeight2, ZT_LATTR_WEIGHT2, ZT_ATTR_DOUBLE},
                   {spec->linkLower, ZT_LATTR_LOWER, ZT_ATTR_DOUBLE},
                   {spec->linkUpper, ZT_LATTR_UPPER, ZT_ATTR_DOUBLE},
                   {spec->linkValue, ZT_LATTR_VALUE, ZT_ATTR_DOUBLE},
                   {spec->linkValue8, ZT_LATTR_VALUE8, ZT_ATTR_VALUE8},
                   {spec->linkIndex, ZT_LATTR_INDEX, ZT_ATTR_INT64}},
      nodeIds[] = {{spec->nodeWeight, ZT_NATTR_WEIGHT, ZT_ATTR_DOUBLE},
                   {spec->nodeWeight2, ZT_NATTR_WEIGHT2, ZT_ATTR_DOUBLE},
                   {spec->nodeValue8, ZT_NATTR_VALUE8, ZT_ATTR_VALUE8},
                   {spec->nodeValue32, ZT_NATTR_VALUE32, ZT_ATTR_INT32}};
    for (const auto &a : linkIds)
        if (st == ZT_OK && a.flag != 0) st = AttrLayout_Add(g->linkLayout, a.id, a.type);
    for (const auto &a : nodeIds)
        if (st == ZT_OK && a.flag != 0) st = AttrLayout_Add(g->nodeLayout, a.id, a.type);
    for (int32_t k = 0; st == ZT_OK && k < spec->descriptorCount; ++k) {
        const GraphSpecAttr &d = spec->descriptors[k];
        AttrLayout *layout = d.table == ZT_ATTR_TABLE_GRAPH  ? g->graphLayout
                             : d.table == ZT_ATTR_TABLE_LINK ? g->linkLayout
                             : d.table == ZT_ATTR_TABLE_NODE ? g->nodeLayout
                                                             : nullptr;
        if (layout == nullptr) return ZT_E_INVALID;
        // A module id under another type would let the module's accessors
        // read and write past the caller's slot.
        const int32_t own = moduleType(d.table, d.id);
        if (own >= 0 && own != d.type) return ZT_E_INVALID;
        st = AttrLayout_Add(layout, d.id, d.type);
    }
    if (st == ZT_OK) st = Graph_AddAlgoAttrs(g->graphLayout, g->nodeLayout, g->linkLayout, spec);
    return st;
}

GraphLink *failLink(const Graph *g, int32_t tail, int32_t head, uint32_t code, uint32_t *status) {
    reportLink(g, tail, head);
    setStatus(status, code);
    return nullptr;
}

}  // namespace

// ---- making links -------------------------------------------------------------

namespace ztg {

uint32_t reserveAdjacency(Graph *g, GraphNode *node, int64_t entries) {
    if (node->adjacency != nullptr && entries <= node->adjCapacity) return ZT_OK;
    int64_t cap = node->adjacency != nullptr ? node->adjCapacity : 0;
    do cap = nextAdjCapacity(cap);
    while (cap < entries);
    return growAdjacency(g, node, cap);
}

uint32_t reserveLinks(Graph *g, int64_t total) {
    const int64_t old = g->links != nullptr ? g->linkCapacity : 0;
    if (g->links != nullptr && total <= old) return ZT_OK;
    int64_t cap = old;
    while (cap < total) cap = std::max<int64_t>(2 * cap, 10);
    GraphLink **grown = reallocArray(g->env, g->links, static_cast<uint64_t>(old),
                                     static_cast<uint64_t>(cap), false);
    if (grown == nullptr) return ZT_E_NOMEM;
    g->links = grown;
    g->linkCapacity = cap;
    return ZT_OK;
}

bool placeNearTail(const Graph *g, int32_t tail) {
    if (g->bulk != 0) return false;
    const GraphLink *last = lastLink(g);
    if (last == nullptr || last->tail == nullptr) return false;
    const int64_t gap = static_cast<int64_t>(tail) - Graph_NodeIndex(g, last->tail);
    return gap < 0 || gap > kInOrderGap;
}

GraphLink *takeLink(Graph *g, int32_t tail, bool nearTail) {
    GraphLink *link = g->bulk != 0 ? static_cast<GraphLink *>(g->bulkLinks) + g->linkCount
                      : nearTail   ? static_cast<GraphLink *>(MemPool_AllocNear(
                                         g->linkPool, static_cast<uint64_t>(tail),
                                         static_cast<uint64_t>(g->nodeCount), kLinkPlacementWindow))
                                   : static_cast<GraphLink *>(MemPool_Alloc(g->linkPool));
    if (link == nullptr) return nullptr;
    link->record = nullptr;
    if (AttrLayout_Finalized(g->linkLayout)) {
        link->record = AttrLayout_NewRecord(g->linkLayout);
        if (link->record == nullptr) {
            dropLink(g, link);
            return nullptr;
        }
    }
    return link;
}

uint32_t enterLink(Graph *g, GraphLink *link, GraphNode *tail, GraphNode *head) {
    if (g->links == nullptr && List_PushBack(g->linkList, link) == nullptr) {
        dropLink(g, link);
        return ZT_E_NOMEM;
    }
    if (auto *index = static_cast<int64_t *>(
            AttrLayout_Slot(g->linkLayout, link->record, ZT_LATTR_INDEX, ZT_ATTR_INT64)))
        *index = g->nextLinkIndex++;
    link->tail = tail;
    link->head = head;
    if (g->links != nullptr) g->links[g->linkCount] = link;
    ++g->linkCount;
    return ZT_OK;
}

}  // namespace ztg

// ---- specs --------------------------------------------------------------------

extern "C" GraphSpec *GraphSpec_Create(Environment *env, uint32_t *status) {
    if (!envUsable(env)) {
        setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    auto *spec = static_cast<GraphSpec *>(poolAlloc(env, sizeof(GraphSpec), true));
    if (spec == nullptr) {
        setStatus(status, ZT_E_NOMEM);
        return nullptr;
    }
    spec->env = env;
    spec->nodeHint = 10;
    spec->linkHint = 10;
    spec->rejectSelfLoops = 1;
    spec->descriptorCapacity = ZT_SPEC_DESCRIPTOR_CAPACITY;
    spec->descriptors = allocArray<GraphSpecAttr>(env, ZT_SPEC_DESCRIPTOR_CAPACITY, true);
    if (spec->descriptors == nullptr) {
        poolFree(env, spec);
        setStatus(status, ZT_E_NOMEM);
        return nullptr;
    }
    setStatus(status, ZT_OK);
    return spec;
}

extern "C" uint32_t GraphSpec_Free(GraphSpec *spec) {
    if (spec == nullptr) return ZT_OK;
    if (!envUsable(spec->env)) return ZT_E_INVALID;
    Environment *env = spec->env;
    poolFree(env, spec->descriptors);
    poolFree(env, spec);
    return ZT_OK;
}

GraphSpec *GraphSpec_CopyTo(const GraphSpec *spec, Environment *env, uint32_t *status) {
    if (spec == nullptr || !envUsable(env) || spec->descriptorCount < 0 ||
        spec->descriptorCount > spec->descriptorCapacity ||
        (spec->descriptorCount > 0 && spec->descriptors == nullptr)) {
        setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    auto *copy = static_cast<GraphSpec *>(poolAlloc(env, sizeof(GraphSpec), true));
    if (copy == nullptr) {
        setStatus(status, ZT_E_NOMEM);
        return nullptr;
    }
    *copy = *spec;
    copy->env = env;
    copy->descriptors = nullptr;
    if (spec->descriptorCapacity > 0) {
        copy->descriptors =
            allocArray<GraphSpecAttr>(env, static_cast<uint64_t>(spec->descriptorCapacity), true);
        if (copy->descriptors == nullptr) {
            poolFree(env, copy);
            setStatus(status, ZT_E_NOMEM);
            return nullptr;
        }
        if (spec->descriptorCount > 0)
            std::memcpy(copy->descriptors, spec->descriptors,
                        sizeof(GraphSpecAttr) * static_cast<uint64_t>(spec->descriptorCount));
    }
    setStatus(status, ZT_OK);
    return copy;
}

GraphSpec *GraphSpec_Copy(const GraphSpec *spec, uint32_t *status) {
    return GraphSpec_CopyTo(spec, spec != nullptr ? spec->env : nullptr, status);
}

// ---- creation -----------------------------------------------------------------

uint32_t Graph_AddAlgoAttrs(AttrLayout *gl, AttrLayout *nl, AttrLayout *ll, const GraphSpec *spec) {
    if (gl == nullptr || nl == nullptr || ll == nullptr || spec == nullptr) return ZT_E_INVALID;
    uint32_t st = ZT_OK;
    auto mark = [&](int32_t id) {
        if (st == ZT_OK) st = AttrLayout_Add(gl, id, ZT_ATTR_INT32);
    };
    auto nodeColour = [&] {
        if (st == ZT_OK) st = AttrLayout_Add(nl, ZT_NATTR_COLOUR, ZT_ATTR_INT32);
    };
    auto linkColour = [&] {
        if (st == ZT_OK) st = AttrLayout_Add(ll, ZT_LATTR_COLOUR, ZT_ATTR_INT32);
    };
    auto linkIndex = [&] {
        if (st == ZT_OK) st = AttrLayout_Add(ll, ZT_LATTR_INDEX, ZT_ATTR_INT64);
    };
    auto bfsPaths = [&] {  // 204 with the node colour, once
        if (st == ZT_OK && !AttrLayout_Has(gl, ZT_GATTR_MARK_BFS_PATHS)) {
            mark(ZT_GATTR_MARK_BFS_PATHS);
            nodeColour();
        }
    };
    const bool directed = spec->direction == 1 || spec->direction == 2;

    if (spec->reqComponents != 0) {
        if (directed) {
            mark(202), mark(205), nodeColour();
        } else {
            mark(201), mark(206), nodeColour(), linkColour();
        }
    }
    if (spec->reqBiconnected != 0) mark(203), mark(205), nodeColour(), linkIndex();
    {
        const int32_t later = spec->reqPathMode2 | spec->reqPathMode3;
        const int32_t first = spec->reqPathMode1;
        if ((later & 3) != 0) linkIndex();
        if ((later & 2) != 0 || (first & 2) != 0) bfsPaths();
        if (((later & 1) != 0 || (first & 1) != 0) && st == ZT_OK &&
            !AttrLayout_Has(gl, ZT_GATTR_MARK_DIJKSTRA))
            mark(208);
    }
    mark(207);
    if (spec->reqShortPaths != 0) mark(208), bfsPaths();
    if (spec->reqBfs != 0) mark(204), nodeColour(), mark(209);
    if (spec->reqAll != 0) {
        mark(210);
        if (directed) {
            mark(202), mark(205), nodeColour();
        } else {
            mark(201), mark(206), nodeColour(), linkColour(), mark(203), mark(205), linkIndex();
        }
        mark(208);
        bfsPaths();
    }
    if (spec->reqDfs != 0) {
        mark(211);
        if (directed) {
            mark(205), nodeColour();
        } else {
            mark(206), nodeColour(), linkColour();
        }
    }
    if (spec->reqLinkIndex != 0) linkIndex();
    if (spec->reqUndirectedComponents != 0)
        linkIndex(), mark(201), mark(206), nodeColour(), linkColour();
    return st;
}

extern "C" Graph *Graph_Create(GraphSpec *spec, int32_t nodeCount, uint32_t *status) {
    if (!specValid(spec) || nodeCount < 0) {
        setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    Environment *env = spec->env;
    auto *g = static_cast<Graph *>(poolAlloc(env, sizeof(Graph), true));
    if (g == nullptr) {
        setStatus(status, ZT_E_NOMEM);
        return nullptr;
    }
    g->env = env;
    g->nodeCapacity = std::max({spec->nodeHint, 10, nodeCount});
    g->linkCapacity = std::max<int64_t>({spec->linkHint, 10, nodeCount});
    g->defaultLinkWeight = g->defaultLower = g->defaultUpper = g->defaultLinkValue =
        g->defaultNodeWeight = zt::kMissing;

    uint32_t st = ZT_OK;
    g->graphLayout = AttrLayout_Create(env, &st);
    if (st == ZT_OK) g->nodeLayout = AttrLayout_Create(env, &st);
    if (st == ZT_OK) g->linkLayout = AttrLayout_Create(env, &st);
    if (st == ZT_OK) {
        // Nodes and links are written whole when made, and link-array
        // entries beyond the count are never read: none of these is cleared.
        // The capacities are hints: the pools grow their blocks past them.
        g->nodePool = MemPool_CreateGrowing(env, sizeof(GraphNode),
                                            static_cast<uint64_t>(g->nodeCapacity), false);
        g->linkPool =
            MemPool_CreateGrowing(env, sizeof(GraphLink), linkPoolItems(g->linkCapacity), false);
        g->links = allocLargeArray<GraphLink *>(env, static_cast<uint64_t>(g->linkCapacity), false);
        if (g->nodePool == nullptr || g->linkPool == nullptr || g->links == nullptr)
            st = ZT_E_NOMEM;
        else
            MemPool_SetSide(
                g->nodePool,
                sizeof(GraphLink *) * static_cast<uint64_t>(adjacencySlotSize(
                                          g->nodeCapacity, g->linkCapacity, spec->direction)));
    }
    if (st == ZT_OK) g->spec = GraphSpec_Copy(spec, &st);
    if (st == ZT_OK) st = registerFlags(g, spec);
    if (st == ZT_OK) st = AttrLayout_Finalize(g->graphLayout, 100);
    if (st == ZT_OK)
        st = AttrLayout_Finalize(g->nodeLayout, static_cast<uint64_t>(g->nodeCapacity));
    if (st == ZT_OK)
        st = AttrLayout_Finalize(g->linkLayout, static_cast<uint64_t>(g->linkCapacity));
    if (st == ZT_OK) {
        g->nodes = allocLargeArray<GraphNode *>(env, static_cast<uint64_t>(g->nodeCapacity), true);
        if (g->nodes == nullptr) st = ZT_E_NOMEM;
    }
    while (st == ZT_OK && g->nodeCount < nodeCount) {
        GraphNode *node = makeNode(g, g->nodeCount);
        if (node == nullptr) st = ZT_E_NOMEM;
        else g->nodes[g->nodeCount++] = node;
    }
    if (st == ZT_OK) {
        g->graphRecord = AttrLayout_NewRecord(g->graphLayout);
        if (g->graphRecord == nullptr) st = ZT_E_NOMEM;
    }
    if (st != ZT_OK) {
        Graph_Destroy(g);
        setStatus(status, st);
        return nullptr;
    }
    g->direction = spec->direction;
    *static_cast<int32_t *>(AttrLayout_Slot(g->graphLayout, g->graphRecord, ZT_GATTR_DIRECTION,
                                            ZT_ATTR_INT32)) = spec->direction;
    setStatus(status, ZT_OK);
    return g;
}

extern "C" uint32_t Graph_Destroy(Graph *g) {
    if (g == nullptr) return ZT_OK;
    Environment *env = g->env;
    if (!envUsable(env)) return ZT_E_INVALID;
    if (g->nodes != nullptr) {
        // A bulk graph's arrays are freed with its block, except those the store made.
        for (int32_t i = 0; i < g->nodeCount && i < g->nodeCapacity; ++i)
            if (g->nodes[i] != nullptr && (g->bulk == 0 || g->nodes[i]->adjOwned != 0) &&
                !inAdjacencySlots(g, g->nodes[i]->adjacency))
                poolFree(env, g->nodes[i]->adjacency);
        poolFree(env, g->nodes);
    }
    MemPool_Destroy(g->nodePool);
    MemPool_Destroy(g->linkPool);
    if (g->bulk != 0) {
        poolFree(env, g->bulkLinks);
        poolFree(env, g->bulkAdjacency);
    }
    List_Destroy(g->linkList, nullptr);
    poolFree(env, g->links);
    AttrLayout_Destroy(g->graphLayout);
    AttrLayout_Destroy(g->nodeLayout);
    AttrLayout_Destroy(g->linkLayout);
    GraphSpec_Free(g->spec);
    poolFree(env, g);
    return ZT_OK;
}

// ---- links --------------------------------------------------------------------

extern "C" GraphLink *Graph_AddLink(Graph *g, int32_t tail, int32_t head, uint32_t *status) {
    if (g == nullptr || !envUsable(g->env)) {
        setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    const GraphSpec *spec = g->spec;
    const bool rejectSelf = spec == nullptr || spec->rejectSelfLoops != 0;
    const bool allowParallel = spec != nullptr && spec->allowParallel != 0;
    if (g->nodes == nullptr) return failLink(g, tail, head, ZT_E_INVALID, status);
    if (tail == head && rejectSelf) {
        setStatus(status, kStatusSelfLoop);
        return nullptr;
    }
    if (tail < 0 || head < 0) return failLink(g, tail, head, ZT_E_INVALID, status);
    // Node counts in 64 bits: an end of INT32_MAX would take the count past it.
    const int64_t needed = static_cast<int64_t>(std::max(tail, head)) + 1;
    if (needed > INT32_MAX) return failLink(g, tail, head, ZT_E_INVALID, status);
    if (growNodes(g, needed) != ZT_OK) return failLink(g, tail, head, ZT_E_NOMEM, status);

    GraphNode *t = nodeAt(g, tail);
    GraphNode *h = nodeAt(g, head);
    if (t == nullptr || h == nullptr) return failLink(g, tail, head, ZT_E_INVALID, status);
    const bool nearTail = placeNearTail(g, tail);
    if (nearTail)
        MemPool_PrefetchNear(g->linkPool, static_cast<uint64_t>(tail),
                             static_cast<uint64_t>(g->nodeCount));
    // The tail's slot, asked for while the node is read: the search reads
    // the array as soon as it has the node.
    if (const auto *slot = reinterpret_cast<const char *>(adjacencySlotAt(g, tail)))
        for (uint64_t at = 0; at < g->nodePool->sideBytes; at += 64) __builtin_prefetch(slot + at);
    const int32_t posT = lowerBound(g, t, head);
    if (!allowParallel && posT < t->degree && otherIndex(g, t->adjacency[posT], t) == head) {
        setStatus(status, kStatusExisting);
        return t->adjacency[posT];
    }
    const bool atHead = g->direction != 1 && tail != head;

    // Make room everywhere first, so that a failure leaves the graph as it was.
    if (ensurePools(g) != ZT_OK || reserveAdjacency(g, t, t->degree + 1) != ZT_OK ||
        (atHead && reserveAdjacency(g, h, h->degree + 1) != ZT_OK))
        return failLink(g, tail, head, ZT_E_NOMEM, status);
    const uint32_t room = ensureLinkArrayRoom(g);
    if (room != ZT_OK) return failLink(g, tail, head, room, status);

    GraphLink *link = takeLink(g, tail, nearTail);
    if (link == nullptr || enterLink(g, link, t, h) != ZT_OK)
        return failLink(g, tail, head, ZT_E_NOMEM, status);
    insertAt(t, posT, link);
    if (atHead) insertAt(h, lowerBound(g, h, tail), link);
    setStatus(status, ZT_OK);
    return link;
}

extern "C" GraphLink *Graph_AddWeightedLink(Graph *g, int32_t tail, int32_t head, double weight,
                                            double weight2, uint32_t *status) {
    uint32_t st = ZT_OK;
    GraphLink *link = Graph_AddLink(g, tail, head, &st);
    setStatus(status, st);
    if (st != ZT_OK || link == nullptr) return link;
    if (auto *w = static_cast<double *>(
            AttrLayout_Slot(g->linkLayout, link->record, ZT_LATTR_WEIGHT, ZT_ATTR_DOUBLE))) {
        *w = weight;
        if (auto *w2 = static_cast<double *>(
                AttrLayout_Slot(g->linkLayout, link->record, ZT_LATTR_WEIGHT2, ZT_ATTR_DOUBLE)))
            *w2 = weight2;
    }
    return link;
}

GraphLink *Graph_FindLink(const Graph *g, int32_t i, int32_t j, uint32_t *status) {
    if (g == nullptr || g->nodes == nullptr || i < 0 || j < 0 || i >= g->nodeCount ||
        j >= g->nodeCount || g->nodes[i] == nullptr) {
        setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    setStatus(status, ZT_OK);
    const GraphNode *node = g->nodes[i];
    const int32_t pos = lowerBound(g, node, j);
    if (pos < node->degree && otherIndex(g, node->adjacency[pos], node) == j)
        return node->adjacency[pos];
    return nullptr;
}

int32_t Graph_Direction(const Graph *g) {
    if (g == nullptr || g->nodes == nullptr) return 0;
    const auto *d = static_cast<const int32_t *>(
        AttrLayout_Slot(g->graphLayout, g->graphRecord, ZT_GATTR_DIRECTION, ZT_ATTR_INT32));
    return d != nullptr ? *d : 0;
}

// ---- copies -------------------------------------------------------------------

namespace {

template <typename T>
T *slotOf(const AttrLayout *layout, void *record, int32_t id, int32_t type) {
    return static_cast<T *>(AttrLayout_Slot(layout, record, id, type));
}

// Reads a source value (or its fallback) and writes it into the
// destination's slot; a destination without the slot is refused.
template <typename T>
uint32_t copyValue(const AttrLayout *dstLayout, void *dstRecord, int32_t id, int32_t type,
                   T value) {
    T *slot = slotOf<T>(dstLayout, dstRecord, id, type);
    if (slot == nullptr) return ZT_E_INVALID;
    *slot = value;
    return ZT_OK;
}

}  // namespace

uint32_t Graph_CopyLinkAttrs(Graph *dst, const Graph *src, GraphLink *dl, const GraphLink *sl,
                             const GraphSpec *spec) {
    if (dst == nullptr || src == nullptr || dl == nullptr || sl == nullptr || spec == nullptr ||
        dst->nodes == nullptr)
        return ZT_E_INVALID;
    const AttrLayout *D = dst->linkLayout;
    const AttrLayout *S = src->linkLayout;
    void *dr = dl->record;
    void *sr = sl->record;
    auto sdouble = [&](int32_t id) { return slotOf<double>(S, sr, id, ZT_ATTR_DOUBLE); };
    uint32_t st = ZT_OK;
    if (spec->linkWeight != 0) {
        const double *w = sdouble(ZT_LATTR_WEIGHT);
        st = copyValue(D, dr, ZT_LATTR_WEIGHT, ZT_ATTR_DOUBLE, w ? *w : src->defaultLinkWeight);
        if (st != ZT_OK) return st;
    }
    if (spec->linkWeight2 != 0) {
        const double *w2 = sdouble(ZT_LATTR_WEIGHT2);
        const double *w = sdouble(ZT_LATTR_WEIGHT);
        st = copyValue(D, dr, ZT_LATTR_WEIGHT2, ZT_ATTR_DOUBLE,
                       w2  ? *w2
                       : w ? *w
                           : src->defaultLinkWeight);
        if (st != ZT_OK) return st;
    }
    const struct {
        int32_t flag, id;
        double fallback;
    } doubles[] = {{spec->linkLower, ZT_LATTR_LOWER, src->defaultLower},
                   {spec->linkUpper, ZT_LATTR_UPPER, src->defaultUpper},
                   {spec->linkValue, ZT_LATTR_VALUE, src->defaultLinkValue}};
    for (const auto &a : doubles) {
        if (a.flag == 0) continue;
        const double *v = sdouble(a.id);
        st = copyValue(D, dr, a.id, ZT_ATTR_DOUBLE, v ? *v : a.fallback);
        if (st != ZT_OK) return st;
    }
    if (spec->linkValue8 != 0) {
        void *const *v = slotOf<void *>(S, sr, ZT_LATTR_VALUE8, ZT_ATTR_VALUE8);
        st = copyValue<void *>(D, dr, ZT_LATTR_VALUE8, ZT_ATTR_VALUE8, v ? *v : nullptr);
        if (st != ZT_OK) return st;
    }
    if (spec->linkIndex != 0) {
        const int64_t *v = slotOf<int64_t>(S, sr, ZT_LATTR_INDEX, ZT_ATTR_INT64);
        st = copyValue<int64_t>(D, dr, ZT_LATTR_INDEX, ZT_ATTR_INT64, v ? *v : 0);
        if (st != ZT_OK) return st;
    }
    if (spec->linkColour != 0) {
        // The colour comes from algorithm requests, not from the flag: a
        // colour neither graph registered is skipped.
        const bool dstHas = AttrLayout_Has(D, ZT_LATTR_COLOUR) != 0;
        const bool srcHas = AttrLayout_Has(S, ZT_LATTR_COLOUR) != 0;
        if (dstHas || srcHas) {
            const int32_t *v = slotOf<int32_t>(S, sr, ZT_LATTR_COLOUR, ZT_ATTR_INT32);
            st = copyValue<int32_t>(D, dr, ZT_LATTR_COLOUR, ZT_ATTR_INT32, v ? *v : -1);
            if (st != ZT_OK) return st;
        }
    }
    return ZT_OK;
}

uint32_t Graph_CopyNodeAttrs(Graph *dst, const Graph *src, GraphNode *dn, const GraphNode *sn,
                             const GraphSpec *spec) {
    if (dst == nullptr || src == nullptr || dn == nullptr || sn == nullptr || spec == nullptr ||
        dst->nodes == nullptr)
        return ZT_E_INVALID;
    const AttrLayout *D = dst->nodeLayout;
    const AttrLayout *S = src->nodeLayout;
    void *dr = dn->record;
    void *sr = sn->record;
    uint32_t st = ZT_OK;
    const double *w = slotOf<double>(S, sr, ZT_NATTR_WEIGHT, ZT_ATTR_DOUBLE);
    if (spec->nodeWeight != 0) {
        st = copyValue(D, dr, ZT_NATTR_WEIGHT, ZT_ATTR_DOUBLE, w ? *w : src->defaultNodeWeight);
        if (st != ZT_OK) return st;
    }
    if (spec->nodeWeight2 != 0) {
        const double *w2 = slotOf<double>(S, sr, ZT_NATTR_WEIGHT2, ZT_ATTR_DOUBLE);
        st = copyValue(D, dr, ZT_NATTR_WEIGHT2, ZT_ATTR_DOUBLE,
                       w2  ? *w2
                       : w ? *w
                           : src->defaultNodeWeight);
        if (st != ZT_OK) return st;
    }
    if (spec->nodeValue8 != 0) {
        void *const *v = slotOf<void *>(S, sr, ZT_NATTR_VALUE8, ZT_ATTR_VALUE8);
        st = copyValue<void *>(D, dr, ZT_NATTR_VALUE8, ZT_ATTR_VALUE8, v ? *v : nullptr);
        if (st != ZT_OK) return st;
    }
    if (spec->nodeValue32 != 0) {
        const int32_t *v = slotOf<int32_t>(S, sr, ZT_NATTR_VALUE32, ZT_ATTR_INT32);
        st = copyValue<int32_t>(D, dr, ZT_NATTR_VALUE32, ZT_ATTR_INT32, v ? *v : -1);
        if (st != ZT_OK) return st;
    }
    if (spec->nodeColour != 0 &&
        (AttrLayout_Has(D, ZT_NATTR_COLOUR) != 0 || AttrLayout_Has(S, ZT_NATTR_COLOUR) != 0)) {
        const int32_t *v = slotOf<int32_t>(S, sr, ZT_NATTR_COLOUR, ZT_ATTR_INT32);
        st = copyValue<int32_t>(D, dr, ZT_NATTR_COLOUR, ZT_ATTR_INT32, v ? *v : -1);
        if (st != ZT_OK) return st;
    }
    return ZT_OK;
}

namespace {

Graph *cloneWith(Graph *g, bool reversed, uint32_t *status) {
    uint32_t st = ZT_OK;
    Graph *copy = Graph_Create(g->spec, g->nodeCount, &st);
    if (st != ZT_OK) {
        setStatus(status, st);
        return nullptr;
    }
    GraphLinkIter it;
    for (bool more = GraphLinkIter_First(g, &it); more && st == ZT_OK;
         more = GraphLinkIter_Next(g, &it)) {
        const GraphLink *link = GraphLinkIter_Link(&it);
        if (link == nullptr || link->tail == nullptr || link->head == nullptr) {
            st = ZT_E_INVALID;
            break;
        }
        const int32_t from = reversed ? link->head->index : link->tail->index;
        const int32_t to = reversed ? link->tail->index : link->head->index;
        // An end outside the graph would make the copy grow nodes the
        // graph does not have.
        if (static_cast<uint32_t>(from) >= static_cast<uint32_t>(g->nodeCount) ||
            static_cast<uint32_t>(to) >= static_cast<uint32_t>(g->nodeCount)) {
            st = ZT_E_INVALID;
            break;
        }
        uint32_t added = ZT_OK;
        GraphLink *made = Graph_AddLink(copy, from, to, &added);
        if (added != ZT_OK || made == nullptr) st = added == ZT_E_NOMEM ? ZT_E_NOMEM : ZT_E_INVALID;
        else st = Graph_CopyLinkAttrs(copy, g, made, link, g->spec);
    }
    for (int32_t i = 0; st == ZT_OK && i < g->nodeCount && g->nodes != nullptr; ++i) {
        if (g->nodes[i] == nullptr) continue;
        st = Graph_CopyNodeAttrs(copy, g, copy->nodes[i], g->nodes[i], g->spec);
    }
    if (st != ZT_OK) {
        Graph_Destroy(copy);
        setStatus(status, st);
        return nullptr;
    }
    setStatus(status, ZT_OK);
    return copy;
}

}  // namespace

Graph *Graph_Clone(Graph *g, uint32_t *status) {
    if (g == nullptr || g->spec == nullptr) {
        setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    return cloneWith(g, false, status);
}

namespace {

// The copy is made in the given environment through the graph's own spec
// copy, whose environment is borrowed for the duration of the call.
Graph *cloneIn(Graph *g, Environment *env, bool reversed, uint32_t *status) {
    if (g == nullptr || g->spec == nullptr || !envUsable(env)) {
        setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    Environment *saved = g->spec->env;
    g->spec->env = env;
    Graph *copy = cloneWith(g, reversed, status);
    g->spec->env = saved;
    return copy;
}

}  // namespace

Graph *Graph_CloneTo(Graph *g, Environment *env, uint32_t *status) {
    return cloneIn(g, env, false, status);
}

Graph *Graph_CloneReversed(Graph *g, Environment *env, uint32_t *status) {
    return cloneIn(g, env, true, status);
}
