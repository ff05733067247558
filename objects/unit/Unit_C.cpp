// The unit object: construction from the create block, post-initialisation,
// move updates, re-applied create blocks and destruction.

#include "objects/unit/Unit_C.h"

#include <cmath>

#include "db/ClientDB.h"
#include "model/IModel.h"
#include "objects/appearance/CharComponent.h"
#include "objects/GameUI.h"
#include "objects/ObjMgr.h"
#include "objects/GameUI.h"
#include "objects/unit/PlayerNames.h"
#include "objects/unit/UnitAnim.h"
#include "world/World.h"

using namespace NVeltrax;

uint64_t CGUnit_C::m_activeMover = 0;

namespace {

constexpr float kTwoPi = 6.2831855f;

// The footstep sequences of a unit's model: walk, run, run right, run left, sprint.
const uint32_t kFootstepSequences[] = {4, 5, 92, 93, 143};

// A facing brought below 2 pi; one that is not a number, or so large that
// taking 2 pi away changes nothing, becomes its remainder or 0.
float FacingBelowTwoPi(float facing) {
    if (!std::isfinite(facing)) {
        return 0.0f;
    }
    if (facing >= kTwoPi) {
        facing = facing - kTwoPi < kTwoPi ? facing - kTwoPi : std::fmod(facing, kTwoPi);
    }
    return facing;
}

}  // namespace

/// A unit over its storage: the movement record from the create block's
/// position and facing, its members at their initial values, the combat
/// target and the move update applied, the model and world entity made.
CGUnit_C::CGUnit_C(uint32_t time, const CClientObjCreate* create, const CGObjectStorage& storage)
    : CGObject_C(time, create, storage),
      m_frameGUID(m_guid),
      m_unit(storage.fields + BlockStartWord(ID_UNIT)),
      m_move(create->move.status.position, create->move.status.facing, m_guid),
      m_unitSaved(storage.saved + BlockSavedBase(ID_UNIT)),
      m_displayFacing(m_move.GetFacing()) {
    m_sheathed = (m_unit[UNIT_FIELD_FLAGS] & 0x40000000u) ? 1 : 0;
    m_nativeDisplayID = int32_t(m_unit[UNIT_FIELD_DISPLAYID]);
    m_combat.SetClientInitData(*create);
    m_move.SetUpdateInfo(OsGetAsyncTimeMsPrecise(), create->move, GetGUID() == m_activeMover);
    m_displayFacing = m_move.GetFacing();
    CreateModel(IsA(TYPE_PLAYER) ? 0x100800 : 0x100A00);
    InstallAnimEvents(m_model);
    AddWorldObject();
    const int32_t health = int32_t(m_unit[UNIT_FIELD_HEALTH]);
    if (m_model != nullptr) {
        for (uint32_t seq : kFootstepSequences) {
            ModelMarkFootstepSequence(m_model, seq);
        }
    }
    m_displayedHealth = health;
    m_move.m_unit = this;
}

/// Clears what the unit holds; a local target is given up with the server.
CGUnit_C::~CGUnit_C() {
    CancelSpellFizzleTimer();
    KillSpellLoopedSound(-1);
    // unit effects: attached one-shot effects, aura visuals and procs
    UnitEffectClear(this);
    UnitAuraClear(*this);
    ClearSpellProcEffects();
    KillCreatureLoopSound();
    FreePendingImpactKit();
    UnitBloodRelease(m_bloodSplats);
    if (GetGUID() == m_activeMover) {
        m_activeMover = 0;
        StopHeartBeat();
    }
    NamePlateRelease();
    PlayerNameClose(m_playerName);
    ClearWeaponTrail(0);
    ClearWeaponTrail(1);
    for (HMODEL__*& model : {std::ref(m_rangedModel), std::ref(m_tempCharModel), std::ref(m_interactIcon)}) {
        if (model != nullptr) {
            HandleClose(reinterpret_cast<HOBJECT__*>(model));
            model = nullptr;
        }
    }
    for (UNITATTACHMENT& slot : m_attachments) {
        if (slot.worldObject != nullptr) {
            CWorld::RemoveObject(reinterpret_cast<CMapBaseObj*>(slot.worldObject));
        }
        if (slot.model != nullptr) {
            HandleClose(reinterpret_cast<HOBJECT__*>(slot.model));
        }
        slot = UNITATTACHMENT();
    }
    // A local target is given up as SetLocalTarget does: the server hears
    // of it (a unit going away turns toward nothing).
    if (m_localTarget != 0) {
        SetLocalTarget(0, false);
    }
    CCharacterComponent::FreeComponent(GetCharComponent());
    m_component = nullptr;
}

/// Third pass of the message that created the unit.
void CGUnit_C::PostInit(uint32_t time, const CClientObjCreate& create) {
    CGObject_C::PostInit(time, create);
    MovementUpdateCameraYaw(GetGUID(), m_move.m_transport);
    // The ends of the character model's sequences reach the unit (its
    // events do since the model was made).
    UnitInstallAnimEnd(*this);
    RefreshDataPointers();
    // Badly wounded: below a fifth of its health, alive, not a ghost, and
    // with a blood record (known only now) to show it.
    UnitUpdateLowHealth(*this);
    CCharacterComponent::ReplaceMonsterSkin(m_model, m_displayInfo, m_modelData);
    CopyFootprintFromModelData();
    // Stealthed or invisible units fade in to a third of their display's opacity.
    DoFade(GetDisplayOpacity(), 1000);
    // The attached effect models the unit holds go onto its character model.
    if (HMODEL__* charModel = GetCharacterModel()) {
        RelinkAttachedAuras(charModel);
        HandleClose(reinterpret_cast<HOBJECT__*>(charModel));
    }
    CheckLoopSound();
    InitializeComponent();
    InitializeComponentItems();
    GameUIUnitModelUpdate(GetGUID());
    if (const ChrRacesRec* race = g_chrRacesDB.GetRecord(int32_t(FieldByte(m_unit, UNIT_FIELD_BYTES_0, 0)))) {
        m_splashSoundID = uint32_t(race->m_SplashSoundID);
    }
    // Posed once at once: its bones and attachments have places before the
    // first frame draws it.
    Animate();
    const int32_t health = int32_t(m_unit[UNIT_FIELD_HEALTH]);
    if (health <= 0 || (m_unit[UNIT_FIELD_FLAGS] & 0x4000)) {
        if (health <= 0) {
            m_renderFlags |= 0x48;
            m_deathTime = time;
            if (m_unit[UNIT_DYNAMIC_FLAGS] & 0x1) {
                UnitEffectAddLootArt(GetGUID());
                m_displayFlags &= ~uint32_t(UNITSTATE_LOOT_ART);
            }
        }
        PlayDeadAnim();
    } else {
        PlayMovementAnim();
        if (int32_t(m_unit[UNIT_FIELD_MOUNTDISPLAYID]) > 0) {
            CreateUnitMount();
        }
    }
    // An icon left from an earlier life of the object goes; the NPC asks
    // for its quest and taxi status.
    UpdateInteractIcon(INTERACTICON_NONE);
    QueryNpcStatus();
    // Both facings are in the frame of the unit's transport, as its movement's.
    m_smoothFacing = FacingBelowTwoPi(m_move.GetFacing());
    for (float& delta : m_facingDeltas) {
        delta = 0.0f;
    }
    FarSightCheckFocus(this);
    // unit effects: the auras the unit came with
    for (uint32_t slot = 0; slot < UNIT_AURA_SLOTS; ++slot) {
        AddAuraEffect(slot);
    }
    RefreshAuraVisuals();
    if (m_unit[UNIT_CHANNEL_SPELL] != 0) {
        InitializeChannelVisuals();
    }
}

/// A create block for a unit that exists: the combat target always, the
/// movement unless it is the active player.
void CGUnit_C::SetClientInitData(uint32_t, const CClientObjCreate& create, bool activePlayer) {
    m_combat.SetClientInitData(create);
    if (!activePlayer) {
        m_move.SetUpdateInfo(OsGetAsyncTimeMsPrecise(), create.move, GetGUID() == m_activeMover);
    }
}

/// A movement block.
void CGUnit_C::UpdateMoveInfo(uint32_t, const CClientMoveUpdate& update) {
    m_move.SetUpdateInfo(OsGetAsyncTimeMsPrecise(), update, GetGUID() == m_activeMover);
    UpdateWorldObject();
}

/// The entity follows the unit; the ground type under it is kept.
void CGUnit_C::UpdateWorldObject() {
    CGObject_C::UpdateWorldObject();
    uint32_t ground = 0;
    m_groundType = (m_worldObject != nullptr && CWorld::QueryGroundType(m_worldObject, ground)) ? int32_t(ground) : -1;
}

uint64_t CGUnit_C::GetOwnerGUID() const {
    uint64_t charmedBy = GetCharmedBy();
    return charmedBy != 0 ? charmedBy : GetCreatedBy();
}

bool CGUnit_C::IsClientLocked() const {
    uint32_t flags = GetUnitFlags();
    return !(flags & 0x2) && (flags & 0x00C00004);
}

/// A unit the server marks as not to be seen arriving (unit flag 0x2) or a
/// stealthed one (bit 0x2 of byte 3 of UNIT_FIELD_BYTES_1) shows at once.
bool CGUnit_C::ShouldFadeIn() const {
    return !(GetUnitFlags() & 0x2) && !((m_unit[UNIT_FIELD_BYTES_1] >> 24) & 0x2);
}
