// The item methods of the tooltip: an item of the player's equipment and
// bags, loot, the quest giver's dialog and the quest log, the trade-skill
// and craft windows, a merchant, a trade, the mailbox and the auction house,
// each found in the place that owns it and shown by the item filler.

#include <lua.hpp>

#include "base/Bytes.h"
#include "base/os/Time.h"
#include "dbcache/DBCache.h"
#include "gameui/GameUIInternal.h"
#include "gameui/chat/Chat.h"
#include "gameui/tooltips/TooltipInternal.h"
#include "gameui/panels/character/CharacterSeam.h"
#include "gameui/panels/commerce/CommerceSeam.h"
#include "gameui/panels/quests/QuestSeam.h"
#include "gameui/panels/skills/SkillSeam.h"
#include "objects/Objects.h"
#include "spells/Spells.h"
#include "ui/widgets/WidgetScript.h"

namespace {

// The script passes slot numbers one above those used here, so its slot 0 becomes -1 and stands
// for the ammo slot, which holds an item ID on the player and not an item object.
constexpr int32_t kAmmoSlot = -1;
constexpr int32_t kBackpackOffset = INVSLOT_PACK_FIRST;
constexpr int32_t kNumBags = 4;      // the player's bags: inventory slots 19 to 22
// Bag indexes in SetBagItem run through both groups in one sequence: 0 to 3 are the worn bags and
// 4 to 9 the bank's.
constexpr int32_t kNumBankBags = 6;  // the bank's: inventory slots 63 to 68

// The milliseconds a running cooldown of an item has left, 0 for none.
uint32_t CooldownLeft(int32_t itemId) {
    uint32_t duration = 0;
    uint32_t start = 0;
    int enabled = 0;
    // A start or duration of 0 counts as no cooldown, even when the lookup itself succeeds.
    if (!Spell_C_GetItemCooldown(itemId, &duration, &start, &enabled) || start == 0 || duration == 0) {
        return 0;
    }
    // The sum and difference are unsigned and may wrap, and the cast to signed then gives the true
    // distance even across a wrap of the clock. With start 0xFFFFFF00, duration 0x200 and the
    // clock at 0xFFFFFF80, the end wraps to 0x100 and the result is 0x180, or 384 ms. A cooldown
    // already over comes out negative and is returned as 0.
    const int32_t left = int32_t(start + duration - OsGetAsyncTimeMsPrecise());
    return left > 0 ? uint32_t(left) : 0u;
}

// The three ways of showing an item object: with its charges from the
// object when the record has charges but the object none left, with its
// cooldown as instance values, or plainly. The second value: whether the
// fill counts down (only the cooldown form reports it).
int ShowItemObject(CGTooltip* tooltip, CGItem_C* item, uint64_t query, int nameOnly, bool bagItem, bool* countsDown) {
    const int32_t entry = item->GetEntryID();
    const uint64_t guid = item->GetGUID();
    const ItemStats_C* rec = g_itemDBCache.GetRecord(entry);
    *countsDown = false;
    // A spent item returns here before the cooldown is looked up, so its cooldown is not shown.
    // When the cache has no record for the entry, this test is passed over and the cooldown still
    // decides.
    if (rec != nullptr && rec->m_spellCharges[0] != 0 && item->m_block[ITEM_FIELD_SPELL_CHARGES] == 0) {
        return tooltip->SetItem(entry, query, guid, nameOnly, 0, 0, 0);
    }
    const uint32_t left = CooldownLeft(entry);
    if (left != 0) {
        // The instance fields live on the tooltip and outlast a call, so they are reset first;
        // otherwise values of an item shown earlier would mix with the ones set here. Each path in
        // this file that fills them follows the same order: reset, fill, then SetItem with 1 as
        // its sixth argument.
        tooltip->ResetItemInstance();
        tooltip->m_instCooldown = left;
        tooltip->m_instCreator = FieldGUID(item->m_block, ITEM_FIELD_CREATOR);
        // Wrapping and the gift's creator are filled in only for SetBagItem; for an equipped item
        // they stay as the reset left them.
        if (bagItem) {
            tooltip->m_instWrapped = (item->GetItemFlags() & ITEMFLAG_WRAPPED) != 0;
            tooltip->m_instGiftCreator = FieldGUID(item->m_block, ITEM_FIELD_GIFTCREATOR);
        }
        const int result = tooltip->SetItem(entry, query, guid, nameOnly, 0, 1, 0);
        *countsDown = result == 1;
        return result;
    }
    return tooltip->SetItem(entry, query, guid, nameOnly, 0, 0, 0);
}

// A script's 1-based index argument, from 0; raises the error when it is
// not a number.
int32_t IndexArg(lua_State* L, int arg, const char* error) {
    // The check raises a Lua error and does not come back for a bad argument, so the conversion
    // below sees only numbers. The range is not checked: a script's 0 gives -1, which callers must
    // handle before they cast the index to unsigned.
    FrameScript_CheckNumbers(L, arg, 1, error);
    return ChatScriptInteger(L, arg) - 1;
}

// Takes the slot already counted from 0. The slots between the last bag and the first bank slot
// are refused, which leaves the backpack to SetBagItem.
bool ValidInventorySlot(int32_t slot) {
    return slot == kAmmoSlot || (slot >= 0 && slot <= INVSLOT_BAG_LAST) ||
           (slot >= INVSLOT_BANK_FIRST && slot <= INVSLOT_BANKBAG_LAST);
}

// Returns two values on every path that raises no error: 1 or nil for whether an item was found,
// and a flag for whether its cooldown needs the tooltip refreshed. Both are nil when the unit is
// missing, is no player or has nothing in the slot.
int CGTooltip_SetInventoryItem(lua_State* L) {
    CGTooltip* tooltip = This<CGTooltip>(L);
    FrameScript_CheckText(L, 2, "Usage: SetInventoryItem(unit, slot [, nameOnly])");
    FrameScript_CheckNumbers(L, 3, 1, "Invalid inventory slot in SetInventoryItem");
    const int32_t slot = ChatScriptInteger(L, 3) - 1;
    if (!ValidInventorySlot(slot)) {
        // luaL_error leaves the function by a jump, so no return is needed after it and the code
        // below can rely on a valid slot.
        luaL_error(L, "Invalid inventory slot in SetInventoryItem");
    }
    // A missing argument, or a number of 0 or less, asks for the full tooltip.
    const int nameOnly = lua_isnumber(L, 4) && lua_tonumber(L, 4) > 0.0 ? 1 : 0;
    CGUnit_C* unit = Script_GetUnitFromName(lua_tostring(L, 2));
    if (unit == nullptr || !unit->IsA(TYPE_PLAYER)) {
        lua_pushnil(L);
        lua_pushnil(L);
        return 2;
    }
    auto* player = static_cast<CGPlayer_C*>(unit);
    if (slot == kAmmoSlot) {
        // The ammo ID is read for the active player alone; for another player it is taken as 0,
        // which ends in the two nils.
        const int32_t ammo = player->IsActivePlayer() ? int32_t(player->GetPlayerField(PLAYER_AMMO_ID)) : 0;
        // The ammo field names a kind of item and may still be set when none is left, so the
        // inventory must also hold at least one.
        if (ammo != 0 && player->m_inventory.GetItemTypeCount(ammo, 0) > 0) {
            tooltip->SetItem(ammo, player->GetGUID(), 0, 0, 0, 0, 0);
            lua_pushnumber(L, 1.0);
            lua_pushnil(L);
        } else {
            lua_pushnil(L);
            lua_pushnil(L);
        }
        return 2;
    }
    CGItem_C* item = player->m_inventory.GetItemPointer(slot);
    if (item == nullptr) {
        lua_pushnil(L);
        lua_pushnil(L);
        return 2;
    }
    bool countsDown = false;
    // The result of the fill is not used: the first value pushed says that the slot holds an item,
    // not that its tooltip was filled. SetBagItem reports the fill instead.
    ShowItemObject(tooltip, item, player->GetGUID(), nameOnly, false, &countsDown);
    lua_pushnumber(L, 1.0);
    FrameScript_PushFlag(L, countsDown);
    return 2;
}

// The script's bag 0 is the backpack, 1 to 4 are the worn bags and 5 to 10 the bank's; after the
// subtraction these are -1, 0 to 3 and 4 to 9. A bag that cannot be resolved raises an error,
// while a slot outside the bag or an empty one just gives nil.
int CGTooltip_SetBagItem(lua_State* L) {
    CGTooltip* tooltip = This<CGTooltip>(L);
    CGPlayer_C* player = gameui::ActivePlayer();
    if (player == nullptr || !lua_isnumber(L, 2) || !lua_isnumber(L, 3)) {
        luaL_error(L, "Invalid bag slot in SetBagItem");
    }
    const int32_t bag = ChatScriptInteger(L, 2) - 1;
    int32_t slot = ChatScriptInteger(L, 3) - 1;
    const CGBag_C* view = nullptr;
    // The range starts out empty, with last below first, until one of the branches sets it for the
    // bag it found.
    int32_t first = 0;
    int32_t last = -1;
    if (bag == -1) {
        // The backpack: the player's own slots after the equipment and bags.
        view = &player->m_inventory;
        first = kBackpackOffset;
        last = INVSLOT_PACK_LAST;
        // Backpack slots are shifted to their place in the player's inventory: script slot 1 is 0
        // here and becomes INVSLOT_PACK_FIRST. A slot outside the backpack becomes -1, which lies
        // below first and so gives nil further down.
        slot = slot >= 0 && slot <= INVSLOT_PACK_LAST - kBackpackOffset ? slot + kBackpackOffset : -1;
    } else if (bag >= 0 && bag < kNumBags + kNumBankBags) {
        // The bag list knows the worn bags, and the bank's only while it is open.
        const uint64_t guid = CharacterBag(bag);
        CGObject_C* container = guid != 0 ? gameui::ObjectOf(guid) : nullptr;
        view = container != nullptr ? ObjectBag(container) : nullptr;
        // Three cases meet here: no GUID for the bag, no object for the GUID, and an object that
        // yields no bag.
        if (view == nullptr) {
            luaL_error(L, "Invalid bag slot in SetBagItem");
        }
        // Slots of a real bag count from 0, so a bag of 16 slots ends at 15. The cast comes before
        // the subtraction so that a count of 0 gives -1, an empty range.
        last = int32_t(view->slotCount) - 1;
    } else {
        luaL_error(L, "Invalid bag slot in SetBagItem");
    }
    if (slot < first || slot > last) {
        lua_pushnil(L);
        return 1;
    }
    CGItem_C* item = view->GetItemPointer(slot);
    if (item == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    bool countsDown = false;
    // The query GUID is the item's own here, whereas SetInventoryItem passes the player's.
    const int result = ShowItemObject(tooltip, item, item->GetGUID(), 0, true, &countsDown);
    FrameScript_PushFlag(L, result == 1);
    return 1;
}

int CGTooltip_SetLootItem(lua_State* L) {
    CGTooltip* tooltip = This<CGTooltip>(L);
    const int32_t slot = IndexArg(L, 2, "Usage: SetLootItem(slot)");
    // An index below 0 is dropped before the casts to unsigned, where -1 would turn into
    // 4294967295. An empty loot slot, with ID 0, is likewise left without an error or a result.
    if (slot < 0) {
        return 0;
    }
    const int32_t id = int32_t(CharacterLootItem(uint32_t(slot)));
    if (id == 0) {
        return 0;
    }
    tooltip->ResetItemInstance();
    // Loot has no item object to read from, so the random properties come from the loot list and
    // the item GUID is passed as 0.
    tooltip->m_instRandomPropertiesID = int32_t(CharacterLootRandomProperties(uint32_t(slot)));
    tooltip->SetItem(id, CharacterLootSource(), 0, 0, 0, 1, 0);
    return 0;
}

int CGTooltip_SetQuestItem(lua_State* L) {
    static const char kInvalid[] = "Invalid quest item in SetQuestItem(\"type\", index)";
    CGTooltip* tooltip = This<CGTooltip>(L);
    FrameScript_CheckString(L, 2, kInvalid);
    FrameScript_CheckNumbers(L, 3, 1, kInvalid);
    const int32_t id = QuestsDialogItem(lua_tostring(L, 2), ChatScriptInteger(L, 3) - 1);
    // The index goes to the lookup without a range check of its own; an ID of 0 or less is what
    // turns a bad type or index into the usage error.
    if (id <= 0) {
        FrameScript_UsageError(L, kInvalid);
    }
    tooltip->SetItem(id, QuestsDialogGiver(), 0, 0, 0, 0, 0);
    return 0;
}

int CGTooltip_SetMerchantItem(lua_State* L) {
    CGTooltip* tooltip = This<CGTooltip>(L);
    const int32_t id = CommerceMerchantItem(IndexArg(L, 2, "Invalid merchant slot in SetMerchantItem"));
    if (id != 0) {
        tooltip->SetItem(id, CommerceMerchant(), 0, 0, 0, 0, 0);
    }
    return 0;
}

// The trade slot 0 to 6 of a script's slot argument, or -1.
int32_t TradeSlot(lua_State* L, const char* invalid) {
    const int32_t slot = IndexArg(L, 2, invalid);
    // Both ends fold into -1, so callers need a single test: script slot 7 gives 6, while 0 and 8
    // both give -1.
    return slot >= 0 && slot < int32_t(TRADE_SLOTS) ? slot : -1;
}

int CGTooltip_SetTradePlayerItem(lua_State* L) {
    CGTooltip* tooltip = This<CGTooltip>(L);
    const int32_t slot = TradeSlot(L, "Invalid trade slot in SetTradePlayerItem");
    CGObject_C* object = slot >= 0 ? OBJECT_PTR(CommerceTradePlayerItem(uint32_t(slot))) : nullptr;
    // The type must be checked before the cast below, since the GUID lookup returns a general
    // object. An empty trade slot ends here too, with the tooltip untouched.
    if (object == nullptr || !object->IsA(TYPE_ITEM)) {
        return 0;
    }
    CGItem_C* item = static_cast<CGItem_C*>(object);
    tooltip->ResetItemInstance();
    tooltip->m_instCreator = FieldGUID(item->m_block, ITEM_FIELD_CREATOR);
    tooltip->m_instWrapped = (item->GetItemFlags() & ITEMFLAG_WRAPPED) != 0;
    tooltip->m_instGiftCreator = FieldGUID(item->m_block, ITEM_FIELD_GIFTCREATOR);
    // The argument picks the side of the trade: 1 here for the player's own item, 0 in
    // SetTradeTargetItem for the partner's.
    tooltip->m_instProposedEnchant = CommerceTradeProposedEnchantment(1);
    tooltip->SetItem(item->GetEntryID(), item->GetGUID(), item->GetGUID(), 0, 0, 1, 0);
    return 0;
}

int CGTooltip_SetTradeTargetItem(lua_State* L) {
    CGTooltip* tooltip = This<CGTooltip>(L);
    const int32_t slot = TradeSlot(L, "Invalid trade slot in SetTradeTargetItem");
    COMMERCETRADEITEM offered = {};
    // A bad slot or a failed lookup both become ID 0, so one test covers them. The slot is tested
    // first, which keeps -1 from reaching the cast.
    const int32_t id = slot >= 0 && CommerceTradeTargetItem(uint32_t(slot), &offered) ? int32_t(offered.itemId) : 0;
    if (id <= 0) {
        return 0;
    }
    tooltip->ResetItemInstance();
    // The partner's item is described wholly by the trade's record, so every instance value is
    // copied from it and no item GUID is passed. The player's own item is read from its object
    // instead.
    tooltip->m_instEnchantments[0] = int32_t(offered.enchantment);
    tooltip->m_instCreator = offered.creator;
    tooltip->m_instWrapped = offered.wrapped;
    tooltip->m_instGiftCreator = offered.giftCreator;
    tooltip->m_instRandomPropertiesID = int32_t(offered.randomProperties);
    tooltip->m_instCharges = offered.charges;
    tooltip->m_instProposedEnchant = CommerceTradeProposedEnchantment(0);
    tooltip->SetItem(id, CommerceTradePartner(), 0, 0, 0, 1, 0);
    return 0;
}

int CGTooltip_SetQuestLogItem(lua_State* L) {
    static const char kInvalid[] = "Invalid quest item in SetQuestLogItem(\"type\", index)";
    CGTooltip* tooltip = This<CGTooltip>(L);
    FrameScript_CheckString(L, 2, kInvalid);
    FrameScript_CheckNumbers(L, 3, 1, kInvalid);
    const int32_t id = QuestsLogItem(lua_tostring(L, 2), ChatScriptInteger(L, 3) - 1);
    if (id <= 0) {
        FrameScript_UsageError(L, kInvalid);
    }
    // The quest log has no giver at hand, so the query GUID is 0, unlike in SetQuestItem.
    tooltip->SetItem(id, 0, 0, 0, 0, 0, 0);
    return 0;
}

// The item of a recipe's spell: the first item it makes, or with a reagent
// number r (from 1) its r-th listed reagent, counting only the slots that
// hold one. False for a missing spell or reagent.
bool RecipeItem(const SpellRec* spell, bool byReagent, int32_t reagent, int32_t* item) {
    if (spell == nullptr) {
        return false;
    }
    if (!byReagent) {
        *item = spell->m_EffectItemType[0];
        return true;
    }
    int32_t listed = 0;
    for (int32_t id : spell->m_Reagent) {
        // The counter moves only for filled slots, because the ID is tested first. With reagents
        // 101, 0, 205, reagent 2 is 205 and reagent 3 is not found. A reagent number of 0 or less
        // never matches, as the count is at least 1 when compared.
        if (id != 0 && ++listed == reagent) {
            *item = id;
            return true;
        }
    }
    return false;
}

// Shows a recipe's item; false when the index, the spell or the reagent is
// not there (the caller raises its error).
bool ShowRecipeItem(CGTooltip* tooltip, lua_State* L, int32_t (*skillSpell)(uint32_t), uint32_t numSkills,
                    bool reagentRequired) {
    // For crafts the reagent is required; for trade skills it may be left out, and the item made
    // is shown instead.
    if (!lua_isnumber(L, 2) || (reagentRequired && !lua_isnumber(L, 3))) {
        return false;
    }
    const int32_t index = ChatScriptInteger(L, 2) - 1;
    // The test for a negative index comes first, as the cast would turn it into a large number.
    // With numSkills at 0 every index is refused.
    if (index < 0 || uint32_t(index) >= numSkills) {
        return false;
    }
    const int32_t spellId = skillSpell(uint32_t(index));
    const SpellRec* spell = spellId > 0 ? g_spellDB.GetRecord(spellId) : nullptr;
    const bool byReagent = lua_isnumber(L, 3) != 0;
    int32_t item = 0;
    if (!RecipeItem(spell, byReagent, byReagent ? ChatScriptInteger(L, 3) : 0, &item)) {
        return false;
    }
    // The query value packs a fixed high half with the spell ID in the low half: spell 2550
    // (0x9F6) gives 0xB0000000000009F6. The spell ID is above 0 here, since RecipeItem has already
    // refused a missing spell.
    const uint64_t query = (uint64_t(0xB0000000u) << 32) | uint32_t(spellId);
    tooltip->SetItem(item, query, 0, 0, 0, 0, 0);
    return true;
}

int CGTooltip_SetTradeSkillItem(lua_State* L) {
    CGTooltip* tooltip = This<CGTooltip>(L);
    if (!ShowRecipeItem(tooltip, L, SkillsTradeSkillSpell, SkillsTradeSkillCount(), false)) {
        luaL_error(L, "Invalid trade skill item in SetTradeSkillItem(index [,reagent])");
    }
    return 0;
}

int CGTooltip_SetCraftItem(lua_State* L) {
    CGTooltip* tooltip = This<CGTooltip>(L);
    if (!ShowRecipeItem(tooltip, L, SkillsCraftSpell, SkillsCraftCount(), true)) {
        luaL_error(L, "Invalid craft item in SetCraftItem(index, reagent)");
    }
    return 0;
}

// An item object the player holds, as it is: both GUIDs the item's.
int ShowHeldItem(CGTooltip* tooltip, uint64_t guid) {
    // A GUID of 0 means that nothing is held and skips the lookup. The 0 returned then becomes a
    // false flag in SetSendMailItem and SetAuctionSellItem, which share this helper.
    CGObject_C* object = guid != 0 ? gameui::ObjectOf(guid) : nullptr;
    if (object == nullptr || !object->IsA(TYPE_ITEM)) {
        return 0;
    }
    CGItem_C* item = static_cast<CGItem_C*>(object);
    return tooltip->SetItem(item->GetEntryID(), item->GetGUID(), item->GetGUID(), 0, 0, 0, 0);
}

// A listed item without an object: its instance values from the listing.
int ShowListedItem(CGTooltip* tooltip, uint32_t itemId, uint32_t enchantment, uint32_t charges,
                   uint32_t randomProperties) {
    // An entry without an item leaves before the reset, so the tooltip's instance values stay as
    // they were.
    if (itemId == 0) {
        return 0;
    }
    tooltip->ResetItemInstance();
    tooltip->m_instEnchantments[0] = int32_t(enchantment);
    tooltip->m_instCharges = int32_t(charges);
    tooltip->m_instRandomPropertiesID = int32_t(randomProperties);
    return tooltip->SetItem(int32_t(itemId), 0, 0, 0, 0, 1, 0);
}

int CGTooltip_SetSendMailItem(lua_State* L) {
    CGTooltip* tooltip = This<CGTooltip>(L);
    FrameScript_PushFlag(L, ShowHeldItem(tooltip, CommerceMailSendItem()) == 1);
    return 1;
}

int CGTooltip_SetInboxItem(lua_State* L) {
    CGTooltip* tooltip = This<CGTooltip>(L);
    const int32_t index = IndexArg(L, 2, "Usage: SetInboxItem(index)");
    COMMERCELISTEDITEM mail = {};
    // The order of the tests matters: the index must be known not to be negative before its cast,
    // and the mail is read only after the lookup has filled it. Any failure gives 0 and so a false
    // flag, not an error.
    const int result = index >= 0 && CommerceInboxItem(uint32_t(index), &mail)
                           ? ShowListedItem(tooltip, mail.itemId, mail.enchantment, mail.charges, mail.randomProperties)
                           : 0;
    FrameScript_PushFlag(L, result == 1);
    return 1;
}

int CGTooltip_SetAuctionSellItem(lua_State* L) {
    CGTooltip* tooltip = This<CGTooltip>(L);
    FrameScript_PushFlag(L, ShowHeldItem(tooltip, CommerceAuctionSellItem()) == 1);
    return 1;
}

int CGTooltip_SetAuctionItem(lua_State* L) {
    static const char kUsage[] = "Usage: SetAuctionItem(\"type\", index)";
    CGTooltip* tooltip = This<CGTooltip>(L);
    FrameScript_CheckString(L, 2, kUsage);
    FrameScript_CheckNumbers(L, 3, 1, kUsage);
    // The pointer belongs to Lua and stays valid as long as the argument is on the stack, which
    // covers the lookup below.
    const char* type = lua_tostring(L, 2);
    const int32_t index = ChatScriptInteger(L, 3) - 1;
    COMMERCELISTEDITEM entry = {};
    const int result = index >= 0 && CommerceAuctionItem(type, uint32_t(index), &entry)
                           ? ShowListedItem(tooltip, entry.itemId, entry.enchantment, entry.charges, entry.randomProperties)
                           : 0;
    FrameScript_PushFlag(L, result == 1);
    return 1;
}

// Binds the names scripts call to the functions above; a new method can be reached from scripts
// through this table only once it has a row here.
const FrameScript_Method kItemMethods[] = {
    {"SetInventoryItem", CGTooltip_SetInventoryItem},
    {"SetLootItem", CGTooltip_SetLootItem},
    {"SetQuestItem", CGTooltip_SetQuestItem},
    {"SetQuestLogItem", CGTooltip_SetQuestLogItem},
    {"SetTradeSkillItem", CGTooltip_SetTradeSkillItem},
    {"SetCraftItem", CGTooltip_SetCraftItem},
    {"SetMerchantItem", CGTooltip_SetMerchantItem},
    {"SetBagItem", CGTooltip_SetBagItem},
    {"SetTradePlayerItem", CGTooltip_SetTradePlayerItem},
    {"SetTradeTargetItem", CGTooltip_SetTradeTargetItem},
    {"SetSendMailItem", CGTooltip_SetSendMailItem},
    {"SetInboxItem", CGTooltip_SetInboxItem},
    {"SetAuctionSellItem", CGTooltip_SetAuctionSellItem},
    {"SetAuctionItem", CGTooltip_SetAuctionItem},
};

}  // namespace

// The row count is worked out from the array's size, so it follows the table when rows are added
// or removed. Only a pointer is kept, which holds because the array lives as long as the program.
const TOOLTIPMETHODROWS g_tooltipItemMethods = {kItemMethods, int(sizeof kItemMethods / sizeof kItemMethods[0])};
