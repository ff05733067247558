// The player module's start and stop, its table of world-server messages and
// the catch-all handler of the player's small answers (bind point, mounts,
// tickets, level-up, exploration, random rolls and the rest).

#include <cstring>

#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "events/Events.h"
#include "objects/combat/CombatLog.h"
#include "objects/GameErrors.h"
#include "objects/GameUI.h"
#include "objects/ObjMgr.h"
#include "objects/combat/SpellFeedback.h"
#include "objects/player/Player_C.h"
#include "objects/player/PlayerInternal.h"
#include "objects/player/PlayerServices.h"
#include "sound/Sound.h"

using namespace gameerror;
using namespace playerinternal;

namespace {

// Script event slots raised here.
enum : uint32_t {
    // EVENT_UPDATE_TICKET is raised from three places below with the same "%d%s" arguments. Keep
    // those calls alike, because a script handler cannot tell which message led to the event.
    EVENT_PLAYER_LEVEL_UP = 176,
    EVENT_UPDATE_TICKET = 366,
    EVENT_UPDATE_GM_STATUS = 371,
};

constexpr uint32_t kChatSystem = 9;
constexpr int32_t kBindSound = 1141;

// A random roll waiting for its roller's name; the callback's argument is
// the record's index and generation, so a record reused meanwhile is not
// printed under another roller's name. Every roll keeps its record until its
// name arrives, up to a bound far above what a group rolls within one name
// query: past it (a server flooding rolls of unknown players) the oldest
// record goes, so that the server cannot make the client keep rolls without
// end.
struct PENDINGROLL {
    // The first roll gets generation 1, because the counter is raised before it is stored. A
    // record that was never filled therefore keeps 0, a value the first rolls do not use.
    uint32_t generation = 0;
    uint64_t roller = 0;
    int32_t minimum = 0, maximum = 0, result = 0;
    // True while the roll still waits for a name. The callback and the direct path both clear it
    // before printing, so one roll is not printed twice.
    bool used = false;
};
// The bound also serves as the factor that packs generation and index into one callback token.
// OnRandomRoll and RandomRollNameQueryCallback must both use this constant, or tokens would unpack
// to the wrong record.
constexpr uint32_t kPendingRolls = 256;

// All state of the module, held in the single s_player. Its parts are reset at different times:
// PlayerClientInitialize clears proficiencies, the resurrect offer and the render flag,
// PlayerServicesReset clears the binder and the bind point's validity, and PlayerClientShutdown
// drops the console variables and waiting rolls. A new field needs a decision on which of these
// resets it.
struct PLAYERMODULE {
    // One mask per item class, indexed by the class itself. The accessors turn away classes of 16
    // and above.
    uint32_t proficiency[16] = {};
    uint64_t resurrectOfferer = 0;
    uint32_t resurrectOfferSickness = 0;
    int32_t playerRender = 1;
    PLAYERBINDPOINT bind;
    uint64_t lastBinder = 0;
    // A cinematic that arrived before the character was in the game; 0 means none is waiting.
    // There is room for one, so a later message replaces an earlier one.
    int32_t pendingCinematic = 0;
    // Both variables are registered in PlayerClientInitialize and are null before it and again
    // after PlayerClientShutdown, so readers need a null check, as PlayerGuildMemberNotify has.
    CVar* unitNameRenderOwn = nullptr;
    CVar* guildMemberNotify = nullptr;
    PENDINGROLL rolls[kPendingRolls];
    uint32_t nextRoll = 0;
    uint32_t rollGeneration = 0;
};
PLAYERMODULE s_player;

// The module's messages in registration order. A row without a handler is
// served by another module, which fills it when it is built beside this one.
const OBJMESSAGEROW kPlayerMessages[] = {
    {SMSG_DEBUG_FORCE_FLAGS, OnPlayerEvent},
    {SMSG_GODMODE, OnPlayerEvent},
    {SMSG_GROUP_INVITE, OnGroupInvite},
    {SMSG_GROUP_CANCEL, OnGroupCancel},
    {SMSG_GROUP_DECLINE, OnGroupDecline},
    {SMSG_GROUP_UNINVITE, OnGroupUninvite},
    {SMSG_GROUP_SET_LEADER, OnGroupNewLeader},
    {SMSG_GROUP_DESTROYED, OnGroupDestroy},
    {SMSG_GROUP_LIST, OnGroupList},
    {SMSG_PARTY_MEMBER_STATS, HandlePartyMemberStats},
    {SMSG_PARTY_COMMAND_RESULT, OnGroupCommandResult},
    {SMSG_GUILD_INVITE, OnGuildInvite},
    {SMSG_GUILD_DECLINE, OnGuildDecline},
    {SMSG_GUILD_INFO, OnGuildInfo},
    {SMSG_GUILD_EVENT, OnGuildEvent},
    {SMSG_GUILD_COMMAND_RESULT, OnGuildCommandResult},
    {SMSG_READ_ITEM_OK, OnReadItemResult},
    {SMSG_READ_ITEM_FAILED, OnReadItemResult},
    {SMSG_TRIGGER_CINEMATIC, OnPlayerEvent},
    {SMSG_EMOTE, OnPlayEmote},
    {SMSG_INVENTORY_CHANGE_FAILURE, OnPlayerEvent},
    {SMSG_OPEN_CONTAINER, OnPlayerEvent},
    {SMSG_INSPECT, OnInspectNotify},
    {SMSG_SET_PROFICIENCY, OnProficiency},
    {SMSG_ACTION_BUTTONS, CGPlayer_C::OnActionButtons},
    {SMSG_INITIAL_SPELLS, CGPlayer_C::OnInitialSpells},
    {SMSG_LEARNED_SPELL, CGPlayer_C::OnLearnedSpell},
    {SMSG_SUPERCEDED_SPELL, CGPlayer_C::OnSupercededSpell},
    {SMSG_UPDATE_AURA_DURATION, OnPlayerEvent},
    {SMSG_CANCEL_COMBAT, OnCancelCombat},
    {SMSG_HEAL_ON_PLAYER, OnPlayerEvent},
    {SMSG_HEAL_ON_PLAYERS_PET, OnPlayerEvent},
    {SMSG_BINDPOINT_UPDATE, OnPlayerEvent},
    {SMSG_BINDZONE_REPLY, OnPlayerEvent},
    {SMSG_PLAYER_BOUND, OnPlayerEvent},
    {SMSG_RESURRECT_REQUEST, OnResurrectRequest},
    {SMSG_LOOT_RESPONSE, OnLootEvent},
    {SMSG_LOOT_RELEASED, OnLootEvent},
    {SMSG_LOOT_SLOT_REMOVED, OnLootEvent},
    {SMSG_LOOT_MONEY_NOTIFY, OnLootEvent},
    {SMSG_LOOT_ITEM_NOTIFY, OnLootEvent},
    {SMSG_LOOT_CLEAR_MONEY, OnLootEvent},
    {SMSG_ITEM_PUSH_RESULT, OnPlayerEvent},
    {SMSG_MOUNT_RESULT, OnPlayerEvent},
    {SMSG_DISMOUNT_RESULT, OnPlayerEvent},
    {SMSG_PET_NAME_INVALID, OnPlayerEvent},
    {SMSG_PET_SPELLS, CGPlayer_C::OnPetSpells},
    {SMSG_QUESTGIVER_STATUS, OnQuestGiverEvent},
    {SMSG_QUESTGIVER_GREETING, OnQuestGiverEvent},
    {SMSG_QUESTGIVER_DETAILS, OnQuestGiverEvent},
    {SMSG_QUESTGIVER_PROGRESS, OnQuestGiverEvent},
    {SMSG_QUESTGIVER_OFFER_REWARD, OnQuestGiverEvent},
    {SMSG_QUESTGIVER_QUEST_INVALID, OnQuestGiverEvent},
    {SMSG_QUESTGIVER_QUEST_COMPLETE, OnQuestGiverEvent},
    {SMSG_QUESTGIVER_QUEST_FAILED, OnQuestGiverEvent},
    {SMSG_QUESTLOG_FULL, OnQuestGiverEvent},
    {SMSG_QUEST_FAILED, OnQuestUpdate},
    {SMSG_QUEST_TIMED_OUT, OnQuestUpdate},
    {SMSG_QUEST_OBJECTIVES_DONE, OnQuestUpdate},
    {SMSG_QUEST_ADD_KILL, OnQuestUpdate},
    {SMSG_QUEST_ADD_ITEM, OnQuestUpdate},
    {SMSG_QUEST_CONFIRM_ACCEPT, OnQuestConfirm},
    {SMSG_VENDOR_INVENTORY, OnVendorEvent},
    {SMSG_SELL_RESPONSE, OnVendorEvent},
    {SMSG_BUY_QUANTITY_UPDATE, OnVendorEvent},
    {SMSG_BUY_FAILED, OnVendorEvent},
    {SMSG_SHOW_TAXI_NODES, OnPlayerEvent},
    {SMSG_TAXINODE_STATUS, OnPlayerEvent},
    {SMSG_TAXI_REPLY, OnPlayerEvent},
    {SMSG_NEW_TAXI_PATH, OnPlayerEvent},
    {SMSG_TRAINER_LIST, OnTrainerEvent},
    {SMSG_TRAINER_RESULT, OnTrainerEvent},
    {SMSG_BINDER_ALREADY_BOUND, OnPlayerEvent},
    {SMSG_SHOW_BANK, OnPlayerEvent},
    {SMSG_BANK_SLOT_RESULT, OnPlayerEvent},
    {SMSG_PETITION_SHOW_LIST, OnNpcPetitionEvent},
    {SMSG_PETITION_SHOW_SIGNATURES, OnNpcPetitionEvent},
    {SMSG_PETITION_SIGN_RESULTS, OnNpcPetitionEvent},
    {SMSG_PETITION_DECLINED, OnNpcPetitionEvent},
    {SMSG_PETITION_TURN_IN_RESULT, OnNpcPetitionEvent},
    {SMSG_FISH_NOT_HOOKED, OnPlayerEvent},
    {SMSG_FISH_ESCAPED, OnPlayerEvent},
    {SMSG_LOOT_MONEY_SPLIT, OnLootEvent},
    {SMSG_LEVEL_UP, OnPlayerEvent},
    {SMSG_MINIMAP_PING, OnPlayerEvent},
    {SMSG_MIRROR_TIMER_START, OnMirrorTimerEvent},
    {SMSG_MIRROR_TIMER_PAUSE, OnMirrorTimerEvent},
    {SMSG_MIRROR_TIMER_STOP, OnMirrorTimerEvent},
    {SMSG_VOCAL_MACRO, OnPlayerEvent},
    {SMSG_ITEM_TIME_UPDATE, CGPlayer_C::OnItemEvent},
    {SMSG_ITEM_ENCHANT_TIME_UPDATE, CGPlayer_C::OnItemEvent},
    {SMSG_GUILD_EMBLEM_ERROR, OnGuildEmblemError},
    {SMSG_GUILD_EMBLEM_ACTIVATE, OnGuildEmblemActivate},
    {SMSG_ZONE_EXPLORED, OnPlayerEvent},
    {MSG_RANDOM_ROLL, OnPlayerEvent},
    {SMSG_REMOVED_SPELL, OnPlayerEvent},
    {SMSG_TICKET_CREATE_RESULT, OnPlayerEvent},
    {SMSG_TICKET_UPDATE_RESULT, OnPlayerEvent},
    {SMSG_FAR_SIGHT_END, OnPlayerEvent},
    {SMSG_TICKET_STATUS, OnPlayerEvent},
    {SMSG_TICKET_DELETE_RESULT, OnPlayerEvent},
    {SMSG_CHAT_WRONG_FACTION, OnPlayerEvent},
    {SMSG_GM_STATUS, OnPlayerEvent},
    {SMSG_REST_START, OnPlayerEvent},
    {SMSG_SPIRIT_HEALER_CONFIRM, OnPlayerEvent},
    {SMSG_SPELL_MISS_LOG, OnSpellMissLog},
    {SMSG_SPELL_EXECUTE_LOG, OnSpellExecuteLog},
    {SMSG_DEBUG_AURA_PROC, OnDebugAuraProcMsg},
    {SMSG_SPELL_DAMAGE_SHIELD, OnSpellDamageShield},
    {SMSG_SPELL_NONMELEE_DAMAGE_LOG, OnSpellNonMeleeDamageLog},
    {SMSG_RESURRECT_FAILED, OnResurrectFailed},
    {SMSG_DAMAGE_IMMUNITY, OnDamageImmunity},
    {MSG_QUEST_PUSH_RESULT, OnPlayerEvent},
    {SMSG_SPELL_DISPEL_LOG, OnSpellDispelLog},
};
constexpr uint32_t kPlayerMessageCount = sizeof kPlayerMessages / sizeof kPlayerMessages[0];
// Adding or removing a row stops the build until this number is changed too. A new row that names
// OnPlayerEvent also needs a row in kPlayerEvents, otherwise the handler returns 0 for it.
static_assert(kPlayerMessageCount == 114);

// The index is the bit number in the flags word: bit 3, value 0x8, is "ALWAYSCRIT". The loop in
// PrintForceFlags runs to the same 20, so the two must change together.
const char* const kForceFlagNames[20] = {
    "ALWAYSBLOCK",          "ALWAYSPARRY",         "ALWAYSDODGE",      "ALWAYSCRIT",
    "ALWAYSSPELLCRIT",      "ALWAYSPROC",          "ALWAYSCOMBATSTUN", "ALWAYSHIT",
    "ALWAYSSPELLHIT",       "ALWAYSMISS",          "ALWAYSSPELLMISS",  "ALWAYSATTEMPTDUALWIELD",
    "ALWAYSSPELLINTERRUPT", "NEVERSPELLINTERRUPT", "ALWAYSIMMUNE",     "NEVERDODGEMELEE",
    "NEVERPARRYMELEE",      "NEVERBLOCKMELEE",     "ALWAYSGLANCE",     "ALWAYSCRUSH",
};

// Indexed directly by the server's result code, so the order of the entries is part of the
// protocol. Code 0 already is an error here, unlike in the taxi reply.
const uint32_t kMountErrors[10] = {
    ERR_MOUNT_INVALIDMOUNTEE, ERR_MOUNT_TOOFARAWAY,     ERR_MOUNT_ALREADYMOUNTED, ERR_MOUNT_NOTMOUNTABLE,
    ERR_MOUNT_NOTYOURPET,     ERR_MOUNT_OTHER,          ERR_MOUNT_LOOTING,        ERR_MOUNT_RACECANTMOUNT,
    ERR_MOUNT_SHAPESHIFTED,   ERR_MOUNT_FORCEDDISMOUNT,
};
const uint32_t kDismountErrors[3] = {ERR_DISMOUNT_NOPET, ERR_DISMOUNT_NOTMOUNTED, ERR_DISMOUNT_NOTYOURPET};
// Indexed by the reply code minus one, because a taxi reply of 0 means success and has no entry.
// Reply 1 shows the first error and reply 12 the last.
const uint32_t kTaxiErrors[12] = {
    ERR_TAXIUNSPECIFIEDSERVERERROR, ERR_TAXINOSUCHPATH,   ERR_TAXINOTENOUGHMONEY, ERR_TAXITOOFARAWAY,
    ERR_TAXINOVENDORNEARBY,         ERR_TAXINOTVISITED,   ERR_TAXIPLAYERBUSY,     ERR_TAXIPLAYERALREADYMOUNTED,
    ERR_TAXIPLAYERSHAPESHIFTED,     ERR_TAXIPLAYERMOVING, ERR_TAXISAMENODE,       ERR_TAXINOTSTANDING,
};
const uint32_t kBankSlotErrors[3] = {ERR_BANKSLOT_FAILED_TOO_MANY, ERR_BANKSLOT_INSUFFICIENT_FUNDS,
                                     ERR_BANKSLOT_NOTBANKER};
// Indexed by the result byte, with success at 0. The handler of MSG_QUEST_PUSH_RESULT checks
// against a literal 6, which has to follow the size of this table.
const uint32_t kQuestPushErrors[6] = {ERR_QUEST_PUSH_SUCCESS_S,  ERR_QUEST_PUSH_INVALID_S, ERR_QUEST_PUSH_ACCEPTED_S,
                                      ERR_QUEST_PUSH_DECLINED_S, ERR_QUEST_PUSH_TOO_FAR_S, ERR_QUEST_PUSH_BUSY_S};

// Prints one line for each known flag, whether set or not. Bits from 20 upwards have no name and
// are left out.
void PrintForceFlags(const char* title, uint32_t flags) {
    ConsoleWrite(title, COLOR_T(0));
    for (uint32_t bit = 0; bit < 20; ++bit) {
        ConsoleWriteA("[%d] %s: %s", COLOR_T(0), int(bit), kForceFlagNames[bit],
                      (flags & (1u << bit)) != 0 ? "on" : "off");
    }
}

// Result comes before minimum and maximum, in the order the text's placeholders are filled. All
// three are int32_t, so a call with them swapped would still compile and print wrong numbers.
void ShowRoll(const char* name, int32_t result, int32_t minimum, int32_t maximum) {
    char text[256];
    // The format comes from the interface texts, so RANDOM_ROLL_RESULT has to take a string and
    // three integers in this order. The buffer's size is passed along to bound the output.
    QStrFormatText(text, sizeof text, GameUIGetText("RANDOM_ROLL_RESULT"), name, result, minimum, maximum);
    GameUIAddChatMessage(text, kChatSystem);
}

// Runs when the name query of an earlier roll ends. It finds the roll through the token alone and
// ignores the GUID it is given, since one player may have several rolls waiting at the same time.
void RandomRollNameQueryCallback(int32_t, const uint64_t&, void* userData, bool found) {
    uintptr_t token = reinterpret_cast<uintptr_t>(userData);
    // Undoes the packing of OnRandomRoll: token 770 gives index 770 % 256 = 2 and generation 770 /
    // 256 = 3.
    PENDINGROLL& roll = s_player.rolls[token % kPendingRolls];
    // A mismatch means that the record was freed or has since been given to a newer roll. That
    // newer roll has its own token and must be left untouched here.
    if (!roll.used || roll.generation != uint32_t(token / kPendingRolls)) {
        return;
    }
    // Freed before the outcome is looked at, so a failed query releases the record as well. Such a
    // roll is dropped without a chat line.
    roll.used = false;
    if (found) {
        if (const NameCache* name = g_nameDBCache.GetRecord(roll.roller)) {
            ShowRoll(name->m_name, roll.result, roll.minimum, roll.maximum);
        }
    }
}

// Prints the roll at once if the roller's name is cached. Otherwise the roll stays in its record
// until RandomRollNameQueryCallback prints it.
void OnRandomRoll(CDataStore* msg) {
    int32_t minimum = 0, maximum = 0, result = 0;
    uint64_t roller = 0;
    if (!ObjMessageRead(msg, minimum, maximum, result, roller)) {
        return;
    }
    // Records are handed out in a ring, so the one taken is the oldest: roll number 257 gets index
    // 0 again. Because 256 divides the counter's range evenly, the sequence of indices stays
    // unbroken when the counter wraps.
    uint32_t index = s_player.nextRoll++ % kPendingRolls;
    PENDINGROLL& roll = s_player.rolls[index];
    // A new generation makes any token still out for this record's previous roll stale, so its
    // callback returns without printing.
    roll.generation = ++s_player.rollGeneration;
    roll.roller = roller;
    roll.minimum = minimum;
    roll.maximum = maximum;
    roll.result = result;
    roll.used = true;
    // Generation and index travel in the pointer-sized argument itself, so nothing is allocated
    // and nothing has to be freed if the callback never comes. Generation 3 at index 2 becomes 3 *
    // 256 + 2 = 770.
    void* token = reinterpret_cast<void*>(uintptr_t(roll.generation) * kPendingRolls + index);
    // The record must be complete before this call, because from here on the callback may look it
    // up by its token. A non-null return means the name is already known.
    if (const NameCache* name = g_nameDBCache.GetRecord(roller, roller, RandomRollNameQueryCallback, token)) {
        // Clearing the flag first makes a callback that still arrives with this token do nothing.
        roll.used = false;
        ShowRoll(name->m_name, result, minimum, maximum);
    }
}

// An inventory change the server refused.
void OnInventoryChangeFailure(CDataStore* msg) {
    uint8_t result = 0;
    msg->Get(result);
    // Result 0 is no failure. The handler stops here, before it tries to read the fields that
    // follow a failure.
    if (result == 0) {
        return;
    }
    int32_t level = 0;
    // Result 1 alone carries a level, placed before the item GUIDs. Reading it for another result,
    // or skipping it here, would shift all the fields after it.
    if (result == 1) {
        msg->Get(level);
    }
    uint64_t itemA = 0, itemB = 0;
    uint8_t bag = 0;
    if (!ObjMessageRead(msg, itemA, itemB, bag)) {
        return;
    }
    uint32_t error = CGBag_C::GetGameError(result);
    bool shown = false;
    // Result 15 with a real bag may get a more exact message that names the kind of item the bag
    // takes. Bag 255 is kept out of the inventory lookup and gets the general error.
    if (result == 15 && bag != 255) {
        CGPlayer_C* player = ActivePlayer();
        CGObject_C* container = player != nullptr ? OBJECT_PTR(player->m_inventory.GetItemGUID(bag)) : nullptr;
        if (container != nullptr && container->IsA(TYPE_CONTAINER)) {
            const ItemStats_C* stats = g_itemDBCache.GetRecord(int32_t(container->m_objectData[OBJECT_FIELD_ENTRY]));
            // Only containers of item class 11 take this path. The name shown is that of the same
            // subclass number looked up under class 6, not under the bag's own class.
            if (stats != nullptr && stats->m_classID == 11) {
                const ItemSubClassRec* sub = SDBItemSubclassGetSubClassRec(6, uint32_t(stats->m_subClassID));
                if (sub != nullptr) {
                    GameUIDisplayError(ERR_WRONG_BAG_TYPE_SUBCLASS, "%s", sub->m_DisplayName.Get());
                }
                // Set even when no subclass record was found, so for such a bag the general error
                // below is not shown either.
                shown = true;
            }
        }
    }
    // A result without an error text maps to a number at or beyond GERR_NUM_TYPES and shows
    // nothing. The items are unlocked below all the same.
    if (!shown && error < GERR_NUM_TYPES) {
        if (result == 1) {
            GameUIDisplayError(error, "%d", int(level));
        } else {
            GameUIDisplayError(error);
        }
    }
    // Unlocking does not depend on whether an error was displayed: the refused move is over, and
    // the items must be usable again. A GUID of 0 means that the message names no item in that
    // place.
    if (itemA != 0) {
        GameUIUnlockItem(itemA);
    }
    if (itemB != 0) {
        GameUIUnlockItem(itemB);
    }
}

// The message holds twelve integers: level, health, five powers and five stats. All of them are
// read before the single overrun check, so a short message raises neither tutorials nor the event.
void OnLevelUp(CDataStore* msg) {
    int32_t level = 0, health = 0, power[5] = {}, stats[5] = {};
    msg->Get(level, health);
    for (int32_t& p : power) {
        msg->Get(p);
    }
    for (int32_t& s : stats) {
        msg->Get(s);
    }
    if (msg->IsOverrun() || ActivePlayer() == nullptr) {
        return;
    }
    // Not sent by the server but worked out here: one point for a level from 10 upwards, none
    // below. Level 9 reports 0 and level 10 reports 1.
    int32_t talentPoints = level >= 10 ? 1 : 0;
    // The thresholds add up rather than exclude each other. Reaching level 4 triggers 12, 22, 13
    // and 2, while level 2 triggers 12 alone.
    GameUITriggerTutorial(12);
    if (level >= 3) {
        GameUITriggerTutorial(22);
    }
    if (level >= 4) {
        GameUITriggerTutorial(13);
        GameUITriggerTutorial(2);
    }
    if (level >= 10) {
        GameUITriggerTutorial(21);
    }
    // Nine integers for nine placeholders. Of the five powers only the first is passed on; the
    // other four were read to reach the stats behind them.
    GameUISignalEvent(EVENT_PLAYER_LEVEL_UP, "%d%d%d%d%d%d%d%d%d", int(level), int(health), int(power[0]),
                      int(talentPoints), int(stats[0]), int(stats[1]), int(stats[2]), int(stats[3]), int(stats[4]));
}

void OnZoneExplored(CDataStore* msg) {
    int32_t area = 0, experience = 0;
    msg->Get(area, experience);
    // A discovery without experience is silent: no text and no sound. The same holds for an area
    // missing from the client's table.
    if (msg->IsOverrun() || experience <= 0) {
        return;
    }
    const AreaTableRec* rec = g_areaTableDB.GetRecord(area);
    if (rec == nullptr) {
        return;
    }
    GameUIDisplayError(ERR_ZONE_EXPLORED, "%s", rec->m_AreaName.Get());
    GameUIDisplayError(ERR_ZONE_EXPLORED_XP, "%s%d", rec->m_AreaName.Get(), int(experience));
    if (CGPlayer_C* player = ActivePlayer()) {
        // The race is byte 0 of UNIT_FIELD_BYTES_0. It chooses the sound, and a race whose sound
        // id is 0 plays none.
        const ChrRacesRec* race = g_chrRacesDB.GetRecord(FieldByte(player->m_unit, UNIT_FIELD_BYTES_0, 0));
        if (race != nullptr && race->m_ExplorationSoundID != 0) {
            SndInterfacePlaySound(race->m_ExplorationSoundID);
        }
    }
}

// Shared by the create and the update result. Codes 2 and 4 show no text but ask the server for
// the ticket, whose answer then refreshes the interface; codes not listed are ignored.
void OnTicketResult(int32_t result) {
    switch (result) {
        case 1: GameUIDisplayError(ERR_TICKET_ALREADY_EXISTS); break;
        case 2:
        case 4:
            if (ActivePlayer() != nullptr) {
                SendBare(CMSG_GMTICKET_GETTICKET);
            }
            break;
        case 3: GameUIDisplayError(ERR_TICKET_CREATE_ERROR); break;
        case 5: GameUIDisplayError(ERR_TICKET_UPDATE_ERROR); break;
        default: break;
    }
}

void OnTicketStatus(CDataStore* msg) {
    int32_t status = 0;
    if (!ObjMessageRead(msg, status)) {
        return;
    }
    // Status 6 alone is followed by a ticket, as a text and then a category byte. For any other
    // status nothing more is read.
    if (status == 6) {
        char text[128];
        uint8_t category = 0;
        msg->GetString(text, sizeof text);
        if (!ObjMessageRead(msg, category)) {
            return;
        }
        // The category is raised by one so that 0 stays free to mean that there is no ticket:
        // category 0 is reported as 1. The remaining statuses send that 0 below.
        GameUISignalEvent(EVENT_UPDATE_TICKET, "%d%s", int(category) + 1, text);
        return;
    }
    if (status == 0) {
        GameUIDisplayError(ERR_TICKET_DB_ERROR);
    }
    GameUISignalEvent(EVENT_UPDATE_TICKET, "%d%s", 0, "");
}

// A result shown from a table of errors; codes past its end show nothing.
template <size_t N>
void ShowTableError(const uint32_t (&errors)[N], uint32_t code) {
    // N is taken from the array passed in, so the bound follows the table when entries are added.
    // Being unsigned, a code that wrapped below zero is also past the end.
    if (code < N) {
        GameUIDisplayError(errors[code]);
    }
}

}  // namespace

// --- module state ------------------------------------------------------------

const OBJMESSAGEROW* PlayerMessageTable(uint32_t* count) {
    *count = kPlayerMessageCount;
    // The table is a constant of this module, so the pointer stays valid for the whole run and the
    // caller must not free it. The count is written without a check, so the argument must not be
    // null.
    return kPlayerMessages;
}

// A reference to the live record, not a copy, so a later bind message changes what the caller
// sees. Check valid before using the position, since PlayerServicesReset clears that field alone
// and leaves the old coordinates in place.
const PLAYERBINDPOINT& PlayerBindPoint() { return s_player.bind; }

uint64_t PlayerLastBinder() { return s_player.lastBinder; }

int32_t PlayerGetPendingCinematic() { return s_player.pendingCinematic; }

void PlayerClearPendingCinematic() { s_player.pendingCinematic = 0; }

// A class outside the table has no proficiency: 16 or more gives 0 instead of reading past the
// array. PlayerSetProficiency ignores the same range.
uint32_t PlayerGetProficiency(uint32_t itemClass) { return itemClass < 16 ? s_player.proficiency[itemClass] : 0; }

void PlayerSetProficiency(uint32_t itemClass, uint32_t mask) {
    if (itemClass < 16) {
        s_player.proficiency[itemClass] = mask;
    }
}

// Offerer and sickness belong to one offer and are replaced together, so a second offer overwrites
// the first completely.
void PlayerSetResurrectOffer(uint64_t offerer, uint32_t sickness) {
    s_player.resurrectOfferer = offerer;
    s_player.resurrectOfferSickness = sickness;
}

uint64_t PlayerResurrectOfferer() { return s_player.resurrectOfferer; }

uint32_t PlayerResurrectOfferSickness() { return s_player.resurrectOfferSickness; }

/// Stores the render flag; returns the previous one.
int32_t Player_C_SetPlayerRender(int32_t render) {
    int32_t previous = s_player.playerRender;
    s_player.playerRender = render;
    return previous;
}

/// Inverts the render flag; returns the new one.
int32_t Player_C_TogglePlayerRender() {
    // Any value other than 0 counts as on. After a render value of 5 was set, the first toggle
    // gives 0 and the next gives 1, not 5.
    s_player.playerRender = s_player.playerRender != 0 ? 0 : 1;
    return s_player.playerRender;
}

int32_t Player_C_GetPlayerRender() { return s_player.playerRender; }

/// Called at every game start, after the object manager exists.
void PlayerClientInitialize() {
    PlayerInitializeMessageHandlers();
    std::memset(s_player.proficiency, 0, sizeof s_player.proficiency);
    s_player.resurrectOfferSickness = 0;
    s_player.resurrectOfferer = 0;
    s_player.playerRender = 1;
    CVar::Register("CombatModeMaxDistance", "Specifies the range outside of which combat mode is impossible", 0,
                   "30.0f", nullptr, 3, false, nullptr);
    s_player.unitNameRenderOwn = CVar::Register("UnitNameRenderOwn", "Toggles rendering of local player's nameplate", 0,
                                                "0", nullptr, 1, false, nullptr);
    // Registered with "1" as its default, the same answer PlayerGuildMemberNotify gives while no
    // variable is held.
    s_player.guildMemberNotify = CVar::Register(
        "guildMemberNotify", "Receive notification when guild members log on/off", 0, "1", nullptr, 4, false, nullptr);
    PlayerInitializeSounds();
    // The map id is asked of the object manager, which is why this start has to come after that
    // manager's own.
    AreaTriggersInitialize(ClntObjMgrGetMapID());
}

/// Called at every game end, after CGPlayer_C::Shutdown.
void PlayerClientShutdown() {
    PlayerShutdownMessageHandlers();
    if (ClntObjMgrGetPlayerType() != PLAYER_BOT) {
        CGPlayer_C::KillCombatTimers();
    }
    PlayerShutdownSounds();
    // The console variables may go before the next start: hold none of them.
    s_player.unitNameRenderOwn = nullptr;
    s_player.guildMemberNotify = nullptr;
    AreaTriggersShutdown();
    // Answers to name queries may still come after the game has ended. With the flag cleared their
    // tokens find nothing to print, and as rollGeneration is not reset, they do not match the
    // rolls of the next game either.
    for (PENDINGROLL& roll : s_player.rolls) {
        roll.used = false;
    }
}

void PlayerInitializeSounds() {}

void PlayerShutdownSounds() {}

// Both need the world connection the game starts on.
void PlayerInitializeMessageHandlers() {
    if (ClientServices_GetCurrent() == nullptr) {
        return;
    }
    // PlayerShutdownMessageHandlers clears by this same table, so a row added to it is both
    // registered and removed without further changes.
    ObjMessagesSet(kPlayerMessages);
}

void PlayerShutdownMessageHandlers() {
    if (ClientServices_GetCurrent() == nullptr) {
        return;
    }
    ObjMessagesClear(kPlayerMessages);
}

/// The guildMemberNotify setting (1 before the module starts).
int32_t PlayerGuildMemberNotify() {
    return s_player.guildMemberNotify != nullptr ? s_player.guildMemberNotify->GetInt() : 1;
}

// Forgets what belonged to the last character's dealings with the world. The bind position is only
// marked invalid, and a waiting cinematic is not touched here.
void PlayerServicesReset() {
    s_player.lastBinder = 0;
    s_player.bind.valid = 0;
    CGPlayer_C::s_lastVendorListReceived = 0;
    CGPlayer_C::s_giftWrapItem = 0;
    PlayerQuestsReset();
    PlayerNpcReset();
    PlayerOtherRequestsReset();
}

// --- the catch-all handler --------------------------------------------------

namespace {

// The catch-all's steps, one row per id (in rising order), each with the
// whole answer to its message.
struct PLAYEREVENTROW {
    uint32_t id;
    // Receives the id as well, so that one step can serve two messages. Steps return 1 even when
    // the message was too short or nothing was done, since the id itself was served.
    int (*step)(uint32_t msgId, CDataStore* msg);
};

// Serves both results, which have the same layout but separate error tables. The id decides which
// table the code is looked up in, as code 0 means a different error in each.
int MountOrDismountResult(uint32_t msgId, CDataStore* msg) {
    if (ActivePlayer() == nullptr) {
        return 1;
    }
    uint32_t result = 0;
    if (!ObjMessageRead(msg, result)) {
        return 1;
    }
    if (msgId == SMSG_MOUNT_RESULT) {
        ShowTableError(kMountErrors, result);
    } else {
        ShowTableError(kDismountErrors, result);
    }
    return 1;
}

int TicketAnswer(uint32_t, CDataStore* msg) {
    int32_t result = 0;
    if (ObjMessageRead(msg, result)) {
        OnTicketResult(result);
    }
    return 1;
}

// Most steps read their whole message first and act only if it was complete, so a short message
// leaves state and interface as they were. Messages whose id says everything are answered without
// reading.
const PLAYEREVENTROW kPlayerEvents[] = {
    {SMSG_DEBUG_FORCE_FLAGS,
     [](uint32_t, CDataStore* msg) -> int {
         uint32_t self = 0, victim = 0;
         msg->Get(self, victim);
         PrintForceFlags("Self force flags:", self);
         PrintForceFlags("Victim force flags:", victim);
         return 1;
     }},
    {SMSG_GODMODE,
     [](uint32_t, CDataStore* msg) -> int {
         uint8_t on = 0;
         msg->Get(on);
         ConsoleWrite(on != 0 ? "Godmode enabled" : "Godmode disabled", COLOR_T(0));
         return 1;
     }},
    {SMSG_TRIGGER_CINEMATIC,
     [](uint32_t, CDataStore* msg) -> int {
         int32_t cinematic = 0;
         if (!ObjMessageRead(msg, cinematic)) {
             return 1;
         }
         // A cinematic can arrive while the character is still entering the world. It is then kept
         // for PlayerGetPendingCinematic, and whoever plays it calls PlayerClearPendingCinematic.
         if (ClientServices_CharacterIsInGame()) {
             GameUIStartCinematic(cinematic);
         } else {
             s_player.pendingCinematic = cinematic;
         }
         return 1;
     }},
    {SMSG_INVENTORY_CHANGE_FAILURE,
     [](uint32_t, CDataStore* msg) -> int {
         OnInventoryChangeFailure(msg);
         return 1;
     }},
    {SMSG_OPEN_CONTAINER,
     [](uint32_t, CDataStore* msg) -> int {
         uint64_t container = 0;
         if (ObjMessageRead(msg, container)) {
             GameUIOpenContainer(container);
         }
         return 1;
     }},
    {SMSG_UPDATE_AURA_DURATION,
     [](uint32_t, CDataStore* msg) -> int {
         uint8_t slot = 0;
         int32_t duration = 0;
         if (ObjMessageRead(msg, slot, duration)) {
             GameUIUpdateBuffDuration(slot, duration);
         }
         return 1;
     }},
    {SMSG_HEAL_ON_PLAYER,
     [](uint32_t, CDataStore* msg) -> int {
         int32_t amount = 0;
         if (ObjMessageRead(msg, amount)) {
             // This message carries no GUID, because the healed unit is the active player. The
             // pet's variant below names its unit.
             GameUIHealingFeedback(ClntObjMgrGetActivePlayer(), amount);
         }
         return 1;
     }},
    {SMSG_HEAL_ON_PLAYERS_PET,
     [](uint32_t, CDataStore* msg) -> int {
         uint64_t guid = 0;
         int32_t amount = 0;
         if (ObjMessageRead(msg, guid, amount)) {
             GameUIHealingFeedback(guid, amount);
         }
         return 1;
     }},
    {SMSG_BINDPOINT_UPDATE,
     [](uint32_t, CDataStore* msg) -> int {
         // Read into a local copy first, so that a short message cannot leave s_player.bind half
         // overwritten. It is marked valid before it replaces the old bind point.
         PLAYERBINDPOINT bind;
         if (ObjMessageRead(msg, bind.x, bind.y, bind.z, bind.extra, bind.areaId)) {
             bind.valid = 1;
             s_player.bind = bind;
         }
         return 1;
     }},
    {SMSG_BINDZONE_REPLY,
     [](uint32_t, CDataStore* msg) -> int {
         int32_t a = 0, b = 0;
         msg->Get(a, b);
         return 1;
     }},
    {SMSG_PLAYER_BOUND,
     [](uint32_t, CDataStore* msg) -> int {
         uint64_t binder = 0;
         uint32_t area = 0;
         if (!ObjMessageRead(msg, binder, area)) {
             return 1;
         }
         // The binder is stored and the sound played even if the area is unknown to the client.
         // Only the text needs the area's name.
         s_player.lastBinder = binder;
         SndInterfacePlaySound(kBindSound);
         if (const AreaTableRec* rec = g_areaTableDB.GetRecord(int32_t(area))) {
             GameUIDisplayError(ERR_DEATHBIND_SUCCESS_S, "%s", rec->m_AreaName.Get());
         }
         return 1;
     }},
    {SMSG_ITEM_PUSH_RESULT,
     [](uint32_t, CDataStore* msg) -> int {
         uint64_t receiver = 0;
         int32_t pushed = 0, announce = 0, itemId = 0, count = 0;
         uint8_t bagSlot = 0;
         uint32_t randomProperty = 0;
         if (ObjMessageRead(msg, receiver, pushed, announce, bagSlot, itemId, count, randomProperty)) {
             // The order of the arguments differs from the order on the wire: pushed and announce
             // are read early but passed last. Several of them are plain integers, so the compiler
             // would not notice a mix-up.
             GameUIOnItemPush(receiver, bagSlot, itemId, count, randomProperty, pushed, announce);
         }
         return 1;
     }},
    {SMSG_MOUNT_RESULT, MountOrDismountResult},
    {SMSG_DISMOUNT_RESULT, MountOrDismountResult},
    {SMSG_PET_NAME_INVALID,
     [](uint32_t, CDataStore*) -> int {
         GameUIDisplayError(ERR_INVALID_PETNAME);
         return 1;
     }},
    {SMSG_SHOW_TAXI_NODES,
     [](uint32_t, CDataStore* msg) -> int {
         CGPlayer_C* player = ActivePlayer();
         if (player == nullptr) {
             return 1;
         }
         player->ShowTaxiNodes(msg);
         return 1;
     }},
    {SMSG_TAXINODE_STATUS,
     [](uint32_t, CDataStore* msg) -> int {
         if (ActivePlayer() == nullptr) {
             return 1;
         }
         uint64_t npc = 0;
         uint8_t status = 0;
         if (!ObjMessageRead(msg, npc, status)) {
             return 1;
         }
         CGObject_C* object = OBJECT_PTR(npc);
         if (object != nullptr && object->IsA(TYPE_UNIT)) {
             CGUnit_C* unit = static_cast<CGUnit_C*>(object);
             // The icon changes only on units with this bit in their NPC flags, so a status for
             // another unit, or for one the client does not hold, has no effect.
             if ((unit->GetUnitField(UNIT_NPC_FLAGS) & 0x8) != 0) {
                 unit->UpdateInteractIcon(INTERACTICONTYPE(status != 0 ? 4 : 0));
             }
         }
         return 1;
     }},
    {SMSG_TAXI_REPLY,
     [](uint32_t, CDataStore* msg) -> int {
         if (ActivePlayer() == nullptr) {
             return 1;
         }
         uint32_t result = 0;
         if (!ObjMessageRead(msg, result)) {
             return 1;
         }
         // Zero closes the map, and the map is left open on an error. The subtraction below is
         // reached only for nonzero codes, so it cannot wrap.
         if (result == 0) {
             GameUICloseTaxiMap();
         } else {
             ShowTableError(kTaxiErrors, result - 1);
         }
         return 1;
     }},
    {SMSG_NEW_TAXI_PATH,
     [](uint32_t, CDataStore*) -> int {
         GameUIDisplayError(ERR_NEWTAXIPATH);
         TaxiUpdateAll();
         GameUISetGossip(0);
         return 1;
     }},
    {SMSG_BINDER_ALREADY_BOUND,
     [](uint32_t, CDataStore*) -> int {
         GameUIDisplayError(ERR_DEATHBINDALREADYBOUND);
         return 1;
     }},
    {SMSG_SHOW_BANK,
     [](uint32_t, CDataStore* msg) -> int {
         uint64_t banker = 0;
         if (ObjMessageRead(msg, banker)) {
             GameUISetBanker(banker);
         }
         return 1;
     }},
    {SMSG_BANK_SLOT_RESULT,
     [](uint32_t, CDataStore* msg) -> int {
         uint32_t result = 0;
         if (ObjMessageRead(msg, result)) {
             ShowTableError(kBankSlotErrors, result);
         }
         return 1;
     }},
    {SMSG_FISH_NOT_HOOKED,
     [](uint32_t, CDataStore*) -> int {
         GameUIDisplayError(ERR_FISH_NOT_HOOKED);
         return 1;
     }},
    {SMSG_FISH_ESCAPED,
     [](uint32_t, CDataStore*) -> int {
         GameUIDisplayError(ERR_FISH_ESCAPED);
         return 1;
     }},
    {SMSG_LEVEL_UP,
     [](uint32_t, CDataStore* msg) -> int {
         OnLevelUp(msg);
         return 1;
     }},
    {SMSG_MINIMAP_PING,
     [](uint32_t, CDataStore* msg) -> int {
         uint64_t guid = 0;
         float x = 0.0f, y = 0.0f;
         if (ObjMessageRead(msg, guid, x, y)) {
             GameUISetPingPosition(guid, x, y);
         }
         return 1;
     }},
    {SMSG_VOCAL_MACRO,
     [](uint32_t, CDataStore* msg) -> int {
         uint64_t guid = 0;
         uint16_t macro = 0, variant = 0;
         if (!ObjMessageRead(msg, guid, macro, variant)) {
             return 1;
         }
         CGObject_C* object = OBJECT_PTR(guid);
         // The GUID may belong to an object the client does not hold, or to one that is no player.
         // The type check has to come before the cast.
         if (object != nullptr && object->IsA(TYPE_PLAYER)) {
             static_cast<CGPlayer_C*>(object)->PlayVocalMacro(macro, variant);
         }
         return 1;
     }},
    {SMSG_ZONE_EXPLORED,
     [](uint32_t, CDataStore* msg) -> int {
         OnZoneExplored(msg);
         return 1;
     }},
    {MSG_RANDOM_ROLL,
     [](uint32_t, CDataStore* msg) -> int {
         OnRandomRoll(msg);
         return 1;
     }},
    {SMSG_REMOVED_SPELL,
     [](uint32_t, CDataStore* msg) -> int {
         uint16_t spell = 0;
         msg->Get(spell);
         CGPlayer_C* player = ActivePlayer();
         // The overrun check keeps a short message from deleting whatever spell id the failed read
         // left behind.
         if (!msg->IsOverrun() && player != nullptr) {
             player->DelKnownSpell(spell, 0);
         }
         return 1;
     }},
    {SMSG_TICKET_CREATE_RESULT, TicketAnswer},
    {SMSG_TICKET_UPDATE_RESULT, TicketAnswer},
    {SMSG_FAR_SIGHT_END,
     [](uint32_t, CDataStore*) -> int {
         CGPlayer_C* player = ActivePlayer();
         // Far sight is ended through a toggle, so the flag is checked first. A message that
         // arrives with the bit already clear does nothing.
         if (player != nullptr && (player->m_playerFlags & 0x2) != 0) {
             player->ToggleFarSight();
         }
         return 1;
     }},
    {SMSG_TICKET_STATUS,
     [](uint32_t, CDataStore* msg) -> int {
         OnTicketStatus(msg);
         return 1;
     }},
    {SMSG_TICKET_DELETE_RESULT,
     [](uint32_t, CDataStore* msg) -> int {
         int32_t status = 0;
         if (!ObjMessageRead(msg, status)) {
             return 1;
         }
         // Here 9 is the code that reports the ticket as gone, and the event is sent with 0 as in
         // OnTicketStatus. Any other code shows the database error and leaves the displayed ticket
         // alone.
         if (status == 9) {
             GameUISignalEvent(EVENT_UPDATE_TICKET, "%d%s", 0, "");
         } else {
             GameUIDisplayError(ERR_TICKET_DB_ERROR);
         }
         return 1;
     }},
    {SMSG_CHAT_WRONG_FACTION,
     [](uint32_t, CDataStore*) -> int {
         GameUIDisplayError(ERR_CHAT_WRONG_FACTION);
         return 1;
     }},
    {SMSG_GM_STATUS,
     [](uint32_t, CDataStore* msg) -> int {
         int32_t status = 0;
         if (ObjMessageRead(msg, status)) {
             GameUISignalEvent(EVENT_UPDATE_GM_STATUS, "%d", int(status));
         }
         return 1;
     }},
    {SMSG_REST_START,
     [](uint32_t, CDataStore* msg) -> int {
         uint32_t seconds = 0;
         if (ObjMessageRead(msg, seconds)) {
             // The server sends how long the rest has lasted, not when it began. With a clock of
             // 5000 and 600 elapsed, the start is set to 4400.
             GameUISetRestStartTime(OsGetTime() - seconds);
         }
         return 1;
     }},
    {SMSG_SPIRIT_HEALER_CONFIRM,
     [](uint32_t, CDataStore* msg) -> int {
         uint64_t healer = 0;
         msg->Get(healer);
         CGPlayer_C* player = ActivePlayer();
         if (!msg->IsOverrun() && player != nullptr) {
             player->TalkToSpiritHealer(healer);
         }
         return 1;
     }},
    {MSG_QUEST_PUSH_RESULT,
     [](uint32_t, CDataStore* msg) -> int {
         uint64_t guid = 0;
         uint8_t result = 0;
         msg->Get(guid, result);
         // The byte is checked before it indexes the table, so a result of 6 or more is dropped.
         if (msg->IsOverrun() || result >= 6) {
             return 1;
         }
         // Asks the cache without a callback, unlike the random roll. If the name is not there
         // yet, the answer is not shown later either.
         if (const NameCache* name = g_nameDBCache.GetRecord(guid)) {
             GameUIDisplayError(kQuestPushErrors[result], "%s", name->m_name);
         }
         return 1;
     }},
};

}  // namespace

/// The player's small answers; 0 for an id it does not serve.
int OnPlayerEvent(void*, uint32_t msgId, uint32_t, CDataStore* msg) {
    QASSERT(msg);
    // The first row with the id wins, so a second row for the same id would never run. The search
    // does not rely on the rising order.
    for (const PLAYEREVENTROW& row : kPlayerEvents) {
        if (row.id == msgId) {
            return row.step(msgId, msg);
        }
    }
    // Tells the caller that the message was not handled. This happens for an id registered to this
    // handler without a row in kPlayerEvents.
    return 0;
}
