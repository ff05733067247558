#ifndef BENCH_BENCHUNITSCENE_H
#define BENCH_BENCHUNITSCENE_H

// The unit scene the effect benchmarks share: a frame clock the animation,
// model and event layers read; rigs written from one description into a
// temporary data folder; creatures made by one update message, each given
// its unit model; and the frame's models animated from one camera and
// drawn as the world frame draws them.

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "BenchDevice.h"
#include "BenchObjects.h"
#include "BenchRatio.h"
#include "archive/Archive.h"
#include "db/ClientDB.h"
#include "events/Events.h"
#include "model/IModel.h"
#include "model/anim/AnimApi.h"
#include "model/anim/ModelAnimate.h"
#include "objects/Objects.h"
#include "tools/dbc/DBCImage.h"
#include "tools/objwrite/ObjWriter.h"
#include "world/World.h"

// The scene's clock, in milliseconds, and its frame number.
inline uint32_t g_benchSceneClock = 1000;
inline uint32_t g_benchSceneFrame = 1;
inline uint32_t BenchSceneClock() { return g_benchSceneClock; }
inline uint32_t BenchSceneFrameCount() { return g_benchSceneFrame; }

// The next frame, MS milliseconds on.
inline void BenchSceneNext(uint32_t ms) {
    g_benchSceneClock += ms;
    ++g_benchSceneFrame;
}

// A rig's description: a triangle on a root bone that nods over the length
// of its one sequence (played once with ONCE), and the attachment lines
// given.
inline std::string BenchSceneRig(const char* name, int32_t length, bool once, const std::string& attachments) {
    std::string d = "version 800\nmodel " + std::string(name) + "\nbounds 1.5 -1 -1 0 1 1 2\n";
    d += "sequence Stand 0 " + std::to_string(length) + " speed=3" + (once ? " flags=1" : "") + "\n";
    d += "texture 0 - 0\nmaterial 0\nlayer filter=0 texture=0\n"
         "geoset material=0 radius=1.5 min=-1,-1,0 max=1,1,2\n"
         "vertex 0 0 0 n=0,0,1 uv=0,0 b=0,0,0,0\nvertex 1 0 0 n=0,0,1 uv=1,0 b=0,0,0,0\n"
         "vertex 0 1 0 n=0,0,1 uv=0,1 b=0,0,0,0\nbatch 3 0 1 2\n"
         "bone Root geoset=0\npivot 0 0 0\ntrack rotation linear\nkey 0 0,0,0,1\n"
         "key " +
         std::to_string(length / 2) + " 0.2,0,0,0.98\nkey " + std::to_string(length) + " 0,0,0,1\n";
    return d + attachments;
}

// The animation table's rows 0 to 169, each with no more than its id.
inline void BenchSceneLoadAnimations() {
    std::vector<AnimationDataRec> anims;
    for (int32_t id = 0; id <= 169; ++id) {
        AnimationDataRec r{};
        r.m_ID = id;
        anims.push_back(r);
    }
    DBCReloadTable(g_animationDataDB, anims);
}

// Starts the scene once per process: the device, a temporary data folder
// named after PREFIX holding each {path, description} model, the clocks,
// the model library, and the tables LOADTABLES fills. False when the device
// or a model cannot be made.
inline bool BenchSceneStart(const char* prefix, const std::vector<std::pair<std::string, std::string>>& models,
                            void (*loadTables)()) {
    if (BenchDevice() == nullptr) {
        return false;
    }
    const std::string root = ClientBenchTempFolder(prefix) + "/";
    for (const auto& [path, description] : models) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(root + path).parent_path(), ec);
        if (ec || !BenchWriteModel(root + path, description)) {
            return false;
        }
    }
    QFile::SetBasePath(root.c_str());
    QFile::RebuildHash();
    AnimSetClockFunction(BenchSceneClock);
    ModelSetFrameCounter(BenchSceneFrameCount);
    EventSetClock(BenchSceneClock);
    ModelInitialize();
    loadTables();
    return true;
}

// The guid of the i-th creature of the scene.
inline uint64_t BenchSceneGuid(uint32_t i) { return 0xF130000000000000ull | (i + 1); }

// The scene's camera and where its creatures stand: rows of COLUMNS,
// SPACING yards apart.
struct BenchSceneLayout {
    uint32_t columns;
    float spacing;
    NVeltrax::C3Vector camera;
    NVeltrax::C3Vector target;

    NVeltrax::C3Vector Place(uint32_t i) const {
        return NVeltrax::C3Vector(float(i % columns) * spacing, float(i / columns) * spacing, 0.0f);
    }
};

// COUNT creatures of 50 health at their places, made by one update message
// through the client's handler, each given a blocking-loaded model of RIG;
// the units, and their models in MODELS.
inline std::vector<CGUnit_C*> BenchSceneSpawn(const BenchSceneLayout& layout, uint32_t count, const char* rig,
                                              std::vector<HMODEL__*>* models) {
    objwrite::UpdateWriter w;
    for (uint32_t i = 0; i < count; ++i) {
        objwrite::Movement move;
        move.x = layout.Place(i).x;
        move.y = layout.Place(i).y;
        w.Create(3, BenchSceneGuid(i), move,
                 objwrite::Base(BenchSceneGuid(i), 9, {{"UNIT_FIELD_HEALTH", 50}, {"UNIT_FIELD_MAXHEALTH", 50}}));
    }
    BenchObjectManager::Apply(w.Update());
    std::vector<CGUnit_C*> units;
    for (uint32_t i = 0; i < count; ++i) {
        auto* unit = static_cast<CGUnit_C*>(ClntObjMgrObjectPtr(BenchSceneGuid(i), __FILE__, __LINE__));
        HMODEL__* model = ObjectModelCreate(rig, TYPE_UNIT, MODEL_LOAD_BLOCKING);
        unit->SetObjectModel(model);
        unit->SetAnimated(1);
        units.push_back(unit);
        models->push_back(model);
    }
    return units;
}

// Each creature's model advanced and animated at its place, seen from the
// camera.
inline void BenchSceneAnimate(const BenchSceneLayout& layout, const std::vector<HMODEL__*>& models) {
    const NVeltrax::C3Vector up(0.0f, 0.0f, 1.0f);
    for (uint32_t i = 0; i < models.size(); ++i) {
        ModelAdvanceTime(models[i]);
        ModelAnimate(models[i], layout.Place(i) - layout.camera, 0.0f, up, 1.0f, layout.camera,
                     layout.target - layout.camera, 0xFFFFFFFFu);
    }
}

// The frame's model scene drawn (and emptied), as the world frame does.
inline void BenchSceneDraw() {
    CStatus status;
    ModelRenderScene(&status);
}

// Runs FRAME for each step of the benchmark, after the first frames have
// drawn every model for the first time.
template <typename Frame>
void BenchSceneRun(benchmark::State& state, Frame&& frame) {
    for (int warm = 0; warm < 8; ++warm) {
        frame();
    }
    for (auto _ : state) {
        frame();
    }
}

// Closes the reference's effect models, then its unit models with their
// links.
inline void BenchSceneClose(const std::vector<HMODEL__*>& linked, const std::vector<HMODEL__*>& models) {
    for (HMODEL__* model : linked) {
        HandleClose(reinterpret_cast<HOBJECT__*>(model));
    }
    for (HMODEL__* model : models) {
        ModelClearAllLinks(model);
        HandleClose(reinterpret_cast<HOBJECT__*>(model));
    }
}

// Effect models made as the unit effects make theirs, each playing its
// first sequence.
class BenchSceneEffects {
public:
    BenchSceneEffects() {
        static const char* const kSequences[] = {"Stand", "Hold", "Decay"};
        static const char* const kObjects[] = {"$DTH"};
        m_create.loadFlags = 0x2006 | MODEL_LOAD_BLOCKING;
        m_create.sequenceNames = kSequences;
        m_create.numSequenceNames = 3;
        m_create.boneNames = kObjects;
        m_create.numBoneNames = 1;
    }
    HMODEL__* Make(const char* path) {
        HMODEL__* model = ModelCreate(path, &m_create, nullptr);
        ModelSetSequence(model, 0, 0);
        return model;
    }

private:
    CModelCreate m_create = {};
};

// A unit model of RIG as the references make theirs, playing its first
// sequence.
inline HMODEL__* BenchSceneUnitModel(const char* rig) {
    HMODEL__* model = ObjectModelCreate(rig, TYPE_UNIT, MODEL_LOAD_BLOCKING);
    ModelSetSequence(model, 0, 0);
    return model;
}

#endif
