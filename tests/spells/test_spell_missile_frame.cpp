// A headless frame of a bolt cast at the boar over loopback: the world
// server starts and fires it, its missile is drawn flying between the hero
// and the boar (seen from above, 40 window pixels a yard), halfway at half
// its time of flight, and on arrival it leaves the frame and the impact kit
// plays on the boar.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "SpellWorld.h"
#include "archive/FileLayer.h"
#include "events/Events.h"
#include "gx/Gx.h"
#include "model/IModel.h"
#include "model/scene/ModelScene.h"
#include "objects/effects/UnitEffectRecords.h"
#include "textures/AsyncLoader.h"
#include "textures/Texture.h"
#include "SquareModel.h"

using namespace spelltest;

namespace {

constexpr int32_t kBolt = 211;
constexpr int32_t kVisual = 21, kImpactKit = 22, kBoltModel = 23, kSpark = 24;
constexpr float kSpeed = 2.0f;  // 10 yards in 5 s: the real time the cast takes is lost in it
constexpr uint32_t kFlightMs = 5000;
constexpr int kW = 800, kH = 600;


uint32_t s_now = 0;
std::vector<std::pair<uint64_t, int32_t>> s_impacts;

class MissileFrame : public SpellWorld {
protected:
    static void SetUpTestSuite() {
        SpellWorld::SetUpTestSuite();
        if (g_theGxDevicePtr == nullptr) {
            C2iVector size;
            size.x = kW;
            size.y = kH;
            GxDevCreate(GxApi_OpenGl, nullptr,
                        CGxFormat(true, size, CGxFormat::Fmt_ArgbX888, CGxFormat::Fmt_Ds24X, 60, false, true, false));
        }
        ASSERT_NE(g_theGxDevicePtr, nullptr);
        // The missile: the square.
        s_root = WriteSquareInstall("missile_frame", "Bolt.mdx");
        // The missile's model loads in the background, as in the client.
        ASSERT_FALSE(s_root.empty());
    }
    static void TearDownTestSuite() {
        // A test that stopped before leaving the world leaves its effects
        // holding models: they go before the model system does.
        UnitEffectsShutdown();
        EndSquareInstall(s_root);
        // The device stays until the program ends (see the chain lightning frame).
    }
    void SetUp() override {
        SpellWorld::SetUp();
        s_impacts.clear();
        std::string error;
        SpellRec bolt = Spell(kBolt);
        bolt.m_Targets = 0x2;
        bolt.m_Speed = kSpeed;
        bolt.m_SpellVisualID = kVisual;
        DBCReloadTable(g_spellDB, {bolt}, &error);
        SpellVisualRec visual{};
        visual.m_ID = kVisual;
        visual.m_HasMissile = 1;
        visual.m_MissileModel = kBoltModel;
        visual.m_ImpactKit = kImpactKit;
        DBCReloadTable(g_spellVisualDB, {visual}, &error);
        SpellVisualKitRec kit{};
        kit.m_ID = kImpactKit;
        kit.m_EffectPoint1 = kSpark;
        DBCReloadTable(g_spellVisualKitDB, {kit}, &error);
        SpellVisualEffectNameRec boltModel{}, spark{};
        boltModel.m_ID = kBoltModel;
        boltModel.m_FileName = "Spells\\Bolt.mdx";
        spark.m_ID = kSpark;
        spark.m_FileName = "Spells\\Spark.mdx";
        DBCReloadTable(g_spellVisualEffectNameDB, {boltModel, spark}, &error);
        UNITEFFECTCALLS calls = UnitEffectCalls();
        calls.playOneShotEffect = [](CGObject_C* object, int32_t id, UNITEFFECTATTACHPPOINT, int32_t, bool) {
            s_impacts.push_back({object->GetGUID(), id});
        };
        UnitEffectSetCalls(&calls);
    }
    void TearDown() override {
        UnitEffectSetCalls(nullptr);
        EventSetClock(nullptr);
        SpellWorld::TearDown();
    }

    // The missiles drawn from above the middle of the way: window pixels of
    // 1/40 yard, x from -5 to 15 yards and y from -7.5 to 7.5 (the models
    // are placed relative to the camera).
    static void Frame() {
        GxRsInit();
        GxRsSet(GxRs_Lighting, 0);
        GxRsSet(GxRs_Fogging, 0);
        GxRsSet(GxRs_Culling, 0);
        GxRsSet(GxRs_DepthTest, 0);
        GxXformSetViewport(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
        C44Matrix ortho;
        GxuXformCreateOrtho(-10.0f, 10.0f, -7.5f, 7.5f, -1000.0f, 1000.0f, ortho);
        GxXformSetProjection(ortho);
        GxXformSetView(C44Matrix());
        GxXformSet(GxXform_World, C44Matrix());
        GxSceneSetClearColor(CImVector(0xFF000000u));
        GxSceneClear(3);
        const C3Vector camera(5.0f, 0.0f, 500.0f), target(5.0f, 0.0f, 0.0f);
        ModelScenePlaceCamera(camera, target - camera);
        RenderMissiles(&camera, &target);
        ModelRenderScene(nullptr);
    }
    // Whether the frame shows something at a point of the ground (yards).
    static bool Drawn(float x, float y) {
        const int px = int((x + 5.0f) * 40.0f), py = int((7.5f - y) * 40.0f);
        CiRect rect(py, px, py + 1, px + 1);
        TQGrowableArray<CImVector> pixels;
        GxDevReadPixels(rect, pixels);
        return pixels.Count() == 1 && (pixels[0].value & 0x00FFFFFFu) != 0;
    }
    // Moves the test's clock on, letting the model file's read finish.
    static void Advance(uint32_t ms) {
        s_now += ms;
        AsyncFileReadWaitAll();
        AsyncModelPollHandler();
    }

    static inline std::string s_root;
};

Bytes Msg(uint32_t id, std::initializer_list<std::pair<uint64_t, int>> values) {
    Bytes b = Le(0, values);
    return nettest::ServerMsg(uint16_t(id), Bytes(b.begin() + 4, b.end()));
}

TEST_F(MissileFrame, TheBoltFliesToTheBoarAndItsImpactPlaysThere) {
    std::map<uint32_t, std::vector<Bytes>> replies;
    replies[CMSG_CAST_SPELL] = {
        Msg(SMSG_SPELL_START, {{kHero, 8}, {kHero, 8}, {kBolt, 4}, {0, 2}, {0, 4}, {0x2, 2}, {kBoar, 8}}),
        Msg(SMSG_SPELL_GO,
            {{kHero, 8}, {kHero, 8}, {kBolt, 4}, {0, 2}, {1, 1}, {kBoar, 8}, {0, 1}, {0x2, 2}, {kBoar, 8}}),
    };
    Enter(replies);
    ASSERT_FALSE(HasFatalFailure());
    SpellUI ui;
    ASSERT_EQ(Spell_C_CastSpell(kBolt, nullptr, kBoar), 1);
    ASSERT_TRUE(Pump([] { return UnitEffectMissileCount() != 0; }));
    // From here the frames run on the test's clock, from the launch's time.
    s_now = EventGetTime();
    EventSetClock([] { return s_now; });

    Advance(0);
    Frame();
    EXPECT_TRUE(Drawn(0.0f, 0.0f)) << "the bolt leaves the hero";
    EXPECT_FALSE(Drawn(5.0f, 0.0f));
    EXPECT_FALSE(Drawn(10.0f, 0.0f));

    Advance(kFlightMs / 2);
    Frame();
    EXPECT_FALSE(Drawn(0.0f, 0.0f));
    EXPECT_TRUE(Drawn(5.0f, 0.0f)) << "halfway at half its flight";
    EXPECT_FALSE(Drawn(10.0f, 0.0f));
    EXPECT_FALSE(Drawn(5.0f, 1.0f)) << "on the line between them";
    EXPECT_TRUE(s_impacts.empty()) << "no impact while the bolt flies";

    Advance(kFlightMs / 2 + 100);
    Frame();
    EXPECT_EQ(UnitEffectMissileCount(), 0u);
    for (float x : {0.0f, 5.0f, 10.0f}) {
        EXPECT_FALSE(Drawn(x, 0.0f)) << x;
    }
    EXPECT_EQ(s_impacts, (std::vector<std::pair<uint64_t, int32_t>>{{kBoar, kSpark}}));
    EventSetClock(nullptr);
    Leave();
}

}  // namespace
