// Indexed binary min-heap of (item, key) pairs with a position per item,
// reached through the table HeapOps whose slot order callers rely on.
#pragma once

#include <cstdint>

#include "ztarbo.h"

struct HeapEntry {
    int32_t item;
    double key;
};

struct Heap {
    Environment *env;
    HeapEntry *entries;    // n + 1 entries, numbered from 1; entry 1 is the root
    int32_t *positions;    // positions[item]: the entry where the item stands
    int32_t size;          // entries 1 to size are in use
    uint32_t comparisons;  // key comparisons since creation or the last clear
    int32_t itemCount;     // items are 0 to itemCount - 1
};

// Answer of Heap_DeleteMin on an empty heap.
inline constexpr int32_t kHeapEmpty = -1;

int32_t Heap_DeleteMin(Heap *heap);
// 0, or 0x803fc003 for an item outside 0 to n - 1 or already in the heap.
uint32_t Heap_Insert(Heap *heap, int32_t item, double key);
// 0, or 0x803fc003 for an item that is not in the heap.
uint32_t Heap_DecreaseKey(Heap *heap, int32_t item, double key);
uint32_t Heap_DecreaseBy(Heap *heap, int32_t item, double amount);
int32_t Heap_Size(const Heap *heap);
uint32_t Heap_Comparisons(const Heap *heap);
Heap *Heap_Create(Environment *env, int32_t itemCount);
void Heap_Clear(Heap *heap);
uint32_t Heap_Destroy(Heap *heap);
void Heap_Nop(void);
// Whether the item stands in the heap now (constant time).
bool Heap_Contains(const Heap *heap, int32_t item);

struct HeapOps {
    int32_t (*DeleteMin)(Heap *);
    uint32_t (*Insert)(Heap *, int32_t item, double key);
    uint32_t (*DecreaseKey)(Heap *, int32_t item, double key);
    uint32_t (*DecreaseBy)(Heap *, int32_t item, double amount);
    int32_t (*Size)(const Heap *);
    uint32_t (*Comparisons)(const Heap *);
    Heap *(*Create)(Environment *, int32_t itemCount);
    void (*Clear)(Heap *);
    uint32_t (*Destroy)(Heap *);
    void (*Nop)(void);
};

extern const HeapOps kHeapOps;

// The heap's two moves, for the entry points above and for a search that
// keeps its own record of which items stand in the heap and so needs none
// of their checks.  Entries and comparisons are the same either way, so
// items of equal keys leave in the same order.
namespace ztg {

// Puts item with key at entry p (a free entry, or the item's own) and
// moves it up past every parent of a greater key.
inline void heapSiftUp(Heap *h, int32_t p, int32_t item, double key) {
    HeapEntry *entries = h->entries;
    int32_t *positions = h->positions;
    uint32_t comparisons = 0;
    while (p >= 2) {
        const int32_t parent = p / 2;
        ++comparisons;
        if (key >= entries[parent].key) break;
        entries[p] = entries[parent];
        positions[entries[p].item] = p;
        p = parent;
    }
    entries[p] = HeapEntry{item, key};
    positions[item] = p;
    h->comparisons += comparisons;
}

// Takes the root from a heap that is not empty and answers its item.
inline int32_t heapTakeMin(Heap *h) {
    HeapEntry *entries = h->entries;
    int32_t *positions = h->positions;
    const int32_t answer = entries[1].item;
    const HeapEntry moving = entries[h->size];
    const int32_t size = --h->size;
    if (size == 0) return answer;
    uint32_t comparisons = 1;  // the last entry against the root's key
    int32_t p = 1;
    while (2 * p <= size) {
        int32_t c = 2 * p;
        if (c < size) {
            ++comparisons;
            // Chosen without a branch: which child is smaller is a coin
            // toss the processor cannot foresee.
            c += entries[c + 1].key < entries[c].key ? 1 : 0;
        }
        if (entries[c].key >= moving.key) break;
        entries[p] = entries[c];
        positions[entries[p].item] = p;
        p = c;
    }
    entries[p] = moving;
    positions[moving.item] = p;
    h->comparisons += comparisons;
    return answer;
}

// The same move as heapTakeMin, leaving the same entries, for a heap whose
// comparisons nobody reads (it counts none).  The hole the root leaves
// sinks along the smaller children to the bottom, and the last entry climbs
// back from there past every entry of a key no smaller than its own: the
// path and the entries moved up on it are those of heapTakeMin, without a
// test against the last entry at every level, whose answer the processor
// cannot foresee.
inline int32_t heapTakeMinUncounted(Heap *h) {
    HeapEntry *entries = h->entries;
    int32_t *positions = h->positions;
    const int32_t answer = entries[1].item;
    const HeapEntry moving = entries[h->size];
    const int32_t size = --h->size;
    if (size == 0) return answer;
    int32_t p = 1;
    while (2 * p < size) {
        int32_t c = 2 * p;
        c += entries[c + 1].key < entries[c].key ? 1 : 0;
        entries[p] = entries[c];
        positions[entries[p].item] = p;
        p = c;
    }
    if (2 * p == size) {
        entries[p] = entries[size];
        positions[entries[p].item] = p;
        p = size;
    }
    while (p > 1 && entries[p / 2].key >= moving.key) {
        entries[p] = entries[p / 2];
        positions[entries[p].item] = p;
        p /= 2;
    }
    entries[p] = moving;
    positions[moving.item] = p;
    return answer;
}

}  // namespace ztg
