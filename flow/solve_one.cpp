// The solve of one network record from start to finish: set-up, simplex
// run, optional rounding, row activities, verification of an optimal
// solution against bounds, balances, reduced-cost signs and the duality
// gap, and the timing.
#include <cmath>

#include "flow/mcf.h"

namespace zt {

void Mcf_Verify(MCF *r, const McfOptions *o, McfPoll *poll) noexcept {
    McfGap gap{};
    const bool traced = Mcf_Tracing(o, kTraceDetail);
    if (traced) {
        // one measure at a time, each with its lines
        r->dualObj = Mcf_DualObjective(r);
        if (Mcf_Tracing(o, kTraceSteps)) Mcf_TraceArcs(r);
        r->primalObj = Mcf_PrimalObjective(r);
        r->boundInf = Mcf_BoundInf(r);
        r->primalInf = Mcf_PrimalInf(r);
        r->dualInf = Mcf_DualInf(r);
    } else {
        const McfArcMeasures arcs = Mcf_ArcMeasures(r, poll);
        if (poll != nullptr && poll->stopped()) return;
        r->dualObj = arcs.dualObj;
        r->primalObj = arcs.primalObj;
        r->boundInf = arcs.boundInf;
        r->primalInf = Mcf_PrimalInf(r);
        r->dualInf = arcs.dualInf;
        gap = arcs.gap;
    }
    const double feasTol = o->feasTol, optTol = o->optTol;
    if (r->boundInf > feasTol || r->primalInf > feasTol || r->dualInf > optTol) {
        Mcf_Trace(o, kTraceSummary, u"Change to cond-opt boundInf:%g primalInf:%g dualInf:%g",
                  r->boundInf, r->primalInf, r->dualInf);
        r->solverStatus = (r->boundInf > 1000 * feasTol || r->primalInf > 1000 * feasTol)
                              ? ZT_MCF_STATUS_VERIFY_FAILED
                              : ZT_MCF_STATUS_RELAXED_OPTIMAL;
    }
    // The duality gap: a flow is optimal only when nothing beyond the
    // rounding of its values separates it from its potentials' bound.
    if (Mcf_HasSolution(r->solverStatus)) {
        // (the one pass of the arc measures has taken it)
        const McfGap g = traced ? Mcf_DualityGap(r, poll) : gap;
        if (poll != nullptr && poll->stopped()) return;
        if (!(g.gap <= g.allowance)) {
            Mcf_Trace(o, kTraceSummary,
                      u"Optimality not proved: duality gap %g beyond the rounding %g", g.gap,
                      g.allowance);
            r->solverStatus = ZT_MCF_STATUS_VERIFY_FAILED;
        }
    }
}

uint32_t Mcf_SolveOne(MCF *r, MCF *parent, McfOptions *o) noexcept {
    if (r == nullptr || o == nullptr) return ZT_E_INVALID;
    if (r->timer != nullptr) RunTimer_Start(r->timer);
    // Set-up, which reads the stop as it goes; an infeasible one ends the
    // solve, and so does a stop, which leaves it unfinished
    if (parent == nullptr) parent = r;
    McfPoll poll = Mcf_Poll(parent, o);
    if (!Mcf_Init(r, o, &poll)) {
        r->solverStatus = poll.stopped() ? parent->stopStatus : ZT_MCF_STATUS_INFEASIBLE;
        return ZT_OK;
    }
    // A stop asked during the set-up's other passes over the arcs
    int32_t stop = ZT_STATUS_NOT_SOLVED;
    if (Mcf_StopDue(parent, o, kMcfPassWork * r->allArcNum, &stop)) {
        r->solverStatus = stop;
        return ZT_OK;
    }
    // The simplex run
    const uint32_t status = Mcf_SimplexRun(r, parent, o);
    if (status != ZT_OK) return status;
    // A stop asked during the end of the run, before the verification
    // (which proves what a solution's status claims)
    if (Mcf_HasSolution(r->solverStatus) &&
        Mcf_StopDue(parent, o, kMcfPassWork * r->allArcNum, &stop))
        r->solverStatus = stop;
    // Rounding, halves away from zero
    const bool rounding = o->roundFlows != 0 && Mcf_HasSolution(r->solverStatus);
    if (rounding) {
        for (uint64_t e = 0; e < r->arcNum; ++e) {
            const double x = r->arcs._flow[e];
            r->arcs._flow[e] = x >= 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5);
        }
    }
    // Row activities: the run's end computed them from the final flows, except when it
    // found an artificial arc carrying flow; rounding changes the flows.
    if (rounding || r->solverStatus == ZT_MCF_STATUS_INFEASIBLE || Mcf_Tracing(o, kTraceSteps))
        Mcf_RowActivities(r);
    // Verification, which a stop leaves unfinished
    if (Mcf_HasSolution(r->solverStatus)) {
        Mcf_Verify(r, o, &poll);
        if (poll.stopped()) r->solverStatus = parent->stopStatus;
    }
    // Timing, in the measure of option 103 only
    if (r->timer != nullptr) {
        if (o->timeMeasure == 0) r->solveCpu += RunTimer_CpuSeconds(r->timer);
        else r->solveReal += RunTimer_RealSeconds(r->timer);
    }
    // Objectives, at trace level 1
    if (Mcf_HasSolution(r->solverStatus) && Mcf_Tracing(o, kTraceSummary)) {
        Mcf_Trace(o, kTraceSummary, u"primalObj = %12.10f", r->primalObj);
        Mcf_Trace(o, kTraceSummary, u"dualObj   = %12.10f", r->dualObj);
        Mcf_Trace(o, kTraceSummary, u"gap       = %12.10f", Mcf_Gap(r, r->primalObj, r->dualObj));
        Mcf_Trace(o, kTraceSummary, u"tolCheck  = %12.10f", Mcf_TolCheck(r));
    }
    // Solve time
    if (logWrites(o->logLevel, kLogDetail) && o->logDetail >= 3 && o->env != nullptr &&
        o->env->journal != nullptr)
        report<0x82fff270u>(o->env, ZT_SEV_NOTE, o->timeMeasure == 0 ? r->solveCpu : r->solveReal);
    return ZT_OK;
}

}  // namespace zt
