// The tooltip's spell, buff, talent and action methods: each picks the
// spell, aura, talent or item a script names and fills the tooltip with it.

#include <strings.h>

#include <lua.hpp>

#include "base/os/Time.h"
#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "gameui/GameUI.h"
#include "gameui/macros/Macros.h"
#include "gameui/actions/Actions.h"
#include "gameui/tooltips/TooltipSpellInternal.h"
#include "gameui/panels/quests/QuestSeam.h"
#include "objects/Objects.h"
#include "objects/player/PlayerServices.h"
#include "spells/Spells.h"
#include "ui/widgets/WidgetScript.h"

using NVeltrax::CImVector;

namespace {

// The rows a craft or talent list may hold, past every list the client builds.
constexpr uint32_t kScriptRows = 999999;

// Largest one-based slot number SetSpell accepts; BookSpell gets that number minus one.
constexpr uint32_t kBookSlots = 1024;
// A unit's aura fields hold the buffs in slots 0 to 31 and the debuffs right behind them in slots
// 32 to 39, so this count is also the first debuff slot.
constexpr uint32_t kBuffSlots = 32;
constexpr uint32_t kDebuffSlots = 8;
// The item search and the charge count in ShowActionItem must share this mask, so that the charges
// are summed over the same places the item was looked for in.
constexpr uint32_t kAllItems = BAGSEARCH_EQUIPMENT | BAGSEARCH_BAGS | BAGSEARCH_PACK;

// Null when there is no active player GUID, no object for it, or an object of another type. The
// type check is what makes the downcast valid.
CGPlayer_C* ActivePlayer() {
    const uint64_t guid = ClntObjMgrGetActivePlayer();
    CGObject_C* object = guid != 0 ? OBJECT_PTR(guid) : nullptr;
    return object != nullptr && object->IsA(TYPE_PLAYER) ? static_cast<CGPlayer_C*>(object) : nullptr;
}

void Clear(CGTooltip* tip) {
    tip->SetPadding(0.0f);
    tip->ClearLines();
}

/// Time left of a cooldown that started at `start` and lasts `duration`.
uint32_t Remaining(uint32_t start, uint32_t duration) {
    // Unsigned subtraction stays right when the millisecond clock wraps: a start of 0xFFFFFF00 and
    // a clock of 0x100 give 512 passed, so a duration of 1500 has 988 left.
    const uint32_t passed = OsGetAsyncTimeMsPrecise() - start;
    // Comparing first keeps an expired cooldown at 0, where a plain subtraction would wrap to a
    // huge time.
    return passed < duration ? duration - passed : 0;
}

void WhiteText(CGTooltip* tip, const char* key) {
    char text[32];
    QStrCopy(text, tooltip::Text(key), sizeof text);
    tip->AddLine(text, nullptr, TOOLTIP_COLOR_WHITE, TOOLTIP_COLOR_WHITE, 0);
}

/// The item an action shows, from the player's bags and equipment.
int ShowActionItem(CGTooltip* tip, int32_t itemId, uint32_t start, uint32_t duration) {
    // Without a player, bags or a matching item, only the USE_ITEM line is added and 0 is
    // returned. SetAction still shows that line but hands the script false.
    CGPlayer_C* player = ActivePlayer();
    CGBag_C* bags = player != nullptr ? static_cast<CGBag_C*>(player->GetBag()) : nullptr;
    CGItem_C* item = bags != nullptr ? bags->FindItemOfType(itemId, kAllItems) : nullptr;
    if (item == nullptr) {
        WhiteText(tip, "USE_ITEM");
        return 0;
    }
    // The reset must come before the three assignments below, or it could undo what they set for
    // this item.
    tip->ResetItemInstance();
    tip->m_instCooldown = start != 0 && duration != 0 ? Remaining(start, duration) : 0;
    tip->m_instCreator = FieldGUID(item->m_block, ITEM_FIELD_CREATOR);
    const ItemStats_C* stats = g_itemDBCache.GetRecord(itemId);
    const int32_t charges = stats != nullptr ? stats->m_spellCharges[0] : 0;
    // A record charge of 0 or -1, or a missing record, passes -1 instead of a count. With any
    // other value, such as 5, the charges of all items of this type in the searched places are
    // counted.
    tip->m_instCharges = charges != 0 && charges != -1 ? bags->GetItemTypeCharges(itemId, kAllItems) : -1;
    return tip->SetItem(item->GetEntryID(), item->GetGUID(), item->GetGUID(), 0, 0, 1, 0);
}

int Script_SetAction(lua_State* L) {
    CGTooltip* tip = This<CGTooltip>(L);
    FrameScript_CheckNumbers(L, 2, 1, "Usage: SetAction(slot)");
    uint32_t index = 0;
    // Scripts number slots from 1, while the action bar calls below count from 0. A number out of
    // range returns false before the tooltip is touched.
    if (tip == nullptr || !FrameScript_ToIndex(lua_tonumber(L, 2), NUM_ACTION_BUTTONS, &index)) {
        return FrameScript_PushFlag(L, false);
    }
    const uint32_t slot = index - 1;
    unsigned long start = 0;
    unsigned duration = 0, enable = 0;
    CGActionBar::GetCooldown(slot, &start, &duration, &enable);
    // Clearing before the kind is known means an empty slot or an unknown macro leaves no lines of
    // the previous fill.
    Clear(tip);
    if (CGActionBar::IsAttackAction(slot) != 0) {
        WhiteText(tip, "ATTACK");
        tip->ShowTooltip();
        return FrameScript_PushFlag(L, false);
    }
    const uint32_t value = CGActionBar::GetAction(slot);
    const int32_t id = CGActionBar::IdOf(value);
    // Becomes true only when the item or spell filler reports success. A macro name or the attack
    // line is shown while the script still gets false.
    bool shown = false;
    switch (CGActionBar::KindOf(value)) {
        case ACTIONKIND_ITEM: shown = ShowActionItem(tip, id, uint32_t(start), duration) != 0; break;
        case ACTIONKIND_SPELL: {
            // A cooldown counts only when it is enabled and has both a start and a duration;
            // otherwise a zero start would be taken for a real clock time.
            const uint32_t left = enable != 0 && start != 0 && duration != 0 ? Remaining(uint32_t(start), duration) : 0;
            shown = tip->SetSpell(uint32_t(id), 1, left, 0, nullptr);
            break;
        }
        case ACTIONKIND_MACRO:
            if (const MACRONODE* macro = CGUIMacros::FindMacro(id)) {
                Clear(tip);
                tip->AddLine(macro->name, nullptr, TOOLTIP_COLOR_WHITE, TOOLTIP_COLOR_WHITE, 0);
            }
            break;
        default: break;
    }
    tip->ShowTooltip();
    return FrameScript_PushFlag(L, shown);
}

int Script_SetPlayerBuff(lua_State* L) {
    CGTooltip* tip = This<CGTooltip>(L);
    FrameScript_CheckNumbers(L, 2, 1, "Usage: SetPlayerBuff(buffIndex)");
    int64_t number = 0;
    spelltip::BUFFENTRY entry;
    // Unlike the other methods here, this index counts from 0, so it goes to BuffByIndex
    // unchanged. An invalid index or empty entry leaves the tooltip as it was.
    if (tip == nullptr || !FrameScript_ToInteger(lua_tonumber(L, 2), 0, NUM_BUFF_ENTRIES - 1, &number) ||
        !spelltip::BuffByIndex(uint32_t(number), &entry)) {
        return 0;
    }
    tip->SetBuff(uint32_t(entry.spell), entry.casterLevel, entry.count, entry.effectMask);
    const SpellRec* spell = g_spellDB.GetRecord(entry.spell);
    const SpellDurationRec* timed = spell != nullptr ? g_spellDurationDB.GetRecord(spell->m_DurationIndex) : nullptr;
    // The time line needs both sources to agree: the spell's duration record must not be negative
    // and the buff bar must report a time.
    if (timed != nullptr && timed->m_Duration >= 0 && entry.timeKnown) {
        char line[32];
        if (entry.timeLeft >= 60000) {
            // Adding 0.99 rounds minutes up, save for the first 600 ms or so past a full minute:
            // 60000 ms gives 1, 61000 gives 2, and 90000 gives 2.
            tooltip::Format(line, sizeof line, "SPELL_TIME_REMAINING_MIN", int32_t(entry.timeLeft / 60000.0 + 0.99));
        } else {
            // Seconds are cut off, not rounded: 59999 ms reads 59, and anything below 1000 ms
            // reads 0.
            tooltip::Format(line, sizeof line, "SPELL_TIME_REMAINING_SEC", int32_t(entry.timeLeft / 1000));
        }
        tip->AddLine(line, nullptr, TOOLTIP_COLOR_DEFAULT, TOOLTIP_COLOR_DEFAULT, 0);
    }
    tip->ShowTooltip();
    return 0;
}

int Script_SetSpell(lua_State* L) {
    CGTooltip* tip = This<CGTooltip>(L);
    uint32_t number = 0;
    // An argument that is no number becomes 0, which is no valid one-based slot, so it raises the
    // same error as a number out of range. luaL_error does not return, so the return after it is
    // never reached.
    if (!FrameScript_ToIndex(lua_isnumber(L, 2) ? lua_tonumber(L, 2) : 0.0, kBookSlots, &number) ||
        !lua_isstring(L, 3)) {
        luaL_error(L, "Invalid spell slot in SetSpell");
        return 0;
    }
    const char* type = lua_tostring(L, 3);
    // Case does not matter, and any text other than "ability" or "pet" selects the spell book.
    const spelltip::SPELLBOOK book = strcasecmp(type, "ability") == 0 ? spelltip::SPELLBOOK_ABILITY
                                     : strcasecmp(type, "pet") == 0   ? spelltip::SPELLBOOK_PET
                                                                      : spelltip::SPELLBOOK_SPELL;
    const int32_t spell = spelltip::BookSpell(number - 1, book);
    // An empty slot is no script error: it returns false, unlike a malformed argument.
    if (tip == nullptr || spell < 1) {
        return FrameScript_PushFlag(L, false);
    }
    uint32_t start = 0, duration = 0;
    int enable = 0;
    // The duration comes before the start here, the reverse of CGActionBar::GetCooldown. Swapping
    // them would still compile, as both are uint32_t.
    Spell_C_GetSpellCooldown(spell, book == spelltip::SPELLBOOK_PET ? 1 : 0, &duration, &start, &enable);
    const uint32_t left = enable != 0 && start != 0 && duration != 0 ? Remaining(start, duration) : 0;
    return FrameScript_PushFlag(L, tip->SetSpell(uint32_t(spell), 0, left, book == spelltip::SPELLBOOK_PET, nullptr));
}

/// A spell or the item a taught spell makes; false when no effect teaches one.
bool ShowTaught(CGTooltip* tip, const SpellRec* spell, int32_t first, int32_t second) {
    // The first effect of either wanted type whose triggered spell has a record wins; one without
    // a record is passed over and the search goes on.
    for (uint32_t e = 0; e < 3; ++e) {
        const int32_t type = spell->m_Effect[e];
        if (type != first && type != second) {
            continue;
        }
        const SpellRec* taught = g_spellDB.GetRecord(spell->m_EffectTriggerSpell[e]);
        if (taught == nullptr) {
            continue;
        }
        // Only a taught spell with this attribute bit and effect 24 in its first slot is shown as
        // its item. The query GUID carries the taught spell's id, not the teaching spell's.
        if ((taught->m_Attributes & 0x20) != 0 && taught->m_Effect[0] == 24) {
            tip->SetItem(taught->m_EffectItemType[0], spelltip::QueryGUID(taught->m_ID), 0, 0, 1, 0, 0);
        } else {
            // Effect type 57 sets the same argument that SetSpell sets for the pet book.
            tip->SetSpell(uint32_t(taught->m_ID), 0, 0, type == 57, nullptr);
        }
        return true;
    }
    return false;
}

int Script_SetTrainerService(lua_State* L) {
    CGTooltip* tip = This<CGTooltip>(L);
    const TRAINERLIST& list = PlayerTrainerServices();
    uint32_t number = 0;
    // The number is used only after the range check passed; if it stayed 0, subtracting one would
    // wrap to 4294967295 and read far outside the list.
    const SpellRec* spell =
        FrameScript_ToIndex(lua_isnumber(L, 2) ? lua_tonumber(L, 2) : 0.0, uint32_t(list.count), &number)
            ? g_spellDB.GetRecord(list.services[number - 1].spell)
            : nullptr;
    if (spell == nullptr) {
        luaL_error(L, "Invalid trainer service in SetTrainerService(index)");
        return 0;
    }
    // The service's own spell is the fallback when it teaches nothing that has a record.
    if (tip != nullptr && !ShowTaught(tip, spell, 36, 57)) {
        tip->SetSpell(uint32_t(spell->m_ID), 0, 0, 0, nullptr);
    }
    return 0;
}

int Script_SetCraftSpell(lua_State* L) {
    CGTooltip* tip = This<CGTooltip>(L);
    uint32_t number = 0;
    // The row limit is only a coarse bound; a row past the real list yields spell 0 and ends in
    // the same error as a bad argument.
    const int32_t id = FrameScript_ToIndex(lua_isnumber(L, 2) ? lua_tonumber(L, 2) : 0.0, kScriptRows, &number)
                           ? spelltip::CraftSpell(number - 1)
                           : 0;
    const SpellRec* spell = id != 0 ? g_spellDB.GetRecord(id) : nullptr;
    if (spell == nullptr) {
        luaL_error(L, "Invalid craft in SetCraftSpell(index)");
        return 0;
    }
    if (tip == nullptr) {
        return 0;
    }
    // Slot order decides when a recipe has both kinds: with effect 24 in slot 0 and 36 in slot 1,
    // the item is shown and the taught spell is not reached.
    for (uint32_t e = 0; e < 3; ++e) {
        if (spell->m_Effect[e] == 36) {
            tip->SetSpell(uint32_t(spell->m_EffectTriggerSpell[e]), 0, 0, 0, nullptr);
            return 0;
        }
        if (spell->m_Effect[e] == 24) {
            tip->SetItem(spell->m_EffectItemType[e], spelltip::QueryGUID(spell->m_ID), 0, 0, 1, 0, 0);
            return 0;
        }
    }
    tip->SetSpell(uint32_t(spell->m_ID), 0, 0, 0, nullptr);
    return 0;
}

/// The index-th shown aura among a unit's slots from `first` on.
int UnitAura(lua_State* L, const char* usage, uint32_t first, uint32_t slots) {
    CGTooltip* tip = This<CGTooltip>(L);
    FrameScript_CheckText(L, 2, usage);
    FrameScript_CheckNumbers(L, 3, 1, usage);
    CGUnit_C* unit = Script_GetUnitFromName(lua_tostring(L, 2));
    uint32_t number = 0;
    if (tip == nullptr || unit == nullptr || !unit->IsA(TYPE_UNIT) || !FrameScript_ToIndex(lua_tonumber(L, 3), slots, &number)) {
        return 0;
    }
    const uint32_t index = number - 1;
    uint32_t shown = 0;
    // The script's index counts only auras that pass the filter. With slots 0 and 2 shown and slot
    // 1 empty, index 2 finds slot 2.
    for (uint32_t slot = first; slot < first + slots; ++slot) {
        const int32_t id = int32_t(unit->GetUnitField(UNIT_FIELD_AURA + slot));
        // Eight slots share a word, four bits each: slot 35 reads word 4 shifted by 12.
        const uint32_t flags = (unit->GetUnitField(UNIT_FIELD_AURAFLAGS + slot / 8) >> (4 * (slot % 8))) & 0xFu;
        const SpellRec* spell = id > 0 ? g_spellDB.GetRecord(id) : nullptr;
        // Bit 0 alone does not make an aura count: flags of 1 are skipped, flags of 2 pass.
        if (spell == nullptr || (flags & 0xE) == 0 || (spell->m_Attributes & 0x80) != 0 ||
            (spell->m_AttributesEx & 0x10000000) != 0) {
            continue;
        }
        // The counter moves on after the comparison and only for auras that got past the filter,
        // so it is zero-based like the index.
        if (shown++ == index) {
            // Levels and applications take a byte per slot, four to a word: slot 35 reads word 8
            // shifted by 24.
            const uint32_t level = (unit->GetUnitField(UNIT_FIELD_AURALEVELS + slot / 4) >> (8 * (slot % 4))) & 0xFFu;
            // The field stores one less than the count: 0 gives 1 and 4 gives 5. The outer mask
            // keeps the sum within a byte, so 255 gives 0.
            const uint32_t count =
                (((unit->GetUnitField(UNIT_FIELD_AURAAPPLICATIONS + slot / 4) >> (8 * (slot % 4))) & 0xFFu) + 1) &
                0xFFu;
            tip->SetBuff(uint32_t(id), level, count, flags);
            tip->ShowTooltip();
            return 0;
        }
    }
    return 0;
}

int Script_SetUnitBuff(lua_State* L) { return UnitAura(L, "Usage: SetUnitBuff(\"unit\", index)", 0, kBuffSlots); }

int Script_SetUnitDebuff(lua_State* L) {
    // Starting behind the buffs makes script index 1 the first shown debuff, not the first aura.
    return UnitAura(L, "Usage: SetUnitDebuff(\"unit\", index)", kBuffSlots, kDebuffSlots);
}

int Script_SetTalent(lua_State* L) {
    CGTooltip* tip = This<CGTooltip>(L);
    FrameScript_CheckNumbers(L, 2, 2, "Usage: SetTalent(tabIndex, talentIndex)");
    uint32_t tab = 0;
    uint32_t index = 0;
    if (tip == nullptr || !FrameScript_ToIndex(lua_tonumber(L, 2), kScriptRows, &tab) ||
        !FrameScript_ToIndex(lua_tonumber(L, 3), kScriptRows, &index)) {
        return 0;
    }
    // The checks above only ensure that both numbers start at 1; TalentAt decides whether the tab
    // and row exist, and null leaves the tooltip alone.
    const TalentRec* talent = spelltip::TalentAt(tab - 1, index - 1);
    if (talent == nullptr) {
        return 0;
    }
    // A talent with this flag is shown as its first rank's spell, with the talent record passed
    // along; the others go through SetTalent.
    if ((talent->m_Flags & 0x1) != 0) {
        tip->SetSpell(uint32_t(talent->m_SpellRank[0]), 0, 0, 0, talent);
    } else {
        tip->SetTalent(talent);
    }
    return 0;
}

int Script_SetQuestRewardSpell(lua_State* L) {
    CGTooltip* tip = This<CGTooltip>(L);
    // A reward of 0 or less means there is no spell, and the tooltip keeps its contents.
    const int32_t spell = PlayerQuestPanel().rewardSpell;
    if (tip != nullptr && spell > 0) {
        tip->SetSpell(uint32_t(spell), 0, 0, 0, nullptr);
    }
    return 0;
}

int Script_SetQuestLogRewardSpell(lua_State* L) {
    CGTooltip* tip = This<CGTooltip>(L);
    const int32_t quest = QuestsLogSelection();
    // No callback is passed with this lookup, so a quest whose record is not cached yet shows
    // nothing and this call arranges no later refill.
    const QuestCache* rec = quest != 0 ? g_questDBCache.GetRecord(quest) : nullptr;
    if (tip != nullptr && rec != nullptr && rec->m_rewardSpell > 0) {
        tip->SetSpell(uint32_t(rec->m_rewardSpell), 0, 0, 0, nullptr);
    }
    return 0;
}

// Each row pairs the name a script calls with its function; a new method becomes reachable by
// adding a row, since the count below follows the table.
const FrameScript_Method kSpellMethods[] = {
    {"SetAction", Script_SetAction},
    {"SetPlayerBuff", Script_SetPlayerBuff},
    {"SetSpell", Script_SetSpell},
    {"SetTrainerService", Script_SetTrainerService},
    {"SetCraftSpell", Script_SetCraftSpell},
    {"SetUnitBuff", Script_SetUnitBuff},
    {"SetUnitDebuff", Script_SetUnitDebuff},
    {"SetTalent", Script_SetTalent},
    {"SetQuestRewardSpell", Script_SetQuestRewardSpell},
    {"SetQuestLogRewardSpell", Script_SetQuestLogRewardSpell},
};

}  // namespace

const TOOLTIPMETHODROWS g_tooltipSpellMethods = {kSpellMethods, int(std::size(kSpellMethods))};
