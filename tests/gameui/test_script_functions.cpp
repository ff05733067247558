// The game interface's own script functions: the console and the settings
// within the scripts' reach and those kept out of it, the loader's debug
// level, the game clock, and, on the interface the game start builds, every
// table registered again after a reset.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../ui/UIFixture.h"
#include "PanelRoad.h"
#include "db/ClientDB.h"
#include "events/Events.h"
#include "gameui/GameUI.h"
#include "gameui/GameUIInternal.h"
#include "gameui/feedback/Feedback.h"
#include "gameui/feedback/FeedbackInternal.h"
#include "gameui/requests/Requests.h"
#include "screen/Screen.h"
#include "ui/CSimpleTexture.h"
#include "ui/Coordinate.h"

namespace {

std::vector<std::string> s_ran;

class ScriptFunctions : public testing::Test {
protected:
    void SetUp() override {
        s_ran.clear();
        ConsoleCommandInitialize();
        for (const char* name : {"echo", "run", "set", "gxRestart"}) {
            ConsoleCommandRegister(
                name,
                [](const char* command, const char* arguments) {
                    s_ran.push_back(std::string(command) + " " + (arguments != nullptr ? arguments : ""));
                    return 1;
                },
                CATEGORY_DEFAULT, nullptr);
        }
        CVar::Register("realmList", nullptr, 0, "127.0.0.1", nullptr, CATEGORY_NET, false, nullptr);
        CVar::Register("lanternGlow", nullptr, 0, "1", nullptr, CATEGORY_DEFAULT, false, nullptr);
        for (const char* name :
             {"gamma", "smallCull", "frillDensity", "gxResolution", "farclip", "alphaLevel", "shadowLevel"}) {
            CVar::Register(name, nullptr, 0, "0", nullptr, CATEGORY_GRAPHICS, false, nullptr);
        }
        uitest::StartScripts();
        GameUIRegisterScriptFunctions();
        ScriptEventsRegisterFunctions();
        GAMEUIPEERS peers;
        peers.gameTime = [](int32_t* hour, int32_t* minute) {
            *hour = 13;
            *minute = 5;
        };
        CGGameUI::SetPeers(&peers);
    }
    void TearDown() override {
        CGGameUI::SetPeers(nullptr);
        ScriptEventsUnregisterFunctions();
        GameUIUnregisterScriptFunctions();
        uitest::StopScripts();
        CVar::Destroy();
        ConsoleCommandDestroy();
    }
    // Runs a chunk; the script error it raised, or "".
    static std::string Run(const std::string& chunk) {
        FrameScript_Execute("errors = {}", "reset");
        FrameScript_Execute(chunk.c_str(), "test");
        FrameScript_Execute("firstError = errors[1]", "read");
        std::string error = uitest::Global("firstError");
        return error == "<none>" ? "" : error;
    }
};

TEST_F(ScriptFunctions, ProtectedCommandsAndSettingsStayOutOfReach) {
    struct Case {
        const char* chunk;
        bool refused;
    };
    const Case cases[] = {
        {"ConsoleExec('echo harbour')", false},
        {"ConsoleExec(5)", true},  // "5" is no command: it would run as a script
        {"ConsoleExec('run worldexec.xvr')", true},
        // A line whose first word is no command goes to "run" as a script name.
        {"ConsoleExec('realmlistfile')", true},
        {"ConsoleExec(' echo harbour')", true},
        {"ConsoleExec('echo\\tharbour')", true},
        {"ConsoleExec('')", true},
        {"ConsoleExec('set realmList 10.0.0.1')", true},
        {"ConsoleExec('realmList 10.0.0.1')", true},
        {"ConsoleExec('set lanternGlow 0')", false},
        {"ConsoleExec()", true},
        {"ConsoleExec({})", true},
        {"SetCVar('realmList', '10.0.0.1')", true},
        {"GetCVar('realmList')", true},
        {"SetCVarDefault('REALMLIST')", true},
        {"RegisterCVar('accountName', 'x')", false},
        {"SetCVar('lanternGlow', '3')", false},
        {"SetCVar('noSuchVariable', '3')", true},
    };
    for (const Case& c : cases) {
        std::string error = Run(c.chunk);
        EXPECT_EQ(!error.empty(), c.refused) << c.chunk << ": " << error;
    }
    EXPECT_EQ(s_ran, (std::vector<std::string>{"echo harbour", "set lanternGlow 0"}));
    EXPECT_STREQ(CVar::Lookup("realmList")->GetString(), "127.0.0.1");
    EXPECT_EQ(CVar::Lookup("accountName"), nullptr);
    EXPECT_STREQ(CVar::Lookup("lanternGlow")->GetString(), "3");
}

TEST_F(ScriptFunctions, ScriptsRegisterAtMostThirtyVariables) {
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(Run("RegisterCVar('tide" + std::to_string(i) + "', '4')"), "");
    }
    EXPECT_EQ(Run("RegisterCVar('lanternGlow')"), "");  // an existing one does not count
    EXPECT_NE(Run("RegisterCVar('tide30')").find("too many CVars"), std::string::npos);
    EXPECT_EQ(Run("v = GetCVar('tide29')"), "");
    EXPECT_EQ(uitest::Global("v"), "4");
}

TEST_F(ScriptFunctions, DebugLevelAndGameTime) {
    FrameXML_SetDebugLevel(0);
    EXPECT_EQ(Run("a = FrameXML_Debug() b = FrameXML_Debug(2.9) c = FrameXML_Debug()"), "");
    EXPECT_EQ(uitest::Global("a"), "0");
    EXPECT_EQ(uitest::Global("b"), "0");
    EXPECT_EQ(uitest::Global("c"), "2");
    FrameXML_SetDebugLevel(0);
    EXPECT_EQ(Run("h, m = GetGameTime()"), "");
    EXPECT_EQ(uitest::Global("h"), "13");
    EXPECT_EQ(uitest::Global("m"), "5");
    // GetTime: the millisecond clock in seconds.
    const double before = double(OsGetAsyncTimeMsPrecise()) / 1000.0;
    EXPECT_EQ(Run("t = GetTime()"), "");
    const double after = double(OsGetAsyncTimeMsPrecise()) / 1000.0;
    const double t = std::stod(uitest::Global("t"));
    EXPECT_GE(t, before - 0.01);
    EXPECT_LE(t, after + 0.01);
}

TEST_F(ScriptFunctions, ClientQueriesAndRefusedFiles) {
    for (const char* chunk : {"ReadFile('Logs\\FrameXML.log')", "DeleteFile()", "AppendToFile('x', 'y')"}) {
        EXPECT_NE(Run(chunk).find("Access Denied"), std::string::npos) << chunk;
    }
    EXPECT_EQ(Run("RunScript('') RunScript() RunScript('ran = 1')"), "");
    EXPECT_EQ(uitest::Global("ran"), "1");
    // The interface's build text is no format: its conversions find no values.
    FrameScript_Execute("BETA_BUILD = 'Tidewater %s%d build'", "strings");
    EXPECT_EQ(Run("b = GetBuildVersion()"), "");
    EXPECT_EQ(uitest::Global("b"), "Tidewater  build 0.9.1");
    uint32_t language = CURRENT_LANGUAGE;
    CURRENT_LANGUAGE = 7;
    EXPECT_EQ(Run("l = GetLocale()"), "");
    CURRENT_LANGUAGE = language;
    EXPECT_EQ(uitest::Global("l"), "xxYY");
    EXPECT_EQ(Run("d = GetDate() m = IsMacClient()"), "");
    EXPECT_EQ(uitest::Global("d"), "Aug 23 2004");
    EXPECT_EQ(uitest::Global("m"), "1");
    // The performance display switches on and off again.
    const bool shown = ScrnPerfIsEnabled() != 0;
    EXPECT_EQ(Run("TogglePerformanceDisplay()"), "");
    EXPECT_EQ(ScrnPerfIsEnabled() != 0, !shown);
    EXPECT_EQ(Run("TogglePerformanceDisplay()"), "");
    EXPECT_EQ(ScrnPerfIsEnabled() != 0, shown);
}

TEST_F(ScriptFunctions, VideoOptionsAndResolutions) {
    EXPECT_EQ(Run("SetWorldDetail(2.9) d = GetWorldDetail()"), "");
    EXPECT_EQ(uitest::Global("d"), "2");
    EXPECT_STREQ(CVar::Lookup("frillDensity")->GetString(), "48");
    EXPECT_NE(Run("SetWorldDetail(3)").find("value must be in the range 0, 2"), std::string::npos);
    // The level read back from "smallCull" by its thresholds.
    for (auto [cull, level] : {std::pair{"0.005", "2"}, std::pair{"0.01", "2"}, std::pair{"0.035", "1"},
                               std::pair{"0.04", "1"}, std::pair{"0.05", "0"}, std::pair{"0.07", "0"},
                               std::pair{"0.5", "2"}}) {
        CVar::Lookup("smallCull")->Set(cull, true, false, false);
        EXPECT_EQ(Run("d = GetWorldDetail()"), "");
        EXPECT_EQ(uitest::Global("d"), level) << cull;
    }
    EXPECT_EQ(Run("SetGamma(0.25) g = GetGamma()"), "");
    EXPECT_EQ(uitest::Global("g"), "0.25");
    EXPECT_FLOAT_EQ(CVar::Lookup("gamma")->GetFloat(), 0.75f);
    // Without widescreen the four fixed resolutions; a position past the
    // end picks the last, none the first; the current one restarts nothing.
    EXPECT_EQ(Run("r = table.concat({GetScreenResolutions()}, ' ')"), "");
    EXPECT_EQ(uitest::Global("r"), "800x600 1024x768 1280x1024 1600x1200");
    s_ran.clear();
    EXPECT_EQ(Run("SetScreenResolution(99) c = GetCurrentResolution()"), "");
    EXPECT_STREQ(CVar::Lookup("gxResolution")->GetString(), "1600x1200");
    EXPECT_EQ(uitest::Global("c"), "4");
    EXPECT_EQ(Run("SetScreenResolution(4) SetScreenResolution()"), "");
    EXPECT_STREQ(CVar::Lookup("gxResolution")->GetString(), "800x600");
    EXPECT_EQ(s_ran, (std::vector<std::string>{"gxRestart ", "gxRestart "}));
}

// A number no setting can hold sets nothing, or is the usage error; a whole
// number past the integer range is written in full.
TEST_F(ScriptFunctions, SettingsRefuseNumbersTheyCannotHold) {
    EXPECT_EQ(Run("SetFarclip(400) SetFarclip(0/0) SetFarclip(1/0)"), "");
    EXPECT_STREQ(CVar::Lookup("farclip")->GetString(), "400");
    EXPECT_EQ(Run("SetFarclip(2^40)"), "");
    EXPECT_STREQ(CVar::Lookup("farclip")->GetString(), "1099511627776.000000");
    EXPECT_EQ(Run("SetTerrainMip(-3)"), "");
    for (const char* bad : {"SetTerrainMip(0/0)", "SetTerrainMip(2^31)", "SetTerrainMip(-2^40)"}) {
        EXPECT_NE(Run(bad).find("Usage: SetTerrainMip(value)"), std::string::npos) << bad;
    }
    EXPECT_STREQ(CVar::Lookup("alphaLevel")->GetString(), "4");
    EXPECT_STREQ(CVar::Lookup("shadowLevel")->GetString(), "4");
}

TEST_F(ScriptFunctions, MoneySplitsCountFromTheRight) {
    struct Case {
        const char* text;
        uint32_t copper;
    };
    const Case cases[] = {{"1 2 3", 10203}, {"50", 50},         {"5 20", 520}, {"0", 0},
                          {" 5", 0},        {"1 2 3 4", 10203}, {"gold", 0},   {"99999999 0 0", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(SplitMoneyAmount(c.text), c.copper) << c.text;
    }
    EXPECT_NE(Run("SplitMoney('0')").find("Usage: SplitMoney"), std::string::npos);
    EXPECT_NE(Run("RandomRoll(5)").find("Usage: RandomRoll"), std::string::npos);
}

// The interface as the game start builds it, for the reset below.
class InterfaceReset : public panelroad::PanelRoad {
protected:
    void SetUp() override {
        PanelRoad::SetUp();
        StartInterface();
        StartGame();
    }
    void TearDown() override {
        StopGame();
        StopInterface();
        PanelRoad::TearDown();
    }
    // The globals that are functions of the client's (C functions).
    static std::set<std::string> ClientFunctions() {
        std::set<std::string> names;
        lua_State* L = FrameScript_GetContext();
        lua_pushnil(L);
        while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
            if (lua_type(L, -2) == LUA_TSTRING && lua_iscfunction(L, -1)) {
                names.insert(lua_tostring(L, -2));
            }
            lua_pop(L, 1);
        }
        return names;
    }
};

// A reset (ReloadUI, taken at the next idle) starts a fresh script state
// and registers every function table and method table of the interface
// again: the same client functions as before, frames that answer their
// methods, and nothing a script left behind.
TEST_F(InterfaceReset, EveryTableIsRegisteredAgainAfterAReset) {
    std::set<std::string> before = ClientFunctions();
    // The test's own functions are not the interface's.
    before.erase("Log");
    before.erase("Count");
    ASSERT_GT(before.size(), 300u);
    ASSERT_TRUE(before.count("ReloadUI") && before.count("UnitName") && before.count("GetSpellName"));
    FrameScript_Execute("leftBehind = 1", "test");
    // The test's watcher holds no subscription across the state's reset.
    m_watcher.UnregisterAllScriptEvents();
    FrameScript_Execute("ReloadUI()", "test");
    ASSERT_TRUE(CGGameUI::ReloadPending());
    CGGameUI::Idle(nullptr, nullptr);
    ASSERT_FALSE(CGGameUI::ReloadPending());
    EXPECT_EQ(uitest::Global("leftBehind"), "<none>");
    EXPECT_EQ(ClientFunctions(), before);
    FrameScript_Execute("frameName = UIParent:GetName() tooltipName = GameTooltip:GetName()", "test");
    EXPECT_EQ(uitest::Global("frameName"), "UIParent");
    EXPECT_EQ(uitest::Global("tooltipName"), "GameTooltip");
}

// A display size sets the interface textures' filtering, the aspect and the
// interface's scale; only an aspect that moves by 0.001 or more reloads the
// interface, and the size already applied changes nothing.
TEST_F(InterfaceReset, TheDisplaySizeScalesTheInterfaceAndAnAspectChangeReloads) {
    CSimpleFrame* parent = CGGameUI::GetUIParent();
    ASSERT_NE(parent, nullptr);
    CVar* widescreen = CVar::Register("widescreen", nullptr, 0, "0", nullptr, CATEGORY_GRAPHICS, false, nullptr);
    CVar* resolution = CVar::Register("gxResolution", nullptr, 0, "1024x768", nullptr, CATEGORY_GRAPHICS, false, nullptr);
    struct Case {
        int32_t w, h;
        const char* widescreen;
        const char* resolution;
        EGxTexFilter filter;
        float aspect;
        float scale;
        bool reload;
    };
    const Case cases[] = {
        {1024, 768, "0", "1680x1050", GxTex_Nearest, 4.0f / 3.0f, 1.0f, false},
        {1600, 1200, "0", "1024x768", GxTex_Nearest, 4.0f / 3.0f, 0.64f, false},
        {1280, 1024, "0", "1280x1024", GxTex_Linear, 4.0f / 3.0f, 0.75f, false},  // 320 != 341
        {800, 600, "0", "800x600", GxTex_Linear, 4.0f / 3.0f, 1.0f, false},
        {1680, 1050, "1", "1680x1050", GxTex_Linear, 1.6f, 768.0f / 1050.0f, true},
        // 3 x 1.25 < 4: the narrow screen's own scale, 768 x 1.25 / 1024.
        {1024, 768, "1", "1280x1024", GxTex_Nearest, 1.25f, 0.9375f, true},
        {1600, 1200, "1", "1280x1024", GxTex_Nearest, 1.25f, 0.64f, true},
        {1024, 768, "1", "1024x768", GxTex_Nearest, 4.0f / 3.0f, 1.0f, false},
    };
    gameui::GAMEUISTATE& s = gameui::State();
    for (const Case& c : cases) {
        widescreen->Set(c.widescreen, true, false, false);
        resolution->Set(c.resolution, true, false, false);
        s.m_aspect = 4.0f / 3.0f;
        s.m_reloadUI = false;
        s.m_screenWidth = 0;
        s.m_screenHeight = 0;
        parent->SetLayoutScale(0.5f, true);
        CSimpleTexture::s_textureFilterMode = c.filter == GxTex_Linear ? GxTex_Nearest : GxTex_Linear;
        CSizeEvent size;
        size.w = c.w;
        size.h = c.h;
        EXPECT_EQ(CGGameUI::HandleDisplaySizeChanged(size), 1);
        const std::string row = std::to_string(c.w) + "x" + std::to_string(c.h) + " " + c.resolution;
        EXPECT_EQ(CSimpleTexture::s_textureFilterMode, c.filter) << row;
        EXPECT_FLOAT_EQ(CoordinateGetAspectRatio(), c.aspect) << row;
        EXPECT_FLOAT_EQ(parent->GetLayoutScale(), c.scale) << row;
        EXPECT_EQ(CGGameUI::ReloadPending(), c.reload) << row;
        EXPECT_FLOAT_EQ(s.m_aspect, c.aspect) << row;
    }
    // The size already applied returns at once, whatever the settings say.
    widescreen->Set("1", true, false, false);
    resolution->Set("1680x1050", true, false, false);
    parent->SetLayoutScale(0.5f, true);
    CSizeEvent same;
    same.w = 1024;
    same.h = 768;
    CGGameUI::HandleDisplaySizeChanged(same);
    EXPECT_FLOAT_EQ(parent->GetLayoutScale(), 0.5f);
    EXPECT_FALSE(CGGameUI::ReloadPending());
    widescreen->Set("0", true, false, false);
    s.m_screenWidth = 0;
    CGGameUI::HandleDisplaySizeChanged(same);
    s.m_reloadUI = false;
}

uint32_t s_now = 0;

// Script memory above 32768 KB after a full collection warns the scripts
// once, and closes the client when it is still that high 15 seconds later;
// memory freed in time forgets the warning.
TEST_F(InterfaceReset, ScriptMemoryAboveTheLimitWarnsThenCloses) {
    m_watcher.RegisterScriptEvent("MEMORY_EXHAUSTED");
    CGGameUI::SetClock([] { return s_now; });
    s_now = 0xFFFFF001u;  // the deadline falls past the clock's wrap
    gameui::GAMEUISTATE& s = gameui::State();
    CGGameUI::Idle(nullptr, nullptr);
    EXPECT_EQ(s.s_memoryWarningDeadline, 0u);
    FrameScript_Execute("ballast = {} for i = 1, 36 do ballast[i] = string.rep(string.char(64 + i), 1024 * 1024) end",
                        "test");
    // Garbage alone is collected and warns of nothing.
    FrameScript_Execute("for i = 1, 36 do local junk = string.rep(string.char(100 + i), 1024 * 1024) end", "test");
    panelroad::Log().clear();
    CGGameUI::Idle(nullptr, nullptr);
    EXPECT_EQ(panelroad::Log(), std::vector<std::string>{"MEMORY_EXHAUSTED"});
    EXPECT_EQ(s.s_memoryWarningDeadline, s_now + 15000u);
    s_now += 14999;
    CGGameUI::Idle(nullptr, nullptr);
    EXPECT_EQ(panelroad::Log().size(), 1u);
    EXPECT_EQ(s.s_memoryWarningDeadline, s_now + 1u);
    // Freed in time: the warning is forgotten and comes again next time.
    FrameScript_Execute("ballast = nil", "test");
    CGGameUI::Idle(nullptr, nullptr);
    EXPECT_EQ(s.s_memoryWarningDeadline, 0u);
    CGGameUI::SetClock(nullptr);
}

std::vector<int32_t> s_soundIds;

// The interface's own world messages: a sound by id, a sound at an object
// only while the object is known, the corpse's reclaim delay that never
// reads as none; and the nearest-target distance held within 1 to 50.
TEST_F(InterfaceReset, SoundAndReclaimMessagesAndTheNearestTargetDistance) {
    s_soundIds.clear();
    static const GAMEUISOUNDS sounds = {nullptr, nullptr, [](int32_t id) { s_soundIds.push_back(id); }, nullptr};
    CGGameUI::SetSounds(&sounds);
    auto deliver = [](uint32_t msgId, const std::vector<uint8_t>& fields) {
        std::vector<uint8_t> bytes = {uint8_t(msgId), uint8_t(msgId >> 8), 0, 0};
        bytes.insert(bytes.end(), fields.begin(), fields.end());
        CDataStore store(bytes.data(), uint32_t(bytes.size()));
        uint32_t id = 0;
        store.Get(id);
        EXPECT_EQ(CGGameUI::OnGameUIEvent(nullptr, msgId, 0, &store), 1);
    };
    deliver(0x275, {0x39, 0x05, 0, 0});
    // No object of that GUID: nothing plays.
    deliver(0x276, {0x3A, 0x05, 0, 0, 0xAD, 0xDE, 0, 0, 0, 0, 0x30, 0xF1});
    deliver(0x22D, {});
    EXPECT_EQ(s_soundIds, std::vector<int32_t>{1337});
    CGGameUI::SetSounds(nullptr);

    CGGameUI::SetClock([] { return 0xFFFFFC18u; });  // 1000 ms before the wrap
    deliver(0x267, {0xE8, 0x03, 0, 0});
    EXPECT_EQ(gameui::FeedbackState().m_corpseReclaimDelay, 1u);
    deliver(0x267, {0xE9, 0x03, 0, 0});
    EXPECT_EQ(gameui::FeedbackState().m_corpseReclaimDelay, 1u);
    CGGameUI::SetClock(nullptr);
    gameui::FeedbackState().m_corpseReclaimDelay = 0;

    CVar* distance = CVar::Lookup("targetNearestDistance");
    ASSERT_NE(distance, nullptr);
    EXPECT_STREQ(distance->GetString(), "20.000000");
    for (const char* refused : {"0.5", "50.5", "tide"}) {
        distance->Set(refused, true, false, false);
        EXPECT_STREQ(distance->GetString(), "20.000000") << refused;
    }
    for (const char* taken : {"1", "50"}) {
        distance->Set(taken, true, false, false);
        EXPECT_STREQ(distance->GetString(), taken);
    }
}

// A setting changed with a script's own name for it tells the scripts.
TEST_F(InterfaceReset, ASettingChangedUnderAScriptNameIsAnnounced) {
    m_watcher.UnregisterAllScriptEvents();
    FrameScript_Object::SetEventScript(m_watcher.m_onEvent, "Log(event, arg1, arg2)", "watcher");
    m_watcher.RegisterScriptEvent("CVAR_UPDATE");
    panelroad::Log().clear();
    FrameScript_Execute("RegisterCVar('tideLevel', '1') SetCVar('tideLevel', 4) SetCVar('tideLevel', 5, 'TIDE')",
                        "test");
    EXPECT_EQ(panelroad::Log(), std::vector<std::string>{"CVAR_UPDATE TIDE 5"});
    EXPECT_STREQ(CVar::Lookup("tideLevel")->GetString(), "5");
}

// While the fading layer stands it takes every key and mouse press before
// anything else hears of it; once it is gone they are heard again.
TEST(FadingScreen, InputIsSwallowedWhileTheLayerStands) {
    static std::vector<std::string> s_heard;
    for (bool fading : {false, true}) {
        s_heard.clear();
        static bool s_fading = false;
        s_fading = fading;
        uitest::UISession session;
        session.start = [] {
            auto hear = [](const void*, void* what) {
                s_heard.push_back(static_cast<const char*>(what));
                return 1;
            };
            EventRegisterEx(EVENT_ID_KEYDOWN, hear, const_cast<char*>("key"), 2.0f);
            EventRegisterEx(EVENT_ID_MOUSEDOWN, hear, const_cast<char*>("press"), 2.0f);
            EventRegisterEx(EVENT_ID_MOUSEMOVE, hear, const_cast<char*>("move"), 2.0f);
            if (s_fading) {
                EnableFadingScreen(0.25f, nullptr, nullptr);
            }
            uitest::Post(OS_INPUT_MOUSE_MOVE, 0, 300, 300, 1);
            uitest::Post(OS_INPUT_KEY_DOWN, 65, 0, 0, 2);
            uitest::Post(OS_INPUT_MOUSE_DOWN, 1, 300, 300, 3);
        };
        session.finish = [] { FadingScreenReset(); };
        uitest::RunUISession(session);
        EXPECT_EQ(s_heard.empty(), fading) << testing::PrintToString(s_heard);
    }
}

}  // namespace
