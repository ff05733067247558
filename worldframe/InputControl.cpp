// Movement input control: the control word, the four derivations of the
// mover's movement from it, mouse look and its click test, and the
// movement script functions the key bindings call.

#include "worldframe/InputControl.h"

#include <cmath>
#include <lua.hpp>

#include "base/Bytes.h"
#include "events/Events.h"
#include "gx/Gx.h"
#include "objects/Objects.h"
#include "ui/FrameScript.h"
#include "worldframe/WorldFrame.h"

using namespace NVeltrax;

namespace {

constexpr float kEpsilon = 2.384185791015625e-07f;
constexpr float kPi = 3.14159265f;

CGInputControl* s_inputControl = nullptr;

uint32_t Now() { return EventGetTime(); }

CGUnit_C* ActiveMover() {
    if (CGUnit_C::m_activeMover == 0 || ClntObjMgrGetCurrent() == nullptr) {
        return nullptr;
    }
    CGObject_C* object = OBJECT_PTR(CGUnit_C::m_activeMover);
    return object != nullptr && object->IsA(TYPE_UNIT) ? static_cast<CGUnit_C*>(object) : nullptr;
}

// Movement requests never go back before the movement pass's last time.
uint32_t NotBeforeLastUpdate(uint32_t time) {
    const CMovementGlobals* g = MovementGetGlobals();
    if (g != nullptr && int32_t(g->lastUpdateTime - time) > 0) {
        return g->lastUpdateTime;
    }
    return time;
}

bool OnRunningSpline(const CGUnit_C* unit) {
    return unit->m_move.m_spline != nullptr && !(unit->m_move.m_spline->flags & 0x4);
}

// Whether the mover takes start requests now (the animation test optional).
bool CanAct(const CGUnit_C* mover, int allowed, bool animation) {
    return allowed != 0 && int32_t(mover->GetUnitField(UNIT_FIELD_HEALTH)) > 0 && mover->IsClientControlled() &&
           !OnRunningSpline(mover) && !(animation && mover->AnimSuppressesMovement());
}

// A stop only reaches a mover the client still moves.
bool CanStop(const CGUnit_C* mover) { return mover->IsClientControlled() && !OnRunningSpline(mover); }

CGCamera* Camera() { return CGWorldFrame::s_currentWorldFrame != nullptr ? CGWorldFrame::GetActiveCamera() : nullptr; }

void Tutorial(uint32_t which) {
    if (WorldFrameImports().flagTutorial != nullptr) {
        WorldFrameImports().flagTutorial(which);
    }
}

int Sign(int d) { return d > 0 ? 1 : 0; }

bool JoystickCallback(CVar*, const char*, const char*, void*) {
    // The platform layer offers no joystick: the joystick path stays idle.
    return true;
}

}  // namespace

void InputControlInitialize() {
    if (s_inputControl != nullptr) {
        return;
    }
    CVar::Register("Joystick", "enable joystick control", 0, "0", JoystickCallback, CATEGORY_DEFAULT, false, nullptr);
    s_inputControl = new CGInputControl();
    s_inputControl->m_resetTime = Now();
}

void InputControlDestroy() {
    delete s_inputControl;
    s_inputControl = nullptr;
}

bool InputControlExists() { return s_inputControl != nullptr; }

CGInputControl* CGInputControl::GetActive() { return s_inputControl; }

void CGInputControl::Reset() {
    UnsetControlBit(~0u, 0);
    m_resetTime = Now();
}

int CGInputControl::SetControlBit(uint32_t bit) {
    if ((m_controlBits & bit) == bit) {
        return 0;
    }
    if (!(m_controlBits & INPUTCONTROL_LOOKBITS) && (bit & INPUTCONTROL_LOOKBITS)) {
        m_mouseTravelX = 0.0f;
        m_mouseTravelY = 0.0f;
        m_lookStartTime = Now();
        if (CGCamera* camera = Camera()) {
            camera->EnableFreeLook();
        }
    }
    m_controlBits |= bit;
    if (bit & (INPUTCONTROL_FORWARD | INPUTCONTROL_BACKWARD)) {
        m_controlBits &= ~uint32_t(INPUTCONTROL_AUTORUN);
    }
    if ((m_controlBits & INPUTCONTROL_TURNORACTION) && (m_controlBits & INPUTCONTROL_CAMERAORSELECT)) {
        m_controlBits &= ~uint32_t(INPUTCONTROL_AUTORUN);
    }
    if (bit & (INPUTCONTROL_FORWARD | INPUTCONTROL_BACKWARD)) {
        Tutorial(1);
    }
    if (bit & INPUTCONTROL_LOOKBITS) {
        Tutorial(2);
        if ((m_controlBits & INPUTCONTROL_LOOKBITS) != (bit & INPUTCONTROL_LOOKBITS)) {
            m_pendingClick = 0;
        }
    }
    return 1;
}

bool CGInputControl::IsClick(uint32_t now) const {
    const uint32_t held = now - m_lookStartTime;
    return held < 800 && ((m_mouseTravelX < 8.0f && m_mouseTravelY < 8.0f) || held < 200);
}

int CGInputControl::UnsetControlBit(uint32_t bits, int keepOffset) {
    if (!(m_controlBits & bits)) {
        return 0;
    }
    const uint32_t look = m_controlBits & INPUTCONTROL_LOOKBITS;
    const bool endsLook = look != 0 && (look & ~bits) == 0;
    if (endsLook) {
        if (CGCamera* camera = Camera()) {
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
    UpdatePlayer(Now(), 1);
}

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
        m_controlBits &= ~uint32_t(INPUTCONTROL_AUTORUN);
    }
    if (canTurn) {
        TurnPlayer(time, mover);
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
    const int d = ((b & INPUTCONTROL_AUTORUN) ? 1 : 0) + ((b & INPUTCONTROL_FORWARD) ? 1 : 0) +
                  ((b & INPUTCONTROL_TURNORACTION) && (b & INPUTCONTROL_CAMERAORSELECT) ? 1 : 0) -
                  ((b & INPUTCONTROL_BACKWARD) ? 1 : 0);
    if (d != 0) {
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
    if (m_controlBits & INPUTCONTROL_TURNORACTION) {
        return;
    }
    const int d =
        ((m_controlBits & INPUTCONTROL_TURNLEFT) ? 1 : 0) - ((m_controlBits & INPUTCONTROL_TURNRIGHT) ? 1 : 0);
    if (d != 0) {
        if (mover->GetStandState() == 0 && !(m_controlBits & INPUTCONTROL_TURNING)) {
            mover->OnTurnStartLocal(time, Sign(d));
            m_controlBits |= INPUTCONTROL_TURNING;
        }
    } else if (m_controlBits & INPUTCONTROL_TURNING) {
        mover->OnTurnStopLocal(time);
        m_controlBits &= ~uint32_t(INPUTCONTROL_TURNING);
    }
}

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
    return mover != nullptr && camera != nullptr && int32_t(mover->GetUnitField(UNIT_FIELD_HEALTH)) > 0 &&
           mover->IsClientControlled() && !OnRunningSpline(mover) && !(mover->GetUnitFlags() & 0x40000) &&
           mover->GetStandState() == 0 && camera->GetTarget() == mover->GetGUID() && camera->IsFreeLook() &&
           (m_controlBits & INPUTCONTROL_TURNORACTION);
}

void CGInputControl::CameraTurnPlayer(uint32_t time, float facing, float pitch, bool smoothOnly) {
    if (!CameraCanTurnPlayer() || !std::isfinite(facing) || !std::isfinite(pitch)) {
        return;
    }
    CGUnit_C* mover = ActiveMover();
    if (smoothOnly) {
        mover->SetSmoothFacing(facing);
        return;
    }
    time = NotBeforeLastUpdate(time);
    mover->OnSetRawFacingLocal(time, facing);
    mover->OnSetPitchLocal(time, -pitch);
    m_controlBits &= ~uint32_t(INPUTCONTROL_TURNING | INPUTCONTROL_PITCHING);
}

bool CGInputControl::IsMouseDragMoving() const {
    return !IsClick(Now()) && GxPerfCounter(GxPerf_FrameNumber) - m_lastMoveFrame <= 1;
}

void CGInputControl::OnMouseMoveRel(const CMouseEvent& event) {
    if (m_controlBits == 0) {
        return;
    }
    if (std::isfinite(event.data.x) && std::isfinite(event.data.y)) {
        m_mouseTravelX += std::fabs(event.data.x);
        m_mouseTravelY += std::fabs(event.data.y);
    }
    m_lastMoveFrame = GxPerfCounter(GxPerf_FrameNumber);
    if (CGCamera* camera = Camera()) {
        camera->UpdateFreeLookFacing(event.data.x, event.data.y);
    }
}

void CGInputControl::OnUpdate(float) {}

float CalculateFacingTo(const C3Vector& from, const C3Vector& to) {
    const C3Vector d = to - from;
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

uint32_t TimeArg(lua_State* L) { return lua_isnumber(L, 1) ? QSaturate<uint32_t>(lua_tonumber(L, 1)) : Now(); }

template <uint32_t BIT, bool SET>
int ControlBit(lua_State* L) {
    CGInputControl* control = CGInputControl::GetActive();
    if (control == nullptr) {
        return 0;
    }
    const uint32_t time = TimeArg(L);
    if (SET) {
        if (BIT == INPUTCONTROL_TURNORACTION || BIT == INPUTCONTROL_CAMERAORSELECT) {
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
        if (lua_isnumber(L, 2)) {
            keepOffset = QSaturate<int32_t>(lua_tonumber(L, 2));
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
    if (CanAct(mover, 1, false) && !(mover->m_move.m_moveFlags & (0x200 | MOVEFLAG_ROOT))) {
        mover->ToggleRunModeLocal(time);
    }
    return 0;
}

struct SCRIPTFUNCTION {
    const char* name;
    lua_CFunction function;
};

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
