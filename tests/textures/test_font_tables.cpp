// The font's direct tables for common codes stay equal to its hash tables
// through eviction, a new window size and re-placing, and measuring through
// them matches a fresh font's; the glyph check reads whole characters.

#include <gtest/gtest.h>

#include <cstring>

#include "TexTestUtil.h"
#include "archive/Archive.h"
#include "base/Quarn.h"
#include "textures/Font.h"

namespace {

class FontTablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartFonts());
        ASSERT_TRUE(GxuFontCreateFont("DejaVuSans.ttf", 16.0f / 480.0f, m_font, 0));
    }
    void TearDown() override {
        GxuFontDestroyFont(m_font);
        GxuFontShutdown();
    }
    // Every direct entry is the hash's entry for its code, or null without one.
    static void ExpectMirrored(const CGxFont* font) {
        for (uint32_t c = 0; c < 256; ++c) {
            auto d = font->m_codeDescs.find(c);
            auto b = font->m_glyphBitmaps.find(c);
            EXPECT_EQ(font->m_fastDescs[c], d == font->m_codeDescs.end() ? nullptr : d->second) << c;
            EXPECT_EQ(font->m_fastBitmaps[c], b == font->m_glyphBitmaps.end() ? nullptr : b->second) << c;
        }
    }
    static float Extent(CGxFont* font, const char* text) {
        float extent = -1;
        InternalGetTextExtent(font, text, uint32_t(std::strlen(text)), 0, &extent, 0);
        return extent;
    }
    // Places codes from `code` on until a page loses glyphs.
    static uint32_t FillUntilEvicted(CGxFont* font, uint32_t code) {
        static int evicted;
        evicted = 0;
        font->m_pageEvicted = [](CGxFont*, uint32_t) { ++evicted; };
        while (!evicted && code < 0x10000u) {
            font->NewCodeDesc(code);
            ++code;
        }
        font->m_pageEvicted = nullptr;
        return code;
    }
    CGxFont* m_font = nullptr;
};

const char* const kText =
    "AVATAR Wave, To: fly! \xC3\xA9t\xC3\xA9 \xE2\x82\xAC"
    "5";

}  // namespace

TEST_F(FontTablesTest, TablesFollowEvictionAndWindowChange) {
    float before = Extent(m_font, kText);
    EXPECT_GT(before, 0.0f);
    EXPECT_TRUE(m_font->CheckStringGlyphs(kText)) << "accented and euro characters are placed";
    ExpectMirrored(m_font);

    // Eviction takes the oldest places (the text's) out of both tables.
    FillUntilEvicted(m_font, 0x100);
    ExpectMirrored(m_font);
    EXPECT_FALSE(m_font->CheckStringGlyphs(kText)) << "the text's places were the oldest";
    CGxFont* fresh = nullptr;
    ASSERT_TRUE(GxuFontCreateFont("DejaVuSans.ttf", 16.0f / 480.0f, fresh, 0));
    float freshExtent = Extent(fresh, kText);
    EXPECT_EQ(Extent(m_font, kText), freshExtent);
    EXPECT_EQ(m_font->ComputeStep('A', 'V'), fresh->ComputeStep('A', 'V'));
    EXPECT_EQ(m_font->ComputeStep(0xE9, 't'), fresh->ComputeStep(0xE9, 't'));
    ExpectMirrored(m_font);
    EXPECT_TRUE(m_font->CheckStringGlyphs(kText));

    // A new window size empties everything; measuring starts over alike.
    m_font->HandleScreenSizeChange();
    ExpectMirrored(m_font);
    EXPECT_TRUE(m_font->m_asciiSteps.empty());
    EXPECT_FALSE(m_font->CheckStringGlyphs("A"));
    EXPECT_EQ(Extent(m_font, kText), freshExtent);
    EXPECT_EQ(m_font->ComputeStep('A', 'V'), fresh->ComputeStep('A', 'V'));
    ExpectMirrored(m_font);
    GxuFontDestroyFont(fresh);
}

TEST_F(FontTablesTest, GlyphCheckReadsCharactersAndEscapeCodes) {
    // Line feeds are skipped; a character is its whole UTF-8 sequence.
    EXPECT_TRUE(m_font->CheckStringGlyphs(""));
    EXPECT_TRUE(m_font->CheckStringGlyphs("\n"));
    EXPECT_FALSE(m_font->CheckStringGlyphs("\xC3\xA9"));
    m_font->NewCodeDesc(0xE9);
    EXPECT_TRUE(m_font->CheckStringGlyphs("\xC3\xA9\n"));
    // By default a bar is a character; with the string's flags a colour
    // code is not, while its following text still is.
    const char* coloured = "|cFF00FF00\xC3\xA9|r";
    EXPECT_FALSE(m_font->CheckStringGlyphs(coloured));
    EXPECT_TRUE(m_font->CheckStringGlyphs(coloured, 0));
    EXPECT_FALSE(m_font->CheckStringGlyphs("|cFF00FF00x", 0));
    // A glyph the face lacks never has a place.
    EXPECT_FALSE(m_font->CheckStringGlyphs("\xF4\x8F\xBF\xBF", 0));
}
