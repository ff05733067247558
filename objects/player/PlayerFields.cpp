// The player's field-change handlers: the type handlers every player gets
// (guild, guild rank, duel team, player flags, guild time stamp) and the
// active player's own (bank, quests, money, pet and charm, shapeshift form,
// skills, rest state, and the fields that only forward a script event).

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/ConsoleOutput.h"
#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "events/Events.h"
#include "math/Random.h"
#include "net/NetClient.h"
#include "objects/GameUI.h"
#include "objects/effects/UnitSpellChecks.h"
#include "objects/movement/Movement.h"
#include "objects/ObjMgr.h"
#include "objects/player/Player_C.h"
#include "objects/player/PlayerInternal.h"
#include "sound/Sound.h"
#include "world/World.h"

namespace {

// Script events by slot, and unit events.
enum : uint32_t {
    EVENT_PLAYER_PET_CHANGED = 173,
    EVENT_PLAYER_MONEY = 177,
    EVENT_PLAYER_DAMAGE_DONE_MODS = 178,
    EVENT_PLAYER_COMBO_POINTS = 179,
    EVENT_UNIT_ATTACK = 302,
    EVENT_UNIT_DEFENSE = 303,
    EVENT_PLAYER_GUILD_UPDATE = 317,
    EVENT_PLAYERBANKSLOTS_CHANGED = 319,
    EVENT_TABARD_CANSAVE_CHANGED = 348,
    EVENT_PLAYER_UNGHOST = 372,
    EVENT_PLAYER_UPDATE_RESTING = 375,
    EVENT_UPDATE_EXHAUSTION = 376,
    EVENT_PLAYER_FLAGS_CHANGED = 377,
    EVENT_UNIT_FACTION = 27,
    EVENT_UNIT_RESISTANCES = 149,
    EVENT_UNIT_ATTACK_POWER = 156,
};
// Game errors and tutorials.
enum : uint32_t {
    ERR_SKILL_GAINED_S = 45,
    ERR_SKILL_UP_SI = 46,
    ERR_QUEST_ACCEPTED_S = 127,
    ERR_NOEMOTEWHILERUNNING = 302,
    ERR_EXHAUSTION_RESTED = 330,
    // Means "no message" in the tables of OnUpdateRestState, which compares against it and skips
    // the display. TUTORIAL_NONE plays the same part for tutorials.
    ERR_NONE = 372,
    TUTORIAL_GHOST = 24,
    TUTORIAL_RESTED = 25,
    TUTORIAL_RESTING = 29,
    TUTORIAL_NONE = 32,
};
// Player flags (PLAYER_BYTES_2 byte 0).
enum : uint8_t {
    PLAYERFLAG_AFK = 0x02,
    PLAYERFLAG_DND = 0x04,
    PLAYERFLAG_GM = 0x08,
    PLAYERFLAG_GHOST = 0x10,
    PLAYERFLAG_RESTING = 0x20
};
// Yawn waits this long plus a random part below kYawnSpreadMs, so the next yawn falls due 180000
// to 299999 ms after the current one.
constexpr uint32_t kYawnAfterMs = 180000;
constexpr uint32_t kYawnSpreadMs = 120000;
// Tested in the second word of a quest log entry. OnUpdateQuest takes its fall, with the quest id
// unchanged, as a fresh acceptance of that quest.
constexpr uint32_t kQuestStateBit = 0x02000000;
// Entries in the skill table, three words or 12 bytes apiece. ActiveHandlers registers this many,
// and SkillEntry refuses an index at or above it.
constexpr uint32_t MAX_UNIT_SKILL_LINES = 128;
// A summon and charm chain longer than this is a loop the server made.
constexpr uint32_t kMaxFactionChain = 64;
// The ghost's sky, and the white fog that clears when the ghost lives again.
constexpr const char* kDeathSky = "Environments\\Stars\\DeathClouds.mdx";
constexpr float kUnghostFogSeconds = 7.0f;

// Byte offsets of the ranges the handlers watch.
constexpr uint32_t PlayerOffset(uint32_t word) { return 4 * word; }
// The first word of a skill entry has the skill id in its low half, so the watched part starts one
// word later. Counted from here, the rank is at +0, the maximum at +2, the modifier at +4 and the
// bonus at +6; the next entry's rank is at +12.
constexpr uint32_t kSkillRankOffset = 4 * (PLAYER_SKILL_INFO_1_1 + 1);
constexpr uint32_t kQuestOffset = 4 * PLAYER_QUEST_LOG_1_1;
// Fourth byte of the word whose first byte holds the player flags. The two bytes are registered
// separately, one byte long each, with different handlers.
constexpr uint32_t kRestStateOffset = 4 * PLAYER_BYTES_2 + 3;
constexpr uint32_t kInebriationOffset = 4 * PLAYER_BYTES_3 + 1;

// Record found by the first successful search in Yawn and kept for later ones. It comes from
// g_emotesTextDB, so PlayerFieldsShutdown drops it and a later Yawn searches again.
const EmotesTextRec* s_yawn = nullptr;

CGPlayer_C* PlayerOf(uint64_t guid) { return playerinternal::ObjectOf<CGPlayer_C>(guid, TYPE_PLAYER); }


// A handler gets the old value as an untyped pointer, and memcpy reads it without assuming an
// alignment. The range must be registered with at least 8 bytes for this read; PreviousU16 needs
// 2.
uint64_t PreviousGUID(const void* previous) {
    uint64_t value = 0;
    std::memcpy(&value, previous, sizeof value);
    return value;
}

uint16_t PreviousU16(const void* previous) {
    uint16_t value = 0;
    std::memcpy(&value, previous, sizeof value);
    return value;
}

void SignalPlayer(uint32_t slot) { GameUISignalEvent(slot, "%s", "player"); }

/// The guild's name text, the tabard save button, the guild events and the
/// worn tabard's colours.
void GuildRefresh(CGPlayer_C* player) {
    player->UpdateUnitNameText();
    GameUISignalEvent(EVENT_TABARD_CANSAVE_CHANGED);
    GameUISendUnitSignal(player->GetGUID(), EVENT_PLAYER_GUILD_UPDATE);
    player->ApplyGuildTabard();
}

/// New name colours and a faction event for the player and, through the
/// summon and charm links, everything it controls; a link back to an
/// object already visited ends the walk.
void FactionRefresh(uint64_t root) {
    // Both arrays hold 129 guids. A visit pops one guid and pushes two at most, and the walk stops
    // when the stack is empty or 129 objects have been visited, so bad links cannot keep it
    // running.
    uint64_t pending[2 * kMaxFactionChain + 1];
    uint64_t visited[2 * kMaxFactionChain + 1];
    uint32_t pendingCount = 0, visitedCount = 0;
    pending[pendingCount++] = root;
    while (pendingCount > 0 && visitedCount < 2 * kMaxFactionChain + 1) {
        const uint64_t guid = pending[--pendingCount];
        // The same object can be pushed twice, for example a pet whose own charm link names its
        // master. The second pop finds it among the visited and drops it before it gets another
        // event or pushes its links again.
        if (std::find(visited, visited + visitedCount, guid) != visited + visitedCount) {
            continue;
        }
        visited[visitedCount++] = guid;
        CGUnit_C* unit = UnitFromGUID(guid);
        if (unit != nullptr) {
            unit->UpdateUnitNameColor();
        }
        // The event goes out even when no unit is found for the guid. Such an object has no
        // readable links, so the walk goes on with whatever else is pending.
        GameUISendUnitSignal(guid, EVENT_UNIT_FACTION);
        if (unit == nullptr) {
            continue;
        }
        // Summons before charms: the charm goes below on the stack.
        const uint64_t charm = unit->GetUnitGUID(UNIT_FIELD_CHARM);
        const uint64_t summon = unit->GetUnitGUID(UNIT_FIELD_SUMMON);
        // A zero guid means no link. With charm C and summon S the stack ends in C, S, so S and
        // everything below it are handled before C.
        if (charm != 0 && pendingCount < 2 * kMaxFactionChain) {
            pending[pendingCount++] = charm;
        }
        if (summon != 0 && pendingCount < 2 * kMaxFactionChain) {
            pending[pendingCount++] = summon;
        }
    }
}

}  // namespace

/// The ghost's look when the player became one (the death light and the
/// death sky), the living look otherwise (both gone, and a white fog that
/// clears over seven seconds); the ghost's sound in both cases.
void playerinternal::PlayerGhostPresentation(const CGPlayer_C& player) {
    // Works from the current flag byte, not from a transition, so the caller decides when it is
    // due. PlayerFlagsChanged calls it just when the ghost bit has flipped; an extra call on a
    // living player would replay the white fog.
    const bool ghost = (FieldByte(player.m_playerData, PLAYER_BYTES_2, 0) & PLAYERFLAG_GHOST) != 0;
    if (ghost) {
        GameUITriggerTutorial(TUTORIAL_GHOST);
        DayNightSetOverrideLight(&DNDeathLight);
        DayNightSetOverrideSky(kDeathSky);
    } else {
        GameUISignalEvent(EVENT_PLAYER_UNGHOST);
        DayNightSetOverrideLight(nullptr);
        DayNightSetOverrideSky(nullptr);
        DayNightFogFX(kUnghostFogSeconds, CImVector(0xFFFFFFFFu));
    }
    SndInterfaceSetGhost(ghost);
}

namespace {

/// Sends the yawn and arms the next one 3 to 5 minutes on.
void Yawn(CGPlayer_C* player) {
    // The table is searched from its last row down, ignoring case, so of several rows named yawn
    // the one with the highest index wins. While none is found the pointer stays null and the next
    // call searches again.
    if (s_yawn == nullptr) {
        for (int32_t row = g_emotesTextDB.GetNumRecords() - 1; row >= 0; --row) {
            const EmotesTextRec* rec = g_emotesTextDB.GetRecordByIndex(row);
            if (rec != nullptr && rec->m_Name != nullptr && QStrCmpI(rec->m_Name, "yawn") == 0) {
                s_yawn = rec;
                break;
            }
        }
    }
    if (s_yawn != nullptr) {
        player->SendTextEmote(s_yawn, 0);
    }
    // The product is taken in 64 bits and its upper half kept, which scales a 32-bit draw to
    // 0..119999 without a modulo. A draw of 0x80000000 gives 60000, so the next yawn is due in
    // 240000 ms.
    const uint32_t spread = uint32_t((uint64_t(kYawnSpreadMs) * g_rndSeed.Next()) >> 32);
    // Armed even when no yawn row was found. Otherwise the time would stay in the past and
    // UpdateIdleEmote would search the table again on each call.
    player->m_nextIdleEmoteTime = EventGetTime() + kYawnAfterMs + spread;
}

// One handler serves several ranges: the event slot travels in the registration's param, where
// SetActiveMirrorHandlers packed it into a pointer. The guid can be ignored because these ranges
// are registered for the active player's object, which scripts know as "player".
int OnUpdatePlayerScriptEvent(uint64_t, uint32_t, uint32_t, const void*, void* param) {
    SignalPlayer(uint32_t(reinterpret_cast<uintptr_t>(param)));
    return 1;
}

int BankInvHandler(uint64_t guid, uint32_t offset, uint32_t, const void* previous, void*) {
    CGPlayer_C* player = PlayerOf(guid);
    if (player == nullptr) {
        return 1;
    }
    // Inventory slots are 8-byte guids, so the byte offset gives the slot back: head + 312 is slot
    // 39, the first one registered for this handler.
    const uint32_t slot = (offset - PlayerOffset(PLAYER_FIELD_INV_SLOT_HEAD)) / 8;
    const uint64_t now = player->m_inventory.GetItemGUID(slot);
    // An item lock is released just when the slot holds a different guid than before, and it is
    // the newcomer that is unlocked. The bank event follows in both cases.
    if (now != PreviousGUID(previous)) {
        GameUIUnlockItem(now);
    }
    GameUISignalEvent(EVENT_PLAYERBANKSLOTS_CHANGED);
    return 1;
}

int OnUpdateQuest(uint64_t guid, uint32_t offset, uint32_t, const void* previous, void*) {
    CGPlayer_C* player = PlayerOf(guid);
    if (player == nullptr || !player->IsActivePlayer()) {
        return 1;
    }
    CGPlayer_C::UpdateQuestStatusAll();
    // A quest entry is three words or 12 bytes. An offset of kQuestOffset + 24 is entry 2, whose
    // first word is PLAYER_QUEST_LOG_1_1 + 6.
    const uint32_t entry = PLAYER_QUEST_LOG_1_1 + 3 * ((offset - kQuestOffset) / 12);
    const int32_t quest = int32_t(player->GetPlayerField(entry));
    // The whole old entry is available because the range was registered 12 bytes long. A shorter
    // registration would make this copy read past the old value.
    uint32_t before[3];
    std::memcpy(before, previous, sizeof before);
    const int32_t previousQuest = int32_t(before[0]);
    const bool bitCleared = !(player->GetPlayerField(entry + 1) & kQuestStateBit) && (before[1] & kQuestStateBit);
    // Accepted means an empty entry got a quest, or the same quest lost its state bit. Going from
    // 0 to 50 shows the message; going from 50 to 60 does not, and merely clears quest 50 below.
    if (quest != 0 && (previousQuest == 0 || (previousQuest == quest && bitCleared))) {
        // When the quest's record is not cached yet, null comes back and nothing is shown here;
        // QuestAcceptedCallback shows the same message once the record arrives.
        if (const QuestCache* rec = g_questDBCache.GetRecord(quest, guid, CGPlayer_C::QuestAcceptedCallback)) {
            GameUIDisplayError(ERR_QUEST_ACCEPTED_S, "%s", rec->m_title);
        }
    }
    if (previousQuest != 0 && previousQuest != quest) {
        GameUIClearQuest(previousQuest);
    }
    return 1;
}

int OnUpdateMoney(uint64_t guid, uint32_t, uint32_t, const void*, void*) {
    CGPlayer_C* player = PlayerOf(guid);
    if (player == nullptr) {
        return 1;
    }
    SndInterfacePlayInterfaceSound("LOOTWINDOWCOINSOUND");
    GameUIRefresh(GAMEUIREFRESH_CLASS_TRAINER);
    GameUISignalEvent(EVENT_PLAYER_MONEY);
    const uint32_t offered = GameUITradeOfferedMoney();
    const uint32_t money = player->GetPlayerField(PLAYER_FIELD_COINAGE);
    // Money in an open trade cannot exceed what the player still owns. With 500 offered and 300
    // left, 200 is taken back from the offer; the comparison also keeps the unsigned difference
    // from wrapping.
    if (offered != 0 && offered > money) {
        GameUITradeRemoveMoney(offered - money);
    }
    return 1;
}

int CharmChangeHandler(uint64_t guid, uint32_t, uint32_t, const void*, void*) {
    if (CGPlayer_C* player = PlayerOf(guid)) {
        GameUIOnClientControlChanged(player->IsClientControlled() ? 1 : 0);
    }
    return 1;
}

int PetChangeHandler(uint64_t guid, uint32_t, uint32_t, const void* previous, void*) {
    CGPlayer_C* player = PlayerOf(guid);
    if (player == nullptr) {
        return 1;
    }
    // The registered range is 16 bytes from UNIT_FIELD_CHARM, so the first old guid is the charm
    // and the second the summon. This relies on the summon field following the charm field
    // directly, and the order of words below must match.
    uint64_t before[2];
    std::memcpy(before, previous, sizeof before);
    const uint32_t words[2] = {UNIT_FIELD_CHARM, UNIT_FIELD_SUMMON};
    for (uint32_t i = 0; i < 2; ++i) {
        const uint64_t now = player->GetUnitGUID(words[i]);
        if (now == before[i]) {
            continue;
        }
        // Either lookup may give null, when the slot was or is now empty or the unit is not known
        // to the client; that half of the swap is then skipped. The pet event is sent in any case.
        if (CGUnit_C* old = UnitFromGUID(before[i])) {
            old->UnregisterScript();
        }
        if (CGUnit_C* pet = UnitFromGUID(now)) {
            pet->RegisterScript();
        }
    }
    GameUISignalEvent(EVENT_PLAYER_PET_CHANGED);
    return 1;
}

int OnUpdateShapeshiftForm(uint64_t, uint32_t, uint32_t, const void*, void*) {
    GameUIRefresh(GAMEUIREFRESH_SPELLBOOK);
    GameUIRefresh(GAMEUIREFRESH_SPELLBOOK_SELECTION);
    GameUIRefresh(GAMEUIREFRESH_ACTIONBAR_SELECTION);
    GameUIRefresh(GAMEUIREFRESH_ACTIONBAR_BONUS);
    GameUIClearInteractTarget(GameUIInteractTarget());
    return 1;
}

/// The skill entry of a handler's offset relative to a field of the entry.
bool SkillEntry(uint32_t offset, uint32_t base, uint32_t* entry) {
    // Checked before subtracting, since an unsigned difference below zero would wrap to a huge
    // entry. An offset of base + 24 gives entry 2; an entry of 128 or more is reported as false.
    if (offset < base) {
        return false;
    }
    *entry = (offset - base) / 12;
    return *entry < MAX_UNIT_SKILL_LINES;
}

int SkillRankChangeHandler(uint64_t guid, uint32_t offset, uint32_t, const void* previous, void*) {
    uint32_t k = 0;
    if (!SkillEntry(offset, kSkillRankOffset, &k)) {
        return 1;
    }
    CGPlayer_C* player = PlayerOf(guid);
    if (player != nullptr) {
        // Rank is the low half of the entry's second word and bonus the high half of the third; a
        // rank of 100 with a bonus of 5 is an effective 105.
        const uint32_t base = PLAYER_SKILL_INFO_1_1 + 3 * k;
        const int32_t skill = int32_t(player->GetPlayerField(base) & 0xFFFF);
        const int32_t rank = int32_t(player->GetPlayerField(base + 1) & 0xFFFF);
        const int32_t bonus = int32_t(player->GetPlayerField(base + 2) >> 16);
        const int32_t effective = rank + bonus;
        const int32_t before = PreviousU16(previous);
        if (before != effective) {
            SignalPlayer(EVENT_UNIT_ATTACK);
            SignalPlayer(EVENT_UNIT_DEFENSE);
            ConsoleWriteA("Skill %d increased from %d to %d", COLOR_T(0), skill, before, effective);
            GameUIRefresh(GAMEUIREFRESH_SKILL_LINES);
            const SkillLineRec* line = g_skillLineDB.GetRecord(skill);
            // The row for the player's race and class decides whether the change is announced. It
            // is asked for just when the skill line exists and the import is set, so a non-null
            // info below implies a non-null line.
            const SkillRaceClassInfoRec* info =
                line != nullptr && UnitSpellImports().raceClassInfo != nullptr
                    ? UnitSpellImports().raceClassInfo(FieldByte(player->m_unit, UNIT_FIELD_BYTES_0, 0),
                                                       FieldByte(player->m_unit, UNIT_FIELD_BYTES_0, 1), skill)
                    : nullptr;
            // Rows with bit 0x2 stay silent. Otherwise an old rank of 0 reports the skill as
            // gained, any other shows the new effective rank, and a value that ends at 0 shows
            // nothing.
            if (info != nullptr && !(info->m_Flags & 0x2)) {
                if (before == 0) {
                    GameUIDisplayError(ERR_SKILL_GAINED_S, "%s", line->m_DisplayName.Get());
                } else if (effective > 0) {
                    GameUIDisplayError(ERR_SKILL_UP_SI, "%s%d", line->m_DisplayName.Get(), effective);
                }
            }
        }
    }
    GameUIRefresh(GAMEUIREFRESH_CLASS_TRAINER);
    GameUIRefresh(GAMEUIREFRESH_TRADE_SKILLS, 0);
    return 1;
}

// A skill's maximum rank or bonus: the trainer's statuses, the trade-skill
// list and the skill lines, in this order.
int SkillMaxRankChangeHandler(uint64_t, uint32_t, uint32_t, const void*, void*) {
    GameUIRefresh(GAMEUIREFRESH_CLASS_TRAINER);
    GameUIRefresh(GAMEUIREFRESH_TRADE_SKILLS, 0);
    GameUIRefresh(GAMEUIREFRESH_SKILL_LINES);
    return 1;
}

int SkillModifierChangeHandler(uint64_t guid, uint32_t, uint32_t, const void*, void*) {
    if (PlayerOf(guid) != nullptr) {
        SignalPlayer(EVENT_UNIT_ATTACK);
        SignalPlayer(EVENT_UNIT_DEFENSE);
    }
    GameUIRefresh(GAMEUIREFRESH_SKILL_LINES);
    return 1;
}

int OnUpdateRestState(uint64_t guid, uint32_t, uint32_t, const void*, void*) {
    GameUISignalEvent(EVENT_UPDATE_EXHAUSTION);
    CGPlayer_C* player = PlayerOf(guid);
    if (player == nullptr) {
        return 1;
    }
    static const uint32_t kErrors[2] = {ERR_NONE, ERR_EXHAUSTION_RESTED};
    static const uint32_t kTutorials[2] = {TUTORIAL_NONE, TUTORIAL_RESTED};
    const uint8_t state = FieldByte(player->m_playerData, PLAYER_BYTES_2, 3);
    // The two tables are indexed by the state byte: state 0 maps to both NONE values and shows
    // nothing, state 1 shows the rested message and its tutorial. Higher states have no table
    // entry and skip this block.
    if (state < 2) {
        if (kErrors[state] != ERR_NONE) {
            GameUIDisplayError(kErrors[state]);
        }
        if (kTutorials[state] != TUTORIAL_NONE) {
            GameUITriggerTutorial(kTutorials[state]);
        }
    }
    const ExhaustionRec* rec = g_exhaustionDB.GetRecord(state);
    // A state whose record has a negative value turns on bit 0x1 and yawns at once, which also
    // arms the timer that UpdateIdleEmote watches. A missing record or any other value clears the
    // bit, and the yawns stop.
    if (rec != nullptr && rec->m_StateValue < 0) {
        player->m_playerFlags |= 0x1;
        Yawn(player);
    } else {
        player->m_playerFlags &= ~0x1u;
    }
    return 1;
}

int OnUpdateInebriation(uint64_t, uint32_t, uint32_t, const void*, void*) { return 1; }

// The active player's object handlers, in registration order.
struct ACTIVEHANDLER {
    // One registration: object type, byte offset and length of the watched range, the handler, and
    // the event slot handed to it as param, or 0 when the handler does not use it.
    uint32_t type;
    uint32_t offset;
    uint32_t length;
    MIRRORHANDLER handler;
    uint32_t param;
};

// Built anew for both setting and unsetting, so the two walk identical rows. A handler added here
// is therefore also removed without further work.
std::vector<ACTIVEHANDLER> ActiveHandlers() {
    std::vector<ACTIVEHANDLER> rows;
    rows.push_back({ID_PLAYER, PlayerOffset(PLAYER_FIELD_RESISTANCEBUFFMODSPOSITIVE), 56, OnUpdatePlayerScriptEvent,
                    EVENT_UNIT_RESISTANCES});
    for (uint32_t slot = 39; slot < 69; ++slot) {
        rows.push_back({ID_PLAYER, PlayerOffset(PLAYER_FIELD_INV_SLOT_HEAD) + 8 * slot, 8, BankInvHandler, 0});
    }
    for (uint32_t k = 0; k < 20; ++k) {
        rows.push_back({ID_PLAYER, kQuestOffset + 12 * k, 12, OnUpdateQuest, 0});
    }
    rows.push_back({ID_PLAYER, PlayerOffset(PLAYER_FIELD_COINAGE), 4, OnUpdateMoney, 0});
    rows.push_back({ID_UNIT, 4 * UNIT_FIELD_CHARMEDBY, 8, CharmChangeHandler, 0});
    rows.push_back({ID_UNIT, 4 * UNIT_FIELD_CHARM, 16, PetChangeHandler, 0});
    rows.push_back({ID_UNIT, 4 * UNIT_FIELD_BYTES_1 + 2, 1, OnUpdateShapeshiftForm, 0});
    rows.push_back({ID_PLAYER, PlayerOffset(PLAYER_FARSIGHT), 8, CGPlayer_C::FarsightChangeHandler, 0});
    // Four separate two-byte ranges per skill, 512 rows together. For k = 1 they lie at +12 rank,
    // +14 maximum, +18 bonus and +16 modifier, counted from kSkillRankOffset. The order of the
    // pushes is the order of registration.
    for (uint32_t k = 0; k < MAX_UNIT_SKILL_LINES; ++k) {
        rows.push_back({ID_PLAYER, kSkillRankOffset + 12 * k, 2, SkillRankChangeHandler, 0});
        rows.push_back({ID_PLAYER, kSkillRankOffset + 2 + 12 * k, 2, SkillMaxRankChangeHandler, 0});
        rows.push_back({ID_PLAYER, kSkillRankOffset + 6 + 12 * k, 2, SkillMaxRankChangeHandler, 0});
        rows.push_back({ID_PLAYER, kSkillRankOffset + 4 + 12 * k, 2, SkillModifierChangeHandler, 0});
    }
    rows.push_back({ID_PLAYER, kRestStateOffset, 1, OnUpdateRestState, 0});
    rows.push_back(
        {ID_PLAYER, PlayerOffset(PLAYER_REST_STATE_EXPERIENCE), 4, OnUpdatePlayerScriptEvent, EVENT_UPDATE_EXHAUSTION});
    // Three ranges of seven words each share one event, so scripts learn that some damage modifier
    // changed but not which.
    for (uint32_t word :
         {PLAYER_FIELD_MOD_DAMAGE_DONE_POS, PLAYER_FIELD_MOD_DAMAGE_DONE_NEG, PLAYER_FIELD_MOD_DAMAGE_DONE_PCT}) {
        rows.push_back({ID_PLAYER, PlayerOffset(word), 28, OnUpdatePlayerScriptEvent, EVENT_PLAYER_DAMAGE_DONE_MODS});
    }
    rows.push_back(
        {ID_PLAYER, PlayerOffset(PLAYER_FIELD_BYTES), 1, OnUpdatePlayerScriptEvent, EVENT_PLAYER_COMBO_POINTS});
    rows.push_back({ID_PLAYER, kInebriationOffset, 1, OnUpdateInebriation, 0});
    rows.push_back({ID_PLAYER, PlayerOffset(PLAYER_FIELD_ATTACKPOWERMODPOS), 8, OnUpdatePlayerScriptEvent,
                    EVENT_UNIT_ATTACK_POWER});
    return rows;
}

// The type handlers of every player.
struct TYPEHANDLER {
    uint32_t offset;
    uint32_t length;
    MIRRORHANDLER handler;
};
// Registered for the player type, not for one object, so these run for other players too. Work
// meant for the active player needs its own test, as PlayerFlagsChanged has.
const TYPEHANDLER kTypeHandlers[] = {
    {PlayerOffset(PLAYER_GUILDID), 4, CGPlayer_C::GuildIDUpdateHandler},
    {PlayerOffset(PLAYER_GUILDRANK), 4, CGPlayer_C::GuildRankUpdateHandler},
    {PlayerOffset(PLAYER_DUEL_TEAM), 4, CGPlayer_C::DuelTeamUpdateHandler},
    {PlayerOffset(PLAYER_BYTES_2), 1, CGPlayer_C::OnUpdatePlayerFlags},
    {PlayerOffset(PLAYER_GUILD_TIMESTAMP), 4, CGPlayer_C::OnUpdateGuild},
};

}  // namespace

void CGPlayer_C::SetActiveMirrorHandlers() {
    if (!IsActivePlayer()) {
        return;
    }
    for (const ACTIVEHANDLER& row : ActiveHandlers()) {
        ClntObjMgrSetObjMirrorHandler(GetGUID(), row.type, row.offset, row.length, row.handler,
                                      reinterpret_cast<void*>(uintptr_t(row.param)), HANDLER_PRIORITY_LOW);
    }
}

// Does nothing unless this is still the active player, so it has to run before that status is
// lost. Offset, handler and param must equal those of the registration, because one handler is
// registered at many offsets.
void CGPlayer_C::UnsetActiveMirrorHandlers() {
    if (!IsActivePlayer()) {
        return;
    }
    for (const ACTIVEHANDLER& row : ActiveHandlers()) {
        ClntObjMgrUnsetObjMirrorHandler(GetGUID(), row.type, row.offset, row.handler,
                                        reinterpret_cast<void*>(uintptr_t(row.param)));
    }
}

void PlayerFieldsInitialize() {
    for (const TYPEHANDLER& row : kTypeHandlers) {
        ClntObjMgrSetTypeMirrorHandler(ID_PLAYER, row.offset, row.length, row.handler, nullptr, HANDLER_PRIORITY_LOW);
    }
}

// Opens the file's own function to other player code. The leading :: matters: without it the name
// would resolve to this very function, which would then call itself without end.
void playerinternal::GuildRefresh(CGPlayer_C* player) { ::GuildRefresh(player); }

void PlayerFieldsShutdown() {
    for (const TYPEHANDLER& row : kTypeHandlers) {
        ClntObjMgrUnsetTypeMirrorHandler(ID_PLAYER, row.offset, row.handler, nullptr);
    }
    s_yawn = nullptr;
}

int CGPlayer_C::GuildIDUpdateHandler(uint64_t guid, uint32_t, uint32_t, const void*, void*) {
    if (CGPlayer_C* player = PlayerOf(guid)) {
        GuildRefresh(player);
    }
    return 1;
}

int CGPlayer_C::GuildRankUpdateHandler(uint64_t, uint32_t, uint32_t, const void*, void*) {
    GameUISignalEvent(EVENT_PLAYER_GUILD_UPDATE);
    return 1;
}

int CGPlayer_C::DuelTeamUpdateHandler(uint64_t guid, uint32_t, uint32_t, const void*, void*) {
    FactionRefresh(guid);
    return 1;
}

int CGPlayer_C::OnUpdatePlayerFlags(uint64_t guid, uint32_t, uint32_t, const void* previous, void*) {
    if (CGPlayer_C* player = PlayerOf(guid)) {
        uint8_t before = 0;
        std::memcpy(&before, previous, 1);
        player->PlayerFlagsChanged(before);
    }
    return 1;
}

/// The guild's record is asked again; its answer refreshes the guild.
int CGPlayer_C::OnUpdateGuild(uint64_t guid, uint32_t, uint32_t, const void*, void*) {
    CGPlayer_C* player = PlayerOf(guid);
    if (player == nullptr) {
        return 1;
    }
    const int32_t guild = int32_t(player->GetPlayerField(PLAYER_GUILDID));
    // Dropping the cached record first makes the following request ask for a new one instead of
    // returning the old copy. The result is ignored here, as GuildTimestampChanged does the
    // refresh.
    g_guildInfoCache.Invalidate(guild);
    g_guildInfoCache.GetRecord(guild, guid, GuildTimestampChanged);
    return 1;
}

void CGPlayer_C::GuildTimestampChanged(int32_t, const uint64_t& guid, void*, bool success) {
    if (!success) {
        return;
    }
    // The player is looked up again by guid because the answer may come after the object has gone;
    // then nothing is refreshed.
    if (CGPlayer_C* player = PlayerOf(guid)) {
        GuildRefresh(player);
    }
}

void CGPlayer_C::QuestAcceptedCallback(int32_t questId, const uint64_t&, void*, bool success) {
    if (!success) {
        return;
    }
    if (const QuestCache* rec = g_questDBCache.GetRecord(questId)) {
        GameUIDisplayError(ERR_QUEST_ACCEPTED_S, "%s", rec->m_title);
    }
}

void CGPlayer_C::PlayerFlagsChanged(uint8_t previous) {
    const uint8_t flags = FieldByte(m_playerData, PLAYER_BYTES_2, 0);
    // XOR leaves just the bits that differ. From 0x20 to 0x30 it gives 0x10: the ghost branch
    // runs, while the name text and the resting event are left alone.
    const uint8_t changed = flags ^ previous;
    if (changed & (PLAYERFLAG_AFK | PLAYERFLAG_DND | PLAYERFLAG_GM)) {
        UpdateUnitNameText();
    }
    GameUISendUnitSignal(GetGUID(), EVENT_PLAYER_FLAGS_CHANGED);
    if (!IsActivePlayer()) {
        return;
    }
    if (changed & PLAYERFLAG_GHOST) {
        playerinternal::PlayerGhostPresentation(*this);
        GameUIRefresh(GAMEUIREFRESH_CORPSE_LOCATION);
        UpdateQuestStatusAll();
    }
    if (changed & PLAYERFLAG_RESTING) {
        // The tutorial belongs to the start of resting, while the event is sent at both the start
        // and the end.
        if (flags & PLAYERFLAG_RESTING) {
            GameUITriggerTutorial(TUTORIAL_RESTING);
        }
        GameUISignalEvent(EVENT_PLAYER_UPDATE_RESTING);
    }
}

/// The idle yawn of the rested player, repeated by the pre-animation.
void CGPlayer_C::UpdateIdleEmote(uint32_t now) {
    // The signed difference keeps the test right when the millisecond clock wraps. With the yawn
    // due at 0xFFFFFF00 and now at 0x10, the difference is 272 and the yawn is due; a plain
    // comparison would miss it.
    if ((m_playerFlags & 0x1) && int32_t(now - m_nextIdleEmoteTime) > 0) {
        m_playerFlags |= 0x1;
        Yawn(this);
    }
}

void CGPlayer_C::SendTextEmote(const EmotesTextRec* emote, uint64_t target) {
    if (emote == nullptr) {
        return;
    }
    const EmotesRec* rec = g_emotesDB.GetRecord(emote->m_EmoteID);
    const uint32_t moving = MOVEFLAG_FORWARD | MOVEFLAG_BACKWARD | 0x10 | 0x20 | 0x1000;
    // An emote with bit 0x4000 is refused while one of the movement bits is set, and nothing is
    // sent. Without an EmotesRec neither this test nor the stand state change applies, but the
    // message still goes out.
    if (rec != nullptr && (rec->m_Flags & 0x4000) && (m_move.m_moveFlags & moving)) {
        GameUIDisplayError(ERR_NOEMOTEWHILERUNNING);
        return;
    }
    if (target == GetGUID()) {
        target = 0;
    }
    // The mask 0x10B has bits 0, 1, 3 and 8 set, so just those stand states change the stance. The
    // range test comes first because shifting by 32 or more is undefined, and the unsigned cast
    // makes a negative state fail it.
    if (rec != nullptr && rec->m_EmoteType == 1 && uint32_t(rec->m_StandState) < 32 &&
        ((1u << rec->m_StandState) & 0x10Bu)) {
        ChangeStandState(uint32_t(rec->m_StandState));
    }
    CDataStore msg;
    // The server gets the id of the text row, not the m_EmoteID used for the checks above. A
    // target of 0 means no target, which is also what an emote aimed at oneself was turned into.
    msg.Put(uint32_t(CMSG_TEXT_EMOTE)).Put(uint32_t(emote->m_ID)).Put(target);
    msg.Finalize();
    ClientServices_Send(&msg);
}
