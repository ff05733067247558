// 200 laid-out strings drawn per frame through a string batch (page by
// page, cached matrices, render-state pushes, locked vertex pointers) and
// presented, against the same glyph quads of the same page texture drawn
// with direct OpenGL calls (one draw per string) into a context of its own.
// llvmpipe's rasterisation is part of both; the two take turns a frame at a
// time, on the process's CPU time.

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchDevice.h"
#include "BenchRatio.h"
#include "archive/Archive.h"
#include "gx/CGxDeviceOpenGl.h"
#include "gx/Gx.h"
#include "gx/GxGl.h"
#include "platform/Platform.h"
#include "textures/Textures.h"

namespace {

constexpr int kStrings = 200;
constexpr float kHeight = 16.0f / 600.0f;

struct Scene {
    CGxFont* font = nullptr;
    std::vector<CGxString*> strings;
};

Scene& Data() {
    static Scene scene = [] {
        Scene s;
        if (!BenchDevice()) {
            return s;
        }
        QFile::SetBasePath("/usr/share/fonts/truetype/dejavu/");
        QFile::RebuildHash();
        GxuFontInitialize();
        GxuFontWindowSizeChanged();
        GxuFontCreateFont("DejaVuSans.ttf", kHeight, s.font, 0);
        for (int i = 0; i < kStrings && s.font; ++i) {
            std::string text = "Damage " + std::to_string(i * 37) + " to target " + std::to_string(i);
            CGxString* string = nullptr;
            float x = float(i % 4) * 0.25f, y = float(i / 4) / 50.0f;
            GxuFontCreateString(s.font, text.c_str(), kHeight, C3Vector(x, y, 0), 0.25f, kHeight, 0.0f, string,
                                GxVJ_Bottom, GxHJ_Left, 0, CImVector(0xFFFFC040u), 0.0f);
            s.strings.push_back(string);
        }
        return s;
    }();
    return scene;
}

constexpr double kTarget = 1.5;

// Both sides in one benchmark, taking turns a frame at a time (which goes
// first alternates), each in its own context and timed on the process's
// CPU (the software renderer's threads with it) until the renderer is done;
// the ratio is the median of the turns' ratios.
void Turns(benchmark::State& state) {
    Scene& s = Data();
    if (s.strings.empty()) {
        ClientBenchFailed("textures/render_strings", kTarget, "no device or font");
        state.SkipWithError("no device or font");
        return;
    }
    PlatformGLWindow* client = static_cast<CGxDeviceOpenGl*>(g_theGxDevicePtr)->GlWindow();
    GxXformSetViewport(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
    CGxStringBatch* batch = GxuFontCreateBatch();
    for (CGxString* string : s.strings) {
        GxuFontAddToBatch(batch, string);
    }
    // The same quads, colours, indices and page pixels, taken from the strings.
    struct Draw {
        const TEXTLINETEXTURE* record;
        float x, y;
    };
    std::vector<Draw> draws;
    for (CGxString* string : s.strings) {
        for (IGXUTEXTLINE* line : string->m_textBlock.m_lines) {
            for (TEXTLINETEXTURE* record : line->m_textures) {
                draws.push_back({record, std::floor(string->m_anchorOffset[0]), std::floor(string->m_anchorOffset[1])});
            }
        }
    }
    // One untimed frame of ours first: it fills the page the reference
    // draws from.
    GxuFontRenderBatch(batch);
    GxScenePresent(3);
    const uint32_t* pagePixels = s.font->m_textureCache[0].m_pixels;
    PlatformGLRequest request = {"reference", INT32_MIN, INT32_MIN, 800, 600, false, true, 24, 24, 0, false};
    char error[128];
    PlatformGLWindow* window = pagePixels != nullptr ? PlatformGLWindowCreate(request, error, sizeof(error)) : nullptr;
    if (window == nullptr) {
        GxuFontDestroyBatch(batch);
        ClientBenchFailed("textures/render_strings", kTarget, "no reference context");
        state.SkipWithError("no reference context");
        return;
    }
    GxGlFunctions& gl = g_gxGl;
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 256, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pagePixels);
    gl.Enable(GL_TEXTURE_2D);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.Disable(GL_DEPTH_TEST);
    gl.MatrixMode(GL_PROJECTION);
    GLfloat ortho[16] = {2.0f / 800, 0, 0, 0, 0, 2.0f / 600, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
    gl.LoadMatrixf(ortho);
    gl.MatrixMode(GL_MODELVIEW);
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.EnableClientState(GL_COLOR_ARRAY);
    gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.Viewport(0, 0, 800, 600);
    auto ours = [&] {
        GxuFontRenderBatch(batch);
        GxScenePresent(3);
    };
    auto reference = [&] {
        for (const Draw& d : draws) {
            const TEXTLINETEXTURE& r = *d.record;
            if (r.m_verts.empty()) {
                continue;
            }
            GLfloat view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, d.x, d.y, 0, 1};
            gl.LoadMatrixf(view);
            gl.VertexPointer(3, GL_FLOAT, sizeof(VERT), &r.m_verts[0].pos);
            gl.TexCoordPointer(2, GL_FLOAT, sizeof(VERT), &r.m_verts[0].tc);
            gl.ColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, 4, r.m_colors.data());
            gl.DrawElements(GL_TRIANGLES, GLsizei(r.m_indices.size()), GL_UNSIGNED_SHORT, r.m_indices.data());
        }
        PlatformGLSwap(window);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    };
    reference();
    std::vector<double> ratios;
    uint64_t turn = 0;
    for (auto _ : state) {
        double took[2] = {0.0, 0.0};
        for (uint64_t k = 0; k < 2; ++k) {
            const bool isOurs = (turn + k) % 2 == 0;
            PlatformGLMakeCurrent(isOurs ? client : window);
            const double start = ClientBenchSeconds(BenchClock::ProcessCpu);
            if (isOurs) {
                ours();
            } else {
                reference();
            }
            gl.Finish();
            took[isOurs ? 0 : 1] = ClientBenchSeconds(BenchClock::ProcessCpu) - start;
        }
        ++turn;
        if (took[1] > 0.0) {
            ratios.push_back(took[0] / took[1]);
        }
    }
    PlatformGLMakeCurrent(window);
    gl.DisableClientState(GL_VERTEX_ARRAY);
    gl.DisableClientState(GL_COLOR_ARRAY);
    gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.DeleteTextures(1, &tex);
    PlatformGLWindowDestroy(window);
    PlatformGLMakeCurrent(client);
    GxuFontDestroyBatch(batch);
    if (ratios.empty()) {
        ClientBenchFailed("textures/render_strings", kTarget, "no turn measured");
        return;
    }
    ClientBenchReport("textures/render_strings", ClientBenchMedian(ratios), kTarget);
}

BENCHMARK(Turns)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
