// The texts a trainer window shows for a service: its icon, description,
// the potential a skill step adds, the learned spell's statistics, effect
// lines and the stat lines of the item a recipe makes. Every interface text
// that takes values goes through the checked formatter.

#include <cstring>

#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "gameui/chat/Chat.h"
#include "gameui/panels/framework/PanelInternal.h"
#include "gameui/panels/skills/PanelSkillsInternal.h"
#include "gameui/tooltips/Tooltip.h"
#include "gameui/panels/skills/Skills.h"
#include "objects/Objects.h"
#include "spells/Spells.h"
#include "ui/FrameScript.h"

using namespace panelskills;
using Service = CGClassTrainer::TrainerServiceInfo;

namespace {

// Answers script calls about one trainer row with strings, numbers or nil on the Lua stack. Each
// call takes a row index from 1, finds the row and its spell, and most go on to the spell that
// this one teaches, since that holds the cost, range, effects and created item worth showing.
// Nothing is kept between calls: a text that needs an item not yet cached comes out shorter, as
// another text or as nil, and a later call can give the full answer. The return value of each
// script function is the number of values it pushed.
enum : int32_t {
    EFFECT_CREATE_ITEM = 24,
    EFFECT_LEARN_SPELL = 36,
    EFFECT_SKILL_STEP = 44,
    EFFECT_ENCHANT_ITEM = 53,
    EFFECT_ENCHANT_ITEM_TEMPORARY = 54,
    EFFECT_LEARN_PET = 57,
};
constexpr uint32_t kTradeSpell = 0x20;
constexpr uint32_t kPassive = 0x40;

// The row of the index argument among all rows, or null.
const Service* Row(lua_State* L, const char* usage) {
    const uint32_t index = panelinternal::CheckIndex(L, 1, usage);
    // Scripts count rows from 1 and GetService from 0. The test for 0 must come first, because 0 -
    // 1 would wrap to the largest unsigned value.
    return index >= 1 ? CGClassTrainer::GetService(index - 1) : nullptr;
}

// The first effect 36 or 57 of a spell, or -1.
int32_t LearnEffect(const SpellRec* spell) {
    // The null test sits in the loop condition, so a null spell runs no step and gives -1. Callers
    // can therefore pass on a failed lookup unchecked.
    for (uint32_t e = 0; spell != nullptr && e < 3; ++e) {
        if (spell->m_Effect[e] == EFFECT_LEARN_SPELL || spell->m_Effect[e] == EFFECT_LEARN_PET) {
            return int32_t(e);
        }
    }
    return -1;
}

// Follows the teaching effect to the spell it triggers. Null in gives null out, and so does a
// spell without such an effect.
const SpellRec* LearnedSpell(const SpellRec* spell, bool* pet = nullptr) {
    const int32_t e = LearnEffect(spell);
    // The flag is written on both outcomes, so a caller never reads a stale value; it is true only
    // when the first teaching effect is 57.
    if (pet != nullptr) {
        *pet = e >= 0 && spell->m_Effect[e] == EFFECT_LEARN_PET;
    }
    return e >= 0 ? RowSpell(spell->m_EffectTriggerSpell[e]) : nullptr;
}

// The item a learned recipe creates, asked from the cache with the
// trainer's callback; null until cached.
const ItemStats_C* CreatedItem(const SpellRec* learned) {
    // Only effect slot 0 is looked at: a recipe that creates its item from slot 1 or 2 counts as
    // making none. The null test has to stay in front of the two reads.
    if (learned == nullptr || (learned->m_Attributes & kTradeSpell) == 0 || learned->m_Effect[0] != EFFECT_CREATE_ITEM) {
        return nullptr;
    }
    return RecipeItem(learned->m_EffectItemType[0], RecipeQuery(learned->m_ID), CGClassTrainer::TrainerItemCallback);
}

// False means that the spell has no raw description, and out is then left untouched. True depends
// on the raw text alone, not on what the parser makes of it.
bool Describe(const SpellRec& spell, bool pet, char* out, uint32_t size) {
    const char* text = spell.m_Description.Get();
    if (text == nullptr || text[0] == '\0') {
        return false;
    }
    // The buffer starts as an empty string, so it is readable even if the parser writes nothing.
    out[0] = '\0';
    SpellParserParseText(&spell, out, size, pet, 0, false, 1, false);
    return true;
}

// A time in milliseconds as the instant, minutes or seconds text.
void TimeText(char* out, uint32_t size, int32_t ms, const char* instant, const char* minutes, const char* seconds) {
    if (ms <= 0) {
        QStrCopy(out, KeyText(instant), size);
    } else if (ms >= 60000) {
        // Whole division drops the remainder: 90000 ms shows 1 minute, 59999 ms shows 59 seconds.
        FormatKey(out, size, minutes, ms / 60000);
    } else {
        FormatKey(out, size, seconds, ms / 1000);
    }
}

}  // namespace

namespace panelskills {

/// A trade-skill trainer's recipe shows the icon of the item it makes.
int TrainerScript_GetTrainerServiceIcon(lua_State* L) {
    const Service* row = Row(L, "Usage: GetTrainerServiceIcon(index)");
    const SpellRec* spell = row != nullptr ? RowSpell(row->spell) : nullptr;
    if (spell == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    const SpellRec* learned = LearnedSpell(spell);
    // Both conditions on the learned spell matter: without one, or with no item in slot 0, the row
    // falls through to its own spell's icon. Other trainer types go there directly.
    if (CGClassTrainer::TrainerType() == 2 && learned != nullptr && learned->m_EffectItemType[0] != 0) {
        return PushItemIcon(L, RecipeItem(learned->m_EffectItemType[0], RecipeQuery(learned->m_ID),
                                               CGClassTrainer::TradeSkillItemCallback));
    }
    const SpellIconRec* icon = g_spellIconDB.GetRecord(spell->m_SpellIconID);
    PushStringOrNil(L, icon != nullptr ? icon->m_TextureFilename : nullptr);
    return 1;
}

/// A known talent shows the learned spell's description before its own.
int TrainerScript_GetTrainerServiceDescription(lua_State* L) {
    const Service* row = Row(L, "Usage: GetTrainerServiceDescription(index)");
    const SpellRec* spell = row != nullptr ? RowSpell(row->spell) : nullptr;
    if (spell == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    char text[1024];
    bool pet = false;
    const SpellRec* learned = LearnedSpell(spell, &pet);
    // Reading row here needs no null test, since a null row has already left through the null
    // spell above.
    const bool knownTalent = CGClassTrainer::TrainerType() == 1 && row->status == 2;
    if (!knownTalent && Describe(*spell, pet, text, sizeof text)) {
        lua_pushstring(L, text);
        return 1;
    }
    // Reached by a known talent, or by a service without a description of its own. The learned
    // spell's text comes first, then the text of the item it creates, if that is cached.
    if (learned != nullptr) {
        if (Describe(*learned, pet, text, sizeof text)) {
            lua_pushstring(L, text);
            return 1;
        }
        const ItemStats_C* item = CreatedItem(learned);
        if (item != nullptr && item->m_description != nullptr && item->m_description[0] != '\0') {
            lua_pushstring(L, item->m_description);
            return 1;
        }
    }
    // The fallback for a known talent whose learned spell gave no text. For any other row the
    // first attempt already found the description empty, so this one fails too and nil follows.
    if (Describe(*spell, spell->m_Effect[0] == EFFECT_LEARN_PET, text, sizeof text)) {
        lua_pushstring(L, text);
        return 1;
    }
    lua_pushnil(L);
    return 1;
}

int TrainerScript_GetTrainerServiceStepIncrease(lua_State* L) {
    const Service* row = Row(L, "Usage: GetTrainerServiceStepIncrease(index)");
    const SpellRec* spell = row != nullptr ? RowSpell(row->spell) : nullptr;
    int32_t e = -1;
    // The e < 0 condition stops at the first effect 44; without it a later slot would overwrite
    // the hit with -1.
    for (uint32_t k = 0; spell != nullptr && k < 3 && e < 0; ++k) {
        e = spell->m_Effect[k] == EFFECT_SKILL_STEP ? int32_t(k) : -1;
    }
    // Testing e first protects the read of row: e is 0 or more only if a spell, and thus a row,
    // was found. A used service has no increase left to show.
    if (e < 0 || row->status == 2) {
        lua_pushnil(L);
        return 1;
    }
    int32_t lo = 0, previous = 0, now = 0;
    // The required step supplies the points already reached. With no such spell, or none of its
    // effects being 44, previous stays 0 and the whole amount of this step counts as increase.
    const SpellRec* step = RowSpell(row->requiredStep);
    for (uint32_t k = 0; step != nullptr && k < 3; ++k) {
        if (step->m_Effect[k] == EFFECT_SKILL_STEP) {
            Spell_C_GetMinMaxPoints(step, k, lo, previous, 0, 0, 0);
            break;
        }
    }
    Spell_C_GetMinMaxPoints(spell, uint32_t(e), lo, now, 0, 0, 0);
    // Only the upper values are compared; lo just receives the lower ones. With now 3 and previous
    // 2 the increase is 1 and the text shows 5; with no previous step it is 3 and the text shows
    // 15.
    const int32_t increase = now - previous;
    const SkillLineRec* line = g_skillLineDB.GetRecord(spell->m_EffectMiscValue[e]);
    if (increase == 0 || line == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    char text[256];
    FormatKey(text, sizeof text, "INCREASE_POTENTIAL", line->m_DisplayName.Get(), 5 * increase);
    lua_pushstring(L, text);
    return 1;
}

// Pushes five values on every path, in fixed order: passive mark, cost, range, cast time,
// cooldown. An absent value must be pushed as nil, or the later ones would move to the wrong place
// in the script.
int TrainerScript_GetTrainerServiceSpellStats(lua_State* L) {
    const Service* row = Row(L, "Usage: GetTrainerServiceSpellStats(index)");
    const SpellRec* spell = row != nullptr ? RowSpell(row->spell) : nullptr;
    const SpellRec* learned = LearnedSpell(spell);
    if (learned == nullptr) {
        for (int i = 0; i < 5; ++i) {
            lua_pushnil(L);
        }
        return 5;
    }
    if ((spell->m_Attributes & kPassive) != 0) {
        lua_pushnumber(L, 1);
        for (int i = 0; i < 4; ++i) {
            lua_pushnil(L);
        }
        return 5;
    }
    lua_pushnil(L);
    char text[256];
    const int32_t cost = Spell_C_GetManaCost(learned->m_ID, 0);
    const int32_t perSecond = Spell_C_GetManaCostPerSecond(learned->m_ID, 0);
    if (perSecond > 0) {
        FormatKey(text, sizeof text, "TRAINER_MANA_COST_PER_TIME", cost, perSecond);
    } else {
        FormatKey(text, sizeof text, "TRAINER_MANA_COST", cost);
    }
    lua_pushstring(L, text);
    // An index of 0 or below falls back to record 1, as does the cast-time index further down.
    const SpellRangeRec* range = g_spellRangeDB.GetRecord(learned->m_RangeIndex > 1 ? learned->m_RangeIndex : 1);
    if (range != nullptr) {
        FormatKey(text, sizeof text, "TRAINER_RANGE", range->m_DisplayNameShort.Get(),
                  QSaturate<int32_t>(double(range->m_RangeMax)));
        lua_pushstring(L, text);
    } else {
        lua_pushnil(L);
    }
    const SpellCastTimesRec* cast =
        g_spellCastTimesDB.GetRecord(learned->m_CastingTimeIndex > 1 ? learned->m_CastingTimeIndex : 1);
    if (cast != nullptr) {
        // Worked out in 64 bits so the product cannot overflow, then raised to the minimum and
        // clamped before the cast back. Base 3000 with -100 per level at level 20 gives 1000; a
        // minimum of 1500 lifts it to 1500, shown as 1 second.
        int64_t time = int64_t(cast->m_Base) + int64_t(cast->m_PerLevel) * Spell_C_GetSpellLevel(learned->m_ID, 0);
        time = time < cast->m_Minimum ? cast->m_Minimum : time;
        time = time > INT32_MAX ? INT32_MAX : (time < INT32_MIN ? INT32_MIN : time);
        TimeText(text, sizeof text, int32_t(time), "TRAINER_CAST_TIME_INSTANT", "TRAINER_CAST_TIME_MIN",
                 "TRAINER_CAST_TIME_SEC");
        lua_pushstring(L, text);
    } else {
        lua_pushnil(L);
    }
    // The longer of the two waits is the one shown: 0 and 30000 give 30 seconds. If both are 0,
    // the instant text appears.
    const int32_t cooldown = learned->m_RecoveryTime > learned->m_CategoryRecoveryTime
                                 ? learned->m_RecoveryTime
                                 : learned->m_CategoryRecoveryTime;
    TimeText(text, sizeof text, cooldown, "TRAINER_COOLDOWN_TIME_INSTANT", "TRAINER_COOLDOWN_TIME_MIN",
             "TRAINER_COOLDOWN_TIME_SEC");
    lua_pushstring(L, text);
    return 5;
}

/// The learned spell's effect lines: its direct effects with their timing,
/// enchantments, targets and durations, then its lasting auras.
int TrainerScript_GetTrainerServiceEffects(lua_State* L) {
    const Service* row = Row(L, "Usage: GetTrainerServiceEffects(index)");
    bool pet = false;
    const SpellRec* learned = LearnedSpell(row != nullptr ? RowSpell(row->spell) : nullptr, &pet);
    if (learned == nullptr) {
        return 0;
    }
    const uint32_t level = uint32_t(Spell_C_GetSpellLevel(learned->m_ID, pet ? 1 : 0));
    // Stays empty when the spell has no duration record; the texts below that take a duration then
    // receive an empty string.
    char duration[64] = "";
    if (const SpellDurationRec* rec = g_spellDurationDB.GetRecord(learned->m_DurationIndex)) {
        // Grows with the level up to the maximum: 10000 plus 1000 per level at level 5 is 15000,
        // and a maximum of 12000 cuts it to 12 seconds. A result of 0 or less reads as lasting
        // until cancelled.
        int64_t d = int64_t(rec->m_Duration) + int64_t(rec->m_DurationPerLevel) * int64_t(level);
        d = d > rec->m_MaxDuration ? rec->m_MaxDuration : d;
        if (d <= 0) {
            QStrCopy(duration, KeyText("SPELL_DURATION_UNTIL_CANCELLED"), sizeof duration);
        } else if (d >= 60000) {
            FormatKey(duration, sizeof duration, "SPELL_DURATION_MIN", int32_t(d / 60000));
        } else {
            FormatKey(duration, sizeof duration, "SPELL_DURATION_SEC", int32_t(d / 1000));
        }
    }
    const bool passive = (learned->m_Attributes & kPassive) != 0;
    int pushed = 0;
    char line[128];
    // Every line must go through here, because pushed is the function's return value and tells Lua
    // how many strings to take. Lua copies the string, so line and head can be reused at once.
    const auto push = [&](const char* text) {
        lua_pushstring(L, text);
        ++pushed;
    };
    // One pass over the direct effects (auras false) or the aura effects.
    for (const bool auras : {false, true}) {
        char targets[3][128] = {"", "", ""};
        bool member[3] = {false, false, false};
        bool sameTarget = true;
        const char* firstTarget = nullptr;
        for (uint32_t e = 0; e < 3; ++e) {
            // An effect belongs to exactly one pass: effect code 0 is skipped in both, and a
            // nonzero aura code moves it to the second.
            member[e] = learned->m_Effect[e] != 0 && (learned->m_EffectAura[e] != 0) == auras;
            if (!member[e]) {
                continue;
            }
            CGTooltip::GetSpellTargetString(targets[e], sizeof targets[e], learned, e);
            // Targets are compared without regard to case against the first text that isn't empty.
            // Two equal targets are named once at the end of the pass; if one differs, they are
            // named effect by effect.
            if (firstTarget != nullptr && QStrCmpI(targets[e], firstTarget) != 0) {
                sameTarget = false;
            }
            if (firstTarget == nullptr && targets[e][0] != '\0') {
                firstTarget = targets[e];
            }
        }
        bool opened = false;
        for (uint32_t e = 0; e < 3; ++e) {
            if (!member[e]) {
                continue;
            }
            line[0] = '\0';
            if (auras) {
                CGTooltip::GetAuraEffectString(line, sizeof line, learned, e, level, pet, TOOLTIP_DETAIL_NORMAL);
            } else {
                CGTooltip::GetSpellEffectString(line, sizeof line, learned, e, level, pet, TOOLTIP_DETAIL_NORMAL);
            }
            if (line[0] == '\0') {
                continue;
            }
            // The heading waits for the first effect that yields a line, so a pass whose effects
            // have no text shows no heading.
            if (!opened) {
                opened = true;
                char head[128];
                if (auras) {
                    if (passive) {
                        QStrCopy(head, KeyText("SPELL_PASSIVE_EFFECT"), sizeof head);
                    } else {
                        FormatKey(head, sizeof head, "SPELL_LASTING_EFFECT", duration);
                    }
                    push(head);
                } else if (!passive) {
                    // Either bit of 0x404 is enough for the next-swing text, and it wins over 0x2
                    // when both are set.
                    const char* timing = (learned->m_Attributes & 0x404) != 0 ? "SPELL_ON_NEXT_SWING"
                                         : (learned->m_Attributes & 0x2) != 0 ? "SPELL_ON_NEXT_RANGED"
                                                                               : "SPELL_INSTANT_EFFECT";
                    QStrCopy(head, KeyText(timing), sizeof head);
                    push(head);
                }
            }
            push(line);
            const int32_t code = learned->m_Effect[e];
            // An enchanting effect is followed by the lines of its enchantment, up to three;
            // unused slots and empty texts are passed over.
            if (!auras && (code == EFFECT_ENCHANT_ITEM || code == EFFECT_ENCHANT_ITEM_TEMPORARY)) {
                const SpellItemEnchantmentRec* enchant = g_spellItemEnchantmentDB.GetRecord(learned->m_EffectMiscValue[e]);
                for (uint32_t k = 0; enchant != nullptr && k < 3; ++k) {
                    if (enchant->m_Effect[k] == 0) {
                        continue;
                    }
                    line[0] = '\0';
                    CGTooltip::GetItemEnchantString(line, sizeof line, enchant, k, TOOLTIP_DETAIL_NORMAL);
                    if (line[0] != '\0') {
                        push(line);
                    }
                }
            }
            if (!sameTarget && (auras || targets[e][0] != '\0')) {
                push(targets[e]);
            }
            // Among the direct effects only these three codes get a duration line of their own;
            // auras carry the duration in their heading.
            if (!auras && (code == 28 || code == 41 || code == 42)) {
                FormatKey(line, sizeof line, "SPELL_DURATION", duration);
                push(line);
            }
        }
        if (sameTarget && firstTarget != nullptr) {
            push(firstTarget);
        }
    }
    return pushed;
}

int TrainerScript_GetTrainerServiceItemStats(lua_State* L) {
    const Service* row = Row(L, "Usage: GetTrainerServiceItemStats(index)");
    // Nulls travel through the whole chain, so a bad index, a service that teaches nothing and an
    // uncached item all end in 0 values returned.
    const ItemStats_C* item = CreatedItem(LearnedSpell(row != nullptr ? RowSpell(row->spell) : nullptr));
    return item != nullptr ? PushItemStatLines(L, *item) : 0;
}

}  // namespace panelskills
