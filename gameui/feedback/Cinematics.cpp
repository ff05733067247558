// Cinematics: a flight of up to eight camera models the game camera
// follows, each change of scene behind a fade to black; for the scripts,
// asking the server for the opening cinematic, whether one plays now, and
// stopping it.

#include <cmath>

#include <lua.hpp>

#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "events/Events.h"
#include "gameui/GameUIInternal.h"
#include "gameui/chat/Chat.h"
#include "gameui/feedback/FeedbackInternal.h"
#include "model/IModel.h"
#include "objects/Objects.h"
#include "net/NetClient.h"
#include "screen/GxScreen.h"
#include "sound/Sound.h"
#include "ui/CSimpleTop.h"
#include "ui/FrameScript.h"
#include "worldframe/Camera.h"
#include "worldframe/WorldFrame.h"

using namespace gameui;

namespace {

constexpr uint32_t CMSG_OPENING_CINEMATIC = 0xF7;
constexpr uint32_t CMSG_NEXT_CINEMATIC_CAMERA = 0xF9;
constexpr uint32_t CMSG_COMPLETE_CINEMATIC = 0xFA;
enum : uint32_t { EVENT_CINEMATIC_START = 342, EVENT_CINEMATIC_STOP = 343 };
constexpr float kFadeSeconds = 0.25f;
constexpr uint32_t kCinematicCameras = 8;
constexpr float kCinematicSoundVolume = 0.25f;
constexpr uint32_t kUnitFlagNoZoneUpdate = 0x00100000;
// A flight starting farther than this from the game camera (squared) has
// the world loaded around its start before the first frame.
constexpr float kPreloadDistanceSq = 2500.0f;

// The playing cinematic.
struct CINEMATIC {
    const CinematicSequencesRec* sequence = nullptr;
    Sound* sequenceMusic = nullptr;
    uint32_t cameraIndex = 0;
    const CinematicCameraRec* camera = nullptr;
    Sound* cameraMusic = nullptr;
    int32_t zoneMusicPaused = 0;
    int32_t ambiencePaused = 0;
    float savedSoundVolume = 0.0f;
};
CINEMATIC s_cinematic;

void SendEmpty(uint32_t id) {
    CDataStore msg;
    msg.Put(id);
    msg.Finalize();
    ClientServices_Send(&msg);
}

void Signal(uint32_t slot) {
    if (CGGameUI::IsInitialized()) {
        FrameScript_SignalEvent(slot);
    }
}

void SetCursorShown(int32_t shown) {
    if (CSimpleTop::s_instance != nullptr) {
        CSimpleTop::s_instance->m_cursorShown = shown;
    }
}

const CinematicCameraRec* CameraRecord(int32_t id) {
    return id > 0 && id <= g_cinematicCameraDB.GetMaxID() ? g_cinematicCameraDB.GetRecord(id) : nullptr;
}

CGCamera* GameCamera() { return CGWorldFrame::GetActiveCamera(); }

void StopCinematicInternal();
int NextCinematic(uint32_t, void*);

// The zone music and ambience this cinematic paused resume, and the sound
// volume returns.
void RestoreSounds() {
    if (s_cinematic.zoneMusicPaused != 0) {
        SndInterfaceZoneMusicPause(false);
    }
    if (s_cinematic.ambiencePaused != 0) {
        SndInterfaceAmbiencePause(false);
    }
    if (CVar::Lookup("SoundVolume") != nullptr) {
        Sound::SetSoundVolume(s_cinematic.savedSoundVolume);
    }
    s_cinematic.zoneMusicPaused = 0;
    s_cinematic.ambiencePaused = 0;
}

// One frame of the new scene behind the black screen: painted once, every
// world object moved to it and every file it asked for read.
void SettleWorld() {
    ScrnPaint();
    CGObject_C::UpdateAllWorldObjects();
    AsyncFileReadWaitAll();
}

// Puts the current camera record on the game camera; false without one or
// when its model cannot fly the camera.
bool StartCinematicCamera() {
    const CinematicCameraRec* camera = s_cinematic.camera;
    CGCamera* game = GameCamera();
    if (camera == nullptr || game == nullptr || camera->m_Model == nullptr) {
        return false;
    }
    const NVeltrax::C3Vector origin(camera->m_OriginX, camera->m_OriginY, camera->m_OriginZ);
    NVeltrax::C3Vector start;
    if (GetCinematicStartingCameraPosition(camera->m_Model, origin, camera->m_OriginFacing, start)) {
        const NVeltrax::C3Vector away = start - game->m_position;
        if (away.x * away.x + away.y * away.y + away.z * away.z > kPreloadDistanceSq) {
            CWorld::Preload(start);
        }
    }
    if (!game->SetModelCamera(camera->m_Model, origin, camera->m_OriginFacing, NextCinematic, nullptr)) {
        return false;
    }
    SettleWorld();
    game->ResetModelCamera();
    s_cinematic.cameraMusic = SndInterfacePlayCinematicSound(camera->m_SoundID, true);
    DisableFadingScreen(kFadeSeconds, nullptr, nullptr);
    return true;
}

void BeginCinematicInternal(void*) {
    if (State().peers.loadingScreenDisable != nullptr) {
        State().peers.loadingScreenDisable();
    }
    Signal(EVENT_CINEMATIC_START);
    if (!StartCinematicCamera()) {
        StopCinematicInternal();
    }
}

// The screen is black: the next camera of the sequence, or the end.
void NextCinematicInternal(void*) {
    s_cinematic.camera = nullptr;
    Sound::KillSound(s_cinematic.cameraMusic);
    if (const CinematicSequencesRec* sequence = s_cinematic.sequence) {
        ++s_cinematic.cameraIndex;
        if (s_cinematic.cameraIndex < kCinematicCameras && sequence->m_Camera[s_cinematic.cameraIndex] != 0) {
            SendEmpty(CMSG_NEXT_CINEMATIC_CAMERA);
            s_cinematic.camera = CameraRecord(sequence->m_Camera[s_cinematic.cameraIndex]);
        }
    }
    if (!StartCinematicCamera()) {
        StopCinematicInternal();
    }
}

// The camera model finished its flight.
int NextCinematic(uint32_t, void*) {
    EnableFadingScreen(kFadeSeconds, NextCinematicInternal, nullptr);
    return 1;
}

void StopCinematicInternal() {
    Signal(EVENT_CINEMATIC_STOP);
    CGCamera* game = GameCamera();
    if (game != nullptr) {
        if (CGObject_C* target = ClntObjMgrObjectPtr(game->GetTarget(), __FILE__, __LINE__)) {
            CWorld::Preload(target->GetPosition());
        }
        game->ClearModelCamera();
        SettleWorld();
    }
    Sound::KillSound(s_cinematic.sequenceMusic);
    Sound::KillSound(s_cinematic.cameraMusic);
    RestoreSounds();
    SendEmpty(CMSG_COMPLETE_CINEMATIC);
    FeedbackState().m_inCinematic = 0;
    SetCursorShown(1);
    DisableFadingScreen(kFadeSeconds, nullptr, nullptr);
    // zone changes during the flight left the zone channels as they were
    CGPlayer_C* player = ActivePlayer();
    if (player != nullptr && (player->GetUnitField(UNIT_FIELD_FLAGS) & kUnitFlagNoZoneUpdate) == 0) {
        CGChat::ZoneUpdate();
    }
}

int Script_StopCinematic(lua_State*) {
    if (FeedbackState().m_inCinematic == 0) {
        return 0;
    }
    Sound::KillSound(s_cinematic.cameraMusic);
    EnableFadingScreen(kFadeSeconds, [](void*) { StopCinematicInternal(); }, nullptr);
    return 0;
}

int Script_OpeningCinematic(lua_State*) {
    CDataStore msg;
    msg.Put(CMSG_OPENING_CINEMATIC);
    msg.Finalize();
    ClientServices_Send(&msg);
    return 0;
}

int Script_InCinematic(lua_State* L) {
    if (FeedbackState().m_inCinematic != 0) {
        lua_pushnumber(L, 1);
    } else {
        lua_pushnil(L);
    }
    return 1;
}

}  // namespace

namespace gameui {
extern const GAMEUISCRIPTFUNCTION kCinematicFunctions[] = {
    {"OpeningCinematic", Script_OpeningCinematic},
    {"InCinematic", Script_InCinematic},
    {"StopCinematic", Script_StopCinematic},
};
extern const uint32_t kCinematicFunctionCount = sizeof kCinematicFunctions / sizeof kCinematicFunctions[0];
}  // namespace gameui

/// Starts a cinematic: the cursor hides, the screen fades to black and the
/// first camera flies; without an active player the flight waits for it.
void CGGameUI::StartCinematic(int32_t id) {
    s_cinematic = CINEMATIC();
    if (id >= 0 && id <= g_cinematicSequencesDB.GetMaxID()) {
        s_cinematic.sequence = g_cinematicSequencesDB.GetRecord(id);
    }
    if (const CinematicSequencesRec* sequence = s_cinematic.sequence) {
        CVar* music = CVar::Lookup("EnableMusic");
        if (music == nullptr || music->GetInt() != 0) {
            s_cinematic.sequenceMusic = SndInterfacePlayLoopedSound(sequence->m_SoundID, true);
            if (s_cinematic.sequenceMusic != nullptr) {
                s_cinematic.sequenceMusic->SetReserved(true);
            }
        }
        s_cinematic.camera = CameraRecord(sequence->m_Camera[0]);
    }
    if (!SndInterfaceZoneMusicIsPaused()) {
        SndInterfaceZoneMusicPause(true);
        s_cinematic.zoneMusicPaused = 1;
    }
    if (!SndInterfaceAmbienceIsPaused()) {
        SndInterfaceAmbiencePause(true);
        s_cinematic.ambiencePaused = 1;
    }
    CVar* volume = CVar::Lookup("SoundVolume");
    s_cinematic.savedSoundVolume = volume != nullptr ? volume->GetFloat() : 0.0f;
    Sound::SetSoundVolume(kCinematicSoundVolume);
    FeedbackState().m_inCinematic = 1;
    SetCursorShown(0);
    if (ActivePlayer() != nullptr) {
        EnableFadingScreen(kFadeSeconds, BeginCinematicInternal, nullptr);
    }
}

/// The world entry of a cinematic that started before the player existed.
void CinematicsEnterWorld() {
    if (FeedbackState().m_inCinematic != 0) {
        EnableFadingScreen(kFadeSeconds, BeginCinematicInternal, nullptr);
    }
}

void CinematicsInitializeGame() { FeedbackState().m_inCinematic = 0; }

bool CinematicPlaying() { return FeedbackState().m_inCinematic != 0; }

void CinematicsReset() {
    Sound::KillSound(s_cinematic.sequenceMusic);
    Sound::KillSound(s_cinematic.cameraMusic);
    if (FeedbackState().m_inCinematic != 0) {
        RestoreSounds();
    }
    s_cinematic = CINEMATIC();
    FadingScreenReset();
}

/// The world position where camera 0 of a cinematic's model starts, with
/// the model placed at `origin` turned by `facing` about the vertical; false
/// when the model cannot be created, has no camera or does not load in the
/// model camera's wait.
bool GetCinematicStartingCameraPosition(const char* modelPath, const NVeltrax::C3Vector& origin, float facing,
                                        NVeltrax::C3Vector& position) {
    if (modelPath == nullptr || !std::isfinite(origin.x + origin.y + origin.z + facing)) {
        return false;
    }
    CStatus status;
    HMODEL__* model = ModelCreate(modelPath, nullptr, &status);
    if (model == nullptr) {
        return false;
    }
    const uint32_t begin = OsGetAsyncTimeMsPrecise();
    while (!ModelIsLoaded(model, 1) && OsGetAsyncTimeMsPrecise() - begin < CGCamera::s_modelCameraWaitMs) {
        AsyncFileReadWaitAll();
        if (!ModelIsLoaded(model, 1)) {
            OsSleep(1);
        }
    }
    bool found = false;
    if (ModelIsLoaded(model, 1)) {
        NVeltrax::C44Matrix transform;
        transform.Translate(origin);
        transform.Rotate(facing, NVeltrax::C3Vector(0.0f, 0.0f, 1.0f), true);
        ModelSetSequence(model, 0, 8);
        ModelAnimateCameras(model, transform);
        if (HCAMERA__* camera = ModelGetCamera(model, 0)) {
            found = DataMgrGetCoord(camera, 7, &position) != 0;
            HandleClose(reinterpret_cast<HOBJECT__*>(camera));
        }
    }
    HandleClose(reinterpret_cast<HOBJECT__*>(model));
    return found;
}
