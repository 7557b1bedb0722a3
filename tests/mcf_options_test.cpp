// Flow options and results through the entry slots: defaults and ids,
// copies and resets, the objective with its constant and multiplier, and
// the array getters' capacity rules.
#include <bit>
#include <cfloat>
#include <cmath>

#include "tests/support/mcf_fixture.h"

namespace mcftest {
namespace {

using McfOptionsTest = McfFixture;

TEST_F(McfOptionsTest, DefaultsAndIds) {
    const struct {
        uint32_t id;
        uint32_t value;
    } ints[] = {{100, 2},          {102, static_cast<uint32_t>(-1)},
                {160, 2},          {103, 0},
                {104, 2147483647}, {101, 0},
                {1611, 0},         {162, 0}};
    for (const auto &c : ints) {
        uint32_t v = 12345;
        ASSERT_EQ(slots().getIntOption(inst, c.id, &v), 0u) << c.id;
        EXPECT_EQ(v, c.value) << c.id;
    }
    const struct {
        uint32_t id;
        double value;
    } doubles[] = {{300, DBL_MAX}, {301, 0.0}, {302, 1.0}, {455, 1e-6}, {456, 1e-6}};
    for (const auto &c : doubles) {
        double v = -1;
        ASSERT_EQ(slots().getDoubleOption(inst, c.id, &v), 0u) << c.id;
        EXPECT_EQ(v, c.value) << c.id;
    }
    uint32_t v = 7;
    double d = 7;
    EXPECT_EQ(slots().getIntOption(inst, 105, &v), ZT_E_INVALID);
    EXPECT_EQ(slots().setIntOption(inst, 300, 1), ZT_E_INVALID);
    EXPECT_EQ(slots().getDoubleOption(inst, 100, &d), ZT_E_INVALID);
    EXPECT_EQ(slots().setDoubleOption(inst, 457, 1.0), ZT_E_INVALID);
    EXPECT_EQ(v, 7u);
}

TEST_F(McfOptionsTest, SetStoresUncheckedResetRestoresCloneCopies) {
    setInt(100, -5);
    setInt(104, 9);
    setDouble(455, 3e-4);
    uint32_t v = 0;
    slots().getIntOption(inst, 100, &v);
    EXPECT_EQ(static_cast<int32_t>(v), -5);

    uint32_t st = 1;
    Instance *clone = slots().instanceClone(ext, inst, &st);
    ASSERT_EQ(st, 0u);
    slots().getIntOption(clone, 104, &v);
    EXPECT_EQ(v, 9u);
    double d = 0;
    slots().getDoubleOption(clone, 455, &d);
    EXPECT_EQ(d, 3e-4);
    EXPECT_EQ(static_cast<zt::McfOptions *>(clone->options)->env, clone->priv->env);
    EXPECT_EQ(slots().instanceDestroy(clone), 0u);

    EXPECT_EQ(slots().resetOptions(inst), 0u);
    slots().getIntOption(inst, 100, &v);
    EXPECT_EQ(v, 2u);
    slots().getDoubleOption(inst, 455, &d);
    EXPECT_EQ(d, 1e-6);
}

// A tolerance that is not finite, is negative or is so large that it
// decides nothing is refused by the setter and leaves the stored value as
// it was, so the feasible network below stays feasible; 0 and ordinary
// values are stored as given.
TEST_F(McfOptionsTest, TolerancesThatDecideNothingAreRefused) {
    Net net;
    net.n = 4;
    net.add(0, 1, 1.5, 0, 2.5);
    net.add(1, 3, 1.1);
    net.add(0, 2, 2.0);
    net.add(2, 3, 1.7, 0.4, 4);
    net.add(1, 2, 0.3, 0, 0.7);
    net.supply(0, 4.2);
    net.supply(1, -0.3);
    net.supply(3, -3.9);
    const double expected = solve(net).objective;
    for (const uint32_t id : {455u, 456u}) {
        for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, 1.0, -1e-6}) {
            SCOPED_TRACE(::testing::Message() << "option " << id << " = " << bad);
            EXPECT_EQ(slots().setDoubleOption(inst, id, bad), ZT_E_INVALID);
            double v = 0;
            slots().getDoubleOption(inst, id, &v);
            EXPECT_EQ(v, 1e-6);
            const Outcome o = solve(net);
            EXPECT_EQ(o.status, ZT_MCF_STATUS_OPTIMAL);
            EXPECT_NEAR(o.objective, expected, 1e-9);
        }
        for (const double good : {0.0, 1e-9, 0.5}) {
            EXPECT_EQ(slots().setDoubleOption(inst, id, good), 0u);
            double v = -1;
            slots().getDoubleOption(inst, id, &v);
            EXPECT_EQ(v, good);
            if (good > 0) {
                EXPECT_TRUE(zt::Mcf_HasSolution(solve(net).status))
                    << "option " << id << " = " << good;
            }
        }
        setDouble(id, 1e-6);
    }
}

// Two links from a supply of 2 to a demand of 2; the cheaper is cost 2.5
// (objective 5).
Net smallNet() {
    Net net;
    net.n = 2;
    net.add(0, 1, 2.5);
    net.add(0, 1, 4.0);
    net.supply(0, 2);
    net.supply(1, -2);
    return net;
}

TEST_F(McfOptionsTest, ObjectiveReadsConstantAndMultiplierWhenAsked) {
    setDouble(301, 10.0);
    setDouble(302, -1.0);
    const Outcome o = solve(smallNet());
    ASSERT_EQ(o.status, ZT_MCF_STATUS_OPTIMAL);
    EXPECT_EQ(o.objective, -15.0);
    setDouble(302, 2.0);  // no new solve
    double v = 0;
    slots().getDoubleResult(inst, 902, &v);
    EXPECT_EQ(v, 30.0);
    slots().getDoubleResult(inst, 906, &v);
    EXPECT_EQ(v, 30.0);
    int32_t i = 0;
    slots().getIntResult(inst, 704, &i);
    EXPECT_EQ(i, 1);
    // a graph or array solve skips the linear-programming basis on a
    // working copy of the options: the caller's stay as they were
    uint32_t basis = 7;
    slots().getIntOption(inst, 1611, &basis);
    EXPECT_EQ(basis, 0u);
}

TEST_F(McfOptionsTest, InfeasibleResultHasNoObjective) {
    Net net = smallNet();
    net.supply(1, -3);  // supplies do not balance
    const Outcome o = solve(net);
    ASSERT_EQ(o.status, ZT_MCF_STATUS_INFEASIBLE);
    double v = 0;
    slots().getDoubleResult(inst, 906, &v);
    EXPECT_EQ(std::bit_cast<uint64_t>(v), 0xDFF0000000000087ull);
    int32_t i = 7;
    slots().getIntResult(inst, 704, &i);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(messages(0x82fff007u).size(), 1u);
}

TEST_F(McfOptionsTest, ArrayGettersCheckIdsBuffersAndCapacity) {
    ASSERT_EQ(solve(smallNet()).status, ZT_MCF_STATUS_OPTIMAL);
    uint64_t count = 0;
    ASSERT_EQ(slots().getResultCount(inst, 1400, &count), 0u);
    EXPECT_EQ(count, 2u);
    ASSERT_EQ(slots().getResultCount(inst, 1403, &count), 0u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(slots().getResultCount(inst, 1404, &count), ZT_E_INVALID);

    std::vector<double> buf(3, -9.0);
    EXPECT_EQ(slots().getDoubleArray(inst, 1400, 1, buf.data()), ZT_E_INVALID);
    EXPECT_EQ(buf[0], -9.0);  // nothing written
    ASSERT_EQ(slots().getDoubleArray(inst, 1400, 3, buf.data()), 0u);
    EXPECT_EQ(buf[0], 2.0);
    EXPECT_EQ(buf[1], 0.0);
    EXPECT_EQ(buf[2], -9.0);  // exactly the length written
    EXPECT_EQ(slots().getDoubleArray(inst, 1400, 3, nullptr), ZT_E_INVALID);
    EXPECT_EQ(slots().getDoubleArray(inst, 1399, 3, buf.data()), ZT_E_INVALID);
    int32_t array[4];
    EXPECT_EQ(slots().getIntArray(inst, 1400, 4, array), ZT_E_INVALID);
    double d = 0;
    EXPECT_EQ(slots().getDoubleResult(inst, 907, &d), ZT_E_INVALID);
    int32_t i = 0;
    EXPECT_EQ(slots().getIntResult(inst, 702, &i), ZT_E_INVALID);
    slots().getIntResult(inst, 780, &i);
    EXPECT_EQ(i, -1);  // not from a linear program
}

TEST_F(McfOptionsTest, ResolveBeforeAnySolveIsRefused) {
    EXPECT_EQ(slots().resolveMcf(inst), ZT_E_INVALID);
    int32_t s = 0;
    EXPECT_EQ(slots().getIntResult(inst, 700, &s), 0u);
    EXPECT_EQ(s, -1);
}

}  // namespace
}  // namespace mcftest
