// The dressed player over loopback: our world server sends, on entering the
// world, the active player with six worn items and a chest in the backpack;
// the client asks our server for the item records and dresses the player as
// they arrive. The headless frame matches the stored reference of the
// dressed player; after the server swaps the worn chest with the backpack's
// the torso changes and the head stays as it was.

#include "WorldRoad.h"
#include "../objects/UnitFrame.h"

#include "app/ClientGame.h"

using namespace nettest;
using namespace unitframe;

namespace {

constexpr uint64_t kHero = 0x0000000000002A21ull;
constexpr uint32_t kSwap = 600;  // asks our server for the chest swap

// The suite's appearance fixture (device, tables, images, models).
struct Appearance : chartest::CharSuite {
    static void Start() { SetUpTestSuite(); }
    static void Stop() { TearDownTestSuite(); }
    // The drawing state every device test starts from.
    static void ResetDrawing() {
        Appearance a;
        a.GxDeviceTest::SetUp();
    }
    void TestBody() override {}
};

class UnitRoad : public WorldRoad {
protected:
    static void SetUpTestSuite() {
        WorldRoad::SetUpTestSuite();
        Appearance::Start();
    }
    static void TearDownTestSuite() { Appearance::Stop(); }
    void SetUp() override {
        NetFixture::SetUp();
        DBCache_RegisterHandlers();  // the item replies reach the item cache
        AnimSetClockFunction(Clock);
        ModelSetFrameCounter(FrameNo);
    }
    void TearDown() override {
        DBCache_ClearHandlers();
        g_itemDBCache.Clear();
        AnimSetClockFunction(nullptr);
        ModelSetFrameCounter(nullptr);
        NetFixture::TearDown();
    }
};

// One item reply per record, as the server answers a query.
std::vector<Bytes> ItemReplies() {
    std::vector<Worn> all(std::begin(kDressed), std::end(kDressed));
    all.push_back(kBackpack);
    std::vector<Bytes> out;
    for (const Worn& w : all) {
        ItemStats_C rec{};
        FillItemRecord(rec, w);
        CDataStore body;
        body.Put(uint32_t(kFirstEntry + w.display));
        rec.Pack(body);
        out.push_back(ServerMsg(88, Bytes(body.Buffer(), body.Buffer() + body.Size())));
    }
    return out;
}

bool Dressed(uint64_t guid, int32_t chest) {
    auto* hero = static_cast<CGUnit_C*>(ClntObjMgrObjectPtr(guid, __FILE__, __LINE__));
    CCharacterComponent* c = hero != nullptr ? hero->GetCharComponent() : nullptr;
    if (c == nullptr) {
        return false;
    }
    const ITEM_SLOT worn[] = {ITEMSLOT_SHIRT, ITEMSLOT_CHEST, ITEMSLOT_BELT,
                              ITEMSLOT_PANTS, ITEMSLOT_BOOTS, ITEMSLOT_GLOVES};
    for (ITEM_SLOT slot : worn) {
        if (c->ItemDisplay(slot) == nullptr) {
            return false;
        }
    }
    return c->ItemDisplay(ITEMSLOT_CHEST)->m_ID == chest;
}

TEST_F(UnitRoad, TheWorldServersDressedPlayerAndTheChestSwap) {
    WorldServerConfig wc;
    wc.characters = {{kHero, "Orrin", 20}};
    {
        objwrite::UpdateWriter w;
        WritePlayer(w, kHero, true, 1);
        wc.replies[61] = {ServerMsg(169, w.Update())};
        wc.replies[86] = ItemReplies();
        objwrite::UpdateWriter swap;
        WriteChestSwap(swap, kHero);
        wc.replies[kSwap] = {ServerMsg(169, swap.Update())};
    }
    RoadServers road(wc);

    ASSERT_NE(EnterGame(road), nullptr);

    // Dressed once the item records have come back from the server.
    ASSERT_TRUE(LogIn(kHero, [] { return Dressed(kHero, chartest::kRobe); }))
        << "player " << (ClntObjMgrObjectPtr(kHero, __FILE__, __LINE__) != nullptr) << " records "
        << g_itemDBCache.Count();
    auto* player = static_cast<CGUnit_C*>(ClntObjMgrObjectPtr(kHero, __FILE__, __LINE__));
    ASSERT_NE(player, nullptr);
    Appearance::ResetDrawing();
    const unitframe::Frame dressed = DrawUnit(player);
    CheckReference(dressed);

    Ask(kSwap);
    ASSERT_TRUE(Pump([] { return Dressed(kHero, chartest::kTunic); }));
    const unitframe::Frame swapped = DrawUnit(player);
    EXPECT_GE(Differing(swapped, dressed, kTorso), uint32_t(kTorsoShare * kTorsoPixels));
    EXPECT_EQ(Differing(swapped, dressed, kHead), 0u);

    LeaveAndDisconnect();
}

}  // namespace
