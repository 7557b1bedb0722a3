// How exact one simplex run is, and every tolerance that follows from it.
// A run measures the costs it prices (whole or fractional, the largest
// real cost, the reach with the artificial arcs; again when a second phase
// changes them) beside its node count and the options' tolerances; the pricing tolerance, the flow
// tolerance, the offset's cap, the pivot limit, the test of the artificial
// cost and the potentials' rounding are all answered from that record, and
// the verification reads its rounding of potentials from here too.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "base/exact_sum.h"

namespace zt {

// The default of the optimality and feasibility tolerances (options 455
// and 456), also where a record carries no options.
inline constexpr double kMcfDefaultTol = 1e-6;

// The tolerance of the pricing and of the ratio test on exact data: a
// tenth of the optimality tolerance, so that an arc priced out by the
// simplex also passes the verification's reduced-cost check.
inline double Mcf_StepTol(double optTol) { return optTol / 10.0; }

// The bound on the rounding of a potential computed along the tree: a sum
// of costs along a path, each step rounded to the running value, so off by
// at most the rounding of the largest potential once per node.  The
// verification allows this on every potential it reads.
inline double Mcf_PotentialRounding(int32_t nodes, double largest) {
    return DBL_EPSILON * static_cast<double>(nodes) * largest;
}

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

    // The costs of the search for a feasible flow: 1 on the artificial arcs
    // that cost, 0 elsewhere.
    void takeFeasibilityCosts() {
        integral = true;
        costLargest = 1.0;
        costReach = 1.0;
    }
    // The pricing tolerance for potentials of that largest magnitude:
    // whole-number costs price exactly while carried (carriedExactly); a
    // fractional cost's reduced cost carries the rounding of the potentials
    // it is taken from, which the tolerance must exceed.
    double priceTol(double largest) const {
        const double base = Mcf_StepTol(optTol);
        return integral ? base : std::fmax(base, kRounding * (largest + costLargest));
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
        return kRounding * reach <= Mcf_StepTol(optTol);
    }
    // A potential's rounding as the pricing allows it: that of a sum of a
    // few doubles relative to its largest term, with room for the pivots'
    // updates between two refreshes (2^-40, some 8000 units of the last
    // place).  Below 4,096 nodes it exceeds Mcf_PotentialRounding; above,
    // refreshed potentials that still price an arc out end the run after a
    // bounded number of refreshes, and the verification judges the answer.
    static constexpr double kRounding = 0x1p-40;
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
    for (uint64_t e = 0; e < arcs; ++e) {
        const double c = cost[e], a = std::fabs(c);
        whole &= c == std::trunc(c);
        largest = a > largest ? a : largest;
    }
    m.integral = whole;
    m.costLargest = largest;
    for (uint64_t e = arcs; e < allArcs; ++e) {
        const double a = std::fabs(cost[e]);
        largest = a > largest ? a : largest;
    }
    m.costReach = largest;
    return m;
}

}  // namespace zt
