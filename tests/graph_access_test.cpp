// Accessors, the link walk, weight checks and whole-graph helpers, each over
// graphs that keep their links in an array and in a list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "graph/net_arrays.h"
#include "graph/sparse_matrix.h"
#include "tests/support/fault_sweep.h"
#include "tests/support/graph_test_env.h"

using graphtest::LinkForm;
using graphtest::TestEnv;

namespace {

// Builds a double from a fixed 64-bit pattern through memcpy, which copies the bits exactly
// without aliasing a uint64_t as a double. The weight tests use it as the NaN that is not the
// missing value.
double nanNotMissing() {
    const uint64_t bits = 0x7FF8000000000001ull;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Every test runs once per LinkForm given at the instantiation below. Tests change fields of s
// before calling make, so the next graph is built from the changed spec.
class GraphAccess : public ::testing::TestWithParam<LinkForm> {
protected:
    TestEnv t;
    // Members are initialised in declaration order, so t exists before spec(0) is taken from it.
    // The destructor body frees s before t is destroyed.
    GraphSpec *s = t.spec(0);
    ~GraphAccess() override { GraphSpec_Free(s); }
    Graph *make(int32_t n) { return graphtest::makeGraph(s, n, GetParam()); }
    GraphLink *add(Graph *g, int32_t a, int32_t b) {
        // st starts at 1, so the check below proves that Graph_AddLink wrote a success status and
        // did not just leave a zero in place.
        uint32_t st = 1;
        GraphLink *l = Graph_AddLink(g, a, b, &st);
        EXPECT_EQ(st, 0u);
        return l;
    }
};

// On the unchanged spec there is no weight or colour slot. Every weight getter answers the missing
// pattern, the setters refuse with ZT_E_INVALID, and the integer getters return the default the
// caller passed.
TEST_P(GraphAccess, WithoutWeightsEverythingFallsBack) {
    Graph *g = make(3);
    GraphLink *l = add(g, 0, 1);
    EXPECT_EQ(Graph_CheckWeights(g, 1.0), 0);
    EXPECT_EQ(Graph_CheckWeights2(g, 1.0), 0);
    EXPECT_EQ(Graph_CheckNodeWeights(g, 1.0), 0);
    EXPECT_EQ(Graph_HasNegWeight(g), 0);
    // The values are compared through bitsOf rather than with ==, so the exact pattern is checked
    // even where the value is a NaN, which never equals itself.
    for (double v : {GraphLink_Weight(l, g), GraphLink_Weight2(l, g), GraphLink_Lower(l, g),
                     GraphLink_Upper(l, g), GraphLink_Attr70(l, g),
                     GraphNode_Weight(g->nodes[0], g), GraphNode_Weight2(g->nodes[0], g)})
        EXPECT_EQ(graphtest::bitsOf(v), zt::kMissingBits);
    EXPECT_EQ(GraphLink_Index(l, g), 0);
    EXPECT_EQ(GraphLink_SetWeight(l, g, 1.0), ZT_E_INVALID);
    EXPECT_EQ(GraphLink_SetAttr70(l, g, 1.0), ZT_E_INVALID);
    EXPECT_EQ(GraphNode_SetInt(g->nodes[0], g, ZT_NATTR_COLOUR, 1), ZT_E_INVALID);
    EXPECT_EQ(GraphNode_GetInt(g->nodes[0], g, ZT_NATTR_COLOUR, 17), 17);
    EXPECT_EQ(GraphLink_GetInt(l, g, ZT_LATTR_COLOUR, -3), -3);
    // A caller-built graph whose defaults are not missing answers them.
    g->defaultLinkWeight = 4.0;
    // With no weight slot, both weight getters fall back to defaultLinkWeight, here 4.0.
    EXPECT_EQ(GraphLink_Weight(l, g), 4.0);
    EXPECT_EQ(GraphLink_Weight2(l, g), 4.0);
    Graph_Destroy(g);
}

// Graph_CheckWeights returns at the first offending link in creation order: -4 for a missing
// value, -3 for a non-finite value or one outside [-limit, limit]. With limit 5.0, {1.0, missing,
// 50.0} stops at the missing weight and gives -4, while {1.0, 50.0, missing} stops at 50.0 and
// gives -3. The -5.0 and 5.0 weights pass, so both bounds are inclusive.
TEST_P(GraphAccess, WeightChecksTheFirstOffendingLinkDecides) {
    s->linkWeight = 1;
    struct Case {
        const char *what;
        std::vector<double> weights;
        int32_t verdict;
    };
    const Case cases[] = {
        {"all within", {1.0, -5.0, 5.0}, 0},
        {"missing, then above", {1.0, zt::kMissing, 50.0}, -4},
        {"above, then missing", {1.0, 50.0, zt::kMissing}, -3},
        {"a letter's missing value", {std::bit_cast<double>(0xFFFFBE0000000000ull)}, -4},
        {"NaN that is no missing value", {1.0, nanNotMissing()}, -3},
        {"infinity", {INFINITY}, -3},
        {"below minus the limit", {-5.5}, -3},
    };
    // Each case gets a fresh graph with one node. Weight k goes on a link from node 0 to node k,
    // and the assertion shows that Graph_AddWeightedLink accepts these heads past the single node
    // made.
    for (const Case &c : cases) {
        Graph *g = make(1);
        int32_t k = 0;
        for (double w : c.weights) {
            uint32_t st = 1;
            Graph_AddWeightedLink(g, 0, ++k, w, 0.0, &st);
            ASSERT_EQ(st, 0u);
        }
        EXPECT_EQ(Graph_CheckWeights(g, 5.0), c.verdict) << c.what;
        Graph_Destroy(g);
    }
}

TEST_P(GraphAccess, SecondWeightsAndNodeWeights) {
    s->linkWeight = 1;
    s->nodeWeight = 1;
    Graph *g = make(3);
    uint32_t st = 1;
    GraphLink *l = Graph_AddWeightedLink(g, 0, 1, -2.0, 9.0, &st);
    EXPECT_EQ(GraphLink_Weight2(l, g), -2.0);  // 61 not registered: 60
    EXPECT_EQ(Graph_CheckWeights2(g, 1.0), 0);
    EXPECT_EQ(Graph_HasNegWeight2(g), 0);
    EXPECT_EQ(Graph_HasNegWeight(g), 1);
    *graphtest::nodeAttr<double>(g, 2, ZT_NATTR_WEIGHT) = zt::kMissing;
    // A missing node weight decides first, giving -4, as it does for links.
    EXPECT_EQ(Graph_CheckNodeWeights(g, 1.0), -4);
    *graphtest::nodeAttr<double>(g, 2, ZT_NATTR_WEIGHT) = 3.0;
    EXPECT_EQ(Graph_CheckNodeWeights(g, 1.0), -3);
    // Node weight 3.0 fails against limit 1.0 and passes against limit 3.0, so the node bound is
    // inclusive too.
    EXPECT_EQ(Graph_CheckNodeWeights(g, 3.0), 0);
    EXPECT_EQ(GraphNode_Weight2(g->nodes[2], g), 3.0);
    Graph_Destroy(g);

    // Once the second weight is registered, its value is stored. A missing second weight makes
    // CheckWeights2 answer -4, while HasNegWeight2 still answers 0.
    s->linkWeight2 = 1;
    g = make(3);
    l = Graph_AddWeightedLink(g, 0, 1, 1.0, zt::kMissing, &st);
    EXPECT_EQ(Graph_CheckWeights2(g, 10.0), -4);
    EXPECT_EQ(Graph_HasNegWeight2(g), 0);
    Graph_Destroy(g);
}

TEST_P(GraphAccess, NegativeWeightTestIgnoresMissingAndNegativeZero) {
    s->linkWeight = 1;
    Graph *g = make(1);
    uint32_t st = 1;
    Graph_AddWeightedLink(g, 0, 1, zt::kMissing, 0.0, &st);
    Graph_AddWeightedLink(g, 0, 2, -0.0, 0.0, &st);
    Graph_AddWeightedLink(g, 0, 3, nanNotMissing(), 0.0, &st);
    // Missing, negative zero and the other NaN all count as not negative. Only a strictly negative
    // value set afterwards, even one as small as -1e-300, makes the answer 1.
    EXPECT_EQ(Graph_HasNegWeight(g), 0);
    GraphLink *l = Graph_AddWeightedLink(g, 0, 4, 3.0, 0.0, &st);
    EXPECT_EQ(GraphLink_SetWeight(l, g, -1e-300), 0u);
    EXPECT_EQ(Graph_HasNegWeight(g), 1);
    Graph_Destroy(g);
}

TEST_P(GraphAccess, LinkWalkAndNestedHelpers) {
    s->linkWeight = 1;
    Graph *g = make(5);
    std::vector<GraphLink *> made;
    for (int32_t k = 0; k < 4; ++k) made.push_back(add(g, k, k + 1));
    std::vector<GraphLink *> walked;
    int32_t tails[4], heads[4];
    double weights[4];
    int32_t counts[5];
    // Graph_NextLink takes only the graph, so the walk's position lives in the graph. The check
    // walked == made after the loop shows that none of the nested helpers moved it.
    for (GraphLinkIter *it = Graph_FirstLink(g); it != nullptr; it = Graph_NextLink(g)) {
        walked.push_back(GraphLinkIter_Link(it));
        // Helpers that walk the links themselves leave this walk where it is.
        EXPECT_EQ(Graph_CheckWeights(g, 1.0), 0);
        EXPECT_EQ(Graph_HasNegWeight(g), 0);
        // The arrays are filled again on every pass, and their contents are checked once the loop
        // ends.
        EXPECT_EQ(Graph_LinkArrays(g, tails, heads, weights, nullptr, nullptr, nullptr), 0u);
        Graph_InDegrees(g, counts, 0, nullptr);
        uint32_t st = 1;
        NetArrays *na = NetArrays_FromGraph(g, s, &st);
        ASSERT_EQ(st, 0u);
        NetArrays_Destroy(na);
        Graph *c = Graph_Clone(g, &st);
        ASSERT_EQ(st, 0u);
        Graph_Destroy(c);
    }
    EXPECT_EQ(walked, made);
    EXPECT_EQ(GraphLinkIter_Link(nullptr), nullptr);
    for (int32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(tails[k], k);
        EXPECT_EQ(heads[k], k + 1);
        EXPECT_EQ(weights[k], 0.0);  // registered and never set
    }
    Graph_Destroy(g);
}

// On the unchanged spec, HasLink(2, 0) finds the link added as 0 -> 2, so the query ignores
// orientation. A pair with no link answers weight 0.0. An end outside 0..3, including a negative
// one, sets ZT_E_INVALID and answers 0 or 0.0.
TEST_P(GraphAccess, PointQueries) {
    s->linkWeight = 1;
    Graph *g = make(4);
    uint32_t st = 1;
    Graph_AddWeightedLink(g, 0, 2, 6.5, 0.0, &st);
    EXPECT_EQ(Graph_HasLink(g, 2, 0, &st), 1);
    EXPECT_EQ(st, 0u);
    EXPECT_EQ(Graph_HasLink(g, 1, 3, &st), 0);
    EXPECT_EQ(Graph_LinkWeight(g, 2, 0, &st), 6.5);
    EXPECT_EQ(Graph_LinkWeight(g, 1, 3, &st), 0.0);
    EXPECT_EQ(Graph_HasLink(g, 0, 4, &st), 0);
    EXPECT_EQ(st, ZT_E_INVALID);
    EXPECT_EQ(Graph_LinkWeight(g, -1, 0, &st), 0.0);
    EXPECT_EQ(st, ZT_E_INVALID);
    GraphNode *tail = nullptr, *head = nullptr;
    GraphLink *l = graphtest::linksOf(g)[0];
    GraphLink_Ends(l, &tail, &head);
    EXPECT_EQ(tail, g->nodes[0]);
    EXPECT_EQ(head, g->nodes[2]);
    EXPECT_EQ(GraphLink_To(l), head);
    EXPECT_EQ(GraphLink_OtherEnd(l, head), tail);
    EXPECT_EQ(GraphLink_EndIds(nullptr, nullptr, nullptr), ZT_E_INVALID);
    EXPECT_EQ(Graph_GetEnv(g), &t.env);
    Graph_Destroy(g);
}

// Without direction, the triangle gives every node degree 2, because each link counts at both
// ends. With direction 1 only heads count, so the path 0 -> 1 -> 2 gives {0, 1, 1}, and every node
// is written.
TEST_P(GraphAccess, InDegreesByDirection) {
    Graph *g = make(3);  // undirected triangle
    add(g, 0, 1), add(g, 1, 2), add(g, 2, 0);
    int32_t c[3] = {-1, -1, -1};
    Graph_InDegrees(g, c, 0, nullptr);
    EXPECT_EQ(std::vector<int32_t>(c, c + 3), (std::vector<int32_t>{2, 2, 2}));
    Graph_Destroy(g);

    s->direction = 1;  // path 0 -> 1 -> 2
    g = make(3);
    add(g, 0, 1), add(g, 1, 2);
    const int32_t subset[] = {2};
    Graph_InDegrees(g, c, 1, subset);  // the subset is ignored here
    EXPECT_EQ(std::vector<int32_t>(c, c + 3), (std::vector<int32_t>{0, 1, 1}));
    Graph_Destroy(g);

    s->direction = 2;
    g = make(4);
    add(g, 0, 1), add(g, 2, 1), add(g, 1, 3);
    int32_t d[4] = {-1, -1, -1, -1};
    const int32_t some[] = {1, 9, -2, 3};
    // With direction 2, the links 0->1, 2->1 and 1->3 give node 1 two and node 3 one. Only subset
    // entries that are valid node indices are written, so 9 and -2 are skipped and d[0] and d[2]
    // keep -1.
    Graph_InDegrees(g, d, 4, some);  // written at the node's index, strays skipped
    EXPECT_EQ(std::vector<int32_t>(d, d + 4), (std::vector<int32_t>{-1, 2, -1, 1}));
    // Another direction value writes nothing.
    *static_cast<int32_t *>(AttrLayout_Value(g->graphLayout, g->graphRecord, 3)) = 7;
    int32_t e[4] = {-5, -5, -5, -5};
    Graph_InDegrees(g, e, 0, nullptr);
    EXPECT_EQ(e[0], -5);
    Graph_Destroy(g);
}

// The links 0->2 and 1->2 answer 1. The path 0->1->2, where node 1 is both head and tail, answers
// 0.
TEST_P(GraphAccess, OneWayBipartite) {
    s->direction = 1;
    Graph *g = make(3);
    add(g, 0, 2), add(g, 1, 2);
    uint32_t st = 1;
    EXPECT_EQ(Graph_IsOneWayBipartite(g, &st), 1);
    EXPECT_EQ(st, 0u);
    Graph_Destroy(g);
    g = make(3);
    add(g, 0, 1), add(g, 1, 2);
    EXPECT_EQ(Graph_IsOneWayBipartite(g, &st), 0);
    // On a memory failure the answer is still 0, so only st tells it apart from a real no:
    // ZT_E_NOMEM under an injected failure, 0 on the clean run.
    EXPECT_GE(faultsweep::failEachAllocation(
                  t.host, [&] { return Graph_IsOneWayBipartite(g, &st); },
                  [&](int64_t, int32_t answer) {
                      EXPECT_EQ(answer, 0);
                      EXPECT_EQ(st, ZT_E_NOMEM);
                  },
                  [&](int32_t answer) {
                      EXPECT_EQ(answer, 0);
                      EXPECT_EQ(st, 0u);
                  }),
              1);
    Graph_Destroy(g);
    s->direction = 0;
    g = make(3);
    // An undirected graph and a null graph are both refused with ZT_E_INVALID and the answer 0.
    EXPECT_EQ(Graph_IsOneWayBipartite(g, &st), 0);
    EXPECT_EQ(st, ZT_E_INVALID);
    Graph_Destroy(g);
    EXPECT_EQ(Graph_IsOneWayBipartite(nullptr, &st), 0);
    EXPECT_EQ(st, ZT_E_INVALID);
}

// Collects row i as (column, value) pairs in stored order. The row is bounded by its own length,
// not by the next row's start.
std::vector<std::pair<int32_t, double>> row(const SparseMatrix *m, int32_t i) {
    std::vector<std::pair<int32_t, double>> out;
    for (int32_t p = m->starts[i]; p < m->starts[i] + m->lengths[i]; ++p)
        out.push_back({m->indices[p], m->elements[p]});
    return out;
}

// The undirected links 0-1 (3.0), the loop 1-1 (missing weight) and 2-0 (0.0) give two entries
// each for the plain links and one for the loop, so 2+1+2 = 5 entries. The loop's missing weight
// comes out as 1.0.
TEST_P(GraphAccess, AdjacencyMatrixCountsEntriesFromTheAdjacencyArrays) {
    s->rejectSelfLoops = 0;
    s->linkWeight = 1;
    Graph *g = make(3);
    uint32_t st = 1;
    Graph_AddWeightedLink(g, 0, 1, 3.0, 0.0, &st);
    Graph_AddWeightedLink(g, 1, 1, zt::kMissing, 0.0, &st);
    add(g, 2, 0);  // registered weight never set: 0.0
    SparseMatrix *m = Graph_AdjacencyMatrix(g, 1, 1.0, &st);
    ASSERT_EQ(st, 0u);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->nonzeros, 5);  // a self-loop stands once
    EXPECT_EQ(SparseMatrix_NumRows(m), 3);
    EXPECT_EQ(SparseMatrix_NumCols(m), 3);
    using Row = std::vector<std::pair<int32_t, double>>;
    EXPECT_EQ(row(m, 0), (Row{{1, 3.0}, {2, 0.0}}));
    EXPECT_EQ(row(m, 1), (Row{{0, 3.0}, {1, 1.0}}));
    EXPECT_EQ(row(m, 2), (Row{{0, 0.0}}));
    ASSERT_EQ(SparseMatrix_Compact(m), 0u);
    // After compaction the raw arrays are checked for symmetry, which an undirected graph must
    // give.
    EXPECT_EQ(SparseMatrix_IsSymmetric(3, 3, m->starts, m->lengths, m->indices, m->elements), 1);
    SparseMatrix_Destroy(m);
    m = Graph_AdjacencyMatrix(g, 0, 9.0, &st);  // unweighted: every entry 1
    EXPECT_EQ(row(m, 1), (Row{{0, 1.0}, {1, 1.0}}));
    SparseMatrix_Destroy(m);
    Graph_Destroy(g);

    // Directed, each link appears only in its tail's row. That gives 3 entries, row 2 holds column
    // 1, and row 1 is empty.
    s->direction = 1;
    g = make(3);
    add(g, 0, 1), add(g, 0, 2), add(g, 2, 1);
    m = Graph_AdjacencyMatrix(g, 0, 1.0, &st);
    EXPECT_EQ(m->nonzeros, 3);
    EXPECT_EQ(row(m, 2), (Row{{1, 1.0}}));
    EXPECT_EQ(row(m, 1), Row{});
    SparseMatrix_Destroy(m);
    // Memory is measured before the sweep. Every run that fails must return null, report
    // ZT_E_NOMEM and leave bytesHeld unchanged. A run that still succeeds has its matrix
    // destroyed, so the next run's check stays valid.
    const uint64_t held = t.bytesHeld();
    faultsweep::failEachAllocation(
        t.host, [&] { return Graph_AdjacencyMatrix(g, 1, 1.0, &st); },
        [&](int64_t at, SparseMatrix *made) {
            if (st == 0) {
                SparseMatrix_Destroy(made);
                return;
            }
            EXPECT_EQ(st, ZT_E_NOMEM) << at;
            EXPECT_EQ(made, nullptr);
            EXPECT_EQ(t.bytesHeld(), held);
        },
        [&](SparseMatrix *made) {
            EXPECT_EQ(st, 0u);
            SparseMatrix_Destroy(made);
        });
    Graph_Destroy(g);
}

// Node 0 has 12 neighbours. Its line breaks after 11 of them, and the twelfth goes on a
// continuation line " 12". An unlabelled node shows its index in a 4-wide field. Lines: 2 for node
// 0 and 1 each for nodes 1..12 make 14.
TEST_P(GraphAccess, PrintAdjList) {
    Graph *g = make(14);
    for (int32_t k = 1; k <= 12; ++k) add(g, 0, k);
    ASSERT_EQ(Graph_PrintAdjList(g, nullptr), 0u);
    auto lines = t.traceLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], u"VERT:    0 LEN: 12 -> 1 2 3 4 5 6 7 8 9 10 11");
    EXPECT_EQ(lines[1], u" 12");
    EXPECT_EQ(lines[2], u"VERT:    1 LEN: 1 -> 0");
    EXPECT_EQ(lines.size(), 14u);  // node 13 has no links and prints nothing
    // Printing writes only entries of severity 0.
    for (const auto &e : t.journal->entries()) EXPECT_EQ(e.severity, 0);
    Graph_Destroy(g);

    s->direction = 2;
    g = make(3);
    add(g, 0, 1), add(g, 2, 0);
    t.journal->clear();
    const char16_t *labels[] = {u"alpha", u"beta", nullptr};
    Graph_PrintAdjList(g, labels);
    lines = t.traceLines();
    ASSERT_EQ(lines.size(), 3u);
    // With direction 2, each neighbour is marked (o) for a link leaving the node or (i) for one
    // arriving. A node with a null label falls back to its index, as node 2 does here.
    EXPECT_EQ(lines[0], u"VERT: alpha LEN: 2 -> 1(o) 2(i)");
    EXPECT_EQ(lines[1], u"VERT: beta LEN: 1 -> 0(i)");
    EXPECT_EQ(lines[2], u"VERT:    2 LEN: 1 -> 0(o)");
    // No journal: silent.
    t.journal->clear();
    t.env.journal = nullptr;
    EXPECT_EQ(Graph_PrintAdjList(g, nullptr), 0u);
    EXPECT_TRUE(t.journal->entries().empty());
    Graph_Destroy(g);
}

// With every attribute required, an unset colour reads 0, not the caller's default -1, because the
// slot exists.
TEST_P(GraphAccess, IntegerAttributesOfNodesAndLinks) {
    s->reqAll = 1;
    Graph *g = make(2);
    GraphLink *l = add(g, 0, 1);
    EXPECT_EQ(GraphNode_SetInt(g->nodes[1], g, ZT_NATTR_COLOUR, 2), 0u);
    EXPECT_EQ(GraphNode_GetInt(g->nodes[1], g, ZT_NATTR_COLOUR, -1), 2);
    EXPECT_EQ(GraphNode_GetInt(g->nodes[0], g, ZT_NATTR_COLOUR, -1), 0);
    EXPECT_EQ(GraphLink_SetInt(l, g, ZT_LATTR_COLOUR, 2), 0u);
    EXPECT_EQ(GraphLink_GetInt(l, g, ZT_LATTR_COLOUR, -1), 2);
    // 120 is a 64-bit slot: the 32-bit operations leave it alone.
    EXPECT_EQ(GraphLink_SetInt(l, g, ZT_LATTR_INDEX, 5), ZT_E_INVALID);
    EXPECT_EQ(GraphLink_GetInt(l, g, ZT_LATTR_INDEX, -1), -1);
    // With no node array, both integer setters refuse. The array is put back so that Graph_Destroy
    // sees the graph as it was made.
    GraphNode **nodes = g->nodes;
    g->nodes = nullptr;  // setters refuse a graph without node array
    EXPECT_EQ(GraphNode_SetInt(nodes[1], g, ZT_NATTR_COLOUR, 1), ZT_E_INVALID);
    EXPECT_EQ(GraphLink_SetInt(l, g, ZT_LATTR_COLOUR, 1), ZT_E_INVALID);
    EXPECT_EQ(Graph_Direction(g), 0);
    g->nodes = nodes;
    Graph_Destroy(g);
}

// Each test is named by formName of its LinkForm, so the array and list runs are reported apart.
INSTANTIATE_TEST_SUITE_P(Forms, GraphAccess, ::testing::Values(LinkForm::Array, LinkForm::List),
                         [](const auto &test) { return graphtest::formName(test.param); });

}  // namespace
