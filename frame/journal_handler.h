// JnlLogHandler: a journal that forwards the module's messages to a plain
// host log, so that all message-writing code keeps writing to a ZtJournal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "ztarbo.h"

namespace zt {

// The first 56 bytes are the handler proper: the five journal operations in
// ZtJournal order, the wrapped log and the handler's own pool.  A pointer to
// it therefore serves wherever a ZtJournal is expected.  After them, the
// handler that an instance had attached before this one (an earlier solve
// may still hold it as its journal, so it lives until the instance goes).
struct JnlLogHandler {
    ZtJournal journal;
    ZtLog *log;              // owned by the host; never released here
    ZtPool *pool;            // "JnlLogHandler", holds this record
    JnlLogHandler *earlier;  // the instance's previous handler, or null
};
static_assert(std::is_standard_layout_v<JnlLogHandler>);
static_assert(offsetof(JnlLogHandler, journal) == 0 && offsetof(JnlLogHandler, log) == 40 &&
                  offsetof(JnlLogHandler, pool) == 48 && offsetof(JnlLogHandler, earlier) == 56,
              "the handler's 56-byte journal part comes first");

// Makes a handler over a log in a pool of its own; null when the log is null,
// no toolkit is stored, or the pool or the record cannot be made.
JnlLogHandler *JnlLogHandler_Create(ZtLog *log) noexcept;

// The journal operations (first argument: the handler, as its ZtJournal).
// Severities 100 and 101 (iteration-log header and line) reach the log as 0.
uint32_t JnlLogHandler_Report(ZtJournal *handler, int32_t severity, int32_t id, ...) noexcept;
uint32_t JnlLogHandler_ReportText(ZtJournal *handler, int32_t severity, const char16_t *format,
                                  int64_t length, ...) noexcept;
uint32_t JnlLogHandler_Merge(ZtJournal *handler, ZtLog *source) noexcept;
ZtLog *JnlLogHandler_HostLog(ZtJournal *handler) noexcept;
// Destroys the handler's pool and the handler with it; the log stays.
uint32_t JnlLogHandler_Destroy(ZtJournal *handler) noexcept;

inline ZtJournal *asJournal(JnlLogHandler *handler) noexcept {
    return handler != nullptr ? &handler->journal : nullptr;
}
inline JnlLogHandler *asHandler(ZtJournal *journal) noexcept {
    return reinterpret_cast<JnlLogHandler *>(journal);
}

}  // namespace zt
