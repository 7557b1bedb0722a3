// The timing module zttick and the toolkit's wall clock.  A sample holds the
// process CPU time as a timespec at byte 72 of its 120 bytes: process time,
// not thread time, because a worker thread reads a timer its caller started.
// With a deterministic clock both clocks advance by a fixed step per reading.
#include <cmath>
#include <cstring>
#include <ctime>

#include "host/internal.h"

namespace zthost::detail {
namespace {

struct TimerObject {
    ZtTimer ops;
    uint64_t magic;
    HostState *host;
};

TimerObject *timerOf(ZtTimer *timer) {
    auto *t = reinterpret_cast<TimerObject *>(timer);
    return t != nullptr && t->magic == kTimerMagic ? t : nullptr;
}

// Reading n (1-based) of a deterministic clock: 0.01, then one step more per reading.
double deterministicReading(int64_t n, double step) {
    if (!(step > 0)) step = 0;
    return 0.01 + static_cast<double>(n - 1) * step;
}

timespec toTimespec(double seconds) {
    timespec t{};
    double whole = std::floor(seconds);
    t.tv_sec = static_cast<time_t>(whole);
    long ns = std::lround((seconds - whole) * 1e9);
    if (ns >= 1000000000L) {
        ++t.tv_sec;
        ns -= 1000000000L;
    }
    t.tv_nsec = ns;
    return t;
}

uint32_t timerRelease(ZtTimer *timer) {
    TimerObject *t = timerOf(timer);
    if (t == nullptr) return kInvalid;
    t->magic = 0;
    t->host->liveHandles.fetch_sub(1);
    delete t;
    return kOk;
}

uint32_t timerSample(ZtTimer *timer, void *sample120) {
    TimerObject *t = timerOf(timer);
    if (t == nullptr || sample120 == nullptr) return kInvalid;
    timespec now{};
    if (t->host->config.deterministicClock) {
        int64_t n;
        {
            std::lock_guard<std::mutex> guard(t->host->mutex);
            n = ++t->host->cpuSamples;
        }
        now = toTimespec(deterministicReading(n, t->host->config.clockStep));
    } else {
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    }
    std::memset(sample120, 0, ZT_TIMER_SAMPLE_SIZE);
    std::memcpy(static_cast<char *>(sample120) + ZT_TIMER_SAMPLE_OFFSET, &now, sizeof now);
    return kOk;
}

uint32_t timerElapsed(ZtTimer *timer, const void *later, const void *earlier, ZtElapsed *out) {
    if (timerOf(timer) == nullptr || later == nullptr || earlier == nullptr || out == nullptr)
        return kInvalid;
    timespec a{}, b{};
    std::memcpy(&a, later, sizeof a);
    std::memcpy(&b, earlier, sizeof b);
    const int64_t ns =
        (static_cast<int64_t>(a.tv_sec) - static_cast<int64_t>(b.tv_sec)) * 1000000000LL +
        (static_cast<int64_t>(a.tv_nsec) - static_cast<int64_t>(b.tv_nsec));
    // floor division, so that the microseconds stay in 0..999999 when later < earlier
    int64_t seconds = ns / 1000000000LL;
    int64_t rest = ns % 1000000000LL;
    if (rest < 0) {
        rest += 1000000000LL;
        --seconds;
    }
    out->seconds = seconds;
    out->microseconds = static_cast<uint64_t>(rest / 1000);
    out->reserved = 0;
    return kOk;
}

}  // namespace

void *loadTimer(HostState *host) {
    auto *t = new TimerObject{ZtTimer{timerRelease, timerSample, timerElapsed}, kTimerMagic, host};
    host->liveHandles.fetch_add(1);
    return &t->ops;
}

double readWallClock(HostState *host) {
    if (host->config.deterministicClock) {
        int64_t n;
        {
            std::lock_guard<std::mutex> guard(host->mutex);
            n = ++host->wallReadings;
        }
        return deterministicReading(n, host->config.clockStep);
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace zthost::detail
