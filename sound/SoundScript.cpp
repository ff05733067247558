extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "sound/SoundInternal.h"

namespace {

// A string argument, or a number in its text form; null otherwise.
const char* StringArg(lua_State* L) { return lua_isstring(L, 1) ? lua_tostring(L, 1) : nullptr; }

int Script_PlaySound(lua_State* L) {
    const char* name = StringArg(L);
    if (name == nullptr) {
        // luaL_error leaves the function by a long jump, so nothing after it runs.
        return luaL_error(L, "Usage: PlaySound(\"sound\")");
    }
    SndInterfacePlayInterfaceSound(name);
    return 0;
}

int Script_PlayMusic(lua_State* L) {
    const char* file = StringArg(L);
    if (file == nullptr) {
        return luaL_error(L, "Usage: PlayMusic(\"music\")");
    }
    SndInterfacePlayLUAMusic(file);
    return 0;
}

// Gives the script 1 when the sound was created and nil when Play refused it, for instance because
// its category is full.
int Script_PlaySoundFile(lua_State* L) {
    const char* file = StringArg(L);
    if (file == nullptr) {
        return luaL_error(L, "Usage: PlaySoundFile(\"soundfile\")");
    }
    if (Sound::Play2D(SOUNDCATEGORY_3, file, 0, false) != nullptr) {
        lua_pushnumber(L, 1.0);
    } else {
        lua_pushnil(L);
    }
    return 1;
}

// A null file takes the place of a name in the call that PlayMusic uses.
int Script_StopMusic(lua_State* /*L*/) {
    SndInterfacePlayLUAMusic(nullptr);
    return 0;
}

const SOUNDSCRIPTFUNCTION kFunctions[] = {
    {"PlaySound", Script_PlaySound},
    {"PlayMusic", Script_PlayMusic},
    {"PlaySoundFile", Script_PlaySoundFile},
    {"StopMusic", Script_StopMusic},
};

}  // namespace

// The table is constant and lives as long as the program, so the caller may keep the pointer and
// must not free it.
const SOUNDSCRIPTFUNCTION* SoundScriptFunctions(uint32_t* count) {
    *count = sizeof kFunctions / sizeof kFunctions[0];
    return kFunctions;
}
