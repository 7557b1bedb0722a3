// Travelling-salesman core: options and solver pass-through keys, results
// and their availability, per-link bounds, the problem's dense distances,
// tour pool and resize, the solve entry's refusals and option restoring, and
// the converters between tours and link vectors.  Solves here run with the
// solver switched off (option 220 = 0) unless a test says otherwise.
#include <cstring>

#include "tests/support/tsp_core_fixture.h"
#include "tsp/tsp_internal.h"

namespace {

using namespace tsptest;
using zt::TspOptions;
using zt::TspProblem;

// Groups the option tests under the shared core fixture and adds no state of its own.
class TspOptionsTest : public TspCoreTest {};

// A fresh instance must answer every id through its own slot: plain options through the int and
// double getters, solver pass-through keys through the solver getters, each with status 0.
TEST_F(TspOptionsTest, DefaultsByIdAndSolverKeys) {
    Instance *i = tsp();
    struct IntCase {
        uint32_t id;
        int32_t value;
    };
    for (const IntCase c : {IntCase{100, 1},
                            {101, 0},
                            {102, -1},
                            {103, 0},
                            {106, -1},
                            {220, 1},
                            {221, 5},
                            {222, 0},
                            {223, 10000}}) {
        // Preset to 7, a value no case expects, so a getter that reported success without writing
        // would fail the value check.
        uint32_t v = 7;
        EXPECT_EQ(slots().getIntOption(i, c.id, &v), 0u) << c.id;
        // The getter writes through an unsigned pointer; the cast lets the stored -1 compare as
        // -1.
        EXPECT_EQ(static_cast<int32_t>(v), c.value) << c.id;
    }
    double d = 0.0;
    EXPECT_EQ(slots().getDoubleOption(i, 300, &d), 0u);
    // Option 300 starts at DBL_MAX and option 400 at 0.3, both compared exactly.
    EXPECT_EQ(d, DBL_MAX);
    EXPECT_EQ(slots().getDoubleOption(i, 400, &d), 0u);
    EXPECT_EQ(d, 0.3);
    // Each of these integer solver keys starts at -1.
    for (uint32_t key : {3190u, 3150u, 3220u, 3300u, 3170u, 3270u, 3280u, 3301u, 3320u}) {
        uint32_t v = 7;
        EXPECT_EQ(slots().getSolverIntOption(i, key, &v), 0u) << key;
        EXPECT_EQ(static_cast<int32_t>(v), -1) << key;
    }
    // Unlike the keys above, 3250 and 3031 start at 0.
    for (uint32_t key : {3250u, 3031u}) {
        uint32_t v = 7;
        EXPECT_EQ(slots().getSolverIntOption(i, key, &v), 0u);
        EXPECT_EQ(v, 0u) << key;
    }
    // The double solver keys start at the missing marker, so they are tested with zt::IsMissing
    // rather than by value.
    for (uint32_t key : {3125u, 3020u, 3260u, 3180u, 3290u}) {
        EXPECT_EQ(slots().getSolverDoubleOption(i, key, &d), 0u);
        EXPECT_TRUE(zt::IsMissing(d)) << key;
    }
    // The hidden fields.
    EXPECT_EQ(options(i)->nbhSize, 15);
    // nbhSize above and these two fields are read straight from the options struct, since no id in
    // this test reaches them.
    EXPECT_EQ(options(i)->tourMerge, 1);
    EXPECT_EQ(options(i)->restartMode, 1);
}

// Ids land in named fields (102 in milp150, 3170 in heurLevel, 3180 in feasTol). Unknown or
// wrong-slot ids are refused with one error each, and resetOptions brings back the defaults read
// in the test above.
TEST_F(TspOptionsTest, SettersRoundTripUnknownIdsReportAndResetRestores) {
    Instance *i = tsp();
    setInt(i, 222, 1);
    setInt(i, 102, 4);
    EXPECT_EQ(options(i)->milp150, 4);
    EXPECT_EQ(slots().setSolverIntOption(i, 3170, 2), 0u);
    EXPECT_EQ(slots().setSolverDoubleOption(i, 3180, 1e-7), 0u);
    EXPECT_EQ(options(i)->heurLevel, 2);
    EXPECT_EQ(options(i)->feasTol, 1e-7);
    // Cleared so that the count of four below holds only the refused calls that follow.
    journal->clear();
    // A refused getter must leave its output alone; 12345 shows it was not written.
    uint32_t untouched = 12345;
    EXPECT_EQ(slots().getIntOption(i, 104, &untouched), ZT_E_INVALID);
    EXPECT_EQ(untouched, 12345u);
    EXPECT_EQ(slots().setIntOption(i, 3170, 1), ZT_E_INVALID);       // a solver key in slot 12
    EXPECT_EQ(slots().setSolverIntOption(i, 220, 1), ZT_E_INVALID);  // an option id in slot 18
    double d = 0.0;
    // 3190 is an integer solver key, so reading it through the double slot is refused.
    EXPECT_EQ(slots().getSolverDoubleOption(i, 3190, &d), ZT_E_INVALID);
    const auto reported = messages(ZT_E_INVALID);
    // One message per refused call: id 104, key 3170 in the int slot, id 220 in the solver slot,
    // and 3190 as a double.
    ASSERT_EQ(reported.size(), 4u);
    EXPECT_EQ(reported[0].severity, ZT_SEV_ERROR);
    // After the reset, heurLevel is back to -1 and feasTol is missing again, whatever was set
    // before.
    EXPECT_EQ(slots().resetOptions(i), 0u);
    EXPECT_EQ(options(i)->primalIn, 0);
    EXPECT_EQ(options(i)->heurLevel, -1);
    EXPECT_TRUE(zt::IsMissing(options(i)->feasTol));
    EXPECT_EQ(options(i)->milp3250, 0);
    EXPECT_EQ(options(i)->milp3031, 0);
}

// The clone must carry every option, including 221 = 9 and key 3290 = 2.5 set just before, but
// hold an env of its own.
TEST_F(TspOptionsTest, CloneCopiesEveryFieldWithItsOwnEnvironment) {
    Instance *i = tsp();
    setInt(i, 221, 9);
    EXPECT_EQ(slots().setSolverDoubleOption(i, 3290, 2.5), 0u);
    uint32_t st = 1;
    // st starts at 1 so that success must overwrite it with 0; the clone joins the fixture's
    // instance list with the others it made.
    Instance *copy = slots().instanceClone(ext, i, &st);
    ASSERT_EQ(st, 0u);
    instances.push_back(copy);
    TspOptions a = *options(i), b = *options(copy);
    EXPECT_NE(b.env, a.env);
    // env is the one field expected to differ; nulling it in both copies lets a byte compare check
    // all the rest at once.
    a.env = b.env = nullptr;
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
}

// ---- results and bounds ---------------------------------------------------

class TspResultTest : public TspCoreTest {
protected:
    // A 5-node wheel-free cycle with chords, solved by the heuristics only.
    Instance *solvedPentagon(Graph **out = nullptr) {
        Instance *i = tsp();
        // Option 220 = 0 turns the solver off, so only the heuristics run.
        setInt(i, 220, 0);
        // The outer cycle 0-1-2-3-4 has five weight-1 links, and the two weight-5 chords make
        // seven links in all; the cheapest tour is the cycle, length 5.
        Graph *g = make(
            {}, 5, {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {3, 4, 1}, {4, 0, 1}, {0, 2, 5}, {1, 3, 5}});
        EXPECT_EQ(solve(i, g), 0u);
        // out is optional; callers that need the graph for checkTour pass it.
        if (out != nullptr) *out = g;
        return i;
    }
};

TEST_F(TspResultTest, BeforeASolveOnlyTheStatusAnswers) {
    Instance *i = tsp();
    // Before any solve, result 700 still answers, reading -1, while counts and bounds are refused.
    EXPECT_EQ(intResult(i, 700), -1);
    uint64_t count = 9;
    EXPECT_EQ(slots().getResultCount(i, 1100, &count), ZT_E_INVALID);
    double bounds[3];
    EXPECT_EQ(slots().getTspBounds(i, 2, 3, bounds), ZT_E_INVALID);
    EXPECT_EQ(slots().setTspBounds(i, 2, 0, nullptr, bounds), ZT_E_INVALID);
}

TEST_F(TspResultTest, ScalarsArraysCapacitiesAndIds) {
    Graph *g = nullptr;
    Instance *i = solvedPentagon(&g);
    EXPECT_EQ(intResult(i, 700), 3);  // the cycle reaches the degree bound
    EXPECT_EQ(intResult(i, 704), 1);
    // 902 and 906 both equal the cycle's length, five links of weight 1; 908 reads 0 for this
    // solve.
    EXPECT_EQ(doubleResult(i, 902), 5.0);
    EXPECT_EQ(doubleResult(i, 906), 5.0);
    EXPECT_EQ(doubleResult(i, 908), 0.0);
    checkTour(i, g);
    double d = 0.0;
    // Ids 905 and 702 are refused even after a solve.
    EXPECT_EQ(slots().getDoubleResult(i, 905, &d), ZT_E_INVALID);
    int32_t v = 0;
    EXPECT_EQ(slots().getIntResult(i, 702, &v), ZT_E_INVALID);
    std::vector<int32_t> small(4), big(8, -7);
    // 1100 needs room for 5 entries, one per node, so a size of 4 is refused.
    EXPECT_EQ(slots().getIntArray(i, 1100, 4, small.data()), ZT_E_INVALID);
    // A larger buffer is accepted; the -7 fill marks which entries were left unwritten.
    EXPECT_EQ(slots().getIntArray(i, 1103, 8, big.data()), 0u);
    EXPECT_EQ(big[5], -7);  // exactly n entries copied
    std::vector<GraphLink *> links(5);
    // A null destination is refused, and 1100 is not a link-handle result at all.
    EXPECT_EQ(slots().getLinkHandles(i, 1102, 5, nullptr), ZT_E_INVALID);
    EXPECT_EQ(slots().getLinkHandles(i, 1100, 5, links.data()), ZT_E_INVALID);
    // Bounds never set read as zeros and ones, m entries.
    EXPECT_EQ(doubleArray(i, 2, 7), std::vector<double>(7, 0.0));
    EXPECT_EQ(doubleArray(i, 3, 7), std::vector<double>(7, 1.0));
    std::vector<double> six(6);
    // Six slots, one short of the 7 links, is refused.
    EXPECT_EQ(slots().getTspBounds(i, 3, 6, six.data()), ZT_E_INVALID);
}

TEST_F(TspResultTest, BoundsDenseAndIndexedWithTraceThresholds) {
    Instance *i = solvedPentagon();
    TspProblem *p = problem(i);
    // Option 101 at 3 makes the dense setter journal a "setdblarr i:" line; at 2, further down, it
    // logs nothing.
    setInt(i, 101, 3);
    journal->clear();
    // Tiny values such as 1e-15 and 1e-13 are kept as given: both the readback and colLB equal the
    // input.
    const std::vector<double> lower = {0.0, 1e-15, 1e-13, 0.0, 0.0, 0.0, 0.0};
    EXPECT_EQ(slots().setTspBounds(i, 2, 7, nullptr, lower.data()), 0u);
    int traced = 0;
    for (const auto &e : journal->entries())
        if (e.id == 0 && e.text.find(u"setdblarr i:") != std::u16string::npos) ++traced;
    // Exactly one matching trace line for this one dense call.
    EXPECT_EQ(traced, 1);
    EXPECT_EQ(doubleArray(i, 2, 7), lower);
    // Bound type 2 writes straight through to the problem's colLB.
    EXPECT_EQ(std::vector<double>(p->colLB, p->colLB + 7), lower);
    const int32_t at[] = {5, 6};
    const double zero[] = {0.0, 0.0};
    // Indexed form: only links 5 and 6 get upper bound 0, and the other five keep 1.
    EXPECT_EQ(slots().setTspBounds(i, 3, 2, at, zero), 0u);
    std::vector<double> upper(7, 1.0);
    upper[5] = upper[6] = 0.0;
    EXPECT_EQ(doubleArray(i, 3, 7), upper);
    // An index outside the links is refused and changes nothing.
    const int32_t bad[] = {1, 7};
    EXPECT_EQ(slots().setTspBounds(i, 3, 2, bad, zero), ZT_E_INVALID);
    EXPECT_EQ(doubleArray(i, 3, 7), upper);
    // Called directly, the internal setdblarr refuses type 4 even with a dense input.
    EXPECT_EQ(zt::setdblarr(p, 4, 0, nullptr, zero), ZT_E_INVALID);
    // A dense call with fewer values than links is refused.
    EXPECT_EQ(slots().setTspBounds(i, 2, 6, nullptr, lower.data()), ZT_E_INVALID);
    // With the trace level at 2, a successful dense call leaves the journal empty.
    setInt(i, 101, 2);
    journal->clear();
    EXPECT_EQ(slots().setTspBounds(i, 2, 7, nullptr, lower.data()), 0u);
    EXPECT_TRUE(journal->entries().empty());
}

TEST_F(TspResultTest, BoundsSteerTheNextSolveAndStayForTheOneAfter) {
    // Complete graph on 5 nodes: forbidding the cheap cycle's link 0-1
    // forces a dearer tour; the bound stays in force for the next solve.
    std::vector<Arc> arcs;
    // Pairs are pushed in u,v order, so link 0 is 0-1. Pairs u-(u+1) and 0-4 weigh 1 and form the
    // cycle of length 5; the five other pairs weigh 3.
    for (int32_t u = 0; u < 5; ++u)
        for (int32_t v = u + 1; v < 5; ++v)
            arcs.push_back({u, v, (v == u + 1 || (u == 0 && v == 4)) ? 1.0 : 3.0});
    Instance *i = tsp();
    setInt(i, 220, 0);
    Graph *g = make({}, 5, arcs);
    ASSERT_EQ(solve(i, g), 0u);
    EXPECT_EQ(doubleResult(i, 902), 5.0);
    const int32_t link01[] = {0};
    const double zero[] = {0.0};
    // Upper bound 0 on link 0 forbids 0-1; any 5-node tour then needs a weight-3 link, so its
    // length exceeds 5.
    ASSERT_EQ(slots().setTspBounds(i, 3, 1, link01, zero), 0u);
    // Two rounds show that the bound survives a solve and is seen again by the next.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(solve(i, g), 0u);
        ASSERT_EQ(intResult(i, 704), 1) << round;
        checkTour(i, g);
        EXPECT_GT(doubleResult(i, 902), 5.0);
        std::vector<GraphLink *> links(5);
        ASSERT_EQ(slots().getLinkHandles(i, 1102, 5, links.data()), 0u);
        // No link of the found tour may be link 0.
        for (GraphLink *l : links) EXPECT_NE(GraphLink_Index(l, g), 0) << round;
        EXPECT_EQ(problem(i)->colUB[0], 0.0);  // working copy reset to the caller's
    }
}

// ---- problem ----------------------------------------------------------------

class TspProblemTest : public TspCoreTest {
protected:
    // Builds a problem directly without a solve; the caller owns it and frees it with
    // TspResult_Destroy. st starts at 1 so that success must reset it.
    TspProblem *problemOf(Graph *g, TspOptions *o) {
        uint32_t st = 1;
        TspProblem *p = zt::Tsp_CreateProblem(g, o, &st);
        EXPECT_EQ(st, 0u);
        return p;
    }
    TspOptions *heuristicOptions(Instance *i) {
        // The solver is switched off before the options are handed to the problem.
        setInt(i, 220, 0);
        return options(i);
    }
};

TEST_F(TspProblemTest, DenseTableThresholdAndContents) {
    Instance *i = tsp();
    TspOptions *o = heuristicOptions(i);
    Shape parallel;
    parallel.parallel = true;
    // 2 nodes, 1 link: one pair, density 1.
    TspProblem *p = problemOf(make({}, 2, {{0, 1, 4.5}}), o);
    ASSERT_NE(p->dist, nullptr);
    EXPECT_EQ(p->dist[0], 4.5);
    zt::TspResult_Destroy(p);
    // 100 nodes: 248 links is just above 5 percent of 4950 pairs, 247 below.
    for (int32_t m : {247, 248}) {
        std::vector<Arc> arcs;
        // Arc k joins k%100 to the node 1+k/100 steps ahead. Arcs 0-99 form the ring, 100-199 the
        // step-2 chords and 200 onward step 3, so every arc is a distinct pair.
        for (int32_t k = 0; k < m; ++k)
            arcs.push_back({k % 100, (k % 100 + 1 + k / 100) % 100, 1.0});
        TspProblem *q = problemOf(make({}, 100, arcs), o);
        // 5 percent of 4950 is 247.5, so only m = 248 gets a table.
        EXPECT_EQ(q->dist != nullptr, m == 248) << m;
        zt::TspResult_Destroy(q);
    }
    // The lighter of two parallel links counts; a missing weight counts 1;
    // absent pairs hold the no-link distance.
    TspProblem *r = problemOf(make(parallel, 4, {{0, 1, 2}, {1, 0, 7}, {2, 3, zt::kMissing}}), o);
    ASSERT_NE(r->dist, nullptr);
    EXPECT_EQ(zt::Tsp_Distance(r, 0, 1), 2.0);
    // The link was given as 2-3 but is read as (3,2): the table answers both orders.
    EXPECT_EQ(zt::Tsp_Distance(r, 3, 2), 1.0);
    EXPECT_EQ(zt::Tsp_Distance(r, 0, 3), zt::kTspNoLink);
    zt::TspResult_Destroy(r);
}

TEST_F(TspProblemTest, WithoutTheSolverNoSupportMachinery) {
    Instance *i = tsp();
    TspProblem *p =
        problemOf(make({}, 4, {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {3, 0, 1}}), heuristicOptions(i));
    // With the solver off, none of the solver's support structures is built.
    EXPECT_EQ(p->milp, nullptr);
    EXPECT_EQ(p->fracGraph, nullptr);
    EXPECT_EQ(p->cutNodes, nullptr);
    EXPECT_EQ(p->inCut, nullptr);
    // A fresh problem has status 62 and every pool slot at DBL_MAX.
    EXPECT_EQ(p->solutionStatus, 62);
    for (double length : p->tourPool.lengths) EXPECT_EQ(length, DBL_MAX);
    EXPECT_EQ(zt::TspResult_Destroy(p), 0u);
    // Destroying null is accepted and answers 0.
    EXPECT_EQ(zt::TspResult_Destroy(nullptr), 0u);
    uint32_t st = 9;
    // A null graph yields no problem, yet st reads 0, not an error.
    EXPECT_EQ(zt::Tsp_CreateProblem(nullptr, options(i), &st), nullptr);
    EXPECT_EQ(st, 0u);
}

TEST_F(TspProblemTest, TourPoolReplacesTheLongestFirstSlot) {
    Instance *i = tsp();
    Graph *g = make({}, 4, {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {3, 0, 1}, {0, 2, 1}});
    TspProblem *p = problemOf(g, heuristicOptions(i));
    const double x[] = {1, 1, 1, 1, 0};
    // Lengths 10 through 19 go in one per slot, so slot 9 ends holding 19, the longest.
    for (int k = 0; k < 10; ++k) zt::TourPool_Insert(p, x, 10.0 + k);
    EXPECT_EQ(p->tourPool.lengths[9], 19.0);
    zt::TourPool_Insert(p, x, 19.0);  // not strictly shorter: nothing
    EXPECT_EQ(p->tourPool.lengths[9], 19.0);
    // 5 is shorter than the longest, 19 in slot 9, and takes that slot.
    zt::TourPool_Insert(p, x, 5.0);
    EXPECT_EQ(p->tourPool.lengths[9], 5.0);
    // Two slots now tie at 30 as the longest; the insert of 6 takes the first of them, slot 2, and
    // slot 4 keeps 30.
    p->tourPool.lengths[2] = p->tourPool.lengths[4] = 30.0;
    zt::TourPool_Insert(p, x, 6.0);
    EXPECT_EQ(p->tourPool.lengths[2], 6.0);
    EXPECT_EQ(p->tourPool.lengths[4], 30.0);
    // The kept tour is its links in link order.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(GraphLink_Index(p->tourPool.tours[2][k], g), k);
    zt::TspResult_Destroy(p);
}

TEST_F(TspProblemTest, ResizeKeepsArraysAndRebuildsTheSupportGraph) {
    Instance *i = tsp();
    setInt(i, 220, 0);
    Graph *big = make({}, 8, randomArcs(1, 8, 1.0, false) /* complete */);
    Graph *small = make({}, 4, {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {3, 0, 1}});
    ASSERT_EQ(solve(i, big), 0u);
    EXPECT_EQ(intResult(i, 704), 1);
    TspProblem *p = problem(i);
    int32_t *seq = p->solNodeSeq;
    // Shrinking to 4 nodes keeps the 8-node arrays: the same solNodeSeq pointer and nodeCapacity
    // 8.
    ASSERT_EQ(zt::Tsp_ResizeProblem(small, p), 0u);
    EXPECT_EQ(p->solNodeSeq, seq);
    EXPECT_EQ(p->nodeCapacity, 8);
    // Resizing drops the earlier results: no solutions, status 62, and result counts refused until
    // the next solve.
    EXPECT_EQ(p->numSolutions, 0);
    EXPECT_EQ(p->solutionStatus, 62);
    uint64_t count = 0;
    EXPECT_EQ(slots().getResultCount(i, 1100, &count), ZT_E_INVALID);
    EXPECT_EQ(zt::Tsp_ResizeProblem(nullptr, p), ZT_E_INVALID);
    ASSERT_EQ(solve(i, small), 0u);
    checkTour(i, small);
    // Solving the 8-node graph after the 4-node one shows that the kept arrays still fit it.
    ASSERT_EQ(solve(i, big), 0u);
    checkTour(i, big);
}

// ---- solve entry --------------------------------------------------------------

class TspEntryTest : public TspCoreTest {};

TEST_F(TspEntryTest, SelfLoopSpecAndBadWeightsAreRefused) {
    struct Case {
        Shape shape;
        double weight;
        int32_t word;
        uint32_t message;
    };
    Shape loops;
    loops.selfLoops = true;
    // Each case pairs a bad graph with the status word 700 reads afterwards and its one error
    // message: self loops give -3, and weight -1e21 or a missing weight gives -2.
    for (const Case &c : {Case{loops, 1.0, -3, 0x82fff0f3u}, Case{{}, -1e21, -2, 0x82fff0fau},
                          Case{{}, zt::kMissing, -2, 0x82fff102u}}) {
        Instance *i = tsp();
        journal->clear();
        Graph *g = make(c.shape, 3, {{0, 1, 1}, {1, 2, c.weight}, {2, 0, 1}});
        ASSERT_EQ(solve(i, g), 0u);
        EXPECT_EQ(intResult(i, 700), c.word);
        const auto m = messages(c.message);
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].severity, ZT_SEV_ERROR);
        if (c.message == 0x82fff0f3u) {
            EXPECT_EQ(m[0].args[0].text, u"traveling salesman");
        }
        if (c.message == 0x82fff0fau) {
            // The weight message carries 1e20 as its number argument.
            EXPECT_EQ(m[0].args[0].real, 1e20);
        }
        // Each refusal also logs message 0x82fff3c2 exactly once.
        EXPECT_EQ(messages(0x82fff3c2u).size(), 1u);
        uint64_t count = 0;
        EXPECT_EQ(slots().getResultCount(i, 1100, &count), ZT_E_INVALID);
        double bounds[3] = {0, 0, 0};
        EXPECT_EQ(slots().setTspBounds(i, 2, 3, nullptr, bounds), ZT_E_INVALID);
        // A good graph later makes the bare result whole.
        setInt(i, 220, 0);
        Graph *good = make({}, 3, {{0, 1, 1}, {1, 2, 2}, {2, 0, 3}});
        ASSERT_EQ(solve(i, good), 0u);
        EXPECT_EQ(intResult(i, 700), 3);
        checkTour(i, good);
    }
}

TEST_F(TspEntryTest, AGraphWithoutLinkIndexIsNotPrepared) {
    Instance *i = tsp();
    Shape bare;
    bare.linkIndex = false;
    Graph *g = make(bare, 3, {{0, 1, 1}, {1, 2, 1}, {2, 0, 1}});
    // Without a link index the solve is refused outright, logs one message and leaves status 700
    // at -1.
    EXPECT_EQ(solve(i, g), ZT_E_NOTPREPARED);
    EXPECT_EQ(messages(ZT_E_NOTPREPARED).size(), 1u);
    EXPECT_EQ(intResult(i, 700), -1);
}

TEST_F(TspEntryTest, OptionsComeBackAsTheCallerSetThem) {
    Instance *i = tsp();
    setInt(i, 220, 0);
    Graph *g = make({}, 6, randomArcs(4, 6, 1.0, false));
    const TspOptions before = *options(i);
    ASSERT_EQ(solve(i, g), 0u);
    EXPECT_EQ(std::memcmp(&before, options(i), sizeof before), 0);  // K 15 > n-1 was lowered inside
    // After the solve, nbhCount equals the node count, 6.
    EXPECT_EQ(problem(i)->nbhCount, 6);
}

TEST_F(TspEntryTest, HeuristicStartsFollowTheLevel) {
    const auto arcs = randomArcs(12, 25, 1.0, false);
    // On 25 nodes, level 1 gives 20 starts, while -1, 2 and 7 all give 25.
    for (const auto &[level, starts] : {std::pair{-1, 25}, {1, 20}, {2, 25}, {7, 25}}) {
        Instance *i = tsp();
        setInt(i, 220, 0);
        // level is passed as uint32_t, so -1 travels as its unsigned bit pattern.
        EXPECT_EQ(slots().setSolverIntOption(i, 3170, static_cast<uint32_t>(level)), 0u);
        ASSERT_EQ(solve(i, make({}, 25, arcs)), 0u);
        EXPECT_EQ(problem(i)->nStarts, starts) << level;
        EXPECT_EQ(problem(i)->nbhCount, 25);
    }
}

TEST_F(TspEntryTest, TolerancesWithoutSolverAndGap) {
    Instance *i = tsp();
    setInt(i, 220, 0);
    ASSERT_EQ(solve(i, make({}, 3, {{0, 1, 1}, {1, 2, 1}, {2, 0, 1}})), 0u);
    TspProblem *p = problem(i);
    double a = 0, b = 0, c = 0;
    ASSERT_EQ(zt::Tsp_GetTolerances(p, &a, &b, &c), 0u);
    EXPECT_EQ(a, 1e-5);
    EXPECT_EQ(b, 1e-6);
    EXPECT_EQ(c, 1e-4);
    // From 10 and 8: absGap is 10 - 8 = 2 and relGap is 2/8 = 0.25.
    zt::Tsp_ComputeGap(p, 10, 8);
    EXPECT_EQ(p->absGap, 2.0);
    EXPECT_EQ(p->relGap, 0.25);
    // A zero second argument gives relGap 10, the same as absGap, with no division by zero.
    zt::Tsp_ComputeGap(p, 10, 0);
    EXPECT_EQ(p->absGap, 10.0);
    EXPECT_EQ(p->relGap, 10.0);
    // -DBL_MAX as the second argument drives both gaps to DBL_MAX.
    zt::Tsp_ComputeGap(p, 10, -DBL_MAX);
    EXPECT_EQ(p->absGap, DBL_MAX);
    EXPECT_EQ(p->relGap, DBL_MAX);
}

TEST_F(TspEntryTest, ConvertersAndFinalSolution) {
    Instance *i = tsp();
    setInt(i, 220, 0);
    // Two triangles joined by two links: 0-1-2 and 3-4-5, links 2-3 and 5-0.
    Graph *g = make(
        {}, 6,
        {{0, 1, 1}, {1, 2, 1}, {2, 0, 1}, {3, 4, 1}, {4, 5, 1}, {5, 3, 1}, {2, 3, 1}, {5, 0, 1}});
    ASSERT_EQ(solve(i, g), 0u);
    TspProblem *p = problem(i);
    const int32_t tour[] = {0, 1, 2, 3, 4, 5};
    std::vector<double> x(8, 9.0);
    double length = 0;
    int32_t valid = 0;
    // Tour 0..5 uses 0-1, 1-2, 2-3, 3-4, 4-5 and 5-0, which are links 0, 1, 6, 3, 4 and 7. Those
    // read 1, the 9.0 fill elsewhere becomes 0, and the length is 6.
    ASSERT_EQ(zt::Tsp_TourToLinkVector(g, tour, x.data(), &length, &valid), 0u);
    EXPECT_EQ(valid, 1);
    EXPECT_EQ(length, 6.0);
    EXPECT_EQ(x, (std::vector<double>{1, 1, 0, 1, 1, 0, 1, 1}));
    const int32_t broken[] = {0, 3, 1, 2, 4, 5};
    // 0-3 has no link, so the order is reported invalid while the call still answers 0.
    ASSERT_EQ(zt::Tsp_TourToLinkVector(g, broken, x.data(), &length, &valid), 0u);
    EXPECT_EQ(valid, 0);
    // 0.99 is a tour link, 0.98 is not.
    std::vector<double> y = {0.99, 0.99, 0, 0.99, 0.99, 0, 0.99, 0.99};
    std::vector<int32_t> seq(6);
    ASSERT_EQ(zt::Tsp_LinkVectorToTour(p, y.data(), seq.data(), &length), 0u);
    EXPECT_EQ(length, 6.0);
    // Dropping link 3 (3-4) to 0.98 leaves no tour, so the conversion is refused.
    y[3] = 0.98;
    EXPECT_EQ(zt::Tsp_LinkVectorToTour(p, y.data(), seq.data(), &length), ZT_E_INVALID);
    // Two disjoint triangles are no tour: status 22, no arrays.
    const double triangles[] = {1, 1, 1, 1, 1, 1, 0, 0};
    // The stored solution and count are set by hand, so the final step works on the two triangles.
    std::copy(triangles, triangles + 8, p->solX);
    p->numSolutions = 1;
    int32_t created = 5;
    journal->clear();
    // It answers 0, but reports created 0, clears numSolutions, sets status 22 and logs message
    // 0x82fff3c5 once; 700 then reads 22.
    ASSERT_EQ(zt::Tsp_CreateFinalSolution(p, &created), 0u);
    EXPECT_EQ(created, 0);
    EXPECT_EQ(p->solutionStatus, 22);
    EXPECT_EQ(p->numSolutions, 0);
    EXPECT_EQ(messages(0x82fff3c5u).size(), 1u);
    uint64_t count = 0;
    EXPECT_EQ(slots().getResultCount(i, 1100, &count), ZT_E_INVALID);
    EXPECT_EQ(intResult(i, 700), 22);
}

TEST_F(TspEntryTest, TriangleStepsAndPositions) {
    Instance *i = tsp();
    setInt(i, 220, 0);
    // Weights 1, 2 and 3 sit on links 0-1, 1-2 and 2-0, which are links 0, 1 and 2.
    Graph *g = make({}, 3, {{0, 1, 1}, {1, 2, 2}, {2, 0, 3}});
    ASSERT_EQ(solve(i, g), 0u);
    EXPECT_EQ(intArray(i, 1103), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(intArray(i, 1100), (std::vector<int32_t>{0, 1, 2}));
    // 1101 reads 1, 2, 0, and 1404 gives 1, 2, 3, the three link weights in link order.
    EXPECT_EQ(intArray(i, 1101), (std::vector<int32_t>{1, 2, 0}));
    EXPECT_EQ(doubleArray(i, 1404, 3), (std::vector<double>{1, 2, 3}));
}

}  // namespace
