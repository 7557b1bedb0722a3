// The eigen solver's handle, its options by code, and the solve driver that
// sizes the search space from the matrix, chooses the product (calling
// thread or worker team), scales a matrix of extreme norm and runs the
// Jacobi-Davidson iteration.
#include <cmath>
#include <cstring>

#include "eigen/eig_solver.h"
#include "frame/exports.h"

namespace zt {

namespace {

constexpr char16_t kCoreCountKey[] = u"host.cpucorecount";
constexpr int64_t kCoreCountKeyLength = 17;

void setDefaults(EigHandle *h) {
    h->option1 = 1;
    h->option7 = -1;
    h->threads = 1;
    h->option2 = 0;
    h->option6 = 1;
    h->option3 = 0;
    h->option4 = 0;
    h->option5 = 0;
    h->option8 = 0;
    h->option9 = 0;
    h->option15 = 1;
    h->option14 = 0;
    h->option16 = 64;
    h->option17 = 4;
    h->option18 = 16;
    h->option19 = 0;
    h->option23 = 1;
    h->workLimit = -1;
    h->target = 'S';
    h->count = 1;
    h->team = nullptr;
    h->products = 0;
}

// The host's core count, 1 when it has none or answers nonsense.
int32_t hostCoreCap() {
    ZtToolkit *tk = storedToolkit();
    if (tk == nullptr || tk->HasOption == nullptr || tk->GetOption == nullptr) return 1;
    if (tk->HasOption(tk, kCoreCountKey, kCoreCountKeyLength) == 0) return 1;
    int64_t value = 1;
    uint64_t size = sizeof value;
    if (tk->GetOption(tk, kCoreCountKey, kCoreCountKeyLength, ZT_OPTION_TYPE_INTEGER, &value,
                      &size) != ZT_OK ||
        value <= 0)
        return 1;
    return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

// x + 0.5 truncated toward zero.
int32_t roundHalf(double x) { return static_cast<int32_t>(x + 0.5); }

// The iteration's arithmetic is sound for matrices whose norm lies in
// [2^-32, 2^32]: the squares of its residuals stay far from underflow and
// the inner solver's breakdown bounds on its step length (absolute
// numbers) are far from the lengths it meets.  A matrix outside is
// iterated on times a power of two that brings its norm into [0.5, 1);
// the scaling is exact, and a matrix inside is iterated on as it is.
constexpr double kScaleFreeLow = 0x1p-32, kScaleFreeHigh = 0x1p32;
// The largest scaling exponent, so that the factor stays a normal double.
constexpr int kScaleExponentLimit = 1000;

// The power of two by which the iteration scales a matrix of this norm.
double iterationScale(double norm) {
    if (!(norm > 0.0) || !std::isfinite(norm)) return 1.0;
    if (norm >= kScaleFreeLow && norm <= kScaleFreeHigh) return 1.0;
    int e = 0;
    std::frexp(norm, &e);  // norm = f 2^e, f in [0.5, 1)
    if (e > kScaleExponentLimit) e = kScaleExponentLimit;
    if (e < -kScaleExponentLimit) e = -kScaleExponentLimit;
    return std::ldexp(1.0, -e);
}

// The product of the scaled matrix: the caller's product times the scale,
// exactly (a power of two).
struct ScaledProduct {
    EigMatvecFn matvec;
    void *context;
    double scale;
    int32_t n;
};

int32_t scaledMatvec(void *context, const double *x, double *y) noexcept {
    const auto *s = static_cast<const ScaledProduct *>(context);
    const int32_t st = s->matvec(s->context, x, y);
    if (st != kEigOk) return st;
    for (int32_t i = 0; i < s->n; ++i) y[i] *= s->scale;
    return kEigOk;
}

}  // namespace

EigHandle *Eig_Create(ZtPool *pool, ZtLog *hostLog, int32_t *code) noexcept {
    EigHandle *h = pool != nullptr
                       ? static_cast<EigHandle *>(pool->Allocate(pool, sizeof(EigHandle), 0))
                       : nullptr;
    if (h == nullptr) {
        if (code != nullptr) *code = kEigNoMemory;
        return nullptr;
    }
    h->pool = pool;
    h->hostLog = hostLog;
    setDefaults(h);
    if (code != nullptr) *code = kEigOk;
    return h;
}

int32_t Eig_SetIntOption(EigHandle *h, uint32_t code, int32_t value) noexcept {
    if (h == nullptr || code > kEigOptLast) return kEigBadOption;
    const auto range = [&](int32_t &field, int32_t lo, int32_t hi) {
        if (value < lo || value > hi) return kEigBadOption;
        field = value;
        return kEigOk;
    };
    constexpr int32_t kAny = INT32_MAX;
    switch (code) {
    case kEigOptThreads: {
        // The host is asked before the value is judged.
        const int32_t cap = hostCoreCap();
        if (value < 0) return kEigBadOption;
        const int32_t wanted = value == 0 ? 1 : value;
        h->threads = wanted < cap ? wanted : cap;
        return kEigOk;
    }
    case 1: return range(h->option1, 0, 7);
    case 2: return range(h->option2, 0, 1);
    case 3: return range(h->option3, 0, 1);
    case 4: return range(h->option4, 0, 1);
    case 5: return range(h->option5, 0, kAny);
    case 6: return range(h->option6, 1, kAny);
    case 7: return range(h->option7, -1, 4);
    case 8: return range(h->option8, 0, 1);
    case 9: return range(h->option9, 0, 1);
    case 14: return range(h->option14, 0, 1);
    case 15: return range(h->option15, 0, 1);
    case 16: return range(h->option16, 0, kAny);
    case 17: return range(h->option17, 1, kAny);
    case 18: return range(h->option18, 1, kAny);
    case 19: return range(h->option19, 0, 2);
    case 23: return range(h->option23, 0, 1);
    case kEigOptWorkLimit:
        if (value == 0) return kEigBadOption;
        h->workLimit = value;
        return kEigOk;
    case kEigOptCount: return range(h->count, 1, kAny);
    default: return kEigOk;  // 10 to 13, 20 to 22, 25, 27, 28: accepted, no effect
    }
}

int32_t Eig_SetCharOption(EigHandle *h, uint32_t code, uint8_t value) noexcept {
    if (h == nullptr || code > kEigOptLast) return kEigBadOption;
    if (code != kEigOptTarget) return kEigOk;
    if (value != 'S' && value != 'L') return kEigBadOption;
    h->target = value;
    return kEigOk;
}

void Eig_Destroy(EigHandle **handle) noexcept {
    if (handle == nullptr || *handle == nullptr) return;
    ZtPool *pool = (*handle)->pool;
    pool->Free(pool, *handle);
    *handle = nullptr;
}

EigSizes Eig_ChooseSizes(int32_t n, int32_t nev, double norm, int64_t nnz) noexcept {
    int64_t mb;
    if (nev < 5) mb = norm > 1e10 ? nev + 19 : 2 * static_cast<int64_t>(nev) + 13;
    else if (nev < 20) mb = 5 * static_cast<int64_t>(nev);
    else {
        const double perRow = n > 0 ? static_cast<double>(nnz) / n : 0.0;
        mb = perRow < 4.9 && norm < 1e8 ? 3 * static_cast<int64_t>(nev)
                                        : 5 * static_cast<int64_t>(nev);
    }
    if (mb > n) mb = n;
    EigSizes s{};
    s.basisLimit = static_cast<int32_t>(mb);
    const int32_t rounded = roundHalf(0.4 * static_cast<double>(mb));
    int32_t b = rounded > nev ? rounded : nev;
    int32_t m = b < n - 2 ? b : n - 2;
    if (m < 1) m = 1;
    s.restartSize = m;
    // A large but moderate norm: a longer Krylov start pays off.
    if (norm > 1000 && norm < 1e10 && b < 50 && nev < n - 1 && n > 2) {
        const int32_t r75 = roundHalf(0.75 * static_cast<double>(mb));
        const int32_t wanted = r75 > nev ? r75 : nev;
        b = wanted < n - 2 ? wanted : n - 2;
    }
    s.initialBlock = b;
    return s;
}

int32_t Eig_Solve(int32_t n, const int32_t *rowStarts, const int32_t *colIndices,
                  const double *values, EigHandle *handle, double *eigenvalues,
                  double *eigenvectors, double *residuals) noexcept {
    const double norm = Csr_InfNorm(n, rowStarts, values);
    const int32_t nev = handle->count < n ? handle->count : n;
    const EigSizes sizes = Eig_ChooseSizes(n, nev, norm, n > 0 ? rowStarts[n] : 0);

    EigTeamCtx ctx{};
    // A matrix of 1.0s (an unweighted graph's) is multiplied without
    // reading its values; the dense path still reads them.
    const bool unit = n > 0 && Csr_UnitValues(rowStarts[n], values);
    ctx.csr = EigCsr{n, rowStarts, colIndices, values, unit};
    EigTeam *team = nullptr;
    EigProblem pb{};
    pb.matvec = Eig_MatvecSerial;
    pb.context = &ctx.csr;
    if (handle->threads > 1) {
        const int32_t st =
            Eig_CreateTeam(n, rowStarts, colIndices, unit ? nullptr : values, handle, &team);
        if (st != kEigOk) return st;
        ctx.team = team;
        pb.matvec = Eig_MatvecTeam;
        pb.context = &ctx;
    }
    // The dense path reads the matrix itself: LAPACK scales it as it needs.
    ScaledProduct scaled{pb.matvec, pb.context, 1.0, n};
    if (sizes.basisLimit < n) scaled.scale = iterationScale(norm);
    if (scaled.scale != 1.0) {
        pb.matvec = scaledMatvec;
        pb.context = &scaled;
    }
    int32_t b = sizes.initialBlock;
    pb.n = n;
    pb.nev = nev;
    pb.basisLimit = sizes.basisLimit;
    pb.restartSize = sizes.restartSize;
    pb.bestResidual = norm * scaled.scale;
    pb.scale = scaled.scale;
    pb.csr = &ctx.csr;
    const int32_t answer = Eig_JdIterate(handle, &pb, &b, eigenvalues, eigenvectors, residuals);
    handle->products = pb.products;
    if (team != nullptr) Eig_DestroyTeam(handle, &team);
    return answer;
}

}  // namespace zt
