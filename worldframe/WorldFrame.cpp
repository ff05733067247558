// The world frame's life, its accessors, and the per-frame pass: the layer
// update (cursor hit test, input control, interaction target), then the
// queued world render callback, which updates the camera, the listener, day
// and night, the units and the map with its objects, and draws it all in a
// fixed order, the spell visuals among it.

#include "worldframe/WorldFrame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/Bytes.h"
#include "events/Events.h"
#include "gx/Gx.h"
#include "model/IModel.h"
#include "net/NetClient.h"
#include "objects/Objects.h"
#include "screen/Screen.h"
#include "sound/Sound.h"
#include "spells/Spells.h"
#include "textures/Textures.h"
#include "world/World.h"

using namespace NVeltrax;

// Points at the one live frame without owning it. The constructor sets it and the destructor
// clears it if it still names the dying frame, so the static accessors below test it for null.
CGWorldFrame* CGWorldFrame::s_currentWorldFrame = nullptr;
HTEXTURE__* CGWorldFrame::s_spellShadowTexture[2] = {nullptr, nullptr};
// Index into s_spellShadowTexture: 0 and 1 pick a circle, and 3 lies outside the array on purpose
// to mean that nothing is drawn. OnWorldRender checks the range before DrawCursorShadow uses it as
// a subscript.
int32_t CGWorldFrame::s_spellShadowIndex = 3;
// World units; 0 means no radius was set and DrawCursorShadow falls back to kSpellShadowRadius.
float CGWorldFrame::s_spellShadowRadius = 0.0f;
C3Vector CGWorldFrame::s_cursorTerrainPos;
// ObjectCollisionProc reports no collision for the object with this guid. The value 0 excludes
// nothing, because a zero guid finds no object anyway.
uint64_t CGWorldFrame::s_collisionIgnoreGuid = 0;

namespace {

// The world texts ask the interface for their font file by this.
const char* InterfaceString(const char* key) { return FrameScript_GetText(key, -1, FRAMESCRIPT_GENDER_NONE); }

// Idle limits in milliseconds since the last input: 300000 is 5 minutes, 1800000 is 30 minutes.
// UpdateIdle tests the longer one first.
constexpr uint32_t kIdleSitMs = 300000;
constexpr uint32_t kIdleLogoutMs = 1800000;
constexpr uint32_t kTutorialMs = 90000;
constexpr float kSpellShadowRadius = 1.388889f;

// The order must match s_spellShadowIndex: 0 is the acceptable place, 1 the unacceptable one.
// DrawCursorShadow relies on the same meaning when it colours a placed object's box green for 0
// and red otherwise.
const char* const kSpellShadowNames[2] = {
    "Interface\\SpellShadow\\Spell-Shadow-Acceptable.ztx",
    "Interface\\SpellShadow\\Spell-Shadow-Unacceptable.ztx",
};

// Hooks into the game's interface code, held by value. A hook may be null, so callers in this
// layer test the one they need before they call it.
WORLDFRAMEIMPORTS s_imports;
// The world frame game entry made because the interface declared none.
CGWorldFrame* s_madeAtEntry = nullptr;

// Gives null for a zero guid and also while there is no object manager, so it can be called before
// game entry and after leaving. Callers must still expect null for a guid that is not known.
CGObject_C* Lookup(uint64_t guid) {
    return guid != 0 && ClntObjMgrGetCurrent() != nullptr ? OBJECT_PTR(guid) : nullptr;
}

// Accepts null so that it can wrap Lookup directly. The type test has to come before the
// static_cast, which checks nothing itself.
CGUnit_C* AsUnit(CGObject_C* object) {
    return object != nullptr && object->IsA(TYPE_UNIT) ? static_cast<CGUnit_C*>(object) : nullptr;
}

// Unit vector in the horizontal plane from a facing in radians: 0 gives (1, 0, 0), a quarter turn
// gives (0, 1, 0). Pitch plays no part.
C3Vector ForwardOf(const CGUnit_C* unit) {
    const float f = unit->GetFacing();
    return C3Vector(std::cos(f), std::sin(f), 0.0f);
}

// The window's input focus: mouse look and relative mouse end with it.
int OnFocus(const void* data, void*) {
    const auto* focus = static_cast<const EVENT_DATA_FOCUS*>(data);
    if (focus != nullptr && focus->focus == 0) {
        CGWorldFrame::OnFocusLost();
    }
    return 1;
}

// A spell's telescope on the active player: the game camera's narrow view
// of so many degrees, 0 back to the view behind.
void SetCameraTelescope(float degrees) {
    if (CGWorldFrame::s_currentWorldFrame != nullptr) {
        CGWorldFrame::GetActiveCamera()->SetTelescope(QSaturate<int32_t>(degrees));
    }
}

// The point the unit effects rank standalone effects by: the object the
// active camera follows, else the camera itself; false without a camera.
bool CameraReference(C3Vector* out) {
    CGCamera* camera = CGWorldFrame::GetActiveCamera();
    if (camera == nullptr || out == nullptr) {
        return false;
    }
    const uint64_t followed = camera->GetTarget();
    // The followed guid can outlast its object; the lookup then gives null and the camera's own
    // position is used.
    const CGObject_C* object = followed != 0 ? Lookup(followed) : nullptr;
    *out = object != nullptr ? object->GetPosition() : camera->m_position;
    return true;
}

// A game object the world's collision queries should meet: its model, bounds and placement.
int ObjectCollisionProc(uint64_t guid, uint32_t, WorldObjCollisionHandlerData* data, uint32_t flags) {
    CGObject_C* object = Lookup(guid);
    // Returning 0 leaves data untouched; it is filled only once every test has passed. The type
    // test also guards the static_cast to CGGameObject_C further down.
    if (data == nullptr || object == nullptr || guid == CGWorldFrame::s_collisionIgnoreGuid ||
        !object->IsA(TYPE_GAMEOBJECT)) {
        return 0;
    }
    auto* go = static_cast<CGGameObject_C*>(object);
    if (!go->IsSolidCollidable(flags)) {
        return 0;
    }
    data->model = go->m_model;
    data->bounds = go->GetCollideExtents();
    data->scale = go->GetCurrentRenderScale();
    data->matrix = go->GetMatrix();
    return 1;
}

}  // namespace

// Balances the HandleDuplicate in AddModelToScene. Clearing the pointer makes a second call on the
// same record harmless, but a copy of the record would still hold the closed handle, so release
// the entry in the list and not a copy.
void CGWorldFrame::CModelRecord::Release() {
    if (model != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(model));
        model = nullptr;
    }
}

// Handles are closed before the lists are cleared, since clearing alone would drop the pointers
// and leak the references. It runs at the start of UnitUpdate, before the world pass fills the
// scene list again, and once more in the destructor.
void CGWorldFrame::ReleaseSceneModels() {
    for (std::vector<CModelRecord>* list : {&m_sceneModels, &m_rejectedModels}) {
        for (CModelRecord& record : *list) {
            record.Release();
        }
        list->clear();
    }
}

void WorldFrameSetImports(const WORLDFRAMEIMPORTS* imports) {
    // The table is copied, so the caller's struct need not outlive the call. Null puts an empty
    // table in place, which turns the hooks off.
    s_imports = imports != nullptr ? *imports : WORLDFRAMEIMPORTS{};
}

const WORLDFRAMEIMPORTS& WorldFrameImports() { return s_imports; }

// ---------------------------------------------------------------------------
// Life
// ---------------------------------------------------------------------------

/// A second world frame while one exists is refused: the first stays the
/// world frame, and the loader gets no frame for the second declaration.
CSimpleFrame* CGWorldFrame::Create(CSimpleFrame* parent) {
    if (CSimpleTop::s_instance == nullptr) {
        return nullptr;  // a frame lives under the interface root
    }
    if (s_currentWorldFrame != nullptr) {
        SysMsgPrintf(SYSMSG_ERROR, 4, "Error, why is there more than one world frame being created?");
        return nullptr;
    }
    return new CGWorldFrame(parent);
}

CGWorldFrame::CGWorldFrame(CSimpleFrame* parent) : CSimpleFrame(parent) {
    // The world texts' kinds and fonts, and the screen grids they and the
    // name plates are placed in, live with the world frame.
    if (s_currentWorldFrame == nullptr) {
        // The current table is read, one entry replaced and the whole set back, so hooks that
        // others installed in it survive. This is done before WorldTextInitialize so that the font
        // lookup is in place by then.
        WORLDTEXTIMPORTS texts = WorldTextImports();
        texts.interfaceString = InterfaceString;
        WorldTextSetImports(texts);
        WorldTextInitialize();
        SmartScreenRectInitialize();
    }
    // Must follow the block above, which takes a null pointer as the sign that the shared texts
    // and grids are not yet set up. It must also come before anything that asks GetActiveCamera
    // for this frame.
    s_currentWorldFrame = this;
    if (CSimpleTop::s_instance != nullptr) {
        SetAllPoints(CSimpleTop::s_instance, 1);
    }
    EnableEvent(SIMPLE_EVENT_KEY, ~0u);
    EnableEvent(SIMPLE_EVENT_MOUSE, ~0u);
    EnableEvent(SIMPLE_EVENT_MOUSEWHEEL, ~0u);
    // Owned by this frame and deleted in the destructor. It is made before GetCameraPosition is
    // handed out as a callback, since that function reads the camera through the current frame.
    m_camera = new CGCamera();
    // Weapon trails lay their vertices in the world through this camera.
    WeaponTrailSetCameraFunction(GetCameraPosition);
    struct FADESETTING {
        const char* name;
        const char* help;
        const char* value;
    };
    static const FADESETTING kFade[] = {
        {"PlayerFadeMouseOver", "Controls fading of the local player when mousing over", "0"},
        {"PlayerFadeInRate", "fade in rate for player mouseover", "4096"},
        {"PlayerFadeOutRate", "fade out rate for player mouseover", "4096"},
        {"PlayerFadeOutAlpha", "min fade out alpha for player mouseover", "128"},
    };
    for (const FADESETTING& s : kFade) {
        CVar::Register(s.name, s.help, 0, s.value, nullptr, CATEGORY_DEFAULT, false, nullptr);
    }
    EventRegister(EVENT_ID_FOCUS, OnFocus);
    if (g_theGxDevicePtr != nullptr) {
        for (uint32_t i = 0; i < 2; ++i) {
            // The textures are static and shared, so a slot that is already filled is kept.
            // Without a graphics device both slots stay null, and the draw code skips the circle.
            if (s_spellShadowTexture[i] == nullptr) {
                const CGxTexFlags flags(GxTex_LinearMipNearest, 0, 0, 0, 0, 0, 1);
                CStatus status;
                s_spellShadowTexture[i] = TextureCreate(kSpellShadowNames[i], flags, &status, 1);
                SysMsgAdd(status, 1);
            }
        }
    }
    s_spellShadowIndex = 3;
    s_fadeOutModels.Clear();
    CreateFFX();
    // The world hands this frame the objects it places and asks it which game objects collide.
    CWorld::SetObjectHandler(ObjectEnumProc, this);
    // This handler gets no frame pointer, which is why ObjectCollisionProc works from guids and
    // static members alone.
    CWorld::SetObjectCollisionHandler(ObjectCollisionProc);
    UNITEFFECTCAMERAIMPORTS camera;
    camera.setTelescope = SetCameraTelescope;
    camera.cameraReference = CameraReference;
    UnitEffectSetCameraImports(&camera);
}

// Tears down in dependency order: callbacks first, so that nothing calls into a dying frame, then
// free look while the camera still exists, then model handles and the camera. Shared resources go
// last, and only if no other frame is current.
CGWorldFrame::~CGWorldFrame() {
    EventUnregister(EVENT_ID_FOCUS, OnFocus);
    if (m_camera != nullptr && m_camera->IsFreeLook()) {
        m_camera->DisableFreeLook(0);
    }
    EventSetMouseMode(MOUSE_MODE_NORMAL, 0);
    // A frame that is not the current one must leave the world's handlers alone, because they
    // belong to the frame that is.
    if (s_currentWorldFrame == this) {
        s_currentWorldFrame = nullptr;
        CWorld::SetObjectHandler(nullptr, nullptr);
        CWorld::SetObjectCollisionHandler(nullptr);
        UnitEffectSetCameraImports(nullptr);
    }
    // Null here means that this was the current frame or that there was none. If another frame is
    // current, it still draws with these textures, so they stay.
    if (s_currentWorldFrame == nullptr) {
        for (HTEXTURE__*& texture : s_spellShadowTexture) {
            if (texture != nullptr) {
                HandleClose(reinterpret_cast<HOBJECT__*>(texture));
                texture = nullptr;
            }
        }
    }
    ReleaseSceneModels();
    s_fadeOutModels.Clear();
    delete m_camera;
    m_camera = nullptr;
    if (s_currentWorldFrame == nullptr) {
        DestroyFFX();
        WorldTextClearStrings();  // no string outlives its font
        WorldTextShutdown();
        SmartScreenRectShutdown();
    }
}

void WorldFrameRegisterFactory() {
    FrameXML_RegisterFactory("WorldFrame", CGWorldFrame::Create);
    MinimapFrameRegisterFactory();
}

// Draws one blob shadow ahead of time and reports whether the projection produced any batches.
// False covers a missing device, a shadow level other than 1, a missing texture, or a projection
// that put nothing down.
bool WorldFramePrepareShadows(const C3Vector& place) {
    HTEXTURE__* blob = ShadowGetBlobTexture();
    if (g_theGxDevicePtr == nullptr || ShadowGetLOD() != 1 || blob == nullptr) {
        return false;
    }
    CGxTex* texture = TextureGetGxTex(blob, 1, nullptr);
    if (texture == nullptr) {
        return false;
    }
    // A unit's blob under the place, with the states ShadowRender draws it
    // with; the loading screen's next paint covers the screen again.
    const CAaBox box(place - C3Vector(0.5f, 0.5f, 2.0f), place + C3Vector(0.5f, 0.5f, 1.0f));
    // The push and pop keep these states away from later draws. The box is 1 unit wide and reaches
    // 2 below and 1 above the place: a place at height 5 is covered from 3 to 6.
    GxRsPush();
    GxRsSet(GxRs_Texture0, static_cast<void*>(texture));
    GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Alpha));
    GxRsSet(GxRs_Lighting, 0);
    GxRsSet(GxRs_DepthWrite, 0);
    ProjectTex2d(box, CImVector(0x55000000u), nullptr, 0.5f, SHADOW_PROJECT_FLAGS);
    GxRsPop();
    // The count belongs to the last projection, so it is read before anything else can project.
    // The scene clear that follows wipes the trial blob.
    const bool drawn = ProjectTexLastBatches() != 0;
    GxSceneClear(3);
    return drawn;
}

void WorldFrameEnterGame(const C3Vector& start) {
    if (CGWorldFrame::s_currentWorldFrame == nullptr && CSimpleTop::s_instance != nullptr) {
        // The constructor makes the new frame current, so GetActiveCamera just below already finds
        // its camera. The pointer is kept so that WorldFrameLeaveGame can tell this frame from one
        // the interface declared.
        s_madeAtEntry = new CGWorldFrame(nullptr);
        s_madeAtEntry->SetFrameStrata(FRAME_STRATA_BACKGROUND);
        s_madeAtEntry->Show();
    }
    if (CGCamera* camera = CGWorldFrame::GetActiveCamera()) {
        // The target is dropped before the camera is placed, so it does not go on following an
        // object from before. OnWorldUpdate attaches it to the player once that object exists.
        camera->SetTarget(nullptr);
        camera->m_position = start;
    }
    if (CGInputControl* control = CGInputControl::GetActive()) {
        control->Reset();
    }
}

void WorldFrameLeaveGame() {
    if (CGCamera* camera = CGWorldFrame::GetActiveCamera()) {
        camera->SetTarget(nullptr);
    }
    // Deletes only the frame made at entry. If that frame is already gone, its destructor has
    // cleared s_currentWorldFrame, the comparison fails, and it is not deleted twice.
    if (s_madeAtEntry != nullptr && s_madeAtEntry == CGWorldFrame::s_currentWorldFrame) {
        delete s_madeAtEntry;
    }
    s_madeAtEntry = nullptr;
}

// ---------------------------------------------------------------------------
// Accessors
// ---------------------------------------------------------------------------

CGCamera* CGWorldFrame::GetActiveCamera() {
    return s_currentWorldFrame != nullptr ? s_currentWorldFrame->m_camera : nullptr;
}

void CGWorldFrame::GetCameraPosition(C3Vector* position) {
    // Without a camera the caller's vector is left as it was, so callers should initialise it.
    if (position != nullptr && GetActiveCamera() != nullptr) {
        *position = GetActiveCamera()->m_position;
    }
}

void CGWorldFrame::GetCameraFacing(C3Vector* facing) {
    if (facing != nullptr && GetActiveCamera() != nullptr) {
        *facing = GetActiveCamera()->Facing();
    }
}

C44Matrix CGWorldFrame::GetCurrentWorldMatrix() {
    return s_currentWorldFrame != nullptr ? s_currentWorldFrame->m_currentWorldMatrix : C44Matrix();
}

void CGWorldFrame::SetCameraTarget(CGObject_C* object) {
    if (GetActiveCamera() != nullptr) {
        GetActiveCamera()->SetTarget(object);
    }
}

/// The world matrix is camera-relative: the position is taken relative to
/// the eye before it is projected.
bool CGWorldFrame::GetScreenCoordinates(const C3Vector& position, C2Vector* out) {
    CGCamera* camera = GetActiveCamera();
    if (camera == nullptr || out == nullptr) {
        return false;
    }
    const C3Vector p = position - camera->m_position;
    const C44Matrix& m = s_currentWorldFrame->m_currentWorldMatrix;
    // Row vector times matrix, with the translation row m30 to m33 added in full. The z result is
    // not needed, since the caller gets a place on the screen and no depth.
    const float x = p.x * m.m00 + p.y * m.m10 + p.z * m.m20 + m.m30;
    const float y = p.x * m.m01 + p.y * m.m11 + p.z * m.m21 + m.m31;
    const float w = p.x * m.m03 + p.y * m.m13 + p.z * m.m23 + m.m33;
    // Written as a negated comparison so that a w that is not a number fails too. Points behind
    // the eye or in its plane return false and leave out unchanged.
    if (!(w > 0.0f)) {
        return false;
    }
    // Maps -1..1 to 0..1: with x = 2 and w = 4 the quotient 0.5 becomes 0.75. The result is not
    // clamped, so a point beside the view gives a value below 0 or above 1.
    out->x = (x / w + 1.0f) * 0.5f;
    out->y = (y / w + 1.0f) * 0.5f;
    return true;
}

namespace {

/// Fractions of the screen of (x, y, w); a point in the eye's own plane (or
/// not a number) has none and stands at the corner.
C2Vector ProjectToFractions(float x, float y, float w) {
    // Only a w close to zero, or not a number, is refused. A negative w, from a point behind the
    // eye, still divides and yields a place, unlike in the static GetScreenCoordinates. The finite
    // test below catches quotients that overflow.
    if (!(std::fabs(w) > 1e-12f)) {
        return C2Vector(0.0f, 0.0f);
    }
    const C2Vector at((x / w + 1.0f) * 0.5f, (y / w + 1.0f) * 0.5f);
    if (!std::isfinite(at.x) || !std::isfinite(at.y)) {
        return C2Vector(0.0f, 0.0f);
    }
    return at;
}

/// Fractions to interface units, held inside the window's own extent.
C2Vector FractionsToInterface(const C2Vector& at) {
    float x = 0.0f, y = 0.0f;
    NDCToDDC(at.x, at.y, &x, &y);
    // A point outside the view ends up on the nearest edge, so callers cannot tell from the result
    // whether it was visible.
    return C2Vector(std::clamp(x, 0.0f, CoordinateGetWidthFactor()), std::clamp(y, 0.0f, CoordinateGetHeightFactor()));
}

}  // namespace

/// The difference of two points carries no translation (w 0); the world
/// matrix is camera-relative.
C2Vector CGWorldFrame::GetScreenCoordinates(const C3Vector& position) const {
    const C3Vector eye = m_camera != nullptr ? m_camera->m_position : C3Vector();
    const C3Vector p = position - eye;
    const C44Matrix& m = m_currentWorldMatrix;
    // The row m30 to m33 is left out here, where the static overload adds it. With no camera the
    // eye is the origin, and the position is used as it stands.
    const float x = p.x * m.m00 + p.y * m.m10 + p.z * m.m20;
    const float y = p.x * m.m01 + p.y * m.m11 + p.z * m.m21;
    const float w = p.x * m.m03 + p.y * m.m13 + p.z * m.m23;
    return FractionsToInterface(ProjectToFractions(x, y, w));
}

/// The point is (position, 1); taken relative to the eye it is the
/// difference of two points, (position - eye, 0), which the matrix's
/// translation does not move.
C2Vector CGWorldFrame::GetScreenCoordinates(const C3Vector& position, const C44Matrix& matrix, int normalised,
                                            int relative) const {
    C3Vector p = position;
    float pw = 1.0f;
    // With relative zero the point keeps pw = 1 and the matrix's translation applies, which suits
    // a matrix in plain world space. Otherwise the eye is subtracted and pw = 0 cancels the
    // translation terms.
    if (relative != 0) {
        if (m_camera != nullptr) {
            p = p - m_camera->m_position;
        }
        pw = 0.0f;
    }
    const C44Matrix& m = matrix;
    const float x = p.x * m.m00 + p.y * m.m10 + p.z * m.m20 + pw * m.m30;
    const float y = p.x * m.m01 + p.y * m.m11 + p.z * m.m21 + pw * m.m31;
    const float w = p.x * m.m03 + p.y * m.m13 + p.z * m.m23 + pw * m.m33;
    const C2Vector at = ProjectToFractions(x, y, w);
    // Normalised results are raw screen fractions and may fall outside 0..1; the others are
    // interface units clamped to the window.
    return normalised != 0 ? at : FractionsToInterface(at);
}

bool WorldFrameScreenCoordinates(const C3Vector& position, C2Vector& out) {
    // Gives screen fractions and can fail, while WorldFramePlateCoordinates gives clamped
    // interface units and returns the corner when there is no frame. The two are not
    // interchangeable.
    return CGWorldFrame::GetScreenCoordinates(position, &out);
}

C2Vector WorldFramePlateCoordinates(const C3Vector& position) {
    const CGWorldFrame* frame = CGWorldFrame::s_currentWorldFrame;
    return frame != nullptr ? frame->GetScreenCoordinates(position) : C2Vector(0.0f, 0.0f);
}

uint64_t WorldFrameCameraTarget() {
    CGCamera* camera = CGWorldFrame::GetActiveCamera();
    return camera != nullptr ? camera->GetTarget() : 0;
}

bool WorldFrameActiveCamera(uint64_t* target) {
    CGCamera* camera = CGWorldFrame::GetActiveCamera();
    // The return value separates having no camera from a camera without a target;
    // WorldFrameCameraTarget answers 0 for both.
    if (camera == nullptr) {
        return false;
    }
    if (target != nullptr) {
        *target = camera->GetTarget();
    }
    return true;
}

void WorldFrameSetCameraTarget(uint64_t guid) {
    CGCamera* camera = CGWorldFrame::GetActiveCamera();
    if (camera == nullptr) {
        return;
    }
    // A zero guid means the active player. If the object is not found the target becomes null, and
    // the next OnWorldUpdate points the camera at the player if there is one.
    CGObject_C* object = Lookup(guid != 0 ? guid : ClntObjMgrGetActivePlayer());
    camera->SetTarget(object);
}

void WorldFrameCameraMakeRelativeTo(uint64_t transport) {
    if (CGCamera* camera = CGWorldFrame::GetActiveCamera()) {
        camera->MakeRelativeTo(transport);
    }
}

bool WorldFrameCameraCanTurnPlayer() {
    return InputControlExists() && CGInputControl::GetActive()->CameraCanTurnPlayer();
}

bool WorldFrameMouseDragMoving() { return InputControlExists() && CGInputControl::GetActive()->IsMouseDragMoving(); }

void WorldFrameRefreshPlayerAlpha() {
    if (CGWorldFrame* frame = CGWorldFrame::s_currentWorldFrame) {
        frame->RefreshPlayerAlpha();
    }
}

// ---------------------------------------------------------------------------
// The layer update
// ---------------------------------------------------------------------------

void CGWorldFrame::OnLayerUpdate(float elapsed) {
    CSimpleFrame::OnLayerUpdate(elapsed);
    CSimpleTop* top = CSimpleTop::s_instance;
    // The cursor work is done only while the world itself has the mouse. Over another interface
    // frame the last tracking state is kept, but the input control and the hooks below still run.
    if (top != nullptr && top->GetMouseFocus() == this) {
        float x = 0.0f, y = 0.0f;
        NDCToDDC(top->m_lastMouseEvent.x, top->m_lastMouseEvent.y, &x, &y);
        HitTestResult result;
        // Hides the circle before the hit test, so that one from an earlier frame does not linger
        // when nothing picks an index this time.
        s_spellShadowIndex = 3;
        const uint32_t hit = HitTestPoint(x, y, &result);
        if (hit == 1) {
            OnLayerTrackTerrain(result);
        } else if (hit == 2) {
            OnLayerTrackObject(result, x, y);
        } else {
            if (s_imports.spellIsTargeting != nullptr && s_imports.spellIsTargeting()) {
                if (s_imports.cursorSetSequence != nullptr) {
                    s_imports.cursorSetSequence(CURSOR_UNABLE + CURSOR_CAST);
                }
            } else if (s_imports.cursorReset != nullptr) {
                s_imports.cursorReset(0);
            }
            ClearTracking();
        }
        // The cursor ray passes through the local player in front of what it hit.
        uint64_t mouseOver = 0;
        const uint64_t me = ClntObjMgrGetActivePlayer();
        // The first record of the local player decides. With the player at distance 3 and the hit
        // at 10 the player counts as under the cursor; at 12 against 10 he does not, and 0 is
        // passed on.
        for (const CModelRecord& record : m_rejectedModels) {
            if (me != 0 && record.guid == me) {
                if (record.distance <= result.distance) {
                    mouseOver = me;
                }
                break;
            }
        }
        UpdatePlayerMouseOver(mouseOver);
    }
    if (CGInputControl* control = CGInputControl::GetActive()) {
        control->OnUpdate(elapsed);
    }
    // Kept for OnWorldUpdate, which runs later from the render callback. A negative or non-finite
    // step becomes 0, so the fades, day and night and the world are not stepped by a bad value.
    m_elapsed = std::isfinite(elapsed) && elapsed >= 0.0f ? elapsed : 0.0f;
    if (s_imports.updateInteractTarget != nullptr) {
        s_imports.updateInteractTarget();
    }
    if (s_imports.updateCorpseDistance != nullptr) {
        s_imports.updateCorpseDistance();
    }
}

int CGWorldFrame::OnLayerTrackUpdate(const CMouseEvent& event) {
    return CSimpleFrame::OnLayerTrackUpdate(event) != 0 ? 1 : 0;
}

void CGWorldFrame::OnFrameRender(CRenderBatch* batch, uint32_t layer) {
    CSimpleFrame::OnFrameRender(batch, layer);
    // Queued for one layer only, so that the world is drawn once per pass and not again for the
    // other layers.
    if (layer == 0 && batch != nullptr) {
        batch->QueueCallback(RenderWorld, this);
    }
}

void CGWorldFrame::RenderWorld(void* param) {
    auto* frame = static_cast<CGWorldFrame*>(param);
    // The callback runs later than it was queued. Comparing the pointer with the current frame
    // before using it rejects a frame that was replaced or destroyed in between.
    if (frame == nullptr || frame != s_currentWorldFrame) {
        return;
    }
    C44Matrix projection, view;
    // The world pass installs its own projection and view. They are saved here and put back at the
    // end, so that interface drawing after this callback has its transforms again; the world texts
    // are drawn before that, under the world's.
    GxXformProjection(projection);
    GxXformView(view);
    frame->OnWorldUpdate();
    frame->OnWorldRender();
    PlayerNameRenderWorldText();
    GxXformSetProjection(projection);
    GxXformSetView(view);
}

// ---------------------------------------------------------------------------
// The world update
// ---------------------------------------------------------------------------

/// Without a connection there is no character to log out: the idle notice
/// waits for one instead of reaching a logout that has no server.
void CGWorldFrame::UpdateIdle(uint32_t now) {
    if (CSimpleTop::s_instance == nullptr) {
        return;
    }
    // Unsigned subtraction stays right when the millisecond counter wraps: now = 100 with the last
    // input at 4294967196 gives 200.
    const uint32_t idle = now - CSimpleTop::s_instance->m_lastInputTime;
    // Input stamped 50 ms after now gives a huge unsigned value that reads as -50 when signed.
    // Without this test it would pass for a long idle time and start a logout.
    if (int32_t(idle) < 0) {
        return;  // input stamped after now
    }
    if (idle >= kIdleLogoutMs) {
        // This runs every frame, so the logging-out test keeps the message and the request from
        // being repeated while a logout is under way.
        if (ClientServices_GetCurrent() != nullptr && !ClientServices_CharacterLoggingOut()) {
            if (s_imports.addChatMessage != nullptr) {
                s_imports.addChatMessage(FrameScript_GetText("IDLE_MESSAGE", -1, FRAMESCRIPT_GENDER_NONE), 9);
            }
            ClientServices_CharacterLogout(false);
        }
    } else if (idle >= kIdleSitMs) {
        CGUnit_C* player = AsUnit(Lookup(ClntObjMgrGetActivePlayer()));
        // Only a player in stand state 0 is changed, so one who already sits or lies is left
        // alone, as is one who is tracking automatically.
        if (player != nullptr && player->GetStandState() == 0 && !player->IsAutoTracking()) {
            player->ChangeStandState(1);
        }
    }
}

void CGWorldFrame::OnWorldUpdate() {
    const uint32_t now = EventGetTime();
    UpdateIdle(now);
    CGUnit_C* player = AsUnit(Lookup(ClntObjMgrGetActivePlayer()));
    if (CGInputControl* control = CGInputControl::GetActive()) {
        // Tutorial 1 is triggered once 90 seconds have passed since the input control's reset
        // time, unless it was shown before.
        if (s_imports.tutorialShown != nullptr && !s_imports.tutorialShown(1) &&
            now - control->m_resetTime >= kTutorialMs && s_imports.triggerTutorial != nullptr) {
            s_imports.triggerTutorial(1);
        }
    }
    // The camera moves first, because the projection, sound, day and night, shadows of state and
    // culling below all read where it stands this frame.
    CGCamera::UpdateCallback(nullptr, m_camera);
    CRect rect;
    GetRect(&rect);
    // An empty rectangle, or one with values that are not numbers, would give a degenerate
    // projection, so a fixed one takes its place.
    if (!(rect.maxx > rect.minx) || !(rect.maxy > rect.miny)) {
        rect = CRect(0.0f, 0.0f, 0.75f, 1.0f);
    }
    m_camera->SetupWorldProjection(rect);

    CGObject_C* target = Lookup(m_camera->GetTarget());
    // The followed object has gone or none was set, so the camera returns to the player. The local
    // target is updated too, so that the rest of this frame already uses the player.
    if (target == nullptr && player != nullptr) {
        auto* asPlayer = player->IsA(TYPE_PLAYER) ? static_cast<CGPlayer_C*>(player) : nullptr;
        if (asPlayer != nullptr && (asPlayer->m_playerFlags & 0x2)) {
            asPlayer->ToggleFarSight();
        }
        m_camera->SetTarget(player);
        target = player;
    }
    if (target != nullptr && target->m_worldObject != nullptr) {
        CWorld::SetCameraTarget(static_cast<CMapBaseObj*>(target->m_worldObject));
    }
    const C3Vector position = m_camera->m_position;
    const C3Vector aim = m_camera->Target();
    const C3Vector facing = m_camera->Facing();
    ModelScenePlaceCamera(position, facing);
    ModelSceneCalcFrustumPlanes();

    // The listener stands at the character or at the camera.
    const CVar* atCharacter = CVar::Lookup("SoundListenerAtCharacter");
    if (atCharacter != nullptr && atCharacter->GetInt() != 0) {
        CGObject_C* mover = Lookup(CGUnit_C::m_activeMover);
        if (mover == nullptr) {
            mover = player;
        }
        if (CGUnit_C* unit = AsUnit(mover)) {
            // The listener is raised by the unit's scaled height: a height of 2 at scale 1.5 puts
            // it 3 units above the unit's position. Its up vector is fixed, so camera tilt does
            // not affect the sound.
            const C3Vector at = unit->GetPosition() + C3Vector(0.0f, 0.0f, unit->m_objectHeight * unit->GetScale());
            Sound::SetListenerAttributes(at, nullptr, ForwardOf(unit), C3Vector(0.0f, 0.0f, 1.0f));
        }
    } else {
        Sound::SetListenerAttributes(position, nullptr, m_camera->Forward(), m_camera->Up());
    }

    // The death effect runs while the local player is a ghost.
    const bool ghost = player != nullptr && player->IsGhost();
    // The death effect starts only if no other effect is installed, and is removed only if it is
    // the one installed. An effect set by other code is left running either way.
    if (ghost && ffxCallback == nullptr) {
        SetFFXCallback(FFXC_Death);
    } else if (!ghost && ffxCallback == FFXC_Death) {
        SetFFXCallback(nullptr);
    }
    UpdateDayNightInfo(m_elapsed);
    // The clamp comes before the narrowing cast: 300 would otherwise wrap to 44 instead of
    // stopping at 255.
    SetPlayerFadeCameraValue(uint8_t(std::clamp(m_camera->m_playerFade, 0, 255)));
    UpdatePlayerAlpha(m_elapsed);
    m_updateTime = EventGetTime();
    if (s_imports.updatePortraits != nullptr) {
        s_imports.updatePortraits();
    }
    // Must run before CWorld::Update. It releases the previous frame's model records, and the
    // world then hands its objects to ObjectEnumProc, which builds the new list.
    UnitUpdate();
    CWorld::SetUpdateTime(m_elapsed, EventGetTime());
    // The objects' pass asks these once, not once for each object.
    m_frameLockedTarget = GameUILockedTarget();
    // Both guids must be stored before CWorld::Update, because UpdateObject passes them to
    // PreAnimate for the objects it handles.
    m_frameActivePlayer = ClntObjMgrGetActivePlayer();
    CWorld::Update(position, aim, target != nullptr ? target->GetPosition() : position);
    ModelUpdateLooseEmitters(m_elapsed, position, aim);
    C44Matrix viewProj;
    GxXformViewProj(viewProj);
    // A changed view or projection sets bit 2, which makes OnWorldRender re-sort the name plates.
    // The comparison is by bytes, so 0 against -0 counts as a change, which costs one extra sort
    // and nothing more.
    if (std::memcmp(&viewProj, &m_currentWorldMatrix, sizeof viewProj) != 0) {
        m_renderFlags |= 2u;
        m_currentWorldMatrix = viewProj;
    }
}

void CGWorldFrame::UpdateDayNightInfo(float elapsed) {
    DNInfo* info = DayNightGetInfo();
    if (info == nullptr) {
        return;
    }
    info->farClip = m_camera->m_farZ;
    info->nearDistance = 3.0f * m_camera->m_nearZ;
    info->frameSeconds = elapsed;
    info->clockSeconds = float(EventGetTime()) / 1000.0f;
    info->cameraPos = m_camera->m_position;
    C3Vector dir = m_camera->Facing();
    // A facing of almost no length cannot be normalised, so the direction from an earlier frame
    // stays in place. The player position below is likewise kept while there is no player.
    if (dir.SquaredMag() > 1.19209290e-07f) {
        dir.Normalize();
        info->cameraDir = dir;
    }
    if (CGObject_C* player = Lookup(ClntObjMgrGetActivePlayer())) {
        info->playerPos = player->GetPosition();
    }
    // The sky and the light follow the game clock from frame to frame.
    int32_t minuteOfDay = 0;
    float progression = 0.0f;
    float days = 0.0f;
    // The clock fills local variables first, so a missing or failing clock leaves the stored time
    // of day as it was.
    if (s_imports.gameClock != nullptr && s_imports.gameClock(&minuteOfDay, &progression, &days)) {
        info->hourMinutes = minuteOfDay;
        info->dayProgression = progression;
        info->dayCount = days;
    }
}

void CGWorldFrame::UnitUpdate() {
    ReleaseSceneModels();
    UnitAuraDecaysSweep();
    ClntObjMgrEnumVisibleObjectPtrs(UnitUpdateProc, this);
}

int CGWorldFrame::UnitUpdateProc(CGObject_C* object, void* param) {
    auto* frame = static_cast<CGWorldFrame*>(param);
    if (frame == nullptr || object == nullptr) {
        return 1;
    }
    if (object->IsA(TYPE_UNIT)) {
        object->ObjectSetNotRendering();
        static_cast<CGUnit_C*>(object)->UpdateDisplay(frame->m_updateTime);
    } else if (object->IsA(TYPE_GAMEOBJECT)) {
        static_cast<CGGameObject_C*>(object)->UpdateDisplay(frame->m_updateTime);
    }
    return 1;
}

int CGWorldFrame::ObjectEnumProc(void* param, uint32_t renderArg, uint64_t guid, uint32_t) {
    auto* frame = static_cast<CGWorldFrame*>(param);
    // The world knows its objects by guid, so one that has left the object manager gives null here
    // and is skipped.
    CGObject_C* object = Lookup(guid);
    if (frame != nullptr && object != nullptr && !object->IsDisabled() && object->IsReadyToDraw()) {
        frame->UpdateObject(object, renderArg);
    }
    return 1;
}

void CGWorldFrame::UpdateObject(CGObject_C* object, uint32_t renderArg) {
    if (object == nullptr || object->m_model == nullptr) {
        return;
    }
    object->UpdateModelLoadStatus();
    object->UpdateAttachmentLoadStatus();
    HMODEL__* model = object->m_model;
    // The model is read and tested again because the two load-status calls above work on the
    // object and may change it. A model that cannot advance is neither animated nor added to the
    // scene this frame.
    if (model == nullptr || !ModelAdvanceTime(model)) {
        return;
    }
    // PreRender comes before the visibility test, so objects that turn out not to be drawn still
    // get it.
    object->PreRender(m_updateTime, m_elapsed);
    if (!object->ShouldRender(renderArg)) {
        return;
    }
    CGUnit_C* unit = AsUnit(object);
    object->PreAnimate(m_updateTime, m_frameLockedTarget, m_frameActivePlayer);
    C44Matrix world;
    if (unit != nullptr) {
        unit->GetWorldMatrix(&world);
    } else if (object->IsA(TYPE_GAMEOBJECT)) {
        world = static_cast<CGGameObject_C*>(object)->GetMatrix();
    } else {
        object->GetWorldMatrix(&world);
    }
    const C3Vector eye = m_camera->m_position;
    C44Matrix relative = world;
    // Only the translation is shifted: an object at x = 1005 with the eye at 1000 is drawn at x =
    // 5. This matches the camera-relative world matrix and keeps the numbers small, where floats
    // are more precise.
    relative.m30 -= eye.x;
    relative.m31 -= eye.y;
    relative.m32 -= eye.z;
    ModelAnimate(model, relative, object->GetCurrentRenderScale(), eye, m_camera->Facing(), 0xFFFFFFFFu);
    // Events get the true world matrix and not the relative one, so their places do not depend on
    // the camera.
    ModelProcessEvents(model, world);
    if (unit != nullptr) {
        unit->PostAnimate(eye);
    }
    // Hands the matrix to AddModelToScene, which stores it in the record, so it must be set before
    // that call.
    m_lastRelative = relative;
    AddModelToScene(object, model);
    object->ObjectPostAnimate(relative, eye, m_camera->Target());
}

void CGWorldFrame::AddModelToScene(CGObject_C* object, HMODEL__* model) {
    CModelRecord record;
    // The record holds its own reference, so the model stays valid until ReleaseSceneModels even
    // if the object drops it sooner. The stored matrix is relative to this frame's eye.
    record.model = reinterpret_cast<HMODEL__*>(HandleDuplicate(reinterpret_cast<HOBJECT__*>(model)));
    record.guid = object->GetGUID();
    record.scale = object->m_renderScale;
    record.world = m_lastRelative;
    m_sceneModels.push_back(record);
    ModelAddToScene(model, 0);
}

// ---------------------------------------------------------------------------
// The world render
// ---------------------------------------------------------------------------


void CGWorldFrame::DrawCursorShadow() {
    if (m_camera == nullptr) {
        return;
    }
    const C3Vector eye = m_camera->m_position;
    if (CMapBaseObj* placed = Spell_C_WorldObjectCursor()) {
        // The box of the object the spell places, red where it may not stand.
        CStatus status;
        // Index 0 gives translucent green and any other index translucent red; the top byte 0x40
        // is the alpha, about a quarter. Texture and box are made anew for each draw, and both
        // handles are closed again here.
        HTEXTURE__* texture =
            TextureCreateSolid(CImVector(s_spellShadowIndex != 0 ? 0x40FF0000u : 0x4000FF00u), &status);
        if (texture == nullptr) {
            return;
        }
        CAaBox extents;
        CWorld::ObjectGetExtents(placed, extents);
        if (HMODEL__* box = ModelCreateBox(extents, texture, 2)) {
            ModelAnimate(box, s_cursorTerrainPos - eye, Spell_C_WorldObjectFacing(), C3Vector(0.0f, 0.0f, 1.0f), 1.0f,
                         eye, m_camera->Facing(), 0xFFFFFFFFu);
            ModelAddToScene(box, 0);
            HandleClose(reinterpret_cast<HOBJECT__*>(box));
        }
        HandleClose(reinterpret_cast<HOBJECT__*>(texture));
        return;
    }
    // Relies on the range test in OnWorldRender: the array has two entries, and the hidden value 3
    // would read past its end.
    HTEXTURE__* circle = s_spellShadowTexture[s_spellShadowIndex];
    CGxTex* gxTex = circle != nullptr ? TextureGetGxTex(circle, 0, nullptr) : nullptr;
    if (gxTex == nullptr) {
        return;
    }
    const float r = s_spellShadowRadius != 0.0f ? s_spellShadowRadius : kSpellShadowRadius;
    // The radius reaches to both sides, so the default 1.388889 covers a square about 2.78 units
    // wide. Two units up and down let the circle follow uneven ground.
    const CAaBox box(s_cursorTerrainPos - C3Vector(r, r, 2.0f), s_cursorTerrainPos + C3Vector(r, r, 2.0f));
    GxRsPush();
    GxRsSet(GxRs_Lighting, int32_t(0));
    GxRsSet(GxRs_DepthWrite, int32_t(0));
    GxRsSet(GxRs_BlendingMode, int32_t(2));
    GxRsSet(GxRs_Texture0, static_cast<void*>(gxTex));
    ProjectTex2d(box, CImVector(0xFFFFFFFFu), nullptr, 0.5f, 290);
    GxRsPop();
}

void CGWorldFrame::OnWorldRender() {
    CRect window;
    GxCapsWindowSize(window);
    // A window without area has nothing to draw. Leaving here, before the push and before any
    // effect starts, means there is nothing to undo.
    if (!(window.maxx - window.minx > 0.0f) || !(window.maxy - window.miny > 0.0f)) {
        return;
    }
    const uint32_t depth = GxRsStackOffset();
    GxRsPush();
    // Remembered for the end of the function, so that FinishFFX is considered only when StartFFX
    // ran in this pass.
    const bool ffx = FFXActive(false);
    if (ffx) {
        StartFFX();
    }
    // Read once and kept, so that the switch is turned back on exactly when it was turned off
    // here, even if the enables change during the render.
    const bool noMaster9 = (CWorld::enables & 0x20000000u) != 0;
    if (noMaster9) {
        GxMasterEnableSet(EGxMasterEnables(9), 0);
    }
    PlayerNameUpdateEarly();
    CWorld::SetEnvironment();
    // Set by OnWorldUpdate when the matrix changed. The request is made before CWorld::Render and
    // withdrawn after it, and the bit is cleared so that a still camera causes no further sorting.
    if (m_renderFlags & 2u) {
        CGUnit_C::NamePlateSetResortAll(true);
        m_renderFlags &= ~2u;
    }
    CWorld::Render();
    CGUnit_C::NamePlateSetResortAll(false);
    CGUnit_C::NamePlateUpdateLevels(false);
    if (CGUnit_C::NamePlateLayoutPending()) {
        SetNamePlateUpdate();
    }
    if (m_renderFlags & 1u) {
        // The old places are cleared from the grid before the plates are laid out again; otherwise
        // the plates would have to avoid their own earlier positions.
        SmartScreenRectClearGrid(0);
        CGUnit_C::UnitNameplatesReposition();
        m_renderFlags &= ~1u;
    }
    CWorld::RenderFootprints();
    // The index test comes first and protects the subscript after it. The box of a placed object
    // is drawn through the same call, so it too needs a valid index and a loaded texture.
    if (s_spellShadowIndex >= 0 && s_spellShadowIndex < 2 && s_spellShadowTexture[s_spellShadowIndex] != nullptr) {
        DrawCursorShadow();
    }
    const C3Vector eye = m_camera->m_position;
    UnitEffectUpdate(eye, m_camera->Target());
    ModelRenderLooseEmitters();
    RenderFadeOutModels(eye, m_camera->Target());
    CGUnit_C_RenderBowStrings(eye);
    CGUnit_C_RenderBowStringVibrations(eye);
    GxRsSet(EGxRenderState(37), -1.0f);
    // Opaque models go first so that their depth is in place when the blended passes follow: world
    // alpha, water, spell visuals, then transparent models. Moving a blended pass ahead of this
    // would let it blend against an unfinished scene.
    ModelRenderSceneOpaque(nullptr);
    CWorld::RenderAlpha();
    CWorld::RenderAlphaWater();
    SpellVisualsRender();
    ModelRenderSceneTransparent(nullptr);
    RenderCollisionInfo();
    DayNightRenderGlares();
    PlayerNameUpdateLate();
    if (noMaster9) {
        GxMasterEnableSet(EGxMasterEnables(9), 1);
    }
    GxRsPop();
    // A step that pushed more render states than it popped would leave its
    // states on every later draw; it is a fault to see, and the stack is
    // brought back so that the interface above still draws.
    if (GxRsStackOffset() != depth) {
        SysMsgPrintf(SYSMSG_ERROR, SYSMSG_CAT_WORLD, "World render left %d render state pushes unbalanced",
                     int(GxRsStackOffset()) - int(depth));
        // Only surplus pushes can be undone: with depth 4 and an offset of 6, the message reports
        // 2 and two pops follow. If too many were popped, the difference is negative and the loop
        // does nothing.
        while (GxRsStackOffset() > depth) {
            GxRsPop();
        }
    }
    SpellVisualsTick();
    SmartScreenRectClearGrid(1);
    // The effect is asked about again, since it may have ended during the render; both answers
    // must be yes before it is finished.
    if (ffx && FFXActive(true)) {
        FinishFFX();
    }
}
