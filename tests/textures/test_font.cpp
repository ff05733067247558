// Fonts with DejaVu Sans: metrics, escape codes, measuring, wrapping and its
// height, counting from the end, stripping, and the glyph cache's packing,
// eviction and re-paste when every page is full.

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "TestSupport.h"
#include "TexTestUtil.h"
#include "archive/Archive.h"
#include "base/Quarn.h"
#include "textures/Font.h"
#include "textures/FontCache.h"

namespace {

class FontTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartFonts());
        // No window: the font module takes 640 x 480.
        ASSERT_EQ(g_widthPixels, 640u);
        ASSERT_EQ(g_heightPixels, 480u);
        ASSERT_TRUE(GxuFontCreateFont("DejaVuSans.ttf", 16.0f / 480.0f, m_font, 0));
    }
    void TearDown() override {
        GxuFontDestroyFont(m_font);
        GxuFontShutdown();
    }
    // Width in pixels of a text at the font's own size.
    float Pixels(const char* text, uint32_t flags = 0) {
        float extent = -1;
        InternalGetTextExtent(m_font, text, uint32_t(std::strlen(text)), 0, &extent, flags);
        return extent * float(g_widthPixels);
    }
    float Fraction(float pixels) { return pixels / float(g_widthPixels); }
    CGxFont* m_font = nullptr;
};

}  // namespace

TEST_F(FontTest, CreationChecksMetricsAndSharedFaces) {
    EXPECT_EQ(m_font->GetPixelSize(), 16u);
    EXPECT_EQ(m_font->m_cellHeight, 16u);
    CGxFont* bad = nullptr;
    // Heights outside (0, 1), NaN included, are argument errors (fatal reports).
    for (float h : {1.0f, 0.0f, -0.5f, std::nanf("")}) {
        EXPECT_DEATH(GxuFontCreateFont("DejaVuSans.ttf", h, bad, 0), "fontHeight");
    }
    EXPECT_FALSE(GxuFontCreateFont("NoSuchFont.ttf", 0.02f, bad, 0));
    // Capped at 32 pixels, at least 2; thick outline adds the outline flag and 4 pixels.
    CGxFont *big = nullptr, *tiny = nullptr;
    ASSERT_TRUE(GxuFontCreateFont("dejavusans.TTF", 0.9f, big, EGxFontFlags_ThickOutline));
    ASSERT_TRUE(GxuFontCreateFont("DejaVuSans.ttf", 0.001f, tiny, 0));
    EXPECT_EQ(big->GetPixelSize(), 32u);
    EXPECT_EQ(big->m_cellHeight, 36u);
    EXPECT_EQ(GxuFontGetFontFlags(big), uint32_t(EGxFontFlags_ThickOutline | EGxFontFlags_Outline));
    EXPECT_EQ(tiny->GetPixelSize(), 2u);
    EXPECT_EQ(FontFaceCount(), 1u);
    EXPECT_STREQ(GxuFontGetFontName(big), "DejaVuSans.ttf");  // as first loaded
    GxuFontDestroyFont(big);
    GxuFontDestroyFont(tiny);
    EXPECT_EQ(big, nullptr);
    // An absent font has no name, no flags, and destroying it only clears the pointer.
    EXPECT_EQ(GxuFontGetFontName(nullptr), nullptr);
    EXPECT_EQ(GxuFontGetFontFlags(nullptr), 0u);
    GxuFontDestroyFont(big);
    EXPECT_EQ(big, nullptr);
    EXPECT_EQ(FontFaceCount(), 1u);
    EXPECT_GT(Pixels("abc"), 0.0f);
    // A face goes with the last font of its file.
    CGxFont* mono = nullptr;
    ASSERT_TRUE(GxuFontCreateFont("DejaVuSansMono.ttf", 0.02f, mono, 0));
    EXPECT_EQ(FontFaceCount(), 2u);
    GxuFontDestroyFont(mono);
    EXPECT_EQ(FontFaceCount(), 1u);
    // The same window again changes nothing: the glyphs stay.
    ASSERT_GT(m_font->GetCharAdvance('a'), 0.0f);
    GxuFontWindowSizeChanged();
    EXPECT_GT(m_font->GetCharAdvance('a'), 0.0f);
}

// Cells, baselines and advances by the flags: an outline adds 2 pixels to
// the cell, a thick one 4 and one pixel to every advance; the baseline is
// the pixel size shared out by the face's ascender and descender, rounded
// half up; 0.999 of the window is a height like any other (capped at 32).
TEST_F(FontTest, CellsBaselinesAndAdvancesFollowTheFlags) {
    FT_Face face = FontFaceGetFace(m_font->m_faceHandle);
    ASSERT_NE(face, nullptr);
    const double ascender = face->ascender, descender = std::fabs(double(face->descender));
    struct Case {
        float height;
        uint32_t flags;
        uint32_t pixels, cell;
    } cases[] = {
        {16.0f / 480.0f, 0, 16, 16},
        {16.0f / 480.0f, EGxFontFlags_Outline, 16, 18},
        {16.0f / 480.0f, EGxFontFlags_ThickOutline, 16, 20},
        {25.0f / 480.0f, 0, 25, 25},
        {0.999f, 0, 32, 32},
    };
    ASSERT_GT(Pixels("A"), 0.0f);  // caches the plain font's 'A'
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " flags " << c.flags);
        CGxFont* font = nullptr;
        ASSERT_TRUE(GxuFontCreateFont("DejaVuSans.ttf", c.height, font, c.flags));
        EXPECT_EQ(font->GetPixelSize(), c.pixels);
        EXPECT_EQ(font->m_cellHeight, c.cell);
        EXPECT_EQ(font->m_baseline, uint32_t(std::floor(c.pixels * ascender / (ascender + descender) + 0.5)));
        if (c.pixels == 16) {
            float extent = 0;
            InternalGetTextExtent(font, "A", 1, 0, &extent, 0);  // caches its 'A'
            const float extra = (c.flags & EGxFontFlags_ThickOutline) ? 1.0f : 0.0f;
            EXPECT_FLOAT_EQ(font->GetCharAdvance('A'), m_font->GetCharAdvance('A') + extra);
        }
        GxuFontDestroyFont(font);
    }
}

// Fixed-width steps centre each character in a square cell as wide as the
// cell height; a first character without a glyph steps 0, one as wide as
// the cell steps the cell.
TEST_F(FontTest, FixedWidthStepsCentreEachCharacterInItsCell) {
    ASSERT_GT(Pixels("i\xe2\x80\x94W"), 0.0f);  // i, em dash, W
    const uint32_t cell = m_font->m_cellHeight;
    auto half = [cell](uint32_t code, CGxFont* font) {
        return (cell - uint32_t(font->GetCharAdvance(code))) / 2;
    };
    ASSERT_LT(uint32_t(m_font->GetCharAdvance('i')), cell);
    ASSERT_LT(uint32_t(m_font->GetCharAdvance('W')), cell);
    EXPECT_EQ(m_font->ComputeStepFixedWidth('i', 'W'), float(cell - half('i', m_font) + half('W', m_font)));
    EXPECT_EQ(m_font->ComputeStepFixedWidth('W', 'i'), float(cell - half('W', m_font) + half('i', m_font)));
    EXPECT_NE(m_font->ComputeStepFixedWidth('i', 'W'), m_font->ComputeStepFixedWidth('W', 'i'));
    // The em dash is a whole em, 16 pixels: as wide as the cell.
    ASSERT_GE(uint32_t(m_font->GetCharAdvance(0x2014)), cell);
    EXPECT_EQ(m_font->ComputeStepFixedWidth(0x2014, 'i'), float(cell));
    EXPECT_EQ(m_font->ComputeStepFixedWidth('i', 0x2014), float(cell - half('i', m_font)));
    EXPECT_EQ(m_font->ComputeStepFixedWidth('Q', 'i'), 0.0f);  // 'Q' has no glyph yet
}

// The proportional step is the first character's advance plus the pair's
// kerning, rounded up; kerning only pulls together (DejaVu Sans kerns "AA"
// and "-J" apart and "AV" together); a first character without a glyph
// steps by its kerning alone.
TEST_F(FontTest, ProportionalStepsKernOnlyTogether) {
    ASSERT_GT(Pixels("A-V"), 0.0f);  // caches A, - and V
    FT_Face face = FontFaceGetFace(m_font->m_faceHandle);
    ASSERT_NE(face, nullptr);
    auto kern = [face](uint32_t a, uint32_t b) {
        FT_Vector v = {0, 0};
        FT_Get_Kerning(face, FT_Get_Char_Index(face, a), FT_Get_Char_Index(face, b), FT_KERNING_UNSCALED, &v);
        return float(v.x);
    };
    ASSERT_GT(kern('A', 'A'), 0.0f);
    ASSERT_GT(kern('-', 'J'), 0.0f);
    ASSERT_LT(kern('A', 'V'), 0.0f);
    ASSERT_LT(kern('T', 'o'), 0.0f);
    EXPECT_EQ(m_font->ComputeStep('A', 'A'), std::ceil(m_font->GetCharAdvance('A')));
    EXPECT_EQ(m_font->ComputeStep('-', 'J'), std::ceil(m_font->GetCharAdvance('-')));
    EXPECT_EQ(m_font->ComputeStep('A', 'V'),
              std::ceil(m_font->m_pixelsPerUnit * kern('A', 'V') + m_font->GetCharAdvance('A')));
    EXPECT_LT(m_font->ComputeStep('A', 'V'), std::ceil(m_font->GetCharAdvance('A')));
    EXPECT_EQ(m_font->GetCharAdvance('T'), 0.0f);
    EXPECT_EQ(m_font->ComputeStep('T', 'o'), std::ceil(m_font->m_pixelsPerUnit * kern('T', 'o')));
}

// A glyph sits in its cell by its top: one whose top rises above the
// baseline is moved down by the difference (offset, start row 0); otherwise
// it starts that far below the cell's top, and one that would then stick
// out below the cell starts where it just fits, the rest as a negative
// offset. "a" fits, "\xc3\x85" rises above, "g" would stick out below.
TEST_F(FontTest, GlyphsSitInTheirCellsByTheirTops) {
    FT_Face face = FontFaceGetFace(m_font->m_faceHandle);
    ASSERT_NE(face, nullptr);
    const int32_t pixels = int32_t(m_font->GetPixelSize()), baseline = int32_t(m_font->m_baseline);
    int32_t seen[3] = {0, 0, 0};  // offsets below 0, 0, above 0
    for (uint32_t code : {uint32_t('a'), 0xC5u, uint32_t('g'), uint32_t('_'), uint32_t(',')}) {
        SCOPED_TRACE(code);
        ASSERT_NE(m_font->NewCodeDesc(code), nullptr);
        const GLYPHBITMAPDATA* glyph = m_font->m_glyphBitmaps.at(code);
        ASSERT_EQ(FT_Load_Glyph(face, FT_Get_Char_Index(face, code), 0x208A), 0);
        ASSERT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL), 0);
        const int32_t top = face->glyph->bitmap_top;
        const int32_t height = std::min<int32_t>(int32_t(face->glyph->bitmap.rows), pixels);
        int32_t offset = top > baseline ? top - baseline : 0;
        int32_t start = top > baseline ? 0 : baseline - top;
        const int32_t room = pixels - height;
        if (room < start) {
            offset = room - start;
            start = room;
        }
        EXPECT_EQ(glyph->m_yOffset, offset);
        EXPECT_EQ(int32_t(glyph->m_yStart), start);
        ++seen[offset < 0 ? 0 : offset == 0 ? 1 : 2];
    }
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
    EXPECT_GT(seen[2], 0);
}

TEST_F(FontTest, EscapeCodes) {
    struct Case {
        const char* text;
        uint32_t flags;
        uint32_t remaining;
        uint32_t kind, bytes, code;
    } cases[] = {
        {"|cFF102030x", 0, 11, CODE_COLORSTART, 10, 'c'},
        {"|c00102030x", 0, 11, CODE_COLORSTART, 10, 'c'},
        {"|cFF10203Gx", 0, 11, CODE_INVALIDCODE, 1, '|'},
        {"|cFF102030", 0, 9, CODE_INVALIDCODE, 1, '|'},
        {"|cFF102030", EGxStringFlags_IgnoreColors, 10, CODE_INVALIDCODE, 1, '|'},
        {"|r", 0, 2, CODE_COLORSTOP, 2, 'r'},
        {"|n", 0, 2, CODE_NEWLINE, 2, 'n'},
        {"|N", EGxStringFlags_IgnoreNewlines, 2, CODE_INVALIDCODE, 1, '|'},
        {"\n", EGxStringFlags_IgnorePipes, 1, CODE_NEWLINE, 1, 0x0A},
        {"||", 0, 2, CODE_PIPE, 2, '|'},
        {"||", EGxStringFlags_IgnorePipes, 2, CODE_INVALIDCODE, 1, '|'},
        {"|Hitem:1|h[Sword]|h", 0, 19, CODE_HYPERLINKSTART, 10, 'H'},
        {"|H|h[x]|h", 0, 9, CODE_INVALIDCODE, 1, '|'},
        {"|Hab|h|h", 0, 8, CODE_INVALIDCODE, 1, '|'},
        {"|Hab", 0, 4, CODE_INVALIDCODE, 1, '|'},
        {"|h", EGxStringFlags_IgnoreHyperlinks, 2, CODE_INVALIDCODE, 1, '|'},
        {"|x", 0, 2, CODE_INVALIDCODE, 1, '|'},
        {"|", 0, 1, CODE_INVALIDCODE, 1, '|'},
        {"\xC3\x41", 0, 2, CODE_INVALIDCODE, 2, 0x80000000u},
        {"\xE2\x82\xAC", 0, 3, CODE_INVALIDCODE, 3, 0x20AC},
    };
    for (const Case& c : cases) {
        uint32_t bytes = 0, code = 0;
        NVeltrax::CImVector colour;
        EXPECT_EQ(GxuDetermineQuotedCode(c.text, bytes, &colour, c.flags, code, c.remaining), c.kind) << c.text;
        EXPECT_EQ(bytes, c.bytes) << c.text;
        EXPECT_EQ(code, c.code) << c.text;
        if (c.kind == CODE_COLORSTART) {
            EXPECT_EQ(colour.value, 0xFF102030u);
        }
    }
}

TEST_F(FontTest, MeasuringCodesAndLines) {
    // Codes take no room; a literal bar measures as one bar.
    EXPECT_FLOAT_EQ(Pixels("|cFFFF0000ab|r"), Pixels("ab"));
    EXPECT_FLOAT_EQ(Pixels("a||b"), Pixels("a|b"));
    EXPECT_GT(Pixels("a||b", EGxStringFlags_IgnorePipes), Pixels("a|b"));
    EXPECT_FLOAT_EQ(Pixels("|Hlink|h[ab]|h"), Pixels("[ab]"));
    // The widest line; the first character of a line is stepped from the last
    // character of the previous line, so the second line measures like "babc".
    EXPECT_FLOAT_EQ(Pixels("ab\nabc"), Pixels("babc"));
    EXPECT_FLOAT_EQ(Pixels("abcdef\nab"), Pixels("abcdef"));
    // Kerning only pulls together: "AV" is no wider than A's advance plus V.
    float av = Pixels("AV");
    float a = std::ceil(m_font->GetCharAdvance('A'));
    EXPECT_LE(av, a + Pixels("V"));
    EXPECT_LT(av, a + Pixels("V")) << "DejaVu Sans kerns A and V";
    // The width limit has a pixel to spare: a text N pixels wide fits a
    // block half a pixel narrower.
    const float abc = Pixels("abc");
    ASSERT_EQ(abc, std::floor(abc));
    float fitted = -1;
    EXPECT_EQ(InternalGetMaxCharsWithinWidth(m_font, "abc", 0, Fraction(abc - 0.5f), 3, &fitted, 0, nullptr, nullptr,
                                             nullptr),
              3u);
    EXPECT_EQ(InternalGetMaxCharsWithinWidth(m_font, "abc", 0, Fraction(abc - 1.5f), 3, &fitted, 0, nullptr, nullptr,
                                             nullptr),
              2u);
    // Nothing fits a width below the first character.
    float extent = -1;
    uint32_t used = 99;
    EXPECT_EQ(InternalGetMaxCharsWithinWidth(m_font, "Wide", 0, Fraction(1), 4, &extent, 0, &used, nullptr, nullptr),
              0u);
    EXPECT_EQ(used, 0u);
    // A hyperlink code longer than the caller's byte count ends the walk cleanly.
    EXPECT_EQ(
        InternalGetMaxCharsWithinWidth(m_font, "a|Hlong:target|hx|h", 0, 1.0f, 3, &extent, 0, &used, nullptr, nullptr),
        1u);
    EXPECT_LE(used, 19u);
}

TEST_F(FontTest, WrappingHeightAndProgress) {
    float h = 16.0f / 480.0f;
    float wide = 1.0f;
    uint32_t starts[8];
    struct Case {
        const char* text;
        uint32_t flags;
        std::vector<uint32_t> starts;
    } cases[] = {
        {"abc\n", 0, {0, 4}},
        {"\n", 0, {0, 1}},
        {"\nabc", 0, {0, 1}},
        {"a|nb", 0, {0, 3}},
        {"a|nb", EGxStringFlags_IgnoreNewlines, {0}},
        {"fits", 0, {0}},
    };
    for (const Case& c : cases) {
        uint32_t n = GxuFontWrapText(m_font, c.text, uint32_t(std::strlen(c.text)), h, wide, starts, 8, 0, c.flags);
        EXPECT_EQ(std::vector<uint32_t>(starts, starts + n), c.starts) << c.text;
    }
    EXPECT_EQ(GxuFontWrapText(m_font, "x\ny\nz", 5, h, wide, starts, 1, 0, 0), 3u);
    EXPECT_EQ(starts[0], 0u);
    EXPECT_EQ(GxuFontWrapText(m_font, "abc", 3, 0.0f, wide, starts, 8, 0, 0), 0u);
    // Two five-letter words where only eight bytes fit: the second starts a line.
    float eight = Pixels("hello wo") + 0.5f;
    uint32_t n = GxuFontWrapText(m_font, "hello world", 11, h, Fraction(eight), starts, 8, 0, 0);
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(starts[1], 6u);
    // A long word without spaces is cut where the fitting bytes end.
    float four = Pixels("abcd") + 0.5f;
    n = GxuFontWrapText(m_font, "abcdefgh", 8, h, Fraction(four), starts, 8, 0, 0);
    EXPECT_GE(n, 2u);
    EXPECT_EQ(starts[1], 4u);
    // A block narrower than any character still ends: one character a line.
    n = GxuFontWrapText(m_font, "WWW", 3, h, Fraction(1), starts, 8, 0, 0);
    EXPECT_EQ(n, 3u);
    EXPECT_FLOAT_EQ(GxuFontGetWrappedTextHeight(m_font, "WWW", h, Fraction(1), 0.0f, 0), 3 * h);
    // Heights: lines times height plus gaps; single line counts one; empty is 0.
    EXPECT_FLOAT_EQ(GxuFontGetWrappedTextHeight(m_font, "a\nb", h, wide, 0.01f, 0), 2 * h + 0.01f);
    EXPECT_FLOAT_EQ(GxuFontGetWrappedTextHeight(m_font, "a\nb", h, wide, 0.01f, EGxStringFlags_SingleLine), h);
    EXPECT_FLOAT_EQ(GxuFontGetWrappedTextHeight(m_font, "", h, wide, 0.5f, 0), 0.0f);
    // Break rules.
    EXPECT_TRUE(CanWrapBetween('-', 'a', 0));
    EXPECT_FALSE(CanWrapBetween('(', 'a', EGxStringFlags_WrapAnywhere));
    EXPECT_FALSE(CanWrapBetween('a', ',', EGxStringFlags_WrapAnywhere));
    EXPECT_TRUE(CanWrapBetween(0x4E00, 0x4E8C, 0));
    EXPECT_FALSE(CanWrapBetween('a', 'b', 0));
    EXPECT_TRUE(CanWrapBetween('a', 'b', EGxStringFlags_WrapAnywhere));
    EXPECT_TRUE(CanWrapBetween('a', 0xFFFFFFFFu, 0));  // an unreadable character
    EXPECT_TRUE(CanWrapBetween('a', 0xAC00, 0));       // a Hangul syllable
    EXPECT_FALSE(CanWrapBetween('a', 0x3002, 0));      // an ideographic full stop closes
    EXPECT_FALSE(CanWrapBetween(0x300C, 0x4E00, 0));   // nor after an opening bracket
    // A line ending in spaces before a line feed is measured without them and
    // the next line starts after the line feed; a line feed that ends the
    // text leaves it one line.
    struct Wrap {
        const char* text;
        uint32_t bytes;
        const char* next;  // null: the whole text is the line
    } wraps[] = {{"ab  \ncd", 2, "cd"}, {"ab  \n", 5, nullptr}};
    for (const Wrap& w : wraps) {
        uint32_t bytes = 99;
        float width = -1;
        const char* next = nullptr;
        CalcWrapPoint(m_font, w.text, h, wide, &bytes, &width, &next, 0);
        EXPECT_EQ(bytes, w.bytes) << w.text;
        if (w.next) {
            ASSERT_NE(next, nullptr) << w.text;
            EXPECT_STREQ(next, w.next);
            EXPECT_FLOAT_EQ(width, Fraction(Pixels("ab")));
        } else {
            EXPECT_EQ(next, nullptr) << w.text;
        }
    }
}

TEST_F(FontTest, CountFromEndAndStripping) {
    float extent = -1;
    char small0[1] = {'x'};
    float all = Pixels("abc");
    EXPECT_EQ(GxuFontGetMaxCharsWithinWidthFromEnd(m_font, "abc", 0, 1.0f, 3, &extent, 0, 0), 3u);
    EXPECT_NEAR(extent, Fraction(all), 1e-6);
    EXPECT_EQ(GxuFontGetMaxCharsWithinWidthFromEnd(m_font, "abW", 0, Fraction(1), 3, &extent, 0, 0), 0u);
    EXPECT_EQ(extent, 0.0f);
    EXPECT_EQ(GxuFontGetMaxCharsWithinWidthFromEnd(m_font, "ab|cFF00FF00c|r", 0, 1.0f, 15, &extent, 0, 0), 3u);
    // Nothing to measure leaves the extent as it was.
    for (auto [text, count, width] :
         {std::tuple{"abc", 0u, 1.0f}, std::tuple{"", 3u, 1.0f}, std::tuple{"abc", 3u, 0.0f}}) {
        extent = -1;
        EXPECT_EQ(GxuFontGetMaxCharsWithinWidthFromEnd(m_font, text, 0, width, count, &extent, 0, 0), 0u);
        EXPECT_EQ(extent, -1.0f) << text << " " << count << " " << width;
    }
    // A tail exactly as wide as the block does not fit: a start must lie
    // strictly past the overhang.
    float whole = 0, tail = 0;
    ASSERT_EQ(GxuFontGetMaxCharsWithinWidthFromEnd(m_font, "aa", 0, 1.0f, 2, &whole, 0, 0), 2u);
    ASSERT_EQ(GxuFontGetMaxCharsWithinWidthFromEnd(m_font, "aa", 0, whole * 0.75f, 2, &tail, 0, 0), 1u);
    ASSERT_EQ(whole - (whole - tail), tail);  // the boundary is exact in floats
    EXPECT_EQ(GxuFontGetMaxCharsWithinWidthFromEnd(m_font, "aa", 0, tail, 2, &extent, 0, 0), 0u);
    EXPECT_EQ(GxuFontGetMaxCharsWithinWidthFromEnd(m_font, "aa", 0, whole, 2, &extent, 0, 0), 2u);
    EXPECT_EQ(extent, whole);
    EXPECT_DEATH(GxuFontGetMaxCharsWithinWidthFromEnd(nullptr, "abc", 0, 1.0f, 3, &extent, 0, 0), "font");
    EXPECT_DEATH(GxuFontStripEscapeCodes("abc", 3, 0, nullptr, 8), "buffer");
    EXPECT_DEATH(GxuFontStripEscapeCodes("abc", 3, 0, small0, 0), "bufferSize");
    char buffer[64];
    struct Case {
        const char* text;
        uint32_t mask;
        const char* expected;
    } cases[] = {
        {"|cFF00FF00word|r", 0x500, "word"},
        {"|Hitem:1|h[Name]|h", 0x500, "[Name]"},
        {"a||b", 0x500, "a|b"},
        {"a|nb", 0x500, "a\nb"},
        {"|cFF00FF00x", 0, "|cFF00FF00x"},
        {"a||b", 0, "a|b"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(GxuFontStripEscapeCodes(c.text, uint32_t(std::strlen(c.text)), c.mask, buffer, sizeof buffer),
                     c.expected);
    }
    char small[4];
    EXPECT_STREQ(GxuFontStripEscapeCodes("abcdef", 6, 0, small, sizeof small), "abc");
    // A kept code goes in only while its own bytes would fit: the two bars
    // after "ab" do not, though the one bar they become would.
    EXPECT_STREQ(GxuFontStripEscapeCodes("ab||", 4, 0, small, sizeof small), "ab");
    EXPECT_STREQ(GxuFontStripEscapeCodes("a||", 3, 0, small, sizeof small), "a|");
    // A length of 0 strips nothing: the text comes back itself, and the
    // buffer holds it with its codes.
    const char* coloured = "|cFFFF0000red|r";
    EXPECT_EQ(GxuFontStripEscapeCodes(coloured, 0, 0x100, buffer, sizeof buffer), coloured);
    EXPECT_STREQ(buffer, coloured);
    EXPECT_STREQ(GxuFontStripEscapeCodes("ab\xE2\x82\xAC", 5, 0, small, sizeof small), "ab");
}

int EvictGlyph(CGxFont* font, CHARCODEDESC* victim, uint32_t needed);

// Room wider than a page row cannot be made (a damaged face's glyph): the
// eviction refuses at once and the row keeps its glyphs.
TEST_F(FontTest, NoEvictionMakesRoomWiderThanARow) {
    CHARCODEDESC* a = m_font->NewCodeDesc('A');
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(EvictGlyph(m_font, a, GXU_FONT_PAGE_SIDE + 40), 0);
    EXPECT_EQ(m_font->NewCodeDesc('A'), a);
}

TEST_F(FontTest, GlyphCachePackingEvictionAndRepaste) {
    // 16-pixel cells: 16 rows a page; a space is a blank cell (16 + 3) / 4 wide.
    CHARCODEDESC* space = m_font->NewCodeDesc(' ');
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->bitmapData->m_cellWidth, 4u);
    EXPECT_EQ(m_font->m_textureCache[0].m_textureRows.size(), 16u);
    EXPECT_EQ(m_font->NewCodeDesc(0x10FFFF), nullptr) << "no glyph in the face";
    // Fill every page with CJK-free codes the face has, counting evictions.
    static int evicted;
    evicted = 0;
    m_font->m_pageEvicted = [](CGxFont*, uint32_t) { ++evicted; };
    uint32_t code = 0x21;
    while (!evicted) {
        m_font->NewCodeDesc(code);
        ++code;
        ASSERT_LT(code, 0x10000u);
    }
    EXPECT_EQ(m_font->GetNumCurrentTextures(), GXU_FONT_PAGES);
    // The oldest place was evicted, codes used since stay cached.
    EXPECT_EQ(m_font->m_codeDescs.count(' '), 0u);
    CHARCODEDESC* recent = m_font->NewCodeDesc(code - 1);
    EXPECT_TRUE(m_font->m_codeDescs.count(code - 1));
    // An evicted code asked again is placed again and waits to be pasted.
    CHARCODEDESC* again = m_font->NewCodeDesc('!');
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->bitmapData->m_flags & 4);
    TEXTURECACHE& page = m_font->m_textureCache[again->textureNumber];
    uint32_t stride = 0;
    void* pixels = nullptr;
    GxuFontPagePixels(page, 256, 256, stride, pixels);
    EXPECT_EQ(stride, 1024u);
    EXPECT_FALSE(again->bitmapData->m_flags & 4);
    // The '!' cell holds white texels with coverage as alpha.
    const uint32_t* cell = static_cast<const uint32_t*>(pixels) + again->rowNumber * 16 * 256 + again->glyphStartPixel;
    uint32_t maxAlpha = 0;
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < again->bitmapData->m_cellWidth; ++x) {
            uint32_t p = cell[y * 256 + x];
            if (p) {
                EXPECT_EQ(p & 0xFFFFFF, 0xFFFFFFu);
            }
            maxAlpha = std::max(maxAlpha, p >> 24);
        }
    }
    EXPECT_GT(maxAlpha, 128u);
    EXPECT_EQ(recent->code, code - 1);
}

namespace {

// A copy of the system's DejaVu Sans with one big-endian 16-bit field of a
// table changed.
std::vector<uint8_t> PatchedFace(const char* table, uint32_t field, uint16_t value) {
    std::string bytes = testsupport::ReadBytes(std::string(kSystemFontFolder) + "DejaVuSans.ttf", "");
    std::vector<uint8_t> face(bytes.begin(), bytes.end());
    auto be16 = [&](size_t at) { return uint32_t(face[at]) << 8 | face[at + 1]; };
    auto be32 = [&](size_t at) { return be16(at) << 16 | be16(at + 2); };
    for (uint32_t i = 0, n = be16(4); i < n; ++i) {
        size_t record = 12 + 16 * size_t(i);
        if (std::memcmp(&face[record], table, 4) == 0) {
            size_t at = be32(record + 8) + field;
            face[at] = uint8_t(value >> 8);
            face[at + 1] = uint8_t(value);
        }
    }
    return face;
}

}  // namespace

// Metrics come from the font file: a negative ascender still makes a font,
// a face without units per em makes none; neither stops the client.
TEST(FontFile, DamagedMetricsNeverStopTheClient) {
    testsupport::TempFolder dir("fontfile");
    ASSERT_TRUE(WriteFileBytes(dir.Path() + "/negative.ttf", PatchedFace("hhea", 4, uint16_t(-300))));
    ASSERT_TRUE(WriteFileBytes(dir.Path() + "/noem.ttf", PatchedFace("head", 18, 0)));
    ASSERT_TRUE(StartFonts((dir.Path() + "/").c_str()));
    CGxFont* font = nullptr;
    ASSERT_TRUE(GxuFontCreateFont("negative.ttf", 16.0f / 480.0f, font, 0));
    EXPECT_EQ(font->m_baseline, 0u);
    font->NewCodeDesc('A');
    GxuFontDestroyFont(font);
    CGxFont* none = nullptr;
    GxuFontCreateFont("noem.ttf", 16.0f / 480.0f, none, 0);
    GxuFontDestroyFont(none);
    GxuFontShutdown();
}

// A program that starts the font module on first need registers its
// shutdown at exit before the cache's first font: that shutdown, and a
// font handle closed after it, still find the cache's table standing.
TEST(FontCacheAtExit, AShutdownRegisteredBeforeTheFirstFontFindsTheTable) {
    EXPECT_EXIT(
        {
            static HTEXTFONT__* s_held = nullptr;
            // The folder table goes too, before the leak check at exit.
            std::atexit([] {
                GxuFontShutdown();
                FontCacheClose(s_held);
                QFile::Destroy();
            });
            if (StartFonts()) {
                s_held = FontCacheGenerateFont("DejaVuSans.ttf", 0, 16.0f / 480.0f);
            }
            std::exit(s_held != nullptr ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
}

// Outlined glyphs get their rings in the page: around the full block U+2588,
// an anti-aliased outline's edge cells take alpha 159 (six marked cells
// among nine) and its corners 95 (four); a monochrome outline is opaque
// black, and a thick one adds a ring of half-transparent black.
TEST_F(FontTest, OutlinedGlyphsArePastedWithTheirRings) {
    struct Case {
        uint32_t flags;
        uint32_t corner, edge, outer;  // outer: the cell outside the ring (thick only)
    } cases[] = {
        {EGxFontFlags_Outline, 0x5F000000u, 0x9F000000u, 0},
        {EGxFontFlags_Outline | EGxFontFlags_Monochrome, 0xFF000000u, 0xFF000000u, 0},
        {EGxFontFlags_ThickOutline | EGxFontFlags_Monochrome, 0xFF000000u, 0xFF000000u, 0x7F000000u},
    };
    for (const Case& c : cases) {
        CGxFont* font = nullptr;
        ASSERT_TRUE(GxuFontCreateFont("DejaVuSans.ttf", 16.0f / 480.0f, font, c.flags));
        CHARCODEDESC* desc = font->NewCodeDesc(0x2588);
        ASSERT_NE(desc, nullptr);
        const GLYPHBITMAPDATA* g = desc->bitmapData;
        uint32_t stride = 0;
        void* pixels = nullptr;
        GxuFontPagePixels(font->m_textureCache[desc->textureNumber], 256, 256, stride, pixels);
        const uint32_t* cell = static_cast<const uint32_t*>(pixels) +
                               size_t(desc->rowNumber) * font->m_cellHeight * 256 + desc->glyphStartPixel;
        auto at = [&](uint32_t row, uint32_t column) { return cell[size_t(row) * 256 + column]; };
        bool thick = c.flags & EGxFontFlags_ThickOutline;
        // The ring's bottom row and right column (the glyph sits one row and
        // one column in, two columns with a thick outline).
        uint32_t bottom = g->m_yStart + g->m_glyphHeight + 1;
        uint32_t right = g->m_cellWidth - 1 - (thick ? 1 : 0);
        ASSERT_LT(bottom + (thick ? 1 : 0), font->m_cellHeight);
        EXPECT_EQ(at(bottom, right), c.corner) << c.flags;
        EXPECT_EQ(at(bottom, right - 1), c.edge) << c.flags;
        EXPECT_EQ(at(bottom - 1, right), c.edge) << c.flags;
        EXPECT_EQ(at(bottom - 1, right - 1) >> 24, 0xFFu) << c.flags;  // inside the glyph
        if (thick) {
            EXPECT_EQ(at(bottom + 1, right + 1), c.outer) << c.flags;
            EXPECT_EQ(at(bottom, right + 1), c.outer) << c.flags;
            EXPECT_EQ(at(bottom + 1, right), c.outer) << c.flags;
        }
        GxuFontDestroyFont(font);
    }
}
