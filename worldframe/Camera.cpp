// The plain camera and the game camera: target, transport-relative yaw,
// first- and third-person placement, views, free look and telescope, and
// the per-frame update with its under-liquid report.

#include "worldframe/Camera.h"

#include <algorithm>
#include <cmath>

#include "events/Events.h"
#include "gx/Gx.h"
#include "model/IModel.h"
#include "objects/Objects.h"
#include "screen/Screen.h"
#include "sound/Sound.h"
#include "textures/Textures.h"
#include "world/World.h"
#include "worldframe/WorldFrame.h"

using namespace NVeltrax;

namespace {

// Places and turns the view camera around the object it follows. SetTarget stores the object's
// GUID, and UpdateCallback looks it up again, reads the clip distances and hands over to the model
// camera, the first-person or the third-person placement, which set position and facing. Views,
// free look and the telescope mostly change flags, angles and ease goals that the next update acts
// on. An ease whose start is 0 is not running, so code that starts one replaces a clock value of 0
// with 1. Angles are in radians, and the stored yaw is relative to the transport while
// m_relativeTo is set.
constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.28318531f;
// At or below this distance view 0 counts as arrived and is placed in first person.
constexpr float kFirstPersonDistance = 0.027777778f;
constexpr float kCatchUpMargin = 0.11111111f;
constexpr float kFadeGap = 0.0027777778f;
constexpr float kDegrees = 0.017453292f;
const char* const kViewNames[MAX_CAMERA_VIEWS] = {"FIRST_PERSON", "THIRD_PERSON_A", "THIRD_PERSON_B", "THIRD_PERSON_C",
                                                  "THIRD_PERSON_D"};

float WrapOnce(float angle) {
    if (angle < 0.0f) {
        angle += kTwoPi;
    } else if (angle > kTwoPi) {
        angle -= kTwoPi;
    }
    return angle;
}

// Into [0, 2π]; a non-finite angle becomes 0 (a step loop would not end).
float WrapAll(float angle) {
    if (!std::isfinite(angle)) {
        return 0.0f;
    }
    angle = std::fmod(angle, kTwoPi);
    // fmod keeps the sign of its input, so a negative rest needs one more turn: -7 gives -0.717
    // and then 5.566.
    return angle < 0.0f ? angle + kTwoPi : angle;
}

float ClampPitch(float pitch) {
    // Without this test a NaN would come out as the upper limit, because fmin returns its other
    // argument.
    if (!std::isfinite(pitch)) {
        return 0.0f;
    }
    return std::fmax(-kCameraPitchLimit, std::fmin(kCameraPitchLimit, pitch));
}

CGObject_C* Lookup(uint64_t guid) { return guid != 0 ? OBJECT_PTR(guid) : nullptr; }

CGUnit_C* AsUnit(CGObject_C* object) {
    return object != nullptr && object->IsA(TYPE_UNIT) ? static_cast<CGUnit_C*>(object) : nullptr;
}

// A unit whose movement follows a server path that still runs.
bool OnRunningSpline(const CGUnit_C* unit) {
    return unit->m_move.m_spline != nullptr && !(unit->m_move.m_spline->flags & 0x4);
}

uint32_t Now() { return EventGetTime(); }

}  // namespace

// ---------------------------------------------------------------------------
// The plain camera
// ---------------------------------------------------------------------------

CSimpleCamera::CSimpleCamera(float nearZ, float farZ, float fov)
    : m_facing(C33Matrix::FromEulerAnglesZYX(0.0f, 0.0f, 0.0f)), m_nearZ(nearZ), m_farZ(farZ), m_fov(fov) {}

void CSimpleCamera::SetFacing(float yaw, float pitch, float roll) {
    m_facing = C33Matrix::FromEulerAnglesZYX(yaw, pitch, roll);
}

bool CSimpleCamera::SetFacing(const C3Vector& direction, const C3Vector& up) {
    C3Vector f, r, u;
    // A direction too short to use leaves the old facing in place.
    if (!FaceDirectionWithRoll(direction, up, &f, &r, &u)) {
        return false;
    }
    m_facing = C33Matrix(f.x, f.y, f.z, r.x, r.y, r.z, u.x, u.y, u.z);
    return true;
}

bool CSimpleCamera::SetFacing(const C3Vector& direction) { return BuildBillboardMatrix(direction, &m_facing); }

/// The aspect of the viewport, the projection, and the view from the origin.
void CSimpleCamera::SetGxProjectionAndView(const CRect& viewport) {
    const float h = viewport.maxy - viewport.miny;
    const float a = (viewport.maxx - viewport.minx) / h;
    // A viewport of zero height gives an infinite or NaN ratio; both fall back to 1, as does a
    // ratio that is not positive.
    m_aspect = std::isfinite(a) && a > 0.0f ? a : 1.0f;
    C44Matrix projection, view;
    GxuXformCreateProjection(m_fov, m_aspect, m_nearZ, m_farZ, projection);
    GxXformSetProjection(projection);
    // The position is not passed in: the view matrix carries the turn only.
    GxuXformCreateLookAtSgCompat(C3Vector(), Forward(), Up(), view);
    GxXformSetView(view);
}

/// Forward is the direction; right is across it in the plane of `up`.
bool FaceDirectionWithRoll(const C3Vector& direction, const C3Vector& up, C3Vector* forward, C3Vector* right,
                           C3Vector* upOut) {
    // Written as a negated >= so that a NaN length is refused along with a short one.
    if (!(direction.SquaredMag() >= kCameraEpsilon)) {
        return false;
    }
    *forward = direction;
    // For unit vectors a dot product near 1 or -1 means the direction lies along `up`; their cross
    // product would be almost zero and could not be normalised, so a fixed axis stands in.
    if (std::fabs(std::fabs(C3Vector::Dot(direction, up)) - 1.0f) < kCameraEpsilon) {
        *right = C3Vector(1.0f, 0.0f, 0.0f);
    } else {
        *right = C3Vector::Cross(up, direction);
        right->Normalize();
    }
    *upOut = C3Vector::Cross(*forward, *right);
    return true;
}

/// Row 0 the direction, row 1 level across it, row 2 their cross product.
bool BuildBillboardMatrix(const C3Vector& direction, C33Matrix* facing) {
    if (!(direction.SquaredMag() >= kCameraEpsilon)) {
        return false;
    }
    C3Vector r(1.0f, 0.0f, 0.0f);
    const float level = direction.x * direction.x + direction.y * direction.y;
    // A direction that is almost vertical has no usable level part and keeps the x axis set above;
    // this also avoids dividing by a length near zero.
    if (level >= kCameraEpsilon) {
        const float len = std::sqrt(level);
        // The level part turned by a quarter and scaled to length 1, so this row has no z and the
        // camera does not roll.
        r = C3Vector(-direction.y / len, direction.x / len, 0.0f);
    }
    const C3Vector u = C3Vector::Cross(direction, r);
    *facing = C33Matrix(direction.x, direction.y, direction.z, r.x, r.y, r.z, u.x, u.y, u.z);
    return true;
}

// Half a cosine wave, flat at both ends so that motion starts and stops gently: from 10 to 20, t =
// 0.25 gives 11.46 and t = 0.5 gives 15. The caller keeps t below 1.
float OrganicSmooth(float from, float to, float t) { return from + (to - from) * 0.5f * (1.0f - std::cos(kPi * t)); }

// ---------------------------------------------------------------------------
// The game camera
// ---------------------------------------------------------------------------

CGCamera::CGCamera() : CSimpleCamera(0.1f, 350.0f, kCameraDefaultFov) {
    m_distance = CameraSetting("cameraDistanceA");
    // Value and goal start out equal, so the first Ease call has nothing to move.
    m_distanceEase.goal = m_distance;
    ResetView(-1);
    ConsoleCommandRegister("cameraClip", CCommand_CameraClip, CATEGORY_DEBUG, nullptr);
    SetTarget(nullptr);
}

CGCamera::~CGCamera() {
    SetTarget(nullptr);
    ClearModelCamera();
    ConsoleCommandUnregister("cameraClip");
    FreeShakes();
}

// The base class holds the axes relative to the transport while there is one; the product turns
// them into world axes. Right and Up do the same, so callers get world directions either way.
C3Vector CGCamera::Forward() const {
    return m_relativeTo != 0 ? CSimpleCamera::Forward() * ParentToWorld() : CSimpleCamera::Forward();
}

C3Vector CGCamera::Right() const {
    return m_relativeTo != 0 ? CSimpleCamera::Right() * ParentToWorld() : CSimpleCamera::Right();
}

C3Vector CGCamera::Up() const {
    return m_relativeTo != 0 ? CSimpleCamera::Up() * ParentToWorld() : CSimpleCamera::Up();
}

/// A transport that is gone turns nothing: the camera stays where it was
/// rather than failing in the frame that loses it.
C33Matrix CGCamera::ParentToWorld() const {
    C33Matrix m = C33Matrix::FromEulerAnglesZYX(0.0f, 0.0f, 0.0f);
    CGObject_C* transport = Lookup(m_relativeTo);
    if (transport != nullptr) {
        m.Rotate(transport->GetFacing(), C3Vector(0.0f, 0.0f, 1.0f), true);
    }
    return m;
}

void CGCamera::SetTarget(CGObject_C* object) {
    if (object == nullptr) {
        m_target = 0;
        m_relativeTo = 0;
        FreeShakes();
        return;
    }
    m_target = object->GetGUID();
    if (CGUnit_C* unit = AsUnit(object)) {
        // Starts the facing smoothing at the new target's own facing, so that it does not swing
        // over from the previous target's.
        m_smoothedTargetFacing = unit->m_move.GetFacing();
        MakeRelativeTo(unit->m_move.m_transport);
    } else {
        m_smoothedTargetFacing = object->GetFacing();
    }
    if (object->m_model == nullptr || !ModelIsLoaded(object->m_model, 1)) {
        // The eye height is not known until the model is loaded. With the flag clear, the
        // placement methods call FinishLoadingTarget again on each update and leave the camera
        // alone until it succeeds.
        m_flags &= ~uint32_t(CAMERA_TARGET_LOADED);
        return;
    }
    FinishLoadingTarget(object);
    // Places the camera on the new target at once instead of waiting for the next update.
    UpdateCallback(nullptr, this);
}

/// Only transports (game objects flagged as such) turn the camera with
/// them; any other GUID leaves the yaw absolute.
void CGCamera::MakeRelativeTo(uint64_t transportGuid) {
    if (transportGuid == m_relativeTo) {
        return;
    }
    CGObject_C* transport = Lookup(transportGuid);
    if (transportGuid != 0 && (transport == nullptr || !transport->IsA(TYPE_GAMEOBJECT) ||
                               MovementGameObjIsTransport(transportGuid) == 0)) {
        // A GUID that is no transport is treated as 0; if the yaw is absolute already, there is
        // nothing to convert.
        transportGuid = 0;
        if (m_relativeTo == 0) {
            return;
        }
    }
    // The yaw is made absolute with the old transport's facing and then relative with the new
    // one's, so the view does not jump. Boarding at yaw 1.0 a transport facing 1.5 gives -0.5,
    // wrapped to 5.78; leaving it adds 1.5 and wraps back to 1.0.
    if (CGObject_C* old = Lookup(m_relativeTo)) {
        m_yaw += old->GetFacing();
        if (m_yaw > kTwoPi) {
            m_yaw -= kTwoPi;
        }
    }
    m_relativeTo = transportGuid;
    if (transport != nullptr && transportGuid != 0) {
        m_yaw -= transport->GetFacing();
        if (m_yaw < 0.0f) {
            m_yaw += kTwoPi;
        }
    }
    CSimpleCamera::SetFacing(m_yaw, m_pitch, 0.0f);
}

// Works out the eye height once the target's model is loaded. Returns 0 while it is not, which the
// placement methods take as a reason to skip the update.
int CGCamera::FinishLoadingTarget(CGObject_C* target) {
    if (target == nullptr || target->m_model == nullptr || !ModelIsLoaded(target->m_model, 1)) {
        return 0;
    }
    m_flags |= CAMERA_TARGET_LOADED;
    if (CGUnit_C* unit = AsUnit(target)) {
        m_eyeHeight = 0.99f * unit->m_move.m_collisionHeight;
        C3Vector pivot;
        // The lower of two heights wins: a collision height of 2 gives 1.98, but a pivot at 1.7
        // brings the eye down to 1.839. Without this pivot the collision height stands.
        if (ModelGetModelSpacePivot(target->m_model, 21, &pivot) && pivot.z + 0.1388889f < m_eyeHeight) {
            m_eyeHeight = pivot.z + 0.1388889f;
        }
    } else if (target->IsA(TYPE_DYNAMICOBJECT)) {
        CAaSphere bounds;
        m_eyeHeight = 2.0f;
        // The 2.0 set above remains when the model has no bounds or almost none; a radius of 3
        // gives 2.97.
        if (ModelGetBounds(target->m_model, &bounds) && bounds.r > 0.01f) {
            m_eyeHeight = 0.99f * bounds.r;
        }
    } else {
        m_eyeHeight = 2.0f;
    }
    return 1;
}

int CGCamera::UpdateCallback(const void*, void* param) {
    auto* camera = static_cast<CGCamera*>(param);
    if (camera == nullptr) {
        return 1;
    }
    const float nearZ = CameraSetting("nearclip");
    const float farZ = CameraSetting("farclip");
    // The clip distances come from settings and may be unusable: near must be above 0 and far
    // beyond near, or the defaults 0.1 and 350 are taken. Near is settled first because far is
    // compared with it.
    camera->m_nearZ = nearZ > 0.0f ? nearZ : 0.1f;
    camera->m_farZ = farZ > camera->m_nearZ ? farZ : 350.0f;
    const uint32_t now = Now();
    // A model camera takes precedence over the target; with neither, the position stays as it was.
    if (camera->HasModelCamera()) {
        camera->CalcModelCamera(now);
    } else if (CGObject_C* target = Lookup(camera->m_target)) {
        if (camera->m_flags & CAMERA_TELESCOPE) {
            camera->m_playerFade = 0;
            camera->CalcFirstPerson(target, now);
        } else if (camera->GetView() != 0) {
            camera->CalcThirdPerson(target, now);
        } else if (camera->m_distance > kFirstPersonDistance) {
            // View 0 is reached gradually: the third-person placement runs while the distance
            // still eases in. In the update that brings it to the threshold, the distance is set
            // to 0 and first person takes over at once.
            camera->CalcThirdPerson(target, now);
            if (camera->m_distance <= kFirstPersonDistance) {
                camera->m_playerFade = 0;
                camera->m_distance = 0.0f;
                camera->CalcFirstPerson(target, now);
            }
        } else {
            camera->CalcFirstPerson(target, now);
        }
        CGUnit_C* unit = AsUnit(target);
        // Shakes are left out while a unit follows a running path that has flag 0x200.
        if (unit == nullptr || !OnRunningSpline(unit) || !(unit->m_move.m_spline->flags & 0x200)) {
            camera->RunShakes();
        }
    }
    const uint32_t status = CWorld::SceneCamLiquidStatus();
    // The sound side is told only when the status changes, or the first time, when no earlier
    // status is valid yet. Any status other than 15 counts as underwater.
    if (!(camera->m_flags & CAMERA_LIQUID_VALID) || status != camera->m_lastLiquidStatus) {
        SndInterfaceSetUnderwater(status != 15);
        camera->m_flags |= CAMERA_LIQUID_VALID;
        camera->m_lastLiquidStatus = status;
    }
    return 1;
}

void CGCamera::CalcFirstPerson(CGObject_C* target, uint32_t) {
    if (target == nullptr || (!(m_flags & CAMERA_TARGET_LOADED) && !FinishLoadingTarget(target))) {
        return;
    }
    m_position = target->GetPosition() + C3Vector(0.0f, 0.0f, m_eyeHeight);
    // Outside free look the yaw comes straight from the target and m_yaw is not updated, which is
    // why SetModeFreeLook fetches the facing again in view 0.
    CSimpleCamera::SetFacing(IsFreeLook() ? m_yaw : target->GetFacing(), m_pitch, 0.0f);
    // Stops the eases so that none carries on from an old start time when third person returns.
    m_distanceEase.start = 0;
    m_pitchEase.start = 0;
    m_yawOffsetEase.start = 0;
}

/// A running ease moves its value along the organic curve towards its goal.
void CGCamera::Ease(EASE& ease, float& value, uint32_t now, bool waitForStart) {
    // Close enough counts as arrived: the value snaps to the goal and the ease is marked as
    // stopped. This test comes first, so it also ends an ease whose time ran out on the previous
    // call.
    if (std::fabs(ease.goal - value) < kCameraEpsilon) {
        value = ease.goal;
        ease.start = 0;
        return;
    }
    if (ease.start == 0) {
        return;
    }
    // The unsigned difference read as signed stays right when the millisecond clock wraps: from
    // 0xFFFFFF00 to 0x100 is 512 ms.
    const int32_t since = int32_t(now - ease.start);
    // A start time still in the future gives a negative difference; callers that pass true hold
    // the value until then.
    if (waitForStart && since < 0) {
        return;
    }
    const float t = float(since) / 1000.0f / ease.duration;
    // The duration is in seconds. A duration of 0 makes t infinite or NaN, and the negated test
    // sends both straight to the goal.
    if (!(t < 1.0f)) {
        value = ease.goal;
    } else {
        value = OrganicSmooth(ease.from, ease.goal, t);
    }
}

void CGCamera::CalcThirdPerson(CGObject_C* target, uint32_t now) {
    if (target == nullptr || (!(m_flags & CAMERA_TARGET_LOADED) && !FinishLoadingTarget(target))) {
        return;
    }
    C3Vector eye = target->GetPosition();
    // Compared before the eye height is added and before the stored position is replaced; the
    // smoothing below applies only to a target that moved.
    const bool moved =
        eye.x != m_lastTargetPosition.x || eye.y != m_lastTargetPosition.y || eye.z != m_lastTargetPosition.z;
    m_lastTargetPosition = eye;
    eye.z += m_eyeHeight;
    CGUnit_C* unit = AsUnit(target);
    float facing;
    if (unit != nullptr) {
        unit->UpdateSmoothFacing();
        facing = unit->GetSmoothFacing();
    } else {
        facing = target->GetFacing();
    }
    if (unit != nullptr && !unit->IsClientControlled() && CVar::Lookup("camerasmooth") != nullptr &&
        CVar::Lookup("camerasmooth")->GetInt() != 0 && moved) {
        // The shorter way round: from 6.0 to 0.2 the plain difference is -5.8, which becomes 0.48.
        float d = facing - m_smoothedTargetFacing;
        if (d > kPi) {
            d -= kTwoPi;
        } else if (d < -kPi) {
            d += kTwoPi;
        }
        float next = facing;
        // Limits the turn per update to one of two fixed steps, and takes a rest of 0.09 or less
        // in one go. From 0 to 1.0 the facing passes through 0.262, 0.524, 0.785, 0.875 and 0.965
        // before it arrives.
        if (std::fabs(d) > 0.2617994f) {
            next = m_smoothedTargetFacing + std::copysign(0.2617994f, d);
        } else if (std::fabs(d) > 0.09f) {
            next = m_smoothedTargetFacing + std::copysign(0.09f, d);
        }
        facing = WrapOnce(next);
    }
    m_smoothedTargetFacing = facing;
    if (m_motionBits != 0) {
        UpdateMotion(now);
    }
    Ease(m_distanceEase, m_distance, now, false);
    // During free look the mouse sets yaw and pitch, so their eases must not pull against it; the
    // distance still eases.
    if (!IsFreeLook()) {
        Ease(m_pitchEase, m_pitch, now, true);
        if (std::fabs(m_pitchEase.goal - m_pitch) < kCameraEpsilon) {
            // SetView clears this flag when it starts a pitch ease, and reads it when the current
            // view is chosen again.
            m_flags |= CAMERA_PITCH_SETTLED;
        }
        Ease(m_yawOffsetEase, m_yawOffset, now, true);
        // Rebuilt from the target's facing on each update, so the camera turns with the target and
        // m_yawOffset is what lasts between updates.
        m_yaw = facing + m_yawOffset;
        m_pitch = ClampPitch(m_pitch);
        m_yaw = WrapAll(m_yaw);
    }
    // The facing must be set before Forward() is used below, or the camera would be placed along
    // the previous direction.
    CSimpleCamera::SetFacing(m_yaw, m_pitch, 0.0f);
    float d = CollideCameraWithWorld(eye);
    // A negative or NaN result puts the camera at the eye itself.
    if (!(d >= 0.0f)) {
        d = 0.0f;
    }
    m_position = eye - Forward() * d;
    // Something stands well inside the wanted distance: the distance is cut to just beyond the hit
    // and eases out again over two seconds. With 10 wanted and 4 free it becomes about 4.11. While
    // the block lasts the ease keeps starting over, so the camera moves out only once the way is
    // clear.
    if (m_distance - d > kCatchUpMargin) {
        m_distance = d + kCatchUpMargin + 9.536743e-07f;
        m_distanceEase.start = now != 0 ? now : 1;
        m_distanceEase.from = m_distance;
        m_distanceEase.duration = 2.0f;
    }
    float fadeStart = 0.33f * CameraSetting("cameraDistanceA");
    if (m_pitch < -1.1868238f) {
        // Looking steeply from one side, the fade begins further out: k falls towards 0 as the
        // pitch nears its lower limit, and k = 0.5 makes the fade distance four times as long. A k
        // near 0 is left out to avoid dividing by zero.
        const float k = (-kCameraPitchLimit - m_pitch) / -0.3665192f;
        if (std::fabs(k) >= kCameraEpsilon) {
            fadeStart /= k * k;
        }
    }
    const float gap = d - m_nearZ;
    if (gap >= fadeStart) {
        m_playerFade = 255;
    } else if (gap > kFadeGap) {
        // Between the two limits the fade follows the organic curve: halfway along, at a gap of
        // 2.5 with a fade distance of 5, it is 127.
        m_playerFade = int32_t(OrganicSmooth(0.0f, 255.0f, gap / fadeStart));
    } else {
        m_playerFade = 0;
        const C3Vector row = CSimpleCamera::Forward();
        CSimpleCamera::SetFacing(C3Vector(std::cos(m_yaw), std::sin(m_yaw), row.z));
    }
}

// ---------------------------------------------------------------------------
// Views, free look and telescope
// ---------------------------------------------------------------------------

void CGCamera::SetView(uint32_t view) {
    if (view >= MAX_CAMERA_VIEWS) {
        return;
    }
    // Choosing the current view again stops the camera where it is; the pitch ease is stopped only
    // while it has not settled.
    if (view == GetView()) {
        m_distanceEase.start = 0;
        m_yawOffsetEase.start = 0;
        if (!(m_flags & CAMERA_PITCH_SETTLED)) {
            m_pitchEase.start = 0;
        }
        return;
    }
    if (m_flags & CAMERA_TELESCOPE) {
        return;
    }
    SysMsgPrintf(SYSMSG_INFO, 4, "Camera view %s", kViewNames[view]);
    m_flags = (m_flags & ~uint32_t(CAMERA_VIEW_MASK)) | view;
    const uint32_t now = Now() != 0 ? Now() : 1;
    const float rate = CameraSetting("cameraSmoothingRate");
    const VIEW& v = m_views[view];
    // Equal goals need no new ease, and the test also keeps the divisor below away from zero.
    if (std::fabs(v.distance - m_distanceEase.goal) >= kCameraEpsilon) {
        // The smoothing rate is scaled by the way left against the change of goal. At rest the two
        // are equal and the rate is used as it is; at 5 on the way to 10, a new goal of 20 gives
        // 15 / 10, so 1.5 times the rate.
        m_distanceEase.duration = std::fabs((v.distance - m_distance) / (v.distance - m_distanceEase.goal)) * rate;
        m_distanceEase.start = now;
        m_distanceEase.from = m_distance;
        m_distanceEase.goal = v.distance;
    }
    if (std::fabs(v.pitch - m_pitchEase.goal) >= kCameraEpsilon) {
        m_flags &= ~uint32_t(CAMERA_PITCH_SETTLED);
        m_pitchEase.duration = std::fabs((v.pitch - m_pitch) / (v.pitch - m_pitchEase.goal)) * rate;
        m_pitchEase.from = m_pitch;
        m_pitchEase.goal = v.pitch;
        m_pitchEase.start = now;
    }
    float f = v.yaw;
    // Takes the short way round: with a view yaw of 0 and an offset of 6.0 the goal becomes 6.28,
    // a small turn onwards instead of almost a full one back.
    if (std::fabs(f - m_yawOffset) > kPi) {
        f = kTwoPi - f;
    }
    if (f == m_yawOffsetEase.goal) {
        return;
    }
    // Taken as a length of time: an offset on the far side of the new goal
    // from the old one would otherwise give a negative one, and the ease
    // would swing about the goal without end.
    const float duration = std::fabs((f - m_yawOffset) / (f - m_yawOffsetEase.goal)) * rate;
    m_yawOffsetEase.from = m_yawOffset;
    m_yawOffsetEase.goal = f;
    m_yawOffsetEase.duration = std::isfinite(duration) ? duration : rate;
    m_yawOffsetEase.start = now;
}

// A negative number resets every view, and one past the last is ignored.
void CGCamera::ResetView(int32_t view) {
    if (view < 0) {
        for (uint32_t v = 0; v < MAX_CAMERA_VIEWS; ++v) {
            ResetView(int32_t(v));
        }
        return;
    }
    if (uint32_t(view) >= MAX_CAMERA_VIEWS) {
        return;
    }
    // View 0 has no settings; its null names are never looked up because the code below gives it
    // zeros.
    static const char* const kDistance[] = {nullptr, "cameraDistanceA", "cameraDistanceB", "cameraDistanceC",
                                            "cameraDistanceD"};
    static const char* const kAngle[] = {nullptr, "cameraAngleA", "cameraAngleB", "cameraAngleC", "cameraAngleD"};
    VIEW& v = m_views[view];
    v.distance = view == 0 ? 0.0f : CameraSetting(kDistance[view]);
    v.pitch = view == 0 ? 0.0f : CameraSetting(kAngle[view]) * kDegrees;
    v.yaw = 0.0f;
    if (uint32_t(view) == GetView()) {
        SetView(uint32_t(view));
    }
}

void CGCamera::SaveView(uint32_t view) {
    if (view == 0 || view >= MAX_CAMERA_VIEWS) {
        return;
    }
    // Stores the goals rather than the current values, so saving in the middle of an ease keeps
    // the place the camera is heading for.
    m_views[view] = VIEW{m_distanceEase.goal, m_pitchEase.goal, m_yawOffsetEase.goal};
}

void CGCamera::SetModeFreeLook() {
    // A repeated call must change nothing: it would otherwise hide the cursor again and move the
    // start yaw that DisableFreeLook measures from.
    if (IsFreeLook()) {
        return;
    }
    m_flags |= CAMERA_FREELOOK;
    CGUnit_C::NamePlateDisableCursorEvent(true);
    if (WorldFrameImports().hideCursor != nullptr) {
        WorldFrameImports().hideCursor();
    }
    EventSetMouseMode(MOUSE_MODE_RELATIVE, 0);
    CGWorldFrame::OnMouseModeRelative();
    SysMsgPrintf(SYSMSG_INFO, 4, "Camera FREELOOK");
    m_pitchEase.from = m_pitch;
    if (GetView() == 0) {
        if (CGObject_C* target = Lookup(m_target)) {
            // First person does not keep m_yaw up to date; without this the view would jump to an
            // old yaw as free look starts.
            m_yaw = target->GetFacing();
        }
    }
    m_freeLookStartYaw = m_yaw;
}

void CGCamera::DisableFreeLook(int keepOffset) {
    if (IsFreeLook()) {
        m_flags &= ~uint32_t(CAMERA_FREELOOK);
        CGUnit_C::NamePlateDisableCursorEvent(false);
        if (WorldFrameImports().showCursor != nullptr) {
            WorldFrameImports().showCursor();
        }
        EventSetMouseMode(MOUSE_MODE_NORMAL, 0);
        CGWorldFrame::OnMouseModeNormal();
        SysMsgPrintf(SYSMSG_INFO, 4, "Camera NORMAL");
    }
    // From here on the code runs even if free look was off: the distance goes to its goal without
    // easing.
    m_distance = m_distanceEase.goal;
    if (GetView() == 0) {
        m_playerFade = 0;
        return;
    }
    if (keepOffset) {
        // Adds the turn made during free look to the offset: started at yaw 1.0 and ended at 1.5,
        // a goal of 0 becomes 0.5. Value and goal are set alike, so nothing eases back.
        m_yawOffsetEase.goal = WrapAll(m_yawOffsetEase.goal + m_yaw - m_freeLookStartYaw);
        m_yawOffset = m_yawOffsetEase.goal;
    } else {
        if (CGObject_C* target = Lookup(m_target)) {
            CGUnit_C* unit = AsUnit(target);
            // The offset is taken from where the camera looks now, so the ease back to the view's
            // own yaw starts without a jump.
            m_yawOffset = WrapOnce(m_yaw - (unit != nullptr ? unit->GetSmoothFacing() : target->GetFacing()));
        }
        float a = m_views[GetView()].yaw;
        if (std::fabs(a - m_yawOffset) > kPi) {
            a = kTwoPi - a;
        }
        // A half turn takes the whole smoothing rate and a quarter turn half of it.
        m_yawOffsetEase.duration = std::fabs(m_yawOffset - a) / kPi * CameraSetting("cameraSmoothingRate");
        m_yawOffsetEase.from = m_yawOffset;
        m_yawOffsetEase.goal = a;
        m_yawOffsetEase.start = Now() != 0 ? Now() : 1;
    }
    // Keeps the pitch where the mouse left it; with the old goal in place a running ease would
    // draw it back.
    m_pitchEase.goal = m_pitch;
}

void CGCamera::UpdateFreeLookFacing(float dx, float dy) {
    float x = 0.0f, y = 0.0f;
    DDCToNDC(dx, dy, &x, &y);
    // A non-finite step is dropped here, since ClampPitch and WrapAll would turn it into a pitch
    // and yaw of 0.
    if (!std::isfinite(x) || !std::isfinite(y)) {
        return;
    }
    // 800 units across, or 600 down, make a quarter turn: x = 400 gives 0.785.
    float yawStep = x / 800.0f * 1.5707964f;
    const float pitchStep = y / 600.0f * 1.5707964f;
    const CVar* invertPitch = CVar::Lookup("mouseInvertPitch");
    const CVar* invertYaw = CVar::Lookup("mouseInvertYaw");
    m_pitch += invertPitch != nullptr && invertPitch->GetInt() != 0 ? -pitchStep : pitchStep;
    // Yaw inversion applies only outside view 0, while pitch inversion applies in every view.
    if (GetView() != 0 && invertYaw != nullptr && invertYaw->GetInt() != 0) {
        yawStep = -yawStep;
    }
    m_yaw -= yawStep;
    m_pitch = ClampPitch(m_pitch);
    m_yaw = WrapAll(m_yaw);
    if (InputControlExists()) {
        // The reverse of yaw = facing + offset in CalcThirdPerson: yaw 0.5 with offset 1.0 gives
        // -0.5, passed on as 5.78.
        float facing = m_yaw - m_yawOffset;
        CGInputControl::GetActive()->CameraTurnPlayer(Now(), facing < 0.0f ? facing + kTwoPi : facing, m_pitch, false);
    }
}

void CGCamera::SyncFreeLookFacing() {
    if (InputControlExists()) {
        float facing = m_yaw - m_yawOffset;
        CGInputControl::GetActive()->CameraTurnPlayer(Now(), facing < 0.0f ? facing + kTwoPi : facing, m_pitch, true);
    }
}

/// The angle comes from spell data: it is held to what a projection can
/// take (1 to 179 degrees).
void CGCamera::SetTelescope(int32_t degrees) {
    if (degrees != 0) {
        // The order matters: SetView refuses a change of view while the telescope flag is set, so
        // the view changes before the flag is set here, and after it is cleared below.
        SetView(0);
        m_pitch = 0.0f;
        m_fov = float(std::clamp(degrees, 1, 179)) * kDegrees;
        m_flags |= CAMERA_TELESCOPE;
    } else {
        m_fov = kCameraDefaultFov;
        m_flags &= ~uint32_t(CAMERA_TELESCOPE);
        SetView(1);
    }
}
