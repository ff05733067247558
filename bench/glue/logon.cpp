// From the log-on to the character list on the character screen through
// the glue screens (the log-on, the world connection and the list driven by
// the glue manager's idle passes, the screens' scripts told at each step),
// against the same client services' calls made directly, both over the
// same kind of loopback servers of our own, one fresh set per step.

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "BenchRatio.h"
#include "archive/Archive.h"
#include "events/BenchContext.h"
#include "glue/GlueMgr.h"
#include "glue/GlueServers.h"
#include "net/Herald.h"
#include "ui/FrameScript.h"

namespace {

constexpr int kSteps = 8;

// Polls the network (and, for ours, runs the glue's idle pass) until done.
bool Pump(bool glue, const std::function<bool()>& done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        ClientServices_PollEventQueue();
        if (glue) {
            CGlueMgr::Idle(nullptr, nullptr);
        }
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

bool ListShown() {
    const char* log = nullptr;
    return FrameScript_GetVariable("GlueLog", &log) && std::strstr(log, "CHARACTER_LIST_UPDATE") != nullptr;
}

std::atomic<bool> s_authenticated{false};

// The client services with the glue's imports (ours) or a recorder of the
// authentication (the reference).
struct Services {
    explicit Services(bool glue) {
        ConsoleCommandInitialize();
        NETIMPORTS imports = {};
        if (glue) {
            CGlueMgr::FillNetImports(&imports);
        } else {
            s_authenticated = false;
            imports.loginServerResult = [](int32_t state, int32_t, const char*) {
                if (state == LOGIN_STATE_AUTHENTICATED) {
                    s_authenticated = true;
                }
            };
        }
        NetSetImports(&imports);
        ClientServices_Initialize(nullptr);
        CVar::LookupRegistered("realmList")->Set("127.0.0.1", true, false, false);
        CVar::LookupRegistered("realmName")->Set("Test Realm", true, false, false);
    }
    ~Services() {
        ClientServices_Destroy();
        NetSetImports(nullptr);
        CVar::Destroy();
        ConsoleCommandDestroy();
    }
};

const std::vector<gluetest::GlueCharacter> kCrew = {{0x2A11, "Tamsin", 2, 1, 0, 12, 1, 12, 0}};

void Ours(int) {
    gluetest::GlueRoadServers road(kCrew);
    Herald::ClientLink::SetPortForTests(road.login.Port());
    Services services(true);
    FrameScript_Initialize();
    SimpleRegionsInitialize();
    FrameXML_RegisterDefault();
    GlueScriptEventsInitialize();
    CGlueMgr::Initialize();
    CGlueMgr::SetScreen("login");
    CGlueMgr::AcceptTOS();
    CGlueMgr::LoginServerLogin("player", "secret");
    if (!Pump(true, ListShown)) {
        ClientBenchFailed("glue/logon", 1.3, "the glue screens never showed the list");
    }
    CGlueMgr::Shutdown();
    FrameXML_ClearFactories();
    SimpleRegionsShutdown();
    FrameScript_Destroy();
}

void Reference(int) {
    gluetest::GlueRoadServers road(kCrew);
    Herald::ClientLink::SetPortForTests(road.login.Port());
    Services services(false);
    ClientServices_Logon("PLAYER", "secret");
    bool ok = Pump(false, [] { return s_authenticated.load(); });
    ClientServices_Connect();
    ok =
        ok && Pump(false, [] { return ClientServices_GetCurrent()->StatusComplete() && ClientServices_IsConnected(); });
    ClientServices_AccountLogin("PLAYER", "", 0, 0);
    ok = ok && Pump(false, [] {
             ClientConnection* c = ClientServices_GetCurrent();
             return c->StatusOp() == COP_AUTHENTICATE && c->StatusComplete();
         });
    ClientServices_GetCharacterList();
    ok = ok && Pump(false, [] {
             ClientConnection* c = ClientServices_GetCurrent();
             return c->StatusOp() == COP_GET_CHARACTERS && c->StatusComplete();
         });
    if (!ok) {
        ClientBenchFailed("glue/logon", 1.3, "the services never listed the characters");
    }
}

struct Setup {
    Setup() {
        StartCurrentContext(1, &context);
        QFile::DisableQFileCheckDisk();
        QFile::SetBasePath(GLUE_BENCH_INSTALL);
        QFile::RebuildHash();
    }
    HEVENTCONTEXT context = nullptr;
};

void OursStep(int step) {
    static Setup s_setup;
    Ours(step);
}

CLIENT_BENCH_PAIR_INTERLEAVED("glue/logon", 1.3, kSteps, 2, OursStep, Reference);

}  // namespace
