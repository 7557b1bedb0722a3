// Stacks, the circular queue and the growable arrays the algorithms share.
//
// Pops and reads are done on the fields directly:
//   stack: read items[top], then --top; empty when top is -1;
//   queue: read items[head], head = head + 1 == capacity ? 0 : head + 1,
//          --size; empty when size is 0;
//   array: data[0] to data[size - 1].
#pragma once

#include <cstdint>

#include "ztarbo.h"

struct IntStack {
    Environment *env;
    int32_t top;  // -1 when empty
    int32_t *items;
    int32_t capacity;
};

struct Stack {
    Environment *env;
    int32_t top;
    void **items;
    int32_t capacity;
};

struct Queue {
    Environment *env;
    int32_t head;
    int32_t tail;  // -1 when nothing was queued since the last reset
    void **items;
    int32_t size;
    int32_t capacity;
};

struct IntArray {
    int32_t *data;
    uint64_t capacity;
    uint64_t size;
};

struct PtrArray {
    void **data;
    uint64_t capacity;
    uint64_t size;
};

struct PtrVec {
    void **data;  // zero-filled at creation
    int32_t capacity;
    int32_t size;
};

// 16-byte item of a PairArray (the index-and-value records of the sorts).
struct PairItem {
    int32_t index;
    int32_t reserved;
    double value;
};

struct PairArray {
    PairItem *data;     // capacity items, not cleared
    uint64_t count;     // items in use
    uint64_t capacity;  // fixed at creation
};

// Creators answer null with the status on any failure.
IntStack *IntStack_Create(Environment *env, int32_t capacity, uint32_t *status);
uint32_t IntStack_Push(IntStack *stack, int32_t value);
Stack *Stack_Create(Environment *env, int32_t capacity, uint32_t *status);
uint32_t Stack_Push(Stack *stack, void *value);
// Frees a Stack, IntStack or Queue (environment and items in the same places).
void Stack_Destroy(void *stackOrQueue);

Queue *Queue_Create(Environment *env, int32_t capacity, uint32_t *status);
void Queue_Reset(Queue *queue);
uint32_t Queue_Push(Queue *queue, void *value);

IntArray *IntArray_Create(Environment *env, uint64_t capacity, uint32_t *status);
uint32_t IntArray_Reserve(IntArray *array, Environment *env, uint64_t capacity);
uint32_t IntArray_Push(IntArray *array, Environment *env, int32_t value);
uint32_t IntArray_Append(IntArray *destination, const IntArray *source, Environment *env);
PtrArray *PtrArray_Create(Environment *env, uint64_t capacity, uint32_t *status);
uint32_t PtrArray_Push(PtrArray *array, Environment *env, void *value);
uint32_t PtrArray_Append(PtrArray *destination, const PtrArray *source, Environment *env);
PtrVec *PtrVec_Create(Environment *env, int32_t capacity, uint32_t *status);
uint32_t PtrVec_Reserve(PtrVec *vector, Environment *env, int32_t capacity);
PairArray *PairArray_Create(Environment *env, uint64_t count, uint32_t *status);
// Frees an IntArray, PtrArray, PtrVec or PairArray (data first in each).
void Array_Free(Environment *env, void *array);
void IntArray_Reverse(int32_t *items, int32_t first, int32_t last);
