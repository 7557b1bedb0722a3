// The engine of the module's quicksort, over "compare item i with item j"
// and "exchange items i and j".
//
// Short ranges and ranges that look sorted go to insertion sort; pivots are
// medians of three, or pseudo-medians of nine from 41 items on; the
// partition gathers the items equal to the pivot at both ends and swaps
// them into the middle.  The sort entries (Sort_Items and the rest) and the
// spanning tree's inlined weight sort both run this one engine, so that
// they take exactly the same decisions and leave equal items in the same
// order.
//
// Items is a small value with
//   int32_t compare(int64_t i, int64_t j) const;  // <0, 0, >0
//   void exchange(int64_t i, int64_t j) const;
// it is held by value, so that the compiler sees its members as locals in
// the loops.
//
// A sort that must stop on request takes a Stop with
//   bool due(uint64_t work);  // true: leave the sort unfinished
// which it is told the items of every range before it works on them; a
// sort without one (NoStop) runs exactly as it would with a stop that
// never answers true.
#pragma once

#include <cstdint>
#include <type_traits>

namespace zt::quicksort {

// Ranges of fewer items than this are insertion-sorted.
inline constexpr int64_t kShortRange = 8;
// Above this many items the pivot is a pseudo-median of nine.
inline constexpr int64_t kMedianOfNineFrom = 41;
inline constexpr int64_t kStackDepth = 64;
inline constexpr int64_t kShortBudget = 64;
// A stop is told of a partition's scan as it goes, once per this many items.
inline constexpr int64_t kTellEvery = int64_t{1} << 16;

enum class Mode : uint8_t {
    Partition,  // partition next
    Insertion,  // insertion sort with a budget of the count, then partition if it runs out
    First,      // the whole array: one insertion pass with a budget of one exchange
};

struct Range {
    int64_t first;
    int64_t count;
    Mode mode;
};

struct NoStop {};

template <typename Items, typename Stop = NoStop>
class QuickSort {
public:
    explicit QuickSort(const Items &items, Stop *stop = nullptr) : items_(items), stop_(stop) {}

    // False when the stop left the items unsorted.
    bool run(int64_t count) {
        Range stack[kStackDepth];
        int64_t top = 0;
        Range current{0, count, Mode::First};
        for (;;) {
            if constexpr (!std::is_same_v<Stop, NoStop>) {
                if (stop_->due(static_cast<uint64_t>(current.count))) return false;
            }
            bool partitionIt = false;
            if (current.count < kShortRange) {
                insertion(current, kShortBudget);  // at most 21 exchanges: never runs out
            } else if (current.mode == Mode::Partition) {
                partitionIt = true;
            } else {
                const int64_t budget = current.mode == Mode::First ? 1 : current.count;
                partitionIt = !insertion(current, budget);
            }
            if (partitionIt) {
                Range left{}, right{};
                if (!partition(current, left, right)) return false;
                const bool leftLarger = left.count > right.count;
                const Range &larger = leftLarger ? left : right;
                const Range &smaller = leftLarger ? right : left;
                // The smaller part goes on at once, so the stack holds at most
                // log2(count) ranges.
                if (larger.count > 1 && top < kStackDepth) stack[top++] = larger;
                if (smaller.count > 1) {
                    current = smaller;
                    continue;
                }
            }
            if (top == 0) break;
            current = stack[--top];
        }
        return true;
    }

private:
    // Answers false when the budget ran out (the range then is partitioned as
    // it stands), true when the range is sorted.
    bool insertion(const Range &range, int64_t budget) {
        const int64_t first = range.first;
        const int64_t end = range.first + range.count;
        for (int64_t i = first + 1; i < end; ++i) {
            for (int64_t j = i; j > first && items_.compare(j - 1, j) > 0; --j) {
                items_.exchange(j - 1, j);
                if (--budget == 0) return false;
            }
        }
        return true;
    }

    int64_t median3(int64_t a, int64_t b, int64_t c) const {
        const int32_t ab = items_.compare(a, b);
        if (ab < 0) {
            if (items_.compare(b, c) <= 0) return b;
            return items_.compare(a, c) <= 0 ? c : a;
        }
        if (ab > 0) {
            if (items_.compare(a, c) <= 0) return a;
            return items_.compare(b, c) <= 0 ? c : b;
        }
        return b;
    }

    void exchangeRun(int64_t a, int64_t b, int64_t n) {
        for (int64_t k = 0; k < n; ++k) items_.exchange(a + k, b + k);
    }

    // False when the stop ended the scan (the range is then left part done).
    bool partition(const Range &range, Range &left, Range &right) {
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
        items_.exchange(f, pivot);

        int64_t pa = f + 1, pb = f + 1, pc = l, pd = l;
        bool exchanged = false;
        [[maybe_unused]] int64_t told = 0;  // items of the scan the stop was told of
        for (;;) {
            if constexpr (!std::is_same_v<Stop, NoStop>) {
                // A large range is a long scan of its own.
                const int64_t scanned = (pb - f) + (l - pc);
                if (scanned - told >= kTellEvery) {
                    if (stop_->due(static_cast<uint64_t>(scanned - told))) return false;
                    told = scanned;
                }
            }
            int32_t r;
            while (pb <= pc && (r = items_.compare(pb, f)) <= 0) {
                if (r == 0) items_.exchange(pa++, pb);
                ++pb;
            }
            while (pb <= pc && (r = items_.compare(pc, f)) >= 0) {
                if (r == 0) items_.exchange(pc, pd--);
                --pc;
            }
            if (pb > pc) break;
            items_.exchange(pb, pc);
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
        return true;
    }

    const Items items_;
    Stop *stop_;
};

// Sorts count items (count may be below 2).
template <typename Items>
inline void quickSort(const Items &items, int64_t count) {
    QuickSort<Items>(items).run(count);
}

// The same sort, told the work of every range; false when stop ended it
// with the items in some order of its own.
template <typename Items, typename Stop>
inline bool quickSortUntil(const Items &items, int64_t count, Stop &stop) {
    return QuickSort<Items, Stop>(items, &stop).run(count);
}

}  // namespace zt::quicksort
