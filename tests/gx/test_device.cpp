// Device creation and destruction, a new context's defaults, overrides,
// the device log, window size constraints, a dragged window drawn whole at
// its new size, extension switches and the adapter queries.

#include "GxLeaks.h"
#include <cstdlib>
#include <cstring>
#include <string>

#include <SDL.h>
#include <gtest/gtest.h>

#include "events/Events.h"
#include "gx/GlExtensions.h"
#include "gx/Gx.h"
#include "gx/GxGl.h"
#include "tests/TestSupport.h"

namespace {

C2iVector Size(int32_t w, int32_t h) {
    C2iVector s;
    s.x = w;
    s.y = h;
    return s;
}

CGxFormat Windowed(CGxFormat::Format color) {
    return CGxFormat(true, Size(800, 600), color, CGxFormat::Fmt_Ds24X, 60, false, true, false);
}

bool NoEvents(uint32_t, void*) { return false; }

}  // namespace

TEST(GxDeviceLifeTest, AnUnusableFormatLeavesNoDevice) {
    EXPECT_EQ(GxCapsIsWindowVisible(), 0);
    EXPECT_EQ(GxDevCreate(GxApi_OpenGl, nullptr, Windowed(CGxFormat::Fmt_Argb8888)), nullptr);
    EXPECT_EQ(g_theGxDevicePtr, nullptr);
    GxDevDestroy(nullptr);
    // The input ring hears the new drawing area.
    static const OSINPUTSOURCE quiet = {NoEvents, nullptr, nullptr, nullptr, nullptr, nullptr};
    OsInputSetSource(&quiet);
    CGxDevice* device = GxDevCreate(GxApi_OpenGl, nullptr, Windowed(CGxFormat::Fmt_ArgbX888));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(GxSceneClearColor().value, 0xFF000000u);  // opaque black until someone sets it
    OSINPUT kind;
    int32_t w = 0, h = 0, c, d;
    int sizes = 0;
    while (OsInputGet(&kind, &w, &h, &c, &d)) {
        if (kind == OS_INPUT_SIZE) {
            ++sizes;
            EXPECT_EQ(w, 800);
            EXPECT_EQ(h, 600);
        }
    }
    EXPECT_EQ(sizes, 2);
    OsInputSetSource(nullptr);
    EXPECT_EQ(GxCapsIsWindowVisible(), 1);
    EXPECT_NE(GxDevWindow(), nullptr);
    EXPECT_EQ(GxDevApi(), GxApi_OpenGl);
    GxDevOverride(GxOverrides_Last, 12345);  // accepted, no effect
    EXPECT_DEATH(GxDevOverride(GxOverride_PixelShaderTarget, 4), "Target_nvrc");
    // A format that fails leaves the device without a context; a good one
    // brings it back.
    EXPECT_EQ(GxDevSetFormat(Windowed(CGxFormat::Fmt_Argb2101010)), 0);
    EXPECT_EQ(GxDevWindow(), nullptr);
    EXPECT_EQ(device->DeviceFormat().colorFormat, CGxFormat::Fmt_ArgbX888);
    EXPECT_EQ(GxDevSetFormat(Windowed(CGxFormat::Fmt_ArgbX888)), 1);
    EXPECT_NE(GxDevWindow(), nullptr);
    CGxGammaRamp ramp;
    GxDevSystemGammaRamp(ramp);
    EXPECT_EQ(ramp.red[255], 65535);
    EXPECT_EQ(ramp.green[1], 257);
    GxDevDestroy(device);
    EXPECT_EQ(g_theGxDevicePtr, nullptr);
}

TEST(GxDeviceLifeTest, TheLogWritesOnlyWhileOpenAndUpTo2MiB) {
    GxLog("closed %d", 1);
    std::string path = testing::TempDir() + "/gx_log.txt";
    CGxDevice::LogOpen(path.c_str());
    CGxFormat full(false, Size(1024, 768), CGxFormat::Fmt_ArgbX888, CGxFormat::Fmt_Ds24X, 75, true, true, false);
    CGxDevice::Log(full);
    std::string line(1000, 'x');
    for (int i = 0; i < 2200; ++i) {
        GxLog("%s", line.c_str());
    }
    GxLog("after the limit");
    CGxDevice::LogClose();
    std::string text = testsupport::ReadBytes(path, "");
    EXPECT_EQ(text.find("closed"), std::string::npos);
    EXPECT_EQ(text.rfind("\tFormat 1024 x 768 @ 75 Fullscreen, ArgbX888, Ds24X\n", 0), 0u);
    EXPECT_EQ(text.find("after the limit"), std::string::npos);
    // Lines are counted without their newline; the last line that starts
    // below the limit is written whole.
    EXPECT_LT(text.size(), size_t(0x200000 + 4096));
    EXPECT_GE(text.size(), size_t(0x200000));
}

// Every new context starts with a local viewer for highlights, the glyph
// offsets of its renderer, and the r and q planes that world- and
// view-position texture generation project through (q = w, so the divide
// is by one).
TEST(GxDeviceLifeTest, ANewContextSetsItsLightModelFontTweaksAndTexGenPlanes) {
    CGxDevice* device = GxDevCreate(GxApi_OpenGl, nullptr, Windowed(CGxFormat::Fmt_ArgbX888));
    ASSERT_NE(device, nullptr);
    using GetTexGen = void (*)(GLenum, GLenum, GLfloat*);
    auto getTexGen = reinterpret_cast<GetTexGen>(SDL_GL_GetProcAddress("glGetTexGenfv"));
    ASSERT_NE(getTexGen, nullptr);
    GLint v = 0;
    g_gxGl.GetIntegerv(GL_LIGHT_MODEL_LOCAL_VIEWER, &v);
    EXPECT_EQ(v, 1);
    // A renderer of neither ATI nor NVIDIA moves glyph quads' left edges by
    // an eighth of a pixel.
    const char* renderer = reinterpret_cast<const char*>(g_gxGl.GetString(GL_RENDERER));
    ASSERT_NE(renderer, nullptr);
    if (std::strstr(renderer, "ATI") == nullptr && std::strstr(renderer, "Radeon") == nullptr &&
        std::strstr(renderer, "RADEON") == nullptr && std::strstr(renderer, "Rage") == nullptr &&
        std::strstr(renderer, "NVIDIA") == nullptr && std::strstr(renderer, "GeForce") == nullptr) {
        const CRect& tweaks = GxGetFontTweaks();
        EXPECT_EQ(tweaks.minx, 0.125f);
        EXPECT_EQ(tweaks.maxx, 0.0f);
        EXPECT_EQ(tweaks.miny, 0.0f);
        EXPECT_EQ(tweaks.maxy, 0.0f);
    }
    uint32_t units = GxCaps().m_numTmus;
    ASSERT_GE(units, 2u);
    const struct {
        GLenum coord, plane;
        GLfloat expect[4];
    } planes[] = {{GL_R, GL_EYE_PLANE, {0, 0, 1, 0}},
                  {GL_R, GL_OBJECT_PLANE, {0, 0, 1, 0}},
                  {GL_Q, GL_EYE_PLANE, {0, 0, 0, 1}},
                  {GL_Q, GL_OBJECT_PLANE, {0, 0, 0, 1}}};
    for (uint32_t u = 0; u < units; ++u) {
        g_gxGl.ActiveTexture(GL_TEXTURE0 + u);
        for (const auto& p : planes) {
            GLfloat got[4] = {9, 9, 9, 9};
            getTexGen(p.coord, p.plane, got);
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(got[i], p.expect[i]) << "unit " << u << " coord " << p.coord << " plane " << p.plane;
            }
        }
    }
    GxDevDestroy(device);
}

TEST(GxDeviceLifeTest, WindowSizesKeepTheAspectAndMinimum) {
    struct Case {
        int32_t w, h, expectW, expectH;
    };
    const Case cases[] = {{1000, 600, 800, 600}, {900, 900, 900, 675}, {640, 480, 800, 600}, {800, 600, 800, 600}};
    for (const Case& c : cases) {
        int32_t w = c.w, h = c.h;
        GxConstrainWindowSize(&w, &h, 4.0f / 3.0f, 4.0f / 3.0f);
        EXPECT_EQ(w, c.expectW) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.expectH) << c.w << "x" << c.h;
    }
}

// A window dragged larger is drawn whole at its new size from the frame
// after the drag: the present that sees the new size gives the context a
// drawable of that size, so its clear for the next frame reaches the new
// top and right edges, not only the first 800 x 600 pixels at the lower left.
TEST(GxDeviceLifeTest, ADraggedWindowIsDrawnWholeAtItsNewSize) {
    CGxDevice* device = GxDevCreate(GxApi_OpenGl, nullptr, Windowed(CGxFormat::Fmt_ArgbX888));
    ASSERT_NE(device, nullptr);
    struct Drag {
        int32_t w, h;
        uint32_t clear;
    };
    // Back to the first size last: the next device opens at the size the
    // window had when this one went.
    const Drag drags[] = {{1000, 750, 0xFF20A040u}, {1200, 900, 0xFF4060C0u}, {800, 600, 0xFFC04020u}};
    for (const Drag& d : drags) {
        SDL_SetWindowSize(static_cast<SDL_Window*>(GxDevWindow()), d.w, d.h);
        GxSceneSetClearColor(CImVector(d.clear));
        GxScenePresent(1);
        CRect window;
        GxCapsWindowSize(window);
        EXPECT_EQ(window.maxx, float(d.w));
        EXPECT_EQ(window.maxy, float(d.h));
        // The corners, y from the top: the top ones lie beyond the old size.
        const int32_t corners[][2] = {{d.w - 1, 0}, {0, 0}, {d.w - 1, d.h - 1}, {d.w / 2, d.h / 2}};
        for (const auto& c : corners) {
            CiRect rect(c[1], c[0], c[1] + 1, c[0] + 1);
            TQGrowableArray<CImVector> pixels;
            GxDevReadPixels(rect, pixels);
            ASSERT_EQ(pixels.Count(), 1u);
            EXPECT_EQ(pixels[0].value, d.clear) << d.w << "x" << d.h << " at " << c[0] << ", " << c[1];
        }
    }
    GxDevDestroy(device);
}

TEST(GxDeviceLifeTest, ExtensionsCanBeSwitchedOffByName) {
    const char* list = "GL_ARB_texture_compression GL_ARB_vertex_buffer_objectX GL_EXT_bgra";
    unsetenv("GL_ARB_vertex_buffer_object");
    EXPECT_TRUE(GxGlHasExtensionIn(list, "GL_ARB_vertex_buffer_object"));  // a word that begins so
    EXPECT_TRUE(GxGlHasExtensionIn(list, "gl_ext_BGRA"));
    EXPECT_FALSE(GxGlHasExtensionIn(list, "GL_EXT_texture_compression_s3tc"));
    EXPECT_FALSE(GxGlHasExtensionIn(list, "ARB_texture_compression"));  // words match from their start only
    setenv("GL_ARB_vertex_buffer_object", "0", 1);
    EXPECT_FALSE(GxGlHasExtensionIn(list, "GL_ARB_vertex_buffer_object"));
    setenv("GL_ARB_vertex_buffer_object", "1", 1);
    EXPECT_TRUE(GxGlHasExtensionIn(list, "GL_ARB_vertex_buffer_object"));
    // With buffer objects switched off every pool uses plain memory and
    // drawing still works.
    setenv("GL_ARB_vertex_buffer_object", "0", 1);
    CGxDevice* device = GxDevCreate(GxApi_OpenGl, nullptr, Windowed(CGxFormat::Fmt_ArgbX888));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(glARBVertexBufferObject, 0u);
    unsetenv("GL_ARB_vertex_buffer_object");
    GxDevDestroy(device);
}

TEST(GxDeviceLifeTest, AdapterQueries) {
    TQGrowableArray<CGxMonitorMode> modes;
    EXPECT_EQ(GxAdapterMonitorModes(modes), 1);
    ASSERT_GT(modes.Count(), 0u);
    for (uint32_t i = 0; i < modes.Count(); ++i) {
        EXPECT_GE(modes[i].width, 640u);
        EXPECT_GE(modes[i].refreshRate, 60u);
    }
    CGxMonitorMode desktop;
    ASSERT_EQ(GxAdapterDesktopMode(desktop), 1);
    EXPECT_EQ(desktop.bitsPerPixel, 32u);  // a 4-byte pixel format
    EXPECT_NE(desktop.refreshRate, 0u);
    uint16_t vendor = 1, dev = 1;
    unsigned long a = 1, b = 1;
    EXPECT_EQ(GxAdapterID(vendor, dev, a, b), 1);
    EXPECT_EQ(vendor + dev + a + b, 0u);
    uint16_t level = 9;
    EXPECT_EQ(GxAdapterInfer(level), 1);
    EXPECT_LE(level, 2);
}

TEST(GxDeviceLifeTest, FullScreenTakesTheFormatsSizeAndWindowedTheSavedOne) {
    CGxFormat full(false, Size(1024, 768), CGxFormat::Fmt_ArgbX888, CGxFormat::Fmt_Ds24X, 60, false, true, false);
    CGxDevice* device = GxDevCreate(GxApi_OpenGl, nullptr, full);
    ASSERT_NE(device, nullptr);
    CRect rect;
    GxCapsWindowSize(rect);
    EXPECT_EQ(rect.maxx, 1024.0f);
    EXPECT_EQ(rect.maxy, 768.0f);
    GxDevSetGamma(1.4f);  // full screen: sent to the display where it has ramps
    ASSERT_EQ(GxDevSetFormat(Windowed(CGxFormat::Fmt_ArgbX888)), 1);
    GxCapsWindowSize(rect);
    EXPECT_EQ(rect.maxx, 800.0f);
    EXPECT_EQ(rect.maxy, 600.0f);
    // A wide windowed format keeps its own aspect: 16:10 at least 600 high.
    CGxFormat wide = Windowed(CGxFormat::Fmt_ArgbX888);
    wide.size = Size(1280, 800);
    ASSERT_EQ(GxDevSetFormat(wide), 1);
    GxCapsWindowSize(rect);
    EXPECT_EQ(rect.maxx, 960.0f);
    EXPECT_EQ(rect.maxy, 600.0f);
    GxDevDestroy(device);
}
