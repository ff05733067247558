// The block list that lends groups their parts of the two device pools:
// tiling, merging, the strict fit, and eviction of the smallest lent block.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "map/CMapObj.h"

namespace {

using Block = VBBList::Block;

class VBBListTest : public testing::Test {
protected:
    void SetUp() override {
        m_list.m_withDevice = false;
        m_list.Initialize(0, 1, 1000);
    }
    void TearDown() override { m_list.Destroy(); }
    VBBList m_list;
};

}  // namespace

TEST_F(VBBListTest, AnyOrderOfLendingAndReturningKeepsTheListTiled) {
    std::mt19937 rng(3);
    std::vector<Block*> owners(40, nullptr);
    for (int step = 0; step < 2000; ++step) {
        Block*& owner = owners[rng() % owners.size()];
        if (owner) {
            m_list.FreeVBB(owner);
            EXPECT_EQ(owner, nullptr);
        } else {
            m_list.AllocVBB(&owner, 1 + rng() % 4, rng() % 60);
        }
        ASSERT_TRUE(m_list.Validate()) << "step " << step;
    }
    for (Block*& owner : owners) {
        m_list.FreeVBB(owner);
    }
    EXPECT_EQ(m_list.BlockCount(), 1u);
    EXPECT_EQ(m_list.First()->size, 1000u);
}

TEST_F(VBBListTest, FitIsStrictAndEvictionTakesTheSmallestLentBlock) {
    Block* a = nullptr;
    Block* b = nullptr;
    Block* c = nullptr;
    m_list.AllocVBB(&a, 100, 4);  // 500 bytes
    m_list.AllocVBB(&b, 1, 199);  // 200 bytes
    m_list.AllocVBB(&c, 1, 149);  // 150 bytes; 150 left
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->base, 0u);
    EXPECT_EQ(b->base, 500u);
    EXPECT_EQ(m_list.BlockCount(), 4u);

    // A request of exactly the free 150 bytes does not take it: the
    // smallest lent block (c, 150) is taken back and the merged 300 serve.
    Block* d = nullptr;
    m_list.AllocVBB(&d, 1, 149);
    EXPECT_EQ(c, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->base, 700u);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);

    // With every lent block larger than the request and no free block that
    // fits, nothing is taken back and the request gets nothing.
    Block* e = nullptr;
    Block* f = nullptr;
    m_list.AllocVBB(&e, 1, 139);  // the remaining 150: 140 taken, 10 left
    ASSERT_NE(e, nullptr);
    m_list.AllocVBB(&f, 1, 99);
    EXPECT_EQ(f, nullptr);
    EXPECT_TRUE(a && b && d && e);

    // A request as large as the pool never fits and evicts nothing.
    m_list.AllocVBB(&f, 1, 1000);
    EXPECT_EQ(f, nullptr);
    EXPECT_TRUE(a && b && d && e);
    EXPECT_TRUE(m_list.Validate());
}

TEST_F(VBBListTest, BlocksStartAtAMultipleOfTheirItemSize) {
    Block* odd = nullptr;
    Block* v = nullptr;
    m_list.AllocVBB(&odd, 1, 6);  // 7 bytes
    m_list.AllocVBB(&v, 32, 10);  // 352 bytes from offset 7
    ASSERT_TRUE(odd && v);
    EXPECT_EQ(v->base, 7u);
    EXPECT_EQ(v->size, 352u);  // room for the start moved up to 32
    m_list.FreeVBB(odd);
    m_list.FreeVBB(v);
    EXPECT_EQ(m_list.BlockCount(), 1u);
}
