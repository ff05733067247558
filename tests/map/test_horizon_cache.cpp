// The horizon's cache of vertex blocks: a free block first; with none free
// the least recently drawn one is taken from its tile, unless every block
// was drawn within the last 10 counts; a freed block's tile is filled again
// at its next draw.

#include "gx/GxFixture.h"
#include "map/MapInternal.h"
#include "map/MapRender.h"
#include "map/TerrainFixture.h"

using namespace NVeltrax;

namespace {

constexpr uint32_t kBlocks = 24;  // the map's horizon cache

class HorizonCache : public GxDeviceTest {
protected:
    void SetUp() override {
        GxDeviceTest::SetUp();
        m_list.Initialize(GxPoolTarget_Vertex, EGxPoolUsage(1), 16, MAP_LOW_VERTS, kBlocks);
    }
    void TearDown() override {
        for (FVBBList::Block*& slot : m_slots) {
            m_list.FreeVBB(slot);
        }
        m_list.Destroy();
    }
    FVBBList m_list;
    FVBBList::Block* m_slots[kBlocks + 1] = {};
};

// The map's own cache, with the map started over the terrain suite's data.
class HorizonRefill : public terrain_test::TerrainSuite {};

}  // namespace

TEST_F(HorizonCache, FullCacheEvictsTheOldestUnlessAllWereDrawnRecently) {
    for (uint32_t i = 0; i < kBlocks; ++i) {
        ASSERT_NE(m_list.AllocVBB(&m_slots[i]), nullptr) << i;
        EXPECT_EQ(m_slots[i]->client, &m_slots[i]);
        m_slots[i]->stamp = 1000 + i % 11;  // a spread of exactly 10
    }
    EXPECT_EQ(m_list.FreeCount(), 0u);
    FVBBList::Block*& extra = m_slots[kBlocks];
    EXPECT_EQ(m_list.AllocVBB(&extra), nullptr) << "every block drawn within 10";
    EXPECT_EQ(extra, nullptr);
    // A spread of 11: the oldest (the first of stamp 1000) goes.
    m_slots[kBlocks - 1]->stamp = 1011;
    FVBBList::Block* const first = m_slots[0];
    ASSERT_EQ(m_list.AllocVBB(&extra), first);
    EXPECT_EQ(m_slots[0], nullptr);
    m_list.FreeVBB(extra);
    ASSERT_EQ(m_list.AllocVBB(&m_slots[0]), first);
    m_slots[0]->stamp = 1000;
    m_slots[kBlocks - 1]->stamp = 1000 + (kBlocks - 1) % 11;

    // Two blocks share the smallest stamp: the first of them in the cache
    // goes, its tile loses it, and the new owner gets it invalidated.
    m_slots[5]->stamp = 900;
    m_slots[9]->stamp = 900;
    FVBBList::Block* const taken = m_slots[5];
    GxBufValidate(taken->buffer);
    ASSERT_EQ(m_list.AllocVBB(&extra), taken);
    EXPECT_EQ(extra, taken);
    EXPECT_EQ(m_slots[5], nullptr);
    EXPECT_NE(m_slots[9], nullptr);
    EXPECT_EQ(taken->client, &extra);
    EXPECT_FALSE(GxBufValid(taken->buffer));
    EXPECT_EQ(m_list.UsedCount(), kBlocks);
}

// A tile whose block is freed draws again from a block filled anew.
TEST_F(HorizonRefill, FreedBlockIsRefilledAtTheNextDraw) {
    CMap::Initialize();
    CMapAreaLow low;
    low.cornerX = low.cornerY = 100.0f;
    MapRenderAreaLow(&low, CImVector(0xFF808080u));
    ASSERT_NE(low.block, nullptr);
    EXPECT_TRUE(GxBufValid(low.block->buffer));
    EXPECT_EQ(CMap::lowDetailVB.UsedCount(), 1u);
    FVBBList::Block* first = low.block;
    CMap::lowDetailVB.FreeVBB(low.block);
    EXPECT_EQ(low.block, nullptr);
    EXPECT_EQ(first->client, nullptr);
    EXPECT_EQ(CMap::lowDetailVB.UsedCount(), 0u);
    MapRenderAreaLow(&low, CImVector(0xFF808080u));
    ASSERT_NE(low.block, nullptr);
    EXPECT_NE(low.block, first) << "the freed block went to the end of the free list";
    EXPECT_TRUE(GxBufValid(low.block->buffer));
    CMap::lowDetailVB.FreeVBB(low.block);
    CMap::Destroy();
}
