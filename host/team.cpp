// The worker-team module "ztpavo": CreateTeam makes a team of real threads
// that run the job function of a 104-byte job description, once per Start,
// with the task handed to Start as its second argument; Wait returns when
// every started job has finished.  Each team counts as a live handle until
// Destroy; the module object itself until Release.
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "host/internal.h"

namespace zthost::detail {

namespace {

inline constexpr uint64_t kModuleMagic = 0x5a545041564f4d21ull;  // "ZTPAVOM!"
inline constexpr uint64_t kTeamMagic = 0x5a545445414d2121ull;    // "ZTTEAM!!"

// The job description: worker count at byte 0, job function at byte 24.
using JobFunction = uint32_t (*)(void *, void *);
// A job description holds an int64 worker count at byte 0 and a function pointer at byte 24. A
// team is accepted only with 1 to 64 workers and a non-null function.
constexpr size_t kWorkersOffset = 0;
constexpr size_t kFunctionOffset = 24;
constexpr int64_t kMaxWorkers = 64;

struct TeamModule {
    ZtModule ops;
    uint64_t magic;
    HostState *host;
};

// The mutex guards queue, running, stopping and failed. work wakes idle workers, and idle wakes
// teamWait when the last job finishes.
struct TeamObject {
    ZtTeam ops;
    uint64_t magic;
    HostState *host;
    JobFunction function;
    std::mutex mutex;
    std::condition_variable work;
    std::condition_variable idle;
    std::deque<void *> queue;
    // Counts jobs queued or executing: it rises in teamStart and falls only after a job returns.
    int64_t running = 0;
    bool stopping = false;
    uint32_t failed = 0;  // the first non-zero answer of a job
    std::vector<std::thread> threads;

    // The worker loop. When stopping is set, a worker still drains the queue and returns only once
    // it is empty, so every started job runs before Destroy's joins complete.
    void serve() {
        for (;;) {
            void *task;
            {
                std::unique_lock<std::mutex> lock(mutex);
                work.wait(lock, [&] { return stopping || !queue.empty(); });
                if (queue.empty()) return;
                task = queue.front();
                queue.pop_front();
            }
            // Runs outside the lock, so workers execute jobs in parallel. The first argument is
            // this object, whose address is also the ZtTeam pointer.
            const uint32_t answer = function(this, task);
            std::lock_guard<std::mutex> lock(mutex);
            // Only the first non-zero answer is kept, and nothing resets it for the life of the
            // team.
            if (answer != 0 && failed == 0) failed = answer;
            if (--running == 0) idle.notify_all();
        }
    }
};

TeamObject *asTeam(ZtTeam *team) {
    auto *t = reinterpret_cast<TeamObject *>(team);
    return t != nullptr && t->magic == kTeamMagic ? t : nullptr;
}

// The three trailing int64 arguments are ignored. The host fault is checked under the host mutex,
// and the notify happens after the team lock is released.
uint32_t teamStart(ZtTeam *team, void *task, int64_t, int64_t, int64_t) {
    TeamObject *t = asTeam(team);
    if (t == nullptr) return kInvalid;
    {
        std::lock_guard<std::mutex> guard(t->host->mutex);
        if (t->host->faults.refuseTeamStarts) return kInvalid;
    }
    {
        std::lock_guard<std::mutex> lock(t->mutex);
        t->queue.push_back(task);
        ++t->running;
    }
    t->work.notify_one();
    return kOk;
}

// Returns at once when no job is pending. The second argument is unused.
uint32_t teamWait(ZtTeam *team, int64_t) {
    TeamObject *t = asTeam(team);
    if (t == nullptr) return kInvalid;
    std::unique_lock<std::mutex> lock(t->mutex);
    t->idle.wait(lock, [&] { return t->running == 0; });
    return kOk;
}

// A non-zero status injected on the host takes precedence over the team's own first failure.
uint32_t teamGetStatus(ZtTeam *team) {
    TeamObject *t = asTeam(team);
    if (t == nullptr) return kInvalid;
    uint32_t injected;
    {
        std::lock_guard<std::mutex> guard(t->host->mutex);
        injected = t->host->faults.teamStatus;
    }
    if (injected != 0) return injected;
    std::lock_guard<std::mutex> lock(t->mutex);
    return t->failed;
}

// Queued jobs still run before the workers exit. The host pointer is saved first because t is
// deleted before the handle count drops.
uint32_t teamDestroy(ZtTeam *team) {
    TeamObject *t = asTeam(team);
    if (t == nullptr) return kInvalid;
    {
        std::lock_guard<std::mutex> lock(t->mutex);
        t->stopping = true;
    }
    t->work.notify_all();
    for (std::thread &th : t->threads) th.join();
    t->magic = 0;
    HostState *h = t->host;
    delete t;
    --h->liveHandles;
    return kOk;
}

TeamModule *asModule(ZtModule *module) {
    auto *m = reinterpret_cast<TeamModule *>(module);
    return m != nullptr && m->magic == kModuleMagic ? m : nullptr;
}

uint32_t moduleRelease(ZtModule *module) {
    TeamModule *m = asModule(module);
    if (m == nullptr) return kInvalid;
    m->magic = 0;
    HostState *h = m->host;
    delete m;
    --h->liveHandles;
    return kOk;
}

// Always fails, reporting kInvalid through status when a status pointer is given.
void *moduleCreateInstance(ZtModule *, int32_t *status, const char *, int32_t, int32_t, int64_t,
                           int64_t) {
    if (status != nullptr) *status = static_cast<int32_t>(kInvalid);
    return nullptr;
}

// Fields are read with memcpy, so the description need not be aligned. The team is counted as a
// live handle only after all its threads have started.
ZtTeam *moduleCreateTeam(ZtModule *module, const void *job104, int64_t, int64_t) {
    TeamModule *m = asModule(module);
    if (m == nullptr || job104 == nullptr) return nullptr;
    {
        std::lock_guard<std::mutex> guard(m->host->mutex);
        if (m->host->faults.refuseTeam) return nullptr;
    }
    int64_t workers = 0;
    JobFunction function = nullptr;
    std::memcpy(&workers, static_cast<const uint8_t *>(job104) + kWorkersOffset, sizeof workers);
    std::memcpy(&function, static_cast<const uint8_t *>(job104) + kFunctionOffset, sizeof function);
    if (function == nullptr || workers < 1 || workers > kMaxWorkers) return nullptr;
    auto *t = new TeamObject;
    t->ops = ZtTeam{teamStart, teamWait, teamGetStatus, teamDestroy};
    t->magic = kTeamMagic;
    t->host = m->host;
    t->function = function;
    t->threads.reserve(static_cast<size_t>(workers));
    // Each worker captures t; teamDestroy joins every worker before deleting it.
    for (int64_t i = 0; i < workers; ++i) t->threads.emplace_back([t] { t->serve(); });
    ++m->host->liveHandles;
    return &t->ops;
}

}  // namespace

// The module is counted as a live handle until moduleRelease.
void *loadTeamModule(HostState *host) {
    auto *m = new TeamModule;
    m->ops = ZtModule{moduleRelease, moduleCreateInstance, moduleCreateTeam};
    m->magic = kModuleMagic;
    m->host = host;
    ++host->liveHandles;
    return &m->ops;
}

}  // namespace zthost::detail
