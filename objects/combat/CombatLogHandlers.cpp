// The combat log's producers other than the spell log: melee rounds,
// environmental damage, reputation, experience, periodic aura ticks, item
// enchantments, party kills, resisted procs and failed dispels, with the
// world-server messages that carry them.

#include <vector>

#include "base/Quarn.h"
#include "db/DBSpellRules.h"
#include "dbcache/DBCache.h"
#include "net/CDataStore.h"
#include "net/ClientServices.h"
#include "objects/combat/CombatLogInternal.h"
#include "objects/GameUI.h"
#include "objects/ObjMessages.h"
#include "objects/ObjMgr.h"
#include "objects/player/Player_C.h"
#include "objects/unit/Unit_C.h"

namespace {

// One enchantment line waiting for its item record.
struct ENCHANTMENTLOGDESC {
    // A slot is marked free by clearing this flag and is not erased, so indices into the vector
    // stay valid while the cache callback walks it.
    bool used = false;
    int32_t item = 0;
    uint64_t owner = 0;
    uint64_t caster = 0;  // 0: the enchantment faded
    int32_t enchantment = 0;
    // Chooses the chat type in EnchantmentAdded: set, the line goes by the spell buff route;
    // clear, it goes to the item enchantment type. A faded enchantment stores false.
    bool flag = false;
};
// Filled by LogEnchantmentRequest, served by ItemEnchantmentCacheCallback and emptied by
// UnitCombatLogShutdown. It can hold free entries between used ones, so its size is not the number
// of waiting lines.
std::vector<ENCHANTMENTLOGDESC> s_waitingEnchantments;

// The record of message 468, read and set aside.
struct RESISTLOG {
    uint64_t attacker = 0;
    uint64_t victim = 0;
    int32_t spell = 0;
    float rolled = 0.0f;
    float needed = 0.0f;
    int32_t flags = 0;
    int32_t castLevel = 0;

    void Unpack(CDataStore& msg) { msg.Get(attacker, victim, spell, rolled, needed, flags, castLevel); }
};


CGObject_C* Object(uint64_t guid) { return guid != 0 ? ClntObjMgrObjectPtr(guid, __FILE__, __LINE__) : nullptr; }

// The type test has to come before the cast, because static_cast checks nothing at run time. Null
// goes in and comes out as null, so callers can pass a failed lookup straight on.
CGUnit_C* AsUnit(CGObject_C* object) {
    return object != nullptr && object->IsA(TYPE_UNIT) ? static_cast<CGUnit_C*>(object) : nullptr;
}

// Arguments of a two-party line whose forms name the actor, the subject or
// both (OTHERSELF: actor; SELFOTHER: subject; OTHEROTHER: actor, subject).
CombatLogArgs Parties(uint32_t form, const char* actor, const char* subject) {
    // For SELFSELF the list stays empty. Callers append their own arguments after the names, so a
    // hit with form OTHEROTHER ends up as attacker, victim, damage, absorbed.
    CombatLogArgs args;
    if (form == FORM_OTHERSELF || form == FORM_OTHEROTHER) {
        args << actor;
    }
    if (form == FORM_SELFOTHER || form == FORM_OTHEROTHER) {
        args << subject;
    }
    return args;
}

// A two-party line of a stem without further arguments, routed as misses.
void PartiesLine(const COMBATLOGSTEM& stem, int32_t actorAff, int32_t subjectAff, const char* actor,
                 const char* subject) {
    char key[64];
    uint32_t form;
    // The key is null when a three-key stem meets the player on both sides. There is no text for
    // that case, so nothing is logged.
    if (CombatLogKey(stem, actorAff, subjectAff, &form, key, sizeof key) == nullptr) {
        return;
    }
    CombatLogProduce(key, CombatLogChatType(ROUTE_MISSES, actorAff, subjectAff), Parties(form, actor, subject));
}

void HitLine(const COMBATLOGROUND& round, int32_t attackerAff, int32_t victimAff, CGUnit_C* attacker,
             CGUnit_C* victim) {
    // UnitCombatLog lets a round with a nonzero state2 through when state3 is 0; such a round gets
    // no wound line.
    if (round.state2 != 0) {
        return;
    }
    // The sum wraps as the 32-bit words of the message do.
    uint32_t sum = 0;
    // The first part with a negative school ends the list. Parts of school 0 with 10 absorbed,
    // school 2 with 5 absorbed and then school -1 give a sum of 15.
    for (const COMBATLOGROUND::PART& part : round.parts) {
        if (part.school < 0) {
            break;
        }
        // Added as unsigned words because signed overflow would be undefined behaviour in C++.
        sum += uint32_t(part.value);
    }
    const int32_t absorbed = int32_t(sum);
    // Absorption wins over a critical hit: with hitInfo 0x8 set and 15 absorbed the line uses the
    // absorb stem. Only with nothing absorbed does the 0x8 bit choose between the critical and the
    // plain text.
    const COMBATLOGSTEM& stem = absorbed != 0           ? CLSTEM_COMBATHITABSORB
                                : (round.hitInfo & 0x8) ? CLSTEM_COMBATHITCRIT
                                                        : CLSTEM_COMBATHIT;
    // A blow that was partly absorbed is routed with the misses, although it did damage.
    uint32_t chatType = CombatLogChatType(absorbed != 0 ? ROUTE_MISSES : ROUTE_HITS, attackerAff, victimAff);
    char key[64];
    uint32_t form;
    if (CombatLogKey(stem, attackerAff, victimAff, &form, key, sizeof key) == nullptr) {
        return;
    }
    // The line is built here and not handed to CombatLogProduce, since the block trailer has to be
    // joined to the formatted text before the output.
    const char* text = CombatLogLineText(key);
    if (text == nullptr || chatType == CLCHAT_NONE) {
        return;
    }
    // Names are looked up only for the forms that show them.
    CombatLogArgs args = Parties(form, form == FORM_SELFOTHER ? "" : CombatLogAttackerName(attacker),
                                 form == FORM_OTHERSELF ? "" : CombatLogUnitName(victim));
    // Both numbers follow the names for each of the three stems, so the argument positions are the
    // same with and without absorption.
    args << round.totalDamage << absorbed;
    char line[512];
    CombatLogFormat(line, sizeof line, text, args);
    // With nothing blocked this leaves the line as it is; otherwise the trailer is formatted
    // within 64 bytes before it is appended.
    CombatLogAppendBlockTrailer(line, sizeof line, round.blocked, 64);
    CombatLogOutputLine(chatType, line);
}

void AvoidanceLine(const COMBATLOGROUND& round, int32_t attackerAff, int32_t victimAff, CGUnit_C* attacker,
                   CGUnit_C* victim) {
    const COMBATLOGSTEM* stem = nullptr;
    // Only these five victim states have an avoidance text. UnitCombatLog sends whatever its other
    // branches did not take here, so the default case is a normal way out: a round of state 1 with
    // no damage and no absorb bit ends there without a line.
    switch (round.newVictimState) {
        case 2: stem = &CLSTEM_VSDODGE; break;
        case 3: stem = &CLSTEM_VSPARRY; break;
        case 6: stem = &CLSTEM_VSEVADE; break;
        case 7: stem = &CLSTEM_VSIMMUNE; break;
        case 8: stem = &CLSTEM_VSDEFLECT; break;
        default: return;
    }
    // Unlike the miss and hit lines, which get the attacker's name through CombatLogAttackerName,
    // this one reads both names from the units and so needs both to exist.
    if (attacker == nullptr || victim == nullptr) {
        return;
    }
    PartiesLine(*stem, attackerAff, victimAff, attacker->GetUnitName(), victim->GetUnitName());
}

// ---- periodic aura ticks ----

void PeriodicDamage(uint64_t caster, uint64_t target, const SpellRec* spell, int32_t damage, int32_t school,
                    int32_t absorbed) {
    const char* schoolName = CombatLogSchoolName(school);
    // A school without a name ends the tick before any range test, since the text could not say
    // what kind of damage it was.
    if (schoolName[0] == '\0') {
        return;
    }
    int32_t casterAff, targetAff;
    CGObject_C *casterObj, *targetObj;
    CGUnit_C *casterUnit, *targetUnit;
    if (!ShouldLog(caster, &casterAff, &casterObj, &casterUnit, target, &targetAff, &targetObj, &targetUnit) ||
        casterUnit == nullptr || targetUnit == nullptr) {
        return;
    }
    char key[64];
    uint32_t form;
    // Only the stem changes with absorption; the arguments below are the same for both stems.
    if (CombatLogKey(absorbed != 0 ? CLSTEM_PERIODICAURADAMAGEABSORBED : CLSTEM_PERIODICAURADAMAGE, casterAff,
                     targetAff, &form, key, sizeof key) == nullptr) {
        return;
    }
    const char* spellName = CombatLogSpellName(spell);
    if (spell == nullptr || spellName[0] == '\0') {
        return;
    }
    CombatLogArgs args;
    // The order is target, damage, school, caster, spell, absorbed, with the player's own name
    // left out. SELFOTHER gives target, damage, school, spell, absorbed; OTHERSELF gives damage,
    // school, caster, spell, absorbed.
    if (form != FORM_OTHERSELF) {
        args << targetUnit->GetUnitName();
    }
    args << damage << schoolName;
    if (form != FORM_SELFOTHER) {
        args << casterUnit->GetUnitName();
    }
    args << spellName << absorbed;
    // The periodic routes go by one affiliation, so the same value is passed twice. Damage is
    // routed by who caused it, while PeriodicHeal and PeriodicEnergize route by who received it.
    CombatLogProduce(key, CombatLogChatType(ROUTE_PERIODIC_DAMAGE, casterAff, casterAff), args);
}

void PeriodicHeal(uint64_t caster, uint64_t target, const SpellRec* spell, int32_t amount) {
    int32_t casterAff, targetAff;
    CGObject_C *casterObj, *targetObj;
    CGUnit_C *casterUnit, *targetUnit;
    // The caster's unit may be null here, since its name comes from CombatLogAttackerName. The
    // target's name is read from the unit itself, so the target must be one.
    if (!ShouldLog(caster, &casterAff, &casterObj, &casterUnit, target, &targetAff, &targetObj, &targetUnit) ||
        targetUnit == nullptr) {
        return;
    }
    char key[64];
    uint32_t form;
    CombatLogKey(CLSTEM_PERIODICAURAHEAL, casterAff, targetAff, &form, key, sizeof key);
    const char* spellName = CombatLogSpellName(spell);
    if (spell == nullptr || spellName[0] == '\0') {
        return;
    }
    CombatLogArgs args;
    // The order is target, amount, caster, spell, so OTHEROTHER shows all four and SELFSELF only
    // amount and spell.
    if (form == FORM_SELFOTHER || form == FORM_OTHEROTHER) {
        args << targetUnit->GetUnitName();
    }
    args << amount;
    if (form == FORM_OTHERSELF || form == FORM_OTHEROTHER) {
        args << CombatLogAttackerName(casterUnit);
    }
    args << spellName;
    CombatLogProduce(key, CombatLogChatType(ROUTE_PERIODIC_BUFFS, targetAff, targetAff), args);
}

void PeriodicEnergize(uint64_t target, int32_t powerType, int32_t amount) {
    const char* powerName = CombatLogPowerName(powerType);
    if (amount == 0 || powerName == nullptr || powerName[0] == '\0') {
        return;
    }
    uint32_t modifier = Spell_C_GetPowerDisplayMod(powerType);
    // Some powers are counted in finer units than are shown: an amount of 250 with a modifier of
    // 10 is logged as 25. The division drops any remainder, and a modifier of 0 means the raw
    // amount and must not reach the division.
    uint32_t shown = modifier != 0 ? uint32_t(amount) / modifier : uint32_t(amount);
    int32_t affiliation;
    CGObject_C* object;
    if (!ShouldLogSingle(target, &affiliation, &object, false) || AsUnit(object) == nullptr) {
        return;
    }
    CombatLogArgs args;
    // The self text has no place for a name, so its arguments start at the amount.
    if (affiliation != AFFILIATION_SELF) {
        args << AsUnit(object)->GetUnitName();
    }
    args << int32_t(shown) << powerName;
    CombatLogProduce(affiliation == AFFILIATION_SELF ? "POWERGAIN_SELF" : "POWERGAIN_OTHER",
                     CombatLogChatType(ROUTE_PERIODIC_BUFFS, affiliation, affiliation), args);
}

// ---- item enchantments ----

void LogEnchantmentRequest(uint64_t owner, uint64_t caster, int32_t item, int32_t enchantment, bool flag) {
    ENCHANTMENTLOGDESC* slot = nullptr;
    // A free slot is reused before the vector grows, so the vector reaches the cap only when that
    // many lines have waited at the same time.
    for (ENCHANTMENTLOGDESC& entry : s_waitingEnchantments) {
        if (!entry.used) {
            slot = &entry;
            break;
        }
    }
    if (slot == nullptr) {
        // With all 256 entries in use the new line is dropped and those already waiting are kept.
        if (s_waitingEnchantments.size() >= COMBATLOG_MAX_WAITING_ENCHANTMENTS) {
            return;
        }
        // Growing the vector may move its entries, so the slot's address is taken only afterwards.
        s_waitingEnchantments.emplace_back();
        slot = &s_waitingEnchantments.back();
    }
    *slot = {true, item, owner, caster, enchantment, flag};
}

// The enchantment's record unless it is missing or kept out of the log.
const SpellItemEnchantmentRec* LoggedEnchantment(int32_t enchantment) {
    const SpellItemEnchantmentRec* rec = g_spellItemEnchantmentDB.GetRecord(enchantment);
    // Bit 0x2 of the record's flags keeps an enchantment out of the log. Both the added and the
    // removed line treat that like a missing record.
    return (rec == nullptr || (rec->m_Flags & 0x2)) ? nullptr : rec;
}

const char* LocName(const DBLocString& name) {
    const char* text = name.Get();
    return text != nullptr ? text : "";
}

// The item's record, or a waiting line (unless this is the cache's answer).
const ItemStats_C* EnchantedItem(uint64_t owner, uint64_t caster, int32_t item, int32_t enchantment, bool flag,
                                 bool fromCallback) {
    // UnitCombatLogShutdown cancels with this same function and null user data, so a change to
    // either here must be made there too.
    const ItemStats_C* record = g_itemDBCache.GetRecord(item, owner, ItemEnchantmentCacheCallback, nullptr);
    // While the callback is serving an entry, that entry is still marked used. Queueing again from
    // there would take a second slot for the same line.
    if (record == nullptr && !fromCallback) {
        LogEnchantmentRequest(owner, caster, item, enchantment, flag);
    }
    return record;
}

// The line of a key in 256 bytes, or the warning line when its text is missing.
void EnchantmentLine(const char* key, uint32_t chatType, const CombatLogArgs& args) {
    char line[256];
    const char* text = CombatLogText(key);
    if (text == nullptr || text[0] == '\0') {
        CombatLogArgs warning;
        warning << key;
        CombatLogFormat(line, sizeof line, "Warning, string %s not found in stringfile.", warning);
    } else {
        CombatLogFormat(line, sizeof line, text, args);
    }
    // The test covers the warning as well: an event whose route gives no chat type stays silent
    // even when its text is missing.
    if (chatType != CLCHAT_NONE) {
        CombatLogOutputLine(chatType, line);
    }
}

void EnchantmentAdded(uint64_t owner, uint64_t caster, int32_t item, int32_t enchantment, bool flag,
                      bool fromCallback) {
    int32_t casterAff, ownerAff;
    CGObject_C *casterObj, *ownerObj;
    CGUnit_C *casterUnit, *ownerUnit;
    // Runs again when the cache answers, so a waiting line is dropped if a participant is gone or
    // out of range by then.
    if (!ShouldLog(caster, &casterAff, &casterObj, &casterUnit, owner, &ownerAff, &ownerObj, &ownerUnit) ||
        casterUnit == nullptr || ownerUnit == nullptr) {
        return;
    }
    const SpellItemEnchantmentRec* rec = LoggedEnchantment(enchantment);
    if (rec == nullptr) {
        return;
    }
    // Asked for last, after the range and enchantment tests, so that an event which would not be
    // logged takes no waiting slot.
    const ItemStats_C* record = EnchantedItem(owner, caster, item, enchantment, flag, fromCallback);
    if (record == nullptr) {
        return;
    }
    // Indexed directly by the form, so the order must follow COMBATLOGFORM: 0 SELFSELF, 1
    // OTHERSELF, 2 SELFOTHER, 3 OTHEROTHER.
    static const char* const kKeys[4] = {"ITEMENCHANTMENTADDSELFSELF", "ITEMENCHANTMENTADDOTHERSELF",
                                         "ITEMENCHANTMENTADDSELFOTHER", "ITEMENCHANTMENTADDOTHEROTHER"};
    uint32_t form = CombatLogForm(casterAff, ownerAff);
    CombatLogArgs args;
    // The order is caster, enchantment, owner, item. The enchantment's name stands between the two
    // parties, which is why Parties does not fit here.
    if (form == FORM_OTHERSELF || form == FORM_OTHEROTHER) {
        args << casterUnit->GetUnitName();
    }
    args << LocName(rec->m_Name);
    if (form == FORM_SELFOTHER || form == FORM_OTHEROTHER) {
        args << ownerUnit->GetUnitName();
    }
    args << record->m_name[0];
    EnchantmentLine(kKeys[form],
                    flag ? CombatLogChatType(ROUTE_SPELL_BUFF, casterAff, ownerAff) : CLCHAT_SPELL_ITEM_ENCHANTMENTS,
                    args);
}

void EnchantmentRemoved(uint64_t owner, int32_t item, int32_t enchantment, bool fromCallback) {
    int32_t affiliation;
    CGObject_C* object;
    if (owner == 0 || !ShouldLogSingle(owner, &affiliation, &object, false)) {
        return;
    }
    const SpellItemEnchantmentRec* rec = LoggedEnchantment(enchantment);
    if (rec == nullptr) {
        return;
    }
    // The caster of 0 is what marks a queued entry as a fade. The callback reads it to choose
    // between EnchantmentRemoved and EnchantmentAdded.
    const ItemStats_C* record = EnchantedItem(owner, 0, item, enchantment, false, fromCallback);
    if (record == nullptr) {
        return;
    }
    CombatLogArgs args;
    args << LocName(rec->m_Name);
    if (affiliation != AFFILIATION_SELF) {
        args << GetObjectName(owner);
    }
    args << record->m_name[0];
    EnchantmentLine(affiliation == AFFILIATION_SELF ? "ITEMENCHANTMENTREMOVESELF" : "ITEMENCHANTMENTREMOVEOTHER",
                    CLCHAT_SPELL_ITEM_ENCHANTMENTS, args);
}

}  // namespace

// ---- melee rounds and environmental damage ----

// Appends the text of "BLOCK_TRAILER" with the blocked amount.
void CombatLogAppendBlockTrailer(char* line, uint32_t size, int32_t blocked, uint32_t trailerSize) {
    if (blocked == 0) {
        return;
    }
    const char* trailer = CombatLogText("BLOCK_TRAILER");
    if (trailer == nullptr || trailer[0] == '\0') {
        return;
    }
    char text[128];
    CombatLogArgs args;
    args << blocked;
    // The caller's limit can only make the trailer shorter: a trailerSize of 64 is used as it is,
    // while 500 would be held to the 128 bytes of the buffer.
    CombatLogFormat(text, trailerSize < sizeof text ? trailerSize : sizeof text, trailer, args);
    // The size is that of the whole line buffer, not of the room left in it.
    QStrPack(line, text, size);
}


/// The line of a melee round: a miss, a block, an absorbed blow, a wound or
/// an avoidance.
void UnitCombatLog(const COMBATLOGROUND& round) {
    // A round with state3 set is logged only as a plain wound candidate. With state3 = 4 and
    // state2 = 0, victim state 1 goes on and victim state 2 is dropped; with state3 = 0 both go
    // on.
    if (!(round.state3 == 0 || (round.state2 == 0 && round.newVictimState == 1))) {
        return;
    }
    if (round.hitInfo & 0x4000) {
        return;
    }
    int32_t attackerAff, victimAff;
    CGObject_C *attackerObj, *victimObj;
    CGUnit_C *attacker, *victim;
    // Only the victim has to be a unit. The attacker may be null from here on, and each branch
    // below must cope with that.
    if (!ShouldLog(round.attacker, &attackerAff, &attackerObj, &attacker, round.victim, &victimAff, &victimObj,
                   &victim) ||
        victim == nullptr) {
        return;
    }
    // An attacker that is not a unit is passed on as GUID 0, even if the round carried another
    // GUID.
    uint64_t attackerGuid = attacker != nullptr ? attacker->GetGUID() : 0;
    // The order of the tests decides which line a round gets. The miss bit wins over any victim
    // state, then a block, then a blow absorbed in full, then a wound with damage; the remainder
    // is tried as an avoidance.
    if (round.hitInfo & 0x1) {
        // Only both bits together silence the miss; a round with just one of them is still logged.
        if ((round.hitInfo & 0x200) && (round.hitInfo & 0x8000)) {
            return;
        }
        PartiesLine(CLSTEM_MISSED, attackerAff, victimAff, CombatLogAttackerName(attacker), victim->GetUnitName());
    } else if (round.newVictimState == 5) {
        ShowBlockMessage(attackerGuid, round.victim);
    } else if (round.totalDamage == 0 && (round.hitInfo & 0x10000)) {
        ShowAbsorbedMessage(attackerGuid, round.victim);
    } else if (round.newVictimState == 1 && round.totalDamage != 0) {
        HitLine(round, attackerAff, victimAff, attacker, victim);
    } else {
        AvoidanceLine(round, attackerAff, victimAff, attacker, victim);
    }
}

void ShowBlockMessage(uint64_t attacker, uint64_t victim) {
    // Affiliations and names are worked out again from the GUIDs, and no range is tested here.
    // UnitCombatLog has already passed the round through ShouldLog, and any other caller has to
    // make that test itself.
    PartiesLine(CLSTEM_VSBLOCK, CombatLogAffiliation(attacker), CombatLogAffiliation(victim), GetObjectName(attacker),
                GetObjectName(victim));
}

void ShowAbsorbedMessage(uint64_t attacker, uint64_t victim) {
    PartiesLine(CLSTEM_VSABSORB, CombatLogAffiliation(attacker), CombatLogAffiliation(victim), GetObjectName(attacker),
                GetObjectName(victim));
}

/// Fatigue, drowning, falling, lava, slime and fire.
void UnitCombatLog(uint64_t guid, uint32_t environmentalType, int32_t damage) {
    static const char* const kTypes[6] = {"FATIGUE", "DROWNING", "FALLING", "LAVA", "SLIME", "FIRE"};
    // The type indexes kTypes, so values above 5 must be stopped before the key is built.
    if (guid == 0 || environmentalType > 5 || damage == 0) {
        return;
    }
    int32_t affiliation;
    CGObject_C* object;
    CGUnit_C* victim = nullptr;
    // The victim is assigned inside the condition, and only once the range test has passed and
    // filled in the object.
    if (!ShouldLogSingle(guid, &affiliation, &object, false) || (victim = AsUnit(object)) == nullptr) {
        return;
    }
    // Placed after the range test, so a unit too far away to be logged gives no feedback from here
    // either.
    victim->TriggerDamageFeedback();
    bool self = affiliation == AFFILIATION_SELF;
    char key[128];
    // Type 3 on the player gives "VSENVIRONMENTALDAMAGE_LAVA_SELF", and type 5 on anyone else
    // "VSENVIRONMENTALDAMAGE_FIRE_OTHER".
    QStrPrintf(key, sizeof key, "VSENVIRONMENTALDAMAGE_%s_%s", kTypes[environmentalType], self ? "SELF" : "OTHER");
    CombatLogArgs args;
    if (!self) {
        args << victim->GetUnitName();
    }
    args << damage;
    // The environment has no affiliation, so the victim's stands for both sides.
    CombatLogProduce(key, CombatLogChatType(ROUTE_HITS, affiliation, affiliation), args);
}

/// A standing with a faction went up or down.
void UnitCombatLogFactionChanged(int32_t factionId, int32_t delta) {
    const FactionRec* faction = g_factionDB.GetRecord(factionId);
    if (faction == nullptr || delta == 0) {
        return;
    }
    const char* key = delta < 0 ? "FACTION_STANDING_DECREASED" : "FACTION_STANDING_INCREASED";
    const char* text = CombatLogText(key);
    if (text == nullptr) {
        ReportError(key);
        return;
    }
    CombatLogArgs args;
    // The direction is in the key, so the amount is shown without its sign: -250 reads as 250.
    // INT32_MIN has no positive counterpart in 32 bits and is shown as 2147483647.
    args << LocName(faction->m_Name) << (delta < 0 ? (delta == INT32_MIN ? INT32_MAX : -delta) : delta);
    GeneralLogPrintfArgs(CLCHAT_COMBAT_SELF_HITS, text, args.Table(), args.Count());
}

// ---- experience ----

void CGUnit_C::StoreXPGain(int32_t experience, int32_t base) {
    // There is room for one gain only, so an earlier one still waiting is shown before it is
    // overwritten.
    MaybeShowPlayerXPGained();
    m_xpGain[0] = experience;
    m_xpGain[1] = base;
    m_displayFlags |= UNITDISPLAY_XP_PENDING;
    // If the death animation has already played there is nothing left to wait for, and the gain
    // just stored is shown at once.
    if (m_renderFlags & UNITRENDER_DEATH_ANIM_PLAYED) {
        MaybeShowPlayerXPGained();
    }
}

void CGUnit_C::MaybeShowPlayerXPGained() {
    // An amount of 0 means that nothing is waiting, so this can be called at any time and as often
    // as needed.
    if (m_xpGain[0] == 0) {
        return;
    }
    int32_t experience = m_xpGain[0];
    // Cleared before the output, so a further call finds nothing and the gain is shown once.
    m_xpGain[0] = 0;
    UnitCombatLogShowXPGained(GetGUID(), experience, 0, m_xpGain[1]);
    if (CGUnit_C* player = UnitFromGUID(ClntObjMgrGetActivePlayer())) {
        player->AddWorldXPGainText(experience);
    }
}

/// Message 462: experience gained for a kill (kept until the death shows)
/// or otherwise, or lost.
int XPGainLogHandler(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint64_t guid = 0;
    int32_t amount = 0;
    uint8_t reason = 0;
    int32_t base = 0;
    msg->Get(guid, amount, reason);
    // The base amount is in the message only when the reason is 0. Reading it for other reasons
    // would run past the end, and the overrun test below would throw the whole message away.
    if (reason == 0) {
        msg->Get(base);
    }
    if (msg->IsOverrun()) {
        return 1;
    }
    // The player's own GUID marks a loss. The text says so itself, so the amount is negated for
    // it: -50 is shown as 50, and INT32_MIN as 2147483647.
    if (guid != 0 && guid == ClntObjMgrGetActivePlayer()) {
        const char* key = "COMBATLOG_XPLOSS_FIRSTPERSON_UNNAMED";
        CombatLogArgs args;
        args << (amount == INT32_MIN ? INT32_MAX : -amount);
        CombatLogProduce(key, CLCHAT_COMBAT_SELF_HITS, args);
        return 1;
    }
    CGUnit_C* unit = UnitFromGUID(guid);
    // Only a kill whose unit is still known can wait for the death to show. A gain for another
    // reason, or for a unit that is gone, falls through and is shown now without a unit.
    if (unit != nullptr && reason == 0) {
        unit->StoreXPGain(amount, base);
        return 1;
    }
    ShowXPGained(nullptr, amount, reason, base);
    if (CGUnit_C* player = UnitFromGUID(ClntObjMgrGetActivePlayer())) {
        player->AddWorldXPGainText(amount);
    }
    return 1;
}

/// Message 468: the resist roll, read and set aside.
int ResistLogHandler(void*, uint32_t, uint32_t, CDataStore* msg) {
    RESISTLOG log;
    log.Unpack(*msg);
    return 1;
}

/// Message 588: the ticks of a periodic aura.
int PeriodicAuraLogHandler(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint64_t target = 0, caster = 0;
    int32_t spellId = 0, count = 0;
    msg->Get(target, caster, spellId, count);
    if (msg->IsOverrun()) {
        return 1;
    }
    CGUnit_C* targetUnit = UnitFromGUID(target);
    CGObject_C* casterObj = Object(caster);
    // A missing caster is accepted, since energize ticks do not need one and damage still gives
    // its feedback. A caster that exists but is not a unit ends the message.
    if (targetUnit == nullptr || (casterObj != nullptr && !casterObj->IsA(TYPE_UNIT))) {
        return 1;
    }
    const SpellRec* spell = g_spellDB.GetRecord(spellId);
    // Read once for all the ticks. It switches only the log lines; floating damage and the
    // interface's feedback go on without it.
    const bool periodic = CombatLogPeriodicSpells();
    // Every entry holds at least its kind: a count beyond the bytes is cut.
    uint32_t entries = count > 0 ? uint32_t(count) : 0;
    // A count of 1000 with 40 bytes left is cut to 10. The reads inside the loop still test for
    // overrun, because an entry of a known kind is longer than these 4 bytes.
    if (entries > msg->Remaining() / 4) {
        entries = msg->Remaining() / 4;
    }
    for (uint32_t i = 0; i < entries; ++i) {
        int32_t kind = 0;
        msg->Get(kind);
        if (msg->IsOverrun()) {
            break;
        }
        // Both kinds carry the same three numbers. Each kind's fields must be read in full even
        // when nothing is logged, or the next entry would start at the wrong place.
        if (kind == 3 || kind == 89) {
            int32_t damage = 0, school = 0, absorbed = 0;
            msg->Get(damage, school, absorbed);
            if (msg->IsOverrun()) {
                break;
            }
            // The damage of the player's own auras, its pet's and its
            // totems' floats over the target.
            int byPlayer = 0;
            if (casterObj != nullptr && damage > 0 && CGPlayer_C::IsActivePlayerOrPetOrTotem(caster, &byPlayer)) {
                targetUnit->AddWorldDamageText(byPlayer != 0, uint32_t(damage), false);
            }
            // 0x10000 is the bit that UnitCombatLog tests in hitInfo for an absorbed blow.
            GameUICombatFeedback(target, damage, school, absorbed != 0 ? 0x10000u : 0u);
            if (periodic) {
                PeriodicDamage(caster, target, spell, damage, school, absorbed);
            }
        } else if (kind == 8) {
            int32_t amount = 0;
            msg->Get(amount);
            if (msg->IsOverrun()) {
                break;
            }
            if (target == ClntObjMgrGetActivePlayer()) {
                GameUIHealingFeedback(target, amount);
            }
            // A heal is logged only while its caster is known, whereas the feedback above needs no
            // caster.
            if (casterObj != nullptr && periodic) {
                PeriodicHeal(caster, target, spell, amount);
            }
        } else if (kind == 24) {
            int32_t powerType = 0, amount = 0;
            msg->Get(powerType, amount);
            if (msg->IsOverrun()) {
                break;
            }
            if (periodic) {
                PeriodicEnergize(target, powerType, amount);
            }
        }
    }
    return 1;
}

/// Message 469: an enchantment added to an item (a caster) or faded.
int EnchantmentLogHandler(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint64_t owner = 0, caster = 0;
    int32_t item = 0, enchantment = 0;
    uint8_t flag = 0;
    msg->Get(owner, caster, item, enchantment, flag);
    if (msg->IsOverrun()) {
        return 1;
    }
    if (caster != 0) {
        EnchantmentAdded(owner, caster, item, enchantment, flag != 0, false);
    } else {
        EnchantmentRemoved(owner, item, enchantment, false);
    }
    return 1;
}

/// The item cache answered: the lines waiting for that item, newest first.
void ItemEnchantmentCacheCallback(int32_t item, const uint64_t&, void*, bool) {
    if (g_itemDBCache.GetRecord(item) == nullptr) {
        return;
    }
    // Goes by index and not by iterator, because the calls below lead to code that may change the
    // vector. The test and decrement in one step let the unsigned index stop cleanly at 0, also
    // for an empty vector.
    for (size_t i = s_waitingEnchantments.size(); i-- > 0;) {
        // A copy, so that the values stay good whatever happens to the vector during the calls.
        ENCHANTMENTLOGDESC entry = s_waitingEnchantments[i];
        if (!entry.used || entry.item != item) {
            continue;
        }
        if (entry.caster != 0) {
            EnchantmentAdded(entry.owner, entry.caster, entry.item, entry.enchantment, entry.flag, true);
        } else {
            EnchantmentRemoved(entry.owner, entry.item, entry.enchantment, true);
        }
        // The vector may have become shorter during the call, so the index is tested again before
        // the slot is freed.
        if (i < s_waitingEnchantments.size()) {
            s_waitingEnchantments[i].used = false;
        }
    }
}

uint32_t CombatLogWaitingEnchantments() {
    uint32_t used = 0;
    for (const ENCHANTMENTLOGDESC& entry : s_waitingEnchantments) {
        // Free slots are skipped, so the result can be smaller than the vector.
        used += entry.used ? 1 : 0;
    }
    return used;
}

/// Message 499: a party member killed a unit.
int PartyKillLogHandler(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint64_t killer = 0, victim = 0;
    msg->Get(killer, victim);
    uint64_t active = ClntObjMgrGetActivePlayer();
    // The player's own kills are left out here, as is everything while there is no player object
    // to relate to.
    if (msg->IsOverrun() || Object(active) == nullptr || killer == active) {
        return 1;
    }
    int32_t affiliation;
    CGObject_C* killerObj;
    // Exactly the party members: the kills of a party member's pet have an affiliation of their
    // own and give no line.
    if (!ShouldLogSingle(killer, &affiliation, &killerObj, false) || affiliation != AFFILIATION_PARTY) {
        return 1;
    }
    CGUnit_C* victimUnit = UnitFromGUID(victim);
    if (victimUnit == nullptr) {
        return 1;
    }
    CombatLogArgs args;
    // The victim comes first, the reverse of the order in which the message carries the two.
    args << victimUnit->GetUnitName() << GetObjectName(killer);
    CombatLogProduce("PARTYKILLOTHER", CLCHAT_COMBAT_FRIENDLY_DEATH, args);
    return 1;
}

/// Message 606: a unit resisted a proc.
int ProcResistHandler(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint64_t caster = 0, resister = 0;
    int32_t spellId = 0;
    uint8_t debug = 0;
    msg->Get(caster, resister, spellId, debug);
    if (msg->IsOverrun()) {
        return 1;
    }
    const SpellRec* spell = g_spellDB.GetRecord(spellId);
    if (spell == nullptr) {
        return 1;
    }
    // Two more numbers follow only when this byte is set. They are read and not shown.
    if (debug != 0) {
        float rolled = 0.0f, needed = 0.0f;
        msg->Get(rolled, needed);
    }
    int32_t casterAff, resisterAff;
    CGObject_C *casterObj, *resisterObj;
    CGUnit_C *casterUnit, *resisterUnit;
    if (!ShouldLog(caster, &casterAff, &casterObj, &casterUnit, resister, &resisterAff, &resisterObj, &resisterUnit) ||
        casterUnit == nullptr || resisterUnit == nullptr) {
        return 1;
    }
    char key[64];
    uint32_t form;
    CombatLogKey(CLSTEM_PROCRESIST, casterAff, resisterAff, &form, key, sizeof key);
    CombatLogArgs args;
    // The resister is named before the caster, so subject comes before actor. Parties adds them
    // the other way round and cannot be used here.
    if (form == FORM_SELFOTHER || form == FORM_OTHEROTHER) {
        args << resisterUnit->GetUnitName();
    }
    if (form == FORM_OTHERSELF || form == FORM_OTHEROTHER) {
        args << casterUnit->GetUnitName();
    }
    args << CombatLogSpellName(spell);
    // The route depends on the spell itself, through CombatLogFactionRoute, so the same two units
    // can give different chat types for different spells.
    CombatLogProduce(key, CombatLogChatType(CombatLogFactionRoute(spell), casterAff, resisterAff), args);
    return 1;
}

/// Message 608: the spells a dispel failed to remove.
int DispelFailedHandler(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint64_t dispeller = 0, target = 0;
    msg->Get(dispeller, target);
    if (msg->IsOverrun()) {
        return 1;
    }
    int32_t dispellerAff, targetAff;
    CGObject_C *dispellerObj, *targetObj;
    CGUnit_C *dispellerUnit, *targetUnit;
    if (!ShouldLog(dispeller, &dispellerAff, &dispellerObj, &dispellerUnit, target, &targetAff, &targetObj,
                   &targetUnit) ||
        dispellerUnit == nullptr || targetUnit == nullptr) {
        return 1;
    }
    char key[64];
    uint32_t form;
    // Key and text depend only on the two parties, so they are worked out once and serve every
    // spell in the message.
    if (CombatLogKey(CLSTEM_DISPELFAILED, dispellerAff, targetAff, &form, key, sizeof key) == nullptr) {
        return 1;
    }
    const char* text = CombatLogLineText(key);
    if (text == nullptr) {
        return 1;
    }
    // The list has no count and runs to the end of the message: 12 bytes left are three spells.
    // Asking for 4 bytes each time means the read cannot overrun, and a shorter rest is ignored.
    while (msg->Remaining() >= 4) {
        int32_t spellId = 0;
        msg->Get(spellId);
        const SpellRec* spell = g_spellDB.GetRecord(spellId);
        // An unknown spell is skipped by itself; those after it are still logged.
        if (spell == nullptr) {
            continue;
        }
        uint32_t chatType = CombatLogChatType(CombatLogFactionRoute(spell), dispellerAff, targetAff);
        if (chatType == CLCHAT_NONE) {
            continue;
        }
        // Built anew for each spell, because the spell's name is appended to the list.
        CombatLogArgs args = Parties(form, dispellerUnit->GetUnitName(), targetUnit->GetUnitName());
        args << CombatLogSpellName(spell);
        GeneralLogPrintfArgs(chatType, text, args.Table(), args.Count());
    }
    return 1;
}

// The bound is a named constant declared elsewhere, so it must change together with the rows: too
// many rows do not compile, and too few leave zeroed rows at the end. UnitCombatLogShutdown clears
// the handlers by this same table.
const OBJMESSAGEROW kCombatLogMessages[kCombatLogMessageCount] = {
    {SMSG_RESISTLOG, ResistLogHandler},
    {SMSG_LOG_XPGAIN, XPGainLogHandler},
    {SMSG_PERIODICAURALOG, PeriodicAuraLogHandler}, {SMSG_ENCHANTMENTLOG, EnchantmentLogHandler},
    {SMSG_PARTYKILLLOG, PartyKillLogHandler},       {SMSG_PROCRESIST, ProcResistHandler},
    {SMSG_DISPEL_FAILED, DispelFailedHandler},
};

/// Undoes the combat log's start. The log file is the player's switch
/// alone: it stays open into the next game, and the base library closes it
/// when the client stops.
void UnitCombatLogShutdown() {
    UnitCombatLogSetDebugOutput(false);
    // The requests have to be cancelled while the entries still exist, since they hold the item
    // numbers to cancel by. Free slots are passed over because their line is done.
    for (const ENCHANTMENTLOGDESC& entry : s_waitingEnchantments) {
        if (entry.used) {
            g_itemDBCache.CancelCallback(entry.item, ItemEnchantmentCacheCallback, nullptr);
        }
    }
    s_waitingEnchantments.clear();
    s_waitingEnchantments.shrink_to_fit();
    GameUIUnregisterScriptFunction("ToggleCombatLogFileWrite");
    ObjMessagesClear(kCombatLogMessages);
}
