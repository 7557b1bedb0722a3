// The refusals that answer 0x803fc003 and write no message, on every kind:
// an option id the kind does not have, a value of the wrong type, a result
// read before a solve; the travelling salesman alone reports an id it does
// not take.  And the shortest-path refusals that answer call 0 with status
// word -2, and a buffer too small for a result array, also without one; and
// the entries that refuse their call before any kind reads its input: a
// path end outside the graph, an empty or null cost matrix, an unknown row
// sense, a re-solve or a basis before there is a flow.
#include "algorithms/shortest_paths.h"
#include "tests/support/algo_fixture.h"

namespace {

using algotest::AlgoTest;
using algotest::GraphOptions;

constexpr uint32_t kUnknownId = 9999;

class FrameQuietRefusals : public AlgoTest {};

TEST_F(FrameQuietRefusals, UnknownIdsWrongTypesAndEarlyReadsWriteNoMessage) {
    for (int32_t kind = ZT_KIND_FIRST; kind <= ZT_KIND_LAST; ++kind) {
        SCOPED_TRACE(kind);
        Instance *i = create(kind);
        ASSERT_NE(i, nullptr);
        journal->clear();
        uint32_t value = 0;
        double real = 0.0;
        uint64_t count = 0;
        EXPECT_EQ(slots().setIntOption(i, kUnknownId, 1), ZT_E_INVALID);
        EXPECT_EQ(slots().getIntOption(i, kUnknownId, &value), ZT_E_INVALID);
        EXPECT_EQ(slots().setDoubleOption(i, ZT_OPT_LOG_LEVEL, 1.0), ZT_E_INVALID);
        const size_t optionMessages = journal->entries().size();
        if (kind == ZT_KIND_TSP) {
            EXPECT_EQ(messages(ZT_E_INVALID).size(), 3u);
        } else {
            EXPECT_EQ(optionMessages, 0u);
        }
        journal->clear();
        EXPECT_EQ(intResult(i, ZT_RES_STATUS), -1);
        EXPECT_EQ(slots().getDoubleResult(i, ZT_RES_OBJECTIVE, &real), ZT_E_INVALID);
        const uint32_t array = 1100;  // an array of most kinds
        EXPECT_EQ(slots().getResultCount(i, array, &count), ZT_E_INVALID);
        EXPECT_TRUE(journal->entries().empty());
    }
}

TEST_F(FrameQuietRefusals, ShortestPathsWithoutAUsableSourceAndTooSmallBuffers) {
    GraphOptions o;
    o.weights = true;
    o.shortPaths = true;
    Graph *g = build(o, 4, {{0, 1, 2.0}, {1, 2, 3.0}});
    Instance *i = create(ZT_KIND_SHORTPATH);
    setInt(i, ZT_OPT_LOG_LEVEL, 2);
    for (int32_t source : {kShortPathUnset, 4, -1}) {
        SCOPED_TRACE(source);
        if (source != kShortPathUnset) setInt(i, ZT_SP_OPT_SOURCE, source);
        journal->clear();
        EXPECT_EQ(slots().solve(i, g), 0u);
        EXPECT_EQ(intResult(i, ZT_RES_STATUS), ZT_SP_STATUS_FAILED);
        EXPECT_TRUE(journal->entries().empty());
    }
    setInt(i, ZT_SP_OPT_SOURCE, 0);
    ASSERT_EQ(slots().solve(i, g), 0u);
    ASSERT_EQ(intResult(i, ZT_RES_STATUS), 0);
    // Node 3 is out of reach: its distance is the finite stand-in for infinity.
    EXPECT_EQ(doubleArray(i, ZT_SP_RES_DISTANCES, 4),
              (std::vector<double>{0.0, 2.0, 5.0, 1.7976931348623155e304}));
    journal->clear();
    double distances[3];
    int32_t predecessors[3];
    EXPECT_EQ(slots().getDoubleArray(i, ZT_SP_RES_DISTANCES, 3, distances), ZT_E_INVALID);
    EXPECT_EQ(slots().getIntArray(i, ZT_SP_RES_PREDECESSORS, 3, predecessors), ZT_E_INVALID);
    EXPECT_TRUE(journal->entries().empty());
}

TEST_F(FrameQuietRefusals, EntriesRefusingTheirInputWriteNoMessage) {
    GraphOptions o;
    o.weights = true;
    o.shortPaths = true;
    Graph *g = build(o, 3, {{0, 1, 2.0}});
    Instance *paths = create(ZT_KIND_SHORTPATH);
    setInt(paths, ZT_SP_OPT_SOURCE, 0);
    ASSERT_EQ(slots().solve(paths, g), 0u);
    int32_t pred[3], path[3];
    ASSERT_EQ(slots().getIntArray(paths, ZT_SP_RES_PREDECESSORS, 3, pred), 0u);
    journal->clear();
    for (const auto &[source, target] : {std::pair{0, 3}, {0, -1}, {3, 1}}) {
        uint32_t count = 7;
        EXPECT_EQ(slots().tracePath(paths, source, target, pred, path, &count), ZT_E_INVALID);
        EXPECT_EQ(count, 0u);
    }
    EXPECT_TRUE(journal->entries().empty());

    // The cost matrix: null or without rows and columns.  The call drops
    // the instance's earlier result.
    Instance *assign = create(ZT_KIND_ASSIGNMENT);
    setInt(assign, ZT_OPT_LOG_LEVEL, 2);
    const double row0[2] = {1, 2}, row1[2] = {3, 4};
    const double *matrix[2] = {row0, row1};
    ASSERT_EQ(slots().solveAssignmentMatrix(assign, 2, 2, matrix), 0u);
    ASSERT_EQ(intResult(assign, ZT_RES_STATUS), ZT_ASSIGNMENT_STATUS_OPTIMAL);
    journal->clear();
    EXPECT_EQ(slots().solveAssignmentMatrix(assign, 2, 2, nullptr), ZT_E_INVALID);
    EXPECT_EQ(assign->result, nullptr);
    EXPECT_EQ(slots().solveAssignmentMatrix(assign, 0, 0, matrix), ZT_E_INVALID);
    EXPECT_TRUE(journal->entries().empty());

    // The flow's program: two rows, two parallel columns.
    Instance *flow = create(ZT_KIND_MCF);
    setInt(flow, ZT_OPT_LOG_LEVEL, 3);
    const double cost[2] = {5, 3}, lower[2] = {0, 0}, upper[2] = {10, 10}, rhs[2] = {2, -2},
                 range[2] = {0, 0}, values[4] = {1, -1, 1, -1};
    const int32_t rows[4] = {0, 1, 0, 1}, counts[2] = {2, 2}, starts[2] = {0, 2};
    uint8_t sense[2] = {'E', 'X'};
    uint8_t columnStatus[2] = {9, 9}, rowStatus[2] = {9, 9};
    journal->clear();
    EXPECT_EQ(slots().resolveMcf(flow), ZT_E_INVALID);
    EXPECT_EQ(slots().getMcfBasis(flow, columnStatus, rowStatus), ZT_E_INVALID);
    EXPECT_EQ(slots().solveMcfFromLp(flow, 2, 2, 4, cost, lower, upper, rhs, range, sense, values,
                                     rows, counts, starts),
              ZT_E_INVALID);
    EXPECT_EQ(flow->result, nullptr);
    EXPECT_TRUE(journal->entries().empty());
    // Built and not yet solved: the basis entry answers 0 and writes nothing.
    sense[1] = 'E';
    ASSERT_EQ(slots().buildMcfFromLp(flow, 2, 2, 4, cost, lower, upper, rhs, range, sense, values,
                                     rows, counts, starts),
              0u);
    EXPECT_EQ(slots().getMcfBasis(flow, columnStatus, rowStatus), 0u);
    EXPECT_EQ(columnStatus[0], 9);
    EXPECT_EQ(rowStatus[1], 9);
    // A refused build drops the built flow: the re-solve refuses again.
    sense[0] = 'X';
    journal->clear();
    EXPECT_EQ(slots().buildMcfFromLp(flow, 2, 2, 4, cost, lower, upper, rhs, range, sense, values,
                                     rows, counts, starts),
              ZT_E_INVALID);
    EXPECT_EQ(slots().resolveMcf(flow), ZT_E_INVALID);
    EXPECT_TRUE(journal->entries().empty());
}

}  // namespace
