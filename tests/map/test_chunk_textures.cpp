// The combined map of the terrain's shader paths: the alphas of layers 1 to
// 3 in red, green and blue and the shadow in alpha, at both sizes, and the
// recycling of its texture between chunks.

#include <algorithm>
#include <array>
#include <vector>

#include "TerrainFixture.h"
#include "map/MapInternal.h"
#include "map/MapRender.h"
#include "map/MapScene.h"

using namespace terrain_test;

namespace {

// A chunk of hand-made maps: layer i's alpha nibble at source texel n is
// value(i, n); the shadow bit is set on every seventh texel.
struct Maps {
    std::array<std::vector<uint8_t>, 4> alpha;
    std::vector<uint8_t> shadow = std::vector<uint8_t>(512, 0);
    CChunkLayer layers[4];
    CMapChunk chunk;

    static uint32_t Nibble(uint32_t layer, uint32_t n) { return (n * (layer + 3) + layer) & 15; }
    static bool Shadowed(uint32_t n) { return n % 7 == 0; }

    Maps(uint32_t nLayers, bool withShadow, uint32_t noAlphaLayer = 0) {
        for (uint32_t i = 0; i < nLayers; ++i) {
            alpha[i].assign(2048, 0);
            for (uint32_t n = 0; n < 4096; ++n) {
                alpha[i][n / 2] |= uint8_t(Nibble(i, n) << ((n & 1) * 4));
            }
            layers[i].alphaMap = i > 0 ? alpha[i].data() : nullptr;
            layers[i].flags = i > 0 && i != noAlphaLayer ? uint16_t(MAPLAYER_ALPHAMAP) : 0;
            chunk.layerList[i] = &layers[i];
        }
        chunk.nLayers = nLayers;
        for (uint32_t n = 0; n < 4096; ++n) {
            if (Shadowed(n)) {
                shadow[n / 8] |= uint8_t(1u << (n % 8));
            }
        }
        chunk.shadowMap = withShadow ? shadow.data() : nullptr;
    }
    ~Maps() {
        for (uint32_t i = 0; i < 4; ++i) {
            chunk.layerList[i] = nullptr;
        }
    }
    // The texel the file maps give for output texel (x, y) at `size`.
    uint32_t Expected(uint32_t x, uint32_t y, uint32_t size, uint32_t noAlphaLayer) const {
        uint32_t step = size == 32 ? 2 : 1;
        uint32_t n = 64 * (y * step) + x * step;
        uint32_t texel = (chunk.shadowMap != nullptr && Shadowed(n)) ? 0u : 0xFF000000u;
        for (uint32_t i = 1; i < 4; ++i) {
            bool has = i < chunk.nLayers && i != noAlphaLayer;
            texel |= (has ? Nibble(i, n) * 16u : 0xFFu) << (24 - 8 * i);
        }
        return texel;
    }
};

class ChunkTextures : public TerrainSuite {
protected:
    void TearDown() override {
        MapWorldParams().shadowMipLevel = 0;
        TerrainSuite::TearDown();
    }
};

}  // namespace

// Every texel of the combined map against the file maps: four, three and
// two layers, a layer without an alpha map, with and without shadow data,
// at 64 x 64 and at 32 x 32 (every second source texel, so high nibbles of
// the alpha bytes and odd rows never show).
TEST_F(ChunkTextures, CombinedTexelsFollowTheLayerAndShadowMaps) {
    struct Case {
        uint32_t layers;
        bool shadow;
        uint32_t noAlpha;  // a layer whose alpha-map flag is clear (0: none)
        uint32_t mip;
    } cases[] = {{4, true, 0, 0}, {3, true, 0, 0}, {2, false, 0, 0}, {4, true, 2, 0}, {4, true, 0, 1}, {2, true, 0, 1}};
    for (const Case& c : cases) {
        Maps maps(c.layers, c.shadow, c.noAlpha);
        MapWorldParams().shadowMipLevel = c.mip;
        uint32_t size = c.mip == 1 ? 32 : 64;
        uint32_t wrong = 0;
        for (uint32_t y = 0; y < size; ++y) {
            for (uint32_t x = 0; x < size; ++x) {
                wrong += MapChunkCombinedTexel(&maps.chunk, x, y) != maps.Expected(x, y, size, c.noAlpha);
            }
        }
        EXPECT_EQ(wrong, 0u) << c.layers << " layers, shadow " << c.shadow << ", mip " << c.mip;
    }
    // The edge values: nibble 15 is 0xF0, a missing layer 0xFF, no shadow data 0xFF alpha.
    Maps two(2, false);
    two.alpha[1][0] = 0x0F;
    EXPECT_EQ(MapChunkCombinedTexel(&two.chunk, 0, 0), 0xFFF0FFFFu);
}

// A combined texture freed by one chunk and taken by the next is the same
// device texture, refilled from the new chunk's maps.
TEST_F(ChunkTextures, RecycledCombinedTextureShowsTheNewChunk) {
    int32_t saved = CMap::enableTerrainShader;
    CMap::enableTerrainShader = 1;
    Maps first(4, true);
    Maps second(2, false);
    MapChunkCreateAlphaShadow(&first.chunk);
    CGxTex* tex = first.chunk.shaderGxTexture;
    ASSERT_NE(tex, nullptr);
    MapChunkFreeShadowTex(&first.chunk);
    EXPECT_EQ(first.chunk.shaderGxTexture, nullptr);
    MapChunkCreateAlphaShadow(&second.chunk);
    EXPECT_EQ(second.chunk.shaderGxTexture, tex);
    EXPECT_EQ(MapChunkCombinedTexel(&second.chunk, 5, 9), second.Expected(5, 9, 64, 0));
    MapChunkFreeShadowTex(&second.chunk);
    MapChunkTexFreeLists();
    CMap::enableTerrainShader = saved;
}

// The static meshes of levels 2 and 3 are the walk's mesh of a chunk
// without holes or finer neighbours, with the vertices numbered in the
// order of their first use.
TEST(ChunkStaticMesh, TheWalksMeshInFirstUseOrder) {
    for (uint32_t level : {2u, 3u}) {
        const uint16_t* gridOf = nullptr;
        const uint16_t* indices = nullptr;
        uint32_t vertices = 0, count = 0;
        ASSERT_TRUE(MapChunkStaticMesh(level, &gridOf, &vertices, &indices, &count));
        CMapChunk plain;
        uint16_t walk[768];
        uint32_t n = MapChunkBuildMesh(&plain, level << 16, 0, walk);
        ASSERT_EQ(count, n) << level;
        ASSERT_GT(n, 0u);
        uint32_t next = 0;
        std::vector<bool> seen(145, false);
        uint32_t distinct = 0;
        for (uint32_t i = 0; i < n; ++i) {
            ASSERT_LT(indices[i], vertices);
            EXPECT_EQ(gridOf[indices[i]], walk[i]) << level << " index " << i;
            if (indices[i] == next) {
                ++next;  // a new vertex takes the next position
            }
            EXPECT_LT(indices[i], next) << "first use in order";
            if (!seen[walk[i]]) {
                seen[walk[i]] = true;
                ++distinct;
            }
        }
        EXPECT_EQ(vertices, distinct);
    }
    const uint16_t* g;
    const uint16_t* x;
    uint32_t a, b;
    EXPECT_FALSE(MapChunkStaticMesh(1, &g, &a, &x, &b));
}

// The walk's mesh: 256 triangles over 145 vertices at level 3, 64 over 41
// at level 2; a finer neighbour splits each leaf side on its edge at the
// odd vertices of that edge; a hole drops its 2 x 2-cell square, and a
// chunk that is all holes has no triangles.
TEST(ChunkWalkMesh, StitchesTowardsFinerNeighboursAndCutsHoles) {
    auto distinct = [](const uint16_t* idx, uint32_t n) {
        std::vector<bool> seen(145, false);
        for (uint32_t i = 0; i < n; ++i) {
            seen[idx[i]] = true;
        }
        return seen;
    };
    CMapChunk plain;
    uint16_t base[768];
    EXPECT_EQ(MapChunkBuildMesh(&plain, 3u << 16, 0, base), 768u);
    uint32_t n2 = MapChunkBuildMesh(&plain, 2u << 16, 0, base);
    ASSERT_EQ(n2, 192u);
    std::vector<bool> used2 = distinct(base, n2);
    EXPECT_EQ(std::count(used2.begin(), used2.end(), true), 41);

    // Neighbour i's edge: row 0, column 8, row 8, column 0 of the grid.
    const std::array<std::array<uint16_t, 4>, 4> midpoints = {{
        {1, 3, 5, 7},
        {8 + 17, 8 + 51, 8 + 85, 8 + 119},
        {137, 139, 141, 143},
        {17, 51, 85, 119},
    }};
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        uint16_t mesh[768];
        uint32_t n = MapChunkBuildMesh(&plain, (2u << 16) | (3u << (4 * i)), 3u << (8 * i), mesh);
        EXPECT_EQ(n, 192u + 4 * 3) << "four leaf sides split in two";
        std::vector<bool> used = distinct(mesh, n);
        std::vector<uint16_t> added;
        for (uint16_t v = 0; v < 145; ++v) {
            EXPECT_TRUE(!used2[v] || used[v]);
            if (used[v] && !used2[v]) {
                added.push_back(v);
            }
        }
        EXPECT_EQ(added, std::vector<uint16_t>(midpoints[i].begin(), midpoints[i].end()));
    }
    // A neighbour no finer than the chunk is not stitched.
    uint16_t same[768];
    EXPECT_EQ(MapChunkBuildMesh(&plain, 2u << 16, 2u, same), 192u);

    CMapChunk holed;
    holed.holes = 1u << 5;  // the square of cells (2..3, 2..3)
    EXPECT_EQ(MapChunkBuildMesh(&holed, 3u << 16, 0, base), 768u - 16 * 3);
    EXPECT_EQ(MapChunkBuildMesh(&holed, 2u << 16, 0, base), 192u - 4 * 3);
    holed.holes = 0xFFFF;
    EXPECT_EQ(MapChunkBuildMesh(&holed, 3u << 16, 0, base), 0u);
}

// A chunk raises the horizon line along its row and its column that lie
// farthest along the view: every vertex at level 3, every second at level
// 2, with the chunk's vertices and position.
TEST(ChunkClipBuffer, TheFarRowAndColumnAtTheChunksLevel) {
    struct Call {
        const C3Vector* vertices;
        std::vector<uint16_t> indices;
        C3Vector offset;
    };
    static std::vector<Call> calls;
    MAPSCENEFUNCS funcs = MapSceneFuncs();
    funcs.ClipBufferUpdate = [](const C3Vector* v, const uint16_t* idx, uint32_t n, const C3Vector& offset) {
        calls.push_back(Call{v, std::vector<uint16_t>(idx, idx + n), offset});
    };
    MapSetSceneFuncs(&funcs);
    CMapChunk chunk;
    chunk.chunkPos = C3Vector(100.0f, 200.0f, 5.0f);
    struct Case {
        uint32_t farCorner, lod;
        std::vector<uint16_t> row, column;
    } cases[] = {
        {0, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {0, 17, 34, 51, 68, 85, 102, 119, 136}},
        {3, 3, {136, 137, 138, 139, 140, 141, 142, 143, 144}, {8, 25, 42, 59, 76, 93, 110, 127, 144}},
        {1, 2, {0, 2, 4, 6, 8}, {8, 42, 76, 110, 144}},
        {2, 2, {136, 138, 140, 142, 144}, {0, 34, 68, 102, 136}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.farCorner);
        calls.clear();
        MapView().chunkFarCornerIndex = c.farCorner;
        chunk.lod = c.lod;
        MapChunkUpdateClipBuffer(&chunk);
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].indices, c.row);
        EXPECT_EQ(calls[1].indices, c.column);
        for (const Call& call : calls) {
            EXPECT_EQ(call.vertices, chunk.vertices);
            EXPECT_EQ(call.offset.x, 100.0f);
            EXPECT_EQ(call.offset.y, 200.0f);
            EXPECT_EQ(call.offset.z, 5.0f);
        }
    }
    MapView().chunkFarCornerIndex = 0;
    MapSetSceneFuncs(nullptr);
}
