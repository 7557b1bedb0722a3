// The module's quicksort (Sort_Items) specialised for the spanning tree's
// {index, weight} records, with the weight comparison inlined.
//
// Sort_Items reaches its comparator through a function pointer, which costs
// more than the comparison itself on tens of millions of links.  This sort
// runs the same engine (quick_sort.h) with the comparison and the exchange
// seen by the compiler, so it takes exactly the same decisions and leaves
// records of equal weight in the same order as Sort_Items with
// GraphMst_CompareWeights; Kruskal's run accepts the same tree either way.
// A test holds the two to the same permutation.
#pragma once

#include <cstdint>
#include <utility>

#include "base/quick_sort.h"

namespace zt {

// Records with a double `weight` member, compared as GraphMst_CompareWeights
// compares them (1, -1 or 0).
template <typename Record>
struct WeightItems {
    Record *items;

    int32_t compare(int64_t i, int64_t j) const {
        const double x = items[i].weight;
        const double y = items[j].weight;
        if (x > y) return 1;
        if (x < y) return -1;
        return 0;
    }
    void exchange(int64_t i, int64_t j) const { std::swap(items[i], items[j]); }
};

// Sorts count records ascending by weight, leaving equal weights in the
// order Sort_Items leaves them.
template <typename Record>
inline void SortByWeight(Record *items, uint64_t count) {
    if (items == nullptr || count < 2) return;
    quicksort::quickSort(WeightItems<Record>{items}, static_cast<int64_t>(count));
}

// The same sort, told its work as it goes (quick_sort.h); false when the
// stop ended it unsorted.
template <typename Record, typename Stop>
inline bool SortByWeightUntil(Record *items, uint64_t count, Stop &stop) {
    if (items == nullptr || count < 2) return true;
    return quicksort::quickSortUntil(WeightItems<Record>{items}, static_cast<int64_t>(count), stop);
}

}  // namespace zt
