#ifndef WORLDFRAME_INPUTCONTROL_H
#define WORLDFRAME_INPUTCONTROL_H

// Movement input control: the movement bindings and the mouse-look buttons
// set and clear the bits of one control word; every change re-derives what
// the active mover should be doing and sends start and stop requests for
// the differences. While a mouse-look bit is held the camera is in free
// look; a short press without much mouse travel is a click and asks the
// world frame for its default action.

#include <cstdint>

#include "math/Math.h"

class CGUnit_C;
class CMouseEvent;

enum INPUT_CONTROL : uint32_t {
    INPUTCONTROL_TURNORACTION = 0x1,
    INPUTCONTROL_MOUSELOOK = 0x2,
    INPUTCONTROL_CAMERAORSELECT = 0x4,
    INPUTCONTROL_FORWARD = 0x8,
    INPUTCONTROL_BACKWARD = 0x10,
    INPUTCONTROL_STRAFELEFT = 0x20,
    INPUTCONTROL_STRAFERIGHT = 0x40,
    INPUTCONTROL_TURNLEFT = 0x80,
    INPUTCONTROL_TURNRIGHT = 0x100,
    INPUTCONTROL_PITCHUP = 0x200,
    INPUTCONTROL_PITCHDOWN = 0x400,
    INPUTCONTROL_AUTORUN = 0x800,
    INPUTCONTROL_MOVING = 0x1000,
    INPUTCONTROL_STRAFING = 0x2000,
    INPUTCONTROL_TURNING = 0x4000,
    INPUTCONTROL_PITCHING = 0x8000,
    INPUTCONTROL_LOOKBITS = 0x7,
};

class CGInputControl {
public:
    //                  interface
    static CGInputControl* GetActive();
    void Reset();
    int SetControlBit(uint32_t bit);
    int UnsetControlBit(uint32_t bits, int keepOffset);
    void UpdatePlayer(uint32_t time, int allowed);
    void MovePlayer(uint32_t time, CGUnit_C* mover);
    void StrafePlayer(uint32_t time, CGUnit_C* mover);
    void TurnPlayer(uint32_t time, CGUnit_C* mover);
    void PitchPlayer(uint32_t time, CGUnit_C* mover);
    bool CameraCanTurnPlayer() const;
    void CameraTurnPlayer(uint32_t time, float facing, float pitch, bool smoothOnly);
    bool IsMouseDragMoving() const;
    void OnMouseMoveRel(const CMouseEvent& event);
    void OnUpdate(float seconds);
    // Releases every mouse-look bit (the window lost the input focus).
    void ReleaseMouseLook();

    uint32_t m_resetTime = 0;
    uint32_t m_controlBits = 0;
    float m_mouseTravelX = 0.0f;
    float m_mouseTravelY = 0.0f;
    uint32_t m_lastMoveFrame = 0;
    uint32_t m_lookStartTime = 0;
    int32_t m_pendingClick = 0;

private:
    bool IsClick(uint32_t now) const;
};

// The facing angle from one point to another (−π to π, or the axis angles).
float CalculateFacingTo(const NVeltrax::C3Vector& from, const NVeltrax::C3Vector& to);

//                      interface: the object's life and its script functions
void InputControlInitialize();
void InputControlDestroy();
bool InputControlExists();
void InputControlRegisterScriptFunctions();
void InputControlUnregisterScriptFunctions();

#endif
