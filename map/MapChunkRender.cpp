// Drawing a terrain chunk: the pooled per-chunk vertex and index buffers,
// the quadtree mesh of the chunk's level of detail (stitched to finer
// neighbours, with holes cut out), the layer passes (fixed function, per-
// layer shaders, one-pass shaders) and the chunk's far edges for the
// horizon clip buffer.

#include <cstring>
#include <vector>

#include "map/MapInternal.h"
#include "map/MapModel.h"
#include "map/MapScene.h"
#include "textures/Textures.h"

namespace {

constexpr uint32_t kVtxBytes = MAP_CHUNK_VERTS * 24;
constexpr uint32_t kMaxIndices = 768;

CGxPool* s_vtxPool = nullptr;
CGxPool* s_idxPool = nullptr;
TQGrowableArray<CGxBuf*> s_bufFree;
uint32_t s_bufCount = 0;

uint16_t s_primList[kMaxIndices];
uint16_t* s_primPtr = nullptr;

const int32_t kChildD[3][4] = {{-2, 2, 2, -2}, {-1, 1, 1, -1}, {-1, 0, 0, -1}};
const int32_t kChildE[3][4] = {{-2, -2, 2, 2}, {-1, -1, 1, 1}, {-1, -1, 0, 0}};
const float kSpeedDivisor[8] = {64.0f, 48.0f, 32.0f, 16.0f, 8.0f, 4.0f, 2.0f, 1.0f};
// The per-layer shaders' "layerMask": the channel of the combined map that
// is layer i's coverage (none for layer 0, which is drawn opaque).
const C4Vector kLayerMask[4] = {C4Vector(0.0f, 0.0f, 0.0f, 0.0f), C4Vector(1.0f, 0.0f, 0.0f, 0.0f),
                                C4Vector(0.0f, 1.0f, 0.0f, 0.0f), C4Vector(0.0f, 0.0f, 1.0f, 0.0f)};

void Emit(uint32_t a, uint32_t b, uint32_t c) {
    if (s_primPtr + 3 <= s_primList + kMaxIndices) {
        *s_primPtr++ = uint16_t(a);
        *s_primPtr++ = uint16_t(b);
        *s_primPtr++ = uint16_t(c);
    }
}

uint32_t LevelByte(uint32_t levels, uint32_t i) { return (levels >> (8 * i)) & 0xFF; }

// The chunk's texture matrices: camera-relative positions to cell units
// (layer matrix) or to the 125/128 spread of the maps (map matrix).
C44Matrix CellMatrix(const CMapChunk* chunk, float scale) {
    C3Vector t = MapView().camPos - chunk->chunkPos;
    // (x, y) relative to the chunk -> (c, r) = (-y, -x) * scale.
    C44Matrix m(0.0f, -scale, 0.0f, 0.0f, -scale, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    C44Matrix tr;
    tr.m30 = t.x;
    tr.m31 = t.y;
    tr.m32 = t.z;
    return tr * m;
}

}  // namespace

/// Sizes the chunk buffer pools (called when the far clip grows).
void MapChunkPoolSize(uint32_t vtxBytes, uint32_t idxBytes) {
    if (g_theGxDevicePtr == nullptr) {
        return;
    }
    uint32_t nVtx = vtxBytes / kVtxBytes;
    uint32_t nIdx = idxBytes / (kMaxIndices * 2);
    if (nVtx != nIdx || nVtx * 2 <= s_bufCount) {
        return;
    }
    if (s_vtxPool == nullptr) {
        s_vtxPool = GxPoolCreate(GxPoolTarget_Vertex, EGxPoolUsage(1), vtxBytes);
        s_idxPool = GxPoolCreate(GxPoolTarget_Index, EGxPoolUsage(1), idxBytes);
    } else {
        GxPoolSizeSet(s_vtxPool, vtxBytes);
        GxPoolSizeSet(s_idxPool, idxBytes);
    }
    for (uint32_t k = s_bufCount / 2; k < nVtx; ++k) {
        *s_bufFree.New() = GxBufCreate(s_vtxPool, 24, MAP_CHUNK_VERTS, k * kVtxBytes);
        *s_bufFree.New() = GxBufCreate(s_idxPool, 2, kMaxIndices, k * kMaxIndices * 2);
    }
    s_bufCount = nVtx * 2;
}

/// Takes a chunk's buffers from the pool, or this frame's stream buffers.
static void AllocGxBuf(CMapChunk* chunk) {
    if (s_bufFree.Count() >= 2) {
        uint32_t n = s_bufFree.Count();
        chunk->m_vtxBuf = s_bufFree[n - 2];
        chunk->m_idxBuf = s_bufFree[n - 1];
        s_bufFree.SetCount(n - 2);
        GxBufInvalidate(chunk->m_vtxBuf);
        GxBufInvalidate(chunk->m_idxBuf);
    } else {
        chunk->m_vtxBuf = GxBufStream(GxPoolTarget_Vertex, 24, MAP_CHUNK_VERTS);
        chunk->m_idxBuf = GxBufStream(GxPoolTarget_Index, 2, kMaxIndices);
        GxBufInvalidate(chunk->m_vtxBuf);
        GxBufInvalidate(chunk->m_idxBuf);
    }
}

/// Returns pooled buffers to the free list; stream buffers are dropped.
void MapChunkFreeGxBuf(CMapChunk* chunk) {
    if (chunk->m_vtxBuf != nullptr && GxBufPool(chunk->m_vtxBuf) == s_vtxPool && s_vtxPool != nullptr) {
        QASSERT(GxBufPool(chunk->m_idxBuf) == s_idxPool);
        *s_bufFree.New() = chunk->m_vtxBuf;
        *s_bufFree.New() = chunk->m_idxBuf;
    }
    chunk->m_vtxBuf = nullptr;
    chunk->m_idxBuf = nullptr;
}

/// Destroys the pools and every recycled texture (map destruction).
void MapChunkRenderDestroy() {
    QASSERT(s_bufFree.Count() == s_bufCount);
    for (uint32_t i = 0; i < s_bufFree.Count(); ++i) {
        GxBufDestroy(s_bufFree[i]);
    }
    s_bufFree.SetCount(0);
    s_bufCount = 0;
    if (s_vtxPool != nullptr) {
        GxPoolDestroy(s_vtxPool);
        GxPoolDestroy(s_idxPool);
        s_vtxPool = nullptr;
        s_idxPool = nullptr;
    }
    MapChunkTexFreeLists();
}

/// Appends the triangles of one quadtree node at (d, e) in cell units.
void MapChunkLodCreateTree(int32_t depth, int32_t lod, uint32_t levels, uint32_t holes, int32_t d, int32_t e) {
    QASSERT(s_primPtr);
    if (depth < lod) {
        static const uint32_t kKeep[4][2] = {{0, 3}, {0, 1}, {1, 2}, {2, 3}};
        for (uint32_t child = 0; child < 4; ++child) {
            int32_t cd = d + kChildD[depth][child];
            int32_t ce = e + kChildE[depth][child];
            if (holes != 0 && depth == 1) {
                uint32_t bit = uint32_t((cd - 1) / 2 + 4 * ((ce - 1) / 2));
                if ((holes >> bit & 1) != 0) {
                    continue;
                }
            }
            uint32_t childLevels = 0;
            for (uint32_t b = 0; b < 4; ++b) {
                bool keep = b == kKeep[child][0] || b == kKeep[child][1];
                childLevels |= (keep ? LevelByte(levels, b) : uint32_t(lod)) << (8 * b);
            }
            MapChunkLodCreateTree(depth + 1, lod, childLevels, holes, cd, ce);
        }
        return;
    }
    uint32_t g = depth == 3 ? 17 : 34;
    uint32_t q = depth == 3 ? 1 : 2;
    uint32_t h = uint32_t(d) + 17 * uint32_t(e);
    uint32_t t, c;
    if (depth == 3) {
        t = h;
        c = h + 9;
    } else {
        c = h;
        t = h - q / 2 - g / 2;
    }
    uint32_t u = t + g, v = u + q, w = t + q;
    struct Side {
        uint32_t a, b, m, byte;
    } sides[4] = {{t, u, t + g / 2, 3}, {u, v, u + q / 2, 2}, {v, w, w + g / 2, 1}, {w, t, t + q / 2, 0}};
    for (const Side& s : sides) {
        if (int32_t(LevelByte(levels, s.byte)) > depth) {
            Emit(c, s.a, s.m);
            Emit(c, s.m, s.b);
        } else {
            Emit(c, s.a, s.b);
        }
    }
}

/// Builds the chunk's mesh into a client index list (tests and the mesh
/// build share it); returns the index count.
uint32_t MapChunkBuildMesh(const CMapChunk* chunk, uint32_t key, uint32_t levels, uint16_t* out) {
    s_primPtr = s_primList;
    MapChunkLodCreateTree(0, int32_t(key >> 16), levels, chunk->holes, 4, 4);
    uint32_t n = uint32_t(s_primPtr - s_primList);
    std::memcpy(out, s_primList, n * sizeof(uint16_t));
    s_primPtr = nullptr;
    return n;
}

namespace {

// The static meshes of levels 2 and 3: the walk's mesh of a chunk without
// holes or finer neighbours, its vertices numbered in first-use order.
struct StaticMesh {
    std::vector<uint16_t> gridOf;   // buffer position -> grid vertex
    std::vector<uint16_t> indices;  // buffer positions
    CGxBatch batch;
};
StaticMesh s_static[2];
bool s_staticMade = false;

}  // namespace

/// Prepares the two static meshes once (the chunk class's start).
void MapChunkCreateRenderLists() {
    if (s_staticMade) {
        return;
    }
    for (uint32_t l = 0; l < 2; ++l) {
        CMapChunk plain;  // no holes
        uint16_t walk[kMaxIndices];
        uint32_t n = MapChunkBuildMesh(&plain, (l + 2) << 16, 0, walk);
        StaticMesh& m = s_static[l];
        std::vector<int32_t> position(MAP_CHUNK_VERTS, -1);
        m.gridOf.clear();
        m.indices.clear();
        for (uint32_t i = 0; i < n; ++i) {
            uint16_t grid = walk[i];
            if (position[grid] < 0) {
                position[grid] = int32_t(m.gridOf.size());
                m.gridOf.push_back(grid);
            }
            m.indices.push_back(uint16_t(position[grid]));
        }
        m.batch = CGxBatch(GxPrim_Triangles, 0, uint32_t(m.indices.size()), 0, uint32_t(m.gridOf.size()) - 1);
    }
    s_staticMade = true;
}

bool MapChunkStaticMesh(uint32_t level, const uint16_t** gridOf, uint32_t* vertexCount, const uint16_t** indices,
                        uint32_t* indexCount) {
    MapChunkCreateRenderLists();
    if (level < 2 || level > 3) {
        return false;
    }
    const StaticMesh& m = s_static[level - 2];
    *gridOf = m.gridOf.data();
    *vertexCount = uint32_t(m.gridOf.size());
    *indices = m.indices.data();
    *indexCount = uint32_t(m.indices.size());
    return true;
}

/// Draws the chunk with its layers (the scene set the world transform).
void MapChunkRender(CMapChunk* chunk) {
    const MAPWORLDPARAMS& params = MapWorldParams();
    uint32_t key = chunk->lod << 16;
    uint32_t levels = 0;
    if ((params.enables & WORLD_ENABLE_LOD) != 0) {
        for (uint32_t i = 0; i < 4; ++i) {
            CMapChunk* n = chunk->neighbor[i];
            if (n != nullptr && n->lod > chunk->lod) {
                key |= n->lod << (4 * i);
                levels |= n->lod << (8 * i);
            }
        }
    }
    if (chunk->m_vtxBuf == nullptr || GxPoolUsage(GxBufPool(chunk->m_vtxBuf)) == EGxPoolUsage(2)) {
        AllocGxBuf(chunk);
    }
    if (key != chunk->lodKey) {
        GxBufInvalidate(chunk->m_vtxBuf);
        GxBufInvalidate(chunk->m_idxBuf);
        chunk->lodKey = key;
    }
    const bool useStatic = (key & 0xFFFFu) == 0 && chunk->holes == 0 && (chunk->lod == 2 || chunk->lod == 3);
    if (useStatic && (!GxBufValid(chunk->m_vtxBuf) || !GxBufValid(chunk->m_idxBuf))) {
        // No holes and no finer neighbour: the level's static mesh.
        MapChunkCreateRenderLists();
        const StaticMesh& m = s_static[chunk->lod - 2];
        auto* v = static_cast<uint8_t*>(GxBufLock(chunk->m_vtxBuf));
        for (uint32_t i = 0; i < m.gridOf.size(); ++i) {
            std::memcpy(v + 24 * i, &chunk->vertices[m.gridOf[i]], 12);
            std::memcpy(v + 24 * i + 12, &chunk->normals[m.gridOf[i]], 12);
        }
        GxBufUnlock(chunk->m_vtxBuf, kVtxBytes);
        GxBufData(chunk->m_idxBuf, m.indices.data(), uint32_t(m.indices.size()) * 2, 0);
        chunk->m_batch = m.batch;
    }
    if (!GxBufValid(chunk->m_vtxBuf) || !GxBufValid(chunk->m_idxBuf)) {
        uint16_t indices[kMaxIndices];
        uint32_t count = MapChunkBuildMesh(chunk, key, levels, indices);
        auto* v = static_cast<uint8_t*>(GxBufLock(chunk->m_vtxBuf));
        for (uint32_t i = 0; i < MAP_CHUNK_VERTS; ++i) {
            std::memcpy(v + 24 * i, &chunk->vertices[i], 12);
            std::memcpy(v + 24 * i + 12, &chunk->normals[i], 12);
        }
        GxBufUnlock(chunk->m_vtxBuf, kVtxBytes);
        uint16_t lo = 0xFFFF, hi = 0;
        for (uint32_t i = 0; i < count; ++i) {
            lo = std::min(lo, indices[i]);
            hi = std::max(hi, indices[i]);
        }
        if (count == 0) {
            lo = 0;
        }
        GxBufData(chunk->m_idxBuf, indices, count == 0 ? 2 : count * 2, 0);
        chunk->m_batch = CGxBatch(GxPrim_Triangles, 0, count, lo, hi);
    }
    if (chunk->m_batch.m_count == 0) {
        return;
    }
    GxPrimVertexPtr(chunk->m_vtxBuf, EGxVertexBufferFormat(1));
    GxPrimIndexPtr(chunk->m_idxBuf);
    MapChunkRenderLayers(chunk, chunk->m_batch);
}

namespace {

bool Usable(CGxPixelShader* shader) { return shader != nullptr && shader->Valid() != 0; }

// The layer's texture matrix: the layer matrix, shifted for an animated
// layer by its direction's moving offset over its speed divisor.
C44Matrix LayerMatrix(const CChunkLayer* layer, const C44Matrix& layerMatrix) {
    if ((layer->flags & MAPLAYER_ANIMATED) == 0) {
        return layerMatrix;
    }
    const C4Vector& dir = MapWorldParams().texVect[layer->flags & MAPLAYER_ANIM_DIR_MASK];
    float div = kSpeedDivisor[(layer->flags >> MAPLAYER_ANIM_SPEED_SHIFT) & 7];
    C44Matrix shift;
    shift.m30 = dir.x * MAP_CELL_SIZE / div;
    shift.m31 = dir.y * MAP_CELL_SIZE / div;
    return shift * layerMatrix;
}

CGxTex* LayerGxTex(const CChunkLayer* layer) {
    return layer->texture != nullptr ? TextureGetGxTex(layer->texture, 0, nullptr) : nullptr;
}

// White, opaque and untextured: far chunks, chunks without layers and the
// one-pass draw of a chunk whose layer textures are still loading.
void RenderPlain(const CGxBatch& batch) {
    GxRsSet(GxRs_MatDiffuse, CImVector(0xFFFFFFFFu));
    GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Opaque));
    GxRsSet(EGxRenderState(GxRs_Texture0), static_cast<void*>(nullptr));
    GxRsSet(EGxRenderState(GxRs_Texture0 + 1), static_cast<void*>(nullptr));
    GxRsSet(GxRs_PixelShader, static_cast<void*>(nullptr));
    GxPrimRender(&batch, 1);
}

void StageOff(uint32_t stage) {
    GxXformPop(EGxXform(GxXform_Tex0 + stage));
    GxRsSet(EGxRenderState(GxRs_TexGen0 + stage), int32_t(GxTexGen_Disable));
    GxRsSet(EGxRenderState(GxRs_TexTransform0 + stage), int32_t(GxTS_PassThru));
    GxRsSet(EGxRenderState(GxRs_Texture0 + stage), static_cast<void*>(nullptr));
}

void StageOn(uint32_t stage, CGxTex* tex, const C44Matrix& matrix) {
    GxRsSet(EGxRenderState(GxRs_Texture0 + stage), static_cast<void*>(tex));
    GxRsSet(EGxRenderState(GxRs_TexGen0 + stage), int32_t(GxTexGen_WorldPos));
    GxRsSet(EGxRenderState(GxRs_TexTransform0 + stage), int32_t(GxTS_Transform));
    GxXformPush(EGxXform(GxXform_Tex0 + stage), matrix);
}

}  // namespace

/// All layers of a chunk in one draw: the layers on stages 0 to n - 1, the
/// combined map on stage n; a layer still loading makes the plain draw.
void MapChunkRenderLayersShader(CMapChunk* chunk, const CGxBatch& batch, CGxPixelShader* shader) {
    C44Matrix layerMatrix = CellMatrix(chunk, 1.0f / MAP_CELL_SIZE);
    C44Matrix mapMatrix = CellMatrix(chunk, (125.0f / 128.0f) / (8.0f * MAP_CELL_SIZE));
    GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Opaque));
    uint32_t n = chunk->nLayers;
    for (uint32_t i = 0; i < n; ++i) {
        CGxTex* tex = LayerGxTex(chunk->layerList[i]);
        if (tex == nullptr) {
            for (uint32_t k = i; k > 0; --k) {
                StageOff(k - 1);
            }
            RenderPlain(batch);
            return;
        }
        StageOn(i, tex, LayerMatrix(chunk->layerList[i], layerMatrix));
    }
    StageOn(n, chunk->shaderGxTexture, mapMatrix);
    GxRsSet(GxRs_PixelShader, static_cast<void*>(shader));
    bool specular = CMap::enableSpecularTerrain != 0;
    if (specular) {
        GxRsSet(GxRs_MatSpecular, CImVector(0xFFFFFFFFu));
        GxRsSet(GxRs_MatSpecularExp, 20.0f);
    }
    GxPrimRender(&batch, 1);
    for (uint32_t k = n + 1; k > 0; --k) {
        StageOff(k - 1);
    }
    GxRsSet(GxRs_PixelShader, static_cast<void*>(nullptr));
    if (specular) {
        GxRsSet(GxRs_MatSpecularExp, 0.0f);
        GxRsSet(GxRs_MatSpecular, CImVector(0u));
    }
}

/// The layer passes of one chunk over the current sources: one shader pass
/// for up to four lit layers when the device has the stages, else one pass
/// per layer (per-layer shaders or fixed function) and, on the fixed path,
/// the shadow pass.
void MapChunkRenderLayers(CMapChunk* chunk, const CGxBatch& batch) {
    const MAPWORLDPARAMS& params = MapWorldParams();
    if (chunk->nLayers == 0 || chunk->camDistance >= params.farFog) {
        RenderPlain(batch);
        return;
    }
    bool specular = CMap::enableSpecularTerrain != 0;
    bool shaded = !specular && CMap::enableTerrainShader != 0;
    // A chunk made before the shader switches changed has no combined map:
    // it keeps the fixed path until it is made again.
    if ((specular || shaded) && chunk->shaderGxTexture == nullptr) {
        specular = shaded = false;
    }
    if (specular || shaded) {
        bool unlit = false;
        for (uint32_t i = 0; i < chunk->nLayers; ++i) {
            unlit = unlit || (chunk->layerList[i]->flags & MAPLAYER_UNLIT) != 0;
        }
        CGxPixelShader* one =
            specular ? CMap::ps_terrainx_s[chunk->nLayers - 1] : CMap::ps_terrainx[chunk->nLayers - 1];
        if (!unlit && Usable(one) && GxCaps().m_numTmus >= chunk->nLayers + 1) {
            MapChunkRenderLayersShader(chunk, batch, one);
            return;
        }
    }
    CGxPixelShader* perLayer = specular ? CMap::ps_terrainp_s : shaded ? CMap::ps_terrainp : nullptr;
    CGxShaderParam* mask = specular ? CMap::ps_terrainp_s_layerMask : CMap::ps_terrainp_layerMask;
    C44Matrix layerMatrix = CellMatrix(chunk, 1.0f / MAP_CELL_SIZE);
    C44Matrix mapMatrix = CellMatrix(chunk, (125.0f / 128.0f) / (8.0f * MAP_CELL_SIZE));
    GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Opaque));
    GxRsSet(GxRs_TexBlend0, int32_t(GxTexBlend_Modulate));
    GxXformPush(GxXform_Tex0, layerMatrix);
    GxXformPush(EGxXform(GxXform_Tex0 + 1), mapMatrix);
    GxRsSet(GxRs_TexGen0, int32_t(GxTexGen_WorldPos));
    GxRsSet(EGxRenderState(GxRs_TexGen0 + 1), int32_t(GxTexGen_WorldPos));
    GxRsSet(GxRs_TexTransform0, int32_t(GxTS_Transform));
    GxRsSet(EGxRenderState(GxRs_TexTransform0 + 1), int32_t(GxTS_Transform));
    if (perLayer != nullptr) {
        GxRsSet(EGxRenderState(GxRs_Texture0 + 1), static_cast<void*>(chunk->shaderGxTexture));
        GxRsSet(GxRs_PixelShader, static_cast<void*>(perLayer));
        if (specular) {
            GxRsSet(GxRs_MatSpecular, CImVector(0xFFFFFFFFu));
            GxRsSet(GxRs_MatSpecularExp, 20.0f);
        }
    }
    GxRsSet(GxRs_MatDiffuse, CImVector(0xFFFFFFFFu));
    for (uint32_t i = 0; i < chunk->nLayers; ++i) {
        CChunkLayer* layer = chunk->layerList[i];
        CGxTex* tex = LayerGxTex(layer);
        if (tex == nullptr) {
            continue;
        }
        if ((layer->flags & MAPLAYER_UNLIT) != 0) {
            GxRsSet(GxRs_Lighting, 0);
        }
        bool animated = (layer->flags & MAPLAYER_ANIMATED) != 0;
        if (animated) {
            GxXformPush(GxXform_Tex0, LayerMatrix(layer, layerMatrix));
        }
        GxRsSet(GxRs_Texture0, static_cast<void*>(tex));
        if (perLayer != nullptr) {
            perLayer->SetParam(mask, kLayerMask[i < 4 ? i : 0]);
            GxRsSet(GxRs_BlendingMode, int32_t(i == 0 ? GxBlend_Opaque : GxBlend_Alpha));
        } else if (i > 0 && layer->gxTexture != nullptr) {
            GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Alpha));
            GxRsSet(EGxRenderState(GxRs_TexBlend0 + 1), int32_t(GxTexBlend_Modulate));
            GxRsSet(EGxRenderState(GxRs_Texture0 + 1), static_cast<void*>(layer->gxTexture));
        } else {
            GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Opaque));
            GxRsSet(EGxRenderState(GxRs_Texture0 + 1), static_cast<void*>(nullptr));
        }
        GxPrimRender(&batch, 1);
        if ((layer->flags & MAPLAYER_UNLIT) != 0) {
            GxRsSet(GxRs_Lighting, 1);
        }
        if (animated) {
            GxXformPop(GxXform_Tex0);
        }
    }
    if (perLayer != nullptr) {
        GxRsSet(GxRs_PixelShader, static_cast<void*>(nullptr));
        if (specular) {
            GxRsSet(GxRs_MatSpecular, CImVector(0u));
            GxRsSet(GxRs_MatSpecularExp, 0.0f);
        }
    } else if (chunk->shadowGxTexture != nullptr && (params.enables & WORLD_ENABLE_MAP_SHADOWS) != 0 &&
               params.shadowModGxTex != nullptr) {
        GxRsSet(GxRs_MatDiffuse, params.shadowColor);
        GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Alpha));
        GxRsSet(GxRs_Texture0, static_cast<void*>(params.shadowModGxTex));
        GxRsSet(EGxRenderState(GxRs_TexBlend0 + 1), int32_t(GxTexBlend_Modulate));
        GxRsSet(EGxRenderState(GxRs_Texture0 + 1), static_cast<void*>(chunk->shadowGxTexture));
        GxPrimRender(&batch, 1);
        GxRsSet(GxRs_MatDiffuse, CImVector(0xFFFFFFFFu));
    }
    GxRsSet(EGxRenderState(GxRs_Texture0 + 1), static_cast<void*>(nullptr));
    GxXformPop(GxXform_Tex0);
    GxXformPop(EGxXform(GxXform_Tex0 + 1));
    for (uint32_t s = 0; s < 2; ++s) {
        GxRsSet(EGxRenderState(GxRs_TexTransform0 + s), int32_t(GxTS_PassThru));
        GxRsSet(EGxRenderState(GxRs_TexGen0 + s), int32_t(GxTexGen_Disable));
    }
}

/// Raises the scene's horizon line along the chunk's two far edges.
void MapChunkUpdateClipBuffer(const CMapChunk* chunk) {
    const MAPVIEW& view = MapView();
    uint32_t step = chunk->lod == 2 ? 2 : 1;
    uint16_t idx[9];
    uint32_t n = 0;
    // The camera's view direction decides which row and column lie farthest.
    bool rowFar = view.chunkFarCornerIndex >= 2;
    bool colFar = (view.chunkFarCornerIndex & 1) != 0;
    uint32_t base = rowFar ? 136 : 0;
    for (uint32_t k = 0; k * step <= 8; ++k) {
        idx[n++] = uint16_t(base + k * step);
    }
    MapSceneFuncs().ClipBufferUpdate(chunk->vertices, idx, n, chunk->chunkPos);
    n = 0;
    base = colFar ? 8 : 0;
    for (uint32_t k = 0; k * step <= 8; ++k) {
        idx[n++] = uint16_t(base + k * 17 * step);
    }
    MapSceneFuncs().ClipBufferUpdate(chunk->vertices, idx, n, chunk->chunkPos);
}
