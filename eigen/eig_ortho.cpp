// Orthogonalisation helpers of the Jacobi-Davidson iteration: Gram-Schmidt
// with reorthogonalisation and random replacement of lost columns, the
// deflation of a restart's previous direction against the kept Ritz
// coefficient vectors, and one triangle of a symmetric Gram product.
#include <cmath>
#include <cstring>

#include "eigen/eig_lapack.h"
#include "eigen/eig_solver.h"

namespace zt {

namespace {

constexpr double kEps = 1.110223024625157e-16;      // half the machine epsilon
constexpr double kSqrtEps = 1.053671212772351e-08;  // its square root
constexpr double kKeepRatio = 0.7071067811865475;   // a column keeping this much is accepted
constexpr double kDeflateDrop =
    5.551115123125785e-16;  // absolute: coefficient vectors have unit size
constexpr int32_t kMaxReplacements = 10;

}  // namespace

int32_t Eig_OrthoGramSchmidt(int32_t first, int32_t last, double *V, int32_t *seed, int32_t n,
                             double *work) noexcept {
    for (int32_t j = first; j <= last; ++j) {
        double *v = V + static_cast<int64_t>(j) * n;
        int32_t replacements = 0;
        for (;;) {
            double s0 = std::sqrt(blas::dot(n, v, v));
            bool accepted = false;
            for (int32_t pass = 0; pass < 2 && !accepted; ++pass) {
                double s1 = s0;
                if (j > 0) {
                    blas::gemv('T', n, j, 1.0, V, n, v, 0.0, work);
                    blas::gemv('N', n, j, -1.0, V, n, work, 1.0, v);
                    // The norm after the projection follows from Pythagoras;
                    // only when that loses too many digits is v swept again.
                    const double est = s0 * s0 - blas::dot(j, work, work);
                    s1 = est > 0.0 ? std::sqrt(est) : 0.0;
                    if (pass == 1 || s1 < kSqrtEps * s0) s1 = std::sqrt(blas::dot(n, v, v));
                }
                if (!(s1 > kEps * s0)) break;  // lost (a NaN counts as lost)
                if (s1 > kKeepRatio * s0) {
                    blas::scal(n, 1.0 / s1, v);
                    accepted = true;
                } else {
                    s0 = s1;
                }
            }
            if (accepted) break;
            if (replacements == kMaxReplacements) return kEigOrthoFailed;
            blas::uniformVector(seed, n, v);
            ++replacements;
        }
    }
    return kEigOk;
}

int32_t Eig_OrthoBlockDeflate(int32_t count, double *P, int32_t ldP, int32_t m, const double *Q,
                              int32_t len, double *work) noexcept {
    int32_t j = 0;
    while (j < count) {
        double *p = P + static_cast<int64_t>(j) * ldP;
        bool dropped = false;
        for (int32_t pass = 0; pass < 3; ++pass) {
            if (m > 0) {
                blas::gemv('T', len, m, 1.0, Q, len, p, 0.0, work);
                blas::gemv('N', len, m, -1.0, Q, len, work, 1.0, p);
            }
            if (j > 0) {
                blas::gemv('T', len, j, 1.0, P, ldP, p, 0.0, work);
                blas::gemv('N', len, j, -1.0, P, ldP, work, 1.0, p);
            }
            const double nrm = blas::nrm2(len, p);
            if (!(nrm >= kDeflateDrop)) {
                // Vanished: the vectors behind it move down one place.
                --count;
                if (count > j)
                    std::memmove(
                        p, p + ldP,
                        sizeof(double) * static_cast<size_t>(count - j) * static_cast<size_t>(ldP));
                dropped = true;
                break;
            }
            blas::scal(len, 1.0 / nrm, p);
        }
        if (!dropped) ++j;
    }
    return count;
}

void Eig_GemmTriangle(const char *uplo, const char *transa, const char *transb, const int32_t *m,
                      const int32_t *k, const double *alpha, const double *A, const int32_t *lda,
                      const double *B, const int32_t *ldb, const double *beta, double *G,
                      const int32_t *ldg, double *work) noexcept {
    const int32_t mm = *m;
    const bool lower = *uplo == 'L' || *uplo == 'l';
    const bool aT = *transa == 'T' || *transa == 't';
    const bool bT = *transb == 'T' || *transb == 't';
    if (mm > kGemmTriangleBase) {
        const int32_t m1 = mm / 2, m2 = mm - m1;
        // Row m1 of op(A) and column m1 of op(B).
        const double *A1 = aT ? A + static_cast<int64_t>(m1) * *lda : A + m1;
        const double *B1 = bT ? B + m1 : B + static_cast<int64_t>(m1) * *ldb;
        Eig_GemmTriangle(uplo, transa, transb, &m1, k, alpha, A, lda, B, ldb, beta, G, ldg, work);
        if (lower) {
            dgemm_(transa, transb, &m2, &m1, k, alpha, A1, lda, B, ldb, beta, G + m1, ldg, 1, 1);
        } else {
            dgemm_(transa, transb, &m1, &m2, k, alpha, A, lda, B1, ldb, beta,
                   G + static_cast<int64_t>(m1) * *ldg, ldg, 1, 1);
        }
        Eig_GemmTriangle(uplo, transa, transb, &m2, k, alpha, A1, lda, B1, ldb, beta,
                         G + m1 + static_cast<int64_t>(m1) * *ldg, ldg, work);
        return;
    }
    const double zero = 0.0;
    dgemm_(transa, transb, m, m, k, alpha, A, lda, B, ldb, &zero, work, m, 1, 1);
    const bool add = *beta != 0.0;
    for (int32_t j = 0; j < mm; ++j) {
        const int32_t from = lower ? j : 0, to = lower ? mm : j + 1;
        double *g = G + static_cast<int64_t>(j) * *ldg;
        const double *w = work + static_cast<int64_t>(j) * mm;
        for (int32_t i = from; i < to; ++i) g[i] = add ? g[i] + w[i] : w[i];
    }
}

}  // namespace zt
