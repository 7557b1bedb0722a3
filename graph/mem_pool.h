// Fixed-size item pools and the doubly linked list built on them.
#pragma once

#include <cstdint>

#include "zt_graph.h"

// A block of a MemPool: one items area with a used flag per item.
struct MemBlock {
    uint8_t *items;
    uint8_t *used;          // 1 in use, 0 free
    uint64_t itemSize;
    uint64_t itemsPerBlock;
    uint64_t usedCount;
    uint64_t firstFree;     // every item below it is in use
};

struct MemPool {
    Environment *env;
    List *blocks;           // bare list of every block ever made
    List *room;             // bare list of the blocks with a free item, first in first out
    uint64_t itemsPerBlock;
    uint64_t itemSize;      // the requested size rounded up to 8
    uint32_t zeroItems;     // fresh blocks hand out zero items (else uncleared)
    uint32_t reserved;
    // Blocks sorted by the address of their items, so that a free finds the
    // owning block by binary search instead of a walk over the block list.
    MemBlock **byAddress;
    uint64_t byAddressCount;
    uint64_t byAddressCapacity;
};

MemPool *MemPool_Create(Environment *env, uint32_t itemSize, uint64_t itemsPerBlock);
// A pool whose owner writes every item whole before use: its blocks are not
// cleared, which spares touching large blocks twice.
MemPool *MemPool_CreateUncleared(Environment *env, uint32_t itemSize, uint64_t itemsPerBlock);
void MemPool_Destroy(MemPool *pool);
void *MemPool_Alloc(MemPool *pool);
uint32_t MemPool_Free(MemPool *pool, void *item);
void MemPool_FreeBlock(Environment *env, void *block);
int32_t MemPool_BlockHas(const MemBlock *block, const void *address);

using ListCompareFn = int32_t (*)(void *value, void *key);
using ListValueFn = void (*)(Environment *env, void *value);

List *List_Create(Environment *env, uint32_t *status);
List *List_Create(Environment *env);
List *List_CreateBare(Environment *env, uint32_t *status);
ListNode *List_PushBack(List *list, void *value, uint32_t *status);
ListNode *List_PushBack(List *list, void *value);
void *List_Remove(List *list, ListNode *node);
ListNode *List_Find(List *list, void *key, ListCompareFn compare);
ListNode *List_FindIf(List *list, void *key, ListCompareFn predicate);
int32_t List_Equal(void *a, void *b);
void List_Clear(List *list, ListValueFn function);
void List_Destroy(List *list, ListValueFn function);
void List_ForEach(List *list, ListValueFn function);
void *ListNode_Value(const ListNode *node);
ListNode *ListNode_Next(const ListNode *node);
ListNode *ListNode_Next(const List *list);
ListNode *ListNode_Prev(const ListNode *node);
ListNode *ListNode_Prev(const List *list);
