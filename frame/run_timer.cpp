/*
 * Measures the CPU and wall-clock seconds of one run. Create takes the timer from the
 * environment's pool and clears every field. Start records a CPU sample and the wall clock. Each
 * CPU or real query takes a fresh reading against that start. Destroy frees through timer->env, so
 * the environment must outlive the timer.
 */
#include "frame/run_timer.h"

#include <cstring>

#include "base/toolkit.h"

namespace zt {

RunTimer *RunTimer_Create(Environment *env, uint32_t *status) noexcept {
    if (env == nullptr || env->pool == nullptr) {
        if (status != nullptr) *status = ZT_E_INVALID;
        return nullptr;
    }
    auto *timer = static_cast<RunTimer *>(env->pool->Allocate(env->pool, sizeof(RunTimer), 0));
    if (timer == nullptr) {
        if (status != nullptr) *status = ZT_E_NOMEM;
        return nullptr;
    }
    // Each field is set here, since the pool's memory is not relied on to be cleared.
    timer->env = env;
    timer->microsPerSecond = 1e6;
    timer->lastCpuSeconds = 0.0;
    // A timer read before it was started measures from an all-zero sample.
    std::memset(timer->startSample, 0, sizeof timer->startSample);
    std::memset(timer->latestSample, 0, sizeof timer->latestSample);
    timer->startWallSeconds = 0.0;
    timer->latestWallSeconds = 0.0;
    timer->elapsedWallSeconds = 0.0;
    if (status != nullptr) *status = ZT_OK;
    return timer;
}

void RunTimer_Destroy(RunTimer *timer) noexcept {
    if (timer == nullptr) return;
    ZtPool *pool = timer->env->pool;
    pool->Free(pool, timer);
}

uint32_t RunTimer_Start(RunTimer *timer) noexcept {
    if (timer == nullptr) return ZT_E_INVALID;
    ZtTimer *tick = timer->env->timer;
    // Without a timing handle no start sample is taken, and every CPU reading answers 0.
    if (tick != nullptr) tick->Sample(tick, timer->startSample);
    timer->startWallSeconds = Clock_Read();
    return ZT_OK;
}

namespace {

void takeReading(RunTimer *timer) {
    ZtTimer *tick = timer->env->timer;
    double cpu = 0.0;
    if (tick != nullptr) {
        tick->Sample(tick, timer->latestSample);
        ZtElapsed elapsed{};
        tick->Elapsed(tick, timer->latestSample + ZT_TIMER_SAMPLE_OFFSET,
                      timer->startSample + ZT_TIMER_SAMPLE_OFFSET, &elapsed);
        // For example, 2 seconds and 500000 microseconds give 2.5.
        cpu = static_cast<double>(elapsed.seconds) +
              static_cast<double>(elapsed.microseconds) / timer->microsPerSecond;
        // Written as a negated test so that NaN clamps to 0 along with negative values.
        if (!(cpu >= 0.0)) cpu = 0.0;
    }
    timer->lastCpuSeconds = cpu;
    timer->latestWallSeconds = Clock_Read();
    // Before Start, startWallSeconds is 0, so this is the raw clock reading.
    timer->elapsedWallSeconds = timer->latestWallSeconds - timer->startWallSeconds;
}

}  // namespace

double RunTimer_CpuSeconds(RunTimer *timer) noexcept {
    if (timer == nullptr) return 0.0;
    // Every query refreshes both clocks, so a CPU query followed by a real query reads two
    // slightly different instants.
    takeReading(timer);
    return timer->lastCpuSeconds;
}

double RunTimer_RealSeconds(RunTimer *timer) noexcept {
    if (timer == nullptr) return 0.0;
    takeReading(timer);
    return timer->elapsedWallSeconds;
}

}  // namespace zt
