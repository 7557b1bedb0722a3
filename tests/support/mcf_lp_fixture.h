// Linear programs for the flow's LP entries (slots 35 to 40): a program
// held by columns as the entries take it, built row by row and column by
// column, the calls through the entry slots, and GLPK's simplex on the same
// program as the oracle (test-only).
#pragma once

#include <glpk.h>

#include <cfloat>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "flow/lp.h"
#include "tests/support/mcf_fixture.h"

namespace mcftest {

inline constexpr double kLpInfinity = DBL_MAX;

struct Lp {
    std::vector<double> cost, lb, ub, rhs, range;
    std::vector<uint8_t> sense;
    std::vector<double> val;
    std::vector<int32_t> ind, cnt, beg;
    int32_t cols() const { return static_cast<int32_t>(cost.size()); }
    int32_t rows() const { return static_cast<int32_t>(rhs.size()); }
    int32_t nonzeros() const { return static_cast<int32_t>(val.size()); }
    int32_t addRow(char s, double r, double rg = 0.0) {
        sense.push_back(static_cast<uint8_t>(s));
        rhs.push_back(r);
        range.push_back(rg);
        return rows() - 1;
    }
    int32_t addCol(double c, double l, double u, std::vector<std::pair<int32_t, double>> entries) {
        cost.push_back(c);
        lb.push_back(l);
        ub.push_back(u);
        beg.push_back(nonzeros());
        cnt.push_back(static_cast<int32_t>(entries.size()));
        for (const auto &[r, v] : entries) {
            ind.push_back(r);
            val.push_back(v);
        }
        return cols() - 1;
    }
    zt::LpInput input() const {
        return zt::LpInput{cols(),     rows(),     nonzeros(),   cost.data(),  lb.data(),
                           ub.data(),  rhs.data(), range.data(), sense.data(), val.data(),
                           ind.data(), cnt.data(), beg.data()};
    }
};

// What the module answered for a program, read through the slots.
struct LpOutcome {
    uint32_t call = 0;
    int32_t status = -100;
    double objective = 0.0;
    int32_t netRows = -5, netCols = -5;
    std::vector<double> x, y, d, act;
    std::vector<uint8_t> colStat, rowStat;
    uint32_t basisCall = 0;
};

// Columns and rows the module's basis statuses call basic.
inline int32_t basicCount(const LpOutcome &o) {
    int32_t basics = 0;
    for (uint8_t s : o.colStat) basics += s == 2;
    for (uint8_t s : o.rowStat) basics += s == 2;
    return basics;
}

// GLPK on the same program.
struct GlpkAnswer {
    int status = 0;  // GLP_OPT, GLP_NOFEAS, GLP_UNBND, or 0 when it failed
    double objective = 0.0;
    std::vector<double> x, y, d;
};

// Programs read from files: free MPS through GLPK (the objective row left
// out), and the text form "cols C rows R", "row I SENSE RHS RANGE",
// "col J COST LOWER UPPER ROW:COEF ..." (rows and columns in order,
// 1.7976931348623157e+308 for no bound, "nan" a NaN coefficient).
Lp readMps(const std::string &path);
Lp readLpText(const std::string &path);

// The program as a GLPK problem (the caller deletes it).
glp_prob *toGlpk(const Lp &lp);
GlpkAnswer glpkSolve(const Lp &lp, bool exact);

// The module's statuses loaded into GLPK: warm-up status, GLPK's duals and
// reduced costs from that basis, and the iterations a simplex from it takes.
struct WarmStart {
    int warmUp = -1;
    std::vector<double> y, d, x;
    int iterations = -1;
    int status = 0;
    double objective = 0.0;
};
WarmStart glpkFromBasis(const Lp &lp, const std::vector<uint8_t> &colStat,
                        const std::vector<uint8_t> &rowStat);

// A random network written as a program whose rows are networks after
// scaling and reflection: per node a row (sense E, G, L or R by the spec),
// optionally scaled and reflected; per arc a column, optionally negated (a
// column with an infinite lower bound); one node's row may be dropped, which
// leaves its arcs one-ended.
struct LpSpec {
    int32_t nodes = 6;
    int32_t arcs = 14;
    bool scale = true;
    bool reflect = true;
    bool negate = true;
    bool dropRow = false;
    bool ranged = true;
    bool inequalities = true;
    bool fractional = false;  // non-integer costs and bounds
};
Lp randomLp(std::mt19937 &rng, const LpSpec &spec);

class McfLpFixture : public McfFixture {
protected:
    LpOutcome readLp(uint32_t call, const Lp &lp);
    LpOutcome solveLp(const Lp &lp) { return readLp(callSolve(lp), lp); }
    uint32_t callSolve(const Lp &lp) {
        const zt::LpInput in = lp.input();
        return slots().solveMcfFromLp(inst, in.nOrigCols, in.nOrigRows, in.nOrigNonzeros, in.cost,
                                      in.colLB, in.colUB, in.rhs, in.range, in.rowSense, in.matVal,
                                      in.matInd, in.matCnt, in.matBeg);
    }
    uint32_t callBuild(const Lp &lp) {
        const zt::LpInput in = lp.input();
        return slots().buildMcfFromLp(inst, in.nOrigCols, in.nOrigRows, in.nOrigNonzeros, in.cost,
                                      in.colLB, in.colUB, in.rhs, in.range, in.rowSense, in.matVal,
                                      in.matInd, in.matCnt, in.matBeg);
    }
    uint32_t callBuildNet(const Lp &lp, const std::vector<int32_t> &rows,
                          const std::vector<int32_t> &cols, const std::vector<int32_t> &reflect,
                          const std::vector<double> &scale) {
        const zt::LpInput in = lp.input();
        return slots().buildMcfFromLpNet(
            inst, in.nOrigCols, in.nOrigRows, in.nOrigNonzeros, in.cost, in.colLB, in.colUB, in.rhs,
            in.range, in.rowSense, in.matVal, in.matInd, in.matCnt, in.matBeg,
            static_cast<int32_t>(rows.size()), rows.data(), static_cast<int32_t>(cols.size()),
            cols.data(), reflect.data(), scale.data());
    }
};

// d_j = c_j - sum_i a_ij y_i for every column, from the module's duals.
std::vector<double> reducedCostsOf(const Lp &lp, const std::vector<double> &y);

}  // namespace mcftest
