/*
 * Fixes the behaviour of the string helpers: bounded copying and appending, comparing and
 * searching, tokenizing, number parsing, hashing and formatting. Most tests walk a table of inputs
 * with hand-worked results, and buffers are often prefilled with X so that a stray write or a
 * missing one shows. The formatting tests cover three routes: QStrPrintf, which an option can
 * switch to the library's own formatter, that formatter called directly, and the forms that know
 * the type of each argument they were given. Where a helper differs from its C counterpart, the
 * cases pin the difference.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/Error.h"
#include "base/Library.h"
#include "base/Memory.h"
#include "base/String.h"

namespace {

// The own formatter through a variadic front, as QStrPrintf calls it.
int Own(char* dest, int size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = vsnoprintf(dest, size, format, args);
    va_end(args);
    return n;
}

// Returns the text for comparison; results must stay under 512 characters or they are cut.
std::string OwnStr(const char* format, ...) {
    char buf[512];
    va_list args;
    va_start(args, format);
    vsnoprintf(buf, sizeof buf, format, args);
    va_end(args);
    return buf;
}

const uint8_t* Bytes(const char* s) { return reinterpret_cast<const uint8_t*>(s); }

}  // namespace

TEST(StrCopy, BoundsAtTheEdges) {
    struct Case {
        uint32_t size;
        const char* want;
        uint32_t ret;
    } cases[] = {
        {4, "abc", 3}, {1, "", 0}, {6, "abcde", 5}, {7, "abcdef", 6}, {100, "abcdef", 6}, {QSTR_UNBOUNDED, "abcdef", 6},
    };
    for (const Case& c : cases) {
        char buf[16];
        std::memset(buf, 'X', sizeof buf);
        // The size counts the terminator but the return value does not: size 4 copies abc and
        // returns 3.
        EXPECT_EQ(QStrCopy(buf, "abcdef", c.size), c.ret) << c.size;
        EXPECT_STREQ(buf, c.want) << c.size;
        // One place past the terminator must still hold the fill, even for size 100: the rest of
        // the buffer is not padded with zeros as strncpy would do.
        EXPECT_EQ(buf[c.ret + 1], 'X') << "wrote past the terminator, size " << c.size;
    }
    char untouched[4] = {'X', 'X', 'X', 'X'};
    // A size of 0 leaves no room even for a terminator, so nothing at all is written.
    EXPECT_EQ(QStrCopy(untouched, "abc", 0), 0u);
    EXPECT_EQ(untouched[0], 'X');
}

TEST(StrPack, AppendsWithinTheWholeBuffer) {
    struct Case {
        const char* start;
        uint32_t size;
        const char* want;
        uint32_t ret;
    } cases[] = {
        {"abc", 5, "abcd", 4},
        {"abc", 7, "abcdef", 6},     // exact fit
        {"abc", 4, "abc", 3},        // already full
        {"abcdef", 3, "abcdef", 6},  // longer than size - 1: gains nothing
        {"", 1, "", 0},
        {"abc", QSTR_UNBOUNDED, "abcdef", 6},
    };
    for (const Case& c : cases) {
        char buf[16];
        std::memset(buf, 'X', sizeof buf);
        std::strcpy(buf, c.start);
        // The size is that of the whole buffer, not of the room left as in strncat: with abc and
        // size 5 only the d fits before the terminator.
        EXPECT_EQ(QStrPack(buf, "def", c.size), c.ret) << c.start << " " << c.size;
        EXPECT_STREQ(buf, c.want) << c.start << " " << c.size;
    }
    char buf[8] = "abc";
    // For size 0 the result is 0 rather than the length of the text already there.
    EXPECT_EQ(QStrPack(buf, "def", 0), 0u);
    EXPECT_STREQ(buf, "abc");
}

TEST(StrCompare, BoundedAndCaseless) {
    // The bound counts characters compared, so the differing fourth one is not reached.
    EXPECT_EQ(QStrCmp("abcX", "abcY", 3), 0);
    EXPECT_LT(QStrCmp("abcX", "abcY", 4), 0);
    EXPECT_GT(QStrCmp("b", "a"), 0);
    EXPECT_NE(QStrCmp("Frame", "FRAME"), 0);
    EXPECT_EQ(QStrCmpI("Frame", "FRAME"), 0);
    EXPECT_EQ(QStrCmpI("FrameA", "frameB", 5), 0);
    // The order follows the folded letters. Compared as raw bytes, a (97) would come after B (66).
    EXPECT_LT(QStrCmpI("a", "B"), 0);
    EXPECT_EQ(QStrLen("abc"), 3u);
    EXPECT_EQ(QStrLen(""), 0u);
}

TEST(StrSearch, FindsFirstLastAndWholeMatches) {
    const char* text = "a/b/c";
    EXPECT_EQ(QStrChr(text, '/'), text + 1);
    EXPECT_EQ(QStrChrR(text, '/'), text + 3);
    // Unlike strchr, a search for the terminator finds nothing.
    EXPECT_EQ(QStrChr(text, 0), nullptr);
    EXPECT_EQ(QStrChrR(text, 0), nullptr);
    EXPECT_EQ(QStrChr(text, 'z'), nullptr);

    const char* hay = "Interface\\FrameXML";
    // The word Interface takes nine characters and the backslash one, so the match starts at index
    // 10.
    EXPECT_EQ(QStrStr(hay, "Frame"), hay + 10);
    EXPECT_EQ(QStrStr(hay, "frame"), nullptr);
    EXPECT_EQ(QStrStrI(hay, "frameXml"), hay + 10);
    EXPECT_EQ(QStrStr(hay, "XMLX"), nullptr);  // a match cut by the end does not count
    // An empty needle matches at the start, but the next check shows that an empty haystack gives
    // null first, where strstr would return the haystack.
    EXPECT_EQ(QStrStr(hay, ""), hay);
    EXPECT_EQ(QStrStr("", ""), nullptr);
    EXPECT_EQ(QStrStrI("", "a"), nullptr);

    char writable[] = "xyzzy";
    // A writable string gives back a writable pointer, so the caller can change the text through
    // it.
    char* hit = QStrStr(writable, "zz");
    ASSERT_EQ(hit, writable + 2);
    *hit = 'Z';
    EXPECT_STREQ(writable, "xyZzy");
    EXPECT_EQ(QStrChrR(writable, 'y'), writable + 4);
}

TEST(StrCase, LowerUpperAndDup) {
    char s[] = "MiXeD/Path 9";
    // Both conversions work in place and leave digits, blanks and the slash alone.
    QStrUpper(s);
    EXPECT_STREQ(s, "MIXED/PATH 9");
    QStrLower(s);
    EXPECT_STREQ(s, "mixed/path 9");
    char* copy = QStrDupA("dup me", "test", 1);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "dup me");
    // The copy is a separate allocation that the caller has to free.
    QMemFree(copy, "test", 2, 0);
}

// The command-line parser's whitespace set.
static const char kParserSpace[] = " ,;\"\t\n\r\x1A";

TEST(StrTokenize, QuotedTokensOfTheCommandLine) {
    const char* cursor = "-a \"b c\" d";
    char tok[32];
    // Starts as true so that the first check proves the call also clears the flag.
    bool quoted = true;
    QStrTokenize(&cursor, tok, sizeof tok, kParserSpace, &quoted);
    EXPECT_STREQ(tok, "-a");
    EXPECT_FALSE(quoted);
    QStrTokenize(&cursor, tok, sizeof tok, kParserSpace, &quoted);
    // The quotes are dropped and the blank between them is kept as part of the token.
    EXPECT_STREQ(tok, "b c");
    EXPECT_TRUE(quoted);
    QStrTokenize(&cursor, tok, sizeof tok, kParserSpace, &quoted);
    EXPECT_STREQ(tok, "d");
    EXPECT_FALSE(quoted);
    // The cursor now rests on the terminator. A further call, made below without a flag pointer,
    // yields an empty token, which is how a caller can tell that the text has ended.
    EXPECT_EQ(*cursor, 0);
    QStrTokenize(&cursor, tok, sizeof tok, kParserSpace, nullptr);
    EXPECT_STREQ(tok, "");
}

TEST(StrTokenize, QuoteAfterTextStartsTheNextToken) {
    const char* cursor = "ab\"c d\",e";
    char tok[32];
    bool quoted = false;
    QStrTokenize(&cursor, tok, sizeof tok, kParserSpace, &quoted);
    EXPECT_STREQ(tok, "ab");
    EXPECT_TRUE(quoted);  // every quote seen sets the flag
    // The quote ends ab but is not consumed. The next call therefore begins on it and reads c d as
    // a quoted token.
    EXPECT_EQ(*cursor, '"');
    QStrTokenize(&cursor, tok, sizeof tok, kParserSpace, &quoted);
    EXPECT_STREQ(tok, "c d");
    QStrTokenize(&cursor, tok, sizeof tok, kParserSpace, &quoted);
    EXPECT_STREQ(tok, "e");
    EXPECT_FALSE(quoted);
}

TEST(StrTokenize, CutsLongTokensAndIgnoresQuotesOutsideTheSet) {
    const char* cursor = "abcdef ghi";
    char tok[4];
    QStrTokenize(&cursor, tok, sizeof tok, " ", nullptr);
    EXPECT_STREQ(tok, "abc");
    EXPECT_STREQ(cursor, "ghi");  // the dropped tail was consumed

    cursor = "\"x y\"";
    char tok2[8];
    bool quoted = true;
    // A quote is special only if the separator set contains it. With just a blank in the set it is
    // ordinary text, so the token ends at the blank inside the quotes.
    QStrTokenize(&cursor, tok2, sizeof tok2, " ", &quoted);
    EXPECT_STREQ(tok2, "\"x");
    EXPECT_FALSE(quoted);

    cursor = "skip me";
    // With no buffer the call just skips a token and the separators after it.
    QStrTokenize(&cursor, nullptr, 0, " ", nullptr);
    EXPECT_STREQ(cursor, "me");
}

// Parsing stops at the first character that is not a digit, and only a leading minus is accepted
// before the digits. A blank, a plus or the x of a hex prefix therefore ends it, and a leading
// zero does not mean octal. Too large values wrap modulo 2^32: 4294967297 gives 1.
TEST(StrNumbers, IntegersAreDecimalOnly) {
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {
        {"12abc", 12},     {"-7", -7},  {" 5", 0},
        {"+5", 0},         {"010", 10}, {"0x1F", 0},
        {"", 0},           {"-", 0},    {"-2147483648", INT32_MIN},
        {"4294967297", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QStrToInt(c.text), c.value) << c.text;
    }
    EXPECT_EQ(QStrToUnsigned("4294967295"), 4294967295u);
    EXPECT_EQ(QStrToUnsigned("4294967296"), 0u);
    // The unsigned form does not accept even a minus, so it stops before the first digit.
    EXPECT_EQ(QStrToUnsigned("-1"), 0u);
    EXPECT_EQ(QStrToUnsigned("007x"), 7u);
}

TEST(StrNumbers, Floats) {
    struct Case {
        const char* text;
        float value;
    } cases[] = {
        {"1.5e3", 1500.0f}, {"-.5", -0.5f},
        {"abc", 0.0f},      {"1e+2", 100.0f},
        {"2.5E-1", 0.25f},  {"12345678901", 12345678901.0f},
        {"3.", 3.0f},       {"0.000000000000000000000015", 1.5e-23f},  // digits past the table's 20 places
    };
    for (const Case& c : cases) {
        // Allows a few units in the last place, since scaling by powers of ten need not round
        // exactly.
        EXPECT_FLOAT_EQ(QStrToFloat(c.text), c.value) << c.text;
    }
    // A zero with a huge exponent has to stay zero; multiplying 0 by an infinite power of ten
    // would give NaN.
    EXPECT_EQ(QStrToFloat("0e999"), 0.0f);
    EXPECT_TRUE(std::isinf(QStrToFloat("1e39")));
    EXPECT_TRUE(std::isinf(QStrToFloat("-1e39")));
    // The isinf check accepts either sign, so this one makes sure the minus survived the overflow.
    EXPECT_LT(QStrToFloat("-1e39"), 0.0f);
}

// Golden values computed by hand from the lookup2 definition.
TEST(StrHash, BjhashMatchesLookup2) {
    struct Case {
        const char* key;
        uint32_t init;
        uint32_t hash;
    } cases[] = {
        {"", 0, 0xBD49D10Du},
        {"", 0x12345678u, 0x3DF641A9u},
        {"a", 0, 0x29EEC818u},
        {"abcdefghijkl", 0, 0x0B1B3EA5u},
        {"The quick brown fox jumps over the lazy dog", 0x12345678u, 0x853FABA2u},
        {"The quick brown fox jumps over the lazy dog", 0, 0xFC1558DEu},
    };
    for (const Case& c : cases) {
        // The keys cover each path of a hash that eats 12 bytes at a time: no bytes, a tail only,
        // exactly one block with no tail, and 43 bytes, which is three blocks and a tail of 7.
        EXPECT_EQ(bjhash(Bytes(c.key), static_cast<uint32_t>(std::strlen(c.key)), c.init), c.hash) << c.key;
    }
}

TEST(StrHash, HashHTFoldsCaseAndSlashes) {
    EXPECT_EQ(QStrHashHT("a/B"), 0x8349D109u);
    EXPECT_EQ(QStrHashHT("A\\b"), 0x8349D109u);
    EXPECT_EQ(QStrHashHT("interface/framexml/uiparent.lua"), 0xCA2A067Eu);
    EXPECT_EQ(QStrHashHT("Interface\\FrameXML\\UIParent.lua"), 0xCA2A067Eu);
    EXPECT_NE(QStrHashHT("a/B"), QStrHashHT("a/C"));
    // Equal to the bjhash value of an empty key with init 0, so the path hash adds nothing of its
    // own for empty input.
    EXPECT_EQ(QStrHashHT(""), 0xBD49D10Du);
}

// The hash folds whole words at once: every byte value, at every place in a
// 12-byte block and in the tail, must fold exactly as one letter at a time
// (a-z up, '/' to '\\', everything else, bytes above 127 too, unchanged).
TEST(StrHash, HashHTFoldsEveryByteAtEveryPlace) {
    auto fold = [](uint8_t c) -> uint8_t {
        if (c >= 'a' && c <= 'z') {
            return static_cast<uint8_t>(c - 32);
        }
        return c == '/' ? static_cast<uint8_t>('\\') : c;
    };
    // Lengths 1 and 5 are tail only, 12 is one full block, 13 adds a single byte, and 27 is two
    // blocks with a tail of 3.
    for (size_t length : {1u, 5u, 12u, 13u, 27u}) {
        for (size_t at = 0; at < length; ++at) {
            // Starts at 1 because a zero byte would end the string early.
            for (int value = 1; value < 256; ++value) {
                // The filler is a lower-case letter, so the neighbours of the tested byte have to
                // fold too, and a carry from one byte into the next within a word would show.
                std::string text(length, 'k');
                text[at] = static_cast<char>(value);
                std::string folded;
                for (char c : text) {
                    folded += static_cast<char>(fold(static_cast<uint8_t>(c)));
                }
                ASSERT_EQ(QStrHashHT(text.c_str()), bjhash(Bytes(folded.c_str()), uint32_t(length), 0))
                    << "length " << length << " place " << at << " byte " << value;
            }
        }
    }
}

TEST(StrHash, HashHTCountsOnlyTheFirst1023Characters) {
    std::string base(1022, 'q');
    // With 1022 letters in front, the last character is number 1023 and still counts. In the next
    // check the differing one is number 1024 and does not.
    EXPECT_NE(QStrHashHT((base + "A").c_str()), QStrHashHT((base + "B").c_str()));
    EXPECT_EQ(QStrHashHT((base + "AX").c_str()), QStrHashHT((base + "AY").c_str()));
    EXPECT_EQ(QStrHashHT((base + "A").c_str()), QStrHashHT((base + "a" + std::string(5000, 'z')).c_str()));
}

TEST(StrHash, QStrHashFoldsUnlessExact) {
    EXPECT_EQ(QStrHash("", 0, 0), 0x7FED7FEDu);
    EXPECT_EQ(QStrHash("a/B", 0, 0), 0x9A8D8E80u);
    EXPECT_EQ(QStrHash("A\\b", 0, 0), 0x9A8D8E80u);
    // Text that is already in folded form hashes the same with or without the exact flag, which
    // shows that folding is the only difference between the two.
    EXPECT_EQ(QStrHash("A\\B", QSTR_HASH_EXACT, 0), 0x9A8D8E80u);
    EXPECT_EQ(QStrHash("a/B", QSTR_HASH_EXACT, 0), 0xAF1E32A3u);
    EXPECT_EQ(QStrHash("unit", 0, 7), 0xE60B7CDCu);
    // This seed drives the state to 0 after "A": a zero hash is reported as 1.
    EXPECT_EQ(QStrHash("A", QSTR_HASH_EXACT, 0x68837826u), 1u);
}

TEST(StrPrintf, SizeZeroCutAndUnbounded) {
    char buf[16];
    std::memset(buf, 'X', sizeof buf);
    EXPECT_EQ(QStrPrintf(buf, 0, "%d", 12345), 0);
    EXPECT_EQ(buf[0], 'X');
    // The result is the number of characters written, not the full length of 5 that snprintf would
    // return.
    EXPECT_EQ(QStrPrintf(buf, 4, "%d", 12345), 3);
    EXPECT_STREQ(buf, "123");
    EXPECT_EQ(QStrPrintf(buf, 6, "%d", 12345), 5);
    EXPECT_STREQ(buf, "12345");
    EXPECT_EQ(QStrPrintf(buf, QSTR_UNBOUNDED, "%s-%d", "ab", 7), 4);
    EXPECT_STREQ(buf, "ab-7");
}

TEST(StrPrintf, OptionTenSelectsTheOwnFormatter) {
    const uint32_t on = 1, off = 0;
    // The option changes QStrPrintf for the whole process, so it is switched off again at the end;
    // otherwise later tests would run through the other formatter.
    ASSERT_TRUE(QuarnSetOption(QOPT_OWN_PRINTF, &on, sizeof on));
    char buf[16];
    EXPECT_EQ(QStrPrintf(buf, sizeof buf, "%2$s-%1$s", "a", "b"), 3);
    EXPECT_STREQ(buf, "b-a");
    // The full text would be right-left; size 5 leaves four characters of it.
    EXPECT_EQ(QStrPrintf(buf, 5, "%2$s-%1$s", "left", "right"), 4);
    EXPECT_STREQ(buf, "righ");
    EXPECT_EQ(QStrPrintf(buf, QSTR_UNBOUNDED, "%d%%", 100), 4);
    EXPECT_STREQ(buf, "100%");
    ASSERT_TRUE(QuarnSetOption(QOPT_OWN_PRINTF, &off, sizeof off));
}

TEST(StrOwnFormatter, PositionalSizesAndPercent) {
    EXPECT_EQ(OwnStr("%2$s-%1$s", "a", "b"), "b-a");
    // A conversion without an index takes the second argument here, after %1$s has named the
    // first.
    EXPECT_EQ(OwnStr("%1$s %s", "x", "y"), "x y");
    EXPECT_EQ(OwnStr("%I64u", static_cast<unsigned long long>(12345678901234ull)), "12345678901234");
    EXPECT_EQ(OwnStr("%llu", static_cast<unsigned long long>(18446744073709551615ull)), "18446744073709551615");
    // The 9 comes out right only if the 64-bit value before it was fetched at its full width.
    EXPECT_EQ(OwnStr("%I64d|%d", -5000000000ll, 9), "-5000000000|9");
    EXPECT_EQ(OwnStr("100%%"), "100%");
    // Arguments of every class, fetched in index order whatever the order of use.
    EXPECT_EQ(OwnStr("%4$.2f %3$s %2$I64x %1$c", 'q', 0xABCDEF012ll, "mid", 2.5), "2.50 mid abcdef012 q");
    EXPECT_EQ(OwnStr("[%-4d|%04X|%+.1e]", 7, 0xBEEF, 1500.0), "[7   |BEEF|+1.5e+03]");
    EXPECT_EQ(OwnStr("%ld %hd %lu", 5, 6, 7u), "5 6 7");  // a single l or h changes nothing
    EXPECT_EQ(OwnStr("%S", "wide"), "wide");
    EXPECT_EQ(OwnStr("%3$s", 1, 2, "third"), "third");  // unnamed indexes skipped as ints
}

TEST(StrOwnFormatter, EndsAndCuts) {
    EXPECT_EQ(OwnStr("abc%"), "abc");
    EXPECT_EQ(OwnStr("abc%5"), "abc");
    char buf[8];
    std::memset(buf, 'X', sizeof buf);
    // The cut may fall inside an argument: ab and three letters of the string fill the five
    // places, and the result counts those five.
    EXPECT_EQ(Own(buf, 6, "ab%sZZ", "cdefgh"), 5);
    EXPECT_STREQ(buf, "abcde");
    EXPECT_EQ(Own(buf, 4, "abcdef"), 3);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(Own(buf, 1, "abc"), 0);
    EXPECT_STREQ(buf, "");
    std::memset(buf, 'X', sizeof buf);
    EXPECT_EQ(Own(buf, 0, "abc"), 0);
    EXPECT_EQ(buf[0], 'X');
}

TEST(StrOwnFormatter, ConversionsItCannotPassOnWriteNothing) {
    // '*' would make the C library read a second argument that was never fetched.
    EXPECT_EQ(OwnStr("<%*d>", 5, 6), "<>");
    // %n is no conversion of its own: the scan runs on to the '%' that ends it.
    EXPECT_EQ(OwnStr("<%n%d>", 5), "<%d>");
    // An oversized width drops the whole conversion, not just the width, while the text around it
    // is still written.
    EXPECT_EQ(OwnStr("<%99999999d>", 5), "<>");
}

// The plain conversions of displayed lines write what the C library
// writes, cut at every destination size alike.
TEST(StrFormat, PlainConversionsWriteWhatTheCLibraryWrites) {
    struct Case {
        const char* format;
        int32_t value;
    } ints[] = {
        {"[%d]", 0},  {"[%d]", -1},       {"[%i]", INT32_MIN},   {"[%d]", INT32_MAX},
        {"[%u]", -1}, {"[%1$d]", 123456}, {"[%1$u]", INT32_MIN},
    };
    for (const Case& c : ints) {
        // The longest result, INT32_MIN in brackets, has 13 characters, so sizes 1 to 16 cover
        // every possible cut and some uncut outputs.
        for (uint32_t size = 1; size <= 16; ++size) {
            char ours[16];
            char libc[16];
            std::memset(ours, 'X', sizeof ours);
            std::memset(libc, 'X', sizeof libc);
            // The C library is given the same conversion without its position, so the comparison
            // does not depend on its support for indexed arguments.
            const char* plainFormat =
                std::strstr(c.format, "1$") != nullptr ? (std::strchr(c.format, 'u') ? "[%u]" : "[%d]") : c.format;
            int n = QStrFormatText(ours, size, c.format, c.value);
            int m = std::snprintf(libc, size, plainFormat, c.value);
            EXPECT_EQ(std::string(ours), std::string(libc)) << c.format << " " << c.value << " size " << size;
            // snprintf returns the uncut length, so it is capped at size - 1 to match the count of
            // characters written.
            EXPECT_EQ(n, m < int(size) ? m : int(size) - 1) << c.format << " size " << size;
        }
    }
    const std::string whole = "<Gravel|Boar>";
    for (uint32_t size = 1; size <= 16; ++size) {
        char ours[16];
        QStrFormatText(ours, size, "<%s|%2$s>", "Gravel", "Boar");
        EXPECT_EQ(std::string(ours), whole.substr(0, size - 1)) << size;
    }
    char buf[32];
    const char* none = nullptr;
    QStrFormatText(buf, sizeof buf, "<%s>", none);
    EXPECT_STREQ(buf, "<(null)>") << "a null text takes the C library's road";
}

TEST(StrFormat, UsesOnlyTheSuppliedArguments) {
    char buf[64];
    EXPECT_EQ(QStrFormat(buf, sizeof buf, "%s hits %s for %d", "Wolf", "you", 12), 20);
    EXPECT_STREQ(buf, "Wolf hits you for 12");
    // Conversions without an argument write nothing, but the text between them stays, hence the
    // two blanks after hits.
    QStrFormat(buf, sizeof buf, "%s hits %s for %d", "Wolf");
    EXPECT_STREQ(buf, "Wolf hits  for ");
    QStrFormat(buf, sizeof buf, "[%s][%f][%d]", 42, 42, "text");  // wrong classes
    EXPECT_STREQ(buf, "[][][]");
    QStrFormat(buf, sizeof buf, "[%300$s][%3$s][%1$s]", "one");
    EXPECT_STREQ(buf, "[][][one]");
    // The second argument is a 32-bit value under a 64-bit conversion. Its type is known, so it is
    // widened instead of being read together with its neighbour.
    QStrFormat(buf, sizeof buf, "%u %llu %d", 3000000000u, 3000000000u, -1);
    EXPECT_STREQ(buf, "3000000000 3000000000 -1");
    QStrFormat(buf, sizeof buf, "%2$d-%1$s %3$.1f", "a", 2, 0.25f);
    // A tie: 0.25 is exact in binary, and rounding to the even digit gives 0.2.
    EXPECT_STREQ(buf, "2-a 0.2");
    EXPECT_EQ(QStrFormat(buf, 5, "%s", "abcdefgh"), 4);
    EXPECT_STREQ(buf, "abcd");
}

// The text form takes only the conversions a displayed text needs; every
// other writes nothing, whatever it is given.
TEST(StrFormat, TextFormAllowsOnlyTextConversions) {
    const int dummy = 0;
    struct Case {
        const char* format;
        const char* expected;
    } cases[] = {
        {"%s hits %s for %d (%i, %u) %.1f%%", "Wolf hits you for -12 (-12, 7) 0.5%"},
        {"<%x><%X><%c><%p><%e><%g>", "<><><><><><>"},
        {"<%n>", "<"},  // %n is no conversion: the format ends inside it
        {"%2$s of %1$s", "you of Wolf"},
        {"%5s|%-4d|", " Wolf|-12 |"},
    };
    for (const Case& c : cases) {
        char buf[96];
        if (std::strstr(c.format, "%x") != nullptr) {
            // Each argument fits its conversion, so the blanks in the result come from the refused
            // conversion and not from a wrong class.
            QStrFormatText(buf, sizeof buf, c.format, 1, 2, 65, &dummy, 1.5, 2.5);
        } else if (std::strstr(c.format, "%n") != nullptr) {
            // The branches are picked by what the format contains, because an argument list cannot
            // be stored in the table.
            QStrFormatText(buf, sizeof buf, c.format, &dummy);
        } else if (std::strstr(c.format, "$") != nullptr) {
            QStrFormatText(buf, sizeof buf, c.format, "Wolf", "you");
        } else if (std::strstr(c.format, "|") != nullptr) {
            QStrFormatText(buf, sizeof buf, c.format, "Wolf", -12);
        } else {
            QStrFormatText(buf, sizeof buf, c.format, "Wolf", "you", -12, -12, 7u, 0.5);
        }
        EXPECT_STREQ(buf, c.expected) << c.format;
    }
    // The general form still takes a hexadecimal number.
    char buf[16];
    // Together with the table above, this shows that the limit belongs to the text form and not to
    // the shared formatting.
    QStrFormat(buf, sizeof buf, "%x", 255);
    EXPECT_STREQ(buf, "ff");
}

TEST(StrFormat, ConversionsPastTheTableStillParse) {
    std::string format;
    for (int i = 0; i < 300; ++i) {
        format += "%%";
    }
    format += "%d";
    char buf[512];
    // All 300 percent signs are written, but the number behind them is not, even though its
    // argument was supplied.
    EXPECT_EQ(QStrFormat(buf, sizeof buf, format.c_str(), 1), 300);
    EXPECT_EQ(std::string(buf), std::string(300, '%'));
}

TEST(StrDeathTest, NullArgumentsAreFatalReports) {
    QErrMacSetAssertOptions(QERR_OPT_STDERR);
    char buf[4];
    // The patterns pin the number after Line as well as the checked expression, so a change to
    // either in the library's report has to be repeated here.
    EXPECT_EXIT(QStrCopy(nullptr, "a", 4), testing::ExitedWithCode(1), "Line: +552.*Assertion: +dest");
    EXPECT_EXIT(QStrPack(buf, nullptr, 4), testing::ExitedWithCode(1), "Line: +660.*Assertion: +source");
    EXPECT_EXIT(QStrLen(nullptr), testing::ExitedWithCode(1), "Line: +622.*Assertion: +string");
    EXPECT_EXIT(QStrPrintf(buf, 4, nullptr), testing::ExitedWithCode(1), "Line: +763.*Assertion: +format");
}
