// Allocation through an Environment's host pool, and the bit tests of
// missing values, shared by the graph store and its containers.
#pragma once

#include <cstdint>
#include <cstring>

#include "base/text.h"
#include "ztarbo.h"

namespace ztg {

inline bool envUsable(const Environment *env) { return env != nullptr && env->pool != nullptr; }

// The host pool answers a usable block for size 0, but a few stand-ins do
// not; asking for at least one word keeps every answer non-null on success.
inline void *poolAlloc(const Environment *env, uint64_t bytes, bool zero) {
    if (!envUsable(env)) return nullptr;
    return env->pool->Allocate(env->pool, bytes == 0 ? 8 : bytes, zero ? ZT_POOL_ZERO_FILL : 0u);
}

// Grows (or shrinks) a block; the bytes from oldBytes on are zeroed when
// asked, whatever the host does with the flag.  Null on failure, the old
// block then unchanged.
inline void *poolRealloc(const Environment *env, void *memory, uint64_t oldBytes, uint64_t bytes,
                         bool zero) {
    if (!envUsable(env)) return nullptr;
    if (memory == nullptr) return poolAlloc(env, bytes, zero);
    void *p = env->pool->Reallocate(env->pool, memory, bytes == 0 ? 8 : bytes,
                                    zero ? ZT_POOL_ZERO_FILL : 0u);
    if (p != nullptr && zero && bytes > oldBytes)
        std::memset(static_cast<uint8_t *>(p) + oldBytes, 0, bytes - oldBytes);
    return p;
}

inline void poolFree(const Environment *env, void *memory) {
    if (memory != nullptr && envUsable(env)) env->pool->Free(env->pool, memory);
}

// Asks the kernel to back a large block with huge pages where it can, and
// to fault the block in at once: a work area of hundreds of megabytes
// otherwise costs one page fault per page on first touch, which can
// outweigh the work done in it (on a virtual machine a fault costs
// microseconds, and a huge page is only granted reliably when it is asked
// for in one go).  Meant for blocks that a solve uses whole, so the memory
// held is the same; a block used only in part is held whole.  Only the
// whole pages inside the block are advised; a refusal changes nothing.
void adviseHugePages(void *memory, uint64_t bytes);

template <typename T>
T *allocArray(const Environment *env, uint64_t count, bool zero) {
    if (count > UINT64_MAX / sizeof(T)) return nullptr;
    return static_cast<T *>(poolAlloc(env, count * sizeof(T), zero));
}

// The same, advised to huge pages when it is large: for the arrays of a
// solve that are filled once and swept many times.
template <typename T>
T *allocLargeArray(const Environment *env, uint64_t count, bool zero) {
    T *p = allocArray<T>(env, count, zero);
    if (p != nullptr) adviseHugePages(p, count * sizeof(T));
    return p;
}

template <typename T>
T *reallocArray(const Environment *env, T *memory, uint64_t oldCount, uint64_t count, bool zero) {
    if (count > UINT64_MAX / sizeof(T)) return nullptr;
    return static_cast<T *>(
        poolRealloc(env, memory, oldCount * sizeof(T), count * sizeof(T), zero));
}

// ---- missing values (zt::IsMissing of base/text.h tells them)
inline uint64_t bitsOf(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}
// A weight as the algorithms count it: 1.0 for a missing value.
inline double weightOrOne(double w) { return zt::IsMissing(w) ? 1.0 : w; }
// Any NaN pattern, the missing values included.
inline bool isNaNBits(double v) {
    const uint64_t b = bitsOf(v);
    return (b & 0x7FF0000000000000ull) == 0x7FF0000000000000ull && (b & 0x000FFFFFFFFFFFFFull) != 0;
}
// The verdicts of the weight and cost checks beside 0 (every value usable).
inline constexpr int32_t kValueOutOfRange = -3;  // magnitude beyond the limit, or a NaN
inline constexpr int32_t kValueMissing = -4;     // a missing value
// The weight and cost checks: 0, kValueMissing for a missing value,
// kValueOutOfRange for a value whose magnitude exceeds the limit (any other
// NaN counts as such).
inline int32_t checkValue(double v, double limit) {
    if (zt::IsMissing(v)) return kValueMissing;
    if (isNaNBits(v)) return kValueOutOfRange;
    const double a = v < 0.0 ? -v : v;
    return a > limit ? kValueOutOfRange : 0;
}

inline void setStatus(uint32_t *status, uint32_t value) {
    if (status != nullptr) *status = value;
}

}  // namespace ztg
