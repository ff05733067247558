// Render states, the device-state cache and transforms: what reaches OpenGL
// and what the device stores.

#include "GxLeaks.h"
#include "GxFixture.h"

#include <SDL.h>

#include "gx/CGxDeviceOpenGl.h"
#include "gx/GxGl.h"

namespace {

// A full-window quad in a static PCT buffer, drawn again and again.
struct QuadBuffers {
    CGxPool* vpool;
    CGxPool* ipool;
    CGxBuf* vbuf;
    CGxBuf* ibuf;
};

QuadBuffers MakeQuad() {
    struct V {
        C3Vector p;
        uint32_t c;
        C2Vector t;
    };
    QuadBuffers q;
    q.vpool = GxPoolCreate(GxPoolTarget_Vertex, GxPoolUsage_Static, 4 * sizeof(V));
    q.ipool = GxPoolCreate(GxPoolTarget_Index, GxPoolUsage_Static, 12);
    q.vbuf = GxBufCreate(q.vpool, sizeof(V), 4, 0);
    q.ibuf = GxBufCreate(q.ipool, 2, 6, 0);
    V* v = static_cast<V*>(GxBufLock(q.vbuf));
    v[0] = {C3Vector(0, 0, 0.5f), 0xFFFFFFFFu, C2Vector(0, 0)};
    v[1] = {C3Vector(800, 0, 0.5f), 0xFFFFFFFFu, C2Vector(1, 0)};
    v[2] = {C3Vector(800, 600, 0.5f), 0xFFFFFFFFu, C2Vector(1, 1)};
    v[3] = {C3Vector(0, 600, 0.5f), 0xFFFFFFFFu, C2Vector(0, 1)};
    GxBufUnlock(q.vbuf, 0);
    const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    GxBufData(q.ibuf, idx, 0, 0);
    return q;
}

void FreeQuad(QuadBuffers& q) {
    GxBufDestroy(q.vbuf);
    GxBufDestroy(q.ibuf);
    GxPoolDestroy(q.vpool);
    GxPoolDestroy(q.ipool);
}

void Draw(QuadBuffers& q) {
    GxPrimVertexPtr(q.vbuf, GxVBF_PCT);
    GxPrimIndexPtr(q.ibuf);
    CGxBatch batch(GxPrim_Triangles, 0, 6, 0, 3);
    GxPrimRender(&batch, 1);
}

// OpenGL calls made by one draw.
uint64_t CallsOfDraw(QuadBuffers& q) {
    uint64_t before = GxGlCallCount();
    Draw(q);
    return GxGlCallCount() - before;
}

int GlEnabled(GLenum cap) {
    GLint v = -1;
    g_gxGl.GetIntegerv(cap, &v);
    return v;
}

}  // namespace

TEST_F(GxDeviceTest, UnchangedStatesReachOpenGlOnce) {
    QuadBuffers q = MakeQuad();
    Draw(q);  // everything set up so far is now in OpenGL
    // A draw that changes nothing is the draw call alone.
    EXPECT_EQ(CallsOfDraw(q), 1u);
    // Setting a state to its value, or to another value and back, sends nothing.
    GxRsSet(GxRs_Fogging, 0);
    GxRsSet(GxRs_Fogging, 1);
    GxRsSet(GxRs_Fogging, 0);
    GxRsSet(GxRs_DepthFunc, int32_t(GxCmp_Equal));
    GxRsSet(GxRs_DepthFunc, int32_t(GxCmp_LEqual));
    EXPECT_EQ(CallsOfDraw(q), 1u);
    // A real change is sent once, however often it was set.
    GxRsSet(GxRs_FogStart, 2.0f);
    GxRsSet(GxRs_FogStart, 2.0f);
    EXPECT_EQ(CallsOfDraw(q), 2u);
    // Blending shares the device-state cache: Add then Alpha changes only
    // the blend function (blending stays on), not the enable.
    GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Add));
    Draw(q);
    GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Alpha));
    EXPECT_EQ(CallsOfDraw(q), 2u);  // glBlendFunc + the draw
    // Identity on a top already known to be identity reloads nothing.
    GxXformIdentity(GxXform_World);
    Draw(q);
    GxXformIdentity(GxXform_World);
    EXPECT_EQ(CallsOfDraw(q), 1u);
    FreeQuad(q);
}

TEST_F(GxDeviceTest, FrameClearSendsOnlyWhatChanged) {
    QuadBuffers q = MakeQuad();
    auto callsOfPresent = [] {
        uint64_t before = GxGlCallCount();
        GxScenePresent(3);
        return GxGlCallCount() - before;
    };
    Draw(q);
    callsOfPresent();
    // Same clear colour, viewport and depth mask as the frame before: the
    // clear alone.
    EXPECT_EQ(callsOfPresent(), 1u);
    // A new clear colour is sent once and is what OpenGL clears with.
    GxSceneSetClearColor(CImVector(0xFF336699u));
    EXPECT_EQ(callsOfPresent(), 2u);
    EXPECT_EQ(callsOfPresent(), 1u);
    EXPECT_EQ(Pixel(400, 300), 0xFF336699u);
    // Depth writes off: the clear turns them on for itself and off again.
    GxRsSet(GxRs_DepthWrite, 0);
    Draw(q);
    EXPECT_EQ(callsOfPresent(), 3u);
    EXPECT_EQ(GlEnabled(GL_DEPTH_WRITEMASK), 0);
    // A caller's smaller viewport is widened for the clear and comes back
    // for the next draw.
    GxRsSet(GxRs_DepthWrite, 1);
    GxXformSetViewport(0.0f, 0.5f, 0.0f, 0.5f, 0.0f, 1.0f);
    Draw(q);
    callsOfPresent();
    GLint box[4] = {};
    g_gxGl.GetIntegerv(GL_VIEWPORT, box);
    EXPECT_EQ(box[2], 800);
    Draw(q);
    g_gxGl.GetIntegerv(GL_VIEWPORT, box);
    EXPECT_EQ(box[2], 400);
    g_gxGl.GetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[3], 300);
    FreeQuad(q);
}

TEST_F(GxDeviceTest, MasterEnablesMaskStatesUntilSwitchedBack) {
    QuadBuffers q = MakeQuad();
    GxRsSet(GxRs_DepthTest, 1);
    Draw(q);
    EXPECT_EQ(GlEnabled(GL_DEPTH_TEST), 1);
    GxMasterEnableSet(GxMasterEnable_DepthTest, 0);
    Draw(q);
    EXPECT_EQ(GlEnabled(GL_DEPTH_TEST), 0);
    GxMasterEnableSet(GxMasterEnable_DepthTest, 1);
    Draw(q);  // resent without the caller touching the state
    EXPECT_EQ(GlEnabled(GL_DEPTH_TEST), 1);
    // Polygon fill off draws outlines: a point off the edges and the
    // diagonal keeps the clear.
    GLint mode[2] = {};
    GxMasterEnableSet(GxMasterEnable_PolygonFill, 0);
    GxSceneClear(1);
    Draw(q);
    g_gxGl.GetIntegerv(GL_POLYGON_MODE, mode);
    EXPECT_EQ(mode[0], GL_LINE);
    EXPECT_EQ(Pixel(600, 100), 0xFF000000u);
    GxMasterEnableSet(GxMasterEnable_PolygonFill, 1);
    Draw(q);
    g_gxGl.GetIntegerv(GL_POLYGON_MODE, mode);
    EXPECT_EQ(mode[0], GL_FILL);
    EXPECT_EQ(Pixel(600, 100), 0xFFFFFFFFu);
    // Polygon offset: 1/32768 is sent as factor -16/32768.
    GxRsSet(GxRs_PolygonOffset, 1.0f / 32768.0f);
    Draw(q);
    GLfloat factor = 0;
    g_gxGl.GetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
    EXPECT_EQ(factor, -16.0f / 32768.0f);
    EXPECT_EQ(GlEnabled(GL_POLYGON_OFFSET_FILL), 1);
    GxRsSet(GxRs_PolygonOffset, 0.0f);
    Draw(q);
    EXPECT_EQ(GlEnabled(GL_POLYGON_OFFSET_FILL), 0);
    FreeQuad(q);
}

TEST_F(GxDeviceTest, RenderStateStackRestoresEachLevel) {
    GxRsSet(GxRs_FogEnd, 5.0f);
    uint32_t base = GxRsStackOffset();
    GxRsPush();
    GxRsSet(GxRs_FogEnd, 6.0f);
    GxRsPush();
    GxRsSet(GxRs_FogEnd, 7.0f);
    GxRsSet(GxRs_FogEnd, 8.0f);
    EXPECT_EQ(GxRsStackOffset(), base + 2);
    float v = 0;
    GxRsPop();
    GxRsGet(GxRs_FogEnd, v);
    EXPECT_EQ(v, 6.0f);
    // A level opened again saves the state afresh.
    GxRsPush();
    GxRsSet(GxRs_FogEnd, 9.0f);
    GxRsPop();
    GxRsGet(GxRs_FogEnd, v);
    EXPECT_EQ(v, 6.0f);
    GxRsPop();
    GxRsGet(GxRs_FogEnd, v);
    EXPECT_EQ(v, 5.0f);
    // Any state reads as any kind: the raw word.
    GxRsSet(GxRs_FogEnd, 1.0f);
    int32_t raw = 0;
    GxRsGet(GxRs_FogEnd, raw);
    EXPECT_EQ(uint32_t(raw), 0x3F800000u);
    // LOD biases are clamped to the device's range, no assertion.
    float b = GxCaps().m_maxTexLodBias;
    GxRsSet(GxRs_TexLodBias0, b + 100.0f);
    GxRsGet(GxRs_TexLodBias0, v);
    EXPECT_EQ(v, b);
}

TEST_F(GxDeviceTest, PointerStatesKeepTheWholePointer) {
    // A pointer whose upper half is not zero survives the state table.
    void* p = reinterpret_cast<void*>(uintptr_t(0x123456789ABCDEF0ull));
    CGxDevice* dev = g_theGxDevicePtr;
    dev->RsSet(GxRs_VertexShader, p);
    EXPECT_EQ(dev->RsValue(GxRs_VertexShader).AsPtr(), p);
    dev->RsSet(GxRs_VertexShader, static_cast<void*>(nullptr));
}

TEST_F(GxDeviceTest, RenderStateMisuseIsFatal) {
    EXPECT_DEATH(GxRsPop(), "mStackOffsets.Count\\(\\) > 0");
    EXPECT_DEATH(
        {
            for (int i = 0; i < 33; ++i) {
                GxRsPush();
            }
        },
        "Gx_MaxRsStackDepth");
    EXPECT_DEATH(GxRsSet(GxRs_FogEnd, 1), "inappropriate render state");
    EXPECT_DEATH(GxRsSet(GxRs_AlphaRef, 256), "value <= 255");
}

TEST_F(GxDeviceTest, TransformStacksAndViewportChecks) {
    C44Matrix before;
    GxXform(GxXform_World, before);
    GxXformPush(GxXform_World);
    GxXformTranslate(GxXform_World, C3Vector(1, 2, 3));
    GxXformPop(GxXform_World);
    C44Matrix after;
    GxXform(GxXform_World, after);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof(C44Matrix)), 0);
    // A level opens as a copy of the one below; a translation applies in the
    // stack's local space, so the scale below it stretches the offset.
    C44Matrix twice;
    twice.m00 = twice.m11 = twice.m22 = 2.0f;
    GxXformSet(GxXform_World, twice);
    GxXformPush(GxXform_World);
    C44Matrix top;
    GxXform(GxXform_World, top);
    EXPECT_EQ(top.m00, 2.0f);
    GxXformTranslate(GxXform_World, C3Vector(1, 0, 0));
    GxXform(GxXform_World, top);
    EXPECT_EQ(top.m30, 2.0f);
    GxXformPop(GxXform_World);
    // The view applies before the projection.
    C44Matrix view;
    view.m32 = 3.0f;
    GxXformSetView(view);
    GxXformSetProjection(twice);
    C44Matrix viewProj;
    GxXformViewProj(viewProj);
    EXPECT_EQ(viewProj.m32, 6.0f);
    GxXformSetView(C44Matrix());
    EXPECT_DEATH(
        {
            for (int i = 0; i < 4; ++i) {
                GxXformPush(GxXform_World);
            }
        },
        "m_level < Gx_MaxMatrixStackDepth");
    GxXformSetViewport(-0.5f, 1.5f, 0.0f, 1.0f, 0.0f, 1.0f);
    float v[6];
    GxXformViewport(v[0], v[1], v[2], v[3], v[4], v[5]);
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(v[1], 1.0f);
    EXPECT_DEATH(GxXformSetViewport(0.5f, 0.5f, 0.0f, 1.0f, 0.0f, 1.0f), "minX < maxX");
}

TEST_F(GxDeviceTest, OrthographicProjectionTermsAndBounds) {
    C44Matrix m;
    GxuXformCreateOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 0.0f, 1.0f, m);
    EXPECT_EQ(m.m00, 1.0f);
    EXPECT_EQ(m.m11, 1.0f);
    EXPECT_EQ(m.m22, 2.0f);   // depth 2 / (maxZ - minZ), not negated
    EXPECT_EQ(m.m32, -1.0f);  // -(maxZ + minZ) / (maxZ - minZ)
    EXPECT_EQ(m.m30, 0.0f);
    EXPECT_EQ(m.m31, 0.0f);
    EXPECT_EQ(m.m33, 1.0f);
    EXPECT_DEATH(GxuXformCreateOrtho(2.0f, 2.0f, -1.0f, 1.0f, 0.0f, 1.0f, m), "minX != maxX");
    EXPECT_DEATH(GxuXformCreateOrtho(-1.0f, 1.0f, 3.0f, 3.0f, 0.0f, 1.0f, m), "minY != maxY");
    EXPECT_DEATH(GxuXformCreateOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 0.5f, 0.5f, m), "minZ < maxZ");
    EXPECT_DEATH(GxuXformCreateOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 0.0f, m), "minZ < maxZ");
}

// The projection reaches OpenGL with its third row negated; the debug view
// (normal view off) shrinks perspective projections by 0.2 and leaves
// orthographic ones alone.
TEST_F(GxDeviceTest, ProjectionsReachOpenGlConverted) {
    C44Matrix persp;
    persp.m00 = 2.0f;
    persp.m11 = 3.0f;
    persp.m22 = 4.0f;
    persp.m23 = 1.0f;
    persp.m32 = 5.0f;
    persp.m33 = 0.0f;
    auto sent = [](float out[16]) { g_gxGl.GetFloatv(GL_PROJECTION_MATRIX, out); };
    float m[16];
    GxXformSetProjection(persp);
    sent(m);
    EXPECT_EQ(m[0], 2.0f);
    EXPECT_EQ(m[10], -4.0f);
    EXPECT_EQ(m[11], -1.0f);
    EXPECT_EQ(m[14], 5.0f);
    GxMasterEnableSet(GxMasterEnable_NormalView, 0);
    GxXformSetProjection(persp);
    sent(m);
    EXPECT_FLOAT_EQ(m[0], 0.4f);
    EXPECT_FLOAT_EQ(m[5], 0.6f);
    EXPECT_FLOAT_EQ(m[10], -0.8f);
    EXPECT_FLOAT_EQ(m[14], 1.0f);
    EXPECT_EQ(m[11], -1.0f);
    C44Matrix ortho;
    ortho.m00 = 2.0f;
    ortho.m22 = 4.0f;
    GxXformSetProjection(ortho);
    sent(m);
    EXPECT_EQ(m[0], 2.0f);
    EXPECT_EQ(m[10], -4.0f);
    GxMasterEnableSet(GxMasterEnable_NormalView, 1);
    GxXformSetProjection(C44Matrix());
}

TEST_F(GxDeviceTest, LightsSendOnlyChangedParts) {
    QuadBuffers q = MakeQuad();
    GxRsSet(GxRs_Lighting, 1);
    CGxLight light;
    light.m_isEnabled = 1;
    GxLightSet(1, light, C3Vector(0, 0, 0), 1);
    Draw(q);
    // The same directional light again: comparisons only.
    GxLightSet(1, light, C3Vector(0, 0, 0), 1);
    EXPECT_EQ(CallsOfDraw(q), 1u);
    const CGxApiLight& api = g_theGxDevicePtr->ApiLight(1);
    EXPECT_EQ(api.m_position[2], 1.0f);
    EXPECT_EQ(api.m_position[3], 0.0f);
    // A positional light is moved by the origin.
    CGxLight point;
    point.m_isEnabled = 1;
    point.m_positional = 1;
    point.m_position = C3Vector(12, 1, 1);
    GxLightSet(2, point, C3Vector(10, 0, 0), 1);
    EXPECT_EQ(g_theGxDevicePtr->ApiLight(2).m_position[0], 2.0f);
    EXPECT_EQ(g_theGxDevicePtr->ApiLight(2).m_position[3], 1.0f);
    // With lighting off nothing is sent, even for changed slots.
    GxRsSet(GxRs_Lighting, 0);
    Draw(q);
    light.m_dirColor = CImVector(0xFF102030u);
    GxLightSet(1, light, C3Vector(0, 0, 0), 1);
    EXPECT_EQ(CallsOfDraw(q), 1u);
    GxLightEnable(1, 0);
    GxLightEnable(2, 0);
    EXPECT_DEATH(GxLightEnable(4, 1), "whichLight < Gx_MaxLights");
    FreeQuad(q);
}

// What OpenGL holds for a light after a draw: positions in eye space as
// the view alone places them, colours clamped to one, attenuations of
// point lights, and the light specular colour held back while the material
// has a specular exponent.
TEST_F(GxDeviceTest, LightPartsReachOpenGlInWorldSpace) {
    using GetLight = void (*)(GLenum, GLenum, GLfloat*);
    auto getLight = reinterpret_cast<GetLight>(SDL_GL_GetProcAddress("glGetLightfv"));
    ASSERT_NE(getLight, nullptr);
    QuadBuffers q = MakeQuad();
    GxRsSet(GxRs_Lighting, 1);
    GxRsSet(GxRs_MatSpecularExp, 0.0f);
    C44Matrix world;
    world.m30 = 100.0f;
    GxXformSet(GxXform_World, world);
    Draw(q);  // OpenGL's model-view is now the world's
    CGxLight point;
    point.m_isEnabled = 1;
    point.m_positional = 1;
    point.m_position = C3Vector(1, 2, 3);
    point.m_dirColor = CImVector(0xFF808080u);
    point.m_dirIntensity = 4.0f;
    point.m_linearAttenuation = 0.25f;
    GxLightSet(3, point, C3Vector(0, 0, 0), 1);
    Draw(q);
    GLfloat v[4] = {};
    getLight(GL_LIGHT3, GL_POSITION, v);
    EXPECT_EQ(v[0], 1.0f);  // world space: the world matrix plays no part
    EXPECT_EQ(v[1], 2.0f);
    EXPECT_EQ(v[2], -3.0f);
    EXPECT_EQ(v[3], 1.0f);
    getLight(GL_LIGHT3, GL_DIFFUSE, v);
    EXPECT_EQ(v[0], 1.0f);
    getLight(GL_LIGHT3, GL_LINEAR_ATTENUATION, v);
    EXPECT_EQ(v[0], 0.25f);
    GLfloat mv[16];
    g_gxGl.GetFloatv(GL_MODELVIEW_MATRIX, mv);
    EXPECT_EQ(mv[12], 100.0f) << "the draw itself goes through world x view again";
    point.m_linearAttenuation = 0.5f;
    point.m_specColor = CImVector(0xFFFFFFFFu);
    point.m_specIntensity = 1.0f;
    GxRsSet(GxRs_MatSpecularExp, 16.0f);
    GxLightSet(3, point, C3Vector(0, 0, 0), 1);
    Draw(q);
    getLight(GL_LIGHT3, GL_LINEAR_ATTENUATION, v);
    EXPECT_EQ(v[0], 0.5f);
    getLight(GL_LIGHT3, GL_SPECULAR, v);
    EXPECT_EQ(v[0], 0.0f) << "held back while the exponent is above 0";
    GxRsSet(GxRs_MatSpecularExp, 0.0f);
    Draw(q);
    getLight(GL_LIGHT3, GL_SPECULAR, v);
    EXPECT_EQ(v[0], 1.0f);
    GxLightEnable(3, 0);
    Draw(q);
    FreeQuad(q);
}

TEST_F(GxDeviceTest, ColourWordsAreUsedInMemoryOrder) {
    // This little-endian device takes 0xAARRGGBB as B, G, R, A in memory.
    EXPECT_EQ(GxCaps().m_colorFormat, 0u);
    EXPECT_EQ(GxDevFormatColor2(CImVector(0x11223344u)).value, 0x11223344u);
    EXPECT_GE(GxCaps().m_numTmus, 2u);
    EXPECT_EQ(GxCaps().m_vertexShaderTarget, -1);
    EXPECT_EQ(GxCaps().m_texFilterAnisotropic, 0u);
}

namespace {

// An 8 x 8 texture of one colour.
template <uint32_t kColor>
void SolidTexels(EGxTexCommand command, uint32_t, uint32_t, uint32_t, uint32_t, void*, uint32_t& stride,
                 const void*& pixels) {
    static uint32_t s_texels[8 * 8];
    if (command == GxTex_GetLevel) {
        for (uint32_t& texel : s_texels) {
            texel = kColor;
        }
        stride = 8 * 4;
        pixels = s_texels;
    }
}

}  // namespace

TEST_F(GxDeviceTest, NormalArrayIsOnOnlyWhileTheDrawReadsNormals) {
    // The same vertices with normals (or without) drawn under each state: the
    // driver builds its programs per set of enabled arrays, so an array that
    // nothing reads must stay off.
    CGxTex* tex = nullptr;
    ASSERT_EQ(GxTexCreate(8, 8, GxTex_Argb8888, CGxTexFlags(GxTex_Nearest, 0, 0, 0, 0, 0, 0), nullptr,
                          SolidTexels<0xFFFFFFFFu>, tex),
              1);
    struct Case {
        const char* what;
        bool normals;     // the vertices carry normals
        int lighting;     // GxRs_Lighting
        bool lightingOn;  // the lighting master enable
        int stage;        // the stage given the texture and texgen, or -1
        int32_t texGen;   // its texgen
        int expected;     // GL_NORMAL_ARRAY at the draw
    };
    const Case cases[] = {
        {"unlit", true, 0, true, -1, GxTexGen_Disable, 0},
        {"lit", true, 1, true, -1, GxTexGen_Disable, 1},
        {"lit without normals", false, 1, true, -1, GxTexGen_Disable, 0},
        {"lit, lighting masked off", true, 1, false, -1, GxTexGen_Disable, 0},
        {"unlit, sphere map on stage 0", true, 0, true, 0, GxTexGen_SphereMap, 1},
        {"unlit, reflection map on stage 1", true, 0, true, 1, GxTexGen_ReflectionMap, 1},
        {"unlit, normal map on stage 0", true, 0, true, 0, GxTexGen_NormalMap, 1},
        {"unlit, position texgen on stage 0", true, 0, true, 0, GxTexGen_ObjectLinear, 0},
        {"unlit again", true, 0, true, -1, GxTexGen_Disable, 0},
    };
    C3Vector pos[4] = {C3Vector(0, 0, 0.5f), C3Vector(800, 0, 0.5f), C3Vector(800, 600, 0.5f), C3Vector(0, 600, 0.5f)};
    C3Vector n[4] = {C3Vector(0, 0, -1), C3Vector(0, 0, -1), C3Vector(0, 0, -1), C3Vector(0, 0, -1)};
    CImVector c[4] = {CImVector(0xFF808080u), CImVector(0xFF808080u), CImVector(0xFF808080u), CImVector(0xFF808080u)};
    const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        GxMasterEnableSet(GxMasterEnable_Lighting, k.lightingOn ? 1 : 0);
        GxRsSet(GxRs_Lighting, k.lighting);
        if (k.stage >= 0) {
            GxRsSet(EGxRenderState(GxRs_Texture0 + k.stage), static_cast<void*>(tex));
            GxRsSet(EGxRenderState(GxRs_TexGen0 + k.stage), k.texGen);
        }
        GxPrimVertexPtr(4, pos, 12, k.normals ? n : nullptr, 12, c, 4, nullptr, 0, nullptr, 0);
        GxPrimIndexPtr(6, idx);
        CGxBatch batch(GxPrim_Triangles, 0, 6, 0, 3);
        GxPrimRender(&batch, 1);
        EXPECT_EQ(GlEnabled(GL_NORMAL_ARRAY), k.expected);
        if (k.stage >= 0) {
            GxRsSet(EGxRenderState(GxRs_TexGen0 + k.stage), int32_t(GxTexGen_Disable));
            GxRsSet(EGxRenderState(GxRs_Texture0 + k.stage), static_cast<void*>(nullptr));
        } else if (k.lighting == 0) {
            // Unlit, the vertex colour is drawn whatever the normals.
            EXPECT_EQ(Pixel(400, 300), 0xFF808080u);
        }
    }
    GxMasterEnableSet(GxMasterEnable_Lighting, 1);
    GxTexDestroy(tex);
}

TEST_F(GxDeviceTest, LitDrawsAddAHighlightAfterTexturingOnlyWhileTheMaterialHasOne) {
    // A lit quad under a light of highlight only, over a black texture: a
    // highlight is added after texturing (white), and without one the draw
    // reads a single colour, as the driver builds its programs per set of
    // colours read.
    CGxTex* tex = nullptr;
    ASSERT_EQ(GxTexCreate(8, 8, GxTex_Argb8888, CGxTexFlags(GxTex_Nearest, 0, 0, 0, 0, 0, 0), nullptr,
                          SolidTexels<0xFF000000u>, tex),
              1);
    CGxLight light;
    light.m_isEnabled = 1;
    light.m_ambColor = CImVector(0xFF000000u);
    light.m_dirColor = CImVector(0xFF000000u);
    light.m_specColor = CImVector(0xFFFFFFFFu);
    light.m_specIntensity = 1.0f;
    GxLightSet(0, light, C3Vector(0, 0, 0), 1);
    GxRsSet(GxRs_Lighting, 1);
    GxRsSet(GxRs_MatSpecularExp, 0.0f);
    GxRsSet(GxRs_Texture0, static_cast<void*>(tex));
    struct Case {
        const char* what;
        uint32_t specular;  // GxRs_MatSpecular
        GLint control;      // GL_LIGHT_MODEL_COLOR_CONTROL at the draw
        uint32_t pixel;
    };
    const Case cases[] = {
        {"no highlight", 0x00000000u, GL_SINGLE_COLOR, 0xFF000000u},
        {"a white highlight", 0xFFFFFFFFu, GL_SEPARATE_SPECULAR_COLOR, 0xFFFFFFFFu},
        {"alpha alone is no highlight", 0xFF000000u, GL_SINGLE_COLOR, 0xFF000000u},
        {"a red highlight", 0x00FF0000u, GL_SEPARATE_SPECULAR_COLOR, 0xFFFF0000u},
        {"none again", 0x00000000u, GL_SINGLE_COLOR, 0xFF000000u},
    };
    C3Vector pos[4] = {C3Vector(0, 0, 0.5f), C3Vector(800, 0, 0.5f), C3Vector(800, 600, 0.5f), C3Vector(0, 600, 0.5f)};
    C3Vector n[4] = {C3Vector(0, 0, -1), C3Vector(0, 0, -1), C3Vector(0, 0, -1), C3Vector(0, 0, -1)};
    C2Vector uv[4] = {C2Vector(0, 0), C2Vector(1, 0), C2Vector(1, 1), C2Vector(0, 1)};
    const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        GxRsSet(GxRs_MatSpecular, CImVector(k.specular));
        GxPrimVertexPtr(4, pos, 12, n, 12, nullptr, 0, uv, 8, nullptr, 0);
        GxPrimIndexPtr(6, idx);
        CGxBatch batch(GxPrim_Triangles, 0, 6, 0, 3);
        GxPrimRender(&batch, 1);
        EXPECT_EQ(GlEnabled(GL_LIGHT_MODEL_COLOR_CONTROL), k.control);
        EXPECT_EQ(Pixel(400, 300), k.pixel) << std::hex << Pixel(400, 300);
    }
    GxRsSet(GxRs_Texture0, static_cast<void*>(nullptr));
    GxLightEnable(0, 0);
    GxTexDestroy(tex);
}

// The model-view is the world, then the view; world-position texture
// generation projects eye space back through the view, and its matrix
// reaches the stage only while the stage transforms its coordinates.
TEST_F(GxDeviceTest, ModelViewAndTexGenMatricesReachOpenGl) {
    QuadBuffers q = MakeQuad();
    C44Matrix world;
    world.m30 = 1.0f;
    C44Matrix view;
    view.m00 = view.m11 = view.m22 = 2.0f;
    view.m31 = 2.0f;
    view.m32 = 3.0f;
    GxXformSet(GxXform_World, world);
    GxXformSetView(view);
    CGxTex* tex = nullptr;
    ASSERT_EQ(GxTexCreate(8, 8, GxTex_Argb8888, CGxTexFlags(GxTex_Nearest, 0, 0, 0, 0, 0, 0), nullptr,
                          SolidTexels<0xFFFFFFFFu>, tex),
              1);
    GxRsSet(GxRs_Texture0, static_cast<void*>(tex));
    GxRsSet(GxRs_TexGen0, int32_t(GxTexGen_WorldPos));
    float m[16];
    const struct {
        int32_t transform;
        float row3[3];  // elements 12..14 of the stage's texture matrix
    } cases[] = {
        {GxTS_PassThru, {0, 0, 0}},
        // The view with its third column negated, upper 3 x 3 transposed,
        // translation negated: (0, 2, -3) becomes (0, -2, 3).
        {GxTS_Transform, {0, -2, 3}},
        {GxTS_Proj, {0, -2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.transform);
        GxRsSet(GxRs_TexTransform0, c.transform);
        Draw(q);
        g_gxGl.GetFloatv(GL_MODELVIEW_MATRIX, m);
        EXPECT_EQ(m[12], 2.0f);  // the world's offset, scaled by the view
        EXPECT_EQ(m[13], 2.0f);
        EXPECT_EQ(m[14], -3.0f);
        g_gxGl.GetFloatv(GL_TEXTURE_MATRIX, m);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(m[12 + i], c.row3[i]) << i;
        }
    }
    GxRsSet(GxRs_TexTransform0, int32_t(GxTS_PassThru));
    GxRsSet(GxRs_TexGen0, int32_t(GxTexGen_Disable));
    GxRsSet(GxRs_Texture0, static_cast<void*>(nullptr));
    Draw(q);
    GxTexDestroy(tex);
    FreeQuad(q);
}
