// The world frame over the fixture map: the interface root with one world
// frame, the object manager with movement on a test clock, the active
// player and a creature as box models on the hill, the movement script
// functions, and frames drawn by the root's own update and render passes
// and read back. The imports the game interface would fill are recorders.
#pragma once

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <lua.hpp>

#include "dbcache/DBCache.h"
#include "model/IModel.h"
#include "objects/Objects.h"
#include "tools/objwrite/ObjWriter.h"
#include "tools/ztx/ZtxWriter.h"
#include "world/WorldFixture.h"
#include "worldframe/WorldFrame.h"

namespace wftest {

using namespace NVeltrax;

constexpr uint64_t kHero = 0x0000000000000031ull;
constexpr uint64_t kBoar = 0xF130000000000532ull;
constexpr int kW = 800, kH = 600;

inline uint32_t& Now() {
    static uint32_t s_now = 0;
    return s_now;
}

// The test clock's first reading: just below a wrap.
constexpr uint32_t kClockStart = 0xFFFF0000u;

// The system's monotonic clock as the test clock in microseconds, counted on
// from its start without wrapping, so that what the client times on that
// clock (a unit's fade, a spline's start) follows the steps of a test and not
// how fast the machine runs them.
inline uint64_t NowMicroseconds() { return (uint64_t(kClockStart) + uint32_t(Now() - kClockStart)) * 1000u; }

// What the game interface was told.
struct Recorder {
    std::vector<CSpriteClickEvent> spriteClicks;
    std::vector<CObjectTrackEvent> tracks;
    std::vector<uint32_t> worldClicks;
    std::vector<uint32_t> terrainClicks;
    std::vector<std::string> bindings;  // "W down", "W up"
};
inline Recorder& Rec() {
    static Recorder s_rec;
    return s_rec;
}

// The key bindings of the test: W moves forward, the left button selects.
inline int KeyToString(const CKeyEvent& event, char* out, uint32_t size) {
    if (event.data.key == KEY('W')) {
        std::snprintf(out, size, "W");
        return 1;
    }
    return 0;
}

inline int ExecKey(const char* binding, uint32_t time, int down) {
    Rec().bindings.push_back(std::string(binding) + (down ? " down" : " up"));
    char script[96];
    if (std::strcmp(binding, "W") == 0) {
        std::snprintf(script, sizeof script, "MoveForward%s(%u)", down ? "Start" : "Stop", time);
    } else if (std::strcmp(binding, "BUTTON1") == 0) {
        std::snprintf(script, sizeof script, "CameraOrSelectOrMove%s(%u)", down ? "Start" : "Stop", time);
    } else {
        return 0;
    }
    FrameScript_Execute(script, "binding");
    return 1;
}

inline WORLDFRAMEIMPORTS RecordingImports() {
    WORLDFRAMEIMPORTS imports;
    imports.keyEventToString = KeyToString;
    imports.mouseEventToString = [](const CMouseEvent& event, char* out, uint32_t size) {
        if (event.data.button == MOUSE_BUTTON_LEFT) {
            std::snprintf(out, size, "BUTTON1");
            return 1;
        }
        return 0;
    };
    imports.execKey = ExecKey;
    imports.handleSpriteClick = [](const CSpriteClickEvent& e) {
        Rec().spriteClicks.push_back(e);
        return 1;
    };
    imports.handleSpriteTrack = [](const CObjectTrackEvent& e) { Rec().tracks.push_back(e); };
    imports.handleWorldClick = [](const CWorldClickEvent& e) {
        Rec().worldClicks.push_back(e.button);
        return 1;
    };
    imports.handleTerrainClick = [](const CTerrainClickEvent& e) {
        Rec().terrainClicks.push_back(e.kind);
        return 1;
    };
    return imports;
}

// The frame, top row first, as 0xRRGGBB.
inline std::vector<uint32_t> Capture() {
    CiRect rect(0, 0, kH, kW);
    TQGrowableArray<CImVector> pixels;
    GxDevReadPixels(rect, pixels);
    std::vector<uint32_t> out(size_t(kW) * kH, 0);
    for (uint32_t i = 0; i < pixels.Count() && i < out.size(); ++i) {
        out[i] = pixels[i].value & 0xFFFFFFu;
    }
    return out;
}

// With WORLD_RENDER_OUT set, the frame as a picture in that folder.
inline void Dump(const char* name, const std::vector<uint32_t>& image) {
    const char* dir = std::getenv("WORLD_RENDER_OUT");
    if (dir == nullptr) {
        return;
    }
    std::vector<uint32_t> argb;
    for (uint32_t p : image) {
        argb.push_back(0xFF000000u | p);
    }
    WriteFileBytes(std::string(dir) + "/" + name + ".png", PngEncode(kW, kH, argb));
}

// Pixels that differ by at least 48 in their channel sum inside a box of
// screen fractions (x0, y0 bottom left).
inline uint32_t Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, float x0, float y0, float x1,
                          float y1) {
    uint32_t n = 0;
    for (int y = int((1.0f - y1) * kH); y < int((1.0f - y0) * kH); ++y) {
        for (int x = int(x0 * kW); x < int(x1 * kW); ++x) {
            const uint32_t p = a[size_t(y * kW + x)], q = b[size_t(y * kW + x)];
            int sum = 0;
            for (int c = 0; c < 24; c += 8) {
                sum += std::abs(int((p >> c) & 0xFF) - int((q >> c) & 0xFF));
            }
            n += sum >= 48;
        }
    }
    return n;
}

class WorldFrameSuite : public world_test::WorldSuite {
protected:
    static void SetUpTestSuite() {
        WorldSuite::SetUpTestSuite();
        // The units' blob shadow: a soft dark disc.
        ZtxImage blob;
        blob.width = blob.height = 32;
        for (uint32_t y = 0; y < 32; ++y) {
            for (uint32_t x = 0; x < 32; ++x) {
                const float dx = (float(x) - 15.5f) / 16.0f, dy = (float(y) - 15.5f) / 16.0f;
                const float a = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
                blob.argb.push_back(uint32_t(a * 230.0f) << 24);
            }
        }
        ZtxWriteOptions options;
        options.compression = 1;
        options.alphaDepth = 8;
        options.pixelFormat = 8;
        std::filesystem::create_directories(DataPath("Textures"));
        std::filesystem::create_directories(DataPath("Fonts"));
        ASSERT_TRUE(WriteFileBytes(DataPath("Textures/ShadowBlob.ztx"), ZtxWrite(blob, options)));
        // The ground-target circles: a bright ring on both.
        ZtxImage ring;
        ring.width = ring.height = 32;
        for (uint32_t y = 0; y < 32; ++y) {
            for (uint32_t x = 0; x < 32; ++x) {
                const float dx = (float(x) - 15.5f) / 16.0f, dy = (float(y) - 15.5f) / 16.0f;
                const float d = std::sqrt(dx * dx + dy * dy);
                ring.argb.push_back(d < 0.95f ? 0xFFFFFFFFu : 0u);
            }
        }
        std::filesystem::create_directories(DataPath("Interface/SpellShadow"));
        for (const char* name : {"Acceptable", "Unacceptable"}) {
            const std::string file = std::string("Interface/SpellShadow/Spell-Shadow-") + name + ".ztx";
            ASSERT_TRUE(WriteFileBytes(DataPath(file.c_str()), ZtxWrite(ring, options)));
        }
        std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", DataPath("Fonts/DejaVuSans.ttf"),
                                   std::filesystem::copy_options::overwrite_existing);
        QFile::RebuildHash();
        ASSERT_NE(GxuFontInitialize(), 0);  // the world frame opens the texts' fonts with it
        ObjectAllocInitialize();
        CameraInitialize();
    }
    static void TearDownTestSuite() {
        WorldTextShutdown();  // the texts' fonts go before the font library
        GxuFontShutdown();
        CWorld::Destroy();  // its models go before the model library
        ModelDestroy();
        WorldSuite::TearDownTestSuite();
    }

    void SetUp() override {
        WorldSuite::SetUp();
        Rec() = Recorder();
        Now() = kClockStart;  // the clock wraps during the test
        EventSetClock([] { return Now(); });
        OsTimeSetMonotonicSource(NowMicroseconds);
        FrameScript_Initialize();
        // The interface's string of the world texts' font, as the install's
        // global strings give it.
        FrameScript_Execute("DAMAGE_TEXT_FONT = \"Fonts\\\\DejaVuSans.ttf\"", "strings");
        InputControlInitialize();
        InputControlRegisterScriptFunctions();
        CameraRegisterScriptFunctions();
        m_imports = RecordingImports();
        WorldFrameSetImports(&m_imports);
        ClntObjMgrInitializeShared();
        m_mgr = ClntObjMgrCreate(PLAYER_NORMAL, nullptr);
        ClntObjMgrSetCurrent(m_mgr);
        MovementInitialize("worldframe_move.txt");
        CMovementGlobals* g = MovementGetGlobals();
        g->lastUpdateTime = g->currUpdateTime = Now();
        CGUnit_C::ClientInitialize();
        PlayerNameInitialize();
        ShadowInit();
        new CSimpleTop();
        m_frame = static_cast<CGWorldFrame*>(CGWorldFrame::Create(nullptr));
        m_frame->SetFrameStrata(FRAME_STRATA_BACKGROUND);
        m_frame->Show();
        CLayoutFrame::ResizeAllPending();
    }

    void TearDown() override {
        delete m_frame;
        delete CSimpleTop::s_instance;
        CWorld::UnloadMap();
        AsyncFileReadWaitAll();
        MovementDestroy();
        ClntObjMgrDestroy();
        ClntObjMgrDestruct(m_mgr);
        ClntObjMgrDestroyShared();
        CGUnit_C::m_activeMover = 0;
        ShadowDestroy();
        CGUnit_C::NamePlateShutdown();
        PlayerNameShutdown();
        CameraUnregisterScriptFunctions();
        InputControlUnregisterScriptFunctions();
        InputControlDestroy();
        FrameScript_Destroy();
        WorldFrameSetImports(nullptr);
        OsTimeSetMonotonicSource(nullptr);
        EventSetClock(nullptr);
        WorldSuite::TearDown();
    }

    static float Ground(float x, float y) {
        float z = 0.0f;
        CMap::GetTerrainHeight(C3Vector(x, y, 0.0f), &z, nullptr);
        return z;
    }

    // The map around a place, streamed in.
    void LoadAround(const C3Vector& at) {
        ASSERT_TRUE(CWorld::LoadMap("Fixture", 1, at, nullptr));
        ClntObjMgrSetMapID(1);  // the player's continent, as the world entry sets it
        for (int i = 0; i < 3; ++i) {
            DayNightGetInfo()->dayProgression = 0.5f;
            Frame(at + C3Vector(-8.0f, 0.0f, 4.0f), at, 0.0f, Now());
            AsyncFileReadWaitAll();
            AsyncFileReadPollHandler(nullptr, nullptr);
        }
    }

    // A unit standing at a place, as a box model (the player when `player`,
    // moved by the client: UNIT_FIELD_FLAGS 0x8).
    CGUnit_C* MakeUnit(uint64_t guid, const C3Vector& at, float facing, bool player) {
        objwrite::UpdateWriter w;
        objwrite::Movement m;
        m.x = at.x;
        m.y = at.y;
        m.z = at.z;
        m.facing = facing;
        if (player) {
            w.Create(
                4, guid, m,
                objwrite::Base(guid, 0x19,
                               {{"UNIT_FIELD_HEALTH", 100}, {"UNIT_FIELD_MAXHEALTH", 100}, {"UNIT_FIELD_FLAGS", 0x8}}),
                1);
        } else {
            w.Create(3, guid, m, objwrite::Base(guid, 9, {{"UNIT_FIELD_HEALTH", 100}, {"UNIT_FIELD_MAXHEALTH", 100}}));
        }
        const objwrite::Bytes body = w.Update();
        CDataStore store(body.data(), uint32_t(body.size()));
        ObjectUpdateHandler(nullptr, 169, Now(), &store);
        auto* unit = static_cast<CGUnit_C*>(OBJECT_PTR(guid));
        EXPECT_NE(unit, nullptr);
        if (unit == nullptr) {
            return nullptr;
        }
        unit->SetObjectModel(
            ModelCreateBox(CAaBox(C3Vector(-0.6f, -0.6f, 0.0f), C3Vector(0.6f, 0.6f, 1.8f)), nullptr, 0));
        unit->UpdateModelLoadStatus();
        if (player) {
            CGUnit_C::m_activeMover = guid;
        }
        return unit;
    }

    // One interface update and render of `ms` milliseconds: the movement
    // pass, then the root's passes, which run the world frame's.
    void Step(uint32_t ms) {
        Now() += ms;
        MovementIdleMoveUnits(nullptr, nullptr);
        DayNightGetInfo()->dayProgression = 0.5f;
        DayNightFogFX(0.0f, CImVector());
        AsyncFileReadPollHandler(nullptr, nullptr);
        GxSceneClear(3);
        CSimpleTop::s_instance->OnLayerUpdate(float(ms) / 1000.0f);
        CSimpleTop::s_instance->OnLayerRender();
    }

    // The cursor at a point of the screen (fractions, y up) over the world frame.
    void PointAt(float x, float y) {
        CSimpleTop* top = CSimpleTop::s_instance;
        top->m_lastMouseEvent.x = x;
        top->m_lastMouseEvent.y = y;
        top->m_mouseFocus = m_frame;
    }

    CKeyEvent Key(uint32_t key) {
        CKeyEvent event;
        event.data.key = KEY(key);
        event.data.time = Now();
        return event;
    }

    CMouseEvent Button(uint32_t button) {
        CMouseEvent event;
        event.data.button = button;
        event.data.time = Now();
        event.data.x = CSimpleTop::s_instance->m_lastMouseEvent.x;
        event.data.y = CSimpleTop::s_instance->m_lastMouseEvent.y;
        return event;
    }

    WORLDFRAMEIMPORTS m_imports;
    ClntObjMgr* m_mgr = nullptr;
    CGWorldFrame* m_frame = nullptr;
};

}  // namespace wftest
