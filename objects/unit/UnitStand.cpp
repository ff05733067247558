// A unit's posture in step with its state: stand states and their
// transitions, dying and lying dead, timed emotes, and getting on and off a
// mount (the mount's model becomes the object's model, the rider sits on
// it); with the field-change handlers of the stand state, the emote state
// and the mount display.

#include <cmath>
#include <cstring>

#include "db/ClientDB.h"
#include "events/Events.h"
#include "model/IModel.h"
#include "net/ClientServices.h"
#include "objects/ObjMgr.h"
#include "objects/appearance/CharComponent.h"
#include "objects/combat/CombatLog.h"
#include "objects/unit/Unit_C.h"
#include "objects/unit/UnitAnim.h"

namespace {

// The footstep sequences of a mount: walk, run, run right, run left, sprint.
const uint32_t kMountFootsteps[] = {4, 5, 92, 93, 143};
// The one-shot effect of getting on or off a mount ("HARDCODED Mount Poof").
constexpr int32_t kEffectMountPoof = 6;

// The mount scale as a divisor: a table value of 0 or less (or not a
// number) counts as 1.
float MountScaleOf(const CGUnit_C& unit) {
    const float scale = unit.GetMountScale();
    return scale > 0.0f && scale < 1.0e6f ? scale : 1.0f;
}

// The held posture of each stand state (none for 0, 2 and 7).
constexpr int32_t kHeldAnim[UNIT_NUMSTANDSTATES] = {-1, 97, -1, 100, 102, 103, 104, -1, 115};
// The animation entering a state from standing, and leaving it to standing.
constexpr int32_t kEnterAnim[UNIT_NUMSTANDSTATES] = {-1, 96, -1, 99, 102, 103, 104, -1, 114};
constexpr int32_t kLeaveAnim[UNIT_NUMSTANDSTATES] = {-1, 98, -1, 101, -1, -1, -1, -1, 116};

}  // namespace

/// The unit a handler's GUID names, or null when it names none.
CGUnit_C* UnitFromGUID(uint64_t guid) {
    if (guid == 0) {
        return nullptr;
    }
    CGObject_C* object = ClntObjMgrObjectPtr(guid, __FILE__, __LINE__);
    return (object != nullptr && object->IsA(TYPE_UNIT)) ? static_cast<CGUnit_C*>(object) : nullptr;
}

/// A stand change made here ahead of the server, which is told of it.
void CGUnit_C::ChangeStandState(uint32_t standState) {
    if (standState >= UNIT_NUMSTANDSTATES || (standState >= UNIT_FIRSTCHAIRSIT && standState <= UNIT_LASTCHAIRSIT)) {
        return;  // chairs are the server's to choose
    }
    uint32_t flags = m_move.m_moveFlags;
    if (int32_t(standState) == m_localStandState || IsMounted() || (standState == 3 && (flags & 0x30)) ||
        (standState != 0 && (flags & 0x10000F)) || m_castingSpell != 0) {
        return;
    }
    uint32_t previous = GetStandState();
    m_localStandState = int32_t(standState);
    UpdateStandStateAnimation(previous);
    CDataStore msg;
    msg.Put(CMSG_STANDSTATECHANGE);
    msg.Put(GetGUID());
    msg.Put(standState);
    msg.Finalize();
    ClientServices_Send(&msg);
}

/// The transition from a previous stand state to the current one.
void CGUnit_C::UpdateStandStateAnimation(uint32_t previous) {
    if (previous >= UNIT_NUMSTANDSTATES) {
        previous = 0;
    }
    uint32_t current = GetStandState();
    bool swimming = m_move.m_moveFlags & MOVEFLAG_SWIMMING;
    if (previous == 0) {
        if (current == 7) {
            if (!UnitAnimIsDeathPose(uint32_t(m_currentAnims[0]))) {
                PlayAnimation(swimming ? 131 : 1);
                m_queuedAnim = -1;
            }
        } else if (kEnterAnim[current] >= 0) {
            PlayAnimation(uint32_t(kEnterAnim[current]));
        }
        return;
    }
    if (current == 0) {
        if (previous == 7) {
            m_queuedAnim = -1;
            for (int i = 0; i < 4; ++i) {
                m_currentAnims[i] = 0;
            }
            PlayMovementAnim();
        } else if (kLeaveAnim[previous] >= 0) {
            PlayAnimation(uint32_t(kLeaveAnim[previous]));
        } else {
            PlayMovementAnim();
        }
        return;
    }
    if (kHeldAnim[current] >= 0) {
        PlayAnimation(uint32_t(kHeldAnim[current]));
    }
}

/// The held posture of the current stand state.
void CGUnit_C::PlaySitStandStateAnim() {
    int32_t root = m_currentAnims[0];
    switch (GetStandState()) {
        case 1:
            if (root != 97 && root != 96) {
                PlayAnimation(97);
            }
            break;
        case 3:
            if (root != 100 && root != 99) {
                PlayAnimation(100);
            }
            break;
        case 4: PlayAnimation(102); break;
        case 5: PlayAnimation(103); break;
        case 6: PlayAnimation(104); break;
        case 7: PlayDeadAnim(); break;
        case 8:
            if (root != 115 && root != 114) {
                PlayAnimation(115);
            }
            break;
        default: break;
    }
}

/// Lies dead: the lying animation, or the last frame of dying.
void CGUnit_C::PlayDeadAnim() {
    if (!(int32_t(m_unit[UNIT_FIELD_HEALTH]) <= 0 || GetStandState() == 7 || (m_unit[UNIT_FIELD_FLAGS] & 0x4000))) {
        return;
    }
    m_queuedAnim = -1;
    bool swimming = m_move.m_moveFlags & MOVEFLAG_SWIMMING;
    uint32_t lying = swimming ? 132 : 6;
    uint32_t dying = swimming ? 131 : 1;
    HMODEL__* model = GetCharacterModel();
    if (model == nullptr) {
        return;
    }
    if (ModelHasSequenceId(model, lying)) {
        if (m_currentAnims[0] != int32_t(lying)) {
            PlayAnimation(lying);
        }
    } else if (m_currentAnims[0] != int32_t(dying)) {
        PlayAnimation(dying);
        ModelForceCurrentSequenceTime(model, 0x7FFFFFFF, 0);
    }
    HandleClose(reinterpret_cast<HOBJECT__*>(model));
}

void CGUnit_C::PlayDeathAnim() {
    if (!UnitAnimIsDeathPose(UnitRootAnim(*this))) {
        PlayAnimation((m_move.m_moveFlags & MOVEFLAG_SWIMMING) ? 131 : 1);
    }
    m_queuedAnim = -1;
}

/// What happens once when the unit's death shows.
void CGUnit_C::OnDeathAnimate() {
    if (m_renderFlags & UNITRENDER_DEATH_ANIM_PLAYED) {
        return;
    }
    m_renderFlags |= UNITRENDER_DEATH_ANIM_PLAYED;
    UnitCombatLogUnitDead(GetGUID());
    MaybeShowPlayerXPGained();
    KillSpellLoopedSound(-1);
    PlayDeathAnim();
    PlayUnitSound(4, 0);
    KillCreatureLoopSound();
    OnDeathShown();
}

float CGUnit_C::MountedScale() const {
    return (m_displayFlags & UNITSTATE_TEMP_CHAR_MODEL) ? MountScaleOf(*this) : 1.0f;
}

/// Mounts the unit on its mount display: the mount's model becomes the
/// object's model with the rider linked on it. A mount display without a
/// display or model record leaves the unit unmounted.
void CGUnit_C::CreateUnitMount() {
    // The player's own part comes first, whatever follows.
    OnMount();
    if (m_displayFlags & UNITSTATE_TEMP_CHAR_MODEL) {
        PlayMovementAnim();
        return;
    }
    const CreatureModelDataRec* modelData = UnitMountModelData(*this);
    if (modelData == nullptr || m_model == nullptr) {
        return;
    }
    HMODEL__* mount = ObjectModelCreate(modelData->m_ModelName, GetType(), 0x100800);
    if (mount == nullptr) {
        return;
    }
    if (ModelIsLoaded(mount, 0) && !ModelHasLinkPoint(mount, 0)) {
        // Nowhere to seat the rider: no mount.
        HandleClose(reinterpret_cast<HOBJECT__*>(mount));
        return;
    }
    uint32_t root = UnitRootAnim(*this);
    ClearAnimation(root);
    PlayAnimation(91);
    const CreatureDisplayInfoRec* display =
        g_creatureDisplayInfoDB.GetRecord(int32_t(m_unit[UNIT_FIELD_MOUNTDISPLAYID]));
    for (uint32_t seq : kMountFootsteps) {
        ModelMarkFootstepSequence(mount, seq);
    }
    CCharacterComponent::ReplaceMonsterSkin(mount, display, modelData);
    m_mountFootprintTexture = modelData->m_FootprintTextureID;
    m_mountFootprintSize[0] = modelData->m_FootprintSizeX * 0.027777778f;
    m_mountFootprintSize[1] = modelData->m_FootprintSizeY * 0.027777778f;
    ModelSetSeqFinishedHandler(mount, SequenceEndHandler, this);
    InstallAnimEvents(mount);
    HMODEL__* rider = GetCharacterModel();
    ModelRemoveObjectFaceDir(rider, 4);
    ModelRemoveObjectFaceDir(rider, 6);
    ModelRemoveObjectLookAt(rider, 6);
    SetObjectModel(mount);
    // The mount is drawn at the object's scale times the mount scale; the
    // rider sits on it at the object's own, undoing the mount scale (the
    // render scale reaches it through the mount).
    const float mountScale = MountScaleOf(*this);
    const float objectScale = std::isfinite(m_scaleModifier) && m_scaleModifier > 0.0f ? m_scaleModifier : 1.0f;
    ModelAddLink(mount, 0, rider, objectScale / mountScale);
    const CreatureSoundDataRec* sound = g_creatureSoundDataDB.GetRecord(display->m_SoundID);
    m_mountSoundData = sound != nullptr ? sound : g_creatureSoundDataDB.GetRecord(modelData->m_SoundID);
    m_displayFlags |= UNITSTATE_TEMP_CHAR_MODEL;
    if (m_tempCharModel != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(m_tempCharModel));
    }
    m_tempCharModel = rider;
    m_mountAnim = -1;
    // The spell effects' scale of the unit is carried by the mount.
    m_scaleModifier *= mountScale;
    PlayMovementAnim();
}

/// Dismounts: the rider becomes the object's model again.
void CGUnit_C::DestroyUnitMount() {
    OnDismount();
    if (!(m_displayFlags & UNITSTATE_TEMP_CHAR_MODEL)) {
        return;
    }
    HMODEL__* rider = nullptr;
    uint32_t count = 1;
    if (m_model == nullptr || !ModelGetLinkPoint(m_model, 0, &rider, &count) || count == 0) {
        rider = m_tempCharModel != nullptr
                    ? reinterpret_cast<HMODEL__*>(HandleDuplicate(reinterpret_cast<HOBJECT__*>(m_tempCharModel)))
                    : nullptr;
    }
    if (m_model != nullptr) {
        ModelClearLink(m_model, 0);
    }
    SetObjectModel(rider);
    RelinkAttachedAuras(rider);
    m_displayFlags &= ~uint32_t(UNITSTATE_TEMP_CHAR_MODEL);
    if (m_tempCharModel != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(m_tempCharModel));
        m_tempCharModel = nullptr;
    }
    m_mountSoundData = nullptr;
    m_mountAnim = -1;
    m_scaleModifier /= MountScaleOf(*this);
    for (int i = 0; i < 4; ++i) {
        if (m_currentAnims[i] == 91) {
            m_currentAnims[i] = 0;
        }
    }
    PlayMovementAnim();
}

/// Puts both hands' weapons away: to the hip (sheathe kinds 3 and 7) or the
/// back; a hand whose bone cannot play it puts the item away at once.
void CGUnit_C::StartSheathSeq() {
    for (uint32_t hand = 0; hand < 2; ++hand) {
        const uint32_t* info = GetVirtualItem(hand, false);
        if (info == nullptr) {
            continue;
        }
        int bone = hand == 0 ? ANIMBONE_ARM_R : ANIMBONE_ARM_L;
        uint8_t sheathe = uint8_t(info[1] & 0xFF);
        uint32_t anim = (sheathe == 3 || sheathe == 7) ? 90 : 89;
        int32_t playing = m_currentAnims[bone];
        if (playing == 89 || playing == 90 || PlayAnimation(anim, bone) == 0) {
            UpdateHandItem(hand, true);
        }
    }
}

/// The drawn ranged weapon's model while a bow animation plays (a handle of
/// the caller's own), or null.
HMODEL__* CGUnit_C::GetRangedWeaponModel() {
    int32_t upper = m_currentAnims[1];
    if (!UnitAnimIsBow(upper) || m_model == nullptr) {
        return nullptr;
    }
    const uint32_t* info = GetVirtualItem(2, false);
    if (info == nullptr) {
        return nullptr;
    }
    uint8_t inventoryType = uint8_t(info[0] >> 24);
    uint32_t attachment = inventoryType == 26 ? 1 : inventoryType == 15 ? 2 : 0;
    if (attachment == 0) {
        return nullptr;
    }
    HMODEL__* weapon = nullptr;
    uint32_t count = 1;
    if (!ModelGetLinkPoint(m_model, attachment, &weapon, &count) || count == 0) {
        return nullptr;
    }
    return weapon;
}

/// Draws the ranged weapon back over the pull time (0 lets it go).
void CGUnit_C::SetRangedWeaponPullAnim(uint32_t pullMs) {
    HMODEL__* weapon = IsInRangedAnim() ? GetRangedWeaponModel() : nullptr;
    if (weapon == nullptr) {
        return;
    }
    if (pullMs == 0) {
        ModelSetSequence(weapon, 0, 0);
    } else if (ModelSetSequence(weapon, 2, 0)) {
        if (m_rangedModel != nullptr) {
            ModelAddLink(m_model, 35, m_rangedModel, 1.0f);
        }
        uint32_t duration = 0;
        if (ModelGetSequenceDuration(weapon, 2, &duration)) {
            ModelSetTimeScale(weapon, float(duration) / float(pullMs), 0);
        }
    }
    HandleClose(reinterpret_cast<HOBJECT__*>(weapon));
}

/// A queue of timed emotes (at most four; the first is due after its delay).
void CGUnit_C::SetEmoteQueue(const QUESTGIVEREMOTENODE* nodes, uint32_t count) {
    m_emoteQueue[0][1] = -1;
    m_frameWork |= UNITFRAME_EMOTES;
    if (count == 0) {
        return;
    }
    uint32_t used = 0;
    for (uint32_t i = 0; i < count && used < 4; ++i) {
        const EmotesRec* rec = nodes[i].emote != 0 ? g_emotesDB.GetRecord(int32_t(nodes[i].emote)) : nullptr;
        if (rec == nullptr || rec->m_EmoteType != 0) {
            continue;
        }
        m_emoteQueue[used][0] = int32_t(nodes[i].delay);
        m_emoteQueue[used][1] = int32_t(nodes[i].emote);
        ++used;
    }
    if (used < 4) {
        m_emoteQueue[used][1] = 0;
    }
    m_emoteQueue[0][0] = int32_t(uint32_t(m_emoteQueue[0][0]) + EventGetTime());
}

/// Plays the queued emote that is due, and schedules the next one after it.
void CGUnit_C::ProcessEmoteQueue() {
    if (m_emoteQueue[0][1] == -1) {
        return;
    }
    int slot = 0;
    while (slot < 4 && m_emoteQueue[slot][1] == 0) {
        ++slot;
    }
    if (slot == 4) {
        m_emoteQueue[0][1] = -1;
        return;
    }
    uint32_t now = EventGetTime();
    if (int32_t(now - uint32_t(m_emoteQueue[slot][0])) < 0) {
        return;
    }
    uint32_t played = 0;
    bool any = false;
    if (const EmotesRec* rec = g_emotesDB.GetRecord(m_emoteQueue[slot][1])) {
        played = uint32_t(rec->m_AnimID);
        any = true;
        PlayAnimation(played);
    }
    m_emoteQueue[slot][1] = 0;
    if (slot == 3 || m_emoteQueue[slot + 1][1] == 0) {
        m_emoteQueue[0][1] = -1;
        return;
    }
    uint32_t duration = 0;
    if (any) {
        if (HMODEL__* model = GetCharacterModel()) {
            if (!ModelGetSequenceDuration(model, played, &duration)) {
                duration = 0;
            }
            HandleClose(reinterpret_cast<HOBJECT__*>(model));
        }
    }
    m_emoteQueue[slot + 1][0] = int32_t(now + duration + uint32_t(m_emoteQueue[slot + 1][0]) + 500);
}

void CGUnit_C::PlayEmoteAnim(uint32_t emote) {
    if (const EmotesRec* rec = g_emotesDB.GetRecord(int32_t(emote))) {
        PlayAnimation(uint32_t(rec->m_AnimID));
    }
}

bool CGUnit_C::IsLooting() const {
    if (m_unit[UNIT_FIELD_FLAGS] & 0x400) {
        return true;
    }
    return UnitBeingLooted() != 0;
}

/// The stand-state byte changed: the transition plays unless it was this
/// client's own change, which the server now confirms.
int StandStateUpdateHandler(uint64_t guid, uint32_t, uint32_t, const void* previous, void*) {
    CGUnit_C* unit = UnitFromGUID(guid);
    if (unit == nullptr || unit->IsInReenable() || previous == nullptr) {
        return 1;
    }
    uint8_t old;
    std::memcpy(&old, previous, 1);
    const uint32_t field = FieldByte(unit->m_unit, UNIT_FIELD_BYTES_1, 0);
    if (unit->ReactsToStandState() && field != old) {
        const uint32_t now = unit->m_localStandState != -1 ? uint32_t(unit->m_localStandState) : field;
        unit->OnStandStateChanged(old, now);
    }
    if (unit->m_localStandState == -1) {
        unit->UpdateStandStateAnimation(old);
    } else if (FieldByte(unit->m_unit, UNIT_FIELD_BYTES_1, 0) == uint32_t(unit->m_localStandState)) {
        unit->m_localStandState = -1;
    }
    return 1;
}

/// The looping emote state changed: the old one's animation ends.
int EmoteStateHandler(uint64_t guid, uint32_t, uint32_t, const void* previous, void*) {
    CGUnit_C* unit = UnitFromGUID(guid);
    if (unit == nullptr || previous == nullptr) {
        return 1;
    }
    unit->m_rangedStandTime = 0;
    uint32_t old;
    std::memcpy(&old, previous, 4);
    const EmotesRec* rec = g_emotesDB.GetRecord(int32_t(old));
    if (rec != nullptr && IsAnimationId(rec->m_AnimID)) {
        unit->ClearAnimation(uint32_t(rec->m_AnimID));
    }
    unit->PlayMovementAnim();
    return 1;
}

/// The mount display changed: the old mount goes, the new one comes.
int MountDisplayIDUpdateHandler(uint64_t guid, uint32_t, uint32_t, const void* previous, void*) {
    CGUnit_C* unit = UnitFromGUID(guid);
    if (unit == nullptr || previous == nullptr) {
        return 1;
    }
    uint32_t old;
    std::memcpy(&old, previous, 4);
    if (old != 0) {
        unit->DestroyUnitMount();
    }
    if (unit->m_unit[UNIT_FIELD_MOUNTDISPLAYID] != 0) {
        unit->CreateUnitMount();
    }
    UnitPlayOneShotEffect(unit, kEffectMountPoof, false, nullptr, 0.0f, 1.0f, false);
    return 1;
}
