// Attribute layouts: slot offsets in registration order, refusals, look-ups
// before and after finalisation, zero-filled records.
#include <gtest/gtest.h>

#include "graph/attr_layout.h"
#include "tests/support/fault_sweep.h"
#include "tests/support/graph_test_env.h"

using graphtest::TestEnv;

namespace {

// The slot's address comes from AttrLayout_Value within a scratch record, and the record's base is
// subtracted to give the offset. UINT64_MAX marks an id without a slot. The static record is only
// used as a base address, never read or written, so it just has to be larger than any record
// tested here (at most 32 bytes).
uint64_t offsetOf(const AttrLayout *l, int32_t id) {
    static uint8_t record[256];
    auto *p = static_cast<uint8_t *>(AttrLayout_Value(l, record, id));
    return p != nullptr ? static_cast<uint64_t>(p - record) : UINT64_MAX;
}

TEST(AttrLayout, SlotsFollowRegistrationOrderAlignedToTheirSize) {
    TestEnv t;
    uint32_t st = 1;
    AttrLayout *l = AttrLayout_Create(&t.env, &st);
    ASSERT_EQ(st, 0u);
    // A layout with no ids reports a highest id of -1.
    EXPECT_EQ(AttrLayout_MaxId(l), -1);
    EXPECT_EQ(AttrLayout_Add(l, 10, ZT_ATTR_BYTE), 0u);
    EXPECT_EQ(AttrLayout_Add(l, 11, ZT_ATTR_INT32), 0u);
    EXPECT_EQ(AttrLayout_Add(l, 12, ZT_ATTR_DOUBLE), 0u);
    EXPECT_EQ(AttrLayout_Add(l, 13, ZT_ATTR_BYTE), 0u);
    EXPECT_EQ(AttrLayout_Add(l, 14, ZT_ATTR_INT64), 0u);
    EXPECT_EQ(AttrLayout_Add(l, 12, ZT_ATTR_BYTE), 0u);  // again: the first type stays
    EXPECT_EQ(AttrLayout_Has(l, 12), 1);
    EXPECT_EQ(AttrLayout_Has(l, 15), 0);  // open layout: above the highest id
    EXPECT_EQ(AttrLayout_Finalize(l, 10), 0u);
    // The offsets follow the rule in the test name. Id 10 (byte) sits at 0; id 11 (int32) rounds 1
    // up to 4; id 12 (double) starts at 8, where the int ends; id 13 (byte) sits at 16; id 14
    // (int64) rounds 17 up to 24. The record ends at 32.
    EXPECT_EQ(offsetOf(l, 10), 0u);
    EXPECT_EQ(offsetOf(l, 11), 4u);
    EXPECT_EQ(offsetOf(l, 12), 8u);
    EXPECT_EQ(offsetOf(l, 13), 16u);
    EXPECT_EQ(offsetOf(l, 14), 24u);
    EXPECT_EQ(l->recordSize, 32u);
    // Re-adding id 12 as a byte left its type as double and gave it no second slot.
    EXPECT_EQ(AttrLayout_Type(l, 12), ZT_ATTR_DOUBLE);
    EXPECT_EQ(AttrLayout_MaxId(l), 14);
    // After finalisation, ids above the highest, below the lowest, and negative are all absent.
    EXPECT_EQ(AttrLayout_Has(l, 15), 0);
    EXPECT_EQ(AttrLayout_Has(l, 9), 0);
    EXPECT_EQ(AttrLayout_Has(l, -1), 0);
    AttrLayout_Destroy(l);
}

TEST(AttrLayout, ThreeSlotsOfTypesByteIntDouble) {
    TestEnv t;
    // A null status pointer is accepted; success is then checked through the return values alone.
    AttrLayout *l = AttrLayout_Create(&t.env, nullptr);
    AttrLayout_Add(l, 1, ZT_ATTR_BYTE);
    AttrLayout_Add(l, 2, ZT_ATTR_INT32);
    AttrLayout_Add(l, 3, ZT_ATTR_DOUBLE);
    ASSERT_EQ(AttrLayout_Finalize(l, 4), 0u);
    EXPECT_EQ(offsetOf(l, 1), 0u);
    // Byte at 0, int32 rounded up from 1 to 4 and ending at 8, double at 8, so the record is 16
    // bytes.
    EXPECT_EQ(offsetOf(l, 2), 4u);
    EXPECT_EQ(offsetOf(l, 3), 8u);
    EXPECT_EQ(l->recordSize, 16u);
    AttrLayout_Destroy(l);
}

TEST(AttrLayout, InvalidRequestsAreRefusedAndChangeNothing) {
    TestEnv t;
    AttrLayout *l = AttrLayout_Create(&t.env, nullptr);
    // A null layout, a negative id, and type codes outside the accepted range (5 and -1) are each
    // refused.
    EXPECT_EQ(AttrLayout_Add(nullptr, 1, 0), ZT_E_INVALID);
    EXPECT_EQ(AttrLayout_Add(l, -1, 0), ZT_E_INVALID);
    EXPECT_EQ(AttrLayout_Add(l, 1, 5), ZT_E_INVALID);
    EXPECT_EQ(AttrLayout_Add(l, 1, -1), ZT_E_INVALID);
    // Ids above the limit would size the id table by the caller's whim.
    EXPECT_EQ(AttrLayout_Add(l, ZT_ATTR_MAX_ID + 1, ZT_ATTR_INT32), ZT_E_INVALID);
    EXPECT_EQ(AttrLayout_Add(l, 50000000, ZT_ATTR_INT32), ZT_E_INVALID);
    EXPECT_EQ(AttrLayout_Add(l, INT32_MAX, ZT_ATTR_INT32), ZT_E_INVALID);
    // None of the refused calls registered an id, so the highest id is still -1.
    EXPECT_EQ(AttrLayout_MaxId(l), -1);
    EXPECT_EQ(AttrLayout_Add(l, ZT_ATTR_MAX_ID, ZT_ATTR_BYTE), 0u);  // the limit itself is an id
    // ZT_ATTR_MAX_ID is 65535, as the highest id after adding it shows.
    EXPECT_EQ(AttrLayout_MaxId(l), 65535);
    AttrLayout_Destroy(l);
    // A fresh layout is used to show that adding is refused once the layout is finalised.
    l = AttrLayout_Create(&t.env, nullptr);
    EXPECT_EQ(AttrLayout_Add(l, 1, ZT_ATTR_INT32), 0u);
    EXPECT_EQ(AttrLayout_Finalize(l, 4), 0u);
    EXPECT_EQ(AttrLayout_Add(l, 2, ZT_ATTR_INT32), ZT_E_INVALID);  // finalised
    // The refused id was not registered either.
    EXPECT_EQ(AttrLayout_Has(l, 2), 0);
    AttrLayout_Destroy(l);
}

TEST(AttrLayout, RecordsStartZeroAndLookUpsNeedARecordAndARegisteredId) {
    TestEnv t;
    AttrLayout *l = AttrLayout_Create(&t.env, nullptr);
    AttrLayout_Add(l, 60, ZT_ATTR_DOUBLE);
    AttrLayout_Add(l, 3, ZT_ATTR_INT32);
    EXPECT_EQ(AttrLayout_NewRecord(l), nullptr);  // still open
    // Ids are registered out of numeric order (60, then 3); look-ups below go by id, not by
    // position.
    ASSERT_EQ(AttrLayout_Finalize(l, 2), 0u);
    void *r = AttrLayout_NewRecord(l);
    ASSERT_NE(r, nullptr);
    // Fresh records are zero-filled, so both the double and the int read back as zero.
    EXPECT_EQ(*static_cast<double *>(AttrLayout_Value(l, r, 60)), 0.0);
    EXPECT_EQ(*static_cast<int32_t *>(AttrLayout_Value(l, r, 3)), 0);
    // Without a record there is no slot address to return.
    EXPECT_EQ(AttrLayout_Value(l, nullptr, 60), nullptr);
    EXPECT_EQ(AttrLayout_Value(l, r, 4), nullptr);   // inside the table, not registered
    EXPECT_EQ(AttrLayout_Value(l, r, 61), nullptr);  // above the highest id
    EXPECT_EQ(AttrLayout_Value(l, r, -3), nullptr);
    // A null layout is refused the same way.
    EXPECT_EQ(AttrLayout_Value(nullptr, r, 60), nullptr);
    // The typed slot refuses a look-up under another type.
    EXPECT_EQ(AttrLayout_Slot(l, r, 60, ZT_ATTR_INT32), nullptr);
    // The same id under its registered type does give a slot.
    EXPECT_NE(AttrLayout_Slot(l, r, 60, ZT_ATTR_DOUBLE), nullptr);
    AttrLayout_Destroy(l);
}

// The offset of an id of a type, the look-up every reader of a slot makes:
// only a registered id of that type in a finalised layout has one, and a
// refusal leaves the offset as it was.
TEST(AttrLayout, OffsetsOfRegisteredIdsOfTheirTypeOnly) {
    TestEnv t;
    AttrLayout *l = AttrLayout_Create(&t.env, nullptr);
    AttrLayout_Add(l, 60, ZT_ATTR_DOUBLE);
    AttrLayout_Add(l, 3, ZT_ATTR_INT32);
    // 77 is a sentinel, so a refused look-up that wrote to offset would show up.
    uint64_t offset = 77;
    EXPECT_FALSE(AttrLayout_Offset(l, 60, ZT_ATTR_DOUBLE, &offset));  // still open
    ASSERT_EQ(AttrLayout_Finalize(l, 2), 0u);
    void *r = AttrLayout_NewRecord(l);
    ASSERT_NE(r, nullptr);
    struct Case {
        int32_t id;
        int32_t type;
        bool found;
    } cases[] = {{60, ZT_ATTR_DOUBLE, true},  {3, ZT_ATTR_INT32, true},
                 {60, ZT_ATTR_INT32, false},  {4, ZT_ATTR_INT32, false},
                 {61, ZT_ATTR_DOUBLE, false}, {-3, ZT_ATTR_INT32, false}};
    for (const Case &c : cases) {
        // The sentinel is reset before each case, so a refusal is judged on its own call.
        offset = 77;
        EXPECT_EQ(AttrLayout_Offset(l, c.id, c.type, &offset), c.found) << c.id;
        if (c.found) {
            // A found offset, added to the record base, must land exactly where AttrLayout_Value
            // points.
            EXPECT_EQ(static_cast<uint8_t *>(r) + offset, AttrLayout_Value(l, r, c.id)) << c.id;
        } else {
            EXPECT_EQ(offset, 77u) << c.id;
        }
    }
    // A null layout is refused.
    EXPECT_FALSE(AttrLayout_Offset(nullptr, 60, ZT_ATTR_DOUBLE, &offset));
    AttrLayout_Destroy(l);
}

TEST(AttrLayout, ALayoutWithoutIdsFinalisesToNothing) {
    TestEnv t;
    // The bytes held are taken before the layout exists, so the final comparison shows that
    // Destroy released everything, including the id-free layout.
    const uint64_t empty = t.bytesHeld();
    AttrLayout *l = AttrLayout_Create(&t.env, nullptr);
    EXPECT_EQ(AttrLayout_Finalize(l, 100), 0u);
    // With no ids registered, finalising allocates no table.
    EXPECT_EQ(l->table, nullptr);
    // A layout without slots gives no record.
    EXPECT_EQ(AttrLayout_NewRecord(l), nullptr);
    EXPECT_EQ(AttrLayout_Has(l, 0), 0);
    AttrLayout_Destroy(l);
    // Destroy and MaxId both accept a null layout.
    AttrLayout_Destroy(nullptr);
    EXPECT_EQ(AttrLayout_MaxId(nullptr), -1);
    EXPECT_EQ(t.bytesHeld(), empty);
}

TEST(AttrLayout, FailuresAnswerOutOfMemoryAndLeakNothing) {
    TestEnv t;
    const uint64_t empty = t.bytesHeld();
    // The body is run so that each allocation in turn fails. The second callback checks a run that
    // failed at allocation at; the third checks a run in which nothing failed.
    faultsweep::failEachAllocation(
        t.host,
        [&] {
            uint32_t st = 0;
            AttrLayout *l = AttrLayout_Create(&t.env, &st);
            // If Create itself failed, its status is returned unchanged.
            if (l != nullptr) {
                EXPECT_EQ(st, 0u);
                st = AttrLayout_Add(l, 5, ZT_ATTR_DOUBLE);
                // Each step runs only while the earlier ones succeeded, so the status returned is
                // that of the first failure.
                if (st == 0) st = AttrLayout_Add(l, 7, ZT_ATTR_INT32);
                if (st == 0) st = AttrLayout_Finalize(l, 8);
                // NewRecord returns only a pointer, so its failure is mapped to ZT_E_NOMEM. The
                // record is never freed on its own: the byte counts below show that destroying the
                // layout also reclaims its records.
                if (st == 0 && AttrLayout_NewRecord(l) == nullptr) st = ZT_E_NOMEM;
                AttrLayout_Destroy(l);
            }
            return st;
        },
        [&](int64_t at, uint32_t st) {
            // A run may also absorb a failure and still report 0.
            EXPECT_TRUE(st == 0 || st == ZT_E_NOMEM) << st;
            // At every failure point all bytes are back.
            EXPECT_EQ(t.bytesHeld(), empty) << at;
        },
        [&](uint32_t st) {
            EXPECT_EQ(st, 0u);
            EXPECT_EQ(t.bytesHeld(), empty);
        });
}

}  // namespace
