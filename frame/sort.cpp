#include "sort.h"

#include <cstring>

#include "run_timer.h"

namespace zt {

namespace {

// Ranges of fewer items than this are insertion-sorted.
constexpr int64_t kShortRange = 8;
// Above this many items the pivot is a pseudo-median of nine.
constexpr int64_t kMedianOfNineFrom = 41;
constexpr int64_t kStackDepth = 64;
constexpr int64_t kShortBudget = 64;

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

// One engine over "compare item i with item j" and "exchange items i and j".
template <typename Items>
class QuickSort {
public:
    explicit QuickSort(Items &items) : items_(items) {}

    void run(int64_t count) {
        Range stack[kStackDepth];
        int64_t top = 0;
        Range current{0, count, Mode::First};
        for (;;) {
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
                partition(current, left, right);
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

    int64_t median3(int64_t a, int64_t b, int64_t c) {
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
        items_.exchange(f, pivot);

        int64_t pa = f + 1, pb = f + 1, pc = l, pd = l;
        bool exchanged = false;
        for (;;) {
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
    }

    Items &items_;
};

// Items of any size reached through the caller's comparator.
template <SortExchange Exchange>
struct RecordItems {
    unsigned char *base;
    uint64_t size;
    SortComparator comparator;

    unsigned char *at(int64_t i) const { return base + static_cast<uint64_t>(i) * size; }
    int32_t compare(int64_t i, int64_t j) const { return comparator(at(i), at(j)); }
    void exchange(int64_t i, int64_t j) const {
        unsigned char *a = at(i);
        unsigned char *b = at(j);
        if constexpr (Exchange == SortExchange::Word) {
            uint32_t t, u;
            std::memcpy(&t, a, 4);
            std::memcpy(&u, b, 4);
            std::memcpy(a, &u, 4);
            std::memcpy(b, &t, 4);
        } else if constexpr (Exchange == SortExchange::Words) {
            for (uint64_t k = 0; k < size; k += 4) {
                uint32_t t, u;
                std::memcpy(&t, a + k, 4);
                std::memcpy(&u, b + k, 4);
                std::memcpy(a + k, &u, 4);
                std::memcpy(b + k, &t, 4);
            }
        } else {
            for (uint64_t k = 0; k < size; ++k) {
                const unsigned char t = a[k];
                a[k] = b[k];
                b[k] = t;
            }
        }
    }
};

template <SortExchange Exchange>
void sortRecords(void *base, uint64_t count, uint64_t size, SortComparator compare) {
    RecordItems<Exchange> items{static_cast<unsigned char *>(base), size, compare};
    QuickSort<RecordItems<Exchange>>(items).run(static_cast<int64_t>(count));
}

// Keys compared as doubles; a key that is not a number is neither less nor
// greater than another.
struct KeyItems {
    double *keys;
    int32_t *payload;

    int32_t compare(int64_t i, int64_t j) const {
        if (keys[i] < keys[j]) return -1;
        if (keys[i] > keys[j]) return 1;
        return 0;
    }
    void exchange(int64_t i, int64_t j) const {
        const double k = keys[i];
        keys[i] = keys[j];
        keys[j] = k;
        if (payload != nullptr) {
            const int32_t p = payload[i];
            payload[i] = payload[j];
            payload[j] = p;
        }
    }
};

}  // namespace

SortExchange Sort_ExchangeFor(const void *base, uint64_t itemSize) noexcept {
    const bool aligned = reinterpret_cast<uintptr_t>(base) % 4 == 0 && itemSize % 4 == 0;
    if (!aligned) return SortExchange::Bytes;
    return itemSize == 4 ? SortExchange::Word : SortExchange::Words;
}

void Sort_QuickSort(void *base, uint64_t count, uint64_t itemSize, SortComparator compare) noexcept {
    if (base == nullptr || count < 2 || itemSize == 0 || compare == nullptr) return;
    switch (Sort_ExchangeFor(base, itemSize)) {
    case SortExchange::Word: sortRecords<SortExchange::Word>(base, count, itemSize, compare); break;
    case SortExchange::Words: sortRecords<SortExchange::Words>(base, count, itemSize, compare); break;
    case SortExchange::Bytes: sortRecords<SortExchange::Bytes>(base, count, itemSize, compare); break;
    }
}

void Sort_Items(void *base, uint64_t count, uint64_t itemSize, SortComparator compare) noexcept {
    Sort_QuickSort(base, count, itemSize, compare);
}

void Sort_KeysWithPayload(double *keys, int32_t *payload, int32_t count) noexcept {
    if (keys == nullptr || count < 2) return;
    KeyItems items{keys, payload};
    QuickSort<KeyItems>(items).run(count);
}

uint32_t Rand_Next(uint64_t *state) noexcept {
    constexpr uint64_t kModulus = 2147483647u;  // 2^31 - 1
    constexpr uint64_t kMultiplier = 397204094u;
    if (state == nullptr) return 0;
    uint32_t x = static_cast<uint32_t>(*state);
    if (x == 0) {
        // Seed from the clock, drawing again while the seed would make 0
        // (0 or a multiple of 2^31 - 1).  The reading goes through a 64-bit
        // integer (a large double does not convert to 32 bits directly); a
        // clock that keeps answering 0 (no host clock) ends in the seed 1
        // rather than a hang.
        for (int tries = 0; x % kModulus == 0; ++tries) {
            if (tries == 1000) {
                x = 1;
                break;
            }
            const double scaled = Clock_Read() * 100.0;
            int64_t whole = 0;
            if (scaled > -9.2e18 && scaled < 9.2e18) whole = static_cast<int64_t>(scaled);
            x = static_cast<uint32_t>(static_cast<uint64_t>(whole));
        }
    }
    const uint64_t p = static_cast<uint64_t>(x) * kMultiplier;
    uint32_t r = static_cast<uint32_t>((p >> 31) + (p & 0x7FFFFFFFu));
    if (r >= kModulus) r -= static_cast<uint32_t>(kModulus);
    *state = r;
    return r;
}

}  // namespace zt
