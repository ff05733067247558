// Spell, buff and talent tooltips: the spell's name, rank and skill line,
// its cost, cast and recast times, range, reagents, tools, the equipment and
// form it needs, the cooldown left, chance lines and its description with
// its values filled in; an aura's description or its effects; a talent's
// ranks and prerequisites; and who an effect hits. Reagent, tool, creature
// and game-object names wait for their cache records: the tooltip shows at
// once without them and is built again when the last one arrives.

#include <cmath>
#include <cstring>

#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "gameui/GameUI.h"
#include "gameui/chat/Chat.h"
#include "gameui/tooltips/TooltipSpellInternal.h"
#include "objects/Objects.h"
#include "spells/Spells.h"

using NVeltrax::CImVector;
using spelltip::Loc;
using tooltip::Text;

// Builds spell, aura and talent tooltips line by line from the client's tables and the active
// player's state. SetSpell stores its spell here and resets the count of outstanding records;
// ListItem raises that count for an item not cached yet, and the callbacks at the end lower it and
// call SetSpell again when it reaches zero. The stored id also lets a late answer for another
// spell be recognised and dropped. SetTalent and SetSpell share the rank count, the prerequisite
// lines and the description helper, while GetSpellTargetString only writes to a buffer and touches
// no tooltip.
uint32_t CGTooltip::m_spellID = 0;

namespace {

constexpr uint32_t kLineBytes = 128;
// ListItem and EquipmentText take no size and write up to this many bytes, so a buffer handed to
// them must be at least this large.
constexpr uint32_t kListBytes = 512;
constexpr uint32_t kDescriptionBytes = 1024;
constexpr uint32_t kModRecoveryTime = 11;
// Length of the rank arrays as they are walked here. Ranks shown to the player count from 1, array
// indexes from 0.
constexpr uint32_t kTalentRanks = 9;
constexpr uint32_t kBagsAndPack = BAGSEARCH_BAGS | BAGSEARCH_PACK;

// Indexed by the spell's power type, 0 to 4. Callers check that range first and use the health
// text for any other value.
const char* const kCostNames[5] = {"MANA_COST", "RAGE_COST", "FOCUS_COST", "ENERGY_COST", "HAPPINESS_COST"};
const char* const kUseAllNames[5] = {"SPELL_USE_ALL_MANA", "SPELL_USE_ALL_RAGE", "SPELL_USE_ALL_FOCUS",
                                     "SPELL_USE_ALL_ENERGY", "SPELL_USE_ALL_HAPPINESS"};

CGPlayer_C* ActivePlayer() {
    const uint64_t guid = ClntObjMgrGetActivePlayer();
    CGObject_C* object = guid != 0 ? OBJECT_PTR(guid) : nullptr;
    // Null covers both no active player and an object that isn't a player, so callers have to test
    // the result.
    return object != nullptr && object->IsA(TYPE_PLAYER) ? static_cast<CGPlayer_C*>(object) : nullptr;
}

uint32_t UnitByte(const CGUnit_C* unit, uint32_t field, uint32_t index) {
    // Picks one byte of a packed field, counted from the lowest: for 0x00000403, index 0 gives 3
    // and index 1 gives 4.
    return (unit->GetUnitField(field) >> (8 * index)) & 0xFFu;
}

float FieldFloat(uint32_t bits) {
    float value = 0.0f;
    // The field holds the bits of a float, so they are copied rather than converted: 0x41200000
    // becomes 10.0, where a cast would give 1092616192.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint32_t UnspentTalentPoints(const CGPlayer_C* player) { return player->GetPlayerField(PLAYER_CHARACTER_POINTS1); }

CGBag_C* Bags(CGPlayer_C* player) { return static_cast<CGBag_C*>(player->GetBag()); }

/// The talent's ranks: the highest rank with a spell and the highest known
/// one (0 when none), both counted from 1.
void TalentRanks(const CGPlayer_C* player, const TalentRec* talent, uint32_t* current, uint32_t* maximum) {
    *current = 0;
    *maximum = 0;
    // Walks from the top rank down, so the first filled slot is the maximum and the first known
    // spell the current rank. With five ranks filled and the second known, the result is 2 of 5.
    // The unsigned counter stops at 0 and never wraps.
    for (uint32_t rank = kTalentRanks; rank >= 1; --rank) {
        const int32_t spell = talent->m_SpellRank[rank - 1];
        if (spell == 0) {
            continue;
        }
        if (*maximum == 0) {
            *maximum = rank;
        }
        if (*current == 0 && player->IsSpellKnown(spell)) {
            *current = rank;
        }
    }
}

/// A seconds or minutes line of a duration in milliseconds.
void TimeText(char* out, uint32_t size, int32_t ms, const char* minutes, const char* seconds) {
    // The value keeps its fraction: 90000 ms gives 1.5 to the minutes text, and 1500 ms gives 1.5
    // to the seconds text.
    if (ms >= 60000) {
        tooltip::Format(out, size, minutes, double(float(ms / 60000.0)));
    } else {
        tooltip::Format(out, size, seconds, double(float(ms / 1000.0)));
    }
}

/// Appends an entry of a reagent or tool list; false when its record is not
/// cached yet (it is asked for and counted).
bool ListItem(char* list, const SpellRec* spell, int32_t item, int32_t count, const char* heading, bool* missing,
              CGPlayer_C* player) {
    // The spell's id travels in the query GUID, whose low 32 bits the callback compares with
    // m_spellID. The address passed as the parameter is only tested for null there.
    const ItemStats_C* rec = g_itemDBCache.GetRecord(item, spelltip::QueryGUID(spell->m_ID),
                                                     TooltipSpellItemStatsCallback, &CGTooltip::m_spellID);
    if (rec == nullptr) {
        ++spelltip::Outstanding();
        return false;
    }
    // The heading goes in front of the first entry that is actually written, so it still appears
    // when earlier items were skipped for want of a record.
    QStrPack(list, list[0] == '\0' ? Text(heading) : ", ", kListBytes);
    const char* name = rec->m_name[0] != nullptr ? rec->m_name[0] : "";
    char entry[kLineBytes];
    if (count > 1) {
        QStrPrintf(entry, sizeof entry, "%s (%d)", name, count);
    } else {
        QStrCopy(entry, name, sizeof entry);
    }
    const bool have = Bags(player)->FindItemOfType(item, kBagsAndPack) != nullptr;
    // The flag is only ever raised here, so one variable can be carried across several calls. The
    // color code opened for an item the player lacks must be closed after the entry, or the red
    // would run on into the following ones.
    if (!have) {
        *missing = true;
        QStrPack(list, "|cffff2020", kListBytes);
    }
    QStrPack(list, entry, kListBytes);
    if (!have) {
        QStrPack(list, "|r", kListBytes);
    }
    return true;
}

/// The text of the equipment a spell needs: the mask's own name when the
/// tables have one, else the subclass names of the mask.
void EquipmentText(char* out, int32_t itemClass, uint32_t mask) {
    out[0] = '\0';
    for (int32_t r = 0; r < g_itemSubClassMaskDB.GetNumRecords(); ++r) {
        const ItemSubClassMaskRec* rec = g_itemSubClassMaskDB.GetRecordByIndex(r);
        // Needs the exact mask. A mask that merely contains the record's bits falls through to the
        // list of single names below.
        if (rec->m_classID == itemClass && rec->m_SubClassMask == mask) {
            QStrCopy(out, Loc(rec->m_Name), kListBytes);
            return;
        }
    }
    for (int32_t r = 0; r < g_itemSubClassDB.GetNumRecords(); ++r) {
        const ItemSubClassRec* rec = g_itemSubClassDB.GetRecordByIndex(r);
        // The range test has to come before the shift, since shifting a 32-bit value by a negative
        // count or by 32 and more is undefined. With mask 0x5, subclasses 0 and 2 are listed.
        if (rec->m_classID != itemClass || rec->m_subClassID < 0 || rec->m_subClassID >= 32 ||
            (mask & (1u << rec->m_subClassID)) == 0) {
            continue;
        }
        const char* name = Loc(rec->m_ListName)[0] != '\0' ? Loc(rec->m_ListName) : Loc(rec->m_DisplayName);
        if (out[0] != '\0') {
            QStrPack(out, ", ", kListBytes);
        }
        QStrPack(out, name, kListBytes);
    }
}

void Describe(CGTooltip* tip, const SpellRec* spell, bool pet, const CImVector& color) {
    char text[kDescriptionBytes];
    // Unlike the aura text in SetBuff, this passes caster level 0 and a count of 1.
    SpellParserParseText(spell, text, sizeof text, pet, 0, false, 1, false);
    tip->AddLine(text, nullptr, color, color, 1);
}

/// Rebuilds the game tooltip's spell once the last record it waited for is in.
void SpellRecordArrived(const uint64_t& guid, void* param, bool found) {
    // An answer for a spell that is no longer the stored one is ignored, so it can't lower the
    // count that now belongs to another spell.
    if (!found || param == nullptr || uint32_t(guid) != CGTooltip::m_spellID) {
        return;
    }
    uint32_t& outstanding = spelltip::Outstanding();
    // The count is unsigned; without this test a surplus answer would wrap it to a huge value and
    // the rebuild would never come.
    if (outstanding != 0) {
        --outstanding;
    }
    CGTooltip* tip = CGTooltip::GetGameTooltip();
    // Rebuilding waits for the last record, so several answers cause one rebuild. SetSpell resets
    // the count itself and counts again whatever is still not cached.
    if (outstanding == 0 && tip != nullptr) {
        tip->SetSpell(CGTooltip::m_spellID, 0, 0, 0, nullptr);
        tip->CalculateSize();
    }
}

}  // namespace

// Returns true only when a cooldown or chance line was added, so false doesn't mean that nothing
// is shown. The compact form swaps most detail for the name's subtext, and shows requirements
// chiefly when they aren't met.
bool CGTooltip::SetSpell(uint32_t spellId, int compact, uint32_t cooldown, int pet, const TalentRec* talent) {
    CGPlayer_C* player = ActivePlayer();
    const SpellRec* spell = spellId != 0 ? g_spellDB.GetRecord(int32_t(spellId)) : nullptr;
    // Leaves before anything is changed, so the former lines and the stored spell id stay as they
    // were.
    if (player == nullptr || spell == nullptr) {
        return false;
    }
    // Each lookup depends on the one before and may give null; the skill line is shown only if the
    // whole chain succeeds.
    const SkillLineAbilityRec* ability = player->LookupAbility(spell->m_ID);
    const SkillLineRec* skillLine = ability != nullptr ? g_skillLineDB.GetRecord(ability->m_SkillLine) : nullptr;
    const SkillRaceClassInfoRec* info =
        skillLine != nullptr ? SpellTableLookupInfo(UnitByte(player, UNIT_FIELD_BYTES_0, 0),
                                                    UnitByte(player, UNIT_FIELD_BYTES_0, 1), skillLine->m_ID)
                             : nullptr;
    uint32_t currentRank = 0, maxRank = 0;
    if (talent != nullptr) {
        TalentRanks(player, talent, &currentRank, &maxRank);
    }
    // The id and the zeroed count must be set before the reagent and tool lists are built, because
    // ListItem adds to this count and its callback checks this id.
    m_spellID = spellId;
    spelltip::Outstanding() = 0;
    SetPadding(0.0f);
    ClearLines();
    bool result = false;
    char line[kLineBytes], right[kLineBytes];
    const char* name = Loc(spell->m_Name);
    AddLine(name, nullptr, TOOLTIP_COLOR_WHITE, TOOLTIP_COLOR_WHITE, 0);
    if (compact) {
        AddLine(Loc(spell->m_NameSubtext), nullptr, TOOLTIP_COLOR_GREY, TOOLTIP_COLOR_GREY, 0);
    }
    bool prereqsMet = true;
    if (talent != nullptr) {
        tooltip::Format(line, sizeof line, "TOOLTIP_TALENT_RANK", currentRank, maxRank);
        AddLine(line, nullptr, TOOLTIP_COLOR_WHITE, TOOLTIP_COLOR_WHITE, 0);
        // Prerequisites matter only before the first rank is learned. The call adds its own red
        // lines, so its place here decides where they appear.
        if (currentRank == 0) {
            prereqsMet = AddTalentPrereqs(talent);
        }
    }
    // Skill line on the left, cost on the right.
    line[0] = right[0] = '\0';
    // The skill line is left out when it would merely repeat the spell's name.
    if (!compact && talent == nullptr && skillLine != nullptr && info != nullptr && (info->m_Flags & 0x2) == 0 &&
        QStrCmpI(Loc(skillLine->m_DisplayName), name) != 0) {
        tooltip::Format(line, sizeof line, "SPELL_SKILL_LINE", Loc(skillLine->m_DisplayName));
    }
    const int32_t power = spell->m_PowerType;
    if (!compact) {
        // A display divisor of 0 is replaced by 1, so the divisions below can't divide by zero.
        // With a divisor of 10, a raw cost of 150 is shown as 15.
        const uint32_t mod = Spell_C_GetPowerDisplayMod(power) != 0 ? Spell_C_GetPowerDisplayMod(power) : 1;
        // A negative cost shows none (it would read as a huge one divided unsigned).
        const int32_t rawCost = Spell_C_GetManaCost(spell->m_ID, pet);
        const int32_t rawPerSecond = Spell_C_GetManaCostPerSecond(spell->m_ID, pet);
        const uint32_t cost = rawCost > 0 ? uint32_t(rawCost) / mod : 0;
        const uint32_t perSecond = rawPerSecond > 0 ? uint32_t(rawPerSecond) / mod : 0;
        const char* costName = power >= 0 && power < 5 ? kCostNames[power] : "HEALTH_COST";
        if (int32_t(cost) > 0 || int32_t(perSecond) > 0) {
            if (int32_t(perSecond) > 0) {
                char perTime[64];
                // The key is put together from the cost name, such as MANA_COST_PER_TIME, so a
                // text under that name has to exist for each cost.
                QStrPrintf(perTime, sizeof perTime, "%s_PER_TIME", costName);
                tooltip::Format(right, sizeof right, perTime, int32_t(cost), int32_t(perSecond));
            } else {
                tooltip::Format(right, sizeof right, costName, int32_t(cost));
            }
        }
    }
    // Without a skill line the cost moves over to the left column.
    if (line[0] == '\0') {
        AddLine(right, nullptr, TOOLTIP_COLOR_WHITE, TOOLTIP_COLOR_WHITE, 0);
    } else {
        AddLine(line, right, TOOLTIP_COLOR_WHITE, TOOLTIP_COLOR_WHITE, 0);
    }
    // Recast time.
    int32_t recast = spell->m_RecoveryTime, category = spell->m_CategoryRecoveryTime;
    // The modifiers are applied only to the player's own spells; a pet's recast times stay as the
    // table gives them.
    if (!pet) {
        Spell_C_ModifySpellValue(spell, recast, kModRecoveryTime);
        Spell_C_ModifySpellValue(spell, category, kModRecoveryTime);
    }
    // The longer of the two times is the one that counts: 8000 and 10000 give 10000. It is worked
    // out for the compact form too, because the cooldown line further down depends on it.
    recast = recast > category ? recast : category;
    const uint32_t attributes = spell->m_Attributes;
    // Either of the two bits, 0x400 or 0x4, is enough.
    const bool nextSwing = (attributes & 0x404) != 0;
    bool passive = false;
    if (!compact) {
        const int32_t first = spell->m_Effect[0];
        // A passive spell gets no cast, recast or range line, and the flag is needed again for the
        // chance lines. Effect 78 skips those lines as well but isn't marked passive.
        if (first == 47 || (attributes & 0x40) != 0) {
            passive = true;
        } else if (first != 78) {
            const int32_t cast = Spell_C_GetCastTime(spell->m_ID, pet);
            if (cast > 0) {
                if ((attributes & 0x2) != 0) {
                    tooltip::Format(line, sizeof line, "SPELL_CAST_TIME_RANGED", double(float(cast / 1000.0)));
                } else {
                    TimeText(line, sizeof line, cast, "SPELL_CAST_TIME_MIN", "SPELL_CAST_TIME_SEC");
                }
            } else {
                QStrCopy(line,
                         Text(nextSwing                 ? "SPELL_ON_NEXT_SWING"
                              : (attributes & 0x2) != 0 ? "SPELL_ON_NEXT_RANGED"
                                                        : "SPELL_CAST_TIME_INSTANT"),
                         sizeof line);
            }
            // The buffer still holds the cost from above, which would show up again beside the
            // cast time if there were no recast.
            right[0] = '\0';
            if (recast > 0) {
                TimeText(right, sizeof right, recast, "SPELL_RECAST_TIME_MIN", "SPELL_RECAST_TIME_SEC");
            }
            AddLine(line, right, TOOLTIP_COLOR_WHITE, TOOLTIP_COLOR_WHITE, 0);
            if (!nextSwing) {
                float minimum = 0.0f, maximum = 0.0f;
                Spell_C_GetMinMaxRange(spell->m_ID, minimum, maximum);
                if (maximum > 0.0f) {
                    char range[32];
                    // A range from 8 to 35 reads "8-35"; without a minimum it is just "35".
                    // Fractions are cut off, not rounded.
                    if (minimum > 0.0f) {
                        QStrPrintf(range, sizeof range, "%d-%d", QSaturate<int32_t>(std::trunc(double(minimum))),
                                   QSaturate<int32_t>(std::trunc(double(maximum))));
                    } else {
                        QStrPrintf(range, sizeof range, "%d", QSaturate<int32_t>(std::trunc(double(maximum))));
                    }
                    tooltip::Format(line, sizeof line, "SPELL_RANGE", range);
                    AddLine(line, nullptr, TOOLTIP_COLOR_WHITE, TOOLTIP_COLOR_WHITE, 0);
                }
            }
        }
    }
    // Reagents and tools; the compact form shows them only while something is missing.
    bool missing = false;
    char list[kListBytes] = "";
    for (uint32_t i = 0; i < 8; ++i) {
        if (spell->m_Reagent[i] > 0) {
            ListItem(list, spell, spell->m_Reagent[i], spell->m_ReagentCount[i], "SPELL_REAGENTS", &missing, player);
        }
    }
    // The list stays empty when the spell has no reagents or none of their records is cached yet,
    // and then no line is added.
    if (list[0] != '\0' && (missing || !compact)) {
        AddLine(list, nullptr, TOOLTIP_COLOR_WHITE, TOOLTIP_COLOR_WHITE, 1);
    }
    list[0] = '\0';
    for (uint32_t i = 0; i < 2; ++i) {
        if (spell->m_Totem[i] > 0) {
            ListItem(list, spell, spell->m_Totem[i], 1, "SPELL_TOTEMS", &missing, player);
        }
    }
    if (list[0] != '\0' && (missing || !compact)) {
        AddLine(list, nullptr, TOOLTIP_COLOR_WHITE, TOOLTIP_COLOR_WHITE, 1);
    }
    // Equipment.
    const int32_t itemClass = spell->m_EquippedItemClass;
    const uint32_t subclassMask = spell->m_EquippedItemSubclassMask;
    // Class 0 is valid here, so only a negative class means that no equipment is needed.
    if ((spell->m_Targets & 0x10) == 0 && itemClass >= 0 && subclassMask != 0) {
        EquipmentText(list, itemClass, subclassMask);
        uint64_t foundGuid = 0;
        int32_t foundSlot = 0;
        bool equipped = Bags(player)->FindItemOfClass(itemClass, int32_t(subclassMask), foundGuid, foundSlot,
                                                      BAGSEARCH_EQUIPMENT) != nullptr;
        // For item class 2, a match counts only in slot 15 or 17; found anywhere else, the
        // requirement is treated as not met.
        if (equipped && itemClass == 2) {
            equipped = foundSlot == 15 || foundSlot == 17;
        }
        // The full form shows the line in white or red; the compact form shows it only when the
        // requirement isn't met.
        if (list[0] != '\0' && (!equipped || !compact)) {
            char wide[kListBytes];
            tooltip::Format(wide, sizeof wide, compact ? "SPELL_EQUIPPED_ITEM_NOSPACE" : "SPELL_EQUIPPED_ITEM", list);
            const CImVector& color = equipped ? TOOLTIP_COLOR_WHITE : TOOLTIP_COLOR_RED;
            AddLine(wide, nullptr, color, color, 1);
        }
    }
    // Form.
    const uint32_t forms = spell->m_ShapeshiftMask;
    if (forms != 0) {
        list[0] = '\0';
        const bool anyForm = (spell->m_AttributesExB & 0x80000) != 0;
        if (!anyForm) {
            for (uint32_t bit = 0; bit < 32; ++bit) {
                const SpellShapeshiftFormRec* form =
                    (forms & (1u << bit)) != 0 ? g_spellShapeshiftFormDB.GetRecord(int32_t(bit)) : nullptr;
                if (form != nullptr && Loc(form->m_Name)[0] != '\0') {
                    if (list[0] != '\0') {
                        QStrPack(list, ", ", kListBytes);
                    }
                    QStrPack(list, Loc(form->m_Name), kListBytes);
                }
            }
        }
        const uint32_t current = UnitByte(player, UNIT_FIELD_BYTES_1, 2);
        // The current form counts from 1 and the mask's bits from 0, so form 5 tests bit 0x10.
        // Zero means no form, and the range test keeps the shift valid.
        const bool satisfied =
            (current != 0 && current <= 32 && (forms & (1u << (current - 1))) != 0) || (anyForm && current == 0);
        if (list[0] != '\0' && (!satisfied || !compact)) {
            char wide[kListBytes];
            tooltip::Format(wide, sizeof wide, compact ? "SPELL_REQUIRED_FORM_NOSPACE" : "SPELL_REQUIRED_FORM", list);
            const CImVector& color = satisfied ? TOOLTIP_COLOR_WHITE : TOOLTIP_COLOR_RED;
            AddLine(wide, nullptr, color, color, 0);
        }
    }
    // Cooldown left.
    if (cooldown != 0 && recast >= 60000) {
        // Reached only for spells whose recast is at least a minute. Minutes are rounded up, so
        // 60000 ms gives 1 and 60001 ms gives 2, while below a minute the seconds are cut off:
        // 59999 ms gives 59.
        if (cooldown >= 60000) {
            tooltip::Format(line, sizeof line, "ITEM_COOLDOWN_TIME", int32_t((cooldown - 1) / 60000 + 1));
        } else {
            tooltip::Format(line, sizeof line, "ITEM_COOLDOWN_TIME_SEC", int32_t(cooldown / 1000));
        }
        AddLine(line, nullptr, TOOLTIP_COLOR_WHITE, TOOLTIP_COLOR_WHITE, 0);
        result = true;
    }
    // The compact form ends here, without chances, description or the learn hint.
    if (compact) {
        ShowTooltip();
        return result;
    }
    // Chances.
    const int32_t first = spell->m_Effect[0];
    // Effects 20, 22 and 23 give a chance line only on a passive spell; effect 78 gives one
    // regardless. The text key and the player field below are chosen by the same tests and must be
    // kept in step.
    if (first == 78 || (passive && (first == 20 || first == 22 || first == 23))) {
        const char* key = first == 20   ? "CHANCE_TO_DODGE"
                          : first == 22 ? "CHANCE_TO_PARRY"
                          : first == 23 ? "CHANCE_TO_BLOCK"
                                        : "CHANCE_TO_CRIT";
        const uint32_t field = first == 20   ? PLAYER_DODGE_PERCENTAGE
                               : first == 22 ? PLAYER_PARRY_PERCENTAGE
                               : first == 23 ? PLAYER_BLOCK_PERCENTAGE
                                             : PLAYER_CRIT_PERCENTAGE;
        tooltip::Format(line, sizeof line, key, double(FieldFloat(player->GetPlayerField(field))));
        AddLine(line, nullptr, TOOLTIP_COLOR_WHITE, TOOLTIP_COLOR_WHITE, 0);
        result = true;
    }
    if ((spell->m_AttributesEx & 0x2) != 0) {
        const char* key = power >= 0 && power < 5 ? kUseAllNames[power] : "SPELL_USE_ALL_HEALTH";
        AddLine(Text(key), nullptr, TOOLTIP_COLOR_WHITE, TOOLTIP_COLOR_WHITE, 0);
    }
    if (Loc(spell->m_Description)[0] != '\0') {
        Describe(this, spell, pet != 0, TOOLTIP_COLOR_DEFAULT);
    }
    // Offered only if the prerequisites hold, a point is free and a further rank exists. For a
    // talent already learned, prereqsMet is still true from its initial value.
    if (talent != nullptr && prereqsMet && UnspentTalentPoints(player) > 0 && currentRank != maxRank) {
        AddLine(Text("TOOLTIP_TALENT_LEARN"), nullptr, TOOLTIP_COLOR_GREEN, TOOLTIP_COLOR_GREEN, 0);
    }
    // Shown last, once all the lines are in.
    ShowTooltip();
    return result;
}

// Only fills in the lines and makes no call to ShowTooltip itself, unlike SetSpell and SetTalent.
// An unknown spell leaves the old content standing.
void CGTooltip::SetBuff(uint32_t spellId, uint32_t casterLevel, uint32_t count, uint32_t effectMask) {
    const SpellRec* spell = spellId != 0 ? g_spellDB.GetRecord(int32_t(spellId)) : nullptr;
    if (spell == nullptr) {
        return;
    }
    SetPadding(0.0f);
    ClearLines();
    const SpellDispelTypeRec* dispel =
        spell->m_DispelType != 0 ? g_spellDispelTypeDB.GetRecord(spell->m_DispelType) : nullptr;
    AddLine(Loc(spell->m_Name), dispel != nullptr ? Loc(dispel->m_Name) : nullptr, TOOLTIP_COLOR_DEFAULT,
            TOOLTIP_COLOR_DEFAULT, 0);
    char text[kDescriptionBytes];
    // A written aura description replaces the effect list entirely, hence the early return.
    if (Loc(spell->m_AuraDescription)[0] != '\0') {
        SpellParserParseText(spell, text, sizeof text, false, casterLevel, true, int32_t(count), true);
        AddLine(text, nullptr, TOOLTIP_COLOR_WHITE, TOOLTIP_COLOR_WHITE, 1);
        return;
    }
    // Without a description, each used effect is described by itself; one that yields no text adds
    // no line.
    for (uint32_t e = 0; e < 3; ++e) {
        if (spell->m_Effect[e] == 0) {
            continue;
        }
        GetSpellEffectString(text, sizeof text, spell, e, casterLevel, 0, TOOLTIP_DETAIL_GENERAL);
        if (text[0] != '\0') {
            // The bits run downwards: effect 0 tests 0x8, effect 1 tests 0x4 and effect 2 tests
            // 0x2. An effect whose bit is clear is still listed, but in grey.
            const CImVector& color = (effectMask & (0x8u >> e)) != 0 ? TOOLTIP_COLOR_WHITE : TOOLTIP_COLOR_GREY;
            AddLine(text, nullptr, color, color, 1);
        }
    }
}

void CGTooltip::SetTalent(const TalentRec* talent) {
    CGPlayer_C* player = ActivePlayer();
    if (talent == nullptr || player == nullptr) {
        return;
    }
    uint32_t currentRank = 0, maxRank = 0;
    TalentRanks(player, talent, &currentRank, &maxRank);
    // With current rank 2, the current spell is at index 1 and the next one at index 2, so
    // currentRank serves unchanged as the index of the next rank. At the maximum rank there is no
    // next.
    const SpellRec* current = currentRank != 0 ? g_spellDB.GetRecord(talent->m_SpellRank[currentRank - 1]) : nullptr;
    const SpellRec* next = currentRank < maxRank ? g_spellDB.GetRecord(talent->m_SpellRank[currentRank]) : nullptr;
    // Nothing has been cleared yet, so the tooltip keeps its former content.
    if (current == nullptr && next == nullptr) {
        return;
    }
    const bool points = UnspentTalentPoints(player) > 0;
    // The next rank of a learned talent is shown only while there is a point to spend. An
    // unlearned talent keeps it, as it is all there is to show.
    if (current != nullptr && !points) {
        next = nullptr;
    }
    SetPadding(0.0f);
    ClearLines();
    AddLine(Loc((current != nullptr ? current : next)->m_Name), nullptr, TOOLTIP_COLOR_WHITE, TOOLTIP_COLOR_WHITE, 0);
    char line[kLineBytes];
    tooltip::Format(line, sizeof line, "TOOLTIP_TALENT_RANK", currentRank, maxRank);
    AddLine(line, nullptr, TOOLTIP_COLOR_WHITE, TOOLTIP_COLOR_WHITE, 0);
    // A learned rank skips the check. Otherwise the call also adds the unmet requirements, which
    // therefore stand between the rank line and the description.
    const bool prereqsMet = current != nullptr || AddTalentPrereqs(talent);
    bool described = false;
    // Either entry may be null, and a spell without a description is skipped together with its
    // spacer and heading.
    for (const SpellRec* spell : {current, next}) {
        if (spell == nullptr || Loc(spell->m_Description)[0] == '\0') {
            continue;
        }
        // The blank line goes in only between two descriptions, never before the first.
        if (described) {
            AddLine(" ", nullptr, TOOLTIP_COLOR_DEFAULT, TOOLTIP_COLOR_DEFAULT, 0);
        }
        if (spell == next && current != nullptr && points) {
            AddLine(Text("TOOLTIP_TALENT_NEXT_RANK"), nullptr, TOOLTIP_COLOR_WHITE, TOOLTIP_COLOR_WHITE, 0);
        }
        Describe(this, spell, false, TOOLTIP_COLOR_DEFAULT);
        described = true;
    }
    if (prereqsMet && points && currentRank != maxRank) {
        AddLine(Text("TOOLTIP_TALENT_LEARN"), nullptr, TOOLTIP_COLOR_GREEN, TOOLTIP_COLOR_GREEN, 0);
    }
    ShowTooltip();
}

// Adds a red line for an unmet requirement and returns whether all are met. It clears and shows
// nothing, so the caller has to prepare the tooltip first and show it afterwards.
bool CGTooltip::AddTalentPrereqs(const TalentRec* talent) {
    CGPlayer_C* player = ActivePlayer();
    if (talent == nullptr || player == nullptr) {
        return false;
    }
    bool met = true;
    char line[256];
    for (uint32_t i = 0; i < 3; ++i) {
        const TalentRec* prereq =
            talent->m_PrereqTalent[i] != 0 ? g_talentDB.GetRecord(talent->m_PrereqTalent[i]) : nullptr;
        if (prereq == nullptr) {
            continue;
        }
        // Counts from 0, so it is used directly as an index; a value outside the array means that
        // this prerequisite is skipped.
        const int32_t required = talent->m_PrereqRank[i];
        if (required < 0 || required >= int32_t(kTalentRanks)) {
            continue;
        }
        bool known = false;
        int32_t last = 0;
        // Any rank from the required one up will do. With index 2 required of five ranks, indexes
        // 2, 3 and 4 are tried in turn, stopping at the first known or superseded spell. If none
        // is known, last holds the highest rank, whose name goes into the line.
        for (int32_t rank = required; rank < int32_t(kTalentRanks) && prereq->m_SpellRank[rank] != 0 && !known;
             ++rank) {
            last = prereq->m_SpellRank[rank];
            known = player->IsSpellKnown(last) || player->IsSpellSuperceded(last);
        }
        if (known) {
            continue;
        }
        // Set before the spell is looked up, so the requirement counts as unmet even when there is
        // no name to print.
        met = false;
        const SpellRec* spell = last != 0 ? g_spellDB.GetRecord(last) : nullptr;
        if (spell != nullptr) {
            line[0] = '\0';
            // The rank is turned back into a count from 1: index 4 reads as 5. The same number
            // goes to the text lookup and into the text itself.
            QStrFormatText(line, sizeof line, Text("TOOLTIP_TALENT_PREREQ", required + 1), required + 1,
                           Loc(spell->m_Name));
            AddLine(line, nullptr, TOOLTIP_COLOR_RED, TOOLTIP_COLOR_RED, 0);
        }
    }
    // The first tier, 0, asks for no points, so its tab isn't looked up at all.
    const TalentTabRec* tab = talent->m_TierID > 0 ? g_talentTabDB.GetRecord(talent->m_TabID) : nullptr;
    if (tab != nullptr) {
        // Five points in the same tab for each tier above the first: tier 3 needs 15.
        const int32_t needed = talent->m_TierID * 5;
        if (int32_t(spelltip::TalentPointsSpent(talent->m_TabID)) < needed) {
            tooltip::Format(line, sizeof line, "TOOLTIP_TALENT_TIER_POINTS", needed, Loc(tab->m_Name));
            AddLine(line, nullptr, TOOLTIP_COLOR_RED, TOOLTIP_COLOR_RED, 0);
            met = false;
        }
    }
    return met;
}

void CGTooltip::GetSpellTargetString(char* buffer, uint32_t size, const SpellRec* spell, uint32_t e) {
    if (buffer == nullptr || size == 0) {
        return;
    }
    // Emptied before the other checks, so that the early returns below leave a valid empty string.
    buffer[0] = '\0';
    if (spell == nullptr || e >= 3) {
        return;
    }
    const SpellRadiusRec* radiusRec = g_spellRadiusDB.GetRecord(spell->m_EffectRadiusIndex[e]);
    // A radius below 1 becomes 0, as does a missing record, and both then count as no radius.
    const int32_t radius = radiusRec != nullptr ? QSaturate<int32_t>(std::trunc(double(radiusRec->m_Radius))) : 0;
    // The number that ends up in the text key; -1 means that no target has been recognised yet.
    int32_t kind = -1;
    bool casterCentred = false, cone = false;
    // The second target overrides the kind set by the first, but the two flags stay once raised.
    // Targets 22 and 16 give kind 13 from the second and the caster as centre from the first.
    for (const int32_t target : {spell->m_ImplicitTargetA[e], spell->m_ImplicitTargetB[e]}) {
        switch (target) {
            case 1:
                kind = 0;
                casterCentred = true;
                break;
            case 2:
            case 6: kind = 3; break;
            case 3:
            case 21:
            case 45: kind = 2; break;
            case 4:
            case 35: kind = 4; break;
            case 5: kind = 8; break;
            case 7:
                kind = 12;
                casterCentred = true;
                break;
            case 8: kind = 12; break;
            case 13: kind = 9; break;
            case 14: kind = 10; break;
            case 15:
                kind = 13;
                casterCentred = true;
                break;
            case 16: kind = 13; break;
            case 20:
                // The same target reads differently with and without a radius: 14 with one, 11
                // without.
                kind = radius != 0 ? 14 : 11;
                casterCentred = true;
                break;
            case 22: casterCentred = true; break;
            case 23:
            case 26: kind = 7; break;
            case 24:
                kind = 13;
                casterCentred = true;
                cone = true;
                break;
            case 25: kind = 1; break;
            case 27: kind = 15; break;
            default: break;
        }
    }
    // This effect decides the kind by itself, whatever the two targets said.
    if (spell->m_Effect[e] == 35) {
        kind = radius != 0 ? 14 : 11;
    }
    const uint32_t targets = spell->m_Targets;
    // The spell's target flags are consulted only if neither implicit target gave a kind.
    if (kind < 0) {
        static const struct {
            uint32_t mask;
            int32_t kind;
        } kFlags[] = {{0x1, 0}, {0x2, 1}, {0x8, 4}, {0x10, 5}, {0x60, 6}, {0x80, 3}, {0x100, 2}, {0x800, 7}};
        // The first match wins, so the order of the table matters: flags 0x12 match 0x2 before
        // 0x10 and give kind 1.
        for (const auto& f : kFlags) {
            if ((targets & f.mask) != 0) {
                kind = f.kind;
                break;
            }
        }
        if (kind < 0) {
            return;
        }
    }
    // Kind 0 with a maximum range of practically zero leaves the string empty. The comparison uses
    // a tiny tolerance instead of testing the float for equality.
    if (kind == 0) {
        const SpellRangeRec* range = g_spellRangeDB.GetRecord(spell->m_RangeIndex < 2 ? 1 : spell->m_RangeIndex);
        if (range != nullptr && std::fabs(range->m_RangeMax) < 2.384185791015625e-07f) {
            return;
        }
    }
    // Goes into the middle of the key: kind 5 gives SPELL_TARGET_TYPE5_DESC, or
    // SPELL_TARGET_TYPE_DEAD5_DESC with the flag set.
    const char* dead = (targets & 0x400) != 0 ? "_DEAD" : "";
    char name[64], fmt[64], target[kListBytes];
    target[0] = '\0';
    const uint32_t creatureMask = spell->m_TargetCreatureType;
    if (int32_t(creatureMask) > 0) {
        QStrPrintf(name, sizeof name, "SPELL_TARGET_CREATURE_TYPE%s%d_DESC", dead, kind);
        QStrCopy(fmt, Text(name), sizeof fmt);
        char types[kListBytes] = "";
        for (uint32_t bit = 0; bit < 32; ++bit) {
            if ((creatureMask & (1u << bit)) == 0) {
                continue;
            }
            const CreatureTypeRec* type = g_creatureTypeDB.GetRecord(int32_t(bit));
            if (types[0] != '\0') {
                QStrPack(types, ", ", sizeof types);
            }
            QStrPack(types, type != nullptr ? Loc(type->m_DisplayName) : "ERROR", sizeof types);
        }
        if (types[0] == '\0') {
            QStrCopy(types, "<invalid creature type>", sizeof types);
        }
        // A missing text is made visible as ERROR instead of leaving a gap in the sentence.
        if (fmt[0] == '\0') {
            QStrCopy(target, "ERROR", sizeof target);
        } else {
            QStrFormatText(target, sizeof target, fmt, types);
        }
    } else {
        QStrPrintf(name, sizeof name, "SPELL_TARGET_TYPE%s%d_DESC", dead, kind);
        QStrCopy(target, Text(name)[0] != '\0' ? Text(name) : "ERROR", sizeof target);
    }
    const int32_t chain = spell->m_EffectChainTargets[e];
    // Chain targets take precedence, so a spell that has both a chain and a radius doesn't mention
    // the radius.
    if (chain > 0) {
        QStrCopy(fmt, Text("SPELL_TARGET_CHAIN_TEMPLATE"), sizeof fmt);
        QStrFormatText(buffer, size, fmt, target, chain);
    } else if (radius != 0) {
        // Both templates get the same arguments in the same order: target, radius and centre.
        // Translated texts have to accept all three.
        QStrCopy(fmt, Text(cone ? "SPELL_TARGET_CONE_TEMPLATE" : "SPELL_TARGET_MULTIPLE_TEMPLATE"), sizeof fmt);
        QStrFormatText(buffer, size, fmt, target, radius,
                       Text(casterCentred ? "SPELL_TARGET_CENTER_CASTER" : "SPELL_TARGET_CENTER_LOC"));
    } else {
        QStrCopy(fmt, Text("SPELL_TARGET_TEMPLATE"), sizeof fmt);
        QStrFormatText(buffer, size, fmt, target);
    }
}

// The three callbacks differ only in the cache they serve. The record's own id is ignored, since
// the GUID already tells which spell was waiting.
void TooltipSpellItemStatsCallback(int32_t, const uint64_t& guid, void* param, bool found) {
    SpellRecordArrived(guid, param, found);
}

void TooltipSpellCreatureStatsCallback(int32_t, const uint64_t& guid, void* param, bool found) {
    SpellRecordArrived(guid, param, found);
}

void TooltipSpellGameObjectStatsCallback(int32_t, const uint64_t& guid, void* param, bool found) {
    SpellRecordArrived(guid, param, found);
}
