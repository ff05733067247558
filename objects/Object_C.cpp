// The base object class: storage, type, fade and render scale, highlight,
// model and world entity, and the default virtual operations.

#include "objects/Object_C.h"

#include <cmath>
#include <cstring>

#include "events/Events.h"
#include "gx/Gx.h"
#include "model/IModel.h"
#include "objects/GameUI.h"
#include "objects/movement/MoveShared.h"
#include "objects/ObjMgr.h"
#include "objects/ObjMgrInternal.h"
#include "objects/ObjectFade.h"
#include "objects/unit/Unit_C.h"
#include "screen/Screen.h"
#include "textures/Textures.h"
#include "world/World.h"

using namespace NVeltrax;

namespace {

constexpr uint32_t kScaleEaseMs = 2000;

// The selection circle: its texture (the fade across it is the map's decal
// fade) and the switch.
constexpr const char* kSelectionTexture = "Textures\\UnitSelectTexture.ztx";
HTEXTURE__* s_selectionTexture = nullptr;
CVar* s_selectionCircle = nullptr;
CVar* s_debugTargetPath = nullptr;

}  // namespace

CGObject_C::FadeClockState CGObject_C::s_fadeClock;

/// An object over its storage (the field block holds its first values).
CGObject_C::CGObject_C(uint32_t, const CClientObjCreate*, const CGObjectStorage& storage)
    : m_guid(storage.guid), m_objectData(storage.fields), m_savedData(storage.saved), m_typeID(storage.typeId) {}

CGObject_C::CGObject_C() : m_guid(0), m_objectData(nullptr), m_savedData(nullptr), m_typeID(0) {}

/// Clears what the object holds: its world entity, its model, its handler
/// lists and its manager links. Sends nothing.
CGObject_C::~CGObject_C() {
    RemoveWorldObject();
    if (m_model != nullptr) {
        ModelRemoveAllAnimCallbacks(m_model, 1);
        HandleClose(reinterpret_cast<HOBJECT__*>(m_model));
        m_model = nullptr;
    }
    FreeMirrorHandlerLists(this);
    ObjMgrUnlinkListed(this);
    m_reenableLink.Unlink();
    m_slotLink.Unlink();
    m_nodeLink.Unlink();
}

/// Writes a type id's mask into OBJECT_FIELD_TYPE.
void CGObject_C::SetTypeID(uint32_t* fields, uint32_t typeId) { fields[OBJECT_FIELD_TYPE] = ObjectTypeMask(typeId); }

/// Once the whole message is applied: post-initialised, fade in, scale set.
void CGObject_C::PostInit(uint32_t, const CClientObjCreate&) {
    m_objectFlags |= OBJFLAG_POST_INITED;
    m_scaleModifier = 1.0f;
    if (m_fadeTargetAlpha != 255) {
        DoFade(255, ShouldFadeIn() ? 2000 : 0);
    }
    m_renderScale = GetScale();
    m_scaleChangeTime = 0;
}

/// Registers the selection-circle variables and the scale handler.
void CGObject_C::Initialize() {
    s_selectionCircle = CVar::Register("ObjectSelectionCircle", nullptr, 0, "1", nullptr, 5, false, nullptr);
    s_debugTargetPath = CVar::Register("DebugTargetPath", nullptr, 0, "0", nullptr, 5, false, nullptr);
    if (s_selectionTexture != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(s_selectionTexture));
        s_selectionTexture = nullptr;
    }
    if (g_theGxDevicePtr != nullptr) {
        CStatus status;
        // Its own linear filter, never the player's mipmapped one: the decal
        // covers whole ground triangles, and outside the box their clamped
        // coordinates read the texture's edge, clear only at the full-size
        // level; a coarser level holds the blurred ring there and would lay
        // its colour over the ground around the ring.
        s_selectionTexture = TextureCreate(kSelectionTexture, CGxTexFlags(GxTex_Linear, 0, 0, 0, 0, 0, 1), &status, 0);
        ProjectTex2dGetFade();
    }
    ClntObjMgrSetTypeMirrorHandler(ID_OBJECT, 4 * OBJECT_FIELD_SCALE_X, 4, ScaleUpdateHandler, nullptr,
                                   HANDLER_PRIORITY_LOW);
}

void CGObject_C::Shutdown() {
    ClntObjMgrUnsetTypeMirrorHandler(ID_OBJECT, 4 * OBJECT_FIELD_SCALE_X, ScaleUpdateHandler, nullptr);
    if (s_selectionTexture != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(s_selectionTexture));
        s_selectionTexture = nullptr;
    }
    s_selectionCircle = nullptr;
    s_debugTargetPath = nullptr;
}

void CGObject_C::RenderTargetSelection() {}

void CGObject_C::SetCircleRenderStates() const {
    CGxTex* fade = ProjectTex2dGetFade();
    CGxTex* circle = s_selectionTexture != nullptr ? TextureGetGxTex(s_selectionTexture, 1, nullptr) : nullptr;
    if (circle == nullptr || fade == nullptr) {
        return;
    }
    GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Add));
    GxRsSet(GxRs_Culling, int32_t(0));
    GxRsSet(GxRs_Lighting, int32_t(0));
    GxRsSet(GxRs_DepthWrite, int32_t(0));
    GxRsSet(GxRs_Texture0, static_cast<void*>(circle));
    GxRsSet(EGxRenderState(GxRs_Texture0 + 1), static_cast<void*>(fade));
}

void CGObject_C::BuildSelectionRotMatrix(C44Matrix& matrix, const C3Vector& position) const {
    matrix = C44Matrix();
    const DNInfo* info = DayNightGetInfo();
    const C3Vector camera = info != nullptr ? info->cameraPos : C3Vector(0.0f, 0.0f, 0.0f);
    matrix.Rotate(-MovementFacingTo(camera, position), C3Vector(0.0f, 0.0f, 1.0f), true);
}

/// Leaves range: no highlight, not animated, disabled, transparent, no entity.
void CGObject_C::Disable() {
    m_highlightTypes = 0;
    m_objectFlags = (m_objectFlags & ~OBJFLAG_ANIMATED) | OBJFLAG_DISABLED;
    m_fadeTargetAlpha = 0;
    m_alpha = 0;
    RemoveWorldObject();
}

/// Comes back: enabled, in re-enable until PostReenable, scale reset, fade in.
void CGObject_C::Reenable() {
    m_objectFlags = (m_objectFlags & ~OBJFLAG_DISABLED) | OBJFLAG_IN_REENABLE;
    m_renderScale = GetScale();
    m_scaleChangeTime = 0;
    DoFade(255, ShouldFadeIn() ? 2000 : 0);
}

void CGObject_C::PostReenable() { m_objectFlags &= ~OBJFLAG_IN_REENABLE; }

void* CGObject_C::GetBag() { return nullptr; }
C3Vector CGObject_C::GetPosition() const { return C3Vector(0.0f, 0.0f, 0.0f); }
float CGObject_C::GetFacing() const { return 0.0f; }
float CGObject_C::GetScale() const { return FieldFloat(m_objectData, OBJECT_FIELD_SCALE_X); }
C3Vector CGObject_C::GetGroundNormal() const { return C3Vector(0.0f, 0.0f, 1.0f); }
const char* CGObject_C::GetModelFileName() const { return nullptr; }
float CGObject_C::GetRenderFacing() const { return GetFacing(); }
bool CGObject_C::ShouldFadeIn() const { return true; }
bool CGObject_C::IsReadyToDraw() const { return true; }

/// Another reference on the model; the caller closes it.
HMODEL__* CGObject_C::GetCharacterModel() {
    return m_model ? reinterpret_cast<HMODEL__*>(HandleDuplicate(reinterpret_cast<HOBJECT__*>(m_model))) : nullptr;
}

/// Notices a loaded model once: height from its extents, entity updated.
int CGObject_C::UpdateModelLoadStatus() {
    if ((m_objectFlags & OBJFLAG_MODEL_LOADED) || m_model == nullptr || !ModelIsLoaded(m_model, 0)) {
        return 0;
    }
    m_objectFlags |= OBJFLAG_MODEL_LOADED;
    CAaBox box;
    if (ModelGetExtents(m_model, &box)) {
        m_objectHeight = box.t.z - box.b.z;
    }
    UpdateWorldObject();
    return 1;
}

int CGObject_C::UpdateAttachmentLoadStatus() {
    if ((m_objectFlags & OBJFLAG_ATTACHMENTS_LOADED) || m_model == nullptr || !ModelIsLoaded(m_model, 1)) {
        return 0;
    }
    m_objectFlags |= OBJFLAG_ATTACHMENTS_LOADED;
    return 1;
}

/// The clock of a new presented frame or event time, read once for all
/// the objects of it.
uint32_t CGObject_C::FadeClockRefresh(uint32_t eventNow, uint32_t frame) {
    s_fadeClock.have = true;
    s_fadeClock.frame = frame;
    s_fadeClock.event = eventNow;
    s_fadeClock.now = OsGetAsyncTimeMsPrecise();
    return s_fadeClock.now;
}

/// The fade and the render-scale ease of a frame.
void CGObject_C::PreAnimate(uint32_t now, uint64_t lockedTarget, uint64_t activePlayer) {
    const uint64_t guid = GetGUID();
    const bool locked = guid != 0 && guid == lockedTarget;
    const bool active = guid != 0 && guid == activePlayer;
    if (locked || active || !EaseSettled()) {
        PreAnimateAt(now, locked, active);
    }
}

void CGObject_C::PreAnimate(uint32_t now) { PreAnimate(now, GameUILockedTarget(), ClntObjMgrGetActivePlayer()); }

void CGObject_C::PreAnimate() { PreAnimate(EventGetTime()); }

/// The locked target's circle and the debug path of it or of an active
/// player the server moves.
void CGObject_C::PreAnimateMarked(bool lockedTarget, bool activePlayer) {
    if (lockedTarget && !activePlayer && s_selectionCircle != nullptr && s_selectionCircle->GetInt() != 0) {
        RenderTargetSelection();
    }
    if (s_debugTargetPath != nullptr && s_debugTargetPath->GetInt() != 0 && IsA(TYPE_UNIT)) {
        auto* unit = static_cast<CGUnit_C*>(this);
        if (lockedTarget || !unit->IsClientControlled()) {
            unit->RenderDebugPathing();
        }
    }
}

/// The model takes the alpha the fade reached.
void CGObject_C::SetFadeAlpha(uint8_t alpha) {
    if (m_model != nullptr) {
        ModelSetVertexAlpha(m_model, float(alpha) / 255.0f, 2, 1);
    }
    m_alpha = alpha;
}

/// The render-scale ease at `now` on the fade's clock, from the scale it
/// started at to the object's scale; over after kScaleEaseMs.
void CGObject_C::StepScaleEase(uint32_t now) {
    uint32_t elapsed = now - m_scaleChangeTime;
    if (elapsed >= kScaleEaseMs) {
        m_renderScale = GetScale();
        m_scaleChangeTime = 0;
    } else {
        float c = std::cos(float(elapsed) / float(kScaleEaseMs) * 3.14159265f);
        float w = 0.5f - 0.5f * c;
        m_renderScale = m_scaleChangeFrom + w * (GetScale() - m_scaleChangeFrom);
    }
}

void CGObject_C::SetObjectLocked(bool locked) {
    m_objectFlags = locked ? (m_objectFlags | OBJFLAG_LOCKED) : (m_objectFlags & ~OBJFLAG_LOCKED);
}


void CGObject_C::GetWorldMatrix(C44Matrix* out) {
    const float scale = m_renderScale * m_scaleModifier;
    if (ModelGetStandingMatrix(m_model, GetPosition(), GetGroundNormal(), GetRenderFacing(), scale, out)) {
        return;
    }
    // No model (or none loaded yet) to stand on the ground: upright.
    *out = C44Matrix();
    out->Translate(GetPosition());
    out->Rotate(GetRenderFacing(), C3Vector(0.0f, 0.0f, 1.0f), true);
    out->Scale(scale);
}

bool CGObject_C::ShouldRender(uint32_t renderArg) {
    if (renderArg & 0x1) {
        m_objectFlags |= OBJFLAG_RENDERED;
        return true;
    }
    if (m_model != nullptr) {
        ModelProcessEvents(m_model, GetPosition(), GetFacing(), C3Vector(0.0f, 0.0f, 1.0f), 1.0f);
    }
    m_objectFlags &= ~uint32_t(OBJFLAG_RENDERED);
    return false;
}

void CGObject_C::Animate(const C44Matrix& relative) {
    if (m_model == nullptr) {
        return;
    }
    const DNInfo* info = DayNightGetInfo();
    const C3Vector camera = info != nullptr ? info->cameraPos : C3Vector(0.0f, 0.0f, 0.0f);
    const C3Vector view = info != nullptr ? info->cameraDir : C3Vector(1.0f, 0.0f, 0.0f);
    ModelAnimate(m_model, relative, GetCurrentRenderScale(), camera, view, 0xFFFFFFFFu);
}

void CGObject_C::Animate() {
    if (ClntObjMgrGetPlayerType() != PLAYER_NORMAL || m_model == nullptr) {
        return;
    }
    const DNInfo* info = DayNightGetInfo();
    const C3Vector camera = info != nullptr ? info->cameraPos : C3Vector(0.0f, 0.0f, 0.0f);
    C44Matrix relative;
    GetWorldMatrix(&relative);
    relative.m30 -= camera.x;
    relative.m31 -= camera.y;
    relative.m32 -= camera.z;
    Animate(relative);
}

void CGObject_C::SetAnimated(int animated) {
    m_objectFlags = animated ? (m_objectFlags | OBJFLAG_ANIMATED) : (m_objectFlags & ~OBJFLAG_ANIMATED);
}

/// Starts a fade to an alpha over ms; the alpha already aimed at changes nothing.
void CGObject_C::DoFade(uint8_t alpha, uint32_t ms) {
    if (alpha == m_fadeTargetAlpha) {
        return;
    }
    m_fadeTargetAlpha = alpha;
    m_fadeStartTime = OsGetAsyncTimeMsPrecise();
    m_fadeDuration = ms;
    m_fadeStartAlpha = m_alpha;
}

/// The model glows in the day's highlight colour.
void CGObject_C::ShowHighlightType(HIGHLIGHTTYPE kind) {
    if (kind >= NUM_HIGHLIGHTTYPES) {
        return;
    }
    m_highlightTypes |= 1u << kind;
    if (m_model != nullptr) {
        const DNInfo* info = DayNightGetInfo();
        ModelSetEmissiveColor(m_model, info != nullptr ? info->highlightColor : CImVector(), 1);
    }
}

/// The glow ends with the last kind of highlight.
void CGObject_C::HideHighlightType(HIGHLIGHTTYPE kind) {
    if (kind >= NUM_HIGHLIGHTTYPES) {
        return;
    }
    m_highlightTypes &= ~(1u << kind);
    if (m_highlightTypes == 0 && m_model != nullptr) {
        ModelSetEmissiveColor(m_model, CImVector(0u), 1);
    }
}

/// The model from the class's model file name; none for an empty name.
void CGObject_C::CreateModel(uint32_t flags) {
    const char* name = GetModelFileName();
    if (name == nullptr || name[0] == 0) {
        return;
    }
    m_model = ObjectModelCreate(name, GetType(), flags);
    if (m_model != nullptr) {
        ModelSetSequence(m_model, 0, 0);
    }
}

/// Registers the model's entity in the world map (the interactive client only).
void CGObject_C::AddWorldObject() {
    if (ClntObjMgrGetPlayerType() != PLAYER_NORMAL) {
        return;
    }
    if (m_worldObject != nullptr) {
        char text[64];
        std::snprintf(text, sizeof text, "OBJECTALREADYACTIVE|0x%016llX", (unsigned long long)GetGUID());
        SysMsgAdd(text, SYSMSG_WARNING, SYSMSG_CAT_WORLD);
        return;
    }
    uint32_t flags = 0;
    if (IsA(TYPE_GAMEOBJECT)) {
        flags = 3;
    }
    if (IsA(TYPE_DYNAMICOBJECT)) {
        flags |= 2;
    }
    m_worldObject = CWorld::AddObject(GetGUID(), 0, m_model, flags);
    UpdateWorldObject();
    if (m_model != nullptr) {
        ModelSetLightSelectCallback(m_model, reinterpret_cast<void*>(&CWorld::SelectLight), m_worldObject, 1);
    }
}

/// Moves the entity to the object's place, facing and scale.
void CGObject_C::UpdateWorldObject() {
    if (m_worldObject == nullptr) {
        return;
    }
    CAaBox box;
    if (m_model != nullptr) {
        ModelGetExtents(m_model, &box);
    }
    C3Vector p = GetPosition();
    C44Matrix m;
    m.Translate(p);
    m.Rotate(IsA(TYPE_UNIT) ? static_cast<const CGUnit_C*>(this)->GetDisplayFacing() : GetFacing(),
             C3Vector(0.0f, 0.0f, 1.0f), true);
    m.Scale(m_renderScale);
    CWorld::UpdateObject(reinterpret_cast<CMapBaseObj*>(m_worldObject), m, box);
}

/// Removes the entity; 1 when there was one.
int CGObject_C::RemoveWorldObject() {
    if (m_worldObject == nullptr) {
        return 0;
    }
    CWorld::RemoveObject(reinterpret_cast<CMapBaseObj*>(m_worldObject));
    m_worldObject = nullptr;
    if (m_model != nullptr) {
        ModelSetLightSelectCallback(m_model, reinterpret_cast<void*>(&CWorld::SelectLight), nullptr, 1);
    }
    return 1;
}

/// Replaces the model (and its entity).
void CGObject_C::SetObjectModel(HMODEL__* model) {
    RemoveWorldObject();
    if (m_model != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(m_model));
    }
    m_model = model;
    if (model != nullptr) {
        AddWorldObject();
    }
    m_objectFlags &= ~OBJFLAG_MODEL_LOADED;
}

/// Every shown object's entity follows its object again.
void CGObject_C::UpdateAllWorldObjects() {
    ClntObjMgrEnumVisibleObjects(
        [](uint64_t guid, void*) {
            if (CGObject_C* object = ClntObjMgrObjectPtr(guid, __FILE__, __LINE__)) {
                object->UpdateWorldObject();
            }
            return 1;
        },
        nullptr);
}

/// The ease of OBJECT_FIELD_SCALE_X starts from its previous value.
int ScaleUpdateHandler(uint64_t guid, uint32_t, uint32_t, const void* previous, void*) {
    if (CGObject_C* object = ClntObjMgrObjectPtr(guid, __FILE__, __LINE__)) {
        object->m_scaleChangeTime = OsGetAsyncTimeMsPrecise();
        std::memcpy(&object->m_scaleChangeFrom, previous, 4);
    }
    return 1;
}

/// A model for an object; a failed file gives the default model. The
/// sequence, bone and camera name lists join with the animation tables.
HMODEL__* ObjectModelCreate(const char* fileName, uint32_t typeMask, uint32_t flags) {
    // Without a graphics device nothing is drawn, and a file that fails would
    // need one for its default model: objects then stay without models.
    if (fileName == nullptr || fileName[0] == 0 || g_theGxDevicePtr == nullptr) {
        return nullptr;
    }
    CStatus status;
    CModelCreate create = {};
    create.loadFlags = ObjectModelLoadFlags(typeMask, flags);
    if (typeMask & TYPE_GAMEOBJECT) {
        create.sequenceNames = g_animationNames;
        create.numSequenceNames = OBJECT_GAMEOBJECT_SEQUENCES;
    } else if (typeMask & TYPE_DYNAMICOBJECT) {
        create.sequenceNames = g_animationNames + OBJECT_GAMEOBJECT_SEQUENCES;
        create.numSequenceNames = OBJECT_DYNAMICOBJECT_SEQUENCES;
    } else {
        create.sequenceNames = g_AnimationDataStrings;
        create.numSequenceNames = OBJECT_ANIMATION_NAMES;
        create.boneNames = g_boneNames;
        create.numBoneNames = OBJECT_KEY_BONE_NAMES;
        create.cameraNames = g_boneNames + OBJECT_KEY_BONE_NAMES;
        create.numCameraNames = 2;
    }
    HMODEL__* model = ModelCreate(fileName, &create, &status);
    SysMsgAdd(status, SYSMSG_CAT_MODELS);
    return model;
}

uint32_t ObjectModelLoadFlags(uint32_t typeMask, uint32_t flags) {
    uint32_t load = flags | MODEL_LOAD_SEQUENCE_NAMES | MODEL_LOAD_ANIM_BLENDING | MODEL_LOAD_HIT_TESTS |
                    MODEL_LOAD_DEFAULT_MODEL;
    const uint32_t enables = CWorld::enables;
    if (enables & 0x80000000u) {
        load += MODEL_LOAD_ANISOTROPIC + (CWorld::texMaxAnisotropyLog2 << 17);
    } else if (enables & 0x00800000u) {
        load += MODEL_LOAD_MIP_LINEAR;
    }
    if (!(typeMask & (TYPE_GAMEOBJECT | TYPE_DYNAMICOBJECT))) {
        load |= MODEL_LOAD_BONE_NAMES | MODEL_LOAD_CAMERA_NAMES;
    }
    return load;
}
