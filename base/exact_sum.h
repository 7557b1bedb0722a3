// A sum of doubles kept exact where the data allow and otherwise carried
// with its rounding error.  Whole numbers (terms and products of whole
// numbers below 2^62) add in 128 bits, so that a sum of them is exact
// however far its partial sums pass 2^53, and value() is that sum rounded
// once.  Any other term turns the sum to the double it carries beside: each
// addition's error is exact by the two-sum, and a product enters with its
// own rounding error (by Dekker's two-product, or a fused multiply-add),
// so that value() is off by no more than the rounding of the errors' own
// sum (errorBound).  An infinite or NaN term makes the value NaN.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>

namespace zt {

// Whole numbers below this magnitude, and their sums within it, are exact
// in a double.
inline constexpr double kExactWhole = 9007199254740992.0;  // 2^53

// Whether v is a whole number, v == trunc(v) (an infinity is, a NaN is
// not), without the rounding call that the baseline instruction set makes
// a sequence of a dozen instructions: from 2^52 on every double is whole,
// and below it the conversion to an integer truncates exactly.
inline bool IsWhole(double v) {
    const double a = std::fabs(v);
    if (!(a < 4503599627370496.0)) return a == a;  // 2^52
    return static_cast<double>(static_cast<int64_t>(v)) == v;
}

class ExactSum {
public:
    void add(double x) {
        addWhole(x);
        addDouble(x);
    }
    void addProduct(double a, double b) {
        const double p = a * b;
        // A whole product below 2^53 is exact in p: its error is +0, which
        // the two-product would find too.
        bool exactProduct = false;
        if (whole_) {
            if (isWholeTerm(a) && isWholeTerm(b)) {
                const __int128 w =
                    static_cast<__int128>(static_cast<int64_t>(a)) * static_cast<int64_t>(b);
                keepWhole(w);
                exactProduct = w < kExactProduct && w > -kExactProduct;
            } else {
                whole_ = false;
            }
        }
        addDouble(p);
        const double e = exactProduct ? 0.0 : productError(a, b, p);
        error_ += e;
        errorAbs_ += std::fabs(e);
        ++terms_;
    }
    double value() const { return whole_ ? static_cast<double>(wholeSum_) : sum_ + error_; }
    // Whether value() is the exact sum rounded once.
    bool exact() const { return whole_; }
    // A bound on the distance of value() from the exact sum: the rounding
    // of the final addition, and that of summing the additions' exact errors
    // in a double.
    double errorBound() const {
        if (whole_) return 0.5 * DBL_EPSILON * std::fabs(value());
        return DBL_EPSILON * std::fabs(value()) +
               static_cast<double>(terms_) * DBL_EPSILON * errorAbs_;
    }

private:
    // Terms below 2^62 and products of two of them (below 2^124) added to a
    // partial sum below 2^124 stay within 128 bits.
    static constexpr double kWholeTerm = 4611686018427387904.0;  // 2^62
    static constexpr __int128 kWholeSumCap = static_cast<__int128>(1) << 124;
    static constexpr __int128 kExactProduct = static_cast<__int128>(1) << 53;

    // a * b - p exactly, for p the rounded product.  Dekker's two-product
    // where it is exact (no factor so large that its split overflows, no
    // product so small that its parts underflow); a zero factor leaves no
    // error; the fused multiply-add elsewhere, which the baseline
    // instruction set calls as a library function (too slow for a term per
    // arc).  All three answer the same value where more than one applies.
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
    static bool isWholeTerm(double x) { return std::fabs(x) < kWholeTerm && IsWhole(x); }
    void addWhole(double x) {
        if (!whole_) return;
        if (isWholeTerm(x)) keepWhole(static_cast<int64_t>(x));
        else whole_ = false;
    }
    void keepWhole(__int128 v) {
        wholeSum_ += v;
        if (wholeSum_ >= kWholeSumCap || wholeSum_ <= -kWholeSumCap) whole_ = false;
    }
    void addDouble(double x) {
        const double s = sum_ + x;
        const double back = s - sum_;
        const double e = (sum_ - (s - back)) + (x - back);
        error_ += e;
        errorAbs_ += std::fabs(e);
        ++terms_;
        sum_ = s;
    }

    __int128 wholeSum_ = 0;
    bool whole_ = true;
    double sum_ = 0.0, error_ = 0.0, errorAbs_ = 0.0;
    int64_t terms_ = 0;
};

}  // namespace zt
