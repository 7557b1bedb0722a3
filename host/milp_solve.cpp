// The solve of "ztmipsv" on GLPK: the model becomes a glp_prob, the root
// relaxation is solved by the simplex method and glp_intopt runs the branch
// and cut.  Its callback is where the module's callbacks meet the search:
//
//  - GLP_IROWGEN (a node's relaxation is optimal): pooled rows that the
//    point violates go back in first; an integral point is a candidate that
//    the feasibility callback must accept before GLPK may record it, and a
//    rejected one is handed to the cut callback, or cut off here when that
//    adds nothing; a fractional point goes to the cut callback.  Rows are
//    added straight to the current subproblem, so GLPK re-solves the node.
//  - GLP_IHEUR: the heuristic callback; its solution is checked (bounds,
//    rows, integrality, feasibility callback) before glp_ios_heur_sol.
//  - GLP_IBINGO: GLPK recorded a new incumbent; we copy it.
//  - every reason: the MIP start at the first one, then the abort function,
//    the interrupt check, the time limit, limits and the absolute gap.
#include <csetjmp>
#include <cstring>
#include <ctime>
#include <new>

#include "host/milp_state.h"

namespace zthost::detail::milp {
namespace {

thread_local MilpObject *tlSolving = nullptr;
thread_local std::jmp_buf *tlErrorJump = nullptr;

// GLPK makes an environment per thread at its first call there and keeps it
// until it is freed: a thread that solved frees it as it ends, so that a
// host thread's solve leaves nothing behind (the main thread's at exit).
struct GlpkThreadEnvironment {
    bool made = false;
    ~GlpkThreadEnvironment() {
        if (made) glp_free_env();
    }
};
thread_local GlpkThreadEnvironment tlGlpk;

double clockSeconds(clockid_t id) {
    timespec t{};
    clock_gettime(id, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double elapsed(const MilpObject *m) {
    const SolveState *s = m->active;
    return m->options.timeMeasure != 0 ? clockSeconds(CLOCK_MONOTONIC) - s->startWall
                                       : clockSeconds(CLOCK_PROCESS_CPUTIME_ID) - s->startCpu;
}

bool minimising(const MilpObject *m) { return m->model.sense != ZT_MILP_MAXIMIZE; }
bool better(const MilpObject *m, double a, double b) { return minimising(m) ? a < b : a > b; }

int withSolutionPartner(int status, bool hasSolution) {
    if (hasSolution) return status;
    switch (status) {
    case ZT_MILP_STATUS_NODE_LIMIT: return ZT_MILP_STATUS_NODE_LIMIT_NO_SOL;
    case ZT_MILP_STATUS_TIME_LIMIT: return ZT_MILP_STATUS_TIME_LIMIT_NO_SOL;
    case ZT_MILP_STATUS_NUMERIC: return ZT_MILP_STATUS_NUMERIC_NO_SOL;
    case ZT_MILP_STATUS_INTERRUPTED: return ZT_MILP_STATUS_INTERRUPTED_NO_SOL;
    default: return status;
    }
}

uint32_t answerOf(int status) {
    switch (status) {
    case ZT_MILP_STATUS_OPTIMAL:
    case ZT_MILP_STATUS_INFEASIBLE:
    case ZT_MILP_STATUS_UNBOUNDED:
    case ZT_MILP_STATUS_INF_OR_UNBOUNDED: return ZT_MILP_OK;
    case ZT_MILP_STATUS_ABORTED:
    case ZT_MILP_STATUS_NO_MEMORY: return ZT_MILP_STOPPED;
    case ZT_MILP_STATUS_CALLBACK_FAILED: return ZT_MILP_CALLBACK_FAILED;
    default: return ZT_MILP_LIMIT;
    }
}

// ---- GLPK's terminal output and errors ---------------------------------------

int termHook(void *info, const char *text) {
    auto *m = static_cast<MilpObject *>(info);
    if (m == nullptr || m->active == nullptr || m->journal == nullptr || m->options.logLevel <= 0 ||
        text == nullptr)
        return 1;  // nothing reaches the terminal
    try {
        std::string &line = m->active->termLine;
        for (const char *p = text; *p != '\0'; ++p) {
            if (*p != '\n') {
                line.push_back(*p);
                continue;
            }
            std::u16string wide(line.begin(), line.end());
            m->journal->ReportText(m->journal, 101, u"%s", 2, wide.c_str());
            line.clear();
        }
    } catch (...) {
    }
    return 1;
}

[[noreturn]] void errorHook(void *) { std::longjmp(*tlErrorJump, 1); }

// ---- the glp_prob --------------------------------------------------------------

// GLPK's number (from 1) of column or row k (from 0).
int glpNumber(size_t k) { return static_cast<int>(k) + 1; }

void setColumnBounds(glp_prob *p, int j, double lb, double ub) {
    const bool hasLb = std::isfinite(lb), hasUb = std::isfinite(ub);
    if (!hasLb && !hasUb) glp_set_col_bnds(p, j, GLP_FR, 0.0, 0.0);
    else if (!hasUb) glp_set_col_bnds(p, j, GLP_LO, lb, 0.0);
    else if (!hasLb) glp_set_col_bnds(p, j, GLP_UP, 0.0, ub);
    else if (lb == ub) glp_set_col_bnds(p, j, GLP_FX, lb, ub);
    else glp_set_col_bnds(p, j, GLP_DB, lb, ub);
}

void setRowBounds(glp_prob *p, int i, uint8_t sense, double rhs, double range) {
    switch (sense) {
    case 'L':
        if (rhs >= ZT_MILP_INFINITY) glp_set_row_bnds(p, i, GLP_FR, 0.0, 0.0);
        else glp_set_row_bnds(p, i, GLP_UP, 0.0, rhs);
        break;
    case 'G':
        if (rhs <= -ZT_MILP_INFINITY) glp_set_row_bnds(p, i, GLP_FR, 0.0, 0.0);
        else glp_set_row_bnds(p, i, GLP_LO, rhs, 0.0);
        break;
    case 'E': glp_set_row_bnds(p, i, GLP_FX, rhs, rhs); break;
    default: {
        const double lo = range < 0 ? rhs + range : rhs;
        const double hi = range < 0 ? rhs : rhs + range;
        if (lo == hi) glp_set_row_bnds(p, i, GLP_FX, lo, hi);
        else glp_set_row_bnds(p, i, GLP_DB, lo, hi);
    }
    }
}

glp_prob *buildProblem(MilpObject *m, SolveState &s) {
    const Model &md = m->model;
    glp_prob *p = glp_create_prob();
    s.prob = p;
    glp_set_obj_dir(p, minimising(m) ? GLP_MIN : GLP_MAX);
    glp_set_obj_coef(p, 0, m->objConstant);
    const int rows = md.rows + static_cast<int>(md.extraRows.size());
    if (rows > 0) glp_add_rows(p, rows);
    if (md.columns > 0) glp_add_cols(p, md.columns);
    for (size_t i = 0; i < md.rowCount(); ++i)
        setRowBounds(p, glpNumber(i), md.senses[i], md.rhs[i], md.ranges[i]);
    for (size_t e = 0; e < md.extraRows.size(); ++e)
        setRowBounds(p, md.rows + static_cast<int>(e) + 1, md.extraRows[e].sense,
                     md.extraRows[e].rhs, 0.0);
    for (size_t j = 0; j < md.columnCount(); ++j) {
        if (md.types[j] != 'C') glp_set_col_kind(p, glpNumber(j), GLP_IV);
        setColumnBounds(p, glpNumber(j), md.lower[j], md.upper[j]);
        glp_set_obj_coef(p, glpNumber(j), md.objective[j]);
    }
    size_t entries = md.rowIndex.size();
    for (const CutRow &r : md.extraRows) entries += r.index.size();
    std::vector<int> ia(entries + 1), ja(entries + 1);
    std::vector<double> ar(entries + 1);
    size_t k = 1;
    for (size_t j = 0; j < md.columnCount(); ++j) {
        const auto first = static_cast<size_t>(md.columnStart[j]);
        const auto end = static_cast<size_t>(md.columnStart[j + 1]);
        for (size_t e = first; e < end; ++e, ++k) {
            ia[k] = md.rowIndex[e] + 1;
            ja[k] = glpNumber(j);
            ar[k] = md.value[e];
        }
    }
    for (size_t e = 0; e < md.extraRows.size(); ++e) {
        const CutRow &r = md.extraRows[e];
        for (size_t q = 0; q < r.index.size(); ++q, ++k) {
            ia[k] = md.rows + static_cast<int>(e) + 1;
            ja[k] = r.index[q] + 1;
            ar[k] = r.value[q];
        }
    }
    glp_load_matrix(p, static_cast<int>(entries), ia.data(), ja.data(), ar.data());
    return p;
}

// Appends a row to the current subproblem (only while GLPK generates rows).
void addProblemRow(SolveState &s, const CutRow &row) {
    const int i = glp_add_rows(s.prob, 1);
    const size_t len = row.index.size();
    s.rowIndex1.resize(len + 1);
    s.rowValue1.resize(len + 1);
    for (size_t k = 0; k < len; ++k) {
        s.rowIndex1[k + 1] = row.index[k] + 1;
        s.rowValue1[k + 1] = row.value[k];
    }
    if (len > 0)
        glp_set_mat_row(s.prob, i, static_cast<int>(len), s.rowIndex1.data(), s.rowValue1.data());
    setRowBounds(s.prob, i, row.sense, row.rhs, 0.0);
}

// ---- pieces of the callback ------------------------------------------------------

void requestStop(SolveState &s, int status) {
    if (!s.stopRequested) {
        s.stopRequested = true;
        s.stopStatus = status;
    }
    if (s.tree != nullptr) glp_ios_terminate(s.tree);
}

// A callback's answer: 0 goes on, 1 is out of memory, anything else a failure.
bool failed(SolveState &s, int32_t answer) {
    if (answer == 0) return false;
    requestStop(s, answer == 1 ? ZT_MILP_STATUS_NO_MEMORY : ZT_MILP_STATUS_CALLBACK_FAILED);
    return true;
}

bool aborted(SolveState &s) {
    if (s.stopRequested) return true;
    if (s.abortFunction != nullptr && s.abortFunction() != 0)
        requestStop(s, ZT_MILP_STATUS_ABORTED);
    return s.stopRequested;
}

void refreshLp(MilpObject *m, SolveState &s) {
    for (size_t j = 0; j < m->model.columnCount(); ++j)
        s.lpX[j] = glp_get_col_prim(s.prob, glpNumber(j));
    s.lpValid = true;
}

void noteSolution(MilpObject *m, SolveState &s) {
    Results &r = m->results;
    r.hasSolution = true;
    ++r.solutionCount;
    r.solutionSeconds = elapsed(m);
    if (m->options.solutionLimit >= 0 && r.solutionCount >= m->options.solutionLimit)
        requestStop(s, ZT_MILP_STATUS_SOLUTION_LIMIT);
}

// The best bound over the open nodes and the current one; valid bounds only
// ever improve, so the best seen so far is kept.
void trackBound(MilpObject *m, SolveState &s) {
    const int best = glp_ios_best_node(s.tree);
    const int current = glp_ios_curr_node(s.tree);
    if (best == 0 && current == 0) return;
    double bound = minimising(m) ? DBL_MAX : -DBL_MAX;
    if (best != 0) bound = glp_ios_node_bound(s.tree, best);
    if (current != 0) {
        const double b = glp_ios_node_bound(s.tree, current);
        if (better(m, b, bound)) bound = b;
    }
    if (better(m, s.trackedBound, bound)) s.trackedBound = bound;
}

bool inBounds(double v, double lb, double ub) {
    return v >= lb - 1e-6 * (1.0 + std::fabs(lb)) && v <= ub + 1e-6 * (1.0 + std::fabs(ub));
}

bool rowHolds(uint8_t sense, double rhs, double range, double activity) {
    const double tol = rowTolerance(rhs);
    switch (sense) {
    case 'L': return rhs >= ZT_MILP_INFINITY || activity <= rhs + tol;
    case 'G': return rhs <= -ZT_MILP_INFINITY || activity >= rhs - tol;
    case 'E': return std::fabs(activity - rhs) <= tol;
    default: {
        const double lo = range < 0 ? rhs + range : rhs;
        const double hi = range < 0 ? rhs : rhs + range;
        return activity >= lo - rowTolerance(lo) && activity <= hi + rowTolerance(hi);
    }
    }
}

// A solution from outside the search (MIP start, heuristic callback): it
// becomes the incumbent only when it is integral, within the bounds, meets
// every row and cut, improves the incumbent and the feasibility callback
// accepts it.
bool offerSolution(MilpObject *m, SolveState &s, const double *x) {
    const Model &md = m->model;
    const size_t n = md.columnCount();
    std::vector<double> &v = s.candidate;
    const double tol = m->options.intTolerance;
    for (size_t j = 0; j < n; ++j) {
        double value = x[j];
        if (!std::isfinite(value)) return false;
        if (md.types[j] != 'C') {
            const double r = std::floor(value + 0.5);
            if (std::fabs(value - r) > tol) return false;
            value = r;
        }
        if (!inBounds(value, md.lower[j], md.upper[j])) return false;
        value = std::min(std::max(value, md.lower[j]), md.upper[j]);
        v[j] = value;
    }
    for (size_t i = 0; i < md.rowCount(); ++i) {
        double a = 0.0;
        const auto first = static_cast<size_t>(md.rowStart[i]);
        const auto end = static_cast<size_t>(md.rowStart[i + 1]);
        for (size_t k = first; k < end; ++k)
            a += md.rowValue[k] * v[static_cast<size_t>(md.rowColumn[k])];
        if (!rowHolds(md.senses[i], md.rhs[i], md.ranges[i], a)) return false;
    }
    for (const CutRow &row : md.extraRows)
        if (!rowHolds(row.sense, row.rhs, 0.0, rowActivity(row, v.data()))) return false;
    for (const CutRow &row : s.pool)
        if (!rowHolds(row.sense, row.rhs, 0.0, rowActivity(row, v.data()))) return false;
    double objective = m->objConstant;
    for (size_t j = 0; j < n; ++j) objective += md.objective[j] * v[j];
    Results &r = m->results;
    if (r.hasSolution && !better(m, objective, r.objective)) return false;
    if (m->feasibility != nullptr) {
        int32_t feasible = 1;
        s.inCallback = true;
        const int32_t answer =
            m->feasibility(&m->context.head, m->feasibilityUser, objective, v.data(), &feasible);
        s.inCallback = false;
        if (failed(s, answer) || aborted(s) || feasible == 0) return false;
    }
    for (size_t j = 0; j < n; ++j) s.oneBased[j + 1] = v[j];
    if (glp_ios_heur_sol(s.tree, s.oneBased.data()) != 0) return false;
    r.x.assign(v.begin(), v.begin() + md.columns);
    r.objective = glp_mip_obj_val(s.prob);  // GLPK's sum, so that later comparisons agree
    noteSolution(m, s);
    return true;
}

// GLPK's own test of an optimal basic point (check_integrality): non-basic
// integer columns sit on their integral bounds; basic ones must lie within
// the tolerance of a bound or of an integer.  Using the very same test keeps
// every point GLPK would record in front of the feasibility callback.
bool lpIntegral(MilpObject *m, SolveState &s) {
    const double tol = m->options.intTolerance;
    for (int j = 1; j <= m->model.columns; ++j) {
        // (glp_get_col_kind answers GLP_BV for an integer column on [0, 1])
        if (glp_get_col_kind(s.prob, j) == GLP_CV || glp_get_col_stat(s.prob, j) != GLP_BS)
            continue;
        const int type = glp_get_col_type(s.prob, j);
        const double lb = glp_get_col_lb(s.prob, j), ub = glp_get_col_ub(s.prob, j);
        const double x = glp_get_col_prim(s.prob, j);
        if (type == GLP_LO || type == GLP_DB || type == GLP_FX) {
            if (lb - tol <= x && x <= lb + tol) continue;
            if (x < lb) continue;
        }
        if (type == GLP_UP || type == GLP_DB || type == GLP_FX) {
            if (ub - tol <= x && x <= ub + tol) continue;
            if (x > ub) continue;
        }
        const double r = std::floor(x + 0.5);
        if (r - tol <= x && x <= r + tol) continue;
        return false;
    }
    return true;
}

bool reapplyPool(MilpObject *m, SolveState &s, NodeData *node) {
    if (m->options.cutPoolLocal != 0 || s.pool.empty()) return false;
    // a row the relaxation keeps violating after it went back in is a
    // numerical stalemate: stop re-applying at this node
    if (node != nullptr && node->poolRounds >= 50) return false;
    bool added = false;
    for (const CutRow &row : s.pool) {
        const double violation = rowViolation(row.sense, row.rhs, rowActivity(row, s.lpX.data()));
        if (violation > rowTolerance(row.rhs)) {
            addProblemRow(s, row);
            added = true;
        }
    }
    if (added && node != nullptr) ++node->poolRounds;
    return added;
}

// A rejected integral point for which no violated row came back: every
// column binary -> a row that excludes exactly this point (valid
// everywhere, so it is pooled); otherwise the node is given up through a row
// no point satisfies.
void cutOffPoint(MilpObject *m, SolveState &s) {
    const Model &md = m->model;
    bool binary = true;
    for (size_t j = 0; j < md.columnCount() && binary; ++j)
        binary = md.types[j] != 'C' && md.lower[j] >= 0.0 && md.upper[j] <= 1.0;
    CutRow row;
    row.sense = 'G';
    if (binary) {
        int ones = 0;
        for (size_t j = 0; j < md.columnCount(); ++j) {
            const bool one = s.candidate[j] > 0.5;
            ones += one ? 1 : 0;
            row.index.push_back(static_cast<int32_t>(j));
            row.value.push_back(one ? -1.0 : 1.0);
        }
        row.rhs = 1.0 - ones;
    } else {
        row.rhs = 1.0;
    }
    addProblemRow(s, row);
    if (binary && m->options.cutPoolLocal == 0) s.pool.push_back(std::move(row));
}

int32_t callCut(MilpObject *m, SolveState &s) {
    s.inCallback = true;
    s.inRowGeneration = true;
    const int32_t answer = m->cut(&m->context.head, m->cutUser);
    s.inRowGeneration = false;
    s.inCallback = false;
    return answer;
}

void rowGeneration(MilpObject *m, SolveState &s) {
    const int current = glp_ios_curr_node(s.tree);
    auto *node = static_cast<NodeData *>(glp_ios_node_data(s.tree, current));
    // Every round adds a row the relaxation violates, so the point moves; a
    // node that still loops after this many rounds is a numerical dead end.
    if (node != nullptr && ++node->rounds > 100000) {
        requestStop(s, ZT_MILP_STATUS_NUMERIC);
        return;
    }
    refreshLp(m, s);
    const double lpValue = glp_get_obj_val(s.prob);
    Results &r = m->results;
    if (glp_ios_node_level(s.tree, current) == 0) {
        if (std::isnan(r.rootLp)) r.rootLp = lpValue;
        r.rootBound = lpValue;
    }
    if (reapplyPool(m, s, node)) return;
    s.rowsThisRound = 0;
    if (lpIntegral(m, s)) {
        // the point GLPK would record: integer columns rounded
        double value = m->objConstant;
        for (size_t j = 0; j < m->model.columnCount(); ++j) {
            const double x = s.lpX[j];
            s.candidate[j] = m->model.types[j] != 'C' ? std::floor(x + 0.5) : x;
            value += m->model.objective[j] * s.candidate[j];
        }
        if (m->feasibility == nullptr) {
            // no one to ask: a cut callback may still hold lazy rows
            if (m->cut != nullptr) {
                const int32_t cutAnswer = callCut(m, s);
                if (failed(s, cutAnswer)) return;
                aborted(s);
            }
            return;
        }
        int32_t feasible = 1;
        s.inCallback = true;
        s.inRowGeneration = true;
        const int32_t answer = m->feasibility(&m->context.head, m->feasibilityUser, value,
                                              s.candidate.data(), &feasible);
        s.inRowGeneration = false;
        s.inCallback = false;
        if (failed(s, answer) || aborted(s)) return;
        if (feasible != 0) return;  // GLPK records it next
        if (m->cut != nullptr) {
            const int32_t cutAnswer = callCut(m, s);
            if (failed(s, cutAnswer) || aborted(s)) return;
        }
        if (s.rowsThisRound == 0) cutOffPoint(m, s);
        return;
    }
    if (m->cut == nullptr || node == nullptr || node->noMoreCuts != 0) return;
    // Tailing off: rounds that no longer move the bound end separation of
    // fractional points at this node (integral ones are always checked).
    if (node->hasLast != 0) {
        const double moved =
            minimising(m) ? lpValue - node->lastObjective : node->lastObjective - lpValue;
        node->stall = moved <= 1e-7 * (1.0 + std::fabs(lpValue)) ? node->stall + 1 : 0;
    }
    node->hasLast = 1;
    node->lastObjective = lpValue;
    if (node->stall >= 25) {
        node->noMoreCuts = 1;
        return;
    }
    const int32_t answer = callCut(m, s);
    if (failed(s, answer)) return;
    aborted(s);
}

void heuristicPoint(MilpObject *m, SolveState &s) {
    if (m->heuristic == nullptr || !s.heuristicCallAgain) return;
    refreshLp(m, s);
    std::fill(s.heuristicX.begin(), s.heuristicX.end(), 0.0);
    int32_t found = 0, again = 1;
    double value = 0.0;
    s.inCallback = true;
    const int32_t answer = m->heuristic(&m->context.head, m->heuristicUser, &found, &value,
                                        s.heuristicX.data(), &again);
    s.inCallback = false;
    if (again == 0) s.heuristicCallAgain = false;
    if (failed(s, answer) || aborted(s)) return;
    if (found != 0) offerSolution(m, s, s.heuristicX.data());
}

// Copies GLPK's incumbent when it is newer than ours: a relaxation GLPK
// recorded (GLP_IBINGO) or a solution of its own heuristics, which only run
// without a feasibility callback.
void syncIncumbent(MilpObject *m, SolveState &s) {
    Results &r = m->results;
    if (glp_mip_status(s.prob) != GLP_FEAS) return;
    const double value = glp_mip_obj_val(s.prob);
    if (r.hasSolution && !better(m, value, r.objective)) return;
    r.x.resize(m->model.columnCount());
    for (size_t j = 0; j < r.x.size(); ++j) r.x[j] = glp_mip_col_val(s.prob, glpNumber(j));
    r.objective = value;
    noteSolution(m, s);
}

bool poll(MilpObject *m, SolveState &s) {
    if (aborted(s)) return true;
    const Options &o = m->options;
    if (o.interruptEvery > 0 && m->interruptFunction != nullptr &&
        m->interruptArgument != nullptr && s.callbackPoints % o.interruptEvery == 0 &&
        m->interruptFunction(m->interruptArgument) != 0) {
        requestStop(s, ZT_MILP_STATUS_INTERRUPTED);
        return true;
    }
    if (o.timeLimit < DBL_MAX && elapsed(m) >= o.timeLimit) {
        requestStop(s, ZT_MILP_STATUS_TIME_LIMIT);
        return true;
    }
    const Results &r = m->results;
    if (o.solutionLimit >= 0 && r.solutionCount >= o.solutionLimit) {
        requestStop(s, ZT_MILP_STATUS_SOLUTION_LIMIT);
        return true;
    }
    if (r.hasSolution && !s.presolving) {
        const double gap =
            minimising(m) ? r.objective - s.trackedBound : s.trackedBound - r.objective;
        if (gap <= o.absGap) {
            requestStop(s, ZT_MILP_STATUS_OPTIMAL);
            return true;
        }
    }
    return false;
}

void countNode(MilpObject *m, SolveState &s) {
    const int current = glp_ios_curr_node(s.tree);
    if (current == 0) return;
    auto *node = static_cast<NodeData *>(glp_ios_node_data(s.tree, current));
    if (node == nullptr || node->visited != 0) return;
    Results &r = m->results;
    if (m->options.nodeLimit >= 0 && r.nodeCount >= m->options.nodeLimit) {
        requestStop(s, ZT_MILP_STATUS_NODE_LIMIT);
        return;
    }
    node->visited = 1;
    s.nodesBeforeCurrent = r.nodeCount;
    ++r.nodeCount;
}

int messageLevel(int32_t level) {
    switch (level) {
    case 0: return GLP_MSG_OFF;
    case 1: return GLP_MSG_ERR;
    case 2: return GLP_MSG_ON;
    default: return GLP_MSG_ALL;
    }
}

// A stop check for the branching's trial solves: each counts as a callback
// point, so that the interrupt is read between them at the usual cadence.
struct BranchStop {
    MilpObject *m;
    SolveState *s;
};

bool branchStopDue(void *context) {
    auto *c = static_cast<BranchStop *>(context);
    ++c->s->callbackPoints;
    return poll(c->m, *c->s);
}

void branchPoint(MilpObject *m, SolveState &s) {
    if (m->options.branching != kPseudoCostBranching) return;  // GLPK's own rule
    const int current = glp_ios_curr_node(s.tree);
    auto *node = static_cast<NodeData *>(glp_ios_node_data(s.tree, current));
    if (node == nullptr) return;
    const int up = glp_ios_up_node(s.tree, current);
    const auto *parent = up != 0 ? static_cast<NodeData *>(glp_ios_node_data(s.tree, up)) : nullptr;
    BranchStop stop{m, &s};
    s.pseudoCosts.branch(s.tree, node->branch, parent != nullptr ? &parent->branch : nullptr,
                         messageLevel(m->options.logLevel), branchStopDue, &stop);
}

void dispatch(MilpObject *m, SolveState &s) {
    ++s.callbackPoints;
    const int reason = glp_ios_reason(s.tree);
    if (!s.presolving) {
        trackBound(m, s);
        syncIncumbent(m, s);
    } else if (reason == GLP_IBINGO) {
        noteSolution(m, s);  // the values are read from the original problem at the end
    }
    if (!s.startOffered) {
        s.startOffered = true;
        if (m->hasMipStart && !s.presolving) {
            refreshLp(m, s);
            offerSolution(m, s, m->mipStart.data());
        }
    }
    if (poll(m, s)) return;
    switch (reason) {
    case GLP_IPREPRO: countNode(m, s); break;
    case GLP_IROWGEN:
        if (!s.presolving) rowGeneration(m, s);
        break;
    case GLP_IHEUR:
        if (!s.presolving) heuristicPoint(m, s);
        break;
    case GLP_IBRANCH: branchPoint(m, s); break;
    default: break;
    }
}

void searchCallback(glp_tree *tree, void *info) {
    auto *m = static_cast<MilpObject *>(info);
    SolveState &s = *m->active;
    s.tree = tree;
    try {
        dispatch(m, s);
    } catch (const std::bad_alloc &) {
        s.inCallback = s.inRowGeneration = false;
        requestStop(s, ZT_MILP_STATUS_NO_MEMORY);
    } catch (...) {
        s.inCallback = s.inRowGeneration = false;
        requestStop(s, ZT_MILP_STATUS_CALLBACK_FAILED);
    }
    s.lpValid = false;
    s.boundsValid = false;
}

int millisecondsLeft(const MilpObject *m) {
    const double left = m->options.timeLimit - elapsed(m);
    if (!(left > 0)) return 0;
    return left * 1000.0 >= 2147483647.0 ? INT32_MAX : static_cast<int>(left * 1000.0);
}

// Everything that touches GLPK; a GLPK error leaves through errorHook.
uint32_t runGlpk(MilpObject *m, SolveState &s) {
    Results &r = m->results;
    const Options &o = m->options;
    buildProblem(m, s);
    if (o.scaling != 0) glp_scale_prob(s.prob, GLP_SF_AUTO);
    const bool callbacks =
        m->feasibility != nullptr || m->cut != nullptr || m->heuristic != nullptr || m->hasMipStart;
    s.presolving = o.presolve != 0 && !callbacks;
    const bool wallLimit = o.timeMeasure != 0 && o.timeLimit < DBL_MAX;
    s.trackedBound = minimising(m) ? -DBL_MAX : DBL_MAX;
    if (!s.presolving) {
        glp_smcp lp;
        glp_init_smcp(&lp);
        lp.msg_lev = messageLevel(o.logLevel);
        if (wallLimit) lp.tm_lim = millisecondsLeft(m);
        const int ret = glp_simplex(s.prob, &lp);
        if (ret == GLP_ETMLIM) {
            r.status = ZT_MILP_STATUS_TIME_LIMIT_NO_SOL;
            return ZT_MILP_LIMIT;
        }
        if (ret != 0) {
            r.status = ZT_MILP_STATUS_NUMERIC_NO_SOL;
            return ZT_MILP_LIMIT;
        }
        switch (glp_get_status(s.prob)) {
        case GLP_OPT: break;
        case GLP_NOFEAS: r.status = ZT_MILP_STATUS_INFEASIBLE; return ZT_MILP_OK;
        case GLP_UNBND: r.status = ZT_MILP_STATUS_INF_OR_UNBOUNDED; return ZT_MILP_OK;
        default: r.status = ZT_MILP_STATUS_NUMERIC_NO_SOL; return ZT_MILP_LIMIT;
        }
        r.rootLp = glp_get_obj_val(s.prob);
        s.trackedBound = r.rootLp;
    }
    glp_iocp ip;
    glp_init_iocp(&ip);
    ip.msg_lev = messageLevel(o.logLevel);
    static const int kBranching[] = {GLP_BR_FFV, GLP_BR_LFV, GLP_BR_MFV, GLP_BR_DTH, GLP_BR_PCH};
    static const int kBacktracking[] = {GLP_BT_DFS, GLP_BT_BFS, GLP_BT_BLB, GLP_BT_BPH};
    static const int kPreprocessing[] = {GLP_PP_NONE, GLP_PP_ROOT, GLP_PP_ALL};
    ip.br_tech = kBranching[o.branching];
    ip.bt_tech = kBacktracking[o.backtracking];
    ip.pp_tech = kPreprocessing[o.preprocessing];
    ip.tol_int = o.intTolerance;
    ip.tol_obj = o.objTolerance;
    ip.mip_gap = o.relGap;
    if (wallLimit) ip.tm_lim = millisecondsLeft(m);
    ip.cb_func = searchCallback;
    ip.cb_info = m;
    ip.cb_size = sizeof(NodeData);
    ip.gmi_cuts = o.gomoryCuts != 0 ? GLP_ON : GLP_OFF;
    ip.mir_cuts = o.mirCuts != 0 ? GLP_ON : GLP_OFF;
    ip.cov_cuts = o.coverCuts != 0 ? GLP_ON : GLP_OFF;
    ip.clq_cuts = o.cliqueCuts != 0 ? GLP_ON : GLP_OFF;
    // GLPK's own heuristics hand their solutions straight to the search,
    // past the feasibility callback: they stay off while one is set.
    const bool ownHeuristics = m->feasibility == nullptr;
    ip.sr_heur = ownHeuristics && o.heuristics != 0 ? GLP_ON : GLP_OFF;
    ip.fp_heur = ownHeuristics && o.feasibilityPump != 0 ? GLP_ON : GLP_OFF;
    ip.ps_heur = ownHeuristics && o.proximitySearch != 0 ? GLP_ON : GLP_OFF;
    ip.ps_tm_lim = o.proximitySeconds * 1000.0 >= 2147483647.0
                       ? INT32_MAX
                       : static_cast<int>(o.proximitySeconds * 1000.0);
    ip.presolve = s.presolving ? GLP_ON : GLP_OFF;
    const int ret = glp_intopt(s.prob, &ip);
    s.tree = nullptr;

    const int mipStatus = glp_mip_status(s.prob);
    if ((mipStatus == GLP_OPT || mipStatus == GLP_FEAS) &&
        (s.presolving || !r.hasSolution || better(m, glp_mip_obj_val(s.prob), r.objective))) {
        r.x.resize(m->model.columnCount());
        for (size_t j = 0; j < r.x.size(); ++j) r.x[j] = glp_mip_col_val(s.prob, glpNumber(j));
        r.objective = glp_mip_obj_val(s.prob);
        if (!r.hasSolution && r.solutionCount == 0) r.solutionCount = 1;
        r.hasSolution = true;
    }
    int status;
    bool complete = false;
    switch (ret) {
    case 0:
        complete = true;
        status = r.hasSolution ? ZT_MILP_STATUS_OPTIMAL : ZT_MILP_STATUS_INFEASIBLE;
        break;
    case GLP_EMIPGAP: status = ZT_MILP_STATUS_OPTIMAL; break;
    case GLP_ETMLIM: status = ZT_MILP_STATUS_TIME_LIMIT; break;
    case GLP_ESTOP: status = s.stopStatus != 0 ? s.stopStatus : ZT_MILP_STATUS_NUMERIC; break;
    case GLP_ENOPFS:
        status = ZT_MILP_STATUS_INFEASIBLE;
        complete = true;
        break;
    case GLP_ENODFS:
        status = ZT_MILP_STATUS_INF_OR_UNBOUNDED;
        complete = true;
        break;
    default: status = ZT_MILP_STATUS_NUMERIC; break;
    }
    r.status = withSolutionPartner(status, r.hasSolution);
    if (complete && r.status == ZT_MILP_STATUS_OPTIMAL) s.trackedBound = r.objective;
    if (complete && r.status == ZT_MILP_STATUS_INFEASIBLE)
        s.trackedBound = minimising(m) ? DBL_MAX : -DBL_MAX;
    if (complete && r.status == ZT_MILP_STATUS_INF_OR_UNBOUNDED)
        s.trackedBound = minimising(m) ? -DBL_MAX : DBL_MAX;
    return answerOf(r.status);
}

void finishResults(MilpObject *m, SolveState &s) {
    Results &r = m->results;
    double bound = s.trackedBound;
    if (r.hasSolution && better(m, r.objective, bound))
        bound = r.objective;  // never past the incumbent
    if (r.status == ZT_MILP_STATUS_INFEASIBLE) bound = minimising(m) ? DBL_MAX : -DBL_MAX;
    r.bestBound = bound;
    if (r.hasSolution && std::fabs(bound) < DBL_MAX) {
        r.absGap = std::fabs(r.objective - bound);
        r.relGap = r.absGap / (std::fabs(r.objective) + 1e-10);
    } else {
        r.absGap = r.relGap = DBL_MAX;
    }
    if (std::isnan(r.rootBound)) r.rootBound = r.rootLp;
    r.seconds = elapsed(m);
}

}  // namespace

uint32_t solve(MilpObject *m) {
    if (m->solving || tlSolving != nullptr) return ZT_MILP_NOT_AVAILABLE;
    if (!m->loaded) return ZT_MILP_NOT_AVAILABLE;
    resetResults(m);
    resetSeed(m);
    if (m->host != nullptr &&
        m->host->failCreate(m->host->milpSolveFault, m->host->faults.failMilpSolveAt))
        return ZT_MILP_FAILED;

    SolveState state;
    const size_t n = static_cast<size_t>(m->model.columns);
    state.lpX.assign(n, 0.0);
    state.lower.assign(n, 0.0);
    state.upper.assign(n, 0.0);
    state.candidate.assign(n, 0.0);
    state.heuristicX.assign(n, 0.0);
    state.oneBased.assign(n + 1, 0.0);
    state.startCpu = clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
    state.startWall = clockSeconds(CLOCK_MONOTONIC);
    m->active = &state;
    m->solving = true;
    tlSolving = m;

    uint32_t answer;
    if (m->model.contradictory) {
        m->results.status = ZT_MILP_STATUS_INFEASIBLE;
        answer = ZT_MILP_OK;
    } else {
        std::jmp_buf jump;
        volatile uint32_t outcome = ZT_MILP_FAILED;
        tlErrorJump = &jump;
        tlGlpk.made = true;
        glp_term_hook(termHook, m);
        // GLPK's terminal switch is one for the whole process and another
        // user of GLPK in it may have turned it off: the solver's lines go
        // through the hook, which decides what reaches the journal.
        const int termBefore = glp_term_out(GLP_ON);
        glp_error_hook(errorHook, nullptr);
        if (setjmp(jump) == 0) {
            try {
                outcome = runGlpk(m, state);
            } catch (const std::bad_alloc &) {
                m->results.status = ZT_MILP_STATUS_NO_MEMORY;
                outcome = ZT_MILP_STOPPED;
            }
            glp_error_hook(nullptr, nullptr);
            glp_term_hook(nullptr, nullptr);
            glp_term_out(termBefore);
            if (state.prob != nullptr) glp_delete_prob(state.prob);
        } else {
            // GLPK reported an error of its own: its environment cannot be
            // used any more, so all of it goes (this also resets the hooks).
            glp_free_env();
            m->results.status = withSolutionPartner(ZT_MILP_STATUS_NUMERIC, m->results.hasSolution);
            outcome = ZT_MILP_FAILED;
        }
        state.prob = nullptr;
        tlErrorJump = nullptr;
        answer = outcome;
    }
    finishResults(m, state);
    m->active = nullptr;
    m->solving = false;
    tlSolving = nullptr;
    return answer;
}

int32_t addCut(MilpObject *m, uint8_t sense, double rhs, int64_t count, const int32_t *columns,
               const double *values, int32_t flags, const void *reserved) {
    if (reserved != nullptr || (flags & ~ZT_MILP_CUT_FORCE) != 0) return ZT_MILP_CUT_BAD_ROW;
    if (sense != 'L' && sense != 'G' && sense != 'E') return ZT_MILP_CUT_BAD_ROW;
    if (!std::isfinite(rhs) || std::fabs(rhs) >= ZT_MILP_INFINITY) return ZT_MILP_CUT_BAD_ROW;
    if (!m->loaded) return ZT_MILP_CUT_NOT_NOW;
    CutRow row;
    row.sense = sense;
    row.rhs = rhs;
    if (!m->solving) {
        std::vector<double> scratch;
        std::vector<int32_t> seen;
        if (!normaliseRow(m->model.columns, count, columns, values, row.index, row.value, scratch,
                          seen))
            return ZT_MILP_CUT_BAD_ROW;
        m->model.extraRows.push_back(std::move(row));
        return ZT_MILP_CUT_ADDED;
    }
    SolveState &s = *m->active;
    if (!s.inRowGeneration) return ZT_MILP_CUT_NOT_NOW;
    if (!normaliseRow(m->model.columns, count, columns, values, row.index, row.value, s.scratch,
                      s.seen))
        return ZT_MILP_CUT_BAD_ROW;
    const double violation = rowViolation(sense, rhs, rowActivity(row, s.lpX.data()));
    if ((flags & ZT_MILP_CUT_FORCE) == 0 && !(violation > rowTolerance(rhs)))
        return ZT_MILP_CUT_NOT_VIOLATED;
    addProblemRow(s, row);
    ++s.rowsThisRound;
    ++m->results.cutCount;
    if (m->options.cutPoolLocal == 0) s.pool.push_back(std::move(row));
    return ZT_MILP_CUT_ADDED;
}

void refreshBounds(MilpObject *m) {
    SolveState &s = *m->active;
    if (s.boundsValid) return;
    for (size_t j = 0; j < m->model.columnCount(); ++j) {
        const int column = glpNumber(j);
        const int type = glp_get_col_type(s.prob, column);
        s.lower[j] =
            (type == GLP_FR || type == GLP_UP) ? -INFINITY : glp_get_col_lb(s.prob, column);
        s.upper[j] = (type == GLP_FR || type == GLP_LO) ? INFINITY : glp_get_col_ub(s.prob, column);
    }
    s.boundsValid = true;
}

int32_t currentRowCount(MilpObject *m) { return glp_get_num_rows(m->active->prob); }

int32_t currentNonzeroCount(MilpObject *m) { return glp_get_num_nz(m->active->prob); }

}  // namespace zthost::detail::milp
