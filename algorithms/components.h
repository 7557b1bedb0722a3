// Connected and strongly connected components (algorithm kind 5).
//
// Labels every node with the number of its component: connected components
// of an undirected graph (by depth-first search or union-find), strongly
// connected components of a directed graph (Tarjan's method in its root
// form, on the walk of the directed depth-first traversal over a compact
// copy of the links it follows), or weakly connected
// components of a network held in NetArrays (union-find only).
//
// Besides the kind-5 entry points the solver serves as a library: the
// minimum-cost flow splits its network into weakly connected parts with the
// union-find method on NetArrays, and the travelling salesman tests the
// connectivity of its graphs with GraphConComp_SolveInto and a reusable
// ConCompWork, and counts the components of its graph with
// GraphConComp_Count.  The solver never polls the interrupt check.
#pragma once

#include <cstdint>

#include "graph/containers.h"
#include "zt_graph.h"

// Option 105 values.
inline constexpr int32_t kConCompAutomatic = -1234;  // union-find undirected, else depth-first
inline constexpr int32_t kConCompDepthFirst = 0;
inline constexpr int32_t kConCompUnionFind = 1;  // any value but 0 and -1234 asks for it

struct ConCompOptions {
    Environment *env;
    int32_t logLevel;  // option 100, default 1
    int32_t quiet;     // no option id: non-zero suppresses the start note and the dash lines
    int32_t method;    // option 105, default -1234
};

struct ConCompResult {
    Environment *env;  // the options' environment
    int32_t nodeCount;
    int32_t componentCount;
    int32_t *component;  // one entry per node
    int32_t status;      // result 700
    double cpuSeconds;   // result 900
    double realSeconds;  // result 901
    int32_t capacity;    // entries the component array holds
};

// The method a run takes, as the work records it.
enum class ConCompMethod : int32_t {
    None = -1,       // the input is refused before any method runs
    DepthFirst = 0,  // undirected depth-first search
    UnionFind = 1,
    Strong = 2,  // strongly connected components
};

// Working storage of one method, reusable across runs on inputs of the same
// node count that take the same method; a run refuses a work made for
// another size or method (0x803fc003).
struct ConCompWork {
    Environment *env;
    int32_t *root;       // strongly connected method
    int32_t *discovery;  // strongly connected method
    int32_t counter;
    int32_t *members;  // strongly connected method: the nodes whose component is open
    int32_t *parents;  // union-find: node count + 1 entries
    int32_t nodeCount;
    ConCompMethod method;
};

ConCompOptions *ConCompOptions_Create(Environment *env, uint32_t *status) noexcept;
void ConCompOptions_Reset(ConCompOptions *options) noexcept;
uint32_t ConCompOptions_GetInt(const ConCompOptions *options, uint32_t id, int32_t *value) noexcept;
uint32_t ConCompOptions_SetInt(ConCompOptions *options, uint32_t id, int32_t value) noexcept;

// A result for the node count of the graph (or of the arrays), status -1.
ConCompResult *ConCompResult_Create(Graph *graph, const NetArrays *network,
                                    const ConCompOptions *options, uint32_t *status) noexcept;
uint32_t ConCompResult_Destroy(ConCompResult *result) noexcept;
uint32_t ConCompResult_GetInt(const ConCompResult *result, uint32_t id, int32_t *value) noexcept;
uint32_t ConCompResult_GetDouble(const ConCompResult *result, uint32_t id, double *value) noexcept;
uint64_t ConCompResult_GetCount(const ConCompResult *result, uint32_t id,
                                uint32_t *status) noexcept;
uint32_t ConCompResult_GetIntArray(const ConCompResult *result, uint32_t id, uint64_t capacity,
                                   int32_t *buffer) noexcept;
// The component number of every node, read in place by the library callers
// (null for a null result).
const int32_t *ConCompResult_Components(const ConCompResult *result) noexcept;

// Working storage for the method the options choose for that input.
ConCompWork *ConCompWork_Create(Graph *graph, const NetArrays *network,
                                const ConCompOptions *options, uint32_t *status) noexcept;
uint32_t ConCompWork_Destroy(ConCompWork *work) noexcept;

// The number of connected components of an undirected graph (links joining
// their ends whatever the direction, self-loops changing nothing), by
// union-find without a result or options: the travelling salesman's
// existence test.  Answers 0, 0x803fc002 (with the components' message of
// refused memory in env's journal) or 0x803fc003 (a null argument, or a link
// whose ends lie outside the graph).
uint32_t GraphConComp_Count(Graph *graph, Environment *env, int32_t *count) noexcept;

// A new result filled by a run; answered also when the run failed (its
// status word tells why), null only when the result itself could not be made.
ConCompResult *GraphConComp_Solve(Graph *graph, const NetArrays *network,
                                  const ConCompOptions *options, uint32_t *status) noexcept;
// A run into the caller's result, with the caller's work when given.
uint32_t GraphConComp_SolveInto(Graph *graph, const NetArrays *network,
                                const ConCompOptions *options, ConCompResult *result,
                                ConCompWork *work) noexcept;
// The run itself.
uint32_t GraphConComp_CalcComp(Graph *graph, const NetArrays *network,
                               const ConCompOptions *options, ConCompResult *result,
                               ConCompWork *work) noexcept;

// Weakly connected components by union-find with full path compression:
// links count in both directions, self-loops change nothing, components are
// numbered from 0 by their lowest node index.  parents needs n + 1 entries,
// component n; the ends must lie in 0 to n - 1.  Answers 0 or 0x803fc002
// (the label array could not be made from env).
uint32_t ConComp_UnionFind(Environment *env, int32_t nodeCount, uint64_t linkCount,
                           const int32_t *tails, const int32_t *heads, int32_t *parents,
                           int32_t *component, int32_t *componentCount) noexcept;

// The components of sets already joined in parents (n + 1 entries, as
// ConComp_UnionFind leaves them), numbered from 0 by their lowest node index,
// into component (n entries).  Answers 0 or 0x803fc002.
uint32_t ConComp_LabelSets(Environment *env, int32_t nodeCount, int32_t *parents,
                           int32_t *component, int32_t *componentCount) noexcept;

// Whether caller-built network arrays can be read safely: ends present and
// inside the node count, counts within the capacities.
bool NetArrays_Sound(const NetArrays *network) noexcept;
