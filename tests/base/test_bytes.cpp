/*
 * Checks the helpers of base/Bytes.h for little-endian access, shifts, float conversion and
 * four-character tags against values worked out by hand. The tests share no state and can run in
 * any order. Where cases sit in a table, the input is streamed into the failure text, so a failing
 * row can be told from the others.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/Bytes.h"

TEST(Bytes, LoadsAndStoresAreLittleEndianAtAnyOffset) {
    unsigned char buf[16] = {0xFF, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    EXPECT_EQ(QLoadU16(buf + 1), 0x0201u);
    EXPECT_EQ(QLoadU32(buf + 1), 0x04030201u);
    EXPECT_EQ(QLoadU64(buf + 1), 0x0807060504030201ull);
    // The low byte is 0xFF and the high byte 0x01, so the result is 511; sign-extending the low
    // byte would spoil the high one.
    EXPECT_EQ(QLoadI16(buf), static_cast<int16_t>(0x01FF));

    QStoreU32(buf + 3, 0xA1B2C3D4u);
    EXPECT_EQ(buf[3], 0xD4);
    EXPECT_EQ(buf[6], 0xA1);
    QStoreF32(buf + 5, 1.0f);
    EXPECT_EQ(QLoadU32(buf + 5), 0x3F800000u);
    EXPECT_EQ(QLoadF32(buf + 5), 1.0f);
    // Eight bytes from offset 7 end at index 14, still inside the 16-byte buffer.
    QStoreF64(buf + 7, -2.5);
    EXPECT_EQ(QLoadF64(buf + 7), -2.5);
}

TEST(Bytes, ShiftsOfTheWidthOrMoreGiveZero) {
    struct Case {
        uint32_t count;
        uint32_t shl;
        uint32_t shr;
    };
    // Both end bits are set, so a wrapped bit would show: shifting left by 1 drops bit 31 and
    // leaves 2. The plain C++ operators are undefined for counts of 32 and up.
    const Case cases[] = {{0, 0x80000001u, 0x80000001u},
                          {1, 0x00000002u, 0x40000000u},
                          {31, 0x80000000u, 1u},
                          {32, 0u, 0u},
                          {33, 0u, 0u},
                          {1000, 0u, 0u}};
    for (const Case& c : cases) {
        EXPECT_EQ(QShl32(0x80000001u, c.count), c.shl) << c.count;
        EXPECT_EQ(QShr32(0x80000001u, c.count), c.shr) << c.count;
    }
    EXPECT_EQ(QShl64(1, 64), 0u);
    EXPECT_EQ(QShr64(~0ull, 63), 1u);
    EXPECT_EQ(QBit32(32), 0u);
    EXPECT_EQ(QBit32(5), 32u);
}

TEST(Bytes, FloatToIntegerSaturates) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(QSaturate<int32_t>(3e10), INT32_MAX);
    EXPECT_EQ(QSaturate<int32_t>(-3e10), INT32_MIN);
    EXPECT_EQ(QSaturate<int32_t>(nan), 0);
    EXPECT_EQ(QSaturate<uint8_t>(-1.0), 0);
    EXPECT_EQ(QSaturate<uint8_t>(300.0), 255);
    // The fraction is cut toward zero; rounding down would give -8.
    EXPECT_EQ(QSaturate<int32_t>(-7.9), -7);
    EXPECT_EQ(QSaturate<int64_t>(1e300), INT64_MAX);
}

TEST(Bytes, NearestIsHalfToEven) {
    EXPECT_EQ(QRoundI32(0.5f), 0);
    EXPECT_EQ(QRoundI32(1.5f), 2);
    EXPECT_EQ(QRoundI32(2.5f), 2);
    EXPECT_EQ(QRoundI32(-2.5f), -2);
    EXPECT_EQ(QRoundI32(1e20f), INT32_MAX);
}

TEST(Bytes, TagsOfNamesReadAtRunTimeMatchTheLiteralTags) {
    struct Case {
        const char* name;
        uint32_t high;
        uint32_t low;
    };
    const Case cases[] = {
        {"$SHK", QFourCC("$SHK"), QFourCCLE("$SHK")},
        {"$SHKextra", QFourCC("$SHK"), QFourCCLE("$SHK")},  // only four count
        {"$AH", 0x24414800u, 0x00484124u},                  // short: zero padded
        {"", 0u, 0u},
        {"\xff\x01"
         "ab",
         0xFF016162u, 0x626101FFu},  // bytes, not signed chars
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QFourCCOf(c.name), c.high) << c.name;
        EXPECT_EQ(QFourCCLEOf(c.name), c.low) << c.name;
    }
}
