// The world server's answers to casts: the cast result, spell start and
// spell go of any caster, failures, pushback, channelling and the dynamic
// target notice. A message not read exactly to its end, or whose known
// caster is not a unit, is dropped without changing anything.

#include <vector>

#include "base/os/Time.h"
#include "sound/Sound.h"
#include "spells/SpellsInternal.h"

using namespace spellsinternal;

namespace {

// Turns cast messages into visuals, sounds, interface events and changes of the modal spell. The
// handlers read into locals and act after the overrun check, so a short message leaves the state
// as it was. SpellStartHandler reads the prefix that start and go share and hands the rest to
// SpellStart or SpellGo, which build their own SpellCast and leave the pending one in s_spell
// alone. CastResultHandler is the one that writes s_spell: it clears or ends the modal spell and
// may start the next.
constexpr uint16_t kCastNoVisual = 0x01;
constexpr uint16_t kCastNoPointImpact = 0x10;
constexpr uint16_t kCastAmmo = 0x20;
constexpr uint16_t kCastMissesFirst = 0x800;

// The spell's name in the current language.
const char* SpellName(const SpellRec* spell) {
    const char* name = spell->m_Name.Get();
    return name != nullptr ? name : "";
}

// Reads the optional tail of start and go messages and then asks that nothing is left, so it must
// be the last read. Without the ammo flag both outputs are 0, which SpellStart takes as no ammo to
// show.
bool ReadAmmo(CDataStore* msg, uint16_t flags, int32_t& display, int32_t& type) {
    display = 0;
    type = 0;
    if (flags & kCastAmmo) {
        msg->Get(display).Get(type);
    }
    return !msg->IsOverrun() && msg->IsRead();
}

void SpellStart(uint64_t source, uint64_t casterGuid, int32_t spellId, CDataStore* msg) {
    uint16_t flags = 0;
    uint32_t castTime = 0;
    msg->Get(flags).Get(castTime);
    SpellCast cast;
    cast.casterSource = source;
    cast.caster = casterGuid;
    cast.spell = spellId;
    int32_t ammoDisplay = 0, ammoType = 0;
    // The order matters: both calls take their bytes from the same message, targets before ammo.
    // Nothing outside the locals has changed yet, so leaving here drops the message whole.
    if (!SpellGetCastTargets(cast, *msg) || !ReadAmmo(msg, flags, ammoDisplay, ammoType)) {
        return;
    }
    const SpellRec* spell = SpellOf(spellId);
    CGObject_C* object = casterGuid != 0 ? OBJECT_PTR(casterGuid) : nullptr;
    if (spell == nullptr || object == nullptr || !object->IsA(TYPE_UNIT)) {
        return;
    }
    if (source != s_spell.currentCast.caster) {
        UnitEffectPreloadSpellEffects(spellId);
    }
    CGUnit_C* caster = static_cast<CGUnit_C*>(object);
    if (ammoDisplay != 0) {
        caster->SetAmmoDisplay(ammoDisplay, uint32_t(ammoType));
    }
    const uint64_t player = ClntObjMgrGetActivePlayer();
    if (casterGuid != player) {
        if (!(flags & kCastNoVisual)) {
            SpellVisualsHandleCastStart(spellId, cast, caster, castTime);
        }
        CGUnit_C* me = UnitOf(player);
        // A caster that aims at the player and cannot assist the player becomes the locked target;
        // a target already locked is kept.
        if ((cast.targetFlags & TARGET_FLAG_UNIT) && cast.unitTarget == player && me != nullptr &&
            !caster->CanAssist(me) && GameUILockedTarget() == 0) {
            GameUITarget(casterGuid, 0);
        }
    } else {
        const bool faces = (spell->m_Attributes & 0x00400000u) != 0;
        const uint64_t facing = faces && (cast.targetFlags & TARGET_FLAG_UNIT) && cast.unitTarget != 0
                                    ? cast.unitTarget
                                    : GameUILockedTarget();
        if (faces && caster->IsActivePlayer()) {
            caster->SetTrackingTarget(facing, CGUnit_C::TRACK_CAST);
        }
        // Instant casts and spells with attribute bit 0x2 raise no start event.
        if (castTime != 0 && !(spell->m_Attributes & 0x2u)) {
            GameUISignalEvent(SPELLEVENT_CAST_START, "%s%d", SpellName(spell), int32_t(castTime));
        }
    }
    if (spell->m_Attributes & 0x2u) {
        caster->SetRangedStandAnim();
    } else {
        caster->ClearRangedStandAnimation();
    }
}

void SpellGo(uint64_t source, uint64_t casterGuid, int32_t spellId, CDataStore* msg) {
    uint16_t flags = 0;
    uint8_t hitCount = 0;
    msg->Get(flags).Get(hitCount);
    // The counts are single bytes, so a message can ask for at most 255 entries per list. Reading
    // past the end is noticed at the overrun check below, before either list is used.
    std::vector<uint64_t> hits(hitCount);
    for (uint64_t& guid : hits) {
        msg->Get(guid);
    }
    uint8_t missCount = 0;
    msg->Get(missCount);
    std::vector<uint64_t> misses(missCount);
    std::vector<MISS_REASON> reasons(missCount);
    for (uint32_t i = 0; i < missCount; ++i) {
        uint8_t reason = 0;
        msg->Get(reason).Get(misses[i]);
        reasons[i] = MISS_REASON(reason);
    }
    SpellCast cast;
    cast.casterSource = source;
    cast.caster = casterGuid;
    cast.spell = spellId;
    int32_t ammoDisplay = 0, ammoType = 0;
    if (msg->IsOverrun() || !SpellGetCastTargets(cast, *msg) || !ReadAmmo(msg, flags, ammoDisplay, ammoType)) {
        return;
    }
    const SpellRec* spell = SpellOf(spellId);
    if (spell == nullptr) {
        return;
    }
    CGObject_C* object = casterGuid != 0 ? OBJECT_PTR(casterGuid) : nullptr;
    // Without a caster object, a game object as source can still show the spell. Hits and misses
    // go in separate calls told apart by the last argument; the hit call is made even for an empty
    // list, the miss call is not.
    if (object == nullptr) {
        CGObject_C* from = source != 0 ? OBJECT_PTR(source) : nullptr;
        if (from != nullptr && from->IsA(TYPE_GAMEOBJECT)) {
            CGGameObject_C* gameObject = static_cast<CGGameObject_C*>(from);
            const bool noImpact = (flags & kCastNoPointImpact) != 0;
            SpellVisualsHandleSpellStart(spellId, cast, gameObject, hits.data(), hitCount, noImpact, true);
            if (missCount != 0) {
                SpellVisualsHandleSpellStart(spellId, cast, gameObject, misses.data(), missCount, noImpact, false);
            }
        }
        return;
    }
    if (!object->IsA(TYPE_UNIT)) {
        return;
    }
    CGUnit_C* caster = static_cast<CGUnit_C*>(object);
    // Taken before the visuals start, so the time handed to SpellHistoryCastConfirmed does not
    // include the work in between.
    const uint32_t now = OsGetAsyncTimeMsPrecise();
    std::vector<uint64_t> all;
    all.reserve(hits.size() + misses.size());
    // Sets the order of the saved chain. With hits A, B and miss C the list is A, B, C, or C, A, B
    // when the flag is set.
    const std::vector<uint64_t>& first = (flags & kCastMissesFirst) ? misses : hits;
    const std::vector<uint64_t>& second = (flags & kCastMissesFirst) ? hits : misses;
    all.insert(all.end(), first.begin(), first.end());
    all.insert(all.end(), second.begin(), second.end());
    caster->MaybeSaveChainSpellTargets(spellId, all.data(), uint32_t(all.size()));

    const uint64_t player = ClntObjMgrGetActivePlayer();
    SpellVisualRec local{};
    if (const SpellVisualRec* visual = caster->GetAppropriateSpellVisual(spell, local)) {
        // The cast visual is left out only when three things meet: the player is the caster, the
        // spell has no casting time and the visual carries flag 0x2.
        if (casterGuid != player || caster->GetSpellCastingTime(spellId) > 0 || !(visual->m_Flags & 0x2u)) {
            if (const SpellVisualKitRec* kit = g_spellVisualKitDB.GetRecord(visual->m_CastKit)) {
                caster->PlayCastVisual(false, spellId, kit);
            }
        }
    }
    SpellVisualsHandleSpellStartHits(spell, cast, caster, hits.data(), hitCount, ammoDisplay, ammoType, flags);
    if (missCount != 0) {
        SpellVisualsHandleSpellStartMisses(spell, cast, caster, misses.data(), reasons.data(), missCount, ammoDisplay,
                                           ammoType, flags);
    }
    // With visuals switched off, or neither a cast nor a ranged animation playing, there is no
    // animation to wait for, so pending missiles are released now. Kept after the hit and miss
    // calls so that anything they leave pending is included.
    if ((flags & kCastNoVisual) || (!caster->IsPlayingCastAnim() && !caster->IsInRangedAnim())) {
        caster->CheckPendingMissileRelease(nullptr);
    }
    // A cast by the player with exactly one hit, an effect of kind 33 or 59 and a game object of
    // type 3 as target starts looting. The cast to CGPlayer_C below rests on the GUID comparison
    // here.
    if (casterGuid == player && hitCount == 1) {
        bool opens = false;
        for (int32_t kind : spell->m_Effect) {
            opens = opens || kind == 33 || kind == 59;
        }
        CGObject_C* target = opens ? OBJECT_PTR(hits[0]) : nullptr;
        if (target != nullptr && target->IsA(TYPE_GAMEOBJECT) &&
            static_cast<CGGameObject_C*>(target)->GetGameObjectType() == 3) {
            static_cast<CGPlayer_C*>(caster)->OnLootGameObject(hits[0]);
        }
    }
    SpellHistoryCastConfirmed(caster, spell, source, now);
}

}  // namespace

namespace spellsinternal {

// Status 2 is a failure and carries a reason and up to two more numbers. The failure is reported
// first, then the visuals stop, then the modal state is settled; without an active player the
// visuals are skipped but the state still changes.
int CastResultHandler(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint32_t spellId = 0;
    uint8_t status = 0, reason = 0;
    msg->Get(spellId).Get(status);
    if (msg->IsOverrun()) {
        return 1;
    }
    if (status == 2) {
        // -1 marks a number the message did not carry, since both are optional and read while
        // bytes remain.
        int32_t a = -1, b = -1;
        msg->Get(reason);
        if (msg->Remaining() != 0) {
            msg->Get(a);
        }
        if (msg->Remaining() != 0) {
            msg->Get(b);
        }
        if (msg->IsOverrun() || !msg->IsRead()) {
            return 1;
        }
        Spell_C_SpellFailed(int32_t(spellId), reason, a, b);
    }
    const int32_t spell = int32_t(spellId);
    if (CGUnit_C* player = ActivePlayer()) {
        SpellVisualsHandleCastStop(spell, player, status, status == 2 ? reason : 0);
    }
    // Spell 0 is excluded because 0 also means that no modal spell is set; without the test an
    // answer for spell 0 would match an empty slot.
    if (spell != 0 && spell == s_spell.prevModalSpell) {
        s_spell.prevModalSpell = 0;
        s_spell.prevModalItem = 0;
    }
    if (spell != 0 && spell == s_spell.modalSpell) {
        // The finished modal spell is cancelled before the next one is cast, so that the new cast
        // does not meet it still pending. A next spell that is already auto-repeating is not
        // started again.
        Spell_C_CancelSpell(false, false, SPELL_FAILED_ERROR);
        const SpellRec* rec = SpellOf(spell);
        if (rec != nullptr && rec->m_ModalNextSpell != 0 && rec->m_ModalNextSpell != s_spell.autoRepeatingSpell) {
            Spell_C_CastSpell(rec->m_ModalNextSpell, nullptr, 0);
        }
    } else if (s_spell.modalSpell == 0 && status != 2) {
        GameUISignalEvent(SPELLEVENT_CAST_STOP);
    }
    return 1;
}

// Anything other than SMSG_SPELL_START is read as a go message, so this handler may be registered
// for those two alone.
int SpellStartHandler(void*, uint32_t msgId, uint32_t, CDataStore* msg) {
    uint64_t source = 0, caster = 0;
    uint32_t spell = 0;
    msg->Get(source).Get(caster).Get(spell);
    if (msg->IsOverrun()) {
        return 1;
    }
    if (msgId == SMSG_SPELL_START) {
        SpellStart(source, caster, int32_t(spell), msg);
    } else {
        SpellGo(source, caster, int32_t(spell), msg);
    }
    return 1;
}

int SpellFailedHandler(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint64_t guid = 0;
    uint32_t spell = 0;
    uint8_t reason = 0;
    msg->Get(guid).Get(spell).Get(reason);
    if (msg->IsOverrun()) {
        return 1;
    }
    if (CGUnit_C* caster = UnitOf(guid)) {
        const NVeltrax::C3Vector at = caster->GetPosition();
        SndInterfacePlaySpellFizzleSound(int32_t(spell), &at);
        SpellVisualsHandleCastStop(int32_t(spell), caster, 2, reason);
    }
    return 1;
}

int SpellDelayed(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint64_t guid = 0;
    uint32_t delay = 0;
    msg->Get(guid).Get(delay);
    if (msg->IsOverrun()) {
        return 1;
    }
    if (CGUnit_C* caster = UnitOf(guid)) {
        caster->SpellDelayed(int32_t(delay));
    }
    // Two zero GUIDs would compare equal when there is no active player, hence the first test.
    if (guid != 0 && guid == ClntObjMgrGetActivePlayer()) {
        GameUISignalEvent(SPELLEVENT_CAST_DELAYED, "%d", int32_t(delay));
    }
    return 1;
}

int SpellChannelStart(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint32_t spellId = 0;
    int32_t duration = 0;
    msg->Get(spellId).Get(duration);
    if (msg->IsOverrun() || duration <= 0) {
        return 1;
    }
    const SpellRec* spell = SpellOf(int32_t(spellId));
    // The spell's own name is shown when the attribute bit is set, otherwise the general text, and
    // an empty string if that is missing, as %s must not be given null.
    const char* text = spell != nullptr && (spell->m_AttributesEx & 0x20000000u) ? SpellName(spell) : nullptr;
    if (text == nullptr) {
        text = GameUIGetText("CHANNELING");
    }
    GameUISignalEvent(SPELLEVENT_CHANNEL_START, "%d%s", duration, text != nullptr ? text : "");
    return 1;
}

int SpellChannelUpdate(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint32_t remaining = 0;
    msg->Get(remaining);
    if (!msg->IsOverrun()) {
        GameUISignalEvent(SPELLEVENT_CHANNEL_UPDATE, "%d", int32_t(remaining));
    }
    return 1;
}

int SpellAddDynamicTarget(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint64_t first = 0, second = 0;
    msg->Get(first).Get(second);
    if (!msg->IsOverrun()) {
        (void)(first != 0 ? OBJECT_PTR(first) : nullptr);
        (void)(second != 0 ? OBJECT_PTR(second) : nullptr);
    }
    return 1;
}

}  // namespace spellsinternal
