// The eigen solver's building blocks: sparse kernels (norm, row products,
// dense expansion, balanced split), Gram-Schmidt with random replacement,
// block deflation and the triangular Gram product against a full dgemm.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "eigen/eig_lapack.h"
#include "eigen/eig_solver.h"
#include "tests/support/eigen_fixture.h"

namespace {

// Rows {(0, 1.0), (1, -3.0)}, {} and {(2, 1.0), (2, 2.0)}.
struct Small {
    std::vector<int32_t> starts{0, 2, 2, 4};
    std::vector<int32_t> cols{0, 1, 2, 2};
    std::vector<double> vals{1.0, -3.0, 1.0, 2.0};
};

TEST(EigKernels, NormProductAndDenseExpansion) {
    Small s;
    EXPECT_EQ(zt::Csr_InfNorm(3, s.starts.data(), s.vals.data()), 4.0);
    EXPECT_EQ(zt::Csr_InfNorm(0, s.starts.data(), s.vals.data()), 0.0);
    const double x[] = {1.0, 10.0, 100.0};
    double y[] = {-5.0, -5.0, -5.0};
    zt::Csr_MatvecRows(3, s.starts.data(), s.cols.data(), s.vals.data(), x, y);
    EXPECT_EQ(y[0], -29.0);
    EXPECT_EQ(y[1], 0.0);    // an empty row overwrites
    EXPECT_EQ(y[2], 300.0);  // a repeated column is summed
    // A range: rows 1 and 2 only, through their first row start.
    double z[] = {-1.0, -1.0};
    zt::Csr_MatvecRows(2, s.starts.data() + 1, s.cols.data(), s.vals.data(), x, z);
    EXPECT_EQ(z[0], 0.0);
    EXPECT_EQ(z[1], 300.0);
    std::vector<double> d(9, 7.0);
    zt::Csr_ToDense(3, 3, s.starts.data(), s.cols.data(), s.vals.data(), d.data());
    // Repeated columns add up, as in the product.
    EXPECT_EQ(d, (std::vector<double>{1.0, -3.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 3.0}));
}

TEST(EigKernels, ProductOfLongRowsMatchesAPlainSum) {
    const eigtest::Csr m = eigtest::randomSymmetric(3, 300, 40, false, true);
    std::vector<double> x(300), y(300);
    for (int32_t i = 0; i < 300; ++i) x[static_cast<size_t>(i)] = std::sin(i + 1.0);
    zt::Csr_MatvecRows(300, m.starts.data(), m.cols.data(), m.vals.data(), x.data(), y.data());
    for (int32_t i = 0; i < 300; ++i) {
        double s = 0.0;
        for (int32_t p = m.starts[static_cast<size_t>(i)]; p < m.starts[static_cast<size_t>(i + 1)];
             ++p)
            s += m.vals[static_cast<size_t>(p)] *
                 x[static_cast<size_t>(m.cols[static_cast<size_t>(p)])];
        EXPECT_NEAR(y[static_cast<size_t>(i)], s, 1e-12) << i;
    }
}

// A matrix of 1.0s is multiplied without its values: the same sums, bit for
// bit, over rows of every length (empty, odd, two at a time, repeated columns).
TEST(EigKernels, ProductWithoutValuesMatchesUnitValuesBitwise) {
    eigtest::Csr m = eigtest::randomSymmetric(5, 301, 37, false, true);
    // Row 7 empty and row 8 holding column 3 twice.
    std::vector<int32_t> starts{0}, cols;
    for (int32_t i = 0; i < m.n; ++i) {
        const auto b = static_cast<size_t>(m.starts[static_cast<size_t>(i)]);
        const auto e = static_cast<size_t>(m.starts[static_cast<size_t>(i) + 1]);
        if (i != 7)
            cols.insert(cols.end(), m.cols.begin() + static_cast<int64_t>(b),
                        m.cols.begin() + static_cast<int64_t>(e));
        if (i == 8) cols.insert(cols.end(), {3, 3});
        starts.push_back(static_cast<int32_t>(cols.size()));
    }
    const std::vector<double> ones(cols.size(), 1.0);
    ASSERT_TRUE(zt::Csr_UnitValues(static_cast<int64_t>(ones.size()), ones.data()));
    std::vector<double> x(301), y(301), z(301, -1.0);
    for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.37 * static_cast<double>(i) + 1.0);
    zt::Csr_MatvecRows(m.n, starts.data(), cols.data(), ones.data(), x.data(), y.data());
    zt::Csr_MatvecRows(m.n, starts.data(), cols.data(), nullptr, x.data(), z.data());
    for (size_t i = 0; i < y.size(); ++i) EXPECT_EQ(y[i], z[i]) << i;
    EXPECT_EQ(z[7], 0.0);

    // Any value other than 1.0, wherever it lies, keeps the values read.
    const double offByOne = std::nextafter(1.0, 2.0);
    for (const double v : {offByOne, -1.0, 0.0}) {
        for (const size_t at : {size_t{0}, ones.size() / 2, ones.size() - 1}) {
            std::vector<double> vals = ones;
            vals[at] = v;
            EXPECT_FALSE(zt::Csr_UnitValues(static_cast<int64_t>(vals.size()), vals.data()))
                << v << " at " << at;
        }
    }
    EXPECT_TRUE(zt::Csr_UnitValues(0, nullptr));
}

TEST(EigKernels, BalancedSplit) {
    std::vector<int32_t> ones(11);
    for (int32_t i = 0; i <= 10; ++i) ones[static_cast<size_t>(i)] = i;
    int32_t end = 6;
    zt::Csr_BalanceSplit(10, ones.data(), 6, 4, 5, 0, &end);
    EXPECT_EQ(end, 4);  // no count lies strictly between 4 and 5
    end = 6;
    zt::Csr_BalanceSplit(10, ones.data(), 6, 2, 7, 0, &end);
    EXPECT_EQ(end, 6);
    end = 2;  // too few entries: grows
    zt::Csr_BalanceSplit(10, ones.data(), 4, 5, 8, 0, &end);
    EXPECT_GT(end - 0, 5);
    EXPECT_LT(end - 0, 8);
    end = 1;  // a step of one still grows (by a row), to the first count reaching lo
    zt::Csr_BalanceSplit(10, ones.data(), 1, 3, 6, 0, &end);
    EXPECT_EQ(end, 3);
}

class EigOrtho : public ::testing::Test {
protected:
    int32_t seed[4] = {1, 2, 3, 5};
    std::vector<double> work = std::vector<double>(64, 0.0);
};

TEST_F(EigOrtho, LostColumnsAreReplacedAndAccepted) {
    const int32_t n = 6;
    std::vector<double> V(4 * n, 0.0);
    for (int32_t i = 0; i < n; ++i) V[static_cast<size_t>(i)] = 1.0 + i;
    for (int32_t i = 0; i < n; ++i)
        V[static_cast<size_t>(n + i)] = 2.0 * (1.0 + i);  // a multiple of column 0
    // column 2 stays zero; column 3 keeps 0.8 of its norm after one projection
    ASSERT_EQ(zt::Eig_OrthoGramSchmidt(0, 2, V.data(), seed, n, work.data()), 0);
    for (int32_t i = 0; i < n; ++i) V[static_cast<size_t>(3 * n + i)] = (i == 5 ? 4.0 : 0.0);
    ASSERT_EQ(zt::Eig_OrthoGramSchmidt(3, 3, V.data(), seed, n, work.data()), 0);
    for (int32_t a = 0; a < 4; ++a)
        for (int32_t b = 0; b <= a; ++b)
            EXPECT_NEAR(eigtest::dot(n, V.data() + a * n, V.data() + b * n), a == b ? 1.0 : 0.0,
                        1e-12)
                << a << "," << b;
    EXPECT_EQ(zt::Eig_OrthoGramSchmidt(3, 2, V.data(), seed, n, work.data()), 0);
}

TEST_F(EigOrtho, NoRoomLeftAnswers11) {
    // Two orthonormal columns of length 2 leave no direction for a third.
    std::vector<double> V{1.0, 0.0, 0.0, 1.0, 0.3, 0.4};
    EXPECT_EQ(zt::Eig_OrthoGramSchmidt(2, 2, V.data(), seed, 2, work.data()), 11);
}

TEST_F(EigOrtho, BlockDeflation) {
    // Q: the first two unit vectors of R^4.
    std::vector<double> Q{1, 0, 0, 0, 0, 1, 0, 0};
    std::vector<double> inside{0.3, -0.7, 0.0, 0.0};
    EXPECT_EQ(zt::Eig_OrthoBlockDeflate(1, inside.data(), 4, 2, Q.data(), 4, work.data()), 0);
    std::vector<double> outside{0.0, 0.0, 3.0, 4.0};
    EXPECT_EQ(zt::Eig_OrthoBlockDeflate(1, outside.data(), 4, 2, Q.data(), 4, work.data()), 1);
    EXPECT_NEAR(outside[2], 0.6, 1e-15);
    EXPECT_NEAR(outside[3], 0.8, 1e-15);
    // The first of two vectors vanishes: the second moves to the front.
    std::vector<double> two{0.5, 0.5, 0.0, 0.0, 0.1, 0.0, 0.0, 2.0};
    EXPECT_EQ(zt::Eig_OrthoBlockDeflate(2, two.data(), 4, 2, Q.data(), 4, work.data()), 1);
    EXPECT_NEAR(two[3], 1.0, 1e-15);
    EXPECT_EQ(zt::Eig_OrthoBlockDeflate(0, two.data(), 4, 2, Q.data(), 4, work.data()), 0);
}

TEST_F(EigOrtho, GramTriangleMatchesTheFullProduct) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int32_t m : {1, 32, 33, 100}) {
        for (char uplo : {'L', 'U'}) {
            const int32_t k = 50;
            std::vector<double> A(static_cast<size_t>(k) * static_cast<size_t>(m)),
                B(static_cast<size_t>(k) * static_cast<size_t>(m));
            for (double &x : A) x = u(rng);
            for (double &x : B) x = u(rng);
            std::vector<double> full(static_cast<size_t>(m) * static_cast<size_t>(m)),
                G(static_cast<size_t>(m) * static_cast<size_t>(m), 9.0);
            zt::blas::gemm('T', 'N', m, m, k, 1.0, A.data(), k, B.data(), k, 0.0, full.data(), m);
            std::vector<double> gram(9216);
            const char ta = 'T', tb = 'N';
            const double one = 1.0, zero = 0.0;
            zt::Eig_GemmTriangle(&uplo, &ta, &tb, &m, &k, &one, A.data(), &k, B.data(), &k, &zero,
                                 G.data(), &m, gram.data());
            for (int32_t j = 0; j < m; ++j)
                for (int32_t i = 0; i < m; ++i) {
                    const bool inTriangle = uplo == 'L' ? i >= j : i <= j;
                    const double want = inTriangle ? full[static_cast<size_t>(i + j * m)] : 9.0;
                    EXPECT_NEAR(G[static_cast<size_t>(i + j * m)], want, 1e-12)
                        << m << uplo << " " << i << "," << j;
                }
        }
    }
}

}  // namespace
