// The world scene: culling a 9 x 9-tile area (20,736 chunks) through the
// buckets, the frustum and the horizon line, against a plain loop testing
// every chunk's box against the frustum; and a rendered frame of the
// fixture map (after one untimed frame) against a direct renderer that runs
// the same update and cull each frame and draws the same things (the
// horizon, every visible chunk's mesh once per layer with its textures, the
// visible liquids and building groups) from device buffers, issued directly
// to OpenGL in a context of its own. The draw calls per frame are printed.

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
#include "map/CMapObj.h"
#include "map/MapObjDef.h"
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
    if (!MapDescParse(text.str(), desc, error) || !MapWriteAll(desc, dir) || !MapWriteTextures(desc, dir)) {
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
                                   MAP_CENTER - MAP_CHUNK_SIZE * float(c->gChunkX), float((row * 7 + col * 13) % 40));
            for (uint32_t i = 0; i < MAP_CHUNK_VERTS; ++i) {
                c->vertices[i] =
                    C3Vector(-float(i / 17) * 2.0f * MAP_CELL_SIZE, -float(i % 17 % 9) * MAP_CELL_SIZE, float(i % 5));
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

const C3Vector kCullEye(MAP_CENTER - MAP_CHUNK_SIZE * 472.0f, MAP_CENTER - MAP_CHUNK_SIZE * 472.0f, 80.0f);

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
                C3Vector v(p.n.x < 0.0f ? b.b.x : b.t.x, p.n.y < 0.0f ? b.b.y : b.t.y, p.n.z < 0.0f ? b.b.z : b.t.z);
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

// One frame of the client: update, cull, draw and present.
void OurFrame(uint32_t now) {
    SetCamera(kEye, kTarget);
    CWorld::SetUpdateTime(0.016f, now);
    CWorld::Update(kEye, kTarget, kTarget);
    CWorld::SetEnvironment();
    CWorld::Render();
    CWorld::RenderFootprints();
    CWorld::RenderAlpha();
    CWorld::RenderAlphaWater();
    GxScenePresent(3);
}

// The same update and terrain cull as the client's frame; the visible lists
// are emptied again.
void UpdateAndCull(uint32_t now) {
    SetCamera(kEye, kTarget);
    CWorld::SetUpdateTime(0.016f, now);
    CWorld::Update(kEye, kTarget, kTarget);
    CWorldScene::FrustumSet(CWorldScene::camFrustumCorners);
    CWorldScene::ClipBufferReset();
    CWorldScene::CullSortTable(CRect(0.0f, 0.0f, 1.0f, 1.0f));
    CWorldScene::sortTable.Update();
}

void EmptyVisibleLists() {
    while (CMapChunk* c = CWorldScene::sortTable.visChunkList.Head()) {
        c->sceneLink.Unlink();
    }
    CWorldScene::sortTable.visAreaLowList.UnlinkAll();
    for (uint32_t k = 0; k < LQ_LAST; ++k) {
        CWorldScene::sortTable.visLiquids[k].UnlinkAll();
    }
}

void FrameOurs(benchmark::State& state) {
    if (!World()) {
        state.SkipWithError("no world");
        return;
    }
    LoadFixture();
    uint32_t now = 1000;
    // One untimed frame first: the first frame builds and uploads what the
    // later ones reuse.
    OurFrame(now += 16);
    for (auto _ : state) {
        OurFrame(now += 16);
    }
    s_drawCalls = GxPerfCounter(GxPerf_Batches);
    // Noted from a measured run's last frame: the single-iteration estimate
    // runs just after the load, while the chunks around the visible ones are
    // still being made (a few per frame, within the chunk budget).
    static bool s_noted = false;
    if (!s_noted && s_drawCalls != 0 && state.iterations() > 1) {
        s_noted = true;
        ClientBenchNote("world/frame draw calls",
                        std::to_string(s_drawCalls) + " per frame, " +
                            std::to_string(GxPerfCounter(GxPerf_Primitives)) + " primitives, " +
                            std::to_string(GxPerfCounter(GxPerf_TexUploads)) + " texture uploads of " +
                            std::to_string(GxPerfCounter(GxPerf_TexUploadBytes)) + " bytes, " +
                            std::to_string(GxPerfCounter(GxPerf_VertexBytes)) + " vertex bytes");
    }
}

// A mesh in device buffers: positions and normals (or interleaved liquid
// vertices) and 16-bit indices, drawn relative to the camera.
struct RefMesh {
    GLuint vertices = 0;
    GLuint indices = 0;
    GLsizei indexCount = 0;
    GLsizei stride = 0;    // 0: separate normals after the positions
    GLintptr normals = 0;  // offset of the normals
    GLenum primitive = GL_TRIANGLES;
    C44Matrix world;  // placement relative to the camera
    uint32_t layers = 1;
};

RefMesh UploadMesh(GxGlFunctions& gl, const void* vertices, size_t vertexBytes, const uint16_t* indices,
                   size_t indexCount) {
    RefMesh m;
    gl.GenBuffersARB(1, &m.vertices);
    gl.BindBufferARB(GL_ARRAY_BUFFER, m.vertices);
    gl.BufferDataARB(GL_ARRAY_BUFFER, GLsizeiptr(vertexBytes), vertices, GL_STATIC_DRAW);
    gl.GenBuffersARB(1, &m.indices);
    gl.BindBufferARB(GL_ELEMENT_ARRAY_BUFFER, m.indices);
    gl.BufferDataARB(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indexCount * 2), indices, GL_STATIC_DRAW);
    m.indexCount = GLsizei(indexCount);
    return m;
}

C44Matrix Placed(const C3Vector& offset) {
    C44Matrix m;
    m.m30 = offset.x;
    m.m31 = offset.y;
    m.m32 = offset.z;
    return m;
}

// A direct renderer of the same scene: each frame it runs the client's
// update and terrain cull, then draws the chunks the cull found (their
// layers blended through an alpha map), the visible liquids, the visible
// building groups and the horizon, every mesh from device buffers made
// once beforehand.
void FrameReference(benchmark::State& state) {
    if (!World()) {
        state.SkipWithError("no world");
        return;
    }
    LoadFixture();
    // A client frame first, so that the buildings' visible groups are known.
    OurFrame(400);
    std::vector<std::pair<CMapObjDef*, uint32_t>> buildings;
    for (uint32_t i = 0; i < CWorldMapObjs::VisibleCount(); ++i) {
        CMapObjDef* def = nullptr;
        uint32_t group = 0;
        CWorldMapObjs::Visible(i, &def, &group, nullptr);
        buildings.push_back({def, group});
    }
    UpdateAndCull(500);
    std::vector<CMapChunk*> visibleChunks;
    for (CMapChunk* c = CWorldScene::sortTable.visChunkList.Head(); c != nullptr;
         c = CWorldScene::sortTable.visChunkList.Next(c)) {
        visibleChunks.push_back(c);
    }
    std::vector<CChunkLiquid*> visibleLiquids;
    for (uint32_t k = 0; k < LQ_LAST; ++k) {
        for (CChunkLiquid* l = CWorldScene::sortTable.visLiquids[k].Head(); l != nullptr;
             l = CWorldScene::sortTable.visLiquids[k].Next(l)) {
            visibleLiquids.push_back(l);
        }
    }
    C44Matrix view, proj;
    GxXformView(view);
    GxXformProjection(proj);

    PlatformGLRequest request = {"reference", INT32_MIN, INT32_MIN, 800, 600, false, true, 24, 24, 0};
    char error[128];
    PlatformGLWindow* window = PlatformGLWindowCreate(request, error, sizeof(error));
    if (window == nullptr) {
        EmptyVisibleLists();
        state.SkipWithError("no reference context");
        return;
    }
    GxGlFunctions& gl = g_gxGl;
    if (gl.GenBuffersARB == nullptr) {
        PlatformGLWindowDestroy(window);
        PlatformGLMakeCurrent(static_cast<CGxDeviceOpenGl*>(g_theGxDevicePtr)->GlWindow());
        EmptyVisibleLists();
        state.SkipWithError("no buffer objects");
        return;
    }
    std::vector<RefMesh> chunks, liquids, groups;
    for (CMapChunk* c : visibleChunks) {
        std::vector<float> v;
        for (const C3Vector& p : c->vertices) {
            v.insert(v.end(), {p.x, p.y, p.z});
        }
        size_t normalsAt = v.size() * sizeof(float);
        for (const C3Vector& n : c->normals) {
            v.insert(v.end(), {n.x, n.y, n.z});
        }
        std::vector<uint16_t> idx(768);
        idx.resize(MapChunkBuildMesh(c, c->lod << 16, 0, idx.data()));
        RefMesh m = UploadMesh(gl, v.data(), v.size() * sizeof(float), idx.data(), idx.size());
        m.normals = GLintptr(normalsAt);
        m.world = Placed(c->chunkPos - kEye);
        m.layers = c->nLayers + (c->shadowGxTexture != nullptr ? 1 : 0);
        chunks.push_back(m);
    }
    for (CChunkLiquid* l : visibleLiquids) {
        uint8_t v[81 * 32];
        l->FillVertices(v);
        uint16_t idx[192];
        uint32_t tileKind = l->kind == LQ_OCEAN ? 1 : l->kind == LQ_MAGMA ? 6 : 4;
        uint32_t n = CChunkLiquid::Render0I(l->tiles, tileKind, idx);
        if (n == 0) {
            continue;
        }
        RefMesh m = UploadMesh(gl, v, sizeof v, idx, n);
        m.stride = 32;
        m.normals = 12;
        m.primitive = GL_TRIANGLE_STRIP;
        m.world = l->owner != nullptr ? Placed(l->owner->chunkPos - kEye) : Placed(C3Vector() - kEye);
        liquids.push_back(m);
    }
    for (const auto& [def, index] : buildings) {
        CMapObjGroup* g = def->mapObj != nullptr ? def->mapObj->GetGroup(index, 0) : nullptr;
        if (g == nullptr || g->vertices.empty() || g->indices.empty()) {
            continue;
        }
        std::vector<float> v;
        for (const C3Vector& p : g->vertices) {
            v.insert(v.end(), {p.x, p.y, p.z});
        }
        size_t normalsAt = v.size() * sizeof(float);
        for (size_t i = 0; i < g->vertices.size(); ++i) {
            const C3Vector n = i < g->normals.size() ? g->normals[i] : C3Vector(0.0f, 0.0f, 1.0f);
            v.insert(v.end(), {n.x, n.y, n.z});
        }
        RefMesh m = UploadMesh(gl, v.data(), v.size() * sizeof(float), g->indices.data(), g->indices.size());
        m.normals = GLintptr(normalsAt);
        m.world = def->mat;
        m.world.m30 -= kEye.x;
        m.world.m31 -= kEye.y;
        m.world.m32 -= kEye.z;
        groups.push_back(m);
    }
    std::vector<float> skyVerts;
    for (int i = 0; i < 122; ++i) {
        skyVerts.insert(skyVerts.end(), {float(i % 11) - 5.0f, float(i % 7) - 3.0f, 10.0f});
    }
    for (int i = 0; i < 122; ++i) {
        skyVerts.insert(skyVerts.end(), {0.0f, 0.0f, 1.0f});
    }
    std::vector<uint16_t> skyIdx;
    for (uint16_t i = 0; i + 2 < 122; ++i) {
        skyIdx.insert(skyIdx.end(), {i, uint16_t(i + 1), uint16_t(i + 2)});
    }
    RefMesh sky = UploadMesh(gl, skyVerts.data(), skyVerts.size() * sizeof(float), skyIdx.data(), skyIdx.size());
    sky.normals = GLintptr(122 * 3 * sizeof(float));
    sky.world = Placed(C3Vector());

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
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA4, 64, 64, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, alpha.data());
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
    gl.Fogf(GL_FOG_START, DayNightGetInfo()->worldFogStart);
    gl.Fogf(GL_FOG_END, DayNightGetInfo()->worldFogEnd);
    gl.Enable(GL_FOG);
    gl.EnableClientState(GL_NORMAL_ARRAY);
    gl.Viewport(0, 0, 800, 600);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadMatrixf(&proj.m00);
    gl.Enable(GL_DEPTH_TEST);
    gl.EnableClientState(GL_VERTEX_ARRAY);
    // Binds a mesh's buffers and placement.
    auto bind = [&](const RefMesh& m) {
        C44Matrix mvm = m.world * view;
        gl.LoadMatrixf(&mvm.m00);
        gl.BindBufferARB(GL_ARRAY_BUFFER, m.vertices);
        gl.BindBufferARB(GL_ELEMENT_ARRAY_BUFFER, m.indices);
        gl.VertexPointer(3, GL_FLOAT, m.stride, nullptr);
        gl.NormalPointer(GL_FLOAT, m.stride, reinterpret_cast<const void*>(m.normals));
    };
    auto draw = [&](const RefMesh& m) { gl.DrawElements(m.primitive, m.indexCount, GL_UNSIGNED_SHORT, nullptr); };
    uint32_t now = 500;
    for (auto _ : state) {
        EmptyVisibleLists();
        UpdateAndCull(now += 16);
        gl.ClearColor(0.6f, 0.7f, 0.8f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.MatrixMode(GL_MODELVIEW);
        gl.Disable(GL_TEXTURE_2D);
        bind(sky);
        draw(sky);
        gl.Enable(GL_TEXTURE_2D);
        for (const RefMesh& c : chunks) {
            bind(c);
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
                draw(c);
            }
        }
        gl.ActiveTexture(GL_TEXTURE1);
        gl.Disable(GL_TEXTURE_2D);
        gl.ActiveTexture(GL_TEXTURE0);
        gl.Disable(GL_BLEND);
        for (const RefMesh& g : groups) {
            bind(g);
            draw(g);
        }
        gl.Enable(GL_BLEND);
        for (const RefMesh& l : liquids) {
            bind(l);
            draw(l);
        }
        PlatformGLSwap(window);
    }
    EmptyVisibleLists();
    gl.BindBufferARB(GL_ARRAY_BUFFER, 0);
    gl.BindBufferARB(GL_ELEMENT_ARRAY_BUFFER, 0);
    for (const std::vector<RefMesh>* list : {&chunks, &liquids, &groups}) {
        for (const RefMesh& m : *list) {
            gl.DeleteBuffersARB(1, &m.vertices);
            gl.DeleteBuffersARB(1, &m.indices);
        }
    }
    gl.DeleteBuffersARB(1, &sky.vertices);
    gl.DeleteBuffersARB(1, &sky.indices);
    gl.DeleteTextures(1, &tex);
    gl.DeleteTextures(1, &alphaTex);
    PlatformGLWindowDestroy(window);
    PlatformGLMakeCurrent(static_cast<CGxDeviceOpenGl*>(g_theGxDevicePtr)->GlWindow());
    state.counters["chunks"] = double(chunks.size());
    state.counters["liquids"] = double(liquids.size());
    state.counters["building_groups"] = double(groups.size());
}

}  // namespace

CLIENT_BENCH_PAIR("world/cull", 1.5, CullOurs, CullReference);
CLIENT_BENCH_PAIR("world/frame", 1.3, FrameOurs, FrameReference);
