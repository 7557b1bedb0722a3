// The interrupt rule of every kind, through the entry slots: a check that
// always answers stop, set with its function alone and then with its
// function and its argument, is read or never called by each kind's solve
// as its rule says, and the status word tells the stop (or, never read,
// the free run's outcome).
#include <atomic>

#include "tests/support/mcf_fixture.h"
#include "tests/support/mcf_networks.h"
#include "tests/support/solve_fixture.h"

namespace {

using graphbuild::Link;

std::atomic<int32_t> gCalls{0};
int32_t alwaysStop(void *) {
    ++gCalls;
    return 1;
}

enum class Rule { Function, FunctionAndArgument, Never };

struct Row {
    const char *name;
    int32_t kind;
    Rule rule;
    int32_t stopped;  // the status word of a stopped solve
    int32_t free;     // the status word of a solve that never read the check
    bool told;        // a stop is told in the journal (0x82fff0da)
    // Sets the instance up and solves; answers the call status.
    std::function<uint32_t(Instance *)> solve;
};

class FrameInterruptRules : public mcftest::McfFixture {
protected:
    // A complete graph of n nodes with weights 1 + (i + 2j) mod 7.
    std::vector<Link> complete(int32_t n, bool directed) {
        std::vector<Link> links;
        for (int32_t i = 0; i < n; ++i)
            for (int32_t j = directed ? 0 : i + 1; j < n; ++j)
                if (i != j) links.push_back({i, j, 1.0 + (i + 2 * j) % 7, 1.0});
        return links;
    }
    Graph *graph(int32_t n, const std::vector<Link> &links, bool directed,
                 const std::function<void(graphbuild::Shape &)> &shape = {},
                 const std::function<void(GraphSpec *)> &tweak = {}) {
        graphbuild::Shape s;
        s.direction = directed ? ZT_DIRECTED_AT_TAIL : ZT_UNDIRECTED;
        s.linkWeight = true;
        s.weighted = true;
        s.nodeHint = n;
        if (shape) shape(s);
        return buildGraph(s, n, links, tweak);
    }

    std::vector<Row> rows(const mcftest::Net &flowNet) {
        return {
            {"assignment", ZT_KIND_ASSIGNMENT, Rule::Function, ZT_ASSIGNMENT_STATUS_INTERRUPTED,
             ZT_ASSIGNMENT_STATUS_OPTIMAL, true,
             [this](Instance *i) {
                 // A progress line per row, and the check with it.
                 setInt(i, ZT_OPT_LOG_LEVEL, 5);
                 static const double r0[] = {4, 1, 3}, r1[] = {2, 0, 5}, r2[] = {3, 2, 2};
                 static const double *matrix[] = {r0, r1, r2};
                 return slots().solveAssignmentMatrix(i, 3, 3, matrix);
             }},
            {"spanning tree", ZT_KIND_MST, Rule::Function, ZT_MST_STATUS_INTERRUPTED,
             ZT_MST_STATUS_SOLVED, true,
             [this](Instance *i) { return slots().solve(i, graph(6, complete(6, false), false)); }},
            {"travelling salesman", ZT_KIND_TSP, Rule::FunctionAndArgument,
             ZT_TSP_STATUS_INTERRUPTED_TOUR, ZT_TSP_STATUS_HEURISTIC_TOUR, true,
             [this](Instance *i) {
                 setInt(i, ZT_TSP_OPT_USE_MILP, 0);
                 return slots().solve(i,
                                      graph(8, complete(8, false), false, [](graphbuild::Shape &s) {
                                          s.linkIndex = true;
                                          s.components = true;
                                      }));
             }},
            {"minimum-cost flow", ZT_KIND_MCF, Rule::FunctionAndArgument, ZT_MCF_STATUS_INTERRUPTED,
             ZT_MCF_STATUS_OPTIMAL, false,
             [this, &flowNet](Instance *i) { return slots().solveNetwork(i, toArrays(flowNet)); }},
            {"components", ZT_KIND_CONCOMP, Rule::Never, ZT_CONCOMP_STATUS_SOLVED,
             ZT_CONCOMP_STATUS_SOLVED, true,
             [this](Instance *i) { return slots().solve(i, graph(6, complete(6, false), false)); }},
            {"biconnected components", ZT_KIND_BICONCOMP, Rule::Never, ZT_BICONCOMP_STATUS_SOLVED,
             ZT_BICONCOMP_STATUS_SOLVED, true,
             [this](Instance *i) {
                 return slots().solve(i, graph(6, complete(6, false), false, {},
                                               [](GraphSpec *s) { s->reqBiconnected = 1; }));
             }},
            {"every cycle", ZT_KIND_CYCLES, Rule::FunctionAndArgument,
             ZT_CYCLES_STATUS_STOPPED_FOUND, ZT_CYCLES_STATUS_TIME_LIMIT_FOUND, true,
             [this](Instance *i) {
                 // Cycles without end: the caller's wait reads the check after
                 // its first slice, else the time limit ends the search.
                 setInt(i, ZT_CYCLES_OPT_MODE, 0);
                 setInt(i, ZT_CYCLES_OPT_STORE, 0);
                 setInt(i, ZT_OPT_TIME_MEASURE, 1);
                 EXPECT_EQ(slots().setDoubleOption(i, ZT_OPT_TIME_LIMIT, 3.0), 0u);
                 return slots().solve(i, graph(14, complete(14, true), true));
             }},
            {"cliques", ZT_KIND_CLIQUES, Rule::FunctionAndArgument, ZT_CLIQUES_STATUS_STOPPED_NONE,
             ZT_CLIQUES_STATUS_DONE, true,
             [this](Instance *i) { return slots().solve(i, graph(6, complete(6, false), false)); }},
            {"transitive closure", ZT_KIND_CLOSURE, Rule::Function, ZT_CLOSURE_STATUS_INTERRUPTED,
             ZT_CLOSURE_STATUS_DONE, true,
             [this](Instance *i) {
                 return slots().solve(i, graph(4, {{0, 1}, {1, 2}, {2, 3}}, true));
             }},
            {"minimum cut", ZT_KIND_MINCUT, Rule::Function, ZT_MINCUT_STATUS_INTERRUPTED,
             ZT_MINCUT_STATUS_SOLVED, true,
             [this](Instance *i) {
                 return slots().solve(i, graph(6, complete(6, false), false,
                                               [](graphbuild::Shape &s) { s.linkIndex = true; }));
             }},
            {"shortest paths", ZT_KIND_SHORTPATH, Rule::Never, ZT_SP_STATUS_SOLVED,
             ZT_SP_STATUS_SOLVED, true,
             [this](Instance *i) {
                 setInt(i, ZT_SP_OPT_SOURCE, 0);
                 return slots().solve(i, graph(6, complete(6, false), false,
                                               [](graphbuild::Shape &s) { s.shortPaths = true; }));
             }},
            {"cores", ZT_KIND_CORES, Rule::Function, ZT_CORES_STATUS_INTERRUPTED,
             ZT_CORES_STATUS_DONE, true,
             [this](Instance *i) { return slots().solve(i, graph(6, complete(6, false), false)); }},
        };
    }
};

TEST_F(FrameInterruptRules, EveryKindReadsTheCheckByItsRule) {
    const mcftest::Net flowNet = mcftest::assignment(2500, 16, 5);
    int32_t argument = 0;
    for (const Row &row : rows(flowNet)) {
        for (const bool withArgument : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << row.name << (withArgument ? ", function and argument" : ", function"));
            Instance *i = row.kind == ZT_KIND_MCF ? inst : create(row.kind);
            ASSERT_NE(i, nullptr);
            ASSERT_EQ(slots().setInterruptCheck(i, withArgument ? &argument : nullptr, alwaysStop),
                      0u);
            gCalls = 0;
            journal->clear();
            EXPECT_EQ(solvetest::withinSeconds(60.0, [&] { return row.solve(i); }), 0u);
            const bool read = row.rule == Rule::Function ||
                              (row.rule == Rule::FunctionAndArgument && withArgument);
            EXPECT_EQ(gCalls.load() > 0, read) << gCalls.load() << " calls";
            // The salesman's stop tells whether a tour was found first: 6
            // or 7 alike claim nothing more.
            const int32_t word = intResult(i, ZT_RES_STATUS);
            if (read && row.kind == ZT_KIND_TSP)
                EXPECT_TRUE(word == ZT_TSP_STATUS_INTERRUPTED_TOUR ||
                            word == ZT_TSP_STATUS_INTERRUPTED_NO_TOUR)
                    << word;
            else EXPECT_EQ(word, read ? row.stopped : row.free);
            EXPECT_EQ(countMessages(0x82fff0dau), read && row.told ? 1 : 0);
        }
    }
}

}  // namespace
