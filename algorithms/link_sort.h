// The module's quicksort (Sort_Items) specialised for the spanning tree's
// {index, weight} records, with the weight comparison inlined.
//
// Sort_Items reaches its comparator through a function pointer, which costs
// more than the comparison itself on tens of millions of links.  This copy
// takes exactly the same decisions (insertion passes and their budgets,
// median-of-three and pseudo-median-of-nine pivots, the three-way
// partition, the order of the range stack), so it leaves records of equal
// weight in the same order as Sort_Items with GraphMst_CompareWeights, and
// Kruskal's run accepts the same tree either way.  A test holds the two to
// the same permutation; a change to the module's sort must be made here too.
#pragma once

#include <cstdint>
#include <utility>

namespace zt {

template <typename Record>
class WeightQuickSort {
public:
    explicit WeightQuickSort(Record *items) : items_(items) {}

    void run(int64_t count) {
        if (items_ == nullptr || count < 2) return;
        Range stack[kStackDepth];
        int64_t top = 0;
        Range current{0, count, Mode::First};
        for (;;) {
            bool partitionIt = false;
            if (current.count < kShortRange) {
                insertion(current, kShortBudget);
            } else if (current.mode == Mode::Partition) {
                partitionIt = true;
            } else {
                const int64_t budget = current.mode == Mode::First ? 1 : current.count;
                partitionIt = !insertion(current, budget);
            }
            if (partitionIt) {
                Range left{}, right{};
                partition(current, left, right);
                const bool leftLarger = left.count > right.count;
                const Range &larger = leftLarger ? left : right;
                const Range &smaller = leftLarger ? right : left;
                if (larger.count > 1 && top < kStackDepth) stack[top++] = larger;
                if (smaller.count > 1) {
                    current = smaller;
                    continue;
                }
            }
            if (top == 0) break;
            current = stack[--top];
        }
    }

private:
    static constexpr int64_t kShortRange = 8;
    static constexpr int64_t kMedianOfNineFrom = 41;
    static constexpr int64_t kStackDepth = 64;
    static constexpr int64_t kShortBudget = 64;

    enum class Mode : uint8_t { Partition, Insertion, First };
    struct Range {
        int64_t first;
        int64_t count;
        Mode mode;
    };

    // 1, -1 or 0, as GraphMst_CompareWeights answers.
    int32_t compare(int64_t i, int64_t j) const {
        const double x = items_[i].weight;
        const double y = items_[j].weight;
        if (x > y) return 1;
        if (x < y) return -1;
        return 0;
    }
    void exchange(int64_t i, int64_t j) { std::swap(items_[i], items_[j]); }

    bool insertion(const Range &range, int64_t budget) {
        const int64_t first = range.first;
        const int64_t end = range.first + range.count;
        for (int64_t i = first + 1; i < end; ++i) {
            for (int64_t j = i; j > first && compare(j - 1, j) > 0; --j) {
                exchange(j - 1, j);
                if (--budget == 0) return false;
            }
        }
        return true;
    }

    int64_t median3(int64_t a, int64_t b, int64_t c) const {
        const int32_t ab = compare(a, b);
        if (ab < 0) {
            if (compare(b, c) <= 0) return b;
            return compare(a, c) <= 0 ? c : a;
        }
        if (ab > 0) {
            if (compare(a, c) <= 0) return a;
            return compare(b, c) <= 0 ? c : b;
        }
        return b;
    }

    void exchangeRun(int64_t a, int64_t b, int64_t n) {
        for (int64_t k = 0; k < n; ++k) exchange(a + k, b + k);
    }

    void partition(const Range &range, Range &left, Range &right) {
        const int64_t n = range.count;
        const int64_t f = range.first;
        const int64_t l = f + n - 1;
        const int64_t m = f + n / 2;
        int64_t pivot;
        if (n < kMedianOfNineFrom) {
            pivot = median3(f, m, l);
        } else {
            const int64_t s = n / 8;
            const int64_t p1 = median3(f, f + s, f + 2 * s);
            const int64_t p2 = median3(m - s, m, m + s);
            const int64_t p3 = median3(l - 2 * s, l - s, l);
            pivot = median3(p1, p2, p3);
        }
        exchange(f, pivot);

        int64_t pa = f + 1, pb = f + 1, pc = l, pd = l;
        bool exchanged = false;
        for (;;) {
            int32_t r;
            while (pb <= pc && (r = compare(pb, f)) <= 0) {
                if (r == 0) exchange(pa++, pb);
                ++pb;
            }
            while (pb <= pc && (r = compare(pc, f)) >= 0) {
                if (r == 0) exchange(pc, pd--);
                --pc;
            }
            if (pb > pc) break;
            exchange(pb, pc);
            exchanged = true;
            ++pb;
            --pc;
        }

        int64_t r = pa - f < pb - pa ? pa - f : pb - pa;
        exchangeRun(f, pb - r, r);
        r = pd - pc < l - pd ? pd - pc : l - pd;
        exchangeRun(pb, l + 1 - r, r);

        const Mode mode = exchanged ? Mode::Partition : Mode::Insertion;
        left = Range{f, pb - pa, mode};
        right = Range{l + 1 - (pd - pc), pd - pc, mode};
    }

    Record *items_;
};

// Sorts count records (with a double `weight` member) ascending by weight,
// leaving equal weights in the order Sort_Items leaves them.
template <typename Record>
inline void SortByWeight(Record *items, uint64_t count) {
    WeightQuickSort<Record>(items).run(static_cast<int64_t>(count));
}

}  // namespace zt
