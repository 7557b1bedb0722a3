// The network row extraction on its own: which rows are candidates (one
// magnitude within 1e-14, entries that the network builder reads as +1 and
// -1, finite, one entry a column), the two matrix layouts agreeing, the
// pure-network shortcut, the column heuristic and the greedy passes, an
// unknown heuristic keeping nothing, the lines of each print level, and a
// failed allocation leaving the last row set kept.
#include <cmath>
#include <tuple>

#include "frame/kind_table.h"
#include "tests/support/fault_sweep.h"
#include "tests/support/mcf_lp_fixture.h"

namespace mcftest {
namespace {

class McfLpExtractTest : public McfLpFixture {
protected:
    zt::NetExOptions *opts = nullptr;
    void SetUp() override {
        McfLpFixture::SetUp();
        uint32_t st = 1;
        opts = zt::NetEx_CreateOptions(env(), &st);
        ASSERT_EQ(st, 0u);
    }
    void TearDown() override {
        EXPECT_EQ(zt::Options_FreeChecked(opts), 0u);
        McfLpFixture::TearDown();
    }
    zt::NetExMatrix *byCols(const Lp &lp) {
        uint32_t st = 1;
        zt::NetExMatrix *m = zt::NetEx_BuildMatrixByCols(
            env(), 0, lp.cols(), lp.rows(), lp.nonzeros(), lp.val.data(), lp.ind.data(),
            lp.cnt.data(), lp.beg.data(), lp.sense.data(), &st);
        EXPECT_EQ(st, 0u);
        return m;
    }
    // Kept rows (LP indices) and their reflections.
    std::pair<std::vector<int32_t>, std::vector<int32_t>> extract(const Lp &lp) {
        uint32_t st = 1;
        zt::NetExResult *res =
            zt::NetEx_Detect(lp.cols(), lp.rows(), lp.nonzeros(), lp.val.data(), lp.ind.data(),
                             lp.cnt.data(), lp.beg.data(), lp.sense.data(), opts, &st);
        EXPECT_EQ(st, 0u);
        if (res == nullptr) return {};
        EXPECT_EQ(zt::NetEx_FindNetworkRows(res, opts), 0u);
        EXPECT_EQ(zt::NetEx_ReleaseWork(res), 0u);
        std::vector<int32_t> rows(res->keptRows, res->keptRows + res->keptRowCount);
        std::vector<int32_t> refl(res->reflect, res->reflect + res->keptRowCount);
        EXPECT_EQ(zt::NetEx_DestroyResult(res), 0u);
        return {rows, refl};
    }
};

TEST_F(McfLpExtractTest, CandidateRowsShareOneMagnitude) {
    struct Case {
        std::vector<double> entries;
        bool candidate;
        double scale;
    };
    const Case cases[] = {
        {{3, -3, 3.000000000000005}, true, 3},
        {{3, 3.001}, false, 0},
        {{3, 3.00000000000001}, false, 0},
        {{0, 1e-15}, false, 0},
        {{2, -2}, true, 2},
        {{1, 2}, false, 0},
        // within 1e-14 of one magnitude, but 1 + 5e-9 once divided by it:
        // the network builder would see no end there
        {{1e-6, -(1e-6 + 5e-15)}, false, 0},
        {{1e-3, -(1e-3 + 5e-15)}, true, 1e-3},
        // no number, or no finite one, is a network entry
        {{1, std::nan("")}, false, 0},
        {{HUGE_VAL, -HUGE_VAL}, false, 0},
    };
    for (const Case &c : cases) {
        Lp lp;
        lp.addRow('E', 0);
        for (double v : c.entries) lp.addCol(0, 0, 1, {{0, v}});
        zt::NetExMatrix *m = byCols(lp);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->candRows, c.candidate ? 1 : 0) << c.entries[1];
        if (c.candidate) {
            EXPECT_EQ(m->rows[0].scale, c.scale);
            EXPECT_EQ(m->elementCount, static_cast<int32_t>(c.entries.size()));
        }
        zt::NetEx_DestroyMatrix(m);
    }
}

// A NaN in row 1, in a column that row 0 makes a candidate: every walk of
// the builders must agree on it (counted once, linked once), so that the
// element array is never overrun; row 1 is no candidate in either layout.
TEST_F(McfLpExtractTest, NaNEntryMakesItsRowNoCandidate) {
    const double nan = std::nan("");
    // by columns: (r0 1, r1 -1), (r0 -1, r1 NaN), (r0 -1, r1 1)
    const std::vector<double> colVal = {1, -1, -1, nan, -1, 1};
    const std::vector<int32_t> colInd = {0, 1, 0, 1, 0, 1}, colCnt = {2, 2, 2}, colBeg = {0, 2, 4};
    // by rows: the same matrix
    const std::vector<double> rowVal = {1, -1, -1, -1, nan, 1};
    const std::vector<int32_t> rowInd = {0, 1, 2, 0, 1, 2}, rowCnt = {3, 3}, rowBeg = {0, 3};
    const uint8_t senses[2] = {'E', 'E'};
    for (int32_t layout : {0, 1}) {
        SCOPED_TRACE(layout);
        const bool byCols = layout == 0;
        zt::NetEx_SetOption(opts, 3, layout);
        uint32_t st = 1;
        zt::NetExResult *res =
            zt::NetEx_Detect(3, 2, 6, (byCols ? colVal : rowVal).data(),
                             (byCols ? colInd : rowInd).data(), (byCols ? colCnt : rowCnt).data(),
                             (byCols ? colBeg : rowBeg).data(), senses, opts, &st);
        ASSERT_EQ(st, 0u);
        ASSERT_NE(res, nullptr);
        ASSERT_NE(res->matrix, nullptr);
        EXPECT_EQ(res->matrix->candRows, 1);
        EXPECT_EQ(res->matrix->candCols, 3);
        EXPECT_EQ(res->matrix->elementCount, 3);
        EXPECT_EQ(zt::NetEx_FindNetworkRows(res, opts), 0u);
        ASSERT_EQ(res->keptRowCount, 1);
        EXPECT_EQ(res->keptRows[0], 0);
        EXPECT_EQ(zt::NetEx_DestroyResult(res), 0u);
    }
}

TEST_F(McfLpExtractTest, BothLayoutsFindTheSameMatrix) {
    std::mt19937 rng(5);
    const Lp lp = randomLp(rng, LpSpec{6, 14, true, true, false, false, false, false, false});
    // the same program stored by rows
    std::vector<double> val;
    std::vector<int32_t> ind, cnt, beg;
    for (int32_t i = 0; i < lp.rows(); ++i) {
        beg.push_back(static_cast<int32_t>(val.size()));
        for (int32_t j = 0; j < lp.cols(); ++j)
            for (int32_t e = lp.beg[static_cast<size_t>(j)];
                 e < lp.beg[static_cast<size_t>(j)] + lp.cnt[static_cast<size_t>(j)]; ++e)
                if (lp.ind[static_cast<size_t>(e)] == i) {
                    val.push_back(lp.val[static_cast<size_t>(e)]);
                    ind.push_back(j);
                }
        cnt.push_back(static_cast<int32_t>(val.size()) - beg.back());
    }
    uint32_t st = 1;
    zt::NetExMatrix *a = byCols(lp);
    zt::NetExMatrix *b =
        zt::NetEx_BuildMatrixByRows(env(), 0, lp.cols(), lp.rows(), lp.nonzeros(), val.data(),
                                    ind.data(), cnt.data(), beg.data(), lp.sense.data(), &st);
    ASSERT_EQ(st, 0u);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->candRows, lp.rows());
    EXPECT_EQ(a->candRows, b->candRows);
    EXPECT_EQ(a->candCols, b->candCols);
    EXPECT_EQ(a->elementCount, b->elementCount);
    for (int32_t i = 0; i < a->candRows; ++i) {
        EXPECT_EQ(a->rows[i].lpRow, b->rows[i].lpRow);
        EXPECT_EQ(a->rows[i].scale, b->rows[i].scale);
        EXPECT_EQ(a->rows[i].count, b->rows[i].count);
    }
    zt::NetEx_DestroyMatrix(a);
    zt::NetEx_DestroyMatrix(b);
}

TEST_F(McfLpExtractTest, HeuristicsKeepNetworkRows) {
    // Rows 0 and 1 both hold +1 in columns 0 and 1: one of them is reflected.
    Lp lp;
    lp.addRow('E', 0);
    lp.addRow('E', 0);
    lp.addRow('E', 0);
    lp.addCol(0, 0, 1, {{0, 1}, {1, 1}});
    lp.addCol(0, 0, 1, {{0, 1}, {1, 1}, {2, 1}});
    for (int32_t heuristic : {0, 1, 2}) {
        SCOPED_TRACE(heuristic);
        zt::NetEx_SetOption(opts, 4, heuristic);
        const auto [rows, refl] = extract(lp);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(refl[0] + refl[1], 1);
    }
    // a heuristic that does not exist keeps no row
    zt::NetEx_SetOption(opts, 4, 3);
    EXPECT_TRUE(extract(lp).first.empty());
    EXPECT_EQ(zt::NetEx_SetOption(opts, 5, 0), ZT_E_INVALID);
}

TEST_F(McfLpExtractTest, GreedyPassesNeverReflectGreaterRows) {
    Lp lp;
    lp.addRow('G', 0);
    lp.addRow('G', 0);
    lp.addCol(0, 0, 1, {{0, 1}, {1, 1}});
    zt::NetEx_SetOption(opts, 4, 1);
    const auto [rows, refl] = extract(lp);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(refl[0], 0);
}

TEST_F(McfLpExtractTest, PureNetworkTakesEveryRowWithoutAMatrix) {
    Lp lp;
    lp.addRow('E', 1);
    lp.addRow('G', -1);
    lp.addCol(1, 0, 5, {{0, 1}, {1, -1}});
    lp.addCol(1, 0, 5, {{0, -1}, {1, 1}});
    uint32_t st = 1;
    zt::NetExResult *res =
        zt::NetEx_Detect(lp.cols(), lp.rows(), lp.nonzeros(), lp.val.data(), lp.ind.data(),
                         lp.cnt.data(), lp.beg.data(), lp.sense.data(), opts, &st);
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(res->allRows, 1);
    EXPECT_EQ(res->matrix, nullptr);
    EXPECT_EQ(zt::NetEx_FindNetworkRows(res, opts), 0u);
    EXPECT_EQ(res->keptRowCount, 2);
    EXPECT_EQ(res->keptColCount, 2);
    EXPECT_EQ(zt::NetEx_DestroyResult(res), 0u);
    // an entry 1 + 5e-9 is no +1 for the network builder, so the program is
    // not taken whole
    lp.val[0] = 1 + 5e-9;
    res = zt::NetEx_Detect(lp.cols(), lp.rows(), lp.nonzeros(), lp.val.data(), lp.ind.data(),
                           lp.cnt.data(), lp.beg.data(), lp.sense.data(), opts, &st);
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(res->allRows, 0);
    EXPECT_EQ(zt::NetEx_DestroyResult(res), 0u);
    // negative counts are refused
    for (const auto &[cols, rows, nz] :
         {std::tuple{-1, 2, 4}, std::tuple{2, -1, 4}, std::tuple{2, 2, -1}}) {
        st = 0;
        EXPECT_EQ(zt::NetEx_Detect(cols, rows, nz, lp.val.data(), lp.ind.data(), lp.cnt.data(),
                                   lp.beg.data(), lp.sense.data(), opts, &st),
                  nullptr);
        EXPECT_EQ(st, ZT_E_INVALID);
    }
}

// Print level 0 writes nothing, 1 the two candidate counts (severity 2), 2
// also the final column tallies (severity 0), each only when not 0; the
// whole program as a pure network writes nothing.
TEST_F(McfLpExtractTest, PrintLevelsWriteTheirLines) {
    Lp lp;
    lp.addRow('E', 0);
    lp.addRow('E', 0);
    lp.addCol(0, 0, 1, {{0, 1}, {1, -1}});
    lp.addCol(0, 0, 1, {{0, 1}});
    lp.addCol(0, 0, 1, {{1, -1}});
    lp.addCol(0, 0, 1, {{1, -1}});
    using Line = std::pair<int32_t, std::u16string>;
    const std::vector<Line> counts = {{2, u"Number of candidate network rows =        2"},
                                      {2, u"Number of candidate network cols =        4"}};
    std::vector<Line> all = counts;
    all.push_back({0, u"NetEx. Num 10: 1"});
    all.push_back({0, u"NetEx. Num 01: 2"});
    const std::pair<int32_t, std::vector<Line>> levels[] = {
        {0, {}}, {1, counts}, {2, all}, {7, all}};
    for (const auto &[level, want] : levels) {
        SCOPED_TRACE(level);
        zt::NetEx_SetOption(opts, 2, level);
        journal->clear();
        EXPECT_EQ(extract(lp).first, (std::vector<int32_t>{0, 1}));
        std::vector<Line> got;
        for (const auto &e : journal->entries()) got.push_back({e.severity, e.text});
        EXPECT_EQ(got, want);
    }
    Lp pure;
    pure.addRow('E', 0);
    pure.addRow('E', 0);
    pure.addCol(0, 0, 1, {{0, 1}, {1, -1}});
    journal->clear();
    EXPECT_EQ(extract(pure).first, (std::vector<int32_t>{0, 1}));
    EXPECT_TRUE(journal->entries().empty());
}

// Row 1 is x1 - x0 >= -5 at magnitude 1e-6, its entries agreeing within
// 1e-14, but the second, divided by the row's scale, is 1 + 5e-9.  Kept,
// column 1 would make no link there, the row would read -x0 >= -5 and the
// flow would stop at x0 = x1 = 5.  Left out, the flow solves row 0 alone,
// whose optimum x0 = x1 = 10 meets row 1 too.
TEST_F(McfLpExtractTest, RowsTheNetworkBuilderCannotReadStayOut) {
    Lp lp;
    lp.addRow('E', 0);
    lp.addRow('G', -5e-6);
    lp.addCol(-1, 0, 10, {{0, 1}, {1, -1e-6}});
    lp.addCol(-1, 0, 10, {{0, -1}, {1, 1e-6 + 5e-15}});
    const auto [rows, refl] = extract(lp);
    EXPECT_EQ(rows, std::vector<int32_t>{0});
    const LpOutcome o = solveLp(lp);
    ASSERT_EQ(o.status, ZT_MCF_STATUS_OPTIMAL);
    EXPECT_EQ(o.netRows, 1);
    EXPECT_DOUBLE_EQ(o.objective, -20.0);
}

// Row 0 holds two entries of column 1 (coefficient 2 in all): read as two
// +1 ends it would make no link, and the flow would call the program
// infeasible; the greedy pass would reflect the row for ever.  It is no
// candidate, in either layout; the flow solves row 1 alone.
TEST_F(McfLpExtractTest, RowWithTwoEntriesInOneColumnIsNoCandidate) {
    Lp lp;
    lp.addRow('E', 4);
    lp.addRow('E', -2);
    lp.addCol(1, 0, 10, {{0, 1}, {1, -1}});
    lp.addCol(1, 0, 10, {{0, 1}, {0, 1}});
    for (int32_t heuristic : {0, 1, 2}) {
        zt::NetEx_SetOption(opts, 4, heuristic);
        EXPECT_EQ(extract(lp).first, std::vector<int32_t>{1}) << heuristic;
    }
    // by rows: row 0 lists column 1 twice
    const std::vector<double> val = {1, 1, 1, -1};
    const std::vector<int32_t> ind = {0, 1, 1, 0}, cnt = {3, 1}, beg = {0, 3};
    uint32_t st = 1;
    zt::NetExMatrix *m = zt::NetEx_BuildMatrixByRows(env(), 0, 2, 2, 4, val.data(), ind.data(),
                                                     cnt.data(), beg.data(), lp.sense.data(), &st);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->candRows, 1);
    EXPECT_EQ(m->rows[0].lpRow, 1);
    zt::NetEx_DestroyMatrix(m);
    const LpOutcome o = solveLp(lp);
    EXPECT_EQ(o.status, ZT_MCF_STATUS_OPTIMAL);
    EXPECT_EQ(o.netRows, 1);
    EXPECT_DOUBLE_EQ(o.objective, 2.0);
}

// Three 'G' rows: in matrix order the greedy pass keeps row 2 only, in
// reverse order rows 0 and 1.  A failed allocation while the second row set
// is collected leaves the first one kept, whole.
TEST_F(McfLpExtractTest, FailedCollectKeepsTheLastRowSet) {
    Lp lp;
    for (int32_t i = 0; i < 3; ++i) lp.addRow('G', 0);
    lp.addCol(0, 0, 1, {{1, 1}, {2, 1}});
    lp.addCol(0, 0, 1, {{0, 1}, {2, 1}});
    zt::NetEx_SetOption(opts, 4, 1);
    EXPECT_EQ(extract(lp).first, (std::vector<int32_t>{0, 1}));
    int32_t keptFirst = 0;
    zt::NetExResult *res = nullptr;
    const int64_t failures = faultsweep::failEachAllocation(
        host,
        {.setup =
             [&] {
                 uint32_t st = 1;
                 res = zt::NetEx_Detect(lp.cols(), lp.rows(), lp.nonzeros(), lp.val.data(),
                                        lp.ind.data(), lp.cnt.data(), lp.beg.data(),
                                        lp.sense.data(), opts, &st);
                 ASSERT_NE(res, nullptr);
             },
         .stopAtFailure = true},
        [&] { return zt::NetEx_FindNetworkRows(res, opts); },
        [&](int64_t k, uint32_t st) {
            EXPECT_EQ(st, ZT_E_NOMEM) << k;
            if (res->keptRowCount > 0) {
                // the first collect's lists, all four of them
                ++keptFirst;
                ASSERT_EQ(res->keptRowCount, 1);
                EXPECT_EQ(res->keptRows[0], 2);
                EXPECT_EQ(res->reflect[0], 0);
                EXPECT_EQ(res->scales[0], 1.0);
                ASSERT_EQ(res->keptColCount, 2);
                EXPECT_EQ(res->keptCols[0], 0);
                EXPECT_EQ(res->keptCols[1], 1);
            } else {
                EXPECT_EQ(res->keptColCount, 0);
            }
            EXPECT_EQ(zt::NetEx_DestroyResult(res), 0u);
        },
        [&](uint32_t st) {
            EXPECT_EQ(st, 0u);
            EXPECT_EQ(res->keptRowCount, 2);
            EXPECT_EQ(zt::NetEx_DestroyResult(res), 0u);
        });
    EXPECT_GE(failures, 9);
    EXPECT_EQ(keptFirst, 4);
}

}  // namespace
}  // namespace mcftest
