// Stacks, queue, growable arrays, the indexed heap and the union-find.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <vector>

#include "graph/containers.h"
#include "graph/heap.h"
#include "graph/union_find.h"
#include "tests/support/fault_sweep.h"
#include "tests/support/graph_test_env.h"

using graphtest::TestEnv;

namespace {

// Packs a small integer into a pointer-sized item so containers that hold `void *` can be checked
// against plain numbers; `num` turns it back.
void *val(intptr_t v) { return reinterpret_cast<void *>(v); }
intptr_t num(void *p) { return reinterpret_cast<intptr_t>(p); }

// Takes the oldest item by working on the queue's fields directly: it reads `items[head]`, moves
// `head` on by one (wrapping to slot 0 when it reaches `capacity`), then lowers `size`. Callers
// pop only when the queue holds at least one item.
intptr_t popQueue(Queue *q) {
    const intptr_t v = num(q->items[q->head]);
    q->head = q->head + 1 == q->capacity ? 0 : q->head + 1;
    --q->size;
    return v;
}

TEST(Queue, WrapsAroundAndGrowsInQueueOrder) {
    TestEnv t;
    uint32_t st = 1;
    Queue *q = Queue_Create(&t.env, 2, &st);
    ASSERT_EQ(st, 0u);
    EXPECT_EQ(q->head, 0);
    EXPECT_EQ(q->tail, -1);
    // Two pushes fill capacity 2; popping 1 moves `head` to slot 1, so the next push of 3 wraps
    // `tail` round to slot 0.
    Queue_Push(q, val(1));
    Queue_Push(q, val(2));
    EXPECT_EQ(popQueue(q), 1);
    Queue_Push(q, val(3));
    EXPECT_EQ(q->head, 1);
    EXPECT_EQ(q->tail, 0);
    EXPECT_EQ(q->capacity, 2);
    // The queue is full (head 1, tail 0), so pushing 4 doubles capacity to 4. The items are laid
    // out again from slot 0 in queue order: 2, 3, 4, giving head 0 and tail 2.
    EXPECT_EQ(Queue_Push(q, val(4)), 0u);
    EXPECT_EQ(q->capacity, 4);
    EXPECT_EQ(q->head, 0);
    EXPECT_EQ(q->tail, 2);
    EXPECT_EQ(num(q->items[0]), 2);
    EXPECT_EQ(num(q->items[1]), 3);
    EXPECT_EQ(num(q->items[2]), 4);
    // A reset keeps the buffer at its grown capacity and only empties the bookkeeping, so `tail`
    // goes back to -1.
    Queue_Reset(q);
    EXPECT_EQ(q->capacity, 4);
    EXPECT_EQ(q->size, 0);
    EXPECT_EQ(q->tail, -1);
    Stack_Destroy(q);
}

TEST(Queue, MatchesAFifoOracleThroughManyWrapsAndGrowths) {
    TestEnv t;
    Queue *q = Queue_Create(&t.env, 0, nullptr);  // no room: grows from a small minimum
    ASSERT_NE(q, nullptr);
    std::deque<intptr_t> oracle;
    std::mt19937 rng(11);
    intptr_t next = 1;
    for (int step = 0; step < 20000; ++step) {
        // Pushes on about two steps in three, and pops only when the oracle holds items. The queue
        // therefore tends to grow, and over 20000 steps it wraps and doubles many times.
        if (oracle.empty() || rng() % 3 != 0) {
            ASSERT_EQ(Queue_Push(q, val(next)), 0u);
            oracle.push_back(next++);
        } else {
            ASSERT_EQ(popQueue(q), oracle.front());
            oracle.pop_front();
        }
        // `size` must match the oracle after every step, whether the step pushed or popped.
        ASSERT_EQ(q->size, static_cast<int32_t>(oracle.size()));
    }
    while (q->size < q->capacity) Queue_Push(q, val(0)), oracle.push_back(0);
    // A failed growth leaves the queue whole.
    EXPECT_GE(faultsweep::failEachAllocation(
                  t.host, [&] { return Queue_Push(q, val(9)); },
                  [](int64_t, uint32_t st) { EXPECT_EQ(st, ZT_E_NOMEM); },
                  [&](uint32_t st) {
                      // Only the attempt that succeeds adds 9 to the oracle. Failed attempts leave
                      // the oracle as it was, and the final drain checks that the queue kept
                      // exactly those items.
                      EXPECT_EQ(st, 0u);
                      oracle.push_back(9);
                  }),
              1);
    // Draining against the oracle proves that neither the wraps, the growths nor the failed
    // growths lost or reordered an item.
    while (!oracle.empty()) {
        ASSERT_EQ(popQueue(q), oracle.front());
        oracle.pop_front();
    }
    Stack_Destroy(q);
}

TEST(Stacks, GrowByDoublingFromAnyCapacity) {
    TestEnv t;
    const uint64_t empty = t.bytesHeld();
    uint32_t st = 1;
    // Starting at capacity 1, pushing 7, 8 and 9 doubles capacity 1 → 2 → 4. `top` indexes the
    // newest item, so it is 2.
    IntStack *s = IntStack_Create(&t.env, 1, &st);
    ASSERT_EQ(st, 0u);
    EXPECT_EQ(s->top, -1);
    for (int32_t v : {7, 8, 9}) EXPECT_EQ(IntStack_Push(s, v), 0u);
    EXPECT_EQ(s->capacity, 4);
    EXPECT_EQ(s->top, 2);
    EXPECT_EQ(s->items[s->top], 9);
    Stack_Destroy(s);

    // Starting from capacity 0, 100 pushes must end at capacity 128. Each item stays where it was
    // pushed, so slot 57 holds 57.
    Stack *p = Stack_Create(&t.env, 0, &st);
    ASSERT_EQ(st, 0u);
    for (intptr_t v = 0; v < 100; ++v) ASSERT_EQ(Stack_Push(p, val(v)), 0u);
    EXPECT_EQ(p->top, 99);
    EXPECT_EQ(num(p->items[57]), 57);
    EXPECT_EQ(p->capacity, 128);
    Stack_Destroy(p);
    // Destroying null is accepted. Holding the baseline byte count afterwards shows both stacks
    // released every buffer.
    Stack_Destroy(nullptr);
    EXPECT_EQ(t.bytesHeld(), empty);
}

TEST(Stacks, DoublingPastThirtyTwoBitsIsRefusedBeforeAnyAllocation) {
    TestEnv t;
    IntStack *s = IntStack_Create(&t.env, 4, nullptr);
    const int32_t capacity = s->capacity;
    // Fakes a stack of 2^30 items without allocating it. Doubling would give 2^31, which does not
    // fit in `int32_t`, so the push must be refused before anything is allocated and `top` must
    // stay at 2^30 - 1.
    s->capacity = (INT32_MAX / 2) + 1;  // as if that many items were held
    s->top = s->capacity - 1;
    const int64_t allocations = t.host.allocationCount();
    EXPECT_EQ(IntStack_Push(s, 1), ZT_E_INVALID);
    EXPECT_EQ(t.host.allocationCount(), allocations);
    EXPECT_EQ(s->top, (INT32_MAX / 2));
    // Puts back the real capacity and an empty `top` so that destruction works on the buffer that
    // was actually allocated.
    s->capacity = capacity;
    s->top = -1;
    Stack_Destroy(s);
}

TEST(Stacks, FailedCreationsAndGrowthsLeaveNothingBehind) {
    TestEnv t;
    const uint64_t empty = t.bytesHeld();
    uint32_t st = 0;
    // Each entry pairs a creator with the matching destroyer: stacks and the queue go through
    // `Stack_Destroy`, and the arrays go through `Array_Free`.
    const struct {
        const char *what;
        std::function<void *()> create;
        void (*destroy)(Environment *, void *);
    } creations[] = {
        {"int stack", [&] { return static_cast<void *>(IntStack_Create(&t.env, 8, &st)); },
         [](Environment *, void *made) { Stack_Destroy(made); }},
        {"queue", [&] { return static_cast<void *>(Queue_Create(&t.env, 8, &st)); },
         [](Environment *, void *made) { Stack_Destroy(made); }},
        {"int array", [&] { return static_cast<void *>(IntArray_Create(&t.env, 8, &st)); },
         Array_Free},
        {"pointer vector", [&] { return static_cast<void *>(PtrVec_Create(&t.env, 8, &st)); },
         Array_Free},
        {"pair array", [&] { return static_cast<void *>(PairArray_Create(&t.env, 8, &st)); },
         Array_Free},
    };
    for (const auto &c : creations) {
        SCOPED_TRACE(c.what);
        // For every creator, each failed attempt must return null, set `ZT_E_NOMEM` and return the
        // held byte count to the baseline. Only the successful attempt's result is destroyed.
        EXPECT_GE(faultsweep::failEachAllocation(
                      t.host, c.create,
                      [&](int64_t at, void *made) {
                          EXPECT_EQ(made, nullptr) << at;
                          EXPECT_EQ(st, ZT_E_NOMEM);
                          EXPECT_EQ(t.bytesHeld(), empty) << at;
                      },
                      [&](void *made) {
                          EXPECT_EQ(st, 0u);
                          c.destroy(&t.env, made);
                      }),
                  2);
    }
    EXPECT_EQ(t.bytesHeld(), empty);
    // Capacity 1 already holding 5, so pushing 6 must grow the stack. A failed growth must leave
    // `top` at 0 with 5 still in place.
    IntStack *s = IntStack_Create(&t.env, 1, &st);
    IntStack_Push(s, 5);
    EXPECT_GE(faultsweep::failEachAllocation(
                  t.host, [&] { return IntStack_Push(s, 6); },
                  [&](int64_t, uint32_t pushed) {
                      EXPECT_EQ(pushed, ZT_E_NOMEM);
                      EXPECT_EQ(s->top, 0);
                      EXPECT_EQ(s->items[0], 5);
                  },
                  [&](uint32_t pushed) {
                      EXPECT_EQ(pushed, 0u);
                      EXPECT_EQ(s->top, 1);
                      EXPECT_EQ(s->items[1], 6);
                  }),
              1);
    Stack_Destroy(s);
    EXPECT_EQ(t.bytesHeld(), empty);
}

TEST(Arrays, PushAppendReserveAndReverse) {
    TestEnv t;
    const uint64_t empty = t.bytesHeld();
    uint32_t st = 1;
    IntArray *a = IntArray_Create(&t.env, 4, &st);
    ASSERT_EQ(st, 0u);
    for (int32_t v : {1, 2, 3}) IntArray_Push(a, &t.env, v);
    IntArray *b = IntArray_Create(&t.env, 5, &st);
    for (int32_t v : {4, 5, 6, 7, 8}) IntArray_Push(b, &t.env, v);
    // `a` holds 3 items in room for 4, and appending `b`'s 5 items needs 8, so capacity becomes 8
    // with the items in order.
    EXPECT_EQ(IntArray_Append(a, b, &t.env), 0u);
    EXPECT_EQ(a->capacity, 8u);
    EXPECT_EQ(a->size, 8u);
    EXPECT_EQ(std::vector<int32_t>(a->data, a->data + 8),
              (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    // At size 8 and capacity 8, a single push doubles capacity to 16.
    EXPECT_EQ(IntArray_Push(a, &t.env, 9), 0u);
    EXPECT_EQ(a->capacity, 16u);
    // Reserving less than the current room (10 < 16) changes nothing. Reserving 40 sets capacity
    // to exactly 40 and keeps the data, so the 9 pushed earlier is still at index 8.
    EXPECT_EQ(IntArray_Reserve(a, &t.env, 10), 0u);
    EXPECT_EQ(a->capacity, 16u);
    EXPECT_EQ(IntArray_Reserve(a, &t.env, 40), 0u);
    EXPECT_EQ(a->capacity, 40u);
    EXPECT_EQ(a->data[8], 9);

    int32_t r[] = {1, 2, 3, 4, 5};
    // Reverses indices 1 through 3 inclusive: {2,3,4} becomes {4,3,2}.
    IntArray_Reverse(r, 1, 3);
    EXPECT_EQ(std::vector<int32_t>(r, r + 5), (std::vector<int32_t>{1, 4, 3, 2, 5}));
    // A one-element range (3, 3) and a start past the end (4, 0) both leave the array unchanged.
    IntArray_Reverse(r, 3, 3);
    IntArray_Reverse(r, 4, 0);
    EXPECT_EQ(std::vector<int32_t>(r, r + 5), (std::vector<int32_t>{1, 4, 3, 2, 5}));

    // An array with no room still accepts pushes and grows as needed.
    IntArray *z = IntArray_Create(&t.env, 0, &st);  // no room yet
    for (int32_t v = 0; v < 10; ++v) ASSERT_EQ(IntArray_Push(z, &t.env, v), 0u);
    EXPECT_EQ(z->data[9], 9);

    PtrArray *p = PtrArray_Create(&t.env, 1, &st);
    PtrArray *q = PtrArray_Create(&t.env, 2, &st);
    PtrArray_Push(p, &t.env, val(1));
    PtrArray_Push(p, &t.env, val(2));
    PtrArray_Push(q, &t.env, val(3));
    // `p` went from capacity 1 to 2 on its second push. Appending `q`'s one item needs 3, and
    // capacity becomes exactly 3, not a doubled 4.
    EXPECT_EQ(p->capacity, 2u);
    EXPECT_EQ(PtrArray_Append(p, q, &t.env), 0u);
    EXPECT_EQ(p->capacity, 3u);
    EXPECT_EQ(num(p->data[2]), 3);

    PtrVec *v = PtrVec_Create(&t.env, 3, &st);
    // A new pointer vector's slots start null. Reserving 9 keeps the stored entry at index 1.
    EXPECT_EQ(v->data[2], nullptr);
    v->data[1] = val(8);
    EXPECT_EQ(PtrVec_Reserve(v, &t.env, 9), 0u);
    EXPECT_EQ(v->capacity, 9);
    EXPECT_EQ(num(v->data[1]), 8);

    PairArray *pa = PairArray_Create(&t.env, 6, &st);
    EXPECT_EQ(pa->count, 0u);
    EXPECT_EQ(pa->capacity, 6u);
    // All six slots are writable even while `count` is 0, and a `PairItem` packs into 16 bytes.
    pa->data[5] = PairItem{3, 0, 2.5};
    EXPECT_EQ(sizeof(PairItem), 16u);

    for (void *arr : {static_cast<void *>(a), static_cast<void *>(b), static_cast<void *>(z),
                      static_cast<void *>(p), static_cast<void *>(q), static_cast<void *>(v),
                      static_cast<void *>(pa)})
        Array_Free(&t.env, arr);
    // `Array_Free` handles every array kind here and accepts null; the baseline byte count shows
    // nothing leaked.
    Array_Free(&t.env, nullptr);
    EXPECT_EQ(t.bytesHeld(), empty);
}

// ---- heap -------------------------------------------------------------------------

TEST(Heap, EqualKeysDoNotPassEachOther) {
    TestEnv t;
    // Capacity 3 allows items 0 to 2. Items 1 and 2 share key 3.0, and 1, inserted first, must
    // leave first.
    Heap *h = Heap_Create(&t.env, 3);
    ASSERT_NE(h, nullptr);
    Heap_Insert(h, 0, 5.0);
    EXPECT_EQ(Heap_Comparisons(h), 0u);  // the first item compares with nothing
    Heap_Insert(h, 1, 3.0);
    Heap_Insert(h, 2, 3.0);
    EXPECT_EQ(Heap_Size(h), 3);
    EXPECT_EQ(Heap_DeleteMin(h), 1);
    EXPECT_EQ(Heap_DeleteMin(h), 2);
    EXPECT_EQ(Heap_DeleteMin(h), 0);
    EXPECT_EQ(Heap_Size(h), 0);
    EXPECT_EQ(Heap_DeleteMin(h), kHeapEmpty);  // refused, nothing read
    EXPECT_GT(Heap_Comparisons(h), 0u);
    Heap_Clear(h);
    // Clearing the heap also resets its comparison counter to 0.
    EXPECT_EQ(Heap_Comparisons(h), 0u);
    EXPECT_EQ(Heap_Destroy(h), 0u);
}

TEST(Heap, DecreaseByMovesAnItemUp) {
    TestEnv t;
    Heap *h = Heap_Create(&t.env, 3);
    Heap_Insert(h, 0, 5.0);
    Heap_Insert(h, 1, 2.0);
    Heap_Insert(h, 2, 3.0);
    // Keys start 5, 2, 3 with item 1 at the root. Lowering item 0 by 4 gives key 1.0, so it rises
    // to entry 1, the root; entries are indexed from 1, and `positions` maps item 0 to that entry.
    EXPECT_EQ(Heap_DecreaseBy(h, 0, 4.0), 0u);
    EXPECT_EQ(h->entries[1].item, 0);
    EXPECT_EQ(h->entries[1].key, 1.0);
    EXPECT_EQ(h->positions[0], 1);
    // A higher key stays where it is.
    EXPECT_EQ(Heap_DecreaseKey(h, 0, 10.0), 0u);
    // A call asking for a higher key returns success but leaves the item where it is.
    EXPECT_EQ(h->positions[0], 1);
    Heap_Clear(h);
    EXPECT_EQ(h->positions[0], 1);  // positions untouched by a clear
    EXPECT_EQ(Heap_Size(h), 0);
    Heap_Destroy(h);
}

TEST(Heap, StalePositionsAndBadItemsAreRefused) {
    TestEnv t;
    Heap *h = Heap_Create(&t.env, 4);
    Heap_Insert(h, 0, 1.0);
    Heap_Insert(h, 1, 2.0);
    Heap_Insert(h, 2, 3.0);
    // After item 0 leaves, its stale position 1 now names the entry of another item.
    // `Heap_Contains` still answers false, so membership is not read from `positions` alone.
    EXPECT_EQ(Heap_DeleteMin(h), 0);  // item 0 leaves; its position still says 1
    EXPECT_EQ(h->positions[0], 1);
    EXPECT_FALSE(Heap_Contains(h, 0));
    EXPECT_EQ(Heap_DecreaseKey(h, 0, -100.0), ZT_E_INVALID);
    EXPECT_EQ(Heap_DecreaseBy(h, 0, 100.0), ZT_E_INVALID);
    EXPECT_EQ(Heap_DecreaseKey(h, 3, 0.0), ZT_E_INVALID);  // never inserted
    EXPECT_EQ(Heap_DecreaseKey(h, 9, 0.0), ZT_E_INVALID);
    // Capacity 4 allows items 0 to 3. A duplicate insert, -1 and 4 are all refused without
    // changing the size.
    EXPECT_EQ(Heap_Insert(h, 1, 0.0), ZT_E_INVALID);  // already in
    EXPECT_EQ(Heap_Insert(h, -1, 0.0), ZT_E_INVALID);
    EXPECT_EQ(Heap_Insert(h, 4, 0.0), ZT_E_INVALID);
    EXPECT_EQ(Heap_Size(h), 2);
    EXPECT_EQ(Heap_DeleteMin(h), 1);  // the other entries are intact
    EXPECT_EQ(Heap_DeleteMin(h), 2);
    EXPECT_EQ(Heap_Insert(h, 0, 7.0), 0u);  // an item can come back
    EXPECT_EQ(Heap_DeleteMin(h), 0);
    Heap_Destroy(h);
    // A negative capacity yields no heap. During the sweep, every failed allocation must also
    // yield null.
    EXPECT_EQ(Heap_Create(&t.env, -1), nullptr);
    EXPECT_GE(faultsweep::failEachAllocation(
                  t.host, [&] { return Heap_Create(&t.env, 4); },
                  [](int64_t at, Heap *made) { EXPECT_EQ(made, nullptr) << at; },
                  [](Heap *made) {
                      ASSERT_NE(made, nullptr);
                      Heap_Destroy(made);
                  }),
              3);
}

// Two heaps driven alike, one taken from by the counted move and one by the
// uncounted one, on keys with many ties: the same item leaves each time and
// every entry and position stays the same, so a search that swaps one move
// for the other settles nodes in the same order.
TEST(Heap, UncountedTakeLeavesTheSameEntries) {
    TestEnv t;
    std::mt19937 rng(9);
    for (int32_t trial = 0; trial < 200; ++trial) {
        const int32_t n = 1 + static_cast<int32_t>(rng() % 200);
        const auto keys = static_cast<uint32_t>(1 + rng() % 12);
        Heap *counted = Heap_Create(&t.env, n);
        Heap *uncounted = Heap_Create(&t.env, n);
        ASSERT_NE(counted, nullptr);
        ASSERT_NE(uncounted, nullptr);
        std::vector<bool> in(static_cast<size_t>(n), false);
        for (int32_t step = 0; step < 600; ++step) {
            // Keys are drawn from at most 12 values, so ties are frequent.
            const auto item = static_cast<int32_t>(rng() % static_cast<uint32_t>(n));
            const double key = static_cast<double>(rng() % keys);
            if (rng() % 3 != 0) {
                if (!in[static_cast<size_t>(item)]) {
                    in[static_cast<size_t>(item)] = true;
                    // An insert first grows `size` and then sifts up from the new last entry. A
                    // decrease sifts up from the item's current entry.
                    ztg::heapSiftUp(counted, ++counted->size, item, key);
                    ztg::heapSiftUp(uncounted, ++uncounted->size, item, key);
                } else if (key < counted->entries[counted->positions[item]].key) {
                    ztg::heapSiftUp(counted, counted->positions[item], item, key);
                    ztg::heapSiftUp(uncounted, uncounted->positions[item], item, key);
                }
            } else if (counted->size > 0) {
                // Both takes must give the same item; the check that follows compares every entry
                // and position.
                const int32_t taken = ztg::heapTakeMin(counted);
                ASSERT_EQ(ztg::heapTakeMinUncounted(uncounted), taken) << trial;
                in[static_cast<size_t>(taken)] = false;
            }
            ASSERT_EQ(uncounted->size, counted->size);
            // Entries 1 to `size` must match field for field, and `positions` must map each item
            // back to its entry.
            for (int32_t k = 1; k <= counted->size; ++k) {
                const HeapEntry &a = counted->entries[k];
                const HeapEntry &b = uncounted->entries[k];
                ASSERT_EQ(b.item, a.item) << trial << " step " << step << " entry " << k;
                ASSERT_EQ(b.key, a.key) << trial;
                ASSERT_EQ(uncounted->positions[b.item], k) << trial;
            }
        }
        Heap_Destroy(counted);
        Heap_Destroy(uncounted);
    }
}

// Random inserts, decreases and deletions against a brute-force minimum:
// every deletion answers an item holding the smallest key.
TEST(Heap, OrderUnderDecreaseKeyMatchesABruteForceOracle) {
    TestEnv t;
    const int32_t n = 300;
    Heap *h = Heap_Create(&t.env, n);
    std::map<int32_t, double> in;  // item -> key
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> key(0.0, 1000.0);
    for (int step = 0; step < 20000; ++step) {
        const int32_t item = static_cast<int32_t>(rng() % n);
        const int op = static_cast<int>(rng() % 4);
        if (op == 0 && !in.count(item)) {
            // Flooring keys to whole numbers makes ties common, which exercises how equal keys are
            // ordered.
            const double k = std::floor(key(rng));  // equal keys happen
            ASSERT_EQ(Heap_Insert(h, item, k), 0u);
            in[item] = k;
        } else if (op == 1 && in.count(item)) {
            // The amount subtracted is a whole number of at least 0, so the new key is never above
            // the old one.
            const double k = in[item] - std::floor(key(rng) / 10);
            ASSERT_EQ(Heap_DecreaseKey(h, item, k), 0u);
            in[item] = k;
        } else if (op == 2 && in.count(item)) {
            const double by = std::floor(key(rng) / 20);
            ASSERT_EQ(Heap_DecreaseBy(h, item, by), 0u);
            in[item] -= by;
        } else if (op == 3 && !in.empty()) {
            double least = in.begin()->second;
            for (auto &[i, k] : in) least = std::min(least, k);
            // With ties, any item whose key equals the brute-force minimum is accepted.
            const int32_t got = Heap_DeleteMin(h);
            ASSERT_TRUE(in.count(got));
            ASSERT_EQ(in[got], least);
            in.erase(got);
        } else if (!in.count(item)) {
            ASSERT_EQ(Heap_DecreaseKey(h, item, 0.0), ZT_E_INVALID);
        }
        ASSERT_EQ(Heap_Size(h), static_cast<int32_t>(in.size()));
    }
    Heap_Destroy(h);
}

TEST(Heap, OperationTableSlotOrder) {
    EXPECT_EQ(kHeapOps.DeleteMin, &Heap_DeleteMin);
    EXPECT_EQ(kHeapOps.Insert, &Heap_Insert);
    EXPECT_EQ(kHeapOps.DecreaseKey, &Heap_DecreaseKey);
    EXPECT_EQ(kHeapOps.DecreaseBy, &Heap_DecreaseBy);
    EXPECT_EQ(kHeapOps.Size, &Heap_Size);
    EXPECT_EQ(kHeapOps.Comparisons, &Heap_Comparisons);
    EXPECT_EQ(kHeapOps.Create, &Heap_Create);
    EXPECT_EQ(kHeapOps.Clear, &Heap_Clear);
    EXPECT_EQ(kHeapOps.Destroy, &Heap_Destroy);
    EXPECT_EQ(kHeapOps.Nop, &Heap_Nop);
    // The table holds ten function pointers with `Nop` last, in slot 9. The asserts fix that
    // layout, so code that selects an operation by its slot position calls the right function.
    static_assert(sizeof(HeapOps) == 10 * sizeof(void *));
    static_assert(offsetof(HeapOps, Nop) == 9 * sizeof(void *));
}

}  // namespace

// Unions in an order that builds long paths (every set joined into a
// larger one through its last element), beside a plain labelling: each
// element's find answers the root of its set, a root holds 1 minus its
// set's size, and a join answers whether the sets were two.
TEST(UnionFind, FindsTheRootsOfSetsJoinedBySize) {
    const int32_t n = 600;
    // Index 0 is unused and elements run from 1 to n. A parent value of 0 marks a singleton root,
    // since 1 minus a size of 1 is 0.
    std::vector<int32_t> parents(n + 1, 0), labels(n + 1);
    int32_t *parent = parents.data(), *label = labels.data();
    for (int32_t x = 1; x <= n; ++x) label[x] = x;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> pick(1, n);
    for (int32_t step = 0; step < 900; ++step) {
        // For the first n-1 steps, element step+2 is joined with element 1 on every third step and
        // with step+1 otherwise, which builds long chains. Later steps join random pairs, so many
        // join two elements already in one set.
        const int32_t a = step < n - 1 ? step + 2 : pick(rng);
        const int32_t b = step < n - 1 ? (step % 3 == 0 ? 1 : step + 1) : pick(rng);
        // The labels are the oracle: `b`'s set takes `a`'s label, and a join counts as real only
        // when the labels differ.
        const int32_t from = label[b], to = label[a];
        ASSERT_EQ(ztg::ufUnite(parent, a, b), from != to) << step;
        std::replace(label + 1, label + n + 1, from, to);
        // Every element is checked only once in 50 steps, which keeps the full pass affordable.
        if (step % 50 != 0) continue;
        for (int32_t x = 1; x <= n; ++x) {
            const int32_t root = ztg::ufFind(parent, x);
            ASSERT_LE(parent[root], 0);
            EXPECT_EQ(label[root], label[x]) << x;
            // The root's stored value gives the set's size: for example, a root holding -4 heads a
            // set of 5 elements sharing one label.
            EXPECT_EQ(1 - parent[root], std::count(label + 1, label + n + 1, label[x]));
        }
    }
}
