// Fuzzes the server's spell messages (cast results, spell starts and goes,
// failures, delays, channels, cooldowns, the visual kit and the modifier
// and pet-tame messages) over our own spell tables and a manager holding
// the active player, a creature, a game object and an item. The input is a
// run of messages, each led by a byte choosing its id and a byte giving its
// length; after the run the cooldown queries and a tick of the visuals read
// what the messages left.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/ObjectHeap.h"
#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "events/Events.h"
#include "net/CDataStore.h"
#include "spells/Spells.h"
#include "tools/dbc/DBCImage.h"
#include "fuzz/objects/FuzzWorld.h"

namespace {

const uint32_t kIds[] = {
    SMSG_CAST_RESULT,
    SMSG_SPELL_START,
    SMSG_SPELL_GO,
    SMSG_SPELL_FAILURE,
    SMSG_PET_CAST_FAILED,
    SMSG_SPELL_COOLDOWN,
    SMSG_ITEM_COOLDOWN,
    SMSG_COOLDOWN_EVENT,
    SMSG_CLEAR_COOLDOWN,
    SMSG_COOLDOWN_CHEAT,
    SMSG_PET_TAME_FAILURE,
    SMSG_SPELL_DELAYED,
    SMSG_CHANNEL_START,
    SMSG_CHANNEL_UPDATE,
    SMSG_ADD_DYNAMIC_TARGET,
    SMSG_PLAY_SPELL_VISUAL_KIT,
    SMSG_SET_FLAT_SPELL_MODIFIER,
    SMSG_SET_PCT_SPELL_MODIFIER,
};
constexpr size_t kIdCount = sizeof kIds / sizeof kIds[0];

// Spells 1 to 8: a follow-up chain, a missile, a held cooldown, a shared
// cast cooldown, an opening spell, a channel with its own name.
void LoadTables() {
    std::vector<SpellRec> spells;
    for (int32_t id = 1; id <= 8; ++id) {
        SpellRec s{};
        s.m_ID = id;
        s.m_EquippedItemClass = -1;
        s.m_ModifierMask = 1u << id;
        s.m_SpellVisualID = 1;
        spells.push_back(s);
    }
    spells[0].m_ModalNextSpell = 2;
    spells[1].m_ModalNextSpell = 1;
    spells[1].m_Speed = 20.0f;
    spells[2].m_Attributes = 0x02000000;
    spells[2].m_RecoveryTime = 8000;
    spells[2].m_Category = 4;
    spells[2].m_CategoryRecoveryTime = 2000;
    spells[3].m_StartRecoveryCategory = 133;
    spells[3].m_StartRecoveryTime = 1500;
    spells[4].m_Effect[0] = 33;
    spells[5].m_AttributesEx = 0x20000000;
    spells[6].m_Attributes = 0x00400000;
    spells[7].m_Attributes = 0x2;
    std::string error;
    DBCReloadTable(g_spellDB, spells, &error);
    SpellVisualRec visual{};
    visual.m_ID = 1;
    visual.m_CastKit = 1;
    visual.m_ImpactKit = 1;
    visual.m_HasMissile = 1;
    visual.m_AreaKit = 1;
    DBCReloadTable(g_spellVisualDB, {visual}, &error);
    SpellVisualKitRec kit{};
    kit.m_ID = 1;
    DBCReloadTable(g_spellVisualKitDB, {kit}, &error);
    SpellCategoryRec category{};
    category.m_ID = 4;
    category.m_Flags = 0x3;
    DBCReloadTable(g_spellCategoryDB, {category}, &error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzobjects::World world;
    // The tables and visuals once, after the shared state they lean on, so
    // they go at exit before it.
    static bool loaded = [] {
        LoadTables();
        SpellVisualsInitialize();
        std::atexit([] {
            SpellVisualsShutdown();
            Spell_C_ClearCooldowns();
        });
        return true;
    }();
    (void)loaded;
    size_t at = 0;
    for (int message = 0; message < 64 && at + 2 <= size; ++message) {
        const uint32_t id = kIds[data[at] % kIdCount];
        size_t length = data[at + 1];
        at += 2;
        if (length > size - at) {
            length = size - at;
        }
        CDataStore msg(data + at, uint32_t(length));
        Spell_C_HandleMessage(id, 1000 + uint32_t(message), &msg);
        at += length;
    }
    for (int32_t spell = 0; spell <= 9; ++spell) {
        uint32_t duration = 0, start = 0;
        int enabled = 0;
        (void)Spell_C_GetSpellCooldown(spell, SPELL_HISTORY_PLAYER, &duration, &start, &enabled);
        (void)Spell_C_GetSpellCooldown(spell, SPELL_HISTORY_PET, &duration, &start, &enabled);
        int32_t value = 1000;
        Spell_C_ModifySpellValue(g_spellDB.GetRecord(spell), value, SPELLMOD_COOLDOWN);
    }
    SpellVisualsTick();
    SpellVisualsShutdown();
    SpellVisualsInitialize();
    Spell_C_CancelSpell(false, false, SPELL_FAILED_DONT_REPORT);
    Spell_C_ClearCooldowns();
    Spell_C_ClearSpellModifiers();
    return 0;
}
