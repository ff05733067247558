// The dressed player over loopback: our world server sends, on entering the
// world, the active player with six worn items and a chest in the backpack;
// the client asks our server for the item records and dresses the player as
// they arrive. The headless frame matches the stored reference of the
// dressed player; after the server swaps the worn chest with the backpack's
// the torso changes and the head stays as it was.

#include <array>
#include <filesystem>
#include <set>

#include <lua.hpp>

#include "WorldRoad.h"
#include "../objects/UnitFrame.h"

#include "app/ClientGame.h"
#include "glue/GlueMgr.h"
#include "gx/GxDrawWatch.h"
#include "screen/Screen.h"
#include "ui/FrameScript.h"
#include "ui/FrameXML.h"
#include "ui/SimpleRegions.h"
#include "worldframe/WorldFrame.h"

using namespace nettest;
using namespace unitframe;

namespace {

constexpr uint64_t kHero = 0x0000000000002A21ull;
constexpr uint32_t kSwap = 600;  // asks our server for the chest swap

// The suite's appearance fixture (device, tables, images, models).
struct Appearance : chartest::CharSuite {
    static void Start() { SetUpTestSuite(); }
    static void Stop() { TearDownTestSuite(); }
    // The folder the suite's data is read from.
    static std::string DataRoot() { return s_dir->Path(); }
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

// Each draw that reached the driver: whether the device was warming and the
// loading screen up, and the render states the driver keys its programs on.
struct DriverDraw {
    bool warming;
    bool loadingUp;
    std::array<int32_t, 8> states;
    bool operator<(const DriverDraw& o) const { return states < o.states; }
};
std::vector<DriverDraw> s_driverDraws;
void RecordDriverDraw() {
    DriverDraw d{g_theGxDevicePtr->DeviceWarming() != 0, LoadingScreenDrawing(), {}};
    const EGxRenderState keyed[] = {GxRs_BlendingMode, GxRs_TexBlend0, EGxRenderState(GxRs_TexBlend0 + 1),
                                    GxRs_DepthTest,    GxRs_DepthWrite, GxRs_Lighting,
                                    GxRs_Fogging,      GxRs_Culling};
    for (size_t i = 0; i < d.states.size(); ++i) {
        GxRsGet(keyed[i], d.states[i]);
    }
    s_driverDraws.push_back(d);
}

// The interface's updates so far, as its root's script counted them.
int InterfaceUpdates() {
    lua_State* L = static_cast<lua_State*>(FrameScript_GetContext());
    lua_getglobal(L, "updates");
    const int updates = int(lua_tointeger(L, -1));
    lua_pop(L, 1);
    return updates;
}

// The world entered is there once its player is: the client's idle pass
// draws the game interface with the world in it once, the device warming,
// while the loading screen is up, and leaves the screen for that pass's
// paint; the next pass takes it away and warms nothing again. The first
// world frame then meets no draw state the warming did not.
TEST_F(UnitRoad, TheWorldsDrawStatesAreWarmedBeforeTheLoadingScreenGoes) {
    WorldServerConfig wc;
    wc.characters = {{kHero, "Orrin", 20}};
    {
        objwrite::UpdateWriter w;
        WritePlayer(w, kHero, false, 1);
        wc.replies[61] = {ServerMsg(169, w.Update())};
    }
    RoadServers road(wc);
    // An interface of its two required frames, the root drawing a square and
    // counting its updates, in the script context the game start builds it
    // in; the world frame goes under its root.
    WriteInterface(Appearance::DataRoot(),
                   "<Frame name=\"UIParent\" setAllPoints=\"true\">"
                   "<Scripts><OnUpdate>updates = (updates or 0) + 1</OnUpdate></Scripts><Layers>"
                   "<Layer level=\"ARTWORK\"><Texture name=\"Backdrop\"><Size><AbsDimension x=\"64\" y=\"64\"/></Size>"
                   "<Anchors><Anchor point=\"CENTER\"/></Anchors><Color r=\"1\" g=\"0\" b=\"0\"/></Texture>"
                   "</Layer></Layers></Frame><Frame name=\"GameTooltip\" parent=\"UIParent\"/>"
                   "<WorldFrame name=\"WorldFrame\" parent=\"UIParent\" setAllPoints=\"true\"/>");
    QFile::RebuildHash();
    FrameScript_Initialize();
    FrameXML_RegisterDefault();
    SimpleRegionsInitialize();
    WorldFrameRegisterFactory();
    const CHARACTER_INFO* character = EnterGame(road);
    ASSERT_NE(character, nullptr);
    ASSERT_NE(CGWorldFrame::s_currentWorldFrame, nullptr);
    LoadingScreenEnable(int32_t(character->map));
    ASSERT_TRUE(LoadingScreenDrawing());
    ASSERT_TRUE(LogIn(kHero, [] { return ClntObjMgrGetActivePlayer() == kHero; }));
    EXPECT_TRUE(LoadingScreenDrawing()) << "the player in the world asks it away before the warming";

    s_driverDraws.clear();
    {
        GxDrawWatch watch(RecordDriverDraw);
        ClientIdle(nullptr, nullptr);
    }
    EXPECT_TRUE(LoadingScreenDrawing()) << "the loading screen stays for the paint after the warming";
    ASSERT_FALSE(s_driverDraws.empty());
    std::set<DriverDraw> warmed;
    for (const DriverDraw& d : s_driverDraws) {
        EXPECT_TRUE(d.warming);
        EXPECT_TRUE(d.loadingUp);
        warmed.insert(d);
    }
    EXPECT_EQ(g_theGxDevicePtr->DeviceWarming(), 0);
    EXPECT_EQ(InterfaceUpdates(), 0) << "the warming runs no interface update";

    s_driverDraws.clear();
    {
        GxDrawWatch watch(RecordDriverDraw);
        ClientIdle(nullptr, nullptr);
        EXPECT_FALSE(LoadingScreenDrawing());
        EXPECT_TRUE(s_driverDraws.empty()) << "warmed once only";
        ScrnPaint();
    }
    ASSERT_FALSE(s_driverDraws.empty());
    for (const DriverDraw& d : s_driverDraws) {
        EXPECT_FALSE(d.warming);
        EXPECT_EQ(warmed.count(d), 1u) << "a draw state of the first world frame was not warmed";
    }
    EXPECT_EQ(InterfaceUpdates(), 1);

    LeaveAndDisconnect();
    SimpleRegionsShutdown();
    FrameXML_ClearFactories();
    FrameScript_Destroy();
    std::filesystem::remove_all(Appearance::DataRoot() + "/Interface/FrameXML");
    QFile::RebuildHash();
}

}  // namespace
