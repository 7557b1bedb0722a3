// The network generators of the flow benchmarks, shared by bench_mcf (the
// flow on network arrays), bench_mcf_lp (the same networks written as
// linear programs) and bench_stops, and the network arrays of a network.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "graph/net_arrays.h"
#include "zt_graph.h"

namespace mcfbench {

// A network with integer data; caps of -1 are uncapacitated.
struct Network {
    int32_t n = 0;
    std::vector<int32_t> tail, head;
    std::vector<int64_t> cap, cost;
    std::vector<int64_t> supply;
};

// GLPK's glp_netgen and glp_gridgen are disabled in Debian's library (for
// licensing reasons), so the two classic families are generated here from
// their published descriptions.

// NETGEN-style (Klingman, Napier and Stutz): sources and sinks, a skeleton
// of chains from every source through randomly assigned transshipment nodes
// to randomly chosen sinks that carries the whole supply (so every instance
// is feasible), 30 percent of the skeleton arcs at the highest cost, and
// random arcs up to m with uniform costs 1..10000 and capacities 100..1000.
inline Network netgen(int32_t n, int64_t m, int32_t seed) {
    std::mt19937_64 rng(static_cast<uint64_t>(12345 + 7919 * seed));
    auto uniform = [&](int64_t lo, int64_t hi) {
        return std::uniform_int_distribution<int64_t>(lo, hi)(rng);
    };
    const int32_t terminals = std::max<int32_t>(2, static_cast<int32_t>(std::sqrt(n)));
    const int32_t sources = terminals, sinks = terminals;
    Network net;
    net.n = n;
    net.supply.assign(static_cast<size_t>(n), 0);
    auto arc = [&](int32_t t, int32_t h, int64_t cap, int64_t cost) {
        net.tail.push_back(t);
        net.head.push_back(h);
        net.cap.push_back(cap);
        net.cost.push_back(cost);
    };
    // supplies of the sources, summing to 1000 per source
    std::vector<int64_t> share(static_cast<size_t>(sources), 1);
    for (int64_t u = sources; u < 1000LL * sources; ++u)
        ++share[static_cast<size_t>(uniform(0, sources - 1))];
    // transshipment nodes dealt to the chains in random order
    std::vector<int32_t> trans;
    for (int32_t v = sources; v < n - sinks; ++v) trans.push_back(v);
    std::shuffle(trans.begin(), trans.end(), rng);
    std::vector<int32_t> chainEnd(static_cast<size_t>(sources));
    for (int32_t s = 0; s < sources; ++s) chainEnd[static_cast<size_t>(s)] = s;
    auto skeletonCost = [&] { return uniform(1, 100) <= 30 ? 10000 : uniform(1, 10000); };
    for (size_t k = 0; k < trans.size(); ++k) {
        const size_t s = k % static_cast<size_t>(sources);
        const int64_t flow = share[s];
        arc(chainEnd[s], trans[k], std::max<int64_t>(flow, uniform(100, 1000)), skeletonCost());
        chainEnd[s] = trans[k];
    }
    // each chain ends at a few sinks that share its supply
    for (int32_t s = 0; s < sources; ++s) {
        int64_t left = share[static_cast<size_t>(s)];
        const int64_t count = uniform(1, std::min<int64_t>(sinks, 8));
        for (int64_t j = 0; j < count; ++j) {
            const auto sink = static_cast<int32_t>(n - sinks + uniform(0, sinks - 1));
            const int64_t part = j + 1 == count ? left : uniform(0, left);
            left -= part;
            net.supply[static_cast<size_t>(sink)] -= part;
            arc(chainEnd[static_cast<size_t>(s)], sink, std::max<int64_t>(part, uniform(100, 1000)),
                skeletonCost());
        }
        net.supply[static_cast<size_t>(s)] += share[static_cast<size_t>(s)];
    }
    while (static_cast<int64_t>(net.tail.size()) < m) {
        const auto t = static_cast<int32_t>(uniform(0, n - 1));
        auto h = static_cast<int32_t>(uniform(0, n - 2));
        if (h >= t) ++h;
        arc(t, h, uniform(100, 1000), uniform(1, 10000));
    }
    return net;
}

// The project's own: random sparse arcs (a quarter uncapacitated), costs up to
// 10000, a ring that keeps every instance feasible, and supplies spread over
// a hundredth of the nodes.
inline Network ownRandom(int32_t n, int64_t m, int32_t seed) {
    std::mt19937_64 rng(static_cast<uint64_t>(99991 + seed));
    std::uniform_int_distribution<int32_t> node(0, n - 1), price(1, 10000), width(1, 1000);
    std::uniform_int_distribution<int32_t> quarter(0, 3);
    Network net;
    net.n = n;
    net.supply.assign(static_cast<size_t>(n), 0);
    const int64_t ring = n;
    for (int64_t k = 0; k < m; ++k) {
        int32_t t, h;
        if (k < ring) {
            t = static_cast<int32_t>(k);
            h = static_cast<int32_t>((k + 1) % n);
        } else {
            t = node(rng);
            h = node(rng);
        }
        net.tail.push_back(t);
        net.head.push_back(h);
        net.cap.push_back(k < ring || quarter(rng) == 0 ? -1 : width(rng));
        net.cost.push_back(k < ring ? 10000 : price(rng));
    }
    for (int32_t s = 0; s < std::max(1, n / 1000); ++s) {
        const int32_t amount = width(rng);
        net.supply[static_cast<size_t>(node(rng))] += amount;
        net.supply[static_cast<size_t>(node(rng))] -= amount;
    }
    return net;
}

// Network arrays of the network in the host environment env (directed at
// the tail; uncapacitated arcs get the missing value 'I', infinite).
inline NetArrays *arrays(Environment *env, const Network &net) {
    uint32_t st = 0;
    const auto m = static_cast<uint64_t>(net.tail.size());
    NetArrays *na = NetArrays_Create(env, std::max(net.n, 1), std::max<uint64_t>(m, 1), 1, 0, 0, 1,
                                     0, 0, 0, 1, 0, 0, ZT_DIRECTED_AT_TAIL, &st);
    const double infinite = std::bit_cast<double>(0xFFFFB60000000000ull);
    for (uint64_t k = 0; k < m; ++k) {
        na->tails[k] = net.tail[k];
        na->heads[k] = net.head[k];
        na->cost[k] = static_cast<double>(net.cost[k]);
        na->upper[k] = net.cap[k] < 0 ? infinite : static_cast<double>(net.cap[k]);
    }
    for (int32_t i = 0; i < net.n; ++i)
        na->nodeWeight[i] = static_cast<double>(net.supply[static_cast<size_t>(i)]);
    na->linkCount = m;
    na->nodeCount = net.n;
    return na;
}

}  // namespace mcfbench
