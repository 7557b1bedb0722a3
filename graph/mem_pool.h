// Fixed-size item pools and the doubly linked list built on them.
#pragma once

#include <cstdint>

#include "zt_graph.h"

// A block of a MemPool: one items area with a used bit per item.
struct MemBlock {
    uint8_t *items;
    uint64_t *used;  // bit k % 64 of word k / 64 set while item k is in use
    uint64_t itemSize;
    uint64_t itemsPerBlock;
    uint64_t usedCount;
    uint64_t firstFree;  // every item below it is in use
    // The pool's search tree of its blocks by the address of their items.
    MemBlock *left;
    MemBlock *right;
};

struct MemPool {
    Environment *env;
    List *blocks;            // bare list of every block ever made
    List *room;              // bare list of the blocks with a free item, first in first out
    uint64_t itemsPerBlock;  // of the first block
    uint64_t itemSize;       // the requested size rounded up to 8
    uint32_t zeroItems;      // fresh blocks hand out zero items (else uncleared)
    uint32_t reserved;
    uint64_t nextItems;   // items of the next block made
    uint64_t itemsLimit;  // blocks grow up to it; itemsPerBlock for fixed blocks
    // Root of a treap of the blocks keyed by the address of their items, the
    // priorities hashed from the addresses: a free finds its block in
    // logarithmic time, in whatever order the host placed the blocks.
    MemBlock *tree;
    // Room the owner keeps beside the items of the first block: sideBytes
    // per item, item k's at side + k * sideBytes, 64-byte aligned; made with
    // the first block and freed with the pool (MemPool_SetSide).  Null when
    // the owner asked for none.
    uint8_t *side;
    uint64_t sideBytes;
    uint64_t sideItems;  // items of the first block, once it is made
    void *sideMemory;    // the host block that holds side
};

// Blocks of a growing pool double up to this many items (a larger first
// block keeps its size for every later one).
inline constexpr uint64_t kMemPoolGrowthLimit = uint64_t{1} << 16;

MemPool *MemPool_Create(Environment *env, uint32_t itemSize, uint64_t itemsPerBlock);
// A pool for items whose number is only guessed beforehand (the nodes, links
// and attribute records of a graph): its first block holds the given number
// of items and each later one twice the one before, up to the growth limit,
// so that a pool sized too small still makes few blocks.  Unless zeroItems is
// set the blocks are not cleared: for owners that write every item whole
// before use, which spares touching large blocks twice.
MemPool *MemPool_CreateGrowing(Environment *env, uint32_t itemSize, uint64_t firstBlockItems,
                               bool zeroItems);
void MemPool_Destroy(MemPool *pool);
// Asks for bytesPerItem of side room per item of the first block (see
// MemPool::side), before the first block is made; a pool whose first block
// exists keeps what it has.
void MemPool_SetSide(MemPool *pool, uint64_t bytesPerItem);
// The side room of item `item` of the first block (sideBytes bytes), null
// when the pool keeps none or the item lies past the first block.
inline uint8_t *MemPool_SideOf(const MemPool *pool, uint64_t item) {
    if (pool == nullptr || pool->side == nullptr || item >= pool->sideItems) return nullptr;
    return pool->side + item * pool->sideBytes;
}
// Whether the address lies in the pool's side room.
inline bool MemPool_SideHolds(const MemPool *pool, const void *address) {
    if (pool == nullptr || pool->side == nullptr) return false;
    const auto at = reinterpret_cast<uintptr_t>(address);
    const auto from = reinterpret_cast<uintptr_t>(pool->side);
    return at >= from && at - from < pool->sideItems * pool->sideBytes;
}
void *MemPool_Alloc(MemPool *pool);
// An item of the first block, the first free one from part/parts of the
// block's length on and fewer than `window` items past that point; where
// there is none, what MemPool_Alloc hands out.  Owners that give the items
// of one group the same part keep the group's items close together.
void *MemPool_AllocNear(MemPool *pool, uint64_t part, uint64_t parts, uint64_t window);
// Asks the processor for the memory MemPool_AllocNear with the same part
// looks at first, ahead of the call.
void MemPool_PrefetchNear(const MemPool *pool, uint64_t part, uint64_t parts);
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
