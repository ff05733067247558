// The camera's console variables with their range checks, and the camera's
// script functions (zoom, timed view motions, free look and the views).

#include <cmath>
#include <cstring>
#include <lua.hpp>

#include "base/Bytes.h"
#include "base/ConsoleOutput.h"
#include "base/String.h"
#include "events/Events.h"
#include "worldframe/WorldFrame.h"

namespace {

// Holds the camera's tunable values and lets Lua scripts drive the active camera. One table
// supplies each variable's registered text, change check, fallback and limits; CameraInitialize
// registers from it and CameraSetting reads through it, so callers get a finite number whatever
// the variable holds. A second table pairs script names with functions that look up the active
// camera at each call, convert the arguments and hand over to CGCamera. Without a camera these
// functions do nothing, and none of them returns a value to Lua.
struct SETTING {
    const char* name;
    const char* value;
    CVARHANDLER check;
    float fallback;  // used when the variable is missing or holds no number
    float low;       // and values outside [low, high] are clamped on reading
    float high;
};

constexpr float kDistanceHigh = 27.777779f;
// Added to the near clip distance to get the smallest camera distance: 0.1 + 0.889, about 0.989 at
// the default.
constexpr float kDistanceMargin = 0.8888889f;

// The text value and the fallback state the same default twice and have to be changed together. A
// null value marks a variable that is only read here, not registered. The low limit of 0 in the
// distance rows is not used: CameraSetting works it out from nearclip.
const SETTING kSettings[] = {
    {"mouseInvertYaw", "0", nullptr, 0.0f, -1.0e9f, 1.0e9f},
    {"mouseInvertPitch", "0", nullptr, 0.0f, -1.0e9f, 1.0e9f},
    {"camerasmooth", "1", nullptr, 1.0f, -1.0e9f, 1.0e9f},
    {"cameraSmoothingRate", "0.5", nullptr, 0.5f, 0.0f, 60.0f},
    {"cameraLinearSpeed", "8.33", nullptr, 8.33f, 0.0f, 1000.0f},
    {"cameraAngularSpeed", "180.0", nullptr, 180.0f, 0.0f, 36000.0f},
    {"cameraAngleA", "0", ValidateCameraAngle, 0.0f, -90.0f, 90.0f},
    {"cameraDistanceA", "5.55", ValidateCameraDistance, 5.55f, 0.0f, kDistanceHigh},
    {"cameraAngleB", "20", ValidateCameraAngle, 20.0f, -90.0f, 90.0f},
    {"cameraDistanceB", "5.55", ValidateCameraDistance, 5.55f, 0.0f, kDistanceHigh},
    {"cameraAngleC", "30", ValidateCameraAngle, 30.0f, -90.0f, 90.0f},
    {"cameraDistanceC", "13.88", ValidateCameraDistance, 13.88f, 0.0f, kDistanceHigh},
    {"cameraAngleD", "0", ValidateCameraAngle, 0.0f, -90.0f, 90.0f},
    {"cameraDistanceD", "13.88", ValidateCameraDistance, 13.88f, 0.0f, kDistanceHigh},
    // The world's clip planes, which the camera copies every frame.
    {"nearclip", nullptr, nullptr, 0.1f, 0.01f, 10.0f},
    {"farclip", nullptr, nullptr, 350.0f, 10.0f, 100000.0f},
};

// Exact, case-sensitive match; null for a name the table does not hold.
const SETTING* Find(const char* name) {
    for (const SETTING& s : kSettings) {
        if (std::strcmp(s.name, name) == 0) {
            return &s;
        }
    }
    return nullptr;
}

// Both limits are allowed. A null text fails silently, a number outside the limits or not finite
// also prints the allowed range.
bool InRange(const char* text, float low, float high) {
    if (text == nullptr) {
        return false;
    }
    const float v = QStrToFloat(text);
    if (std::isfinite(v) && v >= low && v <= high) {
        return true;
    }
    ConsoleWriteA("Value out of range (%f - %f)\n", COLOR_T(0), double(low), double(high));
    return false;
}

// Asks anew at each call, since the world frame can be absent; callers have to test for null.
CGCamera* Camera() { return CGWorldFrame::s_currentWorldFrame != nullptr ? CGWorldFrame::GetActiveCamera() : nullptr; }

// The optional time stamp of argument `index`: a number of the clock's
// range, else now.
uint32_t TimeArg(lua_State* L, int index) {
    int64_t time = 0;
    // lua_isnumber also accepts strings that hold a number, so "1500" counts as a time stamp.
    if (lua_isnumber(L, index) && FrameScript_ToInteger(lua_tonumber(L, index), 0, UINT32_MAX, &time)) {
        return uint32_t(time);
    }
    return EventGetTime();
}

// A view number argument (1 to 5 as the scripts count); 0 for anything else.
uint32_t ViewArg(lua_State* L) {
    // 0 can serve as the failure value because valid views start at 1; callers subtract 1 to get
    // CGCamera's index.
    if (!lua_isnumber(L, 1)) {
        return 0;
    }
    int64_t n = 0;
    return FrameScript_ToInteger(lua_tonumber(L, 1), 1, MAX_CAMERA_VIEWS, &n) ? uint32_t(n) : 0;
}

// Script arguments are the time stamp, then the units; without units the zoom is by 1. Negative or
// non-finite units end the call before the camera is touched.
int Zoom(lua_State* L, bool in) {
    CGCamera* camera = Camera();
    if (camera == nullptr || !InputControlExists()) {
        return 0;
    }
    float units = 1.0f;
    if (lua_isnumber(L, 2)) {
        units = float(lua_tonumber(L, 2));
        if (!std::isfinite(units) || units < 0.0f) {
            return 0;
        }
    }
    camera->Zoom(TimeArg(L, 1), units, in);
    return 0;
}

// One function per direction and per start or stop, chosen at compile time so that each fits Lua's
// plain function signature.
template <CAMERAMOTION M, bool START>
int Motion(lua_State* L) {
    CGCamera* camera = Camera();
    if (camera == nullptr || !InputControlExists()) {
        return 0;
    }
    if (START) {
        // The 0 means no scheduled stop: the view moves until the matching stop function runs.
        // Zooms use the same IN and OUT motions, so starting one of these replaces a running
        // zoom's end time.
        camera->StartMotion(M, TimeArg(L, 1), 0);
    } else {
        camera->StopMotion(M, TimeArg(L, 1));
    }
    return 0;
}

int Script_CameraZoomIn(lua_State* L) { return Zoom(L, true); }
int Script_CameraZoomOut(lua_State* L) { return Zoom(L, false); }

int Script_ToggleMouseMove(lua_State*) {
    if (CGCamera* camera = Camera()) {
        if (camera->IsFreeLook()) {
            camera->DisableFreeLook(0);
        } else {
            camera->SetModeFreeLook();
        }
    }
    return 0;
}

int Script_SetView(lua_State* L) {
    CGCamera* camera = Camera();
    if (const uint32_t n = ViewArg(L); camera != nullptr && n != 0) {
        camera->SetView(n - 1);
    }
    return 0;
}

int Script_SaveView(lua_State* L) {
    CGCamera* camera = Camera();
    // View 1, index 0, cannot be saved; only 2 to 5 pass.
    if (const uint32_t n = ViewArg(L); camera != nullptr && n >= 2) {
        camera->SaveView(n - 1);
    }
    return 0;
}

int Script_ResetView(lua_State* L) {
    CGCamera* camera = Camera();
    if (const uint32_t n = ViewArg(L); camera != nullptr && n != 0) {
        camera->ResetView(int32_t(n - 1));
    }
    return 0;
}

int Script_NextView(lua_State*) {
    // Stops at the last view instead of wrapping round; 4 is MAX_CAMERA_VIEWS - 1 and has to
    // follow it.
    if (CGCamera* camera = Camera(); camera != nullptr && camera->GetView() < 4) {
        camera->SetView(camera->GetView() + 1);
    }
    return 0;
}

int Script_PrevView(lua_State*) {
    if (CGCamera* camera = Camera(); camera != nullptr && camera->GetView() > 0) {
        camera->SetView(camera->GetView() - 1);
    }
    return 0;
}

struct SCRIPTFUNCTION {
    const char* name;
    lua_CFunction function;
};

// Registering and unregistering both walk this table, so an entry added here is also removed
// again.
const SCRIPTFUNCTION kFunctions[] = {
    {"CameraZoomIn", Script_CameraZoomIn},
    {"CameraZoomOut", Script_CameraZoomOut},
    {"MoveViewInStart", Motion<CAMERA_MOTION_IN, true>},
    {"MoveViewInStop", Motion<CAMERA_MOTION_IN, false>},
    {"MoveViewOutStart", Motion<CAMERA_MOTION_OUT, true>},
    {"MoveViewOutStop", Motion<CAMERA_MOTION_OUT, false>},
    {"MoveViewLeftStart", Motion<CAMERA_MOTION_LEFT, true>},
    {"MoveViewLeftStop", Motion<CAMERA_MOTION_LEFT, false>},
    {"MoveViewRightStart", Motion<CAMERA_MOTION_RIGHT, true>},
    {"MoveViewRightStop", Motion<CAMERA_MOTION_RIGHT, false>},
    {"MoveViewUpStart", Motion<CAMERA_MOTION_UP, true>},
    {"MoveViewUpStop", Motion<CAMERA_MOTION_UP, false>},
    {"MoveViewDownStart", Motion<CAMERA_MOTION_DOWN, true>},
    {"MoveViewDownStop", Motion<CAMERA_MOTION_DOWN, false>},
    {"ToggleMouseMove", Script_ToggleMouseMove},
    {"SetView", Script_SetView},
    {"SaveView", Script_SaveView},
    {"ResetView", Script_ResetView},
    {"NextView", Script_NextView},
    {"PrevView", Script_PrevView},
};

}  // namespace

void CameraInitialize() {
    for (const SETTING& s : kSettings) {
        // Skips nearclip and farclip, whose rows serve only as fallback and limits for reading.
        if (s.value != nullptr) {
            CVar::Register(s.name, nullptr, 0, s.value, s.check, CATEGORY_DEFAULT, false, nullptr);
        }
    }
}

void CameraDestroy() {}

/// Not-a-number and out-of-range values (a hand-edited configuration file
/// bypasses the change checks) are clamped to the setting's range.
float CameraSetting(const char* name) {
    const SETTING* s = Find(name);
    const CVar* var = CVar::Lookup(name);
    if (var == nullptr || var->GetString()[0] == '\0') {
        return s != nullptr ? s->fallback : 0.0f;
    }
    float v = var->GetFloat();
    if (s == nullptr) {
        // A name outside the table has no limits: a finite value passes as it is, anything else
        // becomes 0.
        return std::isfinite(v) ? v : 0.0f;
    }
    if (!std::isfinite(v)) {
        return s->fallback;
    }
    // The check function identifies a distance row. The inner call goes one level deep, as
    // nearclip has no check. With nearclip at 0.1, a stored distance of 0.5 reads as about 0.989.
    // Since nearclip is itself held to 0.01 to 10, this lower limit stays below kDistanceHigh.
    const float low = s->check == ValidateCameraDistance ? CameraSetting("nearclip") + kDistanceMargin : s->low;
    return std::fmax(low, std::fmin(s->high, v));
}

bool ValidateCameraAngle(CVar*, const char*, const char* newValue, void*) { return InRange(newValue, -90.0f, 90.0f); }

bool ValidateCameraDistance(CVar*, const char*, const char* newValue, void*) {
    // The lower limit follows the near clip distance at the time of the change. Raising nearclip
    // later does not recheck a stored distance; CameraSetting lifts it on reading.
    return InRange(newValue, CameraSetting("nearclip") + kDistanceMargin, kDistanceHigh);
}

void CameraRegisterScriptFunctions() {
    for (const SCRIPTFUNCTION& f : kFunctions) {
        FrameScript_RegisterFunction(f.name, f.function);
    }
}

void CameraUnregisterScriptFunctions() {
    for (const SCRIPTFUNCTION& f : kFunctions) {
        FrameScript_UnregisterFunction(f.name);
    }
}
