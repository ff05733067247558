#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "base/ObjectHeap.h"
#include "base/Registry.h"

namespace {

using testsupport::AllBytes;
using testsupport::EndsFatally;

uint32_t Alloc(uint32_t heap) {
    uint32_t h = 0xFFFFFFFFu;
    EXPECT_TRUE(ObjectAlloc(heap, &h));
    return h;
}

std::vector<std::string> Report(bool console) {
    std::vector<std::string> lines;
    ObjectHeapUsageReport(
        console, [](const char* line, void* ctx) { static_cast<std::vector<std::string>*>(ctx)->push_back(line); },
        &lines);
    return lines;
}

// The usage dump goes to the debug output, whose switch is read from the
// preferences: point them at an empty folder and empty them at the end.
class PreferencesInTempFolder : public testing::Environment {
public:
    void SetUp() override {
        // One folder for every run (death tests' children never tear down).
        const char* root = std::getenv("CLIENT_BINARY_DIR");
        m_dir = std::string(root != nullptr ? root : "/tmp") + "/heap-test-prefs";
        mkdir(m_dir.c_str(), 0755);
        QRegSetPreferencesDirectories(m_dir.c_str(), m_dir.c_str());
    }
    void TearDown() override {
        QRegDestroy();
        QRegSetPreferencesDirectories(nullptr, nullptr);
    }

private:
    std::string m_dir;
};
testing::Environment* const g_prefs = testing::AddGlobalTestEnvironment(new PreferencesInTempFolder);

// Every test starts with no heaps.
class ObjectHeapTest : public testing::Test {
protected:
    void SetUp() override { ObjectAllocDestroy(); }
    void TearDown() override { ObjectAllocDestroy(); }
};

}  // namespace

TEST_F(ObjectHeapTest, HandlesCountUpAndTheLastFreedIsReusedFirst) {
    uint32_t heap = ObjectAllocAddHeap(12, 0, "defaults");
    EXPECT_EQ(heap, 0u);
    EXPECT_EQ(ObjectAllocAddHeap(4, 8, "second"), 1u);
    for (uint32_t i = 0; i < 1030; ++i) {
        ASSERT_EQ(Alloc(heap), i);
    }
    // 1024 per block by default: handle 1030 would be slot 6 of block 1.
    char* slot6 = static_cast<char*>(ObjectPtr(heap, 1030 - 1)) + 12;
    EXPECT_EQ(Alloc(heap), 1030u);
    EXPECT_EQ(ObjectPtr(heap, 1030), slot6);

    void* five = ObjectPtr(heap, 5);
    EXPECT_TRUE(AllBytes(five, 12, 0xEE));
    ObjectFree(heap, 5);
    EXPECT_TRUE(AllBytes(five, 12, 0xDD));
    EXPECT_EQ(Alloc(heap), 5u);
    EXPECT_EQ(ObjectPtr(heap, 5), five);  // blocks never move
}

TEST_F(ObjectHeapTest, NewObjectsGoToTheFullestBlockWithRoom) {
    uint32_t heap = ObjectAllocAddHeap(8, 2, "pairs");
    EXPECT_EQ(Alloc(heap), 0u);
    EXPECT_EQ(Alloc(heap), 1u);  // block 0 full
    EXPECT_EQ(Alloc(heap), 2u);  // block 1, slot 0
    ObjectFree(heap, 1);
    ObjectFree(heap, 2);
    EXPECT_EQ(Alloc(heap), 1u);  // block 0 (one in use) over block 1 (none)
    EXPECT_EQ(Alloc(heap), 2u);
    EXPECT_EQ(Alloc(heap), 3u);
    EXPECT_EQ(Alloc(heap), 4u);  // all full: block 2
}

// Past 64 blocks, where the blocks of one count span more than one word.
TEST_F(ObjectHeapTest, AmongManyBlocksTheFullestWithRoomAndTheLowestOfEqualsIsUsed) {
    uint32_t heap = ObjectAllocAddHeap(8, 2, "many");
    for (uint32_t i = 0; i < 200; ++i) {
        ASSERT_EQ(Alloc(heap), i);
    }
    ObjectFree(heap, 2 * 90);      // block 90: one in use
    ObjectFree(heap, 2 * 70 + 1);  // block 70: one in use
    ObjectFree(heap, 2 * 80);      // block 80: none in use
    ObjectFree(heap, 2 * 80 + 1);
    ObjectFree(heap, 2 * 3 + 1);  // block 3: one in use, then full again
    EXPECT_EQ(Alloc(heap), 2u * 3 + 1);
    EXPECT_EQ(Alloc(heap), 2u * 70 + 1);
    EXPECT_EQ(Alloc(heap), 2u * 90);
    EXPECT_EQ(Alloc(heap), 2u * 80 + 1);  // the last freed slot first
    EXPECT_EQ(Alloc(heap), 2u * 80);
    EXPECT_EQ(Alloc(heap), 200u);  // all full: block 100
}

// A run of new objects stays in its block until an object is freed; then
// the fullest block with room is chosen again, the lowest of equals.
TEST_F(ObjectHeapTest, AFreeEndsARunOfNewObjectsInOneBlock) {
    uint32_t heap = ObjectAllocAddHeap(8, 4, "quads");
    for (uint32_t i = 0; i < 10; ++i) {
        ASSERT_EQ(Alloc(heap), i);  // blocks 0 and 1 full, block 2 two in use
    }
    ObjectFree(heap, 1);
    EXPECT_EQ(Alloc(heap), 1u);  // block 0 (three in use) over block 2 (two)
    EXPECT_EQ(Alloc(heap), 10u);
    ObjectFree(heap, 4);
    EXPECT_EQ(Alloc(heap), 4u);  // blocks 1 and 2 three in use: the lower one
    EXPECT_EQ(Alloc(heap), 11u);
    ObjectFree(heap, 11);
    ObjectFree(heap, 10);
    ObjectFree(heap, 2);
    EXPECT_EQ(Alloc(heap), 2u);  // block 0 (three in use) over block 2 (two)
    EXPECT_EQ(Alloc(heap), 10u);
    EXPECT_EQ(Alloc(heap), 11u);
    EXPECT_EQ(Alloc(heap), 12u);  // all full: block 3
}

TEST_F(ObjectHeapTest, BlocksSurviveTheListOfHeapsGrowing) {
    uint32_t first = ObjectAllocAddHeap(16, 4, "first");
    uint32_t h = Alloc(first);
    void* p = ObjectPtr(first, h);
    for (int i = 0; i < 40; ++i) {
        ObjectAllocAddHeap(4, 4, "more");
    }
    EXPECT_EQ(ObjectPtr(first, h), p);
    EXPECT_TRUE(AllBytes(p, 16, 0xEE));
}

// Past 2 MB of blocks a heap carves its blocks from mapped regions, one
// after another: objects of the same slot in successive blocks lie a
// block's bytes apart, the fills and the handles stay what they were, and a
// block too large for the usual region gets one of its own.
TEST_F(ObjectHeapTest, ALargeHeapsBlocksLieOneAfterAnother) {
    struct Shape {
        uint32_t objectSize;
        uint32_t perBlock;
        uint32_t blocks;
    };
    const Shape shapes[] = {
        {600, 256, 64},       // 150 KB blocks: from the fifteenth on, in regions of 16 MB
        {4096, 1024 * 5, 3},  // 20 MB blocks: each after the first in a region of its own
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.objectSize * shape.perBlock);
        ObjectAllocDestroy();
        const uint32_t heap = ObjectAllocAddHeap(shape.objectSize, shape.perBlock, "large");
        const uint64_t blockBytes = (uint64_t(shape.objectSize) * shape.perBlock + 4u * shape.perBlock + 63) & ~63ull;
        const uint32_t first = uint32_t((2ull << 20) / blockBytes + 1);  // the first block of a region
        std::vector<unsigned char*> starts;
        for (uint32_t b = 0; b < shape.blocks; ++b) {
            for (uint32_t i = 0; i < shape.perBlock; ++i) {
                ASSERT_EQ(Alloc(heap), b * shape.perBlock + i);
            }
            starts.push_back(static_cast<unsigned char*>(ObjectPtr(heap, b * shape.perBlock)));
        }
        for (uint32_t b = first + 1; b < shape.blocks && blockBytes < (16ull << 20); ++b) {
            EXPECT_EQ(starts[b] - starts[b - 1], ptrdiff_t(blockBytes)) << "block " << b;
        }
        for (uint32_t b = first; b < shape.blocks; ++b) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(starts[b]) % 64, 0u) << "block " << b;
        }
        const uint32_t last = shape.blocks * shape.perBlock - 1;
        unsigned char* object = static_cast<unsigned char*>(ObjectPtr(heap, last));
        EXPECT_TRUE(AllBytes(object, shape.objectSize, 0xEE));
        ObjectFree(heap, last);
        EXPECT_TRUE(AllBytes(object, shape.objectSize, 0xDD));
        EXPECT_EQ(Alloc(heap), last);
        EXPECT_EQ(ObjectPtr(heap, last), object);
        object[shape.objectSize - 1] = 1;  // the whole object is there to write
    }
}

TEST_F(ObjectHeapTest, UsageReportInBothForms) {
    uint32_t heap = ObjectAllocAddHeap(10, 4, "Units");
    ObjectAllocAddHeap(6, 0, "Empty");
    Alloc(heap);
    Alloc(heap);
    Alloc(heap);
    std::vector<std::string> console = Report(true);
    ASSERT_EQ(console.size(), 4u);
    EXPECT_EQ(console[0], "2 Heaps in use:");
    EXPECT_EQ(console[1], "    \"Units\" 1 blocks, 4 objs per block (40 bytes per block): 3 objs allocated (75%)");
    EXPECT_EQ(console[2],
              "    \"Empty\" 0 blocks, 1024 objs per block (6144 bytes per block): 0 objs "
              "allocated (0%)");
    EXPECT_EQ(console[3], "30 total object bytes used, 40 bytes allocated for heaps");
    std::vector<std::string> debug = Report(false);
    EXPECT_EQ(debug[1], "    \"Units\" 1 blocks, 4 objs per block (40 bytes per block): 3 objs allocated");
}

TEST_F(ObjectHeapTest, BadArgumentsAreFatal) {
    uint32_t heap = ObjectAllocAddHeap(8, 2, "h");
    Alloc(heap);
    EXPECT_EXIT(ObjectAllocAddHeap(0, 4, "zero"), EndsFatally, "objectSize > 0");
    EXPECT_EXIT(ObjectAlloc(heap, nullptr), EndsFatally, "memHandle");
    uint32_t h = 0;
    EXPECT_EXIT(ObjectAlloc(7, &h), EndsFatally, "heapId < globals->objects.Count\\(\\)");
    EXPECT_EXIT(ObjectPtr(heap, 2), EndsFatally, "0x85100080");  // block 1 does not exist
    EXPECT_EXIT(ObjectPtr(9, 0), EndsFatally, "0x85100080");
    ObjectFree(heap, 0);
    EXPECT_EXIT(ObjectFree(heap, 1), EndsFatally, "m_allocated");  // block already empty
}
