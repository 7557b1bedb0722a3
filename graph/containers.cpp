// Stacks, queue and growable arrays.  Growth doubles (from a small minimum
// for containers made with no room) and is checked in unsigned 64-bit
// arithmetic; a failed growth leaves the container as it was.
#include "graph/containers.h"

#include <climits>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "graph/graph_mem.h"

using namespace ztg;

namespace {

// Capacity that a container made with room 0 takes at its first growth.
constexpr uint64_t kMinCapacity = 4;

// Growth step: 0 becomes 4, then 4 becomes 8, then 16; callers check that the result still fits
// their capacity type.
uint64_t doubled(uint64_t capacity) { return capacity == 0 ? kMinCapacity : 2 * capacity; }

// Stacks and queues share their first fields: the header Stack_Destroy reads.
struct ItemsHeader {
    Environment *env;
    // These stand for top in the stacks and for head and tail in the queue; Stack_Destroy reads
    // neither.
    int32_t first;
    int32_t second;
    void *items;
};
// Stack_Destroy frees items through this header, so items must sit at the same offset in all three
// types, and the build fails if it does not.
static_assert(offsetof(IntStack, items) == offsetof(ItemsHeader, items) &&
              offsetof(Stack, items) == offsetof(ItemsHeader, items) &&
              offsetof(Queue, items) == offsetof(ItemsHeader, items));

// A record of type H and its block of count items, both from env's pool;
// the items pointer is the member items names.  Null with the status when
// the Environment has no pool (ZT_E_INVALID) or either allocation fails
// (ZT_E_NOMEM, the record then given back).  The caller fills in the rest
// and sets the status on success.
template <typename H, typename T>
H *createWithItems(Environment *env, uint64_t count, bool zeroItems, T *H::*items,
                   uint32_t *status) {
    if (!envUsable(env)) {
        setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    auto *h = static_cast<H *>(poolAlloc(env, sizeof(H), true));
    if (h != nullptr) {
        h->*items = allocArray<T>(env, count, zeroItems);
        if (h->*items == nullptr) {
            poolFree(env, h);
            h = nullptr;
        }
    }
    if (h == nullptr) setStatus(status, ZT_E_NOMEM);
    return h;
}

template <typename S, typename T>
S *createStack(Environment *env, int32_t capacity, uint32_t *status) {
    // A negative capacity is treated as 0, so the first push grows the stack to kMinCapacity.
    if (capacity < 0) capacity = 0;
    S *s = createWithItems<S, T>(env, static_cast<uint64_t>(capacity), false, &S::items, status);
    if (s == nullptr) return nullptr;
    s->env = env;
    s->top = -1;
    s->capacity = capacity;
    setStatus(status, ZT_OK);
    return s;
}

template <typename S, typename T>
uint32_t pushStack(S *s, T value) {
    if (s == nullptr) return ZT_E_INVALID;
    // Full when the next index reaches capacity; the sum is taken in 64 bits so top + 1 cannot
    // overflow. Example: with capacity 4 and top 3, the stack grows to 8 before the fifth item is
    // stored.
    if (static_cast<int64_t>(s->top) + 1 >= s->capacity) {
        const uint64_t cap = doubled(static_cast<uint64_t>(s->capacity));
        // Capacity stays an int32_t; a push that needs more than INT32_MAX fails with the stack
        // unchanged.
        if (cap > INT32_MAX) return ZT_E_INVALID;
        T *grown = reallocArray(s->env, s->items, static_cast<uint64_t>(s->capacity), cap, false);
        if (grown == nullptr) return ZT_E_NOMEM;
        s->items = grown;
        s->capacity = static_cast<int32_t>(cap);
    }
    s->items[++s->top] = value;
    return ZT_OK;
}

template <typename A>
A *createArray(Environment *env, uint64_t capacity, uint32_t *status) {
    using T = std::remove_pointer_t<decltype(A::data)>;
    // size is not set here; it starts at 0 because createWithItems asks for a zero-filled header.
    A *a = createWithItems<A, T>(env, capacity, false, &A::data, status);
    if (a == nullptr) return nullptr;
    a->capacity = capacity;
    setStatus(status, ZT_OK);
    return a;
}

template <typename A>
uint32_t reserveArray(A *a, Environment *env, uint64_t capacity) {
    if (a == nullptr) return ZT_E_INVALID;
    // Never shrinks: a smaller or equal request succeeds and changes nothing.
    if (capacity <= a->capacity) return ZT_OK;
    auto *grown = reallocArray(env, a->data, a->capacity, capacity, false);
    if (grown == nullptr) return ZT_E_NOMEM;
    a->data = grown;
    a->capacity = capacity;
    return ZT_OK;
}

template <typename A, typename T>
uint32_t pushArray(A *a, Environment *env, T value) {
    if (a == nullptr) return ZT_E_INVALID;
    if (a->size == a->capacity) {
        // Doubling above UINT64_MAX / 2 would wrap, so the push is refused.
        if (a->capacity > UINT64_MAX / 2) return ZT_E_INVALID;
        const uint32_t st = reserveArray(a, env, doubled(a->capacity));
        if (st != ZT_OK) return st;
    }
    a->data[a->size++] = value;
    return ZT_OK;
}

template <typename A>
uint32_t appendArray(A *dst, const A *src, Environment *env) {
    if (dst == nullptr || src == nullptr) return ZT_E_INVALID;
    // The sum of the sizes is checked before it is formed, so needed cannot wrap.
    if (src->size > UINT64_MAX - dst->size) return ZT_E_INVALID;
    const uint64_t needed = dst->size + src->size;
    // Grows to exactly the needed count rather than doubling, so repeated appends can each
    // reallocate.
    if (needed > dst->capacity) {
        const uint32_t st = reserveArray(dst, env, needed);
        if (st != ZT_OK) return st;
    }
    // An empty source copies nothing, which keeps a null data pointer out of memmove.
    if (src->size > 0)
        std::memmove(dst->data + dst->size, src->data, sizeof(*src->data) * src->size);
    dst->size = needed;
    return ZT_OK;
}

}  // namespace

IntStack *IntStack_Create(Environment *env, int32_t capacity, uint32_t *status) {
    return createStack<IntStack, int32_t>(env, capacity, status);
}
uint32_t IntStack_Push(IntStack *stack, int32_t value) { return pushStack(stack, value); }
Stack *Stack_Create(Environment *env, int32_t capacity, uint32_t *status) {
    return createStack<Stack, void *>(env, capacity, status);
}
uint32_t Stack_Push(Stack *stack, void *value) { return pushStack(stack, value); }

void Stack_Destroy(void *object) {
    auto *h = static_cast<ItemsHeader *>(object);
    // A null object, or one whose environment cannot be used, is left alone; items is freed before
    // the header that points to it.
    if (h == nullptr || !envUsable(h->env)) return;
    Environment *env = h->env;
    poolFree(env, h->items);
    poolFree(env, h);
}

Queue *Queue_Create(Environment *env, int32_t capacity, uint32_t *status) {
    if (capacity < 0) capacity = 0;
    Queue *q = createWithItems<Queue, void *>(env, static_cast<uint64_t>(capacity), false,
                                              &Queue::items, status);
    if (q == nullptr) return nullptr;
    q->env = env;
    q->capacity = capacity;
    // Reset gives the empty state: head 0, tail -1, size 0, so the first push lands in slot 0.
    Queue_Reset(q);
    setStatus(status, ZT_OK);
    return q;
}

void Queue_Reset(Queue *q) {
    if (q == nullptr) return;
    q->head = 0;
    q->tail = -1;
    q->size = 0;
}

uint32_t Queue_Push(Queue *q, void *value) {
    if (q == nullptr) return ZT_E_INVALID;
    // Full when size reaches capacity, which a queue made with capacity 0 is at once, so its first
    // push grows it to 4.
    if (q->size == q->capacity) {
        const uint64_t cap = doubled(static_cast<uint64_t>(q->capacity));
        if (cap > INT32_MAX) return ZT_E_INVALID;
        // This uses a fresh array rather than reallocArray, because the items may wrap past the
        // end of the old array and must be put back in order.
        void **grown = allocArray<void *>(q->env, cap, false);
        if (grown == nullptr) return ZT_E_NOMEM;
        // Unwrap into queue order from the head.
        for (int32_t k = 0, at = q->head; k < q->size; ++k) {
            grown[k] = q->items[at];
            at = at + 1 == q->capacity ? 0 : at + 1;
        }
        poolFree(q->env, q->items);
        q->items = grown;
        q->capacity = static_cast<int32_t>(cap);
        q->head = 0;
        // After the copy the queue runs from 0 to size - 1, so the step below puts the new item at
        // index size.
        q->tail = q->size - 1;
    }
    // Advance tail with wraparound; from -1 it moves to 0.
    q->tail = q->tail + 1 >= q->capacity ? 0 : q->tail + 1;
    q->items[q->tail] = value;
    ++q->size;
    return ZT_OK;
}

IntArray *IntArray_Create(Environment *env, uint64_t capacity, uint32_t *status) {
    return createArray<IntArray>(env, capacity, status);
}
uint32_t IntArray_Reserve(IntArray *a, Environment *env, uint64_t capacity) {
    return reserveArray(a, env, capacity);
}
uint32_t IntArray_Push(IntArray *a, Environment *env, int32_t value) {
    return pushArray(a, env, value);
}
uint32_t IntArray_Append(IntArray *dst, const IntArray *src, Environment *env) {
    return appendArray(dst, src, env);
}
PtrArray *PtrArray_Create(Environment *env, uint64_t capacity, uint32_t *status) {
    return createArray<PtrArray>(env, capacity, status);
}
uint32_t PtrArray_Push(PtrArray *a, Environment *env, void *value) {
    return pushArray(a, env, value);
}
uint32_t PtrArray_Append(PtrArray *dst, const PtrArray *src, Environment *env) {
    return appendArray(dst, src, env);
}

PtrVec *PtrVec_Create(Environment *env, int32_t capacity, uint32_t *status) {
    if (capacity < 0) capacity = 0;
    // Only PtrVec asks for its items zero-filled; the other creators leave theirs uncleared.
    PtrVec *v = createWithItems<PtrVec, void *>(env, static_cast<uint64_t>(capacity), true,
                                                &PtrVec::data, status);
    if (v == nullptr) return nullptr;
    v->capacity = capacity;
    setStatus(status, ZT_OK);
    return v;
}

uint32_t PtrVec_Reserve(PtrVec *v, Environment *env, int32_t capacity) {
    if (v == nullptr) return ZT_E_INVALID;
    if (capacity <= v->capacity) return ZT_OK;
    // Slots added by growth are not cleared, unlike the ones made at creation.
    void **grown = reallocArray(env, v->data, static_cast<uint64_t>(v->capacity),
                                static_cast<uint64_t>(capacity), false);
    if (grown == nullptr) return ZT_E_NOMEM;
    v->data = grown;
    v->capacity = capacity;
    return ZT_OK;
}

PairArray *PairArray_Create(Environment *env, uint64_t count, uint32_t *status) {
    PairArray *a =
        createWithItems<PairArray, PairItem>(env, count, false, &PairArray::data, status);
    if (a == nullptr) return nullptr;
    // Capacity is fixed here and count starts at 0 in the zero-filled header; nothing in this file
    // grows a PairArray.
    a->capacity = count;
    setStatus(status, ZT_OK);
    return a;
}

void Array_Free(Environment *env, void *array) {
    if (array == nullptr) return;
    void *data;
    // The first pointer-sized field of each array type is its data pointer, and memcpy reads it
    // without casting to any one of them. The block is freed before the header.
    std::memcpy(&data, array, sizeof data);  // every array keeps its data first
    poolFree(env, data);
    poolFree(env, array);
}

// Reverses items[first..last] in place, both ends included: 1, 2, 3 with first 0 and last 2 gives
// 3, 2, 1. When first >= last, nothing changes.
void IntArray_Reverse(int32_t *items, int32_t first, int32_t last) {
    if (items == nullptr) return;
    while (first < last) {
        const int32_t t = items[first];
        items[first++] = items[last];
        items[last--] = t;
    }
}
