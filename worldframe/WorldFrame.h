#ifndef WORLDFRAME_WORLDFRAME_H
#define WORLDFRAME_WORLDFRAME_H

// The world frame: the full-screen interface frame behind every game frame
// in which the world is updated and drawn each frame, from the game camera
// it owns; the movement input control; picking under the cursor; and input
// over the world, which runs the key bindings and turns clicks into the game
// interface's world, terrain and object clicks. What it needs of the game
// interface above comes through WORLDFRAMEIMPORTS. Code outside worldframe/
// includes this header only.

#include <cstdint>
#include <vector>

#include "base/containers/Hash.h"
#include "math/Math.h"
#include "ui/FrameScript.h"
#include "worldframe/Camera.h"
#include "worldframe/InputControl.h"
#include "worldframe/maps/MinimapFrame.h"
#include "worldframe/maps/NamePlateFrame.h"
#include "worldframe/maps/TaxiMap.h"
#include "worldframe/maps/WorldMap.h"

class CGObject_C;
class CGUnit_C;
class CGxTex;
class CGxPixelShader;
class CGxShaderParam;
class CVar;
struct HMODEL__;
struct HTEXTURE__;

// Event records handed to the game interface.
struct CObjectTrackEvent {
    uint64_t guid = 0;      // now under the cursor (0: none)
    uint64_t previous = 0;  // reported before (0: none)
    float x = 0.0f;
    float y = 0.0f;
};
struct CWorldClickEvent {
    uint32_t button = 0;
};
// The terrain click is the objects' CTerrainClickEvent, its kind the button.
struct CTerrainClickEvent;
struct CSpriteClickEvent {
    uint64_t guid = 0;
    uint32_t button = 0;
    uint32_t time = 0;
    float x = 0.0f;
    float y = 0.0f;
};

// What the world frame needs of the game interface, filled by it when it
// starts (null entries do nothing; the questions answer "no").
struct WORLDFRAMEIMPORTS {
    // key bindings: the binding string of a key or mouse event (false when
    // it has none), and running a binding pressed (down 1) or released
    int (*keyEventToString)(const CKeyEvent& event, char* out, uint32_t size) = nullptr;
    int (*mouseEventToString)(const CMouseEvent& event, char* out, uint32_t size) = nullptr;
    int (*execKey)(const char* binding, uint32_t time, int down) = nullptr;
    // mouse buttons the game interface takes before the bindings (1: taken)
    int (*handleMouseDown)(const CMouseEvent& event) = nullptr;
    int (*handleMouseUp)(const CMouseEvent& event) = nullptr;
    // the clicks and the object under the cursor
    int (*handleWorldClick)(const CWorldClickEvent& event) = nullptr;
    int (*handleTerrainClick)(const CTerrainClickEvent& event) = nullptr;
    int (*handleSpriteClick)(const CSpriteClickEvent& event) = nullptr;
    void (*handleSpriteTrack)(const CObjectTrackEvent& event) = nullptr;
    // whether the game interface has control (false: every click is a world click)
    bool (*hasControl)() = nullptr;
    // the cursor: an animation of CURSORANIMATIONS, the default, hidden in free look
    void (*cursorSetSequence)(uint32_t animation) = nullptr;
    void (*cursorReset)(int32_t arg) = nullptr;
    void (*hideCursor)() = nullptr;
    void (*showCursor)() = nullptr;
    // per interface update, and per world update
    void (*updateInteractTarget)() = nullptr;
    void (*updateCorpseDistance)() = nullptr;
    void (*updatePortraits)() = nullptr;
    // tutorials: flagging one, triggering one, whether it was shown
    void (*flagTutorial)(uint32_t tutorial) = nullptr;
    void (*triggerTutorial)(uint32_t tutorial) = nullptr;
    bool (*tutorialShown)(uint32_t tutorial) = nullptr;
    // a line in the chat frames (the idle notice, chat type 9)
    void (*addChatMessage)(const char* text, uint32_t chatType) = nullptr;
    // a spell waiting for its target: whether one is, whether it takes the ground
    bool (*spellIsTargeting)() = nullptr;
    bool (*spellCanTargetTerrain)() = nullptr;
    // the skinning spell the active player knows (0: none)
    int32_t (*skinningSpell)() = nullptr;
    // the game clock: its minute of the day, the day's progression (0 to 1)
    // and the days since the epoch; false while no server has set it
    bool (*gameClock)(int32_t* minuteOfDay, float* dayProgression, float* daysSinceEpoch) = nullptr;
};
void WorldFrameSetImports(const WORLDFRAMEIMPORTS* imports);
const WORLDFRAMEIMPORTS& WorldFrameImports();

enum CURSORANIMATIONS : uint32_t {
    CURSOR_POINT = 0,
    CURSOR_CAST = 1,
    CURSOR_BUY = 2,
    CURSOR_ATTACK = 3,
    CURSOR_INTERACT = 4,
    CURSOR_SPEAK = 5,
    CURSOR_INSPECT = 6,
    CURSOR_PICKUP = 7,
    CURSOR_TAXI = 8,
    CURSOR_TRAINER = 9,
    CURSOR_MINE = 10,
    CURSOR_SKIN = 11,
    CURSOR_GATHERHERBS = 12,
    CURSOR_PICKLOCK = 13,
    CURSOR_MAIL = 14,
    CURSOR_UNABLE = 15,  // added to an animation: the same action, not possible now
    NUM_CURSORANIMATIONS = 30,
};

// What a picking ray found.
struct HitTestResult {
    uint64_t guid = 0;  // left as it was when the terrain or nothing is hit
    NVeltrax::C3Vector point;
    float distance = 0.0f;  // from the ray's start, in world units
};

// What the picking may find, chosen by GetHitTestFilterFlags for the
// current action.
enum : uint32_t {
    HIT_TEST_NOTHING = 0,
    HIT_TEST_TERRAIN = 0x1,
    HIT_TEST_GAMEOBJECTS = 0x2,
    HIT_TEST_UNITS = 0x4,
    HIT_TEST_PLAYERS = 0x8,
    HIT_TEST_SELF = 0x10,
    HIT_TEST_CORPSES = 0x20,
    HIT_TEST_PARTY = 0x10000,
    HIT_TEST_FRIENDS = 0x20000,
    HIT_TEST_ENEMIES = 0x40000,
    HIT_TEST_ALIVE = 0x100000,
    HIT_TEST_DEAD = 0x200000,
    HIT_TEST_AUTO_INTERACT = 0x400000,
};

// A model still drawn, fading, after its object left the world.
struct FADEOUTHASHOBJ : TQHashObject<FADEOUTHASHOBJ, CHashKeyGUID> {
    FADEOUTHASHOBJ() = default;
    FADEOUTHASHOBJ(const FADEOUTHASHOBJ&) = delete;
    FADEOUTHASHOBJ& operator=(const FADEOUTHASHOBJ&) = delete;
    ~FADEOUTHASHOBJ();  // gives back the model handle
    HMODEL__* model = nullptr;
    NVeltrax::C44Matrix matrix;
    float scale = 1.0f;
    uint32_t startTime = 0;
    uint8_t startAlpha = 0;
};

class CGWorldFrame : public CSimpleFrame {
public:
    // One object model placed in the scene this frame.
    struct CModelRecord {
        HMODEL__* model = nullptr;
        float distance = 3.4028235e+38f;
        float scale = 1.0f;
        uint64_t guid = 0;
        NVeltrax::C44Matrix world;  // the last placement, relative to the camera
        // Gives back the model handle the record holds.
        void Release();
    };

    //                  interface: life
    static CSimpleFrame* Create(CSimpleFrame* parent);
    explicit CGWorldFrame(CSimpleFrame* parent);
    ~CGWorldFrame() override;
    static CGWorldFrame* s_currentWorldFrame;

    //                  interface: the camera, for the rest of the client
    static CGCamera* GetActiveCamera();
    static void GetCameraPosition(NVeltrax::C3Vector* position);
    static void GetCameraFacing(NVeltrax::C3Vector* facing);
    static NVeltrax::C44Matrix GetCurrentWorldMatrix();
    static void SetCameraTarget(CGObject_C* object);
    // A world position on the screen, in fractions of it (false: behind the eye).
    static bool GetScreenCoordinates(const NVeltrax::C3Vector& position, NVeltrax::C2Vector* out);
    // A world position in interface units through the current world matrix,
    // held on the screen (points off it stand at its nearest edge).
    NVeltrax::C2Vector GetScreenCoordinates(const NVeltrax::C3Vector& position) const;
    // A world position through `matrix`: relative takes it from the eye
    // first; normalised gives the fractions of the screen as they fall,
    // otherwise interface units held on the screen.
    NVeltrax::C2Vector GetScreenCoordinates(const NVeltrax::C3Vector& position, const NVeltrax::C44Matrix& matrix,
                                            int normalised, int relative) const;

    //                  interface: fading models and the local player's alpha
    static constexpr uint32_t kFadeOutMs = 2000;
    static TQHashTable<FADEOUTHASHOBJ, CHashKeyGUID> s_fadeOutModels;
    // The object's model goes on drawing, fading out from `alpha`.
    static void RegisterObjectFadeoutModel(CGObject_C* object, uint8_t alpha);
    void RenderFadeOutModels(const NVeltrax::C3Vector& cameraPosition, const NVeltrax::C3Vector& cameraTarget);
    // The camera's alpha for the local player (0: not drawn).
    void SetPlayerFadeCameraValue(uint8_t value);
    void UpdatePlayerAlpha(float elapsed);
    // Writes the alpha shown to the camera's target again.
    void RefreshPlayerAlpha();
    int32_t PlayerFadeMode() const { return m_playerFadeMode; }
    int32_t PlayerFadeAlpha() const { return m_playerFadeAlpha; }

    //                  interface: full-screen effects
    static CVar* cvarFFX;
    static CGxTex* ffxTex1024;
    static CGxTex* ffxTex256;
    static CGxPixelShader* psMidtoneMap;
    static CGxShaderParam* pspMidtoneColor;
    static CGxPixelShader* psGlow;
    static void (*ffxCallback)(int*);
    static NVeltrax::C44Matrix oldViewMtx;
    static NVeltrax::C44Matrix oldProjMtx;
    // Installs an effect (null removes it) when its query answers that it
    // can run; returns the one installed before.
    static void (*SetFFXCallback(void (*callback)(int*)))(int*);
    static void StartFFX();
    // The death effect; with a query, only whether it can run.
    static void FFXC_Death(int* query);
    // The screen's orthographic space and a quad over it, with texture
    // coordinates up to uvMax; the caller draws, pops the render states,
    // restores oldViewMtx and oldProjMtx and pops the world transform.
    static void SetupScreenRender(const NVeltrax::C2iVector& screenSize, const NVeltrax::C2iVector& textureSize,
                                  const NVeltrax::C2Vector& uvMax, const NVeltrax::C3Vector*& vertices,
                                  const NVeltrax::C2Vector*& uvs, const uint16_t*& indices);
    static bool CVar_FFX(CVar* var, const char* oldValue, const char* newValue, void* arg);

    //                  interface: frame overrides and the render entry points
    void OnLayerUpdate(float elapsed) override;
    int OnLayerTrackUpdate(const CMouseEvent& event) override;
    void OnFrameRender(CRenderBatch* batch, uint32_t layer) override;
    using CSimpleFrame::OnFrameRender;
    void OnLayerCursorExit(int reason) override;
    int OnLayerKeyDown(const CKeyEvent& event) override;
    int OnLayerKeyUp(const CKeyEvent& event) override;
    int OnLayerMouseDown(const CMouseEvent& event) override;
    int OnLayerMouseUp(const CMouseEvent& event) override;
    int OnLayerMouseWheel(const CMouseEvent& event) override;
    int OnLayerMouseMoveRelative(const CMouseEvent& event) override;
    static void RenderWorld(void* frame);
    // The world update's first step: a player idle five minutes sits, one
    // idle thirty is told so and logged out (once while that logout runs).
    void UpdateIdle(uint32_t now);
    void OnWorldUpdate();
    void OnWorldRender();

    //                  interface: input over the world
    static void OnMouseModeRelative();
    static void OnMouseModeNormal();
    int PerformDefaultAction(uint32_t button, uint32_t time);
    void OnLayerTrackTerrain(const HitTestResult& result);
    void OnLayerTrackObject(const HitTestResult& result, float x, float y);
    // The window lost the input focus: mouse look and relative mouse end.
    static void OnFocusLost();

    //                  interface: picking
    // The cursor point (interface units) picks an object or the terrain:
    // 0 nothing, 1 the terrain, 2 an object.
    uint32_t HitTestPoint(float x, float y, HitTestResult* result);
    // The same along a world segment from `start` to `end`.
    uint32_t HitTest(const NVeltrax::C3Vector& start, const NVeltrax::C3Vector& end, uint32_t flags,
                     HitTestResult* result);
    uint32_t GetHitTestFilterFlags() const;
    // The ray's near and far points through a point of the screen in [0, 1],
    // relative to the camera; false outside.
    static bool CameraGetLineSegment(float x, float y, NVeltrax::C3Vector* a, NVeltrax::C3Vector* b);

    //                  state read by the tests and the game interface
    const std::vector<CModelRecord>& SceneModels() const { return m_sceneModels; }
    const std::vector<CModelRecord>& RejectedModels() const { return m_rejectedModels; }
    uint64_t TrackedObject() const { return m_trackedObjectGuid; }
    bool RelativeMouseMode() const { return m_relativeMouseMode; }
    uint32_t UpdateTime() const { return m_updateTime; }
    uint32_t RenderFlags() const { return m_renderFlags; }
    int32_t PlayerCameraAlpha() const { return m_playerCameraAlpha; }
    void SetNamePlateUpdate() { m_renderFlags |= 1u; }

    // The ground-target circles: 0 the place is acceptable, 1 it is not.
    static HTEXTURE__* s_spellShadowTexture[2];
    static int32_t s_spellShadowIndex;
    static float s_spellShadowRadius;
    static NVeltrax::C3Vector s_cursorTerrainPos;
    static uint64_t s_collisionIgnoreGuid;

private:
    static int ObjectEnumProc(void* param, uint32_t renderArg, uint64_t guid, uint32_t);
    static int UnitUpdateProc(CGObject_C* object, void* param);
    void UnitUpdate();
    // Gives back every placed and rejected model of the last pass.
    void ReleaseSceneModels();
    void UpdateObject(CGObject_C* object, uint32_t renderArg);
    void AddModelToScene(CGObject_C* object, HMODEL__* model);
    void UpdateDayNightInfo(float elapsed);
    void ClearTracking();
    void HandleSpriteTrack(uint64_t guid, uint64_t previous, float x, float y);
    void RestoreMouseOverFade();
    void UpdatePlayerMouseOver(uint64_t guid);
    static bool PlayerFadeMouseOver();
    static void CreateFFX();
    static void DestroyFFX();
    // "ffx" on and the large render target made (and, when asked, an effect installed).
    static bool FFXActive(bool withCallback);
    static void FinishFFX();
    // The ground-target marker at the cursor: the placed object's box, or
    // the circle laid on the ground.
    void DrawCursorShadow();
    uint64_t FindClosestModel(const NVeltrax::C3Vector& start, const NVeltrax::C3Vector& end, uint32_t flags,
                              float* distance);
    bool IsLegalSelection(const CModelRecord& record, uint32_t flags) const;
    static bool IsUnitLegalSelection(const CGUnit_C* unit, uint32_t flags);
    static int32_t Priority(const CModelRecord& record);

    std::vector<CModelRecord> m_sceneModels;
    std::vector<CModelRecord> m_rejectedModels;
    uint64_t m_playerMouseOverGuid = 0;
    uint64_t m_trackedObjectGuid = 0;
    bool m_relativeMouseMode = false;
    NVeltrax::C44Matrix m_currentWorldMatrix;
    uint32_t m_renderFlags = 0;
    float m_elapsed = 0.0f;
    char m_bindingStrings[kKeydownSlots][32] = {};
    CGCamera* m_camera = nullptr;
    uint32_t m_updateTime = 0;
    // The locked target and the active player of the frame's object pass.
    uint64_t m_frameLockedTarget = 0;
    uint64_t m_frameActivePlayer = 0;
    int32_t m_playerCameraAlpha = 255;
    int32_t m_playerAlphaDirty = 0;
    int32_t m_playerFadeMode = 0;  // 0 idle, 1 fading out, 2 fading in
    int32_t m_playerFadeAlpha = 255;
    NVeltrax::C44Matrix m_lastRelative;
};

//                      interface: start-up, and the camera entries of GAMEUIIMPORTS
// The frame kind "WorldFrame" for the frame XML (after the loader's own kinds).
void WorldFrameRegisterFactory();
// Game entry: the world frame the interface declared, or, when it declared
// none, one made here under the interface root; the camera stands at the
// start position and follows the active player again, and the movement
// input starts afresh. Game exit deletes only the frame made here.
void WorldFrameEnterGame(const NVeltrax::C3Vector& start);
void WorldFrameLeaveGame();
// While the loading screen is up, once the map is in: the blob shadow's
// texture read and sent to the device, and one blob projected under
// `place` and cleared away, so that the driver builds the programs the
// frame's shadows draw with then, not in the first world frame. False when
// there was nothing to prepare (no device, shadows off, no blob texture,
// no ground under the place).
bool WorldFramePrepareShadows(const NVeltrax::C3Vector& place);
// The unit names' entries (UNITNAMEIMPORTS' screenCoordinates and
// cameraTarget): a world position on the screen through the world frame's
// camera, and the GUID the camera follows (0 without a camera).
bool WorldFrameScreenCoordinates(const NVeltrax::C3Vector& position, NVeltrax::C2Vector& out);
// The name plates' entry (UNITNAMEIMPORTS' plateScreenCoordinates): the
// current world frame's GetScreenCoordinates of a world position, in
// interface units held on the screen ((0, 0) without a world frame).
NVeltrax::C2Vector WorldFramePlateCoordinates(const NVeltrax::C3Vector& position);
uint64_t WorldFrameCameraTarget();
// Whether there is an active camera, and the GUID it follows (0: none yet).
bool WorldFrameActiveCamera(uint64_t* target);
// The game interface's hook for an object letting go of its model (the
// objects' registerFadeoutModel): it fades out where the object stood.
void WorldFrameRegisterFadeoutModel(uint64_t guid, HMODEL__* model, uint8_t alpha);
// The camera follows an object (0: the active player again).
void WorldFrameSetCameraTarget(uint64_t guid);
// The camera turns with a transport's frame (0: absolute again).
void WorldFrameCameraMakeRelativeTo(uint64_t transport);
// The input control as the units ask it (the objects' cameraCanTurnPlayer
// and mouseDragMoving): whether mouse look turns the mover now, and whether
// the mouse is being dragged in mouse look (false without an input control).
bool WorldFrameCameraCanTurnPlayer();
bool WorldFrameMouseDragMoving();
// The objects' refreshPlayerAlpha: the current world frame writes the
// player's alpha to its camera's target again (nothing without a frame).
void WorldFrameRefreshPlayerAlpha();

#endif
