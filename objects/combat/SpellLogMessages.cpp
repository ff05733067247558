// The world server's spell log messages: the effects a cast executed, the
// targets it missed, damage shields, spell damage, dispels, immunities, a
// failed resurrection and the aura proc debug line. Each handler reads its
// message to the end, gives the player the feedback at once or holds it
// for the player's swing or the miss's time. Counts are checked against the
// bytes the message holds before any entry is read.

#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "events/Events.h"
#include "net/NetClient.h"
#include "objects/combat/CombatLog.h"
#include "objects/GameUI.h"
#include "objects/ObjMgr.h"
#include "objects/combat/SpellFeedback.h"
#include "objects/unit/Unit_C.h"

namespace {

// Either bit alone makes a swing spell: attributes of 0x400 masked with 0x404 are nonzero, so the
// test in IsCombatSwingSpell passes without the other bit.
constexpr uint32_t kCombatSwingBits = 0x404;
// Spell damage flags.
constexpr int32_t kDamageHitRolls = 0x1;
constexpr int32_t kDamageCritical = 0x2;
constexpr int32_t kDamageCritRolls = 0x4;

// The bytes of one target entry of an effect kind of the execute log.
enum class ExecuteEntry { CastOnTarget, Heal, PowerGain, Interrupt, NoTarget, Finished };

// An effect not listed falls to Finished, whose entries take no bytes. An effect whose entries do
// carry bytes needs a case here, or those bytes would be read as the header of the next effect
// block.
ExecuteEntry EntryOf(int32_t effect) {
    switch (effect) {
        case 1:
        case 18:
        case 38:
        case 63:
        case 91:
        case 108: return ExecuteEntry::CastOnTarget;
        case 10:
        case 67:
        case 75: return ExecuteEntry::Heal;
        case 30: return ExecuteEntry::PowerGain;
        case 68: return ExecuteEntry::Interrupt;
        case 28:
        case 41:
        case 42:
        case 56:
        case 73:
        case 74:
        case 87:
        case 88:
        case 89:
        case 90:
        case 93:
        case 97: return ExecuteEntry::NoTarget;
        default: return ExecuteEntry::Finished;
    }
}

// These sizes must equal what OnSpellExecuteLog reads for each kind: a GUID is 8, a heal adds a
// 4-byte amount for 12, a power gain adds amount and power for 16. Zero means the message size
// puts no bound on the count.
uint32_t EntryBytes(ExecuteEntry entry) {
    switch (entry) {
        case ExecuteEntry::CastOnTarget: return 8;
        case ExecuteEntry::Heal:
        case ExecuteEntry::Interrupt: return 12;
        case ExecuteEntry::PowerGain: return 16;
        default: return 0;
    }
}

// Whether `count` entries of `bytes` each are in the message.
bool CountFits(const CDataStore& msg, int64_t count, uint32_t bytes) {
    // The 64-bit count takes signed and unsigned 32-bit counts unchanged, and a negative one is
    // refused before the cast could make it huge. The product is 64-bit too: 0x20000000 entries of
    // 8 bytes stay 0x100000000, where 32 bits would wrap to 0 and pass.
    return count >= 0 && uint64_t(count) * bytes <= msg.Remaining();
}

void SkipRest(CDataStore& msg) {
    const void* rest = nullptr;
    if (msg.Remaining() > 0) {
        msg.GetDataInSitu(rest, msg.Remaining());
    }
}

void SkipFloats(CDataStore& msg, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        float unused = 0.0f;
        msg.Get(unused);
    }
}

// Exactly one side is the player's (the player itself or its pet).
bool OneSideMine(uint64_t caster, uint64_t target) {
    // False when both sides are the player's as well as when neither is, so a pet striking its own
    // master does not count.
    return IsPlayerSide(caster, nullptr) != IsPlayerSide(target, nullptr);
}

// Exactly one side is the active player itself.
bool OneSideThePlayer(uint64_t caster, uint64_t target) {
    const uint64_t player = ClntObjMgrGetActivePlayer();
    // With no active player the GUID is 0 and would equal an empty caster or target, hence the
    // first test. Pets do not count here, unlike in OneSideMine.
    return player != 0 && (caster == player) != (target == player);
}

// A spell without a record yields null, which IsCombatSwingSpell answers with false.
bool IsSwingSpell(int32_t spell) { return IsCombatSwingSpell(g_spellDB.GetRecord(spell)); }

// The whole value is matched, not its bits: 1 and 2 have names, but 3 gives "Unknown".
const char* ProcKindName(uint32_t kind) {
    switch (kind) {
        case 1: return "DealPhysicalDamage";
        case 2: return "TakePhysicalDamage";
        case 4: return "Kill";
        case 8: return "Heartbeat";
        case 16: return "Dodge";
        case 32: return "Parry";
        case 64: return "Block";
        case 128: return "Swing";
        case 256: return "SpellCast";
        case 1024: return "SpellHit";
        case 2048: return "SpellHitSchool";
        default: return "Unknown";
    }
}

const char* NameOr(uint64_t guid, const char* fallback) {
    CGUnit_C* unit = UnitFromGUID(guid);
    return unit != nullptr ? unit->GetUnitName() : fallback;
}

}  // namespace

/// A spell that lands with the caster's next swing.
bool IsCombatSwingSpell(const SpellRec* spell) {
    return spell != nullptr && (spell->m_Attributes & kCombatSwingBits) != 0;
}

/// The feedback of a miss: with the swing, at its time, or now.
void SpellMissWorldFeedback(uint64_t target, uint64_t caster, int32_t spell, int32_t reason, int32_t delay,
                            bool onSwing) {
    // A spell the client has no record of gets no feedback, even when the message marks it as
    // landing with the swing.
    const SpellRec* rec = g_spellDB.GetRecord(spell);
    if (rec == nullptr) {
        return;
    }
    // The message's flag or the spell's own attributes suffice. This comes before the delay, so a
    // swing miss with a delay of 500 waits for the swing and the 500 is ignored.
    if (onSwing || IsCombatSwingSpell(rec)) {
        DeferSpellMiss(target, caster, reason);
    } else if (delay > 0) {
        // The sum may wrap: at time 0xFFFFFF00 a delay of 0x200 is due at 0x100.
        // ProcessDeferredSpellMissList takes the signed difference, here 0x200, and so still
        // waits.
        AddDelayedSpellMiss(target, caster, reason, EventGetTime() + uint32_t(delay));
    } else {
        ShowSpellMissFeedback(target, caster, reason);
    }
}

/// 585: the targets a spell missed.
int OnSpellMissLog(void*, uint32_t, uint32_t, CDataStore* msg) {
    if (msg == nullptr) {
        return 1;
    }
    int32_t spell = 0;
    uint64_t caster = 0;
    uint8_t onSwing = 0, debug = 0;
    uint32_t count = 0;
    msg->Get(spell, caster, onSwing, debug, count);
    // An entry is an 8-byte target, a 1-byte reason and a 4-byte delay, 13 in all; debug adds two
    // 4-byte floats, making 21. A change to the reads in the loop must change these sums.
    const uint32_t entryBytes = debug ? 21 : 13;
    if (msg->IsOverrun() || !CountFits(*msg, count, entryBytes)) {
        SkipRest(*msg);
        return 1;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t target = 0;
        uint8_t reason = 0;
        int32_t delay = 0;
        msg->Get(target, reason, delay);
        UnitCombatLogSpellMissed(reason, spell, caster, target);
        // Every miss is logged, but feedback needs the player itself on exactly one side; a pet's
        // miss on an enemy leaves just the log line.
        if (OneSideThePlayer(caster, target)) {
            SpellMissWorldFeedback(target, caster, spell, reason, delay, onSwing != 0);
        }
        // The floats follow each entry, so they must be consumed here or the next target would be
        // read out of them.
        if (debug) {
            SkipFloats(*msg, 2);
        }
    }
    return 1;
}

/// 586: what each effect of a cast did to its targets.
int OnSpellExecuteLog(void*, uint32_t, uint32_t, CDataStore* msg) {
    if (msg == nullptr) {
        return 1;
    }
    uint64_t caster = 0;
    int32_t spell = 0, effects = 0;
    msg->Get(caster, spell, effects);
    // Each effect block has at least its 8-byte header, effect and target count, so 5 effects need
    // 40 bytes left.
    if (msg->IsOverrun() || !CountFits(*msg, effects, 8)) {
        SkipRest(*msg);
        return 1;
    }
    // Shared by all effect blocks: however many of them have no targets, they write one line
    // between them.
    bool emptyLogged = false;
    for (int32_t e = 0; e < effects && !msg->IsOverrun(); ++e) {
        int32_t effect = 0, targets = 0;
        msg->Get(effect, targets);
        const ExecuteEntry entry = EntryOf(effect);
        const uint32_t bytes = EntryBytes(entry);
        // The separate test for a negative count covers the kinds without bytes, which skip
        // CountFits. Lines written for earlier effects of the message stay.
        if (msg->IsOverrun() || (bytes != 0 && !CountFits(*msg, targets, bytes)) || targets < 0) {
            SkipRest(*msg);
            return 1;
        }
        // No bytes back these entries, so a count of 1000 would write 1000 lines; it is cut to 64.
        // Nothing is left unread by the cut, and the next header is still in place.
        if (bytes == 0 && targets > SPELLEXECUTE_MAX_EMPTY_ENTRIES) {
            targets = SPELLEXECUTE_MAX_EMPTY_ENTRIES;
        }
        if (targets == 0) {
            if (!emptyLogged) {
                UnitCombatLogCastGo(caster, 0, spell);
                emptyLogged = true;
            }
            continue;
        }
        for (int32_t t = 0; t < targets; ++t) {
            uint64_t target = 0;
            if (entry == ExecuteEntry::Heal) {
                uint32_t amount = 0;
                msg->Get(target, amount);
                if (target != 0 && target == ClntObjMgrGetActivePlayer()) {
                    GameUIHealingFeedback(target, int32_t(amount));
                }
                UnitCombatLogHeal(caster, target, spell, int32_t(amount));
            } else if (entry == ExecuteEntry::PowerGain) {
                int32_t amount = 0, power = 0;
                msg->Get(target, amount, power);
                UnitCombatLogGenericPowerGain(target, amount, power);
            } else if (entry == ExecuteEntry::Interrupt) {
                int32_t interrupted = 0;
                msg->Get(target, interrupted);
                UnitCombatLogInterrupt(caster, target, interrupted);
            } else if (entry == ExecuteEntry::CastOnTarget) {
                msg->Get(target);
                UnitCombatLogSpellCastSimple(caster, target, spell);
            } else if (entry == ExecuteEntry::NoTarget) {
                UnitCombatLogSpellCastSimple(caster, spell);
            } else {
                // This line is written per entry and leaves emptyLogged alone, so a later block
                // without targets can still add its own.
                UnitCombatLogCastGo(caster, 0, spell);
            }
        }
    }
    return 1;
}

/// 587: one console line about a proc roll.
int OnDebugAuraProcMsg(void*, uint32_t, uint32_t, CDataStore* msg) {
    if (msg == nullptr) {
        return 1;
    }
    uint64_t caster = 0, target = 0;
    uint32_t kind = 0;
    int32_t aura = 0, rolled = 0, needed = 0;
    uint8_t hit = 0;
    msg->Get(caster, target, kind, aura, rolled, needed, hit);
    if (msg->IsOverrun()) {
        return 1;
    }
    const SpellRec* rec = g_spellDB.GetRecord(aura);
    char line[512];
    QStrFormatText(line, sizeof line, "%d: \"%s\" triggered \"%s\" proc on %s (aura \"%s\") %s rolled/needed: %d/%d",
                   int32_t(EventGetTime()), NameOr(caster, "Unknown Caster"), ProcKindName(kind),
                   NameOr(target, "Unknown Target"), rec != nullptr ? rec->m_Name.Get() : "Unknown",
                   hit ? "[HIT]" : "[MISS]", rolled, needed);
    ConsoleWrite(line, DEFAULT_COLOR);
    return 1;
}

/// 589: a damage shield struck its attacker.
int OnSpellDamageShield(void*, uint32_t, uint32_t, CDataStore* msg) {
    if (msg == nullptr) {
        return 1;
    }
    uint64_t owner = 0, damaged = 0;
    int32_t damage = 0, school = 0;
    msg->Get(owner, damaged, damage, school);
    if (msg->IsOverrun()) {
        return 1;
    }
    UnitCombatLogDamageShield(owner, damaged, damage, school);
    bool self = false;
    // The shield may be the player's or its pet's. SpellDamageWorldText finds out again which of
    // the two it is from record.caster.
    if (IsPlayerSide(owner, &self) && UnitFromGUID(damaged) != nullptr) {
        DEFERREDSPELLDAMAGE record;
        record.caster = owner;
        record.target = damaged;
        record.damage = damage;
        record.school = school;
        // The player as the one damaged is served by the portrait call below; passing the record
        // on as well would show the same damage twice.
        if (damaged != ClntObjMgrGetActivePlayer()) {
            ProcessSpellDamageFeedback(record);
        }
    }
    // The zero test keeps an empty GUID from matching when there is no active player.
    if (damaged != 0 && damaged == ClntObjMgrGetActivePlayer()) {
        GameUICombatFeedback(damaged, damage, school, 0);
    }
    return 1;
}

/// 590: spell damage; with the player on one side its feedback, now or
/// with the caster's swing.
int OnSpellNonMeleeDamageLog(void*, uint32_t, uint32_t, CDataStore* msg) {
    if (msg == nullptr) {
        return 1;
    }
    uint64_t target = 0, caster = 0;
    int32_t spell = 0, damage = 0, absorbed = 0, blocked = 0, flags = 0;
    uint8_t school = 0, periodic = 0, onSwing = 0, debug = 0;
    msg->Get(target, caster, spell, damage, school, absorbed, periodic, onSwing, blocked, flags, debug);
    if (msg->IsOverrun()) {
        return 1;
    }
    const CVar* periodicSpells = CVar::LookupRegistered("CombatLogPeriodicSpells");
    // This comes before the log call, so a periodic tick with the setting at 0 leaves neither a
    // log line nor feedback. The rest is skipped because debug floats may still follow.
    if (periodicSpells == nullptr || (periodic && periodicSpells->GetInt() == 0)) {
        SkipRest(*msg);
        return 1;
    }
    UnitCombatLogSpellDamage(target, caster, spell, damage, school, absorbed, blocked, uint32_t(flags));
    const uint64_t player = ClntObjMgrGetActivePlayer();
    if (OneSideMine(caster, target)) {
        DEFERREDSPELLDAMAGE record;
        record.caster = caster;
        record.target = target;
        record.damage = damage;
        record.school = school;
        record.absorbed = absorbed;
        record.critical = (flags & kDamageCritical) != 0;
        record.blocked = blocked;
        // One damage record can wait at a time; DeferSpellDamage shows an earlier one before
        // storing this.
        if (onSwing || IsSwingSpell(spell)) {
            DeferSpellDamage(record);
        } else {
            ProcessSpellDamageFeedback(record);
        }
    }
    // Damage the player does to itself has both sides the player's, so OneSideMine was false and
    // no record was made; the portrait is fed here, without critical, absorb or block flags.
    if (player != 0 && caster == player && target == player) {
        GameUICombatFeedback(target, damage, school, 0);
    }
    if (debug) {
        // Each roll flag stands for two floats: flags 0x5 skip four, 0x2 alone skips none.
        SkipFloats(*msg, ((flags & kDamageHitRolls) ? 2 : 0) + ((flags & kDamageCritRolls) ? 2 : 0));
    }
    return 1;
}

/// 592: the resurrection failed; the interface shows the player as it is.
int OnResurrectFailed(void*, uint32_t, uint32_t, CDataStore*) {
    GameUIUpdateActivePlayer();
    return 1;
}

/// 609: the target is immune to a spell.
int OnDamageImmunity(void*, uint32_t, uint32_t, CDataStore* msg) {
    if (msg == nullptr) {
        return 1;
    }
    uint64_t caster = 0, target = 0;
    int32_t spell = 0;
    uint8_t periodic = 0;
    msg->Get(caster, target, spell, periodic);
    // A message cut short writes no line, since its fields may not all have been read.
    if (!msg->IsOverrun()) {
        UnitCombatLogSpellImmune(caster, target, spell, periodic != 0);
    }
    return 1;
}

/// 633: auras dispelled from a unit.
int OnSpellDispelLog(void*, uint32_t, uint32_t, CDataStore* msg) {
    if (msg == nullptr) {
        return 1;
    }
    uint64_t unit = 0;
    int32_t count = 0;
    msg->Get(unit, count);
    // Each aura is a 4-byte spell id, so a count of 3 needs 12 bytes. CountFits also refuses a
    // negative count, and the loop can then read without checking for an overrun.
    if (msg->IsOverrun() || !CountFits(*msg, count, 4)) {
        SkipRest(*msg);
        return 1;
    }
    for (int32_t i = 0; i < count; ++i) {
        int32_t spell = 0;
        msg->Get(spell);
        UnitCombatLogDispelled(unit, spell);
    }
    return 1;
}
