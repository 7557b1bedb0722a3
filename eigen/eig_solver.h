// The eigen solver: a few eigenpairs at one end of the spectrum of a real
// symmetric sparse matrix held in compressed sparse rows (both triangles
// stored), by a Jacobi-Davidson iteration whose projected eigenproblems go
// to LAPACK.  A caller makes an EigHandle, sets options by code, calls
// Eig_Solve and destroys the handle; every operation answers a solver code.
#pragma once

#include <cstdint>

#include "zt_host.h"

namespace zt {

// Solver codes; any other non-zero answer is a failing product's status.
enum : int32_t {
    kEigOk = 0,
    kEigNoMemory = 1,  // also: the worker team could not be set up
    kEigBadOption = 9,
    kEigStagnated = 10,  // also: the dense eigensolver failed
    kEigOrthoFailed = 11,
    kEigWorkLimit = 12,
};

// Option codes that the solver reads.
inline constexpr uint32_t kEigOptThreads = 0;
inline constexpr uint32_t kEigOptWorkLimit = 24;
inline constexpr uint32_t kEigOptTarget = 25;
inline constexpr uint32_t kEigOptCount = 26;
inline constexpr uint32_t kEigOptLast = 28;

struct EigTeam;

struct EigHandle {
    ZtPool *pool;       // all working memory of a solve
    ZtLog *hostLog;     // kept only
    int32_t option1;    // 0..7
    int32_t option7;    // -1..4
    int32_t threads;    // code 0: capped by the host's core count
    int32_t option2;    // 0, 1
    int32_t option6;    // 1 or more
    int32_t option3;    // 0, 1
    int32_t option4;    // 0, 1
    int32_t option5;    // 0 or more
    int32_t option8;    // 0, 1
    int32_t option9;    // 0, 1
    int32_t option15;   // 0, 1
    int32_t option14;   // 0, 1
    int32_t option16;   // 0 or more
    int32_t option17;   // 1 or more
    int32_t option18;   // 1 or more
    int32_t option19;   // 0..2
    int32_t option23;   // 0, 1
    int32_t workLimit;  // code 24: above 0 caps the products, else 10000 per eigenpair
    uint8_t target;     // code 25: 'S' smallest, 'L' largest
    int32_t count;      // code 26: eigenpairs wanted
    EigTeam *team;      // never filled: the team of a solve lives in Eig_Solve
    // Set by every solve: the matrix-vector products it took.
    int32_t products;
};

// ---- matrix and products

// The matrix as the solver reads it; the arrays are the caller's.
struct EigCsr {
    int32_t n;
    const int32_t *rowStarts;  // n + 1 entries
    const int32_t *colIndices;
    const double *values;
    bool unitValues;  // every value is 1.0: the products need not read them
};

// y := A x over all n rows; 0 on success, else a failure status passed up.
using EigMatvecFn = int32_t (*)(void *context, const double *x, double *y);

double Csr_InfNorm(int32_t n, const int32_t *rowStarts, const double *values) noexcept;
// y[r] := row r of A times x for the rows of a range; rowStarts and y point
// at the range's first row, indices, values and x are absolute.  Null
// values stand for 1.0 everywhere (the same sums, bit for bit).
void Csr_MatvecRows(int32_t rows, const int32_t *rowStarts, const int32_t *colIndices,
                    const double *values, const double *x, double *y) noexcept;
// Rows 0 to rows-1 of the dense n-column matrix (row-major); repeated
// columns in a row are summed, as in the products.
void Csr_ToDense(int32_t n, int32_t rows, const int32_t *rowStarts, const int32_t *colIndices,
                 const double *values, double *dense) noexcept;
// The end row of a part beginning at start whose entry count lies strictly
// between lo and hi where a row boundary allows it; end holds the first guess.
void Csr_BalanceSplit(int32_t n, const int32_t *rowStarts, int32_t step, int32_t lo, int32_t hi,
                      int32_t start, int32_t *end) noexcept;
// Whether all nnz values are 1.0 (the matrix of an unweighted graph).
bool Csr_UnitValues(int64_t nnz, const double *values) noexcept;
int32_t Eig_MatvecSerial(void *context, const double *x, double *y) noexcept;
// Whether every off-diagonal entry is >= 0 (diagonal entries may have any
// sign); if so, the lowest diagonal entry (repeated entries added up).
bool Csr_OffDiagonalNonNegative(const EigCsr &a, double *lowestDiagonal) noexcept;
// The connected components of the nonzero off-diagonal entries: root[i]
// is the smallest row of row i's component; answers their count.  sets is
// room for n + 1 integers.
int32_t Csr_LabelComponents(const EigCsr &a, int32_t *root, int32_t *sets) noexcept;
// What the bound below reads besides the vector: the matrix (its values
// times scale, off-diagonal entries >= 0), the components of
// Csr_LabelComponents, and room for 2.125 n doubles.
struct EigBound {
    const EigCsr *a;
    double scale;
    const int32_t *root;
    double *work;
};
// Whether the vector u proves that no eigenvalue of the bound's matrix
// exceeds theta by more than margin and that at most one component can
// reach theta within margin (Collatz-Wielandt where u has one sign on a
// component, Gershgorin elsewhere, with every rounding allowed for).  One
// pass over the rows in order, the cost of one product.  When image is not
// null it receives A u times scale.
bool Eig_LargestCertified(const EigBound &b, const double *u, double theta, double margin,
                          double *image = nullptr) noexcept;

// ---- worker team (more than one thread)

struct CsrPart {
    const double *x;
    double *y;                 // the output of the part's first row
    const int32_t *rowStarts;  // the part's first row start
    const int32_t *colIndices;
    const double *values;  // null: every value is 1.0
    int32_t rows;
    int32_t firstRow;
};

struct EigTeamTask {
    CsrPart *parts;
    uint64_t *counter;  // the parts handed out in the product under way
};

struct EigTeam {
    ZtTeam *team;  // only with two parts or more
    int32_t parts;
    int32_t reserved;
    EigTeamTask *task;
    ZtModule *module;  // the worker-team module, released with the team
};

struct EigTeamCtx {
    EigCsr csr;
    EigTeam *team;
};

// The worker-team description handed to ZtModule.CreateTeam.
struct EigTeamJob {
    int64_t workers;
    int64_t maxWorkers;
    int64_t jobsPerStart;
    uint32_t (*function)(void *, void *);
    int64_t reserved1;
    int64_t reserved2;
    uint32_t flags;
    uint8_t zero[52];
};
static_assert(sizeof(EigTeamJob) == 104, "the worker-team job is 104 bytes");

// The part count for nnz stored entries and t threads.
int32_t Eig_TeamPartCount(int64_t nnz, int32_t threads) noexcept;
int32_t Eig_CreateTeam(int32_t n, const int32_t *rowStarts, const int32_t *colIndices,
                       const double *values, EigHandle *handle, EigTeam **team) noexcept;
int32_t Eig_TeamMatvec(const double *x, double *y, EigTeam *team) noexcept;
int32_t Eig_MatvecTeam(void *context, const double *x, double *y) noexcept;
uint32_t Eig_TeamWorker(void *ignored, void *task) noexcept;
void Eig_DestroyTeam(EigHandle *handle, EigTeam **team) noexcept;
uint64_t Atomic_Add64(uint64_t *address, int64_t addend) noexcept;

// ---- orthogonalisation and Gram products

int32_t Eig_OrthoGramSchmidt(int32_t first, int32_t last, double *V, int32_t *seed, int32_t n,
                             double *work) noexcept;
int32_t Eig_OrthoBlockDeflate(int32_t count, double *P, int32_t ldP, int32_t m, const double *Q,
                              int32_t len, double *work) noexcept;
// The triangle of G := alpha op(A) op(B) + beta G, split in halves down to
// base blocks of at most kGemmTriangleBase rows, each formed whole by dgemm
// in work (kGemmTriangleBase^2 doubles) and its triangle copied.
inline constexpr int32_t kGemmTriangleBase = 32;
void Eig_GemmTriangle(const char *uplo, const char *transa, const char *transb, const int32_t *m,
                      const int32_t *k, const double *alpha, const double *A, const int32_t *lda,
                      const double *B, const int32_t *ldb, const double *beta, double *G,
                      const int32_t *ldg, double *work) noexcept;

// ---- the iteration

struct EigProblem {
    int32_t n;
    int32_t nev;
    uint8_t target;
    int32_t basisLimit;   // mb; mb = n selects the dense path
    int32_t restartSize;  // m
    int32_t products;
    int32_t productLimit;
    int32_t outerSteps;
    int32_t converged;  // c
    double tolerance;
    double normEstimate;
    double bestResidual;
    int32_t stagnation;
    void *context;
    EigMatvecFn matvec;
    double *gramWork;
    // The iterated matrix is the caller's times this power of two (1.0
    // unless Eig_Solve scaled it): Ritz values, residuals and the norm
    // estimate are in the iterated matrix's units; the outputs and the
    // rules tied to the size of the caller's matrix are not.
    double scale = 1.0;
    // The caller's matrix as it is (unscaled), for checks that read it.
    const EigCsr *csr = nullptr;
};

// The norm estimate in the caller's units.
inline double Eig_CallerNorm(const EigProblem *p) { return p->normEstimate / p->scale; }

// One matrix-vector product, counted.
inline int32_t Eig_Product(EigProblem *p, const double *x, double *y) {
    ++p->products;
    return p->matvec(p->context, x, y);
}

// The correction equation of the Ritz pair (u, theta) with residual r of
// norm rn; t is left in work[0..n) and the step count in *steps.
int32_t Eig_SolveCorrection(EigProblem *problem, const double *u, const double *r, double theta,
                            double rn, int32_t stepCap, double *work, int32_t *steps) noexcept;
int32_t Eig_JdIterate(EigHandle *handle, EigProblem *problem, int32_t *initialBlock,
                      double *eigenvalues, double *eigenvectors, double *residuals) noexcept;

// ---- handle and driver

EigHandle *Eig_Create(ZtPool *pool, ZtLog *hostLog, int32_t *code) noexcept;
int32_t Eig_SetIntOption(EigHandle *handle, uint32_t code, int32_t value) noexcept;
int32_t Eig_SetCharOption(EigHandle *handle, uint32_t code, uint8_t value) noexcept;
int32_t Eig_Solve(int32_t n, const int32_t *rowStarts, const int32_t *colIndices,
                  const double *values, EigHandle *handle, double *eigenvalues,
                  double *eigenvectors, double *residuals) noexcept;
void Eig_Destroy(EigHandle **handle) noexcept;

// The sizes Eig_Solve chooses: basis limit, restart size and initial block.
struct EigSizes {
    int32_t basisLimit;
    int32_t restartSize;
    int32_t initialBlock;
};
EigSizes Eig_ChooseSizes(int32_t n, int32_t nev, double norm, int64_t nnz) noexcept;

}  // namespace zt
