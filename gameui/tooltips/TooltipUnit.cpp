// Unit, game object and corpse tooltips: the unit filler with its health
// watch, the summoned-by title, the game object filler with its lock lines,
// the corpse filler and their cache callbacks.

#include <cmath>
#include <cstdio>
#include <cstring>

#include <lua.hpp>

#include "base/String.h"
#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "gameui/GameUIInternal.h"
#include "gameui/party/PartyInfo.h"
#include "gameui/actions/Actions.h"
#include "gameui/tooltips/TooltipInternal.h"
#include "objects/Objects.h"
#include "spells/Spells.h"
#include "ui/CBackdropGenerator.h"

using namespace NVeltrax;
using tooltip::Format;
using tooltip::Text;

namespace {

// These three flags are tested against GetUnitFlags. The two after them belong to other words: the
// unit's dynamic flags and the game object's flags.
constexpr uint32_t kUnitFlagPlusLevel = 0x40;
constexpr uint32_t kUnitFlagDead = 0x4000;
constexpr uint32_t kUnitFlagSkinnable = 0x04000000;
constexpr uint32_t kDynamicExtendedInfo = 0x10;
constexpr uint32_t kGameObjectLocked = 0x2;
// LevelLine leaves out the type name of creatures of this type.
constexpr int32_t kCreatureTypeNotShown = 10;
constexpr int32_t kEffectSkinning = 95;
// Bounds the resistance fields, and the loop index also builds the text keys RESISTANCE0_NAME to
// RESISTANCE6_NAME.
constexpr uint32_t kNumResistances = 7;

// GetSummonedByString indexes this table with its kind, 0 to 4, so the order must match the
// numbers chosen there.
const char* const kSummonTitles[] = {
    "UNITNAME_TITLE_PET",      "UNITNAME_TITLE_MINION",   "UNITNAME_TITLE_CHARM",
    "UNITNAME_TITLE_GUARDIAN", "UNITNAME_TITLE_CREATION",
};

const CImVector& White() { return TOOLTIP_COLOR_WHITE; }

// Byte 0 is the lowest: for 0x0402, byte 0 is 2 and byte 1 is 4.
uint8_t ByteOf(uint32_t word, uint32_t byte) { return uint8_t((word >> (8 * byte)) & 0xFFu); }

// The field holds the bits of a float, so they are copied, not converted: 0x3F800000 must become
// 1.0, while a cast would give 1065353216.
float UnitFloat(const CGUnit_C* unit, uint32_t index) {
    const uint32_t bits = unit->GetUnitField(index);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Accepts null and gives null for an object that is no unit, so callers can pass a lookup result
// straight in and test once.
CGUnit_C* AsUnit(CGObject_C* object) {
    return object != nullptr && object->IsA(TYPE_UNIT) ? static_cast<CGUnit_C*>(object) : nullptr;
}

// The skill a creature of a level needs for skinning.
int32_t SkinningRequired(int32_t level) {
    // Level 10 needs 1, level 11 needs 10, level 19 needs 90, and from level 20 on it is five
    // times the level: 100 at 20, 300 at 60.
    if (level <= 10) {
        return 1;
    }
    if (level < 20) {
        return (level - 10) * 10;
    }
    return level * 5;
}

// The level line of a unit object or of a party member the client holds no
// object for (its last known stats); empty when it has none.
void LevelLine(char* out, uint32_t size, CGUnit_C* unit, const CGPartyInfo::RemoteStats* remote, CGUnit_C* player) {
    // Emptied first, so the return without a unit or remote stats still leaves a valid string for
    // the caller to add.
    out[0] = '\0';
    int32_t level = 0;
    bool dead = false;
    bool plus = false;
    bool lethal = false;
    const char* typeName = nullptr;
    if (unit != nullptr) {
        level = int32_t(unit->GetUnitField(UNIT_FIELD_LEVEL));
        const uint32_t flags = unit->GetUnitFlags();
        // Either sign of death is enough: the flag can mark a unit dead while its health field is
        // still above 0.
        dead = int32_t(unit->GetUnitField(UNIT_FIELD_HEALTH)) <= 0 || (flags & kUnitFlagDead) != 0;
        plus = (flags & kUnitFlagPlusLevel) != 0;
        // The type name is kept only when the player's reaction to the unit is below 4. Without
        // it, the templates that take no type are chosen.
        if (unit->GetCreatureType() != kCreatureTypeNotShown && player != nullptr && player->UnitReaction(unit) < 4) {
            const CreatureTypeRec* type = g_creatureTypeDB.GetRecord(unit->GetCreatureType());
            typeName = type != nullptr ? type->m_DisplayName.Get() : nullptr;
        }
        // Takes a reaction of 1 or lower and a gap of 15 levels: against a level 20 player, 35 is
        // lethal and 34 is not. The sum is made in 64 bits so that it cannot wrap.
        lethal = player != nullptr && unit->UnitReaction(player) <= 1 &&
                 int64_t(level) >= int64_t(player->GetUnitField(UNIT_FIELD_LEVEL)) + 15;
    } else if (remote != nullptr) {
        // Remote stats give only level and health, so such a member never gets a type name, a plus
        // or a lethal template.
        level = QSaturate<int32_t>(int64_t(remote->level));
        dead = remote->health == 0;
    } else {
        return;
    }
    const char* key = nullptr;
    // Death is tested first, then lethal, then plus, so a lethal unit with the plus flag uses the
    // lethal template.
    if (dead) {
        if (lethal) {
            key = "UNIT_LETHAL_LEVEL_DEAD_TEMPLATE";
            // A level of -1 marks a template without a number; the adjustment below skips it and
            // the final formatting passes no level.
            level = -1;
        } else {
            key = "UNIT_LEVEL_DEAD_TEMPLATE";
        }
    } else if (lethal) {
        key = typeName != nullptr ? "UNIT_TYPE_LETHAL_LEVEL_TEMPLATE" : "UNIT_LETHAL_LEVEL_TEMPLATE";
        level = -1;
    } else if (plus) {
        key = typeName != nullptr ? "UNIT_TYPE_PLUS_LEVEL_TEMPLATE" : "UNIT_PLUS_LEVEL_TEMPLATE";
    } else {
        key = typeName != nullptr ? "UNIT_TYPE_LEVEL_TEMPLATE" : "UNIT_LEVEL_TEMPLATE";
    }
    // The drunk byte lowers the shown level by up to 5: 50 takes off 2 (2.5 cut), 100 or more
    // takes off 5, and the result stays at least 1. Lethal was decided above from the real level,
    // so this cannot change it.
    if (level > 0 && player != nullptr && player->IsA(TYPE_PLAYER)) {
        const uint32_t drunk = ByteOf(static_cast<CGPlayer_C*>(player)->GetPlayerField(PLAYER_BYTES_3), 1);
        if (drunk != 0) {
            const float part = float(drunk < 100 ? drunk : 100) / 100.0f * 5.0f;
            level -= int32_t(part);
            if (level < 1) {
                level = 1;
            }
        }
    }
    // The arguments must fit the chosen template: the level goes before the type name, and is left
    // out when it is negative.
    if (typeName != nullptr) {
        if (level < 0) {
            Format(out, size, key, typeName);
        } else {
            Format(out, size, key, level, typeName);
        }
    } else if (level < 0) {
        Format(out, size, key);
    } else {
        Format(out, size, key, level);
    }
}

}  // namespace

/// The summoned-by title of a unit; the buffer stays as it was without one.
void CGTooltip::GetSummonedByString(const CGUnit_C* unit, char* buffer, uint32_t size) {
    // SetUnit passes a null unit for a party member known only from remote stats, and gets no
    // title.
    if (unit == nullptr || buffer == nullptr || size == 0) {
        return;
    }
    // A charmer takes precedence over a creator, and kind 2 is the charm title. The creating spell
    // is looked at only when nobody charms the unit.
    uint64_t owner = unit->GetUnitGUID(UNIT_FIELD_CHARMEDBY);
    uint32_t kind = 2;
    if (owner == 0) {
        owner = unit->GetUnitGUID(UNIT_FIELD_CREATEDBY);
        if (owner == 0) {
            return;
        }
        const SpellRec* spell = g_spellDB.GetRecord(int32_t(unit->GetUnitField(UNIT_CREATED_BY_SPELL)));
        if (spell == nullptr) {
            // A created unit whose spell has no record is titled as a pet.
            kind = 0;
        } else {
            switch (spell->m_Effect[0]) {
                case 28:
                case 73: kind = 1; break;
                case 42: kind = 3; break;
                case 50:
                case 74:
                case 87:
                case 88:
                case 89:
                case 90:
                case 104:
                case 105:
                case 106:
                case 107: kind = 4; break;
                // The misc value decides here: 0 gives the pet title, anything else the minion
                // title.
                case 56: kind = spell->m_EffectMiscValue[0] != 0 ? 1 : 0; break;
                default: return;
            }
        }
    }
    // The title needs the owner's name, so an owner the client has no object for gives no title.
    CGUnit_C* ownerUnit = AsUnit(gameui::ObjectOf(owner));
    if (ownerUnit == nullptr) {
        return;
    }
    // The buffer is first written here, after the last early return, which keeps the promise that
    // it stays unchanged without a title.
    buffer[0] = '\0';
    QStrFormatText(buffer, size, Text(kSummonTitles[kind]), ownerUnit->GetUnitName());
}

/// Fills the tooltip for a unit and binds the bar to its health; GUID 0 only
/// detaches. The same GUID again changes nothing.
int CGTooltip::SetUnit(uint64_t guid) {
    // A caller that wants the same unit filled again has to detach with GUID 0 first.
    if (guid == m_unitGUID) {
        return 0;
    }
    // The old watch is removed before m_unitGUID is overwritten, since removal needs the old GUID.
    // Its field offset, handler and parameter are the same as at registration; the offset is in
    // bytes, four per field.
    if (m_unitGUID != 0 && m_statusBar != nullptr && AsUnit(gameui::ObjectOf(m_unitGUID)) != nullptr) {
        ClntObjMgrUnsetObjMirrorHandler(m_unitGUID, ID_UNIT, 4 * UNIT_FIELD_HEALTH, HealthUpdateHandler,
                                        static_cast<FrameScript_Object*>(m_statusBar));
    }
    m_unitGUID = guid;
    CGObject_C* object = guid != 0 ? gameui::ObjectOf(guid) : nullptr;
    CGUnit_C* unit = AsUnit(object);
    // A party member out of range is shown from its last known stats.
    const CGPartyInfo::RemoteStats* remote = guid != 0 ? CGPartyInfo::GetRemoteStats(guid) : nullptr;
    // Past this check, either unit is set or, when there is no object, remote is. The reads
    // through remote below rely on that.
    if ((object == nullptr && remote == nullptr) || (object != nullptr && unit == nullptr)) {
        // The bar is a child frame: at the interface's end it may be gone first.
        auto* bar = m_statusBar != nullptr ? dynamic_cast<CSimpleStatusBar*>(FrameScript_Object::FindLive(
                                                 static_cast<FrameScript_Object*>(m_statusBar)))
                                           : nullptr;
        if (bar != nullptr) {
            bar->Hide();
        }
        return 0;
    }
    // No callback is passed, so the fill goes on at once with whatever name is cached.
    const NameCache* name = g_nameDBCache.GetRecord(guid, 0, nullptr, nullptr);
    if (m_statusBar != nullptr) {
        if (unit != nullptr) {
            // The bar is passed as a FrameScript_Object pointer because the handler receives it as
            // void* and looks it up as that type; another base's address might not match.
            ClntObjMgrSetObjMirrorHandler(guid, ID_UNIT, 4 * UNIT_FIELD_HEALTH, 4, HealthUpdateHandler,
                                          static_cast<FrameScript_Object*>(m_statusBar), HANDLER_PRIORITY_LOW);
        }
        const uint32_t maxHealth = unit != nullptr ? unit->GetUnitField(UNIT_FIELD_MAXHEALTH) : remote->maxHealth;
        const uint32_t health = unit != nullptr ? unit->GetUnitField(UNIT_FIELD_HEALTH) : remote->health;
        m_statusBar->SetMinMaxValues(0.0f, float(maxHealth));
        m_statusBar->SetValue(float(health));
        m_statusBar->Show();
    }
    ClearLines();
    char line[128];
    if (unit != nullptr) {
        AddLine(unit->GetUnitName(), nullptr, TOOLTIP_COLOR_DEFAULT, TOOLTIP_COLOR_DEFAULT, 0);
    } else if (name != nullptr) {
        AddLine(name->m_name, nullptr, TOOLTIP_COLOR_DEFAULT, TOOLTIP_COLOR_DEFAULT, 0);
    }
    // GetSummonedByString may leave the buffer untouched, so it has to hold an empty string before
    // the call.
    line[0] = '\0';
    GetSummonedByString(unit, line, sizeof line);
    AddLine(line, nullptr, White(), White(), 0);

    // When there is no unit this is entered only with a cached name, so the name can be read below
    // without another check.
    if ((unit != nullptr && unit->IsA(TYPE_PLAYER)) || name != nullptr) {
        int32_t raceId = 0;
        int32_t classId = 0;
        if (unit != nullptr) {
            // Race and class are the two lowest bytes: 0x0402 means race 2 and class 4. If either
            // has no record, the whole line is dropped.
            const uint32_t bytes = unit->GetUnitField(UNIT_FIELD_BYTES_0);
            raceId = int32_t(ByteOf(bytes, 0));
            classId = int32_t(ByteOf(bytes, 1));
        } else {
            raceId = QSaturate<int32_t>(int64_t(name->m_race));
            classId = QSaturate<int32_t>(int64_t(name->m_class));
        }
        const ChrRacesRec* race = g_chrRacesDB.GetRecord(raceId);
        const ChrClassesRec* cls = g_chrClassesDB.GetRecord(classId);
        if (race != nullptr && cls != nullptr) {
            QStrPrintf(line, sizeof line, "%s %s", race->m_DisplayName.Get(), cls->m_DisplayName.Get());
            AddLine(line, nullptr, White(), White(), 0);
        }
    } else if (unit != nullptr) {
        AddLine(unit->GetUnitTitle(), nullptr, White(), White(), 0);
    }

    CGUnit_C* player = gameui::ActivePlayerUnit();
    LevelLine(line, sizeof line, unit, remote, player);
    AddLine(line, nullptr, White(), White(), 0);

    if (unit != nullptr && (unit->GetUnitField(UNIT_DYNAMIC_FLAGS) & kDynamicExtendedInfo) != 0) {
        const float minDamage = UnitFloat(unit, UNIT_FIELD_MINDAMAGE);
        const float maxDamage = UnitFloat(unit, UNIT_FIELD_MINDAMAGE + 1);
        // The low end is cut and the high end rounded up, so 12.7 to 15.2 reads 12 to 16. The
        // single template is used only when both come out equal. Saturating keeps values beyond
        // int32_t from an undefined conversion.
        const int32_t low = QSaturate<int32_t>(std::trunc(double(minDamage)));
        const int32_t high = QSaturate<int32_t>(std::ceil(double(maxDamage)));
        if (low == high) {
            Format(line, sizeof line, "SINGLE_DAMAGE_TEMPLATE", low);
        } else {
            Format(line, sizeof line, "DAMAGE_TEMPLATE", low, high);
        }
        AddLine(line, nullptr, White(), White(), 0);
        const uint32_t physical = GetPhysicalDamageClassID();
        // The class index is checked before it is added to the field, and a negative armor is
        // shown as 0.
        int32_t armor = physical < kNumResistances ? int32_t(unit->GetUnitField(UNIT_FIELD_RESISTANCES + physical)) : 0;
        AddLine(Format(line, sizeof line, "ARMOR_TEMPLATE", armor < 0 ? 0 : armor), nullptr, White(), White(), 0);
        AddLine(Format(line, sizeof line, "HP_TEMPLATE", int32_t(unit->GetUnitField(UNIT_FIELD_HEALTH))), nullptr,
                White(), White(), 0);
        for (uint32_t i = 0; i < kNumResistances; ++i) {
            const int32_t value = int32_t(unit->GetUnitField(UNIT_FIELD_RESISTANCES + i));
            // The physical class already has its armor line, and resistances of 0 or less get
            // none.
            if (i == physical || value <= 0) {
                continue;
            }
            char key[32];
            QStrPrintf(key, sizeof key, "RESISTANCE%u_NAME", i);
            char className[32];
            QStrCopy(className, Text(key), sizeof className);
            if (className[0] != '\0') {
                AddLine(Format(line, sizeof line, "RESISTANCE_TEMPLATE", value, className), nullptr, White(), White(),
                        0);
            }
        }
        const CreatureFamilyRec* family = g_creatureFamilyDB.GetRecord(unit->GetCreatureFamily());
        if (family != nullptr && family->m_PetFoodMask != 0) {
            char diet[256] = "";
            for (int32_t i = 0; i < g_itemPetFoodDB.GetNumRecords(); ++i) {
                // Food id n is bit n - 1 of the mask, so id 3 tests 0x4. Ids outside 1 to 32 are
                // skipped, as they have no bit in a 32-bit mask.
                const ItemPetFoodRec* food = g_itemPetFoodDB.GetRecordByIndex(i);
                if (food == nullptr || food->m_ID < 1 || food->m_ID > 32 ||
                    (family->m_PetFoodMask & QBit32(uint32_t(food->m_ID - 1))) == 0) {
                    continue;
                }
                // Each name is appended at the current end with only the space left; the comma is
                // written from the second name on.
                const uint32_t used = QStrLen(diet);
                QStrPrintf(diet + used, sizeof diet - used, "%s%s", used != 0 ? ", " : "", food->m_Name.Get());
            }
            if (diet[0] != '\0') {
                // The diet list alone can be longer than the 128 bytes of line, hence a larger
                // buffer.
                char text[256];
                AddLine(Format(text, sizeof text, "PET_DIET_TEMPLATE", diet), nullptr, White(), White(), 0);
            }
        }
        const PetPersonalityRec* personality = g_petPersonalityDB.GetRecord(unit->GetCreaturePetPersonality());
        if (personality == nullptr) {
            // Record 1 stands in for a unit whose personality has no record.
            personality = g_petPersonalityDB.GetRecord(1);
        }
        if (personality != nullptr) {
            AddLine(personality->m_Name.Get(), nullptr, White(), White(), 0);
        }
    }

    if (unit != nullptr && (unit->GetUnitFlags() & kUnitFlagSkinnable) != 0) {
        char text[128];
        QStrCopy(text, Text("UNIT_SKINNABLE"), sizeof text);
        if (text[0] != '\0') {
            // This colour stays when there is no player, no skinning spell or no skill above 0.
            CImVector color = DIFFICULTY_COLOR_IMPOSSIBLE;
            const int32_t spellId = player != nullptr ? CGSpellBook::SkinningSpell() : 0;
            const SpellRec* spell = spellId != 0 ? g_spellDB.GetRecord(spellId) : nullptr;
            if (spell != nullptr) {
                int32_t skill = 0;
                for (uint32_t e = 0; e < 3; ++e) {
                    // The first skinning effect supplies the skill, worked out at the player's
                    // level. The player is not null here, because without one the spell id is 0
                    // and no record is found.
                    if (spell->m_Effect[e] == kEffectSkinning) {
                        int32_t maximum = 0;
                        Spell_C_GetMinMaxPoints(spell, e, skill, maximum, player->GetUnitField(UNIT_FIELD_LEVEL), 0, 0);
                        break;
                    }
                }
                if (skill > 0) {
                    // The skill is judged against what the unit's level needs: a level 15 creature
                    // asks for 50.
                    color = GetDifficultyColor(skill, SkinningRequired(int32_t(unit->GetUnitField(UNIT_FIELD_LEVEL))));
                }
            }
            AddLine(text, nullptr, color, color, 0);
        }
    }
    // Where a party member out of range is, when on the player's continent.
    if (unit == nullptr && remote != nullptr && CGPartyInfo::IsMember(guid) && guid != ClntObjMgrGetActivePlayer() &&
        int64_t(remote->map) == int64_t(CGPlayer_C::GetNewContinentID())) {
        char area[128];
        if (AreaListGetName(remote->area, area, sizeof area, 0)) {
            AddLine(area, nullptr, White(), White(), 0);
        }
    }
    // Shown only once all lines are in.
    ShowTooltip();
    return 0;
}

/// Keeps a tooltip's health bar with its unit's health.
int HealthUpdateHandler(uint64_t guid, uint32_t, uint32_t, const void*, void* param) {
    // The parameter is a raw pointer to a bar that may be gone by now, so it is looked up among
    // the live objects before it is used. A bar or unit that is missing makes the update do
    // nothing.
    auto* bar = param != nullptr ? dynamic_cast<CSimpleStatusBar*>(FrameScript_Object::FindLive(param)) : nullptr;
    CGUnit_C* unit = AsUnit(gameui::ObjectOf(guid));
    if (bar != nullptr && unit != nullptr) {
        bar->SetMinMaxValues(0.0f, float(unit->GetUnitField(UNIT_FIELD_MAXHEALTH)));
        bar->SetValue(float(unit->GetUnitField(UNIT_FIELD_HEALTH)));
    }
    return 1;
}

/// Fills the tooltip for a game object: its name and what opens it. Waits
/// (unshown) for a key item's record.
void CGTooltip::SetObject(uint64_t guid) {
    CGObject_C* object = gameui::ObjectOf(guid);
    if (object == nullptr || !object->IsA(TYPE_GAMEOBJECT)) {
        return;
    }
    auto* gameObject = static_cast<CGGameObject_C*>(object);
    // Kept for the item callback, which fills the tooltip again from this GUID.
    m_objectGUID = guid;
    ClearLines();
    if (GetBackdrop() != nullptr) {
        GetBackdrop()->SetVertexColor(TOOLTIP_COLOR_OBJECT_BACKDROP);
    }
    AddLine(gameObject->GetName(), nullptr, TOOLTIP_COLOR_DEFAULT, TOOLTIP_COLOR_DEFAULT, 0);
    const bool lockedFlag = (gameObject->GetFlags() & kGameObjectLocked) != 0;
    if (lockedFlag) {
        CGGameObject_C::LOCKINFO info;
        CImVector color = DIFFICULTY_COLOR_IMPOSSIBLE;
        // When the object is not locked for the player, the colour is easy if no spell is involved
        // or an item is; otherwise it compares skill with requirement. When it is locked, the
        // impossible colour stays.
        if (!gameObject->IsLocked(&info)) {
            color = info.spell == 0 || info.item != 0 ? DIFFICULTY_COLOR_EASY
                                                      : GetDifficultyColor(info.skill, info.required);
        }
        AddLine(Text("LOCKED"), nullptr, color, color, 0);
    }
    const auto* lock = static_cast<const LockRec*>(gameObject->GetLockRec());
    // Only the first entry of the lock's action, type and index arrays is described.
    if (lock != nullptr && gameObject->IsValidOpenAction(lock->m_Action[0])) {
        char line[128];
        // The type decides what the index means: for 1 it is an item id, for 2 a row of the lock
        // type table.
        if (lock->m_Type[0] == 1) {
            const ItemStats_C* key =
                g_itemDBCache.GetRecord(lock->m_Index[0], guid, TooltipObjectLockItemStatsCallback, CallbackParam());
            if (key == nullptr) {
                // The serial must be stored before leaving, because the callback refills only
                // while it equals m_fillSerial. The refill starts with ClearLines, so the name
                // line added above is not doubled.
                m_objectSerial = m_fillSerial;
                return;
            }
            AddLine(Format(line, sizeof line, "LOCKED_WITH_ITEM", key->m_name[0] != nullptr ? key->m_name[0] : ""),
                    nullptr, White(), White(), 0);
        } else if (lock->m_Type[0] == 2) {
            CGGameObject_C::LOCKINFO info;
            gameObject->IsLocked(&info);
            const char* key = nullptr;
            CImVector color = TOOLTIP_COLOR_PURE_RED;
            // With a spell the line is coloured by difficulty. Without one it stays red, and it is
            // added only when the locked flag is clear; with the flag set, the LOCKED line stands
            // alone.
            if (info.spell != 0) {
                color = GetDifficultyColor(info.skill, info.required);
                key = "LOCKED_WITH_SPELL_KNOWN";
            } else if (!lockedFlag) {
                key = "LOCKED_WITH_SPELL";
            }
            if (key != nullptr) {
                const LockTypeRec* type = g_lockTypeDB.GetRecord(lock->m_Index[0]);
                char format[128];
                QStrCopy(format, Text(key), sizeof format);
                line[0] = '\0';
                QStrFormatText(line, sizeof line, format, type != nullptr ? type->m_Name.Get() : Text("UNKNOWN"));
                AddLine(line, nullptr, color, color, 0);
            }
        }
    }
    m_objectSerial = m_fillSerial;
    ShowTooltip();
}

/// Fills the tooltip for a corpse with its owner's name; waits (unshown)
/// for the name.
void CGTooltip::SetCorpse(uint64_t guid) {
    CGObject_C* object = gameui::ObjectOf(guid);
    if (object == nullptr || !object->IsA(TYPE_CORPSE)) {
        return;
    }
    ClearLines();
    m_corpseGUID = guid;
    const uint64_t owner = FieldGUID(static_cast<CGCorpse_C*>(object)->m_block, CORPSE_FIELD_OWNER);
    const NameCache* name = g_nameDBCache.GetRecord(owner, 0, TooltipCorpseNameCallback, CallbackParam());
    // Stored whether or not the name is there, and before the early return, so that the name
    // callback can tell if this fill is still the current one.
    m_corpseSerial = m_fillSerial;
    if (name == nullptr) {
        return;
    }
    char format[256];
    char line[256];
    QStrCopy(format, Text("CORPSE_TOOLTIP"), sizeof format);
    line[0] = '\0';
    QStrFormatText(line, sizeof line, format, name->m_name);
    AddLine(line, nullptr, White(), White(), 0);
    ShowTooltip();
}

/// A lock's key item record arrived: the object's tooltip again, unless
/// the tooltip moved on or was hidden.
void TooltipObjectLockItemStatsCallback(int32_t, const uint64_t&, void* param, bool found) {
    CGTooltip* tooltip = CGTooltip::FromCallbackParam(param);
    // A failed lookup, a tooltip that no longer exists or a newer fill drops the answer, so a late
    // record cannot overwrite other contents.
    if (!found || tooltip == nullptr || tooltip->m_objectSerial != tooltip->m_fillSerial) {
        return;
    }
    // The whole fill runs again from the stored GUID and looks the object up anew, so one that has
    // vanished meanwhile just returns.
    tooltip->SetObject(tooltip->m_objectGUID);
    tooltip->CalculateSize();
}

/// A corpse owner's name arrived.
void TooltipCorpseNameCallback(int32_t, const uint64_t&, void* param, bool found) {
    CGTooltip* tooltip = CGTooltip::FromCallbackParam(param);
    // The same guard as for the lock item, but on the corpse's own serial; the refill then finds
    // the name and shows the tooltip.
    if (!found || tooltip == nullptr || tooltip->m_corpseSerial != tooltip->m_fillSerial) {
        return;
    }
    tooltip->SetCorpse(tooltip->m_corpseGUID);
}
