// A sum of doubles carried with its rounding error: each addition's error
// is exact by the two-sum, and a product enters with its own rounding error
// (by a fused multiply-add), so that whole numbers add up exactly while the
// sum and the errors stay below 2^53, also when partial sums pass it.  The
// flow's objectives and its duality gap are such sums.
#pragma once

#include <cmath>

namespace zt {

// Whole numbers below this magnitude, and their sums within it, are exact
// in a double.
inline constexpr double kMcfExactWhole = 9007199254740992.0;  // 2^53

class CarriedSum {
public:
    void add(double x) {
        const double s = sum_ + x;
        const double back = s - sum_;
        error_ += (sum_ - (s - back)) + (x - back);
        sum_ = s;
    }
    void addProduct(double a, double b) {
        const double p = a * b;
        add(p);
        error_ += productError(a, b, p);
    }
    double value() const { return sum_ + error_; }

private:
    // a * b - p exactly, for p the rounded product.  Dekker's two-product
    // where it is exact (no factor so large that its split overflows, no
    // product so small that its parts underflow); a zero factor leaves no
    // error; the fused multiply-add elsewhere, which the baseline
    // instruction set calls as a library function.  All three answer the
    // same value where more than one applies.
    static double productError(double a, double b, double p) {
        const double fa = std::fabs(a), fb = std::fabs(b);
        if (fa < 0x1p500 && fb < 0x1p500) {
            if (std::fabs(p) > 0x1p-900) {
                constexpr double kSplit = 134217729.0;  // 2^27 + 1
                const double ca = kSplit * a, cb = kSplit * b;
                const double ah = ca - (ca - a), al = a - ah;
                const double bh = cb - (cb - b), bl = b - bh;
                return ((ah * bh - p) + ah * bl + al * bh) + al * bl;
            }
            if (a == 0.0 || b == 0.0) return 0.0;
        }
        return std::fma(a, b, -p);
    }

    double sum_ = 0.0, error_ = 0.0;
};

}  // namespace zt
