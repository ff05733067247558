// Item tooltips: the item filler, its cache callbacks, the quality colour
// strings and the item link text.

#include <cmath>
#include <cstdio>
#include <type_traits>

#include "base/String.h"
#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "gameui/GameUIInternal.h"
#include "gameui/tooltips/TooltipInternal.h"
#include "gameui/panels/commerce/CommerceSeam.h"
#include "objects/Objects.h"
#include "spells/Spells.h"

using namespace NVeltrax;
using tooltip::Format;
using tooltip::Text;

namespace {

// Indexed by item quality. Each string opens a colour run that stays on until "|r", so whoever
// uses one must also close it, as GetItemHyperlinkString does.
const char* const kQualityColorStrings[NUM_ITEM_QUALITIES] = {
    "|cff9d9d9d", "|cffffffff", "|cff1eff00", "|cff0070dd", "|cffa335ee", "|cffff0000", "|cfff1e38a",
};

constexpr uint32_t kNumInvTypeTokens = 27;
// The position in this table is the inventory type itself, so entries cannot be reordered or
// removed: type 1 gives INVTYPE_HEAD, 18 INVTYPE_BAG and 26 INVTYPE_RANGEDRIGHT. A new entry needs
// kNumInvTypeTokens raised too, because both range checks use that count.
const char* const g_invTypeTokens[kNumInvTypeTokens] = {
    "",
    "INVTYPE_HEAD",
    "INVTYPE_NECK",
    "INVTYPE_SHOULDER",
    "INVTYPE_BODY",
    "INVTYPE_CHEST",
    "INVTYPE_WAIST",
    "INVTYPE_LEGS",
    "INVTYPE_FEET",
    "INVTYPE_WRIST",
    "INVTYPE_HAND",
    "INVTYPE_FINGER",
    "INVTYPE_TRINKET",
    "INVTYPE_WEAPON",
    "INVTYPE_SHIELD",
    "INVTYPE_RANGED",
    "INVTYPE_CLOAK",
    "INVTYPE_2HWEAPON",
    "INVTYPE_BAG",
    "INVTYPE_TABARD",
    "INVTYPE_ROBE",
    "INVTYPE_WEAPONMAINHAND",
    "INVTYPE_WEAPONOFFHAND",
    "INVTYPE_HOLDABLE",
    "INVTYPE_AMMO",
    "INVTYPE_THROWN",
    "INVTYPE_RANGEDRIGHT",
};

// Stat types in display order with their texts; the last four have none.
struct STATROW {
    int32_t type;
    // Key of a text that takes a sign and a magnitude, in that order. Null keeps the stat out of
    // the tooltip even when the record has a value for it.
    const char* text;
};
// SetItem walks these rows on the outside and the record's stat slots on the inside, so strength
// (type 4) comes before agility (type 3) whichever slot holds them.
const STATROW kStatOrder[] = {
    {4, "ITEM_MOD_STRENGTH"},
    {3, "ITEM_MOD_AGILITY"},
    {7, "ITEM_MOD_STAMINA"},
    {5, "ITEM_MOD_INTELLECT"},
    {6, "ITEM_MOD_SPIRIT"},
    {1, "ITEM_MOD_HEALTH"},
    {0, "ITEM_MOD_MANA"},
    {8, nullptr},
    {9, nullptr},
    {2, nullptr},
    {10, nullptr},
};

// Record flags.
constexpr int32_t kRecordConjured = 0x2;
constexpr int32_t kRecordOpenable = 0x4;
// This flag counts only together with kItemWrapped on the item object, while kRecordOpenable
// depends on the lock instead.
constexpr int32_t kRecordWrapOpenable = 0x200;
constexpr int32_t kRecordSignable = 0x2000;
// Item object flags: a guild charter or petition, gift-wrapped, unlocked.
constexpr uint32_t kItemPetition = 0x2000u;
// After the shift this is bit 0x80000 and kItemUnlocked is bit 0x40000. Both are tested on the
// flags of a live item object; an item shown from the instance block reports wrapping through
// m_instWrapped.
constexpr uint32_t kItemWrapped = 0x0008u << 16;
constexpr uint32_t kItemUnlocked = 0x0004u << 16;

constexpr int32_t kInvTypeBag = 18;
// Entry 22 of g_invTypeTokens is INVTYPE_WEAPONOFFHAND. The type line turns the slot text of this
// type red for a player who cannot dual wield.
constexpr int32_t kInvTypeHoldable = 22;
constexpr int32_t kClassWeapon = 2;
constexpr int32_t kClassProjectile = 6;
constexpr int32_t kEffectOpenLock = 33;
constexpr int32_t kEffectLearnSpell = 36;
constexpr int32_t kEffectCreateItem = 24;
// Compared with the first type entry of a lock. For other values the LOCKED line keeps the
// impossible colour, with no look at the player's spells.
constexpr uint32_t kLockKeySpell = 2;

// The fourth and fifth arguments of the last top-level fill, replayed by
// the callbacks.
int s_keptNameOnly = 0;
int s_keptFifth = 0;

const CImVector& White() { return TOOLTIP_COLOR_WHITE; }

// Needs a nonzero argument, since 0 - 1 wraps around in unsigned arithmetic; the callers come here
// only with 60000 or more. 60000 gives 1 minute and 60001 gives 2.
uint32_t RoundUpMinutes(uint32_t ms) { return (ms - 1) / 60000 + 1; }

// Goes with AbsOf so a text receives sign and magnitude apart: -5 becomes "-" and 5. Zero would
// count as negative, so callers skip zero values first.
const char* SignOf(int32_t value) { return value > 0 ? "+" : "-"; }

// Negating INT32_MIN overflows a signed integer, which is undefined, so that one value maps to
// INT32_MAX.
int32_t AbsOf(int32_t value) { return value == INT32_MIN ? INT32_MAX : (value < 0 ? -value : value); }

// The school number becomes part of the text key, so school 2 looks up "SPELL_SCHOOL2_CAP". The
// result lands in the caller's buffer and is returned for convenience.
const char* SchoolName(char* out, uint32_t size, int32_t school) {
    char key[32];
    QStrPrintf(key, sizeof key, "SPELL_SCHOOL%d_CAP", school);
    QStrCopy(out, Text(key), size);
    return out;
}

// The result is passed to a %s conversion, which must not receive a null pointer.
const char* RecordName(const ItemStats_C* rec) { return rec->m_name[0] != nullptr ? rec->m_name[0] : ""; }

// Subclass numbers repeat from class to class, so a row is identified by the pair and has to be
// searched for. The first match wins; null means no such row, and SetItem then goes without a
// subclass name.
const ItemSubClassRec* FindSubClass(int32_t classId, int32_t subClassId) {
    for (int32_t i = 0; i < g_itemSubClassDB.GetNumRecords(); ++i) {
        const ItemSubClassRec* row = g_itemSubClassDB.GetRecordByIndex(i);
        if (row != nullptr && row->m_classID == classId && row->m_subClassID == subClassId) {
            return row;
        }
    }
    return nullptr;
}

const ItemClassRec* FindItemClass(int32_t classId) {
    for (int32_t i = 0; i < g_itemClassDB.GetNumRecords(); ++i) {
        const ItemClassRec* row = g_itemClassDB.GetRecordByIndex(i);
        if (row != nullptr && row->m_classID == classId) {
            return row;
        }
    }
    return nullptr;
}

// The spell a recipe teaches when its first effect teaches one whose first
// effect makes an item.
const SpellRec* RecipeTaughtSpell(const SpellRec* spell) {
    // Only effect 0 is examined on both spells. A spell whose effect 0 is 36 and triggers a spell
    // whose effect 0 is 24 yields that second spell; everything else yields null. SetItem treats a
    // non-null result as the sign of a recipe.
    if (spell == nullptr || spell->m_Effect[0] != kEffectLearnSpell) {
        return nullptr;
    }
    const SpellRec* taught = g_spellDB.GetRecord(spell->m_EffectTriggerSpell[0]);
    return taught != nullptr && taught->m_Effect[0] == kEffectCreateItem ? taught : nullptr;
}

// The text of an item's spell: its description with its values expanded.
void SpellText(const SpellRec* spell, char* out, uint32_t size) {
    // Emptied first, because SetItem tests the first character to decide whether the spell has a
    // line at all.
    out[0] = '\0';
    SpellParserParseText(spell, out, size, false, 0, false, 1, false);
}

}  // namespace

// Puts the block into the state that adds nothing to a tooltip. Charges rest at -1 rather than 0,
// because -1 is the value SetItem takes as "no charges line". m_useInstance is not part of this
// reset; each SetItem call assigns it.
void CGTooltip::ResetItemInstance() {
    for (int32_t& id : m_instEnchantments) {
        id = 0;
    }
    m_instCooldown = 0;
    m_instProposedEnchant = 0;
    m_instCreator = 0;
    m_instGiftCreator = 0;
    m_instRandomPropertiesID = 0;
    m_instCharges = -1;
    m_instWrapped = 0;
}

const char* CGTooltip::GetItemQualityColorString(uint32_t quality) {
    return quality < NUM_ITEM_QUALITIES ? kQualityColorStrings[quality] : "";
}

const char* CGTooltip::GetInventoryTypeToken(int32_t inventoryType) {
    // The sign is tested before the cast, since a negative type would otherwise turn into a large
    // unsigned index.
    return inventoryType >= 0 && uint32_t(inventoryType) < kNumInvTypeTokens ? g_invTypeTokens[inventoryType] : "";
}

const char* CGTooltip::GetItemHyperlinkString(int32_t itemId, uint32_t quality, int32_t enchantment,
                                              int32_t randomProperties, int32_t seed, const char* name) {
    static char s_link[1024];
    const char* color = GetItemQualityColorString(quality);
    // Item 25 of quality 1 named Sword, with the other numbers 0, gives
    // "|cffffffff|Hitem:25:0:0:0|h[Sword]|h|r". A quality of 7 or more has no colour string, and
    // the closing "|r" is then left off as well.
    QStrPrintf(s_link, sizeof s_link, "%s|Hitem:%d:%d:%d:%d|h[%s]|h%s", color, itemId, enchantment, randomProperties,
               seed, name != nullptr ? name : "", color[0] != '\0' ? "|r" : "");
    return s_link;
}

/// Fills the tooltip with an item (or, nested, appends the item's lines).
int CGTooltip::SetItem(int32_t itemId, uint64_t queryGUID, uint64_t itemGUID, int nameOnly, int fifth, int useInstance,
                       int nested) {
    m_useInstance = useInstance;
    CGPlayer_C* player = gameui::ActivePlayer();
    // Without an item or an active player the call ends before ClearLines, so the lines already on
    // the tooltip stay. The player is needed further down for level, skill, race and class checks.
    if (itemId == 0 || player == nullptr) {
        return 0;
    }
    // RefillItem repeats the fill from these values. A nested call must leave them alone, or a
    // late record would replace the recipe with the item it makes.
    if (!nested) {
        s_keptNameOnly = nameOnly;
        s_keptFifth = fifth;
        m_itemGUID = itemGUID;
        m_itemID = itemId;
    }
    const ItemStats_C* rec = g_itemDBCache.GetRecord(itemId, queryGUID, TooltipItemStatsCallback, CallbackParam());
    // The request is noted under the current serial while the old lines remain. If the tooltip is
    // cleared or gets another owner before the record arrives, the serials differ and the callback
    // does nothing. A nested call just ends here; when its record comes, the callback rebuilds the
    // whole outer item.
    if (rec == nullptr) {
        if (!nested) {
            m_itemSerial = m_fillSerial;
        }
        return 0;
    }
    if (!nested) {
        // ClearLines takes a fresh serial, so m_itemSerial has to be read after it. In the reverse
        // order the two would differ, and RefillItem would ignore every record this fill still
        // waits for.
        ClearLines();
        m_itemSerial = m_fillSerial;
    }
    int result = 0;
    char line[256];
    char buffer[512];

    CGObject_C* object = gameui::ObjectOf(itemGUID);
    // The type is checked before the cast because the GUID may belong to some other kind of
    // object. With a null item the rest of the fill works from the record and the instance block
    // alone.
    CGItem_C* item = object != nullptr && object->IsA(TYPE_ITEM) ? static_cast<CGItem_C*>(object) : nullptr;
    const uint32_t itemFlags = item != nullptr ? item->GetItemFlags() : 0u;
    // A wrapped item hides its random properties, its enchantments and its maker; further down the
    // giver is named instead.
    const bool wrapped = (itemFlags & kItemWrapped) != 0 || (m_useInstance && m_instWrapped);
    const bool petition = item != nullptr && (itemFlags & kItemPetition) != 0;

    // random properties
    const ItemRandomPropertiesRec* props = nullptr;
    if (!wrapped) {
        if (m_useInstance && m_instRandomPropertiesID != 0) {
            props = g_itemRandomPropertiesDB.GetRecord(m_instRandomPropertiesID);
            if (props != nullptr) {
                for (uint32_t i = 0; i < 5; ++i) {
                    // The five enchantments of the random properties go into instance slots 2 to
                    // 6, where the enchantment loop picks them up; slots 0 and 1 keep what the
                    // caller put there. Slot 6 is the last of TOOLTIP_ITEM_ENCHANTMENTS, so five
                    // is all that fits. An item object needs no such copy, as its slots are read
                    // from its own fields.
                    m_instEnchantments[2 + i] = props->m_EnchantmentID[i];
                }
            }
        } else if (item != nullptr) {
            const int32_t id = int32_t(item->m_block[ITEM_FIELD_RANDOM_PROPERTIES_ID]);
            props = id != 0 ? g_itemRandomPropertiesDB.GetRecord(id) : nullptr;
        }
    }

    // name
    char name[256];
    CGItem_C::GetFullItemName(name, sizeof name, itemId, props != nullptr ? props->m_ID : 0);
    if (nested) {
        // The leading line break sets the created item apart from the recipe's lines above it.
        QStrPrintf(line, sizeof line, "\n%s", name);
    } else {
        QStrCopy(line, name, sizeof line);
    }
    const uint32_t quality = uint32_t(rec->m_quality);
    // The quality was cast to unsigned, so a negative one also fails the range test and falls back
    // to white.
    const CImVector nameColor =
        nameOnly ? White() : (quality < NUM_ITEM_QUALITIES ? ITEM_QUALITY_COLOR[quality] : White());
    AddLine(line, nullptr, nameColor, nameColor, 0);

    // petition
    if (petition) {
        // On a petition the first enchantment slot does not hold an enchantment: its first word is
        // the petition id and its second the number of signatures. The enchantment loop below
        // therefore reads id 0 for all slots of a petition.
        const int32_t petitionId = int32_t(item->m_block[ITEM_FIELD_ENCHANTMENT]);
        const uint32_t signatures = item->m_block[ITEM_FIELD_ENCHANTMENT + 1];
        const CGPetition* charter =
            g_petitionCache.GetRecord(petitionId, itemGUID, TooltipItemPetitionCallback, CallbackParam());
        // Without the petition the fill stops after the name line and skips ShowTooltip. The
        // serial is noted so that TooltipItemPetitionCallback can run the fill again from the
        // start.
        if (charter == nullptr) {
            m_itemSerial = m_fillSerial;
            return 0;
        }
        const bool guild = charter->IsGuildCharter();
        AddLine(Format(line, sizeof line, guild ? "GUILD_CHARTER_TITLE" : "PETITION_TITLE", charter->m_title), nullptr,
                White(), White(), 1);
        const NameCache* owner =
            g_nameDBCache.GetRecord(charter->m_creatorGUID, 0, TooltipItemCreatorCallback, CallbackParam());
        // An unknown owner name does not stop the fill. Only this line is left out until
        // TooltipItemCreatorCallback rebuilds the tooltip.
        if (owner != nullptr) {
            AddLine(Format(line, sizeof line, guild ? "GUILD_CHARTER_CREATOR" : "PETITION_CREATOR", owner->m_name),
                    nullptr, White(), White(), 0);
        }
        if (signatures != 0) {
            line[0] = '\0';
            // The count is used twice: as the ordinal given to Text when it looks up the wording,
            // and as the value formatted into it.
            QStrFormatText(line, sizeof line, Text("PETITION_NUM_SIGNATURES", int(signatures)), signatures);
            AddLine(line, nullptr, White(), White(), 0);
        }
    }

    if (rec->m_flags & kRecordSignable) {
        AddLine(Text("ITEM_SIGNABLE"), nullptr, TOOLTIP_COLOR_GREEN, TOOLTIP_COLOR_GREEN, 0);
    }
    if (!nameOnly) {
        if (rec->m_flags & kRecordConjured) {
            AddLine(Text("ITEM_CONJURED"), nullptr, White(), White(), 0);
        }
        const char* bind = nullptr;
        if (item != nullptr && item->IsBound()) {
            // Quest items (bonding 4 and 5) keep their quest wording once bound; other bound items
            // say soulbound whatever their bonding was.
            bind = rec->m_bonding == 4 || rec->m_bonding == 5 ? "ITEM_BIND_QUEST" : "ITEM_SOULBOUND";
        } else {
            switch (rec->m_bonding) {
                case 1: bind = "ITEM_BIND_ON_PICKUP"; break;
                case 2: bind = "ITEM_BIND_ON_EQUIP"; break;
                case 3: bind = "ITEM_BIND_ON_USE"; break;
                case 4:
                case 5: bind = "ITEM_BIND_QUEST"; break;
                default: break;
            }
        }
        if (bind != nullptr) {
            AddLine(Text(bind), nullptr, White(), White(), 0);
        }
        // A maximum of 0 or less means no limit to report, so neither branch adds a line.
        if (rec->m_maxCount == 1) {
            AddLine(Text("ITEM_UNIQUE"), nullptr, White(), White(), 0);
        } else if (rec->m_maxCount > 1) {
            AddLine(Format(line, sizeof line, "ITEM_UNIQUE_MULTIPLE", rec->m_maxCount), nullptr, White(), White(), 0);
        }
        if (rec->m_startQuest != 0) {
            AddLine(Text("ITEM_STARTS_QUEST"), nullptr, White(), White(), 0);
        }
        // lock
        const LockRec* lock = rec->m_lockID != 0 ? g_lockDB.GetRecord(rec->m_lockID) : nullptr;
        // The lock state is known only from an item object, so an item shown from a link or
        // listing gets no LOCKED line even when its record names a lock.
        if (lock != nullptr && item != nullptr && (itemFlags & kItemUnlocked) == 0) {
            CImVector color = DIFFICULTY_COLOR_IMPOSSIBLE;
            if (uint32_t(lock->m_Type[0]) == kLockKeySpell) {
                uint32_t count = 0;
                const int32_t* spells = GameUIUnlockSpells(&count);
                const int32_t level = int32_t(player->GetUnitField(UNIT_FIELD_LEVEL));
                for (uint32_t s = 0; spells != nullptr && s < count; ++s) {
                    const SpellRec* spell = g_spellDB.GetRecord(spells[s]);
                    if (spell == nullptr) {
                        continue;
                    }
                    for (uint32_t e = 0; e < 3; ++e) {
                        // A spell effect counts only when it opens locks and its misc value equals
                        // the lock's first index, that is, when it opens this kind of lock.
                        if (spell->m_Effect[e] != kEffectOpenLock || spell->m_EffectMiscValue[e] != lock->m_Index[0]) {
                            continue;
                        }
                        int32_t minimum = 0;
                        int32_t maximum = 0;
                        Spell_C_GetMinMaxPoints(spell, e, minimum, maximum, uint32_t(level), 0, 0);
                        // A lock without a skill value of its own derives one from the item: item
                        // level 20 requires 100. The line's colour then compares the effect's
                        // minimum points at the player's level with that number.
                        const int32_t required = lock->m_Skill[0] != 0 ? lock->m_Skill[0] : rec->m_itemLevel * 5;
                        color = GetDifficultyColor(minimum, required);
                        if (minimum >= required) {
                            break;
                        }
                    }
                }
            }
            AddLine(Text("LOCKED"), nullptr, color, color, 0);
        }
    }

    // type line
    {
        const ItemSubClassRec* sub = FindSubClass(rec->m_classID, rec->m_subClassID);
        const char* subName = sub != nullptr ? sub->m_DisplayName.Get() : nullptr;
        // A bag shows its slot count together with the subclass name, and no line at all when the
        // name is missing. It also skips the proficiency colouring, which applies to the other
        // types only.
        if (rec->m_inventoryType == kInvTypeBag) {
            if (subName != nullptr && subName[0] != '\0') {
                AddLine(Format(line, sizeof line, "CONTAINER_SLOTS", rec->m_containerSlots, subName), nullptr, White(),
                        White(), 0);
            }
        } else {
            // Bit 1 of the subclass flags suppresses the name on the right, as does a missing row
            // or an empty name.
            const char* right = sub != nullptr && (sub->m_Flags & 1u) == 0 && subName != nullptr && subName[0] != '\0'
                                    ? subName
                                    : nullptr;
            const char* left = "";
            // Projectiles show the name of their item class on the left in place of a slot name.
            if (rec->m_classID == kClassProjectile) {
                const ItemClassRec* cls = FindItemClass(kClassProjectile);
                left = cls != nullptr ? cls->m_ClassName.Get() : "";
            } else if (rec->m_inventoryType >= 0 && uint32_t(rec->m_inventoryType) < kNumInvTypeTokens) {
                left = Text(GetInventoryTypeToken(rec->m_inventoryType));
            }
            CImVector leftColor = White();
            CImVector rightColor = White();
            const uint32_t mask = PlayerGetProficiency(uint32_t(rec->m_classID));
            // A mask of 0 counts as known, so classes without proficiency data are not reddened.
            // The subclass must lie in 0 to 31 before it can select a bit. With mask 0x5,
            // subclasses 0 and 2 are known and subclass 1 is not.
            const bool known = mask == 0 || (rec->m_subClassID >= 0 && rec->m_subClassID < 32 &&
                                             (mask & QBit32(uint32_t(rec->m_subClassID))) != 0);
            if (!known) {
                if (rec->m_classID == kClassWeapon && sub != nullptr) {
                    // A weapon subclass may name a related subclass, in a first field or, when
                    // that is -1, in a second. If the player is proficient with the related one,
                    // the slot text turns red instead of the weapon type. With -1 in both fields
                    // the range test fails and the weapon type turns red.
                    int32_t alt = sub->m_ProficiencySubClassID;
                    if (alt == -1) {
                        alt = sub->m_AltProficiencySubClassID;
                    }
                    if (alt >= 0 && alt < 32 && (mask & QBit32(uint32_t(alt))) != 0) {
                        leftColor = TOOLTIP_COLOR_RED;
                    } else {
                        rightColor = TOOLTIP_COLOR_RED;
                    }
                } else {
                    rightColor = TOOLTIP_COLOR_RED;
                }
            }
            if (rec->m_inventoryType == kInvTypeHoldable && !CGPlayer_C::CanDualWield()) {
                leftColor = TOOLTIP_COLOR_RED;
            }
            if (left != nullptr && left[0] != '\0') {
                AddLine(left, right, leftColor, rightColor, 0);
            } else if (right != nullptr) {
                // With no slot text the subclass moves to the left side and takes its own colour
                // along, so a missing proficiency still shows red.
                AddLine(right, nullptr, rightColor, rightColor, 0);
            }
        }
    }

    if (!nameOnly) {
        // damage
        const int32_t dmin = rec->m_damageMin[0];
        const int32_t dmax = rec->m_damageMax[0];
        // Only the first damage entry of the record is shown. The school wording takes precedence
        // over the ammunition wording, and that over the single-value one, so a projectile with a
        // school is shown as a range.
        if (dmin != 0 || dmax != 0) {
            if (rec->m_damageSchool[0] != 0) {
                char school[32];
                SchoolName(school, sizeof school, rec->m_damageSchool[0]);
                Format(line, sizeof line, "DAMAGE_TEMPLATE_WITH_SCHOOL", dmin, dmax, school);
            } else if (rec->m_classID == kClassProjectile) {
                Format(line, sizeof line, "AMMO_DAMAGE_TEMPLATE", (double(dmin) + double(dmax)) * 0.5);
            } else if (dmin == dmax) {
                Format(line, sizeof line, "SINGLE_DAMAGE_TEMPLATE", dmin);
            } else {
                Format(line, sizeof line, "DAMAGE_TEMPLATE", dmin, dmax);
            }
            if (rec->m_classID == kClassWeapon) {
                const double seconds = double(rec->m_delay) / 1000.0;
                char speed[64];
                QStrPrintf(speed, sizeof speed, "%s %.2f", Text("SPEED"), seconds);
                AddLine(line, speed, White(), White(), 0);
                // Average damage over seconds per swing: 10 to 20 damage with a delay of 2500
                // gives a speed of 2.50 and 15 / 2.5 = 6 damage per second. A delay of 0 gives 0
                // rather than a division by zero.
                const double dps = seconds > 0.0 ? (double(dmin) + double(dmax)) * 0.5 / seconds : 0.0;
                AddLine(Format(line, sizeof line, "DPS_TEMPLATE", dps), nullptr, White(), White(), 0);
            } else {
                AddLine(line, nullptr, White(), White(), 0);
            }
        }
        if (rec->m_resistance[0] > 0) {
            AddLine(Format(line, sizeof line, "ARMOR_TEMPLATE", rec->m_resistance[0]), nullptr, White(), White(), 0);
        }
        if (rec->m_block > 0) {
            AddLine(Format(line, sizeof line, "SHIELD_BLOCK_TEMPLATE", rec->m_block), nullptr, White(), White(), 0);
        }
        // resistances of schools 1 to 6
        bool allEqual = true;
        // Entry 0 is the armour shown above, so the comparison starts from entry 1. Six values of
        // 10 collapse into one line; if a single one differs, each nonzero school gets its own
        // line. Six zeros also count as equal and add nothing.
        for (uint32_t s = 2; s <= 6; ++s) {
            allEqual = allEqual && rec->m_resistance[s] == rec->m_resistance[1];
        }
        if (allEqual) {
            if (rec->m_resistance[1] != 0) {
                AddLine(Format(line, sizeof line, "ITEM_RESIST_ALL", SignOf(rec->m_resistance[1]),
                               AbsOf(rec->m_resistance[1])),
                        nullptr, White(), White(), 0);
            }
        } else {
            for (int32_t s = 1; s <= 6; ++s) {
                const int32_t value = rec->m_resistance[s];
                if (value == 0) {
                    continue;
                }
                char school[32];
                SchoolName(school, sizeof school, s);
                AddLine(Format(line, sizeof line, "ITEM_RESIST_SINGLE", SignOf(value), AbsOf(value), school), nullptr,
                        White(), White(), 0);
            }
        }
        // stats
        for (const STATROW& row : kStatOrder) {
            for (uint32_t i = 0; i < NUM_ITEM_STATS; ++i) {
                if (rec->m_statType[i] != row.type || rec->m_statValue[i] == 0 || row.text == nullptr) {
                    continue;
                }
                AddLine(Format(line, sizeof line, row.text, SignOf(rec->m_statValue[i]), AbsOf(rec->m_statValue[i])),
                        nullptr, White(), White(), 0);
            }
        }
        // enchantments
        const bool showEnchantments = !wrapped && (item != nullptr || m_useInstance);
        if (showEnchantments) {
            for (uint32_t slot = 0; slot < TOOLTIP_ITEM_ENCHANTMENTS; ++slot) {
                int32_t id = 0;
                if (item != nullptr) {
                    // Each slot spans ITEM_ENCHANTMENT_WORDS words: the id comes first, and the
                    // word at offset 2 holds the charges read below.
                    id = petition ? 0 : int32_t(item->m_block[ITEM_FIELD_ENCHANTMENT + slot * ITEM_ENCHANTMENT_WORDS]);
                } else {
                    id = m_instEnchantments[slot];
                }
                if (id == 0) {
                    continue;
                }
                // The sign of an id is a marker, not part of the record key. Id -5 in slot 0 or 1
                // looks up record 5 and shows it in pure red, while 5 shows it in green. Slots 2
                // to 6 stay white for either sign.
                const SpellItemEnchantmentRec* enchant = g_spellItemEnchantmentDB.GetRecord(AbsOf(id));
                if (enchant == nullptr) {
                    continue;
                }
                CImVector color = White();
                if (slot < 2) {
                    color = id > 0 ? TOOLTIP_COLOR_GREEN : TOOLTIP_COLOR_PURE_RED;
                }
                const char* enchantName = enchant->m_Name.Get();
                const uint32_t left = item != nullptr ? item->GetEnchantmentTimeLeft(slot) : 0u;
                if (left != 0) {
                    // Minutes round up and seconds round down: 90000 ms reads as 2 minutes and
                    // 45500 ms as 45 seconds. The result of 1 set below tells the caller that the
                    // tooltip has a line that counts down.
                    if (left >= 60000) {
                        Format(line, sizeof line, "ITEM_ENCHANT_TIME_LEFT_MINUTES", enchantName, RoundUpMinutes(left));
                    } else {
                        Format(line, sizeof line, "ITEM_ENCHANT_TIME_LEFT_SECONDS", enchantName, left / 1000);
                    }
                    result = 1;
                } else {
                    QStrCopy(line, enchantName, sizeof line);
                }
                const uint32_t charges =
                    item != nullptr ? item->m_block[ITEM_FIELD_ENCHANTMENT + slot * ITEM_ENCHANTMENT_WORDS + 2] : 0u;
                if (charges != 0) {
                    char count[64] = "";
                    QStrFormatText(count, sizeof count, Text("ITEM_SPELL_CHARGES", int(charges)), charges);
                    const uint32_t used = QStrLen(line);
                    // Appends behind the text already in the line, with the size reduced by what
                    // is used, so the charges cannot run past the buffer.
                    QStrPrintf(line + used, sizeof line - used, " (%s)", count);
                }
                AddLine(line, nullptr, color, color, 0);
            }
            if (m_useInstance && m_instProposedEnchant != 0) {
                // The proposed enchantment is stored as a spell id, unlike the slot values above,
                // which are enchantment ids.
                const SpellRec* spell = g_spellDB.GetRecord(m_instProposedEnchant);
                if (spell != nullptr) {
                    AddLine(Format(line, sizeof line, "ITEM_PROPOSED_ENCHANT", spell->m_Name.Get()), nullptr,
                            TOOLTIP_COLOR_GREEN, TOOLTIP_COLOR_GREEN, 0);
                    AddLine(Text("ITEM_ENCHANT_DISCLAIMER"), nullptr, TOOLTIP_COLOR_PURE_RED, TOOLTIP_COLOR_PURE_RED,
                            0);
                }
            }
        } else if (rec->m_randomProperty != 0) {
            AddLine(Text("ITEM_RANDOM_ENCHANT"), nullptr, TOOLTIP_COLOR_GREEN, TOOLTIP_COLOR_GREEN, 0);
        }
    }

    // expiry
    if (item != nullptr) {
        // The expiry stands outside the nameOnly test, so a reduced tooltip shows it too. 0 means
        // the item does not expire.
        const uint32_t left = item->GetExpirationTimeLeft();
        if (left != 0) {
            if (left >= 60000) {
                Format(line, sizeof line, "ITEM_DURATION_MINUTES", RoundUpMinutes(left));
            } else {
                Format(line, sizeof line, "ITEM_DURATION_SECONDS", left / 1000);
            }
            AddLine(line, nullptr, White(), White(), 0);
            result = 1;
        }
    }

    // races and classes
    {
        const uint32_t unitBytes = player->GetUnitField(UNIT_FIELD_BYTES_0);
        ItemRestrictionLine lines[2];
        // The lowest byte of this field is the player's race and the next one the class: a value
        // of 0x0301 means race 1 and class 3.
        const int count = ItemRaceClassLines(uint32_t(rec->m_allowableRace), uint32_t(rec->m_allowableClass),
                                             int32_t(unitBytes & 0xFFu), int32_t((unitBytes >> 8) & 0xFFu), lines);
        for (int i = 0; i < count; ++i) {
            const CImVector color = lines[i].red ? TOOLTIP_COLOR_RED : White();
            AddLine(Format(line, sizeof line, lines[i].key, lines[i].text), nullptr, color, color, 0);
        }
    }

    // level and skill
    if (rec->m_requiredLevel > 1) {
        const bool low = int32_t(player->GetUnitField(UNIT_FIELD_LEVEL)) < rec->m_requiredLevel;
        const CImVector color = low ? TOOLTIP_COLOR_RED : White();
        AddLine(Format(line, sizeof line, "ITEM_MIN_LEVEL", rec->m_requiredLevel), nullptr, color, color, 0);
    }
    if (rec->m_requiredSkill > 0) {
        const SkillLineRec* skill = g_skillLineDB.GetRecord(rec->m_requiredSkill);
        const char* skillName = skill != nullptr ? skill->m_DisplayName.Get() : Text("UNKNOWN");
        if (rec->m_requiredSkillRank > 0) {
            Format(line, sizeof line, "ITEM_MIN_SKILL", skillName, rec->m_requiredSkillRank);
        } else {
            Format(line, sizeof line, "ITEM_REQ_SKILL", skillName);
        }
        const bool low = player->GetSkillRank(rec->m_requiredSkill) < rec->m_requiredSkillRank;
        const CImVector color = low ? TOOLTIP_COLOR_RED : White();
        AddLine(line, nullptr, color, color, 0);
    }

    // spells
    for (uint32_t i = 0; i < NUM_ITEM_SPELLS; ++i) {
        const SpellRec* spell = rec->m_spellID[i] != 0 ? g_spellDB.GetRecord(rec->m_spellID[i]) : nullptr;
        if (spell == nullptr) {
            continue;
        }
        int32_t charges = 0;
        if (m_useInstance) {
            charges = m_instCharges;
        } else if (item != nullptr) {
            charges = int32_t(item->m_block[ITEM_FIELD_SPELL_CHARGES + i]);
        } else {
            charges = rec->m_spellCharges[i];
        }
        // The record decides whether a spell slot has charges at all. A 0 there forces -1, which
        // adds no charges line, whatever the object or the instance block says. Other negative
        // counts print their magnitude, so -3 reads as 3 charges.
        if (rec->m_spellCharges[i] == 0) {
            charges = -1;
        }
        char text[256];
        SpellText(spell, text, sizeof text);
        const SpellRec* taught = RecipeTaughtSpell(spell);
        if (text[0] != '\0') {
            const char* trigger = nullptr;
            switch (rec->m_spellTrigger[i]) {
                case 0: trigger = "ITEM_SPELL_TRIGGER_ONUSE"; break;
                case 1: trigger = "ITEM_SPELL_TRIGGER_ONEQUIP"; break;
                case 2: trigger = "ITEM_SPELL_TRIGGER_ONPROC"; break;
                default: break;
            }
            if (trigger != nullptr) {
                QStrPrintf(line, sizeof line, "%s %s", Text(trigger), text);
            } else {
                QStrCopy(line, text, sizeof line);
            }
            // A recipe's own text is white, which keeps it apart from the green effect text of
            // ordinary items.
            const CImVector color = taught != nullptr ? White() : TOOLTIP_COLOR_GREEN;
            AddLine(line, nullptr, color, color, 1);
        }
        if (charges != -1) {
            line[0] = '\0';
            QStrFormatText(line, sizeof line, Text("ITEM_SPELL_CHARGES", AbsOf(charges)), AbsOf(charges));
            AddLine(line, nullptr, White(), White(), 0);
        }
        if (taught != nullptr) {
            // Appends the created item from its record alone, as no GUID is passed. The nested
            // flag keeps the recipe's lines and leaves the remembered item as the recipe.
            SetItem(taught->m_EffectItemType[0], 0, 0, 0, 0, 0, 1);
            // The key for the reagent queries carries the taught spell's id in its lower 32 bits.
            const uint64_t query = (uint64_t(0xB0000000u) << 32) | uint32_t(taught->m_ID);
            bool missing = false;
            bool listed = false;
            buffer[0] = '\0';
            for (uint32_t r = 0; r < 8; ++r) {
                const int32_t reagent = taught->m_Reagent[r];
                if (reagent <= 0) {
                    continue;
                }
                const ItemStats_C* reagentRec =
                    g_itemDBCache.GetRecord(reagent, query, TooltipItemStatsCallback, CallbackParam());
                if (reagentRec == nullptr) {
                    // The loop carries on after a missing record, so one pass requests all the
                    // missing reagents instead of one per refill. The list is shown only when none
                    // is missing; until then each arriving record triggers another fill.
                    missing = true;
                    continue;
                }
                const uint32_t used = QStrLen(buffer);
                // Only counts above 1 are printed, so two bars and one stone read "Bar (2),
                // Stone".
                if (taught->m_ReagentCount[r] > 1) {
                    QStrPrintf(buffer + used, sizeof buffer - used, "%s%s (%d)", listed ? ", " : "",
                               RecordName(reagentRec), taught->m_ReagentCount[r]);
                } else {
                    QStrPrintf(buffer + used, sizeof buffer - used, "%s%s", listed ? ", " : "", RecordName(reagentRec));
                }
                listed = true;
            }
            if (listed && !missing) {
                char reagents[256];
                // The reagent list goes through the same text as a skill requirement without a
                // rank, so a change to that text affects both lines.
                Format(reagents, sizeof reagents, "ITEM_REQ_SKILL", buffer);
                QStrPrintf(line, sizeof line, "\n%s", reagents);
                AddLine(line, nullptr, White(), White(), 1);
            }
        }
    }

    // cooldown
    if (m_useInstance && m_instCooldown != 0) {
        if (m_instCooldown >= 60000) {
            Format(line, sizeof line, "ITEM_COOLDOWN_TIME", RoundUpMinutes(m_instCooldown));
        } else {
            Format(line, sizeof line, "ITEM_COOLDOWN_TIME_SEC", m_instCooldown / 1000);
        }
        AddLine(line, nullptr, White(), White(), 0);
        result = 1;
    }

    // Despite its name, nameOnly keeps the type line, restrictions and spell lines above. What it
    // leaves out are binding, lock, damage, stats and enchantments, and from here on the
    // description, maker, hints and price.
    if (nameOnly) {
        if (!nested) {
            m_itemSerial = m_fillSerial;
        }
        ShowTooltip();
        return result;
    }

    if (rec->m_description != nullptr && rec->m_description[0] != '\0') {
        QStrPrintf(line, sizeof line, "\"%s\"", rec->m_description);
        AddLine(line, nullptr, TOOLTIP_COLOR_DEFAULT, TOOLTIP_COLOR_DEFAULT, 1);
    }
    if (item != nullptr || m_useInstance) {
        if (!wrapped) {
            const uint64_t creator = item != nullptr ? FieldGUID(item->m_block, ITEM_FIELD_CREATOR) : m_instCreator;
            if (creator != 0) {
                const NameCache* who = g_nameDBCache.GetRecord(creator, 0, TooltipItemCreatorCallback, CallbackParam());
                if (who != nullptr) {
                    // An item that carries a text names its creator as the writer instead of the
                    // maker.
                    const bool written = item != nullptr && item->m_block[ITEM_FIELD_ITEM_TEXT_ID] != 0;
                    AddLine(Format(line, sizeof line, written ? "ITEM_WRITTEN_BY" : "ITEM_CREATED_BY", who->m_name),
                            nullptr, White(), White(), 0);
                }
            }
        } else {
            const uint64_t wrapper =
                item != nullptr ? FieldGUID(item->m_block, ITEM_FIELD_GIFTCREATOR) : m_instGiftCreator;
            if (wrapper != 0) {
                const NameCache* who = g_nameDBCache.GetRecord(wrapper, 0, TooltipItemCreatorCallback, CallbackParam());
                if (who != nullptr) {
                    AddLine(Format(line, sizeof line, "ITEM_WRAPPED_BY", who->m_name), nullptr, White(), White(), 0);
                }
            }
        }
    }
    if (item != nullptr) {
        if (item->GetPageTextID(nullptr) != 0 || item->m_block[ITEM_FIELD_ITEM_TEXT_ID] != 0) {
            AddLine(Text("ITEM_READABLE"), nullptr, TOOLTIP_COLOR_GREEN, TOOLTIP_COLOR_GREEN, 0);
        }
        const bool unlocked = (itemFlags & kItemUnlocked) != 0;
        // Two separate ways to be openable: the record allows it and there is no lock or the lock
        // is open, or the record's second flag is set and the object is wrapped.
        if (((rec->m_flags & kRecordOpenable) && (rec->m_lockID == 0 || unlocked)) ||
            ((rec->m_flags & kRecordWrapOpenable) && (itemFlags & kItemWrapped))) {
            AddLine(Text("ITEM_OPENABLE"), nullptr, TOOLTIP_COLOR_GREEN, TOOLTIP_COLOR_GREEN, 0);
        }
    }
    // The price goes out as a script event, not as a text line, and only when the caller passed a
    // query GUID while a merchant is open.
    if (queryGUID != 0 && CommerceMerchant() != 0) {
        if (rec->m_sellPrice == 0) {
            AddLine(Text("ITEM_UNSELLABLE"), nullptr, White(), White(), 0);
        } else {
            // Held as a double so that a large price times the stack count cannot overflow 32
            // bits. It is clamped to the int32 range only when the event is sent.
            double price = double(rec->m_sellPrice);
            if (item != nullptr && item->GetStackCount() > 1) {
                price *= double(item->GetStackCount());
            }
            if (item != nullptr && rec->m_spellCharges[0] < -1) {
                // Charges that count below -1 scale the price by the share left, rounded to the
                // nearest unit. At price 100 with 3 of 5 charges, 100 * -3 / -5 gives 60. Both
                // counts are negative, so the quotient is positive, and the test above excludes a
                // zero divisor.
                price = std::floor(price * double(int32_t(item->m_block[ITEM_FIELD_SPELL_CHARGES])) /
                                       double(rec->m_spellCharges[0]) +
                                   0.5);
            }
            if (FrameScript_HasContext()) {
                FrameScript_SignalEvent(EVENT_TOOLTIP_ADD_MONEY, "%s%d", GetName() != nullptr ? GetName() : "",
                                        QSaturate<int32_t>(price));
            }
        }
    }
    if (!nested) {
        m_itemSerial = m_fillSerial;
    }
    ShowTooltip();
    return result;
}

namespace {

// Fills the tooltip again with its item, once the data it waited for is here.
void RefillItem(CGTooltip* tooltip) {
    // The tooltip may be gone, may never have shown an item, or may have been cleared or refilled
    // since the request. In each case the record is left in the cache and the tooltip is not
    // touched.
    if (tooltip == nullptr || tooltip->m_itemID == 0 || tooltip->m_itemSerial != tooltip->m_fillSerial) {
        return;
    }
    // The whole tooltip is built again, not just the line that was missing. Records still absent
    // are requested again on the way, so several arrivals lead step by step to the complete text.
    tooltip->SetItem(tooltip->m_itemID, 0, tooltip->m_itemGUID, s_keptNameOnly, s_keptFifth, tooltip->m_useInstance, 0);
    tooltip->CalculateSize();
}

}  // namespace

/// The item record (or a reagent's, or a created item's) arrived.
void TooltipItemStatsCallback(int32_t, const uint64_t&, void* param, bool found) {
    // A record that was not found leaves the tooltip as it stands. Filling again would only repeat
    // the request.
    if (found) {
        RefillItem(CGTooltip::FromCallbackParam(param));
    }
}

void TooltipItemPetitionCallback(int32_t, const uint64_t&, void* param, bool found) {
    if (found) {
        RefillItem(CGTooltip::FromCallbackParam(param));
    }
}

/// A creator's, wrapper's or petition owner's name arrived.
void TooltipItemCreatorCallback(int32_t, const uint64_t&, void* param, bool found) {
    if (found) {
        RefillItem(CGTooltip::FromCallbackParam(param));
    }
}

namespace {

// Rows of a race or class table in a restriction mask; races flagged as not
// playable are left out.
template <class Rec>
bool Restricts(const Rec& row) {
    // The flag is read for races only. For another table this branch is discarded at compile time,
    // so its rows need no such test and all of them count.
    if constexpr (std::is_same_v<Rec, ChrRacesRec>) {
        return (row.m_Flags & 1u) == 0;
    }
    return true;
}

template <class Rec>
const Rec* FirstInMask(const ZynClientDB<Rec>& table, uint32_t mask) {
    // Takes the first row in table order whose bit is set. An empty mask, or one with bits that
    // match no usable row, gives null, and the caller prints nothing for that part.
    for (int32_t i = 0; i < table.GetNumRecords(); ++i) {
        const Rec* row = table.GetRecordByIndex(i);
        if (row != nullptr && Restricts(*row) && (mask & ClientDBRaceClassBit(row->m_ID)) != 0) {
            return row;
        }
    }
    return nullptr;
}

// The names of the rows in the mask joined by ", ", when some row is outside
// it and the list is not empty.
template <class Rec>
bool AllowedList(const ZynClientDB<Rec>& table, uint32_t mask, int32_t own, const char* key,
                 ItemRestrictionLine* line) {
    bool someOutside = false;
    bool ownIn = false;
    line->key = key;
    line->text[0] = '\0';
    for (int32_t i = 0; i < table.GetNumRecords(); ++i) {
        const Rec* row = table.GetRecordByIndex(i);
        if (row == nullptr || !Restricts(*row)) {
            continue;
        }
        if ((mask & ClientDBRaceClassBit(row->m_ID)) == 0) {
            someOutside = true;
            continue;
        }
        // Tracks whether the player's own race or class is among the listed names; the line turns
        // red when it is not.
        ownIn = ownIn || row->m_ID == own;
        if (line->text[0] != '\0') {
            QStrPack(line->text, ", ", sizeof line->text);
        }
        QStrPack(line->text, row->m_DisplayName.Get(), sizeof line->text);
    }
    line->red = !ownIn;
    // A mask that covers every usable row restricts nobody, and one that covers none has no names
    // to print, so neither makes a line. Covering two of eight rows gives those two names. The
    // line is filled in even when the answer is false.
    return someOutside && line->text[0] != '\0';
}

}  // namespace

int ItemRaceClassLines(uint32_t raceMask, uint32_t classMask, int32_t playerRace, int32_t playerClass,
                       ItemRestrictionLine (&lines)[2]) {
    // The short form needs at most one bit in both masks. If one mask has several bits, as an
    // unrestricted one does, both go through the lists. With all races allowed and a single class,
    // only the class list adds a line.
    if (__builtin_popcount(raceMask) <= 1 && __builtin_popcount(classMask) <= 1) {
        const ChrRacesRec* race = FirstInMask(g_chrRacesDB, raceMask);
        const ChrClassesRec* cls = FirstInMask(g_chrClassesDB, classMask);
        // The one race and class fit 128 characters, as the line they make.
        QStrPrintf(lines[0].text, 128, "%s%s%s", race != nullptr ? race->m_DisplayName.Get() : "",
                   race != nullptr ? " " : "", cls != nullptr ? cls->m_DisplayName.Get() : "");
        if (lines[0].text[0] == '\0') {
            return 0;
        }
        lines[0].key = "RACE_CLASS_ONLY";
        // A part without a matching row cannot turn the line red; a mismatch in either existing
        // part is enough.
        lines[0].red = (race != nullptr && race->m_ID != playerRace) || (cls != nullptr && cls->m_ID != playerClass);
        return 1;
    }
    int count = 0;
    // Each list writes into the next free line. When the race list is not needed, count stays 0
    // and the class list overwrites what it left there, so the lines returned are packed from
    // index 0.
    count += AllowedList(g_chrRacesDB, raceMask, playerRace, "ITEM_RACES_ALLOWED", &lines[count]) ? 1 : 0;
    count += AllowedList(g_chrClassesDB, classMask, playerClass, "ITEM_CLASSES_ALLOWED", &lines[count]) ? 1 : 0;
    return count;
}
