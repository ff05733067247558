/*
 * Checks the conversions between UTF-8 and UTF-16 through their return codes, output and two
 * counters. A result of 0 means the text and its terminator were written, a positive one that the
 * output ran out of room, and a negative one that the source was null or ended too early. The
 * written counter includes the terminator, while the read counter includes it for UTF-16 sources
 * but not for UTF-8 ones. The length function returns a byte count instead, and the round trip
 * ties all three functions together.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "base/Unicode.h"

namespace {
// Test bytes are kept as uint8_t because values above 0x7F in a braced char array would be a
// narrowing error where char is signed.
const char* Chars(const uint8_t* bytes) { return reinterpret_cast<const char*>(bytes); }
}  // namespace

TEST(Utf8To16, AsciiLetterAndTerminator) {
    // The 0xAAAA filler shows which units were touched: out[2] must keep it after the terminator
    // lands in out[1].
    uint16_t out[4] = {0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA};
    uint32_t written = 99, read = 99;
    EXPECT_EQ(QUniConvertUTF8to16(out, 4, "A", QUNI_UNBOUNDED, &written, &read), 0);
    EXPECT_EQ(out[0], 0x0041);
    EXPECT_EQ(out[1], 0x0000);
    EXPECT_EQ(out[2], 0xAAAA);
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(read, 1u);
    EXPECT_EQ(QUniConvertUTF8to16(out, 4, "A", 2, nullptr, nullptr), 0);
}

TEST(Utf8To16, SurrogatePairsAndTheirRoom) {
    // U+1D11E less 0x10000 is 0xD11E: its top ten bits, 0x34, give 0xD834 and its low ten, 0x11E,
    // give 0xDD1E.
    const uint8_t clef[] = {0xF0, 0x9D, 0x84, 0x9E, 0x00};
    uint16_t out[4] = {};
    uint32_t written = 0, read = 0;
    EXPECT_EQ(QUniConvertUTF8to16(out, 4, Chars(clef), QUNI_UNBOUNDED, &written, &read), 0);
    EXPECT_EQ(out[0], 0xD834);
    EXPECT_EQ(out[1], 0xDD1E);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(read, 4u);

    uint16_t one[1] = {0xAAAA};
    EXPECT_EQ(QUniConvertUTF8to16(one, 1, Chars(clef), QUNI_UNBOUNDED, &written, &read), 1);
    // A pair is written whole or not at all, so the filler survives and both counters are 0.
    EXPECT_EQ(one[0], 0xAAAA);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(read, 0u);
    // Room for the pair but not the terminator.
    EXPECT_EQ(QUniConvertUTF8to16(out, 2, Chars(clef), QUNI_UNBOUNDED, &written, &read), 1);
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(read, 4u);
}

TEST(Utf8To16, SourceEndings) {
    uint16_t out[8];
    uint32_t written = 0, read = 0;
    const uint8_t lead[] = {0xC3};
    // The negative code is the length the lead byte announces: 0xC3 starts two bytes, so -2, and
    // 0xFC below starts six, so -6.
    EXPECT_EQ(QUniConvertUTF8to16(out, 8, Chars(lead), 1, &written, &read), -2);
    EXPECT_EQ(QUniConvertUTF8to16(out, 8, "ab", 2, &written, &read), -1);
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(read, 2u);
    const uint8_t six[] = {0xFC, 0x80, 0x80};
    EXPECT_EQ(QUniConvertUTF8to16(out, 8, Chars(six), 3, &written, &read), -6);
    EXPECT_EQ(QUniConvertUTF8to16(out, 8, nullptr, 4, &written, &read), -1);
}

TEST(Utf8To16, MalformedInputStaysInsideTheSource) {
    uint16_t out[8];
    uint32_t written = 0, read = 0;
    // A lead byte whose trailing bytes run into the terminator of an unbounded
    // source: the terminator ends the source, nothing past it is read.
    const uint8_t cut[] = {'x', 0xE2, 0x82, 0x00, 'y', 'y', 0x00};
    EXPECT_EQ(QUniConvertUTF8to16(out, 8, Chars(cut), QUNI_UNBOUNDED, &written, &read), -3);
    EXPECT_EQ(written, 1u);
    EXPECT_EQ(read, 1u);

    // Unvalidated trailing bytes, an encoded surrogate and values past U+10FFFF.
    const uint8_t odd[] = {0xC3, 0x41, 0xED, 0xA0, 0x80, 0xF8, 0x88, 0x80, 0x80, 0x80, 0x00};
    EXPECT_EQ(QUniConvertUTF8to16(out, 8, Chars(odd), QUNI_UNBOUNDED, &written, &read), 0);
    // The arithmetic gives 0x30C0 + 0x41 - 0x3080 = 0x81, because the trailing byte is not
    // checked.
    EXPECT_EQ(out[0], ((0xC3u << 6) + 0x41u - 0x3080u) & 0xFFFFu);
    EXPECT_EQ(out[1], 0xD800);
    EXPECT_EQ(out[2], 0xFFFD);
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(written, 4u);
    // 2 + 3 + 5 source bytes are consumed, the terminator not counted.
    EXPECT_EQ(read, 10u);
}

TEST(Utf16To8, WritesMarksAndReportsRoom) {
    const uint16_t text[] = {0x0041, 0x00E9, 0x20AC, 0xD834, 0xDD1E, 0x0000};
    char out[16];
    uint32_t written = 0, read = 0;
    EXPECT_EQ(QUniConvertUTF16to8(out, sizeof out, text, QUNI_UNBOUNDED, &written, &read), 0);
    const uint8_t want[] = {0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9D, 0x84, 0x9E, 0x00};
    EXPECT_EQ(written, sizeof want);
    EXPECT_EQ(std::memcmp(out, want, sizeof want), 0);
    EXPECT_EQ(read, 6u);

    const uint16_t euro[] = {0x20AC, 0};
    // The positive code is the byte count of the item that did not fit: 3 for the euro sign, 1 for
    // a terminator, 4 for a surrogate pair.
    EXPECT_EQ(QUniConvertUTF16to8(out, 2, euro, QUNI_UNBOUNDED, &written, &read), 3);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(QUniConvertUTF16to8(out, 3, euro, QUNI_UNBOUNDED, &written, &read), 1);
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(QUniConvertUTF16to8(out, 3, text + 3, QUNI_UNBOUNDED, &written, &read), 4);
}

TEST(Utf16To8, LoneSurrogatesAndSourceEnd) {
    const uint16_t lone[] = {0xD800, 0x0041, 0xDC00, 0};
    uint8_t out[16];
    uint32_t written = 0, read = 0;
    EXPECT_EQ(QUniConvertUTF16to8(reinterpret_cast<char*>(out), sizeof out, lone, QUNI_UNBOUNDED, &written, &read), 0);
    const uint8_t want[] = {0xED, 0xA0, 0x80, 0x41, 0xED, 0xB0, 0x80, 0x00};
    EXPECT_EQ(written, sizeof want);
    EXPECT_EQ(std::memcmp(out, want, sizeof want), 0);

    const uint16_t high[] = {0x0041, 0xD834};
    // With the bound right after the high surrogate its partner cannot be seen, so it is neither
    // written nor counted as read.
    EXPECT_EQ(QUniConvertUTF16to8(reinterpret_cast<char*>(out), sizeof out, high, 2, &written, &read), -1);
    EXPECT_EQ(written, 1u);
    EXPECT_EQ(read, 1u);
    EXPECT_EQ(QUniConvertUTF16to8(reinterpret_cast<char*>(out), sizeof out, high, 1, &written, &read), -1);
    // A high surrogate right before the terminator of an unbounded source.
    const uint16_t highEnd[] = {0xD834, 0};
    EXPECT_EQ(QUniConvertUTF16to8(reinterpret_cast<char*>(out), sizeof out, highEnd, QUNI_UNBOUNDED, &written, &read),
              0);
    EXPECT_EQ(written, 4u);
}

TEST(Utf16To8Len, CountsBytesWithTheTerminator) {
    uint32_t read = 99;
    const uint16_t e[] = {0x00E9, 0};
    EXPECT_EQ(QUniConvertUTF16to8Len(e, QUNI_UNBOUNDED, &read), 3);
    EXPECT_EQ(read, 2u);
    const uint16_t mix[] = {0x41, 0xD834, 0xDD1E, 0x20AC, 0};
    EXPECT_EQ(QUniConvertUTF16to8Len(mix, 5, &read), 1 + 4 + 3 + 1);
    EXPECT_EQ(read, 5u);
    // A bound of 4 leaves out the terminator and a bound of 2 splits the pair; both give -1 rather
    // than a partial length.
    EXPECT_EQ(QUniConvertUTF16to8Len(mix, 4, &read), -1);
    EXPECT_EQ(QUniConvertUTF16to8Len(mix, 2, &read), -1);
    EXPECT_EQ(QUniConvertUTF16to8Len(nullptr, 5, &read), -1);
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(QUniConvertUTF16to8Len(e, 0, nullptr), -1);
}

TEST(UnicodeRoundTrip, Utf8ThroughUtf16AndBack) {
    const char* texts[] = {"", "plain", "caf\xC3\xA9 \xE2\x82\xAC", "\xF0\x9F\x98\x80 and \xF4\x8F\xBF\xBF"};
    for (const char* text : texts) {
        uint16_t wide[64];
        char back[64];
        uint32_t units = 0, bytes = 0;
        ASSERT_EQ(QUniConvertUTF8to16(wide, 64, text, QUNI_UNBOUNDED, &units, nullptr), 0) << text;
        // The units count includes the terminator, so as a bound it lets the source end properly.
        EXPECT_EQ(QUniConvertUTF16to8Len(wide, units, nullptr), static_cast<int>(std::strlen(text) + 1));
        ASSERT_EQ(QUniConvertUTF16to8(back, 64, wide, units, &bytes, nullptr), 0) << text;
        EXPECT_STREQ(back, text);
        EXPECT_EQ(bytes, std::strlen(text) + 1);
    }
}
