// The example problems the demo solves, one line per example; each lives in
// its own examples/example_*.cpp.
#pragma once

#include <vector>

#include "examples/demo.h"

namespace demo {

void exampleGraph(Context &);
void exampleMst(Context &);
void exampleMinCut(Context &);
void exampleBiconnected(Context &);
void exampleAssignment(Context &);
void exampleCliques(Context &);
void exampleComponents(Context &);
void exampleShortestPaths(Context &);
void exampleMcf(Context &);
void exampleMcfLp(Context &);
void exampleCycles(Context &);
void exampleClosure(Context &);
void exampleCores(Context &);
void exampleCentrality(Context &);
void exampleTsp(Context &);

inline const std::vector<ExampleEntry> kExamples = {
    {"graph store: a small directed graph", exampleGraph},
    {"minimum spanning tree: a graph and the same network in arrays", exampleMst},
    {"minimum cut: two triangles joined by two links", exampleMinCut},
    {"biconnected components: a bow tie with a tail", exampleBiconnected},
    {"linear assignment: a cost matrix, then workers and jobs as a graph", exampleAssignment},
    {"maximal cliques: two triangles on one edge, a pendant, a lone node", exampleCliques},
    {"components: a directed graph, then the same links in arrays", exampleComponents},
    {"shortest paths: Dijkstra, a traced path, hop counts, a negative cycle", exampleShortestPaths},
    {"minimum-cost flow: two plants ship to three stores", exampleMcf},
    {"minimum-cost flow from a linear program: plants, a depot in dozens, a store", exampleMcfLp},
    {"cycles: the first cycle, then every cycle of a small digraph", exampleCycles},
    {"transitive closure: a directed path with a back link", exampleClosure},
    {"core decomposition: a clique with a tail, then a digraph both ways", exampleCores},
    {"eigenvector centrality: a star with a heavy triangle, then a small matrix",
     exampleCentrality},
    {"travelling salesman: eight towns, a closed road, one-way streets", exampleTsp},
};

}  // namespace demo
