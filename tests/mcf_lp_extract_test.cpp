// The network row extraction on its own: which rows are candidates (one
// magnitude within 1e-14), the two matrix layouts agreeing, the pure-network
// shortcut, the column heuristic and the greedy passes, and an unknown
// heuristic keeping nothing.
#include "kind_table.h"
#include "mcf_lp_fixture.h"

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
        zt::NetExMatrix *m = zt::NetEx_BuildMatrixByCols(env(), 0, lp.cols(), lp.rows(), lp.nonzeros(),
                                                         lp.val.data(), lp.ind.data(), lp.cnt.data(),
                                                         lp.beg.data(), lp.sense.data(), &st);
        EXPECT_EQ(st, 0u);
        return m;
    }
    // Kept rows (LP indices) and their reflections.
    std::pair<std::vector<int32_t>, std::vector<int32_t>> extract(const Lp &lp) {
        uint32_t st = 1;
        zt::NetExResult *res = zt::NetEx_Detect(lp.cols(), lp.rows(), lp.nonzeros(), lp.val.data(),
                                                lp.ind.data(), lp.cnt.data(), lp.beg.data(),
                                                lp.sense.data(), opts, &st);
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

TEST_F(McfLpExtractTest, BothLayoutsFindTheSameMatrix) {
    std::mt19937 rng(5);
    const Lp lp = randomLp(rng, LpSpec{6, 14, true, true, false, false, false, false, false});
    // the same program stored by rows
    std::vector<double> val;
    std::vector<int32_t> ind, cnt, beg;
    for (int32_t i = 0; i < lp.rows(); ++i) {
        beg.push_back(static_cast<int32_t>(val.size()));
        for (int32_t j = 0; j < lp.cols(); ++j)
            for (int32_t e = lp.beg[static_cast<size_t>(j)]; e < lp.beg[static_cast<size_t>(j)] + lp.cnt[static_cast<size_t>(j)]; ++e)
                if (lp.ind[static_cast<size_t>(e)] == i) {
                    val.push_back(lp.val[static_cast<size_t>(e)]);
                    ind.push_back(j);
                }
        cnt.push_back(static_cast<int32_t>(val.size()) - beg.back());
    }
    uint32_t st = 1;
    zt::NetExMatrix *a = byCols(lp);
    zt::NetExMatrix *b = zt::NetEx_BuildMatrixByRows(env(), 0, lp.cols(), lp.rows(), lp.nonzeros(),
                                                     val.data(), ind.data(), cnt.data(), beg.data(),
                                                     lp.sense.data(), &st);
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
    zt::NetExResult *res = zt::NetEx_Detect(lp.cols(), lp.rows(), lp.nonzeros(), lp.val.data(),
                                            lp.ind.data(), lp.cnt.data(), lp.beg.data(),
                                            lp.sense.data(), opts, &st);
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(res->allRows, 1);
    EXPECT_EQ(res->matrix, nullptr);
    EXPECT_EQ(zt::NetEx_FindNetworkRows(res, opts), 0u);
    EXPECT_EQ(res->keptRowCount, 2);
    EXPECT_EQ(res->keptColCount, 2);
    EXPECT_EQ(zt::NetEx_DestroyResult(res), 0u);
}

}  // namespace
}  // namespace mcftest
