// The quicksort in both forms, and the random number generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "base/quick_sort.h"
#include "base/sort.h"
#include "base/toolkit.h"
#include "host/zt_standin.h"
#include "ztarbo.h"

namespace {

int64_t g_calls = 0;

int32_t compareInts(const void *a, const void *b) {
    ++g_calls;
    int32_t x, y;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    return x < y ? -1 : (x > y ? 1 : 0);
}

int64_t sortCounting(std::vector<int32_t> &v) {
    g_calls = 0;
    zt::Sort_QuickSort(v.data(), v.size(), sizeof(int32_t), compareInts);
    return g_calls;
}

TEST(BaseSort, ComparatorCounts) {
    std::vector<int32_t> none;
    EXPECT_EQ(sortCounting(none), 0);
    std::vector<int32_t> one = {5};
    EXPECT_EQ(sortCounting(one), 0);
    EXPECT_EQ(one[0], 5);

    // Already sorted: one insertion pass, n - 1 comparisons.
    std::vector<int32_t> sorted(1000);
    for (int i = 0; i < 1000; ++i) sorted[static_cast<size_t>(i)] = i;
    EXPECT_EQ(sortCounting(sorted), 999);
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));

    // Equal items never compare greater: also one pass.
    std::vector<int32_t> equal(100, 7);
    EXPECT_EQ(sortCounting(equal), 99);

    // Descending: the first exchange ends the pass and partitioning follows.
    std::vector<int32_t> descending(100);
    for (int i = 0; i < 100; ++i) descending[static_cast<size_t>(i)] = 100 - i;
    const int64_t calls = sortCounting(descending);
    EXPECT_GT(calls, 99);
    EXPECT_LT(calls, 1000);  // an insertion sort to the end would take 4950
    EXPECT_TRUE(std::is_sorted(descending.begin(), descending.end()));

    // Short arrays are insertion-sorted: n - 1 comparisons when sorted.
    for (int n = 2; n < 8; ++n) {
        std::vector<int32_t> v(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = i;
        EXPECT_EQ(sortCounting(v), n - 1) << n;
    }
}

// Records of a given size whose first 4 bytes are the key and whose other
// bytes are a tag derived from the record's original position.
struct Records {
    std::size_t size;
    std::vector<unsigned char> bytes;

    Records(std::size_t itemSize, const std::vector<int32_t> &keys, std::size_t offset = 0)
        : size(itemSize), bytes(offset + itemSize * keys.size()) {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            unsigned char *r = at(i, offset);
            std::memcpy(r, &keys[i], 4);
            for (std::size_t k = 4; k < itemSize; ++k)
                r[k] = static_cast<unsigned char>(i * 31 + k);
        }
    }
    unsigned char *at(std::size_t i, std::size_t offset) {
        return bytes.data() + offset + i * size;
    }
};

std::vector<std::vector<unsigned char>> asItems(Records &r, std::size_t n, std::size_t offset) {
    std::vector<std::vector<unsigned char>> items;
    for (std::size_t i = 0; i < n; ++i)
        items.emplace_back(r.at(i, offset), r.at(i, offset) + r.size);
    return items;
}

std::vector<int32_t> pattern(int kind, std::size_t n, std::mt19937 &rng) {
    std::vector<int32_t> v(n);
    std::uniform_int_distribution<int32_t> wide(-1000000, 1000000), narrow(0, 5);
    for (std::size_t i = 0; i < n; ++i) {
        const int32_t k = static_cast<int32_t>(i);
        switch (kind) {
        case 0: v[i] = wide(rng); break;                                          // random
        case 1: v[i] = narrow(rng); break;                                        // many equal
        case 2: v[i] = k; break;                                                  // sorted
        case 3: v[i] = -k; break;                                                 // descending
        case 4: v[i] = std::min<int32_t>(k, static_cast<int32_t>(n) - k); break;  // organ pipe
        case 5: v[i] = k % 17; break;                                             // sawtooth
        default: v[i] = k + (i % 50 == 0 ? 3 : 0); break;                         // nearly sorted
        }
    }
    return v;
}

// Against std::sort: the keys end ascending and the records are the same
// multiset (each moved whole), for every exchange width.
TEST(BaseSort, MatchesStdSortForAllItemSizes) {
    std::mt19937 rng(12345);
    const std::size_t sizes[] = {0, 1, 2, 3, 7, 8, 9, 40, 41, 42, 100, 1000, 5000};
    for (std::size_t itemSize : {4u, 12u, 6u}) {
        for (std::size_t offset : {std::size_t{0}, std::size_t{2}}) {
            for (int kind = 0; kind < 7; ++kind) {
                for (std::size_t n : sizes) {
                    SCOPED_TRACE(::testing::Message() << "size " << itemSize << " offset " << offset
                                                      << " pattern " << kind << " n " << n);
                    const std::vector<int32_t> keys = pattern(kind, n, rng);
                    Records records(itemSize, keys, offset);
                    auto expected = asItems(records, n, offset);
                    zt::Sort_QuickSort(records.at(0, offset), n, itemSize, compareInts);
                    auto got = asItems(records, n, offset);
                    for (std::size_t i = 1; i < n; ++i) {
                        int32_t a, b;
                        std::memcpy(&a, got[i - 1].data(), 4);
                        std::memcpy(&b, got[i].data(), 4);
                        ASSERT_LE(a, b) << "at " << i;
                    }
                    std::sort(expected.begin(), expected.end());
                    std::sort(got.begin(), got.end());
                    ASSERT_EQ(got, expected);
                }
            }
        }
    }
}

TEST(BaseSort, ExchangeWidths) {
    alignas(8) unsigned char buffer[64] = {};
    EXPECT_EQ(zt::Sort_ExchangeFor(buffer, 4), zt::SortExchange::Word);
    EXPECT_EQ(zt::Sort_ExchangeFor(buffer, 12), zt::SortExchange::Words);
    EXPECT_EQ(zt::Sort_ExchangeFor(buffer, 8), zt::SortExchange::Words);
    EXPECT_EQ(zt::Sort_ExchangeFor(buffer, 6), zt::SortExchange::Bytes);
    EXPECT_EQ(zt::Sort_ExchangeFor(buffer + 2, 4), zt::SortExchange::Bytes);
    EXPECT_EQ(zt::Sort_ExchangeFor(buffer + 2, 12), zt::SortExchange::Bytes);
}

TEST(BaseSort, SortItemsIsTheSameSort) {
    std::vector<int32_t> a = {5, 3, 9, 1, 1, 8, 2, 7, 6, 4, 0};
    std::vector<int32_t> b = a;
    zt::Sort_QuickSort(a.data(), a.size(), 4, compareInts);
    zt::Sort_Items(b.data(), b.size(), 4, compareInts);
    EXPECT_EQ(a, b);
    EXPECT_TRUE(std::is_sorted(a.begin(), a.end()));
}

TEST(BaseSort, KeysCarryTheirPayload) {
    std::mt19937 rng(777);
    for (int kind = 0; kind < 7; ++kind) {
        for (int32_t n : {0, 1, 5, 8, 41, 300, 4000}) {
            SCOPED_TRACE(::testing::Message() << "pattern " << kind << " n " << n);
            const std::vector<int32_t> ints = pattern(kind, static_cast<size_t>(n), rng);
            std::vector<double> keys(ints.begin(), ints.end());
            for (double &k : keys) k *= 0.5;
            std::vector<int32_t> payload(static_cast<size_t>(n));
            for (int32_t i = 0; i < n; ++i) payload[static_cast<size_t>(i)] = i;
            const std::vector<double> original = keys;
            zt::Sort_KeysWithPayload(keys.data(), payload.data(), n);
            ASSERT_TRUE(std::is_sorted(keys.begin(), keys.end()));
            std::vector<int32_t> seen = payload;
            std::sort(seen.begin(), seen.end());
            for (int32_t i = 0; i < n; ++i) {
                ASSERT_EQ(seen[static_cast<size_t>(i)], i);
                ASSERT_EQ(keys[static_cast<size_t>(i)],
                          original[static_cast<size_t>(payload[static_cast<size_t>(i)])])
                    << "payload moved with its key";
            }
        }
    }
    // Keys alone, and keys that are not numbers: every pair stays together.
    std::vector<double> keys = {3, 1, 2};
    zt::Sort_KeysWithPayload(keys.data(), nullptr, 3);
    EXPECT_EQ(keys, (std::vector<double>{1, 2, 3}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> mixed = {5, nan, 1, 4, nan, 2, 9, 0, 3, 8, nan, 7};
    std::vector<int32_t> payload(mixed.size());
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<int32_t>(i);
    const std::vector<double> original = mixed;
    zt::Sort_KeysWithPayload(mixed.data(), payload.data(), static_cast<int32_t>(mixed.size()));
    for (std::size_t i = 0; i < mixed.size(); ++i) {
        const double was = original[static_cast<size_t>(payload[i])];
        EXPECT_TRUE(std::isnan(was) ? std::isnan(mixed[i]) : mixed[i] == was);
    }
}

// ---- the method read literally, to pin the exact permutation (ties
// included) that the spanning tree and the flow rely on.  Items are
// (key, original position); only keys are compared.
struct Item {
    int32_t key;
    int32_t position;
};

struct LiteralQuickSort {
    std::vector<Item> &a;
    int32_t cmp(int64_t i, int64_t j) const {
        return a[static_cast<size_t>(i)].key < a[static_cast<size_t>(j)].key
                   ? -1
                   : (a[static_cast<size_t>(i)].key > a[static_cast<size_t>(j)].key ? 1 : 0);
    }
    void swap(int64_t i, int64_t j) {
        std::swap(a[static_cast<size_t>(i)], a[static_cast<size_t>(j)]);
    }

    // Insertion sort of [f, f + n) with a budget of exchanges; false when it ran out.
    bool insertion(int64_t f, int64_t n, int64_t budget) {
        for (int64_t i = f + 1; i < f + n; ++i)
            for (int64_t j = i; j > f && cmp(j - 1, j) > 0; --j) {
                swap(j - 1, j);
                if (--budget == 0) return false;
            }
        return true;
    }
    int64_t median(int64_t x, int64_t y, int64_t z) const {
        if (cmp(x, y) < 0) return cmp(y, z) <= 0 ? y : (cmp(x, z) <= 0 ? z : x);
        if (cmp(x, y) > 0) return cmp(x, z) <= 0 ? x : (cmp(y, z) <= 0 ? z : y);
        return y;
    }
    // A range in its mode: 0 partition next, 2 insertion with the count as budget.
    void range(int64_t f, int64_t n, int mode) {
        if (n < 8) {
            insertion(f, n, 64);
            return;
        }
        if (mode == 2 && insertion(f, n, n)) return;
        const int64_t l = f + n - 1, m = f + n / 2;
        int64_t pivot;
        if (n <= 40) {
            pivot = median(f, m, l);
        } else {
            const int64_t s = n / 8;
            pivot = median(median(f, f + s, f + 2 * s), median(m - s, m, m + s),
                           median(l - 2 * s, l - s, l));
        }
        swap(f, pivot);
        int64_t pa = f + 1, pb = f + 1, pc = l, pd = l;
        bool exchanged = false;
        for (;;) {
            while (pb <= pc && cmp(pb, f) <= 0) {
                if (cmp(pb, f) == 0) swap(pa++, pb);
                ++pb;
            }
            while (pb <= pc && cmp(pc, f) >= 0) {
                if (cmp(pc, f) == 0) swap(pc, pd--);
                --pc;
            }
            if (pb > pc) break;
            swap(pb, pc);
            exchanged = true;
            ++pb;
            --pc;
        }
        const int64_t r1 = std::min(pa - f, pb - pa);
        for (int64_t k = 0; k < r1; ++k) swap(f + k, pb - r1 + k);
        const int64_t r2 = std::min(pd - pc, l - pd);
        for (int64_t k = 0; k < r2; ++k) swap(pb + k, l + 1 - r2 + k);
        const int next = exchanged ? 0 : 2;
        range(f, pb - pa, next);
        range(l + 1 - (pd - pc), pd - pc, next);
    }
    void run() {
        const int64_t n = static_cast<int64_t>(a.size());
        if (n < 2) return;
        if (n < 8) {
            insertion(0, n, 64);
            return;
        }
        // One insertion pass with a budget of one exchange, then partitioning.
        if (!insertion(0, n, 1)) range(0, n, 0);
    }
};

int32_t compareItems(const void *x, const void *y) {
    const int32_t a = static_cast<const Item *>(x)->key, b = static_cast<const Item *>(y)->key;
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Seeded arrays with many ties: both sorts leave exactly the permutation of
// the literal method (std::sort would pass a key-order check, not this).
TEST(BaseSort, ExactPermutationTiesIncluded) {
    std::mt19937 rng(4242);
    for (int kind = 0; kind < 7; ++kind) {
        for (std::size_t n :
             {std::size_t{5}, std::size_t{8}, std::size_t{13}, std::size_t{40}, std::size_t{41},
              std::size_t{97}, std::size_t{1000}, std::size_t{6000}}) {
            SCOPED_TRACE(::testing::Message() << "pattern " << kind << " n " << n);
            std::vector<int32_t> keys = pattern(kind, n, rng);
            if (kind == 0)
                for (int32_t &k : keys) k %= 23;  // ties in the random pattern too
            std::vector<Item> literal(n), items(n);
            for (std::size_t i = 0; i < n; ++i)
                literal[i] = items[i] = Item{keys[i], static_cast<int32_t>(i)};
            LiteralQuickSort{literal}.run();
            zt::Sort_QuickSort(items.data(), n, sizeof(Item), compareItems);
            std::vector<int32_t> want, got;
            for (std::size_t i = 0; i < n; ++i) {
                want.push_back(literal[i].position);
                got.push_back(items[i].position);
            }
            ASSERT_EQ(got, want);
            // The keyed form moves its payload the same way.
            std::vector<double> doubles(keys.begin(), keys.end());
            std::vector<int32_t> payload(n);
            for (std::size_t i = 0; i < n; ++i) payload[i] = static_cast<int32_t>(i);
            zt::Sort_KeysWithPayload(doubles.data(), payload.data(), static_cast<int32_t>(n));
            ASSERT_EQ(payload, want);
        }
    }
}

// The engine told its work: a stop that never answers leaves the order of
// the plain sort; one that answers once the work passes the item count
// leaves after the first partitions, with the items unsorted.
TEST(BaseSort, StopIsToldTheWorkAndEndsTheSort) {
    struct Ints {
        int32_t *v;
        int32_t compare(int64_t i, int64_t j) const { return v[i] < v[j] ? -1 : v[i] > v[j]; }
        void exchange(int64_t i, int64_t j) const { std::swap(v[i], v[j]); }
    };
    struct Stop {
        uint64_t work = 0;
        uint64_t answerFrom = UINT64_MAX;
        bool due(uint64_t units) {
            work += units;
            return work >= answerFrom;
        }
    };
    std::mt19937 rng(77);
    const std::size_t n = 100000;
    std::vector<int32_t> keys(n);
    for (int32_t &k : keys) k = static_cast<int32_t>(rng() % 1000);

    std::vector<int32_t> plain = keys, told = keys, stopped = keys;
    zt::quicksort::quickSort(Ints{plain.data()}, static_cast<int64_t>(n));
    Stop never;
    EXPECT_TRUE(zt::quicksort::quickSortUntil(Ints{told.data()}, static_cast<int64_t>(n), never));
    EXPECT_EQ(told, plain);
    EXPECT_GE(never.work, 5 * n);  // every level of ranges is told

    Stop early;
    early.answerFrom = 2 * n;
    EXPECT_FALSE(
        zt::quicksort::quickSortUntil(Ints{stopped.data()}, static_cast<int64_t>(n), early));
    EXPECT_LT(early.work, 3 * n);
    EXPECT_FALSE(std::is_sorted(stopped.begin(), stopped.end()));
}

uint32_t nextOf(uint64_t x) {
    return static_cast<uint32_t>((x % 2147483647u) * 397204094u % 2147483647u);
}

TEST(BaseRandom, Sequence) {
    uint64_t state = 1;
    EXPECT_EQ(zt::Rand_Next(&state), 397204094u);
    EXPECT_EQ(state, 397204094u);
    uint32_t x = 397204094u;
    for (int i = 0; i < 1000; ++i) {
        const uint32_t expected = nextOf(x);
        ASSERT_EQ(zt::Rand_Next(&state), expected);
        ASSERT_EQ(state, expected);
        ASSERT_GE(expected, 1u);
        ASSERT_LE(expected, 2147483646u);
        x = expected;
    }
    // Only the low 32 bits are the value; the whole word is overwritten.
    state = 0xABCD000000000001ull;
    EXPECT_EQ(zt::Rand_Next(&state), 397204094u);
    EXPECT_EQ(state, 397204094u);
    // Values at or above the modulus reduce as the product does.
    state = 0xFFFFFFFFull;
    EXPECT_EQ(zt::Rand_Next(&state), nextOf(0xFFFFFFFFull));
}

TEST(BaseRandom, ZeroSeedsFromTheClock) {
    zthost::Config config;
    config.deterministicClock = true;
    zthost::Host host(config);
    ztextent(host.toolkit());
    // The first reading of the deterministic clock is 0.01 s: seed 1.
    uint64_t state = 0;
    EXPECT_EQ(zt::Rand_Next(&state), 397204094u);

    // A large reading converts through 64 bits before it is cut to 32.
    zthost::Config far;
    far.deterministicClock = true;
    far.clockStep = 1e9;
    zthost::Host farHost(far);
    ztextent(farHost.toolkit());
    const double first = zt::Clock_Read();
    EXPECT_EQ(first, 0.01);
    const double second = 0.01 + 1e9;  // the next reading
    const uint32_t seed = static_cast<uint32_t>(static_cast<int64_t>(second * 100.0));
    ASSERT_NE(seed, 0u);
    state = 0;
    EXPECT_EQ(zt::Rand_Next(&state), nextOf(seed));

    // Without a clock the seed falls back to 1 instead of waiting forever.
    ztextent(nullptr);
    state = 0;
    EXPECT_EQ(zt::Rand_Next(&state), 397204094u);
}

}  // namespace
