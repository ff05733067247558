// Decompression: the method walk, hand-computed Huffman, ADPCM and implode
// streams, and round trips through the writer's encoders.

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "archive/Archive.h"
#include "tools/kafwrite/KafWriter.h"

namespace {

// Bits least significant first, for hand-made streams.
struct Bits {
    std::vector<uint8_t> bytes;
    uint32_t n = 0;
    void Put(uint32_t v, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i, ++n) {
            if (n % 8 == 0) {
                bytes.push_back(0);
            }
            bytes.back() |= uint8_t(((v >> i) & 1) << (n % 8));
        }
    }
    void PutString(const char* s) {  // bits as written, first bit first
        for (; *s; ++s) {
            Put(*s == '1' ? 1 : 0, 1);
        }
    }
};

std::vector<uint8_t> Text(size_t n) {
    std::string s;
    while (s.size() < n) {
        s += "sector " + std::to_string(s.size()) + " of a text that repeats itself\r\n";
    }
    return std::vector<uint8_t>(s.begin(), s.begin() + long(n));
}

TEST(Huffman, HandComputedType0Codes) {
    // Type 0 tree: byte 0 = "1", byte 255 = "01", end = "001", escape = "000".
    Bits end;
    end.Put(0, 8);
    end.PutString("001");
    uint8_t out[8] = {};
    uint32_t size = sizeof out;
    ASSERT_TRUE(HuffmanDecompress(out, &size, end.bytes.data(), uint32_t(end.bytes.size()), "t"));
    EXPECT_EQ(size, 0u);

    Bits two;
    two.Put(0, 8);
    two.PutString("1");
    two.PutString("01");
    size = 2;
    HuffmanDecompress(out, &size, two.bytes.data(), uint32_t(two.bytes.size()), "t");
    ASSERT_EQ(size, 2u);
    EXPECT_EQ(out[0], 0x00);
    EXPECT_EQ(out[1], 0xFF);

    // The escape brings in a byte; the destination being full stops the decode.
    Bits esc;
    esc.Put(0, 8);
    esc.PutString("000");
    esc.Put('A', 8);
    size = 1;
    HuffmanDecompress(out, &size, esc.bytes.data(), uint32_t(esc.bytes.size()), "t");
    ASSERT_EQ(size, 1u);
    EXPECT_EQ(out[0], 'A');

    Bits bad;
    bad.Put(9, 8);
    size = sizeof out;
    HuffmanDecompress(out, &size, bad.bytes.data(), uint32_t(bad.bytes.size()), "t");
    EXPECT_EQ(size, 0u);
}

TEST(Huffman, EveryTypeRoundTripsThroughTheDecodeCache) {
    std::mt19937 rng(3);
    std::vector<uint8_t> noise(5000);
    for (auto& b : noise) {
        b = uint8_t(rng() % (rng() % 2 ? 256 : 16));
    }
    for (const auto& data : {Text(7000), noise}) {
        for (uint8_t type = 0; type <= 8; ++type) {
            std::vector<uint8_t> enc = KafHuffmanEncode(data.data(), data.size(), type);
            enc.resize(enc.size() + 4);
            std::vector<uint8_t> out(data.size());
            uint32_t size = uint32_t(out.size());
            HuffmanDecompress(out.data(), &size, enc.data(), uint32_t(enc.size() - 4), "t");
            EXPECT_EQ(size, data.size()) << int(type);
            EXPECT_EQ(out, data) << int(type);
        }
    }
}

TEST(Adpcm, HandComputedMonoStream) {
    // Shift 32 adds nothing; step 494 at index 44; code 0x01 adds the step,
    // 0x41 takes it away, control 0x80 repeats the sample.
    const uint8_t src[] = {0, 32, 100, 0, 0x01, 0x41, 0x80};
    int16_t out[4] = {};
    EXPECT_EQ(ImaAdpcmDecompress(out, sizeof out, src, sizeof src, 1), 8u);
    EXPECT_EQ(out[0], 100);
    EXPECT_EQ(out[1], 594);
    EXPECT_EQ(out[2], 100);
    EXPECT_EQ(out[3], 100);
    // One byte short of the last sample: it is not written.
    EXPECT_EQ(ImaAdpcmDecompress(out, 7, src, sizeof src, 1), 6u);
    const uint8_t clamp[] = {0, 0, 0xF0, 0x7F, 0x3F};
    EXPECT_EQ(ImaAdpcmDecompress(out, 4, clamp, sizeof clamp, 1), 4u);
    EXPECT_EQ(out[1], 32767);
    const uint8_t floor[] = {0, 0, 0x10, 0x80, 0x7F};  // -32752 less a large delta
    EXPECT_EQ(ImaAdpcmDecompress(out, 4, floor, sizeof floor, 1), 4u);
    EXPECT_EQ(out[1], -32768);

    // Control bytes move the step index (0x80 by -1, 0x81 by +8, 0x82 by -8);
    // 0x81 and 0x82 write nothing and leave the next byte to the same
    // channel. Samples as (channel 0, channel 1) pairs in stereo.
    struct Case {
        const char* what;
        std::vector<uint8_t> src;
        uint32_t channels;
        std::vector<int16_t> samples;
    } cases[] = {
        {"mono, index 43", {0, 32, 0, 0, 0x80, 0x01}, 1, {0, 0, 449}},
        {"mono, index 36", {0, 32, 0, 0, 0x82, 0x01}, 1, {0, 230}},
        {"mono, index 52", {0, 32, 0, 0, 0x81, 0x01}, 1, {0, 1060}},
        {"stereo, up", {0, 32, 10, 0, 20, 0, 0x81, 0x01, 0x01}, 2, {10, 20, 1070, 514}},
        {"stereo, down", {0, 32, 10, 0, 20, 0, 0x82, 0x01, 0x01}, 2, {10, 20, 240, 514}},
    };
    for (const Case& c : cases) {
        std::vector<int16_t> got(8, 0x5A5A);
        uint32_t bytes =
            ImaAdpcmDecompress(got.data(), uint32_t(got.size() * 2), c.src.data(), uint32_t(c.src.size()), c.channels);
        got.resize(bytes / 2);
        EXPECT_EQ(got, c.samples) << c.what;
    }
}

TEST(Implode, HandMadeStreamsAndTheirErrors) {
    auto run = [](const std::vector<uint8_t>& src, uint32_t cap, uint32_t* size) {
        std::vector<uint8_t> out(cap);
        *size = cap;
        return PkwareDecompress(out.data(), size, src.data(), uint32_t(src.size()), "t");
    };
    uint32_t size = 0;
    EXPECT_EQ(run({2, 4, 0}, 16, &size), BLAST_BAD_LITERAL);
    EXPECT_EQ(run({0, 7, 0}, 16, &size), BLAST_BAD_DICT);
    // Three literals, then a copy of length 3 (code "11") at distance 5
    // (distance code "11", then 4 extra bits holding 4): too far back.
    Bits b;
    b.Put(0, 8);
    b.Put(4, 8);
    for (int i = 0; i < 3; ++i) {
        b.Put(0, 1);
        b.Put('a', 8);
    }
    b.Put(1, 1);
    b.PutString("11");
    b.PutString("11");
    b.Put(4, 4);
    EXPECT_EQ(run(b.bytes, 16, &size), BLAST_DIST_FAR);
    EXPECT_EQ(run({0, 4}, 16, &size), BLAST_INPUT_END);

    std::vector<uint8_t> text = Text(20000);
    std::vector<uint8_t> enc = KafImplode(text.data(), text.size(), true, 6);
    std::vector<uint8_t> out(text.size());
    size = uint32_t(out.size());
    EXPECT_EQ(PkwareDecompress(out.data(), &size, enc.data(), uint32_t(enc.size()), "t"), BLAST_OK);
    EXPECT_EQ(out, text);
    // Output past the destination is not written and stops the decode.
    std::vector<uint8_t> small(1000 + 16, 0xEE);
    size = 1000;
    EXPECT_EQ(PkwareDecompress(small.data(), &size, enc.data(), uint32_t(enc.size()), "t"), BLAST_OUTPUT_STOP);
    EXPECT_EQ(size, 1000u);
    EXPECT_EQ(small[1000], 0xEE);
    EXPECT_EQ(0, std::memcmp(small.data(), text.data(), 1000));
}

TEST(Decompress, MaskWalkAndRefusals) {
    std::vector<uint8_t> text = Text(4096);
    std::vector<uint8_t> out(text.size());
    uint32_t size = uint32_t(out.size());
    // A source as long as the destination is copied without a mask byte.
    EXPECT_EQ(QCompDecompress2(out.data(), &size, text.data(), uint32_t(text.size()), "t"), 1);
    EXPECT_EQ(out, text);
    for (uint8_t mask : {uint8_t(0x04), uint8_t(0x20)}) {
        uint8_t src[8] = {mask, 1, 2, 3};
        size = uint32_t(out.size());
        EXPECT_EQ(QCompDecompress2(out.data(), &size, src, sizeof src, "t"), 0) << int(mask);
    }
    for (uint8_t mask :
         {uint8_t(0x02), uint8_t(0x03), uint8_t(0x10), uint8_t(0x08), uint8_t(0x18), uint8_t(0x13), uint8_t(0x1B)}) {
        std::vector<uint8_t> decoded;
        std::vector<uint8_t> enc = KafCompressSector(text.data(), text.size(), mask, 2, &decoded);
        ASSERT_LT(enc.size(), text.size()) << int(mask);
        enc.resize(enc.size() + QCOMP_SOURCE_SLACK);
        std::fill(out.begin(), out.end(), 0);
        size = uint32_t(out.size());
        EXPECT_EQ(QCompDecompress2(out.data(), &size, enc.data(), uint32_t(enc.size() - 4), "t"), 1);
        EXPECT_EQ(size, text.size()) << int(mask);
        EXPECT_EQ(out, text) << int(mask);
    }
    // ADPCM after Huffman (mask 0x41): the writer's reconstruction comes back.
    std::vector<uint8_t> wave(4096);
    for (size_t i = 0; i < wave.size(); i += 2) {
        QStoreU16(&wave[i], uint16_t(int16_t(3000 * ((i / 2) % 50) - 75000 / 2)));
    }
    std::vector<uint8_t> decoded;
    std::vector<uint8_t> enc = KafCompressSector(wave.data(), wave.size(), 0x41, 0, &decoded);
    size = uint32_t(out.size());
    EXPECT_EQ(QCompDecompress2(out.data(), &size, enc.data(), uint32_t(enc.size()), "t"), 1);
    EXPECT_EQ(size, wave.size());
    EXPECT_EQ(out, decoded);
}

TEST(Decompress, ZlibWrappers) {
    std::vector<uint8_t> text = Text(30000);
    std::vector<uint8_t> packed(text.size());
    uint32_t packedSize = uint32_t(packed.size());
    ASSERT_EQ(zlib_compress(packed.data(), &packedSize, text.data(), uint32_t(text.size()), 1), 0);
    std::vector<uint8_t> out(text.size());
    uint32_t size = uint32_t(out.size());
    ASSERT_EQ(zlib_uncompress(out.data(), &size, packed.data(), packedSize), 0);
    EXPECT_EQ(out, text);
    size = uint32_t(out.size());
    EXPECT_EQ(zlib_uncompress(out.data(), &size, packed.data(), packedSize / 2), -5);
}

TEST(DecompressDeathTest, CorruptZlibAndBzip2AreFatal) {
    uint8_t junk[64];
    std::memset(junk, 0x5A, sizeof junk);
    junk[0] = QCOMP_ZLIB;
    uint8_t out[256];
    uint32_t size = sizeof out;
    EXPECT_DEATH(QCompDecompress2(out, &size, junk, sizeof junk, "Data\\x.KAF"), "0x85100083");
    junk[0] = QCOMP_BZIP2;
    EXPECT_DEATH(QCompDecompress2(out, &size, junk, sizeof junk, "Data\\x.KAF"), "bzip2Decompress:-5");
}

}  // namespace
