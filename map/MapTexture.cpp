// Terrain chunk textures: the layers' alpha maps, the shadow map and the
// combined map of the shader paths, filled on demand from the tile image by
// update callbacks and recycled through two free lists.

#include <cstring>

#include "map/MapInternal.h"

namespace {

uint32_t s_scratch[64 * 64];
TQGrowableArray<CGxTex*> s_alphaFree;
TQGrowableArray<CGxTex*> s_shadowFree;
uint32_t s_alphaMade = 0;
uint32_t s_shadowMade = 0;

uint32_t AlphaSize() { return MapWorldParams().alphaMipLevel == 1 ? 32 : 64; }

uint32_t ShadowSize() { return MapWorldParams().shadowMipLevel == 1 ? 32 : 64; }

// The 4-bit alpha of source texel (x, y) of a 64 x 64 map.
uint32_t AlphaNibble(const uint8_t* map, uint32_t x, uint32_t y) {
    uint32_t n = 64 * y + x;
    uint8_t b = map[n / 2];
    return (n & 1) != 0 ? uint32_t(b >> 4) : uint32_t(b & 15);
}

bool ShadowBit(const uint8_t* bits, uint32_t x, uint32_t y) {
    uint32_t n = 64 * y + x;
    return (bits[n / 8] >> (n % 8) & 1) != 0;
}

void DefaultFill(EGxTexCommand, uint32_t, uint32_t, uint32_t, uint32_t, void* arg, uint32_t&, const void*&) {
    QASSERT(arg == nullptr);
}

void LayerFill(EGxTexCommand cmd, uint32_t w, uint32_t, uint32_t, uint32_t, void* arg, uint32_t& pitch,
               const void*& pixels) {
    if (cmd != GxTex_GetLevel) {
        return;
    }
    CChunkLayer* layer = static_cast<CChunkLayer*>(arg);
    QASSERT(layer);
    uint32_t step = w == 32 ? 2 : 1;
    for (uint32_t y = 0; y < w; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t v = layer->alphaMap != nullptr ? AlphaNibble(layer->alphaMap, x * step, y * step) : 15u;
            s_scratch[y * w + x] = (v << 28) | 0x00FFFFFFu;
        }
    }
    pitch = w * 4;
    pixels = s_scratch;
}

void ShadowFill(EGxTexCommand cmd, uint32_t w, uint32_t, uint32_t, uint32_t, void* arg, uint32_t& pitch,
                const void*& pixels) {
    if (cmd != GxTex_GetLevel) {
        return;
    }
    CMapChunk* chunk = static_cast<CMapChunk*>(arg);
    QASSERT(chunk);
    uint32_t step = w == 32 ? 2 : 1;
    for (uint32_t y = 0; y < w; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            bool set = chunk->shadowMap != nullptr && ShadowBit(chunk->shadowMap, x * step, y * step);
            s_scratch[y * w + x] = set ? 0xFFFFFFFFu : 0u;
        }
    }
    pitch = w * 4;
    pixels = s_scratch;
}

// The combined map of the shader paths: layer 1 to 3 alphas in red, green
// and blue (0xFF for a layer that is absent or has no alpha map), alpha 0x00
// where the shadow bit is set and 0xFF elsewhere.
void CombinedFill(EGxTexCommand cmd, uint32_t w, uint32_t, uint32_t, uint32_t, void* arg, uint32_t& pitch,
                  const void*& pixels) {
    if (cmd != GxTex_GetLevel) {
        return;
    }
    CMapChunk* chunk = static_cast<CMapChunk*>(arg);
    QASSERT(chunk);
    const uint8_t* maps[3] = {nullptr, nullptr, nullptr};
    for (uint32_t i = 1; i < chunk->nLayers && i < 4; ++i) {
        const CChunkLayer* layer = chunk->layerList[i];
        if (layer != nullptr && (layer->flags & MAPLAYER_ALPHAMAP) != 0) {
            maps[i - 1] = layer->alphaMap;
        }
    }
    uint32_t step = w == 32 ? 2 : 1;
    for (uint32_t y = 0; y < w; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t sx = x * step, sy = y * step;
            uint32_t texel = 0;
            for (uint32_t c = 0; c < 3; ++c) {
                uint32_t v = maps[c] != nullptr ? AlphaNibble(maps[c], sx, sy) * 16u : 0xFFu;
                texel |= v << (16 - 8 * c);
            }
            bool shadowed = chunk->shadowMap != nullptr && ShadowBit(chunk->shadowMap, sx, sy);
            s_scratch[y * w + x] = texel | (shadowed ? 0u : 0xFF000000u);
        }
    }
    pitch = w * 4;
    pixels = s_scratch;
}

CGxTex* Alloc(TQGrowableArray<CGxTex*>& freeList, uint32_t size, GXTEXUPDATEFUNC fill, void* arg, uint32_t& made) {
    CGxTex* tex = nullptr;
    if (freeList.Count() != 0) {
        tex = freeList[freeList.Count() - 1];
        freeList.SetCount(freeList.Count() - 1);
        GxTexSetUserData(tex, fill, arg);
    } else {
        CGxTexFlags flags(GxTex_Linear, 0, 0, 0, 0, 0, 1);
        GxTexCreate(GxTex_2d, size, size, 0, GxTex_Argb4444, GxTex_Argb8888, flags, arg, fill, tex);
        QASSERT(tex);
        ++made;
    }
    GxTexUpdate(tex, 0, 0, int32_t(size), int32_t(size), 1);
    return tex;
}

void Free(TQGrowableArray<CGxTex*>& freeList, CGxTex* tex) {
    QASSERT(tex);
    GxTexSetUserData(tex, DefaultFill, nullptr);
    *freeList.New() = tex;
}

}  // namespace

/// The unpacked alpha of a layer texel as the fill supplies it (tests).
uint32_t MapChunkAlphaTexel(const CChunkLayer* layer, uint32_t x, uint32_t y) {
    return (AlphaNibble(layer->alphaMap, x, y) << 28) | 0x00FFFFFFu;
}

/// Gives a layer with an alpha map its texture (fixed-function path).
void MapChunkCreateAlphaTex(CChunkLayer* layer) {
    if (layer->alphaMap != nullptr && layer->gxTexture == nullptr && g_theGxDevicePtr != nullptr) {
        layer->gxTexture = Alloc(s_alphaFree, AlphaSize(), LayerFill, layer, s_alphaMade);
    }
}

/// Gives a chunk with a used shadow map its texture.
void MapChunkCreateShadowTex(CMapChunk* chunk) {
    if (chunk->shadowMap != nullptr && chunk->shadowGxTexture == nullptr && g_theGxDevicePtr != nullptr) {
        chunk->shadowGxTexture = Alloc(s_shadowFree, ShadowSize(), ShadowFill, chunk, s_shadowMade);
    }
}

/// Gives a chunk its combined map (the shader paths), once its layers and
/// shadow map are known.
void MapChunkCreateAlphaShadow(CMapChunk* chunk) {
    QASSERT(CMap::enableTerrainShader || CMap::enableSpecularTerrain);
    if (chunk->shaderGxTexture == nullptr && g_theGxDevicePtr != nullptr) {
        chunk->shaderGxTexture = Alloc(s_shadowFree, ShadowSize(), CombinedFill, chunk, s_shadowMade);
    }
}

/// The combined-map texel (x, y) of a chunk as the fill supplies it at the
/// current size (tests).
uint32_t MapChunkCombinedTexel(CMapChunk* chunk, uint32_t x, uint32_t y) {
    uint32_t w = ShadowSize();
    uint32_t pitch = 0;
    const void* pixels = nullptr;
    CombinedFill(GxTex_GetLevel, w, w, 0, 0, chunk, pitch, pixels);
    return static_cast<const uint32_t*>(pixels)[y * w + x];
}

void MapChunkFreeAlphaTex(CChunkLayer* layer) {
    if (layer->gxTexture != nullptr) {
        Free(s_alphaFree, layer->gxTexture);
        layer->gxTexture = nullptr;
    }
}

void MapChunkFreeShadowTex(CMapChunk* chunk) {
    if (chunk->shadowGxTexture != nullptr) {
        Free(s_shadowFree, chunk->shadowGxTexture);
        chunk->shadowGxTexture = nullptr;
    }
    if (chunk->shaderGxTexture != nullptr) {
        Free(s_shadowFree, chunk->shaderGxTexture);
        chunk->shaderGxTexture = nullptr;
    }
}

/// The recycled textures' bytes: combined textures (which recycle through
/// the shadow list) at their combined size when the terrain uses them.
int32_t MapChunkTexRecycledBytes(bool combined) {
    if (combined) {
        int32_t rate = MapWorldParams().shadowMipLevel == 1 ? 4096 : 16384;
        return int32_t(s_shadowFree.Count()) * rate;
    }
    int32_t rate = MapWorldParams().alphaMipLevel == 1 ? 2048 : 8192;
    return int32_t(s_shadowFree.Count() + s_alphaFree.Count()) * rate;
}

/// Destroys the recycled textures (the map is being destroyed).
void MapChunkTexFreeLists() {
    for (uint32_t i = 0; i < s_alphaFree.Count(); ++i) {
        GxTexDestroy(s_alphaFree[i]);
    }
    for (uint32_t i = 0; i < s_shadowFree.Count(); ++i) {
        GxTexDestroy(s_shadowFree[i]);
    }
    s_alphaFree.SetCount(0);
    s_shadowFree.SetCount(0);
}
