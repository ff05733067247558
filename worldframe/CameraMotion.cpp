// The game camera's timed motions, its world collision (the segment from
// the eye back to the camera, then the near plane swept towards the eye)
// and its shakes.

#include <cmath>
#include <cstdlib>

#include "base/String.h"
#include "db/ClientDB.h"
#include "events/Events.h"
#include "objects/Objects.h"
#include "world/World.h"
#include "worldframe/Camera.h"
#include "worldframe/InputControl.h"

using namespace NVeltrax;

// Turns time-stamped requests into camera movement in separate steps. StartMotion, StopMotion and
// Zoom only record bits and times; UpdateMotion later turns the elapsed milliseconds into new
// distance, yaw offset and pitch goals. CollideCameraWithWorld reads that distance and returns a
// shortened one without storing it, GetCameraDistance and RangeList finding how far back the near
// plane can stand. Shakes form a linked list the camera owns: AddShake puts one in front,
// RunShakes adds their sum to m_position and deletes those that are over, so it has to follow
// whatever computes the position.
struct CGCamera::SHAKE {
    SHAKE* next;
    CGCameraShakeType type;
    CGCameraDir direction;
    float amplitude;
    float frequency;
    float duration;
    float phase;
    float coefficient;
    uint32_t start;
};

// Static, so the console command switches collision for every camera at once; zero is off,
// anything else on.
int32_t CGCamera::s_clipCamera = 1;

namespace {

constexpr float kTwoPi = 6.28318531f;
constexpr float kDegrees = 0.017453292f;
constexpr float kTiny = 9.5367431640625e-07f;
// About -20 degrees: in views other than 0 the downward motion stops here instead of at
// -kCameraPitchLimit (-89 degrees).
constexpr float kThirdPersonLowestPitch = -0.3490658f;

}  // namespace

// A scheduledStop of 0 means no planned end: the motion runs until StopMotion. View 0 takes no
// motions.
void CGCamera::StartMotion(CAMERAMOTION motion, uint32_t time, uint32_t scheduledStop) {
    if (motion >= NUM_CAMERA_MOTIONS || GetView() == 0) {
        return;
    }
    // Two bits per motion: the lower says active, the upper says a stop is waiting. LEFT (3) uses
    // bits 6 and 7. Clearing both first lets a restart cancel a stop that UpdateMotion has not yet
    // handled.
    m_motionBits = (m_motionBits & ~(3u << (2 * motion))) | (1u << (2 * motion));
    m_motionLast[motion] = time;
    m_motionScheduledStop[motion] = scheduledStop;
}

// Only marks the stop. The active bit stays set so that the next UpdateMotion can still apply the
// travel between the last update and `time`, then clear both bits.
void CGCamera::StopMotion(CAMERAMOTION motion, uint32_t time) {
    if (motion >= NUM_CAMERA_MOTIONS || !IsMotionActive(motion)) {
        return;
    }
    m_motionStop[motion] = time;
    m_motionBits |= 2u << (2 * motion);
}

/// Zooms by whole units over the time the linear speed takes; a second zoom
/// the same way while one runs lengthens it.
void CGCamera::Zoom(uint32_t time, float units, bool in) {
    const CAMERAMOTION same = in ? CAMERA_MOTION_IN : CAMERA_MOTION_OUT;
    const CAMERAMOTION other = in ? CAMERA_MOTION_OUT : CAMERA_MOTION_IN;
    const float speed = CameraSetting("cameraLinearSpeed");
    // At the default 8.33 units a second one unit takes 1000 / 8.33, about 120 ms. The cap keeps
    // the conversion to uint32_t defined for very slow speeds or large unit counts.
    const double ms = speed > 0.0f ? 1000.0 * double(units) / double(speed) : 0.0;
    const uint32_t duration = std::isfinite(ms) && ms > 0.0 ? (ms < 4.0e9 ? uint32_t(ms) : 4000000000u) : 0u;
    // The opposite zoom ends here but keeps its travel up to `time`, applied at the next
    // UpdateMotion.
    StopMotion(other, time);
    // Moving the stop leaves m_motionLast alone, so time already run still counts: a stop at 1120
    // becomes 1240 after another 120 ms zoom.
    if (IsMotionActive(same) && m_motionScheduledStop[same] != 0) {
        m_motionScheduledStop[same] += duration;
        return;
    }
    StartMotion(same, time, duration != 0 ? time + duration : 0);
}

void CGCamera::UpdateMotion(uint32_t now) {
    const float linear = CameraSetting("cameraLinearSpeed");
    const float angular = CameraSetting("cameraAngularSpeed");
    for (uint32_t m = 0; m < NUM_CAMERA_MOTIONS; ++m) {
        if (!((m_motionBits >> (2 * m)) & 1u)) {
            continue;
        }
        // A zoom moves its units however long the frame: it stops at its
        // scheduled time, not at the frame's.
        if (m_motionScheduledStop[m] != 0 && int32_t(now - m_motionScheduledStop[m]) >= 0) {
            // With the last update at 1000, a stop at 1120 and a frame at 1130, the step covers
            // 120 ms, not 130. The signed difference in the test keeps working when the
            // millisecond clock wraps.
            m_motionStop[m] = m_motionScheduledStop[m];
            m_motionBits |= 2u << (2 * m);
        }
        int32_t dt;
        if ((m_motionBits >> (2 * m)) & 2u) {
            m_motionBits &= ~(3u << (2 * m));
            // A stop stamped before the last update gives zero rather than a step backwards.
            dt = std::max<int32_t>(0, int32_t(m_motionStop[m] - m_motionLast[m]));
        } else {
            dt = int32_t(now - m_motionLast[m]);
            // The start stamp can lie ahead of `now`; the motion then waits, with m_motionLast
            // unchanged, until the clock reaches it.
            if (dt < 0) {
                continue;
            }
            m_motionLast[m] = now;
        }
        const float s = float(dt) * 0.001f;
        switch (m) {
            // Each motion holds its goal at the limit it moves towards; a goal
            // already past the other limit is left to move back from there.
            case CAMERA_MOTION_IN:
            case CAMERA_MOTION_OUT:
                // An ease in progress owns the distance, so the step is dropped. m_motionLast has
                // already advanced, so the camera does not jump to make up for it afterwards. Yaw
                // offset and pitch follow the same rule.
                if (m_distanceEase.start == 0) {
                    float goal = m_distanceEase.goal;
                    if (m == CAMERA_MOTION_IN) {
                        goal = std::fmax(m_nearZ, goal - linear * s);
                    } else {
                        goal = std::fmin(kCameraMaxDistance, goal + linear * s);
                    }
                    m_distanceEase.goal = goal;
                    // Goal and value are set together; otherwise the two would disagree although
                    // no ease is running to close the gap.
                    m_distance = goal;
                }
                break;
            case CAMERA_MOTION_RIGHT:
            case CAMERA_MOTION_LEFT:
                if (m_yawOffsetEase.start == 0) {
                    float goal =
                        m_yawOffsetEase.goal + (m == CAMERA_MOTION_RIGHT ? 1.0f : -1.0f) * angular * s * kDegrees;
                    // One turn is added or taken off, enough while a step stays below a full
                    // circle: at 180 degrees a second, a frame shorter than two seconds.
                    if (goal > kTwoPi) {
                        goal -= kTwoPi;
                    } else if (goal < 0.0f) {
                        goal += kTwoPi;
                    }
                    m_yawOffsetEase.goal = goal;
                    m_yawOffset = goal;
                }
                break;
            default:
                if (m_pitchEase.start == 0) {
                    const float lowest = GetView() == 0 ? -kCameraPitchLimit : kThirdPersonLowestPitch;
                    // Pitch moves at a quarter of the angular speed: 45 degrees a second at the
                    // default 180.
                    const float step = angular * 0.25f * s * kDegrees;
                    float goal = m_pitchEase.goal;
                    if (m == CAMERA_MOTION_UP) {
                        goal = std::fmin(kCameraPitchLimit, goal + step);
                    } else {
                        goal = std::fmax(lowest, goal - step);
                    }
                    m_pitchEase.goal = goal;
                    m_pitch = goal;
                }
                break;
        }
    }
}

// Returns the distance at which the camera may stand behind `eye`; m_distance itself is not
// changed, so the camera can move out again once the obstacle is gone.
float CGCamera::CollideCameraWithWorld(const C3Vector& eye) {
    const float d = std::fmax(m_distance, m_distanceEase.goal);
    if (s_clipCamera == 0) {
        return d;
    }
    float result = d;
    if (d - m_nearZ > kTiny) {
        const C3Vector end = eye - Forward() * d;
        float t = 1.0f;
        C3Vector hit;
        // First the thin test: `t` is the hit's fraction of the way from the eye, so d = 10 and t
        // = 0.6 leave 6 units.
        const float b = CWorld::Intersect(&eye, &end, 0.0f, &hit, &t, 0x151) ? d * t : d;
        if (b <= kTiny) {
            result = b;
        } else {
            const float g = GetCameraDistance(b, eye);
            if (std::fabs(d - g) < kCameraEpsilon) {
                result = g;
            } else {
                // Any shortening, by the segment or by the near plane, also keeps a small gap to
                // the surface: 6 becomes about 5.89. Close to the eye the result stops at 0.
                result = g - 0.11111111f > 0.0f ? g - 0.11111111f : 0.0f;
            }
        }
    }
    // The tests used the larger of current and goal distance. While an ease outwards is running,
    // the result must not run ahead of the distance reached so far.
    return std::fmin(result, m_distance);
}

// Sweeps the near plane from the camera to the eye and returns the largest distance found free of
// facets, or `distance` unchanged when nothing is in the way.
float CGCamera::GetCameraDistance(float distance, const C3Vector& eye) {
    const C3Vector camera = eye - Forward() * distance;
    const CWFrustum view(camera, camera + Forward(), Up(), m_fov * 57.29578f, m_aspect, m_nearZ, m_farZ);
    // Length of the sweep: the near plane starts m_nearZ in front of the camera, so this much
    // further brings it to the eye.
    const float k = distance - m_nearZ;
    if (!(k > kTiny)) {
        return distance;
    }
    // A box with the near plane's four corners at the camera end and the same corners moved up to
    // the eye. Depth in it runs from 0 at the camera to 1 at the eye.
    C3Vector corners[8];
    for (uint32_t i = 0; i < 4; ++i) {
        corners[i] = view.Corner(i);
        corners[i + 4] = view.Corner(i) + Forward() * k;
    }
    const CWFrustum volume(corners);
    CWFacetData facets;
    uint32_t resultFlags = 0;
    if (!CWorld::GetFacets(volume, &facets, 0x161, &resultFlags) || facets.facets.Count() == 0) {
        return distance;
    }
    C44Matrix transform;
    if (!CWorld::NDCXform(corners, transform, false)) {
        return distance;
    }
    RangeList free;
    bool removed = false;
    for (uint32_t i = 0; i < facets.facets.Count(); ++i) {
        C3Vector points[3];
        for (uint32_t v = 0; v < 3; ++v) {
            points[v] = (facets.facets[i].vertices[v] - corners[0]) * transform;
        }
        C3Vector** clipped = nullptr;
        uint32_t count = 0;
        if (!CWorld::NDCClip(points, 3, clipped, count)) {
            continue;
        }
        float zmin = 3.4028235e+38f, zmax = 1.1754944e-38f;
        for (uint32_t c = 0; c < count; ++c) {
            zmin = std::fmin(zmin, clipped[c]->z);
            zmax = std::fmax(zmax, clipped[c]->z);
        }
        // Each clipped facet blocks the depths it spans. With no points left after clipping, zmin
        // stays above zmax and nothing is removed.
        if (zmin < zmax) {
            free.RemoveRange(zmin, zmax);
            removed = true;
        }
    }
    if (!removed) {
        return distance;
    }
    // Picks the free range nearest the camera that is wider than the gap. With distance 10, nearZ
    // 0.1 and depths 0 to 0.3 blocked, k is 9.9, f is about 0.311 and the result about 6.92. If no
    // range is wide enough, f = 1 gives m_nearZ.
    const float step = 0.11111111f / k;
    float f = 1.0f;
    for (uint32_t r = 0; r < free.count; ++r) {
        if (free.high[r] - free.low[r] > step) {
            f = free.low[r] + step;
            break;
        }
    }
    return distance - f * k;
}

/// Takes the open interval (from, to) out of the set, at most four ranges kept.
void RangeList::RemoveRange(float from, float to) {
    // Each pass deals with one range and, if the interval reaches beyond it, goes on from that
    // range's old end. Taking (0.1, 0.5) from [0, 0.2] and [0.4, 1] leaves [0, 0.1] and [0.5, 1].
    for (uint32_t guard = 0; guard < 8; ++guard) {
        uint32_t i = 0;
        while (i < count && from >= high[i]) {
            ++i;
        }
        if (i == count || to <= low[i]) {
            return;
        }
        if (from <= low[i]) {
            if (to < high[i]) {
                low[i] = to;
                return;
            }
            const float oldHigh = high[i];
            for (uint32_t j = i; j + 1 < count; ++j) {
                low[j] = low[j + 1];
                high[j] = high[j + 1];
            }
            --count;
            if (!(to > oldHigh)) {
                return;
            }
            from = oldHigh;
            continue;
        }
        if (to >= high[i]) {
            const float oldHigh = high[i];
            high[i] = from;
            if (!(to > oldHigh)) {
                return;
            }
            from = oldHigh;
            continue;
        }
        // The interval splits range i.
        const float right = high[i];
        high[i] = from;
        // No slot is left for the right-hand part, so it is given up. That loses free space near
        // the eye but never marks a blocked depth as free.
        if (i == 3) {
            return;
        }
        const uint32_t last = count < 4 ? count : 3;
        for (uint32_t j = last; j > i + 1; --j) {
            low[j] = low[j - 1];
            high[j] = high[j - 1];
        }
        low[i + 1] = to;
        high[i + 1] = right;
        count = count < 4 ? count + 1 : 4;
        return;
    }
}

void CGCamera::AddShake(CGCameraShakeType type, CGCameraDir direction, float amplitude, float frequency, float duration,
                        float phase, float coefficient) {
    // A NaN here would make the expiry test in RunShakes false for good and spread into
    // m_position.
    if (!std::isfinite(amplitude) || !std::isfinite(frequency) || !std::isfinite(duration) || !std::isfinite(phase) ||
        !std::isfinite(coefficient)) {
        return;
    }
    auto* shake = new SHAKE{m_shakes, type, direction, amplitude, frequency, duration, phase, coefficient, 0};
    shake->start = EventGetTime();
    m_shakes = shake;
}

/// Felt up to 80 units from the camera, undiminished within 9.
void CGCamera::AddShake(int32_t shakeId, const C3Vector& position) {
    const CameraShakesRec* rec = g_cameraShakesDB.GetRecord(shakeId);
    if (rec == nullptr) {
        return;
    }
    const float d2 = (position - m_position).SquaredMag();
    // Compares squares, 6400 being 80 squared; written negated so that a NaN distance is refused
    // too.
    if (!(d2 <= 6400.0f)) {
        return;
    }
    float amplitude = rec->m_Amplitude * 0.027777778f;
    if (d2 > 81.0f) {
        // Each further 9 units leave 70 percent: a factor of 0.7 at 18 units, 0.24 at 45 and about
        // 0.06 at 80.
        amplitude *= std::pow(0.699999988079071f, (std::sqrt(d2) - 9.0f) / 9.0f);
    }
    AddShake(CGCameraShakeType(rec->m_ShakeType), CGCameraDir(rec->m_Direction), amplitude, rec->m_Frequency,
             rec->m_Duration, rec->m_Phase, rec->m_Coefficient);
}

void CGCamera::RunShakes() {
    if (m_shakes == nullptr) {
        return;
    }
    CGObject_C* target = m_target != 0 ? OBJECT_PTR(m_target) : nullptr;
    // Without a unit as target the list is left alone. Ages come from the clock, so shakes that
    // ran out meanwhile are deleted at the next full run.
    if (target == nullptr || !target->IsA(TYPE_UNIT)) {
        return;
    }
    const float facing = static_cast<CGUnit_C*>(target)->GetSmoothFacing();
    const uint32_t now = EventGetTime();
    C3Vector sum;
    // `link` addresses the pointer that leads to the current shake, so removing the first one
    // needs no special case.
    for (SHAKE** link = &m_shakes; *link != nullptr;) {
        SHAKE* s = *link;
        // Phase is in seconds and counts towards the duration: phase 0.25 with duration 1 lasts
        // 0.75 seconds.
        const float t = s->phase + float(int32_t(now - s->start)) / 1000.0f;
        if (t >= s->duration) {
            *link = s->next;
            delete s;
            continue;
        }
        float v = s->amplitude * std::sin(6.2831855f * s->frequency * t);
        if (s->type == CAMERASHAKE_DAMPED) {
            v *= std::exp(-s->coefficient * t);
        }
        // Forward and side follow the target's facing, not the camera's. An unknown direction
        // moves nothing but still expires.
        if (s->direction == CAMERADIR_FORWARD) {
            sum = sum + C3Vector(v * std::cos(facing), v * std::sin(facing), 0.0f);
        } else if (s->direction == CAMERADIR_SIDE) {
            sum = sum + C3Vector(v * std::cos(facing + 1.5707964f), v * std::sin(facing + 1.5707964f), 0.0f);
        } else if (s->direction == CAMERADIR_UP) {
            sum = sum + C3Vector(0.0f, 0.0f, v);
        }
        link = &s->next;
    }
    m_position = m_position + sum;
}

uint32_t CGCamera::ShakeCount() const {
    uint32_t n = 0;
    for (const SHAKE* s = m_shakes; s != nullptr; s = s->next) {
        ++n;
    }
    return n;
}

void CGCamera::FreeShakes() {
    while (m_shakes != nullptr) {
        SHAKE* s = m_shakes;
        m_shakes = s->next;
        delete s;
    }
}

/// "cameraClip [0|1]": world collision of the camera on or off (toggles without an argument).
int CGCamera::CCommand_CameraClip(const char*, const char* arguments) {
    if (arguments != nullptr && arguments[0] != '\0') {
        s_clipCamera = QStrToInt(arguments);
    } else {
        s_clipCamera = s_clipCamera == 0 ? 1 : 0;
    }
    return 1;
}
