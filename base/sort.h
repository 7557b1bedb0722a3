// The module's sort (an engineered quicksort with an explicit stack) and its
// pseudo-random number generator.
#pragma once

#include <cstdint>

namespace zt {

// Negative, zero or positive as item a sorts before, with or after item b.
using SortComparator = int32_t (*)(const void *a, const void *b);

// Sorts count items of itemSize bytes in place, ascending.  Allocates
// nothing.  Short ranges and ranges that look sorted go to insertion sort;
// pivots are medians of three, or pseudo-medians of nine above 40 items;
// the partition gathers the items equal to the pivot.
void Sort_QuickSort(void *base, uint64_t count, uint64_t itemSize, SortComparator compare) noexcept;
// The same operation under the name the algorithms call; both names are fixed, neither goes.
void Sort_Items(void *base, uint64_t count, uint64_t itemSize, SortComparator compare) noexcept;

// Sorts the keys ascending and moves payload[i] with every move of keys[i]
// (payload may be null).  Keys that are not numbers compare neither less
// nor greater than any key.
void Sort_KeysWithPayload(double *keys, int32_t *payload, int32_t count) noexcept;

// The next value of x * 397204094 mod (2^31 - 1), with x the low 32 bits of
// the state; a zero state is first seeded from the clock.  The new value is
// stored into the whole state word.
uint32_t Rand_Next(uint64_t *state) noexcept;

// How Sort_QuickSort exchanges items of a size at a base address: one 32-bit
// word (size 4, both aligned), a run of 32-bit words (both multiples of 4),
// or byte by byte.
enum class SortExchange { Word, Words, Bytes };
SortExchange Sort_ExchangeFor(const void *base, uint64_t itemSize) noexcept;

}  // namespace zt
