// Small helpers shared by the travelling salesman's own sources (not by the
// heuristics' interface, which is tsp_problem.h).
#pragma once

#include <cfloat>
#include <cstdint>
#include <string_view>

#include "base/report.h"
#include "frame/kind_table.h"
#include "graph/graph.h"
#include "graph/graph_mem.h"
#include "tsp/tsp_problem.h"
#include "tsp/tsp_trace.h"

namespace zt::tsp {

using ztg::allocArray;
using ztg::poolFree;
using ztg::reallocArray;
using ztg::setStatus;

// A fresh array of count elements from the problem's pool (zero-filled when asked).
template <typename T>
inline T *makeArray(const TspProblem *p, int64_t count, bool zero = true) {
    return allocArray<T>(p->env, static_cast<uint64_t>(count < 0 ? 0 : count), zero);
}

template <typename T>
inline void freeArray(const TspProblem *p, T *&array) {
    poolFree(p->env, array);
    array = nullptr;
}

// The column of a link: its creation index.
inline int64_t linkColumn(const GraphLink *link, const Graph *graph) {
    return GraphLink_Index(link, graph);
}

// The summary end: the run's times and the dash line(s).
inline void reportTimesAndDash(const Environment *env, int32_t logLevel, double real, double cpu) {
    if (!logWrites(logLevel, kLogSummary)) return;
    report<0x82fff3c2u>(env, ZT_SEV_NOTE, real, cpu);
    reportSummaryEnd(env, logLevel);
}

// Whether a graph carries what every tsp/ routine indexes by: the link
// creation index.
inline bool hasLinkIndex(const Graph *graph) {
    return Graph_HasLinkAttr(graph, ZT_LATTR_INDEX) != 0;
}

// Creation steps of the solver objects (module, instance, support graph,
// components and minimum-cut machinery, cut buffers), each made only when
// missing; shared by creation and by every re-solve with option 220 on.
uint32_t Tsp_AttachSolver(TspProblem *p) noexcept;

// Initialises a zero-filled problem for graph and options (creation steps).
// With readings it reads the stop in its long steps; a stop (setupStop set)
// returns 0 with the problem part made, for the caller to drop.
uint32_t Tsp_InitProblem(TspProblem *p, Graph *graph, TspOptions *options,
                         SetupReadings *readings = nullptr) noexcept;
// The weight scale (gainTol) and the distance table of the problem's graph,
// the table made anew; with readings a stop leaves no table.
uint32_t Tsp_MeasureGraph(TspProblem *p, SetupReadings *readings = nullptr) noexcept;

// Frees everything a problem holds and leaves the bare result of a refused
// solve: its environment and the status word.
void Tsp_ResetToShell(TspProblem *p, int32_t statusWord) noexcept;

// The kept-result solve: a re-solve of an existing result (the frame has
// resized it), which also makes the bare result of a refused first solve a
// whole problem and attaches the solver when option 220 was switched on.
uint32_t Tsp_SolveKept(Graph *graph, TspProblem *problem, TspOptions *options) noexcept;

// Gives every existing bound array room for m links; new entries take the
// defaults (lower 0, upper 1).  Answers 0 or 0x803fc002.
uint32_t Tsp_GrowBoundArrays(TspProblem *p, int64_t m) noexcept;
// Makes the named bound array (absent so far) with the default filled in.
double *Tsp_MakeBoundArray(TspProblem *p, double *TspProblem::*field, double fill) noexcept;

// Tsp_SolveMain, with the check of the link weights against their limit
// left out when checkWeights is false: the symmetric graph of a directed
// one, whose weights the solve made from accepted ones and may shift above
// the limit.
uint32_t Tsp_SolveMainWith(Graph *graph, TspProblem *problem, TspOptions *options,
                           bool checkWeights) noexcept;

// Tsp_LinkVectorToTour that also writes the 0/1 vector of the links the
// tour takes into taken (m entries, not x itself) when taken is not null.
uint32_t Tsp_ReadTour(TspProblem *problem, const double *x, int32_t *tour, double *length,
                      double *taken) noexcept;

// The arc tail -> head of a directed graph (the first in tail's adjacency
// whose tail is tail), or the link {tail, head} of an undirected one.
GraphLink *Tsp_FindArc(const Graph *graph, int32_t tail, int32_t head, uint32_t *status) noexcept;

// ---- the few solver calls made outside the master problem (tsp_master.cpp,
//      the one source that speaks to the solver's interface)
void TspMilp_Destroy(void *milp) noexcept;
uint32_t TspMilp_SetJournal(void *milp, ZtJournal *journal) noexcept;
// ZtMilp.GetDoubleOption (key, &value).
uint32_t TspMilp_GetDoubleOption(void *milp, int32_t key, double *value) noexcept;

// Answers of the solver's calls: 0 done, 1 out of memory, 2 bad data or no
// instance; its solve answers 1 when it stopped early (aborted or out of
// memory) and 13 when a limit or the interrupt check ended it.
enum : int32_t {
    kMilpDone = 0,
    kMilpNoMemory = 1,
    kMilpBadData = 2,
    kMilpSolveStopped = 1,
    kMilpSolveLimit = 13,
};

// The master-problem phase of the driver: its status, whether it took a
// better solution from the solver, and the answer of its last solver call.
struct MasterOutcome {
    uint32_t status = ZT_OK;
    bool tookSolverSolution = false;
    int32_t lastAnswer = 0;
};
MasterOutcome Tsp_RunMasterProblem(TspProblem *p, RunTimer *stepTimer) noexcept;

}  // namespace zt::tsp
