#ifndef TESTS_GX_GXFIXTURE_H
#define TESTS_GX_GXFIXTURE_H

// One windowed OpenGL device (800 x 600, 24-bit colour) for a whole test
// program, on SDL's offscreen driver (EGL on Mesa's llvmpipe). Each test
// starts from a known drawing state: lighting, fog and culling off, an
// orthographic projection of window pixels with y growing upward, the
// render states at their reset values.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "gx/Gx.h"

class GxDeviceTest : public testing::Test {
protected:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 600;

    static CGxFormat WindowFormat() {
        C2iVector size;
        size.x = kWidth;
        size.y = kHeight;
        return CGxFormat(true, size, CGxFormat::Fmt_ArgbX888, CGxFormat::Fmt_Ds24X, 60, false, true, false);
    }

    static void SetUpTestSuite() {
        if (g_theGxDevicePtr == nullptr) {
            GxDevCreate(GxApi_OpenGl, nullptr, WindowFormat());
        }
        ASSERT_NE(g_theGxDevicePtr, nullptr);
    }

    static void TearDownTestSuite() { GxDevDestroy(g_theGxDevicePtr); }

    void SetUp() override {
        ASSERT_NE(g_theGxDevicePtr, nullptr);
        GxRsInit();
        GxRsSet(GxRs_Lighting, 0);
        GxRsSet(GxRs_Fogging, 0);
        GxRsSet(GxRs_Culling, 0);
        GxRsSet(GxRs_DepthTest, 0);
        GxXformSetViewport(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
        C44Matrix ortho;
        GxuXformCreateOrtho(0.0f, float(kWidth), 0.0f, float(kHeight), 0.0f, 1.0f, ortho);
        GxXformSetProjection(ortho);
        GxXformSetView(C44Matrix());
        GxXformSet(GxXform_World, C44Matrix());
        GxSceneSetClearColor(CImVector(0xFF000000u));
        GxSceneClear(3);
    }

    // The pixel at (x, y) of the window, y counted from the top.
    static uint32_t Pixel(int x, int y) {
        CiRect rect(y, x, y + 1, x + 1);
        TQGrowableArray<CImVector> pixels;
        GxDevReadPixels(rect, pixels);
        return pixels.Count() == 1 ? pixels[0].value : 0xDEADBEEFu;
    }

    // A quad of window pixels (y upward) in one colour through the arrays.
    static void DrawQuad(float x0, float y0, float x1, float y1, uint32_t color, const C2Vector* uv = nullptr) {
        C3Vector pos[4] = {C3Vector(x0, y0, 0.5f), C3Vector(x1, y0, 0.5f), C3Vector(x1, y1, 0.5f),
                           C3Vector(x0, y1, 0.5f)};
        CImVector colors[4] = {CImVector(color), CImVector(color), CImVector(color), CImVector(color)};
        static const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        GxPrimVertexPtr(4, pos, sizeof(C3Vector), nullptr, 0, colors, sizeof(CImVector), uv, uv ? sizeof(C2Vector) : 0,
                        nullptr, 0);
        GxPrimIndexPtr(6, indices);
        CGxBatch batch(GxPrim_Triangles, 0, 6, 0, 3);
        GxPrimRender(&batch, 1);
    }
};

#endif
