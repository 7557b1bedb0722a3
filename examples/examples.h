// The example problems the demo solves, one per kind; each lives in its own
// examples/example_*.cpp.
#pragma once

#include <vector>

#include "examples/demo.h"

namespace demo {

// Each example takes the shared Context and is defined in its own example_*.cpp.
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

// Each entry gives a title, a question and the function that answers it. Being an inline variable
// at namespace scope, the vector is one object shared by every translation unit that includes this
// header. Code that walks it meets the examples in the order listed here, which is not the order
// of the declarations above: for example, shortest paths comes between components and minimum-cost
// flow.
inline const std::vector<ExampleEntry> kExamples = {
    {"minimum spanning tree", "Which roads join five towns at the least total length?", exampleMst},
    {"minimum cut",
     "Where does a network of two triangles, joined by two links, part most cheaply?",
     exampleMinCut},
    {"biconnected components and articulation points",
     "Which nodes of a bow tie with a tail cut the graph apart when they fail?",
     exampleBiconnected},
    {"linear assignment", "Which worker takes which job, at the least total cost?",
     exampleAssignment},
    {"maximal cliques", "Which groups of nodes are all linked to each other, and cannot grow?",
     exampleCliques},
    {"connected and strongly connected components",
     "Which nodes of a one-way network can reach each other both ways?", exampleComponents},
    {"shortest paths", "How far is each town of a road map from town 0, and by which roads?",
     exampleShortestPaths},
    {"minimum-cost flow", "How do two plants supply three stores at the least shipping cost?",
     exampleMcf},
    {"minimum-cost flow from a linear program",
     "The same question asked as a linear program whose rows form a network.", exampleMcfLp},
    {"cycles", "Does a one-way network go round in circles, and along which cycles?",
     exampleCycles},
    {"transitive closure", "Which nodes can reach which, directly or through others?",
     exampleClosure},
    {"core decomposition", "How deep in a dense part of the graph does each node sit?",
     exampleCores},
    {"eigenvector centrality", "Which nodes matter most, counting who they are linked to?",
     exampleCentrality},
    {"travelling salesman", "What is the shortest round trip through eight towns?", exampleTsp},
};

}  // namespace demo
