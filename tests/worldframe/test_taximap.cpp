// The taxi map: a flight master's known nodes on a square region around
// them with the route lines between them and the costs from the start node;
// a single node or nodes at one point still get a region of their own.

#include "WorldFrameFixture.h"

#include <lua.hpp>

#include "db/DbTestUtil.h"
#include "model/IModel.h"
#include "ui/SimpleRegistry.h"
#include "ui/widgets/CSimpleModel.h"

using namespace wftest;

namespace {

constexpr uint64_t kMaster = 0xF130000000000901ull;

TaxiNodesRec Node(int32_t id, int32_t map, float x, float y, const char* name) {
    TaxiNodesRec rec{};
    rec.m_ID = id;
    rec.m_ContinentID = map;
    rec.m_X = x;
    rec.m_Y = y;
    rec.m_Name.m_text[0] = name;
    return rec;
}

TaxiPathRec Path(int32_t id, int32_t from, int32_t to, int32_t cost) {
    TaxiPathRec rec{};
    rec.m_ID = id;
    rec.m_FromTaxiNode = from;
    rec.m_ToTaxiNode = to;
    rec.m_Cost = cost;
    return rec;
}

class TaxiMapTest : public WorldFrameSuite {
protected:
    static void SetUpTestSuite() {
        WorldFrameSuite::SetUpTestSuite();
        ZtxImage image;
        image.width = image.height = 512;
        image.argb.assign(512u * 512u, 0xFF3070A0u);
        ZtxWriteOptions options;
        options.compression = 1;
        options.alphaDepth = 8;
        options.pixelFormat = 8;
        std::filesystem::create_directories(DataPath("Textures/TaxiMaps"));
        ASSERT_TRUE(WriteFileBytes(DataPath("Textures/TaxiMaps/TaxiMap01.ztx"), ZtxWrite(image, options)));
        QFile::RebuildHash();
    }
    void SetUp() override {
        WorldFrameSuite::SetUp();
        Reload(g_taxiNodesDB, {Node(1, 1, 1000.0f, 2000.0f, "Brackwater"), Node(2, 1, 1000.0f, 3000.0f, "Fenmoor"),
                               Node(3, 1, 3000.0f, 2500.0f, "Kestrel Rise"), Node(4, 0, 0.0f, 0.0f, "Elsewhere"),
                               Node(5, 1, 20000.0f, 0.0f, "Beyond")});
        // Two paths join nodes 1 and 2: the first row of the pair is the route.
        Reload(g_taxiPathDB, {Path(1, 1, 2, 40), Path(2, 2, 3, 55), Path(3, 1, 4, 9), Path(4, 1, 2, 999)});
        TaxiMapInitialize();
        CGTaxiMap::RegisterScriptFunctions();
        TAXIMAPIMPORTS imports;
        imports.startTaxi = [](uint64_t unit, uint32_t from, uint32_t to) {
            Rec().bindings.push_back("fly " + std::to_string(unit == kMaster) + " " + std::to_string(from) + ">" +
                                     std::to_string(to));
        };
        imports.gameError = [](const char* key, int32_t value) {
            Rec().bindings.push_back(value >= 0 ? std::string(key) + " " + std::to_string(value) : std::string(key));
        };
        imports.signalEvent = [](const char* name) { Rec().bindings.push_back(name); };
        TaxiMapSetImports(&imports);
    }
    void TearDown() override {
        CGTaxiMap::CloseMap();
        CGTaxiMap::UnregisterScriptFunctions();
        TaxiMapShutdown();
        TaxiMapSetImports(nullptr);
        WorldFrameSuite::TearDown();
        g_taxiNodesDB.Free();
        g_taxiPathDB.Free();
    }
};

TEST_F(TaxiMapTest, KnownNodesOnASquareRegionWithRoutesAndCosts) {
    const float x = 16440.0f, y = 16520.0f;
    LoadAround(C3Vector(x, y, Ground(x, y)));
    ASSERT_NE(MakeUnit(kHero, C3Vector(x, y, Ground(x, y)), 0.0f, true), nullptr);
    // Known: 1, 2, 3 (same map), 4 (another map), 5 (outside the world).
    CGTaxiMap::SetupMap(kMaster, 1, 0x3, 0x1F);
    ASSERT_EQ(CGTaxiMap::m_nodes.size(), 3u);
    EXPECT_EQ(Rec().bindings, std::vector<std::string>{"TAXIMAP_OPENED"});
    Rec().bindings.clear();
    const CRect& r = TaxiMapRegion();
    EXPECT_NEAR(r.maxx - r.minx, r.maxy - r.miny, 1e-2f) << "a square";
    EXPECT_NEAR(r.maxx - r.minx, 2400.0f, 1e-1f) << "the 2000 units of x with a tenth on each side";
    for (const TAXINODE& node : CGTaxiMap::m_nodes) {
        EXPECT_GE(node.x, 0.0f);
        EXPECT_LE(node.x, 1.0f);
        EXPECT_GE(node.y, 0.0f);
        EXPECT_LE(node.y, 1.0f);
    }
    // Node 2 lies further west (larger y): left of node 1.
    EXPECT_LT(CGTaxiMap::m_nodes[1].x, CGTaxiMap::m_nodes[0].x);
    EXPECT_GT(CGTaxiMap::m_nodes[2].y, CGTaxiMap::m_nodes[0].y) << "node 3 is north";
    EXPECT_EQ(TaxiMapRouteLines().size(), 2u) << "1-2 and 2-3; 1-4 leaves the map";

    FrameScript_Execute(
        "n = NumTaxiNodes(); name = TaxiNodeName(2); c2 = TaxiNodeCost(2); c3 = TaxiNodeCost(3); "
        "t1 = TaxiNodeGetType(1); t2 = TaxiNodeGetType(2); t3 = TaxiNodeGetType(3); TakeTaxiNode(1); "
        "TakeTaxiNode(3); TakeTaxiNode(2); TakeTaxiNode(9)",
        "test");
    lua_State* L = FrameScript_GetContext();
    auto global = [&](const char* name) {
        lua_getglobal(L, name);
        std::string v = lua_tostring(L, -1) != nullptr ? lua_tostring(L, -1) : "nil";
        lua_pop(L, 1);
        return v;
    };
    EXPECT_EQ(global("n"), "3");
    EXPECT_EQ(global("name"), "Fenmoor");
    EXPECT_EQ(global("c2"), "40");
    EXPECT_EQ(global("c3"), "0") << "no direct path from the start";
    EXPECT_EQ(global("t1"), "CURRENT");
    EXPECT_EQ(global("t2"), "REACHABLE");
    EXPECT_EQ(global("t3"), "DISTANT");
    EXPECT_EQ(Rec().bindings, (std::vector<std::string>{"ERR_TAXISAMENODE", "ERR_TAXINOSUCHPATH 3", "fly 1 1>2"}));

    // The picture's part: its columns from the region's west (y 3700) to
    // its east (y 1300), its rows from the north (x 3200) down (x 800).
    FrameScript_Execute("l, r, t, b = TaxiGetTexCoords()", "test");
    auto number = [&](const char* name) { return std::stod(global(name)); };
    EXPECT_NEAR(number("l"), (17066.666 - 3700.0) / 34133.332, 1e-4);
    EXPECT_NEAR(number("r"), (17066.666 - 1300.0) / 34133.332, 1e-4);
    EXPECT_NEAR(number("t"), (17066.666 - 3200.0) / 34133.332, 1e-4);
    EXPECT_NEAR(number("b"), (17066.666 - 800.0) / 34133.332, 1e-4);

    // Mounted, the player flies nowhere.
    Rec().bindings.clear();
    objwrite::UpdateWriter mount;
    mount.Values(4, kHero, {{"UNIT_FIELD_MOUNTDISPLAYID", 7}});
    const objwrite::Bytes body = mount.Update();
    CDataStore store(body.data(), uint32_t(body.size()));
    ObjectUpdateHandler(nullptr, 169, Now(), &store);
    FrameScript_Execute("TakeTaxiNode(2)", "test");
    EXPECT_EQ(Rec().bindings, std::vector<std::string>{"ERR_TAXIPLAYERALREADYMOUNTED"});
}

// Node 64 can be known and shown, but no path leads to it or from it.
TEST_F(TaxiMapTest, NodeSixtyFourHasNoRoutes) {
    Reload(g_taxiNodesDB, {Node(1, 1, 1000.0f, 2000.0f, "Brackwater"), Node(64, 1, 1000.0f, 3000.0f, "Last Post")});
    Reload(g_taxiPathDB, {Path(1, 1, 64, 7), Path(2, 64, 1, 8)});
    TaxiMapInitialize();
    const float x = 16440.0f, y = 16520.0f;
    LoadAround(C3Vector(x, y, Ground(x, y)));
    ASSERT_NE(MakeUnit(kHero, C3Vector(x, y, Ground(x, y)), 0.0f, true), nullptr);
    const uint64_t both = 0x1ull | (1ull << 63);
    CGTaxiMap::SetupMap(kMaster, 1, both, both);
    ASSERT_EQ(CGTaxiMap::m_nodes.size(), 2u);
    EXPECT_TRUE(TaxiMapRouteLines().empty());
    FrameScript_Execute("c = TaxiNodeCost(2); t = TaxiNodeGetType(2)", "test");
    lua_State* L = FrameScript_GetContext();
    lua_getglobal(L, "c");
    EXPECT_EQ(lua_tointeger(L, -1), 0) << "no route from the start to node 64";
    lua_getglobal(L, "t");
    EXPECT_STREQ(lua_tostring(L, -1), "REACHABLE");
    lua_pop(L, 2);
}

// "SetTaxiRoute" gives the route frame the lines between the known nodes,
// in the line texture's grey over the frame; a frame that has its model
// keeps it.
TEST_F(TaxiMapTest, TheRouteLinesInTheRouteFrame) {
    const float x = 16440.0f, y = 16520.0f;
    LoadAround(C3Vector(x, y, Ground(x, y)));
    ASSERT_NE(MakeUnit(kHero, C3Vector(x, y, Ground(x, y)), 0.0f, true), nullptr);
    EXPECT_EQ(TaxiGetRouteModel(1.0f, 1.0f), nullptr) << "no lines before a map";
    CGTaxiMap::SetupMap(kMaster, 1, 0x3, 0x7);
    ASSERT_EQ(TaxiMapRouteLines().size(), 2u);
    // Node 1 (x 1000, y 2000) on the squared region x 800..3200, y 1300..3700.
    const C2Vector at = CalculateNormalizedCoords(C2Vector(1000.0f, 2000.0f));
    EXPECT_NEAR(at.x, 1700.0f / 2400.0f, 1e-4f);
    EXPECT_NEAR(at.y, 200.0f / 2400.0f, 1e-4f);

    auto* frame = new CSimpleModel(nullptr);
    frame->SetFrameStrata(FRAME_STRATA_HIGH);
    frame->SetWidth(0.4f);
    frame->SetHeight(0.4f);
    frame->SetPoint(FRAMEPOINT_BOTTOMLEFT, CSimpleTop::s_instance, FRAMEPOINT_BOTTOMLEFT, 0.05f, 0.05f, 1);
    frame->Show();
    CLayoutFrame::ResizeAllPending();
    SimpleFrameRegistryAddEntry("TaxiRouteMap", frame, 0);
    Step(20);
    const std::vector<uint32_t> before = Capture();
    FrameScript_Execute("SetTaxiRoute()", "test");
    HMODEL__* model = frame->GetModel();
    ASSERT_NE(model, nullptr);
    FrameScript_Execute("SetTaxiRoute()", "test");
    EXPECT_EQ(frame->GetModel(), model) << "the frame keeps its model";
    Step(20);
    Step(20);
    const std::vector<uint32_t> after = Capture();
    Dump("taxiroute", after);

    // The line from node 1 to node 2 crosses the frame's middle column at
    // a twelfth of its height; the column stays as it was away from it.
    CRect rect;
    ASSERT_TRUE(frame->GetRect(&rect));
    auto pixel = [&](const std::vector<uint32_t>& image, float fx, float fy) {
        const float sx = (rect.minx + fx * (rect.maxx - rect.minx)) / NDCToDDCWidth(1.0f);
        const float sy = (rect.miny + fy * (rect.maxy - rect.miny)) / NDCToDDCHeight(1.0f);
        return image[size_t(int((1.0f - sy) * kH)) * kW + size_t(int(sx * kW))];
    };
    auto grey = [](uint32_t p) {
        for (int shift : {0, 8, 16}) {
            if (std::abs(int((p >> shift) & 0xFF) - 0x40) > 12) {
                return false;
            }
        }
        return true;
    };
    bool crossed = false;
    for (int step = -4; step <= 4; ++step) {
        const float fy = at.y + float(step) * 0.5f / (0.4f / NDCToDDCHeight(1.0f) * float(kH));
        crossed = crossed || (grey(pixel(after, 0.5f, fy)) && !grey(pixel(before, 0.5f, fy)));
    }
    EXPECT_TRUE(crossed) << std::hex << pixel(after, 0.5f, at.y) << " over " << pixel(before, 0.5f, at.y);
    EXPECT_EQ(pixel(after, 0.5f, 0.5f), pixel(before, 0.5f, 0.5f)) << "no line there";
    SimpleFrameRegistryRemoveEntry("TaxiRouteMap", 0);
    delete frame;
}

// The map's picture reaches the texture a script hands "SetTaxiMap": a
// texture object over the screen's lower left shows the picture's colour;
// a flight master on a map without a picture shows the picture of no map.
TEST_F(TaxiMapTest, ThePictureOnTheScriptsTexture) {
    const float x = 16440.0f, y = 16520.0f;
    LoadAround(C3Vector(x, y, Ground(x, y)));
    ASSERT_NE(MakeUnit(kHero, C3Vector(x, y, Ground(x, y)), 0.0f, true), nullptr);
    CGTaxiMap::SetupMap(kMaster, 1, 0x3, 0x7);
    ASSERT_NE(TaxiMapGetTexture(), nullptr);
    ASSERT_EQ(TaxiMapPixels().size(), 512u * 512u);
    EXPECT_EQ(TaxiMapPixels()[1000], 0xFF3070A0u);

    auto* frame = new CSimpleFrame(nullptr);
    frame->SetFrameStrata(FRAME_STRATA_HIGH);
    frame->SetWidth(0.3f);
    frame->SetHeight(0.3f);
    frame->SetPoint(FRAMEPOINT_BOTTOMLEFT, CSimpleTop::s_instance, FRAMEPOINT_BOTTOMLEFT, 0.0f, 0.0f, 1);
    auto* texture = new CSimpleTexture(frame, DRAWLAYER_ARTWORK, 1);
    texture->SetAllPoints(frame, 1);
    frame->Show();
    CLayoutFrame::ResizeAllPending();
    texture->RegisterScriptObject("TaxiTestPicture");
    FrameScript_Execute("SetTaxiMap(TaxiTestPicture)", "test");
    Step(20);
    const std::vector<uint32_t> image = Capture();
    Dump("taximap", image);
    const uint32_t p = image[size_t(kH - 20) * kW + 20];
    // The picture goes to the device as 16-bit colour: near, not exact.
    EXPECT_NEAR(int((p >> 16) & 0xFF), 0x30, 12) << std::hex << p;
    EXPECT_NEAR(int((p >> 8) & 0xFF), 0x70, 12) << std::hex << p;
    EXPECT_NEAR(int(p & 0xFF), 0xA0, 12) << std::hex << p;
    texture->UnregisterScriptObject("TaxiTestPicture");
    delete frame;

    CGTaxiMap::CloseMap();
    CGTaxiMap::SetupMap(kMaster + 1, 4, 0x8, 0x8);  // "Elsewhere": map 0 has no picture
    EXPECT_EQ(TaxiMapPixels()[1000], 0xFF00FFFFu);
}

TEST_F(TaxiMapTest, ASingleNodeOrNodesAtOnePointGetARegion) {
    CGTaxiMap::SetupMap(kMaster, 1, 0x1, 0x1);
    ASSERT_EQ(CGTaxiMap::m_nodes.size(), 1u);
    const CRect& r = TaxiMapRegion();
    EXPECT_NEAR(r.maxx - r.minx, kTaxiMinRegion, 1e-2f);
    EXPECT_NEAR(CGTaxiMap::m_nodes[0].x, 0.5f, 1e-5f);
    EXPECT_NEAR(CGTaxiMap::m_nodes[0].y, 0.5f, 1e-5f);
    EXPECT_TRUE(TaxiMapRouteLines().empty());

    // Near the world's edge the region is moved inside, not shrunk.
    CRect edge;
    edge.minx = 16900.0f;
    edge.maxx = 17000.0f;
    edge.miny = -17060.0f;
    edge.maxy = -17050.0f;
    FixupRegionRect(&edge);
    EXPECT_NEAR(edge.maxx, 17066.666f, 1e-2f);
    EXPECT_NEAR(edge.miny, -17066.666f, 1e-2f);
    EXPECT_NEAR(edge.maxx - edge.minx, kTaxiMinRegion, 1e-2f);
    EXPECT_NEAR(edge.maxy - edge.miny, kTaxiMinRegion, 1e-2f);
}

}  // namespace

namespace {

// A script number that is no index (NaN, huge, 0 or negative) gets what any
// index outside the list gets, from every map function that takes one.
TEST_F(TaxiMapTest, AScriptNumberThatIsNoIndexIsOutsideEveryMapList) {
    const float x = 16440.0f, y = 16520.0f;
    LoadAround(C3Vector(x, y, Ground(x, y)));
    ASSERT_NE(MakeUnit(kHero, C3Vector(x, y, Ground(x, y)), 0.0f, true), nullptr);
    CGTaxiMap::SetupMap(kMaster, 1, 0x3, 0x1F);
    ASSERT_EQ(CGTaxiMap::m_nodes.size(), 3u);
    CGWorldMap::InitializeGame();
    WorldMapRegisterScriptFunctions();
    Rec().bindings.clear();
    // The script states have no pcall: a call that raises its error leaves
    // "error" in the result.
    struct Case {
        const char* call;  // %s: the number
        const char* expected;
    };
    const Case cases[] = {
        {"GetMapLandmarkInfo(%s)", "nil:0"},
        {"GetMapOverlayInfo(%s)", "nil:0"},
        {"GetMapZones(%s)", "nil:nil"},
        {"(function(v) SetMapZoom(v) return GetCurrentMapContinent(), GetCurrentMapZone() end)(%s)", "0:0"},
        {"(function(v) SetMapZoom(1, v) return GetCurrentMapContinent(), GetCurrentMapZone() end)(%s)", "0:0"},
        {"GetWorldLocMapPosition(%s, 16900, 16100)", "0:0"},
        {"TaxiNodeName(%s)", "error"},
        {"TaxiNodePosition(%s)", "error"},
        {"TaxiNodeCost(%s)", "error"},
        {"TaxiNodeGetType(%s)", "error"},
        {"TakeTaxiNode(%s)", "nil:nil"},
    };
    lua_State* L = FrameScript_GetContext();
    for (const char* number : {"0/0", "1e10", "1e300", "-1e300", "0", "-1"}) {
        for (const Case& c : cases) {
            char call[256];
            std::snprintf(call, sizeof call, c.call, number);
            const std::string script =
                std::string("result = 'error' local a, b = ") + call + " result = tostring(a) .. ':' .. tostring(b)";
            FrameScript_Execute(script.c_str(), "test");
            lua_getglobal(L, "result");
            const std::string result = lua_tostring(L, -1) != nullptr ? lua_tostring(L, -1) : "nil";
            lua_pop(L, 1);
            EXPECT_EQ(result, c.expected) << call;
        }
    }
    EXPECT_TRUE(Rec().bindings.empty()) << "no flight was asked for";
    WorldMapUnregisterScriptFunctions();
    CGWorldMap::SetMap(-1, -1);
    CGWorldMap::ShutdownGame();
}

}  // namespace
