// The stand-in's mixed-integer solver module "ztmipsv", driven only through
// zt_milp.h as the module drives it: small models against brute force, lazy
// subtour constraints through the feasibility and cut callbacks, heuristic
// solutions, the MIP start, limits, abort, interrupt, faults and the
// journal; its pseudo-cost branching against GLPK's own (GLPK called
// directly as the oracle).
#include <glpk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <numeric>
#include <random>
#include <vector>

#include "host/zt_standin.h"
#include "zt_milp.h"

namespace {

// A model given by dense rows; loaded column-major as the module does.
struct Dense {
    // One objective coefficient per column; its size sets the column count that load and
    // bruteForce use, so every other per-column vector and every inner row must have this many
    // entries.
    std::vector<double> obj;
    // Column kinds as the tests use them: 'B' binary, 'I' general integer, 'C' continuous.
    std::vector<uint8_t> types;
    std::vector<double> lb, ub;
    // Dense, row-major coefficients: rows[i][j] is the entry of column j in row i; load drops the
    // exact zeros.
    std::vector<std::vector<double>> rows;
    // Row senses 'L', 'G' and 'E'; rowHolds treats any other letter (the tests use 'R') as a range
    // row.
    std::vector<uint8_t> senses;
    std::vector<double> rhs;
    // May stay empty: load then passes a zero range per row and bruteForce uses 0 for every row.
    std::vector<double> ranges;
    int64_t sense = ZT_MILP_MINIMIZE;
};

// Each test gets a fresh fixture: one module loaded on first use and every instance it makes, with
// all of those destroyed in TearDown and the module released after them.
class MilpTest : public ::testing::Test {
protected:
    // ASSERT_NE inside SetUp ends the test at once if no instance could be made, so every test
    // body can rely on milp being usable.
    void SetUp() override {
        milp = create();
        ASSERT_NE(milp, nullptr);
    }
    void TearDown() override {
        // Every instance recorded by create is destroyed, each expected to answer OK, before the
        // module that made them is released.
        for (ZtMilp *m : made) {
            EXPECT_EQ(m->ops->Destroy(m), ZT_MILP_OK);
        }
        if (module != nullptr) {
            EXPECT_EQ(module->Release(module), ZT_MILP_OK);
        }
    }
    // Loads the module only on the first call and reuses it afterwards; returns nullptr when the
    // module cannot be loaded or refuses the instance.
    ZtMilp *create() {
        if (module == nullptr) {
            ZtToolkit *tk = host.toolkit();
            // The 7 equals the character count of the module name passed before it.
            module = static_cast<ZtModule *>(tk->LoadModule(tk, u"ztmipsv", 7, nullptr));
            if (module == nullptr) return nullptr;
        }
        // Preset to -1 so the check below can tell whether CreateInstance wrote the status at all.
        int32_t status = -1;
        auto *m = static_cast<ZtMilp *>(
            module->CreateInstance(module, &status, "TSPMilpInst", 1, 3, 0, 0));
        // Only instances actually returned are recorded, so TearDown never calls Destroy through a
        // null pointer.
        if (m != nullptr) made.push_back(m);
        // When an instance comes back its status must be 0; on failure the status is compared with
        // itself, so any value passes and the caller sees nullptr instead.
        EXPECT_EQ(status, m != nullptr ? 0 : status);
        return m;
    }
    // Turns the dense rows into column-major arrays: for column j, index and values hold the row
    // numbers and coefficients of its nonzeros, counts[j] their number and starts[j + 1] the
    // running total. Example: rows {{1, 0}, {2, 3}} give index {0, 1, 1}, values {1, 2, 3}, counts
    // {2, 1}, starts {0, 2, 3}.
    uint32_t load(ZtMilp *m, const Dense &d) {
        const int64_t n = static_cast<int64_t>(d.obj.size()),
                      rows = static_cast<int64_t>(d.rows.size());
        std::vector<int32_t> starts(static_cast<size_t>(n + 1), 0),
            counts(static_cast<size_t>(n), 0), index;
        std::vector<double> values;
        for (int64_t j = 0; j < n; ++j) {
            for (int64_t i = 0; i < rows; ++i) {
                // Exact zeros are left out, so a column with no nonzero entry gets count 0 and
                // repeats the previous start.
                if (d.rows[static_cast<size_t>(i)][static_cast<size_t>(j)] == 0.0) continue;
                index.push_back(static_cast<int32_t>(i));
                values.push_back(d.rows[static_cast<size_t>(i)][static_cast<size_t>(j)]);
                ++counts[static_cast<size_t>(j)];
            }
            starts[static_cast<size_t>(j + 1)] = static_cast<int32_t>(index.size());
        }
        // One zero range per row, handed over only when the model gives no ranges of its own.
        std::vector<double> zeros(static_cast<size_t>(rows), 0.0);
        // The module's return code is passed back unchanged so callers can ASSERT on it; the
        // options, callbacks and attributes set on the instance afterwards apply to the model
        // loaded here.
        return m->model->LoadProblem(
            m, n, rows, static_cast<int64_t>(index.size()), d.sense, d.obj.data(), d.types.data(),
            d.lb.data(), d.ub.data(), d.senses.data(), d.rhs.data(),
            d.ranges.empty() ? zeros.data() : d.ranges.data(), starts.data(), counts.data(),
            index.data(), values.data(), nullptr, nullptr, 100, 0);
    }
    // The -12345 preset makes an unwritten attribute show up as an odd number in a failing
    // comparison, alongside the expectation on the call's own code.
    int32_t intAttr(ZtMilp *m, int32_t key) {
        int32_t v = -12345;
        EXPECT_EQ(m->ops->GetIntAttribute(m, key, &v), ZT_MILP_OK);
        return v;
    }
    double dblAttr(ZtMilp *m, int32_t key) {
        double v = -12345;
        EXPECT_EQ(m->ops->GetDoubleAttribute(m, key, &v), ZT_MILP_OK);
        return v;
    }
    // Reads n entries from offset 0 (the last argument); entries preset to -1.0 so that values not
    // written stand out.
    std::vector<double> solution(ZtMilp *m, int64_t n) {
        std::vector<double> x(static_cast<size_t>(n), -1.0);
        EXPECT_EQ(m->ops->GetDoubleArray(m, ZT_MILP_ARRAY_SOLUTION, n, x.data(), 0), ZT_MILP_OK);
        return x;
    }

    // Owns the toolkit the module is loaded from, and also provides the fault switches and the
    // journals used by later tests.
    zthost::Host host;
    ZtModule *module = nullptr;
    ZtMilp *milp = nullptr;
    // Every instance create returned, in creation order.
    std::vector<ZtMilp *> made;
};

// Each sense is tested with a 1e-9 slack; a range row accepts the span between rhs and rhs + range
// in either order, so rhs 5 with range -7 accepts activities from -2 to 5.
bool rowHolds(uint8_t sense, double a, double rhs, double range) {
    const double eps = 1e-9;
    switch (sense) {
    case 'L': return a <= rhs + eps;
    case 'G': return a >= rhs - eps;
    case 'E': return std::fabs(a - rhs) <= eps;
    default: return a >= std::min(rhs, rhs + range) - eps && a <= std::max(rhs, rhs + range) + eps;
    }
}

// Best objective over every integer point of the (small, bounded, pure
// integer) model; DBL_MAX (or -DBL_MAX) when none is feasible.
double bruteForce(const Dense &d) {
    // Walks every integer point like an odometer: x starts at the lower bounds, column 0 steps by
    // one, and a column that has reached its upper bound resets to its lower bound and carries
    // into the next. The point count is the product of (ub - lb + 1), so bounds must be finite and
    // integral; two 0..1 columns visit (0,0), (1,0), (0,1), (1,1).
    const size_t n = d.obj.size();
    std::vector<double> x(d.lb);
    const bool min = d.sense == ZT_MILP_MINIMIZE;
    // The extreme start value survives only when no point is feasible, which is how callers detect
    // infeasibility (fabs(best) == DBL_MAX).
    double best = min ? DBL_MAX : -DBL_MAX;
    while (true) {
        bool ok = true;
        // The `&& ok` in the loop condition stops at the first row a point breaks.
        for (size_t i = 0; i < d.rows.size() && ok; ++i) {
            double a = 0;
            for (size_t j = 0; j < n; ++j) a += d.rows[i][j] * x[j];
            ok = rowHolds(d.senses[i], a, d.rhs[i], d.ranges.empty() ? 0.0 : d.ranges[i]);
        }
        if (ok) {
            double v = 0;
            for (size_t j = 0; j < n; ++j) v += d.obj[j] * x[j];
            best = min ? std::min(best, v) : std::max(best, v);
        }
        size_t j = 0;
        while (j < n && x[j] >= d.ub[j]) x[j] = d.lb[j], ++j;
        // All columns were at their upper bounds, so the last point has been checked.
        if (j == n) break;
        x[j] += 1;
    }
    return best;
}

// A binary knapsack with two rows, weights 1..20 and profits 1..30; row 0 may use a third of its
// total weight and row 1 half of its own, so at least one row stops every item from fitting at
// once, since floor(total / 3) is below any total of 1 or more.
Dense randomKnapsack(std::mt19937 &rng, int n) {
    std::uniform_int_distribution<int> w(1, 20), p(1, 30);
    Dense d;
    d.sense = ZT_MILP_MAXIMIZE;
    d.rows.assign(2, std::vector<double>(static_cast<size_t>(n)));
    double cap0 = 0, cap1 = 0;
    for (int j = 0; j < n; ++j) {
        // Each item becomes one binary column with its profit as the objective coefficient.
        d.obj.push_back(p(rng));
        d.types.push_back('B');
        d.lb.push_back(0);
        d.ub.push_back(1);
        d.rows[0][static_cast<size_t>(j)] = w(rng);
        d.rows[1][static_cast<size_t>(j)] = w(rng);
        cap0 += d.rows[0][static_cast<size_t>(j)];
        cap1 += d.rows[1][static_cast<size_t>(j)];
    }
    d.senses = {'L', 'L'};
    // Flooring keeps the capacities integral, matching the integer weights.
    d.rhs = {std::floor(cap0 / 3), std::floor(cap1 / 2)};
    return d;
}

// Six different knapsacks from one generator, each solved under its own mix of settings: presolve,
// scaling, branching, backtracking and preprocessing cycle with the round, Gomory cuts only in
// round 4 and MIR cuts only in round 5.
TEST_F(MilpTest, KnapsacksMatchBruteForce) {
    std::mt19937 rng(7);
    for (int round = 0; round < 6; ++round) {
        Dense d = randomKnapsack(rng, 12);
        // Each round loads a new model into the same instance before its options are set.
        ASSERT_EQ(load(milp, d), ZT_MILP_OK);
        // the same answer whatever the search settings
        ASSERT_EQ(milp->ops->SetIntOption(milp, ZT_MILP_INT_PRESOLVE, round % 2), ZT_MILP_OK);
        ASSERT_EQ(milp->ops->SetIntOption(milp, ZT_MILP_INT_SCALING, round % 3 == 0 ? 0 : 1),
                  ZT_MILP_OK);
        ASSERT_EQ(milp->ops->SetIntOption(milp, ZT_MILP_INT_BRANCHING, round % 5), ZT_MILP_OK);
        ASSERT_EQ(milp->ops->SetIntOption(milp, ZT_MILP_INT_BACKTRACKING, round % 4), ZT_MILP_OK);
        ASSERT_EQ(milp->ops->SetIntOption(milp, ZT_MILP_INT_PREPROCESSING, round % 3), ZT_MILP_OK);
        ASSERT_EQ(milp->ops->SetIntOption(milp, ZT_MILP_INT_GOMORY_CUTS, round == 4 ? 1 : 0),
                  ZT_MILP_OK);
        ASSERT_EQ(milp->ops->SetIntOption(milp, ZT_MILP_INT_MIR_CUTS, round == 5 ? 1 : 0),
                  ZT_MILP_OK);
        ASSERT_EQ(milp->ops->SetIntOption(milp, ZT_MILP_INT_TIME_MEASURE, round % 2), ZT_MILP_OK);
        ASSERT_EQ(milp->ops->SetDoubleOption(milp, ZT_MILP_DBL_TIME_LIMIT, 100.0), ZT_MILP_OK);
        // A generous time limit of 100 keeps the search from ending on time before it proves the
        // optimum.
        ASSERT_EQ(milp->ops->Solve(milp), ZT_MILP_OK) << round;
        EXPECT_EQ(intAttr(milp, ZT_MILP_ATTR_STATUS), ZT_MILP_STATUS_OPTIMAL);
        // 2^12 = 4096 points for 12 binary columns.
        const double best = bruteForce(d);
        EXPECT_NEAR(dblAttr(milp, ZT_MILP_ATTR_OBJECTIVE), best, 1e-6) << round;
        std::vector<double> x = solution(milp, 12);
        double value = 0, used = 0;
        for (int j = 0; j < 12; ++j) {
            // Exact 0 or 1 with no tolerance: the reported solution must be rounded to integers.
            EXPECT_TRUE(x[static_cast<size_t>(j)] == 0.0 || x[static_cast<size_t>(j)] == 1.0);
            value += d.obj[static_cast<size_t>(j)] * x[static_cast<size_t>(j)];
            used += d.rows[0][static_cast<size_t>(j)] * x[static_cast<size_t>(j)];
        }
        // The objective recomputed from the returned point must match the enumeration, not only
        // the reported objective.
        EXPECT_NEAR(value, best, 1e-9);
        // Only row 0 is rechecked here; row 1 is covered by the value matching the brute-force
        // optimum.
        EXPECT_LE(used, d.rhs[0] + 1e-9);
        // maximising: the bound lies above the objective, within the tolerances
        const double bound = dblAttr(milp, ZT_MILP_ATTR_BEST_BOUND);
        // Here the bound may sit above the objective by at most a relative 1e-4 plus an absolute
        // 1e-6; with best 200 that allows 0.020001.
        EXPECT_GE(bound, best - 1e-9);
        EXPECT_LE(bound - best, 1e-4 * best + 1e-6);
        EXPECT_GE(intAttr(milp, ZT_MILP_ATTR_SOLUTION_COUNT), 1);
        // Even a search that ends at the root counts that node, hence at least one.
        EXPECT_GE(intAttr(milp, ZT_MILP_ATTR_NODE_COUNT), 1);
    }
}

// General integers with every row sense, negative bounds, a range row with
// a negative range, and the objective constant.
TEST_F(MilpTest, GeneralIntegerRowsOfEverySense) {
    // Five general-integer models: five columns, column 0 in -2..3 and the rest in 0..3 (6 * 4^4 =
    // 1536 points to enumerate), coefficients drawn from -5..5.
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> c(-5, 5);
    for (int round = 0; round < 5; ++round) {
        Dense d;
        // Even rounds minimise, odd rounds maximise.
        d.sense = round % 2 == 0 ? ZT_MILP_MINIMIZE : ZT_MILP_MAXIMIZE;
        for (int j = 0; j < 5; ++j) {
            d.obj.push_back(c(rng));
            d.types.push_back('I');
            d.lb.push_back(j == 0 ? -2 : 0);
            d.ub.push_back(3);
        }
        d.rows.assign(4, std::vector<double>(5));
        for (auto &r : d.rows)
            for (double &a : r) a = c(rng);
        d.senses = {'L', 'G', 'E', 'R'};
        d.rhs = {4, -6, 1, 5};
        // Only the 'R' row reads its range: with rhs 5 and range -7, rowHolds accepts activities
        // from -2 to 5.
        d.ranges = {0, 0, 0, -7};
        ASSERT_EQ(load(milp, d), ZT_MILP_OK);
        // The constant shifts the reported objective and bound by 100 but is not seen by
        // bruteForce, hence the best + 100 below.
        ASSERT_EQ(milp->ops->SetDoubleAttribute(milp, ZT_MILP_ATTR_OBJ_CONSTANT, 100.0),
                  ZT_MILP_OK);
        // A zero relative gap lets the search stop only when bound and objective meet, so the
        // bound is checked against the optimum as well.
        ASSERT_EQ(milp->ops->SetDoubleOption(milp, ZT_MILP_DBL_REL_GAP, 0.0), ZT_MILP_OK);
        ASSERT_EQ(milp->ops->Solve(milp), ZT_MILP_OK);
        const double best = bruteForce(d);
        // Random rows often leave no integer point; then the solver must report infeasible and
        // offer no solution.
        if (std::fabs(best) == DBL_MAX) {
            EXPECT_EQ(intAttr(milp, ZT_MILP_ATTR_STATUS), ZT_MILP_STATUS_INFEASIBLE) << round;
            EXPECT_EQ(intAttr(milp, ZT_MILP_ATTR_SOLUTION_COUNT), 0);
            double buffer[5];
            // With no solution the solution array cannot be read at all.
            EXPECT_EQ(milp->ops->GetDoubleArray(milp, ZT_MILP_ARRAY_SOLUTION, 5, buffer, 0),
                      ZT_MILP_NOT_AVAILABLE);
            continue;
        }
        EXPECT_EQ(intAttr(milp, ZT_MILP_ATTR_STATUS), ZT_MILP_STATUS_OPTIMAL) << round;
        EXPECT_NEAR(dblAttr(milp, ZT_MILP_ATTR_OBJECTIVE), best + 100.0, 1e-6) << round;
        EXPECT_NEAR(dblAttr(milp, ZT_MILP_ATTR_BEST_BOUND), best + 100.0, 1e-6) << round;
        // a slice of the solution
        double two[2];
        std::vector<double> x = solution(milp, 5);
        // Count 2 from offset 3 reads entries 3 and 4 of the five columns; count 3 from offset 3
        // would run past column 4 and is refused.
        EXPECT_EQ(milp->ops->GetDoubleArray(milp, ZT_MILP_ARRAY_SOLUTION, 2, two, 3), ZT_MILP_OK);
        EXPECT_EQ(two[0], x[3]);
        EXPECT_EQ(two[1], x[4]);
        EXPECT_EQ(milp->ops->GetDoubleArray(milp, ZT_MILP_ARRAY_SOLUTION, 3, two, 3),
                  ZT_MILP_INVALID);
    }
}

// A 4 by 4 assignment: column i * k + j sets row-item i to position j; rows 0..k-1 make each i
// take exactly one j, rows k..2k-1 make each j taken exactly once.
TEST_F(MilpTest, AssignmentMatchesPermutations) {
    const int k = 4;
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> cost(1, 50);
    Dense d;
    for (int a = 0; a < k * k; ++a) {
        d.obj.push_back(cost(rng));
        d.types.push_back('B');
        d.lb.push_back(0);
        d.ub.push_back(1);
    }
    d.rows.assign(2 * k, std::vector<double>(k * k));
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j)
            d.rows[static_cast<size_t>(i)][static_cast<size_t>(i * k + j)] =
                d.rows[static_cast<size_t>(k + j)][static_cast<size_t>(i * k + j)] = 1;
    d.senses.assign(2 * k, 'E');
    d.rhs.assign(2 * k, 1);
    ASSERT_EQ(load(milp, d), ZT_MILP_OK);
    ASSERT_EQ(milp->ops->Solve(milp), ZT_MILP_OK);
    std::vector<int> p(k);
    // Enumerates all 4! = 24 permutations to find the cheapest assignment directly.
    std::iota(p.begin(), p.end(), 0);
    double best = DBL_MAX;
    do {
        double v = 0;
        for (int i = 0; i < k; ++i)
            v += d.obj[static_cast<size_t>(i * k + p[static_cast<size_t>(i)])];
        best = std::min(best, v);
    } while (std::next_permutation(p.begin(), p.end()));
    EXPECT_EQ(intAttr(milp, ZT_MILP_ATTR_STATUS), ZT_MILP_STATUS_OPTIMAL);
    EXPECT_NEAR(dblAttr(milp, ZT_MILP_ATTR_OBJECTIVE), best, 1e-9);
    // At a proved optimum the absolute gap is zero.
    EXPECT_NEAR(dblAttr(milp, ZT_MILP_ATTR_ABS_GAP), 0.0, 1e-9);
}

// ---- a travelling salesman whose subtour constraints exist only in callbacks

struct Tsp {
    // Node count; nodes are numbered 0..n-1 and each has one degree row in loadTsp.
    int n = 0;
    std::vector<std::pair<int, int>> links;  // column j joins links[j]
    // Cost of each column, in the same order as links.
    std::vector<double> weight;
    // Set by setTspCallbacks; tspCuts adds its rows through this instance rather than through the
    // callback context.
    ZtMilp *milp = nullptr;
    // When false, tspCuts still counts calls and checks the incumbent but adds no rows.
    bool useCuts = true;
    // Counters read by the tests after a solve; tspFeasible, tspCuts and tspHeuristic each raise
    // their own on every call, and rejected counts refused points.
    int feasibilityCalls = 0, rejected = 0, cutCalls = 0, heuristicCalls = 0;
    // Set when the cut callback sees an incumbent that is not a tour.
    bool badIncumbentSeen = false;
    // Optional body for the heuristic callback; when empty, tspHeuristic only counts the call and
    // answers 0.
    std::function<int32_t(ZtMilpCallbackCtx *, int32_t *, double *, double *, int32_t *)> heuristic;
    // Optional hook run on each cut callback after the incumbent check and before any row is
    // added.
    std::function<void(ZtMilpCallbackCtx *)> onCut;

    // components of the support {j : x_j > 1e-6}
    std::vector<int> components(const double *x, int &count) const {
        // Labels each node with a component number 0..count-1 by a depth-first search from every
        // unlabelled node, following only links whose value exceeds 1e-6. Each popped node scans
        // every link. Example: the two triangles of twoTriangles at value 1 give count 2 and
        // labels {0, 0, 0, 1, 1, 1}.
        std::vector<int> comp(static_cast<size_t>(n), -1);
        count = 0;
        for (int s = 0; s < n; ++s) {
            if (comp[static_cast<size_t>(s)] >= 0) continue;
            std::vector<int> stack{s};
            comp[static_cast<size_t>(s)] = count;
            while (!stack.empty()) {
                int u = stack.back();
                stack.pop_back();
                for (size_t j = 0; j < links.size(); ++j) {
                    // LP values at or below 1e-6 count as absent, so numerical dust does not join
                    // components.
                    if (x[j] <= 1e-6) continue;
                    // v is the other end of link j when it touches u, else -1.
                    int v = links[j].first == u    ? links[j].second
                            : links[j].second == u ? links[j].first
                                                   : -1;
                    if (v >= 0 && comp[static_cast<size_t>(v)] < 0)
                        comp[static_cast<size_t>(v)] = count, stack.push_back(v);
                }
            }
            ++count;
        }
        return comp;
    }
    // A tour here means degree 2 (within 1e-6) at every node and a support that forms a single
    // component.
    bool isTour(const double *x) const {
        int c = 0;
        components(x, c);
        for (int v = 0; v < n; ++v) {
            double deg = 0;
            for (size_t j = 0; j < links.size(); ++j)
                if (links[j].first == v || links[j].second == v) deg += x[j];
            if (std::fabs(deg - 2.0) > 1e-6) return false;
        }
        return c == 1;
    }
};

// Feasibility callback: first checks through the context that the solver is working on the loaded
// model (column count equal to the link count, an objective present), answering 2 if not; then
// accepts a point only when its support is connected, leaving degrees to the equality rows.
int32_t tspFeasible(ZtMilpCallbackCtx *ctx, void *user, double, const double *x,
                    int32_t *feasible) {
    auto *t = static_cast<Tsp *>(user);
    ++t->feasibilityCalls;
    int32_t columns = 0;
    const double *c = nullptr;
    if (ctx->model->GetColumnCount(ctx, &columns) != 0 || ctx->model->GetObjective(ctx, &c) != 0)
        return 2;
    // A mismatch in column count or a missing objective means the context did not deliver this
    // model.
    if (columns != static_cast<int32_t>(t->links.size()) || c == nullptr) return 2;
    int count = 0;
    t->components(x, count);
    *feasible = count == 1 ? 1 : 0;
    // Each disconnected point offered counts as one rejection, which later tests check was seen.
    if (count != 1) ++t->rejected;
    return 0;
}

// Cut callback: records whether any incumbent is not a tour, runs onCut, and, when cuts are on and
// the LP point splits into components, adds for each component k the row "sum of links with
// exactly one end in k >= 2". For the two triangles each side yields the same nine crossing links.
int32_t tspCuts(ZtMilpCallbackCtx *ctx, void *user) {
    auto *t = static_cast<Tsp *>(user);
    ++t->cutCalls;
    const double *incumbent = nullptr;
    // A failed read ends the callback with 2; a null incumbent (none found yet) is simply not
    // checked.
    if (ctx->model->GetIncumbent(ctx, &incumbent) != 0) return 2;
    if (incumbent != nullptr && !t->isTour(incumbent)) t->badIncumbentSeen = true;
    if (t->onCut) t->onCut(ctx);
    // With cuts off, the callback returns before reading the LP point.
    if (!t->useCuts) return 0;
    const double *x = nullptr;
    if (ctx->model->GetLpSolution(ctx, &x) != 0) return 2;
    int count = 0;
    std::vector<int> comp = t->components(x, count);
    // A connected support has no subtour row to add.
    if (count < 2) return 0;
    for (int k = 0; k < count; ++k) {
        std::vector<int32_t> cols;
        for (size_t j = 0; j < t->links.size(); ++j)
            if ((comp[static_cast<size_t>(t->links[j].first)] == k) !=
                (comp[static_cast<size_t>(t->links[j].second)] == k))
                cols.push_back(static_cast<int32_t>(j));
        std::vector<double> ones(cols.size(), 1.0);
        int32_t status = 99;
        // The row goes through the instance stored in t, not the callback context, with sense 'G',
        // right-hand side 2 and all coefficients 1.
        if (t->milp->model->AddCut(t->milp, 'G', 2.0, static_cast<int64_t>(cols.size()),
                                   cols.data(), ones.data(), 0, nullptr, &status) != 0)
            return 2;
        // A cut that is added or already satisfied is fine; any other status makes the callback
        // answer 2.
        if (status != ZT_MILP_CUT_ADDED && status != ZT_MILP_CUT_NOT_VIOLATED) return 2;
    }
    return 0;
}

// Heuristic callback: counts every call and hands the arguments to t->heuristic when one is set;
// with none, it offers nothing and answers 0.
int32_t tspHeuristic(ZtMilpCallbackCtx *ctx, void *user, int32_t *found, double *value, double *x,
                     int32_t *again) {
    auto *t = static_cast<Tsp *>(user);
    ++t->heuristicCalls;
    return t->heuristic ? t->heuristic(ctx, found, value, x, again) : 0;
}

// Points in the plane, distances rounded: the degree rows alone mostly give
// subtours here.
Tsp completeGraph(int n, std::mt19937 &rng) {
    // n points uniform in a 100 by 100 square, one link per pair (u, v) with u < v in that order,
    // each weighted by its rounded Euclidean length, so all weights and tour lengths are whole
    // numbers.
    Tsp t;
    t.n = n;
    std::uniform_real_distribution<double> coordinate(0.0, 100.0);
    std::vector<std::pair<double, double>> p(static_cast<size_t>(n));
    for (auto &q : p) q = {coordinate(rng), coordinate(rng)};
    for (int u = 0; u < n; ++u)
        for (int v = u + 1; v < n; ++v) {
            t.links.push_back({u, v});
            t.weight.push_back(std::round(
                std::hypot(p[static_cast<size_t>(u)].first - p[static_cast<size_t>(v)].first,
                           p[static_cast<size_t>(u)].second - p[static_cast<size_t>(v)].second)));
        }
    return t;
}

// One binary column per link with exactly two entries, the rows of its two endpoints, both 1, so
// column j starts at 2j; each node row is 'E' with right-hand side 2, i.e. degree two. Subtours
// satisfy these rows, which is why the callbacks are needed.
uint32_t loadTsp(ZtMilp *m, const Tsp &t) {
    const int64_t cols = static_cast<int64_t>(t.links.size());
    std::vector<uint8_t> types(static_cast<size_t>(cols), 'B'),
        senses(static_cast<size_t>(t.n), 'E');
    std::vector<double> lb(static_cast<size_t>(cols), 0.0), ub(static_cast<size_t>(cols), 1.0),
        rhs(static_cast<size_t>(t.n), 2.0), zeros(static_cast<size_t>(t.n), 0.0),
        ones(static_cast<size_t>(2 * cols), 1.0);
    std::vector<int32_t> starts(static_cast<size_t>(cols + 1)),
        counts(static_cast<size_t>(cols), 2), index(static_cast<size_t>(2 * cols));
    for (int64_t j = 0; j < cols; ++j) {
        starts[static_cast<size_t>(j + 1)] = static_cast<int32_t>(2 * (j + 1));
        index[static_cast<size_t>(2 * j)] = t.links[static_cast<size_t>(j)].first;
        index[static_cast<size_t>(2 * j + 1)] = t.links[static_cast<size_t>(j)].second;
    }
    return m->model->LoadProblem(m, cols, t.n, 2 * cols, 1, t.weight.data(), types.data(),
                                 lb.data(), ub.data(), senses.data(), rhs.data(), zeros.data(),
                                 starts.data(), counts.data(), index.data(), ones.data(), nullptr,
                                 nullptr, 100, 0);
}

// Registers the three callbacks with t as their user data, so t must outlive the solve and a later
// call for another Tsp replaces them; the zero relative gap makes every solve prove the exact
// optimum.
void setTspCallbacks(ZtMilp *m, Tsp &t) {
    t.milp = m;
    ASSERT_EQ(m->model->SetFeasibilityCallback(m, tspFeasible, &t), ZT_MILP_OK);
    ASSERT_EQ(m->model->SetCutCallback(m, tspCuts, &t), ZT_MILP_OK);
    ASSERT_EQ(m->model->SetHeuristicCallback(m, tspHeuristic, &t), ZT_MILP_OK);
    ASSERT_EQ(m->ops->SetDoubleOption(m, ZT_MILP_DBL_REL_GAP, 0.0), ZT_MILP_OK);
}

// shortest tour by enumeration, and its link vector
double bestTour(const Tsp &t, std::vector<double> *vector = nullptr) {
    std::vector<int> p(static_cast<size_t>(t.n));
    std::iota(p.begin(), p.end(), 0);
    auto w = [&](int u, int v) {
        for (size_t j = 0; j < t.links.size(); ++j)
            if ((t.links[j].first == u && t.links[j].second == v) ||
                (t.links[j].first == v && t.links[j].second == u))
                return std::make_pair(t.weight[j], static_cast<int>(j));
        return std::make_pair(1e18, -1);
    };
    double best = DBL_MAX;
    std::vector<int> bestP;
    do {
        double len = 0;
        for (int i = 0; i < t.n; ++i)
            len += w(p[static_cast<size_t>(i)], p[static_cast<size_t>((i + 1) % t.n)]).first;
        // Only a strictly shorter tour replaces the best, so the first of equal tours is kept.
        if (len < best) best = len, bestP = p;
    } while (std::next_permutation(p.begin() + 1, p.end()));
    // Marks with 1 the column of each consecutive pair of the best order, including the pair from
    // the last node back to the first.
    if (vector != nullptr) {
        vector->assign(t.links.size(), 0.0);
        for (int i = 0; i < t.n; ++i)
            (*vector)[static_cast<size_t>(
                w(bestP[static_cast<size_t>(i)], bestP[static_cast<size_t>((i + 1) % t.n)])
                    .second)] = 1.0;
    }
    return best;
}

// Two far-apart triangles joined by expensive links: the two-matching optimum
// is the pair of triangles, which only the callbacks rule out.
Tsp twoTriangles() {
    // Links inside each triangle cost 1 and links between them cost 10 + u + v (link 2–3 costs
    // 15); the two triangles cost 6 in all and meet every degree row, so only the feasibility and
    // cut callbacks can rule them out.
    Tsp t;
    t.n = 6;
    for (int u = 0; u < 6; ++u)
        for (int v = u + 1; v < 6; ++v) {
            t.links.push_back({u, v});
            t.weight.push_back((u < 3) == (v < 3) ? 1.0 : 10.0 + u + v);
        }
    return t;
}

// Five salesmen, the two triangles and then complete graphs of 7, 8, 9 and 10 nodes, all solved on
// the same instance, with calls and rejections summed across rounds.
TEST_F(MilpTest, LazySubtourConstraintsGiveTheShortestTour) {
    std::mt19937 rng(5);
    int cutCalls = 0, rejected = 0;
    for (int round = 0; round < 5; ++round) {
        // completeGraph(6 + round) for rounds 1..3 gives 7, 8 and 9 nodes, and round 4 gives 10.
        Tsp t = round == 0 ? twoTriangles() : completeGraph(round < 4 ? 6 + round : 10, rng);
        ASSERT_EQ(loadTsp(milp, t), ZT_MILP_OK);
        setTspCallbacks(milp, t);
        ASSERT_EQ(milp->ops->Solve(milp), ZT_MILP_OK) << round;
        EXPECT_EQ(intAttr(milp, ZT_MILP_ATTR_STATUS), ZT_MILP_STATUS_OPTIMAL);
        // For 10 nodes this enumerates 9! = 362880 orders.
        const double best = bestTour(t);
        EXPECT_NEAR(dblAttr(milp, ZT_MILP_ATTR_OBJECTIVE), best, 1e-6) << round;
        std::vector<double> x = solution(milp, static_cast<int64_t>(t.links.size()));
        EXPECT_TRUE(t.isTour(x.data())) << round;
        // No incumbent seen by any cut callback was a set of subtours.
        EXPECT_FALSE(t.badIncumbentSeen);
        EXPECT_GT(t.feasibilityCalls, 0);
        cutCalls += t.cutCalls;
        rejected += t.rejected;
        if (round == 0) {
            EXPECT_GT(t.rejected, 0);  // the triangles were offered and refused
            EXPECT_GT(intAttr(milp, ZT_MILP_ATTR_CUT_COUNT), 0);
        }
    }
    EXPECT_GT(cutCalls, 4);
    EXPECT_GT(rejected, 1);
}

// Without any row from the cut callback the solver cuts rejected points off
// itself; with the pool kept per subtree the answer is the same.
TEST_F(MilpTest, RejectedPointsAreCutOffWithoutCallbackRows) {
    // Three variants: triangles without callback rows and without the per-subtree pool, a 7-node
    // graph the same way, and a 7-node graph with callback rows and the pool on.
    std::mt19937 rng(9);
    for (int variant = 0; variant < 3; ++variant) {
        Tsp t = variant == 0 ? twoTriangles() : completeGraph(7, rng);
        // Only variant 2 adds rows from the cut callback; the first two rely on the solver acting
        // on refused points alone.
        t.useCuts = variant == 2;
        ASSERT_EQ(loadTsp(milp, t), ZT_MILP_OK);
        setTspCallbacks(milp, t);
        ASSERT_EQ(milp->ops->SetIntOption(milp, ZT_MILP_INT_CUT_POOL, variant == 2 ? 1 : 0),
                  ZT_MILP_OK);
        ASSERT_EQ(milp->ops->Solve(milp), ZT_MILP_OK);
        EXPECT_NEAR(dblAttr(milp, ZT_MILP_ATTR_OBJECTIVE), bestTour(t), 1e-6) << variant;
        std::vector<double> x = solution(milp, static_cast<int64_t>(t.links.size()));
        EXPECT_TRUE(t.isTour(x.data()));
        EXPECT_FALSE(t.badIncumbentSeen);
        if (!t.useCuts) {
            // With the callback adding nothing, no cut may be counted.
            EXPECT_EQ(intAttr(milp, ZT_MILP_ATTR_CUT_COUNT), 0);
        }
    }
}

// Best 0/1 point of a knapsack by enumeration, leaving out one point.
std::vector<double> bestBinary(const Dense &d, const std::vector<double> *excluded = nullptr) {
    // Enumerates all 2^n masks, bit j giving x_j, skips the excluded point by exact comparison,
    // and keeps the first strictly best point satisfying every row as a '<=' row. With nonnegative
    // weights and capacities the zero point always fits, so the result is never empty; n must stay
    // below 32 for the shift.
    const int n = static_cast<int>(d.obj.size());
    double best = -DBL_MAX;
    std::vector<double> arg, x(static_cast<size_t>(n));
    for (uint32_t mask = 0; mask < (1u << n); ++mask) {
        for (int j = 0; j < n; ++j) x[static_cast<size_t>(j)] = (mask >> j) & 1u;
        if (excluded != nullptr && x == *excluded) continue;
        bool ok = true;
        for (size_t i = 0; i < d.rows.size() && ok; ++i) {
            double a = 0;
            for (int j = 0; j < n; ++j)
                a += d.rows[i][static_cast<size_t>(j)] * x[static_cast<size_t>(j)];
            ok = a <= d.rhs[i] + 1e-9;
        }
        double v = 0;
        for (int j = 0; j < n; ++j) v += d.obj[static_cast<size_t>(j)] * x[static_cast<size_t>(j)];
        if (ok && v > best) best = v, arg = x;
    }
    return arg;
}

// State shared by the knapsack feasibility and heuristic callbacks within one solve.
struct KnapsackHooks {
    std::function<int32_t(ZtMilpCallbackCtx *, int32_t *, double *, double *, int32_t *)> heuristic;
    // Compared with the first refuse->size() entries of each point offered.
    const std::vector<double> *refuse = nullptr;  // the feasibility callback rejects this point
    int heuristicCalls = 0, feasibilityCalls = 0, refusals = 0;
    bool offeredBad = false;  // a point that fails the solver's own checks reached the callback
    // The model the feasibility callback checks points against; must be set before the solve.
    const Dense *model = nullptr;
};

// Records in offeredBad any point that is not 0/1 or breaks a row by more than 1e-6 (rows read as
// '<='), and answers infeasible only for the refused point; for any other point *feasible keeps
// the value it arrived with.
int32_t knapsackFeasible(ZtMilpCallbackCtx *, void *user, double, const double *x,
                         int32_t *feasible) {
    auto *k = static_cast<KnapsackHooks *>(user);
    ++k->feasibilityCalls;
    const size_t n = k->model->obj.size();
    for (size_t i = 0; i < k->model->rows.size(); ++i) {
        double a = 0;
        for (size_t j = 0; j < n; ++j) {
            a += k->model->rows[i][j] * x[j];
            if (x[j] != 0.0 && x[j] != 1.0) k->offeredBad = true;
        }
        if (a > k->model->rhs[i] + 1e-6) k->offeredBad = true;
    }
    if (k->refuse != nullptr && std::equal(k->refuse->begin(), k->refuse->end(), x)) {
        *feasible = 0;
        ++k->refusals;
    }
    return 0;
}

// Counts the call, then runs the configured heuristic body, if any.
int32_t knapsackHeuristic(ZtMilpCallbackCtx *ctx, void *user, int32_t *found, double *value,
                          double *x, int32_t *again) {
    auto *k = static_cast<KnapsackHooks *>(user);
    ++k->heuristicCalls;
    return k->heuristic ? k->heuristic(ctx, found, value, x, again) : 0;
}

// A 14-column knapsack with its optimum found by enumerating 16384 points, solved three times with
// different heuristic behaviour.
TEST_F(MilpTest, HeuristicSolutionsAreCheckedBeforeTheyCount) {
    std::mt19937 rng(21);
    Dense d = randomKnapsack(rng, 14);
    const std::vector<double> optimum = bestBinary(d);
    const int n = 14;
    for (int variant = 0; variant < 3; ++variant) {
        KnapsackHooks hooks;
        hooks.model = &d;
        int32_t incumbentAtFirst = -1;
        if (variant == 0) {
            // fractional, over the rows, out of the bounds: all turned away
            // before the feasibility callback sees them
            hooks.heuristic = [&](ZtMilpCallbackCtx *, int32_t *found, double *, double *x,
                                  int32_t *) -> int32_t {
                // heuristicCalls has already been raised before this body runs, so the first call
                // sees 1 and offers all ones, which breaks the rows; all halves and points with -1
                // entries follow in turn.
                const int kind = hooks.heuristicCalls % 3;
                for (int j = 0; j < n; ++j)
                    x[j] = kind == 0   ? 0.5
                           : kind == 1 ? 1.0
                                       : optimum[static_cast<size_t>(j)] * 2.0 - 1.0;
                *found = 1;
                return 0;
            };
        } else {
            // the optimum at once, and no more calls
            hooks.heuristic = [&](ZtMilpCallbackCtx *ctx, int32_t *found, double *value, double *x,
                                  int32_t *again) -> int32_t {
                // On the first call nothing has been found yet and more calls are allowed.
                EXPECT_EQ(*found, 0);
                EXPECT_EQ(*again, 1);
                EXPECT_EQ(ctx->model->HasIncumbent(ctx, &incumbentAtFirst), 0u);
                int32_t stat = 0;
                EXPECT_EQ(
                    milp->model->AddCut(milp, 'L', 1.0, 0, nullptr, nullptr, 0, nullptr, &stat),
                    0u);
                // A row added from the heuristic callback is answered with NOT_NOW.
                EXPECT_EQ(stat, ZT_MILP_CUT_NOT_NOW);
                std::copy(optimum.begin(), optimum.end(), x);
                *value = 0;  // only a hint
                *found = 1;
                *again = 0;
                return 0;
            };
        }
        // In variant 2 the feasibility callback refuses the very point the heuristic offers.
        if (variant == 2) hooks.refuse = &optimum;
        ASSERT_EQ(load(milp, d), ZT_MILP_OK);
        ASSERT_EQ(milp->model->SetFeasibilityCallback(milp, knapsackFeasible, &hooks), ZT_MILP_OK);
        ASSERT_EQ(milp->model->SetHeuristicCallback(milp, knapsackHeuristic, &hooks), ZT_MILP_OK);
        ASSERT_EQ(milp->ops->Solve(milp), ZT_MILP_OK) << variant;
        EXPECT_GE(hooks.heuristicCalls, 1) << variant;
        // Bad points, including every one variant 0 offers, must be turned away before reaching
        // the feasibility callback.
        EXPECT_FALSE(hooks.offeredBad) << variant;
        std::vector<double> x = solution(milp, n);
        if (variant == 0) {
            // The heuristic's points were all refused, so the search alone had to find the
            // optimum.
            EXPECT_EQ(x, optimum);
        } else if (variant == 1) {
            // again = 0 stopped any further heuristic call, and no incumbent existed at that first
            // call.
            EXPECT_EQ(hooks.heuristicCalls, 1);
            EXPECT_EQ(incumbentAtFirst, 0);
            EXPECT_EQ(x, optimum);
        } else {
            // refused from the heuristic and from every relaxation that hit
            // it: the answer is the best other point
            EXPECT_GE(hooks.refusals, 1);
            EXPECT_NE(x, optimum);
            std::vector<double> second = bestBinary(d, &optimum);
            double a = 0, b = 0;
            for (int j = 0; j < n; ++j)
                a += d.obj[static_cast<size_t>(j)] * x[static_cast<size_t>(j)],
                    b += d.obj[static_cast<size_t>(j)] * second[static_cast<size_t>(j)];
            // Objective values are compared rather than points, since another point may tie with
            // the best one enumeration keeps.
            EXPECT_NEAR(a, b, 1e-9);
        }
    }
}

// A heuristic tour handed in at the very first node is the incumbent from
// then on; a start that is not a tour never is.
TEST_F(MilpTest, MipStartIsOfferedFirstAndChecked) {
    // A 7-node salesman whose enumerated best tour is set as the MIP start; onCut checks that on
    // the first cut callback the incumbent value already equals the best length, an exact
    // comparison that holds because every weight is a whole number.
    std::mt19937 rng(4);
    Tsp t = completeGraph(7, rng);
    std::vector<double> optimal;
    const double best = bestTour(t, &optimal);
    ASSERT_EQ(loadTsp(milp, t), ZT_MILP_OK);
    setTspCallbacks(milp, t);
    ASSERT_EQ(milp->model->SetMipStart(milp, static_cast<int64_t>(optimal.size()), optimal.data()),
              ZT_MILP_OK);
    bool sawStartFirst = false;
    int cuts = 0;
    t.onCut = [&](ZtMilpCallbackCtx *ctx) {
        double v = 0;
        if (cuts++ == 0 && ctx->model->GetIncumbentValue(ctx, &v) == 0 && v == best)
            sawStartFirst = true;
    };
    ASSERT_EQ(milp->ops->Solve(milp), ZT_MILP_OK);
    EXPECT_TRUE(sawStartFirst);
    EXPECT_NEAR(dblAttr(milp, ZT_MILP_ATTR_OBJECTIVE), best, 1e-9);

    // time limit 0: the search stops at its first point, with the start only
    ASSERT_EQ(milp->ops->SetDoubleOption(milp, ZT_MILP_DBL_TIME_LIMIT, 0.0), ZT_MILP_OK);
    // The limit stays in force for the next model too; here the start alone is the answer,
    // reported as the one solution.
    ASSERT_EQ(milp->ops->Solve(milp), ZT_MILP_LIMIT);
    EXPECT_EQ(intAttr(milp, ZT_MILP_ATTR_STATUS), ZT_MILP_STATUS_TIME_LIMIT);
    EXPECT_EQ(solution(milp, static_cast<int64_t>(optimal.size())), optimal);
    EXPECT_EQ(intAttr(milp, ZT_MILP_ATTR_SOLUTION_COUNT), 1);

    // a start made of two subtours is refused
    Tsp tri = twoTriangles();
    std::vector<double> pair(tri.links.size(), 0.0);
    for (size_t j = 0; j < tri.links.size(); ++j)
        if ((tri.links[j].first < 3) == (tri.links[j].second < 3)) pair[j] = 1.0;
    ASSERT_EQ(loadTsp(milp, tri), ZT_MILP_OK);
    setTspCallbacks(milp, tri);
    ASSERT_EQ(milp->model->SetMipStart(milp, static_cast<int64_t>(pair.size()), pair.data()),
              ZT_MILP_OK);
    // Still under the zero time limit, and with its start refused, the search ends holding no
    // solution.
    ASSERT_EQ(milp->ops->Solve(milp), ZT_MILP_LIMIT);
    EXPECT_EQ(intAttr(milp, ZT_MILP_ATTR_STATUS), ZT_MILP_STATUS_TIME_LIMIT_NO_SOL);
    EXPECT_EQ(intAttr(milp, ZT_MILP_ATTR_SOLUTION_COUNT), 0);
    EXPECT_GT(tri.rejected, 0);
    // Six nodes give 15 links, the full solution length.
    double buffer[15];
    EXPECT_EQ(milp->ops->GetDoubleArray(milp, ZT_MILP_ARRAY_SOLUTION, 15, buffer, 0),
              ZT_MILP_NOT_AVAILABLE);
    // a start of the wrong length is refused outright
    EXPECT_EQ(milp->model->SetMipStart(milp, 3, pair.data()), ZT_MILP_INVALID);
}

// A fixed nonzero answer handed to SetAbortCallback.
int32_t stopNow() { return 999; }

// On the first cut callback mode 1 is refused and mode 0 accepted; the solve then ends as stopped
// with status aborted. cutsAfter starts at -1 and rises on each callback, so 0 means exactly one
// cut callback ran.
TEST_F(MilpTest, AbortFromTheCutCallbackEndsTheSolve) {
    std::mt19937 rng(8);
    Tsp t = completeGraph(8, rng);
    ASSERT_EQ(loadTsp(milp, t), ZT_MILP_OK);
    setTspCallbacks(milp, t);
    int cutsAfter = -1;
    t.onCut = [&](ZtMilpCallbackCtx *ctx) {
        int32_t mode = 1;
        EXPECT_EQ(ctx->model->SetAbortCallback(ctx, &mode, stopNow), ZT_MILP_INVALID);
        mode = 0;
        EXPECT_EQ(ctx->model->SetAbortCallback(ctx, &mode, stopNow), ZT_MILP_OK);
        ++cutsAfter;
    };
    EXPECT_EQ(milp->ops->Solve(milp), ZT_MILP_STOPPED);
    EXPECT_EQ(intAttr(milp, ZT_MILP_ATTR_STATUS), ZT_MILP_STATUS_ABORTED);
    EXPECT_EQ(cutsAfter, 0);  // the solve ended as the callback returned
    EXPECT_FALSE(t.badIncumbentSeen);
}

// Counts down the int at argument and asks to stop once it reaches 0 or below; starting from 1,
// the first poll stops.
int32_t interruptAfter(void *argument) {
    auto *left = static_cast<int *>(argument);
    return --*left <= 0 ? 1 : 0;
}

// One 8-node salesman, solved repeatedly while interrupt, time, node and solution limits and
// failing callbacks are switched on and off in turn; each setting is undone before the next part.
TEST_F(MilpTest, InterruptCheckLimitsAndFailingCallbacks) {
    std::mt19937 rng(13);
    Tsp t = completeGraph(8, rng);
    ASSERT_EQ(loadTsp(milp, t), ZT_MILP_OK);
    setTspCallbacks(milp, t);

    // the interrupt check needs both its function and its argument
    int left = 1;
    ASSERT_EQ(milp->ops->SetFunctionOption(milp, ZT_MILP_FN_INTERRUPT, interruptAfter), ZT_MILP_OK);
    ASSERT_EQ(milp->ops->Solve(milp), ZT_MILP_OK);
    // Without its argument the function was never called, so the counter is untouched.
    EXPECT_EQ(left, 1);
    ASSERT_EQ(milp->ops->SetPointerOption(milp, ZT_MILP_PTR_INTERRUPT_ARG, &left), ZT_MILP_OK);
    ASSERT_EQ(milp->ops->Solve(milp), ZT_MILP_LIMIT);
    EXPECT_EQ(intAttr(milp, ZT_MILP_ATTR_STATUS), ZT_MILP_STATUS_INTERRUPTED_NO_SOL);
    // polled every 1000th point only: the small search never reaches one
    left = 1;
    // With polling this sparse the counter set to 1 is never reached in this small search.
    ASSERT_EQ(milp->ops->SetIntOption(milp, ZT_MILP_INT_INTERRUPT_EVERY, 1000000), ZT_MILP_OK);
    ASSERT_EQ(milp->ops->Solve(milp), ZT_MILP_OK);
    // Clearing the function keeps the interrupt out of the parts that follow.
    ASSERT_EQ(milp->ops->SetFunctionOption(milp, ZT_MILP_FN_INTERRUPT, nullptr), ZT_MILP_OK);

    // a real-time limit already used up ends the solve before the search
    ASSERT_EQ(milp->ops->SetIntOption(milp, ZT_MILP_INT_TIME_MEASURE, 1), ZT_MILP_OK);
    ASSERT_EQ(milp->ops->SetDoubleOption(milp, ZT_MILP_DBL_TIME_LIMIT, 0.0), ZT_MILP_OK);
    ASSERT_EQ(milp->ops->Solve(milp), ZT_MILP_LIMIT);
    EXPECT_EQ(intAttr(milp, ZT_MILP_ATTR_STATUS), ZT_MILP_STATUS_TIME_LIMIT_NO_SOL);
    // DBL_MAX restores the default limit.
    ASSERT_EQ(milp->ops->SetDoubleOption(milp, ZT_MILP_DBL_TIME_LIMIT, DBL_MAX), ZT_MILP_OK);

    // node limit 0: nothing is solved
    ASSERT_EQ(milp->ops->SetIntOption(milp, ZT_MILP_INT_NODE_LIMIT, 0), ZT_MILP_OK);
    ASSERT_EQ(milp->ops->Solve(milp), ZT_MILP_LIMIT);
    EXPECT_EQ(intAttr(milp, ZT_MILP_ATTR_STATUS), ZT_MILP_STATUS_NODE_LIMIT_NO_SOL);
    EXPECT_EQ(intAttr(milp, ZT_MILP_ATTR_NODE_COUNT), 0);
    // -1 removes the node limit again.
    ASSERT_EQ(milp->ops->SetIntOption(milp, ZT_MILP_INT_NODE_LIMIT, -1), ZT_MILP_OK);
    // solution limit 1: the first tour ends it
    ASSERT_EQ(milp->ops->SetIntOption(milp, ZT_MILP_INT_SOLUTION_LIMIT, 1), ZT_MILP_OK);
    ASSERT_EQ(milp->ops->Solve(milp), ZT_MILP_LIMIT);
    EXPECT_EQ(intAttr(milp, ZT_MILP_ATTR_STATUS), ZT_MILP_STATUS_SOLUTION_LIMIT);
    EXPECT_EQ(intAttr(milp, ZT_MILP_ATTR_SOLUTION_COUNT), 1);
    EXPECT_TRUE(t.isTour(solution(milp, static_cast<int64_t>(t.links.size())).data()));
    // -1 removes the solution limit again.
    ASSERT_EQ(milp->ops->SetIntOption(milp, ZT_MILP_INT_SOLUTION_LIMIT, -1), ZT_MILP_OK);

    // a callback out of memory stops the solve early; another failure fails it
    for (int32_t answer : {1, 2}) {
        // A copy of t with only the heuristic replaced; setTspCallbacks rebinds all three
        // callbacks to the copy.
        Tsp failing = t;
        failing.heuristic = [answer](ZtMilpCallbackCtx *, int32_t *, double *, double *,
                                     int32_t *) { return answer; };
        setTspCallbacks(milp, failing);
        const uint32_t solved = milp->ops->Solve(milp);
        // A search that never called the heuristic has nothing to show for the failing answer.
        if (failing.heuristicCalls == 0) continue;  // solved at the root
        // Answer 1 stops the solve with status NO_MEMORY; answer 2 fails it with status
        // CALLBACK_FAILED.
        EXPECT_EQ(solved, answer == 1 ? ZT_MILP_STOPPED : ZT_MILP_CALLBACK_FAILED);
        EXPECT_EQ(intAttr(milp, ZT_MILP_ATTR_STATUS),
                  answer == 1 ? ZT_MILP_STATUS_NO_MEMORY : ZT_MILP_STATUS_CALLBACK_FAILED);
    }
}

// Binary columns under several knapsack rows, maximised: a root relaxation
// with about as many fractional columns as rows.
Dense multiKnapsack(std::mt19937 &rng, int n, int rows) {
    // Like randomKnapsack but with any number of '<=' rows, each capacity a third of that row's
    // total weight.
    std::uniform_int_distribution<int> w(1, 20), p(1, 30);
    Dense d;
    d.sense = ZT_MILP_MAXIMIZE;
    d.rows.assign(static_cast<size_t>(rows), std::vector<double>(static_cast<size_t>(n)));
    for (int j = 0; j < n; ++j) {
        d.obj.push_back(p(rng));
        d.types.push_back('B');
        d.lb.push_back(0);
        d.ub.push_back(1);
    }
    for (auto &row : d.rows) {
        double total = 0;
        // The weight is stored in the row and added to its total in one expression.
        for (double &a : row) total += a = w(rng);
        d.senses.push_back('L');
        d.rhs.push_back(std::floor(total / 3));
    }
    return d;
}

// The node's column bounds and relaxation, as one number per node.
uint64_t nodePrint(int64_t n, const double *lower, const double *upper, const double *x) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](double v) {
        // -0.0 + 0.0 is +0.0, so both zeros give the same bits.
        v += 0.0;  // one zero
        uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        h = (h ^ bits) * 1099511628211ull;
    };
    // Rounding x * 1e6 makes LP values closer than about 5e-7 print alike, hiding small
    // differences between the two solvers' arithmetic.
    for (int64_t j = 0; j < n; ++j) mix(lower[j]), mix(upper[j]), mix(std::round(x[j] * 1e6));
    return h;
}

// columns must be set to the model's column count before the solve.
struct NodePrints {
    std::vector<uint64_t> prints;
    int64_t columns = 0;
};

// Heuristic callback that records one print per call and offers no solution; any failed read
// answers 2.
int32_t printNode(ZtMilpCallbackCtx *ctx, void *user, int32_t *, double *, double *, int32_t *) {
    auto *p = static_cast<NodePrints *>(user);
    const double *lower = nullptr, *upper = nullptr, *x = nullptr;
    if (ctx->model->GetColumnLower(ctx, &lower) != 0 ||
        ctx->model->GetColumnUpper(ctx, &upper) != 0 || ctx->model->GetLpSolution(ctx, &x) != 0)
        return 2;
    p->prints.push_back(nodePrint(p->columns, lower, upper, x));
    return 0;
}

// GLPK alone with the stand-in's defaults and its own pseudo-cost rule: the
// print of every node at each of its heuristic points.
std::vector<uint64_t> glpkOwnPrints(const Dense &d) {
    // Builds the same model in GLPK: every row read as '<=' rhs and every column as an integer in
    // [0, 1], so only binary '<=' models carry over. GLPK numbers rows and columns from 1, and ia,
    // ja and ar start with an unused element 0 as glp_load_matrix expects.
    const int n = static_cast<int>(d.obj.size()), rows = static_cast<int>(d.rows.size());
    glp_prob *p = glp_create_prob();
    glp_set_obj_dir(p, d.sense == ZT_MILP_MINIMIZE ? GLP_MIN : GLP_MAX);
    // Column 0's coefficient is GLPK's constant objective term.
    glp_set_obj_coef(p, 0, 0.0);
    glp_add_rows(p, rows);
    glp_add_cols(p, n);
    for (int i = 0; i < rows; ++i)
        glp_set_row_bnds(p, i + 1, GLP_UP, 0.0, d.rhs[static_cast<size_t>(i)]);
    std::vector<int> ia{0}, ja{0};
    std::vector<double> ar{0};
    for (int j = 0; j < n; ++j) {
        glp_set_col_kind(p, j + 1, GLP_IV);
        glp_set_col_bnds(p, j + 1, GLP_DB, 0.0, 1.0);
        glp_set_obj_coef(p, j + 1, d.obj[static_cast<size_t>(j)]);
        for (int i = 0; i < rows; ++i) {
            const double a = d.rows[static_cast<size_t>(i)][static_cast<size_t>(j)];
            if (a == 0.0) continue;
            ia.push_back(i + 1), ja.push_back(j + 1), ar.push_back(a);
        }
    }
    glp_load_matrix(p, static_cast<int>(ia.size()) - 1, ia.data(), ja.data(), ar.data());
    // Terminal output is switched off for the run and restored at the end.
    const int terminal = glp_term_out(GLP_OFF);
    glp_scale_prob(p, GLP_SF_AUTO);
    glp_smcp lp;
    glp_init_smcp(&lp);
    lp.msg_lev = GLP_MSG_OFF;
    // glp_intopt without its presolver needs an optimal relaxation to start from, hence the scaled
    // simplex first.
    EXPECT_EQ(glp_simplex(p, &lp), 0);
    std::vector<uint64_t> prints;
    glp_iocp ip;
    glp_init_iocp(&ip);
    ip.msg_lev = GLP_MSG_OFF;
    ip.br_tech = GLP_BR_PCH;
    ip.bt_tech = GLP_BT_BLB;
    ip.pp_tech = GLP_PP_ALL;
    ip.tol_int = 1e-5;
    ip.tol_obj = 1e-7;
    ip.mip_gap = 1e-4;
    ip.sr_heur = GLP_ON;
    ip.cb_info = &prints;
    // A lambda without captures converts to the plain function pointer cb_func needs; only
    // heuristic-point calls take a print, read from the current subproblem's column bounds and
    // primal values.
    ip.cb_func = [](glp_tree *tree, void *info) {
        if (glp_ios_reason(tree) != GLP_IHEUR) return;
        glp_prob *q = glp_ios_get_prob(tree);
        const int columns = glp_get_num_cols(q);
        std::vector<double> lower, upper, x;
        for (int j = 1; j <= columns; ++j) {
            lower.push_back(glp_get_col_lb(q, j));
            upper.push_back(glp_get_col_ub(q, j));
            x.push_back(glp_get_col_prim(q, j));
        }
        static_cast<std::vector<uint64_t> *>(info)->push_back(
            nodePrint(columns, lower.data(), upper.data(), x.data()));
    };
    // glp_intopt returning 0 means the search finished without error.
    EXPECT_EQ(glp_intopt(p, &ip), 0);
    glp_delete_prob(p);
    glp_term_out(terminal);
    return prints;
}

// The stand-in chooses the branching column itself (so that it can read the
// stop between the trial solves); its tree is the one GLPK's own rule makes.
TEST_F(MilpTest, PseudoCostBranchingMakesGlpksOwnTree) {
    std::mt19937 rng(5);
    for (int seed = 0; seed < 4; ++seed) {
        const Dense d = multiKnapsack(rng, 60, 8);
        const std::vector<uint64_t> own = glpkOwnPrints(d);
        NodePrints ours;
        ours.columns = static_cast<int64_t>(d.obj.size());
        ASSERT_EQ(load(milp, d), ZT_MILP_OK);
        ASSERT_EQ(milp->model->SetHeuristicCallback(milp, printNode, &ours), ZT_MILP_OK);
        ASSERT_EQ(milp->ops->Solve(milp), ZT_MILP_OK) << seed;
        // the stand-in may end a little sooner, on its absolute gap
        ASSERT_GE(own.size(), 20u) << seed;
        ASSERT_GE(ours.prints.size(), own.size() / 2) << seed;
        const size_t common = std::min(own.size(), ours.prints.size());
        for (size_t k = 0; k < common; ++k)
            ASSERT_EQ(ours.prints[k], own[k]) << seed << " at " << k;
    }
}

// Shared between the interrupt function and the heuristic callback of one solve.
struct ReadingProbe {
    int64_t readings = 0;
    int64_t stopAt = -1;               // the reading that answers stop; -1: none
    std::vector<int64_t> atHeuristic;  // readings made before each heuristic point
    std::vector<int> fractional;       // fractional columns there
};

// Each poll of the interrupt counts as one reading; the poll numbered stopAt answers stop, and -1
// never matches because readings start at 1.
int32_t countReading(void *argument) {
    auto *p = static_cast<ReadingProbe *>(argument);
    return ++p->readings == p->stopAt ? 1 : 0;
}

// Records how many readings came before this heuristic point and how many columns lie more than
// 1e-5 from an integer there; answers 2 if the LP point or column count cannot be read.
int32_t noteHeuristicPoint(ZtMilpCallbackCtx *ctx, void *user, int32_t *, double *, double *,
                           int32_t *) {
    auto *p = static_cast<ReadingProbe *>(user);
    const double *x = nullptr;
    int32_t columns = 0;
    if (ctx->model->GetLpSolution(ctx, &x) != 0 || ctx->model->GetColumnCount(ctx, &columns) != 0)
        return 2;
    int f = 0;
    for (int32_t j = 0; j < columns; ++j) f += std::fabs(x[j] - std::round(x[j])) > 1e-5 ? 1 : 0;
    p->atHeuristic.push_back(p->readings);
    p->fractional.push_back(f);
    return 0;
}

// The root's branching estimates every fractional column both ways by a
// trial solve: the interrupt is read before each, and a stop there ends the
// solve at once.
TEST_F(MilpTest, PseudoCostBranchingReadsTheInterruptBetweenTrialSolves) {
    std::mt19937 rng(17);
    const Dense d = multiKnapsack(rng, 40, 12);
    ASSERT_EQ(load(milp, d), ZT_MILP_OK);
    ReadingProbe probe;
    ASSERT_EQ(milp->model->SetHeuristicCallback(milp, noteHeuristicPoint, &probe), ZT_MILP_OK);
    ASSERT_EQ(milp->ops->SetFunctionOption(milp, ZT_MILP_FN_INTERRUPT, countReading), ZT_MILP_OK);
    ASSERT_EQ(milp->ops->SetPointerOption(milp, ZT_MILP_PTR_INTERRUPT_ARG, &probe), ZT_MILP_OK);
    ASSERT_EQ(milp->ops->Solve(milp), ZT_MILP_OK);
    const double objective = dblAttr(milp, ZT_MILP_ATTR_OBJECTIVE);
    const int32_t nodes = intAttr(milp, ZT_MILP_ATTR_NODE_COUNT);
    ASSERT_GE(probe.atHeuristic.size(), 2u);
    const int f = probe.fractional[0];
    // The root needs at least 6 fractional columns for the reading counts below to mean anything.
    ASSERT_GE(f, 6);
    // between the root's heuristic point and the next node's: a reading per
    // trial solve, two per fractional column
    const int64_t first = probe.atHeuristic[0], second = probe.atHeuristic[1];
    EXPECT_GE(second - first, 2 * f) << "readings " << first << " and " << second;

    // Three stops between the root's heuristic point and the next node's: four readings in,
    // midway, and five before the end; with first 3 and second 40 these are readings 7, 21 and 35.
    for (const int64_t stopAt : {first + 4, (first + second) / 2, second - 5}) {
        ReadingProbe stopping;
        stopping.stopAt = stopAt;
        ASSERT_EQ(milp->model->SetHeuristicCallback(milp, noteHeuristicPoint, &stopping),
                  ZT_MILP_OK);
        ASSERT_EQ(milp->ops->SetPointerOption(milp, ZT_MILP_PTR_INTERRUPT_ARG, &stopping),
                  ZT_MILP_OK);
        EXPECT_EQ(milp->ops->Solve(milp), ZT_MILP_LIMIT) << stopAt;
        EXPECT_EQ(stopping.readings, stopAt);  // nothing read, so nothing solved, after the stop
        const int32_t status = intAttr(milp, ZT_MILP_ATTR_STATUS);
        EXPECT_TRUE(status == ZT_MILP_STATUS_INTERRUPTED ||
                    status == ZT_MILP_STATUS_INTERRUPTED_NO_SOL)
            << status;
        // The stop came during the root's branching, so only the root was counted and only its
        // heuristic point seen.
        EXPECT_EQ(intAttr(milp, ZT_MILP_ATTR_NODE_COUNT), 1) << stopAt;
        EXPECT_EQ(stopping.atHeuristic.size(), 1u) << stopAt;
    }
    // the re-solve is the free run; the optimum is GLPK's most-fractional one's
    ReadingProbe again;
    ASSERT_EQ(milp->model->SetHeuristicCallback(milp, noteHeuristicPoint, &again), ZT_MILP_OK);
    ASSERT_EQ(milp->ops->SetPointerOption(milp, ZT_MILP_PTR_INTERRUPT_ARG, &again), ZT_MILP_OK);
    ASSERT_EQ(milp->ops->Solve(milp), ZT_MILP_OK);
    // With stopAt left at -1 the run repeats the first one exactly: same objective, node count and
    // readings.
    EXPECT_EQ(dblAttr(milp, ZT_MILP_ATTR_OBJECTIVE), objective);
    EXPECT_EQ(intAttr(milp, ZT_MILP_ATTR_NODE_COUNT), nodes);
    EXPECT_EQ(again.readings, probe.readings);
    ASSERT_EQ(milp->ops->SetIntOption(milp, ZT_MILP_INT_BRANCHING, 2), ZT_MILP_OK);
    ASSERT_EQ(milp->ops->Solve(milp), ZT_MILP_OK);
    EXPECT_NEAR(dblAttr(milp, ZT_MILP_ATTR_OBJECTIVE), objective, 1e-9);
}

// Four models with no solution: 2x + 2y = 3 has no integer point; minimising -x with x >= y and x
// unbounded above runs off to infinity; an integer column bounded to [0.2, 0.8] holds no integer;
// and x <= -1e30 cannot hold with x in [0, 1].
TEST_F(MilpTest, InfeasibleUnboundedAndContradictoryModels) {
    struct Case {
        Dense model;
        int32_t status;
    };
    // Fields in Dense order: objective, types, lower, upper, rows, senses, rhs, ranges, sense.
    Dense infeasible{{1, 1}, {'I', 'I'}, {0, 0}, {5, 5},          {{2, 2}},
                     {'E'},  {3},        {},     ZT_MILP_MINIMIZE};
    Dense unbounded{{-1, 0}, {'C', 'I'}, {0, 0}, {INFINITY, 3},   {{1, -1}},
                    {'G'},   {0},        {},     ZT_MILP_MINIMIZE};
    Dense contradictory{{1, 1}, {'I', 'C'}, {0.2, 0}, {0.8, 1},        {{1, 1}},
                        {'L'},  {5},        {},       ZT_MILP_MINIMIZE};
    Dense impossibleRow{{1}, {'C'}, {0}, {1}, {{1}}, {'L'}, {-1e30}, {}, ZT_MILP_MINIMIZE};
    for (const Case &c : {Case{infeasible, ZT_MILP_STATUS_INFEASIBLE},
                          Case{unbounded, ZT_MILP_STATUS_INF_OR_UNBOUNDED},
                          Case{contradictory, ZT_MILP_STATUS_INFEASIBLE},
                          Case{impossibleRow, ZT_MILP_STATUS_INFEASIBLE}}) {
        ASSERT_EQ(load(milp, c.model), ZT_MILP_OK);
        // Solve succeeds as a call even when no solution exists; the outcome is in the status.
        EXPECT_EQ(milp->ops->Solve(milp), ZT_MILP_OK);
        EXPECT_EQ(intAttr(milp, ZT_MILP_ATTR_STATUS), c.status);
        EXPECT_EQ(intAttr(milp, ZT_MILP_ATTR_SOLUTION_COUNT), 0);
    }
}

TEST_F(MilpTest, ModelsWithoutRowsOrColumns) {
    // With no rows the optimum is at the bounds: x = -1 and y = 2.5 give -1 - 5 = -6.
    Dense noRows{{1, -2}, {'I', 'C'}, {-1, 0}, {4, 2.5}, {}, {}, {}, {}, ZT_MILP_MINIMIZE};
    ASSERT_EQ(load(milp, noRows), ZT_MILP_OK);
    ASSERT_EQ(milp->ops->Solve(milp), ZT_MILP_OK);
    EXPECT_EQ(intAttr(milp, ZT_MILP_ATTR_STATUS), ZT_MILP_STATUS_OPTIMAL);
    EXPECT_EQ(dblAttr(milp, ZT_MILP_ATTR_OBJECTIVE), -6.0);
    Dense nothing;
    // No columns and no rows: the objective is just the constant.
    ASSERT_EQ(load(milp, nothing), ZT_MILP_OK);
    ASSERT_EQ(milp->ops->SetDoubleAttribute(milp, ZT_MILP_ATTR_OBJ_CONSTANT, 7.0), ZT_MILP_OK);
    ASSERT_EQ(milp->ops->Solve(milp), ZT_MILP_OK);
    EXPECT_EQ(intAttr(milp, ZT_MILP_ATTR_STATUS), ZT_MILP_STATUS_OPTIMAL);
    EXPECT_EQ(dblAttr(milp, ZT_MILP_ATTR_OBJECTIVE), 7.0);
}

// A valid two-binary model with one row x0 + x1 >= 1, each column holding one entry in row 0;
// loadWith copies it, lets one lambda spoil a single item, and loads the result, so each case
// shows which item was refused.
TEST_F(MilpTest, LoadProblemRefusesBadData) {
    const double obj[2] = {1, 1}, lb[2] = {0, 0}, ub[2] = {1, 1}, rhs[1] = {1}, zero[1] = {0};
    const uint8_t types[2] = {'B', 'B'}, senses[1] = {'G'};
    const int32_t starts[3] = {0, 1, 2}, counts[2] = {1, 1}, rows[2] = {0, 0};
    const double values[2] = {1, 1};
    // Fresh local copies per call, so one case's change never leaks into the next.
    auto loadWith = [&](auto change) {
        double o[2] = {obj[0], obj[1]}, l[2] = {lb[0], lb[1]}, u[2] = {ub[0], ub[1]},
               r[1] = {rhs[0]};
        uint8_t t[2] = {types[0], types[1]}, s[1] = {senses[0]};
        int32_t st[3] = {starts[0], starts[1], starts[2]}, ct[2] = {counts[0], counts[1]},
                ri[2] = {rows[0], rows[1]};
        double v[2] = {values[0], values[1]};
        int64_t sense = 1, flags = 0;
        change(o, l, u, r, t, s, st, ct, ri, v, sense, flags);
        return milp->model->LoadProblem(milp, 2, 1, 2, sense, o, t, l, u, s, r, zero, st, ct, ri, v,
                                        nullptr, nullptr, 100, flags);
    };
    using A = double *;
    using B = uint8_t *;
    using I = int32_t *;
    // The unchanged model loads, showing that each refusal below comes from its single change.
    EXPECT_EQ(loadWith([](A, A, A, A, B, B, I, I, I, A, int64_t &, int64_t &) {}), ZT_MILP_OK);
    EXPECT_EQ(loadWith([](A, A, A, A, B t, B, I, I, I, A, int64_t &, int64_t &) { t[1] = 'X'; }),
              ZT_MILP_INVALID);
    EXPECT_EQ(loadWith([](A, A, A, A, B, B s, I, I, I, A, int64_t &, int64_t &) { s[0] = 'Q'; }),
              ZT_MILP_INVALID);
    // Row index 1 in a one-row model.
    EXPECT_EQ(loadWith([](A, A, A, A, B, B, I, I, I r, A, int64_t &, int64_t &) { r[1] = 1; }),
              ZT_MILP_INVALID);
    // A count of 5 runs past the two nonzeros given.
    EXPECT_EQ(loadWith([](A, A, A, A, B, B, I, I c, I, A, int64_t &, int64_t &) { c[1] = 5; }),
              ZT_MILP_INVALID);
    EXPECT_EQ(loadWith([](A o, A, A, A, B, B, I, I, I, A, int64_t &, int64_t &) { o[0] = NAN; }),
              ZT_MILP_INVALID);
    EXPECT_EQ(
        loadWith([](A, A, A, A, B, B, I, I, I, A v, int64_t &, int64_t &) { v[0] = INFINITY; }),
        ZT_MILP_INVALID);
    // An objective sense of 0 is refused, as are flags of 1 and a column count of -1 below.
    EXPECT_EQ(loadWith([](A, A, A, A, B, B, I, I, I, A, int64_t &s, int64_t &) { s = 0; }),
              ZT_MILP_INVALID);
    EXPECT_EQ(loadWith([](A, A, A, A, B, B, I, I, I, A, int64_t &, int64_t &f) { f = 1; }),
              ZT_MILP_INVALID);
    EXPECT_EQ(milp->model->LoadProblem(milp, -1, 1, 2, 1, obj, types, lb, ub, senses, rhs, zero,
                                       starts, counts, rows, values, nullptr, nullptr, 100, 0),
              ZT_MILP_INVALID);
    // duplicate entries of a column add up: 0.5 + 0.5 in one row
    const int32_t dupRows[2] = {0, 0}, dupStarts[2] = {0, 2}, dupCounts[1] = {2};
    const double halves[2] = {0.5, 0.5}, three[1] = {3}, o1[1] = {1}, l1[1] = {0}, u1[1] = {10};
    const uint8_t ti[1] = {'I'}, ge[1] = {'G'};
    // Column 0 lists row 0 twice with 0.5 each, summing to x >= 3; minimising x over integers
    // 0..10 then gives 3.
    ASSERT_EQ(
        milp->model->LoadProblem(milp, 1, 1, 2, 1, o1, ti, l1, u1, ge, three, nullptr, dupStarts,
                                 dupCounts, dupRows, halves, nullptr, nullptr, 0, 0),
        ZT_MILP_OK);
    ASSERT_EQ(milp->ops->Solve(milp), ZT_MILP_OK);
    EXPECT_EQ(dblAttr(milp, ZT_MILP_ATTR_OBJECTIVE), 3.0);
}

// After the first solve (optimum 5), AddCut adds x + 2y <= 4 as a model row; x + 2y <= 4 with x <=
// 3 allows at best x + y = 3, e.g. x = 3, y = 0.
TEST_F(MilpTest, AddCutOutsideASolveBecomesAModelRow) {
    // max x + y, x, y in {0..3}, x + y <= 5; then x + 2y <= 4 through AddCut
    Dense d{{1, 1}, {'I', 'I'}, {0, 0}, {3, 3}, {{1, 1}}, {'L'}, {5}, {}, ZT_MILP_MAXIMIZE};
    ASSERT_EQ(load(milp, d), ZT_MILP_OK);
    ASSERT_EQ(milp->ops->Solve(milp), ZT_MILP_OK);
    EXPECT_EQ(dblAttr(milp, ZT_MILP_ATTR_OBJECTIVE), 5.0);
    // Column 1 appears twice, so the row reads x + 2y after the entries are summed.
    const int32_t cols[3] = {0, 1, 1};
    const double vals[3] = {1, 1, 1};  // x + 2y <= 4 after the duplicate is summed
    int32_t status = 99;
    EXPECT_EQ(milp->model->AddCut(milp, 'L', 4.0, 3, cols, vals, 0, nullptr, &status), ZT_MILP_OK);
    EXPECT_EQ(status, ZT_MILP_CUT_ADDED);
    EXPECT_EQ(intAttr(milp, ZT_MILP_ATTR_ROW_COUNT), 2);
    // A range sense and column 7 in a two-column model are both reported as a bad row through
    // status, while the call itself returns OK.
    for (auto bad :
         {std::make_pair<uint8_t, int32_t>('R', 0), std::make_pair<uint8_t, int32_t>('L', 7)}) {
        const int32_t badCols[1] = {bad.second};
        EXPECT_EQ(milp->model->AddCut(milp, bad.first, 1.0, 1, badCols, vals, 0, nullptr, &status),
                  ZT_MILP_OK);
        EXPECT_EQ(status, ZT_MILP_CUT_BAD_ROW);
    }
    // A null status pointer makes the call itself invalid.
    EXPECT_EQ(milp->model->AddCut(milp, 'L', 1.0, 1, cols, vals, 0, nullptr, nullptr),
              ZT_MILP_INVALID);
    ASSERT_EQ(milp->ops->Solve(milp), ZT_MILP_OK);
    EXPECT_EQ(dblAttr(milp, ZT_MILP_ATTR_OBJECTIVE), 3.0);  // x + 2y <= 4 leaves x + y = 3 at best
    std::vector<double> x = solution(milp, 2);
    EXPECT_LE(x[0] + 2 * x[1], 4.0 + 1e-9);
}

TEST_F(MilpTest, OptionsAttributesAndContextOutsideCallbacks) {
    double v = 0;
    // The defaults: integer tolerance 1e-5, absolute gap 1e-6, relative gap 1e-4, and no time
    // limit.
    const std::pair<int32_t, double> defaults[] = {{ZT_MILP_DBL_INT_TOLERANCE, 1e-5},
                                                   {ZT_MILP_DBL_ABS_GAP, 1e-6},
                                                   {ZT_MILP_DBL_REL_GAP, 1e-4},
                                                   {ZT_MILP_DBL_TIME_LIMIT, DBL_MAX}};
    for (auto [key, value] : defaults) {
        ASSERT_EQ(milp->ops->GetDoubleOption(milp, key, &v), ZT_MILP_OK);
        EXPECT_EQ(v, value) << key;
    }
    EXPECT_EQ(milp->ops->SetDoubleOption(milp, ZT_MILP_DBL_INT_TOLERANCE, 1e-6), ZT_MILP_OK);
    EXPECT_EQ(milp->ops->GetDoubleOption(milp, ZT_MILP_DBL_INT_TOLERANCE, &v), ZT_MILP_OK);
    EXPECT_EQ(v, 1e-6);
    EXPECT_EQ(milp->ops->SetDoubleOption(milp, ZT_MILP_DBL_INT_TOLERANCE, 0.7), ZT_MILP_INVALID);
    EXPECT_EQ(milp->ops->SetDoubleOption(milp, ZT_MILP_DBL_REL_GAP, NAN), ZT_MILP_INVALID);
    EXPECT_EQ(milp->ops->SetDoubleOption(milp, 9999, 1.0), ZT_MILP_UNKNOWN_KEY);
    EXPECT_EQ(milp->ops->GetDoubleOption(milp, 9999, &v), ZT_MILP_UNKNOWN_KEY);
    EXPECT_EQ(milp->ops->SetIntOption(milp, 9999, 1), ZT_MILP_UNKNOWN_KEY);
    // Branching 7 is refused, while the knapsack test uses 0 to 4.
    EXPECT_EQ(milp->ops->SetIntOption(milp, ZT_MILP_INT_BRANCHING, 7), ZT_MILP_INVALID);
    EXPECT_EQ(milp->ops->SetIntOption(milp, ZT_MILP_INT_LOG_LEVEL, 4), ZT_MILP_INVALID);
    // the keys the travelling salesman passes on are all known
    for (int32_t key : {100, 3330, 190, 3170, 140, 3031, 250, 150, 3190, 3200, 3150, 3220, 3300,
                        3250, 3270, 3280, 3301, 3320, 130})
        EXPECT_EQ(milp->ops->SetIntOption(milp, key,
                                          key == 150    ? 3
                                          : key == 3150 ? 2
                                          : key == 3220 ? 2
                                                        : 0),
                  ZT_MILP_OK)
            << key;
    // The double keys are accepted too, with key 120 set to 10 and the others to 1e-6.
    for (int32_t key : {3125, 3020, 3260, 3180, 3290, 120})
        EXPECT_EQ(milp->ops->SetDoubleOption(milp, key, key == 120 ? 10.0 : 1e-6), ZT_MILP_OK)
            << key;
    EXPECT_EQ(milp->ops->SetDoubleAttribute(milp, 121, 1.0), ZT_MILP_UNKNOWN_KEY);
    EXPECT_EQ(milp->ops->SetPointerOption(milp, 241, nullptr), ZT_MILP_UNKNOWN_KEY);
    EXPECT_EQ(milp->ops->SetFunctionOption(milp, 251, nullptr), ZT_MILP_UNKNOWN_KEY);
    int32_t i = 0;
    EXPECT_EQ(milp->ops->GetIntAttribute(milp, 9999, &i), ZT_MILP_UNKNOWN_KEY);
    EXPECT_EQ(intAttr(milp, ZT_MILP_ATTR_STATUS), ZT_MILP_STATUS_NONE);
    // A fresh instance has no model yet, so Solve and SetMipStart cannot run.
    EXPECT_EQ(milp->ops->Solve(milp), ZT_MILP_NOT_AVAILABLE);  // no model yet
    EXPECT_EQ(milp->model->SetMipStart(milp, 0, nullptr), ZT_MILP_NOT_AVAILABLE);
    // seeds: a sequence per solve, the same for equal seeds
    int32_t a = 0, b = 0, c = 0;
    ASSERT_EQ(milp->ops->SetIntOption(milp, ZT_MILP_INT_SEED, 42), ZT_MILP_OK);
    EXPECT_EQ(milp->model->GetSeed(milp, &a), ZT_MILP_OK);
    EXPECT_EQ(milp->model->GetSeed(milp, &b), ZT_MILP_OK);
    ASSERT_EQ(milp->ops->SetIntOption(milp, ZT_MILP_INT_SEED, 42), ZT_MILP_OK);
    EXPECT_EQ(milp->model->GetSeed(milp, &c), ZT_MILP_OK);
    // Each GetSeed call yields the next value of the sequence, setting the same seed again
    // restarts it, and the values are positive.
    EXPECT_NE(a, b);
    EXPECT_EQ(a, c);
    EXPECT_GT(a, 0);
    // a context is only good inside a callback; a foreign object is refused
    struct {
        ZtMilpCallbackCtx head;
        uint64_t rest[4];
    } fake{{milp->model}, {}};
    const double *p = nullptr;
    EXPECT_EQ(milp->model->GetLpSolution(&fake.head, &p), ZT_MILP_NOT_AVAILABLE);
    uint64_t junk[8] = {};
    // An all-zero block posing as an instance is refused by Solve and Destroy alike.
    auto *foreign = reinterpret_cast<ZtMilp *>(junk);
    EXPECT_EQ(milp->ops->Solve(foreign), ZT_MILP_INVALID);
    EXPECT_EQ(milp->ops->Destroy(foreign), ZT_MILP_INVALID);
    // creation arguments other than 1, 3, 0, 0 are refused
    int32_t status = 0;
    // First creation number 2 instead of 1 is refused, with INVALID written to the status.
    EXPECT_EQ(module->CreateInstance(module, &status, "x", 2, 3, 0, 0), nullptr);
    EXPECT_EQ(status, static_cast<int32_t>(ZT_MILP_INVALID));
    EXPECT_EQ(module->CreateTeam(module, nullptr, 0, 0), nullptr);
}

// The host's fault switches count calls from the moment they are set: creation fails at the first
// call and works at the next; a failing load keeps the old model; the second solve fails and the
// third works again.
TEST_F(MilpTest, InjectedFaults) {
    Dense d{{1, 1}, {'I', 'I'}, {0, 0}, {3, 3}, {{1, 1}}, {'G'}, {2}, {}, ZT_MILP_MINIMIZE};
    ASSERT_EQ(load(milp, d), ZT_MILP_OK);
    host.faults().failMilpCreateAt = 1;
    int32_t status = 0;
    EXPECT_EQ(module->CreateInstance(module, &status, "TSPMilpInst", 1, 3, 0, 0), nullptr);
    // A failed creation writes status 1 and returns nullptr.
    EXPECT_EQ(status, 1);
    // The second instance goes into made and is destroyed in TearDown.
    ZtMilp *second = create();  // the count has passed
    ASSERT_NE(second, nullptr);

    host.faults().failMilpLoadAt = 1;
    Dense other{{1}, {'C'}, {0}, {1}, {{1}}, {'G'}, {0.5}, {}, ZT_MILP_MINIMIZE};
    EXPECT_EQ(load(milp, other), ZT_MILP_NO_MEMORY);
    ASSERT_EQ(milp->ops->Solve(milp), ZT_MILP_OK);  // the old model stays
    // The kept model is min x + y with x + y >= 2 over integers 0..3, whose optimum is 2.
    EXPECT_EQ(dblAttr(milp, ZT_MILP_ATTR_OBJECTIVE), 2.0);

    host.faults().failMilpSolveAt = 2;
    EXPECT_EQ(milp->ops->Solve(milp), ZT_MILP_OK);
    EXPECT_EQ(milp->ops->Solve(milp), ZT_MILP_FAILED);
    // A failed solve leaves no status behind.
    EXPECT_EQ(intAttr(milp, ZT_MILP_ATTR_STATUS), ZT_MILP_STATUS_NONE);
    EXPECT_EQ(milp->ops->Solve(milp), ZT_MILP_OK);
}

// No journal lines at the default log level; at level 2 every line has severity 101 and no
// newline; after detaching with nullptr the journal gains nothing more.
TEST_F(MilpTest, JournalGetsSolverLinesOnlyWhenAsked) {
    std::unique_ptr<zthost::Journal> journal = host.createJournal();
    ASSERT_EQ(milp->model->SetJournal(milp, journal->journal()), ZT_MILP_OK);
    std::mt19937 rng(2);
    Dense d = randomKnapsack(rng, 10);
    ASSERT_EQ(load(milp, d), ZT_MILP_OK);
    ASSERT_EQ(milp->ops->Solve(milp), ZT_MILP_OK);
    EXPECT_TRUE(journal->entries().empty());
    ASSERT_EQ(milp->ops->SetIntOption(milp, ZT_MILP_INT_LOG_LEVEL, 2), ZT_MILP_OK);
    ASSERT_EQ(milp->ops->Solve(milp), ZT_MILP_OK);
    std::vector<zthost::Entry> entries = journal->entries();
    ASSERT_FALSE(entries.empty());
    for (const zthost::Entry &e : entries) {
        EXPECT_EQ(e.severity, 101);
        EXPECT_EQ(e.text.find(u'\n'), std::u16string::npos);
    }
    ASSERT_EQ(milp->model->SetJournal(milp, nullptr), ZT_MILP_OK);
    ASSERT_EQ(milp->ops->Solve(milp), ZT_MILP_OK);
    EXPECT_EQ(journal->entries().size(), entries.size());
}

}  // namespace
