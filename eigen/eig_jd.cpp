// The Jacobi-Davidson outer iteration.
//
// An orthonormal basis V (with its images W = AV) grows by one vector per
// step, the approximate solution of the correction equation of the pair
// being worked on; after each expansion the projected matrix H = V'AV gains
// one row and is solved whole by LAPACK (Rayleigh-Ritz).  Converged pairs
// stay in the basis but are no longer corrected (soft locking).  A full
// basis restarts with the best Ritz vectors plus the coefficient vector of
// the pair being corrected when the basis last filled up, orthogonalised
// against them, which keeps the previous search direction (thick restart
// with one extra vector).  A matrix no larger than the basis is solved
// densely at once.
//
// For the largest end the projected matrices are solved negated, so the
// wanted end always comes first in ascending order.
//
// A Krylov space grown from one vector holds one direction of each
// eigenspace, so a second copy of a repeated eigenvalue would stay unseen.
// Before success is answered, the pairs found are therefore checked once:
// the basis is cut back to the answered Ritz vectors, a short Krylov
// sequence from a fresh random vector orthogonal to them joins it, and the
// iteration works on one further pair.  When Ritz value i turns up beyond
// answered value i, a wanted eigenvalue was missed (by interlacing, the
// matrix has i + 1 eigenvalues beyond it): it is taken in, every pair is
// tested again, and a new check follows.  When the further pair converges
// without that, the pairs found stand, exactly as they were first
// answered, provided that every answered pair is still settled in the
// check's basis.  The further pair converges loosely where it lies well
// behind the answer, and to a small part of its distance behind the last
// answered value where it lies close: there a loose pair can be a blend
// of values behind the answer and a copy in front of it, which the blend
// hides.  An answered pair that the check's basis moved forward, beyond
// rounding, must still be converged there; if not, it was drawn towards a
// copy the answer lacks, and the iteration goes on from that basis as for
// a missed eigenvalue.  When the work limit ends the check first (or leaves
// no product for it), or its further pair stalls, nothing has shown that
// no copy was missed: the solve answers the work limit, with the pairs
// found in the outputs.  A residual that merely places the further pair
// behind the last answered value ends nothing: it shows that some
// eigenvalue lies near the pair, not that no further copy lies in front of
// it.
//
// One case needs no search: the largest eigenpair (k = 1) of a matrix whose
// off-diagonal entries are all >= 0.  One product with the answered vector
// bounds every eigenvalue from above (Eig_LargestCertified); when the bound
// lies within the check's margin of the answer, nothing lies beyond it.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "eigen/eig_lapack.h"
#include "eigen/eig_solver.h"
#include "graph/graph_mem.h"

namespace zt {

namespace {

constexpr double kTolerance = 1e-12;
// The further pair of the check needs only to show where it lies: it is
// tested, and its correction equations solved, to this tolerance at most,
// and to kCheckResolve of its distance beyond the last answered value at
// most (never below kTolerance).  A loosely converged pair near that value
// may be a blend of a copy in front of it and a value behind it, whose
// Ritz value lies behind: resolved to a small part of its distance, the
// pair carries almost nothing of what lies in front (its weight there is
// at most (residual / distance)^2), and the basis that resolved it holds
// the copy, if there is one, in front of the answer.
constexpr double kCheckTolerance = 1e-6;
constexpr double kCheckResolve = 1e-3;
// A Ritz value beyond the answered one by more than this (relative to the
// norm estimate) is a missed eigenvalue, not rounding: ten times the
// tolerance, above what an answered pair's residual (at most the
// tolerance) can move it by when the check's directions join the basis.
constexpr double kMissedMargin = 1e-11;
double missedMargin(const EigProblem *p) { return kMissedMargin * p->normEstimate; }
// A move of an answered Ritz value below this (relative to the norm
// estimate) is the rounding of the check's projected matrix (the check
// begins with the answered vectors, whose projected matrix holds the
// answered values exactly).
constexpr double kMovedRounding = 1e-14;
// The residual answered for every pair of the dense path, which dsyevd
// solves to working accuracy: the unit roundoff 2^-53 as written to 16
// digits, 1.110223024625157e-16, which reads back two units in the last
// place above it (0x1.0000000000002p-53, not 0x1p-53); callers have always
// been handed these bits.
constexpr double kDenseResidual = 0x1.0000000000002p-53;
static_assert(kDenseResidual == 1.110223024625157e-16);
// The mark of a residual never computed (the output divides it by
// |eigenvalue| + 1 like any other): sqrt(DBL_MAX) rounded to the nearest
// double, 0x1.fffffffffffffp+511, one unit in the last place below 2^512;
// its square is still finite.
constexpr double kUnknownResidual = 0x1.fffffffffffffp+511;
static_assert(kUnknownResidual == 1.3407807929942596e+154);
// The Gram work of Eig_GemmTriangle: one base block of the triangle,
// kGemmTriangleBase x kGemmTriangleBase doubles, is all it writes at once.
constexpr int32_t kGramWorkDoubles = kGemmTriangleBase * kGemmTriangleBase;
// dsyevd's double workspace for order k is LAPACK's minimum 1 + 6k + 2k^2
// with 9216 = 32 x 288 doubles more (the minimum's 1 among them), so that
// its tridiagonal reduction can always work in panels of 32 columns (its
// block size, k x 32 doubles).
constexpr int32_t kSyevdExtra = 32 * 288;
constexpr int64_t syevdDoubles(int64_t k) { return kSyevdExtra + 2 * k * k + 6 * k; }
// Its integer workspace, 3 + 5k integers, right behind the doubles.
constexpr int64_t syevdIntegers(int64_t k) { return 3 + 5 * k; }
// The correction equation's vectors in the scratch area: sol, q, g, d, w.
constexpr int32_t kCorrectionVectors = 5;
// Doubles left free between the previous direction and the scratch area:
// nothing reads or writes them and no part needs them.  They only set where
// the scratch area starts within the block, and with it the alignment of
// the vectors the correction equation and dsyevd work on there; the gap is
// kept so that this place stays as it was.
constexpr int32_t kLayoutGap = 31;
// The scratch area is a whole number of 32-double blocks.
constexpr int32_t kScratchRound = 32;

// The single work allocation of a solve and its parts.
struct Work {
    ZtPool *pool = nullptr;
    double *block = nullptr;
    double *gram = nullptr;
    double *V = nullptr, *W = nullptr, *H = nullptr, *Y = nullptr;
    double *theta = nullptr, *prevDir = nullptr, *scratch = nullptr;
    int64_t scratchDoubles = 0;
    ~Work() {
        if (block != nullptr) pool->Free(pool, block);
        if (gram != nullptr) pool->Free(pool, gram);
    }
};

// The dense path uses only H, theta and the scratch area: it gets no basis,
// no images and no coefficient vectors.
bool allocate(Work &w, ZtPool *pool, int32_t n, int32_t mb, bool dense) {
    w.pool = pool;
    using u128 = unsigned __int128;
    const u128 nn = static_cast<u128>(n), b = static_cast<u128>(mb);
    // The scratch area holds the correction's vectors, or dsyevd's
    // workspaces for the largest projected matrix (order mb, its integers
    // counted a double each: 2 mb^2 + 11 mb + 9219 doubles), or the row
    // blocks of a restart (which take what there is).
    u128 ls = kCorrectionVectors * nn;
    const u128 syevd = static_cast<u128>(syevdDoubles(mb)) + static_cast<u128>(syevdIntegers(mb));
    if (syevd > ls) ls = syevd;
    ls = (ls + kScratchRound - 1) / kScratchRound * kScratchRound;
    const u128 basis = dense ? 0 : nn * b, coefficients = dense ? 0 : b * b;
    const u128 doubles = 2 * basis + b * b + coefficients + 2 * b + kLayoutGap + ls;
    const u128 bytes = doubles * sizeof(double);
    // The dense workspace length must fit LAPACK's 32-bit integers.
    const u128 lwork = static_cast<u128>(syevdDoubles(mb));
    if (bytes > static_cast<u128>(UINT64_MAX) || lwork > static_cast<u128>(INT32_MAX)) return false;
    w.gram = static_cast<double *>(pool->Allocate(pool, kGramWorkDoubles * sizeof(double), 0));
    if (w.gram == nullptr) return false;
    w.block = static_cast<double *>(pool->Allocate(pool, static_cast<uint64_t>(bytes), 0));
    if (w.block == nullptr) return false;
    ztg::adviseHugePages(w.block, static_cast<uint64_t>(bytes));
    const auto basisDoubles = static_cast<int64_t>(basis);
    const int64_t MB = mb;
    w.V = w.block;
    w.W = w.V + basisDoubles;
    w.H = w.W + basisDoubles;
    w.Y = w.H + MB * MB;
    w.theta = w.Y + static_cast<int64_t>(coefficients);
    w.prevDir = w.theta + MB;
    w.scratch = w.prevDir + MB + kLayoutGap;
    w.scratchDoubles = static_cast<int64_t>(ls);
    return true;
}

// dsyevd on the k x k matrix a (lower triangle, leading dimension lda),
// with the scratch area as its double and integer workspace.
int32_t denseEigen(Work &w, int32_t k, double *a, int32_t lda, double *values) {
    const auto lwork = static_cast<int32_t>(syevdDoubles(k));
    auto *iwork = reinterpret_cast<int32_t *>(w.scratch + lwork);
    const int32_t info = blas::syevdLower(k, a, lda, values, w.scratch, lwork, iwork,
                                          static_cast<int32_t>(syevdIntegers(k)));
    return info == 0 ? kEigOk : kEigStagnated;
}

// Rows of the basis taken at a time by ritzPair: the block of u and r it
// writes stays in the second-level cache for the residual and its norm,
// and each BLAS call is long enough to stream its columns at full speed
// (an even count, so the residual's two partial sums meet the same rows
// whatever the block).
constexpr int32_t kRitzRows = 8192;
// Where a sum of squares is sound: at or above 2^-900 the squares lost to
// underflow (each below 2^-1022, at most 2^31 of them) weigh less than
// 2^-91 of the sum; at or below 2^900 none has overflowed.
constexpr double kSafeSquareLow = 0x1p-900, kSafeSquareHigh = 0x1p900;

// The Ritz vector u := V y and its residual r := W y - theta u, for the
// coefficient vector y of length k; answers the norm of r.  The two
// products go through BLAS a block of rows at a time, so that the residual
// and its norm are formed while the block is still in cache.
double ritzPair(int32_t n, int32_t k, const double *V, const double *W, const double *y,
                double theta, double *u, double *r) {
    double s0 = 0.0, s1 = 0.0;
    for (int32_t r0 = 0; r0 < n; r0 += kRitzRows) {
        const int32_t rows = n - r0 < kRitzRows ? n - r0 : kRitzRows;
        double *ub = u + r0, *rb = r + r0;
        blas::gemv('N', rows, k, 1.0, V + r0, n, y, 0.0, ub);
        blas::gemv('N', rows, k, 1.0, W + r0, n, y, 0.0, rb);
        int32_t i = 0;
        for (; i + 2 <= rows; i += 2) {
            rb[i] -= theta * ub[i];
            rb[i + 1] -= theta * ub[i + 1];
            s0 += rb[i] * rb[i];
            s1 += rb[i + 1] * rb[i + 1];
        }
        if (i < rows) {
            rb[i] -= theta * ub[i];
            s0 += rb[i] * rb[i];
        }
    }
    // A sum of squares near the ends of the double range may have lost its
    // small terms or overflowed: the norm is then taken again, scaled.
    const double sum = s0 + s1;
    if (sum < kSafeSquareLow || sum > kSafeSquareHigh) return blas::nrm2(n, r);
    return std::sqrt(sum);
}

// The steps of the outer iteration; Done ends it with its answer.
enum class Step { Outer, Expand, Restart, Finish, Output, Stagnation, Done };

// One solve: the problem, the outputs, the work area and the iteration's
// state between its steps.
struct JdSolve {
    JdSolve(EigHandle *h, EigProblem *p, double *values, double *vectors, double *res)
        : handle(h),
          pb(p),
          eigenvalues(values),
          eigenvectors(vectors),
          residuals(res),
          n(p->n),
          nev(p->nev),
          mb(p->basisLimit),
          m(p->restartSize),
          N(p->n),
          c(p->converged),
          want(p->nev) {}

    int32_t setUp();
    int32_t densePath();
    int32_t initialBlock(int32_t size);
    int32_t iterate();

    double *col(double *M, int32_t j) const { return M + static_cast<int64_t>(j) * N; }
    int32_t rayleighRitz(int32_t size);
    int32_t grow();
    Step outer();
    Step expand();
    Step restart();
    Step finish();
    Step output(Step which);
    int32_t certifyLargest(bool *proved);
    double checkTolerance(double further) const;
    double answeredGain(int32_t i) const;
    bool answerUnsettled();
    void resumeAfterMiss();
    Step done(int32_t code) {
        answer = code;
        return Step::Done;
    }

    EigHandle *handle;
    EigProblem *pb;
    double *eigenvalues, *eigenvectors, *residuals;
    const int32_t n, nev, mb, m;
    const int64_t N;
    bool largest = false;
    Work w;
    double *V = nullptr, *W = nullptr, *H = nullptr, *Y = nullptr, *theta = nullptr,
           *scratch = nullptr;
    int32_t seed[4] = {1, 2, 3, 5};
    int32_t k = 0;  // the basis size
    int32_t &c;     // the converged count
    bool skipProductTest = false;
    bool prevPresent = false;
    // The pairs worked for: nev, and one more while the answer is checked.
    int32_t want;
    bool checking = false;
    int32_t answer = kEigOk;
    // The last pair tested for convergence: its position, Ritz value and
    // residual (position -1: none yet).
    struct Tested {
        int32_t pair;
        double theta, residual;
    } tested{-1, 0.0, 0.0};
};

// ---- set-up: limits, tolerance, the work area
int32_t JdSolve::setUp() {
    const int64_t defaultLimit = 10000 * static_cast<int64_t>(nev);
    pb->productLimit =
        handle->workLimit > 0
            ? handle->workLimit
            : static_cast<int32_t>(defaultLimit < INT32_MAX ? defaultLimit : INT32_MAX);
    pb->tolerance = kTolerance;
    pb->normEstimate = 0.0;
    pb->target = handle->target;
    largest = pb->target == 'L';
    if (!allocate(w, handle->pool, n, mb, mb == n)) return kEigNoMemory;
    pb->gramWork = w.gram;
    V = w.V;
    W = w.W;
    H = w.H;
    Y = w.Y;
    theta = w.theta;
    scratch = w.scratch;
    return kEigOk;
}

// ---- dense path: the whole matrix fits the basis
int32_t JdSolve::densePath() {
    const auto *csr = static_cast<const EigCsr *>(pb->context);
    Csr_ToDense(n, n, csr->rowStarts, csr->colIndices, csr->values, H);
    if (denseEigen(w, n, H, n, theta) != kEigOk) return kEigStagnated;
    for (int32_t i = 0; i < nev; ++i) {
        const int32_t j = largest ? n - 1 - i : i;
        eigenvalues[i] = theta[j];
        std::memcpy(eigenvectors + i * N, H + j * N, sizeof(double) * static_cast<size_t>(n));
        residuals[i] = kDenseResidual;
    }
    return kEigOk;
}

// Rayleigh-Ritz on the leading size x size part of H: Y holds the
// coefficient vectors (leading dimension size), theta the Ritz values from
// the wanted end.
int32_t JdSolve::rayleighRitz(int32_t size) {
    const double sign = largest ? -1.0 : 1.0;
    for (int32_t j = 0; j < size; ++j)
        for (int32_t i = j; i < size; ++i)
            Y[i + static_cast<int64_t>(j) * size] = sign * H[i + static_cast<int64_t>(j) * mb];
    if (denseEigen(w, size, Y, size, theta) != kEigOk) return kEigStagnated;
    const double a0 = std::fabs(theta[0]), a1 = std::fabs(theta[size - 1]);
    if (a0 > pb->normEstimate) pb->normEstimate = a0;
    if (a1 > pb->normEstimate) pb->normEstimate = a1;
    if (largest)
        for (int32_t i = 0; i < size; ++i) theta[i] = -theta[i];
    return kEigOk;
}

// ---- initial block: a Krylov sequence from one random vector
int32_t JdSolve::initialBlock(int32_t size) {
    k = size;
    blas::uniformVector(seed, n, V);
    blas::scal(n, 1.0 / blas::nrm2(n, V), V);
    for (int32_t j = 1; j < k; ++j) {
        const int32_t st = Eig_Product(pb, col(V, j - 1), col(V, j));
        if (st != kEigOk) return st;
        blas::copy(n, col(V, j), col(W, j - 1));
        const int32_t ortho = Eig_OrthoGramSchmidt(j, j, V, seed, n, scratch);
        if (ortho != kEigOk) return ortho;
    }
    {
        const int32_t st = Eig_Product(pb, col(V, k - 1), col(W, k - 1));
        if (st != kEigOk) return st;
    }
    if (k == 1) {
        H[0] = blas::dot(n, V, W);
    } else {
        const char L = 'L', T = 'T', Nn = 'N';
        const double one = 1.0, zero = 0.0;
        const int32_t ld = n, ldh = mb;
        Eig_GemmTriangle(&L, &T, &Nn, &k, &ld, &one, V, &ld, W, &ld, &zero, H, &ldh, w.gram);
    }
    if (rayleighRitz(k) != kEigOk) return kEigStagnated;
    for (int32_t i = 0; i < nev; ++i) residuals[i] = kUnknownResidual;
    return kEigOk;
}

// Column k of V joins the basis: orthonormalised, its image in column k
// of W, row k of H, then Rayleigh-Ritz on k + 1 vectors.  During a check
// a Ritz value i beyond answered value i ends the check: the matrix has
// i + 1 eigenvalues beyond that value, so one was missed; every pair is
// tested again.
int32_t JdSolve::grow() {
    double *u = col(V, k), *r = col(W, k);
    const int32_t ortho = Eig_OrthoGramSchmidt(k, k, V, seed, n, scratch);
    if (ortho != kEigOk) return ortho;
    const int32_t image = Eig_Product(pb, u, r);
    if (image != kEigOk) return image;
    if (k + 1 == mb) {
        // The direction being corrected when the basis filled up.
        std::memcpy(w.prevDir, Y + static_cast<int64_t>(c) * k,
                    sizeof(double) * static_cast<size_t>(k));
        w.prevDir[k] = 0.0;
        prevPresent = true;
    }
    // Row k of H, the diagonal included: W_j' V_k for j <= k.
    blas::gemv('T', n, k + 1, 1.0, W, n, u, 0.0, H + k, mb);
    ++k;
    if (rayleighRitz(k) != kEigOk) return kEigStagnated;
    if (checking) {
        bool missed = false;
        for (int32_t i = 0; i < nev && !missed; ++i) missed = answeredGain(i) > missedMargin(pb);
        if (missed) resumeAfterMiss();
    }
    return kEigOk;
}

// How far Ritz value i lies in front of answered value i, in the iterated
// matrix's units.  The answered values are in the output, wanted end first
// (in the caller's units: times the scale, exactly).
double JdSolve::answeredGain(int32_t i) const {
    const double answered = eigenvalues[i] * pb->scale;
    return largest ? theta[i] - answered : answered - theta[i];
}

// A missed eigenvalue: the check ends and every pair is tested again, in
// the basis that found it.
void JdSolve::resumeAfterMiss() {
    checking = false;
    pb->tolerance = kTolerance;
    want = nev;
    c = 0;
    pb->bestResidual = pb->normEstimate;
    pb->stagnation = 0;
}

// The tolerance of the check's further pair at Ritz value further.
double JdSolve::checkTolerance(double further) const {
    const double answered = eigenvalues[nev - 1] * pb->scale;
    const double beyond = largest ? answered - further : further - answered;
    const double wanted = kCheckResolve * beyond / pb->normEstimate;
    if (!(wanted > kTolerance)) return kTolerance;
    return wanted < kCheckTolerance ? wanted : kCheckTolerance;
}

// At the end of a check (the basis just restarted: its columns are the Ritz
// vectors, their images beside them): whether an answered pair is not
// settled.  An answered Ritz value that moved forward by more than the
// margin shows a missed eigenvalue.  One that moved by less, beyond
// rounding, must still be a converged pair: the move is then one within a
// cluster of eigenvalues closer than the margin.  Otherwise the check's
// directions drew the pair part of the way towards a copy in front of the
// answer (the further pair converged first, its own copy being resolved),
// and the pair is a blend of that copy and the answered value.
bool JdSolve::answerUnsettled() {
    for (int32_t i = 0; i < nev; ++i) {
        const double gain = answeredGain(i);
        if (gain > missedMargin(pb)) return true;
        if (!(gain > kMovedRounding * pb->normEstimate)) continue;
        blas::copy(n, col(W, i), scratch);
        blas::axpy(n, -theta[i], col(V, i), scratch);
        if (!(blas::nrm2(n, scratch) <= kTolerance * pb->normEstimate)) return true;
    }
    return false;
}

// ---- the iteration
int32_t JdSolve::iterate() {
    Step next = pb->products >= pb->productLimit ? Step::Output : Step::Outer;
    for (;;) {
        switch (next) {
        case Step::Outer: next = outer(); break;
        case Step::Expand: next = expand(); break;
        case Step::Restart: next = restart(); break;
        case Step::Finish: next = finish(); break;
        case Step::Output:
        case Step::Stagnation: next = output(next); break;
        case Step::Done: return answer;
        }
    }
}

Step JdSolve::outer() {
    if (!skipProductTest && pb->products >= pb->productLimit) return Step::Finish;
    skipProductTest = false;
    return k >= mb ? Step::Restart : Step::Expand;
}

// Tests the pairs from c on, then expands the basis for the first one that
// has not converged.
Step JdSolve::expand() {
    ++pb->outerSteps;
    double *u = col(V, k), *r = col(W, k);
    double rn = 0.0;
    bool stagnated = false;
    while (c < want) {
        rn = ritzPair(n, k, V, W, Y + static_cast<int64_t>(c) * k, theta[c], u, r);
        if (c < nev) residuals[c] = rn;
        // Early Ritz values of a matrix with a large norm are too rough to judge.
        if (Eig_CallerNorm(pb) >= 1e5 && pb->outerSteps < 15) break;
        // The reference residual and the count follow one pair, and start
        // again when the pair tested here is another one: its position
        // moved (every pair is being tested again), or its Ritz value
        // moved by more than the last residual there.  An eigenvalue lies
        // within that residual of the last Ritz value; a value that moves
        // farther belongs to a further eigenvalue, or a further copy of a
        // repeated one, that came in front as the basis grew.  Its
        // residual starts far above the one it displaced, and judged
        // against that one its steady progress would count as a stall.
        if (tested.pair >= 0 &&
            (tested.pair != c || std::fabs(theta[c] - tested.theta) > tested.residual)) {
            pb->bestResidual = pb->normEstimate;
            pb->stagnation = 0;
        }
        tested = {c, theta[c], rn};
        if (rn <= 0.8 * pb->bestResidual) {
            pb->bestResidual = rn;
            pb->stagnation = 0;
        } else {
            ++pb->stagnation;
        }
        // Relative to the norm estimate (never below |theta|), so
        // that eigenvalues 0 and tiny ones converge too.  The check's
        // further pair is done once it has converged loosely (the
        // tolerance is the check's while the check runs).
        if (checking) pb->tolerance = checkTolerance(theta[c]);
        const bool converged = rn <= pb->tolerance * pb->normEstimate;
        const int32_t allowed = 5 * c + 20;
        if (!converged && pb->stagnation < allowed) break;
        if (pb->stagnation >= allowed) {
            stagnated = true;
            break;
        }
        ++c;
        pb->bestResidual = pb->normEstimate;
        pb->stagnation = 0;
    }
    if (stagnated) {
        // A check whose further pair stalls has proved nothing.
        if (checking) return done(kEigWorkLimit);
        return Step::Stagnation;
    }
    if (c == want || pb->products >= pb->productLimit) return Step::Restart;

    const int32_t left = pb->productLimit - pb->products;
    const int32_t cap = left > 3000 ? left : 3000;
    int32_t steps = 0;
    const int32_t st = Eig_SolveCorrection(pb, u, r, theta[c], rn, cap, scratch, &steps);
    if (st != kEigOk) return done(st);
    if (steps > 0) blas::copy(n, scratch, u);
    else blas::uniformVector(seed, n, u);
    const int32_t grown = grow();
    if (grown != kEigOk) return done(grown);
    return k < mb ? Step::Expand : Step::Restart;
}

Step JdSolve::restart() {
    const int32_t mp = m < k ? m : k;
    int32_t p = 0;
    double *extra = Y + static_cast<int64_t>(mp) * k;
    if (prevPresent) {
        // Deflated as a copy, in the column behind the kept ones, so
        // that the saved direction serves later restarts unchanged.
        std::memcpy(extra, w.prevDir, sizeof(double) * static_cast<size_t>(k));
        p = Eig_OrthoBlockDeflate(1, extra, k, mp, Y, k, scratch);
    }
    const int32_t cols = mp + p;
    // V := V R and W := W R, in row blocks through the scratch area.
    int64_t nb64 = w.scratchDoubles / cols;
    const int32_t nb = nb64 < n ? static_cast<int32_t>(nb64) : n;
    for (double *M : {V, W}) {
        for (int32_t r0 = 0; r0 < n; r0 += nb) {
            const int32_t rows = n - r0 < nb ? n - r0 : nb;
            blas::gemm('N', 'N', rows, cols, k, 1.0, M + r0, n, Y, k, 0.0, scratch, rows);
            for (int32_t j = 0; j < cols; ++j)
                blas::copy(rows, scratch + static_cast<int64_t>(j) * rows,
                           M + r0 + static_cast<int64_t>(j) * N);
        }
    }
    if (p == 1) {
        // The extra vector's Rayleigh quotient on the old projected matrix.
        blas::symvLower(k, 1.0, H, mb, extra, 0.0, scratch);
        const double pHp = blas::dot(k, extra, scratch);
        H[mp + static_cast<int64_t>(mp) * mb] = pHp;
        theta[mp] = pHp;
    }
    // The new projected matrix is diagonal: the kept Ritz values and
    // p'Hp, exactly, since p is orthogonal to the kept eigenvectors of H.
    for (int32_t j = 0; j < mp; ++j) {
        H[j + static_cast<int64_t>(j) * mb] = theta[j];
        for (int32_t i = j + 1; i < cols; ++i) H[i + static_cast<int64_t>(j) * mb] = 0.0;
    }
    for (int32_t j = 0; j < cols; ++j)
        for (int32_t i = 0; i < cols; ++i)
            Y[i + static_cast<int64_t>(j) * cols] = i == j ? 1.0 : 0.0;
    k = cols;
    return c < want ? Step::Outer : Step::Finish;
}

Step JdSolve::finish() {
    // The check's further pair converged: the answered pairs stand,
    // unless one of them is not settled in the check's basis; then the
    // iteration goes on from that basis.  Out of products before that,
    // the check proved nothing: the work limit is answered, the pairs
    // found stay in the outputs.
    if (checking) {
        if (c < want) return done(kEigWorkLimit);
        if (!answerUnsettled()) return done(kEigOk);
        resumeAfterMiss();
        return Step::Outer;
    }
    if (nev > 1 && pb->products < pb->productLimit && c > 0) {
        // The residuals of the locked pairs, from the restarted basis
        // (in the scratch area: the images stay for a check).
        bool lost = false;
        for (int32_t j = 0; j < c; ++j) {
            blas::copy(n, col(W, j), scratch);
            blas::axpy(n, -theta[j], col(V, j), scratch);
            const double rnj = blas::nrm2(n, scratch);
            if (rnj <= 10.0 * residuals[j]) {
                residuals[j] = rnj;
            } else {
                lost = true;
                break;
            }
        }
        if (lost) {
            c = 0;
            const int32_t ortho = Eig_OrthoGramSchmidt(0, k - 1, V, seed, n, scratch);
            if (ortho != kEigOk) return done(ortho);
            for (int32_t i = 0; i < k; ++i) {
                const int32_t st = Eig_Product(pb, col(V, i), col(W, i));
                if (st != kEigOk) return done(st);
            }
            if (pb->products < pb->productLimit) {
                skipProductTest = true;
                return Step::Outer;
            }
        }
    }
    return Step::Output;
}

// The largest eigenpair of a matrix whose off-diagonal entries are >= 0,
// proved by one product with the answered vector u, in the units the
// iteration works in.  Where the entries of u that are small carry a
// relative error too large for the bound, one power step with A + s I
// (s >= 0 lifts the diagonal to >= 0, so the step keeps u's sign) damps it:
// the first pass leaves A u behind, and the bound is taken again from the
// step's vector.  Two products at most, both counted.  The scratch area
// and the basis beyond the answered vector are free here.
int32_t JdSolve::certifyLargest(bool *proved) {
    *proved = false;
    if (nev != 1 || !largest || pb->csr == nullptr || mb < 2) return kEigOk;
    double lowest = 0.0;
    if (!Csr_OffDiagonalNonNegative(*pb->csr, &lowest)) return kEigOk;
    // The scratch area (5 n doubles or more) holds the component roots
    // (n integers) and the bound's blocks behind them; the labelling keeps
    // its sets where the blocks go.
    auto *roots = reinterpret_cast<int32_t *>(scratch);
    double *blocks = scratch + (n + 1) / 2;
    Csr_LabelComponents(*pb->csr, roots, reinterpret_cast<int32_t *>(blocks));
    const EigBound bound{pb->csr, pb->scale, roots, blocks};
    double *v = col(V, 1);
    const double margin = missedMargin(pb);
    ++pb->products;  // each pass of the bound reads the matrix as a product does
    *proved = Eig_LargestCertified(bound, V, theta[0], margin, v);
    if (*proved || pb->products >= pb->productLimit) return kEigOk;
    const double shift = lowest < 0.0 ? -lowest * pb->scale : 0.0;
    if (shift > 0.0) blas::axpy(n, shift, V, v);
    const double norm = blas::nrm2(n, v);
    if (!(norm > 0.0) || !std::isfinite(norm)) return kEigOk;
    blas::scal(n, 1.0 / norm, v);
    ++pb->products;
    *proved = Eig_LargestCertified(bound, v, theta[0], margin);
    return kEigOk;
}

// The outputs, then (when every pair converged) the check for missed copies.
Step JdSolve::output(Step which) {
    std::memcpy(eigenvectors, V, sizeof(double) * static_cast<size_t>(N * nev));
    // Back in the caller's units; a residual never computed stays the
    // mark of one.
    for (int32_t i = 0; i < nev; ++i) {
        eigenvalues[i] = theta[i] / pb->scale;
        const double rn =
            residuals[i] == kUnknownResidual ? kUnknownResidual : residuals[i] / pb->scale;
        residuals[i] = rn / (std::fabs(eigenvalues[i]) + 1.0);
    }
    if (which == Step::Stagnation) return done(kEigStagnated);
    if (c < nev) return done(kEigWorkLimit);
    // Converged: check for a missed copy before answering success,
    // when products are left for it.
    if (pb->products >= pb->productLimit) return done(kEigWorkLimit);
    bool proved = false;
    const int32_t st = certifyLargest(&proved);
    if (st != kEigOk) return done(st);
    if (proved) return done(kEigOk);
    if (pb->products >= pb->productLimit) return done(kEigWorkLimit);
    // The restarted basis begins with the answered Ritz vectors and
    // its projected matrix is diagonal: keep just those, then add a
    // fresh random vector orthogonal to them.
    checking = true;
    pb->tolerance = kCheckTolerance;
    want = nev + 1;
    pb->bestResidual = pb->normEstimate;
    pb->stagnation = 0;
    prevPresent = false;  // its coefficients describe a basis that is gone
    k = nev;
    for (int32_t j = 0; j < k; ++j)
        for (int32_t i = 0; i < k; ++i) Y[i + static_cast<int64_t>(j) * k] = i == j ? 1.0 : 0.0;
    // A short Krylov sequence from it, as long as a restart keeps,
    // puts the further pair near the wanted end of what the answer
    // left out (the initial block, longer for large norms, is not
    // needed again).
    blas::uniformVector(seed, n, col(V, k));
    const int32_t block = m < mb - k ? m : mb - k;
    for (int32_t j = 0; j < block && checking; ++j) {
        if (j > 0) blas::copy(n, col(W, k - 1), col(V, k));
        const int32_t grown = grow();
        if (grown != kEigOk) return done(grown);
    }
    return Step::Outer;
}

}  // namespace

int32_t Eig_JdIterate(EigHandle *handle, EigProblem *pb, int32_t *initialBlock, double *eigenvalues,
                      double *eigenvectors, double *residuals) noexcept {
    if (pb->n == 1) {
        eigenvectors[0] = 1.0;
        residuals[0] = 0.0;
        return pb->matvec(pb->context, eigenvectors, eigenvalues);
    }
    JdSolve solve(handle, pb, eigenvalues, eigenvectors, residuals);
    const int32_t set = solve.setUp();
    if (set != kEigOk) return set;
    if (pb->basisLimit == pb->n) return solve.densePath();
    const int32_t start = solve.initialBlock(*initialBlock);
    if (start != kEigOk) return start;
    return solve.iterate();
}

}  // namespace zt
