// 300 units each showing a visual kit the server plays on it (the kit
// message through the spell library, a glow of 1.2 s on the head, played
// again once it ended), frame by frame: the spell visuals' tick, the units'
// per-frame pass and their models animated, added to the scene and drawn
// with their glows; against the model library's own work for the same
// models: the glow linked to each unit model directly and made again after
// its 1.2 s, every model advanced, animated, added to the scene and drawn.
// Each side's frame is presented and finished by the renderer. The two
// take turns a frame at a time on the process's CPU (every thread, the
// software renderer's too); which units' kits ended, and so are played
// again in ours' next frame, is found between the turns, untimed: the
// server, not the client, counts them.

#include <cstdint>
#include <string>
#include <vector>

#include "BenchDevice.h"
#include "BenchUnitScene.h"
#include "gx/Gx.h"
#include "spells/Spells.h"

using namespace NVeltrax;

namespace {

constexpr uint32_t kUnits = 300;
constexpr uint32_t kFrameMs = 16;
constexpr uint32_t kHeadLink = 20;
constexpr const char* kRig = "Creature\\Acolyte\\Acolyte.mdx";
constexpr int32_t kKit = 720, kGlowEffect = 41;
constexpr uint32_t kGlowMs = 1200;

const BenchSceneLayout kLayout = {20, 3.0f, C3Vector(28.5f, -30.0f, 30.0f), C3Vector(28.5f, 21.0f, 0.0f)};

// The kit: one effect on the head, no animation, no procs.
void LoadTables() {
    BenchSceneLoadAnimations();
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
    static bool ready = BenchSceneStart(
        "visualkits",
        {{"Creature/Acolyte/Acolyte.mdx",
          BenchSceneRig("Acolyte", 1000, false,
                        "attachment Head parent=Root id=" + std::to_string(kHeadLink) + "\npivot 0 0 1.8\n")},
         {"Spells/Glow.mdx", BenchSceneRig("Glow", int32_t(kGlowMs), false, "")}},
        LoadTables);
    return ready;
}

// Each model animated as the scene does, then added to the model scene.
void AnimateAndAdd(const std::vector<HMODEL__*>& models) {
    BenchSceneAnimate(kLayout, models);
    for (HMODEL__* model : models) {
        ModelAddToScene(model, 0);
    }
}

// One frame drawn: the model scene rendered, presented and finished.
void DrawFrame() {
    GxSceneClear(3);
    BenchSceneDraw();
    GxScenePresent(3);
    BenchFinishFrame();
}

// Ours: the units made through the client's handler, their kits played by
// the server's message through the spell library.
struct Ours {
    BenchObjectManager manager{"bench_visualkits.txt"};
    std::vector<HMODEL__*> models;
    std::vector<uint32_t> ended;  // the units whose kit the next frame plays

    Ours() {
        UnitEffectsInitialize();
        UnitEffectSetModelLoadFlags(MODEL_LOAD_BLOCKING);
        SpellVisualsInitialize();
        BenchSceneSpawn(kLayout, kUnits, kRig, &models);
        for (uint32_t i = 0; i < kUnits; ++i) {
            ended.push_back(i);
        }
    }
    ~Ours() {
        SpellVisualsShutdown();
        UnitEffectsShutdown();
        UnitEffectSetModelLoadFlags(0);
    }
    // The server's kit message for a unit: its guid and the kit.
    static void Play(uint32_t i) {
        uint8_t body[12];
        const uint64_t guid = BenchSceneGuid(i);
        for (int b = 0; b < 8; ++b) {
            body[b] = uint8_t(guid >> (8 * b));
        }
        for (int b = 0; b < 4; ++b) {
            body[8 + b] = uint8_t(uint32_t(kKit) >> (8 * b));
        }
        CDataStore msg(body, sizeof body);
        Spell_C_HandleMessage(SMSG_PLAY_SPELL_VISUAL_KIT, g_benchSceneClock, &msg);
    }
    void Frame() {
        BenchSceneNext(kFrameMs);
        CWorldScene::camPos = kLayout.camera;
        CWorldScene::camTarg = kLayout.target;
        for (uint32_t i : ended) {
            Play(i);
        }
        SpellVisualsTick();
        CGUnit_C::UpdateAllDisplays(g_benchSceneClock);
        AnimateAndAdd(models);
        DrawFrame();
    }
    // Between the turns: which units' kits have ended.
    void FindEnded() {
        ended.clear();
        for (uint32_t i = 0; i < kUnits; ++i) {
            if (UnitEffectAttachedCount(BenchSceneGuid(i)) == 0) {
                ended.push_back(i);
            }
        }
    }
    // Every unit shows its kit's glow on its head.
    bool Showing() const {
        for (uint32_t i = 0; i < kUnits; ++i) {
            uint32_t n = 0;
            if (UnitEffectAttachedCount(BenchSceneGuid(i)) != 1 ||
                !ModelGetNumLinkedAtPoint(models[i], kHeadLink, &n) || n != 1) {
                return false;
            }
        }
        return true;
    }
};

// The reference: the same models, the glows linked and made again by hand.
struct Reference {
    BenchSceneEffects effects;
    std::vector<HMODEL__*> models;
    std::vector<HMODEL__*> linked;
    uint32_t started = g_benchSceneClock;

    Reference() {
        for (uint32_t i = 0; i < kUnits; ++i) {
            HMODEL__* model = BenchSceneUnitModel(kRig);
            HMODEL__* glow = effects.Make("Spells\\Glow.mdx");
            ModelAddLink(model, kHeadLink, glow, 1.0f);
            linked.push_back(glow);
            models.push_back(model);
        }
    }
    ~Reference() { BenchSceneClose(linked, models); }
    void Frame() {
        BenchSceneNext(kFrameMs);
        if (g_benchSceneClock - started >= kGlowMs) {
            started = g_benchSceneClock;
            for (uint32_t i = 0; i < kUnits; ++i) {
                ModelRemoveLink(models[i], kHeadLink, linked[i]);
                HandleClose(reinterpret_cast<HOBJECT__*>(linked[i]));
                linked[i] = effects.Make("Spells\\Glow.mdx");
                ModelAddLink(models[i], kHeadLink, linked[i], 1.0f);
            }
        }
        AnimateAndAdd(models);
        DrawFrame();
    }
};

constexpr int kFrames = 150;

void KitTurns(benchmark::State& state) {
    if (!Setup()) {
        state.SkipWithError("no graphics device");
        ClientBenchFailed("spells/visual_kits", 1.2, "no graphics device");
        return;
    }
    Ours ours;
    Reference reference;
    // The first frames draw every model for the first time.
    for (int warm = 0; warm < 8; ++warm) {
        ours.Frame();
        ours.FindEnded();
        reference.Frame();
    }
    if (!ours.Showing()) {
        state.SkipWithError("a unit's kit is not showing");
        ClientBenchFailed("spells/visual_kits", 1.2, "a unit's kit is not showing");
        return;
    }
    ours.Frame();
    ours.FindEnded();
    const uint32_t ourBatches = GxPerfCounter(GxPerf_Batches);
    reference.Frame();
    const uint32_t batches = GxPerfCounter(GxPerf_Batches);
    ClientBenchNote("spells/visual_kits", "batches a frame: ours " + std::to_string(ourBatches) +
                                              ", the reference " + std::to_string(batches));
    // The two sides must draw the same frame: a count apart means one side
    // does work the other does not, and the ratio would compare nothing.
    if (ourBatches != batches) {
        state.SkipWithError("the two sides draw different batches");
        ClientBenchFailed("spells/visual_kits", 1.2,
                          "batches a frame differ: ours " + std::to_string(ourBatches) + ", the reference " +
                              std::to_string(batches));
        return;
    }
    std::vector<double> ratios;
    uint64_t turn = 0;
    for (auto _ : state) {
        for (int frame = 0; frame < kFrames; ++frame, ++turn) {
            const double ratio = ClientBenchTurn(
                turn, BenchClock::ProcessCpu,
                [&](int side) {
                    side == 0 ? ours.Frame() : reference.Frame();
                    return true;
                },
                [&](int side) {
                    if (side == 0) {
                        ours.FindEnded();
                    }
                });
            if (ratio > 0.0) {
                ratios.push_back(ratio);
            }
        }
    }
    ClientBenchReport("spells/visual_kits", ClientBenchMedian(ratios), 1.2);
}

}  // namespace

BENCHMARK(KitTurns)->Name("spells/visual_kits/turns")->Iterations(3)->Unit(benchmark::kMillisecond);
