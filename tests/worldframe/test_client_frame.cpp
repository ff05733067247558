// The client's whole frame over the fixture map: the idle event (the
// movement pass, then the client's own idle: the game clock and the zone)
// and then the interface root's passes, which run the world frame's update
// and render. Each unit's display work runs once in that frame, in the world
// frame: a creature kept in view holds its pending missile for the release
// event of its cast, and one that has left the view lets it go.

#include "WorldFrameFixture.h"

#include "app/ClientGame.h"
#include "objects/effects/UnitEffectRecords.h"

using namespace wftest;

namespace {

class ClientFrame : public WorldFrameSuite {
protected:
    // One frame of the client's loop of `ms` milliseconds.
    void ClientStep(uint32_t ms) {
        Now() += ms;
        EVENT_DATA_IDLE idle{float(ms) / 1000.0f, Now()};
        MovementIdleMoveUnits(&idle, nullptr);
        ClientIdle(&idle, nullptr);
        DayNightGetInfo()->dayProgression = 0.5f;
        DayNightFogFX(0.0f, CImVector());
        AsyncFileReadPollHandler(nullptr, nullptr);
        GxSceneClear(3);
        CSimpleTop::s_instance->OnLayerUpdate(float(ms) / 1000.0f);
        CSimpleTop::s_instance->OnLayerRender();
    }
};

TEST_F(ClientFrame, AUnitsDisplayRunsOnceAFrameInTheWorldFrame) {
    const float y = 16533.333f, x0 = 16440.0f;
    LoadAround(C3Vector(x0, y, Ground(x0, y)));
    CGUnit_C* hero = MakeUnit(kHero, C3Vector(x0, y, Ground(x0, y)), 0.0f, true);
    ASSERT_NE(hero, nullptr);
    CGUnit_C* boar = MakeUnit(kBoar, C3Vector(x0 + 6.0f, y + 1.0f, Ground(x0 + 6.0f, y + 1.0f)), 3.0f, false);
    ASSERT_NE(boar, nullptr);
    ClientStep(20);
    ClientStep(20);
    SpellVisualRec visual{};
    ASSERT_NE(boar->StoreSpellMissileEffect(kHero, hero->GetPosition(), 20.0f, 0, 0, &visual, true, MISS_NONE, 0),
              nullptr);
    for (int frame = 0; frame < 6; ++frame) {
        ClientStep(20);
        ASSERT_EQ(boar->m_missiles.Count(), 1u) << "frame " << frame << ": the caster in view waits for its release";
    }
    // Without its model (its artwork being rebuilt) the creature is not
    // drawn: the frame after the first one without it sees that and
    // launches what it held.
    boar->SetObjectModel(nullptr);
    ClientStep(20);
    ClientStep(20);
    EXPECT_EQ(boar->m_missiles.Count(), 0u) << "the caster no longer drawn let its missile go";
}

}  // namespace
