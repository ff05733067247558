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

#include "BenchUnitScene.h"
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

void KitsOurs(benchmark::State& state) {
    if (!Setup()) {
        state.SkipWithError("no graphics device");
        return;
    }
    BenchObjectManager manager("bench_visualkits.txt");
    UnitEffectsInitialize();
    UnitEffectSetModelLoadFlags(MODEL_LOAD_BLOCKING);
    SpellVisualsInitialize();
    std::vector<HMODEL__*> models;
    BenchSceneSpawn(kLayout, kUnits, kRig, &models);
    // The server's kit message for a unit: its guid and the kit.
    auto play = [](uint32_t i) {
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
    };
    auto frame = [&] {
        BenchSceneNext(kFrameMs);
        CWorldScene::camPos = kLayout.camera;
        CWorldScene::camTarg = kLayout.target;
        for (uint32_t i = 0; i < kUnits; ++i) {
            if (UnitEffectAttachedCount(BenchSceneGuid(i)) == 0) {
                play(i);
            }
        }
        SpellVisualsTick();
        CGUnit_C::UpdateAllDisplays(g_benchSceneClock);
        BenchSceneAnimate(kLayout, models);
        BenchSceneDraw();
    };
    // The first frames draw every model for the first time.
    for (int warm = 0; warm < 8; ++warm) {
        frame();
    }
    for (uint32_t i = 0; i < kUnits; ++i) {
        uint32_t n = 0;
        if (UnitEffectAttachedCount(BenchSceneGuid(i)) != 1 || !ModelGetNumLinkedAtPoint(models[i], kHeadLink, &n) ||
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
    BenchSceneEffects effects;
    std::vector<HMODEL__*> models;
    std::vector<HMODEL__*> linked;
    for (uint32_t i = 0; i < kUnits; ++i) {
        HMODEL__* model = BenchSceneUnitModel(kRig);
        HMODEL__* glow = effects.Make("Spells\\Glow.mdx");
        ModelAddLink(model, kHeadLink, glow, 1.0f);
        linked.push_back(glow);
        models.push_back(model);
    }
    uint32_t started = g_benchSceneClock;
    auto frame = [&] {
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
        BenchSceneAnimate(kLayout, models);
        BenchSceneDraw();
    };
    BenchSceneRun(state, frame);
    BenchSceneClose(linked, models);
}

}  // namespace

CLIENT_BENCH_PAIR_MEDIAN("spells/visual_kits", 1.2, 5, KitsOurs, KitsReference);
