// The spells in the running client: the game start fills the objects' spell
// imports from this library, so the units' questions about cooldowns reach
// the spell history; the game's end takes them away again and forgets the
// cooldowns, and the next start fills them anew with the modifier tables
// the last game's server filled back at zero.

#include "../app/WorldRoad.h"

#include "db/ClientDB.h"
#include "spells/Spells.h"
#include "tools/dbc/DBCImage.h"

using namespace nettest;

namespace {

constexpr uint64_t kHero = 0x0000000000002E31ull;
constexpr int32_t kSpell = 7101;

class SpellStartup : public WorldRoad {
protected:
    void TearDown() override {
        g_spellDB.Free();
        WorldRoad::TearDown();
    }
    // Whether every entry this library answers is filled (all) or empty (none).
    static bool Filled() {
        const UNITSPELLIMPORTS& i = UnitSpellImports();
        return i.spellOnCooldown && i.itemOnCooldown && i.manaCost && i.spellFailed && i.petTameFailure && i.cancels &&
               i.playerPet && i.trackedCast && i.autoTrackComplete;
    }
    static bool Empty() {
        const UNITSPELLIMPORTS& i = UnitSpellImports();
        return !i.spellOnCooldown && !i.itemOnCooldown && !i.manaCost && !i.spellFailed && !i.petTameFailure &&
               !i.cancels && !i.playerPet && !i.trackedCast && !i.autoTrackComplete;
    }
};

TEST_F(SpellStartup, TheGameStartFillsTheUnitsSpellImportsAndItsEndEmptiesThem) {
    WorldServerConfig wc;
    wc.characters = {{kHero, "Tamsin", 12}};
    RoadServers road(wc);
    m_world = &road.world;
    ASSERT_TRUE(Empty());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NE(EnterGame(road), nullptr);
        SpellRec spell = {};
        spell.m_ID = kSpell;
        spell.m_RecoveryTime = 60000;
        spell.m_ModifierMask = 0x10;
        ASSERT_TRUE(DBCReloadTable(g_spellDB, {spell}));
        ASSERT_TRUE(Filled());
        int32_t flat = -1;
        float multiplier = 1.0f;
        EXPECT_FALSE(GetSpellModifiers(g_spellDB.GetRecord(kSpell), SPELLMOD_COOLDOWN, flat, multiplier))
            << "no modifier of the last game";
        EXPECT_EQ(flat, 0);
        Spell_C_SetSpellModifier(false, 4, SPELLMOD_COOLDOWN, -500);
        Spell_C_SetSpellModifier(true, 4, SPELLMOD_COOLDOWN, 20);
        EXPECT_FALSE(UnitSpellImports().spellOnCooldown(kSpell, 0));
        Spell_C_SetCooldownLeft(kSpell, 0, 0, 30000, 0, false, SPELL_HISTORY_PLAYER);
        EXPECT_TRUE(UnitSpellImports().spellOnCooldown(kSpell, 0)) << "the units ask the spell history";
        EXPECT_FALSE(UnitSpellImports().spellOnCooldown(kSpell, 1)) << "the pet's history is its own";

        ClientDestroyGame(0, 0, 0);
        EXPECT_TRUE(Empty());
        EXPECT_FALSE(Spell_C_GetSpellCooldown(kSpell, SPELL_HISTORY_PLAYER, nullptr, nullptr, nullptr));
        ClientServices_Disconnect();
    }
}

}  // namespace
