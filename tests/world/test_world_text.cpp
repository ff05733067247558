// World texts: creation from the kinds' parameters (text cut to 63
// characters, the kind's or the caller's colour, creation order in the
// list), the fonts closed once at shutdown, and the screen grids freed.

#include <cstring>
#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "archive/Archive.h"
#include "gx/GxFixture.h"
#include "gx/GxLeaks.h"
#include "textures/Textures.h"
#include "world/World.h"

using namespace NVeltrax;

namespace {

class WorldTextTest : public GxDeviceTest {
protected:
    static void SetUpTestSuite() {
        GxDeviceTest::SetUpTestSuite();
        s_dir = new testsupport::TempFolder("worldtext");
        std::filesystem::create_directories(s_dir->Path() + "/Fonts");
        std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                   s_dir->Path() + "/Fonts/DejaVuSans.ttf");
        QFile::SetBasePath((s_dir->Path() + "/").c_str());
        QFile::RebuildHash();
        ASSERT_NE(GxuFontInitialize(), 0);
    }
    static void TearDownTestSuite() {
        GxuFontShutdown();
        QFile::Destroy();
        QRegDestroy();   // the device reads its settings from the preferences
        delete s_dir;
        GxDeviceTest::TearDownTestSuite();
    }
    void SetUp() override {
        GxDeviceTest::SetUp();
        WorldTextInitialize();
    }
    void TearDown() override {
        WorldTextClearStrings();
        WorldTextShutdown();
    }
    static testsupport::TempFolder* s_dir;
};

testsupport::TempFolder* WorldTextTest::s_dir = nullptr;

}  // namespace

// Every kind makes a text (its parameters keep the time order the creation
// checks); the text is cut at 63 characters, a null or empty text stays
// empty, and the colour is the kind's unless one is given.
TEST_F(WorldTextTest, TextsTakeTheirKindsParameters) {
    const std::string hundred(100, 'x');
    const CImVector red(0xFFFF0000u);
    struct Case {
        WORLDTEXTTYPE type;
        const char* text;
        const CImVector* color;
        size_t length;
    } cases[] = {
        {WORLDTEXT_DAMAGE, hundred.c_str(), nullptr, 63},
        {WORLDTEXT_DAMAGE_TAKEN, "123", &red, 3},
        {WORLDTEXT_CRITICAL, nullptr, nullptr, 0},
        {WORLDTEXT_HEAL, "", &red, 0},
        {WORLDTEXT_MISS, "Miss", nullptr, 4},
        {WORLDTEXT_EXPERIENCE, "+40", nullptr, 3},
        {WORLDTEXT_NAME, "Ilsa", nullptr, 4},
    };
    for (const Case& c : cases) {
        HWORLDTEXT__* handle = WorldTextCreate(c.type, c.text, 0x1122334455667788ull, c.color);
        ASSERT_NE(handle, nullptr) << c.type;
        WORLDTEXTSTRING* t = WorldTextObject(handle);
        const WORLDTEXTCREATEPARAMS* params = WorldTextGetParams(c.type);
        EXPECT_EQ(t->type, uint32_t(c.type));
        EXPECT_EQ(t->guid, 0x1122334455667788ull);
        EXPECT_EQ(t->totalTime, params->totalTime);
        EXPECT_EQ(t->params.fadeOutTime, params->fadeOutTime);
        EXPECT_EQ(std::string(t->text), c.text ? std::string(c.text).substr(0, 63) : std::string());
        EXPECT_EQ(std::strlen(t->text), c.length);
        EXPECT_EQ(t->params.color.value, (c.color ? *c.color : params->color).value);
        EXPECT_EQ(t->elapsed, 0u);
        EXPECT_EQ(WorldTextList().Tail(), t) << "linked at the tail";
        HandleClose(reinterpret_cast<HOBJECT__*>(handle));
    }
    // A closed text leaves the list; a kind past the table makes none.
    EXPECT_EQ(WorldTextList().Head(), nullptr);
    EXPECT_EQ(WorldTextCreate(NUM_WORLDTEXTTYPES, "x", 0, nullptr), nullptr);
}

TEST_F(WorldTextTest, TextsStandInCreationOrder) {
    HWORLDTEXT__* first = WorldTextCreate(WORLDTEXT_DAMAGE, "1", 1, nullptr);
    HWORLDTEXT__* second = WorldTextCreate(WORLDTEXT_DAMAGE, "2", 2, nullptr);
    EXPECT_EQ(WorldTextList().Head(), WorldTextObject(first));
    EXPECT_EQ(WorldTextList().Next(WorldTextObject(first)), WorldTextObject(second));
    WorldTextClearStrings();
    EXPECT_EQ(WorldTextList().Head(), nullptr);
    // Unlinked texts live on while their handles are open.
    EXPECT_STREQ(WorldTextObject(second)->text, "2");
    HandleClose(reinterpret_cast<HOBJECT__*>(first));
    HandleClose(reinterpret_cast<HOBJECT__*>(second));
}

// Each kind has its font while the module runs; shutdown closes each once,
// and a second shutdown finds only empty slots.
TEST_F(WorldTextTest, ShutdownClosesEachFontOnce) {
    for (uint32_t i = 0; i < NUM_WORLDTEXTTYPES; ++i) {
        EXPECT_NE(WorldTextFont(WORLDTEXTTYPE(i)), nullptr) << i;
    }
    WorldTextShutdown();
    for (uint32_t i = 0; i < NUM_WORLDTEXTTYPES; ++i) {
        EXPECT_EQ(WorldTextFont(WORLDTEXTTYPE(i)), nullptr) << i;
    }
    WorldTextShutdown();
}

TEST_F(WorldTextTest, ScreenRectShutdownFreesBothGrids) {
    SmartScreenRectInitialize();
    for (uint32_t g = 0; g < SMARTSCREENRECT_GRIDS; ++g) {
        for (int i = 0; i < 20; ++i) {
            EXPECT_TRUE(SmartScreenRectAdd(g, CRect(0.0f, 0.1f * float(i), 0.05f, 0.1f * float(i + 1))));
        }
        EXPECT_EQ(SmartScreenRectGrid(g).Count(), 20u);
    }
    EXPECT_FALSE(SmartScreenRectAdd(SMARTSCREENRECT_GRIDS, CRect()));
    SmartScreenRectClearGrid(0);
    EXPECT_EQ(SmartScreenRectGrid(0).Count(), 0u);
    SmartScreenRectShutdown();
    for (uint32_t g = 0; g < SMARTSCREENRECT_GRIDS; ++g) {
        EXPECT_EQ(SmartScreenRectGrid(g).Count(), 0u);
        EXPECT_EQ(SmartScreenRectGrid(g).Capacity(), 0u);
        EXPECT_EQ(SmartScreenRectGrid(g).Ptr(), nullptr);
    }
}
