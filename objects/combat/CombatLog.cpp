// The combat log's shared machinery: affiliations and the range rules, key
// forms and routing, object names, missing texts, the output to the chat
// and the combat-log file, and the lines built outside the message handlers
// (casts begun and failed, auras, deaths, experience, pet loyalty).

#include <cmath>
#include <cstring>

#include "base/Quarn.h"
#include "base/os/File.h"
#include "dbcache/DBCache.h"
#include "events/Events.h"
#include "net/ClientServices.h"
#include "objects/combat/CombatLogInternal.h"
#include "objects/GameUI.h"
#include "objects/ObjMessages.h"
#include "objects/ObjMgr.h"
#include "objects/player/Player_C.h"
#include "objects/unit/PlayerNames.h"
#include "objects/unit/Unit_C.h"

// The first halves of text keys, which CombatLogKey completes with a suffix. The flag (fourKeys)
// says whether a SELFSELF text exists: HEALED can become HEALEDSELFSELF, while MISSED has only the
// three other forms and gives no key when actor and subject are both the player.
const COMBATLOGSTEM CLSTEM_MISSED = {"MISSED", false}, CLSTEM_VSBLOCK = {"VSBLOCK", false},
                    CLSTEM_VSABSORB = {"VSABSORB", false}, CLSTEM_COMBATHITABSORB = {"COMBATHITABSORB", false},
                    CLSTEM_COMBATHITCRIT = {"COMBATHITCRIT", false}, CLSTEM_COMBATHIT = {"COMBATHIT", false},
                    CLSTEM_VSEVADE = {"VSEVADE", false}, CLSTEM_VSDODGE = {"VSDODGE", false},
                    CLSTEM_VSPARRY = {"VSPARRY", false}, CLSTEM_VSIMMUNE = {"VSIMMUNE", false},
                    CLSTEM_VSDEFLECT = {"VSDEFLECT", false},
                    CLSTEM_PERIODICAURADAMAGEABSORBED = {"PERIODICAURADAMAGEABSORBED", false},
                    CLSTEM_PERIODICAURADAMAGE = {"PERIODICAURADAMAGE", false},
                    CLSTEM_DISPELFAILED = {"DISPELFAILED", false}, CLSTEM_SPELLINTERRUPT = {"SPELLINTERRUPT", false},
                    CLSTEM_SPELLRESIST = {"SPELLRESIST", false}, CLSTEM_SPELLIMMUNE = {"SPELLIMMUNE", false},
                    CLSTEM_SPELLEVADED = {"SPELLEVADED", false}, CLSTEM_SPELLDODGED = {"SPELLDODGED", false},
                    CLSTEM_SPELLPARRIED = {"SPELLPARRIED", false}, CLSTEM_SPELLBLOCKED = {"SPELLBLOCKED", false},
                    CLSTEM_SPELLDEFLECTED = {"SPELLDEFLECTED", false}, CLSTEM_SPELLMISS = {"SPELLMISS", false},
                    CLSTEM_DAMAGESHIELD = {"DAMAGESHIELD", false}, CLSTEM_PERIODICAURAHEAL = {"PERIODICAURAHEAL", true},
                    CLSTEM_PROCRESIST = {"PROCRESIST", true}, CLSTEM_HEALED = {"HEALED", true},
                    CLSTEM_SIMPLEPERFORM = {"SIMPLEPERFORM", true}, CLSTEM_SIMPLECAST = {"SIMPLECAST", true},
                    CLSTEM_SPELLLOGABSORB = {"SPELLLOGABSORB", true}, CLSTEM_SPELLLOGCRIT = {"SPELLLOGCRIT", true},
                    CLSTEM_SPELLLOG = {"SPELLLOG", true}, CLSTEM_IMMUNESPELL = {"IMMUNESPELL", true};

namespace {

// The range variable of each affiliation: no name is the fixed range of
// the player and its pet, an empty name no range at all.
struct AFFRANGE {
    const char* name;
    // The default the variable is registered with; null in the rows that have no variable.
    const char* value;
};
// Indexed directly by affiliation, so the rows must keep the order of the enumeration.
const AFFRANGE s_affMappingCVarsNames[NUMAFFILIATION_NUMAFFILIATIONS] = {
    {nullptr, nullptr},
    {nullptr, nullptr},
    {"CombatLogRangeParty", "0"},
    {"CombatLogRangePartyPet", "0"},
    {"CombatLogRangeFriendlyPlayers", "50"},
    {"CombatLogRangeFriendlyPlayersPets", "50"},
    {"CombatLogRangeHostilePlayers", "50"},
    {"CombatLogRangeHostilePlayersPets", "50"},
    {"CombatLogRangeCreature", "30"},
    {"", nullptr},
};
// Callers square the range: 100000 gives 1e10, which a float holds with ease and which exceeds the
// square of any distance under 100000 units.
constexpr float kUnlimitedRange = 100000.0f;
constexpr uint32_t kLineChars = 512;

// The combat-log file; each switch-on starts it anew.
const char kLogFile[] = "Logs\\PlayerCombatLog.txt";

// The file's only changing state. A null handle means that log is closed, and the output functions
// test just that before writing. The debug switch is kept apart from its handle, so the console
// copy goes on even if the debug file can't be created.
struct COMBATLOGSTATE {
    HQLOG__* file = nullptr;
    HQLOG__* debugLog = nullptr;  // while the debug output is on
    bool debugOutput = false;
};
COMBATLOGSTATE s_log;

// GUID 0 stands for nobody and is answered without a lookup.
CGObject_C* Object(uint64_t guid) { return guid != 0 ? ClntObjMgrObjectPtr(guid, __FILE__, __LINE__) : nullptr; }

CGUnit_C* AsUnit(CGObject_C* object) {
    return object != nullptr && object->IsA(TYPE_UNIT) ? static_cast<CGUnit_C*>(object) : nullptr;
}

// Left squared to save the root, so it must be compared with a squared range.
float DistanceSquared(const NVeltrax::C3Vector& pa, const NVeltrax::C3Vector& pb) {
    float dx = pa.x - pb.x;
    float dy = pa.y - pb.y;
    float dz = pa.z - pb.z;
    return dx * dx + dy * dy + dz * dz;
}

float DistanceSquared(const CGObject_C* a, const CGObject_C* b) {
    return DistanceSquared(a->GetPosition(), b->GetPosition());
}

// The affiliation of a GUID whose object is looked up already. The
// player's rule would call a player-controlled unit friendly even with no
// player to be its friend: without one, every unit counts as a creature.
int32_t AffiliationOf(uint64_t guid, CGObject_C* object) {
    if (ClntObjMgrGetActivePlayer() == 0) {
        return AsUnit(object) != nullptr ? AFFILIATION_CREATURE : AFFILIATION_NONE;
    }
    return CGPlayer_C::GetGUIDAffiliation(guid);
}

// Nulling the handle matters as much as closing it: CombatLogOutputLine and the toggle read null
// as switched off.
void CloseLogFile() {
    if (s_log.file == nullptr) {
        return;
    }
    QLogClose(s_log.file);
    s_log.file = nullptr;
}

// The directory is created first so that the file has somewhere to go. Success needs both a true
// result and a handle.
bool OpenLogFile() {
    OsCreateDirectory("Logs", 0);
    return QLogCreate(kLogFile, 0, &s_log.file) && s_log.file != nullptr;
}

// Indexed by harmful, then by other: [1][0] is a harmful aura on the player.
const char* const kAuraAddedKeys[2][2] = {{"AURAADDEDSELFHELPFUL", "AURAADDEDOTHERHELPFUL"},
                                          {"AURAADDEDSELFHARMFUL", "AURAADDEDOTHERHARMFUL"}};

}  // namespace

// ---- text selection ----

/// Range of an affiliation in world units.
float CombatLogRange(int32_t affiliation) {
    // An unknown affiliation gets range 0. The distance tests use a strict less-than, so 0 lets
    // nothing through, not even an object at distance 0.
    if (affiliation < 0 || affiliation >= NUMAFFILIATION_NUMAFFILIATIONS) {
        return 0.0f;
    }
    const AFFRANGE& row = s_affMappingCVarsNames[affiliation];
    // A null name has to be handled before its first character is read; it means unlimited,
    // whereas an empty name means no range.
    if (row.name == nullptr) {
        return kUnlimitedRange;
    }
    if (row.name[0] == '\0') {
        return 0.0f;
    }
    const CVar* var = CVar::LookupRegistered(row.name);
    // A variable that was never registered counts as range 0, which silences its affiliation.
    // UnitCombatLogInitialize therefore has to run before lines are expected.
    return var != nullptr ? var->GetFloat() : 0.0f;
}

int32_t CombatLogAffiliation(uint64_t guid) { return AffiliationOf(guid, Object(guid)); }

/// Logged when either participant lies within the range of its own
/// affiliation; an absent actor is measured at the subject's place.
bool ShouldLog(uint64_t actor, int32_t* actorAff, CGObject_C** actorObj, CGUnit_C** actorUnit, uint64_t subject,
               int32_t* subjectAff, CGObject_C** subjectObj, CGUnit_C** subjectUnit) {
    *actorObj = Object(actor);
    *subjectObj = Object(subject);
    *actorAff = AffiliationOf(actor, *actorObj);
    *subjectAff = AffiliationOf(subject, *subjectObj);
    *actorUnit = AsUnit(*actorObj);
    *subjectUnit = AsUnit(*subjectObj);
    // A missing subject ends the test, but by now all six outputs are set, and callers may find
    // null pointers in them.
    if (*subjectObj == nullptr) {
        return false;
    }
    // The player is often one of the two: its object is not looked up twice.
    const uint64_t active = ClntObjMgrGetActivePlayer();
    CGObject_C* player = active == subject ? *subjectObj : active == actor ? *actorObj : Object(active);
    if (player == nullptr) {
        return false;
    }
    float r1 = CombatLogRange(*actorAff);
    float r2 = CombatLogRange(*subjectAff);
    const NVeltrax::C3Vector at = player->GetPosition();
    const NVeltrax::C3Vector subjectAt = *subjectObj == player ? at : (*subjectObj)->GetPosition();
    // With no actor object, both distances are the subject's, though the actor's own affiliation
    // still gives the first range.
    const CGObject_C* first = *actorObj != nullptr ? *actorObj : *subjectObj;
    const NVeltrax::C3Vector firstAt = first == *subjectObj ? subjectAt : first == player ? at : first->GetPosition();
    float d1 = DistanceSquared(at, firstAt);
    float d2 = DistanceSquared(at, subjectAt);
    // One participant in range is enough. Take a creature (range 30) 40 units off that hits a
    // friendly player (range 50) 45 units off: 1600 is not below 900, but 2025 is below 2500, so
    // the line is logged.
    return d1 < r1 * r1 || d2 < r2 * r2;
}

/// Logged when the object lies within its range of the unit the player moves.
bool ShouldLogSingle(uint64_t guid, int32_t* affiliation, CGObject_C** object, bool death) {
    *object = Object(guid);
    *affiliation = AffiliationOf(guid, *object);
    if (*object == nullptr || *affiliation == AFFILIATION_NONE) {
        return false;
    }
    float range = CombatLogRange(*affiliation);
    // For deaths the one variable replaces the affiliation's range, even the unlimited range of
    // the player and its pet. If the variable is missing, the affiliation's range stands.
    if (death) {
        if (const CVar* var = CVar::LookupRegistered("CombatDeathLogRange")) {
            range = var->GetFloat();
        }
    }
    // Measured from the active mover, not from the active player as in ShouldLog; the two differ
    // when the player moves another unit.
    CGObject_C* mover = Object(CGUnit_C::m_activeMover);
    if (mover == nullptr) {
        return false;
    }
    return DistanceSquared(mover, *object) < range * range;
}

// Only the player itself is SELF. Its pet counts as OTHER here, although the pet shares the
// player's unlimited range.
uint32_t CombatLogForm(int32_t actor, int32_t subject) {
    bool actorSelf = actor == AFFILIATION_SELF;
    bool subjectSelf = subject == AFFILIATION_SELF;
    return actorSelf ? (subjectSelf ? FORM_SELFSELF : FORM_SELFOTHER)
                     : (subjectSelf ? FORM_OTHERSELF : FORM_OTHEROTHER);
}

/// The stem and the suffix of the form both affiliations give.
const char* CombatLogKey(const COMBATLOGSTEM& stem, int32_t actor, int32_t subject, uint32_t* form, char* buffer,
                         uint32_t size) {
    // Indexed by the FORM constants, so the order here must match their values.
    static const char* const kSuffixes[4] = {"SELFSELF", "OTHERSELF", "SELFOTHER", "OTHEROTHER"};
    uint32_t f = CombatLogForm(actor, subject);
    // The form is still reported when no key exists, so the caller can tell this case from a
    // buffer that is too small only by the form.
    if (f == FORM_SELFSELF && !stem.fourKeys) {
        *form = FORM_SELFSELF;
        return nullptr;
    }
    *form = f;
    const size_t stemLength = std::strlen(stem.stem);
    const size_t suffixLength = std::strlen(kSuffixes[f]);
    // The strict bound leaves a byte for the terminator: MISSED and OTHERSELF make 15 characters
    // and need a buffer of 16. A key that doesn't fit is refused, not cut, since a cut key would
    // name another text or none.
    if (size == 0 || stemLength + suffixLength >= size) {
        return nullptr;
    }
    std::memcpy(buffer, stem.stem, stemLength);
    // The extra byte copies the suffix's terminator, which ends the whole key.
    std::memcpy(buffer + stemLength, kSuffixes[f], suffixLength + 1);
    return buffer;
}

/// Chat type of a routing family; the subject counts only for a creature actor.
uint32_t CombatLogChatType(COMBATLOGROUTE route, int32_t actor, int32_t subject) {
    // Rows: actor groups 0, 1, 2-3, 4-5, 6-7, then creature versus 0-1, 2-3, 4-8.
    static const uint32_t kTwoParty[8][4] = {
        {27, 28, 45, 46}, {29, 30, 47, 48}, {31, 32, 49, 50}, {33, 34, 51, 52},
        {35, 36, 53, 54}, {37, 38, 55, 56}, {39, 40, 57, 58}, {41, 42, 59, 60},
    };
    static const uint32_t kOneParty[5][2] = {{69, 70}, {71, 72}, {73, 74}, {75, 76}, {77, 78}};
    if (actor < 0 || actor >= AFFILIATION_NONE) {
        return CLCHAT_NONE;
    }
    if (route == ROUTE_PERIODIC_DAMAGE || route == ROUTE_PERIODIC_BUFFS) {
        // Affiliations pair up as a unit and its pet: 0 and 1 give row 0, 2 and 3 row 1, 6 and 7
        // row 3, and the creature, 8, row 4.
        uint32_t row = actor <= 1 ? 0 : uint32_t(actor) / 2;
        return kOneParty[row][route == ROUTE_PERIODIC_BUFFS ? 1 : 0];
    }
    uint32_t row;
    if (actor == 0 || actor == 1) {
        row = uint32_t(actor);
    } else if (actor < AFFILIATION_CREATURE) {
        // Self and pet have rows of their own here, so the pairs start one row later: 2 and 3 give
        // row 2, 6 and 7 give row 4.
        row = uint32_t(actor) / 2 + 1;
    } else if (subject < 0 || subject >= AFFILIATION_NONE) {
        return CLCHAT_NONE;
    } else {
        // A creature's line is filed by its target: row 5 for the player or its pet, row 6 for the
        // party and its pets, row 7 for everyone else, other creatures included.
        row = subject <= 1 ? 5 : subject <= 3 ? 6 : 7;
    }
    // The route itself is the column, so the routes that reach this point must have values from 0
    // to 3. The periodic ones have already returned.
    return kTwoParty[row][route];
}

/// Harmful by the target flags, else by the effects' implicit targets.
uint32_t SpellFaction(const SpellRec* spell) {
    // The results are 0 for undecided, 1 for helpful and 2 for harmful. The target flags decide
    // before the effects are looked at, and 0x100 wins if both flags are set.
    if (spell == nullptr) {
        return 0;
    }
    if (spell->m_Targets & 0x100) {
        return 1;
    }
    if (spell->m_Targets & 0x80) {
        return 2;
    }
    static const int32_t kHarmful[] = {2, 6, 15, 16, 24, 28};
    static const int32_t kHelpful[] = {1, 3, 4, 5, 7, 8, 20, 21, 27, 29, 30, 31, 33, 34, 35, 45};
    // All three effects are searched for a harmful target before any helpful one is considered, so
    // a spell that harms with one effect and helps with another counts as harmful.
    for (uint32_t e = 0; e < 3; ++e) {
        for (int32_t target : {spell->m_ImplicitTargetA[e], spell->m_ImplicitTargetB[e]}) {
            for (int32_t harmful : kHarmful) {
                if (target == harmful) {
                    return 2;
                }
            }
        }
    }
    for (uint32_t e = 0; e < 3; ++e) {
        for (int32_t target : {spell->m_ImplicitTargetA[e], spell->m_ImplicitTargetB[e]}) {
            for (int32_t helpful : kHelpful) {
                if (target == helpful) {
                    return 1;
                }
            }
        }
    }
    return 0;
}

COMBATLOGROUTE CombatLogFactionRoute(const SpellRec* spell) {
    // An undecided spell goes with the helpful ones; only a clearly harmful one is routed as
    // damage.
    return SpellFaction(spell) == 2 ? ROUTE_SPELL_DAMAGE : ROUTE_SPELL_BUFF;
}

/// Whether some effect applies an aura (effects 6 and 35).
bool IsSpellAura(const SpellRec* spell) {
    if (spell == nullptr) {
        return false;
    }
    for (int32_t effect : spell->m_Effect) {
        if (effect == 6 || effect == 35) {
            return true;
        }
    }
    return false;
}

/// A unit's name, a game object's, else the item record's of the entry.
const char* GetObjectName(uint64_t guid) {
    const char* name = nullptr;
    CGObject_C* object = Object(guid);
    if (CGUnit_C* unit = AsUnit(object)) {
        name = unit->GetUnitName();
    } else if (object != nullptr && object->IsA(TYPE_GAMEOBJECT)) {
        const CGGameObject_C* gameObject = static_cast<const CGGameObject_C*>(object);
        if (gameObject->m_stats != nullptr) {
            name = gameObject->m_stats->m_name[0];
        }
    } else if (object != nullptr) {
        if (const ItemStats_C* item = g_itemDBCache.GetRecord(int32_t(object->GetFields()[OBJECT_FIELD_ENTRY]))) {
            name = item->m_name[0];
        }
    }
    // Null and empty names share one fallback, so callers can format the result without a test.
    return (name != nullptr && name[0] != '\0') ? name : "UKNOWNOBJECT";
}

const char* CombatLogUnitName(CGUnit_C* unit) { return unit != nullptr ? unit->GetUnitName() : ""; }

// Unlike CombatLogUnitName, a missing attacker is given the localized UNKNOWN text, and the empty
// string only if that text is missing as well.
const char* CombatLogAttackerName(CGUnit_C* unit) {
    if (unit != nullptr) {
        return unit->GetUnitName();
    }
    const char* text = CombatLogText("UNKNOWN");
    return text != nullptr ? text : "";
}

const char* CombatLogText(const char* key) { return GameUIFindText(key); }

// The missing key is named in a chat line of its own. An empty or null key is passed over, as
// there would be nothing to name.
void ReportError(const char* key) {
    if (key != nullptr && key[0] != '\0') {
        GeneralLogPrintf(CLCHAT_COMBAT_ERROR, "Warning, string %s not found in stringfile.", key);
    }
}

// For texts a line can't do without: an empty text is treated like a missing one, and the caller
// has to give up on null.
const char* CombatLogLineText(const char* key) {
    const char* text = CombatLogText(key);
    if (text == nullptr || text[0] == '\0') {
        ReportError(key);
        return nullptr;
    }
    return text;
}

const char* CombatLogFormat(char* buffer, uint32_t size, const char* text, const CombatLogArgs& args) {
    // The size is capped at 512 bytes even for a larger buffer, the same limit as the line in
    // GeneralLogPrintfArgs.
    QStrFormatArgs(buffer, size < kLineChars ? size : kLineChars, text, args.Table(), args.Count(), QSTRFORMAT_TEXT);
    return buffer;
}

void CombatLogProduce(const char* key, uint32_t chatType, const CombatLogArgs& args) {
    const char* text = CombatLogLineText(key);
    // The text is looked up before the chat type is tested, so a missing key is reported even for
    // a line that would go nowhere.
    if (text == nullptr || chatType == CLCHAT_NONE) {
        return;
    }
    GeneralLogPrintfArgs(chatType, text, args.Table(), args.Count());
}

const char* CombatLogSpellName(const SpellRec* spell) {
    const char* name = spell != nullptr ? spell->m_Name.Get() : nullptr;
    return name != nullptr ? name : "";
}

// A spell without a record counts as not logged. Callers depend on this: once it returns false
// they read the record without a null test of their own.
bool CombatLogNeverLogged(const SpellRec* spell) {
    return spell == nullptr || (spell->m_Attributes & CLSPELL_NOT_LOGGED) != 0;
}

const char* CombatLogSchoolName(int32_t school) {
    const ResistancesRec* rec = g_resistancesDB.GetRecord(school);
    const char* name = rec != nullptr ? rec->m_Name.Get() : nullptr;
    return name != nullptr ? name : "";
}

const char* CombatLogPowerName(int32_t powerType) {
    // In the order of the power type numbers, 0 for mana to 4 for happiness; other numbers give
    // null.
    static const char* const kKeys[5] = {"MANA_POINTS", "RAGE_POINTS", "FOCUS_POINTS", "ENERGY_POINTS",
                                         "HAPPINESS_POINTS"};
    if (powerType < 0 || powerType >= 5) {
        return nullptr;
    }
    return CombatLogText(kKeys[powerType]);
}

bool CombatLogPeriodicSpells() {
    const CVar* var = CVar::LookupRegistered("CombatLogPeriodicSpells");
    return var != nullptr && var->GetInt() != 0;
}

// ---- output ----

void CombatLogOutputLine(uint32_t chatType, const char* line) {
    // The single way out for finished lines: chat always gets the line, the file only while it is
    // open. The chat type is not written to the file.
    GameUIAddChatMessage(line, chatType);
    if (s_log.file != nullptr) {
        QLogWriteText(s_log.file, line);
    }
}

void GeneralLogPrintfArgs(uint32_t chatType, const char* format, const QSTRARG* args, uint32_t count) {
    char line[kLineChars];
    // A null format becomes an empty one, so this still sends an empty line; CombatLogProduce
    // stops earlier when the text is missing.
    QStrFormatArgs(line, sizeof line, format != nullptr ? format : "", args, count, QSTRFORMAT_TEXT);
    CombatLogOutputLine(chatType, line);
}

/// The debug copy of a line, while the debug output is on.
void OutputDebugMessage(const char* text) {
    if (!s_log.debugOutput || text == nullptr) {
        return;
    }
    ConsoleWrite(text, COLOR_T(0));
    // Empty lines go to the console but are kept out of the debug file.
    if (text[0] != '\0' && s_log.debugLog != nullptr) {
        QLogWriteText(s_log.debugLog, text);
    }
}

namespace {

/// A line of a key for a chat type, cut to `size` bytes, and its debug copy
/// (kept even when the line goes to no chat type); nothing without the
/// key's text.
void ProduceWithDebugCopy(const char* key, uint32_t chatType, const CombatLogArgs& args, uint32_t size) {
    const char* text = CombatLogLineText(key);
    if (text == nullptr) {
        return;
    }
    char line[256];
    // The caller's size can shorten the line but never exceed the local buffer: 128 cuts at 128
    // bytes, and 512 would still mean 256.
    CombatLogFormat(line, size < sizeof line ? size : uint32_t(sizeof line), text, args);
    if (chatType != CLCHAT_NONE) {
        CombatLogOutputLine(chatType, line);
    }
    OutputDebugMessage(line);
}

}  // namespace

/// The debug copy of the lines to the console and "Logs\CombatLogDebug.log".
void UnitCombatLogSetDebugOutput(bool on) {
    s_log.debugOutput = on;
    // Switching on twice keeps the open file. After a failed creation the handle is null, so the
    // next switch-on tries again.
    if (on && s_log.debugLog == nullptr) {
        OsCreateDirectory("Logs", 0);
        if (!QLogCreate("Logs\\CombatLogDebug.log", 0, &s_log.debugLog)) {
            s_log.debugLog = nullptr;
        }
    } else if (!on && s_log.debugLog != nullptr) {
        QLogClose(s_log.debugLog);
        s_log.debugLog = nullptr;
    }
}

bool CombatLogFileOpen() { return s_log.file != nullptr; }

/// Switches the combat-log file: off with its line, or on with its line.
int Script_ToggleCombatLogFileWrite(lua_State*) {
    if (s_log.file != nullptr) {
        if (const char* text = CombatLogText("COMBATLOGDISABLED")) {
            // Written before the file is closed, so the notice is also the last line in the file.
            CombatLogOutputLine(CLCHAT_COMBAT_MISC_INFO, text);
        }
        CloseLogFile();
        return 0;
    }
    // If the file can't be created, no notice appears and the handle stays null, so the next
    // toggle tries to switch on again.
    if (!OpenLogFile()) {
        s_log.file = nullptr;
        return 0;
    }
    if (const char* text = CombatLogText("COMBATLOGENABLED")) {
        // Written after the file is opened, which makes the notice its first line.
        CombatLogOutputLine(CLCHAT_COMBAT_MISC_INFO, text);
    }
    return 0;
}

// ---- lines outside the message handlers ----

/// A spell cast begins.
void UnitCombatLogCastStart(int32_t spellId, uint64_t caster) {
    int32_t affiliation;
    CGObject_C* object;
    // The object must also be a unit, because its unit name is read below without a further test.
    if (!ShouldLogSingle(caster, &affiliation, &object, false) || AsUnit(object) == nullptr) {
        return;
    }
    const SpellRec* spell = g_spellDB.GetRecord(spellId);
    if (CombatLogNeverLogged(spell)) {
        return;
    }
    // One effect of type 36 among the three is enough to keep the start of the cast silent.
    for (int32_t effect : spell->m_Effect) {
        if (effect == 36) {
            return;
        }
    }
    // For the player, its pet, the party and the party's pets (affiliations 0 to 3), only spells
    // that apply an aura announce their start. For all others every logged spell does.
    if (affiliation <= AFFILIATION_PARTY_PET && !IsSpellAura(spell)) {
        return;
    }
    bool perform = spell->m_Attributes & CLSPELL_PERFORM;
    CombatLogArgs args;
    const char* key;
    if (caster != ClntObjMgrGetActivePlayer()) {
        key = perform ? "SPELLPERFORMOTHERSTART" : "SPELLCASTOTHERSTART";
        // The arguments are added in the order the text expects them: the OTHER texts take the
        // caster's name first, the SELF texts only the spell.
        args << AsUnit(object)->GetUnitName();
    } else {
        key = perform ? "SPELLPERFORMSELFSTART" : "SPELLCASTSELFSTART";
    }
    args << CombatLogSpellName(spell);
    // A line with one participant passes its affiliation as both actor and subject. For a
    // creature, 8 and 8, this gives row 7 of the two-party table, with the spell's faction picking
    // the column.
    ProduceWithDebugCopy(key, CombatLogChatType(CombatLogFactionRoute(spell), affiliation, affiliation), args, 256);
}

/// A cast failed, with the reason's text.
void UnitCombatLogSpellFail(CGUnit_C* caster, int32_t spellId, const char* reason) {
    if (caster == nullptr || spellId == 0) {
        return;
    }
    int32_t affiliation;
    CGObject_C* object;
    if (!ShouldLogSingle(caster->GetGUID(), &affiliation, &object, false)) {
        return;
    }
    const SpellRec* spell = g_spellDB.GetRecord(spellId);
    // This also stops a spell id without a record, so the attributes can be read below.
    if (CombatLogNeverLogged(spell)) {
        return;
    }
    bool perform = spell->m_Attributes & CLSPELL_PERFORM;
    CombatLogArgs args;
    const char* key;
    if (caster->GetGUID() == ClntObjMgrGetActivePlayer()) {
        key = perform ? "SPELLFAILPERFORMSELF" : "SPELLFAILCASTSELF";
    } else {
        key = perform ? "SPELLFAILPERFORMOTHER" : "SPELLFAILCASTOTHER";
        args << caster->GetUnitName();
    }
    // The reason comes last, after the spell; a null one becomes an empty string, so the argument
    // count stays the same.
    args << CombatLogSpellName(spell) << (reason != nullptr ? reason : "");
    ProduceWithDebugCopy(key, CombatLogChatType(CombatLogFactionRoute(spell), affiliation, affiliation), args, 256);
}

/// An aura gained (slots 32 to 39 are harmful) or lost.
void UnitCombatLogAuraAddedOrRemoved(CGUnit_C* unit, int32_t spellId, bool added, int32_t slot) {
    const SpellRec* spell = g_spellDB.GetRecord(spellId);
    // The order of the tests matters: the unit is checked before its health is read, and
    // CombatLogNeverLogged rules out a null record before its attributes are read. Auras that go
    // while health is 0 are not reported, so a death brings no list of lost auras.
    if (unit == nullptr || CombatLogNeverLogged(spell) || (spell->m_Attributes & CLSPELL_NO_AURA_LOG) ||
        (!added && unit->GetUnitField(UNIT_FIELD_HEALTH) == 0)) {
        return;
    }
    int32_t affiliation;
    CGObject_C* object;
    if (!ShouldLogSingle(unit->GetGUID(), &affiliation, &object, false)) {
        return;
    }
    bool self = affiliation == AFFILIATION_SELF;
    CombatLogArgs args;
    const char* key;
    uint32_t chatType;
    if (!added) {
        key = self ? "AURAREMOVEDSELF" : "AURAREMOVEDOTHER";
        // The removal texts take the spell first and then the unit; the texts for a gained aura
        // below take them the other way round.
        args << CombatLogSpellName(spell);
        if (!self) {
            args << unit->GetUnitName();
        }
        // Lost auras have chat types of their own in three groups: the player and its pet, the
        // party and its pets, and the rest. The spell's faction plays no part.
        chatType = affiliation <= AFFILIATION_PET         ? CLCHAT_SPELL_AURA_GONE_SELF
                   : affiliation <= AFFILIATION_PARTY_PET ? CLCHAT_SPELL_AURA_GONE_PARTY
                                                          : CLCHAT_SPELL_AURA_GONE_OTHER;
    } else {
        // Slot 35 on another unit gives [1][1], AURAADDEDOTHERHARMFUL; slots 31 and 40 already
        // count as helpful.
        key = kAuraAddedKeys[slot >= 32 && slot <= 39 ? 1 : 0][self ? 0 : 1];
        if (!self) {
            args << unit->GetUnitName();
        }
        args << CombatLogSpellName(spell);
        chatType = CombatLogChatType(CombatLogFactionRoute(spell), affiliation, affiliation);
    }
    ProduceWithDebugCopy(key, chatType, args, 128);
}

/// A death, unless an experience line waits to report it.
void UnitCombatLogUnitDead(uint64_t guid) {
    int32_t affiliation;
    CGObject_C* object;
    if (!ShouldLogSingle(guid, &affiliation, &object, true)) {
        return;
    }
    CGUnit_C* unit = AsUnit(object);
    // ShowXPGained puts the unit's name in the experience line, so a second line for the same
    // death would repeat it.
    if (unit != nullptr && (unit->m_displayFlags & UNITDISPLAY_XP_PENDING)) {
        return;
    }
    CombatLogArgs args;
    const char* key = "UNITDIESSELF";
    if (affiliation != AFFILIATION_SELF) {
        key = "UNITDIESOTHER";
        // ShouldLogSingle doesn't ask for a unit, so another kind of object can get here and is
        // named by GetObjectName.
        args << (unit != nullptr ? unit->GetUnitName() : GetObjectName(guid));
    }
    CombatLogProduce(
        key,
        affiliation <= AFFILIATION_FRIENDLY_PLAYER_PET ? CLCHAT_COMBAT_FRIENDLY_DEATH : CLCHAT_COMBAT_HOSTILE_DEATH,
        args);
}

/// The experience line of a kill (with the rest bonus) or of another gain.
void ShowXPGained(CGUnit_C* unit, int32_t experience, uint32_t reason, int32_t base) {
    CGObject_C* active = Object(ClntObjMgrGetActivePlayer());
    if (unit != nullptr && reason == 0 && active != nullptr && active->IsA(TYPE_PLAYER)) {
        const CGUnit_C* player = static_cast<const CGUnit_C*>(active);
        // The rest state is the top byte of the field: 0x02000000 gives 2.
        int32_t restState = int32_t((player->GetPlayerField(PLAYER_BYTES_2) >> 24) & 0xFF);
        const ExhaustionRec* rest = g_exhaustionDB.GetRecord(restState);
        // All of these must hold for the line with the bonus: a record, a multiplier worth showing
        // and a state from 1 to 5. Otherwise the plain line below is used.
        if (rest != nullptr && RestMultiplierShowsBonus(rest->m_XPMultiplier) && restState >= 1 && restState <= 5) {
            const char* key = RestKillLineKey(restState, true, true);
            const char* text = CombatLogLineText(key);
            if (text == nullptr) {
                // The missing text has been reported by now; the gain is not shown by the plain
                // line instead.
                return;
            }
            // Subtracted as unsigned so that extreme values wrap instead of overflowing a signed
            // integer. A gain of 150 on a base of 100 gives 50.
            int32_t bonus = int32_t(uint32_t(experience) - uint32_t(base));
            char signedBonus[32];
            // Only the plus sign has to be added, since %d writes the minus itself: 50 becomes +50
            // and -20 stays -20.
            QStrPrintf(signedBonus, sizeof signedBonus, "%s%d", bonus >= 0 ? "+" : "", bonus);
            const char* restName = rest->m_Name.Get();
            CombatLogArgs args;
            args << unit->GetUnitName() << base << signedBonus << (restName != nullptr ? restName : "");
            GeneralLogPrintfArgs(CLCHAT_COMBAT_SELF_HITS, text, args.Table(), args.Count());
            return;
        }
    }
    CombatLogArgs args;
    // The key below is chosen by the same test, so the name is an argument exactly when the text
    // for a kill is used.
    if (unit != nullptr) {
        args << unit->GetUnitName();
    }
    args << experience;
    CombatLogProduce(RestKillLineKey(0, false, unit != nullptr), CLCHAT_COMBAT_SELF_HITS, args);
}

void UnitCombatLogShowXPGained(uint64_t guid, int32_t experience, uint32_t reason, int32_t base) {
    ShowXPGained(UnitFromGUID(guid), experience, reason, base);
}

/// "XP: n" over the unit's name.
void CGUnit_C::AddWorldXPGainText(int32_t experience) {
    // The text is created on the unit's name object; a unit without one shows nothing.
    if (m_playerName == nullptr) {
        return;
    }
    const char* label = GameUIGetText("XP");
    char text[64];
    QStrFormatText(text, sizeof text, "%s: %d", label, experience);
    PlayerNameCreateText(m_playerName, WORLDTEXTTYPE(5), text, nullptr);
}

void UnitCombatLogPetLoyalty(bool gain) {
    CombatLogProduce(gain ? "PET_LOYALTY_GAIN" : "PET_LOYALTY_LOSS", CLCHAT_COMBAT_SELF_HITS, CombatLogArgs());
}

// ---- start and end ----

/// The combat log's start with the unit module.
void UnitCombatLogInitialize() {
    GameUIRegisterScriptFunction("ToggleCombatLogFileWrite", Script_ToggleCombatLogFileWrite);
    for (const AFFRANGE& row : s_affMappingCVarsNames) {
        // The same rows that CombatLogRange answers without a variable are skipped: the player,
        // its pet and the affiliation with no range.
        if (row.name != nullptr && row.name[0] != '\0' && row.value != nullptr) {
            CVar::Register(row.name, "", 0, row.value, nullptr, CATEGORY_DEFAULT, false, nullptr);
        }
    }
    // Registered apart from the table because it belongs to no affiliation. ShouldLogSingle reads
    // it for every death.
    CVar::Register("CombatDeathLogRange", "", 0, "60", nullptr, CATEGORY_DEFAULT, false, nullptr);
    // Off by default, and CombatLogPeriodicSpells treats a missing variable as off too.
    CVar::Register("CombatLogPeriodicSpells", "", 0, "0", nullptr, CATEGORY_DEFAULT, false, nullptr);
    ObjMessagesSet(kCombatLogMessages);
}
