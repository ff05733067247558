// Regions, textures, font strings, backdrops, the batches' quads and the
// XML format of regions, on frames of a UI root with the test install's
// images and fonts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DrawFixture.h"
#include "WidgetFixture.h"

namespace {

using NVeltrax::C3Vector;
using NVeltrax::CImVector;

class RegionTest : public uitest::DrawTest {};

constexpr const char kEmblem[] = "Interface\\FrameXML\\HarbourEmblem.tga";

CSimpleFrame* NewFrame(float w, float h) {
    auto* frame = new CSimpleFrame(nullptr);
    frame->SetWidth(w);
    frame->SetHeight(h);
    frame->SetPoint(FRAMEPOINT_BOTTOMLEFT, CSimpleTop::s_instance, FRAMEPOINT_BOTTOMLEFT, 0.1f, 0.1f, 1);
    CLayoutFrame::ResizeAllPending();
    return frame;
}

using uitest::FreeTrees;
using uitest::Load;
using uitest::Messages;

TEST_F(RegionTest, VertexColoursCarryTheFramesAlpha) {
    uitest::RunDrawSession([] {
        CSimpleFrame* frame = NewFrame(0.1f, 0.1f);
        auto* t = new CSimpleTexture(frame, DRAWLAYER_ARTWORK, 1);
        // Opaque white on an opaque frame stores nothing.
        t->SetVertexColor(CImVector(0xFFFFFFFFu));
        EXPECT_TRUE(t->m_colors.empty());
        // Alpha 200 on a frame of alpha 100 draws with 78 and reads back 200.
        frame->SetAlpha(100);
        t->SetVertexColor(CImVector(0xC8102030u));
        ASSERT_EQ(t->m_colors.size(), 1u);
        EXPECT_EQ(t->m_colors[0].value, 0x4E102030u);
        CImVector got;
        t->GetVertexColor(got);
        EXPECT_EQ(got.value, 0xC8102030u);
        // Opaque white on a translucent frame is kept for the alpha; back at
        // 255 it is dropped again.
        t->SetVertexColor(CImVector(0xFFFFFFFFu));
        frame->SetAlpha(255);
        EXPECT_TRUE(t->m_colors.empty());
        // A region attached to a frame of alpha 128 gets one white colour.
        frame->SetAlpha(128);
        auto* late = new CSimpleTexture(frame, DRAWLAYER_OVERLAY, 1);
        ASSERT_EQ(late->m_colors.size(), 1u);
        EXPECT_EQ(late->m_colors[0].value, 0x80FFFFFFu);
        late->GetVertexColor(got);
        EXPECT_EQ(got.value, 0xFFFFFFFFu);
        // Gradients: vertical puts the minimum at the bottom (1, 3),
        // horizontal on the left (0, 1); afterwards the colour reads white.
        frame->SetAlpha(255);
        t->SetVertexGradient(ORIENTATION_VERTICAL, CImVector(0xFF0000FFu), CImVector(0xFFFF0000u));
        ASSERT_EQ(t->m_colors.size(), 4u);
        EXPECT_EQ(t->m_colors[1].value, 0xFF0000FFu);
        EXPECT_EQ(t->m_colors[3].value, 0xFF0000FFu);
        EXPECT_EQ(t->m_colors[0].value, 0xFFFF0000u);
        t->SetVertexGradient(ORIENTATION_HORIZONTAL, CImVector(0xFF0000FFu), CImVector(0xFFFF0000u));
        EXPECT_EQ(t->m_colors[0].value, 0xFF0000FFu);
        EXPECT_EQ(t->m_colors[1].value, 0xFF0000FFu);
        EXPECT_EQ(t->m_colors[2].value, 0xFFFF0000u);
        t->GetVertexColor(got);
        EXPECT_EQ(got.value, 0xFFFFFFFFu);
        // A frame's alpha replaces its descendants' own, and reaches their
        // regions' colours.
        auto* child = new CSimpleFrame(frame);
        auto* grandchild = new CSimpleFrame(child);
        grandchild->SetAlpha(200);
        auto* deep = new CSimpleTexture(grandchild, DRAWLAYER_ARTWORK, 1);
        frame->SetAlpha(128);
        EXPECT_EQ(child->GetAlpha(), 128);
        EXPECT_EQ(grandchild->GetAlpha(), 128);
        ASSERT_EQ(deep->m_colors.size(), 1u);
        EXPECT_EQ(deep->m_colors[0].value, 0x80FFFFFFu);
        frame->SetAlpha(255);
        // The batch reads the colour array in place: a stride of 4 for four.
        CRenderBatch batch;
        t->SetTexture(kEmblem, 0);
        batch.QueueTexture(t);
        ASSERT_EQ(batch.Quads().size(), 1u);
        EXPECT_EQ(batch.Quads()[0].colors, t->m_colors.data());
        EXPECT_EQ(batch.Quads()[0].colorStride, 4u);
        EXPECT_EQ(batch.Quads()[0].positions, t->m_position);
    });
}

TEST_F(RegionTest, RegionsMoveBetweenLayersAndFrames) {
    uitest::RunDrawSession([] {
        CSimpleFrame* frame = NewFrame(0.1f, 0.1f);
        CSimpleFrame* other = NewFrame(0.1f, 0.1f);
        auto* a = new CSimpleTexture(frame, DRAWLAYER_ARTWORK, 1);
        auto* b = new CSimpleTexture(frame, DRAWLAYER_BORDER, 1);
        EXPECT_EQ(frame->DrawLayerRegions(DRAWLAYER_ARTWORK).size(), 1u);
        a->SetFrame(frame, DRAWLAYER_BORDER, 1);
        ASSERT_EQ(frame->DrawLayerRegions(DRAWLAYER_BORDER).size(), 2u);
        EXPECT_EQ(frame->DrawLayerRegions(DRAWLAYER_BORDER)[1], a);  // at the tail
        EXPECT_TRUE(frame->DrawLayerRegions(DRAWLAYER_ARTWORK).empty());
        a->Hide();
        a->Hide();
        EXPECT_EQ(frame->DrawLayerRegions(DRAWLAYER_BORDER).size(), 1u);
        a->Show();
        a->Show();
        EXPECT_EQ(frame->DrawLayerRegions(DRAWLAYER_BORDER).size(), 2u);
        b->SetFrame(other, DRAWLAYER_OVERLAY, 0);
        EXPECT_EQ(frame->Regions().size(), 1u);
        EXPECT_EQ(other->Regions().size(), 1u);
        EXPECT_TRUE(other->DrawLayerRegions(DRAWLAYER_OVERLAY).empty());
        EXPECT_EQ(b->GetLayoutParent(), other);
        // A region shown on a frame takes the frame's layout scale.
        other->SetLayoutScale(2.0f, false);
        auto* c = new CSimpleTexture(frame, DRAWLAYER_ARTWORK, 0);
        EXPECT_FLOAT_EQ(c->m_layoutScale, 1.0f);
        c->SetFrame(other, DRAWLAYER_ARTWORK, 1);
        EXPECT_FLOAT_EQ(c->m_layoutScale, 2.0f);
        delete c;
        delete b;
        EXPECT_TRUE(other->Regions().empty());
    });
}

TEST_F(RegionTest, TexturesKeepTheirImageCoordinatesAndQuad) {
    uitest::RunDrawSession([] {
        CSimpleFrame* frame = NewFrame(0.1f, 0.2f);
        auto* t = new CSimpleTexture(frame, DRAWLAYER_ARTWORK, 1);
        EXPECT_EQ(t->m_texCoord[1].y, 1.0f);
        EXPECT_EQ(t->m_texCoord[2].x, 1.0f);
        EXPECT_EQ(t->m_position[3].x, 0.0f);
        EXPECT_EQ(t->m_blend, GxBlend_Alpha);
        // No image: nothing is queued.
        CRenderBatch empty;
        t->Draw(&empty);
        EXPECT_EQ(empty.ItemCount(), 0u);
        EXPECT_TRUE(t->SetTexture(kEmblem, 0));
        HTEXTURE__* held = t->GetTextureHandle();
        // A file texture is made with the regions' filter mode of the moment.
        EXPECT_EQ(TextureObject(held)->gxTexFlags.Filter(), GxTex_Linear);
        {
            const EGxTexFilter before = CSimpleTexture::s_textureFilterMode;
            CSimpleTexture::s_textureFilterMode = GxTex_Nearest;
            auto* sharp = new CSimpleTexture(frame, DRAWLAYER_ARTWORK, 1);
            EXPECT_TRUE(sharp->SetTexture(kEmblem, 0));
            EXPECT_EQ(TextureObject(sharp->GetTextureHandle())->gxTexFlags.Filter(), GxTex_Nearest);
            CSimpleTexture::s_textureFilterMode = before;
            delete sharp;
        }
        {
            // A file that cannot be loaded still yields a texture, and its
            // load's messages go to the system messages of the ui category.
            static std::vector<std::string> s_messages;
            s_messages.clear();
            SysMsgEnable(1);
            SysMsgSetMinDisplayLevel(SYSMSG_INFO);
            SysMsgSetMaxDisplayLevel(SYSMSG_FATAL);
            SysMsgSetFilter(SYSMSG_CAT_UI);
            SysMsgSetCallback([](const char* text, SYSMSG_TYPE) { s_messages.push_back(text); });
            auto* lost = new CSimpleTexture(frame, DRAWLAYER_ARTWORK, 1);
            EXPECT_TRUE(lost->SetTexture("Interface\\FrameXML\\NoSuchChart.tga", 0));
            EXPECT_NE(lost->GetTextureHandle(), nullptr);
            SysMsgSetCallback(nullptr);
            SysMsgSetFilter(SYSMSG_CAT_ALL);
            std::string all;
            for (const std::string& m : s_messages) {
                all += m + "\n";
            }
            EXPECT_NE(all.find("NoSuchChart"), std::string::npos) << all;
            delete lost;
        }
        // Without a layout size the 32-pixel image is shown pixel for pixel
        // on a 1024-wide 4:3 screen.
        EXPECT_FLOAT_EQ(t->GetWidth(), NDCToDDCWidth(32.0f / 1024.0f));
        EXPECT_FLOAT_EQ(t->GetHeight(), NDCToDDCWidth(32.0f / 1024.0f));
        {
            // The height comes from the image's own pixel height.
            auto* edge = new CSimpleTexture(frame, DRAWLAYER_ARTWORK, 1);
            edge->SetTexture("Interface\\FrameXML\\HarbourEdge.tga", 0);
            EXPECT_FLOAT_EQ(edge->GetWidth(), NDCToDDCWidth(256.0f / 1024.0f));
            EXPECT_FLOAT_EQ(edge->GetHeight(), NDCToDDCWidth(32.0f / 1024.0f));
            delete edge;
        }
        EXPECT_TRUE(t->SetTexture("Interface\\FrameXML\\HarbourEmblem.ztx", 0));
        EXPECT_EQ(t->GetTextureHandle(), held);  // the same image, another extension
        t->SetTexCoord(CRect(0.0f, 0.0f, 1.0f, 0.5f));
        EXPECT_EQ(t->m_texCoord[2].x, 0.5f);
        EXPECT_EQ(t->m_texCoord[3].y, 1.0f);
        // The quad follows the layout rectangle; cut to the coordinates it
        // covers only the part they select.
        t->SetAllPoints(frame, 1);
        CLayoutFrame::ResizeAllPending();
        EXPECT_FLOAT_EQ(t->m_position[0].x, 0.1f);
        EXPECT_FLOAT_EQ(t->m_position[0].y, 0.3f);
        EXPECT_FLOAT_EQ(t->m_position[3].x, 0.2f);
        t->SetCutToTexCoords(1);
        t->SetTexCoord(CRect(0.0f, 0.0f, 1.0f, 0.25f));
        EXPECT_FLOAT_EQ(t->m_position[2].x - t->m_position[0].x, 0.025f);
        EXPECT_FLOAT_EQ(t->m_position[0].x, 0.1f);
        // v is measured from the rectangle's bottom too, and a new size cuts
        // the quad again.
        t->SetTexCoord(CRect(0.0f, 0.0f, 0.5f, 0.25f));
        EXPECT_FLOAT_EQ(t->m_position[0].y, 0.2f);
        EXPECT_FLOAT_EQ(t->m_position[1].y, 0.1f);
        frame->SetHeight(0.4f);
        CLayoutFrame::ResizeAllPending();
        EXPECT_FLOAT_EQ(t->m_position[0].y, 0.3f);
        EXPECT_FLOAT_EQ(t->m_position[2].x - t->m_position[0].x, 0.025f);
        // Skewed coordinates keep the quad where it was.
        C2Vector skew[4] = {C2Vector(0, 0), C2Vector(0.5f, 1), C2Vector(1, 0), C2Vector(1, 1)};
        t->SetTexCoord(skew);
        EXPECT_FLOAT_EQ(t->m_position[2].x - t->m_position[0].x, 0.025f);
        // A null handle shows opaque green and says so.
        EXPECT_FALSE(t->SetTexture(static_cast<HTEXTURE__*>(nullptr)));
        ASSERT_NE(t->GetTextureHandle(), nullptr);
        EXPECT_EQ(std::string(TextureObject(t->GetTextureHandle())->name).find("HarbourEmblem"), std::string::npos);
        // Quads of one texture are drawn next to each other.
        auto* u = new CSimpleTexture(frame, DRAWLAYER_ARTWORK, 1);
        auto* v = new CSimpleTexture(frame, DRAWLAYER_ARTWORK, 1);
        u->SetTexture(kEmblem, 0);
        v->SetTexture(CImVector(0xFF102030u));
        auto* w = new CSimpleTexture(frame, DRAWLAYER_ARTWORK, 1);
        w->SetTexture(kEmblem, 0);
        CRenderBatch batch;
        frame->OnFrameRender(&batch, DRAWLAYER_ARTWORK);
        batch.Finish();
        ASSERT_EQ(batch.Quads().size(), 4u);
        uint32_t runs = 1;
        for (size_t i = 1; i < batch.Quads().size(); ++i) {
            runs += batch.Quads()[i].texture != batch.Quads()[i - 1].texture ? 1 : 0;
        }
        EXPECT_EQ(runs, 3u);
        EXPECT_EQ(batch.Quads()[0].colors, nullptr);
    });
}

// Textures loaded after a display change are filtered by the nearest texel
// on a display at least 1024 wide whose quarter width and third height are
// equal in whole pixels, and linearly on any other.
TEST(TextureFilter, NearestOnlyOnWideFourThreeDisplays) {
    const struct {
        uint32_t width, height;
        EGxTexFilter filter;
    } cases[] = {
        {1024, 768, GxTex_Nearest}, {1600, 1200, GxTex_Nearest}, {1027, 770, GxTex_Nearest},
        {1020, 765, GxTex_Linear},  {1280, 1024, GxTex_Linear},  {1920, 1080, GxTex_Linear},
    };
    const EGxTexFilter before = CSimpleTexture::s_textureFilterMode;
    for (const auto& c : cases) {
        CSimpleTexture::s_textureFilterMode = c.filter == GxTex_Nearest ? GxTex_Linear : GxTex_Nearest;
        CSimpleTexture::UpdateFilterMode(c.width, c.height);
        EXPECT_EQ(CSimpleTexture::s_textureFilterMode, c.filter) << c.width << "x" << c.height;
    }
    CSimpleTexture::s_textureFilterMode = before;
}

TEST_F(RegionTest, FontStringsBuildMoveAndRecolourTheirText) {
    uitest::RunDrawSession([] {
        CSimpleFrame* frame = NewFrame(0.3f, 0.1f);
        auto* s = new CSimpleFontString(frame, DRAWLAYER_ARTWORK, 1);
        ASSERT_TRUE(s->SetFont("Fonts\\DejaVuSans.ttf", 0.02f, 0));
        // The fixed pixel size snaps the height to the font's own one.
        EXPECT_FLOAT_EQ(s->GetTextHeight(),
                        NDCToDDCHeight(GxuFontGetOneToOneHeight(TextBlockGetFontPtr(s->GetFont()))));
        s->SetAllPoints(frame, 1);
        s->SetText("Harbour");
        CLayoutFrame::ResizeAllPending();
        HTEXTBLOCK__* built = s->GetTextBlock();
        ASSERT_NE(built, nullptr);
        s->SetText("Harbour");
        EXPECT_EQ(s->GetTextBlock(), built);  // the same text changes nothing
        // A text of the same length but other bytes, and a shorter one and
        // back, are each taken (the built text goes).
        for (const char* text : {"Harbout", "Harb", "Harbour"}) {
            s->SetText(text);
            EXPECT_STREQ(s->GetText(), text);
            EXPECT_EQ(s->GetTextBlock(), nullptr) << text;
            CLayoutFrame::ResizeAllPending();
            ASSERT_NE(s->GetTextBlock(), nullptr) << text;
        }
        built = s->GetTextBlock();
        // A move that keeps the size keeps the text block.
        frame->SetPoint(FRAMEPOINT_BOTTOMLEFT, CSimpleTop::s_instance, FRAMEPOINT_BOTTOMLEFT, 0.2f, 0.1f, 1);
        CLayoutFrame::ResizeAllPending();
        EXPECT_EQ(s->GetTextBlock(), built);
        EXPECT_FLOAT_EQ(TextBlockGetStringPtr(built)->m_position.x, DDCToNDCWidth(0.2f));
        // A justification offset moves the built text too, without a rebuild.
        s->SetJustificationOffset(0.01f, 0.0f);
        EXPECT_EQ(s->GetTextBlock(), built);
        EXPECT_FLOAT_EQ(TextBlockGetStringPtr(built)->m_position.x, DDCToNDCWidth(0.21f));
        s->SetJustificationOffset(0.0f, 0.0f);
        // Plain text tells the text engine that it holds no colour codes.
        EXPECT_TRUE(TextBlockGetStringPtr(built)->m_flags & 0x8);
        // An alpha gradient reaches the built text at once, and later builds.
        // A fade that hides the glyphs after it is taken; negative values
        // are refused and leave the built text's fade as it was.
        EXPECT_TRUE(s->SetAlphaGradient(0, 3));
        EXPECT_EQ(TextBlockGetStringPtr(built)->m_gradientStart, 0);
        EXPECT_FALSE(s->SetAlphaGradient(-1, 3));
        EXPECT_EQ(TextBlockGetStringPtr(built)->m_gradientStart, 0);
        EXPECT_TRUE(s->SetAlphaGradient(0, 3));
        // Frame alpha 128: text alpha 128, and the shadow at the next build
        // with its own alpha times the frame's (200 x 128 / 255), at its offset.
        frame->SetAlpha(128);
        EXPECT_EQ(TextBlockGetStringPtr(s->GetTextBlock())->m_color.value >> 24, 128u);
        s->AddShadow(CImVector(0xC8000000u), C2Vector(0.001f, -0.001f));
        EXPECT_EQ(TextBlockGetStringPtr(s->GetTextBlock())->m_shadowColor.value >> 24, 100u);
        EXPECT_FLOAT_EQ(TextBlockGetStringPtr(s->GetTextBlock())->m_shadowOffset.x, DDCToNDCWidth(0.001f));
        EXPECT_EQ(TextBlockGetStringPtr(s->GetTextBlock())->m_gradientStart, 0);
        // A new frame alpha recolours the text and its shadow in place.
        frame->SetAlpha(64);
        EXPECT_EQ(TextBlockGetStringPtr(s->GetTextBlock())->m_color.value >> 24, 64u);
        EXPECT_EQ(TextBlockGetStringPtr(s->GetTextBlock())->m_shadowColor.value >> 24, 64u);
        frame->SetAlpha(255);
        EXPECT_EQ(TextBlockGetStringPtr(s->GetTextBlock())->m_shadowColor.value >> 24, 200u);
        frame->SetAlpha(128);
        // A new font builds the text at once.
        ASSERT_TRUE(s->SetFont("Fonts\\DejaVuSansMono.ttf", 0.02f, 0));
        EXPECT_NE(s->GetTextBlock(), nullptr);
        // A new layout scale makes the font again for the new pixel size.
        HTEXTFONT__* unscaled = s->GetFont();
        s->SetLayoutScale(2.0f, false);
        EXPECT_NE(s->GetFont(), unscaled);
        CLayoutFrame::ResizeAllPending();
        ASSERT_NE(s->GetTextBlock(), nullptr);
        EXPECT_FLOAT_EQ(TextBlockGetStringPtr(s->GetTextBlock())->m_shadowOffset.x, DDCToNDCWidth(0.002f));
        s->SetLayoutScale(1.0f, false);
        // An explicit height clears the fixed pixel size.
        EXPECT_TRUE(s->SetTextHeight(0.03f));
        EXPECT_FALSE(s->GetStringFlags() & FONTSTRING_FIXED_SIZE);
        EXPECT_FALSE(s->SetTextHeight(0.03f));
        EXPECT_FALSE(s->SetTextHeight(-1.0f));
        // Empty text releases the built text.
        s->SetText("");
        EXPECT_EQ(s->GetTextBlock(), nullptr);
        // A capacity of 8 keeps 7 bytes; no capacity while text is held.
        auto* fixed = new CSimpleFontString(frame, DRAWLAYER_ARTWORK, 1);
        ASSERT_TRUE(fixed->SetTextLength(8));
        fixed->SetText("Lighthouse keeper");
        EXPECT_STREQ(fixed->GetText(), std::string("Lighthouse keeper").substr(0, 7).c_str());
        fixed->SetText("Lightho");  // what the capacity kept: nothing changes
        EXPECT_STREQ(fixed->GetText(), "Lightho");
        fixed->SetText("Lighthx");
        EXPECT_STREQ(fixed->GetText(), "Lighthx");
        EXPECT_FALSE(fixed->SetTextLength(4));
        EXPECT_FALSE(fixed->SetTextLength(-2));
        // Attributes of a string without a shadow turn another's shadow off.
        auto* plain = new CSimpleFontString(frame, DRAWLAYER_ARTWORK, 1);
        plain->SetFont("Fonts\\DejaVuSans.ttf", 0.02f, 0);
        CSimpleFontStringAttributes attributes;
        attributes = *plain;
        attributes.UpdateString(s, 0);
        EXPECT_FALSE(s->GetStringFlags() & FONTSTRING_SHADOW);
        // A shadow at offset (0, 0) is no shadow either; the spacing goes
        // across with the rest.
        s->AddShadow(CImVector(0xFF000000u), C2Vector(0.001f, -0.001f));
        plain->AddShadow(CImVector(0xFF000000u), C2Vector(0.0f, 0.0f));
        plain->SetSpacing(0.005f);
        attributes = *plain;
        attributes.UpdateString(s, 0);
        EXPECT_FALSE(s->GetStringFlags() & FONTSTRING_SHADOW);
        EXPECT_FLOAT_EQ(s->m_spacing, 0.005f);
        // Grammar rules run on the way in.
        s->SetText("3|1X;Y;");
        EXPECT_STREQ(s->GetText(), "3X");
    });
}

// A font string narrower than one character and very tall: no character
// fits a line, and its lines stay bounded by the text, not by its height.
TEST_F(RegionTest, ANarrowTallFontStringMakesNoMoreLinesThanItsText) {
    uitest::RunDrawSession([] {
        CSimpleFrame* frame = NewFrame(0.0005f, 40.0f);
        auto* s = new CSimpleFontString(frame, DRAWLAYER_ARTWORK, 1);
        ASSERT_TRUE(s->SetFont("Fonts\\DejaVuSans.ttf", 0.02f, 0));
        s->SetAllPoints(frame, 1);
        s->SetText("Harbour");
        CLayoutFrame::ResizeAllPending();
        ASSERT_NE(s->GetTextBlock(), nullptr);
        EXPECT_LE(TextBlockGetStringPtr(s->GetTextBlock())->m_textBlock.m_lines.size(), std::strlen("Harbour") + 1);
        EXPECT_LT(s->GetStringHeight(), 1.0f);
    });
}

// The window resized (800 x 600 to 1000 x 750, as a player drags it) with
// labels on the screen that take their width from their text: each is
// measured and laid out again with its frame, so it is as wide as the same
// label made afresh at the new size, and its text stays on one line.
TEST_F(RegionTest, LabelsAreLaidOutAgainWhenTheWindowIsResized) {
    auto resize = [](int32_t w, int32_t h) {
        // The window's drawing area as the device takes it from a resized
        // window, then the size event the root hears of it.
        g_theGxDevicePtr->DeviceSetCurWindow(CRect(0.0f, 0.0f, float(h), float(w)));
        EVENT_DATA_SIZE event = {};
        event.w = w;
        event.h = h;
        CSimpleTop::OnDisplaySizeChanged(&event, CSimpleTop::s_instance);
    };
    uitest::RunDrawSession([&resize] {
        const float height = 10.0f * 0.6f / 768.0f;  // 10 interface units
        CSimpleFrame* frame = NewFrame(0.3f, 0.1f);
        auto label = [frame, height](const char* text, float y) {
            auto* s = new CSimpleFontString(frame, DRAWLAYER_ARTWORK, 1);
            EXPECT_TRUE(s->SetFont("Fonts\\DejaVuSans.ttf", height, 0));
            s->SetPoint(FRAMEPOINT_TOPLEFT, frame, FRAMEPOINT_TOPLEFT, 0.01f, y, 1);
            s->SetText(text);
            return s;
        };
        const char* const kTexts[] = {"Password", "Log In", "Realm: Sample Realm"};
        std::vector<CSimpleFontString*> before;
        for (const char* text : kTexts) {
            before.push_back(label(text, -0.02f * float(before.size() + 1)));
        }
        CLayoutFrame::ResizeAllPending();
        resize(1000, 750);
        CLayoutFrame::ResizeAllPending();
        for (size_t i = 0; i < before.size(); ++i) {
            SCOPED_TRACE(kTexts[i]);
            CSimpleFontString* fresh = label(kTexts[i], -0.09f);
            CLayoutFrame::ResizeAllPending();
            CRect was, made;
            ASSERT_TRUE(before[i]->GetRect(&was));
            ASSERT_TRUE(fresh->GetRect(&made));
            EXPECT_NEAR(was.maxx - was.minx, made.maxx - made.minx, 1e-6f);
            EXPECT_NEAR(before[i]->GetStringWidth(), fresh->GetStringWidth(), 1e-6f);
            EXPECT_NEAR(before[i]->GetTextHeight(), fresh->GetTextHeight(), 1e-6f);
            ASSERT_NE(before[i]->GetTextBlock(), nullptr);
            EXPECT_EQ(TextBlockGetStringPtr(before[i]->GetTextBlock())->m_textBlock.m_lines.size(), 1u);
            delete fresh;
        }
        resize(800, 600);
    });
}

TEST_F(RegionTest, BackdropsRepeatWholeTilesAlongTheirEdges) {
    uitest::RunDrawSession([] {
        const float e = 0.02f;
        CSimpleFrame* frame = NewFrame(10 * e, 4 * e);
        auto* b = new CBackdropGenerator;
        b->m_backgroundFile.Copy("Interface\\FrameXML\\HarbourBackground.tga");
        b->m_border.Copy("Interface\\FrameXML\\HarbourEdge.tga");
        b->m_pieceMask = BACKDROP_ALL;
        b->m_edgeSize = e;
        b->m_tile = 1;
        b->m_insets[0] = 0.001f;  // top, bottom, left, right
        b->m_insets[1] = 0.002f;
        b->m_insets[2] = 0.003f;
        b->m_insets[3] = 0.004f;
        // A colour set before the pieces exist reaches them at the first Generate.
        b->SetVertexColor(CImVector(0x80FFFFFFu));
        b->SetOutput(frame);
        frame->SetBackdrop(b);
        CLayoutFrame::ResizeAllPending();
        CRect rect;
        ASSERT_TRUE(frame->GetRect(&rect));
        b->Generate(&rect);
        // Top and bottom repeat 8 times across, left and right 2 times along.
        EXPECT_FLOAT_EQ(b->m_pieces[2]->m_texCoord[0].y, 8.0f);
        EXPECT_FLOAT_EQ(b->m_pieces[3]->m_texCoord[1].y, 8.0f);
        EXPECT_FLOAT_EQ(b->m_pieces[0]->m_texCoord[1].y, 2.0f);
        EXPECT_FLOAT_EQ(b->m_pieces[1]->m_texCoord[3].y, 2.0f);
        EXPECT_FLOAT_EQ(b->m_pieces[1]->m_texCoord[2].x, 0.25f);
        // The tiled background repeats once per edge size of the frame.
        EXPECT_FLOAT_EQ(b->m_background->m_texCoord[3].x, 10.0f);
        EXPECT_FLOAT_EQ(b->m_background->m_texCoord[3].y, 4.0f);
        ASSERT_EQ(b->m_background->m_colors.size(), 1u);
        EXPECT_EQ(b->m_background->m_colors[0].value, 0x80FFFFFFu);
        b->SetVertexColor(CImVector(0xFF102030u));
        EXPECT_EQ(b->m_background->m_colors[0].value, 0xFF102030u);
        // A tile size of its own sets the background's repeat.
        b->m_tileSize = 2 * e;
        b->Generate(&rect);
        EXPECT_FLOAT_EQ(b->m_background->m_texCoord[3].x, 5.0f);
        b->m_tileSize = 0.0f;
        // The tiled background and the edges wrap; the corners do not.
        EXPECT_EQ(TextureObject(b->m_background->GetTextureHandle())->gxTexFlags.WrapU(), 1u);
        EXPECT_EQ(TextureObject(b->m_pieces[0]->GetTextureHandle())->gxTexFlags.WrapU(), 1u);
        EXPECT_EQ(TextureObject(b->m_pieces[4]->GetTextureHandle())->gxTexFlags.WrapU(), 0u);
        // The background keeps its insets inside the frame; the edges run
        // between the corners.
        CRect back, top, left;
        ASSERT_TRUE(b->m_background->GetRect(&back));
        EXPECT_FLOAT_EQ(back.maxy, rect.maxy - 0.001f);
        EXPECT_FLOAT_EQ(back.miny, rect.miny + 0.002f);
        EXPECT_FLOAT_EQ(back.minx, rect.minx + 0.003f);
        EXPECT_FLOAT_EQ(back.maxx, rect.maxx - 0.004f);
        ASSERT_TRUE(b->m_pieces[2]->GetRect(&top));
        EXPECT_FLOAT_EQ(top.minx, rect.minx + e);
        EXPECT_FLOAT_EQ(top.maxx, rect.maxx - e);
        ASSERT_TRUE(b->m_pieces[0]->GetRect(&left));
        EXPECT_FLOAT_EQ(left.maxy, rect.maxy - e);
        EXPECT_FLOAT_EQ(left.miny, rect.miny + e);
        // The corners are anchored at their own points, edge-sized.
        CRect corner;
        ASSERT_TRUE(b->m_pieces[7]->GetRect(&corner));
        EXPECT_FLOAT_EQ(corner.maxx, rect.maxx);
        EXPECT_FLOAT_EQ(corner.maxy - corner.miny, e);
        EXPECT_FLOAT_EQ(b->m_pieces[4]->m_texCoord[0].x, 0.5f);
        // Smaller than two edge sizes: no repeats in that direction.
        CRect small(0.0f, 0.0f, 1.5f * e, 1.5f * e);
        b->Generate(&small);
        EXPECT_FLOAT_EQ(b->m_pieces[2]->m_texCoord[0].y, 0.0f);
        EXPECT_FLOAT_EQ(b->m_pieces[0]->m_texCoord[1].y, 0.0f);
        // Colours reach the pieces, and are reapplied by every Generate.
        b->SetBorderVertexColor(CImVector(0x80FFFFFFu));
        b->Generate(&rect);
        ASSERT_EQ(b->m_pieces[5]->m_colors.size(), 1u);
        EXPECT_EQ(b->m_pieces[5]->m_colors[0].value, 0x80FFFFFFu);
        // Border pieces without an edge file: only the background.
        CSimpleFrame* bare = NewFrame(0.1f, 0.1f);
        auto* only = new CBackdropGenerator;
        only->m_backgroundFile.Copy("Interface\\FrameXML\\HarbourBackground.tga");
        only->m_pieceMask = BACKDROP_ALL;
        only->SetOutput(bare);
        bare->SetBackdrop(only);
        EXPECT_EQ(bare->Regions().size(), 1u);
        only->SetBorderVertexColor(CImVector(0xFF00FF00u));
        EXPECT_EQ(only->m_borderColor.value, 0xFF00FF00u);
    });
}

TEST_F(RegionTest, RegionElementsOfFrameDocuments) {
    uitest::RunDrawSession(
        [] {
            FrameScript_Execute("HARBOUR_GREETING = 'Fair winds'", "test");
            CStatus status;
            const char* doc = R"(<Ui>
  <Texture name="WrappedTemplate" virtual="true">
    <TexCoords left="-1" right="2"/>
  </Texture>
  <Texture name="HiddenTemplate" virtual="true" hidden="true"/>
  <FontString name="HiddenLabel" virtual="true" hidden="true"/>
  <Frame name="Quay">
    <Size><AbsDimension x="200" y="100"/></Size>
    <Anchors><Anchor point="CENTER"/></Anchors>
    <Backdrop bgFile="Interface\FrameXML\HarbourEmblem.tga" tile="true"><EdgeSize><AbsValue val="8"/></EdgeSize><Tide/>
      <TileSize><AbsValue val="16"/></TileSize><BackgroundInsets><AbsInset left="4" top="2"/></BackgroundInsets>
    </Backdrop>
    <Layers>
      <Layer level="BORDER">
        <Texture name="$parentIcon" file="Interface\FrameXML\HarbourEmblem.tga" alphaMode="ADD"/>
        <Texture name="$parentWrapped" file="Interface\FrameXML\HarbourEmblem.tga">
          <TexCoords left="-1" right="2"/>
          <Anchors><Anchor point="TOPLEFT"/></Anchors>
          <Size><AbsDimension x="10" y="10"/></Size>
        </Texture>
        <Texture name="$parentInherited" inherits="WrappedTemplate"
                 file="Interface\FrameXML\HarbourEmblem.tga" alphaMode="MULTIPLY"/>
        <Texture name="$parentIcon"><Color r="1" g="0" b="0"/></Texture>
        <Texture name="$parentShaded" file="Interface\FrameXML\HarbourEmblem.tga" hidden="true">
          <Gradient orientation="VERTICAL"><MinColor r="1"/><MaxColor b="1"/></Gradient>
        </Texture>
        <Texture name="$parentShown" inherits="HiddenTemplate" hidden="false"
                 file="Interface\FrameXML\HarbourEmblem.tga"/>
        <FontString name="$parentGreeting" font="Fonts\DejaVuSans.ttf" text="HARBOUR_GREETING"
                    justifyH="RIGHT" outline="THICK" monochrome="false" wraponspaces="true">
          <FontHeight><AbsValue val="12"/></FontHeight>
          <Shadow/>
        </FontString>
        <FontString name="$parentPlain" font="Fonts\DejaVuSans.ttf" text="NO_SUCH_KEY"
                    justifyV="BOTTOM">
          <FontHeight><AbsValue val="12"/></FontHeight>
        </FontString>
        <FontString name="$parentNote" font="Fonts\DejaVuSans.ttf" hidden="true" outline="NORMAL"
                    spacing="4" justifyH="LEFT">
          <FontHeight><AbsValue val="12"/></FontHeight>
          <Shadow><Color r="1"/><Offset><AbsDimension x="2" y="-2"/></Offset></Shadow>
        </FontString>
        <FontString name="$parentLabel" inherits="HiddenLabel" hidden="false"/>
        <FontString name="$parentBroken" font="Fonts\DejaVuSans.ttf" text="lost" justifyH="LEFT"/>
      </Layer>
      <Layer><Texture name="$parentPaint"/></Layer>
    </Layers>
  </Frame>
</Ui>)";
            std::vector<CSimpleFrame*> frames = Load(doc, status);
            ASSERT_EQ(frames.size(), 1u) << Messages(status);
            CSimpleFrame* quay = frames[0];
            auto* icon = static_cast<CSimpleTexture*>(SimpleTextureRegistryGetEntry("QuayIcon", 0));
            ASSERT_NE(icon, nullptr);
            EXPECT_EQ(icon->GetFrame(), quay);
            EXPECT_EQ(icon->GetDrawLayer(), DRAWLAYER_BORDER);
            EXPECT_EQ(icon->m_blend, GxBlend_Add);
            // Without anchors the texture covers its frame.
            CRect frameRect, iconRect;
            ASSERT_TRUE(quay->GetRect(&frameRect));
            ASSERT_TRUE(icon->GetRect(&iconRect));
            EXPECT_FLOAT_EQ(iconRect.minx, frameRect.minx);
            EXPECT_FLOAT_EQ(iconRect.maxy, frameRect.maxy);
            // A second texture of that name stays unnamed with a warning.
            std::string messages = Messages(status);
            EXPECT_NE(messages.find("Texture named 'QuayIcon' already registered"), std::string::npos);
            // TexCoords outside 0..1 on the element load the file wrapping; on
            // the template only, the element's file loads without.
            auto* wrapped = static_cast<CSimpleTexture*>(SimpleTextureRegistryGetEntry("QuayWrapped", 0));
            auto* inherited = static_cast<CSimpleTexture*>(SimpleTextureRegistryGetEntry("QuayInherited", 0));
            ASSERT_NE(wrapped, nullptr);
            ASSERT_NE(inherited, nullptr);
            EXPECT_EQ(TextureObject(wrapped->m_texture)->gxTexFlags.WrapU(), 1u);
            EXPECT_EQ(TextureObject(wrapped->m_texture)->gxTexFlags.WrapV(), 1u);
            EXPECT_EQ(TextureObject(inherited->m_texture)->gxTexFlags.WrapU(), 0u);
            EXPECT_FLOAT_EQ(inherited->m_texCoord[0].x, -1.0f);
            EXPECT_EQ(inherited->m_blend, GxBlend_Alpha);  // MULTIPLY is no mode
            CRect wrappedRect;
            ASSERT_TRUE(wrapped->GetRect(&wrappedRect));
            EXPECT_FLOAT_EQ(wrappedRect.minx, frameRect.minx);
            EXPECT_LT(wrappedRect.maxx, frameRect.maxx);
            // A Layer without a level holds ARTWORK.
            auto* paint = static_cast<CSimpleTexture*>(SimpleTextureRegistryGetEntry("QuayPaint", 0));
            ASSERT_NE(paint, nullptr);
            EXPECT_EQ(paint->GetDrawLayer(), DRAWLAYER_ARTWORK);
            // hidden true keeps a texture out of its layer, false over a
            // hiding template puts it in; a Gradient sets the four colours.
            auto* shaded = static_cast<CSimpleTexture*>(SimpleTextureRegistryGetEntry("QuayShaded", 0));
            auto* shown = static_cast<CSimpleTexture*>(SimpleTextureRegistryGetEntry("QuayShown", 0));
            ASSERT_NE(shaded, nullptr);
            ASSERT_NE(shown, nullptr);
            EXPECT_FALSE(shaded->IsShown());
            EXPECT_TRUE(shown->IsShown());
            ASSERT_EQ(shaded->m_colors.size(), 4u);
            EXPECT_EQ(shaded->m_colors[1].value, 0xFFFF0000u);
            EXPECT_EQ(shaded->m_colors[0].value, 0xFF0000FFu);
            // Font strings: the localised text, thick outline with monochrome,
            // a right anchor from the justification, the default shadow.
            auto* greeting = static_cast<CSimpleFontString*>(SimpleFontStringRegistryGetEntry("QuayGreeting", 0));
            ASSERT_NE(greeting, nullptr);
            EXPECT_STREQ(greeting->GetText(), "Fair winds");
            EXPECT_EQ(TextBlockGetFontFlags(greeting->GetFont()), 7u);
            EXPECT_EQ(greeting->GetStringFlags() & FONTSTRING_JUSTIFYH_MASK, 0x4u);
            ASSERT_NE(greeting->GetPoint(FRAMEPOINT_RIGHT), nullptr);
            EXPECT_TRUE(greeting->GetStringFlags() & FONTSTRING_SHADOW);
            EXPECT_FLOAT_EQ(greeting->m_shadowOffset.x, 0.001f);
            EXPECT_EQ(greeting->m_shadowColor.value, 0xFF000000u);
            auto* plain = static_cast<CSimpleFontString*>(SimpleFontStringRegistryGetEntry("QuayPlain", 0));
            ASSERT_NE(plain, nullptr);
            EXPECT_STREQ(plain->GetText(), "NO_SUCH_KEY");
            EXPECT_EQ(plain->GetStringFlags() & FONTSTRING_JUSTIFYV_MASK, 0x20u);
            // wraponspaces sets its flag; without it the string keeps the default (off).
            EXPECT_TRUE(greeting->GetStringFlags() & FONTSTRING_WRAP_ON_SPACES);
            EXPECT_FALSE(plain->GetStringFlags() & FONTSTRING_WRAP_ON_SPACES);
            ASSERT_NE(plain->GetPoint(FRAMEPOINT_CENTER), nullptr);
            // hidden, a normal outline, spacing in pixels, a Shadow's own
            // colour and offset, and a left anchor from justifyH LEFT.
            auto* note = static_cast<CSimpleFontString*>(SimpleFontStringRegistryGetEntry("QuayNote", 0));
            auto* label = static_cast<CSimpleFontString*>(SimpleFontStringRegistryGetEntry("QuayLabel", 0));
            ASSERT_NE(note, nullptr);
            ASSERT_NE(label, nullptr);
            EXPECT_FALSE(note->IsShown());
            EXPECT_TRUE(label->IsShown());
            EXPECT_EQ(TextBlockGetFontFlags(note->GetFont()), 1u);
            EXPECT_FLOAT_EQ(note->m_spacing, NDCToDDCWidth(4.0f / 1024.0f));
            EXPECT_EQ(note->m_shadowColor.value, 0xFFFF0000u);
            EXPECT_FLOAT_EQ(note->m_shadowOffset.x, NDCToDDCWidth(2.0f / 1024.0f));
            EXPECT_FLOAT_EQ(note->m_shadowOffset.y, -NDCToDDCWidth(2.0f / 1024.0f));
            EXPECT_NE(note->GetPoint(FRAMEPOINT_LEFT), nullptr);
            // A font without its height reports it and keeps neither text nor
            // justification.
            auto* broken = static_cast<CSimpleFontString*>(SimpleFontStringRegistryGetEntry("QuayBroken", 0));
            ASSERT_NE(broken, nullptr);
            EXPECT_STREQ(broken->GetText(), "");
            EXPECT_EQ(broken->GetStringFlags() & FONTSTRING_JUSTIFYH_MASK, 0x2u);
            EXPECT_NE(messages.find("Missing font height in FontString element"), std::string::npos);
            // The backdrop's tile, tile size and insets.
            CBackdropGenerator* backdrop = quay->GetBackdrop();
            ASSERT_NE(backdrop, nullptr);
            EXPECT_EQ(backdrop->m_tile, 1);
            EXPECT_FLOAT_EQ(backdrop->m_tileSize, NDCToDDCWidth(16.0f / 1024.0f));
            EXPECT_FLOAT_EQ(backdrop->m_insets[2], NDCToDDCWidth(4.0f / 1024.0f));
            EXPECT_FLOAT_EQ(backdrop->m_insets[0], NDCToDDCWidth(2.0f / 1024.0f));
            // A backdrop's unknown child is reported; its known ones are not.
            EXPECT_NE(messages.find("Unknown child node in Backdrop element: Tide"), std::string::npos);
            EXPECT_EQ(messages.find("Backdrop element: EdgeSize"), std::string::npos);
            // Script methods of font strings reach their object.
            FrameScript_Execute("QuayPlain:SetText('Ebb') QuayText = QuayPlain:GetText()", "test");
            EXPECT_EQ(uitest::Global("QuayText"), "Ebb");
        },
        FreeTrees);
}

// A frame anchored by name to its own child in its OnLoad: the anchor that
// closes a cycle (the child is anchored to it) is refused, and destroying
// the frame, children first, detaches every anchor whichever side goes
// first (the sanitizers see a use-after-free otherwise).
TEST_F(RegionTest, AFrameAnchoredToItsOwnChildIsDestroyedCleanly) {
    uitest::RunDrawSession(
        [] {
            CStatus status;
            const char* doc = R"(<Ui>
  <Frame name="Pier">
    <Size><AbsDimension x="50" y="50"/></Size>
    <Anchors><Anchor point="CENTER"/></Anchors>
  </Frame>
  <Frame name="Wharf">
    <Size><AbsDimension x="200" y="100"/></Size>
    <Anchors><Anchor point="LEFT"/></Anchors>
    <Frames>
      <Frame name="$parentCrane">
        <Size><AbsDimension x="20" y="20"/></Size>
        <Anchors><Anchor point="TOPLEFT"/></Anchors>
      </Frame>
      <Frame name="$parentBollard">
        <Size><AbsDimension x="20" y="20"/></Size>
        <Anchors><Anchor point="CENTER" relativeTo="Pier"/></Anchors>
      </Frame>
    </Frames>
    <Scripts><OnLoad>this:SetPoint("TOP", "WharfCrane") this:SetPoint("BOTTOM", "WharfBollard")</OnLoad></Scripts>
  </Frame>
</Ui>)";
            std::vector<CSimpleFrame*> frames = Load(doc, status);
            ASSERT_EQ(frames.size(), 2u) << Messages(status);
            CSimpleFrame* pier = frames[0];
            CSimpleFrame* wharf = frames[1];
            EXPECT_EQ(wharf->GetPoint(FRAMEPOINT_TOP), nullptr);
            ASSERT_NE(wharf->GetPoint(FRAMEPOINT_BOTTOM), nullptr);
            EXPECT_EQ(pier->m_dependents.size(), 1u);
            delete wharf;
            CLayoutFrame::ResizeAllPending();
            EXPECT_TRUE(pier->m_dependents.empty());
            delete pier;
        },
        FreeTrees);
}

}  // namespace
