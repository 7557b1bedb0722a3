// The travelling salesman's problem object: creation, resize for a re-solve,
// destruction, the dense distance table and the pool of kept tours.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "algorithms/components.h"
#include "algorithms/min_cut.h"
#include "base/rounding.h"
#include "frame/exports.h"
#include "frame/kind_table.h"
#include "frame/run_timer.h"
#include "graph/graph_mem.h"
#include "tsp/tsp_internal.h"
#include "zt_milp.h"

namespace zt {

using namespace zt::tsp;

namespace {

// This sits just under 2, the least weight any cut of a tour carries. Tsp_AttachSolver hands it to
// the min-cut options as their threshold.
constexpr double kMinCutBelowTwo = 1.999999;

void reportCounts(const TspProblem *p, const Graph *graph) {
    trace(p, kTraceSummary, u"Number of Nodes = %d", Graph_NodeCount(graph));
    // The link count is cast to int32 to match the %d of the message.
    trace(p, kTraceSummary, u"Number of Links = %d", static_cast<int32_t>(Graph_LinkCount(graph)));
}

// A per-node or per-link array grown to count entries (zero-filled growth).
template <typename T>
uint32_t grow(const TspProblem *p, T *&array, int64_t oldCount, int64_t count) {
    // A missing array is made fresh at count, and a present one is reallocated from oldCount to
    // count. On failure, array still points at the old block, which stays with the problem and is
    // freed with it.
    if (array == nullptr) {
        array = makeArray<T>(p, count);
        return array != nullptr ? ZT_OK : ZT_E_NOMEM;
    }
    T *grown = reallocArray<T>(p->env, array, static_cast<uint64_t>(oldCount),
                               static_cast<uint64_t>(count), true);
    if (grown == nullptr) return ZT_E_NOMEM;
    array = grown;
    return ZT_OK;
}

// The support graph and its components objects for n nodes.
uint32_t makeFracGraph(TspProblem *p, int32_t n) {
    uint32_t status = ZT_OK;
    // Each create fills status. A null result whose status is still ZT_OK becomes ZT_E_NOMEM, so a
    // failure never reads as success. Objects made before a failure stay on p for dropFracGraph or
    // releaseParts to free.
    p->fracGraph = Graph_Create(p->fracSpec, n, &status);
    if (p->fracGraph == nullptr) return status != ZT_OK ? status : ZT_E_NOMEM;
    p->conCompWork = ConCompWork_Create(p->fracGraph, nullptr, p->conCompOptions, &status);
    if (p->conCompWork == nullptr) return status != ZT_OK ? status : ZT_E_NOMEM;
    p->conCompResult = ConCompResult_Create(p->fracGraph, nullptr, p->conCompOptions, &status);
    if (p->conCompResult == nullptr) return status != ZT_OK ? status : ZT_E_NOMEM;
    return ZT_OK;
}

void dropFracGraph(TspProblem *p) {
    // Each pointer is nulled after its destroy, so a later makeFracGraph, dropFracGraph or
    // releaseParts never destroys the same object twice.
    if (p->fracGraph != nullptr) Graph_Destroy(p->fracGraph);
    p->fracGraph = nullptr;
    if (p->conCompWork != nullptr) ConCompWork_Destroy(p->conCompWork);
    p->conCompWork = nullptr;
    if (p->conCompResult != nullptr) ConCompResult_Destroy(p->conCompResult);
    p->conCompResult = nullptr;
}

void copyOptions(TspProblem *p, const TspOptions *options) {
    // This is a byte copy. Later changes to the caller's record reach optionsCopy only when
    // Tsp_InitProblem or Tsp_ResizeProblem copies again.
    std::memcpy(&p->optionsCopy, options, sizeof(TspOptions));
}

// A per-link array of count zeros, cleared (and so faulted in) in steps of
// the set-up's work that read the stop.  After a stop it is left as it is
// and cleared no further: the problem it belongs to is dropped.
template <typename T>
T *clearedArray(const TspProblem *p, int64_t count, SetupReadings &readings) {
    // The array is allocated unfilled and then zeroed in chunks of kTspSetupReadingWork, each
    // chunk's size going to readings.due. A count of 2.5 chunks takes three steps, the last a half
    // chunk.
    T *array = makeArray<T>(p, count, false);
    for (int64_t from = 0; array != nullptr && from < count && !readings.stopped();
         from += kTspSetupReadingWork) {
        const int64_t to = std::min(count, from + kTspSetupReadingWork);
        std::fill(array + from, array + to, T{});
        readings.due(static_cast<uint64_t>(to - from));
    }
    return array;
}

// The largest weight's tolerance of Tsp_NoteWeightScale, with the set-up's
// stop readings (a stop leaves the tolerance as it was).
void noteWeightScale(TspProblem *problem, SetupReadings &readings) {
    const Graph *g = problem->graph;
    // largest starts at 0, so a graph without links gets gainTol 0. With largest 0.01 the first
    // term is 1e-8, and from 1 upward it stays at 1e-6 while the second term grows with the
    // largest weight.
    double largest = 0.0;
    GraphLinkIter it;
    for (bool more = GraphLinkIter_First(g, &it); more; more = GraphLinkIter_Next(g, &it)) {
        if (readings.due()) return;
        const GraphLink *link = GraphLinkIter_Link(&it);
        // Null links are skipped. The absolute weight is taken, so a large negative weight sets
        // the scale just as a positive one does.
        if (link != nullptr) largest = std::max(largest, std::fabs(Tsp_LinkWeight(link, g)));
    }
    // An absolute least gain meets weights of every scale: below 1 it
    // swallows real gains, and past some 1e8 the rounding of a gain summed
    // from four weights (twice over along a chain of two flips) exceeds it:
    // four roundings a flip, of values within twice the largest weight.
    problem->gainTol =
        std::max(1e-6 * std::min(1.0, largest), Rounding_Gamma(8.0) * (2.0 * largest));
}

// The distance table of Tsp_BuildDenseDistances, with the set-up's stop
// readings.
uint32_t buildDenseDistances(TspProblem *p, SetupReadings &readings) {
    if (p == nullptr || p->graph == nullptr) return ZT_E_INVALID;
    const Graph *g = p->graph;
    const int64_t n = Graph_NodeCount(g);
    const int64_t m = Graph_LinkCount(g);
    const int64_t pairs = n * (n - 1) / 2;
    const double density = pairs == 0 ? 1.0 : static_cast<double>(m) / static_cast<double>(pairs);
    // A table is made only when more than 5% of node pairs have a link. For n = 100 there are 4950
    // pairs, so at least 248 links are needed. With n of 0 or 1 there are no pairs and no table.
    if (!(density > 0.05) || pairs <= 0) return ZT_OK;
    // The array is allocated unfilled and then filled with kTspNoLink, so a pair that no link
    // joins reads as no link.
    double *dist = makeArray<double>(p, pairs, false);
    if (dist == nullptr) return ZT_E_NOMEM;
    bool stop = false;
    for (int64_t from = 0; from < pairs && !stop; from += kTspSetupReadingWork) {
        const int64_t to = std::min(pairs, from + kTspSetupReadingWork);
        std::fill(dist + from, dist + to, kTspNoLink);
        stop = readings.due(static_cast<uint64_t>(to - from));
    }
    GraphLinkIter it;
    for (bool more = !stop && GraphLinkIter_First(g, &it); more && !stop;
         more = GraphLinkIter_Next(g, &it)) {
        stop = readings.due();
        const GraphLink *link = GraphLinkIter_Link(&it);
        if (link == nullptr || link->tail == nullptr || link->head == nullptr) continue;
        const int64_t u = link->tail->index, v = link->head->index;
        // An end outside the graph has no place in the table; the solve
        // refuses such a store before it reads the table.
        if (u == v || u < 0 || v < 0 || u >= n || v >= n) continue;
        // Pair (a, b) with a < b sits at b(b-1)/2 + a: (0,1) at 0, (0,2) at 1, (1,2) at 2 and
        // (0,3) at 3. The last pair, (n-2, n-1), lands at pairs - 1. Self-links were skipped above
        // because the diagonal has no slot.
        const int64_t a = std::min(u, v), b = std::max(u, v);
        // Of parallel links the lightest counts: a tour takes the cheapest.
        double &slot = dist[b * (b - 1) / 2 + a];
        slot = std::min(slot, Tsp_LinkWeight(link, g));
    }
    // A stop leaves no table: a part-filled one would answer wrong distances.
    if (stop) {
        freeArray(p, dist);
        return ZT_OK;
    }
    p->dist = dist;
    return ZT_OK;
}

}  // namespace

namespace tsp {

// Each part is made only while its pointer is null, so a second call reuses what exists. The cut
// limit and threshold are pushed on every call, so a changed maxCuts takes effect. The function
// reads p->graph, p->env, p->options and p->nodeCapacity, which must already be set.
uint32_t Tsp_AttachSolver(TspProblem *p) noexcept {
    const int32_t n = Graph_NodeCount(p->graph);
    ZtToolkit *toolkit = storedToolkit();
    if (toolkit == nullptr || toolkit->LoadModule == nullptr) return ZT_E_INVALID;
    if (p->milpModule == nullptr) {
        p->milpModule =
            static_cast<ZtModule *>(toolkit->LoadModule(toolkit, u"ztmipsv", 7, nullptr));
        if (p->milpModule == nullptr) return ZT_E_INVALID;
    }
    if (p->milp == nullptr) {
        int32_t status = 0;
        void *instance =
            p->milpModule->CreateInstance(p->milpModule, &status, "TSPMilpInst", 1, 3, 0, 0);
        // An instance that comes with a failing status is destroyed at once. Only an instance made
        // cleanly is kept on p.
        if (instance == nullptr || static_cast<uint32_t>(status) != ZT_MILP_OK) {
            if (instance != nullptr) TspMilp_Destroy(instance);
            return ZT_E_INVALID;
        }
        p->milp = instance;
        // If the journal can't be set, the instance stays on p and is freed with the problem.
        if (TspMilp_SetJournal(p->milp, p->env->journal) != ZT_MILP_OK) return ZT_E_INVALID;
    }
    uint32_t status = ZT_OK;
    if (p->fracSpec == nullptr) {
        p->fracSpec = GraphSpec_Create(p->env, &status);
        if (p->fracSpec == nullptr) return status != ZT_OK ? status : ZT_E_NOMEM;
        p->fracSpec->reqComponents = 1;
        p->fracSpec->reqLinkIndex = 1;
        p->fracSpec->linkWeight = 1;
        p->fracSpec->linkWeight2 = 1;
        // Parallel links of the caller's graph are separate columns: each
        // gets its own support link, so cut weights add up.
        p->fracSpec->allowParallel = 1;
        p->fracSpec->nodeHint = n;
    }
    if (p->minCutOptions == nullptr) {
        p->minCutOptions = MinCutOptions_Create(p->env, &status);
        if (p->minCutOptions == nullptr) return status != ZT_OK ? status : ZT_E_NOMEM;
        // The travelling salesman's rule for the interrupt check holds inside.
        MinCutOptions_SetInterruptRule(p->minCutOptions, interruptRuleOf(ZT_KIND_TSP));
    }
    MinCutOptions_SetInt(p->minCutOptions, ZT_OPT_COUNT_LIMIT, p->options->maxCuts);
    MinCutOptions_SetDouble(p->minCutOptions, ZT_MINCUT_OPT_THRESHOLD, kMinCutBelowTwo);
    if (p->conCompOptions == nullptr) {
        p->conCompOptions = ConCompOptions_Create(p->env, &status);
        if (p->conCompOptions == nullptr) return status != ZT_OK ? status : ZT_E_NOMEM;
        ConCompOptions_SetInt(p->conCompOptions, ZT_OPT_LOG_LEVEL, 0);
    }
    // The support graph is rebuilt whenever its node count differs from the graph's. Its
    // components objects are made against it, so all three are dropped and made together.
    if (p->fracGraph == nullptr || p->conCompWork == nullptr || p->conCompResult == nullptr ||
        Graph_NodeCount(p->fracGraph) != n) {
        dropFracGraph(p);
        const uint32_t made = makeFracGraph(p, n);
        if (made != ZT_OK) return made;
    }
    // The arrays are sized to the larger of nodeCapacity and n. They are made once here, and
    // Tsp_ResizeProblem grows them later.
    const int32_t cap = std::max(p->nodeCapacity, n);
    if (p->cutNodes == nullptr) {
        p->cutNodes = makeArray<int32_t>(p, cap);
        if (p->cutNodes == nullptr) return ZT_E_NOMEM;
    }
    if (p->inCut == nullptr) {
        p->inCut = makeArray<int32_t>(p, cap);
        if (p->inCut == nullptr) return ZT_E_NOMEM;
    }
    return ZT_OK;
}

uint32_t Tsp_InitProblem(TspProblem *p, Graph *graph, TspOptions *options,
                         SetupReadings *readings) noexcept {
    // Without caller readings, a local one built from nullptr is used, so the steps below read one
    // reference either way.
    SetupReadings idle(nullptr);
    SetupReadings &r = readings != nullptr ? *readings : idle;
    const int32_t n = Graph_NodeCount(graph);
    const int64_t m = Graph_LinkCount(graph);
    p->env = options->env;
    p->graph = graph;
    p->graphNodes = n;
    p->graphLinks = m;
    p->options = options;
    copyOptions(p, options);
    p->nodeCapacity = n;
    p->linkCapacity = m;
    uint32_t status = ZT_OK;
    if (p->cbTimer == nullptr) {
        p->cbTimer = RunTimer_Create(p->env, &status);
        if (p->cbTimer == nullptr) return status != ZT_OK ? status : ZT_E_NOMEM;
    }
    reportCounts(p, graph);
    // This runs only after the fields above are set, because Tsp_AttachSolver reads them. With
    // useMilp zero, no solver parts, cutNodes or inCut are made.
    if (options->useMilp != 0) {
        const uint32_t attached = Tsp_AttachSolver(p);
        if (attached != ZT_OK) return attached;
    }
    // The per-link arrays are cleared in steps that read the stop (a stop
    // leaves the problem part made, for the caller to drop).
    if ((p->cutIndex = clearedArray<int32_t>(p, m, r)) == nullptr) return ZT_E_NOMEM;
    if ((p->cutValue = clearedArray<double>(p, m, r)) == nullptr) return ZT_E_NOMEM;
    p->heurBestSol = DBL_MAX;
    p->heurCbLastIncumbent = DBL_MAX;
    p->objectiveMap.lengthShift = 0.0;
    if ((p->bestTourX = clearedArray<double>(p, m, r)) == nullptr) return ZT_E_NOMEM;
    if ((p->workX = clearedArray<double>(p, m, r)) == nullptr) return ZT_E_NOMEM;
    if (r.stopped()) return ZT_OK;
    for (int32_t i = 0; i < kTourPoolSize; ++i) {
        // DBL_MAX marks an empty slot. TourPool_Insert replaces the longest slot, so empty slots
        // fill before any kept tour is pushed out.
        p->tourPool.lengths[i] = DBL_MAX;
        if ((p->tourPool.tours[i] = makeArray<GraphLink *>(p, n)) == nullptr) return ZT_E_NOMEM;
    }
    p->solutionStatus = ZT_TSP_STATUS_SOLVING;
    p->numSolutions = 0;
    p->objValue = DBL_MAX;
    p->lowerBound = -DBL_MAX;
    p->absGap = DBL_MAX;
    p->relGap = DBL_MAX;
    if ((p->solX = clearedArray<double>(p, m, r)) == nullptr) return ZT_E_NOMEM;
    if (r.stopped()) return ZT_OK;
    if ((p->solNodeSeq = makeArray<int32_t>(p, n)) == nullptr) return ZT_E_NOMEM;
    if ((p->solNodePos = makeArray<int32_t>(p, n)) == nullptr) return ZT_E_NOMEM;
    if ((p->solStepFrom = makeArray<int32_t>(p, n)) == nullptr) return ZT_E_NOMEM;
    if ((p->solStepTo = makeArray<int32_t>(p, n)) == nullptr) return ZT_E_NOMEM;
    if ((p->solStepWeight = makeArray<double>(p, n)) == nullptr) return ZT_E_NOMEM;
    // Shift 0 and scale 1 make Tsp_ToSolver and Tsp_FromSolver return costs unchanged until the
    // map is set otherwise.
    p->objectiveMap.shift = 0.0;
    p->objectiveMap.scale = 1.0;
    return Tsp_MeasureGraph(p, &r);
}

uint32_t Tsp_MeasureGraph(TspProblem *p, SetupReadings *readings) noexcept {
    SetupReadings idle(nullptr);
    SetupReadings &r = readings != nullptr ? *readings : idle;
    // Any earlier table is released before measuring, so the previous graph's distances are never
    // answered for this one.
    freeArray(p, p->dist);
    noteWeightScale(p, r);
    if (r.stopped()) return ZT_OK;
    return buildDenseDistances(p, r);
}

uint32_t Tsp_GrowBoundArrays(TspProblem *p, int64_t m) noexcept {
    // Capacity only grows; a request at or below it does nothing.
    if (m <= p->boundCapacity) return ZT_OK;
    double *TspProblem::*fields[] = {&TspProblem::colLB, &TspProblem::colUB, &TspProblem::origColLB,
                                     &TspProblem::origColUB};
    const double fills[] = {0.0, 1.0, 0.0, 1.0};
    // Only bound arrays already made are grown, each keeping its old entries. With capacity 10 and
    // m 15, entries 10 to 14 become 1 in colUB and origColUB and 0 in the two lower-bound arrays.
    for (int k = 0; k < 4; ++k) {
        double *&array = p->*fields[k];
        if (array == nullptr) continue;
        double *grown = reallocArray<double>(p->env, array, static_cast<uint64_t>(p->boundCapacity),
                                             static_cast<uint64_t>(m), false);
        if (grown == nullptr) return ZT_E_NOMEM;
        std::fill(grown + p->boundCapacity, grown + m, fills[k]);
        array = grown;
    }
    p->boundCapacity = m;
    return ZT_OK;
}

double *Tsp_MakeBoundArray(TspProblem *p, double *TspProblem::*field, double fill) noexcept {
    double *&array = p->*field;
    // An existing array is returned as it is, whatever fill is asked for.
    if (array != nullptr) return array;
    // The other bound arrays are grown to m first, so all four share boundCapacity.
    const int64_t m = std::max<int64_t>(p->boundCapacity, p->graphLinks);
    if (Tsp_GrowBoundArrays(p, m) != ZT_OK) return nullptr;
    array = makeArray<double>(p, m, false);
    if (array == nullptr) return nullptr;
    std::fill(array, array + m, fill);
    p->boundCapacity = m;
    return array;
}

GraphLink *Tsp_FindArc(const Graph *graph, int32_t tail, int32_t head, uint32_t *status) noexcept {
    GraphLink *link = Graph_FindLink(graph, tail, head, status);
    // For other directions, and when the lookup fails, Graph_FindLink's answer is returned as it
    // is.
    if (link == nullptr || Graph_Direction(graph) != ZT_DIRECTED_AT_BOTH) return link;
    // Links are listed at both ends: the first entry towards head may be
    // the arc head -> tail; look among the entries towards head for one
    // that leaves tail.
    const GraphNode *node = graph->nodes[tail];
    for (int32_t k = 0; k < node->degree; ++k) {
        GraphLink *candidate = node->adjacency[k];
        if (candidate->tail == node && candidate->head->index == head) return candidate;
    }
    return nullptr;
}

}  // namespace tsp

double Tsp_LinkWeight(const GraphLink *link, const Graph *graph) noexcept {
    // A null link weighs kTspNoLink, the value used throughout for "no link".
    return link != nullptr ? ztg::weightOrOne(GraphLink_Weight(link, graph)) : kTspNoLink;
}

double Tsp_LinkCost(const TspProblem *problem, const GraphLink *link) noexcept {
    // When a tourCost array is present, it replaces the graph weights, indexed by the link's
    // column.
    if (problem->tourCost != nullptr && link != nullptr)
        return problem->tourCost[linkColumn(link, problem->graph)];
    return Tsp_LinkWeight(link, problem->graph);
}

double Tsp_CostOffset(const TspProblem *problem) noexcept {
    // The constant follows the same choice as Tsp_LinkCost: with tourCost, the map's costConstant;
    // without it, the caller's objOffset.
    return problem->tourCost != nullptr ? problem->objectiveMap.costConstant
                                        : problem->options->objOffset;
}

namespace {

// This is false for ±DBL_MAX, infinities and NaN, so these pass through the maps below unchanged.
bool isValue(double v) { return std::fabs(v) < DBL_MAX; }

}  // namespace

double Tsp_WithConstant(const TspProblem *problem, double cost) noexcept {
    return isValue(cost) ? cost + Tsp_CostOffset(problem) : cost;
}

double Tsp_ToSolver(const TspProblem *problem, double cost) noexcept {
    const TspObjectiveMap &map = problem->objectiveMap;
    // With shift 100 and scale 0.5, a cost of 300 becomes 100 for the solver, and Tsp_FromSolver
    // turns 100 back into 300.
    return isValue(cost) ? (cost - map.shift) * map.scale : cost;
}

double Tsp_FromSolver(const TspProblem *problem, double value) noexcept {
    const TspObjectiveMap &map = problem->objectiveMap;
    return isValue(value) ? value / map.scale + map.shift : value;
}

double Tsp_ToSolverDifference(const TspProblem *problem, double difference) noexcept {
    // The shift cancels in a difference of two costs, so only the scale applies.
    return isValue(difference) ? difference * problem->objectiveMap.scale : difference;
}

void Tsp_AnswerGaps(TspProblem *problem, double upper, double lower) noexcept {
    // If either bound lies at or past kTspNoLink, both gaps stay at DBL_MAX.
    if (upper < kTspNoLink && lower > -kTspNoLink) {
        const double gap = upper - lower;
        const double bound = std::fabs(Tsp_WithConstant(problem, lower));
        problem->absGap = gap;
        // The relative gap is taken against the lower bound with the constant added: upper 105 and
        // lower 100, with no constant, give 5 and 0.05. When that bound is 1e-6 or less, the
        // absolute gap is used instead.
        problem->relGap = bound > 1e-6 ? std::fabs(gap) / bound : std::fabs(gap);
    } else {
        problem->absGap = DBL_MAX;
        problem->relGap = DBL_MAX;
    }
}

ExactSum Tsp_TourCost(const TspProblem *problem, const double *x) noexcept {
    const Graph *g = problem->graph;
    ExactSum sum;
    Graph_ForEachLink(g, [&](const GraphLink *link) {
        // A link counts as part of the tour when its x reaches kTspFinalLinkIn; the costs of such
        // links are gathered in an ExactSum.
        if (x[linkColumn(link, g)] >= kTspFinalLinkIn) sum.add(Tsp_LinkCost(problem, link));
    });
    return sum;
}

void Tsp_NoteWeightScale(TspProblem *problem) noexcept {
    SetupReadings idle(nullptr);
    noteWeightScale(problem, idle);
}

double Tsp_Distance(const TspProblem *problem, int32_t u, int32_t v) noexcept {
    if (problem == nullptr || u == v) return kTspNoLink;
    // With a table, the lookup uses the same triangular index as buildDenseDistances. Without one,
    // u's adjacency is scanned and the lightest link to v wins, just as in the table.
    if (problem->dist != nullptr) {
        const int64_t a = std::min(u, v), b = std::max(u, v);
        return problem->dist[b * (b - 1) / 2 + a];
    }
    const Graph *g = problem->graph;
    const GraphNode *node = Graph_GetNode(g, u);
    // If either end is missing from the graph, the pair reads as no link.
    if (node == nullptr || Graph_GetNode(g, v) == nullptr) return kTspNoLink;
    double best = kTspNoLink;
    for (int32_t k = 0; k < node->degree; ++k)
        if (GraphLink_OtherEnd(node->adjacency[k], node)->index == v)
            best = std::min(best, Tsp_LinkWeight(node->adjacency[k], g));
    return best;
}

TspProblem *Tsp_CreateProblem(Graph *graph, TspOptions *options, uint32_t *status) noexcept {
    setStatus(status, ZT_OK);
    if (graph == nullptr || options == nullptr) return nullptr;
    // The allocation is zero-filled, so every part pointer starts null. Tsp_InitProblem creates
    // the timer and solver parts only where a pointer is null.
    auto *p = allocArray<TspProblem>(options->env, 1, true);
    if (p == nullptr) {
        setStatus(status, ZT_E_NOMEM);
        return nullptr;
    }
    p->env = options->env;
    const uint32_t made = Tsp_InitProblem(p, graph, options);
    if (made != ZT_OK) {
        // A part-made problem is freed along the same path as a finished one.
        TspResult_Destroy(p);
        setStatus(status, made);
        return nullptr;
    }
    return p;
}

namespace {

// Frees what a problem holds, not the problem itself.
void releaseParts(TspProblem *p) {
    // Parts are freed but their pointers are not cleared. Both callers either zero the record or
    // free it right after.
    RunTimer_Destroy(p->cbTimer);
    if (p->minCutOptions != nullptr) Options_FreeChecked(p->minCutOptions);
    if (p->fracSpec != nullptr) GraphSpec_Free(p->fracSpec);
    if (p->fracGraph != nullptr) Graph_Destroy(p->fracGraph);
    if (p->conCompOptions != nullptr) Options_Free(p->conCompOptions);
    if (p->conCompWork != nullptr) ConCompWork_Destroy(p->conCompWork);
    if (p->conCompResult != nullptr) ConCompResult_Destroy(p->conCompResult);
    freeArray(p, p->cutNodes);
    freeArray(p, p->inCut);
    freeArray(p, p->cutIndex);
    freeArray(p, p->cutValue);
    freeArray(p, p->colLB);
    freeArray(p, p->colUB);
    freeArray(p, p->origColLB);
    freeArray(p, p->origColUB);
    freeArray(p, p->bestTourX);
    freeArray(p, p->workX);
    for (int32_t i = 0; i < kTourPoolSize; ++i) freeArray(p, p->tourPool.tours[i]);
    freeArray(p, p->dist);
    if (p->nbhNodes != nullptr) {
        // Each of the first nbhCount rows is freed before the row table itself.
        for (int32_t i = 0; i < p->nbhCount; ++i) freeArray(p, p->nbhNodes[i]);
        freeArray(p, p->nbhNodes);
    }
    if (p->nbhDist != nullptr) {
        for (int32_t i = 0; i < p->nbhCount; ++i) freeArray(p, p->nbhDist[i]);
        freeArray(p, p->nbhDist);
    }
    freeArray(p, p->solX);
    freeArray(p, p->solNodeSeq);
    freeArray(p, p->solNodePos);
    freeArray(p, p->solStepFrom);
    freeArray(p, p->solStepTo);
    freeArray(p, p->solStepWeight);
    freeArray(p, p->solStepLinks);
    freeArray(p, p->tourCost);
    RunTimer_Destroy(p->solveTimer);
    if (p->milp != nullptr) TspMilp_Destroy(p->milp);
    if (p->milpModule != nullptr) p->milpModule->Release(p->milpModule);
}

}  // namespace

namespace tsp {

void Tsp_ResetToShell(TspProblem *p, int32_t statusWord) noexcept {
    Environment *env = p->env;
    releaseParts(p);
    // Everything but env and the status word is zeroed. graph and options therefore become null,
    // and Tsp_ResizeProblem treats the record as a shell.
    std::memset(static_cast<void *>(p), 0, sizeof *p);
    p->env = env;
    p->solutionStatus = statusWord;
}

}  // namespace tsp

uint32_t TspResult_Destroy(TspProblem *p) noexcept {
    if (p == nullptr) return ZT_OK;
    // Without env the pool can't be reached, so nothing is freed.
    if (p->env == nullptr) return ZT_E_INVALID;
    releaseParts(p);
    // env is held apart so the pool is still reachable for freeing p itself.
    Environment *env = p->env;
    poolFree(env, p);
    return ZT_OK;
}

uint32_t Tsp_ResizeProblem(Graph *graph, TspProblem *p) noexcept {
    if (graph == nullptr || p == nullptr || p->env == nullptr) return ZT_E_INVALID;
    // The shell of a refused first solve holds nothing to resize: the
    // solve makes it whole (see the kept-result solve).
    if (p->graph == nullptr || p->options == nullptr) return ZT_OK;
    const int32_t n2 = Graph_NodeCount(graph);
    const int64_t m2 = Graph_LinkCount(graph);
    // The options snapshot is refreshed from the caller's record before anything is resized.
    copyOptions(p, p->options);
    reportCounts(p, graph);
    uint32_t st = ZT_OK;
    if (p->options->useMilp != 0 && p->fracGraph != nullptr &&
        Graph_NodeCount(p->fracGraph) != n2) {
        dropFracGraph(p);
        if ((st = makeFracGraph(p, n2)) != ZT_OK) return st;
    }
    // Capacities only grow. With nodeCapacity 50, a 40-node graph keeps the 50-entry arrays and
    // capacity stays at 50, while a 60-node graph grows each node array from 50 to 60.
    const bool moreNodes = n2 > p->nodeCapacity;
    const bool moreLinks = m2 > p->linkCapacity;
    const int32_t n = p->nodeCapacity;
    const int64_t m = p->linkCapacity;
    if (moreNodes) {
        // cutNodes and inCut exist only when the solver was attached, so they are grown only if
        // present. The per-link arrays below are made by grow if they are missing.
        if (p->cutNodes != nullptr && (st = grow(p, p->cutNodes, n, n2)) != ZT_OK) return st;
        if (p->inCut != nullptr && (st = grow(p, p->inCut, n, n2)) != ZT_OK) return st;
    }
    if (moreLinks) {
        if ((st = grow(p, p->cutIndex, m, m2)) != ZT_OK) return st;
        if ((st = grow(p, p->cutValue, m, m2)) != ZT_OK) return st;
        if ((st = grow(p, p->bestTourX, m, m2)) != ZT_OK) return st;
        if ((st = grow(p, p->workX, m, m2)) != ZT_OK) return st;
    }
    if (moreNodes)
        for (int32_t i = 0; i < kTourPoolSize; ++i)
            if ((st = grow(p, p->tourPool.tours[i], n, n2)) != ZT_OK) return st;
    // Every result field is reset whatever the sizes. The kept tours are marked empty even where
    // their arrays stay.
    for (int32_t i = 0; i < kTourPoolSize; ++i) p->tourPool.lengths[i] = DBL_MAX;
    p->solutionStatus = ZT_TSP_STATUS_SOLVING;
    p->numSolutions = 0;
    p->objValue = DBL_MAX;
    p->heurBestSol = DBL_MAX;
    p->heurCbLastIncumbent = DBL_MAX;
    p->lowerBound = -DBL_MAX;
    p->absGap = DBL_MAX;
    p->relGap = DBL_MAX;
    if (moreLinks) {
        if ((st = grow(p, p->solX, m, m2)) != ZT_OK) return st;
        // linkCapacity moves only after solX, the last per-link array, has grown.
        p->linkCapacity = m2;
    }
    // New links get the default bounds (0, 1), never a zero upper bound.
    if ((st = Tsp_GrowBoundArrays(p, m2)) != ZT_OK) return st;
    if (moreNodes) {
        if ((st = grow(p, p->solNodeSeq, n, n2)) != ZT_OK) return st;
        if ((st = grow(p, p->solNodePos, n, n2)) != ZT_OK) return st;
        if ((st = grow(p, p->solStepFrom, n, n2)) != ZT_OK) return st;
        if ((st = grow(p, p->solStepTo, n, n2)) != ZT_OK) return st;
        if ((st = grow(p, p->solStepWeight, n, n2)) != ZT_OK) return st;
        if (p->solStepLinks != nullptr && (st = grow(p, p->solStepLinks, n, n2)) != ZT_OK)
            return st;
        p->nodeCapacity = n2;
    }
    // The new graph is set only once every array has grown, so an earlier failure leaves p on the
    // old graph.
    p->graph = graph;
    p->graphNodes = n2;
    p->graphLinks = m2;
    // The weight scale and the distance table are the new graph's: the
    // solve that follows measures them, where it reads its stop.
    freeArray(p, p->dist);
    return ZT_OK;
}

uint32_t Tsp_BuildDenseDistances(TspProblem *p) noexcept {
    SetupReadings idle(nullptr);
    return buildDenseDistances(p, idle);
}

void TourPool_Insert(TspProblem *p, const double *x, double length) noexcept {
    if (p == nullptr || x == nullptr) return;
    // The slot with the greatest length is replaced, the first such slot on ties. Empty slots hold
    // DBL_MAX, so slot 0 fills first, then slot 1, and so on.
    int32_t slot = 0;
    for (int32_t i = 1; i < kTourPoolSize; ++i)
        if (p->tourPool.lengths[i] > p->tourPool.lengths[slot]) slot = i;
    // Only a strictly shorter tour enters. A NaN length, or one equal to the worst kept, is turned
    // away.
    if (!(length < p->tourPool.lengths[slot])) return;
    GraphLink **tour = p->tourPool.tours[slot];
    // A slot that was never made keeps nothing.
    if (tour == nullptr) return;
    const Graph *g = p->graph;
    const int32_t n = Graph_NodeCount(g);
    int32_t k = 0;
    Graph_ForEachLink(g, [&](const GraphLink *link) {
        // At most n links are taken, in the graph's link order: those whose x is at least
        // kTspHeurLinkIn. Unused places are then set to nullptr.
        if (link == nullptr || k >= n) return;
        if (x[linkColumn(link, g)] >= kTspHeurLinkIn) tour[k++] = const_cast<GraphLink *>(link);
    });
    for (; k < n; ++k) tour[k] = nullptr;
    p->tourPool.lengths[slot] = length;
}

}  // namespace zt
