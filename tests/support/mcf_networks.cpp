/*
 * Builds the networks the flow's solve and peer suites share, either read from a text file or
 * constructed as Net values. The solve-suite builders are small fixed shapes, some made by editing
 * another builder's result. Each peer-suite family seeds its own std::mt19937 from the seed plus a
 * family offset (0, 1000, 5000, 9000, 13000), so the same seed gives different streams per family;
 * sizedSpec draws the sizes, randomNet builds the base, and the family then rewrites costs, bounds
 * or supplies or appends links and nodes. The order of the random draws fixes each seeded network,
 * so reordering them changes the networks every comparing suite sees.
 */
#include "tests/support/mcf_networks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace mcftest {

// Lines whose first word is not "n", "link" or "node" are skipped, so comments and the "m" count
// are ignored. A missing file only records a failed expectation and yields a default Net.
Net readNet(const std::string &path) {
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    Net net;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string word;
        s >> word;
        if (word == "n") {
            s >> net.n;
        } else if (word == "link") {
            int32_t t = 0, h = 0;
            double c = 0, lo = 0, up = 0;
            // A line with missing fields leaves them at the zeros they were initialised to.
            s >> t >> h >> c >> lo >> up;
            net.add(t, h, c, lo, up);
        } else if (word == "node") {
            int32_t i = 0;
            double lo = 0, hi = 0;
            s >> i >> lo >> hi;
            net.supply(i, lo, hi);
        }
    }
    return net;
}

// Persons are nodes 0 to n-1 and jobs n to 2n-1. Each link has capacity 1 and a price from 1 to
// 100, and each person supplies 1 while each job demands 1.
Net assignment(int32_t n, int32_t degree, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> job(0, n - 1), price(1, 100);
    Net net;
    net.n = 2 * n;
    for (int32_t p = 0; p < n; ++p)
        for (int32_t k = 0; k < degree; ++k)
            net.add(p, n + (k == 0 ? p : job(rng)), price(rng), 0, 1);
    for (int32_t p = 0; p < n; ++p) {
        net.supply(p, 1);
        net.supply(n + p, -1);
    }
    return net;
}

Net twoLinks() {
    Net net;
    net.n = 2;
    // The cheaper link is capped at 1, so at most one of the two units costs 3.
    net.add(0, 1, 3.0, 0, 1);
    net.add(0, 1, 5.0);
    net.supply(0, 2);
    net.supply(1, -2);
    return net;
}

// Component c is nodes 2c and 2c+1 joined by a link of cost 1 + c; count 3 gives costs 1, 2 and 3.
Net components(int32_t count) {
    Net net;
    net.n = 2 * count;
    for (int32_t c = 0; c < count; ++c) {
        net.add(2 * c, 2 * c + 1, 1.0 + c);
        net.supply(2 * c, 1);
        net.supply(2 * c + 1, -1);
    }
    return net;
}

Net negativeCycle() {
    Net net;
    net.n = 3;
    // The cycle 1→2→1 costs -4 + 1 = -3 per unit and is reachable from the supply at node 0.
    net.add(0, 1, 1.0);
    net.add(1, 2, -4.0);
    net.add(2, 1, 1.0);
    net.supply(0, 1);
    net.supply(2, -1);
    return net;
}

Net fixedLink() {
    Net net;
    net.n = 2;
    net.add(0, 1, 1.0, 2, 2);
    net.supply(0, 2);
    net.supply(1, -2);
    return net;
}

// Traced: the link 0→1 carries 2.5 to node 1, and the link 2→0 at -2.5 sends 2.5 into node 2. Node
// 0's net outflow is 2.5 - (-2.5) = 5, and the cost is 2.5 - 2.5 = 0.
Net halfFlows() {
    Net net;
    net.n = 3;
    net.add(0, 1, 1.0);
    net.add(2, 0, 1.0, -2.5, 10);  // carries its lower bound -2.5
    net.supply(0, 5.0);
    net.supply(1, -2.5);
    net.supply(2, -2.5);
    return net;
}

Net infeasibleSecondComponent() {
    Net net = components(3);
    net.supply(2, 2);
    return net;
}

Net halfUnitComponents() {
    Net net = components(2);
    net.supply(0, 0.5);
    net.supply(1, -0.5);
    return net;
}

// The base occupies nodes 0 to 2n-1, so the extra link joins nodes 2n and 2n+1. The supply vectors
// are resized first so that supply() indexes in range.
Net assignmentBesideALink(int32_t n, int32_t degree, uint32_t seed) {
    Net net = assignment(n, degree, seed);
    const int32_t shift = net.n;
    net.n += 2;
    net.supLo.resize(static_cast<size_t>(net.n), 0.0);
    net.supHi.resize(static_cast<size_t>(net.n), 0.0);
    net.add(shift, shift + 1, 1.0);
    net.supply(shift, 1);
    net.supply(shift + 1, -1);
    return net;
}

Net boundedComponents() {
    Net net = components(2);
    net.add(0, 1, 2.0, 0, 3);
    net.add(2, 3, 1.0, 1, 5);
    return net;
}

// For example, 40 nodes allow up to 240 links and 0 to 14 supply nodes.
RandomSpec sizedSpec(std::mt19937 &rng) {
    RandomSpec s;
    s.nodes = std::uniform_int_distribution<int32_t>(2, 40)(rng);
    s.links = std::uniform_int_distribution<int32_t>(1, 6 * s.nodes)(rng);
    s.supplyNodes = std::uniform_int_distribution<int32_t>(0, 1 + s.nodes / 3)(rng);
    return s;
}

Net balancedIntegerNet(uint32_t seed) {
    std::mt19937 rng(seed);
    const RandomSpec spec = sizedSpec(rng);
    return randomNet(rng, spec);
}

Net oneSidedNet(uint32_t seed) {
    std::mt19937 rng(1000 + seed);
    RandomSpec spec = sizedSpec(rng);
    spec.balanced = false;
    Net net = randomNet(rng, spec);
    // The supplies sum to a surplus s >= 0: GEQ reads them negated (net
    // outflow at least -b, sum -s <= 0), LEQ as they are (at most b).
    const bool geq = oneSidedIsGeq(seed);
    // GEQ keeps the negated supply as the only finite bound, with 1e20 above. LEQ moves it to
    // supHi and puts -1e20 below, so exactly one side of each node is bounded.
    for (int32_t i = 0; i < net.n; ++i) {
        const auto u = static_cast<size_t>(i);
        if (geq) {
            net.supLo[u] = -net.supLo[u];
            net.supHi[u] = 1e20;
        } else {
            net.supHi[u] = net.supLo[u];
            net.supLo[u] = -1e20;
        }
    }
    return net;
}

Net negativeCycleNet(uint32_t seed) {
    std::mt19937 rng(5000 + seed);
    const RandomSpec spec = sizedSpec(rng);
    Net net = randomNet(rng, spec);
    // The cycle runs over nodes 0 to len-1. With len 4 it costs -5 + 3 = -2 per unit; with len 1
    // it is a self-loop on node 0 of cost -5.
    const int32_t len = std::uniform_int_distribution<int32_t>(1, std::min(net.n, 4))(rng);
    for (int32_t j = 0; j < len; ++j) net.add(j, (j + 1) % len, j == 0 ? -5 : 1, 0, 1e20);
    return net;
}

Net fractionalRangedNet(uint32_t seed) {
    std::mt19937 rng(9000 + seed);
    const RandomSpec spec = sizedSpec(rng);
    Net net = randomNet(rng, spec);
    std::uniform_real_distribution<double> frac(0.0, 1.0);
    for (int32_t k = 0; k < net.links(); ++k) {
        const auto u = static_cast<size_t>(k);
        net.cost[u] += std::round(frac(rng) * 1000) / 1000;
        // About a fifth of the links get a lower bound in [-5, 0] in thousandths. The max on the
        // next line keeps a finite upper bound at or above it.
        if (frac(rng) < 0.2) net.lower[u] = -std::round(frac(rng) * 5000) / 1000;
        if (net.upper[u] < 1e20) net.upper[u] = std::max(net.lower[u], net.upper[u]) + frac(rng);
    }
    for (int32_t i = 0; i < net.n; ++i) {
        const auto u = static_cast<size_t>(i);
        // r is drawn before the supply offset, so the case each node takes is fixed before its
        // supLo moves. Below 0.2 the supply becomes a range up to 5 wide, then no upper bound,
        // then no lower bound with an upper in [0, 3], and otherwise a fixed supply.
        const double r = frac(rng);
        net.supLo[u] += std::round(frac(rng) * 100) / 100;
        if (r < 0.2) net.supHi[u] = net.supLo[u] + std::round(frac(rng) * 500) / 100;
        else if (r < 0.3) net.supHi[u] = 1e20;
        else if (r < 0.4) net.supLo[u] = -1e20, net.supHi[u] = std::round(frac(rng) * 300) / 100;
        else net.supHi[u] = net.supLo[u];
    }
    return net;
}

// The path costs 2 per unit and must carry between lower and lower + width; the rest of the 1 +
// lower supply goes direct at 5. With lower 2 and width 5e-8, the path carries at most 2 + 5e-8
// and the direct link at least 1 - 5e-8.
Net narrowPath(double lower, double width) {
    Net net;
    net.n = 3;
    net.add(0, 1, 1.0, lower, lower + width);
    net.add(1, 2, 1.0, lower, lower + width);
    net.add(0, 2, 5.0, 0.0, 10.0);
    net.supply(0, 1.0 + lower);
    net.supply(2, -1.0 - lower);
    return net;
}

// Built once on first call and shared by reference; a width of 0 makes the path links fixed.
const std::vector<NarrowCase> &narrowCases() {
    static const std::vector<NarrowCase> cases = {
        {"capacity 1e-8", 0.0, 1e-8},
        {"capacity 5e-8", 0.0, 5e-8},
        {"nearly fixed at 2", 2.0, 5e-8},
        {"fixed at 2", 2.0, 0.0},
    };
    return cases;
}

Net narrowDetourNet(uint32_t seed) {
    std::mt19937 rng(13000 + seed);
    std::uniform_real_distribution<double> frac(0.0, 1.0);
    auto thousandths = [&](double most) { return std::round(frac(rng) * most * 1000) / 1000; };
    RandomSpec spec;
    spec.nodes = std::uniform_int_distribution<int32_t>(2, 12)(rng);
    spec.links = std::uniform_int_distribution<int32_t>(1, 4 * spec.nodes)(rng);
    spec.supplyNodes = 1 + spec.nodes / 3;
    Net net = randomNet(rng, spec);
    for (double &c : net.cost) c += thousandths(1);
    // ends stays at the base node count, so the via nodes appended below are never chosen as
    // detour ends.
    const int32_t ends = net.n;
    std::uniform_int_distribution<int32_t> end(0, ends - 1);
    const int32_t detours = std::uniform_int_distribution<int32_t>(1, 4)(rng);
    for (int32_t d = 0; d < detours; ++d) {
        const int32_t a = end(rng);
        // The offset 1 + [0, ends-2] is never a multiple of ends, so b never equals a. With ends 5
        // and a 4, b is one of 0 to 3; ends is at least 2, so the range is valid.
        const int32_t b = (a + 1 + std::uniform_int_distribution<int32_t>(0, ends - 2)(rng)) % ends;
        const int32_t via = net.n++;
        net.supLo.push_back(0.0);
        net.supHi.push_back(0.0);
        const double lo = frac(rng) < 0.5 ? 0.0 : thousandths(3);
        const double width = frac(rng) < 0.5 ? 1e-8 : 5e-8;
        net.add(a, via, thousandths(2), lo, lo + width);
        net.add(via, b, thousandths(2), lo, lo + width);
        net.add(a, b, 4 + thousandths(2), 0, 30);
    }
    return net;
}

}  // namespace mcftest
