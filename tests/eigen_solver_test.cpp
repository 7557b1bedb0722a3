// The eigen solver on its own: handle options, search-space sizes, the
// Jacobi-Davidson iteration against dense LAPACK on the expanded matrix
// (both ends, several counts, the dense path, order 1), reproducibility,
// the work limit, zero and repeated eigenvalues, memory failures, and the
// worker-team path (several threads against the serial result, to rounding;
// refused and missing teams, failing jobs).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "eigen/eig_solver.h"
#include "host/zt_standin.h"
#include "tests/support/eigen_fixture.h"
#include "tests/support/fault_sweep.h"
#include "ztarbo.h"

namespace {

using eigtest::Csr;

struct Output {
    int32_t code = -1;
    std::vector<double> values, vectors, residuals;
    int32_t products = 0;
};

class EigSolverTest : public ::testing::Test {
protected:
    explicit EigSolverTest(zthost::Config config = {}) : host(config) {}
    void SetUp() override {
        ztextent(host.toolkit());
        pool = host.createPool("eig_solver_test");
    }
    void TearDown() override {
        pool->Destroy(pool);
        ztextent(nullptr);
    }

    zt::EigHandle *handle(int32_t nev, char target, int32_t limit = 0, int32_t threads = 1) {
        int32_t code = -1;
        zt::EigHandle *h = zt::Eig_Create(pool, nullptr, &code);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(zt::Eig_SetCharOption(h, 25, static_cast<uint8_t>(target)), 0);
        EXPECT_EQ(zt::Eig_SetIntOption(h, 26, nev), 0);
        if (limit != 0) {
            EXPECT_EQ(zt::Eig_SetIntOption(h, 24, limit), 0);
        }
        if (threads != 1) {
            EXPECT_EQ(zt::Eig_SetIntOption(h, 0, threads), 0);
        }
        return h;
    }

    Output solve(const Csr &m, int32_t nev, char target, int32_t limit = 0, int32_t threads = 1) {
        zt::EigHandle *h = handle(nev, target, limit, threads);
        Output out;
        out.values.assign(static_cast<size_t>(nev), 0.0);
        out.residuals.assign(static_cast<size_t>(nev), 0.0);
        out.vectors.assign(static_cast<size_t>(nev) * static_cast<size_t>(m.n), 0.0);
        out.code = zt::Eig_Solve(m.n, m.starts.data(), m.cols.data(), m.vals.data(), h,
                                 out.values.data(), out.vectors.data(), out.residuals.data());
        out.products = h->products;
        zt::Eig_Destroy(&h);
        EXPECT_EQ(h, nullptr);
        return out;
    }

    zthost::Host host;
    ZtPool *pool = nullptr;
};

// ---- handle options -------------------------------------------------------------------

TEST_F(EigSolverTest, OptionCodesAndRanges) {
    zt::EigHandle *h = handle(1, 'S');
    struct Case {
        uint32_t code;
        int32_t value;
        int32_t answer;
    };
    const Case cases[] = {{29, 0, 9}, {27, 5, 0}, {24, 0, 9}, {24, -5, 0}, {26, 0, 9},
                          {7, -2, 9}, {7, 5, 9},  {7, -1, 0}, {7, 4, 0},   {1, 8, 9},
                          {1, 7, 0},  {6, 0, 9},  {19, 3, 9}, {0, -1, 9},  {25, 77, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(zt::Eig_SetIntOption(h, c.code, c.value), c.answer) << c.code << " " << c.value;
    EXPECT_EQ(h->workLimit, -5);
    EXPECT_EQ(h->option7, 4);
    EXPECT_EQ(h->count, 1);
    EXPECT_EQ(h->target, 'S');  // the integer setter leaves the target alone
    EXPECT_EQ(zt::Eig_SetCharOption(h, 25, 'X'), 9);
    EXPECT_EQ(zt::Eig_SetCharOption(h, 25, 'L'), 0);
    EXPECT_EQ(h->target, 'L');
    EXPECT_EQ(zt::Eig_SetCharOption(h, 3, 'X'), 0);
    EXPECT_EQ(zt::Eig_SetCharOption(h, 29, 'S'), 9);
    // Without the host option the thread count is capped at 1.
    EXPECT_EQ(zt::Eig_SetIntOption(h, 0, 8), 0);
    EXPECT_EQ(h->threads, 1);
    zt::Eig_Destroy(&h);
}

TEST(EigSizes, WorkedExamples) {
    struct Case {
        int32_t n, nev;
        double norm;
        int64_t nnz;
        int32_t mb, m, b;
    };
    const Case cases[] = {
        {1000, 1, 50.0, 4000, 15, 6, 6},
        {1000, 1, 5000.0, 4000, 15, 6, 11},
        {10000, 25, 100.0, 40000, 75, 30, 30},
        {10000, 25, 2000.0, 40000, 75, 30, 56},
        {10, 1, 5.0, 30, 10, 4, 4},
        {100, 4, 2e10, 500, 23, 9, 9},
        {10000, 25, 100.0, 60000, 125, 50, 50},
        {100, 10, 5.0, 400, 50, 20, 20},
    };
    for (const Case &c : cases) {
        const zt::EigSizes s = zt::Eig_ChooseSizes(c.n, c.nev, c.norm, c.nnz);
        EXPECT_EQ(s.basisLimit, c.mb) << c.n << " " << c.nev << " " << c.norm;
        EXPECT_EQ(s.restartSize, c.m) << c.n << " " << c.nev << " " << c.norm;
        EXPECT_EQ(s.initialBlock, c.b) << c.n << " " << c.nev << " " << c.norm;
    }
}

class EigCoreCountTest : public EigSolverTest {
protected:
    EigCoreCountTest() : EigSolverTest(config()) {}
    static zthost::Config config() {
        zthost::Config c;
        c.cpuCoreCount = 4;
        return c;
    }
};

TEST_F(EigCoreCountTest, ThreadCountIsCappedByTheHost) {
    zt::EigHandle *h = handle(1, 'S');
    EXPECT_EQ(zt::Eig_SetIntOption(h, 0, 8), 0);
    EXPECT_EQ(h->threads, 4);
    EXPECT_EQ(zt::Eig_SetIntOption(h, 0, 0), 0);
    EXPECT_EQ(h->threads, 1);
    EXPECT_EQ(zt::Eig_SetIntOption(h, 0, 3), 0);
    EXPECT_EQ(h->threads, 3);
    EXPECT_EQ(zt::Eig_SetIntOption(h, 0, -1), 9);
    EXPECT_EQ(h->threads, 3);
    zt::Eig_Destroy(&h);
}

// ---- the iteration against dense LAPACK ----------------------------------------------

struct SolveCase {
    int32_t n;
    int32_t perRow;
    int32_t nev;
    char target;
    bool unit;
    bool diagonal;
};

class EigAgainstDense : public EigSolverTest, public ::testing::WithParamInterface<SolveCase> {};

TEST_P(EigAgainstDense, PairsMatchTheDenseOracle) {
    const SolveCase c = GetParam();
    const Csr m = eigtest::randomSymmetric(17u + static_cast<uint32_t>(c.n * 7 + c.nev), c.n,
                                           c.perRow, c.unit, c.diagonal);
    const eigtest::DenseEigen d = eigtest::denseEigen(m);
    const Output out = solve(m, c.nev, c.target);
    ASSERT_EQ(out.code, 0);
    eigtest::expectPairs(m, d, c.target == 'L', c.nev, out.values.data(), out.vectors.data());
    for (double r : out.residuals) EXPECT_LT(r, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EigAgainstDense,
    ::testing::Values(
        SolveCase{10, 4, 1, 'L', false, true},   // dense path
        SolveCase{12, 4, 3, 'S', false, true},   // dense path, smallest
        SolveCase{200, 6, 1, 'L', true, false},  // adjacency, largest
        SolveCase{200, 6, 1, 'S', true, false}, SolveCase{300, 8, 3, 'L', false, true},
        SolveCase{300, 8, 4, 'S', false, true}, SolveCase{400, 5, 6, 'L', false, false},
        SolveCase{500, 6, 12, 'S', false, true}, SolveCase{600, 6, 22, 'L', false, true}));

TEST_F(EigSolverTest, DensePathStoresTheWantedEndFirst) {
    const Csr m = eigtest::randomSymmetric(5, 10, 4, false, true);
    const eigtest::DenseEigen d = eigtest::denseEigen(m);
    const Output out = solve(m, 3, 'L');
    ASSERT_EQ(out.code, 0);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(out.values[static_cast<size_t>(i)], d.values[static_cast<size_t>(9 - i)]);
        EXPECT_EQ(out.residuals[static_cast<size_t>(i)], 1.110223024625157e-16);
    }
}

TEST_F(EigSolverTest, OrderOneAsksOneProduct) {
    Csr m = eigtest::fromEntries(1, {{{0, 0}, -2.5}});
    const Output out = solve(m, 1, 'L');
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(out.values[0], -2.5);
    EXPECT_EQ(out.vectors[0], 1.0);
    EXPECT_EQ(out.residuals[0], 0.0);
    // An empty 1 x 1 matrix has the eigenvalue 0.
    Csr empty;
    empty.n = 1;
    empty.starts = {0, 0};
    empty.lengths = {0};
    EXPECT_EQ(solve(empty, 1, 'S').values[0], 0.0);
}

TEST_F(EigSolverTest, EqualInputGivesEqualOutput) {
    const Csr m = eigtest::randomSymmetric(99, 500, 6);
    const Output a = solve(m, 3, 'L');
    const Output b = solve(m, 3, 'L');
    ASSERT_EQ(a.code, 0);
    EXPECT_EQ(0, std::memcmp(a.values.data(), b.values.data(), sizeof(double) * 3));
    EXPECT_EQ(0,
              std::memcmp(a.vectors.data(), b.vectors.data(), sizeof(double) * a.vectors.size()));
}

TEST_F(EigSolverTest, ProductLimitWithinTheInitialBlock) {
    // n = 1000, nev = 1, a small norm: mb = 15, b = 6; a limit of 6 stops
    // after the block with its orthonormal vectors and unknown residuals.
    const Csr m = eigtest::randomSymmetric(3, 1000, 4);
    const Output out = solve(m, 1, 'L', 6);
    EXPECT_EQ(out.code, 12);
    EXPECT_DOUBLE_EQ(out.residuals[0], 1.3407807929942596e+154 / (std::fabs(out.values[0]) + 1.0));
    EXPECT_NEAR(eigtest::dot(1000, out.vectors.data(), out.vectors.data()), 1.0, 1e-12);
}

// Eigenvalues 0 converge: a residual far below the matrix's norm counts,
// not only one below |theta| times the tolerance.
TEST_F(EigSolverTest, ZeroEigenvaluesConverge) {
    Csr z;
    z.n = 100;
    z.starts.assign(101, 0);
    z.lengths.assign(100, 0);
    const Output out = solve(z, 2, 'S', 300);
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(out.values[0], 0.0);
    EXPECT_EQ(out.values[1], 0.0);
    // A star of 30 nodes: sqrt(29), then 0 twenty-eight times.
    std::vector<std::pair<int32_t, int32_t>> star;
    for (int32_t i = 1; i < 30; ++i) star.emplace_back(0, i);
    const Csr s = eigtest::fromLinks(30, star);
    const Output top = solve(s, 3, 'L');
    ASSERT_EQ(top.code, 0);
    eigtest::expectPairs(s, eigtest::denseEigen(s), true, 3, top.values.data(), top.vectors.data());
}

// The iteration on its own, without the driver's scaling, on a cycle with
// weights near 1e-180: the squares of its residual entries underflow.  It
// may fail, but it never answers success with a pair that is not one.
TEST_F(EigSolverTest, UnderflowingResidualIsNotTakenForConvergence) {
    std::map<std::pair<int32_t, int32_t>, double> e;
    for (int32_t i = 0; i < 40; ++i) {
        const double w = (1.0 + i / 40.0) * 1e-180;
        e[{i, (i + 1) % 40}] = e[{(i + 1) % 40, i}] = w;
    }
    const Csr m = eigtest::fromEntries(40, e);
    Csr unit = m;  // the oracle's matrix, times 2^598 (exact)
    for (double &v : unit.vals) v = std::ldexp(v, 598);
    const double want = std::ldexp(eigtest::denseEigen(unit).values.back(), -598);
    const double norm = zt::Csr_InfNorm(m.n, m.starts.data(), m.vals.data());
    const zt::EigSizes sizes = zt::Eig_ChooseSizes(m.n, 1, norm, m.nnz());
    ASSERT_LT(sizes.basisLimit, m.n);
    zt::EigHandle *h = handle(1, 'L');
    zt::EigCsr csr{m.n, m.starts.data(), m.cols.data(), m.vals.data(), false};
    zt::EigProblem pb{};
    pb.n = m.n;
    pb.nev = 1;
    pb.basisLimit = sizes.basisLimit;
    pb.restartSize = sizes.restartSize;
    pb.bestResidual = norm;
    pb.matvec = zt::Eig_MatvecSerial;
    pb.context = &csr;
    int32_t b = sizes.initialBlock;
    double value = 0.0, residual = 0.0;
    std::vector<double> vector(40);
    const int32_t code = eigtest::withinSeconds(
        60.0, [&] { return zt::Eig_JdIterate(h, &pb, &b, &value, vector.data(), &residual); });
    zt::Eig_Destroy(&h);
    if (code == 0) {
        EXPECT_NEAR(value, want, 1e-11 * want);
    } else {
        EXPECT_TRUE(code == 10 || code == 12) << code;
    }
}

// ---- the bound that proves the largest pair ---------------------------------------------

// Each row labelled by the smallest row of its component, whichever set the
// joins keep as root; an entry of value 0 joins nothing, a diagonal entry
// nothing either.
TEST(EigLargestBound, ComponentsAreLabelledByTheirSmallestRow) {
    std::map<std::pair<int32_t, int32_t>, double> e;
    const auto link = [&](int32_t a, int32_t b, double v) { e[{a, b}] = e[{b, a}] = v; };
    // {1, 3, 6, 7, 8} grown from its far end, {2, 4}, and 0, 5, 9 alone.
    link(3, 8, 1.0);
    link(8, 7, 1.0);
    link(7, 6, 2.0);
    link(6, 1, 1.0);
    link(4, 2, 0.5);
    link(0, 5, 0.0);
    e[{9, 9}] = 3.0;
    const Csr m = eigtest::fromEntries(10, e);
    const zt::EigCsr a{m.n, m.starts.data(), m.cols.data(), m.vals.data(), false};
    std::vector<int32_t> roots(10, -7), sets(11, -7);
    EXPECT_EQ(zt::Csr_LabelComponents(a, roots.data(), sets.data()), 5);
    EXPECT_EQ(roots, (std::vector<int32_t>{0, 1, 2, 1, 2, 5, 1, 1, 1, 9}));
}

// The bound on its own, with vectors made by hand: it proves a pair only
// when nothing can lie beyond theta and no second component can reach it.
TEST(EigLargestBound, ProvesOnlyWhatHolds) {
    using Links = std::vector<std::pair<int32_t, int32_t>>;
    const auto complete = [](int32_t first, int32_t size, Links &l) {
        for (int32_t a = first; a < first + size; ++a)
            for (int32_t b = a + 1; b < first + size; ++b) l.emplace_back(a, b);
    };
    // The vector constant on the nodes [first, first + size), unit overall.
    const auto flat = [](int32_t n, int32_t first, int32_t size) {
        std::vector<double> u(static_cast<size_t>(n), 0.0);
        for (int32_t i = first; i < first + size; ++i)
            u[static_cast<size_t>(i)] = 1.0 / std::sqrt(static_cast<double>(size));
        return u;
    };
    Links k6, k6Isolated, twoK6, k4k6;
    complete(0, 6, k6);
    complete(0, 6, k6Isolated);  // nodes 6 to 8 have no link
    complete(0, 6, twoK6);
    complete(6, 6, twoK6);
    complete(0, 4, k4k6);
    complete(4, 6, k4k6);
    // A weighted path with a negative diagonal: its Perron vector from LAPACK.
    std::map<std::pair<int32_t, int32_t>, double> path;
    for (int32_t i = 0; i < 7; ++i) {
        path[{i, i}] = -1.5 * i;
        if (i + 1 < 7) path[{i, i + 1}] = path[{i + 1, i}] = 1.0 + 0.25 * i;
    }
    const Csr pathM = eigtest::fromEntries(7, path);
    const eigtest::DenseEigen pathD = eigtest::denseEigen(pathM);
    const std::vector<double> pathU(pathD.vectors.end() - 7, pathD.vectors.end());
    struct Case {
        const char *name;
        Csr m;
        std::vector<double> u;
        double theta;
        bool proved;
    };
    const Case cases[] = {
        {"K6", eigtest::fromLinks(6, k6), flat(6, 0, 6), 5.0, true},
        {"K6, theta below its largest value", eigtest::fromLinks(6, k6), flat(6, 0, 6), 4.999,
         false},
        {"K6 and isolated nodes", eigtest::fromLinks(9, k6Isolated), flat(9, 0, 6), 5.0, true},
        {"K6 twice, u on one", eigtest::fromLinks(12, twoK6), flat(12, 0, 6), 5.0, false},
        {"K6 twice, u on both", eigtest::fromLinks(12, twoK6), flat(12, 0, 12), 5.0, false},
        {"K4 and K6, u on K4", eigtest::fromLinks(10, k4k6), flat(10, 0, 4), 3.0, false},
        {"weighted path, negative diagonal", pathM, pathU, pathD.values.back(), true},
        {"weighted path, its vector negated", pathM,
         [&] {
             std::vector<double> v = pathU;
             for (double &x : v) x = -x;
             return v;
         }(),
         pathD.values.back(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const zt::EigCsr a{c.m.n, c.m.starts.data(), c.m.cols.data(), c.m.vals.data(), false};
        double lowest = 0.0;
        ASSERT_TRUE(zt::Csr_OffDiagonalNonNegative(a, &lowest));
        std::vector<int32_t> roots(static_cast<size_t>(c.m.n));
        std::vector<int32_t> sets(static_cast<size_t>(c.m.n) + 1);
        zt::Csr_LabelComponents(a, roots.data(), sets.data());
        std::vector<double> work(3 * static_cast<size_t>(c.m.n));
        const zt::EigBound bound{&a, 1.0, roots.data(), work.data()};
        EXPECT_EQ(zt::Eig_LargestCertified(bound, c.u.data(), c.theta, 1e-9 * std::fabs(c.theta)),
                  c.proved);
    }
    // One negative off-diagonal entry, or a negative repeat of a positive
    // one, and the bound does not apply.
    for (const double extra : {-1.0, -1e-300}) {
        Csr m = eigtest::fromLinks(6, k6);
        m.cols.insert(m.cols.begin() + 1, 1);
        m.vals.insert(m.vals.begin() + 1, extra);
        for (size_t i = 1; i < m.starts.size(); ++i) ++m.starts[i];
        double lowest = 0.0;
        EXPECT_FALSE(zt::Csr_OffDiagonalNonNegative(
            zt::EigCsr{m.n, m.starts.data(), m.cols.data(), m.vals.data(), false}, &lowest));
    }
}

// The same matrix with one off-diagonal entry of row 0 repeated as -1e-300
// at the end of the row, and its mirror at the end of its row: the products
// stay the same but for the last bits of a few sums, and so does the
// iteration, but the bound no longer applies and the search for missed
// copies runs.
Csr withTinyNegativeRepeat(const Csr &m) {
    Csr t = m;
    int32_t j = -1;
    for (int32_t p = t.starts[0]; p < t.starts[1] && j < 0; ++p)
        if (t.cols[static_cast<size_t>(p)] != 0) j = t.cols[static_cast<size_t>(p)];
    EXPECT_GE(j, 0);
    for (const auto &[row, col] : {std::pair{0, j}, std::pair{j, 0}}) {
        const int32_t at = t.starts[static_cast<size_t>(row) + 1];
        t.cols.insert(t.cols.begin() + at, col);
        t.vals.insert(t.vals.begin() + at, -1e-300);
        ++t.lengths[static_cast<size_t>(row)];
        for (size_t r = static_cast<size_t>(row) + 1; r < t.starts.size(); ++r) ++t.starts[r];
    }
    return t;
}

// The largest pair of a graph (k = 1) is proved by the bound at once, with
// at most two products after the pairs converged, where it applies: a
// connected graph, one with isolated nodes and a small side component, one
// with a negative diagonal.  Where it does not (two identical components,
// whose second copy of the largest value it must not rule out; a negative
// off-diagonal entry; the smallest end; k = 2) the search for missed copies
// runs.  The same matrix with a tiny negative repeat shows what the search
// costs (six products or more here): the iteration up to convergence is
// the same but for rounding, and a solve the bound ended takes at least
// four products fewer.
TEST_F(EigSolverTest, BoundEndsTheSearchOnlyWhereItProves) {
    using Links = std::vector<std::pair<int32_t, int32_t>>;
    const Links pref = eigtest::preferentialLinks(5, 2000, 3);
    Links side = pref;
    side.emplace_back(2005, 2006);  // nodes 2000 to 2004 are isolated
    side.emplace_back(2006, 2007);
    side.emplace_back(2005, 2007);
    const Csr connected = eigtest::fromLinks(2000, pref);
    Csr shifted = connected;  // a diagonal in [-3, 0)
    {
        std::map<std::pair<int32_t, int32_t>, double> e;
        for (int32_t i = 0; i < connected.n; ++i) {
            for (int32_t p = connected.starts[static_cast<size_t>(i)];
                 p < connected.starts[static_cast<size_t>(i + 1)]; ++p)
                e[{i, connected.cols[static_cast<size_t>(p)]}] = 1.0;
            e[{i, i}] = -3.0 * ((i * 7919) % 1000 + 1) / 1000.0;
        }
        shifted = eigtest::fromEntries(connected.n, e);
    }
    struct Case {
        const char *name;
        Csr m;
        int32_t nev;
        char target;
        bool proved;
    };
    const Case cases[] = {
        {"connected", connected, 1, 'L', true},
        {"isolated nodes and a side component", eigtest::fromLinks(2008, side), 1, 'L', true},
        {"negative diagonal", shifted, 1, 'L', true},
        {"two identical components",
         eigtest::blockCopies(eigtest::fromLinks(500, eigtest::preferentialLinks(6, 500, 3)), 2), 1,
         'L', false},
        {"smallest end", connected, 1, 'S', false},
        {"two pairs", connected, 2, 'L', false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const eigtest::DenseEigen d = eigtest::denseEigen(c.m);
        const Output out =
            eigtest::withinSeconds(60.0, [&] { return solve(c.m, c.nev, c.target); });
        ASSERT_EQ(out.code, 0);
        eigtest::expectPairs(c.m, d, c.target == 'L', c.nev, out.values.data(), out.vectors.data());
        const Csr twin = withTinyNegativeRepeat(c.m);
        const Output searched =
            eigtest::withinSeconds(60.0, [&] { return solve(twin, c.nev, c.target); });
        ASSERT_EQ(searched.code, 0);
        eigtest::expectPairs(c.m, d, c.target == 'L', c.nev, searched.values.data(),
                             searched.vectors.data());
        for (int32_t i = 0; i < c.nev; ++i)
            EXPECT_NEAR(out.values[static_cast<size_t>(i)], searched.values[static_cast<size_t>(i)],
                        1e-12 * std::max(std::fabs(d.values.front()), std::fabs(d.values.back())));
        const bool searchRan = out.products + 4 > searched.products;
        EXPECT_EQ(searchRan, !c.proved) << out.products << " and " << searched.products;
    }
}

// ---- repeated eigenvalues -------------------------------------------------------------

// Disjoint copies of one component: each of its eigenvalues is repeated, and
// a Krylov space grown from one vector sees only one copy of each.
struct RepeatedCase {
    int32_t size;
    int32_t copies;
    int32_t nev;
    char target;
    double scale = 1.0;  // a norm above 1000 lengthens the initial block
    uint32_t seed = 0;   // of the component; 0: 40 + size
    bool unit = true;    // values 1.0, else in (-1, 1)
};

class EigRepeated : public EigSolverTest, public ::testing::WithParamInterface<RepeatedCase> {};

TEST_P(EigRepeated, EveryCopyOfAWantedEigenvalueIsFound) {
    const RepeatedCase c = GetParam();
    Csr m = eigtest::blockCopies(
        eigtest::randomSymmetric(c.seed != 0 ? c.seed : 40u + static_cast<uint32_t>(c.size), c.size,
                                 4, c.unit),
        c.copies);
    for (double &v : m.vals) v *= c.scale;
    // The iterative path: the dense path sees every copy anyway.
    ASSERT_LT(zt::Eig_ChooseSizes(m.n, c.nev, zt::Csr_InfNorm(m.n, m.starts.data(), m.vals.data()),
                                  m.nnz())
                  .basisLimit,
              m.n);
    const Output out = solve(m, c.nev, c.target);
    ASSERT_EQ(out.code, 0);
    eigtest::expectPairs(m, eigtest::denseEigen(m), c.target == 'L', c.nev, out.values.data(),
                         out.vectors.data());
}

INSTANTIATE_TEST_SUITE_P(Cases, EigRepeated,
                         ::testing::Values(RepeatedCase{10, 2, 2, 'L'}, RepeatedCase{10, 2, 2, 'S'},
                                           RepeatedCase{12, 3, 3, 'L'}, RepeatedCase{12, 3, 4, 'S'},
                                           RepeatedCase{20, 2, 6, 'L'}, RepeatedCase{16, 3, 6, 'S'},
                                           RepeatedCase{40, 3, 5, 'L'}, RepeatedCase{40, 2, 1, 'S'},
                                           RepeatedCase{20, 2, 6, 'L', 3000.0},
                                           RepeatedCase{40, 3, 5, 'L', 3000.0},
                                           RepeatedCase{300, 3, 3, 'L', 3000.0},
                                           // As many copies as pairs wanted: the last
                                           // copy is the one a check most easily misses.
                                           RepeatedCase{12, 4, 4, 'S', 1.0, 112},
                                           RepeatedCase{16, 4, 4, 'S', 1.0, 216, false},
                                           RepeatedCase{40, 4, 4, 'S', 1.0, 240},
                                           RepeatedCase{40, 6, 6, 'S', 1.0, 240, false},
                                           RepeatedCase{40, 6, 6, 'S', 1.0, 140}));

// Graphs whose eigenvalues are repeated by their symmetry: complete graphs,
// hypercubes, disjoint Petersen graphs, disjoint copies of a random graph
// and strongly regular graphs (a Paley graph, a rook's graph).  Every
// wanted copy is answered, at both ends and for several counts.
TEST_F(EigSolverTest, DegenerateFamiliesKeepEveryCopy) {
    using Links = std::vector<std::pair<int32_t, int32_t>>;
    struct Family {
        const char *name;
        int32_t n;
        Links links;
    };
    const auto complete = [](int32_t n) {
        Links l;
        for (int32_t a = 0; a < n; ++a)
            for (int32_t b = a + 1; b < n; ++b) l.emplace_back(a, b);
        return l;
    };
    const auto copies = [](const Links &one, int32_t size, int32_t times) {
        Links l;
        for (int32_t c = 0; c < times; ++c)
            for (const auto &[a, b] : one) l.emplace_back(a + c * size, b + c * size);
        return l;
    };
    Links cube, petersen, paley, rook;
    for (int32_t v = 0; v < 64; ++v)
        for (int32_t b = 0; b < 6; ++b)
            if (v < (v ^ (1 << b))) cube.emplace_back(v, v ^ (1 << b));
    for (int32_t i = 0; i < 5; ++i) {
        petersen.emplace_back(i, (i + 1) % 5);
        petersen.emplace_back(i, i + 5);
        petersen.emplace_back(5 + i, 5 + (i + 2) % 5);
    }
    for (int32_t a = 0; a < 29; ++a)  // a ~ b when a - b is a square modulo 29
        for (int32_t b = a + 1; b < 29; ++b)
            for (int32_t x = 1; x < 29; ++x)
                if (x * x % 29 == b - a) {
                    paley.emplace_back(a, b);
                    break;
                }
    for (int32_t a = 0; a < 36; ++a)  // the 6 x 6 rook's graph
        for (int32_t b = a + 1; b < 36; ++b)
            if (a / 6 == b / 6 || a % 6 == b % 6) rook.emplace_back(a, b);
    const Links small = eigtest::preferentialLinks(9, 10, 2);
    const std::vector<Family> families = {
        {"K40", 40, complete(40)},
        {"6-cube", 64, cube},
        {"4 Petersen", 40, copies(petersen, 10, 4)},
        {"6 copies", 60, copies(small, 10, 6)},
        {"Paley 29 twice", 58, copies(paley, 29, 2)},
        {"rook 6 x 6", 36, rook},
    };
    for (const Family &f : families) {
        const Csr m = eigtest::fromLinks(f.n, f.links);
        const eigtest::DenseEigen d = eigtest::denseEigen(m);
        for (int32_t nev : {1, 3, 6})
            for (char target : {'L', 'S'}) {
                SCOPED_TRACE(std::string(f.name) + " k = " + std::to_string(nev) + " " + target);
                ASSERT_LT(zt::Eig_ChooseSizes(m.n, nev, 1.0, m.nnz()).basisLimit, m.n);
                const Output out =
                    eigtest::withinSeconds(60.0, [&] { return solve(m, nev, target); });
                ASSERT_EQ(out.code, 0);
                eigtest::expectPairs(m, d, target == 'L', nev, out.values.data(),
                                     out.vectors.data());
            }
    }
}

// Tori C_a x C_b (node (i, j) is b i + j): most eigenvalues
// 2 cos(2 pi p / a) + 2 cos(2 pi q / b) occur four times, and the further
// pair of the check for missed copies can settle on a value behind the
// answered ones while a copy in front of them is still unseen (C15 x C21,
// k = 5 smallest: -3.93395685391786 four times; C24 x C45, k = 2
// smallest: -3.99512810051965 twice; both seen missed with OpenBLAS's
// SkylakeX kernels; with its Haswell kernels C29 x C29, k = 5 largest, and
// C40 x C40, k = 5 smallest).  Both ends, under the entries' default work
// limit.
TEST_F(EigSolverTest, ToriKeepEveryCopyOfARepeatedEigenvalue) {
    struct Torus {
        int32_t a, b, nev;
    };
    for (const Torus t : {Torus{15, 21, 5}, Torus{24, 45, 2}, Torus{29, 29, 5}, Torus{40, 40, 5}}) {
        std::vector<std::pair<int32_t, int32_t>> links;
        for (int32_t i = 0; i < t.a; ++i)
            for (int32_t j = 0; j < t.b; ++j) {
                links.emplace_back(t.b * i + j, t.b * ((i + 1) % t.a) + j);
                links.emplace_back(t.b * i + j, t.b * i + (j + 1) % t.b);
            }
        const Csr m = eigtest::fromLinks(t.a * t.b, links);
        const eigtest::DenseEigen d = eigtest::denseEigen(m);
        for (char target : {'S', 'L'}) {
            SCOPED_TRACE("C" + std::to_string(t.a) + " x C" + std::to_string(t.b) + " " + target);
            const Output out =
                eigtest::withinSeconds(60.0, [&] { return solve(m, t.nev, target, 10000); });
            ASSERT_EQ(out.code, 0);
            eigtest::expectPairs(m, d, target == 'L', t.nev, out.values.data(), out.vectors.data());
        }
    }
}

// Three-dimensional tori C_a x C_a x C_a (node (i, j, l) is (a i + j) a + l):
// the eigenvalues 2 cos(2 pi p / a) + 2 cos(2 pi q / a) + 2 cos(2 pi r / a)
// come in clusters of up to 48 copies, and k cuts one: C13, k = 6 smallest,
// 6 of the 8 copies of the bottom value; C11, k = 15 smallest, the 8 copies
// of the bottom value and 7 of the 24 of the next; C14, k = 26 largest, 7 of
// the 8 copies of the fourth value.  As the basis grows, further copies come
// in front of the pair being worked on; judged against the residual of the
// pair it displaced, the newcomer's steady progress counted as a stall and
// the solve gave up after a few hundred of its 10000 products.
TEST_F(EigSolverTest, ThreeDimensionalToriConvergeInsideClusters) {
    struct Torus {
        int32_t a, nev;
        char target;
    };
    for (const Torus t : {Torus{13, 6, 'S'}, Torus{11, 15, 'S'}, Torus{14, 26, 'L'}}) {
        const int32_t a = t.a;
        const auto node = [a](int32_t i, int32_t j, int32_t l) { return (i * a + j) * a + l; };
        std::vector<std::pair<int32_t, int32_t>> links;
        for (int32_t i = 0; i < a; ++i)
            for (int32_t j = 0; j < a; ++j)
                for (int32_t l = 0; l < a; ++l) {
                    links.emplace_back(node(i, j, l), node((i + 1) % a, j, l));
                    links.emplace_back(node(i, j, l), node(i, (j + 1) % a, l));
                    links.emplace_back(node(i, j, l), node(i, j, (l + 1) % a));
                }
        const Csr m = eigtest::fromLinks(a * a * a, links);
        SCOPED_TRACE("C" + std::to_string(a) + "^3 k = " + std::to_string(t.nev) + " " + t.target);
        const Output out =
            eigtest::withinSeconds(120.0, [&] { return solve(m, t.nev, t.target, 10000); });
        EXPECT_EQ(out.code, 0);
        if (out.code == 0)
            eigtest::expectPairs(m, eigtest::denseEigen(m), t.target == 'L', t.nev,
                                 out.values.data(), out.vectors.data());
    }
}

// A product that adds an error of fixed size, 1e-7 ||x|| along one
// direction, keeps every residual above the tolerance: the solve still
// gives up as a stagnation, long before its work limit.
struct FlawedProduct {
    zt::EigCsr csr;
    std::vector<double> error;  // unit vector
};

int32_t flawedMatvec(void *context, const double *x, double *y) noexcept {
    auto *f = static_cast<FlawedProduct *>(context);
    zt::Eig_MatvecSerial(&f->csr, x, y);
    const int32_t n = f->csr.n;
    const double size = 1e-7 * std::sqrt(eigtest::dot(n, x, x));
    for (int32_t i = 0; i < n; ++i) y[i] += size * f->error[static_cast<size_t>(i)];
    return 0;
}

TEST_F(EigSolverTest, AProductThatCannotReachTheToleranceStagnates) {
    const Csr m = eigtest::randomSymmetric(5, 2000, 8);
    FlawedProduct flawed{{m.n, m.starts.data(), m.cols.data(), m.vals.data(), false}, {}};
    std::mt19937 rng(3);
    std::normal_distribution<double> normal;
    for (int32_t i = 0; i < m.n; ++i) flawed.error.push_back(normal(rng));
    const double length = std::sqrt(eigtest::dot(m.n, flawed.error.data(), flawed.error.data()));
    for (double &e : flawed.error) e /= length;
    const double norm = zt::Csr_InfNorm(m.n, m.starts.data(), m.vals.data());
    for (const int32_t nev : {1, 3})
        for (const char target : {'S', 'L'}) {
            SCOPED_TRACE("k = " + std::to_string(nev) + " " + target);
            zt::EigHandle *h = handle(nev, target);
            const zt::EigSizes sizes = zt::Eig_ChooseSizes(m.n, nev, norm, m.nnz());
            zt::EigProblem pb{};
            pb.n = m.n;
            pb.nev = nev;
            pb.basisLimit = sizes.basisLimit;
            pb.restartSize = sizes.restartSize;
            pb.bestResidual = norm;
            pb.matvec = flawedMatvec;
            pb.context = &flawed;
            int32_t block = sizes.initialBlock;
            std::vector<double> values(static_cast<size_t>(nev)), residuals(values);
            std::vector<double> vectors(static_cast<size_t>(nev) * static_cast<size_t>(m.n));
            const int32_t code = eigtest::withinSeconds(60.0, [&] {
                return zt::Eig_JdIterate(h, &pb, &block, values.data(), vectors.data(),
                                         residuals.data());
            });
            zt::Eig_Destroy(&h);
            EXPECT_EQ(code, 10);
            EXPECT_LT(pb.products, pb.productLimit / 2);
        }
}

TEST_F(EigSolverTest, RefusedMemoryAnswersOne) {
    const Csr m = eigtest::randomSymmetric(4, 300, 6);
    zt::EigHandle *h = handle(2, 'L');
    std::vector<double> values(2), vectors(600), residuals(2);
    EXPECT_GE(faultsweep::failEachAllocation(
                  host,
                  [&] {
                      return zt::Eig_Solve(m.n, m.starts.data(), m.cols.data(), m.vals.data(), h,
                                           values.data(), vectors.data(), residuals.data());
                  },
                  [](int64_t at, int32_t code) { EXPECT_EQ(code, 1) << at; },
                  [](int32_t code) { EXPECT_EQ(code, 0); }),
              2);
    zt::Eig_Destroy(&h);
    int32_t code = 0;
    EXPECT_GE(faultsweep::failEachAllocation(
                  host, [&] { return zt::Eig_Create(pool, nullptr, &code); },
                  [&](int64_t at, zt::EigHandle *made) {
                      EXPECT_EQ(made, nullptr) << at;
                      EXPECT_EQ(code, 1);
                  },
                  [&](zt::EigHandle *made) {
                      ASSERT_NE(made, nullptr);
                      EXPECT_EQ(code, 0);
                      zt::Eig_Destroy(&made);
                  }),
              1);
}

// A pool that forwards to another and notes the largest request.
struct RecordingPool {
    ZtPool ops;
    ZtPool *inner;
    uint64_t largest = 0;
    explicit RecordingPool(ZtPool *to) : inner(to) {
        ops = *to;
        ops.Allocate = [](ZtPool *p, uint64_t size, uint32_t flags) {
            auto *self = reinterpret_cast<RecordingPool *>(p);
            if (size > self->largest) self->largest = size;
            return self->inner->Allocate(self->inner, size, flags);
        };
        ops.Free = [](ZtPool *p, void *memory) {
            auto *self = reinterpret_cast<RecordingPool *>(p);
            return self->inner->Free(self->inner, memory);
        };
    }
};

TEST_F(EigSolverTest, DensePathAllocatesOnlyWhatItUses) {
    // nev = 40 on n = 200: mb = 200 = n, the dense path.
    const int32_t n = 200, nev = 40;
    const Csr m = eigtest::randomSymmetric(6, n, 6, false, true);
    RecordingPool recording(pool);
    int32_t code = -1;
    zt::EigHandle *h = zt::Eig_Create(&recording.ops, nullptr, &code);
    ASSERT_EQ(zt::Eig_SetIntOption(h, 26, nev), 0);
    std::vector<double> values(nev), vectors(static_cast<size_t>(n) * nev), residuals(nev);
    ASSERT_EQ(zt::Eig_Solve(n, m.starts.data(), m.cols.data(), m.vals.data(), h, values.data(),
                            vectors.data(), residuals.data()),
              0);
    zt::Eig_Destroy(&h);
    eigtest::expectPairs(m, eigtest::denseEigen(m), false, nev, values.data(), vectors.data());
    // The matrix, the values and LAPACK's workspace; no basis, no images.
    const uint64_t lapack = 9216 + 2 * n * n + 6 * n + (3 + 5 * n + 1) / 2;
    EXPECT_LE(recording.largest, sizeof(double) * (n * n + n + 64 + lapack + 5 * n));
}

// ---- correction equation --------------------------------------------------------------

TEST_F(EigSolverTest, CorrectionWithZeroResidualTakesNoStep) {
    const Csr m = eigtest::randomSymmetric(8, 50, 4);
    zt::EigCsr csr{m.n, m.starts.data(), m.cols.data(), m.vals.data(), false};
    zt::EigProblem pb{};
    pb.n = m.n;
    pb.nev = 1;
    pb.target = 'S';
    pb.tolerance = 1e-12;
    pb.normEstimate = 1.0;
    pb.context = &csr;
    pb.matvec = zt::Eig_MatvecSerial;
    std::vector<double> u(50, 0.0), r(50, 0.0), work(250, 0.0);
    u[0] = 1.0;
    int32_t steps = -1;
    EXPECT_EQ(zt::Eig_SolveCorrection(&pb, u.data(), r.data(), 0.5, 0.0, 3000, work.data(), &steps),
              0);
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(pb.products, 1);
}

// ---- the worker team ------------------------------------------------------------------

class EigTeamTest : public EigCoreCountTest {};

// Parts may begin at an odd row, which pairs the rows of the product
// differently from the serial path: the two agree to rounding, not bit for bit.
TEST_F(EigTeamTest, TeamProductsMatchTheSerialSolveToRounding) {
    // About 60000 stored entries: two parts or more.
    const Csr m = eigtest::randomSymmetric(21, 6000, 10, false, true);
    ASSERT_GT(m.nnz(), 35000);
    const int64_t handles = host.liveHandles();
    const Output serial = solve(m, 3, 'L');
    const Output team = solve(m, 3, 'L', 0, 4);
    ASSERT_EQ(serial.code, 0);
    ASSERT_EQ(team.code, 0);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(team.values[static_cast<size_t>(i)], serial.values[static_cast<size_t>(i)],
                    1e-9 * std::fabs(serial.values[static_cast<size_t>(i)]));
        const double overlap =
            eigtest::dot(m.n, team.vectors.data() + i * m.n, serial.vectors.data() + i * m.n);
        EXPECT_NEAR(std::fabs(overlap), 1.0, 1e-6);
    }
    EXPECT_EQ(host.liveHandles(), handles);  // team and module released
}

TEST_F(EigTeamTest, PartsAreBalancedByEntries) {
    EXPECT_EQ(zt::Eig_TeamPartCount(30000, 8), 1);
    EXPECT_EQ(zt::Eig_TeamPartCount(1000000, 3), 3);
    EXPECT_EQ(zt::Eig_TeamPartCount(1000000, 8), 6);
    EXPECT_EQ(zt::Eig_TeamPartCount(150000000, 16), 10);
    EXPECT_EQ(zt::Eig_TeamPartCount(40000, 2), 2);
    // 40000 entries over 1000 rows, two threads: the first part is rows 0 to 500.
    std::vector<int32_t> starts(1001);
    for (int32_t i = 0; i <= 1000; ++i) starts[static_cast<size_t>(i)] = 40 * i;
    std::vector<int32_t> cols(40000, 0);
    std::vector<double> vals(40000, 1.0);
    zt::EigHandle *h = handle(1, 'S', 0, 2);
    zt::EigTeam *team = nullptr;
    ASSERT_EQ(zt::Eig_CreateTeam(1000, starts.data(), cols.data(), vals.data(), h, &team), 0);
    ASSERT_NE(team, nullptr);
    ASSERT_EQ(team->parts, 2);
    EXPECT_NE(team->team, nullptr);
    EXPECT_EQ(team->task->parts[0].rows, 501);
    EXPECT_EQ(team->task->parts[1].firstRow, 501);
    EXPECT_EQ(team->task->parts[1].rows, 499);
    zt::Eig_DestroyTeam(h, &team);
    EXPECT_EQ(team, nullptr);
    zt::Eig_Destroy(&h);
}

TEST_F(EigTeamTest, SmallMatrixStaysOnTheCallingThread) {
    const Csr m = eigtest::randomSymmetric(22, 3000, 8);
    ASSERT_LE(m.nnz(), 35000);
    const Output serial = solve(m, 2, 'S');
    const Output team = solve(m, 2, 'S', 0, 4);
    ASSERT_EQ(team.code, 0);
    EXPECT_EQ(0, std::memcmp(serial.values.data(), team.values.data(), sizeof(double) * 2));
}

TEST_F(EigTeamTest, RefusedOrMissingTeamAnswersOne) {
    const Csr big = eigtest::randomSymmetric(23, 6000, 10);
    const Csr small = eigtest::randomSymmetric(24, 300, 6);
    const int64_t handles = host.liveHandles();
    host.faults().refuseTeam = true;
    EXPECT_EQ(solve(big, 1, 'L', 0, 4).code, 1);
    // One part makes no team, so a refusing module does not matter.
    EXPECT_EQ(solve(small, 1, 'L', 0, 4).code, 0);
    host.faults().refuseTeam = false;
    host.faults().missingModules = {u"ztpavo"};
    EXPECT_EQ(solve(small, 1, 'L', 0, 4).code, 1);
    host.faults().missingModules.clear();
    host.faults().teamStatus = 77;
    EXPECT_EQ(solve(big, 1, 'L', 0, 4).code, 77);
    host.faults().teamStatus = 0;
    // Parts whose start the team refused are computed by the calling thread.
    const Output serial = solve(big, 1, 'L');
    host.faults().refuseTeamStarts = true;
    const Output alone = solve(big, 1, 'L', 0, 4);
    host.faults().refuseTeamStarts = false;
    EXPECT_EQ(alone.code, 0);
    EXPECT_NEAR(alone.values[0], serial.values[0], 1e-9 * std::fabs(serial.values[0]));
    EXPECT_EQ(host.liveHandles(), handles);
}

// A team that accepts every start and runs nothing, answering 0x80000000 to
// Wait and to GetStatus: two failures whose 32-bit sum would be 0.
uint32_t idleStart(ZtTeam *, void *, int64_t, int64_t, int64_t) { return 0; }
uint32_t idleWait(ZtTeam *, int64_t) { return 0x80000000u; }
uint32_t idleStatus(ZtTeam *) { return 0x80000000u; }
uint32_t idleDestroy(ZtTeam *) { return 0; }
ZtTeam gIdleTeam{idleStart, idleWait, idleStatus, idleDestroy};
ZtTeam *idleCreate(ZtModule *, const void *, int64_t, int64_t) { return &gIdleTeam; }
uint32_t idleRelease(ZtModule *) { return 0; }
ZtModule gIdleModule{idleRelease, nullptr, idleCreate};

TEST_F(EigTeamTest, FailingTeamEndsTheProductAndTheSolve) {
    host.registerModule(u"ztpavo", [](ZtSession *) -> void * { return &gIdleModule; });
    const Csr big = eigtest::randomSymmetric(23, 6000, 10);
    zt::EigHandle *h = handle(1, 'L', 0, 4);
    zt::EigTeam *team = nullptr;
    ASSERT_EQ(
        zt::Eig_CreateTeam(big.n, big.starts.data(), big.cols.data(), big.vals.data(), h, &team),
        0);
    ASSERT_GE(team->parts, 2);
    std::vector<double> x(6000, 1.0), y(6000, 0.0);
    EXPECT_EQ(zt::Eig_TeamMatvec(x.data(), y.data(), team), static_cast<int32_t>(0x80000000u));
    zt::Eig_DestroyTeam(h, &team);
    zt::Eig_Destroy(&h);
    EXPECT_EQ(solve(big, 1, 'L', 0, 4).code, static_cast<int32_t>(0x80000000u));
}

}  // namespace
