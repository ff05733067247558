// Name validation, the chat profanity filter and foreign-speech rendering.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "db/DBNames.h"
#include "tests/db/DbTestUtil.h"
#include "tools/dbc/DBCImage.h"

namespace {

class NameRules : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The empty row matches nothing: with it every name would be profane.
        Reload(g_namesProfanityDB, {{1, "darn"}, {2, "^bad"}, {3, "(unclosed"}, {4, ""}});
        Reload(g_namesReservedDB, {{1, "Overlord"}});
        ValidateNameInitialize();
    }
    static void TearDownTestSuite() {
        ValidateNameDestroy();
        g_namesProfanityDB.Free();
        g_namesReservedDB.Free();
        QRegDestroy();  // the debug output's preference lookup is cached there
    }
};

TEST_F(NameRules, CharacterAndGuildNames) {
    struct Case {
        int32_t locale;
        const char* name;
        int32_t character;
        int32_t guild;
    };
    const Case cases[] = {
        {0, "Ab", NAME_VALID, NAME_VALID},
        {0, "A", NAME_TOO_SHORT, NAME_TOO_SHORT},
        {0, "", NAME_EMPTY, NAME_EMPTY},
        {0, "J\xC3\xBCrgen", NAME_VALID, NAME_VALID},  // u-umlaut is 252
        {0, "Red Fox", NAME_INVALID_CHAR, NAME_VALID},
        {0, "Abcdefghijklm", NAME_TOO_LONG, NAME_VALID},  // 13 letters
        {0,
         "A\xC3\x97"
         "b",
         NAME_VALID, NAME_VALID},  // 215 counts as a letter
        {0,
         "A\xC3\x9F"
         "b",
         NAME_INVALID_CHAR, NAME_INVALID_CHAR},  // 223 does not
        // The edges of the accented ranges: 191 and 222 are no letters,
        // 192, 221 and 224 are.
        {0, "A\xC2\xBF" "b", NAME_INVALID_CHAR, NAME_INVALID_CHAR},
        {0, "A\xC3\x9E" "b", NAME_INVALID_CHAR, NAME_INVALID_CHAR},
        {0, "\xC3\x80\xC3\x9D\xC3\xA0", NAME_VALID, NAME_VALID},
        {0, "OVERLORD", NAME_RESERVED, NAME_RESERVED},
        {0, "Overlords", NAME_VALID, NAME_VALID},  // only contains it
        {0, "Mydarnname", NAME_PROFANE, NAME_PROFANE},
        {0, "MYDARNNAME", NAME_PROFANE, NAME_PROFANE},  // case-insensitive
        {0, "Abad", NAME_VALID, NAME_VALID},            // anchored pattern
        {0, "Badger", NAME_PROFANE, NAME_PROFANE},
        {1, "\xEA\xB0\x80\xEA\xB0\x81", NAME_VALID, NAME_VALID},  // two allowed syllables
        {0, "\xEA\xB0\x80\xEA\xB0\x81", NAME_INVALID_CHAR, NAME_INVALID_CHAR},
        {1, "A\xEA\xB0\x80", NAME_MIXED_CHARSETS, NAME_MIXED_CHARSETS},
        {1, "\xEA\xB0\x82\xEA\xB0\x80", NAME_INVALID_CHAR, NAME_INVALID_CHAR},  // U+AC02 not in the set
        {0, "Ab\xC3", NAME_BAD_UTF8, NAME_BAD_UTF8},                            // cut-off character
        // Trailing bytes are not checked: what they make is no letter.
        {0,
         "A\xC0\x81"
         "b",
         NAME_INVALID_CHAR, NAME_INVALID_CHAR},  // overlong form of U+0001
        {0,
         "A\xED\xA0\x80"
         "b",
         NAME_INVALID_CHAR, NAME_INVALID_CHAR},  // a surrogate
        {0,
         "\x80"
         "Ab",
         NAME_INVALID_CHAR, NAME_INVALID_CHAR},  // stray continuation byte
        {0,
         "A\xF8\x88\x80\x80\x80"
         "b",
         NAME_INVALID_CHAR, NAME_INVALID_CHAR},  // a five-byte form, past U+10FFFF
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ValidateCharacterName(c.locale, c.name), c.character) << c.name;
        EXPECT_EQ(ValidateGuildName(c.locale, c.name), c.guild) << c.name;
    }
    EXPECT_EQ(ValidateCharacterName(0, nullptr), NAME_TOO_SHORT);
    // Nine Hangul syllables are too long for a character (limit 8).
    std::string nine;
    for (int i = 0; i < 9; ++i) {
        nine += "\xEA\xB0\x80";
    }
    EXPECT_EQ(ValidateCharacterName(1, nine.c_str()), NAME_TOO_LONG);
    // 1023 letters and the terminator fill the 1024 units; one more does not fit.
    EXPECT_EQ(ValidateGuildName(0, std::string(1023, 'a').c_str()), NAME_TOO_LONG);
    EXPECT_EQ(ValidateGuildName(0, std::string(1024, 'a').c_str()), NAME_BAD_UTF8);
}

TEST_F(NameRules, ChatFilterResumesAfterMatchesAndEnds) {
    // "z*" matches the empty string everywhere: the scan still ends.
    Reload(g_namesProfanityDB, {{1, "darn"}, {2, "z*"}, {3, "[!@#]+"}});
    ValidateNameInitialize();
    char line[] = "well darn it, darn";
    ProfanityFilterLine(line);
    EXPECT_EQ(std::string(line).find("darn"), std::string::npos) << line;
    EXPECT_EQ(std::strlen(line), std::strlen("well darn it, darn"));
    EXPECT_EQ(std::string(line).substr(0, 5), "well ");
    // Matches next to a multibyte character leave it whole.
    char utf[] =
        "\xC3\xBC"
        "darn\xC3\xBC";
    ProfanityFilterLine(utf);
    EXPECT_EQ(std::string(utf).substr(0, 2), "\xC3\xBC");
    EXPECT_EQ(std::string(utf).substr(6), "\xC3\xBC");
    // The marks follow the cycle "!@#$%^&*" from match to match and from
    // line to line.
    Reload(g_namesProfanityDB, {{1, "darn"}});
    ValidateNameInitialize();
    char first[] = "darn, darn";
    char second[] = "darn";
    ProfanityFilterLine(first);
    ProfanityFilterLine(second);
    const std::string cycle = "!@#$%^&*";
    const std::string marks = std::string(first, 4) + std::string(first + 6, 4) + second;
    const size_t start = cycle.find(marks[0]);
    ASSERT_NE(start, std::string::npos) << marks;
    for (size_t i = 0; i < marks.size(); ++i) {
        EXPECT_EQ(marks[i], cycle[(start + i) % 8]) << i << " " << marks;
    }
    SetUpTestSuite();
}

}  // namespace
