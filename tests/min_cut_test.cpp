// Minimum cut (kind 10): values against Boost's Stoer-Wagner and a brute
// force over all cuts of small graphs, every reported cut re-summed from its
// crossing links and checked against its node sides, the refusals, the
// interrupt, the messages and allocation failures.
#include <gtest/gtest.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/stoer_wagner_min_cut.hpp>
#include <cfloat>
#include <cmath>
#include <limits>

#include "algorithms/min_cut.h"
#include "base/text.h"
#include "tests/support/tree_cut_fixture.h"

namespace {

using algotest::Link;
using treecut::GraphOptions;

constexpr double kHuge = 1.3407807929943e154;

// Reference value from Boost's Stoer-Wagner on the same nodes and weights. Self-loops are skipped
// because they can never cross a cut. Parallel links become separate Boost edges, so both of their
// weights count.
double boostMinCut(int32_t n, const std::vector<Link> &links) {
    using BGraph =
        boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                              boost::property<boost::edge_weight_t, double>>;
    BGraph g(static_cast<size_t>(n));
    for (const Link &l : links)
        if (l.tail != l.head)
            boost::add_edge(static_cast<size_t>(l.tail), static_cast<size_t>(l.head), l.weight, g);
    return boost::stoer_wagner_min_cut(g, boost::get(boost::edge_weight, g));
}

// Tries every cut exactly once by keeping node n - 1 on side 0, which leaves 2^(n-1) - 1 masks.
// For n = 4 that is masks 1 to 7. The tests keep n between 2 and 12, so the shift fits. For n = 1
// no mask is tried and DBL_MAX comes back.
double bruteMinCut(int32_t n, const std::vector<Link> &links) {
    double best = DBL_MAX;
    // Node n - 1 stays on side 0; every non-empty set of the others is side 1.
    for (uint32_t mask = 1; mask < (1u << (n - 1)); ++mask) {
        double value = 0.0;
        for (const Link &l : links) {
            // A node's side is bit tail (or head) of the mask, except node n - 1, which is always
            // side 0. A self-loop gives a == b, so it never adds to the value.
            const bool a = l.tail < n - 1 && ((mask >> l.tail) & 1u);
            const bool b = l.head < n - 1 && ((mask >> l.head) & 1u);
            if (a != b) value += l.weight;
        }
        best = std::min(best, value);
    }
    return best;
}

// Fixture for the minimum cut kind: it builds graphs and instances, and re-derives every reported
// cut from its node sides and the graph's own links.
class MinCutTest : public treecut::KindTest {
protected:
    // Graphs carry weights and the link creation index unless told otherwise.
    Graph *cutGraph(int32_t n, const std::vector<Link> &links, bool index = true,
                    bool weights = true, int32_t direction = ZT_UNDIRECTED) {
        GraphOptions o;
        o.weights = weights;
        o.direction = direction;
        // The lambda sets the creation-index request on the spec. With index = false the solver
        // refuses the graph as not prepared, as RefusedInputs checks.
        return make(o, n, links, [index](GraphSpec *s) { s->reqLinkIndex = index ? 1 : 0; });
    }
    // Option 106 is written only when the count differs from 1, the default that
    // OptionsAndMessages reads back.
    Instance *minCut(int32_t cuts = 1) {
        Instance *i = create(ZT_KIND_MINCUT);
        if (cuts != 1) setInt(i, 106, cuts);
        return i;
    }

    // Every held cut: its crossing links are exactly the graph's links whose
    // ends lie on different sides, in link order, and their weights sum to
    // its value.  Answers the values.
    std::vector<double> checkCuts(Instance *i, Graph *g, int32_t n) {
        // Result 701 is the number of held cuts. Array 1280 holds one crossing-link count per cut.
        // Array 1281 holds n side entries per cut, stored cut after cut.
        const int32_t cuts = intResult(i, 701);
        const std::vector<int32_t> counts = intArray(i, 1280);
        const std::vector<int32_t> sides = intArray(i, 1281);
        const std::vector<int32_t> tails = intArray(i, 1100);
        const std::vector<int32_t> heads = intArray(i, 1101);
        // The crossing links of all cuts are concatenated in arrays 1100, 1101, 1404 and 1102.
        // total is their combined length, and at walks through them cut by cut.
        uint64_t total = 0;
        EXPECT_EQ(slots().getResultCount(i, 1404, &total), 0u);
        const std::vector<double> weights = doubleArray(i, 1404, total);
        const std::vector<double> values = doubleArray(i, 1500, static_cast<uint64_t>(cuts));
        // The buffer has one slot beyond total, which is dropped after the read, so handles ends
        // up with exactly total entries.
        std::vector<GraphLink *> handles(total + 1);
        EXPECT_EQ(slots().getLinkHandles(i, 1102, total, handles.data()), 0u);
        handles.pop_back();
        EXPECT_EQ(counts.size(), static_cast<size_t>(cuts));
        EXPECT_EQ(sides.size(), static_cast<size_t>(cuts) * static_cast<size_t>(n));
        const std::vector<GraphLink *> all = treecut::linksOf(g);
        size_t at = 0;
        for (int32_t c = 0; c < cuts; ++c) {
            SCOPED_TRACE(c);
            const int32_t *side = sides.data() + static_cast<size_t>(c) * static_cast<size_t>(n);
            // Each cut needs at least one node on side 0 and at least one node elsewhere, or it
            // would not split the graph.
            int32_t zeros = 0;
            for (int32_t v = 0; v < n; ++v) zeros += side[v] == 0 ? 1 : 0;
            EXPECT_GT(zeros, 0);
            EXPECT_LT(zeros, n);
            double sum = 0.0;
            size_t listed = 0;
            // Walking the graph's links in creation order requires the listed links to appear in
            // that same order. A link whose ends share a side is skipped, and that includes every
            // self-loop.
            for (GraphLink *link : all) {
                int32_t a = -1, b = -1;
                GraphLink_EndIds(link, &a, &b);
                if (side[a] == side[b]) continue;
                // Running past the listed entries means the result left out a crossing link.
                // Returning here prevents the out-of-range reads below.
                if (at + listed >= handles.size()) {
                    ADD_FAILURE() << "a crossing link is not listed";
                    return {};
                }
                EXPECT_EQ(handles[at + listed], link);
                EXPECT_EQ(tails[at + listed], a);
                EXPECT_EQ(heads[at + listed], b);
                sum += weights[at + listed];
                ++listed;
            }
            EXPECT_EQ(listed, static_cast<size_t>(counts[static_cast<size_t>(c)]));
            // The tolerance grows with the sum: a sum of 5.0 allows 6e-9.
            EXPECT_NEAR(sum, values[static_cast<size_t>(c)], 1e-9 * (1.0 + sum));
            // Values must not decrease from one cut to the next, so values.front() is the best cut
            // found.
            if (c > 0) {
                EXPECT_LE(values[static_cast<size_t>(c - 1)], values[static_cast<size_t>(c)]);
            }
            at += listed;
        }
        // After the last cut, every listed entry must have been matched to a crossing link, so
        // nothing stray follows.
        EXPECT_EQ(at, static_cast<size_t>(total));
        return values;
    }
};

// n = 2 + seed % 9 runs from 2 to 10: seed 1 gives 3 and seed 9 gives 2. Asking for n cuts, one
// more than the n - 1 phases, shows that the count stops at n - 1.
TEST_F(MinCutTest, MatchesBruteForceOnSmallGraphs) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        const int32_t n = 2 + static_cast<int32_t>(seed % 9);
        // Integer weights with self-loops, parallel links and many ties.
        const std::vector<Link> links = algotest::randomLinks(seed, n, 3 * n, 0, 4);
        Graph *g = cutGraph(n, links);
        Instance *i = minCut(n);
        ASSERT_EQ(slots().solve(i, g), 0u);
        EXPECT_EQ(intResult(i, 700), 3);
        EXPECT_EQ(intResult(i, 701), n - 1);  // every phase cut is kept and returned
        const std::vector<double> values = checkCuts(i, g, n);
        const double best = bruteMinCut(n, links);
        // Exact equality is expected because small integer weights sum exactly in double.
        EXPECT_EQ(doubleResult(i, 902), best);
        EXPECT_EQ(values.front(), best);
    }
}

// Graphs of up to 200 nodes are too large for the brute force, so Boost supplies the reference
// value.
TEST_F(MinCutTest, MatchesBoostOnRandomGraphs) {
    struct Case {
        uint32_t seed;
        int32_t n;
        int32_t m;
        bool parallel;  // several links per pair
    };
    const Case cases[] = {{1, 30, 120, false},
                          {2, 80, 900, true},
                          {3, 150, 2000, false},
                          {4, 60, 1800, true},
                          {5, 200, 600, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seed);
        std::vector<Link> links = treecut::realLinks(c.seed, c.n, c.m, true);
        // Every third original link is repeated, reversed and at half weight. end is fixed before
        // the loop, so the added links are never copied again.
        if (c.parallel)
            for (size_t k = 0, end = links.size(); k < end; k += 3)
                links.push_back(Link{links[k].head, links[k].tail, links[k].weight / 2, 0.0});
        Graph *g = cutGraph(c.n, links);
        // Three cuts are asked for, and every case has far more than four nodes, so exactly three
        // are held.
        Instance *i = minCut(3);
        ASSERT_EQ(slots().solve(i, g), 0u);
        EXPECT_EQ(intResult(i, 700), 3);
        EXPECT_EQ(intResult(i, 701), 3);
        const double boost = boostMinCut(c.n, links);
        EXPECT_NEAR(doubleResult(i, 902), boost, 1e-9 * (1.0 + boost));
        const std::vector<double> values = checkCuts(i, g, c.n);
        EXPECT_NEAR(values.front(), boost, 1e-9 * (1.0 + boost));
    }
}

TEST_F(MinCutTest, SmallCases) {
    // Two nodes without links: one phase, a cut of value 0 without links.
    {
        Graph *g = cutGraph(2, {});
        Instance *i = minCut();
        ASSERT_EQ(slots().solve(i, g), 0u);
        EXPECT_EQ(intResult(i, 700), 3);
        EXPECT_EQ(intResult(i, 704), 1);
        EXPECT_EQ(checkCuts(i, g, 2), (std::vector<double>{0.0}));
        // With no links the concatenated arrays are empty, and checkCuts handles this through
        // total = 0.
        EXPECT_TRUE(intArray(i, 1100).empty());
    }
    // Two parallel links: never summed, both cross.
    {
        Graph *g = cutGraph(2, {{0, 1, 2.0}, {1, 0, 3.0}});
        Instance *i = minCut();
        ASSERT_EQ(slots().solve(i, g), 0u);
        EXPECT_EQ(checkCuts(i, g, 2), (std::vector<double>{5.0}));
        // Both parallel links count toward the single cut's crossing count.
        EXPECT_EQ(intArray(i, 1280), (std::vector<int32_t>{2}));
    }
    // Two components: best value 0, its cut has no crossing links; a
    // self-loop never crosses and never weighs in a phase.
    {
        Graph *g = cutGraph(4, {{0, 1, 4.0}, {2, 3, 1.0}, {2, 2, 0.5}, {3, 3, 9.0}});
        // Ten cuts are asked for, but four nodes give only three phases.
        Instance *i = minCut(10);
        ASSERT_EQ(slots().solve(i, g), 0u);
        EXPECT_EQ(intResult(i, 701), 3);  // n - 1 records at most
        const std::vector<double> values = checkCuts(i, g, 4);
        // The values in sorted order are: the split between the components (0), then the 2-3 link
        // alone (1), then the 0-1 link alone (4). The self-loop weights 0.5 and 9.0 appear in none
        // of them.
        EXPECT_EQ(values, (std::vector<double>{0.0, 1.0, 4.0}));
        EXPECT_EQ(intArray(i, 1280).front(), 0);
        EXPECT_EQ(doubleResult(i, 902), 0.0);
        // Three cuts times four nodes gives 12 side entries.
        EXPECT_EQ(intArray(i, 1281).size(), 12u);
    }
    // Without link weights every link weighs 1.0.
    {
        // Two of the four links run in parallel between 0 and 1. Node 2 alone touches only two
        // links, so the best cut weighs 2.0, against 3.0 for node 0 or node 1 alone.
        Graph *g = cutGraph(3, {{0, 1}, {1, 2}, {2, 0}, {0, 1}}, true, false);
        Instance *i = minCut();
        ASSERT_EQ(slots().solve(i, g), 0u);
        EXPECT_EQ(checkCuts(i, g, 3), (std::vector<double>{2.0}));
    }
}

// Each case leaves no cut. A threshold of 0.5 lies under every phase cut of a ring whose links
// weigh 1.0. Fewer than two nodes give no phase. A cut count of 0 or below keeps no cut.
TEST_F(MinCutTest, NoCutHeldGivesStatusOne) {
    struct Case {
        const char *name;
        int32_t n;
        int32_t cuts;
        double threshold;
    };
    const Case cases[] = {{"threshold below every phase cut", 4, 1, 0.5},
                          {"one node", 1, 1, DBL_MAX},
                          {"no node", 0, 1, DBL_MAX},
                          {"cut count 0", 4, 0, DBL_MAX},
                          {"negative cut count", 4, -3, DBL_MAX}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        journal->clear();
        // The ring is a path 0..n-1, closed back to 0 only when n > 2. So n = 2 gives one link,
        // and n = 1 or n = 0 gives none.
        std::vector<Link> ring;
        for (int32_t v = 0; v + 1 < c.n; ++v) ring.push_back(Link{v, v + 1, 1.0});
        if (c.n > 2) ring.push_back(Link{c.n - 1, 0, 1.0});
        Instance *i = minCut(c.cuts);
        // Log level 1 makes the count message checked below appear.
        setInt(i, 100, 1);
        slots().setDoubleOption(i, 380, c.threshold);
        // The constant 7.0 lands on 902 as DBL_MAX + 7.0. In double this equals DBL_MAX, because 7
        // is far below the spacing of values at that size.
        slots().setDoubleOption(i, 301, 7.0);
        ASSERT_EQ(slots().solve(i, cutGraph(c.n, ring)), 0u);
        EXPECT_EQ(intResult(i, 700), 1);
        EXPECT_EQ(intResult(i, 701), 0);
        EXPECT_EQ(intResult(i, 704), 0);
        EXPECT_EQ(doubleResult(i, 906), -kHuge);
        EXPECT_EQ(doubleResult(i, 902), DBL_MAX + 7.0);
        // The message appears exactly once, its first integer argument is 0, and the side array
        // stays empty.
        const auto count = messages(0x82fff296u);
        ASSERT_EQ(count.size(), 1u);
        EXPECT_EQ(count[0].args.at(0).integer, 0);
        EXPECT_TRUE(intArray(i, 1281).empty());
    }
}

// The bad value is placed at link 0, 1 or 2. In the first case a negative weight at link 2 wins
// over a missing weight at link 1, giving -2 rather than -9. Non-finite and very large weights
// share status -8.
TEST_F(MinCutTest, RefusedInputs) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *name;
        std::vector<double> weights;
        int32_t status;
        uint32_t message;
    };
    const Case cases[] = {
        {"negative before missing", {1.0, zt::kMissing, -2.0}, -2, 0x82fff0f8u},
        {"missing", {1.0, zt::kMissing, 2.0}, -9, 0x82fff102u},
        {"too large", {1e200, 1.0, 2.0}, -8, 0x82fff0fau},
        {"not a number", {1.0, nan, 2.0}, -8, 0x82fff0fau},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        journal->clear();
        // The links are built without weights and then receive the case's three weights in order.
        std::vector<Link> links = {{0, 1}, {1, 2}, {2, 0}};
        for (size_t k = 0; k < 3; ++k) links[k].weight = c.weights[k];
        Instance *i = minCut();
        ASSERT_EQ(slots().solve(i, cutGraph(3, links)), 0u);
        EXPECT_EQ(intResult(i, 700), c.status);
        EXPECT_EQ(messages(c.message).size(), 1u);
        EXPECT_EQ(intResult(i, 701), 0);
        EXPECT_EQ(doubleResult(i, 906), -kHuge);
    }
    // Directed.
    journal->clear();
    Instance *d = minCut();
    // A directed graph is refused with status -3 and a message that names the kind.
    ASSERT_EQ(slots().solve(d, cutGraph(3, {{0, 1, 1.0}}, true, true, ZT_DIRECTED_AT_TAIL)), 0u);
    EXPECT_EQ(intResult(d, 700), -3);
    ASSERT_EQ(messages(0x82fff0d7u).size(), 1u);
    EXPECT_EQ(messages(0x82fff0d7u)[0].args.at(0).text, u"minimum cut");

    // Without creation indices the links cannot be told apart: refused as a
    // graph not prepared for the algorithm.
    journal->clear();
    Instance *u = minCut();
    // Here solve itself returns ZT_E_NOTPREPARED. The weight and direction refusals above return 0
    // and carry their status in 700.
    EXPECT_EQ(slots().solve(u, cutGraph(3, {{0, 1, 1.0}, {1, 2, 5.0}}, false)), ZT_E_NOTPREPARED);
    EXPECT_EQ(intResult(u, 700), -2);
    const auto unprepared = messages(ZT_E_NOTPREPARED);
    ASSERT_EQ(unprepared.size(), 1u);
    EXPECT_EQ(unprepared[0].args.at(0).text, u"the link creation index");
    EXPECT_EQ(unprepared[0].args.at(1).text, u"the minimum cut");
}

// Interrupt callback that asks to stop at its very first call.
int32_t stopAtOnce(void *) { return 1; }

// Stopped at once, the run leaves status 7 with no cut held. The count message must still come
// before the stop warning in the journal.
TEST_F(MinCutTest, InterruptLeavesNoCut) {
    Instance *i = minCut(5);
    setInt(i, 100, 1);
    slots().setInterruptCheck(i, nullptr, stopAtOnce);
    ASSERT_EQ(slots().solve(i, cutGraph(4, treecut::realLinks(2, 4, 6, true))), 0u);
    EXPECT_EQ(intResult(i, 700), 7);
    EXPECT_EQ(intResult(i, 701), 0);
    const std::vector<uint32_t> ids = messageIds();
    const auto count = std::find(ids.begin(), ids.end(), 0x82fff296u);
    const auto stop = std::find(ids.begin(), ids.end(), 0x82fff0dau);
    ASSERT_NE(count, ids.end());
    ASSERT_NE(stop, ids.end());
    EXPECT_LT(count, stop);
    EXPECT_EQ(messages(0x82fff0dau)[0].severity, ZT_SEV_WARNING);
}

TEST_F(MinCutTest, OptionsAndMessages) {
    Instance *i = minCut();
    uint32_t v = 9;
    double d = 0.0;
    // Defaults read back are 0 for 100, 1 for 106 and DBL_MAX for 380. Option ids 107 and 381 are
    // refused with ZT_E_INVALID.
    EXPECT_EQ(slots().getIntOption(i, 100, &v), 0u);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(slots().getIntOption(i, 106, &v), 0u);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(slots().getDoubleOption(i, 380, &d), 0u);
    EXPECT_EQ(d, DBL_MAX);
    EXPECT_EQ(slots().getIntOption(i, 107, &v), ZT_E_INVALID);
    EXPECT_EQ(slots().setDoubleOption(i, 381, 1.0), ZT_E_INVALID);
    setInt(i, 106, 2);
    setInt(i, 100, 2);
    slots().setDoubleOption(i, 301, 0.5);
    uint32_t st = 1;
    // The clone carries the value 2 for option 106, and resetOptions returns the clone to 1.
    Instance *clone = slots().instanceClone(ext, i, &st);
    ASSERT_EQ(st, 0u);
    instances.push_back(clone);
    EXPECT_EQ(slots().getIntOption(clone, 106, &v), 0u);
    EXPECT_EQ(v, 2u);
    slots().resetOptions(clone);
    EXPECT_EQ(slots().getIntOption(clone, 106, &v), 0u);
    EXPECT_EQ(v, 1u);

    journal->clear();
    // With line width 30 and level 2, the journal holds seven messages, with the per-cut message
    // appearing twice for the two cuts.
    slots().setLineWidth(i, 30);
    Graph *g = cutGraph(3, {{0, 1, 1.0}, {1, 2, 2.0}, {2, 0, 4.0}});
    ASSERT_EQ(slots().solve(i, g), 0u);
    EXPECT_EQ(messageIds(),
              (std::vector<uint32_t>{0x82fff298u, 0x82fff296u, 0x82fff297u, 0x82fff297u,
                                     0x82fff299u, 0x82fff002u, 0x82fff002u}));
    // The two held cuts are node 1 alone (1 + 2 = 3) and node 0 alone (1 + 4 = 5). Node 2 alone
    // would weigh 6 and is not held, since only two cuts were asked for.
    EXPECT_EQ(checkCuts(i, g, 3), (std::vector<double>{3.0, 5.0}));
    const auto perCut = messages(0x82fff297u);
    EXPECT_EQ(perCut[1].args.at(0).integer, 2);
    EXPECT_EQ(perCut[1].args.at(1).real, 5.0);
    // Both 902 and 906 hold the best value 3.0 plus the constant 0.5.
    EXPECT_EQ(doubleResult(i, 902), 3.5);
    EXPECT_EQ(doubleResult(i, 906), 3.5);

    journal->clear();
    // Back to one cut and level 1, the count message carries 1 and the final message appears once
    // instead of twice.
    setInt(i, 106, 1);
    setInt(i, 100, 1);
    ASSERT_EQ(slots().solve(i, g), 0u);
    EXPECT_EQ(messages(0x82fff295u).at(0).args.at(0).integer, 1);
    EXPECT_EQ(messages(0x82fff002u).size(), 1u);
}

TEST_F(MinCutTest, AllocationFailuresNeverCrash) {
    const std::vector<Link> links = algotest::randomLinks(9, 12, 40, 1, 6);
    Graph *g = cutGraph(12, links);
    Instance *i = minCut(4);
    // failEachAllocation refuses allocations one at a time. Each refused run must return
    // ZT_E_NOMEM and leave status -1 or -2, and the sweep must report more than 10.
    auto check = [&](uint32_t status) {
        EXPECT_EQ(status, ZT_E_NOMEM);
        const int32_t word = intResult(i, 700);
        EXPECT_TRUE(word == -1 || word == -2) << word;
        if (word == -2) checkCuts(i, g, 12);  // the cuts rebuilt before stay readable
    };
    EXPECT_GT(failEachAllocation([&] { return slots().solve(i, g); }, check), 10);
    // With allocation working again, the same instance solves, and its best cut matches the brute
    // force over 12 nodes, which checks 2047 masks.
    ASSERT_EQ(slots().solve(i, g), 0u);
    EXPECT_EQ(checkCuts(i, g, 12).front(), bruteMinCut(12, links));
}

TEST_F(MinCutTest, CutRecordGrowthKeepsTheRecordReadable) {
    Instance *i = minCut();
    Environment *env = envOf(i);
    uint32_t st = 1;
    // The record starts with link capacity 2. A growth request of 1 leaves that capacity
    // unchanged.
    zt::CutRecord *c = zt::CutRecord_Create(env, 3, 2, &st);
    ASSERT_EQ(st, 0u);
    c->tails[0] = 7;
    c->linkCount = 1;
    EXPECT_EQ(zt::CutRecord_Grow(c, 1), 0u);
    EXPECT_EQ(c->linkCapacity, 2);
    // Each of the four arrays refused in turn.
    EXPECT_GE(faultsweep::failEachAllocation(
                  host, [&] { return zt::CutRecord_Grow(c, 8); },
                  [&](int64_t at, uint32_t grown) {
                      // A refused growth must keep capacity 2 and leave the stored tail 7 in
                      // place.
                      EXPECT_EQ(grown, ZT_E_NOMEM) << at;
                      EXPECT_EQ(c->linkCapacity, 2) << at;
                      EXPECT_EQ(c->tails[0], 7) << at;
                  },
                  [&](uint32_t grown) {
                      // A successful growth reaches capacity 8 exactly and still holds tails[0] =
                      // 7. The sweep must count at least 2.
                      EXPECT_EQ(grown, 0u);
                      EXPECT_EQ(c->linkCapacity, 8);
                      EXPECT_EQ(c->tails[0], 7);
                  }),
              2);
}

}  // namespace
