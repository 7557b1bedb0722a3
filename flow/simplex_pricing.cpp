// Block-search pricing for the processor at hand: the scan of
// pricing_scan.h compiled for AVX-512, AVX2 and the baseline instruction
// set.  Large networks take the widest the processor supports, small ones
// the baseline scan.  All three compute the same values with the same
// operations, so they find the same arcs.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "flow/simplex_core.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ZT_PRICING_X86 1
#endif

namespace zt {

namespace scalar {
#define ZT_PRICE_WIDTH 1
#define ZT_PRICE_CHUNK(e, thr, out) 0u
#include "flow/pricing_scan.h"
#undef ZT_PRICE_WIDTH
#undef ZT_PRICE_CHUNK
}  // namespace scalar

#ifdef ZT_PRICING_X86

// The compiler's intrinsic headers start some results from an undefined
// register, which its own flow analysis then reports; without optimisation
// their gathers are macros that narrow the mask to char in our lines.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wsign-conversion"

#pragma GCC push_options
#pragma GCC target("avx2")
namespace avx2 {
// Four arcs: their potentials gathered, values (cost + pi[source] -
// pi[target]) * state as the scalar scan computes them.
inline unsigned chunk(const int8_t *state, const double *cost, const int32_t *source,
                      const int32_t *target, const double *pi, int64_t e, double thr, double *out) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + e));
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i *>(target + e));
    // (the masked forms, with every lane on, start from a defined register)
    const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    const __m256d ps = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), pi, s, all, 8);
    const __m256d pt = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), pi, t, all, 8);
    int32_t states;
    std::memcpy(&states, state + e, sizeof states);
    const __m256d st = _mm256_cvtepi32_pd(_mm_cvtepi8_epi32(_mm_cvtsi32_si128(states)));
    const __m256d v =
        _mm256_mul_pd(st, _mm256_sub_pd(_mm256_add_pd(_mm256_loadu_pd(cost + e), ps), pt));
    _mm256_store_pd(out, v);
    return static_cast<unsigned>(
        _mm256_movemask_pd(_mm256_cmp_pd(v, _mm256_set1_pd(thr), _CMP_LT_OQ)));
}
#define ZT_PRICE_WIDTH 4
#define ZT_PRICE_CHUNK(e, thr, out) chunk(st, cost, src, tgt, pi, e, thr, out)
#include "flow/pricing_scan.h"
#undef ZT_PRICE_WIDTH
#undef ZT_PRICE_CHUNK
bool price(const PriceInput &in, int64_t start, int64_t end, int64_t *inArc, int64_t *nextArc) {
    return findEntering(in, start, end, inArc, nextArc);
}
}  // namespace avx2
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx512f")
namespace avx512 {
inline unsigned chunk(const int8_t *state, const double *cost, const int32_t *source,
                      const int32_t *target, const double *pi, int64_t e, double thr, double *out) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(source + e));
    const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(target + e));
    const __m512d ps = _mm512_mask_i32gather_pd(_mm512_setzero_pd(), 0xFF, s, pi, 8);
    const __m512d pt = _mm512_mask_i32gather_pd(_mm512_setzero_pd(), 0xFF, t, pi, 8);
    int64_t states;
    std::memcpy(&states, state + e, sizeof states);
    const __m512d st = _mm512_cvtepi32_pd(_mm256_cvtepi8_epi32(_mm_cvtsi64_si128(states)));
    const __m512d v =
        _mm512_mul_pd(st, _mm512_sub_pd(_mm512_add_pd(_mm512_loadu_pd(cost + e), ps), pt));
    _mm512_store_pd(out, v);
    return static_cast<unsigned>(_mm512_cmp_pd_mask(v, _mm512_set1_pd(thr), _CMP_LT_OQ));
}
#define ZT_PRICE_WIDTH 8
#define ZT_PRICE_CHUNK(e, thr, out) chunk(st, cost, src, tgt, pi, e, thr, out)
#include "flow/pricing_scan.h"
#undef ZT_PRICE_WIDTH
#undef ZT_PRICE_CHUNK
bool price(const PriceInput &in, int64_t start, int64_t end, int64_t *inArc, int64_t *nextArc) {
    return findEntering(in, start, end, inArc, nextArc);
}
}  // namespace avx512
#pragma GCC pop_options

#pragma GCC diagnostic pop

#endif  // ZT_PRICING_X86

namespace {

bool scalarPrice(const PriceInput &in, int64_t start, int64_t end, int64_t *inArc,
                 int64_t *nextArc) {
    return scalar::findEntering(in, start, end, inArc, nextArc);
}

PriceFn chooseWide() {
#ifdef ZT_PRICING_X86
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return avx512::price;
    if (__builtin_cpu_supports("avx2")) return avx2::price;
#endif
    return scalarPrice;
}

// Networks of fewer nodes keep their potentials in the nearer caches, where
// the plain scan is the quicker; the gathers pay off once the potentials'
// loads go further out.
constexpr int32_t kWideFromNodes = 100000;

}  // namespace

PriceFn Mcf_PricingKernel(int32_t nodes) noexcept {
    static const PriceFn wide = chooseWide();
    return nodes >= kWideFromNodes ? wide : scalarPrice;
}

PriceFn Mcf_PricingKernelFor(int32_t which) noexcept {
#ifdef ZT_PRICING_X86
    __builtin_cpu_init();
    if (which == 2 && __builtin_cpu_supports("avx512f")) return avx512::price;
    if (which == 1 && __builtin_cpu_supports("avx2")) return avx2::price;
#endif
    return which == 0 ? scalarPrice : nullptr;
}

}  // namespace zt
