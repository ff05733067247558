// What the cursor holds: one item, coins or virtual item at a time, put
// there and emptied only here, with the pick-up and drop sounds, the action
// bar grid and the event that tells the scripts; the item locks that wait
// for the server's answer; the cursor's script functions.

#include <lua.hpp>

#include <set>

#include "gameui/GameUIInternal.h"
#include "gameui/macros/Macros.h"
#include "gameui/cursor/Cursor.h"
#include "gameui/panels/character/CharacterSeam.h"
#include "objects/Objects.h"
#include "ui/FrameScript.h"

#include "gameui/actions/Actions.h"

using namespace gameui;
using namespace gameerror;

namespace {

// Keeps one record, s_cursor, whose type says which of its other fields count, and beside it a set
// of locked item GUIDs. A setter that accepts its request runs CursorClear, which undoes the
// previous holding according to its type, then fills the record and has the cursor model show the
// new picture. Setters that open an action grid raise hasAction, and the next CursorClear reads
// that flag together with the old type to hide the right grid. The script functions read the
// record or go through the same setters and CursorClear, so sounds, grids and events stay paired.
enum : uint32_t {
    EVENT_ITEM_LOCK_CHANGED = 165,
    EVENT_PLAYER_MONEY = 177,
    EVENT_DELETE_ITEM_CONFIRM = 262,
    EVENT_CURSOR_UPDATE = 263,
};
constexpr uint32_t CMSG_DESTROYITEM = 0x10F;
constexpr uint32_t kItemIndestructible = 0x00200000;
// A player with this unit flag may still pick up real items while control is lost; CursorSetItem
// is where it is tested.
constexpr uint32_t kUnitFlagCursorWithoutControl = 0x00100000;

CURSORCONTENTS s_cursor;
// Kept apart from s_cursor because a lock can outlast the holding: a destroyed item leaves the
// cursor at once but stays locked.
std::set<uint64_t> s_lockedItems;

void Signal(uint32_t slot) {
    // Before the interface is initialized the event is dropped, not queued.
    if (CGGameUI::IsInitialized()) {
        FrameScript_SignalEvent(slot);
    }
}

// The item object of a GUID, when it is one.
CGItem_C* HeldItem(uint64_t guid) {
    CGObject_C* object = guid != 0 ? ObjectOf(guid) : nullptr;
    // The type test has to come before the cast, since a GUID may name an object that is not an
    // item.
    return object != nullptr && object->IsA(TYPE_ITEM) ? static_cast<CGItem_C*>(object) : nullptr;
}

uint32_t ItemField(const CGObject_C* item, uint32_t index) {
    // Item field indexes count from the end of the common object block, so that block's length is
    // added first.
    return item->GetFields()[uint32_t(OBJECT_BLOCK_WORDS) + index];
}

void ShowActionGrid() {
    // Records that a grid is open, so that CursorClear hides it once and then resets the flag.
    s_cursor.hasAction = 1;
    CGActionBar::ShowGrid();
}

// A script number as an unsigned 32-bit value: the fraction cut off,
// negatives 0, too large the largest.
uint32_t UnsignedArg(lua_State* L, int index) {
    return uint32_t(FrameScript_ToSaturated(lua_tonumber(L, index), 0, UINT32_MAX, 0));
}

int Script_CursorHasItem(lua_State* L) {
    // Items held from a merchant, from loot or from the action bar have types of their own and
    // give nil here; ammo counts as an item.
    if (s_cursor.type == UICURSOR_ITEM || s_cursor.type == UICURSOR_AMMO) {
        lua_pushnumber(L, 1);
    } else {
        lua_pushnil(L);
    }
    return 1;
}

int Script_CursorHasSpell(lua_State* L) {
    // A pet's spell has its own type and gives nil.
    if (s_cursor.type == UICURSOR_SPELL) {
        lua_pushnumber(L, 1);
    } else {
        lua_pushnil(L);
    }
    return 1;
}

int Script_CursorHasMoney(lua_State* L) {
    if (s_cursor.type == UICURSOR_MONEY) {
        lua_pushnumber(L, 1);
    } else {
        lua_pushnil(L);
    }
    return 1;
}

int Script_GetCursorMoney(lua_State* L) {
    // Gives 0 when no coins are held, because CursorClear zeroes the amount.
    lua_pushnumber(L, s_cursor.money);
    return 1;
}

int Script_DropCursorMoney(lua_State*) {
    if (s_cursor.type == UICURSOR_MONEY && s_cursor.money != 0 && CGGameUI::HasControl()) {
        CursorClear(1);
    }
    return 0;
}

int Script_PickupPlayerMoney(lua_State* L) {
    // Tests the type itself, so a numeric string such as "50" is refused although Lua could
    // convert it.
    if (lua_type(L, 1) != LUA_TNUMBER) {
        luaL_error(L, "Usage: PickupPlayerMoney(amount)");
    }
    uint32_t amount = UnsignedArg(L, 1);
    CGPlayer_C* player = ActivePlayer();
    // An amount above what the player owns is ignored, not reduced: asking for 500 with 300 owned
    // leaves the cursor as it was.
    if (player == nullptr || amount == 0 || amount > player->GetPlayerField(PLAYER_FIELD_COINAGE) ||
        !CGGameUI::HasControl()) {
        return 0;
    }
    CursorSetMoney(amount);
    return 0;
}

int Script_EquipCursorItem(lua_State* L) {
    if (lua_type(L, 1) != LUA_TNUMBER) {
        luaL_error(L, "Usage: EquipCursorItem(slot)");
    }
    uint32_t slot = UnsignedArg(L, 1);
    CGPlayer_C* player = ActivePlayer();
    // Only a real item sets this GUID; virtual items leave it 0 and so cannot be equipped this
    // way.
    if (player == nullptr || s_cursor.item == 0) {
        return 0;
    }
    // UnsignedArg caps at 0xFFFFFFFF, so 4294967295 and anything larger also choose the automatic
    // slot.
    if (slot == 255 || slot == 0xFFFFFFFFu) {
        player->AutoEquipCursorItem(1);
    } else {
        player->SwapItems(s_cursor.item, s_cursor.itemContainer, s_cursor.itemSlot, player->GetGUID(), int32_t(slot),
                          1);
    }
    return 0;
}

int Script_AutoEquipCursorItem(lua_State*) {
    if (CGPlayer_C* player = ActivePlayer()) {
        player->AutoEquipCursorItem(0);
    }
    return 0;
}

// Destroys the held item: the server is asked, the item stays locked until
// it answers; an indestructible item is refused.
int Script_DeleteCursorItem(lua_State*) {
    CGPlayer_C* player = ActivePlayer();
    // Copied because CursorClear zeroes the record's GUID, and the lock below still needs it.
    uint64_t item = s_cursor.item;
    if (player == nullptr || item == 0) {
        return 0;
    }
    CGObject_C* object = ObjectOf(item);
    if (object != nullptr && object->IsA(TYPE_ITEM) && (ItemField(object, ITEM_FIELD_FLAGS) & kItemIndestructible)) {
        CGGameUI::DisplayError(ERR_ITEM_CANT_BE_DESTROYED);
        return 0;
    }
    // The message is built before the cursor is emptied, since clearing resets the container and
    // slot it is made from.
    uint32_t bag = player->FindSlotIndex(s_cursor.itemContainer);
    CDataStore msg;
    msg.Put(CMSG_DESTROYITEM);
    msg.Put(uint8_t(bag));
    msg.Put(uint8_t(s_cursor.itemSlot));
    msg.Put(s_cursor.stackSplit);
    msg.Finalize();
    ClientServices_Send(&msg);
    // Clearing with 1 removes any lock on the item, so the new lock has to follow it; in the
    // opposite order the item would end up unlocked.
    CursorClear(1);
    CGGameUI::LockItem(item);
    return 0;
}

int Script_GetCoinIcon(lua_State* L) {
    if (lua_type(L, 1) != LUA_TNUMBER) {
        luaL_error(L, "Usage: GetCoinIcon(amount)");
    }
    static char s_icon[260];
    GetCurrencyIcon(int32_t(UnsignedArg(L, 1)), s_icon, sizeof s_icon);
    // Lua makes its own copy of the string, so the next call may overwrite the static buffer.
    lua_pushstring(L, s_icon);
    return 1;
}

int Script_SetCursor(lua_State* L) {
    // Each error cursor is its normal one plus 15: CAST_CURSOR is 1 and CAST_ERROR_CURSOR is 16.
    static const struct {
        const char* name;
        int32_t sequence;
    } kCursors[] = {{"POINT_CURSOR", 0},      {"CAST_CURSOR", 1},         {"BUY_CURSOR", 2},
                    {"ATTACK_CURSOR", 3},     {"POINT_ERROR_CURSOR", 15}, {"CAST_ERROR_CURSOR", 16},
                    {"BUY_ERROR_CURSOR", 17}, {"ATTACK_ERROR_CURSOR", 18}};
    if (lua_isstring(L, 1)) {
        const char* name = lua_tostring(L, 1);
        for (const auto& row : kCursors) {
            if (QStrCmpI(name, row.name) == 0) {
                CursorModelSetSequence(row.sequence);
                return 0;
            }
        }
    }
    // Reached for a value that is no string and for an unknown name alike. luaL_error does not
    // return, so the return below it is never run.
    luaL_error(L, "Usage: SetCursor(\"cursor\")");
    return 0;
}

int Script_ShowInspectCursor(lua_State*) {
    CursorModelSetSequence(CURSOR_INSPECT);
    return 0;
}

int Script_ResetCursor(lua_State*) {
    CursorResetCursor(0);
    return 0;
}

}  // namespace

namespace gameui {
// A const object at namespace scope is private to its source file by default; extern lets other
// files link to the table.
extern const GAMEUISCRIPTFUNCTION kCursorFunctions[] = {
    {"CursorHasItem", Script_CursorHasItem},
    {"CursorHasSpell", Script_CursorHasSpell},
    {"CursorHasMoney", Script_CursorHasMoney},
    {"EquipCursorItem", Script_EquipCursorItem},
    {"DeleteCursorItem", Script_DeleteCursorItem},
    {"AutoEquipCursorItem", Script_AutoEquipCursorItem},
    {"GetCursorMoney", Script_GetCursorMoney},
    {"DropCursorMoney", Script_DropCursorMoney},
    {"PickupPlayerMoney", Script_PickupPlayerMoney},
    {"GetCoinIcon", Script_GetCoinIcon},
    {"SetCursor", Script_SetCursor},
    {"ShowInspectCursor", Script_ShowInspectCursor},
    {"ResetCursor", Script_ResetCursor},
};
extern const uint32_t kCursorFunctionCount = sizeof kCursorFunctions / sizeof kCursorFunctions[0];
}  // namespace gameui

// Refers to the live record, so a caller that needs a value after the next clear or pick-up must
// copy it first.
const CURSORCONTENTS& CursorContents() { return s_cursor; }

/// Empties the cursor (unlocking a held item when asked); always ends with
/// CURSOR_UPDATE.
void CursorClear(int unlock) {
    if (CGPlayer_C::IsGiftWrapping()) {
        CGPlayer_C::CancelGiftWrap();
    }
    // Each case reads what it needs for sounds and locks before zeroing its fields.
    switch (s_cursor.type) {
        case UICURSOR_ITEM:
            // With unlock 0 the item leaves the cursor but stays in the locked set, for a caller
            // whose request is still waiting for an answer.
            if (unlock != 0 && s_cursor.item != 0) {
                CGGameUI::UnlockItem(s_cursor.item);
            }
            // An item whose object is already gone is dropped without its sound; the fields are
            // still cleared.
            if (CGItem_C* held = HeldItem(s_cursor.item)) {
                PlayItemSound(1, held->GetDisplayID());
            }
            CursorSetHeldItem(0);
            s_cursor.item = 0;
            s_cursor.itemContainer = 0;
            s_cursor.itemSlot = 0;
            break;
        case UICURSOR_MONEY:
            CursorDropMoney();
            s_cursor.money = 0;
            PlayInterfaceSound("LOOTWINDOWCOINSOUND");
            Signal(EVENT_PLAYER_MONEY);
            break;
        case UICURSOR_SPELL:
        case UICURSOR_PETSPELL:
            CursorDropSpell();
            s_cursor.spell = 0;
            PlayInterfaceSound("INTERFACESOUND_CURSORDROPOBJECT");
            break;
        case UICURSOR_MERCHANTITEM:
        case UICURSOR_LOOTITEM:
        case UICURSOR_ACTIONITEM:
        case UICURSOR_AMMO:
            PlayItemSound(1, int32_t(s_cursor.virtualDisplay));
            CursorSetHeldItem(0);
            s_cursor.virtualID = 0;
            s_cursor.virtualDisplay = 0;
            s_cursor.virtualSlot = 0;
            PlayInterfaceSound("INTERFACESOUND_CURSORDROPOBJECT");
            break;
        // These three are shown through CursorGrabSpell like a spell, so they are taken down the
        // same way.
        case UICURSOR_MACRO:
        case UICURSOR_PETACTION:
        case UICURSOR_STABLEPET:
            CursorDropSpell();
            s_cursor.macro = 0;
            s_cursor.petAction = 0;
            s_cursor.stablePet = 0;
            PlayInterfaceSound("INTERFACESOUND_CURSORDROPOBJECT");
            break;
        default: break;
    }
    if (s_cursor.hasAction != 0) {
        // the pet bar's grid goes with the pet panels
        if (s_cursor.type != UICURSOR_PETSPELL && s_cursor.type != UICURSOR_PETACTION) {
            CGActionBar::HideGrid();
        } else {
            CharacterPetGridHide();
        }
        s_cursor.hasAction = 0;
    }
    // Set before the signal, so the record already reads empty when CURSOR_UPDATE goes out.
    s_cursor.type = UICURSOR_NONE;
    Signal(EVENT_CURSOR_UPDATE);
}

/// Picks an item up from a container slot (count: the part of a split).
void CursorSetItem(uint64_t item, uint64_t container, int32_t slot, int unlock, uint32_t count) {
    CGPlayer_C* player = ActivePlayer();
    if (player == nullptr ||
        (!CGGameUI::HasControl() && (player->GetUnitField(UNIT_FIELD_FLAGS) & kUnitFlagCursorWithoutControl) == 0)) {
        return;
    }
    // The unlock argument concerns the item held until now. The new item is not locked here; a
    // caller that wants that must call LockItem.
    CursorClear(unlock);
    // Tested after the clearing, so GUID 0 serves as a request to empty the cursor.
    if (item == 0) {
        return;
    }
    s_cursor.item = item;
    s_cursor.itemContainer = container;
    s_cursor.itemSlot = slot;
    s_cursor.stackSplit = count;
    s_cursor.type = UICURSOR_ITEM;
    CursorSetHeldItem(item);
    // Without an item object the holding is still recorded, but no grid opens and no sound plays.
    if (CGItem_C* held = HeldItem(item)) {
        if (held->CanBeUsed()) {
            ShowActionGrid();
        }
        PlayItemSound(0, held->GetDisplayID());
    }
    Signal(EVENT_CURSOR_UPDATE);
}

void CursorSetVirtualItem(uint32_t id, uint32_t display, uint32_t slot, UICURSORTYPE kind) {
    // Something taken from the action bar may be held without control; the other kinds may not.
    if (kind != UICURSOR_ACTIONITEM && !CGGameUI::HasControl()) {
        return;
    }
    CursorClear(1);
    if (id == 0) {
        return;
    }
    s_cursor.virtualID = id;
    // Kept for the drop as well: CursorClear plays the drop sound from this display id.
    s_cursor.virtualDisplay = display;
    s_cursor.virtualSlot = slot;
    s_cursor.type = kind;
    if (kind == UICURSOR_ACTIONITEM) {
        ShowActionGrid();
    }
    CursorSetHeldVirtualItem(display);
    PlayItemSound(0, int32_t(display));
    Signal(EVENT_CURSOR_UPDATE);
}

void CursorSetMoney(uint32_t copper) {
    // An amount of 0 only puts back held coins. If an item is held, the call returns here and the
    // item stays.
    if (!CGGameUI::HasControl() || (copper == 0 && s_cursor.type != UICURSOR_MONEY)) {
        return;
    }
    CursorClear(1);
    if (copper == 0) {
        return;
    }
    s_cursor.money = copper;
    s_cursor.type = UICURSOR_MONEY;
    PlayInterfaceSound("LOOTWINDOWCOINSOUND");
    CursorGrabMoney(copper);
    // Replacing held coins signals this event twice, once from CursorClear for the old amount and
    // once here for the new.
    Signal(EVENT_PLAYER_MONEY);
}

void CursorSetPetAction(uint32_t action, const char* texture) {
    // Checked before anything is cleared, so a refused request leaves the current holding in
    // place.
    if (!CGGameUI::HasControl() || action == 0 || texture == nullptr || texture[0] == 0) {
        return;
    }
    CursorClear(1);
    s_cursor.petAction = action;
    s_cursor.type = UICURSOR_PETACTION;
    // Set directly because ShowActionGrid would open the player's action bar grid; the pet bar's
    // grid is opened below, and CursorClear picks the matching one to hide by type.
    s_cursor.hasAction = 1;
    PlayInterfaceSound("INTERFACESOUND_CURSORGRABOBJECT");
    CursorGrabSpell(texture);
    CharacterPetGridShow();
}

/// Empties the cursor whatever the control; no CURSOR_UPDATE after storing.
void CursorSetStablePet(int32_t position, const char* texture) {
    CursorClear(1);
    // The position may be -1 for the active pet and is 0 when nothing is held, so type is the
    // field to test, not this one.
    s_cursor.stablePet = position;
    s_cursor.type = UICURSOR_STABLEPET;
    PlayInterfaceSound("INTERFACESOUND_CURSORGRABOBJECT");
    CursorGrabSpell(texture != nullptr ? texture : "");
}

void CursorSetMacro(int32_t id) {
    if (!CGGameUI::HasControl()) {
        return;
    }
    char icon[MACRO_ICON_CHARS + 32];
    CGUIMacros::GetFullIconPath(id, icon, sizeof icon);
    // An empty path means there is nothing to show, and returning before CursorClear keeps what is
    // held.
    if (icon[0] == 0) {
        return;
    }
    CursorClear(1);
    s_cursor.macro = id;
    s_cursor.type = UICURSOR_MACRO;
    PlayInterfaceSound("INTERFACESOUND_CURSORGRABOBJECT");
    CursorGrabSpell(icon);
    // Has to follow CursorClear, which would otherwise hide the grid again and reset hasAction.
    ShowActionGrid();
}

void CursorDropCursorSpell() {
    // Macros and pet actions use the same picture but are left on the cursor.
    if (s_cursor.type == UICURSOR_SPELL || s_cursor.type == UICURSOR_PETSPELL) {
        CursorClear(1);
    }
}

void CursorDeleteCursorItem() {
    CGPlayer_C* player = ActivePlayer();
    CGObject_C* object = ObjectOf(s_cursor.item);
    if (player == nullptr || object == nullptr || !object->IsA(TYPE_ITEM)) {
        return;
    }
    // The GUID lies in two 32-bit fields, low word first: 5 and 1 give 0x0000000100000005. The
    // high word is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    uint64_t owner =
        uint64_t(ItemField(object, ITEM_FIELD_OWNER)) | (uint64_t(ItemField(object, ITEM_FIELD_OWNER + 1)) << 32);
    if (owner != player->GetGUID()) {
        return;
    }
    if (ItemField(object, ITEM_FIELD_FLAGS) & kItemIndestructible) {
        CGGameUI::DisplayError(ERR_ITEM_CANT_BE_DESTROYED);
    } else if (const char* name = GetObjectName(s_cursor.item); name != nullptr && CGGameUI::IsInitialized()) {
        FrameScript_SignalEvent(EVENT_DELETE_ITEM_CONFIRM, "%s", name);
    }
}

/// An item waits for the server: an item that is there is locked, and the
/// scripts are told of every call but one for GUID 0.
void CGGameUI::LockItem(uint64_t item) {
    if (item == 0) {
        return;
    }
    CGObject_C* object = ObjectOf(item);
    if (object != nullptr && object->IsA(TYPE_ITEM)) {
        // Locks do not add up: locking the same GUID twice still takes a single unlock.
        s_lockedItems.insert(item);
    }
    Signal(EVENT_ITEM_LOCK_CHANGED);
}

/// The lock goes (a lock kept for an item gone from view goes too); the
/// scripts are told as for a lock.
void CGGameUI::UnlockItem(uint64_t item) {
    if (item == 0) {
        return;
    }
    s_lockedItems.erase(item);
    Signal(EVENT_ITEM_LOCK_CHANGED);
}

bool CGGameUI::IsItemLocked(uint64_t item) { return s_lockedItems.count(item) != 0; }

// Unlike UnlockItem, this removes the lock without signalling the scripts.
void CGGameUI::ReleaseItemLock(uint64_t item) { s_lockedItems.erase(item); }

/// Everything the cursor held and every lock goes with the interface.
void CursorContentsReset() {
    // Resets the record only: no drop sound, grid change or event, unlike CursorClear.
    s_cursor = CURSORCONTENTS();
    s_lockedItems.clear();
}

/// The melee attack shows the action bar's attack icon; any other spell
/// its own. The grid of the bar the spell can go to shows.
void CursorSetSpell(int32_t spell, int isPet) {
    // Control is required only for a pet's spell; a player's own can be picked up without it.
    if (isPet != 0 && !CGGameUI::HasControl()) {
        return;
    }
    const SpellRec* rec = spell > 0 ? g_spellDB.GetRecord(spell) : nullptr;
    if (rec == nullptr) {
        return;
    }
    const char* icon = rec->m_Effect[0] == 78 ? CGActionBar::GetAttackTexture() : ActionsSpellIcon(spell, false);
    if (icon == nullptr || icon[0] == 0) {
        return;
    }
    // The icon path may be the attack icon's static buffer: keep a copy
    // across the emptying.
    char path[260];
    QStrCopy(path, icon, sizeof path);
    CursorClear(1);
    s_cursor.spell = spell;
    // This type decides which grid CursorClear will hide, so it must agree with the grid opened
    // below.
    s_cursor.type = isPet != 0 ? UICURSOR_PETSPELL : UICURSOR_SPELL;
    PlayInterfaceSound("INTERFACESOUND_CURSORGRABOBJECT");
    CursorGrabSpell(path);
    // Raised after CursorClear, which resets the flag while closing the previous grid.
    s_cursor.hasAction = 1;
    if (isPet != 0) {
        CharacterPetGridShow();
    } else {
        CGActionBar::ShowGrid();
    }
}
