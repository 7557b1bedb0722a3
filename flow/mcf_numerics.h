// How exact one simplex run is, and every tolerance that follows from it.
// A run measures the costs it prices (whole or fractional, the largest
// real cost, the reach with the artificial arcs; again when a second phase
// changes them) beside its node count and the options' tolerances, and
// notes the tree's depth and the potentials' magnitude whenever it computes
// the potentials along the tree; the pricing tolerance, the flow tolerance,
// the offset's cap, the pivot limit, the test of the artificial cost and
// the potentials' rounding are all answered from that record, and the run
// leaves the rounding of its final potentials for the verification.
#pragma once

#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/exact_sum.h"
#include "base/rounding.h"

namespace zt {

// The default of the optimality and feasibility tolerances (options 455
// and 456), also where a record carries no options.
inline constexpr double kMcfDefaultTol = 1e-6;

// The tolerance of the pricing and of the ratio test on exact data: a
// tenth of the optimality tolerance, so that an arc priced out by the
// simplex also passes the verification's reduced-cost check.
inline double Mcf_StepTol(double optTol) { return optTol / 10.0; }

// The basis construction's tolerance on reduced costs and flows.  Costs
// above 1e6 take a coarser one: the simplex that starts from the
// constructed basis decides optimality with its own tolerances.
inline double Mcf_BasisTol(double costMax, double optTol) { return costMax > 1e6 ? 1e-4 : optTol; }

struct McfNumerics {
    double optTol = kMcfDefaultTol;
    int32_t nodes = 0;         // nodes of the network, the dummy included
    int64_t pivotLimit = 0;    // see McfNumerics_Of
    bool integral = true;      // every real arc's cost is a whole number
    double costLargest = 0.0;  // the largest magnitude of a real arc's cost
    double costReach = 0.0;    // the same with the artificial arcs
    // The tree's depth and the largest magnitude of a potential when the
    // potentials were last computed along the tree (takePotentials); the
    // start basis hangs every node from the root.
    int32_t depth = 1;
    double potentials = 0.0;

    // The costs of the search for a feasible flow: 1 on the artificial arcs
    // that cost, 0 elsewhere.
    void takeFeasibilityCosts() {
        integral = true;
        costLargest = 1.0;
        costReach = 1.0;
    }
    void takePotentials(double largest, int32_t treeDepth) {
        potentials = largest;
        depth = treeDepth;
    }
    // The rounding of a potential computed along the tree, for potentials of
    // that largest magnitude: the sum of the costs on its path from the
    // root, one rounded addition per tree arc, every partial sum the
    // potential of a node on the path and so at most the largest.
    double potentialRounding(double largest) const {
        return Rounding_Gamma(static_cast<double>(depth)) * largest;
    }
    // The pricing tolerance for potentials of that largest magnitude:
    // whole-number costs price exactly while carried (carriedExactly); a
    // fractional cost's reduced cost carries the rounding of the potentials
    // it is taken from, for which kUpdateRoom allows.
    double priceTol(double largest) const {
        const double base = Mcf_StepTol(optTol);
        return integral ? base : std::fmax(base, kUpdateRoom * (largest + costLargest));
    }
    // The tolerance of the leaving arc's state.
    double flowTol() const { return Mcf_StepTol(optTol); }
    // The largest magnitude the potentials' common offset may reach before
    // it is added back.  The offset may reach the potentials' own bound (a
    // potential is at most one artificial cost and a path of real costs),
    // or the largest met; whole numbers may take all the room that keeps
    // stored potentials and their shifts below 2^53, so that an offset that
    // rounds nothing is never settled.
    double offsetCap(double largest) const {
        const double bound = costReach + static_cast<double>(nodes) * costLargest;
        double cap = std::fmax(std::fmax(largest, bound), 1.0);
        if (integral) cap = std::fmax(cap, kExactWhole - 3.0 * bound - costLargest);
        return cap;
    }
    // Whether potentials of that largest magnitude and the costs stay below
    // 2^53 (a reduced cost is a cost plus one potential less another);
    // *exact when the costs are whole numbers too.
    bool carriedExactly(double largest, bool *exact) const {
        const double reach = largest + costLargest;
        *exact = integral && reach < kExactWhole;
        return reach < kExactWhole;
    }
    // Whether the potentials of the start basis, whose artificial arcs cost
    // more than any path of real arcs, price exactly (whole-number costs) or
    // within the pricing tolerance (fractional ones) all through the run.
    // A potential is at most one artificial cost and a path of real costs
    // (2 costReach, the artificial cost being above any such path); stored
    // potentials add the offset's cap (as much again), a potential update's
    // shift twice that.
    bool artificialCostCarried() const {
        const double reach = 8.0 * costReach + costLargest;
        if (integral) return reach < kExactWhole;
        return kUpdateRoom * reach <= Mcf_StepTol(optTol);
    }
    // The rounding the pricing allows a reduced cost, relative to the
    // potentials' and costs' magnitude: 2^-40, 8192 unit roundoffs.  It
    // exceeds the bound on two potentials (potentialRounding) on trees up
    // to 4,096 deep, and on any tree what they carry in fact (a few units of the
    // largest's last place, some 30 on a path of 1e5 nodes: the roundings
    // along a path mostly cancel), which is what a run ends on; the
    // verification allows the bound.  Between two such computations the
    // pivots' updates drift further; a candidate the drift makes costs a
    // pivot, and the search again on computed potentials decides.
    static constexpr double kUpdateRoom = 8192.0 * kUnitRoundoff;
};

// The record of a run on those costs (arcs real ones, allArcs with the
// artificial ones): the pivot limit, far above what a solve needs, bounds a
// run that degenerate pivots on rounding would not end.
inline McfNumerics McfNumerics_Of(const double *cost, uint64_t arcs, uint64_t allArcs,
                                  int32_t nodes, double optTol) {
    McfNumerics m;
    m.optTol = optTol;
    m.nodes = nodes;
    const double scale = static_cast<double>(nodes) + static_cast<double>(arcs);
    m.pivotLimit = static_cast<int64_t>(std::fmin(1e6 + 50.0 * scale, 4e18));
    double largest = 0.0;
    bool whole = true;
    uint64_t e = 0;
#if defined(__SSE2__)
    {
        // Two costs at a time: below 2^52 a magnitude is whole when adding
        // and taking away 2^52 (which rounds it to a whole number) leaves
        // it as it is; from 2^52 on every double is whole, a NaN is not.
        // The largest is the same selection as one by one (max_pd(a, b) is
        // a > b ? a : b).
        const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
        const __m128d turn = _mm_set1_pd(4503599627370496.0);  // 2^52
        __m128d most = _mm_setzero_pd();
        __m128d wholes = _mm_castsi128_pd(_mm_set1_epi64x(-1));
        for (; e + 2 <= arcs; e += 2) {
            const __m128d a = _mm_and_pd(_mm_loadu_pd(cost + e), magnitude);
            const __m128d below = _mm_cmplt_pd(a, turn);
            const __m128d rounded = _mm_sub_pd(_mm_add_pd(a, turn), turn);
            const __m128d w = _mm_or_pd(_mm_and_pd(below, _mm_cmpeq_pd(rounded, a)),
                                        _mm_andnot_pd(below, _mm_cmpord_pd(a, a)));
            wholes = _mm_and_pd(wholes, w);
            most = _mm_max_pd(a, most);
        }
        whole = _mm_movemask_pd(wholes) == 3;
        const double m0 = _mm_cvtsd_f64(most), m1 = _mm_cvtsd_f64(_mm_unpackhi_pd(most, most));
        largest = m1 > m0 ? m1 : m0;
    }
#endif
    for (; e < arcs; ++e) {
        const double c = cost[e], a = std::fabs(c);
        whole &= IsWhole(c);
        largest = a > largest ? a : largest;
    }
    m.integral = whole;
    m.costLargest = largest;
    for (e = arcs; e < allArcs; ++e) {
        const double a = std::fabs(cost[e]);
        largest = a > largest ? a : largest;
    }
    m.costReach = largest;
    return m;
}

}  // namespace zt
