// Chunk liquids: the rivers, oceans, magma and slime of terrain chunks, made
// from the chunk's MCLQ data (bounded by the sub-chunk), their boxes, height
// queries and drawing, and the animated liquid textures.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "map/MapInternal.h"
#include "map/MapScene.h"
#include "screen/Screen.h"
#include "textures/Textures.h"

namespace {

constexpr uint32_t kLiquidCount = 12;
constexpr uint32_t kFrames = 30;
const char* const kLiquidTexBaseName[kLiquidCount] = {
    "XTextures\\river\\lake_a.%d.ztx", "XTextures\\ocean\\ocean_h.%d.ztx",
    "XTextures\\lava\\lava.%d.ztx",    "XTextures\\slime\\slime.%d.ztx",
    "XTextures\\river\\lake_a.%d.ztx", nullptr,
    "XTextures\\lava\\lava.%d.ztx",    "XTextures\\slime\\slime.%d.ztx",
    "XTextures\\river\\fast_a.%d.ztx", nullptr, nullptr, nullptr};
const float kLiquidTexLoopTime[kLiquidCount] = {1.25f, 1.25f, 1.25f, 1.25f, 1.25f, 1.25f,
                                                1.25f, 1.25f, 1.25f, 0.0f,  0.0f,  0.0f};

HTEXTURE__* s_liquidTex[kLiquidCount][kFrames];
CGxTex* s_diffTex[2];          // 0 ocean, 1 river
uint32_t s_diffPixels[8 * 64];
bool s_diffUpdated[2];

// The water colour by depth: row j runs from the shallow colour toward the
// deep colour and alpha 255 in 8.8 fixed point; the ocean's last row is a
// quarter darker than its deep colour.
void WaterDiffTexCallback(EGxTexCommand cmd, uint32_t w, uint32_t h, uint32_t, uint32_t level,
                          void* arg, uint32_t& pitch, const void*& pixels) {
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
            r -= r / 4;
            g -= g / 4;
            b -= b / 4;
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
void MapWaterNewFrame() {
    s_diffUpdated[0] = s_diffUpdated[1] = false;
}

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
                        u == 1 ? reinterpret_cast<void*>(1) : nullptr, WaterDiffTexCallback,
                        s_diffTex[u]);
        }
        s_diffUpdated[u] = false;
    }
}

/// Releases the liquid and water colour textures.
void MapWaterDestroy() {
    for (CGxTex*& tex : s_diffTex) {
        if (tex != nullptr) {
            GxTexDestroy(tex);
            tex = nullptr;
        }
    }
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

float MapLiquidRiverDepth(uint8_t d) {
    return s_riverDepth[d];
}

float MapLiquidOceanDepth(uint8_t d) {
    return s_oceanDepth[d];
}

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
    if (!s_liquidTexLoaded[kind]) {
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
            if (s_liquidTex[kind][n] == nullptr ||
                TextureGetGxTex(s_liquidTex[kind][n], 0, nullptr) == nullptr) {
                all = false;
            }
        }
        s_liquidTexLoaded[kind] = all;
    }
    *allLoaded = s_liquidTexLoaded[kind];
    return s_liquidTex[kind][frame];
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
            const char* file = owner && owner->parent ? static_cast<CMapArea*>(owner->parent)->path
                                                      : "tile";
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

void CChunkLiquid::Destroy() {}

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
    for (uint32_t r = 0; r < 9; ++r) {
        for (uint32_t c = 0; c < 9; ++c) {
            float h = QLoadF32(verts + SMLIQUID_VERT_SIZE * (r * 9 + c) + 4);
            if (!std::isfinite(h)) {
                h = minHeight;
            }
            localVerts[r * 9 + c] = C3Vector(-float(r) * MAP_CELL_SIZE, -float(c) * MAP_CELL_SIZE,
                                             h - chunk->chunkPos.z);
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

void CChunkLiquid::FreeGxBuf() {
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

float CChunkLiquid::Depth(uint32_t vx, uint32_t vy) const {
    return float(verts[SMLIQUID_VERT_SIZE * (vy * 9 + vx)]);
}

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
/// the world transform to the chunk's camera-relative position and bound
/// the water colour on unit 0 for rivers and oceans).
void MapRenderChunkLiquid(CChunkLiquid* liquid) {
    uint32_t tileKind = liquid->kind == LQ_OCEAN ? 1 : liquid->kind == LQ_MAGMA ? 6 : 4;
    if (liquid->kind == LQ_SLIME) {
        return;
    }
    bool loaded = false;
    HTEXTURE__* tex = MapGetLiquidTexture(liquid->kind == LQ_MAGMA ? 6 : liquid->kind == LQ_OCEAN ? 1 : 4,
                                          &loaded);
    CGxTex* gxTex = tex != nullptr && loaded ? TextureGetGxTex(tex, 0, nullptr) : nullptr;
    C3Vector normals[81];
    C2Vector uv[81];
    for (uint32_t i = 0; i < 81; ++i) {
        normals[i] = C3Vector(0.0f, 0.0f, 1.0f);
        uint8_t depth = liquid->verts[SMLIQUID_VERT_SIZE * i];
        if (liquid->kind == LQ_MAGMA) {
            uv[i] = C2Vector(float(QLoadU16(liquid->verts + SMLIQUID_VERT_SIZE * i)) * 0.01171875f,
                             float(QLoadU16(liquid->verts + SMLIQUID_VERT_SIZE * i + 2)) * 0.01171875f);
        } else {
            uv[i] = C2Vector(0.5f, liquid->kind == LQ_OCEAN ? MapLiquidOceanDepth(depth)
                                                             : MapLiquidRiverDepth(depth));
        }
    }
    uint16_t indices[384];
    uint32_t n = 0;
    for (uint32_t r = 0; r < 8; ++r) {
        for (uint32_t c = 0; c < 8; ++c) {
            uint8_t t = liquid->Tile(c, r) & 0x0F;
            if (t != tileKind) {
                continue;
            }
            uint16_t v = uint16_t(r * 9 + c);
            const uint16_t tri[6] = {v, uint16_t(v + 9), uint16_t(v + 10),
                                     v, uint16_t(v + 10), uint16_t(v + 1)};
            std::memcpy(indices + n, tri, sizeof tri);
            n += 6;
        }
    }
    if (n == 0) {
        return;
    }
    if (liquid->kind == LQ_MAGMA) {
        GxRsSet(GxRs_Texture0, static_cast<void*>(gxTex));
    } else {
        // Unit 0: the colour by depth; unit 1: the animated surface, its
        // coordinates generated from the camera-relative position.
        float scale = liquid->kind == LQ_OCEAN ? 0.11f : 0.14f;
        C44Matrix m;
        m.m00 = scale;
        m.m11 = scale;
        C3Vector cam = MapView().camPos;
        m.m30 = cam.x * scale;
        m.m31 = cam.y * scale;
        GxRsSet(GxRs_Texture0, static_cast<void*>(MapWaterDiffTex(liquid->kind == LQ_RIVER)));
        GxRsSet(EGxRenderState(GxRs_Texture0 + 1), static_cast<void*>(gxTex));
        GxRsSet(EGxRenderState(GxRs_TexBlend0 + 1), int32_t(GxTexBlend_Add));
        GxRsSet(EGxRenderState(GxRs_TexGen0 + 1), int32_t(GxTexGen_WorldPos));
        GxRsSet(EGxRenderState(GxRs_TexTransform0 + 1), int32_t(GxTS_Transform));
        GxXformPush(EGxXform(GxXform_Tex0 + 1), m);
    }
    GxPrimVertexPtr(81, liquid->localVerts, sizeof(C3Vector), normals, sizeof(C3Vector), nullptr, 0,
                    uv, sizeof(C2Vector), nullptr, 0);
    GxPrimIndexPtr(n, indices);
    CGxBatch batch(GxPrim_Triangles, 0, n, 0, 80);
    GxPrimRender(&batch, 1);
    if (liquid->kind != LQ_MAGMA) {
        GxXformPop(EGxXform(GxXform_Tex0 + 1));
        GxRsSet(EGxRenderState(GxRs_TexGen0 + 1), int32_t(GxTexGen_Disable));
        GxRsSet(EGxRenderState(GxRs_TexTransform0 + 1), int32_t(GxTS_PassThru));
    }
}
