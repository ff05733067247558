// Message buffers: byte order, overrun marking, strings, growth of the three
// storage policies and the pooled header space.

#include "net/CDataStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Returns a copy, so the result stays valid when the store later grows or moves its buffer.
std::vector<uint8_t> Bytes(const CDataStore& s) {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    s.GetBufferParams(&data, &size, nullptr);
    return std::vector<uint8_t>(data, data + size);
}

TEST(DataStore, PutsLittleEndianAndReadsBack) {
    CDataStore s;
    s.Put(uint32_t(0x11223344))
        .Put(uint64_t(0x0102030405060708ull))
        .Put(uint8_t(0xAB))
        .Put(uint16_t(0xBEEF))
        .Put(int16_t(-2))
        .Put(int32_t(-3))
        .Put(1.5f)
        .PutString("hi");
    // The 28 bytes both ways of writing must give. Negative numbers are two's complement, so -2 is
    // FE FF, and 1.5f is 0x3FC00000, stored as 00 00 C0 3F.
    std::vector<uint8_t> want = {0x44, 0x33, 0x22, 0x11, 8,    7,    6,    5,    4,    3,    2,    1,   0xAB, 0xEF,
                                 0xBE, 0xFE, 0xFF, 0xFD, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xC0, 0x3F, 'h', 'i',  0};
    EXPECT_EQ(Bytes(s), want);
    // Reading is allowed only after Finalize; a Get before it is fatal, as the last test checks.
    s.Finalize();
    uint32_t a = 0;
    uint64_t b = 0;
    uint8_t c = 0;
    uint16_t d = 0;
    int16_t e = 0;
    int32_t f = 0;
    float g = 0;
    char text[8];
    s.Get(a).Get(b).Get(c).Get(d).Get(e).Get(f).Get(g).GetString(text, sizeof text);
    EXPECT_EQ(a, 0x11223344u);
    EXPECT_EQ(b, 0x0102030405060708ull);
    EXPECT_EQ(c, 0xAB);
    EXPECT_EQ(d, 0xBEEF);
    EXPECT_EQ(e, -2);
    EXPECT_EQ(f, -3);
    EXPECT_EQ(g, 1.5f);
    EXPECT_STREQ(text, "hi");
    EXPECT_TRUE(s.IsRead());

    // The several-at-once forms write and read the same bytes, also when the
    // run does not fit the buffer held so far.
    CDataStoreCache<4> m;
    // This run takes 25 bytes against the 4 held inside, so the store has to grow before the run
    // is complete.
    m.Put(uint32_t(0x11223344), uint64_t(0x0102030405060708ull), uint8_t(0xAB), uint16_t(0xBEEF), int16_t(-2),
          int32_t(-3), 1.5f)
        .PutString("hi");
    EXPECT_EQ(Bytes(m), want);
    m.Finalize();
    // Cleared so that values left from the first read cannot satisfy the checks below.
    a = 0;
    b = 0;
    c = 0;
    d = 0;
    e = 0;
    f = 0;
    g = 0;
    m.Get(a, b, c, d, e, f, g).GetString(text, sizeof text);
    EXPECT_EQ(a, 0x11223344u);
    EXPECT_EQ(b, 0x0102030405060708ull);
    EXPECT_EQ(c, 0xAB);
    EXPECT_EQ(d, 0xBEEF);
    EXPECT_EQ(e, -2);
    EXPECT_EQ(f, -3);
    EXPECT_EQ(g, 1.5f);
    EXPECT_STREQ(text, "hi");
    EXPECT_TRUE(m.IsRead());
}

TEST(DataStore, OverrunIsStickyAndLeavesTargets) {
    const uint8_t bytes[3] = {1, 2, 3};
    CDataStore s;
    s.Wrap(bytes, 3);
    uint32_t v = 0xDEADBEEF;
    s.Get(v);
    EXPECT_EQ(v, 0xDEADBEEFu);
    // The failed read still moves the position, from 0 to 4 and past the 3 bytes held. That is why
    // the one-byte read below fails too, although byte 0 was never delivered.
    EXPECT_EQ(s.Tell(), 4u);
    uint8_t b = 9;
    s.Get(b);
    EXPECT_EQ(b, 9);
    EXPECT_FALSE(s.IsRead());

    // Several at once past the end: those that fit are read, the rest kept.
    CDataStore r;
    r.Wrap(bytes, 3);
    uint16_t first = 0, second = 0x5555;
    r.Get(first, second);
    EXPECT_EQ(first, 0x0201);
    EXPECT_EQ(second, 0x5555);
    EXPECT_TRUE(r.IsOverrun());

    CDataStore t;
    t.Wrap(bytes, 3);
    uint8_t out[5] = {0, 0, 0, 7, 7};
    // Unlike a single number, an array is filled as far as the bytes go: three are copied, the
    // last two targets keep their 7, and the store is still marked overrun.
    t.GetArray(out, 5);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 5), (std::vector<uint8_t>{1, 2, 3, 7, 7}));
    EXPECT_TRUE(t.IsOverrun());

    CDataStore u;
    u.Wrap(bytes, 3);
    // Starts as a non-null pointer, so the null expected below must come from GetDataInSitu.
    const void* p = &u;
    u.GetDataInSitu(p, 4);
    EXPECT_EQ(p, nullptr);
    EXPECT_TRUE(u.IsOverrun());
}

// The limit counts the terminating zero: "abcd" fits in 5, "abcde" does not and gives an empty
// string and an overrun. The wire strings carry explicit lengths so that their zero bytes are
// kept.
TEST(DataStore, GetStringLimits) {
    struct Case {
        std::string wire;
        uint32_t max;
        std::string want;
        bool overrun;
    };
    const Case cases[] = {
        {std::string("abcd\0", 5), 5, "abcd", false},
        {std::string("abcde\0", 6), 5, "", true},
        {std::string("abc", 3), 8, "", true},  // cut off by the end
        {std::string("\0", 1), 1, "", false},
    };
    for (const Case& c : cases) {
        CDataStore s;
        s.Wrap(c.wire.data(), uint32_t(c.wire.size()));
        char text[16];
        // With no zero in the buffer beforehand, the terminator must come from GetString.
        std::memset(text, 'x', sizeof text);
        s.GetString(text, c.max);
        EXPECT_EQ(std::string(text), c.want) << c.wire;
        EXPECT_EQ(s.IsOverrun(), c.overrun) << c.wire;
    }
    CDataStore s;
    s.Wrap("ab", 3);
    char keep[4] = {'q', 'q', 'q', 0};
    // A limit of 0 leaves no room even for a terminator, so neither the target nor the position
    // changes.
    s.GetString(keep, 0);
    EXPECT_STREQ(keep, "qqq");
    EXPECT_EQ(s.Tell(), 0u);
}

TEST(DataStore, GrowthOfTheThreePolicies) {
    std::vector<uint8_t> blob(20000, 0x5A);
    CDataStore heap;
    heap.PutArray(blob.data(), 257);
    // The plain store rounds up to a multiple of 256, so 257 bytes take 512.
    EXPECT_EQ(heap.Alloc(), 512u);

    ZDataStore pooled;
    pooled.PutArray(blob.data(), 700);
    EXPECT_EQ(pooled.Alloc(), 768u);
    // The header space lies directly before the data: 28 bytes can be had, 29 cannot.
    EXPECT_NE(pooled.GetHeaderSpace(28), nullptr);
    EXPECT_EQ(pooled.GetHeaderSpace(29), nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(pooled.GetHeaderSpace(28)) + 28, pooled.Buffer());
    pooled.Put(uint8_t(1));
    // 700 + 1 + 67 is 768, exactly full, so the capacity must stay. The next byte forces the step
    // to 16384.
    pooled.PutArray(blob.data(), 67);
    EXPECT_EQ(pooled.Alloc(), 768u);
    pooled.Put(uint8_t(2));
    EXPECT_EQ(pooled.Alloc(), 16384u);
    // Brings the total from 769 to 16385, one past the large block. The capacity becomes 16640,
    // which is 65 * 256, and header space is no longer given.
    pooled.PutArray(blob.data(), 16385 - 769);
    EXPECT_EQ(pooled.Alloc(), 16640u);
    EXPECT_EQ(pooled.GetHeaderSpace(4), nullptr);
    // The marker bytes at 700 and 768 show that the contents survived both moves.
    EXPECT_EQ(Bytes(pooled)[700], 1);
    EXPECT_EQ(Bytes(pooled)[699], 0x5A);
    EXPECT_EQ(Bytes(pooled)[768], 2);

    CDataStoreCache<1024> inner;
    inner.PutArray(blob.data(), 1000);
    EXPECT_TRUE(inner.UsesInnerBuffer());
    inner.PutArray(blob.data(), 100);
    EXPECT_FALSE(inner.UsesInnerBuffer());
    // Once past the 1024 inner bytes, this store takes exactly the 1100 it needs, without
    // rounding.
    EXPECT_EQ(inner.Alloc(), 1100u);
    EXPECT_EQ(Bytes(inner), std::vector<uint8_t>(blob.begin(), blob.begin() + 1100));
}

TEST(DataStore, SpaceResetDetach) {
    CDataStore s;
    s.Put(uint32_t(7));
    Space<uint16_t> len(s);
    s.PutString("abc");
    // Fills in the length once it is known: size 10, minus position 4, minus the 2 bytes of the
    // field itself, gives 4 for "abc" and its zero.
    len.Set(uint16_t(s.Size() - len.Pos() - 2));
    EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{7, 0, 0, 0, 4, 0, 'a', 'b', 'c', 0}));

    const uint8_t wire[2] = {1, 2};
    CDataStore w;
    w.Wrap(wire, 2);
    // Reset lets go of the wrapped bytes and makes the store writable again. The Put that follows
    // goes to other memory, so wire stays as it was.
    w.Reset();
    EXPECT_FALSE(w.IsReadOnly());
    EXPECT_FALSE(w.IsFinal());
    EXPECT_EQ(w.Buffer(), nullptr);
    w.Put(uint8_t(3));
    EXPECT_EQ(wire[0], 1);

    CDataStoreCache<64> c;
    c.PutString("xyz");
    uint8_t* data = nullptr;
    uint32_t size = 0, alloc = 0;
    // The bytes were in the inner buffer, yet the caller receives a block of just 4 bytes, which
    // it must free with CDataStoreHeapFree. The store is left empty and back on its inner buffer.
    c.DetachBuffer(&data, &size, &alloc);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(alloc, 4u);
    EXPECT_STREQ(reinterpret_cast<char*>(data), "xyz");
    CDataStoreHeapFree(data);
    EXPECT_EQ(c.Size(), 0u);
    EXPECT_TRUE(c.UsesInnerBuffer());
}

// Each block runs in a child process, and the text after it is a pattern that the child's error
// output must match.
TEST(DataStore, PhaseMistakesAreFatal) {
    EXPECT_DEATH(
        {
            CDataStore s;
            s.Finalize();
            s.Put(uint8_t(1));
        },
        "IsFinal");
    EXPECT_DEATH(
        {
            CDataStore s;
            uint8_t b;
            s.Get(b);
        },
        "IsFinal");
    // Set may only overwrite bytes already written: four bytes at position 0 do not fit in the one
    // byte held.
    EXPECT_DEATH(
        {
            CDataStore s;
            s.Put(uint8_t(1));
            s.Set(0, uint32_t(1));
        },
        "pos \\+ sizeof");
}

}  // namespace
