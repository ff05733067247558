// The ARC4 and alignment units over the base library's file unit.

#include <gtest/gtest.h>

#include <cstring>

#include "ArchiveTestUtil.h"
#include "archive/Archive.h"

using archivetest::ReadBytes;
using archivetest::TempDir;
using archivetest::WriteBytes;

namespace {

TEST(Arc4, PublishedVectorAndExactLength) {
    QARC4Key key;
    // The same key object is passed as both state arguments of the cipher call, so it no longer
    // counts as fresh afterwards. That is why the second half of the test prepares it again.
    QARC4PrepareKey("Key", 3, &key);
    uint8_t text[] = "Plaintext";
    QARC4ProcessBuffer(text, 9, &key, &key);
    const uint8_t expected[] = {0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3};
    EXPECT_EQ(0, std::memcmp(text, expected, 9));
    EXPECT_EQ(text[9], 0);  // the terminator past the length is left alone

    uint8_t buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    QARC4PrepareKey("k", 1, &key);
    // A length of 5 is no multiple of a machine word, so a cipher that worked in whole words would
    // also change the last three bytes.
    QARC4ProcessBuffer(buf, 5, &key, &key);
    EXPECT_EQ(buf[5], 6);
    EXPECT_EQ(buf[6], 7);
    EXPECT_EQ(buf[7], 8);
}

// Builds a chain whose first parameter is the top unit and whose last is the file. The align
// unit's block and the cipher unit's limit are both 4096, so an aligned block fits in one cipher
// request.
IOUnit* OpenChain(const std::string& path, uint32_t access, uint32_t disposition, bool cipher) {
    IOFileParam file = {path.c_str(), access, 0, disposition, 0};
    if (!cipher) {
        return IOUnit_Create(IOAlignParam{0, 4096, 4, false}, file);
    }
    return IOUnit_Create(IOAlignParam{0, 4096, 4, false}, IOARC4Param{"secret", 6, 4096}, file);
}

TEST(Arc4Unit, DataReadsBackOnlyInTheWrittenPieces) {
    TempDir dir;
    std::string path = dir / "c.bin";
    std::vector<uint8_t> data(4096);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = uint8_t(i * 7);
    }
    IOUnit* file = IOUnit_Create(IOFileParam{path.c_str(), IO_ACCESS_READ | IO_ACCESS_WRITE, 0, IO_CREATE_ALWAYS, 0});
    ASSERT_NE(file, nullptr);
    // The file unit is handed to the cipher unit here, and the test releases just the top one.
    IOUnit* arc4 = IOUnitMake(IOARC4Param{"secret", 6, 4096}, file);
    ASSERT_NE(arc4, nullptr);
    // One byte over the unit's limit of 4096 is refused.
    EXPECT_FALSE(arc4->Write(data.data(), 0, 4097));
    ASSERT_TRUE(arc4->Write(data.data(), 0, 4096));
    std::vector<uint8_t> back(4096);
    ASSERT_TRUE(arc4->Read(back.data(), 0, 4096, nullptr));
    EXPECT_EQ(back, data);
    ASSERT_TRUE(arc4->Read(back.data(), 0, 2048, nullptr));
    // The key stream restarts with each request. This half was written with the stream from byte
    // 2048 on but is read with the stream from byte 0, so it comes out wrong, while the first half
    // is still right.
    ASSERT_TRUE(arc4->Read(back.data() + 2048, 2048, 2048, nullptr));
    EXPECT_NE(back, data);
    arc4->Release();
}

TEST(AlignUnit, ReadsWritesAndSizes) {
    TempDir dir;
    std::string path = dir / "a.bin";
    std::vector<uint8_t> data(10000);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = uint8_t(i * 13 + 1);
    }
    WriteBytes(path, data);
    IOUnit* unit = OpenChain(path, IO_ACCESS_READ | IO_ACCESS_WRITE, IO_OPEN_EXISTING, false);
    ASSERT_NE(unit, nullptr);
    std::vector<uint8_t> buf(10000);
    uint32_t got = 0;
    // The last bytes of a file whose size is no multiple of the block size.
    ASSERT_TRUE(unit->Read(buf.data(), 9990, 100, &got));
    EXPECT_EQ(got, 10u);
    EXPECT_EQ(0, std::memcmp(buf.data(), data.data() + 9990, 10));
    EXPECT_FALSE(unit->Read(buf.data(), 10000, 1, &got));
    // The same short read that worked above fails without a count pointer, as the caller could not
    // learn that 10 bytes came instead of 100.
    EXPECT_FALSE(unit->Read(buf.data(), 9990, 100, nullptr));
    // A dirty cached block inside a later whole-block middle is read back dirty.
    uint8_t patch[3] = {0xAA, 0xBB, 0xCC};
    // Bytes 4100 to 4102 lie in the second block, 4096 to 8191, which the next read covers whole.
    ASSERT_TRUE(unit->Write(patch, 4100, 3));
    ASSERT_TRUE(unit->Read(buf.data(), 0, 10000, &got));
    EXPECT_EQ(buf[4100], 0xAA);
    EXPECT_EQ(buf[4102], 0xCC);
    EXPECT_EQ(buf[4103], data[4103]);
    // Growing past the end, then cutting: the cut tail does not come back.
    ASSERT_TRUE(unit->Write(patch, 10000, 3));
    int64_t size = 0;
    ASSERT_TRUE(unit->GetFileSize(&size));
    EXPECT_EQ(size, 10003);
    ASSERT_TRUE(unit->SetFileSize(9000));
    // Writing at 9500 grows the file again from 9000 to 9501. The gap has to read as zeros, not as
    // the bytes that stood there before the cut.
    ASSERT_TRUE(unit->Write(patch, 9500, 1));
    ASSERT_TRUE(unit->Read(buf.data(), 9000, 500, &got));
    EXPECT_EQ(got, 500u);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[499], 0);
    // The unit has to be released before the file is read from disk, so that cached blocks are
    // written out and the size is the exact 9501, not a whole number of blocks.
    unit->Release();
    EXPECT_EQ(ReadBytes(path).size(), 9501u);
    EXPECT_EQ(ReadBytes(path)[4100], 0xAA);
}

}  // namespace
