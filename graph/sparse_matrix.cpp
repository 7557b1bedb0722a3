// Compressed sparse matrices and the symmetry test of a caller's matrix.
#include "graph/sparse_matrix.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "graph/graph_mem.h"

using namespace ztg;

namespace {

double growthFactor(int32_t major) {
    if (major < 1000) return 2.0;
    if (major < 10000) return 1.0;
    if (major < 50000) return 0.5;
    return 0.25;
}

uint32_t fail(uint32_t *status, uint32_t code) {
    setStatus(status, code);
    return code;
}

}  // namespace

SparseMatrix *SparseMatrix_Create(Environment *env, int32_t rowMajored, int32_t majorDim,
                                  int32_t minorDim, int32_t nonzeros, const int32_t *starts,
                                  const int32_t *lengths, const int32_t *indices,
                                  const double *elements, uint32_t *status) {
    // Every vector must lie within the caller's nonzeros entries; the
    // dimensions and the copy's room are checked where it is made.
    if (majorDim > 0 && (starts == nullptr || lengths == nullptr)) {
        fail(status, ZT_E_INVALID);
        return nullptr;
    }
    int64_t total = 0;
    for (int32_t k = 0; k < majorDim; ++k) {
        if (starts[k] < 0 || lengths[k] < 0 ||
            static_cast<int64_t>(starts[k]) + lengths[k] > nonzeros) {
            fail(status, ZT_E_INVALID);
            return nullptr;
        }
        total += lengths[k];
    }
    if (total > nonzeros || (total > 0 && (indices == nullptr || elements == nullptr))) {
        fail(status, ZT_E_INVALID);
        return nullptr;
    }

    SparseMatrix *m =
        SparseMatrix_CreateRows(env, rowMajored, majorDim, minorDim, nonzeros, lengths, status);
    if (m == nullptr) return nullptr;
    for (int32_t k = 0; k < majorDim; ++k) {
        if (lengths[k] > 0) {
            const size_t length = static_cast<size_t>(lengths[k]);
            std::memcpy(m->indices + m->starts[k], indices + starts[k], sizeof(int32_t) * length);
            std::memcpy(m->elements + m->starts[k], elements + starts[k], sizeof(double) * length);
        }
    }
    return m;
}

SparseMatrix *SparseMatrix_CreateRows(Environment *env, int32_t rowMajored, int32_t majorDim,
                                      int32_t minorDim, int32_t nonzeros, const int32_t *lengths,
                                      uint32_t *status) {
    const int64_t capacity =
        static_cast<int64_t>(majorDim) + nonzeros + (rowMajored ? 0 : minorDim);
    if (!envUsable(env) || (rowMajored != 0 && rowMajored != 1) || majorDim < 0 || minorDim < 0 ||
        nonzeros < 0 || capacity > INT32_MAX || (majorDim > 0 && lengths == nullptr)) {
        fail(status, ZT_E_INVALID);
        return nullptr;
    }
    auto *m = static_cast<SparseMatrix *>(poolAlloc(env, sizeof(SparseMatrix), true));
    if (m == nullptr) {
        fail(status, ZT_E_NOMEM);
        return nullptr;
    }
    m->env = env;
    m->rowMajored = rowMajored;
    m->majorDim = majorDim;
    m->minorDim = minorDim;
    m->nonzeros = nonzeros;
    m->majorPlusOne = majorDim + 1;
    m->startLength = rowMajored ? majorDim + 1 : majorDim + minorDim + 1;
    m->majorPlusNonzeros = majorDim + nonzeros;
    m->elementCapacity = static_cast<int32_t>(capacity);
    m->growth1 = m->growth2 = growthFactor(majorDim);

    bool ok = true;
    m->starts = allocArray<int32_t>(env, static_cast<uint64_t>(m->startLength) + 1, true);
    ok = m->starts != nullptr;
    if (ok && majorDim > 0) {
        m->lengths = allocArray<int32_t>(env, static_cast<uint64_t>(m->startLength), true);
        ok = m->lengths != nullptr;
    }
    // The vectors' slots are all written below or by the caller; only the
    // free slot behind each vector is cleared here.
    if (ok && nonzeros > 0) {
        m->indices = allocLargeArray<int32_t>(env, static_cast<uint64_t>(capacity), false);
        m->elements = allocLargeArray<double>(env, static_cast<uint64_t>(capacity), false);
        ok = m->indices != nullptr && m->elements != nullptr;
    }
    if (!ok) {
        SparseMatrix_Destroy(m);
        fail(status, ZT_E_NOMEM);
        return nullptr;
    }
    m->starts[0] = 0;
    for (int32_t k = 0; k < majorDim; ++k) {
        m->starts[k + 1] = m->starts[k] + lengths[k] + 1;
        m->lengths[k] = lengths[k];
    }
    if (m->indices != nullptr) {
        // Free slots: one behind each vector, and what the lengths leave at the end.
        for (int32_t k = 0; k < majorDim; ++k) {
            m->indices[m->starts[k + 1] - 1] = 0;
            m->elements[m->starts[k + 1] - 1] = 0.0;
        }
        for (int64_t p = majorDim > 0 ? m->starts[majorDim] : 0; p < capacity; ++p) {
            m->indices[p] = 0;
            m->elements[p] = 0.0;
        }
    }
    setStatus(status, ZT_OK);
    return m;
}

void SparseMatrix_Destroy(SparseMatrix *m) {
    if (m == nullptr || !envUsable(m->env)) return;
    Environment *env = m->env;
    poolFree(env, m->starts);
    poolFree(env, m->lengths);
    poolFree(env, m->indices);
    poolFree(env, m->elements);
    poolFree(env, m);
}

uint32_t SparseMatrix_Compact(SparseMatrix *m) {
    if (m == nullptr || !envUsable(m->env)) return ZT_E_INVALID;
    int32_t *starts = allocArray<int32_t>(m->env, static_cast<uint64_t>(m->startLength), true);
    if (starts == nullptr) return ZT_E_NOMEM;
    int32_t write = 0;
    starts[0] = 0;
    for (int32_t k = 0; k < m->majorDim; ++k) {
        const int32_t from = m->starts[k];
        const int32_t len = m->lengths[k];
        if (len > 0 && from != write) {
            std::memmove(m->indices + write, m->indices + from,
                         sizeof(int32_t) * static_cast<size_t>(len));
            std::memmove(m->elements + write, m->elements + from,
                         sizeof(double) * static_cast<size_t>(len));
        }
        write += len;
        starts[k + 1] = write;
    }
    poolFree(m->env, m->starts);
    m->starts = starts;
    return ZT_OK;
}

int32_t SparseMatrix_NumRows(const SparseMatrix *m) {
    return m == nullptr ? 0 : m->rowMajored ? m->majorDim : m->minorDim;
}
int32_t SparseMatrix_NumCols(const SparseMatrix *m) {
    return m == nullptr ? 0 : m->rowMajored ? m->minorDim : m->majorDim;
}

// ---- symmetry ---------------------------------------------------------------------

namespace {

constexpr double kSymmetryTolerance = 1e-6;

// Only a difference greater than the tolerance counts, so a NaN on either
// side does not.
bool differs(double a, double b) { return std::fabs(a - b) > kSymmetryTolerance; }

// The first entry with column c in row r, by a search of the row.
const double *firstInRowScan(const int32_t *starts, const int32_t *lengths, const int32_t *indices,
                             const double *values, int32_t r, int32_t c) {
    for (int32_t p = starts[r], e = starts[r] + lengths[r]; p < e; ++p)
        if (indices[p] == c) return values + p;
    return nullptr;
}

// The same in a row sorted by column: its lower bound.
const double *firstInRowSorted(const int32_t *starts, const int32_t *lengths,
                               const int32_t *indices, const double *values, int32_t r, int32_t c) {
    int32_t lo = starts[r], hi = starts[r] + lengths[r];
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (indices[mid] < c) lo = mid + 1;
        else hi = mid;
    }
    return lo < starts[r] + lengths[r] && indices[lo] == c ? values + lo : nullptr;
}

// Unsorted rows through a transpose: column j's entries grouped by row, and
// per row r the first value of each column, stamped with r.
int32_t symmetricByTranspose(Environment *env, int32_t n, const int32_t *starts,
                             const int32_t *lengths, const int32_t *indices, const double *values,
                             int64_t nnz, bool *done) {
    *done = false;
    int64_t *tStart = allocArray<int64_t>(env, static_cast<uint64_t>(n) + 1, true);
    int32_t *tRow = allocArray<int32_t>(env, static_cast<uint64_t>(nnz), false);
    double *tVal = allocArray<double>(env, static_cast<uint64_t>(nnz), false);
    int32_t *stamp = allocArray<int32_t>(env, static_cast<uint64_t>(n), false);
    double *first = allocArray<double>(env, static_cast<uint64_t>(n), false);
    int32_t answer = 1;
    if (tStart != nullptr && tRow != nullptr && tVal != nullptr && stamp != nullptr &&
        first != nullptr) {
        *done = true;
        for (int32_t i = 0; i < n; ++i)
            for (int32_t p = starts[i], e = starts[i] + lengths[i]; p < e; ++p)
                ++tStart[indices[p] + 1];
        for (int32_t j = 0; j < n; ++j) tStart[j + 1] += tStart[j];
        for (int32_t i = 0; i < n; ++i)
            for (int32_t p = starts[i], e = starts[i] + lengths[i]; p < e; ++p) {
                const int64_t at = tStart[indices[p]]++;
                tRow[at] = i;
                tVal[at] = values[p];
            }
        // tStart[j] now ends column j; shift back to starts.
        for (int32_t j = n; j > 0; --j) tStart[j] = tStart[j - 1];
        tStart[0] = 0;
        for (int32_t i = 0; i < n; ++i) stamp[i] = -1;
        for (int32_t r = 0; r < n && answer == 1; ++r) {
            for (int32_t p = starts[r] + lengths[r] - 1; p >= starts[r]; --p) {
                // Walking backwards leaves the first occurrence of each column.
                stamp[indices[p]] = r;
                first[indices[p]] = values[p];
            }
            // Entries (i, r, v) of column r: row r must hold column i with v.
            for (int64_t q = tStart[r]; q < tStart[r + 1]; ++q) {
                const int32_t i = tRow[q];
                if (i == r) continue;
                if (stamp[i] != r || differs(first[i], tVal[q])) {
                    answer = 0;
                    break;
                }
            }
        }
    }
    poolFree(env, tStart);
    poolFree(env, tRow);
    poolFree(env, tVal);
    poolFree(env, stamp);
    poolFree(env, first);
    return answer;
}

// Rows sorted by column without repeats, in one sweep: rows are taken in
// order, and the entries of row j beyond the diagonal meet their mirrors in
// the order of their columns, so a cursor per row names the only place where
// the mirror of the next entry (r, j), j < r, may be.  Every cursor must reach
// its row's end.
int32_t symmetricByCursors(Environment *env, int32_t n, const int32_t *starts,
                           const int32_t *lengths, const int32_t *indices, const double *values,
                           bool *done) {
    *done = false;
    int32_t *cursor = allocArray<int32_t>(env, static_cast<uint64_t>(n), false);
    if (cursor == nullptr) return 1;
    *done = true;
    for (int32_t r = 0; r < n; ++r) {
        int32_t p = starts[r];
        const int32_t e = starts[r] + lengths[r];
        while (p < e && indices[p] <= r) ++p;
        cursor[r] = p;
    }
    int32_t answer = 1;
    for (int32_t r = 0; r < n && answer == 1; ++r) {
        for (int32_t p = starts[r], e = starts[r] + lengths[r]; p < e && indices[p] < r; ++p) {
            const int32_t j = indices[p];
            const int32_t q = cursor[j];
            if (q == starts[j] + lengths[j] || indices[q] != r || differs(values[q], values[p])) {
                answer = 0;
                break;
            }
            cursor[j] = q + 1;
        }
    }
    for (int32_t r = 0; r < n && answer == 1; ++r)
        if (cursor[r] != starts[r] + lengths[r]) answer = 0;
    poolFree(env, cursor);
    return answer;
}

}  // namespace

int32_t SparseMatrix_IsSymmetric(int32_t rows, int32_t columns, const int32_t *starts,
                                 const int32_t *lengths, const int32_t *indices,
                                 const double *values, Environment *env, bool mirrored) {
    if (rows != columns || rows < 0) return 0;
    if (rows == 0) return 1;
    if (starts == nullptr || lengths == nullptr) return 0;
    // Check the pattern first: every column inside, every row sorted or not.
    bool sorted = true, repeats = false;
    int64_t nnz = 0;
    for (int32_t i = 0; i < rows; ++i) {
        if (starts[i] < 0 || lengths[i] < 0 ||
            static_cast<int64_t>(starts[i]) + lengths[i] > INT32_MAX)
            return 0;
        if (lengths[i] > 0 && (indices == nullptr || values == nullptr)) return 0;
        nnz += lengths[i];
        for (int32_t p = starts[i], e = starts[i] + lengths[i]; p < e; ++p) {
            if (indices[p] < 0 || indices[p] >= rows) return 0;
            if (p > starts[i] && indices[p] <= indices[p - 1]) {
                if (indices[p] < indices[p - 1]) sorted = false;
                else repeats = true;
            }
        }
    }
    // Written in mirrored pairs with every pair its own column: each entry's
    // only mirror is its partner.
    if (mirrored && sorted && !repeats) return 1;
    if (sorted && !repeats && envUsable(env)) {
        bool done = false;
        const int32_t answer =
            symmetricByCursors(env, rows, starts, lengths, indices, values, &done);
        if (done) return answer;
    }
    if (!sorted && envUsable(env)) {
        bool done = false;
        const int32_t answer =
            symmetricByTranspose(env, rows, starts, lengths, indices, values, nnz, &done);
        if (done) return answer;
    }
    for (int32_t i = 0; i < rows; ++i)
        for (int32_t p = starts[i], e = starts[i] + lengths[i]; p < e; ++p) {
            const int32_t j = indices[p];
            if (j == i) continue;
            const double *mirror = sorted ? firstInRowSorted(starts, lengths, indices, values, j, i)
                                          : firstInRowScan(starts, lengths, indices, values, j, i);
            if (mirror == nullptr || differs(*mirror, values[p])) return 0;
        }
    return 1;
}
