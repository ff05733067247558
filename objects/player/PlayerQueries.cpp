// What the player answers about itself: skill, spell and casting ranks from
// its skill fields, resistances, the relation of a GUID to the active
// player, trivial levels, reach and loot rules, the inventory slot of an
// item, the away texts, the quest-giver and taxi status requests, mounting,
// language ranks, ground clicks and the sound of a cast's visual.

#include <algorithm>

#include "db/ClientDB.h"
#include "db/DBSkill.h"
#include "dbcache/DBCache.h"
#include "events/Events.h"
#include "net/NetClient.h"
#include "objects/GameErrors.h"
#include "objects/GameUI.h"
#include "objects/ObjMgr.h"
#include "objects/player/Player_C.h"
#include "objects/effects/UnitSpellChecks.h"
#include "objects/player/PlayerInternal.h"
#include "objects/unit/PlayerNames.h"
#include "screen/Screen.h"
#include "sound/Sound.h"
#include "world/World.h"

using playerinternal::ActivePlayer;

namespace {

constexpr uint32_t NUM_DAMAGE_CLASSES = 7;
constexpr uint32_t kSkillEntries = 128;
// Spell attributes that fold a weapon skill into the spell's rank.
enum : uint32_t { SPELLATTR_RANGED = 0x2, SPELLATTR_MELEE = 0x4, SPELLATTR_WEAPON = 0x400 };
constexpr uint8_t kTrivialThresholds[20] = {4, 4, 5, 5, 6, 6, 7, 7, 8, 9, 10, 11, 12, 12, 12, 12, 12, 12, 12, 12};


uint64_t Controller(const CGUnit_C& unit) {
    const uint64_t charmer = unit.GetCharmedBy();
    return charmer != 0 ? charmer : unit.GetCreatedBy();
}

void SendGUID(uint32_t msgId, uint64_t guid) {
    CDataStore msg;
    msg.Put(msgId).Put(guid);
    msg.Finalize();
    ClientServices_Send(&msg);
}

bool Hostile(const CGUnit_C& unit, const CGUnit_C& player) {
    return unit.CanAttack(&player) && player.CanAttack(&unit);
}

/// Every visible unit or game object that gives quests asks for its status.
int QuestUpdateProc(uint64_t guid, void* param) {
    const CGPlayer_C* player = static_cast<const CGPlayer_C*>(param);
    CGObject_C* obj = guid != 0 ? OBJECT_PTR(guid) : nullptr;
    if (player == nullptr || obj == nullptr || obj->IsA(TYPE_PLAYER)) {
        return 1;
    }
    if (obj->IsA(TYPE_GAMEOBJECT)) {
        const CGGameObject_C* object = static_cast<const CGGameObject_C*>(obj);
        if ((object->GetFlags() & 0x4) && object->ObjectReaction(player) > 1) {
            SendGUID(CMSG_QUESTGIVER_STATUS_QUERY, guid);
        }
    } else if (obj->IsA(TYPE_UNIT)) {
        const CGUnit_C* unit = static_cast<const CGUnit_C*>(obj);
        if ((unit->GetUnitField(UNIT_NPC_FLAGS) & 0x2) && unit->UnitReaction(player) > 1) {
            SendGUID(CMSG_QUESTGIVER_STATUS_QUERY, guid);
        }
    }
    return 1;
}

}  // namespace

int32_t CGPlayer_C::GetSkillIndex(int32_t skillLine) const {
    for (uint32_t k = 0; k < kSkillEntries; ++k) {
        if (int32_t(GetPlayerField(PLAYER_SKILL_INFO_1_1 + 3 * k) & 0xFFFF) == skillLine) {
            return int32_t(k);
        }
    }
    return -1;
}

/// Rank, bonus and the signed modifier; never below 0.
int32_t CGPlayer_C::GetSkillRank(int32_t skillLine) const {
    const int32_t k = GetSkillIndex(skillLine);
    if (k < 0) {
        return 0;
    }
    const uint32_t base = PLAYER_SKILL_INFO_1_1 + 3 * uint32_t(k);
    const int32_t rank = int32_t(GetPlayerField(base + 1) & 0xFFFF);
    const int32_t modifier = int16_t(GetPlayerField(base + 2) & 0xFFFF);
    const int32_t bonus = int32_t(GetPlayerField(base + 2) >> 16);
    return std::max(rank + bonus + modifier, 0);
}

/// The rank of the skill line that teaches the spell, averaged with the
/// weapon skill for weapon spells and capped by the spell's level limit.
int32_t CGPlayer_C::GetSpellRank(int32_t spell) const { return SpellRankAt(spell, 0); }

int32_t CGPlayer_C::SpellRankAt(int32_t spell, uint32_t depth) const {
    const SpellRec* rec = g_spellDB.GetRecord(spell);
    const SkillLineAbilityRec* ability = rec != nullptr ? UnitAbilityOf(*this, spell) : nullptr;
    if (ability == nullptr) {
        return 0;
    }
    int32_t rank = GetSkillRank(ability->m_SkillLine);
    if ((rec->m_Attributes & (SPELLATTR_RANGED | SPELLATTR_MELEE | SPELLATTR_WEAPON)) && depth == 0) {
        int32_t weaponSpell = 0;
        if (rec->m_Attributes & SPELLATTR_RANGED) {
            const uint32_t* ranged = GetVirtualItem(2, true);
            if (ranged == nullptr) {
                return 0;
            }
            weaponSpell = GetWeaponSubclassSpell((ranged[0] >> 8) & 0xFF);
        } else {
            weaponSpell = GetWeaponSpell(0);
        }
        // A weapon spell is a passive of its own; it is not averaged again.
        rank = (rank + SpellRankAt(weaponSpell, depth + 1)) / 2;
    }
    if (rec->m_MaxLevel > 0) {
        rank = std::min(rank, 5 * rec->m_MaxLevel);
    }
    return std::max(rank, 0);
}

int CGPlayer_C::GetDefenseSkillRank(int32_t* rank, int32_t* modifier) const {
    return SkillOfSpell(GetDefenseSpell(), rank, modifier);
}

int CGPlayer_C::GetAttackSkillRank(uint32_t hand, int32_t* rank, int32_t* modifier) const {
    return SkillOfSpell(GetWeaponSpell(hand), rank, modifier);
}

int CGPlayer_C::SkillOfSpell(int32_t spell, int32_t* rank, int32_t* modifier) const {
    *rank = 0;
    *modifier = 0;
    const SkillLineAbilityRec* ability = spell != 0 ? UnitAbilityOf(*this, spell) : nullptr;
    if (ability == nullptr || ability->m_Spell != spell) {
        return 0;
    }
    const int32_t k = GetSkillIndex(ability->m_SkillLine);
    if (k < 0) {
        return 0;
    }
    const uint32_t base = PLAYER_SKILL_INFO_1_1 + 3 * uint32_t(k);
    *rank = int32_t(GetPlayerField(base + 1) & 0xFFFF) + int32_t(GetPlayerField(base + 2) >> 16);
    *modifier = int16_t(GetPlayerField(base + 2) & 0xFFFF);
    return 1;
}

/// Base time plus the per-level part by the spell's rank, at least the
/// minimum, slowed by the cast-speed modifier; ranged spells take 500 more.
int32_t CGPlayer_C::GetSpellCastingTime(int32_t spell) const {
    const SpellRec* rec = g_spellDB.GetRecord(spell);
    const SpellCastTimesRec* times = rec != nullptr ? g_spellCastTimesDB.GetRecord(rec->m_CastingTimeIndex) : nullptr;
    if (times == nullptr) {
        return 0;
    }
    int64_t time = CastTimeByRank(*times, GetSpellRank(spell), int32_t(GetUnitField(UNIT_MOD_CAST_SPEED)));
    if (rec->m_Attributes & SPELLATTR_RANGED) {
        time += 500;
    }
    return int32_t(std::clamp<int64_t>(time, 0, INT32_MAX));
}

/// Resistances of a school: the total, its part from buffs (the active
/// player's own fields) and the base without them.
void CGPlayer_C::GetResistanceAndBuffs(uint32_t school, int32_t* base, int32_t* total, int32_t* totalNotNegative,
                                       int32_t* positive, int32_t* negative) const {
    *base = *total = *totalNotNegative = *positive = *negative = 0;
    if (school >= NUM_DAMAGE_CLASSES) {
        return;
    }
    *total = int32_t(GetUnitField(UNIT_FIELD_RESISTANCES + school));
    *totalNotNegative = std::max(*total, 0);
    if (IsActivePlayer()) {
        *positive = int32_t(GetPlayerField(PLAYER_FIELD_RESISTANCEBUFFMODSPOSITIVE + school));
        *negative = int32_t(GetPlayerField(PLAYER_FIELD_RESISTANCEBUFFMODSNEGATIVE + school));
    }
    *base = int32_t(int64_t(*total) - *positive - *negative);
}

int32_t CGPlayer_C::GetNativeSex() const {
    return IsActivePlayer() ? FieldByte(m_playerData, PLAYER_BYTES_3, 0) : FieldByte(m_unit, UNIT_FIELD_BYTES_0, 2);
}

int32_t CGPlayer_C::GetGUIDAffiliation(uint64_t guid) {
    const uint64_t active = ClntObjMgrGetActivePlayer();
    if (guid == active && guid != 0) {
        return 0;
    }
    CGUnit_C* unit = UnitFromGUID(guid);
    if (unit == nullptr) {
        return 9;
    }
    const uint64_t controller = Controller(*unit);
    if (controller != 0 && controller == active) {
        return 1;
    }
    if (GameUIIsPartyMember(guid)) {
        return 2;
    }
    if (controller != 0 && GameUIIsPartyMember(controller)) {
        return 3;
    }
    CGPlayer_C* player = ActivePlayer();
    if (unit->GetUnitFlags() & 0x8) {
        return player != nullptr && Hostile(*unit, *player) ? 6 : 4;
    }
    CGUnit_C* owner = UnitFromGUID(controller);
    if (owner != nullptr && (owner->GetUnitFlags() & 0x8)) {
        return player != nullptr && Hostile(*owner, *player) ? 7 : 5;
    }
    return 8;
}

bool CGPlayer_C::IsActivePlayerOrPetOrTotem(uint64_t guid, int* isPlayer) {
    const uint64_t active = ClntObjMgrGetActivePlayer();
    *isPlayer = 0;
    if (guid != 0 && guid == active) {
        *isPlayer = 1;
        return true;
    }
    const CGUnit_C* unit = UnitFromGUID(guid);
    return unit != nullptr && active != 0 && Controller(*unit) == active;
}

/// Too low to matter: the active player is more levels above the unit than
/// its level's threshold.
bool CGPlayer_C::UnitIsTrivial(const CGUnit_C* unit) {
    const CGPlayer_C* player = ActivePlayer();
    if (player == nullptr || unit == nullptr || unit->IsA(TYPE_PLAYER)) {
        return false;
    }
    const int32_t level = int32_t(player->GetUnitField(UNIT_FIELD_LEVEL));
    const int32_t d = level - int32_t(unit->GetUnitField(UNIT_FIELD_LEVEL));
    if (d <= 0) {
        return false;
    }
    const uint32_t index = uint32_t(std::max(level, 0)) / 5;
    return d > (index < 20 ? kTrivialThresholds[index] : 12);
}

/// One side's reach: its combat reach and its weapon reach.
float CGPlayer_C::UnitReach(const CGUnit_C& unit) {
    return FieldFloat(unit.m_unit, UNIT_FIELD_COMBATREACH) + FieldFloat(unit.m_unit, UNIT_FIELD_WEAPONREACH);
}

/// The player's own reach, a third of a yard more, and the far side's
/// reach, summed in that order. Melee attacks and melee-range spells both
/// measure with it.
float CGPlayer_C::CombatReachTo(float farSide) const { return UnitReach(*this) + 4.0f / 3.0f + farSide; }

/// Both sides' combat and weapon reach and a third of a yard more.
float CGPlayer_C::GetPlayerCombatReach(uint64_t victim) {
    const CGPlayer_C* player = ActivePlayer();
    const CGUnit_C* target = UnitFromGUID(victim);
    if (player == nullptr || target == nullptr) {
        return 0.0f;
    }
    return player->CombatReachTo(UnitReach(*target));
}

float CGPlayer_C::GetPlayerLootReachSq(uint64_t victim) {
    const float reach = GetPlayerCombatReach(victim) * 1.05f;
    return reach * reach;
}

float CGPlayer_C::PlayerReachSq(bool loot, uint64_t victim) const {
    if (loot) {
        return GetPlayerLootReachSq(victim);
    }
    const float reach = GetPlayerCombatReach(victim);
    return reach * reach;
}

uint32_t CGPlayer_C::FindSlotIndex(uint64_t item) const {
    for (uint32_t slot = 0; slot < m_inventory.slotCount; ++slot) {
        if (item != 0 && m_inventory.GetItemGUID(slot) == item) {
            return slot;
        }
    }
    return 255;
}

/// Asks for an item's text: the backpack by 255, a bag by its slot.
void CGPlayer_C::ReadItem(uint64_t container, uint32_t slot) const {
    uint32_t bag = 0;
    if (container == GetGUID()) {
        bag = 255;
    } else {
        for (bag = 19; bag <= 22; ++bag) {
            if (container != 0 && m_inventory.GetItemGUID(bag) == container) {
                break;
            }
        }
        if (bag > 22) {
            return;
        }
    }
    CDataStore msg;
    msg.Put(uint32_t(CMSG_READ_ITEM)).Put(uint8_t(bag)).Put(uint8_t(slot));
    msg.Finalize();
    ClientServices_Send(&msg);
}

void CGPlayer_C::GetFlagText(uint8_t flag, char* buffer, uint32_t size) const {
    if (size == 0) {
        return;
    }
    buffer[0] = '\0';
    const char* key = flag == 0x02 ? "CHAT_FLAG_AFK" : flag == 0x04 ? "CHAT_FLAG_DND" : "CHAT_FLAG_GM";
    if (FieldByte(m_playerData, PLAYER_BYTES_2, 0) & flag) {
        QStrCopy(buffer, GameUIGetText(key), size);
    }
}

void CGPlayer_C::HandleRepopRequest() const {
    if (int32_t(GetUnitField(UNIT_FIELD_HEALTH)) > 0) {
        return;
    }
    CDataStore msg;
    msg.Put(uint32_t(CMSG_REPOP_REQUEST));
    msg.Finalize();
    ClientServices_Send(&msg);
}

namespace {

constexpr uint32_t kEventPlayerStand = 248;
constexpr uint32_t kEventPlayerSit = 249;
constexpr uint32_t kRepopTime = 300000;        // ms before the spirit may be released
constexpr int32_t kSpellFailedDied = 19;       // the cast a death ends
constexpr uint32_t kReleaseAtOnce = 0x100000;  // unit flag: the spirit goes at death

}  // namespace

void CGPlayer_C::OnDeath() {
    if (!IsActivePlayer()) {
        if (GameUIIsPartyMember(GetGUID())) {
            GameUIDisplayError(gameerror::ERR_PLAYER_DIED_S, "%s", GetUnitName());
        }
        return;
    }
    GameUISetRepopTimeLeft(kRepopTime);
    GameUITarget(0, 0);
    GameUIClearInteractTarget(GameUIInteractTarget());
    GameUICloseLoot(1, 0);
    UpdateQuestStatusAll();
    GameUICancelSpell(1, 1, kSpellFailedDied);
    if ((GetUnitFlags() & kReleaseAtOnce) && int32_t(GetUnitField(UNIT_FIELD_HEALTH)) <= 0) {
        HandleRepopRequest();
    }
}

void CGPlayer_C::OnStandStateChanged(uint32_t, uint32_t now) {
    if (!IsActivePlayer()) {
        return;
    }
    if (now == 0) {
        // Standing up: the held movement keys move the player again.
        GameUIInputUpdatePlayer(EventGetTime(), 1);
        GameUISignalEvent(kEventPlayerStand);
        return;
    }
    GameUISignalEvent(kEventPlayerSit);
    if (IsLooting() || m_lootSource != 0) {
        GameUICloseLoot(1, 1);
    }
    if (IsInCombatMode()) {
        CombatModeLeave();
    }
}

void CGPlayer_C::ToggleSheathe() { SetSheathed(m_sheathed == 0); }

void CGPlayer_C::OnDeathShown() {
    if (GetGUID() == ClntObjMgrGetActivePlayer() && !(m_move.m_moveFlags & MOVEFLAG_FALLING)) {
        GameUIUpdateActivePlayer();
    }
}

void CGPlayer_C::UpdateQuestStatusAll() {
    if (CGPlayer_C* player = ActivePlayer()) {
        ClntObjMgrEnumVisibleObjects(QuestUpdateProc, player);
    }
}

void CGPlayer_C::UpdateQuestStatus(uint64_t guid) { SendGUID(CMSG_QUESTGIVER_STATUS_QUERY, guid); }

void CGPlayer_C::UpdateTaxiStatus(const CGUnit_C* unit) const {
    if (unit != nullptr && unit->UnitReaction(this) >= 2) {
        SendGUID(CMSG_TAXINODE_STATUS_QUERY, unit->GetGUID());
    }
}

void CGPlayer_C::PlayMacroSound(int32_t kind) const {
    if (kind < 0 || kind > 11) {
        return;
    }
    const int32_t number = SoundInterfaceVocalGetSoundNumber(kind);
    if (number < 0) {
        return;
    }
    CDataStore msg;
    msg.Put(uint32_t(CMSG_PLAY_MACRO_SOUND)).Put(uint16_t(kind)).Put(uint16_t(number));
    msg.Finalize();
    ClientServices_Send(&msg);
}

/// Close enough (unless the player walks there itself), not looting or
/// awaiting a loot, alive, on its feet and in control.
bool CGPlayer_C::CanLoot(const CGUnit_C* unit) const {
    if (unit == nullptr) {
        return false;
    }
    if (!CGUnit_C::CanAutoInteract()) {
        const float reach = GetPlayerCombatReach(unit->GetGUID()) * 1.05f * 0.9f;
        const NVeltrax::C3Vector d = GetPosition() - unit->GetPosition();
        if (d.x * d.x + d.y * d.y + d.z * d.z > reach * reach) {
            return false;
        }
    }
    return unit->GetGUID() != m_unitBeingLooted && m_lootSource == 0 && !IsDeadOrGhost() &&
           !(m_move.m_moveFlags & 0x1000) && !(GetUnitFlags() & 0x40000) && IsClientControlled();
}

/// A unit shown by its dynamic flag, or by the active player's creature
/// tracking of its type.
bool CGPlayer_C::CanTrack(const CGUnit_C* unit) const {
    if (unit == nullptr) {
        return false;
    }
    if (unit->GetUnitField(UNIT_DYNAMIC_FLAGS) & 0x2) {
        return true;
    }
    const int32_t type = unit->GetCreatureType();
    return IsActivePlayer() && type > 0 && type <= 32 &&
           (GetPlayerField(PLAYER_TRACK_CREATURES) & (1u << (type - 1))) != 0;
}

/// A game object whose lock has an entry of kind 2 (a resource) with an
/// index whose bit (index - 1) the player's resource tracking has set.
bool CGPlayer_C::CanTrack(const CGGameObject_C* object) const {
    const auto* lock = object != nullptr ? static_cast<const LockRec*>(object->GetLockRec()) : nullptr;
    if (lock == nullptr) {
        return false;
    }
    const uint32_t tracked = GetPlayerField(PLAYER_TRACK_RESOURCES);
    for (uint32_t i = 0; i < 4; ++i) {
        const int32_t index = lock->m_Index[i];
        if (lock->m_Type[i] == 2 && index >= 1 && index <= 32 && (tracked & (1u << (index - 1))) != 0) {
            return true;
        }
    }
    return false;
}

int32_t CGPlayer_C::GetDefaultLanguage() const {
    const ChrRacesRec* race = g_chrRacesDB.GetRecord(FieldByte(m_unit, UNIT_FIELD_BYTES_0, 0));
    return race != nullptr ? race->m_BaseLanguage : 0;
}

/// 0 or 1 by the race's faction group, -1 without the records.
int32_t CGPlayer_C::GetPVPFactionIndex() const {
    const ChrRacesRec* race = g_chrRacesDB.GetRecord(FieldByte(m_unit, UNIT_FIELD_BYTES_0, 0));
    const FactionTemplateRec* faction = race != nullptr ? g_factionTemplateDB.GetRecord(race->m_FactionID) : nullptr;
    if (faction == nullptr) {
        return -1;
    }
    return (faction->m_FactionGroup & 0x4) ? 0 : 1;
}

/// The race's mount scale; 1 for a race without a record or with a negative
/// scale (table data).
float CGPlayer_C::GetMountScale() const {
    const ChrRacesRec* race = g_chrRacesDB.GetRecord(FieldByte(m_unit, UNIT_FIELD_BYTES_0, 0));
    return race != nullptr && race->m_MountScale >= 0.0f ? race->m_MountScale : 1.0f;
}

bool CGPlayer_C::IsQuestUnit(const CGUnit_C* unit) {
    return unit != nullptr && (unit->GetUnitField(UNIT_NPC_FLAGS) & 0x2) && unit->m_questGiverStatus != 0 &&
           unit->m_questGiverStatus != 1;
}

/// While far sight is on: the far-sight unit this player possesses.
CGUnit_C* CGPlayer_C::GetPossessedUnit() const {
    if (!(m_playerFlags & 0x2)) {
        return nullptr;
    }
    CGUnit_C* unit = UnitFromGUID(FieldGUID(m_playerData, PLAYER_FARSIGHT));
    if (unit == nullptr || !unit->IsPossessed() || Controller(*unit) != GetGUID()) {
        return nullptr;
    }
    return unit;
}

void CGPlayer_C::OnLevelChange() {
    if (!IsActivePlayer()) {
        return;
    }
    GameUIRefresh(GAMEUIREFRESH_SPELLBOOK);
    GameUIRefresh(GAMEUIREFRESH_CLASS_TRAINER);
    UpdateQuestStatusAll();
    CGUnit_C::NamePlateUpdateLevels(true);
}

int CGPlayer_C::CanBeMounted() const { return CWorld::QueryMountAllowed(m_worldObject); }

void CGPlayer_C::OnMount() {
    if (CGUnit_C* target = UnitFromGUID(GameUILockedTarget())) {
        target->UpdatePlayerName();
    }
}

void CGPlayer_C::OnDismount() { OnMount(); }

/// The language's spell from the spell book, its skill line's entry with
/// bonus and modifier. The index comes from chat and scripts: one past the
/// table is refused like an unlearned language.
int CGPlayer_C::GetLanguageSkill(uint32_t index, int32_t* rank) const {
    *rank = 0;
    if (!IsActivePlayer()) {
        return 0;
    }
    uint32_t count = 0;
    const int32_t* spells = GameUILanguageSpells(&count);
    const int32_t spell = index < count ? spells[index] : 0;
    const SkillLineAbilityRec* ability = spell != 0 ? UnitAbilityOf(*this, spell) : nullptr;
    if (ability == nullptr || g_skillLineDB.GetRecord(ability->m_SkillLine) == nullptr) {
        return 0;
    }
    const int32_t k = GetSkillIndex(ability->m_SkillLine);
    if (k < 0) {
        return 0;
    }
    const uint32_t base = PLAYER_SKILL_INFO_1_1 + 3 * uint32_t(k);
    *rank = int32_t(GetPlayerField(base + 1) & 0xFFFF) + int32_t(GetPlayerField(base + 2) >> 16) +
            int16_t(GetPlayerField(base + 2) & 0xFFFF);
    return 1;
}

/// The sound of the visual the player's cast shows, a little above it.
void CGPlayer_C::HandleSpellEventSound() {
    const int32_t spell = m_castingSpell;
    if (spell == 0) {
        return;
    }
    const SpellRec* rec = g_spellDB.GetRecord(spell);
    if (rec == nullptr) {
        SysMsgPrintf(SYSMSG_WARNING, SYSMSG_CAT_WORLD, "NOSPELLIDFOUND|%d", spell);
        return;
    }
    SpellVisualRec merged{};
    const SpellVisualRec* visual = GetAppropriateSpellVisual(rec, merged);
    if (visual == nullptr) {
        SysMsgPrintf(SYSMSG_WARNING, SYSMSG_CAT_WORLD, "SPELLVISUALIDNOTFOUND|%d", rec->m_SpellVisualID);
        return;
    }
    if (visual->m_Column15 != 0) {
        NVeltrax::C3Vector position = GetPosition();
        position.z += 1.0f;
        SndInterfacePlaySound(visual->m_Column15, position, -1, 1.0f);
    }
}

int CGPlayer_C::OnTerrainClick(const CTerrainClickEvent& event) {
    CGPlayer_C* player = ActivePlayer();
    if (player == nullptr) {
        return 0;
    }
    if (event.kind == CTerrainClickEvent::KIND_TRACK) {
        player->SetTrackingPosition(event.point);
        return 1;
    }
    uint64_t item = 0;
    uint64_t container = 0;
    int32_t slot = 0;
    int32_t itemId = 0;
    GameUIGetCursorItem(&item, &container, &slot, &itemId);
    if (item != 0 && container != 0) {
        GameUIDeleteCursorItem();
    } else {
        GameUITarget(0, 0);
    }
    return 1;
}

//                      the player's guild line

/// Appends the guild line ("<guild>", after a new line when asked) once the
/// guild record is cached; 0 without one.
int CGPlayer_C::UpdatePlayerGuildNameText(char* buffer, uint32_t size, int newLine) const {
    const int32_t guildId = int32_t(GetPlayerField(PLAYER_GUILDID));
    if (guildId == 0) {
        return 0;
    }
    const uint64_t guid = GetGUID();
    // The player is the request's tag (never read through): its destructor
    // takes back its own wait, and other players' waits for the guild stay.
    const GuildStats_C* guild = g_guildInfoCache.GetRecord(guildId, guid, PlayerNameGuildCallback,
                                                           const_cast<CGPlayer_C*>(this));
    if (guild == nullptr) {
        return 0;
    }
    if (newLine) {
        PlayerNameAppend(buffer, "\n", size);
    }
    PlayerNameAppend(buffer, "<", size);
    PlayerNameAppend(buffer, guild->m_name, size);
    PlayerNameAppend(buffer, ">", size);
    return 1;
}
