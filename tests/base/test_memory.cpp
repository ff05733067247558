/*
 * Exercises the QMem allocator through the byte patterns it leaves: 0xCD in new blocks, zeros
 * under QMEM_ZERO, 0xDD in freed ones. Checks that read freed memory or lower the address-space
 * limit are compiled out under the address sanitizer. Cases that end the process run in a child,
 * through EXPECT_EXIT or RunInChild, so a lowered limit never reaches the other tests.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstring>

#include "TestSupport.h"
#include "base/Error.h"
#include "base/Memory.h"

using testsupport::AllBytes;
using testsupport::ChildRun;
using testsupport::ExitedWith;
using testsupport::RunInChild;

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
    // The heap may give more than the 8 bytes asked for, so the fill and the later checks go by
    // the usable size.
    size_t oldUsable = QMemBlockSize(p);
    std::memset(p, 0x11, oldUsable);
    unsigned char* q = static_cast<unsigned char*>(QMemReAlloc(p, 64, "test", 2, 0));
    ASSERT_NE(q, nullptr);
    EXPECT_NE(q, p);
    EXPECT_TRUE(AllBytes(q, 8, 0x11));
    // The new fill starts where the old usable size ended, not at byte 8: with a usable size of
    // 24, bytes 24 to 63 must hold 0xCD. The subtraction needs oldUsable to be no more than 64.
    EXPECT_TRUE(AllBytes(q + oldUsable, 64 - oldUsable, 0xCD));
#if !defined(__SANITIZE_ADDRESS__)
    // The moved-from block went back with the free fill (past the 16 bytes
    // the heap takes for its bookkeeping).
    volatile unsigned char* moved = p;
    for (size_t i = 16; i < oldUsable; ++i) {
        EXPECT_EQ(moved[i], 0xDD) << i;
    }
#endif

    unsigned char* r = static_cast<unsigned char*>(QMemReAlloc(q, 4, "test", 3, 0));
    EXPECT_TRUE(AllBytes(r, 4, 0x11));
    // Growth that would need a move returns null under QMEM_NOMOVE, and the caller still owns r,
    // which is why r is freed below.
    EXPECT_EQ(QMemReAlloc(r, 100, "test", 4, QMEM_NOMOVE), nullptr);
    EXPECT_TRUE(AllBytes(r, 4, 0x11));  // still valid after the refused move
    QMemFree(r, "test", 5, 0);

    // A null old block makes this a plain allocation, and the flags still choose the fill.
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
    // The child inherits this option; EXPECT_EXIT matches its pattern against stderr, so the
    // report has to be written there.
    QErrMacSetAssertOptions(QERR_OPT_STDERR);
    EXPECT_EXIT(QMemFree(nullptr, "test", 1, 0), testing::ExitedWithCode(1), "Assertion Failed!");
}

TEST(Memory, OperatorsRouteThroughTheFilledAllocator) {
    unsigned char* bytes = new unsigned char[24];
    EXPECT_TRUE(AllBytes(bytes, 24, 0xCD));
    delete[] bytes;
    void* raw = ::operator new(40);
    EXPECT_TRUE(AllBytes(raw, 40, 0xCD));
    ::operator delete(raw);
    // A zero-size request gives whatever the heap gives, and frees like any block.
    void* empty = QMemAlloc(0, "test", 1, 0);
    // The guard is needed because freeing null is a failed assertion in QMemFree, unlike delete.
    if (empty != nullptr) {
        QMemFree(empty, "test", 2, 0);
    }
}

TEST(Memory, FreedBlocksHoldTheFreeFillOverTheirUsableSize) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "reads freed memory, which the address sanitizer forbids";
#else
    // 20 bytes requested: the heap's block is larger, and all of it is filled.
    // The heap's own bookkeeping takes the first 16 bytes back after the fill.
    unsigned char* p = static_cast<unsigned char*>(QMemAlloc(20, "test", 1, 0));
    size_t usable = QMemBlockSize(p);
    ASSERT_GT(usable, 20u);
    std::memset(p, 0x11, usable);
    QMemFree(p, "test", 2, 0);
    // Volatile makes the compiler carry out each read. An allocation between the free and this
    // loop could reuse the block and overwrite the pattern.
    volatile unsigned char* freed = p;
    for (size_t i = 16; i < usable; ++i) {
        EXPECT_EQ(freed[i], 0xDD) << i;
    }
#endif
}

TEST(MemoryDeathTest, OutOfMemoryIsAFatalReportNamingTheCaller) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#else
    QErrMacSetAssertOptions(QERR_OPT_STDERR);
    auto exhaust = [](bool realloc) {
        // The limit is 256 MiB (256 << 20) and the requests below are 1 GiB (1 << 30 = 1073741824
        // bytes), so they fail however much memory the machine has.
        struct rlimit limit = {256u << 20, 256u << 20};
        setrlimit(RLIMIT_AS, &limit);
        if (realloc) {
            void* p = QMemAlloc(8, "first.cpp", 1, 0);
            QMemReAlloc(p, 1u << 30, "Grow.cpp", 88, 0);
        } else {
            QMemAlloc(1u << 30, "Loader.cpp", 77, 0);
        }
    };
    EXPECT_EXIT(exhaust(false), testing::ExitedWithCode(1),
                "File:        Loader.cpp\n Line:        77\n Error Code:  0x85100084\n(.|\n)*"
                "Out of memory! Trying to allocate 1073741824 bytes\\.");
    EXPECT_EXIT(exhaust(true), testing::ExitedWithCode(1),
                "File:        Grow.cpp\n Line:        88\n(.|\n)*Trying to allocate 1073741824");
#endif
}

TEST(Memory, OutOfMemoryDuringAReportReturnsNull) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#else
    ChildRun child = RunInChild([] {
        QErrMacSetAssertOptions(0);
        // The handler runs inside QErrDisplayError, so both large requests fail while a report is
        // already under way. There they must return null instead of ending the process with a
        // fatal report.
        QErrRegisterHandler([](uint32_t, const char*, const char*, int, const char*) {
            struct rlimit limit = {256u << 20, 256u << 20};
            setrlimit(RLIMIT_AS, &limit);
            unsigned char* old = static_cast<unsigned char*>(QMemAlloc(8, "t", 1, 0));
            std::memset(old, 0x42, 8);
            bool nullAlloc = QMemAlloc(1u << 30, "t", 2, 0) == nullptr;
            bool nullRealloc = QMemReAlloc(old, 1u << 30, "t", 3, 0) == nullptr;
            // Status 0 means both results were null and the old block kept its bytes, 2 means one
            // of those checks failed, and 3 below means the report came back without the handler
            // exiting.
            _exit(nullAlloc && nullRealloc && AllBytes(old, 8, 0x42) ? 0 : 2);
            return 1;
        });
        QErrDisplayError(QERR_ASSERTION, "t", 1, "outer", true, 1);
        _exit(3);
    });
    EXPECT_TRUE(ExitedWith(child.status, 0)) << child.status << "\n" << child.output;
#endif
}
