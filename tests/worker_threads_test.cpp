// Worker threads on the stand-in host: groups and workers with each host
// creation failing in turn, jobs run inline and on real threads, the wait
// with scripted host answers (no task, a failing wait, slices that end
// early), the copying of worker logs by log level, and the interrupt check
// relayed as a stop flag.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <thread>

#include "frame/run_timer.h"
#include "frame/worker_threads.h"
#include "host/zt_standin.h"
#include "tests/support/journal_entries.h"
#include "ztarbo.h"

namespace {

using namespace zt;

struct JobControl {
    bool untilStopped = false;         // run until the stop flag is set
    std::atomic<bool> release{false};  // otherwise hold until released (when hold is set)
    bool hold = false;
    const char16_t *line = nullptr;  // written to the worker's own log first
    std::atomic<int32_t> runs{0};
    std::atomic<bool> sawStop{false};
};

uint32_t writeText(ZtLog *log, const char16_t *text, ...) {
    va_list args;
    va_start(args, text);
    int64_t length = 0;
    while (text[length] != 0) ++length;
    const uint32_t st = log->ReportTextV(log, 2, text, length, args);
    va_end(args);
    return st;
}

uint32_t testJob(void *contextBlock) {
    auto *context = static_cast<WorkerContext *>(contextBlock);
    auto *control = static_cast<JobControl *>(context->jobData);
    control->runs.fetch_add(1);
    if (control->line != nullptr) writeText(context->worker->log, control->line);
    while (control->untilStopped && !WorkerStop_IsSet(context))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    while (control->hold && !control->release.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    control->sawStop = WorkerStop_IsSet(context);
    context->jobStatus = 42;
    Worker_EndJob();
    return 42;
}

std::atomic<int32_t> interruptCalls{0};
int32_t countingStop(void *) {
    interruptCalls.fetch_add(1);
    return 1;
}
int32_t countingNever(void *) {
    interruptCalls.fetch_add(1);
    return 0;
}

class WorkerTest : public ::testing::Test {
protected:
    explicit WorkerTest(zthost::Config config = {}) : host(config) {}
    void SetUp() override {
        std::memset(&env, 0, sizeof env);
        env.pool = host.createPool("worker_test");
        env.journal = journal->journal();
        ztextent(host.toolkit());
        baseHandles = host.liveHandles();
    }
    void TearDown() override {
        ztextent(nullptr);
        env.pool->Destroy(env.pool);
    }
    size_t journalCount(const std::u16string &text) const {
        size_t n = 0;
        for (const auto &e : journal->entries())
            if (e.text == text) ++n;
        return n;
    }

    zthost::Host host;
    std::unique_ptr<zthost::Journal> journal = host.createJournal();
    Environment env;
    int64_t baseHandles = 0;
};

class InlineWorkerTest : public WorkerTest {
protected:
    static zthost::Config inlineConfig() {
        zthost::Config c;
        c.inlineThreads = true;
        return c;
    }
    InlineWorkerTest() : WorkerTest(inlineConfig()) {}
};

TEST_F(WorkerTest, GroupWithoutWorkersHasNeitherArrayNorLock) {
    uint32_t st = 1;
    ThreadGroup *group = ThreadGroup_Create(&env, 0, &st);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(st, 0u);
    EXPECT_EQ(group->workers, nullptr);
    EXPECT_EQ(group->lock, nullptr);
    EXPECT_EQ(host.liveHandles(), baseHandles);
    EXPECT_EQ(ThreadGroup_Destroy(group), 0u);
    EXPECT_EQ(ThreadGroup_Destroy(nullptr), ZT_E_INVALID);
    ThreadGroup bare{};
    EXPECT_EQ(ThreadGroup_Destroy(&bare), ZT_E_INVALID);
}

TEST_F(WorkerTest, GroupFailuresStillAnswerADestroyableGroup) {
    uint32_t st = 0;
    host.faults().failLockCreateAt = 1;
    ThreadGroup *group = ThreadGroup_Create(&env, 2, &st);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(st, ZT_E_NOMEM);
    EXPECT_EQ(group->lock, nullptr);
    EXPECT_EQ(ThreadGroup_Destroy(group), 0u);  // no lock to release, array walked

    host.faults().failLockCreateAt = -1;
    host.faults().failAllocationAt = 2;  // the worker array
    group = ThreadGroup_Create(&env, 2, &st);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(st, ZT_E_NOMEM);
    EXPECT_EQ(group->workers, nullptr);
    EXPECT_EQ(ThreadGroup_Destroy(group), 0u);

    host.faults().failAllocationAt = 1;
    EXPECT_EQ(ThreadGroup_Create(&env, 2, &st), nullptr);
    EXPECT_EQ(st, ZT_E_NOMEM);
    host.faults().failAllocationAt = -1;
    EXPECT_EQ(host.liveHandles(), baseHandles);
}

// Every host creation of a worker fails in turn: null, 0x803fc002 and
// nothing left behind.
TEST_F(WorkerTest, EachWorkerCreationFailingInTurn) {
    JobControl control;
    struct Case {
        const char *what;
        int64_t zthost::Faults::*field;
        int64_t at;
    } cases[] = {
        {"allocation", &zthost::Faults::failAllocationAt, 1},
        {"log", &zthost::Faults::failLogCreateAt, 1},
        {"exit event", &zthost::Faults::failEventCreateAt, 1},
        {"job-complete event", &zthost::Faults::failEventCreateAt, 2},
        {"job event", &zthost::Faults::failEventCreateAt, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        zthost::Faults &f = host.faults();
        f.*c.field = c.at;
        uint32_t st = 0;
        EXPECT_EQ(Worker_Create(&env, 0, testJob, &control, nullptr, &st), nullptr);
        EXPECT_EQ(st, ZT_E_NOMEM);
        host.faults().*c.field = -1;
        EXPECT_EQ(host.liveHandles(), baseHandles);
    }
    uint32_t st = 1;
    Worker *w = Worker_Create(&env, 3, testJob, &control, nullptr, &st);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(st, 0u);
    EXPECT_EQ(w->start.context, &w->context);
    EXPECT_EQ(w->start.exitEvent, w->exitEvent);
    EXPECT_EQ(w->context.index, 3u);
    EXPECT_EQ(w->context.jobData, &control);
    EXPECT_EQ(Worker_Destroy(w), 0u);
    EXPECT_EQ(Worker_Destroy(nullptr), 0u);
    EXPECT_EQ(host.liveHandles(), baseHandles);
}

// A refused thread: 0x803fc002, the worker's log reaches the journal, and a
// wait on the unstarted worker returns at once.
TEST_F(WorkerTest, FailedStartMergesTheLogAndIsNotWaitedFor) {
    JobControl control;
    uint32_t st = 1;
    Worker *w = Worker_Create(&env, 0, testJob, &control, nullptr, &st);
    ASSERT_NE(w, nullptr);
    writeText(w->log, u"before the start");
    host.faults().failThreadCreateAt = 1;
    EXPECT_EQ(Worker_Start(w), ZT_E_NOMEM);
    EXPECT_EQ(w->thread, nullptr);
    EXPECT_EQ(journalCount(u"before the start"), 1u);
    EXPECT_EQ(Worker_WaitAll(&w, 1, &env, nullptr, nullptr, 0, 1000, nullptr), 0u);
    EXPECT_EQ(control.runs.load(), 0);
    EXPECT_EQ(Worker_Destroy(w), 0u);
}

TEST_F(InlineWorkerTest, InlineJobEndsItsTaskAndAnswersItsStatus) {
    JobControl control;
    uint32_t st = 1;
    ThreadGroup *group = ThreadGroup_Create(&env, 1, &st);
    ASSERT_EQ(st, 0u);
    Worker *w = Worker_Create(&env, 0, testJob, &control, group->lock, &st);
    ASSERT_NE(w, nullptr);
    group->workers[0] = w;
    w->start.stackSize = 1 << 20;
    EXPECT_EQ(Worker_Start(w), 0u);
    EXPECT_EQ(control.runs.load(), 1);
    EXPECT_EQ(Worker_WaitAll(group->workers, 1, &env, group->lock, &group->held, 4, 1000, nullptr),
              0u);
    EXPECT_EQ(w->context.jobStatus, 42u);
    EXPECT_EQ(ThreadGroup_Destroy(group), 0u);
    EXPECT_EQ(host.liveHandles(), baseHandles);
}

// Real threads with a scripted host: the waits are driven by the test.
class ScriptedWorkerTest : public WorkerTest {
protected:
    void SetUp() override {
        WorkerTest::SetUp();
        scripted = std::make_unique<zthost::ScriptedToolkit>(host.toolkit());
        ztextent(scripted->toolkit());
    }
    // A group of one started worker.
    Worker *startOne(JobControl &control) {
        uint32_t st = 1;
        group = ThreadGroup_Create(&env, 1, &st);
        EXPECT_EQ(st, 0u);
        Worker *w = Worker_Create(&env, 0, testJob, &control, group->lock, &st);
        EXPECT_NE(w, nullptr);
        group->workers[0] = w;
        w->start.stackSize = 4 << 20;
        EXPECT_EQ(Worker_Start(w), 0u);
        return w;
    }
    void TearDown() override {
        if (group != nullptr) {
            EXPECT_EQ(ThreadGroup_Destroy(group), 0u);
        }
        EXPECT_EQ(host.liveHandles(), baseHandles);
        WorkerTest::TearDown();
    }
    bool ended(Worker *w) {
        uint8_t s = 0;
        return w->exitEvent->IsSignaled(w->exitEvent, &s) != 0;
    }
    std::unique_ptr<zthost::ScriptedToolkit> scripted;
    ThreadGroup *group = nullptr;
};

// Without a task, or with a wait the host refuses, the wait stops the
// worker, still waits for its end and answers 0x803fc009 with a message.
TEST_F(ScriptedWorkerTest, NoTaskOrFailingWaitStopsAndWaitsForTheWorker) {
    for (bool noTask : {true, false}) {
        SCOPED_TRACE(noTask);
        journal->clear();
        JobControl control;
        control.untilStopped = true;
        Worker *w = startOne(control);
        if (noTask) scripted->setNoTask(true);
        else scripted->script({{ZT_E_INVALID, -1, nullptr}});
        EXPECT_EQ(
            Worker_WaitAll(group->workers, 1, &env, group->lock, &group->held, 0, 1000, nullptr),
            ZT_E_NOTASK);
        EXPECT_TRUE(ended(w));  // never back while the worker runs
        EXPECT_TRUE(control.sawStop.load());
        EXPECT_EQ(journaltest::countMessages(*journal, noTask ? 0x803fc009u : 0x82fff00bu), 1);
        scripted->setNoTask(false);
        EXPECT_EQ(ThreadGroup_Destroy(group), 0u);
        group = nullptr;
    }
}

// A wait that answers at once, writing a count of none, is neither spun on
// nor read as a slice: the interrupt check is read once per slice of the
// caller's clock, and the deadline stops the worker.
TEST_F(ScriptedWorkerTest, EarlyAnswersArePacedAndTheDeadlineStops) {
    JobControl control;
    control.untilStopped = true;
    std::vector<zthost::ScriptedToolkit::Wait> early(100000, {0, 0, nullptr});
    scripted->script(early);
    interruptCalls = 0;
    int marker = 0;
    env.interruptFn = countingNever;
    env.interruptArg = &marker;
    uint32_t st = 0;
    RunTimer *clock = RunTimer_Create(&env, &st);
    ASSERT_NE(clock, nullptr);
    RunTimer_Start(clock);
    const WorkerDeadline deadline{clock, 0.3, 1};
    Worker *w = startOne(control);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Worker_WaitAll(group->workers, 1, &env, group->lock, &group->held, 0, 100, &deadline),
              0u);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(ended(w));
    EXPECT_TRUE(control.sawStop.load());
    // At most one wait a millisecond, and one interrupt reading a slice.
    EXPECT_LE(scripted->waitCount(), static_cast<int64_t>(seconds * 1000.0) + 10);
    EXPECT_LE(interruptCalls.load(), static_cast<int32_t>(seconds * 10.0) + 2);
    EXPECT_GE(interruptCalls.load(), 1);
    RunTimer_Destroy(clock);
}

// A host that reports everything signaled too early does not end the wait:
// the exit events decide.
TEST_F(ScriptedWorkerTest, WaitTrustsTheExitEvents) {
    JobControl control;
    control.hold = true;
    scripted->script({{0, 1, nullptr}, {0, 1, [&] { control.release = true; }}});
    Worker *w = startOne(control);
    EXPECT_EQ(Worker_WaitAll(group->workers, 1, &env, group->lock, &group->held, 0, 50, nullptr),
              0u);
    EXPECT_TRUE(ended(w));
    EXPECT_EQ(w->context.jobStatus, 42u);
    EXPECT_GE(scripted->waitCount(), 2);
    for (int32_t t : scripted->timeouts()) EXPECT_EQ(t, 50);
}

// Log level 4 copies the worker's log after every slice, each entry once;
// level 3 copies nothing.
TEST_F(ScriptedWorkerTest, WorkerLogIsCopiedFromLogLevelFour) {
    for (int32_t level : {3, 4}) {
        SCOPED_TRACE(level);
        journal->clear();
        JobControl control;
        control.hold = true;
        control.line = u"worker line";
        // Two slices end without the thread; then the job is let go.
        scripted->script(
            {{0, 0, [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }},
             {0, 0, nullptr},
             {0, -1, [&] { control.release = true; }}});
        startOne(control);
        EXPECT_EQ(Worker_WaitAll(group->workers, 1, &env, group->lock, &group->held, level, 1000,
                                 nullptr),
                  0u);
        EXPECT_EQ(journalCount(u"worker line"), level >= 4 ? 1u : 0u);
        EXPECT_EQ(group->held, 0u);
        EXPECT_EQ(ThreadGroup_Destroy(group), 0u);
        group = nullptr;
    }
}

int32_t alwaysStop(void *) { return 1; }

// A nonzero interrupt check sets the stop flag, yet the wait lasts until the
// thread has ended; without an argument the check is never called.
TEST_F(ScriptedWorkerTest, InterruptSetsTheStopFlagOnlyWithAnArgument) {
    JobControl control;
    control.untilStopped = true;
    control.hold = true;  // after the stop, hold on until released
    int marker = 0;
    env.interruptFn = alwaysStop;
    env.interruptArg = &marker;
    scripted->script({{0, 0, nullptr}, {0, -1, [&] { control.release = true; }}});
    Worker *w = startOne(control);
    EXPECT_EQ(Worker_WaitAll(group->workers, 1, &env, group->lock, &group->held, 0, 1000, nullptr),
              0u);
    EXPECT_TRUE(ended(w));
    EXPECT_TRUE(control.sawStop.load());
    EXPECT_EQ(ThreadGroup_Destroy(group), 0u);
    group = nullptr;

    interruptCalls = 0;
    env.interruptFn = countingStop;
    env.interruptArg = nullptr;
    JobControl quick;
    startOne(quick);
    EXPECT_EQ(Worker_WaitAll(group->workers, 1, &env, group->lock, &group->held, 0, 1000, nullptr),
              0u);
    EXPECT_EQ(interruptCalls.load(), 0);
    EXPECT_FALSE(quick.sawStop.load());
}

// Destroying a group stops its running workers and waits for their end.
TEST_F(ScriptedWorkerTest, DestroyStopsAndWaitsForRunningWorkers) {
    JobControl control;
    control.untilStopped = true;
    startOne(control);
    EXPECT_EQ(ThreadGroup_Destroy(group), 0u);
    group = nullptr;
    EXPECT_TRUE(control.sawStop.load());
    EXPECT_EQ(control.runs.load(), 1);
}

TEST_F(ScriptedWorkerTest, HostWaitEventsFindsATask) {
    JobControl control;
    Worker *w = startOne(control);
    ZtEvent *events[1] = {w->exitEvent};
    int64_t signaled = -1;
    // The current task of the stored toolkit, and the toolkit itself standing for null.
    EXPECT_EQ(Host_WaitEvents(nullptr, 1, events, &signaled, 1, 5000), 0u);
    EXPECT_EQ(signaled, 1);
    EXPECT_EQ(Host_WaitEvents(reinterpret_cast<ZtTask *>(scripted->toolkit()), 1, events, &signaled,
                              1, 10),
              0u);
    // A task given explicitly is used as it is.
    ZtTask *own = host.toolkit()->CurrentTask(host.toolkit());
    const int64_t before = scripted->waitCount();
    EXPECT_EQ(Host_WaitEvents(own, 1, events, &signaled, 1, 10), 0u);
    EXPECT_EQ(scripted->waitCount(), before);
    scripted->setNoTask(true);
    EXPECT_EQ(Host_WaitEvents(nullptr, 1, events, &signaled, 1, 10), ZT_E_NOTASK);
    scripted->setNoTask(false);
}

}  // namespace
