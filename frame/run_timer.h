// RunTimer: CPU and real seconds of one run.  CPU time comes from the
// timing module (zttick) whose handle the Environment carries, real time
// from the host toolkit's clock (Clock_Read of base/toolkit.h).
#pragma once

#include <cstdint>

#include "ztarbo.h"

namespace zt {

struct RunTimer {
    Environment *env;        // owner; its timing handle is the CPU clock
    double microsPerSecond;  // 1e6
    double lastCpuSeconds;   // value of the latest reading
    uint8_t startSample[ZT_TIMER_SAMPLE_SIZE];
    uint8_t latestSample[ZT_TIMER_SAMPLE_SIZE];
    double startWallSeconds;
    double latestWallSeconds;
    double elapsedWallSeconds;
};

// Allocated (not zero-filled) from the environment's pool; writes 0, or
// 0x803fc002 with a null answer when memory is refused (0x803fc003 for an
// environment without pool).
RunTimer *RunTimer_Create(Environment *env, uint32_t *status) noexcept;
// Frees the timer into its environment's pool; null is ignored.
void RunTimer_Destroy(RunTimer *timer) noexcept;
// Takes the start sample and the start wall time; answers 0.
uint32_t RunTimer_Start(RunTimer *timer) noexcept;
// Take a reading and answer the CPU (never negative) or wall seconds since
// the start; readings leave the start as it is.
double RunTimer_CpuSeconds(RunTimer *timer) noexcept;
double RunTimer_RealSeconds(RunTimer *timer) noexcept;

}  // namespace zt
