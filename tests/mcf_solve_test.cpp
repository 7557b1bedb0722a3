// Solves through the entry slots: statuses and their messages, the
// summary, unbounded steps, time limits and interrupts at the 10000-pivot
// test, the progress log, split solves and how their statuses combine,
// rounding and verification, re-solves, and a sweep of allocation failures.
#include <cmath>
#include <random>

#include "tests/support/fault_sweep.h"
#include "tests/support/mcf_fixture.h"
#include "tests/support/mcf_networks.h"
#include "tests/support/mcf_oracles.h"

namespace mcftest {
namespace {

int32_t gInterruptCalls = 0;
int32_t stopAlways(void *) {
    ++gInterruptCalls;
    return 1;
}

class McfSolveTest : public McfFixture {
protected:
    int32_t intResult(uint32_t id) {
        int32_t v = -12345;
        EXPECT_EQ(slots().getIntResult(inst, id, &v), 0u);
        return v;
    }
    double doubleResult(uint32_t id) {
        double v = -12345;
        EXPECT_EQ(slots().getDoubleResult(inst, id, &v), 0u);
        return v;
    }
    uint32_t intOption(uint32_t id) {
        uint32_t v = 0;
        EXPECT_EQ(slots().getIntOption(inst, id, &v), 0u);
        return v;
    }
    size_t countSeverity(int32_t severity, uint32_t id) const {
        size_t k = 0;
        for (const auto &e : journal->entries())
            if (e.severity == severity && e.id == id) ++k;
        return k;
    }
};

TEST_F(McfSolveTest, SummaryOfAnOptimalSolve) {
    slots().setLineWidth(inst, 60);
    const Outcome o = solve(twoLinks());
    ASSERT_EQ(o.status, ZT_MCF_STATUS_OPTIMAL);
    EXPECT_EQ(o.objective, 8.0);
    EXPECT_EQ(o.flow, (std::vector<double>{1.0, 1.0}));
    EXPECT_EQ(messages(0x82fff260u).size(), 1u);
    ASSERT_EQ(messages(0x82fff261u).size(), 1u);
    EXPECT_EQ(messages(0x82fff261u)[0].args[0].real, 8.0);
    ASSERT_EQ(messages(0x82fff262u).size(), 1u);
    EXPECT_EQ(messages(0x82fff002u).size(), 1u);
    // one component: the component note
    ASSERT_EQ(messages(0x82fff21eu).size(), 1u);
    EXPECT_EQ(messages(0x82fff21eu)[0].args[0].text, u"network");
    journal->clear();
    setInt(ZT_OPT_LOG_LEVEL, 3);
    solve(twoLinks());
    EXPECT_EQ(messages(0x82fff002u).size(), 2u);
    // log level 0: no summary; the iteration log follows its own options
    journal->clear();
    setInt(ZT_OPT_LOG_LEVEL, 0);
    solve(twoLinks());
    for (const auto &e : journal->entries())
        EXPECT_TRUE(e.severity == ZT_SEV_ITER_HEADER || e.severity == ZT_SEV_ITER_LINE)
            << std::hex << e.id;
    EXPECT_FALSE(messages(0x82fff264u).empty());
}

TEST_F(McfSolveTest, UnboundedNegativeCycle) {
    const Outcome o = solve(negativeCycle());
    EXPECT_EQ(o.status, ZT_MCF_STATUS_UNBOUNDED);
    EXPECT_EQ(messages(0x82fff008u).size(), 1u);
    EXPECT_EQ(doubleResult(906), std::bit_cast<double>(0xDFF0000000000087ull));
}

// A cycle of uncapacitated arcs that already carry flow: its step, 1e20
// less that flow, is below 1e20 as a double, yet the initial pivots report
// it as unbounded (they use the main loop's threshold).
TEST_F(McfSolveTest, InitialPivotsTreatNearlyInfiniteStepsAsUnbounded) {
    setInt(ZT_OPT_LOG_LEVEL, 0);
    Net net;
    net.n = 2;
    net.add(0, 1, 5.0);
    net.supply(0, 20000);
    net.supply(1, -20000);
    NetArrays *na = toArrays(net);
    zt::MCF *r = zt::Mcf_NewRecord(options());
    ASSERT_EQ(zt::Mcf_BuildNetwork(na, r, options(), 2, 1, -1, nullptr, nullptr), 0u);
    ASSERT_TRUE(zt::Mcf_Init(r, options()));
    // Turn both tree arcs so that the cycle of the link 0 -> 1 (which the
    // search from the supply node finds) runs forward through them.
    const int32_t root = r->tree._root;
    r->arcs._source[1] = root;
    r->arcs._target[1] = 0;
    r->tree._pred_sign[0] = -1;
    r->arcs._source[2] = 1;
    r->arcs._target[2] = root;
    r->tree._pred_sign[1] = 1;
    r->arcs._flow[1] = r->arcs._flow[2] = 20000;
    bool goOn = true;
    EXPECT_EQ(zt::Mcf_InitialPivots(r, options(), &goOn), ZT_OK);
    EXPECT_FALSE(goOn);
    EXPECT_EQ(r->solverStatus, ZT_MCF_STATUS_UNBOUNDED);
    EXPECT_EQ(r->iterations, 0);
    EXPECT_EQ(r->arcs._flow[0], 0.0);  // nothing was pushed
    EXPECT_EQ(zt::McfResult_Destroy(r), 0u);
}

TEST_F(McfSolveTest, TimeLimitAndInterruptAreTestedEvery10000Pivots) {
    setInt(ZT_OPT_LOG_LEVEL, 1);
    const Net net = assignment(2500, 16, 5);
    // how many pivots the full solve takes
    const Outcome full = solve(net);
    ASSERT_EQ(full.status, ZT_MCF_STATUS_OPTIMAL);
    ASSERT_GT(full.iterations, 10000);

    setDouble(ZT_OPT_TIME_LIMIT, 0.0);
    journal->clear();
    Outcome o = solve(net);
    EXPECT_EQ(o.status, ZT_MCF_STATUS_TIME_LIMIT);
    EXPECT_EQ(o.iterations, 10000);
    EXPECT_EQ(messages(0x82fff0f6u).size(), 1u);
    setInt(ZT_OPT_TIME_MEASURE, 1);
    journal->clear();
    o = solve(net);
    EXPECT_EQ(o.status, ZT_MCF_STATUS_TIME_LIMIT);
    EXPECT_EQ(messages(0x82fff0f7u).size(), 1u);

    setDouble(ZT_OPT_TIME_LIMIT, 1e9);
    gInterruptCalls = 0;
    int32_t argument = 0;
    slots().setInterruptCheck(inst, &argument, stopAlways);
    o = solve(net);
    EXPECT_EQ(o.status, ZT_MCF_STATUS_INTERRUPTED);
    EXPECT_EQ(o.iterations, 10000);
    EXPECT_EQ(gInterruptCalls, 1);
    // a check without its argument is not called
    gInterruptCalls = 0;
    slots().setInterruptCheck(inst, nullptr, stopAlways);
    o = solve(net);
    EXPECT_EQ(o.status, ZT_MCF_STATUS_OPTIMAL);
    EXPECT_EQ(gInterruptCalls, 0);
    slots().setInterruptCheck(inst, nullptr, nullptr);
}

// A chain of 6000 links from the one supply node through 6000 demand nodes
// of 1, among half a million self-loops that never price out: each pivot
// brings in the next link of the chain, which the block search finds only
// after scanning many blocks of self-loops.  Fewer than 10000 pivots in
// all, yet the clock and the interrupt check are read between them: the
// check is polled, and a time limit of 0 ends the solve before it is done.
TEST_F(McfSolveTest, PivotsThatScanMuchReadTheClockBefore10000) {
    setInt(ZT_OPT_LOG_LEVEL, 0);
    constexpr int32_t kChain = 6000, kLoops = 500000;
    Net net;
    net.n = kChain + 1;
    for (int32_t i = 0; i < kChain; ++i) net.add(i, i + 1, 1.0);
    // the cheapest link into every node is a self-loop, which the initial
    // pivots skip
    for (int32_t i = 0; i <= kChain; ++i) net.add(i, i, 0.0);
    for (int32_t k = 0; k < kLoops; ++k) net.add(k % (kChain + 1), k % (kChain + 1), 1.0);
    net.supply(0, kChain);
    for (int32_t i = 1; i <= kChain; ++i) net.supply(i, -1.0);
    int32_t calls = 0;
    slots().setInterruptCheck(inst, &calls, [](void *count) {
        ++*static_cast<int32_t *>(count);
        return 0;
    });
    const Outcome o = solveWithin(net, 60.0);  // (sanitizer builds on a busy machine take long)
    ASSERT_EQ(o.status, ZT_MCF_STATUS_OPTIMAL);
    EXPECT_EQ(o.objective, kChain * (kChain + 1) / 2.0);
    ASSERT_LT(o.iterations, 10000);
    EXPECT_GT(calls, 0);
    setDouble(ZT_OPT_TIME_LIMIT, 0.0);
    const Outcome stopped = read(slots().solveNetwork(inst, toArrays(net)));
    EXPECT_EQ(stopped.status, ZT_MCF_STATUS_TIME_LIMIT);
    EXPECT_LT(stopped.iterations, kChain);
    slots().setInterruptCheck(inst, nullptr, nullptr);
}

// A stop at each reading of a network large enough that its phases read the
// clock and the check by their work: the copy and build, the split into
// components and a component's build, the set-up, the initial pivots, the
// pivots and the end of the run each end the solve at the first reading that
// answers stop, and what comes back claims nothing.
struct StopAtCall {
    int32_t calls = 0;
    int32_t stopAt = 0;  // 0: never
};
int32_t stopAtCall(void *argument) {
    auto *s = static_cast<StopAtCall *>(argument);
    ++s->calls;
    return s->calls == s->stopAt ? 1 : 0;
}

// 30000 nodes on a ring and 560000 links; split, with a component of one
// link beside them.
Net largeNetwork(bool split) {
    constexpr int32_t kNodes = 30000, kLinks = 560000;
    Net net;
    net.n = split ? kNodes + 2 : kNodes;
    std::mt19937 rng(17);
    std::uniform_int_distribution<int32_t> node(0, kNodes - 1), price(1, 1000);
    for (int32_t i = 0; i < kNodes; ++i) net.add(i, (i + 1) % kNodes, 1000.0);
    while (net.links() < kLinks) net.add(node(rng), node(rng), price(rng), 0.0, 50.0);
    for (int32_t k = 0; k < 30; ++k) {
        net.supply(k * 997, 100.0);
        net.supply(k * 997 + 500, -100.0);
    }
    if (split) {
        net.add(kNodes, kNodes + 1, 1.0, 0.0, 5.0);
        net.supply(kNodes, 1.0);
        net.supply(kNodes + 1, -1.0);
    }
    return net;
}

// 540000 nodes on a ring, 10 units sent 1000 links along it: each pass of
// the set-up over the nodes is long enough to read the stop.
Net manyNodes() {
    constexpr int32_t kNodes = 540000;
    Net net;
    net.n = kNodes;
    for (int32_t i = 0; i < kNodes; ++i) net.add(i, (i + 1) % kNodes, 1.0, 0.0, 1000.0);
    net.supply(0, 10.0);
    net.supply(1000, -10.0);
    return net;
}

TEST_F(McfSolveTest, LargeNetworksHonourAStopInEveryPhase) {
    setInt(ZT_OPT_LOG_LEVEL, 0);
    using Holds = bool (*)(const zt::MCF *r);
    // The phase a stop at the k-th reading ends, told by what it leaves; 0 for
    // the last reading of the free run.
    struct Phase {
        int32_t at;
        const char *phase;
        Holds holds;
    };
    struct Case {
        const char *name;
        Net (*make)();
        std::vector<Phase> phases;
    };
    const Case cases[] = {
        {"whole",
         [] { return largeNetwork(false); },
         {{1, "build", [](const zt::MCF *r) { return r->buildStatus == 7 && r->setUp == 0; }},
          {2, "set-up", [](const zt::MCF *r) { return r->buildStatus == 0 && r->setUp == 0; }},
          {3, "after the set-up",
           [](const zt::MCF *r) { return r->setUp == 1 && r->iterations == 0; }},
          {4, "the initial pivots' pass over the arcs",
           [](const zt::MCF *r) { return r->setUp == 1 && r->iterations == 0; }},
          {0, "end", [](const zt::MCF *r) { return r->setUp == 1; }}}},
        {"split",
         [] { return largeNetwork(true); },
         {{1, "split",
           [](const zt::MCF *r) { return r->buildStatus == 7 && r->subMcf == nullptr; }},
          {3, "component maps",
           [](const zt::MCF *r) {
               return r->buildStatus == 7 && r->subMcf != nullptr && r->subMcf[0]->built == 0;
           }},
          {4, "the large component's build",
           [](const zt::MCF *r) {
               return r->buildStatus == 7 && r->subMcf[0]->buildStatus == 7 &&
                      r->subMcf[1]->built == 0;
           }},
          {5, "before the set-up",
           [](const zt::MCF *r) { return r->buildStatus == 0 && r->subMcf[0]->setUp == 0; }},
          {0, "end", [](const zt::MCF *r) { return r->subMcf[0]->setUp == 1; }}}},
        {"many nodes",
         manyNodes,
         {{3, "the set-up's pass over the arcs",
           [](const zt::MCF *r) { return r->buildStatus == 0 && r->setUp == 0; }},
          {7, "the set-up's passes over the nodes",
           [](const zt::MCF *r) { return r->buildStatus == 0 && r->setUp == 0; }},
          {9, "the initial pivots' pass over the nodes",
           [](const zt::MCF *r) { return r->setUp == 1 && r->iterations == 0; }},
          {0, "end", [](const zt::MCF *r) { return r->iterations == 1000; }}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Net net = c.make();
        StopAtCall check;
        slots().setInterruptCheck(inst, &check, stopAtCall);
        const Outcome full = solveWithin(net, 60.0);
        ASSERT_EQ(full.status, ZT_MCF_STATUS_OPTIMAL);
        const int32_t readings = check.calls;
        ASSERT_GE(readings, 6);
        for (const Phase &p : c.phases) {
            const int32_t k = p.at > 0 ? p.at : readings;
            SCOPED_TRACE(p.phase);
            check = StopAtCall{0, k};
            const Outcome o = solveWithin(net, 60.0);
            EXPECT_EQ(o.status, ZT_MCF_STATUS_INTERRUPTED) << "stop at reading " << k;
            EXPECT_EQ(check.calls, k);
            EXPECT_TRUE(o.flow.empty());
            EXPECT_LE(o.iterations, full.iterations);
            EXPECT_TRUE(p.holds(result()));
            // A network the stop left unbuilt answers the stop again; one
            // that was built solves again to the free run's answer.
            check = StopAtCall{};
            EXPECT_EQ(slots().resolveMcf(inst), 0u);
            const Outcome again = read(0);
            if (result()->buildStatus != 0) {
                EXPECT_EQ(again.status, ZT_MCF_STATUS_INTERRUPTED);
                EXPECT_EQ(check.calls, 0);
            } else {
                EXPECT_EQ(again.status, full.status);
                EXPECT_EQ(again.objective, full.objective);
                EXPECT_EQ(again.iterations, full.iterations);
                EXPECT_EQ(again.flow, full.flow);
            }
        }
    }
    // a time limit already passed ends the solve at the first reading too
    slots().setInterruptCheck(inst, nullptr, nullptr);
    setInt(ZT_OPT_TIME_MEASURE, 1);
    setDouble(ZT_OPT_TIME_LIMIT, 0.0);
    const Outcome late = read(slots().solveNetwork(inst, toArrays(largeNetwork(false))));
    EXPECT_EQ(late.status, ZT_MCF_STATUS_TIME_LIMIT);
    EXPECT_EQ(late.iterations, 0);
    EXPECT_EQ(result()->setUp, 0);
}

TEST_F(McfSolveTest, ProgressLog) {
    const Net net = assignment(60, 6, 3);
    setInt(ZT_OPT_PROGRESS_FREQ, 20);
    setInt(160, 3);
    const Outcome o = solve(net);
    ASSERT_EQ(o.status, ZT_MCF_STATUS_OPTIMAL);
    ASSERT_GT(o.iterations, 40);
    EXPECT_EQ(countSeverity(ZT_SEV_ITER_HEADER, 0x82fff25bu), 1u);
    EXPECT_EQ(countSeverity(ZT_SEV_ITER_HEADER, 0x82fff25cu), 1u);
    std::vector<int64_t> at;
    for (const auto &e : messages(0x82fff264u)) at.push_back(e.args[0].integer);
    ASSERT_GE(at.size(), 3u);
    EXPECT_EQ(at[0], 1);
    EXPECT_EQ(at[1], 20);
    EXPECT_EQ(at.back(), o.iterations);  // the closing line
    for (size_t k = 1; k + 1 < at.size(); ++k) EXPECT_EQ(at[k] % 20, 0);

    journal->clear();
    setInt(ZT_OPT_PROGRESS_FREQ, 0);
    solve(net);
    EXPECT_TRUE(messages(0x82fff264u).empty());
    EXPECT_TRUE(messages(0x82fff25bu).empty());

    // a network with lower bounds and no pivot: header and one line, count 1
    journal->clear();
    setInt(ZT_OPT_PROGRESS_FREQ, 10);
    const Outcome b = solve(fixedLink());
    ASSERT_EQ(b.status, ZT_MCF_STATUS_OPTIMAL);
    EXPECT_EQ(b.iterations, 1);
    ASSERT_EQ(messages(0x82fff264u).size(), 1u);
    EXPECT_EQ(messages(0x82fff264u)[0].args[0].integer, 1);
    EXPECT_EQ(messages(0x82fff25bu).size(), 1u);
}

TEST_F(McfSolveTest, OneComponentSolveLeavesTheCallersOptions) {
    // The one-component network is solved with the raised log detail and
    // the automatic frequency of a working copy; the caller's options keep
    // their values for later solves.
    setInt(160, 2);
    ASSERT_EQ(solve(twoLinks()).status, ZT_MCF_STATUS_OPTIMAL);
    EXPECT_EQ(intOption(160), 2u);
    EXPECT_EQ(intOption(102), static_cast<uint32_t>(-1));
    EXPECT_EQ(intOption(1611), 0u);
}

TEST_F(McfSolveTest, SplitProgressLines) {
    for (const auto &[count, lines] : std::vector<std::pair<int32_t, size_t>>{{3, 3}, {60, 7}}) {
        journal->clear();
        setInt(160, 2);
        setInt(ZT_OPT_PROGRESS_FREQ, -1);
        const Outcome o = solve(components(count));
        ASSERT_EQ(o.status, ZT_MCF_STATUS_OPTIMAL);
        EXPECT_EQ(o.objective, count * (count + 1) / 2.0);
        EXPECT_EQ(countSeverity(ZT_SEV_ITER_HEADER, 0x82fff25du), 1u);
        const auto m = messages(0x82fff25eu);
        ASSERT_EQ(m.size(), lines) << count;
        if (count == 60) {
            std::vector<int64_t> positions;
            for (const auto &e : m) positions.push_back(e.args[0].integer - 1);
            EXPECT_EQ(positions, (std::vector<int64_t>{0, 9, 19, 29, 39, 49, 59}));
        }
        // the pivots of the whole are the components' pivots
        int64_t sum = 0;
        for (int32_t c = 0; c < result()->numSubMcf; ++c) sum += result()->subMcf[c]->iterations;
        EXPECT_EQ(o.iterations, sum);
    }
}

TEST_F(McfSolveTest, NegativeTimeLimitStopsBeforeAnyComponent) {
    setDouble(ZT_OPT_TIME_LIMIT, -1.0);
    const Outcome o = solve(components(3));
    EXPECT_EQ(o.status, ZT_MCF_STATUS_TIME_LIMIT);
    EXPECT_EQ(o.iterations, 0);
    EXPECT_EQ(result()->subMcf[0]->solverStatus, -1);
    EXPECT_GE(doubleResult(901), 0.0);
}

// Statuses of the components combine into the whole's: an infeasible one
// stops the solve, a relaxed verification (9) is not masked by a later
// plain optimum, and an interrupt stops the remaining components.
TEST_F(McfSolveTest, SplitStatusesCombine) {
    // infeasible second component: the third is not solved
    Outcome o = solve(infeasibleSecondComponent());
    EXPECT_EQ(o.status, ZT_MCF_STATUS_INFEASIBLE);
    EXPECT_EQ(result()->subMcf[2]->solverStatus, -1);

    // first component relaxed: rounding its flow of 0.5 leaves a balance
    // violation of 0.5, above the tolerance 1e-3 but below 1000 times it
    setInt(162, 1);
    setDouble(456, 1e-3);
    journal->clear();
    o = solve(halfUnitComponents());
    EXPECT_EQ(result()->subMcf[0]->solverStatus, ZT_MCF_STATUS_RELAXED_OPTIMAL);
    EXPECT_EQ(result()->subMcf[1]->solverStatus, ZT_MCF_STATUS_OPTIMAL);
    EXPECT_EQ(o.status, ZT_MCF_STATUS_RELAXED_OPTIMAL);
    EXPECT_EQ(messages(0x82fff267u).size(), 1u);
    EXPECT_EQ(messages(0x82fff261u).size(), 1u);

    // an interrupt in the first component stops the solve there
    setInt(162, 0);
    setDouble(456, 1e-6);
    const Net big = assignmentBesideALink(2500, 16, 5);
    int32_t argument = 0;
    slots().setInterruptCheck(inst, &argument, stopAlways);
    o = solve(big);
    slots().setInterruptCheck(inst, nullptr, nullptr);
    ASSERT_EQ(result()->numSubMcf, 2);
    EXPECT_EQ(o.status, ZT_MCF_STATUS_INTERRUPTED);
    EXPECT_EQ(result()->subMcf[1]->solverStatus, -1);
}

TEST_F(McfSolveTest, RoundingHalvesAwayFromZeroThenVerifies) {
    setInt(162, 1);
    NetArrays *na = toArrays(halfFlows());
    const Outcome o = read(slots().solveNetwork(inst, na));
    // flows 2.5 and -2.5 became 3 and -3, which break the balances by 0.5
    EXPECT_EQ(o.status, ZT_MCF_STATUS_VERIFY_FAILED);
    std::vector<double> flows(2);
    ASSERT_EQ(slots().getDoubleArray(inst, 1400, 2, flows.data()), 0u);
    EXPECT_EQ(flows, (std::vector<double>{3.0, -3.0}));
    EXPECT_EQ(messages(0x82fff268u).size(), 1u);
    EXPECT_GT(doubleResult(904), 0.4);
}

TEST_F(McfSolveTest, ResolveSolvesTheKeptNetworkAgain) {
    setInt(ZT_OPT_LOG_LEVEL, 0);
    const Net net = assignment(30, 4, 9);
    const Outcome first = solve(net);
    ASSERT_EQ(first.status, ZT_MCF_STATUS_OPTIMAL);
    zt::MCF *kept = result();
    ASSERT_EQ(slots().resolveMcf(inst), 0u);
    EXPECT_EQ(result(), kept);
    const Outcome again = read(0);
    EXPECT_EQ(again.status, ZT_MCF_STATUS_OPTIMAL);
    EXPECT_EQ(again.objective, first.objective);
    EXPECT_EQ(again.iterations, first.iterations);
}

TEST_F(McfSolveTest, TracedSolvesAnswerTheSame) {
    setInt(ZT_OPT_LOG_LEVEL, 0);
    const Net net = assignment(8, 3, 2);
    const Outcome plain = solve(net);
    ASSERT_EQ(plain.status, ZT_MCF_STATUS_OPTIMAL);
    setInt(101, 4);
    journal->clear();
    const Outcome traced = solve(net);
    EXPECT_EQ(traced.status, plain.status);
    EXPECT_EQ(traced.objective, plain.objective);
    EXPECT_EQ(traced.flow, plain.flow);
    EXPECT_EQ(traced.dual, plain.dual);
    EXPECT_TRUE(this->traced(u"addedArt = 0"));
    EXPECT_TRUE(this->traced(u"in find join node u="));
    EXPECT_TRUE(this->traced(u"in_arc="));
    EXPECT_TRUE(this->traced(u"primalObj = "));
    EXPECT_TRUE(this->traced(u"Get RC a:"));  // read back at trace level 3
}

// Every allocation of a small split solve fails in turn: the call answers
// the memory status (or succeeds), the result says so, nothing crashes, and
// the instance goes on to solve.
TEST_F(McfSolveTest, AllocationFailureSweep) {
    setInt(ZT_OPT_LOG_LEVEL, 0);
    const Net net = boundedComponents();
    int failed = 0;
    NetArrays *na = nullptr;
    const auto check = [&](int64_t k, uint32_t call) {
        ASSERT_TRUE(call == 0u || call == ZT_E_NOMEM) << k << " " << std::hex << call;
        if (call == ZT_E_NOMEM) {
            ++failed;
            if (inst->result != nullptr) {
                EXPECT_EQ(intResult(700), static_cast<int32_t>(ZT_E_NOMEM)) << k;
                std::vector<double> buf(8);
                slots().getDoubleArray(inst, 1400, 8, buf.data());
                slots().getDoubleArray(inst, 1401, 8, buf.data());
                slots().resolveMcf(inst);
            }
        } else {
            const Outcome o = read(0);
            if (o.status != ZT_MCF_STATUS_OPTIMAL) {
                ADD_FAILURE() << "allocation " << k << " status " << o.status;
            }
        }
    };
    faultsweep::failEachAllocation(
        host, {.setup = [&] { na = toArrays(net); }, .stopAtFailure = true},
        [&] { return slots().solveNetwork(inst, na); }, check,
        [&](uint32_t call) {
            EXPECT_EQ(call, 0u);
            check(-1, call);
        });
    EXPECT_GT(failed, 10);
    const Outcome o = solve(net);
    EXPECT_EQ(o.status, ZT_MCF_STATUS_OPTIMAL);
}

}  // namespace
}  // namespace mcftest

namespace mcftest {
namespace {

// A high log detail on a split network never logs every pivot (a progress
// frequency of -1 would): each component writes a handful of lines.
TEST_F(McfSolveTest, SplitIterationLogsAreNotWrittenEveryPivot) {
    const Net net = assignmentBesideALink(150, 6, 4);
    setInt(160, 4);
    setInt(ZT_OPT_PROGRESS_FREQ, -1);
    const Outcome o = solve(net);
    ASSERT_EQ(o.status, ZT_MCF_STATUS_OPTIMAL);
    ASSERT_EQ(result()->numSubMcf, 2);
    ASSERT_GT(o.iterations, 100);
    EXPECT_LE(messages(0x82fff264u).size(), 4u);
    EXPECT_EQ(messages(0x82fff274u).size(), 2u);  // one note per component
}

class McfInitialPivotTest : public McfFixture {
protected:
    void SetUp() override {
        McfFixture::SetUp();
        setInt(ZT_OPT_LOG_LEVEL, 0);
    }
    // Builds and sets up the network, runs the initial pivots alone and
    // answers the pivots made; the record is kept for inspection.
    int64_t initialPivots(const Net &net) {
        NetArrays *na = toArrays(net);
        record = zt::Mcf_NewRecord(options());
        EXPECT_EQ(zt::Mcf_BuildNetwork(na, record, options(), na->nodeCount, na->linkCount, -1,
                                       nullptr, nullptr),
                  0u);
        EXPECT_TRUE(zt::Mcf_Init(record, options()));
        bool goOn = false;
        EXPECT_EQ(zt::Mcf_InitialPivots(record, options(), &goOn), ZT_OK);
        EXPECT_TRUE(goOn);
        return record->iterations;
    }
    void TearDown() override {
        if (record != nullptr) {
            EXPECT_EQ(zt::McfResult_Destroy(record), 0u);
        }
        McfFixture::TearDown();
    }
    zt::MCF *record = nullptr;
};

// No node has a negative lower supply bound: the positive lower sum takes
// the whole supply back, and no pivot is made.
TEST_F(McfInitialPivotTest, OnlySuppliesMakeNoPivot) {
    Net net;
    net.n = 2;
    net.add(0, 1, 1.0);
    net.supply(0, 3, 5);
    net.supply(1, 0, 4);
    EXPECT_EQ(initialPivots(net), 0);
}

// Links 1 and 2 are the cheapest into the one demand node, at equal cost;
// the first of them in input order enters, also when the arc mixing stores
// the second one first.
TEST_F(McfInitialPivotTest, CheapestArcIntoTheDemandNodeFirstInInputOrder) {
    for (const int32_t filler : {0, 7}) {
        SCOPED_TRACE(::testing::Message() << filler << " more links");
        Net net;
        net.n = 4;
        net.add(0, 3, 4.0);
        net.add(1, 3, 2.0);  // cheapest, and first of the two equal ones
        net.add(0, 3, 2.0);
        for (int32_t k = 0; k < filler; ++k) net.add(k % 3, (k + 1) % 3, 1.0);
        net.supply(0, 1);
        net.supply(1, 1);
        net.supply(3, -2);
        EXPECT_EQ(initialPivots(net), 1);
        if (filler > 0) {
            EXPECT_LT(record->arcId[2], record->arcId[1]);
        }
        EXPECT_EQ(record->arcs._state[record->arcId[1]], zt::kStateTree);
        EXPECT_EQ(record->arcs._state[record->arcId[2]], zt::kStateLower);
        EXPECT_EQ(zt::McfResult_Destroy(record), 0u);
        record = nullptr;
    }
}

// One supply and one demand node: the search from the supply node follows
// only arcs that can carry the whole supply.
TEST_F(McfInitialPivotTest, PathSearchStopsAtNarrowArcs) {
    Net net;
    net.n = 4;
    net.add(0, 1, 1.0);        // wide
    net.add(0, 3, 1.0, 0, 2);  // direct, but narrower than the supply of 5
    net.add(1, 3, 1.0);        // wide
    net.supply(0, 5);
    net.supply(3, -5);
    // the search goes 0 -> 1 -> 3; both arcs price out and pivot, the last
    // found first
    EXPECT_EQ(initialPivots(net), 2);
    EXPECT_EQ(record->arcs._state[record->arcId[0]], zt::kStateTree);
    EXPECT_EQ(record->arcs._state[record->arcId[2]], zt::kStateTree);
    EXPECT_EQ(record->arcs._state[record->arcId[1]], zt::kStateLower);
    EXPECT_EQ(record->arcs._flow[record->arcId[0]], 5.0);
    EXPECT_EQ(record->arcs._flow[record->arcId[2]], 5.0);
}

TEST_F(McfInitialPivotTest, CandidatesThatDoNotPriceOutAreSkipped) {
    Net net;
    net.n = 3;
    net.add(0, 2, 1.0);
    net.add(1, 2, 1.0);
    net.supply(0, 1);
    net.supply(1, 1);
    net.supply(2, -2);
    // the one candidate (the first arc into node 2) pivots; nothing else
    EXPECT_EQ(initialPivots(net), 1);
}

TEST(McfArcPairTest, StrictWeakOrderByEndsThenInputPosition) {
    const zt::McfArcPair a{1, 2, 7, 0}, b{1, 2, 3, 1}, c{1, 3, 0, 2}, d{0, 9, 0, 3};
    EXPECT_EQ(zt::Mcf_ArcPairCompare(&a, &a), 0);
    EXPECT_EQ(zt::Mcf_ArcPairCompare(&a, &b), -1);
    EXPECT_EQ(zt::Mcf_ArcPairCompare(&b, &a), 1);
    EXPECT_EQ(zt::Mcf_ArcPairCompare(&b, &c), -1);
    EXPECT_EQ(zt::Mcf_ArcPairCompare(&c, &d), 1);
}

}  // namespace
}  // namespace mcftest
