// The exact sum: whole numbers past 2^53 and their products, fractions
// beside large terms and a product's own rounding, against sums known
// exactly; the value lies within its error bound of them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "base/exact_sum.h"

namespace {

TEST(BaseExactSum, SumsKnownExactly) {
    const double big = 0x1p53, inf = std::numeric_limits<double>::infinity();
    std::vector<std::pair<double, double>> past128(40, {0x1p61, 0x1p61});
    past128.resize(80, {-0x1p61, 0x1p61});
    const struct {
        const char *name;
        std::vector<double> terms;
        std::vector<std::pair<double, double>> products;
        double sum;
        bool exact;
    } cases[] = {
        // in doubles 2^53 + 1 + 1 - 2^53 is 0
        {"whole numbers past 2^53", {big, 1.0, 1.0, -big}, {}, 2.0, true},
        {"whole products past 2^53", {3.0}, {{0x1p40, 0x1p20}, {-0x1p40, 0x1p20}}, 3.0, true},
        {"a fraction among large terms", {1e16, 1.0, -1e16, 0.5}, {}, 1.5, false},
        // 3 times the double nearest 0.1 less the double nearest 0.3 above it
        {"a product's own rounding", {-0.30000000000000004}, {{0.1, 3.0}}, -0x1p-55, false},
        // 40 times 2^122 passes what 128 bits hold: the double sum takes over
        {"whole products past 128 bits", {1.0}, past128, 1.0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        zt::ExactSum s;
        for (const double t : c.terms) s.add(t);
        for (const auto &[a, b] : c.products) s.addProduct(a, b);
        EXPECT_EQ(s.value(), c.sum);
        EXPECT_EQ(s.exact(), c.exact);
        EXPECT_LE(std::fabs(s.value() - c.sum), s.errorBound());
    }
    zt::ExactSum s;
    s.add(1.0);
    s.add(inf);
    EXPECT_FALSE(std::isfinite(s.value()));
}

// The whole-number test answers what v == trunc(v) does, about 2^52 (where
// the doubles turn whole) and 2^63 (where the integer conversion ends) too.
TEST(BaseExactSum, WholeNumbersAsTheRoundingCallTellsThem) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const double v : {0.0,          -0.0,         1.0,
                           -3.0,         0.5,          -0.5,
                           1e-300,       0x1p52 - 0.5, -(0x1p52 - 0.5),
                           0x1p52 - 1.0, 0x1p52,       0x1p52 + 1.0,
                           0x1p53 + 2.0, 0x1p63,       -0x1p63,
                           0x1p64,       1e300,        -1e300,
                           inf,          -inf,         nan,
                           -nan}) {
        SCOPED_TRACE(v);
        EXPECT_EQ(zt::IsWhole(v), v == std::trunc(v));
    }
}

}  // namespace
