// Host memory pools.  Every block is its own malloc'd chunk behind a small
// header that links it into its pool, so Free is O(1), Destroy frees all
// that is still held, and an overrun of a block is caught by the address
// sanitizer like any heap overrun.  Memory not asked zero-filled is poisoned
// (when configured) so that code relying on a fill it did not ask for fails.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/internal.h"

namespace zthost::detail {
namespace {

constexpr unsigned char kPoison = 0xA5;

// 32 bytes: keeps the block behind it 16-byte aligned.
struct BlockHeader {
    BlockHeader *prev;
    BlockHeader *next;
    uint64_t size;
    uint64_t tag;  // owner pool's address mixed with a constant; 0 once freed
};
static_assert(sizeof(BlockHeader) == 32);

uint64_t tagOf(const PoolObject *pool) {
    return reinterpret_cast<uint64_t>(pool) ^ 0x9e3779b97f4a7c15ull;
}

}  // namespace

struct PoolObject {
    ZtPool ops;
    uint64_t magic;
    HostState *host;
    std::mutex *mutex;
    BlockHeader head;  // sentinel of the circular block list
    uint64_t bytes;
    std::string *name;
};
static_assert(std::is_standard_layout_v<PoolObject>);

namespace {

PoolObject *poolOf(ZtPool *pool) {
    auto *p = reinterpret_cast<PoolObject *>(pool);
    return p != nullptr && p->magic == kPoolMagic ? p : nullptr;
}

void link(PoolObject *p, BlockHeader *h) {
    h->next = p->head.next;
    h->prev = &p->head;
    p->head.next->prev = h;
    p->head.next = h;
}

void unlink(BlockHeader *h) {
    h->prev->next = h->next;
    h->next->prev = h->prev;
}

void fill(void *memory, uint64_t size, uint32_t flags, const HostState *host) {
    if (size == 0) return;
    if (flags & ZT_POOL_ZERO_FILL) std::memset(memory, 0, size);
    else if (host->config.poisonUnzeroed) std::memset(memory, kPoison, size);
}

// The block's header when memory is a live block of this pool, else null.
BlockHeader *headerOf(PoolObject *p, void *memory) {
    auto *h = reinterpret_cast<BlockHeader *>(static_cast<char *>(memory) - sizeof(BlockHeader));
    return h->tag == tagOf(p) ? h : nullptr;
}

void *poolAllocate(ZtPool *pool, uint64_t size, uint32_t flags) {
    PoolObject *p = poolOf(pool);
    if (p == nullptr) return nullptr;
    if (p->host->failAllocation()) return nullptr;
    if (size > UINT64_MAX / 2) return nullptr;
    auto *h = static_cast<BlockHeader *>(std::malloc(sizeof(BlockHeader) + size));
    if (h == nullptr) return nullptr;
    h->size = size;
    h->tag = tagOf(p);
    void *memory = h + 1;
    fill(memory, size, flags, p->host);
    std::lock_guard<std::mutex> guard(*p->mutex);
    link(p, h);
    p->bytes += size;
    return memory;
}

uint32_t poolFree(ZtPool *pool, void *memory) {
    PoolObject *p = poolOf(pool);
    if (p == nullptr) return kInvalid;
    if (memory == nullptr) return kOk;
    std::lock_guard<std::mutex> guard(*p->mutex);
    BlockHeader *h = headerOf(p, memory);
    if (h == nullptr) {
        std::fprintf(stderr, "zthost: pool \"%s\": Free of memory it does not hold (%p)\n",
                     p->name->c_str(), memory);
        return kInvalid;
    }
    unlink(h);
    p->bytes -= h->size;
    h->tag = 0;
    std::free(h);
    return kOk;
}

void *poolReallocate(ZtPool *pool, void *memory, uint64_t size, uint32_t flags) {
    if (memory == nullptr) return poolAllocate(pool, size, flags);
    PoolObject *p = poolOf(pool);
    if (p == nullptr) return nullptr;
    if (p->host->failAllocation()) return nullptr;
    if (size > UINT64_MAX / 2) return nullptr;
    std::lock_guard<std::mutex> guard(*p->mutex);
    BlockHeader *h = headerOf(p, memory);
    if (h == nullptr) {
        std::fprintf(stderr, "zthost: pool \"%s\": Reallocate of memory it does not hold (%p)\n",
                     p->name->c_str(), memory);
        return nullptr;
    }
    const uint64_t old = h->size;
    unlink(h);
    auto *n = static_cast<BlockHeader *>(std::realloc(h, sizeof(BlockHeader) + size));
    if (n == nullptr) {  // the old block stays as it was
        link(p, h);
        return nullptr;
    }
    n->size = size;
    link(p, n);
    p->bytes = p->bytes - old + size;
    if (size > old) fill(reinterpret_cast<char *>(n + 1) + old, size - old, flags, p->host);
    return n + 1;
}

uint32_t poolGetStats(ZtPool *pool, uint64_t *first, uint64_t *second) {
    PoolObject *p = poolOf(pool);
    if (p == nullptr) return kInvalid;
    std::lock_guard<std::mutex> guard(*p->mutex);
    if (first != nullptr) *first = p->bytes;
    if (second != nullptr) *second = 0;  // no free lists: freed blocks go back at once
    return kOk;
}

void release(PoolObject *p) {
    for (BlockHeader *h = p->head.next; h != &p->head;) {
        BlockHeader *next = h->next;
        h->tag = 0;
        std::free(h);
        h = next;
    }
    p->magic = 0;
    delete p->mutex;
    delete p->name;
    delete p;
}

uint32_t poolDestroy(ZtPool *pool) {
    PoolObject *p = poolOf(pool);
    if (p == nullptr) return kInvalid;
    {
        std::lock_guard<std::mutex> guard(p->host->mutex);
        p->host->pools.erase(p);
    }
    release(p);
    return kOk;
}

}  // namespace

ZtPool *createPool(HostState *host, const char *name) {
    auto *p = new PoolObject{};
    p->ops = ZtPool{poolDestroy, poolAllocate, poolFree, poolReallocate, poolGetStats};
    p->magic = kPoolMagic;
    p->host = host;
    p->mutex = new std::mutex;
    p->head.prev = p->head.next = &p->head;
    p->bytes = 0;
    p->name = new std::string(name != nullptr ? name : "");
    std::lock_guard<std::mutex> guard(host->mutex);
    host->pools.insert(p);
    return &p->ops;
}

void destroyAllPools(HostState *host) {
    std::set<PoolObject *> pools;
    {
        std::lock_guard<std::mutex> guard(host->mutex);
        pools.swap(host->pools);
    }
    for (PoolObject *p : pools) release(p);
}

}  // namespace zthost::detail
