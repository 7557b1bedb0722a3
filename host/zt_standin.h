// The project's stand-in for the ZT host runtime: a toolkit with pools,
// journals, logs, the message catalogue, a UTF-16 formatter, the timing
// module zttick, threads, events, locks and tasks, plus the fault injection
// and message capture that tests need.  Used by the tests and the demo host;
// the module itself sees only the interfaces of include/zt_host.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zt_host.h"

namespace zthost {

// One argument of a recorded catalogue message, as the host read it.
struct Arg {
    char kind;             // signature letter: i, l, d, t, z
    int64_t integer = 0;   // i, l
    double real = 0.0;     // d
    std::u16string text;   // t, z
};

// One message recorded by a journal or log.
struct Entry {
    int32_t severity = 0;
    uint32_t id = 0;       // catalogue id; 0 for a formatted text
    std::vector<Arg> args; // catalogue messages only
    std::u16string text;   // the rendered text (catalogue text or formatted text)
};

struct Config {
    bool poisonUnzeroed = true;      // fill memory not asked zero-filled with 0xA5 bytes
    bool deterministicClock = false; // wall clock and CPU time advance by a fixed step per reading
    double clockStep = 0.01;         // seconds per reading of the deterministic clock (>= 0.01)
    int64_t cpuCoreCount = -1;       // host option "host.cpucorecount"; -1 = absent
    bool inlineThreads = false;      // CreateThread runs the job inline on the calling thread
};

class Host;

// A host journal: records every message, renders it through the catalogue.
// Its first bytes are a ZtJournal, so journal() serves wherever one is expected.
class Journal {
public:
    virtual ~Journal() = default;
    virtual ZtJournal *journal() = 0;
    virtual std::vector<Entry> entries() const = 0;
    virtual void clear() = 0;
    // Entries rendered one per line: "[severity] text".
    virtual std::u16string transcript() const = 0;
};

// A host log (ZtLog) with the same recording.
class Log {
public:
    virtual ~Log() = default;
    virtual ZtLog *log() = 0;
    virtual std::vector<Entry> entries() const = 0;
};

// Injected faults; every counter counts calls from the moment it is set.
struct Faults {
    int64_t failAllocationAt = -1;   // fail the Nth Allocate/Reallocate over all pools (1-based); -1 none
    bool failAllAllocationsAfter = false; // with failAllocationAt: fail every one from the Nth on
    int64_t failPoolCreateAt = -1;   // fail the Nth CreatePool
    std::vector<std::u16string> missingModules; // LoadModule answers null for these names
    int64_t failEventCreateAt = -1;
    int64_t failLockCreateAt = -1;
    int64_t failLogCreateAt = -1;
    int64_t failThreadCreateAt = -1;
    bool noCurrentTask = false;      // CurrentTask answers null
    bool noDefaultTask = false;      // the toolkit's DefaultTask is null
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

    // Statuses reported to the session (ReportStatus), in order.
    struct SessionReport {
        int32_t severity;
        int32_t status;
    };
    std::vector<SessionReport> sessionReports() const;

    std::unique_ptr<Journal> createJournal();
    std::unique_ptr<Log> createLog();

    // Pools alive now (created and not destroyed), and allocations counted so far.
    int64_t livePools() const;
    int64_t allocationCount() const;

    // A pool of the host's own, for tests that need an Environment.
    ZtPool *createPool(const char *name);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Renders a catalogue message with its arguments, as the journals do.
std::u16string renderCatalogue(uint32_t id, const std::vector<Arg> &args);
// The catalogue signature of an id, or null when the id is unknown.
const char *catalogueSignature(uint32_t id);

// The host's UTF-16 formatter (ZtToolkit FormatText without the toolkit).
uint32_t formatText(const char16_t *format, int64_t length, char16_t *destination,
                    int64_t capacity, int64_t *written, va_list args);
uint32_t formatTextf(const char16_t *format, int64_t length, char16_t *destination,
                     int64_t capacity, int64_t *written, ...);

// UTF-16 <-> UTF-8 for printing.
std::string toUtf8(const std::u16string &s);

}  // namespace zthost
