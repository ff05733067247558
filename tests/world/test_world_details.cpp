// Detail doodads through the world frame over the fixture map, its layers
// given ground effect 5 (grass and a flower whose model is missing): the
// chunk pass scatters them over the chunks drawn within the detail
// distance, the alpha pass draws and releases them, a density change frees
// them all, and a kind whose model is missing keeps its chunk's doodads
// hidden.

#include <cstring>

#include "WorldFixture.h"
#include "db/ClientDB.h"
#include "tests/map/DetailModelFile.h"
#include "tools/dbc/DBCImage.h"

using namespace world_test;

namespace {

const C3Vector kEye(16700.0f, 16690.0f, 60.0f);
const C3Vector kAt(16640.0f, 16630.0f, 40.0f);

class WorldDetails : public WorldSuite {
protected:
    static void SetUpTestSuite() {
        WorldSuite::SetUpTestSuite();
        std::vector<GroundEffectTextureRec> effects(2);
        std::memset(effects.data(), 0, sizeof(GroundEffectTextureRec) * effects.size());
        effects[0].m_ID = 5;
        for (int32_t& k : effects[0].m_DoodadIdTags) {
            k = 0;
        }
        effects[0].m_Density = 3;
        effects[1].m_ID = 6;
        for (int32_t& k : effects[1].m_DoodadIdTags) {
            k = 1;
        }
        std::vector<uint8_t> image = DBCImageOf(effects);
        char error[256];
        ASSERT_EQ(g_groundEffectTextureDB.LoadFromMemory(image.data(), uint32_t(image.size()), error, sizeof error),
                  DBLOAD_LOADED);
        std::vector<GroundEffectDoodadRec> doodads(2);
        doodads[0] = {1, 0, "Grass.mdl"};
        doodads[1] = {2, 1, "Flower.mdl"};  // no such file
        image = DBCImageOf(doodads);
        ASSERT_EQ(g_groundEffectDoodadDB.LoadFromMemory(image.data(), uint32_t(image.size()), error, sizeof error),
                  DBLOAD_LOADED);
        std::vector<uint8_t> model = detailtest::DetailModel(4, 6, 1, "Tileset\\Fixture\\Grass.ztx");
        const std::string dir = s_data + "World/NoDXT/Detail";
        ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
        FILE* f = std::fopen((dir + "/Grass.mdx").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(model.data(), 1, model.size(), f), model.size());
        std::fclose(f);
        QFile::RebuildHash();
        CDetailDoodad::Initialize();  // the table was empty when the map started
    }
    static void TearDownTestSuite() {
        g_groundEffectTextureDB.Free();
        g_groundEffectDoodadDB.Free();
        WorldSuite::TearDownTestSuite();
    }
    void SetUp() override {
        WorldSuite::SetUp();
        ASSERT_TRUE(CWorld::LoadMap("Fixture", 1, kAt, nullptr));
    }
    void TearDown() override {
        CWorld::UnloadMap();
        AsyncFileReadWaitAll();
        WorldSuite::TearDown();
    }
    static void Effect(uint16_t id) {
        for (CMapChunk* c = CMap::chunkList.Head(); c; c = CMap::chunkList.Next(c)) {
            for (uint32_t i = 0; i < c->nLayers; ++i) {
                c->layerList[i]->effectId = id;
            }
        }
    }
    // Frames until the models have been read; the last one drawn fully.
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            Frame(kEye, kAt, 0.0f, 5000);
            CWorld::Render();
            CWorld::RenderFootprints();
            CWorld::RenderAlpha();
            CWorld::RenderAlphaWater();
            AsyncFileReadWaitAll();
            AsyncFileReadPollHandler(nullptr, nullptr);
        }
    }
    struct Count {
        uint32_t withInst = 0, far = 0, drawn = 0;
    };
    static Count Survey() {
        Count n;
        for (CMapChunk* c = CMap::chunkList.Head(); c; c = CMap::chunkList.Next(c)) {
            if (!c->detailDoodadInst) {
                continue;
            }
            ++n.withInst;
            n.far += c->camDistance >= CDetailDoodad::distance ? 1 : 0;
            for (const CDetailDoodadInstBatch& b : c->detailDoodadInst->batches) {
                n.drawn += b.vertexBuf ? 1 : 0;
            }
        }
        return n;
    }
};

}  // namespace

TEST_F(WorldDetails, ScatteredNearTheCameraAndDrawnInTheAlphaPass) {
    Effect(5);
    Frames(3);
    const CDetailDoodadData* grass = CDetailDoodad::doodadList.at(0);
    ASSERT_TRUE(grass->loaded);
    ASSERT_NE(grass->geom, nullptr);
    Count n = Survey();
    EXPECT_GT(n.withInst, 3u);
    EXPECT_EQ(n.far, 0u);
    EXPECT_GT(n.drawn, 0u);  // baked into buffers by the alpha pass
    EXPECT_EQ(CWorldScene::sortTable.alphaChunkList.Head(), nullptr);

    // A new density frees every chunk's doodads; they come back when drawn.
    CWorld::SetDetailDoodadDensity(8);
    EXPECT_EQ(Survey().withInst, 0u);
    Frames(1);
    EXPECT_GT(Survey().withInst, 0u);
    CWorld::SetDetailDoodadDensity(16);
}

TEST_F(WorldDetails, AMissingModelKeepsItsKindHidden) {
    Effect(6);
    Frames(3);
    const CDetailDoodadData* flower = CDetailDoodad::doodadList.at(1);
    EXPECT_FALSE(flower->loaded);
    Count n = Survey();
    EXPECT_GT(n.withInst, 0u);
    EXPECT_EQ(n.drawn, 0u);
}

// A vertex buffer whose contents the device dropped is filled again at the
// next draw, and one that is still valid is left as it is. Each doodad's
// vertices are the model's moved to it, lit by its ground's normal, and
// grey when it stands in shadow.
TEST_F(WorldDetails, AnInvalidatedBatchBufferIsRefilledAtTheNextDraw) {
    Effect(5);
    Frames(3);
    CDetailDoodadInstBatch* batch = nullptr;
    for (CMapChunk* c = CMap::chunkList.Head(); c && !batch; c = CMap::chunkList.Next(c)) {
        if (c->detailDoodadInst && c->detailDoodadInst->batches[0].vertexBuf) {
            batch = &c->detailDoodadInst->batches[0];
        }
    }
    ASSERT_NE(batch, nullptr);
    ASSERT_TRUE(GxBufValid(batch->vertexBuf));
    ASSERT_GE(batch->adds.size(), 2u);
    batch->adds[0].shadowed = 1;
    batch->adds[1].shadowed = 0;
    batch->adds[1].plane.n = C3Vector(0.6f, 0.0f, 0.8f);
    GxBufInvalidate(batch->vertexBuf);
    batch->Render();
    EXPECT_TRUE(GxBufValid(batch->vertexBuf)) << "refilled";
    EXPECT_TRUE(GxBufValid(batch->indexBuf));

    const uint8_t* v = static_cast<const uint8_t*>(GxBufLock(batch->vertexBuf));
    ASSERT_NE(v, nullptr);
    const uint32_t perModel = 4;  // the fixture quad
    for (uint32_t k = 0; k < 2; ++k) {
        const CDetailDoodadInstAdd& a = batch->adds[k];
        for (uint32_t i = 0; i < perModel; ++i) {
            const uint8_t* r = v + 36 * (k * perModel + i);
            EXPECT_FLOAT_EQ(QLoadF32(r + 0), a.position.x + float(i & 1));
            EXPECT_FLOAT_EQ(QLoadF32(r + 8), a.position.z + float(i >> 1));
            EXPECT_FLOAT_EQ(QLoadF32(r + 12), a.plane.n.x);
            EXPECT_FLOAT_EQ(QLoadF32(r + 20), a.plane.n.z);
            EXPECT_EQ(QLoadU32(r + 24), k == 0 ? 0xFFC0C0C0u : 0xFFFFFFFFu);
        }
    }
    GxBufUnlock(batch->vertexBuf, 0);
}

// A chunk that stays out of the view gives back its vertex and index
// buffers and its doodads' buffers after 5 seconds, and its detail doodads
// after 10; drawn again, it gets both back.
TEST_F(WorldDetails, AChunkOutOfViewLetsGoOfItsBuffersAfterFiveSecondsAndItsDoodadsAfterTen) {
    Effect(5);
    Frames(3);
    // Chunks wholly on the far side of the eye: out of the view once the
    // camera turns round.
    std::vector<CMapChunk*> behind;
    for (CMapChunk* c = CMap::chunkList.Head(); c; c = CMap::chunkList.Next(c)) {
        if (c->m_vtxBuf && c->detailDoodadInst && c->aaBox.t.x < kEye.x - 40.0f && c->aaBox.t.y < kEye.y - 40.0f) {
            behind.push_back(c);
        }
    }
    ASSERT_FALSE(behind.empty());
    const C3Vector away = kEye + (kEye - kAt);
    auto turned = [&](float tick) {
        Frame(kEye, away, tick, 5000);
        CWorld::Render();
        CWorld::RenderAlpha();
    };
    turned(2.5f);
    turned(2.4f);  // 4.9 s out of view
    for (CMapChunk* c : behind) {
        EXPECT_NE(c->m_vtxBuf, nullptr);
        bool held = false;
        for (const CDetailDoodadInstBatch& b : c->detailDoodadInst->batches) {
            held = held || b.vertexBuf != nullptr;
        }
        EXPECT_TRUE(held);
    }
    turned(0.2f);  // 5.1 s
    for (CMapChunk* c : behind) {
        EXPECT_EQ(c->m_vtxBuf, nullptr);
        EXPECT_EQ(c->m_idxBuf, nullptr);
        ASSERT_NE(c->detailDoodadInst, nullptr) << "kept until 10 s";
        for (const CDetailDoodadInstBatch& b : c->detailDoodadInst->batches) {
            EXPECT_EQ(b.vertexBuf, nullptr);
        }
    }
    turned(4.8f);  // 9.9 s
    for (CMapChunk* c : behind) {
        EXPECT_NE(c->detailDoodadInst, nullptr);
    }
    turned(0.2f);  // 10.1 s
    for (CMapChunk* c : behind) {
        EXPECT_EQ(c->detailDoodadInst, nullptr);
    }
    Frames(1);
    for (CMapChunk* c : behind) {
        EXPECT_NE(c->m_vtxBuf, nullptr);
        EXPECT_NE(c->detailDoodadInst, nullptr);
    }
}
