// The loot window: the offer the player's loot handler stored, shown once
// every item record is cached, numbered for scripts with the coins first,
// picked with a confirmation for items that bind when picked up, and closed
// (releasing the loot) when nothing is left.

#include <cstdio>
#include <cstring>

#include "dbcache/DBCache.h"
#include "gameui/GameUI.h"
#include "gameui/cursor/Cursor.h"
#include "gameui/models/Models.h"
#include "gameui/panels/framework/PanelInternal.h"
#include "gameui/panels/framework/Framework.h"
#include "gameui/panels/character/Character.h"
#include "objects/Objects.h"
#include "sound/Sound.h"
#include "ui/CSimpleTexture.h"
#include "ui/FrameScript.h"
#include "ui/widgets/WidgetScript.h"

using namespace panelinternal;

// Holds the one open loot offer and walks it from arrival to release. SetObject copies the offer
// into m_loot and waits for item records; LootButtonItemStatsCallback counts them in and signals
// LOOT_OPENED after the last. LootSlot asks for an item or the coins, ClearSlot and CoinsCleared
// remove what was taken, and CloseCheck ends in CloseLoot once nothing remains. m_object is 0
// while no loot is open, and the other fields mean something only while it is set. Window slots
// and entries differ: when the offer had coins they take the first window slot and shift the items
// by one.
uint64_t CGLootInfo::m_object = 0;
// Above 0 the coins are waiting, 0 means the offer had none, and -1 means they were taken. The -1
// keeps their window slot reserved, so the items do not change numbers.
int32_t CGLootInfo::m_coins = 0;
int32_t CGLootInfo::m_lootType = 0;
CGLootInfo::Entry CGLootInfo::m_loot[CGLootInfo::MAX_LOOT] = {};
int32_t CGLootInfo::m_itemsPending = 0;
// The entry waiting for a bind confirmation, as an index into m_loot and not a window slot; -1
// when none is.
int32_t CGLootInfo::m_confirmationSlot = -1;

namespace {

constexpr int32_t kBindOnPickup = 1;
constexpr int32_t kFishingLoot = 3;

// Carries the entry index through the cache's callback pointer, plus 1 so that entry 0 is not a
// null pointer. Cancelling passes the same value again, which tells apart two entries that wait
// for the same item.
void* EntryParam(uint32_t entry) { return reinterpret_cast<void*>(uintptr_t(entry) + 1); }

}  // namespace

void CGLootInfo::InitializeGame() {
    m_object = 0;
    m_confirmationSlot = -1;
}

void CGLootInfo::LeaveWorld() { CloseLoot(1, 0); }

/// A new offer replaces the open one whole (its LOOT_CLOSED first);
/// LOOT_OPENED waits for the last missing item record.
void CGLootInfo::SetObject(uint64_t object, uint32_t copper, uint32_t lootType) {
    if (m_object != 0) {
        for (uint32_t i = 0; i < MAX_LOOT; ++i) {
            if (m_loot[i].pending != 0) {
                g_itemDBCache.CancelCallback(int32_t(m_loot[i].itemId), LootButtonItemStatsCallback, EntryParam(i));
            }
        }
        // Cleared before the signal, so a script that asks about the loot during LOOT_CLOSED finds
        // none.
        m_object = 0;
        Signal(EVENT_LOOT_CLOSED);
    }
    if (object == 0) {
        return;
    }
    m_object = object;
    m_coins = int32_t(copper);
    m_lootType = int32_t(lootType);
    m_itemsPending = 0;
    m_confirmationSlot = -1;
    std::memset(m_loot, 0, sizeof m_loot);
    uint32_t used = 0;
    for (uint32_t slot = 0; slot < MAX_LOOT; ++slot) {
        const uint32_t itemId = CGPlayer_C::GetLootItem(slot);
        if (itemId == 0) {
            continue;
        }
        // Entries are packed while serverSlot keeps the original position: offered slots 0 and 3
        // become entries 0 and 1, and entry 1 still asks the server for slot 3.
        Entry& e = m_loot[used];
        e.itemId = itemId;
        e.displayId = CGPlayer_C::GetLootItemDisplayID(slot);
        e.quantity = CGPlayer_C::GetLootItemQuantity(slot);
        e.seed = CGPlayer_C::GetLootItemSeed(slot);
        e.randomPropertiesId = CGPlayer_C::GetLootItemRandomPropertiesID(slot);
        e.serverSlot = uint8_t(slot);
        ++used;
    }
    for (uint32_t i = 0; i < used; ++i) {
        // Counted before the lookup: a record answered at once must not
        // find the count at zero.
        m_loot[i].pending = 1;
        ++m_itemsPending;
        if (ItemRecord(m_loot[i].itemId, LootButtonItemStatsCallback, EntryParam(i)) != nullptr) {
            m_loot[i].pending = 0;
            --m_itemsPending;
        }
    }
    // Reached with nothing pending when all records were cached or the offer is coins alone; the
    // window then opens at once.
    if (m_itemsPending == 0) {
        Signal(EVENT_LOOT_OPENED);
    }
}

/// One arrival per pending entry, so two entries of one item count twice.
void CGLootInfo::LootButtonItemStatsCallback(int32_t, const uint64_t&, void* param, bool) {
    const uint32_t entry = uint32_t(reinterpret_cast<uintptr_t>(param) - 1);
    if (m_object == 0 || entry >= MAX_LOOT || m_loot[entry].pending == 0) {
        return;
    }
    m_loot[entry].pending = 0;
    if (--m_itemsPending == 0) {
        Signal(EVENT_LOOT_OPENED);
    }
}

// Takes the server's slot number and searches for it, because packing may have moved the item to
// another entry.
void CGLootInfo::ClearSlot(uint32_t serverSlot) {
    if (m_object == 0) {
        return;
    }
    for (uint32_t i = 0; i < MAX_LOOT; ++i) {
        Entry& e = m_loot[i];
        if (e.itemId == 0 || e.serverSlot != serverSlot) {
            continue;
        }
        if (e.pending != 0) {
            g_itemDBCache.CancelCallback(int32_t(e.itemId), LootButtonItemStatsCallback, EntryParam(i));
            --m_itemsPending;
        }
        // Emptied in place, not shifted down, so the remaining items keep their numbers; the
        // scripts are told after that and see the slot empty.
        e = Entry{};
        // Window slots count from 1, and the coins push items up by one even after they are taken:
        // entry 0 is slot 2 with coins and slot 1 without.
        Signal(EVENT_LOOT_SLOT_CLEARED, int32_t(i + (m_coins != 0 ? 2 : 1)));
        CloseCheck();
        return;
    }
}

void CGLootInfo::CoinsCleared() {
    // Also stops a second LOOT_SLOT_CLEARED when LootSlot has already marked the coins as taken.
    if (m_object == 0 || m_coins <= 0) {
        return;
    }
    m_coins = -1;
    Signal(EVENT_LOOT_SLOT_CLEARED, 1);
    CloseCheck();
}

/// The window stays while its object exists and coins or an item remain.
void CGLootInfo::CloseCheck() {
    bool left = m_coins > 0;
    for (const Entry& e : m_loot) {
        left = left || e.itemId != 0;
    }
    if (!left || OBJECT_PTR(m_object) == nullptr) {
        CloseLoot(1, 0);
    }
}

// Turns a window slot, counted from 0, into an entry; null for the coins, a hole or a bad number.
// With coins, slot 1 is entry 0. A script's slot 0 arrives here wrapped to a huge value and fails
// the range test.
const CGLootInfo::Entry* CGLootInfo::EntryAt(uint32_t slot) {
    if (m_object == 0) {
        return nullptr;
    }
    if (m_coins != 0) {
        if (slot == 0) {
            return nullptr;
        }
        --slot;
    }
    return slot < MAX_LOOT && m_loot[slot].itemId != 0 ? &m_loot[slot] : nullptr;
}

// Only asks for the item. The entry stays in the window until ClearSlot removes it.
void CGLootInfo::Pick(uint32_t entry) {
    SndInterfacePlayItemSound(0, int32_t(m_loot[entry].displayId), false);
    CGPlayer_C::AutoStoreLootItem(m_loot[entry].serverSlot);
}

// The meaning of slot depends on confirmed: a window slot without it, an entry index with it. A
// confirmed call works only for the entry that LOOT_BIND_CONFIRM was last signalled for.
void CGLootInfo::LootSlot(uint32_t slot, bool confirmed) {
    if (m_object == 0) {
        return;
    }
    if (confirmed) {
        if (int32_t(slot) != m_confirmationSlot || slot >= MAX_LOOT || m_loot[slot].itemId == 0) {
            return;
        }
        Pick(slot);
        m_confirmationSlot = -1;
        return;
    }
    if (m_coins != 0 && slot == 0) {
        CGPlayer_C* player = static_cast<CGPlayer_C*>(OBJECT_PTR(ClntObjMgrGetActivePlayer()));
        if (m_coins > 0 && player != nullptr) {
            SndInterfacePlayInterfaceSound("LOOTWINDOWCOINSOUND");
            player->LootMoney();
            // Marked as taken at once, without waiting for CoinsCleared, so a second click does
            // not ask for the money again.
            m_coins = -1;
            Signal(EVENT_LOOT_SLOT_CLEARED, 1);
            CloseCheck();
        }
        return;
    }
    const Entry* e = EntryAt(slot);
    if (e == nullptr) {
        return;
    }
    const ItemStats_C* record = ItemRecord(e->itemId);
    if (record == nullptr) {
        return;
    }
    const uint32_t entry = uint32_t(e - m_loot);
    if (record->m_bonding == kBindOnPickup) {
        m_confirmationSlot = int32_t(entry);
        // Sends the entry number from 1, which Script_LootSlot turns back into the index. With
        // coins, a click on window slot 2 (from 0) is entry 1; the event carries 2, and
        // LootSlot(2) in a script confirms entry 1.
        Signal(EVENT_LOOT_BIND_CONFIRM, int32_t(entry + 1));
        return;
    }
    Pick(entry);
}

// The player's loot source is reset even when no window is open. A nonzero itemFlag leaves the
// window open if the looted object is an item.
void CGLootInfo::CloseLoot(int release, int itemFlag) {
    CGPlayer_C* player = static_cast<CGPlayer_C*>(OBJECT_PTR(ClntObjMgrGetActivePlayer()));
    if (player != nullptr) {
        player->m_lootSource = 0;
    }
    if (m_object == 0) {
        return;
    }
    CGObject_C* object = OBJECT_PTR(m_object);
    if (itemFlag != 0 && object != nullptr && object->IsA(TYPE_ITEM)) {
        return;
    }
    if (release != 0) {
        CGPlayer_C::LootRelease(m_object);
    }
    // Kept because SetObject sets m_object to 0, while the target check below still needs the
    // GUID. The release above must come before that call for the same reason.
    const uint64_t looted = m_object;
    SetObject(0, 0, 0);
    // A looted corpse (a unit without health) is no longer worth targeting;
    // a loot slot held on the cursor belonged to the window.
    if (object != nullptr && object->IsA(TYPE_UNIT) &&
        int32_t(static_cast<CGUnit_C*>(object)->GetUnitField(UNIT_FIELD_HEALTH)) <= 0) {
        CGGameUI::ClearTarget(looted, 1);
    }
    if (CursorContents().type == UICURSOR_LOOTITEM) {
        CursorClear(1);
    }
}

uint32_t CGLootInfo::GetLootItem(uint32_t slot) {
    const Entry* e = EntryAt(slot);
    return e != nullptr ? e->itemId : 0;
}

int32_t CGLootInfo::GetLootSeed(uint32_t slot) {
    const Entry* e = EntryAt(slot);
    return e != nullptr ? e->seed : 0;
}

uint32_t CGLootInfo::GetLootRandomPropertiesID(uint32_t slot) {
    const Entry* e = EntryAt(slot);
    return e != nullptr ? e->randomPropertiesId : 0;
}

// ---------------------------------------------------------------------------
// Script functions

/// Holes left by taken items keep their numbers.
int CGLootInfo::Script_GetNumLootItems(lua_State* L) {
    uint32_t count = 0;
    if (m_object != 0) {
        for (uint32_t i = 0; i < MAX_LOOT; ++i) {
            if (m_loot[i].itemId != 0) {
                count = i + 1;
            }
        }
        count += m_coins != 0 ? 1 : 0;
    }
    lua_pushnumber(L, count);
    return 1;
}

/// The icon of a window slot: the coins' icon for their amount (none once
/// taken), an item's by its display; null for an empty slot.
const char* CGLootInfo::GetLootSlotTexture(uint32_t slot) {
    // One buffer shared by all calls, so the result is good only until the next call;
    // Script_GetLootSlotInfo pushes it to Lua, which copies it, straight away.
    static char s_icon[260];
    if (m_object == 0) {
        return nullptr;
    }
    if (m_coins != 0 && slot == 0) {
        if (m_coins <= 0) {
            return nullptr;
        }
        GetCurrencyIcon(m_coins, s_icon, sizeof s_icon);
        return s_icon;
    }
    const Entry* e = EntryAt(slot);
    if (e == nullptr) {
        return nullptr;
    }
    ItemIcon(s_icon, sizeof s_icon, e->displayId);
    return s_icon;
}

/// The coins one line per denomination, gold first; an item its full name.
void CGLootInfo::GetLootSlotText(char* out, uint32_t size, uint32_t slot) {
    if (size == 0) {
        return;
    }
    out[0] = '\0';
    if (m_object == 0) {
        return;
    }
    if (m_coins != 0 && slot == 0) {
        if (m_coins <= 0) {
            return;
        }
        int32_t coins[MAX_CURRENCY_TYPES];
        CurrencyBreakdown(m_coins, coins);
        uint32_t used = 0;
        for (int32_t d = MAX_CURRENCY_TYPES - 1; d >= 0 && used + 1 < size; --d) {
            if (coins[d] != 0) {
                const int n = std::snprintf(out + used, size - used, "%d %s%s", int(coins[d]),
                                            Text(CurrencyAbbreviation(d)), d > 0 ? "\n" : "");
                // snprintf returns the length it wanted, which may exceed the space left. On
                // truncation used becomes size - 1, which ends the loop; an error adds nothing.
                used += n > 0 ? (uint32_t(n) < size - used ? uint32_t(n) : size - used - 1) : 0;
            }
        }
        return;
    }
    if (const Entry* e = EntryAt(slot)) {
        CGItem_C::GetFullItemName(out, size, int32_t(e->itemId), int32_t(e->randomPropertiesId));
    }
}

// Returns two zeros with no loot open, otherwise icon, text, quantity and quality. Coins report 0
// for both numbers, an empty slot too; an item without a record or inventory type has quality -1.
int CGLootInfo::Script_GetLootSlotInfo(lua_State* L) {
    const uint32_t slot = CheckIndex(L, 1, "Usage: GetLootSlotInfo(slot)") - 1;
    if (m_object == 0) {
        lua_pushnumber(L, 0);
        lua_pushnumber(L, 0);
        return 2;
    }
    const char* icon = GetLootSlotTexture(slot);
    if (icon != nullptr) {
        lua_pushstring(L, icon);
    } else {
        lua_pushnil(L);
    }
    char text[256];
    GetLootSlotText(text, sizeof text, slot);
    lua_pushstring(L, text);
    if (m_coins != 0 && slot == 0) {
        lua_pushnumber(L, 0);
        lua_pushnumber(L, 0);
        return 4;
    }
    const Entry* e = EntryAt(slot);
    const ItemStats_C* record = e != nullptr ? ItemRecord(e->itemId) : nullptr;
    lua_pushnumber(L, e != nullptr ? e->quantity : 0);
    lua_pushnumber(L, e == nullptr ? 0 : (record == nullptr || record->m_inventoryType == 0 ? -1 : record->m_quality));
    return 4;
}

/// A unit's portrait; anything else leaves the texture empty.
int CGLootInfo::Script_SetLootPortrait(lua_State* L) {
    CSimpleTexture* texture = This<CSimpleTexture>(L);
    CGObject_C* object = m_object != 0 ? OBJECT_PTR(m_object) : nullptr;
    if (texture == nullptr) {
        return 0;
    }
    if (object != nullptr && object->IsA(TYPE_UNIT)) {
        SetPortraitTexture(texture, static_cast<CGUnit_C*>(object));
        lua_pushnumber(L, 1);
        return 1;
    }
    texture->SetTexture("", 0);
    lua_pushnil(L);
    return 1;
}

int CGLootInfo::Script_GetLootSlotLink(lua_State* L) {
    const uint32_t slot = CheckIndex(L, 1, "Usage: GetLootSlotLink(slot)") - 1;
    const Entry* e = EntryAt(slot);
    const ItemStats_C* record = e != nullptr ? ItemRecord(e->itemId) : nullptr;
    if (record == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    char name[256] = {};
    CGItem_C::GetFullItemName(name, sizeof name, int32_t(e->itemId), int32_t(e->randomPropertiesId));
    char link[1024];
    // The enchantment is 0, as loot entries carry none; the random properties and seed come from
    // the offer.
    ItemLink(link, sizeof link, e->itemId, record->m_quality, 0, e->randomPropertiesId, e->seed, name);
    lua_pushstring(L, link);
    return 1;
}

int CGLootInfo::Script_LootSlotIsItem(lua_State* L) {
    const uint32_t slot = CheckIndex(L, 1, "Usage: LootSlotIsItem(slot)") - 1;
    return FrameScript_PushFlag(L, EntryAt(slot) != nullptr);
}

int CGLootInfo::Script_LootSlotIsCoin(lua_State* L) {
    // Not reduced by 1 like its neighbours, so the coins are slot 1 here. Once taken they no
    // longer count as coins, although their slot stays reserved.
    const uint32_t slot = CheckIndex(L, 1, "Usage: LootSlotIsCoin(slot)");
    return FrameScript_PushFlag(L, m_object != 0 && m_coins > 0 && slot == 1);
}

int CGLootInfo::Script_LootSlot(lua_State* L) {
    const uint32_t slot = CheckIndex(L, 1, "Usage: LootSlot(slot)");
    if (slot > 0) {
        // Scripts reach only the confirming half of LootSlot, so the call does nothing unless that
        // entry is waiting for confirmation.
        LootSlot(slot - 1, true);
    }
    return 0;
}

int CGLootInfo::Script_CloseLoot(lua_State* L) {
    CloseLoot(1, 0);
    bool error = false;
    if (lua_type(L, 1) == LUA_TNUMBER) {
        error = lua_tonumber(L, 1) != 0;
    } else if (lua_type(L, 1) == LUA_TSTRING) {
        const char* s = lua_tostring(L, 1);
        // A string counts as true by its first letter, so "true" and "1" report the error and "0"
        // does not. The empty string needs its own test because strchr finds the terminating zero
        // as a match.
        error = s[0] != '\0' && std::strchr("1yYtT", s[0]) != nullptr;
    }
    if (error) {
        GameUIDisplayError(gameerror::ERR_LOOT_NO_UI);
    }
    return 0;
}

int CGLootInfo::Script_IsFishingLoot(lua_State* L) { return FrameScript_PushFlag(L, m_object != 0 && m_lootType == kFishingLoot); }

void CGLootInfo::RegisterScriptFunctions() {
    FrameScript_RegisterFunction("SetLootPortrait", Script_SetLootPortrait);
    FrameScript_RegisterFunction("GetNumLootItems", Script_GetNumLootItems);
    FrameScript_RegisterFunction("GetLootSlotInfo", Script_GetLootSlotInfo);
    FrameScript_RegisterFunction("GetLootSlotLink", Script_GetLootSlotLink);
    FrameScript_RegisterFunction("LootSlotIsItem", Script_LootSlotIsItem);
    FrameScript_RegisterFunction("LootSlotIsCoin", Script_LootSlotIsCoin);
    FrameScript_RegisterFunction("LootSlot", Script_LootSlot);
    FrameScript_RegisterFunction("CloseLoot", Script_CloseLoot);
    FrameScript_RegisterFunction("IsFishingLoot", Script_IsFishingLoot);
}

void CGLootInfo::UnregisterScriptFunctions() {
    // Must list the same names as RegisterScriptFunctions; a name missing here would stay
    // registered.
    for (const char* name : {"SetLootPortrait", "GetNumLootItems", "GetLootSlotInfo", "GetLootSlotLink",
                             "LootSlotIsItem", "LootSlotIsCoin", "LootSlot", "CloseLoot", "IsFishingLoot"}) {
        FrameScript_UnregisterFunction(name);
    }
}
