// Preparing the interface's draw states on an offscreen OpenGL device before
// the first frame: one draw in each state (panel texture, glyph page,
// untextured), both textures of those states uploaded, nothing reaching the
// window, and the caller's render states kept; the glyph state's texture
// filtered as the interface's glyph pages are, so that drawing text later
// asks the driver for no state it has not seen.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "../gx/GxLeaks.h"
#include "TexTestUtil.h"
#include "gx/Gx.h"
#include "gx/GxGl.h"
#include "textures/TextString.h"
#include "textures/Textures.h"

namespace {


// The magnification filters the driver is told of while it is watched.
std::vector<GLint> s_magFilters;
void (*s_texParameteri)(GLenum, GLenum, GLint) = nullptr;

void WatchedTexParameteri(GLenum target, GLenum name, GLint value) {
    if (name == GL_TEXTURE_MAG_FILTER) {
        s_magFilters.push_back(value);
    }
    s_texParameteri(target, name, value);
}

// Watches the device's texture parameters for its lifetime.
class FilterWatch {
public:
    FilterWatch() {
        s_magFilters.clear();
        s_texParameteri = g_gxGl.TexParameteri;
        g_gxGl.TexParameteri = WatchedTexParameteri;
    }
    ~FilterWatch() { g_gxGl.TexParameteri = s_texParameteri; }
    FilterWatch(const FilterWatch&) = delete;
    FilterWatch& operator=(const FilterWatch&) = delete;
};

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
};

TEST_F(PrepareDrawsTest, DrawsEachInterfaceStateOnceAndLeavesWindowAndStates) {
    CGxTex* callerTexture = nullptr;
    GxRsSet(GxRs_Texture0, static_cast<void*>(callerTexture));
    GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Add));
    GxRsSet(GxRs_Lighting, int32_t(1));
    GxRsSet(GxRs_DepthTest, int32_t(1));
    const std::vector<uint32_t> before = TestWindowColors();
    const uint32_t batches = g_theGxDevicePtr->PerfCounting(GxPerf_Batches);
    const uint32_t uploads = g_theGxDevicePtr->PerfCounting(GxPerf_TexUploads);

    EXPECT_EQ(GxuDevicePrepareInterfaceDraws(), 3u);

    EXPECT_EQ(g_theGxDevicePtr->PerfCounting(GxPerf_Batches) - batches, 3u);
    EXPECT_EQ(g_theGxDevicePtr->PerfCounting(GxPerf_TexUploads) - uploads, 2u);
    const std::vector<uint32_t> after = TestWindowColors();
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

TEST_F(PrepareDrawsTest, TheGlyphStateIsFilteredAsTheInterfacesGlyphPagesAre) {
    ASSERT_TRUE(StartFonts());
    GxuFontWindowSizeChanged();
    // The interface's fonts ask for no filtered pages.
    constexpr float kHeight = 20.0f / 600.0f;
    CGxFont* font = nullptr;
    ASSERT_TRUE(GxuFontCreateFont("DejaVuSans.ttf", kHeight, font, 0));
    std::vector<GLint> prepared, text;
    {
        FilterWatch watch;
        EXPECT_EQ(GxuDevicePrepareInterfaceDraws(), 3u);
        prepared = s_magFilters;
    }
    {
        FilterWatch watch;
        CGxString* string = nullptr;
        ASSERT_TRUE(GxuFontCreateString(font, "Realm", kHeight, C3Vector(0.1f, 0.5f, 0.0f), 1.0f, 1.0f, 0.0f, string,
                                        GxVJ_Bottom, GxHJ_Left, 0, CImVector(0xFFFFFFFFu), 0.0f));
        GxuFontRender(string);
        GxuFontDestroyString(string);
        text = s_magFilters;
    }
    GxuFontDestroyFont(font);
    GxuFontShutdown();
    ASSERT_FALSE(text.empty()) << "the text's glyph page was never given its filter";
    for (GLint filter : text) {
        EXPECT_NE(std::find(prepared.begin(), prepared.end(), filter), prepared.end())
            << "the text's glyph page is filtered with " << filter << ", which no prepared state used";
    }
}

}  // namespace
