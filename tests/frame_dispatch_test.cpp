// The frame's dispatch of option, solve and result entries through a kind's
// row, with a test-only fake row.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frame/entries.h"
#include "tests/support/frame_fake_kind.h"
#include "zt_graph.h"

namespace {

using fake::ScopedRow;
using fake::state;

// A graph the fake rows never read; its counts fit its (absent) arrays, as
// the entry point checks.
Graph *someGraph() {
    // The static object gives one stable address for the whole run, so a test can compare the
    // pointer a fake recorded with a later call to someGraph(); the empty braces zero every field.
    static Graph graph{};
    return &graph;
}

// Each test installs fake kind rows and creates instances through instanceWith; the fixture keeps
// both alive until TearDown and checks that every fake result and option object made during the
// test was freed.
class FrameDispatch : public fake::FrameTest {
protected:
    // An instance of the kind with the given row in place.
    Instance *instanceWith(const zt::KindOps &ops, int32_t kind = ZT_KIND_CLIQUES) {
        // The row is pushed before create runs, so creation already dispatches through it; the
        // unique_ptr keeps the row installed until TearDown pops it.
        rows_.push_back(std::make_unique<ScopedRow>(kind, ops));
        // The pointer is recorded even when create fails, so TearDown also passes it to
        // instanceDestroy.
        Instance *instance = create(kind);
        instances_.push_back(instance);
        return instance;
    }
    // Order matters here: free statuses are cleared first, so a test that made frees fail (such as
    // 0x33 in AFailedFreeKeepsTheResult) can still have its instances destroyed; instances go
    // before rows because destroy dispatches through the kind's row; the leak counters are checked
    // only once everything is gone.
    void TearDown() override {
        state.resultFreeStatus = 0;
        state.optionsFreeStatus = 0;
        for (Instance *instance : instances_) EXPECT_EQ(slots().instanceDestroy(instance), 0u);
        while (!rows_.empty()) rows_.pop_back();
        EXPECT_EQ(state.resultsAlive, 0);
        EXPECT_EQ(state.optionsAlive, 0);
        fake::FrameTest::TearDown();
    }
    // Only meaningful because every row in these tests is a fake one; with no result the cast
    // yields null, so callers check instance->result first.
    fake::Result *result(Instance *instance) {
        return static_cast<fake::Result *>(instance->result);
    }

    // Rows installed by instanceWith, oldest first.
    std::vector<std::unique_ptr<ScopedRow>> rows_;
    // Instances to destroy in TearDown, in creation order.
    std::vector<Instance *> instances_;
};

// ---- options

TEST_F(FrameDispatch, OptionEntriesPassThrough) {
    Instance *instance = instanceWith(fake::fullRow());
    ASSERT_NE(instance, nullptr);
    // state.id records the option id the fake setter last received, which shows the id reached the
    // kind unchanged.
    EXPECT_EQ(slots().setIntOption(instance, 106, 9), 0u);
    EXPECT_EQ(state.id, 106u);
    uint32_t value = 0;
    EXPECT_EQ(slots().getIntOption(instance, 106, &value), 0u);
    EXPECT_EQ(value, 9u);
    EXPECT_EQ(slots().setDoubleOption(instance, 300, 2.5), 0u);
    double real = 0;
    EXPECT_EQ(slots().getDoubleOption(instance, 300, &real), 0u);
    EXPECT_EQ(real, 2.5);
    EXPECT_EQ(slots().resetOptions(instance), 0u);
    EXPECT_EQ(slots().getIntOption(instance, 106, &value), 0u);
    // After the reset the fake's default of 1 is read back, not the 9 set earlier.
    EXPECT_EQ(value, 1u);

    // The kind's status is the answer.
    state.getterStatus = ZT_E_INVALID;
    // With getterStatus set, both a setter and a getter answer that status, so the frame passes on
    // the kind's status rather than its own.
    EXPECT_EQ(slots().setIntOption(instance, 12345, 1), ZT_E_INVALID);
    EXPECT_EQ(slots().getDoubleOption(instance, 12345, &real), ZT_E_INVALID);
}

TEST_F(FrameDispatch, OptionEntriesRefuse) {
    // Without the option operations every entry is refused for every id tried, including 0, before
    // any fake call.
    zt::KindOps ops = fake::minimalRow();  // no reset, getters or setters
    Instance *instance = instanceWith(ops);
    ASSERT_NE(instance, nullptr);
    uint32_t value = 0;
    double real = 0;
    for (uint32_t id : {100u, 300u, 0u}) {
        EXPECT_EQ(slots().getIntOption(instance, id, &value), ZT_E_INVALID);
        EXPECT_EQ(slots().setIntOption(instance, id, 1), ZT_E_INVALID);
        EXPECT_EQ(slots().getDoubleOption(instance, id, &real), ZT_E_INVALID);
        EXPECT_EQ(slots().setDoubleOption(instance, id, 1.0), ZT_E_INVALID);
    }
    EXPECT_EQ(slots().resetOptions(instance), ZT_E_INVALID);
    EXPECT_EQ(slots().resetOptions(nullptr), ZT_E_INVALID);
    EXPECT_EQ(slots().getIntOption(nullptr, 100, &value), ZT_E_INVALID);

    // Null options or a null output.
    Instance *full = instanceWith(fake::fullRow(), ZT_KIND_MST);
    ASSERT_NE(full, nullptr);
    // A null output is refused even though the row has the getter.
    EXPECT_EQ(slots().getIntOption(full, 100, nullptr), ZT_E_INVALID);
    EXPECT_EQ(slots().getDoubleOption(full, 300, nullptr), ZT_E_INVALID);
    void *options = full->options;
    // Clearing options shows the frame checks them before dispatching; they are put back so
    // TearDown frees them and optionsAlive returns to zero.
    full->options = nullptr;
    EXPECT_EQ(slots().setIntOption(full, 100, 1), ZT_E_INVALID);
    EXPECT_EQ(slots().resetOptions(full), ZT_E_INVALID);
    full->options = options;
    // None of the refusals above reached the fake setter.
    EXPECT_FALSE(state.called("setInt"));
}

// Has the int32_t(void *) shape checked against interruptFn in the callback test.
int32_t interruptFunction(void *) { return 0; }
// A no-op used where only the pointer's identity matters.
void callbackFunction() {}

TEST_F(FrameDispatch, CallbackDataTakes500And501Only) {
    Instance *bare = instanceWith(fake::minimalRow(), ZT_KIND_CONCOMP);
    ASSERT_NE(bare, nullptr);
    int argument = 0;
    // 500 is the interrupt argument, for every kind.
    EXPECT_EQ(slots().setCallbackData(bare, 500, &argument), 0u);
    // envOf reads the instance's Environment, where the frame keeps the interrupt argument.
    EXPECT_EQ(envOf(bare)->interruptArg, &argument);
    // 501 needs a kind with per-solution callbacks.
    EXPECT_EQ(slots().setCallbackData(bare, 501, &argument), ZT_E_INVALID);
    // A data pointer is never installed as the interrupt function.
    EXPECT_EQ(slots().setCallbackData(bare, 600, &argument), ZT_E_INVALID);
    // The refused 600 left the interrupt function unset.
    EXPECT_EQ(envOf(bare)->interruptFn, nullptr);
    EXPECT_EQ(slots().setCallbackData(bare, 601, &argument), ZT_E_INVALID);
    EXPECT_EQ(slots().setCallbackData(bare, 999, &argument), ZT_E_INVALID);
    EXPECT_EQ(slots().setCallbackData(nullptr, 500, &argument), ZT_E_INVALID);

    Instance *cliques = instanceWith(fake::fullRow(), ZT_KIND_CLIQUES);
    ASSERT_NE(cliques, nullptr);
    // With the full row, 501 is forwarded to the kind: the fake records id 501 and the pointer.
    EXPECT_EQ(slots().setCallbackData(cliques, 501, &argument), 0u);
    EXPECT_EQ(state.id, 501u);
    EXPECT_EQ(state.pointer, &argument);
    // 501 never touches the Environment's interrupt argument.
    EXPECT_EQ(envOf(cliques)->interruptArg, nullptr);
}

TEST_F(FrameDispatch, CallbackFunctionTakes600And601AndIgnoresOthers) {
    Instance *bare = instanceWith(fake::minimalRow(), ZT_KIND_CONCOMP);
    ASSERT_NE(bare, nullptr);
    auto function = reinterpret_cast<void (*)(void)>(interruptFunction);
    EXPECT_EQ(slots().setCallbackFunction(bare, 600, function), 0u);
    EXPECT_EQ(envOf(bare)->interruptFn, &interruptFunction);
    // 601 needs a kind with per-solution callbacks, which the minimal row lacks.
    EXPECT_EQ(slots().setCallbackFunction(bare, 601, callbackFunction), ZT_E_INVALID);
    for (uint32_t id : {500u, 501u, 999u}) {
        // Ids other than 600 and 601 answer 0 but change nothing, as the next two checks confirm.
        EXPECT_EQ(slots().setCallbackFunction(bare, id, callbackFunction), 0u) << id;
    }
    EXPECT_EQ(envOf(bare)->interruptFn, &interruptFunction);
    EXPECT_EQ(envOf(bare)->interruptArg, nullptr);
    EXPECT_EQ(slots().setCallbackFunction(nullptr, 600, function), ZT_E_INVALID);

    Instance *cycles = instanceWith(fake::fullRow(), ZT_KIND_CYCLES);
    ASSERT_NE(cycles, nullptr);
    EXPECT_EQ(slots().setCallbackFunction(cycles, 601, callbackFunction), 0u);
    // The CYCLES row receives the function pointer for 601 unchanged.
    EXPECT_EQ(state.pointer, reinterpret_cast<const void *>(callbackFunction));
}

TEST_F(FrameDispatch, SolverOptionsAndBoundsNeedTheirOperations) {
    Instance *bare = instanceWith(fake::minimalRow(), ZT_KIND_MST);
    ASSERT_NE(bare, nullptr);
    uint32_t value = 0;
    double real = 0;
    const double bounds[2] = {1, 2};
    EXPECT_EQ(slots().getSolverIntOption(bare, 3031, &value), ZT_E_INVALID);
    EXPECT_EQ(slots().getSolverDoubleOption(bare, 3020, &real), ZT_E_INVALID);
    EXPECT_EQ(slots().setSolverIntOption(bare, 3031, 1), ZT_E_INVALID);
    EXPECT_EQ(slots().setSolverDoubleOption(bare, 3020, 1.0), ZT_E_INVALID);
    // Solving first gives the instance a result, so the bounds refusal on the next line comes from
    // the missing operation, not a missing result.
    ASSERT_EQ(slots().solve(bare, someGraph()), 0u);
    EXPECT_EQ(slots().setTspBounds(bare, 2, 2, nullptr, bounds), ZT_E_INVALID);

    Instance *tsp = instanceWith(fake::fullRow(), ZT_KIND_TSP);
    ASSERT_NE(tsp, nullptr);
    EXPECT_EQ(slots().getSolverIntOption(tsp, 3031, &value), 0u);
    // 77 and 7.5 are the values the fake getters answer.
    EXPECT_EQ(value, 77u);
    EXPECT_EQ(slots().getSolverDoubleOption(tsp, 3020, &real), 0u);
    EXPECT_EQ(real, 7.5);
    EXPECT_EQ(slots().setSolverIntOption(tsp, 3150, 4), 0u);
    // state.number and state.real hold what the fake setters received.
    EXPECT_EQ(state.number, 4);
    EXPECT_EQ(slots().setSolverDoubleOption(tsp, 3125, 0.5), 0u);
    EXPECT_EQ(state.real, 0.5);
    // Bounds live in the kept result: none before a first solve.
    EXPECT_EQ(slots().setTspBounds(tsp, 2, 2, nullptr, bounds), ZT_E_INVALID);
    ASSERT_EQ(slots().solve(tsp, someGraph()), 0u);
    // Of the values tried only 3 is passed on; 0, 1 and 4 are refused before reaching the kind.
    for (uint32_t which : {0u, 1u, 4u}) {
        EXPECT_EQ(slots().setTspBounds(tsp, which, 2, nullptr, bounds), ZT_E_INVALID) << which;
    }
    const int32_t indices[2] = {0, 1};
    EXPECT_EQ(slots().setTspBounds(tsp, 3, 2, indices, bounds), 0u);
    EXPECT_EQ(state.id, 3u);
    EXPECT_EQ(state.number, 2);
    EXPECT_EQ(state.pointer, indices);
    EXPECT_EQ(state.pointer2, bounds);
    // number2 carries the kept result's serial, which shows the bounds were written into that
    // result.
    EXPECT_EQ(state.number2, result(tsp)->serial);
}

// ---- solves

TEST_F(FrameDispatch, SolveFreesTheOldResultFirst) {
    Instance *instance = instanceWith(fake::minimalRow());
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(slots().solve(instance, someGraph()), 0u);
    EXPECT_EQ(state.pointer, someGraph());
    // Each fake solve stamps its result with an increasing serial, 1 for the first.
    EXPECT_EQ(result(instance)->serial, 1);
    state.calls.clear();
    ASSERT_EQ(slots().solve(instance, someGraph()), 0u);
    // The old result is freed before the new solve, so at most one result is alive at a time.
    EXPECT_EQ(state.calls, (std::vector<std::string>{"resultFree", "solve"}));
    EXPECT_EQ(result(instance)->serial, 2);
    EXPECT_EQ(state.resultsAlive, 1);
}

TEST_F(FrameDispatch, AFailedFreeKeepsTheResult) {
    Instance *instance = instanceWith(fake::minimalRow());
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(slots().solve(instance, someGraph()), 0u);
    // A failing free makes the solve answer 0x33 and stop; the fixture clears this status before
    // teardown.
    state.resultFreeStatus = 0x33u;
    state.calls.clear();
    EXPECT_EQ(slots().solve(instance, someGraph()), 0x33u);
    EXPECT_EQ(state.calls, (std::vector<std::string>{"resultFree"}));
    ASSERT_NE(instance->result, nullptr);
    // Serial 1 shows the result from the first solve is still in place.
    EXPECT_EQ(result(instance)->serial, 1);
}

TEST_F(FrameDispatch, ASolveWithoutResultLeavesNone) {
    Instance *instance = instanceWith(fake::minimalRow());
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(slots().solve(instance, someGraph()), 0u);
    // The fake solve fails with NOMEM and returns no result, leaving the field null after the old
    // result was freed.
    state.solveAnswersNull = true;
    state.solveStatus = ZT_E_NOMEM;
    EXPECT_EQ(slots().solve(instance, someGraph()), ZT_E_NOMEM);
    EXPECT_EQ(instance->result, nullptr);
    int32_t word = 0;
    // With no result, id 700 is still answered, with -1.
    EXPECT_EQ(slots().getIntResult(instance, 700, &word), 0u);
    EXPECT_EQ(word, -1);
    // A failing solve that made a result keeps it, with its status answered.
    state.solveAnswersNull = false;
    state.solveStatus = ZT_E_NOTPREPARED;
    EXPECT_EQ(slots().solve(instance, someGraph()), ZT_E_NOTPREPARED);
    // Here the fake made a result along with its error status, and the frame keeps it.
    EXPECT_NE(instance->result, nullptr);
}

TEST_F(FrameDispatch, KeptResultsAreResizedAndSolvedInto) {
    zt::KindOps ops = fake::minimalRow();
    // With resizeKept and solveKept, a result is made only once and later solves reuse it in
    // place.
    ops.resizeKept = fake::resizeKept;
    ops.solveKept = fake::solveKept;
    Instance *instance = instanceWith(ops, ZT_KIND_SHORTPATH);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(slots().solve(instance, someGraph()), 0u);  // the first solve makes it
    void *kept = instance->result;
    state.calls.clear();
    ASSERT_EQ(slots().solve(instance, someGraph()), 0u);
    // No free and no plain solve: the kept result is resized, then solved into.
    EXPECT_EQ(state.calls, (std::vector<std::string>{"resizeKept", "solveKept"}));
    EXPECT_EQ(instance->result, kept);
    EXPECT_EQ(state.number, 1);

    state.calls.clear();
    state.resizeStatus = 0x44u;
    // A failing resize stops before solveKept and keeps the same result.
    EXPECT_EQ(slots().solve(instance, someGraph()), 0x44u);
    EXPECT_EQ(state.calls, (std::vector<std::string>{"resizeKept"}));
    EXPECT_EQ(instance->result, kept);

    state.resizeStatus = 0;
    state.solveStatus = 0x55u;
    // A failing solveKept also keeps the same result.
    EXPECT_EQ(slots().solve(instance, someGraph()), 0x55u);
    EXPECT_EQ(instance->result, kept);
}

TEST_F(FrameDispatch, SelfStoringSolveGetsTheClearedField) {
    zt::KindOps ops = fake::minimalRow();
    // Without solve, the self-storing solveStore is used; it writes the result field itself.
    ops.solve = nullptr;
    ops.solveStore = fake::solveStore;
    Instance *instance = instanceWith(ops, ZT_KIND_CYCLES);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(slots().solve(instance, someGraph()), 0u);
    ASSERT_NE(instance->result, nullptr);
    state.calls.clear();
    ASSERT_EQ(slots().solve(instance, someGraph()), 0u);
    EXPECT_EQ(state.calls, (std::vector<std::string>{"resultFree", "solveStore"}));
    // The fake recorded the field as null, so the frame freed the old result and cleared the field
    // before calling solveStore.
    EXPECT_EQ(state.number, 0);  // the field was null when the solve began
    EXPECT_EQ(result(instance)->serial, 2);
    state.resultFreeStatus = 0x66u;
    // A failing free stops before solveStore, so serial 2 stays.
    EXPECT_EQ(slots().solve(instance, someGraph()), 0x66u);
    EXPECT_EQ(result(instance)->serial, 2);
}

TEST_F(FrameDispatch, OtherSolveEntriesPassTheirArguments) {
    Instance *instance = instanceWith(fake::fullRow(), ZT_KIND_MCF);
    ASSERT_NE(instance, nullptr);
    int network = 0;
    // The fake only records the pointer, so an int stands in for the arrays.
    ASSERT_EQ(slots().solveNetwork(instance, reinterpret_cast<NetArrays *>(&network)), 0u);
    EXPECT_EQ(state.pointer, &network);
    const double row0[2] = {1, 2};
    const double *matrix[1] = {row0};
    state.calls.clear();
    ASSERT_EQ(slots().solveAssignmentMatrix(instance, 1, 2, matrix), 0u);
    // Like solve, this entry frees the previous result before solving.
    EXPECT_EQ(state.calls, (std::vector<std::string>{"resultFree", "solveAssignmentMatrix"}));
    EXPECT_EQ(state.number, 1);
    EXPECT_EQ(state.number2, 2);
    EXPECT_EQ(state.pointer, matrix);
    const int32_t starts[1] = {0};
    const double values[1] = {3};
    ASSERT_EQ(slots().solveEigenMatrix(instance, 4, 5, 6, starts, starts, starts, values), 0u);
    // The expected value combines the three counts 4, 5 and 6 as 4 × 1,000,000 + 5 × 1,000 + 6.
    EXPECT_EQ(state.number, 4005006);
    EXPECT_EQ(state.pointer, starts);
    EXPECT_EQ(state.pointer2, values);

    const int32_t beg[1] = {0};
    const double cost[1] = {1};
    ASSERT_EQ(slots().solveMcfFromLp(instance, 7, 8, 9, cost, cost, cost, cost, cost, nullptr, cost,
                                     beg, beg, beg),
              0u);
    // The same combination for 7, 8 and 9 gives 7,008,009.
    EXPECT_EQ(state.number, 7008009);
    EXPECT_EQ(state.pointer, beg);
    ASSERT_EQ(slots().buildMcfFromLp(instance, 3, 1, 1, cost, cost, cost, cost, cost, nullptr, cost,
                                     beg, beg, beg),
              0u);
    EXPECT_EQ(state.number, 3);
    EXPECT_EQ(state.pointer, cost);
    const double scale[1] = {1};
    ASSERT_EQ(slots().buildMcfFromLpNet(instance, 3, 1, 1, cost, cost, cost, cost, cost, nullptr,
                                        cost, beg, beg, beg, 11, beg, 1, beg, beg, scale),
              0u);
    EXPECT_EQ(state.number, 11);
    EXPECT_EQ(state.pointer, scale);
    // Each entry above replaced the previous result, so exactly one is alive.
    EXPECT_EQ(state.resultsAlive, 1);
}

TEST_F(FrameDispatch, UnservedSolveEntriesKeepTheResult) {
    // The minimal row has none of the alternative solve, load or resolve operations.
    Instance *instance = instanceWith(fake::minimalRow(), ZT_KIND_SHORTPATH);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(slots().solve(instance, someGraph()), 0u);
    void *kept = instance->result;
    state.calls.clear();
    int network = 0;
    const int32_t beg[1] = {0};
    const double cost[1] = {1};
    EXPECT_EQ(slots().solveNetwork(instance, reinterpret_cast<NetArrays *>(&network)),
              ZT_E_INVALID);
    EXPECT_EQ(slots().solveAssignmentMatrix(instance, 1, 1, nullptr), ZT_E_INVALID);
    EXPECT_EQ(slots().solveEigenMatrix(instance, 1, 1, 1, beg, beg, beg, cost), ZT_E_INVALID);
    EXPECT_EQ(slots().solveMcfFromLp(instance, 1, 1, 1, cost, cost, cost, cost, cost, nullptr, cost,
                                     beg, beg, beg),
              ZT_E_INVALID);
    EXPECT_EQ(slots().buildMcfFromLp(instance, 1, 1, 1, cost, cost, cost, cost, cost, nullptr, cost,
                                     beg, beg, beg),
              ZT_E_INVALID);
    EXPECT_EQ(slots().buildMcfFromLpNet(instance, 1, 1, 1, cost, cost, cost, cost, cost, nullptr,
                                        cost, beg, beg, beg, 1, beg, 1, beg, beg, cost),
              ZT_E_INVALID);
    EXPECT_EQ(slots().loadMcfData(instance, 1, 1, beg, cost), ZT_E_INVALID);
    EXPECT_EQ(slots().resolveMcf(instance), ZT_E_INVALID);
    // A null graph and a null instance are refused as well.
    EXPECT_EQ(slots().solve(instance, nullptr), ZT_E_INVALID);
    EXPECT_EQ(slots().solve(nullptr, someGraph()), ZT_E_INVALID);
    // No refusal reached the fake, not even resultFree, so the result from the first solve
    // survives.
    EXPECT_TRUE(state.calls.empty());
    EXPECT_EQ(instance->result, kept);
    void *options = instance->options;
    instance->options = nullptr;
    // Null options are refused before the old result is freed.
    EXPECT_EQ(slots().solve(instance, someGraph()), ZT_E_INVALID);
    instance->options = options;
    EXPECT_EQ(instance->result, kept);
}

TEST_F(FrameDispatch, FlowDataLoadsAndResolveWorkOnTheKeptResult) {
    Instance *instance = instanceWith(fake::fullRow(), ZT_KIND_MCF);
    ASSERT_NE(instance, nullptr);
    const int32_t columns[2] = {0, 1};
    const double values[2] = {5, 6};
    // Loading and resolving need a result to work on; none exists before the build.
    EXPECT_EQ(slots().loadMcfData(instance, 1, 2, columns, values), ZT_E_INVALID);  // no result
    EXPECT_EQ(slots().resolveMcf(instance), ZT_E_INVALID);
    const int32_t beg[1] = {0};
    const double cost[1] = {1};
    ASSERT_EQ(slots().buildMcfFromLp(instance, 1, 1, 1, cost, cost, cost, cost, cost, nullptr, cost,
                                     beg, beg, beg),
              0u);
    void *built = instance->result;
    // The 'what' values 1 to 3 each reach their own fake load operation with the count and both
    // arrays.
    for (int32_t what : {1, 2, 3}) {
        state.calls.clear();
        EXPECT_EQ(slots().loadMcfData(instance, what, 2, columns, values), 0u);
        EXPECT_EQ(state.calls, std::vector<std::string>{"load" + std::to_string(what)});
        EXPECT_EQ(state.number, 2);
        EXPECT_EQ(state.pointer, columns);
        EXPECT_EQ(state.pointer2, values);
    }
    // Values outside 1 to 3, including 0 and negatives, are refused.
    for (int32_t what : {0, 4, -1}) {
        EXPECT_EQ(slots().loadMcfData(instance, what, 2, columns, values), ZT_E_INVALID) << what;
    }
    state.calls.clear();
    EXPECT_EQ(slots().resolveMcf(instance), 0u);
    EXPECT_EQ(state.calls, std::vector<std::string>{"resolveMcf"});
    // Resolve passes the instance's options to the kind and leaves the built result in place.
    EXPECT_EQ(state.pointer, instance->options);
    EXPECT_EQ(instance->result, built);
}

// ---- results

TEST_F(FrameDispatch, WithoutResultOnly700Answers) {
    Instance *instance = instanceWith(fake::fullRow(), ZT_KIND_TSP);
    ASSERT_NE(instance, nullptr);
    int32_t word = 0;
    EXPECT_EQ(slots().getIntResult(instance, 700, &word), 0u);
    EXPECT_EQ(word, -1);
    // Every other result entry needs a result.
    EXPECT_EQ(slots().getIntResult(instance, 701, &word), ZT_E_INVALID);
    double real = 0;
    EXPECT_EQ(slots().getDoubleResult(instance, 900, &real), ZT_E_INVALID);
    uint64_t count = 99;
    EXPECT_EQ(slots().getResultCount(instance, 1102, &count), ZT_E_INVALID);
    int32_t ints[4];
    double doubles[4];
    GraphLink *links[4];
    EXPECT_EQ(slots().getIntArray(instance, 1100, 4, ints), ZT_E_INVALID);
    EXPECT_EQ(slots().getDoubleArray(instance, 1100, 4, doubles), ZT_E_INVALID);
    EXPECT_EQ(slots().getLinkHandles(instance, 1102, 4, links), ZT_E_INVALID);
    EXPECT_EQ(slots().getTspBounds(instance, 2, 4, doubles), ZT_E_INVALID);
    uint32_t status = 0;
    // The handle entry answers null and reports its status through the out parameter.
    EXPECT_EQ(slots().getResultHandle(instance, 1700, &status), nullptr);
    EXPECT_EQ(status, ZT_E_INVALID);
    int32_t path[2];
    uint32_t length = 0;
    EXPECT_EQ(slots().tracePath(instance, 0, 1, ints, path, &length), ZT_E_INVALID);
    uint8_t basis[2];
    EXPECT_EQ(slots().getMcfBasis(instance, basis, basis), ZT_E_INVALID);
    // Only the options creation reached the fake, so none of the refusals dispatched to the kind.
    EXPECT_TRUE(state.calls == std::vector<std::string>{"optionsCreate"});
    EXPECT_EQ(slots().getIntResult(nullptr, 700, &word), ZT_E_INVALID);
}

TEST_F(FrameDispatch, ResultEntriesPassThrough) {
    Instance *instance = instanceWith(fake::fullRow(), ZT_KIND_TSP);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(slots().solve(instance, someGraph()), 0u);
    int32_t word = 0;
    EXPECT_EQ(slots().getIntResult(instance, 700, &word), 0u);
    // After a solve, 700 is answered by the kind, here with the fake's 1.
    EXPECT_EQ(word, 1);
    double real = 0;
    EXPECT_EQ(slots().getDoubleResult(instance, 901, &real), 0u);
    EXPECT_EQ(state.id, 901u);
    EXPECT_EQ(real, 1.25);
    int32_t ints[4];
    EXPECT_EQ(slots().getIntArray(instance, 1101, 4, ints), 0u);
    // capacity records the buffer size the fake was given.
    EXPECT_EQ(state.capacity, 4u);
    EXPECT_EQ(state.pointer, ints);
    double doubles[4];
    EXPECT_EQ(slots().getDoubleArray(instance, 1404, 4, doubles), 0u);
    EXPECT_EQ(state.id, 1404u);
    GraphLink *links[4];
    EXPECT_EQ(slots().getLinkHandles(instance, 1102, 4, links), 0u);
    EXPECT_EQ(state.pointer, links);
    EXPECT_EQ(slots().getTspBounds(instance, 3, 4, doubles), 0u);
    EXPECT_EQ(state.id, 3u);
    // Only which 3 is passed on; 1, 4 and 1404 are refused.
    for (uint32_t which : {1u, 4u, 1404u}) {
        EXPECT_EQ(slots().getTspBounds(instance, which, 4, doubles), ZT_E_INVALID) << which;
    }
    uint32_t status = 0xDEAD;
    // The handle is the instance's result itself, with status 0.
    EXPECT_EQ(slots().getResultHandle(instance, 1700, &status), instance->result);
    EXPECT_EQ(status, 0u);

    // The kind's status is the answer; a null buffer with room is refused.
    state.getterStatus = ZT_E_INVALID;
    EXPECT_EQ(slots().getIntResult(instance, 9999, &word), ZT_E_INVALID);
    // When the kind fails, the handle is still returned, with the kind's status in the out
    // parameter.
    EXPECT_EQ(slots().getResultHandle(instance, 1, &status), instance->result);
    EXPECT_EQ(status, ZT_E_INVALID);
    state.getterStatus = 0;
    state.calls.clear();
    // A null buffer with room for four entries is refused before the kind is called.
    EXPECT_EQ(slots().getIntArray(instance, 1101, 4, nullptr), ZT_E_INVALID);
    EXPECT_EQ(slots().getDoubleArray(instance, 1101, 4, nullptr), ZT_E_INVALID);
    EXPECT_EQ(slots().getLinkHandles(instance, 1102, 4, nullptr), ZT_E_INVALID);
    EXPECT_EQ(slots().getIntResult(instance, 700, nullptr), ZT_E_INVALID);
    EXPECT_TRUE(state.calls.empty());
    // With capacity 0, a null buffer is accepted.
    EXPECT_EQ(slots().getIntArray(instance, 1101, 0, nullptr), 0u);
}

TEST_F(FrameDispatch, CountIsWrittenEvenWhenTheGetterFails) {
    Instance *instance = instanceWith(fake::fullRow());
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(slots().solve(instance, someGraph()), 0u);
    uint64_t count = 0;
    EXPECT_EQ(slots().getResultCount(instance, 1100, &count), 0u);
    // 7 is the fake's count for id 1100.
    EXPECT_EQ(count, 7u);
    state.getterStatus = ZT_E_INVALID;
    state.count = 3;
    count = 0;
    EXPECT_EQ(slots().getResultCount(instance, 4242, &count), ZT_E_INVALID);
    // Even when the getter fails, the count the kind wrote (3) reaches the caller.
    EXPECT_EQ(count, 3u);
    // A null output is refused.
    EXPECT_EQ(slots().getResultCount(instance, 4242, nullptr), ZT_E_INVALID);
}

TEST_F(FrameDispatch, UnservedResultEntriesAnswerInvalid) {
    zt::KindOps ops = fake::minimalRow();
    // Solved through the minimal row, which has no result getters.
    Instance *instance = instanceWith(ops, ZT_KIND_MCF);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(slots().solve(instance, someGraph()), 0u);
    int32_t word = 0;
    double real = 0;
    uint64_t count = 123;
    int32_t ints[2];
    double doubles[2];
    GraphLink *links[2];
    uint8_t basis[2];
    uint32_t length = 0;
    for (uint32_t id : {700u, 1100u, 1400u}) {
        EXPECT_EQ(slots().getIntResult(instance, id, &word), ZT_E_INVALID);
        EXPECT_EQ(slots().getDoubleResult(instance, id, &real), ZT_E_INVALID);
        EXPECT_EQ(slots().getResultCount(instance, id, &count), ZT_E_INVALID);
        EXPECT_EQ(slots().getIntArray(instance, id, 2, ints), ZT_E_INVALID);
        EXPECT_EQ(slots().getDoubleArray(instance, id, 2, doubles), ZT_E_INVALID);
        EXPECT_EQ(slots().getLinkHandles(instance, id, 2, links), ZT_E_INVALID);
    }
    // The refused count entries never wrote to count.
    EXPECT_EQ(count, 123u);
    EXPECT_EQ(slots().tracePath(instance, 0, 1, ints, ints, &length), ZT_E_INVALID);
    EXPECT_EQ(slots().getMcfBasis(instance, basis, basis), ZT_E_INVALID);
    uint32_t status = 0;
    EXPECT_EQ(slots().getResultHandle(instance, 1700, &status), nullptr);
    EXPECT_EQ(status, ZT_E_INVALID);
    // A null status pointer is accepted and the handle is still null.
    EXPECT_EQ(slots().getResultHandle(instance, 1700, nullptr), nullptr);
}

TEST_F(FrameDispatch, TracePathPassesTheKindsAnswerAndBasisNeedsBothBuffers) {
    Instance *instance = instanceWith(fake::fullRow(), ZT_KIND_SHORTPATH);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(slots().solve(instance, someGraph()), 0u);
    const int32_t predecessors[3] = {-1, 0, 1};
    int32_t path[3] = {};
    uint32_t length = 0;
    // The start, end and predecessor array reach the fake unchanged; the length it writes, 1, is
    // passed back.
    EXPECT_EQ(slots().tracePath(instance, 2, 0, predecessors, path, &length), 0u);
    EXPECT_EQ(state.number, 2);
    EXPECT_EQ(state.number2, 0);
    EXPECT_EQ(state.pointer, predecessors);
    EXPECT_EQ(length, 1u);
    state.getterStatus = ZT_E_INVALID;  // the kind refuses the ends or the array
    EXPECT_EQ(slots().tracePath(instance, 2, 0, predecessors, path, &length), ZT_E_INVALID);
    state.getterStatus = 0;
    // A null path buffer is refused.
    EXPECT_EQ(slots().tracePath(instance, 2, 0, predecessors, nullptr, &length), ZT_E_INVALID);

    uint8_t columns[2], rows[2];
    EXPECT_EQ(slots().getMcfBasis(instance, columns, rows), 0u);
    EXPECT_EQ(state.pointer, columns);
    EXPECT_EQ(state.pointer2, rows);
    // The basis entry needs both the column and the row buffers.
    EXPECT_EQ(slots().getMcfBasis(instance, nullptr, rows), ZT_E_INVALID);
    EXPECT_EQ(slots().getMcfBasis(instance, columns, nullptr), ZT_E_INVALID);
}

TEST_F(FrameDispatch, TspBoundsReadOnlyForTheTravellingSalesman) {
    Instance *instance = instanceWith(fake::fullRow(), ZT_KIND_MST);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(slots().solve(instance, someGraph()), 0u);
    double doubles[2];
    // Refused for a non-TSP kind even though the row has the operation and a result exists.
    EXPECT_EQ(slots().getTspBounds(instance, 2, 2, doubles), ZT_E_INVALID);
}

}  // namespace

namespace {

// The generic option frees: back to the pool of the Environment in the first
// field; null is nothing to do, an object without Environment is refused.
TEST(FrameOptionFrees, FreeThroughTheFirstField) {
    // The frees are tested directly against a host pool, without an instance.
    zthost::Host host;
    ZtPool *pool = host.createPool("option frees");
    Environment env{};
    env.pool = pool;
    // Both free entries must behave the same in every case below.
    for (auto freeFn : {&zt::Options_Free, &zt::Options_FreeChecked}) {
        EXPECT_EQ(freeFn(nullptr), 0u);
        // The Environment pointer comes first because the frees find the pool through the object's
        // first field.
        struct Record {
            Environment *env;
            double value;
        };
        uint64_t before = 0, spare = 0;
        // The first statistic is compared before and after to show the record went back to the
        // pool.
        ASSERT_EQ(pool->GetStats(pool, &before, &spare), 0u);
        auto *record =
            static_cast<Record *>(pool->Allocate(pool, sizeof(Record), ZT_POOL_ZERO_FILL));
        ASSERT_NE(record, nullptr);
        record->env = &env;
        EXPECT_EQ(freeFn(record), 0u);
        uint64_t after = 0;
        ASSERT_EQ(pool->GetStats(pool, &after, &spare), 0u);
        EXPECT_EQ(after, before) << "the record went back to the pool";

        // Both records below live on the stack and are refused before any pool is touched.
        Record orphan{nullptr, 1.0};
        EXPECT_EQ(freeFn(&orphan), ZT_E_INVALID);
        Environment noPool{};
        // The Environment has no pool, so there is nowhere to free to.
        Record template_{&noPool, 1.0};
        EXPECT_EQ(freeFn(&template_), ZT_E_INVALID);
    }
    // Every record allocated from the pool was freed, so the pool can be destroyed.
    pool->Destroy(pool);
}

}  // namespace
