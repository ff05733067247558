// The action bar: the 120 action slots of the character, each a spell, an
// item type or a macro in one 32-bit value. The server sends the values at
// world entry and gets every change back (one message per slot); the
// scripts read, use, pick up and place slots; the spell, item and macro
// code tell the bar when what a slot shows may have changed.

#include <lua.hpp>

#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "gameui/GameUIInternal.h"
#include "gameui/actions/ActionsInternal.h"
#include "objects/Objects.h"
#include "spells/Spells.h"
#include "ui/FrameScript.h"

using namespace gameui;
using namespace actions;

// Keeps one packed value per slot in a shared static array, whose top four bits give the kind and
// whose remaining bits give the id. KindOf and IdOf unpack a value, and the other methods branch
// on the kind and hand the work to the spell, item or macro code. Apart from the reset in
// InitializeGame, writes end in Store, which pairs the new value with a script event and, on
// request, a server message. What a slot shows is worked out anew on each query, so the update
// methods just raise events. Slots count from 0 here and from 1 in scripts and events; SlotArg and
// the signals convert.
int32_t CGActionBar::m_slotActions[NUM_ACTION_SLOTS];
// Recomputed by UpdateBonusBar. No slot lookup here adds it to an index: GetAction and the rest
// take the absolute slot, so a caller that wants the bonus page must work out the slot itself.
uint32_t CGActionBar::m_bonusPage = 0;

namespace {

constexpr uint32_t CMSG_SET_ACTION_BUTTON = 0x126;
constexpr uint32_t kUnitFlagDisarmed = 0x00200000;
constexpr uint32_t kUnitFlagNoMelee = 0x00020000;
constexpr uint32_t kUnitFlagInCombat = 0x00080000;
// A zero-based index into the player's bag, so the bag needs at least 16 slots before it may be
// read.
constexpr uint32_t kWeaponSlot = 15;
// Already a full path with its folder, so it is returned as it stands and must not go through
// IconPath.
const char kNoWeaponIcon[] = "Interface\\Buttons\\Spell-Reset";

// Passes a missing player on as a missing bag, so that callers need one null test for both.
const CGBag_C* BagOf(CGPlayer_C* player) { return player != nullptr ? ObjectBag(player) : nullptr; }

// A null result has several causes: no player, no bag, an id of 0 or less, or no matching item.
// Callers treat them all as "not carried".
CGItem_C* FindInBags(CGPlayer_C* player, int32_t itemId, uint32_t options) {
    const CGBag_C* bag = BagOf(player);
    return bag != nullptr && itemId > 0 ? bag->FindItemOfType(itemId, options) : nullptr;
}

/// Whether the item's first item spell has charges (neither 0 nor -1).
bool HasCharges(int32_t itemId) {
    const ItemStats_C* stats = g_itemDBCache.GetRecord(itemId);
    return stats != nullptr && stats->m_spellCharges[0] != 0 && stats->m_spellCharges[0] != -1;
}

/// The charges of that type in the bags, or the number of such items.
int32_t ItemCount(CGPlayer_C* player, int32_t itemId) {
    // Charges replace the number of items and are not added to it, so for a charged type the
    // result can be larger than the number of items carried. UpdateItem relies on 0 meaning that
    // the type is used up.
    const CGBag_C* bag = BagOf(player);
    if (bag == nullptr) {
        return 0;
    }
    return HasCharges(itemId) ? bag->GetItemTypeCharges(itemId, 0) : bag->GetItemTypeCount(itemId, 0);
}

/// The icon folder, a backslash unless the folder is empty, and the name.
const char* IconPath(const char* art) {
    // One buffer serves all calls, so the next call overwrites the path returned by the last one.
    // A caller must use or copy the result first; lua_pushstring makes its own copy.
    static char s_path[260];
    const char* folder = ClientDBStringLookup(STRINGLOOKUP_ICON_FOLDER);
    if (folder == nullptr || folder[0] == 0) {
        QStrCopy(s_path, art, sizeof s_path);
    } else {
        QStrFormat(s_path, sizeof s_path, "%s\\%s", folder, art);
    }
    return s_path;
}

// Returns 0 when the cursor holds no spell, which lets callers use the id itself as the test.
// Player and pet spells look the same from here on.
int32_t CursorSpell() {
    const CURSORCONTENTS& c = CursorContents();
    return c.type == UICURSOR_SPELL || c.type == UICURSOR_PETSPELL ? c.spell : 0;
}

/// A spell (the player's or the pet's), an item, a macro or an action item.
bool CursorHoldsPlaceable() {
    const CURSORCONTENTS& c = CursorContents();
    return CursorSpell() != 0 || c.type == UICURSOR_ITEM || (c.type == UICURSOR_MACRO && c.macro != 0) ||
           (c.type == UICURSOR_ACTIONITEM && c.virtualID != 0);
}

// The result can be null for a form without a record, and callers test for that before they read
// it.
const SpellShapeshiftFormRec* FormRecord(int32_t form) { return g_spellShapeshiftFormDB.GetRecord(form); }

}  // namespace

// ---- life ------------------------------------------------------------------

void CGActionBar::InitializeGame() {
    // Writes the array directly instead of through Store, so the reset raises no slot events and
    // sends nothing; clearing by way of Clear would send an empty value to the server for each
    // slot.
    for (int32_t& value : m_slotActions) {
        value = 0;
    }
    m_bonusPage = 0;
}

void CGActionBar::ShutdownGame() {}

void CGActionBar::EnterWorld() { UpdateBonusBar(); }

/// The bonus bar offset of the player's form (form 0 has a record too).
void CGActionBar::UpdateBonusBar() {
    // Reset first, so that a missing player or a form without a record ends at page 0 and not at
    // the page of the previous form. The event below is raised even if the page is unchanged.
    m_bonusPage = 0;
    if (CGUnit_C* player = ActivePlayerUnit()) {
        if (const SpellShapeshiftFormRec* form = FormRecord(UnitForm(player))) {
            m_bonusPage = uint32_t(form->m_BonusActionBar);
        }
    }
    Signal(EVENT_UPDATE_BONUS_ACTIONBAR);
}

// ---- values ----------------------------------------------------------------

uint32_t CGActionBar::GetAction(uint32_t slot) { return slot < NUM_ACTION_SLOTS ? uint32_t(m_slotActions[slot]) : 0; }

// Zero has to be tested first, because its top four bits are those of a spell. For example
// 0x00000085 is spell 133, 0x40000005 is macro 5 and 0x80000019 is item 25. A value with both tag
// bits set, such as 0xC0000005, has top bits 0xC and is of the other kind.
ACTIONKIND CGActionBar::KindOf(uint32_t value) {
    if (value == 0) {
        return ACTIONKIND_EMPTY;
    }
    switch (value >> 28) {
        case 0x0: return ACTIONKIND_SPELL;
        case 0x4: return ACTIONKIND_MACRO;
        case 0x8: return ACTIONKIND_ITEM;
        default: return ACTIONKIND_OTHER;
    }
}

// Strips the tag that KindOf recognised; a spell carries none, so its value is its id. Empty and
// unknown values both give 0, so test the kind before taking 0 for an id.
int32_t CGActionBar::IdOf(uint32_t value) {
    switch (KindOf(value)) {
        case ACTIONKIND_SPELL: return int32_t(value);
        case ACTIONKIND_MACRO: return int32_t(value & ~ACTION_MACRO_BIT);
        case ACTIONKIND_ITEM: return int32_t(value & ~ACTION_ITEM_BIT);
        default: return 0;
    }
}

/// Stores without the bag check, tells the server when asked, and the
/// scripts always.
void CGActionBar::Store(uint32_t slot, uint32_t value, int send) {
    // There is no range check here: SetAction and the other callers must have made sure that slot
    // is below NUM_ACTION_SLOTS. The slot goes to the server zero-based in one byte, while the
    // event carries it one-based, so slot 0 is announced as 1.
    m_slotActions[slot] = int32_t(value);
    if (send != 0) {
        SendSlotMessage(CMSG_SET_ACTION_BUTTON, uint8_t(slot), int32_t(value));
    }
    SignalNumber(EVENT_ACTIONBAR_SLOT_CHANGED, int32_t(slot + 1));
}

// The server is told as well, so use this for a real removal and not to reset local state.
void CGActionBar::Clear(uint32_t slot) { Store(slot, 0, 1); }

/// An item value is kept only while the bags hold an item of that id.
void CGActionBar::SetAction(uint32_t slot, uint32_t value, int send) {
    if (slot >= NUM_ACTION_SLOTS) {
        return;
    }
    uint32_t stored = value;
    // With no active player the search finds nothing, so an item value is then stored as empty
    // too. Spell and macro values are stored without a check.
    if (KindOf(value) == ACTIONKIND_ITEM && FindInBags(ActivePlayer(), IdOf(value), 0) == nullptr) {
        stored = 0;
    }
    Store(slot, stored, send);
}

/// Puts what a slot held onto the cursor; for an item without a bag item
/// of its type the cursor is emptied.
void CGActionBar::PickupValue(uint32_t value, uint32_t slot) {
    // Fills the cursor but leaves the slot alone. PutActionInSlot calls it with the old value just
    // before it overwrites the slot, and an empty old value reaches the default case, which
    // empties the cursor.
    switch (KindOf(value)) {
        case ACTIONKIND_ITEM: {
            CGItem_C* item = FindInBags(ActivePlayer(), IdOf(value), 0);
            if (item != nullptr) {
                CursorSetVirtualItem(uint32_t(IdOf(value)), uint32_t(item->GetDisplayID()), slot, UICURSOR_ACTIONITEM);
            } else {
                CursorClear(1);
            }
            break;
        }
        case ACTIONKIND_SPELL: CursorSetSpell(IdOf(value), 0); break;
        case ACTIONKIND_MACRO:
            if (Macros().setCursorMacro != nullptr) {
                Macros().setCursorMacro(IdOf(value));
            } else {
                CursorClear(1);
            }
            break;
        default: CursorClear(1); break;
    }
}

void CGActionBar::PickupAction(uint32_t slot) {
    if (slot >= NUM_ACTION_SLOTS) {
        return;
    }
    // With something placeable in hand, picking up becomes placing, and PutActionInSlot does the
    // swap. Nothing below runs then, as it would clear the slot that was just filled.
    if (CursorHoldsPlaceable()) {
        PutActionInSlot(slot);
        return;
    }
    const uint32_t value = uint32_t(m_slotActions[slot]);
    switch (KindOf(value)) {
        // Returns before the final Clear, so clicking an empty slot sends no message and raises no
        // event.
        case ACTIONKIND_EMPTY: return;
        case ACTIONKIND_ITEM:
            if (CGPlayer_C* player = ActivePlayer()) {
                CGItem_C* item = FindInBags(player, IdOf(value), 0);
                if (item == nullptr) {
                    // The item is no longer in the bags, so the stale slot is emptied and the
                    // cursor stays as it was.
                    Clear(slot);
                    return;
                }
                CursorSetVirtualItem(uint32_t(IdOf(value)), uint32_t(item->GetDisplayID()), slot, UICURSOR_ACTIONITEM);
            }
            break;
        case ACTIONKIND_SPELL: CursorSetSpell(IdOf(value), 0); break;
        case ACTIONKIND_MACRO:
            if (Macros().setCursorMacro != nullptr) {
                Macros().setCursorMacro(IdOf(value));
            }
            break;
        default: break;
    }
    // Reached after the value has been handed to the cursor. The value was copied to a local
    // above, so emptying the slot does not affect what was picked up.
    Clear(slot);
}

void CGActionBar::PutActionInSlot(uint32_t slot) {
    if (slot >= NUM_ACTION_SLOTS) {
        return;
    }
    // This is a reference to the live cursor, not a snapshot. The new value must be complete
    // before PickupValue runs below, because that call changes the cursor's contents.
    const CURSORCONTENTS& cursor = CursorContents();
    const uint32_t old = uint32_t(m_slotActions[slot]);
    uint32_t value = 0;
    if (int32_t spell = CursorSpell(); spell > 0) {
        const SpellRec* rec = SpellOf(spell);
        if (rec == nullptr) {
            return;
        }
        // A passive spell cannot be cast from a slot, so it is refused with an error message while
        // the cursor keeps it.
        if (rec->m_Attributes & SPELLATTR_PASSIVE) {
            CGGameUI::DisplayError(gameerror::ERR_PASSIVE_ABILITY);
            return;
        }
        // Dropping an action onto a slot that already holds it just empties the cursor: no store,
        // no message, no event. The item and macro branches do the same.
        if (old == uint32_t(spell)) {
            CursorDropCursorSpell();
            return;
        }
        value = uint32_t(spell);
    } else if (cursor.type == UICURSOR_ACTIONITEM || cursor.type == UICURSOR_ITEM) {
        int32_t itemId = 0;
        // The two item cursors name the type differently: an action item carries the type id
        // itself, while a real item is an object whose entry field has to be read. If that object
        // cannot be found, itemId stays 0 and the bag search below fails, so nothing is placed.
        if (cursor.type == UICURSOR_ACTIONITEM) {
            itemId = int32_t(cursor.virtualID);
        } else if (CGObject_C* held = ObjectOf(cursor.item)) {
            itemId = int32_t(held->GetFields()[OBJECT_FIELD_ENTRY]);
        }
        CGItem_C* found = FindInBags(ActivePlayer(), itemId, 0);
        // The type must be in the bags and usable. Otherwise both the slot and the cursor stay
        // unchanged.
        if (found == nullptr || !found->CanBeUsed()) {
            return;
        }
        value = ACTION_ITEM_BIT | uint32_t(itemId);
        if (old == value) {
            CursorClear(1);
            return;
        }
    } else if (cursor.type == UICURSOR_MACRO && cursor.macro != 0) {
        // The item bit is masked out of the macro id so that it cannot disturb the tag; with both
        // bits set, KindOf would no longer see a macro. Macro 5 becomes 0x40000005. RemoveMacro
        // and UpdateMacro build their search value in the same way and must stay in step.
        value = ACTION_MACRO_BIT | (uint32_t(cursor.macro) & ~ACTION_ITEM_BIT);
        if (old == value) {
            CursorClear(1);
            return;
        }
    } else {
        return;
    }
    // The old value goes to the cursor before the new one is stored, which makes the placement a
    // swap. With spell 133 in the slot and macro 5 in hand, the slot ends as 0x40000005 and the
    // cursor holds spell 133.
    PickupValue(old, slot);
    Store(slot, value, 1);
}

/// Runs a macro, casts or cancels a spell, or uses an item of the slot's
/// type; only inside a hardware event.
void CGActionBar::UseAction(uint32_t slot, int checkCursor, int onSelf) {
    // The hardware event test comes before the cursor test, so a script cannot place an action by
    // this route outside an event either.
    if (slot >= NUM_ACTION_SLOTS || !ActionsInHardwareEvent()) {
        return;
    }
    if (checkCursor != 0 && CursorHoldsPlaceable()) {
        PutActionInSlot(slot);
        return;
    }
    const uint32_t value = uint32_t(m_slotActions[slot]);
    switch (KindOf(value)) {
        case ACTIONKIND_MACRO:
            if (Macros().run != nullptr) {
                Macros().run(IdOf(value));
            }
            break;
        case ACTIONKIND_SPELL: {
            const int32_t spell = IdOf(value);
            // The order of the tests decides what a second press does. A toggled aura that is on
            // is cancelled, a spell still waiting for its target stops targeting, and anything
            // else is cast. The target is the player's own id with onSelf set, else 0.
            if (IsToggledAction(slot)) {
                Spell_C_CancelAura(spell);
            } else if (spell == Spell_C_GetTargettingSpell()) {
                Spell_C_StopTargeting();
            } else {
                Spell_C_CastSpell(spell, nullptr, onSelf != 0 ? ClntObjMgrGetActivePlayer() : 0);
            }
            break;
        }
        case ACTIONKIND_ITEM: {
            CGPlayer_C* player = ActivePlayer();
            const int32_t itemId = IdOf(value);
            if (player == nullptr) {
                break;
            }
            // For a type with charges the search is narrowed by BAGSEARCH_CHARGED, so that the
            // item chosen for use is picked by its charges and not just by its type.
            CGItem_C* item = FindInBags(player, itemId, HasCharges(itemId) ? BAGSEARCH_CHARGED : 0u);
            if (item != nullptr) {
                item->Use(0);
            }
            break;
        }
        default: break;
    }
}

// ---- what a slot shows -----------------------------------------------------

const char* CGActionBar::GetTexture(uint32_t slot) {
    CGPlayer_C* player = ActivePlayer();
    // GetAction returns 0 for a slot outside the bar, so such a slot ends here like an empty one.
    const uint32_t value = GetAction(slot);
    if (player == nullptr || value == 0) {
        return nullptr;
    }
    switch (KindOf(value)) {
        case ACTIONKIND_ITEM: {
            CGItem_C* item = FindInBags(player, IdOf(value), 0);
            return item != nullptr ? IconPath(item->GetInventoryArt()) : nullptr;
        }
        case ACTIONKIND_SPELL:
            // Tested before the ordinary icon lookup, because the attack spell's picture depends
            // on the player's form and weapon and not on the spell record alone.
            if (IsAttackSpell(SpellOf(IdOf(value)))) {
                return GetAttackTexture();
            }
            return ActionsSpellIcon(IdOf(value), IsToggledAction(slot) != 0);
        case ACTIONKIND_MACRO: {
            static char s_icon[260];
            // Emptied on each call because the buffer is static: without this, a macro that yields
            // no path would show the icon of the macro asked for before it.
            s_icon[0] = 0;
            if (Macros().fullIconPath != nullptr) {
                Macros().fullIconPath(IdOf(value), s_icon, sizeof s_icon);
            }
            return s_icon[0] != 0 ? s_icon : nullptr;
        }
        default: return nullptr;
    }
}

/// The form's own attack icon, else the main-hand weapon's, else the
/// empty-handed icon.
const char* CGActionBar::GetAttackTexture() {
    CGPlayer_C* player = ActivePlayer();
    if (player == nullptr) {
        return nullptr;
    }
    const int32_t form = UnitForm(player);
    if (form != 0) {
        const SpellShapeshiftFormRec* rec = FormRecord(form);
        // A form without an attack icon, or whose icon record is missing, falls through to the
        // weapon icon below.
        if (rec != nullptr && rec->m_AttackIconID != 0) {
            if (const SpellIconRec* icon = g_spellIconDB.GetRecord(rec->m_AttackIconID)) {
                return icon->m_TextureFilename;
            }
        }
    }
    CGItem_C* weapon = nullptr;
    const uint32_t* virtualItem = player->GetVirtualItem(0, true);
    // All three conditions must hold: the flag alone does not hide the weapon. When they do,
    // weapon stays null and the empty-handed icon is shown.
    const bool disarmed = (player->GetUnitField(UNIT_FIELD_FLAGS) & kUnitFlagDisarmed) != 0 && virtualItem != nullptr &&
                          (virtualItem[0] & 0xFFu) == 2;
    if (!disarmed) {
        const CGBag_C* bag = BagOf(player);
        if (bag != nullptr && bag->slotCount > kWeaponSlot) {
            weapon = bag->GetItemPointer(int32_t(kWeaponSlot));
        }
    }
    return weapon != nullptr ? IconPath(weapon->GetInventoryArt()) : kNoWeaponIcon;
}

int CGActionBar::IsToggledAction(uint32_t slot) {
    const uint32_t value = GetAction(slot);
    return KindOf(value) == ACTIONKIND_SPELL && ActionsAuraToggled(IdOf(value)) ? 1 : 0;
}

int CGActionBar::IsAttackAction(uint32_t slot) {
    const uint32_t value = GetAction(slot);
    return KindOf(value) == ACTIONKIND_SPELL && IsAttackSpell(SpellOf(IdOf(value))) ? 1 : 0;
}

int CGActionBar::IsCurrentAction(uint32_t slot) {
    const uint32_t value = GetAction(slot);
    switch (KindOf(value)) {
        case ACTIONKIND_ITEM: {
            // An item slot is current while the item behind the modal spell has the same entry id.
            // The comparison is by type, so each slot holding that type lights up, whichever copy
            // is in use.
            CGObject_C* modal = ObjectOf(Spell_C_GetModalItem());
            return modal != nullptr && int32_t(modal->GetFields()[OBJECT_FIELD_ENTRY]) == IdOf(value) ? 1 : 0;
        }
        case ACTIONKIND_SPELL: break;
        default: return 0;
    }
    const int32_t spell = IdOf(value);
    const SpellRec* rec = SpellOf(spell);
    CGPlayer_C* player = ActivePlayer();
    // The attack spell is judged by combat mode alone; the tests for casting, trade skills and
    // forms below do not apply to it.
    if (IsAttackSpell(rec)) {
        return player != nullptr && CGPlayer_C::IsInCombatMode() ? 1 : 0;
    }
    if (spell == Spell_C_GetModalSpell() || spell == Spell_C_GetTargettingSpell()) {
        return 1;
    }
    if (rec == nullptr) {
        return 0;
    }
    if (player != nullptr && TradeSkillIsOpen(player, rec)) {
        return 1;
    }
    // Form 0 is excluded so that a spell without a form does not match a player who is in none.
    const int32_t form = ActionsSpellForm(spell);
    return form != 0 && form == ActionsPlayerForm() ? 1 : 0;
}

/// The tests of a usable spell, in their order; a short power also says so.
int CGActionBar::IsUsableAction(uint32_t slot, int* notEnoughMana) {
    *notEnoughMana = 0;
    CGPlayer_C* player = ActivePlayer();
    if (player == nullptr) {
        return 0;
    }
    const uint32_t value = GetAction(slot);
    const ACTIONKIND kind = KindOf(value);
    // A macro counts as usable without a look at what it would do.
    if (kind == ACTIONKIND_MACRO) {
        return 1;
    }
    if (kind == ACTIONKIND_ITEM) {
        if (Spell_C_NeedsCooldownEvent(IdOf(value))) {
            return 0;
        }
        // Outside any form the record is not looked up and the item passes. In a form, the
        // record's lowest flag bit must be set, though a form without a record does not block the
        // item.
        const SpellShapeshiftFormRec* form = UnitForm(player) != 0 ? FormRecord(UnitForm(player)) : nullptr;
        return form == nullptr || (form->m_Flags & 0x1) != 0 ? 1 : 0;
    }
    const SpellRec* rec = kind == ACTIONKIND_SPELL ? SpellOf(IdOf(value)) : nullptr;
    if (IsAttackSpell(rec)) {
        return (player->GetUnitField(UNIT_FIELD_FLAGS) & kUnitFlagNoMelee) == 0 ? 1 : 0;
    }
    // Placed ahead of the token, equipment and power tests, so that an aura that is on can still
    // be switched off when the player could not afford to cast it again.
    if (rec != nullptr && IsToggledAction(slot)) {
        return 1;
    }
    if (rec == nullptr || !Spell_C_HaveSpellTokens(player, rec, false) ||
        !Spell_C_HaveEquippedSpellItems(player, rec, false)) {
        return 0;
    }
    const int32_t form = UnitForm(player);
    const bool shifted = form != 0;
    if ((rec->m_AttributesEx & (0x00100000u | 0x00400000u)) &&
        (player->GetPlayerField(PLAYER_FIELD_BYTES) & 0xFFu) == 0) {
        return 0;
    }
    // Form n is bit n - 1 of the mask: form 3 needs 1 << 2, which is 4. Forms above 32 are refused
    // before the shift, since shifting a 32-bit value by 32 or more is undefined. A player in no
    // form is not stopped here.
    if (rec->m_ShapeshiftMask != 0 && shifted && (form > 32 || !(rec->m_ShapeshiftMask & (1u << (form - 1))))) {
        return 0;
    }
    if (shifted && !(rec->m_AttributesExB & 0x00080000u) && (rec->m_Attributes & 0x00010000u)) {
        return 0;
    }
    if ((rec->m_Attributes & 0x00020000u) && !((player->GetUnitField(UNIT_FIELD_BYTES_1) >> 24) & 0x02u)) {
        return 0;
    }
    if ((rec->m_Attributes & 0x10000000u) && (player->GetUnitField(UNIT_FIELD_FLAGS) & kUnitFlagInCombat)) {
        return 0;
    }
    if (!AuraStatesPass(player, rec)) {
        return 0;
    }
    if ((rec->m_Attributes & 0x02000000u) && Spell_C_NeedsCooldownEvent(rec, SPELL_HISTORY_PLAYER)) {
        return 0;
    }
    // Kept last on purpose of the result: notEnoughMana is set when power is the sole test that
    // failed, and a spell refused for another reason leaves it at 0.
    if (!PowerSuffices(player, rec)) {
        *notEnoughMana = 1;
        return 0;
    }
    return 1;
}

void CGActionBar::GetCooldown(uint32_t slot, unsigned long* start, unsigned* duration, unsigned* enable) {
    *start = 0;
    *duration = 0;
    *enable = 0;
    const uint32_t value = GetAction(slot);
    uint32_t s = 0;
    uint32_t d = 0;
    // Unlike start and duration, this is passed on even when no cooldown was found, so the enable
    // result still reflects what the lookup reported. Macros and empty slots leave with all three
    // results at 0.
    int e = 0;
    bool found = false;
    if (KindOf(value) == ACTIONKIND_ITEM) {
        found = Spell_C_GetItemCooldown(IdOf(value), &d, &s, &e);
    } else if (KindOf(value) == ACTIONKIND_SPELL) {
        found = Spell_C_GetSpellCooldown(IdOf(value), SPELL_HISTORY_PLAYER, &d, &s, &e);
    } else {
        return;
    }
    *start = found ? s : 0;
    *duration = found ? d : 0;
    *enable = unsigned(e);
}

// ---- updates ---------------------------------------------------------------

void CGActionBar::ShowGrid() { Signal(EVENT_ACTIONBAR_SHOWGRID); }
void CGActionBar::HideGrid() { Signal(EVENT_ACTIONBAR_HIDEGRID); }
// These events carry no slot number and nothing is stored with them, so a listener has to query
// again each slot it shows.
void CGActionBar::UpdateSelection() { Signal(EVENT_ACTIONBAR_UPDATE_STATE); }
void CGActionBar::UpdateCooldowns() { Signal(EVENT_ACTIONBAR_UPDATE_COOLDOWN); }
void CGActionBar::UpdateUsable() { Signal(EVENT_ACTIONBAR_UPDATE_USABLE); }

/// Every slot of the type shows the new count; a type used up leaves its
/// slots.
void CGActionBar::UpdateItem(int32_t itemId) {
    CGPlayer_C* player = ActivePlayer();
    if (player == nullptr || itemId <= 0) {
        return;
    }
    // The comparison is made on the tagged, unsigned value. The item bit is the sign bit, so item
    // 25 is held in the signed array as a negative number and would not equal 25.
    const uint32_t value = ACTION_ITEM_BIT | uint32_t(itemId);
    const int32_t count = ItemCount(player, itemId);
    for (uint32_t slot = 0; slot < NUM_ACTION_SLOTS; ++slot) {
        if (uint32_t(m_slotActions[slot]) != value) {
            continue;
        }
        if (count <= 0) {
            Clear(slot);
        } else {
            SignalNumber(EVENT_ACTIONBAR_SLOT_CHANGED, int32_t(slot + 1));
        }
    }
}

void CGActionBar::RemoveSpell(int32_t spell) {
    // An empty slot holds 0, so a spell id of 0 would match all the empty slots and send a message
    // for each.
    if (spell <= 0) {
        return;
    }
    for (uint32_t slot = 0; slot < NUM_ACTION_SLOTS; ++slot) {
        if (m_slotActions[slot] == spell) {
            Clear(slot);
        }
    }
}

void CGActionBar::ReplaceSpell(int32_t oldSpell, int32_t newSpell) {
    if (oldSpell <= 0) {
        return;
    }
    for (uint32_t slot = 0; slot < NUM_ACTION_SLOTS; ++slot) {
        if (m_slotActions[slot] == oldSpell) {
            // Each matching slot is emptied and then filled, so the server gets two messages and
            // the scripts two events. SetAction stores the new id without a bag check, as it is a
            // spell value.
            Clear(slot);
            SetAction(slot, uint32_t(newSpell), 1);
        }
    }
}

void CGActionBar::RemoveMacro(int32_t id) {
    if (id == 0) {
        return;
    }
    // The id is tagged exactly as PutActionInSlot tags it, so whole values can be compared and a
    // spell with the same number is not touched.
    const int32_t value = int32_t(ACTION_MACRO_BIT | (uint32_t(id) & ~ACTION_ITEM_BIT));
    for (uint32_t slot = 0; slot < NUM_ACTION_SLOTS; ++slot) {
        if (m_slotActions[slot] == value) {
            Clear(slot);
            return;
        }
    }
}

void CGActionBar::UpdateMacro(int32_t id) {
    const int32_t value = int32_t(ACTION_MACRO_BIT | (uint32_t(id) & ~ACTION_ITEM_BIT));
    for (uint32_t slot = 0; slot < NUM_ACTION_SLOTS; ++slot) {
        if (m_slotActions[slot] == value) {
            SignalNumber(EVENT_ACTIONBAR_SLOT_CHANGED, int32_t(slot + 1));
            return;
        }
    }
}

// ---- script functions ------------------------------------------------------

namespace {

/// The slot index of argument 1: a number (else the usage error), truncated
/// toward zero, 1 to 120; false for a slot outside the bar.
bool SlotArg(lua_State* L, const char* usage, uint32_t* index) {
    if (lua_type(L, 1) != LUA_TNUMBER) {
        // luaL_error does not return, so the conversion below runs with a number as its argument.
        luaL_error(L, "%s", usage);
    }
    if (!FrameScript_ToIndex(lua_tonumber(L, 1), NUM_ACTION_SLOTS, index)) {
        return false;
    }
    // Scripts count from 1 and the array from 0: argument 1 becomes index 0, and 120 becomes 119.
    --*index;
    return true;
}

// A flag argument: a number or string counts when "true" (any case) or a
// non-zero integer; anything else leaves the default.
int FlagArg(lua_State* L, int index, int fallback) {
    if (lua_type(L, index) != LUA_TNUMBER && lua_type(L, index) != LUA_TSTRING) {
        return fallback;
    }
    return StringToBOOL(lua_tostring(L, index)) ? 1 : 0;
}

int Script_GetActionTexture(lua_State* L) {
    uint32_t slot = 0;
    const char* texture = SlotArg(L, "Usage: GetActionTexture(slot)", &slot) ? CGActionBar::GetTexture(slot) : nullptr;
    if (texture != nullptr) {
        lua_pushstring(L, texture);
    } else {
        lua_pushnil(L);
    }
    return 1;
}

int Script_GetActionCount(lua_State* L) {
    uint32_t slot = 0;
    if (!SlotArg(L, "Usage: GetActionCount(slot)", &slot)) {
        // A slot outside the bar gives nil, while a valid slot without an item gives 0, so scripts
        // can tell the two apart.
        lua_pushnil(L);
        return 1;
    }
    const uint32_t value = CGActionBar::GetAction(slot);
    CGPlayer_C* player = ActivePlayer();
    int32_t count = 0;
    if (player != nullptr && CGActionBar::KindOf(value) == ACTIONKIND_ITEM) {
        count = ItemCount(player, CGActionBar::IdOf(value));
    }
    lua_pushnumber(L, count);
    return 1;
}

int Script_GetActionCooldown(lua_State* L) {
    uint32_t slot = 0;
    if (!SlotArg(L, "Usage: GetActionCooldown(slot)", &slot)) {
        lua_pushnil(L);
        return 1;
    }
    unsigned long start = 0;
    unsigned duration = 0;
    unsigned enable = 0;
    CGActionBar::GetCooldown(slot, &start, &duration, &enable);
    // The cooldown times are in milliseconds and scripts get seconds: a duration of 1500 is pushed
    // as 1.5. A slot outside the bar returns a single nil in place of the three numbers.
    lua_pushnumber(L, double(start) / 1000.0);
    lua_pushnumber(L, double(duration) / 1000.0);
    lua_pushnumber(L, enable);
    return 3;
}

int Script_GetActionText(lua_State* L) {
    uint32_t slot = 0;
    const char* name = nullptr;
    if (SlotArg(L, "Usage: GetActionText(slot)", &slot)) {
        const uint32_t value = CGActionBar::GetAction(slot);
        if (CGActionBar::KindOf(value) == ACTIONKIND_MACRO && Macros().name != nullptr) {
            name = Macros().name(CGActionBar::IdOf(value));
        }
    }
    if (name != nullptr) {
        lua_pushstring(L, name);
    } else {
        lua_pushnil(L);
    }
    return 1;
}

int Script_HasAction(lua_State* L) {
    uint32_t slot = 0;
    // SlotArg must stand on the left, since it fills in slot and the right side is skipped when it
    // fails. The other flag functions rely on the same order.
    return FrameScript_PushFlag(L, SlotArg(L, "Usage: HasAction(slot)", &slot) && CGActionBar::GetAction(slot) != 0);
}

int Script_UseAction(lua_State* L) {
    uint32_t slot = 0;
    if (SlotArg(L, "Usage: UseAction(slot, [checkCursor])", &slot)) {
        // When left out, checkCursor defaults to 1, so a plain call places what the cursor holds,
        // and onSelf defaults to 0.
        CGActionBar::UseAction(slot, FlagArg(L, 2, 1), FlagArg(L, 3, 0));
    }
    return 0;
}

int Script_PickupAction(lua_State* L) {
    uint32_t slot = 0;
    if (SlotArg(L, "Usage: PickupAction(slot)", &slot)) {
        CGActionBar::PickupAction(slot);
    }
    return 0;
}

int Script_PlaceAction(lua_State* L) {
    uint32_t slot = 0;
    if (SlotArg(L, "Usage: PlaceAction(slot)", &slot)) {
        CGActionBar::PutActionInSlot(slot);
    }
    return 0;
}

int Script_IsAttackAction(lua_State* L) {
    uint32_t slot = 0;
    return FrameScript_PushFlag(L, SlotArg(L, "Usage: IsAttackAction(slot)", &slot) && CGActionBar::IsAttackAction(slot) != 0);
}

int Script_IsCurrentAction(lua_State* L) {
    uint32_t slot = 0;
    return FrameScript_PushFlag(L, SlotArg(L, "Usage: IsCurrentAction(slot)", &slot) && CGActionBar::IsCurrentAction(slot) != 0);
}

int Script_IsAutoRepeatAction(lua_State* L) {
    uint32_t slot = 0;
    if (!SlotArg(L, "Usage: IsAutorepeatAction(slot)", &slot)) {
        return FrameScript_PushFlag(L, false);
    }
    const uint32_t value = CGActionBar::GetAction(slot);
    // The kind test is needed because IdOf gives 0 for empty slots, which would match if the spell
    // code reported 0.
    return FrameScript_PushFlag(L, CGActionBar::KindOf(value) == ACTIONKIND_SPELL &&
                          CGActionBar::IdOf(value) == Spell_C_GetAutoRepeatingSpell());
}

int Script_IsUsableAction(lua_State* L) {
    uint32_t slot = 0;
    int notEnoughMana = 0;
    const bool usable =
        SlotArg(L, "Usage: IsUsableAction(slot)", &slot) && CGActionBar::IsUsableAction(slot, &notEnoughMana) != 0;
    // Two results are pushed, usable first and then the shortage of power; both are false for a
    // slot outside the bar.
    FrameScript_PushFlag(L, usable);
    FrameScript_PushFlag(L, notEnoughMana != 0);
    return 2;
}

int Script_GetBonusBarOffset(lua_State* L) {
    lua_pushnumber(L, CGActionBar::GetBonusPage());
    return 1;
}

int Script_ChangeActionBarPage(lua_State*) {
    // No page is stored or read here; the call just announces the change to whoever listens for
    // the event.
    Signal(EVENT_ACTIONBAR_PAGE_CHANGED);
    return 0;
}

const GAMEUISCRIPTFUNCTION kActionBarFunctions[] = {
    {"GetActionTexture", Script_GetActionTexture},
    {"GetActionCount", Script_GetActionCount},
    {"GetActionCooldown", Script_GetActionCooldown},
    {"GetActionText", Script_GetActionText},
    {"HasAction", Script_HasAction},
    {"UseAction", Script_UseAction},
    {"PickupAction", Script_PickupAction},
    {"PlaceAction", Script_PlaceAction},
    {"IsAttackAction", Script_IsAttackAction},
    {"IsCurrentAction", Script_IsCurrentAction},
    {"IsAutoRepeatAction", Script_IsAutoRepeatAction},
    {"IsUsableAction", Script_IsUsableAction},
    {"GetBonusBarOffset", Script_GetBonusBarOffset},
    {"ChangeActionBarPage", Script_ChangeActionBarPage},
};
// Stops the build when an entry is added or lost unnoticed; change the number together with the
// table.
static_assert(sizeof kActionBarFunctions / sizeof kActionBarFunctions[0] == 14);

}  // namespace

void ActionBarRegisterScriptFunctions() {
    FrameScript_RegisterFunctions(kActionBarFunctions);
}

void ActionBarUnregisterScriptFunctions() {
    // Uses the same table as the registration, so the names removed are those that were added.
    FrameScript_UnregisterFunctions(kActionBarFunctions);
}
