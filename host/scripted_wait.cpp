// The scripted toolkit: every operation goes to the wrapped toolkit, except
// that its tasks answer waits from a script and it can pretend to have no
// task at all.  The wrapped toolkit is always called with its own pointer,
// so the host behind it never sees the wrapper.
#include <deque>
#include <mutex>

#include "host/zt_standin.h"

namespace zthost {

namespace {

// The toolkit table handed out by toolkit(). Because ops is the first member, a ZtToolkit pointer
// to it can be cast back to the Wrapper to reach impl, which is how every forwarding function
// below finds the wrapped toolkit.
struct Wrapper {
    ZtToolkit ops;
    ScriptedToolkit::Impl *impl;
};

// The same layout trick for the task: ops comes first, so Impl::of(ZtTask*) recovers impl from the
// pointer that the caller passes to Wait or End.
struct ScriptedTask {
    ZtTask ops;
    ScriptedToolkit::Impl *impl;
};

}  // namespace

// Holds all the state of one ScriptedToolkit. The mutex guards the script, noTask, style and the
// recorded counters, because waits may come from several threads while a test reads the results.
struct ScriptedToolkit::Impl {
    ZtToolkit *real = nullptr;
    // The wrapper and the task live inside the heap-allocated Impl, so the addresses handed out
    // and their impl back-pointers do not depend on where the ScriptedToolkit object itself sits.
    Wrapper wrapper{};
    ScriptedTask task{};
    mutable std::mutex mutex;
    // The scripted answers, taken from the front, one per wait call made through any thread's use
    // of the scripted task.
    std::deque<Wait> script;
    bool noTask = false;
    // Used only by waits that fall through to the wrapped toolkit, either because the script is
    // empty or because a step asked for a real wait.
    ScriptedToolkit::WaitStyle style;
    // Every task wait is counted here and its timeout appended, scripted or not, in call order.
    // stackSize and threadName describe only the latest CreateThread, and threads counts all of
    // them.
    int64_t waits = 0;
    std::vector<int32_t> timeouts;
    uint64_t stackSize = 0;
    std::string threadName;
    int64_t threads = 0;

    // Both casts assume the pointer came from wrapper.ops or task.ops; nothing checks it.
    static Impl *of(ZtToolkit *toolkit) { return reinterpret_cast<Wrapper *>(toolkit)->impl; }
    static Impl *of(ZtTask *task) { return reinterpret_cast<ScriptedTask *>(task)->impl; }

    // The wrapped toolkit's task of the calling thread.
    ZtTask *realTask() const {
        // The wrapped toolkit is asked with its own pointer. When the thread has no task there,
        // its DefaultTask is used instead, which may still be null.
        ZtTask *t = real->CurrentTask(real);
        return t != nullptr ? t : real->DefaultTask;
    }
};

namespace {

using Impl = ScriptedToolkit::Impl;

// Under the lock, the call is recorded and at most one script step is popped. A step's before hook
// runs after the lock is released, so the hook can call the ScriptedToolkit's locking methods
// without deadlock. A non-zero status is returned as is, and a signaled value of 0 or more is
// reported without any real wait. A step with status 0 and a negative signaled only runs its hook,
// then falls through to the real wait.
uint32_t taskWait(ZtTask *task, int32_t count, ZtEvent **events, int64_t *signaled, uint8_t all,
                  int32_t timeoutMs) {
    Impl *impl = Impl::of(task);
    ScriptedToolkit::Wait step;
    bool scripted = false;
    {
        std::lock_guard<std::mutex> guard(impl->mutex);
        ++impl->waits;
        impl->timeouts.push_back(timeoutMs);
        if (!impl->script.empty()) {
            step = impl->script.front();
            impl->script.pop_front();
            scripted = true;
        }
    }
    if (scripted) {
        if (step.before) step.before();
        if (step.status != 0) return step.status;
        if (step.signaled >= 0) {
            if (signaled != nullptr) *signaled = step.signaled;
            return 0;
        }
    }
    ZtTask *real = impl->realTask();
    // With no real task, an error status is returned without waiting; the wait and its timeout
    // have already been recorded.
    if (real == nullptr) return 0x803fc009u;
    ScriptedToolkit::WaitStyle style;
    {
        std::lock_guard<std::mutex> guard(impl->mutex);
        style = impl->style;
    }
    int64_t n = 0;
    // n receives the wrapped task's count of signaled events.
    const uint32_t st = real->WaitEvents(real, count, events, &n, all, timeoutMs);
    // writeIndex turns the count into an index: n = 3 reports 2, and n = 0 reports 0. Without
    // writeIndex the count is passed on unchanged.
    if (signaled != nullptr) *signaled = style.writeIndex ? (n > 0 ? n - 1 : 0) : n;
    // A wait-all is short when fewer than count events are signaled (count 3, n 2). A wait-any is
    // short when none are signaled.
    const bool timedOut = all ? n < count : n == 0;
    // timeoutStatus replaces only a successful but short wait. A non-zero real status passes
    // through, and a timeoutStatus of 0 keeps the success.
    return st == 0 && timedOut && style.timeoutStatus != 0 ? style.timeoutStatus : st;
}

// Forwards to the calling thread's real task, not to anything tied to this ScriptedTask, or
// returns an error when there is none.
uint32_t taskEnd(ZtTask *task, int64_t code, int64_t reserved) {
    ZtTask *real = Impl::of(task)->realTask();
    return real != nullptr ? real->End(real, code, reserved) : 0x803fc003u;
}

// This and the forwarders after it swap the wrapper pointer for the wrapped toolkit's own and pass
// every other argument unchanged.
ZtEvent *createEvent(ZtToolkit *t, const void *a, uint32_t f, const char *n) {
    ZtToolkit *r = Impl::of(t)->real;
    return r->CreateEvent(r, a, f, n);
}
ZtLock *createLock(ZtToolkit *t, const void *a, uint32_t f, const char *n) {
    ZtToolkit *r = Impl::of(t)->real;
    return r->CreateLock(r, a, f, n);
}
ZtStream *openStream(ZtToolkit *t, const void *d, uint32_t f, const char *n) {
    ZtToolkit *r = Impl::of(t)->real;
    return r->OpenStream(r, d, f, n);
}
ZtLog *createLog(ZtToolkit *t, const ZtLogAttributes *a, uint32_t f, const char *n) {
    ZtToolkit *r = Impl::of(t)->real;
    return r->CreateLog(r, a, f, n);
}
ZtPool *createPool(ZtToolkit *t, const ZtPoolAttributes *a, ZtSession *s, const char *n) {
    ZtToolkit *r = Impl::of(t)->real;
    return r->CreatePool(r, a, s, n);
}
void *loadModule(ZtToolkit *t, const char16_t *n, int64_t l, ZtSession *s) {
    ZtToolkit *r = Impl::of(t)->real;
    return r->LoadModule(r, n, l, s);
}
// The stack size (0 for a null start), the name ("" for null) and the count are recorded before
// forwarding, so they are set even if the wrapped creation fails.
ZtThread *createThread(ZtToolkit *t, const ZtThreadStart *start, ZtLog *log, const char *name) {
    Impl *impl = Impl::of(t);
    {
        std::lock_guard<std::mutex> guard(impl->mutex);
        impl->stackSize = start != nullptr ? start->stackSize : 0;
        impl->threadName = name != nullptr ? name : "";
        ++impl->threads;
    }
    return impl->real->CreateThread(impl->real, start, log, name);
}
// Every thread gets the same scripted task unless setNoTask(true) is in effect. The lock pairs
// this read with setNoTask.
ZtTask *currentTask(ZtToolkit *t) {
    Impl *impl = Impl::of(t);
    std::lock_guard<std::mutex> guard(impl->mutex);
    return impl->noTask ? nullptr : &impl->task.ops;
}
int32_t hasOption(ZtToolkit *t, const char16_t *k, int64_t l) {
    ZtToolkit *r = Impl::of(t)->real;
    return r->HasOption(r, k, l);
}
uint32_t getOption(ZtToolkit *t, const char16_t *k, int64_t l, int32_t ty, void *v, uint64_t *s) {
    ZtToolkit *r = Impl::of(t)->real;
    return r->GetOption(r, k, l, ty, v, s);
}
// This entry takes the toolkit as its last argument, so the wrapped pointer goes last as well.
uint32_t readClock(uint32_t size, void *result, uint32_t flags, ZtToolkit *t) {
    ZtToolkit *r = Impl::of(t)->real;
    return r->ReadClock(size, result, flags, r);
}
uint32_t formatText(ZtToolkit *t, const ZtFormatOwner *o, const char16_t *f, int64_t l, char16_t *d,
                    int64_t c, int64_t *w, uint32_t fl, va_list args) {
    ZtToolkit *r = Impl::of(t)->real;
    return r->FormatText(r, o, f, l, d, c, w, fl, args);
}

}  // namespace

// Wires both the task and the wrapper back to this Impl. The wrapper's DefaultTask starts as the
// scripted task. The braced initializer must follow ZtToolkit's member order.
ScriptedToolkit::ScriptedToolkit(ZtToolkit *forwardTo) : impl_(std::make_unique<Impl>()) {
    Impl &i = *impl_;
    i.real = forwardTo;
    i.task.ops = ZtTask{taskWait, taskEnd};
    i.task.impl = &i;
    i.wrapper.impl = &i;
    i.wrapper.ops = ZtToolkit{createEvent, createLock,   openStream,  createLog, createPool,
                              loadModule,  createThread, currentTask, hasOption, getOption,
                              readClock,   formatText,   &i.task.ops};
}

ScriptedToolkit::~ScriptedToolkit() = default;

// The pointer to give to the code under test; it stays valid as long as this object lives.
ZtToolkit *ScriptedToolkit::toolkit() { return &impl_->wrapper.ops; }

// Replaces the queue rather than appending, so any steps left from an earlier script are dropped.
void ScriptedToolkit::script(std::vector<Wait> waits) {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    impl_->script.assign(waits.begin(), waits.end());
}

// Changes both CurrentTask and DefaultTask, so code that falls back to DefaultTask also sees no
// task. taskWait still reaches the wrapped toolkit's own task.
void ScriptedToolkit::setNoTask(bool none) {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    impl_->noTask = none;
    impl_->wrapper.ops.DefaultTask = none ? nullptr : &impl_->task.ops;
}

// Takes effect from the next wait that falls through to the wrapped toolkit.
void ScriptedToolkit::setWaitStyle(WaitStyle style) {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    impl_->style = style;
}

int64_t ScriptedToolkit::waitCount() const {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    return impl_->waits;
}

// Returns a snapshot copy, in call order, taken under the lock.
std::vector<int32_t> ScriptedToolkit::timeouts() const {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    return impl_->timeouts;
}

uint64_t ScriptedToolkit::lastStackSize() const {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    return impl_->stackSize;
}

// Returns "" when the last CreateThread passed a null name.
std::string ScriptedToolkit::lastThreadName() const {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    return impl_->threadName;
}

int64_t ScriptedToolkit::threadRequests() const {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    return impl_->threads;
}

}  // namespace zthost
