// What the panel rooms share and nothing outside them uses: the slots of
// the game's script events they fire, the script argument rules, the item
// link and the message and request helpers. For the rooms of gameui/panels/
// alone.
#pragma once

#include <lua.hpp>

#include <cstdint>
#include <initializer_list>

#include "base/String.h"

class CDataStore;
class CGItem_C;
class CGPlayer_C;
class CGUnit_C;
class ItemStats_C;

namespace panelinternal {

// Slots of the game interface's event table.
enum : uint32_t {
    EVENT_LOOT_OPENED = 239,
    EVENT_LOOT_SLOT_CLEARED = 240,
    EVENT_LOOT_CLOSED = 241,
    EVENT_LOOT_BIND_CONFIRM = 258,
    EVENT_ITEM_TEXT_BEGIN = 264,
    EVENT_ITEM_TEXT_READY = 266,
    EVENT_ITEM_TEXT_CLOSED = 267,
    EVENT_GOSSIP_SHOW = 268,
    EVENT_GOSSIP_CLOSED = 269,
    EVENT_QUEST_FINISHED = 274,
    EVENT_QUEST_LOG_UPDATE = 278,
    EVENT_MERCHANT_SHOW = 286,
    EVENT_MERCHANT_UPDATE = 287,
    EVENT_MERCHANT_CLOSED = 288,
    EVENT_BANKFRAME_OPENED = 320,
    EVENT_BANKFRAME_CLOSED = 321,
};

// Fires an event when the script host has an event table that holds it.
void Signal(uint32_t slot);
void Signal(uint32_t slot, int32_t value);

// Script arguments: a number at the position, or a usage error naming the
// call; numbers convert as the panels' unsigned amounts (a negative number
// gives 0, one beyond the range 4294967295).
uint32_t CheckIndex(lua_State* L, int position, const char* usage);
uint32_t ToUnsigned(double value);
// Numbers the panels take as signed integers truncate and saturate (NaN
// gives 0). Both go through the script host's checked conversion; a row of
// a list is taken with FrameScript_ToIndex.
int32_t ToSigned(double value);

// The item link "|cff…|Hitem:id:enchant:property:seed|h[name]|h|r" of a
// quality 0 to 6 (no colour outside it).
void ItemLink(char* out, uint32_t size, uint32_t itemId, int32_t quality, int32_t enchant, uint32_t property,
              int32_t seed, const char* name);

// The cached record of an item, or null; with a callback a missing record
// is asked for.
const ItemStats_C* ItemRecord(uint32_t itemId, void (*callback)(int32_t, const uint64_t&, void*, bool) = nullptr,
                              void* param = nullptr);

// The icon path of an item display ("INV_Misc_QuestionMark" when the
// display has none), below the icon folder.
void ItemIcon(char* out, uint32_t size, uint32_t displayId);

// The localised text of a global string key (the key itself when it has none).
const char* Text(const char* key);

}  // namespace panelinternal

namespace panelservices {

// Reads a zero-terminated text of the message, keeping at most size - 1
// characters; false when the message ends before the terminator.
bool ReadText(CDataStore* msg, char* out, uint32_t size);
// Sends a request of an id and a GUID, with more 32-bit values after it.
void SendGuidRequest(uint32_t id, uint64_t guid, std::initializer_list<uint32_t> more = {});
// The engine's millisecond clock.
uint32_t Now();
// Whether an item object is conjured, or holds loot (by its record's flags;
// false while the record is not cached).
bool ItemIsConjured(const CGItem_C& item);
bool ItemHoldsLoot(const CGItem_C& item);
// A global string key as a format with one text argument, through the
// checked formatter; "" when the key has no text.
void FormatKey(char* out, uint32_t size, const char* key, const char* argument);

}  // namespace panelservices

// What the grouped-list panels (skills/) share with the reputation, duel and
// battlefield panels: their event slots, the player and unit lookups and the
// localised texts used as formats.
namespace panelskills {

// Slots of the game interface's event table.
enum : uint32_t {
    EVENT_SKILL_LINES_CHANGED = 237,
    EVENT_TRAINER_SHOW = 279,
    EVENT_TRAINER_UPDATE = 280,
    EVENT_TRAINER_CLOSED = 281,
    EVENT_TRADE_SKILL_SHOW = 283,
    EVENT_TRADE_SKILL_UPDATE = 284,
    EVENT_TRADE_SKILL_CLOSE = 285,
    EVENT_CRAFT_SHOW = 332,
    EVENT_CRAFT_UPDATE = 333,
    EVENT_CRAFT_CLOSE = 334,
    EVENT_UPDATE_FACTION = 344,
    EVENT_DUEL_REQUESTED = 352,
    EVENT_DUEL_OUTOFBOUNDS = 353,
    EVENT_DUEL_INBOUNDS = 354,
    EVENT_DUEL_FINISHED = 355,
    EVENT_BATTLEFIELDS_SHOW = 388,
    EVENT_BATTLEFIELDS_CLOSED = 389,
};

// The active player, or null outside the world.
CGPlayer_C* ActivePlayer();
// The unit a GUID names, or null.
CGUnit_C* UnitOf(uint64_t guid);
// The race and class of the player's unit fields (0 without a player).
uint32_t PlayerRace(const CGPlayer_C* player);
uint32_t PlayerClass(const CGPlayer_C* player);

// The localised text of a key formatted with the given arguments through
// the checked formatter: the text is the interface's, never a format of
// our own.
template <typename... T>
void FormatKey(char* out, uint32_t size, const char* key, const T&... args);
const char* KeyText(const char* key);
void PushStringOrNil(lua_State* L, const char* text);

template <typename... T>
void FormatKey(char* out, uint32_t size, const char* key, const T&... args) {
    QStrFormatText(out, size, KeyText(key), args...);
}

}  // namespace panelskills
