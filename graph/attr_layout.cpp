// Attribute layouts.  Ids are registered in order while a graph is made,
// each slot following the previous one aligned to its own size; finalising
// turns the descriptor list into a table indexed by id and makes the pool
// that records come from.
#include "graph/attr_layout.h"

#include "graph/graph_mem.h"

using namespace ztg;

namespace {

// Slot width in bytes: 4 for ZT_ATTR_INT32, 1 for ZT_ATTR_BYTE and 8 for every other type code
// that AttrLayout_Add lets through.
uint16_t slotSize(int32_t type) { return type == ZT_ATTR_INT32 ? 4 : type == ZT_ATTR_BYTE ? 1 : 8; }

// Rounds base up to the slot's own size, a power of two, by adding size - 1 and clearing the low
// bits: base 5 for an INT32 gives (5 + 3) & ~3 = 8. Byte slots need no alignment.
uint64_t alignOffset(uint64_t base, int32_t type) {
    if (type == ZT_ATTR_BYTE) return base;
    const uint64_t a = type == ZT_ATTR_INT32 ? 4 : 8;
    return (base + a - 1) & ~(a - 1);
}

// Linear walk of the registration list, so it is only usable while descriptors is still non-null,
// before finalisation drops the list.
const AttrDesc *findOpen(const AttrLayout *layout, int32_t id) {
    for (ListNode *n = ListNode_Next(layout->descriptors); n != nullptr; n = ListNode_Next(n)) {
        const auto *d = static_cast<const AttrDesc *>(n->value);
        if (d->id == id) return d;
    }
    return nullptr;
}

}  // namespace

AttrLayout *AttrLayout_Create(Environment *env, uint32_t *status) {
    if (!envUsable(env)) {
        setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    auto *layout = static_cast<AttrLayout *>(poolAlloc(env, sizeof(AttrLayout), true));
    if (layout == nullptr) {
        setStatus(status, ZT_E_NOMEM);
        return nullptr;
    }
    layout->env = env;
    // -1 marks an empty layout: Finalize then makes neither table nor pool, and Has, Type and
    // Value reject every id.
    layout->highestId = -1;
    layout->descriptors = List_Create(env, status);
    if (layout->descriptors == nullptr) {
        poolFree(env, layout);
        setStatus(status, ZT_E_NOMEM);
        return nullptr;
    }
    setStatus(status, ZT_OK);
    return layout;
}

uint32_t AttrLayout_Add(AttrLayout *layout, int32_t id, int32_t type) {
    // The id table is sized by the highest id: the limit bounds it.
    if (layout == nullptr || layout->descriptors == nullptr || id < 0 || id > ZT_ATTR_MAX_ID ||
        type < ZT_ATTR_INT32 || type > ZT_ATTR_VALUE8)
        return ZT_E_INVALID;
    if (findOpen(layout, id) != nullptr) return ZT_OK;  // the first type stays
    const auto *last =
        static_cast<const AttrDesc *>(ListNode_Value(ListNode_Prev(layout->descriptors)));
    // The next slot starts where the most recently pushed one ends; an empty list gives no
    // descriptor, so the first slot starts at 0.
    const uint64_t base = last != nullptr ? last->offset + last->size : 0;
    auto *d = static_cast<AttrDesc *>(poolAlloc(layout->env, sizeof(AttrDesc), true));
    if (d == nullptr) return ZT_E_NOMEM;
    d->id = id;
    d->type = static_cast<uint8_t>(type);
    d->size = slotSize(type);
    d->offset = alignOffset(base, type);
    if (List_PushBack(layout->descriptors, d) == nullptr) {
        poolFree(layout->env, d);
        return ZT_E_NOMEM;
    }
    // highestId only rises, and it alone sizes the table Finalize builds, so ids 0 and 500 alone
    // still make 501 entries.
    if (id > layout->highestId) layout->highestId = id;
    return ZT_OK;
}

uint32_t AttrLayout_Finalize(AttrLayout *layout, uint64_t recordsPerBlock) {
    if (layout == nullptr) return ZT_E_INVALID;
    if (layout->descriptors == nullptr) return ZT_E_INVALID;  // finalised already
    if (layout->highestId < 0) return ZT_OK;
    Environment *env = layout->env;
    const uint64_t entries = static_cast<uint64_t>(layout->highestId) + 1;
    AttrDesc *table = allocArray<AttrDesc>(env, entries, true);
    if (table == nullptr) return ZT_E_NOMEM;
    // Each entry starts as unregistered, so ids between 0 and highestId that have no descriptor
    // read as absent in Has, Type, Value and AttrLayout_Offset.
    for (uint64_t i = 0; i < entries; ++i) table[i].offset = kAttrUnregistered;
    uint64_t recordSize = 0;
    for (ListNode *n = ListNode_Next(layout->descriptors); n != nullptr; n = ListNode_Next(n)) {
        const auto *d = static_cast<const AttrDesc *>(n->value);
        table[d->id] = *d;
        // Offsets grow in registration order, so the last descriptor's end is the record size: a
        // byte at 0, an INT32 at 4 and an 8-byte slot at 8 give 16.
        recordSize = d->offset + d->size;
    }
    // The record pool takes a 32-bit size, so a larger record is refused and the layout stays
    // open.
    if (recordSize > UINT32_MAX) {
        poolFree(env, table);
        return ZT_E_INVALID;
    }
    // Records are zero when new; their number is a hint, so blocks grow past it.
    MemPool *records =
        MemPool_CreateGrowing(env, static_cast<uint32_t>(recordSize), recordsPerBlock, true);
    if (records == nullptr) {
        poolFree(env, table);
        return ZT_E_NOMEM;
    }
    // The descriptors are freed only after both the table and the pool exist, so any earlier
    // failure leaves the layout open and Finalize can run again.
    List_Destroy(layout->descriptors, AttrLayout_FreeDescriptor);
    layout->descriptors = nullptr;
    layout->table = table;
    layout->recordSize = recordSize;
    layout->recordPool = records;
    return ZT_OK;
}

int32_t AttrLayout_Has(const AttrLayout *layout, int32_t id) {
    if (layout == nullptr || id < 0 || id > layout->highestId) return 0;
    // A finalised layout answers from the table in constant time; an open one walks its list.
    if (layout->table != nullptr) return layout->table[id].offset != kAttrUnregistered ? 1 : 0;
    return findOpen(layout, id) != nullptr ? 1 : 0;
}

int32_t AttrLayout_Type(const AttrLayout *layout, int32_t id) {
    if (layout == nullptr || id < 0 || id > layout->highestId) return -1;
    if (layout->table != nullptr)
        return layout->table[id].offset != kAttrUnregistered ? layout->table[id].type : -1;
    const AttrDesc *d = findOpen(layout, id);
    return d != nullptr ? d->type : -1;
}

// Unlike AttrLayout_Slot, no type is checked: any registered id of a finalised layout yields its
// slot address.
extern "C" void *AttrLayout_Value(const AttrLayout *layout, void *record, int32_t id) {
    if (layout == nullptr || record == nullptr || layout->table == nullptr || id < 0 ||
        id > layout->highestId)
        return nullptr;
    const AttrDesc &d = layout->table[id];
    if (d.offset == kAttrUnregistered) return nullptr;
    return static_cast<uint8_t *>(record) + d.offset;
}

void *AttrLayout_NewRecord(AttrLayout *layout) {
    // Records exist only after Finalize has made the pool; an open or empty layout yields null.
    if (layout == nullptr || layout->recordPool == nullptr) return nullptr;
    return MemPool_Alloc(layout->recordPool);
}

int32_t AttrLayout_MaxId(const AttrLayout *layout) {
    return layout != nullptr ? static_cast<int32_t>(layout->highestId) : -1;
}

void AttrLayout_Destroy(AttrLayout *layout) {
    if (layout == nullptr) return;
    Environment *env = layout->env;
    // Releases the table and pool that finalisation made, and the descriptor list that an open
    // layout still holds.
    poolFree(env, layout->table);
    List_Destroy(layout->descriptors, AttrLayout_FreeDescriptor);
    MemPool_Destroy(layout->recordPool);
    poolFree(env, layout);
}

// The callback List_Destroy applies to each descriptor, which came from the environment's pool in
// AttrLayout_Add.
void AttrLayout_FreeDescriptor(Environment *env, void *descriptor) { poolFree(env, descriptor); }
