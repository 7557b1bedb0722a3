// Networks held as parallel arrays (the exported layout is in zt_graph.h).
#pragma once

#include <cstdint>

#include "zt_graph.h"

// Arrays of every link of the graph in creation order; the requested arrays
// follow the spec's flags and live in the spec's environment.
NetArrays *NetArrays_FromGraph(const Graph *graph, const GraphSpec *spec, uint32_t *status);
// Appends a link (tail, head), growing the per-link and per-node arrays.
uint32_t NetArrays_AppendLink(NetArrays *arrays, int32_t tail, int32_t head);
uint32_t NetArrays_FillNodeWeight(NetArrays *arrays, double value);
int32_t NetArrays_CheckCosts(const NetArrays *arrays, double limit);
