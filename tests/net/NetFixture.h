// The client services over a fresh install folder, with every console line,
// connection-log line and login report captured, fixed random sources, and
// a pump that drains the network event queue as the poll event does.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "base/Quarn.h"
#include "events/Events.h"
#include "math/Random.h"
#include "net/Herald.h"
#include "net/NetClient.h"
#include "net/Srp6.h"

class NetFixture : public testing::Test {
protected:
    struct Report {
        int32_t state;
        int32_t result;
        std::string text;
    };
    static inline std::mutex s_lock;
    static inline std::vector<std::string> s_console;
    static inline std::vector<std::string> s_status;
    static inline std::vector<Report> s_reports;
    static inline std::vector<uint32_t> s_queue;
    static inline int s_disconnects = 0;
    static inline std::vector<std::string> s_events;

    static void Console(const char* text, COLOR_T) {
        std::lock_guard<std::mutex> g(s_lock);
        s_console.push_back(text);
    }
    static bool FixedRandom(uint8_t* out, uint32_t count, void*) {
        for (uint32_t i = 0; i < count; ++i) {
            out[i] = uint8_t(0xA5 ^ (i * 29));
        }
        return true;
    }

    void SetUp() override {
        ASSERT_FALSE(m_root.Path().empty());
        OsSetExePath(m_root.Path().c_str());
        ASSERT_EQ(mkdir((m_root.Path() + "/XVR").c_str(), 0755), 0);
        {
            std::lock_guard<std::mutex> g(s_lock);
            s_console.clear();
            s_status.clear();
            s_reports.clear();
            s_queue.clear();
            s_events.clear();
            s_disconnects = 0;
        }
        ConsoleSetOutput(Console);
        ConsoleCommandInitialize();
        NETIMPORTS imports = {};
        imports.logConnectionStatus = [](const char* line) {
            std::lock_guard<std::mutex> g(s_lock);
            s_status.push_back(line);
        };
        imports.loginServerResult = [](int32_t state, int32_t result, const char* text) {
            std::lock_guard<std::mutex> g(s_lock);
            s_reports.push_back({state, result, text ? text : ""});
        };
        imports.updateWaitQueue = [](uint32_t position) { s_queue.push_back(position); };
        imports.netDisconnectHandler = [](ClientConnection*) { ++s_disconnects; };
        imports.signalEvent = [](const char* name) { s_events.push_back(name); };
        imports.validateName = [](const char* name) { return name[0] ? 8 : 0; };
        NetSetImports(&imports);
        SRP6_Client::SetRandomSource(FixedRandom, nullptr);
        g_rndSeed.SetSeed(42);
        ASSERT_EQ(ClientServices_Initialize(nullptr), 1);
        CVar::LookupRegistered("realmList")->Set("127.0.0.1", true, false, false);
    }

    void TearDown() override {
        ClientServices_Destroy();
        Herald::ClientLink::SetPortForTests(0);
        SRP6_Client::SetRandomSource(nullptr, nullptr);
        NetSetImports(nullptr);
        CVar::Destroy();
        ConsoleCommandDestroy();
        ConsoleSetOutput(nullptr);
        OsSetExePath(nullptr);
    }

    // Drains the event queue until done() holds; false after the time limit.
    // The limit is generous: it only ends a test that would hang, and the
    // sanitizer builds run every test program at once on a loaded machine.
    static bool Pump(const std::function<bool()>& done, int ms = 30000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            ClientServices_PollEventQueue();
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ClientServices_PollEventQueue();
        return done();
    }

    static bool Reported(int32_t state) {
        std::lock_guard<std::mutex> g(s_lock);
        for (const Report& r : s_reports) {
            if (r.state == state) {
                return true;
            }
        }
        return false;
    }
    static std::vector<int32_t> ReportedStates() {
        std::lock_guard<std::mutex> g(s_lock);
        std::vector<int32_t> out;
        for (const Report& r : s_reports) {
            out.push_back(r.state);
        }
        return out;
    }
    static bool ConsoleSaid(const std::string& text) {
        std::lock_guard<std::mutex> g(s_lock);
        for (const std::string& line : s_console) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    static std::vector<std::string> StatusLines() {
        std::lock_guard<std::mutex> g(s_lock);
        return s_status;
    }
    // Logs on through our login server on the port, selects "Test Realm",
    // connects to the world server it names, authenticates and lists the
    // characters. LOGGEDOFF says when the login server has closed its link
    // after the realm list; by default its report reached the fixture's
    // own table.
    static void EnterCharacterList(uint16_t loginPort, const std::function<bool()>& loggedOff = nullptr) {
        Herald::ClientLink::SetPortForTests(loginPort);
        ClientServices_Logon("player", "secret");
        ASSERT_TRUE(Pump(loggedOff ? loggedOff : [] { return Reported(LOGIN_STATE_DISCONNECTED); }));
        ClientServices_SelectRealm("Test Realm", 0);
        ClientServices_Connect();
        ASSERT_TRUE(Pump([] { return ClientServices_GetCurrent()->StatusComplete() && ClientServices_IsConnected(); }));
        ClientServices_AccountLogin("player", "x", 0, 0);
        ASSERT_TRUE(Pump([] { return OpDone(COP_AUTHENTICATE); }));
        ClientServices_GetCharacterList();
        ASSERT_TRUE(Pump([] { return OpDone(COP_GET_CHARACTERS); }));
    }
    static bool OpDone(ZYNCS_OPS op) {
        ClientConnection* c = ClientServices_GetCurrent();
        return c->StatusOp() == op && c->StatusComplete();
    }

    testsupport::TempFolder m_root{"net"};
};
