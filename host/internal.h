// Shared inner workings of the stand-in host: the per-host state, the C
// objects behind each host interface and the helpers the units share.
// Every host object is a standard-layout struct whose operations come first,
// so the module can call them through the interfaces of zt_host.h, followed
// by a magic word that lets each operation refuse an object of another kind.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "host/zt_standin.h"

namespace zthost::detail {

inline constexpr uint32_t kOk = 0;
inline constexpr uint32_t kNoMemory = 0x803fc002u;
inline constexpr uint32_t kInvalid = 0x803fc003u;

// Magic words, one per object kind.
inline constexpr uint64_t kPoolMagic = 0x5a54504f4f4c2121ull;     // "ZTPOOL!!"
inline constexpr uint64_t kLogMagic = 0x5a544c4f47212121ull;      // "ZTLOG!!!"
inline constexpr uint64_t kJournalMagic = 0x5a544a524e4c2121ull;  // "ZTJRNL!!"
inline constexpr uint64_t kEventMagic = 0x5a544556454e5421ull;    // "ZTEVENT!"
inline constexpr uint64_t kLockMagic = 0x5a544c4f434b2121ull;     // "ZTLOCK!!"
inline constexpr uint64_t kThreadMagic = 0x5a5454485245414full;   // "ZTTHREAO"
inline constexpr uint64_t kTaskMagic = 0x5a545441534b2121ull;     // "ZTTASK!!"
inline constexpr uint64_t kTimerMagic = 0x5a5454494d455221ull;    // "ZTTIMER!"

struct HostState;
struct PoolObject;

// A counted fault setting: counts calls from the moment the setting changed
// (or Host::faults() was last called) and says when the Nth one is reached.
struct FaultCounter {
    int64_t seen = INT64_MIN;
    int64_t calls = 0;
    // true when this call is the one to fail (or, with everyAfter, one of them)
    bool hit(int64_t setting, bool everyAfter = false) {
        if (setting != seen) {
            seen = setting;
            calls = 0;
        }
        if (setting < 1) return false;
        ++calls;
        return everyAfter ? calls >= setting : calls == setting;
    }
    void restart() { seen = INT64_MIN; }
};

struct ToolkitObject {
    ZtToolkit ops;
    HostState *host;
};

struct SessionObject {
    ZtSession ops;
    HostState *host;
};

using ModuleLoader = std::function<void *(ZtSession *session)>;

struct HostState {
    Config config;
    Faults faults;

    mutable std::mutex mutex;  // counters, fault counters, pools, reports, clocks
    FaultCounter allocationFault, poolFault, eventFault, lockFault, logFault, threadFault;
    FaultCounter milpCreateFault, milpLoadFault, milpSolveFault;  // ztmipsv (milp.cpp)
    std::set<PoolObject *> pools;
    std::vector<Host::SessionReport> reports;
    std::map<std::u16string, ModuleLoader> modules;
    int64_t wallReadings = 0;
    int64_t cpuSamples = 0;

    std::atomic<int64_t> allocations{0};
    std::atomic<int64_t> liveHandles{0};

    ToolkitObject toolkit{};
    SessionObject session{};
    ZtTask *defaultTask = nullptr;

    // Fault checks, each one counted call.
    bool failAllocation();
    bool failCreate(FaultCounter &counter, int64_t setting);
    // The toolkit's DefaultTask field follows Faults::noDefaultTask.
    void syncDefaultTask();
};

HostState *hostOf(ZtToolkit *toolkit);

// ---- pools (pool.cpp)
ZtPool *createPool(HostState *host, const char *name);
void destroyAllPools(HostState *host);

// ---- message store shared by journals and logs (journal.cpp)
struct Store;
struct LogObject {
    ZtLog ops;
    uint64_t magic;
    Store *store;
    uint32_t ownership;  // kOwnedByToolkit: Release frees it; else the host side owns it
    HostState *host;
};
inline constexpr uint32_t kOwnedByHost = 0;
inline constexpr uint32_t kOwnedByToolkit = 1;
inline constexpr uint32_t kJournalView = 2;

struct JournalObject {
    ZtJournal ops;
    uint64_t magic;
    Store *store;
    LogObject view;
};
static_assert(std::is_standard_layout_v<LogObject> && std::is_standard_layout_v<JournalObject>);

ZtLog *createToolkitLog(HostState *host);
// A journal that records every message; with echo, one that also prints
// each message from fromSeverity on as it comes (the iteration log only with
// iterations), and keeps messages only when keep is set (the host kit's).
std::unique_ptr<Journal> makeJournal(FILE *echo = nullptr, int32_t fromSeverity = 0,
                                     bool iterations = false, bool keep = true);
std::unique_ptr<Log> makeLog(HostState *host);

// ---- formatter (format.cpp): the whole formatted text, however long.
std::u16string formatToString(const char16_t *format, int64_t length, va_list args);

// ---- zttick (timer.cpp)
void *loadTimer(HostState *host);
// The mixed-integer solver module "ztmipsv" (host/milp.cpp) and the
// worker-team module "ztpavo" (host/team.cpp): a ZtModule each, or null.
void *loadMilpModule(HostState *host);
void *loadTeamModule(HostState *host);
// One reading of the wall clock in seconds, deterministic when configured.
double readWallClock(HostState *host);

// ---- events, locks, threads, tasks (threads.cpp)
ZtEvent *createEvent(HostState *host);
ZtLock *createLock(HostState *host);
ZtThread *createThread(HostState *host, const ZtThreadStart *start, ZtLog *log);
ZtTask *currentTask();
ZtTask *createTask();
void destroyTask(ZtTask *task);

}  // namespace zthost::detail
