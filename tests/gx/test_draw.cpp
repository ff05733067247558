// Drawing through the device, read back with exact 0xAARRGGBB values.

#include "GxLeaks.h"
#include "GxFixture.h"
#include "gx/GxDrawWatch.h"

namespace {

// An 8 x 8 ARGB 8888 texture whose texel (x, y) is given by a function.
struct Checker {
    uint32_t pixels[64];
    int locks = 0;
    int levels = 0;
    int unlocks = 0;
};

void CheckerUpdate(EGxTexCommand command, uint32_t, uint32_t, uint32_t, uint32_t, void* arg, uint32_t& stride,
                   const void*& pixels) {
    Checker* c = static_cast<Checker*>(arg);
    if (command == GxTex_Lock) {
        c->locks++;
    } else if (command == GxTex_GetLevel) {
        c->levels++;
        stride = 8 * 4;
        pixels = c->pixels;
    } else {
        c->unlocks++;
    }
}

}  // namespace

TEST_F(GxDeviceTest, ClearAndPresentKeepTheCallersViewport) {
    GxSceneSetClearColor(CImVector(0xFF336699u));
    GxXformSetViewport(0.25f, 0.5f, 0.25f, 0.5f, 0.0f, 1.0f);
    GxSceneClear(3);
    // The clear covers only the viewport: the scissor box follows it.
    EXPECT_EQ(Pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(Pixel(250, 400), 0xFF336699u);
    GxScenePresent(3);
    // The present clears the whole window for the next frame.
    EXPECT_EQ(Pixel(0, 0), 0xFF336699u);
    EXPECT_EQ(Pixel(799, 599), 0xFF336699u);
    float v[6];
    GxXformViewport(v[0], v[1], v[2], v[3], v[4], v[5]);
    EXPECT_EQ(v[0], 0.25f);
    EXPECT_EQ(v[1], 0.5f);
}

TEST_F(GxDeviceTest, VertexColouredQuadIsReadTopRowFirst) {
    // y grows upward in the projection: the quad over y 300..600 is the
    // window's top half, which the read returns first.
    DrawQuad(0, 300, 800, 600, 0xFFFF0000u);
    DrawQuad(0, 0, 800, 300, 0xFF0000FFu);
    CiRect rect(298, 10, 302, 11);
    TQGrowableArray<CImVector> pixels;
    GxDevReadPixels(rect, pixels);
    ASSERT_EQ(pixels.Count(), 4u);
    EXPECT_EQ(pixels[0].value, 0xFFFF0000u);
    EXPECT_EQ(pixels[1].value, 0xFFFF0000u);
    EXPECT_EQ(pixels[2].value, 0xFF0000FFu);
    EXPECT_EQ(pixels[3].value, 0xFF0000FFu);
}

TEST_F(GxDeviceTest, ReadPixelsClampsToTheWindow) {
    GxSceneSetClearColor(CImVector(0xFF102030u));
    GxSceneClear(1);
    CiRect partly(-5, -5, 2, 3);
    TQGrowableArray<CImVector> pixels;
    GxDevReadPixels(partly, pixels);
    EXPECT_EQ(pixels.Count(), 6u);
    EXPECT_EQ(partly.minx, 0);
    EXPECT_EQ(pixels[5].value, 0xFF102030u);
    // Past the bottom right corner: the last two columns of the last row.
    CiRect beyond(599, 798, 605, 810);
    GxDevReadPixels(beyond, pixels);
    EXPECT_EQ(pixels.Count(), 2u);
    EXPECT_EQ(beyond.maxx, 800);
    EXPECT_EQ(beyond.maxy, 600);
    CiRect outside(700, 900, 710, 910);
    GxDevReadPixels(outside, pixels);
    EXPECT_EQ(pixels.Count(), 0u);
}

TEST_F(GxDeviceTest, TexturedQuadSamplesTexelsModulatedByVertexColour) {
    Checker checker;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            checker.pixels[y * 8 + x] = ((x + y) & 1) ? 0xFF00FF00u : 0xFFFFFFFFu;
        }
    }
    checker.pixels[0] = 0xFF804020u;  // top-left texel
    CGxTex* tex = nullptr;
    ASSERT_EQ(
        GxTexCreate(8, 8, GxTex_Argb8888, CGxTexFlags(GxTex_Nearest, 0, 0, 0, 0, 0, 0), &checker, CheckerUpdate, tex),
        1);
    EXPECT_EQ(checker.locks, 0);  // nothing is fetched before the first bind
    GxRsSet(GxRs_Texture0, static_cast<void*>(tex));
    // Texture row 0 (t = 0) is the image's top: map it to the window's top.
    const C2Vector uv[4] = {C2Vector(0, 1), C2Vector(1, 1), C2Vector(1, 0), C2Vector(0, 0)};
    DrawQuad(0, 0, 800, 600, 0xFFFFFFFFu, uv);
    EXPECT_EQ(checker.locks, 1);
    EXPECT_EQ(checker.levels, 1);
    EXPECT_EQ(checker.unlocks, 1);
    EXPECT_EQ(Pixel(50, 37), 0xFF804020u);    // texel (0, 0)
    EXPECT_EQ(Pixel(150, 37), 0xFF00FF00u);   // texel (1, 0)
    EXPECT_EQ(Pixel(150, 112), 0xFFFFFFFFu);  // texel (1, 1)
    // Modulate: a grey vertex colour halves the white texel exactly.
    DrawQuad(0, 0, 800, 600, 0xFF808080u, uv);
    EXPECT_EQ(Pixel(150, 112), 0xFF808080u);
    // A second draw does not fetch the pixels again.
    EXPECT_EQ(checker.levels, 1);
    GxRsSet(GxRs_Texture0, static_cast<void*>(nullptr));
    GxTexDestroy(tex);
}

struct BlendCase {
    EGxBlend mode;
    uint32_t dst;
    uint32_t src;
    uint32_t expected;
};

TEST_F(GxDeviceTest, BlendModesGiveExactResults) {
    // The window's colour format (ArgbX888) stores no alpha: reads give 0xFF.
    const BlendCase cases[] = {
        {GxBlend_Opaque, 0xFF808080u, 0x00FF0000u, 0xFFFF0000u},
        {GxBlend_Alpha, 0xFF808080u, 0x00FF0000u, 0xFF808080u},
        {GxBlend_Alpha, 0xFF808080u, 0xFFFF0000u, 0xFFFF0000u},
        {GxBlend_Add, 0xFF103050u, 0xFF402000u, 0xFF505050u},
        {GxBlend_Mod, 0xFF808080u, 0xFFFF0000u, 0xFF800000u},
        {GxBlend_Mod2x, 0xFF808080u, 0xFF404040u, 0xFF404040u},
        {GxBlend_ModAdd, 0xFF808080u, 0xFF404040u, 0xFFA0A0A0u},
        {GxBlend_InvSrcAlphaAdd, 0xFF000080u, 0x80FF0000u, 0xFF7F0080u},
        {GxBlend_InvSrcAlphaOpaque, 0xFF000080u, 0x80FF0000u, 0xFF7F0000u},
        {GxBlend_NoAlphaAdd, 0xFF101010u, 0xFF202020u, 0xFF303030u},
        {GxBlend_SrcAlphaOpaque, 0xFF808080u, 0x00FF0000u, 0xFF000000u},
    };
    for (const BlendCase& c : cases) {
        GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Opaque));
        DrawQuad(0, 0, 800, 600, c.dst);
        GxRsSet(GxRs_BlendingMode, int32_t(c.mode));
        DrawQuad(0, 0, 800, 600, c.src);
        EXPECT_EQ(Pixel(400, 300), c.expected) << "blend mode " << int(c.mode);
    }
}

TEST_F(GxDeviceTest, AlphaKeyDiscardsFragmentsBelow224) {
    DrawQuad(0, 0, 800, 600, 0xFF000000u);
    GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_AlphaKey));
    int32_t ref = 0;
    GxRsGet(GxRs_AlphaRef, ref);
    EXPECT_EQ(ref, 224);
    DrawQuad(0, 0, 400, 600, 0xDFFF0000u);    // 223: discarded
    DrawQuad(400, 0, 800, 600, 0xE0FF0000u);  // 224: kept, blending off
    EXPECT_EQ(Pixel(100, 300), 0xFF000000u);
    EXPECT_EQ(Pixel(700, 300), 0xFFFF0000u);
}

TEST_F(GxDeviceTest, RenderStatePopRestoresTheDrawingState) {
    DrawQuad(0, 0, 800, 600, 0xFF202020u);
    GxRsPush();
    GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Add));
    GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Add));
    DrawQuad(0, 0, 800, 600, 0xFF202020u);
    EXPECT_EQ(Pixel(10, 10), 0xFF404040u);
    GxRsPop();
    int32_t mode = -1;
    int32_t ref = -1;
    GxRsGet(GxRs_BlendingMode, mode);
    GxRsGet(GxRs_AlphaRef, ref);
    EXPECT_EQ(mode, GxBlend_Opaque);
    EXPECT_EQ(ref, 0);
    DrawQuad(0, 0, 800, 600, 0xFF202020u);
    EXPECT_EQ(Pixel(10, 10), 0xFF202020u);
}

TEST_F(GxDeviceTest, IndexedBatchesFromOwnBuffers) {
    // Two quads in a static vertex pool (PC format), indices in a memory pool.
    struct Vertex {
        C3Vector p;
        uint32_t c;
    };
    CGxPool* vpool = GxPoolCreate(GxPoolTarget_Vertex, GxPoolUsage_Static, 8 * sizeof(Vertex));
    CGxPool* ipool = GxPoolCreate(GxPoolTarget_Index, GxPoolUsage_Static, 12 * 2);
    CGxBuf* vbuf = GxBufCreate(vpool, sizeof(Vertex), 8, 0);
    CGxBuf* ibuf = GxBufCreate(ipool, 2, 12, 0);
    EXPECT_FALSE(GxBufValid(vbuf));
    Vertex* v = static_cast<Vertex*>(GxBufLock(vbuf));
    ASSERT_NE(v, nullptr);
    const float xs[2][2] = {{0, 400}, {400, 800}};
    const uint32_t colors[2] = {0xFF00FFFFu, 0xFFFFFF00u};
    for (int q = 0; q < 2; ++q) {
        v[q * 4 + 0] = {C3Vector(xs[q][0], 0, 0.5f), colors[q]};
        v[q * 4 + 1] = {C3Vector(xs[q][1], 0, 0.5f), colors[q]};
        v[q * 4 + 2] = {C3Vector(xs[q][1], 600, 0.5f), colors[q]};
        v[q * 4 + 3] = {C3Vector(xs[q][0], 600, 0.5f), colors[q]};
    }
    GxBufUnlock(vbuf, 0);
    const uint16_t idx[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    GxBufData(ibuf, idx, 0, 0);
    EXPECT_TRUE(GxBufValid(vbuf));
    GxPrimVertexPtr(vbuf, GxVBF_PC);
    GxPrimIndexPtr(ibuf);
    CGxBatch batches[2] = {CGxBatch(GxPrim_Triangles, 0, 6, 0, 3), CGxBatch(GxPrim_Triangles, 6, 6, 4, 7)};
    GxPrimRender(batches, 2);
    EXPECT_EQ(Pixel(100, 100), 0xFF00FFFFu);
    EXPECT_EQ(Pixel(700, 500), 0xFFFFFF00u);
    GxBufDestroy(vbuf);
    GxBufDestroy(ibuf);
    GxPoolDestroy(vpool);
    GxPoolDestroy(ipool);
}

TEST_F(GxDeviceTest, ImmediateModeCarriesTheCurrentColour) {
    GxPrimBegin(GxPrim_TriangleStrip);
    GxPrimEnd();  // no vertices: nothing drawn
    EXPECT_EQ(Pixel(400, 300), 0xFF000000u);
    GxPrimBegin(GxPrim_TriangleStrip);
    GxPrimColor(CImVector(0xFF112233u));
    GxPrimVertex(C3Vector(0, 0, 0.5f));
    GxPrimVertex(C3Vector(800, 0, 0.5f));
    GxPrimVertex(C3Vector(0, 600, 0.5f));
    GxPrimVertex(C3Vector(800, 600, 0.5f));
    GxPrimEnd();
    EXPECT_EQ(Pixel(1, 1), 0xFF112233u);
    EXPECT_EQ(Pixel(798, 598), 0xFF112233u);
}

TEST_F(GxDeviceTest, WorldTransformsAndViewportPlaceTheQuad) {
    // A 100 x 100 quad at the origin, moved by the world matrix.
    GxXformPush(GxXform_World);
    GxXformTranslate(GxXform_World, C3Vector(300, 200, 0));
    DrawQuad(0, 0, 100, 100, 0xFFFFFFFFu);
    GxXformPop(GxXform_World);
    // Window y from the top: engine y 200..300 is rows 300..400.
    EXPECT_EQ(Pixel(350, 350), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(250, 350), 0xFF000000u);
    EXPECT_EQ(Pixel(350, 250), 0xFF000000u);
    // The right half of the window as viewport squeezes the same draw.
    GxSceneClear(1);
    GxXformSetViewport(0.5f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
    DrawQuad(0, 0, 800, 600, 0xFF00FF00u);
    EXPECT_EQ(Pixel(399, 300), 0xFF000000u);
    EXPECT_EQ(Pixel(400, 300), 0xFF00FF00u);
}

// Vertices without colours take the material's diffuse colour.
TEST_F(GxDeviceTest, UncolouredVerticesTakeTheMaterialDiffuse) {
    C3Vector pos[4] = {C3Vector(0, 0, 0.5f), C3Vector(800, 0, 0.5f), C3Vector(800, 600, 0.5f), C3Vector(0, 600, 0.5f)};
    const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    CGxBatch batch(GxPrim_Triangles, 0, 6, 0, 3);
    for (uint32_t diffuse : {0xFF20A040u, 0xFFFFFFFFu}) {
        GxRsSet(GxRs_MatDiffuse, CImVector(diffuse));
        GxPrimVertexPtr(4, pos, 12, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0);
        GxPrimIndexPtr(6, idx);
        GxPrimRender(&batch, 1);
        EXPECT_EQ(Pixel(400, 300), diffuse);
    }
}

TEST_F(GxDeviceTest, LitQuadTakesTheLightsDiffuseColour) {
    GxRsSet(GxRs_Lighting, 1);
    CGxLight light;
    light.m_isEnabled = 1;
    light.m_position = C3Vector(0, 0, 1);  // travels away from the viewer
    light.m_dirColor = CImVector(0xFF808080u);
    light.m_ambColor = CImVector(0xFF000000u);
    GxLightSet(0, light, C3Vector(0, 0, 0), 1);
    // A quad facing the viewer (normal -z in the engine's space) with a
    // white material: lit by the directional light head-on.
    C3Vector pos[4] = {C3Vector(0, 0, 0.5f), C3Vector(800, 0, 0.5f), C3Vector(800, 600, 0.5f), C3Vector(0, 600, 0.5f)};
    C3Vector n[4] = {C3Vector(0, 0, -1), C3Vector(0, 0, -1), C3Vector(0, 0, -1), C3Vector(0, 0, -1)};
    CImVector c[4] = {CImVector(0xFFFFFFFFu), CImVector(0xFFFFFFFFu), CImVector(0xFFFFFFFFu), CImVector(0xFFFFFFFFu)};
    const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    GxPrimVertexPtr(4, pos, 12, n, 12, c, 4, nullptr, 0, nullptr, 0);
    GxPrimIndexPtr(6, idx);
    CGxBatch batch(GxPrim_Triangles, 0, 6, 0, 3);
    GxPrimRender(&batch, 1);
    EXPECT_EQ(Pixel(400, 300), 0xFF808080u);
    // Switched off, the same draw is black (no ambient).
    GxLightEnable(0, 0);
    GxPrimRender(&batch, 1);
    EXPECT_EQ(Pixel(400, 300), 0xFF000000u);
}

namespace {

int s_driverDraws = 0;
void CountDriverDraw() { ++s_driverDraws; }

}  // namespace

// While the device warms, a batch reaches the driver as its first primitive
// over the viewport's first pixel: a small triangle in the window's corner
// away from that pixel's centre, then one over the whole window. Neither
// shows; once warming ends, the same batch draws whole again.
TEST_F(GxDeviceTest, WarmingDrawsOnlyTheFirstPrimitiveOverOnePixel) {
    C3Vector pos[6] = {C3Vector(0, 0, 0.5f),    C3Vector(100, 0, 0.5f),  C3Vector(0, 100, 0.5f),
                       C3Vector(0, 0, 0.5f),    C3Vector(1600, 0, 0.5f), C3Vector(0, 1200, 0.5f)};
    CImVector colors[6];
    for (CImVector& c : colors) {
        c = CImVector(0xFF00FF00u);
    }
    const uint16_t idx[6] = {0, 1, 2, 3, 4, 5};
    GxPrimVertexPtr(6, pos, sizeof(C3Vector), nullptr, 0, colors, sizeof(CImVector), nullptr, 0, nullptr, 0);
    GxPrimIndexPtr(6, idx);
    CGxBatch batch(GxPrim_Triangles, 0, 6, 0, 5);
    s_driverDraws = 0;
    {
        GxDrawWatch watch(CountDriverDraw);
        GxDevSetWarming(1);
        GxPrimRender(&batch, 1);
        GxDevSetWarming(0);
    }
    EXPECT_EQ(s_driverDraws, 1) << "the warming draw reaches the driver";
    EXPECT_EQ(Pixel(0, 599), 0xFF000000u) << "the second triangle, over the first pixel, is not drawn";
    EXPECT_EQ(Pixel(10, 590), 0xFF000000u) << "the first triangle lands on one pixel only";
    EXPECT_EQ(Pixel(400, 300), 0xFF000000u);
    GxPrimRender(&batch, 1);
    EXPECT_EQ(Pixel(10, 590), 0xFF00FF00u);
    EXPECT_EQ(Pixel(400, 300), 0xFF00FF00u);
}
