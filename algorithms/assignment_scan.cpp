// The scans of assignment_scan.h: the plain loops and, on x86-64, the same
// loops eight places at a time with AVX-512.  Places that do not fill a
// vector go through the plain loop.
#include "algorithms/assignment_scan.h"

#include <bit>
#include <cmath>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ZT_ASSIGN_X86 1
#endif

namespace zt {

namespace {

bool lowerPlain(const AssignLowering &s, int32_t begin, int32_t stop) {
    int32_t hit = 0;
    for (int32_t q = begin; q < stop; ++q) {
        const double dn = s.row[s.columns[q] - 1] - s.price[q] - s.shift;
        const double old = s.distance[q];
        const bool lower = dn < old - s.tolerance;
        // Selected by masks, not by a branch: whether a distance falls is
        // as good as random on structured costs.
        const uint64_t keep = uint64_t{lower} - 1;
        s.distance[q] = std::bit_cast<double>((std::bit_cast<uint64_t>(dn) & ~keep) |
                                              (std::bit_cast<uint64_t>(old) & keep));
        const auto keepFrom = static_cast<int32_t>(keep);
        s.from[q] = (s.place & ~keepFrom) | (s.from[q] & keepFrom);
        hit |= static_cast<int32_t>(lower) & static_cast<int32_t>(std::fabs(dn - s.min) <= s.near);
    }
    return hit != 0;
}

void reachPlain(const AssignLowering &s, int32_t begin, int32_t stop) {
    for (int32_t q = begin; q < stop; ++q) s.distance[q] = s.row[s.columns[q] - 1] - s.price[q];
}

bool atMostPlain(const double *distance, int32_t begin, int32_t stop, double min) {
    int32_t hit = 0;
    for (int32_t q = begin; q < stop; ++q) hit |= static_cast<int32_t>(distance[q] <= min);
    return hit != 0;
}

#ifdef ZT_ASSIGN_X86

// The intrinsic headers start some results from an undefined register, which
// the compiler's flow analysis then reports.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC push_options
#pragma GCC target("avx512f,avx512vl")

// The costs of the columns at[0..7] of a row.  The eight plain loads run
// quicker than a gather on the processors at hand.
__m512d costsAt(const double *row, const int32_t *at) {
    auto pair = [&](int32_t k) {
        return _mm_loadh_pd(_mm_load_sd(row + (at[k] - 1)), row + (at[k + 1] - 1));
    };
    const __m128d c01 = pair(0), c23 = pair(2), c45 = pair(4), c67 = pair(6);
    return _mm512_insertf64x4(
        _mm512_castpd256_pd512(_mm256_insertf128_pd(_mm256_castpd128_pd256(c01), c23, 1)),
        _mm256_insertf128_pd(_mm256_castpd128_pd256(c45), c67, 1), 1);
}

void reachWide(const AssignLowering &s, int32_t begin, int32_t stop) {
    int32_t q = begin;
    for (; q + 8 <= stop; q += 8) {
        const __m512d c = costsAt(s.row, s.columns + q);
        _mm512_storeu_pd(s.distance + q, _mm512_sub_pd(c, _mm512_loadu_pd(s.price + q)));
    }
    if (q < stop) reachPlain(s, q, stop);
}

bool lowerWide(const AssignLowering &s, int32_t begin, int32_t stop) {
    const double *row = s.row;
    const int32_t *columns = s.columns;
    const double *price = s.price;
    double *distance = s.distance;
    int32_t *from = s.from;
    const __m512d shift = _mm512_set1_pd(s.shift);
    const __m512d tolerance = _mm512_set1_pd(s.tolerance);
    const __m512d min = _mm512_set1_pd(s.min);
    const __m512d near = _mm512_set1_pd(s.near);
    const __m512i signless = _mm512_set1_epi64(0x7fffffffffffffffll);
    const __m256i place = _mm256_set1_epi32(s.place);
    __mmask8 hit = 0;
    int32_t q = begin;
    for (; q + 8 <= stop; q += 8) {
        const __m512d c = costsAt(row, columns + q);
        const __m512d dn = _mm512_sub_pd(_mm512_sub_pd(c, _mm512_loadu_pd(price + q)), shift);
        const __m512d old = _mm512_loadu_pd(distance + q);
        const __mmask8 lower = _mm512_cmp_pd_mask(dn, _mm512_sub_pd(old, tolerance), _CMP_LT_OQ);
        _mm512_mask_storeu_pd(distance + q, lower, dn);
        _mm256_mask_storeu_epi32(from + q, lower, place);
        const __m512d gap = _mm512_castsi512_pd(
            _mm512_and_si512(_mm512_castpd_si512(_mm512_sub_pd(dn, min)), signless));
        hit |= _mm512_mask_cmp_pd_mask(lower, gap, near, _CMP_LE_OQ);
    }
    const bool rest = q < stop && lowerPlain(s, q, stop);
    return hit != 0 || rest;
}

bool atMostWide(const double *distance, int32_t begin, int32_t stop, double min) {
    const __m512d bound = _mm512_set1_pd(min);
    __mmask8 hit = 0;
    int32_t q = begin;
    for (; q + 8 <= stop; q += 8)
        hit |= _mm512_cmp_pd_mask(_mm512_loadu_pd(distance + q), bound, _CMP_LE_OQ);
    return hit != 0 || (q < stop && atMostPlain(distance, q, stop, min));
}

#pragma GCC pop_options
#pragma GCC diagnostic pop

#endif  // ZT_ASSIGN_X86

constexpr AssignScans kPlain{lowerPlain, reachPlain, atMostPlain};

AssignScans chooseScans() {
#ifdef ZT_ASSIGN_X86
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl"))
        return {lowerWide, reachWide, atMostWide};
#endif
    return kPlain;
}

}  // namespace

const AssignScans &AssignScan_Kernels() noexcept {
    static const AssignScans scans = chooseScans();
    return scans;
}

const AssignScans &AssignScan_Plain() noexcept { return kPlain; }

}  // namespace zt
