// Union-find over the elements 1 to n of one i32 array of n + 1 entries
// (entry 0 serves no element; callers keep node i in element i + 1).  An
// entry above 0 names the element's parent; an entry of 0 or below marks a
// root and holds 1 minus the size of its set, so a zero-filled array holds
// n singletons.  The spanning tree, the components and the flow's basis
// construction all keep their sets this way.
#pragma once

#include <cstdint>

namespace ztg {

// The root of x's set.  Every other element on the walked path is pointed
// at its grandparent as the walk passes (path halving): one pass, which
// keeps the trees as flat as full compression does in the long run.
inline int32_t ufFind(int32_t *parent, int32_t x) noexcept {
    while (parent[x] > 0) {
        const int32_t up = parent[x];
        const int32_t above = parent[up];
        if (above <= 0) return up;
        parent[x] = above;
        x = above;
    }
    return x;
}

// Joins the sets of two different roots by size: the root of the larger set
// (the smaller entry) stays root, on equal sizes b does; the surviving
// entry becomes the sum of both entries minus 1.
inline void ufLinkRoots(int32_t *parent, int32_t a, int32_t b) noexcept {
    const int32_t sum = parent[a] + parent[b] - 1;
    if (parent[a] < parent[b]) {
        parent[b] = a;
        parent[a] = sum;
    } else {
        parent[a] = b;
        parent[b] = sum;
    }
}

// Joins the sets of elements a and b; false when they were one set already.
inline bool ufUnite(int32_t *parent, int32_t a, int32_t b) noexcept {
    const int32_t ra = ufFind(parent, a);
    const int32_t rb = ufFind(parent, b);
    if (ra == rb) return false;
    ufLinkRoots(parent, ra, rb);
    return true;
}

}  // namespace ztg
