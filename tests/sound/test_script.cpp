// The sound script functions, registered from their table into a script
// state as the interface engine does: usage errors, the result of
// PlaySoundFile, and PlayMusic / StopMusic over the zone music.

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "SoundTestUtil.h"
#include "db/DbTestUtil.h"
#include "sound/Players.h"
#include "sound/SoundInternal.h"

using soundtest::SoundTest;

namespace {

class ScriptTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        CVar::Register("MasterSoundEffects", "", 0, "1", nullptr, CATEGORY_SOUND, false, nullptr);
        L = luaL_newstate();
        luaL_openlibs(L);
        uint32_t count = 0;
        const SOUNDSCRIPTFUNCTION* functions = SoundScriptFunctions(&count);
        ASSERT_EQ(count, 4u);
        for (uint32_t i = 0; i < count; ++i) {
            lua_register(L, functions[i].name, functions[i].function);
        }
        WAVFORM form;
        form.frames = 44100;
        PutWav("file.wav", form);
    }
    void TearDown() override {
        lua_close(L);
        SndInterfacePlayLUAMusic(nullptr);
        SoundTest::TearDown();
    }
    // Runs a chunk; "" on success, else the error text.
    std::string Run(const char* code) {
        if (luaL_dostring(L, code) != 0) {
            std::string error = lua_tostring(L, -1);
            lua_pop(L, 1);
            return error;
        }
        return "";
    }
    lua_State* L = nullptr;
};

TEST_F(ScriptTest, NamesInTheirOrder) {
    uint32_t count = 0;
    const SOUNDSCRIPTFUNCTION* f = SoundScriptFunctions(&count);
    EXPECT_STREQ(f[0].name, "PlaySound");
    EXPECT_STREQ(f[1].name, "PlayMusic");
    EXPECT_STREQ(f[2].name, "PlaySoundFile");
    EXPECT_STREQ(f[3].name, "StopMusic");
}

TEST_F(ScriptTest, UsageErrorsNameTheCall) {
    EXPECT_NE(Run("PlaySound()").find("Usage: PlaySound(\"sound\")"), std::string::npos);
    EXPECT_NE(Run("PlayMusic({})").find("Usage: PlayMusic(\"music\")"), std::string::npos);
    EXPECT_NE(Run("PlaySoundFile(nil)").find("Usage: PlaySoundFile(\"soundfile\")"), std::string::npos);
    EXPECT_EQ(Run("PlaySound(12)"), "");  // a number is taken as its text
}

// PlaySoundFile plays at once in category 3 (two at a time) and answers
// 1 or nil; names outside the data folder are refused.
TEST_F(ScriptTest, PlaySoundFileAnswersWhetherASoundStarted) {
    EXPECT_EQ(Run("a = PlaySoundFile('Sound\\\\file.wav') b = PlaySoundFile('Sound\\\\file.wav') "
                  "c = PlaySoundFile('Sound\\\\file.wav') d = PlaySoundFile('Sound\\\\file.ogg') "
                  "e = PlaySoundFile('..\\\\..\\\\file.wav')"),
              "");
    EXPECT_EQ(Run("assert(a == 1 and b == 1 and c == nil and d == nil and e == nil)"), "");
    EXPECT_EQ(Sound::ActiveInCategory(3), 2);
}

// PlaySound plays the interface sound of its name, in any letter case.
TEST_F(ScriptTest, PlaySoundPlaysTheInterfaceSoundOfItsName) {
    SoundEntriesRec click{};
    click.m_ID = 5;
    click.m_SoundType = 2;
    click.m_Name = "igClick";
    click.m_FileName[0] = "file.wav";
    click.m_FolderName = "Sound";
    click.m_Volume = 1.0f;
    click.m_SamplePreferencesID = -1;
    Reload(g_soundEntriesDB, {click});
    ISndInterfaceInitialize();
    EXPECT_EQ(Run("PlaySound('IGCLICK')"), "");
    ASSERT_EQ(Sound::ActiveCount(), 1u);
    SoundRunLoaderPass();
    EXPECT_STREQ(Sound::Newest()->GetFileName(), "Sound\\file.wav");
    EXPECT_EQ(Run("PlaySound('igNothing')"), "");
    EXPECT_EQ(Sound::ActiveCount(), 1u);
    ISndInterfaceShutdown();
    g_soundEntriesDB.Free();
}

TEST_F(ScriptTest, PlayMusicAndStopMusic) {
    EXPECT_EQ(Run("PlayMusic('Sound\\\\file.wav')"), "");
    Sound* first = SndInterfaceScriptMusicSound();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE((first->GetFlags() & SOUNDFLAG_MUSIC) != 0);
    EXPECT_EQ(Run("PlayMusic('Sound\\\\file.wav')"), "");
    EXPECT_NE(SndInterfaceScriptMusicSound(), first);
    EXPECT_TRUE((first->GetFlags() & SOUNDFLAG_STOPAFTERFADE) != 0);  // fading out over 4 s
    EXPECT_EQ(Run("PlayMusic('')"), "");
    EXPECT_EQ(SndInterfaceScriptMusicSound(), nullptr);
    EXPECT_EQ(Run("PlayMusic('Sound\\\\file.wav') StopMusic()"), "");
    EXPECT_EQ(SndInterfaceScriptMusicSound(), nullptr);

    // Pausing the zone music pauses the script music; music started while
    // paused waits for the resume.
    EXPECT_EQ(Run("PlayMusic('Sound\\\\file.wav')"), "");
    Render(256);
    ASSERT_NE(SndInterfaceScriptMusicSound(), nullptr);
    EXPECT_TRUE(SndInterfaceScriptMusicSound()->IsPlaying());
    SndInterfaceZoneMusicPause(true);
    Render(256);
    ASSERT_NE(SndInterfaceScriptMusicSound(), nullptr);
    EXPECT_FALSE(SndInterfaceScriptMusicSound()->IsPlaying());
    EXPECT_EQ(Run("PlayMusic('Sound\\\\file.wav')"), "");
    Render(256);
    ASSERT_NE(SndInterfaceScriptMusicSound(), nullptr);
    auto started = [] { return static_cast<WAVPlayer*>(SndInterfaceScriptMusicSound()->GetPlayer())->Playing(); };
    EXPECT_FALSE(started());
    SndInterfaceZoneMusicPause(false);
    Render(256);
    ASSERT_NE(SndInterfaceScriptMusicSound(), nullptr);
    EXPECT_TRUE(started());
}

}  // namespace
