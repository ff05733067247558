// The panel framework's floor: the interaction target the panels open and
// release through the interface core, the money table, the script argument
// and item link conventions and the message helpers every panel room uses.

#include <cstdio>
#include <cstring>

#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "events/Events.h"
#include "gameui/GameUI.h"
#include "gameui/panels/framework/Framework.h"
#include "gameui/panels/framework/PanelInternal.h"
#include "gameui/tooltips/Tooltip.h"
#include "net/ClientServices.h"
#include "objects/Objects.h"
#include "ui/FrameScript.h"

namespace {

// Copper value of each coin, indexed by denomination from smallest to largest. CurrencyBreakdown
// walks it backwards, so the order must stay ascending, and the first entry must stay 1 or a
// remainder would be lost.
const int32_t kDenominations[MAX_CURRENCY_TYPES] = {1, 100, 10000};
bool s_lootInitialized = false;

}  // namespace

// ---------------------------------------------------------------------------
// The interaction target

// The game interface core keeps the one interaction target; the panels
// open and release it through these.
void PanelsSetInteractTarget(uint64_t guid, float maxDistSq) { CGGameUI::SetInteractTarget(guid, maxDistSq); }
void PanelsClearInteractTarget(uint64_t guid) { CGGameUI::ClearInteractTarget(guid); }
void PanelsCloseInteraction() { CGGameUI::CloseInteraction(); }
void PanelsUpdateInteractTarget() { CGGameUI::UpdateInteractTarget(); }
uint64_t PanelsInteractTarget() { return CGGameUI::GetInteractTarget(); }
float PanelsInteractMaxDist() { return CGGameUI::GetInteractMaxDist(); }

// ---------------------------------------------------------------------------
// Money

void LootInitialize() { s_lootInitialized = true; }
void LootDestroy() { s_lootInitialized = false; }

// Weighs each count by its denomination and sums in 64 bits, so the products cannot overflow on
// the way: {5, 3, 2} gives 5 + 300 + 20000 = 20305.
int32_t CurrencyTotal(const int32_t coins[MAX_CURRENCY_TYPES]) {
    int64_t total = 0;
    for (int32_t i = 0; i < MAX_CURRENCY_TYPES; ++i) {
        total += int64_t(coins[i]) * kDenominations[i];
    }
    // Keeps only the low 32 bits, so a total past the signed range wraps: 300000 gold is
    // 3000000000 copper and comes back as -1294967296.
    return int32_t(uint32_t(uint64_t(total)));
}

// Takes the largest coin first and passes the remainder down: 20305 gives 2 gold, leaves 305, then
// 3 silver and 5 copper. The highest denomination has no cap, and a zero or negative amount fills
// every entry with 0.
void CurrencyBreakdown(int32_t copper, int32_t coins[MAX_CURRENCY_TYPES]) {
    int32_t rest = copper;
    for (int32_t i = MAX_CURRENCY_TYPES - 1; i >= 0; --i) {
        coins[i] = rest >= kDenominations[i] ? rest / kDenominations[i] : 0;
        rest -= coins[i] * kDenominations[i];
    }
}

// Returns a key name, not display text; an index outside the table yields "ERROR_CAPS" instead of
// null.
const char* CurrencyAbbreviation(int32_t denomination) {
    static const char* const kKeys[MAX_CURRENCY_TYPES] = {"COPPER", "SILVER", "GOLD"};
    return denomination >= 0 && denomination < MAX_CURRENCY_TYPES ? kKeys[denomination] : "ERROR_CAPS";
}

// ---------------------------------------------------------------------------
// Shared conventions

namespace panelinternal {

// The event is dropped silently when there is no script context or the slot lies beyond the
// registered events, so callers need no check of their own.
void Signal(uint32_t slot) {
    if (FrameScript_HasContext() && slot < FrameScript_GetEventCount()) {
        FrameScript_SignalEvent(slot);
    }
}

void Signal(uint32_t slot, int32_t value) {
    if (FrameScript_HasContext() && slot < FrameScript_GetEventCount()) {
        FrameScript_SignalEvent(slot, "%d", int(value));
    }
}

// Casting an out-of-range double straight to an integer is undefined in C++, so the value is first
// saturated to the target type's bounds.
uint32_t ToUnsigned(double value) { return uint32_t(FrameScript_ToSaturated(value, 0, UINT32_MAX, 0)); }

int32_t ToSigned(double value) { return int32_t(FrameScript_ToSaturated(value, INT32_MIN, INT32_MAX, 0)); }

// The number is returned as the script gave it, with no shift of base and no upper bound; the
// caller must check the range before indexing with it.
uint32_t CheckIndex(lua_State* L, int position, const char* usage) {
    if (!lua_isnumber(L, position)) {
        FrameScript_DisplayError(L, "%s", usage);
    }
    return ToUnsigned(lua_tonumber(L, position));
}

void ItemLink(char* out, uint32_t size, uint32_t itemId, int32_t quality, int32_t enchant, uint32_t property,
              int32_t seed, const char* name) {
    // Every negative quality collapses to the same all-ones value.
    const uint32_t q = quality >= 0 ? uint32_t(quality) : 0xFFFFFFFFu;
    QStrCopy(out, CGTooltip::GetItemHyperlinkString(int32_t(itemId), q, enchant, int32_t(property), seed, name), size);
}

const ItemStats_C* ItemRecord(uint32_t itemId, void (*callback)(int32_t, const uint64_t&, void*, bool), void* param) {
    return g_itemDBCache.GetRecord(int32_t(itemId), 0, callback, param);
}

namespace {

void IconPath(char* out, uint32_t size, const char* icon) {
    const char* folder = ClientDBStringLookup(3);
    const bool hasFolder = folder != nullptr && folder[0] != '\0';
    // The separator is written only when there is a folder, so without one the result is the bare
    // icon name and not a path starting with a backslash.
    std::snprintf(out, size, "%s%s%s", hasFolder ? folder : "", hasFolder ? "\\" : "", icon);
}

}  // namespace

void ItemIcon(char* out, uint32_t size, uint32_t displayId) {
    IconPath(out, size, CGItem_C::GetInventoryArt(int32_t(displayId)));
}

// Empty text counts as missing and falls back to the key, so a non-null key never gives a null
// result.
const char* Text(const char* key) {
    if (FrameScript_HasContext()) {
        const char* text = FrameScript_GetText(key, -1, FRAMESCRIPT_GENDER_NONE);
        if (text != nullptr && text[0] != '\0') {
            return text;
        }
    }
    return key;
}

}  // namespace panelinternal

// ---------------------------------------------------------------------------
// Shared by the service panels

namespace panelservices {

// Reads up to the terminating zero and returns false if the message ends first; out then still
// holds a terminated string of what arrived. Text that is too long is cut but consumed whole, so
// the next field is read from the right place: with size 4, "Hello" stores "Hel" and takes all six
// bytes.
bool ReadText(CDataStore* msg, char* out, uint32_t size) {
    uint32_t kept = 0;
    for (;;) {
        uint8_t c = 0;
        if (msg->Remaining() == 0) {
            msg->Get(c);  // marks the overrun
            if (size > 0) {
                out[kept] = '\0';
            }
            return false;
        }
        msg->Get(c);
        if (c == 0) {
            break;
        }
        // Reserves the last byte for the terminator, and stores nothing when size is 0.
        if (kept + 1 < size) {
            out[kept++] = char(c);
        }
    }
    if (size > 0) {
        out[kept] = '\0';
    }
    return true;
}

// The payload order is the message id, the guid, then each extra value as 32 bits. Finalize must
// come after the last Put and before the send.
void SendGuidRequest(uint32_t id, uint64_t guid, std::initializer_list<uint32_t> more) {
    CDataStore msg;
    msg.Put(id).Put(guid);
    for (uint32_t v : more) {
        msg.Put(v);
    }
    msg.Finalize();
    ClientServices_Send(&msg);
}

uint32_t Now() { return EventGetTime(); }

namespace {
constexpr int32_t kItemConjured = 0x2;
constexpr int32_t kItemLootable = 0x4;
}  // namespace

// False also covers an item whose stats record is not available, so it does not prove that the
// flag is clear.
bool ItemIsConjured(const CGItem_C& item) {
    const ItemStats_C* record = item.GetStats();
    return record != nullptr && (record->m_flags & kItemConjured) != 0;
}

bool ItemHoldsLoot(const CGItem_C& item) {
    const ItemStats_C* record = item.GetStats();
    return record != nullptr && (record->m_flags & kItemLootable) != 0;
}

// Unlike Text, a missing key leaves out empty and does not show the key. The terminator is written
// before anything else, so size must be at least 1. The text found serves as the format for the
// single string argument.
void FormatKey(char* out, uint32_t size, const char* key, const char* argument) {
    out[0] = '\0';
    const char* format = FrameScript_HasContext() ? FrameScript_GetText(key, -1, FRAMESCRIPT_GENDER_NONE) : nullptr;
    if (format == nullptr || format[0] == '\0') {
        return;
    }
    QStrFormatText(out, size, format, argument);
}

}  // namespace panelservices

namespace panelskills {

// Gives null without a current object manager, or when the active object is missing or not a
// player; the type test is what makes the downcast valid.
CGPlayer_C* ActivePlayer() {
    if (ClntObjMgrGetCurrent() == nullptr) {
        return nullptr;
    }
    CGObject_C* object = OBJECT_PTR(ClntObjMgrGetActivePlayer());
    return object != nullptr && object->IsA(TYPE_PLAYER) ? static_cast<CGPlayer_C*>(object) : nullptr;
}

CGUnit_C* UnitOf(uint64_t guid) {
    if (guid == 0 || ClntObjMgrGetCurrent() == nullptr) {
        return nullptr;
    }
    CGObject_C* object = OBJECT_PTR(guid);
    return object != nullptr && object->IsA(TYPE_UNIT) ? static_cast<CGUnit_C*>(object) : nullptr;
}

// Race is the lowest byte of the packed field and class the next one: 0x0402 gives race 2 and
// class 4. A null player gives 0 for both.
uint32_t PlayerRace(const CGPlayer_C* player) {
    return player != nullptr ? player->GetUnitField(UNIT_FIELD_BYTES_0) & 0xFF : 0;
}

uint32_t PlayerClass(const CGPlayer_C* player) {
    return player != nullptr ? (player->GetUnitField(UNIT_FIELD_BYTES_0) >> 8) & 0xFF : 0;
}

/// The key's text, or the key itself when the interface has none.
const char* KeyText(const char* key) { return panelinternal::Text(key); }

// Pushes exactly one value either way, so the caller's result count stays fixed. Null becomes nil
// because Lua treats an empty string as true.
void PushStringOrNil(lua_State* L, const char* text) {
    if (text != nullptr) {
        lua_pushstring(L, text);
    } else {
        lua_pushnil(L);
    }
}

}  // namespace panelskills
