// The script methods of the character model frame ("PlayerModel"): the
// unit it shows, its rotation and its model's refresh.

#include "gameui/models/Models.h"

#include <lua.hpp>

#include "gameui/GameUI.h"
#include "ui/FrameScript.h"
#include "ui/widgets/WidgetScript.h"

// Lets Lua scripts drive a character model frame: each handler recovers the C++ frame from the
// call and forwards to its method. RegisterScriptMethods fills this one static table, shared by
// the class, from the array below.
FRAMESCRIPTMETHODTABLE CGCharacterModelBase::s_scriptMethods;

namespace {

int CharacterModel_SetUnit(lua_State* L) {
    CGCharacterModelBase* frame = This<CGCharacterModelBase>(L);
    // The frame itself is at stack index 1, so the script's first argument is at 2.
    FrameScript_NeedText(L, 2, "Usage: SetUnit(\"unit\")");
    frame->SetUnit(Script_GetGUIDFromName(lua_tostring(L, 2)));
    return 0;
}

int CharacterModel_UpdateModel(lua_State* L) {
    This<CGCharacterModelBase>(L)->UpdateModel();
    return 0;
}

int CharacterModel_SetRotation(lua_State* L) {
    CGCharacterModelBase* frame = This<CGCharacterModelBase>(L);
    FrameScript_NeedNumbers(L, 2, 1, "Usage: SetRotation(rotation (in radians))");
    // The setter just stores the angle, neither wrapped nor clamped: 7.0 stays 7.0.
    frame->SetRotation(float(lua_tonumber(L, 2)));
    return 0;
}

const FrameScript_Method kCharacterModelMethods[] = {
    {"SetUnit", CharacterModel_SetUnit},
    {"UpdateModel", CharacterModel_UpdateModel},
    {"SetRotation", CharacterModel_SetRotation},
};

}  // namespace

void CGCharacterModelBase::RegisterScriptMethods() {
    // The count is taken from the array, 3 now, so an added row is included automatically.
    FrameScript_Object::FillScriptMethodTable(
        kCharacterModelMethods, int(sizeof kCharacterModelMethods / sizeof kCharacterModelMethods[0]), s_scriptMethods);
}

void CGCharacterModelBase::UnregisterScriptMethods() { FrameScript_Object::EmptyScriptMethodTable(s_scriptMethods); }
