// Eigenvector centrality (kind 13) through the entry slots: options and
// their byte-wide end field, results before and after solves, the graph
// entry against igraph_eigenvector_centrality and dense LAPACK, the matrix
// entry (slot 23) against dense LAPACK, every refusal with its message,
// the work limit, the log levels, an environment without a timing module
// and a sweep of refused allocations.
#include <gtest/gtest.h>
#include <igraph.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "eigen/centrality.h"
#include "graph/graph_mem.h"
#include "tests/support/eigen_fixture.h"
#include "tests/support/fault_sweep.h"
#include "tests/support/solve_fixture.h"

namespace {

using eigtest::Csr;
using solvetest::Edges;
using solvetest::GraphShape;

constexpr uint32_t kValues = ZT_CENTRALITY_RES_EIGENVALUES;
constexpr uint32_t kVectors = ZT_CENTRALITY_RES_EIGENVECTORS;
constexpr uint32_t kResiduals = ZT_CENTRALITY_RES_RESIDUALS;

struct WLink {
    int32_t a, b;
    double w;
};

// A connected random graph: a path through all nodes plus random links.
std::vector<WLink> connectedLinks(uint32_t seed, int32_t n, int32_t extra) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> node(0, n - 1);
    std::uniform_real_distribution<double> weight(0.5, 2.0);
    std::map<std::pair<int32_t, int32_t>, double> seen;
    for (int32_t i = 0; i + 1 < n; ++i) seen[{i, i + 1}] = weight(rng);
    while (static_cast<int32_t>(seen.size()) < n - 1 + extra) {
        int32_t a = node(rng), b = node(rng);
        if (a == b) continue;
        if (a > b) std::swap(a, b);
        seen.emplace(std::make_pair(a, b), weight(rng));
    }
    std::vector<WLink> out;
    for (const auto &[ab, w] : seen) out.push_back({ab.first, ab.second, w});
    return out;
}

Csr adjacency(int32_t n, const std::vector<WLink> &links, bool weighted) {
    std::map<std::pair<int32_t, int32_t>, double> e;
    for (const WLink &l : links) {
        e[{l.a, l.b}] = weighted ? l.w : 1.0;
        e[{l.b, l.a}] = weighted ? l.w : 1.0;
    }
    return eigtest::fromEntries(n, e);
}

class CentralityTest : public solvetest::SolveTest {
protected:
    CentralityTest() : SolveTest(ZT_KIND_CENTRALITY) {}

    Graph *weighted(int32_t n, const std::vector<WLink> &links) {
        GraphShape shape;
        shape.linkWeights = true;
        Graph *g = graph(n, {}, shape);
        for (const WLink &l : links) {
            uint32_t st = 1;
            Graph_AddWeightedLink(g, l.a, l.b, l.w, 0.0, &st);
            EXPECT_EQ(st, 0u);
        }
        return g;
    }
    uint32_t option(uint32_t id) {
        uint32_t v = 0xDEADBEEF;
        EXPECT_EQ(slots().getIntOption(inst, id, &v), 0u) << id;
        return v;
    }
    void set(uint32_t id, uint32_t v) { EXPECT_EQ(slots().setIntOption(inst, id, v), 0u) << id; }
    // The matrix's rows, with columns (its order unless given).
    uint32_t solveMatrix(const Csr &m, uint32_t columns = 0xFFFFFFFFu) {
        return slots().solveEigenMatrix(
            inst, static_cast<uint32_t>(m.n),
            columns == 0xFFFFFFFFu ? static_cast<uint32_t>(m.n) : columns,
            static_cast<uint32_t>(m.nnz()), m.starts.data(), m.lengths.data(), m.cols.data(),
            m.vals.data());
    }
    std::vector<double> array(uint32_t id) {
        uint64_t count = 0;
        EXPECT_EQ(slots().getResultCount(inst, id, &count), 0u) << id;
        std::vector<double> out(count);
        EXPECT_EQ(slots().getDoubleArray(inst, id, count, out.data()), 0u) << id;
        return out;
    }
    // Every array and count refused, as after any status but 0.
    void expectArraysRefused() {
        double buffer[4];
        for (uint32_t id : {kValues, kVectors, kResiduals}) {
            uint64_t count = 7;
            EXPECT_EQ(slots().getResultCount(inst, id, &count), ZT_E_INVALID) << id;
            if (inst->result != nullptr) {
                EXPECT_EQ(count, 0u);
            }
            EXPECT_EQ(slots().getDoubleArray(inst, id, 1u << 30, buffer), ZT_E_INVALID) << id;
        }
    }
    void largestPairMatchesIgraph(int32_t n, const std::vector<WLink> &links);
    // Notes written as formatted text about the check for missed copies.
    int32_t noteCount() const {
        int32_t count = 0;
        for (const auto &e : journal->entries())
            if (e.id == 0 && e.severity == ZT_SEV_NOTE &&
                e.text.find(u"missed copies") != std::u16string::npos)
                ++count;
        return count;
    }
    const zthost::Entry *message(uint32_t id) {
        static zthost::Entry found;
        for (const auto &e : journal->entries())
            if (e.id == id) {
                found = e;
                return &found;
            }
        return nullptr;
    }
};

// ---- options and results --------------------------------------------------------------

TEST_F(CentralityTest, OptionsDefaultsAndTheEndByte) {
    EXPECT_EQ(option(100), 1u);
    EXPECT_EQ(option(104), 10000u);
    EXPECT_EQ(option(106), 1u);
    EXPECT_EQ(option(260), 0u);
    uint32_t v = 5;
    double d = 1.0;
    for (uint32_t id : {101u, 103u, 300u}) {
        EXPECT_EQ(slots().getIntOption(inst, id, &v), ZT_E_INVALID) << id;
        EXPECT_EQ(slots().setIntOption(inst, id, 1), ZT_E_INVALID) << id;
    }
    EXPECT_EQ(v, 5u);
    EXPECT_EQ(slots().getDoubleOption(inst, 300, &d), ZT_E_INVALID);
    EXPECT_EQ(slots().setDoubleOption(inst, 300, 1.0), ZT_E_INVALID);
    set(260, 257);
    EXPECT_EQ(option(260), 1u);
    set(260, 256);
    EXPECT_EQ(option(260), 0u);
    set(100, 3);
    set(104, 7);
    set(106, 4);
    set(260, 1);
    EXPECT_EQ(slots().resetOptions(inst), 0u);
    EXPECT_EQ(option(100), 1u);
    EXPECT_EQ(option(104), 10000u);
    EXPECT_EQ(option(106), 1u);
    EXPECT_EQ(option(260), 0u);
}

TEST_F(CentralityTest, ResultsBeforeAnySolve) {
    EXPECT_EQ(intResult(700), -1);
    int32_t v;
    double d;
    EXPECT_EQ(slots().getIntResult(inst, 704, &v), ZT_E_INVALID);
    EXPECT_EQ(slots().getDoubleResult(inst, 900, &d), ZT_E_INVALID);
}

// ---- the graph entry ------------------------------------------------------------------

TEST_F(CentralityTest, LargestPairMatchesIgraph) {
    // The larger graph takes the basis and work area past the sizes that
    // are swept in row blocks and backed by huge pages.
    for (const auto &[n, extra] : {std::pair{400, 900}, std::pair{60000, 90000}}) {
        SCOPED_TRACE(n);
        largestPairMatchesIgraph(n, connectedLinks(11, n, extra));
    }
}

void CentralityTest::largestPairMatchesIgraph(int32_t n, const std::vector<WLink> &links) {
    Graph *g = weighted(n, links);
    ASSERT_EQ(solve(g), 0u);
    ASSERT_EQ(intResult(700), 0);
    EXPECT_EQ(intResult(704), 1);
    const std::vector<double> values = array(kValues);
    std::vector<double> vec = array(kVectors);
    ASSERT_EQ(vec.size(), static_cast<size_t>(n));

    igraph_vector_int_t ev;
    igraph_vector_int_init(&ev, static_cast<igraph_integer_t>(2 * links.size()));
    igraph_vector_t weights;
    igraph_vector_init(&weights, static_cast<igraph_integer_t>(links.size()));
    for (size_t k = 0; k < links.size(); ++k) {
        VECTOR(ev)[2 * k] = links[k].a;
        VECTOR(ev)[2 * k + 1] = links[k].b;
        VECTOR(weights)[k] = links[k].w;
    }
    igraph_t ig;
    igraph_create(&ig, &ev, n, IGRAPH_UNDIRECTED);
    igraph_vector_t centrality;
    igraph_vector_init(&centrality, 0);
    igraph_real_t value = 0;
    ASSERT_EQ(
        igraph_eigenvector_centrality(&ig, &centrality, &value, false, true, &weights, nullptr),
        IGRAPH_SUCCESS);
    EXPECT_NEAR(values[0], value, 1e-8 * value);
    // igraph scales the largest entry to 1; the solver's vector has unit norm
    // and either sign.
    double biggest = 0.0;
    for (double x : vec)
        if (std::fabs(x) > std::fabs(biggest)) biggest = x;
    for (int32_t i = 0; i < n; ++i)
        EXPECT_NEAR(vec[static_cast<size_t>(i)] / biggest, VECTOR(centrality)[i], 1e-7) << i;
    igraph_vector_destroy(&centrality);
    igraph_destroy(&ig);
    igraph_vector_destroy(&weights);
    igraph_vector_int_destroy(&ev);
}

TEST_F(CentralityTest, SeveralPairsAtBothEndsMatchDenseLapack) {
    const int32_t n = 300;
    const auto links = connectedLinks(12, n, 600);
    Graph *g = weighted(n, links);
    const Csr m = adjacency(n, links, true);
    const eigtest::DenseEigen d = eigtest::denseEigen(m);
    for (uint32_t smallest : {0u, 1u}) {
        set(106, 4);
        set(260, smallest);
        ASSERT_EQ(solve(g), 0u);
        ASSERT_EQ(intResult(700), 0);
        const std::vector<double> values = array(kValues), vectors = array(kVectors);
        eigtest::expectPairs(m, d, smallest == 0, 4, values.data(), vectors.data());
        for (double r : array(kResiduals)) EXPECT_LT(r, 1e-9);
    }
}

TEST_F(CentralityTest, GraphWithoutWeightsUsesOnes) {
    // A cycle of 50 nodes: the largest eigenvalue is 2 with the even vector.
    Edges edges;
    for (int32_t i = 0; i < 50; ++i) edges.emplace_back(i, (i + 1) % 50);
    ASSERT_EQ(solve(graph(50, edges)), 0u);
    ASSERT_EQ(intResult(700), 0);
    EXPECT_NEAR(array(kValues)[0], 2.0, 1e-10);
    for (double x : array(kVectors)) EXPECT_NEAR(std::fabs(x), 1.0 / std::sqrt(50.0), 1e-7);
}

TEST_F(CentralityTest, CountsAndBufferCapacities) {
    set(106, 3);
    Graph *g = weighted(10, connectedLinks(13, 10, 8));
    ASSERT_EQ(solve(g), 0u);
    ASSERT_EQ(intResult(700), 0);
    EXPECT_EQ(intResult(704), 3);
    uint64_t count = 0;
    EXPECT_EQ(slots().getResultCount(inst, kValues, &count), 0u);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(slots().getResultCount(inst, kResiduals, &count), 0u);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(slots().getResultCount(inst, kVectors, &count), 0u);
    EXPECT_EQ(count, 30u);
    EXPECT_EQ(slots().getResultCount(inst, 1543, &count), ZT_E_INVALID);
    std::vector<double> buffer(32, -7.0);
    EXPECT_EQ(slots().getDoubleArray(inst, kVectors, 29, buffer.data()), ZT_E_INVALID);
    EXPECT_EQ(buffer[0], -7.0);
    EXPECT_EQ(slots().getDoubleArray(inst, kVectors, 31, buffer.data()), 0u);
    EXPECT_NE(buffer[29], -7.0);
    EXPECT_EQ(buffer[30], -7.0);
    int32_t ints[4];
    EXPECT_EQ(slots().getIntArray(inst, kValues, 4, ints), ZT_E_INVALID);
    GraphLink *handles[4];
    EXPECT_EQ(slots().getLinkHandles(inst, 1102, 4, handles), ZT_E_INVALID);
}

struct GraphRefusal {
    const char *name;
    int32_t status;
    uint32_t message;
};

TEST_F(CentralityTest, RefusedGraphsWithTheirMessages) {
    const auto check = [&](const GraphRefusal &r, Graph *g) {
        journal->clear();
        EXPECT_EQ(solve(g), 0u) << r.name;
        EXPECT_EQ(intResult(700), r.status) << r.name;
        EXPECT_EQ(severityOf(r.message), ZT_SEV_ERROR) << r.name;
        double t;
        EXPECT_EQ(slots().getDoubleResult(inst, 900, &t), 0u);
        EXPECT_EQ(slots().getDoubleResult(inst, 901, &t), 0u);
        expectArraysRefused();
    };
    GraphShape directed;
    directed.direction = 1;
    check({"directed", -3, 0x82fff0d7u}, graph(5, {{0, 1}, {1, 2}}, directed));
    const zthost::Entry *e = message(0x82fff0d7u);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->args.size(), 1u);
    EXPECT_EQ(e->args[0].text, u"eigenvector");

    check({"missing weight", -9, 0x82fff102u},
          weighted(4, {{0, 1, 1.0}, {1, 2, zt::kMissing}, {2, 3, 1e30}}));
    check({"large weight", -8, 0x82fff0fau},
          weighted(4, {{0, 1, 1.0}, {1, 2, -2e20}, {2, 3, zt::kMissing}}));
    e = message(0x82fff0fau);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->args[0].real, 1e20);

    GraphShape parallel;
    parallel.parallel = true;
    parallel.linkWeights = true;
    Graph *pg = graph(3, {}, parallel);
    uint32_t st = 1;
    Graph_AddWeightedLink(pg, 0, 1, 1.0, 0.0, &st);
    Graph_AddWeightedLink(pg, 0, 1, 2.0, 0.0, &st);
    Graph_AddWeightedLink(pg, 1, 2, 1.0, 0.0, &st);
    check({"parallel links", -6, 0x82fff28au}, pg);

    set(106, 6);
    check({"k above n", -2, 0x82fff282u}, weighted(5, connectedLinks(3, 5, 2)));
    e = message(0x82fff282u);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->args[0].integer, 6);
    EXPECT_EQ(e->args[1].integer, 5);
}

TEST_F(CentralityTest, WorkLimitStopsWithStatus23) {
    set(104, 8);
    set(106, 2);
    ASSERT_EQ(solve(weighted(2000, connectedLinks(14, 2000, 4000))), 0u);
    EXPECT_EQ(intResult(700), 23);
    EXPECT_EQ(severityOf(0x82fff283u), ZT_SEV_ERROR);
    expectArraysRefused();
}

// Every wanted pair converged before the work limit, the check for missed
// copies did not finish (or had no product left): nothing proved that no
// copy was missed, so the work limit is answered (23, message 0x82fff283)
// and the arrays are refused.  A weighted matrix with values of both signs:
// no bound ends the check early.
TEST_F(CentralityTest, CheckCutByTheWorkLimitAnswers23) {
    const Csr m = eigtest::randomSymmetric(1, 3000, 6, false, true, 2.0);
    // The pairs converge at 141 (k = 1) and 291 products (k = 3); the full
    // solves, check included, need more.
    for (const auto &[k, limit] : {std::pair{1u, 142u}, std::pair{3u, 292u}}) {
        SCOPED_TRACE(k);
        set(106, k);
        set(260, 0);
        set(104, 0);
        ASSERT_EQ(solveMatrix(m), 0u);
        ASSERT_EQ(intResult(700), 0);
        for (uint32_t level : {1u, 0u}) {
            journal->clear();
            set(100, level);
            set(104, limit);
            ASSERT_EQ(eigtest::withinSeconds(60.0, [&] { return solveMatrix(m); }), 0u);
            EXPECT_EQ(intResult(700), 23);
            EXPECT_NE(message(0x82fff283u), nullptr);
            EXPECT_EQ(noteCount(), 0);
            expectArraysRefused();
        }
        set(100, 1);
    }
}

// Graphs of many repeated eigenvalues under work limits that cut the check
// for missed copies: the Johnson graph J(10, 4) (210 nodes; eigenvalues 24,
// 14 nine times, 6, 0, -4), k = 10 largest, limit 31, once answered 0 with
// value 8 as 6; the Hamming graph H(4, 4) (256 nodes; 12, 8, 4, 0 and -4
// eighty-one times), k = 12 smallest, limit 70, once answered 0 with value
// 11 as 0.  Under every limit around those, status 0 comes only with the
// right values.
TEST_F(CentralityTest, CutCheckNeverAnswersMissedCopiesAsSuccess) {
    std::vector<std::pair<int32_t, int32_t>> johnson, hamming;
    std::vector<int32_t> sets;
    for (int32_t s = 0; s < 1024; ++s)
        if (__builtin_popcount(static_cast<unsigned>(s)) == 4) sets.push_back(s);
    for (size_t a = 0; a < sets.size(); ++a)
        for (size_t b = a + 1; b < sets.size(); ++b)
            if (__builtin_popcount(static_cast<unsigned>(sets[a] & sets[b])) == 3)
                johnson.emplace_back(static_cast<int32_t>(a), static_cast<int32_t>(b));
    for (int32_t a = 0; a < 256; ++a)  // four base-4 digits; neighbours differ in one
        for (int32_t b = a + 1; b < 256; ++b) {
            int32_t differ = 0;
            for (int32_t d = 0; d < 4; ++d) differ += ((a >> (2 * d)) & 3) != ((b >> (2 * d)) & 3);
            if (differ == 1) hamming.emplace_back(a, b);
        }
    struct Case {
        const char *name;
        Csr m;
        uint32_t k, smallest, limit;
    };
    const Case cases[] = {{"J(10,4)", eigtest::fromLinks(210, johnson), 10, 0, 31},
                          {"H(4,4)", eigtest::fromLinks(256, hamming), 12, 1, 70}};
    for (const Case &c : cases) {
        const eigtest::DenseEigen d = eigtest::denseEigen(c.m);
        set(106, c.k);
        set(260, c.smallest);
        for (uint32_t limit = c.limit - 10; limit <= c.limit + 10; ++limit) {
            SCOPED_TRACE(std::string(c.name) + " limit " + std::to_string(limit));
            set(104, limit);
            ASSERT_EQ(eigtest::withinSeconds(60.0, [&] { return solveMatrix(c.m); }), 0u);
            const int32_t status = intResult(700);
            if (limit == c.limit) {
                EXPECT_EQ(status, 23);
            }
            ASSERT_TRUE(status == 0 || status == 23) << status;
            if (status == 0) {
                eigtest::expectPairs(c.m, d, c.smallest == 0, static_cast<int32_t>(c.k),
                                     array(kValues).data(), array(kVectors).data());
            }
        }
    }
}

// Two copies of a component, k = 2: the first answer misses the second
// copy, which the check finds.  Under every work limit the answer is 23 or
// 0 with both copies, and never a note in place of 23.
TEST_F(CentralityTest, CheckThatFindsACopyWithinTheLimit) {
    const Csr m = eigtest::blockCopies(eigtest::randomSymmetric(80, 40, 4, true), 2);
    const eigtest::DenseEigen d = eigtest::denseEigen(m);
    set(106, 2);
    bool cut = false, whole = false;
    for (uint32_t limit = 20; limit <= 400 && !whole; ++limit) {
        SCOPED_TRACE(limit);
        journal->clear();
        set(104, limit);
        ASSERT_EQ(eigtest::withinSeconds(60.0, [&] { return solveMatrix(m); }), 0u);
        const int32_t status = intResult(700);
        ASSERT_TRUE(status == 0 || status == 23) << status;
        EXPECT_EQ(noteCount(), 0);
        if (status == 23) {
            cut = true;
        } else {
            whole = true;
            eigtest::expectPairs(m, d, true, 2, array(kValues).data(), array(kVectors).data());
        }
    }
    EXPECT_TRUE(cut);
    EXPECT_TRUE(whole);
}

// A repeated value with two distinct values just behind it (1e-7 and 2e-7
// of the norm).  The Krylov space of the first answer holds one copy; the
// check's further pair converged loosely on a blend of the other copy and
// the values behind, which lies behind the answer, and the solve answered
// 0 with [0.5, 0.5000001] (the links: [1, 0.9999999]).
TEST_F(CentralityTest, CopyBesideCloseNeighboursIsFound) {
    struct Case {
        const char *file;
        bool graphEntry;
        uint32_t smallest;
    };
    for (const Case &c : {Case{"diag20.mtx", false, 1}, Case{"rotated30.mtx", false, 1},
                          Case{"links20.mtx", true, 0}}) {
        SCOPED_TRACE(c.file);
        const Csr m =
            eigtest::readMatrixMarket((std::string(ZTARBO_TEST_DATA) + "/eigen/" + c.file).c_str());
        ASSERT_GT(m.n, 0);
        set(106, 2);
        set(260, c.smallest);
        set(104, 10000);
        if (c.graphEntry) {
            std::vector<WLink> links;
            for (int32_t i = 0; i < m.n; ++i)
                for (int32_t p = m.starts[static_cast<size_t>(i)];
                     p < m.starts[static_cast<size_t>(i + 1)]; ++p)
                    if (m.cols[static_cast<size_t>(p)] > i)
                        links.push_back(
                            {i, m.cols[static_cast<size_t>(p)], m.vals[static_cast<size_t>(p)]});
            ASSERT_EQ(solve(weighted(m.n, links)), 0u);
        } else {
            ASSERT_EQ(solveMatrix(m), 0u);
        }
        ASSERT_EQ(intResult(700), 0);
        const eigtest::DenseEigen d = eigtest::denseEigen(m);
        const std::vector<double> values = array(kValues),
                                  want = eigtest::wantedEnd(d, 2, !c.smallest);
        for (size_t i = 0; i < 2; ++i) EXPECT_NEAR(values[i], want[i], 1e-11) << i;
        eigtest::expectPairs(m, d, c.smallest == 0, 2, values.data(), array(kVectors).data());
    }
}

// Copies of a value at the wanted end followed by two or three distinct
// values within gap (relative to the norm, 1) behind it, the rest of the
// spectrum well apart: through the matrix entry as a diagonal matrix and in
// a rotated basis, and through the graph entry as disjoint links, at both
// ends.  A status 0 holds every copy; the oracle is the spectrum as built
// (dsyevd for the rotated matrices).  ZTARBO_EIGEN_SWEEP=N runs the wide
// table (more orders and gaps) with N seeds each and prints the counts.
TEST_F(CentralityTest, RepeatedValueBesideCloseNeighbours) {
    const char *wide = std::getenv("ZTARBO_EIGEN_SWEEP");
    const int32_t seeds = wide != nullptr ? std::max(1, std::atoi(wide)) : 1;
    const std::vector<int32_t> orders = wide != nullptr
                                            ? std::vector<int32_t>{20, 60, 200, 600, 2000}
                                            : std::vector<int32_t>{20, 200, 2000};
    const std::vector<double> gaps = wide != nullptr
                                         ? std::vector<double>{1e-9, 1e-8, 1e-7, 1e-6, 1e-5}
                                         : std::vector<double>{1e-9, 1e-7, 1e-5};
    enum Form { kDiagonal, kRotated, kLinks };
    int32_t wrong = 0, right = 0, cut = 0, other = 0;
    double worst = 0.0;
    for (const int32_t n : orders)
        for (const double gap : gaps)
            for (const Form form : {kDiagonal, kRotated, kLinks})
                for (const bool largest : {false, true})
                    for (const auto &[copies, behind] : {std::pair{2, 3}, std::pair{3, 2}})
                        for (int32_t seed = 0; seed < seeds; ++seed) {
                            if (form == kRotated && n > (wide != nullptr ? 600 : 200)) continue;
                            const std::string name =
                                std::to_string(n) + " gap " + std::to_string(gap) + " form " +
                                std::to_string(form) + (largest ? " L" : " S") + " copies " +
                                std::to_string(copies) + " seed " + std::to_string(seed);
                            SCOPED_TRACE(name);
                            std::mt19937 rng(static_cast<uint32_t>(
                                n * 7919 + static_cast<int32_t>(-std::log10(gap)) * 131 +
                                form * 17 + largest * 5 + copies + seed * 100003));
                            // The values at the largest end (the graph's link
                            // weights, whose negatives give the smallest end).
                            const bool top = largest || form == kLinks;
                            const int32_t count = form == kLinks ? n / 2 : n;
                            std::vector<double> spectrum(static_cast<size_t>(copies),
                                                         top ? 1.0 : 0.5);
                            std::uniform_real_distribution<double> jitter(0.8, 1.2);
                            for (int32_t j = 1; j <= behind; ++j)
                                spectrum.push_back(spectrum.back() +
                                                   (top ? -gap : gap) * jitter(rng));
                            std::uniform_real_distribution<double> rest(top ? 0.5 : 0.52,
                                                                        top ? 0.98 : 1.0);
                            while (static_cast<int32_t>(spectrum.size()) < count)
                                spectrum.push_back(rest(rng));
                            std::shuffle(spectrum.begin(), spectrum.end(), rng);
                            std::map<std::pair<int32_t, int32_t>, double> e;
                            std::vector<double> want;
                            if (form == kLinks) {
                                std::vector<WLink> links;
                                for (int32_t i = 0; i < count; ++i) {
                                    links.push_back(
                                        {2 * i, 2 * i + 1, spectrum[static_cast<size_t>(i)]});
                                    want.push_back(spectrum[static_cast<size_t>(i)]);
                                    want.push_back(-spectrum[static_cast<size_t>(i)]);
                                }
                                set(106, static_cast<uint32_t>(copies));
                                set(260, largest ? 0 : 1);
                                ASSERT_EQ(solve(weighted(n, links)), 0u);
                            } else {
                                // A rotated basis: four layers of random plane
                                // rotations over disjoint pairs, applied to the
                                // dense diagonal matrix.
                                std::vector<double> a(
                                    static_cast<size_t>(n) * static_cast<size_t>(n), 0.0);
                                const auto at = [&](int32_t i, int32_t j) -> double & {
                                    return a[static_cast<size_t>(i) * static_cast<size_t>(n) +
                                             static_cast<size_t>(j)];
                                };
                                for (int32_t i = 0; i < n; ++i)
                                    at(i, i) = spectrum[static_cast<size_t>(i)];
                                std::vector<int32_t> order(static_cast<size_t>(n));
                                for (int32_t i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
                                std::uniform_real_distribution<double> angle(0.0,
                                                                             6.283185307179586);
                                for (int32_t layer = 0; form == kRotated && layer < 4; ++layer) {
                                    std::shuffle(order.begin(), order.end(), rng);
                                    for (int32_t q = 0; q + 1 < n; q += 2) {
                                        const int32_t p0 = order[static_cast<size_t>(q)],
                                                      p1 = order[static_cast<size_t>(q + 1)];
                                        const double t = angle(rng), cs = std::cos(t),
                                                     sn = std::sin(t);
                                        for (int32_t k = 0; k < n; ++k) {
                                            const double x = at(p0, k), y = at(p1, k);
                                            at(p0, k) = cs * x - sn * y;
                                            at(p1, k) = sn * x + cs * y;
                                        }
                                        for (int32_t k = 0; k < n; ++k) {
                                            const double x = at(k, p0), y = at(k, p1);
                                            at(k, p0) = cs * x - sn * y;
                                            at(k, p1) = sn * x + cs * y;
                                        }
                                    }
                                }
                                for (int32_t i = 0; i < n; ++i)
                                    for (int32_t j = 0; j < n; ++j) {
                                        const double v = 0.5 * (at(i, j) + at(j, i));
                                        if (v != 0.0) e[{i, j}] = v;
                                    }
                                const Csr m = eigtest::fromEntries(n, e);
                                want = form == kRotated ? eigtest::denseEigen(m).values : spectrum;
                                set(106, static_cast<uint32_t>(copies));
                                set(260, largest ? 0 : 1);
                                ASSERT_EQ(solveMatrix(m), 0u);
                            }
                            std::sort(want.begin(), want.end());
                            if (largest) std::reverse(want.begin(), want.end());
                            const int32_t status = intResult(700);
                            if (status != 0) {
                                ++(status == 23 ? cut : other);
                                EXPECT_EQ(status, 23);
                                continue;
                            }
                            const std::vector<double> values = array(kValues);
                            double error = 0.0;
                            for (size_t i = 0; i < values.size(); ++i)
                                error = std::max(error, std::fabs(values[i] - want[i]));
                            worst = std::max(worst, error);
                            ++(error > 2e-11 ? wrong : right);
                            EXPECT_LE(error, 2e-11);
                        }
    if (wide != nullptr)
        std::printf(
            "status 0 wrong %d, status 0 right %d, 23 %d, other %d; largest error of a "
            "status 0 %.3g\n",
            wrong, right, cut, other, worst);
    // The table's spectra are answered, not merely refused.
    EXPECT_LE(cut, (right + cut) / 10);
}

TEST_F(CentralityTest, LogLevelsDecideTheSummary) {
    Graph *g = weighted(30, connectedLinks(15, 30, 40));
    set(100, 0);
    ASSERT_EQ(solve(g), 0u);
    EXPECT_TRUE(journal->entries().empty());
    journal->clear();
    set(100, 2);
    ASSERT_EQ(slots().setLineWidth(inst, 40), 0u);
    ASSERT_EQ(solve(g), 0u);
    EXPECT_EQ(messageIds(),
              (std::vector<uint32_t>{0x82fff284u, 0x82fff287u, 0x82fff002u, 0x82fff002u}));
    double real = 0, cpu = 0;
    EXPECT_EQ(slots().getDoubleResult(inst, 901, &real), 0u);
    EXPECT_EQ(slots().getDoubleResult(inst, 900, &cpu), 0u);
    EXPECT_GE(real, 0.0);
    EXPECT_GE(cpu, 0.0);
}

// ---- the matrix entry -----------------------------------------------------------------

TEST_F(CentralityTest, MatrixEntryMatchesDenseLapack) {
    const Csr m = eigtest::randomSymmetric(31, 500, 7, false, true);
    const eigtest::DenseEigen d = eigtest::denseEigen(m);
    set(106, 5);
    set(260, 1);
    ASSERT_EQ(solveMatrix(m), 0u);
    ASSERT_EQ(intResult(700), 0);
    const std::vector<double> values = array(kValues), vectors = array(kVectors);
    eigtest::expectPairs(m, d, false, 5, values.data(), vectors.data());
}

TEST_F(CentralityTest, RefusedMatricesWithTheirMessages) {
    struct Case {
        const char *name;
        Csr m;
        uint32_t columns;
        int32_t status;
        uint32_t message;
    };
    const auto pair = [](double a, double b) {
        return eigtest::fromEntries(2, {{{0, 1}, a}, {{1, 0}, b}});
    };
    Csr outside = pair(1.0, 1.0);
    outside.cols[1] = 2;  // column n
    const Csr threeRows = eigtest::fromEntries(3, {{{0, 1}, 1.0}, {{1, 0}, 1.0}, {{2, 2}, 1.0}});
    Csr missing = threeRows;
    missing.vals[1] = zt::kMissing;
    Csr nan = pair(1.0, 1.0);
    nan.vals[1] = std::numeric_limits<double>::quiet_NaN();
    Csr inconsistent = pair(1.0, 1.0);
    inconsistent.lengths[0] = 2;
    const std::vector<Case> cases = {
        {"not square", threeRows, 4, -5, 0x82fff28bu},
        {"mirror differs", pair(2.0, 2.000002), 0xFFFFFFFFu, -6, 0x82fff28au},
        {"column outside", outside, 0xFFFFFFFFu, -6, 0x82fff28au},
        {"missing before shape", missing, 4, -9, 0x82fff104u},
        {"too large", pair(1.0, 3e20), 0xFFFFFFFFu, -8, 0x82fff0fdu},
        {"not a number", nan, 0xFFFFFFFFu, -8, 0x82fff0fdu},
        {"lengths disagree", inconsistent, 0xFFFFFFFFu, -6, 0x82fff28cu},
    };
    for (const Case &c : cases) {
        journal->clear();
        EXPECT_EQ(solveMatrix(c.m, c.columns), 0u) << c.name;
        EXPECT_EQ(intResult(700), c.status) << c.name;
        EXPECT_EQ(severityOf(c.message), ZT_SEV_ERROR) << c.name;
        expectArraysRefused();
    }
    const zthost::Entry *e = nullptr;
    journal->clear();
    solveMatrix(threeRows, 4);
    e = message(0x82fff28bu);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->args[0].integer, 4);  // columns, then rows
    EXPECT_EQ(e->args[1].integer, 3);
    // A difference below the tolerance passes.
    ASSERT_EQ(solveMatrix(pair(2.0, 2.0000005)), 0u);
    EXPECT_EQ(intResult(700), 0);
    // Null arrays are refused, not read.
    journal->clear();
    EXPECT_EQ(slots().solveEigenMatrix(inst, 2, 2, 2, nullptr, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(intResult(700), -6);
    EXPECT_EQ(countMessages(0x82fff28cu), 1);
}

TEST_F(CentralityTest, CountBelowOneIsRefusedBySolver) {
    set(106, 0);
    EXPECT_EQ(solveMatrix(eigtest::randomSymmetric(1, 20, 3)), ZT_E_INVALID);
    EXPECT_EQ(intResult(700), -2);
    const zthost::Entry *e = message(0x82fff28du);  // the solver's refusal, with its code
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->args[0].integer, 9);
}

// ---- repeated entries, repeated and zero eigenvalues ----------------------------------

// Parallel links and repeated entries count as the matrix of a multigraph:
// summed, on the dense path of small matrices as on the iterative one.
TEST_F(CentralityTest, RepeatedEntriesAreSummedOnBothPaths) {
    GraphShape parallel;
    parallel.parallel = true;
    parallel.linkWeights = true;
    const auto multigraph = [&](int32_t n) {
        Graph *g = graph(n, {}, parallel);
        uint32_t st = 1;
        Graph_AddWeightedLink(g, 0, 1, 1.0, 0.0, &st);
        for (int32_t i = 0; i + 1 < n; ++i) {
            Graph_AddWeightedLink(g, i, i + 1, 1.0, 0.0, &st);
            EXPECT_EQ(st, 0u);
        }
        return g;
    };
    for (int32_t n : {3, 40}) {  // dense path, iterative path
        ASSERT_EQ(solve(multigraph(n)), 0u);
        ASSERT_EQ(intResult(700), 0) << n;
        std::vector<std::pair<int32_t, int32_t>> links{{0, 1}};
        for (int32_t i = 0; i + 1 < n; ++i) links.emplace_back(i, i + 1);
        const double want = eigtest::denseEigen(eigtest::fromLinks(n, links)).values.back();
        EXPECT_NEAR(array(kValues)[0], want, 1e-10) << n;
        if (n == 3) {
            EXPECT_NEAR(want, std::sqrt(5.0), 1e-12);
        }
    }
    // A 4 x 4 path whose (0, 1) and (1, 0) entries are each stored twice.
    Csr m;
    m.n = 4;
    m.starts = {0, 2, 5, 7, 8};
    m.lengths = {2, 3, 2, 1};
    m.cols = {1, 1, 0, 0, 2, 1, 3, 2};
    m.vals.assign(8, 1.0);
    ASSERT_EQ(solveMatrix(m), 0u);
    ASSERT_EQ(intResult(700), 0);
    const double summed = eigtest::denseEigen(m).values.back();
    EXPECT_NEAR(summed, 2.288, 1e-3);
    EXPECT_NEAR(array(kValues)[0], summed, 1e-12);
}

// Two or three identical components: every copy of a wanted eigenvalue is
// answered, as the dense expansion has it.
TEST_F(CentralityTest, IdenticalComponentsKeepTheirMultiplicity) {
    struct Case {
        const char *name;
        std::vector<std::pair<int32_t, int32_t>> component;
        int32_t size, copies, k;
        uint32_t smallest;
    };
    std::vector<std::pair<int32_t, int32_t>> cycleChord;
    for (int32_t i = 0; i < 10; ++i) cycleChord.emplace_back(i, (i + 1) % 10);
    cycleChord.emplace_back(0, 5);
    const auto pa = eigtest::preferentialLinks(7, 10, 2);
    const auto pa16 = eigtest::preferentialLinks(8, 16, 2);
    const std::vector<Case> cases = {
        {"preferential pair", pa, 10, 2, 2, 0},
        {"cycle-chord pair", cycleChord, 10, 2, 2, 0},
        {"preferential pair, smallest", pa, 10, 2, 2, 1},
        {"three preferential", pa16, 16, 3, 6, 0},
        {"three preferential, smallest", pa16, 16, 3, 6, 1},
        {"three cycle-chord", cycleChord, 10, 3, 4, 0},
    };
    for (const Case &c : cases) {
        Edges edges;
        for (int32_t b = 0; b < c.copies; ++b)
            for (const auto &[u, v] : c.component)
                edges.emplace_back(u + b * c.size, v + b * c.size);
        const int32_t n = c.size * c.copies;
        set(106, static_cast<uint32_t>(c.k));
        set(260, c.smallest);
        ASSERT_EQ(solve(graph(n, edges)), 0u) << c.name;
        ASSERT_EQ(intResult(700), 0) << c.name;
        const Csr m = eigtest::fromLinks(n, edges);
        SCOPED_TRACE(c.name);
        eigtest::expectPairs(m, eigtest::denseEigen(m), c.smallest == 0, c.k, array(kValues).data(),
                             array(kVectors).data());
    }
}

// Wanted eigenvalues 0 converge on the iterative path as on the dense one.
TEST_F(CentralityTest, ZeroEigenvaluesConverge) {
    for (int32_t n : {17, 18, 40}) {  // a star: sqrt(n - 1), then 0 (n - 2 times)
        Edges star;
        for (int32_t i = 1; i < n; ++i) star.emplace_back(0, i);
        set(106, 2);
        ASSERT_EQ(solve(graph(n, star)), 0u);
        ASSERT_EQ(intResult(700), 0) << n;
        const std::vector<double> values = array(kValues);
        EXPECT_NEAR(values[0], std::sqrt(n - 1.0), 1e-10) << n;
        EXPECT_NEAR(values[1], 0.0, 1e-10) << n;
    }
    // The Laplacian of a path of 200 nodes, smallest: 0 with the constant vector.
    std::map<std::pair<int32_t, int32_t>, double> e;
    for (int32_t i = 0; i < 200; ++i) e[{i, i}] = (i == 0 || i == 199) ? 1.0 : 2.0;
    for (int32_t i = 0; i + 1 < 200; ++i) e[{i, i + 1}] = e[{i + 1, i}] = -1.0;
    set(106, 1);
    set(260, 1);
    ASSERT_EQ(solveMatrix(eigtest::fromEntries(200, e)), 0u);
    ASSERT_EQ(intResult(700), 0);
    EXPECT_NEAR(array(kValues)[0], 0.0, 1e-10);
    for (double x : array(kVectors)) EXPECT_NEAR(std::fabs(x), 1.0 / std::sqrt(200.0), 1e-6);
    // The 40 x 40 zero matrix.
    Csr zero;
    zero.n = 40;
    zero.starts.assign(41, 0);
    zero.lengths.assign(40, 0);
    set(260, 0);
    ASSERT_EQ(solveMatrix(zero), 0u);
    EXPECT_EQ(intResult(700), 0);
    EXPECT_EQ(array(kValues)[0], 0.0);
}

// Matrices far from norm 1: a weighted cycle of 40 nodes and a weighted
// 7-cube at scales from 1e-250 to 1e18, where squares of residual entries
// and the inner solver's ratios leave the range of doubles.  An answer of
// status 0 holds each eigenvalue to working precision, and the residual
// it reports is the true one.  The oracle is dsyevd on the matrix scaled
// by an exact power of two, so that its own arithmetic stays in range.
TEST_F(CentralityTest, TinyAndHugeScalesAnswerTrueEigenpairs) {
    struct Case {
        const char *name;
        int32_t n;
        std::vector<WLink> links;  // weights of order 1, times the scale
        double scale;
    };
    std::vector<WLink> cycle, cube;
    for (int32_t i = 0; i < 40; ++i) cycle.push_back({i, (i + 1) % 40, 1.0 + i / 40.0});
    std::mt19937 rng(29);
    std::uniform_real_distribution<double> weight(1.0, 2.0);
    for (int32_t v = 0; v < 128; ++v)
        for (int32_t b = 0; b < 7; ++b)
            if (v < (v ^ (1 << b))) cube.push_back({v, v ^ (1 << b), weight(rng)});
    const std::vector<Case> cases = {{"cycle", 40, cycle, 1e-180},
                                     {"cycle", 40, cycle, 1e-250},
                                     {"cycle", 40, cycle, 1e18},
                                     {"7-cube", 128, cube, 1e-200}};
    for (const Case &c : cases) {
        std::vector<WLink> links = c.links;
        for (WLink &l : links) l.w *= c.scale;
        Graph *g = weighted(c.n, links);
        // The oracle's matrix: the weights times 2^-e, exactly.
        const int e = std::ilogb(c.scale);
        Csr m = adjacency(c.n, links, true);
        for (double &v : m.vals) v = std::ldexp(v, -e);
        const eigtest::DenseEigen d = eigtest::denseEigen(m);
        const double norm = std::max(std::fabs(d.values.front()), std::fabs(d.values.back()));
        for (uint32_t smallest : {0u, 1u}) {
            char trace[64];
            std::snprintf(trace, sizeof trace, "%s at %g, %s", c.name, c.scale,
                          smallest != 0 ? "smallest" : "largest");
            SCOPED_TRACE(trace);
            set(106, 1);
            set(260, smallest);
            ASSERT_EQ(eigtest::withinSeconds(60.0, [&] { return solve(g); }), 0u);
            ASSERT_EQ(intResult(700), 0);
            const double lambda = std::ldexp(array(kValues)[0], -e);
            const std::vector<double> vec = array(kVectors);
            const double want = smallest != 0 ? d.values.front() : d.values.back();
            EXPECT_NEAR(lambda, want, 1e-11 * norm);
            const double trueResidual = eigtest::residual(m, lambda, vec.data());
            EXPECT_LT(trueResidual, 1e-10 * norm);
            // The reported residual is the residual norm over (|lambda| + 1).
            const double reported =
                std::ldexp(array(kResiduals)[0] * (std::fabs(array(kValues)[0]) + 1.0), -e);
            EXPECT_NEAR(reported, trueResidual, 1e-13 * norm);
        }
    }
}

// A count far beyond the order is refused before anything is sized from it.
TEST_F(CentralityTest, HugeCountIsRefusedBeforeAnyArrayIsSized) {
    set(106, 2147483647u);
    ASSERT_EQ(solveMatrix(eigtest::fromEntries(2, {{{0, 1}, 1.0}, {{1, 0}, 1.0}})), 0u);
    EXPECT_EQ(intResult(700), -2);
    const zthost::Entry *e = message(0x82fff282u);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->args[0].integer, 2147483647);
    EXPECT_EQ(e->args[1].integer, 2);
    expectArraysRefused();
}

// ---- environment without a timer, refused memory ---------------------------------------

TEST_F(CentralityTest, WithoutTimingModuleTimesStayZero) {
    Environment env = *inst->priv->env;
    env.timer = nullptr;
    env.lineWidth = 10;
    uint32_t st = 1;
    zt::CentralityOptions *o = zt::CentralityOptions_Create(&env, &st);
    ASSERT_EQ(st, 0u);
    const Csr m = eigtest::randomSymmetric(2, 40, 4);
    zt::CentralityResult *r = zt::GraphEigen_SolveMatrix(
        40, 40, 0, m.starts.data(), m.lengths.data(), m.cols.data(), m.vals.data(), o, &st);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(st, 0u);
    EXPECT_EQ(r->status, 0);
    EXPECT_EQ(r->cpuSeconds, 0.0);
    EXPECT_EQ(r->realSeconds, 0.0);
    EXPECT_EQ(messageIds(), std::vector<uint32_t>{0x82fff284u});
    EXPECT_EQ(zt::CentralityResult_Destroy(r), 0u);
    EXPECT_EQ(zt::CentralityOptions_Destroy(o), 0u);
    EXPECT_EQ(zt::GraphCentrality_Solve(nullptr, o, &st), nullptr);
    EXPECT_EQ(st, ZT_E_INVALID);
}

TEST_F(CentralityTest, RefusedAllocationsAtEveryStep) {
    Graph *g = weighted(200, connectedLinks(16, 200, 300));
    const auto check = [&](int64_t at, uint32_t st) {
        int32_t status = -99;
        const uint32_t read = slots().getIntResult(inst, 700, &status);
        EXPECT_EQ(read, 0u);
        if (st == 0u) {
            EXPECT_TRUE(status == 0 || status == -1) << at;
        } else {
            EXPECT_EQ(st, ZT_E_NOMEM) << at;
            EXPECT_TRUE(status == -1 || status == -2) << at << " " << status;
            expectArraysRefused();
        }
        // A solve that gives up says so in the journal.
        if (status == -2) {
            EXPECT_EQ(severityOf(0x803fc002u), ZT_SEV_ERROR) << at;
        }
        return status;
    };
    faultsweep::failEachAllocation(
        host, {.setup = [&] { journal->clear(); }}, [&] { return solve(g); },
        [&](int64_t at, uint32_t st) { check(at, st); },
        [&](uint32_t st) {
            EXPECT_EQ(st, 0u);
            EXPECT_EQ(check(-1, st), 0);
        });
    ASSERT_EQ(solve(g), 0u);
    EXPECT_EQ(intResult(700), 0);
}

}  // namespace
