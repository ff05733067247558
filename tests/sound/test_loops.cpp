// Shared loops and water: one playing sound per sound id at the emitter
// nearest the listener, 256 emitters a loop with pre-emption, four audible
// loops at most, disabled loops; liquids glide toward the nearest water,
// two kinds at most, and come back at full volume after a dive.

#include "SoundTestUtil.h"
#include "db/DbTestUtil.h"
#include "sound/Players.h"
#include "sound/SoundInternal.h"

using NVeltrax::C3Vector;
using soundtest::SoundTest;

namespace {

SoundEntriesRec Entry(int32_t id, const char* file) {
    SoundEntriesRec e{};
    e.m_ID = id;
    e.m_Name = "Loop";
    e.m_FileName[0] = file;
    e.m_FolderName = "Sound";
    e.m_Volume = 1.0f;
    e.m_CutoffDistance = 100.0f;
    e.m_SamplePreferencesID = -1;
    return e;
}

bool g_flags[12] = {};
C3Vector g_offsets[12];
bool g_inside = false;

bool Inside() { return g_inside; }

bool ActivePlayer(C3Vector* position, int32_t* race, int32_t* sex) {
    *position = C3Vector(100.0f, 0.0f, 0.0f);
    *race = 1;
    *sex = 0;
    return true;
}

bool Liquids(float radius, bool flags[12], C3Vector offsets[12]) {
    EXPECT_FLOAT_EQ(radius, 9.0f);
    for (int i = 0; i < 12; ++i) {
        flags[i] = g_flags[i];
        offsets[i] = g_offsets[i];
    }
    return true;
}

class LoopsTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        WAVFORM form;
        form.frames = 44100;
        std::vector<SoundEntriesRec> rows;
        for (int i = 1; i <= 6; ++i) {
            PutWav("loop" + std::to_string(i) + ".wav", form);
        }
        static const char* const kFiles[6] = {"loop1.wav", "loop2.wav", "loop3.wav",
                                              "loop4.wav", "loop5.wav", "loop6.wav"};
        for (int i = 0; i < 6; ++i) {
            rows.push_back(Entry(i + 1, kFiles[i]));
        }
        Reload(g_soundEntriesDB, rows);
        SoundWaterTypeRec w0{};
        w0.m_ID = 1;
        w0.m_LiquidType = 0;
        w0.m_SoundID = 1;
        SoundWaterTypeRec w1 = w0;
        w1.m_ID = 2;
        w1.m_LiquidType = 1;
        w1.m_SoundID = 2;
        SoundWaterTypeRec w2 = w0;
        w2.m_ID = 3;
        w2.m_LiquidType = 2;
        w2.m_SoundID = 3;
        Reload(g_soundWaterTypeDB, {w0, w1, w2});
        ISndInterfaceInitialize();
        SOUNDIMPORTS imports = {};
        imports.activePlayer = ActivePlayer;
        imports.queryLiquidSounds = Liquids;
        imports.playerInsideBuilding = Inside;
        g_inside = false;
        SoundSetImports(&imports);
        g_isGhost = 0;
        g_underWater = -1;
        for (bool& f : g_flags) {
            f = false;
        }
        SndInterfaceWorldInitialize();
    }
    void TearDown() override {
        SndInterfaceWorldDestroy();
        ISndInterfaceShutdown();
        SoundSetImports(nullptr);
        g_isGhost = -1;
        g_underWater = -1;
        g_soundEntriesDB.Free();
        g_soundWaterTypeDB.Free();
        SoundTest::TearDown();
    }
};

TEST_F(LoopsTest, OneSoundPerIdSitsAtTheNearestEmitter) {
    const int32_t far = SndInterfaceSharedRegister(1, C3Vector(30.0f, 0.0f, 0.0f));
    const int32_t near = SndInterfaceSharedRegister(1, C3Vector(5.0f, 0.0f, 0.0f));
    ASSERT_NE(far, 0);
    ASSERT_NE(near, 0);
    EXPECT_EQ(far >> 16, near >> 16);  // one loop
    Pass();
    Sound* sound = SndInterfaceSharedLoopSound(near);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(Sound::ActiveCount(), 1u);
    EXPECT_FLOAT_EQ(sound->GetPosition().x, 5.0f);
    EXPECT_TRUE(SndInterfaceSharedSetPos(far, C3Vector(2.0f, 0.0f, 0.0f)));
    EXPECT_FALSE(SndInterfaceSharedSetPos(far, C3Vector(2.0f, 0.0f, 0.0f)));
    Pass();
    EXPECT_FLOAT_EQ(sound->GetPosition().x, 2.0f);
    SndInterfaceSharedUnregister(far);
    SndInterfaceSharedUnregister(near);
    EXPECT_EQ(SndInterfaceSharedSoundID(near), 0);
    EXPECT_TRUE((sound->GetFlags() & SOUNDFLAG_STOPAFTERFADE) != 0);  // a 3-second fade

    // Two emitters equally near: the sound sits at the lower index.
    const int32_t first = SndInterfaceSharedRegister(3, C3Vector(0.0f, 4.0f, 0.0f));
    SndInterfaceSharedRegister(3, C3Vector(0.0f, -4.0f, 0.0f));
    Pass();
    Sound* tie = SndInterfaceSharedLoopSound(first);
    ASSERT_NE(tie, nullptr);
    EXPECT_FLOAT_EQ(tie->GetPosition().y, 4.0f);
}

// The 257th emitter takes the first one farther away than itself, or is
// refused when it is the farthest of all.
TEST_F(LoopsTest, AFullLoopPreemptsFartherEmitters) {
    for (int i = 0; i < 256; ++i) {
        ASSERT_NE(SndInterfaceSharedRegister(2, C3Vector(10.0f + static_cast<float>(i), 0.0f, 0.0f)), 0);
    }
    EXPECT_EQ(SndInterfaceSharedRegister(2, C3Vector(1000.0f, 0.0f, 0.0f)), 0);
    EXPECT_EQ(SndInterfaceSharedRegister(2, C3Vector(265.0f, 0.0f, 0.0f)), 0);  // as far as the farthest
    const int32_t handle = SndInterfaceSharedRegister(2, C3Vector(12.5f, 0.0f, 0.0f));
    EXPECT_EQ(handle & 0xFFFF, 3);  // the first farther than 12.5 is emitter 3 at 13
    EXPECT_EQ(SndInterfaceSharedRegister(0, C3Vector()), 0);
    EXPECT_EQ(SndInterfaceSharedSoundID(0x7FFF0000), 0);  // invalid handles are ignored
}

// An id without a sound entry disables its loop until its last emitter goes.
TEST_F(LoopsTest, ALoopWithoutASoundIsDisabled) {
    const int32_t handle = SndInterfaceSharedRegister(42, C3Vector(1.0f, 0.0f, 0.0f));
    ASSERT_NE(handle, 0);
    Pass();
    EXPECT_EQ(SndInterfaceSharedSoundID(handle), -42);
    EXPECT_EQ(SndInterfaceSharedRegister(42, C3Vector(2.0f, 0.0f, 0.0f)), 0);
    SndInterfaceSharedUnregister(handle);
    EXPECT_NE(SndInterfaceSharedRegister(42, C3Vector(2.0f, 0.0f, 0.0f)), 0);
}

TEST_F(LoopsTest, AtMostFourLoopsAreAudible) {
    std::vector<int32_t> handles;
    for (int id = 1; id <= 5; ++id) {
        handles.push_back(SndInterfaceSharedRegister(id, C3Vector(static_cast<float>(id), 0.0f, 0.0f)));
    }
    Pass();
    Pass();
    for (int i = 0; i < 4; ++i) {
        EXPECT_NE(SndInterfaceSharedLoopSound(handles[static_cast<size_t>(i)]), nullptr) << i;
    }
    EXPECT_EQ(SndInterfaceSharedLoopSound(handles[4]), nullptr);
}

// Three liquid kinds nearby: the first two sound; the sounds glide toward
// the report by a sixth of a unit a pass; a dive frees them and surfacing
// brings them back at full volume at once.
TEST_F(LoopsTest, WaterSoundsFollowTheNearestWaterOfTwoKinds) {
    CVar::Lookup("MapWaterSounds")->Set("1", true, false, false);
    for (int kind = 0; kind < 3; ++kind) {
        g_flags[kind] = true;
        g_offsets[kind] = C3Vector(8.0f, 0.0f, 0.0f);
    }
    Pass();
    ASSERT_NE(SndInterfaceWaterSound(0), nullptr);
    ASSERT_NE(SndInterfaceWaterSound(1), nullptr);
    EXPECT_EQ(SndInterfaceWaterSound(2), nullptr);
    Sound* water = SndInterfaceWaterSound(0);
    EXPECT_LT(water->GetVolume(), 0.1f);  // fading in over 5 seconds
    EXPECT_NE(water->GetFlags() & SOUNDFLAG_AMBIENCE, 0u);
    // Silent from its start: the mixer never had the entry's full volume.
    Mixer& mixer = GlobalAUGraph::GetMixer();
    const int32_t input =
        mixer.FindInput(static_cast<WAVPlayer*>(SndInterfaceWaterSound(1)->GetPlayer())->Node());  // made last
    ASSERT_GE(input, 0);
    EXPECT_LT(mixer.Parameter(static_cast<uint32_t>(input), 3), -40.0f);
    const float x0 = water->GetPosition().x;
    Pass();
    EXPECT_NEAR(water->GetPosition().x - x0, 1.0f / 6.0f, 1e-4f);
    for (int i = 0; i < 10; ++i) {
        Pass();
    }
    EXPECT_GT(water->GetVolume(), 0.1f);
    SndInterfaceSetUnderwater(true);
    EXPECT_EQ(SndInterfaceWaterSound(0), nullptr);
    Pass();
    EXPECT_EQ(SndInterfaceWaterSound(0), nullptr);
    SndInterfaceSetUnderwater(false);
    Pass();
    ASSERT_NE(SndInterfaceWaterSound(0), nullptr);
    EXPECT_FLOAT_EQ(SndInterfaceWaterSound(0)->GetVolume(), 1.0f);
    // Full volume only for the pass after surfacing: water found later
    // fades in again.
    CVar::Lookup("MapWaterSounds")->Set("0", true, false, false);
    EXPECT_EQ(SndInterfaceWaterSound(0), nullptr);
    CVar::Lookup("MapWaterSounds")->Set("1", true, false, false);
    Pass();
    ASSERT_NE(SndInterfaceWaterSound(0), nullptr);
    EXPECT_LT(SndInterfaceWaterSound(0)->GetVolume(), 0.1f);

    // Water that goes away fades out over 5 seconds.
    Sound* second = SndInterfaceWaterSound(1);
    ASSERT_NE(second, nullptr);
    g_flags[1] = false;
    Pass();
    EXPECT_EQ(SndInterfaceWaterSound(1), nullptr);
    EXPECT_TRUE(Sound::IsActive(second));
    EXPECT_NE(second->GetFlags() & SOUNDFLAG_STOPAFTERFADE, 0u);
}

// Water nearer than half a diagonal is heard straight above the player;
// a playing sound glides there.
TEST_F(LoopsTest, NearWaterSitsAboveThePlayer) {
    g_flags[0] = true;
    g_offsets[0] = C3Vector(8.0f, 0.0f, 0.0f);
    Pass();
    Sound* water = SndInterfaceWaterSound(0);
    ASSERT_NE(water, nullptr);
    g_offsets[0] = C3Vector(5.8f, 0.0f, 0.0f);
    Pass();
    EXPECT_LT(water->GetPosition().z, 1.0f);  // gliding, not there yet
    g_offsets[0] = C3Vector(0.0f, 3.0f, 0.0f);
    Pass();
    EXPECT_LT(water->GetPosition().z, 1.0f);  // the same spot above: still gliding
    for (int i = 0; i < 60; ++i) {
        Pass();
    }
    EXPECT_FLOAT_EQ(water->GetPosition().x, 100.0f);
    EXPECT_FLOAT_EQ(water->GetPosition().y, 0.0f);
    EXPECT_NEAR(water->GetPosition().z, 5.8925567f, 1e-4f);
}

// Reports of liquid kind 1 are left out while the player stands inside a
// map object; pausing the ambience silences the water and starts none.
TEST_F(LoopsTest, WaterFollowsTheBuildingAndTheAmbiencePause) {
    for (int kind = 0; kind < 2; ++kind) {
        g_flags[kind] = true;
        g_offsets[kind] = C3Vector(8.0f, 0.0f, 0.0f);
    }
    g_inside = true;
    Pass();
    EXPECT_NE(SndInterfaceWaterSound(0), nullptr);
    EXPECT_EQ(SndInterfaceWaterSound(1), nullptr);
    g_inside = false;
    Pass();
    EXPECT_NE(SndInterfaceWaterSound(1), nullptr);
    SndInterfaceAmbiencePause(true);
    EXPECT_EQ(SndInterfaceWaterSound(0), nullptr);
    EXPECT_EQ(SndInterfaceWaterSound(1), nullptr);
    Pass();
    EXPECT_EQ(SndInterfaceWaterSound(0), nullptr);
    SndInterfaceAmbiencePause(false);
    Pass();
    EXPECT_NE(SndInterfaceWaterSound(0), nullptr);
}

}  // namespace
