// The graph store: specs, creation and its refusals, link insertion rules,
// record formats, markers, copies in both link forms, and failures of
// memory anywhere in creation and insertion.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <random>
#include <set>
#include <tuple>

#include "tests/support/fault_sweep.h"
#include "tests/support/graph_test_env.h"

using graphtest::LinkForm;
using graphtest::TestEnv;

namespace {

// The status Graph_AddLink leaves when it hands back a link that already joins the pair instead of
// adding another. Casting -1 to uint32_t gives 4294967295, so EXPECT_EQ compares two unsigned
// values with st.
constexpr uint32_t kExisting = static_cast<uint32_t>(-1);
// The status left when a self-loop is refused under rejectSelfLoops. Like kExisting, it is a
// negative number wrapped to uint32_t so that it compares directly with the st out-parameter.
constexpr uint32_t kSelfLoop = static_cast<uint32_t>(-5);

// ---- specs ------------------------------------------------------------------------

TEST(GraphSpec, DefaultsAndCopies) {
    TestEnv t;
    // st starts nonzero, so the assertion below proves GraphSpec_Create wrote a success status
    // rather than leaving st untouched. The same pattern recurs through the file.
    uint32_t st = 1;
    GraphSpec *s = GraphSpec_Create(&t.env, &st);
    ASSERT_EQ(st, 0u);
    EXPECT_EQ(s->env, &t.env);
    EXPECT_EQ(s->nodeHint, 10);
    EXPECT_EQ(s->linkHint, 10);
    EXPECT_EQ(s->direction, 0);
    EXPECT_EQ(s->rejectSelfLoops, 1);
    EXPECT_EQ(s->allowParallel, 0);
    EXPECT_EQ(s->reqAll, 0);
    EXPECT_EQ(s->linkWeight, 0);
    EXPECT_EQ(s->descriptorCount, 0);
    EXPECT_EQ(s->descriptorCapacity, 100);
    ASSERT_NE(s->descriptors, nullptr);

    // The copy has a table of the same capacity holding the used entries only.
    s->descriptorCount = 2;
    // Entry 2 lies past descriptorCount and holds values creation would reject. The copy takes
    // only the used entries, so its entry 2 reads id 0 while the capacity stays 100.
    s->descriptors[0] = GraphSpecAttr{500, ZT_ATTR_DOUBLE, ZT_ATTR_TABLE_LINK};
    s->descriptors[1] = GraphSpecAttr{501, ZT_ATTR_BYTE, ZT_ATTR_TABLE_NODE};
    s->descriptors[2] = GraphSpecAttr{777, 9, 9};
    // A flag outside the table, set so the copy can be seen to carry the scalar fields as well as
    // the descriptors.
    s->linkUpper = 1;
    GraphSpec *c = GraphSpec_Copy(s, &st);
    ASSERT_EQ(st, 0u);
    // The copy owns a separate table, which is why c and s are each freed with their own
    // GraphSpec_Free below.
    EXPECT_NE(c->descriptors, s->descriptors);
    EXPECT_EQ(c->descriptorCapacity, 100);
    EXPECT_EQ(c->linkUpper, 1);
    EXPECT_EQ(c->descriptors[1].id, 501);
    EXPECT_EQ(c->descriptors[2].id, 0);
    GraphSpec_Free(c);
    GraphSpec_Free(s);
    // Freeing a null spec is accepted and answers 0.
    EXPECT_EQ(GraphSpec_Free(nullptr), 0u);

    // A value-initialised Environment is refused with ZT_E_INVALID, and no spec is made.
    Environment none{};
    EXPECT_EQ(GraphSpec_Create(&none, &st), nullptr);
    EXPECT_EQ(st, ZT_E_INVALID);
    // The spec, then its descriptor table.
    EXPECT_GE(faultsweep::failEachAllocation(
                  t.host, [&] { return GraphSpec_Create(&t.env, &st); },
                  [&](int64_t at, GraphSpec *made) {
                      // At each failure point, numbered by at, creation returns null with
                      // ZT_E_NOMEM. The sweep must find at least two points: the spec and its
                      // descriptor table.
                      EXPECT_EQ(made, nullptr) << at;
                      EXPECT_EQ(st, ZT_E_NOMEM);
                  },
                  [&](GraphSpec *made) {
                      EXPECT_EQ(st, 0u);
                      GraphSpec_Free(made);
                  }),
              2);
}

// ---- creation ---------------------------------------------------------------------

TEST(GraphCreate, RefusesBadSpecsAndNodeCounts) {
    TestEnv t;
    GraphSpec *s = t.spec();
    // Measured after the spec exists, so each refused Graph_Create can be checked to keep no
    // bytes, including any work it did for earlier, valid descriptors.
    const uint64_t before = t.bytesHeld();
    // what labels the failure, edit spoils one field of the spec, and n is the node count passed
    // to Graph_Create. Every case must come back null with ZT_E_INVALID.
    struct Case {
        const char *what;
        void (*edit)(GraphSpec *);
        int32_t n;
    };
    const Case cases[] = {
        {"negative node count", [](GraphSpec *) {}, -1},
        {"direction 3", [](GraphSpec *x) { x->direction = 3; }, 2},
        {"direction -1", [](GraphSpec *x) { x->direction = -1; }, 2},
        {"count above capacity", [](GraphSpec *x) { x->descriptorCount = 101; }, 2},
        {"negative count", [](GraphSpec *x) { x->descriptorCount = -1; }, 2},
        {"null table",
         [](GraphSpec *x) {
             // A nonzero count with no table to read it from.
             x->descriptorCount = 1;
             x->descriptors = nullptr;
         },
         2},
        {"unknown table",
         [](GraphSpec *x) {
             x->descriptorCount = 1;
             x->descriptors[0] = GraphSpecAttr{300, ZT_ATTR_INT32, 3};
         },
         2},
        {"unknown type",
         [](GraphSpec *x) {
             x->descriptorCount = 1;
             x->descriptors[0] = GraphSpecAttr{300, 7, ZT_ATTR_TABLE_LINK};
         },
         2},
        {"link weight as an int",
         [](GraphSpec *x) {
             // Id 60 is the slot the link-weight flag fills with a double, as the record-format
             // test shows. Declaring it int32 on the link table clashes with that type.
             x->descriptorCount = 1;
             x->descriptors[0] = GraphSpecAttr{60, ZT_ATTR_INT32, ZT_ATTR_TABLE_LINK};
         },
         2},
        {"link colour as a byte",
         [](GraphSpec *x) {
             x->descriptorCount = 1;
             x->descriptors[0] = GraphSpecAttr{121, ZT_ATTR_BYTE, ZT_ATTR_TABLE_LINK};
         },
         2},
        {"node colour as a double",
         [](GraphSpec *x) {
             x->descriptorCount = 1;
             x->descriptors[0] = GraphSpecAttr{101, ZT_ATTR_DOUBLE, ZT_ATTR_TABLE_NODE};
         },
         2},
        {"marker as a double",
         [](GraphSpec *x) {
             x->descriptorCount = 1;
             x->descriptors[0] = GraphSpecAttr{207, ZT_ATTR_DOUBLE, ZT_ATTR_TABLE_GRAPH};
         },
         2},
        {"link id above the limit",
         [](GraphSpec *x) {
             x->descriptorCount = 1;
             // One past ZT_ATTR_MAX_ID. The accepting test below shows that ZT_ATTR_MAX_ID itself
             // is taken on a node table.
             x->descriptors[0] =
                 GraphSpecAttr{ZT_ATTR_MAX_ID + 1, ZT_ATTR_BYTE, ZT_ATTR_TABLE_LINK};
         },
         2},
        {"node id of fifty million",
         [](GraphSpec *x) {
             x->descriptorCount = 1;
             x->descriptors[0] = GraphSpecAttr{50000000, ZT_ATTR_DOUBLE, ZT_ATTR_TABLE_NODE};
         },
         1},
        {"graph id INT32_MAX after a good one",
         [](GraphSpec *x) {
             x->descriptorCount = 2;
             // A valid first entry does not save the table. The second entry still refuses
             // creation, and whatever the first registered must be released, as the bytesHeld
             // check confirms.
             x->descriptors[0] = GraphSpecAttr{300, ZT_ATTR_INT32, ZT_ATTR_TABLE_GRAPH};
             x->descriptors[1] = GraphSpecAttr{INT32_MAX, ZT_ATTR_INT32, ZT_ATTR_TABLE_GRAPH};
         },
         2},
    };
    // Kept because the null-table case overwrites the pointer. It is put back after every case so
    // that GraphSpec_Free releases the table the spec owns.
    GraphSpecAttr *table = s->descriptors;
    for (const Case &c : cases) {
        // A shallow copy: it restores the scalar fields and the table pointer, but entries the
        // edits wrote into the table stay. They do no harm once descriptorCount is back at its
        // saved value of zero.
        GraphSpec saved = *s;
        c.edit(s);
        uint32_t st = 0;
        EXPECT_EQ(Graph_Create(s, c.n, &st), nullptr) << c.what;
        EXPECT_EQ(st, ZT_E_INVALID) << c.what;
        *s = saved;
        s->descriptors = table;
        EXPECT_EQ(t.bytesHeld(), before) << c.what;  // a refused creation keeps nothing
    }
    uint32_t st = 0;
    EXPECT_EQ(Graph_Create(nullptr, 2, &st), nullptr);
    EXPECT_EQ(st, ZT_E_INVALID);
    GraphSpec_Free(s);
}

TEST(GraphCreate, AcceptsCallerAttributesOfTheirOwnOrWithTheModulesType) {
    TestEnv t;
    GraphSpec *s = t.spec();
    // With the module's weight on, the caller's id 60 on the link table agrees in type (double)
    // and is accepted alongside it. Id 60 on the node table is a separate entry with its own type.
    s->linkWeight = 1;
    s->descriptorCount = 5;
    s->descriptors[0] = GraphSpecAttr{60, ZT_ATTR_DOUBLE, ZT_ATTR_TABLE_LINK};  // same type
    s->descriptors[1] = GraphSpecAttr{60, ZT_ATTR_BYTE, ZT_ATTR_TABLE_NODE};    // not a node id
    s->descriptors[2] = GraphSpecAttr{300, ZT_ATTR_BYTE, ZT_ATTR_TABLE_LINK};
    s->descriptors[3] = GraphSpecAttr{301, ZT_ATTR_INT64, ZT_ATTR_TABLE_GRAPH};
    // The highest id a node table accepts; one more is refused in the previous test.
    s->descriptors[4] = GraphSpecAttr{ZT_ATTR_MAX_ID, ZT_ATTR_INT32, ZT_ATTR_TABLE_NODE};
    uint32_t st = 1;
    Graph *g = Graph_Create(s, 2, &st);
    ASSERT_EQ(st, 0u);
    EXPECT_EQ(AttrLayout_Type(g->linkLayout, 300), ZT_ATTR_BYTE);
    EXPECT_EQ(AttrLayout_Type(g->nodeLayout, 60), ZT_ATTR_BYTE);
    EXPECT_EQ(AttrLayout_Type(g->graphLayout, 301), ZT_ATTR_INT64);
    EXPECT_EQ(AttrLayout_Type(g->nodeLayout, ZT_ATTR_MAX_ID), ZT_ATTR_INT32);
    // Writing a byte through the address AttrLayout_Value gives and reading it back shows that the
    // caller's id 300 has its own working slot in the link record.
    GraphLink *l = Graph_AddLink(g, 0, 1, &st);
    *static_cast<uint8_t *>(AttrLayout_Value(g->linkLayout, l->record, 300)) = 200;
    EXPECT_EQ(*static_cast<uint8_t *>(AttrLayout_Value(g->linkLayout, l->record, 300)), 200);
    Graph_Destroy(g);
    GraphSpec_Free(s);
}

TEST(GraphCreate, NodesCapacitiesDefaultsAndDirection) {
    TestEnv t;
    GraphSpec *s = t.spec(2);
    s->nodeHint = 3;
    // With hints 3 and -5 and 25 nodes, both capacities come out at 25: the node count outweighs
    // the small node hint, and the negative link hint does not shrink the link store below it.
    s->linkHint = -5;
    uint32_t st = 1;
    Graph *g = Graph_Create(s, 25, &st);
    ASSERT_EQ(st, 0u);
    EXPECT_EQ(g->env, &t.env);
    EXPECT_EQ(Graph_NodeCount(g), 25);
    EXPECT_EQ(Graph_LinkCount(g), 0);
    EXPECT_EQ(g->nodeCapacity, 25);
    EXPECT_EQ(g->linkCapacity, 25);
    EXPECT_EQ(Graph_Direction(g), 2);
    EXPECT_EQ(g->direction, 2);
    // Each made node knows its own index. Indices outside 0..24 give null rather than reading past
    // the array.
    for (int32_t i = 0; i < 25; ++i) EXPECT_EQ(Graph_GetNode(g, i)->index, i);
    EXPECT_EQ(Graph_GetNode(g, 25), nullptr);
    EXPECT_EQ(Graph_GetNode(g, -1), nullptr);
    // Every default is the missing value, compared by bit pattern through bitsOf so that the check
    // pins the exact pattern rather than relying on double equality.
    for (double d : {g->defaultLinkWeight, g->defaultLower, g->defaultUpper, g->defaultLinkValue,
                     g->defaultNodeWeight})
        EXPECT_EQ(graphtest::bitsOf(d), zt::kMissingBits);
    // The graph keeps its own copy of the spec, so the edit to s further down does not reach a
    // graph that already exists.
    EXPECT_NE(g->spec, s);
    EXPECT_EQ(g->spec->direction, 2);
    EXPECT_EQ(Graph_HasMarker(g, ZT_GATTR_MARK_CREATED), 1);
    EXPECT_EQ(Graph_FirstLink(g), nullptr);
    Graph_Destroy(g);

    // With a hint of 40 and no nodes, the node hint sets the capacity at 40, while the link
    // capacity settles at 10, the default link hint.
    s->nodeHint = 40;
    g = Graph_Create(s, 0, &st);
    ASSERT_EQ(st, 0u);
    EXPECT_EQ(g->nodeCapacity, 40);
    EXPECT_EQ(g->linkCapacity, 10);
    EXPECT_EQ(Graph_NodeCount(g), 0);
    Graph_Destroy(g);
    GraphSpec_Free(s);
    // Destroying a null graph answers 0. The memory sweep below relies on this when it destroys
    // copies that were never made.
    EXPECT_EQ(Graph_Destroy(nullptr), 0u);
}

TEST(GraphCreate, RecordFormatOfAFullSetOfFlags) {
    TestEnv t;
    GraphSpec *s = t.spec(0);
    // Every link and node flag, plus reqAll so that the work attributes are registered too. The
    // offsets below then describe the fullest record.
    s->linkWeight = s->linkWeight2 = s->linkLower = s->linkUpper = s->linkValue8 = s->linkValue =
        s->linkIndex = s->linkColour = 1;
    s->nodeWeight = s->nodeWeight2 = s->nodeValue8 = s->nodeValue32 = s->nodeColour = 1;
    s->reqAll = 1;
    uint32_t st = 1;
    Graph *g = Graph_Create(s, 2, &st);
    ASSERT_EQ(st, 0u);
    GraphLink *l = Graph_AddLink(g, 0, 1, &st);
    ASSERT_EQ(st, 0u);
    auto linkOffset = [&](int32_t id) {
        return static_cast<uint8_t *>(AttrLayout_Value(g->linkLayout, l->record, id)) -
               static_cast<uint8_t *>(l->record);
    };
    auto nodeOffset = [&](int32_t id) {
        void *r = g->nodes[0]->record;
        return static_cast<uint8_t *>(AttrLayout_Value(g->nodeLayout, r, id)) -
               static_cast<uint8_t *>(r);
    };
    // Byte offsets: the eight link ids take 8-byte steps in registration order, so 70 sits before
    // 64. The last, 121, takes 4 bytes at 56, giving a 60-byte record that the record pool rounds
    // up to 64, the next multiple of eight.
    const std::pair<int32_t, ptrdiff_t> linkSlots[] = {{60, 0},  {61, 8},  {62, 16},  {63, 24},
                                                       {70, 32}, {64, 40}, {120, 48}, {121, 56}};
    for (auto [id, off] : linkSlots) EXPECT_EQ(linkOffset(id), off) << id;
    EXPECT_EQ(g->linkLayout->recordSize, 60u);
    EXPECT_EQ(g->linkLayout->recordPool->itemSize, 64u);
    // On nodes, three 8-byte slots are followed by two 4-byte ones at 24 and 28, so the node
    // record is 32 bytes and needs no rounding.
    const std::pair<int32_t, ptrdiff_t> nodeSlots[] = {
        {52, 0}, {53, 8}, {54, 16}, {100, 24}, {101, 28}};
    for (auto [id, off] : nodeSlots) EXPECT_EQ(nodeOffset(id), off) << id;
    EXPECT_EQ(g->nodeLayout->recordSize, 32u);
    // Types as the module reads them.
    const std::pair<int32_t, int32_t> linkTypes[] = {{60, 3}, {61, 3}, {62, 3},  {63, 3},
                                                     {64, 4}, {70, 3}, {120, 1}, {121, 0}};
    for (auto [id, type] : linkTypes) EXPECT_EQ(AttrLayout_Type(g->linkLayout, id), type) << id;
    // Registered and unset: zero.
    EXPECT_EQ(*graphtest::linkAttr<double>(g, l, 63), 0.0);
    EXPECT_EQ(*graphtest::linkAttr<int64_t>(g, l, 120), 0);
    Graph_Destroy(g);

    // Link flags without the algorithm requests: the colour flag registers nothing.
    s->reqAll = 0;
    g = Graph_Create(s, 2, &st);
    ASSERT_EQ(st, 0u);
    EXPECT_EQ(g->linkLayout->recordSize, 56u);
    EXPECT_EQ(Graph_HasLinkAttr(g, 121), 0);
    EXPECT_EQ(Graph_HasNodeAttr(g, 101), 0);
    Graph_Destroy(g);
    GraphSpec_Free(s);
}

struct MarkerCase {
    const char *what;
    int32_t direction;
    // Sets one request field on the spec before creation.
    void (*edit)(GraphSpec *);
    std::set<int32_t> graphIds;  // besides 3
    // Node attribute ids expected in ascending order, the order in which the scan below collects
    // them.
    std::vector<int32_t> nodeIds;
    std::vector<int32_t> linkIds;  // in registration order
};

TEST(GraphCreate, AlgorithmRequestsRegisterTheirMarkersAndWorkAttributes) {
    // The rows show that the registrations depend on direction as well as on the request. For
    // example, components register link id 121 only when undirected, and undirected components on
    // a directed graph register both 120 and 121.
    const MarkerCase cases[] = {
        {"nothing", 0, [](GraphSpec *) {}, {207}, {}, {}},
        {"components, undirected",
         0,
         [](GraphSpec *s) { s->reqComponents = 1; },
         {201, 206, 207},
         {101},
         {121}},
        {"components, directed",
         1,
         [](GraphSpec *s) { s->reqComponents = 1; },
         {202, 205, 207},
         {101},
         {}},
        {"biconnected",
         0,
         [](GraphSpec *s) { s->reqBiconnected = 1; },
         {203, 205, 207},
         {101},
         {120}},
        {"first path mode weighted",
         1,
         [](GraphSpec *s) { s->reqPathMode1 = 1; },
         {207, 208},
         {},
         {}},
        {"first path mode unweighted",
         1,
         [](GraphSpec *s) { s->reqPathMode1 = 2; },
         {204, 207},
         {101},
         {}},
        {"third path mode both",
         1,
         [](GraphSpec *s) { s->reqPathMode3 = 3; },
         {204, 207, 208},
         {101},
         {120}},
        {"shortest paths",
         1,
         [](GraphSpec *s) { s->reqShortPaths = 1; },
         {204, 207, 208},
         {101},
         {}},
        {"breadth-first", 0, [](GraphSpec *s) { s->reqBfs = 1; }, {204, 207, 209}, {101}, {}},
        {"all, undirected",
         0,
         [](GraphSpec *s) { s->reqAll = 1; },
         {201, 203, 204, 205, 206, 207, 208, 210},
         {101},
         {121, 120}},
        {"all, directed",
         2,
         [](GraphSpec *s) { s->reqAll = 1; },
         {202, 204, 205, 207, 208, 210},
         {101},
         {}},
        {"depth-first, directed",
         1,
         [](GraphSpec *s) { s->reqDfs = 1; },
         {205, 207, 211},
         {101},
         {}},
        {"depth-first, undirected",
         0,
         [](GraphSpec *s) { s->reqDfs = 1; },
         {206, 207, 211},
         {101},
         {121}},
        {"link index", 1, [](GraphSpec *s) { s->reqLinkIndex = 1; }, {207}, {}, {120}},
        {"undirected components on a directed graph",
         1,
         [](GraphSpec *s) { s->reqUndirectedComponents = 1; },
         {201, 206, 207},
         {101},
         {120, 121}},
    };
    for (const MarkerCase &c : cases) {
        TestEnv t;
        GraphSpec *s = t.spec(c.direction);
        c.edit(s);
        uint32_t st = 1;
        Graph *g = Graph_Create(s, 1, &st);
        ASSERT_EQ(st, 0u) << c.what;
        std::set<int32_t> marks;
        // Markers are probed over ids 0..300, skipping id 3 in every case so that only the
        // request-specific markers are compared.
        for (int32_t id = 0; id <= 300; ++id)
            if (id != 3 && Graph_HasMarker(g, id)) marks.insert(id);
        EXPECT_EQ(marks, c.graphIds) << c.what;
        std::vector<int32_t> nodeIds, linkIds;
        for (int32_t id = 0; id <= 300; ++id)
            if (Graph_HasNodeAttr(g, id)) nodeIds.push_back(id);
        // Link ids in slot order.
        std::vector<std::pair<uint64_t, int32_t>> bySlot;
        // AttrLayout_MaxId bounds the scan so that table[id] is read only inside the layout's
        // table. Sorting by offset then recovers registration order, such as 121 before 120 in the
        // undirected all case.
        for (int32_t id = 0; id <= AttrLayout_MaxId(g->linkLayout); ++id)
            if (Graph_HasLinkAttr(g, id)) bySlot.push_back({g->linkLayout->table[id].offset, id});
        std::sort(bySlot.begin(), bySlot.end());
        for (auto &p : bySlot) linkIds.push_back(p.second);
        EXPECT_EQ(nodeIds, c.nodeIds) << c.what;
        EXPECT_EQ(linkIds, c.linkIds) << c.what;
        Graph_Destroy(g);
        GraphSpec_Free(s);
    }
}

// ---- links ------------------------------------------------------------------------

TEST(GraphAddLink, SelfLoopsParallelLinksAndTheExistingLink) {
    TestEnv t;
    GraphSpec *s = t.spec(0);
    uint32_t st = 0;
    Graph *g = Graph_Create(s, 3, &st);
    // The default spec rejects self-loops: null and kSelfLoop, and the link count stays at zero.
    EXPECT_EQ(Graph_AddLink(g, 0, 0, &st), nullptr);
    EXPECT_EQ(st, kSelfLoop);
    GraphLink *a = Graph_AddLink(g, 0, 1, &st);
    ASSERT_EQ(st, 0u);
    // Without parallel links, the same ends return the first link with kExisting instead of making
    // a second.
    EXPECT_EQ(Graph_AddLink(g, 0, 1, &st), a);
    EXPECT_EQ(st, kExisting);
    EXPECT_EQ(Graph_AddLink(g, 1, 0, &st), a);  // undirected: the same pair
    EXPECT_EQ(st, kExisting);
    EXPECT_EQ(Graph_LinkCount(g), 1);
    // Nothing is logged under this message id: refusals by rule only set st, unlike the bad ends
    // in a later test, which each log one message.
    EXPECT_TRUE(t.messages(0x82fff0cd).empty());  // refusals of rules are silent
    Graph_Destroy(g);

    // Directed at both ends: u->v and v->u cannot both exist.
    s->direction = 2;
    g = Graph_Create(s, 3, &st);
    a = Graph_AddLink(g, 0, 1, &st);
    EXPECT_EQ(Graph_AddLink(g, 1, 0, &st), a);
    EXPECT_EQ(st, kExisting);
    Graph_Destroy(g);

    // Directed at the tail: they can.
    s->direction = 1;
    g = Graph_Create(s, 3, &st);
    a = Graph_AddLink(g, 0, 1, &st);
    GraphLink *b = Graph_AddLink(g, 1, 0, &st);
    EXPECT_EQ(st, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(Graph_AddLink(g, 0, 1, &st), a);
    EXPECT_EQ(st, kExisting);
    Graph_Destroy(g);

    // Self-loops allowed: one entry in its node's array.
    s->direction = 0;
    // With loops allowed, a loop is stored once in its node's array, so the degree is 1, not 2,
    // and Graph_FindLink finds it.
    s->rejectSelfLoops = 0;
    g = Graph_Create(s, 3, &st);
    GraphLink *loop = Graph_AddLink(g, 2, 2, &st);
    ASSERT_EQ(st, 0u);
    EXPECT_EQ(GraphNode_Degree(Graph_GetNode(g, 2)), 1);
    EXPECT_EQ(Graph_FindLink(g, 2, 2, &st), loop);
    Graph_Destroy(g);
    GraphSpec_Free(s);
}

TEST(GraphAddLink, NodesAreMadeOnDemand) {
    TestEnv t;
    GraphSpec *s = t.spec(1);
    s->nodeWeight = 1;
    uint32_t st = 0;
    Graph *g = Graph_Create(s, 3, &st);
    // Head 7 lies past the three made nodes. Nodes 3..7 are made so that every index up to the
    // larger end exists, each with a record because node weights are registered.
    ASSERT_NE(Graph_AddLink(g, 0, 7, &st), nullptr);
    EXPECT_EQ(Graph_NodeCount(g), 8);
    for (int32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(g->nodes[i]->index, i);
        EXPECT_NE(g->nodes[i]->record, nullptr);
    }
    // Past the node capacity: the array grows to twice the new count.
    ASSERT_NE(Graph_AddLink(g, 30, 2, &st), nullptr);
    // Count 31 exceeds the capacity, which becomes 62, twice the new count. The slots past the
    // count stay null.
    EXPECT_EQ(Graph_NodeCount(g), 31);
    EXPECT_EQ(g->nodeCapacity, 62);
    EXPECT_EQ(g->nodes[31], nullptr);
    // Node 30 has a fresh zeroed record, so its weight reads 0.0 rather than the missing default.
    EXPECT_EQ(GraphNode_Weight(g->nodes[30], g), 0.0);  // registered, fresh record
    Graph_Destroy(g);
    GraphSpec_Free(s);
}

TEST(GraphAddLink, BadEndsAreRefusedWithAMessage) {
    TestEnv t;
    GraphSpec *s = t.spec(0);
    uint32_t st = 0;
    Graph *g = Graph_Create(s, 3, &st);
    // Negative ends and INT32_MAX at either end. None of them makes nodes or links, as the counts
    // after the loop show.
    const std::pair<int32_t, int32_t> bad[] = {{-1, 2}, {2, -7}, {INT32_MAX, 0}, {1, INT32_MAX}};
    for (auto [tail, head] : bad) {
        t.journal->clear();
        EXPECT_EQ(Graph_AddLink(g, tail, head, &st), nullptr);
        EXPECT_EQ(st, ZT_E_INVALID);
        // Exactly one message per refusal, with severity 4 and the tail and head as its two
        // integer arguments, in that order.
        auto m = t.messages(0x82fff0cd);
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].severity, 4);
        ASSERT_EQ(m[0].args.size(), 2u);
        EXPECT_EQ(m[0].args[0].integer, tail);
        EXPECT_EQ(m[0].args[1].integer, head);
    }
    EXPECT_EQ(Graph_NodeCount(g), 3);
    EXPECT_EQ(Graph_LinkCount(g), 0);
    // A graph without node array refuses every link the same way.
    GraphNode **nodes = g->nodes;
    g->nodes = nullptr;
    t.journal->clear();
    EXPECT_EQ(Graph_AddLink(g, 0, 1, &st), nullptr);
    EXPECT_EQ(st, ZT_E_INVALID);
    EXPECT_EQ(t.messages(0x82fff0cd).size(), 1u);
    g->nodes = nodes;
    EXPECT_EQ(Graph_AddLink(nullptr, 0, 1, &st), nullptr);
    EXPECT_EQ(st, ZT_E_INVALID);
    Graph_Destroy(g);
    GraphSpec_Free(s);
}

TEST(GraphAddLink, ParallelLinksStandNewestFirstAndFindLinkFindsTheNewest) {
    TestEnv t;
    GraphSpec *s = t.spec(0);
    s->allowParallel = 1;
    uint32_t st = 0;
    Graph *g = Graph_Create(s, 3, &st);
    // Three links between nodes 0 and 1, the last in the other order. Node 0's array lists them
    // newest first, and Graph_FindLink answers the newest for either order.
    GraphLink *l1 = Graph_AddLink(g, 0, 1, &st);
    GraphLink *l2 = Graph_AddLink(g, 0, 1, &st);
    GraphLink *l3 = Graph_AddLink(g, 1, 0, &st);
    const GraphNode *n0 = Graph_GetNode(g, 0);
    ASSERT_EQ(GraphNode_Degree(n0), 3);
    EXPECT_EQ(GraphNode_GetLink(n0, 0), l3);
    EXPECT_EQ(GraphNode_GetLink(n0, 1), l2);
    EXPECT_EQ(GraphNode_GetLink(n0, 2), l1);
    EXPECT_EQ(GraphNode_GetLink(n0, 3), nullptr);
    EXPECT_EQ(Graph_FindLink(g, 0, 1, &st), l3);
    EXPECT_EQ(Graph_FindLink(g, 1, 0, &st), l3);
    // An existing node with no link to 0 gives null with status 0. An end past the node count
    // gives ZT_E_INVALID, so Graph_FindLink makes no nodes.
    EXPECT_EQ(Graph_FindLink(g, 0, 2, &st), nullptr);
    EXPECT_EQ(st, 0u);
    EXPECT_EQ(Graph_FindLink(g, 0, 3, &st), nullptr);
    EXPECT_EQ(st, ZT_E_INVALID);
    Graph_Destroy(g);
    GraphSpec_Free(s);
}

TEST(GraphAddLink, AdjacencyCapacitySequence) {
    TestEnv t;
    GraphSpec *s = t.spec(1);
    uint32_t st = 0;
    Graph *g = Graph_Create(s, 5000, &st);
    std::vector<int32_t> seen;
    std::vector<int32_t> heads(4100);
    for (int32_t k = 0; k < 4100; ++k) heads[static_cast<size_t>(k)] = k + 1;
    std::mt19937 rng(3);
    std::shuffle(heads.begin(), heads.end(), rng);  // insertions in the middle too
    for (int32_t h : heads) {
        ASSERT_NE(Graph_AddLink(g, 0, h, &st), nullptr);
        const int32_t cap = g->nodes[0]->adjCapacity;
        if (seen.empty() || seen.back() != cap) seen.push_back(cap);
    }
    // Capacity doubles from 4 up to 1024 and then grows by 1000 at a time (2024, 3024, 4024,
    // 5024), the rule capacityFor below reproduces. Doubling 1024 would give 2048, which is above
    // 2000.
    EXPECT_EQ(seen, (std::vector<int32_t>{4, 8, 16, 32, 64, 128, 256, 512, 1024, 2024, 3024, 4024,
                                          5024}));
    std::vector<int32_t> expect(4100);
    for (int32_t k = 0; k < 4100; ++k) expect[static_cast<size_t>(k)] = k + 1;
    // Despite the shuffled insertions, node 0's neighbours come out sorted as 1..4100.
    EXPECT_EQ(graphtest::neighbours(g, 0), expect);
    Graph_Destroy(g);
    GraphSpec_Free(s);
}

TEST(GraphAddLink, CreationIndexNumbersAcceptedLinksOnly) {
    TestEnv t;
    GraphSpec *s = t.spec(0);
    s->linkIndex = 1;
    uint32_t st = 0;
    Graph *g = Graph_Create(s, 4, &st);
    GraphLink *a = Graph_AddLink(g, 0, 1, &st);
    // Neither refused call takes a number: the accepted links are numbered 0, 1 and 2
    // consecutively, and the next number is 3.
    Graph_AddLink(g, 1, 0, &st);  // refused: existing
    Graph_AddLink(g, 2, 2, &st);  // refused: self-loop
    GraphLink *b = Graph_AddLink(g, 2, 3, &st);
    GraphLink *c = Graph_AddLink(g, 3, 0, &st);
    EXPECT_EQ(GraphLink_Index(a, g), 0);
    EXPECT_EQ(GraphLink_Index(b, g), 1);
    EXPECT_EQ(GraphLink_Index(c, g), 2);
    EXPECT_EQ(g->nextLinkIndex, 3);
    Graph_Destroy(g);
    GraphSpec_Free(s);
}

// The capacity an array reaches for a degree: 4, 8, ..., 1024, 2024, ...
int32_t capacityFor(int32_t degree) {
    int32_t c = 0;
    while (c < degree) c = c == 0 ? 4 : (2 * c <= 2000 ? 2 * c : c + 1000);
    return c;
}

// Adjacency arrays against an oracle: sorted by the other end, newest first
// among equal ends, both ends unless directed at the tail, self-loops once,
// capacities of the one sequence.  Hinted graphs keep their first arrays in
// slots, which many nodes outgrow here; nodes past the hint (48 of them
// come from the node pool's second block) have none.
TEST(GraphAddLink, RandomBuildsMatchTheAdjacencyOracle) {
    for (int32_t direction : {0, 1, 2}) {
        for (int variant = 0; variant < 6; ++variant) {
            // Even variants store links as an array and odd ones as a list. Variants 2 and 3 start
            // from 12 caller-made nodes, and variants 4 and 5 use hints.
            const LinkForm form = variant % 2 == 0 ? LinkForm::Array : LinkForm::List;
            const bool callerNodes = variant == 2 || variant == 3;
            const bool hinted = variant >= 4;
            TestEnv t;
            GraphSpec *s = t.spec(direction);
            s->allowParallel = 1;
            s->rejectSelfLoops = 0;
            if (hinted) {
                s->nodeHint = 24;
                s->linkHint = 120;
            }
            Graph *g = graphtest::makeGraph(s, callerNodes ? 12 : 0, form);
            ASSERT_NE(g, nullptr);
            if (callerNodes) {
                // Nodes the store did not make itself: no block record.
                g->nodeBlock = nullptr;
                g->nodeBlockCount = 0;
            }
            // A different seed for each combination, so that no two runs share their sequence of
            // ends.
            std::mt19937 rng(static_cast<size_t>(direction * 10 + (form == LinkForm::List) +
                                                 5 * callerNodes + 7 * hinted));
            // Ends up to 39, or up to 71 when hinted, so hinted runs reach nodes well past the
            // 24-node hint.
            std::uniform_int_distribution<int32_t> end(0, 39 + (hinted ? 32 : 0));
            // Each entry is (other end, -serial). Sorting ascending orders by the other end and
            // then newest first, because a later serial is more negative.
            std::map<int32_t, std::vector<std::pair<int32_t, int32_t>>> oracle;  // (other, -serial)
            std::vector<GraphLink *> made;
            for (int32_t k = 0; k < 600; ++k) {
                const int32_t a = end(rng), b = end(rng);
                uint32_t st = 1;
                GraphLink *l = Graph_AddLink(g, a, b, &st);
                ASSERT_EQ(st, 0u);
                made.push_back(l);
                oracle[a].push_back({b, -k});
                // The tail always lists the link, and the head does too unless the graph is
                // directed at the tail. A loop is listed once.
                if (direction != 1 && a != b) oracle[b].push_back({a, -k});
            }
            // The store hands links back in creation order, the order made records.
            EXPECT_EQ(graphtest::linksOf(g), made);
            for (int32_t i = 0; i < Graph_NodeCount(g); ++i) {
                auto expect = oracle[i];
                std::sort(expect.begin(), expect.end());
                const GraphNode *node = Graph_GetNode(g, i);
                ASSERT_EQ(GraphNode_Degree(node), static_cast<int32_t>(expect.size()));
                // Capacities are checked only for nodes the store made itself.
                if (!callerNodes) {
                    EXPECT_EQ(node->adjCapacity, capacityFor(node->degree)) << i;
                }
                for (int32_t p = 0; p < node->degree; ++p) {
                    // Negating the second member recovers the serial k, which indexes made.
                    EXPECT_EQ(node->adjacency[p],
                              made[static_cast<size_t>(-expect[static_cast<size_t>(p)].second)])
                        << i << " " << p;
                }
            }
            Graph_Destroy(g);
            GraphSpec_Free(s);
        }
    }
}

TEST(GraphAddWeightedLink, WritesWeightsOnlyForANewLink) {
    TestEnv t;
    GraphSpec *s = t.spec(0);
    s->linkWeight = 1;
    s->linkWeight2 = 1;
    uint32_t st = 1;
    Graph *g = Graph_Create(s, 3, &st);
    // Both weights are written for a new link because ids 60 and 61 are registered.
    GraphLink *l = Graph_AddWeightedLink(g, 0, 1, 2.5, 7.0, &st);
    ASSERT_EQ(st, 0u);
    EXPECT_EQ(GraphLink_Weight(l, g), 2.5);
    EXPECT_EQ(GraphLink_Weight2(l, g), 7.0);
    // The same pair in reverse returns the existing link with kExisting and leaves its weights as
    // they were.
    EXPECT_EQ(Graph_AddWeightedLink(g, 1, 0, 9.0, 9.0, &st), l);
    EXPECT_EQ(st, kExisting);
    EXPECT_EQ(GraphLink_Weight(l, g), 2.5);
    EXPECT_EQ(GraphLink_Weight2(l, g), 7.0);
    Graph_Destroy(g);
    // Without the weight attribute: the link, no weights.
    s->linkWeight = 0;
    g = Graph_Create(s, 3, &st);
    l = Graph_AddWeightedLink(g, 0, 1, 2.5, 7.0, &st);
    ASSERT_EQ(st, 0u);
    EXPECT_EQ(graphtest::bitsOf(GraphLink_Weight(l, g)), zt::kMissingBits);
    EXPECT_EQ(GraphLink_Weight2(l, g), 0.0);  // 61 registered, never written
    Graph_Destroy(g);
    GraphSpec_Free(s);
}

// ---- destruction and memory failures ----------------------------------------------

TEST(GraphDestroy, ReturnsEverythingToThePool) {
    for (LinkForm form : {LinkForm::Array, LinkForm::List}) {
        TestEnv t;
        GraphSpec *s = t.spec(0);
        s->linkWeight = s->nodeWeight = s->reqAll = 1;
        // The baseline includes the spec, so the final check covers only the graph and its clone,
        // in each link form.
        const uint64_t withSpec = t.bytesHeld();
        Graph *g = graphtest::makeGraph(s, 5, form);
        ASSERT_NE(g, nullptr);
        uint32_t st = 0;
        // Statuses are not checked. Heads reach 1000, so most nodes are made on demand well past
        // the five made at creation.
        for (int32_t k = 0; k < 3000; ++k) Graph_AddLink(g, k % 97, (k * 7) % 1001, &st);
        Graph *c = Graph_Clone(g, &st);
        ASSERT_EQ(st, 0u);
        Graph_Destroy(c);
        Graph_Destroy(g);
        EXPECT_EQ(t.bytesHeld(), withSpec) << graphtest::formName(form);
        GraphSpec_Free(s);
    }
}

// A graph grown from the default spec and no nodes, as a caller who knows
// nothing in advance builds it, costs a few hundred host allocations more than
// the same graph built with exact hints, however many links it has: the
// node, link and record pools grow their blocks instead of making one per ten
// items.  Both graphs hold the same adjacency.
TEST(GraphCreate, AHintedBuildMakesNoArrayPerNodeAndABareOneFewAllocationsMore) {
    constexpr int32_t kNodes = 20000;
    constexpr int32_t kLinks = 10 * kNodes;
    std::mt19937 rng(5);
    std::vector<std::pair<int32_t, int32_t>> ends;
    // Ten links from each node k/10 to random heads. Sorting by (tail, head) gives every node its
    // links in one run.
    for (int32_t k = 0; k < kLinks; ++k)
        ends.push_back({k / 10, static_cast<int32_t>(rng() % kNodes)});
    std::sort(ends.begin(), ends.end());
    TestEnv t;
    const auto build = [&](bool hinted, int64_t *allocations) {
        GraphSpec *s = t.spec(ZT_DIRECTED_AT_TAIL);
        s->allowParallel = 1;
        s->rejectSelfLoops = 0;
        s->linkWeight = s->nodeWeight = s->linkIndex = 1;
        if (hinted) {
            s->nodeHint = kNodes;
            s->linkHint = kLinks;
        }
        // Only allocations made from creation onwards are counted, so the spec's own cost is left
        // out.
        const int64_t before = t.host.allocationCount();
        uint32_t st = 1;
        Graph *g = Graph_Create(s, hinted ? kNodes : 0, &st);
        EXPECT_EQ(st, 0u);
        for (const auto &[tail, head] : ends) {
            Graph_AddLink(g, tail, head, &st);
            EXPECT_EQ(st, 0u);
        }
        *allocations = t.host.allocationCount() - before;
        GraphSpec_Free(s);
        return g;
    };
    int64_t hintedCount = 0, bareCount = 0;
    Graph *hinted = build(true, &hintedCount);
    Graph *bare = build(false, &bareCount);
    // Every node 0..19999 is a tail in ends, so the bare build reaches all of them on demand.
    ASSERT_EQ(Graph_NodeCount(bare), kNodes);
    ASSERT_EQ(Graph_LinkCount(bare), kLinks);
    for (int32_t i = 0; i < kNodes; i += 97)
        EXPECT_EQ(graphtest::neighbours(bare, i), graphtest::neighbours(hinted, i)) << i;
    // Every node of the hinted build keeps its ten links in its slot: no
    // allocation per node.  The bare build makes each node's arrays (4, 8,
    // 16 entries) and beyond them few more than the hinted one.
    EXPECT_LE(hintedCount, 500);
    // Counts the arrays the bare build must allocate per node, one for each doubling from 4 up to
    // that node's capacity. With ten links, a node goes through 4, 8 and 16.
    int64_t arrays = 0;
    for (int32_t i = 0; i < kNodes; ++i)
        for (int32_t c = 4; c <= Graph_GetNode(bare, i)->adjCapacity; c *= 2) ++arrays;
    EXPECT_LE(bareCount, hintedCount + arrays + 500) << "hinted build: " << hintedCount;
    Graph_Destroy(bare);
    Graph_Destroy(hinted);
}

// Links that come in random order still lie close to their tail's others,
// so that a walk of a node's adjacency reads a few neighbouring lines: with
// ten links a node, at most a few in a hundred lie 20 cache lines or more
// from the middle of their tail's links.  A batch places its links as
// adding them one by one does.
TEST(GraphAddLink, ARandomBuildKeepsEachNodesLinksTogether) {
    constexpr int32_t kNodes = 20000;
    std::mt19937 rng(11);
    std::set<std::pair<int32_t, int32_t>> seen;
    std::vector<std::pair<int32_t, int32_t>> ends;
    // Ten distinct non-loop pairs per node on average. The set stops repeats, so no link is
    // refused as existing.
    while (ends.size() < 10 * static_cast<size_t>(kNodes)) {
        const auto t = static_cast<int32_t>(rng() % kNodes),
                   h = static_cast<int32_t>(rng() % kNodes);
        if (t != h && seen.insert({t, h}).second) ends.push_back({t, h});
    }
    for (const bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "in one batch" : "one by one");
        TestEnv t;
        GraphSpec *s = t.spec(ZT_DIRECTED_AT_TAIL);
        s->nodeHint = kNodes;
        s->linkHint = static_cast<int32_t>(ends.size());
        uint32_t st = 1;
        Graph *g = Graph_Create(s, kNodes, &st);
        if (batch) {
            std::vector<uint64_t> packed;
            // Graph_PackEnds folds both ends into one 64-bit value for the batch call.
            for (const auto &[tail, head] : ends) packed.push_back(Graph_PackEnds(tail, head));
            ASSERT_EQ(Graph_AppendLinks(g, packed.data(), static_cast<int64_t>(packed.size())), 0u);
        } else {
            for (const auto &[tail, head] : ends)
                ASSERT_NE(Graph_AddLink(g, tail, head, &st), nullptr);
        }
        // far counts links lying at least 20 cache lines of 64 bytes from the median address of
        // their tail's links.
        int64_t far = 0;
        for (int32_t i = 0; i < kNodes; ++i) {
            const GraphNode *node = Graph_GetNode(g, i);
            std::vector<uintptr_t> at;
            for (int32_t k = 0; k < node->degree; ++k)
                at.push_back(reinterpret_cast<uintptr_t>(node->adjacency[k]));
            std::sort(at.begin(), at.end());
            for (uintptr_t a : at) {
                const uintptr_t middle = at[at.size() / 2];
                far += (a > middle ? a - middle : middle - a) >= 20 * 64 ? 1 : 0;
            }
        }
        // The share is taken over all links. It must stay below 5 in 100, whether the links were
        // added one by one or as a batch.
        const double share = static_cast<double>(far) / static_cast<double>(ends.size());
        EXPECT_LT(share, 0.05) << far << " of " << ends.size() << " links lie apart";
        Graph_Destroy(g);
        GraphSpec_Free(s);
    }
}

// ---- bulk graphs -------------------------------------------------------------------

// A caller's bulk graph: links come from its first block, slot by slot, and
// each node's adjacency starts in its second block.  Growth past a node's
// capacity moves the node to an array of the store's own, which the store
// grows and frees with the graph; the caller's blocks go with the graph
// whole and are never freed or reallocated piece by piece.
TEST(GraphBulk, LinksComeFromTheBlockAndGrownAdjacencyIsFreedWithTheGraph) {
    struct Case {
        int32_t direction;
        int32_t links;     // all between nodes 0 and 1, parallel links allowed
        int32_t onBeyond;  // links from node 2 (made on demand, no block entry)
    };
    // Node 0 has 4 slots. Six and ten links overflow it, nine undirected links overflow both ends,
    // four just fit, and the last case adds five links from node 2, which has no slots in the
    // block.
    for (const Case c :
         {Case{1, 6, 0}, Case{1, 10, 0}, Case{0, 9, 0}, Case{2, 4, 0}, Case{1, 3, 5}}) {
        SCOPED_TRACE(testing::Message() << "direction " << c.direction << ", " << c.links
                                        << " links, " << c.onBeyond << " from a new node");
        TestEnv t;
        GraphSpec *s = t.spec(c.direction);
        s->allowParallel = 1;
        s->linkIndex = 1;
        const uint64_t withSpec = t.bytesHeld();
        uint32_t st = 1;
        Graph *g = Graph_Create(s, 2, &st);
        ASSERT_EQ(st, 0u);
        constexpr int32_t kCap = 4;
        // Sized to the graph's link capacity, so slot k of this block is the link made k-th.
        auto *linkBlock =
            ztg::allocArray<GraphLink>(g->env, static_cast<uint64_t>(g->linkCapacity), true);
        auto *adjBlock = ztg::allocArray<GraphLink *>(g->env, 2 * kCap, true);
        ASSERT_NE(linkBlock, nullptr);
        ASSERT_NE(adjBlock, nullptr);
        // Bulk mode: links come from the caller's block, and nodes 0 and 1 take consecutive 4-slot
        // windows of the adjacency block.
        g->bulk = 1;
        g->bulkLinks = linkBlock;
        g->bulkAdjacency = adjBlock;
        for (int32_t i = 0; i < 2; ++i) {
            g->nodes[i]->adjacency = adjBlock + i * kCap;
            g->nodes[i]->adjCapacity = kCap;
        }
        std::vector<GraphLink *> made;
        for (int32_t k = 0; k < c.links + c.onBeyond; ++k) {
            const bool beyond = k >= c.links;
            GraphLink *l = Graph_AddLink(g, beyond ? 2 : 0, 1, &st);
            ASSERT_EQ(st, 0u) << k;
            EXPECT_EQ(l, linkBlock + k) << k;  // slot k of the caller's block
            EXPECT_EQ(*graphtest::linkAttr<int64_t>(g, l, ZT_LATTR_INDEX), k);
            made.push_back(l);
        }
        EXPECT_EQ(graphtest::linksOf(g), made);
        // Newest first among links to the same end, at every end that lists them.
        std::vector<GraphLink *> atZero(made.rbegin() + c.onBeyond, made.rend());
        const GraphNode *zero = Graph_GetNode(g, 0);
        ASSERT_EQ(GraphNode_Degree(zero), c.links);
        for (int32_t k = 0; k < c.links; ++k)
            EXPECT_EQ(GraphNode_GetLink(zero, k), atZero[static_cast<size_t>(k)]) << k;
        const bool atHeads = c.direction != 1;
        // Node 1 lists every link, including those from node 2, unless the graph is directed at
        // the tail.
        EXPECT_EQ(GraphNode_Degree(Graph_GetNode(g, 1)), atHeads ? c.links + c.onBeyond : 0);
        // The newest 0-1 link is the last of the first c.links made.
        EXPECT_EQ(Graph_FindLink(g, 0, 1, &st), made[static_cast<size_t>(c.links - 1)]);
        // Arrays within capacity stay in the caller's block.
        if (c.links <= kCap) EXPECT_EQ(zero->adjacency, adjBlock);
        else EXPECT_TRUE(zero->adjacency < adjBlock || zero->adjacency >= adjBlock + 2 * kCap);
        Graph_Destroy(g);
        // The bytes return to the level with only the spec held: the graph releases the caller's
        // blocks and any array it grew.
        EXPECT_EQ(t.bytesHeld(), withSpec);
        GraphSpec_Free(s);
    }
}

// Every allocation of creation, insertion and copying fails in turn: each
// answers out of memory (or refuses the link with its message), never
// crashes, and the pool holds nothing once the objects are destroyed.
TEST(GraphMemory, AllocationFailureSweep) {
    for (LinkForm form : {LinkForm::Array, LinkForm::List}) {
        TestEnv t;
        GraphSpec *s = t.spec(0);
        // Every attribute that copying moves, and hints of 2, so that node, link and adjacency
        // growth all happen within a few links.
        s->linkWeight = s->linkLower = s->linkUpper = s->nodeWeight = s->reqAll = 1;
        s->nodeHint = 2;
        s->linkHint = 2;
        const uint64_t withSpec = t.bytesHeld();
        Graph *g = nullptr, *copy = nullptr, *reversed = nullptr;
        // Builds the graph, adds 40 links, clones it and makes a reversed copy. It stops at the
        // first failure and returns its status, or 0.
        const auto run = [&] {
            uint32_t st = 0;
            uint32_t failure = 0;
            g = graphtest::makeGraph(s, 3, form);
            copy = reversed = nullptr;
            if (g == nullptr) {
                failure = ZT_E_NOMEM;
            } else {
                // Growth of nodes, of the link store and of adjacency arrays.
                for (int32_t k = 0; k < 40 && failure == 0; ++k) {
                    // Tails cycle over nodes 0..4 and heads run from 3 to 42, so nodes are made on
                    // demand as links arrive.
                    GraphLink *l = Graph_AddWeightedLink(g, k % 5, 3 + k, 1.0 + k, 0.0, &st);
                    if (st != 0) {
                        EXPECT_EQ(st, ZT_E_NOMEM);
                        EXPECT_EQ(l, nullptr);
                        // A failed link logs exactly one message. The journal is cleared before
                        // each run, so only this run's message is counted.
                        EXPECT_EQ(t.messages(0x82fff0cd).size(), 1u);
                        failure = st;
                        // The graph is left as it was: its links are whole.
                        EXPECT_EQ(static_cast<int64_t>(graphtest::linksOf(g).size()),
                                  Graph_LinkCount(g));
                    }
                }
                if (failure == 0) {
                    copy = Graph_Clone(g, &st);
                    if (st != 0) {
                        failure = st;
                        EXPECT_EQ(copy, nullptr);
                    }
                }
                if (failure == 0) {
                    reversed = Graph_CloneReversed(g, &t.env, &st);
                    if (st != 0) {
                        failure = st;
                        EXPECT_EQ(reversed, nullptr);
                    }
                }
            }
            return failure;
        };
        // Destroys in reverse order of making, null objects included, and checks that the pool is
        // back to the spec-only level.
        const auto check = [&](int64_t at, uint32_t failure) {
            if (failure == 0) {
                EXPECT_EQ(Graph_LinkCount(copy), 40);
                EXPECT_EQ(Graph_LinkCount(reversed), 40);
            } else {
                EXPECT_EQ(failure, ZT_E_NOMEM) << at;
            }
            Graph_Destroy(reversed);
            Graph_Destroy(copy);
            Graph_Destroy(g);
            EXPECT_EQ(t.bytesHeld(), withSpec) << "fault at allocation " << at;
        };
        faultsweep::failEachAllocation(
            t.host, {.setup = [&] { t.journal->clear(); }, .stopAtFailure = true}, run,
            [&](int64_t at, uint32_t failure) {
                // A bound on how many failure points the sweep may find before the run completes.
                ASSERT_LT(at, 5000);
                check(at, failure);
            },
            [&](uint32_t failure) {
                EXPECT_EQ(failure, 0u);
                check(-1, failure);
            });
        GraphSpec_Free(s);
    }
}

// ---- copies -----------------------------------------------------------------------

// One link as built and as read back.
struct LinkData {
    int32_t tail, head;
    // Link weight and second weight, lower and upper bounds, and the value under id 70.
    double w, w2, lo, up, v70;
    int64_t value8;
};

struct Built {
    // The graph plus the values each link and node was given, for comparison after copies.
    Graph *g = nullptr;
    std::vector<LinkData> links;
    std::vector<double> supply, supply2;
    std::vector<int32_t> nodeValue;
};

// A graph with weights, bounds, values and supplies, built through the
// exported operations (bounds and supplies through AttrLayout_Value).
Built buildFull(TestEnv &t, GraphSpec *s, LinkForm form) {
    Built b;
    b.g = graphtest::makeGraph(s, 6, form);
    if (b.g == nullptr) return b;
    Graph *g = b.g;
    // Two triangles and four cross links. No pair repeats in either order, so all ten are accepted
    // in every direction.
    const std::pair<int32_t, int32_t> ends[] = {{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5},
                                                {5, 3}, {0, 3}, {2, 5}, {1, 4}, {4, 0}};
    int32_t k = 0;
    for (auto [tail, head] : ends) {
        uint32_t st = 1;
        // Every value depends on k, so a copy that swapped two links' values would not match.
        LinkData d{tail, head, 1.5 * k, -2.0 * k, 0.25 * k, 10.0 + k, 100.0 - k, 1000 + k};
        GraphLink *l = Graph_AddWeightedLink(g, tail, head, d.w, d.w2, &st);
        // A refused link takes no k, so b.links[k] lines up with the link whose creation index is
        // k.
        if (st != 0) continue;
        *graphtest::linkAttr<double>(g, l, ZT_LATTR_LOWER) = d.lo;
        *graphtest::linkAttr<double>(g, l, ZT_LATTR_UPPER) = d.up;
        GraphLink_SetAttr70(l, g, d.v70);
        *graphtest::linkAttr<int64_t>(g, l, ZT_LATTR_VALUE8) = d.value8;
        b.links.push_back(d);
        ++k;
    }
    for (int32_t i = 0; i < 6; ++i) {
        // Supplies alternate in sign: 0, -1, 6, -3, 12, -5.
        b.supply.push_back(i % 2 == 0 ? 3.0 * i : -1.0 * i);
        b.supply2.push_back(0.5 * i);
        b.nodeValue.push_back(40 + i);
        *graphtest::nodeAttr<double>(g, i, ZT_NATTR_WEIGHT) = b.supply[static_cast<size_t>(i)];
        *graphtest::nodeAttr<double>(g, i, ZT_NATTR_WEIGHT2) = b.supply2[static_cast<size_t>(i)];
        GraphNode_SetInt(g->nodes[i], g, ZT_NATTR_VALUE32, b.nodeValue[static_cast<size_t>(i)]);
    }
    (void)t;
    return b;
}

GraphSpec *fullSpec(TestEnv &t, int32_t direction) {
    GraphSpec *s = t.spec(direction);
    s->linkWeight = s->linkWeight2 = s->linkLower = s->linkUpper = s->linkValue = s->linkValue8 =
        s->linkIndex = s->linkColour = 1;
    s->nodeWeight = s->nodeWeight2 = s->nodeValue32 = s->nodeColour = 1;
    s->reqComponents = 1;
    return s;
}

// Reads a graph back through the accessors and compares with what was built.
void expectGraph(Graph *g, const Built &b, bool reversed, int32_t direction) {
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(Graph_Direction(g), direction);
    EXPECT_EQ(Graph_NodeCount(g), 6);
    const auto links = graphtest::linksOf(g);
    ASSERT_EQ(links.size(), b.links.size());
    for (size_t k = 0; k < links.size(); ++k) {
        const LinkData &d = b.links[k];
        int32_t tail = -1, head = -1;
        ASSERT_EQ(GraphLink_EndIds(links[k], &tail, &head), 0u);
        // A reversed copy swaps every link's ends but keeps its values and creation index.
        EXPECT_EQ(tail, reversed ? d.head : d.tail) << k;
        EXPECT_EQ(head, reversed ? d.tail : d.head) << k;
        EXPECT_EQ(GraphLink_Weight(links[k], g), d.w);
        EXPECT_EQ(GraphLink_Weight2(links[k], g), d.w2);
        EXPECT_EQ(GraphLink_Lower(links[k], g), d.lo);
        EXPECT_EQ(GraphLink_Upper(links[k], g), d.up);
        EXPECT_EQ(GraphLink_Attr70(links[k], g), d.v70);
        EXPECT_EQ(*graphtest::linkAttr<int64_t>(g, links[k], ZT_LATTR_VALUE8), d.value8);
        EXPECT_EQ(GraphLink_Index(links[k], g), static_cast<int64_t>(k));
        // The link colour is registered only when the graph is undirected. Elsewhere the read
        // falls back to -9, the default passed in.
        EXPECT_EQ(GraphLink_GetInt(links[k], g, ZT_LATTR_COLOUR, -9), direction == 0 ? 2 : -9);
        // Listed at its tail, and at its head unless directed at the tail.
        auto listedAt = [&](int32_t node) {
            const GraphNode *n = Graph_GetNode(g, node);
            return std::count(n->adjacency, n->adjacency + n->degree, links[k]);
        };
        EXPECT_EQ(listedAt(tail), 1);
        // The head lists the link unless the graph is directed at the tail. Each link appears
        // exactly once at each end that lists it.
        EXPECT_EQ(listedAt(head), direction == 1 ? 0 : 1);
    }
    for (int32_t i = 0; i < 6; ++i) {
        const GraphNode *n = Graph_GetNode(g, i);
        EXPECT_EQ(GraphNode_Weight(n, g), b.supply[static_cast<size_t>(i)]);
        EXPECT_EQ(GraphNode_Weight2(n, g), b.supply2[static_cast<size_t>(i)]);
        EXPECT_EQ(GraphNode_GetInt(n, g, ZT_NATTR_VALUE32, -1),
                  b.nodeValue[static_cast<size_t>(i)]);
        EXPECT_EQ(GraphNode_GetInt(n, g, ZT_NATTR_COLOUR, -1), 1);
    }
}

// Parameterised by direction (0, 1, 2) and link form, six runs in all.
class GraphCopies : public ::testing::TestWithParam<std::tuple<int32_t, LinkForm>> {};

TEST_P(GraphCopies, CloneAndReverseKeepEveryValue) {
    const auto [direction, form] = GetParam();
    TestEnv t;
    GraphSpec *s = fullSpec(t, direction);
    Built b = buildFull(t, s, form);
    ASSERT_NE(b.g, nullptr);
    ASSERT_EQ(b.links.size(), 10u);
    Graph *g = b.g;
    // Work colours set by an algorithm travel with the copies.
    for (GraphLink *l : graphtest::linksOf(g)) GraphLink_SetInt(l, g, ZT_LATTR_COLOUR, 2);
    for (int32_t i = 0; i < 6; ++i) GraphNode_SetInt(g->nodes[i], g, ZT_NATTR_COLOUR, 1);
    expectGraph(g, b, false, direction);

    uint32_t st = 1;
    Graph *clone = Graph_Clone(g, &st);
    ASSERT_EQ(st, 0u);
    EXPECT_EQ(clone->env, &t.env);
    EXPECT_NE(clone->links, nullptr);  // copies keep an array whatever the source kept
    expectGraph(clone, b, false, direction);

    // A reversed copy in another environment; the source's spec copy gets its
    // environment back.
    TestEnv other;
    // A reversed copy made in another environment. Afterwards the source's spec copy still names
    // the source's environment.
    Graph *rev = Graph_CloneReversed(g, &other.env, &st);
    ASSERT_EQ(st, 0u);
    EXPECT_EQ(rev->env, &other.env);
    EXPECT_EQ(g->spec->env, &t.env);
    expectGraph(rev, b, true, direction);
    // Reversing twice gives the source back.
    Graph *back = Graph_CloneReversed(rev, &t.env, &st);
    ASSERT_EQ(st, 0u);
    expectGraph(back, b, false, direction);

    Graph_Destroy(back);
    Graph_Destroy(rev);
    Graph_Destroy(clone);
    Graph_Destroy(g);
    GraphSpec_Free(s);
}

INSTANTIATE_TEST_SUITE_P(Directions, GraphCopies,
                         ::testing::Combine(::testing::Values(0, 1, 2),
                                            ::testing::Values(LinkForm::Array, LinkForm::List)),
                         [](const auto &test) {
                             // Test names join the direction number and the form's name, for
                             // example direction0 followed by formName.
                             return "direction" + std::to_string(std::get<0>(test.param)) +
                                    graphtest::formName(std::get<1>(test.param));
                         });

TEST(GraphCopies, ColourFlagsWithoutRequestsStillClone) {
    TestEnv t;
    GraphSpec *s = t.spec(0);
    // Colour flags with no algorithm request, a combination that registers no colour slots, as the
    // record-format test shows.
    s->nodeColour = 1;
    s->linkColour = 1;
    s->linkWeight = 1;
    uint32_t st = 1;
    Graph *g = Graph_Create(s, 3, &st);
    Graph_AddWeightedLink(g, 0, 1, 4.0, 0.0, &st);
    Graph *c = Graph_Clone(g, &st);
    EXPECT_EQ(st, 0u);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(GraphLink_Weight(graphtest::linksOf(c)[0], c), 4.0);
    Graph *r = Graph_CloneReversed(g, &t.env, &st);
    EXPECT_EQ(st, 0u);
    Graph_Destroy(r);
    Graph_Destroy(c);
    Graph_Destroy(g);
    GraphSpec_Free(s);
}

TEST(GraphCopies, AttributeCopiesFallBackAndRefuseAMissingDestinationSlot) {
    TestEnv t;
    GraphSpec *plain = t.spec(1);
    GraphSpec *rich = t.spec(1);
    rich->linkWeight = rich->linkWeight2 = rich->linkLower = rich->linkIndex = 1;
    rich->nodeWeight = rich->nodeWeight2 = rich->nodeValue32 = 1;
    uint32_t st = 1;
    Graph *src = Graph_Create(plain, 2, &st);
    GraphLink *sl = Graph_AddLink(src, 0, 1, &st);
    Graph *dst = Graph_Create(rich, 2, &st);
    GraphLink *dl = Graph_AddLink(dst, 0, 1, &st);
    // The source has none of the destination's slots, so the copy takes these graph defaults
    // instead.
    src->defaultLinkWeight = 8.0;
    src->defaultLower = -3.0;
    src->defaultNodeWeight = 5.0;
    ASSERT_EQ(Graph_CopyLinkAttrs(dst, src, dl, sl, rich), 0u);
    EXPECT_EQ(GraphLink_Weight(dl, dst), 8.0);
    // With no second weight in the source, the second weight also receives the source's default
    // link weight of 8.
    EXPECT_EQ(GraphLink_Weight2(dl, dst), 8.0);
    EXPECT_EQ(GraphLink_Lower(dl, dst), -3.0);
    EXPECT_EQ(GraphLink_Index(dl, dst), 0);
    ASSERT_EQ(Graph_CopyNodeAttrs(dst, src, dst->nodes[1], src->nodes[1], rich), 0u);
    EXPECT_EQ(GraphNode_Weight(dst->nodes[1], dst), 5.0);
    EXPECT_EQ(GraphNode_Weight2(dst->nodes[1], dst), 5.0);
    // The int slot reads -1 although the fallback passed to GetInt is 0, so the copy wrote -1 for
    // the absent source value.
    EXPECT_EQ(GraphNode_GetInt(dst->nodes[1], dst, ZT_NATTR_VALUE32, 0), -1);
    // The other way round the destination lacks the slots.
    EXPECT_EQ(Graph_CopyLinkAttrs(src, dst, sl, dl, rich), ZT_E_INVALID);
    EXPECT_EQ(Graph_CopyNodeAttrs(src, dst, src->nodes[0], dst->nodes[0], rich), ZT_E_INVALID);
    // A null spec is refused.
    EXPECT_EQ(Graph_CopyLinkAttrs(dst, src, dl, sl, nullptr), ZT_E_INVALID);
    Graph_Destroy(dst);
    Graph_Destroy(src);
    GraphSpec_Free(rich);
    GraphSpec_Free(plain);
}

TEST(GraphCopies, RefusesAGraphWithoutSpecOrABrokenLink) {
    TestEnv t;
    GraphSpec *s = t.spec(1);
    uint32_t st = 1;
    Graph *g = Graph_Create(s, 3, &st);
    Graph_AddLink(g, 0, 1, &st);
    Graph_AddLink(g, 1, 2, &st);
    const uint64_t held = t.bytesHeld();
    GraphLink *second = g->links[1];
    // A null entry among the links makes the clone refuse with ZT_E_INVALID and keep no bytes of
    // its partial work.
    g->links[1] = nullptr;
    EXPECT_EQ(Graph_Clone(g, &st), nullptr);
    EXPECT_EQ(st, ZT_E_INVALID);
    EXPECT_EQ(t.bytesHeld(), held);
    // The pointer is restored before the next cases so that Graph_Destroy can free the second
    // link.
    g->links[1] = second;
    Environment none{};
    EXPECT_EQ(Graph_CloneReversed(g, &none, &st), nullptr);
    EXPECT_EQ(st, ZT_E_INVALID);
    GraphSpec *own = g->spec;
    // Without a spec the graph cannot be cloned. The spec is put back so that Graph_Destroy can
    // free it with the graph.
    g->spec = nullptr;
    EXPECT_EQ(Graph_Clone(g, &st), nullptr);
    EXPECT_EQ(st, ZT_E_INVALID);
    g->spec = own;
    Graph_Destroy(g);
    GraphSpec_Free(s);
}

}  // namespace
