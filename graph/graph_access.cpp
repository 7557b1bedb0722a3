// Graph accessors, the link walk, weight checks and whole-graph helpers.
//
// Every value read falls back to the graph's default when its attribute is
// not registered or the node or link has no record; the helpers that walk
// links use a cursor of their own, so they nest inside a caller's walk.
#include <cstring>

#include "base/report.h"
#include "graph/graph.h"
#include "graph/graph_mem.h"
#include "graph/sparse_matrix.h"

using namespace ztg;

namespace {

template <typename T>
T *linkSlot(const Graph *g, const GraphLink *link, int32_t id, int32_t type) {
    if (g == nullptr || link == nullptr) return nullptr;
    return static_cast<T *>(AttrLayout_Slot(g->linkLayout, link->record, id, type));
}
template <typename T>
T *nodeSlot(const Graph *g, const GraphNode *node, int32_t id, int32_t type) {
    if (g == nullptr || node == nullptr) return nullptr;
    return static_cast<T *>(AttrLayout_Slot(g->nodeLayout, node->record, id, type));
}

double missingOr(const Graph *g, double Graph::*field) {
    return g != nullptr ? g->*field : zt::kMissing;
}

}  // namespace

// ---- one-line accessors ---------------------------------------------------------

int32_t Graph_HasMarker(const Graph *g, int32_t id) {
    // Node and link attributes are asked of the node and link layouts just below; this one asks
    // the graph-wide layout, and a null graph answers 0.
    return g != nullptr ? AttrLayout_Has(g->graphLayout, id) : 0;
}
int32_t Graph_HasNodeAttr(const Graph *g, int32_t id) {
    return g != nullptr ? AttrLayout_Has(g->nodeLayout, id) : 0;
}
int32_t Graph_HasLinkAttr(const Graph *g, int32_t id) {
    return g != nullptr ? AttrLayout_Has(g->linkLayout, id) : 0;
}

// Each out-pointer is written only when non-null; on failure neither is touched, so callers that
// preset -1 keep it.
uint32_t GraphLink_EndIds(const GraphLink *link, int32_t *tail, int32_t *head) {
    if (link == nullptr || link->tail == nullptr || link->head == nullptr) return ZT_E_INVALID;
    if (tail != nullptr) *tail = link->tail->index;
    if (head != nullptr) *head = link->head->index;
    return ZT_OK;
}

// Gives 0 when the index attribute is not registered or the link has no record, so 0 is also a
// valid index here.
int64_t GraphLink_Index(const GraphLink *link, const Graph *g) {
    const int64_t *v = linkSlot<int64_t>(g, link, ZT_LATTR_INDEX, ZT_ATTR_INT64);
    return v != nullptr ? *v : 0;
}

double GraphLink_Weight(const GraphLink *link, const Graph *g) {
    const double *v = linkSlot<double>(g, link, ZT_LATTR_WEIGHT, ZT_ATTR_DOUBLE);
    return v != nullptr ? *v : missingOr(g, &Graph::defaultLinkWeight);
}
// Falls back in two steps: an unregistered second weight reads the first weight, and only then the
// graph default, so a link with weight 3.0 and no second-weight slot reads 3.0.
double GraphLink_Weight2(const GraphLink *link, const Graph *g) {
    const double *v = linkSlot<double>(g, link, ZT_LATTR_WEIGHT2, ZT_ATTR_DOUBLE);
    return v != nullptr ? *v : GraphLink_Weight(link, g);
}
double GraphLink_Lower(const GraphLink *link, const Graph *g) {
    const double *v = linkSlot<double>(g, link, ZT_LATTR_LOWER, ZT_ATTR_DOUBLE);
    return v != nullptr ? *v : missingOr(g, &Graph::defaultLower);
}
double GraphLink_Upper(const GraphLink *link, const Graph *g) {
    const double *v = linkSlot<double>(g, link, ZT_LATTR_UPPER, ZT_ATTR_DOUBLE);
    return v != nullptr ? *v : missingOr(g, &Graph::defaultUpper);
}
double GraphLink_Attr70(const GraphLink *link, const Graph *g) {
    const double *v = linkSlot<double>(g, link, ZT_LATTR_VALUE, ZT_ATTR_DOUBLE);
    return v != nullptr ? *v : missingOr(g, &Graph::defaultLinkValue);
}
double GraphNode_Weight(const GraphNode *node, const Graph *g) {
    const double *v = nodeSlot<double>(g, node, ZT_NATTR_WEIGHT, ZT_ATTR_DOUBLE);
    return v != nullptr ? *v : missingOr(g, &Graph::defaultNodeWeight);
}
double GraphNode_Weight2(const GraphNode *node, const Graph *g) {
    const double *v = nodeSlot<double>(g, node, ZT_NATTR_WEIGHT2, ZT_ATTR_DOUBLE);
    return v != nullptr ? *v : GraphNode_Weight(node, g);
}

// The caller's fallback stands for an id not registered as a 32-bit integer in the node layout.
int32_t GraphNode_GetInt(const GraphNode *node, const Graph *g, int32_t id, int32_t fallback) {
    const int32_t *v = nodeSlot<int32_t>(g, node, id, ZT_ATTR_INT32);
    return v != nullptr ? *v : fallback;
}
int32_t GraphLink_GetInt(const GraphLink *link, const Graph *g, int32_t id, int32_t fallback) {
    const int32_t *v = linkSlot<int32_t>(g, link, id, ZT_ATTR_INT32);
    return v != nullptr ? *v : fallback;
}

// ---- setters (exported) ---------------------------------------------------------

namespace {

// Writes only into an existing slot; an unregistered id or a link without a record gives
// ZT_E_INVALID and nothing is written.
uint32_t setLinkDouble(GraphLink *link, Graph *g, int32_t id, double value) {
    if (g == nullptr || g->nodes == nullptr) return ZT_E_INVALID;
    double *slot = linkSlot<double>(g, link, id, ZT_ATTR_DOUBLE);
    if (slot == nullptr) return ZT_E_INVALID;
    *slot = value;
    return ZT_OK;
}

}  // namespace

extern "C" uint32_t GraphLink_SetWeight(GraphLink *link, Graph *g, double value) {
    return setLinkDouble(link, g, ZT_LATTR_WEIGHT, value);
}
extern "C" uint32_t GraphLink_SetAttr70(GraphLink *link, Graph *g, double value) {
    return setLinkDouble(link, g, ZT_LATTR_VALUE, value);
}
extern "C" uint32_t GraphNode_SetInt(GraphNode *node, Graph *g, int32_t id, int32_t value) {
    if (g == nullptr || g->nodes == nullptr) return ZT_E_INVALID;
    int32_t *slot = nodeSlot<int32_t>(g, node, id, ZT_ATTR_INT32);
    if (slot == nullptr) return ZT_E_INVALID;
    *slot = value;
    return ZT_OK;
}
extern "C" uint32_t GraphLink_SetInt(GraphLink *link, Graph *g, int32_t id, int32_t value) {
    if (g == nullptr || g->nodes == nullptr) return ZT_E_INVALID;
    int32_t *slot = linkSlot<int32_t>(g, link, id, ZT_ATTR_INT32);
    if (slot == nullptr) return ZT_E_INVALID;
    *slot = value;
    return ZT_OK;
}

// ---- link walk ------------------------------------------------------------------

bool GraphLinkIter_First(const Graph *g, GraphLinkIter *it) {
    it->node = nullptr;
    it->slot = nullptr;
    it->index = 0;
    if (g == nullptr) return false;
    // The link array, when present, is the store; the list is walked only for graphs that keep
    // links in it.
    if (g->links != nullptr) {
        if (g->linkCount <= 0) return false;
        it->slot = g->links;
        return true;
    }
    it->node = ListNode_Next(g->linkList);
    return it->node != nullptr;
}

bool GraphLinkIter_Next(const Graph *g, GraphLinkIter *it) {
    if (g == nullptr) return false;
    if (it->slot != nullptr) {
        // The count is read afresh each step, so links added during the walk are still visited;
        // with 3 links the index goes 0, 1, 2 and the fourth call returns false.
        if (g->links == nullptr || it->index + 1 >= g->linkCount) {
            it->slot = nullptr;
            return false;
        }
        ++it->index;
        // The slot is recomputed from the array base each step, so an array moved by growth during
        // the walk leaves no stale pointer.
        it->slot = g->links + it->index;
        return true;
    }
    if (it->node == nullptr) return false;
    it->node = it->node->next;
    ++it->index;
    return it->node != nullptr;
}

GraphLinkIter *Graph_FirstLink(Graph *g) {
    if (g == nullptr) return nullptr;
    // Uses the graph's single built-in cursor: a second FirstLink restarts any walk still using
    // it.
    return GraphLinkIter_First(g, &g->cursor) ? &g->cursor : nullptr;
}

GraphLinkIter *Graph_NextLink(Graph *g) {
    if (g == nullptr) return nullptr;
    return GraphLinkIter_Next(g, &g->cursor) ? &g->cursor : nullptr;
}

// ---- whole-graph helpers --------------------------------------------------------

int32_t Graph_HasLink(const Graph *g, int32_t i, int32_t j, uint32_t *status) {
    return Graph_FindLink(g, i, j, status) != nullptr ? 1 : 0;
}

double Graph_LinkWeight(const Graph *g, int32_t i, int32_t j, uint32_t *status) {
    const GraphLink *link = Graph_FindLink(g, i, j, status);
    // A missing link reads 0.0, not the missing value; the status set by Graph_FindLink tells an
    // invalid pair from an absent link.
    return link != nullptr ? GraphLink_Weight(link, g) : 0.0;
}

namespace {

// 1 when some link's value, as read, is below 0.0 and not missing.
template <typename Read>
int32_t anyNegative(const Graph *g, Read read) {
    // The whole graph is walked even after a hit; found only ever moves from 0 to 1.
    int32_t found = 0;
    Graph_ForEachLink(g, [&](const GraphLink *link) {
        const double w = read(link);
        if (found == 0 && !zt::IsMissing(w) && w < 0.0) found = 1;
    });
    return found;
}

}  // namespace

int32_t Graph_HasNegWeight(const Graph *g) {
    // Without a registered weight no link is read and the answer is 0.
    if (Graph_HasLinkAttr(g, ZT_LATTR_WEIGHT) == 0) return 0;
    return anyNegative(g, [g](const GraphLink *link) { return GraphLink_Weight(link, g); });
}

int32_t Graph_HasNegWeight2(const Graph *g) {
    if (Graph_HasLinkAttr(g, ZT_LATTR_WEIGHT2) == 0) return 0;
    return anyNegative(g, [g](const GraphLink *link) { return GraphLink_Weight2(link, g); });
}

namespace {

template <typename Read>
int32_t checkLinks(const Graph *g, double limit, Read read) {
    GraphLinkIter it;
    for (bool more = GraphLinkIter_First(g, &it); more; more = GraphLinkIter_Next(g, &it)) {
        const int32_t verdict = checkValue(read(GraphLinkIter_Link(&it)), limit);
        if (verdict != 0) return verdict;
    }
    return 0;
}

}  // namespace

int32_t Graph_CheckWeights(const Graph *g, double limit) {
    if (Graph_HasLinkAttr(g, ZT_LATTR_WEIGHT) == 0) return 0;
    return checkLinks(g, limit, [g](const GraphLink *l) { return GraphLink_Weight(l, g); });
}

int32_t Graph_CheckWeights2(const Graph *g, double limit) {
    if (Graph_HasLinkAttr(g, ZT_LATTR_WEIGHT2) == 0) return 0;
    return checkLinks(g, limit, [g](const GraphLink *l) { return GraphLink_Weight2(l, g); });
}

int32_t Graph_CheckNodeWeights(const Graph *g, double limit) {
    // A null graph makes Graph_HasNodeAttr answer 0, so g is dereferenced only after that test.
    if (Graph_HasNodeAttr(g, ZT_NATTR_WEIGHT) == 0 || g->nodes == nullptr) return 0;
    for (int32_t i = 0; i < g->nodeCount; ++i) {
        // A null node entry reads the graph default, which is checked like any other value.
        const int32_t verdict = checkValue(GraphNode_Weight(g->nodes[i], g), limit);
        if (verdict != 0) return verdict;
    }
    return 0;
}

uint32_t Graph_LinkArrays(const Graph *g, int32_t *tails, int32_t *heads, double *weights,
                          double *weights2, double *lower, double *upper) {
    // The caller's arrays need one entry per link, written in walk order; any array may be null to
    // skip that column.
    int64_t k = 0;
    Graph_ForEachLink(g, [&](const GraphLink *link) {
        // Ends stay -1 when the link lacks an end.
        int32_t t = -1, h = -1;
        GraphLink_EndIds(link, &t, &h);
        if (tails != nullptr) tails[k] = t;
        if (heads != nullptr) heads[k] = h;
        if (weights != nullptr) weights[k] = GraphLink_Weight(link, g);
        if (weights2 != nullptr) weights2[k] = GraphLink_Weight2(link, g);
        if (lower != nullptr) lower[k] = GraphLink_Lower(link, g);
        if (upper != nullptr) upper[k] = GraphLink_Upper(link, g);
        ++k;
    });
    return ZT_OK;
}

void Graph_InDegrees(const Graph *g, int32_t *counts, int32_t subsetSize, const int32_t *subset) {
    if (g == nullptr || counts == nullptr) return;
    const int32_t n = g->nodeCount;
    // Direction 1 counts head ends over all links and ignores the subset; direction 0 takes each
    // node's degree; direction 2 counts adjacency entries where the node is the head; any other
    // direction leaves counts untouched.
    const int32_t direction = Graph_Direction(g);
    if (direction == 1) {
        // Every count is reset first, since the link walk only increments; heads outside 0..n-1
        // are skipped.
        for (int32_t i = 0; i < n; ++i) counts[i] = 0;
        Graph_ForEachLink(g, [&](const GraphLink *link) {
            if (link != nullptr && link->head != nullptr && link->head->index >= 0 &&
                link->head->index < n)
                ++counts[link->head->index];
        });
        return;
    }
    if (direction != 0 && direction != 2) return;
    auto countOne = [&](int32_t i) {
        const GraphNode *node = g->nodes != nullptr ? g->nodes[i] : nullptr;
        if (node == nullptr) {
            counts[i] = 0;
        } else if (direction == 0) {
            counts[i] = node->degree;
        } else {
            int32_t c = 0;
            // In direction 2 a node with links 1→0 and 0→2 lists both, but only the first has it
            // as head, so it counts 1.
            for (int32_t k = 0; k < node->degree; ++k)
                c += node->adjacency[k]->head == node ? 1 : 0;
            counts[i] = c;
        }
    };
    if (subset == nullptr) {
        for (int32_t i = 0; i < n; ++i) countOne(i);
    } else {
        // With a subset only the listed, in-range entries of counts are written; the rest keep
        // what the caller put there.
        for (int32_t k = 0; k < subsetSize; ++k)
            if (subset[k] >= 0 && subset[k] < n) countOne(subset[k]);
    }
}

// Answers 1 when no node that is a head of some link also has an entry of its own (in direction 1
// a link is listed only at its tail), and 0 with ZT_E_INVALID for an unusable or undirected graph.
int32_t Graph_IsOneWayBipartite(const Graph *g, uint32_t *status) {
    if (g == nullptr || g->nodes == nullptr || Graph_Direction(g) != 1) {
        setStatus(status, ZT_E_INVALID);
        return 0;
    }
    const int32_t n = g->nodeCount;
    // Zero-filled, so a node never reached as a head stays 0.
    int32_t *isHead = allocArray<int32_t>(g->env, static_cast<uint64_t>(n), true);
    if (isHead == nullptr) {
        setStatus(status, ZT_E_NOMEM);
        return 0;
    }
    Graph_ForEachLink(g, [&](const GraphLink *link) {
        if (link != nullptr && link->head != nullptr && link->head->index >= 0 &&
            link->head->index < n)
            isHead[link->head->index] = 1;
    });
    int32_t answer = 1;
    // Stops at the first node that is both a head and has entries.
    for (int32_t i = 0; i < n && answer == 1; ++i)
        if (isHead[i] != 0 && g->nodes[i] != nullptr && g->nodes[i]->degree > 0) answer = 0;
    poolFree(g->env, isHead);
    setStatus(status, ZT_OK);
    return answer;
}

SparseMatrix *Graph_AdjacencyMatrix(const Graph *g, int32_t useWeights, double missingWeight,
                                    uint32_t *status) {
    // An empty graph may have no node array.
    if (g == nullptr || !envUsable(g->env) || (g->nodeCount > 0 && g->nodes == nullptr)) {
        setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    Environment *env = g->env;
    const int32_t n = g->nodeCount;
    // One entry per adjacency entry: both ends of a link listed at both
    // ends, a self-loop once.  A node whose degree its array cannot hold
    // refuses the graph; one whose degree is below zero lists nothing.
    int64_t entries = 0;
    bool faulty = false;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t listed = g->nodes[i] != nullptr ? GraphNode_Entries(g->nodes[i]) : 0;
        faulty = faulty || listed < 0;
        entries += listed;
    }
    // Entries are summed in 64 bits, so a total past INT32_MAX is refused rather than wrapped.
    if (faulty || entries > INT32_MAX) {
        setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    // Weights are used only when asked for and registered; otherwise every stored value is 1.0.
    const bool weighted = useWeights != 0 && Graph_HasLinkAttr(g, ZT_LATTR_WEIGHT) != 0;
    int32_t *degrees = allocArray<int32_t>(env, static_cast<uint64_t>(n), false);
    if (degrees == nullptr) {
        setStatus(status, ZT_E_NOMEM);
        return nullptr;
    }
    for (int32_t i = 0; i < n; ++i)
        degrees[i] = g->nodes[i] != nullptr ? GraphNode_Entries(g->nodes[i]) : 0;
    // The rows are written straight into the matrix's slots.
    SparseMatrix *m =
        SparseMatrix_CreateRows(env, 1, n, n, static_cast<int32_t>(entries), degrees, status);
    poolFree(env, degrees);
    if (m == nullptr) return nullptr;
    // Each entry costs one load of a link record that may lie anywhere in
    // the pool (the other end's index follows from its address), so the
    // records a few entries ahead are fetched early, across rows too.
    constexpr int32_t kAhead = 8;
    int32_t aheadRow = 0, aheadPos = 0;
    // A second cursor that runs kAhead entries ahead of the fill loop, stepping over rows of
    // length 0 and stopping after the last row.
    const auto fetchAhead = [&]() {
        while (aheadRow < n && aheadPos >= m->lengths[aheadRow]) {
            ++aheadRow;
            aheadPos = 0;
        }
        if (aheadRow < n) __builtin_prefetch(g->nodes[aheadRow]->adjacency[aheadPos++]);
    };
    // Primes the distance; each inner step then advances the cursor by one, keeping it eight
    // entries ahead.
    for (int32_t k = 0; k < kAhead; ++k) fetchAhead();
    for (int32_t i = 0; i < n; ++i) {
        const GraphNode *node = g->nodes[i];
        const int32_t degree = m->lengths[i];
        int32_t *columns = m->indices + m->starts[i];
        double *values = m->elements + m->starts[i];
        for (int32_t k = 0; k < degree; ++k) {
            fetchAhead();
            const GraphLink *link = node->adjacency[k];
            // An entry without a link, or whose other end is no node of the
            // graph, has no column: the graph is refused.
            const int32_t column =
                link != nullptr ? Graph_NodeIndex(g, GraphLink_OtherEnd(link, node)) : -1;
            // The unsigned compare also catches -1, which becomes a value far above any n.
            if (static_cast<uint32_t>(column) >= static_cast<uint32_t>(n)) {
                SparseMatrix_Destroy(m);
                setStatus(status, ZT_E_INVALID);
                return nullptr;
            }
            columns[k] = column;
            double v = 1.0;
            if (weighted) {
                v = GraphLink_Weight(link, g);
                // A missing weight is replaced by the caller's missingWeight, whatever that is.
                if (zt::IsMissing(v)) v = missingWeight;
            }
            values[k] = v;
        }
    }
    return m;
}

// ---- adjacency printer ------------------------------------------------------------

namespace {

// A fixed line of 512 UTF-16 units; the last unit is kept for the terminator and characters beyond
// it are dropped, never overflowing.
struct LineBuffer {
    static constexpr int32_t kUnits = 512;
    char16_t units[kUnits];
    int32_t length = 0;

    void put(char16_t c) {
        if (length < kUnits - 1) units[length++] = c;
    }
    void put(const char16_t *s, int32_t limit = kUnits) {
        for (int32_t k = 0; s[k] != u'\0' && k < limit; ++k) put(s[k]);
    }
    void putInt(int64_t v, int32_t width = 0) {
        char16_t digits[24];
        int32_t nd = 0;
        const bool negative = v < 0;
        // Negating v + 1 before the unsigned cast keeps INT64_MIN from overflowing: v = -5 gives
        // 4, then 5.
        uint64_t u = negative ? static_cast<uint64_t>(-(v + 1)) + 1 : static_cast<uint64_t>(v);
        do {
            digits[nd++] = static_cast<char16_t>(u'0' + u % 10);
            u /= 10;
        } while (u != 0);
        // The width includes the sign: putInt(7, 4) writes three spaces then 7, and putInt(-7, 4)
        // two spaces then -7.
        for (int32_t pad = nd + (negative ? 1 : 0); pad < width; ++pad) put(u' ');
        if (negative) put(u'-');
        while (nd > 0) put(digits[--nd]);
    }
    void flush(const Environment *env) {
        units[length] = u'\0';
        // The text goes through a %s format, so any percent sign in a label is printed as it
        // stands.
        zt::reportText(env, ZT_SEV_TRACE, u"%s", static_cast<const char16_t *>(units));
        length = 0;
    }
};

}  // namespace

extern "C" uint32_t Graph_PrintAdjList(Graph *g, const char16_t *const *labels) {
    if (g == nullptr) return ZT_E_INVALID;
    const Environment *env = g->env;
    // No journal or no nodes means nothing to print, which still counts as success.
    if (env == nullptr || env->journal == nullptr || g->nodes == nullptr) return ZT_OK;
    // In direction 2 each neighbour is tagged (o) when the node is the link's tail and (i)
    // otherwise.
    const bool bothEnds = Graph_Direction(g) == 2;
    LineBuffer line;
    for (int32_t i = 0; i < g->nodeCount; ++i) {
        const GraphNode *node = g->nodes[i];
        // Nodes without entries print no line at all.
        if (node == nullptr || node->degree <= 0) continue;
        // The header takes at most 100 characters, whatever the label.
        line.put(u"VERT: ");
        if (labels != nullptr && labels[i] != nullptr) line.put(labels[i], 100 - 19);
        else line.putInt(node->index, 4);
        line.put(u" LEN: ");
        line.putInt(node->degree);
        line.put(u" ->");
        for (int32_t k = 0; k < node->degree; ++k) {
            const GraphLink *link = node->adjacency[k];
            line.put(u' ');
            line.putInt(GraphLink_OtherEnd(link, node)->index);
            if (bothEnds) line.put(link->tail == node ? u"(o)" : u"(i)");
            // A long list is flushed after entries 10, 20 and so on when more follow, so it spans
            // several lines and only the first carries the header.
            if (k % 10 == 0 && k > 0 && k + 1 < node->degree) line.flush(env);
        }
        line.flush(env);
    }
    return ZT_OK;
}
