// Detail doodads without a device: the model reader on a small model and
// its damaged variants, and a chunk's scattering from its layers' ground
// effects over a tilted plane (every doodad on its cell's ground, at most
// two kinds, none in holes or masked cells, the same every time from the
// chunk's first seed, elsewhere after a release).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "archive/FileLayer.h"
#include "base/Bytes.h"
#include "db/ClientDB.h"
#include "map/DetailDoodad.h"
#include "map/Map.h"
#include "map/MapChunk.h"
#include "tools/dbc/DBCImage.h"
#include "tests/map/DetailModelFile.h"

using namespace NVeltrax;

using detailtest::DetailModel;

TEST(DetailDoodadModel, ReadsTheTextureAndTheGeometry) {
    std::vector<uint8_t> file = DetailModel(4, 6);
    std::string texture, error;
    CDetailDoodadGeom geom;
    ASSERT_TRUE(CDetailDoodad::ParseModel(file.data(), uint32_t(file.size()), texture, geom, error)) << error;
    EXPECT_EQ(texture, "World\\NoDXT\\Detail\\Grass.ztx");
    ASSERT_EQ(geom.vertices.size(), 4u);
    EXPECT_FLOAT_EQ(geom.vertices[3].position.x, 1.0f);
    EXPECT_FLOAT_EQ(geom.vertices[3].position.z, 1.0f);
    EXPECT_FLOAT_EQ(geom.vertices[2].texCoord.y, 1.0f);
    EXPECT_FLOAT_EQ(geom.vertices[1].normal.z, 1.0f);
    EXPECT_EQ(geom.indices, (std::vector<uint16_t>{0, 1, 2, 3, 0, 1}));
}

// The fade coordinate of a doodad at a depth, with the device's eye space
// (looking down -z): clutter is whole up to 66 % of the detail distance and
// gone at 99 %, falling linearly between.
TEST(DetailDoodadFade, RampCoordinateFromTheDepth) {
    const float D = 100.0f;
    const C44Matrix ramp = CDetailDoodad::RampMatrix(D);
    struct Case {
        float depth, s;
    } cases[] = {{16.0f, (16.0f - 66.0f) / 33.0f}, {66.0f, 0.0f}, {82.5f, 0.5f}, {99.0f, 1.0f}};
    for (const Case& c : cases) {
        for (float x : {-7.0f, 0.0f, 12.0f}) {
            C3Vector eye(x, 3.0f, -c.depth);
            EXPECT_NEAR((eye * ramp).x, c.s, 1e-4f) << c.depth;
        }
    }
    // Another distance scales the ramp with it.
    EXPECT_NEAR((C3Vector(0.0f, 0.0f, -33.0f) * CDetailDoodad::RampMatrix(50.0f)).x, 0.0f, 1e-4f);
}

TEST(DetailDoodadModel, RefusesDamagedFiles) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    };
    std::vector<Case> cases;
    std::vector<uint8_t> good = DetailModel(4, 6);
    cases.push_back({"empty", {}});
    std::vector<uint8_t> magic = good;
    magic[3] = 'Y';
    cases.push_back({"magic", magic});
    std::vector<uint8_t> texs = good;
    QStoreU32(&texs[20], 267);
    cases.push_back({"texture size", texs});
    cases.push_back({"two geosets", DetailModel(4, 6, 2)});
    std::vector<uint8_t> cut = good;
    cut.resize(cut.size() - 3);
    cases.push_back({"truncated", cut});
    std::vector<uint8_t> count = good;
    QStoreU32(&count[good.size() - (72 + 4 * 48 + 16 + 12) + 44], 0x7FFFFFFF);
    cases.push_back({"vertex count", count});
    std::vector<uint8_t> index = good;
    QStoreU16(&index[index.size() - 2], 9);
    cases.push_back({"index", index});
    cases.push_back({"no texture chunk", std::vector<uint8_t>(good.begin(), good.begin() + 16)});
    for (const Case& c : cases) {
        std::string texture, error;
        CDetailDoodadGeom geom;
        EXPECT_FALSE(CDetailDoodad::ParseModel(c.file.data(), uint32_t(c.file.size()), texture, geom, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

namespace {

constexpr float kS = 4.1666665f;

// A chunk of a plane z = 0.1 x (chunk-local) with one layer of ground
// effect 5: kinds 0, 1, 2 and none, two per cell (effect 6: the same with
// kind 0 in place of none).
class DetailScatter : public testing::Test {
protected:
    static void SetUpTestSuite() {
        std::vector<GroundEffectTextureRec> effects(2);
        std::memset(effects.data(), 0, sizeof(GroundEffectTextureRec) * effects.size());
        effects[0].m_ID = 5;
        effects[0].m_DoodadIdTags[0] = 0;
        effects[0].m_DoodadIdTags[1] = 1;
        effects[0].m_DoodadIdTags[2] = 2;
        effects[0].m_DoodadIdTags[3] = -1;
        effects[0].m_Density = 2;
        effects[1] = effects[0];
        effects[1].m_ID = 6;
        effects[1].m_DoodadIdTags[3] = 0;
        std::vector<uint8_t> image = DBCImageOf(effects);
        char error[256];
        ASSERT_EQ(g_groundEffectTextureDB.LoadFromMemory(image.data(), uint32_t(image.size()), error, sizeof error),
                  DBLOAD_LOADED)
            << error;
        std::vector<GroundEffectDoodadRec> doodads(3);
        const char* names[3] = {"Grass.mdl", "Flower.mdl", "Stone.mdl"};
        for (int i = 0; i < 3; ++i) {
            doodads[i].m_ID = i + 1;
            doodads[i].m_doodadIdTag = i;
            doodads[i].m_DoodadPath = names[i];
        }
        image = DBCImageOf(doodads);
        ASSERT_EQ(g_groundEffectDoodadDB.LoadFromMemory(image.data(), uint32_t(image.size()), error, sizeof error),
                  DBLOAD_LOADED)
            << error;
        CMap::Initialize();
        ASSERT_EQ(CDetailDoodad::doodadList.size(), 3u);
    }
    static void TearDownTestSuite() {
        CMap::Destroy();
        g_groundEffectTextureDB.Free();
        g_groundEffectDoodadDB.Free();
        QRegDestroy();     // the reports read their switches from the preferences
        QFileClearHash();  // the models were looked for (and not found)
    }
    void SetUp() override {
        m_chunk = CMap::AllocChunk();
        for (uint32_t y = 0; y <= 8; ++y) {
            for (uint32_t x = 0; x <= 8; ++x) {
                m_chunk->vertices[17 * y + x] = At(-float(y) * kS, -float(x) * kS);
            }
        }
        for (uint32_t y = 0; y < 8; ++y) {
            for (uint32_t x = 0; x < 8; ++x) {
                m_chunk->vertices[17 * y + 9 + x] = At(-(float(y) + 0.5f) * kS, -(float(x) + 0.5f) * kS);
            }
        }
        m_layer.effectId = 5;
        m_chunk->layerList[0] = &m_layer;
        m_chunk->nLayers = 1;
        m_chunk->seed.SetSeed(77);
        CDetailDoodad::density = 16;
    }
    void TearDown() override {
        if (m_chunk->detailDoodadInst) {
            CDetailDoodad::FreeInst(m_chunk->detailDoodadInst);
        }
        m_chunk->detailDoodadInst = nullptr;
        m_chunk->layerList[0] = nullptr;
        m_chunk->nLayers = 0;
        CMap::FreeChunk(m_chunk);
    }
    static C3Vector At(float x, float y) { return C3Vector(x, y, 0.1f * x); }

    std::vector<CDetailDoodadInstAdd> Scatter() {
        if (m_chunk->detailDoodadInst) {
            CDetailDoodad::FreeInst(m_chunk->detailDoodadInst);
        }
        m_chunk->detailDoodadInst = nullptr;
        CDetailDoodad::CreateChunkDoodads(m_chunk);
        std::vector<CDetailDoodadInstAdd> all;
        if (!m_chunk->detailDoodadInst) {
            return all;
        }
        for (const CDetailDoodadInstBatch& b : m_chunk->detailDoodadInst->batches) {
            all.insert(all.end(), b.adds.begin(), b.adds.end());
        }
        return all;
    }
    CMapChunk* m_chunk = nullptr;
    CChunkLayer m_layer;
};

}  // namespace

TEST_F(DetailScatter, DoodadsStandOnTheirCellsGround) {
    std::vector<CDetailDoodadInstAdd> adds = Scatter();
    ASSERT_FALSE(adds.empty());
    // Sixteen cells of two doodads: cells 4k + 0 to 4k + 3 offer kinds
    // (0, 1), (1, 2), (2, none) and (none, 0), of which 2 + 1 + 0 + 1 stay.
    EXPECT_EQ(adds.size(), 16u);
    std::set<uint32_t> kinds;
    for (const CDetailDoodadInstAdd& a : adds) {
        EXPECT_NEAR(a.position.z, 0.1f * a.position.x, 1e-3f);
        EXPECT_LE(a.position.x, 0.0f);
        EXPECT_GE(a.position.x, -8.0f * kS - 1e-3f);
        EXPECT_GT(a.plane.n.z, 0.0f);  // the ground faces up
        EXPECT_EQ(a.shadowed, 0u);
        kinds.insert(a.kind);
    }
    // Cell i offers kinds (i + j) mod 4 for its two doodads j: the first
    // cell brings kinds 0 and 1, which keep the two batches; kind 2 is
    // dropped wherever it comes up.
    EXPECT_EQ(kinds, (std::set<uint32_t>{0, 1}));
    const CDetailDoodadInst* inst = m_chunk->detailDoodadInst;
    EXPECT_NE(inst->batches[0].kind, inst->batches[1].kind);

    // A doodad of no kind still spends its two draws: with kind 0 in its
    // place the same seed puts every other doodad where it was, plus eight.
    m_layer.effectId = 6;
    m_chunk->seed.SetSeed(77);
    std::vector<CDetailDoodadInstAdd> filled = Scatter();
    m_layer.effectId = 5;
    EXPECT_EQ(filled.size(), 24u);
    for (const CDetailDoodadInstAdd& a : adds) {
        const bool found = std::any_of(filled.begin(), filled.end(), [&](const CDetailDoodadInstAdd& b) {
            return b.kind == a.kind && b.position.x == a.position.x && b.position.y == a.position.y;
        });
        EXPECT_TRUE(found) << a.position.x << ", " << a.position.y;
    }
}

TEST_F(DetailScatter, SameFirstScatterFromTheSeedAndAnotherAfterARelease) {
    std::vector<CDetailDoodadInstAdd> first = Scatter();
    std::vector<CDetailDoodadInstAdd> again = Scatter();  // the seed went on
    m_chunk->seed.SetSeed(77);
    std::vector<CDetailDoodadInstAdd> replay = Scatter();
    ASSERT_EQ(first.size(), replay.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_FLOAT_EQ(first[i].position.x, replay[i].position.x);
        EXPECT_FLOAT_EQ(first[i].position.y, replay[i].position.y);
        EXPECT_EQ(first[i].kind, replay[i].kind);
    }
    bool moved = first.size() != again.size();
    for (size_t i = 0; !moved && i < first.size(); ++i) {
        moved = first[i].position.x != again[i].position.x;
    }
    EXPECT_TRUE(moved);
}

TEST_F(DetailScatter, MasksHolesAndEffectsLeaveNothing) {
    struct Case {
        const char* what;
        void (*set)(CMapChunk*, CChunkLayer*);
        bool instance;
    } cases[] = {
        {"all holes", [](CMapChunk* c, CChunkLayer*) { c->holes = 0xFFFF; }, true},
        {"no-detail map", [](CMapChunk* c, CChunkLayer*) { std::memset(c->noDetailMap, 0xFF, 8); }, true},
        {"no effect", [](CMapChunk*, CChunkLayer* l) { l->effectId = 0xFFFF; }, true},
        {"unknown effect", [](CMapChunk*, CChunkLayer* l) { l->effectId = 999; }, true},
        {"no layers", [](CMapChunk* c, CChunkLayer*) { c->nLayers = 0; }, false},
    };
    for (const Case& c : cases) {
        m_chunk->holes = 0;
        std::memset(m_chunk->noDetailMap, 0, 8);
        m_layer.effectId = 5;
        m_chunk->nLayers = 1;
        c.set(m_chunk, &m_layer);
        EXPECT_TRUE(Scatter().empty()) << c.what;
        EXPECT_EQ(m_chunk->detailDoodadInst != nullptr, c.instance) << c.what;
    }
    m_chunk->holes = 0;
    std::memset(m_chunk->noDetailMap, 0, 8);
    m_layer.effectId = 5;
    m_chunk->nLayers = 1;
    // Shadowed everywhere: every doodad is marked.
    std::vector<uint8_t> shadow(512, 0xFF);
    m_chunk->shadowMap = shadow.data();
    std::vector<CDetailDoodadInstAdd> adds = Scatter();
    m_chunk->shadowMap = nullptr;
    ASSERT_FALSE(adds.empty());
    for (const CDetailDoodadInstAdd& a : adds) {
        EXPECT_EQ(a.shadowed, 1u);
    }
}

// A doodad is shadowed by the chunk's shadow bit under it: column from the
// yards along the chunk's columns (-y) and row from those along its rows
// (-x), 1.92 bits a yard.
TEST_F(DetailScatter, ShadowedByTheShadowBitUnderTheDoodad) {
    uint8_t shadow[512] = {};
    for (uint32_t row = 0; row < 64; ++row) {
        for (uint32_t col = 0; col < 64; ++col) {
            if (col < 24 && row >= 20) {
                shadow[row * 8 + col / 8] |= uint8_t(1u << (col & 7));
            }
        }
    }
    m_chunk->shadowMap = shadow;
    std::vector<CDetailDoodadInstAdd> adds = Scatter();
    m_chunk->shadowMap = nullptr;
    ASSERT_FALSE(adds.empty());
    uint32_t inShadow = 0;
    for (const CDetailDoodadInstAdd& a : adds) {
        const uint32_t col = std::min(uint32_t(1.92f * -a.position.y), 63u);
        const uint32_t row = std::min(uint32_t(1.92f * -a.position.x), 63u);
        EXPECT_EQ(a.shadowed, (col < 24 && row >= 20) ? 1u : 0u) << a.position.x << ", " << a.position.y;
        inShadow += a.shadowed;
    }
    EXPECT_GT(inShadow, 0u);
    EXPECT_LT(inShadow, adds.size());
}
