// The BLAS and LAPACK routines of the eigen solver, in the reference
// Fortran calling convention: every argument by reference, 32-bit integers,
// column-major arrays, and one hidden length argument per character
// argument at the end (gfortran passes them as size_t).
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

double dnrm2_(const int32_t *n, const double *x, const int32_t *incx);
void dscal_(const int32_t *n, const double *alpha, double *x, const int32_t *incx);
void dcopy_(const int32_t *n, const double *x, const int32_t *incx, double *y, const int32_t *incy);
void daxpy_(const int32_t *n, const double *alpha, const double *x, const int32_t *incx, double *y,
            const int32_t *incy);
double ddot_(const int32_t *n, const double *x, const int32_t *incx, const double *y,
             const int32_t *incy);
void dgemv_(const char *trans, const int32_t *m, const int32_t *n, const double *alpha,
            const double *a, const int32_t *lda, const double *x, const int32_t *incx,
            const double *beta, double *y, const int32_t *incy, size_t transLength);
void dgemm_(const char *transa, const char *transb, const int32_t *m, const int32_t *n,
            const int32_t *k, const double *alpha, const double *a, const int32_t *lda,
            const double *b, const int32_t *ldb, const double *beta, double *c, const int32_t *ldc,
            size_t transaLength, size_t transbLength);
void dsymv_(const char *uplo, const int32_t *n, const double *alpha, const double *a,
            const int32_t *lda, const double *x, const int32_t *incx, const double *beta, double *y,
            const int32_t *incy, size_t uploLength);
void dsyevd_(const char *jobz, const char *uplo, const int32_t *n, double *a, const int32_t *lda,
             double *w, double *work, const int32_t *lwork, int32_t *iwork, const int32_t *liwork,
             int32_t *info, size_t jobzLength, size_t uploLength);
void dlarnv_(const int32_t *idist, int32_t *iseed, const int32_t *n, double *x);

}  // extern "C"

// Value-argument wrappers, so that call sites read like the mathematics.
namespace zt::blas {

inline constexpr int32_t kOne = 1;

inline double nrm2(int32_t n, const double *x) { return dnrm2_(&n, x, &kOne); }
inline void scal(int32_t n, double alpha, double *x) { dscal_(&n, &alpha, x, &kOne); }
inline void copy(int32_t n, const double *x, double *y) { dcopy_(&n, x, &kOne, y, &kOne); }
inline void axpy(int32_t n, double alpha, const double *x, double *y) {
    daxpy_(&n, &alpha, x, &kOne, y, &kOne);
}
inline double dot(int32_t n, const double *x, const double *y) {
    return ddot_(&n, x, &kOne, y, &kOne);
}
// y := alpha op(A) x + beta y, with y of stride incy.
inline void gemv(char trans, int32_t m, int32_t n, double alpha, const double *a, int32_t lda,
                 const double *x, double beta, double *y, int32_t incy = 1) {
    dgemv_(&trans, &m, &n, &alpha, a, &lda, x, &kOne, &beta, y, &incy, 1);
}
inline void gemm(char ta, char tb, int32_t m, int32_t n, int32_t k, double alpha, const double *a,
                 int32_t lda, const double *b, int32_t ldb, double beta, double *c, int32_t ldc) {
    dgemm_(&ta, &tb, &m, &n, &k, &alpha, a, &lda, b, &ldb, &beta, c, &ldc, 1, 1);
}
inline void symvLower(int32_t n, double alpha, const double *a, int32_t lda, const double *x,
                      double beta, double *y) {
    const char uplo = 'L';
    dsymv_(&uplo, &n, &alpha, a, &lda, x, &kOne, &beta, y, &kOne, 1);
}
// Eigenvalues ascending in w, orthonormal eigenvectors in the columns of a;
// only the lower triangle of a is read.  Answers LAPACK's info.
inline int32_t syevdLower(int32_t n, double *a, int32_t lda, double *w, double *work, int32_t lwork,
                          int32_t *iwork, int32_t liwork) {
    const char jobz = 'V', uplo = 'L';
    int32_t info = 0;
    dsyevd_(&jobz, &uplo, &n, a, &lda, w, work, &lwork, iwork, &liwork, &info, 1, 1);
    return info;
}
// n numbers uniform on (-1, 1), continuing the stream of the seed.
inline void uniformVector(int32_t *seed, int32_t n, double *x) {
    const int32_t idist = 2;
    dlarnv_(&idist, seed, &n, x);
}

}  // namespace zt::blas
