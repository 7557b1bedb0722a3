// How far a computation in doubles may stray from its exact result: the
// unit roundoff, and the standard bound on a sum or dot product of n terms.
// The kinds' tolerances that compare with rounding derive from these, each
// with the factor its own computation argues for.
#pragma once

#include <cfloat>

namespace zt {

// The unit roundoff: a double rounded to nearest is off by at most this
// much of the exact value it stands for (half of DBL_EPSILON).
inline constexpr double kUnitRoundoff = DBL_EPSILON / 2.0;  // 2^-53

// gamma_n = n u / (1 - n u), for u the unit roundoff: n rounded operations
// in a row, each off by at most u of its result, stay within gamma_n of the
// exact value relative to the magnitudes they carry.  A sum of n + 1 terms
// in any order is within gamma_n of the sum of their magnitudes, a dot
// product of n terms within gamma_n of the sum of the products' magnitudes.
// Infinite from n u = 1 on, where no bound holds.
inline constexpr double Rounding_Gamma(double n) {
    const double nu = n * kUnitRoundoff;
    return nu < 1.0 ? nu / (1.0 - nu) : __builtin_inf();
}

}  // namespace zt
