// Indexed binary min-heap.  Positions are not cleared when an item leaves;
// membership is "the entry at the item's position holds the item", which a
// stale position can never fake, so a decrease on an absent item is refused
// instead of overwriting another item's entry.
#include "graph/heap.h"

#include "graph/graph_mem.h"

using namespace ztg;

bool Heap_Contains(const Heap *h, int32_t item) {
    if (h == nullptr || item < 0 || item >= h->itemCount) return false;
    const int32_t p = h->positions[item];
    return p >= 1 && p <= h->size && h->entries[p].item == item;
}

int32_t Heap_DeleteMin(Heap *h) {
    if (h == nullptr || h->size <= 0) return kHeapEmpty;
    return heapTakeMin(h);
}

uint32_t Heap_Insert(Heap *h, int32_t item, double key) {
    if (h == nullptr || item < 0 || item >= h->itemCount || Heap_Contains(h, item) ||
        h->size >= h->itemCount)
        return ZT_E_INVALID;
    ++h->size;
    heapSiftUp(h, h->size, item, key);
    return ZT_OK;
}

uint32_t Heap_DecreaseKey(Heap *h, int32_t item, double key) {
    if (!Heap_Contains(h, item)) return ZT_E_INVALID;
    // A higher key is stored in place: it does not move down.
    heapSiftUp(h, h->positions[item], item, key);
    return ZT_OK;
}

uint32_t Heap_DecreaseBy(Heap *h, int32_t item, double amount) {
    if (!Heap_Contains(h, item)) return ZT_E_INVALID;
    const int32_t p = h->positions[item];
    heapSiftUp(h, p, item, h->entries[p].key - amount);
    return ZT_OK;
}

int32_t Heap_Size(const Heap *h) { return h != nullptr ? h->size : 0; }
uint32_t Heap_Comparisons(const Heap *h) { return h != nullptr ? h->comparisons : 0; }

Heap *Heap_Create(Environment *env, int32_t itemCount) {
    if (!envUsable(env) || itemCount < 0) return nullptr;
    auto *h = static_cast<Heap *>(poolAlloc(env, sizeof(Heap), true));
    if (h == nullptr) return nullptr;
    h->env = env;
    h->itemCount = itemCount;
    h->entries = allocArray<HeapEntry>(env, static_cast<uint64_t>(itemCount) + 1, true);
    h->positions = allocArray<int32_t>(env, static_cast<uint64_t>(itemCount), true);
    if (h->entries == nullptr || h->positions == nullptr) {
        Heap_Destroy(h);
        return nullptr;
    }
    return h;
}

void Heap_Clear(Heap *h) {
    if (h == nullptr) return;
    h->size = 0;
    h->comparisons = 0;
}

uint32_t Heap_Destroy(Heap *h) {
    if (h == nullptr) return ZT_OK;
    if (!envUsable(h->env)) return ZT_E_INVALID;
    Environment *env = h->env;
    poolFree(env, h->entries);
    poolFree(env, h->positions);
    return env->pool->Free(env->pool, h);
}

void Heap_Nop(void) {}

const HeapOps kHeapOps = {Heap_DeleteMin, Heap_Insert,      Heap_DecreaseKey, Heap_DecreaseBy,
                          Heap_Size,      Heap_Comparisons, Heap_Create,      Heap_Clear,
                          Heap_Destroy,   Heap_Nop};
