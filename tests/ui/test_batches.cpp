// Render batches drawn on the device: the blend mode a quad is drawn with,
// quads before text before callbacks, and the place of a layer's callback
// between that layer and the next one of its level.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "DrawFixture.h"

namespace {

using NVeltrax::CImVector;

class BatchTest : public uitest::DrawTest {};

// Window pixel (from the top-left) of a point in screen units.
uint32_t PixelAt(float x, float y) {
    float nx = 0.0f;
    float ny = 0.0f;
    DDCToNDC(x, y, &nx, &ny);
    int px = int(nx * 800.0f);
    int py = int((1.0f - ny) * 600.0f);
    CiRect rect(py, px, py + 1, px + 1);
    TQGrowableArray<CImVector> pixels;
    GxDevReadPixels(rect, pixels);
    return pixels.Count() == 1 ? pixels[0].value & 0xFFFFFFu : 0xDEADBEEFu;
}

bool Near(uint32_t c, uint32_t want, int tolerance = 6) {
    for (int shift : {16, 8, 0}) {
        if (std::abs(int((c >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > tolerance) {
            return false;
        }
    }
    return true;
}

void StartDrawing() {
    GxRsInit();
    GxRsSet(GxRs_Culling, 0);
    GxXformSetViewport(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
    GxXformSet(GxXform_World, C44Matrix());
    GxSceneSetClearColor(CImVector(0xFF000000u));
    GxSceneClear(3);
}

// A frame kind that draws something of its own in layer 0 through a
// callback, which samples what is on screen when it runs.
class SamplingFrame : public CSimpleFrame {
public:
    explicit SamplingFrame(CSimpleFrame* parent) : CSimpleFrame(parent) {}
    void OnFrameRender(CRenderBatch* batch, uint32_t layer) override {
        CSimpleFrame::OnFrameRender(batch, layer);
        if (layer == DRAWLAYER_BACKGROUND) {
            batch->QueueCallback(Sample, this);
        }
    }
    static void Sample(void* param) {
        auto* self = static_cast<SamplingFrame*>(param);
        self->samples.push_back(PixelAt(0.15f, 0.15f));
    }
    std::vector<uint32_t> samples;
};

TEST_F(BatchTest, ColouredQuadsBlendAndCallbacksComeLast) {
    uitest::RunDrawSession([] {
        auto* frame = new SamplingFrame(nullptr);
        frame->SetWidth(0.2f);
        frame->SetHeight(0.2f);
        frame->SetPoint(FRAMEPOINT_BOTTOMLEFT, CSimpleTop::s_instance, FRAMEPOINT_BOTTOMLEFT, 0.1f, 0.1f, 1);
        // Layer 0: an opaque blue quad; layer 1: an opaque green one on the
        // left half only, over it.
        auto* back = new CSimpleTexture(frame, DRAWLAYER_BACKGROUND, 1);
        back->SetTexture(CImVector(0xFF0000FFu));
        back->SetAllPoints(frame, 1);
        back->SetBlendMode(GxBlend_Opaque);
        auto* cover = new CSimpleTexture(frame, DRAWLAYER_BORDER, 1);
        cover->SetTexture(CImVector(0xFF00FF00u));
        cover->SetPoint(FRAMEPOINT_TOPLEFT, frame, FRAMEPOINT_TOPLEFT, 0.0f, 0.0f, 0);
        cover->SetPoint(FRAMEPOINT_BOTTOMRIGHT, frame, FRAMEPOINT_BOTTOM, 0.0f, 0.0f, 1);
        CLayoutFrame::ResizeAllPending();

        StartDrawing();
        CSimpleTop::s_instance->OnLayerUpdate(0.0f);
        CSimpleTop::s_instance->OnLayerRender();
        // The callback of layer 0 ran after layer 0's quad and before layer 1.
        ASSERT_EQ(frame->samples.size(), 1u);
        EXPECT_TRUE(Near(frame->samples[0], 0x0000FF)) << std::hex << frame->samples[0];
        EXPECT_TRUE(Near(PixelAt(0.15f, 0.15f), 0x00FF00)) << std::hex << PixelAt(0.15f, 0.15f);
        EXPECT_TRUE(Near(PixelAt(0.25f, 0.15f), 0x0000FF));

        // A translucent colour on an opaque quad is drawn blending: half of
        // the green over the blue; an additive quad with a colour adds.
        cover->SetVertexColor(CImVector(0x80FFFFFFu));
        StartDrawing();
        CSimpleTop::s_instance->OnLayerRender();
        EXPECT_TRUE(Near(PixelAt(0.15f, 0.15f), 0x00807F, 8)) << std::hex << PixelAt(0.15f, 0.15f);
        cover->SetBlendMode(GxBlend_Opaque);
        StartDrawing();
        CSimpleTop::s_instance->OnLayerRender();
        EXPECT_TRUE(Near(PixelAt(0.15f, 0.15f), 0x00807F, 8)) << std::hex << PixelAt(0.15f, 0.15f);
        // Without colours the opaque mode stays opaque.
        cover->SetVertexColor(CImVector(0xFFFFFFFFu));
        cover->m_colors.clear();
        cover->m_alphas.clear();
        cover->OnRegionChanged();
        StartDrawing();
        CSimpleTop::s_instance->OnLayerRender();
        EXPECT_TRUE(Near(PixelAt(0.15f, 0.15f), 0x00FF00)) << std::hex << PixelAt(0.15f, 0.15f);
        // A new blend mode alone reaches the next frame: green added to blue.
        cover->SetBlendMode(GxBlend_Add);
        StartDrawing();
        CSimpleTop::s_instance->OnLayerRender();
        EXPECT_TRUE(Near(PixelAt(0.15f, 0.15f), 0x00FFFF)) << std::hex << PixelAt(0.15f, 0.15f);
        cover->SetVertexColor(CImVector(0xFFFF0000u));
        StartDrawing();
        CSimpleTop::s_instance->OnLayerRender();
        // Red times the green texture adds nothing; blue stays.
        EXPECT_TRUE(Near(PixelAt(0.15f, 0.15f), 0x0000FF)) << std::hex << PixelAt(0.15f, 0.15f);

        // A new image on a shown region reaches the screen at the next frame;
        // the rebuilt layer runs its callback once, as before.
        const size_t sampled = frame->samples.size();
        back->SetTexture(CImVector(0xFFFF0000u));
        StartDrawing();
        CSimpleTop::s_instance->OnLayerRender();
        EXPECT_EQ(frame->samples.size(), sampled + 1);
        EXPECT_TRUE(Near(PixelAt(0.25f, 0.15f), 0xFF0000)) << std::hex << PixelAt(0.25f, 0.15f);

        // A region attached and shown later reaches the screen; a region of
        // the highlight layer does not while the cursor is elsewhere.
        auto* late = new CSimpleTexture(nullptr, DRAWLAYER_OVERLAY, 0);
        late->SetTexture(CImVector(0xFFFFFF00u));
        late->SetFrame(frame, DRAWLAYER_OVERLAY, 1);
        late->SetPoint(FRAMEPOINT_BOTTOMLEFT, frame, FRAMEPOINT_BOTTOM, 0.0f, 0.0f, 0);
        late->SetPoint(FRAMEPOINT_TOPRIGHT, frame, FRAMEPOINT_TOPRIGHT, 0.0f, 0.0f, 1);
        auto* glow = new CSimpleTexture(frame, DRAWLAYER_HIGHLIGHT, 1);
        glow->SetTexture(CImVector(0xFFFF00FFu));
        glow->SetPoint(FRAMEPOINT_TOPLEFT, frame, FRAMEPOINT_TOPLEFT, 0.0f, 0.0f, 0);
        glow->SetPoint(FRAMEPOINT_BOTTOMRIGHT, frame, FRAMEPOINT_BOTTOM, 0.0f, 0.0f, 1);
        CLayoutFrame::ResizeAllPending();
        StartDrawing();
        CSimpleTop::s_instance->OnLayerRender();
        EXPECT_TRUE(Near(PixelAt(0.25f, 0.15f), 0xFFFF00)) << std::hex << PixelAt(0.25f, 0.15f);
        EXPECT_FALSE(Near(PixelAt(0.15f, 0.15f), 0xFF00FF)) << std::hex << PixelAt(0.15f, 0.15f);
        delete glow;
        delete late;
        CSimpleTop::s_instance->OnLayerRender();

        // Text of a layer covers its quads, and a layer that loses its last
        // region leaves its level's draw list.
        CFrameStrataNode* level = CSimpleTop::s_instance->Strata(frame->GetFrameStrata())->m_levels[0];
        size_t before = level->m_renderList.size();
        cover->Hide();
        CSimpleTop::s_instance->OnLayerRender();
        EXPECT_EQ(level->m_renderList.size(), before - 1);

        // The render compacts a changed stratum's levels, but not while a
        // frame holds the mouse capture.
        frame->SetFrameLevel(5, 0);
        CSimpleTop::s_instance->OnLayerRender();
        EXPECT_EQ(frame->GetFrameLevel(), 0);
        frame->SetFrameLevel(5, 0);
        CSimpleTop::s_instance->m_mouseCapture = frame;
        CSimpleTop::s_instance->OnLayerRender();
        EXPECT_EQ(frame->GetFrameLevel(), 5);
        CSimpleTop::s_instance->m_mouseCapture = nullptr;

        // A toplevel frame the render found covered comes to the front as
        // soon as a drag moves it.
        frame->SetFrameLevel(0, 0);
        frame->SetFrameFlag(FRAME_FLAG_TOPLEVEL, 1);
        auto* over = new CSimpleFrame(nullptr);
        over->SetWidth(0.2f);
        over->SetHeight(0.2f);
        over->SetPoint(FRAMEPOINT_BOTTOMLEFT, CSimpleTop::s_instance, FRAMEPOINT_BOTTOMLEFT, 0.15f, 0.15f, 1);
        over->SetFrameLevel(1, 0);
        CLayoutFrame::ResizeAllPending();
        CSimpleTop::s_instance->OnLayerRender();
        ASSERT_NE(frame->GetFrameFlags() & FRAME_FLAG_OCCLUDED, 0u);
        ASSERT_EQ(
            CSimpleTop::s_instance->StartMoveOrResizeFrame(frame, MOVERESIZE_SCRIPT, 0.2f, 0.2f, FRAMEPOINT_CENTER), 1);
        CSimpleTop::s_instance->m_moveResizeFrame->DragBy(CSimpleTop::s_instance, 0.01f, 0.0f, FRAMEPOINT_CENTER);
        CLayoutFrame::ResizeAllPending();
        EXPECT_GT(frame->GetFrameLevel(), over->GetFrameLevel());
        CSimpleTop::s_instance->StopMoveOrResizeFrame();
    });
}

TEST_F(BatchTest, TextDrawsOverTheQuadsOfItsLayer) {
    uitest::RunDrawSession([] {
        auto* frame = new CSimpleFrame(nullptr);
        frame->SetWidth(0.3f);
        frame->SetHeight(0.1f);
        frame->SetPoint(FRAMEPOINT_BOTTOMLEFT, CSimpleTop::s_instance, FRAMEPOINT_BOTTOMLEFT, 0.1f, 0.1f, 1);
        auto* string = new CSimpleFontString(frame, DRAWLAYER_ARTWORK, 1);
        string->SetFont("Fonts\\DejaVuSans.ttf", 0.08f, 0);
        string->SetAllPoints(frame, 1);
        string->SetText("MMMM");
        // Queued after the text, the quad still goes first.
        auto* quad = new CSimpleTexture(frame, DRAWLAYER_ARTWORK, 1);
        quad->SetTexture(CImVector(0xFF0000FFu));
        quad->SetAllPoints(frame, 1);
        CLayoutFrame::ResizeAllPending();
        StartDrawing();
        CSimpleTop::s_instance->OnLayerUpdate(0.0f);
        CSimpleTop::s_instance->OnLayerRender();
        int white = 0;
        for (float x = 0.12f; x < 0.38f; x += 0.002f) {
            for (float y = 0.12f; y < 0.18f; y += 0.004f) {
                uint32_t c = PixelAt(x, y);
                white += ((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) > 200 ? 1 : 0;
            }
        }
        EXPECT_GT(white, 20);
    });
}

}  // namespace
