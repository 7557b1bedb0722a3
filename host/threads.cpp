// Host events, locks, threads and tasks.  Events are manual-reset; all of
// them share one mutex and condition variable, so a task can wait for any or
// all of several events without spinning.  Each thread has its own task
// (thread_local), the main thread included; a thread made by CreateThread
// runs its job on a pthread with the requested stack size and signals the
// start block's exit event once the job has returned.
#include <pthread.h>

#include <chrono>
#include <climits>
#include <cstdio>

#include "host/internal.h"

namespace zthost::detail {
namespace {

// ---- events
std::mutex &hubMutex() {
    // Function-local statics are built on first use and shared by every event of every host, so
    // one notify_all reaches all waiters.
    static std::mutex m;
    return m;
}
std::condition_variable &hubSignal() {
    static std::condition_variable c;
    return c;
}

struct EventObject {
    ZtEvent ops;
    uint64_t magic;
    HostState *host;
    bool signaled;  // guarded by the hub mutex
};

// The magic check is meant to run under the hub mutex, because eventRelease clears the magic while
// holding it.
EventObject *eventOf(ZtEvent *event) {
    auto *e = reinterpret_cast<EventObject *>(event);
    return e != nullptr && e->magic == kEventMagic ? e : nullptr;
}

uint32_t eventRelease(ZtEvent *event) {
    EventObject *e = eventOf(event);
    if (e == nullptr) return kInvalid;
    {
        std::lock_guard<std::mutex> guard(hubMutex());
        e->magic = 0;
    }
    // An event made with a null host is not counted as a handle, matching createEvent.
    if (e->host != nullptr) e->host->liveHandles.fetch_sub(1);
    delete e;
    return kOk;
}

// An invalid event reads as 0. The answer is both returned and written to state when state is
// given.
uint8_t eventIsSignaled(ZtEvent *event, uint8_t *state) {
    EventObject *e = eventOf(event);
    uint8_t s = 0;
    if (e != nullptr) {
        std::lock_guard<std::mutex> guard(hubMutex());
        s = e->signaled ? 1 : 0;
    }
    if (state != nullptr) *state = s;
    return s;
}

// Only signaling wakes waiters, since no wait is satisfied by a reset. notify_all is used because
// waiters may be waiting on different events.
void setEvent(ZtEvent *event, bool signaled) {
    EventObject *e = eventOf(event);
    if (e == nullptr) return;
    {
        std::lock_guard<std::mutex> guard(hubMutex());
        e->signaled = signaled;
    }
    if (signaled) hubSignal().notify_all();
}

// ---- locks
struct LockObject {
    // std::mutex cannot be asked whether it is held, so held tracks that separately for
    // lockRelease and lockUnlock.
    ZtLock ops;
    uint64_t magic;
    HostState *host;
    std::mutex *mutex;
    std::atomic<bool> *held;
};

LockObject *lockOf(ZtLock *lock) {
    auto *l = reinterpret_cast<LockObject *>(lock);
    return l != nullptr && l->magic == kLockMagic ? l : nullptr;
}

uint32_t lockRelease(ZtLock *lock) {
    LockObject *l = lockOf(lock);
    if (l == nullptr) return kInvalid;
    // A held lock is reported and left alive, still counted as a handle.
    if (l->held->load()) {
        std::fprintf(stderr, "zthost: Release of a lock that is still held\n");
        return kInvalid;
    }
    l->magic = 0;
    l->host->liveHandles.fetch_sub(1);
    delete l->mutex;
    delete l->held;
    delete l;
    return kOk;
}

// wait 0 tries once and answers 1 when the lock is taken by another holder.
uint32_t lockAcquire(ZtLock *lock, int32_t wait, int32_t) {
    LockObject *l = lockOf(lock);
    if (l == nullptr) return kInvalid;
    // A non-zero wait blocks until the lock is free. The third argument is unused.
    if (wait != 0) l->mutex->lock();
    else if (!l->mutex->try_lock()) return 1;
    l->held->store(true);
    return kOk;
}

uint32_t lockUnlock(ZtLock *lock, uint32_t *held) {
    LockObject *l = lockOf(lock);
    if (l == nullptr) return kInvalid;
    if (held != nullptr) *held = 0;
    // exchange clears held and reports whether it was set, so a second Unlock returns kInvalid
    // instead of unlocking the mutex again. held is set to 0 in either case.
    if (!l->held->exchange(false)) return kInvalid;  // not held: nothing to let go
    l->mutex->unlock();
    return kOk;
}

// ---- tasks
struct TaskObject {
    // ended is set by End and read by taskEnded; it does not stop anything.
    ZtTask ops;
    uint64_t magic;
    std::atomic<bool> ended;
};

TaskObject *taskOf(ZtTask *task) {
    auto *t = reinterpret_cast<TaskObject *>(task);
    return t != nullptr && t->magic == kTaskMagic ? t : nullptr;
}

// All events are validated under the hub lock before waiting. ready recounts on every wakeup. A
// negative timeout waits without limit. kOk is returned whether the wait was satisfied or timed
// out, so the caller tells them apart by n: with waitAll on 3 events and 2 signaled at the
// timeout, n is 2. Events are manual-reset, so waiting does not clear them. With count 0, both
// modes are ready at once.
uint32_t taskWaitEvents(ZtTask *task, int32_t count, ZtEvent **events, int64_t *signaled,
                        uint8_t waitAll, int32_t timeoutMs) {
    if (taskOf(task) == nullptr) return kInvalid;
    if (count > 0 && events == nullptr) return kInvalid;
    std::unique_lock<std::mutex> guard(hubMutex());
    for (int32_t k = 0; k < count; ++k)
        if (eventOf(events[k]) == nullptr) return kInvalid;
    int64_t n = 0;
    auto ready = [&] {
        n = 0;
        for (int32_t k = 0; k < count; ++k)
            if (reinterpret_cast<EventObject *>(events[k])->signaled) ++n;
        return waitAll ? n >= count : (n >= 1 || count <= 0);
    };
    if (timeoutMs < 0) hubSignal().wait(guard, ready);
    else hubSignal().wait_for(guard, std::chrono::milliseconds(timeoutMs), ready);
    if (signaled != nullptr) *signaled = n;
    return kOk;
}

uint32_t taskEnd(ZtTask *task, int64_t, int64_t) {
    TaskObject *t = taskOf(task);
    if (t == nullptr) return kInvalid;
    t->ended.store(true);
    return kOk;
}

void initTask(TaskObject *t) {
    t->ops = ZtTask{taskWaitEvents, taskEnd};
    t->magic = kTaskMagic;
    t->ended.store(false);
}

// Each thread gets one task the first time it is used. Its magic is cleared when the thread exits.
struct ThreadTask {
    TaskObject task;
    ThreadTask() { initTask(&task); }
    ~ThreadTask() { task.magic = 0; }
};

thread_local ThreadTask tlsTask;
thread_local ZtTask *tlsOverride = nullptr;  // the task of a job run inline

// ---- threads
struct ThreadState {
    // Shared by the thread object and the running thread. Each side drops one reference, and
    // whichever drops the last deletes the state.
    ZtThreadStart start;
    pthread_t thread{};
    std::atomic<bool> finished{false};
    std::atomic<int> references{2};  // the thread object and the running thread
};

void dropReference(ThreadState *s) {
    // fetch_sub returns the previous value, so 1 means this was the last reference.
    if (s->references.fetch_sub(1) == 1) delete s;
}

struct ThreadObject {
    ZtThread ops;
    uint64_t magic;
    HostState *host;
    ThreadState *state;  // null for a job that ran inline
};

ThreadObject *threadOf(ZtThread *thread) {
    auto *t = reinterpret_cast<ThreadObject *>(thread);
    return t != nullptr && t->magic == kThreadMagic ? t : nullptr;
}

void *threadMain(void *argument) {
    auto *s = static_cast<ThreadState *>(argument);
    if (s->start.job != nullptr) s->start.job(s->start.context);
    ZtEvent *exitEvent = s->start.exitEvent;
    // finished is set before the exit event, so a waiter woken by that event and then calling
    // Release sees it and joins.
    s->finished.store(true);
    if (exitEvent != nullptr) setEvent(exitEvent, true);
    dropReference(s);
    return nullptr;
}

// A finished job's thread is joined, and a running one is detached; in both cases the handle is
// dropped.
uint32_t threadRelease(ZtThread *thread) {
    ThreadObject *t = threadOf(thread);
    if (t == nullptr) return kInvalid;
    if (ThreadState *s = t->state) {
        // a finished job's thread is about to end: join it; a running one is let go
        if (s->finished.load()) pthread_join(s->thread, nullptr);
        else pthread_detach(s->thread);
        dropReference(s);
    }
    t->magic = 0;
    t->host->liveHandles.fetch_sub(1);
    delete t;
    return kOk;
}

}  // namespace

ZtEvent *createEvent(HostState *host) {
    // New events start unsignaled. The host may be null, in which case the event is not counted.
    auto *e = new EventObject{ZtEvent{eventRelease, eventIsSignaled}, kEventMagic, host, false};
    if (host != nullptr) host->liveHandles.fetch_add(1);
    return &e->ops;
}

ZtLock *createLock(HostState *host) {
    auto *l = new LockObject{ZtLock{lockRelease, lockAcquire, lockUnlock}, kLockMagic, host,
                             new std::mutex, new std::atomic<bool>(false)};
    host->liveHandles.fetch_add(1);
    return &l->ops;
}

ZtThread *createThread(HostState *host, const ZtThreadStart *start, ZtLog *) {
    if (start == nullptr) return nullptr;
    auto *t = new ThreadObject{ZtThread{threadRelease}, kThreadMagic, host, nullptr};
    // The job runs on the calling thread with a temporary task installed as the current task. The
    // previous override is restored afterwards, so nested inline jobs work. The exit event is
    // signaled only after the job returns, and state stays null.
    if (host->config.inlineThreads) {
        TaskObject task;
        initTask(&task);
        ZtTask *saved = tlsOverride;
        tlsOverride = &task.ops;
        if (start->job != nullptr) start->job(start->context);
        tlsOverride = saved;
        task.magic = 0;
        if (start->exitEvent != nullptr) setEvent(start->exitEvent, true);
    } else {
        auto *s = new ThreadState;
        // The start block is copied, so the caller's block need not outlive this call.
        s->start = *start;
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        // A stack size of 0 keeps the pthread default. A non-zero size below PTHREAD_STACK_MIN is
        // raised to that minimum.
        if (start->stackSize > 0) {
            const uint64_t least = static_cast<uint64_t>(PTHREAD_STACK_MIN);
            const uint64_t size = start->stackSize < least ? least : start->stackSize;
            pthread_attr_setstacksize(&attributes, static_cast<size_t>(size));
        }
        int failed = pthread_create(&s->thread, &attributes, threadMain, s);
        pthread_attr_destroy(&attributes);
        // On failure, both objects are freed and null is returned without counting a handle.
        if (failed != 0) {
            delete s;
            t->magic = 0;
            delete t;
            return nullptr;
        }
        t->state = s;
    }
    host->liveHandles.fetch_add(1);
    return &t->ops;
}

// During an inline job this returns the job's temporary task; otherwise it returns the thread's
// own task.
ZtTask *currentTask() { return tlsOverride != nullptr ? tlsOverride : &tlsTask.task.ops; }

// A heap task not tied to any thread; it is freed only by destroyTask.
ZtTask *createTask() {
    auto *t = new TaskObject;
    initTask(t);
    return &t->ops;
}

void destroyTask(ZtTask *task) {
    TaskObject *t = taskOf(task);
    if (t == nullptr) return;
    t->magic = 0;
    delete t;
}

}  // namespace zthost::detail

namespace zthost {

void signalEvent(ZtEvent *event) { detail::setEvent(event, true); }
void resetEvent(ZtEvent *event) { detail::setEvent(event, false); }

// Returns false for an invalid task as well as for one not yet ended.
bool taskEnded(ZtTask *task) {
    detail::TaskObject *t = detail::taskOf(task);
    return t != nullptr && t->ended.load();
}

}  // namespace zthost
