// Text blocks and the font cache: shared fonts and their life, the height
// clamp, exact key comparison, the flag mappings, and the measuring calls'
// conversions between screen units and window fractions.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "archive/Archive.h"
#include "base/Quarn.h"
#include "base/Registry.h"
#include "textures/Textures.h"
#include "ui/TextBlock.h"
#include "ui/Coordinate.h"
#include "screen/Screen.h"
#include "TestSupport.h"

#include <filesystem>

namespace {

class TextBlockTest : public ::testing::Test {
protected:
    void SetUp() override {
        CoordinateSetAspectRatio(4.0f / 3.0f);
        QFile::SetBasePath("/usr/share/fonts/truetype/dejavu/");
        QFile::RebuildHash();
        ASSERT_NE(GxuFontInitialize(), 0);
    }
    void TearDown() override {
        GxuFontShutdown();
        QFile::Destroy();
        QRegDestroy();
    }
};

TEST_F(TextBlockTest, FontsAreSharedUntilTheirLastHandleCloses) {
    HTEXTFONT__* a = TextBlockGenerateFont("DejaVuSans.ttf", 0, 0.02f);
    HTEXTFONT__* b = TextBlockGenerateFont("DejaVuSans.ttf", 0, 0.02f);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(FontCacheCount(), 1u);
    TextBlockClose(a);
    EXPECT_EQ(FontCacheCount(), 1u);
    TextBlockClose(b);
    EXPECT_EQ(FontCacheCount(), 0u);
    HTEXTFONT__* c = TextBlockGenerateFont("DejaVuSans.ttf", 0, 0.02f);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(FontCacheCount(), 1u);
    TextBlockClose(c);
}

TEST_F(TextBlockTest, KeysClampTheHeightAndCompareTheFaceExactly) {
    // 0.6 and 0.9 screen units are a whole window (factor 0.6) or more.
    HTEXTFONT__* tall = TextBlockGenerateFont("DejaVuSans.ttf", 0, 0.6f);
    HTEXTFONT__* taller = TextBlockGenerateFont("DejaVuSans.ttf", 0, 0.9f);
    EXPECT_EQ(tall, taller);
    // Another case of the name is another entry, though it hashes alike.
    HTEXTFONT__* lower = TextBlockGenerateFont("dejavusans.ttf", 0, 0.6f);
    ASSERT_NE(lower, nullptr);
    EXPECT_NE(lower, tall);
    // Other flags are another font.
    HTEXTFONT__* thick = TextBlockGenerateFont("DejaVuSans.ttf", 5, 0.6f);
    ASSERT_NE(thick, nullptr);
    EXPECT_NE(thick, tall);
    EXPECT_EQ(TextBlockGetFontFlags(thick), 5u);
    EXPECT_EQ(TextBlockGetFontFlags(tall), 0u);
    EXPECT_EQ(FontCacheCount(), 3u);
    for (HTEXTFONT__* f : {tall, taller, lower, thick}) {
        TextBlockClose(f);
    }
    EXPECT_EQ(FontCacheCount(), 0u);
    // A face that cannot be loaded leaves no entry.
    EXPECT_EQ(TextBlockGenerateFont("NoSuchFace.ttf", 0, 0.02f), nullptr);
    EXPECT_EQ(FontCacheCount(), 0u);
}

// The font engine's shutdown destroys every font: the cache forgets them, a
// handle still open answers no font, and closing it frees nothing twice.
TEST_F(TextBlockTest, TheFontEnginesShutdownEmptiesTheCache) {
    HTEXTFONT__* font = TextBlockGenerateFont("DejaVuSans.ttf", 0, 0.02f);
    ASSERT_NE(font, nullptr);
    GxuFontShutdown();
    EXPECT_EQ(FontCacheCount(), 0u);
    EXPECT_EQ(TextBlockGenerateFont("DejaVuSans.ttf", 0, 0.02f), nullptr);  // no font engine
    TextBlockClose(font);
    ASSERT_NE(GxuFontInitialize(), 0);
    HTEXTFONT__* again = TextBlockGenerateFont("DejaVuSans.ttf", 0, 0.02f);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(TextBlockGetFontPtr(again), nullptr);
    EXPECT_EQ(FontCacheCount(), 1u);
    TextBlockClose(again);
}

TEST(TextBlockFlags, JustificationsAndStringFlagsMapAsDocumented) {
    struct JustCase {
        uint32_t flags, vert, horz;
    };
    const JustCase cases[] = {
        {0x0, 1, 1}, {0x1, 1, 0}, {0x2, 1, 1},  {0x4, 1, 2},  {0x5, 1, 2},   // left + right: right
        {0x3, 1, 1}, {0x8, 0, 1}, {0x20, 2, 1}, {0x28, 0, 1}, {0x10, 1, 1},  // top + bottom: top
    };
    for (const JustCase& c : cases) {
        EXPECT_EQ(TextBlockVertJustification(c.flags), c.vert) << c.flags;
        EXPECT_EQ(TextBlockHorzJustification(c.flags), c.horz) << c.flags;
    }
    const uint32_t pairs[][2] = {
        {0x40, 0x2},      {0x80, 0x20},   {0x100, 0x1},    {0x200, 0x4},    {0x400, 0x8},
        {0x800, 0x10},    {0x1000, 0x40}, {0x2000, 0x100}, {0x4000, 0x200}, {0x8000, 0x400},
        {0x10000, 0x800}, {0x3F, 0},      {0x20000, 0},
    };
    for (const auto& p : pairs) {
        EXPECT_EQ(TextBlockStringFlags(p[0]), p[1]) << p[0];
    }
    EXPECT_EQ(TextBlockGxFontFlags(5), EGxFontFlags_Outline | EGxFontFlags_ThickOutline);
    EXPECT_EQ(TextBlockGxFontFlags(2), EGxFontFlags_Monochrome);
}

TEST_F(TextBlockTest, MeasuresComeBackInScreenUnits) {
    HTEXTFONT__* font = TextBlockGenerateFont("DejaVuSans.ttf", 0, 0.03f);
    ASSERT_NE(font, nullptr);
    CGxFont* gx = TextBlockGetFontPtr(font);
    const char* text = "Harbour lanterns";
    float ours = -1.0f;
    TextBlockGetTextExtent(font, text, uint32_t(std::strlen(text)), 0.03f, &ours, 0.0f, 0);
    float theirs = -1.0f;
    GxuFontGetTextExtent(gx, text, uint32_t(std::strlen(text)), 0.03f / 0.6f, &theirs, 0.0f, 0);
    EXPECT_GT(ours, 0.0f);
    EXPECT_FLOAT_EQ(ours, theirs * 0.8f);

    // Wrapping at a third of the text's width gives several lines, and a
    // final line feed one more empty line that starts at the byte count.
    const char* para = "one two three four five six seven\n";
    uint32_t starts[2] = {0xFFFF, 0xFFFF};
    float width = 0.0f;
    TextBlockGetTextExtent(font, para, uint32_t(std::strlen(para)), 0.03f, &width, 0.0f, 0);
    uint32_t lines = TextBlockWrapText(font, para, 0.03f, width / 3.0f, starts, 2, 0.0f, 0);
    EXPECT_GE(lines, 4u);
    EXPECT_EQ(starts[0], 0u);
    EXPECT_GT(starts[1], 0u);
    uint32_t last[16] = {};
    uint32_t again = TextBlockWrapText(font, para, 0.03f, width / 3.0f, last, 16, 0.0f, 0);
    ASSERT_EQ(again, lines);
    EXPECT_EQ(last[lines - 1], std::strlen(para));
    float height = TextBlockGetWrappedTextHeight(font, para, 0.03f, width / 3.0f, 0.0f, 0);
    EXPECT_FLOAT_EQ(height, GxuFontGetWrappedTextHeight(gx, para, 0.05f, width / 3.0f / 0.8f, 0.0f, 0) * 0.6f);
    float used = 0.0f;
    uint32_t fit =
        TextBlockGetMaxCharsWithinWidth(font, text, 0.03f, ours / 2.0f, uint32_t(std::strlen(text)), &used, 0, 0);
    EXPECT_GT(fit, 0u);
    EXPECT_LT(fit, std::strlen(text));
    EXPECT_LE(used, ours / 2.0f + 1e-6f);
    uint32_t fromEnd = TextBlockGetMaxCharsWithinWidthFromEnd(font, text, 0.03f, ours / 2.0f,
                                                              uint32_t(std::strlen(text)), &used, 0, 0);
    EXPECT_GT(fromEnd, 0u);
    EXPECT_LT(fromEnd, std::strlen(text));
    // Widths go in as screen-unit x and spacings as y: what fits half the
    // text's width is what the font layer fits in that many window fractions.
    float theirsUsed = 0.0f;
    EXPECT_EQ(fit, GxuFontGetMaxCharsWithinWidth(gx, text, 0.05f, ours / 2.0f / 0.8f, uint32_t(std::strlen(text)),
                                                 &theirsUsed, 0.0f, 0));
    EXPECT_EQ(fromEnd, GxuFontGetMaxCharsWithinWidthFromEnd(gx, text, 0.05f, ours / 2.0f / 0.8f,
                                                            uint32_t(std::strlen(text)), &theirsUsed, 0.0f, 0));
    EXPECT_EQ(TextBlockWrapText(font, text, 0.03f, ours * 1.05f, last, 16, 0.0f, 0), 1u);
    EXPECT_FLOAT_EQ(TextBlockGetWrappedTextHeight(font, para, 0.03f, width / 3.0f, 0.01f, 0),
                    GxuFontGetWrappedTextHeight(gx, para, 0.05f, width / 3.0f / 0.8f, 0.01f / 0.6f, 0) * 0.6f);
    HTEXTBLOCK__* spaced =
        TextBlockCreate(font, para, CImVector(0xFFFFFFFFu), C3Vector(0.1f, 0.1f, 0.0f), 0.03f, 0.2f, 0.2f, 0, 0.0f, 0.01f);
    ASSERT_NE(spaced, nullptr);
    EXPECT_FLOAT_EQ(TextBlockGetStringPtr(spaced)->m_spacing, 0.01f / 0.6f);
    TextBlockClose(spaced);
    TextBlockClose(font);
}

TEST_F(TextBlockTest, BlocksTakeTheirPositionInWindowFractions) {
    HTEXTFONT__* font = TextBlockGenerateFont("DejaVuSans.ttf", 0, 0.03f);
    ASSERT_NE(font, nullptr);
    HTEXTBLOCK__* block = TextBlockCreate(font, "Tide", CImVector(0xFFFFFFFFu), C3Vector(0.4f, 0.3f, 0.0f), 0.03f, 0.2f,
                                          0.1f, 0x1 | 0x8, 0.0f, 0.0f);
    ASSERT_NE(block, nullptr);
    CGxString* s = TextBlockGetStringPtr(block);
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->m_position.x, 0.5f);
    EXPECT_FLOAT_EQ(s->m_position.y, 0.5f);
    EXPECT_EQ(s->m_horzJustification, GxHJ_Left);
    EXPECT_EQ(s->m_vertJustification, GxVJ_Top);
    TextBlockAnimate(block, C3Vector(0.08f, 0.06f, 0.0f));
    EXPECT_FLOAT_EQ(s->m_position.x, 0.1f);
    EXPECT_FLOAT_EQ(s->m_position.y, 0.1f);
    // A zero block width is refused by the font engine: no block.
    EXPECT_EQ(
        TextBlockCreate(font, "Tide", CImVector(0xFFFFFFFFu), C3Vector(0, 0, 0), 0.03f, 0.0f, 0.1f, 0, 0.0f, 0.0f),
        nullptr);
    TextBlockClose(block);
    TextBlockClose(font);
}

// The screen's stock fonts and system messages take the cache's font of the
// same face and height as a text block: one font object for all of them.
TEST(TextBlockFontUsers, ScreenFontsAndTextBlocksShareOneFont) {
    testsupport::TempFolder dir("textblock_users");
    std::filesystem::create_directories(dir.Path() + "/Fonts");
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", dir.Path() + "/Fonts/DejaVuSans.ttf");
    CoordinateSetAspectRatio(4.0f / 3.0f);
    QFile::SetBasePath((dir.Path() + "/").c_str());
    QFile::RebuildHash();
    ASSERT_NE(GxuFontInitialize(), 0);
    ScrnInitialize(0);
    CGxFont* stock = ScrnGetStockFont(0);
    ASSERT_NE(stock, nullptr);
    EXPECT_EQ(ScrnGetStockFont(1), stock);
    HTEXTFONT__* block =
        TextBlockGenerateFont("Fonts\\DejaVuSans.ttf", 0, NDCToDDCHeight(ScrnGetStockFontHeight(0)));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(TextBlockGetFontPtr(block), stock);
    EXPECT_EQ(FontCacheCount(), 1u);
    // The system messages' own font is the same entry when none is given.
    ASSERT_EQ(ZynSysMessageOutput::Initialize(), 1);
    EXPECT_EQ(FontCacheCount(), 1u);
    ZynSysMessageOutput::Shutdown();
    // The font lives while any user holds it.
    TextBlockClose(block);
    EXPECT_EQ(FontCacheCount(), 1u);
    EXPECT_EQ(ScrnGetStockFont(0), stock);
    ScrnDestroy();
    EXPECT_EQ(FontCacheCount(), 0u);
    QFile::Destroy();
    QRegDestroy();
}

}  // namespace
