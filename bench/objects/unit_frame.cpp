// A frame of 300 animated units: each unit's work before its model animates
// (fade, scale ease, emote queue, the ripple's liquid) and, for a tenth of
// them each frame, a change of movement that picks their new animation on
// four anim bones; against a plain loop over records of the same state that
// makes the same model and world calls (the fade's alpha, the sequence
// checks, the split body on the four anim bones, the liquid under each
// unit) and looks at the same state a unit's frame must look at, and every
// model advanced and animated on both sides. A second line times the units'
// own part alone against the same plain loop.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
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
#include "net/NetClient.h"
#include "objects/Objects.h"
#include "tools/dbc/DBCImage.h"
#include "tools/mdlwrite/MdlWriter.h"
#include "tools/objwrite/ObjWriter.h"
#include "world/World.h"

using namespace NVeltrax;

namespace {

constexpr uint32_t kUnits = 300;
constexpr uint32_t kExtraBones = 40;
constexpr const char* kRig = "Creature\\Stalker\\Stalker.mdx";
// The anim bones' object ids past the root: the spine and the two shoulders.
constexpr uint32_t kSpineLow = 4;
constexpr uint32_t kShoulderR = 3;
constexpr uint32_t kShoulderL = 2;

uint32_t s_clock = 1000;
uint32_t s_frame = 1;
uint32_t Clock() { return s_clock; }
uint32_t Frame() { return s_frame; }

// A creature rig of 44 bones with rotation keys in each of its sequences,
// split at "SpineLow".
std::string RigDescription() {
    struct Seq {
        const char* name;
        int32_t start, end;
    };
    const Seq seqs[] = {{"Stand", 0, 1000}, {"Walk", 1100, 1900}, {"Run", 2000, 2600}, {"Death", 2700, 3400}};
    std::string d = "version 800\nmodel Stalker\nbounds 1.5 -1 -1 0 1 1 2\n";
    for (const Seq& s : seqs) {
        d += "sequence " + std::string(s.name) + " " + std::to_string(s.start) + " " + std::to_string(s.end) +
             " speed=3\n";
    }
    d += "texture 0 - 0\nmaterial 0\nlayer filter=0 texture=0\n"
         "geoset material=0 radius=1.5 min=-1,-1,0 max=1,1,2\n"
         "vertex 0 0 0 n=0,0,1 uv=0,0 b=0,0,0,0\nvertex 1 0 0 n=0,0,1 uv=1,0 b=1,0,0,0\n"
         "vertex 0 1 0 n=0,0,1 uv=0,1 b=2,0,0,0\nbatch 3 0 1 2\n";
    auto bone = [&](const std::string& name, const std::string& parent, int i) {
        d += "bone " + name + (parent.empty() ? "" : " parent=" + parent) + " geoset=0\n";
        d += "pivot " + std::to_string(0.1f * float(i % 5)) + " 0 " + std::to_string(0.05f * float(i)) + "\n";
        d += "track rotation linear\n";
        for (const Seq& s : seqs) {
            float a = 0.1f + 0.01f * float(i);
            d += "key " + std::to_string(s.start) + " 0,0,0,1\n";
            d += "key " + std::to_string((s.start + s.end) / 2) + " " + std::to_string(a) + ",0,0," +
                 std::to_string(1.0f - a * a / 2) + "\n";
            d += "key " + std::to_string(s.end) + " 0,0,0,1\n";
        }
    };
    bone("Root", "", 0);
    bone("SpineLow", "Root", 1);
    bone("ShoulderR", "SpineLow", 2);
    bone("ShoulderL", "SpineLow", 3);
    const char* anchors[] = {"Root", "SpineLow", "ShoulderR", "ShoulderL"};
    for (uint32_t i = 0; i < kExtraBones; ++i) {
        // Formatted into buffers: g++ 12 at -O3 warns falsely (-Wrestrict)
        // on a string concatenation here.
        char name[16];
        char parent[16];
        std::snprintf(name, sizeof name, "B%u", i);
        std::snprintf(parent, sizeof parent, "B%u", i - 4);
        bone(name, i < 4 ? anchors[i] : parent, int(i + 4));
    }
    return d;
}

// The data folder, the model system and the animation table, once.
bool Setup() {
    static bool ready = [] {
        if (BenchDevice() == nullptr) {
            return false;
        }
        std::string root = ClientBenchTempFolder("unitframe") + "/";
        std::error_code error;
        std::filesystem::create_directories(root + "Creature/Stalker", error);
        if (error) {
            return false;
        }
        if (!BenchWriteModel(root + "Creature/Stalker/Stalker.mdx", RigDescription())) {
            return false;
        }
        QFile::SetBasePath(root.c_str());
        QFile::RebuildHash();
        AnimSetClockFunction(Clock);
        ModelSetFrameCounter(Frame);
        ModelInitialize();
        std::vector<AnimationDataRec> anims;
        for (int32_t id = 0; id <= 169; ++id) {
            AnimationDataRec r{};
            r.m_ID = id;
            r.m_Priority = (id == 0 || id == 4 || id == 5) ? 1 : 0;
            r.m_Flags = (id == 4 || id == 5) ? 0x40 : 0;
            anims.push_back(r);
        }
        DBCReloadTable(g_animationDataDB, anims);
        ObjectAllocInitialize();
        ClntObjMgrInitializeShared();
        return true;
    }();
    return ready;
}

uint64_t UnitGuid(uint32_t i) { return 0xF130000000000000ull | (i + 1); }

// The models the frame animates, each at its own place.
void AnimateAll(const std::vector<HMODEL__*>& models) {
    C3Vector camera(0.0f, -20.0f, 5.0f), view(0.0f, 1.0f, 0.0f), up(0.0f, 0.0f, 1.0f);
    for (uint32_t i = 0; i < models.size(); ++i) {
        ModelAdvanceTime(models[i]);
        ModelAnimate(models[i], C3Vector(float(i % 20), float(i / 20), 0.0f), 0.01f * float(i), up, 1.0f, camera, view,
                     0xFFFFFFFFu);
    }
}

void Next() {
    s_clock += 16;
    ++s_frame;
}

// Our 300 units, each with its model, in an object manager of their own.
struct OurUnits {
    ClntObjMgr* mgr = nullptr;
    std::vector<CGUnit_C*> units;
    std::vector<HMODEL__*> models;
};

void MakeOurUnits(OurUnits& w) {
    w.mgr = ClntObjMgrCreate(PLAYER_BOT, nullptr);
    ClntObjMgrSetCurrent(w.mgr);
    MovementInitialize("bench_unitframe.txt");
    objwrite::UpdateWriter writer;
    for (uint32_t i = 0; i < kUnits; ++i) {
        std::vector<objwrite::Field> f = objwrite::GuidField("OBJECT_FIELD_GUID", UnitGuid(i));
        f.push_back({"OBJECT_FIELD_TYPE", 9});
        f.push_back({"OBJECT_FIELD_SCALE_X", objwrite::FloatBits(1.0f)});
        f.push_back({"UNIT_FIELD_HEALTH", 50});
        f.push_back({"UNIT_FIELD_MAXHEALTH", 50});
        writer.Create(3, UnitGuid(i), objwrite::Movement{}, f);
    }
    std::vector<uint8_t> m = writer.Update();
    CDataStore store(m.data(), uint32_t(m.size()));
    ObjectUpdateHandler(nullptr, 169, 1000, &store);
    for (uint32_t i = 0; i < kUnits; ++i) {
        auto* unit = static_cast<CGUnit_C*>(ClntObjMgrObjectPtr(UnitGuid(i), __FILE__, __LINE__));
        HMODEL__* model = ObjectModelCreate(kRig, TYPE_UNIT, MODEL_LOAD_BLOCKING);
        ModelSetSeqFinishedHandler(model, CGUnit_C::SequenceEndHandler, unit);
        unit->SetObjectModel(model);
        unit->SetAnimated(1);
        unit->m_move.m_runSpeed = 7.0f;
        unit->PlayMovementAnim();
        w.units.push_back(unit);
        w.models.push_back(model);
    }
}

// One frame of our units; `animate` adds the models' own work.
void OurFrame(OurUnits& w, bool animate) {
    Next();
    // The frame's time, the locked target and the active player, asked once
    // as the world frame asks them for its pass over the objects.
    const uint32_t now = EventGetTime();
    const uint64_t locked = GameUILockedTarget();
    const uint64_t active = ClntObjMgrGetActivePlayer();
    for (uint32_t i = 0; i < kUnits; ++i) {
        CGUnit_C* unit = w.units[i];
        unit->PreAnimate(now, locked, active);
        if (i % 10 == s_frame % 10) {
            unit->m_move.m_moveFlags ^= MOVEFLAG_FORWARD;
            unit->PlayMovementAnim();
        }
    }
    if (animate) {
        AnimateAll(w.models);
    }
}

void DestroyOurUnits(OurUnits& w) {
    MovementDestroy();
    ClntObjMgrDestroy();
    ClntObjMgrDestruct(w.mgr);
}

// The units' frame; `animate` adds the models' own work.
void UnitsFrame(benchmark::State& state, bool animate) {
    if (!Setup()) {
        state.SkipWithError("no graphics device");
        return;
    }
    OurUnits w;
    MakeOurUnits(w);
    for (auto _ : state) {
        OurFrame(w, animate);
    }
    DestroyOurUnits(w);
}

void FrameOurs(benchmark::State& state) { UnitsFrame(state, true); }

// The plain loop over records of the same state, making the model and world
// calls the units make: each unit's fade (the units are fading in, as new
// units do) and scale ease stepped, the liquid under it asked for (a unit
// ripples where it stands in shallow water), and for a tenth of them each
// frame the movement flipped and the new animation (stand or run) set as a
// unit must set it: the model's checks that it has the sequence and a split
// body, then on its four anim bones a random variant on the body with the
// spine held, and the spine and the shoulders matched to the body (one
// whole-model call would do less than a split body needs). `animate` adds
// the models' own work, as on our side. A locomotion animation (stand has
// none) then plays at the model's speed matched to the ground speed, as a
// unit's must, so that its feet do not slide.
//
// The record also keeps the state a unit's frame must look at even when it
// finds nothing to do, and the loop looks at it as a unit does: whether the
// unit is the locked target or the active player (both asked once a frame),
// its blood splats, tint and emote queue, whether its ripple is due, and for
// the new animation its health, stand state, emote state, stealth and mount
// and the priority of the animation its body holds (a unit plays nothing
// over a stronger one).
struct PlainUnits {
    struct Record {
        HMODEL__* model;
        uint64_t guid;
        C3Vector position;
        uint32_t moveFlags;
        uint32_t fadeStart, fadeDuration;
        uint8_t fadeFrom, fadeTo, maxAlpha, alpha;
        uint32_t scaleChangeTime;
        float scaleFrom, scale, renderScale;
        uint32_t renderFlags;
        bool splats, colorProcs, emotes;
        uint32_t flashStart, lastColor, nextRipple;
        int32_t health;
        uint8_t standState, stealth;
        uint32_t emoteState, mountDisplay;
        int32_t bodyAnim;
        float runSpeed;
    };
    std::vector<Record> units;
    std::vector<HMODEL__*> models;
    float liquid = 0.0f;
};

void MakePlainUnits(PlainUnits& w) {
    for (uint32_t i = 0; i < kUnits; ++i) {
        HMODEL__* model = ObjectModelCreate(kRig, TYPE_UNIT, MODEL_LOAD_BLOCKING);
        ModelSetSequence(model, 0, 0);
        // Fading in from nothing over two seconds, as a unit does once created.
        PlainUnits::Record r{};
        r.model = model;
        r.guid = UnitGuid(i);
        r.fadeStart = OsGetAsyncTimeMsPrecise();
        r.fadeDuration = 2000;
        r.fadeTo = 255;
        r.maxAlpha = 255;
        r.scaleFrom = r.scale = r.renderScale = 1.0f;
        r.lastColor = 0xFFFFFFFFu;
        r.health = 50;
        r.runSpeed = 7.0f;
        w.units.push_back(r);
        w.models.push_back(model);
    }
}

// One frame of the plain loop; `animate` adds the models' own work.
void PlainStep(PlainUnits& w, bool animate) {
    Next();
    const uint32_t now = OsGetAsyncTimeMsPrecise();
    const uint64_t locked = GameUILockedTarget();
    const uint64_t active = ClntObjMgrGetActivePlayer();
    for (uint32_t i = 0; i < kUnits; ++i) {
        PlainUnits::Record& r = w.units[i];
        r.renderFlags |= 0x10;
        if (r.guid == locked || r.guid == active) {
            r.renderFlags |= 0x20;
        }
        if (r.splats || r.colorProcs || r.flashStart != 0 || (r.lastColor & 0xFFFFFF) != 0xFFFFFF) {
            r.lastColor = 0xFFFFFFFFu;
        }
        uint8_t value = r.fadeTo;
        if (r.fadeStart != 0 && r.fadeDuration != 0) {
            const int32_t elapsed = int32_t(now - r.fadeStart);
            if (elapsed > int32_t(r.fadeDuration)) {
                r.fadeStart = 0;
            } else {
                float t = float(elapsed < 0 ? 0 : elapsed) / float(r.fadeDuration);
                value = uint8_t(float(r.fadeFrom) + t * (float(r.fadeTo) - float(r.fadeFrom)));
            }
        }
        uint8_t alpha = value < r.maxAlpha ? value : r.maxAlpha;
        if (alpha != r.alpha) {
            ModelSetVertexAlpha(r.model, float(alpha) / 255.0f, 2, 1);
            r.alpha = alpha;
        }
        if (r.scaleChangeTime != 0) {
            r.renderScale = r.scaleFrom + 0.5f * (r.scale - r.scaleFrom);
        }
        if (r.emotes) {
            r.emotes = false;
        }
        if (r.nextRipple == 0 || int32_t(now - r.nextRipple) >= 0) {
            uint32_t type = 0;
            float level = 0.0f;
            C3Vector flow;
            if (CWorld::QueryLiquidStatus(r.position, type, level, flow)) {
                w.liquid += level;
            }
        }
        if (i % 10 == s_frame % 10) {
            r.moveFlags ^= MOVEFLAG_FORWARD;
            const bool stealthed = r.stealth & 0x02;
            uint32_t anim = 0;
            if (r.moveFlags & 0xF) {
                anim = stealthed ? 119 : (r.moveFlags & MOVEFLAG_WALK_MODE) ? 4 : 5;
            } else if (r.health <= 0 || r.standState != 0 || (r.emoteState != 0 && r.mountDisplay == 0)) {
                continue;
            } else {
                anim = stealthed ? 120 : 0;
            }
            const AnimationDataRec* wanted = g_animationDataDB.GetRecord(int32_t(anim));
            const AnimationDataRec* held = g_animationDataDB.GetRecord(r.bodyAnim);
            if (wanted != nullptr && held != nullptr && held->m_Priority > wanted->m_Priority) {
                continue;
            }
            if (ModelHasSequenceId(r.model, anim) && ModelAnimHasObjectId(r.model, kSpineLow)) {
                ModelLockObjectSequence(r.model, kSpineLow, 1);
                ModelSetRandomSequenceFidget(r.model, anim, 0);
                ModelLockObjectSequence(r.model, kSpineLow, 0);
                ModelMatchPrimarySequence(r.model, kSpineLow, 0);
                ModelMatchPrimarySequence(r.model, kShoulderR, 0);
                ModelMatchPrimarySequence(r.model, kShoulderL, 0);
                r.bodyAnim = int32_t(anim);
                float moveSpeed = 0.0f;
                if (wanted != nullptr && (wanted->m_Flags & 0x40) && (r.moveFlags & 0xF) &&
                    ModelGetSequenceMoveSpeed(r.model, anim, &moveSpeed) && std::fabs(moveSpeed) > 1e-6f) {
                    const float factor = r.runSpeed / (r.renderScale * std::fabs(moveSpeed));
                    if (factor != 1.0f && std::isfinite(factor)) {
                        ModelSetTimeScale(r.model, factor, 0);
                    }
                }
            }
        }
    }
    if (animate) {
        AnimateAll(w.models);
    }
    benchmark::DoNotOptimize(w.units.data());
}

void DestroyPlainUnits(PlainUnits& w) {
    benchmark::DoNotOptimize(w.liquid);
    for (HMODEL__* model : w.models) {
        HandleClose(reinterpret_cast<HOBJECT__*>(model));
    }
}

void PlainFrame(benchmark::State& state, bool animate) {
    if (!Setup()) {
        state.SkipWithError("no graphics device");
        return;
    }
    PlainUnits w;
    MakePlainUnits(w);
    for (auto _ : state) {
        PlainStep(w, animate);
    }
    DestroyPlainUnits(w);
}

// The units' own part of that frame, with no model animated on either side.
// A frame of either side is some tens of microseconds, and a loaded machine
// moved whole runs of one side by a third: the two sides live side by side
// and take turns ten frames at a time, which goes first alternating, each
// turn timed on the process's CPU; the ratio is the median over the turns.
constexpr int kOwnWorkTurns = 400;
constexpr int kFramesPerTurn = 10;

void OwnWorkTurns(benchmark::State& state) {
    if (!Setup()) {
        state.SkipWithError("no graphics device");
        return;
    }
    OurUnits ours;
    MakeOurUnits(ours);
    PlainUnits plain;
    MakePlainUnits(plain);
    // Untimed: both sides' memory and the models' first frames.
    for (int f = 0; f < kFramesPerTurn; ++f) {
        OurFrame(ours, false);
        PlainStep(plain, false);
    }
    std::vector<double> ratios;
    uint64_t turn = 0;
    for (auto _ : state) {
        for (int step = 0; step < kOwnWorkTurns; ++step, ++turn) {
            const double ratio = ClientBenchTurn(turn, BenchClock::ProcessCpu, [&](int side) {
                for (int f = 0; f < kFramesPerTurn; ++f) {
                    if (side == 0) {
                        OurFrame(ours, false);
                    } else {
                        PlainStep(plain, false);
                    }
                }
                return true;
            });
            if (ratio > 0.0) {
                ratios.push_back(ratio);
            }
        }
    }
    DestroyPlainUnits(plain);
    DestroyOurUnits(ours);
    ClientBenchReport("objects/unit_frame_own_work_300", ClientBenchMedian(ratios), 1.3);
}

BENCHMARK(OwnWorkTurns)->Name("objects/unit_frame_own_work_300/turns")->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

CLIENT_BENCH_PAIR_MEDIAN("objects/unit_frame_300", 1.3, 5, FrameOurs, [](benchmark::State& s) { PlainFrame(s, true); });
