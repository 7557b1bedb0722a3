// Worker threads asked of the host: a ThreadGroup holds the workers of one
// solve and the host lock that guards the copying of their logs; a Worker
// holds one host thread with its own log and events.
//
// The module never makes threads itself.  It hands the host a start block
// (job function, context block, exit event, stack size), and the calling
// thread waits on the exit events in timed slices, copying the workers'
// logs into its journal and relaying the host's interrupt check as a stop
// flag that the job reads.  Cycle enumeration is the one user, with one
// worker.
#pragma once

#include <atomic>
#include <cstdint>

#include "ztarbo.h"

namespace zt {

struct Worker;
struct RunTimer;

// The job function's only argument.
struct WorkerContext {
    Environment *env;
    Worker *worker;
    uint32_t index;
    uint32_t jobStatus;  // written by the job; read by the caller once the thread has ended
    uint32_t stop;       // 1 asks the job to stop; read and written only through WorkerStop_*
    uint32_t reserved;
    void *jobData;
};

// The stop flag is written by the waiting caller and read by the job on the
// worker thread, so both go through atomic operations on the plain word.
inline void WorkerStop_Set(WorkerContext *context) noexcept {
    std::atomic_ref<uint32_t>(context->stop).store(1, std::memory_order_release);
}
inline bool WorkerStop_IsSet(WorkerContext *context) noexcept {
    return std::atomic_ref<uint32_t>(context->stop).load(std::memory_order_acquire) != 0;
}

struct Worker {
    uint32_t index;
    uint32_t reserved;
    ZtThreadStart start;  // job, 0, 0, context, 0, exit event, stack size
    Environment *env;
    ZtThread *thread;           // null until started
    ZtLog *log;                 // "thread_journal", handed to the thread
    ZtLock *lock;               // the group's lock
    ZtEvent *exitEvent;         // "event_exit", signaled by the host once the job has returned
    ZtEvent *jobCompleteEvent;  // "event_job_complete"
    ZtEvent *jobEvent;          // "event_job"
    WorkerContext context;
};

// The time limit of the solve whose workers are waited for: once the clock
// reads past it, the waiting caller asks every worker to stop, whatever the
// host's waits answer.
struct WorkerDeadline {
    RunTimer *clock;  // the caller's own timer: a reading changes it
    double seconds;   // the largest double: no limit
    int32_t measure;  // 0 CPU time, otherwise real time
};

struct ThreadGroup {
    Environment *env;
    Worker **workers;  // count entries, null when the group has none
    int32_t count;
    uint32_t held;  // 1 while the waiting caller holds the lock to copy logs
    ZtLock *lock;   // "lock"
};

// Answers the group (also after a failed array or lock, which writes
// 0x803fc002, or a lock without its operations, 0x803fc003: the caller then
// destroys it); null only when the group itself could not be allocated.  A
// count below 1 makes a group without array or lock.
ThreadGroup *ThreadGroup_Create(Environment *env, int32_t count, uint32_t *status) noexcept;
// Stops every started worker, waits until each has ended, releases and frees
// the workers, the array and the lock.  0x803fc003 for a null group or one
// without Environment.
uint32_t ThreadGroup_Destroy(ThreadGroup *group) noexcept;

// 0x803fc002 when the host answers no log or event, 0x803fc003 (with a
// message naming it) when the toolkit or an event lacks an operation the
// worker needs.
Worker *Worker_Create(Environment *env, uint32_t index, ZtJobFunction job, void *jobData,
                      ZtLock *lock, uint32_t *status) noexcept;
// Asks the host for the thread "GenThread"; 0x803fc002 when it answers none.
// Before that, the services the wait and the job will call are looked at:
// a missing CreateThread, task lookup, WaitEvents or End is refused with
// 0x803fc003, a caller's thread without task with 0x803fc009, each with a
// message, and no thread is asked for.
uint32_t Worker_Start(Worker *worker) noexcept;
// Waits until every worker's thread has ended, slice by slice; the exit
// events decide, not the count the host writes.  After each slice: at log
// level 4 or more the workers' logs are merged into the journal under the
// lock; once per slice of the caller's own clock a nonzero interrupt check
// sets every stop flag, and so does the deadline (may be null) once passed.
// A host that answers a wait early is not spun on.  A failed host wait
// stops the workers, waits for them to end all the same and answers
// 0x803fc009 with a message naming the host's answer; the call never
// returns while a worker it was given still runs.
uint32_t Worker_WaitAll(Worker **workers, int32_t count, Environment *env, ZtLock *lock,
                        uint32_t *held, int32_t logLevel, int32_t sliceMs,
                        const WorkerDeadline *deadline) noexcept;
// Releases the worker's host objects and frees it; the first failing
// release is answered at once.
uint32_t Worker_Destroy(Worker *worker) noexcept;

// WaitEvents on the given task, else the stored toolkit's current task, else
// its default task; 0x803fc009 when there is none, 0x803fc003 for a task
// without WaitEvents.
uint32_t Host_WaitEvents(ZtTask *task, int32_t count, ZtEvent **events, int64_t *signaled,
                         uint8_t waitAll, int32_t timeoutMs) noexcept;

// Ends the calling thread's job: End(0, 0) on its current task, if the
// host gives one.
void Worker_EndJob() noexcept;

}  // namespace zt
