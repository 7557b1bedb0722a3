// The road from the frame's solve entry to a finished travelling-salesman
// result: refusals, the first solve and the re-solve, the symmetric driver or
// the asymmetric transformation, the restart, the final bound check and the
// tour built from the solution vector.  Also the converters between tours
// and link vectors and the gap computation.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "algorithms/min_cut.h"
#include "algorithms/traversal.h"
#include "frame/run_timer.h"
#include "tsp/tsp_internal.h"
#include "zt_milp.h"

namespace zt {

using namespace zt::tsp;

namespace {

constexpr double kWeightLimit = 1e20;

// Restores the caller's option record on every exit of a solve.
class OptionsGuard {
public:
    explicit OptionsGuard(TspOptions *options) : options_(options) {
        std::memcpy(&saved_, options, sizeof saved_);
    }
    ~OptionsGuard() { std::memcpy(options_, &saved_, sizeof saved_); }
    OptionsGuard(const OptionsGuard &) = delete;
    OptionsGuard &operator=(const OptionsGuard &) = delete;

private:
    TspOptions *options_;
    TspOptions saved_;
};

bool allowsSelfLoops(const Graph *graph) {
    return graph->spec != nullptr && graph->spec->rejectSelfLoops == 0;
}

// Whether every node's adjacency can be walked: its degree within its
// array's room, every entry a link whose ends are nodes of the graph and
// whose creation index is a column of the link vectors (below the link
// count: a link count below the links listed, or a damaged index, would
// send the solve's writes past them).  The solve reads these entries in
// many places, from the construction heuristics to the cuts; one look
// beside the weight check spares them each a test of their own.  A stop
// read on the way ends the walk (the store counts as sound so far).
bool storeSound(const Graph *graph, SetupReadings &readings) {
    const int32_t n = graph->nodeCount;
    const int64_t m = Graph_LinkCount(graph);
    if (n > 0 && graph->nodes == nullptr) return false;
    for (int32_t i = 0; i < n; ++i) {
        const GraphNode *node = graph->nodes[i];
        if (node == nullptr) return false;
        const int32_t degree = GraphNode_Entries(node);
        if (degree < 0) return false;
        if (readings.due(static_cast<uint64_t>(degree) + 1)) return true;
        for (int32_t k = 0; k < degree; ++k) {
            const GraphLink *link = node->adjacency[k];
            if (link == nullptr || link->tail == nullptr || link->head == nullptr) return false;
            const int32_t t = Graph_NodeIndex(graph, link->tail);
            const int32_t h = Graph_NodeIndex(graph, link->head);
            if (static_cast<uint32_t>(t) >= static_cast<uint32_t>(n) ||
                static_cast<uint32_t>(h) >= static_cast<uint32_t>(n))
                return false;
            const int64_t column = linkColumn(link, graph);
            if (column < 0 || column >= m) return false;
        }
    }
    return true;
}

// Whether tour values can carry the objective constant.  Every tour value
// and bound adds it, and the values from the distance of a missing link on
// are no lengths (the gaps read them as unknown): a constant that is not a
// number, infinite or that large would turn every tour into one that is no
// tour, or make "no tour yet" (the largest double) look like a tour.
bool constantCarried(double constant) { return std::fabs(constant) < kTspNoLink; }

// The first weight that the limit refuses, as Graph_CheckWeights finds it
// (its verdict, 0 when none), with the set-up's stop readings.
int32_t weightVerdict(const Graph *graph, double limit, SetupReadings &readings) {
    if (Graph_HasLinkAttr(graph, ZT_LATTR_WEIGHT) == 0) return 0;
    GraphLinkIter it;
    for (bool more = GraphLinkIter_First(graph, &it); more; more = GraphLinkIter_Next(graph, &it)) {
        if (readings.due()) return 0;
        const int32_t verdict =
            ztg::checkValue(GraphLink_Weight(GraphLinkIter_Link(&it), graph), limit);
        if (verdict != 0) return verdict;
    }
    return 0;
}

// The refusal messages of a graph (or objective constant) the solver does
// not take; answers the status word it gives, or 0 when the graph is
// acceptable.  The weights are checked only when asked.  A stop read in the
// checks answers 0 at once; the caller asks the readings.
int32_t refusal(const Graph *graph, const TspOptions *options, bool checkWeights,
                SetupReadings &readings) {
    const Environment *env = options->env;
    const int32_t log = options->logLevel;
    int32_t word = 0;
    if (!storeSound(graph, readings)) {
        word = ZT_TSP_STATUS_FAILED;
    } else if (readings.stopped()) {
        return 0;
    } else if (allowsSelfLoops(graph)) {
        if (logWrites(log, kLogSummary)) report<0x82fff3c1u>(env, ZT_SEV_NOTE);
        report<0x82fff0f3u>(env, ZT_SEV_ERROR, text(u"traveling salesman"));
        word = ZT_TSP_STATUS_SELF_LOOPS;
    } else if (!constantCarried(options->objOffset)) {
        if (logWrites(log, kLogSummary)) report<0x82fff3c1u>(env, ZT_SEV_NOTE);
        report<0x82fff3c9u>(env, ZT_SEV_ERROR, kTspNoLink);
        word = ZT_TSP_STATUS_FAILED;
    } else if (checkWeights) {
        const int32_t check = weightVerdict(graph, kWeightLimit, readings);
        if (check == ztg::kValueOutOfRange || check == ztg::kValueMissing) {
            if (logWrites(log, kLogSummary)) report<0x82fff3c1u>(env, ZT_SEV_NOTE);
            if (check == ztg::kValueOutOfRange)
                report<0x82fff0fau>(env, ZT_SEV_ERROR, kWeightLimit);
            else report<0x82fff102u>(env, ZT_SEV_ERROR);
            word = ZT_TSP_STATUS_FAILED;
        }
    }
    if (word != 0) reportTimesAndDash(env, log, 0.0, 0.0);
    return word;
}

// The answer of a stop read in the set-up, before the driver: no tour, no
// value, no bound, the status word of the time limit or the interrupt
// without a tour and the messages of a stopped run.  A problem that is not
// whole (the checks or its creation stopped) becomes the shell that a
// refused solve leaves; a whole one (a re-solve) keeps its arrays for the
// next solve.
void answerSetupStop(TspProblem *p, bool whole) {
    const Environment *env = p->env;
    const TspOptions *o = p->options;
    const int32_t log = o != nullptr ? o->logLevel : 0;
    const int32_t timeMeasure = o != nullptr ? o->timeMeasure : 0;
    const bool interrupted = p->setupStop == kTspSetupInterrupted;
    double real = 0.0, cpu = 0.0;
    if (p->solveTimer != nullptr) {
        real = RunTimer_RealSeconds(p->solveTimer);
        cpu = RunTimer_CpuSeconds(p->solveTimer);
    }
    const int32_t word =
        interrupted ? ZT_TSP_STATUS_INTERRUPTED_NO_TOUR : ZT_TSP_STATUS_TIME_LIMIT_NO_TOUR;
    if (whole) {
        RunTimer_Destroy(p->solveTimer);
        p->solveTimer = nullptr;
        p->solutionStatus = word;
        p->numSolutions = 0;
    } else {
        Tsp_ResetToShell(p, word);
    }
    p->objValue = DBL_MAX;
    p->lowerBound = -DBL_MAX;
    p->absGap = DBL_MAX;
    p->relGap = DBL_MAX;
    p->realSeconds = real;
    p->cpuSeconds = cpu;
    if (logWrites(log, kLogSummary)) report<0x82fff3c1u>(env, ZT_SEV_NOTE);
    if (interrupted) report<0x82fff0dau>(env, ZT_SEV_WARNING);
    else if (logWrites(log, kLogSummary)) {
        if (timeMeasure == 0) report<0x82fff0f4u>(env, ZT_SEV_NOTE);
        else report<0x82fff0f5u>(env, ZT_SEV_NOTE);
    }
    reportTimesAndDash(env, log, real, cpu);
}

// Every link vector is indexed by the link creation index: a graph without
// it would put every link in column 0.
uint32_t refuseWithoutIndex(const Graph *graph, const TspOptions *options) {
    if (hasLinkIndex(graph)) return ZT_OK;
    report<ZT_E_NOTPREPARED>(options->env, ZT_SEV_ERROR, text(u"the link creation index"),
                             text(u"the travelling salesman"));
    return ZT_E_NOTPREPARED;
}

// A directed graph's tour follows its arcs; an undirected one any link.
bool follows(const Graph *graph, const GraphLink *link, const GraphNode *from) {
    return Traversal_Follows(Graph_Direction(graph) == 0 ? 0 : 1, link, from);
}

// The link from a to b (along its direction on a directed graph) that the
// final solution vector holds, other than the one to skip; null when none.
GraphLink *solutionLink(const TspProblem *p, int32_t a, int32_t b, const GraphLink *skip) {
    const Graph *g = p->graph;
    const GraphNode *node = Graph_GetNode(g, a);
    if (node == nullptr) return nullptr;
    for (int32_t k = 0; k < node->degree; ++k) {
        GraphLink *link = node->adjacency[k];
        if (link == skip || GraphLink_OtherEnd(link, node)->index != b || !follows(g, link, node))
            continue;
        if (p->solX[linkColumn(link, g)] >= kTspFinalLinkIn) return link;
    }
    return nullptr;
}

// The two links of a link vector (entries at a threshold or above) at every
// node, gathered in one pass over the links, so that its tour is read
// without a walk through every adjacency on its way.  Kept only where they
// decide the tour as that walk would: an undirected graph of three nodes or
// more without parallel links whose every node has exactly two such links
// (each node's onward step is then its one link to a node not yet placed,
// and the link between two nodes is the only one).  Otherwise, or without
// memory, empty: the walk decides alone.
class SolutionPairs {
public:
    SolutionPairs(const TspProblem *p, const double *x, double in) : p_(p) {
        const Graph *g = p->graph;
        const int32_t n = Graph_NodeCount(g);
        if (n < 3 || Graph_Direction(g) != ZT_UNDIRECTED ||
            (g->spec != nullptr && g->spec->allowParallel != 0))
            return;
        links_ = makeArray<GraphLink *>(p, 2 * static_cast<int64_t>(n));
        if (links_ == nullptr) return;
        bool two = true;
        Graph_ForEachLink(g, [&](const GraphLink *link) {
            if (!two || x[linkColumn(link, g)] < in) return;
            for (const GraphNode *end : {link->tail, link->head}) {
                GraphLink **at = links_ + 2 * static_cast<int64_t>(end->index);
                if (at[0] == nullptr) at[0] = const_cast<GraphLink *>(link);
                else if (at[1] == nullptr) at[1] = const_cast<GraphLink *>(link);
                else two = false;
            }
        });
        for (int32_t v = 0; v < n && two; ++v)
            two = links_[2 * static_cast<int64_t>(v) + 1] != nullptr;
        if (!two) freeArray(p, links_);
    }
    ~SolutionPairs() { freeArray(p_, links_); }
    SolutionPairs(const SolutionPairs &) = delete;
    SolutionPairs &operator=(const SolutionPairs &) = delete;

    // current's link to a node not yet placed (unplaced(index) true); null
    // when none, or without the pairs.
    template <typename Unplaced>
    GraphLink *onward(const GraphNode *current, Unplaced unplaced) const {
        if (links_ == nullptr) return nullptr;
        for (int32_t s = 0; s < 2; ++s) {
            GraphLink *link = links_[2 * static_cast<int64_t>(current->index) + s];
            if (unplaced(GraphLink_OtherEnd(link, current)->index)) return link;
        }
        return nullptr;
    }
    // The link between a and b (null when none, or without the pairs).
    GraphLink *between(int32_t a, int32_t b) const {
        if (links_ == nullptr) return nullptr;
        for (int32_t s = 0; s < 2; ++s) {
            GraphLink *link = links_[2 * static_cast<int64_t>(a) + s];
            if (link->tail->index == b || link->head->index == b) return link;
        }
        return nullptr;
    }

private:
    const TspProblem *p_;
    GraphLink **links_ = nullptr;
};

void boundCheckLines(TspProblem *p, double feasTol) {
    const int64_t m = Graph_LinkCount(p->graph);
    if (tracing(p, kTraceSteps) && p->colLB != nullptr && p->colUB != nullptr) {
        for (int64_t j = 0; j < m; ++j) {
            const double x = p->solX[j];
            if (leavesBounds(x, p->colLB[j], p->colUB[j], feasTol))
                reportText(p->env, ZT_SEV_TRACE, u"WARNING (final) - sol[%lld]:%g lb:%g ub:%g",
                           static_cast<long long>(j), x, p->colLB[j], p->colUB[j]);
        }
    }
}

uint32_t checkCallerBounds(TspProblem *p, double feasTol) {
    if (p->origColLB == nullptr || p->origColUB == nullptr) return ZT_OK;
    const int64_t m = Graph_LinkCount(p->graph);
    for (int64_t j = 0; j < m; ++j) {
        const double x = p->solX[j];
        if (leavesBounds(x, p->origColLB[j], p->origColUB[j], feasTol)) {
            reportText(p->env, ZT_SEV_TRACE, u"ERROR (original final) - sol[%lld]:%g lb:%g ub:%g",
                       static_cast<long long>(j), x, p->origColLB[j], p->origColUB[j]);
            return ZT_E_INVALID;
        }
    }
    return ZT_OK;
}

// A final tour refused for the caller's bounds leaves no result that claims
// it: no tour, no objective, the status word of a failed final tour.  The
// lower bound stays, a bound of the tours within the bounds.
void dropRefusedTour(TspProblem *p) {
    p->numSolutions = 0;
    p->solutionStatus = ZT_TSP_STATUS_FAILED;
    p->objValue = DBL_MAX;
    p->absGap = DBL_MAX;
    p->relGap = DBL_MAX;
}

void resetWorkingBounds(TspProblem *p) {
    const int64_t m = std::min<int64_t>(Graph_LinkCount(p->graph), p->boundCapacity);
    const size_t bytes = static_cast<size_t>(m) * sizeof(double);
    if (p->colLB != nullptr) {
        if (p->origColLB != nullptr) std::memcpy(p->colLB, p->origColLB, bytes);
        else std::fill(p->colLB, p->colLB + m, 0.0);
    }
    if (p->colUB != nullptr) {
        if (p->origColUB != nullptr) std::memcpy(p->colUB, p->origColUB, bytes);
        else std::fill(p->colUB, p->colUB + m, 1.0);
    }
}

// The solve of a graph and constant that the refusals let through.
uint32_t solveAccepted(Graph *graph, TspProblem *problem, TspOptions *options) {
    OptionsGuard guard(options);
    problem->options = options;
    problem->graph = graph;
    problem->graphNodes = Graph_NodeCount(graph);
    problem->graphLinks = Graph_LinkCount(graph);
    uint32_t status = ZT_OK;
    if (Graph_Direction(graph) == ZT_UNDIRECTED) {
        status = Tsp_Driver(problem);
        if (status == ZT_OK && options->restartMode == kTspRestartAsked)
            status = Tsp_Restart(problem, options, graph);
    } else {
        status = Tsp_SolveAtsp(problem);
    }
    if (status != ZT_OK) return status;
    double feasTol = 0.0, tol3020 = 0.0, tol3260 = 0.0;
    if (Tsp_GetTolerances(problem, &feasTol, &tol3020, &tol3260) != ZT_OK) return ZT_E_INVALID;
    if (problem->numSolutions > 0) {
        boundCheckLines(problem, feasTol);
        if (checkCallerBounds(problem, feasTol) != ZT_OK) {
            dropRefusedTour(problem);
            return ZT_E_INVALID;
        }
    }
    resetWorkingBounds(problem);
    return ZT_OK;
}

// The refusals and the solve of a whole problem, its graph measured first
// when asked (a re-solve: the resize left that to it); a stop read in the
// checks or the measures answers the stop.
uint32_t solveWhole(Graph *graph, TspProblem *problem, TspOptions *options, bool checkWeights,
                    bool measure, SetupReadings &readings) {
    const int32_t word = refusal(graph, options, checkWeights, readings);
    if (!readings.stopped() && word != 0) {
        problem->solutionStatus = word;
        problem->numSolutions = 0;
        return ZT_OK;
    }
    if (!readings.stopped()) {
        const uint32_t prepared = refuseWithoutIndex(graph, options);
        if (prepared != ZT_OK) return prepared;
        if (measure) {
            const uint32_t measured = Tsp_MeasureGraph(problem, &readings);
            if (measured != ZT_OK) return measured;
        }
    }
    if (readings.stopped()) {
        answerSetupStop(problem, true);
        return ZT_OK;
    }
    return solveAccepted(graph, problem, options);
}

// Starts the run timer of a solve entry, so that the set-up (the refusals,
// the problem's arrays and distances) counts toward the time limit; the
// driver keeps it running.  Without one the driver makes its own.
void startTimer(TspProblem *problem) {
    RunTimer_Destroy(problem->solveTimer);
    uint32_t timed = ZT_OK;
    problem->solveTimer = RunTimer_Create(problem->env, &timed);
    if (problem->solveTimer != nullptr) RunTimer_Start(problem->solveTimer);
}

// A road that did not reach the driver (a refusal, a digraph's) leaves the
// timer; answers status.
uint32_t dropTimer(TspProblem *problem, uint32_t status) {
    RunTimer_Destroy(problem->solveTimer);
    problem->solveTimer = nullptr;
    return status;
}

}  // namespace

TspProblem *Tsp_Solve(Graph *graph, TspOptions *options, uint32_t *status) noexcept {
    if (options == nullptr || options->env == nullptr || graph == nullptr) {
        setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    setStatus(status, ZT_OK);
    // The record exists from the start: the set-up's stop readings keep
    // their state in it, and a refused or stopped set-up leaves it as the
    // shell that holds only the status word.
    auto *problem = allocArray<TspProblem>(options->env, 1, true);
    if (problem == nullptr) {
        setStatus(status, ZT_E_NOMEM);
        return nullptr;
    }
    problem->env = options->env;
    problem->options = options;
    startTimer(problem);
    SetupReadings readings(problem);
    const int32_t word = refusal(graph, options, true, readings);
    if (readings.stopped()) {
        answerSetupStop(problem, false);
        return problem;
    }
    if (word != 0) {
        Tsp_ResetToShell(problem, word);
        return problem;
    }
    uint32_t made = refuseWithoutIndex(graph, options);
    if (made == ZT_OK) made = Tsp_InitProblem(problem, graph, options, &readings);
    if (made != ZT_OK) {
        TspResult_Destroy(problem);
        setStatus(status, made);
        return nullptr;
    }
    if (readings.stopped()) {
        answerSetupStop(problem, false);
        return problem;
    }
    setStatus(status, dropTimer(problem, solveAccepted(graph, problem, options)));
    return problem;
}

uint32_t Tsp_SolveMain(Graph *graph, TspProblem *problem, TspOptions *options) noexcept {
    return tsp::Tsp_SolveMainWith(graph, problem, options, true);
}

uint32_t tsp::Tsp_SolveMainWith(Graph *graph, TspProblem *problem, TspOptions *options,
                                bool checkWeights) noexcept {
    if (graph == nullptr || problem == nullptr || options == nullptr || options->env == nullptr)
        return ZT_E_INVALID;
    SetupReadings idle(nullptr);
    return solveWhole(graph, problem, options, checkWeights, false, idle);
}

namespace tsp {

uint32_t Tsp_SolveKept(Graph *graph, TspProblem *problem, TspOptions *options) noexcept {
    if (graph == nullptr || problem == nullptr || options == nullptr || options->env == nullptr)
        return ZT_E_INVALID;
    problem->options = options;
    problem->setupStop = kTspSetupGoOn;
    startTimer(problem);
    SetupReadings readings(problem);
    const bool whole = problem->graph != nullptr;
    if (!whole) {
        // The result of a refused or stopped first solve holds only its
        // status word: a graph that is refused again just renews it, any
        // other makes it a whole problem first.
        const int32_t word = refusal(graph, options, true, readings);
        if (!readings.stopped() && word != 0) {
            problem->solutionStatus = word;
            problem->options = nullptr;
            return dropTimer(problem, ZT_OK);
        }
        uint32_t made = ZT_OK;
        if (!readings.stopped()) {
            made = refuseWithoutIndex(graph, options);
            if (made != ZT_OK) {
                problem->options = nullptr;
                return dropTimer(problem, made);
            }
            made = Tsp_InitProblem(problem, graph, options, &readings);
        }
        if (made != ZT_OK) {
            Tsp_ResetToShell(problem, ZT_TSP_STATUS_FAILED);
            return made;
        }
        if (readings.stopped()) {
            answerSetupStop(problem, false);
            return ZT_OK;
        }
    } else {
        problem->graph = graph;
        // Option 220 may have been switched on since the problem was made,
        // and a resize refused its memory may have left the support graph
        // or its components half made: the solver's parts are completed.
        if (options->useMilp != 0) {
            const uint32_t attached = Tsp_AttachSolver(problem);
            if (attached != ZT_OK) return dropTimer(problem, attached);
        }
        if (problem->minCutOptions != nullptr)
            MinCutOptions_SetInt(problem->minCutOptions, ZT_OPT_COUNT_LIMIT, options->maxCuts);
    }
    return dropTimer(problem, solveWhole(graph, problem, options, true, whole, readings));
}

}  // namespace tsp

uint32_t Tsp_GetTolerances(TspProblem *problem, double *feasTol, double *tol3020,
                           double *tol3260) noexcept {
    if (problem == nullptr || problem->options == nullptr) return ZT_E_INVALID;
    const TspOptions *o = problem->options;
    struct Item {
        double option;
        int32_t key;
        double fallback;
        double *out;
    } items[] = {{o->feasTol, ZT_MILP_DBL_INT_TOLERANCE, 1e-5, feasTol},
                 {o->milp3020, ZT_MILP_DBL_ABS_GAP, 1e-6, tol3020},
                 {o->milp3260, ZT_MILP_DBL_REL_GAP, 1e-4, tol3260}};
    for (Item &item : items) {
        double value = item.option;
        if (IsMissing(value)) {
            if (problem->milp != nullptr) {
                if (TspMilp_GetDoubleOption(problem->milp, item.key, &value) != ZT_MILP_OK)
                    return ZT_E_INVALID;
            } else {
                value = item.fallback;
            }
        }
        if (item.out != nullptr) *item.out = value;
    }
    return ZT_OK;
}

void Tsp_ComputeGap(TspProblem *problem, double upper, double lower) noexcept {
    if (problem == nullptr) return;
    if (upper < kTspNoLink && lower > -kTspNoLink) {
        problem->absGap = upper - lower;
        problem->relGap = std::fabs(lower) > 1e-6 ? std::fabs(upper - lower) / std::fabs(lower)
                                                  : std::fabs(upper - lower);
    } else {
        problem->absGap = DBL_MAX;
        problem->relGap = DBL_MAX;
    }
}

uint32_t Tsp_CreateFinalSolution(TspProblem *p, int32_t *created) noexcept {
    if (created != nullptr) *created = 0;
    if (p == nullptr || p->graph == nullptr) return ZT_E_INVALID;
    if (p->numSolutions == 0) return ZT_OK;
    Graph *g = p->graph;
    const int32_t n = Graph_NodeCount(g);
    if (n == 0) return ZT_OK;
    if (tracing(p, kTraceSteps)) {
        reportText(p->env, ZT_SEV_TRACE, u"Final solution on links");
        Graph_ForEachLink(g, [&](const GraphLink *link) {
            const int64_t j = linkColumn(link, g);
            if (p->solX[j] >= kTspFinalLinkIn)
                reportText(p->env, ZT_SEV_TRACE, u"linkId:%d u:%d v:%d", static_cast<int32_t>(j),
                           link->tail->index, link->head->index);
        });
    }
    for (int32_t v = 0; v < n; ++v) p->solNodePos[v] = -1;
    const SolutionPairs pairs(p, p->solX, kTspFinalLinkIn);
    auto unplaced = [p](int32_t v) { return p->solNodePos[v] == -1; };
    p->solNodePos[0] = 0;
    trace(p, kTraceSteps, u"Optimal Tour Node: %d (TourLen=%d)", 0, 0);
    const GraphNode *current = Graph_GetNode(g, 0);
    for (int32_t placed = 1; placed < n; ++placed) {
        const GraphLink *known = placed > 1 ? pairs.onward(current, unplaced) : nullptr;
        const GraphNode *next = known != nullptr ? GraphLink_OtherEnd(known, current) : nullptr;
        for (int32_t k = 0; k < current->degree && next == nullptr; ++k) {
            const GraphLink *link = current->adjacency[k];
            const GraphNode *other = GraphLink_OtherEnd(link, current);
            if (follows(g, link, current) && p->solX[linkColumn(link, g)] >= kTspFinalLinkIn &&
                p->solNodePos[other->index] == -1)
                next = other;
        }
        if (next == nullptr) {
            p->numSolutions = 0;
            p->solutionStatus = ZT_TSP_STATUS_NOT_A_TOUR;
            report<0x82fff3c5u>(p->env, ZT_SEV_ERROR);
            return ZT_OK;
        }
        p->solNodePos[next->index] = placed;
        trace(p, kTraceSteps, u"Optimal Tour Node: %d (TourLen=%d)", next->index, placed);
        current = next;
    }
    for (int32_t v = 0; v < n; ++v) p->solNodeSeq[p->solNodePos[v]] = v;
    // A tour that cannot be built whole leaves none.
    auto fail = [p](uint32_t status) {
        p->numSolutions = 0;
        return status;
    };
    if (p->solStepLinks == nullptr) {
        p->solStepLinks = makeArray<GraphLink *>(p, std::max(n, p->nodeCapacity));
        if (p->solStepLinks == nullptr) return fail(ZT_E_NOMEM);
    }
    double total = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t a = p->solNodeSeq[i];
        const int32_t b = p->solNodeSeq[i + 1 < n ? i + 1 : 0];
        uint32_t status = ZT_OK;
        // Among parallel links the step is the one the solution uses (a
        // plain lookup may find a dearer twin); on two nodes the way back
        // takes the other link.
        GraphLink *link = pairs.between(a, b);
        if (link == nullptr) link = solutionLink(p, a, b, i > 0 ? p->solStepLinks[i - 1] : nullptr);
        if (link == nullptr)
            link =
                Tsp_TourLink(g, a, b, n == 2 && i > 0 ? p->solStepLinks[i - 1] : nullptr, &status);
        if (status != ZT_OK) return fail(status);
        if (link == nullptr) return fail(ZT_E_INVALID);
        p->solStepFrom[i] = a;
        p->solStepTo[i] = b;
        p->solStepLinks[i] = link;
        p->solStepWeight[i] = Tsp_LinkWeight(link, g);
        total += p->solStepWeight[i];
        trace(p, kTraceSteps, u"Optimal Tour Link: (%d,%d)", a, b);
    }
    trace(p, kTraceSteps, u"Total Link Weight = %g", total);
    if (created != nullptr) *created = 1;
    return ZT_OK;
}

GraphLink *Tsp_TourLink(const Graph *graph, int32_t a, int32_t b, const GraphLink *skip,
                        uint32_t *status) noexcept {
    uint32_t st = ZT_OK;
    GraphLink *found = Tsp_FindArc(graph, a, b, &st);
    ztg::setStatus(status, st);
    if (st != ZT_OK || found == nullptr) return nullptr;
    // Without parallel links the lookup's link is the only one.
    if (graph->spec == nullptr || graph->spec->allowParallel == 0)
        return found == skip ? nullptr : found;
    // A tour takes the cheapest of parallel links (a plain lookup may answer
    // a dearer twin); strictly lighter only, so equal weights keep the first.
    const GraphNode *node = Graph_GetNode(graph, a);
    GraphLink *best = nullptr;
    double weight = 0.0;
    for (int32_t k = 0; k < node->degree; ++k) {
        GraphLink *link = node->adjacency[k];
        if (link == skip || GraphLink_OtherEnd(link, node)->index != b ||
            !follows(graph, link, node))
            continue;
        const double w = Tsp_LinkWeight(link, graph);
        if (best == nullptr || w < weight) {
            weight = w;
            best = link;
        }
    }
    return best;
}

uint32_t Tsp_TourToLinkVector(Graph *graph, const int32_t *tour, double *x, double *length,
                              int32_t *valid) noexcept {
    if (graph == nullptr || tour == nullptr || x == nullptr) return ZT_E_INVALID;
    const int32_t n = Graph_NodeCount(graph);
    const int64_t m = Graph_LinkCount(graph);
    if (valid != nullptr) *valid = 1;
    double sum = 0.0;
    if (length != nullptr) *length = 0.0;
    std::fill(x, x + m, 0.0);
    const GraphLink *previous = nullptr;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t a = tour[i];
        const int32_t b = tour[i + 1 < n ? i + 1 : 0];
        uint32_t status = ZT_OK;
        // Two nodes: the tour goes out on one link and back on another.
        const GraphLink *link =
            Tsp_TourLink(graph, a, b, n == 2 && i > 0 ? previous : nullptr, &status);
        if (status != ZT_OK) return status;
        if (link == nullptr) {
            if (valid != nullptr) *valid = 0;
            return ZT_OK;
        }
        previous = link;
        x[linkColumn(link, graph)] = 1.0;
        sum += Tsp_LinkWeight(link, graph);
        if (length != nullptr) *length = sum;
    }
    return ZT_OK;
}

uint32_t Tsp_LinkVectorToTour(TspProblem *problem, const double *x, int32_t *tour,
                              double *length) noexcept {
    return tsp::Tsp_ReadTour(problem, x, tour, length, nullptr);
}

namespace tsp {

uint32_t Tsp_ReadTour(TspProblem *problem, const double *x, int32_t *tour, double *length,
                      double *taken) noexcept {
    if (problem == nullptr || problem->graph == nullptr || x == nullptr || tour == nullptr)
        return ZT_E_INVALID;
    const Graph *g = problem->graph;
    const int32_t n = Graph_NodeCount(g);
    if (n == 0) return ZT_E_INVALID;
    auto *marks = makeArray<uint8_t>(problem, n);
    if (marks == nullptr) return ZT_E_NOMEM;
    if (taken != nullptr) std::fill(taken, taken + Graph_LinkCount(g), 0.0);
    double sum = 0.0;
    tour[0] = 0;
    marks[0] = 1;
    const GraphNode *current = Graph_GetNode(g, 0);
    const GraphLink *lastTaken = nullptr;
    uint32_t status = ZT_OK;
    const SolutionPairs pairs(problem, x, kTspHeurLinkIn);
    auto unmarked = [marks](int32_t v) { return marks[v] == 0; };
    for (int32_t placed = 1; placed < n && status == ZT_OK; ++placed) {
        const GraphLink *step = placed > 1 ? pairs.onward(current, unmarked) : nullptr;
        for (int32_t k = 0; k < current->degree && step == nullptr; ++k) {
            const GraphLink *link = current->adjacency[k];
            if (follows(g, link, current) && x[linkColumn(link, g)] >= kTspHeurLinkIn &&
                marks[GraphLink_OtherEnd(link, current)->index] == 0)
                step = link;
        }
        if (step == nullptr) {
            status = ZT_E_INVALID;
            break;
        }
        current = GraphLink_OtherEnd(step, current);
        lastTaken = step;
        tour[placed] = current->index;
        marks[current->index] = 1;
        sum += Tsp_LinkWeight(step, g);
        if (taken != nullptr) taken[linkColumn(step, g)] = 1.0;
    }
    if (status == ZT_OK) {
        // The closing link: one the vector holds when there is one (a
        // parallel twin may weigh otherwise), else the one a tour takes
        // back to 0 (on two nodes not the link it came out on).
        const GraphLink *held = pairs.between(current->index, 0);
        for (int32_t k = 0; k < current->degree && held == nullptr; ++k) {
            const GraphLink *link = current->adjacency[k];
            if (!follows(g, link, current) || GraphLink_OtherEnd(link, current)->index != 0)
                continue;
            if (x[linkColumn(link, g)] >= kTspHeurLinkIn && (n > 2 || link != lastTaken))
                held = link;
        }
        const GraphLink *closing =
            held != nullptr
                ? held
                : Tsp_TourLink(g, current->index, 0, n == 2 ? lastTaken : nullptr, &status);
        if (status == ZT_OK && closing == nullptr) status = ZT_E_INVALID;
        if (status == ZT_OK) {
            sum += Tsp_LinkWeight(closing, g);
            if (taken != nullptr) taken[linkColumn(closing, g)] = 1.0;
        }
    }
    poolFree(problem->env, marks);
    if (status == ZT_OK && length != nullptr) *length = sum;
    return status;
}

}  // namespace tsp

}  // namespace zt
