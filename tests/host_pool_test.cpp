// The stand-in host's pools: zero fill and poison, Allocate(0), Reallocate
// growth, statistics, Destroy, and the injected creation and allocation faults.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "host/zt_standin.h"

namespace {

// Returns true for a size of zero, since no byte is checked.
bool allBytes(const void *memory, size_t size, unsigned char value) {
    const auto *p = static_cast<const unsigned char *>(memory);
    for (size_t k = 0; k < size; ++k)
        if (p[k] != value) return false;
    return true;
}

// Creates the pool through the toolkit's CreatePool with the host's session; CreationFaults counts
// its pool creations through this path.
ZtPool *toolkitPool(zthost::Host &host) {
    ZtToolkit *tk = host.toolkit();
    ZtPoolAttributes attributes{1, 0, 0, 0};
    return tk->CreatePool(tk, &attributes, host.session(), "test_pool");
}

TEST(HostPool, ZeroFillPoisonAndReallocateGrowth) {
    zthost::Host host;
    ZtPool *pool = toolkitPool(host);
    ASSERT_NE(pool, nullptr);

    void *zeroed = pool->Allocate(pool, 100, ZT_POOL_ZERO_FILL);
    void *plain = pool->Allocate(pool, 100, 0);
    ASSERT_NE(zeroed, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(allBytes(zeroed, 100, 0));
    // Without ZT_POOL_ZERO_FILL the bytes arrive poisoned with 0xA5, so code that reads unset
    // memory sees a fixed pattern.
    EXPECT_TRUE(allBytes(plain, 100, 0xA5));

    // Seven differs from both fill values, so kept bytes cannot be mistaken for newly filled ones.
    std::memset(zeroed, 7, 100);
    auto *grown =
        static_cast<unsigned char *>(pool->Reallocate(pool, zeroed, 300, ZT_POOL_ZERO_FILL));
    ASSERT_NE(grown, nullptr);
    EXPECT_TRUE(allBytes(grown, 100, 7));  // kept
    EXPECT_TRUE(allBytes(grown + 100, 200, 0));
    auto *poisoned = static_cast<unsigned char *>(pool->Reallocate(pool, plain, 150, 0));
    ASSERT_NE(poisoned, nullptr);
    // Growth without zero fill poisons the new tail, bytes 100 to 149.
    EXPECT_TRUE(allBytes(poisoned + 100, 50, 0xA5));

    void *fresh = pool->Reallocate(pool, nullptr, 16, ZT_POOL_ZERO_FILL);  // null: allocates
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(allBytes(fresh, 16, 0));

    // Both outputs start at 99, so the call must write each of them.
    uint64_t held = 99, inFreeLists = 99;
    EXPECT_EQ(pool->GetStats(pool, &held, &inFreeLists), 0u);
    // held counts the current sizes of live blocks: 300, 150 and 16. The two 100-byte blocks those
    // replaced are no longer counted.
    EXPECT_EQ(held, 300u + 150u + 16u);
    EXPECT_EQ(inFreeLists, 0u);
    EXPECT_EQ(pool->Free(pool, fresh), 0u);
    EXPECT_EQ(pool->Free(pool, nullptr), 0u);
    pool->GetStats(pool, &held, &inFreeLists);
    // Freeing fresh leaves 466 - 16 = 450. Freeing null changed nothing.
    EXPECT_EQ(held, 450u);

    EXPECT_EQ(host.livePools(), 1);
    EXPECT_EQ(pool->Destroy(pool), 0u);  // frees the two blocks still held
    EXPECT_EQ(host.livePools(), 0);
}

TEST(HostPool, AllocateZeroIsUsableAndDistinct) {
    zthost::Host host;
    ZtPool *pool = host.createPool("zero");
    // Zero-size blocks are still distinct pointers, and Reallocate can grow them.
    void *a = pool->Allocate(pool, 0, 0);
    void *b = pool->Allocate(pool, 0, ZT_POOL_ZERO_FILL);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    void *c = pool->Reallocate(pool, a, 8, ZT_POOL_ZERO_FILL);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(allBytes(c, 8, 0));
    EXPECT_EQ(pool->Free(pool, b), 0u);

    // memory of another pool is refused and stays held there
    ZtPool *other = host.createPool("other");
    void *foreign = other->Allocate(other, 24, 0);
    EXPECT_EQ(pool->Free(pool, foreign), 0x803fc003u);
    uint64_t held = 0;
    other->GetStats(other, &held, nullptr);
    EXPECT_EQ(held, 24u);
    EXPECT_EQ(other->Free(other, foreign), 0u);
    EXPECT_EQ(other->Destroy(other), 0u);
    EXPECT_EQ(pool->Destroy(pool), 0u);
}

TEST(HostPool, NthAllocationFailsOverAllPools) {
    zthost::Host host;
    ZtPool *first = host.createPool("a");
    ZtPool *second = host.createPool("b");
    const int64_t before = host.allocationCount();
    // The counter runs over every pool of the host, and a Reallocate counts as one allocation.
    host.faults().failAllocationAt = 3;
    void *a = first->Allocate(first, 8, 0);        // 1
    void *b = second->Allocate(second, 8, 0);      // 2
    void *c = first->Reallocate(first, a, 64, 0);  // 3: fails, a stays valid
    void *d = second->Allocate(second, 8, 0);      // 4
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(c, nullptr);
    EXPECT_NE(d, nullptr);
    // The failed third call still counts, which makes four.
    EXPECT_EQ(host.allocationCount() - before, 4);
    EXPECT_EQ(first->Free(first, a), 0u);

    host.faults().failAllAllocationsAfter = true;  // counting starts again: 2nd and later fail
    host.faults().failAllocationAt = 2;
    EXPECT_NE(first->Allocate(first, 8, 0), nullptr);
    EXPECT_EQ(first->Allocate(first, 8, 0), nullptr);
    // A size of zero fails too once the fault is on.
    EXPECT_EQ(second->Allocate(second, 0, 0), nullptr);

    // With the count at -1 nothing fails, even though failAllAllocationsAfter stays set.
    host.faults().failAllocationAt = -1;
    EXPECT_NE(first->Allocate(first, 8, 0), nullptr);
    first->Destroy(first);
    second->Destroy(second);
}

TEST(HostPool, CreationFaults) {
    zthost::Host host;
    ZtToolkit *tk = host.toolkit();
    // Only the second creation fails. The third succeeds, leaving two live pools.
    host.faults().failPoolCreateAt = 2;
    ZtPool *a = toolkitPool(host);
    ZtPool *b = toolkitPool(host);
    ZtPool *c = toolkitPool(host);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(host.livePools(), 2);
    a->Destroy(a);
    c->Destroy(c);

    unsigned char zeros[32] = {};
    host.faults().failEventCreateAt = 1;
    host.faults().failLockCreateAt = 1;
    host.faults().failLogCreateAt = 1;
    // Each creation fault set to 1 fails only the first creation of its own kind.
    EXPECT_EQ(tk->CreateEvent(tk, zeros, 0, "event_exit"), nullptr);
    EXPECT_EQ(tk->CreateLock(tk, zeros, 0, "lock"), nullptr);
    ZtLogAttributes la{0, 0, 0x10000, 0};
    EXPECT_EQ(tk->CreateLog(tk, &la, 0, "thread_journal"), nullptr);
    ZtEvent *event = tk->CreateEvent(tk, zeros, 0, "event_exit");  // only the first failed
    ASSERT_NE(event, nullptr);
    // The failed creations left no handle behind, only this event.
    EXPECT_EQ(host.liveHandles(), 1);
    event->Release(event);
    EXPECT_EQ(host.liveHandles(), 0);
}

}  // namespace

namespace {

// Workers allocate from one pool and write to one journal at the same time,
// as a worker thread and its waiting caller do.
TEST(HostPool, ConcurrentAllocationAndReports) {
    // Four workers run 500 rounds each. Every round writes one entry, and even rounds free their
    // block, so 4 × 250 blocks of 64 bytes stay held.
    zthost::Host host;
    ZtPool *pool = host.createPool("shared");
    auto journal = host.createJournal();
    ZtJournal *j = journal->journal();
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&, w] {
            for (int k = 0; k < 500; ++k) {
                void *p =
                    pool->Allocate(pool, static_cast<uint64_t>(32 + k % 7), ZT_POOL_ZERO_FILL);
                // The grown block replaces p, so both the free and the held count see its 64
                // bytes.
                p = pool->Reallocate(pool, p, 64, 0);
                if (k % 2 == 0) pool->Free(pool, p);
                j->ReportText(j, 0, u"w%d k%d", 6, w, k);
            }
        });
    for (std::thread &t : workers) t.join();
    uint64_t held = 0;
    pool->GetStats(pool, &held, nullptr);
    EXPECT_EQ(held, 4u * 250u * 64u);
    EXPECT_EQ(journal->entries().size(), 2000u);
    // Destroy frees the thousand blocks still held.
    EXPECT_EQ(pool->Destroy(pool), 0u);
}

}  // namespace
