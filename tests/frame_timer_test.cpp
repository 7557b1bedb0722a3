// The run timer and the wall clock, on the host's deterministic clocks.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "base/toolkit.h"
#include "frame/run_timer.h"
#include "tests/support/fault_sweep.h"
#include "tests/support/frame_fake_kind.h"

namespace {

// The host's clocks are deterministic and advance by 0.25 s on each reading, so every expected
// time below is a count of steps.
zthost::Config deterministic() {
    zthost::Config config;
    config.deterministicClock = true;
    config.clockStep = 0.25;
    return config;
}

// A minimal fake row is registered for the spanning-tree kind, and one instance of it is created
// so that its environment can feed RunTimer_Create.
class FrameRunTimer : public fake::FrameTest {
protected:
    FrameRunTimer() : fake::FrameTest(deterministic()) {}
    void SetUp() override {
        fake::FrameTest::SetUp();
        row_ = std::make_unique<fake::ScopedRow>(ZT_KIND_MST, fake::minimalRow());
        instance = create(ZT_KIND_MST);
        ASSERT_NE(instance, nullptr);
    }
    void TearDown() override {
        // The instance is destroyed before the row is dropped, so the row is still in place while
        // its instance is torn down.
        EXPECT_EQ(slots().instanceDestroy(instance), 0u);
        row_.reset();
        fake::FrameTest::TearDown();
    }
    std::unique_ptr<fake::ScopedRow> row_;
    Instance *instance = nullptr;
};

TEST_F(FrameRunTimer, MeasuresCpuAndRealSecondsFromTheStart) {
    // The status starts as a nonzero value, so the check below shows that Create wrote 0 into it.
    uint32_t status = 0xDEAD;
    zt::RunTimer *timer = zt::RunTimer_Create(envOf(instance), &status);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(timer->env, envOf(instance));
    EXPECT_EQ(timer->microsPerSecond, 1e6);
    EXPECT_EQ(timer->lastCpuSeconds, 0.0);
    EXPECT_EQ(zt::RunTimer_Start(timer), 0u);
    // Each reading of either clock advances it by one step of 0.25 s.
    EXPECT_DOUBLE_EQ(zt::RunTimer_CpuSeconds(timer), 0.25);
    EXPECT_DOUBLE_EQ(timer->lastCpuSeconds, 0.25);
    // Start reads the clock once; the CPU read one step later answers 0.25, and the real read one
    // step after that answers 0.5, so both are measured from the same start.
    EXPECT_DOUBLE_EQ(zt::RunTimer_RealSeconds(timer), 0.5);
    EXPECT_DOUBLE_EQ(timer->elapsedWallSeconds, 0.5);
    double cpu = 0, real = 0;
    // Over repeated alternating reads, neither clock ever goes back.
    for (int i = 0; i < 5; ++i) {
        const double c = zt::RunTimer_CpuSeconds(timer);
        const double r = zt::RunTimer_RealSeconds(timer);
        EXPECT_GE(c, cpu);
        EXPECT_GE(r, real);
        cpu = c;
        real = r;
    }
    // A restart measures from the new start.
    EXPECT_EQ(zt::RunTimer_Start(timer), 0u);
    // The first real read after a restart is one step from the new start: 0.25, not a running
    // total.
    EXPECT_DOUBLE_EQ(zt::RunTimer_RealSeconds(timer), 0.25);
    zt::RunTimer_Destroy(timer);
    // Destroy accepts null and does nothing with it.
    zt::RunTimer_Destroy(nullptr);
}

TEST_F(FrameRunTimer, CreationFailures) {
    uint32_t status = 0;
    EXPECT_GE(faultsweep::failEachAllocation(
                  host, [&] { return zt::RunTimer_Create(envOf(instance), &status); },
                  [&](int64_t at, zt::RunTimer *timer) {
                      EXPECT_EQ(timer, nullptr) << at;
                      EXPECT_EQ(status, ZT_E_NOMEM) << at;
                  },
                  [&](zt::RunTimer *timer) {
                      ASSERT_NE(timer, nullptr);
                      EXPECT_EQ(status, 0u);
                      zt::RunTimer_Destroy(timer);
                  }),
              1);
    EXPECT_EQ(zt::RunTimer_Create(extEnv(), &status), nullptr);  // the template has no pool
    EXPECT_EQ(status, ZT_E_INVALID);
    EXPECT_EQ(zt::RunTimer_Create(nullptr, &status), nullptr);
}

// A timing module that reports time running backwards.
struct BackwardsTimer {
    ZtTimer ops;
    static uint32_t release(ZtTimer *) { return 0; }
    // The sample writes a zeroed buffer of the full sample size, so no garbage reaches elapsed.
    static uint32_t sample(ZtTimer *, void *s) {
        std::memset(s, 0, ZT_TIMER_SAMPLE_SIZE);
        return 0;
    }
    // The elapsed time comes out negative: -3 seconds plus 5 microseconds.
    static uint32_t elapsed(ZtTimer *, const void *, const void *, ZtElapsed *out) {
        out->seconds = -3;
        out->microseconds = 5;
        return 0;
    }
};

TEST_F(FrameRunTimer, CpuSecondsNeverNegative) {
    BackwardsTimer backwards{
        {BackwardsTimer::release, BackwardsTimer::sample, BackwardsTimer::elapsed}};
    // The environment's own timer is kept so it can be put back at the end, before the fixture
    // destroys the instance.
    ZtTimer *own = envOf(instance)->timer;
    envOf(instance)->timer = &backwards.ops;
    uint32_t status = 0;
    zt::RunTimer *timer = zt::RunTimer_Create(envOf(instance), &status);
    ASSERT_NE(timer, nullptr);
    zt::RunTimer_Start(timer);
    // A negative elapsed time is clamped, so the CPU reading is exactly 0.0.
    EXPECT_EQ(zt::RunTimer_CpuSeconds(timer), 0.0);
    zt::RunTimer_Destroy(timer);
    envOf(instance)->timer = own;
}

TEST_F(FrameRunTimer, ClockReadsTheToolkit) {
    const double a = zt::Clock_Read();
    const double b = zt::Clock_Read();
    // The toolkit clock has already been read before this point, and two reads in a row differ by
    // exactly one step.
    EXPECT_GE(a, 0.01);
    EXPECT_DOUBLE_EQ(b - a, 0.25);
}

// This test uses a real host clock: it builds its own environment from a pool and the extension's
// timer, then checks that real time just after Start lies between 0 and 1 second.
TEST(FrameClock, RealClockStartsNearZero) {
    zthost::Host host;
    ztextent(host.toolkit());
    Extension *ext = ztarbo(host.toolkit(), host.session());
    ASSERT_NE(ext, nullptr);
    ZtPool *pool = host.createPool("timer test");
    Environment env{};
    env.pool = pool;
    env.timer = ext->priv->env->timer;
    uint32_t status = 0;
    zt::RunTimer *timer = zt::RunTimer_Create(&env, &status);
    ASSERT_NE(timer, nullptr);
    zt::RunTimer_Start(timer);
    const double real = zt::RunTimer_RealSeconds(timer);
    EXPECT_GE(real, 0.0);
    EXPECT_LT(real, 1.0);
    EXPECT_GE(zt::RunTimer_CpuSeconds(timer), 0.0);
    // Teardown runs in reverse order of setup: timer, pool, extension, then the toolkit.
    zt::RunTimer_Destroy(timer);
    pool->Destroy(pool);
    ext->destroy(ext);
    ztextent(nullptr);
}

}  // namespace
