// Eigenvector centrality: options, results, the two solve entries and the
// kind's row.  The graph entry turns an undirected graph into its weighted
// adjacency matrix (both triangles, one row per node); the matrix entry
// takes the caller's compressed rows as they are.  Both check their input
// with a message per refusal and hand the matrix to GraphEigen_Solve, which
// runs the eigen solver and turns its code into the status word.
#include "eigen/centrality.h"

#include <cstring>

#include "base/report.h"
#include "base/trace.h"
#include "eigen/eig_solver.h"
#include "frame/kind_table.h"
#include "frame/options_object.h"
#include "frame/run_timer.h"
#include "graph/graph.h"
#include "graph/graph_mem.h"
#include "graph/sparse_matrix.h"

namespace zt {

using ztg::allocArray;
using ztg::poolFree;
using ztg::setStatus;

namespace {
// Bound on the magnitude of graph weights and matrix values; anything beyond it gives the
// TOO_LARGE status, and the same number appears in the refusal message.
constexpr double kValueLimit = 1e20;

// Shared by create and reset: log level 1, a work limit of 10000, one eigenpair and the largest
// eigenvalues.
void setDefaults(CentralityOptions *o) {
    o->logLevel = 1;
    o->workLimit = 10000;
    o->count = 1;
    o->smallest = 0;
}

// Adds the timer's readings since its last start to the result's times.
void addTimes(CentralityResult *r) {
    // Without a timer the times stay at their starting zero.
    if (r->timer == nullptr) return;
    r->cpuSeconds += RunTimer_CpuSeconds(r->timer);
    r->realSeconds += RunTimer_RealSeconds(r->timer);
}

// Steps shared by both entries: the start message, the result with its
// timer and arrays.  Null (with the status) when the result itself is
// refused; otherwise *status tells whether the set-up completed.
CentralityResult *makeResult(CentralityOptions *o, int32_t n, uint32_t *status) {
    Environment *env = o->env;
    *status = ZT_OK;
    // The start message is written only when the log level includes summaries.
    if (logWrites(o->logLevel, kLogSummary)) report<0x82fff284u>(env, ZT_SEV_NOTE);
    auto *r = static_cast<CentralityResult *>(ztg::poolAlloc(env, sizeof(CentralityResult), true));
    if (r == nullptr) {
        *status = ZT_E_NOMEM;
        return nullptr;
    }
    r->env = env;
    r->cpuSeconds = 0.0;
    r->realSeconds = 0.0;
    // NOT_SOLVED stands until an input check or the solve sets another status.
    r->status = ZT_STATUS_NOT_SOLVED;
    r->n = n;
    r->k = o->count;
    r->options = o;
    // A timer is made only when the environment has one; a failed creation that leaves the status
    // at OK is still counted as a memory failure.
    if (env->timer != nullptr) {
        r->timer = RunTimer_Create(env, status);
        if (r->timer != nullptr) RunTimer_Start(r->timer);
        else if (*status == ZT_OK) *status = ZT_E_NOMEM;
    }
    // A count below 1 gets empty arrays, which the solver refuses later; a
    // count above the order gets none: it is refused before the solve, and
    // nothing may be sized from it first (n k doubles fit 64 bits for k <= n).
    if (*status == ZT_OK && r->k <= n) {
        // Negative counts and orders clamp to zero, so with k = 3 and n = 5 there are 3 residuals,
        // 3 eigenvalues and 15 eigenvector entries.
        const uint64_t k = r->k > 0 ? static_cast<uint64_t>(r->k) : 0;
        const uint64_t nn = n > 0 ? static_cast<uint64_t>(n) : 0;
        r->residuals = allocArray<double>(env, k, true);
        r->eigenvalues = allocArray<double>(env, k, true);
        r->eigenvectors = ztg::allocLargeArray<double>(env, nn * k, false);
        // A failed allocation still returns the result with a NOMEM status, so the caller gets an
        // object it can destroy.
        if (r->residuals == nullptr || r->eigenvalues == nullptr || r->eigenvectors == nullptr)
            *status = ZT_E_NOMEM;
    }
    // Set-up time counts toward the result's times.
    addTimes(r);
    return r;
}

// The summary that ends a run with a timer: times, message, dash lines.
void closeRun(CentralityResult *r) {
    // Runs without a timer end without times or summary lines.
    if (r->timer == nullptr) return;
    addTimes(r);
    const CentralityOptions *o = r->options;
    const Environment *env = r->env;
    if (logWrites(o->logLevel, kLogSummary)) {
        report<0x82fff287u>(env, ZT_SEV_NOTE, r->realSeconds, r->cpuSeconds);
        reportSummaryEnd(env, o->logLevel);
    }
}

// Solver code -> call status.
uint32_t callStatus(int32_t code) {
    // A solve stopped by the work limit is still a successful call; only the result status records
    // the limit.
    if (code == kEigOk || code == kEigWorkLimit) return ZT_OK;
    return code == kEigNoMemory ? ZT_E_NOMEM : ZT_E_INVALID;
}

// The caller's arrays must describe rows that the checks and the solver
// read alike: row i holds entries rowStarts[i] to rowStarts[i+1]-1, and its
// length says the same.
bool rowsConsistent(int32_t rows, const int32_t *rowStarts, const int32_t *rowLengths,
                    const int32_t *colIndices, const double *values) {
    // A negative row count is refused, while zero rows are consistent whatever the arrays hold.
    if (rows < 0) return false;
    if (rows == 0) return true;
    // rowStarts must have rows + 1 entries, beginning at zero or above.
    if (rowStarts == nullptr || rowLengths == nullptr || rowStarts[0] < 0) return false;
    for (int32_t i = 0; i < rows; ++i) {
        // The sum is taken in 64 bits so that it cannot overflow. For example, starts {0, 2, 5}
        // with lengths {2, 3} pass, but a length of 4 for row 1 fails.
        if (rowLengths[i] < 0 ||
            static_cast<int64_t>(rowStarts[i]) + rowLengths[i] != rowStarts[i + 1])
            return false;
    }
    // When every row is empty (the last start equals the first), null column and value arrays are
    // accepted.
    return rowStarts[rows] == rowStarts[0] || (colIndices != nullptr && values != nullptr);
}

}  // namespace

// ---- options ------------------------------------------------------------------------------

// An Environment without a pool is refused; a refused allocation is
// answered in the status only.
constexpr OptionsRules kCentralityOptionsRules{OptionsEnvCheck::Usable, OptionsNoMemory::Quiet};

// The shared helper applies the rules above and fills in the defaults.
CentralityOptions *CentralityOptions_Create(Environment *env, uint32_t *status) noexcept {
    return optionsCreate<CentralityOptions>(env, status, setDefaults, kCentralityOptionsRules);
}

void CentralityOptions_Reset(CentralityOptions *options) noexcept {
    if (options != nullptr) setDefaults(options);
}

// Destroying null succeeds; options whose environment is unusable are refused and left in place.
uint32_t CentralityOptions_Destroy(CentralityOptions *options) noexcept {
    if (options == nullptr) return ZT_OK;
    if (!ztg::envUsable(options->env)) return ZT_E_INVALID;
    poolFree(options->env, options);
    return ZT_OK;
}

uint32_t CentralityOptions_GetInt(const CentralityOptions *o, uint32_t id,
                                  uint32_t *value) noexcept {
    if (o == nullptr || value == nullptr) return ZT_E_INVALID;
    switch (id) {
    // Stored signed fields are returned as their unsigned bit patterns.
    case ZT_OPT_LOG_LEVEL: *value = static_cast<uint32_t>(o->logLevel); return ZT_OK;
    case ZT_CENTRALITY_OPT_WORK_LIMIT: *value = static_cast<uint32_t>(o->workLimit); return ZT_OK;
    case ZT_OPT_COUNT_LIMIT: *value = static_cast<uint32_t>(o->count); return ZT_OK;
    // The END id carries the one-byte smallest-eigenvalue flag.
    case ZT_CENTRALITY_OPT_END: *value = o->smallest; return ZT_OK;
    default: return ZT_E_INVALID;
    }
}

// No value is range-checked here; an unsigned value above INT32_MAX becomes negative, and the
// solve entries deal with bad counts.
uint32_t CentralityOptions_SetInt(CentralityOptions *o, uint32_t id, uint32_t value) noexcept {
    if (o == nullptr) return ZT_E_INVALID;
    switch (id) {
    case ZT_OPT_LOG_LEVEL: o->logLevel = static_cast<int32_t>(value); return ZT_OK;
    case ZT_CENTRALITY_OPT_WORK_LIMIT: o->workLimit = static_cast<int32_t>(value); return ZT_OK;
    case ZT_OPT_COUNT_LIMIT: o->count = static_cast<int32_t>(value); return ZT_OK;
    // Only the low byte is kept, so 257 is stored as 1 and selects the smallest eigenvalues.
    case ZT_CENTRALITY_OPT_END: o->smallest = static_cast<uint8_t>(value & 0xFFu); return ZT_OK;
    default: return ZT_E_INVALID;
    }
}

uint32_t GraphCentrality_Unsupported() noexcept { return ZT_E_INVALID; }

// ---- solves -------------------------------------------------------------------------------

uint32_t GraphEigen_Solve(int32_t rows, int32_t columns, int32_t, const int32_t *rowStarts,
                          const int32_t *rowLengths, const int32_t *colIndices,
                          const double *values, CentralityResult *r, CentralityOptions *o,
                          bool mirrored) noexcept {
    // Only a missing result or options, or an unusable environment, fails the call before any
    // check is made.
    if (r == nullptr || o == nullptr || !ztg::envUsable(o->env)) return ZT_E_INVALID;
    Environment *env = o->env;
    ZtPool *pool = env->pool;
    // The solver receives the host's log only when the journal provides one.
    ZtLog *hostLog = env->journal != nullptr && env->journal->HostLog != nullptr
                         ? env->journal->HostLog(env->journal)
                         : nullptr;
    // The timer is restarted so that the solve's own time is measured; if it cannot start, the
    // result fails.
    if (r->timer != nullptr && RunTimer_Start(r->timer) != ZT_OK) {
        r->status = ZT_CENTRALITY_STATUS_FAILED;
        return ZT_E_INVALID;
    }
    // Bad input is reported through the result status while the call itself answers OK; only
    // solver and resource failures change the call status.
    if (columns != rows) {
        report<0x82fff28bu>(env, ZT_SEV_ERROR, static_cast<int64_t>(columns),
                            static_cast<int64_t>(rows));
        r->status = ZT_CENTRALITY_STATUS_NOT_SQUARE;
        return ZT_OK;
    }
    // mirrored tells the symmetry check that each entry was written together with its mirror.
    if (SparseMatrix_IsSymmetric(columns, rows, rowStarts, rowLengths, colIndices, values, env,
                                 mirrored) == 0) {
        report<0x82fff28au>(env, ZT_SEV_ERROR);
        r->status = ZT_CENTRALITY_STATUS_NOT_SYMMETRIC;
        return ZT_OK;
    }
    const int32_t n = columns;
    const int32_t k = o->count;
    // A count above the order must stop here, because makeResult allocated no arrays for it.
    if (k > n) {
        report<0x82fff282u>(env, ZT_SEV_ERROR, static_cast<int64_t>(k), static_cast<int64_t>(n));
        r->status = ZT_CENTRALITY_STATUS_FAILED;
        return ZT_OK;
    }

    // Each step runs only while the earlier ones succeeded; the last code seen decides the
    // messages below.
    int32_t code = kEigOk;
    EigHandle *handle = Eig_Create(pool, hostLog, &code);
    uint32_t status = callStatus(code);
    if (status == ZT_OK) {
        // Only a flag of exactly 1 targets the smallest eigenvalues; any other value targets the
        // largest.
        code = Eig_SetCharOption(handle, kEigOptTarget, o->smallest == 1 ? 'S' : 'L');
        status = callStatus(code);
    }
    if (status == ZT_OK) {
        code = Eig_SetIntOption(handle, kEigOptCount, k);
        status = callStatus(code);
    }
    // A work limit of 0 leaves the solver's own limit in place.
    if (status == ZT_OK && o->workLimit != 0) {
        code = Eig_SetIntOption(handle, kEigOptWorkLimit, o->workLimit);
        status = callStatus(code);
    }
    if (status == ZT_OK) {
        code = Eig_Solve(n, rowStarts, colIndices, values, handle, r->eigenvalues, r->eigenvectors,
                         r->residuals);
        // The product count is copied whatever the outcome of the solve.
        r->products = handle->products;
        if (code == kEigOk) {
            r->status = ZT_CENTRALITY_STATUS_DONE;
        } else if (code == kEigWorkLimit) {
            r->status = ZT_CENTRALITY_STATUS_WORK_LIMIT;
            report<0x82fff283u>(env, ZT_SEV_ERROR);
        } else {
            r->status = ZT_CENTRALITY_STATUS_FAILED;
        }
        status = callStatus(code);
    }
    // A solve that gives up says why.
    if (code == kEigNoMemory) report<0x803fc002u>(env, ZT_SEV_ERROR);
    else if (code != kEigOk && code != kEigWorkLimit) report<0x82fff28du>(env, ZT_SEV_ERROR, code);
    // The handle is destroyed on every path that gets past the input checks, including a failed
    // creation or a failed option.
    Eig_Destroy(&handle);
    // Any failing call status overrides the result status with FAILED, even when the solve was
    // never reached.
    if (status != ZT_OK) r->status = ZT_CENTRALITY_STATUS_FAILED;
    return status;
}

CentralityResult *GraphCentrality_Solve(Graph *graph, CentralityOptions *o,
                                        uint32_t *status) noexcept {
    // Without usable input no result is made; only the status reports the refusal.
    if (graph == nullptr || o == nullptr || !ztg::envUsable(o->env)) {
        setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    Environment *env = o->env;
    uint32_t st = ZT_OK;
    // The result is sized by the graph's node count.
    CentralityResult *r = makeResult(o, Graph_NodeCount(graph), &st);
    // Only a refused result comes back as null. Other set-up failures leave st set, skip every
    // check and still return the result.
    if (r == nullptr) {
        setStatus(status, st);
        return nullptr;
    }
    if (st == ZT_OK) {
        // A directed graph is refused through the result status while the call answers OK.
        if (Graph_Direction(graph) != ZT_UNDIRECTED) {
            report<0x82fff0d7u>(env, ZT_SEV_ERROR, text(u"eigenvector"));
            r->status = ZT_CENTRALITY_STATUS_DIRECTED;
        } else if (const int32_t verdict = Graph_CheckWeights(graph, kValueLimit);
                   verdict == ztg::kValueOutOfRange) {
            report<0x82fff0fau>(env, ZT_SEV_ERROR, kValueLimit);
            r->status = ZT_CENTRALITY_STATUS_TOO_LARGE;
        } else if (verdict == ztg::kValueMissing) {
            report<0x82fff102u>(env, ZT_SEV_ERROR);
            r->status = ZT_CENTRALITY_STATUS_MISSING;
        } else if (r->timer == nullptr || (st = RunTimer_Start(r->timer)) == ZT_OK) {
            SparseMatrix *m = Graph_AdjacencyMatrix(graph, 1, 1.0, &st);
            // The matrix is compacted before its arrays are handed to the solver.
            if (m != nullptr && st == ZT_OK) st = SparseMatrix_Compact(m);
            if (m != nullptr && st == ZT_OK) {
                // The matrix comes from undirected links, so mirrored is passed as true.
                st =
                    GraphEigen_Solve(SparseMatrix_NumRows(m), SparseMatrix_NumCols(m), m->nonzeros,
                                     SparseMatrix_Starts(m), SparseMatrix_Lengths(m),
                                     SparseMatrix_Indices(m), SparseMatrix_Elements(m), r, o, true);
                SparseMatrix_Destroy(m);
                // A failing solve returns at once, without closeRun's times and summary.
                if (st != ZT_OK) {
                    setStatus(status, st);
                    return r;
                }
            } else {
                SparseMatrix_Destroy(m);
                // Only an INVALID code from building the matrix sets FAILED; other codes such as
                // NOMEM leave the status NOT_SOLVED and reach the caller through st.
                if (st == ZT_E_INVALID) r->status = ZT_CENTRALITY_STATUS_FAILED;  // a refused store
            }
        }
    }
    closeRun(r);
    setStatus(status, st);
    return r;
}

CentralityResult *GraphEigen_SolveMatrix(uint32_t rows, uint32_t columns, uint32_t nonzeros,
                                         const int32_t *rowStarts, const int32_t *rowLengths,
                                         const int32_t *colIndices, const double *values,
                                         CentralityOptions *o, uint32_t *status) noexcept {
    if (o == nullptr || !ztg::envUsable(o->env)) {
        setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    Environment *env = o->env;
    // Sizes above INT32_MAX turn negative here: negative columns are refused below, and negative
    // rows are refused by rowsConsistent.
    const auto nRows = static_cast<int32_t>(rows);
    const auto nCols = static_cast<int32_t>(columns);
    uint32_t st = ZT_OK;
    // The result is sized by the column count, clamped at zero.
    CentralityResult *r = makeResult(o, nCols > 0 ? nCols : 0, &st);
    if (r == nullptr) {
        setStatus(status, st);
        return nullptr;
    }
    if (st == ZT_OK) {
        bool checked = true;
        if (nCols < 0 || !rowsConsistent(nRows, rowStarts, rowLengths, colIndices, values)) {
            // Rows the checks and the solver would read differently, or
            // arrays that are missing: nothing here can be trusted.
            report<0x82fff28cu>(env, ZT_SEV_ERROR);
            r->status = ZT_CENTRALITY_STATUS_NOT_SYMMETRIC;
            checked = false;
        }
        // Every stored value is checked before the solve, read over the same ranges that
        // rowsConsistent approved; the first refused value ends the scan.
        for (int32_t i = 0; checked && i < nRows; ++i) {
            for (int32_t p = rowStarts[i], e = rowStarts[i] + rowLengths[i]; p < e; ++p) {
                const int32_t verdict = ztg::checkValue(values[p], kValueLimit);
                if (verdict == ztg::kValueMissing) {
                    report<0x82fff104u>(env, ZT_SEV_ERROR);
                    r->status = ZT_CENTRALITY_STATUS_MISSING;
                } else if (verdict == ztg::kValueOutOfRange) {
                    report<0x82fff0fdu>(env, ZT_SEV_ERROR, kValueLimit);
                    r->status = ZT_CENTRALITY_STATUS_TOO_LARGE;
                }
                // Any nonzero verdict stops the checks, and the matrix is not solved.
                if (verdict != 0) {
                    checked = false;
                    break;
                }
            }
        }
        // mirrored keeps its default of false, so the caller's matrix gets the full symmetry
        // check.
        if (checked)
            st = GraphEigen_Solve(nRows, nCols, static_cast<int32_t>(nonzeros), rowStarts,
                                  rowLengths, colIndices, values, r, o);
    }
    closeRun(r);
    setStatus(status, st);
    return r;
}

// ---- results ------------------------------------------------------------------------------

uint32_t CentralityResult_Destroy(CentralityResult *r) noexcept {
    // Null succeeds and an unusable environment is refused. The arrays, then the timer, then the
    // result are freed; the options belong to the caller and stay.
    if (r == nullptr) return ZT_OK;
    if (!ztg::envUsable(r->env)) return ZT_E_INVALID;
    poolFree(r->env, r->residuals);
    poolFree(r->env, r->eigenvalues);
    poolFree(r->env, r->eigenvectors);
    RunTimer_Destroy(r->timer);
    poolFree(r->env, r);
    return ZT_OK;
}

uint32_t CentralityResult_GetInt(const CentralityResult *r, uint32_t id, int32_t *value) noexcept {
    if (r == nullptr || value == nullptr) return ZT_E_INVALID;
    switch (id) {
    case ZT_RES_STATUS: *value = r->status; return ZT_OK;
    // SOLUTION answers k, the eigenpair count taken from the options when the result was made.
    case ZT_RES_SOLUTION: *value = r->k; return ZT_OK;
    default: return ZT_E_INVALID;
    }
}

uint32_t CentralityResult_GetDouble(const CentralityResult *r, uint32_t id,
                                    double *value) noexcept {
    if (r == nullptr || value == nullptr) return ZT_E_INVALID;
    switch (id) {
    case ZT_RES_CPU_SECONDS: *value = r->cpuSeconds; return ZT_OK;
    case ZT_RES_REAL_SECONDS: *value = r->realSeconds; return ZT_OK;
    default: return ZT_E_INVALID;
    }
}

namespace {

// The array of an id with its length, or null for an unknown id.
const double *arrayOf(const CentralityResult *r, uint32_t id, uint64_t *length) {
    // A count below 1 yields arrays of length zero.
    const uint64_t k = r->k > 0 ? static_cast<uint64_t>(r->k) : 0;
    switch (id) {
    case ZT_CENTRALITY_RES_EIGENVALUES: *length = k; return r->eigenvalues;
    case ZT_CENTRALITY_RES_RESIDUALS: *length = k; return r->residuals;
    // With n = 4 and k = 2 the eigenvector array holds 8 doubles, vector j starting at j * n.
    case ZT_CENTRALITY_RES_EIGENVECTORS:
        *length = static_cast<uint64_t>(r->n > 0 ? r->n : 0) * k;
        return r->eigenvectors;
    default: return nullptr;
    }
}

}  // namespace

uint64_t CentralityResult_GetCount(const CentralityResult *r, uint32_t id,
                                   uint32_t *status) noexcept {
    // The status starts at OK and is overridden when the result is not DONE or the id is unknown;
    // both cases answer a count of 0.
    setStatus(status, ZT_OK);
    uint64_t length = 0;
    if (r == nullptr || r->status != ZT_CENTRALITY_STATUS_DONE ||
        arrayOf(r, id, &length) == nullptr) {
        setStatus(status, ZT_E_INVALID);
        return 0;
    }
    return length;
}

uint32_t CentralityResult_GetDoubleArray(const CentralityResult *r, uint32_t id, uint64_t capacity,
                                         double *buffer) noexcept {
    if (r == nullptr || r->status != ZT_CENTRALITY_STATUS_DONE) return ZT_E_INVALID;
    uint64_t length = 0;
    const double *array = arrayOf(r, id, &length);
    // The capacity must cover the whole array; a null buffer is accepted only for an empty array,
    // and exactly length doubles are copied.
    if (array == nullptr || capacity < length || (length > 0 && buffer == nullptr))
        return ZT_E_INVALID;
    if (length > 0) std::memcpy(buffer, array, sizeof(double) * length);
    return ZT_OK;
}

// ---- the kind's row -----------------------------------------------------------------------

namespace {

// Kind 13 has no double options and no integer arrays.
uint32_t unsupportedDouble(void *, uint32_t, double *) { return GraphCentrality_Unsupported(); }
// Like the other unsupported entries, this always answers INVALID through the shared function.
uint32_t unsupportedSetDouble(void *, uint32_t, double) { return GraphCentrality_Unsupported(); }
uint32_t unsupportedIntArray(void *, uint32_t, uint64_t, int32_t *) {
    return GraphCentrality_Unsupported();
}

// constexpr lets the table be built at compile time, which the constinit definition below
// requires.
constexpr KindOps makeRow() {
    KindOps row{};
    row.optionsCreate = RowOp<CentralityOptions_Create>{};
    row.optionsReset = RowOp<CentralityOptions_Reset>{};
    row.optionsFree = RowOp<CentralityOptions_Destroy>{};
    row.getInt = RowOp<CentralityOptions_GetInt>{};
    row.setInt = RowOp<CentralityOptions_SetInt>{};
    // Double options and integer arrays are routed to the unsupported answers.
    row.getDouble = unsupportedDouble;
    row.setDouble = unsupportedSetDouble;
    row.solve = RowOp<GraphCentrality_Solve>{};
    row.solveEigenMatrix = RowOp<GraphEigen_SolveMatrix>{};
    row.resultFree = RowOp<CentralityResult_Destroy>{};
    row.getIntResult = RowOp<CentralityResult_GetInt>{};
    row.getDoubleResult = RowOp<CentralityResult_GetDouble>{};
    row.getCount = RowOp<CentralityResult_GetCount>{};
    row.getIntArray = unsupportedIntArray;
    row.getDoubleArray = RowOp<CentralityResult_GetDoubleArray>{};
    return row;
}

}  // namespace

extern const KindOps kCentralityKindOps;
// constinit guarantees constant initialization, so the row is filled before any dynamic
// initializer could read it.
constinit const KindOps kCentralityKindOps = makeRow();

}  // namespace zt
