// The network simplex run on one set-up record: the initial pivots, then
// block-search pivots until no arc prices out, the step is unbounded, the
// interrupt check fires or the time limit passes; then the end processing
// that brings the record back into the caller's terms.
#include <cfloat>
#include <cmath>

#include "flow/lp.h"
#include "flow/mcf.h"
#include "flow/simplex_run.h"
#include "frame/kind_table.h"
#include "graph/graph_mem.h"

namespace zt {

// ---- one pivot ---------------------------------------------------------------

// The trace lines of the join node (level 4) and of the ratio test (level
// 3) as one pivot's walks meet them.
struct SimplexRunner::RatioTrace {
    static constexpr bool kWrites = true;
    const McfOptions *o;
    const PivotCore &c;
    void joinStart(int32_t u, int32_t v) {
        Mcf_Trace(o, kTraceInner, u"in find join node u=%d v=%d", u, v);
    }
    void joinEnd(int32_t join) {
        Mcf_Trace(o, kTraceInner, u"out find join node u=%d v=%d", join, join);
    }
    void start(int32_t inArc, int32_t first, int32_t second, double delta) {
        Mcf_Trace(o, kTraceSteps, u"in_arc=%d first=%d second=%d", inArc, first, second);
        Mcf_Trace(o, kTraceSteps, u"delta=%12.10f", delta);
    }
    void firstNode(int32_t u, int32_t e, double d, double delta) {
        Mcf_Trace(o, kTraceSteps, u"1 d=%g u=%d e=%d flow:%12.25f cap%12.25f delta:%12.10f", d, u,
                  e, c.arcs._flow[e], c.arcs._cap[e], delta);
    }
    void lowered(double delta) { Mcf_Trace(o, kTraceSteps, u"delta=%20.10f", delta); }
    void secondNode(double d, double delta) {
        Mcf_Trace(o, kTraceSteps, u"2 d=%12.25f delta=%12.10f", d, delta);
    }
    void end(int32_t uIn, int32_t vIn, int32_t uOut, int result) {
        Mcf_Trace(o, kTraceSteps, u"u_in:%d v_in:%d u_out:%d result:%d", uIn, vIn, uOut, result);
    }
};

SimplexRunner::Outcome SimplexRunner::pivot(bool mainLoop, uint32_t *status) {
    MCF *r = record;
    ++r->iterations;
    // The same walks with and without the trace lines: tracing only writes.
    bool change;
    if (!traced) {
        change = core.findJoinAndLeavingArc();
    } else {
        if (mainLoop) Mcf_Trace(options, kTraceSteps, u"iteration=%d", Mcf_I32(r->iterations));
        change = core.findJoinAndLeavingArc(RatioTrace{options, core});
        if (mainLoop) Mcf_Trace(options, kTraceSteps, u"check unbound delta=%g", core.pivot._delta);
    }
    if (core.pivot._delta >= kMcfUnboundedStep) {
        --r->iterations;
        return Outcome::Unbounded;
    }
    core.changeFlow(change);
    if (change) {
        const uint32_t st = core.updateTreeStructure();
        if (st != ZT_OK) {
            *status = st;
            return Outcome::Failed;
        }
        core.updatePotentials();
    }
    if (checked) Mcf_CheckTree(r, options->optTol);
    if (logging && (r->iterations == 1 || frequency == -1 || r->iterations % frequency == 0)) {
        store();
        Mcf_ProgressRule(r, options);
    }
    return Outcome::Pivoted;
}

// ---- the end of the pricing ---------------------------------------------------

namespace {

// Refreshed potentials that priced an arc out although their reduced costs
// are not exact: after this many the run stops rather than pivot on
// rounding for ever.
constexpr int32_t kMcfRefreshLimit = 64;
}  // namespace

void SimplexRunner::measureCosts() {
    const MCF *r = record;
    numerics = McfNumerics_Of(r->arcs._cost, r->arcNum, r->allArcNum, r->nodeNum, options->optTol);
    core.flowTol = numerics.flowTol();
    scalePotentials(0.0);
}

void SimplexRunner::scalePotentials(double largest) {
    core.offsetCap = numerics.offsetCap(largest);
    core.priceTol = numerics.priceTol(largest);
}

double SimplexRunner::refreshPotentials() {
    const double largest = core.refreshPotentials();
    numerics.takePotentials(largest, core.treeDepth());
    scalePotentials(largest);
    return largest;
}

void SimplexRunner::priceFeasibility(double *phaseCost) {
    core.arcs._cost = phaseCost;
    numerics.takeFeasibilityCosts();
    refreshes = 0;
    refreshPotentials();
}

void SimplexRunner::priceCosts() {
    MCF *r = record;
    for (uint64_t e = r->searchArcNum; e < r->allArcNum; ++e) {
        if (r->arcs._cost[e] == 0.0) continue;
        r->arcs._cost[e] = 0.0;
        r->arcs._cap[e] = std::fmax(r->arcs._flow[e], 0.0);
    }
    core.arcs._cost = r->arcs._cost;
    measureCosts();
    refreshes = 0;
    refreshPotentials();
}

namespace {

// The reading of a search's scan: its segments added to the poll's count.
struct ScanPoll {
    McfPoll *poll;
    uint64_t *counted;
    uint64_t scale;  // Mcf_PivotWorkScale
};
bool scanReading(void *context, int64_t arcs) {
    const auto *scan = static_cast<const ScanPoll *>(context);
    *scan->counted += static_cast<uint64_t>(arcs);
    return scan->poll->due(scan->scale * static_cast<uint64_t>(arcs));
}

}  // namespace

bool SimplexRunner::entering(McfPoll *poll) {
    scanCounted = 0;
    const uint64_t scale = Mcf_PivotWorkScale(record->nodeNum);
    ScanPoll scan{poll, &scanCounted, scale};
    bool (*const reading)(void *, int64_t) = poll != nullptr ? scanReading : nullptr;
    if (core.findEnteringArc(reading, &scan)) return true;
    if (poll != nullptr) {
        // the whole scan, less the segments its readings counted
        const uint64_t rest =
            record->searchArcNum > scanCounted ? record->searchArcNum - scanCounted : 0;
        if (poll->due(scale * rest)) return false;
    }
    const double largest = refreshPotentials();
    bool exact = false;
    const bool carried = numerics.carriedExactly(largest, &exact);
    if (core.findEnteringArc(reading, &scan) && (exact || ++refreshes < kMcfRefreshLimit))
        return true;
    if (poll != nullptr && poll->stopped()) return false;
    if (carried) {
        record->solverStatus = ZT_MCF_STATUS_OPTIMAL;
        return false;
    }
    record->solverStatus = ZT_MCF_STATUS_VERIFY_FAILED;
    Mcf_Trace(options, kTraceSummary,
              u"Optimality not proved: potentials and costs reach %g, beyond the whole "
              u"numbers a double carries",
              largest + numerics.costLargest);
    return false;
}

// ---- basis construction ----------------------------------------------------

uint32_t Mcf_ConstructBasisStep(MCF *r, McfOptions *o, McfPoll *poll) noexcept {
    // Flow on artificial arcs before the basis construction, at trace level 1
    if (Mcf_Tracing(o, kTraceSummary)) {
        for (uint64_t e = r->searchArcNum; e < r->allArcNum; ++e)
            if (r->arcs._state[e] == kStateTree)
                Mcf_Trace(o, kTraceSummary, u"FINAL solution has inf-arcs in basis and sd!=0 e=%d",
                          Mcf_I32(e));
    }
    // Time of the construction, at trace level 1
    RunTimer *timer = nullptr;
    if (traceWrites(o->traceLevel, kTraceSummary)) {
        uint32_t st = ZT_OK;
        timer = RunTimer_Create(o->env, &st);
        if (timer == nullptr) return st != ZT_OK ? st : ZT_E_NOMEM;
        RunTimer_Start(timer);
    }
    // The construction; it keeps the basis it builds
    const uint32_t built = Mcf_ConstructBasis(r, o, poll);
    if (built == ZT_OK && poll != nullptr && poll->stopped()) {
        r->basisStatus = static_cast<int32_t>(ZT_E_NOBASIS);
        r->solverStatus = poll->reading().parent->stopStatus;
    } else if (built == ZT_OK) {
        r->basisStatus = 0;
    } else if (built == ZT_E_NOBASIS) {
        r->basisStatus = static_cast<int32_t>(ZT_E_NOBASIS);
    } else if (built != ZT_OK) {
        RunTimer_Destroy(timer);
        return built;
    }
    // Time of the construction
    if (timer != nullptr) {
        if (o->env != nullptr && o->env->journal != nullptr)
            Mcf_Trace(o, kTraceSummary, u"Time in Basis Construction = %5.2f cpu, %5.2f real",
                      RunTimer_CpuSeconds(timer), RunTimer_RealSeconds(timer));
        RunTimer_Destroy(timer);
    }
    return ZT_OK;
}

// ---- the run -----------------------------------------------------------------

namespace {

// The arcs one block search scanned, from where it started and where it
// left the next search to start: up to its block stop, through the end of
// the priced arcs and on from arc 0 when it wrapped, all of them when it
// came back to its start.
uint64_t scannedBy(uint64_t start, uint64_t next, uint64_t priced) {
    return next > start ? next - start + 1 : priced - start + next + 1;
}

double elapsedOf(const MCF *parent, const McfOptions *o) {
    if (o->timeMeasure == 0)
        return parent->setupCpu +
               (parent->timer != nullptr ? RunTimer_CpuSeconds(parent->timer) : 0.0);
    return parent->setupReal +
           (parent->timer != nullptr ? RunTimer_RealSeconds(parent->timer) : 0.0);
}

}  // namespace

bool Mcf_StopAsked(const MCF *parent, const McfOptions *o, int32_t *stop) noexcept {
    if (interruptAsked(o->env, interruptRuleOf(ZT_KIND_MCF))) {
        *stop = ZT_MCF_STATUS_INTERRUPTED;
        return true;
    }
    if (elapsedOf(parent, o) > o->timeLimit) {
        *stop = ZT_MCF_STATUS_TIME_LIMIT;
        return true;
    }
    return false;
}

bool Mcf_StopDue(MCF *parent, const McfOptions *o, uint64_t work, int32_t *stop) noexcept {
    if (!Mcf_Poll(parent, o).due(work)) return false;
    *stop = parent->stopStatus;
    return true;
}

namespace {

// Pivots until no arc prices out, the step is unbounded, the pivots reach
// their limit, the interrupt check fires or the time limit passes.  The
// clock and the check are read every 10000 pivots, and also once the work
// since the last reading (arcs the pricing scanned, tree nodes the pivots
// walked at kMcfWalkWork each, both scaled by Mcf_PivotWorkScale, and what
// the phases before added) reaches kMcfWorkBetweenReads, so that pivots
// that each scan or walk much of a large network are stopped in time; a
// long search reads it between segments of its scan as well.
uint32_t pivotLoop(SimplexRunner &run, MCF *r, MCF *parent, McfOptions *o) {
    uint32_t local = ZT_OK;
    uint64_t walked = run.core.walked;
    const uint64_t scale = Mcf_PivotWorkScale(r->nodeNum);
    McfPoll poll = Mcf_Poll(parent, o);
    // (the arcs a search scanned are read with the pivot that follows it)
    auto entering = [&] {
        const uint64_t start = run.core.pivot._next_arc;
        if (!run.entering(&poll)) {
            if (poll.stopped()) r->solverStatus = parent->stopStatus;
            return false;
        }
        // (less what its readings counted already)
        const uint64_t scanned = scannedBy(start, run.core.pivot._next_arc, r->searchArcNum);
        parent->stop.since += scale * (scanned > run.scanCounted ? scanned - run.scanCounted : 0);
        return true;
    };
    if (!entering()) return local;
    for (;;) {
        const SimplexRunner::Outcome out = run.pivot(true, &local);
        if (out == SimplexRunner::Outcome::Unbounded) {
            r->solverStatus = ZT_MCF_STATUS_UNBOUNDED;
            Mcf_Trace(o, kTraceSummary, u"Unbounded mcf->_delta=%20.10f", run.core.pivot._delta);
            break;
        }
        if (out == SimplexRunner::Outcome::Failed) break;
        if (r->iterations >= run.numerics.pivotLimit) {
            r->solverStatus = ZT_MCF_STATUS_VERIFY_FAILED;
            Mcf_Trace(o, kTraceSummary, u"Optimality not proved: %d pivots reached their limit",
                      Mcf_I32(r->iterations));
            break;
        }
        const uint64_t steps = run.core.walked - walked;
        walked = run.core.walked;
        if (r->iterations % 10000 == 0 ? poll.now() : poll.due(scale * kMcfWalkWork * steps)) {
            r->solverStatus = parent->stopStatus;
            break;
        }
        if (!entering()) break;
    }
    return local;
}

// Whether an artificial arc that costs still carries flow.
bool artificialFlow(const MCF *r, double tol) {
    for (uint64_t e = r->searchArcNum; e < r->allArcNum; ++e)
        if (r->arcs._cost[e] != 0.0 && std::fabs(r->arcs._flow[e]) > tol) return true;
    return false;
}

// The run in two phases, for costs whose start basis no double carries:
// first a feasible flow, priced by the artificial arcs' flow alone (costs
// 0 and 1, whose potentials are small whole numbers), which decides
// feasibility whatever the costs; then, the artificial arcs closed, the
// network's own costs from that flow's tree.
uint32_t twoPhaseLoop(SimplexRunner &run, MCF *r, MCF *parent, McfOptions *o) {
    Environment *env = o->env != nullptr ? o->env : r->env;
    double *phaseCost = ztg::allocArray<double>(env, r->allArcNum, false);
    if (phaseCost == nullptr) return ZT_E_NOMEM;
    for (uint64_t e = 0; e < r->allArcNum; ++e)
        phaseCost[e] = e >= r->searchArcNum && r->arcs._cost[e] != 0.0 ? 1.0 : 0.0;
    run.priceFeasibility(phaseCost);
    uint32_t local = pivotLoop(run, r, parent, o);
    const bool feasible = local == ZT_OK && r->solverStatus == ZT_MCF_STATUS_OPTIMAL &&
                          !artificialFlow(r, o->feasTol);
    if (local == ZT_OK && r->solverStatus == ZT_MCF_STATUS_OPTIMAL && !feasible)
        r->solverStatus = ZT_MCF_STATUS_INFEASIBLE;
    run.priceCosts();
    ztg::poolFree(env, phaseCost);
    if (feasible) local = pivotLoop(run, r, parent, o);
    return local;
}

}  // namespace

// ---- the steps of the run

namespace {

// Initial pivots, then the main loop; in two phases where the start
// basis's artificial costs lie beyond what the doubles carry.
uint32_t runPivots(SimplexRunner &run, MCF *r, MCF *parent, McfOptions *o) {
    if (!run.numerics.artificialCostCarried()) return twoPhaseLoop(run, r, parent, o);
    bool goOn = false;
    McfPoll poll = Mcf_Poll(parent, o);
    const uint32_t local = Mcf_InitialPivotsOn(run, &goOn, &poll);
    if (poll.stopped()) {
        r->solverStatus = parent->stopStatus;
        return local;
    }
    return goOn ? pivotLoop(run, r, parent, o) : local;
}

// Whether the progress log takes its closing line.
bool progressLines(const McfOptions *o) { return o->progressFreq != 0 && o->logDetail >= 3; }

// The closing progress line of a run without lower bounds, unless the last
// pivot wrote it.
void closeProgressWithoutLower(MCF *r, const McfOptions *o) {
    const int32_t f = o->progressFreq;
    if (r->haveLower == 0 && progressLines(o) && r->iterations != 1 && f != -1 &&
        r->iterations % f != 0)
        Mcf_LogProgress(r, o);
}

// Whether an unpriced artificial arc still carries flow: the network is
// infeasible.
bool artificialFlowLeft(MCF *r, const McfOptions *o) {
    for (uint64_t e = r->searchArcNum; e < r->allArcNum; ++e) {
        if (std::fabs(r->arcs._flow[e]) > o->feasTol) {
            Mcf_Trace(o, kTraceSteps, u"infeasible arc e=%d flow=%g", Mcf_I32(e), r->arcs._flow[e]);
            r->solverStatus = ZT_MCF_STATUS_INFEASIBLE;
            return true;
        }
    }
    return false;
}

// The objectives of the run's end, and the supplies the set-up tightened,
// at trace levels 1 and 2.
void traceEndObjectives(const MCF *r, const McfOptions *o) {
    if (!Mcf_Tracing(o, kTraceSummary)) return;
    Mcf_Trace(o, kTraceSummary, u"primalObj=%g dualObj=%g", Mcf_TraceArcs(r),
              Mcf_DualObjectiveCap(r));
    if (!Mcf_Tracing(o, kTraceDetail)) return;
    for (int32_t i = 0; i < r->nodeNum; ++i) {
        const double la = r->supply.lb[i], lo = r->supplyOrig.lb[i];
        const double ua = r->supply.ub[i], uo = r->supplyOrig.ub[i];
        if (la != lo || ua != uo)
            Mcf_Trace(o, kTraceDetail, u"node i:%d lba:%g -> lbo:%g / uba:%g -> ubo:%g", i, la, lo,
                      ua, uo);
    }
}

// The record in the caller's terms: the supplies as built, the flows with
// their lower bounds back, and the row activities of those flows.
void backToCallersTerms(MCF *r) {
    for (int32_t i = 0; i < r->nodeNum; ++i) {
        r->supply.lb[i] = r->supplyOrig.lb[i];
        r->supply.ub[i] = r->supplyOrig.ub[i];
    }
    if (r->haveLower != 0 && r->arcs._lower != nullptr) {
        for (uint64_t e = 0; e < r->arcNum; ++e)
            if (std::fabs(r->arcs._lower[e]) > kMcfZero) r->arcs._flow[e] += r->arcs._lower[e];
    }
    Mcf_RowActivities(r);
}

// The potentials of an all-equality network, their largest at zero.
void normalisePotentials(MCF *r, const McfOptions *o) {
    const int32_t n = r->nodeNum;
    double maxPot = -DBL_MAX;
    const bool detailLines = Mcf_Tracing(o, kTraceDetail);
    for (int32_t i = 0; i < n; ++i) {
        const double p = r->tree._pi[i];
        if (p > maxPot) maxPot = p;
        if (detailLines)
            Mcf_Trace(o, kTraceDetail, std::fabs(p) < 0.001 ? u"**pi[i=%d]=%g" : u"pi[i=%d]=%g", i,
                      p);
    }
    if (maxPot > 0) {
        Mcf_Trace(o, kTraceSteps, u"max_pot shift = %g", maxPot);
        double shifted = 0.0;
        for (int32_t i = 0; i < n; ++i) {
            r->tree._pi[i] -= maxPot;
            shifted = std::fmax(shifted, std::fabs(r->tree._pi[i]));
        }
        // each shift rounds once
        r->potentialRounding += Rounding_Gamma(1.0) * shifted;
    }
}

// The objectives, the gap and the infeasibilities of the final values, at
// trace level 1.
void traceEndMeasures(const MCF *r, const McfOptions *o) {
    if (!Mcf_Tracing(o, kTraceSummary)) return;
    const double dual = Mcf_DualObjective(r);
    Mcf_Trace(o, kTraceSummary, u"3 primalObj=%g dualObj=%g", Mcf_TraceArcs(r), dual);
    const double primal = Mcf_PrimalObjective(r);
    const double offset = (r->compIndex == 0 || r->compIndex == -1) ? o->objConstant : 0.0;
    Mcf_Trace(o, kTraceSummary, u"objOffset = %12.10f", offset);
    Mcf_Trace(o, kTraceSummary, u"primalObj = %12.10f", primal);
    Mcf_Trace(o, kTraceSummary, u"dualObj   = %12.10f", dual);
    Mcf_Trace(o, kTraceSummary, u"gap       = %12.10f", Mcf_Gap(r, primal, dual));
    Mcf_Trace(o, kTraceSummary, u"tolCheck  = %12.10f", Mcf_TolCheck(r));
    Mcf_Trace(o, kTraceSummary, u"primalInf = %12.10f", Mcf_ZeroTiny(Mcf_PrimalInf(r)));
    Mcf_Trace(o, kTraceSummary, u"dualInf   = %12.10f", Mcf_ZeroTiny(Mcf_DualInf(r)));
}

// The closing progress line of a run with lower bounds, which counts one
// iteration more than its pivots.
void closeProgressWithLower(MCF *r, const McfOptions *o) {
    if (r->haveLower == 0) return;
    const bool none = r->iterations == 0;
    ++r->iterations;
    if (progressLines(o)) {
        if (none && o->env != nullptr) Mcf_LogHeader(o);
        Mcf_LogProgress(r, o);
    }
}

}  // namespace

uint32_t Mcf_SimplexRun(MCF *r, MCF *parent, McfOptions *o) noexcept {
    if (r == nullptr || o == nullptr) return ZT_E_INVALID;
    if (parent == nullptr) parent = r;
    SimplexRunner run(r, o);
    uint32_t local = runPivots(run, r, parent, o);
    run.finish();
    r->potentialRounding = run.numerics.potentialRounding(run.numerics.potentials);

    // The end: the records in the caller's terms, what the trace shows of
    // them, and the linear-programming basis of a solution
    const bool solved = Mcf_HasSolution(r->solverStatus);
    closeProgressWithoutLower(r, o);
    if ((solved || r->solverStatus == ZT_MCF_STATUS_INFEASIBLE) && artificialFlowLeft(r, o))
        return local;
    if (solved) traceEndObjectives(r, o);
    backToCallersTerms(r);
    if (solved && Mcf_Tracing(o, kTraceSummary))
        Mcf_Trace(o, kTraceSummary, u"2 primalObj=%g dualObj=%g", Mcf_TraceArcs(r),
                  Mcf_DualObjective(r));
    if (r->allEQ) normalisePotentials(r, o);
    if (solved) traceEndMeasures(r, o);
    if (o->skipLpBasis == 0 && solved) {
        McfPoll poll = Mcf_Poll(parent, o);
        const uint32_t st = Mcf_ConstructBasisStep(r, o, &poll);
        if (st != ZT_OK) return st;
        local = ZT_OK;
    }
    closeProgressWithLower(r, o);
    return local;
}

}  // namespace zt
