// Movement input control: the control word, the four derivations of the
// mover's movement from it, mouse look and its click test, and the
// movement script functions the key bindings call.

#include "worldframe/InputControl.h"

#include <cmath>
#include <lua.hpp>

#include "base/Bytes.h"
#include "base/os/System.h"
#include "events/Events.h"
#include "gx/Gx.h"
#include "objects/Objects.h"
#include "ui/FrameScript.h"
#include "worldframe/WorldFrame.h"

using namespace NVeltrax;

namespace {

// Turns key bindings, mouse buttons and joystick state into start and stop calls on the unit being
// moved. Script functions and the joystick poll change bits through SetControlBit and
// UnsetControlBit; when these report a change, the caller runs UpdatePlayer, which compares the
// held bits with the bits for motions already started and sends only the difference. The look bits
// also switch the camera's free look and time the press, so that the release can be judged click
// or drag. The control-bit functions do nothing until InputControlInitialize has made the one
// shared object.
constexpr float kEpsilon = 2.384185791015625e-07f;
constexpr float kPi = 3.14159265f;

// Owned here: null before InputControlInitialize and again after InputControlDestroy, so users of
// GetActive test it first.
CGInputControl* s_inputControl = nullptr;

uint32_t Now() { return EventGetTime(); }

// Null when there is no mover guid, no object manager, no such object, or the object is not a
// unit; the type test must come before the downcast.
CGUnit_C* ActiveMover() {
    if (CGUnit_C::m_activeMover == 0 || ClntObjMgrGetCurrent() == nullptr) {
        return nullptr;
    }
    CGObject_C* object = OBJECT_PTR(CGUnit_C::m_activeMover);
    return object != nullptr && object->IsA(TYPE_UNIT) ? static_cast<CGUnit_C*>(object) : nullptr;
}

// Movement requests never go back before the movement pass's last time.
uint32_t NotBeforeLastUpdate(uint32_t time) {
    uint32_t last = 0;
    // The signed difference keeps the order right when the 32-bit clock wraps: last 5 and time
    // 0xFFFFFFFB differ by 10, so last counts as later although its plain value is smaller.
    if (MovementGetLastUpdateTime(&last) && int32_t(last - time) > 0) {
        return last;
    }
    return time;
}

// An attached spline alone does not block the client: with flag 0x4 set it counts the same as no
// spline.
bool OnRunningSpline(const CGUnit_C* unit) {
    return unit->m_move.m_spline != nullptr && !(unit->m_move.m_spline->flags & 0x4);
}

// Whether the mover takes start requests now (the animation test optional).
bool CanAct(const CGUnit_C* mover, int allowed, bool animation) {
    // Health is read as signed, so zero and values with the top bit set both count as not alive.
    return allowed != 0 && int32_t(mover->GetUnitField(UNIT_FIELD_HEALTH)) > 0 && mover->IsClientControlled() &&
           !OnRunningSpline(mover) && !(animation && mover->AnimSuppressesMovement());
}

// A stop only reaches a mover the client still moves.
bool CanStop(const CGUnit_C* mover) { return mover->IsClientControlled() && !OnRunningSpline(mover); }

// Null without a world frame; callers then skip the camera work but still change their bits.
CGCamera* Camera() { return CGWorldFrame::s_currentWorldFrame != nullptr ? CGWorldFrame::GetActiveCamera() : nullptr; }

void Tutorial(uint32_t which) {
    if (WorldFrameImports().flagTutorial != nullptr) {
        WorldFrameImports().flagTutorial(which);
    }
}

// Gives 1 or 0, not -1. Callers rule out zero first, so 0 means the negative direction: backward,
// right or down.
int Sign(int d) { return d > 0 ? 1 : 0; }

// Joystick state: the open handle, the last buttons, the look rates, the
// turn rate and the throttle speed.
struct JoystickState {
    // -1 means no open joystick, and OnUpdate then does nothing.
    int handle = -1;
    int buttons = 0;
    float lookX = 0.0f;
    float lookY = 0.0f;
    float turnRate = 0.0f;
    float speed = 0.0f;
};
JoystickState s_joystick;

// Deflection up to and including 8191, a quarter of the range, does not turn.
constexpr int kTurnDeadZone = 8191;
constexpr int kAxisMax = 32767;

// Look speed by axis deflection: row n starts at 2048 n - 1 (row 0 at 0);
// rows 0 to 3 stand still, row n beyond has x (n - 3) * 0.5 * 512 / 6 and
// y (n - 3) * 0.5 * 192 / 6.
struct LookSpeedRow {
    int threshold;
    float x;
    float y;
};
// Row 4 starts at 8191 with x 1 * 0.5 * 512 / 6 = 42.67 and y 16; row 15 starts at 30719 with x
// 512 and y 192.
constexpr LookSpeedRow LookRow(int n) {
    return LookSpeedRow{n == 0 ? 0 : 2048 * n - 1, n < 4 ? 0.0f : float(n - 3) * 0.5f * 512.0f / 6.0f,
                        n < 4 ? 0.0f : float(n - 3) * 0.5f * 192.0f / 6.0f};
}
constexpr LookSpeedRow kLookSpeed[16] = {LookRow(0),  LookRow(1),  LookRow(2),  LookRow(3),
                                         LookRow(4),  LookRow(5),  LookRow(6),  LookRow(7),
                                         LookRow(8),  LookRow(9),  LookRow(10), LookRow(11),
                                         LookRow(12), LookRow(13), LookRow(14), LookRow(15)};

// Picks the last row whose threshold is reached, which relies on the thresholds rising. 10000 lies
// between row 4 (8191) and row 5 (10239), so it gets row 4; anything below 2047 stays on row 0.
const LookSpeedRow& LookSpeedFor(int magnitude) {
    int row = 0;
    for (int n = 1; n < 16; ++n) {
        if (kLookSpeed[n].threshold <= magnitude) {
            row = n;
        }
    }
    return kLookSpeed[row];
}

// `current` moved towards `target` by at most `step`.
float Approach(float current, float target, float step) {
    // From 10 towards 42 by 1 gives 11; towards 10.5 it gives 10.5 exactly, so the value lands on
    // the target without overshooting.
    if (target > current + step) {
        return current + step;
    }
    if (target < current - step) {
        return current - step;
    }
    return target;
}

// An axis reading of -32768 would negate to one more than kAxisMax; the clamp keeps ratios to
// kAxisMax at 1 or below on the negative side.
int Magnitude(int v) { return v < 0 ? (v < -kAxisMax ? kAxisMax : -v) : v; }

// Finds the player by its own guid, where ActiveMover goes by m_activeMover. OnUpdate sends rates
// and speeds to this unit, while its control bits reach the active mover through UpdatePlayer.
CGUnit_C* ActivePlayer() {
    if (ClntObjMgrGetCurrent() == nullptr) {
        return nullptr;
    }
    const uint64_t guid = ClntObjMgrGetActivePlayer();
    CGObject_C* object = guid != 0 ? OBJECT_PTR(guid) : nullptr;
    return object != nullptr && object->IsA(TYPE_UNIT) ? static_cast<CGUnit_C*>(object) : nullptr;
}

// Only the first character counts: "1" and "10" both enable, while null, empty or "0" disables.
// Enabling again with a joystick open keeps its handle and state.
bool JoystickCallback(CVar*, const char*, const char* value, void*) {
    if (value == nullptr || value[0] != '1') {
        if (s_joystick.handle != -1) {
            OsCloseJoystick(s_joystick.handle);
        }
        // The fresh record sets the handle back to -1, so disabling twice closes the joystick
        // once.
        s_joystick = JoystickState{};
    } else if (s_joystick.handle == -1) {
        s_joystick = JoystickState{};
        s_joystick.handle = OsOpenJoystick(0);
    }
    return true;
}

}  // namespace

void InputControlInitialize() {
    // A repeated call leaves the live object and its held bits alone and does not register the
    // variable again.
    if (s_inputControl != nullptr) {
        return;
    }
    CVar::Register("Joystick", "enable joystick control", 0, "0", JoystickCallback, CATEGORY_DEFAULT, false, nullptr);
    s_inputControl = new CGInputControl();
    s_inputControl->m_resetTime = Now();
}

void InputControlDestroy() {
    // Closed before the record is reset, because the record holds the handle needed to close it. A
    // second call finds -1 and null and does nothing.
    if (s_joystick.handle != -1) {
        OsCloseJoystick(s_joystick.handle);
    }
    s_joystick = JoystickState{};
    delete s_inputControl;
    s_inputControl = nullptr;
}

bool InputControlExists() { return s_inputControl != nullptr; }

CGInputControl* CGInputControl::GetActive() { return s_inputControl; }

void CGInputControl::Reset() {
    // Clears the motion bits along with the key bits and sends no stop request itself. A held look
    // ends here as on a normal release, click test included.
    UnsetControlBit(~0u, 0);
    m_resetTime = Now();
}

// Returns 0 when all the given bits are already held, so a repeated press causes no update; on 1
// the caller is expected to run UpdatePlayer.
int CGInputControl::SetControlBit(uint32_t bit) {
    if ((m_controlBits & bit) == bit) {
        return 0;
    }
    // Only the first look button starts the measurement. A second one pressed during the look
    // keeps the travel and start time, so the click test covers the whole hold.
    if (!(m_controlBits & INPUTCONTROL_LOOKBITS) && (bit & INPUTCONTROL_LOOKBITS)) {
        m_mouseTravelX = 0.0f;
        m_mouseTravelY = 0.0f;
        m_lookStartTime = Now();
        if (CGCamera* camera = Camera()) {
            camera->EnableFreeLook();
        }
    }
    m_controlBits |= bit;
    // Autorun counts as +1 in MovePlayer's sum, so left on it would cancel a held backward key: 1
    // - 1 = 0.
    if (bit & (INPUTCONTROL_FORWARD | INPUTCONTROL_BACKWARD)) {
        m_controlBits &= ~uint32_t(INPUTCONTROL_AUTORUN);
    }
    // Tests the whole word, not just the new bit, because the two buttons arrive in separate
    // calls. It also means that switching autorun on while both are held drops it again at once.
    if ((m_controlBits & INPUTCONTROL_TURNORACTION) && (m_controlBits & INPUTCONTROL_CAMERAORSELECT)) {
        m_controlBits &= ~uint32_t(INPUTCONTROL_AUTORUN);
    }
    if (bit & (INPUTCONTROL_FORWARD | INPUTCONTROL_BACKWARD)) {
        Tutorial(1);
    }
    if (bit & INPUTCONTROL_LOOKBITS) {
        Tutorial(2);
        // A look button joining another is no click for either. With 0x4 held and 0x1 pressed, the
        // word's look bits are 0x5, which differ from 0x1, so the pending click is dropped.
        if ((m_controlBits & INPUTCONTROL_LOOKBITS) != (bit & INPUTCONTROL_LOOKBITS)) {
            m_pendingClick = 0;
        }
    }
    return 1;
}

bool CGInputControl::IsClick(uint32_t now) const {
    // Unsigned subtraction stays right when the clock wraps. Held 150, any travel is a click; held
    // 500, travel must stay below 8 on both axes; from 800 on it is no click.
    const uint32_t held = now - m_lookStartTime;
    return held < 800 && ((m_mouseTravelX < 8.0f && m_mouseTravelY < 8.0f) || held < 200);
}

// Returns 1 if at least one of the given bits was held; those not held are ignored.
int CGInputControl::UnsetControlBit(uint32_t bits, int keepOffset) {
    if (!(m_controlBits & bits)) {
        return 0;
    }
    const uint32_t look = m_controlBits & INPUTCONTROL_LOOKBITS;
    // Look ends with the last look bit. From 0x5, releasing 0x1 leaves 0x4 and free look goes on;
    // releasing 0x4 then ends it.
    const bool endsLook = look != 0 && (look & ~bits) == 0;
    if (endsLook) {
        if (CGCamera* camera = Camera()) {
            // CameraCanTurnPlayer needs both free look and the turn-or-action bit, so a facing
            // handed on through CameraTurnPlayer can take effect only before the next call and the
            // clearing below.
            camera->SyncFreeLookFacing();
            camera->DisableFreeLook(keepOffset);
        }
    }
    m_controlBits &= ~bits;
    if (!endsLook) {
        return 1;
    }
    const uint32_t now = Now();
    if (!IsClick(now)) {
        m_pendingClick = 0;
    } else if (m_pendingClick != 0 && CGWorldFrame::s_currentWorldFrame != nullptr) {
        // ControlBit stored 1 for camera-or-select and 2 for turn-or-action. The look bits are
        // already cleared when the action runs.
        CGWorldFrame::s_currentWorldFrame->PerformDefaultAction(
            m_pendingClick == 1 ? MOUSE_BUTTON_LEFT : MOUSE_BUTTON_RIGHT, now);
    }
    return 1;
}

void CGInputControl::ReleaseMouseLook() {
    // Without the click: a press the window never saw the end of is no click.
    m_pendingClick = 0;
    UnsetControlBit(INPUTCONTROL_LOOKBITS, 0);
    m_pendingClick = 0;
    // Runs even if no bit changed. Forward motion from both buttons and strafing on the turn keys
    // depend on the look bits, so they must be derived again.
    UpdatePlayer(Now(), 1);
}

// Moving and strafing share one gate, turning and pitching another, so a rooted mover can still
// turn. Without an active mover the bits stay as they are.
void CGInputControl::UpdatePlayer(uint32_t time, int allowed) {
    CGUnit_C* mover = ActiveMover();
    if (mover == nullptr) {
        return;
    }
    time = NotBeforeLastUpdate(time);
    const bool act = CanAct(mover, allowed, true);
    const uint32_t moveFlags = mover->m_move.m_moveFlags;
    const bool canMove = act && !(moveFlags & (0x200 | MOVEFLAG_ROOT));
    const bool canTurn = act && !(mover->GetUnitFlags() & 0x40000);
    if (!canMove && !canTurn) {
        mover->ClearTrackingTarget(false, false);
    }
    if (canMove) {
        MovePlayer(time, mover);
        StrafePlayer(time, mover);
    } else {
        if (m_controlBits & INPUTCONTROL_MOVING) {
            // The stop goes out only if the client still drives the mover, but the motion bit is
            // cleared either way; left set, it would make the next permitted update take the
            // motion as already running.
            if (CanStop(mover)) {
                mover->OnMoveStopLocal(time);
            }
            m_controlBits &= ~uint32_t(INPUTCONTROL_MOVING);
        }
        if (m_controlBits & INPUTCONTROL_STRAFING) {
            if (CanStop(mover)) {
                mover->OnStrafeStopLocal(time);
            }
            m_controlBits &= ~uint32_t(INPUTCONTROL_STRAFING);
        }
        // Held key bits survive the block, so their motion resumes on the next permitted update;
        // autorun does not and must be switched on again.
        m_controlBits &= ~uint32_t(INPUTCONTROL_AUTORUN);
    }
    if (canTurn) {
        TurnPlayer(time, mover);
        // Reads the flags afresh rather than from moveFlags, since the move and strafe calls above
        // may have changed them.
        if (mover->m_move.m_moveFlags & MOVEFLAG_SWIMMING) {
            PitchPlayer(time, mover);
        }
    } else {
        if (m_controlBits & INPUTCONTROL_TURNING) {
            if (CanStop(mover)) {
                mover->OnTurnStopLocal(time);
            }
            m_controlBits &= ~uint32_t(INPUTCONTROL_TURNING);
        }
        if (m_controlBits & INPUTCONTROL_PITCHING) {
            if (CanStop(mover)) {
                mover->OnPitchStopLocal(time);
            }
            m_controlBits &= ~uint32_t(INPUTCONTROL_PITCHING);
        }
    }
}

void CGInputControl::MovePlayer(uint32_t time, CGUnit_C* mover) {
    const uint32_t b = m_controlBits;
    // Forward sources add and backward subtracts: forward and backward together give 1 - 1 = 0,
    // and so do both mouse buttons with backward, which ends in the stop branch.
    const int d = ((b & INPUTCONTROL_AUTORUN) ? 1 : 0) + ((b & INPUTCONTROL_FORWARD) ? 1 : 0) +
                  ((b & INPUTCONTROL_TURNORACTION) && (b & INPUTCONTROL_CAMERAORSELECT) ? 1 : 0) -
                  ((b & INPUTCONTROL_BACKWARD) ? 1 : 0);
    if (d != 0) {
        // A mover that is not standing is stood up before the start request.
        if (mover->GetStandState() != 0) {
            mover->ChangeStandState(0);
        }
        if (!(m_controlBits & INPUTCONTROL_MOVING)) {
            mover->OnMoveStartLocal(time, Sign(d));
            m_controlBits |= INPUTCONTROL_MOVING;
        }
    } else if (m_controlBits & INPUTCONTROL_MOVING) {
        mover->OnMoveStopLocal(time);
        m_controlBits &= ~uint32_t(INPUTCONTROL_MOVING);
    }
}

void CGInputControl::StrafePlayer(uint32_t time, CGUnit_C* mover) {
    const uint32_t b = m_controlBits;
    int d = ((b & INPUTCONTROL_STRAFELEFT) ? 1 : 0) - ((b & INPUTCONTROL_STRAFERIGHT) ? 1 : 0);
    // With turn-or-action held the turn keys strafe. Strafe left plus turn left gives 2, sent as
    // direction 1; strafe left plus turn right gives 0 and stops.
    if (b & INPUTCONTROL_TURNORACTION) {
        d += ((b & INPUTCONTROL_TURNLEFT) ? 1 : 0) - ((b & INPUTCONTROL_TURNRIGHT) ? 1 : 0);
    }
    if (d != 0) {
        if (mover->GetStandState() != 0) {
            mover->ChangeStandState(0);
        }
        if (!(m_controlBits & INPUTCONTROL_STRAFING)) {
            mover->OnStrafeStartLocal(time, Sign(d));
            m_controlBits |= INPUTCONTROL_STRAFING;
        }
    } else if (m_controlBits & INPUTCONTROL_STRAFING) {
        mover->OnStrafeStopLocal(time);
        m_controlBits &= ~uint32_t(INPUTCONTROL_STRAFING);
    }
}

void CGInputControl::TurnPlayer(uint32_t time, CGUnit_C* mover) {
    // While this button is held the camera sets the facing and the turn keys belong to
    // StrafePlayer.
    if (m_controlBits & INPUTCONTROL_TURNORACTION) {
        return;
    }
    const int d =
        ((m_controlBits & INPUTCONTROL_TURNLEFT) ? 1 : 0) - ((m_controlBits & INPUTCONTROL_TURNRIGHT) ? 1 : 0);
    if (d != 0) {
        // Unlike moving, turning does not stand the mover up; it just does not start until the
        // mover stands. Stopping has no such condition.
        if (mover->GetStandState() == 0 && !(m_controlBits & INPUTCONTROL_TURNING)) {
            mover->OnTurnStartLocal(time, Sign(d));
            m_controlBits |= INPUTCONTROL_TURNING;
        }
    } else if (m_controlBits & INPUTCONTROL_TURNING) {
        mover->OnTurnStopLocal(time);
        m_controlBits &= ~uint32_t(INPUTCONTROL_TURNING);
    }
}

// UpdatePlayer calls this only for a swimming mover that may turn. No stand state is required.
void CGInputControl::PitchPlayer(uint32_t time, CGUnit_C* mover) {
    if (m_controlBits & INPUTCONTROL_TURNORACTION) {
        return;
    }
    const int d = ((m_controlBits & INPUTCONTROL_PITCHUP) ? 1 : 0) - ((m_controlBits & INPUTCONTROL_PITCHDOWN) ? 1 : 0);
    if (d != 0) {
        if (!(m_controlBits & INPUTCONTROL_PITCHING)) {
            mover->OnPitchStartLocal(time, Sign(d));
            m_controlBits |= INPUTCONTROL_PITCHING;
        }
    } else if (m_controlBits & INPUTCONTROL_PITCHING) {
        mover->OnPitchStopLocal(time);
        m_controlBits &= ~uint32_t(INPUTCONTROL_PITCHING);
    }
}

bool CGInputControl::CameraCanTurnPlayer() const {
    CGUnit_C* mover = ActiveMover();
    CGCamera* camera = Camera();
    // The target test keeps a camera that follows another unit from turning the mover, and the
    // last test lets only turn-or-action steer; the other look bits move the camera alone.
    return mover != nullptr && camera != nullptr && int32_t(mover->GetUnitField(UNIT_FIELD_HEALTH)) > 0 &&
           mover->IsClientControlled() && !OnRunningSpline(mover) && !(mover->GetUnitFlags() & 0x40000) &&
           mover->GetStandState() == 0 && camera->GetTarget() == mover->GetGUID() && camera->IsFreeLook() &&
           (m_controlBits & INPUTCONTROL_TURNORACTION);
}

void CGInputControl::CameraTurnPlayer(uint32_t time, float facing, float pitch, bool smoothOnly) {
    // Passing this test also proves that there is an active mover, which is why the pointer below
    // is used without a null check.
    if (!CameraCanTurnPlayer() || !std::isfinite(facing) || !std::isfinite(pitch)) {
        return;
    }
    CGUnit_C* mover = ActiveMover();
    // The smooth path sets the facing on the mover without a timed request and leaves the keyed
    // motion bits alone.
    if (smoothOnly) {
        mover->SetSmoothFacing(facing);
        return;
    }
    time = NotBeforeLastUpdate(time);
    mover->OnSetRawFacingLocal(time, facing);
    // Camera and mover pitch have opposite signs: camera 0.3 becomes mover -0.3.
    mover->OnSetPitchLocal(time, -pitch);
    // The facing and pitch just set replace keyed turning and pitching. With the bits cleared, a
    // key still held starts its motion anew once the button is released.
    m_controlBits &= ~uint32_t(INPUTCONTROL_TURNING | INPUTCONTROL_PITCHING);
}

/// Only while a mouse-look button is held: with none held nothing drags,
/// whatever the last press left behind.
bool CGInputControl::IsMouseDragMoving() const {
    // The mouse must have moved in this frame or the one before, so holding it still ends the drag
    // even with the button down.
    return (m_controlBits & INPUTCONTROL_LOOKBITS) != 0 && !IsClick(Now()) &&
           GxPerfCounter(GxPerf_FrameNumber) - m_lastMoveFrame <= 1;
}

void CGInputControl::OnMouseMoveRel(const CMouseEvent& event) {
    if (m_controlBits == 0) {
        return;
    }
    // A single NaN would stay in the sums and fail the travel test until the next look starts.
    // Absolute values make wiggling count: +5 then -5 is a travel of 10.
    if (std::isfinite(event.data.x) && std::isfinite(event.data.y)) {
        m_mouseTravelX += std::fabs(event.data.x);
        m_mouseTravelY += std::fabs(event.data.y);
    }
    m_lastMoveFrame = GxPerfCounter(GxPerf_FrameNumber);
    if (CGCamera* camera = Camera()) {
        camera->UpdateFreeLookFacing(event.data.x, event.data.y);
    }
}

void CGInputControl::OnUpdate(float seconds) {
    if (s_joystick.handle == -1) {
        return;
    }
    CGUnit_C* player = ActivePlayer();
    if (player == nullptr) {
        return;
    }
    // A zero frame time makes the look targets 0, so the look rates ease back towards rest.
    if (!std::isfinite(seconds)) {
        seconds = 0.0f;
    }
    const uint32_t now = Now();
    const int handle = s_joystick.handle;

    // 1. Buttons: the first holds turn-or-action (mouse look), the second
    // moves forward.
    const int buttons = OsGetButtonState(handle);
    if (buttons != s_joystick.buttons) {
        // Only changed buttons are handled, so a resting joystick does not clear bits that keys
        // hold. From 0x1 to 0x3 the change is 0x2, and just forward is set.
        const int changed = buttons ^ s_joystick.buttons;
        const struct {
            int button;
            uint32_t bit;
        } map[] = {{0x1, INPUTCONTROL_TURNORACTION}, {0x2, INPUTCONTROL_FORWARD}};
        for (const auto& entry : map) {
            if (!(changed & entry.button)) {
                continue;
            }
            const int moved = (buttons & entry.button) ? SetControlBit(entry.bit) : UnsetControlBit(entry.bit, 0);
            if (moved) {
                UpdatePlayer(now, 1);
            }
        }
        s_joystick.buttons = buttons;
    }

    if (buttons & 0x1) {
        // 2. Looking around with the stick.
        float* rates[2] = {&s_joystick.lookX, &s_joystick.lookY};
        for (int axis = 0; axis < 2; ++axis) {
            const int v = OsGetAxisState(handle, axis);
            const LookSpeedRow& row = LookSpeedFor(Magnitude(v));
            // The target is the look distance for this frame: full right at 0.02 seconds gives 512
            // * 0.02 = 10.24, reached from rest in 11 updates at 1 per update.
            float target = seconds * (axis == 0 ? row.x : row.y);
            if (v < 0) {
                target = -target;
            }
            *rates[axis] = Approach(*rates[axis], target, 1.0f);
        }
        if (CGCamera* camera = Camera()) {
            camera->UpdateFreeLookFacing(s_joystick.lookX, -s_joystick.lookY);
        }
    } else {
        // 3. Turning from the x axis past the dead zone.
        const int v = OsGetAxisState(handle, 0);
        const int magnitude = Magnitude(v);
        if (magnitude > kTurnDeadZone) {
            // Rises evenly from 0 at the edge of the dead zone to pi at full deflection: 20479
            // gives 12288 / 24576, half of pi.
            const float rate = kPi * float(magnitude - kTurnDeadZone) / float(kAxisMax - kTurnDeadZone);
            if (std::fabs(s_joystick.turnRate - rate) >= kEpsilon) {
                s_joystick.turnRate = Approach(s_joystick.turnRate, rate, 0.31415927f);
                player->OnTurnRateChangeCheat(now, rate);
            }
            const uint32_t clear = v > 0 ? INPUTCONTROL_TURNLEFT : INPUTCONTROL_TURNRIGHT;
            const uint32_t set = v > 0 ? INPUTCONTROL_TURNRIGHT : INPUTCONTROL_TURNLEFT;
            // The opposite bit goes first, with its own update, so a running turn is stopped
            // before the new one starts. With both bits set TurnPlayer would get 1 - 1 = 0.
            if (UnsetControlBit(clear, 0)) {
                UpdatePlayer(now, 1);
            }
            if (SetControlBit(set)) {
                UpdatePlayer(now, 1);
            }
        } else if (s_joystick.turnRate != 0.0f) {
            s_joystick.turnRate = 0.0f;
            player->OnTurnRateChangeCheat(now, kPi);
            // The turn stops with its bits, not on the next key.
            if (UnsetControlBit(INPUTCONTROL_TURNLEFT | INPUTCONTROL_TURNRIGHT, 0)) {
                UpdatePlayer(now, 1);
            }
        }
    }

    // 4. Throttle: pulled back (negative) runs up to 30 yards a second.
    const int throttle = OsGetAxisState(handle, 2);
    if (throttle < 0) {
        // Half throttle, -16384, gives about 15; the clamp in Magnitude keeps -32768 at exactly
        // 30.
        const float speed = 30.0f * float(Magnitude(throttle)) / float(kAxisMax);
        if (std::fabs(s_joystick.speed - speed) >= kEpsilon) {
            s_joystick.speed = Approach(s_joystick.speed, speed, 0.5f);
            player->OnAllSpeedChangeCheat(now, speed);
        }
    } else if (s_joystick.speed != 0.0f) {
        s_joystick.speed = 0.0f;
        player->OnAllSpeedChangeCheat(now, 7.5f);
    }
}

float CalculateFacingTo(const C3Vector& from, const C3Vector& to) {
    const C3Vector d = to - from;
    // Handles a vertical line first: to (0, -5) from the origin gives 1.5 pi, whereas (1, -1)
    // gives -0.25 pi from atan2, so compare results modulo a full turn. Two equal points give 0.5
    // pi.
    if (std::fabs(d.x) < kEpsilon) {
        return d.y < 0.0f ? 1.5f * kPi : 0.5f * kPi;
    }
    if (std::fabs(d.y) < kEpsilon) {
        return to.x < from.x ? kPi : 0.0f;
    }
    return std::atan2(d.y, d.x);
}

// ---------------------------------------------------------------------------
// Script functions
// ---------------------------------------------------------------------------

namespace {

// The optional time stamp of the first argument: a number of the clock's
// range, else now.
uint32_t TimeArg(lua_State* L) {
    int64_t time = 0;
    // Lua also accepts a numeric string as a number; a value that does not convert within the
    // range falls back to the current time.
    return lua_isnumber(L, 1) && FrameScript_ToInteger(lua_tonumber(L, 1), 0, UINT32_MAX, &time) ? uint32_t(time) : Now();
}

// The bit and direction are template arguments because a Lua function registered by plain pointer
// carries no data of its own.
template <uint32_t BIT, bool SET>
int ControlBit(lua_State* L) {
    CGInputControl* control = CGInputControl::GetActive();
    if (control == nullptr) {
        return 0;
    }
    const uint32_t time = TimeArg(L);
    if (SET) {
        if (BIT == INPUTCONTROL_TURNORACTION || BIT == INPUTCONTROL_CAMERAORSELECT) {
            // Only the first look button names the click. This must come before SetControlBit,
            // which sets the look bit tested here and may reset the pending click.
            if (!(control->m_controlBits & INPUTCONTROL_LOOKBITS)) {
                control->m_pendingClick = BIT == INPUTCONTROL_TURNORACTION ? 2 : 1;
            }
        }
        if (control->SetControlBit(BIT)) {
            control->UpdatePlayer(time, 1);
        }
        return 0;
    }
    int keepOffset = 0;
    if (BIT == INPUTCONTROL_CAMERAORSELECT) {
        // The number test comes first because lua_isstring is true for numbers too. A missing or
        // unconvertible second argument leaves 0.
        if (lua_isnumber(L, 2)) {
            int64_t keep = 0;
            keepOffset = FrameScript_ToInteger(lua_tonumber(L, 2), INT32_MIN, INT32_MAX, &keep) ? int32_t(keep) : 0;
        } else if (lua_isstring(L, 2)) {
            keepOffset = StringToBOOL(lua_tostring(L, 2)) ? 1 : 0;
        }
    }
    if (control->UnsetControlBit(BIT, keepOffset)) {
        control->UpdatePlayer(time, 1);
    }
    return 0;
}

int Script_ToggleAutoRun(lua_State* L) {
    CGInputControl* control = CGInputControl::GetActive();
    if (control == nullptr) {
        return 0;
    }
    const uint32_t time = TimeArg(L);
    // Going through the set and unset calls keeps their rules, such as autorun giving way while
    // both mouse buttons are held.
    const int changed = (control->m_controlBits & INPUTCONTROL_AUTORUN)
                            ? control->UnsetControlBit(INPUTCONTROL_AUTORUN, 0)
                            : control->SetControlBit(INPUTCONTROL_AUTORUN);
    if (changed) {
        control->UpdatePlayer(time, 1);
    }
    return 0;
}

int Script_Jump(lua_State* L) {
    CGUnit_C* mover = ActiveMover();
    if (mover == nullptr) {
        return 0;
    }
    const uint32_t time = NotBeforeLastUpdate(TimeArg(L));
    // A jump is a single request with no control bit, so UpdatePlayer, which applies the same
    // tests to moving, never repeats or stops it.
    if (CanAct(mover, 1, true) && !(mover->m_move.m_moveFlags & (0x200 | MOVEFLAG_ROOT))) {
        if ((mover->GetUnitField(UNIT_FIELD_BYTES_1) & 0xFF) != 0) {
            mover->ChangeStandState(0);
        }
        mover->OnJumpLocal(time);
    }
    return 0;
}

int Script_ToggleRun(lua_State* L) {
    CGUnit_C* mover = ActiveMover();
    if (mover == nullptr) {
        return 0;
    }
    const uint32_t time = NotBeforeLastUpdate(TimeArg(L));
    // Leaves out the animation test, so the run mode can change while an animation suppresses
    // movement; the stand state is not touched either.
    if (CanAct(mover, 1, false) && !(mover->m_move.m_moveFlags & (0x200 | MOVEFLAG_ROOT))) {
        mover->ToggleRunModeLocal(time);
    }
    return 0;
}

struct SCRIPTFUNCTION {
    const char* name;
    lua_CFunction function;
};

// One table drives both registering and unregistering, so a new entry is covered by both. Each
// Start needs its Stop with the same bit, or the bit stays held until something else clears it.
const SCRIPTFUNCTION kFunctions[] = {
    {"Jump", Script_Jump},
    {"ToggleRun", Script_ToggleRun},
    {"ToggleAutoRun", Script_ToggleAutoRun},
    {"MoveForwardStart", ControlBit<INPUTCONTROL_FORWARD, true>},
    {"MoveForwardStop", ControlBit<INPUTCONTROL_FORWARD, false>},
    {"MoveBackwardStart", ControlBit<INPUTCONTROL_BACKWARD, true>},
    {"MoveBackwardStop", ControlBit<INPUTCONTROL_BACKWARD, false>},
    {"TurnLeftStart", ControlBit<INPUTCONTROL_TURNLEFT, true>},
    {"TurnLeftStop", ControlBit<INPUTCONTROL_TURNLEFT, false>},
    {"TurnRightStart", ControlBit<INPUTCONTROL_TURNRIGHT, true>},
    {"TurnRightStop", ControlBit<INPUTCONTROL_TURNRIGHT, false>},
    {"StrafeLeftStart", ControlBit<INPUTCONTROL_STRAFELEFT, true>},
    {"StrafeLeftStop", ControlBit<INPUTCONTROL_STRAFELEFT, false>},
    {"StrafeRightStart", ControlBit<INPUTCONTROL_STRAFERIGHT, true>},
    {"StrafeRightStop", ControlBit<INPUTCONTROL_STRAFERIGHT, false>},
    {"PitchUpStart", ControlBit<INPUTCONTROL_PITCHUP, true>},
    {"PitchUpStop", ControlBit<INPUTCONTROL_PITCHUP, false>},
    {"PitchDownStart", ControlBit<INPUTCONTROL_PITCHDOWN, true>},
    {"PitchDownStop", ControlBit<INPUTCONTROL_PITCHDOWN, false>},
    {"TurnOrActionStart", ControlBit<INPUTCONTROL_TURNORACTION, true>},
    {"TurnOrActionStop", ControlBit<INPUTCONTROL_TURNORACTION, false>},
    {"CameraOrSelectOrMoveStart", ControlBit<INPUTCONTROL_CAMERAORSELECT, true>},
    {"CameraOrSelectOrMoveStop", ControlBit<INPUTCONTROL_CAMERAORSELECT, false>},
};

}  // namespace

// May run before the control object exists: the control-bit functions return at once while
// GetActive gives null.
void InputControlRegisterScriptFunctions() {
    for (const SCRIPTFUNCTION& f : kFunctions) {
        FrameScript_RegisterFunction(f.name, f.function);
    }
}

void InputControlUnregisterScriptFunctions() {
    for (const SCRIPTFUNCTION& f : kFunctions) {
        FrameScript_UnregisterFunction(f.name);
    }
}
