// Sound entries: the file choice (weighted shuffle, order, forced index),
// the entry's volume, pitch, distances and name rules, interface sounds by
// name, and error speech (four normal lines, then the annoyed one).

#include <algorithm>

#include "SoundTestUtil.h"
#include "db/DbTestUtil.h"
#include "sound/Players.h"
#include "sound/SoundInternal.h"

using NVeltrax::C3Vector;
using soundtest::SoundTest;

namespace {

SoundEntriesRec Entry(int32_t id, const char* name, std::vector<const char*> files, std::vector<int32_t> weights = {},
                      uint32_t flags = 0, int32_t type = 0) {
    SoundEntriesRec e{};
    e.m_ID = id;
    e.m_SoundType = type;
    e.m_Name = name;
    for (size_t i = 0; i < files.size(); ++i) {
        e.m_FileName[i] = files[i];
    }
    for (size_t i = 0; i < weights.size(); ++i) {
        e.m_FileWeight[i] = weights[i];
    }
    e.m_FolderName = "Sound";
    e.m_Volume = 0.8f;
    e.m_Flags = flags;
    e.m_MinDistance = 3.0f;
    e.m_CutoffDistance = 40.0f;
    e.m_SamplePreferencesID = -1;
    return e;
}

SOUNDDEFINITION Definition(const std::vector<int32_t>& weights) {
    static const char* const kNames[10] = {"f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9"};
    SOUNDDEFINITION def{};
    def.m_numFiles = static_cast<int32_t>(weights.size());
    def.m_lastIndex = -1;
    for (size_t i = 0; i < weights.size(); ++i) {
        const int32_t w = weights[i] < 1 ? 1 : weights[i];
        def.m_files[i] = {kNames[i], w, w};
        def.m_totalFrequency += w;
    }
    return def;
}

int32_t Pick(SOUNDDEFINITION& def, bool sequential = false, int32_t forced = -1) {
    int32_t index = -99;
    def.GetRandomFileName(sequential, &index, forced);
    return index;
}

TEST(FileChoice, TwoFilesAlternateWhateverTheirWeights) {
    g_rndSeed.SetSeed(11);
    SOUNDDEFINITION def = Definition({1, 3});
    int32_t last = Pick(def);
    for (int i = 0; i < 200; ++i) {
        const int32_t next = Pick(def);
        ASSERT_NE(next, last) << "draw " << i;
        last = next;
    }
}

// Files come back only once the others have had their turn, so none plays
// twice in a row and each keeps a fair share whatever its weight.
TEST(FileChoice, NoFilePlaysTwiceInARow) {
    g_rndSeed.SetSeed(5);
    SOUNDDEFINITION def = Definition({1, 2, 7, 0});  // a weight of 0 counts as 1
    std::vector<int32_t> counts(4, 0);
    int32_t last = -1;
    for (int i = 0; i < 4000; ++i) {
        const int32_t next = Pick(def);
        ASSERT_NE(next, last);
        ++counts[static_cast<size_t>(next)];
        last = next;
    }
    for (int32_t c : counts) {
        EXPECT_GT(c, 700);
    }
}

// The first draw of a cycle follows the weights: over 2000 fresh entries
// the file of weight 8 among weights 1, 1, 8 comes first about 80% of the time.
TEST(FileChoice, TheFirstDrawFollowsTheWeights) {
    g_rndSeed.SetSeed(1234);
    int heavyFirst = 0;
    for (int i = 0; i < 2000; ++i) {
        SOUNDDEFINITION def = Definition({1, 1, 8});
        heavyFirst += Pick(def) == 2 ? 1 : 0;
    }
    EXPECT_GT(heavyFirst, 1528);
    EXPECT_LT(heavyFirst, 1672);
}

TEST(FileChoice, OrderForcedIndexAndSingleFiles) {
    SOUNDDEFINITION def = Definition({1, 1, 1});
    EXPECT_EQ(Pick(def, true), 0);
    EXPECT_EQ(Pick(def, true), 1);
    EXPECT_EQ(Pick(def, true), 2);
    EXPECT_EQ(Pick(def, true), 0);
    EXPECT_STREQ(def.GetRandomFileName(false, nullptr, 7), "f2");
    EXPECT_STREQ(def.GetRandomFileName(false, nullptr, -5), "f0");
    SOUNDDEFINITION one = Definition({4});
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Pick(one), 0);
    }
}

class EntriesTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        CVar::Register("MasterSoundEffects", "", 0, "1", nullptr, CATEGORY_SOUND, false, nullptr);
        CVar::Register("EnableErrorSpeech", "", 0, "1", nullptr, CATEGORY_SOUND, false, nullptr);
        WAVFORM form;
        form.frames = 4410;
        for (const char* f : {"a.wav", "b.wav", "n1.wav", "y1.wav", "y2.wav", "ui.wav"}) {
            PutWav(f, form);
        }
    }
    void TearDown() override {
        ISndInterfaceShutdown();
        g_soundEntriesDB.Free();
        g_vocalUISoundsDB.Free();
        SoundTest::TearDown();
    }
    void Load(const std::vector<SoundEntriesRec>& rows) {
        Reload(g_soundEntriesDB, rows);
        ISndInterfaceInitialize();
    }
    // Lets the newest sound finish and be reaped.
    void Finish() {
        for (int i = 0; i < 3; ++i) {
            Render(4410);
        }
        Advance(51);
    }
};

TEST_F(EntriesTest, APlayTakesTheEntrysFileVolumePitchAndDistances) {
    Load({Entry(3, "Pitched", {"a.wav"}, {}, SOUNDENTRY_FLAG_RANDOM_PITCH | SOUNDENTRY_FLAG_RANDOM_VOLUME),
          Entry(4, "Plain", {"b.wav"})});
    ASSERT_TRUE(SndInterfacePlaySound(4));
    Sound* plain = Sound::Newest();
    EXPECT_FLOAT_EQ(plain->GetVolume(), 0.8f);
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(SndInterfacePlaySound(3, C3Vector(1.0f, 0.0f, 0.0f), -1, 1.2f));
        Sound* s = Sound::Newest();
        EXPECT_GE(s->GetVolume(), 0.0f);
        EXPECT_LE(s->GetVolume(), 1.0f);
        SoundRunLoaderPass();
        const uint32_t hz = static_cast<WAVPlayer*>(s->GetPlayer())->Frequency();
        EXPECT_GE(hz, 22050u * 85 / 100);
        EXPECT_LE(hz, 22050u * 115 / 100);
        Sound::KillSound(s);
    }
    // At exactly the cutoff distance: reported played, nothing made.
    const uint32_t before = Sound::ActiveCount();
    EXPECT_TRUE(SndInterfacePlaySound(4, C3Vector(40.0f, 0.0f, 0.0f), -1, 1.0f));
    EXPECT_EQ(Sound::ActiveCount(), before);
    EXPECT_FALSE(SndInterfacePlaySound(99));
    EXPECT_EQ(SoundIDPickSound(99), -1);
}

// Each way of playing an entry hands the engine its options: one-at-a-time
// entries, the ambience and ignore-master loops, the fade-in and the
// object a following sound moves with; the volume spread, the volume scale
// and the minimum distance reach the sound.
TEST_F(EntriesTest, EachPlayCarriesTheEntrysOptions) {
    SoundEntriesRec spread = Entry(6, "Spread", {"n1.wav"}, {}, SOUNDENTRY_FLAG_RANDOM_VOLUME);
    spread.m_Volume = 0.5f;
    Load({Entry(4, "Plain", {"b.wav"}), Entry(5, "Unique", {"a.wav"}, {}, SOUNDENTRY_FLAG_UNIQUE), spread});
    Sound* ambience = SndInterfacePlayLoopedAmbienceSound(4);
    ASSERT_NE(ambience, nullptr);
    EXPECT_EQ(ambience->GetFlags() & (SOUNDFLAG_AMBIENCE | SOUNDFLAG_NOMASTER), SOUNDFLAG_AMBIENCE);
    Sound* nomaster = SndInterfacePlayLoopedSound(4, true);
    ASSERT_NE(nomaster, nullptr);
    EXPECT_EQ(nomaster->GetFlags() & (SOUNDFLAG_AMBIENCE | SOUNDFLAG_NOMASTER), SOUNDFLAG_NOMASTER);
    Sound::KillSound(ambience);
    Sound::KillSound(nomaster);

    SOUNDIMPORTS imports{};
    imports.objectPosition = [](uint64_t guid, C3Vector* p) {
        *p = C3Vector(9.0f, 0.0f, 0.0f);
        return guid == 77;
    };
    SoundSetImports(&imports);
    SndInterfaceSetPositionCallback();
    Sound* follow = SndInterfaceCreateSound(77, C3Vector(1.0f, 0.0f, 0.0f), 4, 2.0f, -1);
    ASSERT_NE(follow, nullptr);
    EXPECT_NE(follow->GetFlags() & SOUNDFLAG_FADING, 0u);
    Advance(51);
    EXPECT_LT(follow->GetVolume(), 0.1f);  // fading in over two seconds
    EXPECT_FLOAT_EQ(follow->GetPosition().x, 9.0f);
    SndInterfaceClearPositionCallback();
    SoundSetImports(nullptr);
    Sound::KillSound(follow);

    ASSERT_TRUE(SndInterfacePlaySound(5));
    Render(16);
    EXPECT_FALSE(SndInterfacePlaySound(5));  // its file already plays
    EXPECT_TRUE(SndInterfacePlaySound(4));

    float lowest = 1.0f;
    float highest = 0.0f;
    for (int i = 0; i < 60; ++i) {
        ASSERT_TRUE(SndInterfacePlaySound(6));
        Sound* s = Sound::Newest();
        lowest = std::min(lowest, s->GetVolume());
        highest = std::max(highest, s->GetVolume());
        Sound::KillSound(s);
    }
    EXPECT_GE(lowest, 0.35f - 1e-5f);
    EXPECT_LE(highest, 0.65f + 1e-5f);
    EXPECT_LT(lowest, highest);

    ASSERT_TRUE(SndInterfacePlaySound(4, C3Vector(1.0f, 0.0f, 0.0f), -1, 0.5f));
    Sound* near = Sound::Newest();
    EXPECT_FLOAT_EQ(near->GetVolume(), 0.4f);
    Render(16);
    Mixer& mixer = GlobalAUGraph::GetMixer();
    const int32_t input = mixer.FindInput(static_cast<WAVPlayer*>(near->GetPlayer())->Node());
    ASSERT_GE(input, 0);
    EXPECT_NEAR(mixer.Parameter(static_cast<uint32_t>(input), 2), 0.9144f * 3.0f * 0.25f, 1e-4f);
}

// The four entries found by name match it in its letter case; of two rows
// with one name the later wins.
TEST_F(EntriesTest, SpecialEntriesAreFoundByTheirExactName) {
    Load({Entry(7, "(donotrename)absorbgethit", {"a.wav"}), Entry(8, "(DONOTRENAME)AbsorbGetHit", {"a.wav"}),
          Entry(9, "(DONOTRENAME)AbsorbGetHit", {"b.wav"}), Entry(10, "(DONOTRENAME)WRAPPEDITEMDROP", {"b.wav"})});
    SoundIDInitialize();
    EXPECT_EQ(SoundSpecialId(SOUNDSPECIAL_ABSORB_GET_HIT), 9);
    EXPECT_EQ(SoundSpecialId(SOUNDSPECIAL_WRAPPED_ITEM_DROP), 0);
    EXPECT_EQ(SoundSpecialId(SOUNDSPECIAL_SHIELD_WOOD_IMPACT), 0);
}

// Names from the table go through the file layer's rules; entries that
// share a file (in any letter case) share its stored name.
// A cinematic's sound belongs to its caller: it stays after it has ended
// (a one-shot of the same entry is reaped), until the caller kills it.
TEST_F(EntriesTest, ACinematicSoundStaysUntilItsCallerEndsIt) {
    Load({Entry(4, "Plain", {"b.wav"})});
    Sound* cinematic = SndInterfacePlayCinematicSound(4, false);
    ASSERT_NE(cinematic, nullptr);
    ASSERT_TRUE(SndInterfacePlaySound(4));
    Finish();
    EXPECT_EQ(Sound::ActiveCount(), 1u);
    EXPECT_TRUE(Sound::IsActive(cinematic));
    Sound::KillSound(cinematic);
    EXPECT_EQ(Sound::ActiveCount(), 0u);
}

TEST_F(EntriesTest, FileNamesFollowTheNameRules) {
    SoundEntriesRec evil = Entry(5, "Evil", {"..\\..\\secret.wav", "a.wav"});
    SoundEntriesRec rooted = Entry(6, "Rooted", {"x.wav"});
    rooted.m_FolderName = "\\etc";
    SoundEntriesRec upper = Entry(7, "Upper", {"A.WAV"});
    Load({evil, rooted, upper});
    EXPECT_EQ(SndInterfaceEntryFileCount(5), 1u);
    EXPECT_EQ(SndInterfaceEntryFileCount(6), 0u);
    EXPECT_FALSE(SndInterfacePlaySound(6));
    EXPECT_EQ(ISndInterfaceGetSndEntry(5)->m_files[0].name, ISndInterfaceGetSndEntry(7)->m_files[0].name);
    EXPECT_STREQ(ISndInterfaceGetSndEntry(5)->m_files[0].name, "Sound\\a.wav");
}

// An entry's files end at its first empty name; a weight below 1 counts as
// 1 and a huge one is capped, so that ten of them still add up.
TEST_F(EntriesTest, AnEntrysFilesEndAtTheFirstEmptyNameAndTakeTheirWeights) {
    std::vector<const char*> ten(10, "a.wav");
    Load({Entry(11, "Gap", {"a.wav", "b.wav", "", "n1.wav"}, {5, 0}),
          Entry(12, "FirstEmpty", {"", "a.wav"}, {3, 3}),
          Entry(13, "Weights", {"a.wav", "b.wav", "n1.wav", "y1.wav"}, {-3, 0x7FFFFFFF, 7, 100000000}),
          Entry(14, "Huge", ten, std::vector<int32_t>(10, 0x7FFFFFFF))});
    const SOUNDDEFINITION* gap = ISndInterfaceGetSndEntry(11);
    ASSERT_NE(gap, nullptr);
    ASSERT_EQ(gap->m_numFiles, 2);
    EXPECT_STREQ(gap->m_files[0].name, "Sound\\a.wav");
    EXPECT_STREQ(gap->m_files[1].name, "Sound\\b.wav");
    EXPECT_EQ(gap->m_files[0].frequency, 5);
    EXPECT_EQ(gap->m_files[1].frequency, 1);
    EXPECT_EQ(gap->m_totalFrequency, 6);

    EXPECT_EQ(ISndInterfaceGetSndEntry(12), nullptr);
    EXPECT_EQ(SndInterfaceEntryFileCount(12), 0u);
    EXPECT_FALSE(SndInterfacePlaySound(12));

    const SOUNDDEFINITION* weights = ISndInterfaceGetSndEntry(13);
    ASSERT_NE(weights, nullptr);
    ASSERT_EQ(weights->m_numFiles, 4);
    const int32_t expected[4] = {1, 100000000, 7, 100000000};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(weights->m_files[i].frequency, expected[i]) << i;
        EXPECT_EQ(weights->m_files[i].currentWeight, expected[i]) << i;
    }

    // Ten capped weights: every draw lands on a file, and one cycle plays
    // all ten.
    SOUNDDEFINITION* huge = ISndInterfaceGetSndEntry(14);
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(huge->m_totalFrequency, 1000000000);
    g_rndSeed.SetSeed(3);
    std::vector<int32_t> seen;
    for (int i = 0; i < 10; ++i) {
        const int32_t pick = Pick(*huge);
        ASSERT_GE(pick, 0);
        ASSERT_LT(pick, 10);
        seen.push_back(pick);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
}

TEST_F(EntriesTest, InterfaceSoundsPlayByNameUnlessSuppressed) {
    Load({Entry(8, "igMainMenuOpen", {"ui.wav"}, {}, 0, 2), Entry(9, "IGMAINMENUOPEN", {"a.wav"}, {}, 0, 2),
          Entry(10, "NotInterface", {"b.wav"}, {}, 0, 1)});
    SndInterfacePlayInterfaceSound("igmainmenuopen");
    ASSERT_EQ(Sound::ActiveCount(), 1u);
    SoundRunLoaderPass();
    EXPECT_STREQ(Sound::Newest()->GetFileName(), "Sound\\a.wav");  // the later row of the name
    SndInterfacePlayInterfaceSound("NotInterface");
    EXPECT_EQ(Sound::ActiveCount(), 1u);
    SoundInterfaceAddSuppressUISoundCount();
    SndInterfacePlayInterfaceSound("igMainMenuOpen");
    EXPECT_EQ(Sound::ActiveCount(), 1u);
    SoundInterfaceSubSuppressUISoundCount();
    CVar::Lookup("MasterSoundEffects")->Set("0", true, false, false);
    SndInterfacePlayInterfaceSound("igMainMenuOpen");
    EXPECT_EQ(Sound::ActiveCount(), 1u);
    CVar::Lookup("MasterSoundEffects")->Set("1", true, false, false);
    SndInterfacePlayInterfaceSound("igMainMenuOpen");
    EXPECT_EQ(Sound::ActiveCount(), 2u);
}

// The same error five times, each line heard to its end: the normal line
// four times, then the annoyed line's first file; then normal again. A
// line asked while one still sounds is refused (category 1 holds one).
TEST_F(EntriesTest, ErrorSpeechTurnsAnnoyedOnTheFifthTime) {
    Load({Entry(20, "Normal", {"n1.wav"}), Entry(21, "Annoyed", {"y1.wav", "y2.wav"})});
    VocalUISoundsRec row{};
    row.m_ID = 1;
    row.m_VocalUISound = 12;
    row.m_RaceID = 4;
    row.m_SoundID[0] = 20;
    row.m_RepeatSoundID[0] = 21;
    VocalUISoundsRec other = row;
    other.m_ID = 2;
    other.m_RaceID = 5;
    other.m_SoundID[0] = 21;
    VocalUISoundsRec later = row;  // the first row of a race and type wins
    later.m_ID = 4;
    later.m_SoundID[0] = 21;
    Reload(g_vocalUISoundsDB, {row, other, later});
    SndInterfaceInitializeVocalUISounds(4, 0);
    std::vector<std::string> heard;
    for (int i = 0; i < 6; ++i) {
        const uint32_t before = Sound::ActiveCount();
        SndInterfacePlayVocalUISound(0, 12);
        ASSERT_EQ(Sound::ActiveCount(), before + 1) << "call " << i;
        SoundRunLoaderPass();
        heard.push_back(Sound::Newest()->GetFileName());
        if (i == 1) {
            // Asked again while the line sounds: refused, nothing counted.
            SndInterfacePlayVocalUISound(0, 12);
            EXPECT_EQ(Sound::ActiveCount(), before + 1);
        }
        Finish();
    }
    const std::vector<std::string> expected = {"Sound\\n1.wav", "Sound\\n1.wav", "Sound\\n1.wav",
                                               "Sound\\n1.wav", "Sound\\y1.wav", "Sound\\n1.wav"};
    EXPECT_EQ(heard, expected);
    // Another error starts a fresh count; a sex other than 0 or 1 says nothing.
    SndInterfacePlayVocalUISound(0, 13);
    SndInterfacePlayVocalUISound(2, 12);
    EXPECT_EQ(Sound::ActiveCount(), 0u);
    // Without an annoyed line (its entry has no files) the fifth time and
    // every later one says the normal line again.
    VocalUISoundsRec plain = row;
    plain.m_ID = 3;
    plain.m_RaceID = 6;
    plain.m_RepeatSoundID[0] = 99;
    Reload(g_vocalUISoundsDB, {row, other, plain});
    SndInterfaceInitializeVocalUISounds(6, 0);
    for (int i = 0; i < 6; ++i) {
        const uint32_t before = Sound::ActiveCount();
        SndInterfacePlayVocalUISound(0, 12);
        ASSERT_EQ(Sound::ActiveCount(), before + 1) << "call " << i;
        Finish();
    }

    // Error A three times, then error B: B's count starts afresh. A type
    // without a normal line says nothing the first time, then its annoyed
    // line every time.
    VocalUISoundsRec b = row;
    b.m_ID = 5;
    b.m_VocalUISound = 14;
    VocalUISoundsRec annoyedOnly = row;
    annoyedOnly.m_ID = 6;
    annoyedOnly.m_VocalUISound = 15;
    annoyedOnly.m_SoundID[0] = 0;
    Reload(g_vocalUISoundsDB, {row, b, annoyedOnly});
    SndInterfaceInitializeVocalUISounds(4, 0);
    heard.clear();
    for (int32_t type : {12, 12, 12, 14, 14, 14, 14, 14, 15, 15, 15}) {
        SndInterfacePlayVocalUISound(0, type);
        SoundRunLoaderPass();
        heard.push_back(Sound::Newest() != nullptr ? Sound::Newest()->GetFileName() : "");
        Finish();
    }
    const std::vector<std::string> fresh = {"Sound\\n1.wav", "Sound\\n1.wav", "Sound\\n1.wav", "Sound\\n1.wav",
                                            "Sound\\n1.wav", "Sound\\n1.wav", "Sound\\n1.wav", "Sound\\y1.wav",
                                            "",               "Sound\\y1.wav", "Sound\\y1.wav"};
    EXPECT_EQ(heard, fresh);
}

// The active player's macro line: the file it sends goes round the
// recorded lines as the shuffle does; a line received plays the file sent
// (clamped to the entry's last) at the speaker, within its cutoff only.
TEST_F(EntriesTest, VocalMacrosSendTheFileTheyChooseAndPlayTheFileReceived) {
    Load({Entry(30, "Cheer", {"a.wav", "b.wav", "n1.wav"})});
    ChrRacesRec race{};
    race.m_ID = 3;
    Reload(g_chrRacesDB, {race});
    SoundCharacterMacroLinesRec line{};
    line.m_ID = 1;
    line.m_Category = 9;  // CHEER
    line.m_Sex = 1;
    line.m_RaceID = 3;
    line.m_SoundID = 30;
    SoundCharacterMacroLinesRec later = line;
    later.m_ID = 2;
    later.m_SoundID = 31;  // the first row of a race, kind and sex wins
    Reload(g_soundCharacterMacroLinesDB, {line, later});
    SndInterfaceRegisterVocalScriptFunctions();
    SOUNDIMPORTS imports = {};
    imports.activePlayer = [](C3Vector* position, int32_t* race, int32_t* sex) {
        *position = C3Vector();
        *race = 3;
        *sex = 1;
        return true;
    };
    SoundSetImports(&imports);
    g_rndSeed.SetSeed(7);
    std::vector<int32_t> sent;
    for (int i = 0; i < 3; ++i) {
        sent.push_back(SoundInterfaceVocalGetSoundNumber(9));
    }
    std::vector<int32_t> sorted = sent;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int32_t>{0, 1, 2})) << "each line once before any comes again";
    EXPECT_EQ(SoundInterfaceVocalGetSoundNumber(12), -1);
    EXPECT_EQ(SoundInterfaceVocalGetSoundNumber(0), -1);  // no line for this kind
    struct Case {
        int32_t kind, file;
        C3Vector at;
        const char* heard;  // null: silent
    } cases[] = {
        {9, 1, C3Vector(5.0f, 0.0f, 0.0f), "Sound\\b.wav"},
        {9, 5, C3Vector(5.0f, 0.0f, 0.0f), "Sound\\n1.wav"},
        {9, 0, C3Vector(45.0f, 0.0f, 0.0f), nullptr},  // beyond the cutoff of 40
        {12, 0, C3Vector(5.0f, 0.0f, 0.0f), nullptr},
    };
    for (const Case& c : cases) {
        const uint32_t before = Sound::ActiveCount();
        const bool shown = SoundInterfaceVocalMacroPlay(3, 1, c.at, c.kind, c.file);
        EXPECT_EQ(shown, c.kind < 12) << c.file;
        if (c.heard == nullptr) {
            EXPECT_EQ(Sound::ActiveCount(), before) << c.file;
            continue;
        }
        ASSERT_EQ(Sound::ActiveCount(), before + 1) << c.file;
        SoundRunLoaderPass();
        EXPECT_STREQ(Sound::Newest()->GetFileName(), c.heard);
        Finish();
    }
    // Macro lines take turns: one received while another sounds is refused.
    ASSERT_TRUE(SoundInterfaceVocalMacroPlay(3, 1, C3Vector(5.0f, 0.0f, 0.0f), 9, 0));
    const uint32_t speaking = Sound::ActiveCount();
    EXPECT_FALSE(SoundInterfaceVocalMacroPlay(3, 1, C3Vector(5.0f, 0.0f, 0.0f), 9, 1));
    EXPECT_EQ(Sound::ActiveCount(), speaking);
    Finish();
    SoundSetImports(nullptr);
    SndInterfaceUnregisterVocalScriptFunctions();
    g_soundCharacterMacroLinesDB.Free();
    g_chrRacesDB.Free();
}

}  // namespace
