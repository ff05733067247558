/*
 * Pins down how the array containers size their blocks, when they construct, move and destroy
 * elements, and what they do with an index past the count. Growable arrays round a wanted count up
 * to a multiple of a chunk, fixed arrays hold exactly their count, and two further kinds work in
 * storage of a set size. Element types that count their own lifetimes make moves visible. Bounds
 * errors are read back from standard error, which needs the assert options that the ArrayReport
 * fixture sets.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/containers/Array.h"
#include "base/containers/List.h"

namespace {

// An element of exactly N bytes with no padding, so that a test can pick the element size from
// which the chunk limit is worked out.
template <size_t N>
struct Bytes {
    unsigned char b[N];
};

// Capacities a growable array passes through when grown one element at a time
// up to `count` elements, by New or by SetCount.
template <class T>
std::vector<uint32_t> GrowthOrder(uint32_t count, bool viaNew) {
    TQGrowableArray<T> array;
    std::vector<uint32_t> caps;
    for (uint32_t i = 0; i < count; ++i) {
        if (viaNew) {
            array.New();
        } else {
            array.SetCount(i + 1);
        }
        if (caps.empty() || caps.back() != array.Capacity()) {
            caps.push_back(array.Capacity());
        }
    }
    return caps;
}

// Counts constructions and destructions, and records destruction order.
struct Tracked {
    static int s_live;
    static std::vector<int> s_destroyed;
    int value;
    // The -1 marks an element that no test has assigned, which tells fresh elements from moved
    // ones in the destruction list.
    Tracked() : value(-1) { ++s_live; }
    // A copy takes the value along, so when a move copies an element and destroys the original,
    // the original's value still shows in s_destroyed.
    Tracked(const Tracked& o) : value(o.value) { ++s_live; }
    ~Tracked() {
        --s_live;
        s_destroyed.push_back(value);
    }
};
int Tracked::s_live = 0;
std::vector<int> Tracked::s_destroyed;

// Sends assert reports to standard error, where the tests capture them, and puts the previous
// options back afterwards, since they are global to the program. The Tracked counters are static
// too, so each test starts them from zero.
class ArrayReport : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = QErrMacGetAssertOptions();
        QErrMacSetAssertOptions(QERR_OPT_STDERR);
        Tracked::s_live = 0;
        Tracked::s_destroyed.clear();
    }
    void TearDown() override { QErrMacSetAssertOptions(m_saved); }
    uint32_t m_saved = 0;
};

// The 8 given to NodeList is the byte offset of link in this struct: 4 bytes of value, then 4 of
// padding. A member added before link would need that number changed as well.
struct ListNode {
    int value;
    TQLink<ListNode> link;
};
using NodeList = TQExplicitList<ListNode, 8>;

}  // namespace

// The limit is 256 divided by the element size, rounded down, but at least 8: 256 / 12 gives 21
// and 256 / 28 gives 9, while 256 / 33 would give 7 and is raised to 8.
TEST(Array, ChunkLimitsByElementSize) {
    EXPECT_EQ(TQGrowableArray<Bytes<1>>::kChunkLimit, 256u);
    EXPECT_EQ(TQGrowableArray<uint16_t>::kChunkLimit, 128u);
    EXPECT_EQ(TQGrowableArray<uint32_t>::kChunkLimit, 64u);
    EXPECT_EQ(TQGrowableArray<void*>::kChunkLimit, 32u);
    EXPECT_EQ(TQGrowableArray<Bytes<12>>::kChunkLimit, 21u);
    EXPECT_EQ(TQGrowableArray<Bytes<20>>::kChunkLimit, 12u);
    EXPECT_EQ(TQGrowableArray<Bytes<28>>::kChunkLimit, 9u);
    EXPECT_EQ(TQGrowableArray<Bytes<33>>::kChunkLimit, 8u);
    EXPECT_EQ(TQGrowableArray<Bytes<1000>>::kChunkLimit, 8u);
}

TEST(Array, GrowthOrderOneAtATime) {
    // Below the limit the chunk is the largest power of two not above the wanted count; from the
    // limit on it is the limit itself. For 12 bytes, wanting 17 uses chunk 16 and gives 32, then
    // wanting 33 uses chunk 21 and gives 42, then 63 and 84. For 24 bytes the limit is 10, so 16
    // is followed by 20, 30 and 40.
    const std::vector<uint32_t> c12 = {1, 2, 4, 8, 16, 32, 42, 63, 84};
    const std::vector<uint32_t> c4 = {1, 2, 4, 8, 16, 32, 64, 128, 192};
    const std::vector<uint32_t> c1 = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512};
    const std::vector<uint32_t> c24 = {1, 2, 4, 8, 16, 20, 30, 40};
    const std::vector<uint32_t> c64 = {1, 2, 4, 8, 16, 24, 32};
    for (bool viaNew : {true, false}) {
        EXPECT_EQ(GrowthOrder<Bytes<12>>(84, viaNew), c12);
        EXPECT_EQ(GrowthOrder<uint32_t>(192, viaNew), c4);
        EXPECT_EQ(GrowthOrder<Bytes<1>>(512, viaNew), c1);
        EXPECT_EQ(GrowthOrder<Bytes<24>>(40, viaNew), c24);
        EXPECT_EQ(GrowthOrder<Bytes<64>>(32, viaNew), c64);
    }
}

TEST(Array, ChunkIsFixedOnceGrowthReachesTheLimit) {
    TQGrowableArray<Bytes<12>> a;
    for (int i = 0; i < 32; ++i) {
        a.New();
    }
    EXPECT_EQ(a.Chunk(), 0u);  // the last growth wanted 17 elements
    a.New();                   // wants 33 >= 21: chunk fixed at 21
    EXPECT_EQ(a.Chunk(), 21u);
    EXPECT_EQ(a.Capacity(), 42u);
    a.Clear();  // clearing keeps the chunk
    EXPECT_EQ(a.Chunk(), 21u);
    // Clear gave up the block of 42 but not the chunk, so even a single element now gets a
    // capacity of 21 instead of 1.
    a.SetCount(1);
    EXPECT_EQ(a.Capacity(), 21u);

    TQGrowableArray<Bytes<12>> b;
    b.SetCount(21);  // at once
    EXPECT_EQ(b.Capacity(), 21u);
    EXPECT_EQ(b.Chunk(), 21u);

    // The chunk rule on its own.
    TQGrowableArray<void*> p;
    // CalcChunkSize also stores the chunk once the wanted count reaches the limit: 33 is past the
    // 32 for pointers, so Chunk is 32 afterwards and 33 rounds up to 64.
    EXPECT_EQ(p.RoundToChunk(33, p.CalcChunkSize(33)), 64u);
    EXPECT_EQ(p.Chunk(), 32u);
    TQGrowableArray<uint32_t> q;
    // A wanted count of 0 still yields a chunk of 1, so the rounding never has a zero multiple to
    // work with. 63 is one below the limit of 64, so it gives 32 and leaves Chunk at 0.
    EXPECT_EQ(q.CalcChunkSize(0), 1u);
    EXPECT_EQ(q.CalcChunkSize(63), 32u);
    EXPECT_EQ(q.Chunk(), 0u);
    EXPECT_EQ(q.RoundToChunk(65, q.CalcChunkSize(65)), 128u);
    EXPECT_EQ(q.RoundToChunk(0, 7), 0u);
}

TEST(Array, ReserveIsExactUnlessRounded) {
    TQGrowableArray<uint32_t> a;
    // With 0 as second argument the capacity is exactly what was asked for; with 1 it goes through
    // the chunk rounding.
    a.Reserve(5, 0);
    EXPECT_EQ(a.Capacity(), 5u);
    EXPECT_EQ(a.Count(), 0u);
    a.Reserve(5, 1);  // fits already
    EXPECT_EQ(a.Capacity(), 5u);
    a.Reserve(6, 1);  // 6 -> chunk 4 -> 8
    EXPECT_EQ(a.Capacity(), 8u);
    uint32_t src[3] = {7, 8, 9};
    a.Add(3, src);
    a.Add(3, src);
    a.Add(3, src);  // 9 wanted: chunk 8 -> 16
    EXPECT_EQ(a.Count(), 9u);
    EXPECT_EQ(a.Capacity(), 16u);
    EXPECT_EQ(a[8], 9u);
}

TEST(Array, NewArrayAndTop) {
    TQGrowableArray<int> a;
    EXPECT_EQ(a.Count(), 0u);
    EXPECT_EQ(a.Capacity(), 0u);
    EXPECT_EQ(a.Ptr(), nullptr);
    EXPECT_EQ(a.Top(), nullptr);
    *a.New() = 5;
    *a.New() = 6;
    EXPECT_EQ(*a.Top(), 6);
}

TEST_F(ArrayReport, FixedArrayResizesExactly) {
    TQFixedArray<Tracked> a;
    a.SetCount(3);
    for (uint32_t i = 0; i < 3; ++i) {
        a[i].value = int(i);
    }
    EXPECT_EQ(a.Capacity(), 3u);
    a.SetCount(5);
    EXPECT_EQ(a.Capacity(), 5u);
    EXPECT_EQ(Tracked::s_live, 5);
    EXPECT_EQ(a[4].value, -1);

    // Growing from 3 to 5 moved the elements and so already recorded three destructions; they are
    // dropped here so that the list shows the shrink alone.
    Tracked::s_destroyed.clear();
    a.SetCount(2);  // keeps the first two
    EXPECT_EQ(a.Capacity(), 2u);
    EXPECT_EQ(a[0].value, 0);
    EXPECT_EQ(a[1].value, 1);
    EXPECT_EQ(Tracked::s_live, 2);
    // Surplus first, in increasing order, then the moved originals.
    EXPECT_EQ(Tracked::s_destroyed, (std::vector<int>{2, -1, -1, 0, 1}));

    a.SetCount(0);  // as Clear: the block goes
    EXPECT_EQ(a.Ptr(), nullptr);
    EXPECT_EQ(a.Capacity(), 0u);
    EXPECT_EQ(Tracked::s_live, 0);
}

TEST_F(ArrayReport, GrowableArrayShrinksWithoutMoving) {
    TQGrowableArray<Tracked> a;
    a.SetCount(4);
    Tracked* block = a.Ptr();
    a[0].value = 10;
    a.SetCount(3);  // within capacity
    a.SetCount(4);
    EXPECT_EQ(a.Ptr(), block);
    EXPECT_EQ(a[0].value, 10);
    a.SetCount(0);  // destroys all, keeps block and capacity
    EXPECT_EQ(a.Ptr(), block);
    EXPECT_EQ(a.Capacity(), 4u);
    EXPECT_EQ(Tracked::s_live, 0);

    // Destruction runs in index order 0 upwards.
    {
        // The inner scope makes the destructor of b run before the check. By then a holds no
        // elements, so nothing of it can end up in the list.
        TQGrowableArray<Tracked> b;
        b.SetCount(3);
        for (uint32_t i = 0; i < 3; ++i) {
            b[i].value = int(i);
        }
        Tracked::s_destroyed.clear();
    }
    EXPECT_EQ(Tracked::s_destroyed, (std::vector<int>{0, 1, 2}));
}

TEST(Array, CopiesAndAssignment) {
    TQGrowableArray<int> a;
    for (int i = 0; i < 33; ++i) {
        *a.New() = i;
    }
    EXPECT_EQ(a.Chunk(), 0u);  // 33 wanted: below 64, chunk 32 -> capacity 64
    EXPECT_EQ(a.Capacity(), 64u);
    TQGrowableArray<Bytes<12>> b;
    b.SetCount(33);
    // A copy takes over the fixed chunk but not the spare room: b has a capacity of 42 for 33
    // elements, its copy exactly 33.
    TQGrowableArray<Bytes<12>> bc(b);
    EXPECT_EQ(bc.Capacity(), 33u);
    EXPECT_EQ(bc.Chunk(), 21u);

    TQGrowableArray<int> c(a);
    EXPECT_EQ(c.Count(), 33u);
    EXPECT_EQ(c.Capacity(), 33u);
    EXPECT_EQ(c[32], 32);

    TQGrowableArray<int> empty;
    TQGrowableArray<int> d(empty);
    EXPECT_EQ(d.Ptr(), nullptr);

    const int* block = c.Ptr();
    // Assignment has to notice that source and target are the same array; the unchanged block
    // pointer shows that it neither freed nor reallocated.
    c = c;  // self-assignment changes nothing
    EXPECT_EQ(c.Ptr(), block);
    EXPECT_EQ(c.Count(), 33u);

    d = a;
    EXPECT_EQ(d.Count(), 33u);
    EXPECT_EQ(d[5], 5);

    TQFixedArray<int> f;
    // Copies the values 10, 11 and 12 out of the middle of a, so g[2] must be 12.
    f.Set(3, a.Ptr() + 10);
    TQFixedArray<int> g;
    g = f;
    EXPECT_EQ(g.Count(), 3u);
    EXPECT_EQ(g[2], 12);
}

TEST(Array, GrowToFitZeroesOnlyWhenAsked) {
    TQGrowableArray<uint32_t> a;
    a.SetCount(2);
    a[0] = 1;
    a[1] = 2;
    // The first argument is an index that must become valid, not a count, so index 5 makes the
    // count 6. The second says whether the added elements are zeroed.
    a.GrowToFit(1, 1);  // below the count: nothing
    EXPECT_EQ(a.Count(), 2u);
    EXPECT_EQ(a[1], 2u);

    a.GrowToFit(5, 0);  // new elements keep the fresh block's 0xCD fill
    EXPECT_EQ(a.Count(), 6u);
    EXPECT_EQ(a.Capacity(), 8u);
    EXPECT_EQ(a[5], 0xCDCDCDCDu);
    EXPECT_EQ(a[0], 1u);

    // Wanting 10 exceeds the capacity of 8, so the block moves. Only elements 6 to 9 are zeroed;
    // element 5 keeps its fill, because it was already counted.
    a.GrowToFit(9, 1);
    EXPECT_EQ(a.Count(), 10u);
    for (uint32_t i = 6; i < 10; ++i) {
        EXPECT_EQ(a[i], 0u);
    }
    EXPECT_EQ(a[5], 0xCDCDCDCDu);
}

TEST(Array, MovedListHeadsComeOutEmpty) {
    // Declared before lists, so it is destroyed after them, and the node still linked at the end
    // outlives its list head.
    ListNode nodes[3] = {{0, {}}, {1, {}}, {2, {}}};
    TQGrowableArray<NodeList> lists;
    lists.SetCount(1);
    for (ListNode& n : nodes) {
        lists[0].LinkNode(&n, LINK_BEFORE, nullptr);
    }
    ASSERT_EQ(lists[0].Head(), &nodes[0]);
    // A list does not survive the move of its head: the nodes are unlinked and the new head keeps
    // only its link offset. Lists held in a growable array must therefore be linked after the
    // array has its final size.
    lists.SetCount(2);  // capacity 1 -> 2: the head moves
    EXPECT_EQ(lists[0].Head(), nullptr);
    EXPECT_EQ(lists[0].LinkOffset(), 8);
    for (ListNode& n : nodes) {
        EXPECT_FALSE(n.link.IsLinked());
    }
    // The moved, empty head still works.
    lists[0].LinkNode(&nodes[1], LINK_BEFORE, nullptr);
    EXPECT_EQ(lists[0].Head(), &nodes[1]);
}

TEST_F(ArrayReport, IndexAtTheCountIsReportedAndTheProgramGoesOn) {
    TQGrowableArray<uint32_t> a;
    a.SetCount(3);
    a[0] = a[1] = a[2] = 7;
    testing::internal::CaptureStderr();
    // The capacity is 4 here, so slot 3 exists in the block, yet the index is refused because the
    // check compares with the count.
    a[3] = 99;  // lands on scratch memory, not past the block
    // Reads 0 and not the 99 just written, so a bad write does not leak into a later bad read.
    uint32_t read = a[0x1234];
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("0x85100080"), std::string::npos) << err;
    EXPECT_NE(err.find("index (0x00000003), array size (0x00000003)"), std::string::npos) << err;
    EXPECT_NE(err.find("index (0x00001234), array size (0x00000003)"), std::string::npos) << err;
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(a[2], 7u);
    EXPECT_EQ(a.Count(), 3u);

    // An empty array, with no block at all.
    TQFixedArray<uint32_t> empty;
    testing::internal::CaptureStderr();
    empty.CheckArrayBounds(0);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("index (0x00000000), array size (0x00000000)"), std::string::npos) << err;
}

TEST_F(ArrayReport, LabelledArraysNameTheirOwner) {
    using Labelled = TQFixedArray_<uint32_t, QFourCC("GxuT"), 756>;
    using LabelledGrow = TQGrowableArray_<uint8_t, QFourCC("ZTXB"), 85>;
    // The label in the type takes the place of file name and line in reports. An array without one
    // has an empty name and line -2.
    Labelled a;
    EXPECT_STREQ(a.MemFileName(), "GxuT");
    EXPECT_EQ(a.MemLineNo(), 756);
    EXPECT_STREQ(Labelled::s_name, "GxuT");
    LabelledGrow g;
    EXPECT_STREQ(g.MemFileName(), "ZTXB");
    EXPECT_EQ(g.MemLineNo(), 85);
    TQFixedArray<int> plain;
    EXPECT_STREQ(plain.MemFileName(), "");
    EXPECT_EQ(plain.MemLineNo(), -2);

    a.SetCount(2);
    testing::internal::CaptureStderr();
    a.CheckArrayBounds(2);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("GxuT"), std::string::npos) << err;
    EXPECT_NE(err.find("756"), std::string::npos) << err;

    *g.New() = 4;
    LabelledGrow copy(g);
    EXPECT_EQ(copy.Count(), 1u);
    EXPECT_EQ(copy[0], 4);
}

TEST_F(ArrayReport, FixedStorageArraysCheckTheirCount) {
    TQCArray<int, 4> c;
    EXPECT_EQ(c.Count(), 0u);
    c.SetCount(2);
    c[1] = 5;
    testing::internal::CaptureStderr();
    // The 6 goes to scratch memory, which is why the element itself still reads 0 once SetCount
    // has brought it within the count.
    c[2] = 6;       // within N but past the count
    c.SetCount(9);  // held at N
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("0x85100080"), std::string::npos) << err;
    EXPECT_EQ(c.Count(), 4u);
    EXPECT_EQ(c.Ptr()[2], 0);
    EXPECT_EQ(c[1], 5);

    uint32_t storage[3] = {0, 0, 0};
    uint32_t guard = 0xABCD;
    // Works in the caller's storage and cannot grow, so Add returns false when all 3 places are
    // taken and the caller has to look at the result.
    TQStackArray<uint32_t> s(storage, 3);
    EXPECT_TRUE(s.Add(1));
    EXPECT_TRUE(s.Add(2));
    EXPECT_TRUE(s.Add(3));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(s.Add(4));  // full: reported, nothing written
    uint32_t past = s[3];
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("0x85100080"), std::string::npos) << err;
    EXPECT_EQ(past, 0u);
    EXPECT_EQ(s.Count(), 3u);
    EXPECT_EQ(guard, 0xABCDu);
    EXPECT_EQ(s[2], 3u);
    s.Clear();
    EXPECT_EQ(s.Count(), 0u);
}

TEST(Array, CopyingFromItsOwnBlockIsSafe) {
    TQGrowableArray<int> a;
    for (int i = 0; i < 4; ++i) {
        *a.New() = i;
    }
    ASSERT_EQ(a.Capacity(), 4u);
    // Wanting 8 with a capacity of 4 forces a new block while the source points into the old one,
    // so the elements must be copied before the old block is freed. The result is 0 to 3 twice.
    a.Add(4, a.Ptr());  // the growth frees the block being copied from
    ASSERT_EQ(a.Count(), 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(a[uint32_t(i)], i % 4);
    }
    // Source and target overlap by two elements here; the values 1, 2 and 3 must move down one
    // place without being overwritten or destroyed first.
    a.Set(3, a.Ptr() + 1);
    ASSERT_EQ(a.Count(), 3u);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a[2], 3);
}
