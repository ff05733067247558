#ifndef OBJECTS_COMBATLOGINTERNAL_H
#define OBJECTS_COMBATLOGINTERNAL_H

// For the combat log's own files (objects/CombatLog*.cpp, SpellCombatLog.cpp).

#include "db/ClientDB.h"
#include "objects/combat/CombatLog.h"
#include "objects/ObjMessages.h"

// The arguments of one line, in the order its key's form takes them.
class CombatLogArgs {
public:
    CombatLogArgs& operator<<(const char* text) { return Add(QStrArg(text != nullptr ? text : "")); }
    CombatLogArgs& operator<<(int32_t value) { return Add(QStrArg(value)); }
    const QSTRARG* Table() const { return m_args; }
    uint32_t Count() const { return m_count; }

private:
    CombatLogArgs& Add(const QSTRARG& arg) {
        if (m_count < kMax) {
            m_args[m_count++] = arg;
        }
        return *this;
    }

    static constexpr uint32_t kMax = 8;
    // Only the first m_count entries are ever read: the rest stay unset.
    QSTRARG m_args[kMax];
    uint32_t m_count = 0;
};

// The combat log's world messages, in registration order.
constexpr uint32_t kCombatLogMessageCount = 7;
extern const OBJMESSAGEROW kCombatLogMessages[kCombatLogMessageCount];

// The form of two affiliations.
uint32_t CombatLogForm(int32_t actor, int32_t subject);
// The spell's name in the client's language ("" without one).
const char* CombatLogSpellName(const SpellRec* spell);
// Attribute bits of the combat log.
bool CombatLogNeverLogged(const SpellRec* spell);
constexpr uint32_t CLSPELL_NOT_LOGGED = 0x80 | 0x100, CLSPELL_NO_AURA_LOG = 0x40, CLSPELL_PERFORM = 0x10,
                   CLSPELL_TRADESKILL = 0x20;
// The text of a key for a line: on a missing or empty text the warning
// line goes out and the result is null.
const char* CombatLogLineText(const char* key);
// Formats a line into `size` bytes (at most 512) and returns it.
const char* CombatLogFormat(char* buffer, uint32_t size, const char* text, const CombatLogArgs& args);
// The common road: the key's text (warning when missing), the chat type
// (nothing for 79), the line formatted with its arguments.
void CombatLogProduce(const char* key, uint32_t chatType, const CombatLogArgs& args);
// A unit's name, or the text of "UNKNOWN" for an attacker that is no unit.
const char* CombatLogAttackerName(CGUnit_C* unit);
// The localised name of a damage school ("" without one).
const char* CombatLogSchoolName(int32_t school);
// The localised name of a power type (null for another type).
const char* CombatLogPowerName(int32_t powerType);
// Appends the text of "BLOCK_TRAILER" with the blocked amount (formatted
// in trailerSize bytes) to a line of `size` bytes.
void CombatLogAppendBlockTrailer(char* line, uint32_t size, int32_t blocked, uint32_t trailerSize);
// Whether the periodic lines are switched on.
bool CombatLogPeriodicSpells();

#endif
