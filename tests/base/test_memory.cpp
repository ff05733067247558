#include <gtest/gtest.h>

#include <cstring>

#include "base/Error.h"
#include "base/Memory.h"

namespace {
bool AllBytes(const void* p, size_t n, unsigned char v) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
        if (b[i] != v) {
            return false;
        }
    }
    return true;
}
}  // namespace

TEST(Memory, NewBlocksAreFilledOrZeroed) {
    void* a = QMemAlloc(16, "test", 1, 0);
    EXPECT_TRUE(AllBytes(a, 16, 0xCD));
    void* z = QMemAlloc(16, "test", 2, QMEM_ZERO);
    EXPECT_TRUE(AllBytes(z, 16, 0x00));
    EXPECT_EQ(QMemFree(a, "test", 3, 0), 1);
    EXPECT_EQ(QMemFree(z, "test", 4, 0), 1);
}

TEST(Memory, ReallocCopiesTheShorterAndFillsTheRest) {
    unsigned char* p = static_cast<unsigned char*>(QMemAlloc(8, "test", 1, 0));
    std::memset(p, 0x11, 8);
    size_t oldUsable = QMemBlockSize(p);
    unsigned char* q = static_cast<unsigned char*>(QMemReAlloc(p, 64, "test", 2, 0));
    ASSERT_NE(q, nullptr);
    EXPECT_NE(q, p);
    EXPECT_TRUE(AllBytes(q, 8, 0x11));
    EXPECT_TRUE(AllBytes(q + oldUsable, 64 - oldUsable, 0xCD));

    unsigned char* r = static_cast<unsigned char*>(QMemReAlloc(q, 4, "test", 3, 0));
    EXPECT_TRUE(AllBytes(r, 4, 0x11));
    EXPECT_EQ(QMemReAlloc(r, 100, "test", 4, QMEM_NOMOVE), nullptr);
    EXPECT_TRUE(AllBytes(r, 4, 0x11));  // still valid after the refused move
    QMemFree(r, "test", 5, 0);

    void* n = QMemReAlloc(nullptr, 12, "test", 6, QMEM_ZERO);
    EXPECT_TRUE(AllBytes(n, 12, 0));
    QMemFree(n, "test", 7, 0);
}

TEST(Memory, DeleteOfNullIsANoOp) {
    int* p = nullptr;
    delete p;
    delete[] p;
    EXPECT_EQ(QMemIsValidPointer(nullptr, 0), 1);
}

TEST(MemoryDeathTest, FreeOfNullIsAFailedAssertion) {
    QErrMacSetAssertOptions(QERR_OPT_STDERR);
    EXPECT_EXIT(QMemFree(nullptr, "test", 1, 0), testing::ExitedWithCode(1), "Assertion Failed!");
}
