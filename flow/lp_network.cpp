// The network of a linear program's network part: every network row a node,
// every network column whose entries in the network rows are one +1 and one
// -1 (after the row's scale and reflection) a link from the +1 row to the
// -1 row, a column with one such end a link to or from a dummy node, and
// the row senses and right-hand sides as bounds of each node's net outflow.
// Also the check of the caller's LP arrays before anything reads them.
#include <bit>
#include <cfloat>
#include <cmath>

#include "base/text.h"
#include "flow/lp.h"
#include "graph/graph_mem.h"
#include "graph/net_arrays.h"

namespace zt {

namespace {

using ztg::allocArray;
using ztg::poolFree;

bool knownSense(uint8_t s) { return s == 'E' || s == 'L' || s == 'G' || s == 'R'; }

// The bounds of a network row's net outflow from its sense, right-hand side
// and range, the row divided by its effective scale: a negative scale
// turns a one-sided row the other way.  Unbounded ends are the missing
// values M and I; an unknown sense leaves both ends the plain missing value.
struct OutflowBounds {
    double lo = kMissing, hi = kMissing;
};
OutflowBounds rowOutflowBounds(uint8_t sense, double rhs, double range, double scale) {
    const double missM = Missing_ForLetter(u'M'), missI = Missing_ForLetter(u'I');
    const double v = rhs / scale;
    switch (sense) {
    case 'E': return {v, v};
    case 'L': return scale > 0 ? OutflowBounds{missM, v} : OutflowBounds{v, missI};
    case 'G': return scale < 0 ? OutflowBounds{missM, v} : OutflowBounds{v, missI};
    case 'R': {
        const double w = (rhs - range) / scale;
        return scale > 0 ? OutflowBounds{w, v} : OutflowBounds{v, w};
    }
    default: return {};
    }
}

// The build's working arrays, one entry per row of the program: the row's
// node (-1 outside the network part, so it also marks the network rows),
// its effective scale and the last network column that had an entry in it.
struct RowWork {
    Environment *env;
    int32_t *nodeOf = nullptr;
    double *effScale = nullptr;
    int32_t *lastColumn = nullptr;
    ~RowWork() {
        poolFree(env, nodeOf);
        poolFree(env, effScale);
        poolFree(env, lastColumn);
    }
};

}  // namespace

double Lp_NetworkLower(double lb) noexcept { return lb <= -DBL_MAX ? Missing_ForLetter(u'M') : lb; }
double Lp_NetworkUpper(double ub) noexcept { return ub >= DBL_MAX ? Missing_ForLetter(u'I') : ub; }

uint32_t Lp_CheckInput(const LpInput &lp, const LpNetPart *net) noexcept {
    const int32_t nc = lp.nOrigCols, nr = lp.nOrigRows, nz = lp.nOrigNonzeros;
    if (nc < 0 || nr < 0 || nz < 0) return ZT_E_INVALID;
    if (nc > 0 && (lp.cost == nullptr || lp.colLB == nullptr || lp.colUB == nullptr ||
                   lp.matCnt == nullptr || lp.matBeg == nullptr))
        return ZT_E_INVALID;
    if (nz > 0 && (lp.matVal == nullptr || lp.matInd == nullptr)) return ZT_E_INVALID;
    if (nr > 0 && (lp.rhs == nullptr || lp.rowSense == nullptr)) return ZT_E_INVALID;
    bool ranged = false;
    for (int32_t r = 0; r < nr; ++r) {
        if (!knownSense(lp.rowSense[r])) return ZT_E_INVALID;
        ranged = ranged || lp.rowSense[r] == 'R';
    }
    if (ranged && lp.range == nullptr) return ZT_E_INVALID;
    for (int32_t j = 0; j < nc; ++j) {
        const int64_t beg = lp.matBeg[j], cnt = lp.matCnt[j];
        if (beg < 0 || cnt < 0 || beg + cnt > nz) return ZT_E_INVALID;
        for (int64_t e = beg; e < beg + cnt; ++e)
            if (lp.matInd[e] < 0 || lp.matInd[e] >= nr) return ZT_E_INVALID;
    }
    if (net == nullptr) return ZT_OK;
    const int32_t nnr = net->nNetRows, nnc = net->nNetCols;
    if (nnr < 0 || nnr > nr || nnc < 0 || nnc > nc) return ZT_E_INVALID;
    if (nnr > 0 && (net->netRows == nullptr || net->reflect == nullptr || net->scale == nullptr))
        return ZT_E_INVALID;
    if (nnc > 0 && net->netCols == nullptr) return ZT_E_INVALID;
    // Repeats in the two lists are refused by the builders, which hold the
    // scratch memory to find them.
    for (int32_t i = 0; i < nnr; ++i) {
        const int32_t r = net->netRows[i];
        if (r < 0 || r >= nr) return ZT_E_INVALID;
        const double s = net->scale[i];
        if (!(std::fabs(s) > 0.0) || !std::isfinite(s)) return ZT_E_INVALID;
    }
    for (int32_t j = 0; j < nnc; ++j)
        if (net->netCols[j] < 0 || net->netCols[j] >= nc) return ZT_E_INVALID;
    return ZT_OK;
}

NetArrays *LpNet_Build(Environment *env, int32_t traceLevel, const LpInput &lp,
                       const LpNetPart &net, int32_t *linkColumns, int32_t *linkCount,
                       uint32_t *status) noexcept {
    if (linkCount != nullptr) *linkCount = 0;
    // No network rows or columns: no network
    if (net.nNetRows == 0 || net.nNetCols == 0) {
        ztg::setStatus(status, ZT_OK);
        return nullptr;
    }
    // The program arrays the links read
    if (lp.cost == nullptr || lp.colLB == nullptr || lp.colUB == nullptr ||
        linkColumns == nullptr) {
        ztg::setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    auto trace = [&](int32_t level, const auto &format, auto... args) {
        zt::trace(env, traceLevel, level, format, args...);
    };
    const int32_t nRows = lp.nOrigRows;
    const bool bounds = lp.rhs != nullptr;
    // The link arrays
    uint32_t st = ZT_OK;
    // The lower bounds get their array with the first link whose lower
    // bound is not zero: without it every link reads lower bound 0, and a
    // program whose columns all start at 0 (the common case) neither fills
    // nor loads an array of zeros.
    NetArrays *na = NetArrays_Create(env, /*nodeCapacity=*/net.nNetRows + 1,
                                     /*linkCapacity=*/static_cast<uint64_t>(net.nNetCols),
                                     /*wantCost=*/1, /*wantWeight2=*/0, /*wantLower=*/0,
                                     /*wantUpper=*/1, /*wantValue=*/0, /*unused1=*/0,
                                     /*unused2=*/0, /*wantNodeWeight=*/bounds,
                                     /*wantNodeWeight2=*/bounds, /*unused3=*/0,
                                     /*direction=*/ZT_DIRECTED_AT_TAIL, &st);
    if (na == nullptr) {
        ztg::setStatus(status, st != ZT_OK ? st : ZT_E_NOMEM);
        return nullptr;
    }
    // The node and effective scale of each network row
    RowWork work{env};
    work.nodeOf = allocArray<int32_t>(env, static_cast<uint64_t>(nRows), false);
    work.effScale = allocArray<double>(env, static_cast<uint64_t>(nRows), false);
    work.lastColumn = allocArray<int32_t>(env, static_cast<uint64_t>(nRows), false);
    int32_t *nodeOf = work.nodeOf;
    double *effScale = work.effScale;
    int32_t *lastColumn = work.lastColumn;
    if (nodeOf == nullptr || effScale == nullptr || lastColumn == nullptr) {
        ztg::setStatus(status, ZT_E_NOMEM);
        return na;
    }
    for (int32_t r = 0; r < nRows; ++r) {
        nodeOf[r] = -1;
        effScale[r] = 1.0;
        lastColumn[r] = -1;
    }
    for (int32_t i = 0; i < net.nNetRows; ++i) {
        const int32_t r = net.netRows[i];
        nodeOf[r] = i;
        effScale[r] = net.reflect[i] != 0 ? -net.scale[i] : net.scale[i];
        trace(kTraceSteps, u"NetRow i:%d r:%d scale=%g sense=%hc", i, r, effScale[r],
              static_cast<int32_t>(lp.rowSense[r]));
    }
    const double missM = Missing_ForLetter(u'M'), missI = Missing_ForLetter(u'I');
    const int32_t dummy = net.nNetRows;
    double dummySD = 0.0;
    int32_t num00 = 0, num10 = 0, num01 = 0, numMisfit = 0, links = 0;
    bool dummyUsed = false;
    // The arrays were made for one link per network column and for every
    // network row and the dummy, so a link never makes them grow; the node
    // count is set once the columns are read (below).
    auto addLink = [&](int32_t tail, int32_t head, int32_t c, double lower,
                       double upper) -> uint32_t {
        // Only +0.0 may go unstored: -0.0 and every other value keep their bits.
        if (na->lower == nullptr && std::bit_cast<uint64_t>(lower) != 0) {
            na->lower = allocArray<double>(env, na->linkCapacity, true);
            if (na->lower == nullptr) return ZT_E_NOMEM;
        }
        const uint64_t k = na->linkCount++;
        na->tails[k] = tail;
        na->heads[k] = head;
        na->cost[k] = lp.cost[c];
        if (na->lower != nullptr) na->lower[k] = lower;
        na->upper[k] = upper;
        linkColumns[links++] = c;
        return ZT_OK;
    };
    // One link per network column
    for (int32_t j = 0; j < net.nNetCols; ++j) {
        const int32_t c = net.netCols[j];
        trace(kTraceSteps, u"j(netcol):%d c(lpcol):%d cost:%g", j, c, lp.cost[c]);
        trace(kTraceInner, u"Column c=%d lb=%g ub=%g", c, lp.colLB[c], lp.colUB[c]);
        // A column fits the network when each of its significant entries in
        // a network row is the row's +1 or -1 and no network row holds two
        // of them.  One that does not fit (an entry of another value, not
        // a number or infinite, a row stored twice) yields no link: the
        // network would not be the program's rows.
        int32_t plus = 0, minus = 0, tail = -1, head = -1;
        bool misfit = false;
        for (int32_t e = lp.matBeg[c]; e < lp.matBeg[c] + lp.matCnt[c]; ++e) {
            const int32_t r = lp.matInd[e];
            if (nodeOf[r] < 0 || std::fabs(lp.matVal[e]) <= kMcfZero) continue;
            misfit = misfit || lastColumn[r] == j;
            lastColumn[r] = j;
            const double ratio = lp.matVal[e] / effScale[r];
            if (std::fabs(ratio - 1.0) <= kLpUnitTol) {
                ++plus;
                tail = nodeOf[r];
            } else if (std::fabs(ratio + 1.0) <= kLpUnitTol) {
                ++minus;
                head = nodeOf[r];
            } else {
                misfit = true;
            }
            trace(kTraceInner,
                  u"Row r=%d, Coeff=%12.10f Scale=%12.10f Coeff=%12.10f orig=%d dest=%d "
                  u"nOnePos=%d nOneNeg=%d",
                  r, lp.matVal[e], effScale[r], ratio, tail, head, plus, minus);
        }
        const double lower = Lp_NetworkLower(lp.colLB[c]);
        const double upper = Lp_NetworkUpper(lp.colUB[c]);
        if (misfit) {
            trace(kTraceSteps, u"Column %d -> not a network column", c);
            ++numMisfit;
        } else if (plus == 1 && minus == 1) {
            st = addLink(tail, head, c, lower, upper);
            trace(kTraceSteps, u"Add real link c:%d orig:%d -> dest:%d", c, tail, head);
        } else if (plus == 1 && minus == 0) {
            trace(kTraceSteps, u"Column %d -> one +1", c);
            ++num01;
            st = addLink(tail, dummy, c, lower, upper);
            dummyUsed = true;
            if (lp.colUB[c] > kLpInf) dummySD = missM;
            else if (!IsMissing(dummySD)) dummySD -= lp.colUB[c];
            trace(kTraceSteps, u"Add art link orig:%d -> dummy:%d colUB=%g dummySD=%g", tail, dummy,
                  lp.colUB[c], dummySD);
        } else if (plus == 0 && minus == 1) {
            trace(kTraceSteps, u"Column %d -> one -1", c);
            ++num10;
            st = addLink(dummy, head, c, lower, upper);
            dummyUsed = true;
            if (lp.colLB[c] < -kLpInf) dummySD = missM;
            else if (!IsMissing(dummySD)) dummySD += lp.colLB[c];
            trace(kTraceSteps, u"Add art link dummy:%d -> dest:%d colLB=%g dummySD=%g", dummy, head,
                  lp.colLB[c], dummySD);
        } else if (plus == 0 && minus == 0) {
            trace(kTraceSteps, u"Column %d -> 00", c);
            ++num00;
        } else {
            // Two or more ends of one sign: no link.  Such a column is
            // counted with the one-ended +1 columns (num01) and traced with
            // their line; the count and the line are meant to be so.
            trace(kTraceSteps, u"Column %d -> one +1", c);
            ++num01;
        }
        if (st != ZT_OK) {
            ztg::setStatus(status, st);
            return na;
        }
    }
    // Columns that do not fit a network
    if (num00 != 0) trace(kTraceSteps, u"Not a pure network. Num 00: %d", num00);
    if (num10 != 0) trace(kTraceSteps, u"Not a pure network. Num 10: %d", num10);
    if (num01 != 0) trace(kTraceSteps, u"Not a pure network. Num 01: %d", num01);
    if (numMisfit != 0) trace(kTraceSteps, u"Not a pure network. Num misfit: %d", numMisfit);
    // Bounds of each network row's net outflow
    if (bounds) {
        for (int32_t i = 0; i < net.nNetRows; ++i) {
            const int32_t r = net.netRows[i];
            const OutflowBounds ends = rowOutflowBounds(
                lp.rowSense[r], lp.rhs[r], lp.rowSense[r] == 'R' ? lp.range[r] : 0.0, effScale[r]);
            na->nodeWeight[i] = ends.lo;
            na->nodeWeight2[i] = ends.hi;
        }
    }
    // The dummy node's supply, missing where it is unbounded below
    trace(kTraceSteps, u"dummySD=%g", dummySD);
    if (!IsMissing(dummySD) && dummySD <= -kLpInf) dummySD = missM;
    trace(kTraceSteps, u"dummySD=%g", dummySD);
    if (!IsMissing(dummySD) && dummySD >= kLpInf) dummySD = missI;
    trace(kTraceSteps, u"dummySD=%g", dummySD);
    // Every network row is a node, links or not; the dummy node follows
    // when a one-ended column uses it
    na->nodeCount = net.nNetRows + (dummyUsed ? 1 : 0);
    if (dummyUsed && bounds) {
        na->nodeWeight[dummy] = dummySD;
        na->nodeWeight2[dummy] = missI;
    }
    if (linkCount != nullptr) *linkCount = links;
    ztg::setStatus(status, ZT_OK);
    return na;
}

}  // namespace zt
