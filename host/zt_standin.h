// The project's stand-in for the ZT host runtime: a toolkit with pools,
// journals, logs, the message catalogue, a UTF-16 formatter, the timing
// module zttick, threads, events, locks and tasks, plus the fault injection
// and message capture that tests need.  Used by the tests and the demo host;
// the module itself sees only the interfaces of include/zt_host.h.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zt_host.h"

namespace zthost {

// One argument of a recorded catalogue message, as the host read it.
struct Arg {
    char kind;            // signature letter: i, l, d, t, z
    int64_t integer = 0;  // i, l
    double real = 0.0;    // d
    std::u16string text;  // t, z
};

// One message recorded by a journal or log.
struct Entry {
    int32_t severity = 0;
    uint32_t id = 0;        // catalogue id; 0 for a formatted text
    std::vector<Arg> args;  // catalogue messages only
    std::u16string text;    // the rendered text (catalogue text or formatted text)
};

struct Config {
    bool poisonUnzeroed = true;       // fill memory not asked zero-filled with 0xA5 bytes
    bool deterministicClock = false;  // wall clock and CPU time advance by a fixed step per reading
    double clockStep = 0.01;     // deterministic readings: 0.01, then clockStep more per reading
    int64_t cpuCoreCount = -1;   // host option "host.cpucorecount"; -1 = absent
    bool inlineThreads = false;  // CreateThread runs the job inline on the calling thread
    bool fileStreams = false;    // ztwriter streams write their named files (else kept in memory)
};

class Host;

// A host journal: records every message, renders it through the catalogue.
// journal() serves wherever a ZtJournal is expected; its HostLog is a ZtLog
// view of the same entries.  The Journal object owns it: ZtJournal Destroy
// leaves it usable, and the journal lives until the Journal is destroyed.
class Journal {
public:
    virtual ~Journal() = default;
    virtual ZtJournal *journal() = 0;
    virtual std::vector<Entry> entries() const = 0;
    virtual void clear() = 0;
    // Entries rendered one per line: "[severity] text".
    virtual std::u16string transcript() const = 0;
};

// A host log (ZtLog) with the same recording, owned by the Log object (its
// ZtLog Release does nothing; logs made by the toolkit's CreateLog are freed
// by Release).
class Log {
public:
    virtual ~Log() = default;
    virtual ZtLog *log() = 0;
    virtual std::vector<Entry> entries() const = 0;
    virtual void clear() = 0;
    virtual std::u16string transcript() const = 0;
};

// Injected faults; every counter counts calls from the moment it is set (a
// changed value, or any call of Host::faults(), starts the count again).
struct Faults {
    int64_t failAllocationAt =
        -1;  // fail the Nth Allocate/Reallocate over all pools (1-based); -1 none
    bool failAllAllocationsAfter = false;  // with failAllocationAt: fail every one from the Nth on
    int64_t failPoolCreateAt = -1;         // fail the Nth CreatePool
    std::vector<std::u16string> missingModules;  // LoadModule answers null for these names
    int64_t failEventCreateAt = -1;
    int64_t failLockCreateAt = -1;
    int64_t failLogCreateAt = -1;
    int64_t failThreadCreateAt = -1;
    bool noCurrentTask = false;  // CurrentTask answers null
    bool noDefaultTask = false;  // the toolkit's DefaultTask is null
    // ztmipsv (host/milp.cpp), each counted over all solver instances of the host:
    int64_t failMilpCreateAt =
        -1;  // the Nth ZtModule CreateInstance answers null, status 1 (no memory)
    int64_t failMilpLoadAt =
        -1;  // the Nth LoadProblem answers 1 (no memory) and keeps the old model
    int64_t failMilpSolveAt = -1;  // the Nth Solve answers 5 (solver failure) without solving
    // ztpavo (host/team.cpp):
    bool refuseTeam = false;        // ZtModule CreateTeam answers null
    uint32_t teamStatus = 0;        // when not 0, every worker team's GetStatus answers it
    bool refuseTeamStarts = false;  // every ZtTeam Start answers 0x803fc003 and runs nothing
};

class Host {
public:
    explicit Host(Config config = {});
    ~Host();
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;

    ZtToolkit *toolkit();
    ZtSession *session();
    Faults &faults();
    const Config &config() const;

    // Statuses reported to the session (ReportStatus), in order.
    struct SessionReport {
        int32_t severity;
        int32_t status;
    };
    std::vector<SessionReport> sessionReports() const;

    // createJournal and createLog make objects the caller owns; the toolkit's
    // own CreateLog makes logs that ZtLog Release frees.

    std::unique_ptr<Journal> createJournal();
    std::unique_ptr<Log> createLog();

    // Pools alive now (created and not destroyed), and Allocate/Reallocate
    // calls over all pools since the host was made (take differences).
    int64_t livePools() const;
    int64_t allocationCount() const;
    // Events, locks, toolkit logs, threads and timers made and not released.
    int64_t liveHandles() const;

    // Serves LoadModule of this name (a test's fake module, or a module a
    // later stand-in adds); the loader answers the handle or null.
    void registerModule(std::u16string name, std::function<void *(ZtSession *)> load);

    // A pool of the host's own, for tests that need an Environment (not
    // subject to failPoolCreateAt; its allocations are counted and faulted).
    // Pools still alive when the host is destroyed are freed with it.
    ZtPool *createPool(const char *name);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Events made by a toolkit are manual-reset: signaled until reset.
void signalEvent(ZtEvent *event);
void resetEvent(ZtEvent *event);
// Whether End was called on a task.
bool taskEnded(ZtTask *task);

// Renders a catalogue message with its arguments, as the journals do.
std::u16string renderCatalogue(uint32_t id, const std::vector<Arg> &args);
// The catalogue signature of an id, or null when the id is unknown.
const char *catalogueSignature(uint32_t id);
// Reads the arguments of a signature ("i", "l", "d", "t", "z" letters) from
// an argument list, as the journals do; an unknown letter ends the reading.
std::vector<Arg> readArguments(const char *signature, va_list args);

// The host's UTF-16 formatter (ZtToolkit FormatText without the toolkit).
// Directives: %d %i %u %x %X %o (32-bit; 'l' stays 32-bit as on the host's
// platform, 64-bit with ll, I64, z, j), %hc (a byte character passed as int),
// %c (a UTF-16 unit), %s (a NUL-terminated char16_t string; %hs an 8-bit
// one), %f %e %g %a and their capitals, %p, %%, with the flags - + space # 0,
// widths and precisions (also *).  Unknown directives are copied literally.
// The output is NUL-terminated within its capacity; written counts the
// characters without the NUL; output that does not fit is cut and answers
// 0x803fc003, as do a null destination and a capacity below 1.
uint32_t formatText(const char16_t *format, int64_t length, char16_t *destination, int64_t capacity,
                    int64_t *written, va_list args);
uint32_t formatTextf(const char16_t *format, int64_t length, char16_t *destination,
                     int64_t capacity, int64_t *written, ...);

// A toolkit that forwards every operation to another one (a Host's) but
// scripts what the waits on its tasks answer, can answer no task at all, and
// records the threads asked of it: for deterministic tests of waiting code.
// Store it with ztextent for the test's duration (host/scripted_wait.cpp).
class ScriptedToolkit {
public:
    // One scripted answer of WaitEvents: a nonzero status is answered at
    // once; otherwise signaled >= 0 is written without waiting, and -1 waits
    // on the forwarded task.  before runs first (may be empty).
    struct Wait {
        uint32_t status = 0;
        int64_t signaled = -1;
        std::function<void()> before;
    };
    explicit ScriptedToolkit(ZtToolkit *forwardTo);
    ~ScriptedToolkit();
    ScriptedToolkit(const ScriptedToolkit &) = delete;
    ScriptedToolkit &operator=(const ScriptedToolkit &) = delete;

    ZtToolkit *toolkit();
    // Answers of the next waits, in order; once used up, waits are forwarded.
    void script(std::vector<Wait> waits);
    // CurrentTask and DefaultTask answer null while set.
    void setNoTask(bool none);
    // How the forwarded waits answer, as hosts that fill WaitEvents
    // differently do: writing the signaled event's index (count - 1, 0 on a
    // timeout) instead of the count, and answering timeoutStatus when the
    // timeout passed first.
    struct WaitStyle {
        bool writeIndex = false;
        uint32_t timeoutStatus = 0;
    };
    void setWaitStyle(WaitStyle style);
    int64_t waitCount() const;              // WaitEvents calls seen
    std::vector<int32_t> timeouts() const;  // their timeouts, in order
    uint64_t lastStackSize() const;         // of the last CreateThread
    std::string lastThreadName() const;
    int64_t threadRequests() const;

    struct Impl;  // the inner workings (host/scripted_wait.cpp)

private:
    std::unique_ptr<Impl> impl_;
};

// ---- the file service ztwriter (host/stream.cpp)
// A stream opened through ZtToolkit OpenStream with a descriptor naming the
// module "ztwriter": what the descriptor held and every record written, in
// order.
struct StreamFile {
    std::string objectName;  // the 8-bit name OpenStream was given
    std::u16string module;   // "ztwriter"
    std::u16string fileName;
    uint32_t number1 = 0;  // the file block's three numbers
    uint64_t number2 = 0;
    uint32_t number3 = 0;
    uint32_t flags = 0;                   // OpenStream's flags
    std::vector<std::u16string> records;  // one per successful Write
    std::vector<int32_t> writeFlags;
    bool closed = false;
    bool released = false;
};
struct StreamFaults {
    bool refuseOpen = false;   // OpenStream answers null
    int64_t failWriteAt = -1;  // the Nth Write from now on (1-based) answers 0x803fc003
};
// The streams opened on a host so far, in order.
std::vector<StreamFile> openedStreams(Host &host);
// Sets the faults and starts counting writes anew.
void setStreamFaults(Host &host, StreamFaults faults);

// UTF-16 <-> UTF-8 for printing.
std::string toUtf8(const std::u16string &s);

}  // namespace zthost
