// 500 visible frames, each with a solid-colour texture and a font string,
// moved, laid out and drawn per frame by the UI root (batches by draw layer,
// quads grouped by texture, the strings of a layer in one string batch) and
// presented, against the same quads drawn one by one straight through the
// device and the same strings drawn through one string batch. llvmpipe's
// rasterisation is part of both.

#include <cstdio>
#include <vector>

#include "BenchInterface.h"
#include "BenchRatio.h"
#include "archive/Archive.h"
#include "gx/Gx.h"
#include "model/IModel.h"
#include "textures/Textures.h"
#include "ui/FrameScript.h"
#include "ui/SimpleRegions.h"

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

void Ours(benchmark::State& state) {
    Scene& s = Data();
    if (!s.ready) {
        state.SkipWithError("no device or font");
        return;
    }
    GxXformSetViewport(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
    float shift = 0.0f;
    for (auto _ : state) {
        // Every frame moves, so the layout resolves all of them again.
        shift = shift == 0.0f ? 0.001f : 0.0f;
        for (int i = 0; i < kFrames; ++i) {
            s.frames[size_t(i)]->SetPoint(FRAMEPOINT_BOTTOMLEFT, CSimpleTop::s_instance, FRAMEPOINT_BOTTOMLEFT,
                                          float(i % kColumns) * 0.032f + shift, float(i / kColumns) * 0.028f, 0);
        }
        CSimpleTop::s_instance->OnLayerUpdate(0.0f);
        CSimpleTop::s_instance->OnLayerRender();
        GxScenePresent(3);
    }
}

void Reference(benchmark::State& state) {
    Scene& s = Data();
    if (!s.ready) {
        state.SkipWithError("no device or font");
        return;
    }
    GxXformSetViewport(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
    static const C3Vector kNormal(0.0f, 0.0f, 1.0f);
    static const uint16_t kIndices[4] = {0, 1, 2, 3};
    std::vector<CGxTex*> textures;
    for (CSimpleTexture* t : s.textures) {
        textures.push_back(TextureGetGxTex(t->GetTextureHandle(), 1, nullptr));
    }
    CGxStringBatch* batch = GxuFontCreateBatch();
    for (CSimpleFontString* string : s.strings) {
        GxuFontAddToBatch(batch, TextBlockGetStringPtr(string->GetTextBlock()));
    }
    CRect rect;
    CSimpleTop::s_instance->GetRect(&rect);
    for (auto _ : state) {
        CameraSetupScreenProjection(rect, C2Vector(0.0f, 0.0f), 0.0f);
        GxRsPush();
        GxRsSet(GxRs_Lighting, int32_t(0));
        GxRsSet(GxRs_Fogging, int32_t(0));
        GxRsSet(GxRs_DepthTest, int32_t(0));
        GxRsSet(GxRs_DepthWrite, int32_t(0));
        for (size_t i = 0; i < s.textures.size(); ++i) {
            GxRsSet(GxRs_Texture0, static_cast<void*>(textures[i]));
            GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Alpha));
            GxPrimLockVertexPtrs(4, s.textures[i]->m_position, 12, &kNormal, 0, nullptr, 0, nullptr, 0,
                                 s.textures[i]->m_texCoord, 8, nullptr, 0);
            GxPrimDrawElements(GxPrim_TriangleStrip, 4, kIndices);
            GxPrimUnlockVertexPtrs();
        }
        GxRsPop();
        GxuFontRenderBatch(batch);
        GxScenePresent(3);
    }
    GxuFontDestroyBatch(batch);
}

CLIENT_BENCH_PAIR("ui/frames", 1.5, Ours, Reference);

}  // namespace
