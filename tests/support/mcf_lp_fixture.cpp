/*
 * Reads linear programs from MPS files or a plain text form, turns them into GLPK problems and
 * solves them with GLPK, beside readLp, which gathers the module's answer for a program through
 * the entry slots. An Lp holds its rows as sense, right-hand side and range, and its columns in
 * compressed form through beg, cnt, ind and val; toGlpk translates this into GLPK's one-based rows
 * and columns. glpkSolve solves the problem from scratch and glpkFromBasis solves it from a basis
 * the module reported, both copying values back through readAnswer. randomLp builds node-arc
 * programs that are feasible at flows drawn in advance, then rescales, reflects, drops or negates
 * parts of them.
 */
#include "tests/support/mcf_lp_fixture.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace mcftest {

namespace {

// Any magnitude of 1e300 or more counts as no bound, which covers the 1.7976931348623157e+308 of
// the text form.
bool infinite(double v) { return std::fabs(v) >= 1e300; }

// The bound type follows from which ends are finite: both infinite gives a free column, equal
// finite ends a fixed one, e.g. lo 0 and up 0 give GLP_FX.
void setColBounds(glp_prob *P, int j, double lo, double up) {
    if (infinite(lo) && infinite(up)) glp_set_col_bnds(P, j, GLP_FR, 0, 0);
    else if (infinite(up)) glp_set_col_bnds(P, j, GLP_LO, lo, 0);
    else if (infinite(lo)) glp_set_col_bnds(P, j, GLP_UP, 0, up);
    else if (lo == up) glp_set_col_bnds(P, j, GLP_FX, lo, up);
    else glp_set_col_bnds(P, j, GLP_DB, lo, up);
}

// Column status 2 becomes basic, 1 free nonbasic, 4 nonbasic at the upper end and 8 nonbasic at
// the lower end, either of those becoming GLP_NS on a fixed column; any other value is set as free
// nonbasic.
int colStatus(uint8_t s, int type) {
    switch (s) {
    case 2: return GLP_BS;
    case 1: return GLP_NF;
    case 4: return type == GLP_FX ? GLP_NS : GLP_NU;
    case 8: return type == GLP_FX ? GLP_NS : GLP_NL;
    default: return GLP_NF;
    }
}
// The module's row statuses name the row's slack: 4 for a row at its lower
// end, 8 for one at its upper end.
int rowStatus(uint8_t s, int type) {
    // A fixed row takes GLP_NS whatever its status; otherwise 8 gives GLP_NU and every other
    // nonbasic value GLP_NL.
    if (s == 2) return GLP_BS;
    if (type == GLP_FX) return GLP_NS;
    return s == 8 ? GLP_NU : GLP_NL;
}

// GLPK counts from one, so column j and row i are read at j + 1 and i + 1; d gets GLPK's column
// duals, which are the reduced costs.
void readAnswer(glp_prob *P, const Lp &lp, std::vector<double> &x, std::vector<double> &y,
                std::vector<double> &d) {
    x.assign(static_cast<size_t>(lp.cols()), 0.0);
    d.assign(static_cast<size_t>(lp.cols()), 0.0);
    y.assign(static_cast<size_t>(lp.rows()), 0.0);
    for (int j = 0; j < lp.cols(); ++j) {
        x[static_cast<size_t>(j)] = glp_get_col_prim(P, j + 1);
        d[static_cast<size_t>(j)] = glp_get_col_dual(P, j + 1);
    }
    for (int i = 0; i < lp.rows(); ++i) y[static_cast<size_t>(i)] = glp_get_row_dual(P, i + 1);
}

}  // namespace

// A program in free MPS, read by GLPK, as the entries take it (the
// objective row left out).
Lp readMps(const std::string &path) {
    // Terminal output is off only around the read, so GLPK's messages about the file stay out of
    // the test log.
    glp_term_out(GLP_OFF);
    glp_prob *P = glp_create_prob();
    const int read = glp_read_mps(P, GLP_MPS_FILE, nullptr, path.c_str());
    glp_term_out(GLP_ON);
    EXPECT_EQ(read, 0) << path;
    Lp lp;
    // rowOf maps each one-based GLPK row to its Lp row; free rows fall to the default case, stay
    // at -1, and their coefficients are skipped below.
    std::vector<int32_t> rowOf(static_cast<size_t>(glp_get_num_rows(P)) + 1, -1);
    for (int i = 1; i <= glp_get_num_rows(P); ++i) {
        const double lo = glp_get_row_lb(P, i), up = glp_get_row_ub(P, i);
        switch (glp_get_row_type(P, i)) {
        case GLP_FX: rowOf[static_cast<size_t>(i)] = lp.addRow('E', up); break;
        case GLP_UP: rowOf[static_cast<size_t>(i)] = lp.addRow('L', up); break;
        case GLP_LO: rowOf[static_cast<size_t>(i)] = lp.addRow('G', lo); break;
        // A double-bounded row becomes sense R with its upper end as right-hand side and range up
        // - lo, e.g. 2 <= row <= 7 gives rhs 7 and range 5; toGlpk turns this back into lo = rhs -
        // range.
        case GLP_DB: rowOf[static_cast<size_t>(i)] = lp.addRow('R', up, up - lo); break;
        default: break;
        }
    }
    const int rows = glp_get_num_rows(P);
    // ind and val hold rows + 1 elements because glp_get_mat_col fills them from index 1.
    std::vector<int> ind(static_cast<size_t>(rows) + 1);
    std::vector<double> val(static_cast<size_t>(rows) + 1);
    for (int j = 1; j <= glp_get_num_cols(P); ++j) {
        const int type = glp_get_col_type(P, j);
        // Absent column ends are stored as plus or minus kLpInfinity instead of the values GLPK
        // reports for them.
        const double lo = type == GLP_FR || type == GLP_UP ? -kLpInfinity : glp_get_col_lb(P, j);
        const double up = type == GLP_FR || type == GLP_LO ? kLpInfinity : glp_get_col_ub(P, j);
        std::vector<std::pair<int32_t, double>> entries;
        const int len = glp_get_mat_col(P, j, ind.data(), val.data());
        for (int k = 1; k <= len; ++k) {
            const int32_t row = rowOf[static_cast<size_t>(ind[static_cast<size_t>(k)])];
            if (row >= 0) entries.emplace_back(row, val[static_cast<size_t>(k)]);
        }
        lp.addCol(glp_get_obj_coef(P, j), lo, up, entries);
    }
    glp_delete_prob(P);
    return lp;
}

// A program in the text form "cols C rows R", "row I SENSE RHS RANGE",
// "col J COST LOWER UPPER ROW:COEF ..." (1.7976931348623157e+308 for no
// bound), rows and columns in order.
Lp readLpText(const std::string &path) {
    // An unreadable file only fails the expectation and gives an empty program.
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    Lp lp;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string word;
        // Lines starting with any other word, such as the cols C rows R header, are skipped.
        s >> word;
        if (word == "row") {
            int32_t i = 0;
            char sense = 'E';
            double rhs = 0, range = 0;
            s >> i >> sense >> rhs >> range;
            // addRow gives back the new row's index, so comparing it with the file's index catches
            // rows out of order; columns are checked the same way.
            EXPECT_EQ(lp.addRow(sense, rhs, range), i);
        } else if (word == "col") {
            int32_t j = 0;
            double c = 0, lo = 0, up = 0;
            s >> j >> c >> lo >> up;
            std::vector<std::pair<int32_t, double>> entries;
            std::string entry;
            while (s >> entry) {
                const size_t colon = entry.find(':');
                // Each ROW:COEF word becomes one matrix entry, e.g. 3:-1.5 is row 3 with
                // coefficient -1.5.
                entries.emplace_back(std::stoi(entry.substr(0, colon)),
                                     std::stod(entry.substr(colon + 1)));
            }
            EXPECT_EQ(lp.addCol(c, lo, up, entries), j);
        }
    }
    return lp;
}

glp_prob *toGlpk(const Lp &lp) {
    glp_prob *P = glp_create_prob();
    // The problem is always a minimization; rows and columns are added only when there are some,
    // since GLPK's add calls reject a count of zero.
    glp_set_obj_dir(P, GLP_MIN);
    if (lp.rows() > 0) glp_add_rows(P, lp.rows());
    if (lp.cols() > 0) glp_add_cols(P, lp.cols());
    for (int i = 0; i < lp.rows(); ++i) {
        const double r = lp.rhs[static_cast<size_t>(i)];
        switch (lp.sense[static_cast<size_t>(i)]) {
        case 'E': glp_set_row_bnds(P, i + 1, GLP_FX, r, r); break;
        case 'G': glp_set_row_bnds(P, i + 1, GLP_LO, r, 0); break;
        case 'L': glp_set_row_bnds(P, i + 1, GLP_UP, 0, r); break;
        // Sense R, and any letter other than E, G and L, is read as rhs - range <= row <= rhs, and
        // a zero range makes the row fixed.
        default: {
            const double lo = r - lp.range[static_cast<size_t>(i)];
            if (lo == r) glp_set_row_bnds(P, i + 1, GLP_FX, r, r);
            else glp_set_row_bnds(P, i + 1, GLP_DB, lo, r);
        }
        }
    }
    // The triplet arrays begin with a dummy element because glp_load_matrix reads from index 1,
    // and the Lp's zero-based rows and columns are shifted by one to match.
    std::vector<int> ia(1, 0), ja(1, 0);
    std::vector<double> ar(1, 0.0);
    for (int j = 0; j < lp.cols(); ++j) {
        glp_set_obj_coef(P, j + 1, lp.cost[static_cast<size_t>(j)]);
        setColBounds(P, j + 1, lp.lb[static_cast<size_t>(j)], lp.ub[static_cast<size_t>(j)]);
        for (int e = lp.beg[static_cast<size_t>(j)];
             e < lp.beg[static_cast<size_t>(j)] + lp.cnt[static_cast<size_t>(j)]; ++e) {
            ia.push_back(lp.ind[static_cast<size_t>(e)] + 1);
            ja.push_back(j + 1);
            ar.push_back(lp.val[static_cast<size_t>(e)]);
        }
    }
    // The count passed leaves out the dummy element.
    glp_load_matrix(P, static_cast<int>(ia.size()) - 1, ia.data(), ja.data(), ar.data());
    return P;
}

namespace {

// GLPK sums the objective of its exact solution in doubles, which rounds
// more than once past 2^53; with whole costs and values the sum is taken
// in 128 bits and rounded once.  Other data keep GLPK's sum.
double exactObjective(const Lp &lp, const std::vector<double> &x, double glpkSum) {
    // Any cost or value that is fractional or at least 2^53 in size returns GLPK's own sum;
    // otherwise each product fits in 128 bits, e.g. 2^52 times 2^52 is 2^104.
    __int128 sum = 0;
    for (size_t j = 0; j < x.size(); ++j) {
        const double c = lp.cost[j];
        if (c != std::trunc(c) || x[j] != std::trunc(x[j]) || std::fabs(c) >= 0x1p53 ||
            std::fabs(x[j]) >= 0x1p53)
            return glpkSum;
        sum += static_cast<__int128>(static_cast<int64_t>(c)) * static_cast<int64_t>(x[j]);
    }
    return static_cast<double>(sum);
}

}  // namespace

// Messages and presolve are off; when the solver call fails, the answer keeps its default fields
// and empty vectors, and both infeasible statuses are reported as GLP_NOFEAS.
GlpkAnswer glpkSolve(const Lp &lp, bool exact) {
    glp_prob *P = toGlpk(lp);
    glp_smcp parm;
    glp_init_smcp(&parm);
    parm.msg_lev = GLP_MSG_OFF;
    parm.presolve = GLP_OFF;
    GlpkAnswer a;
    const int ret = exact ? glp_exact(P, &parm) : glp_simplex(P, &parm);
    if (ret == 0) {
        a.status = glp_get_status(P);
        if (a.status == GLP_NOFEAS || a.status == GLP_INFEAS) a.status = GLP_NOFEAS;
        a.objective = glp_get_obj_val(P);
        readAnswer(P, lp, a.x, a.y, a.d);
        // Only the exact solver's objective is recomputed, from the primal values just read.
        if (exact) a.objective = exactObjective(lp, a.x, a.objective);
    }
    glp_delete_prob(P);
    return a;
}

// glp_warm_up factorizes the module's basis and computes its primal and dual values, which
// readAnswer records before any pivot; the simplex then finds how many iterations are still
// needed. A nonzero warm-up result, such as for a singular basis, leaves the vectors and the solve
// untouched.
WarmStart glpkFromBasis(const Lp &lp, const std::vector<uint8_t> &colStat,
                        const std::vector<uint8_t> &rowStat) {
    glp_prob *P = toGlpk(lp);
    for (int i = 0; i < lp.rows(); ++i)
        glp_set_row_stat(P, i + 1,
                         rowStatus(rowStat[static_cast<size_t>(i)], glp_get_row_type(P, i + 1)));
    for (int j = 0; j < lp.cols(); ++j)
        glp_set_col_stat(P, j + 1,
                         colStatus(colStat[static_cast<size_t>(j)], glp_get_col_type(P, j + 1)));
    WarmStart w;
    w.warmUp = glp_warm_up(P);
    if (w.warmUp == 0) {
        readAnswer(P, lp, w.x, w.y, w.d);
        glp_smcp parm;
        glp_init_smcp(&parm);
        parm.msg_lev = GLP_MSG_OFF;
        parm.presolve = GLP_OFF;
        // Iterations are taken as a difference because GLPK's iteration count accumulates on the
        // problem object.
        const int before = glp_get_it_cnt(P);
        if (glp_simplex(P, &parm) == 0) {
            w.iterations = glp_get_it_cnt(P) - before;
            w.status = glp_get_status(P);
            w.objective = glp_get_obj_val(P);
        }
    }
    glp_delete_prob(P);
    return w;
}

// Each reduced cost is the column's cost minus its entries times the row duals, e.g. cost 4 with
// entry 1 in row 0 and -1 in row 2, y0 = 3 and y2 = 1, gives 4 - 3 + 1 = 2; y needs one value per
// row.
std::vector<double> reducedCostsOf(const Lp &lp, const std::vector<double> &y) {
    std::vector<double> d(lp.cost);
    for (int j = 0; j < lp.cols(); ++j)
        for (int e = lp.beg[static_cast<size_t>(j)];
             e < lp.beg[static_cast<size_t>(j)] + lp.cnt[static_cast<size_t>(j)]; ++e)
            d[static_cast<size_t>(j)] -= lp.val[static_cast<size_t>(e)] *
                                         y[static_cast<size_t>(lp.ind[static_cast<size_t>(e)])];
    return d;
}

// Every arc gets a flow within its bounds first, and each node's row is set around the net outflow
// that flow yields, so the program stays feasible at those flows through scaling, reflection,
// dropped rows and negated columns.
Lp randomLp(std::mt19937 &rng, const LpSpec &spec) {
    auto uniform = [&](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
    };
    auto chance = [&](int32_t percent) { return uniform(1, 100) <= percent; };
    const int32_t n = spec.nodes;
    struct Arc {
        int32_t t, h;
        double c, lo, up, x;
    };
    std::vector<Arc> arcs;
    std::vector<double> outflow(static_cast<size_t>(n), 0.0);
    auto frac = [&]() { return spec.fractional ? uniform(0, 3) / 4.0 : 0.0; };
    for (int32_t k = 0; k < spec.arcs; ++k) {
        Arc a{};
        a.t = uniform(0, n - 1);
        // h is drawn from n - 1 values and moved past t, so no arc is a loop, e.g. t = 2 with a
        // draw of 2 gives h = 3.
        a.h = uniform(0, n - 2);
        if (a.h >= a.t) ++a.h;
        // frac adds a quarter step only when fractional is set, e.g. 3 / 4.0 = 0.75.
        a.lo = chance(20) ? uniform(1, 3) + frac() : 0.0;
        a.up = chance(25) ? kLpInfinity : a.lo + uniform(2, 12) + frac();
        // uncapacitated arcs cost more, so that most programs are bounded
        a.c = (infinite(a.up) ? uniform(1, 20) : uniform(-5, 20)) + frac();
        const double span = infinite(a.up) ? 6.0 : a.up - a.lo;
        // The flow is a floored share of the span, with a span of 6 on uncapacitated arcs, so x
        // never leaves [lo, up].
        a.x = a.lo + std::floor(span * uniform(0, 100) / 100.0);
        outflow[static_cast<size_t>(a.t)] += a.x;
        outflow[static_cast<size_t>(a.h)] -= a.x;
        arcs.push_back(a);
    }
    // Rows: node i's net outflow, feasible at the flows drawn above.
    struct Row {
        char sense;
        double lo, hi;  // bounds of the activity
    };
    std::vector<Row> rowsOf(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const double b = outflow[static_cast<size_t>(i)];
        Row r{'E', b, b};
        if (spec.inequalities) {
            // With inequalities, pick 0 keeps the equality, 1 and 2 loosen one side by 0 to 3, and
            // 3 (only when ranged) widens both sides, so b stays inside every row.
            const int32_t pick = uniform(0, spec.ranged ? 3 : 2);
            if (pick == 1) r = Row{'G', b - uniform(0, 3), kLpInfinity};
            if (pick == 2) r = Row{'L', -kLpInfinity, b + uniform(0, 3)};
            if (pick == 3) r = Row{'R', b - uniform(0, 3), b + uniform(1, 3)};
        }
        rowsOf[static_cast<size_t>(i)] = r;
    }
    // Row factors: a scale and a sign.
    const double scales[] = {1.0, 2.0, 0.5, 3.0};
    std::vector<double> factor(static_cast<size_t>(n), 1.0);
    for (int32_t i = 0; i < n; ++i) {
        // Scales come from the four-value table, and with reflect about 40 percent of the rows
        // also change sign.
        double f = spec.scale ? scales[uniform(0, 3)] : 1.0;
        if (spec.reflect && chance(40)) f = -f;
        factor[static_cast<size_t>(i)] = f;
    }
    const int32_t dropped = spec.dropRow ? uniform(0, n - 1) : -1;
    std::vector<int32_t> rowIndex(static_cast<size_t>(n), -1);
    Lp lp;
    for (int32_t i = 0; i < n; ++i) {
        if (i == dropped) continue;
        const Row &r = rowsOf[static_cast<size_t>(i)];
        const double f = factor[static_cast<size_t>(i)];
        // the activity times f lies between the ends times f
        auto times = [&](double v) {
            // An infinite end stays infinite, its sign changed when f is negative; finite ends are
            // multiplied, and a negative f swaps the ends, e.g. 1..4 with f = -2 becomes -8..-2.
            return infinite(v) ? (v > 0) == (f > 0) ? kLpInfinity : -kLpInfinity : v * f;
        };
        double lo = times(r.lo), hi = times(r.hi);
        if (f < 0) std::swap(lo, hi);
        int32_t row;
        // The scaled ends choose the sense: an equality stays E, a row infinite above becomes G,
        // one infinite below L, and the rest R with rhs hi and range hi - lo.
        if (r.sense == 'E') row = lp.addRow('E', lo);
        else if (infinite(hi)) row = lp.addRow('G', lo);
        else if (infinite(lo)) row = lp.addRow('L', hi);
        else row = lp.addRow('R', hi, hi - lo);
        rowIndex[static_cast<size_t>(i)] = row;
    }
    for (const Arc &a : arcs) {
        std::vector<std::pair<int32_t, double>> entries;
        const int32_t rt = rowIndex[static_cast<size_t>(a.t)],
                      rh = rowIndex[static_cast<size_t>(a.h)];
        // Only uncapacitated arcs may be negated: the column stands for -x, with cost -c, bounds
        // from minus infinity to -lo and entries of flipped sign, so the drawn flow still meets
        // every row.
        const bool negated = spec.negate && infinite(a.up) && chance(50);
        const double sign = negated ? -1.0 : 1.0;
        // An end at the dropped row has rowIndex -1 and adds no entry; when both entries exist
        // their order is swapped half the time.
        if (rt >= 0) entries.emplace_back(rt, sign * factor[static_cast<size_t>(a.t)]);
        if (rh >= 0) entries.emplace_back(rh, -sign * factor[static_cast<size_t>(a.h)]);
        if (chance(50) && entries.size() == 2) std::swap(entries[0], entries[1]);
        if (negated) lp.addCol(-a.c, -kLpInfinity, -a.lo, entries);
        else lp.addCol(a.c, a.lo, a.up, entries);
    }
    return lp;
}

// An instance without a result gives the outcome's defaults; ids 780 and 781 fill netRows and
// netCols, and the arrays and basis are read only when the status has a solution.
LpOutcome McfLpFixture::readLp(uint32_t call, const Lp &lp) {
    LpOutcome o;
    o.call = call;
    if (inst->result == nullptr) return o;
    slots().getIntResult(inst, ZT_RES_STATUS, &o.status);
    slots().getIntResult(inst, 780, &o.netRows);
    slots().getIntResult(inst, 781, &o.netCols);
    slots().getDoubleResult(inst, ZT_RES_OBJECTIVE, &o.objective);
    if (!zt::Mcf_HasSolution(o.status)) return o;
    // Here a failing count call, or a count other than the program's size, fails the test: x and d
    // need one entry per column, y and act one per row.
    auto array = [&](uint32_t id, std::vector<double> &out, int32_t expected) {
        uint64_t count = 0;
        EXPECT_EQ(slots().getResultCount(inst, id, &count), 0u);
        EXPECT_EQ(count, static_cast<uint64_t>(expected)) << "array " << id;
        out.assign(count, 0.0);
        if (count > 0) {
            EXPECT_EQ(slots().getDoubleArray(inst, id, count, out.data()), 0u);
        }
    };
    array(1400, o.x, lp.cols());
    array(1401, o.y, lp.rows());
    array(1402, o.d, lp.cols());
    array(1403, o.act, lp.rows());
    o.colStat.assign(static_cast<size_t>(lp.cols()), 0);
    o.rowStat.assign(static_cast<size_t>(lp.rows()), 0);
    // The status arrays are sized to the program before the call, and the slot's return code is
    // kept in basisCall.
    o.basisCall = slots().getMcfBasis(inst, o.colStat.data(), o.rowStat.data());
    return o;
}

}  // namespace mcftest
