// Item pools and lists: slot sizes, the lowest-free and first-in-first-out
// rules, reuse without clearing, refused frees, and list operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "graph/mem_pool.h"
#include "tests/support/fault_sweep.h"
#include "tests/support/graph_test_env.h"

using graphtest::TestEnv;

namespace {

uint8_t *asBytes(void *p) { return static_cast<uint8_t *>(p); }

TEST(MemPool, ItemSizesRoundUpToEightBytes) {
    TestEnv t;
    const struct {
        uint32_t asked;
        uint64_t slot;
    } cases[] = {{0, 8}, {1, 8}, {8, 8}, {9, 16}, {24, 24}};
    for (const auto &c : cases) {
        MemPool *pool = MemPool_Create(&t.env, c.asked, 4);
        ASSERT_NE(pool, nullptr);
        EXPECT_EQ(pool->itemSize, c.slot) << c.asked;
        void *a = MemPool_Alloc(pool);
        void *b = MemPool_Alloc(pool);
        EXPECT_EQ(asBytes(b) - asBytes(a), static_cast<ptrdiff_t>(c.slot));
        MemPool_Destroy(pool);
    }
}

TEST(MemPool, BlocksRegainingRoomQueueBehindThoseWithRoom) {
    TestEnv t;
    MemPool *pool = MemPool_Create(&t.env, 8, 2);
    void *a1 = MemPool_Alloc(pool);
    void *a2 = MemPool_Alloc(pool);
    void *b1 = MemPool_Alloc(pool);  // opens the second block
    ASSERT_TRUE(a1 && a2 && b1);
    EXPECT_EQ(asBytes(a2) - asBytes(a1), 8);
    EXPECT_EQ(MemPool_Free(pool, a1), 0u);
    void *x = MemPool_Alloc(pool);
    void *y = MemPool_Alloc(pool);
    EXPECT_EQ(x, asBytes(b1) + 8);  // the second block's free item first
    EXPECT_EQ(y, a1);               // then the first block, which rejoined behind it
    EXPECT_EQ(pool->blocks->count, 2u);
    MemPool_Destroy(pool);
}

TEST(MemPool, LowestFreeItemIsHandedOutFirst) {
    TestEnv t;
    MemPool *pool = MemPool_Create(&t.env, 16, 3);
    void *a = MemPool_Alloc(pool);
    void *b = MemPool_Alloc(pool);
    void *c = MemPool_Alloc(pool);
    ASSERT_TRUE(a && b && c);
    MemPool_Free(pool, b);
    MemPool_Free(pool, a);
    EXPECT_EQ(MemPool_Alloc(pool), a);
    EXPECT_EQ(MemPool_Alloc(pool), b);
    MemPool_Destroy(pool);
}

TEST(MemPool, ReusedItemKeepsItsOldBytes) {
    TestEnv t;
    MemPool *pool = MemPool_Create(&t.env, 8, 10);
    auto *p = static_cast<uint64_t *>(MemPool_Alloc(pool));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(*p, 0u);  // fresh items are zero
    *p = 0x1234567890abcdefull;
    MemPool_Free(pool, p);
    auto *q = static_cast<uint64_t *>(MemPool_Alloc(pool));
    EXPECT_EQ(q, p);
    EXPECT_EQ(*q, 0x1234567890abcdefull);
    MemPool_Destroy(pool);
}

TEST(MemPool, DoubleFreeAndForeignAddressesChangeNothing) {
    TestEnv t;
    MemPool *pool = MemPool_Create(&t.env, 8, 2);
    void *a = MemPool_Alloc(pool);
    void *b = MemPool_Alloc(pool);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(MemPool_Free(pool, a), 0u);
    EXPECT_EQ(MemPool_Free(pool, a), 0u);  // already free
    uint64_t outside = 0;
    EXPECT_EQ(MemPool_Free(pool, &outside), 0u);
    EXPECT_EQ(MemPool_Free(pool, asBytes(b) + 3), 0u);  // inside a block, not an item
    // One item is free: the first allocation takes it, the next opens a block.
    EXPECT_EQ(MemPool_Alloc(pool), a);
    void *c = MemPool_Alloc(pool);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
    EXPECT_EQ(pool->blocks->count, 2u);
    MemPool_Destroy(pool);
}

TEST(MemPool, ZeroItemsPerBlockAnswersNullWithoutMakingABlock) {
    TestEnv t;
    MemPool *pool = MemPool_Create(&t.env, 8, 0);
    ASSERT_NE(pool, nullptr);
    const uint64_t before = t.bytesHeld();
    EXPECT_EQ(MemPool_Alloc(pool), nullptr);
    EXPECT_EQ(t.bytesHeld(), before);
    EXPECT_EQ(pool->blocks->count, 0u);
    MemPool_Destroy(pool);
}

TEST(MemPool, FreesFindTheirBlockAmongManyAndRoomIsReused) {
    TestEnv t;
    const uint64_t empty = t.bytesHeld();
    MemPool *pool = MemPool_Create(&t.env, 24, 7);
    std::vector<void *> items;
    for (int k = 0; k < 7000; ++k) items.push_back(MemPool_Alloc(pool));
    ASSERT_EQ(std::count(items.begin(), items.end(), nullptr), 0);
    const uint64_t blocks = pool->blocks->count;
    EXPECT_EQ(blocks, 1000u);
    std::mt19937 rng(7);
    std::shuffle(items.begin(), items.end(), rng);
    for (void *p : items) ASSERT_EQ(MemPool_Free(pool, p), 0u);
    for (ListNode *n = ListNode_Next(pool->blocks); n != nullptr; n = ListNode_Next(n))
        EXPECT_EQ(static_cast<MemBlock *>(n->value)->usedCount, 0u);
    // Every block has room again: 7000 more items fit without a new block.
    std::vector<void *> again;
    for (int k = 0; k < 7000; ++k) again.push_back(MemPool_Alloc(pool));
    EXPECT_EQ(pool->blocks->count, blocks);
    std::sort(items.begin(), items.end());
    std::sort(again.begin(), again.end());
    EXPECT_EQ(items, again);
    MemPool_Destroy(pool);
    EXPECT_EQ(t.bytesHeld(), empty);
}

// Items near a share of the first block: the first free one from the share's
// start within the window, else the lowest free item as MemPool_Alloc hands
// it out; both kinds of call keep one account of what is in use.
TEST(MemPool, NearItemsComeFromTheirShareOrTheLowestFree) {
    TestEnv t;
    MemPool *pool = MemPool_Create(&t.env, 8, 16);
    // 16 items, shares of 4, a window of 3.
    const auto near = [&](uint64_t part) { return MemPool_AllocNear(pool, part, 4, 3); };
    const auto itemOf = [&](void *p) -> int64_t {
        auto *first = static_cast<MemBlock *>(pool->blocks->head->value);
        return (asBytes(p) - first->items) / 8;
    };
    EXPECT_EQ(itemOf(near(2)), 8);
    EXPECT_EQ(itemOf(near(2)), 9);
    EXPECT_EQ(itemOf(near(2)), 10);
    EXPECT_EQ(itemOf(near(2)), 0);  // 11 is past the window: the lowest free
    EXPECT_EQ(itemOf(MemPool_Alloc(pool)), 1);
    void *nine = static_cast<MemBlock *>(pool->blocks->head->value)->items + 9 * 8;
    ASSERT_EQ(MemPool_Free(pool, nine), 0u);
    EXPECT_EQ(itemOf(near(2)), 9);  // a freed item of the share is taken again
    EXPECT_EQ(itemOf(MemPool_AllocNear(pool, 9, 4, 3)), 2);  // a part outside: the lowest free
    MemPool_Destroy(pool);

    // Mixed calls against a model of the first block until a second block
    // opens: no item is handed out twice, every near item lies in its
    // window when one there was free, every other is the lowest free.  The
    // larger block's shares and windows cross words of its used bits.
    for (const auto &[items, maxWindow] : {std::pair<uint64_t, uint64_t>{64, 12}, {150, 70}}) {
        pool = MemPool_Create(&t.env, 8, items);
        std::vector<bool> used(items, false);
        std::vector<void *> live;
        std::mt19937 rng(11);
        for (int step = 0; step < 1000 && pool->blocks->count <= 1; ++step) {
            const uint32_t op = rng() % 4;
            if (op == 0 && !live.empty()) {
                const size_t k = rng() % live.size();
                used[static_cast<size_t>(itemOf(live[k]))] = false;
                ASSERT_EQ(MemPool_Free(pool, live[k]), 0u);
                live.erase(live.begin() + static_cast<ptrdiff_t>(k));
                continue;
            }
            if (std::find(used.begin(), used.end(), false) == used.end()) break;
            const uint64_t part = rng() % 8, window = 1 + rng() % maxWindow;
            const uint64_t wanted = part * items / 8;
            int64_t expected = -1;
            if (op != 1)
                for (uint64_t k = wanted; k < std::min(wanted + window, items); ++k)
                    if (!used[k]) {
                        expected = static_cast<int64_t>(k);
                        break;
                    }
            if (expected < 0) expected = std::find(used.begin(), used.end(), false) - used.begin();
            void *p = op == 1 ? MemPool_Alloc(pool) : MemPool_AllocNear(pool, part, 8, window);
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(itemOf(p), expected) << items << " items, step " << step;
            used[static_cast<size_t>(expected)] = true;
            live.push_back(p);
        }
        EXPECT_EQ(pool->blocks->count, 1u);
        MemPool_Destroy(pool);
    }
}

// Side room: item k of the first block owns sideBytes from side + k *
// sideBytes, 64-byte aligned; nothing past the first block or in a pool
// without side room has any, and the room ends where its last item's does.
TEST(MemPool, SideRoomBelongsToTheItemsOfTheFirstBlockOnly) {
    TestEnv t;
    MemPool *none = MemPool_CreateGrowing(&t.env, 24, 4, false);
    ASSERT_NE(MemPool_Alloc(none), nullptr);
    EXPECT_EQ(MemPool_SideOf(none, 0), nullptr);
    EXPECT_FALSE(MemPool_SideHolds(none, none));
    MemPool_Destroy(none);
    EXPECT_EQ(MemPool_SideOf(nullptr, 0), nullptr);
    EXPECT_FALSE(MemPool_SideHolds(nullptr, &t));

    MemPool *pool = MemPool_CreateGrowing(&t.env, 24, 4, false);
    MemPool_SetSide(pool, 40);
    EXPECT_EQ(MemPool_SideOf(pool, 0), nullptr);  // made with the first block
    for (int k = 0; k < 6; ++k) ASSERT_NE(MemPool_Alloc(pool), nullptr);  // a second block
    MemPool_SetSide(pool, 80);  // too late: the pool keeps what it has
    uint8_t *first = MemPool_SideOf(pool, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 64, 0u);
    for (uint64_t k = 0; k < 4; ++k) {
        uint8_t *room = MemPool_SideOf(pool, k);
        EXPECT_EQ(room, first + 40 * k);
        EXPECT_TRUE(MemPool_SideHolds(pool, room));
        EXPECT_TRUE(MemPool_SideHolds(pool, room + 39));
        std::fill(room, room + 40, static_cast<uint8_t>(k));  // the sanitizers see the bounds
    }
    EXPECT_EQ(MemPool_SideOf(pool, 4), nullptr);
    EXPECT_FALSE(MemPool_SideHolds(pool, first + 160));
    EXPECT_FALSE(MemPool_SideHolds(pool, first - 1));
    EXPECT_FALSE(MemPool_SideHolds(pool, nullptr));
    MemPool_Destroy(pool);
}

// A growing pool: blocks double from the first one up to the limit, and a
// first block above the limit keeps its size.  The blocks arrive among other
// allocations, at addresses in no order; every free still finds its block.
TEST(MemPool, GrowingBlocksDoubleUpToTheLimitAndFreesFindTheirBlock) {
    TestEnv t;
    const uint64_t empty = t.bytesHeld();
    MemPool *pool = MemPool_CreateGrowing(&t.env, 8, 3, false);
    ASSERT_NE(pool, nullptr);
    std::vector<void *> items, others;
    std::mt19937 rng(11);
    const int total = 3 * ((1 << 15) - 1) + 2 * static_cast<int>(kMemPoolGrowthLimit);
    for (int k = 0; k < total; ++k) {
        items.push_back(MemPool_Alloc(pool));
        ASSERT_NE(items.back(), nullptr);
        // Unrelated host blocks of varied sizes, some grown, between the pool's.
        if (k % 997 == 0) {
            others.push_back(ztg::poolAlloc(&t.env, 64 + rng() % 100000, false));
            if (others.size() > 1)
                others[others.size() / 2] = ztg::poolRealloc(&t.env, others[others.size() / 2], 0,
                                                             200000 + rng() % 300000, false);
        }
    }
    std::vector<uint64_t> sizes;
    for (ListNode *n = ListNode_Next(pool->blocks); n != nullptr; n = ListNode_Next(n))
        sizes.push_back(static_cast<MemBlock *>(n->value)->itemsPerBlock);
    std::vector<uint64_t> expected;
    for (uint64_t c = 3; c < kMemPoolGrowthLimit; c *= 2) expected.push_back(c);
    expected.push_back(kMemPoolGrowthLimit);
    expected.push_back(kMemPoolGrowthLimit);
    // The items fill the blocks exactly; the last block is the second at the limit.
    ASSERT_EQ(sizes, expected);

    std::shuffle(items.begin(), items.end(), rng);
    for (void *p : items) ASSERT_EQ(MemPool_Free(pool, p), 0u);
    for (ListNode *n = ListNode_Next(pool->blocks); n != nullptr; n = ListNode_Next(n))
        EXPECT_EQ(static_cast<MemBlock *>(n->value)->usedCount, 0u);
    for (void *o : others) EXPECT_EQ(MemPool_Free(pool, o), 0u);  // not the pool's: ignored
    MemPool_Destroy(pool);
    for (void *o : others) ztg::poolFree(&t.env, o);

    // A first block above the limit sets the size of every block.
    pool = MemPool_CreateGrowing(&t.env, 8, kMemPoolGrowthLimit + 5, true);
    for (uint64_t k = 0; k < 2 * (kMemPoolGrowthLimit + 5) + 1; ++k)
        ASSERT_NE(MemPool_Alloc(pool), nullptr);
    for (ListNode *n = ListNode_Next(pool->blocks); n != nullptr; n = ListNode_Next(n))
        EXPECT_EQ(static_cast<MemBlock *>(n->value)->itemsPerBlock, kMemPoolGrowthLimit + 5);
    EXPECT_EQ(pool->blocks->count, 3u);
    MemPool_Destroy(pool);
    EXPECT_EQ(t.bytesHeld(), empty);
}

TEST(MemPool, FailedAllocationLeavesThePoolUsableAndLeaksNothing) {
    TestEnv t;
    const uint64_t empty = t.bytesHeld();
    MemPool *pool = MemPool_Create(&t.env, 8, 4);
    ASSERT_NE(pool, nullptr);
    // The block record, its items, its flags and its list node.
    EXPECT_GE(faultsweep::failEachAllocation(
                  t.host, [&] { return MemPool_Alloc(pool); },
                  [&](int64_t at, void *item) {
                      EXPECT_EQ(item, nullptr) << at;
                      EXPECT_EQ(pool->blocks->count, 0u);
                  },
                  [](void *item) { EXPECT_NE(item, nullptr); }),
              4);
    MemPool_Destroy(pool);
    EXPECT_EQ(t.bytesHeld(), empty);
}

// ---- lists ------------------------------------------------------------------------

void *val(intptr_t v) { return reinterpret_cast<void *>(v); }

std::vector<intptr_t> values(const List *l) {
    std::vector<intptr_t> out;
    for (ListNode *n = ListNode_Next(l); n != nullptr; n = ListNode_Next(n))
        out.push_back(reinterpret_cast<intptr_t>(ListNode_Value(n)));
    return out;
}

std::vector<intptr_t> *g_seen = nullptr;
void record(Environment *, void *v) { g_seen->push_back(reinterpret_cast<intptr_t>(v)); }

TEST(List, EndsCountAndRemoval) {
    TestEnv t;
    uint32_t st = 1;
    List *l = List_Create(&t.env, &st);
    ASSERT_EQ(st, 0u);
    EXPECT_EQ(ListNode_Next(l), nullptr);
    EXPECT_EQ(ListNode_Prev(l), nullptr);
    ListNode *only = List_PushBack(l, val(5), &st);
    EXPECT_EQ(st, 0u);
    EXPECT_EQ(ListNode_Prev(l), only);
    EXPECT_EQ(ListNode_Next(l), only);
    EXPECT_EQ(List_Remove(l, only), val(5));
    EXPECT_EQ(l->head, nullptr);
    EXPECT_EQ(l->tail, nullptr);
    EXPECT_EQ(l->count, 0u);

    ListNode *a = List_PushBack(l, val(1));
    ListNode *b = List_PushBack(l, val(2));
    ListNode *c = List_PushBack(l, val(3));
    EXPECT_EQ(values(l), (std::vector<intptr_t>{1, 2, 3}));
    EXPECT_EQ(ListNode_Prev(c), b);
    List_Remove(l, b);
    EXPECT_EQ(values(l), (std::vector<intptr_t>{1, 3}));
    EXPECT_EQ(ListNode_Prev(c), a);
    List_Remove(l, a);
    EXPECT_EQ(l->head, c);
    EXPECT_EQ(ListNode_Prev(c), nullptr);
    EXPECT_EQ(List_Remove(nullptr, c), nullptr);
    EXPECT_EQ(List_Remove(l, nullptr), nullptr);
    EXPECT_EQ(ListNode_Value(nullptr), nullptr);
    List_Destroy(l, nullptr);
}

int32_t greaterThan(void *v, void *key) {
    return reinterpret_cast<intptr_t>(v) > reinterpret_cast<intptr_t>(key) ? 1 : 0;
}

TEST(List, FindByEqualityOrPredicate) {
    TestEnv t;
    List *l = List_Create(&t.env);
    for (intptr_t v : {4, 9, 2, 9}) List_PushBack(l, val(v));
    ListNode *nine = List_Find(l, val(9), nullptr);
    ASSERT_NE(nine, nullptr);
    EXPECT_EQ(nine, l->head->next);  // the first from the head
    EXPECT_EQ(List_Find(l, val(7), nullptr), nullptr);
    EXPECT_EQ(List_Find(l, val(2), List_Equal), l->tail->prev);
    EXPECT_EQ(List_FindIf(l, val(5), greaterThan), l->head->next);
    EXPECT_EQ(List_FindIf(l, val(5), nullptr), nullptr);
    EXPECT_EQ(List_Find(nullptr, val(9), nullptr), nullptr);
    List_Destroy(l, nullptr);
}

TEST(List, ClearDestroyAndForEachVisitEveryValueInOrderWithoutLeaks) {
    TestEnv t;
    const uint64_t empty = t.bytesHeld();
    std::vector<intptr_t> seen;
    g_seen = &seen;
    for (bool bare : {false, true}) {
        uint32_t st = 1;
        List *l = bare ? List_CreateBare(&t.env, &st) : List_Create(&t.env, &st);
        ASSERT_EQ(st, 0u);
        EXPECT_EQ(l->nodePool == nullptr, bare);
        for (intptr_t v = 1; v <= 250; ++v) List_PushBack(l, val(v));  // three node blocks
        seen.clear();
        List_Clear(l, record);
        EXPECT_EQ(seen.size(), 250u);
        EXPECT_EQ(seen.front(), 1);
        EXPECT_EQ(seen.back(), 250);
        EXPECT_EQ(l->count, 0u);
        EXPECT_EQ(l->head, nullptr);
        List_PushBack(l, val(7));  // still usable
        List_PushBack(l, val(8));
        seen.clear();
        List_Destroy(l, record);
        EXPECT_EQ(seen, (std::vector<intptr_t>{7, 8}));
        EXPECT_EQ(t.bytesHeld(), empty);

        l = bare ? List_CreateBare(&t.env, &st) : List_Create(&t.env, &st);
        for (intptr_t v = 1; v <= 3; ++v) List_PushBack(l, val(v));
        seen.clear();
        List_ForEach(l, record);  // nodes gone, the header is the caller's
        EXPECT_EQ(seen, (std::vector<intptr_t>{1, 2, 3}));
        ztg::poolFree(&t.env, l);
        EXPECT_EQ(t.bytesHeld(), empty);
    }
    List_Destroy(nullptr, nullptr);
    g_seen = nullptr;
}

TEST(List, FailedPushLeavesTheListAsItWas) {
    TestEnv t;
    List *l = List_CreateBare(&t.env, nullptr);
    List_PushBack(l, val(1));
    uint32_t st = 0;
    faultsweep::failEachAllocation(
        t.host, [&] { return List_PushBack(l, val(2), &st); },
        [&](int64_t, ListNode *node) {
            EXPECT_EQ(node, nullptr);
            EXPECT_EQ(st, ZT_E_NOMEM);
            EXPECT_EQ(values(l), (std::vector<intptr_t>{1}));
        },
        [&](ListNode *node) {
            EXPECT_NE(node, nullptr);
            EXPECT_EQ(values(l), (std::vector<intptr_t>{1, 2}));
        });
    List_Destroy(l, nullptr);
    Environment none{};
    EXPECT_EQ(List_Create(&none, &st), nullptr);
    EXPECT_EQ(st, ZT_E_INVALID);
}

}  // namespace
