// Operations of the minimum-cost flow, by unit: network building and the
// component split, the network dump, the simplex set-up, the pivot
// operations, the initial pivots, the progress log, the solution measures,
// the simplex run, the solve of one network, the solve entries and the
// result getters.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/report.h"
#include "base/trace.h"
#include "flow/mcf_options.h"
#include "flow/mcf_state.h"
#include "zt_graph.h"

namespace zt {

// ---- trace lines of the flow: the trace rule of trace.h on the options'
//      trace level (option 101) and environment.
template <typename Format, typename... Args>
inline void Mcf_Trace(const McfOptions *options, int32_t level, const Format &format,
                      Args... args) {
    if (options != nullptr) trace(options->env, options->traceLevel, level, format, args...);
}
inline bool Mcf_Tracing(const McfOptions *options, int32_t level) {
    return options != nullptr && tracing(options->env, options->traceLevel, level);
}
// A 64-bit count or index passed where a directive reads 32 bits.
inline int32_t Mcf_I32(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v));
}
inline int32_t Mcf_I32(uint64_t v) {
    return v > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(v);
}

// ---- stops between the regular readings
// Work, in arcs priced, after which the clock and the interrupt check are
// read besides the simplex's readings every 10000 pivots: some 10 to 30 ms
// of pricing.  Phases other than the pivots count a pass over the arrays
// of every arc as kMcfPassWork arcs priced, about what it costs beside them.
inline constexpr uint64_t kMcfWorkBetweenReads = uint64_t{1} << 22;
inline constexpr uint64_t kMcfPassWork = 8;
// A tree node a pivot walks (its path, its subtree's potentials) touches
// several arrays at places far apart: it counts as that many arcs priced.
inline constexpr uint64_t kMcfWalkWork = 4;
// Above this many nodes the potentials outgrow the processor's cache and
// every arc priced or node walked misses it: the pivots count their work
// twice.
inline constexpr int32_t kMcfCachedNodes = int32_t{1} << 20;
inline uint64_t Mcf_PivotWorkScale(int32_t nodes) { return nodes > kMcfCachedNodes ? 2 : 1; }
// The reading itself: the interrupt check (status 7), then the seconds
// since the solve started against the time limit (status 5).
bool Mcf_StopAsked(const MCF *parent, const McfOptions *options, int32_t *stop) noexcept;
// The flow's reading of its stop, which leaves the stop's status on the
// whole network's record.
struct McfStopReading {
    MCF *parent;
    const McfOptions *options;
    bool operator()() const { return Mcf_StopAsked(parent, options, &parent->stopStatus); }
};
// A poll of the whole network's stop: the count on its record, so that
// every phase of every component adds to one spacing, and a stop once read
// holds until the solve ends (Mcf_ResetStop).
using McfPoll = StopPoll<McfStopReading, StopCount &>;
inline McfPoll Mcf_Poll(MCF *parent, const McfOptions *options) {
    return McfPoll(kMcfWorkBetweenReads, McfStopReading{parent, options}, parent->stop);
}
// The count and the stop cleared, for the next solve of the record.
inline void Mcf_ResetStop(MCF *parent) {
    parent->stop = StopCount{};
    parent->stopStatus = ZT_STATUS_NOT_SOLVED;
}
// Adds work to the whole network's count and reads the stop once the count
// reaches kMcfWorkBetweenReads.  Answers whether the solve stops, with its
// status in *stop.
bool Mcf_StopDue(MCF *parent, const McfOptions *options, uint64_t work, int32_t *stop) noexcept;
// A pass over many items reads the stop once per kMcfSlice items, counting
// unitsPerItem units for each: at item i, the slice before it.  True once
// the poll answered stop (never without a poll).
inline constexpr uint64_t kMcfSlice = uint64_t{1} << 16;
inline bool Mcf_SliceDue(McfPoll *poll, uint64_t i, uint64_t unitsPerItem) {
    return (i & (kMcfSlice - 1)) == 0 && i != 0 && poll != nullptr &&
           poll->due(unitsPerItem * kMcfSlice);
}

// ---- network building and component split
// Arrays that passed Mcf_NetArraysUsable may say so (checked): they are not
// checked again.
uint32_t Mcf_BuildByComponents(NetArrays *arrays, MCF *record, McfOptions *options,
                               bool checked = false) noexcept;
uint32_t Mcf_BuildNetwork(const NetArrays *arrays, MCF *record, McfOptions *options,
                          int32_t nodeCount, uint64_t arcCount, int32_t component,
                          const int32_t *componentOf, const int32_t *localIndex) noexcept;
// How the build reads one link cost or bound of its input, and what the loads
// into a kept record read the same way: the value stored, or the refusal
// (the record's status, -9, -8 or -2, and its catalogue message).  Missing
// values read as the build reads them: a missing lower bound counts 0 but M
// and I are refused as infinite, a missing upper bound counts minus
// infinity for M and plus infinity otherwise.
// The status of a refusal that refuses nothing: the input was taken.
inline constexpr int32_t kMcfNoRefusal = 0;
struct McfRefusal {
    int32_t status;  // kMcfNoRefusal: accepted
    uint32_t message;
};
struct McfValue {
    double value;
    McfRefusal refusal;
};
McfValue Mcf_ReadCost(double raw) noexcept;
McfValue Mcf_ReadLower(double raw) noexcept;
McfValue Mcf_ReadUpper(double raw) noexcept;
// Reports a refusal's message (severity 4) to the options' journal.
void Mcf_ReportRefusal(const McfOptions *options, uint32_t message) noexcept;
// The build's arc mixing read backwards.  Position j + k * step holds input
// arc runStart(j) + k: run j holds the input arcs that land in positions
// j, j + step, j + 2 step, ...  (q = arcs / step, rem = arcs % step).
struct McfMixing {
    uint64_t step, q, rem;
    uint64_t runStart(uint64_t j) const { return j * q + (j < rem ? j : rem); }
    uint64_t inputAt(uint64_t p) const { return runStart(p % step) + p / step; }
};
// The mixing of a record's arcs as its build placed them.
McfMixing Mcf_Mixing(uint64_t arcs, int32_t nodes) noexcept;
// A zero-filled record from the options' pool, or null.
MCF *Mcf_NewRecord(McfOptions *options) noexcept;
// Whether the arrays are a network the build may read: non-null arrays,
// counts within capacities and every end inside the node count.
bool Mcf_NetArraysUsable(const NetArrays *arrays) noexcept;

// ---- the debugging dump of the network as the simplex sees it
void Mcf_WriteNetworkDump(const MCF *record) noexcept;

// ---- simplex set-up: whether the record is ready (false when it is empty
// or infeasible); it allocates nothing and cannot fail.  With a poll it
// reads the stop as it goes: a stop answers false with the poll stopped
bool Mcf_Init(MCF *record, McfOptions *options, McfPoll *poll = nullptr) noexcept;

// ---- pivot operations one at a time on a record; the simplex run and the
//      initial pivots keep their own core between pivots and do not call these
//      (the join node and the potential update are steps of that core only).
//      Answers: 1 an entering arc was found; 1 the leaving arc is not the
//      entering one (change); 0, or the status of a failed scratch append.
int32_t Mcf_FindEnteringArc(MCF *record, const McfOptions *options) noexcept;
int32_t Mcf_FindLeavingArc(MCF *record) noexcept;
void Mcf_ChangeFlow(MCF *record, int32_t change) noexcept;
uint32_t Mcf_UpdateTreeStructure(MCF *record, const McfOptions *options) noexcept;

// ---- initial pivots: the call status, and in *goOn whether the main loop
// follows (false after a failure or once a pivot found the flow unbounded)
uint32_t Mcf_InitialPivots(MCF *record, const McfOptions *options, bool *goOn) noexcept;
// Orders {source, target, arc} records by source, then target, then input
// position: a strict weak order.
struct McfArcPair {
    int32_t source;
    int32_t target;
    int64_t arc;       // arc position in the simplex arrays
    int64_t position;  // input position, the tie-break
};
int32_t Mcf_ArcPairCompare(const void *a, const void *b) noexcept;

// ---- progress log
void Mcf_LogProgress(MCF *record, const McfOptions *options) noexcept;
// The progress rule after a pivot that was carried out.
void Mcf_ProgressRule(MCF *record, const McfOptions *options) noexcept;
// Reports the two header lines of the iteration log.
void Mcf_LogHeader(const McfOptions *options) noexcept;

// ---- solution measures
void Mcf_RowActivities(MCF *record) noexcept;
double Mcf_PrimalObjective(const MCF *record) noexcept;
double Mcf_TraceArcs(const MCF *record) noexcept;
double Mcf_DualObjective(const MCF *record) noexcept;
double Mcf_DualObjectiveCap(const MCF *record) noexcept;
double Mcf_BoundInf(const MCF *record) noexcept;
double Mcf_PrimalInf(const MCF *record) noexcept;
double Mcf_DualInf(const MCF *record) noexcept;
// The duality gap of a solution as the verification checks it: the sum,
// over arcs and rows, of each price that pushes a value away from the
// bound it sits at (beyond the optimality tolerance) times the distance to
// that bound (beyond the feasibility tolerance); zero exactly when the
// flow and the potentials meet complementary slackness.  The allowance is
// what the rounding of the values in doubles may account for: 0 where they
// are whole numbers below 2^53.
struct McfGap {
    double gap, allowance;
};
McfGap Mcf_DualityGap(const MCF *record, McfPoll *poll = nullptr) noexcept;
// The arc measures of the verification in one pass over the arcs: what
// Mcf_DualObjective, Mcf_PrimalObjective, Mcf_BoundInf, Mcf_DualInf and
// Mcf_DualityGap answer one by one, the same sums in the same order.  It
// writes only the node part's line of trace level 1; the verification
// calls it below trace level 2, whose lines come from the measures one by
// one.
struct McfArcMeasures {
    double dualObj, primalObj, boundInf, dualInf;
    McfGap gap;
};
// With a poll the pass reads the stop as it goes; its answer is then
// incomplete once the poll answered stop.
McfArcMeasures Mcf_ArcMeasures(const MCF *record, McfPoll *poll = nullptr) noexcept;
double Mcf_Gap(const MCF *record, double primalObj, double dualObj) noexcept;
double Mcf_TolCheck(const MCF *record) noexcept;

// ---- one run of the simplex on a set-up record; parent owns the time budget
uint32_t Mcf_SimplexRun(MCF *record, MCF *parent, McfOptions *options) noexcept;
// The basis construction step of the end processing, run for an optimal
// solve when option 1611 is 0 (never for graph and array solves).  With a
// poll it reads the stop as it goes; a stop leaves no basis (status 60 in
// basisStatus) and its status in solverStatus.
uint32_t Mcf_ConstructBasisStep(MCF *record, McfOptions *options, McfPoll *poll = nullptr) noexcept;

// ---- solve of one network with verification
uint32_t Mcf_SolveOne(MCF *record, MCF *parent, McfOptions *options) noexcept;
// The verification of a solution (status 3 or 9) whose row activities are
// up to date: objectives, bound, balance and reduced-cost violations and
// the duality gap; a failed check lowers the status to 9 or 17.  With a
// poll it reads the stop as it goes; once the poll answered stop, what it
// measured is incomplete and the status is the caller's to set.
void Mcf_Verify(MCF *record, const McfOptions *options, McfPoll *poll = nullptr) noexcept;

// ---- solve entries of graphs and network arrays, and the re-solve
MCF *Mcf_Solve(Graph *graph, NetArrays *arrays, McfOptions *options, uint32_t *status) noexcept;
uint32_t Mcf_SolveBuilt(MCF *record, McfOptions *options) noexcept;
// The re-solve of a kept result (slot 39): Mcf_SolveBuilt, and the note of
// a verification that failed.
uint32_t Mcf_Resolve(MCF *record, McfOptions *options) noexcept;
// The note of a verification that failed (status 17), at log level 1 or
// more: every solve entry writes it.
void Mcf_ReportUnproved(const MCF *record, const McfOptions *options) noexcept;

// ---- the network's values as the results read them: flows and potentials
//      exist once a set-up has written them, and read 0 before that (and in
//      a record that was never built).
inline bool Mcf_HasValues(const MCF *m) { return m->built != 0 && m->setUp != 0; }
// The flow of the arc at position arc of the simplex arrays.
inline double Mcf_ArcFlow(const MCF *m, int64_t arc) {
    return Mcf_HasValues(m) ? m->arcs._flow[arc] : 0.0;
}
// The dual of a node: minus its potential; 0 for the dummy node and the root,
// which stand for no row.
inline double Mcf_NodeDual(const MCF *m, int32_t node) {
    return Mcf_HasValues(m) && node < m->nodeNumNoDum ? 0.0 - m->tree._pi[node] : 0.0;
}
// The reduced cost of input link k of network m: its arc's cost minus the
// dual of the arc's source plus the dual of its target.  With checks (an
// unsplit result read at trace level 2 or more) it also writes the link's
// trace line and the check of the reduced cost against the arc's state,
// naming the link as shown (its link or its column).
double Mcf_LinkReducedCost(const MCF *m, uint64_t k, int32_t shown, bool checks) noexcept;

// ---- results
uint32_t McfResult_Destroy(MCF *record) noexcept;
uint32_t McfResult_GetInt(MCF *record, int32_t id, int32_t *value) noexcept;
uint32_t McfResult_GetDouble(MCF *record, int32_t id, double *value) noexcept;
uint64_t McfResult_GetCount(MCF *record, int32_t id, uint32_t *status) noexcept;
uint32_t McfResult_GetDoubleArray(MCF *record, int32_t id, uint64_t capacity,
                                  double *buffer) noexcept;

// ---- debug check of the spanning tree after every pivot (tests turn it on)
void Mcf_SetTreeCheck(bool on) noexcept;
bool Mcf_TreeCheckEnabled() noexcept;
// Checks the tree invariants of a record between pivots; answers the number
// of violations and counts them into the running total.
int64_t Mcf_CheckTree(const MCF *record, double optTol) noexcept;
// Violations found by the checks since the last reset, and the pivots checked.
int64_t Mcf_TreeCheckFailures() noexcept;
int64_t Mcf_TreeCheckCount() noexcept;
void Mcf_ResetTreeCheck() noexcept;

}  // namespace zt
