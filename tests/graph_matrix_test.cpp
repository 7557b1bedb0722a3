// Sparse matrices from caller arrays (refusing bad ones), compaction, and the
// symmetry test against a brute-force reading of its rule.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "graph/sparse_matrix.h"
#include "tests/support/fault_sweep.h"
#include "tests/support/graph_test_env.h"

using graphtest::TestEnv;

namespace {

// Copies n ints into a vector, so whole arrays compare in one EXPECT.
std::vector<int32_t> ints(const int32_t *p, int32_t n) { return std::vector<int32_t>(p, p + n); }

TEST(SparseMatrix, CreateLeavesAGapAfterEachVectorAndCompactClosesThem) {
    TestEnv t;
    // Rows {(0,5.0)}, {}, {(0,1.0),(2,2.0)} given with the caller's own starts.
    const int32_t starts[] = {3, 0, 0};
    const int32_t lengths[] = {1, 0, 2};
    const int32_t cols[] = {0, 2, 9, 0};
    const double vals[] = {1.0, 2.0, 9.0, 5.0};
    uint32_t st = 1;
    SparseMatrix *m = SparseMatrix_Create(&t.env, 1, 3, 3, 4, starts, lengths, cols, vals, &st);
    ASSERT_EQ(st, 0u);
    // Each vector gets its length plus one gap slot: row 0 takes 0–1, row 1 takes 2, row 2 takes
    // 3–5. The next start is 6.
    EXPECT_EQ(ints(m->starts, 4), (std::vector<int32_t>{0, 2, 3, 6}));
    EXPECT_EQ(ints(m->lengths, 3), (std::vector<int32_t>{1, 0, 2}));
    // Capacity is the 4 entries plus one gap for each of the 3 vectors, so 7. The stray entry is
    // not copied.
    EXPECT_EQ(m->elementCapacity, 7);
    EXPECT_EQ(m->startLength, 4);
    EXPECT_EQ(m->growth1, 2.0);
    EXPECT_EQ(m->indices[0], 0);
    EXPECT_EQ(m->elements[0], 5.0);
    // Row 2 now starts at 3, so its second entry, column 2, sits at 4.
    EXPECT_EQ(m->indices[4], 2);
    ASSERT_EQ(SparseMatrix_Compact(m), 0u);
    // Compaction removes the gaps: starts become 0, 1, 1, 3, and only the 3 real entries remain in
    // row order.
    EXPECT_EQ(ints(m->starts, 4), (std::vector<int32_t>{0, 1, 1, 3}));
    EXPECT_EQ(ints(m->indices, 3), (std::vector<int32_t>{0, 0, 2}));
    EXPECT_EQ(m->elements[2], 2.0);
    // The accessors return the matrix's own arrays, not copies.
    EXPECT_EQ(SparseMatrix_Starts(m), m->starts);
    EXPECT_EQ(SparseMatrix_Elements(m), m->elements);
    SparseMatrix_Destroy(m);
}

TEST(SparseMatrix, ShapesWithoutEntries) {
    TestEnv t;
    const int32_t starts[] = {0, 0, 0, 0, 0, 0, 0};
    const int32_t lengths[] = {0, 0, 0, 0, 0, 0, 0};
    uint32_t st = 1;
    SparseMatrix *m =
        SparseMatrix_Create(&t.env, 0, 7, 4, 0, starts, lengths, nullptr, nullptr, &st);
    ASSERT_EQ(st, 0u);
    EXPECT_EQ(m->indices, nullptr);
    EXPECT_EQ(m->elements, nullptr);
    EXPECT_EQ(SparseMatrix_NumRows(m), 4);
    EXPECT_EQ(SparseMatrix_NumCols(m), 7);
    EXPECT_EQ(m->startLength, 12);
    SparseMatrix_Destroy(m);
    // With both dimensions zero, all the caller arrays may be null, and compacting the empty
    // matrix succeeds.
    m = SparseMatrix_Create(&t.env, 1, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, &st);
    ASSERT_EQ(st, 0u);
    EXPECT_EQ(m->lengths, nullptr);
    EXPECT_EQ(SparseMatrix_Compact(m), 0u);
    SparseMatrix_Destroy(m);
    // Destroy accepts null.
    SparseMatrix_Destroy(nullptr);
}

TEST(SparseMatrix, RefusesArraysThatWouldBeReadOrWrittenOutOfBounds) {
    TestEnv t;
    const uint64_t empty = t.bytesHeld();
    const int32_t cols[] = {0, 1, 0, 1};
    const double vals[] = {1, 2, 3, 4};
    struct Case {
        const char *what;
        int32_t majored, major, minor, nnz;
        std::vector<int32_t> starts, lengths;
        bool withEntries;
    };
    // Each case breaks one rule. A start plus its length past the nonzeros; lengths summing above
    // the nonzeros while every vector fits on its own; a start near INT32_MAX whose end would
    // overflow int32; and entries promised with no index or value arrays.
    const Case cases[] = {
        {"majored 2", 2, 2, 2, 4, {0, 2}, {2, 2}, true},
        {"negative dimension", 1, -1, 2, 4, {}, {}, true},
        {"negative nonzeros", 1, 2, 2, -4, {0, 2}, {2, 2}, true},
        {"negative start", 1, 2, 2, 4, {-1, 2}, {2, 2}, true},
        {"negative length", 1, 2, 2, 4, {0, 2}, {2, -1}, true},
        {"vector past the entries", 1, 2, 2, 4, {0, 3}, {2, 2}, true},
        {"lengths above the nonzeros", 1, 2, 2, 3, {0, 0}, {2, 2}, true},
        {"entries without arrays", 1, 2, 2, 4, {0, 2}, {2, 2}, false},
        {"starts overflowing", 1, 2, 2, 4, {INT32_MAX, 0}, {2, 2}, true},
    };
    for (const Case &c : cases) {
        uint32_t st = 0;
        SparseMatrix *m = SparseMatrix_Create(&t.env, c.majored, c.major, c.minor, c.nnz,
                                              c.starts.empty() ? nullptr : c.starts.data(),
                                              c.lengths.empty() ? nullptr : c.lengths.data(),
                                              c.withEntries ? cols : nullptr,
                                              c.withEntries ? vals : nullptr, &st);
        // A refused call returns no matrix and holds nothing afterwards.
        EXPECT_EQ(m, nullptr) << c.what;
        EXPECT_EQ(st, ZT_E_INVALID) << c.what;
    }
    uint32_t st = 0;
    // Null starts and lengths are refused when there are vectors to describe.
    EXPECT_EQ(SparseMatrix_Create(&t.env, 1, 2, 2, 4, nullptr, nullptr, cols, vals, &st), nullptr);
    EXPECT_EQ(st, ZT_E_INVALID);
    const int32_t starts[] = {0, 2}, lengths[] = {2, 2};
    // Every failed allocation must leave no matrix, ZT_E_NOMEM and no bytes held. The sweep's
    // result must reach 5.
    EXPECT_GE(faultsweep::failEachAllocation(
                  t.host,
                  [&] {
                      return SparseMatrix_Create(&t.env, 1, 2, 2, 4, starts, lengths, cols, vals,
                                                 &st);
                  },
                  [&](int64_t at, SparseMatrix *made) {
                      EXPECT_EQ(made, nullptr) << at;
                      EXPECT_EQ(st, ZT_E_NOMEM);
                      EXPECT_EQ(t.bytesHeld(), empty) << at;
                  },
                  [&](SparseMatrix *made) {
                      EXPECT_EQ(st, 0u);
                      SparseMatrix_Destroy(made);
                  }),
              5);
    EXPECT_EQ(t.bytesHeld(), empty);
}

// The symmetry rule read literally: for each off-diagonal entry (i, j, v)
// the first entry of row j with column i exists and is within 1e-6 of v.
int32_t bruteSymmetric(int32_t n, const std::vector<int32_t> &starts,
                       const std::vector<int32_t> &lengths, const std::vector<int32_t> &cols,
                       const std::vector<double> &vals) {
    for (int32_t i = 0; i < n; ++i)
        for (int32_t p = starts[static_cast<size_t>(i)];
             p < starts[static_cast<size_t>(i)] + lengths[static_cast<size_t>(i)]; ++p) {
            const int32_t j = cols[static_cast<size_t>(p)];
            // A column outside 0..n-1 makes the matrix not symmetric.
            if (j < 0 || j >= n) return 0;
            // Diagonal entries need no partner.
            if (j == i) continue;
            // Only the first entry of row j with column i is found. Later duplicates of it are
            // never compared, while every duplicate in row i is compared against that first
            // partner.
            int32_t q = starts[static_cast<size_t>(j)];
            while (q < starts[static_cast<size_t>(j)] + lengths[static_cast<size_t>(j)] &&
                   cols[static_cast<size_t>(q)] != i)
                ++q;
            // Reaching the end of row j means there is no partner.
            if (q == starts[static_cast<size_t>(j)] + lengths[static_cast<size_t>(j)]) return 0;
            // A difference of exactly 1e-6 still counts as equal; only a larger one fails.
            if (std::fabs(vals[static_cast<size_t>(q)] - vals[static_cast<size_t>(p)]) > 1e-6)
                return 0;
        }
    return 1;
}

TEST(SparseMatrix, SymmetryOfSmallMatrices) {
    const int32_t starts[] = {0, 1};
    const int32_t lengths[] = {1, 1};
    const int32_t cols[] = {1, 0};
    const double close[] = {1.0, 1.0000005};
    const double far[] = {1.0, 1.00001};
    // 1.0 and 1.0000005 differ by 5e-7, inside the tolerance; 1.00001 differs by 1e-5, outside it.
    EXPECT_EQ(SparseMatrix_IsSymmetric(2, 2, starts, lengths, cols, close), 1);
    EXPECT_EQ(SparseMatrix_IsSymmetric(2, 2, starts, lengths, cols, far), 0);
    const int32_t onlyOne[] = {1, 0};
    // Row 1 has length 0, so entry (0, 1) has no partner.
    EXPECT_EQ(SparseMatrix_IsSymmetric(2, 2, starts, onlyOne, cols, close), 0);
    const int32_t diag[] = {0, 1};
    const double anything[] = {3.0, -8.0};
    // Only diagonal entries, so any values are symmetric.
    EXPECT_EQ(SparseMatrix_IsSymmetric(2, 2, starts, lengths, diag, anything), 1);
    // A 2 by 3 shape is not square, so it is not symmetric.
    EXPECT_EQ(SparseMatrix_IsSymmetric(2, 3, starts, lengths, cols, close), 0);
    const int32_t outside[] = {2, 0};
    // Column 2 lies outside a 2 by 2 matrix, and -1 is negative; both are refused as not
    // symmetric.
    EXPECT_EQ(SparseMatrix_IsSymmetric(2, 2, starts, lengths, outside, close), 0);
    const int32_t negative[] = {-1, 0};
    EXPECT_EQ(SparseMatrix_IsSymmetric(2, 2, starts, lengths, negative, close), 0);
}

TEST(SparseMatrix, SymmetryAgreesWithTheRuleOnRandomMatrices) {
    TestEnv t;
    // A fixed seed keeps the 400 matrices the same on every run.
    std::mt19937 rng(17);
    int32_t symmetric = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const int32_t n = 1 + static_cast<int32_t>(rng() % 8);
        // A symmetric pattern with duplicates, shuffled rows, gaps between
        // rows, and now and then one entry disturbed or dropped.
        std::vector<std::vector<std::pair<int32_t, double>>> rows(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i)
            for (int32_t j = i; j < n; ++j)
                if (rng() % 3 == 0) {
                    const double v = static_cast<double>(rng() % 5);
                    rows[static_cast<size_t>(i)].push_back({j, v});
                    if (j != i) rows[static_cast<size_t>(j)].push_back({i, v});
                    // About one time in six, row i gets a duplicate of (j, v), carrying either the
                    // same value or v + 1. A v + 1 duplicate fails the rule against the single
                    // partner in row j.
                    if (rng() % 6 == 0)
                        rows[static_cast<size_t>(i)].push_back({j, v + (rng() % 2 ? 0.0 : 1.0)});
                }
        // Rows are either stably sorted by column, keeping duplicates in insertion order, or
        // shuffled. This decides which duplicate a partner search meets first.
        const bool sort = rng() % 2 == 0;
        for (auto &r : rows) {
            if (sort)
                std::stable_sort(r.begin(), r.end(),
                                 [](auto &a, auto &b) { return a.first < b.first; });
            else std::shuffle(r.begin(), r.end(), rng);
        }
        // Case 1 moves row 0's first value by 1e-5, beyond the tolerance. Case 2 drops the last
        // entry of the last row. Cases 0 and 3 leave the matrix as built.
        const int disturb = static_cast<int>(rng() % 4);
        if (disturb == 1 && !rows[0].empty()) rows[0][0].second += 1e-5;
        if (disturb == 2 && !rows[static_cast<size_t>(n - 1)].empty())
            rows[static_cast<size_t>(n - 1)].pop_back();
        std::vector<int32_t> starts, lengths, cols;
        std::vector<double> vals;
        for (auto &r : rows) {
            // A gap entry with column -7 precedes each row, outside every row's range. A reader
            // that strayed past starts and lengths would meet an invalid column.
            cols.push_back(-7);  // gap
            vals.push_back(0.0);
            starts.push_back(static_cast<int32_t>(cols.size()));
            lengths.push_back(static_cast<int32_t>(r.size()));
            for (auto &[c, v] : r) cols.push_back(c), vals.push_back(v);
        }
        const int32_t expect = bruteSymmetric(n, starts, lengths, cols, vals);
        symmetric += expect;
        EXPECT_EQ(
            SparseMatrix_IsSymmetric(n, n, starts.data(), lengths.data(), cols.data(), vals.data()),
            expect)
            << trial;
        // The variant given the environment must give the same answer as the one without it.
        EXPECT_EQ(SparseMatrix_IsSymmetric(n, n, starts.data(), lengths.data(), cols.data(),
                                           vals.data(), &t.env),
                  expect)
            << trial;
    }
    EXPECT_GT(symmetric, 50);  // both answers are exercised
    // The expected count of symmetric trials lies between these bounds.
    EXPECT_LT(symmetric, 350);
}

}  // namespace
