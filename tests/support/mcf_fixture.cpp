/*
 * Checks a flow solution against its network and draws random integer networks for the flow tests.
 * expectOptimalityCertificate walks the links once, checking bounds, summing each node's net
 * outflow and the objective, and testing each reported reduced cost and its sign against where the
 * flow sits in its bounds; a second pass over the nodes checks the balances against the supply
 * ranges and the signs of the duals. randomNet draws links one at a time from the RandomSpec
 * shares, may add a two-way ring, then places supplies in source and sink pairs, so a balanced
 * spec sums to zero.
 */
#include "tests/support/mcf_fixture.h"

#include <algorithm>
#include <cmath>

namespace mcftest {

// The ASSERTs end the check before any indexing when the outcome's arrays do not match the
// network's sizes; tol is absolute for flows and balances and is scaled by 1 + |cost| or 1 +
// |dual| for the sign tests.
void expectOptimalityCertificate(const Net &net, const Outcome &o, double tol) {
    const auto m = static_cast<size_t>(net.links());
    const auto n = static_cast<size_t>(net.n);
    ASSERT_EQ(o.flow.size(), m);
    ASSERT_EQ(o.dual.size(), n);
    ASSERT_EQ(o.reduced.size(), m);
    std::vector<double> outflow(n, 0.0);
    double objective = 0.0;
    for (size_t k = 0; k < m; ++k) {
        // Missing bound vectors mean a lower bound of 0 and an upper bound of 1e20, the same
        // defaults Net::add uses.
        const double lo = net.lower.empty() ? 0.0 : net.lower[k];
        const double up = net.upper.empty() ? 1e20 : net.upper[k];
        const double x = o.flow[k];
        EXPECT_GE(x, lo - tol) << "link " << k;
        EXPECT_LE(x, up + tol) << "link " << k;
        // Outflow grows at the tail and shrinks at the head, so a flow of 3 on a link from node 0
        // to node 2 adds 3 to node 0 and -3 to node 2.
        outflow[static_cast<size_t>(net.tail[k])] += x;
        outflow[static_cast<size_t>(net.head[k])] -= x;
        objective += x * net.cost[k];
        // The reduced cost is recomputed from the reported duals and compared with the reported
        // one; for cost 5, dual(tail) 2 and dual(head) -1 it is 5 - 2 + (-1) = 2.
        const double d = net.cost[k] - o.dual[static_cast<size_t>(net.tail[k])] +
                         o.dual[static_cast<size_t>(net.head[k])];
        const double scale = 1.0 + std::fabs(net.cost[k]);
        EXPECT_NEAR(o.reduced[k], d, tol * scale) << "reduced cost of link " << k;
        // A link clearly above its lower bound may not have a clearly positive d, and one clearly
        // below its upper bound may not have a clearly negative d, so a link strictly inside its
        // bounds needs d near zero.
        if (x > lo + tol) {
            EXPECT_LE(d, tol * scale) << "link " << k << " above its lower bound";
        }
        if (x < up - tol) {
            EXPECT_GE(d, -tol * scale) << "link " << k << " below its upper bound";
        }
    }
    EXPECT_NEAR(objective, o.objective, tol * (1.0 + std::fabs(objective)));
    for (size_t i = 0; i < n; ++i) {
        // With no supply ranges, every node must balance to zero.
        const double lo = net.supLo.empty() ? 0.0 : net.supLo[i];
        const double hi = net.supHi.empty() ? 0.0 : net.supHi[i];
        EXPECT_GE(outflow[i], lo - tol) << "node " << i;
        EXPECT_LE(outflow[i], hi + tol) << "node " << i;
        // Activity is compared only when the outcome holds it; read leaves it empty when its count
        // call fails or there is no solution.
        if (!o.activity.empty()) {
            EXPECT_NEAR(o.activity[i], outflow[i], tol) << "node " << i;
        }
        const double y = o.dual[i];
        const double scale = 1.0 + std::fabs(y);
        // The node duals follow the same rule as the links: outflow above the lower supply forbids
        // a clearly positive dual, and outflow below the upper supply forbids a clearly negative
        // one.
        if (outflow[i] > lo + tol) {
            EXPECT_LE(y, tol * scale) << "dual of node " << i;
        }
        if (outflow[i] < hi - tol) {
            EXPECT_GE(y, -tol * scale) << "dual of node " << i;
        }
    }
}

// The network depends only on the rng state and the spec, so a fixed seed reproduces it.
Net randomNet(std::mt19937 &rng, const RandomSpec &spec) {
    Net net;
    net.n = spec.nodes;
    auto uniform = [&](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
    };
    auto chance = [&](double p) {
        return std::uniform_real_distribution<double>(0.0, 1.0)(rng) < p;
    };
    for (int32_t k = 0; k < spec.links; ++k) {
        int32_t t = uniform(0, spec.nodes - 1);
        int32_t h = uniform(0, spec.nodes - 1);
        // A parallel link copies the ends of a random earlier link, which may itself be a
        // self-loop; otherwise a self-loop is chosen by its share, and an accidental one is moved
        // to the next node, e.g. t = h = 7 with 8 nodes gives h = 0.
        if (net.links() > 0 && chance(spec.parallelShare)) {
            const int32_t j = uniform(0, net.links() - 1);
            t = net.tail[static_cast<size_t>(j)];
            h = net.head[static_cast<size_t>(j)];
        } else if (chance(spec.selfLoopShare)) {
            h = t;
        } else if (t == h) {
            h = (t + 1) % spec.nodes;
        }
        const bool infinite = chance(spec.infiniteShare);
        double up = infinite ? 1e20 : uniform(0, spec.maxCap);
        double lo = 0.0;
        if (chance(spec.lowerShare)) {
            // A positive lower bound is drawn from 1 to maxCap / 2 (at least 1); if it passes a
            // finite upper bound, that bound is raised to lo plus 0 to 3, e.g. lo 4 and up 2 give
            // up in 4..7.
            lo = uniform(1, std::max(1, spec.maxCap / 2));
            if (!infinite && lo > up) up = lo + uniform(0, 3);
        }
        // Negative costs only on bounded links keep most problems bounded;
        // the unbounded cases come from the tests that ask for them.
        double c = uniform(0, spec.maxCost);
        if (!infinite && chance(spec.negativeCostShare)) c = -c;
        net.add(t, h, c, lo, up);
    }
    // A two-way ring of uncapacitated links of positive cost makes every
    // balanced network feasible (and adds no negative cycle).
    if (spec.nodes > 1 && chance(spec.backboneShare)) {
        for (int32_t i = 0; i < spec.nodes; ++i) {
            // Ring costs are drawn from maxCost / 2 + 1 to maxCost + 1, so the default maxCost 20
            // gives costs in 11..21.
            net.add(i, (i + 1) % spec.nodes, uniform(spec.maxCost / 2 + 1, spec.maxCost + 1));
            net.add((i + 1) % spec.nodes, i, uniform(spec.maxCost / 2 + 1, spec.maxCost + 1));
        }
    }
    // Every node starts at zero; each supply node adds an amount at a source and removes it at a
    // sink (in the unbalanced case only part of it), e.g. amount 5 with a draw of 2 removes 3 and
    // leaves a surplus of 2.
    net.supLo.assign(static_cast<size_t>(net.n), 0.0);
    net.supHi.assign(static_cast<size_t>(net.n), 0.0);
    for (int32_t s = 0; s < spec.supplyNodes; ++s) {
        const int32_t amount = uniform(1, spec.maxSupply);
        const auto from = static_cast<size_t>(uniform(0, spec.nodes - 1));
        const auto to = static_cast<size_t>(uniform(0, spec.nodes - 1));
        net.supLo[from] += amount;
        if (spec.balanced) net.supLo[to] -= amount;
        else net.supLo[to] -= amount - uniform(0, amount);
    }
    // The lower and upper supply ends are made equal, so each node's balance is fixed.
    net.supHi = net.supLo;
    return net;
}

}  // namespace mcftest
