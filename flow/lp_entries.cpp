// The flow entries for linear programs: the build of a flow network from
// the network rows of an LP (found by the extraction, or given by the
// caller), its solve, the loads of costs and bounds by LP column into a
// kept record and the maps between the network and the program.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <utility>

#include "flow/lp.h"
#include "frame/kind_table.h"
#include "graph/graph_mem.h"
#include "graph/net_arrays.h"

namespace zt {

namespace {

using ztg::allocArray;
using ztg::poolFree;

template <typename T>
T *copyOf(Environment *env, const T *source, int32_t count) {
    T *out = allocArray<T>(env, static_cast<uint64_t>(count < 0 ? 0 : count), false);
    if (out != nullptr && count > 0)
        std::memcpy(out, source, sizeof(T) * static_cast<size_t>(count));
    return out;
}

// Repeats in the caller's network rows or columns: two nodes of one row or
// two links of one column would break the maps to the program.
uint32_t checkDistinct(Environment *env, const LpInput &lp, const LpNetPart &net) {
    const int32_t most = lp.nOrigRows > lp.nOrigCols ? lp.nOrigRows : lp.nOrigCols;
    uint8_t *mark = allocArray<uint8_t>(env, static_cast<uint64_t>(most), true);
    if (mark == nullptr) return ZT_E_NOMEM;
    uint32_t st = ZT_OK;
    for (int32_t i = 0; i < net.nNetRows && st == ZT_OK; ++i) {
        if (mark[net.netRows[i]] != 0) st = ZT_E_INVALID;
        mark[net.netRows[i]] = 1;
    }
    if (st == ZT_OK) std::memset(mark, 0, static_cast<size_t>(most));
    for (int32_t j = 0; j < net.nNetCols && st == ZT_OK; ++j) {
        if (mark[net.netCols[j]] != 0) st = ZT_E_INVALID;
        mark[net.netCols[j]] = 1;
    }
    poolFree(env, mark);
    return st;
}

bool freeColumn(const LpInput &lp, int32_t c) {
    return lp.colLB[c] <= -kLpInf && lp.colUB[c] >= kLpInf;
}

// One build: the working copies of the program, the extraction, the
// network and the record, all released at the end but the record.
struct Build {
    const LpInput &caller;
    McfOptions *o;
    Environment *env;
    bool extract;  // the network part is found here (else it is the caller's)
    LpInput work;
    double *matVal = nullptr, *rhs = nullptr, *cost = nullptr, *colLB = nullptr, *colUB = nullptr;
    uint8_t *sense = nullptr;
    NetExOptions *nxo = nullptr;
    NetExResult *nxr = nullptr;
    NetArrays *network = nullptr;
    int32_t *linkCols = nullptr;
    RunTimer *timer = nullptr;
    MCF *record = nullptr;

    Build(const LpInput &lp, McfOptions *options, bool ex)
        : caller(lp), o(options), env(options->env), extract(ex), work(lp) {}
    ~Build() {
        poolFree(env, matVal);
        poolFree(env, rhs);
        poolFree(env, cost);
        poolFree(env, colLB);
        poolFree(env, colUB);
        poolFree(env, sense);
        poolFree(env, linkCols);
        NetArrays_Destroy(network);
        NetEx_DestroyResult(nxr);
        Options_FreeChecked(nxo);
        RunTimer_Destroy(timer);
    }

    template <typename F, typename... Args>
    void trace(int32_t level, const F &format, Args... args) const {
        Mcf_Trace(o, level, format, args...);
    }
    bool tracing(int32_t level) const { return Mcf_Tracing(o, level); }
    void traceMatrix(const LpInput &lp) const {
        for (int32_t j = 0; j < lp.nOrigCols; ++j)
            for (int32_t e = lp.matBeg[j]; e < lp.matBeg[j] + lp.matCnt[j]; ++e)
                trace(kTraceInner, u"c:%d r:%d val:%g", j, lp.matInd[e], lp.matVal[e]);
    }

    // Steps 4 to 6: 'L' rows become 'G' rows and columns with an infinite
    // lower and a finite upper bound change sign, in copies of only the
    // arrays that change.
    uint32_t transform(bool allLines) {
        const LpInput &lp = caller;
        bool hasLessThan = false;
        for (int32_t r = 0; r < lp.nOrigRows; ++r) {
            trace(kTraceDetail, u"rowSense[%d] = %hc", r, static_cast<int32_t>(lp.rowSense[r]));
            if (lp.rowSense[r] == 'L') {
                hasLessThan = true;
                break;
            }
        }
        if (allLines && tracing(kTraceDetail))
            for (int32_t r = 0; r < lp.nOrigRows; ++r)
                trace(kTraceDetail, u"row %d sense:%hc rhs:%g range:%g", r,
                      static_cast<int32_t>(lp.rowSense[r]), lp.rhs[r],
                      lp.range != nullptr ? lp.range[r] : 0.0);
        auto negatedColumn = [&](int32_t c) { return Lp_ColumnNegated(lp.colLB[c], lp.colUB[c]); };
        bool hasInfColLB = false;
        for (int32_t c = 0; c < lp.nOrigCols; ++c) {
            if (negatedColumn(c)) {
                hasInfColLB = true;
                if (allLines)
                    trace(kTraceSteps, u"hasInfColLB c: %d colLB= %g colUB= %g", c, lp.colLB[c],
                          lp.colUB[c]);
                break;
            }
        }
        if (!hasLessThan && !hasInfColLB) return ZT_OK;
        trace(kTraceDetail, u"hasLessThan = %d hasInfColLB = %d", hasLessThan ? 1 : 0,
              hasInfColLB ? 1 : 0);
        matVal = copyOf(env, lp.matVal, lp.nOrigNonzeros);
        if (matVal == nullptr) return ZT_E_NOMEM;
        work.matVal = matVal;
        if (hasLessThan) {
            rhs = copyOf(env, lp.rhs, lp.nOrigRows);
            sense = copyOf(env, lp.rowSense, lp.nOrigRows);
            if (rhs == nullptr || sense == nullptr) return ZT_E_NOMEM;
            work.rhs = rhs;
            work.rowSense = sense;
            for (int32_t r = 0; r < lp.nOrigRows; ++r) {
                if (lp.rowSense[r] != 'L') continue;
                rhs[r] = 0.0 - lp.rhs[r];
                sense[r] = 'G';
                trace(kTraceInner, u"row r:%d L to G rhs old=%g new=%g", r, lp.rhs[r], rhs[r]);
            }
            for (int32_t j = 0; j < lp.nOrigCols; ++j)
                for (int32_t e = lp.matBeg[j]; e < lp.matBeg[j] + lp.matCnt[j]; ++e)
                    if (lp.rowSense[lp.matInd[e]] == 'L') matVal[e] = 0.0 - matVal[e];
        }
        if (hasInfColLB) {
            cost = copyOf(env, lp.cost, lp.nOrigCols);
            colLB = copyOf(env, lp.colLB, lp.nOrigCols);
            colUB = copyOf(env, lp.colUB, lp.nOrigCols);
            if (cost == nullptr || colLB == nullptr || colUB == nullptr) return ZT_E_NOMEM;
            work.cost = cost;
            work.colLB = colLB;
            work.colUB = colUB;
            for (int32_t c = 0; c < lp.nOrigCols; ++c) {
                if (!negatedColumn(c)) continue;
                trace(kTraceSteps, u"hasInfColLB c:%d cost:%g", c, lp.cost[c]);
                for (int32_t e = lp.matBeg[c]; e < lp.matBeg[c] + lp.matCnt[c]; ++e)
                    matVal[e] = 0.0 - matVal[e];
                cost[c] = 0.0 - lp.cost[c];
                colLB[c] = 0.0 - lp.colUB[c];
                colUB[c] = 0.0 - lp.colLB[c];
            }
        }
        return ZT_OK;
    }

    void traceSize(const LpNetPart &net) const {
        trace(kTraceSummary, u"nNetRows = %d nOrigRows = %d", net.nNetRows, caller.nOrigRows);
        trace(kTraceSummary, u"nNetCols = %d nOrigCols = %d", net.nNetCols, caller.nOrigCols);
    }

    // Steps 11 to 16: the network, the record and its maps.
    uint32_t networkAndRecord(const LpNetPart &net) {
        uint32_t st = ZT_OK;
        linkCols = allocArray<int32_t>(env, static_cast<uint64_t>(net.nNetCols), false);
        if (linkCols == nullptr) return ZT_E_NOMEM;
        int32_t links = 0;
        network = LpNet_Build(env, o->traceLevel, work, net, linkCols, &links, &st);
        if (st != ZT_OK) return st;
        if (tracing(kTraceInner)) {
            trace(kTraceInner, u"Matrix After:");
            traceMatrix(work);
        }
        // The record, with the program's sizes
        record = Mcf_NewRecord(o);
        if (record == nullptr) return ZT_E_NOMEM;
        record->compIndex = -1;
        // The program, the caller's own arrays, stored at once: every reader
        // of a record from a program may rely on them
        record->lp = caller;
        record->pctBaseRows = caller.nOrigRows;
        record->pctBaseCols = caller.nOrigCols;
        record->nNetRows = net.nNetRows;
        record->nNetCols = links;
        const bool hasNetwork = network != nullptr && links > 0;
        if (!hasNetwork) {
            // A network part without rows, or whose columns make no link:
            // nothing is solved (status -1), and the journal says why the
            // record holds no answer.
            record->nNetCols = 0;
            record->solverStatus = ZT_STATUS_NOT_SOLVED;
            if (logWrites(o->logLevel, kLogSummary)) {
                const double rows =
                    caller.nOrigRows > 0 ? net.nNetRows * 100.0 / caller.nOrigRows : 0.0;
                report<0x82fff26eu>(env, ZT_SEV_NOTE, net.nNetRows, rows, int32_t{0}, 0.0,
                                    int32_t{0});
            }
        } else {
            record->addedArt = network->nodeCount != net.nNetRows ? 1 : 0;
            // The list of link columns becomes the record's column map as it
            // stands (it holds one entry per link, and nothing else keeps it).
            record->netToLpColInd = linkCols;
            linkCols = nullptr;
            record->netToLpRowInd = copyOf(env, net.netRows, net.nNetRows);
            if (record->netToLpRowInd == nullptr) return ZT_E_NOMEM;
            if (tracing(kTraceSteps)) {
                for (int32_t k = 0; k < links; ++k)
                    trace(kTraceSteps, u"netToLpColInd[%d]=%d", k, record->netToLpColInd[k]);
                for (int32_t i = 0; i < net.nNetRows; ++i)
                    trace(kTraceSteps, u"netToLpRowInd[%d]=%d", i, net.netRows[i]);
            }
            st = Mcf_BuildByComponents(network, record, o);
            if (st != ZT_OK) {
                record->buildStatus = static_cast<int32_t>(st);
                return st;
            }
            // The records hold their own copies now: the arrays go back to
            // the pool before the maps below are made.
            NetArrays_Destroy(network);
            network = nullptr;
        }
        // Reflected rows, row scales and the column-to-link map
        const auto rows = static_cast<uint64_t>(caller.nOrigRows);
        record->flip = allocArray<int32_t>(env, rows, true);
        record->rowScale = allocArray<double>(env, rows, false);
        record->lpColToLink =
            allocArray<int32_t>(env, static_cast<uint64_t>(caller.nOrigCols), false);
        record->lpColNegated =
            allocArray<int8_t>(env, static_cast<uint64_t>(caller.nOrigCols), false);
        if (record->flip == nullptr || record->rowScale == nullptr ||
            record->lpColToLink == nullptr || record->lpColNegated == nullptr)
            return ZT_E_NOMEM;
        for (int32_t r = 0; r < caller.nOrigRows; ++r) record->rowScale[r] = 1.0;
        for (int32_t c = 0; c < caller.nOrigCols; ++c) {
            record->lpColToLink[c] = -1;
            record->lpColNegated[c] = Lp_ColumnNegated(caller.colLB[c], caller.colUB[c]) ? 1 : 0;
        }
        for (int32_t i = 0; i < net.nNetRows; ++i) {
            const double s = net.reflect[i] != 0 ? 0.0 - net.scale[i] : net.scale[i];
            if (s < 0) record->flip[net.netRows[i]] = 1;
            record->rowScale[net.netRows[i]] = std::fabs(s);
        }
        if (hasNetwork)
            for (int32_t k = 0; k < links; ++k) record->lpColToLink[record->netToLpColInd[k]] = k;
        // The maps are the record's own already and stay as they are
        if (hasNetwork && record->numSubMcf == 1) {
            st = Mcf_SetIndexMaps(record, o, links, net.nNetRows, record->netToLpColInd,
                                  record->netToLpRowInd);
            if (o->logDetail == 2) o->logDetail = 3;
            if (st != ZT_OK) return st;
        }
        return ZT_OK;
    }

    void end(bool message) {
        if (timer != nullptr && record != nullptr) {
            if (o->timeMeasure == 0) record->setupCpu = RunTimer_CpuSeconds(timer);
            else record->setupReal = RunTimer_RealSeconds(timer);
            if (message && logWrites(o->logLevel, kLogSummary) && o->logDetail > 0)
                report<0x82fff26fu>(env, ZT_SEV_NOTE,
                                    o->timeMeasure == 0 ? record->setupCpu : record->setupReal);
        }
    }
};

MCF *answer(Build &b, uint32_t st, uint32_t *status, bool message) {
    b.end(message);
    ztg::setStatus(status, st);
    return b.record;
}

bool usable(McfOptions *o) { return o != nullptr && ztg::envUsable(o->env); }

}  // namespace

MCF *Mcf_BuildFromLp(const LpInput &lp, McfOptions *o, uint32_t *status) noexcept {
    // Unusable options or input
    if (!usable(o) || Lp_CheckInput(lp, nullptr) != ZT_OK) {
        ztg::setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    Build b(lp, o, true);
    uint32_t st = ZT_OK;
    b.timer = RunTimer_Create(b.env, &st);
    if (b.timer == nullptr) return answer(b, st != ZT_OK ? st : ZT_E_NOMEM, status, false);
    RunTimer_Start(b.timer);
    // The program as given, at trace levels 3 and 4
    if (b.tracing(kTraceInner)) {
        b.trace(kTraceInner, u"Matrix Before:");
        b.traceMatrix(lp);
    }
    if (b.tracing(kTraceSteps))
        for (int32_t c = 0; c < lp.nOrigCols; ++c)
            b.trace(kTraceSteps, u"Orig c:%d colLB%g colUB:%g cost:%g", c, lp.colLB[c], lp.colUB[c],
                    lp.cost[c]);
    // Options of the row search
    b.nxo = NetEx_CreateOptions(b.env, &st);
    if (b.nxo == nullptr) return answer(b, st, status, true);
    NetEx_SetOption(b.nxo, 2, o->traceLevel);
    NetEx_SetOption(b.nxo, 1, o->logDetail == 0 ? 0 : o->logLevel);
    // Rows turned into network form, columns into bounds
    st = b.transform(true);
    if (st != ZT_OK) return answer(b, st, status, true);
    // Network rows of the transformed program
    const LpInput &w = b.work;
    b.nxr = NetEx_Detect(w.nOrigCols, w.nOrigRows, w.nOrigNonzeros, w.matVal, w.matInd, w.matCnt,
                         w.matBeg, w.rowSense, b.nxo, &st);
    if (st != ZT_OK || b.nxr == nullptr)
        return answer(b, st != ZT_OK ? st : ZT_E_NOMEM, status, true);
    // Right-hand sides, at trace level 3
    if (b.tracing(kTraceSteps))
        for (int32_t r = 0; r < w.nOrigRows; ++r)
            b.trace(kTraceSteps, u"%d rhs=%g range=%g", r, w.rhs[r],
                    w.range != nullptr ? w.range[r] : 0.0);
    st = NetEx_FindNetworkRows(b.nxr, b.nxo);
    if (st == ZT_OK) st = NetEx_ReleaseWork(b.nxr);
    if (st != ZT_OK) return answer(b, st, status, true);
    const LpNetPart net{b.nxr->keptRowCount, b.nxr->keptRows, b.nxr->keptColCount,
                        b.nxr->keptCols,     b.nxr->reflect,  b.nxr->scales};
    // Size of the network part and its columns, at trace level 3
    b.traceSize(net);
    if (b.tracing(kTraceSteps))
        for (int32_t j = 0; j < net.nNetCols; ++j) {
            const int32_t c = net.netCols[j];
            b.trace(kTraceSteps, u"i:%d c:%d colLBPtr:%g colUBPtr:%g costPtr:%g", j, c, w.colLB[c],
                    w.colUB[c], w.cost[c]);
        }
    // A free network column: no flow network
    for (int32_t j = 0; j < net.nNetCols; ++j) {
        if (freeColumn(lp, net.netCols[j])) {
            if (o->logDetail > 1) report<0x82fff25fu>(b.env, ZT_SEV_NOTE);
            return answer(b, ZT_OK, status, true);
        }
    }
    // The network and its record
    st = b.networkAndRecord(net);
    return answer(b, st, status, true);
}

MCF *Mcf_BuildFromLpNet(const LpInput &lp, const LpNetPart &net, McfOptions *o,
                        uint32_t *status) noexcept {
    // Unusable options or input
    if (!usable(o) || Lp_CheckInput(lp, &net) != ZT_OK) {
        ztg::setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    Build b(lp, o, false);
    uint32_t st = checkDistinct(b.env, lp, net);
    if (st != ZT_OK) {
        ztg::setStatus(status, st);
        return nullptr;
    }
    b.timer = RunTimer_Create(b.env, &st);
    if (b.timer == nullptr) return answer(b, st != ZT_OK ? st : ZT_E_NOMEM, status, false);
    RunTimer_Start(b.timer);
    // Size of the network part, at trace level 2
    b.traceSize(net);
    if (b.tracing(kTraceInner)) {
        b.trace(kTraceInner, u"Matrix Before:");
        b.traceMatrix(lp);
    }
    // A free network column: no flow network
    for (int32_t j = 0; j < net.nNetCols; ++j) {
        if (freeColumn(lp, net.netCols[j])) {
            if (o->logDetail > 0) report<0x82fff25fu>(b.env, ZT_SEV_NOTE);
            return answer(b, ZT_OK, status, false);
        }
    }
    // Rows turned into network form, columns into bounds
    st = b.transform(false);
    if (st != ZT_OK) return answer(b, st, status, false);
    // The network and its record
    st = b.networkAndRecord(net);
    return answer(b, st, status, false);
}

MCF *Mcf_SolveLp(const LpInput &lp, McfOptions *o, uint32_t *status) noexcept {
    // Unusable options
    if (!usable(o)) {
        ztg::setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    uint32_t st = ZT_OK;
    RunTimer *timer = RunTimer_Create(o->env, &st);
    if (timer == nullptr) {
        ztg::setStatus(status, st != ZT_OK ? st : ZT_E_NOMEM);
        return nullptr;
    }
    RunTimer_Start(timer);
    // The build
    MCF *r = Mcf_BuildFromLp(lp, o, &st);
    // No record: nothing to solve
    if (r == nullptr) {
        RunTimer_Destroy(timer);
        ztg::setStatus(status, st);
        return nullptr;
    }
    // Set-up time; the solve of a build that took its input
    if (st == ZT_OK) {
        if (o->timeMeasure == 0) r->setupCpu = RunTimer_CpuSeconds(timer);
        else r->setupReal = RunTimer_RealSeconds(timer);
        if (!Mcf_IsRefusal(r->solverStatus)) st = Mcf_SolveBuilt(r, o);
    }
    if (st == ZT_E_NOMEM) r->solverStatus = ZT_STATUS_NO_MEMORY;
    Mcf_ReportUnproved(r, o);
    // Build and solve time
    if (logWrites(o->logLevel, kLogDetail) && o->logDetail > 0) {
        const bool cpu = o->timeMeasure == 0;
        double seconds = cpu ? r->setupCpu : r->setupReal;
        if (r->timer != nullptr)
            seconds += cpu ? RunTimer_CpuSeconds(r->timer) : RunTimer_RealSeconds(r->timer);
        report<0x82fff271u>(o->env, ZT_SEV_NOTE, seconds);
    }
    RunTimer_Destroy(timer);
    ztg::setStatus(status, st);
    return r;
}

// ---- loads -------------------------------------------------------------------------

namespace {

enum class Load { Cost, Lower, Upper };

// The dummy node's lower supply bound follows the bounds of the arcs at it
// (minus the upper bounds of the arcs into it, plus the lower bounds of the
// arcs out of it), so bounds loaded into one-ended columns keep the dummy
// node's range true.
void refreshDummy(MCF *network) {
    if (network->addedArt == 0 || network->built == 0) return;
    const int32_t d = network->nodeNumNoDum;
    double lb = 0.0;
    for (uint64_t e = 0; e < network->arcNum && lb > -kMcfInf; ++e) {
        if (network->arcs._target[e] == d) {
            lb = network->arcs._upper[e] >= kMcfInf ? -kMcfInf : lb - network->arcs._upper[e];
        }
        if (network->arcs._source[e] == d && lb > -kMcfInf) lb += Mcf_LowerOf(network, e);
    }
    if (lb < -kMcfInf) lb = -kMcfInf;
    network->supplyOrig.lb[d] = lb;
    network->supply.lb[d] = lb;
}

// Where a loaded value goes in arc e of network m, and the value as the
// build would have read it there.  A negated column enters the network
// with its sign turned: its cost is the arc's cost turned, its lower bound
// the arc's upper bound turned and the other way round.  A column's bounds
// pass the same reading the network builder gives them, so the infinity of
// a linear program reads as an infinite bound.
//
// A bound load that would give the arc a lower bound of minus infinity (a
// column's lower bound loaded as minus the largest double or less, or a
// negated column's upper bound as plus) leaves a column with an infinite
// lower and a finite upper bound, which the build takes in with its sign
// turned: the column is turned so too (Turn), its arc taking the other
// direction with its cost turned and bounds [-upper, infinity).  A column
// left with both bounds infinite is free, and is refused as the arc's
// infinite lower bound.
enum class Field { Cost, Lower, Upper, Turn };
struct Target {
    Field field;
    McfValue value;  // of Turn: the arc's new lower bound
};
Target targetOf(const MCF *whole, const MCF *network, uint64_t arc, int32_t column, double value,
                Load what) {
    const bool lp = whole->lpColToLink != nullptr;
    const bool negated = lp && Mcf_ColumnNegated(whole, column);
    const double w = negated ? 0.0 - value : value;
    Field field = Field::Cost;
    if (what == Load::Lower) field = negated ? Field::Upper : Field::Lower;
    if (what == Load::Upper) field = negated ? Field::Lower : Field::Upper;
    switch (field) {
    case Field::Cost: return Target{field, Mcf_ReadCost(w)};
    case Field::Upper: return Target{field, Mcf_ReadUpper(lp ? Lp_NetworkUpper(w) : w)};
    case Field::Lower:
    case Field::Turn: break;
    }
    if (lp && whole->lpColNegated != nullptr && w <= -DBL_MAX &&
        network->arcs._upper[arc] < kMcfInf)
        return Target{Field::Turn, McfValue{0.0 - network->arcs._upper[arc], {}}};
    return Target{Field::Lower, Mcf_ReadLower(lp ? Lp_NetworkLower(w) : w)};
}

// Where each link of a split record's whole network lies: its component
// and its arc there, made for a load with a list (the components map
// their arcs to links, not links to arcs).
struct LinkPlaces {
    Environment *env;
    int32_t *component = nullptr;
    int64_t *local = nullptr;
    ~LinkPlaces() {
        poolFree(env, component);
        poolFree(env, local);
    }
    uint32_t fill(const MCF *r) {
        component = allocArray<int32_t>(env, r->arcNum, false);
        local = allocArray<int64_t>(env, r->arcNum, false);
        if (component == nullptr || local == nullptr) return ZT_E_NOMEM;
        for (uint64_t k = 0; k < r->arcNum; ++k) component[k] = -1;
        for (int32_t q = 0; q < r->numSubMcf; ++q) {
            const MCF *sub = r->subMcf[q];
            if (sub == nullptr || sub->built == 0) continue;
            for (uint64_t a = 0; a < sub->arcNum; ++a) {
                const auto link = static_cast<uint64_t>(sub->origArc[a]);
                component[link] = q;
                local[link] = static_cast<int64_t>(a);
            }
        }
        return ZT_OK;
    }
};

// Calls f(network, arc position, value index) for every arc a load
// visits, until f answers false.  A split record takes a list through
// the places of its links.
template <typename F>
void forEachLoaded(MCF *r, int32_t count, const int32_t *indices, const LinkPlaces &places, F &&f) {
    const bool lp = r->lpColToLink != nullptr;
    if (r->subMcf != nullptr && indices == nullptr) {
        // a split record without a list: by component
        for (int32_t q = 0; q < r->numSubMcf; ++q) {
            MCF *sub = r->subMcf[q];
            if (sub == nullptr || sub->built == 0) continue;
            for (uint64_t a = 0; a < sub->arcNum; ++a) {
                const int64_t link = sub->origArc[a];
                const int32_t j = lp ? r->netToLpColInd[link] : static_cast<int32_t>(link);
                if (j >= count) continue;
                if (!f(sub, static_cast<uint64_t>(sub->arcId[a]), j)) return;
            }
        }
        return;
    }
    if (r->subMcf == nullptr && r->built == 0) return;  // no network: nothing to load into
    for (int32_t k = 0; k < count; ++k) {
        const int32_t j = indices != nullptr ? indices[k] : k;
        const int32_t link = lp ? r->lpColToLink[j] : j;
        if (link < 0) continue;  // a column outside the network
        if (r->subMcf == nullptr) {
            if (!f(r, static_cast<uint64_t>(r->arcId[link]), j)) return;
            continue;
        }
        const int32_t q = places.component[link];
        if (q < 0) continue;
        MCF *sub = r->subMcf[q];
        if (!f(sub, static_cast<uint64_t>(sub->arcId[places.local[link]]), j)) return;
    }
}

uint32_t load(MCF *r, int32_t count, const int32_t *indices, const double *values, Load what) {
    if (r == nullptr || count < 0 || (values == nullptr && count > 0)) return ZT_E_INVALID;
    const bool lp = r->lpColToLink != nullptr;
    const int64_t limit = lp ? r->lp.nOrigCols : static_cast<int64_t>(r->arcNum);
    // Every index (and the count of a load without a list) must address a
    // column (or link) of the record; nothing is written otherwise.
    if (indices == nullptr && count > limit) return ZT_E_INVALID;
    if (indices != nullptr)
        for (int32_t k = 0; k < count; ++k)
            if (indices[k] < 0 || indices[k] >= limit) return ZT_E_INVALID;
    LinkPlaces places{r->env};
    if (r->subMcf != nullptr && indices != nullptr) {
        const uint32_t st = places.fill(r);
        if (st != ZT_OK) return st;
    }
    // Every value is read before any is written: a value the build would
    // refuse refuses the whole load as the build refuses its input (the
    // record's status and the build's message), and the record keeps the
    // values it had, so the next solve answers as before.  Lower bounds get
    // their array here too, so that no failure can leave a load half done.
    McfRefusal refusal{};
    uint32_t st = ZT_OK;
    forEachLoaded(r, count, indices, places, [&](MCF *m, uint64_t e, int32_t j) {
        const Target t = targetOf(r, m, e, j, values[j], what);
        if (t.value.refusal.status != kMcfNoRefusal) {
            refusal = t.value.refusal;
            return false;
        }
        if (t.field == Field::Lower || t.field == Field::Turn) st = Mcf_EnsureLower(m);
        return st == ZT_OK;
    });
    if (st != ZT_OK) return st;
    if (refusal.status != kMcfNoRefusal) {
        Mcf_ReportRefusal(r->options, refusal.message);
        r->solverStatus = refusal.status;
        return ZT_OK;
    }
    forEachLoaded(r, count, indices, places, [&](MCF *m, uint64_t e, int32_t j) {
        const Target t = targetOf(r, m, e, j, values[j], what);
        switch (t.field) {
        case Field::Cost: m->arcs._cost[e] = t.value.value; break;
        case Field::Upper: m->arcs._upper[e] = t.value.value; break;
        case Field::Turn:
            std::swap(m->arcs._source[e], m->arcs._target[e]);
            m->arcs._cost[e] = 0.0 - m->arcs._cost[e];
            m->arcs._upper[e] = kMcfInf;
            r->lpColNegated[j] = r->lpColNegated[j] != 0 ? 0 : 1;
            [[fallthrough]];
        case Field::Lower:
            m->arcs._lower[e] = t.value.value;
            if (std::fabs(t.value.value) > kMcfZero) m->haveLower = 1;
            break;
        }
        return true;
    });
    if (what == Load::Cost) return ZT_OK;
    if (r->subMcf == nullptr) {
        refreshDummy(r);
    } else {
        for (int32_t q = 0; q < r->numSubMcf; ++q)
            if (r->subMcf[q] != nullptr) refreshDummy(r->subMcf[q]);
    }
    return ZT_OK;
}

}  // namespace

uint32_t Mcf_LoadCosts(MCF *r, int32_t count, const int32_t *indices,
                       const double *values) noexcept {
    return load(r, count, indices, values, Load::Cost);
}
uint32_t Mcf_LoadLowerBounds(MCF *r, int32_t count, const int32_t *indices,
                             const double *values) noexcept {
    return load(r, count, indices, values, Load::Lower);
}
uint32_t Mcf_LoadUpperBounds(MCF *r, int32_t count, const int32_t *indices,
                             const double *values) noexcept {
    return load(r, count, indices, values, Load::Upper);
}

uint32_t Mcf_SetIndexMaps(MCF *r, McfOptions *o, int32_t columnCount, int32_t rowCount,
                          const int32_t *columnMap, const int32_t *rowMap) noexcept {
    if (r == nullptr || !usable(o)) return ZT_E_INVALID;
    // A map that already is the record's own is kept, not copied onto itself.
    auto store = [&](int32_t *&kept, const int32_t *given, int32_t count,
                     const char16_t *line) -> uint32_t {
        if (given == nullptr || count <= 0) return ZT_OK;
        if (given != kept) {
            poolFree(r->env, kept);
            kept = copyOf(o->env, given, count);
            if (kept == nullptr) return ZT_E_NOMEM;
        }
        if (Mcf_Tracing(o, kTraceSteps))
            for (int32_t k = 0; k < count; ++k) Mcf_Trace(o, kTraceSteps, line, k, given[k]);
        return ZT_OK;
    };
    const uint32_t st = store(r->netToLpColInd, columnMap, columnCount, u"netToLpColInd[%d]=%d");
    if (st != ZT_OK) return st;
    return store(r->netToLpRowInd, rowMap, rowCount, u"netToLpRowInd[%d]=%d");
}

}  // namespace zt
