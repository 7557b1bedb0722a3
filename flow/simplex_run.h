// One pivot of the simplex run as the main loop and the initial pivots both
// carry it out: join node, ratio test, unboundedness test, flow change, tree
// and potential update and the progress rule, with the trace lines of the
// high trace levels and the debug check of the tree when it is turned on.
#pragma once

#include "flow/mcf.h"
#include "flow/mcf_numerics.h"
#include "flow/simplex_core.h"

namespace zt {

// Residual steps at or above this are unbounded (an infinite capacity of
// 1e20 less the flow an arc already carries).
inline constexpr double kMcfUnboundedStep = 1e19;

struct SimplexRunner {
    MCF *record;
    const McfOptions *options;
    PivotCore core;
    bool traced;   // trace level 3 or more with a journal: the pivots' lines are written
    bool checked;  // the debug check of the tree after every pivot
    bool logging;  // the progress rule can write (frequency not 0, detail 3 or more)
    int32_t frequency;

    SimplexRunner(MCF *r, const McfOptions *o) : record(r), options(o) {
        core.load(*r, Mcf_StepTol(o->optTol));
        if (o->env != nullptr) core.env = o->env;
        traced = Mcf_Tracing(o, kTraceSteps);
        checked = Mcf_TreeCheckEnabled();
        // Lines nobody receives are not computed.
        logging = o->progressFreq != 0 && o->logDetail >= 3 && o->env != nullptr &&
                  o->env->journal != nullptr;
        frequency = o->progressFreq;
        measureCosts();
    }
    // The pivot fields back into the record (potentials up to the offset).
    void store() { core.store(*record); }
    // The potentials settled and the pivot fields back: the end of a run.
    void finish() {
        core.settle();
        core.store(*record);
    }

    enum class Outcome { Pivoted, Unbounded, Failed };

    // Whether an arc enters (core.inArc): the block search, and when it
    // finds none, the search again on potentials computed afresh from the
    // tree.  When that finds none either, the run ends: optimal where the
    // potentials and costs lie within the whole numbers a double carries
    // (below 2^53), so that whole-number data price exactly; else not
    // proved (status 17).  With a poll, a long search reads the stop
    // between segments of its scan, a search that finds none (it has
    // scanned every arc) reads it before the search again, and a stop
    // answers false with the poll stopped.  scanCounted: the arcs the
    // searches of the last call added to the poll's count.
    bool entering(McfPoll *poll = nullptr);
    uint64_t scanCounted = 0;

    // Pivots on core.inArc; the iteration count is raised first and taken
    // back for an unbounded step.  mainLoop selects the main loop's trace
    // lines.
    Outcome pivot(bool mainLoop, uint32_t *status);

    // The pricing costs of the search for a feasible flow: 1 on every
    // artificial arc that costs, 0 elsewhere; the potentials follow them.
    void priceFeasibility(double *phaseCost);
    // Back to the network's own costs once the artificial arcs carry no
    // flow: those arcs are closed (no room, no cost) and the potentials are
    // computed again from the tree.
    void priceCosts();
    // How exact the run is on the costs it prices, and the tolerances that
    // follow.
    McfNumerics numerics;

private:
    struct RatioTrace;
    // Block searches that found an arc only on refreshed potentials.
    int32_t refreshes = 0;
    // The record measured on the arcs' current costs.
    void measureCosts();
    // The pricing tolerance and the offset's cap for potentials of that
    // largest magnitude.
    void scalePotentials(double largest);
    // The potentials computed again along the tree, noted in the record
    // with the tree's depth and scaled for; answers their largest magnitude.
    double refreshPotentials();
};

// The initial pivots on a runner whose core the caller keeps.  With a poll,
// the passes over the nodes and arcs and the pivots read the stop by their
// work; a stop answers ZT_OK with *goOn false and the poll stopped.
uint32_t Mcf_InitialPivotsOn(SimplexRunner &runner, bool *goOn, McfPoll *poll = nullptr) noexcept;

}  // namespace zt
