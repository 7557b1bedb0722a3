// Shortest paths from one source (algorithm kind 11).
//
// Hop counts by breadth-first search when weights are off, Dijkstra's method
// when no length in use is negative, a first-in first-out label-correcting
// search otherwise.  The result is kept from one solve of an instance to the
// next: later solves reset it to the graph's size and run into it.
//
// Directed graphs (directions 1 and 2) are searched from tail to head only;
// undirected graphs along every link in both directions.
#pragma once

#include <cstdint>

#include "algorithms/traversal.h"
#include "frame/run_timer.h"
#include "graph/adjacency_copy.h"
#include "graph/containers.h"
#include "zt_graph.h"

// The unset marker of source, sink and option 102, and of the source and
// sink used while no run has succeeded.
inline constexpr int32_t kShortPathUnset = -1234;
// The distance of a node no path reaches (a finite double well below the
// largest one); its negative is result 906 without a solution.
inline constexpr double kInfiniteDistance = 1.7976931348623155e304;
// Link lengths above this magnitude are refused.
inline constexpr double kShortPathWeightLimit = 1.3407807929943e154;
// A relaxation must improve a distance by more than this.
inline constexpr double kRelaxTolerance = 1e-14;

// Catalogue ids of the searches' refusals.
enum : uint32_t {
    kShortPathMsgNegativeWeight = 0x82fff0f8u,
    kShortPathMsgWeightTooLarge = 0x82fff0fau,
    kShortPathMsgWeight2TooLarge = 0x82fff0fbu,
    kShortPathMsgWeightMissing = 0x82fff102u,
    kShortPathMsgWeight2Missing = 0x82fff103u,
    kShortPathMsgNegativeCycle = 0x82fff105u,
};

struct ShortPathOptions {
    Environment *env;
    int32_t useWeights;       // option 200, default 1
    int32_t useSecondWeight;  // no option id: non-zero makes link attribute 61 the length
    int32_t secondLengths;    // option 202, default 0
    int32_t logLevel;         // option 100, default 1 (no run reads it)
    int32_t option102;        // option 102, default -1234, stored only
    int32_t source;           // option 203, default -1234
    int32_t sink;             // option 204, default -1234 (none)
    double objConstant;       // option 301, default 0.0
};

struct Heap;

// The working arrays of Dijkstra's method: its copy of the links it follows
// (see ShortPathLinks) and its heap.  A result keeps them from one solve to
// the next for their room only (every solve copies the links afresh), and
// only what came from its own pool and fits in kKeptWorkBytes.
struct ShortPathWorkArrays {
    ztg::AdjacencyCopy copy;  // the links followed (see ShortPathLinks)
    Heap *heap;               // null until a search makes one
};
// Frees every array and clears the record.
void ShortPathWorkArrays_Free(ShortPathWorkArrays *arrays) noexcept;

// The most a result keeps of Dijkstra's working arrays between solves.  On
// small graphs solved again and again, making and first touching the arrays
// is a good share of a solve, and keeping them saves it; on large ones the
// search dwarfs that cost, while arrays kept for the instance's lifetime
// would hold some 25 bytes per link followed (250 MB at 1e7 undirected
// links).  Larger arrays are freed at the end of the solve.
inline constexpr uint64_t kKeptWorkBytes = uint64_t{4} << 20;

struct ShortPathResult {
    Environment *env;
    int32_t *predecessors;   // a node not reached, and the source, are their own predecessors
    int32_t *dequeueCounts;  // label-correcting search: takings from the queue per node
    int32_t *colours;        // 0 not reached, 1 reached, 2 finished (taken flags of the
                             // label-correcting search)
    Queue *queue;
    double *distances;
    double *secondLengths;      // null unless option 202 was set when the result was made
    int32_t nodeCount;          // entries the getters hand out
    zt::RunTimer *timer;        // null without a timing handle
    ShortPathOptions *options;  // the instance's, not owned
    int32_t sourceUsed;         // of the last run that ended with status 0, else -1234
    int32_t sinkUsed;
    int32_t status;  // result 700
    double cpuSeconds;
    double realSeconds;
    int32_t capacity;          // entries every array holds (at least nodeCount)
    ShortPathWorkArrays work;  // the last solve's, for their room; freed with the result
};

// ---- options -----------------------------------------------------------------------
ShortPathOptions *ShortPathOptions_Create(Environment *env, uint32_t *status) noexcept;
ShortPathOptions *ShortPathOptions_Copy(Environment *env, const ShortPathOptions *source,
                                        uint32_t *status) noexcept;
void ShortPathOptions_Reset(ShortPathOptions *options) noexcept;
uint32_t ShortPathOptions_GetInt(const ShortPathOptions *options, uint32_t id,
                                 int32_t *value) noexcept;
uint32_t ShortPathOptions_SetInt(ShortPathOptions *options, uint32_t id, int32_t value) noexcept;
uint32_t ShortPathOptions_GetDouble(const ShortPathOptions *options, uint32_t id,
                                    double *value) noexcept;
uint32_t ShortPathOptions_SetDouble(ShortPathOptions *options, uint32_t id, double value) noexcept;

// ---- results -----------------------------------------------------------------------
uint32_t ShortPathResult_Destroy(ShortPathResult *result) noexcept;
uint32_t ShortPathResult_GetInt(const ShortPathResult *result, uint32_t id,
                                int32_t *value) noexcept;
uint32_t ShortPathResult_GetDouble(const ShortPathResult *result, uint32_t id,
                                   double *value) noexcept;
uint64_t ShortPathResult_GetCount(const ShortPathResult *result, uint32_t id,
                                  uint32_t *status) noexcept;
uint32_t ShortPathResult_GetIntArray(const ShortPathResult *result, uint32_t id, uint64_t capacity,
                                     int32_t *buffer) noexcept;
uint32_t ShortPathResult_GetDoubleArray(const ShortPathResult *result, uint32_t id,
                                        uint64_t capacity, double *buffer) noexcept;

// The path from source to target through a predecessor array of n entries,
// source first, into a buffer of n entries; count 0 for an empty path (the
// target unreached or equal to the source).  A source or target outside
// 0 to n - 1, a predecessor outside it, or a walk longer than n nodes (a
// cyclic array) answers 0x803fc003 with count 0.
uint32_t GraphShortPath_PathFromPred(int32_t n, int32_t source, int32_t target,
                                     const int32_t *predecessors, int32_t *path,
                                     uint32_t *count) noexcept;

// FinishVertex callback: 2 when the node is the sink (user data: the sink's
// index), else 0.
int32_t GraphShortPath_StopAtSink(Graph *graph, GraphNode *node, void *user) noexcept;

// ---- solves ------------------------------------------------------------------------
// The first solve of an instance: makes the result it then keeps.  Status 0,
// 0x803fc002 or 0x803fc003; refused input is told by the result's status.
ShortPathResult *GraphShortPath_Solve(Graph *graph, ShortPathOptions *options,
                                      uint32_t *status) noexcept;
// Prepares a kept result for a run on this graph (grows its arrays).
uint32_t ShortPathResult_Reset(Graph *graph, ShortPathResult *result) noexcept;
// A run into a kept result.
uint32_t GraphShortPath_SolveInto(Graph *graph, ShortPathOptions *options,
                                  ShortPathResult *result) noexcept;

// ---- searches (shortest_paths_search.cpp) ------------------------------------------
// Every array has one entry per node; the source must be a node index.

// Dijkstra's method over the indexed heap.  Only the visitor's FinishVertex
// answer is used: 2 ends the search with status 0.
uint32_t GraphShortPath_DijkstraMem(Graph *graph, const BfsVisitor *visitor, Environment *env,
                                    int32_t useSecondWeight, int32_t checkSecondWeights,
                                    int32_t source, int32_t *colours, int32_t *predecessors,
                                    double *distances, double *secondLengths, void *user) noexcept;

// Hop counts by breadth-first search, with second-weight lengths along the
// tree it finds when secondLengths is given.
uint32_t GraphShortPath_DijkstraUnWeighted(Graph *graph, const BfsVisitor *visitor,
                                           Environment *env, int32_t source, int32_t *predecessors,
                                           double *distances, double *secondLengths,
                                           int32_t *colours, Queue *queue, void *user) noexcept;

// First-in first-out label-correcting search; negative lengths allowed, a
// node taken from the queue more than n times proves a negative cycle
// (0x82fff105).
uint32_t GraphShortPath_BellmanFord(Graph *graph, Environment *env, int32_t useSecondWeight,
                                    int32_t checkSecondWeights, int32_t source, int32_t *taken,
                                    int32_t *dequeueCounts, int32_t *predecessors,
                                    double *distances, double *secondLengths,
                                    Queue *queue) noexcept;

// What one pass over the links (in creation order) finds about the lengths
// a search would use, with the verdicts of the graph's weight checks.
struct ShortPathLengthScan {
    bool negative = false;       // some length in use is below 0 (missing values aside)
    int32_t weightVerdict = 0;   // as Graph_CheckWeights with the limit: 0, -3 or -4
    int32_t weight2Verdict = 0;  // as Graph_CheckWeights2, when second weights are checked
};
// The length in use is the second weight (which falls back to the weight)
// when useSecondWeight is set, else the weight.
ShortPathLengthScan ShortPath_ScanLengths(const Graph *graph, int32_t useSecondWeight,
                                          int32_t checkSecondWeights) noexcept;

// The links Dijkstra's method follows, copied node by node in adjacency
// order into the compact copy, so that a search reads each node's links
// as one short run instead of chasing the store's pointers: entries
// first[u] to first[u + 1] - 1 are the links followed from node u
// (self-loops left out), each with the other end's index and its length,
// its second length (length2) when those are wanted, and the link when a
// visitor is handed the links themselves.  The arrays are freed with the
// struct unless they are handed on to a result.
struct ShortPathLinks : ShortPathWorkArrays {
    ShortPathLinks() : ShortPathWorkArrays{} {}
    ShortPathLinks(const ShortPathLinks &) = delete;
    ShortPathLinks &operator=(const ShortPathLinks &) = delete;
    ~ShortPathLinks() { ShortPathWorkArrays_Free(this); }
    // Takes over the arrays a result kept, leaving it none.
    void adopt(ShortPathWorkArrays *kept) {
        ShortPathWorkArrays_Free(this);
        static_cast<ShortPathWorkArrays &>(*this) = *kept;
        *kept = ShortPathWorkArrays{};
    }
    // Hands the arrays on to a result whose pool is own's, which frees
    // them: those of another pool (a heap made in the graph's, which its
    // caller may free before the instance) and any beyond kKeptWorkBytes
    // are freed here instead.
    void handTo(ShortPathWorkArrays *keeper, const Environment *own);
};

// One pass over the nodes' adjacency arrays that copies the links a
// weighted search follows into links and makes the scan of the lengths
// (exactly as ShortPath_ScanLengths answers it; only a graph with a length
// the checks object to is scanned again in creation order, which decides
// their verdicts).  0, or 0x803fc002 (room refused) or 0x803fc003 (a store
// the copy refuses: an entry it cannot follow, a degree above its array's
// room) with the scan made all the same and links left empty.
uint32_t ShortPath_PrepareLengths(const Graph *graph, Environment *env, int32_t useSecondWeight,
                                  int32_t checkSecondWeights, bool withSecondLengths,
                                  bool withLinks, ShortPathLinks *links,
                                  ShortPathLengthScan *scan) noexcept;

// The two weighted searches on a scan made beforehand: the solve scans once
// and chooses the search by it.  The scan must have been made with the same
// useSecondWeight and with checkSecondWeights = useSecondWeight or
// checkSecondWeights; Dijkstra's method also takes the links prepared with
// the scan (second lengths prepared when secondLengths is given, the links
// when the visitor has an edge callback), 0x803fc002 when they are empty,
// and keeps its heap with them.
uint32_t GraphShortPath_DijkstraScanned(Graph *graph, const BfsVisitor *visitor, Environment *env,
                                        int32_t source, int32_t *colours, int32_t *predecessors,
                                        double *distances, double *secondLengths, void *user,
                                        const ShortPathLengthScan &scan,
                                        ShortPathLinks &links) noexcept;
uint32_t GraphShortPath_BellmanFordScanned(Graph *graph, Environment *env, int32_t useSecondWeight,
                                           int32_t source, int32_t *taken, int32_t *dequeueCounts,
                                           int32_t *predecessors, double *distances,
                                           double *secondLengths, Queue *queue,
                                           const ShortPathLengthScan &scan) noexcept;
