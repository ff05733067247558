// The game camera going under the fixture pond's surface tells the sound
// system: the world's probe of the camera's liquid, read by the camera's
// update, switches the zone ambience to the under-water loop at once, and
// back over the surface to the zone's own loop.

#include "WorldFrameFixture.h"

#include "db/DbTestUtil.h"
#include "sound/Sound.h"
#include "tools/wavwrite/WavWriter.h"

using namespace wftest;

namespace {

// The pond dug along y below the building: its water stands at 31.5, about
// four and a half yards over the floor at its middle.
constexpr float kPondX = 16250.0f, kPondY = 16990.0f, kPondLevel = 31.5f;

SoundEntriesRec Loop(int32_t id, const char* name, const char* file) {
    SoundEntriesRec e{};
    e.m_ID = id;
    e.m_Name = name;
    e.m_FileName[0] = file;
    e.m_FolderName = "Sound\\Ambience";
    e.m_Volume = 1.0f;
    e.m_CutoffDistance = 100.0f;
    e.m_SamplePreferencesID = -1;
    return e;
}

class CameraWaterTest : public WorldFrameSuite {
protected:
    void SetUp() override {
        WorldFrameSuite::SetUp();
        std::filesystem::create_directories(DataPath("Sound/Ambience"));
        WAVFORM loop;
        loop.frames = 4410;
        for (const char* f : {"dayloop.wav", "waterloop.wav"}) {
            ASSERT_TRUE(WavWriteFile(DataPath(std::string("Sound/Ambience/") + f), WavFile(loop)));
        }
        QFile::RebuildHash();
        Reload(g_soundEntriesDB, {Loop(10, "DayLoop", "dayloop.wav"), Loop(11, "NightLoop", "dayloop.wav"),
                                  Loop(13, "Underwater (DONOTRENAME)", "waterloop.wav")});
        SoundAmbienceRec ambience{};
        ambience.m_ID = 1;
        ambience.m_DaySoundID = 10;
        ambience.m_NightSoundID = 11;
        Reload(g_soundAmbienceDB, {ambience});
        SoundUseOutputDevice(false);
        SoundUseLoaderThread(false);
        SndInterfaceInitialize();
        SndInterfaceWorldInitialize();
        SndInterfaceAmbienceRegisterNewZone(1);
    }
    void TearDown() override {
        SndInterfaceDestroy();
        g_soundEntriesDB.Free();
        g_soundAmbienceDB.Free();
        WorldFrameSuite::TearDown();
    }

    static std::string Ambience() {
        SoundRunLoaderPass();
        Sound* s = SndInterfaceAmbienceSound();
        return s != nullptr ? s->GetFileName() : std::string("(none)");
    }
};

TEST_F(CameraWaterTest, UnderThePondsSurfaceTheAmbienceIsTheUnderWaterLoop) {
    LoadAround(C3Vector(kPondX, kPondY, kPondLevel));
    ASSERT_LT(Ground(kPondX, kPondY), kPondLevel - 3.0f) << "the pond's floor";
    // In first person the eye is the camera: the player floats where it is
    // put, its eye some two yards over its feet.
    CGUnit_C* hero = MakeUnit(kHero, C3Vector(kPondX, kPondY, kPondLevel + 2.0f), 0.0f, true);
    ASSERT_NE(hero, nullptr);
    hero->m_move.m_moveFlags |= MOVEFLAG_NO_COLLISION;
    CGCamera* camera = CGWorldFrame::GetActiveCamera();
    ASSERT_NE(camera, nullptr);
    camera->SetView(0);
    auto settle = [&] {
        Now() += 5000;
        for (int i = 0; i < 3; ++i) {
            Step(20);
        }
    };
    settle();
    ASSERT_GT(camera->m_position.z, kPondLevel + 1.0f);
    EXPECT_EQ(CWorld::SceneCamLiquidStatus(), 15u) << "over the surface";
    EXPECT_EQ(Ambience(), "Sound\\Ambience\\dayloop.wav");

    // Down under the surface.
    hero->m_move.Teleport(C3Vector(kPondX, kPondY, kPondLevel - 3.5f), 0.0f);
    settle();
    ASSERT_LT(camera->m_position.z, kPondLevel - 1.0f);
    ASSERT_NE(CWorld::SceneCamLiquidStatus(), 15u) << "the world finds the camera in the pond";
    EXPECT_EQ(Ambience(), "Sound\\Ambience\\waterloop.wav") << "the sound hears the camera under water";

    // Up out of it again.
    hero->m_move.Teleport(C3Vector(kPondX, kPondY, kPondLevel + 2.0f), 0.0f);
    settle();
    ASSERT_EQ(CWorld::SceneCamLiquidStatus(), 15u);
    EXPECT_EQ(Ambience(), "Sound\\Ambience\\dayloop.wav") << "and over it again";
}

}  // namespace
