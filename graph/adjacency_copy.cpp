// The compact adjacency copy's arrays.
#include "graph/adjacency_copy.h"

#include <type_traits>

namespace ztg {

void AdjacencyCopy_Free(AdjacencyCopy *a) {
    if (a == nullptr) return;
    Environment *env = a->env;
    void *arrays[] = {a->first, a->to, a->linkIndex, a->length, a->length2, a->link};
    for (void *array : arrays) poolFree(env, array);
    *a = AdjacencyCopy{};
    // The environment survives the reset so that a later AdjacencyCopy_Reserve allocates from the
    // same pool.
    a->env = env;
}

// Sums the element sizes of the arrays present, times capacity, plus first's firstRoom. For
// example, to and length with capacity 100 and firstRoom 11 give 12 × 100 + 8 × 11 = 1288.
uint64_t AdjacencyCopy_Bytes(const AdjacencyCopy *a) {
    if (a == nullptr) return 0;
    uint64_t perEntry = 0;
    if (a->to != nullptr) perEntry += sizeof(int32_t);
    if (a->linkIndex != nullptr) perEntry += sizeof(int64_t);
    if (a->length != nullptr) perEntry += sizeof(double);
    if (a->length2 != nullptr) perEntry += sizeof(double);
    if (a->link != nullptr) perEntry += sizeof(GraphLink *);
    uint64_t bytes = perEntry * static_cast<uint64_t>(std::max<int64_t>(a->capacity, 0));
    if (a->first != nullptr)
        bytes += sizeof(int64_t) * static_cast<uint64_t>(std::max<int64_t>(a->firstRoom, 0));
    return bytes;
}

bool AdjacencyCopy_Reserve(AdjacencyCopy *a, int32_t nodes, int64_t entries, uint32_t payload) {
    Environment *env = a->env;
    // A negative node count counts as 0, so first always gets at least one entry. The widening
    // before adding 1 keeps INT32_MAX from overflowing.
    const int64_t firstCount = int64_t{std::max(nodes, 0)} + 1;
    // first is replaced, not grown, so its old contents are lost; the fill rewrites every entry it
    // uses.
    if (a->first == nullptr || a->firstRoom < firstCount) {
        poolFree(env, a->first);
        a->first = allocLargeArray<int64_t>(env, static_cast<uint64_t>(firstCount), false);
        a->firstRoom = a->first != nullptr ? firstCount : 0;
        if (a->first == nullptr) return false;
    }
    // Arrays whose bit is absent from payload are freed first, so they are never grown.
    auto drop = [&](auto *&array, uint32_t bit) {
        if ((payload & bit) != 0) return;
        poolFree(env, array);
        array = nullptr;
    };
    drop(a->linkIndex, kAdjacencyLinkIndex);
    drop(a->length, kAdjacencyLength);
    drop(a->length2, kAdjacencyLength2);
    drop(a->link, kAdjacencyLink);
    const auto from = static_cast<uint64_t>(a->capacity);
    // Capacity never shrinks. With capacity 100 and entries 40, want is 100, and arrays already
    // present are kept as they are.
    const auto want = std::max(static_cast<uint64_t>(std::max<int64_t>(entries, 1)), from);
    auto grow = [&](auto *&array, bool wanted) {
        using T = std::remove_reference_t<decltype(*array)>;
        if (!wanted || (array != nullptr && want == from)) return true;
        T *grown = array == nullptr ? allocLargeArray<T>(env, want, false)
                                    : reallocArray(env, array, from, want, false);
        // On failure capacity stays at from, even though arrays grown before it already hold want
        // entries.
        if (grown == nullptr) return false;
        array = grown;
        return true;
    };
    if (!grow(a->to, true) || !grow(a->linkIndex, (payload & kAdjacencyLinkIndex) != 0) ||
        !grow(a->length, (payload & kAdjacencyLength) != 0) ||
        !grow(a->length2, (payload & kAdjacencyLength2) != 0) ||
        !grow(a->link, (payload & kAdjacencyLink) != 0))
        return false;
    a->capacity = static_cast<int64_t>(want);
    return true;
}

}  // namespace ztg
