#ifndef OBJECTS_COMBAT_SPELLFEEDBACK_H
#define OBJECTS_COMBAT_SPELLFEEDBACK_H

// Spell feedback that waits for the player's swing or its time, and the
// spell log messages that show it.

#include <cstdint>

#include "base/containers/List.h"

class CDataStore;
struct SpellRec;

// Spell damage waiting for the caster's swing; empty while target is 0.
struct DEFERREDSPELLDAMAGE {
    uint64_t caster = 0;
    uint64_t target = 0;
    int32_t damage = 0;
    int32_t school = 0;
    int32_t absorbed = 0;
    bool critical = false;
    int32_t blocked = 0;
};
// A spell miss waiting for the swing (one record) or for its due time (the
// timed list, its nodes pooled).
struct DEFERREDSPELLMISS {
    TQLink<DEFERREDSPELLMISS> m_link;
    uint64_t target = 0;
    uint64_t caster = 0;
    int32_t reason = 0;
    uint32_t dueTime = 0;
};
// The most timed misses kept; a further one shows the oldest at once.
constexpr uint32_t DEFERREDSPELLMISS_MAX = 64;

// The floating text a spell's damage or miss puts over its target: the
// damage, a critical, a miss text by type (WORLDTEXTMISSTYPE: 3 block, 9
// absorb) or by miss reason; self for the player's own, not its pet's.
struct SPELLWORLDTEXT {
    enum Kind : uint32_t { NONE = 0, DAMAGE = 1, CRITICAL = 2, MISS_TYPE = 3, MISS_REASON_TEXT = 4 };
    Kind kind = NONE;
    bool self = false;
    int32_t value = 0;
};

//                      interface
// The feedback of a miss (portrait for the player, floating text over an
// enemy of the player or its pet).
void ShowSpellMissFeedback(uint64_t target, uint64_t caster, int32_t reason);
SPELLWORLDTEXT SpellMissWorldText(uint64_t target, uint64_t caster, int32_t reason);
SPELLWORLDTEXT SpellDamageWorldText(const DEFERREDSPELLDAMAGE& record);
// The portrait flags of a damage record (8 critical, 0x10000 absorbed,
// 0x40000 blocked).
uint32_t SpellDamageFeedbackFlags(const DEFERREDSPELLDAMAGE& record);
void ProcessSpellDamageFeedback(const DEFERREDSPELLDAMAGE& record);
// Shows every timed miss whose time has come; once a frame.
void ProcessDeferredSpellMissList();
// The two waiting records (the previous one shown first) and the timed list.
void DeferSpellMiss(uint64_t target, uint64_t caster, int32_t reason);
void DeferSpellDamage(const DEFERREDSPELLDAMAGE& record);
void AddDelayedSpellMiss(uint64_t target, uint64_t caster, int32_t reason, uint32_t dueTime);
const DEFERREDSPELLDAMAGE& DeferredSpellDamage();
const DEFERREDSPELLMISS& DeferredSpellMiss();
uint32_t DelayedSpellMissCount();
// The player module's start (nothing waits) and end (every node freed).
void SpellFeedbackInitialize();
void SpellFeedbackShutdown();
// Shows the records that waited for the player's swing.
void ShowDeferredSpellFeedback();
// A GUID is the player's or its pet's (its controller is the player).
bool IsPlayerSide(uint64_t guid, bool* self);

// The spell log messages (SpellLogMessages.cpp).
// Handlers of the player module's message table: 585 OnSpellMissLog, 586
// OnSpellExecuteLog, 587 OnDebugAuraProcMsg, 589 OnSpellDamageShield, 590
// OnSpellNonMeleeDamageLog, 592 OnResurrectFailed, 609 OnDamageImmunity,
// 633 OnSpellDispelLog.
// Target entries of the execute log that carry no bytes each write a line;
// one effect block writes at most this many, whatever count it gives.
constexpr int32_t SPELLEXECUTE_MAX_EMPTY_ENTRIES = 64;
int OnSpellMissLog(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int OnSpellExecuteLog(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int OnDebugAuraProcMsg(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int OnSpellDamageShield(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int OnSpellNonMeleeDamageLog(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int OnResurrectFailed(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int OnDamageImmunity(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int OnSpellDispelLog(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
void SpellMissWorldFeedback(uint64_t target, uint64_t caster, int32_t spell, int32_t reason, int32_t delay,
                            bool onSwing);
bool IsCombatSwingSpell(const SpellRec* spell);

#endif
