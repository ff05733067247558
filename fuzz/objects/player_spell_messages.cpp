// Fuzzes the active player's spell messages (the action bar, the login
// list with its cooldowns, learned and superseded spells, the pet's spells)
// over our own spell, ability, skill-line and item-subclass tables: trade
// skills, crafts with kinds in and out of range, an activator, a
// proficiency and dual wield. The first byte says whether the active player
// exists yet; then a run of messages, each led by its id byte and a 16-bit
// length, with an unlearn of the spell its last two bytes name after each
// while the player exists, and the player's set-up from the login list.

#include <cstdint>
#include <vector>

#include "db/ClientDB.h"
#include "net/NetClient.h"
#include "objects/Objects.h"
#include "tools/dbc/DBCImage.h"
#include "FuzzWorld.h"

namespace {

const uint16_t kIds[] = {295, 296, 297, 298, 375};
constexpr size_t kIdCount = sizeof kIds / sizeof kIds[0];

void LoadTables() {
    std::vector<SpellRec> spells;
    for (int32_t id = 1; id <= 12; ++id) {
        SpellRec s{};
        s.m_ID = id;
        spells.push_back(s);
    }
    spells[1].m_Attributes = 0x20;  // 2: trade skill
    spells[2].m_CastUIType = 2;     // 3: craft
    spells[3].m_CastUIType = 40;    // 4: craft of no known kind
    spells[4].m_Effect[0] = 47;     // 5: activator of kind 3
    spells[4].m_EffectMiscValue[0] = 3;
    spells[5].m_Effect[0] = 47;  // 6: activator of no known kind
    spells[5].m_EffectMiscValue[0] = -8;
    spells[6].m_Effect[2] = 60;  // 7: proficiency
    spells[6].m_EquippedItemClass = 2;
    spells[6].m_EquippedItemSubclassMask = 1u << 4;
    spells[7].m_Effect[0] = 40;            // 8: dual wield
    spells[8].m_Attributes = 0x40 | 0x80;  // 9: passive weapon skill, silent
    spells[8].m_EquippedItemClass = 2;
    spells[8].m_EquippedItemSubclassMask = 1u << 4;
    spells[9].m_Attributes = 0x40;  // 10: the defense spell
    spells[9].m_Effect[0] = 26;
    DBCReloadTable(g_spellDB, spells);
    SkillLineAbilityRec tan{};
    tan.m_ID = 1;
    tan.m_SkillLine = 164;
    tan.m_Spell = 2;
    DBCReloadTable(g_skillLineAbilityDB, {tan});
    SkillLineRec line{};
    line.m_ID = 164;
    DBCReloadTable(g_skillLineDB, {line});
    ItemSubClassRec blades{};
    blades.m_classID = 2;
    blades.m_subClassID = 4;
    blades.m_ProficiencySubClassID = 3;
    DBCReloadTable(g_itemSubClassDB, {blades});
}

/// A run of messages; with a player, an unlearn after each.
void RunMessages(const uint8_t* data, size_t size, CGPlayer_C* player) {
    size_t at = 0;
    for (int message = 0; message < 32 && at + 3 <= size; ++message) {
        const uint16_t id = kIds[data[at] % kIdCount];
        size_t length = size_t(data[at + 1]) | size_t(data[at + 2]) << 8;
        at += 3;
        if (length > size - at) {
            length = size - at;
        }
        CDataStore msg(data + at, uint32_t(length));
        switch (id) {
            case 295: CGPlayer_C::OnActionButtons(nullptr, id, 0, &msg); break;
            case 296: CGPlayer_C::OnInitialSpells(nullptr, id, 0, &msg); break;
            case 297: CGPlayer_C::OnLearnedSpell(nullptr, id, 0, &msg); break;
            case 298: CGPlayer_C::OnSupercededSpell(nullptr, id, 0, &msg); break;
            default: CGPlayer_C::OnPetSpells(nullptr, id, 0, &msg); break;
        }
        if (player != nullptr && length >= 2) {
            const int32_t spell = int32_t(data[at + length - 2]) | int32_t(data[at + length - 1]) << 8;
            player->DelKnownSpell(spell % 16, int(length & 1));
        }
        at += length;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool loaded = [] {
        LoadTables();
        return true;
    }();
    (void)loaded;
    if (size == 0) {
        return 0;
    }
    CGPlayer_C::Initialize();
    const bool playerFirst = data[0] & 1;
    if (!playerFirst) {
        RunMessages(data + 1, size - 1, nullptr);
    }
    {
        // The player's creation learns what the messages left in the list.
        fuzzobjects::World world;
        CGObject_C* obj = OBJECT_PTR(0x11);
        CGPlayer_C* player = obj != nullptr && obj->IsA(TYPE_PLAYER) ? static_cast<CGPlayer_C*>(obj) : nullptr;
        if (playerFirst) {
            RunMessages(data + 1, size - 1, player);
        }
        if (player != nullptr) {
            player->ApplyInitialSpells();
            for (uint32_t kind = 0; kind < 6; ++kind) {
                (void)player->GetCraftSkills(kind);
                (void)player->GetCraftSkillActivator(kind);
            }
            (void)player->GetTradeSkills(164);
            (void)player->GetProficiencySpell(3);
        }
    }
    CGPlayer_C::Shutdown();
    return 0;
}
