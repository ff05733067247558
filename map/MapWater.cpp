// Chunk liquids: the rivers, oceans, magma and slime of terrain chunks, made
// from the chunk's MCLQ data (bounded by the sub-chunk), their boxes, height
// queries and drawing, and the animated liquid textures.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "map/CMapObj.h"
#include "map/MapInternal.h"
#include "map/MapScene.h"
#include "screen/Screen.h"
#include "textures/Textures.h"

namespace {

constexpr uint32_t kLiquidCount = 12;
constexpr uint32_t kFrames = 30;
const char* const kLiquidTexBaseName[kLiquidCount] = {"XTextures\\river\\lake_a.%d.ztx",
                                                      "XTextures\\ocean\\ocean_h.%d.ztx",
                                                      "XTextures\\lava\\lava.%d.ztx",
                                                      "XTextures\\slime\\slime.%d.ztx",
                                                      "XTextures\\river\\lake_a.%d.ztx",
                                                      nullptr,
                                                      "XTextures\\lava\\lava.%d.ztx",
                                                      "XTextures\\slime\\slime.%d.ztx",
                                                      "XTextures\\river\\fast_a.%d.ztx",
                                                      nullptr,
                                                      nullptr,
                                                      nullptr};
const float kLiquidTexLoopTime[kLiquidCount] = {1.25f, 1.25f, 1.25f, 1.25f, 1.25f, 1.25f,
                                                1.25f, 1.25f, 1.25f, 0.0f,  0.0f,  0.0f};

HTEXTURE__* s_liquidTex[kLiquidCount][kFrames];
CGxTex* s_diffTex[2];  // 0 ocean, 1 river
uint32_t s_diffPixels[8 * 64];
bool s_diffUpdated[2];

// The ocean's deepest row: the colour's HSV value times 0.75, hue and
// saturation kept. The conversions round off in the last bits, so a
// channel a hair below a whole number is not truncated a step down.
void DarkenDeepOcean(uint32_t& r, uint32_t& g, uint32_t& b) {
    C3Vector hsv, rgb;
    RGBtoHSV(C3Vector(float(r), float(g), float(b)), hsv);
    hsv.z *= 0.75f;
    HSVtoRGB(hsv, rgb);
    auto back = [](float c) { return uint32_t(std::clamp(c + 1e-3f, 0.0f, 255.0f)); };
    r = back(rgb.x);
    g = back(rgb.y);
    b = back(rgb.z);
}

// The water colour by depth: row j runs from the shallow colour toward the
// deep colour and alpha 255 in 8.8 fixed point; the ocean's last row is a
// quarter darker (in HSV value) and opaque.
void WaterDiffTexCallback(EGxTexCommand cmd, uint32_t w, uint32_t h, uint32_t, uint32_t level, void* arg,
                          uint32_t& pitch, const void*& pixels) {
    if (cmd != GxTex_GetLevel || level != 0 || h != 64 || w > 8) {
        return;
    }
    uint32_t u = arg != nullptr ? 1u : 0u;
    const CImVector* colors = MapWorldParams().waterColors;
    uint32_t shallow = colors[2 * u].value, deep = colors[2 * u + 1].value;
    int32_t start = u == 0 ? 0xC1 : 0x81;
    for (uint32_t j = 0; j < 64; ++j) {
        auto ch = [&](int shift) {
            int32_t a = int32_t((shallow >> shift) & 0xFF), b = int32_t((deep >> shift) & 0xFF);
            return uint32_t((256 * a + int32_t(j) * 4 * (b - a)) >> 8) & 0xFF;
        };
        uint32_t alpha = uint32_t((256 * start + int32_t(j) * (((255 - start) * 256) >> 6)) >> 8);
        uint32_t r = ch(16), g = ch(8), b = ch(0);
        if (u == 0 && j == 63) {
            DarkenDeepOcean(r, g, b);
            alpha = 255;
        }
        uint32_t px = (std::min(alpha, 255u) << 24) | (r << 16) | (g << 8) | b;
        for (uint32_t x = 0; x < w; ++x) {
            s_diffPixels[j * w + x] = px;
        }
    }
    pitch = w * 4;
    pixels = s_diffPixels;
}
bool s_liquidTexLoaded[kLiquidCount];

// Pooled liquid buffers: 81 vertices of 32 bytes and 192 indices per liquid,
// free buffers kept in (vertex, index) pairs.
constexpr uint32_t kLiquidVtxBytes = 81 * 32;
constexpr uint32_t kLiquidIdxCount = 192;
CGxPool* s_liqVtxPool = nullptr;
CGxPool* s_liqIdxPool = nullptr;
uint32_t s_liqBufCount = 0;
TQGrowableArray<CGxBuf*> s_liqBufFree;
const C3Vector kUpNormals[81] = {
#define UP4 C3Vector(0, 0, 1), C3Vector(0, 0, 1), C3Vector(0, 0, 1), C3Vector(0, 0, 1)
    UP4,
    UP4,
    UP4,
    UP4,
    UP4,
    UP4,
    UP4,
    UP4,
    UP4,
    UP4,
    UP4,
    UP4,
    UP4,
    UP4,
    UP4,
    UP4,
    UP4,
    UP4,
    UP4,
    UP4,
    C3Vector(0, 0, 1)
#undef UP4
};
float s_riverDepth[256];
float s_oceanDepth[256];

}  // namespace

/// The water colour texture of rivers (1) or oceans (0), uploaded again on
/// its first use in a frame so that it follows the day and night colours.
CGxTex* MapWaterDiffTex(uint32_t river) {
    CGxTex* tex = s_diffTex[river ? 1 : 0];
    if (tex != nullptr && !s_diffUpdated[river ? 1 : 0]) {
        GxTexUpdate(tex, 0, 0, 8, 64, 1);
        s_diffUpdated[river ? 1 : 0] = true;
    }
    return tex;
}

/// A new frame: the water colour textures follow the colours again.
void MapWaterNewFrame() { s_diffUpdated[0] = s_diffUpdated[1] = false; }

/// Depth tables of the river and ocean colour coordinates; the water
/// colour textures.
void MapWaterInitialize() {
    for (uint32_t d = 0; d < 256; ++d) {
        float r = float(d) * 0.11111111f;
        s_riverDepth[d] = r > 4.6666665f ? 1.0f : r / 4.6666665f;
        float o = float(d) * 0.5833333f;
        s_oceanDepth[d] = o > 26.666666f ? 1.0f : o / 26.666666f;
    }
    for (uint32_t u = 0; u < 2; ++u) {
        s_diffTex[u] = nullptr;
        if (g_theGxDevicePtr != nullptr) {
            CGxTexFlags flags(GxTex_Linear, 0, 0, 0, 0, 0, 1);
            GxTexCreate(GxTex_2d, 8, 64, 0, GxTex_Argb8888, GxTex_Argb8888, flags,
                        u == 1 ? reinterpret_cast<void*>(1) : nullptr, WaterDiffTexCallback, s_diffTex[u]);
        }
        s_diffUpdated[u] = false;
    }
    CMap::oceanDiffTexid = s_diffTex[0];
    CMap::riverDiffTexid = s_diffTex[1];
    if (g_theGxDevicePtr != nullptr && CMap::psOcean0_s == nullptr) {
        GxPixelShaderCreate(CMap::psOcean0_s, "Shaders\\Pixel\\ocean0_s.zsd");
    }
    CMap::Initialize0Ripples();
}

/// Releases the liquid, ripple and water colour textures.
void MapWaterDestroy() {
    CMap::Destroy0Ripples();
    if (CMap::psOcean0_s != nullptr) {
        GxPixelShaderDestroy(CMap::psOcean0_s);
        CMap::psOcean0_s = nullptr;
    }
    for (CGxTex*& tex : s_diffTex) {
        if (tex != nullptr) {
            GxTexDestroy(tex);
            tex = nullptr;
        }
    }
    CMap::oceanDiffTexid = nullptr;
    CMap::riverDiffTexid = nullptr;
    for (uint32_t k = 0; k < kLiquidCount; ++k) {
        for (uint32_t f = 0; f < kFrames; ++f) {
            if (s_liquidTex[k][f] != nullptr) {
                HandleClose(reinterpret_cast<HOBJECT__*>(s_liquidTex[k][f]));
                s_liquidTex[k][f] = nullptr;
            }
        }
        s_liquidTexLoaded[k] = false;
    }
}

float MapLiquidRiverDepth(uint8_t d) { return s_riverDepth[d]; }

float MapLiquidOceanDepth(uint8_t d) { return s_oceanDepth[d]; }

namespace {

// Asks for the frames of a liquid kind not asked for yet and notes whether
// all of them have their device textures.
void RequestKindTextures(uint32_t kind) {
    if (s_liquidTexLoaded[kind]) {
        return;
    }
    bool all = true;
    for (uint32_t n = 0; n < kFrames; ++n) {
        if (s_liquidTex[kind][n] == nullptr) {
            char name[128];
            std::snprintf(name, sizeof name, kLiquidTexBaseName[kind], int(n + 1));
            CStatus status;
            uint32_t aniso = MapWorldParams().texMaxAnisotropy;
            CGxTexFlags flags(GxTex_LinearMipLinear, 1, 1, 0, 0, 0, aniso == 0 ? 1 : aniso);
            s_liquidTex[kind][n] = TextureCreate(name, flags, &status, 1);
            if (!status.IsEmpty()) {
                SysMsgAdd(status, 2);
            }
        }
        if (s_liquidTex[kind][n] == nullptr || TextureGetGxTex(s_liquidTex[kind][n], 0, nullptr) == nullptr) {
            all = false;
        }
    }
    s_liquidTexLoaded[kind] = all;
}

// The liquid texture kind a chunk liquid draws with (also its tiles' kind).
uint32_t ChunkLiquidKind(const CChunkLiquid* liquid) {
    return liquid->kind == LQ_OCEAN ? 1 : liquid->kind == LQ_MAGMA ? 6 : 4;
}

}  // namespace

/// The texture of the current animation frame of a liquid kind (null for a
/// kind without textures); loads the kind's frames on first use.
HTEXTURE__* MapGetLiquidTexture(uint32_t kind, bool* allLoaded) {
    *allLoaded = false;
    if (kind >= kLiquidCount || kLiquidTexBaseName[kind] == nullptr) {
        return nullptr;
    }
    uint32_t loop = uint32_t(1000.0f * kLiquidTexLoopTime[kind]);
    uint32_t t = OsGetAsyncTimeMsPrecise() % loop;
    uint32_t frame = uint32_t(float(t) / float(loop) * float(kFrames)) % kFrames;
    RequestKindTextures(kind);
    *allLoaded = s_liquidTexLoaded[kind];
    return s_liquidTex[kind][frame];
}

/// Asks for the animation frames of every kind the loaded chunks' liquids
/// draw with (slime draws none), so they load before a frame shows them.
void CMap::RequestLiquidTextures() {
    bool shown[kLiquidCount] = {};
    for (CChunkLiquid* liquid = chunkLiquidList.Head(); liquid != nullptr; liquid = chunkLiquidList.Next(liquid)) {
        shown[ChunkLiquidKind(liquid)] |= liquid->kind != LQ_SLIME;
    }
    for (uint32_t kind = 0; kind < kLiquidCount; ++kind) {
        if (shown[kind]) {
            RequestKindTextures(kind);
        }
    }
}

/// Builds the chunk's liquids from its MCLQ data, one 804-byte record per
/// kind flag of the header; false (reported) when the records do not fit.
bool CMapChunk::CreateLiquids(int /*swap*/) {
    uint32_t used = 0;
    for (uint32_t i = 0; i < LQ_LAST; ++i) {
        if ((headerFlags & (4u << i)) == 0) {
            if (liquids[i] != nullptr) {
                liquids[i]->Purge();
                CMap::FreeChunkLiquid(liquids[i]);
            }
            continue;
        }
        if (liquidAvail < used || liquidAvail - used < SMLIQUID_SIZE) {
            CMapBaseObjLink* owner = parentLinkList.Head();
            const char* file = owner && owner->parent ? static_cast<CMapArea*>(owner->parent)->path : "tile";
            CMap::ReportDataError(file, "chunk %u: liquid record %u runs past MCLQ", tileIndex, i);
            for (uint32_t k = 0; k < LQ_LAST; ++k) {
                if (liquids[k] != nullptr) {
                    liquids[k]->Purge();
                    CMap::FreeChunkLiquid(liquids[k]);
                }
            }
            return false;
        }
        if (liquids[i] == nullptr) {
            liquids[i] = CMap::AllocChunkLiquid();
        }
        liquids[i]->Create(this, i, liquidData + used);
        used += SMLIQUID_SIZE;
    }
    return true;
}

void CChunkLiquid::Destroy() {
    QASSERT(s_liqBufFree.Count() == s_liqBufCount);
    for (uint32_t i = 0; i < s_liqBufFree.Count(); ++i) {
        GxBufDestroy(s_liqBufFree[i]);
    }
    s_liqBufFree.SetCount(0);
    s_liqBufCount = 0;
    if (s_liqVtxPool != nullptr) {
        GxPoolDestroy(s_liqVtxPool);
        GxPoolDestroy(s_liqIdxPool);
        s_liqVtxPool = nullptr;
        s_liqIdxPool = nullptr;
    }
}

void CChunkLiquid::PoolSize(uint32_t count) {
    if (g_theGxDevicePtr == nullptr || count > 0x10000 || 2 * count <= s_liqBufCount) {
        return;
    }
    if (s_liqVtxPool == nullptr) {
        s_liqVtxPool = GxPoolCreate(GxPoolTarget_Vertex, EGxPoolUsage(1), count * kLiquidVtxBytes);
        s_liqIdxPool = GxPoolCreate(GxPoolTarget_Index, EGxPoolUsage(1), count * kLiquidIdxCount * 2);
    } else {
        GxPoolSizeSet(s_liqVtxPool, count * kLiquidVtxBytes);
        GxPoolSizeSet(s_liqIdxPool, count * kLiquidIdxCount * 2);
    }
    for (uint32_t k = s_liqBufCount / 2; k < count; ++k) {
        *s_liqBufFree.New() = GxBufCreate(s_liqVtxPool, 32, 81, k * kLiquidVtxBytes);
        *s_liqBufFree.New() = GxBufCreate(s_liqIdxPool, 2, kLiquidIdxCount, k * kLiquidIdxCount * 2);
    }
    s_liqBufCount = 2 * count;
}

uint32_t CChunkLiquid::BufCount() { return s_liqBufCount; }

uint32_t CChunkLiquid::FreeBufCount() { return s_liqBufFree.Count(); }

void CChunkLiquid::AllocGxBuf() {
    FreeGxBuf();
    uint32_t n = s_liqBufFree.Count();
    if (n >= 2) {
        vtxBuf = s_liqBufFree[n - 2];
        idxBuf = s_liqBufFree[n - 1];
        s_liqBufFree.SetCount(n - 2);
    } else {
        vtxBuf = GxBufStream(GxPoolTarget_Vertex, 32, 81);
        idxBuf = GxBufStream(GxPoolTarget_Index, 2, kLiquidIdxCount);
    }
    GxBufInvalidate(vtxBuf);
    GxBufInvalidate(idxBuf);
}

uint32_t CChunkLiquid::Render0I(const uint8_t* tileBytes, uint32_t tileKind, uint16_t* out) {
    uint32_t n = 0;
    for (uint32_t r = 0; r < MD_LIQUID_NPOLY; ++r) {
        uint32_t b = r * 9;
        bool inRun = false;
        uint16_t last = 0;
        for (uint32_t c = 0; c <= MD_LIQUID_NPOLY; ++c) {
            bool part = c < MD_LIQUID_NPOLY && (tileBytes[r * 8 + c] & 0x0F) == tileKind;
            if (part) {
                if (!inRun) {
                    out[n++] = uint16_t(b + c);
                    out[n++] = uint16_t(b + c);
                    out[n++] = uint16_t(b + c + 9);
                    inRun = true;
                }
                out[n++] = uint16_t(b + c + 1);
                out[n++] = uint16_t(b + c + 10);
                last = uint16_t(b + c + 10);
            } else if (inRun) {
                out[n++] = last;
                inRun = false;
            }
        }
    }
    // The most a row can take is 4 runs of one tile (6 indices each), so 8
    // rows never pass the 192 of the index buffer.
    return n;
}

void CChunkLiquid::FillVertices(uint8_t* out) const {
    for (uint32_t i = 0; i < 81; ++i) {
        const uint8_t* v = verts + SMLIQUID_VERT_SIZE * i;
        float uv[2];
        if (kind == LQ_MAGMA) {
            uv[0] = float(QLoadU16(v)) * 0.01171875f;
            uv[1] = float(QLoadU16(v + 2)) * 0.01171875f;
        } else {
            uv[0] = 0.5f;
            uv[1] = kind == LQ_OCEAN ? MapLiquidOceanDepth(v[0]) : MapLiquidRiverDepth(v[0]);
        }
        uint8_t* o = out + 32 * i;
        std::memcpy(o, &localVerts[i], 12);
        std::memcpy(o + 12, &kUpNormals[i], 12);
        std::memcpy(o + 24, uv, 8);
    }
}

bool CChunkLiquid::GetTris(CWTriData& /*result*/, const CAaBox& box, const CiRect& rect) const {
    constexpr float kTol = 0.019444445f;
    int32_t r0 = std::max(rect.miny, 0), r1 = std::min(rect.maxy, 7);
    int32_t c0 = std::max(rect.minx, 0), c1 = std::min(rect.maxx, 7);
    if (r0 > r1 || c0 > c1) {
        return false;
    }
    uint8_t below[81] = {}, above[81] = {};
    for (int32_t r = r0; r <= r1 + 1; ++r) {
        for (int32_t c = c0; c <= c1 + 1; ++c) {
            uint32_t i = uint32_t(r * 9 + c);
            float h = localVerts[i].z;
            below[i] = h - box.b.z + kTol < 0.0f;
            above[i] = box.t.z - h + kTol < 0.0f;
        }
    }
    bool hit = false;
    CWTriData::Batch* batch = nullptr;
    bool refused = false;
    for (int32_t r = r0; r <= r1; ++r) {
        for (int32_t c = c0; c <= c1; ++c) {
            if ((tiles[r * 8 + c] & 0x0F) == MAP_LIQUID_NONE) {
                continue;
            }
            uint16_t v = uint16_t(r * 9 + c);
            const uint16_t tris[2][3] = {{v, uint16_t(v + 9), uint16_t(v + 10)},
                                         {v, uint16_t(v + 10), uint16_t(v + 1)}};
            for (const auto& tri : tris) {
                if ((below[tri[0]] && below[tri[1]] && below[tri[2]]) ||
                    (above[tri[0]] && above[tri[1]] && above[tri[2]])) {
                    continue;
                }
                hit = true;
                if (refused) {
                    continue;
                }
                if (batch == nullptr) {
                    uint32_t need = 6u * uint32_t((r1 - r0 + 1) * (c1 - c0 + 1));
                    if (CWTriData::nBatches + 1 >= CWTriData::MAX_BATCHES ||
                        CWTriData::nMatrices + 1 >= CWTriData::MAX_MATRICES ||
                        CWTriData::nVertexIndices + need >= CWTriData::MAX_VERTEX_INDICES) {
                        CWTriData::resultFlags |= 1;
                        refused = true;
                        continue;
                    }
                    batch = &CWTriData::batches[CWTriData::nBatches++];
                    *batch = CWTriData::Batch{};
                    batch->minIndex = 0xFFFF;
                    batch->owner = this;
                    C44Matrix& m = CWTriData::matrices[CWTriData::nMatrices++];
                    m = C44Matrix();
                    m.Translate(owner->chunkPos);
                    batch->matrix = &m;
                    batch->vertices = localVerts;
                    batch->normals = kUpNormals;
                    batch->vertexIndices = CWTriData::vertexIndices + CWTriData::nVertexIndices;
                    CWTriData::nVertexIndices += need;
                }
                for (uint16_t k : tri) {
                    batch->vertexIndices[batch->indexCount++] = k;
                    batch->minIndex = std::min(batch->minIndex, k);
                    batch->maxIndex = std::max(batch->maxIndex, k);
                }
                ++batch->triCount;
            }
        }
    }
    return hit;
}

bool CMap::GetLiquidTris(const CAaBox& box, CWTriData& result) {
    for (float v : {box.b.x, box.b.y, box.b.z, box.t.x, box.t.y, box.t.z}) {
        if (!std::isfinite(v) || std::fabs(v) > 1.0e6f) {
            return false;
        }
    }
    int32_t c0 = 0, r0 = 0, c1 = 0, r1 = 0;
    WorldToChunk(box.t.x, box.t.y, &c0, &r0);
    WorldToChunk(box.b.x, box.b.y, &c1, &r1);
    c0 = std::max(c0, 0);
    r0 = std::max(r0, 0);
    c1 = std::min({c1, int32_t(MAP_CHUNKS) - 1, c0 + 7});
    r1 = std::min({r1, int32_t(MAP_CHUNKS) - 1, r0 + 7});
    bool hit = false;
    for (int32_t r = r0; r <= r1; ++r) {
        for (int32_t c = c0; c <= c1; ++c) {
            CMapArea* area = areaTable[(r >> 4) * 64 + (c >> 4)];
            CMapChunk* chunk = area != nullptr ? area->chunkTable[(r & 15) * 16 + (c & 15)] : nullptr;
            if (chunk == nullptr) {
                continue;
            }
            const C3Vector& o = chunk->chunkPos;
            CAaBox local(box.b - o, box.t - o);
            // Liquid tiles run from the chunk's position toward smaller x
            // (rows) and y (columns).
            auto cell = [](float v) { return int32_t(std::floor(std::clamp(v, -1.0f, 9.0f))); };
            CiRect rect(cell(-local.t.x / MAP_CELL_SIZE), cell(-local.t.y / MAP_CELL_SIZE),
                        cell(-local.b.x / MAP_CELL_SIZE), cell(-local.b.y / MAP_CELL_SIZE));
            for (CChunkLiquid* liquid : chunk->liquids) {
                if (liquid != nullptr && liquid->GetTris(result, local, rect)) {
                    hit = true;
                }
            }
        }
    }
    return hit;
}

void CChunkLiquid::GetHeightFlow(const C3Vector& p, float fx, float fy, uint32_t x, uint32_t y, float* height,
                                 C3Vector* flow) const {
    x = std::min(x, MD_LIQUID_NPOLY - 1);
    y = std::min(y, MD_LIQUID_NPOLY - 1);
    uint32_t v = y * 9 + x;
    auto H = [&](uint32_t i) { return localVerts[i].z + owner->chunkPos.z; };
    float top = H(v) + (H(v + 1) - H(v)) * fx;
    float bottom = H(v + 9) + (H(v + 10) - H(v + 9)) * fx;
    float h = top + (bottom - top) * fy;
    *height = h;
    // Out of the liquid, or with flow records this client cannot read, no
    // earlier flow is left in the output.
    *flow = C3Vector(0.0f, 0.0f, 0.0f);
    if (!(p.z < h) || flowCount == 0 || flowCount > 2) {
        return;
    }
    C3Vector dir[2];
    float speed[2] = {};
    bool inside[2] = {};
    for (uint32_t f = 0; f < flowCount; ++f) {
        const uint8_t* rec = flows + 40 * f;
        C3Vector centre(QLoadF32(rec), QLoadF32(rec + 4), QLoadF32(rec + 8));
        float radius = QLoadF32(rec + 12);
        dir[f] = C3Vector(QLoadF32(rec + 16), QLoadF32(rec + 20), QLoadF32(rec + 24));
        speed[f] = QLoadF32(rec + 28);
        C3Vector d = p - centre;
        inside[f] = d.x * d.x + d.y * d.y + d.z * d.z <= radius * radius;
    }
    C3Vector out(0.0f, 0.0f, 0.0f);
    if (flowCount == 2 && inside[0] && inside[1]) {
        C3Vector sum = dir[0] + dir[1];
        float len = std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
        if (len > 0.0f) {
            float s = 0.5f * (speed[0] + speed[1]) / len;
            out = C3Vector(sum.x * s, sum.y * s, sum.z * s);
        }
    } else {
        for (uint32_t f = 0; f < flowCount; ++f) {
            if (inside[f]) {
                out = C3Vector(dir[f].x * speed[f], dir[f].y * speed[f], dir[f].z * speed[f]);
                break;
            }
        }
    }
    if (std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z)) {
        *flow = out;
    }
}

CChunkLiquid::~CChunkLiquid() {
    QASSERT(vtxBuf == 0 && idxBuf == 0);
    sceneLink.Unlink();
    listLink.Unlink();
}

/// Points the liquid at its record and builds its local vertices.
void CChunkLiquid::Create(CMapChunk* chunk, uint32_t liquidKind, const uint8_t* rec) {
    owner = chunk;
    kind = liquidKind;
    minHeight = QLoadF32(rec);
    maxHeight = QLoadF32(rec + 4);
    if (!std::isfinite(minHeight) || !std::isfinite(maxHeight)) {
        minHeight = maxHeight = chunk->chunkPos.z;
    }
    verts = rec + 8;
    tiles = rec + 8 + 81 * SMLIQUID_VERT_SIZE;
    flowCount = QLoadU32(rec + 720);
    flows = rec + 724;
    idleTime = 0.0f;
    if (vtxBuf != nullptr) {
        // New data under held buffers: refilled on the next draw.
        GxBufInvalidate(vtxBuf);
        GxBufInvalidate(idxBuf);
    }
    for (uint32_t r = 0; r < 9; ++r) {
        for (uint32_t c = 0; c < 9; ++c) {
            float h = QLoadF32(verts + SMLIQUID_VERT_SIZE * (r * 9 + c) + 4);
            if (!std::isfinite(h)) {
                h = minHeight;
            }
            localVerts[r * 9 + c] =
                C3Vector(-float(r) * MAP_CELL_SIZE, -float(c) * MAP_CELL_SIZE, h - chunk->chunkPos.z);
        }
    }
}

/// The chunk's box with the liquid's height range.
CAaBox CChunkLiquid::GetAaBox() const {
    CAaBox box = owner->aaBox;
    box.b.z = std::min(minHeight, maxHeight);
    box.t.z = std::max(minHeight, maxHeight);
    return box;
}

/// Pooled buffers go back to the free list; stream buffers are dropped.
void CChunkLiquid::FreeGxBuf() {
    if (vtxBuf != nullptr && s_liqVtxPool != nullptr && GxBufPool(vtxBuf) == s_liqVtxPool) {
        QASSERT(GxBufPool(idxBuf) == s_liqIdxPool);
        *s_liqBufFree.New() = vtxBuf;
        *s_liqBufFree.New() = idxBuf;
    }
    vtxBuf = nullptr;
    idxBuf = nullptr;
}

void CChunkLiquid::Purge() {
    FreeGxBuf();
    sceneLink.Unlink();
}

uint8_t CChunkLiquid::Tile(uint32_t x, uint32_t y) const {
    return x < MD_LIQUID_NPOLY && y < MD_LIQUID_NPOLY ? tiles[y * 8 + x] : uint8_t(0x0F);
}

float CChunkLiquid::Depth(uint32_t vx, uint32_t vy) const { return float(verts[SMLIQUID_VERT_SIZE * (vy * 9 + vx)]); }

/// Bilinear height of the liquid under a world point of its chunk.
bool CChunkLiquid::GetHeight(float x, float y, float* z) const {
    float fr = (owner->chunkPos.x - x) / MAP_CELL_SIZE;
    float fc = (owner->chunkPos.y - y) / MAP_CELL_SIZE;
    if (!(fr >= 0.0f && fr <= 8.0f && fc >= 0.0f && fc <= 8.0f)) {
        return false;
    }
    uint32_t row = std::min(7u, uint32_t(fr));
    uint32_t col = std::min(7u, uint32_t(fc));
    if ((Tile(col, row) & 0x0F) == MAP_LIQUID_NONE) {
        return false;
    }
    float fx = fc - float(col), fy = fr - float(row);
    uint32_t v = row * 9 + col;
    auto H = [&](uint32_t i) { return localVerts[i].z; };
    float top = H(v) + (H(v + 1) - H(v)) * fx;
    float bottom = H(v + 9) + (H(v + 10) - H(v + 9)) * fx;
    *z = top + (bottom - top) * fy + owner->chunkPos.z;
    return true;
}

/// Draws a river, ocean or magma surface from client arrays (the scene set
/// the world transform to the chunk's camera-relative position and, for
/// rivers and oceans, bound the water colour on unit 0 and generated unit
/// 1's coordinates).
void MapRenderChunkLiquid(CChunkLiquid* liquid) {
    const uint32_t tileKind = ChunkLiquidKind(liquid);
    if (liquid->kind == LQ_SLIME) {
        return;
    }
    bool loaded = false;
    HTEXTURE__* tex = MapGetLiquidTexture(tileKind, &loaded);
    CGxTex* gxTex = tex != nullptr && loaded ? TextureGetGxTex(tex, 0, nullptr) : nullptr;
    if (gxTex == nullptr) {
        return;
    }
    if (liquid->vtxBuf == nullptr || GxPoolUsage(GxBufPool(liquid->vtxBuf)) == EGxPoolUsage(2)) {
        liquid->AllocGxBuf();
    }
    if (!GxBufValid(liquid->vtxBuf)) {
        auto* v = static_cast<uint8_t*>(GxBufLock(liquid->vtxBuf));
        if (v == nullptr) {
            return;
        }
        liquid->FillVertices(v);
        GxBufUnlock(liquid->vtxBuf, 81 * 32);
    }
    if (!GxBufValid(liquid->idxBuf)) {
        uint16_t indices[192];
        uint32_t count = CChunkLiquid::Render0I(liquid->tiles, tileKind, indices);
        liquid->indexCount = uint16_t(count);
        if (count == 0) {
            indices[0] = 0;
        }
        GxBufData(liquid->idxBuf, indices, count == 0 ? 2 : count * 2, 0);
    }
    uint32_t n = liquid->indexCount;
    if (n == 0) {
        return;
    }
    if (liquid->kind == LQ_MAGMA) {
        GxRsSet(GxRs_Texture0, static_cast<void*>(gxTex));
    } else {
        // The scene's water pass bound the water colour on unit 0 and set
        // unit 1's coordinates; the colour follows the day on its first
        // use in the frame, and the surface goes on unit 1.
        MapWaterDiffTex(liquid->kind == LQ_RIVER);
        GxRsSet(EGxRenderState(GxRs_Texture0 + 1), static_cast<void*>(gxTex));
    }
    GxPrimVertexPtr(liquid->vtxBuf, GxVBF_PNT);
    GxPrimIndexPtr(liquid->idxBuf);
    CGxBatch batch(GxPrim_TriangleStrip, 0, n, 0, 80);
    GxPrimRender(&batch, 1);
}
