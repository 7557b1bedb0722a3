// Nearest-neighbour and minimum-degree construction, each from one start
// node, followed by 2-opt and Lin-Kernighan improvement.
//
// The nearest-neighbour path takes the first unvisited entry of the last
// node's k-nearest list (the lightest link of its adjacency when the list
// has none) and, at a dead end, takes its last node back and avoids it for
// one selection, up to 10 times a call.  The minimum-degree path goes to
// the unvisited neighbour with the fewest links left to unvisited nodes.
// Every tour, as built and after each improvement, is offered as the new
// best heuristic tour when it beats heurBestSol and keeps the link bounds.
#include "tsp/heur_common.h"
#include "tsp/tsp_heuristics.h"

namespace zt {

namespace {

enum class Phase { NearestNeighbour, MinDegree, TwoOpt, LinKernighan };

std::u16string_view acceptedLine(Phase phase) {
    switch (phase) {
    case Phase::NearestNeighbour: return u"Nearest neighbor heuristic (s=%3d) tour*: %10g";
    case Phase::MinDegree: return u"Minimum Degree heuristic (s=%3d) tour*: %10g";
    case Phase::TwoOpt: return u"Intersecting pair heuristic(s=%3d) tour*: %10g";
    case Phase::LinKernighan: return u"Lin-Kernighan heuristic    (s=%3d) tour*: %10g";
    }
    return u"";
}
std::u16string_view notBetterLine(Phase phase) {
    switch (phase) {
    case Phase::NearestNeighbour: return u"Nearest neighbor heuristic (s=%3d) tour : %10g";
    case Phase::MinDegree: return u"Minimum Degree heuristic (s=%3d) tour : %10g";
    case Phase::TwoOpt: return u"Intersecting pair heuristic(s=%3d) tour : %10g";
    case Phase::LinKernighan: return u"Lin-Kernighan heuristic    (s=%3d) tour : %10g";
    }
    return u"";
}

// Offers the tour of length tourLength (without the objective constant).
uint32_t offer(TspProblem *tsp, const int32_t *tour, double tourLength, int32_t start,
               Phase phase) {
    // The start node's length plus the objective constant is compared with heurBestSol. The
    // negated test also treats a NaN sum as not better.
    const double v = tourLength + heur::objOffset(tsp);
    if (!(v < tsp->heurBestSol)) {
        heur::trace(tsp, kTraceDetail, notBetterLine(phase), start, heur::printed(tsp, v));
        return ZT_OK;
    }
    double vectorLength = 0.0;
    int32_t valid = 1;
    // The node sequence becomes a link vector in workX. valid is cleared when some consecutive
    // pair has no link in the graph, and then nothing is offered.
    const uint32_t st = heur::sequenceToVector(tsp, tour, tsp->workX, &vectorLength, &valid);
    if (st != ZT_OK) return st;
    if (valid == 0) return ZT_OK;  // not a tour of the graph: nothing to offer
    if (!heur::withinBounds(tsp, tsp->workX)) {
        heur::trace(tsp, kTraceSummary, u"Some col bound violated");
        return ZT_OK;
    }
    // The kept length is the one of the links kept (on two nodes the way
    // back takes the other link).
    const double kept = vectorLength + heur::objOffset(tsp);
    // Acceptance is decided again on the length of the links actually written, not on the caller's
    // running sum.
    if (!(kept < tsp->heurBestSol)) {
        heur::trace(tsp, kTraceDetail, notBetterLine(phase), start, heur::printed(tsp, kept));
        return ZT_OK;
    }
    // acceptWorkX receives the checked vector in workX with its recomputed length. Only then is
    // the starred line traced.
    heur::acceptWorkX(tsp, kept);
    heur::trace(tsp, kTraceSummary, acceptedLine(phase), start,
                heur::printed(tsp, tsp->heurBestSol));
    return ZT_OK;
}

// Everything after a constructed path: closing, acceptance, 2-opt and
// Lin-Kernighan with their acceptances.  built is false when the
// construction failed.
uint32_t closeAndImprove(TspProblem *tsp, int32_t *stop, int32_t start, int32_t *tour,
                         double length, bool built, Phase phase) {
    const int32_t n = heur::nodeCount(tsp);
    const std::u16string_view none = phase == Phase::NearestNeighbour
                                         ? u"Nearest neighbor heuristic (s=%3d) tour: NONE"
                                         : u"Minimum Degree heuristic (s=%3d) tour: NONE";
    // A construction that stopped early only traces NONE. No closing, offer or improvement
    // follows.
    if (!built) {
        heur::trace(tsp, kTraceDetail, none, start);
        return ZT_OK;
    }
    uint32_t st = ZT_OK;
    // The closing link runs from the last node back to start. A null result means the path cannot
    // be closed, so there is no tour for this start.
    const GraphLink *closing = Tsp_TourLink(tsp->graph, tour[n - 1], start, nullptr, &st);
    if (st != ZT_OK) return st;
    if (closing == nullptr) {
        heur::trace(tsp, kTraceDetail, none, start);
        return ZT_OK;
    }
    // tourLength excludes the objective constant, and offer adds it back. The improvement runs
    // below update this same value in place.
    double tourLength = length + heur::linkWeight(closing, tsp->graph);
    st = offer(tsp, tour, tourLength, start, phase);
    if (st != ZT_OK) return st;

    heur::trace(tsp, kTraceDetail, u"Start IP %8.3f", heur::solveCpu(tsp));
    int32_t improved = 0;
    // 2-opt rewrites tour and tourLength in place. A non-zero stop ends the call before any offer
    // or Lin-Kernighan.
    st = HeurIntersectingPair(tsp, tour, &tourLength, stop, &improved);
    if (st != ZT_OK) return st;
    if (*stop != 0) return ZT_OK;
    heur::trace(tsp, kTraceDetail, u"Done IP %8.3f", heur::solveCpu(tsp));
    // Only an improved tour is offered again, because the unchanged one was already offered above.
    if (improved != 0) {
        st = offer(tsp, tour, tourLength, start, Phase::TwoOpt);
        if (st != ZT_OK) return st;
    }

    heur::trace(tsp, kTraceDetail, u"Start LK %8.3f", heur::solveCpu(tsp));
    improved = 0;
    // Lin-Kernighan continues from the tour as 2-opt left it, not from the constructed tour.
    st = Heur_LkRun(tsp, tour, &tourLength, stop, &improved);
    if (st != ZT_OK) return st;
    if (*stop != 0) return ZT_OK;
    heur::trace(tsp, kTraceDetail, u"Done LK %8.3f", heur::solveCpu(tsp));
    if (improved != 0) return offer(tsp, tour, tourLength, start, Phase::LinKernighan);
    return ZT_OK;
}

// These are the preconditions for both constructions. Each pointer they dereference must be set,
// and start must lie in [0, n).
bool usable(const TspProblem *tsp, const int32_t *stop, int32_t start) {
    return tsp != nullptr && tsp->graph != nullptr && tsp->options != nullptr && stop != nullptr &&
           tsp->workX != nullptr && tsp->bestTourX != nullptr && start >= 0 &&
           start < heur::nodeCount(tsp);
}

}  // namespace

uint32_t HeurNearestNhb(TspProblem *tsp, int32_t *stop, int32_t start) noexcept {
    if (!usable(tsp, stop, start)) return ZT_E_INVALID;
    const Graph *graph = tsp->graph;
    const int32_t n = heur::nodeCount(tsp);
    heur::Scratch scratch(tsp);
    int32_t *tour = scratch.take<int32_t>(static_cast<uint64_t>(n), false);
    uint8_t *visited = scratch.take<uint8_t>(static_cast<uint64_t>(n), true);
    double *stepDist = scratch.take<double>(static_cast<uint64_t>(n), false);
    if (tour == nullptr || visited == nullptr || stepDist == nullptr) return ZT_E_NOMEM;

    // K is how many entries of a node's k-nearest row are read. Negative entries are skipped, so
    // rows shorter than K can pad with them.
    const int32_t K = tsp->options->nbhSize;
    int32_t size = 1;
    tour[0] = start;
    visited[start] = 1;
    stepDist[0] = 0.0;
    double length = 0.0;
    int32_t backtracks = 0;
    // forbidden holds the node just taken back. It is excluded from the next selection only and
    // cleared after any successful step.
    int32_t forbidden = -1;
    bool built = true;
    heur::trace(tsp, kTraceFiles, u"Tour[%d]: %d", 0, start);
    while (size < n) {
        const int32_t c = tour[size - 1];
        int32_t next = -1;
        double d = 0.0;
        // The k-nearest list is used only when the arrays exist, c is within nbhCount and c has a
        // row. Otherwise selection goes straight to the adjacency scan.
        if (tsp->nbhNodes != nullptr && tsp->nbhDist != nullptr && c < tsp->nbhCount &&
            tsp->nbhNodes[c] != nullptr) {
            const int32_t *row = tsp->nbhNodes[c];
            for (int32_t j = 0; j < K; ++j) {
                const int32_t u = row[j];
                if (u < 0 || visited[u] != 0 || u == forbidden) continue;
                next = u;
                d = tsp->nbhDist[c][j];
                break;
            }
        }
        // The fallback keeps the strictly lightest link to an unvisited, non-forbidden node, so
        // the first of equal weights wins. If none is found, next stays -1 and best stays DBL_MAX.
        if (next < 0) {
            const GraphNode *node = Graph_GetNode(graph, c);
            double best = DBL_MAX;
            for (int32_t k = 0; k < GraphNode_Degree(node); ++k) {
                const GraphLink *link = node->adjacency[k];
                const int32_t u = GraphLink_OtherEnd(link, node)->index;
                if (visited[u] != 0 || u == forbidden) continue;
                const double w = heur::linkWeight(link, graph);
                if (w < best) {
                    best = w;
                    next = u;
                }
            }
            d = best;
        }
        // stepDist keeps each step's weight so a backtrack can subtract exactly what it added.
        if (next >= 0) {
            tour[size] = next;
            stepDist[size] = d;
            visited[next] = 1;
            length += d;
            forbidden = -1;
            heur::trace(tsp, kTraceFiles, u"Tour[%d]: %d", size, next);
            ++size;
            continue;
        }
        // A dead end: the start node cannot be taken back.
        if (backtracks >= 10 || size == 1) {
            built = false;
            break;
        }
        visited[c] = 0;
        length -= stepDist[size - 1];
        --size;
        ++backtracks;
        forbidden = c;
    }
    return closeAndImprove(tsp, stop, start, tour, length, built, Phase::NearestNeighbour);
}

uint32_t HeurMinDegree(TspProblem *tsp, int32_t *stop, int32_t start) noexcept {
    if (!usable(tsp, stop, start)) return ZT_E_INVALID;
    const Graph *graph = tsp->graph;
    const int32_t n = heur::nodeCount(tsp);
    heur::Scratch scratch(tsp);
    int32_t *tour = scratch.take<int32_t>(static_cast<uint64_t>(n), false);
    uint8_t *visited = scratch.take<uint8_t>(static_cast<uint64_t>(n), true);
    int32_t *remaining = scratch.take<int32_t>(static_cast<uint64_t>(n), false);
    if (tour == nullptr || visited == nullptr || remaining == nullptr) return ZT_E_NOMEM;
    // remaining starts at each node's full degree. It is lowered below as nodes join the tour, so
    // it approximates links still open to unvisited nodes.
    for (int32_t v = 0; v < n; ++v) remaining[v] = GraphNode_Degree(Graph_GetNode(graph, v));

    int32_t size = 1;
    tour[0] = start;
    visited[start] = 1;
    double length = 0.0;
    bool built = true;
    heur::trace(tsp, kTraceFiles, u"Tour[%d]: %d", 0, start);
    while (size < n) {
        const int32_t c = tour[size - 1];
        const GraphNode *node = Graph_GetNode(graph, c);
        const int32_t degree = GraphNode_Degree(node);
        // best is -1 until the first unvisited neighbour is found. The first candidate is taken
        // unconditionally through the best < 0 test.
        int32_t best = -1;
        int32_t bestDegree = 0;
        double bestDist = 0.0;
        for (int32_t k = 0; k < degree; ++k) {
            const GraphLink *link = node->adjacency[k];
            const int32_t u = GraphLink_OtherEnd(link, node)->index;
            if (visited[u] != 0) continue;
            const double w = heur::linkWeight(link, graph);
            // Fewer remaining links wins, and ties go to the lighter link. Because the test is <=,
            // a later neighbour of equal degree and equal weight replaces an earlier one. For
            // example, u (2 links, weight 5) followed by v (2 links, weight 5) selects v.
            if (best < 0 || remaining[u] < bestDegree ||
                (remaining[u] == bestDegree && w <= bestDist)) {
                best = u;
                bestDegree = remaining[u];
                bestDist = w;
            }
        }
        // No unvisited neighbour means failure. Unlike the nearest-neighbour path, this one never
        // backtracks.
        if (best < 0) {
            built = false;
            break;
        }
        uint32_t st = ZT_OK;
        // The added weight comes from the link Tsp_TourLink returns for (c, best), not from the
        // adjacency entry scanned above.
        const GraphLink *link = Tsp_TourLink(graph, c, best, nullptr, &st);
        if (st != ZT_OK) return st;
        tour[size] = best;
        visited[best] = 1;
        length += heur::linkWeight(link, graph);
        heur::trace(tsp, kTraceFiles, u"Tour[%d]: %d", size, best);
        ++size;
        // Every neighbour of c is decremented, visited or not. Only unvisited counts are ever
        // compared, so the visited ones are harmless. A neighbour reached through two links loses
        // two.
        for (int32_t k = 0; k < degree; ++k)
            --remaining[GraphLink_OtherEnd(node->adjacency[k], node)->index];
    }
    return closeAndImprove(tsp, stop, start, tour, length, built, Phase::MinDegree);
}

}  // namespace zt
