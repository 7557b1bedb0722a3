// Cycle enumeration: the solve.  One cycle and the existence of one come from
// a depth-first traversal on the caller's thread; the full enumeration checks
// its bounds and weights, starts the circuit search (circuit_search.cpp) as
// the job of one host worker thread, waits for it and writes the summary.
#include "algorithms/cycles.h"
#include "algorithms/traversal.h"
#include "base/report.h"
#include "base/trace.h"
#include "frame/run_timer.h"
#include "frame/worker_threads.h"
#include "graph/containers.h"
#include "graph/graph.h"
#include "graph/graph_mem.h"

namespace zt {

using ztg::allocArray;
using ztg::poolFree;

namespace {

constexpr double kWeightLimit = 1.3407807929943e154;
constexpr double kBoundSlack = 1e-6;
constexpr int32_t kSliceMs = 1000;

// ---- summaries ------------------------------------------------------------------------------

void reportTimes(const Environment *env, int32_t logLevel, double real, double cpu) {
    report<0x82fff233u>(env, ZT_SEV_NOTE, real, cpu);
    reportSummaryEnd(env, logLevel);
}

// ---- one cycle and existence --------------------------------------------------------------

struct FirstCycle {
    int32_t *parent = nullptr;
    int32_t closing = -1;
    bool found = false;
};

int32_t GraphCycle_TreeEdge(Graph *, GraphLink *, GraphNode *from, GraphNode *to, void *user) {
    static_cast<FirstCycle *>(user)->parent[to->index] = from->index;
    return kVisitContinue;
}
int32_t GraphCycle_BackEdge(Graph *, GraphLink *, GraphNode *from, GraphNode *to, void *user) {
    auto *f = static_cast<FirstCycle *>(user);
    f->parent[to->index] = from->index;
    f->closing = to->index;
    f->found = true;
    return kVisitStop;
}
int32_t GraphCycle_BackEdgeExists(Graph *, GraphLink *, GraphNode *, GraphNode *, void *user) {
    static_cast<FirstCycle *>(user)->found = true;
    return kVisitStop;
}

// One cycle or existence, into the instance's kept result, or into a
// result made here and stored into *place.
uint32_t solveFirst(Graph *graph, CycleOptions *options, CycleResult *kept, void **place,
                    bool keep) {
    Environment *env = options->env;
    uint32_t status = ZT_OK;
    RunTimer *timer = RunTimer_Create(env, &status);
    if (timer == nullptr) return status != ZT_OK ? status : ZT_E_NOMEM;
    RunTimer_Start(timer);
    if (logWrites(options->logLevel, kLogSummary)) report<0x82fff232u>(env, ZT_SEV_NOTE);

    const int32_t n = Graph_NodeCount(graph);
    CycleResult *result = kept;
    if (result == nullptr) {
        result = CycleResult_Create(env, n, &status);
        *place = result;
    }
    FirstCycle first;
    bool searched = false;  // the traversal ran (it may have found no cycle)
    if (result == nullptr) {
        report<0x803fc002u>(env, ZT_SEV_ERROR);
    } else if (keep) {
        first.parent = allocArray<int32_t>(env, static_cast<uint64_t>(n > 0 ? n : 1), false);
        if (first.parent == nullptr) status = ZT_E_NOMEM;
        for (int32_t i = 0; first.parent != nullptr && i < n; ++i) first.parent[i] = i;
    }
    if (result != nullptr && status == ZT_OK) {
        DfsVisitor visitor{};
        if (keep) {
            visitor.TreeEdge = GraphCycle_TreeEdge;
            visitor.BackEdge = GraphCycle_BackEdge;
        } else {
            visitor.BackEdge = GraphCycle_BackEdgeExists;
        }
        status = Graph_Direction(graph) != ZT_UNDIRECTED
                     ? GraphDFS_Traverse(graph, &visitor, &first)
                     : GraphUDFS_Traverse(graph, &visitor, &first);
        // A traversal that refused the graph leaves the status word at "not
        // solved": the search did not run.
        searched = status == ZT_OK;
        if (searched) result->status = ZT_CYCLES_STATUS_DONE;
        if (status == ZT_OK && first.found) {
            if (keep && first.closing >= 0) {
                // c, parent[c], parent[parent[c]], ... back to c, reversed.
                int32_t *cycle = allocArray<int32_t>(env, static_cast<uint64_t>(n) + 1, false);
                if (cycle == nullptr) {
                    status = ZT_E_NOMEM;
                } else {
                    const int32_t c = first.closing;
                    int32_t k = 0;
                    cycle[k++] = c;
                    for (int32_t x = first.parent[c]; x != c && k < n; x = first.parent[x])
                        cycle[k++] = x;
                    cycle[k++] = c;
                    IntArray_Reverse(cycle, 0, k - 1);
                    status = CycleResult_Keep(result, cycle, k);
                    if (status == ZT_OK) result->cycleCount = 1;
                    poolFree(env, cycle);
                }
            } else {
                result->cycleCount = 1;
            }
        }
    }

    if (result != nullptr) {
        if (status == ZT_E_NOMEM) result->status = static_cast<int32_t>(ZT_E_NOMEM);
        result->cpuSeconds = RunTimer_CpuSeconds(timer);
        result->realSeconds = RunTimer_RealSeconds(timer);
    }
    if (logWrites(options->logLevel, kLogSummary)) {
        // A count is told only of a search that ran: a graph the traversal
        // refused, or a solve without room to search, has none to tell.
        if (searched && result->cycleCount == 0) report<0x82fff235u>(env, ZT_SEV_NOTE);
        else if (searched) report<0x82fff234u>(env, ZT_SEV_NOTE);
        reportTimes(env, options->logLevel, result != nullptr ? result->realSeconds : 0.0,
                    result != nullptr ? result->cpuSeconds : 0.0);
    }
    poolFree(env, first.parent);
    RunTimer_Destroy(timer);
    return status;
}

// ---- all cycles --------------------------------------------------------------------------

// What the search of the all-cycles mode needs beside the result.
uint32_t prepareAllCycles(Graph *graph, CycleOptions *options, CycleResult *r) {
    Environment *env = options->env;
    uint32_t status = ZT_OK;
    const int32_t n = Graph_NodeCount(graph);
    r->work = CycleWork_Create(env, n, Graph_Direction(graph) == ZT_UNDIRECTED);
    if (r->work == nullptr) return ZT_E_NOMEM;
    r->group = ThreadGroup_Create(env, 1, &status);
    if (r->group == nullptr) return ZT_E_NOMEM;
    return status;
}

// A search that could not be prepared answers why, its result reading as
// not solved: no memory is told here, a host without the lock's operations
// was told where it was found.
uint32_t refusePreparation(Environment *env, uint32_t status) {
    if (status == ZT_E_NOMEM) report<0x803fc002u>(env, ZT_SEV_ERROR);
    return status;
}

}  // namespace

uint64_t GraphCycle_StackBytes(int64_t linkCount) noexcept {
    constexpr uint64_t kMiB = 1024ull * 1024ull;
    if (linkCount < 100000) return 10 * kMiB;
    if (linkCount < 1000000) return 100 * kMiB;
    if (linkCount < 10000000) return 200 * kMiB;
    return 500 * kMiB;
}

uint32_t GraphCycle_RunWorker(Graph *graph, CycleResult *result, CycleOptions *options) noexcept {
    if (graph == nullptr || result == nullptr || options == nullptr || options->env == nullptr)
        return ZT_E_INVALID;
    Environment *env = options->env;
    const int32_t logLevel = options->logLevel;
    uint32_t status = ZT_OK;
    RunTimer *timer = RunTimer_Create(env, &status);
    if (timer == nullptr) return status != ZT_OK ? status : ZT_E_NOMEM;
    RunTimer_Start(timer);
    if (logWrites(logLevel, kLogSummary)) report<0x82fff232u>(env, ZT_SEV_NOTE);
    result->status = ZT_CYCLES_STATUS_DONE;
    const int32_t direction = Graph_Direction(graph);
    if (direction == ZT_UNDIRECTED) options->store = 1;

    bool search = true;
    if (options->maxLength < options->minLength) {
        report<0x82fff238u>(env, ZT_SEV_WARNING);
        search = false;
    } else if (!IsMissing(options->minNodeSum) && !IsMissing(options->maxNodeSum) &&
               options->minNodeSum - kBoundSlack > options->maxNodeSum) {
        report<0x82fff239u>(env, ZT_SEV_WARNING);
        search = false;
    } else if (!IsMissing(options->minLinkSum) && !IsMissing(options->maxLinkSum) &&
               options->minLinkSum - kBoundSlack > options->maxLinkSum) {
        report<0x82fff23au>(env, ZT_SEV_WARNING);
        search = false;
    }
    if (search && GraphCycle_NodeSumsBound(graph, options)) {
        const int32_t check = Graph_CheckNodeWeights(graph, kWeightLimit);
        if (check == ztg::kValueOutOfRange) {
            report<0x82fff0fcu>(env, ZT_SEV_ERROR, kWeightLimit);
            result->status = ZT_CYCLES_STATUS_TOO_LARGE;
            search = false;
        } else if (check == ztg::kValueMissing) {
            report<0x82fff101u>(env, ZT_SEV_ERROR);
            result->status = ZT_CYCLES_STATUS_MISSING;
            search = false;
        }
    }
    if (search && GraphCycle_LinkSumsBound(graph, options)) {
        const int32_t check = Graph_CheckWeights(graph, kWeightLimit);
        if (check == ztg::kValueOutOfRange) {
            report<0x82fff0fau>(env, ZT_SEV_ERROR, kWeightLimit);
            result->status = ZT_CYCLES_STATUS_TOO_LARGE;
            search = false;
        } else if (check == ztg::kValueMissing) {
            report<0x82fff102u>(env, ZT_SEV_ERROR);
            result->status = ZT_CYCLES_STATUS_MISSING;
            search = false;
        }
    }

    ThreadGroup *group = result->group;
    Worker *worker = nullptr;
    CycleJob data{graph, result, options, timer};
    if (search) {
        if (group == nullptr || group->workers == nullptr || group->count < 1) {
            status = ZT_E_INVALID;
        } else {
            worker = Worker_Create(env, 0, GraphCycle_Job, &data, group->lock, &status);
            if (worker != nullptr) {
                group->workers[0] = worker;
                worker->start.stackSize = GraphCycle_StackBytes(Graph_LinkCount(graph));
                // The caller reads the time limit on a timer of its own, from
                // the job's start: a reading changes the timer it reads.
                RunTimer waitClock = *timer;
                const WorkerDeadline deadline{&waitClock, options->timeLimit, options->timeMeasure};
                status = Worker_Start(worker);
                if (status != ZT_OK) {
                    report<0x82fff00au>(env, ZT_SEV_ERROR, int32_t{0});
                } else {
                    status = Worker_WaitAll(group->workers, 1, env, group->lock, &group->held,
                                            logLevel, kSliceMs, &deadline);
                    if (status == ZT_OK) status = worker->context.jobStatus;
                }
            } else if (status == ZT_OK) {
                status = ZT_E_NOMEM;
            }
        }
    }

    // The stop reasons of a search that ended on its own; a failed wait
    // stops the worker itself, which is no stop by the interrupt check.
    const int32_t stop = status == ZT_OK ? result->status : 0;
    if (logWrites(logLevel, kLogSummary)) {
        if (stop == ZT_CYCLES_STATUS_TIME_LIMIT_FOUND || stop == ZT_CYCLES_STATUS_TIME_LIMIT_NONE) {
            if (options->timeMeasure == 0) report<0x82fff0f6u>(env, ZT_SEV_NOTE);
            else report<0x82fff0f7u>(env, ZT_SEV_NOTE);
        } else if (stop == ZT_CYCLES_STATUS_COUNT_LIMIT) {
            report<0x82fff231u>(env, ZT_SEV_NOTE);
        }
    }
    if (stop == ZT_CYCLES_STATUS_STOPPED_FOUND || stop == ZT_CYCLES_STATUS_STOPPED_NONE)
        report<0x82fff0dau>(env, ZT_SEV_WARNING);

    // A failure is answered with its own status: no memory (also the status
    // word), no host task to wait on, a host thread, event, lock or wait
    // refused.
    const uint32_t answer = status;
    if (status == ZT_E_NOMEM) result->status = static_cast<int32_t>(ZT_E_NOMEM);
    else if (status != ZT_OK) result->status = ZT_CYCLES_STATUS_FAILED;
    result->cpuSeconds = RunTimer_CpuSeconds(timer);
    result->realSeconds = RunTimer_RealSeconds(timer);
    if (logWrites(logLevel, kLogSummary)) {
        const int32_t st = result->status;
        if (st != -2 && st != ZT_CYCLES_STATUS_TOO_LARGE && st != ZT_CYCLES_STATUS_MISSING) {
            const uint64_t count = result->cycleCount;
            if (count == 0) report<0x82fff235u>(env, ZT_SEV_NOTE);
            else if (count == 1) report<0x82fff236u>(env, ZT_SEV_NOTE, count);
            else report<0x82fff237u>(env, ZT_SEV_NOTE, count);
        }
        reportTimes(env, logLevel, result->realSeconds, result->cpuSeconds);
    }
    if (worker != nullptr && Worker_Destroy(worker) == ZT_OK) group->workers[0] = nullptr;
    // The search's node state has served its purpose; the kept cycles stay.
    CycleWork_Destroy(env, result->work);
    result->work = nullptr;
    RunTimer_Destroy(timer);
    return answer;
}

uint32_t GraphCycle_Solve(Graph *graph, CycleOptions *options, void **resultPlace) noexcept {
    if (resultPlace == nullptr) return ZT_E_INVALID;
    *resultPlace = nullptr;
    if (graph == nullptr || options == nullptr) return ZT_E_INVALID;
    if (options->env == nullptr) return ZT_E_INVALID;
    if (options->mode != 0)
        return solveFirst(graph, options, nullptr, resultPlace, options->store != 0);
    uint32_t status = ZT_OK;
    CycleResult *result = CycleResult_Create(options->env, Graph_NodeCount(graph), &status);
    *resultPlace = result;
    status = result != nullptr ? prepareAllCycles(graph, options, result) : ZT_E_NOMEM;
    if (status != ZT_OK) return refusePreparation(options->env, status);
    return GraphCycle_RunWorker(graph, result, options);
}

uint32_t GraphCycle_SolveInto(Graph *graph, CycleOptions *options, CycleResult *result) noexcept {
    if (graph == nullptr || options == nullptr || result == nullptr) return ZT_E_INVALID;
    if (options->env == nullptr) return ZT_E_INVALID;
    if (options->mode != 0) return solveFirst(graph, options, result, nullptr, options->store != 0);
    const uint32_t status = prepareAllCycles(graph, options, result);
    if (status != ZT_OK) return refusePreparation(options->env, status);
    return GraphCycle_RunWorker(graph, result, options);
}

}  // namespace zt
