// The world frame's whole pass over the sample map (the install's own
// archives) with 100 units of the sample creature model standing in a
// grid before the active player: the frame's update (camera, day and night,
// the units' displays, the world's update) and its render (the world scene,
// the units' models found through it, animated and drawn, their shadows and
// the alpha passes), presented; against the world scene, the objects'
// animation and the model drawing called directly for the same frame: the
// world's update from the frame's camera, its render and alpha passes, and
// each unit the world's render hands out (the frame's own handler of them
// taken away for the reference's turn, so that the world frame does none
// of its work there) that would show, its model advanced, animated at its
// place and scale and drawn through the model scene (the world scene casts
// each one's blob shadow itself as it hands it out, on both sides),
// presented. An untimed frame of each first checks that both draw the same
// batches and primitives. Each frame is
// finished by the renderer before its time is taken, and the two sides
// take turns one frame at a time, timed on the process's CPU (every
// thread, llvmpipe's rasterisers too), so that neither side's frame is
// charged to the other and another program's load is not charged to either.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchDevice.h"
#include "BenchObjects.h"
#include "BenchRatio.h"
#include "BenchWorldFrame.h"
#include "archive/Archive.h"
#include "archive/QFile.h"
#include "events/BenchContext.h"
#include "gx/Gx.h"
#include "model/IModel.h"
#include "net/NetClient.h"
#include "objects/Objects.h"
#include "platform/Platform.h"
#include "textures/Textures.h"
#include "tools/objwrite/ObjWriter.h"
#include "ui/FrameScript.h"
#include "ui/SimpleRegions.h"
#include "world/World.h"
#include "worldframe/Camera.h"
#include "worldframe/WorldFrame.h"

using namespace NVeltrax;

namespace {

constexpr uint32_t kUnits = 100;
constexpr uint64_t kHero = 0x0000000000000031ull;
constexpr const char* kModel = "Sample\\Rig.mdx";
const C3Vector kStart(16200.0f, 16990.0f, 36.5f);

uint64_t UnitGuid(uint32_t i) { return 0xF130000000000900ull | (i + 1); }

uint32_t s_now = 100000;

struct Scene {
    bool ready = false;
    std::string why;
    HEVENTCONTEXT context = nullptr;
    ClntObjMgr* objects = nullptr;
    CGWorldFrame* frame = nullptr;
    std::vector<CGUnit_C*> units;
};

float Ground(float x, float y) {
    float z = 0.0f;
    return CMap::GetTerrainHeight(C3Vector(x, y, 0.0f), &z, nullptr) ? z : kStart.z;
}

// Our frame: the world frame's update and render, presented.
void OurFrame() {
    s_now += 16;
    GxSceneClear(3);
    CGWorldFrame::RenderWorld(CGWorldFrame::s_currentWorldFrame);
    GxScenePresent(3);
    BenchFinishFrame();
}

// The same frame drawn by the world scene and the model library directly.
void DirectFrame(const Scene& s) {
    s_now += 16;
    GxSceneClear(3);
    BenchDirectWorldPass(s.frame, s_now, kStart);
    GxScenePresent(3);
    BenchFinishFrame();
}

Scene& Data() {
    static Scene scene = [] {
        Scene s;
        char self[4096];
        if (!PlatformExecutablePath(self, sizeof self)) {
            s.why = "no path of this program";
            return s;
        }
        // <build>/bench/bench_worldframe_frame_pass: the sample install is <build>/app.
        std::string install = std::string(self);
        install = install.substr(0, install.rfind('/'));
        install = install.substr(0, install.rfind('/')) + "/app/";
        if (BenchDevice() == nullptr) {
            s.why = "no graphics device";
            return s;
        }
        StartCurrentContext(1, &s.context);
        EventSetClock([] { return s_now; });
        QFile::SetBasePath(install.c_str());
        OpenArchives();
        AsyncFileReadInitialize();
        TextureInitialize();
        ModelInitialize();
        GxuFontInitialize();
        GxuFontWindowSizeChanged();
        FrameScript_Initialize();
        CWorldParam::Initialize();
        CWorld::Initialize();
        CameraInitialize();
        // An interactive client's manager: its units take places in the world.
        ObjectAllocInitialize();
        ClntObjMgrInitializeShared();
        s.objects = ClntObjMgrCreate(PLAYER_NORMAL, nullptr);
        ClntObjMgrSetCurrent(s.objects);
        MovementInitialize("bench_frame_pass.txt");
        CGUnit_C::ClientInitialize();
        PlayerNameInitialize();
        ShadowInit();
        new CSimpleTop();
        s.frame = static_cast<CGWorldFrame*>(CGWorldFrame::Create(nullptr));
        s.frame->SetFrameStrata(FRAME_STRATA_BACKGROUND);
        s.frame->Show();
        CLayoutFrame::ResizeAllPending();
        if (!CWorld::LoadMap("Fixture", 2, kStart, nullptr)) {
            s.why = "the sample map did not load from the install";
            return s;
        }
        for (int i = 0; i < 3; ++i) {
            AsyncFileReadWaitAll();
            AsyncFileReadPollHandler(nullptr, nullptr);
        }
        objwrite::UpdateWriter w;
        objwrite::Movement m;
        m.x = kStart.x;
        m.y = kStart.y;
        m.z = Ground(kStart.x, kStart.y);
        w.Create(4, kHero, m,
                 objwrite::Base(kHero, 0x19,
                                {{"UNIT_FIELD_HEALTH", 100}, {"UNIT_FIELD_MAXHEALTH", 100}, {"UNIT_FIELD_FLAGS", 0x8}}),
                 1);
        // Ten rows of ten, from four to 31 yards ahead along the map's x axis.
        for (uint32_t i = 0; i < kUnits; ++i) {
            objwrite::Movement u;
            u.x = kStart.x + 4.0f + 3.0f * float(i / 10);
            u.y = kStart.y - 13.5f + 3.0f * float(i % 10);
            u.z = Ground(u.x, u.y);
            u.facing = 3.14159f;
            w.Create(3, UnitGuid(i), u,
                     objwrite::Base(UnitGuid(i), 9, {{"UNIT_FIELD_HEALTH", 50}, {"UNIT_FIELD_MAXHEALTH", 50}}));
        }
        BenchObjectManager::Apply(w.Update(), s_now);
        auto* hero = static_cast<CGUnit_C*>(OBJECT_PTR(kHero));
        if (hero == nullptr || ClntObjMgrGetActivePlayer() != kHero) {
            s.why = "no active player";
            return s;
        }
        CGUnit_C::m_activeMover = kHero;
        for (uint32_t i = 0; i < kUnits; ++i) {
            auto* unit = static_cast<CGUnit_C*>(OBJECT_PTR(UnitGuid(i)));
            if (unit == nullptr) {
                s.why = "a unit was not made";
                return s;
            }
            HMODEL__* model = ObjectModelCreate(kModel, unit->GetType(), MODEL_LOAD_BLOCKING);
            if (model == nullptr) {
                s.why = "the sample creature model did not load";
                return s;
            }
            ModelSetSeqFinishedHandler(model, CGUnit_C::SequenceEndHandler, unit);
            unit->SetObjectModel(model);
            unit->SetAnimated(1);
            unit->UpdateModelLoadStatus();
            s.units.push_back(unit);
        }
        // Untimed frames until the map and the models' textures are in.
        for (int i = 0; i < 400 && (i < 20 || !TextureAllLoaded()); ++i) {
            OurFrame();
            AsyncFileReadWaitAll();
            AsyncFileReadPollHandler(nullptr, nullptr);
        }
        s.ready = true;
        return s;
    }();
    return scene;
}

// How many units the world frame put in the scene in its last frame, and
// whether an untimed frame of each side drew the same batches and
// primitives; false when they did not (the line then fails).
bool Check() {
    static bool s_equal = [] {
        Scene& s = Data();
        if (!s.ready) {
            ClientBenchFailed("worldframe/frame_pass_100_units", 1.15, s.why);
            return false;
        }
        // A load still under way on a busy machine (a model of the map coming
        // in) changes what the next frame draws: untimed frames of ours, the
        // loads finished before each, until two in a row draw the same.
        uint32_t ourBatches = 0, ourPrimitives = 0;
        for (int i = 0; i < 50; ++i) {
            AsyncFileReadWaitAll();
            AsyncFileReadPollHandler(nullptr, nullptr);
            OurFrame();
            const uint32_t batches = GxPerfCounter(GxPerf_Batches), primitives = GxPerfCounter(GxPerf_Primitives);
            const bool same = i > 0 && batches == ourBatches && primitives == ourPrimitives;
            ourBatches = batches;
            ourPrimitives = primitives;
            if (same) {
                break;
            }
        }
        uint32_t drawn = 0;
        for (CGUnit_C* unit : s.units) {
            drawn += (unit->m_objectFlags & OBJFLAG_RENDERED) != 0 ? 1 : 0;
        }
        DirectFrame(s);
        const uint32_t batches = GxPerfCounter(GxPerf_Batches), primitives = GxPerfCounter(GxPerf_Primitives);
        char text[200];
        std::snprintf(text, sizeof text,
                      "%u of %u units in the world frame's scene; batches and primitives a frame: ours %u and %u, "
                      "the reference %u and %u",
                      drawn, kUnits, ourBatches, ourPrimitives, batches, primitives);
        ClientBenchNote("worldframe/frame_pass_100_units", text);
        if (ourBatches != batches || ourPrimitives != primitives) {
            ClientBenchFailed("worldframe/frame_pass_100_units", 1.15, "the two sides drew different work");
            return false;
        }
        return true;
    }();
    return s_equal;
}

}  // namespace

CLIENT_BENCH_PAIR_INTERLEAVED(
    "worldframe/frame_pass_100_units", 1.15, 20, 5,
    [](int) {
        if (Check()) {
            OurFrame();
        }
    },
    [](int) {
        if (Check()) {
            DirectFrame(Data());
        }
    },
    BenchClock::ProcessCpu);
