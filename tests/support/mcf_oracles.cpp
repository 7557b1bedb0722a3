/*
 * Three peer solvers translate a Net into another library's model, solve it and reduce the result
 * to a PeerAnswer of status and objective. Each builds, solves and frees its model within one
 * call. Bounds at or beyond 1e20 count as infinite, and empty lower and upper vectors read as 0
 * and no bound. LEMON gets the values truncated to int64_t, while both GLPK paths take the
 * doubles. Results the translation does not recognise stay Failed with objective 0.
 */
#include "tests/support/mcf_oracles.h"

#include <glpk.h>
#include <lemon/network_simplex.h>
#include <lemon/smart_graph.h>

#include <cmath>
#include <cstddef>
#include <limits>

namespace mcftest {

namespace {

constexpr double kInf = 1e20;

bool infinite(double v) { return v >= kInf; }

}  // namespace

PeerAnswer lemonSolve(const Net &net, SupplyRule rule) {
    using Digraph = lemon::SmartDigraph;
    using Simplex = lemon::NetworkSimplex<Digraph, int64_t, int64_t>;
    Digraph g;
    g.reserveNode(net.n);
    g.reserveArc(net.links());
    for (int32_t i = 0; i < net.n; ++i) g.addNode();
    Digraph::ArcMap<int64_t> lower(g), upper(g), cost(g);
    Digraph::NodeMap<int64_t> supply(g, 0);
    // LEMON's own marker for an uncapacitated arc.
    const int64_t inf = std::numeric_limits<int64_t>::max();
    for (int32_t k = 0; k < net.links(); ++k) {
        const Digraph::Arc a = g.addArc(g.nodeFromId(net.tail[static_cast<size_t>(k)]),
                                        g.nodeFromId(net.head[static_cast<size_t>(k)]));
        // The cast truncates toward zero, so 2.7 becomes 2 and fractional networks become a
        // different problem here.
        lower[a] = net.lower.empty() ? 0 : static_cast<int64_t>(net.lower[static_cast<size_t>(k)]);
        upper[a] = net.upper.empty() || infinite(net.upper[static_cast<size_t>(k)])
                       ? inf
                       : static_cast<int64_t>(net.upper[static_cast<size_t>(k)]);
        cost[a] = static_cast<int64_t>(net.cost[static_cast<size_t>(k)]);
    }
    for (int32_t i = 0; i < net.n; ++i) {
        if (net.supLo.empty()) continue;
        // Only one side of the supply range is passed; the supply type tells LEMON which one it
        // is.
        const double b = rule == SupplyRule::GEQ ? net.supLo[static_cast<size_t>(i)]
                                                 : net.supHi[static_cast<size_t>(i)];
        supply[g.nodeFromId(i)] = static_cast<int64_t>(b);
    }
    Simplex ns(g);
    ns.lowerMap(lower).upperMap(upper).costMap(cost).supplyMap(supply);
    ns.supplyType(rule == SupplyRule::GEQ ? Simplex::GEQ : Simplex::LEQ);
    PeerAnswer out;
    switch (ns.run(Simplex::BLOCK_SEARCH)) {
    case Simplex::OPTIMAL:
        out.status = PeerStatus::Optimal;
        out.objective = static_cast<double>(ns.totalCost());
        break;
    case Simplex::INFEASIBLE: out.status = PeerStatus::Infeasible; break;
    case Simplex::UNBOUNDED: out.status = PeerStatus::Unbounded; break;
    }
    return out;
}

namespace {

struct VertexData {
    double rhs;
};
struct ArcData {
    double low, cap, cost, x;
};

}  // namespace

PeerAnswer glpkOutOfKilter(const Net &net) {
    glp_graph *g = glp_create_graph(sizeof(VertexData), sizeof(ArcData));
    if (net.n > 0) glp_add_vertices(g, net.n);
    // big = 1 + Σ|supLo| + Σ finite |upper| + Σ|lower| stands in for an infinite capacity.
    // Supplies ±2 and one link of upper 3 give 1 + 4 + 3 = 8.
    double big = 1.0;
    for (int32_t i = 0; i < net.n && !net.supLo.empty(); ++i)
        big += std::fabs(net.supLo[static_cast<size_t>(i)]);
    for (int32_t k = 0; k < net.links(); ++k) {
        if (!net.upper.empty() && !infinite(net.upper[static_cast<size_t>(k)]))
            big += std::fabs(net.upper[static_cast<size_t>(k)]);
        if (!net.lower.empty()) big += std::fabs(net.lower[static_cast<size_t>(k)]);
    }
    // GLPK numbers vertices from 1, hence i - 1.
    for (int32_t i = 1; i <= net.n; ++i) {
        auto *v = static_cast<VertexData *>(g->v[i]->data);
        v->rhs = net.supLo.empty() ? 0.0 : net.supLo[static_cast<size_t>(i - 1)];
    }
    // The method refuses self-loops: each carries its lower bound, or its
    // upper bound when its cost is negative, whatever the rest does.
    double loops = 0.0;
    for (int32_t k = 0; k < net.links(); ++k) {
        if (net.tail[static_cast<size_t>(k)] != net.head[static_cast<size_t>(k)]) continue;
        const double lo = net.lower.empty() ? 0.0 : net.lower[static_cast<size_t>(k)];
        const double up = net.upper.empty() ? 1e20 : net.upper[static_cast<size_t>(k)];
        // A loop of cost -2 on [0, 3] adds -6, and one of cost 4 with lower bound 1 adds 4.
        loops +=
            net.cost[static_cast<size_t>(k)] * (net.cost[static_cast<size_t>(k)] < 0 ? up : lo);
    }
    for (int32_t k = 0; k < net.links(); ++k) {
        if (net.tail[static_cast<size_t>(k)] == net.head[static_cast<size_t>(k)]) continue;
        glp_arc *a = glp_add_arc(g, net.tail[static_cast<size_t>(k)] + 1,
                                 net.head[static_cast<size_t>(k)] + 1);
        auto *d = static_cast<ArcData *>(a->data);
        d->low = net.lower.empty() ? 0.0 : net.lower[static_cast<size_t>(k)];
        d->cap = net.upper.empty() || infinite(net.upper[static_cast<size_t>(k)])
                     ? big
                     : net.upper[static_cast<size_t>(k)];
        d->cost = net.cost[static_cast<size_t>(k)];
    }
    double sol = 0.0;
    // The offset -1 for potentials asks GLPK not to store node potentials.
    const int ret = glp_mincost_okalg(g, offsetof(VertexData, rhs), offsetof(ArcData, low),
                                      offsetof(ArcData, cap), offsetof(ArcData, cost), &sol,
                                      offsetof(ArcData, x), -1);
    // sol already holds the total cost, so the graph can be freed before the status is read.
    glp_delete_graph(g);
    PeerAnswer out;
    if (ret == 0) {
        out.status = PeerStatus::Optimal;
        out.objective = sol + loops;
    } else if (ret == GLP_ENOPFS) {
        out.status = PeerStatus::Infeasible;
    }
    return out;
}

PeerAnswer glpkLp(const Net &net, bool exact) {
    glp_term_out(GLP_OFF);
    glp_prob *lp = glp_create_prob();
    glp_set_obj_dir(lp, GLP_MIN);
    if (net.n > 0) glp_add_rows(lp, net.n);
    if (net.links() > 0) glp_add_cols(lp, net.links());
    for (int32_t i = 0; i < net.n; ++i) {
        const double lo = net.supLo.empty() ? 0.0 : net.supLo[static_cast<size_t>(i)];
        const double hi = net.supHi.empty() ? 0.0 : net.supHi[static_cast<size_t>(i)];
        // For example, lo = hi = 1 gives GLP_FX, and lo -1e20 with hi 3 gives GLP_UP with the
        // lower value ignored. Empty supply vectors give fixed zero rows.
        const bool hasLo = lo > -kInf, hasHi = hi < kInf;
        int type = GLP_FR;
        if (hasLo && hasHi) type = lo == hi ? GLP_FX : GLP_DB;
        else if (hasLo) type = GLP_LO;
        else if (hasHi) type = GLP_UP;
        glp_set_row_bnds(lp, i + 1, type, hasLo ? lo : 0.0, hasHi ? hi : 0.0);
    }
    // glp_load_matrix reads its arrays from index 1, so element 0 is padding and the count is size
    // - 1.
    std::vector<int> ia(1), ja(1);
    std::vector<double> ar(1);
    for (int32_t k = 0; k < net.links(); ++k) {
        const double lo = net.lower.empty() ? 0.0 : net.lower[static_cast<size_t>(k)];
        const double hi = net.upper.empty() ? kInf : net.upper[static_cast<size_t>(k)];
        // The lower bound is always treated as finite, so a column is GLP_LO, GLP_FX or GLP_DB.
        glp_set_col_bnds(lp, k + 1, infinite(hi) ? GLP_LO : (lo == hi ? GLP_FX : GLP_DB), lo,
                         infinite(hi) ? 0.0 : hi);
        glp_set_obj_coef(lp, k + 1, net.cost[static_cast<size_t>(k)]);
        if (net.tail[static_cast<size_t>(k)] == net.head[static_cast<size_t>(k)])
            continue;  // a self-loop nets to zero
        // +1 at the tail and -1 at the head make each row's activity outflow minus inflow.
        ia.push_back(net.tail[static_cast<size_t>(k)] + 1);
        ja.push_back(k + 1);
        ar.push_back(1.0);
        ia.push_back(net.head[static_cast<size_t>(k)] + 1);
        ja.push_back(k + 1);
        ar.push_back(-1.0);
    }
    glp_load_matrix(lp, static_cast<int>(ia.size()) - 1, ia.data(), ja.data(), ar.data());
    glp_smcp parm;
    glp_init_smcp(&parm);
    parm.msg_lev = GLP_MSG_OFF;
    // With presolve off, an infeasible or unbounded program still returns 0, and glp_get_status
    // below tells the cases apart.
    parm.presolve = GLP_OFF;
    int ret = glp_simplex(lp, &parm);
    // glp_exact starts from the basis the floating-point simplex ended on and re-solves in
    // rational arithmetic.
    if (exact && ret == 0) ret = glp_exact(lp, &parm);
    PeerAnswer out;
    if (ret == 0) {
        const int st = glp_get_status(lp);
        // Other statuses such as GLP_FEAS or GLP_UNDEF leave the answer Failed.
        if (st == GLP_OPT) {
            out.status = PeerStatus::Optimal;
            out.objective = glp_get_obj_val(lp);
        } else if (st == GLP_NOFEAS) {
            out.status = PeerStatus::Infeasible;
        } else if (st == GLP_UNBND) {
            out.status = PeerStatus::Unbounded;
        }
    }
    glp_delete_prob(lp);
    return out;
}

}  // namespace mcftest
