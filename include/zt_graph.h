/*
 * The graph layout that hosts build graphs and networks in.
 *
 * A host makes a GraphSpec, fills its fields, turns it into a Graph with
 * Graph_Create and adds links with Graph_AddLink or Graph_AddWeightedLink.
 * Nodes, links and attribute records are plain structures with fixed word
 * positions (pinned below by static_assert when compiled as C++); the
 * attribute values of a node or link live in its record and are reached by
 * attribute id through AttrLayout_Value or the setters.
 *
 * Every object lives in the pool of the Environment of the spec it was made
 * from; the host owns the spec, the graph and the network arrays it made.
 */
#ifndef ZT_GRAPH_H
#define ZT_GRAPH_H

#include "zt_missing.h"
#include "ztarbo.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- attribute ids ---------------------------------------------------- */
/* Graph layout. */
enum {
    ZT_GATTR_DIRECTION = 3,
    ZT_GATTR_MARK_CONCOMP = 201,      /* connected components (undirected) */
    ZT_GATTR_MARK_STRONGCOMP = 202,   /* strongly connected components (directed) */
    ZT_GATTR_MARK_BICONCOMP = 203,    /* biconnected components */
    ZT_GATTR_MARK_BFS_PATHS = 204,    /* breadth-first search and hop-count paths */
    ZT_GATTR_MARK_DFS_DIRECTED = 205, /* depth-first traversal, directed */
    ZT_GATTR_MARK_DFS_UNDIRECTED = 206,
    ZT_GATTR_MARK_CREATED = 207,      /* present on every graph made by Graph_Create */
    ZT_GATTR_MARK_DIJKSTRA = 208,     /* weighted shortest paths */
    ZT_GATTR_MARK_BFS = 209,          /* breadth-first search requested */
    ZT_GATTR_MARK_ALL = 210,          /* every algorithm requested */
    ZT_GATTR_MARK_DFS = 211           /* depth-first traversal requested */
};
/* Node layout. */
enum {
    ZT_NATTR_WEIGHT = 52,  /* double: node weight; the flow's supply, the net outflow
                              (out less in) the node sends, or its range's lower end */
    ZT_NATTR_WEIGHT2 = 53, /* double: the upper end of the flow's supply range
                              (without 53 the supply is 52 exactly) */
    ZT_NATTR_VALUE8 = 54,  /* 8-byte value of the caller */
    ZT_NATTR_VALUE32 = 100, /* 32-bit value of the caller */
    ZT_NATTR_COLOUR = 101  /* 32-bit work colour of the traversals */
};
/* Link layout. */
enum {
    ZT_LATTR_WEIGHT = 60,  /* double: cost, length */
    ZT_LATTR_WEIGHT2 = 61, /* double */
    ZT_LATTR_LOWER = 62,   /* double: lower bound */
    ZT_LATTR_UPPER = 63,   /* double: upper bound */
    ZT_LATTR_VALUE8 = 64,  /* 8-byte value of the caller */
    ZT_LATTR_VALUE = 70,   /* double: per-link value */
    ZT_LATTR_INDEX = 120,  /* signed 64-bit creation index from 0 */
    ZT_LATTR_COLOUR = 121  /* 32-bit work colour of the undirected traversal */
};

/* Type codes of attribute slots: slot size and alignment of its offset. */
enum {
    ZT_ATTR_INT32 = 0,  /* 4 bytes, offset a multiple of 4 */
    ZT_ATTR_INT64 = 1,  /* 8 bytes, multiple of 8 */
    ZT_ATTR_BYTE = 2,   /* 1 byte, any offset */
    ZT_ATTR_DOUBLE = 3, /* 8 bytes, multiple of 8 */
    ZT_ATTR_VALUE8 = 4  /* 8 bytes (a pointer), multiple of 8 */
};

/*
 * Registration order, which fixes the record formats: each slot follows the
 * previous one, aligned to its own size.  Graph_Create registers
 *   graph: 3, then the markers of the algorithm requests;
 *   link:  60, 61, 62, 63, 70 (doubles), 64 (8-byte value), 120 (64-bit) for
 *          each link flag set, then the caller's link descriptors, then the
 *          work attributes of the algorithm requests (121, 120);
 *   node:  52, 53 (doubles), 54 (8-byte value), 100 (32-bit) for each node
 *          flag set, then the caller's node descriptors, then 101.
 * So a graph with every link flag set has link records
 *   60 @0, 61 @8, 62 @16, 63 @24, 70 @32, 64 @40, 120 @48.
 * The colour flags (node 101, link 121) only steer the attribute copies;
 * the colours themselves come from the algorithm requests.
 */

/* Table field of a caller's descriptor. */
enum { ZT_ATTR_TABLE_GRAPH = 0, ZT_ATTR_TABLE_LINK = 1, ZT_ATTR_TABLE_NODE = 2 };

/* One caller-defined attribute of a GraphSpec. */
typedef struct GraphSpecAttr {
    int32_t id;
    int32_t type;  /* ZT_ATTR_* */
    int32_t table; /* ZT_ATTR_TABLE_* */
} GraphSpecAttr;

/* Directions. */
enum {
    ZT_UNDIRECTED = 0,
    ZT_DIRECTED_AT_TAIL = 1, /* each link listed at its tail only */
    ZT_DIRECTED_AT_BOTH = 2  /* each link listed at both ends */
};

#define ZT_SPEC_DESCRIPTOR_CAPACITY 100

/* The highest attribute id a layout takes (the module's own ids end at 211):
 * Graph_Create and AttrLayout_Add refuse a higher one with 0x803fc003. */
#define ZT_ATTR_MAX_ID 65535

/* ---- memory pool and list ---------------------------------------------- */
typedef struct MemPool MemPool;  /* opaque */
typedef struct AttrLayout AttrLayout; /* opaque */

typedef struct ListNode {
    void *value;           /* 8 bytes: a pointer or an integer, as the owner decides */
    struct ListNode *next;
    struct ListNode *prev;
} ListNode;

/* head and tail stand where a ListNode keeps next and prev. */
typedef struct List {
    Environment *env;
    ListNode *head;
    ListNode *tail;
    uint64_t count;
    MemPool *nodePool;     /* null: nodes come straight from the environment's pool */
} List;

/* ---- graph spec ------------------------------------------------------ */
typedef struct GraphSpec {
    Environment *env;        /* owner; the graph is made in its pool */
    int32_t nodeHint;        /* default 10 */
    int32_t linkHint;        /* default 10 */
    int32_t direction;       /* ZT_UNDIRECTED, ZT_DIRECTED_AT_TAIL, ZT_DIRECTED_AT_BOTH */
    int32_t rejectSelfLoops; /* default 1 */
    int32_t allowParallel;   /* default 0 */
    /* algorithm requests, default 0 */
    int32_t reqShortPaths;
    int32_t reqBfs;
    int32_t reqComponents;
    int32_t reqBiconnected;
    int32_t reqAll;
    int32_t reqPathMode1;    /* bits: 1 weighted, 2 unweighted */
    int32_t reqPathMode2;
    int32_t reqPathMode3;
    int32_t reqDfs;
    int32_t reqLinkIndex;
    int32_t reqUndirectedComponents;
    /* node attribute flags */
    int32_t nodeWeight;      /* 52 */
    int32_t nodeWeight2;     /* 53 */
    int32_t nodeValue8;      /* 54 */
    int32_t nodeValue32;     /* 100 */
    int32_t nodeColour;      /* 101 */
    /* link attribute flags */
    int32_t linkWeight;      /* 60 */
    int32_t linkWeight2;     /* 61 */
    int32_t linkLower;       /* 62 */
    int32_t linkUpper;       /* 63 */
    int32_t linkValue8;      /* 64 */
    int32_t linkValue;       /* 70 */
    int32_t linkIndex;       /* 120 */
    int32_t linkColour;      /* 121 */
    int32_t descriptorCount;
    int32_t descriptorCapacity; /* default 100 */
    GraphSpecAttr *descriptors;
} GraphSpec;

/* ---- graph ------------------------------------------------------------- */
typedef struct GraphNode GraphNode;

struct GraphLink {
    GraphNode *tail;
    GraphNode *head;
    void *record;          /* null when the link layout has no ids */
};

struct GraphNode {
    int32_t index;
    int32_t degree;        /* entries in the adjacency array */
    int32_t adjCapacity;
    /* The module's: 1 once the store made this node's adjacency array.  A
     * bulk graph's arrays start in its adjacency block; the store moves a
     * node that outgrows its place there to an array of its own and frees
     * only those.  A caller that makes nodes itself leaves it 0. */
    int32_t adjOwned;
    GraphLink **adjacency; /* sorted by the other end's index; newest first among equals */
    void *record;          /* null when the node layout has no ids */
};

/* The position of the link walk. */
typedef struct GraphLinkIter {
    ListNode *node;        /* list form */
    GraphLink **slot;      /* array form */
    int64_t index;
} GraphLinkIter;

struct Graph {
    Environment *env;
    int32_t direction;
    int32_t nodeCount;
    int64_t linkCount;
    int64_t nextLinkIndex; /* the next value of link attribute 120 */
    GraphNode **nodes;     /* nodeCapacity entries, entry i is node i */
    MemPool *nodePool;
    MemPool *linkPool;
    int32_t nodeCapacity;
    int32_t nodeBlockCount; /* the module's: see nodeBlock */
    int64_t linkCapacity;
    List *linkList;        /* links in creation order, or null */
    GraphLink **links;     /* links in creation order (linkCapacity entries), or null */
    AttrLayout *graphLayout;
    AttrLayout *nodeLayout;
    AttrLayout *linkLayout;
    void *graphRecord;
    GraphSpec *spec;       /* the spec copy the graph was made from */
    double defaultLinkWeight;
    double defaultLower;
    double defaultUpper;
    double defaultLinkValue;
    double defaultNodeWeight;
    GraphLinkIter cursor;  /* of Graph_FirstLink / Graph_NextLink */
    int32_t bulk;          /* links and adjacency arrays live in the two blocks */
    int32_t reserved1;
    void *bulkLinks;
    void *bulkAdjacency;
    /* The module's record that nodes 0 to nodeBlockCount - 1 are the
     * consecutive items of this block, which lets the store map an index to
     * its node and back without reading memory.  Graph_Create sets it; a
     * caller that makes nodes itself leaves both fields 0. */
    GraphNode *nodeBlock;
};

/* ---- network arrays ---------------------------------------------------- */
struct NetArrays {
    Environment *env;      /* owner of every array */
    uint64_t linkCount;
    int32_t nodeCount;
    int32_t reserved0;
    uint64_t linkCapacity; /* entries of every per-link array */
    int32_t nodeCapacity;  /* entries of every per-node array */
    int32_t direction;
    void *extra1;          /* neither made nor read; freed when present */
    void *extra2;
    int32_t *tails;
    int32_t *heads;
    double *cost;          /* 60 */
    double *weight2;       /* 61 */
    double *lower;         /* 62 */
    double *upper;         /* 63 */
    double *value;         /* 70 */
    double *nodeWeight;    /* 52: the flow's supply (net outflow), or its lower end */
    double *nodeWeight2;   /* 53: the upper end of the supply range, or null */
};

/* ---- exported operations ---------------------------------------------- */
/* A spec with the defaults and room for 100 caller descriptors; null and
 * 0x803fc002 when memory runs out, 0x803fc003 without a usable environment. */
ZTARBO_EXPORT GraphSpec *GraphSpec_Create(Environment *env, uint32_t *status);
/* Frees a spec with its descriptor table; null is ignored. */
ZTARBO_EXPORT uint32_t GraphSpec_Free(GraphSpec *spec);

/* Nodes 0 to n - 1 and no links.  On failure null with the status. */
ZTARBO_EXPORT Graph *Graph_Create(GraphSpec *spec, int32_t nodeCount, uint32_t *status);
ZTARBO_EXPORT uint32_t Graph_Destroy(Graph *graph);
/* Status 0 and the new link; -1 and the existing link when parallel links
 * are refused; -5 for a refused self-loop; 0x803fc003 for bad ends;
 * 0x803fc002 when memory runs out. */
ZTARBO_EXPORT GraphLink *Graph_AddLink(Graph *graph, int32_t tail, int32_t head,
                                       uint32_t *status);
ZTARBO_EXPORT GraphLink *Graph_AddWeightedLink(Graph *graph, int32_t tail, int32_t head,
                                               double weight, double weight2, uint32_t *status);

ZTARBO_EXPORT uint32_t GraphLink_SetWeight(GraphLink *link, Graph *graph, double value);
ZTARBO_EXPORT uint32_t GraphLink_SetAttr70(GraphLink *link, Graph *graph, double value);
ZTARBO_EXPORT uint32_t GraphNode_SetInt(GraphNode *node, Graph *graph, int32_t id, int32_t value);
ZTARBO_EXPORT uint32_t GraphLink_SetInt(GraphLink *link, Graph *graph, int32_t id, int32_t value);

/* Address of the id's slot in a record (bounds, supplies and the caller's own
 * attributes have no setter); null when the id is not registered. */
ZTARBO_EXPORT void *AttrLayout_Value(const AttrLayout *layout, void *record, int32_t id);

/* Writes every node's adjacency list to the journal of the graph's
 * environment; labels (one NUL-terminated UTF-16 name per node) or null. */
ZTARBO_EXPORT uint32_t Graph_PrintAdjList(Graph *graph, const char16_t *const *labels);

/* Empty network arrays with the requested per-link and per-node arrays. */
ZTARBO_EXPORT NetArrays *NetArrays_Create(Environment *env, int32_t nodeCapacity,
                                          uint64_t linkCapacity, int32_t wantCost,
                                          int32_t wantWeight2, int32_t wantLower,
                                          int32_t wantUpper, int32_t wantValue, int32_t unused1,
                                          int32_t unused2, int32_t wantNodeWeight,
                                          int32_t wantNodeWeight2, int32_t unused3,
                                          int32_t direction, uint32_t *status);
ZTARBO_EXPORT uint32_t NetArrays_Destroy(NetArrays *arrays);

typedef GraphSpec *(*GraphSpec_Create_fn)(Environment *, uint32_t *);
typedef Graph *(*Graph_Create_fn)(GraphSpec *, int32_t, uint32_t *);
typedef uint32_t (*Graph_Destroy_fn)(Graph *);
typedef GraphLink *(*Graph_AddLink_fn)(Graph *, int32_t, int32_t, uint32_t *);
typedef GraphLink *(*Graph_AddWeightedLink_fn)(Graph *, int32_t, int32_t, double, double,
                                               uint32_t *);
typedef uint32_t (*Graph_PrintAdjList_fn)(Graph *, const char16_t *const *);

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(GraphSpecAttr) == 12, "descriptor entries are three words");
static_assert(sizeof(ListNode) == 24, "list nodes are 24 bytes");
static_assert(sizeof(List) == 40, "list header");
static_assert(offsetof(List, head) == offsetof(ListNode, next) &&
                  offsetof(List, tail) == offsetof(ListNode, prev),
              "a list's head and tail stand where a node keeps next and prev");
static_assert(sizeof(GraphSpec) == 144, "GraphSpec is 144 bytes");
static_assert(offsetof(GraphSpec, nodeHint) == 8 && offsetof(GraphSpec, direction) == 16 &&
                  offsetof(GraphSpec, rejectSelfLoops) == 20 &&
                  offsetof(GraphSpec, allowParallel) == 24 &&
                  offsetof(GraphSpec, reqShortPaths) == 28 &&
                  offsetof(GraphSpec, reqUndirectedComponents) == 68 &&
                  offsetof(GraphSpec, nodeWeight) == 72 && offsetof(GraphSpec, nodeColour) == 88 &&
                  offsetof(GraphSpec, linkWeight) == 92 && offsetof(GraphSpec, linkColour) == 120 &&
                  offsetof(GraphSpec, descriptorCount) == 124 &&
                  offsetof(GraphSpec, descriptorCapacity) == 128 &&
                  offsetof(GraphSpec, descriptors) == 136,
              "GraphSpec field offsets");
static_assert(sizeof(GraphLink) == 24 && offsetof(GraphLink, head) == 8 &&
                  offsetof(GraphLink, record) == 16,
              "GraphLink is 24 bytes");
static_assert(sizeof(GraphNode) == 32 && offsetof(GraphNode, degree) == 4 &&
                  offsetof(GraphNode, adjCapacity) == 8 && offsetof(GraphNode, adjacency) == 16 &&
                  offsetof(GraphNode, record) == 24,
              "GraphNode is 32 bytes");
static_assert(sizeof(GraphLinkIter) == 24, "link cursor");
static_assert(sizeof(Graph) == 224, "Graph is 224 bytes");
static_assert(offsetof(Graph, direction) == 8 && offsetof(Graph, nodeCount) == 12 &&
                  offsetof(Graph, linkCount) == 16 && offsetof(Graph, nextLinkIndex) == 24 &&
                  offsetof(Graph, nodes) == 32 && offsetof(Graph, nodePool) == 40 &&
                  offsetof(Graph, linkPool) == 48 && offsetof(Graph, nodeCapacity) == 56 &&
                  offsetof(Graph, linkCapacity) == 64 && offsetof(Graph, linkList) == 72 &&
                  offsetof(Graph, links) == 80 && offsetof(Graph, graphLayout) == 88 &&
                  offsetof(Graph, nodeLayout) == 96 && offsetof(Graph, linkLayout) == 104 &&
                  offsetof(Graph, graphRecord) == 112 && offsetof(Graph, spec) == 120 &&
                  offsetof(Graph, defaultLinkWeight) == 128 &&
                  offsetof(Graph, defaultNodeWeight) == 160 && offsetof(Graph, cursor) == 168 &&
                  offsetof(Graph, bulk) == 192 && offsetof(Graph, bulkLinks) == 200 &&
                  offsetof(Graph, bulkAdjacency) == 208 && offsetof(Graph, nodeBlock) == 216 &&
                  offsetof(Graph, nodeBlockCount) == 60,
              "Graph field offsets");
static_assert(sizeof(NetArrays) == 128, "NetArrays is 16 words");
static_assert(offsetof(NetArrays, linkCount) == 8 && offsetof(NetArrays, nodeCount) == 16 &&
                  offsetof(NetArrays, linkCapacity) == 24 &&
                  offsetof(NetArrays, nodeCapacity) == 32 &&
                  offsetof(NetArrays, direction) == 36 && offsetof(NetArrays, extra1) == 40 &&
                  offsetof(NetArrays, tails) == 56 && offsetof(NetArrays, heads) == 64 &&
                  offsetof(NetArrays, cost) == 72 && offsetof(NetArrays, value) == 104 &&
                  offsetof(NetArrays, nodeWeight) == 112 &&
                  offsetof(NetArrays, nodeWeight2) == 120,
              "NetArrays field offsets");
#endif

#endif /* ZT_GRAPH_H */
