// Zone music and ambience over a scripted day: night music and the night
// loop before 05:30, the day set and the day loop from 05:30, night again
// from 21:00; tracks in file order with the zone's silences between them;
// the underwater and ghost switches; script music over the zone music;
// the login screens' music.

#include "SoundTestUtil.h"
#include "db/DbTestUtil.h"
#include "sound/SoundInternal.h"

using NVeltrax::C3Vector;
using soundtest::SoundTest;

namespace {

int32_t g_hour = 0;
int32_t g_minute = 0;

bool GameTime(int32_t* hour, int32_t* minute) {
    *hour = g_hour;
    *minute = g_minute;
    return true;
}

SoundEntriesRec Entry(int32_t id, const char* name, std::vector<const char*> files) {
    SoundEntriesRec e{};
    e.m_ID = id;
    e.m_Name = name;
    for (size_t i = 0; i < files.size(); ++i) {
        e.m_FileName[i] = files[i];
    }
    e.m_FolderName = "Sound\\Music";
    e.m_Volume = 0.9f;
    e.m_CutoffDistance = 100.0f;
    e.m_SamplePreferencesID = -1;
    return e;
}

ZoneMusicRec Zone(int32_t id, const char* name, int32_t dayMin, int32_t dayMax, int32_t day, int32_t night) {
    ZoneMusicRec z{};
    z.m_ID = id;
    z.m_MusicName = name;
    z.m_SilenceMin[0] = dayMin;
    z.m_SilenceMax[0] = dayMax;
    z.m_SilenceMin[1] = 1000;
    z.m_SilenceMax[1] = 1000;
    z.m_SoundID[0] = day;
    z.m_SoundID[1] = night;
    return z;
}

class MusicTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        mkdir((m_dir->Path() + "/Sound/Music").c_str(), 0755);
        WAVFORM track;
        track.frames = 44100;
        WAVFORM loop;
        loop.frames = 44100;
        for (const char* f : {"day1.wav", "day2.wav", "day3.wav", "night1.wav", "ghost1.wav", "other1.wav", "intro1.wav",
                              "intro2.wav", "intro3.wav"}) {
            PutWav(std::string("Music/") + f, track);
        }
        for (const char* f :
             {"dayloop.wav", "nightloop.wav", "ghostloop.wav", "waterloop.wav", "script.wav", "glue.wav"}) {
            PutWav(std::string("Music/") + f, loop);
        }
        Reload(g_soundEntriesDB,
               {Entry(1, "DayMusic", {"day1.wav", "day2.wav", "day3.wav"}), Entry(2, "NightMusic", {"night1.wav"}),
                Entry(3, "GhostSet", {"ghost1.wav"}), Entry(4, "Other", {"other1.wav"}),
                Entry(10, "DayLoop", {"dayloop.wav"}), Entry(11, "NightLoop", {"nightloop.wav"}),
                Entry(12, "Ghost (DONOTRENAME)", {"ghostloop.wav"}),
                Entry(13, "Underwater (DONOTRENAME)", {"waterloop.wav"}), Entry(21, "Intro1", {"intro1.wav"}),
                Entry(22, "Intro2", {"intro2.wav"}), Entry(23, "Intro3", {"intro3.wav"})});
        // Intros: 1 and 3 of priority 5, 2 of priority 3; each replays after
        // ten minutes at the earliest.
        std::vector<ZoneIntroMusicTableRec> intros;
        for (int32_t i = 1; i <= 3; ++i) {
            ZoneIntroMusicTableRec intro{};
            intro.m_ID = i;
            intro.m_SoundID = 20 + i;
            intro.m_Priority = i == 2 ? 3 : 5;
            intro.m_ReplayDelayMinutes = 10;
            intros.push_back(intro);
        }
        Reload(g_zoneIntroMusicTableDB, intros);
        Reload(g_zoneMusicDB,
               {Zone(1, "Meadow", 2000, 4000, 1, 2), Zone(2, "MeadowToo", 5000, 5000, 1, 2),
                Zone(3, "Elsewhere", 1000, 1000, 4, 4), Zone(9, "GhostMusic (DONOTRENAME)", 1000, 1000, 3, 3)});
        SoundAmbienceRec amb{};
        amb.m_ID = 1;
        amb.m_DaySoundID = 10;
        amb.m_NightSoundID = 11;
        Reload(g_soundAmbienceDB, {amb});
        CVar::Register("MasterSoundEffects", "", 0, "1", nullptr, CATEGORY_SOUND, false, nullptr);
        CVar::Register("EnableMusic", "", 0, "1", nullptr, CATEGORY_SOUND, false, nullptr);
        ISndInterfaceInitialize();
        SOUNDIMPORTS imports = {};
        imports.gameTime = GameTime;
        SoundSetImports(&imports);
        g_hour = 5;
        g_minute = 29;
        g_isGhost = 0;
        g_underWater = -1;
        SndInterfaceWorldInitialize();
    }
    void TearDown() override {
        SndInterfaceWorldDestroy();
        GlueMusicShutdown();
        ISndInterfaceShutdown();
        SoundSetImports(nullptr);
        g_isGhost = -1;
        g_underWater = -1;
        g_soundEntriesDB.Free();
        g_zoneMusicDB.Free();
        g_soundAmbienceDB.Free();
        g_zoneIntroMusicTableDB.Free();
        SoundTest::TearDown();
    }
    void Second() {
        for (int i = 0; i < 10; ++i) {
            Pass();
        }
    }
    // The pass (from 1) at which the zone track first plays `file`, 0 when
    // not within `passes`.
    int TrackWithin(int passes, const std::string& file) {
        for (int i = 1; i <= passes; ++i) {
            Pass();
            if (FileOf(SndInterfaceZoneMusicSound()) == file) {
                return i;
            }
        }
        return 0;
    }
    // The file a sound plays, once the loader has opened it.
    static std::string FileOf(Sound* s) {
        SoundRunLoaderPass();
        return s != nullptr ? s->GetFileName() : std::string("(none)");
    }
};

TEST_F(MusicTest, AScriptedDaySwitchesAtHalfPastFiveAndNine) {
    SndInterfaceRegisterNewZoneIntro(1, 0);
    SndInterfaceAmbienceRegisterNewZone(1);
    Second();
    EXPECT_EQ(SndInterfaceCurrentAmbience(), 1);
    EXPECT_EQ(FileOf(SndInterfaceAmbienceSound()), "Sound\\Music\\nightloop.wav");

    // 05:30: day. The night loop fades out over 5 s while the day loop fades in.
    Sound* night = SndInterfaceAmbienceSound();
    g_minute = 30;
    Second();
    EXPECT_TRUE(Sound::IsActive(night));
    EXPECT_TRUE((night->GetFlags() & SOUNDFLAG_STOPAFTERFADE) != 0);
    EXPECT_EQ(SndInterfaceCurrentAmbience(), 0);
    Sound* day = SndInterfaceAmbienceSound();
    EXPECT_EQ(FileOf(day), "Sound\\Music\\dayloop.wav");
    EXPECT_LT(day->GetVolume(), 0.5f);
    Second();
    Second();
    Second();
    Second();
    Second();
    EXPECT_FLOAT_EQ(day->GetVolume(), 1.0f);
    EXPECT_EQ(Sound::ActiveInCategory(0), SndInterfaceZoneMusicSound() != nullptr ? 2 : 1);

    // Day tracks in file order, each after a silence of 2 to 4 seconds.
    std::vector<std::string> tracks;
    std::vector<uint32_t> silences;
    uint32_t silent = 0;
    Sound* last = nullptr;
    for (int pass = 0; pass < 400; ++pass) {
        Sound* track = SndInterfaceZoneMusicSound();
        if (track != nullptr && track != last) {
            tracks.push_back(FileOf(track));
            if (last != nullptr || tracks.size() > 1) {
                silences.push_back(silent);
            }
            silent = 0;
        } else if (track == nullptr) {
            ++silent;
        }
        last = track;
        soundtest::g_now += 100;
        Sound::Heartbeat(nullptr, nullptr);
        SndInterfaceWorldIdlePass(0.1f);
        Render(4410);
    }
    ASSERT_GE(tracks.size(), 8u);
    // A set's files in order, round and round.
    for (size_t i = 1; i < tracks.size(); ++i) {
        const char last = tracks[i - 1][tracks[i - 1].size() - 5];
        const std::string next = std::string("Sound\\Music\\day") + (last == '3' ? '1' : static_cast<char>(last + 1)) + ".wav";
        EXPECT_EQ(tracks[i], next);
    }
    for (uint32_t passes : silences) {
        EXPECT_GE(passes, 19u);  // 2 s, less the pass that saw the end
        EXPECT_LE(passes, 41u);
    }

    // 21:00: night, with the night set.
    g_hour = 21;
    g_minute = 0;
    Second();
    EXPECT_EQ(SndInterfaceCurrentAmbience(), 1);
    EXPECT_EQ(FileOf(SndInterfaceAmbienceSound()), "Sound\\Music\\nightloop.wav");
    EXPECT_GT(TrackWithin(80, "Sound\\Music\\night1.wav"), 0);
}

TEST_F(MusicTest, UnderwaterAndGhostSwitchTheLayers) {
    SndInterfaceRegisterNewZoneIntro(1, 0);
    SndInterfaceAmbienceRegisterNewZone(1);
    Second();
    SndInterfaceSetUnderwater(true);
    EXPECT_EQ(FileOf(SndInterfaceAmbienceSound()), "Sound\\Music\\waterloop.wav");
    EXPECT_FLOAT_EQ(SndInterfaceAmbienceSound()->GetVolume(), 1.0f);  // at once, no fade
    SndInterfaceSetUnderwater(false);
    EXPECT_EQ(FileOf(SndInterfaceAmbienceSound()), "Sound\\Music\\nightloop.wav");

    SndInterfaceSetGhost(true);
    EXPECT_EQ(SndInterfaceZoneMusicSound(), nullptr);
    EXPECT_EQ(FileOf(SndInterfaceAmbienceSound()), "Sound\\Music\\ghostloop.wav");
    const int at = TrackWithin(60, "Sound\\Music\\ghost1.wav");
    EXPECT_GE(at, 29);  // about 3 seconds of silence first
    EXPECT_LE(at, 31);
}

// Zones sharing a music set keep the track; another set fades it out.
TEST_F(MusicTest, ZoneChangesKeepOrReplaceTheSet) {
    SndInterfaceRegisterNewZoneIntro(1, 0);
    // Render within the same second so the track is still playing.
    soundtest::g_now += 100;
    SndInterfaceWorldIdlePass(0.1f);
    Sound* track = SndInterfaceZoneMusicSound();
    ASSERT_NE(track, nullptr);
    EXPECT_FLOAT_EQ(track->GetVolume(), 0.9f);  // the entry's volume
    SndInterfaceRegisterNewZoneIntro(1, 0);
    EXPECT_EQ(SndInterfaceZoneMusicSound(), track);
    SndInterfaceRegisterNewZoneIntro(3, 0);
    EXPECT_EQ(SndInterfaceZoneMusicSound(), nullptr);
    EXPECT_TRUE(Sound::IsActive(track));  // fading out over 4 seconds
    EXPECT_TRUE((track->GetFlags() & SOUNDFLAG_STOPAFTERFADE) != 0);
    soundtest::g_now += 100;
    SndInterfaceWorldIdlePass(0.1f);
    EXPECT_EQ(FileOf(SndInterfaceZoneMusicSound()), "Sound\\Music\\other1.wav");
}

TEST_F(MusicTest, ScriptMusicReplacesTheZoneMusic) {
    SndInterfaceRegisterNewZoneIntro(1, 0);
    soundtest::g_now += 100;
    SndInterfaceWorldIdlePass(0.1f);
    Sound* track = SndInterfaceZoneMusicSound();
    ASSERT_NE(track, nullptr);
    SndInterfacePlayLUAMusic("Sound\\Music\\script.wav");
    ASSERT_NE(SndInterfaceScriptMusicSound(), nullptr);
    EXPECT_EQ(SndInterfaceZoneMusicSound(), nullptr);
    EXPECT_TRUE((track->GetFlags() & SOUNDFLAG_STOPAFTERFADE) != 0);
    Second();
    Second();
    EXPECT_EQ(SndInterfaceZoneMusicSound(), nullptr);  // no zone track while script music plays
    SndInterfacePlayLUAMusic("");                      // stops it
    EXPECT_EQ(SndInterfaceScriptMusicSound(), nullptr);
    EXPECT_GE(TrackWithin(100, "Sound\\Music\\night1.wav"), 59);  // at least 6 seconds
}

// An intro holds the zone music back while it plays; a lower priority
// keeps it, an equal one replaces it with a fade; when it ends the zone
// music returns; it does not replay within its delay, nor for a ghost.
TEST_F(MusicTest, ZoneIntrosHoldTheMusicAndKeepTheirPriorityAndDelay) {
    SndInterfaceRegisterNewZoneIntro(1, 1);
    Sound* first = SndInterfaceIntroSound();
    EXPECT_EQ(FileOf(first), "Sound\\Music\\intro1.wav");
    Pass();
    EXPECT_EQ(SndInterfaceZoneMusicSound(), nullptr);
    SndInterfaceRegisterNewZoneIntro(1, 2);
    EXPECT_EQ(SndInterfaceIntroSound(), first);
    SndInterfaceRegisterNewZoneIntro(1, 1);  // the same intro goes on
    EXPECT_EQ(SndInterfaceIntroSound(), first);
    EXPECT_EQ(first->GetFlags() & SOUNDFLAG_STOPAFTERFADE, 0u);
    SndInterfaceRegisterNewZoneIntro(1, 3);
    EXPECT_EQ(FileOf(SndInterfaceIntroSound()), "Sound\\Music\\intro3.wav");
    EXPECT_TRUE(Sound::IsActive(first));
    EXPECT_TRUE((first->GetFlags() & SOUNDFLAG_STOPAFTERFADE) != 0);
    EXPECT_EQ(SndInterfaceZoneMusicSound(), nullptr);
    EXPECT_GT(TrackWithin(40, "Sound\\Music\\night1.wav"), 0);
    EXPECT_EQ(SndInterfaceIntroSound(), nullptr);
    SndInterfaceRegisterNewZoneIntro(1, 3);
    EXPECT_EQ(SndInterfaceIntroSound(), nullptr);
    soundtest::g_now += 60000;  // a minute on: still within its ten
    SndInterfaceRegisterNewZoneIntro(1, 3);
    EXPECT_EQ(SndInterfaceIntroSound(), nullptr);
    soundtest::g_now += 9 * 60000;
    SndInterfaceRegisterNewZoneIntro(1, 3);
    EXPECT_EQ(FileOf(SndInterfaceIntroSound()), "Sound\\Music\\intro3.wav");
    SndInterfaceSetGhost(true);
    SndInterfaceRegisterNewZoneIntro(1, 2);
    EXPECT_EQ(SndInterfaceIntroSound(), nullptr);
}

TEST_F(MusicTest, GlueMusicFollowsEnableMusic) {
    SndInterfaceSetGlueMusic("Sound\\Music\\glue.wav");
    Sound* glue = SndInterfaceGlueMusicSound();
    ASSERT_NE(glue, nullptr);
    EXPECT_FLOAT_EQ(glue->GetVolume(), 0.7f);
    EXPECT_NE(glue->GetFlags() & SOUNDFLAG_NOMASTER, 0u);
    SndInterfaceSetGlueMusic("Sound\\Music\\glue.wav");
    EXPECT_EQ(SndInterfaceGlueMusicSound(), glue);  // the same name keeps it
    SndInterfaceStopGlueMusic(0.0f);
    EXPECT_EQ(SndInterfaceGlueMusicSound(), nullptr);
    SndInterfaceSetGlueMusic("");  // the remembered name again
    EXPECT_NE(SndInterfaceGlueMusicSound(), nullptr);
    SndInterfaceStopGlueMusic(0.0f);
    CVar::Lookup("EnableMusic")->Set("0", true, false, false);
    SndInterfaceSetGlueMusic("Sound\\Music\\script.wav");
    EXPECT_EQ(SndInterfaceGlueMusicSound(), nullptr);  // remembered, not played
    CVar::Lookup("EnableMusic")->Set("1", true, false, false);
    SndInterfaceSetGlueMusic("");
    EXPECT_EQ(FileOf(SndInterfaceGlueMusicSound()), "Sound\\Music\\script.wav");
    SndInterfaceSetGlueMusic("..\\..\\outside.wav");
    EXPECT_EQ(SndInterfaceGlueMusicSound(), nullptr);  // refused by the name rules

    // The remembered name given again restarts music that was stopped; a
    // new name and no name fade the old music out over 3 seconds.
    SndInterfaceSetGlueMusic("Sound\\Music\\glue.wav");
    SndInterfaceStopGlueMusic(0.0f);
    SndInterfaceSetGlueMusic("Sound\\Music\\glue.wav");
    Sound* again = SndInterfaceGlueMusicSound();
    ASSERT_NE(again, nullptr);
    SndInterfaceSetGlueMusic("Sound\\Music\\script.wav");
    EXPECT_TRUE(Sound::IsActive(again));
    EXPECT_NE(again->GetFlags() & SOUNDFLAG_STOPAFTERFADE, 0u);
    Sound* other = SndInterfaceGlueMusicSound();
    ASSERT_NE(other, nullptr);
    SndInterfaceSetGlueMusic(nullptr);
    EXPECT_EQ(SndInterfaceGlueMusicSound(), nullptr);
    EXPECT_TRUE(Sound::IsActive(other));
    EXPECT_NE(other->GetFlags() & SOUNDFLAG_STOPAFTERFADE, 0u);
}

// The world tick runs at the first pass after the world's set-up, then
// once a second; pausing the ambience ends it, resuming brings it back at
// once.
TEST_F(MusicTest, TheWorldTickRunsAtOnceThenEverySecond) {
    SndInterfaceAmbienceRegisterNewZone(1);
    g_minute = 30;
    Pass();
    EXPECT_EQ(SndInterfaceCurrentAmbience(), 0);
    g_hour = 21;
    g_minute = 0;
    int passes = 0;
    while (SndInterfaceCurrentAmbience() == 0 && passes < 30) {
        Pass();
        ++passes;
    }
    EXPECT_EQ(passes, 9);
    SndInterfaceAmbiencePause(true);
    EXPECT_EQ(SndInterfaceAmbienceSound(), nullptr);
    SndInterfaceAmbiencePause(false);
    ASSERT_NE(SndInterfaceAmbienceSound(), nullptr);
    EXPECT_EQ(FileOf(SndInterfaceAmbienceSound()), "Sound\\Music\\nightloop.wav");
    EXPECT_FLOAT_EQ(SndInterfaceAmbienceSound()->GetVolume(), 1.0f);
}

}  // namespace
