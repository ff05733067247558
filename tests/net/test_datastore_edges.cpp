// Message buffers at the edges of their windows: runs that end exactly at
// the end of the bytes held or written, and runs read in the wrong phase.

#include <gtest/gtest.h>

#include <vector>

#include "net/CDataStore.h"

namespace {

// A run that ends exactly at the end of the bytes held fits without growing;
// one byte more grows the buffer. Reading stops exactly at the written end,
// whatever the window: a heap block, the inner bytes, a wrapped view.
TEST(DataStore, RunsEndingAtTheEdgeOfTheWindow) {
    CDataStore heap;
    heap.PutArray(std::vector<uint8_t>(248, 1).data(), 248);
    CDataStoreCache<16> inner;
    inner.Put(uint64_t(1));
    struct Case {
        const char* name;
        CDataStore* store;
        uint32_t alloc;  // before the run
    } cases[] = {{"heap block", &heap, 256}, {"inner bytes", &inner, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDataStore& s = *c.store;
        ASSERT_EQ(s.Alloc(), c.alloc);
        ASSERT_EQ(s.Size(), c.alloc - 8);
        s.Put(uint32_t(0x01020304), uint16_t(0x0506), uint8_t(7), uint8_t(8));  // exactly to the end
        EXPECT_EQ(s.Alloc(), c.alloc);
        s.Put(uint8_t(9));
        EXPECT_GT(s.Alloc(), c.alloc);
        EXPECT_EQ(s.Size(), c.alloc + 1);
        s.Finalize();
        std::vector<uint8_t> skip(c.alloc - 8);
        s.GetArray(skip.data(), uint32_t(skip.size()));
        uint32_t a = 0;
        uint16_t b = 0;
        uint8_t d = 0, e = 0, f = 0;
        s.Get(a, b, d, e, f);  // exactly to the written end
        EXPECT_EQ(a, 0x01020304u);
        EXPECT_EQ(b, 0x0506);
        EXPECT_EQ(f, 9);
        EXPECT_TRUE(s.IsRead());
        uint8_t g = 42, h = 43;
        s.Get(g, h);
        EXPECT_EQ(g, 42);
        EXPECT_EQ(h, 43);
        EXPECT_TRUE(s.IsOverrun());
    }

    const uint8_t wire[6] = {1, 0, 2, 0, 0, 0};
    CDataStore view;
    view.Wrap(wire, 6);
    uint16_t x = 0;
    uint32_t y = 0;
    view.Get(x, y);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2u);
    EXPECT_TRUE(view.IsRead());
    view.Get(x);
    EXPECT_TRUE(view.IsOverrun());
}

TEST(DataStore, RunReadInTheWritePhaseIsFatal) {
    EXPECT_DEATH(
        {
            CDataStore s;
            s.Put(uint32_t(1));
            uint16_t a = 0;
            uint16_t b = 0;
            s.Get(a, b);  // a run read in the write phase, even one the bytes would hold
        },
        "IsFinal");
}

}  // namespace
