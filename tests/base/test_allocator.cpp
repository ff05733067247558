/*
 * Checks the fixed-size record pools, the block recyclers, the word buffer and the typed instance
 * allocators by exact counts of records out and blocks freed. Pools hand the record returned last
 * out first, while recyclers keep a limited number of blocks and free the others through FreeData,
 * which the tests override to count. Leaks are reported as text on standard error, so a test
 * starts capturing before it calls Clear.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "TestSupport.h"
#include "base/DataAllocator.h"
#include "base/InstanceId.h"
#include "base/Memory.h"
#include "base/Thread.h"

using testsupport::AllBytes;
using testsupport::EndsFatally;

// A record size of 2 is raised to 4 and a block of 0 records to 1, so b needs a second block while
// a is out.
TEST(DataAllocator, MinimumsApply) {
    CDataAllocator small(2, 0);
    EXPECT_EQ(small.RecordSize(), 4u);
    EXPECT_EQ(small.RecordsPerBlock(), 1u);
    // Records of 4 bytes still each hold a free-list link of pointer size.
    void* a = small.GetData(0, nullptr, 0);
    void* b = small.GetData(0, nullptr, 0);
    std::memset(a, 0x11, 4);
    std::memset(b, 0x22, 4);
    small.PutData(a, nullptr, 0);
    small.PutData(b, nullptr, 0);
    EXPECT_EQ(small.GetData(0, nullptr, 0), b);
    EXPECT_EQ(small.GetData(0, nullptr, 0), a);
    small.PutData(a, nullptr, 0);
    small.PutData(b, nullptr, 0);
    small.Clear(nullptr, 0);
}

TEST(DataAllocator, RecordsComeInAddressOrderBlockByBlock) {
    CDataAllocator pool(24, 4);
    char* first = static_cast<char*>(pool.GetData(0, __FILE__, __LINE__));
    char* prev = first;
    for (int i = 1; i < 4; ++i) {
        char* next = static_cast<char*>(pool.GetData(0, __FILE__, __LINE__));
        EXPECT_GT(next, prev);
        EXPECT_GE(next - prev, 24);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(next) % 8, 0u);
        prev = next;
    }
    char* fifth = static_cast<char*>(pool.GetData(0, __FILE__, __LINE__));
    EXPECT_TRUE(fifth < first || fifth > prev + 24);  // a second block
    EXPECT_EQ(pool.DataUsed(), 5u);

    // The last record given back is the next handed out.
    pool.PutData(first + 0, nullptr, 0);
    EXPECT_EQ(pool.GetData(0, nullptr, 0), first);
    // A first argument of 1 asks for a zeroed record. It is the sixth out, since first was put
    // back and taken again, leaving the total at 5.
    char* zeroed = static_cast<char*>(pool.GetData(1, nullptr, 0));
    EXPECT_TRUE(AllBytes(zeroed, 24, 0));
    EXPECT_EQ(pool.DataUsed(), 6u);
    // Six out less these three leaves the second to fourth records of the first block. The report
    // gives the count, the caller's file and line, the records per block and the record size.
    for (char* p : {first, zeroed, fifth}) {
        pool.PutData(p, nullptr, 0);
    }
    testing::internal::CaptureStderr();
    pool.Clear("owner.cpp", 77);  // three still out
    std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("leaked 3: owner.cpp(77) [4][24]"), std::string::npos) << report;
    EXPECT_NE(report.find("0x8510007E"), std::string::npos) << report;
    EXPECT_EQ(pool.DataUsed(), 0u);
}

TEST(DataAllocator, ClearWithNothingOutIsSilentAndGivingBackTooMuchIsFatal) {
    CDataAllocator pool(16, 8);
    void* r = pool.GetData(0, nullptr, 0);
    pool.PutData(r, nullptr, 0);
    testing::internal::CaptureStderr();
    pool.Clear(nullptr, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    int dummy = 0;
    // Clear left the count at zero, so the count check stops this call. It dies in a child
    // process, and the pool here stays as it was.
    EXPECT_EXIT(pool.PutData(&dummy, nullptr, 0), EndsFatally, "m_dataUsed > 0");
}

namespace {

// Counts the blocks the recycler frees itself.
class CountingRecycler : public CDataRecycler {
public:
    CountingRecycler(uint32_t perChunk, uint32_t maxCount) : CDataRecycler(perChunk, maxCount) {}
    // The count is atomic because ConcurrentPutsLoseNoBlock gets here from several threads. The
    // base call must stay, as it does the actual freeing.
    void FreeData(void* block, const char* file, int line) override {
        QInterlockedIncrement(&freed);
        CDataRecycler::FreeData(block, file, line);
    }
    volatile int32_t freed = 0;
};

}  // namespace

// The limit is a lifetime budget, not a number held at one time: 64 puts use it up, the next 36
// free at once, Clear frees the kept 64 (36 + 64 = 100), and one more put goes straight to
// FreeData for 101.
TEST(DataRecycler, KeepsItsMaximumOverItsLifeAndFreesTheRest) {
    CountingRecycler rec(64, 64);
    for (int i = 0; i < 100; ++i) {
        uint32_t size = 0;
        void* block = rec.AllocData(32, &size, __FILE__, __LINE__);
        EXPECT_EQ(size, 32u);
        rec.PutData(block, 32, __FILE__, __LINE__);
    }
    EXPECT_EQ(rec.freed, 36);  // blocks 65 to 100
    rec.Clear();
    EXPECT_EQ(rec.freed, 100);
    // Clear does not restore what it may keep.
    rec.PutData(rec.AllocData(8, nullptr, __FILE__, __LINE__), 8, __FILE__, __LINE__);
    EXPECT_EQ(rec.freed, 101);
}

TEST(DataRecycler, ConcurrentPutsLoseNoBlock) {
    struct Shared {
        CountingRecycler rec{3, 200};  // small chunks: many chunk allocations race
    };
    // Static so that put, a lambda without captures used as a plain thread function, can reach it.
    // On a repeated run the budget of 200 is already spent, so all 400 blocks are freed at once
    // and the total still holds.
    static Shared s;
    s.rec.freed = 0;  // a repeated run counts again from none
    auto put = [](void*) -> uint32_t {
        for (int i = 0; i < 100; ++i) {
            s.rec.PutData(QMemAlloc(16, __FILE__, __LINE__, 0), 16, __FILE__, __LINE__);
        }
        return 0;
    };
    QThread threads[4];
    for (QThread& t : threads) {
        ASSERT_TRUE(QThread::Create(put, nullptr, &t, "put"));
    }
    for (QThread& t : threads) {
        ASSERT_EQ(t.Wait(10000), QWAIT_OBJECT_0);
    }
    // FreeData of the overflow ran on several threads; only its total matters.
    s.rec.Clear();
    EXPECT_EQ(s.rec.freed, 400);  // 200 kept then freed by Clear, 200 freed at once
}

// The argument is the index of a word that must exist, counted from m_offset: with the offset at
// 2, index 4 is word 6, so 7 words are stored and Count gives 7 - 2 = 5.
TEST(BigBuffer, GrowToFitAddsZeroWords) {
    BigBuffer b;
    b.GrowToFit(0);
    EXPECT_EQ(b.m_digits.Count(), 1u);
    EXPECT_EQ(b.Count(), 1u);
    b.m_digits[0] = 0xAAAAAAAAu;
    b.GrowToFit(0);
    EXPECT_EQ(b.Count(), 1u);
    EXPECT_EQ(b.m_digits[0], 0xAAAAAAAAu);
    b.GrowToFit(5);
    ASSERT_EQ(b.m_digits.Count(), 6u);
    for (uint32_t i = 1; i < 6; ++i) {
        EXPECT_EQ(b.m_digits[i], 0u);
    }
    b.m_offset = 2;
    EXPECT_EQ(b.Count(), 4u);
    b.GrowToFit(4);  // word 6
    EXPECT_EQ(b.m_digits.Count(), 7u);
    EXPECT_EQ(b.Count(), 5u);
}

namespace {

struct Record {
    // This reads the first byte of spare before anything has set it, and so records what the
    // allocator filled the memory with.
    explicit Record(int v) : value(v), firstByteAtConstruction(*reinterpret_cast<unsigned char*>(&spare)) {}
    ~Record() { ++s_destroyed; }
    int value;
    unsigned char firstByteAtConstruction;
    uint32_t spare;  // not set by the constructor
    static int s_destroyed;
};
int Record::s_destroyed = 0;

}  // namespace

TEST(InstanceAllocator, FillsBeforeConstructionAndAfterDestruction) {
    Record::s_destroyed = 0;  // other tests of this program destroy records too
    TInstanceAllocator<Record> alloc(4);
    Record* r = alloc.New(7);
    EXPECT_EQ(r->value, 7);
    EXPECT_EQ(r->firstByteAtConstruction, 0xEE);
    EXPECT_EQ(r->spare, 0xEEEEEEEEu);
    Record* kept = r;
    alloc.Delete(r);
    EXPECT_EQ(Record::s_destroyed, 1);
    // The record is back in the pool, filled with 0xDD past the link word.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(kept);
    EXPECT_TRUE(AllBytes(bytes + sizeof(void*), sizeof(Record) - sizeof(void*), 0xDD));
    EXPECT_EQ(alloc.New(8), kept);
    testing::internal::CaptureStderr();
    alloc.Clear("", -2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("leaked 1: (-2)"), std::string::npos);
}

TEST(InstanceAllocator, LockedAllocatorServesSeveralThreads) {
    static TLockedInstanceAllocator<Record> s_alloc(16);
    auto churn = [](void*) -> uint32_t {
        Record* held[20];
        for (int round = 0; round < 50; ++round) {
            for (Record*& r : held) {
                r = s_alloc.New(round);
            }
            // If two threads held the same record in different rounds, one would find the other's
            // value here. Up to 4 * 20 = 80 records can be out at once, more than one block of 16
            // holds.
            for (Record* r : held) {
                if (r->value != round) {
                    std::abort();
                }
                s_alloc.Delete(r);
            }
        }
        return 0;
    };
    QThread threads[4];
    for (QThread& t : threads) {
        ASSERT_TRUE(QThread::Create(churn, nullptr, &t, "churn"));
    }
    for (QThread& t : threads) {
        ASSERT_EQ(t.Wait(10000), QWAIT_OBJECT_0);
    }
    EXPECT_EQ(s_alloc.DataUsed(), 0u);
    s_alloc.Clear(nullptr, 0);
}

TEST(InstanceAllocator, ExtraRecyclerKeepsOnlySmallInstances) {
    class Counting : public TExtraInstanceRecycler<Record> {
    public:
        Counting() : TExtraInstanceRecycler<Record>(64, 64, 256) {}
        void FreeData(void* block, const char* file, int line) override {
            ++freed;
            TExtraInstanceRecycler<Record>::FreeData(block, file, line);
        }
        int freed = 0;
    } rec;
    // 256 is the largest size kept, so this block stays until Clear, while the 257-byte one below
    // is freed at once.
    rec.Release(static_cast<Record*>(rec.AllocData(256, nullptr, __FILE__, __LINE__)), 256);
    EXPECT_EQ(rec.freed, 0);
    rec.Release(static_cast<Record*>(rec.AllocData(257, nullptr, __FILE__, __LINE__)), 257);
    EXPECT_EQ(rec.freed, 1);
    rec.Clear();
    EXPECT_EQ(rec.freed, 2);
}
