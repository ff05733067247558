// A fight at our own world server: the game's start registers the melee
// messages with the unit module, so the boar's attack start and its round
// reach the units (melee state, the saved round, the player's target) and
// the combat log, and its spell damage the player's portrait; the
// player's sheathing and its combat mode, which draws the weapons again, go
// out as message 478; the boar's attack stop ends its melee state.

#include <cstring>

#include "../events/EngineFixture.h"
#include "FightRoad.h"
#include "../objects/GameUIRecorder.h"

#include "app/ClientGame.h"
#include "events/EvtContext.h"
#include "objects/Objects.h"
#include "tools/objwrite/CombatWriter.h"
#include "tools/objwrite/ObjWriter.h"

using namespace nettest;

namespace {

constexpr uint64_t kHero = 0x0000000000002C11ull;
constexpr uint64_t kBoar = 0xF130000000002C22ull;
constexpr uint32_t kFight = 602;  // our server answers with the boar's attack and a round
constexpr uint32_t kStop = 603;   // ... with the boar's attack stop

class CombatRoad : public WorldRoad, protected FakeClockEngine {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        Start(OsGetAsyncTimeMsPrecise() + 100000u);
    }
    void TearDown() override {
        Stop();
        WorldRoad::TearDown();
    }
};

TEST_F(CombatRoad, MeleeMessagesAndSheathingAtTheWorldServer) {
    WorldServerConfig wc = FightWorld(kHero, "Brannoc", 9, kBoar);
    const objwrite::AttackRound round = RoadRound(kBoar, kHero, 17);
    const objwrite::SpellDamage scorch = RoadSpellDamage(kBoar, kHero, 4242, 9, 2);
    wc.replies[kFight] = {ServerMsg(321, objwrite::AttackPairBytes(kBoar, kHero)),
                          ServerMsg(328, objwrite::AttackRoundBytes(round)),
                          ServerMsg(590, objwrite::SpellDamageBytes(scorch))};
    wc.replies[kStop] = {ServerMsg(322, objwrite::AttackStopBytes(kBoar, kHero, 0))};
    RoadServers road(wc);
    m_world = &road.world;

    ASSERT_NE(EnterGame(road), nullptr);
    GameUIRecorder ui;
    RoadTextsAsKeys();
    ASSERT_TRUE(LogIn(kHero, 2));
    auto* hero = static_cast<CGPlayer_C*>(OBJECT_PTR(kHero));
    auto* boar = static_cast<CGUnit_C*>(OBJECT_PTR(kBoar));
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(boar, nullptr);

    // The boar attacks: its melee state, its round kept for the player's
    // reaction, the player's impact sound due, the boar as the target.
    Ask(kFight);
    ASSERT_TRUE(Pump([&] { return !ui.Matching("feedback").empty(); }));
    EXPECT_TRUE(boar->m_displayFlags & UNITSTATE_ROUND_SAVED);
    EXPECT_EQ(boar->m_combat.IsAttacking(), kHero);
    EXPECT_EQ(boar->m_attackRound.totalDamage, 17);
    EXPECT_TRUE(hero->m_displayFlags & UNITSTATE_IMPACT_SOUND_DUE);
    EXPECT_EQ(ui.locked, kBoar);
    EXPECT_EQ(ui.Matching("chat").size(), 1u);
    // The boar's spell on the player, through the player's message table.
    EXPECT_EQ(ui.Matching("feedback"), std::vector<std::string>{"feedback 2c11 9 2 0x0"});

    // Sheathing goes out; combat mode draws the weapons again.
    hero->SetSheathed(true);
    hero->CombatModeEnter(kBoar);
    EXPECT_TRUE(CGPlayer_C::IsInCombatMode());
    EXPECT_EQ(ui.Matching("event 170").size(), 1u);
    Settle();
    std::vector<Bytes> sheathes = Received(478);
    ASSERT_EQ(sheathes.size(), 2u);
    EXPECT_EQ(sheathes[0], (Bytes{0xDE, 0x01, 0x00, 0x00, 0x01}));
    EXPECT_EQ(sheathes[1], (Bytes{0xDE, 0x01, 0x00, 0x00, 0x00}));

    Ask(kStop);
    ASSERT_TRUE(Pump([&] { return boar->m_combat.IsAttacking() == 0; }));

    ClientDestroyGame(0, 0, 0);
    EXPECT_FALSE(CGPlayer_C::IsInCombatMode());
    EXPECT_EQ(CGPlayer_C::CombatModeTimer(), 0u);
    ClientServices_Disconnect();
    m_world = nullptr;
}

}  // namespace
