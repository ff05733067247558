// Text strings laid out with DejaVu Sans at 16 pixels in a 640 x 480 window
// (no device): lines and glyphs of escape codes, colour runs, hyperlink
// rectangles, justification, block limits, the alpha fade and the shadow's
// colours, long lines, and strings outliving their font or a window change.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "TexTestUtil.h"
#include "textures/StringBatch.h"
#include "textures/TextString.h"

namespace {

constexpr float kH = 16.0f / 480.0f;

class TextStringTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartFonts());
        ASSERT_EQ(g_heightPixels, 480u);
        ASSERT_TRUE(GxuFontCreateFont("DejaVuSans.ttf", kH, m_font, 0));
    }
    void TearDown() override {
        for (CGxString*& s : m_made) {
            GxuFontDestroyString(s);
        }
        GxuFontDestroyFont(m_font);
        GxuFontShutdown();
    }
    CGxString* Make(const char* text, uint32_t flags = 0, float blockWidth = 1.0f, float blockHeight = 1.0f,
                    EGxFontHJusts h = GxHJ_Left, uint32_t color = 0xFFFFFFFF, float height = kH) {
        CGxString* s = nullptr;
        EXPECT_TRUE(GxuFontCreateString(m_font, text, height, C3Vector(0.1f, 0.2f, 0.5f), blockWidth, blockHeight, 0.0f,
                                        s, GxVJ_Top, h, flags, CImVector(color), 0.0f));
        m_made.push_back(s);
        return s;
    }
    // Quads of one line on page 0 (every glyph of these tests is there).
    static uint32_t Glyphs(const CGxString* s, size_t line) {
        const IGXUTEXTLINE* l = s->m_textBlock.m_lines[line];
        return l->m_textures.empty() ? 0 : uint32_t(l->m_textures[0]->m_verts.size() / 4);
    }
    static const TEXTLINETEXTURE* Page0(const CGxString* s, size_t line) {
        return s->m_textBlock.m_lines[line]->m_textures[0];
    }
    // Origin of glyph k of a line: its left vertex less the rounded-up bearing.
    float Origin(const CGxString* s, size_t line, uint32_t k, uint32_t code) {
        float bearing = m_font->m_glyphBitmaps.at(code)->m_bearingX;
        return Page0(s, line)->m_verts[4 * k].pos.x - std::ceil(bearing);
    }
    float Advance(uint32_t code) {
        m_font->NewCodeDesc(code);
        return std::ceil(m_font->GetCharAdvance(code));
    }
    CGxFont* m_font = nullptr;
    std::vector<CGxString*> m_made;
};

TEST_F(TextStringTest, LinesAndGlyphsOfEscapeCodes) {
    struct Case {
        const char* text;
        std::vector<uint32_t> glyphs;  // per line
    } cases[] = {
        {"", {}},
        {"\n", {0}},
        {"\n\n", {0, 0}},
        {"ab|nc", {2, 1}},
        {"a\nbc", {1, 2}},
        {"a||b", {3}},
        {"|cFF00FF00ab|rc", {3}},
        {"|cFF00FF0Gab", {12}},  // not a colour: every byte is a glyph
        {"x|Hitem:1|h[y]|hz", {5}},
        {"|n|nq", {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CGxString* s = Make(c.text);
        ASSERT_EQ(s->m_textBlock.m_lines.size(), c.glyphs.size());
        for (size_t i = 0; i < c.glyphs.size(); ++i) {
            EXPECT_EQ(Glyphs(s, i), c.glyphs[i]) << "line " << i;
            for (const TEXTLINETEXTURE* r : s->m_textBlock.m_lines[i]->m_textures) {
                EXPECT_EQ(r->m_indices.size(), r->m_verts.size() / 4 * 6);
                EXPECT_EQ(r->m_colors.size(), r->m_verts.size());
            }
        }
    }
    // The pen: glyph origins advance by the steps, rounded to whole pixels,
    // lines go down by one line height from the first line's baseline at -h.
    CGxString* s = Make("AV|nW");
    float step = std::floor(m_font->ComputeStep('A', 'V') + 0.5f);
    EXPECT_FLOAT_EQ(Origin(s, 0, 0, 'A'), 0.0f);
    EXPECT_FLOAT_EQ(Origin(s, 0, 1, 'V'), step);
    const VERT* v = Page0(s, 0)->m_verts.data();
    float dy = float(m_font->m_glyphBitmaps.at('A')->m_yOffset);
    EXPECT_FLOAT_EQ(v[0].pos.y, -16.0f + dy);
    EXPECT_FLOAT_EQ(v[3].pos.y, 0.0f + dy);
    EXPECT_FLOAT_EQ(v[0].pos.z, 0.0f);  // screen strings are flat
    EXPECT_FLOAT_EQ(Page0(s, 1)->m_verts[0].pos.y, -32.0f + float(m_font->m_glyphBitmaps.at('W')->m_yOffset));
    // Texture coordinates: 0 left-bottom, 1 right-bottom, 2 right-top, 3 left-top.
    const float* tc = m_font->m_glyphBitmaps.at('A')->m_textureCoords;
    EXPECT_FLOAT_EQ(v[0].tc.x, tc[1]);
    EXPECT_FLOAT_EQ(v[0].tc.y, tc[2]);
    EXPECT_FLOAT_EQ(v[2].tc.x, tc[3]);
    EXPECT_FLOAT_EQ(v[2].tc.y, tc[0]);
    // Six indices per quad: 4k, 4k+1, 4k+3, 4k+1, 4k+2, 4k+3.
    const uint16_t* ix = Page0(s, 0)->m_indices.data();
    EXPECT_EQ(std::vector<uint16_t>(ix + 6, ix + 12), (std::vector<uint16_t>{4, 5, 7, 5, 6, 7}));
}

TEST_F(TextStringTest, ColourRunsCarryAcrossLinesAndTakeTheStringsAlpha) {
    // String alpha 0x80: codes keep their colour but take the string's alpha.
    CGxString* s = Make("a|cFF00FF00b|rc|c0000FF00d", 0, 1.0f, 1.0f, GxHJ_Left, 0x80FFFFFF);
    const auto& colors = Page0(s, 0)->m_colors;
    ASSERT_EQ(colors.size(), 16u);
    EXPECT_EQ(colors[0].value, 0x80FFFFFFu);
    EXPECT_EQ(colors[4].value, 0x8000FF00u);
    EXPECT_EQ(colors[8].value, 0x80FFFFFFu);   // |r: the string's colour, not the previous code's
    EXPECT_EQ(colors[12].value, 0x8000FF00u);  // alpha pair 00 still takes the string's alpha
    // A colour run goes on over a wrapped line until |r.
    float narrow = Advance('w') * 6.0f / 640.0f;
    CGxString* wrapped = Make("|cFFFF0000www www|r www", 0, narrow);
    ASSERT_EQ(wrapped->m_textBlock.m_lines.size(), 3u);
    EXPECT_EQ(Page0(wrapped, 1)->m_colors[0].value, 0xFFFF0000u);
    EXPECT_EQ(Page0(wrapped, 2)->m_colors[0].value, 0xFFFFFFFFu);
    // Fixed colour: no colours are kept; SetColor needs no new layout.
    CGxString* fixed = Make("ab", EGxStringFlags_FixedColor);
    EXPECT_TRUE(Page0(fixed, 0)->m_colors.empty());
    const VERT* before = Page0(fixed, 0)->m_verts.data();
    EXPECT_TRUE(GxuFontSetStringColor(fixed, CImVector(0xFF00FF00u)));
    EXPECT_EQ(Page0(fixed, 0)->m_verts.data(), before);
    EXPECT_EQ(fixed->m_color.value, 0xFF00FF00u);
}

TEST_F(TextStringTest, HyperlinkRectanglesPerLinePart) {
    const GXUFONTHYPERLINKINFO* info = nullptr;
    CGxString* plain = Make("no links here");
    EXPECT_EQ(GxuFontStringHyperLinkInfo(plain, info), 0u);
    EXPECT_EQ(info, nullptr);
    EXPECT_EQ(GxuFontStringHyperLinkInfo(nullptr, info), 0u);

    CGxString* s = Make("x |Hitem:7|h[ab]|h y");
    ASSERT_EQ(GxuFontStringHyperLinkInfo(s, info), 1u);
    EXPECT_EQ(std::string(info[0].link, info[0].linkLength), "item:7");
    float left = Origin(s, 0, 2, '[');  // glyphs: x, space, [, a, b, ], space, y
    float rightEdge = Origin(s, 0, 5, ']') + std::floor(m_font->ComputeStep(']', 'h') + 0.5f);
    EXPECT_FLOAT_EQ(info[0].left * 640.0f, left);
    EXPECT_FLOAT_EQ(info[0].right * 640.0f, rightEdge);
    EXPECT_FLOAT_EQ(info[0].bottom * 480.0f, -16.0f);
    EXPECT_FLOAT_EQ(info[0].top * 480.0f, 0.0f);

    // Wrapped over two lines: two parts with the same target; the second
    // starts at its line's start and lies one line lower.
    float narrow = Advance('w') * 6.0f / 640.0f;
    CGxString* w = Make("|Hlink|h[www www]|h", 0, narrow);
    ASSERT_EQ(w->m_textBlock.m_lines.size(), 2u);
    ASSERT_EQ(GxuFontStringHyperLinkInfo(w, info), 2u);
    EXPECT_EQ(info[0].link, info[1].link);
    EXPECT_EQ(info[0].linkLength, 4u);
    EXPECT_FLOAT_EQ(info[0].left, 0.0f);
    EXPECT_FLOAT_EQ(info[1].left, 0.0f);
    EXPECT_NEAR(info[0].right * 640.0f, Origin(w, 0, 3, 'w') + Advance('w'), 1e-3);  // end of line 1
    EXPECT_NEAR(info[1].bottom * 480.0f, -32.0f, 1e-3);
    EXPECT_NEAR(info[1].top * 480.0f, -16.0f, 1e-3);
    // Ignored hyperlinks are plain text.
    CGxString* ignored = Make("|Hl|h[a]|h", EGxStringFlags_IgnoreHyperlinks);
    EXPECT_EQ(GxuFontStringHyperLinkInfo(ignored, info), 0u);
    EXPECT_EQ(Glyphs(ignored, 0), 10u);
}

TEST_F(TextStringTest, JustificationBlockLimitsAndMinimumHeight) {
    const char* text = "wide words";
    float width = 0.0f;
    InternalGetTextExtent(m_font, text, 10, kH, &width, 0);
    float px = std::floor(width * 640.0f + 0.5f);
    CGxString* right = Make(text, 0, 0.5f, 1.0f, GxHJ_Right);
    CGxString* centre = Make(text, 0, 0.5f, 1.0f, GxHJ_Center);
    EXPECT_FLOAT_EQ(Origin(right, 0, 0, 'w'), -px);
    EXPECT_FLOAT_EQ(Origin(centre, 0, 0, 'w'), -std::floor(width * 0.5f * 640.0f + 0.5f));
    // The anchor: block right edge (or middle), block top edge.
    EXPECT_FLOAT_EQ(right->m_anchorOffset[0], (0.1f + 0.5f) * 640.0f);
    EXPECT_FLOAT_EQ(centre->m_anchorOffset[0], (0.1f + 0.25f) * 640.0f);
    EXPECT_FLOAT_EQ(right->m_anchorOffset[1], (0.2f + 1.0f) * 480.0f);
    // Middle: the text's height centred in the block; bottom: the text sits on
    // the position. Two lines of 16 pixels are 32 high.
    for (EGxFontVJusts v : {GxVJ_Middle, GxVJ_Bottom}) {
        CGxString* two = nullptr;
        ASSERT_TRUE(GxuFontCreateString(m_font, "a\nb", kH, C3Vector(0.1f, 0.2f, 0.0f), 1.0f, 1.0f, 0.0f, two, v,
                                        GxHJ_Left, 0, CImVector(0xFFFFFFFFu), 0.0f));
        m_made.push_back(two);
        EXPECT_FLOAT_EQ(two->m_textHeight, 32.0f);
        const float y = 0.2f * 480.0f;
        EXPECT_FLOAT_EQ(two->m_anchorOffset[1], v == GxVJ_Middle ? y + 32.0f + (480.0f - 32.0f) * 0.5f : y + 32.0f)
            << int(v);
    }
    // Drawn larger than the font's pixels, each step is scaled and then
    // rounded to the nearest pixel, halves up: "AA" steps 11 pixels at 16,
    // 16.5 at 24, drawn 17 apart.
    CGxString* scaled = Make("AA", 0, 1.0f, 1.0f, GxHJ_Left, 0xFFFFFFFF, 1.5f * kH);
    const float step = 1.5f * m_font->ComputeStep('A', 'A');
    ASSERT_EQ(step - std::floor(step), 0.5f);
    EXPECT_FLOAT_EQ(Origin(scaled, 0, 1, 'A') - Origin(scaled, 0, 0, 'A'), std::floor(step + 0.5f));

    // One line height of block, or the single-line flag: one line only.
    std::string longText(400, 'x');
    for (size_t i = 8; i < longText.size(); i += 9) {
        longText[i] = ' ';
    }
    EXPECT_GT(Make(longText.c_str(), 0, 0.3f)->m_textBlock.m_lines.size(), 1u);
    EXPECT_EQ(Make(longText.c_str(), 0, 0.3f, kH)->m_textBlock.m_lines.size(), 1u);
    EXPECT_EQ(Make(longText.c_str(), EGxStringFlags_SingleLine, 0.3f)->m_textBlock.m_lines.size(), 1u);
    // A block narrower than one character: empty lines until the height is used.
    CGxString* narrow = Make("www", 0, 0.001f, 2.5f * kH);
    ASSERT_EQ(narrow->m_textBlock.m_lines.size(), 3u);
    EXPECT_EQ(Glyphs(narrow, 0), 0u);
    // Below 2 pixels a screen string is laid out 2 pixels high.
    CGxString* tiny = Make("a", 0, 1.0f, 1.0f, GxHJ_Left, 0xFFFFFFFF, 0.0005f);
    EXPECT_FLOAT_EQ(tiny->m_scaledHeight, 2.0f / 480.0f);
    // Bad arguments are fatal argument reports.
    CGxString* out = nullptr;
    EXPECT_DEATH(GxuFontCreateString(m_font, "a", 0.0f, C3Vector(), 1, 1, 0, out, GxVJ_Top, GxHJ_Left, 0,
                                     CImVector(0xFFFFFFFFu), 0),
                 "fontHeight");
    EXPECT_DEATH(GxuFontCreateString(m_font, "a", kH, C3Vector(), 1, 1, 0, out, GxVJ_Last, GxHJ_Left, 0,
                                     CImVector(0xFFFFFFFFu), 0),
                 "vertJustification");
    EXPECT_DEATH(GxuFontCreateString(m_font, "a", kH, C3Vector(), 0, 1, 0, out, GxVJ_Top, GxHJ_Left, 0,
                                     CImVector(0xFFFFFFFFu), 0),
                 "blockWidth");
}

TEST_F(TextStringTest, GradientFadesGlyphByGlyph) {
    CGxString* s = Make("abcdefghij");
    auto alphas = [&](uint32_t glyph) {
        const auto& c = Page0(s, 0)->m_colors;
        return std::make_pair(int(c[4 * glyph].a()), int(c[4 * glyph + 1].a()));  // left, right
    };
    EXPECT_EQ(GxuFontStringSetGradient(s, 2, 4), 0);
    const int expected[10][2] = {{255, 255}, {255, 255}, {255, 192}, {192, 129}, {129, 66},
                                 {66, 3},    {3, 0},     {0, 0},     {0, 0},     {0, 0}};
    for (uint32_t g = 0; g < 10; ++g) {
        EXPECT_EQ(alphas(g), std::make_pair(expected[g][0], expected[g][1])) << "glyph " << g;
        // Vertices 0 and 3 are the left edge, 1 and 2 the right.
        const auto& c = Page0(s, 0)->m_colors;
        EXPECT_EQ(c[4 * g + 3].a(), c[4 * g].a());
        EXPECT_EQ(c[4 * g + 2].a(), c[4 * g + 1].a());
    }
    EXPECT_EQ(GxuFontStringSetGradient(s, 2, 4), 0);  // unchanged
    EXPECT_EQ(GxuFontStringSetGradient(s, 20, 4), 2);
    for (uint32_t g = 0; g < 10; ++g) {
        EXPECT_EQ(alphas(g), std::make_pair(255, 255));
    }
    EXPECT_EQ(GxuFontStringSetGradient(s, 0, 0), 0);
    EXPECT_EQ(alphas(0), std::make_pair(0, 0));
    EXPECT_EQ(GxuFontStringSetGradient(s, 8, 100), 1);  // the fade runs past the end
    EXPECT_EQ(GxuFontStringSetGradient(s, -1, 3), 2);
    EXPECT_EQ(GxuFontStringSetGradient(nullptr, 0, 1), -1);
    // The fade stays over a new layout (a colour change).
    GxuFontStringSetGradient(s, 2, 4);
    GxuFontSetStringColor(s, CImVector(0xFF00FF00u));
    EXPECT_EQ(alphas(3), std::make_pair(192, 129));
    EXPECT_EQ(Page0(s, 0)->m_colors[12].value & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(GxuFontStringSetGradient(Make(""), 0, 1), 2);
}

TEST_F(TextStringTest, ShadowColoursAndTheirFade) {
    CGxString* s = Make("abc", 0, 1.0f, 1.0f, GxHJ_Left, 0x80FFFFFF);
    GxuFontAddShadow(s, CImVector(0xFF102030u), C2Vector(0.002f, -0.002f));
    EXPECT_EQ(s->m_shadowColor.value, 0x80102030u);  // alpha capped by the string's
    EXPECT_TRUE(s->m_flags & EGxStringFlags_DropShadow);
    EXPECT_TRUE(Page0(s, 0)->m_shadowColors.empty());  // one colour, no fade: none kept
    GxuFontAddShadow(s, CImVector(0x40000000u), C2Vector(0.001f, -0.001f));
    EXPECT_EQ(s->m_shadowColor.value, 0x40000000u);
    EXPECT_FLOAT_EQ(s->m_shadowOffset.x, 0.001f);
    // With a fade the shadow gets colours per vertex and fades like the glyphs.
    EXPECT_EQ(GxuFontStringSetGradient(s, 1, 1), 0);
    const auto& shadow = Page0(s, 0)->m_shadowColors;
    ASSERT_EQ(shadow.size(), 12u);
    EXPECT_EQ(shadow[0].value, 0x40000000u);
    EXPECT_EQ(shadow[4].a(), 0x40);  // glyph 1: left edge shown
    EXPECT_EQ(shadow[5].a(), 0);     // right edge faded out
    EXPECT_EQ(shadow[8].a(), 0);
    EXPECT_EQ(s->m_shadowColorGradients.size(), 12u);
    // A shadow added while a fade is on is laid out at once, faded alike.
    CGxString* faded = Make("abc");
    ASSERT_EQ(GxuFontStringSetGradient(faded, 1, 1), 0);
    GxuFontAddShadow(faded, CImVector(0xFF000000u), C2Vector(0.001f, -0.001f));
    const auto& fadedShadow = Page0(faded, 0)->m_shadowColors;
    ASSERT_EQ(fadedShadow.size(), 12u);
    EXPECT_EQ(fadedShadow[4].a(), 0xFF);
    EXPECT_EQ(fadedShadow[5].a(), 0);
    // The shadow's alpha follows the string's colour down, never up.
    GxuFontSetStringColor(s, CImVector(0x20FFFFFFu));
    EXPECT_EQ(s->m_shadowColor.value, 0x20000000u);
    GxuFontSetStringColor(s, CImVector(0xFFFFFFFFu));
    EXPECT_EQ(s->m_shadowColor.value, 0x20000000u);
    // World strings never get a shadow.
    CGxString* world = Make("a", EGxStringFlags_World | EGxStringFlags_DropShadow);
    EXPECT_FALSE(world->m_flags & EGxStringFlags_DropShadow);
    GxuFontAddShadow(world, CImVector(0xFF000000u), C2Vector());
    EXPECT_FALSE(world->m_flags & EGxStringFlags_DropShadow);
}

// The one-walk measure of plain lines gives CalcWrapPoint's results exactly,
// line after line: bytes, the width's bits and the next line's start, for
// words that wrap, words wider than the block, breaks after hyphens, runs
// of spaces, kerned pairs, fixed-width steps, wrapping anywhere, world
// units and blocks narrower than one character.
TEST_F(TextStringTest, PlainLinesMeasureInOneWalkAsTheGeneralWrap) {
    const char* texts[] = {
        "the quick brown fox jumps over the lazy dog while seven wizards quietly hex mixed jars",
        "AVAVAVAVAV To Ty Yo WAVE kerned pairs LTAV",
        "Supercalifragilisticexpialidocious-and-more-hyphens-to-break-at-every-one",
        "   spaces    between     words   and trailing      ",
        "a|b|c pipes as glyphs",
        "x",
    };
    const float widths[] = {1.0f, 0.31f, 0.07f, 0.01f, 0.0f};
    const uint32_t flagSets[] = {EGxStringFlags_IgnorePipes, EGxStringFlags_IgnorePipes | EGxStringFlags_FixedWidth,
                                 EGxStringFlags_IgnorePipes | EGxStringFlags_WrapAnywhere,
                                 EGxStringFlags_IgnorePipes | EGxStringFlags_World,
                                 EGxStringFlags_IgnorePipes | EGxStringFlags_FixedSize};
    std::vector<CHARCODEDESC*> places;
    for (const char* text : texts) {
        for (float width : widths) {
            for (uint32_t flags : flagSets) {
                float h = (flags & EGxStringFlags_World) ? 16.0f : kH;
                ASSERT_TRUE(GxuTextIsPlain(text, uint32_t(std::strlen(text)), flags));
                const char* p = text;
                for (int line = 0; p && *p && line < 200; ++line) {
                    uint32_t bytesA = 0, bytesB = 0;
                    float widthA = -1, widthB = -2;
                    const char* nextA = nullptr;
                    const char* nextB = nullptr;
                    CalcWrapPoint(m_font, p, h, width, &bytesA, &widthA, &nextA, flags);
                    CalcPlainWrapPoint(m_font, p, uint32_t(std::strlen(p)), h, width, &bytesB, &widthB, &nextB, flags,
                                       places);
                    SCOPED_TRACE(std::string(text) + " width " + std::to_string(width) + " flags " +
                                 std::to_string(flags) + " line " + std::to_string(line));
                    ASSERT_EQ(bytesB, bytesA);
                    ASSERT_EQ(widthB, widthA);
                    ASSERT_EQ(nextB, nextA);
                    ASSERT_EQ(places.size(), bytesA);
                    for (uint32_t i = 0; i < bytesA; ++i) {
                        ASSERT_EQ(places[i], m_font->NewCodeDesc(uint8_t(p[i])));
                    }
                    if (nextA == p) {
                        break;  // a block too narrow for one character
                    }
                    p = nextA;
                }
            }
        }
    }
    EXPECT_FALSE(GxuTextIsPlain("a|cFF00FF00b", 12, 0));
    EXPECT_FALSE(GxuTextIsPlain("two\nlines", 9, EGxStringFlags_IgnorePipes));
    EXPECT_FALSE(GxuTextIsPlain("caf\xC3\xA9", 5, EGxStringFlags_IgnorePipes));
}

TEST_F(TextStringTest, LinesLongerThanOneIndexArray) {
    // 20,000 glyphs on one line and page: 16-bit indices cover 16,384 quads;
    // the rest is drawn with the same indices (FontRender), nothing is lost.
    std::string text(20000, 'i');
    CGxString* s = Make(text.c_str(), 0, 1000.0f);
    ASSERT_EQ(s->m_textBlock.m_lines.size(), 1u);
    const TEXTLINETEXTURE* r = Page0(s, 0);
    EXPECT_EQ(r->m_verts.size(), 80000u);
    ASSERT_EQ(r->m_indices.size(), 6u * GXU_MAX_GLYPHS_PER_DRAW);
    EXPECT_EQ(r->m_indices.back(), 65535);
}

TEST_F(TextStringTest, StringsOutliveFontsAndFollowWindowChanges) {
    // A fixed-size string takes the font's own height again after a window change.
    CGxString* fixed = Make("abc", EGxStringFlags_FixedSize, 1.0f, 1.0f, GxHJ_Left, 0xFFFFFFFF, 0.5f);
    EXPECT_FLOAT_EQ(fixed->m_fontHeight, 16.0f / 480.0f);
    uint32_t oldW = g_widthPixels, oldH = g_heightPixels;
    g_widthPixels = 800;
    g_heightPixels = 600;
    m_font->HandleScreenSizeChange();
    EXPECT_EQ(m_font->GetPixelSize(), 20u);
    EXPECT_FLOAT_EQ(fixed->m_fontHeight, 20.0f / 600.0f);
    EXPECT_EQ(fixed->m_layoutHeight, 600u);
    EXPECT_EQ(Glyphs(fixed, 0), 3u);
    g_widthPixels = oldW;
    g_heightPixels = oldH;
    m_font->HandleScreenSizeChange();
    // A page that lost glyphs marks the strings using it; the next draw lays
    // them out again when their glyphs are gone.
    CGxString* marked = Make("abc");
    marked->TexturePageEvicted(3);
    EXPECT_EQ(marked->m_needsRebuild, 0u);
    marked->TexturePageEvicted(0);
    EXPECT_EQ(marked->m_needsRebuild, 1u);
    m_font->ClearGlyphs();
    EXPECT_EQ(m_font->m_codeDescs.count('b'), 0u);
    GxuFontRender(marked);
    EXPECT_EQ(marked->m_needsRebuild, 0u);
    EXPECT_EQ(m_font->m_codeDescs.count('b'), 1u);
    EXPECT_EQ(Glyphs(marked, 0), 3u);
    // Destroying the font leaves its strings without geometry and without it.
    CGxFont* other = nullptr;
    ASSERT_TRUE(GxuFontCreateFont("DejaVuSerif.ttf", kH, other, 0));
    CGxString* orphan = nullptr;
    ASSERT_TRUE(GxuFontCreateString(other, "orphan", kH, C3Vector(), 1, 1, 0, orphan, GxVJ_Top, GxHJ_Left, 0,
                                    CImVector(0xFFFFFFFFu), 0));
    CGxStringBatch* batch = GxuFontCreateBatch();
    GxuFontAddToBatch(batch, orphan);
    GxuFontDestroyFont(other);
    EXPECT_EQ(orphan->m_currentFace, nullptr);
    EXPECT_TRUE(orphan->m_textBlock.m_lines.empty());
    EXPECT_EQ(orphan->m_batch, nullptr);
    GxuFontRender(orphan);  // nothing to draw
    GxuFontDestroyString(orphan);
    GxuFontDestroyBatch(batch);
    // Destroyed strings are reused; shutdown (TearDown) frees live ones too.
    uint32_t live = GxuFontStringCount();
    CGxString* a = Make("reuse");
    EXPECT_EQ(GxuFontStringCount(), live + 1);
    uint32_t free = GxuFontFreeStringCount();
    GxuFontDestroyString(m_made.back());
    EXPECT_EQ(m_made.back(), nullptr);
    EXPECT_EQ(GxuFontFreeStringCount(), free + 1);
    CGxString* b = Make("again");
    EXPECT_EQ(a, b);
    Make("left for shutdown");
    m_made.pop_back();
}

}  // namespace

// A string whose glyphs lost their places is marked, and laid out again
// (placing them anew) when it is next drawn.
TEST_F(TextStringTest, AStringThatLostItsGlyphsIsLaidOutAgainBeforeItsDraw) {
    CGxString* s = Make("abc");
    ASSERT_EQ(m_font->CheckStringGlyphs(s->m_text, s->m_flags), 1);
    for (uint32_t code = 0x100; m_font->m_codeDescs.count('a'); ++code) {
        m_font->NewCodeDesc(code);
        ASSERT_LT(code, 0x10000u);
    }
    EXPECT_EQ(s->m_needsRebuild, 1u);
    EXPECT_EQ(m_font->CheckStringGlyphs(s->m_text, s->m_flags), 0);
    GxuFontRender(s);
    EXPECT_EQ(s->m_needsRebuild, 0u);
    EXPECT_EQ(m_font->CheckStringGlyphs(s->m_text, s->m_flags), 1);
}

// The drop shadow is dropped at creation for world strings and for strings of
// outlined fonts, which carry their own dark edge.
TEST_F(TextStringTest, OutlinedFontsAndWorldStringsGetNoDropShadow) {
    EXPECT_TRUE(Make("a", EGxStringFlags_DropShadow)->m_flags & EGxStringFlags_DropShadow);
    EXPECT_FALSE(Make("a", EGxStringFlags_DropShadow | EGxStringFlags_World)->m_flags & EGxStringFlags_DropShadow);
    for (uint32_t outline : {uint32_t(EGxFontFlags_Outline), uint32_t(EGxFontFlags_ThickOutline)}) {
        CGxFont* font = nullptr;
        ASSERT_TRUE(GxuFontCreateFont("DejaVuSans.ttf", kH, font, outline));
        CGxString* s = nullptr;
        ASSERT_TRUE(GxuFontCreateString(font, "a", kH, C3Vector(0.1f, 0.2f, 0.0f), 1.0f, 1.0f, 0.0f, s, GxVJ_Top,
                                        GxHJ_Left, EGxStringFlags_DropShadow, CImVector(0xFFFFFFFFu), 0.0f));
        EXPECT_FALSE(s->m_flags & EGxStringFlags_DropShadow) << outline;
        // The glyph sits one pixel lower per pixel of outline, its cell that
        // much taller on both sides.
        const uint32_t ring = outline == EGxFontFlags_ThickOutline ? 2 : 1;
        const VERT* quad = s->m_textBlock.m_lines[0]->m_textures[0]->m_verts.data();
        const GLYPHBITMAPDATA* glyph = font->m_glyphBitmaps.at('a');
        const NVeltrax::CRect tweaks = GxGetFontTweaks();
        EXPECT_FLOAT_EQ(quad[0].pos.y, -16.0f - float(ring) + tweaks.maxy + float(glyph->m_yOffset)) << outline;
        EXPECT_FLOAT_EQ(quad[3].pos.y, -16.0f - float(ring) + 16.0f + float(2 * ring) + tweaks.miny +
                                           float(glyph->m_yOffset))
            << outline;
        GxuFontDestroyString(s);
        GxuFontDestroyFont(font);
    }
}
