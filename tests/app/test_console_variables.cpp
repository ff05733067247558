// The client's console variables that act when changed (the gamma pair on
// the device, the two tooltip switches on the console), and two game
// commands over loopback: the master looter named by the locked target, and
// the mixer's table, which comes with the first game and stays after it.

#include "WorldRoad.h"

#include <cstring>

#include "app/ClientCommands.h"
#include "app/ClientGame.h"
#include "gameui/GameUI.h"
#include "gx/Gx.h"
#include "objects/Objects.h"
#include "screen/Screen.h"
#include "tools/objwrite/ObjWriter.h"

using namespace nettest;

namespace {

constexpr uint64_t kHero = 0x0000000000002B11ull;
constexpr uint64_t kMate = 0x0000000000002B12ull;

class ConsoleVariables : public WorldRoad {
protected:
    static void ClearConsole() {
        std::lock_guard<std::mutex> g(s_lock);
        s_console.clear();
    }
    static void Set(const char* name, const char* value) {
        CVar* var = CVar::LookupRegistered(name);
        ASSERT_NE(var, nullptr) << name;
        var->Set(value, true, false, false);
    }
    static bool SameRamp(const CGxGammaRamp& a, const CGxGammaRamp& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
    static CGxGammaRamp RampOf(float gamma) {
        CGxGammaRamp ramp;
        CGxDevice::GammaRampFromValue(gamma, ramp);
        return ramp;
    }
};

// First, before any device: a game start with a device would make textures
// this road does not end.
TEST_F(ConsoleVariables, MasterLooterIsTheTargetAndTheMixerComesWithTheGame) {
    WorldServerConfig wc;
    wc.characters = {{kHero, "Tamsin", 12}};
    objwrite::UpdateWriter w;
    w.Create(4, kHero, RoadPlace(100.0f, 200.0f, 30.0f),
             objwrite::Base(kHero, 25, {{"UNIT_FIELD_HEALTH", 50}, {"UNIT_FIELD_MAXHEALTH", 50}}), 1);
    w.Create(4, kMate, RoadPlace(102.0f, 200.0f, 30.0f),
             objwrite::Base(kMate, 25, {{"UNIT_FIELD_HEALTH", 50}, {"UNIT_FIELD_MAXHEALTH", 50}}));
    wc.replies[61] = {ServerMsg(169, w.Update())};
    RoadServers road(wc);
    m_world = &road.world;
    ClientRegisterConsoleCommands();
    EXPECT_EQ(ConsoleCommandExecute("mixer", 0), 0);  // not before a game
    ASSERT_NE(EnterGame(road), nullptr);
    ASSERT_TRUE(LogIn(kHero, [] { return OBJECT_PTR(kMate) != nullptr; }));

    CGGameUI::Target(kMate, 0);
    EXPECT_EQ(ConsoleCommandExecute("lootMethod Master", 0), 1);
    CGGameUI::Target(0, 0);
    Settle();
    std::vector<Bytes> sent = Received(122);
    ASSERT_EQ(sent.size(), 1u);
    Bytes fields;
    PutU32(fields, 2);
    PutU64(fields, kMate);
    EXPECT_EQ(Bytes(sent[0].begin() + 4, sent[0].end()), fields);

    // The game's sound command, listed with the sound commands and without
    // a help text of its own.
    EXPECT_EQ(ConsoleCommandExecute("mixer", 0), 1);
    ClearConsole();
    ConsoleCommandExecute("help sound", 0);
    EXPECT_TRUE(ConsoleSaid("mixer"));
    ClearConsole();
    ConsoleCommandExecute("help mixer", 0);
    EXPECT_TRUE(ConsoleSaid("mixer No help yet"));
    ClientDestroyGame(0, 0, 0);
    EXPECT_EQ(ConsoleCommandExecute("mixer", 0), 1);
    ClientUnregisterConsoleCommands();
    ConsoleCommandUnregister("setrawpos");
    ConsoleCommandUnregister("buystableslot");
    ConsoleCommandUnregister("mixer");
    ClientServices_Disconnect();
}

TEST_F(ConsoleVariables, GammaAndTheTooltipSwitchesActWhenChanged) {
    // The device stays until the program ends: destroying it would unload
    // the GL driver under the strings it keeps for the process's life.
    if (g_theGxDevicePtr == nullptr) {
        C2iVector size;
        size.x = 640;
        size.y = 480;
        GxDevCreate(GxApi_OpenGl, nullptr,
                    CGxFormat(true, size, CGxFormat::Fmt_ArgbX888, CGxFormat::Fmt_Ds24X, 60, false, true, false));
    }
    CGxDevice* device = g_theGxDevicePtr;
    ASSERT_NE(device, nullptr);
    CGxGammaRamp desktop;
    GxDevSystemGammaRamp(desktop);
    GxDevSetGamma(2.5f);
    ASSERT_FALSE(SameRamp(device->DeviceCurrentGamma(), RampOf(1.0f)));

    // Registration runs each callback with its default; the system
    // messages' variables come with the client's (minimum level 1, the
    // screen output off).
    ClearConsole();
    SysMsgSetMinDisplayLevel(SYSMSG_INFO);
    ClientRegisterConsoleCommands();
    EXPECT_EQ(SysMsgGetMinDisplayLevel(), SYSMSG_WARNING);
    EXPECT_TRUE(ConsoleSaid("Error display disabled"));
    EXPECT_TRUE(ConsoleSaid("Debug target tooltips disabled"));
    EXPECT_TRUE(ConsoleSaid("GUID tooltips disabled"));
    EXPECT_TRUE(SameRamp(device->DeviceCurrentGamma(), RampOf(1.0f)));

    struct Step {
        const char* name;
        const char* value;
        float gamma;  // the device's gamma after it, 0 for the desktop's ramp
    };
    const Step steps[] = {
        {"Gamma", "1.4", 1.4f},
        {"DesktopGamma", "1", 0.0f},
        {"Gamma", "2.0", 0.0f},  // the desktop's ramp holds
        {"DesktopGamma", "0", 2.0f},
        {"Gamma", "0.8", 0.8f},
        {"Gamma", "-1", 0.8f},  // no gamma: refused
        {"Gamma", "nan", 0.8f},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.name) + " " + s.value);
        ClearConsole();
        Set(s.name, s.value);
        EXPECT_TRUE(SameRamp(device->DeviceCurrentGamma(), s.gamma != 0.0f ? RampOf(s.gamma) : desktop));
        // A refused value says so.
        EXPECT_EQ(ConsoleSaid(std::string(s.value) + " is not valid, valid values are above 0"),
                  s.gamma == 0.8f && std::string(s.value) != "0.8");
    }
    EXPECT_STREQ(CVar::LookupRegistered("Gamma")->GetString(), "0.8");

    const std::pair<const char*, const char*> switches[] = {
        {"debugTargetInfo", "Debug target tooltips enabled"},
        {"showGUIDs", "GUID tooltips enabled"},
    };
    for (auto [name, said] : switches) {
        ClearConsole();
        Set(name, "1");
        EXPECT_TRUE(ConsoleSaid(said)) << name;
    }
    ClientUnregisterConsoleCommands();
}

}  // namespace
