// A flow built from a linear program handed back in the program's terms:
// the primal value of each column, the dual value of each row (its network
// potential undone through the row's reflection and scale, so that
// d_j = c_j - sum_i a_ij y_i holds for every network column), the reduced
// cost of each column, the activity of each row, and the basis status of
// each column and row.
#include <cmath>

#include "base/rounding.h"
#include "flow/lp.h"
#include "flow/mcf_numerics.h"
#include "graph/graph_mem.h"

namespace zt {

namespace {

using ztg::allocArray;
using ztg::poolFree;

enum : uint8_t {
    kBasisFree = 1,
    kBasisBasic = 2,
    kBasisUpper = 4,
    kBasisLower = 8,
    kBasisOther = 16,
};

bool solvedNetwork(const MCF *m) { return m != nullptr && Mcf_HasValues(m); }

// Calls f(network, local link, whole link) for every link of the record.
template <typename F>
void forEachLink(const MCF *r, F &&f) {
    if (r->subMcf == nullptr) {
        if (r->built == 0) return;
        for (uint64_t k = 0; k < r->arcNum; ++k) f(r, k, static_cast<int64_t>(k));
        return;
    }
    for (int32_t q = 0; q < r->numSubMcf; ++q) {
        const MCF *sub = r->subMcf[q];
        if (sub == nullptr || sub->built == 0) continue;
        for (uint64_t a = 0; a < sub->arcNum; ++a) f(sub, a, sub->origArc[a]);
    }
}
// Calls f(network, local node, whole node) for every node with a row.
template <typename F>
void forEachRowNode(const MCF *r, F &&f) {
    if (r->subMcf == nullptr) {
        if (r->built == 0) return;
        for (int32_t i = 0; i < r->nodeNumNoDum; ++i) f(r, i, i);
        return;
    }
    for (int32_t q = 0; q < r->numSubMcf; ++q) {
        const MCF *sub = r->subMcf[q];
        if (sub == nullptr || sub->built == 0) continue;
        for (int32_t i = 0; i < sub->nodeNumNoDum; ++i) f(sub, i, sub->origNode[i]);
    }
}

int32_t columnOf(const MCF *r, int64_t link) {
    return r->netToLpColInd != nullptr ? r->netToLpColInd[link] : static_cast<int32_t>(link);
}
int32_t rowOf(const MCF *r, int32_t node) {
    return r->netToLpRowInd != nullptr ? r->netToLpRowInd[node] : node;
}

// The dual of LP row `row`, whose network row is node i of m: the node's
// dual, its sign turned for an 'L' row (which entered the network as a 'G'
// row) and for a reflected row, divided by the row's scale.
double lpRowDual(const MCF *whole, const MCF *network, int32_t node, int32_t row) {
    double d = Mcf_NodeDual(network, node);
    if (whole->lp.rowSense != nullptr && whole->lp.rowSense[row] == 'L') d = 0.0 - d;
    if (whole->flip != nullptr && whole->flip[row] == 1) d = 0.0 - d;
    if (whole->rowScale != nullptr && d != 0.0) d /= whole->rowScale[row];
    return d;
}

// What a value computed as a sum may be off by: a few units in the last
// place of its summed terms, per term (eight times the standard bound of a
// dot product of that many terms).
struct Rounding {
    double magnitude = 0.0;  // the sum of the terms' magnitudes
    int32_t terms = 0;
    void add(double term) {
        magnitude += std::fabs(term);
        ++terms;
    }
    double allowance() const { return 8.0 * Rounding_Gamma(terms) * magnitude; }
};

// The status of a nonbasic column or row slack of value x.  Between two
// finite bounds, a value within the rounding of its sum (slack) of a bound
// is at that bound: a nonbasic value sits at one, and its rounding must not
// send it to the other side.  Only a value away from both takes the side of
// betweenLower.
uint8_t classify(double lb, double ub, double value, double tol, double slack, bool betweenLower) {
    const bool finLo = lb > -kLpInf, finUp = ub < kLpInf;
    if (finLo && finUp) {
        if (value <= lb + slack) return kBasisLower;
        if (value >= ub - slack) return kBasisUpper;
        return betweenLower ? kBasisLower : kBasisUpper;
    }
    if (finLo) return value <= lb + tol ? kBasisLower : kBasisOther;
    if (finUp) return value >= ub - tol ? kBasisUpper : kBasisOther;
    return std::fabs(value) <= kMcfZero ? kBasisFree : kBasisOther;
}

// The row activities of the column values; with rounding, also the terms
// each activity sums.
void activities(const MCF *r, const double *colValues, double *out, Rounding *rounding = nullptr) {
    for (int32_t i = 0; i < r->lp.nOrigRows; ++i) out[i] = 0.0;
    if (r->lp.matBeg == nullptr || r->lp.matCnt == nullptr) return;
    // A column at 0 adds nothing, whatever its entries hold (a column left
    // out of the network may hold entries that are not numbers).
    for (int32_t j = 0; j < r->lp.nOrigCols; ++j) {
        if (colValues[j] == 0.0) continue;
        for (int32_t e = r->lp.matBeg[j]; e < r->lp.matBeg[j] + r->lp.matCnt[j]; ++e) {
            const double term = colValues[j] * r->lp.matVal[e];
            out[r->lp.matInd[e]] += term;
            if (rounding != nullptr) rounding[r->lp.matInd[e]].add(term);
        }
    }
}

}  // namespace

bool Mcf_ColumnNegated(const MCF *r, int32_t c) noexcept {
    if (r == nullptr || c < 0 || c >= r->lp.nOrigCols) return false;
    if (r->lpColNegated != nullptr) return r->lpColNegated[c] != 0;
    return r->lp.colLB != nullptr && r->lp.colUB != nullptr &&
           Lp_ColumnNegated(r->lp.colLB[c], r->lp.colUB[c]);
}

uint32_t Mcf_GetPrimal(const MCF *r, double *out) noexcept {
    if (r == nullptr || out == nullptr) return ZT_E_INVALID;
    const McfOptions *o = r->options;
    const bool unsplit = r->subMcf == nullptr;
    forEachLink(r, [&](const MCF *m, uint64_t k, int64_t link) {
        const int32_t c = columnOf(r, link);
        double x = Mcf_ArcFlow(m, m->arcId[k]);
        if (Mcf_ColumnNegated(r, c)) x = 0.0 - x;
        out[c] = x;
        if (unsplit && x != 0.0 && Mcf_Tracing(o, kTraceSteps)) {
            const int32_t e = m->arcId[k];
            Mcf_Trace(o, kTraceSteps, u"a:%4d o:%4d i:%4lld primalSol:%10g source:%d target:%d",
                      Mcf_I32(k), c, static_cast<int64_t>(e), x, m->arcs._source[e],
                      m->arcs._target[e]);
        }
    });
    if (r->lp.colLB != nullptr && r->lp.colUB != nullptr && Mcf_Tracing(o, kTraceSummary)) {
        const double tol = o->feasTol;
        forEachLink(r, [&](const MCF *, uint64_t, int64_t link) {
            const int32_t c = columnOf(r, link);
            if (out[c] < r->lp.colLB[c] - tol || out[c] > r->lp.colUB[c] + tol)
                Mcf_Trace(o, kTraceSummary,
                          u"ERROR: o:%d primal:%12.10f colLB:%12.10f colUB:%12.10f", c, out[c],
                          r->lp.colLB[c], r->lp.colUB[c]);
        });
    }
    return ZT_OK;
}

uint32_t Mcf_GetDual(const MCF *r, double *out) noexcept {
    if (r == nullptr || out == nullptr) return ZT_E_INVALID;
    const McfOptions *o = r->options;
    const bool unsplit = r->subMcf == nullptr;
    forEachRowNode(r, [&](const MCF *m, int32_t i, int32_t node) {
        const int32_t row = rowOf(r, node);
        const double d = lpRowDual(r, m, i, row);
        out[row] = d;
        if (unsplit && r->lp.rowSense != nullptr && r->flip != nullptr &&
            Mcf_Tracing(o, kTraceDetail))
            Mcf_Trace(o, kTraceDetail, u"GetDual o:%5d n:%5d pi:%10g dual: %10g sense:%hc flip:%d",
                      row, i, solvedNetwork(m) ? m->tree._pi[i] : 0.0, d,
                      static_cast<int32_t>(r->lp.rowSense[row]), r->flip[row]);
    });
    if (r->lp.rowSense != nullptr && Mcf_Tracing(o, kTraceSummary)) {
        const double tol = o->optTol;
        forEachRowNode(r, [&](const MCF *, int32_t, int32_t node) {
            const int32_t row = rowOf(r, node);
            if (r->lp.rowSense[row] == 'G' && out[row] < -tol)
                Mcf_Trace(o, kTraceSummary, u"ERROR r:%d sense G dual:%g", row, out[row]);
            if (r->lp.rowSense[row] == 'L' && out[row] > tol)
                Mcf_Trace(o, kTraceSummary, u"ERROR r:%d sense L dual:%g", row, out[row]);
        });
    }
    return ZT_OK;
}

uint32_t Mcf_GetLpArray(MCF *r, int32_t id, double *out) noexcept {
    if (r == nullptr || out == nullptr) return ZT_E_INVALID;
    switch (id) {
    case ZT_MCF_RES_FLOWS: return Mcf_GetPrimal(r, out);
    case ZT_MCF_RES_DUALS: return Mcf_GetDual(r, out);
    case ZT_MCF_RES_REDUCED_COSTS: {
        // The network's own costs (which loads may have changed) with the
        // potentials; a negated column's reduced cost changes sign.
        const bool checks = r->subMcf == nullptr && Mcf_Tracing(r->options, kTraceDetail);
        forEachLink(r, [&](const MCF *m, uint64_t k, int64_t link) {
            const int32_t c = columnOf(r, link);
            double d = Mcf_LinkReducedCost(m, k, c, checks);
            if (Mcf_ColumnNegated(r, c)) d = 0.0 - d;
            out[c] = d;
        });
        return ZT_OK;
    }
    case ZT_MCF_RES_ROW_ACTIVITIES: {
        double *x = allocArray<double>(r->env, static_cast<uint64_t>(r->lp.nOrigCols), true);
        if (x == nullptr) return ZT_E_NOMEM;
        Mcf_GetPrimal(r, x);
        activities(r, x, out);
        const McfOptions *o = r->options;
        if (Mcf_Tracing(o, kTraceSteps))
            for (int32_t i = 0; i < r->lp.nOrigRows; ++i)
                Mcf_Trace(o, kTraceSteps, u"j:%4d rowAct:%g sense:%hc range:%g rhs:%g", i, out[i],
                          static_cast<int32_t>(r->lp.rowSense[i]),
                          r->lp.range != nullptr ? r->lp.range[i] : 0.0, r->lp.rhs[i]);
        poolFree(r->env, x);
        return ZT_OK;
    }
    default: return ZT_E_INVALID;
    }
}

namespace {

// The statuses of one network's columns and rows.
void basisStatusOf(const MCF *whole, const MCF *m, const McfOptions *o, const double *primal,
                   const double *dual, const double *activity, const Rounding *rounding,
                   uint8_t *colStat, uint8_t *rowStat) {
    const double tol = o != nullptr ? o->feasTol : kMcfDefaultTol;
    const bool detailLines = Mcf_Tracing(o, kTraceDetail);
    if (detailLines)
        Mcf_Trace(o, kTraceDetail, u"Get Basis sd= (%g,%g) addedArt=%d nodeNum=%d arcNum=%d",
                  m->sumSupply.lb, m->sumSupply.ub, m->addedArt, m->nodeNum, Mcf_I32(m->arcNum));
    int32_t nBasics = 0;
    const bool split = whole->subMcf != nullptr;
    for (uint64_t k = 0; k < m->arcNum; ++k) {
        const int64_t link = split ? m->origArc[k] : static_cast<int64_t>(k);
        const int32_t c = columnOf(whole, link);
        const int32_t e = m->arcId[k];
        const int32_t s = m->arcs._source[e], t = m->arcs._target[e];
        if (m->arcs._state[e] == kStateTree) {
            colStat[c] = kBasisBasic;
            ++nBasics;
            if (detailLines)
                Mcf_Trace(o, kTraceDetail, u"nBasics=%d col a=%d i=%d o=%d basic src=%d tar=%d",
                          nBasics, Mcf_I32(k), e, c, s, t);
            continue;
        }
        // The bounds in force are the arc's, which loads may have changed
        // since the build, turned back for a negated column.
        double lb = Mcf_LowerOf(m, static_cast<uint64_t>(e)), ub = m->arcs._upper[e];
        if (Mcf_ColumnNegated(whole, c)) {
            const double lower = lb;
            lb = 0.0 - ub;
            ub = 0.0 - lower;
        }
        const double x = primal[c];
        const double rc = m->arcs._cost[e] + m->tree._pi[s] - m->tree._pi[t];
        // x is the arc's flow plus its lower bound
        Rounding sum;
        sum.add(x);
        sum.add(std::fabs(lb) + std::fabs(ub));
        colStat[c] = classify(lb, ub, x, tol, sum.allowance(), rc > 0);
        if (detailLines)
            Mcf_Trace(o, kTraceDetail,
                      u"col a=%d i=%d o=%d nonbasic src=%d tar=%d lb=%g ub=%g sol=%g status=%d",
                      Mcf_I32(k), e, c, s, t, lb, ub, x, static_cast<int32_t>(colStat[c]));
    }
    for (int32_t i = 0; i < m->nodeNumNoDum; ++i) {
        const int32_t node = split ? m->origNode[i] : i;
        const int32_t row = rowOf(whole, node);
        const uint64_t e = m->arcNum + static_cast<uint64_t>(i);
        if (m->arcs._state[e] == kStateTree) {
            rowStat[row] = kBasisBasic;
            ++nBasics;
            if (detailLines)
                Mcf_Trace(o, kTraceDetail,
                          u"nBasics=%d ART col i=%d n=%d basic src=%d tar=%d pi=%g", nBasics,
                          Mcf_I32(e), i, m->arcs._source[e], m->arcs._target[e], m->tree._pi[i]);
            continue;
        }
        const uint8_t sense = whole->lp.rowSense[row];
        const double rhs = whole->lp.rhs[row];
        double lo = 0.0, up = 0.0;
        switch (sense) {
        case 'L':
            lo = -kLpInf;
            up = rhs;
            break;
        case 'G':
            lo = rhs;
            up = kLpInf;
            break;
        case 'E': lo = up = rhs; break;
        case 'R':
            lo = rhs - whole->lp.range[row];
            up = rhs;
            break;
        default: break;
        }
        // the activity's own sum, and lo from rhs and range
        Rounding sum = rounding[row];
        sum.add(rhs);
        if (sense == 'R') sum.add(whole->lp.range[row]);
        uint8_t st = classify(lo, up, activity[row], tol, sum.allowance(), dual[row] > 0);
        if (st == kBasisUpper) st = kBasisLower;
        else if (st == kBasisLower) st = kBasisUpper;
        if (sense == 'E') st = dual[row] >= 0 ? kBasisUpper : kBasisLower;
        rowStat[row] = st;
        if (detailLines)
            Mcf_Trace(o, kTraceDetail,
                      u"row: n%d o:%d sense:%c act=%g rowRhs=%g rowRange=%g dual=%g status=%d", i,
                      row, static_cast<int32_t>(sense), activity[row], rhs,
                      whole->lp.range != nullptr ? whole->lp.range[row] : 0.0, dual[row],
                      static_cast<int32_t>(st));
    }
    if (detailLines)
        Mcf_Trace(o, kTraceDetail, u"nBasics = %d nodeNumNoDum = %d addedArt = %d", nBasics,
                  m->nodeNumNoDum, m->addedArt);
}

// The values per column and row that the statuses are read from, freed on
// every return.
struct BasisWork {
    Environment *env;
    double *primal = nullptr;
    double *dual = nullptr;
    double *activity = nullptr;
    Rounding *rounding = nullptr;
    int32_t *netRow = nullptr;  // the summary's flag of the network rows
    ~BasisWork() {
        poolFree(env, primal);
        poolFree(env, dual);
        poolFree(env, activity);
        poolFree(env, rounding);
        poolFree(env, netRow);
    }
};

}  // namespace

uint32_t Mcf_GetBasis(MCF *r, uint8_t *colStat, uint8_t *rowStat) noexcept {
    if (r == nullptr || colStat == nullptr || rowStat == nullptr) return ZT_E_INVALID;
    // A flow not built from a linear program has no columns or rows to
    // describe.
    if (r->netToLpColInd == nullptr || r->lp.colLB == nullptr || r->lp.rowSense == nullptr)
        return r->lpColToLink != nullptr && !Mcf_HasSolution(r->solverStatus) ? ZT_OK
                                                                              : ZT_E_INVALID;
    // A component without a basis answers that none exists
    if (r->subMcf == nullptr) {
        if (r->basisStatus == static_cast<int32_t>(ZT_E_NOBASIS)) return ZT_E_NOBASIS;
    } else {
        for (int32_t q = 0; q < r->numSubMcf; ++q)
            if (r->subMcf[q] != nullptr &&
                r->subMcf[q]->basisStatus == static_cast<int32_t>(ZT_E_NOBASIS))
                return ZT_E_NOBASIS;
    }
    // Without a solution the values are not written
    if (!Mcf_HasSolution(r->solverStatus)) return ZT_OK;
    // The values per column and row, zero until written
    Environment *env = r->env;
    BasisWork work{env};
    const auto colCount = static_cast<uint64_t>(r->lp.nOrigCols);
    const auto rowCount = static_cast<uint64_t>(r->lp.nOrigRows);
    double *primal = work.primal = allocArray<double>(env, colCount, true);
    double *dual = work.dual = allocArray<double>(env, rowCount, true);
    double *activity = work.activity = allocArray<double>(env, rowCount, true);
    Rounding *rounding = work.rounding = allocArray<Rounding>(env, rowCount, true);
    if (primal == nullptr || dual == nullptr || activity == nullptr || rounding == nullptr)
        return ZT_E_NOMEM;
    Mcf_GetPrimal(r, primal);
    Mcf_GetDual(r, dual);
    activities(r, primal, activity, rounding);
    const McfOptions *o = r->options;
    // Each solved network writes its columns and rows
    if (r->subMcf == nullptr) {
        if (solvedNetwork(r))
            basisStatusOf(r, r, o, primal, dual, activity, rounding, colStat, rowStat);
    } else {
        for (int32_t q = 0; q < r->numSubMcf; ++q) {
            const MCF *sub = r->subMcf[q];
            if (!solvedNetwork(sub)) continue;
            Mcf_Trace(o, kTraceDetail, u"SubMCF m = %d", q);
            basisStatusOf(r, sub, r->subOptions, primal, dual, activity, rounding, colStat,
                          rowStat);
        }
    }
    // The summary
    if (Mcf_Tracing(o, kTraceDetail)) {
        int32_t *netRow = work.netRow = allocArray<int32_t>(env, rowCount, true);
        if (netRow == nullptr) return ZT_E_NOMEM;
        for (int32_t i = 0; i < r->nodeNumNoDum; ++i) netRow[rowOf(r, i)] = 1;
        Mcf_Trace(o, kTraceDetail, u"Orig nCols=%d nRows=%d", r->lp.nOrigCols, r->lp.nOrigRows);
        int32_t cols = 0, rows = 0, netRows = 0, nonNetRows = 0;
        for (int32_t c = 0; c < r->lp.nOrigCols; ++c)
            if (r->lpColToLink[c] >= 0 && colStat[c] == kBasisBasic) ++cols;
        for (int32_t i = 0; i < r->lp.nOrigRows; ++i) {
            const bool net = netRow[i] != 0;
            if (rowStat[i] == kBasisBasic) {
                Mcf_Trace(
                    o, kTraceDetail,
                    net ? u"row %d is basic (network row)" : u"row %d is basic (non-network row)",
                    i);
                ++rows;
                ++(net ? netRows : nonNetRows);
            } else if (net) {
                Mcf_Trace(o, kTraceDetail, u"row %d is nonbasic", i);
            } else {
                Mcf_Trace(o, kTraceDetail, u"row %d is nonbasic *** non-network row *** stat=%d", i,
                          static_cast<int32_t>(rowStat[i]));
            }
        }
        Mcf_Trace(o, kTraceDetail, u"nBasics               = %d", cols + rows);
        Mcf_Trace(o, kTraceDetail, u"nBasicsFromNonNetRows = %d", nonNetRows);
        Mcf_Trace(o, kTraceDetail, u"nBasicsFromNetRows    = %d", netRows);
        Mcf_Trace(o, kTraceDetail, u"nBasicsFromCols       = %d", cols);
        Mcf_Trace(o, kTraceDetail, u"nBasicsFromRows       = %d", rows);
    }
    return ZT_OK;
}

}  // namespace zt
