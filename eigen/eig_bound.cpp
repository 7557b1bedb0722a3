// A certificate for the largest eigenvalue of a matrix whose off-diagonal
// entries are all >= 0, from one product with the answered vector.
//
// Such a matrix is block diagonal over the connected components of its
// nonzero off-diagonal entries, each block irreducible.  For a block C and
// any vector u of one sign on C, the Collatz-Wielandt bound gives
//     lambda_max(A_C) <= max_{i in C} (A u)_i / u_i
//                      = theta + max_{i in C} (A u - theta u)_i / u_i
// for every theta (a shift by s I with s >= -min a_ii makes the block
// non-negative and cancels out of the ratio, so the diagonal may have any
// sign).  Gershgorin's row sums bound every block as well; they are all a
// block where u changes sign or vanishes has.  The bound proves the answer
// (theta, u) the largest eigenpair, to within margin, when every block's
// bound lies within margin of theta; a second block that reaches theta
// within margin may hold a copy of it, and then the certificate declines
// and leaves the question to the iteration's search for missed copies.
//
// Every sum carries its own rounding allowance, so the bound holds for the
// computed vector as it is, however small its entries.  The rows are read
// in order, as a product reads them; the components come from a union-find
// pass over the column indices.
#include <cfloat>
#include <cmath>

#include "base/rounding.h"
#include "eigen/eig_solver.h"
#include "graph/union_find.h"

namespace zt {

namespace {

// Entries of u at or below this magnitude are not trusted as positive;
// far above it the ratios' allowances need no care for underflow.
constexpr double kSmallestEntry = 0x1p-900;
// What underflow can take from one product of a row (absolute).
constexpr double kUnderflow = DBL_MIN;

// Sign flags of u on a block.
enum : uint8_t { kPositive = 1, kNegative = 2, kSmall = 4 };

}  // namespace

bool Csr_OffDiagonalNonNegative(const EigCsr &a, double *lowestDiagonal) noexcept {
    double lowest = HUGE_VAL;
    for (int32_t i = 0; i < a.n; ++i) {
        double diagonal = 0.0;  // repeated entries add up
        for (int32_t p = a.rowStarts[i]; p < a.rowStarts[i + 1]; ++p) {
            if (a.colIndices[p] == i) diagonal += a.values[p];
            else if (!(a.values[p] >= 0.0)) return false;
        }
        if (diagonal < lowest) lowest = diagonal;
    }
    *lowestDiagonal = lowest;
    return true;
}

int32_t Csr_LabelComponents(const EigCsr &a, int32_t *root, int32_t *sets) noexcept {
    const int32_t n = a.n;
    // Row i is element i + 1 of the sets.
    for (int32_t i = 0; i <= n; ++i) sets[i] = 0;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t p = a.rowStarts[i]; p < a.rowStarts[i + 1]; ++p) {
            const int32_t j = a.colIndices[p];
            if (j >= i || a.values[p] == 0.0) continue;  // each link once, from its later end
            ztg::ufUnite(sets, i + 1, j + 1);
        }
    // Rows in order: the first row of a set labels it, kept at the entry of
    // the set's root row until every row of the set has read it.
    for (int32_t i = 0; i < n; ++i) root[i] = -1;
    int32_t components = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t top = ztg::ufFind(sets, i + 1) - 1;
        if (root[top] < 0) {
            root[top] = i;
            ++components;
        }
        root[i] = root[top];
    }
    return components;
}

bool Eig_LargestCertified(const EigBound &b, const double *u, double theta, double margin,
                          double *image) noexcept {
    const EigCsr &a = *b.a;
    const int32_t n = a.n;
    const int32_t *root = b.root;
    // Per block (indexed by its root): the largest ratio, the largest row
    // sum (both less theta) and the sign flags.
    double *ratios = b.work, *rowSums = b.work + n;
    auto *flags = reinterpret_cast<uint8_t *>(b.work + 2 * static_cast<int64_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        ratios[i] = rowSums[i] = -HUGE_VAL;
        flags[i] = 0;
    }
    for (int32_t i = 0; i < n; ++i) {
        const int32_t first = a.rowStarts[i], last = a.rowStarts[i + 1];
        double au = 0.0, abs = 0.0, diagonal = 0.0, off = 0.0;
        for (int32_t p = first; p < last; ++p) {
            const int32_t j = a.colIndices[p];
            const double v = a.values[p] * b.scale;
            const double t = v * u[j];
            au += t;
            abs += std::fabs(t);
            if (j == i) diagonal += v;
            else off += v;
        }
        if (image != nullptr) image[i] = au;
        // A row's m products, their sum and theta u_i, and the allowance
        // itself: gamma of m + 3 roundings, taken twice.
        const double m = static_cast<double>(last - first) + 3.0;
        const double rounding = 2.0 * Rounding_Gamma(m);
        // Gershgorin: a_ii + sum |a_ij| (all >= 0), less theta.
        const double g = diagonal + off;
        const double rowSum =
            (g - theta) + rounding * (std::fabs(diagonal) + off + std::fabs(g) + std::fabs(theta)) +
            m * kUnderflow;
        // Collatz-Wielandt: (A u - theta u)_i / u_i, rounded upwards.
        const double ui = u[i];
        uint8_t f = ui > 0.0 ? kPositive : ui < 0.0 ? kNegative : 0;
        double q = -HUGE_VAL;
        if (std::fabs(ui) > kSmallestEntry) {
            const double r = au - theta * ui;
            const double allowance =
                rounding * (abs + std::fabs(theta * ui) + std::fabs(r)) + m * kUnderflow;
            // Two quotients and their sum, each rounded: allowed for
            // relative to the terms, which may cancel.
            const double quotient = r / ui, slack = allowance / std::fabs(ui);
            q = quotient + slack + (std::fabs(quotient) + slack) * (2.0 * Rounding_Gamma(2.0));
        } else {
            f |= kSmall;
        }
        const int32_t block = root[i];
        if (q > ratios[block]) ratios[block] = q;
        if (rowSum > rowSums[block]) rowSums[block] = rowSum;
        flags[block] |= f;
    }
    int32_t reaching = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (root[i] != i) continue;
        const bool oneSign = flags[i] == kPositive || flags[i] == kNegative;
        const double excess = oneSign && ratios[i] < rowSums[i] ? ratios[i] : rowSums[i];
        if (!(excess <= margin)) return false;
        if (excess >= -margin && ++reaching > 1) return false;
    }
    return true;
}

}  // namespace zt
