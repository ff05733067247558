// The map's load and unload over written maps: a map that is one building
// places it from the whole-map file in world axes under the map's own
// descending ids (-2 for the first such map of a run, -3 for the next), and
// the texture-use estimate counts the combined textures of the shader path.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include "../gx/GxDrawWatch.h"
#include "TerrainFixture.h"
#include "archive/FileLayer.h"
#include "map/CMapObj.h"
#include "map/MapInternal.h"
#include "map/MapDoodadDef.h"
#include "map/MapEntity.h"
#include "map/MapLiquid.h"
#include "map/MapLight.h"
#include "map/MapModel.h"
#include "map/MapObjDef.h"
#include "map/MapRender.h"
#include "textures/Textures.h"

using namespace terrain_test;

namespace {

class MapLoad : public TerrainSuite {
protected:
    static void SetUpTestSuite() {
        TerrainSuite::SetUpTestSuite();
        MapDesc hall;
        std::string error;
        ASSERT_TRUE(
            MapDescParse("map OneHall\ntiles 0 0 0 0\n"
                         "global World\\wmo\\Fixture\\Hall.wmo 100 200 30 90 4242 24\n",
                         hall, error))
            << error;
        ASSERT_TRUE(MapWriteAll(hall, s_data));
        QFile::RebuildHash();
        CMap::Initialize();
    }
    static void TearDownTestSuite() {
        CMap::Destroy();
        TerrainSuite::TearDownTestSuite();
        QFileClearHash();
    }
    void TearDown() override {
        MapWorldParams().enables &= ~uint32_t(WORLD_ENABLE_PIXEL_SHADERS);
        if (CMap::bActive) {
            CMap::Unload();
        }
        MapChunkTexFreeLists();
        TerrainSuite::TearDown();
    }

    // The one placement the map owns, or null.
    static CMapObjDef* GlobalPlacement() {
        CMapBaseObjLink* link = CMap::mapObjDefLinkList.Head();
        if (!link || CMap::mapObjDefLinkList.Next(link)) {
            return nullptr;
        }
        return static_cast<CMapObjDef*>(link->owner);
    }
};

}  // namespace

TEST_F(MapLoad, TheOneBuildingMapPlacesItInWorldAxesUnderTheMapsOwnIds) {
    // The ids count from the map's start-up, and the other tests of the
    // suite load maps too: start the map again so this load is the first.
    CMap::Destroy();
    CMap::Initialize();
    SetAreaOfInterest(100.0f, 200.0f, 1);
    ASSERT_TRUE(CMap::Load("OneHall", 2));
    EXPECT_EQ(CMap::bDungeon, 1);
    CMapObjDef* def = GlobalPlacement();
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(int32_t(def->uniqueId), -2) << "the file's id 4242 is not used";
    EXPECT_EQ(CMapObjDef::Find(4242), nullptr);
    EXPECT_NEAR(def->position.x, 100.0f, 1e-3f);
    EXPECT_NEAR(def->position.y, 200.0f, 1e-3f);
    EXPECT_NEAR(def->position.z, 30.0f, 1e-3f);
    EXPECT_NEAR(def->aaBox.b.x, 76.0f, 1e-3f);
    EXPECT_NEAR(def->aaBox.t.y, 224.0f, 1e-3f);
    ASSERT_NE(def->mapObj, nullptr);
    EXPECT_FALSE(def->mapObj->LoadFailed());
    CMap::Unload();
    EXPECT_EQ(CMap::mapObjDefLinkList.Head(), nullptr);

    // The counter is set only at start-up: the next load takes the next id,
    // and a game object's placement the one after.
    ASSERT_TRUE(CMap::Load("OneHall", 2));
    def = GlobalPlacement();
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(int32_t(def->uniqueId), -3);
    CMapObjDef* moving = CMapObjDef::Create(kWmoFixtureName, C3Vector(10.0f, 10.0f, 0.0f), 0.0f, 1);
    EXPECT_EQ(int32_t(moving->uniqueId), -4);
    CMapObjDef::Purge(moving);
    // Game objects' doodads draw from the same counter, each its own id.
    CMapDoodadDef* rock =
        CMapDoodadDef::CreateForGame("World\\Doodads\\Fixture\\Rock.mdx", C3Vector(10.0f, 10.0f, 0.0f), 0.0f, 1);
    CMapDoodadDef* stone =
        CMapDoodadDef::CreateForGame("World\\Doodads\\Fixture\\Rock.mdx", C3Vector(20.0f, 10.0f, 0.0f), 0.0f, 1);
    EXPECT_EQ(int32_t(rock->uniqueId), -5);
    EXPECT_EQ(int32_t(stone->uniqueId), -6);
    CMapDoodadDef::Purge(rock);
    CMapDoodadDef::Purge(stone);
}

// A damaged placement record (a position that is not a number) is placed
// at the frame's origin without extent, with a message, never trusted.
TEST_F(MapLoad, ADamagedPlacementIsRefusedWithAMessage) {
    MapDesc hall;
    std::string error;
    ASSERT_TRUE(
        MapDescParse("map BadHall\ntiles 0 0 0 0\n"
                     "global World\\wmo\\Fixture\\Hall.wmo 100 200 30 90 4242 24\n",
                     hall, error))
        << error;
    ASSERT_TRUE(MapWriteAll(hall, s_data));
    std::vector<uint8_t> wdt = MapWriteWdt(hall);
    size_t modf = 0;
    for (size_t i = 0; i + 4 <= wdt.size(); ++i) {
        if (std::memcmp(&wdt[i], "FDOM", 4) == 0) {
            modf = i + 8;
        }
    }
    ASSERT_NE(modf, 0u);
    const float nan = std::nanf("");
    std::memcpy(&wdt[modf + 12], &nan, 4);
    std::ofstream(DataPath("World/Maps/BadHall/BadHall.wdt"), std::ios::binary)
        .write(reinterpret_cast<const char*>(wdt.data()), std::streamsize(wdt.size()));
    QFile::RebuildHash();
    CMap::ClearLastError();
    SetAreaOfInterest(0.0f, 0.0f, 1);
    ASSERT_TRUE(CMap::Load("BadHall", 3));
    CMapObjDef* def = GlobalPlacement();
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->position.x, 0.0f);
    EXPECT_EQ(def->position.z, 0.0f);
    EXPECT_NE(std::string(CMap::LastError()).find("bad position"), std::string::npos) << CMap::LastError();
}

// The whole-map file gives each tile only whether it exists: other flag
// bits (the run-time "requested" bit among them) and the entry's second
// word, the run-time read slot, are not taken from the file, so the tiles
// of such a file load like any other.
TEST_F(MapLoad, OnlyTheExistsBitOfATileEntryIsTakenFromTheFile) {
    MapDesc desc = FixtureDesc();
    desc.name = "Flagged";
    ASSERT_TRUE(MapWriteAll(desc, s_data));
    std::vector<uint8_t> wdt = MapWriteWdt(desc);
    size_t main = 0;
    for (size_t i = 0; i + 4 <= wdt.size(); ++i) {
        if (std::memcmp(&wdt[i], "NIAM", 4) == 0) {
            main = i + 8;
        }
    }
    ASSERT_NE(main, 0u);
    uint32_t flagged = 0;
    for (size_t e = 0; e < 4096; ++e) {
        uint8_t* entry = &wdt[main + 8 * e];
        if (entry[0] & 1) {
            entry[0] = 0xFF;
            std::memset(entry + 4, 0xEE, 4);
            ++flagged;
        }
    }
    ASSERT_GT(flagged, 0u);
    std::ofstream(DataPath("World/Maps/Flagged/Flagged.wdt"), std::ios::binary)
        .write(reinterpret_cast<const char*>(wdt.data()), std::streamsize(wdt.size()));
    QFile::RebuildHash();
    SetAreaOfInterest(16533.333f, 16533.333f, 1);
    ASSERT_TRUE(CMap::Load("Flagged", 4));
    ASSERT_NE(CMap::areaLinkList.Head(), nullptr) << "the tiles were read";
    for (uint32_t i = 0; i < 4096; ++i) {
        EXPECT_EQ(CMap::areaInfo[i].flags & ~uint32_t(SMAreaInfo::FLAG_EXISTS | SMAreaInfo::FLAG_REQUESTED), 0u) << i;
    }
}

// Once a terrain doodad's model has loaded, the doodad in the ground's
// shadow is drawn at half the sun, and the chunks it stands on grow to its
// top, so culling a chunk never hides a doodad taller than its ground.
TEST_F(MapLoad, ALoadedDoodadTakesTheGroundsShadowAndRaisesItsChunks) {
    MapDesc desc = FixtureDesc();
    desc.name = "Doodads";
    ASSERT_EQ(desc.doodads.size(), 1u);
    const MapDoodad lit = desc.doodads[0];
    ASSERT_FALSE(MapDescShadow(desc, lit.x, lit.y));
    // Deep in the hill's shadowed flank, away from the edge of the shadow.
    MapDoodad shaded = lit;
    shaded.uniqueId = lit.uniqueId + 1;
    ASSERT_EQ(desc.hills.size(), 1u);
    shaded.x = desc.hills[0].x - 0.5f * desc.hills[0].radius;
    shaded.y = desc.hills[0].y - 0.5f * desc.hills[0].radius;
    ASSERT_TRUE(MapDescShadow(desc, shaded.x, shaded.y));
    shaded.z = 400.0f;  // far above any ground of the fixture
    desc.shadows = true;
    desc.doodads.push_back(shaded);
    ASSERT_TRUE(MapWriteAll(desc, s_data));
    QFile::RebuildHash();
    SetAreaOfInterest(16700.0f, 16700.0f, 12);
    // The shadow is read with the map's shadows on.
    const uint32_t enables = MapWorldParams().enables;
    MapWorldParams().enables |= WORLD_ENABLE_MAP_SHADOWS;
    const bool loaded = CMap::Load("Doodads", 5);
    MapWorldParams().enables = enables;
    ASSERT_TRUE(loaded);
    CMapDoodadDef* sun = CMapDoodadDef::Find(lit.uniqueId, 0);
    CMapDoodadDef* shade = CMapDoodadDef::Find(shaded.uniqueId, 0);
    ASSERT_NE(sun, nullptr);
    ASSERT_NE(shade, nullptr);
    EXPECT_NE(shade->flags & CMapBaseObj::Flag_Complete, 0u);
    EXPECT_FLOAT_EQ(sun->shadowFactor, 1.0f);
    EXPECT_FLOAT_EQ(shade->shadowFactor, 0.5f);
    ASSERT_GT(shade->aaBox.t.z, 400.0f);
    uint32_t chunks = 0;
    for (CMapBaseObjLink* link = shade->parentLinkList.Head(); link; link = shade->parentLinkList.Next(link)) {
        if (link->parent && (link->parent->GetType() & CMapBaseObj::Type_Chunk)) {
            EXPECT_GE(link->parent->aaBox.t.z, shade->aaBox.t.z);
            ++chunks;
        }
    }
    EXPECT_GT(chunks, 0u);
}

// The load's one synchronous update reads every existing tile of the guard
// band, also those no chunk of the chunk rectangle lies in, and creates every
// chunk of the chunk rectangle; an update with the purge flag set (a jump)
// frees every tile before the area is requested again.
TEST_F(MapLoad, TheLoadReadsTheGuardBandsTilesAndAJumpPurgesThem) {
    SetAreaOfInterest(16650.0f, 16650.0f, 1);  // chunks 11 to 13 of tile (0, 0)
    ASSERT_TRUE(CMap::Load("Fixture", 1));
    for (uint32_t tile : {0u, 1u, 64u, 65u}) {
        EXPECT_NE(CMap::areaTable[tile], nullptr) << tile;
    }
    CMapArea* area = CMap::areaTable[0];
    ASSERT_NE(area, nullptr);
    for (int32_t r = 11; r <= 13; ++r) {
        for (int32_t c = 11; c <= 13; ++c) {
            EXPECT_NE(area->chunkTable[r * 16 + c], nullptr) << r << "," << c;
        }
    }
    // Updates until the guard band's margin is complete: then an update
    // without a jump makes nothing, and one with the purge flag makes the
    // chunk rectangle's chunks again.
    for (int i = 0; i < 100; ++i) {
        CMap::Update(0);
        if (CMap::statChunksCreated == 0 && CMap::statChunksDeferred == 0) {
            break;
        }
    }
    ASSERT_EQ(CMap::statChunksCreated, 0u);
    ASSERT_EQ(CMap::statChunksDeferred, 0u);
    MapWorldParams().prepareAll = 1;
    CMap::Update(0);
    MapWorldParams().prepareAll = 0;
    EXPECT_GE(CMap::statChunksCreated, 9u);
}

// With the terrain shader each chunk's one combined texture stands for its
// alpha and shadow maps: 16384 bytes a chunk, nothing else counted.
TEST_F(MapLoad, TextureUseCountsTheCombinedTextures) {
    MapChunkTexFreeLists();
    MapWorldParams().enables |= WORLD_ENABLE_PIXEL_SHADERS;
    SetAreaOfInterest(16533.333f, 16533.333f, 1);
    ASSERT_TRUE(CMap::Load("Fixture", 1));
    ASSERT_TRUE(CMap::enableTerrainShader) << "the suite's data ships the terrain programs";
    int32_t chunks = 0;
    for (CMapBaseObjLink* l = CMap::areaLinkList.Head(); l; l = CMap::areaLinkList.Next(l)) {
        CMapArea* area = static_cast<CMapArea*>(l->owner);
        for (CMapChunk* chunk : area->chunkTable) {
            if (chunk) {
                ASSERT_NE(chunk->shaderGxTexture, nullptr);
                EXPECT_EQ(chunk->shadowGxTexture, nullptr);
                ++chunks;
            }
        }
    }
    ASSERT_GT(chunks, 0);
    EXPECT_EQ(CMap::GetTextureUseage(), chunks * 16384);
}

// A load and a preload end by asking the model and texture layers whether a
// read is still parked; one that is, is reported and the map stays usable.
TEST_F(MapLoad, LoadAndPreloadAskWhetherEveryModelHasLoaded) {
    static int asked = 0;
    static bool allIn = true;
    MAPMODELFUNCS funcs = MapModelFuncs();
    funcs.ModelAllLoaded = [] {
        ++asked;
        return allIn;
    };
    MapSetModelFuncs(&funcs);
    SetAreaOfInterest(100.0f, 200.0f, 1);
    asked = 0;
    allIn = true;
    CMap::ClearLastError();
    ASSERT_TRUE(CMap::Load("OneHall", 2));
    EXPECT_EQ(asked, 1);
    EXPECT_STREQ(CMap::LastError(), "");
    allIn = false;
    CMap::Preload();
    EXPECT_EQ(asked, 2);
    EXPECT_NE(std::string(CMap::LastError()).find("ModelAllLoaded()"), std::string::npos) << CMap::LastError();
    EXPECT_TRUE(CMap::bActive);
    MapSetModelFuncs(nullptr);
}

// A preload and an unload destroy the device textures parked for reuse:
// the next map starts without the last one's.
TEST_F(MapLoad, PreloadAndUnloadDestroyTheParkedDeviceTextures) {
    auto parked = [] {
        uint32_t total = 0;
        for (uint32_t w = 0; w < 5; ++w) {
            for (uint32_t h = 0; h < 5; ++h) {
                total += TextureGxCacheCount(w, h);
            }
        }
        return total;
    };
    auto park = [] {
        CGxTex* tex = TextureAllocGxTex(64, 64, GxTex_Argb8888, CGxTexFlags(GxTex_Linear, 0, 0, 0, 0, 0, 1), nullptr,
                                        UpdateTextureDefault, PIXEL_ARGB8888);
        ASSERT_NE(tex, nullptr);
        TextureFreeGxTex(tex);
    };
    SetAreaOfInterest(100.0f, 200.0f, 1);
    ASSERT_TRUE(CMap::Load("OneHall", 2));
    park();
    ASSERT_GT(parked(), 0u);
    CMap::Preload();
    EXPECT_EQ(parked(), 0u) << "after the preload";
    park();
    ASSERT_GT(parked(), 0u);
    CMap::Unload();
    EXPECT_EQ(parked(), 0u) << "after the unload";
}

// A load creates the sun and updates it at once, so it takes its place in
// the directional lights' order (a link with no parent).
TEST_F(MapLoad, LoadUpdatesTheSunItCreates) {
    SetAreaOfInterest(100.0f, 200.0f, 1);
    ASSERT_TRUE(CMap::Load("OneHall", 2));
    ASSERT_NE(CMapLights::sunLight, nullptr);
    CMapBaseObjLink* link = CMapLights::sunLight->parentLinkList.Head();
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->parent, nullptr);
}

// Every map list is empty once the map is destroyed: an entity left
// registered stops the destroy.
TEST_F(MapLoad, DestroyStopsOnAnEntityLeftRegistered) {
    EXPECT_DEATH(
        {
            CMapEntity entity;
            CMap::Destroy();
        },
        "CMapEntity::First\\(\\) == 0");
}

// A placement still linked to a chunk or to the map is never freed.
TEST_F(MapLoad, FreeingAStillLinkedPlacementStops) {
    EXPECT_DEATH(
        {
            CMapObjDef* def = CMap::AllocMapObjDef();
            CMap::AllocBaseObjLink(def);
            CMap::FreeMapObjDef(def);
        },
        "mapObjDef->parentLinkList.Head\\(\\) == 0");
}

// A tile or chunk is freed only once its purge has emptied it: a tile that
// still lists a chunk, or a chunk that still has a layer, stops.
TEST_F(MapLoad, FreeingATileOrChunkThatStillHoldsPartsStops) {
    EXPECT_DEATH(
        {
            CMapArea* area = CMap::AllocArea();
            CMapChunk* chunk = CMap::AllocChunk();
            CMapBaseObjLink* link = CMap::AllocBaseObjLink(chunk);
            link->parent = area;
            area->chunkLinkList.LinkNode(link, LINK_BEFORE, nullptr);
            CMap::FreeArea(area);
        },
        "area->chunkLinkList.Head\\(\\) == 0");
    EXPECT_DEATH(
        {
            CMapChunk* chunk = CMap::AllocChunk();
            chunk->nLayers = 1;
            CMap::FreeChunk(chunk);
        },
        "chunk->nLayers == 0");
}

// A tile's texture names, in MTEX order: with specular terrain each takes
// "_s" before its extension, which a name of 257 characters still may but
// not one of 258 or one without an extension; a tile holds at most 96.
TEST_F(MapLoad, TileTexturesTakeTheSpecularNamesAndAtMostNinetySix) {
    auto block = [](const std::vector<std::string>& names) {
        std::string b;
        for (const std::string& n : names) {
            b += n;
            b.push_back('\0');
        }
        return b;
    };
    CMapArea* area = CMap::AllocArea();
    QStrCopy(area->path, "World\\Maps\\Test\\Test_0_0.adt", sizeof area->path);
    auto load = [&](const std::vector<std::string>& names) {
        std::string b = block(names);
        area->Purge();
        return area->LoadTextures(reinterpret_cast<const uint8_t*>(b.data()), uint32_t(b.size()));
    };
    const int32_t specular = CMap::enableSpecularTerrain;
    CMap::enableSpecularTerrain = 0;
    ASSERT_TRUE(load({"Tileset\\Fixture\\Grass.ztx", "Tileset\\Fixture\\Rock.ztx"}));
    EXPECT_EQ(area->texIdCount, 2u);
    EXPECT_EQ(area->texCount, 2);
    EXPECT_TRUE(TextureIsSame(area->texIdTable[0], "Tileset\\Fixture\\Grass.ztx"));
    EXPECT_TRUE(TextureIsSame(area->texIdTable[1], "Tileset\\Fixture\\Rock.ztx"));
    std::vector<std::string> many;
    for (int i = 0; i < 97; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Tileset\\T%02d.ztx", i);
        many.push_back(name);
    }
    EXPECT_FALSE(load(many));
    EXPECT_EQ(area->texIdCount, 0u) << "a refused tile keeps no texture";
    many.pop_back();
    ASSERT_TRUE(load(many));
    EXPECT_EQ(area->texIdCount, 96u);

    CMap::enableSpecularTerrain = 1;
    const bool specularNames = load({"Tileset\\A.ztx"});
    const bool longest = load({std::string(253, 'n') + ".ztx"});  // 257 characters
    const bool tooLong = load({std::string(254, 'n') + ".ztx"});  // 258
    const bool noDot = load({"Tileset\\NoExtension"});
    CMap::enableSpecularTerrain = 0;
    ASSERT_TRUE(specularNames);
    EXPECT_TRUE(longest);
    EXPECT_FALSE(tooLong);
    EXPECT_FALSE(noDot);
    ASSERT_TRUE(load({"Tileset\\Fixture\\Grass.ztx"}));
    EXPECT_TRUE(TextureIsSame(area->texIdTable[0], "Tileset\\Fixture\\Grass.ztx"));
    CMap::enableSpecularTerrain = 1;
    ASSERT_TRUE(load({"Tileset\\Fixture\\Grass.ztx"}));
    EXPECT_TRUE(TextureIsSame(area->texIdTable[0], "Tileset\\Fixture\\Grass_s.ztx"));
    CMap::enableSpecularTerrain = specular;
    area->Purge();
    CMap::FreeArea(area);
}

// A chunk's frame: the finest level of detail unless terrain detail is on
// and the chunk's near corner lies beyond lodDist from the camera plane;
// time out of the camera's bounds adds up, and a chunk in view starts again
// from 0. Its normals are the file's bytes over 127: a gentle slope stands
// almost upright.
TEST_F(MapLoad, AChunksFrameChoosesItsDetailAndCountsItsTimeOutOfView) {
    SetAreaOfInterest(16950.0f, 16950.0f, 1);
    ASSERT_TRUE(CMap::Load("Fixture", 1));
    CMapChunk* chunk = CMap::GetChunk(16950.0f, 16950.0f);
    ASSERT_NE(chunk, nullptr);
    EXPECT_NEAR(chunk->normals[0].z, 1.0f, 0.002f);  // 127 / 127 on the plane
    MAPWORLDPARAMS& params = MapWorldParams();
    MAPVIEW& view = MapView();
    const MAPWORLDPARAMS savedParams = params;
    const MAPVIEW savedView = view;
    params.lodDist = 100.0f;
    params.lodMin = 2;
    params.lodMax = 3;
    params.tickTimeSec = 2.0f;
    view.chunkNearCornerIndex = 1;
    const float nearY = chunk->cornerPos[1].y;  // corner 0 lies 33 yards further along +y
    auto distance = [&](float d) { view.camPlaneXY = C4Plane(C3Vector(0.0f, 1.0f, 0.0f), d - nearY); };
    view.camFrustumBounds = CAaBox(C3Vector(0.0f, 0.0f, 0.0f), C3Vector(1.0f, 1.0f, 1.0f));  // far away
    struct Case {
        bool lodOn;
        float distance;
        uint32_t lod;
    };
    const Case cases[] = {{true, 150.0f, 2}, {false, 150.0f, 3}, {true, 50.0f, 3}, {true, 100.0f, 3}};
    chunk->idleTime = 0.0f;
    float idle = 0.0f;
    for (const Case& c : cases) {
        params.enables = c.lodOn ? (savedParams.enables | WORLD_ENABLE_LOD) : (savedParams.enables & ~WORLD_ENABLE_LOD);
        distance(c.distance);
        chunk->Update();
        idle += 2.0f;
        EXPECT_EQ(chunk->lod, c.lod) << c.lodOn << " " << c.distance;
        EXPECT_FLOAT_EQ(chunk->idleTime, idle);
    }
    view.camFrustumBounds = chunk->aaBox;
    chunk->Update();
    EXPECT_FLOAT_EQ(chunk->idleTime, 0.0f);
    params = savedParams;
    view = savedView;
}

// A chunk's mesh follows its key: its own level and each neighbour finer
// than it. A neighbour at the same level leaves the static mesh (41
// vertices renumbered at level 2); a finer one stitches the shared edge;
// a change of key rebuilds the pooled buffers at the next draw.
TEST_F(MapLoad, AChunksMeshFollowsItsOwnAndItsFinerNeighboursLevels) {
    MapChunkPoolSize(16 * 3480, 16 * 1536);
    SetAreaOfInterest(16750.0f, 16750.0f, 2);
    ASSERT_TRUE(CMap::Load("Fixture", 1));
    CMapChunk* chunk = CMap::GetChunk(16750.0f, 16750.0f);
    ASSERT_NE(chunk, nullptr);
    ASSERT_EQ(chunk->holes, 0u);
    for (CMapChunk* n : chunk->neighbor) {
        ASSERT_NE(n, nullptr);
        n->lod = 2;
    }
    const uint32_t enables = MapWorldParams().enables;
    MapWorldParams().enables |= WORLD_ENABLE_LOD;
    chunk->lod = 2;
    MapChunkRender(chunk);
    EXPECT_EQ(chunk->m_batch.m_count, 192u);
    EXPECT_EQ(chunk->m_batch.m_maxIndex, 40u) << "the static mesh";
    chunk->neighbor[1]->lod = 3;
    MapChunkRender(chunk);
    EXPECT_EQ(chunk->lodKey, (2u << 16) | (3u << 4));
    EXPECT_EQ(chunk->m_batch.m_count, 192u + 4 * 3) << "the edge towards neighbour 1 stitched";
    MapWorldParams().enables = enables & ~uint32_t(WORLD_ENABLE_LOD);
    MapChunkRender(chunk);
    EXPECT_EQ(chunk->m_batch.m_count, 192u) << "terrain detail off: nothing is stitched";
    MapWorldParams().enables = enables | WORLD_ENABLE_LOD;
    MapChunkRender(chunk);
    chunk->neighbor[1]->lod = 2;
    MapChunkRender(chunk);
    EXPECT_EQ(chunk->m_batch.m_count, 192u);
    MapWorldParams().enables = enables;
    for (CMapChunk* n : chunk->neighbor) {
        n->lod = 3;
    }
    chunk->lod = 3;
}

// The fixed-function passes of a shadowed chunk: one draw per layer, then,
// with terrain shadows on, the shadow pass in the day's shadow colour over
// the chunk's shadow texture; without shadows there is no such pass.
namespace {

std::vector<std::pair<uint32_t, void*>> s_chunkDraws;  // diffuse colour, stage 1 texture
std::vector<C44Matrix> s_stage0;                       // stage 0's texture matrix at each draw
void RecordChunkDraw() {
    CImVector diffuse;
    GxRsGet(GxRs_MatDiffuse, diffuse);
    s_chunkDraws.emplace_back(diffuse.value, g_theGxDevicePtr->RsValue(EGxRenderState(GxRs_Texture0 + 1)).AsPtr());
    C44Matrix m;
    GxXform(GxXform_Tex0, m);
    s_stage0.push_back(m);
}

}  // namespace

TEST_F(MapLoad, TheShadowPassDrawsInTheDaysShadowColour) {
    MapDesc desc = FixtureDesc();
    desc.name = "Shadowed";
    desc.shadows = true;
    ASSERT_TRUE(MapWriteAll(desc, s_data));
    QFile::RebuildHash();
    ASSERT_EQ(desc.hills.size(), 1u);
    const float x = desc.hills[0].x - 0.5f * desc.hills[0].radius;
    const float y = desc.hills[0].y - 0.5f * desc.hills[0].radius;
    ASSERT_TRUE(MapDescShadow(desc, x, y));
    SetAreaOfInterest(x, y, 1);
    MAPWORLDPARAMS& params = MapWorldParams();
    const MAPWORLDPARAMS saved = params;
    params.enables |= WORLD_ENABLE_MAP_SHADOWS;
    const bool loaded = CMap::Load("Shadowed", 6);
    ASSERT_TRUE(loaded);
    ASSERT_FALSE(CMap::enableTerrainShader);
    CMapChunk* chunk = CMap::GetChunk(x, y);
    ASSERT_NE(chunk, nullptr);
    ASSERT_NE(chunk->shadowGxTexture, nullptr);
    ASSERT_GT(chunk->nLayers, 0u);
    params.shadowColor = CImVector(0xFF204060u);
    params.shadowModGxTex = chunk->shadowGxTexture;  // any texture stands for the white one
    params.farFog = 1.0e6f;
    {
        GxDrawWatch watch(RecordChunkDraw);
        s_chunkDraws.clear();
        MapChunkRender(chunk);
        ASSERT_EQ(s_chunkDraws.size(), chunk->nLayers + 1);
        EXPECT_EQ(s_chunkDraws.back().first, 0xFF204060u);
        EXPECT_EQ(s_chunkDraws.back().second, chunk->shadowGxTexture);
        EXPECT_EQ(s_chunkDraws.front().first, 0xFFFFFFFFu);
        params.enables &= ~uint32_t(WORLD_ENABLE_MAP_SHADOWS);
        s_chunkDraws.clear();
        MapChunkRender(chunk);
        EXPECT_EQ(s_chunkDraws.size(), chunk->nLayers);
    }
    params = saved;
}

// An animated layer's coordinates move by its direction's offset over its
// speed's divisor: (-v.y, -v.x) / divisor cells (speed 2 divides by 32).
TEST_F(MapLoad, AnAnimatedLayerMovesByItsDirectionOverItsSpeed) {
    SetAreaOfInterest(16950.0f, 16950.0f, 1);
    ASSERT_TRUE(CMap::Load("Fixture", 1));
    ASSERT_FALSE(CMap::enableTerrainShader);
    CMapChunk* chunk = CMap::GetChunk(16950.0f, 16950.0f);
    ASSERT_NE(chunk, nullptr);
    ASSERT_GT(chunk->nLayers, 0u);
    MAPWORLDPARAMS& params = MapWorldParams();
    const MAPWORLDPARAMS saved = params;
    params.farFog = 1.0e6f;
    params.texVect[5] = C4Vector(0.5f, 0.25f, 0.0f, 0.0f);
    CChunkLayer* layer = chunk->layerList[0];
    const uint16_t flags = layer->flags;
    C44Matrix plain, moved;
    {
        GxDrawWatch watch(RecordChunkDraw);
        s_stage0.clear();
        MapChunkRender(chunk);
        ASSERT_FALSE(s_stage0.empty());
        plain = s_stage0.front();
        layer->flags = uint16_t(flags | MAPLAYER_ANIMATED | 5 | (2u << MAPLAYER_ANIM_SPEED_SHIFT));
        s_stage0.clear();
        MapChunkRender(chunk);
        ASSERT_FALSE(s_stage0.empty());
        moved = s_stage0.front();
    }
    layer->flags = flags;
    params = saved;
    EXPECT_NEAR(moved.m30 - plain.m30, -0.25f / 32.0f, 1e-4f);
    EXPECT_NEAR(moved.m31 - plain.m31, -0.5f / 32.0f, 1e-4f);
}

// A liquid's texture frame follows the clock: 30 frames per loop of 1.25
// seconds, so a call 625 ms later shows the frame 15 further on, and one a
// whole loop later the same frame.
TEST_F(MapLoad, LiquidTextureFramesFollowTheClock) {
    static uint64_t s_us = 0;
    OsTimeSetMonotonicSource([] { return s_us; });
    auto at = [](uint32_t ms) {
        s_us = uint64_t(ms) * 1000u;
        bool loaded = false;
        return MapGetLiquidTexture(4, &loaded);
    };
    std::vector<HTEXTURE__*> frames;
    for (uint32_t k = 0; k < 30; ++k) {
        frames.push_back(at(1250000u + k * 1250u / 30u + 20u));  // inside frame k
    }
    for (uint32_t k = 0; k < 30; ++k) {
        const uint32_t t = 1250000u + k * 1250u / 30u + 20u;
        EXPECT_EQ(at(t + 625u), frames[(k + 15) % 30]) << k;
        EXPECT_EQ(at(t + 1250u), frames[k]) << k;
        for (uint32_t j = 0; j < k; ++j) {
            EXPECT_NE(frames[j], frames[k]) << j << " " << k;
        }
    }
    OsTimeSetMonotonicSource(nullptr);
}

// A load reports its progress to the callback it was given, in order, and
// the callback serves that one load only; without one nothing is reported.
TEST_F(MapLoad, ProgressArrivesInOrderForTheOneLoadThatAskedForIt) {
    static std::vector<std::pair<float, void*>> seen;
    seen.clear();
    int tag = 0;
    CMap::loadProgressCallback = [](float fraction, void* param) { seen.emplace_back(fraction, param); };
    CMap::loadProgressParam = &tag;
    SetAreaOfInterest(16533.333f, 16533.333f, 1);
    ASSERT_TRUE(CMap::Load("Fixture", 1));
    const std::vector<float> expected = {0.1f, 0.25f, 0.5f, 1.0f};
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(seen[i].first, expected[i]) << "report " << i;
        EXPECT_EQ(seen[i].second, &tag);
    }
    EXPECT_EQ(CMap::loadProgressCallback, nullptr);
    EXPECT_EQ(CMap::bPreload, 0);
    CMap::Unload();
    seen.clear();
    ASSERT_TRUE(CMap::Load("Fixture", 1));
    EXPECT_TRUE(seen.empty());
}

// Without the terrain shader a chunk counts its shadow map and each
// alpha-mapped layer at 8192 bytes (2048 at the low mip level); once the
// tiles are gone only the recycled textures count, at the same rate.
TEST_F(MapLoad, TextureUseCountsShadowAndAlphaMapsThenTheRecycledOnes) {
    const uint32_t enables = MapWorldParams().enables;
    for (uint32_t mip : {0u, 1u}) {
        SCOPED_TRACE(mip);
        MapChunkTexFreeLists();
        MapWorldParams().shadowMipLevel = mip;
        MapWorldParams().alphaMipLevel = mip;
        MapWorldParams().enables |= WORLD_ENABLE_MAP_SHADOWS;
        SetAreaOfInterest(16533.333f, 16533.333f, 1);
        ASSERT_TRUE(CMap::Load("Fixture", 1));
        ASSERT_FALSE(CMap::enableTerrainShader);
        int32_t shadows = 0, alphas = 0;
        for (CMapBaseObjLink* l = CMap::areaLinkList.Head(); l; l = CMap::areaLinkList.Next(l)) {
            for (CMapChunk* chunk : static_cast<CMapArea*>(l->owner)->chunkTable) {
                if (!chunk) {
                    continue;
                }
                EXPECT_EQ(chunk->shaderGxTexture, nullptr);
                shadows += chunk->shadowGxTexture != nullptr;
                for (uint32_t i = 0; i < chunk->nLayers; ++i) {
                    alphas += (chunk->layerList[i]->flags & MAPLAYER_ALPHAMAP) != 0;
                }
            }
        }
        ASSERT_GT(shadows, 0) << "the fixture's chunks carry shadow maps";
        ASSERT_GT(alphas, 0) << "the fixture's chunks carry alpha-mapped layers";
        const int32_t rate = mip == 1 ? 2048 : 8192;
        EXPECT_EQ(CMap::GetTextureUseage(), (shadows + alphas) * rate);
        CMap::Unload();
        EXPECT_EQ(CMap::GetTextureUseage(), (shadows + alphas) * rate) << "every texture went to the recycling lists";
    }
    MapWorldParams().shadowMipLevel = 0;
    MapWorldParams().alphaMipLevel = 0;
    MapWorldParams().enables = enables;
    MapChunkTexFreeLists();
}

// Chunk layers are recycled: a layer made for an empty free list leaves the
// free count where it was, and the layer freed last is the one reused first.
TEST_F(MapLoad, ChunkLayersAreRecycledMostRecentlyFreedFirst) {
    std::vector<CChunkLayer*> held;  // whatever the list held before
    while (CMap::chunkLayerFreeList.Head() != nullptr) {
        held.push_back(CMap::GetLayer());
    }
    const uint32_t used = CMap::counts[3];
    const uint32_t free = CMap::freeCounts[3];
    CChunkLayer* a = CMap::GetLayer();
    EXPECT_EQ(CMap::counts[3], used + 1);
    EXPECT_EQ(CMap::freeCounts[3], free) << "a new layer passes through the free list";
    CChunkLayer* b = CMap::GetLayer();
    CMap::FreeLayer(a);
    CMap::FreeLayer(b);
    EXPECT_EQ(CMap::counts[3], used);
    EXPECT_EQ(CMap::freeCounts[3], free + 2);
    EXPECT_EQ(CMap::GetLayer(), b);
    EXPECT_EQ(CMap::GetLayer(), a);
    CMap::FreeLayer(a);
    CMap::FreeLayer(b);
    for (CChunkLayer* layer : held) {
        CMap::FreeLayer(layer);
    }
}

// A chunk's liquid records follow its kind flags in slot order with nothing
// between them: a chunk with river and ocean holds two, the ocean's 804
// bytes after the river's.
TEST_F(MapLoad, EachLiquidKindOfAChunkTakesTheNextRecord) {
    MapDesc wet;
    std::string error;
    ASSERT_TRUE(
        MapDescParse("map TwoWaters\ntiles 0 0 0 0\nplane -10 0 0\n"
                     "river 0 0 1 1 5\nocean 1 1 2 2 -3\n",
                     wet, error))
        << error;
    ASSERT_TRUE(MapWriteAll(wet, s_data));
    QFile::RebuildHash();
    // Every chunk looked at lies in the area of interest, which the load
    // creates whole; the guard band's chunks wait on the update's time budget.
    SetAreaOfInterest(17040.0f, 17040.0f, 2);
    ASSERT_TRUE(CMap::Load("TwoWaters", 4));
    struct Case {
        int32_t col, row;
        bool river, ocean;
    } cases[] = {{0, 0, true, false}, {1, 1, true, true}, {2, 2, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.col);
        CMapArea* area = CMap::areaTable[0];
        ASSERT_NE(area, nullptr);
        CMapChunk* chunk = area->chunkTable[c.row * 16 + c.col];
        ASSERT_NE(chunk, nullptr);
        ASSERT_EQ(chunk->liquids[LQ_RIVER] != nullptr, c.river);
        ASSERT_EQ(chunk->liquids[LQ_OCEAN] != nullptr, c.ocean);
        if (c.river) {
            EXPECT_EQ(chunk->liquids[LQ_RIVER]->minHeight, 5.0f);
        }
        if (c.ocean) {
            EXPECT_EQ(chunk->liquids[LQ_OCEAN]->minHeight, -3.0f);
            EXPECT_EQ(chunk->liquids[LQ_OCEAN]->localVerts[0].z, -3.0f - chunk->chunkPos.z);
        }
    }
}

// Each update starts the frame's query counters at zero and forgets the
// object whose lights were selected last.
TEST_F(MapLoad, AnUpdateClearsTheFramesCountersAndTheLastLitObject) {
    SetAreaOfInterest(16533.333f, 16533.333f, 1);
    ASSERT_TRUE(CMap::Load("Fixture", 1));
    int lit = 0;
    CMap::oldSelectLightParm = &lit;
    CMap::mapGetFacetsCount = 7;
    CMap::bspRecurseCount = 9;
    CMap::Update(0);
    EXPECT_EQ(CMap::oldSelectLightParm, nullptr);
    EXPECT_EQ(CMap::mapGetFacetsCount, 0u);
    EXPECT_EQ(CMap::bspRecurseCount, 0u);
}
