// The travelling salesman's trace lines: formatted journal text at severity
// 0, written when the trace level (option 101) is at least the level a call
// names; every tsp/ source writes its lines through these two.
#pragma once

#include <cstdint>

#include "base/report.h"
#include "tsp/tsp_problem.h"

namespace zt::tsp {

// Whether lines of this level are written: the trace level reaches it and
// the problem's environment has a journal.
inline bool tracing(const TspProblem *p, int32_t level) {
    return p->options != nullptr && p->options->traceLevel >= level && p->env != nullptr &&
           p->env->journal != nullptr;
}

// A trace line at trace level level and above.  Arguments must have the
// width their directives read: int32_t for %d, int64_t for %lld, double for
// %g and %f.  The format's length is taken only for a line that is written.
template <typename Format, typename... Args>
inline void trace(const TspProblem *p, int32_t level, const Format &format, Args... args) {
    if (tracing(p, level)) reportText(p->env, ZT_SEV_TRACE, format, args...);
}

}  // namespace zt::tsp
