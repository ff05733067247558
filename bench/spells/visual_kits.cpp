// 300 units each showing a visual kit the server plays on it (the kit
// message through the spell library, a glow of 1.2 s on the head, played
// again once it ended), frame by frame: the spell visuals' tick, the units'
// per-frame pass and their models animated and drawn; against the model
// library's own work for the same models: the glow linked to each unit model
// directly and made again after its 1.2 s, every model advanced, animated
// and drawn.

#include <cstdint>
#include <string>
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
#include "spells/Spells.h"
#include "tools/dbc/DBCImage.h"
#include "tools/objwrite/ObjWriter.h"
#include "world/World.h"

using namespace NVeltrax;

namespace {

constexpr uint32_t kUnits = 300;
constexpr uint32_t kFrameMs = 16;
constexpr uint32_t kHeadLink = 20;
constexpr const char* kRig = "Creature\\Acolyte\\Acolyte.mdx";
constexpr int32_t kKit = 720, kGlowEffect = 41;
constexpr uint32_t kGlowMs = 1200;

uint32_t s_clock = 1000;
uint32_t s_frame = 1;
uint32_t Clock() { return s_clock; }
uint32_t FrameCount() { return s_frame; }

std::string Rig(const char* name, bool attachments, int32_t length) {
    std::string d = "version 800\nmodel " + std::string(name) + "\nbounds 1.5 -1 -1 0 1 1 2\n";
    d += "sequence Stand 0 " + std::to_string(length) + " speed=3\n";
    d += "texture 0 - 0\nmaterial 0\nlayer filter=0 texture=0\n"
         "geoset material=0 radius=1.5 min=-1,-1,0 max=1,1,2\n"
         "vertex 0 0 0 n=0,0,1 uv=0,0 b=0,0,0,0\nvertex 1 0 0 n=0,0,1 uv=1,0 b=0,0,0,0\n"
         "vertex 0 1 0 n=0,0,1 uv=0,1 b=0,0,0,0\nbatch 3 0 1 2\n"
         "bone Root geoset=0\npivot 0 0 0\ntrack rotation linear\nkey 0 0,0,0,1\n"
         "key " +
         std::to_string(length / 2) + " 0.2,0,0,0.98\nkey " + std::to_string(length) + " 0,0,0,1\n";
    if (attachments) {
        d += "attachment Head parent=Root id=" + std::to_string(kHeadLink) + "\npivot 0 0 1.8\n";
    }
    return d;
}

// The kit: one effect on the head, no animation, no procs.
void LoadTables() {
    std::vector<AnimationDataRec> anims;
    for (int32_t id = 0; id <= 169; ++id) {
        AnimationDataRec r{};
        r.m_ID = id;
        anims.push_back(r);
    }
    DBCReloadTable(g_animationDataDB, anims);
    SpellVisualKitRec kit{};
    kit.m_ID = kKit;
    kit.m_AnimID = -1;
    kit.m_EffectPoint1 = kGlowEffect;
    for (int32_t& proc : kit.m_charProc) {
        proc = -1;
    }
    DBCReloadTable(g_spellVisualKitDB, {kit});
    SpellVisualEffectNameRec glow{};
    glow.m_ID = kGlowEffect;
    glow.m_Name = "";
    glow.m_FileName = "Spells\\Glow.mdx";
    DBCReloadTable(g_spellVisualEffectNameDB, {glow});
}

bool Setup() {
    static bool ready = [] {
        if (BenchDevice() == nullptr) {
            return false;
        }
        std::string root = ClientBenchTempFolder("visualkits") + "/";
        if (std::system(("mkdir -p '" + root + "Creature/Acolyte' '" + root + "Spells'").c_str()) != 0) {
            return false;
        }
        if (!BenchWriteModel(root + "Creature/Acolyte/Acolyte.mdx", Rig("Acolyte", true, 1000)) ||
            !BenchWriteModel(root + "Spells/Glow.mdx", Rig("Glow", false, int32_t(kGlowMs)))) {
            return false;
        }
        QFile::SetBasePath(root.c_str());
        QFile::RebuildHash();
        AnimSetClockFunction(Clock);
        ModelSetFrameCounter(FrameCount);
        EventSetClock(Clock);
        ModelInitialize();
        LoadTables();
        return true;
    }();
    return ready;
}

uint64_t UnitGuid(uint32_t i) { return 0xF130000000000000ull | (i + 1); }
C3Vector UnitPlace(uint32_t i) { return C3Vector(float(i % 20) * 3.0f, float(i / 20) * 3.0f, 0.0f); }

const C3Vector kCamera(28.5f, -30.0f, 30.0f);
const C3Vector kCameraTarget(28.5f, 21.0f, 0.0f);

void AnimateUnits(const std::vector<HMODEL__*>& models) {
    const C3Vector up(0.0f, 0.0f, 1.0f);
    for (uint32_t i = 0; i < models.size(); ++i) {
        ModelAdvanceTime(models[i]);
        ModelAnimate(models[i], UnitPlace(i) - kCamera, 0.0f, up, 1.0f, kCamera, kCameraTarget - kCamera, 0xFFFFFFFFu);
    }
}

// The frame's model scene drawn (and emptied), as the world frame does.
void DrawScene() {
    CStatus status;
    ModelRenderScene(&status);
}

void Next() {
    s_clock += kFrameMs;
    ++s_frame;
}

void KitsOurs(benchmark::State& state) {
    if (!Setup()) {
        state.SkipWithError("no graphics device");
        return;
    }
    BenchObjectManager manager("bench_visualkits.txt");
    UnitEffectsInitialize();
    UnitEffectSetModelLoadFlags(MODEL_LOAD_BLOCKING);
    SpellVisualsInitialize();
    objwrite::UpdateWriter w;
    for (uint32_t i = 0; i < kUnits; ++i) {
        std::vector<objwrite::Field> f = objwrite::GuidField("OBJECT_FIELD_GUID", UnitGuid(i));
        f.push_back({"OBJECT_FIELD_TYPE", 9});
        f.push_back({"OBJECT_FIELD_SCALE_X", objwrite::FloatBits(1.0f)});
        f.push_back({"UNIT_FIELD_HEALTH", 50});
        f.push_back({"UNIT_FIELD_MAXHEALTH", 50});
        objwrite::Movement move;
        move.x = UnitPlace(i).x;
        move.y = UnitPlace(i).y;
        w.Create(3, UnitGuid(i), move, f);
    }
    BenchObjectManager::Apply(w.Update());
    std::vector<HMODEL__*> models;
    for (uint32_t i = 0; i < kUnits; ++i) {
        auto* unit = static_cast<CGUnit_C*>(ClntObjMgrObjectPtr(UnitGuid(i), __FILE__, __LINE__));
        HMODEL__* model = ObjectModelCreate(kRig, TYPE_UNIT, MODEL_LOAD_BLOCKING);
        unit->SetObjectModel(model);
        unit->SetAnimated(1);
        models.push_back(model);
    }
    // The server's kit message for a unit: its guid and the kit.
    auto play = [](uint32_t i) {
        uint8_t body[12];
        const uint64_t guid = UnitGuid(i);
        for (int b = 0; b < 8; ++b) {
            body[b] = uint8_t(guid >> (8 * b));
        }
        for (int b = 0; b < 4; ++b) {
            body[8 + b] = uint8_t(uint32_t(kKit) >> (8 * b));
        }
        CDataStore msg(body, sizeof body);
        Spell_C_HandleMessage(SMSG_PLAY_SPELL_VISUAL_KIT, s_clock, &msg);
    };
    auto frame = [&] {
        Next();
        CWorldScene::camPos = kCamera;
        CWorldScene::camTarg = kCameraTarget;
        for (uint32_t i = 0; i < kUnits; ++i) {
            if (UnitEffectAttachedCount(UnitGuid(i)) == 0) {
                play(i);
            }
        }
        SpellVisualsTick();
        CGUnit_C::UpdateAllDisplays(s_clock);
        AnimateUnits(models);
        DrawScene();
    };
    // The first frames draw every model for the first time.
    for (int warm = 0; warm < 8; ++warm) {
        frame();
    }
    for (uint32_t i = 0; i < kUnits; ++i) {
        uint32_t n = 0;
        if (UnitEffectAttachedCount(UnitGuid(i)) != 1 || !ModelGetNumLinkedAtPoint(models[i], kHeadLink, &n) ||
            n != 1) {
            state.SkipWithError("a unit's kit is not showing");
            SpellVisualsShutdown();
            UnitEffectsShutdown();
            return;
        }
    }
    for (auto _ : state) {
        frame();
    }
    SpellVisualsShutdown();
    UnitEffectsShutdown();
    UnitEffectSetModelLoadFlags(0);
}

void KitsReference(benchmark::State& state) {
    if (!Setup()) {
        state.SkipWithError("no graphics device");
        return;
    }
    // Effect models as the unit effects create theirs.
    static const char* const kSequences[] = {"Stand", "Hold", "Decay"};
    static const char* const kObjects[] = {"$DTH"};
    CModelCreate effect = {};
    effect.loadFlags = 0x2006 | MODEL_LOAD_BLOCKING;
    effect.sequenceNames = kSequences;
    effect.numSequenceNames = 3;
    effect.boneNames = kObjects;
    effect.numBoneNames = 1;
    std::vector<HMODEL__*> models;
    std::vector<HMODEL__*> linked;
    for (uint32_t i = 0; i < kUnits; ++i) {
        HMODEL__* model = ObjectModelCreate(kRig, TYPE_UNIT, MODEL_LOAD_BLOCKING);
        ModelSetSequence(model, 0, 0);
        HMODEL__* glow = ModelCreate("Spells\\Glow.mdx", &effect, nullptr);
        ModelSetSequence(glow, 0, 0);
        ModelAddLink(model, kHeadLink, glow, 1.0f);
        linked.push_back(glow);
        models.push_back(model);
    }
    uint32_t started = s_clock;
    auto frame = [&] {
        Next();
        if (s_clock - started >= kGlowMs) {
            started = s_clock;
            for (uint32_t i = 0; i < kUnits; ++i) {
                ModelRemoveLink(models[i], kHeadLink, linked[i]);
                HandleClose(reinterpret_cast<HOBJECT__*>(linked[i]));
                linked[i] = ModelCreate("Spells\\Glow.mdx", &effect, nullptr);
                ModelSetSequence(linked[i], 0, 0);
                ModelAddLink(models[i], kHeadLink, linked[i], 1.0f);
            }
        }
        AnimateUnits(models);
        DrawScene();
    };
    for (int warm = 0; warm < 8; ++warm) {
        frame();
    }
    for (auto _ : state) {
        frame();
    }
    for (HMODEL__* model : linked) {
        HandleClose(reinterpret_cast<HOBJECT__*>(model));
    }
    for (HMODEL__* model : models) {
        ModelClearAllLinks(model);
        HandleClose(reinterpret_cast<HOBJECT__*>(model));
    }
}

}  // namespace

CLIENT_BENCH_PAIR_MEDIAN("spells/visual_kits", 1.2, 5, KitsOurs, KitsReference);
