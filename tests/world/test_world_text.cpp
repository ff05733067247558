// World texts: creation from the kinds' parameters (text cut to 63
// characters, the kind's or the caller's colour, creation order in the
// list), rising, growing and fading over their life, hidden texts ageing,
// and the fonts closed once at shutdown.

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "archive/Archive.h"
#include "events/Events.h"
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
        std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
                                   s_dir->Path() + "/Fonts/DejaVuSansMono.ttf");
        QFile::SetBasePath((s_dir->Path() + "/").c_str());
        QFile::RebuildHash();
        ASSERT_NE(GxuFontInitialize(), 0);
    }
    static void TearDownTestSuite() {
        CVar::Destroy();
        ConsoleCommandDestroy();
        GxuFontShutdown();
        QFile::Destroy();
        QRegDestroy();  // the device reads its settings from the preferences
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

// The seven kinds as the start-up leaves them with the default settings:
// damage rises 7 inches (7/36 yard) in 0.8 s, flashing red; a critical hit
// pops without rising; the heal's times come from its two variables; the
// experience gain rises twice as far over 6 s; every kind has the same
// drop shadow, spacing and margins.
TEST_F(WorldTextTest, TheSevenKindsAfterStartUp) {
    const float a = 7.0f / 36.0f;
    struct Kind {
        uint32_t total, fadeIn, fadeOut;
        float rise;
        uint32_t color;
        float heightOffset;
        uint32_t flags;
    } kinds[NUM_WORLDTEXTTYPES] = {
        {800, 0, 800, a, 0xFFFFFFFFu, 0.2777778f, 0x48},
        {800, 0, 800, a, 0xFFFFFFFFu, 0.2777778f, 0x48},
        {800, 0, 800, 0.0f, 0xFFFFFFFFu, 0.2777778f, 0x10},
        {1200, 200, 200, a, 0xFF00FF00u, 0.2777778f, 0x08},
        {800, 0, 800, a, 0xFFFFFFFFu, 0.2777778f, 0x48},
        {6000, 500, 400, 2.0f * a, 0x8094008Bu, 0.0f, 0},
        {0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0.0f, 0xFFFF8040u, 0.2777778f, 0},
    };
    for (uint32_t i = 0; i < NUM_WORLDTEXTTYPES; ++i) {
        SCOPED_TRACE(i);
        const WORLDTEXTCREATEPARAMS* p = WorldTextGetParams(WORLDTEXTTYPE(i));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->totalTime, kinds[i].total);
        EXPECT_EQ(p->fadeInTime, kinds[i].fadeIn);
        EXPECT_EQ(p->fadeOutTime, kinds[i].fadeOut);
        EXPECT_FLOAT_EQ(p->riseDistance, kinds[i].rise);
        EXPECT_EQ(p->color.value, kinds[i].color);
        EXPECT_FLOAT_EQ(p->heightOffset, kinds[i].heightOffset);
        EXPECT_EQ(p->flags, kinds[i].flags);
        EXPECT_FLOAT_EQ(p->shadowOffset.x, 0.001f);
        EXPECT_FLOAT_EQ(p->shadowOffset.y, -0.001f);
        EXPECT_EQ(p->shadowColor.value, 0x7F000000u);
        EXPECT_FLOAT_EQ(p->charSpacing, -0.001f);
        EXPECT_FLOAT_EQ(p->screenMarginX, 0.0f);
        EXPECT_FLOAT_EQ(p->screenMarginY, 0.03f);
        EXPECT_EQ(p->enlargeTime, 0u);
        EXPECT_EQ(p->shrinkTime, 0u);
    }
    // The critical hit grows to one and a half times the others' height.
    const WORLDTEXTCREATEPARAMS* damage = WorldTextGetParams(WORLDTEXTTYPE(0));
    const WORLDTEXTCREATEPARAMS* critical = WorldTextGetParams(WORLDTEXTTYPE(2));
    EXPECT_FLOAT_EQ(critical->startHeight, 0.0f);
    EXPECT_FLOAT_EQ(critical->fullHeight, 1.5f * damage->fullHeight);
    EXPECT_FLOAT_EQ(damage->startHeight, damage->fullHeight);
}

// Leaving the game drops the texts' strings; the texts stay listed in
// creation order until their handles close.
TEST_F(WorldTextTest, TextsStandInCreationOrder) {
    HWORLDTEXT__* first = WorldTextCreate(WORLDTEXT_DAMAGE, "1", 1, nullptr);
    HWORLDTEXT__* second = WorldTextCreate(WORLDTEXT_DAMAGE, "2", 2, nullptr);
    EXPECT_EQ(WorldTextList().Head(), WorldTextObject(first));
    EXPECT_EQ(WorldTextList().Next(WorldTextObject(first)), WorldTextObject(second));
    const C3Vector base(1.0f, 2.0f, 3.0f);
    WorldTextUpdate(first, 0.01f, C44Matrix(), &base);
    ASSERT_NE(WorldTextObject(first)->string, nullptr);
    WorldTextClearStrings();
    EXPECT_EQ(WorldTextObject(first)->string, nullptr);
    EXPECT_EQ(WorldTextList().Head(), WorldTextObject(first));
    EXPECT_STREQ(WorldTextObject(second)->text, "2");
    HandleClose(reinterpret_cast<HOBJECT__*>(first));
    EXPECT_EQ(WorldTextList().Head(), WorldTextObject(second));
    HandleClose(reinterpret_cast<HOBJECT__*>(second));
    EXPECT_EQ(WorldTextList().Head(), nullptr);
}

namespace {

// Every position projects to the middle of the screen.
bool ProjectToMiddle(const C3Vector&, C2Vector& screen) {
    screen = C2Vector(0.5f, 0.5f);
    return true;
}

struct TextState {
    float rise;
    float height;
    uint8_t alpha;
    int done;
    uint32_t rgb;  // the drawn colour without its alpha
};

// A fresh text of a kind advanced once by `ms` from a base position.
TextState TextAfter(WORLDTEXTTYPE type, uint32_t ms) {
    HWORLDTEXT__* h = WorldTextCreate(type, "123", 0, nullptr);
    const C3Vector base(10.0f, 20.0f, 5.0f);
    WorldTextUpdate(h, float(ms) / 1000.0f, C44Matrix(), &base);
    WORLDTEXTSTRING* t = WorldTextObject(h);
    TextState state{t->position.z - 5.0f - t->params.heightOffset, t->currentHeight, t->alpha, WorldTextIsTextDone(h),
                    t->drawColor.value & 0x00FFFFFFu};
    HandleClose(reinterpret_cast<HOBJECT__*>(h));
    return state;
}

}  // namespace

// Each kind rises, grows and fades over its life as its settings say.
TEST_F(WorldTextTest, TextsRiseAndFadeOverTheirTime) {
    WorldTextSetImports({nullptr, ProjectToMiddle});
    const float a = 7.0f / 36.0f;
    const float h = WorldTextGetParams(WORLDTEXT_DAMAGE)->fullHeight;
    const float bounce = 1.5f * a * std::pow(std::sin(3.14159265f * 0.49f / 0.66f), 3.0f);
    struct Case {
        const char* name;
        WORLDTEXTTYPE type;
        uint32_t ms;
        float rise;
        float height;  // of the kind's full height
        int alpha;
        int done;
    } cases[] = {
        {"damage bounces: 16% in the first window", WORLDTEXT_DAMAGE, 128, bounce, 1.0f, 255, 0},
        {"damage: the second window's small bounce", WORLDTEXT_DAMAGE, 332,
         0.2f * a * std::pow(std::sin(3.14159265f * (0.415f - 0.33f) / 0.17f), 3.0f), 1.0f, 255, 0},
        {"damage keeps its alpha: back down at the end of the second bounce", WORLDTEXT_DAMAGE, 400, 0.0f, 1.0f, 255,
         0},
        {"critical starts at a tenth of its size", WORLDTEXT_CRITICAL, 0, 0.0f, 0.1f * 1.5f, 0, 0},
        {"critical twice its size at 10%", WORLDTEXT_CRITICAL, 80, 0.0f, 2.0f * 1.5f, 255, 0},
        {"critical full size from 20%", WORLDTEXT_CRITICAL, 160, 0.0f, 1.5f, 255, 0},
        {"critical half faded at 75%", WORLDTEXT_CRITICAL, 600, 0.0f, 1.5f, 127, 0},
        {"critical gone at its end", WORLDTEXT_CRITICAL, 800, 0.0f, 1.5f, 0, 0},
        {"critical done past its end", WORLDTEXT_CRITICAL, 801, 0.0f, 0.0f, -1, 1},
        {"experience fades in with the life's progress", WORLDTEXT_EXPERIENCE, 499, 2.0f * a * 499.0f / 6000.0f, 1.0f,
         21, 0},
        {"experience already fading out at 500", WORLDTEXT_EXPERIENCE, 500, 2.0f * a * 500.0f / 6000.0f, 1.0f, 250, 0},
        {"experience rises linearly", WORLDTEXT_EXPERIENCE, 3200, 2.0f * a * 3200.0f / 6000.0f, 1.0f, 127, 0},
        {"experience gone at its end", WORLDTEXT_EXPERIENCE, 6000, 2.0f * a, 1.0f, 0, 0},
        {"a name never finishes or fades", WORLDTEXT_NAME, 3600000, 0.0f, 1.0f, 255, 0},
    };
    for (const Case& c : cases) {
        const TextState s = TextAfter(c.type, c.ms);
        EXPECT_EQ(s.done, c.done) << c.name;
        if (c.alpha < 0) {
            continue;
        }
        EXPECT_NEAR(s.rise, c.rise, 1e-4f) << c.name;
        EXPECT_NEAR(s.height, c.height * h, 1e-5f) << c.name;
        EXPECT_EQ(int(s.alpha), c.alpha) << c.name;
    }
    EXPECT_EQ(WorldTextIsTextDone(nullptr), 1);
    // Damage flashes from red to its colour over the first third of its
    // life: at 16% green and blue are 255 x 0.16 / 0.33, truncated; white
    // from then on.
    EXPECT_EQ(TextAfter(WORLDTEXT_DAMAGE, 128).rgb, 0xFF7B7Bu);
    EXPECT_EQ(TextAfter(WORLDTEXT_DAMAGE, 400).rgb, 0xFFFFFFu);
    EXPECT_EQ(TextAfter(WORLDTEXT_CRITICAL, 128).rgb, 0xFFFFFFu);  // no flash without its bit
    WorldTextSetImports({});
}

// Heal texts take their fade-in and fade-out time from one console
// variable, read at start-up; a life of 0 or fades past the life from the
// configuration are kept within the life.
TEST_F(WorldTextTest, HealFadesFollowTheirVariable) {
    WorldTextSetImports({nullptr, ProjectToMiddle});
    struct Case {
        const char* fade;
        const char* total;
        uint32_t fadeIn, fadeOut, totalTime;
    } cases[] = {{"300", "1200", 300, 300, 1200}, {"5000", "1200", 1200, 1200, 1200}, {"200", "0", 1, 1, 1}};
    for (const Case& c : cases) {
        CVar::Lookup("DamageFontFadeInTime")->Set(c.fade, true, false, false);
        CVar::Lookup("DamageFontTotalTime")->Set(c.total, true, false, false);
        WorldTextShutdown();
        WorldTextInitialize();
        const WORLDTEXTCREATEPARAMS* p = WorldTextGetParams(WORLDTEXT_HEAL);
        EXPECT_EQ(p->fadeInTime, c.fadeIn) << c.fade;
        EXPECT_EQ(p->fadeOutTime, c.fadeOut) << c.fade;
        EXPECT_EQ(p->totalTime, c.totalTime) << c.fade;
    }
    CVar::Lookup("DamageFontFadeInTime")->Set("300", true, false, false);
    CVar::Lookup("DamageFontTotalTime")->Set("1200", true, false, false);
    WorldTextShutdown();
    WorldTextInitialize();
    EXPECT_EQ(int(TextAfter(WORLDTEXT_HEAL, 299).alpha), int(255.0f * 299.0f / 1200.0f));
    EXPECT_EQ(int(TextAfter(WORLDTEXT_HEAL, 300).alpha), 255);
    CVar::Lookup("DamageFontFadeInTime")->Set("200", true, false, false);
    WorldTextSetImports({});
}

// A hidden text ages but is not advanced; shown again it goes on.
TEST_F(WorldTextTest, HiddenTextsAge) {
    WorldTextSetImports({nullptr, ProjectToMiddle});
    HWORLDTEXT__* h = WorldTextCreate(WORLDTEXT_EXPERIENCE, "+40", 0, nullptr);
    const C3Vector base(0.0f, 0.0f, 0.0f);
    WorldTextUpdate(h, 1.0f, C44Matrix(), &base);
    const float rise = WorldTextObject(h)->rise;
    WorldTextShow(h, 0);
    WorldTextUpdate(h, 1.0f, C44Matrix(), &base);
    EXPECT_EQ(WorldTextObject(h)->elapsed, 2000u);
    EXPECT_EQ(WorldTextObject(h)->rise, rise);
    WorldTextShow(h, 1);
    WorldTextUpdate(h, 1.0f, C44Matrix(), &base);
    EXPECT_NEAR(WorldTextObject(h)->rise, 2.0f * 7.0f / 36.0f * 0.5f, 1e-5f);
    // Without an object and a base position nothing happens.
    WorldTextUpdate(h, 1.0f, C44Matrix(), nullptr);
    EXPECT_EQ(WorldTextObject(h)->elapsed, 3000u);
    HandleClose(reinterpret_cast<HOBJECT__*>(h));
    WorldTextSetImports({});
}

// The kinds take their fonts from the one font cache: kinds of one height
// and flags share a font object, and flags 4 are the thick outline.
TEST_F(WorldTextTest, KindsShareTheCachedFontsOfTheirFlags) {
    CGxFont* damage = WorldTextFont(WORLDTEXTTYPE(0));
    CGxFont* plain = WorldTextFont(WORLDTEXTTYPE(3));
    ASSERT_NE(damage, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(WorldTextFont(WORLDTEXTTYPE(1)), damage);
    EXPECT_EQ(WorldTextFont(WORLDTEXTTYPE(4)), damage);
    EXPECT_EQ(WorldTextFont(WORLDTEXTTYPE(5)), plain);
    EXPECT_NE(damage, plain);
    EXPECT_NE(GxuFontGetFontFlags(damage) & EGxFontFlags_ThickOutline, 0u);
    EXPECT_EQ(GxuFontGetFontFlags(plain) & EGxFontFlags_ThickOutline, 0u);
    EXPECT_EQ(FontCacheCount(), 3u);  // damage, plain, and the critical kind's larger one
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

// The interface's "DAMAGE_TEXT_FONT" string names the texts' font file; an
// empty string leaves every kind without a font.
TEST_F(WorldTextTest, TheInterfaceStringNamesTheFontFile) {
    static std::string s_asked;
    static const char* s_answer = nullptr;
    WORLDTEXTIMPORTS imports;
    imports.interfaceString = [](const char* key) {
        s_asked = key;
        return s_answer;
    };
    WorldTextSetImports(imports);
    struct Case {
        const char* answer;
        const char* font;  // null: no font
    } cases[] = {
        {"Fonts\\DejaVuSansMono.ttf", "Fonts\\DejaVuSansMono.ttf"},
        {"", nullptr},
        {nullptr, nullptr},
    };
    for (const Case& c : cases) {
        s_answer = c.answer;
        s_asked.clear();
        WorldTextShutdown();
        WorldTextInitialize();
        EXPECT_EQ(s_asked, "DAMAGE_TEXT_FONT");
        for (uint32_t i = 0; i < NUM_WORLDTEXTTYPES; ++i) {
            CGxFont* font = WorldTextFont(WORLDTEXTTYPE(i));
            if (c.font == nullptr) {
                EXPECT_EQ(font, nullptr) << i;
                continue;
            }
            ASSERT_NE(font, nullptr) << i;
            EXPECT_STREQ(GxuFontGetFontName(font), c.font) << i;
        }
    }
    WorldTextSetImports({});
    WorldTextShutdown();
    WorldTextInitialize();
    EXPECT_STREQ(GxuFontGetFontName(WorldTextFont(WORLDTEXTTYPE(0))), "Fonts\\DejaVuSans.ttf") << "the install's own";
}
