// Sparse kernels of the eigen solver: the infinity norm that sizes the
// search space, the row-range product every matrix-vector product is made
// of, the dense expansion of small matrices and the balanced row split of
// the worker team.
#include <cmath>
#include <cstring>

#include "eigen/eig_solver.h"

namespace zt {

double Csr_InfNorm(int32_t n, const int32_t *rowStarts, const double *values) noexcept {
    double best = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        // Four partial sums keep the additions independent.
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        int32_t k = rowStarts[i];
        const int32_t e = rowStarts[i + 1];
        for (; k + 4 <= e; k += 4) {
            s0 += std::fabs(values[k]);
            s1 += std::fabs(values[k + 1]);
            s2 += std::fabs(values[k + 2]);
            s3 += std::fabs(values[k + 3]);
        }
        for (; k < e; ++k) s0 += std::fabs(values[k]);
        const double s = (s0 + s1) + (s2 + s3);
        if (s > best) best = s;
    }
    return best;
}

namespace {

// The values of a row as the products read them: the matrix's own, or 1.0
// for a matrix whose values are all 1.0, which then reads only the column
// indices and x.  x[c] is exactly 1.0 * x[c], so both give the same sums
// bit for bit.
struct StoredValues {
    const double *values;
    double operator[](int32_t k) const { return values[k]; }
};
struct UnitValues {
    double operator[](int32_t) const { return 1.0; }
};

// One row with four partial sums.
template <typename Values>
inline double rowDot(int32_t k, int32_t e, const int32_t *col, Values val, const double *x) {
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    for (; k + 4 <= e; k += 4) {
        s0 += val[k] * x[col[k]];
        s1 += val[k + 1] * x[col[k + 1]];
        s2 += val[k + 2] * x[col[k + 2]];
        s3 += val[k + 3] * x[col[k + 3]];
    }
    for (; k < e; ++k) s0 += val[k] * x[col[k]];
    return (s0 + s1) + (s2 + s3);
}

// Two rows at a time: their loads overlap, so the gathers of one hide the
// latency of the other.  The pair shares one loop while both rows have two
// entries left, and each row ends in rowDot's four partial sums: where a
// row's entries pass from two partial sums to four depends on its partner's
// length, so a row's last bits depend on the row it is paired with.  The
// pairs run from the first row of the range, so a range that begins at an
// odd row (a worker team's part may) pairs its rows differently from the
// whole product: the two agree to rounding, not bit for bit.
template <typename Values>
void matvecRows(int32_t rows, const int32_t *rowStarts, const int32_t *colIndices, Values values,
                const double *x, double *y) {
    int32_t r = 0;
    for (; r + 2 <= rows; r += 2) {
        int32_t a = rowStarts[r], ae = rowStarts[r + 1];
        int32_t b = ae, be = rowStarts[r + 2];
        double a0 = 0.0, a1 = 0.0, b0 = 0.0, b1 = 0.0;
        while (a + 2 <= ae && b + 2 <= be) {
            a0 += values[a] * x[colIndices[a]];
            a1 += values[a + 1] * x[colIndices[a + 1]];
            b0 += values[b] * x[colIndices[b]];
            b1 += values[b + 1] * x[colIndices[b + 1]];
            a += 2;
            b += 2;
        }
        y[r] = (a0 + a1) + rowDot(a, ae, colIndices, values, x);
        y[r + 1] = (b0 + b1) + rowDot(b, be, colIndices, values, x);
    }
    if (r < rows) y[r] = rowDot(rowStarts[r], rowStarts[r + 1], colIndices, values, x);
}

}  // namespace

bool Csr_UnitValues(int64_t nnz, const double *values) noexcept {
    for (int64_t k = 0; k < nnz; ++k)
        if (values[k] != 1.0) return false;
    return true;
}

void Csr_MatvecRows(int32_t rows, const int32_t *rowStarts, const int32_t *colIndices,
                    const double *values, const double *x, double *y) noexcept {
    if (values == nullptr) matvecRows(rows, rowStarts, colIndices, UnitValues{}, x, y);
    else matvecRows(rows, rowStarts, colIndices, StoredValues{values}, x, y);
}

void Csr_ToDense(int32_t n, int32_t rows, const int32_t *rowStarts, const int32_t *colIndices,
                 const double *values, double *dense) noexcept {
    for (int32_t i = 0; i < rows; ++i) {
        double *row = dense + static_cast<int64_t>(i) * n;
        std::memset(row, 0, sizeof(double) * static_cast<size_t>(n));
        // Repeated columns add up, as they do in the products.
        for (int32_t k = rowStarts[i]; k < rowStarts[i + 1]; ++k) row[colIndices[k]] += values[k];
    }
}

void Csr_BalanceSplit(int32_t n, const int32_t *rowStarts, int32_t step, int32_t lo, int32_t hi,
                      int32_t start, int32_t *end) noexcept {
    const auto count = [&](int32_t e) { return rowStarts[e] - rowStarts[start]; };
    int32_t e = *end;
    int32_t candidate, previous;
    if (count(e) >= hi) {
        candidate = e - (e - start) / 2;
        previous = e;
    } else if (count(e) > lo) {
        return;
    } else {
        // Grow by half steps until the part holds lo entries or the rows run out.
        // A step below 2 would never move: grow by at least one row.
        const int32_t half = step / 2 > 0 ? step / 2 : 1;
        int32_t c = e;
        previous = e;
        while (c < n && count(c) < lo) {
            previous = c;
            c = c + half < n ? c + half : n;
        }
        candidate = c;
    }
    for (int32_t round = 0; round < 11; ++round) {
        const int32_t d = (candidate > previous ? candidate - previous : previous - candidate) / 2;
        int32_t next;
        if (count(candidate) >= hi) {
            next = candidate - d;
        } else if (count(candidate) > lo) {
            *end = candidate;
            return;
        } else {
            next = candidate + d < n ? candidate + d : n;
        }
        previous = candidate;
        candidate = next;
    }
    *end = candidate;
}

int32_t Eig_MatvecSerial(void *context, const double *x, double *y) noexcept {
    const auto *csr = static_cast<const EigCsr *>(context);
    Csr_MatvecRows(csr->n, csr->rowStarts, csr->colIndices, csr->unitValues ? nullptr : csr->values,
                   x, y);
    return kEigOk;
}

}  // namespace zt
