// Items and the spell that waits for its target: a click on an item hands
// it to the spell, except that an enchantment about to overwrite another
// asks the player first; and the release of every item lock of the
// player's inventory.

#include <lua.hpp>

#include "db/ClientDB.h"
#include "gameui/GameUIInternal.h"
#include "gameui/panels/commerce/CommerceSeam.h"
#include "gameui/requests/Requests.h"
#include "objects/Objects.h"
#include "spells/Spells.h"
#include "ui/FrameScript.h"

using namespace gameui;

namespace {

enum : uint32_t {
    EVENT_ITEM_LOCK_CHANGED = 165,
    EVENT_REPLACE_ENCHANT = 373,
    EVENT_TRADE_REPLACE_ENCHANT = 374,
};
enum : int32_t {
    SPELL_EFFECT_ENCHANT_ITEM = 53,
    SPELL_EFFECT_ENCHANT_ITEM_TEMPORARY = 54,
};
// Items that refuse enchanting by a click.
constexpr uint32_t kItemFlagNoClickEnchant = 0x20000000;
constexpr uint32_t kEnchantmentWords = 3;

// The item waiting for the player to confirm that its enchantment may go.
uint64_t s_replaceItem = 0;

uint32_t ItemField(const CGObject_C* item, uint32_t index) {
    return item->GetFields()[uint32_t(OBJECT_BLOCK_WORDS) + index];
}

CGObject_C* ItemObject(uint64_t guid) {
    CGObject_C* object = guid != 0 ? ObjectOf(guid) : nullptr;
    return object != nullptr && object->IsA(TYPE_ITEM) ? object : nullptr;
}

int Script_ReplaceEnchant(lua_State*) {
    if (CGObject_C* item = ItemObject(s_replaceItem)) {
        Spell_C_HandleSpriteClick(item);
    }
    return 0;
}

int Script_ReplaceTradeEnchant(lua_State*) {
    Spell_C_TargetTradeItem();
    return 0;
}

// Unlocks the items of a slot view, one level into the containers.
void UnlockBag(const CGBag_C* bag, int depth) {
    for (uint32_t slot = 0; bag != nullptr && slot < bag->slotCount; ++slot) {
        uint64_t guid = bag->GetItemGUID(slot);
        if (guid == 0) {
            continue;
        }
        CGGameUI::ReleaseItemLock(guid);
        CGObject_C* object = ObjectOf(guid);
        if (depth == 0 && object != nullptr && object->IsA(TYPE_CONTAINER)) {
            UnlockBag(static_cast<const CGBag_C*>(object->GetBag()), depth + 1);
        }
    }
}

}  // namespace

namespace gameui {
extern const GAMEUISCRIPTFUNCTION kItemCastFunctions[] = {
    {"ReplaceEnchant", Script_ReplaceEnchant},
    {"ReplaceTradeEnchant", Script_ReplaceTradeEnchant},
};
extern const uint32_t kItemCastFunctionCount = sizeof kItemCastFunctions / sizeof kItemCastFunctions[0];
}  // namespace gameui

/// A click on an item while a spell waits for its target. An enchanting
/// spell over an item that already carries an enchantment of that kind asks
/// first (REPLACE_ENCHANT); the answer comes back through ReplaceEnchant.
void CGGameUI::CastItemSpell(uint64_t guid) {
    CGObject_C* item = ItemObject(guid);
    const int32_t spellId = Spell_C_GetModalSpell();
    const SpellRec* spell = spellId > 0 ? g_spellDB.GetRecord(spellId) : nullptr;
    if (item == nullptr || spell == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < 3; ++i) {
        const int32_t effect = spell->m_Effect[i];
        if (effect != SPELL_EFFECT_ENCHANT_ITEM && effect != SPELL_EFFECT_ENCHANT_ITEM_TEMPORARY) {
            continue;
        }
        if (ItemField(item, ITEM_FIELD_FLAGS) & kItemFlagNoClickEnchant) {
            return;
        }
        const uint32_t entry = effect == SPELL_EFFECT_ENCHANT_ITEM ? 0 : 1;
        const uint32_t current = ItemField(item, ITEM_FIELD_ENCHANTMENT + entry * kEnchantmentWords);
        if (current == 0) {
            continue;
        }
        const SpellItemEnchantmentRec* old = g_spellItemEnchantmentDB.GetRecord(int32_t(current));
        const SpellItemEnchantmentRec* next = g_spellItemEnchantmentDB.GetRecord(spell->m_EffectMiscValue[i]);
        if (old == nullptr || next == nullptr) {
            continue;
        }
        s_replaceItem = guid;
        if (IsInitialized()) {
            FrameScript_SignalEvent(EVENT_REPLACE_ENCHANT, "%s%s", old->m_Name.Get(), next->m_Name.Get());
        }
        return;
    }
    Spell_C_HandleSpriteClick(item);
}

/// A click on the other player's item in the slot that is not traded, while
/// a spell waits for its target. A permanent enchantment over one the item
/// already carries asks first (TRADE_REPLACE_ENCHANT, its third argument the
/// trade slot); the answer comes back through ReplaceTradeEnchant.
void CGGameUI::CastTradeItemSpell() {
    constexpr uint32_t kEnchantSlot = TRADE_SLOTS - 1;
    COMMERCETRADEITEM offered = {};
    const bool shown = CommerceTradeTargetItem(kEnchantSlot, &offered);
    const uint32_t itemId = shown ? offered.itemId : 0;
    const uint32_t enchantment = shown ? offered.enchantment : 0;
    const int32_t spellId = Spell_C_GetModalSpell();
    const SpellRec* spell = spellId > 0 ? g_spellDB.GetRecord(spellId) : nullptr;
    if (itemId == 0 || spell == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < 3; ++i) {
        if (spell->m_Effect[i] != SPELL_EFFECT_ENCHANT_ITEM) {
            continue;
        }
        const SpellItemEnchantmentRec* old =
            enchantment != 0 ? g_spellItemEnchantmentDB.GetRecord(int32_t(enchantment)) : nullptr;
        const SpellItemEnchantmentRec* next = g_spellItemEnchantmentDB.GetRecord(spell->m_EffectMiscValue[i]);
        if (old != nullptr && next != nullptr) {
            if (IsInitialized()) {
                FrameScript_SignalEvent(EVENT_TRADE_REPLACE_ENCHANT, "%s%s%d", old->m_Name.Get(), next->m_Name.Get(),
                                        int32_t(kEnchantSlot + 1));
            }
            return;
        }
        break;
    }
    Spell_C_TargetTradeItem();
}

/// Every item of the player's inventory and of the bags in it loses its
/// lock; the scripts hear of it once.
void CGGameUI::UnlockAllItems() {
    CGPlayer_C* player = ActivePlayer();
    const CGBag_C* bag = player != nullptr ? static_cast<const CGBag_C*>(player->GetBag()) : nullptr;
    if (bag == nullptr) {
        return;
    }
    UnlockBag(bag, 0);
    if (IsInitialized()) {
        FrameScript_SignalEvent(EVENT_ITEM_LOCK_CHANGED);
    }
}

void ItemCastsReset() { s_replaceItem = 0; }
