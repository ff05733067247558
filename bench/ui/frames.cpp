// 500 visible frames, each with a solid-colour texture and a font string,
// moved, laid out and drawn per frame by the UI root (batches by draw layer,
// quads grouped by texture, the strings of a layer in one string batch) and
// presented, against a plain layout of the same moves (each frame's
// rectangle from its anchor and size, its texture's quad and its string's
// place from that rectangle) with the same quads drawn one by one straight
// through the device and the same strings drawn through one string batch.
// Layout and llvmpipe's rasterisation are part of both; the two sides take
// turns a frame at a time.

#include <cstdio>
#include <vector>

#include "BenchInterface.h"
#include "BenchRatio.h"
#include "archive/Archive.h"
#include "gx/Gx.h"
#include "gx/GxGl.h"
#include "model/IModel.h"
#include "textures/Textures.h"
#include "ui/FrameScript.h"
#include "ui/SimpleRegions.h"
#include "ui/TextBlock.h"

namespace {

constexpr int kFrames = 500;
constexpr int kColumns = 25;

struct Scene {
    bool ready = false;
    HEVENTCONTEXT context = nullptr;
    std::vector<CSimpleFrame*> frames;
    std::vector<CSimpleTexture*> textures;
    std::vector<CSimpleFontString*> strings;
};

Scene& Data() {
    static Scene scene = [] {
        Scene s;
        if (!BenchStartInterface(&s.context)) {
            return s;
        }
        static const uint32_t kColors[4] = {0xFF803020u, 0xFF208030u, 0xFF302080u, 0xFF808020u};
        for (int i = 0; i < kFrames; ++i) {
            auto* frame = new CSimpleFrame(nullptr);
            frame->SetWidth(0.03f);
            frame->SetHeight(0.024f);
            frame->SetPoint(FRAMEPOINT_BOTTOMLEFT, CSimpleTop::s_instance, FRAMEPOINT_BOTTOMLEFT,
                            float(i % kColumns) * 0.032f, float(i / kColumns) * 0.028f, 1);
            auto* texture = new CSimpleTexture(frame, DRAWLAYER_BACKGROUND, 1);
            texture->SetTexture(CImVector(kColors[i % 4]));
            texture->SetAllPoints(frame, 1);
            auto* string = new CSimpleFontString(frame, DRAWLAYER_ARTWORK, 1);
            string->SetFont("DejaVuSans.ttf", 0.012f, 0);
            string->SetAllPoints(frame, 1);
            char text[16];
            std::snprintf(text, sizeof(text), "F%d", i);
            string->SetText(text);
            s.frames.push_back(frame);
            s.textures.push_back(texture);
            s.strings.push_back(string);
        }
        CLayoutFrame::ResizeAllPending();
        s.ready = !s.strings.empty() && s.strings.back()->GetTextBlock() != nullptr;
        return s;
    }();
    return scene;
}

// Frame `step` moves every frame by the step's shift: even steps put them
// back, odd ones move them, so the layout resolves all of them every time.
float Shift(int step) { return step % 2 != 0 ? 0.001f : 0.0f; }

void Ours(int step) {
    Scene& s = Data();
    if (!s.ready) {
        return;
    }
    GxXformSetViewport(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
    const float shift = Shift(step);
    for (int i = 0; i < kFrames; ++i) {
        s.frames[size_t(i)]->SetPoint(FRAMEPOINT_BOTTOMLEFT, CSimpleTop::s_instance, FRAMEPOINT_BOTTOMLEFT,
                                      float(i % kColumns) * 0.032f + shift, float(i / kColumns) * 0.028f, 0);
    }
    CSimpleTop::s_instance->OnLayerUpdate(0.0f);
    CSimpleTop::s_instance->OnLayerRender();
    GxScenePresent(3);
    // The renderer may still draw after the present: the frame's time ends
    // when it is done.
    g_gxGl.Finish();
}

// The reference's device textures, string batch and quads, made on its
// first step.
struct Direct {
    std::vector<CGxTex*> textures;
    CGxStringBatch* batch = nullptr;
    CRect rect;
    struct QUAD {
        C3Vector position[4];
    };
    std::vector<QUAD> quads;
};

Direct& DirectData() {
    static Direct d = [] {
        Direct out;
        Scene& s = Data();
        for (CSimpleTexture* t : s.textures) {
            out.textures.push_back(TextureGetGxTex(t->GetTextureHandle(), 1, nullptr));
        }
        out.batch = GxuFontCreateBatch();
        for (CSimpleFontString* string : s.strings) {
            GxuFontAddToBatch(out.batch, TextBlockGetStringPtr(string->GetTextBlock()));
        }
        CSimpleTop::s_instance->GetRect(&out.rect);
        out.quads.resize(s.textures.size());
        return out;
    }();
    return d;
}

void Reference(int step) {
    Scene& s = Data();
    if (!s.ready) {
        return;
    }
    Direct& d = DirectData();
    GxXformSetViewport(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
    static const C3Vector kNormal(0.0f, 0.0f, 1.0f);
    static const uint16_t kIndices[4] = {0, 1, 2, 3};
    // The same moves laid out by hand: the frame's rectangle from its
    // bottom-left anchor and size, then its texture and string, both
    // anchored to all of it.
    const float shift = Shift(step);
    const CRect& rect = d.rect;
    for (int i = 0; i < kFrames; ++i) {
        CSimpleFrame* frame = s.frames[size_t(i)];
        float scale = frame->GetLayoutScale();
        float left = rect.minx + (float(i % kColumns) * 0.032f + shift) * scale;
        float bottom = rect.miny + float(i / kColumns) * 0.028f * scale;
        CRect own(bottom, left, bottom + frame->GetHeight() * scale, left + frame->GetWidth() * scale);
        Direct::QUAD& quad = d.quads[size_t(i)];
        quad.position[0] = C3Vector(own.minx, own.maxy, 0.0f);
        quad.position[1] = C3Vector(own.minx, own.miny, 0.0f);
        quad.position[2] = C3Vector(own.maxx, own.maxy, 0.0f);
        quad.position[3] = C3Vector(own.maxx, own.miny, 0.0f);
        TextBlockAnimate(s.strings[size_t(i)]->GetTextBlock(), C3Vector(own.minx, own.miny, 0.0f));
    }
    CameraSetupScreenProjection(rect, C2Vector(0.0f, 0.0f), 0.0f);
    GxRsPush();
    GxRsSet(GxRs_Lighting, int32_t(0));
    GxRsSet(GxRs_Fogging, int32_t(0));
    GxRsSet(GxRs_DepthTest, int32_t(0));
    GxRsSet(GxRs_DepthWrite, int32_t(0));
    for (size_t i = 0; i < s.textures.size(); ++i) {
        GxRsSet(GxRs_Texture0, static_cast<void*>(d.textures[i]));
        GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Alpha));
        GxPrimLockVertexPtrs(4, d.quads[i].position, 12, &kNormal, 0, nullptr, 0, nullptr, 0, s.textures[i]->m_texCoord,
                             8, nullptr, 0);
        GxPrimDrawElements(GxPrim_TriangleStrip, 4, kIndices);
        GxPrimUnlockVertexPtrs();
    }
    GxRsPop();
    GxuFontRenderBatch(d.batch);
    GxScenePresent(3);
    g_gxGl.Finish();
}

// The two take turns a frame at a time, timed on the process's CPU (the
// software renderer's threads with it): frames on a shared machine move
// with its load far more than the difference between the sides.
CLIENT_BENCH_PAIR_INTERLEAVED("ui/frames", 1.5, 40, 3, Ours, Reference, BenchClock::ProcessCpu);

}  // namespace
