// A player sent in update messages with six equipped items, drawn headless
// on the offscreen device: the frame against a stored reference, the torso
// against the same player without items (a stated number of pixels must
// differ), and after the server swaps the worn chest with one in the
// backpack the torso changes while the head stays as it was.
// UNIT_FRAME_WRITE_REFERENCE=1 writes the reference instead of comparing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "objects/CharFixture.h"
#include "objects/UnitFrame.h"
#include "dbcache/DBCache.h"
#include "net/NetClient.h"
#include "tools/objwrite/ObjWriter.h"

namespace {

using namespace chartest;
using namespace unitframe;
using objwrite::Field;

constexpr uint64_t kHero = 0x0000000000000411ull;
constexpr uint64_t kBareHero = 0x0000000000000412ull;
class UnitFrame : public CharSuite {
protected:
    void SetUp() override {
        CharSuite::SetUp();
        m_mgr = StartFrameObjects("unitframe_move.txt");
        CGPlayer_C::Initialize();
        // The item records the server would answer with.
        CacheItemRecords();
    }
    void TearDown() override {
        CGPlayer_C::Shutdown();
        StopFrameObjects(m_mgr);
        g_itemDBCache.Clear();
    }
    void Apply(const objwrite::UpdateWriter& w) {
        const objwrite::Bytes m = w.Update();
        CDataStore store(m.data(), uint32_t(m.size()));
        ObjectUpdateHandler(nullptr, 169, 1000, &store);
    }
    void SendPlayer(uint64_t guid, bool dressed) {
        objwrite::UpdateWriter w;
        WritePlayer(w, guid, dressed, 0);
        Apply(w);
    }

    Frame Draw(uint64_t guid) {
        auto* hero = static_cast<CGUnit_C*>(ClntObjMgrObjectPtr(guid, __FILE__, __LINE__));
        EXPECT_NE(hero, nullptr);
        return hero != nullptr ? DrawUnit(hero) : Frame(800 * 600, 0);
    }

    ClntObjMgr* m_mgr = nullptr;
};

// The hair style's own texture goes into the model's hair slot (6): a model
// that shows only that slot shows it once the appearance is made.
TEST_F(UnitFrame, TheHairStyleTexturesTheModelsHairSlot) {
    CStatus status;
    CModelCreate create = {};
    create.loadFlags = MODEL_LOAD_BLOCKING;
    HMODEL__* quad = ModelCreate("Character\\HairQuad.mdx", &create, &status);
    ASSERT_NE(quad, nullptr);
    C44Matrix at;
    at.Translate(C3Vector(float(kQuadX), float(600 - kQuadY - 256), 0.0f));
    const Frame bare = DrawModel(quad, nullptr, at);
    CCharacterComponent* component = CCharacterComponent::AllocComponent();
    ComponentData data;
    data.race = kRace;
    data.skinColor = 0;
    data.hairStyle = 0;
    data.hairColor = 0;
    data.hModel = quad;
    ASSERT_EQ(component->Init(&data), 1);
    const Frame haired = DrawModel(quad, component, at);
    const Region all = {kQuadX, kQuadY, kQuadX + 256, kQuadY + 256};
    EXPECT_GE(Differing(haired, bare, all), uint32_t(0.5 * 256 * 256));
    CCharacterComponent::FreeComponent(component);  // the component closes the model it was given
}

TEST_F(UnitFrame, ADressedPlayerAndASwapOfItsChest) {
    SendPlayer(kBareHero, false);
    const Frame bare = Draw(kBareHero);
    SendPlayer(kHero, true);
    auto* hero = static_cast<CGUnit_C*>(ClntObjMgrObjectPtr(kHero, __FILE__, __LINE__));
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(hero->GetCharComponent(), nullptr);
    EXPECT_NE(hero->GetCharComponent()->ItemDisplay(ITEMSLOT_CHEST), nullptr);
    const Frame dressed = Draw(kHero);

    // The stored reference.
    CheckReference(dressed);

    // Dressed against bare: the torso shows the worn items.
    EXPECT_GE(Differing(dressed, bare, kTorso), uint32_t(kTorsoShare * kTorsoPixels));

    // The server swaps the worn chest (slot 4) with the backpack's (slot 23).
    objwrite::UpdateWriter swap;
    WriteChestSwap(swap, kHero);
    Apply(swap);
    EXPECT_EQ(hero->GetCharComponent()->ItemDisplay(ITEMSLOT_CHEST)->m_ID, kTunic);
    const Frame swapped = Draw(kHero);
    EXPECT_GE(Differing(swapped, dressed, kTorso), uint32_t(kTorsoShare * kTorsoPixels));
    EXPECT_EQ(Differing(swapped, dressed, kHead), 0u);
}

}  // namespace
