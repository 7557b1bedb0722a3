// Worker threads on the host: groups, workers, the timed wait and the
// host-task lookup.
//
// A wait never returns while a worker it was given still runs: the job
// allocates from the instance pool and writes the result, so the caller may
// free neither before the thread has ended.  When the host cannot wait for
// us (no task, or a failing wait) the workers are told to stop and their
// exit events are polled at a steady pace until each reports signaled.
//
// What the host answers is checked, not trusted: every operation is looked
// at before it is first called (a missing one is refused before any thread
// starts), the exit events alone tell when the workers have ended (not the
// count a wait writes), and the slices of the wait, with their interrupt
// readings, are measured on the caller's own clock, so that a wait that
// answers at once neither spins nor reads the interrupt check at every
// answer.
#include "frame/worker_threads.h"

#include <chrono>
#include <limits>
#include <thread>

#include "base/report.h"
#include "base/trace.h"
#include "frame/exports.h"
#include "frame/kind_table.h"
#include "frame/run_timer.h"
#include "graph/graph_mem.h"

namespace zt {

using ztg::setStatus;

namespace {

constexpr char kThreadName[] = "GenThread";
constexpr char kLogName[] = "thread_journal";
constexpr char kLockName[] = "lock";
// Pace of the fallback polls of exit events.
constexpr int32_t kPollSliceMs = 20;
// Event lists up to this size live on the caller's stack: the job may be
// allocating from the same pool on the worker thread.
constexpr int32_t kStackEvents = 16;
// A host wait that answers before this share of its slice has passed, with
// the workers still running, is followed by a pause of its own.
constexpr std::chrono::milliseconds kEarlyPause{1};

using Clock = std::chrono::steady_clock;

bool started(const Worker *w) { return w != nullptr && w->thread != nullptr; }

bool signaled(ZtEvent *event) {
    uint8_t state = 0;
    return event != nullptr && event->IsSignaled(event, &state) != 0;
}

bool allSignaled(ZtEvent **events, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (!signaled(events[i])) return false;
    return true;
}

// Whether the host offers an operation; a missing one is told by its name.
bool offered(const Environment *env, bool present, std::u16string_view name) {
    if (!present) report<0x82fff009u>(env, ZT_SEV_ERROR, text(name));
    return present;
}

bool eventComplete(const Environment *env, const ZtEvent *e) {
    return offered(env, e->Release != nullptr, u"ZtEvent.Release") &&
           offered(env, e->IsSignaled != nullptr, u"ZtEvent.IsSignaled");
}

bool lockComplete(const Environment *env, const ZtLock *l) {
    return offered(env, l->Release != nullptr, u"ZtLock.Release") &&
           offered(env, l->Acquire != nullptr, u"ZtLock.Acquire") &&
           offered(env, l->Unlock != nullptr, u"ZtLock.Unlock");
}

// The task of the calling thread: CurrentTask when the host has it and it
// answers one, else the default task; null when neither gives one.
ZtTask *callerTask(ZtToolkit *toolkit) {
    if (toolkit == nullptr) return nullptr;
    ZtTask *task = toolkit->CurrentTask != nullptr ? toolkit->CurrentTask(toolkit) : nullptr;
    return task != nullptr ? task : toolkit->DefaultTask;
}

// What a started worker and its wait will call: the thread's creation, a
// task for the caller to wait on, its WaitEvents and End.
uint32_t threadServices(const Environment *env, ZtToolkit *toolkit) {
    if (toolkit == nullptr) return ZT_E_INVALID;
    if (!offered(env, toolkit->CreateThread != nullptr, u"ZtToolkit.CreateThread") ||
        !offered(env, toolkit->CurrentTask != nullptr || toolkit->DefaultTask != nullptr,
                 u"ZtToolkit.CurrentTask (and DefaultTask)"))
        return ZT_E_INVALID;
    ZtTask *task = callerTask(toolkit);
    if (task == nullptr) {
        report<0x803fc009u>(env, ZT_SEV_ERROR);
        return ZT_E_NOTASK;
    }
    if (!offered(env, task->WaitEvents != nullptr, u"ZtTask.WaitEvents") ||
        !offered(env, task->End != nullptr, u"ZtTask.End"))
        return ZT_E_INVALID;
    return ZT_OK;
}

// Blocks until the event is signaled: a host wait when there is a task,
// otherwise short sleeps between polls (never a busy spin).
void waitForEvent(ZtEvent *event) {
    if (event == nullptr) return;
    while (!signaled(event)) {
        int64_t count = 0;
        ZtEvent *one[1] = {event};
        const Clock::time_point before = Clock::now();
        const uint32_t answer = Host_WaitEvents(nullptr, 1, one, &count, 1, kPollSliceMs);
        if (answer != ZT_OK || Clock::now() - before < std::chrono::milliseconds(kPollSliceMs / 2))
            if (!signaled(event)) std::this_thread::sleep_for(kEarlyPause);
    }
}

// Asks every started worker to stop and waits until each thread has ended.
void stopAndWait(Worker **workers, int32_t count) {
    if (workers == nullptr) return;
    for (int32_t k = 0; k < count; ++k)
        if (started(workers[k])) WorkerStop_Set(&workers[k]->context);
    for (int32_t k = 0; k < count; ++k)
        if (started(workers[k])) waitForEvent(workers[k]->exitEvent);
}

// Releases the worker's host objects in the order log, thread, exit,
// job-complete, job event; each one released is cleared, so that a retry
// does not release it twice.  Answers the first nonzero status.
template <typename T>
uint32_t releaseOne(T *&object) {
    if (object == nullptr) return ZT_OK;
    if (object->Release == nullptr) return ZT_E_INVALID;  // kept: nothing can release it
    const uint32_t st = object->Release(object);
    if (st == ZT_OK) object = nullptr;
    return st;
}

uint32_t releaseParts(Worker *w) {
    uint32_t st = releaseOne(w->log);
    if (st == ZT_OK) st = releaseOne(w->thread);
    if (st == ZT_OK) st = releaseOne(w->exitEvent);
    if (st == ZT_OK) st = releaseOne(w->jobCompleteEvent);
    if (st == ZT_OK) st = releaseOne(w->jobEvent);
    return st;
}

}  // namespace

ThreadGroup *ThreadGroup_Create(Environment *env, int32_t count, uint32_t *status) noexcept {
    setStatus(status, ZT_OK);
    auto *group = static_cast<ThreadGroup *>(ztg::poolAlloc(env, sizeof(ThreadGroup), true));
    if (group == nullptr) {
        setStatus(status, ZT_E_NOMEM);
        return nullptr;
    }
    group->env = env;
    if (count < 1) return group;
    group->workers = ztg::allocArray<Worker *>(env, static_cast<uint64_t>(count), true);
    if (group->workers == nullptr) {
        setStatus(status, ZT_E_NOMEM);
        return group;
    }
    group->count = count;
    static const uint8_t kAttributes[24] = {};
    ZtToolkit *toolkit = storedToolkit();
    if (toolkit == nullptr ||
        !offered(env, toolkit->CreateLock != nullptr, u"ZtToolkit.CreateLock")) {
        setStatus(status, ZT_E_INVALID);
        return group;
    }
    group->lock = toolkit->CreateLock(toolkit, kAttributes, 0, kLockName);
    if (group->lock == nullptr) {
        setStatus(status, ZT_E_NOMEM);
    } else if (!lockComplete(env, group->lock)) {
        setStatus(status, ZT_E_INVALID);
        releaseOne(group->lock);
        group->lock = nullptr;  // a lock that cannot be released is left to the host
    }
    return group;
}

uint32_t ThreadGroup_Destroy(ThreadGroup *group) noexcept {
    if (group == nullptr || group->env == nullptr) return ZT_E_INVALID;
    if (group->workers != nullptr) {
        stopAndWait(group->workers, group->count);
        for (int32_t k = 0; k < group->count; ++k) {
            Worker *w = group->workers[k];
            if (w == nullptr) continue;
            // A worker whose parts cannot be released is left, not freed.
            if (releaseParts(w) != ZT_OK) continue;
            ztg::poolFree(w->env, w);
            group->workers[k] = nullptr;
        }
        ztg::poolFree(group->env, group->workers);
        group->workers = nullptr;
    }
    group->count = 0;
    releaseOne(group->lock);
    group->lock = nullptr;
    ztg::poolFree(group->env, group);
    return ZT_OK;
}

Worker *Worker_Create(Environment *env, uint32_t index, ZtJobFunction job, void *jobData,
                      ZtLock *lock, uint32_t *status) noexcept {
    setStatus(status, ZT_OK);
    auto *w = static_cast<Worker *>(ztg::poolAlloc(env, sizeof(Worker), true));
    if (w == nullptr) {
        setStatus(status, ZT_E_NOMEM);
        return nullptr;
    }
    w->env = env;
    ZtToolkit *toolkit = storedToolkit();
    bool complete = toolkit != nullptr &&
                    offered(env, toolkit->CreateLog != nullptr, u"ZtToolkit.CreateLog") &&
                    offered(env, toolkit->CreateEvent != nullptr, u"ZtToolkit.CreateEvent");
    if (complete) {
        static const ZtLogAttributes kLogAttributes = {0, 0, 0x10000u, 0};
        static const uint8_t kEventAttributes[32] = {};
        w->log = toolkit->CreateLog(toolkit, &kLogAttributes, 0, kLogName);
        if (w->log != nullptr)
            w->exitEvent = toolkit->CreateEvent(toolkit, kEventAttributes, 0, "event_exit");
        if (w->exitEvent != nullptr)
            w->jobCompleteEvent =
                toolkit->CreateEvent(toolkit, kEventAttributes, 0, "event_job_complete");
        if (w->jobCompleteEvent != nullptr)
            w->jobEvent = toolkit->CreateEvent(toolkit, kEventAttributes, 0, "event_job");
        if (w->jobEvent != nullptr)
            complete = offered(env, w->log->Release != nullptr, u"ZtLog.Release") &&
                       eventComplete(env, w->exitEvent) &&
                       eventComplete(env, w->jobCompleteEvent) && eventComplete(env, w->jobEvent);
    }
    if (w->jobEvent == nullptr || !complete) {
        setStatus(status, complete ? ZT_E_NOMEM : ZT_E_INVALID);
        // What was made goes back; a part that refuses keeps the worker.
        if (releaseParts(w) == ZT_OK) ztg::poolFree(env, w);
        return nullptr;
    }
    w->index = index;
    w->lock = lock;
    w->context.env = env;
    w->context.worker = w;
    w->context.index = index;
    w->context.jobStatus = 0;
    w->context.stop = 0;
    w->context.jobData = jobData;
    w->start.job = job;
    w->start.context = &w->context;
    w->start.exitEvent = w->exitEvent;
    return w;
}

uint32_t Worker_Start(Worker *worker) noexcept {
    if (worker == nullptr) return ZT_E_INVALID;
    ZtToolkit *toolkit = storedToolkit();
    uint32_t status = threadServices(worker->env, toolkit);
    if (status == ZT_OK) {
        worker->thread = toolkit->CreateThread(toolkit, &worker->start, worker->log, kThreadName);
        if (worker->thread != nullptr) return ZT_OK;
        status = ZT_E_NOMEM;
    }
    ZtJournal *journal = worker->env != nullptr ? worker->env->journal : nullptr;
    if (journal != nullptr && worker->log != nullptr) journal->Merge(journal, worker->log);
    return status;
}

uint32_t Worker_WaitAll(Worker **workers, int32_t count, Environment *env, ZtLock *lock,
                        uint32_t *held, int32_t logLevel, int32_t sliceMs,
                        const WorkerDeadline *deadline) noexcept {
    if (workers == nullptr || count < 1) return ZT_OK;
    ZtJournal *journal = env != nullptr ? env->journal : nullptr;

    // Only started workers have a thread whose end the host will signal.
    int32_t active = 0;
    for (int32_t k = 0; k < count; ++k)
        if (started(workers[k])) ++active;
    if (active == 0) return ZT_OK;
    ZtEvent *local[kStackEvents];
    ZtEvent **events = local;
    if (active > kStackEvents) {
        events = ztg::allocArray<ZtEvent *>(env, static_cast<uint64_t>(active), true);
        if (events == nullptr) {
            stopAndWait(workers, count);
            return ZT_E_NOMEM;
        }
    }
    for (int32_t k = 0, i = 0; k < count; ++k)
        if (started(workers[k])) events[i++] = workers[k]->exitEvent;

    auto stopAll = [&] {
        for (int32_t k = 0; k < count; ++k)
            if (workers[k] != nullptr) WorkerStop_Set(&workers[k]->context);
    };
    const std::chrono::milliseconds slice(sliceMs > 0 ? sliceMs : 0);
    // A slice counts as waited out from seven eighths of it on, so that a
    // host whose timer rounds its timeouts down is not read a slice late.
    const auto sliceOut = slice - slice / 8;
    const bool timed = deadline != nullptr && deadline->clock != nullptr &&
                       deadline->seconds < std::numeric_limits<double>::max();
    bool overdue = false;
    Clock::time_point lastReading = Clock::now();
    uint32_t status = ZT_OK;
    for (;;) {
        int64_t written = 0;  // the host's count: read by no one, the events decide
        const Clock::time_point before = Clock::now();
        const uint32_t answer = Host_WaitEvents(nullptr, active, events, &written, 1, sliceMs);
        if (answer != ZT_OK) {
            if (answer == ZT_E_NOTASK) report<0x803fc009u>(env, ZT_SEV_ERROR);
            else
                report<0x82fff00bu>(env, ZT_SEV_ERROR, text(u"ZtTask.WaitEvents"),
                                    static_cast<int32_t>(answer));
            status = ZT_E_NOTASK;
            stopAndWait(workers, count);
            break;
        }
        const bool ended = allSignaled(events, active);
        if (logWrites(logLevel, kLogWorkers) && journal != nullptr) {
            if (lock != nullptr) lock->Acquire(lock, 1, 1);
            if (held != nullptr) *held = 1;
            for (int32_t k = 0; k < count; ++k)
                if (workers[k] != nullptr && workers[k]->log != nullptr)
                    journal->Merge(journal, workers[k]->log);
            if (held != nullptr) *held = 0;
            if (lock != nullptr) {
                uint32_t flag = 0;
                lock->Unlock(lock, held != nullptr ? held : &flag);
            }
        }
        if (ended) break;
        const Clock::time_point now = Clock::now();
        if (now - lastReading >= sliceOut) {
            lastReading = now;
            if (interruptAsked(env, interruptRuleOf(ZT_KIND_CYCLES))) stopAll();
        }
        if (timed && !overdue) {
            const double seconds = deadline->measure == 0 ? RunTimer_CpuSeconds(deadline->clock)
                                                          : RunTimer_RealSeconds(deadline->clock);
            if (seconds > deadline->seconds) {
                overdue = true;
                stopAll();
            }
        }
        if (now - before < sliceOut) std::this_thread::sleep_for(kEarlyPause);
    }
    if (events != local) ztg::poolFree(env, events);
    return status;
}

uint32_t Worker_Destroy(Worker *worker) noexcept {
    if (worker == nullptr) return ZT_OK;
    const uint32_t st = releaseParts(worker);
    if (st != ZT_OK) return st;
    ztg::poolFree(worker->env, worker);
    return ZT_OK;
}

uint32_t Host_WaitEvents(ZtTask *task, int32_t count, ZtEvent **events, int64_t *signaledCount,
                         uint8_t waitAll, int32_t timeoutMs) noexcept {
    ZtToolkit *toolkit = storedToolkit();
    if (task == nullptr || reinterpret_cast<void *>(task) == reinterpret_cast<void *>(toolkit))
        task = callerTask(toolkit);
    if (task == nullptr) return ZT_E_NOTASK;
    if (task->WaitEvents == nullptr) return ZT_E_INVALID;
    return task->WaitEvents(task, count, events, signaledCount, waitAll, timeoutMs);
}

void Worker_EndJob() noexcept {
    // The worker's own task only: the default task is the host's, not this thread's.
    ZtToolkit *toolkit = storedToolkit();
    ZtTask *task = toolkit != nullptr && toolkit->CurrentTask != nullptr
                       ? toolkit->CurrentTask(toolkit)
                       : nullptr;
    if (task != nullptr && task->End != nullptr) task->End(task, 0, 0);
}

}  // namespace zt
