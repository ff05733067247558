// Particle emitters with a seeded generator: pool sizing, emission and death
// over time, motion against its closed form, the drawn vertices (colours in
// memory order blue, green, red, alpha; cell coordinates; the index
// pattern), depth order, children stepped once a frame, and released
// emitters living on until their last particle.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <vector>

#include "RecordingDevice.h"
#include "base/Quarn.h"
#include "gx/Gx.h"
#include "model/IModel.h"
#include "model/build/Model.h"
#include "model/scene/ModelScene.h"
#include "model/particles/ParticleSystem2.h"
#include "textures/Textures.h"

using namespace NVeltrax;

namespace {

class ParticleTest : public testing::Test {
protected:
    void SetUp() override {
        vc_srand_for_tests(1);
        mgr = ParticleSystemManager::GetInstance();
        ParticleSystemManager::SetScaler(1.0f);
    }
    void TearDown() override {
        ParticleSystemManager::Destroy();
        TearDownTextures();
    }

    // A plane emitter at the origin, straight up, head quads, enabled.
    CParticleEmitter2* Plane(float rate, float life, float speed = 0.0f) {
        CParticleEmitter2* e = mgr->CreateQuadEmitter();
        e->SetEmissionRate(rate);
        e->SetLifeSpan(life);
        e->SetVelocity(speed);
        e->SetVelocityVariation(0.0f);
        e->SetParticleStyle(1, 0, 1.0f, false);
        e->SetEnabled(1, 0);
        return e;
    }
    void Step(CParticleEmitter2* e, float dt, int steps) {
        for (int i = 0; i < steps; ++i) {
            e->Update(dt, C44Matrix(), C3Vector());
            mgr->UpdateEmitters(dt, C3Vector(), C3Vector());
        }
    }

    // A burst of `count` unlit particles of a disabled plane emitter, one
    // step old, drawn with `texture`.
    CParticleEmitter2* Burst(float count, HTEXTURE__* texture) {
        CParticleEmitter2* e = Plane(count, 4.0f);
        e->SetEnabled(0, 0);
        CParticleMat mat;
        mat.m_flags = 0;
        e->SetMaterial(mat, texture);
        e->Squirt();
        Step(e, 0.1f, 1);
        return e;
    }
    // Squirts one particle, steps once and draws it: its one draw record.
    const modeltest::DrawRecord* DrawOneParticle(CParticleEmitter2* e) {
        e->Squirt();
        Step(e, 0.1f, 1);
        if (e->LiveCount() != 1u) {
            ADD_FAILURE() << "live particles: " << e->LiveCount();
            return nullptr;
        }
        device.draws.clear();
        e->Render();
        if (device.draws.size() != 1u) {
            ADD_FAILURE() << "draws: " << device.draws.size();
            return nullptr;
        }
        return &device.draws[0];
    }
    // A texture the device can bind; particles without one draw nothing.
    HTEXTURE__* Solid() {
        HTEXTURE__* t = TextureCreateSolid(CImVector(0xFFFFFFFFu), nullptr);
        m_textures.push_back(t);
        return t;
    }
    void TearDownTextures() {
        for (HTEXTURE__* t : m_textures) {
            HandleClose(reinterpret_cast<HOBJECT__*>(t));
        }
        m_textures.clear();
    }

    modeltest::RecordingDevice device;
    ParticleSystemManager* mgr = nullptr;
    std::vector<HTEXTURE__*> m_textures;
};

}  // namespace

TEST_F(ParticleTest, GeneratorAndRandomTableAreFixed) {
    vc_srand_for_tests(1);
    EXPECT_EQ(vc_rand(), 41);
    EXPECT_EQ(vc_rand(), 18467);
    for (float v : CParticleEmitter2::m_rndTable) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LT(v, 1.0f);
    }
}

TEST_F(ParticleTest, PoolSizeAndLiveCountOverTime) {
    CParticleEmitter2* e = Plane(10.0f, 1.0f);
    e->SetLifeSpan(2.0f);
    Step(e, 0.1f, 1);
    EXPECT_EQ(e->PoolCount(), 23u);  // 1.15 x 10 per second x 2 s
    e->SetLifeSpan(1.0f);
    Step(e, 0.1f, 29);
    // One particle per 0.1 s step, each living nine steps after its own.
    EXPECT_GE(e->LiveCount(), 9u);
    EXPECT_LE(e->LiveCount(), 10u);
    EXPECT_EQ(e->PoolCount(), 23u);  // pools never shrink
    e->SetEnabled(0, 0);
    Step(e, 0.1f, 11);
    EXPECT_EQ(e->LiveCount(), 0u);
    mgr->DeleteEmitter2(e);
}

TEST_F(ParticleTest, HeightFollowsTheClosedForm) {
    // A squirt of one particle at rest under gravity 9.8: after t seconds in
    // steps of 0.1 it has fallen 4.9 t^2 and moves at -9.8 t.
    CParticleEmitter2* e = Plane(1.0f, 10.0f);
    e->SetEnabled(0, 0);
    e->SetAcceleration(9.8f);
    e->Squirt();
    Step(e, 0.1f, 1);
    ASSERT_EQ(e->LiveCount(), 1u);
    EXPECT_NEAR(e->LiveParticle(0).position.z, -0.049f, 1e-6f);
    Step(e, 0.1f, 9);
    const CParticle2& p = e->LiveParticle(0);
    EXPECT_NEAR(p.position.z, -4.9f * 1.0f * 1.0f, 1e-4f);
    EXPECT_NEAR(p.velocity.z, -9.8f, 1e-4f);
    EXPECT_NEAR(p.age, 1.0f, 1e-5f);
    mgr->DeleteEmitter2(e);
}

TEST_F(ParticleTest, VerticesColoursCellsAndIndices) {
    CParticleEmitter2* e = Plane(1.0f, 4.0f);
    e->SetEnabled(0, 0);
    CParticleMat mat;
    mat.m_flags = 0;  // unlit: position, colour, coordinate
    mat.m_blendMode = GxBlend_Add;
    e->SetMaterial(mat, Solid());
    ASSERT_TRUE(e->SetTextureDimensions(2, 2));
    CParticleKey key;
    key.SetColors(CImVector(0x80402010u), CImVector(0x80402010u));
    key.SetHeadCells(3, 3);
    key.SetScales(0.5f, 0.5f);
    key.SetLifeSpan(4.0f);
    e->SetKey(0, key);
    e->SetKey(1, key);
    const modeltest::DrawRecord* drawn = DrawOneParticle(e);
    ASSERT_NE(drawn, nullptr);
    const modeltest::DrawRecord& d = *drawn;
    EXPECT_EQ(d.blend, GxBlend_Add);
    EXPECT_EQ(d.vertexSize, 24u);
    ASSERT_EQ(d.vertices.size(), 4u * 24u);
    const uint8_t bgra[4] = {0x10, 0x20, 0x40, 0x80};
    const float uv[4][2] = {{0.5f, 0.5f}, {0.5f, 1.0f}, {1.0f, 0.5f}, {1.0f, 1.0f}};
    C3Vector p = e->LiveParticle(0).position;
    const float corner[4][2] = {{-1, 1}, {-1, -1}, {1, 1}, {1, -1}};
    for (int v = 0; v < 4; ++v) {
        const uint8_t* rec = &d.vertices[size_t(v) * 24];
        EXPECT_EQ(std::memcmp(rec + 12, bgra, 4), 0) << v;
        float pos[3], t[2];
        std::memcpy(pos, rec, 12);
        std::memcpy(t, rec + 16, 8);
        EXPECT_FLOAT_EQ(t[0], uv[v][0]) << v;
        EXPECT_FLOAT_EQ(t[1], uv[v][1]) << v;
        EXPECT_NEAR(pos[0], p.x + 0.5f * corner[v][0], 1e-5f) << v;
        EXPECT_NEAR(pos[1], p.y + 0.5f * corner[v][1], 1e-5f) << v;
    }
    const std::vector<uint16_t> quad = {0, 1, 2, 3, 2, 1};
    EXPECT_EQ(d.indices, quad);
    EXPECT_EQ(e->m_drawnIndices, 6u);
    mgr->DeleteEmitter2(e);
}

// Without a texture nothing is drawn and the view is left as it was.
TEST_F(ParticleTest, AnEmitterWithoutATextureDrawsNothing) {
    CParticleEmitter2* e = Burst(3.0f, nullptr);
    ASSERT_EQ(e->LiveCount(), 3u);
    C44Matrix view;
    view.Translate(C3Vector(1, 2, 3));
    GxXformSetView(view);
    device.draws.clear();
    e->Render();
    EXPECT_TRUE(device.draws.empty());
    C44Matrix after;
    GxXformView(after);
    EXPECT_EQ(std::memcmp(&after, &view, sizeof view), 0);
    e->SetTexture(Solid());
    e->Render();
    EXPECT_EQ(device.draws.size(), 1u);
    mgr->DeleteEmitter2(e);
}

// A draw walks the first 4096 particles (16384 vertices of single quads);
// those that twinkle hides still take their place among them, so no later
// particle is drawn instead: with one in ten hidden and twice as many
// particles as the limit, fewer than 4096 are drawn.
TEST_F(ParticleTest, TwinkleHiddenParticlesKeepTheirPlaceInTheDrawLimit) {
    CParticleEmitter2* e = Burst(8200.0f, Solid());
    ASSERT_GE(e->LiveCount(), 8192u);
    device.draws.clear();
    e->Render();
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].vertices.size(), size_t(4096) * 4 * 24);  // none hidden: the limit
    e->m_twinkleOnFraction = 0.9f;
    device.draws.clear();
    e->Render();
    ASSERT_EQ(device.draws.size(), 1u);
    size_t drawn = device.draws[0].vertices.size() / (4 * 24);
    EXPECT_LT(drawn, 4096u);
    EXPECT_GT(drawn, 3000u);
    mgr->DeleteEmitter2(e);
}

// The live particles' positions, in stack order.
std::vector<float> LivePositions(CParticleEmitter2* e) {
    std::vector<float> out;
    for (uint32_t i = 0; i < e->m_live.m_stackPointer; ++i) {
        const C3Vector& p = e->m_pool[e->m_live.m_stack[i]].position;
        out.insert(out.end(), {p.x, p.y, p.z});
    }
    return out;
}

// A long frame is cut into 0.1 s steps, but never more steps than the life
// span holds: older particles would be dead anyway. 1.05 s at a life of
// 0.35 s runs three steps of 0.1 s and the 0.05 s left over.
TEST_F(ParticleTest, ALongFrameStepsNoLongerThanTheLifeSpan) {
    auto run = [&](const std::vector<float>& frames) {
        vc_srand_for_tests(7);
        CParticleEmitter2* e = Plane(40.0f, 0.35f, 2.0f);
        for (float dt : frames) {
            e->Update(dt, C44Matrix(), C3Vector());
        }
        std::vector<float> positions = LivePositions(e);
        mgr->DeleteEmitter2(e);
        ParticleSystemManager::Destroy();
        mgr = ParticleSystemManager::GetInstance();
        return positions;
    };
    const float rest = 1.05f - 0.1f * 10.0f;
    std::vector<float> capped = run({0.1f, 0.1f, 0.1f, rest});
    ASSERT_FALSE(capped.empty());
    EXPECT_EQ(run({1.05f}), capped);
    EXPECT_NE(run({0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, rest}), capped);
}

// A squirt emits the rate times the distance factor: full up to 10 units
// from the camera, falling by 1/30 a unit, never below a quarter.
TEST_F(ParticleTest, SquirtCountFollowsTheViewDistance) {
    struct Case {
        float distance;
        uint32_t count;
    } cases[] = {{0.0f, 20u}, {10.0f, 20u}, {25.0f, 10u}, {100.0f, 5u}};
    for (const Case& c : cases) {
        CParticleEmitter2* e = Plane(20.0f, 4.0f);
        e->SetEnabled(0, 0);
        e->Squirt();
        C44Matrix at;
        at.Translate(C3Vector(0.0f, c.distance, 0.0f));
        e->Update(0.1f, at, C3Vector());
        EXPECT_EQ(e->LiveCount(), c.count) << c.distance;
        mgr->DeleteEmitter2(e);
    }
}

// Drag takes drag x dt of the velocity each step, all of it at most; with
// 0XKill a particle moving away from the origin dies, one moving toward it
// lives.
TEST_F(ParticleTest, DragAndTheOriginKill) {
    struct Case {
        float drag;
        float speed;  // after one step of 0.1 s from 2
    } cases[] = {{0.0f, 2.0f}, {5.0f, 1.0f}, {20.0f, 0.0f}};
    for (const Case& c : cases) {
        CParticleEmitter2* e = Plane(1.0f, 4.0f, 2.0f);
        e->SetEnabled(0, 0);
        e->m_drag = c.drag;
        e->Squirt();
        e->Update(0.1f, C44Matrix(), C3Vector());
        ASSERT_EQ(e->LiveCount(), 1u);
        EXPECT_NEAR(e->LiveParticle(0).velocity.Mag(), c.speed, 1e-5f) << c.drag;
        mgr->DeleteEmitter2(e);
    }
    for (float below : {0.0f, -10.0f}) {
        CParticleEmitter2* e = Plane(1.0f, 4.0f, 2.0f);
        e->SetEnabled(0, 0);
        e->SetOption(CParticleEmitter2::OPT_0XKILL, true);
        e->Squirt();
        C44Matrix at;
        at.Translate(C3Vector(0.0f, 0.0f, below));
        e->Update(0.1f, at, C3Vector());
        EXPECT_EQ(e->LiveCount(), below < 0.0f ? 1u : 0u) << below;
        mgr->DeleteEmitter2(e);
    }
}

CParticleEmitter2* g_gridEmitter = nullptr;

// A grid side that is no power of two is reported by its condition; a
// report made while it runs returns, leaving the grid and error 87.
TEST_F(ParticleTest, AGridThatIsNoPowerOfTwoIsReportedAndKept) {
    CParticleEmitter2* e = Plane(1.0f, 1.0f);
    ASSERT_TRUE(e->SetTextureDimensions(2, 4));
    g_gridEmitter = e;
    EXPECT_DEATH(
        {
            QErrRegisterHandler([](uint32_t, const char*, const char* file, int, const char*) {
                QErrSetLastError(0);
                int result = g_gridEmitter->SetTextureDimensions(3, 8);
                std::fprintf(stderr, "from %s: %d, grid %u x %u, error %u\n", file, result, g_gridEmitter->m_rows,
                             g_gridEmitter->m_columns, QErrGetLastError());
                return 1;
            });
            e->SetTextureDimensions(3, 8);
        },
        "\\(rows & \\(rows - 1\\)\\) == 0.*from ParticleSystem2: 0, grid 2 x 4, error 87");
    for (auto [rows, columns, text] :
         {std::tuple{4u, 6u, "\\(columns & \\(columns - 1\\)\\) == 0"}, std::tuple{0u, 4u, "rows && columns"}}) {
        EXPECT_DEATH(e->SetTextureDimensions(rows, columns), text);
    }
    mgr->DeleteEmitter2(e);
}

TEST_F(ParticleTest, SortedParticlesDrawFarthestFirstAndUnknownStyleDrawsNothing) {
    CParticleEmitter2* e = Plane(1.0f, 4.0f, 1.0f);
    e->SetEnabled(0, 0);
    e->SetSortZ(1);
    CParticleMat mat;
    mat.m_flags = 0;
    e->SetMaterial(mat, Solid());
    e->SetEmissionRate(3.0f);
    e->Squirt();
    Step(e, 0.1f, 1);
    ASSERT_EQ(e->LiveCount(), 3u);
    // Depths 1, 3, 2 in the order the particles live: drawn 3, 2, 1.
    const float depths[3] = {1.0f, 3.0f, 2.0f};
    for (uint32_t i = 0; i < 3; ++i) {
        const_cast<CParticle2&>(e->LiveParticle(i)).position.z = depths[i];
    }
    device.draws.clear();
    e->Render();
    ASSERT_EQ(device.draws.size(), 1u);
    const std::vector<uint8_t>& v = device.draws[0].vertices;
    ASSERT_EQ(v.size(), 12u * 24u);
    const float drawn[3] = {3.0f, 2.0f, 1.0f};
    for (int q = 0; q < 3; ++q) {
        float z;
        std::memcpy(&z, &v[size_t(q) * 4 * 24 + 8], 4);
        EXPECT_NEAR(z, drawn[q], 1e-4f) << q;
    }
    // Neither head nor tail: nothing is drawn and nothing divides by zero.
    e->SetParticleStyle(0, 0, 1.0f, false);
    device.draws.clear();
    e->Render();
    EXPECT_TRUE(device.draws.empty());
    mgr->DeleteEmitter2(e);
}

TEST_F(ParticleTest, ChildAgesOncePerFrame) {
    CParticleEmitter2* parent = Plane(10.0f, 1.0f);
    CParticleEmitter2* child = Plane(10.0f, 1.0f);
    parent->AddChildEmitter(child);
    Step(parent, 0.1f, 1);
    ASSERT_GT(child->LiveCount(), 0u);
    float age = child->LiveParticle(0).age;
    Step(parent, 0.1f, 1);
    // The child is stepped by its parent; the manager leaves it alone.
    bool found = false;
    for (uint32_t i = 0; i < child->LiveCount(); ++i) {
        if (std::fabs(child->LiveParticle(i).age - (age + 0.1f)) < 1e-5f) {
            found = true;
        }
        EXPECT_LT(child->LiveParticle(i).age, age + 0.15f);
    }
    EXPECT_TRUE(found);
    mgr->DeleteEmitter2(parent);
}

// An emitter its model did not update this frame is caught up by the
// manager: its particles still age.
TEST_F(ParticleTest, TheManagerAgesEmittersTheirModelSkipped) {
    CParticleEmitter2* e = Plane(10.0f, 4.0f);
    Step(e, 0.1f, 1);
    ASSERT_GT(e->LiveCount(), 0u);
    const float age = e->LiveParticle(0).age;
    for (int i = 0; i < 3; ++i) {
        mgr->UpdateEmitters(0.1f, C3Vector(), C3Vector());
    }
    bool aged = false;
    for (uint32_t i = 0; i < e->LiveCount(); ++i) {
        aged = aged || std::fabs(e->LiveParticle(i).age - (age + 0.3f)) < 1e-4f;
    }
    EXPECT_TRUE(aged);
    mgr->DeleteEmitter2(e);
}

// Four children at most; a clone's children are new copies without the
// source children's particles.
TEST_F(ParticleTest, ChildrenAreFourAtMostAndClonesStartEmpty) {
    CParticleEmitter2* parent = Plane(10.0f, 1.0f);
    for (int i = 0; i < 5; ++i) {
        parent->AddChildEmitter(Plane(10.0f, 1.0f));
    }
    EXPECT_NE(parent->Child(3), nullptr);
    EXPECT_EQ(parent->Child(4), nullptr);
    Step(parent, 0.1f, 2);
    ASSERT_GT(parent->Child(0)->LiveCount(), 0u);
    CParticleEmitter2* clone = mgr->DuplicateEmitter(parent, 0);
    ASSERT_NE(clone, nullptr);
    ASSERT_NE(clone->Child(0), nullptr);
    EXPECT_NE(clone->Child(0), parent->Child(0));
    EXPECT_EQ(clone->Child(0)->LiveCount(), 0u);
    EXPECT_EQ(clone->LiveCount(), 0u);
    mgr->DeleteEmitter2(clone);
    mgr->DeleteEmitter2(parent);
}

// The speed of a new particle spreads both ways around the emitter's speed.
TEST_F(ParticleTest, SpeedVariationSpreadsBothWays) {
    CParticleEmitter2* e = Plane(200.0f, 4.0f, 10.0f);
    e->SetVelocityVariation(0.5f);
    Step(e, 0.1f, 1);
    ASSERT_GT(e->LiveCount(), 10u);
    float lowest = 1e9f;
    float highest = 0.0f;
    for (uint32_t i = 0; i < e->LiveCount(); ++i) {
        const C3Vector& v = e->LiveParticle(i).velocity;
        const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        lowest = std::min(lowest, speed);
        highest = std::max(highest, speed);
    }
    EXPECT_LT(lowest, 10.0f);
    EXPECT_GT(highest, 10.0f);
    EXPECT_GE(lowest, 5.0f - 1e-3f);
    EXPECT_LE(highest, 15.0f + 1e-3f);
    mgr->DeleteEmitter2(e);
}

// A model update with no elapsed time (a paused animation) emits nothing;
// the manager then ages the particles by the frame time without emitting.
TEST_F(ParticleTest, AZeroTimeUpdateLeavesTheAgeingToTheManager) {
    CParticleEmitter2* e = Plane(100.0f, 4.0f);
    Step(e, 0.1f, 1);
    const uint32_t live = e->LiveCount();
    ASSERT_GT(live, 0u);
    float oldest = 0.0f;
    for (uint32_t i = 0; i < live; ++i) {
        oldest = std::max(oldest, e->LiveParticle(i).age);
    }
    e->Update(0.0f, C44Matrix(), C3Vector());
    mgr->UpdateEmitters(0.1f, C3Vector(), C3Vector());
    EXPECT_EQ(e->LiveCount(), live);
    float now = 0.0f;
    for (uint32_t i = 0; i < e->LiveCount(); ++i) {
        now = std::max(now, e->LiveParticle(i).age);
    }
    EXPECT_NEAR(now, oldest + 0.1f, 1e-4f);
    mgr->DeleteEmitter2(e);
}

// "ParticleFollow": particles move with the emitter by the follow factor,
// spread evenly over the steps of a long frame; a particle does not follow
// in the step it was born in.
TEST_F(ParticleTest, FollowingParticlesMoveWithTheirEmitter) {
    CParticleEmitter2* e = Plane(1.0f, 4.0f);
    e->SetEnabled(0, 0);
    e->SetOption(CParticleEmitter2::OPT_FOLLOW, true);
    e->SetFollowParams(0.0f, 1.0f, 10.0f, 1.0f);  // the factor is 1 at any speed
    e->Squirt();
    Step(e, 0.1f, 1);
    ASSERT_EQ(e->LiveCount(), 1u);
    EXPECT_NEAR(e->LiveParticle(0).position.x, 0.0f, 1e-5f);
    C44Matrix moved;
    moved.m30 = 3.0f;
    e->Squirt();
    e->Update(0.25f, moved, C3Vector());  // three steps: 0.1, 0.1, 0.05
    mgr->UpdateEmitters(0.25f, C3Vector(), C3Vector());
    ASSERT_EQ(e->LiveCount(), 2u);
    float first = 0.0f;
    float born = 0.0f;
    for (uint32_t i = 0; i < 2; ++i) {
        const float x = e->LiveParticle(i).position.x;
        (x < 4.0f ? first : born) = x;
    }
    EXPECT_NEAR(first, 3.0f, 1e-4f);       // the whole move, a third per step
    EXPECT_NEAR(born, 3.0f + 2.0f, 1e-4f);  // born at the new place, following in two steps
    mgr->DeleteEmitter2(e);
}

// A rate below one a step keeps its fraction: 0.5 a second is one particle
// every 2 seconds.
TEST_F(ParticleTest, AFractionOfAParticleIsOwedToTheNextStep) {
    CParticleEmitter2* e = Plane(0.5f, 10.0f);
    Step(e, 0.1f, 41);
    EXPECT_EQ(e->LiveCount(), 2u);
    mgr->DeleteEmitter2(e);
}

// "ParticleExtrude": a step's particles are spread along the path the
// emitter travelled in it.
TEST_F(ParticleTest, ExtrudedParticlesLieAlongTheEmittersPath) {
    CParticleEmitter2* e = Plane(100.0f, 4.0f);
    e->SetOption(CParticleEmitter2::OPT_EXTRUDE, true);
    Step(e, 0.1f, 1);
    const uint32_t before = e->LiveCount();
    C44Matrix moved;
    moved.m30 = 10.0f;
    e->Update(0.1f, moved, C3Vector());
    mgr->UpdateEmitters(0.1f, C3Vector(), C3Vector());
    ASSERT_GT(e->LiveCount(), before + 5);
    float lowest = 1e9f;
    float highest = -1e9f;
    for (uint32_t i = 0; i < e->LiveCount(); ++i) {
        const float x = e->LiveParticle(i).position.x;
        if (x > 0.0f) {
            lowest = std::min(lowest, x);
            highest = std::max(highest, x);
        }
    }
    EXPECT_LT(lowest, 5.0f);
    EXPECT_GT(highest, 5.0f);
    EXPECT_LE(highest, 10.0f + 1e-4f);
    mgr->DeleteEmitter2(e);
}

// A child's pool is capped at 4096 slots whatever its parent's size.
TEST_F(ParticleTest, AChildPoolIsCappedAt4096) {
    CParticleEmitter2* parent = Plane(100.0f, 10.0f);
    CParticleEmitter2* child = Plane(10.0f, 1.0f);
    parent->AddChildEmitter(child);
    Step(parent, 0.1f, 1);
    EXPECT_EQ(parent->PoolCount(), 1150u);
    EXPECT_EQ(child->PoolCount(), 4096u);
    mgr->DeleteEmitter2(parent);
}

TEST_F(ParticleTest, ReleasedEmitterLivesUntilItsLastParticle) {
    CParticleEmitter2* e = Plane(10.0f, 1.0f);
    Step(e, 0.1f, 3);
    ASSERT_GT(e->LiveCount(), 0u);
    mgr->DeleteEmitter2(e);
    EXPECT_EQ(mgr->LiveCount(), 0u);
    EXPECT_EQ(mgr->DyingCount(), 1u);
    for (int i = 0; i < 4; ++i) {
        mgr->UpdateEmitters(0.1f, C3Vector(), C3Vector());
    }
    EXPECT_EQ(mgr->DyingCount(), 1u);  // still fading out, no new particles
    // Its remaining particles are drawn with the scene's transparent objects.
    ModelScenePlaceCamera(C3Vector(), C3Vector(0.0f, 1.0f, 0.0f));
    const uint32_t queued = ModelSceneTransparentCount();
    mgr->RenderEmitters();
    EXPECT_EQ(ModelSceneTransparentCount(), queued + 1);
    ModelRenderScene(nullptr);
    for (int i = 0; i < 8; ++i) {
        mgr->UpdateEmitters(0.1f, C3Vector(), C3Vector());
    }
    EXPECT_EQ(mgr->DyingCount(), 0u);
}

TEST_F(ParticleTest, ModelParticlesWaitForTheirModel) {
    // A particle model still loading: nothing is recorded on it per frame.
    CModel* loading = new CModel;
    loading->state = CMODEL_ASYNC_WAIT;
    loading->shared = CreateSharedModelData();
    HandleCreate(loading->shared, "HMODELSHARED");
    HMODEL__* handle = ModelHandleCreate(loading);
    CParticleEmitter2* e = Plane(1.0f, 4.0f);
    e->SetEnabled(0, 0);
    e->SetModel(reinterpret_cast<HMODEL__*>(HandleDuplicate(reinterpret_cast<HOBJECT__*>(handle))));
    e->Squirt();
    Step(e, 0.1f, 1);
    ASSERT_EQ(e->LiveCount(), 1u);
    for (int frame = 0; frame < 3; ++frame) {
        e->Render();
    }
    EXPECT_EQ(loading->commandQueue.Head(), nullptr);
    mgr->DeleteEmitter2(e);
    ModelHandleClose(handle);
}

// The settings keep their rules: rates at or below 0 store 0, a z source
// below 0.001 in magnitude is 0, head and tail give 4 vertices and 6 indices
// each, the follow line comes from two points (none from equal speeds), a
// grid gives its column shift and cell sizes, and the density scale is
// clamped to 0..1.
TEST_F(ParticleTest, SettingsStoreTheirRules) {
    CParticleEmitter2* e = mgr->CreateQuadEmitter();
    e->SetEmissionRate(-3.0f);
    EXPECT_EQ(e->EmissionRate(), 0.0f);
    e->SetZsource(0.0005f);
    EXPECT_EQ(e->m_zSource, 0.0f);
    e->SetZsource(-0.002f);
    EXPECT_EQ(e->m_zSource, -0.002f);
    e->SetParticleStyle(1, 1, 2.0f, true);
    EXPECT_EQ(e->m_vertsPerParticle, 8u);
    EXPECT_EQ(e->m_indicesPerParticle, 12u);
    EXPECT_TRUE(e->Option(CParticleEmitter2::OPT_TAILGROWS));
    e->SetFollowParams(2.0f, 1.0f, 6.0f, 3.0f);
    EXPECT_FLOAT_EQ(e->m_followSlope, 0.5f);
    EXPECT_FLOAT_EQ(e->m_followIntercept, 0.0f);
    e->SetFollowParams(2.0f, 1.0f, 2.0f, 3.0f);
    EXPECT_EQ(e->m_followSlope, 0.0f);
    EXPECT_EQ(e->m_followIntercept, 0.0f);
    ASSERT_TRUE(e->SetTextureDimensions(4, 8));
    EXPECT_EQ(e->m_columnShift, 3);
    EXPECT_FLOAT_EQ(e->m_cellWidth, 0.125f);
    EXPECT_FLOAT_EQ(e->m_cellHeight, 0.25f);
    e->MaterialDisableLight(1);
    e->MaterialDisableFog(0);
    EXPECT_EQ(e->m_material.m_flags & (CParticleMat::LIT | CParticleMat::FOGGED), uint32_t(CParticleMat::FOGGED));
    e->MaterialDisableLight(0);
    e->MaterialDisableFog(1);
    EXPECT_EQ(e->m_material.m_flags & (CParticleMat::LIT | CParticleMat::FOGGED), uint32_t(CParticleMat::LIT));
    ParticleSystemManager::SetScaler(1.7f);
    EXPECT_EQ(ParticleSystemManager::GetScaler(), 1.0f);
    ParticleSystemManager::SetScaler(-2.0f);
    EXPECT_EQ(ParticleSystemManager::GetScaler(), 0.0f);
    ParticleSystemManager::SetScaler(1.0f);
    mgr->DeleteEmitter2(e);
}

// Where each shape starts its particles and which way they fly.
TEST_F(ParticleTest, ShapesPlaceAndLaunchTheirParticles) {
    auto emit = [&](CParticleEmitter2* e, float speed) {
        e->SetEmissionRate(200.0f);
        e->SetLifeSpan(4.0f);
        e->SetVelocity(speed);
        e->SetVelocityVariation(0.0f);
        e->SetEnabled(1, 0);
        Step(e, 0.1f, 1);
        EXPECT_GE(e->LiveCount(), 5u);
    };
    // A plane of 2 x 4 with latitude 0: inside the rectangle, straight up.
    CParticleEmitter2* plane = mgr->CreateQuadEmitter();
    plane->SetWidth(2.0f);
    plane->SetHeight(4.0f);
    plane->SetLatitude(0.0f);
    plane->SetLongitude(3.0f);
    emit(plane, 5.0f);
    for (uint32_t i = 0; i < plane->LiveCount(); ++i) {
        const CParticle2& p = plane->LiveParticle(i);
        EXPECT_LE(std::fabs(p.position.x), 1.0f);
        EXPECT_LE(std::fabs(p.position.y), 2.0f);
        EXPECT_NEAR(p.velocity.x, 0.0f, 1e-5f);
        EXPECT_NEAR(p.velocity.y, 0.0f, 1e-5f);
        EXPECT_NEAR(p.velocity.z, 5.0f, 1e-5f);
    }
    // Within the cone of a latitude every particle keeps its speed.
    CParticleEmitter2* cone = mgr->CreateQuadEmitter();
    cone->SetLatitude(1.0f);
    cone->SetLongitude(3.0f);
    emit(cone, 5.0f);
    bool tilted = false;
    for (uint32_t i = 0; i < cone->LiveCount(); ++i) {
        const C3Vector& v = cone->LiveParticle(i).velocity;
        EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 5.0f, 1e-4f);
        EXPECT_GE(v.z, 5.0f * std::cos(1.0f) - 1e-4f);
        tilted = tilted || v.z < 4.9f;
    }
    EXPECT_TRUE(tilted);
    mgr->DeleteEmitter2(cone);
    // A shell whose outer radius is set before its inner one.
    CParticleEmitter2* shell = mgr->CreateSphereEmitter();
    shell->SetHeight(2.0f);
    shell->SetWidth(1.0f);
    shell->SetLatitude(0.0f);
    shell->SetLongitude(3.14159265f);
    emit(shell, 0.0f);
    for (uint32_t i = 0; i < shell->LiveCount(); ++i) {
        const C3Vector& at = shell->LiveParticle(i).position;
        const float r = std::sqrt(at.x * at.x + at.y * at.y);
        EXPECT_GE(r, 1.0f - 1e-4f);
        EXPECT_LE(r, 2.0f + 1e-4f);
    }
    mgr->DeleteEmitter2(shell);
    // A unit shell with latitude 0: on the unit circle, flying outwards
    // horizontally; with "ParticleZVelOnly" straight up instead.
    for (bool up : {false, true}) {
        CParticleEmitter2* sphere = mgr->CreateSphereEmitter();
        sphere->SetWidth(1.0f);
        sphere->SetHeight(1.0f);
        sphere->SetLatitude(0.0f);
        sphere->SetLongitude(3.14159265f);
        sphere->SetOption(CParticleEmitter2::OPT_ZVELONLY, up);
        emit(sphere, 2.0f);
        for (uint32_t i = 0; i < sphere->LiveCount(); ++i) {
            const CParticle2& p = sphere->LiveParticle(i);
            float r2 = p.position.x * p.position.x + p.position.y * p.position.y;
            if (up) {
                EXPECT_NEAR(r2, 1.0f, 1e-4f);  // only z moves
                EXPECT_NEAR(p.velocity.z, 2.0f, 1e-5f);
            } else {
                // Moving outwards along the radius it started on.
                EXPECT_GE(r2, 1.0f - 1e-4f);
                EXPECT_NEAR(p.position.z, 0.0f, 1e-5f);
                EXPECT_NEAR(p.velocity.z, 0.0f, 1e-5f);
                EXPECT_NEAR(p.velocity.x * p.velocity.x + p.velocity.y * p.velocity.y, 4.0f, 1e-3f);
                EXPECT_NEAR(p.position.x * p.velocity.y - p.position.y * p.velocity.x, 0.0f, 1e-3f);
                EXPECT_GT(p.position.x * p.velocity.x + p.position.y * p.velocity.y, 0.0f);
            }
        }
        mgr->DeleteEmitter2(sphere);
    }
    // A spline's rate is per whole spline, scaled by the end fraction; the
    // first particle after the end moved starts exactly at the new end.
    auto* spline = static_cast<CSplineParticleEmitter*>(mgr->CreateSplineEmitter());
    const C3Vector line[4] = {C3Vector(0, 0, 0), C3Vector(10.0f / 3, 0, 0), C3Vector(20.0f / 3, 0, 0),
                              C3Vector(10, 0, 0)};
    spline->SetSpline(line, 4);
    spline->SetEmissionRate(10.0f);
    spline->SetHeight(0.25f);
    EXPECT_FLOAT_EQ(spline->EmissionRate(), 2.5f);
    spline->SetEmissionRate(20.0f);
    EXPECT_FLOAT_EQ(spline->EmissionRate(), 5.0f);
    spline->SetWidth(-0.5f);  // the start is held to 0..1
    spline->SetEmissionRate(200.0f);
    spline->SetHeight(0.5f);
    emit(spline, 0.0f);
    uint32_t atEnd = 0;
    for (uint32_t i = 0; i < spline->LiveCount(); ++i) {
        const CParticle2& p = spline->LiveParticle(i);
        EXPECT_GE(p.position.x, -1e-3f);
        EXPECT_LE(p.position.x, 5.0f + 1e-3f);
        atEnd += std::fabs(p.position.x - 5.0f) < 1e-4f ? 1 : 0;
    }
    EXPECT_EQ(atEnd, 1u);
    // A twist with an offset moves particles off the curve by up to the
    // offset, about the tangent.
    auto* twisted = static_cast<CSplineParticleEmitter*>(mgr->CreateSplineEmitter());
    twisted->SetSpline(line, 4);
    twisted->SetHeight(1.0f);
    twisted->SetLatitude(1.0f);
    twisted->SetLongitude(2.0f);
    emit(twisted, 0.0f);
    float nearest = 1e9f;
    for (uint32_t i = 0; i < twisted->LiveCount(); ++i) {
        const C3Vector& at = twisted->LiveParticle(i).position;
        const float off = std::sqrt(at.y * at.y + at.z * at.z);
        EXPECT_LE(off, 2.0f + 1e-3f);
        nearest = std::min(nearest, off);
    }
    EXPECT_LT(nearest, 1.5f);
    mgr->DeleteEmitter2(twisted);
    for (CParticleEmitter2* e : {plane, static_cast<CParticleEmitter2*>(spline)}) {
        mgr->DeleteEmitter2(e);
    }
}

// A key's look over its segment: t = 0.99 x the position in the segment +
// 0.005, colour bytes and cells truncated, runs repeated and descending runs
// played backwards; absolute times follow the life span.
TEST(ParticleKey, InterpolationOverTheSegment) {
    CParticleKey key;
    key.SetColors(CImVector(0xFF0000FFu), CImVector(0x00FF0000u));  // deltas -255, 0, 255, -255 by byte
    key.SetScales(1.0f, 3.0f);
    key.SetHeadCells(0, 3);
    key.SetTailCells(3, 0);
    key.SetSegment(0.3f, 1.0f);
    key.SetRepeat(2.0f);
    key.SetLifeSpan(2.0f);
    EXPECT_FLOAT_EQ(key.m_segStart, 0.6f);
    EXPECT_FLOAT_EQ(key.m_segEnd, 2.0f);
    EXPECT_FLOAT_EQ(key.m_ooSegLength, 1.0f / 1.4f);
    CImVector color;
    int32_t head = -1, tail = -1;
    float scale = 0.0f;
    key.Interpolate(0.6f, color, head, tail, scale);  // t = 0.005
    EXPECT_EQ(color.value, 0xFD0100FDu);              // 255 - 1.275 and 0 + 1.275, truncated
    EXPECT_FLOAT_EQ(scale, 1.01f);
    EXPECT_EQ(head, 0);
    EXPECT_EQ(tail, 3);
    key.Interpolate(2.0f, color, head, tail, scale);  // t = 0.995
    EXPECT_EQ(color.value, 0x01FD0001u);
    EXPECT_FLOAT_EQ(scale, 2.99f);
    // Repeat 2 over cells 0..3: eight equal shares of the segment.
    const int32_t heads[8] = {0, 1, 2, 3, 0, 1, 2, 3};
    const int32_t tails[8] = {3, 2, 1, 0, 3, 2, 1, 0};
    for (int share = 0; share < 8; ++share) {
        float t = (share + 0.5f) / 8.0f;
        float age = 0.6f + (t - 0.005f) / 0.99f * 1.4f;
        key.Interpolate(age, color, head, tail, scale);
        EXPECT_EQ(head, heads[share]) << share;
        EXPECT_EQ(tail, tails[share]) << share;
    }
    // A segment starting before birth and a repeat below 1 are refused: the
    // key keeps what it had. Another life span moves the absolute times.
    key.SetSegment(-0.1f, 0.5f);
    key.SetRepeat(0.5f);
    EXPECT_FLOAT_EQ(key.m_normStart, 0.3f);
    EXPECT_FLOAT_EQ(key.m_repeat, 2.0f);
    key.SetLifeSpan(4.0f);
    EXPECT_FLOAT_EQ(key.m_segStart, 1.2f);
    EXPECT_FLOAT_EQ(key.m_segEnd, 4.0f);
}

// A particle whose age equals the first segment's end is still in the first
// key; the next step moves it to the second.
TEST_F(ParticleTest, AParticleAtTheFirstSegmentsEndKeepsTheFirstKey) {
    CParticleEmitter2* e = Plane(1.0f, 1.0f);
    e->SetEnabled(0, 0);
    CParticleKey first, second;
    first.SetSegment(0.0f, 0.5f);
    second.SetSegment(0.5f, 1.0f);
    e->SetKey(0, first);
    e->SetKey(1, second);
    e->SetLifeSpan(1.0f);
    e->Squirt();
    Step(e, 0.0625f, 8);  // exact binary steps: the age is 0.5 exactly
    ASSERT_EQ(e->LiveCount(), 1u);
    EXPECT_EQ(e->LiveParticle(0).age, 0.5f);
    EXPECT_EQ(e->LiveParticle(0).keyIndex, 0);
    Step(e, 0.0625f, 1);
    EXPECT_EQ(e->LiveParticle(0).keyIndex, 1);
    mgr->DeleteEmitter2(e);
}

// A tail whose on-screen length is at most 1/36 is drawn as a square of the
// tail cell; a longer one as a streak from the particle back along its path.
// What one draw writes: the twinkle scale and the inherited scale size the
// quads, the rotation turns them (every other slot the other way with
// "ParticleTumbleR"), a growing tail is as long as the particle's age of
// travel, and emitter-space particles are drawn at the emitter.
TEST_F(ParticleTest, QuadsFollowTheirScaleRotationTailAndSpace) {
    auto drawn = [&](CParticleEmitter2* e, const C44Matrix& xf) {
        e->Squirt();
        e->Update(0.1f, xf, C3Vector());
        mgr->UpdateEmitters(0.1f, C3Vector(), C3Vector());
        device.draws.clear();
        e->Render();
        std::vector<C3Vector> out;
        if (device.draws.size() != 1u) {
            ADD_FAILURE() << "draws: " << device.draws.size();
            return out;
        }
        const std::vector<uint8_t>& v = device.draws[0].vertices;
        const size_t stride = device.draws[0].vertexSize;
        for (size_t i = 0; stride != 0 && i + stride <= v.size(); i += stride) {
            float at[3];
            std::memcpy(at, &v[i], 12);
            out.push_back(C3Vector(at[0], at[1], at[2]));
        }
        return out;
    };
    auto make = [&](float count) {
        CParticleEmitter2* e = Plane(count, 4.0f);
        e->SetEnabled(0, 0);
        CParticleMat mat;
        mat.m_flags = 0;
        e->SetMaterial(mat, Solid());
        CParticleKey key;
        key.SetScales(0.5f, 0.5f);
        key.SetLifeSpan(4.0f);
        e->SetKey(0, key);
        e->SetKey(1, key);
        return e;
    };
    auto halfWidth = [](const std::vector<C3Vector>& v) { return v.size() >= 4 ? (v[2].x - v[0].x) / 2.0f : 0.0f; };

    CParticleEmitter2* twinkling = make(1.0f);
    twinkling->m_twinkleScaleMin = 2.0f;
    twinkling->m_twinkleScaleRange = 1.0f;
    const float twinkled = halfWidth(drawn(twinkling, C44Matrix()));
    EXPECT_GT(twinkled, 1.0f + 1e-6f);  // 0.5 x (2 + a table value)
    EXPECT_LT(twinkled, 1.5f);
    mgr->DeleteEmitter2(twinkling);

    CParticleEmitter2* inheriting = make(1.0f);
    inheriting->SetOption(CParticleEmitter2::OPT_INHERITSCALE, true);
    C44Matrix doubled;
    doubled.m00 = doubled.m11 = doubled.m22 = 2.0f;
    EXPECT_NEAR(halfWidth(drawn(inheriting, doubled)), 1.0f, 1e-5f);
    mgr->DeleteEmitter2(inheriting);

    const float a = 0.1f * 1.5707963f;
    CParticleEmitter2* spinning = make(1.0f);
    spinning->m_rotation = 1.5707963f;
    const std::vector<C3Vector> turned = drawn(spinning, C44Matrix());
    ASSERT_EQ(turned.size(), 4u);
    EXPECT_NEAR(turned[0].x, 0.5f * (-std::cos(a) - std::sin(a)), 1e-5f);
    EXPECT_NEAR(turned[0].y, 0.5f * (-std::sin(a) + std::cos(a)), 1e-5f);
    mgr->DeleteEmitter2(spinning);

    CParticleEmitter2* tumbling = make(2.0f);
    tumbling->m_rotation = 1.5707963f;
    tumbling->SetOption(CParticleEmitter2::OPT_TUMBLER, true);
    const std::vector<C3Vector> both = drawn(tumbling, C44Matrix());
    ASSERT_EQ(both.size(), 8u);
    EXPECT_NEAR(std::fabs(both[0].x - both[4].x), std::sin(a), 1e-4f);  // +a and -a
    mgr->DeleteEmitter2(tumbling);

    CParticleEmitter2* placed = make(1.0f);
    placed->SetOption(CParticleEmitter2::OPT_MODELSPACE, true);
    C44Matrix there;
    there.m30 = 5.0f;
    const std::vector<C3Vector> at = drawn(placed, there);
    ASSERT_EQ(at.size(), 4u);
    EXPECT_NEAR((at[0].x + at[2].x) / 2.0f, 5.0f, 1e-4f);
    mgr->DeleteEmitter2(placed);

    CParticleEmitter2* flying = mgr->CreateSphereEmitter();  // a point flying along +x
    flying->SetEmissionRate(1.0f);
    flying->SetVelocity(1.0f);
    flying->SetVelocityVariation(0.0f);
    flying->SetParticleStyle(0, 1, 1.0f, true);
    CParticleMat mat;
    mat.m_flags = 0;
    flying->SetMaterial(mat, Solid());
    CParticleKey key;
    key.SetScales(0.5f, 0.5f);
    flying->SetKey(0, key);
    flying->SetKey(1, key);
    flying->SetLifeSpan(4.0f);
    const std::vector<C3Vector> tail = drawn(flying, C44Matrix());
    ASSERT_EQ(tail.size(), 4u);
    const C3Vector p = flying->LiveParticle(0).position;
    EXPECT_NEAR(tail[3].x, p.x - 0.1f, 1e-4f);  // 0.1 s old: 0.1 s of travel
    mgr->DeleteEmitter2(flying);
}

TEST_F(ParticleTest, ShortTailsAreSquaresAndLongerOnesStreaks) {
    for (float speed : {0.02f, 0.05f}) {
        CParticleEmitter2* e = mgr->CreateSphereEmitter();  // a point flying along +x
        e->SetEmissionRate(1.0f);
        e->SetLifeSpan(4.0f);
        e->SetVelocity(speed);
        e->SetVelocityVariation(0.0f);
        e->SetParticleStyle(0, 1, 1.0f, false);
        CParticleMat mat;
        mat.m_flags = 0;
        e->SetMaterial(mat, Solid());
        CParticleKey key;
        key.SetScales(0.5f, 0.5f);
        e->SetKey(0, key);
        e->SetKey(1, key);
        e->SetLifeSpan(4.0f);
        const modeltest::DrawRecord* drawn = DrawOneParticle(e);
        ASSERT_NE(drawn, nullptr);
        const std::vector<uint8_t>& v = drawn->vertices;
        ASSERT_EQ(v.size(), 4u * 24u);
        C3Vector p = e->LiveParticle(0).position;
        float first[3];
        std::memcpy(first, v.data(), 12);
        if (speed < 1.0f / 36.0f) {
            EXPECT_NEAR(first[0], p.x - 0.5f, 1e-5f);  // corner 0 of a square
            EXPECT_NEAR(first[1], p.y + 0.5f, 1e-5f);
        } else {
            EXPECT_NEAR(first[0], p.x, 1e-5f);  // P + o, o across the tail
            EXPECT_NEAR(first[1], p.y - 0.5f, 1e-5f);
            float last[3];
            std::memcpy(last, v.data() + 3 * 24, 12);
            EXPECT_NEAR(last[0], p.x - speed, 1e-5f);  // E - o, one second of travel back
            EXPECT_NEAR(last[1], p.y + 0.5f, 1e-5f);
        }
        mgr->DeleteEmitter2(e);
    }
}
