/*
 * ZT host runtime interfaces as the ztarbo module sees them.
 *
 * Every host object starts with its table of operations, laid out inline,
 * and every operation takes the object itself as its first argument (the
 * toolkit's ReadClock is the one exception: it takes the toolkit last).
 * Operations answer a 32-bit status (0 success) or, for creators, the new
 * object or null.  Object names are 8-bit; module names, file names, option
 * keys and texts are UTF-16 with an explicit length in characters.
 */
#ifndef ZT_HOST_H
#define ZT_HOST_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#else
#include <uchar.h>
#endif

typedef struct ZtToolkit ZtToolkit;
typedef struct ZtPool ZtPool;
typedef struct ZtSession ZtSession;
typedef struct ZtJournal ZtJournal;
typedef struct ZtLog ZtLog;
typedef struct ZtEvent ZtEvent;
typedef struct ZtLock ZtLock;
typedef struct ZtThread ZtThread;
typedef struct ZtTask ZtTask;
typedef struct ZtTimer ZtTimer;
typedef struct ZtStream ZtStream;
typedef struct ZtModule ZtModule;
typedef struct ZtTeam ZtTeam;

/* Asks the running solve to stop when it answers nonzero. */
typedef int32_t (*ZtInterruptCheck)(void *argument);

/* Flag of ZtPool Allocate and Reallocate: hand out zero-filled memory. */
#define ZT_POOL_ZERO_FILL 0x80000000u

/* 24 bytes of pool attributes: the module passes word0 = 1 for extension and
 * instance pools, all zero for journal handler pools. */
typedef struct ZtPoolAttributes {
    uint32_t word0;
    uint32_t word1;
    uint64_t word2;
    uint64_t word3;
} ZtPoolAttributes;

/* Log attributes {0, 0, 0x10000} of a worker's "thread_journal". */
typedef struct ZtLogAttributes {
    uint64_t word0;
    uint64_t word1;
    uint32_t flags;
    uint32_t reserved;
} ZtLogAttributes;

/* Owner block handed to FormatText; the module always passes {null, 0}. */
typedef struct ZtFormatOwner {
    void *owner;
    uint64_t word;
} ZtFormatOwner;

/* Threads, events, locks and tasks serve one solve only: the enumeration of
 * every cycle (kind 7, option 181 = 0), which runs its search as the job of
 * one host thread while the calling thread waits.  For each such solve the
 * module, on the calling thread and in this order:
 *   1. CreateLock once ("lock"), then CreateLog ("thread_journal") and
 *      CreateEvent three times ("event_exit", "event_job_complete",
 *      "event_job"); only the exit event is ever waited on;
 *   2. looks at CreateThread, at CurrentTask (or DefaultTask) and at the
 *      found task's WaitEvents and End: a null operation there, or in a
 *      lock or an event just made, is refused with 0x803fc003 and the
 *      message 0x82fff009 naming it, before any thread is asked for; a
 *      calling thread without a task (CurrentTask answers null and
 *      DefaultTask is null) is refused with 0x803fc009;
 *   3. CreateThread with a start block, the job then running on the new
 *      thread, its last call End on that thread's CurrentTask;
 *   4. WaitEvents on the calling thread's task in slices of 1000 ms, until
 *      the exit event reports signaled; after each slice the interrupt
 *      check is read and, at log level 4 or more, the worker's log merged
 *      into the journal under the lock;
 *   5. Release of the log, the thread and the three events, then the lock.
 * Every operation below is called with its object first. */

/* Thread start block handed to CreateThread: seven eight-byte words.  The
 * host runs job(context) once on the new thread, with a stack of at least
 * stackSize bytes (10, 100, 200 or 500 MiB by the graph's link count), and
 * signals exitEvent once the job has returned; it must signal it even when
 * the job ends early on a stop.  The job answers its status (also kept in
 * the context block) and touches nothing of the module once it returns. */
typedef uint32_t (*ZtJobFunction)(void *context);
typedef struct ZtThreadStart {
    ZtJobFunction job;
    uint64_t reserved1;
    uint64_t reserved2;
    void *context;
    uint64_t reserved4;
    ZtEvent *exitEvent;   /* signaled by the host once the job has returned */
    uint64_t stackSize;   /* bytes */
} ZtThreadStart;

/* Clock request of ReadClock: the module asks with size 16 and these flags;
 * word 0 of the 16-byte result is the wall-clock time in seconds. */
#define ZT_CLOCK_REQUEST_SIZE 16u
#define ZT_CLOCK_WALL_SECONDS 0x10800000u

/* Value types of GetOption. */
#define ZT_OPTION_TYPE_INTEGER 3

struct ZtToolkit {
    /* CreateEvent, CreateLock, CreateLog: null answers are refused memory
     * (0x803fc002); an empty slot is refused before use (0x803fc003). */
    ZtEvent *(*CreateEvent)(ZtToolkit *toolkit, const void *attributes32, uint32_t flags,
                            const char *name);
    ZtLock *(*CreateLock)(ZtToolkit *toolkit, const void *attributes24, uint32_t flags,
                          const char *name);
    ZtStream *(*OpenStream)(ZtToolkit *toolkit, const void *descriptor, uint32_t flags,
                            const char *name);
    ZtLog *(*CreateLog)(ZtToolkit *toolkit, const ZtLogAttributes *attributes, uint32_t flags,
                        const char *name);
    ZtPool *(*CreatePool)(ZtToolkit *toolkit, const ZtPoolAttributes *attributes,
                          ZtSession *session, const char *name);
    void *(*LoadModule)(ZtToolkit *toolkit, const char16_t *name, int64_t length,
                        ZtSession *session);
    /* Starts a thread ("GenThread") running start->job(start->context); log
     * is the thread's own log ("thread_journal").  The block may be copied:
     * the module keeps it alive until the exit event is signaled.  Null: no
     * thread, the solve answers 0x803fc002 (message 0x82fff00a). */
    ZtThread *(*CreateThread)(ZtToolkit *toolkit, const ZtThreadStart *start, ZtLog *log,
                              const char *name);
    /* The task of the calling thread, or null.  Called on the calling
     * thread to wait (null: DefaultTask serves) and on the worker thread
     * for its End (null there: End is left out).  May be left null when
     * DefaultTask is set; then the worker's End is never called. */
    ZtTask *(*CurrentTask)(ZtToolkit *toolkit);
    int32_t (*HasOption)(ZtToolkit *toolkit, const char16_t *key, int64_t length);
    uint32_t (*GetOption)(ZtToolkit *toolkit, const char16_t *key, int64_t length, int32_t type,
                          void *value, uint64_t *size);
    uint32_t (*ReadClock)(uint32_t size, void *result, uint32_t flags, ZtToolkit *toolkit);
    uint32_t (*FormatText)(ZtToolkit *toolkit, const ZtFormatOwner *owner,
                           const char16_t *format, int64_t length, char16_t *destination,
                           int64_t capacity, int64_t *written, uint32_t flags, va_list args);
    /* The task a caller's thread waits on when CurrentTask gives none. */
    ZtTask *DefaultTask;
};

struct ZtPool {
    uint32_t (*Destroy)(ZtPool *pool);
    void *(*Allocate)(ZtPool *pool, uint64_t size, uint32_t flags);
    uint32_t (*Free)(ZtPool *pool, void *memory);
    void *(*Reallocate)(ZtPool *pool, void *memory, uint64_t size, uint32_t flags);
    /* first: bytes handed out and still held; second: bytes of that in free lists */
    uint32_t (*GetStats)(ZtPool *pool, uint64_t *first, uint64_t *second);
};

struct ZtSession {
    uint32_t (*ReportStatus)(ZtSession *session, int32_t severity, int32_t status, va_list args);
};

/* Message sink.  Report takes the catalogue id's arguments; ReportText takes
 * a UTF-16 format with its length and the format's arguments. */
struct ZtJournal {
    uint32_t (*Report)(ZtJournal *journal, int32_t severity, int32_t id, ...);
    uint32_t (*ReportText)(ZtJournal *journal, int32_t severity, const char16_t *format,
                           int64_t length, ...);
    uint32_t (*Merge)(ZtJournal *journal, ZtLog *source);
    ZtLog *(*HostLog)(ZtJournal *journal);
    uint32_t (*Destroy)(ZtJournal *journal);
};

struct ZtLog {
    uint32_t (*Release)(ZtLog *log);
    uint32_t (*ReportTextV)(ZtLog *log, int64_t severity, const char16_t *format, int64_t length,
                            va_list args);
    uint32_t (*ReportV)(ZtLog *log, int64_t severity, int64_t id, va_list args);
    /* appends the source's entries not merged before */
    uint32_t (*Merge)(ZtLog *log, ZtLog *source, int32_t mode);
};

/* An event made by CreateEvent(toolkit, 32 zero bytes, 0, name), unsignaled;
 * the host signals a start block's exit event, the module never does. */
struct ZtEvent {
    /* once, after the thread has ended; 0, or the worker is not freed */
    uint32_t (*Release)(ZtEvent *event);
    /* nonzero once the event is signaled, 0 before; the state is written
     * likewise.  Called from any thread at any time, also repeatedly while
     * the module polls for a thread's end; it decides when a thread has
     * ended, whatever a wait answered. */
    uint8_t (*IsSignaled)(ZtEvent *event, uint8_t *state);
};

/* A lock made by CreateLock(toolkit, 24 zero bytes, 0, "lock"): it guards
 * the merging of a worker's log into the caller's journal. */
struct ZtLock {
    /* once, after every worker has ended; the lock is not held then */
    uint32_t (*Release)(ZtLock *lock);
    /* the module passes wait 1 and exclusive 1: returns holding the lock */
    uint32_t (*Acquire)(ZtLock *lock, int32_t wait, int32_t exclusive);
    /* clears *held before it lets the lock go */
    uint32_t (*Unlock)(ZtLock *lock, uint32_t *held);
};

/* The thread CreateThread made. */
struct ZtThread {
    /* once, after the exit event has been signaled */
    uint32_t (*Release)(ZtThread *thread);
};

/* A host task: what a thread waits with. */
struct ZtTask {
    /* Waits until all (waitAll 1, the module's one use) or any of the count
     * events are signaled, or timeoutMs milliseconds have passed (negative:
     * no timeout), and answers 0 in both cases; *signaled is written with
     * how many of them are signaled.  The module passes its exit events and
     * timeouts of 1000 ms (20 ms while it polls for the end of a stopped
     * worker).  It reads neither the count nor how long the wait took as
     * the truth: IsSignaled on each event decides, a wait that answers
     * early is followed by a pause of the module's own, and the interrupt
     * check and the time limit are read on the module's clock.  Any
     * nonzero answer is a failure: the worker is stopped and waited for,
     * and the solve answers 0x803fc009 with message 0x82fff00b naming the
     * answer (so a host must not answer nonzero on a timeout). */
    uint32_t (*WaitEvents)(ZtTask *task, int32_t count, ZtEvent **events, int64_t *signaled,
                           uint8_t waitAll, int32_t timeoutMs);
    /* The job's last call, on the worker thread's own task (CurrentTask
     * there), with code 0 and reserved 0; the answer is not read.  The
     * thread still returns from the job afterwards: the exit event is
     * signaled after that, not by End. */
    uint32_t (*End)(ZtTask *task, int64_t code, int64_t reserved);
};

/* zttick: the timing module.  Sample fills a sample of 120 bytes.  The
 * module then hands Elapsed not the samples themselves but each sample's
 * address plus ZT_TIMER_SAMPLE_OFFSET (72): later and earlier point at
 * bytes 72 to 119 of the two samples, which is where Sample must keep what
 * Elapsed compares. */
#define ZT_TIMER_SAMPLE_SIZE 120
#define ZT_TIMER_SAMPLE_OFFSET 72
typedef struct ZtElapsed {
    int64_t seconds;
    uint64_t microseconds;
    uint64_t reserved;
} ZtElapsed;

struct ZtTimer {
    uint32_t (*Release)(ZtTimer *timer);
    uint32_t (*Sample)(ZtTimer *timer, void *sample120);
    uint32_t (*Elapsed)(ZtTimer *timer, const void *later, const void *earlier, ZtElapsed *out);
};

struct ZtStream {
    uint32_t (*Release)(ZtStream *stream);
    uint32_t (*Close)(ZtStream *stream);
    uint32_t (*Write)(ZtStream *stream, const char16_t *text, int64_t characters, int32_t flag);
};

/* A loaded host module ("ztmipsv", "ztpavo") as LoadModule hands it out.
 * CreateInstance serves the mixed-integer solver (its instance operations are
 * in zt_milp.h); CreateTeam serves the worker-team module. */
struct ZtModule {
    uint32_t (*Release)(ZtModule *module);
    void *(*CreateInstance)(ZtModule *module, int32_t *status, const char *name, int32_t first,
                            int32_t second, int64_t third, int64_t fourth);
    ZtTeam *(*CreateTeam)(ZtModule *module, const void *job104, int64_t first, int64_t second);
};

/* ztpavo: a team of worker threads running one job function. */
struct ZtTeam {
    /* one worker runs the job function once with task as its second argument */
    uint32_t (*Start)(ZtTeam *team, void *task, int64_t first, int64_t second, int64_t third);
    /* returns when every started job has finished */
    uint32_t (*Wait)(ZtTeam *team, int64_t flags);
    /* non-zero when a job failed */
    uint32_t (*GetStatus)(ZtTeam *team);
    uint32_t (*Destroy)(ZtTeam *team);
};

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(ZtPoolAttributes) == 24, "pool attributes are 24 bytes");
static_assert(sizeof(ZtThreadStart) == 56, "thread start block is seven words");
static_assert(offsetof(ZtThreadStart, context) == 24 && offsetof(ZtThreadStart, exitEvent) == 40 &&
                  offsetof(ZtThreadStart, stackSize) == 48,
              "thread start block word positions");
static_assert(sizeof(ZtJournal) == 40, "journal operations are five slots");
static_assert(offsetof(ZtToolkit, ReadClock) == 80 && offsetof(ZtToolkit, DefaultTask) == 96,
              "toolkit slot order");
static_assert(sizeof(ZtElapsed) == 24, "elapsed record");
#endif

#endif /* ZT_HOST_H */
