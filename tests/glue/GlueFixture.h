// The glue screens' tests: the glue manager started, as the client starts
// it, inside an interactive event context over the test install's glue
// interface (Interface\GlueXML of tests/glue/fixture, laid out with the
// client's fonts at build time), with the client services' imports filled
// by the glue manager and the game's start and end replaced by the test's.
// The glue scripts write every glue event they see to the global GlueLog.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "archive/Archive.h"
#include "base/Quarn.h"
#include "events/Events.h"
#include "glue/GlueMgr.h"
#include "ui/FrameScript.h"

namespace gluetest {

// What the test's game start and end saw.
struct GameCalls {
    int starts = 0;
    uint32_t mapId = 0;
    NVeltrax::C3Vector position;
    float progressSeen = 0.0f;
    bool up = false;
};
inline GameCalls& Game() {
    static GameCalls s_game;
    return s_game;
}

// The world load as the shell runs it, reduced to its progress reports.
inline bool TestInitializeGame(uint32_t mapId, const NVeltrax::C3Vector& position) {
    GameCalls& game = Game();
    ++game.starts;
    game.mapId = mapId;
    game.position = position;
    LoadingScreenWorldCallback(0.5f, nullptr);
    LoadingScreenWorldCallback(1.0f, nullptr);
    LoadingScreenAsyncCallback(1.0f, nullptr);
    game.progressSeen = LoadingScreenProgress();
    game.up = true;
    return true;
}

inline void TestDestroyGame(int toCharacterSelection, int resume, int idle) {
    if (!Game().up) {
        return;
    }
    Game().up = false;
    CGlueMgr::GameDestroyed(toCharacterSelection, resume, idle);
}

// The glue log as the scripts wrote it.
inline std::string GlueLog() {
    const char* value = nullptr;
    return FrameScript_HasContext() && FrameScript_GetVariable("GlueLog", &value) ? std::string(value) : "";
}
inline void ClearGlueLog() { FrameScript_Execute("GlueLog = \"\"", "test"); }

// The glue manager started as the client starts it, on the log-in screen,
// inside the client context; and stopped again as the client stops it.
inline void StartGlue() {
    FrameScript_Initialize();
    SimpleRegionsInitialize();
    FrameXML_RegisterDefault();
    GlueScriptEventsInitialize();
    LoadingScreenInitialize();
    const GLUEIMPORTS imports = {TestInitializeGame, TestDestroyGame};
    GlueSetImports(&imports);
    Game() = GameCalls{};
    CGlueMgr::Initialize();
    CGlueMgr::SetScreen("login");
}

inline void StopGlue() {
    CGlueMgr::Shutdown();
    LoadingScreenShutdown();
    GlueSetImports(nullptr);
    FrameXML_ClearFactories();
    SimpleRegionsShutdown();
    FrameScript_Destroy();
}

// The window the sessions' input comes from: 1024 x 768 pixels, nothing
// but what the test posts.
inline void SetSessionInput() {
    static const OSINPUTSOURCE source = {[](uint32_t, void*) { return false; },
                                         nullptr,
                                         nullptr,
                                         [](int* w, int* h, void*) {
                                             *w = 1024;
                                             *h = 768;
                                         },
                                         nullptr,
                                         nullptr};
    OsInputSetSource(&source);
}

// Runs body inside the client context's first event with the glue manager
// started on the log-in screen, then stops it as the client does.
inline void RunGlueSession(const std::function<void()>& body) {
    static const std::function<void()>* s_body = nullptr;
    s_body = &body;
    SetSessionInput();
    EventInitialize(1, 0);
    EventCreateContextEx(
        1,
        [](const void*, void*) {
            StartGlue();
            (*s_body)();
            StopGlue();
            OsInputPostEvent(OS_INPUT_CLOSE, 0, 0, 0, 0);
            return 1;
        },
        [](const void*, void*) { return 1; }, 10, 0);
    EventDoMessageLoop();
    EventDestroy();
    OsInputSetSource(nullptr);
    s_body = nullptr;
}

// Runs the steps with the glue manager started as RunGlueSession starts
// it, one on each idle pass of the client context, so that the input a
// step posts has gone through the context's handlers when the next one
// runs; then stops the glue.
inline void RunGlueSteps(const std::vector<std::function<void()>>& steps) {
    static const std::vector<std::function<void()>>* s_steps = nullptr;
    static size_t s_next = 0;
    s_steps = &steps;
    s_next = 0;
    SetSessionInput();
    EventInitialize(1, 0);
    EventCreateContextEx(
        1,
        [](const void*, void*) {
            StartGlue();
            EventRegisterEx(
                EVENT_ID_IDLE,
                [](const void*, void*) {
                    if (s_next < s_steps->size()) {
                        (*s_steps)[s_next++]();
                        if (s_next == s_steps->size()) {
                            OsInputPostEvent(OS_INPUT_CLOSE, 0, 0, 0, 0);
                        }
                    }
                    return 1;
                },
                nullptr, 0.0f);
            return 1;
        },
        [](const void*, void*) {
            StopGlue();
            return 1;
        },
        10, 0);
    EventDoMessageLoop();
    EventDestroy();
    OsInputSetSource(nullptr);
    s_steps = nullptr;
}

// The set-up around a session: the install folder of the glue interface as
// the base path, the console, a fresh registry and the client services
// with the glue manager's imports.
class GlueTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The registry's folder is found once per run; it goes with the
        // run's own temporary folder.
        static testsupport::TempFolder* s_config = new testsupport::TempFolder("glueconfig");
        setenv("XDG_CONFIG_HOME", s_config->Path().c_str(), 1);
    }

    void SetUp() override {
        QLogInitialize();
        QFile::DisableQFileCheckDisk();
        QFile::SetBasePath(GLUE_TEST_INSTALL);
        QFile::SetDataPath("Data\\");
        QFile::RebuildHash();
        OsSetExePath(m_root.Path().c_str());
        ASSERT_EQ(mkdir((m_root.Path() + "/XVR").c_str(), 0755), 0);
        ConsoleCommandInitialize();
        NETIMPORTS imports = {};
        CGlueMgr::FillNetImports(&imports);
        imports.destroyGame = TestDestroyGame;
        imports.validateName = [](const char* name) { return name[0] ? 8 : 0; };
        NetSetImports(&imports);
        ASSERT_EQ(ClientServices_Initialize(nullptr), 1);
        CVar::LookupRegistered("realmList")->Set("127.0.0.1", true, false, false);
    }

    void TearDown() override {
        GlueSetServices(nullptr);
        ClientServices_Destroy();
        NetSetImports(nullptr);
        CVar::Destroy();
        ConsoleCommandDestroy();
        QRegDestroy();
        QFile::Destroy();
        QLogDestroy();
        OsSetExePath(nullptr);
    }

    // Drains the network's event queue and runs the glue's idle pass, as
    // the client's loop does, until done() holds; false after the limit
    // (which only ends a test that would hang).
    static bool Pump(const std::function<bool()>& done, int ms = 30000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            ClientServices_PollEventQueue();
            CGlueMgr::Idle(nullptr, nullptr);
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    static bool Logged(const std::string& line) { return GlueLog().find(line + "\n") != std::string::npos; }

    testsupport::TempFolder m_root{"glue"};
};

}  // namespace gluetest
