// Fixed-size item pools and lists.
//
// A pool carves items from blocks, keeps a used bit per item and hands out
// the lowest free item of the oldest block with room, or on request a free
// item near a given share of its first block.  Items go back to the
// host only when the pool is destroyed.
#include "graph/mem_pool.h"

#include <algorithm>
#include <cstring>

#include "graph/graph_mem.h"

using namespace ztg;

namespace {

// Rounds the item size up to a multiple of 8, with 0 taken as 8, so every item in a block starts
// 8-aligned: 0 gives 8, 13 gives 16, 16 stays 16.
uint64_t roundedItemSize(uint32_t size) {
    const uint64_t s = size == 0 ? 8 : size;
    return (s + 7) & ~uint64_t{7};
}

// The treap of blocks.  A block's priority is a hash of its address, so the
// tree's shape is that of a random insertion order.
uintptr_t addressOf(const MemBlock *block) { return reinterpret_cast<uintptr_t>(block->items); }

// Mixes the block's item address into a 64-bit priority with shifts and multiplies. Equal
// addresses give equal priorities, and nearby addresses give unrelated ones.
uint64_t priorityOf(const MemBlock *block) {
    uint64_t x = addressOf(block);
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// Inserts by item address as a search-tree key and keeps parents' priorities no lower than their
// children's. Each level that the new block climbs past costs one rotation on the way back up the
// recursion, and the caller stores the returned root.
MemBlock *treeInsert(MemBlock *root, MemBlock *block) {
    if (root == nullptr) return block;
    if (addressOf(block) < addressOf(root)) {
        root->left = treeInsert(root->left, block);
        if (priorityOf(root->left) > priorityOf(root)) {
            MemBlock *top = root->left;
            root->left = top->right;
            top->right = root;
            return top;
        }
    } else {
        root->right = treeInsert(root->right, block);
        if (priorityOf(root->right) > priorityOf(root)) {
            MemBlock *top = root->right;
            root->right = top->left;
            top->left = root;
            return top;
        }
    }
    return root;
}

// The block whose items hold the address, or null.
MemBlock *owningBlock(const MemPool *pool, const void *address) {
    // Descends by start address. Blocks never overlap, so an address at or past a block's start
    // that the block does not hold can only lie to its right.
    const auto a = reinterpret_cast<uintptr_t>(address);
    for (MemBlock *b = pool->tree; b != nullptr;) {
        if (a < addressOf(b)) b = b->left;
        else if (MemPool_BlockHas(b, address)) return b;
        else b = b->right;
    }
    return nullptr;
}

// Counts the 64-bit words needed for one used bit per item, rounding up: 100 items need 2 words,
// and 128 items need 2.
uint64_t usedWords(uint64_t items) { return items / 64 + (items % 64 != 0 ? 1 : 0); }

// Item i's bit is bit i % 64 of word i / 64, so item 70 is bit 6 of word 1.
bool isUsed(const MemBlock *block, uint64_t item) {
    return ((block->used[item / 64] >> (item % 64)) & 1u) != 0;
}

// The first free item from `from` to `to` - 1, or `to` when all are in use.
uint64_t firstFreeIn(const MemBlock *block, uint64_t from, uint64_t to) {
    // Scans a word at a time. The inverted word, shifted so that `from` is bit 0, has a set bit
    // for each free item from `from` to the end of that word.
    while (from < to) {
        const uint64_t open = ~block->used[from / 64] >> (from % 64);
        // If items 70 and 71 are used and 72 is free, then from = 70 gives open with bit 2 as its
        // lowest set bit, and the answer is 72. The min keeps a hit beyond `to` from being
        // reported.
        if (open != 0) return std::min(to, from + static_cast<uint64_t>(__builtin_ctzll(open)));
        // Jumps to the start of the next word, so 70 becomes 128.
        from = (from | 63u) + 1;
    }
    return to;
}

// The side room of a first block of `items` items (a failed first block
// leaves it for the next try).
bool makeSide(MemPool *pool, uint64_t items) {
    // The side room starts on a 64-byte boundary. The extra 64 bytes allocated leave room to round
    // the start up while keeping all the bytes inside the allocation.
    constexpr uint64_t kAlign = 64;
    if (pool->side != nullptr) return true;
    // Refuses sizes whose byte count plus the alignment slack would overflow 64 bits.
    if (items > (UINT64_MAX - kAlign) / pool->sideBytes) return false;
    const uint64_t bytes = items * pool->sideBytes;
    void *memory = poolAlloc(pool->env, bytes + kAlign, false);
    if (memory == nullptr) return false;
    // Rounds up to the next multiple of 64. An allocation at 0x1008 starts its side room at
    // 0x1040, and sideMemory keeps the raw pointer for the later free.
    const auto at = (reinterpret_cast<uintptr_t>(memory) + kAlign - 1) & ~uintptr_t{kAlign - 1};
    pool->sideMemory = memory;
    pool->side = reinterpret_cast<uint8_t *>(at);
    pool->sideItems = items;
    adviseHugePages(pool->side, bytes);
    return true;
}

MemBlock *newBlock(MemPool *pool) {
    Environment *env = pool->env;
    const uint64_t items = pool->nextItems;
    // Refuses a block whose byte size would overflow 64 bits.
    if (items > UINT64_MAX / pool->itemSize) return nullptr;
    const bool first = pool->blocks->head == nullptr;
    // Side room is made only with the pool's first block, sized to that block's item count. Its
    // failure fails the block, and makeSide's early return keeps any room an earlier try already
    // made.
    if (first && pool->sideBytes != 0 && !makeSide(pool, items)) return nullptr;
    auto *block = static_cast<MemBlock *>(poolAlloc(env, sizeof(MemBlock), true));
    if (block == nullptr) return nullptr;
    // A graph's first blocks run to hundreds of megabytes, read at random:
    // they are advised to huge pages before anything touches them.
    block->items = static_cast<uint8_t *>(poolAlloc(env, items * pool->itemSize, false));
    // The used bits are a small array (an eighth of a byte per item) that
    // stays in cache while the items are read at random.
    block->used = allocArray<uint64_t>(env, usedWords(items), true);
    // Pages are advised and optionally zeroed only when the items were allocated. A missing used
    // array is caught below and frees the whole block.
    if (block->items != nullptr) {
        adviseHugePages(block->items, items * pool->itemSize);
        if (pool->zeroItems != 0) std::memset(block->items, 0, items * pool->itemSize);
    }
    block->itemSize = pool->itemSize;
    block->itemsPerBlock = items;
    // A block enters the blocks list, the room list and the address tree, in that order, or none
    // of them. A failed room push takes the block back out of the blocks list before the free
    // below.
    if (block->items != nullptr && block->used != nullptr) {
        ListNode *inBlocks = List_PushBack(pool->blocks, block);
        if (inBlocks != nullptr) {
            if (List_PushBack(pool->room, block) != nullptr) {
                pool->tree = treeInsert(pool->tree, block);
                // The next block doubles, within itemsLimit: 1000, then 2000, then 4000, and so on
                // up to the limit. For a fixed pool the limit equals the first size, so every
                // block has the same size. A doubling that would overflow leaves the size as it
                // is.
                pool->nextItems =
                    std::min(items <= UINT64_MAX / 2 ? 2 * items : items, pool->itemsLimit);
                return block;
            }
            List_Remove(pool->blocks, inBlocks);
        }
    }
    MemPool_FreeBlock(env, block);
    return nullptr;
}

}  // namespace

namespace {

MemPool *createPool(Environment *env, uint32_t itemSize, uint64_t itemsPerBlock,
                    uint64_t itemsLimit, bool zeroItems) {
    if (!envUsable(env)) return nullptr;
    auto *pool = static_cast<MemPool *>(poolAlloc(env, sizeof(MemPool), true));
    if (pool == nullptr) return nullptr;
    pool->env = env;
    pool->itemsPerBlock = itemsPerBlock;
    pool->nextItems = itemsPerBlock;
    // The limit is never below the first block's size. This makes MemPool_Create, whose limit
    // equals its block size, a pool of blocks of one size.
    pool->itemsLimit = std::max(itemsPerBlock, itemsLimit);
    pool->itemSize = roundedItemSize(itemSize);
    pool->zeroItems = zeroItems ? 1 : 0;
    uint32_t st = ZT_OK;
    pool->blocks = List_CreateBare(env, &st);
    if (st == ZT_OK) pool->room = List_CreateBare(env, &st);
    // A partly built pool is torn down by MemPool_Destroy, which passes the lists that were not
    // made to List_Destroy, and List_Destroy returns on null.
    if (st != ZT_OK) {
        MemPool_Destroy(pool);
        return nullptr;
    }
    return pool;
}

}  // namespace

MemPool *MemPool_Create(Environment *env, uint32_t itemSize, uint64_t itemsPerBlock) {
    return createPool(env, itemSize, itemsPerBlock, itemsPerBlock, true);
}

MemPool *MemPool_CreateGrowing(Environment *env, uint32_t itemSize, uint64_t firstBlockItems,
                               bool zeroItems) {
    return createPool(env, itemSize, firstBlockItems, kMemPoolGrowthLimit, zeroItems);
}

// Releases everything at once: each block's items and used bits go through MemPool_FreeBlock as
// the blocks list is destroyed. The room list holds only the same blocks, so it is destroyed
// without freeing its values.
void MemPool_Destroy(MemPool *pool) {
    if (pool == nullptr) return;
    Environment *env = pool->env;
    List_Destroy(pool->room, nullptr);
    List_Destroy(pool->blocks, MemPool_FreeBlock);
    poolFree(env, pool->sideMemory);
    poolFree(env, pool);
}

// The side size can change only while the pool has no block, because the side room is sized along
// with the first block.
void MemPool_SetSide(MemPool *pool, uint64_t bytesPerItem) {
    if (pool != nullptr && pool->blocks != nullptr && pool->blocks->head == nullptr)
        pool->sideBytes = bytesPerItem;
}

namespace {

// Marks item `at` of the block in use and hands it out.
void *takeItem(MemPool *pool, MemBlock *block, uint64_t at) {
    // Sets the item's used bit. A block that becomes full leaves the room list, found by a linear
    // scan, and its firstFree is set to itemsPerBlock.
    block->used[at / 64] |= uint64_t{1} << (at % 64);
    ++block->usedCount;
    if (block->usedCount == block->itemsPerBlock) {
        for (ListNode *n = pool->room->head; n != nullptr; n = n->next)
            if (n->value == block) {
                List_Remove(pool->room, n);
                break;
            }
        block->firstFree = block->itemsPerBlock;
    } else if (at == block->firstFree) {
        // Rescans only when the lowest free item was the one just taken. An item taken above
        // firstFree, as MemPool_AllocNear can take, leaves a lower free item in place.
        block->firstFree = firstFreeIn(block, at + 1, block->itemsPerBlock);
    }
    return block->items + at * block->itemSize;
}

}  // namespace

// Takes the lowest free item of the block at the head of the room list, or makes a new block when
// no block has room. A pool with a block size of 0 hands out nothing.
void *MemPool_Alloc(MemPool *pool) {
    if (pool == nullptr || pool->itemsPerBlock == 0) return nullptr;
    ListNode *first = pool->room->head;
    auto *block = first != nullptr ? static_cast<MemBlock *>(first->value) : newBlock(pool);
    if (block == nullptr) return nullptr;
    return takeItem(pool, block, block->firstFree);
}

namespace {

// The pool's first block and the item at part/parts of its length; null
// before the first block or for a part outside.
MemBlock *nearItem(const MemPool *pool, uint64_t part, uint64_t parts, uint64_t *item) {
    if (pool == nullptr || pool->blocks == nullptr || pool->blocks->head == nullptr ||
        part >= parts)
        return nullptr;
    auto *block = static_cast<MemBlock *>(pool->blocks->head->value);
    *item =
        static_cast<uint64_t>(static_cast<unsigned __int128>(part) * block->itemsPerBlock / parts);
    return block;
}

}  // namespace

void MemPool_PrefetchNear(const MemPool *pool, uint64_t part, uint64_t parts) {
    uint64_t item = 0;
    const MemBlock *block = nearItem(pool, part, parts, &item);
    if (block == nullptr) return;
    // The second argument of 1 prefetches for writing: the used word of the item, then four
    // 64-byte lines from the item on.
    __builtin_prefetch(block->used + item / 64, 1);
    // A node's share of links spans a few lines.
    const uint8_t *at = block->items + item * block->itemSize;
    for (int line = 0; line < 4; ++line) __builtin_prefetch(at + 64 * line, 1);
}

void *MemPool_AllocNear(MemPool *pool, uint64_t part, uint64_t parts, uint64_t window) {
    // The first item asked for makes the first block, wherever it goes.
    if (pool != nullptr && pool->itemsPerBlock != 0 && pool->blocks->head == nullptr &&
        newBlock(pool) == nullptr)
        return nullptr;
    uint64_t wanted = 0;
    MemBlock *block = nearItem(pool, part, parts, &wanted);
    if (block == nullptr) return MemPool_Alloc(pool);
    const uint64_t items = block->itemsPerBlock;
    // Searches no lower than firstFree, since nothing below it is free. The search stays within
    // `window` items of the wanted one: with wanted 750, firstFree 760 and window 32, it looks at
    // 760 to 781. Any miss falls back to MemPool_Alloc.
    const uint64_t from = std::max(wanted, block->firstFree);
    if (from >= items || from - wanted >= window) return MemPool_Alloc(pool);
    const uint64_t to = from + std::min(window - (from - wanted), items - from);
    const uint64_t hit = firstFreeIn(block, from, to);
    if (hit == to) return MemPool_Alloc(pool);
    return takeItem(pool, block, hit);
}

uint32_t MemPool_Free(MemPool *pool, void *item) {
    if (pool == nullptr || item == nullptr) return ZT_OK;
    MemBlock *block = owningBlock(pool, item);
    if (block == nullptr) return ZT_OK;
    // Pointers that lie inside no block, or that fall between item starts, are ignored with ZT_OK,
    // and so is a second free of the same item.
    const uint64_t offset = static_cast<uint64_t>(static_cast<uint8_t *>(item) - block->items);
    if (offset % block->itemSize != 0) return ZT_OK;  // not an item this pool handed out
    const uint64_t index = offset / block->itemSize;
    if (!isUsed(block, index)) return ZT_OK;  // freed twice: nothing to do
    // A full block re-enters the room list before its bit is cleared, so a failed push leaves the
    // item in use and answers ZT_E_NOMEM.
    if (block->usedCount == block->itemsPerBlock && List_PushBack(pool->room, block) == nullptr)
        return ZT_E_NOMEM;
    block->used[index / 64] &= ~(uint64_t{1} << (index % 64));
    --block->usedCount;
    if (index < block->firstFree) block->firstFree = index;
    return ZT_OK;
}

void MemPool_FreeBlock(Environment *env, void *value) {
    auto *block = static_cast<MemBlock *>(value);
    if (block == nullptr) return;
    poolFree(env, block->items);
    poolFree(env, block->used);
    poolFree(env, block);
}

int32_t MemPool_BlockHas(const MemBlock *block, const void *address) {
    if (block == nullptr || block->items == nullptr) return 0;
    const auto a = reinterpret_cast<uintptr_t>(address);
    const auto start = reinterpret_cast<uintptr_t>(block->items);
    // Compares the offset from the start instead of computing the block's end address.
    return a >= start && a - start < block->itemsPerBlock * block->itemSize ? 1 : 0;
}

// ---- lists ----------------------------------------------------------------

namespace {

List *newList(Environment *env, bool withPool, uint32_t *status) {
    auto *list = static_cast<List *>(poolAlloc(env, sizeof(List), true));
    if (list == nullptr) {
        setStatus(status, ZT_E_NOMEM);
        return nullptr;
    }
    list->env = env;
    if (withPool) {
        // Pooled list nodes come 100 to a block and are never zeroed, because MemPool_Create asks
        // for zeroing only through the zeroItems flag of the growing form.
        list->nodePool = MemPool_Create(env, sizeof(ListNode), 100);
        if (list->nodePool == nullptr) {
            poolFree(env, list);
            setStatus(status, ZT_E_NOMEM);
            return nullptr;
        }
    }
    setStatus(status, ZT_OK);
    return list;
}

void releaseNode(List *list, ListNode *node) {
    if (list->nodePool != nullptr) MemPool_Free(list->nodePool, node);
    else poolFree(list->env, node);
}

}  // namespace

List *List_Create(Environment *env, uint32_t *status) {
    if (!envUsable(env)) {
        setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    return newList(env, true, status);
}

List *List_Create(Environment *env) { return List_Create(env, nullptr); }

List *List_CreateBare(Environment *env, uint32_t *status) {
    if (!envUsable(env)) {
        setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    return newList(env, false, status);
}

ListNode *List_PushBack(List *list, void *value, uint32_t *status) {
    if (list == nullptr) {
        setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    // Takes the node from the list's own pool, or straight from the environment for a bare list
    // such as the pool's blocks and room lists. A bare list must not draw on a pool, since pools
    // are built on it.
    auto *node = static_cast<ListNode *>(list->nodePool != nullptr
                                             ? MemPool_Alloc(list->nodePool)
                                             : poolAlloc(list->env, sizeof(ListNode), false));
    if (node == nullptr) {
        setStatus(status, ZT_E_NOMEM);
        return nullptr;
    }
    node->value = value;
    node->next = nullptr;
    node->prev = list->tail;
    if (list->tail != nullptr) list->tail->next = node;
    else list->head = node;
    list->tail = node;
    ++list->count;
    setStatus(status, ZT_OK);
    return node;
}

ListNode *List_PushBack(List *list, void *value) { return List_PushBack(list, value, nullptr); }

// Unlinks the node and patches head or tail where it had no neighbour, then releases the node and
// answers the value it held.
void *List_Remove(List *list, ListNode *node) {
    if (list == nullptr || node == nullptr) return nullptr;
    if (node->prev != nullptr) node->prev->next = node->next;
    else list->head = node->next;
    if (node->next != nullptr) node->next->prev = node->prev;
    else list->tail = node->prev;
    --list->count;
    void *value = node->value;
    releaseNode(list, node);
    return value;
}

int32_t List_Equal(void *a, void *b) { return a == b ? 1 : 0; }

ListNode *List_Find(List *list, void *key, ListCompareFn compare) {
    if (list == nullptr) return nullptr;
    // With no compare given, values match by pointer identity.
    if (compare == nullptr) compare = List_Equal;
    for (ListNode *n = list->head; n != nullptr; n = n->next)
        if (compare(n->value, key) != 0) return n;
    return nullptr;
}

ListNode *List_FindIf(List *list, void *key, ListCompareFn predicate) {
    if (list == nullptr || predicate == nullptr) return nullptr;
    for (ListNode *n = list->head; n != nullptr; n = n->next)
        if (predicate(n->value, key) != 0) return n;
    return nullptr;
}

// Removes from the head before each call, so the function sees a value whose node is already
// released.
void List_Clear(List *list, ListValueFn function) {
    if (list == nullptr) return;
    while (list->head != nullptr) {
        void *value = List_Remove(list, list->head);
        if (function != nullptr) function(list->env, value);
    }
}

void List_Destroy(List *list, ListValueFn function) {
    if (list == nullptr) return;
    Environment *env = list->env;
    // With a pool, each value is handed to the function, and then every node is released at once
    // by destroying the pool.
    if (list->nodePool != nullptr) {
        // The nodes go with their pool: no need to hand them back one by one.
        for (ListNode *n = list->head; n != nullptr; n = n->next)
            if (function != nullptr) function(env, n->value);
        MemPool_Destroy(list->nodePool);
    } else {
        List_Clear(list, function);
    }
    poolFree(env, list);
}

void List_ForEach(List *list, ListValueFn function) {
    if (list == nullptr) return;
    Environment *env = list->env;
    // Reads next before the node can be freed. Pooled nodes go together with their pool once the
    // walk ends, and the list is left without a pool.
    for (ListNode *n = list->head; n != nullptr;) {
        ListNode *next = n->next;
        if (function != nullptr) function(env, n->value);
        if (list->nodePool == nullptr) poolFree(env, n);
        n = next;
    }
    MemPool_Destroy(list->nodePool);
    list->nodePool = nullptr;
}

void *ListNode_Value(const ListNode *node) { return node != nullptr ? node->value : nullptr; }
ListNode *ListNode_Next(const ListNode *node) { return node != nullptr ? node->next : nullptr; }
// The list overloads give a walk's starting node: Next gives the head, and Prev gives the tail.
ListNode *ListNode_Next(const List *list) { return list != nullptr ? list->head : nullptr; }
ListNode *ListNode_Prev(const ListNode *node) { return node != nullptr ? node->prev : nullptr; }
ListNode *ListNode_Prev(const List *list) { return list != nullptr ? list->tail : nullptr; }
