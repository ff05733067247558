// 10,000 textured, vertex-coloured quads per frame: written into a dynamic
// vertex buffer, drawn with one indexed batch per 2,500 quads and presented,
// through the device; against the same quads drawn with direct OpenGL calls
// into a context of its own. llvmpipe's rasterisation dominates both.

#include <cstdlib>
#include <cstring>
#include <vector>

#include "BenchDevice.h"
#include "BenchRatio.h"
#include "gx/CGxDeviceOpenGl.h"
#include "gx/Gx.h"
#include "platform/Platform.h"

namespace {

// Times the same frame made two ways: Ours goes through the device's pools, buffers and batches,
// Reference calls the GL entry points itself in a second window. Both take their vertices from
// FillQuads and their indices from QuadIndices. The texels are shared too: Ours fills them with
// white and Reference uploads them as it finds them, so Ours has to run first for both to draw
// alike. Reference ends by making the device's window current again.
constexpr int kQuads = 10000;
// Has to divide kQuads, or the division in the draw loops drops the remaining quads; here it gives
// 4 batches.
constexpr int kQuadsPerBatch = 2500;

// Reference gives GL these offsets as plain numbers (colour at 12, texture coordinates at 16), so
// a change of layout has to be made there and in the format Ours passes too.
struct Vertex {
    C3Vector p;
    uint32_t c;
    C2Vector t;
};

uint32_t s_texels[64];

// Hands out the texels when asked for a level: 8 texels of 4 bytes make a 32-byte row. The array
// is static, so the pointer stays valid after the call.
void TexUpdate(EGxTexCommand command, uint32_t, uint32_t, uint32_t, uint32_t, void*, uint32_t& stride,
               const void*& pixels) {
    if (command == GxTex_GetLevel) {
        stride = 8 * 4;
        pixels = s_texels;
    }
}

// Small quads spread over the window, different each frame.
void FillQuads(Vertex* v, int frame) {
    for (int q = 0; q < kQuads; ++q) {
        // The remainders keep the 8-pixel quads inside 800 x 600: x ends at 797 at most, y at 597.
        // Quad 100 in frame 2 starts at 3706 % 790 = 546.
        float x = float((q * 37 + frame * 3) % 790);
        float y = float((q * 53) % 590);
        // The product wraps in 32 bits and the shift leaves 24 for the colour, so alpha stays
        // 0xFF: quad 1 gets 0xFF9E3779.
        uint32_t c = 0xFF000000u | uint32_t(q * 2654435761u >> 8);
        v[q * 4 + 0] = {C3Vector(x, y, 0.5f), c, C2Vector(0, 0)};
        v[q * 4 + 1] = {C3Vector(x + 8, y, 0.5f), c, C2Vector(1, 0)};
        v[q * 4 + 2] = {C3Vector(x + 8, y + 8, 0.5f), c, C2Vector(1, 1)};
        v[q * 4 + 3] = {C3Vector(x, y + 8, 0.5f), c, C2Vector(0, 1)};
    }
}

// Two triangles a quad: quad 1 gives 4, 5, 6, 4, 6, 7. The 16-bit indices reach 39,999 for 10,000
// quads and would wrap beyond 16,384 quads.
std::vector<uint16_t> QuadIndices(int quads) {
    std::vector<uint16_t> idx;
    for (int q = 0; q < quads; ++q) {
        uint16_t b = uint16_t(q * 4);
        for (uint16_t k : {0, 1, 2, 0, 2, 3}) {
            idx.push_back(uint16_t(b + k));
        }
    }
    return idx;
}

void Ours(benchmark::State& state) {
    if (BenchDevice() == nullptr) {
        state.SkipWithError("no device");
        return;
    }
    for (uint32_t& t : s_texels) {
        t = 0xFFFFFFFFu;
    }
    CGxPool* vpool = GxPoolCreate(GxPoolTarget_Vertex, GxPoolUsage_Dynamic, kQuads * 4 * sizeof(Vertex));
    CGxPool* ipool = GxPoolCreate(GxPoolTarget_Index, GxPoolUsage_Static, kQuads * 12);
    CGxBuf* vbuf = GxBufCreate(vpool, sizeof(Vertex), kQuads * 4, 0);
    CGxBuf* ibuf = GxBufCreate(ipool, 2, kQuads * 6, 0);
    std::vector<uint16_t> idx = QuadIndices(kQuads);
    GxBufData(ibuf, idx.data(), 0, 0);
    CGxTex* tex = nullptr;
    GxTexCreate(8, 8, GxTex_Argb8888, CGxTexFlags(GxTex_Linear, 0, 0, 0, 0, 0, 0), nullptr, TexUpdate, tex);
    GxRsSet(GxRs_Lighting, 0);
    GxRsSet(GxRs_Fogging, 0);
    GxRsSet(GxRs_DepthTest, 0);
    GxRsSet(GxRs_Texture0, static_cast<void*>(tex));
    C44Matrix ortho;
    GxuXformCreateOrtho(0, 800, 0, 600, 0, 1, ortho);
    GxXformSetProjection(ortho);
    int frame = 0;
    for (auto _ : state) {
        Vertex* v = static_cast<Vertex*>(GxBufLock(vbuf));
        FillQuads(v, frame++);
        GxBufUnlock(vbuf, 0);
        GxPrimVertexPtr(vbuf, GxVBF_PCT);
        GxPrimIndexPtr(ibuf);
        for (int b = 0; b < kQuads / kQuadsPerBatch; ++b) {
            // Batch 1 starts at index 15,000 and names vertices 10,000 to 19,999, both ends
            // included.
            CGxBatch batch(GxPrim_Triangles, uint32_t(b * kQuadsPerBatch * 6), kQuadsPerBatch * 6,
                           uint32_t(b * kQuadsPerBatch * 4), uint32_t((b + 1) * kQuadsPerBatch * 4 - 1));
            GxPrimRender(&batch, 1);
        }
        GxScenePresent(3);
    }
    // The render state lets go of the texture before it is destroyed.
    GxRsSet(GxRs_Texture0, static_cast<void*>(nullptr));
    GxTexDestroy(tex);
    GxBufDestroy(vbuf);
    GxBufDestroy(ibuf);
    GxPoolDestroy(vpool);
    GxPoolDestroy(ipool);
}

void Reference(benchmark::State& state) {
    if (BenchDevice() == nullptr) {
        state.SkipWithError("no device");
        return;
    }
    PlatformGLRequest request = {"reference", INT32_MIN, INT32_MIN, 800, 600, false, true, 24, 24, 0, false};
    char error[128];
    PlatformGLWindow* window = PlatformGLWindowCreate(request, error, sizeof(error));
    if (window == nullptr) {
        state.SkipWithError("no reference context");
        return;
    }
    GxGlFunctions& gl = g_gxGl;
    std::vector<Vertex> vertices(kQuads * 4);
    std::vector<uint16_t> idx = QuadIndices(kQuads);
    GLuint vbo = 0, ibo = 0, tex = 0;
    gl.GenBuffersARB(1, &vbo);
    gl.GenBuffersARB(1, &ibo);
    gl.BindBufferARB(GL_ARRAY_BUFFER, vbo);
    gl.BufferDataARB(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), nullptr, GL_DYNAMIC_DRAW);
    gl.BindBufferARB(GL_ELEMENT_ARRAY_BUFFER, ibo);
    gl.BufferDataARB(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * 2), idx.data(), GL_STATIC_DRAW);
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    // Only level 0 is uploaded; GL's default minifying filter wants mipmaps and would leave the
    // texture incomplete.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, s_texels);
    gl.Enable(GL_TEXTURE_2D);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    // Stored column by column: x = 800 gives 2 - 1 = 1, the right edge, and z = 0.5 gives -0.5,
    // inside the clip range.
    GLfloat ortho[16] = {2.0f / 800, 0, 0, 0, 0, 2.0f / 600, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
    gl.LoadMatrixf(ortho);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.EnableClientState(GL_COLOR_ARRAY);
    gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.VertexPointer(3, GL_FLOAT, sizeof(Vertex), reinterpret_cast<void*>(0));
    gl.ColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, sizeof(Vertex), reinterpret_cast<void*>(12));
    gl.TexCoordPointer(2, GL_FLOAT, sizeof(Vertex), reinterpret_cast<void*>(16));
    gl.Viewport(0, 0, 800, 600);
    int frame = 0;
    for (auto _ : state) {
        void* v = gl.MapBufferARB(GL_ARRAY_BUFFER, GL_WRITE_ONLY);
        FillQuads(static_cast<Vertex*>(v), frame++);
        gl.UnmapBufferARB(GL_ARRAY_BUFFER);
        for (int b = 0; b < kQuads / kQuadsPerBatch; ++b) {
            // With an index buffer bound, the last argument is a byte offset into it: 30,000 for
            // batch 1, which is index 15,000.
            gl.DrawRangeElements(GL_TRIANGLES, GLuint(b * kQuadsPerBatch * 4), GLuint((b + 1) * kQuadsPerBatch * 4 - 1),
                                 kQuadsPerBatch * 6, GL_UNSIGNED_SHORT,
                                 reinterpret_cast<void*>(uintptr_t(b * kQuadsPerBatch * 12)));
        }
        PlatformGLSwap(window);
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    gl.DeleteBuffersARB(1, &vbo);
    gl.DeleteBuffersARB(1, &ibo);
    gl.DeleteTextures(1, &tex);
    PlatformGLWindowDestroy(window);
    PlatformGLMakeCurrent(static_cast<CGxDeviceOpenGl*>(g_theGxDevicePtr)->GlWindow());
}

}  // namespace

CLIENT_BENCH_PAIR("gx/quads", 1.3, Ours, Reference);
