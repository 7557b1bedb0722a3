// The travelling salesman's trace lines: the trace rule of trace.h on the
// problem's trace level (option 101) and environment; every tsp/ source
// writes its lines through these two.
#pragma once

#include <cstdint>

#include "base/report.h"
#include "base/trace.h"
#include "tsp/tsp_problem.h"

namespace zt::tsp {

// Whether lines of this level are written: the trace level reaches it and
// the problem's environment has a journal.
inline bool tracing(const TspProblem *p, int32_t level) {
    return p->options != nullptr && zt::tracing(p->env, p->options->traceLevel, level);
}

// A trace line at trace level level and above.
template <typename Format, typename... Args>
inline void trace(const TspProblem *p, int32_t level, const Format &format, Args... args) {
    if (p->options != nullptr) zt::trace(p->env, p->options->traceLevel, level, format, args...);
}

}  // namespace zt::tsp
