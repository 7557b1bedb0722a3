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
