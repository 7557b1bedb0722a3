// Trace lines and summaries.  Trace lines are formatted UTF-16 texts at
// severity 0 to an environment's journal, written when an algorithm's trace
// level (option 101) is at least the level of the line; summaries are its
// catalogue notes, written when its log level (option 100) is at least the
// level of the note.  This is the one rule of every subsystem's trace lines
// and summaries; a subsystem's own helpers only say where its levels and its
// environment are.
#pragma once

#include <cstdint>

#include "base/report.h"

namespace zt {

// The levels of trace lines, from the fewest lines to the most.
inline constexpr int32_t kTraceSummary = 1;  // outcomes, refusals and closing figures of a run
inline constexpr int32_t kTraceDetail = 2;   // per node, row or column values
inline constexpr int32_t kTraceSteps = 3;    // every step: each pivot, arc, cut or move
inline constexpr int32_t kTraceInner = 4;    // the work inside the steps
inline constexpr int32_t kTraceFiles = 5;    // debugging files of the whole problem

// Whether lines of `level` are written at trace level `traceLevel`.
constexpr bool traceWrites(int32_t traceLevel, int32_t level) { return traceLevel >= level; }

// Whether lines of `level` are written and reach a journal: for lines whose
// arguments cost something to compute.
inline bool tracing(const Environment *env, int32_t traceLevel, int32_t level) {
    return traceWrites(traceLevel, level) && env != nullptr && env->journal != nullptr;
}

// The levels of summary notes, from the fewest notes to the most.
inline constexpr int32_t kLogSummary = 1;  // start, outcome and times of a run, the dash line
inline constexpr int32_t kLogDetail = 2;   // sizes, counts, a note per cut, part or pass; the
                                           // dash line twice
inline constexpr int32_t kLogMore = 3;     // finer progress; the flow's dash line twice
inline constexpr int32_t kLogWorkers = 4;  // the journals of worker threads, copied in as they run

// Whether notes of `level` are written at log level `logLevel`.
constexpr bool logWrites(int32_t logLevel, int32_t level) { return logLevel >= level; }

// The end of a summary: the dash line, from kLogSummary, and a second one
// from `twiceFrom`.
inline void reportSummaryEnd(const Environment *env, int32_t logLevel,
                             int32_t twiceFrom = kLogDetail) {
    if (!logWrites(logLevel, kLogSummary)) return;
    reportDashLine(env);
    if (logWrites(logLevel, twiceFrom)) reportDashLine(env);
}

// A trace line of `level`.  Arguments must have the width their directives
// read: int32_t for %d, int64_t for %lld, double for %g and %f.  The
// format's length is taken only for a line that is written, so scans over
// every arc may pass here.
template <typename Format, typename... Args>
inline void trace(const Environment *env, int32_t traceLevel, int32_t level, const Format &format,
                  Args... args) {
    if (traceWrites(traceLevel, level)) reportText(env, ZT_SEV_TRACE, format, args...);
}

}  // namespace zt
