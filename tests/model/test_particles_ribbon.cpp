// Ribbon emitters: the ring sized from rate and life, edges laid between
// two transforms, ageing and death, the strip drawn after the ring wrapped,
// and released ribbons living on until their last edge.

#include <gtest/gtest.h>

#include "RecordingDevice.h"
#include "model/IModel.h"
#include "model/particles/RibbonEmitter.h"
#include "model/scene/ModelScene.h"

using namespace NVeltrax;

namespace {

class RibbonTest : public testing::Test {
protected:
    void TearDown() override { RibbonManager::Destroy(); }

    CRibbonEmitter* Make(float rate, float life) {
        CRibbonEmitter* r = RibbonManager::GetInstance()->CreateEmitter();
        TQGrowableArray<HTEXTURE__*> textures;
        TQGrowableArray<CRibbonMat> mats;
        TQGrowableArray<uint32_t> replaces;
        *textures.New() = nullptr;
        *mats.New() = CRibbonMat();
        *replaces.New() = 0;
        EXPECT_TRUE(
            r->Initialize(rate, life, CImVector(0xFFFFFFFFu), textures, mats, replaces, CRect(0, 0, 1, 1), 2, 4));
        return r;
    }
    static C44Matrix At(float x) {
        C44Matrix m;
        m.m30 = x;
        return m;
    }

    modeltest::RecordingDevice device;
};

}  // namespace

TEST_F(RibbonTest, RingSizeFromRateAndLife) {
    struct {
        float rate, life;
        uint32_t slots;
    } cases[] = {{15.2f, 0.5f, 10}, {10.0f, 0.1f, 5}, {1.0f, 2.0f, 4}};
    for (const auto& c : cases) {
        CRibbonEmitter* r = Make(c.rate, c.life);
        EXPECT_EQ(r->RingSize(), c.slots) << c.rate << " " << c.life;
        EXPECT_EQ(r->m_vertices.Count(), 2 * c.slots);
        EXPECT_EQ(r->m_indices.Count(), 4 * c.slots);
        RibbonManager::GetInstance()->DeleteEmitter(r);
    }
}

TEST_F(RibbonTest, EdgesLaidAgedAndDrawnAfterTheRingWraps) {
    CRibbonEmitter* r = Make(16.0f, 0.5f);  // E 16, L 0.5, N 10
    r->SetTexSlot(5);                       // 2 x 4 grid: row 1, column 1
    EXPECT_FLOAT_EQ(r->m_umin, 0.25f);
    EXPECT_FLOAT_EQ(r->m_vmin, 0.5f);
    r->SetPos(At(0), C3Vector());
    r->Update(0.0f, 0);
    EXPECT_TRUE(r->IsDead());  // only the head edge
    EXPECT_EQ(r->Render(), 0);
    // 0.1 s at 16 edges a second with fraction 0: one edge, fraction 0.6.
    r->SetPos(At(1), C3Vector());
    r->Update(0.1f, 0);
    EXPECT_EQ(r->CommittedEdges(), 1u);
    EXPECT_NEAR(r->m_edgeFraction, 0.6f, 1e-5f);
    // Ten more frames: edges older than 0.5 s have died, the ring wrapped.
    for (int i = 2; i <= 11; ++i) {
        r->SetPos(At(float(i)), C3Vector());
        r->Update(0.1f, 0);
    }
    EXPECT_LT(r->CommittedEdges(), r->RingSize());
    EXPECT_GT(r->m_readPos, r->m_writePos);  // wrapped
    uint32_t c = r->CommittedEdges();
    EXPECT_EQ(r->StripStart(), 2 * r->m_readPos);
    EXPECT_EQ(r->StripCount(), 2 * (c + 1));
    EXPECT_LE(r->StripStart() + r->StripCount(), r->m_indices.Count());
    for (uint32_t i = r->m_readPos; i != r->m_writePos; i = (i + 1) % r->RingSize()) {
        EXPECT_LE(r->m_edges[i], 0.5f);
    }
    EXPECT_EQ(r->Render(), 1);
    RibbonManager::GetInstance()->DeleteEmitter(r);
}

// A frame of 0.1 s at 16 edges a second with 0.5 owed: two edges, laid at
// 0.5 / 1.6 and 1.5 / 1.6 of the way, leave the frame aged 0.1 x (1 - g);
// the band spans 10 below and 10 above; u runs over the cell with age and
// the head edge shows the cell's first column.
TEST_F(RibbonTest, OwedEdgesAreSpreadOverTheFrame) {
    CRibbonEmitter* r = Make(16.0f, 0.5f);  // cells of 0.25 x 0.5
    r->SetPos(At(0), C3Vector());
    r->Update(0.0f, 0);
    r->m_edgeFraction = 0.5f;
    r->SetPos(At(1), C3Vector());
    r->Update(0.1f, 0);
    ASSERT_EQ(r->CommittedEdges(), 2u);
    EXPECT_NEAR(r->m_edgeFraction, 0.1f, 1e-5f);
    const float ages[2] = {0.1f * (1.0f - 0.5f / 1.6f), 0.1f * (1.0f - 1.5f / 1.6f)};
    for (uint32_t k = 0; k < 2; ++k) {
        const uint32_t slot = (r->m_readPos + k) % r->RingSize();
        EXPECT_NEAR(r->m_edges[slot], ages[k], 1e-5f) << k;
        EXPECT_NEAR(r->m_vertices[2 * slot].texCoord.x, 0.25f / 0.5f * ages[k], 1e-5f) << k;
        EXPECT_NEAR(r->m_vertices[2 * slot].position.y, -10.0f, 1e-4f);
        EXPECT_NEAR(r->m_vertices[2 * slot + 1].position.y, 10.0f, 1e-4f);
    }
    EXPECT_FLOAT_EQ(r->m_vertices[2 * r->m_writePos + 1].texCoord.y, r->m_vmax);
    // Re-enabled, the emitter starts afresh: nothing is owed.
    r->SetEnabled(0);
    r->SetEnabled(1);
    r->SetPos(At(5), C3Vector());
    EXPECT_EQ(r->m_edgeFraction, 0.0f);
    // A frame longer than the life span counts as the life span.
    CRibbonEmitter* fresh = Make(16.0f, 0.5f);
    fresh->SetPos(At(0), C3Vector());
    fresh->Update(0.0f, 0);
    fresh->SetPos(At(1), C3Vector());
    fresh->Update(2.0f, 0);
    EXPECT_EQ(fresh->CommittedEdges(), 8u);
    // Colours are the nearest byte.
    fresh->SetColor(0.5f, 0.0f, 1.0f);
    EXPECT_EQ(fresh->m_color.r(), 128);
    RibbonManager::GetInstance()->DeleteEmitter(fresh);
    RibbonManager::GetInstance()->DeleteEmitter(r);
}

// A ribbon its model did not update still ages under the manager and dies.
TEST_F(RibbonTest, TheManagerAgesRibbonsTheirModelSkipped) {
    RibbonManager* mgr = RibbonManager::GetInstance();
    CRibbonEmitter* r = Make(10.0f, 0.5f);
    for (int i = 0; i < 3; ++i) {
        r->SetPos(At(float(i)), C3Vector());
        r->Update(0.1f, 0);
    }
    mgr->UpdateEmitters(0.1f, C3Vector(), C3Vector());  // this frame's, already updated
    ASSERT_FALSE(r->IsDead());
    for (int i = 0; i < 6; ++i) {
        mgr->UpdateEmitters(0.1f, C3Vector(), C3Vector());
    }
    EXPECT_TRUE(r->IsDead());
    mgr->DeleteEmitter(r);
}

TEST_F(RibbonTest, ReleasedRibbonFadesOutThenGoes) {
    RibbonManager* mgr = RibbonManager::GetInstance();
    CRibbonEmitter* r = Make(10.0f, 0.5f);
    for (int i = 0; i < 3; ++i) {
        r->SetPos(At(float(i)), C3Vector());
        r->Update(0.1f, 0);
    }
    ASSERT_FALSE(r->IsDead());
    mgr->DeleteEmitter(r);
    EXPECT_EQ(mgr->OrphanCount(), 1u);
    mgr->UpdateEmitters(0.1f, C3Vector(), C3Vector());
    EXPECT_EQ(mgr->OrphanCount(), 1u);
    // The orphan is drawn with the scene's transparent objects.
    ModelScenePlaceCamera(C3Vector(), C3Vector(0.0f, 1.0f, 0.0f));
    const uint32_t queued = ModelSceneTransparentCount();
    mgr->RenderEmitters();
    EXPECT_EQ(ModelSceneTransparentCount(), queued + 1);
    ModelRenderScene(nullptr);
    for (int i = 0; i < 6; ++i) {
        mgr->UpdateEmitters(0.1f, C3Vector(), C3Vector());
    }
    EXPECT_EQ(mgr->OrphanCount(), 0u);
}

// Cells are numbered row by row; an edge falls by gravity x age squared in
// all (the age counted from when it was laid, earlier in the frame).
TEST_F(RibbonTest, TexSlotsByRowAndEdgesFallByGravity) {
    CRibbonEmitter* r = Make(16.0f, 0.5f);  // 2 rows x 4 columns
    r->SetTexSlot(6);                       // row 1, column 2
    EXPECT_FLOAT_EQ(r->m_umin, 0.5f);
    EXPECT_FLOAT_EQ(r->m_vmin, 0.5f);
    EXPECT_FLOAT_EQ(r->m_umax, 0.75f);
    EXPECT_FLOAT_EQ(r->m_vmax, 1.0f);
    r->SetGravity(2.0f);
    r->SetPos(At(0), C3Vector());
    r->Update(0.0f, 0);
    r->SetPos(At(1), C3Vector());
    r->Update(0.1f, 0);  // a = 1.6: one edge at g = 1 / 1.6, laid at age -0.0625
    ASSERT_EQ(r->CommittedEdges(), 1u);
    r->Update(0.1f, 1);
    r->Update(0.1f, 1);
    uint32_t slot = r->m_readPos;
    float age = r->m_edges[slot];
    EXPECT_NEAR(age, 0.2375f, 1e-5f);
    float fall = 2.0f * (age * age - 0.0625f * 0.0625f);
    EXPECT_NEAR(r->m_vertices[2 * slot].position.z, fall, 1e-5f);
    EXPECT_NEAR(r->m_vertices[2 * slot + 1].position.z, fall, 1e-5f);
    RibbonManager::GetInstance()->DeleteEmitter(r);
}
