// The script methods of the tabard model frame ("TabardModel"): the
// design's start and cycling, the save and whether it may be made, and the
// names and previews of the design's files.

#include "gameui/models/Models.h"

#include <lua.hpp>

#include <cmath>

#include "gameui/GameUIInternal.h"
#include "ui/CSimpleTexture.h"
#include "ui/FrameScript.h"
#include "ui/SimpleRegistry.h"
#include "ui/widgets/WidgetScript.h"

using namespace gameui;

FRAMESCRIPTMETHODTABLE CGTabardModelFrame::s_scriptMethods;

namespace {

int Tabard_InitializeTabardColors(lua_State* L) {
    This<CGTabardModelFrame>(L)->InitializeTabardColors(ActivePlayer());
    return 0;
}

int Tabard_Save(lua_State* L) {
    This<CGTabardModelFrame>(L)->Save();
    return 0;
}

int Tabard_CanSave(lua_State* L) { return FrameScript_PushFlag(L, This<CGTabardModelFrame>(L)->CanSave()); }

// A script number as an integer, truncated (0 for one out of range).
int32_t Whole(lua_State* L, int index) {
    int64_t n = 0;
    return FrameScript_ToInteger(lua_tonumber(L, index), INT32_MIN, INT32_MAX, &n) ? int32_t(n) : 0;
}

int Tabard_CycleVariation(lua_State* L) {
    CGTabardModelFrame* frame = This<CGTabardModelFrame>(L);
    FrameScript_NeedNumbers(L, 2, 2, "Usage: CycleVariation(variationIndex, delta)");
    double delta = lua_tonumber(L, 3);
    // A step past any variation's count changes nothing, as one equal to it.
    int64_t step = 0;
    if (!FrameScript_ToInteger(delta, -999, 999, &step)) {
        step = 1000;
    }
    if (!frame->CycleVariation(Whole(L, 2), int32_t(step))) {
        FrameScript_DisplayError(L, "Invalid variationIndex in CycleVariation");
    }
    return 0;
}

// The name one of the design's files has, for the upper or lower half.
int PushFileName(lua_State* L, bool upper, void (CGTabardModelFrame::*get)(bool, char*, uint32_t) const) {
    char name[TABARD_FILENAME_CHARS];
    (This<CGTabardModelFrame>(L)->*get)(upper, name, TABARD_FILENAME_CHARS);
    lua_pushstring(L, name);
    return 1;
}

int Tabard_GetUpperBackgroundFileName(lua_State* L) {
    return PushFileName(L, true, &CGTabardModelFrame::GetBackgroundFileName);
}

int Tabard_GetLowerBackgroundFileName(lua_State* L) {
    return PushFileName(L, false, &CGTabardModelFrame::GetBackgroundFileName);
}

int Tabard_GetUpperEmblemFileName(lua_State* L) {
    return PushFileName(L, true, &CGTabardModelFrame::GetEmblemFileName);
}

int Tabard_GetLowerEmblemFileName(lua_State* L) {
    return PushFileName(L, false, &CGTabardModelFrame::GetEmblemFileName);
}

// The emblem half on the texture region argument 2 names.
int EmblemTexture(lua_State* L, bool upper) {
    CGTabardModelFrame* frame = This<CGTabardModelFrame>(L);
    FrameScript_NeedText(
        L, 2, upper ? "Usage: GetUpperEmblemTexture(textureName)" : "Usage: GetLowerEmblemTexture(textureName)");
    auto* region = dynamic_cast<CSimpleTexture*>(SimpleTextureRegistryGetEntry(lua_tostring(L, 2), 0));
    if (region == nullptr) {
        FrameScript_DisplayError(L, upper ? "Invalid texture name in GetUpperEmblemTexture"
                                          : "Invalid texture name in GetLowerEmblemTexture");
    }
    frame->ShowEmblem(upper, region);
    return 0;
}

int Tabard_GetUpperEmblemTexture(lua_State* L) { return EmblemTexture(L, true); }

int Tabard_GetLowerEmblemTexture(lua_State* L) { return EmblemTexture(L, false); }

const FrameScript_Method kTabardMethods[] = {
    {"InitializeTabardColors", Tabard_InitializeTabardColors},
    {"Save", Tabard_Save},
    {"CanSave", Tabard_CanSave},
    {"CycleVariation", Tabard_CycleVariation},
    {"GetUpperBackgroundFileName", Tabard_GetUpperBackgroundFileName},
    {"GetLowerBackgroundFileName", Tabard_GetLowerBackgroundFileName},
    {"GetUpperEmblemFileName", Tabard_GetUpperEmblemFileName},
    {"GetLowerEmblemFileName", Tabard_GetLowerEmblemFileName},
    {"GetUpperEmblemTexture", Tabard_GetUpperEmblemTexture},
    {"GetLowerEmblemTexture", Tabard_GetLowerEmblemTexture},
};

}  // namespace

void CGTabardModelFrame::RegisterScriptMethods() {
    FrameScript_Object::FillScriptMethodTable(kTabardMethods, int(sizeof kTabardMethods / sizeof kTabardMethods[0]),
                                              s_scriptMethods);
}

void CGTabardModelFrame::UnregisterScriptMethods() { FrameScript_Object::EmptyScriptMethodTable(s_scriptMethods); }
