// Maximal clique enumeration beside igraph's igraph_maximal_cliques.  Each
// benchmark builds the graph once for both, then times the module's solve
// (the reported time) and igraph's enumeration; counters give igraph's
// seconds, the ratio module / igraph and the clique count.  --small runs
// at reduced sizes.
#include <igraph.h>

#include <random>

#include "bench/kind_bench.h"

namespace {

using kindbench::Clock;
using kindbench::Edges;
using kindbench::gSmall;
using kindbench::secondsSince;

// Each of the n(n-1)/2 unordered pairs becomes a link with probability p. The pairs are numbered
// row by row: (0,1), (0,2), ..., (1,2), and so on.
Edges gnp(int32_t n, double p, uint32_t seed) {
    std::mt19937_64 rng(seed);
    Edges edges;
    // Skip lengths between links instead of one draw per pair.
    std::geometric_distribution<int64_t> skip(p);
    // For example, n = 500 gives 124750 pairs.
    const int64_t pairs = static_cast<int64_t>(n) * (n - 1) / 2;
    int64_t k = skip(rng);
    int32_t i = 0, j = 1;
    // base is the index of the first pair in row i.
    int64_t base = 0;  // pair index of (i, i+1)
    while (k < pairs) {
        // Row i holds n-1-i pairs, and rows are skipped until k falls inside one. With n = 4, rows
        // start at 0, 3 and 5, so k = 4 gives i = 1 and j = 1+1+(4-3) = 3, which is pair (1,3).
        while (k >= base + (n - 1 - i)) {
            base += n - 1 - i;
            ++i;
        }
        j = i + 1 + static_cast<int32_t>(k - base);
        edges.emplace_back(i, j);
        // Adding 1 makes each kept pair strictly later than the last.
        k += 1 + skip(rng);
    }
    return edges;
}

// Each new node links to m distinct earlier nodes chosen with probability
// proportional to their degree (the first m+1 nodes form a clique).
Edges preferentialAttachment(int32_t n, int32_t m, uint32_t seed) {
    std::mt19937_64 rng(seed);
    Edges edges;
    // ends lists every link end once per link, so a uniform draw from it picks a node with
    // probability proportional to its degree.
    std::vector<int32_t> ends;
    for (int32_t i = 0; i <= m; ++i)
        for (int32_t j = i + 1; j <= m; ++j) {
            edges.emplace_back(i, j);
            ends.push_back(i);
            ends.push_back(j);
        }
    std::vector<int32_t> picked;
    for (int32_t v = m + 1; v < n; ++v) {
        picked.clear();
        // Repeated draws are rejected until m distinct nodes are picked. This always ends because
        // v > m earlier nodes exist.
        while (static_cast<int32_t>(picked.size()) < m) {
            const int32_t u = ends[rng() % ends.size()];
            if (std::find(picked.begin(), picked.end(), u) == picked.end()) picked.push_back(u);
        }
        for (int32_t u : picked) {
            edges.emplace_back(u, v);
            ends.push_back(u);
            ends.push_back(v);
        }
    }
    return edges;
}

// The complement of disjoint triangles: 3^(n/3) maximal cliques.
Edges moonMoser(int32_t n) {
    Edges edges;
    // Pairs in the same group of three are left out. For n = 6 this gives 9 links and 3^2 = 9
    // maximal cliques, each taking one node per group. The sizes used give 3^8 and 3^15 cliques.
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = i + 1; j < n; ++j)
            if (i / 3 != j / 3) edges.emplace_back(i, j);
    return edges;
}

// Returns 0 for every clique it is given.
int32_t rejectAll(int32_t, const int32_t *, void *) { return 0; }

// Counts each clique and returns success so the enumeration continues.
igraph_error_t countOnly(const igraph_vector_int_t *, void *arg) {
    ++*static_cast<int64_t *>(arg);
    return IGRAPH_SUCCESS;
}

void run(benchmark::State &state, const std::string &name, int32_t n, const Edges &edges,
         bool reject) {
    kindbench::Session session(ZT_KIND_CLIQUES);
    const ExtensionSlots &slots = session.slots();
    Instance *inst = session.inst;
    if (reject)
        slots.setCallbackFunction(inst, ZT_OPT_CALLBACK_FN,
                                  reinterpret_cast<void (*)(void)>(rejectAll));
    // st is written by each Graph_AddLink call but never read.
    Graph *graph = session.graph(session.spec(n, edges.size()), n);
    uint32_t st = 0;
    for (const auto &e : edges) Graph_AddLink(graph, e.first, e.second, &st);

    igraph_vector_int_t ev;
    // igraph takes the links flattened as tail, head, tail, head, and so on.
    igraph_vector_int_init(&ev, static_cast<igraph_integer_t>(2 * edges.size()));
    for (size_t k = 0; k < edges.size(); ++k) {
        VECTOR(ev)[2 * k] = edges[k].first;
        VECTOR(ev)[2 * k + 1] = edges[k].second;
    }
    igraph_t ig;
    igraph_create(&ig, &ev, n, IGRAPH_UNDIRECTED);

    double mine = 0.0, peer = 0.0;
    int32_t count = 0;
    int64_t peerCount = 0;
    // Iterations(1) makes this loop run once, so mine and peer each hold a single time.
    for (auto _ : state) {
        auto t0 = Clock::now();
        slots.solve(inst, graph);
        const double s = secondsSince(t0);
        state.SetIterationTime(s);
        mine += s;
        slots.getIntResult(inst, ZT_RES_COUNT1, &count);
        t0 = Clock::now();
        // With reject, igraph only counts through the callback instead of storing millions of
        // cliques. A size bound of 0 means no bound.
        if (reject) {
            peerCount = 0;
            igraph_maximal_cliques_callback(&ig, countOnly, &peerCount, 0, 0);
        } else {
            igraph_vector_int_list_t res;
            igraph_vector_int_list_init(&res, 0);
            igraph_maximal_cliques(&ig, &res, 0, 0);
            peerCount = igraph_vector_int_list_size(&res);
            igraph_vector_int_list_destroy(&res);
        }
        peer += secondsSince(t0);
    }
    state.counters["igraph_s"] = peer;
    state.counters["ratio_igraph"] = mine / peer;
    // When rejecting, the counter shows igraph's count and the two counts are not compared.
    state.counters["cliques"] = reject ? static_cast<double>(peerCount) : count;
    kindbench::row(name, reject ? "igraph_maximal_cliques_callback" : "igraph_maximal_cliques",
                   mine, peer);
    // count is int32_t, so the comparison widens it to igraph's int64_t count.
    if (!reject && count != peerCount) state.SkipWithError("clique counts differ");

    // The igraph objects are released only after both counters are read.
    igraph_destroy(&ig);
    igraph_vector_int_destroy(&ev);
}

void BM_Gnp500(benchmark::State &state) {
    const int32_t n = gSmall ? 150 : 500;
    run(state, "G(" + std::to_string(n) + ", 0.3)", n, gnp(n, 0.3, 1), false);
}
void BM_Gnp10000(benchmark::State &state) {
    const int32_t n = gSmall ? 1000 : 10000;
    run(state, "G(" + std::to_string(n) + ", 0.005)", n, gnp(n, 0.005, 2), false);
}
void BM_PreferentialAttachment(benchmark::State &state) {
    const int32_t n = gSmall ? 10000 : 100000;
    run(state, "preferential attachment " + kindbench::sized(n) + ", m = 8", n,
        preferentialAttachment(n, 8, 3), false);
}
void BM_MoonMoserRejectAll(benchmark::State &state) {
    const int32_t n = gSmall ? 24 : 45;
    run(state, "Moon-Moser " + std::to_string(n) + ", every clique rejected", n, moonMoser(n),
        true);
}

}  // namespace

// Each benchmark runs once and reports the module's solve time given through SetIterationTime.
BENCHMARK(BM_Gnp500)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gnp10000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreferentialAttachment)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoonMoserRejectAll)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) { return kindbench::runMain(argc, argv); }
