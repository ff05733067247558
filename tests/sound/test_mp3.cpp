// MP3 music through the file layer: a file encoded at build time plays as
// a loose file and from inside a KAF archive (its own byte range of the
// archive), at its volume, to its end; files that are not MP3 are refused.

#include "SoundTestUtil.h"
#include "sound/Players.h"
#include "tools/kafwrite/KafWriter.h"

using soundtest::SoundTest;

namespace {

class Mp3Test : public SoundTest {
protected:
    std::vector<uint8_t> Fixture() {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(KafReadFile(SOUND_MP3_FIXTURE, &bytes));
        EXPECT_GT(bytes.size(), 1000u);
        return bytes;
    }
    // Plays a sound to its end; the frames heard and the output.
    std::vector<float> PlayThrough(Sound* sound, uint32_t* heard) {
        std::vector<float> all;
        *heard = 0;
        for (int i = 0; i < 30 && Sound::IsActive(sound); ++i) {
            const std::vector<float> out = Render(4410);
            all.insert(all.end(), out.begin(), out.end());
            for (uint32_t f = 0; f < 4410; ++f) {
                *heard += std::fabs(out[2 * f]) > 1e-4f ? 1u : 0u;
            }
            Advance(101);
        }
        return all;
    }
};

TEST_F(Mp3Test, ALooseFilePlaysToItsEndAndIsReaped) {
    const std::string name = Put("tone.mp3", Fixture());
    Sound* sound = Sound::Play2D(SOUNDCATEGORY_0, name.c_str(), SOUNDFLAG_MUSIC, false);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->GetPlayer()->Identify(), Player::PLAYER_MP3);
    EXPECT_STREQ(sound->GetFileName(), name.c_str());
    uint32_t heard = 0;
    const std::vector<float> out = PlayThrough(sound, &heard);
    EXPECT_FALSE(Sound::IsActive(sound));
    // About one second of a 440 Hz tone: about 880 zero crossings on the left.
    EXPECT_GT(heard, 40000u);
    EXPECT_LT(heard, 50000u);
    uint32_t crossings = 0;
    for (size_t f = 1; f < out.size() / 2; ++f) {
        crossings += (out[2 * f - 2] < 0.0f) != (out[2 * f] < 0.0f) ? 1u : 0u;
    }
    EXPECT_GT(crossings, 800u);
    EXPECT_LT(crossings, 1100u);  // with the encoder's padding around the tone
}

TEST_F(Mp3Test, AFileInsideAnArchivePlaysFromItsByteRange) {
    KafWriteFile file;
    file.name = "Sound\\Music\\archived.mp3";
    file.data = Fixture();
    KafWriteFile before;
    before.name = "Sound\\Music\\before.bin";
    before.data.assign(70000, 0x55);
    std::string error;
    const std::string path = m_dir->Path() + "/music.KAF";
    ASSERT_TRUE(KafWriteArchive(path, {before, file}, KafWriteOptions(), &error)) << error;
    QArchive* archive = nullptr;
    ASSERT_TRUE(QFile::OpenArchive(path.c_str(), 1, 0, &archive));
    Sound* sound = Sound::Play2D(SOUNDCATEGORY_0, "Sound\\Music\\archived.mp3", 0, false);
    ASSERT_NE(sound, nullptr);
    sound->SetVolume(0.5f);
    EXPECT_EQ(static_cast<MP3Player*>(sound->GetPlayer())->MovieVolume(), 128);
    uint32_t heard = 0;
    const std::vector<float> out = PlayThrough(sound, &heard);
    EXPECT_GT(heard, 40000u);
    EXPECT_FALSE(Sound::IsActive(sound));
    QFile::CloseArchive(archive);
}

// Un-pausing starts the file again from its beginning.
TEST_F(Mp3Test, AStartBeginsAtTheBeginning) {
    const std::string name = Put("again.mp3", Fixture());
    Sound* sound = Sound::Play2D(SOUNDCATEGORY_0, name.c_str(), SOUNDFLAG_KEEP, false);
    ASSERT_NE(sound, nullptr);
    const std::vector<float> first = Render(4410);
    Render(4410);
    Render(4410);
    ASSERT_TRUE(sound->SetPaused(true));
    ASSERT_TRUE(sound->SetPaused(false));
    const std::vector<float> again = Render(4410);
    EXPECT_GT(soundtest::Energy(first, 0, 4410, 2, 0), 1.0);
    EXPECT_LT(soundtest::MaxDifference(first, again), 1e-6);
    sound->Stop(0.0f);
}

TEST_F(Mp3Test, WhatIsNotAnMp3IsRefused) {
    EXPECT_EQ(Sound::Play2D(SOUNDCATEGORY_0, "Sound\\absent.mp3", 0, false), nullptr);
    std::vector<uint8_t> junk(5000, 0x20);
    const std::string name = Put("junk.mp3", junk);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Sound::Play2D(SOUNDCATEGORY_0, name.c_str(), 0, false), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Couldn't MovieImportDataRef (Sound\\junk.mp3"),
              std::string::npos);
    EXPECT_EQ(Sound::ActiveCount(), 0u);
}

// A looping MP3 sound plays once and then stays until it is stopped.
TEST_F(Mp3Test, AnEndlessMp3SoundStaysAfterItsEnd) {
    const std::string name = Put("tone.mp3", Fixture());
    Sound* sound = Sound::Play2DLooped(SOUNDCATEGORY_0, name.c_str(), 0, 0, false);
    ASSERT_NE(sound, nullptr);
    uint32_t heard = 0;
    PlayThrough(sound, &heard);
    EXPECT_TRUE(Sound::IsActive(sound));
    EXPECT_FALSE(sound->IsPlaying());
    sound->Stop(0.0f);
    EXPECT_EQ(Sound::ActiveCount(), 0u);
}

}  // namespace

namespace {

// The engine's one MIDI player is never given a sequence: it says it is the
// MIDI kind, starts nothing and never plays, whatever it is told.
TEST(MidiPlayer, TheOnlyOneNeverPlays) {
    MIDIPlayer& midi = Sound::s_midiPlayer;
    EXPECT_EQ(midi.Identify(), StreamPlayer::PLAYER_MIDI);
    midi.SetVolume(0.5f);
    midi.Start();
    EXPECT_FALSE(midi.IsPlaying());
    midi.Stop();
    midi.Reset();
    midi.ReadAhead();
    EXPECT_FALSE(midi.IsPlaying());
    EXPECT_STREQ(midi.GetSource(), "");
}

}  // namespace
