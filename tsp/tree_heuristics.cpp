// Spanning-tree heuristics: a minimum spanning tree walked depth-first from
// several start nodes (each node kept at its first visit), and the greedy
// degree-limited spanning path closed by the link between its two ends.
// Every candidate that is a tour of the graph and keeps the link bounds is
// offered as the best heuristic tour and then improved by Lin-Kernighan.
#include "algorithms/mst.h"
#include "algorithms/traversal.h"
#include "frame/kind_table.h"
#include "tsp/heur_common.h"
#include "tsp/tsp_heuristics.h"

namespace zt {

namespace {

// The spanning-tree solver's options and result of one heuristic call.
struct TreeSolve {
    MstOptions *options = nullptr;
    MstResult *result = nullptr;
    ~TreeSolve() {
        if (result != nullptr) MstResult_Destroy(result);
        if (options != nullptr) Options_FreeChecked(options);
    }
};

// The number of links in the tree of a solve.
int32_t treeCount(const TreeSolve &tree) {
    uint32_t st = ZT_OK;
    return static_cast<int32_t>(MstResult_GetCount(tree.result, ZT_MST_RES_TAILS, &st));
}

uint32_t solveTree(TspProblem *tsp, TreeSolve *tree, bool degreeLimit) {
    uint32_t st = ZT_OK;
    tree->options = MstOptions_Create(tsp->env, &st);
    if (tree->options == nullptr) return st != ZT_OK ? st : ZT_E_NOMEM;
    if (degreeLimit) MstOptions_SetDegree2Limit(tree->options, 1);
    // The travelling salesman's rule for the interrupt check holds inside.
    MstOptions_SetInterruptRule(tree->options, interruptRuleOf(ZT_KIND_TSP));
    st = MstOptions_SetInt(tree->options, ZT_OPT_LOG_LEVEL, tsp->options->traceLevel);
    if (st != ZT_OK) return st;
    tree->result = GraphMst_Solve(tsp->graph, nullptr, tree->options, &st);
    if (st != ZT_OK) return st;
    return tree->result != nullptr ? ZT_OK : ZT_E_INVALID;
}

// Lin-Kernighan on the sequence of a candidate of length tourLength, and the
// acceptance of the improved tour.  notBetter: the line of an improvement
// that does not beat heurBestSol (empty: none); s < 0 writes no start node.
uint32_t improve(TspProblem *tsp, int32_t *stop, int32_t *seq, double tourLength, int32_t s,
                 std::u16string_view accepted, std::u16string_view notBetter) {
    int32_t improved = 0;
    uint32_t st = Heur_LkRun(tsp, seq, &tourLength, stop, &improved);
    if (st != ZT_OK) return st;
    if (improved == 0) return ZT_OK;
    const double v = tourLength + heur::objOffset(tsp);
    if (!(v < tsp->heurBestSol)) {
        if (!notBetter.empty()) heur::trace(tsp, kTraceDetail, notBetter, s, heur::printed(tsp, v));
        return ZT_OK;
    }
    double vectorLength = 0.0;
    int32_t valid = 1;
    st = heur::sequenceToVector(tsp, seq, tsp->workX, &vectorLength, &valid);
    if (st != ZT_OK) return st;
    if (valid == 0) return ZT_OK;
    if (!heur::withinBounds(tsp, tsp->workX)) {
        heur::trace(tsp, kTraceSummary, u"Some col bound violated");
        return ZT_OK;
    }
    // The kept length is the one of the links kept.
    if (!(vectorLength + heur::objOffset(tsp) < tsp->heurBestSol)) return ZT_OK;
    heur::acceptWorkX(tsp, vectorLength + heur::objOffset(tsp));
    const double best = heur::printed(tsp, tsp->heurBestSol);
    if (s >= 0) heur::trace(tsp, kTraceSummary, accepted, s, best);
    else heur::trace(tsp, kTraceSummary, accepted, best);
    return ZT_OK;
}

bool usable(const TspProblem *tsp, const int32_t *stop) {
    return tsp != nullptr && tsp->graph != nullptr && tsp->options != nullptr && stop != nullptr &&
           tsp->workX != nullptr && tsp->bestTourX != nullptr;
}

}  // namespace

int32_t Tsp_AppendVisitedNode(Graph *graph, GraphNode *node, void *visitList) noexcept {
    (void)graph;
    auto *list = static_cast<TspVisitList *>(visitList);
    list->nodes[list->count++] = node->index;
    return kVisitContinue;
}

uint32_t HeurMinSpanT(TspProblem *tsp, int32_t *stop, int32_t nStarts) noexcept {
    if (!usable(tsp, stop)) return ZT_E_INVALID;
    const int32_t n = heur::nodeCount(tsp);
    TreeSolve tree;
    uint32_t st = solveTree(tsp, &tree, false);
    if (st != ZT_OK) return st;

    // The tree as a graph of its own, for the undirected depth-first walk.
    GraphSpec *spec = GraphSpec_Create(tsp->env, &st);
    if (spec == nullptr) return st != ZT_OK ? st : ZT_E_NOMEM;
    Graph *treeGraph = nullptr;
    heur::Scratch scratch(tsp);
    auto cleanup = [&](uint32_t status) {
        if (treeGraph != nullptr) Graph_Destroy(treeGraph);
        GraphSpec_Free(spec);
        return status;
    };
    spec->reqDfs = 1;
    spec->nodeHint = n;
    spec->linkHint = n;
    treeGraph = Graph_Create(spec, n, &st);
    if (treeGraph == nullptr) return cleanup(st != ZT_OK ? st : ZT_E_NOMEM);
    for (int32_t i = 0, count = treeCount(tree); i < count; ++i) {
        const MstTreeLink link = MstResult_TreeLink(tree.result, i);
        Graph_AddLink(treeGraph, link.tail, link.head, &st);
        if (st != ZT_OK) return cleanup(st);
    }
    TspVisitList list{scratch.take<int32_t>(static_cast<uint64_t>(n), false), 0};
    if (list.nodes == nullptr) return cleanup(ZT_E_NOMEM);
    DfsVisitor visitor{};
    visitor.DiscoverVertex = Tsp_AppendVisitedNode;

    const double offset = heur::objOffset(tsp);
    for (int32_t s = 0; s < nStarts && s < n; ++s) {
        if (heur::interrupted(tsp)) {
            *stop = 1;
            return cleanup(ZT_OK);
        }
        if (heur::timeUp(tsp)) return cleanup(ZT_OK);
        list.count = 0;
        st = GraphUDFS_TraverseFrom(treeGraph, &visitor, s, &list);
        if (st != ZT_OK) return cleanup(st);
        if (list.count != n) return cleanup(ZT_E_INVALID);  // the walk reaches every node

        double tourLength = 0.0;
        int32_t valid = 1;
        st = heur::sequenceToVector(tsp, list.nodes, tsp->workX, &tourLength, &valid);
        if (st != ZT_OK) return cleanup(st);
        heur::trace(tsp, kTraceSteps, u"MST DFS i:%d isValid:%d tourLen:%g", s, valid, tourLength);
        if (valid == 0) continue;
        if (!heur::withinBounds(tsp, tsp->workX)) {
            heur::trace(tsp, kTraceSummary, u"Some col bound violated");
            continue;
        }
        const double v = tourLength + offset;
        if (v < tsp->heurBestSol) {
            heur::acceptWorkX(tsp, v);
            heur::trace(tsp, kTraceSummary, u"Min spanning tree heuristic(s=%3d) tour*: %10g", s,
                        heur::printed(tsp, tsp->heurBestSol));
        } else {
            heur::trace(tsp, kTraceDetail, u"Min spanning tree heuristic(s=%3d) tour : %10g", s,
                        heur::printed(tsp, v));
        }
        st = improve(tsp, stop, list.nodes, tourLength, s,
                     u"Lin-Kernighan heuristic MST (s=%3d) tour*: %10g",
                     u"Lin-Kernighan heuristic MST (s=%3d) tour : %10g");
        if (st != ZT_OK) return cleanup(st);
        if (*stop != 0) return cleanup(ZT_OK);
    }
    return cleanup(ZT_OK);
}

uint32_t HeurMinSpan2T(TspProblem *tsp, int32_t *stop) noexcept {
    if (!usable(tsp, stop)) return ZT_E_INVALID;
    const Graph *graph = tsp->graph;
    const int32_t n = heur::nodeCount(tsp);
    TreeSolve tree;
    uint32_t st = solveTree(tsp, &tree, true);
    if (st != ZT_OK) return st;
    const int32_t links = treeCount(tree);
    if (n < 2 || links != n - 1) return ZT_OK;

    heur::Scratch scratch(tsp);
    int32_t *count = scratch.take<int32_t>(static_cast<uint64_t>(n), true);
    if (count == nullptr) return ZT_E_NOMEM;
    for (int32_t i = 0; i < links; ++i) {
        const MstTreeLink link = MstResult_TreeLink(tree.result, i);
        ++count[link.tail];
        ++count[link.head];
    }
    int32_t ends[2] = {-1, -1};
    for (int32_t v = 0, found = 0; v < n && found < 2; ++v)
        if (count[v] == 1) ends[found++] = v;
    if (ends[1] < 0) return ZT_OK;

    double *x = tsp->workX;
    std::memset(x, 0, static_cast<size_t>(heur::linkCount(tsp)) * sizeof(double));
    double tourLength = 0.0;
    const GraphLink *link = nullptr;
    for (int32_t i = 0; i < links; ++i) {
        const MstTreeLink accepted = MstResult_TreeLink(tree.result, i);
        link = accepted.handle != nullptr
                   ? accepted.handle
                   : Tsp_TourLink(graph, accepted.tail, accepted.head, nullptr, &st);
        if (st != ZT_OK) return st;
        if (link == nullptr) return ZT_OK;
        x[heur::linkIndex(tsp, link)] = 1.0;
        tourLength += heur::linkWeight(link, graph);
    }
    // On two nodes the path is one link and the tour closes over another.
    const GraphLink *closing = Tsp_TourLink(graph, ends[0], ends[1], n == 2 ? link : nullptr, &st);
    if (st != ZT_OK) return st;
    if (closing == nullptr) return ZT_OK;
    x[heur::linkIndex(tsp, closing)] = 1.0;
    tourLength += heur::linkWeight(closing, graph);

    if (heur::interrupted(tsp)) {
        *stop = 1;
        return ZT_OK;
    }
    if (heur::timeUp(tsp)) return ZT_OK;
    if (!heur::withinBounds(tsp, x)) {
        heur::trace(tsp, kTraceSummary, u"Some col bound violated");
        return ZT_OK;
    }
    const double v = tourLength + heur::objOffset(tsp);
    if (v < tsp->heurBestSol) {
        heur::acceptWorkX(tsp, v);
        heur::trace(tsp, kTraceSummary, u"Min spanning tree heuristic2 tour*: %10g",
                    heur::printed(tsp, tsp->heurBestSol));
    }
    // The path as a node sequence from node 0 (the counts are not needed any more).
    int32_t *seq = count;
    st = Tsp_LinkVectorToTour(tsp, tsp->workX, seq, &tourLength);
    if (st != ZT_OK) return st;
    return improve(tsp, stop, seq, tourLength, -1, u"Lin-Kernighan heuristic MST2 tour*: %10g",
                   u"");
}

}  // namespace zt
