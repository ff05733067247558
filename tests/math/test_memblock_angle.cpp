/*
 * Tests the resizable memory block with its optional header, its fill routines, and the managed
 * values that wrap angles, keep cosine and sine, flag changes and join intrusive rings. The block
 * tests write known bytes to header and data, resize, and read back what has to survive. The value
 * tests cover wrapping, storing through Set_, copying and leaving a ring.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "math/Math.h"

using namespace NVeltrax;

TEST(MemBlock, EmptyBlockHoldsNothing) {
    CMemBlock none(0, 0, "test", 1);
    EXPECT_EQ(none.State(), CMemBlock::State_Empty);
    EXPECT_EQ(none.Mem(), nullptr);
    EXPECT_EQ(none.Size(), 0u);
    // Growing an empty block allocates zeroed bytes; shrinking back empties it.
    none.Resize(8, true);
    EXPECT_EQ(none.State(), CMemBlock::State_Allocated);
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(none.Mem()[i], 0);
    }
    none.Resize(0, true);
    EXPECT_EQ(none.State(), CMemBlock::State_Empty);
    EXPECT_EQ(none.Mem(), nullptr);
}

TEST(MemBlock, ResizeKeepsHeaderAndDataAndZeroesTheRest) {
    // 16 data bytes follow a 4-byte header, so TotalSize() is 20 and becomes 36 once the data
    // grows to 32.
    CMemBlock block(16, 4, "test", 2);
    EXPECT_EQ(block.Size(), 16u);
    EXPECT_EQ(block.TotalSize(), 20u);
    EXPECT_EQ(block.Mem(), block.Base() + 4);
    for (uint32_t i = 0; i < 20; ++i) {
        ASSERT_EQ(block.Base()[i], 0);
    }
    // The header gets a pattern that the data never uses, so a resize that mixes up the two
    // regions is caught.
    std::memset(block.Base(), 0xAB, 4);
    for (uint32_t i = 0; i < 16; ++i) {
        block.Mem()[i] = char(i + 1);
    }
    block.Resize(32, true);
    EXPECT_EQ(block.Size(), 32u);
    EXPECT_EQ(block.TotalSize(), 36u);
    for (uint32_t i = 0; i < 4; ++i) {
        // Plain char may be signed, and 0xAB would then read as -85, so the byte is cast before
        // comparing.
        EXPECT_EQ(uint8_t(block.Base()[i]), 0xAB);
    }
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(block.Mem()[i], char(i + 1));
    }
    for (uint32_t i = 16; i < 32; ++i) {
        EXPECT_EQ(block.Mem()[i], 0) << i;
    }
    // The same size: keep changes nothing, no keep clears the data (not the header).
    EXPECT_EQ(block.Resize(32, true), 1);
    EXPECT_EQ(block.Mem()[3], 4);
    block.Resize(32, false);
    for (uint32_t i = 0; i < 32; ++i) {
        EXPECT_EQ(block.Mem()[i], 0);
    }
    EXPECT_EQ(uint8_t(block.Base()[0]), 0xAB);
    block.Mem()[0] = 9;
    // Shrinking keeps the leading data bytes, and the total falls to 8 + 4 = 12.
    block.Resize(8, true);
    EXPECT_EQ(block.Mem()[0], 9);
    EXPECT_EQ(block.TotalSize(), 12u);
}

TEST(MemBlock, ByteAndWordFills) {
    struct Case {
        uint32_t offset;
        uint32_t count;
    };
    // The cases mix unaligned starts with counts below, at and above 16, plus zero. The longest
    // ends at byte 202, leaving 0x11 bytes behind it to expose an overrun.
    const Case cases[] = {{1, 7}, {0, 15}, {3, 16}, {1, 33}, {2, 200}, {0, 0}};
    for (const Case& c : cases) {
        alignas(16) char buf[256];
        std::memset(buf, 0x11, sizeof buf);
        CMemBlock::SetM_(buf + c.offset, 0x5A, c.count);
        for (uint32_t i = 0; i < sizeof buf; ++i) {
            bool inside = i >= c.offset && i < c.offset + c.count;
            ASSERT_EQ(uint8_t(buf[i]), inside ? 0x5A : 0x11) << c.offset << "+" << c.count << " at " << i;
        }
    }
    // The length is in bytes but whole words are written: 15 bytes fill 3 words and 143 fill 35.
    for (uint32_t bytes : {0u, 4u, 15u, 16u, 143u, 144u, 300u}) {
        uint32_t words[100];
        std::fill(words, words + 100, 7u);
        CMemBlock::Set32b_(words, 0xDEADBEEFu, bytes);
        for (uint32_t i = 0; i < 100; ++i) {
            ASSERT_EQ(words[i], i < bytes / 4 ? 0xDEADBEEFu : 7u) << bytes << " at " << i;
        }
    }
}

TEST(Angle, ClampTo2Pi) {
    struct Case {
        float x;
        float expect;
    };
    // Whole turns are added or removed: 20 loses three, giving 20 - 18.84956 = 1.15044, and -13
    // gains three.
    const Case cases[] = {
        {7.0f, 0.7168145f}, {-1.0f, 5.2831855f}, {-6.2831855f, 6.2831855f}, {0.0f, 0.0f},
        {3.0f, 3.0f},       {20.0f, 1.1504440f}, {-13.0f, 5.8495574f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(CAngle::ClampTo2Pi(c.x), c.expect, 2e-6f) << c.x;
    }
    // The range includes 2π itself, so code using the result must not assume it lies strictly
    // below.
    EXPECT_EQ(CAngle::ClampTo2Pi(-6.2831855f), 6.2831855f);  // not 0
}

TEST(Angle, SetWrapsFlagsChangesAndKeepsCosSin) {
    CAngle a(0.5f);
    EXPECT_FLOAT_EQ(a.m_value, 0.5f);
    EXPECT_NEAR(a.Cos(), 0.87758256f, 1e-7f);
    EXPECT_NEAR(a.Sin(), 0.47942554f, 1e-7f);
    // Cleared so that the next check sees only what the following Set_ does.
    a.m_flags = 0;
    // The wrapped value is what gets compared; the raw 6.78 would differ from 0.5 and raise
    // CHANGED.
    a.Set_(6.2831855f + 0.5f);  // the same angle once wrapped
    EXPECT_EQ(a.m_flags & CBaseManaged::CHANGED, 0);
    a.Set_(-1.0f);
    EXPECT_NE(a.m_flags & CBaseManaged::CHANGED, 0);
    EXPECT_NEAR(a.m_value, 5.2831855f, 2e-6f);
    EXPECT_NEAR(a.Cos(), 0.54030231f, 1e-6f);
    EXPECT_NEAR(a.Sin(), -0.84147098f, 1e-6f);

    // Through the base type the override runs too.
    TManaged<float>& base = a;
    // Without virtual dispatch the base version would store 7 unwrapped.
    base.Set_(7.0f);
    EXPECT_NEAR(a.m_value, 0.7168145f, 2e-6f);

    CAngle wrapped(7.0f);
    EXPECT_NEAR(wrapped.m_value, 0.7168145f, 2e-6f);
}

TEST(Angle, CopiesAreUnlinkedAndDestructionUnlinks) {
    CManagedLink head;
    head.MakeHead();
    // Allocated on the heap so that it can be destroyed while the ring is still in use.
    CAngle* a = new CAngle(1.0f);
    CAngle b(2.0f);
    // Linking before the head appends at the tail, so the ring runs head, a, b.
    a->m_link.LinkBefore(&head);
    b.m_link.LinkBefore(&head);
    a->m_sortKey = 3.5f;
    a->m_flags = CBaseManaged::LINKED | CBaseManaged::CHANGED;
    CAngle copy(*a);
    EXPECT_FALSE(copy.m_link.IsLinked());
    EXPECT_EQ(copy.m_sortKey, 3.5f);
    // The flags are copied as they stand, LINKED included, although the copy joins no ring.
    EXPECT_EQ(copy.m_flags, a->m_flags);
    EXPECT_EQ(copy.m_value, a->m_value);
    EXPECT_EQ(copy.Sin(), a->Sin());
    EXPECT_EQ(head.Next(), &a->m_link);
    // The destructor has to join the neighbours, or head would keep pointing into freed memory.
    delete a;  // leaves the ring
    EXPECT_EQ(head.Next(), &b.m_link);
    EXPECT_EQ(b.m_link.Next(), &head);
    EXPECT_EQ(head.Prev(), &b.m_link);
    b.m_link.Unlink();
    b.m_link.Unlink();  // unlinking an unlinked value does nothing
    EXPECT_EQ(head.Next(), &head);
}

TEST(Managed, SetStoresOnlyDifferentValues) {
    TManaged<float> v(2.0f);
    EXPECT_EQ(v.m_flags, 0);
    EXPECT_EQ(v.m_dataTypeId, 0);
    EXPECT_FALSE(v.m_link.IsLinked());
    // Storing an equal value must leave the flags alone.
    v.Set_(2.0f);
    EXPECT_EQ(v.m_flags, 0);
    v.Set_(3.0f);
    EXPECT_EQ(v.m_value, 3.0f);
    EXPECT_EQ(v.m_flags, CBaseManaged::CHANGED);
}
