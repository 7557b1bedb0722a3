// The networks of the flow's solve and peer suites, by family and seed, so
// that other suites (the traced-and-plain comparison) solve the same ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/mcf_fixture.h"

namespace mcftest {

// A network in the text form of tests/data: "n N m M", "link TAIL HEAD COST
// LOWER UPPER", "node I LOW HIGH" (1e20 for no bound); other lines are
// comments.
Net readNet(const std::string &path);

// ---- the solve suite
// n persons, n jobs, `degree` jobs per person (the own job keeps it
// feasible), small costs: a degenerate network of many pivots.
Net assignment(int32_t n, int32_t degree, uint32_t seed);
// Supply 2 at node 0, demand 2 at node 1, two parallel links.
Net twoLinks();
// `count` components, each a link carrying 1.
Net components(int32_t count);
// A negative cycle of uncapacitated links that the supply reaches.
Net negativeCycle();
// One link fixed at [2, 2] between a supply and a demand of 2.
Net fixedLink();
// Flows of 2.5 and a lower bound of -2.5: rounding moves both.
Net halfFlows();
// A second component with more demand than supply.
Net infeasibleSecondComponent();
// Two components carrying 0.5 and 1.
Net halfUnitComponents();
// assignment(2500, 16, 5) beside a one-link component.
Net assignmentBesideALink(int32_t n, int32_t degree, uint32_t seed);
// Two components with capacities and a lower bound.
Net boundedComponents();

// ---- the peer suite
// Random sizes: 2 to 40 nodes, up to 6 links per node.
RandomSpec sizedSpec(std::mt19937 &rng);
// Integer networks with balanced supplies (seeds 1 to 300).
Net balancedIntegerNet(uint32_t seed);
// Supplies summing to a surplus, read as lower bounds of the net outflows
// (GEQ, even seeds) or as upper bounds (LEQ, odd seeds); seeds 1 to 200.
Net oneSidedNet(uint32_t seed);
inline bool oneSidedIsGeq(uint32_t seed) { return seed % 2 == 0; }
// A negative cycle of uncapacitated links added to a random network (seeds
// 1 to 60).
Net negativeCycleNet(uint32_t seed);
// Fractional costs, bounds and supplies, ranged supplies and negative lower
// bounds (seeds 1 to 200).
Net fractionalRangedNet(uint32_t seed);
// A path of two links of capacity `width` at `lower` beside a dearer wide
// direct link.
Net narrowPath(double lower, double width);
struct NarrowCase {
    const char *what;
    double lower, width;
};
const std::vector<NarrowCase> &narrowCases();
// Fractional networks with detours of two narrow links (capacity 1e-8 or
// 5e-8) through a node of their own beside a dearer wide link (seeds 1 to
// 150).
Net narrowDetourNet(uint32_t seed);

}  // namespace mcftest
