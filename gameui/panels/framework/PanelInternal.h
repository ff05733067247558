// What the panels of this folder share and nothing outside it uses: the
// slots of the game's script events they fire, the script argument rules
// and the item link. For gameui/panels/ alone.
#pragma once

#include <lua.hpp>

#include <cstdint>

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
