// Travelling salesman (algorithm kind 3): the shared state of one solve.
//
// TspOptions is the kind's option record, TspProblem both the working state
// of a solve and the kind's result object (the frame keeps it across
// solves, resizing it for each new graph).  The heuristics, the master
// problem on the mixed-integer solver and its callbacks all work on one
// TspProblem, one call at a time, on the caller's thread, without a lock.
//
// Conventions shared by every tsp/ source:
//  - a link vector holds one double per link, indexed by the link's
//    creation index (link attribute 120), which is also the solver's column;
//    a heuristic's vector marks a tour link with >= 0.99, the final solution
//    vector with >= 0.5;
//  - a tour is n node indices in tour order, closed from the last node back
//    to the first;
//  - a missing link weight counts as 1.0, a missing link (a null slot or an
//    absent pair in the distance table) as kTspNoLink;
//  - every value the solve compares (heurBestSol, the tour pool, the
//    bounds, objValue and lowerBound until the driver's end phase) is a
//    tour's cost, which leaves out the objective constant (option 301): a
//    constant far above the lengths would make every tour compare equal.
//    The problem's TspObjectiveMap turns a cost into the caller's units
//    (the end phase for what the solve answers, trace lines for what they
//    print) and into the solver's, and back;
//  - names: the heuristics, the steps of Lin-Kernighan and the solver
//    callbacks keep the names the module knows them by (HeurNearestNhb,
//    lkStep, TSPcb_CutGenerate); every other function a header declares is
//    Prefix_Function (Tsp_, TspMilp_ for the solver calls, Heur_ for the
//    heuristics' own); what a file keeps to itself is camelCase, and so are
//    the inline helpers of zt::tsp and zt::heur, whose namespace is their
//    prefix; constants are k...
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/exact_sum.h"
#include "frame/stop_poll.h"
#include "zt_graph.h"
#include "ztarbo.h"

struct ConCompOptions;
struct ConCompWork;
struct ConCompResult;

namespace zt {

struct RunTimer;
struct MinCutOptions;

// The distance of a pair without a link.
inline constexpr double kTspNoLink = 1.3407807929943e154;
// Thresholds deciding whether a link belongs to a tour.
inline constexpr double kTspHeurLinkIn = 0.99;
inline constexpr double kTspFinalLinkIn = 0.5;
// Tours kept in the pool.
inline constexpr int32_t kTourPoolSize = 10;

namespace tsp {
// Whether a link vector's entry x leaves its bounds [lower, upper] by more
// than tol: the one bound test of every tour and start checked against the
// link bounds.  An entry that is not a number leaves none.
inline bool leavesBounds(double x, double lower, double upper, double tol) {
    return x > upper + tol || x < lower - tol;
}
}  // namespace tsp

// ---- working codes (solutionStatus while the driver runs; its end phase
//      turns them into result 700).  The master problem stores the solver's
//      own status as it answers it, so most codes are the solver's statuses
//      (tsp_master.cpp checks them against its interface); 67, 68, 110 and
//      111 are the driver's own.
enum : int32_t {
    kTspWorkOptimal = 10,  // proved optimal: the trivial bound, or the solver
    // The solver's status 12, to which its interface gives no meaning: it
    // passes on as result 9.
    kTspWorkSolver12 = 12,
    kTspWorkInfeasible = 14,  // no tour can exist
    kTspWorkUnbounded = 16,
    kTspWorkInfOrUnbounded = 18,
    kTspWorkSolutionLimit = 50,
    kTspWorkAborted = 51,
    kTspWorkNoMemory = 53,
    kTspWorkCallbackFailed = 54,
    kTspWorkNodeLimitTour = 56,
    kTspWorkNodeLimitNoTour = 57,
    kTspWorkTimeTour = 58,  // time limit, with a tour (heuristics or the solver)
    kTspWorkTimeNoTour = 59,
    kTspWorkNumericTour = 61,
    kTspWorkNumericNoTour = 62,
    kTspWorkInterruptTour = 65,  // interrupt check, with a tour (heuristics or the solver)
    kTspWorkInterruptNoTour = 66,
    kTspWorkStoppedTour = 67,  // the master solve stopped early or ran out of memory
    kTspWorkStoppedNoTour = 68,
    kTspWorkHeurTour = 110,  // the heuristics ended without a proof
    kTspWorkHeurNoTour = 111,
};

// ---- restartMode: whether the cut callback may ask for a restart on the
//      reduced graph, and whether it did.
enum : int32_t {
    kTspRestartOff = 0,
    kTspRestartAllowed = 1,
    kTspRestartAsked = 2,
};

// The kind-3 option record; zero-filled from the environment's pool.
struct TspOptions {
    Environment *env;
    int32_t logLevel;       // 100, default 1
    int32_t traceLevel;     // 101, default 0
    double maxTime;         // 300, default DBL_MAX (none)
    int32_t timeMeasure;    // 103, default 0: CPU seconds; otherwise real seconds
    int32_t maxCuts;        // 221, default 5
    int32_t nbhSize;        // no id, default 15: K of the k-nearest lists
    int32_t useMilp;        // 220, default 1
    int32_t tourMerge;      // no id, default 1
    int32_t restartMode;    // no id, default 1 (kTspRestartAllowed)
    int32_t fixCheckLimit;  // 223, default 10000
    double restartFrac;     // 400, default 0.3
    int32_t primalIn;       // 222, default 0: start tour from link attribute 70
    int32_t milp150;        // 102 -> solver key 150, -1 unset
    int32_t milp3190;       // 3190, -1 unset
    int32_t milp3200;       // 106 -> solver key 3200, -1 unset
    double milp3125;        // 3125, missing = unset
    double milp3020;        // 3020, missing = unset (a tolerance)
    double milp3260;        // 3260, missing = unset (a tolerance)
    double feasTol;         // 3180, missing = unset (bound and support tolerance)
    int32_t milp3150;       // 3150, -1 unset
    int32_t milp3220;       // 3220
    int32_t milp3300;       // 3300
    int32_t heurLevel;      // 3170, default -1; 0 switches the heuristics off
    int32_t milp3250;       // 3250, default 0 (sent unless -1)
    int32_t milp3270;       // 3270
    int32_t milp3280;       // 3280
    double milp3290;        // 3290, missing = unset
    int32_t milp3301;       // 3301
    int32_t milp3031;       // 3031, default 0 (always sent)
    int32_t milp3320;       // 3320
    double objOffset;       // 301, default 0.0
};

// How the values of one solve stand to one another.  A tour's cost, the
// unit every comparison of the solve uses, is
//  - its length by the graph's weights plus lengthShift (the heuristics
//    measure lengths: heur::objOffset);
//  - the caller's value less the objective constant (Tsp_WithConstant);
//  - the master problem's objective divided by scale, plus shift
//    (Tsp_FromSolver, Tsp_ToSolver; a difference of costs only scales,
//    Tsp_ToSolverDifference).  The solver sees each column's cost less its
//    share of the part common to every point, capped above the start tour,
//    times a power of two (tsp_master.cpp sets shift and scale before each
//    solve).
struct TspObjectiveMap {
    // What every tour's length by the weights differs from its cost by: the
    // lifted weights of a digraph's symmetric graph; 0 otherwise.
    double lengthShift;
    // The objective constant of costs other than the weights (with the
    // problem's tourCost only; option 301 otherwise).
    double costConstant;
    double shift;
    double scale;  // a power of two
};

// The ten shortest tours kept during a solve: each the handles of its n
// links in the graph's link order; lengths[i] == DBL_MAX marks an empty slot.
struct TourPool {
    GraphLink **tours[kTourPoolSize];
    double lengths[kTourPoolSize];
};

// The support graph of a solver column vector: an undirected Graph of n
// nodes with one link per column above feasTol, weighted by the value.
using FracGraph = Graph;

// One travelling-salesman solve and the kind-3 result object.  n is the node
// count and m the link count of graph; arrays never shrink on a resize, so
// an array may hold more entries than the current graph needs.
struct TspProblem {
    Environment *env;                // the options' environment (borrowed)
    ZtModule *milpModule;            // ztmipsv, when option 220 is set (own)
    void *milp;                      // the solver instance "TSPMilpInst" (ZtMilp, zt_milp.h) (own)
    RunTimer *cbTimer;               // restarted by each cut-callback call (own)
    RunTimer *solveTimer;            // made by the driver; valid only while it runs
    Graph *graph;                    // the caller's graph (borrowed)
    TspOptions *options;             // the live options of the solve (borrowed)
    TspOptions optionsCopy;          // copy taken at creation and at each resize
    MinCutOptions *minCutOptions;    // own
    GraphSpec *fracSpec;             // own
    FracGraph *fracGraph;            // own, n nodes, rebuilt from each LP solution
    ConCompOptions *conCompOptions;  // own, log level 0
    ConCompWork *conCompWork;        // own
    ConCompResult *conCompResult;    // own
    int32_t *cutNodes;               // n, only with the solver
    int32_t *inCut;                  // n, only with the solver; all 0 between cuts
    int32_t *cutIndex;               // m: link indices of one cut row; the driver's tour buffer
    double *cutValue;                // m
    int32_t nFixed0;                 // columns fixed to 0 at a restart request
    double *colLB;                   // m or null: working lower bounds
    double *colUB;                   // m or null: working upper bounds
    double *origColLB;               // m or null: lower bounds as the caller set them
    double *origColUB;               // m or null
    int32_t nbhCount;                // rows of the k-nearest lists
    int32_t **nbhNodes;              // nbhCount rows of K node indices (-1 = none) or null
    double **nbhDist;                // nbhCount rows of K distances or null
    int32_t nStarts;                 // heuristic starts of this run
    int32_t setupStop;               // a stop asked while the run set up (TspSetupStop)
    double heurBestSol;              // best tour's cost (no constant); DBL_MAX = none
    TspObjectiveMap objectiveMap;    // costs to lengths, the caller's and the solver's units
    double heurCbLastIncumbent;      // where the heuristic callback last ran Lin-Kernighan
    double *bestTourX;               // m: 0/1 link vector of the best heuristic tour
    double *workX;                   // m: the heuristics' scratch link vector
    TourPool tourPool;
    int32_t milpRunning;       // 1 once the driver started the solver's solve
    double *dist;              // n(n-1)/2 or null: dense distance table
    double *solX;              // m: final solution vector
    int32_t *solNodeSeq;       // n: node at each tour position
    int32_t *solNodePos;       // n: position of each node (result 1103)
    int32_t *solStepFrom;      // n (result 1100)
    int32_t *solStepTo;        // n (result 1101)
    double *solStepWeight;     // n (result 1404)
    GraphLink **solStepLinks;  // n or null (result 1102)
    int32_t numSolutions;      // 704
    int32_t solutionStatus;    // 700
    double objValue;           // 902
    double lowerBound;         // 906
    double relGap;             // 907
    double absGap;             // 908
    double milpStat904;
    double milpStat903;
    double milpStat909;
    int32_t milpCount705;
    int32_t milpCount703;
    double milpStat180;
    double cpuSeconds;   // 900
    double realSeconds;  // 901
    // Capacities the arrays were made with (they never shrink).
    int32_t nodeCapacity;   // entries of the per-node arrays and pool tours
    int64_t linkCapacity;   // entries of the per-link arrays (cutIndex ... solX)
    int64_t boundCapacity;  // entries of colLB/colUB/origColLB/origColUB
    // Node and link counts of the problem's graph, kept whenever the graph
    // is set (made, resized, solved), which the results and the bound
    // setter read: a caller may free its graph's pool before calling them.
    int32_t graphNodes;
    int64_t graphLinks;
    // What a tour pays for each link (m entries, by creation index) when that
    // is not the link's weight (the objective constant that goes with those
    // costs is objectiveMap.costConstant); null otherwise.  The symmetric
    // graph of a digraph carries lifted weights for its heuristics, while its
    // tours are bounded, proved and reported on the arcs' own weights.
    double *tourCost;
    // The least gain the improvement heuristics take: above the rounding of
    // a gain summed from the graph's weights, below the gains of its scale
    // (Tsp_NoteWeightScale).
    double gainTol;
};

// ---- options (tsp_options.cpp)
TspOptions *TspOptions_Create(Environment *env, uint32_t *status) noexcept;
TspOptions *TspOptions_Copy(Environment *env, const TspOptions *source, uint32_t *status) noexcept;
void TspOptions_Reset(TspOptions *options) noexcept;
uint32_t TspOptions_GetInt(TspOptions *options, uint32_t id, uint32_t *value) noexcept;
uint32_t TspOptions_SetInt(TspOptions *options, uint32_t id, uint32_t value) noexcept;
uint32_t TspOptions_GetDouble(TspOptions *options, uint32_t id, double *value) noexcept;
uint32_t TspOptions_SetDouble(TspOptions *options, uint32_t id, double value) noexcept;
uint32_t TspOptions_GetSolverInt(TspOptions *options, uint32_t key, uint32_t *value) noexcept;
uint32_t TspOptions_GetSolverDouble(TspOptions *options, uint32_t key, double *value) noexcept;
uint32_t TspOptions_SetSolverInt(TspOptions *options, uint32_t key, uint32_t value) noexcept;
uint32_t TspOptions_SetSolverDouble(TspOptions *options, uint32_t key, double value) noexcept;

// ---- results (tsp_result.cpp)
uint32_t TspResult_GetInt(TspProblem *result, uint32_t id, int32_t *value) noexcept;
uint32_t TspResult_GetDouble(TspProblem *result, uint32_t id, double *value) noexcept;
uint64_t TspResult_GetCount(TspProblem *result, uint32_t id, uint32_t *status) noexcept;
uint32_t TspResult_GetIntArray(TspProblem *result, uint32_t id, uint64_t capacity,
                               int32_t *buffer) noexcept;
uint32_t TspResult_GetDoubleArray(TspProblem *result, uint32_t id, uint64_t capacity,
                                  double *buffer) noexcept;
uint32_t TspResult_GetLinks(TspProblem *result, uint32_t id, uint64_t capacity,
                            GraphLink **buffer) noexcept;
// Per-link bounds on an existing result: which 2 lower, 3 upper; indices
// null sets all m entries from values.
uint32_t setdblarr(TspProblem *result, int32_t which, int64_t count, const int32_t *indices,
                   const double *values) noexcept;

// ---- problem (tsp_problem.cpp)
// Makes the problem of a graph (also sub-problems: tour merging, restart,
// asymmetric transformation); null with status 0 for a null graph or options.
TspProblem *Tsp_CreateProblem(Graph *graph, TspOptions *options, uint32_t *status) noexcept;
uint32_t TspResult_Destroy(TspProblem *problem) noexcept;
uint32_t Tsp_ResizeProblem(Graph *graph, TspProblem *problem) noexcept;
uint32_t Tsp_BuildDenseDistances(TspProblem *problem) noexcept;
// Keeps the tour of x (links with x >= 0.99) when length beats the longest
// kept tour; the first slot holding the longest length is replaced.
void TourPool_Insert(TspProblem *problem, const double *x, double length) noexcept;
// The distance of the pair {u, v}: the dense table when there is one, else
// the graph's link (kTspNoLink when none, 1.0 for a missing weight).
double Tsp_Distance(const TspProblem *problem, int32_t u, int32_t v) noexcept;
// A link's weight as every tsp/ source counts it: 1.0 for a missing value,
// kTspNoLink for a null link.
double Tsp_LinkWeight(const GraphLink *link, const Graph *graph) noexcept;
// What a tour of the problem pays for a link (its tourCost, else its weight),
// and the objective constant of those costs (objectiveMap.costConstant with
// tourCost, else option 301).
double Tsp_LinkCost(const TspProblem *problem, const GraphLink *link) noexcept;
double Tsp_CostOffset(const TspProblem *problem) noexcept;
// The cost of the tour of x: the costs of the links whose entry is at least
// 0.5, summed exactly (no objective constant); value() is the sum rounded
// once where the costs are whole, and errorBound() its rounding.
ExactSum Tsp_TourCost(const TspProblem *problem, const double *x) noexcept;

// ---- the objective map (TspObjectiveMap): none (+-DBL_MAX or more in
//      magnitude, not a number) stays none in every direction.
// A cost (a tour value or bound of the solve) in the caller's units, as
// answered and printed: plus the objective constant.
double Tsp_WithConstant(const TspProblem *problem, double cost) noexcept;
// A cost as the master problem's solver values it, and a solver's value
// (its objective, bound or incumbent) as a cost.
double Tsp_ToSolver(const TspProblem *problem, double cost) noexcept;
double Tsp_FromSolver(const TspProblem *problem, double value) noexcept;
// A difference of costs (an absolute gap) in the solver's units.
double Tsp_ToSolverDifference(const TspProblem *problem, double difference) noexcept;
// Results 907 and 908 of a tour of cost upper and a bound of cost lower:
// the difference of the costs, which the constant does not blur, and its
// share of the bound as answered; DBL_MAX when either is unknown (from the
// distance of a missing link on).
void Tsp_AnswerGaps(TspProblem *problem, double upper, double lower) noexcept;
// Sets gainTol from the largest weight W of the problem's graph:
// 1e-6 min(1, W), raised to 8 DBL_EPSILON W where that is more.
void Tsp_NoteWeightScale(TspProblem *problem) noexcept;

// ---- solve entry and final tour (tsp_solve.cpp)
TspProblem *Tsp_Solve(Graph *graph, TspOptions *options, uint32_t *status) noexcept;
uint32_t Tsp_SolveMain(Graph *graph, TspProblem *problem, TspOptions *options) noexcept;
uint32_t Tsp_GetTolerances(TspProblem *problem, double *feasTol, double *tol3020,
                           double *tol3260) noexcept;
void Tsp_ComputeGap(TspProblem *problem, double upper, double lower) noexcept;
uint32_t Tsp_CreateFinalSolution(TspProblem *problem, int32_t *created) noexcept;
// The link a tour takes from a to b: the lightest of the links joining them
// (along the arc on a directed graph; the first in a's adjacency order of
// equal weights), other than skip.  Null with status 0 when there is none;
// a failing lookup writes its status.
GraphLink *Tsp_TourLink(const Graph *graph, int32_t a, int32_t b, const GraphLink *skip,
                        uint32_t *status) noexcept;
// tour (n nodes) -> x (m entries, cleared first) and its length, each step
// over its Tsp_TourLink (on two nodes the way back takes the other link);
// valid 0 when a pair of the tour has no link.
uint32_t Tsp_TourToLinkVector(Graph *graph, const int32_t *tour, double *x, double *length,
                              int32_t *valid) noexcept;
// x (links >= 0.99) -> tour from node 0 and its length; 0x803fc003 when x
// is not one tour.
uint32_t Tsp_LinkVectorToTour(TspProblem *problem, const double *x, int32_t *tour,
                              double *length) noexcept;

// ---- time limit and interrupt (tsp_driver.cpp)
// Seconds of solveTimer by option 103 (0 when there is no timer).
double Tsp_Elapsed(TspProblem *problem) noexcept;
// Option 300 minus Tsp_Elapsed.
double Tsp_Remaining(TspProblem *problem) noexcept;

// What a reading in a long set-up step of a run found (the graph checks, the
// problem's arrays and distance table, the k-nearest lists): nothing, the
// interrupt check answering stop, or the time limit used up (remaining time
// at most 0.01 s, the driver's own rule).
enum TspSetupStop : int32_t { kTspSetupGoOn = 0, kTspSetupInterrupted = 1, kTspSetupTimeUp = 2 };
// The work (adjacency entries, links, table entries) after which a set-up
// step reads the stop: some milliseconds where a unit misses the caches (an
// entry of the k-nearest scan), less elsewhere; smaller graphs set up without
// a reading.
inline constexpr int64_t kTspSetupReadingWork = int64_t{1} << 18;
// Reads the interrupt check and the time limit once, records what it found
// in setupStop and answers it.
int32_t Tsp_SetupStopAsked(TspProblem *problem) noexcept;

// The stop readings of a set-up step: one through Tsp_SetupStopAsked after
// every kTspSetupReadingWork units of work.  Made without a problem it reads
// nothing and never stops (the set-ups that cannot answer a stop: a resize,
// the problems of the transformations).
class SetupReadings {
public:
    explicit SetupReadings(TspProblem *problem) : poll_(kTspSetupReadingWork, Reading{problem}) {}
    // Counts units of work; true when the set-up is to stop.
    bool due(uint64_t units = 1) { return poll_.due(units); }
    bool stopped() const { return poll_.stopped(); }

private:
    struct Reading {
        TspProblem *problem;
        bool operator()() const {
            return problem != nullptr && Tsp_SetupStopAsked(problem) != kTspSetupGoOn;
        }
    };
    StopPoll<Reading> poll_;
};

// ---- driver and the rest of the solve
uint32_t Tsp_Driver(TspProblem *tsp) noexcept;  // tsp_driver.cpp
uint32_t Tsp_Restart(TspProblem *problem, TspOptions *options,
                     Graph *graph) noexcept;           // tsp_restart.cpp
uint32_t Tsp_SolveAtsp(TspProblem *problem) noexcept;  // tsp_atsp.cpp

// ---- support graph and subtour cuts (tsp_feasibility.cpp, tsp_cuts.cpp)
uint32_t SetFracGraph(TspProblem *problem, const double *x) noexcept;
int32_t TSPcb_AddSubtourCut(TspProblem *problem, const int32_t *nodes, int32_t size) noexcept;

}  // namespace zt
