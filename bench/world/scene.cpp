// The world scene: culling a 9 x 9-tile area (20,736 chunks) through the
// buckets, the frustum and the horizon line, against a plain loop testing
// every chunk's box against the frustum; and a rendered frame of the
// fixture map against the same draws (the sky dome, then every visible
// chunk's mesh once per layer with its textures) issued directly to OpenGL
// in a context of its own. The draw calls per frame are printed.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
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
#include "tools/mapwrite/MapWriter.h"
#include "world/World.h"

namespace {

bool s_worldReady = false;

bool World() {
    if (s_worldReady) {
        return true;
    }
    if (BenchDevice() == nullptr) {
        return false;
    }
    std::string dir = ClientBenchTempFolder("bench_world") + "/";
    std::ifstream in(std::string(CLIENT_SOURCE_DIR_FOR_BENCH) + "/tools/mapwrite/maps/Fixture.map");
    std::stringstream text;
    text << in.rdbuf();
    MapDesc desc;
    std::string error;
    if (!MapDescParse(text.str(), desc, error) || !MapWriteAll(desc, dir) ||
        !MapWriteTextures(desc, dir)) {
        return false;
    }
    QFile::SetBasePath(dir.c_str());
    QFile::RebuildHash();
    AsyncFileReadInitialize();
    TextureInitialize();
    CWorld::Initialize();
    s_worldReady = true;
    return true;
}

void SetCamera(const C3Vector& eye, const C3Vector& target) {
    C44Matrix view, proj;
    GxuXformCreateLookAtSgCompat(C3Vector(), target - eye, C3Vector(0.0f, 0.0f, 1.0f), view);
    GxuXformCreateProjection(1.2f, 800.0f / 600.0f, 0.5f, 600.0f, proj);
    GxXformSetView(view);
    GxXformSetProjection(proj);
    GxXformSetViewport(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
}

// ---------------------------------------------------------------------------
// Culling

std::vector<CMapChunk*> s_chunks;

// 81 tiles of chunks with boxes over a rolling surface, around the camera.
void MakeChunks() {
    if (!s_chunks.empty()) {
        return;
    }
    for (uint32_t row = 0; row < 144; ++row) {
        for (uint32_t col = 0; col < 144; ++col) {
            CMapChunk* c = CMap::AllocChunk();
            c->gChunkX = 400 + col;
            c->gChunkY = 400 + row;
            c->chunkPos = C3Vector(MAP_CENTER - MAP_CHUNK_SIZE * float(c->gChunkY),
                                   MAP_CENTER - MAP_CHUNK_SIZE * float(c->gChunkX),
                                   float((row * 7 + col * 13) % 40));
            for (uint32_t i = 0; i < MAP_CHUNK_VERTS; ++i) {
                c->vertices[i] = C3Vector(-float(i / 17) * 2.0f * MAP_CELL_SIZE,
                                          -float(i % 17 % 9) * MAP_CELL_SIZE, float(i % 5));
            }
            CAaBox local = CAaBox::Bounding(c->vertices, MAP_CHUNK_VERTS);
            c->aaBox = CAaBox(local.b + c->chunkPos, local.t + c->chunkPos);
            for (uint32_t k = 0; k < 4; ++k) {
                c->cornerPos[k] = c->vertices[CMapChunk::cornerVertexIndex[k]] + c->chunkPos;
            }
            s_chunks.push_back(c);
        }
    }
}

const C3Vector kCullEye(MAP_CENTER - MAP_CHUNK_SIZE * 472.0f, MAP_CENTER - MAP_CHUNK_SIZE * 472.0f,
                        80.0f);

// Both culls start from the same chunks and the same camera.
bool PrepareCull(benchmark::State& state) {
    if (!World()) {
        state.SkipWithError("no world");
        return false;
    }
    MakeChunks();
    SetCamera(kCullEye, kCullEye + C3Vector(-100.0f, -60.0f, -30.0f));
    CWorldScene::Update(kCullEye, kCullEye + C3Vector(-100.0f, -60.0f, -30.0f));
    return true;
}

void CullOurs(benchmark::State& state) {
    if (!PrepareCull(state)) {
        return;
    }
    size_t visible = 0;
    for (auto _ : state) {
        for (CMapChunk* c : s_chunks) {
            c->Update();
        }
        CWorldScene::FrustumSet(CWorldScene::camFrustumCorners);
        CWorldScene::ClipBufferReset();
        CWorldScene::CullSortTable(CRect(0.0f, 0.0f, 1.0f, 1.0f));
        CWorldScene::sortTable.Update();
        visible = 0;
        while (CMapChunk* c = CWorldScene::sortTable.visChunkList.Head()) {
            c->sceneLink.Unlink();
            ++visible;
        }
        CWorldScene::sortTable.visAreaLowList.UnlinkAll();
    }
    benchmark::DoNotOptimize(visible);
}

void CullReference(benchmark::State& state) {
    if (!PrepareCull(state)) {
        return;
    }
    CWFrustum frustum(CWorldScene::camFrustumCorners);
    std::vector<CMapChunk*> visible;
    visible.reserve(s_chunks.size());
    for (auto _ : state) {
        visible.clear();
        for (CMapChunk* c : s_chunks) {
            bool inside = true;
            for (const C4Plane& p : frustum.planes) {
                const CAaBox& b = c->aaBox;
                C3Vector v(p.n.x < 0.0f ? b.b.x : b.t.x, p.n.y < 0.0f ? b.b.y : b.t.y,
                           p.n.z < 0.0f ? b.b.z : b.t.z);
                if (p.DistSigned(v) < WFRUSTUM_TOLERANCE) {
                    inside = false;
                    break;
                }
            }
            if (inside) {
                visible.push_back(c);
            }
        }
        benchmark::DoNotOptimize(visible.data());
    }
}

// ---------------------------------------------------------------------------
// A rendered frame

const C3Vector kEye(16700.0f, 16690.0f, 140.0f);
const C3Vector kTarget(16533.0f, 16533.0f, 60.0f);
uint32_t s_drawCalls = 0;

void LoadFixture() {
    static bool s_loaded = false;
    if (!s_loaded) {
        for (CMapChunk* c : s_chunks) {
            CMap::FreeChunk(c);
        }
        s_chunks.clear();
        CWorld::LoadMap("Fixture", 1, kTarget, nullptr);
        for (int i = 0; i < 300 && !TextureAllLoaded(); ++i) {
            AsyncFileReadPollHandler(nullptr, nullptr);
        }
        s_loaded = true;
    }
}

void FrameOurs(benchmark::State& state) {
    if (!World()) {
        state.SkipWithError("no world");
        return;
    }
    LoadFixture();
    uint32_t now = 1000;
    for (auto _ : state) {
        SetCamera(kEye, kTarget);
        CWorld::SetUpdateTime(0.016f, now += 16);
        CWorld::Update(kEye, kTarget, kTarget);
        CWorld::SetEnvironment();
        CWorld::Render();
        CWorld::RenderAlpha();
        GxScenePresent(3);
    }
    s_drawCalls = GxPerfCounter(GxPerf_Batches);
    static bool s_noted = false;
    if (!s_noted && s_drawCalls != 0) {
        s_noted = true;
        ClientBenchNote("world/frame draw calls", std::to_string(s_drawCalls) + " per frame");
    }
}

struct RefChunk {
    std::vector<float> positions;   // 145 x 3, relative to the chunk
    std::vector<float> normals;
    std::vector<uint16_t> indices;
    C3Vector offset;                 // chunk position minus the camera
    uint32_t layers;
};

void FrameReference(benchmark::State& state) {
    if (!World()) {
        state.SkipWithError("no world");
        return;
    }
    LoadFixture();
    // The chunks the scene draws for this camera, with their meshes.
    SetCamera(kEye, kTarget);
    CWorld::SetUpdateTime(0.016f, 500);
    CWorld::Update(kEye, kTarget, kTarget);
    CWorldScene::FrustumSet(CWorldScene::camFrustumCorners);
    CWorldScene::ClipBufferReset();
    CWorldScene::CullSortTable(CRect(0.0f, 0.0f, 1.0f, 1.0f));
    CWorldScene::sortTable.Update();
    std::vector<RefChunk> chunks;
    while (CMapChunk* c = CWorldScene::sortTable.visChunkList.Head()) {
        c->sceneLink.Unlink();
        RefChunk r;
        for (const C3Vector& v : c->vertices) {
            r.positions.insert(r.positions.end(), {v.x, v.y, v.z});
        }
        for (const C3Vector& n : c->normals) {
            r.normals.insert(r.normals.end(), {n.x, n.y, n.z});
        }
        r.indices.resize(768);
        r.indices.resize(MapChunkBuildMesh(c, c->lod << 16, 0, r.indices.data()));
        r.offset = c->chunkPos - kEye;
        r.layers = c->nLayers + (c->shadowGxTexture != nullptr ? 1 : 0);
        chunks.push_back(std::move(r));
    }
    CWorldScene::sortTable.visAreaLowList.UnlinkAll();
    for (uint32_t k = 0; k < LQ_LAST; ++k) {
        CWorldScene::sortTable.visLiquids[k].UnlinkAll();
    }
    C44Matrix view, proj;
    GxXformView(view);
    GxXformProjection(proj);

    PlatformGLRequest request = {"reference", INT32_MIN, INT32_MIN, 800, 600, false, true, 24, 24, 0};
    char error[128];
    PlatformGLWindow* window = PlatformGLWindowCreate(request, error, sizeof(error));
    if (window == nullptr) {
        state.SkipWithError("no reference context");
        return;
    }
    GxGlFunctions& gl = g_gxGl;
    uint32_t texels[64];
    for (uint32_t& t : texels) {
        t = 0xFF60A040u;
    }
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, texels);
    // A 64 x 64 alpha map on unit 1, as the layers above the first carry.
    std::vector<uint32_t> alpha(64 * 64);
    for (uint32_t i = 0; i < alpha.size(); ++i) {
        alpha[i] = ((i * 2654435761u) & 0xF0000000u) | 0x00FFFFFFu;
    }
    GLuint alphaTex = 0;
    gl.ActiveTexture(GL_TEXTURE1);
    gl.GenTextures(1, &alphaTex);
    gl.BindTexture(GL_TEXTURE_2D, alphaTex);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA4, 64, 64, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                  alpha.data());
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // Coordinates generated from positions on both units, in cell units.
    const GLfloat planeS[4] = {0.0f, -0.24f, 0.0f, 0.0f}, planeT[4] = {-0.24f, 0.0f, 0.0f, 0.0f};
    for (GLenum unit : {GLenum(GL_TEXTURE0), GLenum(GL_TEXTURE1)}) {
        gl.ActiveTexture(unit);
        gl.TexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
        gl.TexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
        gl.TexGenfv(GL_S, GL_OBJECT_PLANE, planeS);
        gl.TexGenfv(GL_T, GL_OBJECT_PLANE, planeT);
        gl.Enable(GL_TEXTURE_GEN_S);
        gl.Enable(GL_TEXTURE_GEN_T);
    }
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.Fogi(GL_FOG_MODE, GL_LINEAR);
    gl.Fogf(GL_FOG_START, DayNightGetInfo()->fogStart);
    gl.Fogf(GL_FOG_END, DayNightGetInfo()->fogEnd);
    gl.Enable(GL_FOG);
    gl.EnableClientState(GL_NORMAL_ARRAY);
    gl.Viewport(0, 0, 800, 600);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadMatrixf(&proj.m00);
    gl.Enable(GL_DEPTH_TEST);
    gl.EnableClientState(GL_VERTEX_ARRAY);
    std::vector<float> sky;
    for (int i = 0; i < 122; ++i) {
        sky.insert(sky.end(), {float(i % 11) - 5.0f, float(i % 7) - 3.0f, 10.0f});
    }
    std::vector<uint16_t> skyIdx;
    for (uint16_t i = 0; i + 2 < 122; ++i) {
        skyIdx.insert(skyIdx.end(), {i, uint16_t(i + 1), uint16_t(i + 2)});
    }
    for (auto _ : state) {
        gl.ClearColor(0.6f, 0.7f, 0.8f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.MatrixMode(GL_MODELVIEW);
        gl.LoadMatrixf(&view.m00);
        gl.Disable(GL_TEXTURE_2D);
        gl.VertexPointer(3, GL_FLOAT, 0, sky.data());
        gl.DrawElements(GL_TRIANGLES, GLsizei(skyIdx.size()), GL_UNSIGNED_SHORT, skyIdx.data());
        gl.Enable(GL_TEXTURE_2D);
        for (const RefChunk& c : chunks) {
            C44Matrix m;
            m.m30 = c.offset.x;
            m.m31 = c.offset.y;
            m.m32 = c.offset.z;
            C44Matrix mvm = m * view;
            gl.LoadMatrixf(&mvm.m00);
            gl.VertexPointer(3, GL_FLOAT, 0, c.positions.data());
            gl.NormalPointer(GL_FLOAT, 0, c.normals.data());
            for (uint32_t l = 0; l < c.layers; ++l) {
                // Layer 0 opaque; the others blended through their alpha map.
                gl.ActiveTexture(GL_TEXTURE1);
                if (l == 0) {
                    gl.Disable(GL_TEXTURE_2D);
                    gl.ActiveTexture(GL_TEXTURE0);
                    gl.Disable(GL_BLEND);
                } else {
                    gl.Enable(GL_TEXTURE_2D);
                    gl.ActiveTexture(GL_TEXTURE0);
                    gl.Enable(GL_BLEND);
                }
                gl.DrawElements(GL_TRIANGLES, GLsizei(c.indices.size()), GL_UNSIGNED_SHORT,
                                c.indices.data());
            }
        }
        PlatformGLSwap(window);
    }
    gl.DeleteTextures(1, &tex);
    gl.DeleteTextures(1, &alphaTex);
    PlatformGLWindowDestroy(window);
    PlatformGLMakeCurrent(static_cast<CGxDeviceOpenGl*>(g_theGxDevicePtr)->GlWindow());
}


}  // namespace

CLIENT_BENCH_PAIR("world/cull", 1.5, CullOurs, CullReference);
CLIENT_BENCH_PAIR("world/frame", 1.3, FrameOurs, FrameReference);
