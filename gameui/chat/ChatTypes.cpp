// The chat types: their names, default colours, log prefixes and events.

#include <cstring>

#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "gameui/chat/ChatInternal.h"
#include "ui/FrameScript.h"

// Holds the tables and small gateways through which chat types, colours and social names reach the
// interface scripts. Row i of the type table supplies the name of event i, so the order of these
// 79 rows must stay in step with the type numbers. The event name list is built from the table on
// first use, with the events that carry no chat line added by hand. The signalling functions turn
// an event number into a slot of the script event table, through a replaceable map, and do nothing
// while that slot does not exist.
const CHATTYPEINFO kChatTypes[NUM_SLASH_CMDS] = {
    {"SAY", 255, 255, 255},
    {"PARTY", 170, 170, 255},
    {"GUILD", 64, 255, 64},
    {"OFFICER", 64, 192, 64},
    {"YELL", 255, 64, 64},
    {"WHISPER", 255, 128, 255},
    {"WHISPER_INFORM", 255, 128, 255},
    {"EMOTE", 255, 128, 64},
    {"TEXT_EMOTE", 255, 128, 64},
    {"SYSTEM", 255, 255, 0},
    {"MONSTER_SAY", 179, 179, 179},
    {"MONSTER_YELL", 255, 64, 64},
    {"MONSTER_EMOTE", 255, 128, 64},
    {"CHANNEL", 255, 192, 192},
    {"CHANNEL_JOIN", 192, 128, 128},
    {"CHANNEL_LEAVE", 192, 128, 128},
    {"CHANNEL_LIST", 192, 128, 128},
    {"CHANNEL_NOTICE", 192, 192, 192},
    {"CHANNEL_NOTICE_USER", 192, 192, 192},
    {"AFK", 255, 128, 255},
    {"DND", 255, 128, 255},
    {"IGNORED", 255, 0, 0},
    {"SKILL", 85, 85, 255},
    {"LOOT", 0, 170, 0},
    {"COMBAT_ERROR", 255, 255, 128},
    {"COMBAT_MISC_INFO", 128, 128, 255},
    {"MONSTER_WHISPER", 179, 179, 179},
    {"COMBAT_SELF_HITS", 255, 255, 255},
    {"COMBAT_SELF_MISSES", 255, 255, 255},
    {"COMBAT_PET_HITS", 64, 255, 64},
    {"COMBAT_PET_MISSES", 64, 255, 64},
    {"COMBAT_PARTY_HITS", 160, 255, 160},
    {"COMBAT_PARTY_MISSES", 160, 255, 160},
    {"COMBAT_FRIENDLYPLAYER_HITS", 127, 255, 127},
    {"COMBAT_FRIENDLYPLAYER_MISSES", 127, 255, 127},
    {"COMBAT_HOSTILEPLAYER_HITS", 127, 175, 127},
    {"COMBAT_HOSTILEPLAYER_MISSES", 127, 175, 127},
    {"COMBAT_CREATURE_VS_SELF_HITS", 255, 127, 127},
    {"COMBAT_CREATURE_VS_SELF_MISSES", 255, 255, 255},
    {"COMBAT_CREATURE_VS_PARTY_HITS", 255, 127, 127},
    {"COMBAT_CREATURE_VS_PARTY_MISSES", 255, 255, 255},
    {"COMBAT_CREATURE_VS_CREATURE_HITS", 127, 127, 127},
    {"COMBAT_CREATURE_VS_CREATURE_MISSES", 255, 255, 255},
    {"COMBAT_FRIENDLY_DEATH", 255, 160, 160},
    {"COMBAT_HOSTILE_DEATH", 160, 160, 160},
    {"SPELL_SELF_DAMAGE", 255, 175, 175},
    {"SPELL_SELF_BUFF", 255, 255, 255},
    {"SPELL_PET_DAMAGE", 255, 127, 127},
    {"SPELL_PET_BUFF", 64, 255, 64},
    {"SPELL_PARTY_DAMAGE", 255, 127, 127},
    {"SPELL_PARTY_BUFF", 160, 255, 160},
    {"SPELL_FRIENDLYPLAYER_DAMAGE", 127, 255, 127},
    {"SPELL_FRIENDLYPLAYER_BUFF", 127, 255, 127},
    {"SPELL_HOSTILEPLAYER_DAMAGE", 255, 175, 255},
    {"SPELL_HOSTILEPLAYER_BUFF", 255, 175, 255},
    {"SPELL_CREATURE_VS_SELF_DAMAGE", 255, 175, 175},
    {"SPELL_CREATURE_VS_SELF_BUFF", 255, 127, 127},
    {"SPELL_CREATURE_VS_PARTY_DAMAGE", 255, 127, 127},
    {"SPELL_CREATURE_VS_PARTY_BUFF", 255, 127, 127},
    {"SPELL_CREATURE_VS_CREATURE_DAMAGE", 127, 127, 127},
    {"SPELL_CREATURE_VS_CREATURE_BUFF", 255, 255, 255},
    {"SPELL_TRADESKILLS", 127, 255, 255},
    {"SPELL_DAMAGESHIELDS_ON_SELF", 255, 255, 255},
    {"SPELL_DAMAGESHIELDS_ON_OTHERS", 255, 127, 127},
    {"SPELL_AURA_GONE_SELF", 255, 255, 255},
    {"SPELL_AURA_GONE_PARTY", 255, 127, 127},
    {"SPELL_AURA_GONE_OTHER", 255, 127, 127},
    {"SPELL_ITEM_ENCHANTMENTS", 255, 127, 255},
    {"SPELL_BREAK_AURA", 255, 255, 127},
    {"SPELL_PERIODIC_SELF_DAMAGE", 255, 127, 127},
    {"SPELL_PERIODIC_SELF_BUFFS", 127, 255, 127},
    {"SPELL_PERIODIC_PARTY_DAMAGE", 175, 127, 127},
    {"SPELL_PERIODIC_PARTY_BUFFS", 127, 175, 127},
    {"SPELL_PERIODIC_FRIENDLYPLAYER_DAMAGE", 175, 127, 127},
    {"SPELL_PERIODIC_FRIENDLYPLAYER_BUFFS", 127, 175, 127},
    {"SPELL_PERIODIC_HOSTILEPLAYER_DAMAGE", 127, 175, 127},
    {"SPELL_PERIODIC_HOSTILEPLAYER_BUFFS", 175, 127, 127},
    {"SPELL_PERIODIC_CREATURE_DAMAGE", 127, 175, 127},
    {"SPELL_PERIODIC_CREATURE_BUFFS", 175, 127, 127},
};

// Monster speech shares the player's key, so CHAT_MSG_MONSTER_YELL gives CHAT_YELL_GET. A type
// without a case gives the empty string, never null.
const char* ChatLogPrefixKey(uint32_t type) {
    switch (type) {
        case CHAT_MSG_SAY:
        case CHAT_MSG_MONSTER_SAY: return "CHAT_SAY_GET";
        case CHAT_MSG_PARTY: return "CHAT_PARTY_GET";
        case CHAT_MSG_GUILD: return "CHAT_GUILD_GET";
        case CHAT_MSG_OFFICER: return "CHAT_OFFICER_GET";
        case CHAT_MSG_YELL:
        case CHAT_MSG_MONSTER_YELL: return "CHAT_YELL_GET";
        case CHAT_MSG_WHISPER: return "CHAT_WHISPER_GET";
        case CHAT_MSG_WHISPER_INFORM: return "CHAT_WHISPER_INFORM_GET";
        case CHAT_MSG_EMOTE: return "CHAT_EMOTE_GET";
        case CHAT_MSG_TEXT_EMOTE: return "CHAT_TEXT_EMOTE_GET";
        case CHAT_MSG_SYSTEM: return "CHAT_SYSTEM_GET";
        default: return "";
    }
}

namespace {

// names[] points into chat[] of the same object, so a copy would still point at the buffers of its
// source. Keep the single instance and pass it by reference.
struct EVENTNAMES {
    // 48 bytes hold the longest name: CHAT_MSG_ (9) plus SPELL_PERIODIC_FRIENDLYPLAYER_DAMAGE (36)
    // and the terminator make 46.
    char chat[NUM_SLASH_CMDS][48];
    const char* names[CHATEVENT_COUNT];
    EVENTNAMES() {
        for (uint32_t i = 0; i < NUM_SLASH_CMDS; ++i) {
            QStrPrintf(chat[i], sizeof chat[i], "CHAT_MSG_%s", kChatTypes[i].name);
            names[i] = chat[i];
        }
        // These events have no row in kChatTypes, so each needs its own entry here; without one
        // its pointer would stay null.
        names[CHATEVENT_LANGUAGE_LIST_CHANGED] = "LANGUAGE_LIST_CHANGED";
        names[CHATEVENT_FRIENDLIST_UPDATE] = "FRIENDLIST_UPDATE";
        names[CHATEVENT_IGNORELIST_UPDATE] = "IGNORELIST_UPDATE";
        names[CHATEVENT_WHO_LIST_UPDATE] = "WHO_LIST_UPDATE";
        names[CHATEVENT_UPDATE_CHAT_COLOR] = "UPDATE_CHAT_COLOR";
        names[CHATEVENT_UPDATE_CHAT_WINDOWS] = "UPDATE_CHAT_WINDOWS";
        names[CHATEVENT_GUILD_ROSTER_SHOW] = "GUILD_ROSTER_SHOW";
    }
};

// The object is built on the first call and lives until the program exits, so the pointers handed
// out by ChatEventNames stay valid.
const EVENTNAMES& EventNames() {
    static const EVENTNAMES s_names;
    return s_names;
}

// Script event slot for each chat event; read only while s_slotsSet is true.
uint32_t s_slots[CHATEVENT_COUNT];
bool s_slotsSet = false;

// Without a map an event number is its own slot: event 5 signals slot 5. The index is not checked
// here, so callers go through SlotReady first.
uint32_t Slot(uint32_t event) { return s_slotsSet ? s_slots[event] : event; }

bool SlotReady(uint32_t event) {
    // The order of the tests matters: the range test comes first because Slot may index s_slots
    // with the event.
    return event < CHATEVENT_COUNT && FrameScript_HasContext() && Slot(event) < FrameScript_GetEventCount();
}

}  // namespace

const char* const* ChatEventNames() { return EventNames().names; }

// Null drops the map and returns to one-to-one numbering. Otherwise slots must hold at least
// CHATEVENT_COUNT entries, as the whole table is copied; the caller's array need not outlive the
// call.
void ChatSetEventSlots(const uint32_t* slots) {
    s_slotsSet = slots != nullptr;
    if (slots != nullptr) {
        std::memcpy(s_slots, slots, sizeof s_slots);
    }
}

/// Signals a chat line's event with its nine arguments when the game's event
/// table has the slot; before the table is made the line reaches no script.
void ChatSignalLine(uint32_t event, const char* text, const char* sender, const char* language,
                    const char* channelString, const char* extra1, const char* extra2, int32_t zoneChannel,
                    int32_t number, const char* channelName) {
    if (SlotReady(event)) {
        // The letters must match the arguments in order and type, since a variadic call does not
        // convert them: six strings, two integers, one string.
        FrameScript_SignalEvent(Slot(event), "%s%s%s%s%s%s%d%d%s", text, sender, language, channelString, extra1,
                                extra2, zoneChannel, number, channelName);
    }
}

void ChatSignal(uint32_t event) {
    if (SlotReady(event)) {
        FrameScript_SignalEvent(Slot(event));
    }
}

// Colour parts are fractions from 0 to 1, as SignalColor sends them: a stored 64 arrives as about
// 0.251.
void ChatSignalColor(const char* name, double r, double g, double b) {
    if (SlotReady(CHATEVENT_UPDATE_CHAT_COLOR)) {
        FrameScript_SignalEvent(Slot(CHATEVENT_UPDATE_CHAT_COLOR), "%s%f%f%f", name, r, g, b);
    }
}

// An id without a record gives null, so the caller must test the result. The class and zone
// lookups below keep the same rule.
const char* SocialRaceName(int32_t id) {
    const ChrRacesRec* rec = g_chrRacesDB.GetRecord(id);
    return rec != nullptr ? rec->m_DisplayName.Get() : nullptr;
}

const char* SocialClassName(int32_t id) {
    const ChrClassesRec* rec = g_chrClassesDB.GetRecord(id);
    return rec != nullptr ? rec->m_DisplayName.Get() : nullptr;
}

const char* SocialZoneName(int32_t id) {
    const AreaTableRec* rec = g_areaTableDB.GetRecord(id);
    return rec != nullptr ? rec->m_AreaName.Get() : nullptr;
}

// Ignores case. A null on either side counts as a tie with any name, so a missing name is never
// passed to QStrCmpI.
int SocialCompareNames(const char* a, const char* b) { return a != nullptr && b != nullptr ? QStrCmpI(a, b) : 0; }
