// Minimum cut: ztarbo's Stoer-Wagner through entry slot 20 beside Boost's
// stoer_wagner_min_cut on the same graphs: G(1000, 0.1), a complete graph
// on 500 nodes, two dense clusters joined by a few light links, and a
// multigraph with 10 parallel links per pair.  The check counter is the
// value of the minimum cut.
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/stoer_wagner_min_cut.hpp>
#include <random>

#include "bench/kind_bench.h"

namespace {

using kindbench::Link;
using kindbench::Session;
using kindbench::Side;

// One generated case: the label shown in the report, the node count and the weighted links. Every
// generator seeds its own engine, so building a workload twice gives the same links.
struct Workload {
    std::string name;
    int32_t nodes;
    std::vector<Link> links;
};

// Each pair a < b draws one coin and, only when the pair is kept, one weight from 1 to 10, so the
// rest of the stream depends on p. The label cuts p's text to four characters: std::to_string(0.1)
// is "0.100000", which gives "G(1000, 0.10)".
Workload gnp(int32_t n, double p) {
    Workload w{"G(" + std::to_string(n) + ", " + std::to_string(p).substr(0, 4) + ")", n, {}};
    std::mt19937_64 rng(21);
    std::uniform_real_distribution<double> coin(0.0, 1.0);
    std::uniform_int_distribution<int32_t> weight(1, 10);
    for (int32_t a = 0; a < n; ++a)
        for (int32_t b = a + 1; b < n; ++b)
            if (coin(rng) < p) w.links.push_back(Link{a, b, double(weight(rng))});
    return w;
}

// Every pair is linked once, n(n-1)/2 links in all: 500 nodes give 124750.
Workload complete(int32_t n) {
    Workload w{"complete " + std::to_string(n), n, {}};
    std::mt19937_64 rng(22);
    std::uniform_int_distribution<int32_t> weight(1, 10);
    for (int32_t a = 0; a < n; ++a)
        for (int32_t b = a + 1; b < n; ++b) w.links.push_back(Link{a, b, double(weight(rng))});
    return w;
}

// Two clusters of `half` nodes, links inside each with probability 0.5,
// and `bridges` links of weight 1 between them.
Workload clusters(int32_t half, int32_t bridges) {
    // Nodes 0..half-1 form the first cluster and half..2*half-1 the second, and the inner links of
    // both draw from one engine.
    Workload w{"two clusters of " + std::to_string(half), 2 * half, {}};
    std::mt19937_64 rng(23);
    std::uniform_real_distribution<double> coin(0.0, 1.0);
    std::uniform_int_distribution<int32_t> weight(1, 10);
    for (int32_t side = 0; side < 2; ++side)
        for (int32_t a = 0; a < half; ++a)
            for (int32_t b = a + 1; b < half; ++b)
                if (coin(rng) < 0.5)
                    w.links.push_back(Link{side * half + a, side * half + b, double(weight(rng))});
    // Bridge ends come from rng() % half, so two bridges may join the same pair. Every bridge
    // crosses, so the cut between the clusters weighs exactly `bridges` (5 here), which bounds the
    // minimum cut.
    for (int32_t k = 0; k < bridges; ++k)
        w.links.push_back(Link{static_cast<int32_t>(rng() % half),
                               half + static_cast<int32_t>(rng() % half), 1.0});
    return w;
}

// Each pair gets `copies` parallel links with their own weights: 150 nodes and 10 copies give
// 111750 links.
Workload multigraph(int32_t n, int32_t copies) {
    Workload w{"multigraph " + std::to_string(n) + " x" + std::to_string(copies), n, {}};
    std::mt19937_64 rng(24);
    std::uniform_int_distribution<int32_t> weight(1, 10);
    for (int32_t a = 0; a < n; ++a)
        for (int32_t b = a + 1; b < n; ++b)
            for (int32_t c = 0; c < copies; ++c) w.links.push_back(Link{a, b, double(weight(rng))});
    return w;
}

using BGraph =
    boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                          boost::property<boost::edge_weight_t, double>>;

// The workload as a module graph with a min-cut instance and as a Boost graph. The destructor
// hands the instance back to the session first, then the graph.
struct Data {
    Session &module;
    Graph *graph;
    Instance *instance;
    BGraph boost;

    Data(Session &m, const Workload &w)
        : module(m),
          graph(m.graph(w.nodes, w.links, [](GraphSpec *s) { s->reqLinkIndex = 1; })),
          instance(m.instance(ZT_KIND_MINCUT, 0)),
          boost(static_cast<size_t>(w.nodes)) {
        // Boost gets the links in the same order, parallel ones included, because vecS edge lists
        // keep duplicates.
        for (const Link &l : w.links) boost::add_edge(l.tail, l.head, l.weight, boost);
    }
    ~Data() {
        module.free(instance);
        module.free(graph);
    }
};

// Holds the workloads' Data; the second callback main gives runMain resets it.
kindbench::Current<Data> current;

// make() runs once here only for the label and again when the Data is built. data captures the
// session by reference, so main's Session must outlive every run.
void addWorkload(Session &module, int index, std::function<Workload()> make) {
    const std::string name = make().name;
    auto data = [&module, index, make]() -> Data & {
        return current.get(index, [&] { return std::make_unique<Data>(module, make()); });
    };
    // prepare only calls data(), so the Data exists before either run lambda is called.
    auto prepare = [data] { data(); };
    kindbench::addRun(name, "ztarbo", Side::Module, prepare, [data] {
        Data &d = data();
        d.module.slots().solve(d.instance, d.graph);
        double v = 0.0;
        // The double result 902 is this run's answer, set beside Boost's cut weight.
        d.module.slots().getDoubleResult(d.instance, 902, &v);
        return v;
    });
    kindbench::addRun(name, "Boost stoer_wagner_min_cut", Side::Peer, prepare, [data] {
        Data &d = data();
        return boost::stoer_wagner_min_cut(d.boost, boost::get(boost::edge_weight, d.boost));
    });
}

void registerCases(Session &module) {
    const bool small = kindbench::gSmall;
    addWorkload(module, 0, [small] { return gnp(small ? 200 : 1000, 0.1); });
    addWorkload(module, 1, [small] { return complete(small ? 100 : 500); });
    addWorkload(module, 2, [small] { return clusters(small ? 60 : 300, 5); });
    addWorkload(module, 3, [small] { return multigraph(small ? 40 : 150, 10); });
}

}  // namespace

int main(int argc, char **argv) {
    Session module;
    return kindbench::runMain(
        argc, argv, [&module] { registerCases(module); }, [] { current.reset(); });
}
