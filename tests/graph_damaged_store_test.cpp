// Graphs whose store records a host wrote wrong, handed to every kind: a
// node's degree above its adjacency's room, a link count above the links
// made, a null adjacency entry, a link end outside the graph, a negative
// degree, a link count below the links listed, a creation index past the
// link count.  The kinds refuse the faults their walks meet (call 0x803fc003,
// status word -2) and never read or write outside the store's arrays; the
// sanitizer build shows any that do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/solve_fixture.h"
#include "zt_ids.h"

namespace {

using solvetest::Edges;
using solvetest::GraphShape;

enum class Fault {
    DegreeAboveRoom,       // node 0 lists more entries than its array holds
    LinkCountAboveMade,    // the link count runs past the link array
    NullEntry,             // node 0's first adjacency entry is null
    EndOutside,            // link 0's head is a node the graph does not hold
    NegativeDegree,        // node 0's degree is below zero
    LinkCountBelowListed,  // the link count is half the links the adjacency lists
    IndexOutside,          // link 0's creation index (attribute 120) is 2^40
};

const char *faultName(Fault f) {
    switch (f) {
    case Fault::DegreeAboveRoom: return "degree above room";
    case Fault::LinkCountAboveMade: return "link count above links made";
    case Fault::NullEntry: return "null adjacency entry";
    case Fault::EndOutside: return "link end outside the graph";
    case Fault::NegativeDegree: return "negative degree";
    case Fault::LinkCountBelowListed: return "link count below the links listed";
    case Fault::IndexOutside: return "creation index past the link count";
    }
    return "?";
}

class GraphDamagedStore : public solvetest::SolveTest {
protected:
    GraphDamagedStore() : SolveTest(ZT_KIND_SHORTPATH) {}

    // A small graph the kind solves when the store is sound: K5 (the
    // assignment a complete 3 x 3 bipartite digraph), every request made,
    // weights on links and nodes.
    Graph *sound(int32_t kind) {
        const bool directed =
            kind == ZT_KIND_ASSIGNMENT || kind == ZT_KIND_MCF || kind == ZT_KIND_CLOSURE;
        Edges edges;
        int32_t n = 5;
        if (kind == ZT_KIND_ASSIGNMENT) {
            n = 6;
            for (int32_t r = 0; r < 3; ++r)
                for (int32_t c = 3; c < 6; ++c) edges.emplace_back(r, c);
        } else {
            for (int32_t a = 0; a < n; ++a)
                for (int32_t b = directed ? 0 : a + 1; b < n; ++b)
                    if (a != b) edges.emplace_back(a, b);
        }
        uint32_t st = 1;
        GraphSpec *spec = GraphSpec_Create(&graphEnv, &st);
        EXPECT_EQ(st, 0u);
        specs.push_back(spec);
        spec->direction = directed ? ZT_DIRECTED_AT_TAIL : ZT_UNDIRECTED;
        spec->reqAll = 1;
        spec->reqLinkIndex = 1;
        spec->linkWeight = 1;
        spec->nodeWeight = 1;
        spec->nodeHint = n;
        spec->linkHint = static_cast<int32_t>(edges.size());
        Graph *g = Graph_Create(spec, n, &st);
        EXPECT_EQ(st, 0u);
        graphs.push_back(g);
        double w = 1.0;
        for (const auto &e : edges) {
            Graph_AddWeightedLink(g, e.first, e.second, w, w, &st);
            EXPECT_EQ(st, 0u);
            w += 1.0;
        }
        return g;
    }

    Instance *instanceOf(int32_t kind) {
        uint32_t st = 1;
        Instance *i = slots().instanceCreate(ext, kind, &st);
        EXPECT_EQ(st, 0u);
        slots().setJournal(i, journal->journal());
        instances.push_back(i);
        if (kind == ZT_KIND_TSP) slots().setIntOption(i, ZT_TSP_OPT_USE_MILP, 0);
        if (kind == ZT_KIND_SHORTPATH) slots().setIntOption(i, ZT_SP_OPT_SOURCE, 0);
        return i;
    }

    // A new instance of the kind whose first solve is on the damaged small
    // graph; its call status.
    uint32_t firstSolveDamaged(int32_t kind, Fault f, Instance *&i) {
        Graph *g = sound(kind);
        i = instanceOf(kind);
        uint32_t call = 1;
        damaged(g, f, [&] { call = slots().solve(i, g); });
        return call;
    }

    // Damages g, runs solve, and mends g for its destruction.
    void damaged(Graph *g, Fault f, const std::function<void()> &solve) {
        GraphNode *zero = g->nodes[0], *one = g->nodes[1];
        GraphLink *first = g->links[0];
        const GraphNode saved0 = *zero, saved1 = *one;
        const GraphLink savedLink = *first;
        GraphLink *const entry = zero->adjacency[0];
        const int64_t links = g->linkCount;
        auto *index =
            static_cast<int64_t *>(AttrLayout_Value(g->linkLayout, first->record, ZT_LATTR_INDEX));
        const int64_t savedIndex = *index;
        GraphNode foreign{};
        foreign.index = 77;
        switch (f) {
        case Fault::DegreeAboveRoom: zero->degree = zero->adjCapacity + 4096; break;
        case Fault::LinkCountAboveMade: g->linkCount = g->linkCapacity + 4096; break;
        case Fault::NullEntry: zero->adjacency[0] = nullptr; break;
        case Fault::EndOutside: first->head = &foreign; break;
        case Fault::NegativeDegree: zero->degree = -3; break;
        case Fault::LinkCountBelowListed: g->linkCount = links / 2; break;
        case Fault::IndexOutside: *index = int64_t{1} << 40; break;
        }
        solve();
        *zero = saved0;
        *one = saved1;
        *first = savedLink;
        g->linkCount = links;
        zero->adjacency[0] = entry;
        *index = savedIndex;
    }
};

// Every kind on the damaged adjacency of a small graph: no kind reads or
// writes past the store's arrays, and a kind that reads the damaged field
// refuses the graph: 0x803fc003, or status word -2 (the travelling
// salesman and the shortest paths answer 0 with it).  The kinds that read
// no adjacency array (spanning tree, flow, components by their links), the
// cliques, which leave faulty entries out, and the cores, which count
// degrees only, answer as on the sound graph.
TEST_F(GraphDamagedStore, EveryKindRefusesWhatItReads) {
    struct Case {
        Fault fault;
        std::vector<int32_t> asSound;
    } cases[] = {
        {Fault::DegreeAboveRoom, {ZT_KIND_MST, ZT_KIND_MCF, ZT_KIND_CONCOMP}},
        {Fault::NullEntry,
         {ZT_KIND_MST, ZT_KIND_MCF, ZT_KIND_CONCOMP, ZT_KIND_CLIQUES, ZT_KIND_CORES}},
        {Fault::EndOutside, {ZT_KIND_MST, ZT_KIND_MCF, ZT_KIND_CLIQUES, ZT_KIND_CORES}},
    };
    for (const Case &c : cases) {
        for (int32_t kind = ZT_KIND_FIRST; kind <= ZT_KIND_LAST; ++kind) {
            SCOPED_TRACE(testing::Message() << faultName(c.fault) << ", kind " << kind);
            Graph *g = sound(kind);
            Instance *i = instanceOf(kind);
            ASSERT_EQ(slots().solve(i, g), 0u);
            const int32_t soundWord = intResult(ZT_RES_STATUS, i);
            uint32_t call = 1;
            damaged(g, c.fault, [&] { call = slots().solve(i, g); });
            const int32_t word = intResult(ZT_RES_STATUS, i);
            if (std::find(c.asSound.begin(), c.asSound.end(), kind) != c.asSound.end()) {
                EXPECT_EQ(call, 0u);
                EXPECT_EQ(word, soundWord);
            } else {
                EXPECT_TRUE(call == ZT_E_INVALID || (call == 0u && word == -2))
                    << "call " << call << ", word " << word;
            }
        }
    }
}

TEST_F(GraphDamagedStore, LinkCountPastTheArrayIsRefusedBeforeAnyKind) {
    for (int32_t kind = ZT_KIND_FIRST; kind <= ZT_KIND_LAST; ++kind) {
        SCOPED_TRACE(testing::Message() << "kind " << kind);
        Instance *i = nullptr;
        EXPECT_EQ(firstSolveDamaged(kind, Fault::LinkCountAboveMade, i), ZT_E_INVALID);
        EXPECT_EQ(intResult(ZT_RES_STATUS, i), ZT_STATUS_NOT_SOLVED);
    }
}

// A degree below zero lists no links, as the shared adjacency copy reads
// it: no kind writes before its arrays (the cores' buckets and centrality's
// matrix rows did, inside the caller's pool).
TEST_F(GraphDamagedStore, NegativeDegreeListsNoLinks) {
    for (int32_t kind = ZT_KIND_FIRST; kind <= ZT_KIND_LAST; ++kind) {
        SCOPED_TRACE(testing::Message() << "kind " << kind);
        Instance *i = nullptr;
        const uint32_t call = firstSolveDamaged(kind, Fault::NegativeDegree, i);
        EXPECT_TRUE(call == 0u || call == ZT_E_INVALID) << call;
    }
}

// Links whose creation index is no column of the link count's vectors:
// the kinds answer or refuse them without reading or writing past their
// arrays, and the travelling salesman, whose link vectors that index
// addresses, refuses them on a first solve and on a re-solve alike.
TEST_F(GraphDamagedStore, IndexPastTheLinkCount) {
    for (Fault f : {Fault::LinkCountBelowListed, Fault::IndexOutside}) {
        for (int32_t kind = ZT_KIND_FIRST; kind <= ZT_KIND_LAST; ++kind) {
            SCOPED_TRACE(testing::Message() << faultName(f) << ", kind " << kind);
            Instance *i = nullptr;
            const uint32_t call = firstSolveDamaged(kind, f, i);
            if (kind != ZT_KIND_TSP) {
                EXPECT_TRUE(call == 0u || call == ZT_E_INVALID) << call;
                continue;
            }
            EXPECT_EQ(call, 0u);
            EXPECT_EQ(intResult(ZT_RES_STATUS, i), ZT_TSP_STATUS_FAILED);
            Graph *g = sound(kind);
            ASSERT_EQ(slots().solve(i, g), 0u);
            ASSERT_EQ(intResult(ZT_RES_STATUS, i), ZT_TSP_STATUS_HEURISTIC_TOUR);
            damaged(g, f, [&] { EXPECT_EQ(slots().solve(i, g), 0u); });
            EXPECT_EQ(intResult(ZT_RES_STATUS, i), ZT_TSP_STATUS_FAILED);
            EXPECT_EQ(intResult(ZT_RES_SOLUTION, i), 0);
        }
    }
}

// A null entry in the node table, within the node count, is a node the
// store does not hold.  No kind reads through it; the closure, which walks
// every node's adjacency, refuses the graph as the other walks do.
TEST_F(GraphDamagedStore, NullNodeEntryIsNeverRead) {
    for (int32_t kind = ZT_KIND_FIRST; kind <= ZT_KIND_LAST; ++kind) {
        SCOPED_TRACE(testing::Message() << "kind " << kind);
        Graph *g = sound(kind);
        Instance *i = instanceOf(kind);
        GraphNode *const last = g->nodes[g->nodeCount - 1];
        g->nodes[g->nodeCount - 1] = nullptr;
        const uint32_t call = slots().solve(i, g);
        g->nodes[g->nodeCount - 1] = last;
        const int32_t word = intResult(ZT_RES_STATUS, i);
        if (kind == ZT_KIND_CLOSURE) {
            EXPECT_EQ(call, ZT_E_INVALID);
            EXPECT_EQ(word, -2);
        } else {
            EXPECT_TRUE(call == 0u || call == ZT_E_INVALID) << call;
        }
    }
}

}  // namespace
