// Terrain of the fixture map against its closed form: heights, normals and
// holes at chosen points, chunk and tile indices at the map's corner and
// across tile edges; malformed tile and whole-map files are refused with a
// message naming the file; nothing stays in the pools after an unload.

#include <cmath>
#include <cstring>

#include "map/MapFootprint.h"
#include "map/MapQuery.h"
#include "map/TerrainFixture.h"

using namespace terrain_test;

namespace {

class TerrainQuery : public TerrainSuite {
protected:
    void SetUp() override {
        TerrainSuite::SetUp();
        static bool s_init = false;
        if (!s_init) {
            CMap::Initialize();
            s_init = true;
        }
        CMap::ClearLastError();
    }
    static void TearDownTestSuite() {
        CMap::Destroy();
        TerrainSuite::TearDownTestSuite();
    }
    // Loads the fixture with every chunk of the 2 x 2 tiles inside the
    // chunk rectangle.
    static bool LoadAll(const char* name = "Fixture") {
        SetAreaOfInterest(16533.333f, 16533.333f, 16);
        return CMap::Load(name, 0);
    }
};

void Store32(std::vector<uint8_t>& b, uint32_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

}  // namespace

TEST_F(TerrainQuery, HeightsNormalsAndHolesFollowTheSurface) {
    ASSERT_TRUE(LoadAll());
    struct Point {
        float x, y;
        float tolerance;  // interpolation error allowed at the point
        bool hole;
    } points[] = {
        {17066.666f, 17066.666f, 0.001f, false},  // the map's corner vertex
        {17000.0f, 17010.0f, 0.002f, false},      // plane, inside a chunk
        {16800.0f, 16533.333f, 0.002f, false},    // plane, on a tile edge
        {16533.333f, 16533.333f, 0.02f, false},   // hill top, the inner tile corner
        {16560.0f, 16500.0f, 0.15f, false},       // hill flank across tiles
        {16100.0f, 16050.0f, 0.002f, false},      // far tile
        {16952.08f, 16885.416f, 0.0f, true},      // inside the fixture's hole
        {16964.58f, 16897.9f, 0.002f, false},     // same chunk, outside the hole
        {16743.75f, 16318.75f, 0.15f, false},     // the river channel's bank
    };
    for (const Point& p : points) {
        SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
        float z = 0.0f;
        C3Vector n;
        bool found = CMap::GetTerrainHeight(C3Vector(p.x, p.y, 0.0f), &z, &n);
        EXPECT_EQ(found, !p.hole);
        if (!found) {
            continue;
        }
        EXPECT_NEAR(z, MapDescHeight(Desc(), p.x, p.y), p.tolerance + 1e-3f);
        float expect[3];
        MapDescNormal(Desc(), p.x, p.y, expect);
        float dot = n.x * expect[0] + n.y * expect[1] + n.z * expect[2];
        EXPECT_GT(dot, p.tolerance > 0.01f ? 0.995f : 0.99999f);
    }
    // A segment straight down through a hole cell meets no terrain; one
    // through a cell beside it meets the ground at its height.
    for (const Point& p : points) {
        if (p.hole || p.tolerance > 0.01f) {
            continue;
        }
        SCOPED_TRACE(testing::Message() << "segment " << p.x << ", " << p.y);
        const float ground = MapDescHeight(Desc(), p.x, p.y);
        float t = 1.0f;
        CMapChunk* chunk = nullptr;
        ASSERT_TRUE(CMapQuery::VectorIntersectTerrain(C3Vector(p.x, p.y, ground + 10.0f),
                                                      C3Vector(p.x, p.y, ground - 10.0f), &t, 0x100, &chunk));
        EXPECT_NEAR(t, 0.5f, 0.001f);
        EXPECT_NE(chunk, nullptr);
    }
    const Point& hole = points[6];
    ASSERT_TRUE(hole.hole);
    const float around = MapDescHeight(Desc(), hole.x, hole.y);
    float t = 1.0f;
    EXPECT_FALSE(CMapQuery::VectorIntersectTerrain(C3Vector(hole.x, hole.y, around + 10.0f),
                                                   C3Vector(hole.x, hole.y, around - 10.0f), &t, 0x100, nullptr));
    EXPECT_EQ(t, 1.0f);
    // The nearest-facet query skips the hole's triangles the same way, and
    // beside it finds the ground halfway down.
    NVeltrax::C4Plane plane;
    t = 1.0f;
    EXPECT_FALSE(CMapQuery::GetFacet(NVeltrax::C3Segment(C3Vector(hole.x, hole.y, around + 5.0f),
                                               C3Vector(hole.x, hole.y, around - 5.0f)),
                                     t, plane, 0x100));
    EXPECT_EQ(t, 1.0f);
    const Point& beside = points[7];
    const float ground = MapDescHeight(Desc(), beside.x, beside.y);
    ASSERT_TRUE(CMapQuery::GetFacet(NVeltrax::C3Segment(C3Vector(beside.x, beside.y, ground + 5.0f),
                                              C3Vector(beside.x, beside.y, ground - 5.0f)),
                                    t, plane, 0x100));
    EXPECT_NEAR(t, 0.5f, 0.001f);
    // A box inside the hole cell gathers no terrain facets; the same box in
    // the cell beside it gathers that cell's triangles.
    for (const Point* p : {&hole, &beside}) {
        SCOPED_TRACE(p == &hole ? "box in the hole" : "box beside it");
        const float z = MapDescHeight(Desc(), p->x, p->y);
        const CAaBox box(C3Vector(p->x - 0.5f, p->y - 0.5f, z - 2.0f), C3Vector(p->x + 0.5f, p->y + 0.5f, z + 2.0f));
        CWFacetData facets;
        ASSERT_TRUE(CMapQuery::GetFacets(box, &facets, 0x100, nullptr));
        EXPECT_EQ(facets.facets.Count() == 0, p == &hole) << facets.facets.Count();
    }
    CMap::Unload();
}

// The fade texture the projected textures share: every row of its 64
// columns rises from clear to full over the first eleven, stays full and
// falls back over the last eleven, in white.
TEST_F(TerrainQuery, TheFadeTextureRisesHoldsAndFallsOnEveryRow) {
    CGxTex* fade = ProjectTex2dGetFade();
    ASSERT_NE(fade, nullptr);
    ASSERT_NE(fade->m_userFunc, nullptr);
    uint32_t pitch = 0;
    const void* pixels = nullptr;
    fade->m_userFunc(GxTex_GetLevel, 64, 8, 0, 0, fade->m_userArg, pitch, pixels);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pitch, 64u * 4u);
    const uint32_t* texels = static_cast<const uint32_t*>(pixels);
    const std::pair<uint32_t, uint32_t> alphas[] = {{0, 0},   {1, 24},   {2, 48},   {10, 242}, {11, 255},
                                                    {32, 255}, {52, 255}, {53, 242}, {62, 24},  {63, 0}};
    for (auto [column, alpha] : alphas) {
        EXPECT_EQ(texels[column] >> 24, alpha) << column;
        EXPECT_EQ(texels[column] & 0x00FFFFFFu, 0x00FFFFFFu) << column;
    }
    for (uint32_t row = 1; row < 8; ++row) {
        for (uint32_t column = 0; column < 64; ++column) {
            EXPECT_EQ(texels[row * 64 + column], texels[column]) << row << " " << column;
        }
    }
    ProjectTex2dDestroyFade();
}

TEST_F(TerrainQuery, ChunkAndTileIndicesAtTheCornerAndAcrossTileEdges) {
    struct Case {
        float x, y;
        int32_t column, row;
    } cases[] = {
        {17066.666f, 17066.666f, 0, 0},           {17066.666f - 33.34f, 17066.666f - 0.01f, 0, 1},
        {17066.666f - 533.3f, 17066.666f, 0, 15}, {17066.666f - 533.4f, 17066.666f, 0, 16},
        {17066.666f, 17066.666f - 533.4f, 16, 0}, {17066.666f + 1.0f, 17066.666f + 1.0f, -1, -1},
    };
    for (const Case& c : cases) {
        int32_t column = 0, row = 0;
        CMap::WorldToChunk(c.x, c.y, &column, &row);
        EXPECT_EQ(column, c.column) << c.x << ", " << c.y;
        EXPECT_EQ(row, c.row) << c.x << ", " << c.y;
    }
    ASSERT_TRUE(LoadAll());
    CMapChunk* corner = CMap::GetChunk(17066.0f, 17066.0f);
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(corner->gChunkX, 0u);
    EXPECT_EQ(corner->gChunkY, 0u);
    EXPECT_EQ(corner->neighbor[0], nullptr);  // the map's edge
    EXPECT_EQ(corner->neighbor[3], nullptr);
    CMapChunk* edge = CMap::GetChunk(17066.666f - 533.3f, 17000.0f);
    CMapChunk* across = CMap::GetChunk(17066.666f - 533.4f, 17000.0f);
    ASSERT_NE(edge, nullptr);
    ASSERT_NE(across, nullptr);
    EXPECT_EQ(edge->neighbor[2], across);  // linked across the tile edge, both ways
    EXPECT_EQ(across->neighbor[0], edge);
    EXPECT_EQ(CMap::GetChunk(17070.0f, 17000.0f), nullptr);
    // Each chunk's detail-doodad seed is its global column | row << 16.
    for (CMapChunk* c : {corner, edge, across, CMap::GetChunk(17066.666f - 700.0f, 17066.666f - 900.0f)}) {
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->seed.m_value, CRndSeed(c->gChunkX | (c->gChunkY << 16)).m_value);
        EXPECT_EQ(c->seed.m_tableIndices, CRndSeed(c->gChunkX | (c->gChunkY << 16)).m_tableIndices);
    }
    CMap::Unload();
}

TEST_F(TerrainQuery, UnloadLeavesNoRecordInThePools) {
    ASSERT_TRUE(LoadAll());
    EXPECT_EQ(CMap::areaHeap.InUse(), 4u);
    EXPECT_EQ(CMap::chunkHeap.InUse(), 1024u);
    EXPECT_GT(CMap::chunkLiquidHeap.InUse(), 0u);
    EXPECT_EQ(CMap::counts[3], 4096u);  // four layers per chunk
    CMap::Unload();
    EXPECT_EQ(CMap::areaHeap.InUse(), 0u);
    EXPECT_EQ(CMap::chunkHeap.InUse(), 0u);
    EXPECT_EQ(CMap::chunkLiquidHeap.InUse(), 0u);
    EXPECT_EQ(CMap::baseObjLinkHeap.InUse(), 0u);
    EXPECT_EQ(CMap::counts[3], 0u);
    EXPECT_EQ(CMap::freeCounts[3], 4096u);  // layers are recycled, not freed
    EXPECT_EQ(CMap::areaList.Head(), nullptr);
    EXPECT_EQ(CMap::chunkList.Head(), nullptr);
}

// Each damaged tile file fails with a message naming it; its tile is
// skipped and the other tiles load.
TEST_F(TerrainQuery, MalformedTileFilesAreRefusedAndSkipped) {
    std::vector<uint8_t> good = MapWriteAdt(Desc(), 0, 0);
    uint32_t chunk0 = MapAdtChunkOffset(good, 0);
    uint32_t header = chunk0 + 8;
    struct Damage {
        const char* what;
        void (*apply)(std::vector<uint8_t>&, uint32_t header);
    } damages[] = {
        {"wrong first tag", [](std::vector<uint8_t>& b, uint32_t) { b[0] = 'X'; }},
        {"truncated", [](std::vector<uint8_t>& b, uint32_t) { b.resize(40); }},
        {"MHDR offset past the end", [](std::vector<uint8_t>& b, uint32_t) { Store32(b, 12 + 8 + 4, 0x7FFFFFF0u); }},
        {"MCIN entry past the end",
         [](std::vector<uint8_t>& b, uint32_t) {
             uint32_t mcin = 20 + *reinterpret_cast<uint32_t*>(b.data() + 24);
             Store32(b, mcin + 8, 0xFFFFFF00u);
         }},
        {"five layers", [](std::vector<uint8_t>& b, uint32_t h) { Store32(b, h + 12, 5); }},
        {"layer texture index",
         [](std::vector<uint8_t>& b, uint32_t h) {
             uint32_t mcnk = h - 8;
             uint32_t mcly = mcnk + *reinterpret_cast<uint32_t*>(b.data() + h + 28);
             Store32(b, mcly + 8 + 16, 200);
         }},
        {"alpha offset past MCAL",
         [](std::vector<uint8_t>& b, uint32_t h) {
             uint32_t mcnk = h - 8;
             uint32_t mcly = mcnk + *reinterpret_cast<uint32_t*>(b.data() + h + 28);
             Store32(b, mcly + 8 + 16 + 8, 0x10000);
         }},
        {"sub-chunk offset", [](std::vector<uint8_t>& b, uint32_t h) { Store32(b, h + 20, 0xFFFF0000u); }},
        {"doodad reference",
         [](std::vector<uint8_t>& b, uint32_t h) {
             Store32(b, h + 16, 1);  // one reference, pointing past MDDF
             uint32_t mcnk = h - 8;
             uint32_t mcrf = mcnk + *reinterpret_cast<uint32_t*>(b.data() + h + 32);
             Store32(b, mcrf + 4, 4);
             Store32(b, mcrf + 8, 99);
         }},
        {"parent folder in a texture name",
         [](std::vector<uint8_t>& b, uint32_t) {
             uint32_t mtex = 20 + *reinterpret_cast<uint32_t*>(b.data() + 28);
             std::memcpy(b.data() + mtex + 8, "..\\x", 4);
         }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        std::vector<uint8_t> bad = good;
        d.apply(bad, header);
        testsupport::WriteBytes(DataPath("World/Maps/Fixture/Fixture_0_0.adt"), std::string(bad.begin(), bad.end()));
        QFile::RebuildHash();
        CMap::ClearLastError();
        ASSERT_TRUE(LoadAll());
        EXPECT_NE(std::strstr(CMap::LastError(), "Fixture_0_0.adt"), nullptr) << CMap::LastError();
        EXPECT_EQ(CMap::areaTable[0], nullptr);
        EXPECT_NE(CMap::areaTable[1], nullptr);
        EXPECT_NE(CMap::GetChunk(17000.0f, 16500.0f), nullptr);
        CMap::Unload();
        EXPECT_EQ(CMap::chunkHeap.InUse(), 0u);
        EXPECT_EQ(CMap::baseObjLinkHeap.InUse(), 0u);
    }
    testsupport::WriteBytes(DataPath("World/Maps/Fixture/Fixture_0_0.adt"), std::string(good.begin(), good.end()));
    QFile::RebuildHash();
}

TEST_F(TerrainQuery, MalformedWholeMapFilesLoadNoTerrain) {
    std::vector<uint8_t> good = MapWriteWdt(Desc());
    struct Damage {
        const char* what;
        size_t cut;
        uint32_t at, value;
    } damages[] = {
        {"wrong MVER tag", 0, 0, 0x12345678u},
        {"MPHD size", 0, 16, 31},
        {"MAIN size", 0, 56, 100},
        {"truncated MAIN", 1000, 0, 0},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        std::vector<uint8_t> bad = good;
        if (d.cut != 0) {
            bad.resize(d.cut);
        } else {
            Store32(bad, d.at, d.value);
        }
        testsupport::WriteBytes(DataPath("World/Maps/Fixture/Fixture.wdt"), std::string(bad.begin(), bad.end()));
        QFile::RebuildHash();
        CMap::ClearLastError();
        EXPECT_FALSE(LoadAll());
        EXPECT_NE(std::strstr(CMap::LastError(), "Fixture.wdt"), nullptr) << CMap::LastError();
        EXPECT_EQ(CMap::areaList.Head(), nullptr);
        CMap::Unload();
    }
    testsupport::WriteBytes(DataPath("World/Maps/Fixture/Fixture.wdt"), std::string(good.begin(), good.end()));
    QFile::RebuildHash();
    EXPECT_FALSE(CMap::Load("NoSuchMap", 1));
    CMap::Unload();
}

// The layers' alpha textures carry the file's nibbles; the low-resolution
// records span their tiles.
TEST_F(TerrainQuery, AlphaTexelsAndHorizonRecordsFollowTheFile) {
    ASSERT_TRUE(LoadAll());
    CMapChunk* chunk = CMap::GetChunk(16560.0f, 16500.0f);
    ASSERT_NE(chunk, nullptr);
    ASSERT_EQ(chunk->nLayers, 4u);
    EXPECT_EQ(chunk->layerList[0]->alphaMap, nullptr);
    for (uint32_t layer = 1; layer < 4; ++layer) {
        for (uint32_t t = 0; t < 64; t += 9) {
            float wx = chunk->chunkPos.x - (float(t) + 0.5f) * (33.333332f / 64.0f);
            float wy = chunk->chunkPos.y - (float(63 - t) + 0.5f) * (33.333332f / 64.0f);
            uint32_t expect = MapDescAlpha(Desc(), layer, wx, wy);
            EXPECT_EQ(MapChunkAlphaTexel(chunk->layerList[layer], 63 - t, t), (expect << 28) | 0x00FFFFFFu);
        }
        EXPECT_NE(chunk->layerList[layer]->gxTexture, nullptr);
    }
    CMapAreaLow* low = CMap::areaLowTable[0];
    ASSERT_NE(low, nullptr);
    EXPECT_NEAR(low->bounds.t.x - low->bounds.b.x, 533.3333f, 0.01f);
    EXPECT_EQ(CMap::areaLowTable[2], nullptr);
    CMap::Unload();
    EXPECT_EQ(CMap::areaLowTable[0], nullptr);
}

// The terrain shadow under a point is the chunk's shadow bit at 1.92 bits a
// yard from the map's corner: column from world y, row from world x, the
// column's low three bits choosing the bit of the byte.
TEST_F(TerrainQuery, ShadowFollowsTheChunksShadowBits) {
    const uint32_t enables = MapWorldParams().enables;
    MapWorldParams().enables |= WORLD_ENABLE_MAP_SHADOWS;
    ASSERT_TRUE(LoadAll());
    ASSERT_FALSE(Desc().hills.empty());
    const MapHill& hill = Desc().hills[0];
    uint32_t shadowed = 0, lit = 0;
    const float step = (100.0f / 3.0f) / 64.0f;
    for (float x = hill.x - hill.radius; x < hill.x + hill.radius; x += 7.0f * step) {
        for (float y = hill.y - hill.radius; y < hill.y + hill.radius; y += 5.0f * step) {
            CMapChunk* chunk = CMap::GetChunk(x, y);
            if (!chunk || !chunk->shadowMap) {
                continue;
            }
            // The centre of the shadow texel holding (x, y).
            const float row = std::floor((chunk->chunkPos.x - x) / step);
            const float col = std::floor((chunk->chunkPos.y - y) / step);
            const float cx = chunk->chunkPos.x - (row + 0.5f) * step;
            const float cy = chunk->chunkPos.y - (col + 0.5f) * step;
            const bool expect = MapDescShadow(Desc(), cx, cy);
            EXPECT_EQ(CMapQuery::QueryShadow(C3Vector(cx, cy, 0.0f)), expect ? 1 : 0) << cx << ", " << cy;
            (expect ? shadowed : lit) += 1;
        }
    }
    EXPECT_GT(shadowed, 10u);
    EXPECT_GT(lit, 10u);
    CMap::Unload();
    MapWorldParams().enables = enables;
}
