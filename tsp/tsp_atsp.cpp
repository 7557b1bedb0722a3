// The asymmetric travelling salesman, solved as a symmetric one on twice
// the nodes: node i gets a twin n + i, the arc u -> v becomes the link
// {u + n, v}, and a zero-weight link fixed in the tour joins each node to its
// twin.  The twin links are fixed by the symmetric problem's bounds in every
// solve, whatever bounds the caller set: a symmetric tour then alternates
// nodes and twins, and its non-twin links read back as arcs form a directed
// tour (a digraph without a directed tour leaves the symmetric one without
// a tour too).  When the arc weights spread too widely (4 dMin - 3 dMax <=
// 0) a constant is added to every arc link, which keeps the symmetric tours
// that skip a twin link from being shorter, and the objective constant takes
// it off again: this is for the heuristics, which measure tours by the
// links' weights.  The lifted sums round away differences below the
// constant's last places, so the symmetric problem bounds, proves and
// values its tours by what they cost on the arcs (the twin links cost 0 and
// are fixed, so its master problem needs no constant), and the digraph's
// objective is summed from the arcs of the tour answered.
#include <algorithm>
#include <climits>

#include "tsp/tsp_internal.h"

namespace zt {

using namespace zt::tsp;

namespace {

struct AtspParts {
    Environment *env;
    GraphSpec *spec = nullptr;
    Graph *symmetric = nullptr;
    TspProblem *sub = nullptr;
    double *lower = nullptr;
    double *upper = nullptr;
    // The arc of the directed graph each link of the symmetric one stands
    // for (-1 for the twin links): among parallel arcs, the tour's arc is
    // the one whose link it took.
    int64_t *origin = nullptr;
    // What each link of the symmetric graph costs a tour: its arc's weight,
    // 0 for the twin links.  The sub-problem takes it over.
    double *cost = nullptr;

    explicit AtspParts(Environment *e) : env(e) {}
    ~AtspParts() {
        poolFree(env, cost);
        poolFree(env, origin);
        poolFree(env, lower);
        poolFree(env, upper);
        TspResult_Destroy(sub);
        Graph_Destroy(symmetric);
        GraphSpec_Free(spec);
    }
    AtspParts(const AtspParts &) = delete;
    AtspParts &operator=(const AtspParts &) = delete;
};

// The symmetric graph (2n nodes, room for m + n links, link weights and
// creation index) and the per-link arrays of its problem.
uint32_t makeSymmetricGraph(const Graph *graph, AtspParts &parts) {
    const int32_t n = Graph_NodeCount(graph);
    const int64_t m = Graph_LinkCount(graph);
    Environment *env = parts.env;
    uint32_t status = ZT_OK;
    parts.spec = GraphSpec_Copy(graph->spec, &status);
    if (parts.spec == nullptr) return status != ZT_OK ? status : ZT_E_NOMEM;
    parts.spec->nodeHint =
        static_cast<int32_t>(std::min<int64_t>(2 * static_cast<int64_t>(n), INT_MAX));
    parts.spec->linkHint = static_cast<int32_t>(std::min<int64_t>(m + n, INT_MAX));
    parts.spec->direction = ZT_UNDIRECTED;
    parts.spec->linkWeight = 1;
    // The symmetric problem indexes its link vectors by creation index.
    parts.spec->reqLinkIndex = 1;
    parts.symmetric = Graph_Create(parts.spec, 2 * n, &status);
    if (parts.symmetric == nullptr) return status != ZT_OK ? status : ZT_E_NOMEM;
    parts.lower = allocArray<double>(env, static_cast<uint64_t>(m + n), true);
    parts.upper = allocArray<double>(env, static_cast<uint64_t>(m + n), false);
    parts.origin = allocArray<int64_t>(env, static_cast<uint64_t>(m + n), false);
    parts.cost = allocArray<double>(env, static_cast<uint64_t>(m + n), true);
    if (parts.lower == nullptr || parts.upper == nullptr || parts.origin == nullptr ||
        parts.cost == nullptr)
        return ZT_E_NOMEM;
    std::fill(parts.upper, parts.upper + (m + n), 1.0);
    std::fill(parts.origin, parts.origin + (m + n), int64_t{-1});
    return ZT_OK;
}

// The constant lifted onto every arc link when the arc weights spread too
// widely, and what it moves every symmetric tour's length by.
struct Lift {
    bool lifted = false;
    double dConst = 0.0;
    double lengthShift = 0.0;
};

Lift liftOf(TspProblem *problem) {
    const Graph *graph = problem->graph;
    double dMin = kTspNoLink, dMax = -kTspNoLink;
    Graph_ForEachLink(graph, [&](const GraphLink *link) {
        const double w = Tsp_LinkWeight(link, graph);
        dMin = std::min(dMin, w);
        dMax = std::max(dMax, w);
    });
    Lift lift;
    lift.lifted = 4.0 * dMin - 3.0 * dMax <= 0.0;
    lift.dConst = 3.0 * dMax + 0.1 - 4.0 * dMin;
    trace(problem, kTraceSummary, u"dMin=%g dMax=%g dConst=%g", dMin, dMax, lift.dConst);
    // Every symmetric tour takes n lifted links, so its length by the
    // lifted weights is its arcs' weight plus n dConst, for every tour alike.
    if (lift.lifted) {
        lift.lengthShift = -(Graph_NodeCount(graph) * lift.dConst);
        const double callerOffset = problem->options->objOffset;
        trace(problem, kTraceSummary, u"objOffset=%g", callerOffset);
        trace(problem, kTraceSummary, u"objOffset=%g", callerOffset + lift.lengthShift);
    }
    return lift;
}

// The link {u + n, v} of every arc u -> v, with the arc's weight (lifted
// for the heuristics) and value, the arc's weight as its cost and the
// caller's bounds of the arc.
uint32_t addArcLinks(TspProblem *problem, AtspParts &parts, const Lift &lift, bool values) {
    const Graph *graph = problem->graph;
    Graph *symmetric = parts.symmetric;
    const int32_t n = Graph_NodeCount(graph);
    uint32_t status = ZT_OK;
    Graph_ForEachLink(graph, [&](const GraphLink *link) {
        if (status != ZT_OK) return;
        const int32_t u = link->tail->index, v = link->head->index;
        const double w = Tsp_LinkWeight(link, graph);
        const int64_t k = linkColumn(link, graph);
        uint32_t added = ZT_OK;
        GraphLink *copy = Graph_AddLink(symmetric, u + n, v, &added);
        if (added == static_cast<uint32_t>(-1)) {
            trace(problem, kTraceSummary, u"DuplicateLink");
            return;
        }
        if (copy == nullptr || added != ZT_OK) {
            status = added != ZT_OK ? added : ZT_E_NOMEM;
            return;
        }
        const double weight = lift.lifted ? w + lift.dConst : w;
        if ((status = GraphLink_SetWeight(copy, symmetric, weight)) != ZT_OK) return;
        if (values &&
            (status = GraphLink_SetAttr70(copy, symmetric, GraphLink_Attr70(link, graph))) != ZT_OK)
            return;
        const int64_t k2 = linkColumn(copy, symmetric);
        parts.origin[k2] = k;
        parts.cost[k2] = w;
        if (tracing(problem, kTraceSummary)) {
            if (problem->colLB != nullptr && problem->colUB != nullptr)
                reportText(parts.env, ZT_SEV_TRACE,
                           u"LinkId:%lld ALinkId:%lld (u,v):(%d,%d) -> (%d,%d) wt:%g awt:%g "
                           u"colLB:%g colUB:%g",
                           static_cast<long long>(k), static_cast<long long>(k2), u, v, u + n, v, w,
                           weight, problem->colLB[k], problem->colUB[k]);
            else
                reportText(parts.env, ZT_SEV_TRACE,
                           u"LinkId:%lld ALinkId:%lld (u,v):(%d,%d) -> (%d,%d) wt:%g awt:%g",
                           static_cast<long long>(k), static_cast<long long>(k2), u, v, u + n, v, w,
                           weight);
        }
        if (problem->colLB != nullptr) parts.lower[k2] = problem->colLB[k];
        if (problem->colUB != nullptr) parts.upper[k2] = problem->colUB[k];
    });
    return status;
}

// The zero-weight link {n + i, i} of every node, fixed in the tour.
uint32_t addTwinLinks(TspProblem *problem, AtspParts &parts, bool values) {
    Graph *symmetric = parts.symmetric;
    const int32_t n = Graph_NodeCount(problem->graph);
    for (int32_t i = 0; i < n; ++i) {
        uint32_t added = ZT_OK;
        GraphLink *twin = Graph_AddLink(symmetric, n + i, i, &added);
        if (twin == nullptr || added != ZT_OK) return added != ZT_OK ? added : ZT_E_NOMEM;
        uint32_t status = GraphLink_SetWeight(twin, symmetric, 0.0);
        if (status != ZT_OK) return status;
        if (values && (status = GraphLink_SetAttr70(twin, symmetric, 1.0)) != ZT_OK) return status;
        const int64_t k2 = linkColumn(twin, symmetric);
        trace(problem, kTraceSummary, u"ALinkId:%lld i:%d -> (%d,%d) wt:0",
              static_cast<long long>(k2), i, i, n + i);
        parts.lower[k2] = 1.0;
        parts.upper[k2] = 1.0;
    }
    return ZT_OK;
}

// The symmetric problem on the symmetric graph: its costs, objective map
// and bounds, then its solve.
uint32_t solveSymmetric(TspProblem *problem, AtspParts &parts, const Lift &lift) {
    TspOptions *options = problem->options;
    Graph *symmetric = parts.symmetric;
    // The adjacency lists go to the graphs' own journal, which the problem's
    // journal does not decide.
    if (traceWrites(options->traceLevel, kTraceDetail)) {
        trace(problem, kTraceDetail, u"original graph");
        Graph_PrintAdjList(problem->graph, nullptr);
        trace(problem, kTraceDetail, u"symmetric graph");
        Graph_PrintAdjList(symmetric, nullptr);
    }
    const int64_t symmetricLinks = Graph_LinkCount(symmetric);
    if (logWrites(options->logLevel, kLogSummary)) {
        report<0x82fff3c8u>(parts.env, ZT_SEV_NOTE, Graph_NodeCount(symmetric), symmetricLinks);
        reportSummaryEnd(parts.env, options->logLevel);
    }
    uint32_t status = ZT_OK;
    parts.sub = Tsp_CreateProblem(symmetric, options, &status);
    if (parts.sub == nullptr) return status != ZT_OK ? status : ZT_E_NOMEM;
    TspProblem *sub = parts.sub;
    sub->tourCost = parts.cost;
    parts.cost = nullptr;
    sub->objectiveMap.costConstant = options->objOffset;
    sub->objectiveMap.lengthShift = lift.lengthShift;
    if ((status = setdblarr(sub, ZT_TSP_BOUNDS_LOWER, symmetricLinks, nullptr, parts.lower)) !=
            ZT_OK ||
        (status = setdblarr(sub, ZT_TSP_BOUNDS_UPPER, symmetricLinks, nullptr, parts.upper)) !=
            ZT_OK)
        return status;
    // The arc weights were accepted; the constant may lift them above the
    // limit, which the symmetric solve does not check again.
    return Tsp_SolveMainWith(symmetric, sub, options, false);
}

// The symmetric solve's statuses, counts and times, as the digraph's.
void takeOutcome(TspProblem *problem, const TspProblem *sub) {
    problem->solutionStatus = sub->solutionStatus;
    problem->milpCount703 = sub->milpCount703;
    problem->realSeconds = sub->realSeconds;
    problem->milpStat904 = sub->milpStat904;
    problem->milpStat903 = sub->milpStat903;
    problem->numSolutions = sub->numSolutions;
    problem->milpCount705 = sub->milpCount705;
    problem->cpuSeconds = sub->cpuSeconds;
    problem->milpStat909 = sub->milpStat909;
}

// solX of the digraph from the symmetric tour: each of its steps that is
// no twin link is the arc its link stands for.
uint32_t readArcTour(TspProblem *problem, const AtspParts &parts) {
    const TspProblem *sub = parts.sub;
    const int32_t n = Graph_NodeCount(problem->graph);
    std::fill(problem->solX, problem->solX + Graph_LinkCount(problem->graph), 0.0);
    if (problem->numSolutions <= 0) return ZT_OK;
    const int32_t steps = Graph_NodeCount(parts.symmetric);
    for (int32_t s = 0; s < steps; ++s) {
        int32_t tail = 0, head = 0;
        const uint32_t status = GraphLink_EndIds(sub->solStepLinks[s], &tail, &head);
        const int32_t from = tail - n;
        if (status == ZT_OK && from == head) continue;
        const int64_t index =
            status == ZT_OK ? parts.origin[linkColumn(sub->solStepLinks[s], parts.symmetric)] : -1;
        if (index < 0) {
            // No tour of the digraph comes out of it.
            problem->numSolutions = 0;
            return status != ZT_OK ? status : ZT_E_INVALID;
        }
        problem->solX[index] = 1.0;
        trace(problem, kTraceSummary, u"atsp to tsp u=%d v=%d linkId=%d", from, head,
              static_cast<int32_t>(index));
    }
    return ZT_OK;
}

// The objective is the weight of the arcs answered, summed exactly as the
// symmetric problem summed the same costs in the same order (its twin
// links add nothing); the bound and the gaps are the symmetric problem's,
// which are in the arcs' units too (its gaps taken before the constant).
// A bound above the objective reads as the objective.
void answerArcObjective(TspProblem *problem, const TspProblem *sub) {
    problem->objValue = sub->objValue;
    problem->lowerBound = sub->lowerBound;
    problem->absGap = sub->absGap;
    problem->relGap = sub->relGap;
    if (problem->numSolutions <= 0) return;
    problem->objValue = Tsp_WithConstant(problem, Tsp_TourCost(problem, problem->solX).value());
    if (problem->lowerBound > problem->objValue) {
        problem->lowerBound = problem->objValue;
        problem->absGap = 0.0;
        problem->relGap = 0.0;
    }
}

// The digraph's final tour from solX.
uint32_t answerFinalTour(TspProblem *problem) {
    int32_t created = 0;
    const uint32_t status = Tsp_CreateFinalSolution(problem, &created);
    // A final tour refused its memory leaves none, and the status word says
    // so as the symmetric driver's end phase does: stopped for lack of
    // memory, without a tour.
    if (status == ZT_E_NOMEM)
        problem->solutionStatus =
            problem->numSolutions > 0 ? ZT_TSP_STATUS_STOPPED_TOUR : ZT_TSP_STATUS_STOPPED_NO_TOUR;
    if (status == ZT_OK && tracing(problem, kTraceDetail)) {
        if (problem->numSolutions > 0)
            for (int32_t q = 0; q < Graph_NodeCount(problem->graph); ++q)
                reportText(problem->env, ZT_SEV_TRACE, u"TSP-> solNodeSeq[%d]=%d", q,
                           problem->solNodeSeq[q]);
        reportText(problem->env, ZT_SEV_TRACE, u"xxxxxxxxxxxxxxxxxxxxxxxxxxxx END ATSP");
    }
    return status;
}

}  // namespace

uint32_t Tsp_SolveAtsp(TspProblem *problem) noexcept {
    if (problem == nullptr || problem->graph == nullptr || problem->options == nullptr)
        return ZT_E_INVALID;
    trace(problem, kTraceDetail, u"xxxxxxxxxxxxxxxxxxxxxxxxxxxx Start ATSP");
    AtspParts parts(problem->env);
    uint32_t status = makeSymmetricGraph(problem->graph, parts);
    if (status != ZT_OK) return status;
    // The symmetric graph holds link values when the digraph does, and a
    // starting tour given on the arcs (option 222) is read from them: each
    // arc's value goes to its link, and the twin links, which every
    // symmetric tour takes, hold 1.0.
    const bool values = Graph_HasLinkAttr(problem->graph, ZT_LATTR_VALUE) != 0;
    const Lift lift = liftOf(problem);
    if ((status = addArcLinks(problem, parts, lift, values)) != ZT_OK) return status;
    if ((status = addTwinLinks(problem, parts, values)) != ZT_OK) return status;
    if ((status = solveSymmetric(problem, parts, lift)) != ZT_OK) return status;
    takeOutcome(problem, parts.sub);
    if ((status = readArcTour(problem, parts)) != ZT_OK) return status;
    answerArcObjective(problem, parts.sub);
    return answerFinalTour(problem);
}

}  // namespace zt
