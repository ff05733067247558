// Grammar markers: which form follows a Hangul syllable, a digit, a letter,
// nothing; literal bars, unknown rules and the end of the text.

#include <gtest/gtest.h>

#include <string>

#include "ui/LanguageRules.h"

namespace {

// "\xEA\xB0\x80" is U+AC00 (no final consonant), "\xEA\xB0\x81" U+AC01 (one).
struct RuleCase {
    const char* text;
    const char* expected;
};

const RuleCase kCases[] = {
    {"\xEA\xB0\x80|1X;Y;", "\xEA\xB0\x80Y"},  // syllable without final consonant
    {"\xEA\xB0\x81|1X;Y;", "\xEA\xB0\x81X"},  // syllable with one
    {"3|1X;Y;", "3X"},                        // digit 3: consonant
    {"2|1X;Y;", "2Y"},                        // digit 2: vowel
    {"9|1X;Y; 0|1X;Y;", "9Y 0X"},
    {"1|1X;Y; 6|1X;Y; 7|1X;Y; 8|1X;Y; 4|1X;Y; 5|1X;Y;", "1X 6X 7X 8X 4Y 5Y"},  // the rest of the digits
    {"b|1X;Y; c|1X;Y; l|1X;Y; p|1X;Y; q|1X;Y; x|1X;Y; e|1X;Y; z|1X;Y;", "bX cX lX pX qX xX eY zY"},
    {"1\xEB\x82\x98|1X;Y;", "1\xEB\x82\x98Y"},  // U+B098, inside the block, no final consonant
    {"\xED\x9E\xA3|1X;Y;", "\xED\x9E\xA3X"},    // U+D7A3, the block's last syllable
    {"m |1X;Y;", "m X"},  // the space decides nothing
    {"Ma|1X;Y;", "MaY"},
    {"K|1X;Y;", "KX"},              // upper-case letters compare lowered
    {"|1X;Y;", "Y"},                // nothing before it: vowel
    {"||1X;Y;", "||1X;Y;"},         // a literal bar, then a 1
    {"a|12X;Y;", "a|12X;Y;"},       // rule 12 is not rule 1
    {"n|01X;Y;", "n|01X;Y;"},       // only a bar and the digit 1 start it
    {"a|001X;Y; n|1X;Y;", "a|001X;Y; nX"},
    {"a|2X;Y;", "a|2X;Y;"},         // no rule 2
    {"n|1X;Y; and |", "nX and |"},  // a final bar stays last
    {"n|1a;b; |1X;Y;", "na Y"},     // the chosen 'a' decides the second
    {"n|1p;o; |1X;Y;", "np X"},
    {"n|1X", "nX"},                             // unterminated forms end the text
    {"|cFF00FF00n|r|1X;Y;", "|cFF00FF00n|rY"},  // codes pass; 'r' is a vowel here
};

TEST(LanguageRules, MarkersChooseTheFormByThePrecedingSound) {
    for (const RuleCase& c : kCases) {
        EXPECT_EQ(std::string(LanguageProcess(c.text)), c.expected) << c.text;
    }
}

TEST(LanguageRules, TextWithoutMarkersIsReturnedItself) {
    const char* plain = "Nothing to rewrite || here |cFFFFFFFFwhite|r";
    EXPECT_EQ(LanguageProcess(plain), plain);
    const char* unknown = "rule |7a;b;";
    EXPECT_EQ(LanguageProcess(unknown), unknown);
    EXPECT_EQ(LanguageProcess(nullptr), nullptr);
    // The form given the length reads the same: a bar at the very end
    // starts nothing, a bar before a 1 still does.
    const char* barLast = "rope |";
    EXPECT_EQ(LanguageProcess(barLast, 6), barLast);
    EXPECT_EQ(std::string(LanguageProcess("ab |c n|1X;Y;", 13)), "ab |c nX");
}

TEST(LanguageRules, FormsThatBuildANewMarkerAreResolvedToo) {
    // The second form is empty and the first is a bar, which joins the
    // following "1x;y;" into a new marker after a consonant.
    EXPECT_EQ(std::string(LanguageProcess("m|1|;;1x;y;")), "mx");
}

TEST(LanguageRules, LongTextsAreCutToTheBuffers) {
    std::string text(10000, 'a');
    text += "|1X;Y;";
    std::string out = LanguageProcess(text.c_str());
    EXPECT_LT(out.size(), 4096u);
    EXPECT_EQ(out, std::string(out.size(), 'a'));
}

}  // namespace
