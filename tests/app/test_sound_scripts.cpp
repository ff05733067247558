// The sound script functions in the interface engine's script state: there
// from the state's start with the sound's behaviour (usage errors, the
// answer of PlaySoundFile), gone once removed.

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <gtest/gtest.h>

#include <string>

#include "app/SoundScripts.h"
#include "archive/Archive.h"
#include "events/Events.h"
#include "ui/FrameScript.h"

namespace {

// Runs a chunk: its first result as text, or the error text.
std::string Chunk(const char* chunk) {
    lua_State* L = FrameScript_GetContext();
    const int top = lua_gettop(L);
    std::string out;
    if (luaL_loadstring(L, chunk) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
        out = std::string("error: ") + lua_tostring(L, -1);
    } else {
        out = lua_isnil(L, -1) ? "nil" : lua_tostring(L, -1);
    }
    lua_settop(L, top);
    return out;
}

TEST(SoundScripts, TheFourFunctionsComeAndGoWithTheirRegistration) {
    ASSERT_TRUE(FrameScript_Initialize());
    for (const char* name : {"PlaySound", "PlayMusic", "PlaySoundFile", "StopMusic"}) {
        EXPECT_EQ(Chunk((std::string("return type(") + name + ")").c_str()), "nil") << name;
    }
    SoundRegisterScriptFunctions();
    for (const char* name : {"PlaySound", "PlayMusic", "PlaySoundFile", "StopMusic"}) {
        EXPECT_EQ(Chunk((std::string("return type(") + name + ")").c_str()), "function") << name;
    }
    EXPECT_NE(Chunk("PlaySound()").find("Usage: PlaySound(\"sound\")"), std::string::npos);
    EXPECT_NE(Chunk("PlaySoundFile({})").find("Usage: PlaySoundFile(\"soundfile\")"), std::string::npos);
    // No engine runs here: no file starts.
    EXPECT_EQ(Chunk("return PlaySoundFile(\"Sound\\\\none.wav\")"), "nil");
    SoundUnregisterScriptFunctions();
    EXPECT_EQ(Chunk("return type(PlaySound)"), "nil");
    FrameScript_Destroy();
    QFile::Destroy();
    CVar::Destroy();
    ConsoleCommandDestroy();
}

}  // namespace
