// Linear assignment (kind 1) through the entry slots: options, matrix and
// graph solves, refusals, bounds, parallel links, interrupts, memory
// failures, and the optimum checked against brute force, igraph's LSAP
// solver and LEMON's network simplex on the transportation network.
#include <gtest/gtest.h>
#include <igraph.h>
#include <lemon/network_simplex.h>
#include <lemon/smart_graph.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <random>
#include <vector>

#include <sys/mman.h>
#include <sys/resource.h>

#include "algorithms/assignment.h"
#include "base/text.h"
#include "graph/graph.h"
#include "host/zt_standin.h"
#include "tests/support/fault_sweep.h"
#include "tests/support/kind_fixture.h"
#include "zt_graph.h"
#include "ztarbo.h"

namespace {

// Objective reported by refused and interrupted solves; the final value is its negation when a row
// is left on big-M, and a matrix value of larger magnitude, such as -2e154, is refused.
constexpr double kLimit = 1.3407807929943e154;
// Option id of the tolerance, set and read through the double-option slots; its default reads back
// as exactly 1e-6.
constexpr uint32_t kTolerance = 455;
// Result id of the input column per input row, read by read() through getResultCount and then
// getIntArray.
constexpr uint32_t kColumnPerRow = 1200;

// Builds a double from a raw bit pattern: a capital letter gives its own pattern, counting down
// from a fixed value by the letter's offset from 'A', and any other character gives one shared
// pattern; the tests refuse the 'I' and 'M' patterns and treat 'Z' like kMissing.
double missingOf(char16_t letter) {
    uint64_t bits = 0xFFFFD10000000000ull;
    if (letter >= u'A' && letter <= u'Z') bits = (0xFFFFBEull - (letter - u'A')) << 40;
    return std::bit_cast<double>(bits);
}
// zt::IsMissing recognises this value; pairsOf drops such cells and stepByStep prices them at
// big-M.
const double kMissing = missingOf(u'.');

using Matrix = std::vector<std::vector<double>>;

// What a solve left readable through the result slots.
struct Outcome {
    // The return code of the slot call that produced this outcome, as given to read().
    uint32_t call = 0;
    int32_t status = 0;
    // Value of ZT_RES_SOLUTION: 1 after the complete solves here, 0 when a row stays on big-M or
    // the solve was interrupted.
    int32_t ready = 0;
    double objective = 0.0;  // 902
    double final = 0.0;      // 906
    // With a matrix this is the count of real pairs taken; optimumOf derives the big-M rows from
    // it.
    uint64_t pairs = 0;      // count of 1102
    // Input column per input row, -1 for none; stays empty when the result count is 0 or cannot be
    // read.
    std::vector<int32_t> columnPerRow;
};

// One real pair of a problem in input orientation.
struct Pair {
    // Row and column are from 0 and in the caller's orientation, whichever side is smaller.
    int32_t row, column;
    double cost;
};

// ---- oracles ---------------------------------------------------------------------

// The optimum as (core rows left on big-M, cost of the real pairs).
struct Optimum {
    // Count of rows of the smaller side that get no real pair.
    int32_t bigMRows = 0;
    // Sum over real pairs only; big-M enters as a count, never as a cost.
    double cost = 0.0;
};

// Every assignment of the smaller side into the larger one.
Optimum bruteForce(int32_t rows, int32_t columns, const std::vector<Pair> &pairs) {
    // The smaller side becomes the rows, so the permutations run over the larger side: a 3x2 input
    // gives nr = 2, nc = 3 and the pair (row, column) is stored at [column][row].
    const bool flip = columns < rows;
    const int32_t nr = flip ? columns : rows, nc = flip ? rows : columns;
    // NaN marks an absent pair; each cell is written only from pairs.
    std::vector<std::vector<double>> c(static_cast<size_t>(nr),
                                       std::vector<double>(static_cast<size_t>(nc), NAN));
    for (const Pair &p : pairs) {
        double &cell = flip ? c[static_cast<size_t>(p.column)][static_cast<size_t>(p.row)]
                            : c[static_cast<size_t>(p.row)][static_cast<size_t>(p.column)];
        // Parallel pairs keep their cheapest cost.
        if (std::isnan(cell) || p.cost < cell) cell = p.cost;
    }
    std::vector<int32_t> perm(static_cast<size_t>(nc));
    // perm starts sorted, so next_permutation walks every one of the nc! orders; row i takes
    // perm[i], and the columns in perm[nr..] are left unused.
    for (int32_t j = 0; j < nc; ++j) perm[static_cast<size_t>(j)] = j;
    // nr + 1 big-M rows is worse than any real permutation can give, so the first order replaces
    // it.
    Optimum best{nr + 1, 0.0};
    do {
        Optimum here;
        for (int32_t i = 0; i < nr; ++i) {
            const double v =
                c[static_cast<size_t>(i)][static_cast<size_t>(perm[static_cast<size_t>(i)])];
            if (std::isnan(v)) ++here.bigMRows;
            else here.cost += v;
        }
        // Orders are compared first by big-M rows and only then by cost, so one more real pair
        // wins at any cost, as the huge-cost tests expect of the module.
        if (here.bigMRows < best.bigMRows ||
            (here.bigMRows == best.bigMRows && here.cost < best.cost))
            best = here;
    } while (std::next_permutation(perm.begin(), perm.end()));
    return best;
}

// Rows send one unit each, to a column (capacity one into the sink) or, at a
// cost above every sum of real costs, straight to the sink.
Optimum lemonOptimum(int32_t rows, int32_t columns, const std::vector<Pair> &pairs) {
    using namespace lemon;
    // Min-cost flow: each row sends one unit to a column and on to the sink, or straight to the
    // sink at the penalty cost; every arc has capacity 1.
    SmartDigraph g;
    std::vector<SmartDigraph::Node> rowNode, colNode;
    for (int32_t i = 0; i < rows; ++i) rowNode.push_back(g.addNode());
    for (int32_t j = 0; j < columns; ++j) colNode.push_back(g.addNode());
    SmartDigraph::Node sink = g.addNode();
    SmartDigraph::ArcMap<int> cap(g);
    SmartDigraph::ArcMap<double> cost(g);
    SmartDigraph::NodeMap<int> supply(g, 0);
    // The penalty is 1 plus the sum of all absolute costs, so one unit on a direct arc costs more
    // than any mix of real pairs: for costs 3 and -2 it is 6, and the flow first matches as many
    // rows as it can, then minimises cost.
    double big = 1.0;
    for (const Pair &p : pairs) big += std::fabs(p.cost);
    std::vector<SmartDigraph::Arc> toSink;
    for (const Pair &p : pairs) {
        auto a =
            g.addArc(rowNode[static_cast<size_t>(p.row)], colNode[static_cast<size_t>(p.column)]);
        cap[a] = 1;
        cost[a] = p.cost;
    }
    for (int32_t j = 0; j < columns; ++j) {
        auto a = g.addArc(colNode[static_cast<size_t>(j)], sink);
        cap[a] = 1;
        cost[a] = 0.0;
    }
    for (int32_t i = 0; i < rows; ++i) {
        auto a = g.addArc(rowNode[static_cast<size_t>(i)], sink);
        cap[a] = 1;
        cost[a] = big;
        toSink.push_back(a);
        supply[rowNode[static_cast<size_t>(i)]] = 1;
    }
    // The sink absorbs all rows' units, so every unit has to reach it by one route or the other.
    supply[sink] = -rows;
    using Simplex = NetworkSimplex<SmartDigraph, int, double>;
    Simplex ns(g);
    ns.upperMap(cap).costMap(cost).supplyMap(supply);
    EXPECT_EQ(ns.run(), Simplex::OPTIMAL);
    int32_t unmatched = 0;
    // Flow on the direct arcs counts the rows sent past every column.
    for (auto a : toSink) unmatched += ns.flow(a);
    Optimum o;
    // Subtracting their penalties leaves the cost of the real pairs.
    o.cost = ns.totalCost() - big * unmatched;
    // Unmatched input rows beyond the larger side's surplus are core rows on big-M.
    o.bigMRows = unmatched - std::max(0, rows - columns);
    return o;
}

// igraph's Hungarian method on a full square matrix.
double igraphOptimum(const Matrix &c) {
    // c must be full and square; the returned vector p holds each row's column, and the total is
    // summed again from the caller's matrix.
    const auto n = static_cast<igraph_integer_t>(c.size());
    igraph_matrix_t m;
    igraph_matrix_init(&m, n, n);
    for (igraph_integer_t i = 0; i < n; ++i)
        for (igraph_integer_t j = 0; j < n; ++j)
            MATRIX(m, i, j) = c[static_cast<size_t>(i)][static_cast<size_t>(j)];
    igraph_vector_int_t p;
    igraph_vector_int_init(&p, n);
    EXPECT_EQ(igraph_solve_lsap(&m, n, &p), IGRAPH_SUCCESS);
    double total = 0.0;
    for (igraph_integer_t i = 0; i < n; ++i)
        total += c[static_cast<size_t>(i)][static_cast<size_t>(VECTOR(p)[i])];
    igraph_vector_int_destroy(&p);
    igraph_matrix_destroy(&m);
    return total;
}

// Every cell that is not missing becomes a Pair, in row-major order, so a graph built from the
// result lacks exactly the missing cells.
std::vector<Pair> pairsOf(const Matrix &c) {
    std::vector<Pair> out;
    for (int32_t i = 0; i < static_cast<int32_t>(c.size()); ++i)
        for (int32_t j = 0; j < static_cast<int32_t>(c[static_cast<size_t>(i)].size()); ++j)
            if (!zt::IsMissing(c[static_cast<size_t>(i)][static_cast<size_t>(j)]))
                out.push_back({i, j, c[static_cast<size_t>(i)][static_cast<size_t>(j)]});
    return out;
}

// The dense method step by step in plain loops, each scan walking the
// column list in order: the core row of each core column it leaves
// assigned (from 1, 0 for none).  Ties and the order of the column list
// decide which optimum is found, so the assignment it reaches is the one a
// matrix solve must reach, column for column.
std::vector<int32_t> stepByStep(const Matrix &m, double tolerance) {
    // m must have at least one row; its first row sets the column count.
    const auto inRows = static_cast<int32_t>(m.size());
    const auto inColumns = static_cast<int32_t>(m[0].size());
    // As in bruteForce, the smaller side becomes the core rows, so nr <= nc.
    const bool flip = inColumns < inRows;
    const int32_t nr = flip ? inColumns : inRows, nc = flip ? inRows : inColumns;
    // bigM is 2 plus the sum of all absolute real costs, more than any sum of real costs, so a
    // missing cell is used only where no real alternative exists.
    double bigM = 2.0;
    for (const auto &r : m)
        for (double v : r)
            if (!zt::IsMissing(v)) bigM += std::fabs(v);
    // Indices from 1, in core orientation; a missing cell costs bigM.
    auto c = [&](int32_t i, int32_t j) {
        const double v = flip ? m[static_cast<size_t>(j - 1)][static_cast<size_t>(i - 1)]
                              : m[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)];
        return zt::IsMissing(v) ? bigM : v;
    };
    // All arrays are indexed from 1; index 0 is never a row or column, so 0 in rowOf or colOf
    // means none.
    const auto rs = static_cast<size_t>(nr) + 1, cs = static_cast<size_t>(nc) + 1;
    // rowOf[j] is the row holding column j and colOf[i] the column of row i; list is the column
    // order the scans walk and reorder by swaps.
    std::vector<int32_t> rowOf(cs, 0), colOf(rs, 0), freeRows(rs), list(cs), pred(cs);
    // v holds column prices, all 0 at the start; d holds the distances of one shortest-path
    // search.
    std::vector<double> v(cs, 0.0), d(cs);
    for (int32_t i = 1; i <= nr; ++i) freeRows[static_cast<size_t>(i)] = i;
    for (int32_t j = 1; j <= nc; ++j) list[static_cast<size_t>(j)] = j;
    int32_t freeCount = nr;
    // Two passes of row reduction: each pass scans the rows left free by the previous one and
    // collects the rows it frees into the front of freeRows.
    for (int pass = 1; pass <= 2; ++pass) {
        const int32_t length = freeCount;
        freeCount = 0;
        // freeRows is rewritten in place: a write at ++freeCount never passes k, so it lands on a
        // position already read.
        for (int32_t k = 1; k <= length;) {
            const int32_t i = freeRows[static_cast<size_t>(k)];
            // u1 and j1 track the smallest reduced cost c(i, j) - v[j], u2 and j2 the second; t
            // stays u2 - tolerance, the bound a later column has to beat.
            double u1 = c(i, 1) - v[1], u2 = DBL_MAX, t = DBL_MAX - tolerance;
            int32_t j1 = 1, j2 = 1;
            for (int32_t j = 2; j <= nc; ++j) {
                const double h = c(i, j) - v[static_cast<size_t>(j)];
                // A column within the tolerance of the current second best changes nothing, so
                // among near-ties the earlier column keeps its place.
                if (!(h < t)) continue;
                if (h < u1) {
                    u2 = u1;
                    j2 = j1;
                    u1 = h;
                    j1 = j;
                } else {
                    u2 = h;
                    j2 = j;
                }
                t = u2 - tolerance;
            }
            int32_t i0 = rowOf[static_cast<size_t>(j1)];
            bool rewrite = false;
            // When the best beats the second by more than the tolerance, j1's price drops by u2 -
            // u1, which raises row i's reduced cost on j1 to exactly u2, and the former holder of
            // j1 takes row i's position in freeRows.
            if (u1 < t && u2 < DBL_MAX) {
                v[static_cast<size_t>(j1)] -= u2 - u1;
                if (i0 != 0) {
                    colOf[static_cast<size_t>(i0)] = 0;
                    freeRows[static_cast<size_t>(k)] = i0;
                    rewrite = true;
                }
            } else if (i0 != 0) {
                j1 = j2;
                i0 = rowOf[static_cast<size_t>(j2)];
                if (i0 != 0) {
                    colOf[static_cast<size_t>(i0)] = 0;
                    freeRows[static_cast<size_t>(++freeCount)] = i0;
                }
            }
            // Row i takes j1 in every case, overwriting the holder recorded in rowOf.
            colOf[static_cast<size_t>(i)] = j1;
            rowOf[static_cast<size_t>(j1)] = i;
            // After a rewrite the same position, which now holds the displaced row, is scanned
            // next.
            if (!rewrite) ++k;
        }
    }
    // at(q) is the column in place q of the list; places are from 1.
    auto at = [&](int32_t q) { return list[static_cast<size_t>(q)]; };
    auto swapPlaces = [&](int32_t a, int32_t b) {
        std::swap(list[static_cast<size_t>(a)], list[static_cast<size_t>(b)]);
    };
    // Every row still free after the reduction passes is assigned by a shortest-path search from
    // it over reduced costs.
    for (int32_t position = 1; position <= freeCount; ++position) {
        const int32_t f = freeRows[static_cast<size_t>(position)];
        // Distances start as row f's reduced costs, with f as every column's predecessor.
        for (int32_t j = 1; j <= nc; ++j) {
            d[static_cast<size_t>(j)] = c(f, j) - v[static_cast<size_t>(j)];
            pred[static_cast<size_t>(j)] = f;
        }
        // Places 1..last are columns already scanned, low..up-1 the columns at the current minimum
        // still waiting, and up..nc the rest; end is the free column found, 0 until then.
        int32_t low = 1, up = 1, last = 0, end = 0;
        double min = 0.0;
        while (end == 0) {
            // When the waiting set is empty, the next minimum among places up..nc is found and the
            // columns within tolerance of it are swapped into places low..up-1.
            if (up == low) {
                last = low - 1;
                min = d[static_cast<size_t>(at(up++))];
                for (int32_t k = up; k <= nc; ++k) {
                    const double h = d[static_cast<size_t>(at(k))];
                    if (h > min) continue;
                    // A value more than the tolerance below min restarts the set at low; a value
                    // within the tolerance joins it without changing min.
                    if (h < min - tolerance) {
                        up = low;
                        min = h;
                    }
                    swapPlaces(k, up++);
                }
                // The first free column in list order ends the search, which is why the list order
                // decides the optimum reached.
                for (int32_t k = low; k < up && end == 0; ++k)
                    if (rowOf[static_cast<size_t>(at(k))] == 0) end = at(k);
            } else {
                // Otherwise the next waiting column j1 is scanned through its holder i; h is i's
                // reduced cost on j1 less min, so dn below is the distance to j through i.
                const int32_t j1 = at(low++);
                const int32_t i = rowOf[static_cast<size_t>(j1)];
                const double h = c(i, j1) - v[static_cast<size_t>(j1)] - min;
                for (int32_t k = up; k <= nc && end == 0; ++k) {
                    const int32_t j = at(k);
                    const double dn = c(i, j) - v[static_cast<size_t>(j)] - h;
                    // Only improvements by more than the tolerance relabel a column.
                    if (!(dn < d[static_cast<size_t>(j)] - tolerance)) continue;
                    d[static_cast<size_t>(j)] = dn;
                    pred[static_cast<size_t>(j)] = i;
                    // A column whose new distance equals min within 1e-8 joins the waiting set, or
                    // ends the search if it is free.
                    if (!(std::fabs(dn - min) <= 1e-8)) continue;
                    if (rowOf[static_cast<size_t>(j)] == 0) end = j;
                    else swapPlaces(k, up++);
                }
            }
        }
        // Each column scanned before the last minimum was found has its price shifted by d - min.
        for (int32_t k = 1; k <= last; ++k)
            v[static_cast<size_t>(at(k))] += d[static_cast<size_t>(at(k))] - min;
        // Walks back from the free column end along pred: each column on the path goes to its
        // predecessor row, and the swap hands that row's old column on as the next step, until row
        // f is reached.
        for (int32_t j = end, i = 0; i != f;) {
            i = pred[static_cast<size_t>(j)];
            rowOf[static_cast<size_t>(j)] = i;
            std::swap(j, colOf[static_cast<size_t>(i)]);
        }
    }
    // Indexed by core column from 1, in core orientation, 0 where no row holds the column.
    return rowOf;
}

// ---- fixture ----------------------------------------------------------------------

int32_t interruptCalls = 0;
// Counts every call in interruptCalls and always answers stop.
int32_t alwaysStop(void *) {
    ++interruptCalls;
    return 1;
}

// Fixture for the assignment kind; inst, journal, buildGraph, countMessages, graphEnv and the
// lists specs and graphs come from KindFixture.
class AssignTest : public kindtest::KindFixture {
protected:
    AssignTest() : KindFixture(ZT_KIND_ASSIGNMENT) {}

    void SetUp() override {
        // The counter is reset before the base set-up, so every test starts at zero calls.
        interruptCalls = 0;
        KindFixture::SetUp();
    }

    // The return codes of the scalar getters are ignored, so a field whose result cannot be read
    // keeps its default; the column array is prefilled with -7 so entries the getter leaves
    // unwritten would stand out.
    Outcome read(uint32_t call) {
        Outcome o;
        o.call = call;
        slots().getIntResult(inst, ZT_RES_STATUS, &o.status);
        slots().getIntResult(inst, ZT_RES_SOLUTION, &o.ready);
        slots().getDoubleResult(inst, ZT_RES_OBJECTIVE, &o.objective);
        slots().getDoubleResult(inst, ZT_RES_OBJECTIVE_RAW, &o.final);
        slots().getResultCount(inst, ZT_RES_LINKS, &o.pairs);
        uint64_t rows = 0;
        if (slots().getResultCount(inst, kColumnPerRow, &rows) == 0 && rows > 0) {
            o.columnPerRow.assign(rows, -7);
            EXPECT_EQ(slots().getIntArray(inst, kColumnPerRow, rows, o.columnPerRow.data()), 0u);
        }
        return o;
    }

    // Rows are passed as pointers into the caller's vectors; the column count comes from the first
    // row, 0 for an empty matrix.
    Outcome solveMatrix(const Matrix &c) {
        std::vector<const double *> rows;
        for (const auto &r : c) rows.push_back(r.data());
        const auto nr = static_cast<int32_t>(c.size());
        const auto nc = nr > 0 ? static_cast<int32_t>(c[0].size()) : 0;
        return read(slots().solveAssignmentMatrix(inst, nr, nc, rows.data()));
    }

    // A directed graph listing links at their tails: rows 0..rows-1 carry the
    // links, columns follow (node rows + j), isolated nodes after them.
    Graph *bipartite(int32_t rows, int32_t columns, const std::vector<Pair> &pairs,
                     bool bounds = false, bool parallel = false, int32_t isolated = 0) {
        // Directed, listing links at their tails, with a weight per link; bounds adds the lower
        // and upper attributes and parallel allows repeated pairs.
        graphbuild::Shape shape;
        shape.direction = ZT_DIRECTED_AT_TAIL;
        shape.linkWeight = true;
        shape.linkBounds = bounds;
        shape.parallel = parallel;
        shape.weighted = true;
        std::vector<graphbuild::Link> links;
        // Column j becomes node rows + j; the isolated nodes come after the columns and get no
        // links.
        for (const Pair &p : pairs) links.push_back({p.row, rows + p.column, p.cost, 0.0});
        return buildGraph(shape, rows + columns + isolated, links);
    }
    // Writes the two bound attributes straight into the link's record; used here only on graphs
    // built with bounds.
    void setBounds(Graph *g, GraphLink *link, double lower, double upper) {
        *static_cast<double *>(AttrLayout_Value(g->linkLayout, link->record, ZT_LATTR_LOWER)) =
            lower;
        *static_cast<double *>(AttrLayout_Value(g->linkLayout, link->record, ZT_LATTR_UPPER)) =
            upper;
    }
    // Asks for exactly count handles; a capacity other than the pair count is refused.
    std::vector<GraphLink *> handles(uint64_t count) {
        std::vector<GraphLink *> out(count);
        EXPECT_EQ(slots().getLinkHandles(inst, ZT_RES_LINKS, count, out.data()), 0u);
        return out;
    }
    // The trace lines written at severity 0.
    std::vector<std::u16string> traceLines() const {
        // Trace output shows up as id 0 at severity 0, unlike the catalogue messages.
        std::vector<std::u16string> out;
        for (const auto &e : journal->entries())
            if (e.id == 0 && e.severity == 0) out.push_back(e.text);
        return out;
    }
};

// The module's answer in the oracle's terms.
Optimum optimumOf(const Outcome &o, int32_t rows, int32_t columns) {
    // For example, rows 2, columns 3 and one pair taken give min(2, 3) - 1 = 1 core row on big-M.
    Optimum r;
    r.bigMRows = std::min(rows, columns) - static_cast<int32_t>(o.pairs);
    r.cost = o.objective;
    return r;
}

// Column per row must be an injection into the columns.
void expectInjective(const Outcome &o, int32_t columns) {
    // Negative entries mean no column and are skipped; each column may be used once.
    std::vector<int> used(static_cast<size_t>(columns), 0);
    for (int32_t c : o.columnPerRow) {
        if (c < 0) continue;
        // A failed ASSERT returns from this helper only, not from the calling test.
        ASSERT_LT(c, columns);
        EXPECT_EQ(used[static_cast<size_t>(c)]++, 0) << "column " << c << " assigned twice";
    }
}

// ---- options ------------------------------------------------------------------------

TEST_F(AssignTest, OptionsDefaultsResetAndRefusals) {
    // Checks the defaults, the refusal of bad values, cloning and reset, in that order.
    uint32_t iv = 0;
    double dv = 0.0;
    EXPECT_EQ(slots().getIntOption(inst, ZT_OPT_LOG_LEVEL, &iv), 0u);
    EXPECT_EQ(iv, 1u);
    EXPECT_EQ(slots().getDoubleOption(inst, kTolerance, &dv), 0u);
    EXPECT_EQ(dv, 1e-6);

    setInt(ZT_OPT_LOG_LEVEL, 4);
    setInt(ZT_OPT_TRACE_LEVEL, 3);
    EXPECT_EQ(slots().setDoubleOption(inst, ZT_OPT_OBJ_CONSTANT, 2.5), 0u);
    EXPECT_EQ(slots().setDoubleOption(inst, kTolerance, 1e-3), 0u);
    // A tolerance that is not positive would let the reduction loop for ever.
    EXPECT_EQ(slots().setDoubleOption(inst, kTolerance, 0.0), ZT_E_INVALID);
    EXPECT_EQ(slots().setDoubleOption(inst, kTolerance, -1.0), ZT_E_INVALID);
    // Refused values leave the tolerance set before, 1e-3, in place.
    EXPECT_EQ(slots().setDoubleOption(inst, kTolerance, NAN), ZT_E_INVALID);
    EXPECT_EQ(slots().getDoubleOption(inst, kTolerance, &dv), 0u);
    EXPECT_EQ(dv, 1e-3);
    // Id 106 is refused as an int option and the time limit as a double option for this kind.
    EXPECT_EQ(slots().setIntOption(inst, 106, 1), ZT_E_INVALID);
    EXPECT_EQ(slots().setDoubleOption(inst, ZT_OPT_TIME_LIMIT, 1.0), ZT_E_INVALID);

    uint32_t st = 1;
    // The clone reads back trace level 3, so options are carried over; it is destroyed here since
    // the fixture does not track it.
    Instance *clone = slots().instanceClone(ext, inst, &st);
    ASSERT_EQ(st, 0u);
    EXPECT_EQ(slots().getIntOption(clone, ZT_OPT_TRACE_LEVEL, &iv), 0u);
    EXPECT_EQ(iv, 3u);
    EXPECT_EQ(slots().instanceDestroy(clone), 0u);

    // Reset brings back log level 1, trace level 0, constant 0 and tolerance 1e-6.
    EXPECT_EQ(slots().resetOptions(inst), 0u);
    EXPECT_EQ(slots().getIntOption(inst, ZT_OPT_LOG_LEVEL, &iv), 0u);
    EXPECT_EQ(iv, 1u);
    EXPECT_EQ(slots().getIntOption(inst, ZT_OPT_TRACE_LEVEL, &iv), 0u);
    EXPECT_EQ(iv, 0u);
    EXPECT_EQ(slots().getDoubleOption(inst, ZT_OPT_OBJ_CONSTANT, &dv), 0u);
    EXPECT_EQ(dv, 0.0);
    EXPECT_EQ(slots().getDoubleOption(inst, kTolerance, &dv), 0u);
    EXPECT_EQ(dv, 1e-6);
}

// ---- matrix solves ------------------------------------------------------------------

TEST_F(AssignTest, SquareMatrixUniqueOptimum) {
    // The constant is added to both the objective and the final value.
    EXPECT_EQ(slots().setDoubleOption(inst, ZT_OPT_OBJ_CONSTANT, 10.0), 0u);
    // Of the six orders the other five cost 6, 6, 7, 9 and 11, so the optimum of 5 is unique.
    const Matrix c = {{4, 1, 3}, {2, 0, 5}, {3, 2, 2}};
    const Outcome o = solveMatrix(c);
    EXPECT_EQ(o.call, 0u);
    // Status 3 is a complete optimum with every core row on a real pair; status 1 is seen below
    // when a row stays on big-M.
    EXPECT_EQ(o.status, 3);
    EXPECT_EQ(o.ready, 1);
    EXPECT_DOUBLE_EQ(o.objective, 15.0);  // 1 + 2 + 2, plus the constant
    EXPECT_DOUBLE_EQ(o.final, 15.0);
    EXPECT_EQ(o.columnPerRow, (std::vector<int32_t>{1, 0, 2}));
    EXPECT_EQ(o.pairs, 3u);
    EXPECT_EQ(countMessages(0x82fff2edu), 1);
    // A matrix solve has no link handles, whatever the capacity.
    GraphLink *buffer[3] = {};
    EXPECT_EQ(slots().getLinkHandles(inst, ZT_RES_LINKS, 3, buffer), ZT_E_INVALID);
}

// Column 1 is missing in both rows, so one row must stay on big-M; row 0 takes column 0 at 1
// rather than row 1 at 2.
TEST_F(AssignTest, MissingColumnLeavesOneRowOnBigM) {
    const Matrix c = {{1, kMissing}, {2, kMissing}};
    const Outcome o = solveMatrix(c);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.ready, 0);
    EXPECT_EQ(o.final, -kLimit);
    EXPECT_DOUBLE_EQ(o.objective, 1.0);
    EXPECT_EQ(o.pairs, 1u);
    ASSERT_EQ(o.columnPerRow.size(), 2u);
    EXPECT_EQ(o.columnPerRow, (std::vector<int32_t>{0, -1}));
    ASSERT_EQ(countMessages(0x82fff2ecu), 1);
    for (const auto &e : journal->entries())
        if (e.id == 0x82fff2ecu) {
            // The first integer argument is 1 here, with one row on big-M.
            EXPECT_EQ(e.args.at(0).integer, 1);
        }
}

TEST_F(AssignTest, RectangularAndTransposedMatrices) {
    // Wide 2x3: rows 0 and 1 take columns 1 and 0, at 1 each.
    const Outcome wide = solveMatrix({{5, 1, 4}, {1, 6, 2}});
    EXPECT_EQ(wide.status, 3);
    EXPECT_EQ(wide.columnPerRow, (std::vector<int32_t>{1, 0}));
    EXPECT_DOUBLE_EQ(wide.objective, 2.0);

    // Tall 3x2, solved transposed: rows 0 and 1 take columns 1 and 0 at 1 each, and the surplus
    // row 2 gets none without counting as big-M.
    const Outcome tall = solveMatrix({{5, 1}, {1, 6}, {4, 2}});
    EXPECT_EQ(tall.status, 3);
    ASSERT_EQ(tall.columnPerRow.size(), 3u);
    EXPECT_EQ(std::count(tall.columnPerRow.begin(), tall.columnPerRow.end(), -1), 1);
    EXPECT_EQ(tall.columnPerRow, (std::vector<int32_t>{1, 0, -1}));
    EXPECT_EQ(tall.pairs, 2u);

    // Transposed with missing entries: the column of two missing cells is
    // the one left on big-M, reported as a column.
    const Outcome gap = solveMatrix({{1, kMissing}, {2, kMissing}, {3, kMissing}});
    EXPECT_EQ(gap.status, 1);
    EXPECT_EQ(gap.columnPerRow, (std::vector<int32_t>{0, -1, -1}));
    EXPECT_EQ(countMessages(0x82fff2ebu), 1);
}

TEST_F(AssignTest, RefusedMatrixValues) {
    struct Case {
        const char *name;
        double bad;
    } cases[] = {{"missing I", missingOf(u'I')},
                 {"missing M", missingOf(u'M')},
                 {"NaN", std::nan("")},
                 {"infinity", INFINITY},
                 {"above the limit", -2e154}};
    // Each case puts the bad value at (1,1): the whole solve is refused with status -2, objective
    // kLimit, no pairs and every row at -1.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        journal->clear();
        const Outcome o = solveMatrix({{1, 2}, {3, k.bad}});
        EXPECT_EQ(o.call, 0u);
        EXPECT_EQ(o.status, -2);
        EXPECT_EQ(o.objective, kLimit);
        EXPECT_EQ(o.pairs, 0u);
        EXPECT_EQ(o.columnPerRow, (std::vector<int32_t>{-1, -1}));
        EXPECT_EQ(countMessages(0x82fff0fdu), 1);
    }
    // Any other missing value only marks an absent pair.
    const Outcome o = solveMatrix({{1, 2}, {3, missingOf(u'Z')}});
    EXPECT_EQ(o.status, 3);
    EXPECT_EQ(o.columnPerRow, (std::vector<int32_t>{1, 0}));
}

TEST_F(AssignTest, MatrixShapeAndPointersAreChecked) {
    const double row[2] = {1, 2};
    const double *rows[2] = {row, nullptr};
    // Each call is refused before any result is made: no rows, negative columns, no row array, and
    // a null row pointer.
    EXPECT_EQ(slots().solveAssignmentMatrix(inst, 0, 2, rows), ZT_E_INVALID);
    EXPECT_EQ(slots().solveAssignmentMatrix(inst, 2, -1, rows), ZT_E_INVALID);
    EXPECT_EQ(slots().solveAssignmentMatrix(inst, 1, 2, nullptr), ZT_E_INVALID);
    EXPECT_EQ(slots().solveAssignmentMatrix(inst, 2, 2, rows), ZT_E_INVALID);
    int32_t status = 0;
    EXPECT_EQ(slots().getIntResult(inst, ZT_RES_STATUS, &status), 0u);
    EXPECT_EQ(status, -1);  // no result was made
}

TEST_F(AssignTest, CallerMatrixUnchanged) {
    Matrix c = {{1, kMissing, 3}, {kMissing, 2, 2}, {4, 4, kMissing}, {1, 1, 1}};
    const Matrix before = c;
    solveMatrix(c);
    // Compared as bit patterns, so every cell, missing markers included, has to come back exactly
    // as it was.
    for (size_t i = 0; i < c.size(); ++i)
        for (size_t j = 0; j < c[i].size(); ++j)
            EXPECT_EQ(std::bit_cast<uint64_t>(c[i][j]), std::bit_cast<uint64_t>(before[i][j]));
}

TEST_F(AssignTest, SmallMatricesMatchBruteForce) {
    setInt(ZT_OPT_LOG_LEVEL, 0);
    std::mt19937 rng(7);
    // 300 trials of up to 6x6; brute force then tries at most 6! = 720 orders.
    for (int trial = 0; trial < 300; ++trial) {
        const int32_t rows = 1 + static_cast<int32_t>(rng() % 6);
        const int32_t columns = 1 + static_cast<int32_t>(rng() % 6);
        // The share of missing cells is 0, 0.3 or 0.6; real costs are integers from -5 to 14.
        const double missingShare = static_cast<double>(rng() % 3) * 0.3;
        Matrix c(static_cast<size_t>(rows), std::vector<double>(static_cast<size_t>(columns)));
        std::uniform_real_distribution<double> u(0.0, 1.0);
        for (auto &r : c)
            for (double &x : r)
                x = u(rng) < missingShare ? kMissing : static_cast<double>(rng() % 20) - 5.0;
        SCOPED_TRACE(testing::Message() << "trial " << trial << " " << rows << "x" << columns);
        const Outcome o = solveMatrix(c);
        const Optimum want = bruteForce(rows, columns, pairsOf(c));
        const Optimum got = optimumOf(o, rows, columns);
        EXPECT_EQ(got.bigMRows, want.bigMRows);
        EXPECT_NEAR(got.cost, want.cost, 1e-6);
        // Status 3 exactly when brute force puts no core row on big-M.
        EXPECT_EQ(o.status, want.bigMRows == 0 ? 3 : 1);
        expectInjective(o, columns);
        // With the constant at 0, the costs of the reported cells have to add up to the objective.
        double sum = 0.0;
        for (int32_t i = 0; i < rows; ++i)
            if (o.columnPerRow[static_cast<size_t>(i)] >= 0)
                sum += c[static_cast<size_t>(i)]
                        [static_cast<size_t>(o.columnPerRow[static_cast<size_t>(i)])];
        EXPECT_NEAR(sum, o.objective, 1e-9);
    }
}

// Costs far larger than their differences (whole multiples of 1e12 plus
// 0 to 2): the reduction can hand a column back and forth between rows,
// lowering its price by 1 each time, which without a bound takes some 1e12
// rewrites.  Matrix and graph solves alike end, each under a time guard, at
// the brute-force optimum, exact in doubles for these integers.
TEST_F(AssignTest, CostsFarFromTheirDifferencesEndAtTheOptimum) {
    setInt(ZT_OPT_LOG_LEVEL, 0);
    // Runs the solve on another thread and waits 60 s; on a timeout the program exits at once,
    // since the future returned by std::async would block in its destructor until the stuck solve
    // ends.
    auto within = [](auto &&solve) {
        auto done = std::async(std::launch::async, solve);
        if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "the solve did not end within 60 s";
            std::fprintf(stderr, "a solve did not end within its guard: the test program stops\n");
            std::fflush(nullptr);
            std::_Exit(1);
        }
        return done.get();
    };
    const Matrix seen = {
        {4000000000001, 2000000000000, 4000000000001, 4000000000002, 2000000000002},
        {4000000000002, 1000000000000, 2000000000002, 3000000000002, 4000000000002},
        {1000000000002, 1000000000000, 3000000000001, 4000000000000, 3000000000002},
        {3000000000000, 1, 1000000000000, 2000000000002, 1},
        {2000000000002, 1000000000002, 2000000000002, 4000000000001, 4000000000002}};
    std::mt19937 rng(23);
    // The seen matrix comes first, then 30 random ones of 3 to 7 rows and columns.
    std::vector<Matrix> cases{seen};
    for (int trial = 0; trial < 30; ++trial) {
        const int32_t rows = 3 + static_cast<int32_t>(rng() % 5);
        const int32_t columns = 3 + static_cast<int32_t>(rng() % 5);
        Matrix c(static_cast<size_t>(rows), std::vector<double>(static_cast<size_t>(columns)));
        for (auto &r : c)
            for (double &x : r)
                x = static_cast<double>(rng() % 5) * 1e12 + static_cast<double>(rng() % 3);
        cases.push_back(c);
    }
    for (size_t k = 0; k < cases.size(); ++k) {
        const Matrix &c = cases[k];
        const auto rows = static_cast<int32_t>(c.size());
        const auto columns = static_cast<int32_t>(c[0].size());
        SCOPED_TRACE(testing::Message() << "case " << k << " " << rows << "x" << columns);
        const Optimum want = bruteForce(rows, columns, pairsOf(c));
        const Outcome m = within([&] { return solveMatrix(c); });
        EXPECT_EQ(m.status, 3);
        EXPECT_EQ(m.objective, want.cost);
        expectInjective(m, columns);
        // No cell is missing, so the graph holds every pair of the matrix.
        Graph *g = bipartite(rows, columns, pairsOf(c));
        const Outcome o = within([&] { return read(slots().solve(inst, g)); });
        EXPECT_EQ(o.status, 3);
        EXPECT_EQ(o.objective, want.cost);
        expectInjective(o, columns);
    }
}

TEST_F(AssignTest, SquareMatricesMatchIgraph) {
    setInt(ZT_OPT_LOG_LEVEL, 0);
    std::mt19937 rng(11);
    for (int trial = 0; trial < 20; ++trial) {
        // Full square matrices of 10 to 69 rows.
        const int32_t n = 10 + static_cast<int32_t>(rng() % 60);
        Matrix c(static_cast<size_t>(n), std::vector<double>(static_cast<size_t>(n)));
        const int spread = trial % 2 == 0 ? 5 : 1000;  // many ties, then few
        for (auto &r : c)
            for (double &x : r) x = static_cast<double>(rng() % static_cast<size_t>(spread));
        const Outcome o = solveMatrix(c);
        EXPECT_EQ(o.status, 3);
        EXPECT_NEAR(o.objective, igraphOptimum(c), 1e-6) << "trial " << trial;
    }
}

TEST_F(AssignTest, MatricesWithGapsMatchLemon) {
    setInt(ZT_OPT_LOG_LEVEL, 0);
    std::mt19937 rng(13);
    for (int trial = 0; trial < 30; ++trial) {
        // Rows and columns from 5 to 84, 20 to 94 percent missing cells, and costs in quarters
        // from -10 to 39.75.
        const int32_t rows = 5 + static_cast<int32_t>(rng() % 80);
        const int32_t columns = 5 + static_cast<int32_t>(rng() % 80);
        const uint32_t gapPercent = 20 + static_cast<uint32_t>(rng() % 75);
        Matrix c(static_cast<size_t>(rows), std::vector<double>(static_cast<size_t>(columns)));
        for (auto &r : c)
            for (double &x : r)
                x = rng() % 100 < gapPercent ? kMissing
                                             : static_cast<double>(rng() % 200) / 4.0 - 10.0;
        SCOPED_TRACE(testing::Message() << "trial " << trial << " " << rows << "x" << columns);
        const Outcome o = solveMatrix(c);
        const Optimum want = lemonOptimum(rows, columns, pairsOf(c));
        const Optimum got = optimumOf(o, rows, columns);
        EXPECT_EQ(got.bigMRows, want.bigMRows);
        EXPECT_NEAR(got.cost, want.cost, 1e-6);
        expectInjective(o, columns);
    }
}

// Structured costs make the shortest-path search scan most of the matrix
// for almost every row, through column lists reordered by many ties.
TEST_F(AssignTest, StructuredCostsMatchLemon) {
    // Costs are given from 1; the cases mix square, wide and tall shapes, heavy ties and a missing
    // diagonal.
    setInt(ZT_OPT_LOG_LEVEL, 0);
    struct Shape {
        const char *name;
        int32_t rows, columns;
        double (*cost)(int32_t i, int32_t j);  // from 1
    };
    const Shape shapes[] = {
        {"i * j", 150, 150, [](int32_t i, int32_t j) { return double(i) * double(j); }},
        {"i * j wide", 70, 133, [](int32_t i, int32_t j) { return double(i) * double(j); }},
        {"i * j tall", 133, 70, [](int32_t i, int32_t j) { return double(i) * double(j); }},
        {"i * j mod 7", 121, 121, [](int32_t i, int32_t j) { return double((i * j) % 7); }},
        {"i + j", 97, 97, [](int32_t i, int32_t j) { return double(i + j); }},
        {"|i - j|", 101, 140, [](int32_t i, int32_t j) { return double(std::abs(i - j)); }},
        {"constant", 65, 65, [](int32_t, int32_t) { return 3.0; }},
        {"i * j, diagonal missing", 90, 90,
         [](int32_t i, int32_t j) { return i == j ? kMissing : double(i) * double(j); }},
    };
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(shape.name);
        Matrix c(static_cast<size_t>(shape.rows),
                 std::vector<double>(static_cast<size_t>(shape.columns)));
        for (int32_t i = 0; i < shape.rows; ++i)
            for (int32_t j = 0; j < shape.columns; ++j)
                c[static_cast<size_t>(i)][static_cast<size_t>(j)] = shape.cost(i + 1, j + 1);
        const Outcome o = solveMatrix(c);
        const Optimum want = lemonOptimum(shape.rows, shape.columns, pairsOf(c));
        const Optimum got = optimumOf(o, shape.rows, shape.columns);
        EXPECT_EQ(got.bigMRows, want.bigMRows);
        EXPECT_NEAR(got.cost, want.cost, 1e-6);
        EXPECT_EQ(o.status, 3);
        expectInjective(o, shape.columns);
        double sum = 0.0;
        for (int32_t i = 0; i < shape.rows; ++i)
            if (o.columnPerRow[static_cast<size_t>(i)] >= 0)
                sum += c[static_cast<size_t>(i)]
                        [static_cast<size_t>(o.columnPerRow[static_cast<size_t>(i)])];
        // Exact comparison: all costs are integers.
        EXPECT_EQ(sum, o.objective);
    }
    // The reversed order is the one optimum of i * j.
    double reversed = 0.0;
    // Row i from 1 takes column 151 - i, which is column 149 - i from 0 as checked below; the sum
    // is of those products.
    for (int32_t i = 1; i <= 150; ++i) reversed += double(i) * double(151 - i);
    Matrix c(150, std::vector<double>(150));
    for (int32_t i = 0; i < 150; ++i)
        for (int32_t j = 0; j < 150; ++j)
            c[static_cast<size_t>(i)][static_cast<size_t>(j)] = double(i + 1) * double(j + 1);
    const Outcome o = solveMatrix(c);
    EXPECT_EQ(o.objective, reversed);
    for (int32_t i = 0; i < 150; ++i) EXPECT_EQ(o.columnPerRow[static_cast<size_t>(i)], 149 - i);
}

// Which optimum a full matrix solve reaches is fixed by ties and the order
// of the column list: it is the assignment of the method walked step by
// step, for structured costs full of ties, transposed shapes and
// tolerances.  (Matrices with missing entries are solved on their real
// pairs, as graphs are, and checked against LEMON and brute force above.)
TEST_F(AssignTest, MatrixSolvesReachTheAssignmentOfTheSteps) {
    // Each case sets its tolerance, solves, and compares every row with the assignment stepByStep
    // reaches.
    setInt(ZT_OPT_LOG_LEVEL, 0);
    // One generator serves every random case, drawing cells in row-major order after the cases
    // before it.
    std::mt19937 rng(41);
    struct Case {
        const char *name;
        int32_t rows, columns;
        double tolerance;
        double (*cost)(int32_t i, int32_t j, std::mt19937 &rng);  // from 1
    };
    const Case cases[] = {
        {"i * j", 120, 120, 1e-6,
         [](int32_t i, int32_t j, std::mt19937 &) { return double(i * j); }},
        {"i * j tall", 97, 61, 1e-6,
         [](int32_t i, int32_t j, std::mt19937 &) { return double(i * j); }},
        {"(i * j) mod 5", 90, 130, 1e-6,
         [](int32_t i, int32_t j, std::mt19937 &) { return double((i * j) % 5); }},
        {"i + j", 75, 75, 1e-6, [](int32_t i, int32_t j, std::mt19937 &) { return double(i + j); }},
        {"uniform 0..3, tolerance 1.5", 80, 100, 1.5,
         [](int32_t, int32_t, std::mt19937 &r) { return double(r() % 4); }},
        {"uniform 0..9 halves", 111, 111, 1e-6,
         [](int32_t, int32_t, std::mt19937 &r) { return double(r() % 10) / 2.0; }},
        {"negative i * j", 64, 64, 1e-6,
         [](int32_t i, int32_t j, std::mt19937 &) { return -double(i * j % 17); }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_EQ(slots().setDoubleOption(inst, kTolerance, k.tolerance), 0u);
        Matrix c(static_cast<size_t>(k.rows), std::vector<double>(static_cast<size_t>(k.columns)));
        for (int32_t i = 0; i < k.rows; ++i)
            for (int32_t j = 0; j < k.columns; ++j)
                c[static_cast<size_t>(i)][static_cast<size_t>(j)] = k.cost(i + 1, j + 1, rng);
        const Outcome o = solveMatrix(c);
        const std::vector<int32_t> rowOf = stepByStep(c, k.tolerance);
        const bool flip = k.columns < k.rows;
        ASSERT_EQ(o.columnPerRow.size(), static_cast<size_t>(k.rows));
        for (int32_t r = 0; r < k.rows; ++r) {
            // the input column the steps give input row r, -1 for none
            int32_t want = -1;
            // Transposed, input row r is core column r + 1, so rowOf there is its core row, the
            // input column plus 1.
            if (flip) {
                want = rowOf[static_cast<size_t>(r) + 1] - 1;
            } else {
                // Not transposed, input row r is core row r + 1; the loop finds the column holding
                // it.
                for (size_t j = 1; j < rowOf.size(); ++j)
                    if (rowOf[j] == r + 1) want = static_cast<int32_t>(j) - 1;
            }
            // A pair reached through a missing cell is reported as no column.
            if (want >= 0 && zt::IsMissing(c[static_cast<size_t>(r)][static_cast<size_t>(want)]))
                want = -1;
            EXPECT_EQ(o.columnPerRow[static_cast<size_t>(r)], want) << "input row " << r;
        }
    }
}

// ---- costs at the ends of the range ---------------------------------------------------

// A row without real pairs would be a column of the graph of the pairs:
// give it one, so that the matrix and the graph pose the same problem.
void keepRowsInTheGraph(Matrix &c, double cost) {
    // Only rows whose every entry is missing change, and only in their first entry.
    for (auto &r : c)
        if (std::all_of(r.begin(), r.end(), [](double x) { return zt::IsMissing(x); })) r[0] = cost;
}

// A real pair is never taken for an absent one, however large the costs:
// big-M is not a number added to them.  Each case has a known optimum.
TEST_F(AssignTest, HugeCostsKeepTheirRealPairs) {
    // 2^66 + 1 rounds to 2^66 in doubles, so the expected objectives of those cases equal 2^66.
    const double p66 = std::ldexp(1.0, 66);
    struct Case {
        const char *name;
        Matrix costs;  // the matrix solve, and a graph of its real pairs
        double objective;
        std::vector<int32_t> columnPerRow;
    } cases[] = {
        {"one link of 1e20", {{1e20}}, 1e20, {0}},
        {"1e20 and 1 on a diagonal", {{1e20, kMissing}, {kMissing, 1}}, 1e20 + 1, {0, 1}},
        {"2^66 and 1 on a diagonal", {{p66, kMissing}, {kMissing, 1}}, p66 + 1, {0, 1}},
        {"[missing, 2^66]", {{kMissing, p66}}, p66, {1}},
        {"[2^66, missing]", {{p66, kMissing}}, p66, {0}},
        {"[missing, 2^53]", {{kMissing, std::ldexp(1.0, 53)}}, std::ldexp(1.0, 53), {1}},
        {"[missing, 2^54]", {{kMissing, std::ldexp(1.0, 54)}}, std::ldexp(1.0, 54), {1}},
        {"near the limit", {{kMissing, 1e154}, {1.3e154, kMissing}}, 1e154 + 1.3e154, {1, 0}},
    };
    // Each case is solved as a matrix and as the graph of its real pairs; both must keep every
    // core row on a real pair.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const auto rows = static_cast<int32_t>(k.costs.size());
        const auto columns = static_cast<int32_t>(k.costs[0].size());
        const Outcome m = solveMatrix(k.costs);
        EXPECT_EQ(m.status, 3);
        EXPECT_EQ(m.objective, k.objective);
        EXPECT_EQ(m.columnPerRow, k.columnPerRow);
        Graph *g = bipartite(rows, columns, pairsOf(k.costs));
        const Outcome o = read(slots().solve(inst, g));
        EXPECT_EQ(o.status, 3);
        EXPECT_EQ(o.objective, k.objective);
        EXPECT_EQ(o.final, k.objective);
        // Every core row is on a real pair, so the pair count is the smaller side.
        EXPECT_EQ(o.pairs, static_cast<uint64_t>(std::min(rows, columns)));
    }
    // The graph of the first case as it was seen: the row is node 1.
    graphbuild::Shape shape;
    shape.direction = ZT_DIRECTED_AT_TAIL;
    shape.linkWeight = true;
    shape.weighted = true;
    // The row is node 1 because only it has a link; node 0 without links is column 0.
    const Outcome o = read(slots().solve(inst, buildGraph(shape, 2, {{1, 0, 1e20, 0.0}})));
    EXPECT_EQ(o.status, 3);
    EXPECT_EQ(o.objective, 1e20);
    EXPECT_EQ(o.columnPerRow, (std::vector<int32_t>{0}));
}

// Small problems with gaps whose costs dwarf one another: one cost of 2^66
// among costs of 1 to 9, and costs of k 2^480, against brute force.  Sums
// of the first kind round in the last places of 2^66, so costs are compared
// to that rounding; those of the second are exact.
TEST_F(AssignTest, DominatingCostsMatchBruteForce) {
    setInt(ZT_OPT_LOG_LEVEL, 0);
    std::mt19937 rng(66);
    for (int trial = 0; trial < 200; ++trial) {
        // Even trials use costs 1 to 9 with one cell of 2^66; odd trials use k times 2^480.
        const bool huge = trial % 2 == 0;
        const int32_t rows = 1 + static_cast<int32_t>(rng() % 4);
        const int32_t columns = 1 + static_cast<int32_t>(rng() % 4);
        Matrix c(static_cast<size_t>(rows), std::vector<double>(static_cast<size_t>(columns)));
        for (auto &r : c)
            for (double &x : r) {
                const double k = static_cast<double>(1 + rng() % 9);
                x = rng() % 3 == 0 ? kMissing : huge ? k : std::ldexp(k, 480);
            }
        // The 2^66 cell may land on a missing one and make it real.
        if (huge)
            c[rng() % static_cast<size_t>(rows)][rng() % static_cast<size_t>(columns)] =
                std::ldexp(1.0, 66);
        keepRowsInTheGraph(c, huge ? 5.0 : std::ldexp(5.0, 480));
        SCOPED_TRACE(testing::Message() << "trial " << trial << " " << rows << "x" << columns);
        const Optimum want = bruteForce(rows, columns, pairsOf(c));
        // The slack is 2^16, four units in the last place of 2^66, whose spacing is 2^14.
        const double slack = huge ? std::ldexp(1.0, 66 - 50) : 0.0;
        const Outcome m = solveMatrix(c);
        Graph *g = bipartite(rows, columns, pairsOf(c));
        const Outcome o = read(slots().solve(inst, g));
        for (const Outcome *x : {&m, &o}) {
            const Optimum got = optimumOf(*x, rows, columns);
            EXPECT_EQ(got.bigMRows, want.bigMRows);
            EXPECT_NEAR(got.cost, want.cost, slack);
            EXPECT_EQ(x->status, want.bigMRows == 0 ? 3 : 1);
        }
    }
}

// Costs far below the tolerance's default amount are still told apart: the
// amounts shrink with the spread of the costs.  Costs near 1 that differ by
// 1e-7 (a spread below 1 as well) stay right.
TEST_F(AssignTest, SmallCostsReachTheOptimum) {
    // Graphs are built directly: nodes with links listed at them are the rows, in index order, and
    // the nodes without are the columns, also in index order.
    graphbuild::Shape shape;
    shape.direction = ZT_DIRECTED_AT_TAIL;
    shape.linkWeight = true;
    shape.weighted = true;
    shape.parallel = true;
    struct Case {
        const char *name;
        int32_t nodes;
        std::vector<graphbuild::Link> links;
        double objective;
        std::vector<int32_t> columnPerRow;  // input columns are the nodes without links
    } cases[] = {
        {"1e-7 to 9e-7",
         6,
         {{0, 3, 1e-7},
          {0, 4, 2e-7},
          {0, 5, 9e-7},
          {1, 3, 2e-7},
          {1, 4, 9e-7},
          {1, 5, 9e-7},
          {2, 3, 9e-7},
          {2, 4, 1e-7},
          {2, 5, 9e-7}},
         1e-7 + 9e-7 + 1e-7,
         {0, 2, 1}},
        {"near 1e-298",
         10,
         {{7, 5, 2.86699e-298},
          {7, 6, 6.68963e-298},
          {7, 3, 5.73397e-298},
          {2, 5, 2.86699e-298},
          {2, 8, 8.60096e-298},
          {7, 9, 8.60096e-298},
          {7, 0, 4.77831e-298},
          {7, 3, 8.60096e-298},
          {2, 4, 2.86699e-298}},
         2.86699e-298 + 2.86699e-298,
         {3, 4}},
        {"1 + k 1e-7",
         4,
         {{0, 2, 1.0000001}, {0, 3, 1.0000003}, {1, 2, 1.0000005}, {1, 3, 1.0000001}},
         1.0000001 + 1.0000001,
         {0, 1}},
    };
    // In the first case the optimum 1.1e-6 beats the next best, 1.2e-6, by less than the default
    // tolerance of 1e-6. In the second, rows are nodes 2 and 7 and columns 3 and 4 are nodes 4 and
    // 5: node 2 takes node 4 so node 7 can take node 5.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const Outcome o = read(slots().solve(inst, buildGraph(shape, k.nodes, k.links)));
        EXPECT_EQ(o.status, 3);
        EXPECT_DOUBLE_EQ(o.objective, k.objective);
        EXPECT_EQ(o.columnPerRow, k.columnPerRow);
    }
}

// Random costs of a few units of 1e-7 and of 1e-298, on matrices full and
// with gaps, against brute force on the costs' own scale.
TEST_F(AssignTest, TinyCostsMatchBruteForce) {
    setInt(ZT_OPT_LOG_LEVEL, 0);
    std::mt19937 rng(298);
    for (int trial = 0; trial < 200; ++trial) {
        // Even trials use units of 1e-7, odd ones 1e-298; trials with trial % 4 of 2 or 3 also get
        // gaps.
        const double unit = trial % 2 == 0 ? 1e-7 : 1e-298;
        const int32_t rows = 1 + static_cast<int32_t>(rng() % 5);
        const int32_t columns = 1 + static_cast<int32_t>(rng() % 5);
        const bool gaps = trial % 4 >= 2;
        Matrix c(static_cast<size_t>(rows), std::vector<double>(static_cast<size_t>(columns)));
        for (auto &r : c)
            for (double &x : r)
                x = gaps && rng() % 4 == 0 ? kMissing : static_cast<double>(1 + rng() % 9) * unit;
        keepRowsInTheGraph(c, 5.0 * unit);
        SCOPED_TRACE(testing::Message() << "trial " << trial << " " << rows << "x" << columns);
        const Optimum want = bruteForce(rows, columns, pairsOf(c));
        const Outcome m = solveMatrix(c);
        Graph *g = bipartite(rows, columns, pairsOf(c));
        const Outcome o = read(slots().solve(inst, g));
        for (const Outcome *x : {&m, &o}) {
            const Optimum got = optimumOf(*x, rows, columns);
            EXPECT_EQ(got.bigMRows, want.bigMRows);
            // Dividing by the unit makes the 1e-6 bound relative to the costs' own scale.
            EXPECT_NEAR(got.cost / unit, want.cost / unit, 1e-6);
        }
    }
}

// ---- graph solves -------------------------------------------------------------------

TEST_F(AssignTest, GraphDirectionAndShapeRefusals) {
    // Graphs that are undirected or list links at both ends are refused with status -4 and a
    // message naming the kind.
    for (int32_t direction : {ZT_UNDIRECTED, ZT_DIRECTED_AT_BOTH}) {
        uint32_t st = 1;
        GraphSpec *spec = GraphSpec_Create(&graphEnv, &st);
        specs.push_back(spec);
        spec->direction = direction;
        Graph *g = Graph_Create(spec, 2, &st);
        graphs.push_back(g);
        Graph_AddLink(g, 0, 1, &st);
        journal->clear();
        const Outcome o = read(slots().solve(inst, g));
        EXPECT_EQ(o.call, 0u);
        EXPECT_EQ(o.status, -4);
        ASSERT_EQ(countMessages(0x82fff0d6u), 1);
        for (const auto &e : journal->entries())
            if (e.id == 0x82fff0d6u) {
                EXPECT_EQ(e.args.at(0).text, u"linear assignment");
            }
    }
    // A column node with a link of its own.
    Graph *g = bipartite(1, 2, {{0, 0, 1.0}});
    uint32_t st = 1;
    Graph_AddLink(g, 1, 2, &st);
    journal->clear();
    const Outcome o = read(slots().solve(inst, g));
    EXPECT_EQ(o.call, 0u);
    EXPECT_EQ(o.status, -20);
    EXPECT_EQ(countMessages(0x82fff2f4u), 1);
    // A null graph is refused outright.
    EXPECT_EQ(slots().solve(inst, nullptr), ZT_E_INVALID);
}

TEST_F(AssignTest, CompleteBipartiteThreeByTwoIsTransposed) {
    // Three rows and two columns are solved transposed: row 0 on column 1 and row 2 on column 0 at
    // 1 each; row 1 gets none.
    Graph *g = bipartite(3, 2, {{0, 0, 4}, {0, 1, 1}, {1, 0, 2}, {1, 1, 3}, {2, 0, 1}, {2, 1, 5}});
    const Outcome o = read(slots().solve(inst, g));
    EXPECT_EQ(o.status, 3);
    EXPECT_DOUBLE_EQ(o.objective, 2.0);
    EXPECT_EQ(o.columnPerRow, (std::vector<int32_t>{1, -1, 0}));
    ASSERT_EQ(o.pairs, 2u);
    // Handles in input row order; the capacity must equal the pair count.
    const std::vector<GraphLink *> h = handles(2);
    // Row 0's link runs to node 4 (3 rows plus column 1), row 2's to node 3 (column 0).
    EXPECT_EQ(h[0]->tail->index, 0);
    EXPECT_EQ(h[0]->head->index, 4);
    EXPECT_EQ(h[1]->tail->index, 2);
    EXPECT_EQ(h[1]->head->index, 3);
    GraphLink *buffer[3] = {};
    EXPECT_EQ(slots().getLinkHandles(inst, ZT_RES_LINKS, 3, buffer), ZT_E_INVALID);
    EXPECT_EQ(slots().getLinkHandles(inst, ZT_RES_LINKS, 1, buffer), ZT_E_INVALID);
    // Id 1103 has no handles, and an int array of capacity 2 is refused for three rows.
    EXPECT_EQ(slots().getLinkHandles(inst, 1103, 2, buffer), ZT_E_INVALID);
    int32_t small[2];
    EXPECT_EQ(slots().getIntArray(inst, kColumnPerRow, 2, small), ZT_E_INVALID);
}

TEST_F(AssignTest, IsolatedNodesCountAsColumns) {
    // Two rows, one column: solved transposed, every core row on a real pair.
    Graph *plain = bipartite(2, 1, {{0, 0, 1}, {1, 0, 2}});
    // Column count 1 is below the row count 2, so this is solved transposed.
    Outcome o = read(slots().solve(inst, plain));
    EXPECT_EQ(o.status, 3);
    EXPECT_EQ(o.columnPerRow, (std::vector<int32_t>{0, -1}));
    // With two isolated nodes there are three columns: now both rows need
    // one, and only one can have a real pair.
    Graph *padded = bipartite(2, 1, {{0, 0, 1}, {1, 0, 2}}, false, false, 2);
    // Three columns outnumber the two rows, so both rows are core rows; column 0 goes to row 0 at
    // 1 and row 1 stays on big-M.
    o = read(slots().solve(inst, padded));
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.pairs, 1u);
    EXPECT_DOUBLE_EQ(o.objective, 1.0);
    EXPECT_EQ(o.columnPerRow, (std::vector<int32_t>{0, -1}));
}

TEST_F(AssignTest, GraphWeightChecks) {
    Graph *g = bipartite(2, 2, {{0, 0, 1}, {1, 1, 2}});
    // A missing weight on row 1's link refuses the whole solve with status -9 and no columns.
    ASSERT_EQ(GraphLink_SetWeight(g->links[1], g, kMissing), 0u);
    Outcome o = read(slots().solve(inst, g));
    EXPECT_EQ(o.status, -9);
    EXPECT_EQ(countMessages(0x82fff102u), 1);
    EXPECT_EQ(o.columnPerRow, (std::vector<int32_t>{-1, -1}));
    // A weight above the limit, NaN or negative infinity is refused with status -8.
    for (double bad : std::vector<double>{3e154, std::nan(""), -INFINITY}) {
        ASSERT_EQ(GraphLink_SetWeight(g->links[1], g, bad), 0u);
        journal->clear();
        o = read(slots().solve(inst, g));
        EXPECT_EQ(o.status, -8);
        EXPECT_EQ(countMessages(0x82fff0fau), 1);
    }
    // Without a weight attribute every link costs 1.
    uint32_t st = 1;
    GraphSpec *spec = GraphSpec_Create(&graphEnv, &st);
    specs.push_back(spec);
    spec->direction = ZT_DIRECTED_AT_TAIL;
    Graph *plain = Graph_Create(spec, 4, &st);
    graphs.push_back(plain);
    // Rows are nodes 0 and 1, columns nodes 2 and 3; two links at 1 each give 2.
    Graph_AddLink(plain, 0, 2, &st);
    Graph_AddLink(plain, 1, 3, &st);
    o = read(slots().solve(inst, plain));
    EXPECT_EQ(o.status, 3);
    EXPECT_DOUBLE_EQ(o.objective, 2.0);
}

TEST_F(AssignTest, CheapestParallelLinkGivesCostAndHandle) {
    Graph *g = bipartite(2, 2, {{0, 0, 5}, {0, 0, 1}, {0, 0, 3}, {0, 1, 4}, {1, 0, 2}, {1, 1, 3}},
                         false, true);
    // Links are stored in the order added, so links[1] is the pair (0,0) at cost 1, the cheapest
    // of the three parallel ones.
    GraphLink *cheap = g->links[1];
    const Outcome o = read(slots().solve(inst, g));
    EXPECT_EQ(o.status, 3);
    EXPECT_DOUBLE_EQ(o.objective, 4.0);  // (0,0) at 1 and (1,1) at 3 beat 4 + 2
    EXPECT_EQ(o.columnPerRow, (std::vector<int32_t>{0, 1}));
    const std::vector<GraphLink *> h = handles(2);
    // The handle of row 0 is that cheapest parallel link.
    EXPECT_EQ(h[0], cheap);
}

TEST_F(AssignTest, BoundsForbidAndFixLinks) {
    // Row 0 prefers column 0, but its link there has upper bound 0.
    Graph *g = bipartite(2, 3, {{0, 0, 1}, {0, 1, 5}, {1, 0, 4}, {1, 2, 7}}, true);
    // Every link gets bounds [0, 1]; link 0, row 0 to column 0, then gets upper bound 0. Row 0
    // takes column 1 at 5 and row 1 column 0 at 4.
    for (int64_t k = 0; k < g->linkCount; ++k) setBounds(g, g->links[k], 0.0, 1.0);
    setBounds(g, g->links[0], 0.0, 0.0);
    Outcome o = read(slots().solve(inst, g));
    EXPECT_EQ(o.status, 3);
    EXPECT_EQ(o.columnPerRow, (std::vector<int32_t>{1, 0}));
    // At trace level 0 no trace line is written.
    EXPECT_TRUE(traceLines().empty());

    // Fixing (1,2) to 1 forbids row 1's other link: row 0 takes column 0.
    setBounds(g, g->links[0], 0.0, 1.0);
    // Link 3, row 1 to column 2 at 7, gets lower bound 1; row 1's other link is forbidden, so row
    // 0 takes column 0 at 1, for 1 + 7 = 8.
    setBounds(g, g->links[3], 1.0, 1.0);
    setInt(ZT_OPT_TRACE_LEVEL, 2);
    journal->clear();
    o = read(slots().solve(inst, g));
    EXPECT_EQ(o.status, 3);
    EXPECT_EQ(o.columnPerRow, (std::vector<int32_t>{0, 2}));
    EXPECT_DOUBLE_EQ(o.objective, 8.0);
    const auto lines = traceLines();
    ASSERT_EQ(lines.size(), 2u);
    // Trace lines name links by node indices from 0: node 1 to node 4 is row 1 to column 2, node 1
    // to node 2 row 1 to column 0.
    EXPECT_EQ(lines[0].substr(0, 14), u"Fix (1,4) to 1");
    EXPECT_EQ(lines[1].substr(0, 18), u" -- Fix (1,2) to 0");

    // Forbidding every link of a row leaves it on big-M.
    setBounds(g, g->links[2], 0.0, 1e-7);
    setBounds(g, g->links[3], 0.0, 0.0);
    o = read(slots().solve(inst, g));
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.columnPerRow, (std::vector<int32_t>{0, -1}));
    // The caller's weights are as they were.
    const double want[] = {1, 5, 4, 7};
    // Setting bounds and solving leave the link weights as built.
    for (int64_t k = 0; k < g->linkCount; ++k) EXPECT_EQ(GraphLink_Weight(g->links[k], g), want[k]);
}

// Random sparse graphs, square, wide and tall, with parallel links and
// bounds, against LEMON on the pairs that the rules leave.
TEST_F(AssignTest, SparseGraphsMatchLemon) {
    setInt(ZT_OPT_LOG_LEVEL, 0);
    std::mt19937 rng(17);
    for (int trial = 0; trial < 40; ++trial) {
        // Rows and columns from 2 to 61, 1 to 4 links per row to random columns, parallel ones
        // possible, costs from -10 to 39.
        const int32_t rows = 2 + static_cast<int32_t>(rng() % 60);
        const int32_t columns = 2 + static_cast<int32_t>(rng() % 60);
        const int32_t perRow = 1 + static_cast<int32_t>(rng() % 4);
        // Every third trial uses bounds.
        const bool bounds = trial % 3 == 0;
        std::vector<Pair> pairs;
        for (int32_t i = 0; i < rows; ++i)
            for (int32_t k = 0; k < perRow; ++k)
                pairs.push_back({i, static_cast<int32_t>(rng() % static_cast<size_t>(columns)),
                                 static_cast<double>(rng() % 50) - 10.0});
        Graph *g = bipartite(rows, columns, pairs, bounds, true);
        // The module's rows are the nodes with links; the others are columns.
        std::vector<int32_t> rowNumber(static_cast<size_t>(rows), -1);
        int32_t liveRows = 0;
        for (int32_t i = 0; i < rows; ++i)
            if (g->nodes[i]->degree > 0) rowNumber[static_cast<size_t>(i)] = liveRows++;
        // Row nodes without links are counted as extra columns.
        const int32_t liveColumns = columns + (rows - liveRows);
        const bool transposed = liveColumns < liveRows;
        std::vector<int8_t> upperOff(pairs.size(), 0), fixed(pairs.size(), 0);
        // Fixing acts on the core row: the row node, or when transposed the
        // column node.
        auto coreRowOf = [&](const Pair &p) { return transposed ? p.column : p.row; };
        std::vector<int32_t> fixedPer(static_cast<size_t>(std::max(rows, columns)), 0);
        if (bounds) {
            for (size_t k = 0; k < pairs.size(); ++k) {
                // One link in ten is fixed with lower bound 1, one in ten forbidden with upper
                // bound 0, the rest left free.
                const uint32_t pick = static_cast<uint32_t>(rng() % 10);
                const double lower = pick == 0 ? 1.0 : 0.0;
                const double upper = pick == 1 ? 0.0 : 1.0;
                setBounds(g, g->links[k], lower, upper);
                // The oracle reads an upper bound up to 1e-6 as forbidding and a lower bound from
                // 0.999999 as fixing.
                upperOff[k] = upper <= 1e-6;
                fixed[k] = !upperOff[k] && lower >= 0.999999;
                fixedPer[static_cast<size_t>(coreRowOf(pairs[k]))] += fixed[k];
            }
        }
        std::vector<Pair> allowed;
        std::vector<int8_t> isAllowed(pairs.size(), 0);
        for (size_t k = 0; k < pairs.size(); ++k) {
            const int32_t f = fixedPer[static_cast<size_t>(coreRowOf(pairs[k]))];
            // The oracle's rule: forbidden links drop out; a core row with two or more fixed links
            // loses all its links; a core row with one fixed link keeps only that one.
            if (upperOff[k] || f > 1 || (f == 1 && !fixed[k])) continue;
            isAllowed[k] = 1;
            allowed.push_back(
                {rowNumber[static_cast<size_t>(pairs[k].row)], pairs[k].column, pairs[k].cost});
        }
        SCOPED_TRACE(testing::Message() << "trial " << trial << " " << liveRows << "x"
                                        << liveColumns << " bounds " << bounds);
        const Outcome o = read(slots().solve(inst, g));
        // LEMON solves only the pairs the bounds leave, in live row numbers.
        const Optimum want = lemonOptimum(liveRows, liveColumns, allowed);
        const Optimum got = optimumOf(o, liveRows, liveColumns);
        EXPECT_EQ(got.bigMRows, want.bigMRows);
        EXPECT_NEAR(got.cost, want.cost, 1e-6);
        expectInjective(o, liveColumns);
        // Input columns are the nodes without links, in index order.
        std::vector<int32_t> columnNode;
        for (int32_t v = 0; v < rows + columns; ++v)
            if (g->nodes[v]->degree == 0) columnNode.push_back(v);
        // Every handle is an allowed link of its row to the reported column,
        // the cheapest of the parallel ones.
        const std::vector<GraphLink *> h = handles(o.pairs);
        // Handles come in input row order, one for each row that got a column.
        size_t next = 0;
        for (int32_t i = 0; i < rows; ++i) {
            if (rowNumber[static_cast<size_t>(i)] < 0 ||
                o.columnPerRow[static_cast<size_t>(rowNumber[static_cast<size_t>(i)])] < 0)
                continue;
            ASSERT_LT(next, h.size());
            const GraphLink *link = h[next++];
            const int32_t head = columnNode[static_cast<size_t>(
                o.columnPerRow[static_cast<size_t>(rowNumber[static_cast<size_t>(i)])])];
            EXPECT_EQ(link->tail->index, i);
            EXPECT_EQ(link->head->index, head);
            // The handle's weight has to be the cheapest allowed parallel link from that row to
            // that column node.
            double cheapest = INFINITY;
            for (size_t k = 0; k < pairs.size(); ++k)
                if (isAllowed[k] && pairs[k].row == i && rows + pairs[k].column == head)
                    cheapest = std::min(cheapest, pairs[k].cost);
            EXPECT_EQ(GraphLink_Weight(link, g), cheapest);
        }
        EXPECT_EQ(next, h.size());
    }
}

// ---- interrupts, progress and memory ------------------------------------------------

TEST_F(AssignTest, InterruptCheckCadence) {
    // The check always answers stop; whether it is called at all depends on the log level and the
    // work.
    slots().setInterruptCheck(inst, nullptr, alwaysStop);
    Matrix c(6, std::vector<double>(6));
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            c[static_cast<size_t>(i)][static_cast<size_t>(j)] = (i * 7 + j * 3) % 5;
    // Fewer than 1000 rows at log level 1: never asked.
    Outcome o = solveMatrix(c);
    EXPECT_EQ(o.status, 3);
    EXPECT_EQ(interruptCalls, 0);
    // At log level 5 a progress line precedes the first row, and the check with it.
    setInt(ZT_OPT_LOG_LEVEL, 5);
    journal->clear();
    o = solveMatrix(c);
    // Status 7 is the interrupted solve: objective kLimit, no pairs, every row -1.
    EXPECT_EQ(o.status, 7);
    EXPECT_EQ(interruptCalls, 1);
    EXPECT_EQ(o.objective, kLimit);
    EXPECT_EQ(o.ready, 0);
    EXPECT_EQ(o.pairs, 0u);
    EXPECT_EQ(o.columnPerRow, std::vector<int32_t>(6, -1));
    EXPECT_EQ(countMessages(0x82fff0dau), 1);
    EXPECT_EQ(countMessages(0x82fff2f2u), 1);
    EXPECT_EQ(countMessages(0x82fff2f3u), 1);
}

TEST_F(AssignTest, InterruptReachesLongPassesAtLowLogLevels) {
    // At log level 0 with 1200 rows the check is still called once, during the passes, and stops
    // the solve.
    setInt(ZT_OPT_LOG_LEVEL, 0);
    slots().setInterruptCheck(inst, nullptr, alwaysStop);
    const int32_t n = 1200;
    Matrix c(n, std::vector<double>(n));
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j)
            c[static_cast<size_t>(i)][static_cast<size_t>(j)] =
                static_cast<double>((i * 31 + j * 17) % 97);
    const Outcome o = solveMatrix(c);
    EXPECT_EQ(o.status, 7);
    EXPECT_EQ(interruptCalls, 1);
}

// A matrix whose last entry refuses it: a check that answers stop at its
// first call ends the reading before that entry is met.
TEST_F(AssignTest, InterruptEndsTheReadingOfTheMatrix) {
    // A 1500x1500 matrix of ones with NaN in its last cell: solved plainly, the bad value refuses
    // it.
    const int32_t n = 1500;
    Matrix c(n, std::vector<double>(n, 1.0));
    c.back().back() = std::nan("");
    Outcome o = solveMatrix(c);
    EXPECT_EQ(o.status, ZT_ASSIGNMENT_STATUS_BAD_VALUE);
    slots().setInterruptCheck(inst, nullptr, alwaysStop);
    journal->clear();
    o = solveMatrix(c);
    // With the stopping check the reading ends before the last cell, so no refusal message is
    // written.
    EXPECT_EQ(o.call, 0u);
    EXPECT_EQ(o.status, 7);
    EXPECT_EQ(interruptCalls, 1);
    EXPECT_EQ(o.ready, 0);
    EXPECT_EQ(o.pairs, 0u);
    EXPECT_EQ(countMessages(0x82fff0dau), 1);
    EXPECT_EQ(countMessages(0x82fff0fdu), 0);
}

// Fewer rows than one step of the row count, and long augmenting paths
// (every row prefers the same few columns): the check is read by the work
// of the paths, and a stop there leaves no assignment.
TEST_F(AssignTest, InterruptReachesLongAugmentingPaths) {
    const int32_t n = 900;
    Matrix c(n, std::vector<double>(n));
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j)
            c[static_cast<size_t>(i)][static_cast<size_t>(j)] = static_cast<double>(i * j % 7 + j);
    struct Count {
        int32_t calls = 0;
        int32_t stopAt = 0;  // 0: never
    } count;
    // Answers stop on call number stopAt; with stopAt 0 it never does, since the count starts at
    // 1.
    auto counting = [](void *arg) {
        auto *at = static_cast<Count *>(arg);
        return ++at->calls == at->stopAt ? 1 : 0;
    };
    slots().setInterruptCheck(inst, &count, counting);
    Outcome o = solveMatrix(c);
    ASSERT_EQ(o.status, 3);
    // The reading of the matrix reads the check once; the paths do after it.
    ASSERT_GE(count.calls, 2);
    // The second solve stops at the last call the first solve made, which falls in the path work.
    count.stopAt = count.calls;
    count.calls = 0;
    o = solveMatrix(c);
    EXPECT_EQ(o.status, 7);
    EXPECT_EQ(o.ready, 0);
    EXPECT_EQ(o.pairs, 0u);
    EXPECT_EQ(o.columnPerRow, std::vector<int32_t>(static_cast<size_t>(n), -1));
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// A matrix of 2^20 rows of 2^31 - 1 entries, every row the same one (its
// pages never written, so the host holds next to nothing): the work arrays
// it needs are larger than the process may map, and their refusal comes at
// once, before any entry is read (a reading of them all would take days).
TEST_F(AssignTest, ArraysTooLargeAreRefusedBeforeTheReading) {
    // 2^20 row pointers all share one read-only mapping of 2^31 - 1 doubles, about 16 GiB,
    // reserved with MAP_NORESERVE.
    const int32_t rows = 1 << 20;
    const int32_t columns = INT32_MAX;
    const size_t rowBytes = static_cast<size_t>(columns) * sizeof(double);
    void *row =
        mmap(nullptr, rowBytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(row, MAP_FAILED);
    std::vector<const double *> pointers(static_cast<size_t>(rows),
                                         static_cast<const double *>(row));
    // Room for a few GiB more than the process maps now, no more.
    uint64_t mapped = 0;
    // The first field of /proc/self/statm is the program's total size in pages, taken here as 4096
    // bytes each.
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        unsigned long pages = 0;
        if (std::fscanf(f, "%lu", &pages) == 1) mapped = pages * 4096ull;
        std::fclose(f);
    }
    ASSERT_GT(mapped, 0u);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &before), 0);
    rlimit tight = before;
    // The address-space limit leaves 4 GiB above the current mapping; one double per column alone
    // would need 16 GiB.
    tight.rlim_cur = mapped + (uint64_t{4} << 30);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    // The always-stop check must never be called, so the refusal is shown to come before the
    // reading.
    slots().setInterruptCheck(inst, nullptr, alwaysStop);
    const uint32_t call = slots().solveAssignmentMatrix(inst, rows, columns, pointers.data());
    // The limit is restored and the mapping freed before any ASSERT below can return early.
    setrlimit(RLIMIT_AS, &before);
    munmap(row, rowBytes);
    EXPECT_EQ(call, ZT_E_NOMEM);
    int32_t status = 0;
    ASSERT_EQ(slots().getIntResult(inst, ZT_RES_STATUS, &status), 0u);
    EXPECT_EQ(static_cast<uint32_t>(status), ZT_E_NOMEM);
    EXPECT_EQ(interruptCalls, 0);
}
#endif

TEST_F(AssignTest, ProgressMessagesAtLogLevelTwo) {
    // Log level 2 with a line width of 20, on a random 30x40 matrix of costs 0 to 8.
    setInt(ZT_OPT_LOG_LEVEL, 2);
    slots().setLineWidth(inst, 20);
    Matrix c(30, std::vector<double>(40));
    std::mt19937 rng(3);
    for (auto &r : c)
        for (double &x : r) x = static_cast<double>(rng() % 9);
    const Outcome o = solveMatrix(c);
    EXPECT_EQ(o.status, 3);
    EXPECT_EQ(countMessages(0x82fff2e5u), 1);
    EXPECT_EQ(countMessages(0x82fff2e6u), 1);
    EXPECT_EQ(countMessages(0x82fff2e7u), 1);
    EXPECT_EQ(countMessages(0x82fff2e8u), 1);
    EXPECT_GE(countMessages(0x82fff2f0u), 1);
    EXPECT_GE(countMessages(0x82fff2f3u), 1);
    EXPECT_EQ(countMessages(0x82fff2efu), 1);
    EXPECT_EQ(countMessages(0x82fff002u), 2);
    for (const auto &e : journal->entries()) {
        if (e.id == 0x82fff2e8u) {
            EXPECT_EQ(e.args.at(0).integer, 1200);
        }
        if (e.id == 0x82fff2f3u) {
            EXPECT_GE(e.args.at(0).integer, 1);
            EXPECT_LE(e.args.at(1).integer, 100);
        }
    }
}

TEST_F(AssignTest, MemoryFailureDuringSetUp) {
    // A 3x3 graph with one link per row, solved alongside a gapped matrix.
    Graph *g = bipartite(3, 3, {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}});
    // A matrix with a gap, which the set-up lays out as pairs.
    const Matrix gapped = {{1, kMissing, 2}, {3, 1, kMissing}, {2, 2, 1}};
    std::vector<const double *> rows;
    for (const auto &r : gapped) rows.push_back(r.data());
    // Every failure must leave a readable result or none.
    for (const bool matrix : {false, true}) {
        SCOPED_TRACE(matrix ? "gapped matrix" : "graph");
        bool sawResult = false;
        // The second callback checks each run that failed at allocation k, the third the run that
        // ended without a failure.
        faultsweep::failEachAllocation(
            host,
            [&] {
                return matrix ? slots().solveAssignmentMatrix(inst, 3, 3, rows.data())
                              : slots().solve(inst, g);
            },
            [&](int64_t k, uint32_t call) {
                EXPECT_EQ(call, ZT_E_NOMEM) << "allocation " << k;
                int32_t status = 0;
                EXPECT_EQ(slots().getIntResult(inst, ZT_RES_STATUS, &status), 0u);
                // Status -1 means no result was made; otherwise the result must carry ZT_E_NOMEM
                // and no columns.
                if (status != -1) {
                    sawResult = true;
                    EXPECT_EQ(static_cast<uint32_t>(status), ZT_E_NOMEM);
                    const Outcome o = read(ZT_E_NOMEM);
                    for (int32_t c : o.columnPerRow) EXPECT_EQ(c, -1);
                }
            },
            [&](uint32_t call) {
                EXPECT_EQ(call, 0u);
                EXPECT_EQ(read(0).status, 3);
            });
        // At least one failure has to come late enough to leave a readable result.
        EXPECT_TRUE(sawResult);
    }
}

}  // namespace
