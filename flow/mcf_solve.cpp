// The flow's solve entry for a directed graph (slot 20) or network arrays
// (slot 21), and the solve of an already built record (the re-solve of
// slot 39): input checks, the build (split into weakly connected components
// or whole), the solve of every network and the closing summary.
#include <algorithm>

#include "base/exact_sum.h"
#include "flow/mcf.h"
#include "frame/kind_table.h"
#include "graph/graph.h"
#include "graph/graph_mem.h"
#include "graph/net_arrays.h"

namespace zt {

namespace {

double elapsedOf(MCF *r, const McfOptions *o) {
    if (o->timeMeasure == 0)
        return r->setupCpu + (r->timer != nullptr ? RunTimer_CpuSeconds(r->timer) : 0.0);
    return r->setupReal + (r->timer != nullptr ? RunTimer_RealSeconds(r->timer) : 0.0);
}

void resetResults(MCF *r) {
    r->solverStatus = ZT_STATUS_NOT_SOLVED;
    r->primalObj = r->dualObj = 0.0;
    r->boundInf = r->primalInf = r->dualInf = r->potentialRounding = 0.0;
    r->solveCpu = r->solveReal = 0.0;
    r->iterations = 0;
    r->basisStatus = 0;
}

// The per-component progress frequency chosen by the component count.
int32_t frequencyFor(int32_t count) {
    if (count <= 50) return 1;
    if (count <= 500) return 10;
    if (count <= 5000) return 100;
    if (count <= 50000) return 1000;
    return 10000;
}

// A spec for a graph that carries none: every attribute the graph has.
GraphSpec *specFor(Graph *graph, uint32_t *status) {
    if (graph->spec != nullptr) return GraphSpec_Copy(graph->spec, status);
    GraphSpec *spec = GraphSpec_Create(graph->env, status);
    if (spec == nullptr) return nullptr;
    spec->direction = Graph_Direction(graph);
    spec->linkWeight = Graph_HasLinkAttr(graph, ZT_LATTR_WEIGHT);
    spec->linkLower = Graph_HasLinkAttr(graph, ZT_LATTR_LOWER);
    spec->linkUpper = Graph_HasLinkAttr(graph, ZT_LATTR_UPPER);
    spec->nodeWeight = Graph_HasNodeAttr(graph, ZT_NATTR_WEIGHT);
    spec->nodeWeight2 = Graph_HasNodeAttr(graph, ZT_NATTR_WEIGHT2);
    return spec;
}

uint32_t solveBuilt(MCF *r, McfOptions *o) {
    // Unusable options: the time so far, and a refusal
    if (o == nullptr || o->env == nullptr) {
        if (r == nullptr) return ZT_E_INVALID;
        if (r->timer != nullptr) {
            r->solveCpu = RunTimer_CpuSeconds(r->timer);
            r->solveReal = RunTimer_RealSeconds(r->timer);
        }
        return ZT_E_INVALID;
    }
    if (r == nullptr) return ZT_OK;
    uint32_t status = ZT_OK;
    // A refused (or unfinished) build stays refused: nothing of it is solved.
    if (r->buildStatus != kMcfNoRefusal) {
        r->solverStatus = r->buildStatus;
        return ZT_OK;
    }
    // A record without a network
    if (r->nNetRows == 0 || r->nNetCols == 0) {
        r->solverStatus = ZT_STATUS_NOT_SOLVED;
        return ZT_OK;
    }
    // Results of an earlier solve cleared
    resetResults(r);
    if (r->timer != nullptr) RunTimer_Start(r->timer);
    // A stop asked while the network was copied and built
    int32_t stop = ZT_STATUS_NOT_SOLVED;
    if (Mcf_StopDue(r, o, kMcfPassWork * static_cast<uint64_t>(r->nodeNum), &stop)) {
        r->solverStatus = stop;
        Mcf_ResetStop(r);
        return ZT_OK;
    }

    if (r->subMcf == nullptr) {
        // An unsplit network
        if (o->progressFreq == -1) o->progressFreq = 10000;
        if (r->built == 0) status = ZT_E_INVALID;
        else status = Mcf_SolveOne(r, r, o);
    } else {
        // Progress settings of the components
        McfOptions *so = r->subOptions;
        if (o->logDetail == 3 && o->progressFreq == -1) so->progressFreq = 10000;
        // The components' own iteration logs never run at every pivot.
        if (so->logDetail >= 3 && so->progressFreq == -1) so->progressFreq = 10000;
        int32_t f = 0;
        if (o->logDetail == 2) {
            f = o->progressFreq == -1 ? frequencyFor(r->numSubMcf) : o->progressFreq;
            if (f != 0) report<0x82fff25du>(o->env, ZT_SEV_ITER_HEADER);
        }
        // Each component, until one stops the solve; the objective of the
        // whole is the components' carried sum
        ExactSum objective;
        const int32_t last = r->numSubMcf - 1;
        for (int32_t p = 0; p <= last; ++p) {
            MCF *sub = r->subMcf[p];
            if (sub == nullptr || sub->built == 0) {
                status = ZT_E_INVALID;
                break;
            }
            resetResults(sub);
            if (elapsedOf(r, o) > o->timeLimit) {
                r->solverStatus = ZT_MCF_STATUS_TIME_LIMIT;
                break;
            }
            if (logWrites(o->logLevel, kLogDetail) && o->logDetail >= 3)
                report<0x82fff274u>(o->env, ZT_SEV_NOTE, p + 1, r->numSubMcf, sub->nodeNum,
                                    static_cast<int64_t>(sub->arcNum));
            if (Mcf_Tracing(o, kTraceInner)) {
                for (int32_t i = 0; i < sub->nodeNum; ++i)
                    Mcf_Trace(o, kTraceInner, u"node - sub i:%d orig i:%d", i, sub->origNode[i]);
                for (uint64_t a = 0; a < sub->arcNum; ++a)
                    Mcf_Trace(o, kTraceInner, u"arc - sub i:%d orig i:%d", Mcf_I32(a),
                              Mcf_I32(sub->origArc[a]));
            }
            status = Mcf_SolveOne(sub, r, so);
            if (status != ZT_OK) break;
            r->iterations += sub->iterations;
            objective.add(sub->primalObj);
            r->primalObj = objective.value();
            r->boundInf = std::max(r->boundInf, sub->boundInf);
            r->primalInf = std::max(r->primalInf, sub->primalInf);
            r->dualInf = std::max(r->dualInf, sub->dualInf);
            if (Mcf_Tracing(o, kTraceSteps)) {
                Mcf_Trace(o, kTraceSteps, u"mcf->primalObj  = %g", r->primalObj);
                Mcf_Trace(o, kTraceSteps, u"mcfM->primalObj = %g", sub->primalObj);
                Mcf_Trace(o, kTraceSteps, u"solverStatus=%d", sub->solverStatus);
            }
            if (o->logDetail == 2 && f != 0 && (p == 0 || p == last || (p + 1) % f == 0))
                report<0x82fff25eu>(o->env, ZT_SEV_ITER_LINE, sub->compIndex + 1, sub->nodeNum,
                                    static_cast<int64_t>(sub->arcNum), Mcf_I32(sub->iterations),
                                    elapsedOf(r, o));
            // The whole takes the component's outcome while it is undecided
            // or optimal; a relaxed verification is not masked by a later
            // plain optimum.
            const int32_t c = sub->solverStatus;
            int32_t &whole = r->solverStatus;
            if (whole == ZT_STATUS_NOT_SOLVED || whole == ZT_MCF_STATUS_OPTIMAL) whole = c;
            else if (whole == ZT_MCF_STATUS_RELAXED_OPTIMAL && c != ZT_MCF_STATUS_OPTIMAL)
                whole = c;
            // An infeasible, unbounded, timed-out or interrupted component
            // ends the solve.
            if (c == ZT_MCF_STATUS_INFEASIBLE || c == ZT_MCF_STATUS_UNBOUNDED ||
                c == ZT_MCF_STATUS_TIME_LIMIT || c == ZT_MCF_STATUS_INTERRUPTED)
                break;
        }
    }
    // Solve time
    if (r->timer != nullptr) {
        r->solveCpu = RunTimer_CpuSeconds(r->timer);
        r->solveReal = RunTimer_RealSeconds(r->timer);
    }
    Mcf_ResetStop(r);
    return status;
}

}  // namespace

void Mcf_ReportUnproved(const MCF *r, const McfOptions *o) noexcept {
    if (r != nullptr && o != nullptr && r->solverStatus == ZT_MCF_STATUS_VERIFY_FAILED &&
        logWrites(o->logLevel, kLogSummary))
        report<0x82fff268u>(o->env, ZT_SEV_NOTE);
}

uint32_t Mcf_Resolve(MCF *r, McfOptions *o) noexcept {
    const uint32_t st = Mcf_SolveBuilt(r, o);
    Mcf_ReportUnproved(r, o);
    return st;
}

uint32_t Mcf_SolveBuilt(MCF *r, McfOptions *o) noexcept {
    // A network that did not come from a linear program is solved without
    // a linear-programming basis, on a working copy of the options: the
    // caller's options stay as they were.
    if (r == nullptr || o == nullptr || o->env == nullptr || r->nNetRows >= 0 ||
        r->netToLpColInd != nullptr)
        return solveBuilt(r, o);
    McfOptions work = *o;
    work.skipLpBasis = 1;
    McfOptions *held = r->options;
    if (held == o) r->options = &work;
    const uint32_t st = solveBuilt(r, &work);
    r->options = held;
    return st;
}

MCF *Mcf_Solve(Graph *graph, NetArrays *arrays, McfOptions *caller, uint32_t *status) noexcept {
    // Unusable options or input
    if (caller == nullptr || caller->env == nullptr || (graph == nullptr && arrays == nullptr)) {
        ztg::setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    // The solve works on a copy of the caller's options: what it changes
    // (no linear-programming basis, the log detail of a one-component
    // network, the automatic progress frequency) stays with this solve.
    McfOptions work = *caller;
    McfOptions *o = &work;
    Environment *env = o->env;
    // Settings the summary reads; no linear-programming basis
    const int32_t logLevel = o->logLevel;
    const int32_t timeMeasure = o->timeMeasure;
    o->skipLpBasis = 1;
    if (logWrites(logLevel, kLogSummary)) report<0x82fff260u>(env, ZT_SEV_NOTE);
    // The run timer
    uint32_t st = ZT_OK;
    RunTimer *timer = RunTimer_Create(env, &st);
    if (timer == nullptr) {
        ztg::setStatus(status, st != ZT_OK ? st : ZT_E_NOMEM);
        return nullptr;
    }
    RunTimer_Start(timer);

    MCF *r = nullptr;
    GraphSpec *specCopy = nullptr;
    NetArrays *own = nullptr;
    NetArrays *na = nullptr;
    bool filledWeights = false;
    int32_t savedNodeCapacity = 0;
    bool directed = true;

    // The input: a directed graph copied into arrays, or the arrays
    if (graph != nullptr) {
        if (Graph_Direction(graph) != ZT_DIRECTED_AT_TAIL) {
            directed = false;
        } else {
            specCopy = specFor(graph, &st);
            if (specCopy != nullptr) own = NetArrays_FromGraph(graph, specCopy, &st);
            if (own == nullptr) {
                if (specCopy != nullptr) GraphSpec_Free(specCopy);
                RunTimer_Destroy(timer);
                ztg::setStatus(status, st != ZT_OK ? st : ZT_E_NOMEM);
                return nullptr;
            }
            na = own;
        }
    } else if (arrays->direction != ZT_DIRECTED_AT_TAIL) {
        directed = false;
    } else {
        // Arrays a caller built are read only when they hold together.
        if (!Mcf_NetArraysUsable(arrays)) {
            RunTimer_Destroy(timer);
            ztg::setStatus(status, ZT_E_INVALID);
            return nullptr;
        }
        na = arrays;
    }

    if (!directed) {
        // A graph that is not directed: its message and a refused record
        report<0x82fff0d6u>(env, ZT_SEV_ERROR, text(u"minimum-cost network flow"));
        r = static_cast<MCF *>(ztg::poolAlloc(env, sizeof(MCF), true));
        if (r == nullptr) {
            st = ZT_E_NOMEM;
        } else {
            r->env = env;
            r->options = o;
            r->solverStatus = ZT_MCF_STATUS_NOT_DIRECTED;
            r->buildStatus = ZT_MCF_STATUS_NOT_DIRECTED;
            r->compIndex = -1;
        }
    } else {
        // The build
        if (na->nodeWeight == nullptr) {
            savedNodeCapacity = na->nodeCapacity;
            st = NetArrays_FillNodeWeight(na, 0.0);
            filledWeights = st == ZT_OK;
        }
        if (st == ZT_OK) {
            r = Mcf_NewRecord(o);
            if (r == nullptr) st = ZT_E_NOMEM;
        }
        // The build reads the clock and the interrupt check as it goes: the
        // time and the work of the copy of a graph count
        if (st == ZT_OK) {
            r->setupCpu = RunTimer_CpuSeconds(timer);
            r->setupReal = RunTimer_RealSeconds(timer);
            Mcf_ResetStop(r);
            r->stop.since = own != nullptr ? kMcfPassWork * na->linkCount : 0;
        }
        if (st == ZT_OK) {
            if (o->noSplit == 0) {
                // a caller's arrays were checked above; a graph's copy is
                // checked by the split
                st = Mcf_BuildByComponents(na, r, o, own == nullptr);
            } else {
                r->numSubMcf = 1;
                st = Mcf_BuildNetwork(na, r, o, na->nodeCount, na->linkCount, -1, nullptr, nullptr);
            }
            if (st != ZT_OK) r->buildStatus = static_cast<int32_t>(st);
            if (st == ZT_OK && r->numSubMcf == 1 && o->logDetail == 2) o->logDetail = 3;
        }
        // Set-up time, then the solve
        if (st == ZT_OK) {
            r->setupCpu = RunTimer_CpuSeconds(timer);
            r->setupReal = RunTimer_RealSeconds(timer);
            RunTimer_Start(timer);
            if (!Mcf_IsRefusal(r->solverStatus)) st = Mcf_SolveBuilt(r, o);
        }
        // A solve out of memory says so in its status
        if (st == ZT_E_NOMEM && r != nullptr) r->solverStatus = ZT_STATUS_NO_MEMORY;
        // The caller's arrays as they were
        if (filledWeights) {
            ztg::poolFree(na->env, na->nodeWeight);
            na->nodeWeight = nullptr;
            na->nodeCapacity = savedNodeCapacity;
        }
        if (specCopy != nullptr) GraphSpec_Free(specCopy);
        if (own != nullptr) NetArrays_Destroy(own);
    }

    // The summary lines
    if (r != nullptr && logWrites(logLevel, kLogSummary)) {
        const double objective = (r->primalObj + o->objConstant) * o->objMultiplier;
        switch (r->solverStatus) {
        case ZT_MCF_STATUS_INFEASIBLE: report<0x82fff007u>(env, ZT_SEV_NOTE); break;
        case ZT_MCF_STATUS_UNBOUNDED: report<0x82fff008u>(env, ZT_SEV_NOTE); break;
        case ZT_MCF_STATUS_OPTIMAL: report<0x82fff261u>(env, ZT_SEV_NOTE, objective); break;
        case ZT_MCF_STATUS_TIME_LIMIT:
            if (timeMeasure == 0) report<0x82fff0f6u>(env, ZT_SEV_NOTE);
            else report<0x82fff0f7u>(env, ZT_SEV_NOTE);
            break;
        case ZT_MCF_STATUS_RELAXED_OPTIMAL:
            report<0x82fff267u>(env, ZT_SEV_NOTE);
            report<0x82fff261u>(env, ZT_SEV_NOTE, objective);
            break;
        case ZT_MCF_STATUS_VERIFY_FAILED: Mcf_ReportUnproved(r, o); break;
        default: break;
        }
        report<0x82fff262u>(env, ZT_SEV_NOTE, r->setupReal + r->solveReal,
                            r->setupCpu + r->solveCpu);
        // The flow's default log level is kLogDetail: its dash line doubles a level later.
        reportSummaryEnd(env, logLevel, kLogMore);
    }
    // The result reads the caller's options from now on
    if (r != nullptr) r->options = caller;
    RunTimer_Destroy(timer);
    ztg::setStatus(status, st);
    return r;
}

}  // namespace zt
