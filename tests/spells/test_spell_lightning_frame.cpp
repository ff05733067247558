// A headless frame of chain lightning: the hero and three units stand on
// one row of the window, and the chain's bolts light the stretch between
// each pair only while that bolt is due (0-300, 100-400 and 200-500 ms).

#include <gtest/gtest.h>

#include "archive/FileLayer.h"
#include "base/ObjectHeap.h"
#include "base/os/Time.h"
#include "db/ClientDB.h"
#include "gx/GxFixture.h"
#include "model/IModel.h"
#include "textures/Texture.h"
#include "net/CDataStore.h"
#include "spells/Spells.h"
#include "tools/dbc/DBCImage.h"
#include "tools/objwrite/ObjWriter.h"
#include "world/World.h"

#include "VisualsWorld.h"

namespace {

constexpr uint64_t kHero = 0x0000000000007D01ull;
constexpr uint64_t kTargets[] = {0xF130000000007D10ull, 0xF130000000007D11ull, 0xF130000000007D12ull};
constexpr int32_t kChain = 3;
constexpr int32_t kAttachment = 1;  // the unit code's kind: any but 0

class ChainLightningFrame : public GxDeviceTest {
protected:
    static void TearDownTestSuite() {
        // The hero's model took the model library, the textures and the file
        // layer's names with it.
        ModelDestroy();
        TextureDestroy();
        QFileClearHash();
        QRegDestroy();
        // The device stays until the program ends. Destroying it lets SDL
        // unload the GL driver and its EGL library, loaded for the context;
        // the strings and tables they allocated then and keep for the
        // process's life lose their only references (their own data, now
        // unmapped), and the leak check reports them from an unknown module
        // below SDL_GL_CreateContext. With both libraries held loaded the
        // check is clean; no suppression can name an unloaded module.
    }
    void SetUp() override {
        GxDeviceTest::SetUp();
        ObjectAllocInitialize();
        std::string error;
        SpellChainEffectsRec chain{};
        chain.m_ID = kChain;
        chain.m_SegmentLength = 20.0f;
        chain.m_Width = 4.0f;
        chain.m_BoltDuration = 300;
        chain.m_BoltDelay = 100;
        DBCReloadTable(g_spellChainEffectsDB, {chain}, &error);
        m_objects.Start(0xFFFFFF80u, "lightning_frame_move.txt");  // the bolts' times cross the wrap
        objwrite::UpdateWriter w;
        auto unit = [&](uint64_t guid, uint32_t type, uint32_t typeId, float x, float z, uint32_t flags) {
            std::vector<objwrite::Field> f = objwrite::GuidField("OBJECT_FIELD_GUID", guid);
            f.push_back({"OBJECT_FIELD_TYPE", type});
            f.push_back({"UNIT_FIELD_HEALTH", 100});
            objwrite::Movement m;
            m.x = x;
            m.y = 300.0f;
            m.z = z;
            w.Create(typeId, guid, m, f, flags);
        };
        // The hero's model has no chain event object: its chain starts 1.5
        // yards above it, level with the others.
        unit(kHero, 25, 4, 100.0f, 0.25f - 1.5f, 1);
        unit(kTargets[0], 9, 3, 300.0f, 0.25f, 0);
        unit(kTargets[1], 9, 3, 500.0f, 0.25f, 0);
        unit(kTargets[2], 9, 3, 700.0f, 0.25f, 0);
        visualstest::VisualsWorld::Land(w);
        ASSERT_NE(OBJECT_PTR(kTargets[2]), nullptr);
    }
    void TearDown() override { m_objects.Stop(); }
    // The spells' tick at `ms` after the cast (the end of one frame), then
    // the next frame's spell render over a cleared scene.
    void Frame(uint32_t ms) {
        m_objects.Tick(ms);
        GxSceneClear(3);
        SpellVisualsRender();
    }
    static bool Lit(int x) { return (Pixel(x, 300) & 0x00FFFFFFu) != 0; }

    visualstest::VisualsWorld m_objects;
};

TEST_F(ChainLightningFrame, EachBoltLightsItsStretchWhileDue) {
    EXPECT_NEAR(GetSpellChainEffectSource(static_cast<CGUnit_C*>(OBJECT_PTR(kHero))).z, 0.25f, 1e-4f);
    SpellVisualGetLightning(static_cast<CGUnit_C*>(OBJECT_PTR(kHero)), kChain, 1, false, kAttachment, kTargets, 3, nullptr, 0);
    struct Step {
        uint32_t ms;
        bool first, second, third;
    };
    const Step steps[] = {
        {50, true, false, false},  {250, true, true, true},    {350, false, true, true},
        {450, false, false, true}, {600, false, false, false},
    };
    for (const Step& s : steps) {
        Frame(s.ms);
        EXPECT_EQ(Lit(200), s.first) << s.ms;
        EXPECT_EQ(Lit(400), s.second) << s.ms;
        EXPECT_EQ(Lit(600), s.third) << s.ms;
        EXPECT_FALSE(Lit(750)) << s.ms;  // past the last target
    }
    EXPECT_EQ(GxRsStackOffset(), 0u);
}

}  // namespace
