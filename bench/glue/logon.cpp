// From the log-on click to the character screen drawn through the glue
// screens (the account and password typed into the log-in screen's edit
// boxes and its button clicked; the log-on, the world connection and the
// list driven by the glue manager's idle passes, the screens' scripts told
// at each step; then the UI root drawing the character screen and the frame
// presented and read back), against the same client services' calls made
// directly and the same device's frame cleared, read back and presented
// without the screen's drawing, both over the same kind of loopback servers
// of our own, one fresh set per step. The glue's start-up (the script
// host, the frame XML, the log-in screen's files) is made before each of
// ours' steps and taken down after it, untimed, as the reference's
// services are. Both sides wait on the connection's events between passes
// alike (the glue's log-on states keep no timers of their own: each pass
// follows a report or a message). The servers run in a child process of
// their own, so that the benchmark's process is the client alone: both
// sides are timed on its CPU, every thread of it (the main thread, the
// network's threads, the log-on link's timer and the renderer's threads
// finishing the frame). The two take turns a step at a time, which goes
// first alternating; the line is the median of the steps' ratios.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "BenchDevice.h"
#include "BenchRatio.h"
#include "archive/Archive.h"
#include "events/BenchContext.h"
#include "glue/GlueMgr.h"
#include "glue/GlueServers.h"
#include "net/Herald.h"
#include "textures/Textures.h"
#include "ui/CSimpleTop.h"
#include "ui/FrameScript.h"
#include "ui/SimpleRegistry.h"
#include "ui/widgets/CSimpleButton.h"
#include "ui/widgets/CSimpleEditBox.h"

namespace {

constexpr int kSteps = 8;

// Polls the network (and, for ours, runs the glue's idle pass) until done,
// waiting on the connection's events between passes.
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
        ClientServices_WaitForEvents(100);
    }
    return false;
}

// The character screen is up with the list the scripts were told of.
bool ListShown() {
    const char* log = nullptr;
    CSimpleFrame* screen = SimpleFrameRegistryGetEntry("CharacterSelect", 0);
    return FrameScript_GetVariable("GlueLog", &log) && std::strstr(log, "CHARACTER_LIST_UPDATE") != nullptr &&
           screen != nullptr && screen->IsVisible();
}

// A left click in the middle of a frame, as the UI root hands it over.
bool ClickOn(CSimpleFrame* frame) {
    CLayoutFrame::ResizeAllPending();
    CRect rect;
    if (frame == nullptr || !frame->GetRect(&rect)) {
        return false;
    }
    CMouseEvent event;
    event.data.button = 1;
    event.data.x = (rect.minx + rect.maxx) / 2.0f;
    event.data.y = (rect.miny + rect.maxy) / 2.0f;
    frame->OnLayerMouseDown(event);
    frame->OnLayerMouseUp(event);
    return true;
}

// Clicks into the edit box, then types the text into it.
bool Type(const char* frameName, const char* text) {
    auto* box = dynamic_cast<CSimpleEditBox*>(SimpleFrameRegistryGetEntry(frameName, 0));
    if (!ClickOn(box)) {
        return false;
    }
    for (const char* p = text; *p != '\0'; ++p) {
        CCharEvent event;
        event.data.ch = int32_t(*p);
        box->OnLayerChar(event);
    }
    return true;
}

// A frame of the device as the client's paint makes it: cleared, with
// `screen` the UI root drawing the screen, then read back (so that the
// drawing is done) and presented.
void DrawFrame(bool screen) {
    if (g_theGxDevicePtr == nullptr || (screen && CSimpleTop::s_instance == nullptr)) {
        return;
    }
    GxXformSetViewport(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
    GxSceneClear(3);
    if (screen) {
        CSimpleTop::s_instance->OnLayerUpdate(0.0f);
        CSimpleTop::s_instance->OnLayerRender();
    }
    TQGrowableArray<CImVector> pixels;
    CiRect middle(300, 400, 301, 401);
    GxDevReadPixels(middle, pixels);
    GxScenePresent(3);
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

// The servers' process: started before the client makes its first thread,
// it makes a fresh set of servers (the last one going first) for each
// request and answers with the login server's port.
class ServerHost {
public:
    bool Start() {
        int ask[2], answer[2];
        if (pipe2(ask, O_CLOEXEC) != 0) {
            return false;
        }
        if (pipe2(answer, O_CLOEXEC) != 0) {
            close(ask[0]);
            close(ask[1]);
            return false;
        }
        m_child = fork();
        if (m_child == 0) {
            close(ask[1]);
            close(answer[0]);
            Serve(ask[0], answer[1]);
        }
        close(ask[0]);
        close(answer[1]);
        if (m_child < 0) {
            close(ask[1]);
            close(answer[0]);
            return false;
        }
        m_ask = ask[1];
        m_answer = answer[0];
        return true;
    }
    ~ServerHost() {
        if (m_child > 0) {
            close(m_ask);
            close(m_answer);
            int status = 0;
            waitpid(m_child, &status, 0);
        }
    }
    // A fresh set of servers: the login server's port, 0 when none came.
    uint16_t Fresh() {
        uint16_t port = 0;
        const char fresh = 'f';
        if (m_child <= 0 || write(m_ask, &fresh, 1) != 1 || read(m_answer, &port, sizeof port) != sizeof port) {
            return 0;
        }
        return port;
    }

private:
    // The child: never returns. The end of the requests ends it, without the
    // benchmark's own exit handlers.
    [[noreturn]] static void Serve(int ask, int answer) {
        std::unique_ptr<gluetest::GlueRoadServers> road;
        char request = 0;
        while (read(ask, &request, 1) == 1) {
            road.reset();
            road = std::make_unique<gluetest::GlueRoadServers>(kCrew);
            const uint16_t port = road->login.Port();
            if (write(answer, &port, sizeof port) != sizeof port) {
                break;
            }
        }
        road.reset();
        _exit(0);
    }

    pid_t m_child = -1;
    int m_ask = -1;
    int m_answer = -1;
};

ServerHost& Servers() {
    static ServerHost host;
    return host;
}

// Ours' untimed part before its step: the servers, the services with the
// glue's imports, and the glue started on the log-in screen.
struct OursStep {
    uint16_t port = Servers().Fresh();
    std::unique_ptr<Services> services;

    OursStep() {
        Herald::ClientLink::SetPortForTests(port);
        services = std::make_unique<Services>(true);
        FrameScript_Initialize();
        SimpleRegionsInitialize();
        FrameXML_RegisterDefault();
        GlueScriptEventsInitialize();
        CGlueMgr::Initialize();
        CGlueMgr::SetScreen("login");
        CGlueMgr::AcceptTOS();
    }
    ~OursStep() {
        CGlueMgr::Shutdown();
        FrameXML_ClearFactories();
        SimpleRegionsShutdown();
        FrameScript_Destroy();
        services.reset();
    }
    // The timed step: typed, clicked, driven to the list, drawn.
    bool Run() {
        const bool typed = Type("AccountLoginAccountEdit", "player") && Type("AccountLoginPasswordEdit", "secret");
        const bool ok =
            typed && ClickOn(dynamic_cast<CSimpleButton*>(SimpleFrameRegistryGetEntry("AccountLoginLoginButton", 0))) &&
            Pump(true, ListShown);
        DrawFrame(true);
        return ok;
    }
};

// The reference's untimed part: its servers and services.
struct ReferenceStep {
    uint16_t port = Servers().Fresh();
    std::unique_ptr<Services> services;

    ReferenceStep() {
        Herald::ClientLink::SetPortForTests(port);
        services = std::make_unique<Services>(false);
    }
    // The timed step: the same services' calls made directly, then the
    // device's frame without the screen.
    bool Run() {
        ClientServices_Logon("PLAYER", "secret");
        bool ok = Pump(false, [] { return s_authenticated.load(); });
        ClientServices_Connect();
        ok = ok &&
             Pump(false, [] { return ClientServices_GetCurrent()->StatusComplete() && ClientServices_IsConnected(); });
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
        DrawFrame(false);
        return ok;
    }
};

// Seconds of the client's CPU for one side's step, its untimed parts
// around it; -1 when the step failed or had no servers.
template <typename Step>
double TimeStep() {
    Step step;
    if (step.port == 0) {
        return -1.0;
    }
    const double start = ClientBenchSeconds(BenchClock::ProcessCpu);
    const bool ok = step.Run();
    const double took = ClientBenchSeconds(BenchClock::ProcessCpu) - start;
    return ok ? took : -1.0;
}

struct Setup {
    Setup() {
        // Before the device and the file reader start their threads.
        if (!Servers().Start()) {
            ClientBenchFailed("glue/logon", 1.3, "the servers' process did not start");
        }
        if (BenchDevice() == nullptr) {
            ClientBenchFailed("glue/logon", 1.3, "no graphics device to draw the character screen");
        }
        StartCurrentContext(1, &context);
        QFile::DisableQFileCheckDisk();
        QFile::SetBasePath(GLUE_BENCH_INSTALL);
        QFile::RebuildHash();
        AsyncFileReadInitialize();
        TextureInitialize();
        GxuFontInitialize();
        GxuFontWindowSizeChanged();
    }
    HEVENTCONTEXT context = nullptr;
};

void LogonTurns(benchmark::State& state) {
    static Setup s_setup;
    // Untimed: the first of each side reads its files and warms its caches.
    TimeStep<OursStep>();
    TimeStep<ReferenceStep>();
    std::vector<double> ratios;
    uint64_t turn = 0;
    for (auto _ : state) {
        for (int step = 0; step < kSteps; ++step, ++turn) {
            double took[2] = {0.0, 0.0};
            for (int k = 0; k < 2; ++k) {
                const int side = int((turn + uint64_t(k)) % 2);
                took[side] = side == 0 ? TimeStep<OursStep>() : TimeStep<ReferenceStep>();
            }
            if (took[0] < 0.0) {
                ClientBenchFailed("glue/logon", 1.3, "the glue screens never showed the list");
                return;
            }
            if (took[1] < 0.0) {
                ClientBenchFailed("glue/logon", 1.3, "the services never listed the characters");
                return;
            }
            if (took[1] > 0.0) {
                ratios.push_back(took[0] / took[1]);
            }
        }
    }
    ClientBenchReport("glue/logon", ClientBenchMedian(ratios), 1.3);
}

}  // namespace

BENCHMARK(LogonTurns)->Name("glue/logon/turns")->Iterations(2)->Unit(benchmark::kMillisecond);
