// The spell visuals: kits on casters and targets as casts start, stop, hit
// and miss, missiles handed to the caster's missile store, effects at a
// target point (at once, or when a missile would arrive), camera shakes,
// the sounds and shakes of model events, the aura names, and the tick and
// render of the visual objects.

#include <cmath>
#include <cstring>
#include <vector>

#include "base/String.h"
#include "base/os/Time.h"
#include "db/DBSpellVisual.h"
#include "screen/SysMsg.h"
#include "sound/Sound.h"
#include "spells/SpellsInternal.h"

using namespace spellsinternal;

namespace {

// An effect waiting to be shown at a target point.
struct DEFERREDLOCIMPACT {
    NVeltrax::C3Vector position;
    // Record ids rather than record pointers; PlayPointImpact looks them up only when the impact
    // is shown.
    int32_t effect;
    int32_t kit;
    // Milliseconds on the OsGetAsyncTimeMsPrecise clock. The 32-bit value may wrap, so compare it
    // by signed difference, as SpellVisualsTick does, and not with a plain less-than.
    uint32_t due;
};

struct VisualsState {
    SpellAuraNameTable auraNames;
    bool auraNamesBuilt = false;
    uint32_t previousTick = 0;
    bool ticked = false;  // the first tick after start-up advances bolts by 0
    std::vector<DEFERREDLOCIMPACT*> pending;  // in the order made
    // Grows to the largest number of impacts that were waiting at one time and is freed only in
    // SpellVisualsShutdown.
    std::vector<DEFERREDLOCIMPACT*> pool;     // returned records, filled with 0xDD
};
VisualsState s_visuals;

// A pooled record comes back with its 0xDD filling, while a new one is zeroed, so the caller must
// set all four fields in either case.
DEFERREDLOCIMPACT* TakeImpact() {
    if (!s_visuals.pool.empty()) {
        DEFERREDLOCIMPACT* record = s_visuals.pool.back();
        s_visuals.pool.pop_back();
        return record;
    }
    return new DEFERREDLOCIMPACT();
}

// The caller must also drop the pointer from the pending list. A record left there would be read
// as 0xDD bytes and could be handed out again by TakeImpact while still queued.
void ReturnImpact(DEFERREDLOCIMPACT* record) {
    std::memset(static_cast<void*>(record), 0xDD, sizeof *record);
    s_visuals.pool.push_back(record);
}

// The area effect and its kit's sound at a point.
void PlayPointImpact(const NVeltrax::C3Vector& point, int32_t effectId, int32_t kitId) {
    // The effect and the sound are independent: an id without a record skips its own half and
    // leaves the other to play.
    if (const SpellVisualEffectNameRec* effect = g_spellVisualEffectNameDB.GetRecord(effectId)) {
        UnitEffectOneShot(effect, point, nullptr, 0, 0.0f, 1.0f);
    }
    if (const SpellVisualKitRec* kit = g_spellVisualKitDB.GetRecord(kitId)) {
        SndInterfacePlaySound(kit->m_SoundID, point, -1, 1.0f);
    }
}

void PlayDestLocImpactKit(const NVeltrax::C3Vector& source, const NVeltrax::C3Vector& target,
                          const SpellVisualRec* visual, float speed) {
    // Written as a negated comparison so that zero, negative and NaN speeds all take the immediate
    // path and never reach the division below.
    if (!(speed > 0.0f)) {
        PlayPointImpact(target, visual->m_AreaModel, visual->m_AreaKit);
        return;
    }
    const float distance = std::sqrt(DistanceSq(target, source));
    // Time of flight in whole milliseconds, rounded down. A distance of 30 at speed 20 gives 30 /
    // 20 * 1000 = 1500, so the impact is shown on the first tick at least 1500 ms from now.
    const double delay = std::trunc(double(distance) / double(speed) * 1000.0);
    DEFERREDLOCIMPACT* record = TakeImpact();
    record->position = target;
    record->effect = visual->m_AreaModel;
    record->kit = visual->m_AreaKit;
    // Saturating to int32 keeps a very long flight at no more than 2^31 - 1 ms ahead, the furthest
    // that the signed comparison in SpellVisualsTick can still see as being in the future.
    record->due = OsGetAsyncTimeMsPrecise() + uint32_t(QSaturate<int32_t>(delay));
    s_visuals.pending.push_back(record);
}

// The visual of a unit's cast, or null with the system message said.
const SpellVisualRec* UnitVisual(CGUnit_C* caster, const SpellRec* spell, SpellVisualRec& local) {
    const SpellVisualRec* visual = caster->GetAppropriateSpellVisual(spell, local);
    if (visual == nullptr) {
        SysMsgPrintf(SYSMSG_WARNING, 2, "SPELLVISUALIDNOTFOUND|%d", spell->m_ID);
    }
    return visual;
}

void HandleMissileEffects(CGUnit_C* caster, const SpellRec* spell, const SpellVisualRec* visual, int32_t ammoDisplay,
                          int32_t ammoType, const SpellCast& cast, const uint64_t* guids, uint32_t count,
                          const MISS_REASON* reasons) {
    // Ammunition with a display id flies even when the visual itself has no missile.
    if (caster == nullptr || (visual->m_HasMissile == 0 && ammoDisplay == 0)) {
        return;
    }
    const bool toPoint = (cast.targetFlags & (TARGET_FLAG_SOURCE_LOCATION | TARGET_FLAG_DEST_LOCATION)) != 0;
    // A cast that also carries a location sends its missiles to the point, unless bit 0x1 of the
    // visual's flags turns them toward the units.
    const bool towardUnits = !toPoint || (visual->m_Flags & 0x1u) != 0;
    // With an empty list, or when units are not wanted, control falls through to the location
    // branches, which store one missile with target guid 0. If both locations are set, the
    // destination wins.
    if (count != 0 && (cast.targetFlags & (TARGET_FLAG_UNIT | TARGET_FLAG_OBJECT)) && towardUnits) {
        for (uint32_t i = 0; i < count; ++i) {
            CGObject_C* target = guids[i] != 0 ? OBJECT_PTR(guids[i]) : nullptr;
            if (target == nullptr) {
                continue;
            }
            // A null reasons array marks the whole list as hits, and MISS_MISS is then only a
            // filler for the reason argument. With an array, reasons[i] belongs to guids[i].
            caster->StoreSpellMissileEffect(guids[i], target->GetPosition(), spell->m_Speed, ammoDisplay, ammoType,
                                            visual, reasons == nullptr, reasons != nullptr ? reasons[i] : MISS_MISS,
                                            spell->m_ID);
        }
    } else if (cast.targetFlags & TARGET_FLAG_DEST_LOCATION) {
        caster->StoreSpellMissileEffect(0, cast.destination, spell->m_Speed, ammoDisplay, ammoType, visual,
                                        reasons == nullptr, MISS_MISS, spell->m_ID);
    } else if (cast.targetFlags & TARGET_FLAG_SOURCE_LOCATION) {
        caster->StoreSpellMissileEffect(0, cast.source, spell->m_Speed, ammoDisplay, ammoType, visual,
                                        reasons == nullptr, MISS_MISS, spell->m_ID);
    }
}

}  // namespace

void SpellVisualsInitialize() {
    char error[256] = {};
    s_visuals.auraNamesBuilt = s_visuals.auraNames.Build(error, sizeof error);
    // An empty aura name table is accepted silently; the warning is for a table that has records
    // but could not be built.
    if (!s_visuals.auraNamesBuilt && g_spellAuraNamesDB.GetNumRecords() != 0) {
        SysMsgPrintf(SYSMSG_WARNING, 2, "%s", error);
    }
    VisualObjectsInitialize();
    ChainLightningInitialize();
    s_visuals.ticked = false;
    UNITEFFECTSPELLIMPORTS imports;
    imports.getLightning = SpellVisualGetLightning;
    imports.clearLightning = SpellVisualClearLightning;
    imports.spellInitiatesCombat = SpellInitiatesCombat;
    imports.isShapeshiftSpell = IsShapeshiftSpell;
    imports.fishingLineCreate = SpellVisualsFishingLineCreate;
    imports.fishingLineDestroy = SpellVisualsFishingLineDestroy;
    imports.eclipse = SpellVisualsHandleEclipse;
    // The kits' and the missiles' camera shakes go through the shake table.
    imports.playCameraShake = [](uint32_t shake, const NVeltrax::C3Vector& position) {
        SpellVisualsPlayCameraShakeID(int32_t(shake), position);
    };
    UnitEffectSetSpellImports(&imports);
}

void SpellVisualsShutdown() {
    // The callbacks are withdrawn first, so that unit effects cannot call into the lightning and
    // visual object code while it is being torn down.
    UnitEffectSetSpellImports(nullptr);
    ChainLightningShutdown();
    ShardsShutdown();
    VisualObjectsShutdown();
    s_visuals.auraNamesBuilt = false;
    s_visuals.ticked = false;
    // Waiting impacts are dropped without being shown. Moving them to the pool first means that
    // the loop below is the one place that deletes records.
    for (DEFERREDLOCIMPACT* record : s_visuals.pending) {
        ReturnImpact(record);
    }
    s_visuals.pending.clear();
    for (DEFERREDLOCIMPACT* record : s_visuals.pool) {
        delete record;
    }
    s_visuals.pool.clear();
}

const SpellAuraNamesRec* SpellVisualsAuraName(uint32_t auraType) {
    // The range is tested while the value is still unsigned, so a huge aura type is rejected
    // before the cast could make it negative.
    return s_visuals.auraNamesBuilt && auraType < uint32_t(NUM_SPELL_AURA_TYPES)
               ? s_visuals.auraNames.Get(int32_t(auraType))
               : nullptr;
}

uint32_t SpellVisualsPendingImpacts() { return uint32_t(s_visuals.pending.size()); }

// The caster's fizzle timer and its precast kit (or, for the player's own
// instant cast, its cast kit).
void SpellVisualsHandleCastStart(int32_t spellId, const SpellCast& cast, CGUnit_C* caster, uint32_t timeout) {
    if (caster == nullptr || !caster->IsA(TYPE_UNIT)) {
        return;
    }
    // Logged before the spell lookup, so a cast of an unknown spell id still reaches the combat
    // log.
    UnitCombatLogCastStart(spellId, caster->GetGUID());
    const SpellRec* spell = SpellOf(spellId);
    if (spell == nullptr) {
        SysMsgPrintf(SYSMSG_WARNING, 2, "NOSPELLIDFOUND|%d", spellId);
        return;
    }
    // Declared here and not inside UnitVisual because the lookup gets it by reference: a result
    // that points into it must stay valid for as long as visual is used.
    SpellVisualRec local{};
    const SpellVisualRec* visual = UnitVisual(caster, spell, local);
    if (visual == nullptr) {
        return;
    }
    caster->StartSpellFizzleTimer(spellId, timeout);
    const bool isActive = caster->GetGUID() == ClntObjMgrGetActivePlayer();
    // A spell with a cast time shows its precast kit for any unit. An instant one shows its cast
    // kit here only for the active player, and only if the visual has flag 0x2.
    if (caster->GetSpellCastingTime(spellId) > 0) {
        if (const SpellVisualKitRec* kit = g_spellVisualKitDB.GetRecord(visual->m_PrecastKit)) {
            caster->PlayCastVisual(true, spellId, kit);
            if ((spell->m_Attributes & 0x00400000u) && (cast.targetFlags & TARGET_FLAG_UNIT) && isActive) {
                caster->SetTrackingTarget(cast.unitTarget, CGUnit_C::TRACK_CAST);
            }
        }
    } else if (isActive && (visual->m_Flags & 0x2u)) {
        if (const SpellVisualKitRec* kit = g_spellVisualKitDB.GetRecord(visual->m_CastKit)) {
            caster->PlayCastVisual(false, spellId, kit);
        }
    }
}

void SpellVisualsHandleCastStop(int32_t spellId, CGUnit_C* caster, uint8_t stopKind, uint8_t reason) {
    if (caster == nullptr) {
        return;
    }
    caster->StopSpellFizzleTimer(spellId, stopKind);
    // This case is handed to the unit as a pending interrupt. The early return leaves any tracking
    // target in place, though the fizzle timer has already been stopped.
    if (stopKind == 2 && reason == SPELL_FAILED_INTERRUPTED_COMBAT) {
        caster->PendingPrecastInterrupt(spellId);
        return;
    }
    if (caster->IsTracking(1)) {
        caster->ClearTrackingTarget(stopKind == 0, false);
    }
}

void SpellVisualsHandleSpellStart(int32_t spellId, const SpellCast& cast, CGGameObject_C* caster, const uint64_t* guids,
                                  uint32_t count, bool noPointImpact, bool hitList) {
    if (caster == nullptr) {
        return;
    }
    const SpellRec* spell = SpellOf(spellId);
    // A game object has no choice of visuals, so the spell's own visual id is used directly
    // instead of going through UnitVisual.
    const SpellVisualRec* visual = spell != nullptr ? g_spellVisualDB.GetRecord(spell->m_SpellVisualID) : nullptr;
    if (spell == nullptr || visual == nullptr) {
        SysMsgPrintf(SYSMSG_WARNING, 2, spell == nullptr ? "NOSPELLIDFOUND|%d" : "SPELLVISUALIDNOTFOUND|%d", spellId);
        return;
    }
    // Impact kits play at once only for spells without travel speed, and only if the caller says
    // that the guids are a hit list.
    if (count != 0 && !(spell->m_Speed > 0.0f) && hitList) {
        if (const SpellVisualKitRec* kit = g_spellVisualKitDB.GetRecord(visual->m_ImpactKit)) {
            for (uint32_t i = 0; i < count; ++i) {
                if (CGUnit_C* unit = UnitOf(guids[i])) {
                    unit->PlayImpactKit(spellId, kit, true);
                }
            }
        }
    }
    if (!noPointImpact && (cast.targetFlags & TARGET_FLAG_DEST_LOCATION)) {
        PlayDestLocImpactKit(caster->GetPosition(), cast.destination, visual, spell->m_Speed);
    }
}

void SpellVisualsHandleSpellStartHits(const SpellRec* spell, const SpellCast& cast, CGUnit_C* caster,
                                      const uint64_t* hits, uint32_t count, int32_t ammoDisplay, int32_t ammoType,
                                      uint16_t castFlags) {
    SpellVisualRec local{};
    const SpellVisualRec* visual = UnitVisual(caster, spell, local);
    if (visual == nullptr) {
        return;
    }
    // Either of the bits 0x01 and 0x10 suppresses the point impact. It does not depend on count,
    // so it also plays for a cast that hit nobody.
    if (!(castFlags & 0x11u) && (cast.targetFlags & TARGET_FLAG_DEST_LOCATION)) {
        PlayDestLocImpactKit(caster->GetPosition(), cast.destination, visual, spell->m_Speed);
    }
    // With a travel speed the missiles take over, and the impact kit code below is not reached.
    if (spell->m_Speed > 0.0f) {
        HandleMissileEffects(caster, spell, visual, ammoDisplay, ammoType, cast, hits, count, nullptr);
        return;
    }
    const SpellVisualKitRec* kit = g_spellVisualKitDB.GetRecord(visual->m_ImpactKit);
    if (kit == nullptr) {
        return;
    }
    bool playNow = false;
    if (castFlags & 0x01u) {
        // One effect of a kind other than 6, 27 and 35 is enough to set playNow. Without cast flag
        // 0x01 it stays false.
        for (int32_t kind : spell->m_Effect) {
            playNow = playNow || (kind != 6 && kind != 27 && kind != 35);
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        CGUnit_C* target = UnitOf(hits[i]);
        if (target == nullptr) {
            continue;
        }
        // Flag 0x01 together with a cast kit takes the proc path, which gets the guid. All other
        // hits get the resolved unit, so playNow matters only when flag 0x01 is set and the visual
        // has no cast kit.
        if ((castFlags & 0x01u) && visual->m_CastKit != 0) {
            caster->SetProcImpactKitEffect(spell->m_ID, hits[i], kit);
        } else {
            caster->SetImpactKitEffect(spell->m_ID, target, kit, playNow ? 1 : 0);
        }
    }
}

void SpellVisualsHandleSpellStartMisses(const SpellRec* spell, const SpellCast& cast, CGUnit_C* caster,
                                        const uint64_t* misses, MISS_REASON* reasons, uint32_t count,
                                        int32_t ammoDisplay, int32_t ammoType, uint16_t castFlags) {
    // Unlike the hits handler, an empty list ends here, before the point impact.
    if (count == 0) {
        return;
    }
    SpellVisualRec local{};
    const SpellVisualRec* visual = UnitVisual(caster, spell, local);
    if (visual == nullptr) {
        return;
    }
    if (!(castFlags & 0x11u) && (cast.targetFlags & TARGET_FLAG_DEST_LOCATION)) {
        PlayDestLocImpactKit(caster->GetPosition(), cast.destination, visual, spell->m_Speed);
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (CGUnit_C* target = UnitOf(misses[i])) {
            // Adjusted in place, so the caller's array changes too. This must come before the
            // missiles are stored, because they take their reason from the same array.
            reasons[i] = target->AdjustVictimState(reasons[i]);
        }
    }
    if (spell->m_Speed > 0.0f) {
        HandleMissileEffects(caster, spell, visual, ammoDisplay, ammoType, cast, misses, count, reasons);
    }
}

void SpellVisualsPlayCameraShakeID(int32_t id, const NVeltrax::C3Vector& position) {
    const SpellEffectCameraShakesRec* rec = g_spellEffectCameraShakesDB.GetRecord(id);
    if (rec == nullptr || s_ui.addCameraShake == nullptr) {
        return;
    }
    for (int32_t shake : rec->m_CameraShake) {
        if (shake != 0) {
            s_ui.addCameraShake(shake, position);
        }
    }
}

void SpellCameraShakeCallback(const char* text, const NVeltrax::C3Vector& position, uint32_t) {
    if (text != nullptr) {
        SpellVisualsPlayCameraShakeID(QStrToInt(text), position);
    }
}

void SpellSoundEffectCallback(const char* text, const NVeltrax::C3Vector& position, uint32_t) {
    if (text != nullptr && text[0] != '\0') {
        SndInterfacePlaySound(int32_t(QStrToUnsigned(text)), position, -1, 1.0f);
    }
}

// Once a frame after the world is drawn: the point impacts whose time has come.
void SpellVisualsTick() {
    // Read once, so that lightning, visual objects and impacts all work with the same time in this
    // tick.
    const uint32_t now = OsGetAsyncTimeMsPrecise();
    // Unsigned subtraction gives the right step even when the clock wraps: from 0xFFFFFFF0 to 0x10
    // is 32 ms, or 0.032 seconds.
    ChainLightningTick(now, s_visuals.ticked ? float(now - s_visuals.previousTick) / 1000.0f : 0.0f);
    s_visuals.previousTick = now;
    s_visuals.ticked = true;
    VisualObjectsTick(now);
    ShardsTick();
    // Compacts the list in place and keeps its order. kept never passes i, so no unread entry is
    // overwritten.
    size_t kept = 0;
    for (size_t i = 0; i < s_visuals.pending.size(); ++i) {
        DEFERREDLOCIMPACT* record = s_visuals.pending[i];
        // The signed difference survives a wrap: with due at 5 and now at 0xFFFFFFFB the result is
        // 10, so the impact still waits. An impact due exactly now is shown.
        if (int32_t(record->due - now) <= 0) {
            // Play before returning: the position is passed by reference into the record, and
            // ReturnImpact overwrites it.
            PlayPointImpact(record->position, record->effect, record->kit);
            ReturnImpact(record);
        } else {
            s_visuals.pending[kept++] = record;
        }
    }
    // Cuts off the leftover tail, whose pointers are either duplicates of kept entries or records
    // already in the pool.
    s_visuals.pending.resize(kept);
}

void SpellVisualsRender() {
    ChainLightningRender();
    VisualObjectsRender();
}

namespace spellsinternal {

int PlaySpellVisualKit(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint64_t guid = 0;
    uint32_t kit = 0;
    msg->Get(guid).Get(kit);
    // Both fields are read first and the message is checked once afterwards; a short message plays
    // nothing. The handler returns 1 in every case, also when the guid gives no unit.
    if (!msg->IsOverrun()) {
        if (CGUnit_C* unit = UnitOf(guid)) {
            SpellVisualsPlayKit(unit, int32_t(kit));
        }
    }
    return 1;
}

}  // namespace spellsinternal
