// The mixed-integer solver module "ztmipsv": the module object, solver
// instances with their options, model and results, and the callback
// context queries.  The branch and cut itself is GLPK's (milp_solve.cpp).
#include "host/milp_state.h"

#include <cmath>
#include <cstring>
#include <new>

namespace zthost::detail {
namespace milp {

// ---- small helpers -------------------------------------------------------

MilpObject *instanceOf(ZtMilp *milp) {
    // A handle counts only when its magic matches; null or foreign pointers give null, which the
    // operations turn into ZT_MILP_INVALID.
    auto *m = reinterpret_cast<MilpObject *>(milp);
    return m != nullptr && m->magic == kMilpMagic ? m : nullptr;
}

// Same check for callback contexts, which use their own magic value.
ContextObject *contextOf(ZtMilpCallbackCtx *ctx) {
    auto *c = reinterpret_cast<ContextObject *>(ctx);
    return c != nullptr && c->magic == kContextMagic ? c : nullptr;
}

bool isFiniteValue(double v) { return std::isfinite(v); }

// Values at or beyond ZT_MILP_INFINITY in magnitude become an infinity of the same sign, so
// loadModel stores bounds either as finite values or as true infinities.
double boundOrInfinity(double v, bool lower) {
    if (std::isinf(v) || std::fabs(v) >= ZT_MILP_INFINITY)
        return lower ? (v < 0 ? -INFINITY : INFINITY) : (v > 0 ? INFINITY : -INFINITY);
    return v;
}

// The objective starts at the worst value for the sense and the best bound at the opposite
// extreme: a minimisation begins with objective DBL_MAX and bound -DBL_MAX.
void resetResults(MilpObject *m) {
    Results fresh;
    fresh.objective = m->model.sense == ZT_MILP_MAXIMIZE ? -DBL_MAX : DBL_MAX;
    fresh.bestBound = m->model.sense == ZT_MILP_MAXIMIZE ? DBL_MAX : -DBL_MAX;
    m->results = std::move(fresh);
}

void resetSeed(MilpObject *m) {
    // Folds any seed into 1 .. 2147483646, the nonzero states of the generator in modelGetSeed:
    // seed 0 gives 1, and seed -1 becomes 2147483645 and then 2147483646.
    int64_t s = m->options.seed % 2147483646;
    if (s < 0) s += 2147483646;
    m->seedState = static_cast<uint32_t>(s + 1);  // 1 .. 2^31-2
}

// ---- row checks shared by cuts and candidate solutions --------------------

// Combines duplicate columns and drops zeros; false for bad data.
bool normaliseRow(int32_t columns, int64_t count, const int32_t *index, const double *value,
                  std::vector<int32_t> &outIndex, std::vector<double> &outValue,
                  std::vector<double> &scratch, std::vector<int32_t> &seen) {
    // Output is ordered by each column's first appearance; scratch and seen must be all zero on
    // entry and are returned all zero, including on failure.
    outIndex.clear();
    outValue.clear();
    if (count < 0) return false;
    if (count > 0 && (index == nullptr || value == nullptr)) return false;
    // The buffers grow to the column count only; they are never shrunk, so a larger buffer from an
    // earlier call is reused.
    if (static_cast<int64_t>(scratch.size()) < columns) {
        scratch.assign(static_cast<size_t>(columns), 0.0);
        seen.assign(static_cast<size_t>(columns), 0);
    }
    bool ok = true;
    // The first bad column index or non-finite value stops the scan, but columns already seen must
    // still be reset below.
    for (int64_t k = 0; k < count; ++k) {
        const int32_t j = index[k];
        const double v = value[k];
        if (j < 0 || j >= columns || !isFiniteValue(v)) {
            ok = false;
            break;
        }
        if (!seen[static_cast<size_t>(j)]) {
            seen[static_cast<size_t>(j)] = 1;
            outIndex.push_back(j);
        }
        scratch[static_cast<size_t>(j)] += v;
    }
    // Resets exactly the slots marked so far, whether or not the row was valid, which keeps the
    // all-zero invariant for the next call.
    for (int32_t j : outIndex) {
        if (ok && scratch[static_cast<size_t>(j)] != 0.0)
            outValue.push_back(scratch[static_cast<size_t>(j)]);
        else outValue.push_back(0.0);
        scratch[static_cast<size_t>(j)] = 0.0;
        seen[static_cast<size_t>(j)] = 0;
    }
    if (!ok) {
        outIndex.clear();
        outValue.clear();
        return false;
    }
    // Compacts entries whose sum cancelled: entries (3, 2.0), (1, 1.0), (3, -2.0) leave only
    // column 1 with 1.0.
    size_t w = 0;
    for (size_t k = 0; k < outIndex.size(); ++k) {
        if (outValue[k] == 0.0) continue;
        outIndex[w] = outIndex[k];
        outValue[w] = outValue[k];
        ++w;
    }
    outIndex.resize(w);
    outValue.resize(w);
    return true;
}

// Expects x to have an entry for every column index in the row, as normaliseRow guarantees for the
// column count it was given.
double rowActivity(const CutRow &row, const double *x) {
    double a = 0.0;
    for (size_t k = 0; k < row.index.size(); ++k) a += row.value[k] * x[row.index[k]];
    return a;
}

// By how much x violates the row (0 when satisfied).
double rowViolation(uint8_t sense, double rhs, double activity) {
    // With rhs 4, activity 5 violates an 'L' row by 1 and a 'G' row by 0; any sense other than 'L'
    // or 'G' is treated as an equality.
    switch (sense) {
    case 'L': return activity > rhs ? activity - rhs : 0.0;
    case 'G': return activity < rhs ? rhs - activity : 0.0;
    default: return std::fabs(activity - rhs);
    }
}

// The tolerance grows with the size of the right-hand side: rhs 99 gives 1e-4.
double rowTolerance(double rhs) { return 1e-6 * (1.0 + std::fabs(rhs)); }

// ---- the module -------------------------------------------------------------

namespace {

// ops is the first member, so the ZtModule pointer given out by loadMilpModule is the object's own
// address, which moduleOf casts back.
struct ModuleObject {
    ZtModule ops;
    uint64_t magic;
    HostState *host;
};

ModuleObject *moduleOf(ZtModule *module) {
    auto *m = reinterpret_cast<ModuleObject *>(module);
    return m != nullptr && m->magic == kModuleMagic ? m : nullptr;
}

// ---- instance operations ----------------------------------------------------

uint32_t milpDestroy(ZtMilp *milp) {
    MilpObject *m = instanceOf(milp);
    if (m == nullptr) return ZT_MILP_INVALID;
    // An instance cannot be destroyed while solve is running.
    if (m->solving) return ZT_MILP_NOT_AVAILABLE;
    m->magic = 0;
    m->context.magic = 0;
    delete m;
    return ZT_MILP_OK;
}

uint32_t milpSetIntOption(ZtMilp *milp, int32_t key, int64_t value) {
    MilpObject *m = instanceOf(milp);
    if (m == nullptr) return ZT_MILP_INVALID;
    Options &o = m->options;
    // Values outside lo .. hi are rejected and leave the option as it was.
    auto range = [&](int64_t lo, int64_t hi, int32_t &field) -> uint32_t {
        if (value < lo || value > hi) return ZT_MILP_INVALID;
        field = static_cast<int32_t>(value);
        return ZT_MILP_OK;
    };
    // Any nonzero value is stored as 1.
    auto flag = [&](int32_t &field) -> uint32_t {
        field = value != 0 ? 1 : 0;
        return ZT_MILP_OK;
    };
    switch (key) {
    case ZT_MILP_INT_PRESOLVE: return flag(o.presolve);
    case ZT_MILP_INT_TIME_MEASURE: o.timeMeasure = value != 0 ? 1 : 0; return ZT_MILP_OK;
    case ZT_MILP_INT_LOG_LEVEL: return range(0, 3, o.logLevel);
    case ZT_MILP_INT_BRANCHING: return range(0, 4, o.branching);
    case ZT_MILP_INT_SCALING: return flag(o.scaling);
    case ZT_MILP_INT_INTERRUPT_EVERY:
        if (value < 0) return ZT_MILP_INVALID;
        o.interruptEvery = value;
        return ZT_MILP_OK;
    case ZT_MILP_INT_CUT_POOL: return flag(o.cutPoolLocal);
    case ZT_MILP_INT_BACKTRACKING: return range(0, 3, o.backtracking);
    case ZT_MILP_INT_HEURISTICS: return flag(o.heuristics);
    // The node and solution limits take any value, negative ones included, without a range check.
    case ZT_MILP_INT_NODE_LIMIT: o.nodeLimit = value; return ZT_MILP_OK;
    case ZT_MILP_INT_SOLUTION_LIMIT: o.solutionLimit = value; return ZT_MILP_OK;
    case ZT_MILP_INT_PREPROCESSING: return range(0, 2, o.preprocessing);
    case ZT_MILP_INT_MIR_CUTS: return flag(o.mirCuts);
    case ZT_MILP_INT_COVER_CUTS: return flag(o.coverCuts);
    case ZT_MILP_INT_CLIQUE_CUTS: return flag(o.cliqueCuts);
    case ZT_MILP_INT_FEASIBILITY_PUMP: return flag(o.feasibilityPump);
    case ZT_MILP_INT_PROXIMITY_SEARCH: return flag(o.proximitySearch);
    case ZT_MILP_INT_SEED:
        // Setting the seed restarts the generator, so the sequence from modelGetSeed repeats for
        // an equal seed.
        o.seed = value;
        resetSeed(m);
        return ZT_MILP_OK;
    case ZT_MILP_INT_GOMORY_CUTS: return flag(o.gomoryCuts);
    default: return ZT_MILP_UNKNOWN_KEY;
    }
}

// Null for keys without a double option, shared by the setter and the getter so both accept the
// same keys.
double *doubleOption(Options &o, int32_t key) {
    switch (key) {
    case ZT_MILP_DBL_TIME_LIMIT: return &o.timeLimit;
    case ZT_MILP_DBL_ABS_GAP: return &o.absGap;
    case ZT_MILP_DBL_OBJ_TOLERANCE: return &o.objTolerance;
    case ZT_MILP_DBL_INT_TOLERANCE: return &o.intTolerance;
    case ZT_MILP_DBL_REL_GAP: return &o.relGap;
    case ZT_MILP_DBL_PROXIMITY_TIME: return &o.proximitySeconds;
    default: return nullptr;
    }
}

uint32_t milpSetDoubleOption(ZtMilp *milp, int32_t key, double value) {
    MilpObject *m = instanceOf(milp);
    if (m == nullptr) return ZT_MILP_INVALID;
    double *field = doubleOption(m->options, key);
    if (field == nullptr) return ZT_MILP_UNKNOWN_KEY;
    // NaN and negative values are refused for every double option.
    if (std::isnan(value) || value < 0) return ZT_MILP_INVALID;
    // The integrality tolerance must stay below one half to mean anything.
    if (key == ZT_MILP_DBL_INT_TOLERANCE && !(value < 0.5)) return ZT_MILP_INVALID;
    *field = value;
    return ZT_MILP_OK;
}

uint32_t milpGetDoubleOption(ZtMilp *milp, int32_t key, double *value) {
    MilpObject *m = instanceOf(milp);
    if (m == nullptr || value == nullptr) return ZT_MILP_INVALID;
    double *field = doubleOption(m->options, key);
    if (field == nullptr) return ZT_MILP_UNKNOWN_KEY;
    *value = *field;
    return ZT_MILP_OK;
}

// Only the objective constant is settable, it must be finite, and it cannot change during a solve.
uint32_t milpSetDoubleAttribute(ZtMilp *milp, int32_t key, double value) {
    MilpObject *m = instanceOf(milp);
    if (m == nullptr) return ZT_MILP_INVALID;
    if (key != ZT_MILP_ATTR_OBJ_CONSTANT) return ZT_MILP_UNKNOWN_KEY;
    if (!isFiniteValue(value)) return ZT_MILP_INVALID;
    if (m->solving) return ZT_MILP_NOT_AVAILABLE;
    m->objConstant = value;
    return ZT_MILP_OK;
}

// Unlike the model setters, this and the interrupt function setter do not check whether a solve is
// running.
uint32_t milpSetPointerOption(ZtMilp *milp, int32_t key, void *value) {
    MilpObject *m = instanceOf(milp);
    if (m == nullptr) return ZT_MILP_INVALID;
    if (key != ZT_MILP_PTR_INTERRUPT_ARG) return ZT_MILP_UNKNOWN_KEY;
    m->interruptArgument = value;
    return ZT_MILP_OK;
}

uint32_t milpSetFunctionOption(ZtMilp *milp, int32_t key, ZtInterruptCheck function) {
    MilpObject *m = instanceOf(milp);
    if (m == nullptr) return ZT_MILP_INVALID;
    if (key != ZT_MILP_FN_INTERRUPT) return ZT_MILP_UNKNOWN_KEY;
    m->interruptFunction = function;
    return ZT_MILP_OK;
}

uint32_t milpSolve(ZtMilp *milp) {
    MilpObject *m = instanceOf(milp);
    if (m == nullptr) return ZT_MILP_INVALID;
    try {
        // If solve runs out of memory, solving is cleared so the instance can again be reloaded or
        // destroyed, and the status records the failure.
        return solve(m);
    } catch (const std::bad_alloc &) {
        m->solving = false;
        m->results.status = ZT_MILP_STATUS_NO_MEMORY;
        return ZT_MILP_STOPPED;
    }
}

uint32_t milpGetIntAttribute(ZtMilp *milp, int32_t key, int32_t *value) {
    MilpObject *m = instanceOf(milp);
    if (m == nullptr || value == nullptr) return ZT_MILP_INVALID;
    const Results &r = m->results;
    switch (key) {
    case ZT_MILP_ATTR_STATUS: *value = r.status; return ZT_MILP_OK;
    case ZT_MILP_ATTR_CUT_COUNT: *value = r.cutCount; return ZT_MILP_OK;
    case ZT_MILP_ATTR_SOLUTION_COUNT: *value = r.solutionCount; return ZT_MILP_OK;
    case ZT_MILP_ATTR_NODE_COUNT: *value = r.nodeCount; return ZT_MILP_OK;
    // The row count includes the rows held in extraRows on top of the loaded rows.
    case ZT_MILP_ATTR_ROW_COUNT:
        *value = m->model.rows + static_cast<int32_t>(m->model.extraRows.size());
        return ZT_MILP_OK;
    case ZT_MILP_ATTR_COLUMN_COUNT: *value = m->model.columns; return ZT_MILP_OK;
    default: return ZT_MILP_UNKNOWN_KEY;
    }
}

uint32_t milpGetDoubleAttribute(ZtMilp *milp, int32_t key, double *value) {
    MilpObject *m = instanceOf(milp);
    if (m == nullptr || value == nullptr) return ZT_MILP_INVALID;
    const Results &r = m->results;
    switch (key) {
    case ZT_MILP_ATTR_OBJ_CONSTANT: *value = m->objConstant; return ZT_MILP_OK;
    case ZT_MILP_ATTR_OBJECTIVE: *value = r.objective; return ZT_MILP_OK;
    case ZT_MILP_ATTR_ROOT_LP: *value = r.rootLp; return ZT_MILP_OK;
    case ZT_MILP_ATTR_SECONDS: *value = r.seconds; return ZT_MILP_OK;
    case ZT_MILP_ATTR_ROOT_BOUND: *value = r.rootBound; return ZT_MILP_OK;
    case ZT_MILP_ATTR_SOLUTION_SECONDS: *value = r.solutionSeconds; return ZT_MILP_OK;
    case ZT_MILP_ATTR_BEST_BOUND: *value = r.bestBound; return ZT_MILP_OK;
    case ZT_MILP_ATTR_ABS_GAP: *value = r.absGap; return ZT_MILP_OK;
    case ZT_MILP_ATTR_REL_GAP: *value = r.relGap; return ZT_MILP_OK;
    default: return ZT_MILP_UNKNOWN_KEY;
    }
}

uint32_t milpGetDoubleArray(ZtMilp *milp, int32_t key, int64_t count, double *buffer,
                            int64_t first) {
    MilpObject *m = instanceOf(milp);
    if (m == nullptr) return ZT_MILP_INVALID;
    if (key != ZT_MILP_ARRAY_SOLUTION) return ZT_MILP_UNKNOWN_KEY;
    if (!m->results.hasSolution) return ZT_MILP_NOT_AVAILABLE;
    const int64_t n = static_cast<int64_t>(m->results.x.size());
    // Written as count > n - first so that first + count cannot overflow: with ten values, first 8
    // and count 2 pass, count 3 fails, and first 10 with count 0 copies nothing.
    if (count < 0 || first < 0 || first > n || count > n - first) return ZT_MILP_INVALID;
    if (count > 0 && buffer == nullptr) return ZT_MILP_INVALID;
    if (count > 0)
        std::memcpy(buffer, m->results.x.data() + first,
                    static_cast<size_t>(count) * sizeof(double));
    return ZT_MILP_OK;
}

// ---- model operations on the instance ----------------------------------------

uint32_t modelSetJournal(ZtMilp *milp, ZtJournal *journal) {
    // Stores the handle as given; null is accepted.
    MilpObject *m = instanceOf(milp);
    if (m == nullptr) return ZT_MILP_INVALID;
    m->journal = journal;
    return ZT_MILP_OK;
}

// Everything is validated and built into a local model, which replaces the instance's model only
// at the end, so any failing call leaves the previous model, start and results in place.
uint32_t loadModel(MilpObject *m, int64_t columns, int64_t rows, int64_t nonzeros, int64_t sense,
                   const double *objective, const uint8_t *types, const double *lower,
                   const double *upper, const uint8_t *senses, const double *rhs,
                   const double *ranges, const int32_t *starts, const int32_t *counts,
                   const int32_t *rowIndices, const double *values, int64_t rowReserve,
                   int64_t flags) {
    // GLPK's own limits on rows, columns and coefficients.
    if (columns < 0 || rows < 0 || nonzeros < 0 || columns > 100000000 || rows > 100000000 ||
        nonzeros > 500000000)
        return ZT_MILP_INVALID;
    if (sense != ZT_MILP_MINIMIZE && sense != ZT_MILP_MAXIMIZE) return ZT_MILP_INVALID;
    // Only a flags value of 0 is accepted.
    if (rowReserve < 0 || flags != 0) return ZT_MILP_INVALID;
    if (rows > 0 && (senses == nullptr || rhs == nullptr)) return ZT_MILP_INVALID;
    if (columns > 0 && nonzeros > 0 &&
        (starts == nullptr || rowIndices == nullptr || values == nullptr))
        return ZT_MILP_INVALID;
    const int32_t n = static_cast<int32_t>(columns);
    const int32_t mRows = static_cast<int32_t>(rows);

    // Columns default to objective 0, type 'C' and bounds 0 .. infinity for any array passed as
    // null.
    Model model;
    model.columns = n;
    model.rows = mRows;
    model.sense = static_cast<int32_t>(sense);
    model.objective.assign(static_cast<size_t>(n), 0.0);
    model.types.assign(static_cast<size_t>(n), 'C');
    model.lower.assign(static_cast<size_t>(n), 0.0);
    model.upper.assign(static_cast<size_t>(n), INFINITY);
    for (size_t j = 0; j < model.columnCount(); ++j) {
        const double c = objective != nullptr ? objective[j] : 0.0;
        if (!isFiniteValue(c)) return ZT_MILP_INVALID;
        model.objective[j] = c;
        const uint8_t t = types != nullptr ? types[j] : 'C';
        if (t != 'C' && t != 'I' && t != 'B') return ZT_MILP_INVALID;
        model.types[j] = t;
        double lb = lower != nullptr ? lower[j] : 0.0;
        double ub = upper != nullptr ? upper[j] : INFINITY;
        if (std::isnan(lb) || std::isnan(ub)) return ZT_MILP_INVALID;
        lb = boundOrInfinity(lb, true);
        ub = boundOrInfinity(ub, false);
        // A lower bound of +infinity or an upper bound of -infinity is rejected outright.
        if (lb == INFINITY || ub == -INFINITY) return ZT_MILP_INVALID;
        // A binary column is clipped to 0 .. 1 before its bounds are rounded to integers.
        if (t == 'B') {
            lb = std::max(lb, 0.0);
            ub = std::min(ub, 1.0);
        }
        if (t != 'C') {
            // integral bounds, allowing for values a rounding step off
            if (isFiniteValue(lb)) lb = std::ceil(lb - 1e-9);
            if (isFiniteValue(ub)) ub = std::floor(ub + 1e-9);
        }
        // Crossed bounds mark the model as contradictory instead of failing the load: an integer
        // column with bounds 0.4 .. 0.6 rounds to 1 .. 0.
        if (lb > ub) model.contradictory = true;
        model.lower[j] = lb;
        model.upper[j] = ub;
    }
    model.senses.assign(static_cast<size_t>(mRows), 'L');
    model.rhs.assign(static_cast<size_t>(mRows), 0.0);
    model.ranges.assign(static_cast<size_t>(mRows), 0.0);
    for (size_t i = 0; i < model.rowCount(); ++i) {
        const uint8_t s = senses[i];
        if (s != 'L' && s != 'G' && s != 'E' && s != 'R') return ZT_MILP_INVALID;
        const double b = rhs[i];
        if (std::isnan(b)) return ZT_MILP_INVALID;
        // Range widths are read only for 'R' rows; other senses store 0.
        const double r = (s == 'R' && ranges != nullptr) ? ranges[i] : 0.0;
        if (!isFiniteValue(r)) return ZT_MILP_INVALID;
        // Equality and ranged rows need a finite right-hand side, while 'L' and 'G' rows may use
        // infinite ones.
        if ((s == 'E' || s == 'R') && !(std::fabs(b) < ZT_MILP_INFINITY)) return ZT_MILP_INVALID;
        // a row no point can meet makes the model infeasible, not bad
        if ((s == 'L' && b <= -ZT_MILP_INFINITY) || (s == 'G' && b >= ZT_MILP_INFINITY))
            model.contradictory = true;
        model.senses[i] = s;
        model.rhs[i] = b;
        model.ranges[i] = r;
    }
    // columns, duplicates summed, zeros dropped
    model.columnStart.assign(static_cast<size_t>(n) + 1, 0);
    std::vector<double> scratch(static_cast<size_t>(mRows), 0.0);
    // mark holds the last column that touched each row, so scratch is cleared lazily per row
    // rather than for every column.
    std::vector<int32_t> mark(static_cast<size_t>(mRows), -1);
    std::vector<int32_t> touched;
    for (int32_t j = 0; j < n; ++j) {
        int64_t begin = 0, len = 0;
        if (nonzeros > 0) {
            begin = starts[j];
            // Without counts, each column's length is taken from the next start, so starts then
            // needs columns + 1 entries.
            len = counts != nullptr ? counts[j] : static_cast<int64_t>(starts[j + 1]) - starts[j];
        } else if (counts != nullptr && counts[j] != 0) {
            return ZT_MILP_INVALID;
        }
        // Each column's slice must lie within the nonzeros; overlapping slices are not checked.
        if (begin < 0 || len < 0 || begin + len > nonzeros) return ZT_MILP_INVALID;
        touched.clear();
        for (int64_t k = begin; k < begin + len; ++k) {
            const int32_t i = rowIndices[k];
            const double v = values[k];
            if (i < 0 || i >= mRows || !isFiniteValue(v)) return ZT_MILP_INVALID;
            if (mark[static_cast<size_t>(i)] != j) {
                mark[static_cast<size_t>(i)] = j;
                scratch[static_cast<size_t>(i)] = 0.0;
                touched.push_back(i);
            }
            scratch[static_cast<size_t>(i)] += v;
        }
        // touched keeps first-appearance order; entries (row 2, 1.5), (row 0, 3), (row 2, -1.5)
        // give only row 0 with 3.
        for (int32_t i : touched) {
            if (scratch[static_cast<size_t>(i)] == 0.0) continue;
            model.rowIndex.push_back(i);
            model.value.push_back(scratch[static_cast<size_t>(i)]);
        }
        // columnStart[j + 1] is the running count of kept coefficients, so column j spans
        // columnStart[j] up to columnStart[j + 1].
        model.columnStart[static_cast<size_t>(j) + 1] = static_cast<int64_t>(model.rowIndex.size());
    }
    model.rowReserve = rowReserve;
    buildRowMajor(model);

    // When the host's failCreate check fires for this load, the call reports ZT_MILP_NO_MEMORY
    // after all validation and the instance is not changed.
    if (m->host != nullptr &&
        m->host->failCreate(m->host->milpLoadFault, m->host->faults.failMilpLoadAt))
        return ZT_MILP_NO_MEMORY;
    m->model = std::move(model);
    m->loaded = true;
    // A mip start belongs to the replaced model, so it is dropped along with the old results.
    m->mipStart.clear();
    m->hasMipStart = false;
    resetResults(m);
    return ZT_MILP_OK;
}

uint32_t modelLoadProblem(ZtMilp *milp, int64_t columns, int64_t rows, int64_t nonzeros,
                          int64_t sense, const double *objective, const uint8_t *types,
                          const double *lower, const double *upper, const uint8_t *senses,
                          const double *rhs, const double *ranges, const int32_t *starts,
                          const int32_t *counts, const int32_t *rowIndices, const double *values,
                          const char *const *, const char *const *, int64_t rowReserve,
                          int64_t flags) {
    // The two name arrays are ignored; memory failure while building is reported as
    // ZT_MILP_NO_MEMORY with the old model kept.
    MilpObject *m = instanceOf(milp);
    if (m == nullptr) return ZT_MILP_INVALID;
    if (m->solving) return ZT_MILP_NOT_AVAILABLE;
    try {
        return loadModel(m, columns, rows, nonzeros, sense, objective, types, lower, upper, senses,
                         rhs, ranges, starts, counts, rowIndices, values, rowReserve, flags);
    } catch (const std::bad_alloc &) {
        return ZT_MILP_NO_MEMORY;
    }
}

uint32_t modelSetMipStart(ZtMilp *milp, int64_t columns, const double *values) {
    MilpObject *m = instanceOf(milp);
    if (m == nullptr) return ZT_MILP_INVALID;
    if (!m->loaded || m->solving) return ZT_MILP_NOT_AVAILABLE;
    // The start must have exactly one value per column of the loaded model; hasMipStart is set
    // only after the copy succeeds.
    if (columns != m->model.columns || (columns > 0 && values == nullptr)) return ZT_MILP_INVALID;
    try {
        m->mipStart.assign(values, values + columns);
    } catch (const std::bad_alloc &) {
        return ZT_MILP_NO_MEMORY;
    }
    m->hasMipStart = true;
    return ZT_MILP_OK;
}

uint32_t modelSetFeasibilityCallback(ZtMilp *milp, ZtMilpFeasibilityCallback callback, void *user) {
    // The callback and user pointer are stored as given; null is accepted and the pair cannot
    // change during a solve.
    MilpObject *m = instanceOf(milp);
    if (m == nullptr) return ZT_MILP_INVALID;
    if (m->solving) return ZT_MILP_NOT_AVAILABLE;
    m->feasibility = callback;
    m->feasibilityUser = user;
    return ZT_MILP_OK;
}

uint32_t modelSetCutCallback(ZtMilp *milp, ZtMilpCutCallback callback, void *user) {
    MilpObject *m = instanceOf(milp);
    if (m == nullptr) return ZT_MILP_INVALID;
    if (m->solving) return ZT_MILP_NOT_AVAILABLE;
    m->cut = callback;
    m->cutUser = user;
    return ZT_MILP_OK;
}

uint32_t modelSetHeuristicCallback(ZtMilp *milp, ZtMilpHeuristicCallback callback, void *user) {
    MilpObject *m = instanceOf(milp);
    if (m == nullptr) return ZT_MILP_INVALID;
    if (m->solving) return ZT_MILP_NOT_AVAILABLE;
    m->heuristic = callback;
    m->heuristicUser = user;
    return ZT_MILP_OK;
}

// ---- context queries -----------------------------------------------------------

// The instance behind a context, or null when the context is not inside one
// of its callbacks.
MilpObject *liveContext(ZtMilpCallbackCtx *ctx) {
    // The context is live only while its owner is solving and the active solve state is inside a
    // callback; outside that window every query is refused.
    ContextObject *c = contextOf(ctx);
    if (c == nullptr || c->owner == nullptr || !c->owner->solving || c->owner->active == nullptr ||
        !c->owner->active->inCallback)
        return nullptr;
    return c->owner;
}

uint32_t ctxGetRowCount(ZtMilpCallbackCtx *ctx, int32_t *rows) {
    MilpObject *m = liveContext(ctx);
    // The output pointer is checked before liveness, so a null output gives ZT_MILP_INVALID even
    // outside a callback.
    if (rows == nullptr) return ZT_MILP_INVALID;
    if (m == nullptr) return ZT_MILP_NOT_AVAILABLE;
    *rows = currentRowCount(m);
    return ZT_MILP_OK;
}

uint32_t ctxGetColumnCount(ZtMilpCallbackCtx *ctx, int32_t *columns) {
    MilpObject *m = liveContext(ctx);
    if (columns == nullptr) return ZT_MILP_INVALID;
    if (m == nullptr) return ZT_MILP_NOT_AVAILABLE;
    *columns = m->model.columns;
    return ZT_MILP_OK;
}

uint32_t ctxGetNonzeroCount(ZtMilpCallbackCtx *ctx, int32_t *nonzeros) {
    MilpObject *m = liveContext(ctx);
    if (nonzeros == nullptr) return ZT_MILP_INVALID;
    if (m == nullptr) return ZT_MILP_NOT_AVAILABLE;
    *nonzeros = currentNonzeroCount(m);
    return ZT_MILP_OK;
}

// Returned pointers point into the instance's own arrays rather than into copies.
uint32_t ctxGetObjective(ZtMilpCallbackCtx *ctx, const double **coefficients) {
    MilpObject *m = liveContext(ctx);
    if (coefficients == nullptr) return ZT_MILP_INVALID;
    if (m == nullptr) return ZT_MILP_NOT_AVAILABLE;
    *coefficients = m->model.objective.data();
    return ZT_MILP_OK;
}

uint32_t ctxGetLpSolution(ZtMilpCallbackCtx *ctx, const double **x) {
    MilpObject *m = liveContext(ctx);
    if (x == nullptr) return ZT_MILP_INVALID;
    if (m == nullptr) return ZT_MILP_NOT_AVAILABLE;
    // The LP point can be missing inside a callback, reported as ZT_MILP_NOT_AVAILABLE.
    if (!m->active->lpValid) return ZT_MILP_NOT_AVAILABLE;
    *x = m->active->lpX.data();
    return ZT_MILP_OK;
}

uint32_t ctxGetIncumbent(ZtMilpCallbackCtx *ctx, const double **x) {
    MilpObject *m = liveContext(ctx);
    if (x == nullptr) return ZT_MILP_INVALID;
    if (m == nullptr) return ZT_MILP_NOT_AVAILABLE;
    *x = m->results.hasSolution ? m->results.x.data() : nullptr;
    return ZT_MILP_OK;
}

uint32_t ctxGetColumnBounds(ZtMilpCallbackCtx *ctx, const double **out, bool lower) {
    MilpObject *m = liveContext(ctx);
    if (out == nullptr) return ZT_MILP_INVALID;
    if (m == nullptr) return ZT_MILP_NOT_AVAILABLE;
    // The active bounds are refreshed by refreshBounds before their arrays are exposed.
    refreshBounds(m);
    *out = lower ? m->active->lower.data() : m->active->upper.data();
    return ZT_MILP_OK;
}

uint32_t ctxGetColumnLower(ZtMilpCallbackCtx *ctx, const double **lower) {
    return ctxGetColumnBounds(ctx, lower, true);
}

uint32_t ctxGetColumnUpper(ZtMilpCallbackCtx *ctx, const double **upper) {
    return ctxGetColumnBounds(ctx, upper, false);
}

uint32_t ctxHasIncumbent(ZtMilpCallbackCtx *ctx, int32_t *has) {
    MilpObject *m = liveContext(ctx);
    if (has == nullptr) return ZT_MILP_INVALID;
    if (m == nullptr) return ZT_MILP_NOT_AVAILABLE;
    *has = m->results.hasSolution ? 1 : 0;
    return ZT_MILP_OK;
}

uint32_t ctxGetIncumbentValue(ZtMilpCallbackCtx *ctx, double *value) {
    MilpObject *m = liveContext(ctx);
    if (value == nullptr) return ZT_MILP_INVALID;
    // Without an incumbent this is whatever results.objective holds, which resetResults sets to
    // the worst value for the sense.
    if (m == nullptr) return ZT_MILP_NOT_AVAILABLE;
    *value = m->results.objective;
    return ZT_MILP_OK;
}

uint32_t ctxGetProgressCount(ZtMilpCallbackCtx *ctx, int32_t *count) {
    MilpObject *m = liveContext(ctx);
    if (count == nullptr) return ZT_MILP_INVALID;
    if (m == nullptr) return ZT_MILP_NOT_AVAILABLE;
    *count = m->active->nodesBeforeCurrent;
    return ZT_MILP_OK;
}

uint32_t ctxSetAbortCallback(ZtMilpCallbackCtx *ctx, const int32_t *mode,
                             ZtMilpAbortFunction function) {
    MilpObject *m = liveContext(ctx);
    // A handle that is not a context gives ZT_MILP_INVALID; a real context outside a callback
    // gives ZT_MILP_NOT_AVAILABLE.
    if (m == nullptr) return contextOf(ctx) == nullptr ? ZT_MILP_INVALID : ZT_MILP_NOT_AVAILABLE;
    // Only mode 0 is accepted, and it must be passed through a non-null pointer.
    if (mode == nullptr || *mode != 0) return ZT_MILP_INVALID;
    m->active->abortFunction = function;
    return ZT_MILP_OK;
}

// ---- the remaining instance operations of the model table ------------------------

uint32_t modelGetSeed(ZtMilp *milp, int32_t *seed) {
    MilpObject *m = instanceOf(milp);
    if (m == nullptr || seed == nullptr) return ZT_MILP_INVALID;
    // Park-Miller minimal standard generator
    m->seedState =
        static_cast<uint32_t>((static_cast<uint64_t>(m->seedState) * 48271u) % 2147483647u);
    if (m->seedState == 0) m->seedState = 1;
    *seed = static_cast<int32_t>(m->seedState);
    return ZT_MILP_OK;
}

uint32_t modelAddCut(ZtMilp *milp, uint8_t sense, double rhs, int64_t count, const int32_t *columns,
                     const double *values, int32_t flags, const void *reserved,
                     int32_t *cutStatus) {
    MilpObject *m = instanceOf(milp);
    // Once the handles are valid the call itself always succeeds; the outcome of the cut,
    // including running out of memory, is reported through cutStatus.
    if (m == nullptr || cutStatus == nullptr) return ZT_MILP_INVALID;
    try {
        *cutStatus = addCut(m, sense, rhs, count, columns, values, flags, reserved);
    } catch (const std::bad_alloc &) {
        *cutStatus = ZT_MILP_CUT_NO_MEMORY;
    }
    return ZT_MILP_OK;
}

// Positional initialisation: the order must follow the fields of ZtMilpOps.
const ZtMilpOps kMilpOps = {milpDestroy,
                            milpSetIntOption,
                            milpSetDoubleOption,
                            milpGetDoubleOption,
                            milpSetDoubleAttribute,
                            milpSetPointerOption,
                            milpSetFunctionOption,
                            milpSolve,
                            milpGetIntAttribute,
                            milpGetDoubleAttribute,
                            milpGetDoubleArray};

// One table serves both the instance heads and the callback contexts, so instance operations and
// context queries share it; its order must follow the fields of ZtMilpModel.
const ZtMilpModel kModelOps = {
    modelSetJournal,     modelLoadProblem,          modelSetMipStart, modelSetFeasibilityCallback,
    modelSetCutCallback, modelSetHeuristicCallback, ctxGetRowCount,   ctxGetColumnCount,
    ctxGetNonzeroCount,  ctxGetObjective,           ctxGetLpSolution, ctxGetIncumbent,
    ctxGetColumnLower,   ctxGetColumnUpper,         ctxHasIncumbent,  ctxGetIncumbentValue,
    ctxGetProgressCount, ctxSetAbortCallback,       modelGetSeed,     modelAddCut};

// ---- module operations --------------------------------------------------------------

uint32_t moduleRelease(ZtModule *module) {
    // Module release does not check for instances still in use.
    ModuleObject *m = moduleOf(module);
    if (m == nullptr) return ZT_MILP_INVALID;
    m->magic = 0;
    delete m;
    return ZT_MILP_OK;
}

// The name argument is ignored; status is optional and, when given, receives the same code the
// outcome implies.
void *moduleCreateInstance(ZtModule *module, int32_t *status, const char *, int32_t first,
                           int32_t second, int64_t third, int64_t fourth) {
    ModuleObject *mod = moduleOf(module);
    auto answer = [&](uint32_t s) {
        if (status != nullptr) *status = static_cast<int32_t>(s);
    };
    // Only the expected interface version and the mixed-integer kind are accepted, with both
    // trailing arguments zero.
    if (mod == nullptr || first != ZT_MILP_INTERFACE_VERSION ||
        second != ZT_MILP_KIND_MIXED_INTEGER || third != 0 || fourth != 0) {
        answer(ZT_MILP_INVALID);
        return nullptr;
    }
    // The host's failCreate check can refuse creation before any memory is allocated.
    if (mod->host->failCreate(mod->host->milpCreateFault, mod->host->faults.failMilpCreateAt)) {
        answer(ZT_MILP_NO_MEMORY);
        return nullptr;
    }
    auto *m = new (std::nothrow) MilpObject();
    if (m == nullptr) {
        answer(ZT_MILP_NO_MEMORY);
        return nullptr;
    }
    // The instance and its embedded context both point at the shared model table, and the context
    // points back at its owner so liveContext can find the solve state.
    m->head.ops = &kMilpOps;
    m->head.model = &kModelOps;
    m->magic = kMilpMagic;
    m->host = mod->host;
    m->context.head.model = &kModelOps;
    m->context.magic = kContextMagic;
    m->context.owner = m;
    resetSeed(m);
    resetResults(m);
    answer(ZT_MILP_OK);
    // The handle is the address of head, which instanceOf casts straight back to the whole object.
    return &m->head;
}

// Teams are not offered; this always returns null.
ZtTeam *moduleCreateTeam(ZtModule *, const void *, int64_t, int64_t) { return nullptr; }

}  // namespace

// Transposes the column-major coefficients into row-major arrays by counting sort, so each row
// lists its columns in ascending order.
void buildRowMajor(Model &model) {
    const size_t rows = static_cast<size_t>(model.rows);
    model.rowStart.assign(rows + 1, 0);
    // Counts are stored one slot ahead: rows [1, 0, 1] give counts [0, 1, 2], and the prefix sums
    // turn them into starts [0, 1, 3].
    for (int32_t i : model.rowIndex) ++model.rowStart[static_cast<size_t>(i) + 1];
    for (size_t i = 0; i < rows; ++i) model.rowStart[i + 1] += model.rowStart[i];
    model.rowColumn.assign(model.rowIndex.size(), 0);
    model.rowValue.assign(model.rowIndex.size(), 0.0);
    // fill holds each row's next free slot, starting at rowStart[i] and advancing as coefficients
    // are placed.
    std::vector<int64_t> fill(model.rowStart.begin(), model.rowStart.end() - 1);
    for (int32_t j = 0; j < model.columns; ++j) {
        for (int64_t k = model.columnStart[static_cast<size_t>(j)];
             k < model.columnStart[static_cast<size_t>(j) + 1]; ++k) {
            const size_t i = static_cast<size_t>(model.rowIndex[static_cast<size_t>(k)]);
            const size_t at = static_cast<size_t>(fill[i]++);
            model.rowColumn[at] = j;
            model.rowValue[at] = model.value[static_cast<size_t>(k)];
        }
    }
}

}  // namespace milp

void *loadMilpModule(HostState *host) {
    // Returns null if the module object cannot be allocated; otherwise the handle is the address
    // of its ops table, with the module tied to the given host.
    auto *m = new (std::nothrow) milp::ModuleObject();
    if (m == nullptr) return nullptr;
    m->ops.Release = milp::moduleRelease;
    m->ops.CreateInstance = milp::moduleCreateInstance;
    m->ops.CreateTeam = milp::moduleCreateTeam;
    m->magic = milp::kModuleMagic;
    m->host = host;
    return &m->ops;
}

}  // namespace zthost::detail
