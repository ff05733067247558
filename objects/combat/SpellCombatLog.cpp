// The spell combat log: casts and abilities, heals, power gains, interrupts,
// finished casts, missed spells, damage shields, spell damage, dispelled
// auras and immunities, one producer per logged effect of the spell log
// messages.

#include "base/Quarn.h"
#include "db/DBSpellRules.h"
#include "events/Events.h"
#include "objects/combat/CombatLogInternal.h"
#include "objects/ObjMgr.h"
#include "objects/unit/Unit_C.h"

namespace {

// The participants of a two-party spell line.
struct PARTIES {
    // These defaults hold until Check fills them in, so nothing in the struct is meaningful before
    // Check has returned true.
    int32_t casterAff = AFFILIATION_NONE;
    int32_t targetAff = AFFILIATION_NONE;
    CGObject_C* casterObj = nullptr;
    CGObject_C* targetObj = nullptr;
    CGUnit_C* caster = nullptr;
    CGUnit_C* target = nullptr;

    // Hands the address of every field to ShouldLog, which decides whether the pair is logged and
    // reports who took part. The result must be tested before the affiliations or pointers are
    // used.
    bool Check(uint64_t casterGuid, uint64_t targetGuid) {
        return ShouldLog(casterGuid, &casterAff, &casterObj, &caster, targetGuid, &targetAff, &targetObj, &target);
    }
    // A separate test because a successful Check does not promise two units. Producers that call
    // GetUnitName through caster and target need it; the damage and immunity lines skip it and
    // take their names from the guids instead.
    bool BothUnits() const { return caster != nullptr && target != nullptr; }
};

// caster (OTHERSELF, OTHEROTHER), spell, target (SELFOTHER, OTHEROTHER).
CombatLogArgs CasterSpellTarget(uint32_t form, const char* caster, const char* spell, const char* target) {
    CombatLogArgs args;
    // The form decides which names are arguments, and the order must match the placeholders of the
    // key's text. FORM_OTHEROTHER gives caster, spell, target; FORM_SELFOTHER gives spell, target;
    // FORM_SELFSELF gives the spell alone.
    if (form == FORM_OTHERSELF || form == FORM_OTHEROTHER) {
        args << caster;
    }
    args << spell;
    if (form == FORM_SELFOTHER || form == FORM_OTHEROTHER) {
        args << target;
    }
    return args;
}

// caster (OTHERSELF), target (SELFOTHER), or both in that order, then the spell.
CombatLogArgs PartiesSpell(uint32_t form, const char* first, const char* second, const char* spell) {
    CombatLogArgs args;
    if (form == FORM_OTHERSELF) {
        args << first;
    } else if (form == FORM_SELFOTHER) {
        args << second;
    } else if (form == FORM_OTHEROTHER) {
        args << first << second;
    }
    // The spell goes last in every form, and for FORM_SELFSELF it is the only argument.
    args << spell;
    return args;
}

// Looks through all effect slots of the record, so the slot an effect sits in does not matter. The
// record must not be null.
bool HasEffect(const SpellRec* spell, int32_t effect) {
    for (int32_t e : spell->m_Effect) {
        if (e == effect) {
            return true;
        }
    }
    return false;
}

// Picks the key family for a miss reason. Reasons 3 and 8 share the immune stem, and any value
// without a case, such as 1 or 10, falls back to the plain miss stem.
const COMBATLOGSTEM& MissStem(uint32_t reason) {
    switch (reason) {
        case 2: return CLSTEM_SPELLRESIST;
        case 3:
        case 8: return CLSTEM_SPELLIMMUNE;
        case 4: return CLSTEM_SPELLEVADED;
        case 5: return CLSTEM_SPELLDODGED;
        case 6: return CLSTEM_SPELLPARRIED;
        case 7: return CLSTEM_SPELLBLOCKED;
        case 9: return CLSTEM_SPELLDEFLECTED;
        default: return CLSTEM_SPELLMISS;
    }
}

// The two units of a two-party spell line and the spell, when the line is
// logged at all (null otherwise).
const SpellRec* LoggedSpell(PARTIES& p, uint64_t caster, uint64_t target, int32_t spellId) {
    // Check has to run first, since BothUnits reads the pointers it fills in. A null result tells
    // the caller to stop; after a non-null one both unit pointers can be used.
    if (!p.Check(caster, target) || !p.BothUnits()) {
        return nullptr;
    }
    const SpellRec* spell = g_spellDB.GetRecord(spellId);
    return CombatLogNeverLogged(spell) ? nullptr : spell;
}

}  // namespace

/// A cast or an ability without a target.
void UnitCombatLogSpellCastSimple(uint64_t caster, int32_t spellId) {
    const SpellRec* spell = g_spellDB.GetRecord(spellId);
    if (CombatLogNeverLogged(spell)) {
        return;
    }
    int32_t affiliation;
    CGObject_C* object;
    // The object and affiliation are read only once ShouldLogSingle has succeeded, and the type
    // test must come before the cast to CGUnit_C below.
    if (!ShouldLogSingle(caster, &affiliation, &object, false) || !object->IsA(TYPE_UNIT)) {
        return;
    }
    const char* casterName = static_cast<CGUnit_C*>(object)->GetUnitName();
    const char* spellName = CombatLogSpellName(spell);
    CombatLogArgs args;
    if (spell->m_Attributes & CLSPELL_TRADESKILL) {
        // First person is decided by comparing with the active player's guid, not by affiliation
        // as in the lines below. The player's own line carries just the spell name, while anyone
        // else's puts the caster's name before it.
        bool firstPerson = caster == ClntObjMgrGetActivePlayer();
        if (!firstPerson) {
            args << casterName;
        }
        args << spellName;
        CombatLogProduce(firstPerson ? "TRADESKILL_LOG_FIRSTPERSON" : "TRADESKILL_LOG_THIRDPERSON",
                         CLCHAT_SPELL_TRADESKILLS, args);
        return;
    }
    bool perform = spell->m_Attributes & CLSPELL_PERFORM;
    bool self = affiliation == AFFILIATION_SELF;
    const char* key = self ? (perform ? "SPELLTERSEPERFORM_SELF" : "SPELLTERSE_SELF")
                           : (perform ? "SPELLTERSEPERFORM_OTHER" : "SPELLTERSE_OTHER");
    if (!self) {
        args << casterName;
    }
    args << spellName;
    // There is only one party here, so its affiliation stands for both actor and subject when the
    // chat type is chosen.
    CombatLogProduce(key, CombatLogChatType(CombatLogFactionRoute(spell), affiliation, affiliation), args);
}

/// A cast or an ability on a target.
void UnitCombatLogSpellCastSimple(uint64_t caster, uint64_t target, int32_t spellId) {
    PARTIES p;
    const SpellRec* spell = LoggedSpell(p, caster, target, spellId);
    if (spell == nullptr) {
        return;
    }
    char key[64];
    uint32_t form;
    // Fills in both the key and the form. It must come before the arguments are built, because the
    // form says which of the two names the text expects.
    CombatLogKey((spell->m_Attributes & CLSPELL_PERFORM) ? CLSTEM_SIMPLEPERFORM : CLSTEM_SIMPLECAST, p.casterAff,
                 p.targetAff, &form, key, sizeof key);
    CombatLogProduce(
        key, CombatLogChatType(CombatLogFactionRoute(spell), p.casterAff, p.targetAff),
        CasterSpellTarget(form, p.caster->GetUnitName(), CombatLogSpellName(spell), p.target->GetUnitName()));
}

/// A heal, routed as a buff whatever the spell.
void UnitCombatLogHeal(uint64_t caster, uint64_t target, int32_t spellId, int32_t amount) {
    PARTIES p;
    const SpellRec* spell = LoggedSpell(p, caster, target, spellId);
    if (spell == nullptr) {
        return;
    }
    char key[64];
    uint32_t form;
    CombatLogKey(CLSTEM_HEALED, p.casterAff, p.targetAff, &form, key, sizeof key);
    CombatLogArgs args =
        CasterSpellTarget(form, p.caster->GetUnitName(), CombatLogSpellName(spell), p.target->GetUnitName());
    // The amount follows the names, so a heal of 250 between two others passes caster, spell,
    // target, 250.
    args << amount;
    CombatLogProduce(key, CombatLogChatType(ROUTE_SPELL_BUFF, p.casterAff, p.targetAff), args);
}

/// Power an effect gave, in the power's display units.
void UnitCombatLogGenericPowerGain(uint64_t target, int32_t amount, int32_t powerType) {
    const char* powerName = CombatLogPowerName(powerType);
    if (powerName == nullptr || powerName[0] == '\0') {
        return;
    }
    uint32_t modifier = Spell_C_GetPowerDisplayMod(powerType);
    // Turns the raw amount into display units by whole division: 255 with a modifier of 10 shows
    // as 25. A modifier of 0 leaves the amount as it is, which also avoids dividing by zero.
    int32_t shown = int32_t(modifier != 0 ? uint32_t(amount) / modifier : uint32_t(amount));
    int32_t affiliation;
    CGObject_C* object;
    if (!ShouldLogSingle(target, &affiliation, &object, false)) {
        return;
    }
    bool self = affiliation == AFFILIATION_SELF;
    CombatLogArgs args;
    if (!self) {
        // The name is looked up by guid because this producer does not require the object to be a
        // unit.
        args << GetObjectName(target);
    }
    args << shown << powerName;
    CombatLogProduce(self ? "GENERICPOWERGAIN_SELF" : "GENERICPOWERGAIN_OTHER",
                     CombatLogChatType(ROUTE_SPELL_BUFF, affiliation, affiliation), args);
}

/// A spell interrupted (the spell is the interrupted one).
void UnitCombatLogInterrupt(uint64_t caster, uint64_t target, int32_t spellId) {
    const SpellRec* spell = g_spellDB.GetRecord(spellId);
    PARTIES p;
    // Tests the record itself instead of going through LoggedSpell, so the attributes that keep a
    // spell out of the log are not consulted for interrupts.
    if (spell == nullptr || !p.Check(caster, target) || !p.BothUnits()) {
        return;
    }
    char key[64];
    uint32_t form;
    // A null result means there is no key for this pair, so the buffer must not be used and no
    // line goes out.
    if (CombatLogKey(CLSTEM_SPELLINTERRUPT, p.casterAff, p.targetAff, &form, key, sizeof key) == nullptr) {
        return;
    }
    CombatLogProduce(key, CombatLogChatType(ROUTE_SPELL_DAMAGE, p.casterAff, p.targetAff),
                     PartiesSpell(form, p.caster->GetUnitName(), p.target->GetUnitName(), CombatLogSpellName(spell)));
}

/// A finished cast whose effects log nothing of their own.
void UnitCombatLogCastGo(uint64_t caster, uint64_t target, int32_t spellId) {
    const SpellRec* spell = g_spellDB.GetRecord(spellId);
    // One match among the three effects, in any slot, is enough to drop the generic cast line.
    if (CombatLogNeverLogged(spell) || HasEffect(spell, 33) || HasEffect(spell, 59) || HasEffect(spell, 36)) {
        return;
    }
    // A target guid of 0 means the cast had no target and selects the one-party overload.
    if (target != 0) {
        UnitCombatLogSpellCastSimple(caster, target, spellId);
    } else {
        UnitCombatLogSpellCastSimple(caster, spellId);
    }
}

/// A spell that missed, by the miss reason.
void UnitCombatLogSpellMissed(uint32_t reason, int32_t spellId, uint64_t caster, uint64_t target) {
    // Reason 0 has to stop here, since MissStem would otherwise turn it into a plain miss line.
    if (reason == 0) {
        return;
    }
    PARTIES p;
    const SpellRec* spell = LoggedSpell(p, caster, target, spellId);
    if (spell == nullptr) {
        return;
    }
    const char* spellName = CombatLogSpellName(spell);
    const char* casterName = p.caster->GetUnitName();
    const char* targetName = p.target->GetUnitName();
    // All three names are required even when the form leaves one out, so an empty target name also
    // drops a line that would not have shown it.
    if (spellName[0] == '\0' || casterName[0] == '\0' || targetName[0] == '\0') {
        return;
    }
    char key[64];
    uint32_t form;
    if (CombatLogKey(MissStem(reason), p.casterAff, p.targetAff, &form, key, sizeof key) == nullptr) {
        return;
    }
    CombatLogProduce(key, CombatLogChatType(CombatLogFactionRoute(spell), p.casterAff, p.targetAff),
                     CasterSpellTarget(form, casterName, spellName, targetName));
}

/// The owner's damage shield struck the unit that hit it.
void UnitCombatLogDamageShield(uint64_t owner, uint64_t damaged, int32_t damage, int32_t school) {
    const char* schoolName = CombatLogSchoolName(school);
    if (schoolName[0] == '\0' || damage == 0) {
        return;
    }
    PARTIES p;
    if (!p.Check(owner, damaged) || !p.BothUnits()) {
        return;
    }
    char key[64];
    uint32_t form;
    if (CombatLogKey(CLSTEM_DAMAGESHIELD, p.casterAff, p.targetAff, &form, key, sizeof key) == nullptr) {
        return;
    }
    CombatLogArgs args;
    // Each test leaves out one form. For 12 damage, FORM_OTHERSELF passes owner, 12, school;
    // FORM_SELFOTHER passes 12, school, target; FORM_OTHEROTHER passes owner, 12, school, target.
    if (form != FORM_SELFOTHER) {
        args << p.caster->GetUnitName();
    }
    args << damage << schoolName;
    if (form != FORM_OTHERSELF) {
        args << p.target->GetUnitName();
    }
    // The channel follows the shield owner's affiliation alone. The comparison relies on the
    // numeric order of the affiliation values, so reordering them would move lines between the two
    // channels.
    CombatLogProduce(
        key, p.casterAff <= AFFILIATION_PET ? CLCHAT_SPELL_DAMAGESHIELDS_ON_SELF : CLCHAT_SPELL_DAMAGESHIELDS_ON_OTHERS,
        args);
}

/// Damage of a spell; a fully blocked spell is logged as a block.
void UnitCombatLogSpellDamage(uint64_t target, uint64_t caster, int32_t spellId, int32_t damage, int32_t school,
                              int32_t absorbed, int32_t blocked, uint32_t flags) {
    const char* schoolName = CombatLogSchoolName(school);
    const SpellRec* spell = g_spellDB.GetRecord(spellId);
    if (schoolName[0] == '\0' || CombatLogNeverLogged(spell)) {
        return;
    }
    PARTIES p;
    if (!p.Check(caster, target)) {
        return;
    }
    // The target pointer may be null because BothUnits is not required here. The feedback comes
    // before the text and chat type checks, so it happens even when no line is printed.
    if (damage != 0 && p.target != nullptr) {
        p.target->TriggerDamageFeedback();
    }
    // Damage 0 with 40 blocked shows the block message and ends here. Damage 60 with 40 blocked
    // carries on and gets a block trailer.
    if (damage == 0 && blocked != 0) {
        ShowBlockMessage(caster, target);
        return;
    }
    // Absorption is tested before the critical flag, so a critical hit with 30 absorbed uses the
    // absorb text.
    const COMBATLOGSTEM& stem = absorbed != 0   ? CLSTEM_SPELLLOGABSORB
                                : (flags & 0x2) ? CLSTEM_SPELLLOGCRIT
                                                : CLSTEM_SPELLLOG;
    const char* spellName = CombatLogSpellName(spell);
    if (spellName[0] == '\0') {
        return;
    }
    char key[64];
    uint32_t form;
    CombatLogKey(stem, p.casterAff, p.targetAff, &form, key, sizeof key);
    // The steps of CombatLogProduce are spelled out here because the block trailer has to be added
    // between formatting and output. The text is fetched before the chat type is tested, so a
    // missing text is still reported when the line has no channel.
    const char* text = CombatLogLineText(key);
    uint32_t chatType = CombatLogChatType(ROUTE_SPELL_DAMAGE, p.casterAff, p.targetAff);
    if (text == nullptr || chatType == CLCHAT_NONE) {
        return;
    }
    CombatLogArgs args = CasterSpellTarget(form, GetObjectName(caster), spellName, GetObjectName(target));
    // Both numbers are passed whichever stem was chosen, with absorbed last. Between two others,
    // 120 damage with 30 absorbed gives caster, spell, target, 120, 30, which fits the eight
    // slots.
    args << damage << absorbed;
    char line[512];
    CombatLogFormat(line, sizeof line, text, args);
    // Needs the finished line in the buffer, as it appends to it; the trailer itself is formatted
    // within 128 bytes.
    CombatLogAppendBlockTrailer(line, sizeof line, blocked, 128);
    CombatLogOutputLine(chatType, line);
}

/// A unit lost an aura to a dispel.
void UnitCombatLogDispelled(uint64_t guid, int32_t spellId) {
    const SpellRec* spell = g_spellDB.GetRecord(spellId);
    int32_t affiliation;
    CGObject_C* object;
    if (spell == nullptr || !ShouldLogSingle(guid, &affiliation, &object, false) || !object->IsA(TYPE_UNIT)) {
        return;
    }
    bool self = affiliation == AFFILIATION_SELF;
    CombatLogArgs args;
    if (!self) {
        args << static_cast<CGUnit_C*>(object)->GetUnitName();
    }
    args << CombatLogSpellName(spell);
    CombatLogProduce(self ? "AURADISPELSELF" : "AURADISPELOTHER", CLCHAT_SPELL_BREAK_AURA, args);
}

/// A target immune to a spell; periodic immunities only while they are logged.
void UnitCombatLogSpellImmune(uint64_t caster, uint64_t target, int32_t spellId, bool periodic) {
    if (periodic) {
        const CVar* var = CVar::LookupRegistered("CombatLogPeriodicSpells");
        // Only a registered variable set to 0 silences periodic immunities; if it is not
        // registered, the line is still logged.
        if (var != nullptr && var->GetInt() == 0) {
            return;
        }
    }
    const SpellRec* spell = g_spellDB.GetRecord(spellId);
    PARTIES p;
    if (spell == nullptr || !p.Check(caster, target)) {
        return;
    }
    char key[64];
    uint32_t form;
    CombatLogKey(CLSTEM_IMMUNESPELL, p.casterAff, p.targetAff, &form, key, sizeof key);
    // No line is made when both sides are the player. The test has to follow CombatLogKey, which
    // supplies the form.
    if (form == FORM_SELFSELF) {
        return;
    }
    // The OTHEROTHER form names the target first.
    const char* casterName = GetObjectName(caster);
    const char* targetName = GetObjectName(target);
    // PartiesSpell writes first, then second, so swapping the names yields target, caster, spell.
    // The other forms keep the caster first, because FORM_OTHERSELF takes the first name and
    // FORM_SELFOTHER the second; swapping there would name the wrong side.
    CombatLogProduce(key, CombatLogChatType(ROUTE_SPELL_DAMAGE, p.casterAff, p.targetAff),
                     form == FORM_OTHEROTHER ? PartiesSpell(form, targetName, casterName, CombatLogSpellName(spell))
                                             : PartiesSpell(form, casterName, targetName, CombatLogSpellName(spell)));
}
