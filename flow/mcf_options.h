// Options of the minimum-cost flow (algorithm kind 4): the option record
// with its ids and defaults, and the getters and setters the frame calls.
#pragma once

#include <cstdint>

#include "ztarbo.h"

namespace zt {

// Zero-filled on creation; the fields in this order.
struct McfOptions {
    Environment *env;
    int32_t logLevel;      // 100, default 2
    int32_t progressFreq;  // 102, default -1 (automatic)
    int32_t logDetail;     // 160, default 2
    int32_t timeMeasure;   // 103, default 0 (CPU seconds)
    int32_t option104;     // 104, stored and answered only
    int32_t traceLevel;    // 101, default 0
    int32_t noSplit;       // no id: set in the copy handed to the components
    int32_t skipLpBasis;   // 1611
    int32_t roundFlows;    // 162
    int32_t reserved;
    double timeLimit;      // 300, seconds; the largest double means none
    double objConstant;    // 301
    double objMultiplier;  // 302
    double optTol;         // 455
    double feasTol;        // 456
};

McfOptions *McfOptions_Create(Environment *env, uint32_t *status) noexcept;
McfOptions *McfOptions_Copy(Environment *env, const McfOptions *source, uint32_t *status) noexcept;
void McfOptions_Reset(McfOptions *options) noexcept;
uint32_t McfOptions_GetInt(const McfOptions *options, int32_t id, int32_t *value) noexcept;
uint32_t McfOptions_SetInt(McfOptions *options, int32_t id, int32_t value) noexcept;
uint32_t McfOptions_GetDouble(const McfOptions *options, int32_t id, double *value) noexcept;
uint32_t McfOptions_SetDouble(McfOptions *options, int32_t id, double value) noexcept;

}  // namespace zt
