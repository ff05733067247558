// Spell feedback that waits: damage and misses of spells that act like a
// melee swing are held until the player's swing strikes, and misses the
// server delays (a missile's flight) until their time. This file keeps the
// stores and turns their records into portrait feedback and floating text.

#include "events/Events.h"
#include "objects/GameUI.h"
#include "objects/ObjMgr.h"
#include "objects/combat/SpellFeedback.h"
#include "objects/unit/Unit_C.h"

namespace {

constexpr uint32_t kFeedbackCritical = 0x8;
constexpr uint32_t kFeedbackAbsorbed = 0x10000;
constexpr uint32_t kFeedbackBlocked = 0x40000;
constexpr uint32_t kMissesPerBlock = 32;

using MISSLIST = TQList<DEFERREDSPELLMISS, TQGetLink<DEFERREDSPELLMISS>>;

struct FeedbackState {
    DEFERREDSPELLDAMAGE damage;
    DEFERREDSPELLMISS miss;
    MISSLIST timed;
    uint32_t timedCount = 0;
    TInstanceAllocator<DEFERREDSPELLMISS> pool{kMissesPerBlock};
};
FeedbackState s_feedback;

void FreeMiss(DEFERREDSPELLMISS* node) {
    s_feedback.timed.UnlinkNode(node);
    --s_feedback.timedCount;
    s_feedback.pool.Delete(node);
}

// A spell's floating text over the unit it struck.
void ShowWorldText(CGUnit_C* unit, const SPELLWORLDTEXT& text) {
    switch (text.kind) {
        case SPELLWORLDTEXT::DAMAGE: unit->AddWorldDamageText(text.self, uint32_t(text.value), false); break;
        case SPELLWORLDTEXT::CRITICAL: unit->AddWorldCritText(text.self, uint32_t(text.value), false); break;
        case SPELLWORLDTEXT::MISS_TYPE: unit->AddWorldText(text.self, WORLDTEXTMISSTYPE(text.value), false); break;
        case SPELLWORLDTEXT::MISS_REASON_TEXT: unit->AddWorldText(text.self, MISS_REASON(text.value), false); break;
        default: break;
    }
}

}  // namespace

/// The active player, or a unit whose controller is the active player.
bool IsPlayerSide(uint64_t guid, bool* self) {
    const uint64_t player = ClntObjMgrGetActivePlayer();
    if (self != nullptr) {
        *self = guid != 0 && guid == player;
    }
    if (guid == 0 || player == 0) {
        return false;
    }
    if (guid == player) {
        return true;
    }
    const CGUnit_C* unit = UnitFromGUID(guid);
    if (unit == nullptr) {
        return false;
    }
    uint64_t controller = unit->GetCharmedBy() != 0 ? unit->GetCharmedBy() : unit->GetCreatedBy();
    return controller == player;
}

/// A miss text over an enemy of the player's side; none for other casters.
SPELLWORLDTEXT SpellMissWorldText(uint64_t target, uint64_t caster, int32_t reason) {
    SPELLWORLDTEXT text;
    bool self = false;
    if (target == ClntObjMgrGetActivePlayer() || !IsPlayerSide(caster, &self)) {
        return text;
    }
    text.kind = SPELLWORLDTEXT::MISS_REASON_TEXT;
    text.self = self;
    text.value = reason;
    return text;
}

void ShowSpellMissFeedback(uint64_t target, uint64_t caster, int32_t reason) {
    CGUnit_C* unit = UnitFromGUID(target);
    if (unit == nullptr) {
        return;
    }
    if (target == ClntObjMgrGetActivePlayer()) {
        GameUIShowSpellMissFeedback(target, uint32_t(reason));
        return;
    }
    ShowWorldText(unit, SpellMissWorldText(target, caster, reason));
}

uint32_t SpellDamageFeedbackFlags(const DEFERREDSPELLDAMAGE& record) {
    if (record.critical) {
        return kFeedbackCritical;
    }
    if (record.damage != 0) {
        return 0;
    }
    if (record.absorbed != 0) {
        return kFeedbackAbsorbed;
    }
    return record.blocked != 0 ? kFeedbackBlocked : 0;
}

/// The text over a target the player's side struck.
SPELLWORLDTEXT SpellDamageWorldText(const DEFERREDSPELLDAMAGE& record) {
    SPELLWORLDTEXT text;
    bool self = false;
    if (record.target == 0 || record.target == ClntObjMgrGetActivePlayer() || !IsPlayerSide(record.caster, &self)) {
        return text;
    }
    text.self = self;
    if (record.damage != 0) {
        text.kind = record.critical ? SPELLWORLDTEXT::CRITICAL : SPELLWORLDTEXT::DAMAGE;
        text.value = record.damage;
    } else if (record.absorbed != 0) {
        text.kind = SPELLWORLDTEXT::MISS_TYPE;
        text.value = WORLDTEXTMISS_ABSORB;
    } else if (record.blocked != 0) {
        text.kind = SPELLWORLDTEXT::MISS_TYPE;
        text.value = WORLDTEXTMISS_BLOCK;
    }
    return text;
}

/// Portrait feedback for the player struck; floating text over a unit
/// the player's side struck.
void ProcessSpellDamageFeedback(const DEFERREDSPELLDAMAGE& record) {
    if (record.target != 0 && record.target == ClntObjMgrGetActivePlayer()) {
        GameUICombatFeedback(record.target, record.damage, record.school, SpellDamageFeedbackFlags(record));
        return;
    }
    if (CGUnit_C* unit = UnitFromGUID(record.target)) {
        ShowWorldText(unit, SpellDamageWorldText(record));
    }
}

void ShowDeferredSpellFeedback() {
    if (s_feedback.miss.target != 0) {
        DEFERREDSPELLMISS miss = s_feedback.miss;
        s_feedback.miss.target = 0;
        ShowSpellMissFeedback(miss.target, miss.caster, miss.reason);
    }
    if (s_feedback.damage.target != 0) {
        DEFERREDSPELLDAMAGE damage = s_feedback.damage;
        s_feedback.damage.target = 0;
        ProcessSpellDamageFeedback(damage);
    }
}

/// Shows the misses whose due time has passed, by a wrap-safe compare.
void ProcessDeferredSpellMissList() {
    const uint32_t now = EventGetTime();
    DEFERREDSPELLMISS* node = s_feedback.timed.Head();
    while (node != nullptr) {
        DEFERREDSPELLMISS* next = s_feedback.timed.Next(node);
        if (int32_t(node->dueTime - now) < 0) {
            ShowSpellMissFeedback(node->target, node->caster, node->reason);
            FreeMiss(node);
        }
        node = next;
    }
}

/// The miss waiting for the swing is shown first: feedback comes early,
/// never lost.
void DeferSpellMiss(uint64_t target, uint64_t caster, int32_t reason) {
    if (s_feedback.miss.target != 0) {
        DEFERREDSPELLMISS waiting = s_feedback.miss;
        s_feedback.miss.target = 0;
        ShowSpellMissFeedback(waiting.target, waiting.caster, waiting.reason);
    }
    s_feedback.miss.target = target;
    s_feedback.miss.caster = caster;
    s_feedback.miss.reason = reason;
}

void DeferSpellDamage(const DEFERREDSPELLDAMAGE& record) {
    if (s_feedback.damage.target != 0) {
        DEFERREDSPELLDAMAGE waiting = s_feedback.damage;
        s_feedback.damage.target = 0;
        ProcessSpellDamageFeedback(waiting);
    }
    s_feedback.damage = record;
}

/// A miss shown at its time; with the list full the oldest is shown now.
void AddDelayedSpellMiss(uint64_t target, uint64_t caster, int32_t reason, uint32_t dueTime) {
    if (s_feedback.timedCount >= DEFERREDSPELLMISS_MAX) {
        DEFERREDSPELLMISS* oldest = s_feedback.timed.Tail();
        ShowSpellMissFeedback(oldest->target, oldest->caster, oldest->reason);
        FreeMiss(oldest);
    }
    DEFERREDSPELLMISS* node = s_feedback.pool.New();
    if (node == nullptr) {
        ShowSpellMissFeedback(target, caster, reason);
        return;
    }
    node->target = target;
    node->caster = caster;
    node->reason = reason;
    node->dueTime = dueTime;
    s_feedback.timed.LinkNode(node, LINK_AFTER, nullptr);
    ++s_feedback.timedCount;
}

const DEFERREDSPELLDAMAGE& DeferredSpellDamage() { return s_feedback.damage; }

const DEFERREDSPELLMISS& DeferredSpellMiss() { return s_feedback.miss; }

uint32_t DelayedSpellMissCount() { return s_feedback.timedCount; }

void SpellFeedbackInitialize() {
    s_feedback.miss.target = 0;
    s_feedback.damage.target = 0;
}

/// Every timed miss back to the pool, unshown.
void SpellFeedbackShutdown() {
    while (DEFERREDSPELLMISS* node = s_feedback.timed.Head()) {
        FreeMiss(node);
    }
    s_feedback.miss.target = 0;
    s_feedback.damage.target = 0;
}
