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
        error_ += std::fma(a, b, -p);
    }
    double value() const { return sum_ + error_; }

private:
    double sum_ = 0.0, error_ = 0.0;
};

}  // namespace zt
