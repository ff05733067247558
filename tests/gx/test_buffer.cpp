// Pools and buffers: storage by policy, the broker ring, locks, validity
// and the checks that keep writes inside their pool.

#include "GxLeaks.h"
#include <cstring>
#include "GxFixture.h"
#include "gx/CGxDeviceOpenGl.h"
#include "platform/Platform.h"

namespace {

CGxDeviceOpenGl* Gl() { return static_cast<CGxDeviceOpenGl*>(g_theGxDevicePtr); }

// The buffer object the broker bound for a lock of `bytes` in the stream pool.
uint32_t LockStream(uint32_t bytes) {
    CGxBuf* buf = GxBufStream(GxPoolTarget_Vertex, 1, bytes);
    GxBufLock(buf);
    uint32_t bound = Gl()->DsGet(CGxDeviceOpenGl::Ds_ArrayBuffer);
    GxBufUnlock(buf, bytes);
    return bound;
}

}  // namespace

TEST_F(GxDeviceTest, BrokerHandsOutSlotsRoundRobinPerSizeClass) {
    ASSERT_TRUE(Gl()->PoolIsBrokered(g_theGxDevicePtr->StreamPool(GxPoolTarget_Vertex)));
    uint32_t first = LockStream(100);
    // 5000 bytes come from the 8 KiB class, not the 4 KiB ring.
    uint32_t other = LockStream(5000);
    EXPECT_NE(other, first);
    for (int i = 0; i < 1199; ++i) {
        EXPECT_NE(LockStream(4096), first);
    }
    EXPECT_EQ(LockStream(64), first);  // the 1201st lock of the class
    EXPECT_DEATH(LockStream(1048577), "row <= mMaxBytesLg2");
}

// A size class names all its slots at once, but a slot gets driver storage
// only from the lock that hands it out: a class the ring has barely entered
// costs one slot's storage, not the whole class. The vertex ring's 128 KiB
// class (9 slots) is used by no other test, and the driver names a class's
// slots as one run.
TEST_F(GxDeviceTest, BrokerSlotsGetStorageWhenTheRingReachesThem) {
    using IsBufferFn = unsigned char (*)(unsigned);
    auto isBuffer = reinterpret_cast<IsBufferFn>(PlatformGLGetProcAddress("glIsBufferARB"));
    ASSERT_NE(isBuffer, nullptr);
    const uint32_t first = LockStream(100000);
    EXPECT_TRUE(isBuffer(first));
    for (uint32_t slot = 1; slot < 9; ++slot) {
        EXPECT_FALSE(isBuffer(first + slot)) << "slot " << slot;
    }
    for (uint32_t slot = 1; slot < 9; ++slot) {
        EXPECT_EQ(LockStream(100000), first + slot);
        EXPECT_TRUE(isBuffer(first + slot)) << "slot " << slot;
    }
    EXPECT_EQ(LockStream(100000), first);
}

TEST_F(GxDeviceTest, LocksArePerTargetAndWritesStayInsideThePool) {
    CGxPool* vpool = GxPoolCreate(GxPoolTarget_Vertex, GxPoolUsage_Dynamic, 256);
    CGxPool* ipool = GxPoolCreate(GxPoolTarget_Index, GxPoolUsage_Dynamic, 256);
    CGxBuf* a = GxBufCreate(vpool, 16, 4, 0);
    CGxBuf* b = GxBufCreate(vpool, 16, 4, 64);
    CGxBuf* i = GxBufCreate(ipool, 2, 8, 0);
    EXPECT_NE(GxBufLock(a), nullptr);
    EXPECT_NE(GxBufLock(i), nullptr);  // another target may be locked at the same time
    EXPECT_DEATH(GxBufLock(b), "m_bufLocked");
    GxBufUnlock(i, 0);
    GxBufUnlock(a, 0);
    EXPECT_TRUE(GxBufValid(a));
    // A buffer whose base and size run past its pool is refused.
    EXPECT_DEATH(GxBufCreate(vpool, 16, 4, 250), "GxPoolSize");
    EXPECT_DEATH(GxBufBaseSet(b, 200), "GxPoolSize");
    EXPECT_DEATH(GxBufSizeSet(b, 16, 13), "GxPoolSize");
    EXPECT_DEATH(GxBufStream(GxPoolTarget_Index, 2, 0x30000), "GxPoolSize");
    uint16_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_DEATH(GxBufData(i, data, 16, 2), "offset == 0");
    // Size 0 copies the whole buffer (indices stay in memory: the lock shows them).
    GxBufData(i, data, 0, 0);
    const uint16_t* copied = static_cast<const uint16_t*>(GxBufLock(i));
    EXPECT_EQ(std::memcmp(copied, data, sizeof data), 0);
    GxBufUnlock(i, 0);
    // A resize invalidates every buffer of the pool.
    GxPoolSizeSet(vpool, 512);
    EXPECT_FALSE(GxBufValid(a));
    EXPECT_FALSE(GxBufValid(b));
    EXPECT_DEATH(GxPoolDestroy(vpool), "m_bufList.IsEmpty");
    GxBufDestroy(a);
    GxBufDestroy(b);
    GxBufDestroy(i);
    GxPoolDestroy(vpool);
    GxPoolDestroy(ipool);
}

TEST_F(GxDeviceTest, DrawFromAnInvalidBufferIsSkipped) {
    CGxPool* vpool = GxPoolCreate(GxPoolTarget_Vertex, GxPoolUsage_Static, 4 * 16);
    CGxBuf* vbuf = GxBufCreate(vpool, 16, 4, 0);
    struct V {
        C3Vector p;
        uint32_t c;
    };
    V* v = static_cast<V*>(GxBufLock(vbuf));
    v[0] = {C3Vector(0, 0, 0.5f), 0xFFFFFFFFu};
    v[1] = {C3Vector(800, 0, 0.5f), 0xFFFFFFFFu};
    v[2] = {C3Vector(800, 600, 0.5f), 0xFFFFFFFFu};
    v[3] = {C3Vector(0, 600, 0.5f), 0xFFFFFFFFu};
    GxBufUnlock(vbuf, 0);
    GxBufInvalidate(vbuf);
    const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    GxPrimVertexPtr(vbuf, GxVBF_PC);
    GxPrimIndexPtr(6, idx);
    CGxBatch batch(GxPrim_Triangles, 0, 6, 0, 3);
    GxPrimRender(&batch, 1);
    EXPECT_EQ(Pixel(400, 300), 0xFF000000u);
    GxBufValidate(vbuf);
    GxPrimRender(&batch, 1);
    EXPECT_EQ(Pixel(400, 300), 0xFFFFFFFFu);
    GxBufDestroy(vbuf);
    GxPoolDestroy(vpool);
}

TEST_F(GxDeviceTest, ArrayFormsChooseTheFormatAndCountPrimitives) {
    C3Vector pos[3] = {C3Vector(0, 0, 0), C3Vector(1, 0, 0), C3Vector(0, 1, 0)};
    C2Vector uv[3];
    EXPECT_DEATH(GxPrimVertexPtr(3, pos, 12, nullptr, 0, nullptr, 0, nullptr, 0, uv, 8), "unhandled vertex format");
    struct Case {
        EGxPrim prim;
        uint32_t indices;
        uint32_t primitives;
    };
    const Case cases[] = {
        {GxPrim_TriangleStrip, 10, 8}, {GxPrim_Lines, 7, 3}, {GxPrim_Triangles, 6, 2}, {GxPrim_LineStrip, 1, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(GxPrimCount(c.prim, c.indices), c.primitives);
    }
    const uint32_t masks[GxVertexBufferFormats_Last] = {0x1,  0x9,  0x19, 0x29, 0x39, 0x69, 0x79,
                                                        0x11, 0x31, 0x71, 0x21, 0x61, 0x6F};
    for (uint32_t f = 0; f < GxVertexBufferFormats_Last; ++f) {
        EXPECT_EQ(GxVertexAttribMask(EGxVertexBufferFormat(f)), masks[f]) << f;
    }
    // The arrays given choose the format.
    C3Vector n[3];
    CImVector col[3];
    const struct {
        bool normals, colors, tex0, tex1;
        EGxVertexBufferFormat format;
    } given[] = {
        {false, false, false, false, GxVBF_P}, {true, false, false, false, GxVBF_PN},
        {true, true, false, false, GxVBF_PNC}, {true, false, true, false, GxVBF_PNT},
        {true, true, true, false, GxVBF_PNCT}, {true, false, true, true, GxVBF_PNT2},
        {true, true, true, true, GxVBF_PNCT2}, {false, true, false, false, GxVBF_PC},
        {false, true, true, false, GxVBF_PCT}, {false, true, true, true, GxVBF_PCT2},
        {false, false, true, false, GxVBF_PT}, {false, false, true, true, GxVBF_PT2},
    };
    for (const auto& g : given) {
        GxPrimVertexPtr(3, pos, 12, g.normals ? n : nullptr, 12, g.colors ? col : nullptr, 4, g.tex0 ? uv : nullptr, 8,
                        g.tex1 ? uv : nullptr, 8);
        EXPECT_EQ(g_theGxDevicePtr->PrimVertexMaskGet(), GxVertexAttribMask(g.format)) << int(g.format);
        EXPECT_EQ(g_theGxDevicePtr->StreamBuf(GxPoolTarget_Vertex)->m_itemSize, GxVertexSize(g.format)) << int(g.format);
    }
    EXPECT_DEATH(
        {
            CGxBatch three[3];
            GxPrimRender(three, 3);
        },
        "Gx_MaxBatchCount");
}

TEST_F(GxDeviceTest, ANewContextLeavesEveryBufferInvalid) {
    CGxPool* pool = GxPoolCreate(GxPoolTarget_Vertex, GxPoolUsage_Static, 64);
    CGxBuf* buf = GxBufCreate(pool, 16, 4, 0);
    GxBufLock(buf);
    GxBufUnlock(buf, 0);
    ASSERT_TRUE(GxBufValid(buf));
    ASSERT_EQ(GxDevSetFormat(WindowFormat()), 1);
    EXPECT_FALSE(GxBufValid(buf));
    EXPECT_EQ(pool->m_apiSpecific, 0u);
    EXPECT_NE(GxBufLock(buf), nullptr);  // new storage on the next lock
    GxBufUnlock(buf, 0);
    EXPECT_TRUE(GxBufValid(buf));
    GxBufDestroy(buf);
    GxPoolDestroy(pool);
}

// A device whose index stream pool is brokered (override 5, given right
// after creation as the console gives overrides).
class GxIndexBrokerTest : public GxDeviceTest {
protected:
    static void SetUpTestSuite() {
        GxDevDestroy(g_theGxDevicePtr);
        ASSERT_NE(GxDevCreate(GxApi_OpenGl, nullptr, WindowFormat()), nullptr);
        GxDevOverride(GxOverride_IndexStreamBroker, 1);
    }
};

// Copied indices land in a broker slot the ring has not locked yet: the
// slot gets its storage from the copy, and the draw reads them.
TEST_F(GxIndexBrokerTest, CopiedIndicesReachAFreshBrokerSlot) {
    ASSERT_TRUE(Gl()->PoolIsBrokered(g_theGxDevicePtr->StreamPool(GxPoolTarget_Index)));
    DrawQuad(0, 0, 800, 600, 0xFF00FF00u);
    EXPECT_EQ(Pixel(400, 300), 0xFF00FF00u);
    DrawQuad(0, 0, 800, 600, 0xFF0000FFu);
    EXPECT_EQ(Pixel(400, 300), 0xFF0000FFu);
}
