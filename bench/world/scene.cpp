// The world scene: culling a 9 x 9-tile area (20,736 chunks) through the
// buckets, the frustum and the horizon line, against a plain loop keeping
// every chunk's per-frame state and testing its box against the frustum
// (the two taking turns a frame at a time, on the process's CPU time);
// and a rendered frame of the
// fixture map (after untimed frames until the map has made the chunks
// around the view) against a direct renderer that runs the same update and
// cull each frame and draws what the client's frame shows (the sky dome and
// clouds, the horizon, every visible chunk's mesh once per layer with its
// coverage map and then its shadow, the visible liquids and building
// groups) from device buffers, with copies of the client's own textures and
// its fog, depth and blend states, issued directly to OpenGL in a context of
// its own, the two taking turns a frame at a time on the process's CPU
// time. The draw calls per frame are printed.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "BenchDevice.h"
#include "BenchWorld.h"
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
#include "world/DNClouds.h"
#include "world/DNSky.h"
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
    CWorldParam::Initialize();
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

// Both culls start from the same chunks and the same camera. Each frame
// both keep every chunk's own state (distance, level of detail, idle time),
// which the client needs whether the chunk is seen or not; the reference
// then tests every box against the frustum alone. The two take turns a
// frame at a time, timed on the process's CPU: a cull is short against the
// changes of a shared machine's load.
bool PrepareCull() {
    static const bool s_ready = [] {
        if (!World()) {
            return false;
        }
        MakeChunks();
        SetCamera(kCullEye, kCullEye + C3Vector(-100.0f, -60.0f, -30.0f));
        CWorldScene::Update(kCullEye, kCullEye + C3Vector(-100.0f, -60.0f, -30.0f));
        return true;
    }();
    return s_ready && !s_chunks.empty();
}

size_t s_culledVisible = 0;

void CullOurs(int) {
    if (!PrepareCull()) {
        return;
    }
    for (CMapChunk* c : s_chunks) {
        c->Update();
    }
    CWorldScene::FrustumSet(CWorldScene::camFrustumCorners);
    CWorldScene::ClipBufferReset();
    CWorldScene::CullSortTable(CRect(0.0f, 0.0f, 1.0f, 1.0f));
    CWorldScene::sortTable.Update();
    size_t visible = 0;
    while (CMapChunk* c = CWorldScene::sortTable.visChunkList.Head()) {
        c->sceneLink.Unlink();
        ++visible;
    }
    CWorldScene::sortTable.visAreaLowList.UnlinkAll();
    s_culledVisible = visible;
    benchmark::DoNotOptimize(s_culledVisible);
}

void CullReference(int) {
    if (!PrepareCull()) {
        return;
    }
    static const CWFrustum frustum(CWorldScene::camFrustumCorners);
    static std::vector<CMapChunk*> visible;
    static size_t idleHolders = 0;
    visible.reserve(s_chunks.size());
    const MAPWORLDPARAMS& params = MapWorldParams();
    const C4Plane plane = CWorldScene::camPlaneXY;
    const uint32_t nearCorner = CWorldScene::chunkNearCornerIndex & 3;
    visible.clear();
    for (CMapChunk* c : s_chunks) {
        // The state every chunk keeps each frame, in the chunk as ours
        // keeps it: its camera distance and level of detail, and how
        // long it has been out of view (buffers held past 5 seconds go).
        c->camDistance = plane.DistSigned(c->cornerPos[nearCorner]);
        c->lod =
            (params.enables & WORLD_ENABLE_LOD) != 0 && c->camDistance > params.lodDist ? params.lodMin : params.lodMax;
        c->idleTime += params.tickTimeSec;
        if (c->idleTime > 5.0f && (c->m_vtxBuf != nullptr || c->detailDoodadInst != nullptr)) {
            ++idleHolders;
        }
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
            c->idleTime = 0.0f;
            visible.push_back(c);
        }
    }
    benchmark::DoNotOptimize(visible.data());
    benchmark::DoNotOptimize(idleHolders);
}

// ---------------------------------------------------------------------------
// A rendered frame

const C3Vector kEye(16700.0f, 16690.0f, 140.0f);
const C3Vector kTarget(16533.0f, 16533.0f, 60.0f);
uint32_t s_drawCalls = 0;
// Ours over the direct renderer.
constexpr double kFrameTarget = 1.3;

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
    BenchDrawWorldScene(kEye, kTarget, kTarget, now);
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

// Untimed client frames until the map has made every chunk around the view
// (the first frames make a few each, within the chunk budget, and upload
// their textures): both sides then time the same steady frame.
void SettleFrames(uint32_t& now) {
    OurFrame(now += 16);
    for (int i = 0; i < 2000 && (CMap::statChunksCreated != 0 || CMap::statChunksDeferred != 0); ++i) {
        OurFrame(now += 16);
    }
}

// A mesh in device buffers: positions and normals (or interleaved liquid
// vertices, or positions and colours) and 16-bit indices, drawn relative to
// the camera.
struct RefMesh {
    GLuint vertices = 0;
    GLuint indices = 0;
    GLsizei indexCount = 0;
    GLsizei stride = 0;    // 0: separate normals after the positions
    GLintptr normals = 0;  // offset of the normals
    GLenum primitive = GL_TRIANGLES;
    C44Matrix world;  // placement relative to the camera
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

// A copy of one of the client's textures: every level it holds, read back
// from the client's context, with the filter, wraps and anisotropy its
// flags select, to be made again in the reference's context.
struct RefTexImage {
    GLint internalFormat = GL_RGBA8;  // the client's storage
    CGxTexFlags flags;
    std::vector<std::pair<C2iVector, std::vector<uint32_t>>> levels;
    GLuint name = 0;  // in the reference's context
};

bool Mipmapped(const CGxTexFlags& flags) {
    return flags.Filter() >= GxTex_NearestMipNearest && !flags.GenerateMipMaps() && !flags.BaseMipOnly();
}

// Reads back the levels the client uploaded (run in the client's context;
// the unit-0 binding is restored).
RefTexImage ReadTexture(GxGlFunctions& gl, CGxTex* tex) {
    RefTexImage image;
    using GetLevelParameter = void (*)(GLenum, GLint, GLenum, GLint*);
    static auto s_getLevelParameter =
        reinterpret_cast<GetLevelParameter>(PlatformGLGetProcAddress("glGetTexLevelParameteriv"));
    image.flags = tex->m_flags;
    GLint active = 0, bound = 0;
    gl.GetIntegerv(GL_ACTIVE_TEXTURE, &active);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    gl.BindTexture(GL_TEXTURE_2D, tex->m_apiSpecificData);
    if (s_getLevelParameter != nullptr) {
        s_getLevelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &image.internalFormat);
    }
    uint32_t first = Mipmapped(tex->m_flags) ? g_theGxDevicePtr->BaseMipLevel() : 0;
    uint32_t w = std::max(tex->m_width >> first, 1u), h = std::max(tex->m_height >> first, 1u);
    for (uint32_t level = 0;; ++level) {
        std::vector<uint32_t> texels(size_t(w) * h);
        gl.GetTexImage(GL_TEXTURE_2D, GLint(level), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, texels.data());
        C2iVector size;
        size.x = int32_t(w);
        size.y = int32_t(h);
        image.levels.push_back({size, std::move(texels)});
        if (!Mipmapped(tex->m_flags) || (w == 1 && h == 1)) {
            break;
        }
        w = std::max(w >> 1, 1u);
        h = std::max(h >> 1, 1u);
    }
    gl.BindTexture(GL_TEXTURE_2D, GLuint(bound));
    gl.ActiveTexture(GLenum(active));
    return image;
}

// Makes the copy in the current (reference) context with the client's
// storage format and sampling.
void MakeTexture(GxGlFunctions& gl, RefTexImage& image) {
    static const GLint kMinFilter[] = {GL_NEAREST,
                                       GL_LINEAR,
                                       GL_NEAREST_MIPMAP_NEAREST,
                                       GL_LINEAR_MIPMAP_NEAREST,
                                       GL_LINEAR_MIPMAP_LINEAR,
                                       GL_LINEAR_MIPMAP_LINEAR};
    gl.GenTextures(1, &image.name);
    gl.BindTexture(GL_TEXTURE_2D, image.name);
    uint32_t filter = std::min<uint32_t>(image.flags.Filter(), 5);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, kMinFilter[filter]);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter == GxTex_Nearest ? GL_NEAREST : GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, image.flags.WrapU() ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, image.flags.WrapV() ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    gl.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, float(std::max(image.flags.MaxAnisotropy(), 1u)));
    for (size_t level = 0; level < image.levels.size(); ++level) {
        const auto& [size, texels] = image.levels[level];
        gl.TexImage2D(GL_TEXTURE_2D, GLint(level), image.internalFormat, size.x, size.y, 0, GL_BGRA,
                      GL_UNSIGNED_INT_8_8_8_8_REV, texels.data());
    }
}

// A dome's vertices around the camera as the client draws them: positions
// ten times the unit dome, then the colours, then the texture coordinates
// when there are any.
std::vector<uint8_t> DomeVertices(const C3Vector* verts, const CImVector* colors, const C2Vector* coords,
                                  uint32_t count) {
    std::vector<uint8_t> v(size_t(count) * (coords != nullptr ? 24 : 16));
    for (uint32_t i = 0; i < count; ++i) {
        C3Vector p = verts[i] * 10.0f;
        std::memcpy(&v[12 * i], &p, 12);
        uint32_t c = GxDevFormatColor2(colors[i]).value;
        std::memcpy(&v[12 * count + 4 * i], &c, 4);
        if (coords != nullptr) {
            std::memcpy(&v[16 * count + 8 * i], &coords[i], 8);
        }
    }
    return v;
}

// One blended pass of a chunk: its texture on unit 0, a coverage map on
// unit 1 (none for the opaque first layer).
struct RefPass {
    GLuint texture = 0;
    GLuint coverage = 0;
    bool blended = false;
    bool shadow = false;  // drawn in the shadow colour
};

struct RefChunk {
    RefMesh mesh;
    std::vector<RefPass> passes;  // empty: drawn plain
};

// A direct renderer of the same scene: each frame it runs the client's
// update and terrain cull, then draws what the client's frame shows from
// device buffers made once beforehand: the sky dome and the clouds, the
// horizon tiles in the fog colour, the chunks the cull found (each layer
// through its coverage map, then the shadow), the visible building groups
// and liquids. Its textures are copies of the client's own (every level,
// the same storage, filters, wraps, anisotropy and level-of-detail bias),
// under the client's fog, depth test and blend states.
void FrameTurns(benchmark::State& state) {
    if (!World()) {
        ClientBenchFailed("world/frame", kFrameTarget, "no world");
        state.SkipWithError("no world");
        return;
    }
    LoadFixture();
    // The client's frames first, until the map has made what the view
    // needs, so that the buildings' visible groups are known.
    uint32_t now = 400;
    SettleFrames(now);
    std::vector<std::pair<CMapObjDef*, uint32_t>> buildings;
    for (uint32_t i = 0; i < CWorldMapObjs::VisibleCount(); ++i) {
        CMapObjDef* def = nullptr;
        uint32_t group = 0;
        CWorldMapObjs::Visible(i, &def, &group, nullptr);
        buildings.push_back({def, group});
    }
    UpdateAndCull(now += 16);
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
    std::vector<CMapAreaLow*> horizon;
    for (CMapAreaLow* low = CWorldScene::sortTable.visAreaLowList.Head(); low != nullptr;
         low = CWorldScene::sortTable.visAreaLowList.Next(low)) {
        horizon.push_back(low);
    }
    C44Matrix view, proj, horizonProj;
    GxXformView(view);
    GxXformProjection(proj);
    {
        const WORLDCAMERA& cam = CWorldScene::camera;
        float nearDist = std::max(1.0f, cam.farDist - 33.0f);
        float farDist = std::max(nearDist + 1.0f, MapWorldParams().horizonFarClip);
        GxuXformCreateProjection(cam.fovRadians, cam.aspect, nearDist, farDist, horizonProj);
    }

    // The client's textures, read back in its context.
    GxGlFunctions& gl = g_gxGl;
    std::map<CGxTex*, RefTexImage> textures;
    auto texture = [&](CGxTex* tex) -> CGxTex* {
        if (tex != nullptr && tex->m_apiSpecificData != 0 && textures.count(tex) == 0) {
            textures[tex] = ReadTexture(gl, tex);
        }
        return tex != nullptr && tex->m_apiSpecificData != 0 ? tex : nullptr;
    };
    const MAPWORLDPARAMS& params = MapWorldParams();
    struct ChunkPlan {
        std::vector<std::pair<CGxTex*, CGxTex*>> layers;
        CGxTex* shadow = nullptr;
    };
    std::vector<ChunkPlan> plans;
    for (CMapChunk* c : visibleChunks) {
        ChunkPlan plan;
        if (c->nLayers != 0 && c->camDistance < params.farFog) {
            for (uint32_t i = 0; i < c->nLayers; ++i) {
                CChunkLayer* layer = c->layerList[i];
                CGxTex* tex =
                    texture(layer->texture != nullptr ? TextureGetGxTex(layer->texture, 0, nullptr) : nullptr);
                if (tex != nullptr) {
                    plan.layers.push_back({tex, i > 0 ? texture(layer->gxTexture) : nullptr});
                }
            }
            if ((params.enables & WORLD_ENABLE_MAP_SHADOWS) != 0 && texture(params.shadowModGxTex) != nullptr) {
                plan.shadow = texture(c->shadowGxTexture);
            }
        }
        plans.push_back(plan);
    }
    DNClouds& clouds = DayNightClouds();
    CGxTex* cloudTex = clouds.m_layers != 0 ? texture(clouds.m_texture) : nullptr;

    PlatformGLRequest request = {"reference", INT32_MIN, INT32_MIN, 800, 600, false, true, 24, 24, 0, false};
    char error[128];
    PlatformGLWindow* window = PlatformGLWindowCreate(request, error, sizeof(error));
    if (window == nullptr) {
        EmptyVisibleLists();
        ClientBenchFailed("world/frame", kFrameTarget, "no reference context");
        state.SkipWithError("no reference context");
        return;
    }
    if (gl.GenBuffersARB == nullptr) {
        PlatformGLWindowDestroy(window);
        PlatformGLMakeCurrent(static_cast<CGxDeviceOpenGl*>(g_theGxDevicePtr)->GlWindow());
        EmptyVisibleLists();
        ClientBenchFailed("world/frame", kFrameTarget, "no buffer objects");
        state.SkipWithError("no buffer objects");
        return;
    }
    for (auto& [tex, image] : textures) {
        MakeTexture(gl, image);
    }
    auto name = [&](CGxTex* tex) { return tex != nullptr ? textures[tex].name : 0u; };

    std::vector<RefChunk> chunks;
    for (size_t k = 0; k < visibleChunks.size(); ++k) {
        CMapChunk* c = visibleChunks[k];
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
        RefChunk chunk;
        chunk.mesh = UploadMesh(gl, v.data(), v.size() * sizeof(float), idx.data(), idx.size());
        chunk.mesh.normals = GLintptr(normalsAt);
        chunk.mesh.world = Placed(c->chunkPos - kEye);
        for (size_t i = 0; i < plans[k].layers.size(); ++i) {
            const auto& [tex, coverage] = plans[k].layers[i];
            chunk.passes.push_back({name(tex), name(coverage), i > 0 && coverage != nullptr, false});
        }
        if (plans[k].shadow != nullptr) {
            chunk.passes.push_back({name(params.shadowModGxTex), name(plans[k].shadow), true, true});
        }
        chunks.push_back(chunk);
    }
    std::vector<RefMesh> liquids, groups;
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
    // The horizon tiles: corners and centres at their heights, in world
    // coordinates, four triangles a cell.
    std::vector<RefMesh> horizonTiles;
    {
        std::vector<uint16_t> idx;
        for (uint16_t row = 0; row < 16; ++row) {
            for (uint16_t col = 0; col < 16; ++col) {
                uint16_t t = uint16_t(row * 17 + col), m = uint16_t(289 + row * 16 + col);
                idx.insert(idx.end(), {m, uint16_t(t + 1), t, m, uint16_t(t + 18), uint16_t(t + 1), m, uint16_t(t + 17),
                                       uint16_t(t + 18), m, t, uint16_t(t + 17)});
            }
        }
        for (CMapAreaLow* low : horizon) {
            std::vector<float> v;
            for (uint32_t i = 0; i < 17; ++i) {
                for (uint32_t j = 0; j < 17; ++j) {
                    v.insert(v.end(), {low->cornerX - MAP_CHUNK_SIZE * float(i),
                                       low->cornerY - MAP_CHUNK_SIZE * float(j), low->heights[i * 17 + j]});
                }
            }
            for (uint32_t i = 0; i < 16; ++i) {
                for (uint32_t j = 0; j < 16; ++j) {
                    v.insert(v.end(),
                             {low->cornerX - 16.666666f - MAP_CHUNK_SIZE * float(i),
                              low->cornerY - 16.666666f - MAP_CHUNK_SIZE * float(j), low->heights[289 + i * 16 + j]});
                }
            }
            RefMesh m = UploadMesh(gl, v.data(), v.size() * sizeof(float), idx.data(), idx.size());
            m.world = Placed(C3Vector() - kEye);
            horizonTiles.push_back(m);
        }
    }
    // The sky dome (its rings as strips of 50 indices) and the cloud dome,
    // with their colours, around the camera.
    const DNSky& dome = DayNightSky();
    RefMesh sky, cloudDome;
    GLintptr skyColors = 0, cloudColors = 0, cloudCoords = 0;
    bool skyShown = dome.m_numVerts != 0 && dome.m_numIndices == DNSky::NUM_INDICES;
    if (skyShown) {
        std::vector<uint8_t> v = DomeVertices(dome.m_verts.data(), dome.m_colors.data(), nullptr, dome.m_numVerts);
        skyColors = GLintptr(12 * dome.m_numVerts);
        sky = UploadMesh(gl, v.data(), v.size(), dome.m_indices.data(), dome.m_numIndices);
    }
    if (cloudTex != nullptr) {
        std::vector<uint8_t> v = DomeVertices(clouds.m_verts, clouds.m_colors, clouds.m_texCoords, clouds.m_numVerts);
        cloudColors = GLintptr(12 * clouds.m_numVerts);
        cloudCoords = GLintptr(16 * clouds.m_numVerts);
        cloudDome = UploadMesh(gl, v.data(), v.size(), clouds.m_indices, clouds.m_numIndices);
        cloudDome.primitive = GL_TRIANGLE_STRIP;
    }

    const DNInfo* dn = DayNightGetInfo();
    GLfloat fogColor[4] = {dn->worldFogColor.r() / 255.0f, dn->worldFogColor.g() / 255.0f,
                           dn->worldFogColor.b() / 255.0f, 1.0f};
    GLfloat shadowColor[4] = {params.shadowColor.r() / 255.0f, params.shadowColor.g() / 255.0f,
                              params.shadowColor.b() / 255.0f, params.shadowColor.a() / 255.0f};
    // Coordinates generated from positions: layers in cell units on unit 0,
    // coverage and shadow maps spread over the chunk on unit 1.
    const float cell = 1.0f / MAP_CELL_SIZE, spread = (125.0f / 128.0f) / (8.0f * MAP_CELL_SIZE);
    const GLfloat planes[2][2][4] = {{{0.0f, -cell, 0.0f, 0.0f}, {-cell, 0.0f, 0.0f, 0.0f}},
                                     {{0.0f, -spread, 0.0f, 0.0f}, {-spread, 0.0f, 0.0f, 0.0f}}};
    for (GLenum unit = 0; unit < 2; ++unit) {
        gl.ActiveTexture(GL_TEXTURE0 + unit);
        gl.TexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
        gl.TexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
        gl.TexGenfv(GL_S, GL_OBJECT_PLANE, planes[unit][0]);
        gl.TexGenfv(GL_T, GL_OBJECT_PLANE, planes[unit][1]);
        gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        gl.TexEnvf(GL_TEXTURE_FILTER_CONTROL_EXT, GL_TEXTURE_LOD_BIAS_EXT, -CWorld::texLodBias);
    }
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.DepthFunc(GL_LEQUAL);
    gl.Fogi(GL_FOG_MODE, GL_LINEAR);
    gl.Fogfv(GL_FOG_COLOR, fogColor);
    // One directional light over the terrain.
    const GLfloat lightDir[4] = {0.3f, 0.3f, 0.9f, 0.0f}, white[4] = {1.0f, 1.0f, 1.0f, 1.0f},
                  ambient[4] = {0.4f, 0.4f, 0.4f, 1.0f};
    gl.Lightfv(GL_LIGHT0, GL_DIFFUSE, white);
    gl.Lightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    gl.Enable(GL_LIGHT0);
    gl.Viewport(0, 0, 800, 600);
    gl.EnableClientState(GL_VERTEX_ARRAY);
    auto load = [&](const C44Matrix& world) {
        C44Matrix mvm = world * view;
        gl.MatrixMode(GL_MODELVIEW);
        gl.LoadMatrixf(&mvm.m00);
    };
    auto bind = [&](const RefMesh& m) {
        load(m.world);
        gl.BindBufferARB(GL_ARRAY_BUFFER, m.vertices);
        gl.BindBufferARB(GL_ELEMENT_ARRAY_BUFFER, m.indices);
        gl.VertexPointer(3, GL_FLOAT, m.stride, nullptr);
        gl.NormalPointer(GL_FLOAT, m.stride, reinterpret_cast<const void*>(m.normals));
    };
    auto draw = [&](const RefMesh& m) { gl.DrawElements(m.primitive, m.indexCount, GL_UNSIGNED_SHORT, nullptr); };
    auto unit1 = [&](GLuint name) {
        gl.ActiveTexture(GL_TEXTURE1);
        if (name != 0) {
            gl.BindTexture(GL_TEXTURE_2D, name);
            gl.Enable(GL_TEXTURE_2D);
        } else {
            gl.Disable(GL_TEXTURE_2D);
        }
        gl.ActiveTexture(GL_TEXTURE0);
    };
    // Coordinates generated on both units, or on neither.
    auto texGen = [&](bool on) {
        for (GLenum unit = 0; unit < 2; ++unit) {
            gl.ActiveTexture(GL_TEXTURE0 + unit);
            for (GLenum coord : {GLenum(GL_TEXTURE_GEN_S), GLenum(GL_TEXTURE_GEN_T)}) {
                if (on) {
                    gl.Enable(coord);
                } else {
                    gl.Disable(coord);
                }
            }
        }
        gl.ActiveTexture(GL_TEXTURE0);
    };
    auto frame = [&]() {
        EmptyVisibleLists();
        UpdateAndCull(now += 16);
        gl.ClearColor(fogColor[0], fogColor[1], fogColor[2], 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.MatrixMode(GL_PROJECTION);
        gl.LoadMatrixf(&proj.m00);
        // Sky, clouds and horizon: no depth test, no depth writes.
        gl.Disable(GL_DEPTH_TEST);
        gl.DepthMask(GL_FALSE);
        gl.Disable(GL_LIGHTING);
        gl.Disable(GL_FOG);
        gl.Disable(GL_CULL_FACE);
        gl.EnableClientState(GL_COLOR_ARRAY);
        if (skyShown) {
            load(C44Matrix());
            gl.BindBufferARB(GL_ARRAY_BUFFER, sky.vertices);
            gl.BindBufferARB(GL_ELEMENT_ARRAY_BUFFER, sky.indices);
            gl.VertexPointer(3, GL_FLOAT, 0, nullptr);
            gl.ColorPointer(4, GL_UNSIGNED_BYTE, 0, reinterpret_cast<const void*>(skyColors));
            for (uint32_t k = 0; k + 1 < DNSky::RINGS; ++k) {
                gl.DrawElements(GL_TRIANGLE_STRIP, 50, GL_UNSIGNED_SHORT,
                                reinterpret_cast<const void*>(uintptr_t(k * 50 * 2)));
            }
        }
        if (cloudTex != nullptr) {
            gl.Enable(GL_BLEND);
            gl.Enable(GL_TEXTURE_2D);
            gl.BindTexture(GL_TEXTURE_2D, name(cloudTex));
            gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
            gl.BindBufferARB(GL_ARRAY_BUFFER, cloudDome.vertices);
            gl.BindBufferARB(GL_ELEMENT_ARRAY_BUFFER, cloudDome.indices);
            gl.VertexPointer(3, GL_FLOAT, 0, nullptr);
            gl.ColorPointer(4, GL_UNSIGNED_BYTE, 0, reinterpret_cast<const void*>(cloudColors));
            gl.TexCoordPointer(2, GL_FLOAT, 0, reinterpret_cast<const void*>(cloudCoords));
            draw(cloudDome);
            gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
            gl.Disable(GL_TEXTURE_2D);
            gl.Disable(GL_BLEND);
        }
        gl.DisableClientState(GL_COLOR_ARRAY);
        gl.Color4f(1.0f, 1.0f, 1.0f, 1.0f);
        gl.MatrixMode(GL_PROJECTION);
        gl.LoadMatrixf(&horizonProj.m00);
        gl.Enable(GL_FOG);
        gl.Fogf(GL_FOG_START, 0.0f);
        gl.Fogf(GL_FOG_END, 1.0f);
        for (const RefMesh& m : horizonTiles) {
            bind(m);
            draw(m);
        }
        gl.MatrixMode(GL_PROJECTION);
        gl.LoadMatrixf(&proj.m00);
        gl.Fogf(GL_FOG_START, dn->worldFogStart);
        gl.Fogf(GL_FOG_END, dn->worldFogEnd);
        // The terrain: lit, fogged, depth tested and written.
        gl.Enable(GL_DEPTH_TEST);
        gl.DepthMask(GL_TRUE);
        gl.Enable(GL_CULL_FACE);
        gl.Enable(GL_LIGHTING);
        gl.Lightfv(GL_LIGHT0, GL_POSITION, lightDir);
        gl.EnableClientState(GL_NORMAL_ARRAY);
        texGen(true);
        for (const RefChunk& c : chunks) {
            bind(c.mesh);
            if (c.passes.empty()) {
                gl.Disable(GL_TEXTURE_2D);
                draw(c.mesh);
                continue;
            }
            gl.Enable(GL_TEXTURE_2D);
            for (const RefPass& p : c.passes) {
                gl.BindTexture(GL_TEXTURE_2D, p.texture);
                unit1(p.coverage);
                if (p.blended) {
                    gl.Enable(GL_BLEND);
                } else {
                    gl.Disable(GL_BLEND);
                }
                if (p.shadow) {
                    gl.Color4f(shadowColor[0], shadowColor[1], shadowColor[2], shadowColor[3]);
                }
                draw(c.mesh);
                if (p.shadow) {
                    gl.Color4f(1.0f, 1.0f, 1.0f, 1.0f);
                }
            }
        }
        unit1(0);
        gl.Disable(GL_TEXTURE_2D);
        gl.Disable(GL_BLEND);
        texGen(false);
        for (const RefMesh& g : groups) {
            bind(g);
            draw(g);
        }
        gl.Enable(GL_BLEND);
        for (const RefMesh& l : liquids) {
            bind(l);
            draw(l);
        }
        gl.Disable(GL_BLEND);
        gl.DisableClientState(GL_NORMAL_ARRAY);
        PlatformGLSwap(window);
    };
    // One untimed frame of each side first. Then each turn the two sides
    // go in turn (which goes first alternates), each in its own context
    // and timed on the process's CPU (the software renderer's threads with
    // it); the ratio is the median of the turns' ratios.
    PlatformGLWindow* client = static_cast<CGxDeviceOpenGl*>(g_theGxDevicePtr)->GlWindow();
    frame();
    EmptyVisibleLists();
    PlatformGLMakeCurrent(client);
    OurFrame(now += 16);
    std::vector<double> ratios;
    uint64_t turn = 0;
    for (auto _ : state) {
        double took[2] = {0.0, 0.0};
        for (uint64_t k = 0; k < 2; ++k) {
            const bool ours = (turn + k) % 2 == 0;
            PlatformGLMakeCurrent(ours ? client : window);
            const double start = ClientBenchSeconds(BenchClock::ProcessCpu);
            if (ours) {
                OurFrame(now += 16);
            } else {
                frame();
            }
            // The renderer may still draw after the swap: the frame's
            // time ends when it is done.
            gl.Finish();
            took[ours ? 0 : 1] = ClientBenchSeconds(BenchClock::ProcessCpu) - start;
            // The client's frame finds the visible lists as its own last
            // frame left them.
            EmptyVisibleLists();
        }
        ++turn;
        if (took[1] > 0.0) {
            ratios.push_back(took[0] / took[1]);
        }
    }
    s_drawCalls = GxPerfCounter(GxPerf_Batches);
    PlatformGLMakeCurrent(window);
    gl.BindBufferARB(GL_ARRAY_BUFFER, 0);
    gl.BindBufferARB(GL_ELEMENT_ARRAY_BUFFER, 0);
    std::vector<RefMesh> meshes = liquids;
    meshes.insert(meshes.end(), groups.begin(), groups.end());
    meshes.insert(meshes.end(), horizonTiles.begin(), horizonTiles.end());
    for (const RefChunk& c : chunks) {
        meshes.push_back(c.mesh);
    }
    meshes.push_back(sky);
    meshes.push_back(cloudDome);
    for (const RefMesh& m : meshes) {
        if (m.vertices != 0) {
            gl.DeleteBuffersARB(1, &m.vertices);
            gl.DeleteBuffersARB(1, &m.indices);
        }
    }
    for (auto& [tex, image] : textures) {
        gl.DeleteTextures(1, &image.name);
    }
    PlatformGLWindowDestroy(window);
    PlatformGLMakeCurrent(static_cast<CGxDeviceOpenGl*>(g_theGxDevicePtr)->GlWindow());
    state.counters["chunks"] = double(chunks.size());
    state.counters["liquids"] = double(liquids.size());
    state.counters["building_groups"] = double(groups.size());
    state.counters["horizon_tiles"] = double(horizonTiles.size());
    state.counters["textures"] = double(textures.size());
    if (ratios.empty()) {
        ClientBenchFailed("world/frame", kFrameTarget, "no turn measured");
        return;
    }
    ClientBenchReport("world/frame", ClientBenchMedian(ratios), kFrameTarget);
    ClientBenchNote("world/frame draw calls",
                    std::to_string(s_drawCalls) + " per frame, " + std::to_string(GxPerfCounter(GxPerf_Primitives)) +
                        " primitives, " + std::to_string(GxPerfCounter(GxPerf_TexUploads)) + " texture uploads of " +
                        std::to_string(GxPerfCounter(GxPerf_TexUploadBytes)) + " bytes, " +
                        std::to_string(GxPerfCounter(GxPerf_VertexBytes)) + " vertex bytes");
}

}  // namespace

CLIENT_BENCH_PAIR_INTERLEAVED("world/cull", 1.5, 100, 4, CullOurs, CullReference, BenchClock::ProcessCpu);
// Frames on a shared software renderer move with the machine's load: the
// two sides take turns a frame at a time, on the process's CPU time.
BENCHMARK(FrameTurns)->Iterations(40)->Unit(benchmark::kMillisecond);
