// The rounding bounds: gamma_n holds for sums and dot products of n terms
// computed in doubles, against their exact values, and gives no bound
// where n u reaches 1.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "base/exact_sum.h"
#include "base/rounding.h"

namespace {

TEST(BaseRounding, GammaBoundsSumsAndDotProductsOfThatManyTerms) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> value(-1e6, 1e6);
    for (const int32_t n : {2, 3, 10, 1000, 100000}) {
        SCOPED_TRACE(n);
        for (int32_t trial = 0; trial < 20; ++trial) {
            std::vector<double> x(static_cast<size_t>(n)), y(static_cast<size_t>(n));
            for (int32_t k = 0; k < n; ++k) {
                x[static_cast<size_t>(k)] = value(rng);
                y[static_cast<size_t>(k)] = value(rng) / 7.0;
            }
            zt::ExactSum exactSum, exactDot;
            double sum = 0.0, dot = 0.0, sumAbs = 0.0, dotAbs = 0.0;
            for (int32_t k = 0; k < n; ++k) {
                const double a = x[static_cast<size_t>(k)], b = y[static_cast<size_t>(k)];
                sum += a;
                exactSum.add(a);
                sumAbs += std::fabs(a);
                dot += a * b;
                exactDot.addProduct(a, b);
                dotAbs += std::fabs(a * b);
            }
            // a sum of n terms is n - 1 additions, a dot product n products and n - 1 additions
            const double sumError = std::fabs(sum - exactSum.value()) - exactSum.errorBound();
            const double dotError = std::fabs(dot - exactDot.value()) - exactDot.errorBound();
            EXPECT_LE(sumError, zt::Rounding_Gamma(n - 1.0) * sumAbs);
            EXPECT_LE(dotError, zt::Rounding_Gamma(n) * dotAbs);
        }
    }
    EXPECT_EQ(zt::Rounding_Gamma(0.0), 0.0);
    EXPECT_EQ(zt::Rounding_Gamma(1.0), zt::kUnitRoundoff / (1.0 - zt::kUnitRoundoff));
    EXPECT_TRUE(std::isinf(zt::Rounding_Gamma(0x1p53)));
    EXPECT_TRUE(std::isinf(zt::Rounding_Gamma(0x1p60)));
}

}  // namespace
