// The candidate-row matrix of network row extraction: the rows of a linear
// program whose significant entries share one magnitude, as a sparse matrix
// whose elements are linked along rows and along columns, built from a
// column-wise or a row-wise matrix.
#include <cmath>
#include <cstring>

#include "flow/lp.h"
#include "graph/graph_mem.h"

namespace zt {

namespace {

using ztg::allocArray;
using ztg::poolFree;

constexpr double kSignificant = 1e-14;

// An entry above 1e-14 in magnitude, or one that is no number at all: every
// walk of the builders asks this one question, so that the entries counted
// are exactly the elements made (a NaN skipped by one walk and taken by
// another would overrun the element array).  A non-finite entry then makes
// its row no candidate.
inline bool significant(double v) { return !(std::fabs(v) <= kSignificant); }

struct MatrixWork {
    Environment *env;
    int32_t *cand = nullptr;
    double *mag = nullptr;
    uint8_t *seen = nullptr;
    int32_t *cnt = nullptr;
    int32_t *touched = nullptr;
    int32_t *rowMap = nullptr;  // LP row -> candidate index or -1
    int32_t *colMap = nullptr;  // LP column -> candidate index or -1
    // Per row the column that last gave it an entry (by columns), per
    // column the row that last did (by rows): finds a row holding two
    // entries of one column.
    int32_t *stamp = nullptr;
    ~MatrixWork() {
        poolFree(env, cand);
        poolFree(env, mag);
        poolFree(env, seen);
        poolFree(env, cnt);
        poolFree(env, touched);
        poolFree(env, rowMap);
        poolFree(env, colMap);
        poolFree(env, stamp);
    }
    bool allocate(int32_t nRows, int32_t nCols) {
        const auto nr = static_cast<uint64_t>(nRows), nc = static_cast<uint64_t>(nCols);
        cand = allocArray<int32_t>(env, nr, false);
        mag = allocArray<double>(env, nr, true);
        seen = allocArray<uint8_t>(env, nr, true);
        cnt = allocArray<int32_t>(env, nr, true);
        touched = allocArray<int32_t>(env, nc, true);
        rowMap = allocArray<int32_t>(env, nr, false);
        colMap = allocArray<int32_t>(env, nc, false);
        stamp = allocArray<int32_t>(env, nr > nc ? nr : nc, false);
        if (!cand || !mag || !seen || !cnt || !touched || !rowMap || !colMap || !stamp)
            return false;
        for (int32_t r = 0; r < nRows; ++r) cand[r] = 1;
        for (int32_t k = 0; k < (nRows > nCols ? nRows : nCols); ++k) stamp[k] = -1;
        return true;
    }
    // A row with two entries in one column is no network row: the network
    // builder reads each entry as an end of its own (two ends of one sign
    // make no link, and the row loses its coefficient in that column), and
    // the greedy pass would reflect the row back and forth without ever
    // resolving the pair.  slot is the row (by columns) or the column (by
    // rows) of an entry of line, the column or row being walked; answers
    // whether the pair is new.
    bool firstInLine(int32_t slot, int32_t line) {
        if (stamp[slot] == line) return false;
        stamp[slot] = line;
        return true;
    }
    // One significant entry of row r: the first sets the magnitude, later
    // ones must match it or its negation within 1e-14, and, divided by it,
    // be +1 or -1 for the network builder too (the absolute test alone lets
    // a row of tiny magnitude through whose entries the builder would not
    // take for ends).  Answers whether it matched.
    bool enter(int32_t r, double v) {
        if (!std::isfinite(v)) {
            cand[r] = 0;
            return false;
        }
        if (!seen[r]) {
            seen[r] = 1;
            mag[r] = std::fabs(v);
        }
        const double ratio = v / mag[r];
        if ((std::fabs(v - mag[r]) > kSignificant && std::fabs(v + mag[r]) > kSignificant) ||
            (std::fabs(ratio - 1.0) > kLpUnitTol && std::fabs(ratio + 1.0) > kLpUnitTol)) {
            cand[r] = 0;
            return false;
        }
        ++cnt[r];
        return true;
    }
    bool isCandidate(int32_t r) const { return cand[r] != 0 && cnt[r] > 0; }
};

void appendToRow(NetExRowRec *row, NetExElement *el) {
    if (row->first == nullptr) row->first = el;
    else row->last->nextInRow = el;
    row->last = el;
}
void appendToCol(NetExColRec *col, NetExElement *el) {
    if (col->first == nullptr) col->first = el;
    else col->last->nextInCol = el;
    col->last = el;
}

// Steps shared by both builders once the candidate rows and touched columns
// are known: the header, the records and their numbering.
NetExMatrix *makeHeader(Environment *env, MatrixWork &w, int32_t nRows, int32_t nCols,
                        uint32_t *status) {
    int64_t elements = 0;
    int32_t candRows = 0, candCols = 0;
    for (int32_t r = 0; r < nRows; ++r) {
        if (w.isCandidate(r)) {
            elements += w.cnt[r];
            w.rowMap[r] = candRows++;
        } else {
            w.rowMap[r] = -1;
        }
    }
    for (int32_t c = 0; c < nCols; ++c) w.colMap[c] = w.touched[c] != 0 ? candCols++ : -1;
    auto *m = static_cast<NetExMatrix *>(ztg::poolAlloc(env, sizeof(NetExMatrix), true));
    if (m == nullptr) {
        ztg::setStatus(status, ZT_E_NOMEM);
        return nullptr;
    }
    m->env = env;
    m->elementCount = static_cast<int32_t>(elements);
    m->lpRows = nRows;
    m->candRows = candRows;
    m->lpCols = nCols;
    m->candCols = candCols;
    ztg::setStatus(status, ZT_OK);
    if (elements == 0) {
        m->candRows = 0;
        m->candCols = 0;
        m->elementCount = 0;
        return m;
    }
    m->elements = allocArray<NetExElement>(env, static_cast<uint64_t>(elements), true);
    m->rows = allocArray<NetExRowRec>(env, static_cast<uint64_t>(candRows), true);
    m->cols = allocArray<NetExColRec>(env, static_cast<uint64_t>(candCols), true);
    if (m->elements == nullptr || m->rows == nullptr || m->cols == nullptr) {
        ztg::setStatus(status, ZT_E_NOMEM);
        return m;
    }
    for (int32_t c = 0; c < nCols; ++c) {
        const int32_t i = w.colMap[c];
        if (i < 0) continue;
        NetExColRec &rec = m->cols[i];
        rec.index = i;
        rec.lpCol = c;
        if (i > 0) m->cols[i - 1].next = &rec;
    }
    for (int32_t r = 0; r < nRows; ++r) {
        const int32_t i = w.rowMap[r];
        if (i < 0) continue;
        NetExRowRec &rec = m->rows[i];
        rec.index = i;
        rec.lpRow = r;
        rec.scale = w.mag[r];
        if (i > 0) m->rows[i - 1].next = &rec;
    }
    return m;
}

void countChains(NetExMatrix *matrix) {
    for (int32_t i = 0; i < matrix->candCols; ++i) {
        int32_t k = 0;
        for (NetExElement *e = matrix->cols[i].first; e != nullptr; e = e->nextInCol) ++k;
        matrix->cols[i].count = k;
    }
    for (int32_t i = 0; i < matrix->candRows; ++i) {
        int32_t k = 0;
        for (NetExElement *e = matrix->rows[i].first; e != nullptr; e = e->nextInRow) ++k;
        matrix->rows[i].count = k;
    }
}

}  // namespace

NetExMatrix *NetEx_BuildMatrixByCols(Environment *env, int32_t, int32_t nCols, int32_t nRows,
                                     int32_t, const double *matVal, const int32_t *matInd,
                                     const int32_t *matCnt, const int32_t *matBeg, const uint8_t *,
                                     uint32_t *status) noexcept {
    MatrixWork w{env};
    // Working arrays
    if (!w.allocate(nRows, nCols)) {
        ztg::setStatus(status, ZT_E_NOMEM);
        return nullptr;
    }
    // Candidate rows: a row's first mismatching entry ends its candidacy
    for (int32_t j = 0; j < nCols; ++j)
        for (int32_t e = matBeg[j]; e < matBeg[j] + matCnt[j]; ++e) {
            if (!significant(matVal[e])) continue;
            if (!w.firstInLine(matInd[e], j)) w.cand[matInd[e]] = 0;
            w.enter(matInd[e], matVal[e]);
        }
    // Columns touched by a candidate row
    for (int32_t j = 0; j < nCols; ++j)
        for (int32_t e = matBeg[j]; e < matBeg[j] + matCnt[j]; ++e)
            if (significant(matVal[e]) && w.isCandidate(matInd[e])) w.touched[j] = 1;
    // The header, the records and their numbering
    NetExMatrix *m = makeHeader(env, w, nRows, nCols, status);
    if (m == nullptr || m->elementCount == 0 || m->elements == nullptr || m->rows == nullptr ||
        m->cols == nullptr)
        return m;
    // Elements column by column; a row's elements end up by increasing column
    int32_t next = 0;
    for (int32_t i = 0; i < m->candCols; ++i) {
        NetExColRec *col = &m->cols[i];
        const int32_t j = col->lpCol;
        for (int32_t e = matBeg[j]; e < matBeg[j] + matCnt[j]; ++e) {
            const int32_t r = matInd[e];
            if (!significant(matVal[e]) || w.rowMap[r] < 0) continue;
            NetExElement *el = &m->elements[next++];
            el->value = matVal[e];
            el->col = col;
            el->row = &m->rows[w.rowMap[r]];
            appendToCol(col, el);
            appendToRow(el->row, el);
        }
    }
    // Chain lengths
    countChains(m);
    return m;
}

NetExMatrix *NetEx_BuildMatrixByRows(Environment *env, int32_t, int32_t nCols, int32_t nRows,
                                     int32_t, const double *matVal, const int32_t *matInd,
                                     const int32_t *matCnt, const int32_t *matBeg, const uint8_t *,
                                     uint32_t *status) noexcept {
    MatrixWork w{env};
    if (!w.allocate(nRows, nCols)) {
        ztg::setStatus(status, ZT_E_NOMEM);
        return nullptr;
    }
    // A row's first mismatching entry ends its walk
    for (int32_t i = 0; i < nRows; ++i)
        for (int32_t e = matBeg[i]; e < matBeg[i] + matCnt[i]; ++e) {
            if (!significant(matVal[e])) continue;
            if (!w.firstInLine(matInd[e], i)) {
                w.cand[i] = 0;
                break;
            }
            if (!w.enter(i, matVal[e])) break;
        }
    // Columns touched by a candidate row
    for (int32_t i = 0; i < nRows; ++i) {
        if (!w.isCandidate(i)) continue;
        for (int32_t e = matBeg[i]; e < matBeg[i] + matCnt[i]; ++e)
            if (significant(matVal[e])) w.touched[matInd[e]] = 1;
    }
    NetExMatrix *m = makeHeader(env, w, nRows, nCols, status);
    if (m == nullptr || m->elementCount == 0 || m->elements == nullptr || m->rows == nullptr ||
        m->cols == nullptr)
        return m;
    // Rows in chain order; a column's elements end up by increasing row
    int32_t next = 0;
    for (int32_t k = 0; k < m->candRows; ++k) {
        NetExRowRec *row = &m->rows[k];
        const int32_t i = row->lpRow;
        for (int32_t e = matBeg[i]; e < matBeg[i] + matCnt[i]; ++e) {
            if (!significant(matVal[e])) continue;
            NetExElement *el = &m->elements[next++];
            el->value = matVal[e];
            el->row = row;
            el->col = &m->cols[w.colMap[matInd[e]]];
            appendToRow(row, el);
            appendToCol(el->col, el);
        }
    }
    countChains(m);
    return m;
}

void NetEx_DestroyMatrix(NetExMatrix *matrix) noexcept {
    if (matrix == nullptr) return;
    Environment *env = matrix->env;
    poolFree(env, matrix->elements);
    poolFree(env, matrix->rows);
    poolFree(env, matrix->cols);
    poolFree(env, matrix);
}

}  // namespace zt
