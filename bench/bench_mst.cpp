// Minimum spanning tree: ztarbo's Kruskal through entry slot 20 (a graph)
// and slot 21 (network arrays) beside Boost's kruskal_minimum_spanning_tree
// and LEMON's kruskal on the same graphs: a random graph of 1e6 nodes and
// 1e7 links, a 2000 x 2000 grid and a complete graph on 4500 nodes, all with
// random real weights.  The check counter is the total weight of the tree.
#include <lemon/kruskal.h>
#include <lemon/list_graph.h>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/kruskal_min_spanning_tree.hpp>
#include <random>

#include "bench/kind_bench.h"

namespace {

using kindbench::Link;
using kindbench::Session;
using kindbench::Side;

// One generated case: label, node count and links with real weights in [0, 1). Each generator
// seeds its own engine.
struct Workload {
    std::string name;
    int32_t nodes;
    std::vector<Link> links;
};

// Draws ends until m links are kept. A self-loop is redrawn rather than kept, so exactly m links
// result, parallel ones allowed, and n must be at least 2 for the loop to end.
Workload randomGraph(int32_t n, int64_t m) {
    Workload w{"random " + std::to_string(n) + "/" + std::to_string(m), n, {}};
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<int32_t> end(0, n - 1);
    std::uniform_real_distribution<double> weight(0.0, 1.0);
    w.links.reserve(static_cast<size_t>(m));
    while (static_cast<int64_t>(w.links.size()) < m) {
        const int32_t a = end(rng), b = end(rng);
        if (a != b) w.links.push_back(Link{a, b, weight(rng)});
    }
    return w;
}

Workload grid(int32_t side) {
    // Node (r, c) is r*side+c. Each node gets a link right and a link down where those exist, so
    // side 2000 gives 2*2000*1999 = 7996000 links.
    Workload w{"grid " + std::to_string(side) + "x" + std::to_string(side), side * side, {}};
    std::mt19937_64 rng(8);
    std::uniform_real_distribution<double> weight(0.0, 1.0);
    for (int32_t r = 0; r < side; ++r)
        for (int32_t c = 0; c < side; ++c) {
            const int32_t v = r * side + c;
            if (c + 1 < side) w.links.push_back(Link{v, v + 1, weight(rng)});
            if (r + 1 < side) w.links.push_back(Link{v, v + side, weight(rng)});
        }
    return w;
}

Workload complete(int32_t n) {
    Workload w{"complete " + std::to_string(n), n, {}};
    std::mt19937_64 rng(9);
    std::uniform_real_distribution<double> weight(0.0, 1.0);
    // All n(n-1)/2 links are reserved up front: 4500 nodes give 10122750.
    w.links.reserve(static_cast<size_t>(n) * (n - 1) / 2);
    for (int32_t a = 0; a < n; ++a)
        for (int32_t b = a + 1; b < n; ++b) w.links.push_back(Link{a, b, weight(rng)});
    return w;
}

using BGraph =
    boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                          boost::property<boost::edge_weight_t, double>>;

// One workload in every form the runners take.
struct Data {
    Session &module;
    Graph *graph;
    // graph and arrays hold the same links in the module's two input forms. onGraph and onArrays
    // are separate instances, so each slot's total stays in its own instance.
    NetArrays *arrays;
    Instance *onGraph;
    Instance *onArrays;
    BGraph boost;
    lemon::ListGraph lemon;
    // cost is built from lemon, so it has to follow lemon in declaration order, since members are
    // constructed in that order.
    lemon::ListGraph::EdgeMap<double> cost{lemon};

    Data(Session &m, const Workload &w)
        : module(m),
          graph(m.graph(w.nodes, w.links)),
          arrays(m.arrays(w.nodes, w.links)),
          onGraph(m.instance(ZT_KIND_MST, 0)),
          onArrays(m.instance(ZT_KIND_MST, 0)),
          boost(static_cast<size_t>(w.nodes)) {
        for (const Link &l : w.links) boost::add_edge(l.tail, l.head, l.weight, boost);
        lemon.reserveNode(w.nodes);
        lemon.reserveEdge(static_cast<int>(w.links.size()));
        // nodes maps each workload index to its LEMON node and is filled before any edge is added.
        std::vector<lemon::ListGraph::Node> nodes;
        for (int32_t i = 0; i < w.nodes; ++i) nodes.push_back(lemon.addNode());
        for (const Link &l : w.links) cost[lemon.addEdge(nodes[l.tail], nodes[l.head])] = l.weight;
    }
    // The instances are freed before the arrays and graph they were solved on.
    ~Data() {
        module.free(onGraph);
        module.free(onArrays);
        module.free(arrays);
        module.free(graph);
    }
    // Reads the double result 902 of i, which is the value each module run answers.
    double total(Instance *i) const { return module.doubleResult(902, i); }
};

kindbench::Current<Data> current;

void addWorkload(Session &module, int index, std::function<Workload()> make) {
    const std::string name = make().name;  // the generators are cheap next to the solves
    auto data = [&module, index, make]() -> Data & {
        return current.get(index, [&] { return std::make_unique<Data>(module, make()); });
    };
    auto prepare = [data] { data(); };
    kindbench::addRun(name, "slot 20", Side::Module, prepare, [data] {
        Data &d = data();
        d.module.slots().solve(d.onGraph, d.graph);
        return d.total(d.onGraph);
    });
    kindbench::addRun(name, "slot 21", Side::Module, prepare, [data] {
        Data &d = data();
        d.module.slots().solveNetwork(d.onArrays, d.arrays);
        return d.total(d.onArrays);
    });
    kindbench::addRun(
        name, "Boost kruskal_minimum_spanning_tree", Side::Peer, prepare,
        [data] {
            Data &d = data();
            // A spanning tree has at most nodes - 1 edges, so reserving num_vertices avoids
            // regrowth.
            std::vector<boost::graph_traits<BGraph>::edge_descriptor> tree;
            tree.reserve(boost::num_vertices(d.boost));
            boost::kruskal_minimum_spanning_tree(d.boost, std::back_inserter(tree));
            double sum = 0.0;
            // Sums the weights of the tree edges Kruskal wrote out; on a disconnected graph the
            // forest's edges are summed the same way.
            for (const auto &e : tree) sum += boost::get(boost::edge_weight, d.boost, e);
            return sum;
        },
        kindbench::gSmall ? 3 : 1);  // a minute a run at full size
    kindbench::addRun(name, "LEMON kruskal", Side::Peer, prepare, [data] {
        Data &d = data();
        lemon::ListGraph::EdgeMap<bool> tree(d.lemon, false);
        // lemon::kruskal fills tree with the chosen edges and returns their total cost, which is
        // the run's answer.
        return lemon::kruskal(d.lemon, d.cost, tree);
    });
}

// --small shrinks each case: 1e4 nodes with 1e5 links, a 200 x 200 grid, and 450 complete nodes.
void registerCases(Session &module) {
    const bool small = kindbench::gSmall;
    addWorkload(module, 0, [small] {
        return small ? randomGraph(10000, 100000) : randomGraph(1000000, 10000000);
    });
    addWorkload(module, 1, [small] { return grid(small ? 200 : 2000); });
    addWorkload(module, 2, [small] { return complete(small ? 450 : 4500); });
}

}  // namespace

// The session lives in main for the whole run, and the second callback given to runMain resets
// current.
int main(int argc, char **argv) {
    Session module;
    return kindbench::runMain(
        argc, argv, [&module] { registerCases(module); }, [] { current.reset(); });
}
