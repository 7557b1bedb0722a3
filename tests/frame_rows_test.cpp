// The real kinds' rows: every entry the dispatch tables leave without an
// operation answers 0x803fc003 on an instance of that kind that holds a
// result, whatever the id.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/solve_fixture.h"

namespace {

class KindRowsTest : public solvetest::SolveTest {
protected:
    KindRowsTest() : SolveTest(ZT_KIND_CONCOMP) {}

    // A small graph that every kind can solve: weighted links with creation
    // indices, prepared for every algorithm; directed for the flow and the
    // assignment (rows 0 to 2, columns 3 to 5).
    Graph *graphFor(int32_t kind) {
        const bool directed = kind == ZT_KIND_MCF || kind == ZT_KIND_ASSIGNMENT;
        uint32_t st = 1;
        GraphSpec *spec = GraphSpec_Create(&graphEnv, &st);
        specs.push_back(spec);
        spec->direction = directed ? ZT_DIRECTED_AT_TAIL : ZT_UNDIRECTED;
        spec->reqAll = 1;
        spec->reqLinkIndex = 1;
        spec->linkWeight = 1;
        spec->linkIndex = 1;
        Graph *g = Graph_Create(spec, 6, &st);
        graphs.push_back(g);
        for (int32_t a = 0; a < 6; ++a)
            for (int32_t b = a + 1; b < 6; ++b) {
                if (directed && (a > 2 || b < 3)) continue;
                Graph_AddWeightedLink(g, a, b, 1.0 + (a * 7 + b * 3) % 5, 0.0, &st);
                EXPECT_EQ(st, 0u);
            }
        return g;
    }
};

struct NoneEntries {
    bool clone, doubleOptions, intArray, doubleArray, linkHandles;
};

TEST_F(KindRowsTest, EntriesWithoutAnOperationAnswerInvalid) {
    // kind: clone, double options, integer array, double array, link handles.
    const NoneEntries none[14] = {
        {},
        {false, false, false, true, false},   // 1 linear assignment
        {false, false, false, false, false},  // 2 spanning tree
        {false, false, false, false, false},  // 3 travelling salesman
        {false, false, true, false, true},    // 4 flow
        {true, true, false, true, true},      // 5 components
        {true, true, false, true, true},      // 6 biconnected components
        {false, false, false, true, true},    // 7 cycles
        {false, false, false, true, true},    // 8 cliques
        {true, false, false, true, true},     // 9 closure
        {false, false, false, false, false},  // 10 minimum cut
        {false, false, false, false, true},   // 11 shortest paths
        {true, false, false, true, true},     // 12 cores
        {true, true, true, false, true},      // 13 centrality
    };
    const uint32_t ids[] = {0, 100, 300, 458, 700, 900, 1100, 1101, 1102, 1240, 1300, 1400, 1404};
    for (int32_t kind = 1; kind <= 13; ++kind) {
        SCOPED_TRACE(kind);
        uint32_t st = 1;
        Instance *i = slots().instanceCreate(ext, kind, &st);
        ASSERT_EQ(st, 0u);
        instances.push_back(i);
        slots().setJournal(i, journal->journal());
        if (kind == ZT_KIND_TSP) slots().setIntOption(i, 220, 0);  // heuristics only
        ASSERT_EQ(slots().solve(i, graphFor(kind)), 0u);
        double seconds = -1.0;
        ASSERT_EQ(slots().getDoubleResult(i, 900, &seconds), 0u);  // a result is held
        const NoneEntries &e = none[kind];
        if (e.clone) {
            st = 0;
            EXPECT_EQ(slots().instanceClone(ext, i, &st), nullptr);
            EXPECT_EQ(st, ZT_E_INVALID);
        }
        int32_t ints[64];
        double doubles[64];
        GraphLink *links[64];
        for (uint32_t id : ids) {
            SCOPED_TRACE(id);
            if (e.doubleOptions) {
                double d = 0.0;
                EXPECT_EQ(slots().getDoubleOption(i, id, &d), ZT_E_INVALID);
                EXPECT_EQ(slots().setDoubleOption(i, id, 1.0), ZT_E_INVALID);
            }
            if (e.intArray) {
                EXPECT_EQ(slots().getIntArray(i, id, 64, ints), ZT_E_INVALID);
            }
            if (e.doubleArray) {
                EXPECT_EQ(slots().getDoubleArray(i, id, 64, doubles), ZT_E_INVALID);
            }
            if (e.linkHandles) {
                EXPECT_EQ(slots().getLinkHandles(i, id, 64, links), ZT_E_INVALID);
            }
        }
    }
}

}  // namespace
