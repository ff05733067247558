// A unit's display: the records of its display id, its model with the
// display's skin, the character component of humanoid displays and its
// items, and the rebuild when the display id changes.

#include <cstdio>
#include <cstring>

#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "model/IModel.h"
#include "objects/appearance/CharComponent.h"
#include "objects/effects/UnitEffectRecords.h"
#include "objects/gameobj/GameObj.h"
#include "objects/unit/PlayerNames.h"
#include "objects/GameUI.h"
#include "objects/ObjMgr.h"
#include "objects/unit/Unit_C.h"
#include "objects/unit/UnitAnim.h"
#include "events/Events.h"
#include "screen/Screen.h"
#include "world/World.h"

namespace {

const uint32_t kFootstepSequences[] = {4, 5, 92, 93, 143};
// The key bone a look-at turns (the head).
constexpr uint32_t kLookAtHeadBone = 6;

void CloseModel(HMODEL__*& model) {
    if (model != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(model));
        model = nullptr;
    }
}

const char* UnitNameOf(const CGUnit_C* unit) {
    if (unit->m_creatureStats != nullptr && unit->m_creatureStats->m_name[0] != nullptr) {
        return unit->m_creatureStats->m_name[0];
    }
    return "";
}

// A display id the server sent without a display record, among the
// world's errors.
void ReportMissingDisplay(const CGUnit_C* unit, int32_t id) {
    SysMsgPrintf(SYSMSG_ERROR, SYSMSG_CAT_WORLD, "NOUNITDISPLAYID|%d|%s", id, UnitNameOf(unit));
}

}  // namespace

/// The model path of the unit's display, or "NoName" with a warning of
/// the record that is missing.
const char* CGUnit_C::GetModelFileName() const {
    const int32_t id = int32_t(m_unit[UNIT_FIELD_DISPLAYID]);
    const CreatureDisplayInfoRec* display = g_creatureDisplayInfoDB.GetRecord(id);
    if (display == nullptr) {
        SysMsgPrintf(SYSMSG_WARNING, SYSMSG_CAT_WORLD, "NOCREATUREDISPLAYIDFOUND|%d", id);
    } else if (g_creatureModelDataDB.GetRecord(display->m_ModelID) == nullptr) {
        SysMsgPrintf(SYSMSG_WARNING, SYSMSG_CAT_MODELS, "INVALIDDISPLAYMODELRECORD|%d|%d", display->m_ModelID, id);
    }
    return CreatureModelFileName(id);
}

/// Fills the display records; an id without a display row (0 among them)
/// takes the first row with a message instead of ending the client.
void CGUnit_C::RefreshDataPointers() {
    CreatureDisplayChain chain;
    const int32_t entry = int32_t(m_objectData[OBJECT_FIELD_ENTRY]);
    const int32_t display = int32_t(m_unit[UNIT_FIELD_DISPLAYID]);
    if (g_creatureDisplayInfoDB.GetRecord(display) == nullptr) {
        ReportMissingDisplay(this, display);
    }
    if (!CreatureResolveDisplay(display, entry, UnitNameOf(this), &chain)) {
        ConsolePrintf("Error, NO creature display records found");
    }
    m_displayInfo = chain.display;
    m_displayInfoExtra = chain.extra;
    m_modelData = chain.model;
    m_soundData = chain.sound;
    m_bloodRec = chain.blood;
    m_sizeClass = chain.sizeClass;
    if (GetType() == (TYPE_OBJECT | TYPE_UNIT)) {
        m_creatureStats = g_creatureDBCache.GetRecord(entry, GetGUID(), CreatureQueryCallback, nullptr);
    }
}

/// A late creature record: the name plate is rebuilt with the new name,
/// and the interface hears that the name changed.
void CGUnit_C::CreatureQueryCallback(int32_t id, const uint64_t& guid, void*, bool) {
    CreatureStats_C* stats = g_creatureDBCache.GetRecord(id);
    if (stats == nullptr) {
        return;
    }
    CGObject_C* object = ClntObjMgrObjectPtr(guid, __FILE__, __LINE__);
    if (object != nullptr && object->IsA(TYPE_UNIT)) {
        auto* unit = static_cast<CGUnit_C*>(object);
        unit->NamePlateRelease();
        unit->m_creatureStats = stats;
    }
    if (PlayerNameImports().unitNameUpdate != nullptr) {
        PlayerNameImports().unitNameUpdate(guid);
    }
}

uint8_t CGUnit_C::GetDisplayOpacity() const {
    uint32_t alpha = m_displayInfo != nullptr ? uint32_t(m_displayInfo->m_CreatureModelAlpha) & 0xFF : 255;
    if (FieldByte(m_unit, UNIT_FIELD_BYTES_1, 3) & 0x3) {
        alpha /= 3;
    }
    return uint8_t(alpha);
}

/// The display id changed: a display without a row keeps the artwork; one
/// that shares model and sound record with the current one changes nothing.
void CGUnit_C::UpdateDisplayInfo() {
    const int32_t id = int32_t(m_unit[UNIT_FIELD_DISPLAYID]);
    const CreatureDisplayInfoRec* display = g_creatureDisplayInfoDB.GetRecord(id);
    if (display == nullptr) {
        ReportMissingDisplay(this, id);
        return;
    }
    if (display == m_displayInfo) {
        return;
    }
    const CreatureModelDataRec* model = g_creatureModelDataDB.GetRecord(display->m_ModelID);
    const CreatureSoundDataRec* sound = g_creatureSoundDataDB.GetRecord(display->m_SoundID);
    if (model == m_modelData && sound == m_soundData) {
        return;
    }
    CleanupUnitArtwork();
    RefreshDataPointers();
    ReinitializeUnitArtwork();
    InitializeComponent();
    InitializeComponentItems();
    GameUIUnitModelUpdate(GetGUID());
    RefreshAuraVisuals();
    // The shape change that asked for the new display shows its impact now.
    if (const SpellRec* spell = m_pendingDisplaySpell) {
        m_pendingDisplaySpell = nullptr;
        const SpellVisualRec* visual = g_spellVisualDB.GetRecord(spell->m_SpellVisualID);
        const SpellVisualKitRec* kit = visual != nullptr ? g_spellVisualKitDB.GetRecord(visual->m_ImpactKit) : nullptr;
        if (kit != nullptr) {
            PlayImpactKit(spell->m_ID, kit, true);
        }
    }
    ResetCameraIfFollowed();
}

/// The camera that follows the unit takes its new model.
void CGUnit_C::ResetCameraIfFollowed() const {
    uint64_t followed = 0;
    if (GameUIActiveCamera(&followed) && followed == GetGUID()) {
        GameUISetCameraTarget(GetGUID());
    }
}

/// Takes the character model off the unit (or off its mount).
void CGUnit_C::CleanupUnitArtwork() {
    // What waits for the old model's events plays now; the plate and the
    // one-shot effects hang on the old model.
    CheckPendingVictimFeedback();
    CheckPendingMissileRelease(nullptr);
    NamePlateRelease();
    UnitEffectClear(this);
    HMODEL__* model = GetCharacterModel();
    if (model == nullptr) {
        return;
    }
    PlayerNameClose(m_playerName);
    if ((m_displayFlags & UNITSTATE_TEMP_CHAR_MODEL) && m_model != nullptr) {
        ModelClearLink(m_model, ATTACH_MOUNTMAIN);
    } else {
        RemoveWorldObject();
        SetObjectModel(nullptr);
    }
    CloseModel(model);
    KillCreatureLoopSound();
}

/// A new model from the display records: skin, footprints, the pose of a
/// living or dead unit, the fade, linked to the mount when one shows.
void CGUnit_C::ReinitializeUnitArtwork() {
    if (m_displayInfo == nullptr || m_modelData == nullptr) {
        return;
    }
    const bool mounted = (m_displayFlags & UNITSTATE_TEMP_CHAR_MODEL) && m_model != nullptr;
    if (!mounted) {
        SetObjectModel(nullptr);
    }
    HMODEL__* model = ObjectModelCreate(GetModelFileName(), GetType(), 0x100800);
    if (model == nullptr) {
        return;
    }
    for (uint32_t seq : kFootstepSequences) {
        ModelMarkFootstepSequence(model, seq);
    }
    InstallAnimEvents(model);
    NVeltrax::CAaBox box;
    if (ModelGetExtents(model, &box)) {
        m_objectHeight = box.t.z - box.b.z;
    }
    if (mounted) {
        // A mount still being read takes the link once it has loaded. One
        // without a seat (reported when it loaded) keeps its place: the
        // rider's model is kept unseated rather than replacing the mount.
        if (!ModelIsLoaded(m_model, 0) || ModelHasLinkPoint(m_model, ATTACH_MOUNTMAIN)) {
            ModelAddLink(m_model, ATTACH_MOUNTMAIN, model, 1.0f);
        }
        CloseModel(m_tempCharModel);
        m_tempCharModel = model;
    } else {
        SetObjectModel(model);
    }
    CCharacterComponent::ReplaceMonsterSkin(model, m_displayInfo, m_modelData);
    // The new model has its own tint: the next colour update compares with it.
    m_lastVertexColor = ModelGetVertexColor(model);
    CopyFootprintFromModelData();
    m_queuedAnim = -1;
    for (int32_t& anim : m_currentAnims) {
        anim = 0;
    }
    if (int32_t(m_unit[UNIT_FIELD_HEALTH]) > 0) {
        PlayMovementAnim();
    } else {
        const uint32_t dead = (m_move.m_moveFlags & 0x100000) ? 131 : 1;
        PlayAnimation(dead, ANIMBONE_ANY);
        // A model still loading (its sequences unknown yet) is given the
        // pose itself: the rebuilt unit lies dead once it is there.
        if (m_currentAnims[0] != int32_t(dead)) {
            ModelSetSequence(model, dead, 0);
            m_currentAnims[0] = int32_t(dead);
        }
        m_queuedAnim = -1;
    }
    UpdateStrafeRotation();
    DoFade(GetDisplayOpacity(), 1000);
    // The auras hang on the new character model.
    if (HMODEL__* charModel = GetCharacterModel()) {
        RelinkAttachedAuras(charModel);
        CloseModel(charModel);
    }
    CheckLoopSound();
    ResetCameraIfFollowed();
    if (m_unit[UNIT_NPC_FLAGS] & 0x2) {
        m_questGiverStatus = 0;
        QueryQuestGiverStatus();
    }
}

/// Footprint texture, extents (36ths of a yard in the table) and scale of
/// the model data; a unit without model data keeps what it has.
void CGUnit_C::CopyFootprintFromModelData() {
    if (m_modelData == nullptr) {
        return;
    }
    m_footprintTexture = m_modelData->m_FootprintTextureID;
    m_footprintSize = NVeltrax::C2Vector(m_modelData->m_FootprintSizeX / 36.0f, m_modelData->m_FootprintSizeY / 36.0f);
    m_footprintScale = m_modelData->m_FootstepEffectScale;
}

/// The component of a humanoid display: from the extra record (baked
/// texture) or, for a player model, from the player's fields.
void CGUnit_C::InitializeComponent() {
    CCharacterComponent* existing = GetCharComponent();
    if (existing != nullptr) {
        CCharacterComponent::FreeComponent(existing);
        m_component = nullptr;
    }
    if (!CCharacterComponent::IsInitialized()) {
        return;
    }
    const CreatureDisplayInfoExtraRec* extra = GetDisplayInfoExtra();
    ComponentData data;
    if (extra != nullptr) {
        if (extra->m_BakeName == nullptr || extra->m_BakeName[0] == 0) {
            ConsolePrintf("Display %d has an extra display without its baked texture",
                          m_displayInfo != nullptr ? m_displayInfo->m_ID : 0);
            return;
        }
        data.race = extra->m_DisplayRaceID;
        data.sex = extra->m_DisplaySexID;
        data.skinColor = extra->m_SkinID;
        data.face = extra->m_FaceID;
        data.hairStyle = extra->m_HairStyleID;
        data.hairColor = extra->m_HairColorID;
        data.facialHair = extra->m_FacialHairID;
        data.isNpc = 1;
        std::snprintf(data.npcTexture, sizeof data.npcTexture, "%s%s", "Textures\\BakedNpcTextures\\",
                      extra->m_BakeName);
    } else if (m_modelData == nullptr || !(m_modelData->m_Flags & 0x4) || !GetComponentAppearance(&data)) {
        return;
    }
    data.hModel = GetCharacterModel();
    if (data.hModel == nullptr) {
        return;
    }
    // A race, sex or skin the tables do not know: the model stays as its
    // display made it.
    CCharacterComponent* component = CCharacterComponent::CreateFor(data, "Unit", GetGUID());
    if (component == nullptr) {
        return;
    }
    m_component = component;
}

/// The items of the component (while the native display shows), then the
/// interface hears of the model.
void CGUnit_C::InitializeComponentItems() {
    if (m_nativeDisplayID != int32_t(m_unit[UNIT_FIELD_DISPLAYID])) {
        return;
    }
    EquipAllItems();
    GameUIUnitModelUpdate(GetGUID());
}

/// A humanoid creature's items of its extra record and its hand items.
void CGUnit_C::EquipAllItems() {
    CCharacterComponent* component = GetCharComponent();
    const CreatureDisplayInfoExtraRec* extra = GetDisplayInfoExtra();
    if (component != nullptr && extra != nullptr) {
        for (int32_t slot = 0; slot < 10; ++slot) {
            if (extra->m_NPCItemDisplay[slot] != 0) {
                component->AddItem(ITEM_SLOT(slot), extra->m_NPCItemDisplay[slot]);
            }
        }
    }
    UpdateHandItem(0, false);
    UpdateHandItem(1, false);
}

/// Per frame: the drawn-frame bookkeeping, the body facing, and
/// the body texture and geosets made ready before the model is drawn.
void CGUnit_C::UpdateDisplay(uint32_t now) {
    // The active player's loading screen goes once the world it stands in is
    // there: at once, or on a map-object transport once that has loaded.
    if (IsActivePlayer() && GameUILoadingScreenDrawing()) {
        CGObject_C* transport =
            m_move.m_transport != 0 ? ClntObjMgrObjectPtr(m_move.m_transport, __FILE__, __LINE__) : nullptr;
        const CGGameObject_C* ship = transport != nullptr && transport->IsA(TYPE_GAMEOBJECT)
                                         ? static_cast<const CGGameObject_C*>(transport)
                                         : nullptr;
        CMapBaseObj* mapObject =
            ship != nullptr && ship->GetGameObjectType() == GAMEOBJECT_TYPE_MO_TRANSPORT && ship->m_baseObj != nullptr
                ? ship->m_baseObj->GetMapObjectTransportID()
                : nullptr;
        if (ship == nullptr || ship->GetGameObjectType() != GAMEOBJECT_TYPE_MO_TRANSPORT ||
            (mapObject != nullptr && CWorld::ObjectIsLoaded(mapObject))) {
            GameUILoadingScreenDisable();
        }
    }
    // The ranged weapon's ready pose runs on the event clock it was set by.
    if (m_rangedStandTime != 0 && int32_t(EventGetTime() - m_rangedStandTime) >= 0) {
        ClearRangedStandAnimation();
    }
    // The creature's loop and the spell's loop sound from where it is now.
    if (const auto setPos = UnitSoundCalls().sharedSetPos) {
        for (int32_t handle : {m_creatureLoopSound, m_loopedSoundHandle}) {
            if (handle != 0) {
                setPos(handle, GetPosition());
            }
        }
    }
    CheckRendering();
    UpdateLookAt();
    // The auto-move tracker walks the active player to its target.
    if (GetGUID() == m_activeMover && IsAutoTracking()) {
        HandleFollowTarget();
    }
    UpdateRenderFacing(now);
    if (m_displayFlags & UNITSTATE_BADLY_WOUNDED) {
        HandleBloodPool(now);
    }
    if (m_worldObject != nullptr) {
        CWorld::TickObject(m_worldObject);
    }
    // The body's texture is composed ahead of the draw; whether the unit is
    // drawn is the world frame's question, never asked here.
    if (CCharacterComponent* component = GetCharComponent()) {
        component->RenderPrep(0);
    }
}

/// The head follows the target (the active player's local one, else the
/// unit's field) unless the animation keeps the head straight or the unit
/// is fighting; without a target a look-at left over ends.
void CGUnit_C::UpdateLookAt() {
    const uint64_t target = IsActivePlayer() ? GetLocalTarget() : GetUnitGUID(UNIT_FIELD_TARGET);
    const int32_t anim = IsMounted() ? m_mountAnim : m_currentAnims[1];
    const bool straight = IsAnimationId(anim) &&
                          (UnitAnimRecord(uint32_t(anim)).m_Flags & 0x100);
    CGObject_C* object = target != 0 ? ClntObjMgrObjectPtr(target, __FILE__, __LINE__) : nullptr;
    const CGUnit_C* unit = object != nullptr && object->IsA(TYPE_UNIT) && object != this
                               ? static_cast<const CGUnit_C*>(object)
                               : nullptr;
    if (!straight && !m_combat.IsAttacking() && unit != nullptr) {
        LookAtTarget(unit);
        return;
    }
    if (straight || m_combat.IsAttacking() || (m_renderFlags & 0x4)) {
        if (HMODEL__* model = GetCharacterModel()) {
            ModelRemoveObjectLookAt(model, kLookAtHeadBone);
            CloseModel(model);
        }
        m_renderFlags &= ~0x4u;
    }
}

void CGUnit_C::UpdateAllDisplays(uint32_t now) {
    // unit effects: the effects and aura decays that finished last frame go
    UnitEffectUpdate();
    UnitAuraDecaysSweep();
    // The shown objects walked by their own pointers, not looked up by GUID.
    ClntObjMgrEnumVisibleObjectPtrs(
        [](CGObject_C* object, void* param) {
            if (object->IsA(TYPE_UNIT)) {
                // the display's update, then the spell effects' step, as
                // the world frame runs them for a unit it draws
                static_cast<CGUnit_C*>(object)->UpdateDisplay(*static_cast<uint32_t*>(param));
                object->PreRender(*static_cast<uint32_t*>(param), 0.0f);
            }
            return 1;
        },
        &now);
}
