// The k-nearest neighbour lists of the tour heuristics.
//
// Each node's K = nbhSize lightest links are selected without sorting its
// whole adjacency: a buffer of at most 5K candidates is sorted, and the
// remaining links are scanned once, keeping only those no heavier than the
// current K-th candidate and re-sorting whenever the buffer fills.
#include "base/sort.h"
#include "tsp/heur_common.h"
#include "tsp/tsp_heuristics.h"

namespace zt {

namespace {

void releaseRows(TspProblem *tsp) {
    for (int32_t v = 0; v < tsp->nbhCount; ++v) {
        if (tsp->nbhNodes != nullptr) heur::release(tsp, tsp->nbhNodes[v]);
        if (tsp->nbhDist != nullptr) heur::release(tsp, tsp->nbhDist[v]);
    }
    heur::release(tsp, tsp->nbhNodes);
    heur::release(tsp, tsp->nbhDist);
    tsp->nbhNodes = nullptr;
    tsp->nbhDist = nullptr;
    tsp->nbhCount = 0;
}

}  // namespace

uint32_t BuildKNbhList(TspProblem *tsp) noexcept {
    if (tsp == nullptr || tsp->graph == nullptr || tsp->options == nullptr) return ZT_E_INVALID;
    releaseRows(tsp);

    const Graph *graph = tsp->graph;
    const int32_t n = Graph_NodeCount(graph);
    const int32_t nbhSize = tsp->options->nbhSize > 0 ? tsp->options->nbhSize : 0;
    const int64_t bufferSize64 = 5 * static_cast<int64_t>(nbhSize);
    if (bufferSize64 > INT32_MAX) return ZT_E_NOMEM;
    const int32_t bufferSize = static_cast<int32_t>(bufferSize64);

    heur::Scratch scratch(tsp);
    int32_t *cand = scratch.take<int32_t>(static_cast<uint64_t>(bufferSize), false);
    double *keys = scratch.take<double>(static_cast<uint64_t>(bufferSize), false);
    if (cand == nullptr || keys == nullptr) return ZT_E_NOMEM;

    // The row arrays are zero-filled, so a failure part-way leaves null rows
    // that the problem's destruction skips.
    tsp->nbhNodes = heur::alloc<int32_t *>(tsp, static_cast<uint64_t>(n), true);
    tsp->nbhDist = heur::alloc<double *>(tsp, static_cast<uint64_t>(n), true);
    if (tsp->nbhNodes == nullptr || tsp->nbhDist == nullptr) {
        releaseRows(tsp);
        return ZT_E_NOMEM;
    }
    tsp->nbhCount = n;
    for (int32_t v = 0; v < n; ++v) {
        tsp->nbhNodes[v] = heur::alloc<int32_t>(tsp, static_cast<uint64_t>(nbhSize), false);
        tsp->nbhDist[v] = heur::alloc<double>(tsp, static_cast<uint64_t>(nbhSize), true);
        if (tsp->nbhNodes[v] == nullptr || tsp->nbhDist[v] == nullptr) return ZT_E_NOMEM;
        for (int32_t j = 0; j < nbhSize; ++j) tsp->nbhNodes[v][j] = -1;
    }

    const bool trace4 = heur::tracing(tsp, kTraceInner);
    // The stop is read as the adjacency entries add up: on a large graph
    // the lists take a good part of a second.  An entry counts four units
    // of the set-up's work: it reads its link's weight and far end, which
    // miss the caches, and takes its share of the buffer's sorts.
    SetupReadings readings(tsp);
    for (int32_t v = 0; v < n; ++v) {
        const GraphNode *node = Graph_GetNode(graph, v);
        const int32_t d = GraphNode_Degree(node);
        if (readings.due(4 * static_cast<uint64_t>(d))) return ZT_OK;
        if (trace4) {
            heur::trace(tsp, kTraceInner, u"Node i:%d", v);
            for (int32_t k = 0; k < d; ++k) {
                const GraphLink *link = node->adjacency[k];
                heur::trace(tsp, kTraceInner, u" -> j:%d wt:%g",
                            GraphLink_OtherEnd(link, node)->index, heur::linkWeight(link, graph));
            }
        }
        for (int32_t j = 0; j < bufferSize; ++j) cand[j] = -1;
        if (nbhSize > 0) {
            const int32_t c = d < bufferSize ? d : bufferSize;
            for (int32_t k = 0; k < c; ++k) {
                const GraphLink *link = node->adjacency[k];
                cand[k] = GraphLink_OtherEnd(link, node)->index;
                keys[k] = heur::linkWeight(link, graph);
            }
            Sort_KeysWithPayload(keys, cand, c);
            int32_t next = c;  // the next adjacency entry not yet scanned
            while (next < d) {
                const double t = keys[nbhSize - 1];
                int32_t fill = nbhSize;
                for (; next < d && fill < bufferSize; ++next) {
                    const GraphLink *link = node->adjacency[next];
                    const double w = heur::linkWeight(link, graph);
                    if (w <= t) {
                        cand[fill] = GraphLink_OtherEnd(link, node)->index;
                        keys[fill] = w;
                        ++fill;
                    }
                }
                Sort_KeysWithPayload(keys, cand, fill);
            }
            const int32_t kept = c < nbhSize ? c : nbhSize;
            for (int32_t j = 0; j < kept; ++j) {
                tsp->nbhNodes[v][j] = cand[j];
                tsp->nbhDist[v][j] = keys[j];
            }
        }
        if (trace4) {
            heur::trace(tsp, kTraceInner, u"Node i:%d (k-nearest)", v);
            for (int32_t j = 0; j < nbhSize; ++j)
                heur::trace(tsp, kTraceInner, u" -> j:%d wt:%g", tsp->nbhNodes[v][j],
                            tsp->nbhDist[v][j]);
        }
    }
    return ZT_OK;
}

}  // namespace zt
