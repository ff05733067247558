// A heavy fight, frame by frame: 40 units each wearing 4 aura visuals (one
// with a colour proc), 20 missiles kept in flight between them and 50
// one-shot effects a second on their attach points, through the units'
// per-frame pass (effects, procs, missiles) and their models animated;
// against the model library's own work for the same models: the aura and
// one-shot models linked to the unit models directly, the missile models
// moved along the same straight lines, every model advanced and animated.
// A missile that arrives plays the bolt's impact kit on its target, a spark
// on the head, so the reference links that spark too.

#include <cstdint>
#include <string>
#include <vector>

#include "BenchUnitScene.h"

using namespace NVeltrax;

namespace {

constexpr uint32_t kUnits = 40;
constexpr uint32_t kAuras = 4;
constexpr uint32_t kMissiles = 20;
constexpr uint32_t kFrameMs = 16;
constexpr float kMissileSpeed = 40.0f;
constexpr const char* kRig = "Creature\\Brawler\\Brawler.mdx";
constexpr int32_t kAuraSpell = 9100, kBoltSpell = 9200;
constexpr int32_t kAuraEffect = 31, kSparkEffect = 32, kBoltEffect = 33;
const uint32_t kLinks[] = {20, 34, 19, 21};  // head, chest, base, left hand
const int32_t kAttach[] = {1, 6, 0, 2};

const BenchSceneLayout kLayout = {8, 4.0f, C3Vector(14.0f, -20.0f, 12.0f), C3Vector(14.0f, 8.0f, 0.0f)};

// The unit rig's attachment points, one at each link.
std::string Attachments() {
    std::string d;
    for (uint32_t id : kLinks) {
        d += "attachment P" + std::to_string(id) + " parent=Root id=" + std::to_string(id) + "\npivot 0 0 1\n";
    }
    return d;
}

// Our fight's tables: the aura spells (state kits with an effect each, the
// first with a colour proc), the bolt with its missile and impact, the
// effect names.
void LoadTables() {
    BenchSceneLoadAnimations();
    std::vector<SpellVisualKitRec> kits;
    std::vector<SpellVisualRec> visuals;
    std::vector<SpellRec> spells;
    for (uint32_t a = 0; a < kAuras; ++a) {
        SpellVisualKitRec k{};
        k.m_ID = int32_t(700 + a);
        k.m_AnimID = -1;
        int32_t SpellVisualKitRec::*points[] = {&SpellVisualKitRec::m_EffectPoint1, &SpellVisualKitRec::m_EffectPoint6,
                                                &SpellVisualKitRec::m_EffectPoint0, &SpellVisualKitRec::m_EffectPoint2};
        k.*points[a] = kAuraEffect;
        for (int32_t& proc : k.m_charProc) {
            proc = -1;
        }
        if (a == 0) {
            k.m_charProc[0] = 1;  // colour
            k.m_charParamZero[0] = float(0xFF80C0FFu);
            k.m_charParamTwo[0] = 500.0f;
        }
        kits.push_back(k);
        SpellVisualRec v{};
        v.m_ID = int32_t(600 + a);
        v.m_StateKit = k.m_ID;
        visuals.push_back(v);
        SpellRec s{};
        s.m_ID = kAuraSpell + int32_t(a);
        s.m_SpellVisualID = v.m_ID;
        // Each later aura ranks lower, so the four keep their own points.
        s.m_VisualPriority = 10 - int32_t(a);
        spells.push_back(s);
    }
    SpellVisualKitRec impact{};
    impact.m_ID = 710;
    impact.m_AnimID = -1;
    impact.m_EffectPoint1 = kSparkEffect;
    for (int32_t& proc : impact.m_charProc) {
        proc = -1;
    }
    kits.push_back(impact);
    SpellVisualRec bolt{};
    bolt.m_ID = 610;
    bolt.m_ImpactKit = impact.m_ID;
    bolt.m_HasMissile = 1;
    bolt.m_MissileModel = kBoltEffect;
    bolt.m_MissileDestinationAttachment = 2;
    visuals.push_back(bolt);
    SpellRec boltSpell{};
    boltSpell.m_ID = kBoltSpell;
    boltSpell.m_SpellVisualID = bolt.m_ID;
    spells.push_back(boltSpell);
    DBCReloadTable(g_spellVisualKitDB, kits);
    DBCReloadTable(g_spellVisualDB, visuals);
    DBCReloadTable(g_spellDB, spells);
    std::vector<SpellVisualEffectNameRec> names;
    const std::pair<int32_t, const char*> files[] = {
        {kAuraEffect, "Spells\\Aura.mdx"}, {kSparkEffect, "Spells\\Spark.mdx"}, {kBoltEffect, "Spells\\Bolt.mdx"}};
    for (const auto& [id, file] : files) {
        SpellVisualEffectNameRec r{};
        r.m_ID = id;
        r.m_Name = "";
        r.m_FileName = file;
        names.push_back(r);
    }
    DBCReloadTable(g_spellVisualEffectNameDB, names);
}

bool Setup() {
    static bool ready =
        BenchSceneStart("heavyfight",
                        {{"Creature/Brawler/Brawler.mdx", BenchSceneRig("Brawler", 1000, false, Attachments())},
                         {"Spells/Aura.mdx", BenchSceneRig("Aura", 1200, false, "")},
                         {"Spells/Spark.mdx", BenchSceneRig("Spark", 600, true, "")},
                         {"Spells/Bolt.mdx", BenchSceneRig("Bolt", 400, false, "")}},
                        LoadTables);
    return ready;
}

// The unit and target of the n-th missile and one-shot.
uint32_t Caster(uint32_t n) { return (n * 7) % kUnits; }
uint32_t Victim(uint32_t n) { return (n * 7 + 13) % kUnits; }
// 50 one-shots a second at 16 ms frames: the frames that cross a 20 ms tick.
bool OneShotDue() { return (g_benchSceneClock / 20) != ((g_benchSceneClock - kFrameMs) / 20); }

void FightOurs(benchmark::State& state) {
    if (!Setup()) {
        state.SkipWithError("no graphics device");
        return;
    }
    BenchObjectManager manager("bench_heavyfight.txt");
    UnitEffectsInitialize();
    UnitEffectSetModelLoadFlags(MODEL_LOAD_BLOCKING);
    std::vector<HMODEL__*> models;
    std::vector<CGUnit_C*> units = BenchSceneSpawn(kLayout, kUnits, kRig, &models);
    for (CGUnit_C* unit : units) {
        for (uint32_t a = 0; a < kAuras; ++a) {
            unit->m_unit[UNIT_FIELD_AURA + a] = uint32_t(kAuraSpell) + a;
            unit->AddAuraEffect(a);
        }
    }
    // Every aura visual hangs on its link point, as the reference's do.
    for (HMODEL__* model : models) {
        for (uint32_t link : kLinks) {
            uint32_t n = 0;
            if (!ModelGetNumLinkedAtPoint(model, link, &n) || n != 1) {
                state.SkipWithError("an aura visual is missing");
                return;
            }
        }
    }
    const SpellVisualRec* bolt = g_spellVisualDB.GetRecord(610);
    uint32_t launched = 0, shots = 0;
    auto frame = [&] {
        BenchSceneNext(kFrameMs);
        while (UnitEffectMissileCount() < kMissiles) {
            CGUnit_C* caster = units[Caster(launched)];
            caster->StoreSpellMissileEffect(BenchSceneGuid(Victim(launched)), C3Vector(), kMissileSpeed, 0, 0, bolt,
                                            true, MISS_NONE, kBoltSpell);
            const C3Vector start = caster->GetPosition() + C3Vector(0.0f, 0.0f, 1.5f);
            caster->CheckPendingMissileRelease(&start);
            ++launched;
        }
        if (OneShotDue()) {
            PlayOneShotEffect(units[shots % kUnits], kSparkEffect, UNITEFFECTATTACHPPOINT(kAttach[shots % 4]), 0, true);
            ++shots;
        }
        CWorldScene::camPos = kLayout.camera;
        CWorldScene::camTarg = kLayout.target;
        CGUnit_C::UpdateAllDisplays(g_benchSceneClock);
        BenchSceneAnimate(kLayout, models);
        BenchSceneDraw();
    };
    BenchSceneRun(state, frame);
    UnitEffectsShutdown();
    UnitEffectSetModelLoadFlags(0);
}

// One missile of the reference: its model and its straight line.
struct FLIGHT {
    HMODEL__* model;
    C3Vector from, to;
    uint32_t launch, duration;
    uint32_t victim;
};

void FightReference(benchmark::State& state) {
    if (!Setup()) {
        state.SkipWithError("no graphics device");
        return;
    }
    BenchSceneEffects effects;
    std::vector<HMODEL__*> models;
    std::vector<HMODEL__*> linked;
    for (uint32_t i = 0; i < kUnits; ++i) {
        HMODEL__* model = BenchSceneUnitModel(kRig);
        for (uint32_t a = 0; a < kAuras; ++a) {
            HMODEL__* aura = effects.Make("Spells\\Aura.mdx");
            ModelAddLink(model, kLinks[a], aura, 1.0f);
            linked.push_back(aura);
        }
        models.push_back(model);
    }
    struct SHOT {
        HMODEL__* model;
        HMODEL__* parent;
        uint32_t link;
        uint32_t end;
    };
    std::vector<SHOT> shots;
    std::vector<FLIGHT> flights;
    uint32_t launched = 0, fired = 0;
    auto spark = [&](uint32_t unit, uint32_t link) {
        SHOT s;
        s.model = effects.Make("Spells\\Spark.mdx");
        s.parent = models[unit];
        s.link = link;
        s.end = g_benchSceneClock + 600;
        ModelAddLink(s.parent, s.link, s.model, 1.0f);
        shots.push_back(s);
    };
    auto frame = [&] {
        BenchSceneNext(kFrameMs);
        while (flights.size() < kMissiles) {
            FLIGHT f;
            f.model = effects.Make("Spells\\Bolt.mdx");
            f.from = kLayout.Place(Caster(launched)) + C3Vector(0.0f, 0.0f, 1.5f);
            f.to = kLayout.Place(Victim(launched));
            f.launch = g_benchSceneClock;
            f.duration = uint32_t((f.to - f.from).Mag() / kMissileSpeed * 1000.0f);
            f.victim = Victim(launched);
            flights.push_back(f);
            ++launched;
        }
        if (OneShotDue()) {
            spark(fired % kUnits, kLinks[fired % 4]);
            ++fired;
        }
        for (size_t i = 0; i < shots.size();) {
            if (int32_t(g_benchSceneClock - shots[i].end) >= 0) {
                ModelRemoveLink(shots[i].parent, shots[i].link, shots[i].model);
                HandleClose(reinterpret_cast<HOBJECT__*>(shots[i].model));
                shots[i] = shots.back();
                shots.pop_back();
            } else {
                ++i;
            }
        }
        for (size_t i = 0; i < flights.size();) {
            FLIGHT& f = flights[i];
            const uint32_t elapsed = g_benchSceneClock - f.launch;
            if (elapsed >= f.duration) {
                HandleClose(reinterpret_cast<HOBJECT__*>(f.model));
                spark(f.victim, kLinks[0]);  // the impact kit's spark on the head
                f = flights.back();
                flights.pop_back();
                continue;
            }
            const float t = float(elapsed) / float(f.duration);
            const C3Vector p = f.from + (f.to - f.from) * t;
            C44Matrix m;
            m.Translate(p - kLayout.camera);
            ModelAdvanceTime(f.model);
            if (ModelTestSphere(f.model, m, 1.0f, 1)) {
                ModelAnimate(f.model, m, 1.0f, kLayout.camera, kLayout.target - kLayout.camera, 0xFFFFFFFFu);
                ModelAddToScene(f.model, 0);
            }
            ModelProcessEvents(f.model, m);
            ++i;
        }
        BenchSceneAnimate(kLayout, models);
        BenchSceneDraw();
    };
    BenchSceneRun(state, frame);
    for (const SHOT& s : shots) {
        HandleClose(reinterpret_cast<HOBJECT__*>(s.model));
    }
    for (const FLIGHT& f : flights) {
        HandleClose(reinterpret_cast<HOBJECT__*>(f.model));
    }
    BenchSceneClose(linked, models);
}

}  // namespace

CLIENT_BENCH_PAIR_MEDIAN("objects/heavy_fight", 1.3, 5, FightOurs, FightReference);
