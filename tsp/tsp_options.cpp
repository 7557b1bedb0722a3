// The travelling salesman's option record: creation with the defaults,
// copy, reset and access by id.  Setters store what they are given; the
// solve reads (and, while it runs, adjusts) the values as they stand.
#include <cfloat>
#include <cstring>

#include "base/report.h"
#include "frame/options_object.h"
#include "graph/graph_mem.h"
#include "tsp/tsp_problem.h"
#include "zt_milp.h"

namespace zt {

namespace {

void setDefaults(TspOptions *o) {
    Environment *env = o->env;
    // Every field is zeroed first, so any field not named below defaults to zero. env is read
    // before the clear and put back after it, because the record must keep its Environment, which
    // unknownId reports through.
    std::memset(o, 0, sizeof *o);
    o->env = env;
    o->logLevel = 1;
    o->traceLevel = 0;
    o->maxTime = DBL_MAX;
    o->timeMeasure = 0;
    o->maxCuts = 5;
    // nbhSize, tourMerge and restartMode have no id in the tables below, so in this file only this
    // function sets them.
    o->nbhSize = 15;
    o->useMilp = 1;
    o->tourMerge = 1;
    o->restartMode = kTspRestartAllowed;
    o->fixCheckLimit = 10000;
    o->restartFrac = 0.3;
    o->primalIn = 0;
    o->milp150 = -1;
    o->milp3190 = -1;
    o->milp3200 = -1;
    o->milp3125 = kMissing;
    o->milp3020 = kMissing;
    o->milp3260 = kMissing;
    o->feasTol = kMissing;
    o->milp3150 = -1;
    o->milp3220 = -1;
    o->milp3300 = -1;
    o->heurLevel = -1;
    o->milp3250 = 0;
    o->milp3270 = -1;
    o->milp3280 = -1;
    o->milp3290 = kMissing;
    o->milp3301 = -1;
    o->milp3031 = 0;
    o->milp3320 = -1;
    o->objOffset = 0.0;
}

// Slots 10 and 12.
int32_t *intField(TspOptions *o, uint32_t id) {
    // Maps an id to the one field it reads and writes. A get and a set of the same id therefore
    // always touch the same field. An id not listed yields nullptr, which getField and setField
    // answer through unknownId.
    switch (id) {
    case ZT_OPT_LOG_LEVEL: return &o->logLevel;
    case ZT_OPT_TRACE_LEVEL: return &o->traceLevel;
    case ZT_TSP_OPT_MILP_BRANCHING: return &o->milp150;
    case ZT_OPT_TIME_MEASURE: return &o->timeMeasure;
    case ZT_TSP_OPT_MILP_SOLUTION_LIMIT: return &o->milp3200;
    case ZT_TSP_OPT_USE_MILP: return &o->useMilp;
    case ZT_TSP_OPT_MAX_CUTS: return &o->maxCuts;
    case ZT_TSP_OPT_PRIMAL_IN: return &o->primalIn;
    case ZT_TSP_OPT_FIX_CHECK_LIMIT: return &o->fixCheckLimit;
    default: return nullptr;
    }
}

// Slots 11 and 13.
double *doubleField(TspOptions *o, uint32_t id) {
    switch (id) {
    case ZT_OPT_TIME_LIMIT: return &o->maxTime;
    case ZT_OPT_OBJ_CONSTANT: return &o->objOffset;
    case ZT_TSP_OPT_RESTART_FRAC: return &o->restartFrac;
    default: return nullptr;
    }
}

// Slots 16 and 18: integer keys handed on to the mixed-integer solver.
int32_t *solverIntField(TspOptions *o, uint32_t key) {
    // Solver keys and the ZT_OPT ids are looked up by separate calls, so a solver key is never
    // tried against intField, and an id is never tried against this table.
    switch (key) {
    case ZT_MILP_INT_NODE_LIMIT: return &o->milp3190;
    case ZT_MILP_INT_BACKTRACKING: return &o->milp3150;
    case ZT_MILP_INT_PREPROCESSING: return &o->milp3220;
    case ZT_MILP_INT_FEASIBILITY_PUMP: return &o->milp3300;
    case ZT_MILP_INT_HEURISTICS: return &o->heurLevel;
    case ZT_MILP_INT_MIR_CUTS: return &o->milp3250;
    case ZT_MILP_INT_COVER_CUTS: return &o->milp3270;
    case ZT_MILP_INT_CLIQUE_CUTS: return &o->milp3280;
    case ZT_MILP_INT_PROXIMITY_SEARCH: return &o->milp3301;
    case ZT_MILP_INT_CUT_POOL: return &o->milp3031;
    case ZT_MILP_INT_SEED: return &o->milp3320;
    default: return nullptr;
    }
}

// Slots 17 and 19: double keys.
double *solverDoubleField(TspOptions *o, uint32_t key) {
    switch (key) {
    case ZT_MILP_DBL_OBJ_TOLERANCE: return &o->milp3125;
    case ZT_MILP_DBL_ABS_GAP: return &o->milp3020;
    case ZT_MILP_DBL_REL_GAP: return &o->milp3260;
    case ZT_MILP_DBL_INT_TOLERANCE: return &o->feasTol;
    case ZT_MILP_DBL_PROXIMITY_TIME: return &o->milp3290;
    default: return nullptr;
    }
}

// An id the operation does not know: reported, nothing changes.
uint32_t unknownId(const TspOptions *o) {
    report<ZT_E_INVALID>(o->env, ZT_SEV_ERROR);
    return ZT_E_INVALID;
}

template <typename T, typename Field>
uint32_t getField(TspOptions *o, uint32_t id, T *value, Field field) {
    // Without an env nothing can be reported, so a null record or env is refused silently. An
    // unknown id is reported before the output pointer is checked, so a bad id with a null value
    // still reaches the report.
    if (o == nullptr || o->env == nullptr) return ZT_E_INVALID;
    T *f = field(o, id);
    if (f == nullptr) return unknownId(o);
    if (value == nullptr) return ZT_E_INVALID;
    *value = *f;
    return ZT_OK;
}

template <typename T, typename Field>
uint32_t setField(TspOptions *o, uint32_t id, T value, Field field) {
    // Only the id is checked. A value of any size or sign is stored, and an unknown id leaves
    // every field as it was.
    if (o == nullptr) return ZT_E_INVALID;
    T *f = field(o, id);
    if (f == nullptr) return unknownId(o);
    *f = value;
    return ZT_OK;
}

// An Environment without a pool is refused; a refused allocation is
// answered in the status only.
constexpr OptionsRules kTspOptionsRules{OptionsEnvCheck::Usable, OptionsNoMemory::Quiet};

}  // namespace

TspOptions *TspOptions_Create(Environment *env, uint32_t *status) noexcept {
    // setDefaults is handed in as the initialiser of the new record, under the env and
    // out-of-memory rules above.
    return optionsCreate<TspOptions>(env, status, setDefaults, kTspOptionsRules);
}

TspOptions *TspOptions_Copy(Environment *env, const TspOptions *source, uint32_t *status) noexcept {
    return optionsCopy(env, source, status, kTspOptionsRules);
}

void TspOptions_Reset(TspOptions *options) noexcept {
    // A null record is ignored. Otherwise every field, the solver keys included, returns to its
    // default, and env is kept.
    if (options != nullptr) setDefaults(options);
}

uint32_t TspOptions_GetInt(TspOptions *options, uint32_t id, uint32_t *value) noexcept {
    // The int32 field is written through the caller's uint32 slot, so a stored -1 reads back as
    // 4294967295.
    return getField(options, id, reinterpret_cast<int32_t *>(value), intField);
}

uint32_t TspOptions_SetInt(TspOptions *options, uint32_t id, uint32_t value) noexcept {
    // This mirrors GetInt: passing 4294967295 stores -1, the default that several fields use.
    return setField(options, id, static_cast<int32_t>(value), intField);
}

uint32_t TspOptions_GetDouble(TspOptions *options, uint32_t id, double *value) noexcept {
    return getField(options, id, value, doubleField);
}

uint32_t TspOptions_SetDouble(TspOptions *options, uint32_t id, double value) noexcept {
    return setField(options, id, value, doubleField);
}

uint32_t TspOptions_GetSolverInt(TspOptions *options, uint32_t key, uint32_t *value) noexcept {
    // The -1 defaults of the solver keys read back here as 4294967295, as in GetInt.
    return getField(options, key, reinterpret_cast<int32_t *>(value), solverIntField);
}

uint32_t TspOptions_GetSolverDouble(TspOptions *options, uint32_t key, double *value) noexcept {
    return getField(options, key, value, solverDoubleField);
}

uint32_t TspOptions_SetSolverInt(TspOptions *options, uint32_t key, uint32_t value) noexcept {
    return setField(options, key, static_cast<int32_t>(value), solverIntField);
}

uint32_t TspOptions_SetSolverDouble(TspOptions *options, uint32_t key, double value) noexcept {
    return setField(options, key, value, solverDoubleField);
}

}  // namespace zt
