// The iteration log of the simplex: a two-line header once, then a line
// every so many pivots with the iteration count, the objective, the primal
// and dual infeasibility and the seconds.
#include <cmath>

#include "flow/mcf.h"

namespace zt {

namespace {

double shown(double v) { return std::fabs(v) <= 1e-12 ? 0.0 : v; }

}  // namespace

void Mcf_LogHeader(const McfOptions *o) noexcept {
    if (o == nullptr || o->env == nullptr || o->env->journal == nullptr) return;
    report<0x82fff25bu>(o->env, ZT_SEV_ITER_HEADER);
    report<0x82fff25cu>(o->env, ZT_SEV_ITER_HEADER);
}

void Mcf_LogProgress(MCF *r, const McfOptions *o) noexcept {
    // Without a journal nothing is written, and nothing computed here is
    // kept (the activities are computed again at the end of every run).
    if (o == nullptr || o->env == nullptr || o->env->journal == nullptr) return;
    // Seconds of this record's solve (with its set-up)
    double seconds;
    if (o->timeMeasure == 0)
        seconds = r->setupCpu + (r->timer != nullptr ? RunTimer_CpuSeconds(r->timer) : 0.0);
    else seconds = r->setupReal + (r->timer != nullptr ? RunTimer_RealSeconds(r->timer) : 0.0);
    // Row activities for the infeasibilities
    Mcf_RowActivities(r);
    // Only the first component's lines carry the objective constant
    const double offset = (r->compIndex == 0 || r->compIndex == -1) ? o->objConstant : 0.0;
    // Infeasibilities as shown
    const double dualInf = shown(Mcf_DualInf(r));
    const double primalInf = shown(Mcf_PrimalInf(r));
    // The objective, with the arc trace at trace level 3
    if (Mcf_Tracing(o, kTraceSteps)) Mcf_TraceArcs(r);
    const double objective = (offset + Mcf_PrimalObjective(r)) * o->objMultiplier;
    // The progress line
    report<0x82fff264u>(o->env, ZT_SEV_ITER_LINE, Mcf_I32(r->iterations), objective, primalInf,
                        dualInf, seconds);
}

void Mcf_ProgressRule(MCF *r, const McfOptions *o) noexcept {
    const int32_t f = o->progressFreq;
    if (f == 0 || o->logDetail < 3) return;
    if (r->iterations == 1) {
        Mcf_LogHeader(o);
        Mcf_LogProgress(r, o);
    } else if (f == -1 || r->iterations % f == 0) {
        Mcf_LogProgress(r, o);
    }
}

}  // namespace zt
