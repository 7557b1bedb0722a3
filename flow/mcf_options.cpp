// The flow's option record: creation with the defaults, copy, reset and
// access by id.  Setters store what they are given, except a tolerance
// that would decide nothing; the solve reads the values as they stand.
#include "flow/mcf_options.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "flow/mcf_numerics.h"
#include "frame/options_object.h"

namespace zt {

namespace {

void setDefaults(McfOptions *o) {
    Environment *env = o->env;
    std::memset(o, 0, sizeof *o);
    o->env = env;
    o->logLevel = 2;
    o->progressFreq = -1;
    o->logDetail = 2;
    o->timeMeasure = 0;
    o->option104 = 2147483647;
    o->traceLevel = 0;
    o->noSplit = 0;
    o->skipLpBasis = 0;
    o->roundFlows = 0;
    o->timeLimit = DBL_MAX;
    o->objConstant = 0.0;
    o->objMultiplier = 1.0;
    o->optTol = kMcfDefaultTol;
    o->feasTol = kMcfDefaultTol;
}

int32_t *intField(McfOptions *o, uint32_t id) {
    switch (static_cast<int32_t>(id)) {
    case ZT_OPT_LOG_LEVEL: return &o->logLevel;
    case ZT_OPT_TRACE_LEVEL: return &o->traceLevel;
    case ZT_OPT_PROGRESS_FREQ: return &o->progressFreq;
    case ZT_OPT_TIME_MEASURE: return &o->timeMeasure;
    case ZT_MCF_OPT_UNUSED_104: return &o->option104;
    case ZT_MCF_OPT_LOG_DETAIL: return &o->logDetail;
    case ZT_MCF_OPT_ROUND_FLOWS: return &o->roundFlows;
    case ZT_MCF_OPT_SKIP_LP_BASIS: return &o->skipLpBasis;
    default: return nullptr;
    }
}

double *doubleField(McfOptions *o, uint32_t id) {
    switch (static_cast<int32_t>(id)) {
    case ZT_OPT_TIME_LIMIT: return &o->timeLimit;
    case ZT_OPT_OBJ_CONSTANT: return &o->objConstant;
    case ZT_MCF_OPT_OBJ_MULTIPLIER: return &o->objMultiplier;
    case ZT_MCF_OPT_OPT_TOL: return &o->optTol;
    case ZT_MCF_OPT_FEAS_TOL: return &o->feasTol;
    default: return nullptr;
    }
}

// Whether a value may serve as the optimality or feasibility tolerance: a
// finite value from 0 up to (not including) 1.  A negative, infinite or
// not-a-number tolerance, or one so large that it decides nothing, would
// turn a feasible network into an infeasible one.
bool toleranceUsable(double value) { return std::isfinite(value) && value >= 0.0 && value < 1.0; }

}  // namespace

// A null Environment and one without a pool are refused; a refused
// allocation is answered in the status only.
constexpr OptionsRules kMcfOptionsRules{OptionsEnvCheck::Usable, OptionsNoMemory::Quiet};

McfOptions *McfOptions_Create(Environment *env, uint32_t *status) noexcept {
    return optionsCreate<McfOptions>(env, status, setDefaults, kMcfOptionsRules);
}

McfOptions *McfOptions_Copy(Environment *env, const McfOptions *source, uint32_t *status) noexcept {
    return optionsCopy(env, source, status, kMcfOptionsRules);
}

void McfOptions_Reset(McfOptions *options) noexcept {
    if (options != nullptr) setDefaults(options);
}

uint32_t McfOptions_GetInt(const McfOptions *options, int32_t id, int32_t *value) noexcept {
    return optionsGet(options, static_cast<uint32_t>(id), value, intField);
}

uint32_t McfOptions_SetInt(McfOptions *options, int32_t id, int32_t value) noexcept {
    return optionsSet(options, static_cast<uint32_t>(id), value, intField);
}

uint32_t McfOptions_GetDouble(const McfOptions *options, int32_t id, double *value) noexcept {
    return optionsGet(options, static_cast<uint32_t>(id), value, doubleField);
}

uint32_t McfOptions_SetDouble(McfOptions *options, int32_t id, double value) noexcept {
    return optionsSet(
        options, static_cast<uint32_t>(id), value, doubleField, [](uint32_t which, double v) {
            const auto tolerance = static_cast<int32_t>(which);
            return (tolerance != ZT_MCF_OPT_OPT_TOL && tolerance != ZT_MCF_OPT_FEAS_TOL) ||
                   toleranceUsable(v);
        });
}

}  // namespace zt
