// Script methods of the model frame.

#include <cmath>

#include <lua.hpp>

#include "ui/FrameScript.h"
#include "ui/widgets/CSimpleModel.h"
#include "ui/widgets/WidgetScript.h"

namespace {

// Lets scripts drive a CSimpleModel frame. A Model_ function takes its frame from argument 1
// through This, reads its own arguments from index 2 on and returns how many Lua results it
// pushed. Number turns a missing or non-numeric argument into 0, while the FrameScript_Need
// helpers raise a usage error instead, so the choice between them decides whether an argument is
// optional. The kModelMethods table ties the script names to these functions, and
// RegisterScriptMethods loads it into s_scriptMethods.
float Number(lua_State* L, int index) { return lua_isnumber(L, index) ? float(lua_tonumber(L, index)) : 0.0f; }

// An integer of a script number (0 for one that is no finite 32-bit value).
int64_t Whole(lua_State* L, int index) {
    // The bounds take in negative numbers, so a caller's cast to uint32_t wraps them: -1 becomes
    // 4294967295. NaN or a number beyond the bounds gives 0.
    int64_t n = 0;
    return FrameScript_ToInteger(lua_tonumber(L, index), -4294967295, 4294967295, &n) ? n : 0;
}

// The file name points into the Lua string at index 2, which stays on the stack, so it is still
// valid for the error message after the load.
int Model_SetModel(lua_State* L) {
    CSimpleModel* frame = This<CSimpleModel>(L);
    FrameScript_NeedString(L, 2, "Usage: SetModel(\"file\")");
    const char* file = lua_tostring(L, 2);
    bool loaded = false;
    {
        // Gone before the script error, which leaves this frame without
        // running its destructors.
        CStatus status;
        loaded = frame->SetModel(file, nullptr, &status);
    }
    // DisplayError does not return here, so the 0 results below belong to the successful load
    // alone.
    if (!loaded) {
        FrameScript_DisplayError(L, "Invalid model file: %s", file);
    }
    return 0;
}

// The cast picks the overload that takes a model handle; a null handle means no model.
int Model_ClearModel(lua_State* L) {
    This<CSimpleModel>(L)->SetModel(static_cast<HMODEL__*>(nullptr));
    return 0;
}

// Coordinates are optional: SetPosition(1) on the script side places the model at (1, 0, 0).
int Model_SetPosition(lua_State* L) {
    This<CSimpleModel>(L)->SetPosition(C3Vector(Number(L, 2), Number(L, 3), Number(L, 4)));
    return 0;
}

int Model_SetFacing(lua_State* L) {
    CSimpleModel* frame = This<CSimpleModel>(L);
    FrameScript_NeedNumbers(L, 2, 1, "Usage: SetFacing(facing)");
    frame->SetFacing(float(lua_tonumber(L, 2)));
    return 0;
}

int Model_SetScale(lua_State* L) {
    CSimpleModel* frame = This<CSimpleModel>(L);
    FrameScript_NeedNumbers(L, 2, 1, "Usage: SetScale(scale)");
    frame->SetModelScale(float(lua_tonumber(L, 2)));
    return 0;
}

// The sequence number goes through Whole, so NaN or a huge number selects 0 and never reaches the
// cast to uint32_t, where it would be undefined.
int Model_SetSequence(lua_State* L) {
    CSimpleModel* frame = This<CSimpleModel>(L);
    FrameScript_NeedNumbers(L, 2, 1, "Usage: SetSequence(sequence)");
    frame->SetSequence(uint32_t(Whole(L, 2)));
    return 0;
}

int Model_SetSequenceTime(lua_State* L) {
    CSimpleModel* frame = This<CSimpleModel>(L);
    FrameScript_NeedNumbers(L, 2, 2, "Usage: SetSequenceTime(sequence, time)");
    frame->SetSequenceTime(uint32_t(Whole(L, 2)), int32_t(Whole(L, 3)));
    return 0;
}

// Takes a byte, not a fraction: the low 8 bits of the whole number are kept, so 255 stays 255, 256
// becomes 0 and -1 becomes 255.
int Model_SetAlpha(lua_State* L) {
    CSimpleModel* frame = This<CSimpleModel>(L);
    FrameScript_NeedNumbers(L, 2, 1, "Usage: SetAlpha(alpha)");
    frame->SetAlpha(uint8_t(uint64_t(Whole(L, 2)) & 0xFF));
    return 0;
}

int Model_SetCamera(lua_State* L) {
    CSimpleModel* frame = This<CSimpleModel>(L);
    FrameScript_NeedNumbers(L, 2, 1, "Usage: SetCamera(index)");
    frame->SetCameraByIndex(uint32_t(Whole(L, 2)));
    return 0;
}

// A disabled light is stored as it is: the frame goes back to its
// model's own lights.
int Model_SetLight(lua_State* L) {
    // Shared by the three argument checks below, since the arguments needed depend on the ones
    // already read.
    static const char kUsage[] =
        "Usage: SetLight(enabled[, omni, dirX, dirY, dirZ, ambIntensity[, ambR, ambG, ambB], dirIntensity[, dirR, "
        "dirG, dirB]])";
    CSimpleModel* frame = This<CSimpleModel>(L);
    FrameScript_NeedNumbers(L, 2, 1, kUsage);
    CGxLight light;
    light.m_isEnabled = lua_tonumber(L, 2) != 0.0 ? 1 : 0;
    if (!light.m_isEnabled) {
        frame->SetLight(light);
        return 0;
    }
    // Indexes 3 to 7 must be numbers: omni, the three direction parts and the ambient intensity.
    FrameScript_NeedNumbers(L, 3, 5, kUsage);
    light.m_positional = lua_tonumber(L, 3) != 0.0 ? 1 : 0;
    // The direction is scaled to length 1 before it is stored in m_position: (0, 0, -2) has length
    // 2 and becomes (0, 0, -1). The epsilon test keeps the division away from zero.
    C3Vector dir(Number(L, 4), Number(L, 5), Number(L, 6));
    float length = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    // A zero direction keeps the default one, straight down the z axis.
    light.m_position = length >= kModelFrameEpsilon ? C3Vector(dir.x / length, dir.y / length, dir.z / length)
                                                    : C3Vector(0.0f, 0.0f, 1.0f);
    light.m_ambIntensity = Number(L, 7);
    // Index of the directional intensity. It is 8 when no ambient colour is read and 11 when one
    // fills indexes 8 to 10. With arguments 1, 0, 0, 0, -1, 0.5, 0.8 index 9 is empty, so no
    // colour is read and 0.8 at index 8 is the directional intensity.
    int next = 8;
    if (std::fabs(light.m_ambIntensity) >= kModelFrameEpsilon && lua_isnumber(L, 8) && lua_isnumber(L, 9) &&
        lua_isnumber(L, 10)) {
        // The alpha byte is forced to 255, so a light colour is opaque whatever WidgetScriptColor
        // gives for it.
        light.m_ambColor = CImVector(WidgetScriptColor(L, 8).value | 0xFF000000u);
        next = 11;
    }
    FrameScript_NeedNumbers(L, next, 1, kUsage);
    light.m_dirIntensity = Number(L, next);
    // The directional colour is used only when its intensity is not near zero and all three parts
    // are numbers; otherwise the light keeps the colour it was built with.
    if (std::fabs(light.m_dirIntensity) >= kModelFrameEpsilon && lua_isnumber(L, next + 1) &&
        lua_isnumber(L, next + 2) && lua_isnumber(L, next + 3)) {
        light.m_dirColor = CImVector(WidgetScriptColor(L, next + 1).value | 0xFF000000u);
    }
    frame->SetLight(light);
    return 0;
}

// Pushes x, y and z in that order, so a script receives three results.
int Model_GetPosition(lua_State* L) {
    const C3Vector& p = This<CSimpleModel>(L)->GetPosition();
    lua_pushnumber(L, p.x);
    lua_pushnumber(L, p.y);
    lua_pushnumber(L, p.z);
    return 3;
}

int Model_GetFacing(lua_State* L) {
    lua_pushnumber(L, This<CSimpleModel>(L)->GetFacing());
    return 1;
}

int Model_GetScale(lua_State* L) {
    lua_pushnumber(L, This<CSimpleModel>(L)->GetModelScale());
    return 1;
}

int Model_AdvanceTime(lua_State* L) {
    This<CSimpleModel>(L)->AdvanceTime();
    return 0;
}

int Model_ReplaceIconTexture(lua_State* L) {
    CSimpleModel* frame = This<CSimpleModel>(L);
    FrameScript_NeedString(L, 2, "Usage: ReplaceIconTexture(\"texture\")");
    frame->ReplaceTexture(14, lua_tostring(L, 2));
    return 0;
}

// Has no argument check of its own; WidgetScriptColor reads the colour from index 2 on.
int Model_SetFogColor(lua_State* L) {
    This<CSimpleModel>(L)->SetFogColor(WidgetScriptColor(L, 2));
    return 0;
}

int Model_SetFogNear(lua_State* L) {
    CSimpleModel* frame = This<CSimpleModel>(L);
    FrameScript_NeedNumbers(L, 2, 1, "Usage: SetFogNear(value)");
    frame->SetFogNear(float(lua_tonumber(L, 2)));
    return 0;
}

int Model_SetFogFar(lua_State* L) {
    CSimpleModel* frame = This<CSimpleModel>(L);
    FrameScript_NeedNumbers(L, 2, 1, "Usage: SetFogFar(value)");
    frame->SetFogFar(float(lua_tonumber(L, 2)));
    return 0;
}

int Model_ClearFog(lua_State* L) {
    This<CSimpleModel>(L)->ClearFog();
    return 0;
}

// A function is reachable from scripts only through its row here.
const FrameScript_Method kModelMethods[] = {
    {"SetModel", Model_SetModel},
    {"ClearModel", Model_ClearModel},
    {"SetPosition", Model_SetPosition},
    {"SetFacing", Model_SetFacing},
    {"SetScale", Model_SetScale},
    {"SetSequence", Model_SetSequence},
    {"SetSequenceTime", Model_SetSequenceTime},
    {"SetAlpha", Model_SetAlpha},
    {"SetCamera", Model_SetCamera},
    {"SetLight", Model_SetLight},
    {"GetPosition", Model_GetPosition},
    {"GetFacing", Model_GetFacing},
    {"GetScale", Model_GetScale},
    {"AdvanceTime", Model_AdvanceTime},
    {"ReplaceIconTexture", Model_ReplaceIconTexture},
    {"SetFogColor", Model_SetFogColor},
    {"SetFogNear", Model_SetFogNear},
    {"SetFogFar", Model_SetFogFar},
    {"ClearFog", Model_ClearFog},
};

}  // namespace

// The row count is worked out from the array, so adding a row needs no change here.
void CSimpleModel::RegisterScriptMethods() {
    FrameScript_Object::FillScriptMethodTable(kModelMethods, int(sizeof kModelMethods / sizeof kModelMethods[0]),
                                              s_scriptMethods);
}

void CSimpleModel::UnregisterScriptMethods() { FrameScript_Object::EmptyScriptMethodTable(s_scriptMethods); }
