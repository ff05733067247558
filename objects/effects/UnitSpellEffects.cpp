// The unit-effects module's storage: the hard-coded effect names, the
// impact pool, the calls into the one-shot module, and the unit operations
// that store spell effects for later (missiles, proc impacts), release
// them, keep the ranged stand animation and push back the fizzle timer of
// a delayed cast.

#include <cstring>
#include <new>

#include "db/ClientDB.h"
#include "events/Events.h"
#include "model/IModel.h"
#include "objects/ObjMgr.h"
#include "objects/effects/UnitEffects.h"
#include "objects/unit/Unit_C.h"
#include "screen/Screen.h"

using namespace NVeltrax;

namespace {

constexpr uint32_t kNumHardcodedEffects = 12;
const char* const kHardcodedEffectNames[kNumHardcodedEffects] = {
    "HARDCODED Footstep Water Run Spray",
    "HARDCODED Footstep Water Walk Spray",
    "HARDCODED Breath Underwater",
    "HARDCODED Breath Cold",
    "HARDCODED Loot Art",
    "HARDCODED Unit Level Up",
    "HARDCODED Mount Poof",
    "HARDCODED Inebriated Bubbles",
    "HARDCODED PetLoyalty Up Base",
    "HARDCODED PetLoyalty Up Head",
    "HARDCODED PetLoyalty Down Base",
    "HARDCODED PetLoyalty Down Head",
};

constexpr uint32_t kImpactsPerBlock = 100;
constexpr uint32_t kRangedStandMs = 5000;

void AddProcOneShots(CGUnit_C* unit, int32_t spell, const SpellVisualKitRec* kit) {
    unit->MaybeAddSpellProcOneShotEffects(spell, kit);
}

// The one-shot module's calls.
const UNITEFFECTCALLS kOneShotCalls = {PlayOneShotEffect, UnitEffectClearSpellPrecast, AddProcOneShots};

// The module's file-scope state.
struct UNITEFFECTSTATE {
    CDataAllocator impacts{sizeof(IMPACTEFFECTDESC), kImpactsPerBlock};
    UNITEFFECTCALLS calls = kOneShotCalls;
};
UNITEFFECTSTATE s_effects;

}  // namespace

void UnitEffectSetCalls(const UNITEFFECTCALLS* calls) { s_effects.calls = calls != nullptr ? *calls : kOneShotCalls; }

const UNITEFFECTCALLS& UnitEffectCalls() { return s_effects.calls; }

/// Takes an impact record from the pool; its bytes read 0xEE until set.
IMPACTEFFECTDESC* UnitEffectNewImpact() {
    void* raw = s_effects.impacts.GetData(0, __FILE__, __LINE__);
    std::memset(raw, 0xEE, sizeof(IMPACTEFFECTDESC));
    return new (raw) IMPACTEFFECTDESC();
}

/// Unlinks the record and returns it to the pool filled with 0xDD.
void UnitEffectFreeImpact(IMPACTEFFECTDESC* desc) {
    if (desc == nullptr) {
        return;
    }
    desc->~IMPACTEFFECTDESC();
    std::memset(static_cast<void*>(desc), 0xDD, sizeof(IMPACTEFFECTDESC));
    s_effects.impacts.PutData(desc, __FILE__, __LINE__);
}

/// Fills the twelve hard-coded records in table order: the first name a
/// row equals takes it, and a later row of the same name wins. A name the
/// table lacks is reported and stays empty (its effect then plays nothing).
void LoadUnitEffectNames(const SpellVisualEffectNameRec** out) {
    for (uint32_t i = 0; i < kNumHardcodedEffects; ++i) {
        out[i] = nullptr;
    }
    const int32_t rows = g_spellVisualEffectNameDB.GetNumRecords();
    for (int32_t row = 0; row < rows; ++row) {
        const SpellVisualEffectNameRec* rec = g_spellVisualEffectNameDB.GetRecordByIndex(row);
        if (rec == nullptr || rec->m_Name == nullptr) {
            continue;
        }
        for (uint32_t i = 0; i < kNumHardcodedEffects; ++i) {
            if (std::strcmp(rec->m_Name, kHardcodedEffectNames[i]) == 0) {
                out[i] = rec;
                break;
            }
        }
    }
    for (uint32_t i = 0; i < kNumHardcodedEffects; ++i) {
        if (out[i] == nullptr) {
            SysMsgPrintf(SYSMSG_WARNING, SYSMSG_CAT_MODELS, "NOHARDCODEDEFFECT|%s", kHardcodedEffectNames[i]);
        }
    }
}

/// The impact pool, once no unit holds a record of it.
void UnitSpellEffectsShutdown() {
    if (s_effects.impacts.DataUsed() == 0) {
        s_effects.impacts.Clear(__FILE__, __LINE__);
    }
}

/// A copy of a unit's model (a portrait) loses the effects linked to it and
/// the looks the proc effects gave it.
void ClearSpecialEffects(HMODEL__* model) {
    if (model == nullptr) {
        return;
    }
    for (int32_t point = 0; point < NUM_UNITEFFECTATTACHPOINTS; ++point) {
        const int32_t link = UnitEffectGetLinkPointFromAttachment(UNITEFFECTATTACHPPOINT(point));
        if (link >= 0) {
            ModelClearLink(model, uint32_t(link));
        }
    }
    ModelSetVertexAlpha(model, 1.0f, 2, 1);
    ModelSetVertexColor(model, 255, 255, 255, 1);
    ModelRemoveObjectLookAt(model, 6);
    ModelRemoveObjectFaceDir(model, 4);
    ModelRemoveObjectFaceDir(model, 5);
}

/// Drops the unit's pending impacts without playing them.
void CGUnit_C::FreePendingImpactKit() {
    while (IMPACTEFFECTDESC* desc = m_pendingImpacts.Head()) {
        m_pendingImpacts.UnlinkNode(desc);
        UnitEffectFreeImpact(desc);
    }
}

/// Keeps one missile request until the cast's release; null without a
/// visual record, or when the unit already holds as many as it may.
MISSILESTRUCT* CGUnit_C::StoreSpellMissileEffect(uint64_t target, const C3Vector& destination, float speed,
                                                 int32_t ammoDisplayId, int32_t ammoVariant,
                                                 const SpellVisualRec* visual, bool hit, MISS_REASON missReason,
                                                 int32_t spell) {
    if (visual == nullptr || m_missiles.Count() >= UNIT_MAX_PENDING_MISSILES) {
        return nullptr;
    }
    MISSILESTRUCT* m = m_missiles.New();
    m->source = this;
    m->spell = spell;
    m->target = target;
    m->start = C3Vector();
    m->destination = destination;
    m->speed = speed;
    m->ammoDisplayId = ammoDisplayId;
    m->ammoVariant = ammoVariant;
    m->missileModel = visual->m_MissileModel;
    m->impactKit = visual->m_ImpactKit;
    m->motionMode = visual->m_MissilePathType;
    m->hit = hit ? 1 : 0;
    m->missReason = missReason;
    m->loopingSound = visual->m_MissileSound;
    return m;
}

void CGUnit_C::SetProcImpactKitEffect(int32_t spell, uint64_t target, const SpellVisualKitRec* kit) {
    if (m_deferredProcImpacts.Count() >= UNIT_MAX_DEFERRED_PROC_IMPACTS) {
        return;
    }
    DEFERREDPROCIMPACT* d = m_deferredProcImpacts.New();
    d->spell = spell;
    d->target = target;
    d->kit = kit;
}

/// The ready pose of the ranged weapon for five seconds after a ranged
/// spell starts; without a ranged weapon a held pose ends.
void CGUnit_C::SetRangedStandAnim() {
    const uint32_t* ranged = GetVirtualItem(2, false);
    const uint8_t classId = ranged != nullptr ? uint8_t(ranged[0]) : 0;
    if (ranged != nullptr && classId == 2) {
        const uint8_t subclass = uint8_t(ranged[0] >> 8);
        const int32_t anim = subclass == 2 ? 29 : subclass == 3 ? 48 : 111;
        m_rangedStandTime = EventGetTime() + kRangedStandMs;
        if (m_rangedStandTime == 0) {
            m_rangedStandTime = 1;
        }
        if (anim != m_rangedStandAnim) {
            m_rangedStandAnim = anim;
            if (ClearAnimation(uint32_t(anim))) {
                PlayStandAnimation();
            }
        }
        return;
    }
    if (m_rangedStandTime != 0) {
        if (IsAnimationId(m_rangedStandAnim) &&
            ClearAnimation(uint32_t(m_rangedStandAnim))) {
            PlayStandAnimation();
        }
        m_rangedStandAnim = -1;
        m_rangedStandTime = 0;
    }
}

bool CGUnit_C::IsInRangedAnim() const { return UnitAnimIsRanged(m_currentAnims[0]); }

/// A delayed cast: the fizzle timer runs the delay longer than it had left.
void CGUnit_C::SpellDelayed(int32_t delay) {
    if (m_spellFizzleTimer == 0 || delay == 0) {
        return;
    }
    const float remaining = EventGetRemainingTime(m_spellFizzleTimer);
    EventKillTimer(m_spellFizzleTimer, SpellFizzleTimer, "SpellFizzleTimer");
    int64_t ms = int64_t(delay) + QSaturate<int32_t>(1000.0 * double(remaining));
    if (ms < 0) {
        ms = 0;
    }
    m_spellFizzleTimer = EventSetTimer(uint32_t(ms > 0x7FFFFFFF ? 0x7FFFFFFF : ms), SpellFizzleTimer, this);
}
