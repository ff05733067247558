// The first frame of the world after entering it. The client starts on the
// sample install against the sample realm, whose account has one character
// of ours standing at the sample map's start; a library preloaded into it
// (FrameWatch.cpp) logs in, waits for the character screen, writes
// "entering" and clicks the enter-world button, and from then on writes
// the quads of each frame it shows, each line with the process's CPU time
// (CpuLine.h), each frame finished by the renderer before its line is
// written (FRAME_WATCH_FINISH: a software renderer draws a presented frame
// later on its own threads, and the reference finishes its frames). The
// same watch is preloaded into the programs it is
// measured against. One untimed start first counts the first world
// frame's pixels too (an occlusion query's samples), and one untimed bare
// run checks its own count against it (within 16 pixels): a timed run
// opens no query, as the software renderer draws far slower while one is
// open. Ours is the client's CPU time from "entering", its context long
// current, to a world frame (the world request to the realm, the game's
// start-up steps, the game interface, the map, the objects and the loading
// screen's progress frames, then the frames of all of it, finished by the
// renderer), and its resident memory then. Against:
// - app/first_world_frame (a note with no target: a limit no client that
//   loads a world can meet): ours to the frame it traces as its first world
//   frame once the loading screen is gone, against the bare SDL program
//   (AppBench.h) from its context being made (the frame watch tells of
//   both) to its one presented frame, drawing as many textured quads as
//   that frame of ours drew over as many pixels: both spans start from a
//   current context, neither counts a process's start or its window;
// - worldframe/first_frame: ours to the first world frame it traces as
//   drawn with every texture in, against the reference, this binary started
//   as a program that opens the client's kind of device and the install's
//   data archives and starts the layers the world frame needs as the client
//   starts them (the tables, the character appearance, the object kinds of
//   the game entry, the world frame laid out in the glue's coordinates, the
//   far clip and the other settings the client's hardware detection chooses
//   on its first start, and a minimap frame where the sample interface
//   shows the minimap, 140 interface pixels square in its cluster at the
//   window's top right, and the client's loading screen), then from
//   "loading" puts the client's loading screen up for the sample map and
//   draws as many frames of it, each a step further, as the client's first
//   start drew of it alone between "entering" and its first world frame
//   (the loading screen's own code: its background and bar), loads the
//   sample map at the start with the textures of its first view, brings in
//   the objects the
//   sample world (its own builder of them) brings in for our character
//   through the client's update handler (the player's composed model made
//   by the client's display code, the provisioner, the warden and its quest
//   status, the door, the boar), starts the minimap as the world entry does
//   (its tile names, its mask and icons) and has it ask for its tiles about
//   the player as the client does before its first world frame, draws one
//   pass with the device warming as the client does under its loading
//   screen, waits for every read, texture (the minimap's tiles among them)
//   and unit model, takes the loading screen down, and draws, finishes and
//   presents one frame directly (BenchWorldFrame.h: the world scene, the units it hands out with their
//   blob shadows, the player's camera, the day of the realm's clock; then
//   BenchMinimap.h: the minimap's tile quads under its round mask, at the
//   minimap frame's place, under the interface's projection): its CPU time
//   from "loading" to the frame. Both stop at the same point of the load,
//   the first frame drawn with every texture in. Before "loading" its
//   device has presented one frame of the interface's draws, as the
//   client's has (many) when it enters. Untimed, the reference then draws
//   its frame directly again and through the client's own world frame and
//   the client's own draws of the minimap's tile quads, which must draw the
//   same batches and primitives (the device's counts), and the frame
//   watch's counts of its direct frame must be those of every timed start's
//   first frame with every texture in: its world quads (the world's part,
//   the quads drawn to the window over the whole of it under a perspective
//   projection) and its masked quads (the minimap's tiles, the quads drawn
//   to the window under an orthographic projection with a second texture
//   stage on), and its frames of the loading screen alone (no world or
//   masked quad) as many, of as many quads, as every start's. What the
//   client draws beyond these is the rest of its
//   interface (its panels, bars and texts under an orthographic projection,
//   the minimap's icons and blips, its portraits and the minimap's arrow
//   into model frames of their own, and the two frames of its normal paint
//   in which the game interface is drawn under the loading screen), which
//   the reference does not draw:
//   its cost is ours alone, a cost the player's screen carries. Unequal,
//   the line fails and prints its ratio unjudged;
// - worldframe/resident_memory: that program's resident memory after its
//   frame, against the client's at its first world frame;
// - worldframe/idle_frame_vsync (a note with no target: the reference draws
//   the client's world and minimap tiles but not the rest of its interface,
//   and no swap here waits on the vertical sync): the idle world, nothing
//   in it changing:
//   ours' CPU per presented frame over the 20 frames after the ten that
//   follow its first frame with every texture in, its display format's
//   vertical sync on as a player's is by default ("gxVSync" 1), against
//   the reference drawing its frame directly, finishing and presenting it
//   over 20 frames with its swap interval at 1 too;
// - worldframe/first_frame_hitch: ours against itself, the same view: the
//   CPU of the first two world frames the loading screen no longer covers
//   (from the line of the loading screen's last frame to the second one's),
//   over that of two of the idle frames above (twice their mean over the
//   20), in the same start; the line is the median over the timed starts.
//   What the world does on first showing a view that it does not on
//   showing it again (textures and models coming in, caches filling) is
//   the hitch a player sees on entering.
// CPU time leaves out what other programs of a loaded machine take. The
// three take turns, eleven rounds, a different one first each round; the
// lines are the ratios of the medians.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "AppBench.h"
#include "BenchDevice.h"
#include "BenchMinimap.h"
#include "BenchObjects.h"
#include "BenchWorldFrame.h"
#include "app/Hardware.h"
#include "archive/Archive.h"
#include "archive/QFile.h"
#include "db/DBClient.h"
#include "events/BenchContext.h"
#include "glue/GlueMgr.h"
#include "gx/Gx.h"
#include "gx/GxConsole.h"
#include "objects/player/PlayerServices.h"
#include "preload/CpuLine.h"
#include "spells/Spells.h"
#include "tests/net/SampleWorld.h"
#include "textures/Textures.h"
#include "tools/samplerealm/RealmStore.h"
#include "ui/Coordinate.h"
#include "ui/FrameScript.h"
#include "world/DayNight.h"
#include "world/World.h"
#include "worldframe/maps/MinimapFrame.h"

namespace {

constexpr const char* kSceneFlag = "APP_BENCH_WORLD_SCENE";
// The sample realm's one account, and our character on the sample map
// (record 2, zone 12) at its start before the hall.
constexpr const char* kAccount = "newcomer welcome";
constexpr const char* kCharacters = "character 77 Tamsin 1 1 1 0 0 0 0 0 0 12 2 16200 16990 36.5\n";
const C3Vector kStart(16200.0f, 16990.0f, 36.5f);

constexpr int kRounds = 11;

// Ours' CPU seconds from "entering" to its first world frame drawn with
// every texture in, one for each timed start.
std::vector<double> s_oursTexturesIn;
// The idle world's frames: ten let settle after the first with every
// texture in, then the CPU per frame over the next ones, of ours (one
// figure per timed start) and of the reference.
constexpr int kSettleFrames = 10;
constexpr int kIdleFrames = 20;
std::vector<double> s_oursIdle;
// Of each timed start, the CPU of its first two world frames the loading
// screen no longer covers over that of two of its idle frames after (twice
// their mean over the idle frames above).
std::vector<double> s_oursHitch, s_oursHitchSeconds;
// The world quads and the masked quads (the minimap's tiles) of each
// start's first world frame with every texture in.
std::vector<long> s_oursWorldQuads, s_oursMaskedQuads;
// Of each start, the frames its loading screen drew alone between
// "entering" and its first world frame (no world quad, no masked quad),
// and their quads.
std::vector<long> s_oursLoadingFrames, s_oursLoadingQuads;
// The environment variable that tells the reference how many frames of the
// loading screen to draw: as many as the client's first start drew.
constexpr const char* kLoadingFramesFlag = "APP_BENCH_LOADING_FRAMES";

// What the reference's untimed frames after its timed one tell: the frame
// watch's world quads of the direct frame, and the device's batches and
// primitives of it and of the same frame through the client's world frame.
struct SceneCheck {
    long worldQuads = -1, maskedQuads = -1;
    // The loading screen's frames from "loading" to its timed frame, and
    // their quads.
    long loadingFrames = 0, loadingQuads = 0;
    unsigned directBatches = 0, directPrimitives = 0, frameBatches = 0, framePrimitives = 0;
    bool told = false;
};

// The reference's clock, in milliseconds, a 16 ms step a frame.
uint32_t s_sceneNow = 100000;

// The units' displays brought up to date, as the world frame does once a
// frame before its world's update.
int UpdateDisplay(CGObject_C* object, void*) {
    if (object->IsA(TYPE_UNIT)) {
        object->ObjectSetNotRendering();
        static_cast<CGUnit_C*>(object)->UpdateDisplay(s_sceneNow);
    } else if (object->IsA(TYPE_GAMEOBJECT)) {
        static_cast<CGGameObject_C*>(object)->UpdateDisplay(s_sceneNow);
    }
    return 1;
}

int ModelLoaded(CGObject_C* object, void* all) {
    if (object->IsA(TYPE_UNIT) && object->m_model != nullptr && !ModelIsLoaded(object->m_model, 1)) {
        *static_cast<bool*>(all) = false;
    }
    return 1;
}

bool ModelsLoaded() {
    bool all = true;
    ClntObjMgrEnumVisibleObjectPtrs(ModelLoaded, &all);
    return all;
}

// The sample realm's game clock, as it runs from the realm's start.
const nettest::SampleWorld& RealmClock() {
    static const nettest::SampleWorld s_clock;
    return s_clock;
}

bool GameClock(int32_t* minuteOfDay, float* dayProgression, float* daysSinceEpoch) {
    *minuteOfDay = RealmClock().GameMinutes();
    *dayProgression = float(*minuteOfDay) / (24.0f * 60.0f);
    *daysSinceEpoch = 0.0f;
    return true;
}

// What the world frame tells the day and night of each frame: the camera,
// the player, the game clock.
void TellDayNight(const CGCamera* camera, const CGUnit_C* player) {
    DNInfo* info = DayNightGetInfo();
    info->farClip = camera->m_farZ;
    info->nearDistance = 3.0f * camera->m_nearZ;
    info->frameSeconds = 0.016f;
    info->clockSeconds = float(s_sceneNow) / 1000.0f;
    info->cameraPos = camera->m_position;
    C3Vector dir = camera->Facing();
    if (dir.SquaredMag() > 1.19209290e-07f) {
        dir.Normalize();
        info->cameraDir = dir;
    }
    info->playerPos = player->GetPosition();
    GameClock(&info->hourMinutes, &info->dayProgression, &info->dayCount);
}

// The minimap's round mask, as the minimap's start loads it.
HTEXTURE__* s_minimapMask = nullptr;

// The interface's view over the whole window, as the interface's screen
// layer sets it before the frames draw.
void InterfaceView() {
    GxXformSetViewport(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
    CRect top;
    CSimpleTop::s_instance->GetRect(&top);
    CameraSetupScreenProjection(top, C2Vector(0.0f, 0.0f), 0.0f);
}

// The minimap's tiles drawn directly (BenchMinimap.h) at the minimap
// frame's place, over the world.
void DirectMinimap() {
    CRect rect;
    if (CGMinimapFrame::s_live == nullptr || !CGMinimapFrame::s_live->GetRect(&rect)) {
        return;
    }
    InterfaceView();
    BenchMinimapStates();
    BenchMinimapTiles(rect, s_minimapMask != nullptr ? TextureGetGxTex(s_minimapMask, 1, nullptr) : nullptr,
                      CImVector(0xFFFFFFFFu));
    GxRsPop();
}

// One frame of the reference drawn directly, presented and finished: the
// camera following the player, the day and night, the units' displays, the
// world frame's pass (BenchWorldFrame.h) around the player, the minimap's
// tiles over it.
void DirectSceneFrame(CGWorldFrame* frame, CGUnit_C* player, bool present = true) {
    s_sceneNow += 16;
    GxSceneClear(3);
    CGCamera* camera = CGWorldFrame::GetActiveCamera();
    CGCamera::UpdateCallback(nullptr, camera);
    TellDayNight(camera, player);
    ClntObjMgrEnumVisibleObjectPtrs(UpdateDisplay, nullptr);
    BenchDirectWorldPass(frame, s_sceneNow, player->GetPosition());
    DirectMinimap();
    if (present) {
        GxScenePresent(3);
    }
    BenchFinishFrame();
}

// The same frame through the client's own world frame, and its minimap's
// tiles through the client's own quads' draws (the minimap frame itself
// draws its icons and blips too, which the reference does not), untimed.
void WorldFrameSceneFrame() {
    s_sceneNow += 16;
    GxSceneClear(3);
    CGWorldFrame::RenderWorld(CGWorldFrame::s_currentWorldFrame);
    CRect rect;
    if (CGMinimapFrame::s_live != nullptr && CGMinimapFrame::s_live->GetRect(&rect)) {
        InterfaceView();
        BenchMinimapStates();
        const QUADDATA* quads = MinimapQuads();
        for (int i = 0; i < 4; ++i) {
            quads[i].Render(C2Vector(rect.minx, rect.miny), CImVector(0xFFFFFFFFu), s_minimapMask);
        }
        GxRsPop();
    }
    GxScenePresent(3);
    BenchFinishFrame();
}

// The reference: never returns. The client's layers started as the world
// frame needs them, the far clip the client's hardware detection chooses
// for this machine; from "loading" the sample map loaded at the start, the
// objects the sample world brings in for our character applied through the
// client's own update handler (the player's composed model made by the
// client's display code), the minimap started and its tiles asked for,
// every texture waited for, and one frame drawn directly. Then, untimed,
// one more frame directly and one through the client's world frame and
// minimap tile draws, each told by the frame watch with its world and
// masked quads and followed by the device's batches and primitives.
[[noreturn]] void SceneProgram(const char* install) {
    HEVENTCONTEXT context = nullptr;
    if (BenchDevice() != nullptr) {
        StartCurrentContext(1, &context);
        EventSetClock([] { return s_sceneNow; });
        QFile::SetBasePath((std::string(install) + "/").c_str());
        OpenArchives();
        AsyncFileReadInitialize();
        TextureInitialize();
        ModelInitialize();
        GxuFontInitialize();
        GxuFontWindowSizeChanged();
        FrameScript_Initialize();
        ClientDBInitialize();
        CCharacterComponent::Initialize();
        // The settings as the client's first start chooses them.
        GxHardwareSetVideoTable(ClientVideoHardwareRows);
        Hardware hardware;
        bool changed = false;
        DetectHardware(hardware, changed);
        DefaultSettings defaults;
        SetDefaults(defaults, hardware);
        CWorldParam::Initialize();
        CWorldParam::StartFromHardware(true, defaults);
        CWorld::Initialize();
        CameraInitialize();
        ObjectAllocInitialize();
        ClntObjMgrInitializeShared();
        ClntObjMgr* objects = ClntObjMgrCreate(PLAYER_NORMAL, nullptr);
        ClntObjMgrSetCurrent(objects);
        ClntObjMgrSetMapID(nettest::SampleWorld::kMapId);
        MovementInitialize("bench_first_world.txt");
        CGUnit_C::ClientInitialize();
        PlayerNameInitialize();
        // The object kinds as the client's game entry starts them, in its
        // order.
        CGObject_C::Initialize();
        SpellTableInitialize();
        // Of the unit kind's start (the rest of it asks for a connection):
        // the quest givers' icons.
        ClearQuestIconHandles(1);
        CGGameObject_C::Initialize();
        PlayerClientInitialize();
        CGPlayer_C::Initialize();
        CGItem_C::Initialize();
        ShadowInit();
        // The interface's coordinates as the glue screens set them for the
        // client's 4:3 window, before the top frame takes its size from them.
        CoordinateSetAspectRatio(4.0f / 3.0f);
        new CSimpleTop();
        // The world frame as the client's world entry makes it, its camera
        // at the start, the realm's clock its day's.
        WORLDFRAMEIMPORTS imports;
        imports.gameClock = GameClock;
        WorldFrameSetImports(&imports);
        WorldFrameEnterGame(kStart);
        CGWorldFrame* frame = CGWorldFrame::s_currentWorldFrame;
        frame->SetAllPoints(CSimpleTop::s_instance, 1);  // as the interface lays its world frame out
        // The minimap where the sample interface shows it: in its cluster of
        // 160 by 190 interface pixels at the window's top right, 16 in from
        // its corner, the minimap 140 square in the cluster's middle.
        auto* cluster = new CSimpleFrame(nullptr);
        cluster->SetWidth(PixelsToDDC(160.0f));
        cluster->SetHeight(PixelsToDDC(190.0f));
        cluster->SetPoint(FRAMEPOINT_TOPRIGHT, CSimpleTop::s_instance, FRAMEPOINT_TOPRIGHT, PixelsToDDC(-16.0f),
                          PixelsToDDC(-16.0f), 1);
        cluster->Show();
        auto* minimap = new CGMinimapFrame(cluster);
        minimap->SetWidth(PixelsToDDC(140.0f));
        minimap->SetHeight(PixelsToDDC(140.0f));
        minimap->SetPoint(FRAMEPOINT_CENTER, cluster, FRAMEPOINT_CENTER, 0.0f, 0.0f, 1);
        minimap->Show();
        CLayoutFrame::ResizeAllPending();
        std::vector<std::string> problems;
        const std::vector<nettest::WorldCharacter> characters = samplerealm::ParseCharacters(kCharacters, &problems);
        // The client enters the world from the character screen, its
        // device long drawing: this device draws and presents an
        // interface's frame first, so that the renderer's own start is not
        // charged to the world's first frame.
        GxSceneClear(3);
        GxuDevicePrepareInterfaceDraws();
        GxScenePresent(3);
        BenchFinishFrame();
        // The loading screen as the client's start-up makes it, and the
        // frames of it the client drew as it entered.
        LoadingScreenInitialize();
        const char* loadingFlag = std::getenv(kLoadingFramesFlag);
        const int loadingFrames = loadingFlag != nullptr ? std::atoi(loadingFlag) : 0;
        cpuline::Say("worldscene: loading");
        // The client's loading screen over the map, up as the client's world
        // entry puts it up (its first frame), and its later frames drawn as
        // the loading goes on, each of them a step further.
        if (loadingFrames > 0) {
            LoadingScreenEnable(nettest::SampleWorld::kMapId);
        }
        CGUnit_C* player = nullptr;
        // The map loaded as the client loads it: with the textures its first
        // view shows, every read finished.
        if (characters.size() == 1 && CWorld::LoadMap("Fixture", nettest::SampleWorld::kMapId, kStart, nullptr)) {
            CWorld::RequestViewTextures();
            for (int k = 1; k < loadingFrames; ++k) {
                LoadingScreenAsyncCallback(float(k) / float(loadingFrames - 1), nullptr);
            }
            AsyncFileReadWaitAll();
            WorldFramePrepareShadows(kStart);
            const nettest::WorldCharacter& ch = characters[0];
            BenchObjectManager::Apply(nettest::SampleWorld::EnterUpdate(ch.guid, ch, {}, {}).Update(), s_sceneNow);
            BenchObjectManager::Apply(nettest::SampleWorld::BoarUpdate().Update(), s_sceneNow);
            // The warden's status as the realm tells it to a character that
            // has not taken its quest.
            CGObject_C* warden = OBJECT_PTR(nettest::SampleWorld::kWarden);
            if (warden != nullptr && warden->IsA(TYPE_UNIT)) {
                static_cast<CGUnit_C*>(warden)->UpdateInteractIcon(
                    QUEST_GIVER_STATUS(nettest::SampleWorld::WardenStatus(0)));
            }
            CGObject_C* object = OBJECT_PTR(ch.guid);
            player = object != nullptr && object->IsA(TYPE_UNIT) ? static_cast<CGUnit_C*>(object) : nullptr;
            // The minimap's start as the world entry makes it (its map's
            // names of tiles, its mask and icons), and its mask for the
            // direct draws: the same texture.
            CGMinimapFrame::Initialize(int32_t(ClntObjMgrGetMapID()));
            CStatus status;
            s_minimapMask = TextureCreate("Textures\\MinimapMask.ztx",
                                          CGxTexFlags(GxTex_LinearMipNearest, 0, 0, 0, 0, 0, 1), &status, 1);
        }
        if (player != nullptr && ClntObjMgrGetActivePlayer() == player->GetGUID()) {
            CGUnit_C::m_activeMover = player->GetGUID();
            CGWorldFrame::GetActiveCamera()->SetTarget(player);
            // The minimap asks for its tiles about the player, as before the
            // client's first world frame; they come in with the rest below.
            CGMinimapFrame::PrepareTiles();
            // Every read finished, every texture in, every unit's model
            // loaded (the camera follows the player once its model is);
            // then one pass with the device warming, as the client draws one
            // under its loading screen, which asks for what the view holds
            // (the buildings among it), and its reads finished too.
            for (int pass = 0; pass < 2; ++pass) {
                for (int i = 0; i < 1000 && !(TextureAllLoaded() && ModelsLoaded() && !AsyncFileReadIsReading());
                     ++i) {
                    AsyncFileReadWaitAll();
                    AsyncFileReadPollHandler(nullptr, nullptr);
                }
                if (pass == 0) {
                    GxDevSetWarming(1);
                    DirectSceneFrame(frame, player, false);
                    GxDevSetWarming(0);
                }
            }
            // The world shown, the loading screen goes, as the client's does.
            LoadingScreenDisable();
            DirectSceneFrame(frame, player);
            cpuline::Say("drawn");
            // Untimed: the direct frame and the world frame's, each with
            // the device's counts.
            for (int side = 0; side < 2; ++side) {
                if (side == 0) {
                    DirectSceneFrame(frame, player);
                } else {
                    WorldFrameSceneFrame();
                }
                char line[96];
                std::snprintf(line, sizeof line, "worldscene: %s %u batches, %u primitives",
                              side == 0 ? "direct" : "world frame", GxPerfCounter(GxPerf_Batches),
                              GxPerfCounter(GxPerf_Primitives));
                cpuline::Say(line);
            }
            // The idle world: the same view drawn again each frame, each
            // swap waiting for the display's vertical sync.
            PlatformGLSetSwapInterval(1);
            for (int frameNo = 0; frameNo <= kSettleFrames + kIdleFrames; ++frameNo) {
                DirectSceneFrame(frame, player);
                if (frameNo >= kSettleFrames) {
                    cpuline::Say("worldscene: idle frame");
                }
            }
        }
    }
    for (;;) {
        pause();
    }
}

const int s_bareProgram = appbench::BareProgramIfAsked();

appbench::Install& TheInstall() {
    (void)s_bareProgram;
    static appbench::Install install(true, true, SAMPLEREALM_PROGRAM, kCharacters);
    return install;
}

// One start of the client into the world, the frame watch preloaded; with
// `count`, its frames' pixels are counted. Its first world frame's quads
// and pixels, its CPU seconds from "entering" to that frame, and its
// resident memory then; a timed start keeps its CPU seconds to its first
// world frame with every texture in too (s_oursTexturesIn).
bool ClientIntoWorld(bool count, appbench::Presented* out, long* residentKb) {
    appbench::Install& install = TheInstall();
    double from = -1.0;
    appbench::Presented frame;
    bool framed = false, first = false;
    int afterIn = -1;  // frames since the first with every texture in
    double idleFrom = 0.0;
    // The CPU at the line of the last world frame and of the one before it;
    // from the end of the frame before the first visible one, and that
    // frame's and the next one's CPU once both have come.
    double lastCpu = -1.0, beforeCpu = -1.0, hitchFrom = -1.0, hitch = -1.0;
    long loadingFrames = 0, loadingQuads = 0;
    std::vector<std::string> env = {std::string("LD_PRELOAD=") + FRAME_WATCH_LIBRARY,
                                    std::string("FRAME_WATCH_ENTER=") + kAccount, appbench::kWatchFinish};
    if (count) {
        env.push_back(appbench::kWatchPixels);
    }
    bool ok =
        appbench::RunWatching({install.client.string()}, install.Env(env), [&](const appbench::Line& line, pid_t pid) {
            if (appbench::ReadContextMade(line.text, &frame)) {
                return false;  // the window's bits, compared with the bare program's
            }
            if (cpuline::Text(line.text) == appbench::kEntering) {
                framed = false;
                lastCpu = beforeCpu = -1.0;
                loadingFrames = loadingQuads = 0;
                cpuline::Read(line.text, &from);
            } else if (appbench::ReadPresented(line.text, appbench::kWorldFrame, &frame)) {
                if (!first && from >= 0.0 && frame.worldQuads == 0 && frame.maskedQuads == 0) {
                    ++loadingFrames;  // the loading screen drawn alone
                    loadingQuads += frame.quads;
                }
                framed = true;
                beforeCpu = lastCpu;
                lastCpu = frame.cpu;
                if (hitchFrom >= 0.0 && hitch < 0.0) {
                    hitch = frame.cpu - hitchFrom;  // the second visible frame is in
                }
                if (afterIn >= 0 && ++afterIn >= kSettleFrames) {
                    if (afterIn == kSettleFrames) {
                        idleFrom = frame.cpu;
                    } else if (afterIn == kSettleFrames + kIdleFrames) {
                        const double idle = (frame.cpu - idleFrom) / kIdleFrames;
                        s_oursIdle.push_back(idle);
                        if (hitch > 0.0 && idle > 0.0) {
                            s_oursHitch.push_back(hitch / (2.0 * idle));
                            s_oursHitchSeconds.push_back(hitch);
                        }
                        return true;
                    }
                }
            } else if (line.text == "ClientGame: first world frame" && from >= 0.0 && framed && frame.cpu >= from) {
                *out = frame;
                out->cpu = frame.cpu - from;
                *residentKb = appbench::ResidentKb(pid);
                first = true;
                s_oursLoadingFrames.push_back(loadingFrames);
                s_oursLoadingQuads.push_back(loadingQuads);
                if (beforeCpu >= from) {
                    hitchFrom = beforeCpu;  // the loading screen's last frame ended there
                }
                return count;
            } else if (line.text == "ClientGame: world frame with every texture in" && first && frame.cpu >= from) {
                s_oursTexturesIn.push_back(frame.cpu - from);
                s_oursWorldQuads.push_back(frame.worldQuads);
                s_oursMaskedQuads.push_back(frame.maskedQuads);
                afterIn = 0;
            }
            return false;
        });
    return ok && out->quads > 0 && *residentKb > 0;
}

// One run of the reference, with the frame watch preloaded as it is into
// the client (telling of every frame after the first, interface one): its
// CPU seconds from loading to its frame, its memory then, its CPU seconds
// per idle frame after, and what its untimed frames told (`check`). Its
// settings live in a folder of its own, so that its hardware detection
// runs as on a first start each time, as the client's does.
bool SceneFrame(double* seconds, long* residentKb, double* idle, SceneCheck* check) {
    char self[4096];
    if (!PlatformExecutablePath(self, sizeof self)) {
        return false;
    }
    double from = -1.0, idleFrom = -1.0;
    int idleFrames = -1;
    bool drawn = false;
    const appbench::fs::path root = TheInstall().root;
    return appbench::RunWatching(
               {self},
               {std::string(kSceneFlag) + "=" + (root / "install").string(),
                "XDG_CONFIG_HOME=" + (root / "scene-config").string(),
                "XDG_DATA_HOME=" + (root / "scene-data").string(), std::string("LD_PRELOAD=") + FRAME_WATCH_LIBRARY,
                appbench::kWatchFirst, appbench::kWatchEvery, appbench::kWatchFinish,
                std::string(kLoadingFramesFlag) + "=" +
                    std::to_string(s_oursLoadingFrames.empty() ? 0L : s_oursLoadingFrames.front())},
               [&](const appbench::Line& line, pid_t pid) {
                   const std::string text = cpuline::Text(line.text);
                   double at = 0.0;
                   appbench::Presented frame;
                   if (text == "worldscene: loading") {
                       cpuline::Read(line.text, &from);
                   } else if (text == "drawn" && from >= 0.0 && cpuline::Read(line.text, &at)) {
                       *seconds = at - from;
                       *residentKb = appbench::ResidentKb(pid);
                       drawn = true;
                   } else if (from >= 0.0 && !drawn &&
                              appbench::ReadPresented(line.text, appbench::kWorldFrame, &frame)) {
                       if (frame.worldQuads == 0 && frame.maskedQuads == 0) {
                           ++check->loadingFrames;
                           check->loadingQuads += frame.quads;
                       }
                   } else if (drawn && check->worldQuads < 0 &&
                              appbench::ReadPresented(line.text, appbench::kWorldFrame, &frame)) {
                       check->worldQuads = frame.worldQuads;
                       check->maskedQuads = frame.maskedQuads;
                   } else if (std::sscanf(text.c_str(), "worldscene: direct %u batches, %u primitives",
                                          &check->directBatches, &check->directPrimitives) == 2) {
                   } else if (std::sscanf(text.c_str(), "worldscene: world frame %u batches, %u primitives",
                                          &check->frameBatches, &check->framePrimitives) == 2) {
                       check->told = true;
                   } else if (text == "worldscene: idle frame" && cpuline::Read(line.text, &at)) {
                       if (++idleFrames == 0) {
                           idleFrom = at;
                       } else if (idleFrames == kIdleFrames) {
                           *idle = (at - idleFrom) / kIdleFrames;
                           return true;
                       }
                   }
                   return false;
               }) &&
           *residentKb > 0;
}

void Failed(const std::string& why) {
    ClientBenchFailed("app/first_world_frame", 1.5, why);
    ClientBenchFailed("worldframe/first_frame", 1.3, why);
    ClientBenchFailed("worldframe/resident_memory", 1.3, why);
    ClientBenchFailed("worldframe/idle_frame_vsync", 1.3, why);
    ClientBenchFailed("worldframe/first_frame_hitch", 1.5, why);
}

void FirstWorldFrame(benchmark::State& state) {
    // Started as the reference: the device and the world's tables
    // are made once the program's main has begun.
    if (const char* install = std::getenv(kSceneFlag)) {
        SceneProgram(install);
    }
    appbench::Install& install = TheInstall();
    if (!install.ready) {
        state.SkipWithError(install.why.c_str());
        Failed(install.why);
        return;
    }
    // The first world frame's quads and pixels, and the bare program's own
    // count of the pixels its quads fill, from untimed runs; then each
    // round one timed start of each of the three, the first of them a
    // different one each round.
    appbench::Turns turns;
    std::vector<double> scene, sceneKb, sceneIdle;
    SceneCheck check;
    const appbench::ClientStart client = ClientIntoWorld;
    bool ok = appbench::CountFrame(FRAME_WATCH_LIBRARY, client, &turns);
    for (auto _ : state) {
        for (int round = 0; ok && round < kRounds; ++round) {
            for (int turn = 0; ok && turn < 3; ++turn) {
                const int side = (round + turn) % 3;
                if (side == 0) {
                    ok = appbench::TimeClient(client, &turns);
                } else if (side == 1) {
                    ok = appbench::TimeBare(FRAME_WATCH_LIBRARY, &turns, true);
                } else {
                    double seconds = 0.0, idle = 0.0;
                    long kb = 0;
                    SceneCheck told;
                    ok = SceneFrame(&seconds, &kb, &idle, &told);
                    if (!check.told) {
                        check = told;
                    }
                    scene.push_back(seconds);
                    sceneIdle.push_back(idle);
                    sceneKb.push_back(double(kb));
                    if (!ok) {
                        turns.failed = "the world scene did not draw";
                    }
                }
            }
        }
    }
    if (!ok) {
        state.SkipWithError(turns.failed.c_str());
        Failed(turns.failed);
        return;
    }
    const double a = appbench::Median(turns.ours), b = appbench::Median(turns.bare), s = appbench::Median(scene);
    const double aIn = appbench::Median(s_oursTexturesIn);
    const double aIdle = appbench::Median(s_oursIdle), sIdle = appbench::Median(sceneIdle);
    const double aKb = appbench::Median(turns.oursKb), sKb = appbench::Median(sceneKb);
    char text[480];
    // A limit, not a peer: no client that loads a world draws its first
    // frame as the bare program draws its quads in one state.
    std::snprintf(text, sizeof text, "ratio %.3f (note, no target)", a / b);
    ClientBenchNote("app/first_world_frame", text);
    // The reference's frame must be the client's world part: the world
    // quads of its direct frame those of the client's first frame with
    // every texture in (the client draws its interface over them, under an
    // orthographic projection or into model frames of their own, which the
    // frame watch leaves out), in every start of the client, and its direct
    // frame the same batches and primitives as the client's own world frame
    // and minimap tile draws drawing the same world and minimap.
    bool sameWorld = check.told && check.worldQuads > 0 && !s_oursWorldQuads.empty();
    for (long quads : s_oursWorldQuads) {
        sameWorld = sameWorld && quads == check.worldQuads;
    }
    // And its minimap the client's: the masked quads (the minimap's tiles
    // under its round mask, the interface's only draws with a second
    // texture stage) of its direct frame those of every start's.
    bool sameMinimap = check.maskedQuads > 0 && !s_oursMaskedQuads.empty();
    for (long quads : s_oursMaskedQuads) {
        sameMinimap = sameMinimap && quads == check.maskedQuads;
    }
    const bool sameFrame = check.directBatches == check.frameBatches && check.directPrimitives == check.framePrimitives;
    // And its loading screen the client's: as many frames of it, as many
    // quads, as every start of the client drew between "entering" and its
    // first world frame.
    bool sameLoading = check.loadingFrames > 0 && !s_oursLoadingFrames.empty();
    for (size_t i = 0; i < s_oursLoadingFrames.size(); ++i) {
        sameLoading =
            sameLoading && s_oursLoadingFrames[i] == check.loadingFrames && s_oursLoadingQuads[i] == check.loadingQuads;
    }
    std::snprintf(text, sizeof text,
                  "world quads: ours %ld, the reference %ld; masked quads: ours %ld, the reference %ld; the "
                  "reference's direct frame %u batches and %u primitives, through the world frame and the minimap's "
                  "quads %u and %u",
                  s_oursWorldQuads.empty() ? -1L : s_oursWorldQuads.front(), check.worldQuads,
                  s_oursMaskedQuads.empty() ? -1L : s_oursMaskedQuads.front(), check.maskedQuads, check.directBatches,
                  check.directPrimitives, check.frameBatches, check.framePrimitives);
    ClientBenchNote("worldframe/first_frame", text);
    std::snprintf(text, sizeof text, "loading screen frames: ours %ld of %ld quads, the reference %ld of %ld quads",
                  s_oursLoadingFrames.empty() ? -1L : s_oursLoadingFrames.front(),
                  s_oursLoadingQuads.empty() ? -1L : s_oursLoadingQuads.front(), check.loadingFrames,
                  check.loadingQuads);
    ClientBenchNote("worldframe/first_frame", text);
    if (sameWorld && sameMinimap && sameFrame && sameLoading) {
        ClientBenchReport("worldframe/first_frame", aIn / s, 1.3);
    } else {
        std::snprintf(text, sizeof text, "ratio %.3f of unequal frames, not judged", aIn / s);
        ClientBenchNote("worldframe/first_frame", text);
        ClientBenchFailed("worldframe/first_frame", 1.3,
                          !sameWorld     ? "the reference's world is not the client's"
                          : !sameMinimap ? "the reference's minimap is not the client's"
                          : !sameLoading ? "the reference's loading screen is not the client's"
                                         : "the reference's direct frame is not the client's");
    }
    ClientBenchReport("worldframe/resident_memory", aKb / sKb, 1.3);
    // The reference draws the client's world and minimap tiles without the
    // rest of its interface, and no swap here waits on the vertical sync:
    // the line shows the idle frame's CPU beside it, unjudged.
    std::snprintf(text, sizeof text, "ratio %.3f (note, no target)", sIdle > 0.0 ? aIdle / sIdle : 0.0);
    ClientBenchNote("worldframe/idle_frame_vsync", text);
    if (s_oursHitch.empty()) {
        ClientBenchFailed("worldframe/first_frame_hitch", 1.5, "no start showed two world frames and its idle ones");
    } else {
        ClientBenchReport("worldframe/first_frame_hitch", appbench::Median(s_oursHitch), 1.5);
        std::snprintf(text, sizeof text,
                      "CPU of the first two world frames shown: ours %.0f ms, two of its idle frames %.0f ms",
                      appbench::Median(s_oursHitchSeconds) * 1000.0, 2.0 * aIdle * 1000.0);
        ClientBenchNote("worldframe/first_frame_hitch", text);
    }
    std::snprintf(text, sizeof text,
                  "ours %.0f ms of CPU to the first world frame (%ld quads, %ld pixels; timed frames' quads at most "
                  "%ld apart), the bare program %.0f ms from its context (%ld pixels); ours %.0f ms to the first "
                  "frame with every texture in, the reference %.0f ms",
                  a * 1000.0, turns.client.quads, turns.client.pixels, turns.quadsApart, b * 1000.0, turns.barePixels,
                  aIn * 1000.0, s * 1000.0);
    ClientBenchNote("app/first_world_frame", text);
    std::snprintf(text, sizeof text, "ours %.1f MB resident in the world, the reference %.1f MB", aKb / 1024.0,
                  sKb / 1024.0);
    ClientBenchNote("worldframe/resident_memory", text);
    std::snprintf(text, sizeof text,
                  "CPU per presented frame of the idle world, vertical sync on: ours %.1f ms, the reference "
                  "%.1f ms",
                  aIdle * 1000.0, sIdle * 1000.0);
    ClientBenchNote("worldframe/idle_frame_vsync", text);
}

}  // namespace

BENCHMARK(FirstWorldFrame)->Iterations(1)->Unit(benchmark::kMillisecond);
