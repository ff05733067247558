// Chunk liquids from a record built here: strip indices per run of tiles,
// triangles cut by the query box's z range into the collector, height and
// flow under the surface (and no flow left over above it), and the pooled
// device buffers lent and given back.

#include <cmath>
#include <cstring>
#include <vector>

#include "map/CMapObj.h"
#include "map/MapChunk.h"
#include "map/MapLiquid.h"
#include "map/TerrainFixture.h"

using namespace terrain_test;

namespace {

void PutF(std::vector<uint8_t>& b, uint32_t at, float v) { std::memcpy(b.data() + at, &v, 4); }

// A river record: heights h(r, c) = base + 0.5 c, every tile river (4)
// unless `tiles` says otherwise, with the given flows.
struct Record {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(SMLIQUID_SIZE, 0);
    explicit Record(float base, const uint8_t* tiles = nullptr) {
        PutF(bytes, 0, base);
        PutF(bytes, 4, base + 4.0f);
        for (uint32_t r = 0; r < 9; ++r) {
            for (uint32_t c = 0; c < 9; ++c) {
                PutF(bytes, 8 + 8 * (r * 9 + c) + 4, base + 0.5f * float(c));
            }
        }
        for (uint32_t i = 0; i < 64; ++i) {
            bytes[656 + i] = tiles ? tiles[i] : 4;
        }
    }
    void Flow(uint32_t n, uint32_t i, C3Vector centre, float radius, C3Vector dir, float speed) {
        uint32_t count = n;
        std::memcpy(bytes.data() + 720, &count, 4);
        const float w[8] = {centre.x, centre.y, centre.z, radius, dir.x, dir.y, dir.z, speed};
        std::memcpy(bytes.data() + 724 + 40 * i, w, sizeof w);
    }
};

struct LiquidOf {
    CMapChunk chunk;
    CChunkLiquid liquid;
    explicit LiquidOf(const Record& rec) {
        chunk.chunkPos = C3Vector(100.0f, 200.0f, 10.0f);
        liquid.Create(&chunk, LQ_RIVER, rec.bytes.data());
    }
};

TEST(ChunkLiquidTest, StripIndicesOpenAndCloseEachRun) {
    uint8_t tiles[64];
    std::memset(tiles, MAP_LIQUID_NONE, sizeof tiles);
    uint16_t out[192];
    EXPECT_EQ(CChunkLiquid::Render0I(tiles, 4, out), 0u);

    // Row 0: river, none, river; row 2: two river tiles; an ocean tile is
    // not part of the river strip.
    tiles[0] = 4;
    tiles[2] = 4 | 0x80;
    tiles[3] = 1;
    tiles[2 * 8 + 6] = 4;
    tiles[2 * 8 + 7] = 4;
    uint32_t n = CChunkLiquid::Render0I(tiles, 4, out);
    const uint16_t expect[] = {0,  0,  9,  1,  10, 10,           // tile (0, 0)
                               2,  2,  11, 3,  12, 12,           // tile (2, 0)
                               24, 24, 33, 25, 34, 26, 35, 35};  // tiles (6, 2), (7, 2)
    ASSERT_EQ(n, sizeof expect / 2);
    EXPECT_EQ(std::vector<uint16_t>(out, out + n), std::vector<uint16_t>(expect, expect + n));

    // The worst case, alternating tiles everywhere, fills the buffer exactly.
    for (uint32_t i = 0; i < 64; ++i) {
        tiles[i] = ((i + i / 8) & 1) == 0 ? 4 : MAP_LIQUID_NONE;
    }
    EXPECT_EQ(CChunkLiquid::Render0I(tiles, 4, out), 192u);
}

TEST(ChunkLiquidTest, TrianglesReachingTheBoxGoToTheCollector) {
    uint8_t tiles[64];
    std::memset(tiles, 4, sizeof tiles);
    tiles[1 * 8 + 1] = MAP_LIQUID_NONE;
    Record rec(10.0f, tiles);  // local z = 0.5 c
    LiquidOf lq(rec);
    struct Case {
        float zmin, zmax;
        CiRect rect;  // miny, minx, maxy, maxx
        bool hit;
        uint32_t tris;
    } cases[] = {
        {-1.0f, 10.0f, CiRect(0, 0, 1, 1), true, 6},     // 4 tiles, one without liquid
        {0.6f, 0.9f, CiRect(0, 0, 0, 3), true, 2},       // only tile 1 (z 0.5..1) reaches it
        {0.0f, 0.2f, CiRect(0, 2, 0, 3), false, 0},      // the column 2..4 heights are above
        {-3.0f, -0.015f, CiRect(0, 0, 0, 0), true, 2},   // within the tolerance of z 0
        {-3.0f, -0.03f, CiRect(0, 0, 0, 0), false, 0},   // past it
        {-1.0f, 10.0f, CiRect(9, 9, 12, 12), false, 0},  // outside the chunk
    };
    for (const Case& c : cases) {
        CWTriData::Reset();
        CWTriData tris;
        CAaBox box(C3Vector(-50.0f, -50.0f, c.zmin), C3Vector(0.0f, 0.0f, c.zmax));
        EXPECT_EQ(lq.liquid.GetTris(tris, box, c.rect), c.hit) << c.zmin << " " << c.zmax;
        if (!c.hit) {
            EXPECT_EQ(CWTriData::nBatches, 0u);
            continue;
        }
        ASSERT_EQ(CWTriData::nBatches, 1u);
        const CWTriData::Batch& b = CWTriData::GetBatch(0);
        EXPECT_EQ(b.triCount, c.tris);
        EXPECT_EQ(b.indexCount, 3 * c.tris);
        EXPECT_EQ(b.vertices, lq.liquid.localVerts);
        C3Vector world = lq.liquid.localVerts[b.vertexIndices[0]] * *b.matrix;
        EXPECT_FLOAT_EQ(world.z, 10.0f + lq.liquid.localVerts[b.vertexIndices[0]].z);
        for (uint32_t i = 0; i < b.indexCount; ++i) {
            EXPECT_GE(b.vertexIndices[i], b.minIndex);
            EXPECT_LE(b.vertexIndices[i], b.maxIndex);
        }
    }
    // A collector one short of any of its limits refuses the batch and says
    // so, as the other collectors do: the last slot is never handed out.
    struct Full {
        const char* what;
        uint32_t batches, matrices, indices;
    } fulls[] = {
        {"batches", CWTriData::MAX_BATCHES - 1, 0, 0},
        {"matrices", 0, CWTriData::MAX_MATRICES - 1, 0},
        {"vertex indices", 0, 0, CWTriData::MAX_VERTEX_INDICES - 6 * 64},  // the whole chunk asks 6 a tile
    };
    CAaBox all(C3Vector(-50.0f, -50.0f, -10.0f), C3Vector(0.0f, 0.0f, 10.0f));
    for (const Full& f : fulls) {
        CWTriData::Reset();
        CWTriData tris;
        CWTriData::nBatches = f.batches;
        CWTriData::nMatrices = f.matrices;
        CWTriData::nVertexIndices = f.indices;
        EXPECT_TRUE(lq.liquid.GetTris(tris, all, CiRect(0, 0, 7, 7))) << f.what;
        EXPECT_EQ(CWTriData::resultFlags & 1u, 1u) << f.what;
        EXPECT_EQ(CWTriData::nBatches, f.batches) << f.what;
    }
    CWTriData::Reset();
}

TEST(ChunkLiquidTest, HeightAndFlowUnderTheSurface) {
    const C3Vector east(1.0f, 0.0f, 0.0f), north(0.0f, 1.0f, 0.0f);
    const C3Vector at(95.0f, 195.0f, 0.0f);      // under the surface (z 10 and up)
    const C3Vector centre(98.0f, 195.0f, 0.0f);  // 3 yards away
    const float r = std::sqrt(0.5f);
    struct Case {
        uint32_t flows;
        float radius0, radius1;
        C3Vector expect;
    } cases[] = {
        {0, 100.0f, 100.0f, C3Vector(0, 0, 0)},
        {1, 100.0f, 100.0f, C3Vector(2, 0, 0)},
        {1, 1.0f, 100.0f, C3Vector(0, 0, 0)},
        {2, 100.0f, 100.0f, C3Vector(3 * r, 3 * r, 0)},  // normalised sum, mean speed 3
        {2, 1.0f, 100.0f, C3Vector(0, 4, 0)},
        {2, 1.0f, 1.0f, C3Vector(0, 0, 0)},
        {3, 100.0f, 100.0f, C3Vector(0, 0, 0)},  // unreadable flows: none
    };
    for (const Case& c : cases) {
        Record rec(10.0f);
        rec.Flow(c.flows, 0, centre, c.radius0, east, 2.0f);
        rec.Flow(c.flows, 1, centre, c.radius1, north, 4.0f);
        LiquidOf lq(rec);
        float h = 0.0f;
        C3Vector flow(9.0f, 9.0f, 9.0f);
        lq.liquid.GetHeightFlow(at, 0.25f, 0.5f, 2, 3, &h, &flow);
        EXPECT_FLOAT_EQ(h, 10.0f + 0.5f * 2.25f);
        EXPECT_NEAR(flow.x, c.expect.x, 1e-5f) << c.flows << " " << c.radius0 << " " << c.radius1;
        EXPECT_NEAR(flow.y, c.expect.y, 1e-5f) << c.flows << " " << c.radius0 << " " << c.radius1;
        EXPECT_EQ(flow.z, 0.0f);

        // Above the surface an earlier flow does not survive.
        flow = C3Vector(9.0f, 9.0f, 9.0f);
        lq.liquid.GetHeightFlow(C3Vector(at.x, at.y, 20.0f), 0.25f, 0.5f, 2, 3, &h, &flow);
        EXPECT_EQ(flow.x, 0.0f);
        EXPECT_EQ(flow.y, 0.0f);
        EXPECT_EQ(flow.z, 0.0f);
    }
}

class ChunkLiquidPool : public TerrainSuite {
protected:
    static void SetUpTestSuite() {
        TerrainSuite::SetUpTestSuite();
        CMap::Initialize();
    }
    static void TearDownTestSuite() {
        CMap::Destroy();  // checks that every buffer came back
        TerrainSuite::TearDownTestSuite();
    }
};

TEST_F(ChunkLiquidPool, BuffersAreLentAndReturnedAndThePoolOnlyGrows) {
    CChunkLiquid::PoolSize(2);
    ASSERT_EQ(CChunkLiquid::BufCount(), 4u);
    CChunkLiquid::PoolSize(1);
    EXPECT_EQ(CChunkLiquid::BufCount(), 4u);
    EXPECT_EQ(CChunkLiquid::FreeBufCount(), 4u);

    Record rec(10.0f);
    LiquidOf a(rec), b(rec), c(rec);
    a.liquid.AllocGxBuf();
    b.liquid.AllocGxBuf();
    EXPECT_EQ(CChunkLiquid::FreeBufCount(), 0u);
    EXPECT_NE(a.liquid.vtxBuf, b.liquid.vtxBuf);
    EXPECT_FALSE(GxBufValid(a.liquid.vtxBuf));
    // The pool is spent: this frame's stream buffers, never put on the list.
    c.liquid.AllocGxBuf();
    ASSERT_NE(c.liquid.vtxBuf, nullptr);
    EXPECT_EQ(GxPoolUsage(GxBufPool(c.liquid.vtxBuf)), EGxPoolUsage(2));
    c.liquid.Purge();
    EXPECT_EQ(CChunkLiquid::FreeBufCount(), 0u);

    CChunkLiquid::PoolSize(3);
    EXPECT_EQ(CChunkLiquid::BufCount(), 6u);
    EXPECT_EQ(CChunkLiquid::FreeBufCount(), 2u);
    a.liquid.Purge();
    b.liquid.FreeGxBuf();
    EXPECT_EQ(a.liquid.vtxBuf, nullptr);
    EXPECT_EQ(CChunkLiquid::FreeBufCount(), 6u);
}

}  // namespace

namespace {

// The water colour texture's rows as its update callback writes them.
std::vector<uint32_t> DiffRows(CGxTex* tex) {
    uint32_t pitch = 0;
    const void* pixels = nullptr;
    tex->m_userFunc(GxTex_GetLevel, 8, 64, 0, 0, tex->m_userArg, pitch, pixels);
    EXPECT_EQ(pitch, 32u);
    const uint32_t* p = static_cast<const uint32_t*>(pixels);
    return std::vector<uint32_t>(p, p + 8 * 64);
}

}  // namespace

// The ocean's deepest row is opaque and its colour's HSV value a quarter
// lower (truncated to the byte); the river's last row only follows the
// depth ramp.
TEST_F(ChunkLiquidPool, TheOceansDeepestRowIsOpaqueAndAQuarterDarker) {
    ASSERT_NE(CMap::oceanDiffTexid, nullptr);
    const uint32_t deep = 0xFFC9672Bu;  // 201, 103, 43
    for (uint32_t i = 0; i < 4; ++i) {
        MapWorldParams().waterColors[i] = CImVector(deep);
    }
    const std::vector<uint32_t> ocean = DiffRows(CMap::oceanDiffTexid);
    for (uint32_t x = 0; x < 8; ++x) {
        EXPECT_EQ(ocean[63 * 8 + x], 0xFF000000u | (150u << 16) | (77u << 8) | 32u) << x;  // trunc(0.75 c)
    }
    EXPECT_EQ(ocean[62 * 8], ((0xC1u + ((62u * (((255u - 0xC1u) * 256u) >> 6)) >> 8)) << 24) | (deep & 0xFFFFFFu));
    const std::vector<uint32_t> river = DiffRows(CMap::riverDiffTexid);
    const uint32_t riverAlpha = (256u * 0x81u + 63u * (((255u - 0x81u) * 256u) >> 6)) >> 8;
    EXPECT_EQ(river[63 * 8], (riverAlpha << 24) | (deep & 0xFFFFFFu));
}

// The vertex fill: the local position, an upward normal and, for river and
// ocean, (0.5, depth table) with the river reaching 1 at depth 42 and the
// ocean at 46; magma takes its two texture words times 3/256.
TEST_F(ChunkLiquidPool, VerticesCarryTheDepthOrTheMagmaCoordinates) {
    Record rec(3.0f);
    const uint8_t depths[4] = {0, 42, 45, 46};
    for (uint32_t i = 0; i < 4; ++i) {
        rec.bytes[8 + 8 * i] = depths[i];
    }
    struct Case {
        uint32_t kind;
        float v[4];
    } cases[] = {
        {LQ_RIVER, {0.0f, 1.0f, 1.0f, 1.0f}},
        {LQ_OCEAN, {0.0f, 0.91875f, 0.984375f, 1.0f}},
    };
    CMapChunk chunk;
    chunk.chunkPos = C3Vector(100.0f, 200.0f, 1.0f);
    std::vector<uint8_t> out(81 * 32);
    auto F = [&](uint32_t vertex, uint32_t word) {
        float f;
        std::memcpy(&f, out.data() + 32 * vertex + 4 * word, 4);
        return f;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        CChunkLiquid liquid;
        liquid.Create(&chunk, c.kind, rec.bytes.data());
        liquid.FillVertices(out.data());
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(F(i, 6), 0.5f);
            EXPECT_NEAR(F(i, 7), c.v[i], 1e-5f) << "depth " << int(depths[i]);
        }
        // Vertex 10 is row 1, column 1, at height 3.5.
        EXPECT_FLOAT_EQ(F(10, 0), -MAP_CELL_SIZE);
        EXPECT_FLOAT_EQ(F(10, 1), -MAP_CELL_SIZE);
        EXPECT_FLOAT_EQ(F(10, 2), 3.5f - 1.0f);
        EXPECT_EQ(F(10, 3), 0.0f);
        EXPECT_EQ(F(10, 4), 0.0f);
        EXPECT_EQ(F(10, 5), 1.0f);
    }
    const uint16_t st[2] = {256, 512};
    std::memcpy(rec.bytes.data() + 8 + 8 * 5, st, 4);
    CChunkLiquid magma;
    magma.Create(&chunk, LQ_MAGMA, rec.bytes.data());
    magma.FillVertices(out.data());
    EXPECT_FLOAT_EQ(F(5, 6), 3.0f);
    EXPECT_FLOAT_EQ(F(5, 7), 6.0f);
}


namespace {

// Row j of a water colour texture moves from the shallow colour (track 14
// for the ocean, 16 for rivers) towards the deep one by j / 64 in 8.8 fixed
// point; the alpha starts at 0xC1 (ocean) or 0x81 (river).
TEST_F(ChunkLiquidPool, WaterColourRowsRampFromTheShallowToTheDeepColour) {
    ASSERT_NE(CMap::riverDiffTexid, nullptr);
    const uint32_t shallow = 0xFF102030u, deep = 0xFF90A0F0u;
    MapWorldParams().waterColors[0] = CImVector(shallow);
    MapWorldParams().waterColors[1] = CImVector(deep);
    MapWorldParams().waterColors[2] = CImVector(shallow);
    MapWorldParams().waterColors[3] = CImVector(deep);
    auto lerp = [](uint32_t a, uint32_t b, uint32_t j) {
        uint32_t out = 0;
        for (int shift : {16, 8, 0}) {
            int32_t x = int32_t((a >> shift) & 0xFF), y = int32_t((b >> shift) & 0xFF);
            out |= (uint32_t((256 * x + int32_t(j) * 4 * (y - x)) >> 8) & 0xFF) << shift;
        }
        return out;
    };
    for (uint32_t u : {0u, 1u}) {
        SCOPED_TRACE(u);
        const std::vector<uint32_t> rows = DiffRows(u == 0 ? CMap::oceanDiffTexid : CMap::riverDiffTexid);
        const uint32_t start = u == 0 ? 0xC1u : 0x81u;
        EXPECT_EQ(rows[0], (start << 24) | (shallow & 0xFFFFFFu));
        EXPECT_EQ(rows[32 * 8 + 7] & 0xFFFFFFu, 0x506090u);  // halfway
        for (uint32_t j : {1u, 17u, 62u}) {
            EXPECT_EQ(rows[j * 8] & 0xFFFFFFu, lerp(shallow, deep, j)) << j;
        }
    }
    // Each texture follows its own pair of tracks.
    MapWorldParams().waterColors[0] = CImVector(0xFF000000u);
    EXPECT_EQ(DiffRows(CMap::oceanDiffTexid)[0] & 0xFFFFFFu, 0u);
    EXPECT_EQ(DiffRows(CMap::riverDiffTexid)[0] & 0xFFFFFFu, shallow & 0xFFFFFFu);
}

}  // namespace
