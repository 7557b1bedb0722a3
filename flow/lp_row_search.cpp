// Network row extraction from a linear program: the options, the detection
// of a program that is a network as it stands, and the search for a large
// set of candidate rows that, each reflected or not and divided by its
// magnitude, leave every column with at most one +1 and one -1.  Several
// greedy passes and a column heuristic run; the best row set found is kept.
#include <cmath>
#include <cstring>

#include "base/sort.h"
#include "flow/lp.h"
#include "frame/kind_table.h"
#include "graph/graph_mem.h"

namespace zt {

namespace {

using ztg::allocArray;
using ztg::poolFree;

// Two entries of a column count as the same sign in the column pass when their values divided by
// their row scales differ by at most this much.
constexpr double kRatioTol = 1e-6;

}  // namespace

// ---- options -----------------------------------------------------------------------

NetExOptions *NetEx_CreateOptions(Environment *env, uint32_t *status) noexcept {
    // The options keep this environment, and every result made from them allocates from it.
    if (!ztg::envUsable(env)) {
        ztg::setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    auto *o = static_cast<NetExOptions *>(ztg::poolAlloc(env, sizeof(NetExOptions), true));
    if (o == nullptr) {
        ztg::setStatus(status, ZT_E_NOMEM);
        return nullptr;
    }
    o->env = env;
    // A new options block runs only the column heuristic; level1, printLevel and layout start at
    // whatever the pool allocation leaves in them.
    o->heuristic = 2;
    ztg::setStatus(status, ZT_OK);
    return o;
}

// Ids 1 to 4 set level1, printLevel, layout and heuristic; any other id returns ZT_E_INVALID.
// Values are not checked here: a layout other than 0 or 1 is refused by NetEx_Detect, and a
// heuristic other than 0, 1 or 2 makes NetEx_FindNetworkRows run no search at all.
uint32_t NetEx_SetOption(NetExOptions *o, int32_t id, int32_t value) noexcept {
    if (o == nullptr) return ZT_E_INVALID;
    switch (id) {
    case 1: o->level1 = value; return ZT_OK;
    case 2: o->printLevel = value; return ZT_OK;
    case 3: o->layout = value; return ZT_OK;
    case 4: o->heuristic = value; return ZT_OK;
    default: return ZT_E_INVALID;
    }
}

// ---- detection -----------------------------------------------------------------------

namespace {

// Both directions use the same absolute tolerance, so for example -0.9999999 is a -1 only when
// kLpUnitTol is at least 1e-7.
bool nearUnit(double v, double unit) { return std::fabs(v - unit) <= kLpUnitTol; }

// Every row 'E' or 'G' and every column one +1 and one -1: the program is a
// network as it stands.
bool pureNetwork(int32_t nCols, int32_t nRows, const double *matVal, const int32_t *matCnt,
                 const int32_t *matBeg, const uint8_t *senses) {
    // A row of any other sense, 'L' included, means the program is not taken as a network as it
    // stands.
    for (int32_t r = 0; r < nRows; ++r)
        if (senses[r] != 'E' && senses[r] != 'G') return false;
    for (int32_t j = 0; j < nCols; ++j) {
        // Each column needs exactly two stored entries, read in column layout from matBeg. A
        // column with one entry, or with three entries where one is zero, fails the test. With no
        // columns and only 'E' or 'G' rows the test passes.
        if (matCnt[j] != 2) return false;
        // Only the two values are tested, one near +1 and the other near -1 in either order; their
        // row indices are not read.
        const double a = matVal[matBeg[j]], b = matVal[matBeg[j] + 1];
        if (!((nearUnit(a, 1.0) && nearUnit(b, -1.0)) || (nearUnit(a, -1.0) && nearUnit(b, 1.0))))
            return false;
    }
    return true;
}

}  // namespace

// The detection result has one of two forms: a pure network flagged allRows, with no matrix, or a
// candidate matrix whose row and column records point at state arrays owned by the result.
// NetEx_FindNetworkRows then searches that matrix.
NetExResult *NetEx_Detect(int32_t nCols, int32_t nRows, int32_t nNonzeros, const double *matVal,
                          const int32_t *matInd, const int32_t *matCnt, const int32_t *matBeg,
                          const uint8_t *rowSense, NetExOptions *o, uint32_t *status) noexcept {
    // Unusable options or input
    if (o == nullptr || !ztg::envUsable(o->env) || rowSense == nullptr || nCols < 0 || nRows < 0 ||
        nNonzeros < 0 || ((matVal == nullptr || matInd == nullptr) && nNonzeros > 0) ||
        ((matCnt == nullptr || matBeg == nullptr) && (o->layout == 0 ? nCols : nRows) > 0)) {
        ztg::setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    Environment *env = o->env;
    ztg::setStatus(status, ZT_OK);
    // Each result shares the caller's rowSense pointer, so that array must stay valid until the
    // search has run.
    auto newResult = [&]() {
        auto *res = static_cast<NetExResult *>(ztg::poolAlloc(env, sizeof(NetExResult), true));
        if (res != nullptr) {
            res->env = env;
            res->outEnv = env;
            res->senses = rowSense;
        }
        return res;
    };
    // A program that is a network as it stands keeps every row
    if (o->layout == 0 && pureNetwork(nCols, nRows, matVal, matCnt, matBeg, rowSense)) {
        // The purity test reads matCnt and matBeg as column starts, so it is tried only in layout
        // 0. A row-layout program always goes through the candidate matrix.
        NetExResult *res = newResult();
        if (res == nullptr) {
            ztg::setStatus(status, ZT_E_NOMEM);
            return nullptr;
        }
        // No rows are chosen yet. NetEx_FindNetworkRows later lists every row and column with
        // scale 1 and no reflection.
        res->allRows = 1;
        res->lpRows = nRows;
        res->lpCols = nCols;
        res->level1 = o->level1;
        return res;
    }
    // The candidate matrix
    uint32_t st = ZT_OK;
    NetExMatrix *m = nullptr;
    // Layout 0 reads the arrays by columns and layout 1 by rows. Any other layout is refused here,
    // after the options check at the top has passed.
    if (o->layout == 0)
        m = NetEx_BuildMatrixByCols(env, o->printLevel, nCols, nRows, nNonzeros, matVal, matInd,
                                    matCnt, matBeg, rowSense, &st);
    else if (o->layout == 1)
        m = NetEx_BuildMatrixByRows(env, o->printLevel, nCols, nRows, nNonzeros, matVal, matInd,
                                    matCnt, matBeg, rowSense, &st);
    else st = ZT_E_INVALID;
    // A builder that returns null while still reporting ZT_OK is taken as out of memory.
    if (st != ZT_OK || m == nullptr) {
        NetEx_DestroyMatrix(m);
        ztg::setStatus(status, st != ZT_OK ? st : ZT_E_NOMEM);
        return nullptr;
    }
    // The result with its row and column states
    NetExResult *res = newResult();
    if (res != nullptr) {
        res->matrix = m;
        // One row state per candidate row and one column state per candidate column. Their flags
        // and counts start from the zero-filled request, which the first search pass relies on
        // without calling reset.
        res->rowStates = allocArray<NetExRowState>(env, static_cast<uint64_t>(m->candRows), true);
        res->colStates = allocArray<NetExColState>(env, static_cast<uint64_t>(m->candCols), true);
    }
    if (res == nullptr || res->rowStates == nullptr || res->colStates == nullptr) {
        if (res != nullptr) {
            poolFree(env, res->rowStates);
            poolFree(env, res->colStates);
            poolFree(env, res);
        }
        NetEx_DestroyMatrix(m);
        ztg::setStatus(status, ZT_E_NOMEM);
        return nullptr;
    }
    // Records reach their mutable state only through these pointers, so the states live and die
    // with the result, not with the matrix.
    for (int32_t i = 0; i < m->candRows; ++i) m->rows[i].state = &res->rowStates[i];
    for (int32_t i = 0; i < m->candCols; ++i) m->cols[i].state = &res->colStates[i];
    return res;
}

// ---- the search --------------------------------------------------------------------

namespace {

struct Search {
    NetExResult *res;
    NetExMatrix *m;
    const uint8_t *senses;

    // A column's counts include only entries in rows not deleted. An entry of exactly 0 counts as
    // positive.
    void tally(NetExColRec *col) {
        int32_t pos = 0, neg = 0;
        for (NetExElement *e = col->first; e != nullptr; e = e->nextInCol) {
            if (e->row->state->deleted) continue;
            if (e->value >= 0) ++pos;
            else ++neg;
        }
        col->state->pos = pos;
        col->state->neg = neg;
    }
    void tallyAll() {
        for (int32_t i = 0; i < m->candCols; ++i) tally(&m->cols[i]);
    }
    // Negates the row's stored values and toggles its flag but leaves the column counts as they
    // were. Callers must retally, as reset and collect do.
    void reflect(NetExRowRec *row) {
        row->state->reflected ^= 1;
        for (NetExElement *e = row->first; e != nullptr; e = e->nextInRow) e->value = -e->value;
    }
    // Undoing each reflection first brings every stored value back to its original sign before the
    // state is cleared. Then all rows are live, unfixed and unreflected, and the tallies are
    // rebuilt.
    void reset() {
        for (int32_t i = 0; i < m->candRows; ++i) {
            NetExRowRec *row = &m->rows[i];
            if (row->state->reflected) reflect(row);
            *row->state = NetExRowState{};
        }
        tallyAll();
    }
    // For each entry, conflicts counts the other live entries of the same sign in its column, and
    // reflConflicts the entries of the opposite sign, which would clash if the row were reflected.
    // Example: a positive entry in a column with pos 2 and neg 1 adds 1 to each. The row itself
    // must be live and counted in pos or neg for the -1 to hold.
    void conflictsOf(NetExRowRec *row) {
        int32_t c = 0, rc = 0;
        for (NetExElement *e = row->first; e != nullptr; e = e->nextInRow) {
            const NetExColState *s = e->col->state;
            if (e->value > 0) {
                c += s->pos - 1;
                rc += s->neg;
            } else {
                c += s->neg - 1;
                rc += s->pos;
            }
        }
        row->state->conflicts = c;
        row->state->reflConflicts = rc;
    }

    // The new lists are made before the old ones go, so that a failed
    // allocation leaves the last row set kept, whole.
    uint32_t collect(int32_t live) {
        // Kept lists come from the output environment, which NetEx_DestroyResult also uses to free
        // them.
        Environment *env = res->outEnv;
        const auto n = static_cast<uint64_t>(live);
        auto *rows = allocArray<int32_t>(env, n, true);
        auto *refl = allocArray<int32_t>(env, n, true);
        auto *scales = allocArray<double>(env, n, true);
        // The column list is sized for every candidate column, since at most that many can have a
        // live entry.
        auto *cols = allocArray<int32_t>(env, static_cast<uint64_t>(m->candCols), true);
        if (rows == nullptr || refl == nullptr || scales == nullptr || cols == nullptr) {
            poolFree(env, rows);
            poolFree(env, refl);
            poolFree(env, scales);
            poolFree(env, cols);
            return ZT_E_NOMEM;
        }
        // Rows are listed in candidate order, each with its reflection flag and its row scale.
        int32_t k = 0;
        for (int32_t i = 0; i < m->candRows; ++i) {
            const NetExRowRec &row = m->rows[i];
            if (row.state->deleted) continue;
            rows[k] = row.lpRow;
            refl[k] = row.state->reflected;
            scales[k] = row.scale;
            ++k;
        }
        int32_t colCount = 0;
        for (int32_t i = 0; i < m->candCols; ++i) {
            NetExColRec *col = &m->cols[i];
            tally(col);
            // A column is kept when at least one of its entries is in a live row. The fresh tally
            // also repairs counts left stale by reflect in the column pass.
            if (col->state->pos + col->state->neg > 0) cols[colCount++] = col->lpCol;
        }
        poolFree(env, res->keptRows);
        poolFree(env, res->reflect);
        poolFree(env, res->scales);
        poolFree(env, res->keptCols);
        res->keptRows = rows;
        res->reflect = refl;
        res->scales = scales;
        res->keptCols = cols;
        res->keptRowCount = live;
        res->keptColCount = colCount;
        return ZT_OK;
    }
    uint32_t countAndCollect() {
        int32_t live = 0;
        for (int32_t i = 0; i < m->candRows; ++i)
            if (!m->rows[i].state->deleted) ++live;
        res->live = live;
        // Only a strictly larger live row count replaces the kept set, so on a tie the earlier
        // pass's rows stay.
        if (live > res->keptRowCount) return collect(live);
        return ZT_OK;
    }

    // Sweeps the rows in the given order. Each live row with conflicts is reflected when that
    // strictly lowers its conflicts, or else deleted, and the column counts are updated in place.
    // After every sweep the live rows' conflicts are summed again, and the pass ends only when
    // that sum is zero.
    void greedyPass(NetExRowRec **order) {
        for (;;) {
            for (int32_t k = 0; k < m->candRows; ++k) {
                NetExRowRec *row = order[k];
                NetExRowState *s = row->state;
                if (s->deleted) continue;
                conflictsOf(row);
                if (s->conflicts == 0) continue;
                // A row of sense 'G' is never reflected here, only deleted.
                if (s->reflConflicts < s->conflicts && senses[row->lpRow] != 'G') {
                    s->reflected ^= 1;
                    for (NetExElement *e = row->first; e != nullptr; e = e->nextInRow) {
                        NetExColState *c = e->col->state;
                        if (e->value > 0) {
                            --c->pos;
                            ++c->neg;
                        } else {
                            --c->neg;
                            ++c->pos;
                        }
                        e->value = -e->value;
                    }
                } else {
                    // Deleting takes the row's entries out of their columns' counts, by each
                    // entry's current sign.
                    s->deleted = 1;
                    for (NetExElement *e = row->first; e != nullptr; e = e->nextInRow) {
                        if (e->value > 0) --e->col->state->pos;
                        else --e->col->state->neg;
                    }
                }
            }
            int64_t sum = 0;
            for (int32_t i = 0; i < m->candRows; ++i) {
                NetExRowRec *row = &m->rows[i];
                if (row->state->deleted) continue;
                conflictsOf(row);
                sum += row->state->conflicts;
            }
            if (sum <= 0) return;
        }
    }

    // For each column in the given order, up to two live rows are kept as its ends and every later
    // live row in it is deleted. When both ends carry the same scaled value, the end that is not
    // yet fixed is reflected. Both ends are then fixed, so a later column cannot reflect them.
    void columnPass(NetExColRec **order) {
        for (int32_t k = 0; k < m->candCols; ++k) {
            NetExColRec *col = order[k];
            double prev = 0.0;
            NetExRowRec *ends[2] = {nullptr, nullptr};
            int32_t held = 0;
            bool sameSign = false;
            for (NetExElement *e = col->first; e != nullptr; e = e->nextInCol) {
                NetExRowRec *row = e->row;
                if (row->state->deleted) continue;
                // A third live entry in a column deletes its row whatever its sign, even when that
                // row was already fixed.
                if (held == 2) {
                    row->state->deleted = 1;
                    continue;
                }
                // Dividing by the row's scale puts each entry on the same footing. An earlier
                // reflection has already flipped the stored value, so later columns see the sign
                // the row now has.
                const double ratio = e->value / row->scale;
                if (held > 0 && std::fabs(ratio - prev) <= kRatioTol) {
                    // When both rows are fixed, neither can be reflected to give opposite signs,
                    // so the new row is dropped. The column then keeps just its first end.
                    if (row->state->fixed && ends[0]->state->fixed) {
                        row->state->deleted = 1;
                        continue;
                    }
                    ends[held++] = row;
                    sameSign = true;
                } else {
                    ends[held++] = row;
                }
                prev = ratio;
            }
            if (held == 2) {
                // This is never a fixed row: a fixed pair was rejected above. Example: ends[0]
                // fixed and the second row free reflects the second row.
                if (sameSign) reflect(!ends[0]->state->fixed ? ends[0] : ends[1]);
                ends[0]->state->fixed = 1;
                ends[1]->state->fixed = 1;
            }
        }
    }
};

// Orders column records by their count field. Comparators for the sort routines return -1, 0 or 1,
// and swapping the arguments gives descending order.
int32_t compareColCount(const void *a, const void *b) noexcept {
    const int32_t x = (*static_cast<NetExColRec *const *>(a))->count;
    const int32_t y = (*static_cast<NetExColRec *const *>(b))->count;
    return x < y ? -1 : (x > y ? 1 : 0);
}
int32_t compareColCountDesc(const void *a, const void *b) noexcept { return compareColCount(b, a); }
int32_t compareRowConflicts(const void *a, const void *b) noexcept {
    const int32_t x = (*static_cast<NetExRowRec *const *>(a))->state->conflicts;
    const int32_t y = (*static_cast<NetExRowRec *const *>(b))->state->conflicts;
    return x < y ? -1 : (x > y ? 1 : 0);
}
int32_t compareRowConflictsDesc(const void *a, const void *b) noexcept {
    return compareRowConflicts(b, a);
}

}  // namespace

uint32_t NetEx_FindNetworkRows(NetExResult *res, NetExOptions *o) noexcept {
    if (res == nullptr || o == nullptr || res->env == nullptr) return ZT_E_INVALID;
    Environment *env = res->outEnv;
    // Every row of a pure network
    if (res->allRows) {
        // The pure case fills the kept lists straight from the program's sizes, with no search.
        const auto nr = static_cast<uint64_t>(res->lpRows), nc = static_cast<uint64_t>(res->lpCols);
        res->keptRows = allocArray<int32_t>(env, nr, true);
        res->reflect = allocArray<int32_t>(env, nr, true);
        res->scales = allocArray<double>(env, nr, true);
        res->keptCols = allocArray<int32_t>(env, nc, true);
        // On failure the arrays that did allocate stay in the result; NetEx_DestroyResult frees
        // them.
        if (!res->keptRows || !res->reflect || !res->scales || !res->keptCols) return ZT_E_NOMEM;
        for (int32_t r = 0; r < res->lpRows; ++r) {
            res->keptRows[r] = r;
            res->scales[r] = 1.0;
        }
        for (int32_t c = 0; c < res->lpCols; ++c) res->keptCols[c] = c;
        res->keptRowCount = res->lpRows;
        res->keptColCount = res->lpCols;
        return ZT_OK;
    }
    NetExMatrix *m = res->matrix;
    // A non-pure result whose work was released by NetEx_ReleaseWork has no matrix left to search.
    if (m == nullptr) return ZT_E_INVALID;
    // Candidate counts, at trace level 1
    if (traceWrites(o->printLevel, kTraceSummary)) {
        reportText(o->env, ZT_SEV_NOTE, u"Number of candidate network rows = %8d", m->candRows);
        reportText(o->env, ZT_SEV_NOTE, u"Number of candidate network cols = %8d", m->candCols);
    }
    // Column counts start from every candidate row being live.
    Search s{res, m, res->senses};
    // Column tallies of all candidate rows
    s.tallyAll();
    uint32_t st = ZT_OK;
    // Greedy passes in four row orders
    if (o->heuristic == 0 || o->heuristic == 1) {
        // Heuristic 0 or 1 runs four greedy passes, each keeping its rows only if it beats the
        // best so far: candidate order, reversed order, most conflicts first and fewest conflicts
        // first. The first pass needs no reset because the states are still as NetEx_Detect made
        // them.
        auto **order = allocArray<NetExRowRec *>(env, static_cast<uint64_t>(m->candRows), false);
        if (order == nullptr) return ZT_E_NOMEM;
        const int32_t n = m->candRows;
        for (int32_t i = 0; i < n; ++i) order[i] = &m->rows[i];
        s.greedyPass(order);
        st = s.countAndCollect();
        if (st == ZT_OK) {
            s.reset();
            for (int32_t i = 0; i < n; ++i) order[i] = &m->rows[n - 1 - i];
            s.greedyPass(order);
            st = s.countAndCollect();
        }
        for (int32_t pass = 0; pass < 2 && st == ZT_OK; ++pass) {
            s.reset();
            // Sorting by conflicts needs each row's conflict count computed from the freshly reset
            // tallies.
            for (int32_t i = 0; i < n; ++i) s.conflictsOf(&m->rows[i]);
            Sort_Items(order, static_cast<uint64_t>(n), sizeof(NetExRowRec *),
                       pass == 0 ? compareRowConflictsDesc : compareRowConflicts);
            s.greedyPass(order);
            st = s.countAndCollect();
        }
        poolFree(env, order);
        if (st != ZT_OK) return st;
    }
    // The column heuristic
    const bool columns =
        o->heuristic == 2 || (o->heuristic == 0 && res->keptRowCount < m->candRows);
    // Heuristic 2 always runs the column pass. Heuristic 0 runs it only when the greedy passes
    // kept fewer than all candidate rows, and then resets first to clear the greedy passes'
    // deletions and reflections.
    if (columns) {
        if (o->heuristic == 0) s.reset();
        const int32_t n = m->candCols;
        auto **order = allocArray<NetExColRec *>(env, static_cast<uint64_t>(n), false);
        if (order == nullptr) return ZT_E_NOMEM;
        for (int32_t i = 0; i < n; ++i) order[i] = &m->cols[i];
        // Column orders are tried until one keeps every candidate row: ascending count, then
        // descending count, then reversed candidate order.
        Sort_QuickSort(order, static_cast<uint64_t>(n), sizeof(NetExColRec *), compareColCount);
        s.columnPass(order);
        st = s.countAndCollect();
        if (st == ZT_OK && res->keptRowCount < m->candRows) {
            s.reset();
            Sort_Items(order, static_cast<uint64_t>(n), sizeof(NetExColRec *), compareColCountDesc);
            s.columnPass(order);
            st = s.countAndCollect();
        }
        if (st == ZT_OK && res->keptRowCount < m->candRows) {
            s.reset();
            // This overwrites the sorted order with the candidate columns last to first.
            for (int32_t i = 0; i < n; ++i) order[i] = &m->cols[n - 1 - i];
            s.columnPass(order);
            st = s.countAndCollect();
        }
        poolFree(env, order);
        if (st != ZT_OK) return st;
    }
    // Final column tallies as they stand
    if (tracing(o->env, o->printLevel, kTraceDetail)) {
        // These counts come from the column states as the last pass left them, which need not be
        // the pass whose rows were kept.
        int32_t n00 = 0, n10 = 0, n01 = 0;
        for (int32_t i = 0; i < m->candCols; ++i) {
            const NetExColState *c = m->cols[i].state;
            if (c->pos == 0 && c->neg == 0) ++n00;
            else if (c->pos == 1 && c->neg == 0) ++n10;
            else if (c->pos == 0 && c->neg == 1) ++n01;
        }
        if (n00 != 0) reportText(o->env, ZT_SEV_TRACE, u"NetEx. Num 00: %d", n00);
        if (n10 != 0) reportText(o->env, ZT_SEV_TRACE, u"NetEx. Num 10: %d", n10);
        if (n01 != 0) reportText(o->env, ZT_SEV_TRACE, u"NetEx. Num 01: %d", n01);
    }
    return ZT_OK;
}

// Frees only the search's working memory and keeps the kept row and column lists. Pointers are
// nulled, so a later NetEx_DestroyResult does not free them again.
uint32_t NetEx_ReleaseWork(NetExResult *res) noexcept {
    if (res == nullptr) return ZT_OK;
    if (res->env == nullptr) return ZT_E_INVALID;
    NetEx_DestroyMatrix(res->matrix);
    res->matrix = nullptr;
    poolFree(res->env, res->rowStates);
    poolFree(res->env, res->colStates);
    res->rowStates = nullptr;
    res->colStates = nullptr;
    return ZT_OK;
}

uint32_t NetEx_DestroyResult(NetExResult *res) noexcept {
    if (res == nullptr) return ZT_OK;
    if (res->env == nullptr) return ZT_E_INVALID;
    NetEx_ReleaseWork(res);
    // Kept lists were allocated from outEnv, with env as the fallback when outEnv is null. The
    // result block itself came from env.
    Environment *out = res->outEnv != nullptr ? res->outEnv : res->env;
    poolFree(out, res->keptRows);
    poolFree(out, res->reflect);
    poolFree(out, res->scales);
    poolFree(out, res->keptCols);
    poolFree(res->env, res);
    return ZT_OK;
}

}  // namespace zt
