// The stand-in host's toolkit: zttick and module loading, the clocks, host
// options, session reports, threads with their exit events, task waits,
// locks and the task faults.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "host/zt_standin.h"

namespace {

// Both slots start at -1, so an unwritten result shows up. Only the first double is returned.
double readClock(ZtToolkit *tk) {
    double result[2] = {-1, -1};
    EXPECT_EQ(tk->ReadClock(ZT_CLOCK_REQUEST_SIZE, result, ZT_CLOCK_WALL_SECONDS, tk), 0u);
    return result[0];
}

// The length 6 covers all of "zttick", and that length decides which name is looked up.
ZtTimer *loadTick(zthost::Host &host) {
    ZtToolkit *tk = host.toolkit();
    return static_cast<ZtTimer *>(tk->LoadModule(tk, u"zttick", 6, host.session()));
}

// The output starts from values that cannot pass the checks, so a field Elapsed does not write is
// caught. Each sample is read at ZT_TIMER_SAMPLE_OFFSET within its buffer.
ZtElapsed elapsed(ZtTimer *timer, const unsigned char *later, const unsigned char *earlier) {
    ZtElapsed out{-99, 99, 99};
    EXPECT_EQ(timer->Elapsed(timer, later + ZT_TIMER_SAMPLE_OFFSET,
                             earlier + ZT_TIMER_SAMPLE_OFFSET, &out),
              0u);
    return out;
}

TEST(HostToolkit, LoadsZttickAndRefusesMissingModules) {
    zthost::Host host;
    ZtToolkit *tk = host.toolkit();
    ZtTimer *timer = loadTick(host);
    ASSERT_NE(timer, nullptr);
    // Only the exact name within the given length loads. A longer name and a five-unit prefix both
    // give null.
    EXPECT_EQ(tk->LoadModule(tk, u"zttickx", 7, nullptr), nullptr);
    EXPECT_EQ(tk->LoadModule(tk, u"zttick", 5, nullptr), nullptr);  // the length counts
    auto *milp = static_cast<ZtModule *>(tk->LoadModule(tk, u"ztmipsv", 7, nullptr));
    ASSERT_NE(milp, nullptr);
    EXPECT_EQ(milp->Release(milp), 0u);
    // missingModules makes even a known module fail to load.
    host.faults().missingModules = {u"zttick"};
    EXPECT_EQ(loadTick(host), nullptr);
    host.faults().missingModules.clear();

    int served = 0;
    // A registered factory's result is returned as it stands.
    host.registerModule(u"ztfake", [&](ZtSession *) -> void * { return &served; });
    EXPECT_EQ(tk->LoadModule(tk, u"ztfake", 6, nullptr), &served);

    // real process CPU time: a busy loop makes it advance, never backwards
    unsigned char first[ZT_TIMER_SAMPLE_SIZE], second[ZT_TIMER_SAMPLE_SIZE];
    EXPECT_EQ(timer->Sample(timer, first), 0u);
    // volatile keeps the busy loop from being removed, so CPU time really advances between the two
    // samples.
    volatile double sink = 0;
    for (int k = 0; k < 2000000; ++k) sink = sink + k * 1e-9;
    EXPECT_EQ(timer->Sample(timer, second), 0u);
    ZtElapsed e = elapsed(timer, second, first);
    EXPECT_GE(e.seconds, 0);
    // microseconds stays below a million, with whole seconds carried into seconds.
    EXPECT_LT(e.microseconds, 1000000u);
    EXPECT_GT(e.seconds * 1000000 + static_cast<int64_t>(e.microseconds), 0);
    // Only the timer is live now: ztmipsv was released and the registered module added no handle.
    EXPECT_EQ(host.liveHandles(), 1);
    EXPECT_EQ(timer->Release(timer), 0u);
    EXPECT_EQ(host.liveHandles(), 0);
}

TEST(HostToolkit, DeterministicClocks) {
    zthost::Config config;
    config.deterministicClock = true;
    config.clockStep = 0.25;
    zthost::Host host(config);
    ZtToolkit *tk = host.toolkit();
    // The deterministic clock starts at 0.01, and each read adds clockStep, giving 0.01, 0.26 and
    // 0.51.
    EXPECT_DOUBLE_EQ(readClock(tk), 0.01);
    EXPECT_DOUBLE_EQ(readClock(tk), 0.26);
    EXPECT_DOUBLE_EQ(readClock(tk), 0.51);

    ZtTimer *timer = loadTick(host);
    unsigned char a[ZT_TIMER_SAMPLE_SIZE], b[ZT_TIMER_SAMPLE_SIZE];
    timer->Sample(timer, a);
    timer->Sample(timer, b);
    ZtElapsed forward = elapsed(timer, b, a);
    EXPECT_EQ(forward.seconds, 0);
    // Timer samples advance by the same step, so the gap is 250000 microseconds.
    EXPECT_EQ(forward.microseconds, 250000u);
    ZtElapsed backward = elapsed(timer, a, b);  // later before earlier: -0.25 s
    // -0.25 s is kept as -1 s plus 750000 µs, so microseconds stays non-negative.
    EXPECT_EQ(backward.seconds, -1);
    EXPECT_EQ(backward.microseconds, 750000u);
    timer->Release(timer);

    zthost::Config fine;
    fine.deterministicClock = true;
    zthost::Host defaults(fine);
    EXPECT_DOUBLE_EQ(readClock(defaults.toolkit()), 0.01);
    // Without a set clockStep the step is 0.01.
    EXPECT_DOUBLE_EQ(readClock(defaults.toolkit()), 0.02);
}

TEST(HostToolkit, WallClockIsMonotonicSeconds) {
    zthost::Host host;
    double a = readClock(host.toolkit());
    double b = readClock(host.toolkit());
    EXPECT_GT(a, 0);
    EXPECT_GE(b, a);
    EXPECT_LT(b - a, 1.0);
    double small[1];
    // A request size of 8 with a one-double buffer is refused with a nonzero status.
    EXPECT_NE(host.toolkit()->ReadClock(8, small, ZT_CLOCK_WALL_SECONDS, host.toolkit()), 0u);
}

TEST(HostToolkit, CoreCountOptionAndSession) {
    zthost::Config config;
    config.cpuCoreCount = 4;
    zthost::Host host(config);
    ZtToolkit *tk = host.toolkit();
    // The length 17 spans the whole option name, while a 12-unit prefix is no option.
    EXPECT_NE(tk->HasOption(tk, u"host.cpucorecount", 17), 0);
    // value and size go in as the output buffer and its size. GetOption writes the integer and
    // size stays at 8.
    int64_t value = 1;
    uint64_t size = 8;
    EXPECT_EQ(tk->GetOption(tk, u"host.cpucorecount", 17, ZT_OPTION_TYPE_INTEGER, &value, &size),
              0u);
    EXPECT_EQ(value, 4);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(tk->HasOption(tk, u"host.cpucore", 12), 0);

    zthost::Host bare;
    // Without cpuCoreCount in the config the option is absent, and reading it fails.
    EXPECT_EQ(bare.toolkit()->HasOption(bare.toolkit(), u"host.cpucorecount", 17), 0);
    EXPECT_NE(bare.toolkit()->GetOption(bare.toolkit(), u"host.cpucorecount", 17, 3, &value, &size),
              0u);

    ZtSession *session = host.session();
    // ReportStatus takes a va_list, so the lambda collects its trailing arguments. The host
    // records each report's severity and status.
    auto report = [&](int32_t severity, int32_t status, ...) {
        va_list args;
        va_start(args, status);
        session->ReportStatus(session, severity, status, args);
        va_end(args);
    };
    report(4, static_cast<int32_t>(0x803fc003u));
    ASSERT_EQ(host.sessionReports().size(), 1u);
    EXPECT_EQ(host.sessionReports()[0].severity, 4);
    EXPECT_EQ(static_cast<uint32_t>(host.sessionReports()[0].status), 0x803fc003u);
}

// A job in the shape of a worker's: records its stack, ends its task.
struct JobRecord {
    // The job uses this toolkit to look up the task it runs under.
    ZtToolkit *toolkit = nullptr;
    // The job spins until this is true, which lets the test see the exit event still unset first.
    std::atomic<bool> release{false};
    // Filled from the running thread's pthread attributes, so it shows the stack that was actually
    // given.
    size_t stackSize = 0;
    ZtTask *task = nullptr;
    std::thread::id thread;
};

// Records where it ran, then ends the task it runs under rather than the caller's. The test learns
// that it finished only through the exit event named in the start block.
uint32_t job(void *context) {
    auto *r = static_cast<JobRecord *>(context);
    while (!r->release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    pthread_attr_t attributes;
    // pthread_getattr_np is a glibc call. If it fails, stackSize stays 0 and the stack size check
    // fails.
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &r->stackSize);
        pthread_attr_destroy(&attributes);
    }
    r->thread = std::this_thread::get_id();
    r->task = r->toolkit->CurrentTask(r->toolkit);
    r->task->End(r->task, 0, 0);
    return 0;
}

TEST(HostThreads, StackSizeExitEventAndWaits) {
    zthost::Host host;
    ZtToolkit *tk = host.toolkit();
    unsigned char zeros[32] = {};
    ZtEvent *exitEvent = tk->CreateEvent(tk, zeros, 0, "event_exit");
    ZtEvent *other = tk->CreateEvent(tk, zeros, 0, "event_job");
    ASSERT_NE(exitEvent, nullptr);
    JobRecord record;
    record.toolkit = tk;
    // The start block names job, its context, the exit event and a 64 MiB stack request.
    ZtThreadStart start{job, 0, 0, &record, 0, exitEvent, uint64_t{64} << 20};
    ZtThread *thread = tk->CreateThread(tk, &start, nullptr, "GenThread");
    ASSERT_NE(thread, nullptr);

    ZtTask *task = tk->CurrentTask(tk);
    ASSERT_NE(task, nullptr);
    ZtEvent *list[2] = {exitEvent, other};
    int64_t signaled = -1;
    // A timed-out wait still returns 0. signaled stays 0, and that is how the timeout shows.
    EXPECT_EQ(task->WaitEvents(task, 1, list, &signaled, 1, 20), 0u);  // job still held: times out
    EXPECT_EQ(signaled, 0);
    EXPECT_EQ(exitEvent->IsSignaled(exitEvent, nullptr), 0);

    record.release = true;
    EXPECT_EQ(task->WaitEvents(task, 1, list, &signaled, 1, 10000), 0u);
    EXPECT_EQ(signaled, 1);
    uint8_t state = 0;
    EXPECT_NE(exitEvent->IsSignaled(exitEvent, &state), 0);
    EXPECT_EQ(state, 1);
    // The stack is at least the 64 MiB that was asked for.
    EXPECT_GE(record.stackSize, size_t{64} << 20);
    EXPECT_NE(record.thread, std::this_thread::get_id());
    EXPECT_NE(record.task, task);  // the worker had a task of its own
    EXPECT_FALSE(zthost::taskEnded(task));

    // all of two: one signaled is not enough; any of two is
    EXPECT_EQ(task->WaitEvents(task, 2, list, &signaled, 1, 10), 0u);
    EXPECT_EQ(signaled, 1);
    EXPECT_EQ(task->WaitEvents(task, 2, list, &signaled, 0, 10000), 0u);
    EXPECT_EQ(signaled, 1);
    zthost::signalEvent(other);
    EXPECT_EQ(task->WaitEvents(task, 2, list, &signaled, 1, 10000), 0u);
    EXPECT_EQ(signaled, 2);
    zthost::resetEvent(other);
    EXPECT_EQ(other->IsSignaled(other, nullptr), 0);

    EXPECT_EQ(thread->Release(thread), 0u);
    EXPECT_EQ(exitEvent->Release(exitEvent), 0u);
    EXPECT_EQ(other->Release(other), 0u);
    // The thread and the two events were the only live handles.
    EXPECT_EQ(host.liveHandles(), 0);
}

TEST(HostThreads, InlineThreadsAndTaskFaults) {
    zthost::Config config;
    // Inline threads run the job on the caller's thread inside CreateThread.
    config.inlineThreads = true;
    zthost::Host host(config);
    ZtToolkit *tk = host.toolkit();
    unsigned char zeros[32] = {};
    ZtEvent *exitEvent = tk->CreateEvent(tk, zeros, 0, "event_exit");
    JobRecord record;
    record.toolkit = tk;
    // The job spins until release is true, and run inline it would spin on this thread forever, so
    // release is set before the call.
    record.release = true;
    ZtThreadStart start{job, 0, 0, &record, 0, exitEvent, uint64_t{10} << 20};
    ZtThread *thread = tk->CreateThread(tk, &start, nullptr, "GenThread");
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(exitEvent->IsSignaled(exitEvent, nullptr), 0);  // before CreateThread returned
    EXPECT_EQ(record.thread, std::this_thread::get_id());
    ZtTask *mine = tk->CurrentTask(tk);
    EXPECT_NE(record.task, mine);  // the inline job ended a task of its own
    EXPECT_FALSE(zthost::taskEnded(mine));
    thread->Release(thread);
    exitEvent->Release(exitEvent);

    // DefaultTask is a field, yet it follows the faults at once: it reads null while the fault is
    // set and a task again once it is cleared.
    EXPECT_NE(tk->DefaultTask, nullptr);
    host.faults().noCurrentTask = true;
    host.faults().noDefaultTask = true;
    EXPECT_EQ(tk->CurrentTask(tk), nullptr);
    EXPECT_EQ(tk->DefaultTask, nullptr);
    host.faults().noDefaultTask = false;
    host.faults().noCurrentTask = false;
    EXPECT_NE(tk->CurrentTask(tk), nullptr);
    ASSERT_NE(tk->DefaultTask, nullptr);
    int64_t signaled = -1;
    // Waiting on no events with a zero timeout returns 0 and sets signaled to 0.
    EXPECT_EQ(tk->DefaultTask->WaitEvents(tk->DefaultTask, 0, nullptr, &signaled, 1, 0), 0u);
    EXPECT_EQ(signaled, 0);

    host.faults().failThreadCreateAt = 1;
    // failThreadCreateAt = 1 fails the very next creation.
    EXPECT_EQ(tk->CreateThread(tk, &start, nullptr, "GenThread"), nullptr);
}

TEST(HostThreads, LockExcludesAndClearsHeldFlag) {
    zthost::Host host;
    ZtToolkit *tk = host.toolkit();
    unsigned char zeros[24] = {};
    ZtLock *lock = tk->CreateLock(tk, zeros, 0, "lock");
    ASSERT_NE(lock, nullptr);
    // held is the caller's own flag. Acquire does not set it, the test does, and Unlock clears it.
    uint32_t held = 0;
    EXPECT_EQ(lock->Acquire(lock, 1, 1), 0u);
    held = 1;
    std::atomic<bool> tried{false};
    std::atomic<bool> gotIt{false};
    std::thread contender([&] {
        EXPECT_NE(lock->Acquire(lock, 0, 1), 0u);  // taken: a try fails
        tried = true;
        EXPECT_EQ(lock->Acquire(lock, 1, 1), 0u);  // waits for the unlock
        gotIt = true;
        uint32_t mine = 1;
        lock->Unlock(lock, &mine);
    });
    // The unlock waits for the contender's try, however late its thread
    // starts: a try after the unlock would take the lock, and the waiting
    // acquire would then wait on itself.
    while (!tried.load()) std::this_thread::yield();
    // The 20 ms pause gives the contender time to take the lock if exclusion did not hold.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(gotIt.load());
    EXPECT_EQ(lock->Unlock(lock, &held), 0u);
    EXPECT_EQ(held, 0u);
    contender.join();
    EXPECT_TRUE(gotIt.load());
    EXPECT_EQ(lock->Release(lock), 0u);
}

}  // namespace
