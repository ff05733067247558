#ifndef OBJECTS_COMBATLOG_H
#define OBJECTS_COMBATLOG_H

// The combat log: what happens around the player as one-line texts in the
// player's language, each sent to the chat frames under a combat chat type
// and, while the player has switched it on, written to the combat-log file.
//
// Every line's text is a global script string named by a key; add-ons may
// change those strings, so they are only ever formatted by the checked
// formatter (QStrFormatText) with the arguments the line supplies.
//
// The participants of an event are classified by their relation to the
// active player (the affiliation); an event is logged only when a
// participant is within the range of its own affiliation. Two-party keys are
// a stem and a suffix chosen from whether actor and subject are the player.

#include <cstdint>

#include "base/String.h"

class CDataStore;
class CGObject_C;
class CGUnit_C;
struct SpellRec;
struct lua_State;

// How a GUID relates to the active player.
enum UNIT_AFFILIATION : int32_t {
    AFFILIATION_SELF = 0,
    AFFILIATION_PET = 1,
    AFFILIATION_PARTY = 2,
    AFFILIATION_PARTY_PET = 3,
    AFFILIATION_FRIENDLY_PLAYER = 4,
    AFFILIATION_FRIENDLY_PLAYER_PET = 5,
    AFFILIATION_HOSTILE_PLAYER = 6,
    AFFILIATION_HOSTILE_PLAYER_PET = 7,
    AFFILIATION_CREATURE = 8,
    AFFILIATION_NONE = 9,
    NUMAFFILIATION_NUMAFFILIATIONS = 10,
};

// The chat types the combat log writes to (the chat frame's numbers); 79
// means that no line is produced.
enum COMBATLOGCHAT : uint32_t {
    CLCHAT_COMBAT_ERROR = 24,
    CLCHAT_COMBAT_MISC_INFO = 25,
    CLCHAT_COMBAT_SELF_HITS = 27,
    CLCHAT_COMBAT_SELF_MISSES = 28,
    CLCHAT_COMBAT_CREATURE_VS_SELF_HITS = 37,
    CLCHAT_COMBAT_CREATURE_VS_CREATURE_HITS = 41,
    CLCHAT_COMBAT_FRIENDLY_DEATH = 43,
    CLCHAT_COMBAT_HOSTILE_DEATH = 44,
    CLCHAT_SPELL_SELF_DAMAGE = 45,
    CLCHAT_SPELL_SELF_BUFF = 46,
    CLCHAT_SPELL_TRADESKILLS = 61,
    CLCHAT_SPELL_DAMAGESHIELDS_ON_SELF = 62,
    CLCHAT_SPELL_DAMAGESHIELDS_ON_OTHERS = 63,
    CLCHAT_SPELL_AURA_GONE_SELF = 64,
    CLCHAT_SPELL_AURA_GONE_PARTY = 65,
    CLCHAT_SPELL_AURA_GONE_OTHER = 66,
    CLCHAT_SPELL_ITEM_ENCHANTMENTS = 67,
    CLCHAT_SPELL_BREAK_AURA = 68,
    CLCHAT_NONE = 79,
};

// The form of a two-party key: who of actor and subject is the player.
enum COMBATLOGFORM : uint32_t {
    FORM_SELFSELF = 0,
    FORM_OTHERSELF = 1,
    FORM_SELFOTHER = 2,
    FORM_OTHEROTHER = 3,
};

// The routing families that turn affiliations into a chat type.
enum COMBATLOGROUTE : uint32_t {
    ROUTE_HITS,
    ROUTE_MISSES,
    ROUTE_SPELL_DAMAGE,
    ROUTE_SPELL_BUFF,
    ROUTE_PERIODIC_DAMAGE,  // by one affiliation
    ROUTE_PERIODIC_BUFFS,   // by one affiliation
};

// Key stems: a three-key stem has no SELFSELF key.
struct COMBATLOGSTEM {
    const char* stem;
    bool fourKeys;
};
extern const COMBATLOGSTEM CLSTEM_MISSED, CLSTEM_VSBLOCK, CLSTEM_VSABSORB, CLSTEM_COMBATHITABSORB, CLSTEM_COMBATHITCRIT,
    CLSTEM_COMBATHIT, CLSTEM_VSEVADE, CLSTEM_VSDODGE, CLSTEM_VSPARRY, CLSTEM_VSIMMUNE, CLSTEM_VSDEFLECT,
    CLSTEM_PERIODICAURADAMAGEABSORBED, CLSTEM_PERIODICAURADAMAGE, CLSTEM_DISPELFAILED, CLSTEM_SPELLINTERRUPT,
    CLSTEM_SPELLRESIST, CLSTEM_SPELLIMMUNE, CLSTEM_SPELLEVADED, CLSTEM_SPELLDODGED, CLSTEM_SPELLPARRIED,
    CLSTEM_SPELLBLOCKED, CLSTEM_SPELLDEFLECTED, CLSTEM_SPELLMISS, CLSTEM_DAMAGESHIELD, CLSTEM_PERIODICAURAHEAL,
    CLSTEM_PROCRESIST, CLSTEM_HEALED, CLSTEM_SIMPLEPERFORM, CLSTEM_SIMPLECAST, CLSTEM_SPELLLOGABSORB,
    CLSTEM_SPELLLOGCRIT, CLSTEM_SPELLLOG, CLSTEM_IMMUNESPELL;

// A melee round as the combat log reads it; parts the message did not carry
// have school -1.
struct COMBATLOGROUND {
    static constexpr uint32_t kParts = 5;
    struct PART {
        int32_t school = -1;
        int32_t value = 0;  // the part's absorbed amount
    };
    uint32_t hitInfo = 0;
    uint64_t attacker = 0;
    uint64_t victim = 0;
    int32_t totalDamage = 0;
    PART parts[kParts];
    uint32_t newVictimState = 0;
    uint32_t state2 = 0;
    uint32_t state3 = 0;
    int32_t blocked = 0;
};

//                      interface: text selection
float CombatLogRange(int32_t affiliation);
// The affiliation of a GUID by the player's own classes; without an active
// player there is nobody to relate to: a unit is a creature, anything else
// none.
int32_t CombatLogAffiliation(uint64_t guid);
// The two-party rule; the outputs are set whatever the result.
bool ShouldLog(uint64_t actor, int32_t* actorAff, CGObject_C** actorObj, CGUnit_C** actorUnit, uint64_t subject,
               int32_t* subjectAff, CGObject_C** subjectObj, CGUnit_C** subjectUnit);
// The one-party rule.
bool ShouldLogSingle(uint64_t guid, int32_t* affiliation, CGObject_C** object, bool death);
// The key of a stem for two affiliations, in `buffer`; null (form 0) for a
// three-key stem when both are the player.
const char* CombatLogKey(const COMBATLOGSTEM& stem, int32_t actor, int32_t subject, uint32_t* form, char* buffer,
                         uint32_t size);
uint32_t CombatLogChatType(COMBATLOGROUTE route, int32_t actor, int32_t subject);
// 2 harmful, 1 helpful, 0 neither.
uint32_t SpellFaction(const SpellRec* spell);
COMBATLOGROUTE CombatLogFactionRoute(const SpellRec* spell);
bool IsSpellAura(const SpellRec* spell);
// The display name of any object; "UKNOWNOBJECT" when there is none.
const char* GetObjectName(uint64_t guid);
// The name of a unit, or of no unit.
const char* CombatLogUnitName(CGUnit_C* unit);
// The text of a key; null when the interface has none.
const char* CombatLogText(const char* key);
// The warning line for a key whose text is missing (nothing for an empty key).
void ReportError(const char* key);

//                      interface: output
// Adds a finished line to the chat as a type, and to the file when it is open.
void CombatLogOutputLine(uint32_t chatType, const char* line);
void OutputDebugMessage(const char* text);
void UnitCombatLogSetDebugOutput(bool on);
template <typename... T>
void GeneralLogPrintf(uint32_t chatType, const char* format, const T&... args);
// A line from an argument table; cut to 511 characters.
void GeneralLogPrintfArgs(uint32_t chatType, const char* format, const QSTRARG* args, uint32_t count);

//                      interface: lines built outside the message handlers
void UnitCombatLogCastStart(int32_t spellId, uint64_t caster);
void UnitCombatLogSpellFail(CGUnit_C* caster, int32_t spellId, const char* reason);
void UnitCombatLogAuraAddedOrRemoved(CGUnit_C* unit, int32_t spellId, bool added, int32_t slot);
void UnitCombatLogUnitDead(uint64_t guid);
void UnitCombatLogShowXPGained(uint64_t guid, int32_t experience, uint32_t reason, int32_t base);
void ShowXPGained(CGUnit_C* unit, int32_t experience, uint32_t reason, int32_t base);
void UnitCombatLogPetLoyalty(bool gain);
// The script function "ToggleCombatLogFileWrite" (no arguments, no results).
int Script_ToggleCombatLogFileWrite(lua_State*);
bool CombatLogFileOpen();

//                      interface: start and end with the unit module
void UnitCombatLogInitialize();
void UnitCombatLogShutdown();

//                      interface: the combat log's producers (message handlers)
void UnitCombatLog(const COMBATLOGROUND& round);
void UnitCombatLog(uint64_t guid, uint32_t environmentalType, int32_t damage);
void UnitCombatLogFactionChanged(int32_t factionId, int32_t delta);
void ShowBlockMessage(uint64_t attacker, uint64_t victim);
void ShowAbsorbedMessage(uint64_t attacker, uint64_t victim);
int XPGainLogHandler(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int ResistLogHandler(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int EnchantmentLogHandler(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int PartyKillLogHandler(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int PeriodicAuraLogHandler(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int ProcResistHandler(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int DispelFailedHandler(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
void ItemEnchantmentCacheCallback(int32_t item, const uint64_t& guid, void* userData, bool found);
// Waiting enchantment lines (used entries), and the cap on them.
uint32_t CombatLogWaitingEnchantments();
constexpr uint32_t COMBATLOG_MAX_WAITING_ENCHANTMENTS = 256;

//                      interface: the spell combat log
void UnitCombatLogSpellCastSimple(uint64_t caster, int32_t spellId);
void UnitCombatLogSpellCastSimple(uint64_t caster, uint64_t target, int32_t spellId);
void UnitCombatLogHeal(uint64_t caster, uint64_t target, int32_t spellId, int32_t amount);
void UnitCombatLogGenericPowerGain(uint64_t target, int32_t amount, int32_t powerType);
void UnitCombatLogInterrupt(uint64_t caster, uint64_t target, int32_t spellId);
void UnitCombatLogCastGo(uint64_t caster, uint64_t target, int32_t spellId);
void UnitCombatLogSpellMissed(uint32_t reason, int32_t spellId, uint64_t caster, uint64_t target);
void UnitCombatLogDamageShield(uint64_t owner, uint64_t damaged, int32_t damage, int32_t school);
void UnitCombatLogSpellDamage(uint64_t target, uint64_t caster, int32_t spellId, int32_t damage, int32_t school,
                              int32_t absorbed, int32_t blocked, uint32_t flags);
void UnitCombatLogDispelled(uint64_t guid, int32_t spellId);
void UnitCombatLogSpellImmune(uint64_t caster, uint64_t target, int32_t spellId, bool periodic);

// ---------------------------------------------------------------------------

template <typename... T>
void GeneralLogPrintf(uint32_t chatType, const char* format, const T&... args) {
    if constexpr (sizeof...(T) == 0) {
        GeneralLogPrintfArgs(chatType, format, nullptr, 0);
    } else {
        const QSTRARG table[] = {QStrArg(args)...};
        GeneralLogPrintfArgs(chatType, format, table, sizeof...(T));
    }
}

#endif
