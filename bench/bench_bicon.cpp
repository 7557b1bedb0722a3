// Biconnected components: ztarbo's depth-first run through entry slot 20
// beside Boost's biconnected_components (with its articulation points) on
// the same graphs: a random graph of 1e6 nodes and 3e6 links and a chain of
// 5e5 triangles (each sharing one node with the next, so the search runs a
// million nodes deep).  The check counter is the number of components.
#include <algorithm>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/biconnected_components.hpp>
#include <random>

#include "bench/kind_bench.h"

namespace {

using kindbench::Link;
using kindbench::Session;
using kindbench::Side;

// One benchmark input: the label both runs are filed under, the node count, and the links in the
// order both libraries receive them.
struct Workload {
    std::string name;
    int32_t nodes;
    std::vector<Link> links;
};

// Distinct pairs without self-loops, in random order.
Workload randomGraph(int32_t n, int64_t m) {
    Workload w{"random " + std::to_string(n) + "/" + std::to_string(m), n, {}};
    // The fixed seed makes every call build the same graph, so the module and Boost always see
    // identical links.
    std::mt19937_64 rng(31);
    std::uniform_int_distribution<int32_t> end(0, n - 1);
    std::vector<std::pair<int32_t, int32_t>> pairs;
    // Deduplication can leave fewer than m pairs, so the inner loop refills and the sort and
    // unique step runs again. The loop ends with exactly m distinct pairs, which needs m to be at
    // most n(n-1)/2.
    while (static_cast<int64_t>(pairs.size()) < m) {
        while (static_cast<int64_t>(pairs.size()) < m) {
            const int32_t a = end(rng), b = end(rng);
            // Storing the smaller end first makes (a, b) and (b, a) equal, so unique removes
            // reversed repeats.
            if (a != b) pairs.push_back({std::min(a, b), std::max(a, b)});
        }
        std::sort(pairs.begin(), pairs.end());
        pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    }
    // Shuffling undoes the sort, so links do not arrive ordered by their tail.
    std::shuffle(pairs.begin(), pairs.end(), rng);
    for (const auto &p : pairs) w.links.push_back(Link{p.first, p.second, 1.0});
    return w;
}

Workload triangleChain(int32_t triangles) {
    // Triangle t uses nodes 2t, 2t+1 and 2t+2, so neighbours share one node. For example, 2
    // triangles give nodes 0..4 as {0,1,2} and {2,3,4}. Each triangle is one biconnected
    // component, so the count equals the number of triangles.
    Workload w{"chain of " + std::to_string(triangles) + " triangles", 2 * triangles + 1, {}};
    for (int32_t t = 0; t < triangles; ++t) {
        const int32_t a = 2 * t, b = a + 1, c = a + 2;
        w.links.push_back(Link{a, b, 1.0});
        w.links.push_back(Link{b, c, 1.0});
        w.links.push_back(Link{c, a, 1.0});
    }
    return w;
}

using BGraph =
    boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                          boost::property<boost::edge_index_t, size_t>>;

struct Data {
    Session &module;
    Graph *graph;
    Instance *instance;
    BGraph boost;
    size_t links;

    // Members start in declaration order, so module is bound before graph and instance are made
    // through it.
    Data(Session &m, const Workload &w)
        : module(m),
          graph(m.graph(w.nodes, w.links,
                        [](GraphSpec *s) {
                            s->reqBiconnected = 1;
                            s->linkWeight = 0;
                        })),
          instance(m.instance(ZT_KIND_BICONCOMP, 0)),
          boost(static_cast<size_t>(w.nodes)),
          links(w.links.size()) {
        // Each edge stores its position k as its edge_index. This lets the component map index a
        // vector of size links directly.
        for (size_t k = 0; k < w.links.size(); ++k)
            boost::add_edge(w.links[k].tail, w.links[k].head, k, boost);
    }
    // The instance is freed before the graph it was solved on.
    ~Data() {
        module.free(instance);
        module.free(graph);
    }
};

kindbench::Current<Data> current;

// make() runs here only to read the name, so the whole workload is built once more when Data is
// first needed.
void addWorkload(Session &module, int index, std::function<Workload()> make) {
    const std::string name = make().name;
    // module is captured by reference; it lives in main for the whole of runMain.
    auto data = [&module, index, make]() -> Data & {
        return current.get(index, [&] { return std::make_unique<Data>(module, make()); });
    };
    // prepare only calls data(), which builds the Data for this index if current does not hold it.
    auto prepare = [data] { data(); };
    kindbench::addRun(name, "ztarbo", Side::Module, prepare, [data] {
        Data &d = data();
        d.module.slots().solve(d.instance, d.graph);
        int32_t count = 0;
        d.module.slots().getIntResult(d.instance, 701, &count);
        return double(count);
    });
    kindbench::addRun(name, "Boost biconnected_components", Side::Peer, prepare, [data] {
        Data &d = data();
        // One slot per link, indexed by edge_index, receives each link's component number.
        std::vector<size_t> component(d.links);
        std::vector<boost::graph_traits<BGraph>::vertex_descriptor> points;
        const auto found = boost::biconnected_components(
            d.boost,
            boost::make_iterator_property_map(component.begin(),
                                              boost::get(boost::edge_index, d.boost)),
            std::back_inserter(points));
        // found.first is the component count. The articulation points are collected but do not
        // enter the check.
        return double(found.first);
    });
}

void registerCases(Session &module) {
    // gSmall is read once and captured by value, so each factory keeps the size it was registered
    // with.
    const bool small = kindbench::gSmall;
    addWorkload(module, 0, [small] {
        return small ? randomGraph(10000, 30000) : randomGraph(1000000, 3000000);
    });
    addWorkload(module, 1, [small] { return triangleChain(small ? 5000 : 500000); });
}

}  // namespace

int main(int argc, char **argv) {
    Session module;
    // The reset callback clears current, so each Data destructor frees through module while module
    // still exists.
    return kindbench::runMain(
        argc, argv, [&module] { registerCases(module); }, [] { current.reset(); });
}
