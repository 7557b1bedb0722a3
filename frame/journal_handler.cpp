/*
 * Builds a journal over a host log: Create takes a pool from the stored toolkit, puts the handler
 * record in it and fills the five journal slots with the operations below. Each operation casts
 * the journal back to the handler to reach the wrapped log, and Destroy releases the pool, which
 * frees the handler along with it.
 */
#include "frame/journal_handler.h"

#include <cstdarg>

#include "frame/exports.h"

namespace zt {

namespace {

int64_t mapSeverity(int32_t severity) {
    // Only the two iteration-log severities change; every other value passes through, widened to
    // 64 bits.
    if (severity == ZT_SEV_ITER_HEADER || severity == ZT_SEV_ITER_LINE) return 0;
    return severity;
}

}  // namespace

JnlLogHandler *JnlLogHandler_Create(ZtLog *log) noexcept {
    ZtToolkit *toolkit = storedToolkit();
    if (log == nullptr || toolkit == nullptr) return nullptr;
    const ZtPoolAttributes attributes{};
    ZtPool *pool = toolkit->CreatePool(toolkit, &attributes, nullptr, "JnlLogHandler");
    if (pool == nullptr) return nullptr;
    auto *handler = static_cast<JnlLogHandler *>(pool->Allocate(pool, sizeof(JnlLogHandler), 0));
    // The pool was made for this record alone, so it is destroyed here rather than left behind
    // without an owner.
    if (handler == nullptr) {
        pool->Destroy(pool);
        return nullptr;
    }
    handler->journal.Report = JnlLogHandler_Report;
    handler->journal.ReportText = JnlLogHandler_ReportText;
    handler->journal.Merge = JnlLogHandler_Merge;
    handler->journal.HostLog = JnlLogHandler_HostLog;
    handler->journal.Destroy = JnlLogHandler_Destroy;
    handler->log = log;
    handler->pool = pool;
    // Starts unlinked; nothing here sets this link.
    handler->earlier = nullptr;
    return handler;
}

uint32_t JnlLogHandler_Report(ZtJournal *journal, int32_t severity, int32_t id, ...) noexcept {
    ZtLog *log = asHandler(journal)->log;
    va_list args;
    va_start(args, id);
    const uint32_t status =
        log->ReportV(log, mapSeverity(severity), static_cast<int64_t>(id), args);
    va_end(args);
    return status;
}

uint32_t JnlLogHandler_ReportText(ZtJournal *journal, int32_t severity, const char16_t *format,
                                  int64_t length, ...) noexcept {
    ZtLog *log = asHandler(journal)->log;
    va_list args;
    va_start(args, length);
    const uint32_t status = log->ReportTextV(log, mapSeverity(severity), format, length, args);
    va_end(args);
    return status;
}

uint32_t JnlLogHandler_Merge(ZtJournal *journal, ZtLog *source) noexcept {
    ZtLog *log = asHandler(journal)->log;
    return log->Merge(log, source, 1);
}

ZtLog *JnlLogHandler_HostLog(ZtJournal *journal) noexcept { return asHandler(journal)->log; }

uint32_t JnlLogHandler_Destroy(ZtJournal *journal) noexcept {
    // A null journal has no pool to release, so it answers success.
    if (journal == nullptr) return ZT_OK;
    ZtPool *pool = asHandler(journal)->pool;
    // The record lives in this pool, so the handler must not be touched after this call.
    return pool->Destroy(pool);
}

}  // namespace zt
