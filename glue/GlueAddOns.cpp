// The glue screens' view of the installed add-ons: a list of their names
// sorted ignoring case, which the glue scripts address by a 1-based index
// to switch add-ons on or off or delete them. The registry itself and the
// folders on disk are the interface engine's.

#include <lua.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "base/Quarn.h"
#include "glue/GlueMgr.h"
#include "ui/FrameScript.h"

namespace {

// Keeps one sorted copy of the add-on names and offers script functions that turn a 1-based index
// into a name before calling the interface engine. The list starts empty and is filled by Refill,
// so a script has to call LoadAddOns before any index finds a name. Deleting an add-on refills the
// list, which can shift the indexes after it. Registration and removal of the functions walk the
// same table, so a new function needs just one row there.
std::vector<std::string>& Names() {
    static std::vector<std::string> s_names;
    return s_names;
}

// Rebuilds the whole list from the engine's registry, copying each name into a string of its own.
// The comparison ignores case, so "atlas" comes before "Bags", where a plain byte comparison would
// put the capital first.
void Refill() {
    std::vector<const char*> names;
    GetAddOns(names);
    Names().assign(names.begin(), names.end());
    std::sort(Names().begin(), Names().end(),
              [](const std::string& a, const std::string& b) { return QStrCmpI(a.c_str(), b.c_str()) < 0; });
}

// The add-on at a 1-based script index; null outside the list.
const char* NameArg(lua_State* L, const char* usage) {
    if (!lua_isnumber(L, 1)) {
        FrameScript_DisplayError(L, "%s", usage);
    }
    uint32_t index = 0;
    if (!FrameScript_ToIndex(lua_tonumber(L, 1), uint32_t(Names().size()), &index)) {
        return nullptr;
    }
    // Script index 1 is element 0, so with three names index 3 gives element 2. The pointer
    // belongs to the string in the list and dies at the next Refill or GlueAddOnsClear.
    return Names()[index - 1].c_str();
}

void PushText(lua_State* L, const char* text) {
    if (text != nullptr) {
        lua_pushstring(L, text);
    } else {
        lua_pushnil(L);
    }
}

int Script_GetCodeInterface(lua_State* L) {
    lua_pushnumber(L, GetCodeInterfaceVersion());
    return 1;
}

int Script_GetDataInterface(lua_State* L) {
    lua_pushnumber(L, GetDataInterfaceVersion());
    return 1;
}

int Script_LoadAddOns(lua_State*) {
    // A registry already built is kept: its choices may not be saved yet.
    std::vector<const char*> known;
    GetAddOns(known);
    if (known.empty()) {
        InitializeAddOns();
    }
    // The list is refilled even when the registry was kept, since GlueAddOnsClear may have emptied
    // it meanwhile.
    Refill();
    return 0;
}

int Script_SaveAddOns(lua_State*) {
    ShutdownAddOns(true);
    return 0;
}

int Script_GetNumAddOns(lua_State* L) {
    lua_pushnumber(L, double(Names().size()));
    return 1;
}

int Script_GetAddOnInfo(lua_State* L) {
    const char* name = NameArg(L, "Usage: GetAddOnInfo(index)");
    if (name == nullptr) {
        return 0;
    }
    UIADDON_LOADABLE_REASON reason = UIADDON_LOADABLE;
    UIADDON_LOADABLE_REASON depReason = UIADDON_LOADABLE;
    bool loadable = IsAddOnLoadable(name, reason, depReason);
    lua_pushstring(L, name);
    PushText(L, GetAddOnTitle(name));
    PushText(L, GetAddOnNotes(name));
    if (IsAddOnDisabled(name)) {
        // Nil and not 0 marks a disabled add-on, because Lua treats the number 0 as true.
        lua_pushnil(L);
    } else {
        lua_pushnumber(L, 1);
    }
    if (loadable) {
        lua_pushnumber(L, 1);
        lua_pushnil(L);
    } else {
        lua_pushnil(L);
        // A refused add-on whose own reason is still UIADDON_LOADABLE is held back by a
        // dependency, so depReason is named instead, with "DEP_" in front.
        if (reason == UIADDON_LOADABLE) {
            char key[64];
            QStrFormat(key, sizeof key, "DEP_%s", AddOnReasonName(depReason));
            lua_pushstring(L, key);
        } else {
            lua_pushstring(L, AddOnReasonName(reason));
        }
    }
    // Both branches push the same number of values: name, title, notes, enabled, loadable and
    // reason. The count must change with them.
    return 6;
}

int Script_EnableAddOn(lua_State* L) {
    if (const char* name = NameArg(L, "Usage: EnableAddOn(index)")) {
        SetAddOnDisabled(name, false);
    }
    return 0;
}

int Script_DisableAddOn(lua_State* L) {
    if (const char* name = NameArg(L, "Usage: DisableAddOn(index)")) {
        SetAddOnDisabled(name, true);
    }
    return 0;
}

int Script_ResetAddOns(lua_State*) {
    ResetDisabledAddOns();
    return 0;
}

// The interface engine refuses links and names of more than one path part.
int Script_DeleteInterface(lua_State*) {
    DeleteInterfaceFiles();
    return 0;
}

int Script_DeleteAddOn(lua_State* L) {
    if (const char* name = NameArg(L, "Usage: DeleteAddOn(index)")) {
        // The name is copied first because NameArg's pointer leads into the list, which Refill
        // then replaces.
        std::string kept = name;
        DeleteAddOn(kept.c_str());
        Refill();
    }
    return 0;
}

const FrameScript_Method kFunctions[] = {
    {"GetCodeInterface", Script_GetCodeInterface},
    {"GetDataInterface", Script_GetDataInterface},
    {"LoadAddOns", Script_LoadAddOns},
    {"SaveAddOns", Script_SaveAddOns},
    {"GetNumAddOns", Script_GetNumAddOns},
    {"GetAddOnInfo", Script_GetAddOnInfo},
    {"EnableAddOn", Script_EnableAddOn},
    {"DisableAddOn", Script_DisableAddOn},
    {"ResetAddOns", Script_ResetAddOns},
    {"DeleteInterface", Script_DeleteInterface},
    {"DeleteAddOn", Script_DeleteAddOn},
};

}  // namespace

void GlueAddOnsRegisterFunctions() {
    if (!FrameScript_HasContext()) {
        return;
    }
    for (const FrameScript_Method& row : kFunctions) {
        FrameScript_RegisterFunction(row.name, row.method);
    }
}

void GlueAddOnsUnregisterFunctions() {
    if (!FrameScript_HasContext()) {
        return;
    }
    for (const FrameScript_Method& row : kFunctions) {
        FrameScript_UnregisterFunction(row.name);
    }
}

void GlueAddOnsClear() { Names().clear(); }
