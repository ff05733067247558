#ifndef WORLDFRAME_CAMERA_H
#define WORLDFRAME_CAMERA_H

// The plain camera (an eye, a facing matrix whose rows are forward, right
// and up, and the projection's values) and the game camera on it: the one
// viewpoint of the world, following its target from its eyes or from behind
// at the distance and pitch of one of five views, easing towards its goals,
// kept out of the world's geometry, turned with a transport and orbiting in
// free look. Angles are radians, distances world units, times milliseconds
// of the engine's clock.

#include <cstdint>

#include "math/Math.h"

class CGObject_C;
struct HMODEL__;
struct HCAMERA__;

class CSimpleCamera {
public:
    //                  interface
    CSimpleCamera(float nearZ, float farZ, float fov);
    virtual ~CSimpleCamera() = default;
    virtual NVeltrax::C3Vector Forward() const { return m_facing.Row0(); }
    virtual NVeltrax::C3Vector Right() const { return m_facing.Row1(); }
    virtual NVeltrax::C3Vector Up() const { return m_facing.Row2(); }
    void SetFacing(float yaw, float pitch, float roll);
    // A direction of (about) zero length leaves the facing as it was; false then.
    bool SetFacing(const NVeltrax::C3Vector& direction, const NVeltrax::C3Vector& up);
    bool SetFacing(const NVeltrax::C3Vector& direction);
    // The device's projection and its view from the origin along the rows:
    // the world is drawn relative to the eye.
    void SetGxProjectionAndView(const NVeltrax::CRect& viewport);

    NVeltrax::C3Vector m_position;
    NVeltrax::C33Matrix m_facing;
    float m_nearZ;
    float m_farZ;
    float m_fov;
    float m_aspect = 1.0f;
};

// Facing rows towards a direction; false (rows untouched) for a direction of
// about zero length.
bool FaceDirectionWithRoll(const NVeltrax::C3Vector& direction, const NVeltrax::C3Vector& up,
                           NVeltrax::C3Vector* forward, NVeltrax::C3Vector* right, NVeltrax::C3Vector* upOut);
bool BuildBillboardMatrix(const NVeltrax::C3Vector& direction, NVeltrax::C33Matrix* facing);
// The cosine ease from `from` to `to` at t in [0, 1] (not clamped).
float OrganicSmooth(float from, float to, float t);

constexpr uint32_t MAX_CAMERA_VIEWS = 5;
constexpr uint32_t NUM_CAMERA_MOTIONS = 6;
constexpr float kCameraEpsilon = 2.384185791015625e-07f;
constexpr float kCameraPitchLimit = 1.553343f;
constexpr float kCameraDefaultFov = 1.5707964f;
constexpr float kCameraMaxDistance = 15.0f;

enum CGCAMERAFLAGS : uint32_t {
    CAMERA_VIEW_MASK = 0x7,
    CAMERA_FREELOOK = 0x8,
    CAMERA_PITCH_SETTLED = 0x10,
    CAMERA_LIQUID_VALID = 0x20,
    CAMERA_TARGET_LOADED = 0x40,
    CAMERA_TELESCOPE = 0x80,
};

enum CAMERAMOTION : uint32_t {
    CAMERA_MOTION_IN = 0,
    CAMERA_MOTION_OUT = 1,
    CAMERA_MOTION_RIGHT = 2,
    CAMERA_MOTION_LEFT = 3,
    CAMERA_MOTION_UP = 4,
    CAMERA_MOTION_DOWN = 5,
};

enum CGCameraShakeType : int32_t { CAMERASHAKE_SINE = 0, CAMERASHAKE_DAMPED = 1 };
enum CGCameraDir : int32_t { CAMERADIR_FORWARD = 0, CAMERADIR_SIDE = 1, CAMERADIR_UP = 2 };

// The free depth ranges of the near-plane sweep: sorted, disjoint, in [0, 1].
struct RangeList {
    uint32_t count = 1;
    float low[4] = {0.0f};
    float high[4] = {1.0f};
    void RemoveRange(float from, float to);
};

class CGCamera : public CSimpleCamera {
public:
    //                  interface
    CGCamera();
    ~CGCamera() override;
    CGCamera(const CGCamera&) = delete;
    CGCamera& operator=(const CGCamera&) = delete;
    NVeltrax::C3Vector Forward() const override;
    NVeltrax::C3Vector Right() const override;
    NVeltrax::C3Vector Up() const override;
    NVeltrax::C3Vector Target() const { return m_position + Forward(); }
    NVeltrax::C3Vector Facing() const { return Forward(); }
    // The transport's turn about the vertical axis (identity without one).
    NVeltrax::C33Matrix ParentToWorld() const;

    void SetTarget(CGObject_C* object);
    uint64_t GetTarget() const { return m_target; }
    void MakeRelativeTo(uint64_t transportGuid);
    uint64_t GetRelativeTo() const { return m_relativeTo; }
    int FinishLoadingTarget(CGObject_C* target);
    // The per-frame update; 1 always.
    static int UpdateCallback(const void* ignored, void* camera);
    void CalcFirstPerson(CGObject_C* target, uint32_t now);
    void CalcThirdPerson(CGObject_C* target, uint32_t now);
    void SetupWorldProjection(const NVeltrax::CRect& viewport) { SetGxProjectionAndView(viewport); }

    //                  interface: views and free look
    void SetView(uint32_t view);
    void ResetView(int32_t view);
    uint32_t GetView() const { return m_flags & CAMERA_VIEW_MASK; }
    bool IsFreeLook() const { return (m_flags & CAMERA_FREELOOK) != 0; }
    void EnableFreeLook() { SetModeFreeLook(); }
    void SetModeFreeLook();
    void DisableFreeLook(int keepOffset);
    void UpdateFreeLookFacing(float dx, float dy);
    void SyncFreeLookFacing();
    void SetTelescope(int32_t degrees);
    void SaveView(uint32_t view);

    //                  interface: motions, collision and shakes
    void StartMotion(CAMERAMOTION motion, uint32_t time, uint32_t scheduledStop);
    void StopMotion(CAMERAMOTION motion, uint32_t time);
    bool IsMotionActive(CAMERAMOTION motion) const { return (m_motionBits >> (2 * motion)) & 1u; }
    void Zoom(uint32_t time, float units, bool in);
    void UpdateMotion(uint32_t now);
    float CollideCameraWithWorld(const NVeltrax::C3Vector& eye);
    float GetCameraDistance(float distance, const NVeltrax::C3Vector& eye);
    void AddShake(CGCameraShakeType type, CGCameraDir direction, float amplitude, float frequency, float duration,
                  float phase, float coefficient);
    // The shake of a CameraShakes row felt at a world position: fainter
    // with distance, none from 80 yards on or for an id without a row.
    void AddShake(int32_t shakeId, const NVeltrax::C3Vector& position);
    void RunShakes();
    uint32_t ShakeCount() const;
    static int CCommand_CameraClip(const char* command, const char* arguments);
    static int32_t s_clipCamera;

    //                  interface: model cameras (cinematics)
    // The camera flies with camera 0 of a model placed at a position and
    // facing; `finished` runs when the model's sequence 0 ends. 1 when the
    // model camera is ready; 0 (no model camera) when the model cannot be
    // made, has no camera, or does not load within the wait's bound.
    int SetModelCamera(const char* modelPath, const NVeltrax::C3Vector& position, float facing,
                       int (*finished)(uint32_t sequence, void* parameter), void* parameter);
    void ClearModelCamera();
    void ResetModelCamera();
    int FinishLoadingModel();
    int CalcModelCamera(uint32_t now);
    bool HasModelCamera() const { return m_modelCameraModel != nullptr; }
    static uint32_t s_modelCameraWaitMs;

    //                  state read by the world frame, the scripts and the tests
    struct VIEW {
        float distance;
        float pitch;
        float yaw;
    };
    struct EASE {
        uint32_t start = 0;  // 0: not easing
        float duration = 0.0f;
        float goal = 0.0f;
        float from = 0.0f;
    };
    struct SHAKE;

    HMODEL__* m_modelCameraModel = nullptr;
    HCAMERA__* m_modelCamera = nullptr;
    NVeltrax::C44Matrix m_modelCameraTransform;
    uint64_t m_target = 0;
    float m_eyeHeight = 2.0f;
    uint32_t m_flags = 0x11;
    uint64_t m_relativeTo = 0;
    VIEW m_views[MAX_CAMERA_VIEWS] = {};
    float m_distance = 0.0f;
    float m_yaw = 0.0f;
    float m_pitch = 0.0f;
    float m_yawOffset = 0.0f;
    float m_freeLookStartYaw = 0.0f;
    uint32_t m_motionBits = 0;
    uint32_t m_motionLast[NUM_CAMERA_MOTIONS] = {};
    uint32_t m_motionStop[NUM_CAMERA_MOTIONS] = {};
    uint32_t m_motionScheduledStop[NUM_CAMERA_MOTIONS] = {};
    NVeltrax::C3Vector m_lastTargetPosition;
    float m_smoothedTargetFacing = 0.0f;
    EASE m_distanceEase;
    EASE m_pitchEase;
    EASE m_yawOffsetEase;
    uint32_t m_lastLiquidStatus = 0;
    // The alpha the camera imposes on the player when it is close (255: none).
    int32_t m_playerFade = 255;
    SHAKE* m_shakes = nullptr;

private:
    void Ease(EASE& ease, float& value, uint32_t now, bool waitForStart);
    bool PlaceFromModelCamera();
    void FreeShakes();
};

//                      interface: the camera's settings
// The camera's console variables, registered once at client start-up
// before any camera exists; CameraDestroy leaves them to the console.
void CameraInitialize();
void CameraDestroy();
// The value of a camera setting, the default when it is missing.
float CameraSetting(const char* name);
bool ValidateCameraAngle(class CVar* var, const char* oldValue, const char* newValue, void* arg);
bool ValidateCameraDistance(class CVar* var, const char* oldValue, const char* newValue, void* arg);
void CameraRegisterScriptFunctions();
void CameraUnregisterScriptFunctions();

#endif
