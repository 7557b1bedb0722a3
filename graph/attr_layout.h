// Attribute layouts: attribute ids mapped to typed slots of fixed-size records.
#pragma once

#include <cstdint>

#include "graph/mem_pool.h"
#include "zt_graph.h"

// One registered attribute; also the form of an id-table entry.
struct AttrDesc {
    int32_t id;
    uint64_t offset;  // kAttrUnregistered in the table for an id not registered
    uint8_t type;
    uint16_t size;
};

inline constexpr uint64_t kAttrUnregistered = 123456789;

struct AttrLayout {
    Environment *env;
    int64_t highestId;  // -1 while no id is registered
    uint64_t recordSize;
    List *descriptors;    // registration order; null once finalised
    AttrDesc *table;      // highestId + 1 entries, made by finalisation
    MemPool *recordPool;  // made by finalisation
};

AttrLayout *AttrLayout_Create(Environment *env, uint32_t *status);
uint32_t AttrLayout_Add(AttrLayout *layout, int32_t id, int32_t type);
uint32_t AttrLayout_Finalize(AttrLayout *layout, uint64_t recordsPerBlock);
int32_t AttrLayout_Has(const AttrLayout *layout, int32_t id);
void *AttrLayout_NewRecord(AttrLayout *layout);
int32_t AttrLayout_MaxId(const AttrLayout *layout);
void AttrLayout_Destroy(AttrLayout *layout);
void AttrLayout_FreeDescriptor(Environment *env, void *descriptor);
// The type code of a registered id, or -1 (open and finalised layouts).
int32_t AttrLayout_Type(const AttrLayout *layout, int32_t id);

// The offset in the records of a finalised layout of a registered id of the
// given type: the one table access every reader of a slot goes through.
// False, offset untouched, for an open layout, an id outside its table, an
// unregistered id or one of another type.
inline bool AttrLayout_Offset(const AttrLayout *layout, int32_t id, int32_t type,
                              uint64_t *offset) {
    if (layout == nullptr || layout->table == nullptr || id < 0 || id > layout->highestId)
        return false;
    const AttrDesc &d = layout->table[id];
    if (d.offset == kAttrUnregistered || d.type != type) return false;
    *offset = d.offset;
    return true;
}

// The slot of a registered id of the given type in a record, or null.
inline void *AttrLayout_Slot(const AttrLayout *layout, void *record, int32_t id, int32_t type) {
    uint64_t offset = 0;
    if (record == nullptr || !AttrLayout_Offset(layout, id, type, &offset)) return nullptr;
    return static_cast<uint8_t *>(record) + offset;
}

inline bool AttrLayout_Finalized(const AttrLayout *layout) {
    return layout != nullptr && layout->table != nullptr;
}
