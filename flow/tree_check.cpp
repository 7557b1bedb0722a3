// A debug check of the spanning tree that the simplex keeps: the preorder
// thread and its inverse, subtree sizes and lasts, tree arcs equal to the
// predecessor arcs, zero reduced cost on tree arcs and flows within their
// capacities.  Off by default; tests turn it on, and the simplex run then
// checks the tree after every pivot.
#include <atomic>
#include <cmath>

#include "flow/mcf.h"
#include "flow/mcf_numerics.h"
#include "graph/graph_mem.h"

namespace zt {

namespace {

std::atomic<bool> gEnabled{false};
std::atomic<int64_t> gFailures{0};
std::atomic<int64_t> gChecks{0};

}  // namespace

void Mcf_SetTreeCheck(bool on) noexcept { gEnabled.store(on); }
bool Mcf_TreeCheckEnabled() noexcept { return gEnabled.load(std::memory_order_relaxed); }
int64_t Mcf_TreeCheckFailures() noexcept { return gFailures.load(); }
int64_t Mcf_TreeCheckCount() noexcept { return gChecks.load(); }
void Mcf_ResetTreeCheck() noexcept {
    gFailures.store(0);
    gChecks.store(0);
}

int64_t Mcf_CheckTree(const MCF *r, double optTol) noexcept {
    gChecks.fetch_add(1);
    int64_t bad = 0;
    const int32_t root = r->tree._root;
    const int32_t count = root + 1;  // nodes 0 to root
    Environment *env = r->env;
    auto *order = ztg::allocArray<int32_t>(env, static_cast<uint64_t>(count), false);
    auto *pos = ztg::allocArray<int32_t>(env, static_cast<uint64_t>(count), true);
    auto *childSizes = ztg::allocArray<int64_t>(env, static_cast<uint64_t>(count), true);
    if (order == nullptr || pos == nullptr || childSizes == nullptr) {
        ztg::poolFree(env, order);
        ztg::poolFree(env, pos);
        ztg::poolFree(env, childSizes);
        return 0;
    }
    for (int32_t i = 0; i < count; ++i) pos[i] = -1;

    if (r->tree._parent[root] != -1 || r->tree._pred_arc[root] != -1) ++bad;
    // The thread is a cyclic preorder through every node once; the reverse
    // thread is its inverse.
    int32_t u = root;
    for (int32_t k = 0; k < count; ++k) {
        if (u < 0 || u >= count || pos[u] != -1) {
            ++bad;
            break;
        }
        pos[u] = k;
        order[k] = u;
        const int32_t next = r->tree._thread[u];
        if (next < 0 || next >= count || r->tree._thread_back[next] != u) ++bad;
        u = next;
    }
    if (u != root) ++bad;
    const bool threadSound = bad == 0;

    const double tol = optTol > 0 ? optTol : kMcfDefaultTol;
    int64_t treeArcs = 0;
    for (uint64_t e = 0; e < r->allArcNum; ++e) {
        if (r->arcs._state[e] == kStateTree) ++treeArcs;
        const double f = r->arcs._flow[e], c = r->arcs._cap[e];
        const double slack = tol * (1.0 + std::fabs(c));
        if (f < -slack || f > c + slack) ++bad;
    }
    if (treeArcs != root) ++bad;

    for (int32_t v = 0; v < count && threadSound; ++v) {
        if (v == root) continue;
        const int32_t p = r->tree._parent[v];
        if (p < 0 || p >= count) {
            ++bad;
            continue;
        }
        childSizes[p] += r->tree._subtree_size[v];
        // a child follows its parent in preorder, inside the parent's block
        if (!(pos[p] < pos[v] && pos[v] <= pos[p] + r->tree._subtree_size[p] - 1)) ++bad;
        const int32_t e = r->tree._pred_arc[v];
        if (e < 0 || static_cast<uint64_t>(e) >= r->allArcNum || r->arcs._state[e] != kStateTree) {
            ++bad;
            continue;
        }
        const int32_t s = r->arcs._source[e], t = r->arcs._target[e];
        if (r->tree._pred_sign[v] == 1 ? (s != v || t != p)
                                       : (r->tree._pred_sign[v] != -1 || t != v || s != p))
            ++bad;
        const double red = r->arcs._cost[e] + r->tree._pi[s] - r->tree._pi[t];
        const double scale = 1.0 + std::fabs(r->arcs._cost[e]) + std::fabs(r->tree._pi[s]) +
                             std::fabs(r->tree._pi[t]);
        if (std::fabs(red) > 1e-9 * scale) ++bad;
    }
    for (int32_t v = 0; v < count && threadSound; ++v) {
        const int32_t size = r->tree._subtree_size[v];
        if (size != childSizes[v] + 1) ++bad;
        const int32_t lastPos = pos[v] + size - 1;
        if (size < 1 || lastPos >= count || order[lastPos] != r->tree._subtree_last[v]) ++bad;
    }
    ztg::poolFree(env, order);
    ztg::poolFree(env, pos);
    ztg::poolFree(env, childSizes);
    if (bad != 0) gFailures.fetch_add(bad);
    return bad;
}

}  // namespace zt
