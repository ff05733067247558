// Drawing strings on an offscreen OpenGL device (800 x 600): a string alone,
// its drop shadow one pixel right and down, batches that keep the caller's
// transforms and cache each string's matrices, the internal batch, a line
// longer than one index array, and a batch whose glyphs fill several draws.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TexTestUtil.h"
#include "gx/GxLeaks.h"
#include "gx/Gx.h"
#include "textures/StringBatch.h"
#include "textures/TextString.h"

namespace {

constexpr int kW = kTestWindowWidth, kH = kTestWindowHeight;
constexpr float kFont = 20.0f / 600.0f;
const char* const kBlock = "\xE2\x96\x88";  // U+2588, a glyph that fills its cell

class BatchTest : public TexDeviceSuite {
protected:
    void SetUp() override {
        ASSERT_NE(g_theGxDevicePtr, nullptr);
        ASSERT_TRUE(StartFonts());
        GxuFontWindowSizeChanged();
        ASSERT_EQ(g_widthPixels, uint32_t(kW));
        ASSERT_EQ(g_heightPixels, uint32_t(kH));
        ASSERT_TRUE(GxuFontCreateFont("DejaVuSans.ttf", kFont, m_font, 0));
        GxRsInit();
        GxXformSetViewport(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
        GxXformSetProjection(C44Matrix());
        GxXformSetView(C44Matrix());
        GxXformSet(GxXform_World, C44Matrix());
        GxSceneSetClearColor(CImVector(0xFF000000u));
        GxSceneClear(3);
    }
    void TearDown() override {
        GxuFontDestroyFont(m_font);
        GxuFontShutdown();
    }
    // A bottom-justified string: its line sits on the position.
    CGxString* Make(const char* text, float x, float y, uint32_t color = 0xFFFFFFFF, uint32_t flags = 0) {
        CGxString* s = nullptr;
        EXPECT_TRUE(GxuFontCreateString(m_font, text, kFont, C3Vector(x, y, 0), 1.0f, 1.0f, 0.0f, s, GxVJ_Bottom,
                                        GxHJ_Left, flags, CImVector(color), 0.0f));
        return s;
    }
    // Bounds (top-row based) of pixels of one colour; false when there are none.
    static bool Bounds(const std::vector<uint32_t>& px, uint32_t rgb, int& x0, int& y0, int& x1, int& y1) {
        x0 = y0 = 1 << 30;
        x1 = y1 = -1;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                if (px[size_t(y) * kW + x] == rgb) {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x);
                    y1 = std::max(y1, y);
                }
            }
        }
        return x1 >= 0;
    }
    static bool SameMatrix(const C44Matrix& a, const C44Matrix& b) { return !(a != b); }
    CGxFont* m_font = nullptr;
};

TEST_F(BatchTest, StringAndItsShadowLandOnTheirPixels) {
    CGxString* s = Make(kBlock, 0.25f, 0.5f);
    GxuFontRender(s);
    int x0, y0, x1, y1;
    ASSERT_TRUE(Bounds(TestWindowColors(), 0xFFFFFF, x0, y0, x1, y1));
    // x = 200 + bearing; the line's bottom at 300 pixels from the bottom.
    EXPECT_NEAR(x0, 200, 2);
    EXPECT_LE(y1, kH - 300 + 2);
    EXPECT_GE(y1 - y0 + 1, 16);
    EXPECT_LE(y1 - y0 + 1, 21);
    // A red shadow shows one pixel right and one down of the text.
    GxSceneClear(3);
    GxuFontAddShadow(s, CImVector(0xFFFF0000u), C2Vector(0.00125f, -0.00125f));
    GxuFontRender(s);
    std::vector<uint32_t> px = TestWindowColors();
    int sx0, sy0, sx1, sy1, tx0, ty0, tx1, ty1;
    ASSERT_TRUE(Bounds(px, 0xFFFFFF, tx0, ty0, tx1, ty1));
    ASSERT_TRUE(Bounds(px, 0xFF0000, sx0, sy0, sx1, sy1));
    EXPECT_EQ(sx1, tx1 + 1);
    EXPECT_EQ(sy1, ty1 + 1);
    GxuFontDestroyString(s);
}

TEST_F(BatchTest, BatchesDrawEveryStringAndKeepTheCallersTransforms) {
    C44Matrix projection;
    projection.m00 = 0.5f;
    GxXformSetProjection(projection);
    CGxStringBatch* batch = GxuFontCreateBatch();
    // An empty batch draws nothing and changes nothing.
    EXPECT_TRUE(GxuFontRenderBatch(batch));
    int x0, y0, x1, y1;
    EXPECT_FALSE(Bounds(TestWindowColors(), 0xFFFFFF, x0, y0, x1, y1));
    CGxString* a = Make(kBlock, 0.1f, 0.5f, 0xFF00FF00);
    CGxString* b = Make(kBlock, 0.6f, 0.5f, 0xFF0000FF);
    EXPECT_TRUE(GxuFontAddToBatch(batch, a));
    EXPECT_TRUE(GxuFontAddToBatch(batch, b));
    EXPECT_TRUE(GxuFontAddToBatch(batch, b));  // once, at the end
    EXPECT_FALSE(GxuFontAddToBatch(batch, nullptr));
    EXPECT_FALSE(GxuFontAddToBatch(nullptr, a));
    EXPECT_TRUE(GxuFontRenderBatch(batch));
    std::vector<uint32_t> px = TestWindowColors();
    ASSERT_TRUE(Bounds(px, 0x00FF00, x0, y0, x1, y1));
    EXPECT_NEAR(x0, 80, 2);
    ASSERT_TRUE(Bounds(px, 0x0000FF, x0, y0, x1, y1));
    EXPECT_NEAR(x0, 480, 2);
    C44Matrix after;
    GxXformProjection(after);
    EXPECT_TRUE(SameMatrix(after, projection));
    // Matrices are cached per string and dropped when it moves or leaves.
    ASSERT_NE(FindStringMatrix(a), nullptr);
    C44Matrix view = FindStringMatrix(a)->m_view;
    EXPECT_FLOAT_EQ(view.m30, 80.0f);
    GxuFontSetStringPosition(a, C3Vector(0.2f, 0.5f, 0.0f));
    EXPECT_EQ(FindStringMatrix(a), nullptr);
    GxSceneClear(3);
    GxuFontRenderBatch(batch);
    ASSERT_TRUE(Bounds(TestWindowColors(), 0x00FF00, x0, y0, x1, y1));
    EXPECT_NEAR(x0, 160, 2);
    EXPECT_TRUE(GxuFontClearBatch(batch));
    EXPECT_EQ(FindStringMatrix(b), nullptr);
    EXPECT_EQ(b->m_batch, nullptr);
    // Destroyed batches are reused; a string destroyed while batched leaves it.
    GxuFontAddToBatch(batch, a);
    GxuFontDestroyString(a);
    EXPECT_TRUE(GxuFontDestroyBatch(batch));
    EXPECT_EQ(GxuFontCreateBatch(), batch);
    GxuFontDestroyBatch(batch);
    GxuFontDestroyString(b);
}

TEST_F(BatchTest, InternalBatchEmptiesAfterRenderAndScratchStrings) {
    CGxString* s = Make(kBlock, 0.5f, 0.5f);
    EXPECT_TRUE(GxuFontAddToInternalBatch(s));
    EXPECT_FALSE(GxuFontAddToInternalBatch(nullptr));
    GxuFontRenderInternalBatch();
    int x0, y0, x1, y1;
    EXPECT_TRUE(Bounds(TestWindowColors(), 0xFFFFFF, x0, y0, x1, y1));
    EXPECT_EQ(s->m_batch, nullptr);
    GxSceneClear(3);
    GxuFontRenderInternalBatch();
    EXPECT_FALSE(Bounds(TestWindowColors(), 0xFFFFFF, x0, y0, x1, y1));
    GxuFontDestroyString(s);
    // Scratch strings: an empty text succeeds and draws nothing.
    uint32_t live = GxuFontStringCount();
    EXPECT_EQ(GxuFontRenderString(m_font, "", kFont, C3Vector(0.1f, 0.1f, 0), CImVector(0xFFFFFFFFu), 1, 1, GxVJ_Bottom,
                                  GxHJ_Left, 0, 0, 0),
              1);
    EXPECT_FALSE(Bounds(TestWindowColors(), 0xFFFFFF, x0, y0, x1, y1));
    EXPECT_EQ(GxuFontRenderString(m_font, kBlock, kFont, C3Vector(0.1f, 0.1f, 0), CImVector(0xFFFFFFFFu), 1, 1,
                                  GxVJ_Bottom, GxHJ_Left, 0, 0, 0),
              1);
    EXPECT_TRUE(Bounds(TestWindowColors(), 0xFFFFFF, x0, y0, x1, y1));
    EXPECT_NEAR(x0, 80, 2);
    EXPECT_EQ(GxuFontStringCount(), live);
    EXPECT_DEATH(GxuFontRenderString(nullptr, "a", kFont, C3Vector(), CImVector(), 1, 1, GxVJ_Top, GxHJ_Left, 0, 0, 0),
                 "font");
}

TEST_F(BatchTest, LongLinesDrawInParts) {
    // 20,000 glyphs on one page record: drawn in parts of whole quads. The
    // first and a late part both reach the window.
    std::string text(20000, 'i');
    text[0] = text[19999] = 'M';
    CGxString* s = nullptr;
    ASSERT_TRUE(GxuFontCreateString(m_font, text.c_str(), kFont, C3Vector(0, 0.5f, 0), 1000.0f, 1.0f, 0.0f, s,
                                    GxVJ_Bottom, GxHJ_Right, 0, CImVector(0xFFFFFFFFu), 0.0f));
    ASSERT_EQ(s->m_textBlock.m_lines[0]->m_textures[0]->m_verts.size(), 80000u);
    // Right-justified, the line ends at 720 pixels; every glyph in view
    // belongs to the last part (quads past 16,384).
    GxuFontSetStringPosition(s, C3Vector(0.9f - 1000.0f, 0.5f, 0));
    GxuFontRender(s);
    int x0, y0, x1, y1;
    EXPECT_TRUE(Bounds(TestWindowColors(), 0xFFFFFF, x0, y0, x1, y1));
    EXPECT_LE(x1, 720 + 2);
    GxuFontDestroyString(s);
}

TEST_F(BatchTest, ABatchOfManyStringsDrawsLikeTheStringsOneByOne) {
    // 40 shadowed strings of 250 glyphs: 20,000 quads, more than one vertex
    // lock holds. The batch must put every pixel where drawing the strings
    // one by one puts it, shadows under their own text and over the strings
    // before them.
    std::vector<CGxString*> strings;
    CGxStringBatch* batch = GxuFontCreateBatch();
    for (int i = 0; i < 40; ++i) {
        std::string text;
        for (int k = 0; k < 250; ++k) {
            text += "iMo."[(i + k) % 4];
        }
        uint32_t color = 0xFF000000u | uint32_t(0x10203 * (i + 20));
        CGxString* s = Make(text.c_str(), float(i % 3) * 0.01f - 0.2f * float(i % 2), float(i) * 0.024f + 0.01f, color);
        GxuFontAddShadow(s, CImVector(0xFF000000u | uint32_t(0x30201 * i)), C2Vector(0.00125f, -0.00125f));
        GxuFontAddToBatch(batch, s);
        strings.push_back(s);
    }
    GxuFontRenderBatch(batch);
    std::vector<uint32_t> batched = TestWindowColors();
    GxSceneClear(3);
    for (CGxString* s : strings) {
        GxuFontRender(s);
    }
    std::vector<uint32_t> alone = TestWindowColors();
    EXPECT_EQ(batched, alone);
    // The last string, drawn in the last part, reached the window.
    int x0, y0, x1, y1;
    EXPECT_TRUE(Bounds(batched, (0x10203u * 59) & 0xFFFFFF, x0, y0, x1, y1));
    GxuFontDestroyBatch(batch);
    for (CGxString* s : strings) {
        GxuFontDestroyString(s);
    }
}

}  // namespace

// In a batch a world string tests and writes depth, and a screen string does
// neither: a screen string drawn after a nearer world string still covers it,
// while a farther world string stays hidden behind the nearer one.
TEST_F(BatchTest, WorldStringsInABatchUseDepthAndScreenStringsDoNot) {
    auto world = [&](float z, uint32_t color) {
        CGxString* s = nullptr;
        // 20 world units high under the batch's pixel projection; the block
        // top at half the window, so the line spans rows 280 to 300.
        EXPECT_TRUE(GxuFontCreateString(m_font, kBlock, 20.0f, C3Vector(0.1f, 0.0f, z), 800.0f, 0.5f, 0.0f, s,
                                        GxVJ_Top, GxHJ_Left, EGxStringFlags_World, CImVector(color), 0.0f));
        return s;
    };
    CGxString* nearGreen = world(-0.5f, 0xFF00FF00);
    CGxString* farRed = world(0.5f, 0xFFFF0000);
    CGxString* screenBlue = Make(kBlock, 0.1f, 280.0f / 600.0f, 0xFF0000FF);
    // World strings are fogged: a fog that starts far away leaves their colours.
    GxRsSet(GxRs_FogStart, 1000.0f);
    GxRsSet(GxRs_FogEnd, 2000.0f);
    CGxStringBatch* batch = GxuFontCreateBatch();
    GxuFontAddToBatch(batch, nearGreen);
    GxuFontAddToBatch(batch, farRed);
    GxuFontRenderBatch(batch);
    std::vector<uint32_t> px = TestWindowColors();
    int x0, y0, x1, y1;
    EXPECT_TRUE(Bounds(px, 0x00FF00, x0, y0, x1, y1));
    EXPECT_FALSE(Bounds(px, 0xFF0000, x0, y0, x1, y1));
    GxuFontClearBatch(batch);
    GxuFontAddToBatch(batch, nearGreen);
    GxuFontAddToBatch(batch, screenBlue);
    GxSceneClear(3);
    GxuFontRenderBatch(batch);
    px = TestWindowColors();
    ASSERT_TRUE(Bounds(px, 0x0000FF, x0, y0, x1, y1));
    EXPECT_NEAR(x0, 80, 2);
    EXPECT_FALSE(Bounds(px, 0x00FF00, x0, y0, x1, y1));
    // Drawn alone, a screen string ignores the caller's depth test too.
    GxuFontClearBatch(batch);
    GxuFontAddToBatch(batch, nearGreen);
    GxSceneClear(3);
    GxuFontRenderBatch(batch);
    GxRsSet(GxRs_DepthTest, 1);
    GxuFontRender(screenBlue);
    GxRsSet(GxRs_DepthTest, 0);
    px = TestWindowColors();
    EXPECT_TRUE(Bounds(px, 0x0000FF, x0, y0, x1, y1));
    EXPECT_FALSE(Bounds(px, 0x00FF00, x0, y0, x1, y1));
    GxuFontDestroyBatch(batch);
    GxuFontDestroyString(nearGreen);
    GxuFontDestroyString(farRed);
    GxuFontDestroyString(screenBlue);
}
