// The vendor window: the list the player's vendor handler received, its
// stock updates, and the player's purchases and sales through scripts.

#include <cstring>

#include "dbcache/DBCache.h"
#include "gameui/cursor/Cursor.h"
#include "gameui/panels/framework/PanelInternal.h"
#include "gameui/panels/framework/Framework.h"
#include "gameui/panels/commerce/Commerce.h"
#include "objects/Objects.h"
#include "spells/Spells.h"
#include "ui/FrameScript.h"

using namespace panelinternal;

// Keeps one vendor's list in a fixed array and lets the scripts read it, buy from it and sell to
// it. SetMerchant fills the rows and raises the show event, UpdateItemQuantity changes stock in
// place, and CloseMerchant zeroes the vendor and the count, so script calls made afterwards find
// no row. A nonzero m_merchant means the window is open. Script functions with an index go through
// Row, which turns the scripts' one-based index into an array position. Item records missing from
// the cache are requested while a row is being read, and m_callbackCount delays the refresh until
// the last one is answered.
uint64_t CGMerchantInfo::m_merchant = 0;
int32_t CGMerchantInfo::m_itemCount = 0;
int32_t CGMerchantInfo::m_callbackCount = 0;

namespace {

VendorItem s_items[CGMerchantInfo::MAX_ITEMS];
constexpr uint32_t kMerchantTutorial = 19;

}  // namespace

// Resets the state without an event, unlike CloseMerchant, which LeaveWorld uses so that the
// scripts hear of the closing.
void CGMerchantInfo::EnterWorld() {
    m_merchant = 0;
    m_itemCount = 0;
    std::memset(s_items, 0, sizeof s_items);
}

void CGMerchantInfo::LeaveWorld() { CloseMerchant(); }

/// Each list opens the window anew, also from the vendor already shown.
void CGMerchantInfo::SetMerchant(uint64_t vendor, const VendorItem* rows, uint32_t count) {
    // Requests for the old rows are cancelled first, because the item ids needed to name them are
    // lost once s_items is cleared.
    if (m_callbackCount > 0) {
        for (int32_t i = 0; i < m_itemCount; ++i) {
            if (s_items[i].itemId != 0) {
                g_itemDBCache.CancelCallback(int32_t(s_items[i].itemId), MerchantItemStatsCallback, nullptr);
            }
        }
    }
    GameUITriggerTutorial(kMerchantTutorial);
    PanelsSetInteractTarget(vendor, PANEL_INTERACT_DIST_SQ);
    m_merchant = vendor;
    std::memset(s_items, 0, sizeof s_items);
    // The list holds its capacity whatever count a caller passes.
    const uint32_t kept = rows == nullptr ? 0 : (count < MAX_ITEMS ? count : MAX_ITEMS);
    for (uint32_t i = 0; i < kept; ++i) {
        s_items[i] = rows[i];
    }
    m_itemCount = int32_t(kept);
    // The new list starts with no requests outstanding; they are counted again as the scripts read
    // its rows.
    m_callbackCount = 0;
    Signal(EVENT_MERCHANT_SHOW);
}

// The index here counts from zero, as does the one PickupMerchantItem puts on the cursor, while
// the scripts count from one.
int32_t CGMerchantInfo::GetItemID(int32_t index) {
    return m_merchant != 0 && index >= 0 && index < m_itemCount && index < int32_t(MAX_ITEMS)
               ? int32_t(s_items[index].itemId)
               : 0;
}

// The row is found by the vendor's own slot number, not by its place in the array. Updates for
// another vendor are dropped; for the shown one the event fires even if no row matched.
void CGMerchantInfo::UpdateItemQuantity(uint64_t vendor, uint32_t rowId, int32_t available) {
    if (m_merchant == 0 || vendor != m_merchant) {
        return;
    }
    for (int32_t i = 0; i < m_itemCount; ++i) {
        if (s_items[i].slot == rowId) {
            s_items[i].available = available;
            break;
        }
    }
    Signal(EVENT_MERCHANT_UPDATE);
}

/// Closing keeps the rows but empties the count.
void CGMerchantInfo::CloseMerchant() {
    if (m_merchant == 0) {
        return;
    }
    // The vendor is copied and m_merchant zeroed before the event, so a script that calls
    // CloseMerchant from its handler returns at once and the closed event is not raised twice.
    const uint64_t vendor = m_merchant;
    m_merchant = 0;
    m_itemCount = 0;
    Signal(EVENT_MERCHANT_CLOSED);
    PanelsClearInteractTarget(vendor);
    // A row held on the cursor belongs to the closed window.
    if (CursorContents().type == UICURSOR_MERCHANTITEM) {
        GameUIClearCursor(1);
    }
}

// One refresh serves a whole batch: with three records requested the count runs 3, 2, 1, 0 and
// only the last answer raises the event. The bool is ignored, so a lookup that finds nothing still
// counts down.
void CGMerchantInfo::MerchantItemStatsCallback(int32_t, const uint64_t&, void*, bool) {
    if (m_callbackCount > 0 && --m_callbackCount == 0 && m_merchant != 0) {
        Signal(EVENT_MERCHANT_UPDATE);
    }
}

/// The row of the index argument, or null for a closed window or an index
/// outside 1 to the row count.
const VendorItem* CGMerchantInfo::Row(lua_State* L, const char* usage) {
    // Index 3 gives s_items[2]. Zero has to be refused before the subtraction, which would
    // otherwise wrap in unsigned arithmetic.
    const uint32_t index = CheckIndex(L, 1, usage);
    if (m_merchant == 0 || index == 0 || index > uint32_t(m_itemCount)) {
        return nullptr;
    }
    return &s_items[index - 1];
}

// ---------------------------------------------------------------------------
// Script functions

int CGMerchantInfo::Script_CloseMerchant(lua_State*) {
    CloseMerchant();
    return 0;
}

int CGMerchantInfo::Script_GetMerchantNumItems(lua_State* L) {
    lua_pushnumber(L, m_itemCount);
    return 1;
}

int CGMerchantInfo::Script_GetMerchantItemInfo(lua_State* L) {
    const VendorItem* row = Row(L, "Usage: GetMerchantItemInfo(index)");
    if (row == nullptr) {
        // The six results keep their places for a missing row: no name, no icon, price 0, stack 1,
        // none available, usable.
        lua_pushnil(L);
        lua_pushnil(L);
        lua_pushnumber(L, 0);
        lua_pushnumber(L, 1);
        lua_pushnumber(L, 0);
        lua_pushnumber(L, 1);
        return 6;
    }
    const ItemStats_C* record = ItemRecord(row->itemId);
    if (record == nullptr && row->itemId != 0) {
        // Counted before the request goes out, so that an answer arriving during the call would
        // already find a positive count. Until the record comes the name is nil, while icon, price
        // and stock come from the row itself.
        ++m_callbackCount;
        ItemRecord(row->itemId, MerchantItemStatsCallback, nullptr);
    }
    if (record != nullptr && record->m_name[0] != nullptr) {
        lua_pushstring(L, record->m_name[0]);
    } else {
        lua_pushnil(L);
    }
    char icon[260];
    ItemIcon(icon, sizeof icon, row->displayId);
    lua_pushstring(L, icon);
    lua_pushnumber(L, row->price);
    lua_pushnumber(L, row->stack);
    lua_pushnumber(L, row->available);
    // The player's own rules of class, race, level and skill.
    const CGPlayer_C* player = static_cast<CGPlayer_C*>(OBJECT_PTR(ClntObjMgrGetActivePlayer()));
    uint32_t error = 0;
    // Without a record or a player the row counts as usable; the reason written to error is not
    // passed on.
    FrameScript_PushFlag(L, record == nullptr || player == nullptr || player->CanUseItem(record, error) != 0);
    return 6;
}

int CGMerchantInfo::Script_GetMerchantItemLink(lua_State* L) {
    const VendorItem* row = Row(L, "Usage: GetMerchantItemLink(index)");
    const ItemStats_C* record = row != nullptr ? ItemRecord(row->itemId) : nullptr;
    if (record == nullptr) {
        return 0;
    }
    char link[1024];
    ItemLink(link, sizeof link, row->itemId, record->m_quality, 0, 0, 0, record->m_name[0]);
    lua_pushstring(L, link);
    return 1;
}

int CGMerchantInfo::Script_GetMerchantItemMaxStack(lua_State* L) {
    const VendorItem* row = Row(L, "Usage: GetMerchantItemMaxStack(index)");
    // A row sold in bundles always gives 1, and so does an item whose record is not cached. Only a
    // row with a stack of 0 or 1 gives the record's stack size.
    const ItemStats_C* record = row != nullptr && row->stack <= 1 ? ItemRecord(row->itemId) : nullptr;
    lua_pushnumber(L, record != nullptr ? record->m_stackable : 1);
    return 1;
}

/// An item held on the cursor is sold (the cursor's split, or the whole
/// stack) and stays locked until the server's answer; otherwise the row
/// goes onto the cursor, and a second click on the same row drops it.
int CGMerchantInfo::Script_PickupMerchantItem(lua_State* L) {
    const VendorItem* row = Row(L, "Usage: PickupMerchantItem(index)");
    uint64_t item = 0, container = 0;
    int32_t slot = 0, itemId = 0;
    const uint32_t held = GameUIGetCursorItem(&item, &container, &slot, &itemId);
    if (held == CURSOR_ITEM && item != 0) {
        if (m_merchant != 0) {
            const CURSORCONTENTS& cursor = CursorContents();
            const uint32_t split = cursor.item == item ? cursor.stackSplit : 0;
            // The amount travels as one byte, so a split of 300 is sent as 255 instead of wrapping
            // to 44. The row plays no part in a sale, so the index may lie outside the list.
            CGPlayer_C::SellItem(m_merchant, item, uint8_t(split < 255 ? split : 255));
            GameUIClearCursor(0);
        }
        return 0;
    }
    // The second click is recognised by item id, not by row position.
    const bool sameRow = held == CURSOR_VIRTUAL_ITEM && CursorContents().type == UICURSOR_MERCHANTITEM &&
                         row != nullptr && uint32_t(itemId) == row->itemId;
    // A row with slot 0 cannot be picked up; clicking it falls through and clears the cursor.
    if (row != nullptr && row->slot != 0 && !sameRow) {
        CursorSetVirtualItem(row->itemId, row->displayId, uint32_t(row - s_items), UICURSOR_MERCHANTITEM);
        return 0;
    }
    GameUIClearCursor(1);
    return 0;
}

/// A count above 255 buys 255; none, or one below 1, buys one.
int CGMerchantInfo::Script_BuyMerchantItem(lua_State* L) {
    const VendorItem* row = Row(L, "Usage: BuyMerchantItem(index)");
    // The cursor is cleared before the row is checked, so a bad index also drops what it held.
    GameUIClearCursor(1);
    if (row == nullptr || row->slot == 0) {
        return 0;
    }
    uint32_t count = 1;
    if (lua_isnumber(L, 2)) {
        const uint32_t asked = ToUnsigned(lua_tonumber(L, 2));
        count = asked == 0 ? 1 : (asked > 255 ? 255 : asked);
    }
    CGPlayer_C::XBuyItem(m_merchant, row->itemId, uint8_t(count), 1);
    return 0;
}

int CGMerchantInfo::Script_ShowMerchantSellCursor(lua_State* L) {
    const VendorItem* row = Row(L, "Usage: ShowMerchantSellCursor(index)");
    if (Spell_C_IsTargeting() || row == nullptr || row->itemId == 0) {
        return 0;
    }
    const CGPlayer_C* player = static_cast<CGPlayer_C*>(OBJECT_PTR(ClntObjMgrGetActivePlayer()));
    const uint32_t money = player != nullptr ? player->GetPlayerField(PLAYER_FIELD_COINAGE) : 0;
    // The sign is tested before the cast, as a negative price would become a huge unsigned one.
    // With no player the money is 0, and only rows without a price show as affordable.
    const bool affordable = row->price <= 0 || money >= uint32_t(row->price);
    CursorModelSetSequence(affordable ? CURSOR_BUY : CURSOR_BUY + CURSOR_UNABLE);
    return 0;
}

void CGMerchantInfo::RegisterScriptFunctions() {
    FrameScript_RegisterFunction("CloseMerchant", Script_CloseMerchant);
    FrameScript_RegisterFunction("GetMerchantNumItems", Script_GetMerchantNumItems);
    FrameScript_RegisterFunction("GetMerchantItemInfo", Script_GetMerchantItemInfo);
    FrameScript_RegisterFunction("GetMerchantItemLink", Script_GetMerchantItemLink);
    FrameScript_RegisterFunction("GetMerchantItemMaxStack", Script_GetMerchantItemMaxStack);
    FrameScript_RegisterFunction("PickupMerchantItem", Script_PickupMerchantItem);
    FrameScript_RegisterFunction("BuyMerchantItem", Script_BuyMerchantItem);
    FrameScript_RegisterFunction("ShowMerchantSellCursor", Script_ShowMerchantSellCursor);
}

// These names repeat the list in RegisterScriptFunctions; a function added there must be added
// here too, or it stays registered after the panel is gone.
void CGMerchantInfo::UnregisterScriptFunctions() {
    for (const char* name :
         {"CloseMerchant", "GetMerchantNumItems", "GetMerchantItemInfo", "GetMerchantItemLink",
          "GetMerchantItemMaxStack", "PickupMerchantItem", "BuyMerchantItem", "ShowMerchantSellCursor"}) {
        FrameScript_UnregisterFunction(name);
    }
}
