// Preparing the interface's draw states on an offscreen OpenGL device before
// the first frame: one draw in each state (panel texture, glyph page,
// untextured), both textures of those states uploaded, nothing reaching the
// window, and the caller's render states kept.

#include <gtest/gtest.h>

#include <vector>

#include "../gx/GxLeaks.h"
#include "TexTestUtil.h"
#include "gx/Gx.h"
#include "textures/Textures.h"

namespace {

constexpr int kW = kTestWindowWidth, kH = kTestWindowHeight;

class PrepareDrawsTest : public TexDeviceSuite {
protected:
    void SetUp() override {
        ASSERT_NE(g_theGxDevicePtr, nullptr);
        GxRsInit();
        GxXformSetViewport(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
        GxXformSetProjection(C44Matrix());
        GxXformSetView(C44Matrix());
        GxXformSet(GxXform_World, C44Matrix());
        GxSceneSetClearColor(CImVector(0xFF203040u));
        GxSceneClear(3);
    }
    static std::vector<uint32_t> Pixels() {
        CiRect rect(0, 0, kH, kW);
        TQGrowableArray<CImVector> pixels;
        GxDevReadPixels(rect, pixels);
        std::vector<uint32_t> out(pixels.Count());
        for (uint32_t i = 0; i < pixels.Count(); ++i) {
            out[i] = pixels[i].value & 0xFFFFFF;
        }
        return out;
    }
};

TEST_F(PrepareDrawsTest, DrawsEachInterfaceStateOnceAndLeavesWindowAndStates) {
    CGxTex* callerTexture = nullptr;
    GxRsSet(GxRs_Texture0, static_cast<void*>(callerTexture));
    GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Add));
    GxRsSet(GxRs_Lighting, int32_t(1));
    GxRsSet(GxRs_DepthTest, int32_t(1));
    const std::vector<uint32_t> before = Pixels();
    const uint32_t batches = g_theGxDevicePtr->PerfCounting(GxPerf_Batches);
    const uint32_t uploads = g_theGxDevicePtr->PerfCounting(GxPerf_TexUploads);

    EXPECT_EQ(GxuDevicePrepareInterfaceDraws(), 3u);

    EXPECT_EQ(g_theGxDevicePtr->PerfCounting(GxPerf_Batches) - batches, 3u);
    EXPECT_EQ(g_theGxDevicePtr->PerfCounting(GxPerf_TexUploads) - uploads, 2u);
    const std::vector<uint32_t> after = Pixels();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(after == before) << "the prepared draws reached the window";
    int32_t blend = 0, lighting = 0, depthTest = 0;
    GxRsGet(GxRs_BlendingMode, blend);
    GxRsGet(GxRs_Lighting, lighting);
    GxRsGet(GxRs_DepthTest, depthTest);
    EXPECT_EQ(blend, int32_t(GxBlend_Add));
    EXPECT_EQ(lighting, 1);
    EXPECT_EQ(depthTest, 1);
    EXPECT_EQ(g_theGxDevicePtr->RsValue(GxRs_Texture0).AsPtr(), nullptr);
}

}  // namespace
