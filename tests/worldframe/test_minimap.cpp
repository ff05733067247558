// The minimap over the fixture map: the tile names read from the
// translation file, the 2 x 2 block of tiles around the player drawn inside
// the minimap frame with the player's own tile under its centre, a point of
// interest drawn at its place, blips of staged units, the zoom and the ping
// (also through the frame's script methods), and the conversions between
// world positions and minimap points.

#include "WorldFrameFixture.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "db/DbTestUtil.h"
#include "ui/Coordinate.h"
#include "ui/FrameXML.h"
#include "ui/SimpleRegions.h"
#include "ui/XMLTree.h"
#include "tools/mapwrite/MinimapWriter.h"
#include "tools/mdlwrite/MdlWriter.h"
#include "worldframe/maps/WorldMap.h"

using namespace wftest;

namespace {

constexpr uint64_t kPet = 0xF140000000000611ull;
constexpr uint64_t kWolf = 0xF130000000000612ull;
constexpr uint64_t kCarcass = 0xF130000000000613ull;

// The player's tile (1, 1) is green; its neighbours red (0, 0), blue (1, 0)
// and white (0, 1).
const struct {
    int32_t x, y;
    const char* stored;
    uint32_t colour;
} kTiles[] = {
    {0, 0, "c0ffee01.ztx", 0xFFFF0000u},
    {1, 0, "c0ffee02.ztx", 0xFF0000FFu},
    {1, 1, "Fixture\\c0ffee03.ztx", 0xFF00FF00u},
    {0, 1, "c0ffee04.ztx", 0xFFFFFFFFu},
};

const struct {
    const char* plain;
    const char* stored;
    uint32_t colour;
} kRooms[] = {
    {"wmo\\Fixture\\Hall_001_00_00.ztx", "f00d0001.ztx", 0xFF00FFFFu},
    {"wmo\\Fixture\\Hall_002_00_00.ztx", "f00d0002.ztx", 0xFFFF8000u},
};

bool Near(uint32_t pixel, uint32_t colour) {
    for (int shift : {0, 8, 16}) {
        if (std::abs(int((pixel >> shift) & 0xFF) - int((colour >> shift) & 0xFF)) > 40) {
            return false;
        }
    }
    return true;
}

void WriteSolid(const std::string& path, uint32_t colour, uint32_t size = 32) {
    ZtxImage image;
    image.width = image.height = size;
    image.argb.assign(size_t(size) * size, colour);
    ZtxWriteOptions options;
    options.compression = 1;
    options.alphaDepth = 8;
    options.pixelFormat = 8;
    options.mips = size > 32;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(WriteFileBytes(path, ZtxWrite(image, options)));
}

class MinimapTest : public WorldFrameSuite {
protected:
    static void SetUpTestSuite() {
        WorldFrameSuite::SetUpTestSuite();
        std::string names = "dir: Fixture\n";
        for (const auto& tile : kTiles) {
            char line[128];
            std::snprintf(line, sizeof line, "fixture\\map%d_%d.ztx\t%s\r\n", tile.x, tile.y, tile.stored);
            names += line;
            std::string stored = tile.stored;
            std::replace(stored.begin(), stored.end(), '\\', '/');
            WriteSolid(DataPath("Textures/Minimap/" + stored), tile.colour);
        }
        names += "Fixture\\map9_9.ztx\t..\\..\\Interface\\secret.ztx\n";
        // The building's two rooms: the hall (group 1) cyan, the side room
        // (group 2) orange, one picture each.
        for (const auto& room : kRooms) {
            names += std::string(room.plain) + "\t" + room.stored + "\n";
            WriteSolid(DataPath(std::string("Textures/Minimap/") + room.stored), room.colour);
        }
        ASSERT_TRUE(WriteFileBytes(DataPath("Textures/Minimap/md5translate.txt"),
                                   std::vector<uint8_t>(names.begin(), names.end())));
        WriteSolid(DataPath("Textures/MinimapMask.ztx"), 0xFFFFFFFFu);
        // The arrow models: a flat triangle with the four arrow sequences.
        std::filesystem::create_directories(DataPath("Interface/Minimap"));
        for (const char* file : {"TestArrow.mdx", "TestPlayer.mdx"}) {
            MDLDATA model;
            std::string error;
            ASSERT_TRUE(MdlDescParse("version 800\nmodel Arrow\nbounds 1 -1 -1 0 1 1 0\n"
                                     "sequence GroupArrow 0 1000\nsequence CorpseArrow 1000 2000\n"
                                     "sequence GuideArrow 2000 3000\nsequence Arrow 3000 4000\n"
                                     "texture 0 - 0\nmaterial 0\nlayer filter=0 texture=0\n"
                                     "geoset material=0 radius=1 min=-1,-1,0 max=1,1,0\n"
                                     "vertex 0 1 0 uv=0,0 b=0,0,0,0\nvertex -1 -1 0 uv=1,0 b=0,0,0,0\n"
                                     "vertex 1 -1 0 uv=0,1 b=0,0,0,0\nbatch 3 0 1 2\nbone Root geoset=0\n"
                                     "pivot 0 0 0\n",
                                     &model, &error))
                << error;
            const std::vector<uint8_t> bytes = MdlWriteBinary(model);
            ASSERT_TRUE(WriteFileBytes(DataPath(std::string("Interface/Minimap/") + file), bytes));
        }
        // Every atlas cell of the icons magenta, of the blips yellow.
        WriteSolid(DataPath("Interface/Minimap/POIIcons.ztx"), 0xFFFF00FFu, 128);
        WriteSolid(DataPath("Interface/Minimap/ObjectIcons.ztx"), 0xFFFFFF00u, 128);
        QFile::RebuildHash();
    }

    void SetUp() override {
        WorldFrameSuite::SetUp();
        MapRec map{};
        map.m_ID = 1;
        map.m_Directory = "Fixture";
        Reload(g_mapDB, {map});
        MINIMAPIMPORTS imports;
        imports.canTrack = [](const CGObject_C* object) { return object->GetGUID() == kWolf; };
        MinimapSetImports(&imports);
        m_minimap = new CGMinimapFrame(nullptr);
        m_minimap->SetFrameStrata(FRAME_STRATA_MEDIUM);
        m_minimap->SetWidth(0.108f);
        m_minimap->SetHeight(0.108f);
        m_minimap->SetPoint(FRAMEPOINT_TOPRIGHT, CSimpleTop::s_instance, FRAMEPOINT_TOPRIGHT, -0.02f, -0.02f, 1);
        m_minimap->Show();
        CLayoutFrame::ResizeAllPending();
    }
    void TearDown() override {
        CGMinimapFrame::Shutdown();
        delete m_minimap;
        MinimapSetImports(nullptr);
        WorldFrameSuite::TearDown();
        g_mapDB.Free();
    }

    // The frame's pixel at a fraction of the minimap (x right, y up).
    uint32_t MinimapPixel(const std::vector<uint32_t>& image, float fx, float fy) const {
        CRect rect;
        m_minimap->GetRect(&rect);
        const float x = (rect.minx + fx * (rect.maxx - rect.minx)) / NDCToDDCWidth(1.0f);
        const float y = (rect.miny + fy * (rect.maxy - rect.miny)) / NDCToDDCHeight(1.0f);
        return image[size_t(int((1.0f - y) * kH)) * kW + size_t(int(x * kW))];
    }

    void Enter(const C3Vector& at) {
        LoadAround(at);
        ASSERT_NE(MakeUnit(kHero, at, 0.0f, true), nullptr);
        CGMinimapFrame::Initialize(1);
        Step(0);  // the first draw asks for the block's tiles
        // The tiles decode on the texture loader's thread: wait for them in
        // time, not in a count of passes, which a busy machine outruns.
        for (int i = 0; i < 5000 && !TextureAllLoaded(); ++i) {
            Step(0);
            AsyncFileReadWaitAll();
            usleep(1000);
        }
        Step(20);
        Step(20);
    }

    // The minimap made from its XML, with its tooltip frame and the arrow
    // models given by the XML's attributes: the fixture's own minimap goes.
    // The XML's frame kinds are registered for the test only.
    CSimpleFrame* LoadXmlMinimap() {
        delete m_minimap;
        m_minimap = nullptr;
        FrameXML_RegisterDefault();
        MinimapFrameRegisterFactory();
        SimpleRegionsInitialize();
        const char xml[] =
            "<Ui><Frame name=\"TipMapTooltip\" hidden=\"true\"><Size><AbsDimension x=\"100\" y=\"20\"/></Size>"
            "<Layers><Layer level=\"ARTWORK\"><FontString name=\"TipMapTooltipText\" "
            "font=\"Fonts\\DejaVuSans.ttf\"><FontHeight><AbsValue val=\"12\"/></FontHeight>"
            "<Color r=\"1\" g=\"0.82\" b=\"0\"/></FontString></Layer></Layers></Frame>"
            "<Minimap name=\"TipMap\" enableMouse=\"true\" minimapArrowModel=\"Interface\\Minimap\\TestArrow.mdx\" "
            "minimapPlayerModel=\"Interface\\Minimap\\TestPlayer.mdx\"><Size><AbsDimension x=\"108\" y=\"108\"/>"
            "</Size><Anchors><Anchor point=\"TOPRIGHT\"><Offset><AbsDimension x=\"-20\" y=\"-20\"/></Offset>"
            "</Anchor></Anchors></Minimap></Ui>";
        XMLTree* tree = XMLTree_Load(xml, uint32_t(std::strlen(xml)));
        EXPECT_NE(tree, nullptr);
        CStatus status;
        std::vector<CSimpleFrame*> frames;
        for (const XMLNode* n = tree != nullptr ? XMLTree_GetRoot(tree)->GetChild() : nullptr; n; n = n->GetSibling()) {
            frames.push_back(FrameXML_CreateFrame(n, nullptr, &status));
        }
        if (tree != nullptr) {
            XMLTree_Free(tree);
        }
        EXPECT_EQ(frames.size(), 2u);
        m_minimap = frames.size() == 2 ? dynamic_cast<CGMinimapFrame*>(frames[1]) : nullptr;
        if (m_minimap != nullptr) {
            m_minimap->Show();
        }
        CLayoutFrame::ResizeAllPending();
        return frames.empty() ? nullptr : frames[0];
    }
    void UnloadXmlMinimap(CSimpleFrame* tooltip) {
        delete tooltip;
        SimpleRegionsShutdown();
        FrameXML_ClearFactories();
    }

    CGMinimapFrame* m_minimap = nullptr;
};

// Which colour wins a pixel: 'r', 'g', 'b', 'w' (all high) or '?'.
char Hue(uint32_t p) {
    const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
    if (r > 100 && g > 100 && b > 100 && std::abs(r - g) < 60 && std::abs(g - b) < 60) {
        return 'w';
    }
    if (r > g + 60 && r > b + 60) {
        return 'r';
    }
    if (g > r + 60 && g > b + 60) {
        return 'g';
    }
    if (b > r + 60 && b > g + 60) {
        return 'b';
    }
    return '?';
}

TEST_F(MinimapTest, TilesAroundThePlayerAndAPointOfInterestAtItsPlace) {
    const float x = 16440.0f, y = 16520.0f;
    Enter(C3Vector(x, y, Ground(x, y)));
    ASSERT_TRUE(CGMinimapFrame::IsInitialized());

    // The block of the four tiles, with the player's tile lower right.
    MINIMAPAREA upperLeft, lowerRight;
    MinimapCurrentArea(&upperLeft, &lowerRight);
    EXPECT_EQ(upperLeft, (MINIMAPAREA{0, 0}));
    EXPECT_EQ(lowerRight, (MINIMAPAREA{1, 1}));
    EXPECT_NEAR(m_minimap->CentrePoint().x, (17066.666f - y) / 1066.6666f, 1e-4f);
    EXPECT_NEAR(m_minimap->CentrePoint().y, (17066.666f - x) / 1066.6666f, 1e-4f);
    EXPECT_NEAR(m_minimap->Radius(), 4.0f * 33.333332f / 1066.6666f, 1e-5f);

    // The four tiles may still be on their way when the loader first says
    // it is idle (their reads start with the draws): frames go on, in time,
    // until every tile shows.
    std::vector<uint32_t> image;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto shown = [&] {
        for (auto [fx, fy] : {std::pair{0.55f, 0.45f}, {0.85f, 0.15f}, {0.1f, 0.97f}, {0.9f, 0.97f}, {0.1f, 0.5f}}) {
            if (Hue(MinimapPixel(image, fx, fy)) == '?') {
                return false;
            }
        }
        return true;
    };
    for (;;) {
        image = Capture();
        if (shown() || std::chrono::steady_clock::now() > limit) {
            break;
        }
        AsyncFileReadWaitAll();
        usleep(1000);
        Step(0);
    }
    Dump("minimap", image);
    // The view covers x 0.39 to 0.64 and y 0.46 to 0.71 of the block: its
    // centre and lower right lie in the player's tile, its top left corner in
    // tile (0, 0), its top right in (1, 0), its left in (0, 1).
    EXPECT_EQ(Hue(MinimapPixel(image, 0.55f, 0.45f)), 'g') << std::hex << MinimapPixel(image, 0.55f, 0.45f);
    EXPECT_EQ(Hue(MinimapPixel(image, 0.85f, 0.15f)), 'g');
    EXPECT_EQ(Hue(MinimapPixel(image, 0.1f, 0.97f)), 'r');
    EXPECT_EQ(Hue(MinimapPixel(image, 0.9f, 0.97f)), 'b');
    EXPECT_EQ(Hue(MinimapPixel(image, 0.1f, 0.5f)), 'w');

    // A point of interest 40 units north and 20 west of the player.
    MinimapSetCorpsePOI(x + 40.0f, y + 20.0f, "Corpse");
    Step(20);
    ASSERT_EQ(m_minimap->Icons().size(), 1u);
    const POIINFO& icon = m_minimap->Icons()[0];
    EXPECT_EQ(icon.name, "Corpse");
    const float h = 0.054f, r = MinimapGetWorldRadius();
    EXPECT_NEAR(icon.position.x, h - 20.0f * h / r, 1e-5f) << "west is left";
    EXPECT_NEAR(icon.position.y, h + 40.0f * h / r, 1e-5f) << "north is up";
    const std::vector<uint32_t> marked = Capture();
    const float fx = icon.position.x / 0.108f, fy = icon.position.y / 0.108f;
    EXPECT_EQ(MinimapPixel(marked, fx, fy) & 0xFFFFFF, 0xFF00FFu) << std::hex << MinimapPixel(marked, fx, fy);
    EXPECT_EQ(Hue(MinimapPixel(marked, fx + 0.15f, fy)), 'g') << "the icon is small";

    // The tile pictures take the texture layer's global filter.
    QUADDATA* quads = MinimapQuads();
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(quads[i].texture, nullptr);
        const CTexture* tile = TextureObject(quads[i].texture);
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->gxTexFlags.Filter(), GxTex_LinearMipNearest) << "the global mode, not the call's own";
    }

    // Crossing into the next tile row keeps the pictures it already has.
    HTEXTURE__* green = quads[2].texture;
    ASSERT_NE(green, nullptr);
    MINIMAPAREA next{1, 1};
    SetupTextureHandles(MINIMAPAREA{1, 0}, false, quads);
    EXPECT_EQ(quads[3].texture, green) << "tile (1, 1) moved to the lower left quadrant";
    EXPECT_EQ(quads[3].area, next);
}

// Made ready ahead of its first draw, as the client makes it before the
// first frame of a world, the minimap has asked for the tiles about the
// player: once the reads are in, the first frame it draws shows them all.
TEST_F(MinimapTest, PreparedAheadTheFirstDrawShowsTheTiles) {
    const float x = 16440.0f, y = 16520.0f;
    LoadAround(C3Vector(x, y, Ground(x, y)));
    ASSERT_NE(MakeUnit(kHero, C3Vector(x, y, Ground(x, y)), 0.0f, true), nullptr);
    CGMinimapFrame::Initialize(1);
    AsyncFileReadWaitAll();
    CGMinimapFrame::PrepareTiles();
    AsyncFileReadWaitAll();
    Step(0);
    const std::vector<uint32_t> image = Capture();
    const struct {
        float fx, fy;
        char hue;
    } tiles[] = {{0.55f, 0.45f, 'g'}, {0.1f, 0.97f, 'r'}, {0.9f, 0.97f, 'b'}, {0.1f, 0.5f, 'w'}};
    for (const auto& t : tiles) {
        EXPECT_EQ(Hue(MinimapPixel(image, t.fx, t.fy)), t.hue)
            << t.fx << ", " << t.fy << ": " << std::hex << MinimapPixel(image, t.fx, t.fy);
    }
}

// Inside the fixture building's hall the minimap shows the building's own
// pictures: the hall under the player, the side room (another group, higher
// up than the player's feet) over the hall's picture where they overlap,
// nothing beyond the building, world +x up and +y left as outdoors.
TEST_F(MinimapTest, InsideTheHallItsRoomsAroundThePlayer) {
    const C3Vector hall(16155.0f, 16995.0f, 39.05f);
    Enter(hall);
    CGUnit_C* hero = static_cast<CGUnit_C*>(OBJECT_PTR(kHero));
    ASSERT_NE(hero, nullptr);
    ASSERT_TRUE(CWorld::QueryObjectInside(hero->m_worldObject));
    EXPECT_TRUE(MinimapInside());
    EXPECT_STREQ(MinimapMapObjName(), "wmo\\Fixture\\Hall");
    MinimapSetZoom(5);  // the indoor level: 25 units of radius
    EXPECT_EQ(MinimapGetZoom(), 5u);
    EXPECT_NEAR(MinimapGetViewRadius(), 25.0f, 1e-4f);

    const float r = 25.0f, away = 8.0f / (2.0f * r);
    std::vector<uint32_t> image;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        Step(0);
        image = Capture();
        if (Near(MinimapPixel(image, 0.5f, 0.5f), kRooms[0].colour) &&
            Near(MinimapPixel(image, 0.5f, 0.5f + away), kRooms[1].colour)) {
            break;
        }
        if (std::chrono::steady_clock::now() > limit) {
            break;
        }
        AsyncFileReadWaitAll();
        usleep(1000);
    }
    Dump("minimap-inside", image);
    EXPECT_TRUE(MinimapInteriorBox().b.x == 16150.0f && MinimapInteriorBox().b.y == 16975.0f) << "25-unit cells";
    EXPECT_TRUE(Near(MinimapPixel(image, 0.5f, 0.5f), kRooms[0].colour))
        << std::hex << MinimapPixel(image, 0.5f, 0.5f) << " the hall under the player";
    EXPECT_TRUE(Near(MinimapPixel(image, 0.5f, 0.5f + away), kRooms[1].colour))
        << std::hex << MinimapPixel(image, 0.5f, 0.5f + away) << " the side room 8 units north";
    EXPECT_TRUE(Near(MinimapPixel(image, 0.5f - away, 0.5f), kRooms[0].colour))
        << std::hex << MinimapPixel(image, 0.5f - away, 0.5f) << " the hall's picture 8 units west";
    EXPECT_TRUE(Near(MinimapPixel(image, 0.5f, 0.5f - away), 0xFF000000u))
        << std::hex << MinimapPixel(image, 0.5f, 0.5f - away) << " the porch has no picture";
    EXPECT_TRUE(Near(MinimapPixel(image, 0.5f + away, 0.5f), 0xFF000000u))
        << std::hex << MinimapPixel(image, 0.5f + away, 0.5f) << " outside the building's east wall";
    // The rooms' pictures take the texture layer's global filter.
    uint32_t pictures = 0;
    for (uint32_t i = 0; i < MAX_QUADDATA; ++i) {
        const QUADDATA& quad = MinimapQuads()[i];
        if ((quad.flags & QUADDATA::IN_USE) && quad.texture != nullptr) {
            EXPECT_EQ(TextureObject(quad.texture)->gxTexFlags.Filter(), GxTex_LinearMipNearest) << i;
            ++pictures;
        }
    }
    EXPECT_GT(pictures, 0u);
}

TEST_F(MinimapTest, BlipsOfStagedUnitsAtTheirPlaces) {
    const float x = 16440.0f, y = 16520.0f;
    Enter(C3Vector(x, y, Ground(x, y)));
    auto stage = [&](uint64_t guid, float dx, float dy, uint32_t health, uint64_t summoner) {
        objwrite::UpdateWriter w;
        objwrite::Movement m;
        m.x = x + dx;
        m.y = y + dy;
        m.z = Ground(m.x, m.y);
        std::vector<objwrite::Field> fields = {{"UNIT_FIELD_HEALTH", health}, {"UNIT_FIELD_MAXHEALTH", 100}};
        if (summoner != 0) {
            fields.push_back({"UNIT_FIELD_SUMMONEDBY", uint32_t(summoner)});
        }
        w.Create(3, guid, m, objwrite::Base(guid, 9, fields));
        const objwrite::Bytes body = w.Update();
        CDataStore store(body.data(), uint32_t(body.size()));
        ObjectUpdateHandler(nullptr, 169, Now(), &store);
    };
    stage(kPet, 10.0f, 0.0f, 50, kHero);
    stage(kWolf, -30.0f, 25.0f, 80, 0);
    stage(kCarcass, 5.0f, 5.0f, 0, 0);  // dead: never a blip
    Step(1100);
    const float r = MinimapGetViewRadius();
    ASSERT_EQ(m_minimap->Blips(BLIP_OWN_PET).size(), 1u);
    ASSERT_EQ(m_minimap->Blips(BLIP_TRACKED_UNIT).size(), 1u);
    EXPECT_EQ(m_minimap->Blips(BLIP_TRACKED_UNIT)[0].guid, kWolf);
    const C2Vector wolf = m_minimap->Blips(BLIP_TRACKED_UNIT)[0].position;
    EXPECT_NEAR(wolf.x, 0.054f - 25.0f * 0.054f / r, 1e-4f);
    EXPECT_NEAR(wolf.y, 0.054f - 30.0f * 0.054f / r, 1e-4f);
    size_t all = 0;
    for (uint32_t c = 0; c < NUM_BLIPCATEGORIES; ++c) {
        for (const OBJINFO& blip : m_minimap->Blips(c)) {
            EXPECT_NE(blip.guid, kCarcass);
            ++all;
        }
    }
    EXPECT_EQ(all, 2u);
    const std::vector<uint32_t> image = Capture();
    EXPECT_EQ(Hue(MinimapPixel(image, wolf.x / 0.108f, wolf.y / 0.108f)), '?') << "a yellow blip";
    EXPECT_EQ(MinimapPixel(image, wolf.x / 0.108f, wolf.y / 0.108f) & 0xFFFFFF, 0xFFFF00u);
}

// The rim arrows: of the far points within reach the three most important,
// the nearer between equals; none beyond reach but the corpse, which takes
// a place at any distance. A party member inside the minimap is a blip, one
// outside it an arrow.
TEST_F(MinimapTest, DistantPointsAndPartyMembersGetArrowsOrBlips) {
    const float x = 16440.0f, y = 16520.0f;
    auto poi = [](int32_t id, int32_t importance, float px, float py, const char* name) {
        AreaPOIRec r{};
        r.m_ID = id;
        r.m_Importance = importance;
        r.m_X = px;
        r.m_Y = py;
        r.m_ContinentID = 1;
        r.m_Flags = 0x1;
        r.m_Name.m_text[0] = name;
        return r;
    };
    // Rows are taken from the last to the first: F, E, D, C, B, A.
    Reload(g_areaPOIDB, {poi(1, 3, x + 200.0f, y, "A"), poi(2, 1, x, y + 300.0f, "B"), poi(3, 1, x - 500.0f, y, "C"),
                         poi(4, 2, x, y - 400.0f, "D"), poi(5, 2, x + 250.0f, y, "E"),
                         poi(6, 0, x + 800.0f, y, "F")});
    static uint64_t s_members[4];
    s_members[0] = kWolf;
    s_members[1] = kPet;
    MINIMAPIMPORTS imports;
    imports.partyMember = [](uint32_t i) -> uint64_t { return i < 4 ? s_members[i] : 0; };
    MinimapSetImports(&imports);
    Enter(C3Vector(x, y, Ground(x, y)));
    auto names = [&] {
        std::vector<std::string> out;
        for (const POIDIRECTIONDATA& d : m_minimap->DistantPOI()) {
            out.push_back(d.name);
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"B", "C", "E"}));
    for (const POIDIRECTIONDATA& d : m_minimap->DistantPOI()) {
        EXPECT_EQ(d.kind, -2);
        if (std::string(d.name) == "E") {
            EXPECT_NEAR(d.facing, 0.0f, 1e-4f) << "north";
        }
        if (std::string(d.name) == "B") {
            EXPECT_NEAR(d.facing, 1.5707964f, 1e-4f) << "west";
        }
    }
    MinimapSetCorpsePOI(x - 3000.0f, y, "Corpse");
    Step(20);
    EXPECT_EQ(names(), (std::vector<std::string>{"B", "C", "Corpse"})) << "the corpse at any distance";
    for (const POIDIRECTIONDATA& d : m_minimap->DistantPOI()) {
        EXPECT_EQ(d.dynamic, std::string(d.name) == "Corpse" ? 1 : 0);
    }

    // The first member near (a blip of category 4), the second far (an arrow).
    objwrite::UpdateWriter w;
    for (auto [guid, dx] : {std::pair{kWolf, 30.0f}, std::pair{kPet, 400.0f}}) {
        objwrite::Movement m;
        m.x = x + dx;
        m.y = y;
        m.z = Ground(m.x, m.y);
        w.Create(3, guid, m, objwrite::Base(guid, 9, {{"UNIT_FIELD_HEALTH", 10}, {"UNIT_FIELD_MAXHEALTH", 10}}));
    }
    const objwrite::Bytes body = w.Update();
    CDataStore store(body.data(), uint32_t(body.size()));
    ObjectUpdateHandler(nullptr, 169, Now(), &store);
    Step(1100);
    EXPECT_EQ(m_minimap->PartyMember(0).blip, 1);
    EXPECT_EQ(m_minimap->PartyMember(0).arrow, 0);
    EXPECT_EQ(m_minimap->PartyMember(1).arrow, 1);
    EXPECT_NEAR(m_minimap->PartyMember(1).facing, 0.0f, 1e-4f);
    EXPECT_EQ(m_minimap->PartyMember(2).blip + m_minimap->PartyMember(2).arrow, 0) << "an empty slot";
    ASSERT_EQ(m_minimap->Blips(BLIP_PARTY_MEMBER).size(), 1u);
    EXPECT_EQ(m_minimap->Blips(BLIP_PARTY_MEMBER)[0].guid, kWolf);

    // The gossip marker: an arrow of its own kind for eight minutes, gone
    // indoors once the player is within 10 units of it.
    const uint32_t setAt = OsGetTime();
    MinimapSetDynamicPOI(DYNAMIC_POI_GOSSIP, 0, x + 600.0f, y, 4, -5, "Marker");
    EXPECT_NEAR(double(MinimapGossipExpiry()), double(setAt + 480u), 1.0);
    Step(20);
    bool marked = false;
    for (const POIDIRECTIONDATA& d : m_minimap->DistantPOI()) {
        if (std::string(d.name) == "Marker") {
            marked = true;
            EXPECT_EQ(d.kind, int32_t(DYNAMIC_POI_GOSSIP));
            EXPECT_EQ(d.dynamic, 1);
        }
    }
    EXPECT_TRUE(marked) << "the most important far point";
    MinimapSetDynamicPOI(DYNAMIC_POI_GOSSIP, 0, x + 9.9f, y, 4, -5, "Marker");
    MinimapGossipProximity();
    EXPECT_EQ(MinimapDynamicPOI(DYNAMIC_POI_GOSSIP).x, 0.0f) << "within 10 units";
    EXPECT_EQ(MinimapGossipExpiry(), 0u);
    MinimapSetDynamicPOI(DYNAMIC_POI_GOSSIP, 0, x + 10.1f, y, 4, -5, "Marker");
    MinimapGossipProximity();
    EXPECT_NE(MinimapDynamicPOI(DYNAMIC_POI_GOSSIP).x, 0.0f) << "beyond 10 units";

    // Points drawn as icons are those within 0.8 of the minimap's radius.
    const float r = MinimapGetViewRadius();
    for (auto [fraction, icon] : {std::pair{0.79f, true}, std::pair{0.81f, false}}) {
        SCOPED_TRACE(fraction);
        MinimapSetDynamicPOI(DYNAMIC_POI_QUEST, 0x2, x + fraction * r, y, 5, 0, "Near");
        int32_t changed = 0;
        const std::vector<const MINIMAPPOI*>& icons = MinimapGetPOI(&changed);
        EXPECT_EQ(icons.size(), icon ? 1u : 0u);
    }
    MinimapSetQuestPOI(x + 0.5f * r, y, 0, "Quest");
    EXPECT_EQ(MinimapDynamicPOI(DYNAMIC_POI_QUEST).icon, 5u) << "the quest's icon";
    MinimapSetCorpsePOI(x, y + 0.5f * r, "Corpse");
    EXPECT_EQ(MinimapDynamicPOI(DYNAMIC_POI_CORPSE).icon, 7u);
    EXPECT_EQ(MinimapDynamicPOI(DYNAMIC_POI_CORPSE).importance, -1);
    g_areaPOIDB.Free();
}

// The minimap made from its XML finds its tooltip; the cursor over a point
// of interest's icon shows its name there, empty ground or leaving the
// frame hides it.
TEST_F(MinimapTest, TheTooltipNamesTheIconUnderTheCursor) {
    CSimpleFrame* tooltip = LoadXmlMinimap();
    ASSERT_NE(m_minimap, nullptr);
    ASSERT_NE(m_minimap->m_tooltip, nullptr);
    ASSERT_NE(m_minimap->m_tooltipText, nullptr);

    const float x = 16440.0f, y = 16520.0f;
    Enter(C3Vector(x, y, Ground(x, y)));
    MinimapSetCorpsePOI(x + 40.0f, y + 20.0f, "Corpse");
    Step(20);
    ASSERT_EQ(m_minimap->Icons().size(), 1u);
    CRect rect;
    ASSERT_TRUE(m_minimap->GetRect(&rect));
    auto track = [&](float fx, float fy) {
        CMouseEvent event;
        event.data.x = fx;
        event.data.y = fy;
        return m_minimap->OnLayerTrackUpdate(event);
    };
    const C2Vector at = m_minimap->Icons()[0].position;
    EXPECT_EQ(track(rect.minx + at.x + 0.002f, rect.miny + at.y - 0.002f), 1);
    EXPECT_TRUE(m_minimap->m_tooltip->IsShown());
    EXPECT_STREQ(m_minimap->m_tooltipText->GetText(), "Corpse");
    EXPECT_EQ(track(rect.minx + 0.5f * (rect.maxx - rect.minx), rect.miny + 0.2f * (rect.maxy - rect.miny)), 1);
    EXPECT_FALSE(m_minimap->m_tooltip->IsShown()) << "empty ground";
    track(rect.minx + at.x, rect.miny + at.y);
    EXPECT_TRUE(m_minimap->m_tooltip->IsShown());
    m_minimap->OnLayerCursorExit(0);
    EXPECT_FALSE(m_minimap->m_tooltip->IsShown()) << "the cursor left the frame";
    UnloadXmlMinimap(tooltip);
}

// The arrows the XML's models make: a distant point's arrow shows and sits
// on the rim circle towards the point, a far party member's too, and the
// player's arrow turns with the player.
TEST_F(MinimapTest, RimArrowsAndThePlayersArrow) {
    const float x = 16440.0f, y = 16520.0f;
    AreaPOIRec far{};
    far.m_ID = 9;
    far.m_X = x;
    far.m_Y = y + 300.0f;  // west
    far.m_ContinentID = 1;
    far.m_Flags = 0x1;
    far.m_Name.m_text[0] = "Far Tower";
    Reload(g_areaPOIDB, {far});
    static uint64_t s_members[4];
    s_members[0] = kWolf;
    MINIMAPIMPORTS imports;
    imports.partyMember = [](uint32_t i) -> uint64_t { return i < 4 ? s_members[i] : 0; };
    MinimapSetImports(&imports);
    CSimpleFrame* tooltip = LoadXmlMinimap();
    ASSERT_NE(m_minimap, nullptr);
    ASSERT_NE(m_minimap->m_distantArrows[0], nullptr);
    ASSERT_NE(m_minimap->m_playerArrow, nullptr);
    EXPECT_NE(m_minimap->m_distantArrows[0]->GetModel(), nullptr);
    EXPECT_NE(m_minimap->m_playerArrow->GetModel(), nullptr);
    Enter(C3Vector(x, y, Ground(x, y)));
    objwrite::UpdateWriter w;
    objwrite::Movement m;
    m.x = x - 400.0f;  // south, beyond the minimap
    m.y = y;
    m.z = Ground(m.x, m.y);
    w.Create(3, kWolf, m, objwrite::Base(kWolf, 9, {{"UNIT_FIELD_HEALTH", 10}, {"UNIT_FIELD_MAXHEALTH", 10}}));
    const objwrite::Bytes body = w.Update();
    CDataStore store(body.data(), uint32_t(body.size()));
    ObjectUpdateHandler(nullptr, 169, Now(), &store);
    Step(20);

    ASSERT_EQ(m_minimap->DistantPOI().size(), 1u);
    CSimpleModel* arrow = m_minimap->m_distantArrows[0];
    EXPECT_TRUE(arrow->IsShown());
    EXPECT_FALSE(m_minimap->m_distantArrows[1]->IsShown());
    const float a = 1.5707964f;  // west
    EXPECT_NEAR(arrow->GetFacing(), a, 1e-4f);
    EXPECT_NEAR(arrow->GetPosition().x, 0.048f - 0.0456f, 1e-4f) << "on the left of the rim";
    EXPECT_NEAR(arrow->GetPosition().y, 0.048f, 1e-4f);
    CSimpleModel* member = m_minimap->m_partyArrows[0];
    EXPECT_TRUE(member->IsShown());
    EXPECT_NEAR(std::fabs(member->GetFacing()), 3.1415927f, 1e-4f) << "south";
    EXPECT_NEAR(member->GetPosition().y, 0.048f - 0.0456f, 1e-4f) << "at the bottom of the rim";
    EXPECT_FALSE(m_minimap->m_partyArrows[1]->IsShown());

    CGUnit_C* hero = static_cast<CGUnit_C*>(OBJECT_PTR(kHero));
    ASSERT_NE(hero, nullptr);
    EXPECT_NEAR(m_minimap->m_playerArrow->GetFacing(), hero->GetFacing(), 1e-5f);

    // The cursor on an arrow names its point or its party member; the
    // member's tooltip goes when its arrow does.
    CRect rect;
    ASSERT_TRUE(m_minimap->GetRect(&rect));
    auto hover = [&](const CSimpleModel* model) {
        const float s = m_minimap->GetLayoutScale();
        CMouseEvent event;
        event.data.x = rect.minx + s * model->GetPosition().x + 0.0075f;
        event.data.y = rect.miny + s * model->GetPosition().y + 0.0085f;
        // The interface's own cursor there too, for the moves it replays.
        CSimpleTop::s_instance->m_lastMouseEvent.x = event.data.x / NDCToDDCWidth(1.0f);
        CSimpleTop::s_instance->m_lastMouseEvent.y = event.data.y / NDCToDDCHeight(1.0f);
        return m_minimap->OnLayerTrackUpdate(event);
    };
    EXPECT_EQ(hover(arrow), 1);
    EXPECT_TRUE(m_minimap->m_tooltip->IsShown());
    EXPECT_STREQ(m_minimap->m_tooltipText->GetText(), "Far Tower");
    hover(member);
    EXPECT_TRUE(m_minimap->m_tooltip->IsShown());
    EXPECT_STREQ(m_minimap->m_tooltipText->GetText(), m_minimap->PartyMember(0).name);
    EXPECT_STRNE(m_minimap->m_tooltipText->GetText(), "Far Tower");
    Step(20);
    EXPECT_TRUE(m_minimap->m_tooltip->IsShown()) << "the arrow stays";
    hover(member);
    s_members[0] = 0;  // out of the party: its arrow goes at the next draw
    Step(20);
    EXPECT_FALSE(member->IsShown());
    EXPECT_FALSE(m_minimap->m_tooltip->IsShown()) << "the tooltip went with its arrow";
    UnloadXmlMinimap(tooltip);
    g_areaPOIDB.Free();
}

// The mask, icon and blip textures are made with the texture layer's global
// filter (their call asks for it, so the filter the call names is replaced):
// with the global mode set to trilinear they are trilinear, all their
// options off and their anisotropy 1.
TEST_F(MinimapTest, TheMaskIconsAndBlipsTakeTheTexturesGlobalFilter) {
    TextureSetFilterMode(GxTex_LinearMipLinear);
    CGMinimapFrame::Initialize(1);
    TextureSetFilterMode(GxTex_LinearMipNearest);
    for (const char* name :
         {"Textures\\MinimapMask.ztx", "Interface\\Minimap\\POIIcons.ztx", "Interface\\Minimap\\ObjectIcons.ztx"}) {
        SCOPED_TRACE(name);
        uint32_t found = 0;
        for (CTexture* t = TextureList().Head(); t != nullptr; t = TextureList().Next(t)) {
            if (strcasecmp(t->name, name) == 0) {
                EXPECT_EQ(t->gxTexFlags.Word(), CGxTexFlags(GxTex_LinearMipLinear, 0, 0, 0, 0, 0, 1).Word());
                ++found;
            }
        }
        EXPECT_EQ(found, 1u);
    }
}

TEST_F(MinimapTest, ZoomAndPing) {
    const float x = 16440.0f, y = 16520.0f;
    Enter(C3Vector(x, y, Ground(x, y)));
    MinimapSetZoom(3);
    EXPECT_EQ(MinimapGetZoom(), 3u);
    EXPECT_NEAR(MinimapGetViewRadius(), 133.33333f, 1e-3f);
    // The game interface registers the zoom's setting.
    CVar* zoom = CVar::Register("minimapZoom", "", 0, "3", nullptr, CATEGORY_DEFAULT, false, nullptr);
    ASSERT_NE(zoom, nullptr);
    MinimapSetZoom(9);
    EXPECT_EQ(MinimapGetZoom(), 5u) << "the deepest level";
    EXPECT_STREQ(zoom->GetString(), "5") << "kept in the setting";
    zoom->Set("2", true, false, false);
    MinimapSetZoom(5);
    EXPECT_STREQ(zoom->GetString(), "2") << "the same level again writes nothing";
    Step(20);
    EXPECT_NEAR(m_minimap->Radius(), 2.0f * 33.333332f / 1066.6666f, 1e-5f) << "the block rebuilt for the zoom";
    MinimapSetZoom(3);
    Step(20);

    // A ping 100 units north at level 3 lies 0.375 of the minimap up.
    CGMinimapFrame::SetPingPosition(kHero, C2Vector(x + 100.0f, y));
    const C2Vector offset = CGMinimapFrame::GetPingOffset();
    EXPECT_NEAR(offset.x, 0.0f, 1e-5f);
    EXPECT_NEAR(offset.y, 0.375f, 1e-5f);
}

// A ping tells the scripts who pinged ("player", or the party member's
// token) and where, as fractions of the minimap right and up of its centre.
TEST_F(MinimapTest, APingTellsTheScriptsWhoPingedAndWhere) {
    const float x = 16440.0f, y = 16520.0f;
    Enter(C3Vector(x, y, Ground(x, y)));
    MinimapSetZoom(3);
    Step(20);
    std::vector<const char*> names(330, "");
    names[329] = "MINIMAP_PING";
    FrameScript_CreateEvents(names.data(), uint32_t(names.size()));
    FrameScript_Object::SetEventScript(m_minimap->m_onEvent, "pingUnit, pingX, pingY = arg1, arg2, arg3", "ping");
    m_minimap->RegisterScriptEvent("MINIMAP_PING");
    static uint64_t s_party[4];
    s_party[0] = 0x0000000000000077ull;
    s_party[1] = 0x0000000000000078ull;
    MINIMAPIMPORTS imports;
    imports.partyMember = [](uint32_t i) -> uint64_t { return i < 4 ? s_party[i] : 0; };
    MinimapSetImports(&imports);
    struct Ping {
        uint64_t who;
        C2Vector at;
        const char* unit;
        float right, up;
    };
    const Ping pings[] = {
        {kHero, C2Vector(x + 100.0f, y), "player", 0.0f, 0.375f},
        {s_party[1], C2Vector(x, y + 100.0f), "party2", -0.375f, 0.0f},
    };
    lua_State* L = FrameScript_GetContext();
    for (const Ping& p : pings) {
        SCOPED_TRACE(p.unit);
        CGMinimapFrame::SetPingPosition(p.who, p.at);
        lua_getglobal(L, "pingUnit");
        lua_getglobal(L, "pingX");
        lua_getglobal(L, "pingY");
        ASSERT_TRUE(lua_isstring(L, -3));
        EXPECT_STREQ(lua_tostring(L, -3), p.unit);
        EXPECT_NEAR(lua_tonumber(L, -2), p.right, 1e-4);
        EXPECT_NEAR(lua_tonumber(L, -1), p.up, 1e-4);
        lua_pop(L, 3);
    }
    m_minimap->UnregisterAllScriptEvents();
    FrameScript_CreateEvents(nullptr, 0);
    MinimapSetImports(nullptr);
}

// The frame's script methods: the zoom, its usage error, and a ping at an
// offset from the centre (in the script's reference pixels) kept as that
// fraction of the minimap, or sent to the party instead.
TEST_F(MinimapTest, ScriptsZoomAndPingThroughTheFramesMethods) {
    const float x = 16440.0f, y = 16520.0f;
    Enter(C3Vector(x, y, Ground(x, y)));
    const uint32_t zoom = MinimapGetZoom();
    CGMinimapFrame::RegisterScriptMethods();
    m_minimap->RegisterScriptObject("TestMinimap");
    FrameScript_Execute("function _ERRORMESSAGE(m) Err = m end", "test");
    const auto global = [](const char* name) {
        const char* value = nullptr;
        return FrameScript_GetVariable(name, &value) ? std::string(value) : std::string("nil");
    };

    const struct {
        const char* script;
        const char* error;
        uint32_t zoom;
    } zooms[] = {
        {"TestMinimap:SetZoom(3)", "nil", 3},    {"TestMinimap:SetZoom('deep')", "Usage: SetZoom(level)", 3},
        {"TestMinimap:SetZoom(250)", "nil", 5},  {"TestMinimap:SetZoom(-4)", "nil", 0},
        {"TestMinimap:SetZoom(2.75)", "nil", 2},
    };
    for (const auto& c : zooms) {
        FrameScript_Execute("Err = nil", "test");
        FrameScript_Execute(c.script, "case");
        EXPECT_EQ(global("Err"), c.error) << c.script;
        EXPECT_EQ(MinimapGetZoom(), c.zoom) << c.script;
    }
    FrameScript_Execute("A = TestMinimap:GetZoom() B = TestMinimap:GetZoomLevels()", "test");
    EXPECT_EQ(global("A") + "," + global("B"), "2,6");

    // Half the frame's width in the script's pixels: the rim, half the
    // minimap from the player.
    const float rim = DDCToNDCWidth(0.5f * m_minimap->GetWidth()) * 1024.0f * CoordinateGetAspectCompensation();
    const struct {
        float across, up;
        float x, y;
    } pings[] = {{rim, 0.0f, 0.5f, 0.0f}, {0.0f, rim, 0.0f, 0.5f}, {-0.5f * rim, 0.0f, -0.25f, 0.0f}};
    for (const auto& c : pings) {
        char script[96];
        std::snprintf(script, sizeof script, "TestMinimap:PingLocation(%.9g, %.9g)", double(c.across), double(c.up));
        FrameScript_Execute(script, "case");
        const C2Vector offset = CGMinimapFrame::GetPingOffset();
        EXPECT_NEAR(offset.x, c.x, 1e-4f) << script;
        EXPECT_NEAR(offset.y, c.y, 1e-4f) << script;
    }
    FrameScript_Execute("TestMinimap:PingLocation()", "test");
    EXPECT_NEAR(CGMinimapFrame::GetPingOffset().x, 0.0f, 1e-5f) << "no offset: the player's own place";
    EXPECT_NEAR(CGMinimapFrame::GetPingOffset().y, 0.0f, 1e-5f);

    // In a party the ping goes to the server; the kept one stays.
    static std::vector<C2Vector> s_sent;
    s_sent.clear();
    MINIMAPIMPORTS imports;
    imports.partyMember = [](uint32_t i) -> uint64_t { return i == 0 ? kPet : 0; };
    imports.sendPing = [](float px, float py) { s_sent.push_back(C2Vector(px, py)); };
    MinimapSetImports(&imports);
    FrameScript_Execute("TestMinimap:PingLocation(0, 0)", "test");
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_NEAR(s_sent[0].x, x, 1e-3f);
    EXPECT_NEAR(s_sent[0].y, y, 1e-3f);
    EXPECT_NEAR(CGMinimapFrame::GetPingOffset().x, 0.0f, 1e-5f);

    m_minimap->UnregisterScriptObject("TestMinimap");
    CGMinimapFrame::UnregisterScriptMethods();
    MinimapSetZoom(zoom);  // the level outlives the frame
}

TEST(MinimapNames, TranslationLinesCaseDuplicatesAndUnsafeNames) {
    MinimapClearMD5Names();
    const char text[] =
        "dir: Somewhere\n"
        "dir: Elsewhere\tnine.ztx\n"
        "Alpha\\map1_2.ztx\tone.ztx\n"
        "no tab here\n"
        "ALPHA\\MAP1_2.ZTX\ttwo.ztx\r\n"
        "Alpha\\map3_3.ztx\t..\\..\\x.ztx\n"
        "Alpha\\map4_4.ztx\tC:\\x.ztx\n"
        "Alpha\\map5_5.ztx\t\\rooted.ztx\n"
        "Alpha\\map6_6.ztx\tsub\\six.ztx\n"
        "Alpha\\map7_7.ztx\tlast-without-break.ztx";
    MinimapParseMD5Names(text, sizeof text - 1);
    ASSERT_NE(MinimapLookupMD5Name("alpha\\map1_2.ztx"), nullptr);
    EXPECT_STREQ(MinimapLookupMD5Name("alpha\\map1_2.ztx"), "two.ztx") << "the later line wins";
    EXPECT_EQ(MinimapLookupMD5Name("Alpha\\map3_3.ztx"), nullptr) << "leaves the folder";
    EXPECT_EQ(MinimapLookupMD5Name("Alpha\\map4_4.ztx"), nullptr);
    EXPECT_EQ(MinimapLookupMD5Name("Alpha\\map5_5.ztx"), nullptr);
    EXPECT_STREQ(MinimapLookupMD5Name("Alpha\\map6_6.ztx"), "sub\\six.ztx");
    EXPECT_EQ(MinimapLookupMD5Name("Alpha\\map7_7.ztx"), nullptr) << "the last line needs its break";
    EXPECT_EQ(MinimapLookupMD5Name("dir: Elsewhere"), nullptr) << "a folder line, though it holds a tab";
    MinimapClearMD5Names();
    // With its break the last line counts, ended by a line feed alone or by
    // a carriage return and a line feed.
    for (const char* ending : {"\n", "\r\n"}) {
        const std::string last = std::string("dir: Somewhere\nAlpha\\map8_8.ztx\teight.ztx") + ending;
        MinimapParseMD5Names(last.c_str(), uint32_t(last.size()));
        EXPECT_STREQ(MinimapLookupMD5Name("alpha\\map8_8.ztx"), "eight.ztx") << (ending[1] ? "CR LF" : "LF");
        MinimapClearMD5Names();
    }
}

// The sample data's minimap and world map as our writer makes them: every
// tile of the map and every room picture is named in the translation file
// the client reads and lies in the folder under its stored name; the zone
// grid puts the map's area on the cells of its tiles and nowhere else.
TEST(MinimapSampleData, TilesRoomsAndTheZoneGridReadByTheClient) {
    const MapDesc desc = terrain_test::FixtureDesc();
    const std::string out = ::testing::TempDir() + "/minimap-sample-" + std::to_string(getpid());
    MinimapInteriorPicture hall;
    hall.plain = "wmo\\Fixture\\Hall_001_00_00.ztx";
    hall.floorX1 = hall.floorY1 = 10.0f;
    ASSERT_TRUE(MinimapWriteAll(desc, {hall}, out));
    std::vector<uint8_t> names;
    ASSERT_TRUE(ReadFileBytes(out + "/Textures/Minimap/md5translate.txt", names));
    MinimapClearMD5Names();
    MinimapParseMD5Names(reinterpret_cast<const char*>(names.data()), uint32_t(names.size()));
    std::vector<std::string> plains = {hall.plain};
    for (int x = 0; x <= 1; ++x) {
        for (int y = 0; y <= 1; ++y) {
            plains.push_back("Fixture\\map" + std::to_string(x) + "_" + std::to_string(y) + ".ztx");
        }
    }
    for (const std::string& plain : plains) {
        const char* stored = MinimapLookupMD5Name(plain.c_str());
        ASSERT_NE(stored, nullptr) << plain;
        EXPECT_TRUE(std::filesystem::exists(out + "/Textures/Minimap/" + stored)) << plain;
    }
    MinimapClearMD5Names();
    // The building's place is dark on its tile, the ground around it green.
    const std::vector<uint32_t> tile = MinimapTilePixels(desc, 0, 1, 128);
    const auto at = [&](float x, float y) {
        const int c = int((17066.666f - y) / 533.33333f * 128.0f) % 128;
        const int r = int((17066.666f - x) / 533.33333f * 128.0f) - 128;
        return tile[size_t(r) * 128 + size_t(c)];
    };
    const MapMapObj& house = desc.mapObjs.at(0);
    EXPECT_EQ(at(house.x, house.y), 0xFF594C3Fu) << std::hex << at(house.x, house.y);
    const uint32_t ground = at(house.x - 150.0f, house.y);
    EXPECT_GT((ground >> 8) & 0xFF, (ground >> 16) & 0xFF) << std::hex << ground;

    ASSERT_TRUE(WorldMapWriteAll(desc, "Heronmere", 12, 17066.666f, 16000.0f, 17066.666f, 16000.0f, out));
    std::vector<uint8_t> zones;
    ASSERT_TRUE(ReadFileBytes(out + "/Interface/WorldMap/Heronmere.zmp", zones));
    std::vector<uint32_t> grid;
    ASSERT_TRUE(WorldMapReadZoneGrid(zones.data(), uint32_t(zones.size()), grid));
    const auto cell = [&](float x, float y) {
        return grid[WorldMapGridIndex(0.5f - y / 34133.332f, 0.5f - x / 34133.332f)];
    };
    EXPECT_EQ(cell(house.x, house.y), 12u);
    EXPECT_EQ(cell(16100.0f, 16100.0f), 12u);
    EXPECT_EQ(cell(15900.0f, 16500.0f), 0u) << "beyond the map's tiles";
    EXPECT_EQ(cell(0.0f, 0.0f), 0u);
    EXPECT_TRUE(std::filesystem::exists(out + "/Interface/WorldMap/Heronmere/Heronmere12.ztx"));
    std::filesystem::remove_all(out);
}

TEST(MinimapCoordinates, TilesAndMinimapPointsFromATableOfPositions) {
    const struct {
        float x, y;
        MINIMAPAREA area;
    } tiles[] = {
        {17066.666f, 17066.666f, {0, 0}}, {16533.4f, 16533.4f, {0, 0}}, {16533.2f, 15990.0f, {2, 1}},
        {0.0f, 0.0f, {32, 32}},           {-17066.0f, 1.0f, {31, 63}},  {17100.0f, -17000.0f, {63, -1}},
    };
    for (const auto& row : tiles) {
        EXPECT_EQ(CoordinateToArea(C3Vector(row.x, row.y, 0.0f)), row.area) << row.x << ", " << row.y;
    }
    EXPECT_NEAR(AreaToCoordinate(MINIMAPAREA{2, 1}).x, 17066.666f - 533.33333f, 1e-2f);
    EXPECT_NEAR(AreaToCoordinate(MINIMAPAREA{2, 1}).y, 17066.666f - 2.0f * 533.33333f, 1e-2f);

    const C3Vector centre(100.0f, -200.0f, 5.0f);
    const float radii[] = {233.33333f, 200.0f, 166.66667f, 133.33333f, 100.0f, 66.666667f};
    const struct {
        float dx, dy;
        float fx, fy;  // fractions of the minimap, right and up
    } points[] = {
        {0, 0, 0.5f, 0.5f}, {1, 0, 0.5f, 0.5f + 0.5f}, {0, 1, 0.5f - 0.5f, 0.5f}, {-0.5f, 0.5f, 0.25f, 0.25f}};
    for (float scale : {1.0f, 1.5f}) {
        for (float r : radii) {
            for (const auto& p : points) {
                const float wx = centre.x + p.dx * r, wy = centre.y + p.dy * r;
                const C2Vector m = WorldPosToMinimapFrameCoords(centre, r, wx, wy, scale);
                EXPECT_NEAR(m.x, p.fx * 0.108f * scale, 1e-5f);
                EXPECT_NEAR(m.y, p.fy * 0.108f * scale, 1e-5f);
                const C2Vector back = MinimapFrameCoordsToWorldPos(centre, r, m, scale);
                EXPECT_NEAR(back.x, wx, 1e-2f);
                EXPECT_NEAR(back.y, wy, 1e-2f);
            }
        }
    }
}

}  // namespace
