/*
 * Sorts records of any size through a caller's comparator, and double keys with an optional int32
 * payload, by handing quicksort::quickSort an items object whose compare and exchange members
 * reach the data. It also draws pseudo-random numbers. Sort_QuickSort picks once, from the base
 * address and the item size, how items are exchanged, then runs the matching RecordItems
 * instantiation, so no exchange branches on the size. Rand_Next keeps its generator state in the
 * caller's word and reads the host clock only when that word is zero.
 */
#include "base/sort.h"

#include <cstring>

#include "base/quick_sort.h"
#include "base/toolkit.h"

namespace zt {

namespace {

// Items of any size reached through the caller's comparator.
template <SortExchange Exchange>
struct RecordItems {
    unsigned char *base;
    uint64_t size;
    SortComparator comparator;

    // Index times size in 64 bits: item i starts i * size bytes past base.
    unsigned char *at(int64_t i) const { return base + static_cast<uint64_t>(i) * size; }
    int32_t compare(int64_t i, int64_t j) const { return comparator(at(i), at(j)); }
    void exchange(int64_t i, int64_t j) const {
        unsigned char *a = at(i);
        unsigned char *b = at(j);
        // Word and Words are chosen only when base and size are both multiples of 4, so every
        // 4-byte chunk starts on a word boundary; memcpy moves each chunk without type punning.
        if constexpr (Exchange == SortExchange::Word) {
            uint32_t t, u;
            std::memcpy(&t, a, 4);
            std::memcpy(&u, b, 4);
            std::memcpy(a, &u, 4);
            std::memcpy(b, &t, 4);
        } else if constexpr (Exchange == SortExchange::Words) {
            // Size is a multiple of 4 here, so k steps onto size exactly and no partial word is
            // touched.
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
    quicksort::quickSort(RecordItems<Exchange>{static_cast<unsigned char *>(base), size, compare},
                         static_cast<int64_t>(count));
}

// Keys compared as doubles; a key that is not a number is neither less nor
// greater than another.
struct KeyItems {
    double *keys;
    int32_t *payload;

    // A NaN key, which every missing value is, makes both tests false and answers 0, so it ties
    // with any key.
    int32_t compare(int64_t i, int64_t j) const {
        if (keys[i] < keys[j]) return -1;
        if (keys[i] > keys[j]) return 1;
        return 0;
    }
    void exchange(int64_t i, int64_t j) const {
        const double k = keys[i];
        keys[i] = keys[j];
        keys[j] = k;
        // The payload moves only here, in step with its key, so payload[i] still belongs to
        // keys[i] after the sort.
        if (payload != nullptr) {
            const int32_t p = payload[i];
            payload[i] = payload[j];
            payload[j] = p;
        }
    }
};

}  // namespace

SortExchange Sort_ExchangeFor(const void *base, uint64_t itemSize) noexcept {
    // Both must be multiples of 4: an aligned base with size 6 would put item 1 at offset 6, so
    // that case goes byte by byte.
    const bool aligned = reinterpret_cast<uintptr_t>(base) % 4 == 0 && itemSize % 4 == 0;
    if (!aligned) return SortExchange::Bytes;
    return itemSize == 4 ? SortExchange::Word : SortExchange::Words;
}

void Sort_QuickSort(void *base, uint64_t count, uint64_t itemSize,
                    SortComparator compare) noexcept {
    // Fewer than two items, a zero size or no comparator leave the range untouched.
    if (base == nullptr || count < 2 || itemSize == 0 || compare == nullptr) return;
    switch (Sort_ExchangeFor(base, itemSize)) {
    case SortExchange::Word: sortRecords<SortExchange::Word>(base, count, itemSize, compare); break;
    case SortExchange::Words:
        sortRecords<SortExchange::Words>(base, count, itemSize, compare);
        break;
    case SortExchange::Bytes:
        sortRecords<SortExchange::Bytes>(base, count, itemSize, compare);
        break;
    }
}

void Sort_Items(void *base, uint64_t count, uint64_t itemSize, SortComparator compare) noexcept {
    Sort_QuickSort(base, count, itemSize, compare);
}

void Sort_KeysWithPayload(double *keys, int32_t *payload, int32_t count) noexcept {
    if (keys == nullptr || count < 2) return;
    quicksort::quickSort(KeyItems{keys, payload}, count);
}

uint32_t Rand_Next(uint64_t *state) noexcept {
    // With a prime modulus of 2^31 - 1, a nonzero x below it never produces 0.
    constexpr uint64_t kModulus = 2147483647u;  // 2^31 - 1
    constexpr uint64_t kMultiplier = 397204094u;
    if (state == nullptr) return 0;
    // Only the low 32 bits of the state count; x at most 2^32 - 1 keeps x * kMultiplier below
    // 2^61.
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
            // Converting an out-of-range double to an integer is undefined, so readings beyond
            // about ±9.2e18 hundredths stay 0 and are drawn again.
            if (scaled > -9.2e18 && scaled < 9.2e18) whole = static_cast<int64_t>(scaled);
            // Keeps the low 32 bits of the clock in hundredths of a second.
            x = static_cast<uint32_t>(static_cast<uint64_t>(whole));
        }
    }
    const uint64_t p = static_cast<uint64_t>(x) * kMultiplier;
    // Since 2^31 leaves 1 mod 2^31 - 1, the high part plus the low 31 bits is congruent to p; that
    // sum is below 2^31 + 2^30, so one subtraction brings it under the modulus.
    uint32_t r = static_cast<uint32_t>((p >> 31) + (p & 0x7FFFFFFFu));
    if (r >= kModulus) r -= static_cast<uint32_t>(kModulus);
    *state = r;
    return r;
}

}  // namespace zt
