// Tour merging: the links of the kept tours form a sparse graph on the same
// nodes, solved as a travelling-salesman problem of its own (starting from
// the best kept tour, without merging or restarts again, with the master
// problem only up to 500 nodes); its tour is carried back, accepted when it
// beats heurBestSol and keeps the link bounds, and improved by Lin-Kernighan.
#include "frame/kind_table.h"
#include "tsp/heur_common.h"
#include "tsp/tsp_heuristics.h"

namespace zt {

namespace {

// Everything one merge makes, freed on every exit.
struct Merge {
    TspProblem *tsp;
    GraphSpec *spec = nullptr;
    Graph *graph = nullptr;
    TspOptions *options = nullptr;
    TspProblem *sub = nullptr;
    explicit Merge(TspProblem *t) : tsp(t) {}
    ~Merge() {
        if (sub != nullptr) TspResult_Destroy(sub);
        if (options != nullptr) Options_FreeChecked(options);
        if (graph != nullptr) Graph_Destroy(graph);
        if (spec != nullptr) GraphSpec_Free(spec);
    }
    Merge(const Merge &) = delete;
    Merge &operator=(const Merge &) = delete;
};

// Adds the links of one kept tour; the best tour's links get the link value
// 1.0 (the nested solve's start tour), a pair already present stays as it is.
uint32_t addTour(Merge &merge, GraphLink *const *links, int32_t n, bool best) {
    const Graph *graph = merge.tsp->graph;
    for (int32_t k = 0; k < n; ++k) {
        const GraphLink *link = links[k];
        if (link == nullptr) continue;
        int32_t u = 0, v = 0;
        uint32_t st = GraphLink_EndIds(link, &u, &v);
        if (st != ZT_OK) return st;
        const double w = heur::linkWeight(link, graph);
        heur::trace(merge.tsp, kTraceFiles, u"merge graph u:%d v:%d wt:%g", u, v, w);
        GraphLink *made = Graph_AddLink(merge.graph, u, v, &st);
        if (st == static_cast<uint32_t>(-1)) continue;  // the pair is in the merge graph already
        if (st != ZT_OK) return st;
        st = GraphLink_SetWeight(made, merge.graph, w);
        if (st != ZT_OK) return st;
        if (best) {
            st = GraphLink_SetAttr70(made, merge.graph, 1.0);
            if (st != ZT_OK) return st;
        }
    }
    return ZT_OK;
}

}  // namespace

uint32_t TourMergeT(TspProblem *tsp, int32_t *stop) noexcept {
    if (tsp == nullptr || tsp->graph == nullptr || tsp->options == nullptr || stop == nullptr ||
        tsp->workX == nullptr || tsp->bestTourX == nullptr)
        return ZT_E_INVALID;
    const TspOptions *o = tsp->options;
    const int32_t n = heur::nodeCount(tsp);
    const TourPool &pool = tsp->tourPool;

    int32_t best = 0;
    for (int32_t i = 1; i < kTourPoolSize; ++i) {
        if (!(pool.lengths[i] < DBL_MAX)) continue;
        heur::trace(tsp, kTraceSummary, u"pool sol i:%d obj:%g", i, pool.lengths[i]);
        if (pool.lengths[i] < pool.lengths[best]) best = i;
    }
    if (!(pool.lengths[best] < DBL_MAX)) return ZT_OK;

    Merge merge(tsp);
    uint32_t st = ZT_OK;
    merge.spec = GraphSpec_Create(tsp->env, &st);
    if (merge.spec == nullptr) return st != ZT_OK ? st : ZT_E_NOMEM;
    merge.spec->nodeHint = n;
    merge.spec->linkHint = n <= INT32_MAX / 3 ? 3 * n : INT32_MAX;
    merge.spec->linkWeight = 1;
    merge.spec->linkValue = 1;
    merge.spec->reqComponents = 1;
    merge.spec->reqUndirectedComponents = 1;
    merge.graph = Graph_Create(merge.spec, n, &st);
    if (merge.graph == nullptr) return st != ZT_OK ? st : ZT_E_NOMEM;

    st = addTour(merge, pool.tours[best], n, true);
    if (st != ZT_OK) return st;
    for (int32_t i = 0; i < kTourPoolSize; ++i) {
        if (i == best || !(pool.lengths[i] < DBL_MAX) || pool.tours[i] == nullptr) continue;
        st = addTour(merge, pool.tours[i], n, false);
        if (st != ZT_OK) return st;
    }

    const double remaining = o->maxTime - heur::elapsed(tsp);
    if (remaining <= 0.0) return ZT_OK;

    merge.options = TspOptions_Create(tsp->env, &st);
    if (merge.options == nullptr) return ZT_E_NOMEM;
    TspOptions *so = merge.options;
    so->primalIn = 1;
    so->restartMode = kTspRestartOff;
    so->tourMerge = 0;
    so->maxTime = remaining;
    so->timeMeasure = o->timeMeasure;
    if (n <= 200) {
        so->useMilp = 1;
        so->milp3190 = 100;
    } else if (n <= 500) {
        so->useMilp = 1;
        so->milp3190 = 20;
    } else {
        so->useMilp = 0;
    }
    so->logLevel = o->traceLevel;
    so->traceLevel = o->traceLevel;
    // The merge graph's tours are valued as this solve compares them: by
    // their lengths (and the shift of lifted weights), not the constant.
    so->objOffset = heur::objOffset(tsp);
    heur::trace(tsp, kTraceSummary, u"Start TOUR MERGE heuristic solve with offset=%g",
                o->objOffset + heur::objOffset(tsp));

    merge.sub = Tsp_Solve(merge.graph, so, &st);
    if (merge.sub == nullptr && st == ZT_E_INVALID && so->useMilp != 0) {
        // Without a usable solver module the merge graph is solved by the
        // heuristics alone rather than failing the whole solve.
        so->useMilp = 0;
        so->milp3190 = -1;
        merge.sub = Tsp_Solve(merge.graph, so, &st);
    }
    if (st != ZT_OK) return st;
    if (merge.sub == nullptr) return ZT_E_INVALID;
    heur::trace(tsp, kTraceSummary, u"End TOUR MERGE heuristic solve");
    const TspProblem *sub = merge.sub;
    if (sub->numSolutions == 0 || sub->solStepFrom == nullptr || sub->solStepTo == nullptr)
        return ZT_OK;

    double *x = tsp->workX;
    std::memset(x, 0, static_cast<size_t>(heur::linkCount(tsp)) * sizeof(double));
    for (int32_t i = 0; i < n; ++i) {
        const GraphLink *link =
            Tsp_TourLink(tsp->graph, sub->solStepFrom[i], sub->solStepTo[i], nullptr, &st);
        if (st != ZT_OK) return st;
        if (link == nullptr) return ZT_E_INVALID;  // every merge-graph pair is a link of the graph
        x[heur::linkIndex(tsp, link)] = 1.0;
    }
    if (!heur::withinBounds(tsp, x)) {
        heur::trace(tsp, kTraceSummary, u"Some col bound violated");
        return ZT_OK;
    }
    // The merged tour and the best one are weighed alike, by their costs
    // summed exactly: heurBestSol, the heuristics' running sum, may stand a
    // last place off the best tour's cost, which would let a tour of the
    // same cost pass (and be told) for a shorter one.
    const double merged = Tsp_TourCost(tsp, x).value();
    const double kept =
        tsp->heurBestSol < DBL_MAX ? Tsp_TourCost(tsp, tsp->bestTourX).value() : DBL_MAX;
    if (merged < kept) {
        heur::trace(tsp, kTraceSummary, u"Tour merging tour*: %10g from %10g",
                    heur::printed(tsp, merged), heur::printed(tsp, kept));
        tsp->heurBestSol = merged;
        heur::copyVector(tsp, tsp->bestTourX, x);
        heur::trace(tsp, kTraceSummary, u"Tour merging tour*: %10g",
                    heur::printed(tsp, tsp->heurBestSol));
    }

    heur::Scratch scratch(tsp);
    int32_t *seq = scratch.take<int32_t>(static_cast<uint64_t>(n), false);
    if (seq == nullptr) return ZT_E_NOMEM;
    double tourLength = 0.0;
    st = Tsp_LinkVectorToTour(tsp, x, seq, &tourLength);
    if (st != ZT_OK) return st;
    tourLength = sub->objValue - heur::objOffset(tsp);
    int32_t improved = 0;
    st = Heur_LkRun(tsp, seq, &tourLength, stop, &improved);
    if (st != ZT_OK) return st;
    if (improved != 0 && tourLength + heur::objOffset(tsp) < tsp->heurBestSol) {
        double vectorLength = 0.0;
        int32_t valid = 1;
        st = heur::sequenceToVector(tsp, seq, x, &vectorLength, &valid);
        if (st != ZT_OK) return st;
        if (valid == 0) return ZT_OK;
        if (!heur::withinBounds(tsp, x)) {
            heur::trace(tsp, kTraceSummary, u"Some col bound violated");
            return ZT_OK;
        }
        // The kept length is the one of the links kept.
        if (!(vectorLength + heur::objOffset(tsp) < tsp->heurBestSol)) return ZT_OK;
        tsp->heurBestSol = vectorLength + heur::objOffset(tsp);
        heur::copyVector(tsp, tsp->bestTourX, x);
        heur::trace(tsp, kTraceSummary, u"Lin-Kernighan heuristic (improve tourmerge) tour*: %10g",
                    heur::printed(tsp, tsp->heurBestSol));
    }
    return ZT_OK;
}

}  // namespace zt
