// Headless frames of the fixture building from outside (the porch) and from
// inside (the hall, looking through the door into the side room), drawn
// through the portal walk and the group renderers, against stored reference
// images within a tolerance; and the drawing rules the frames do not show:
// one draw per batch however many frusta reach a group, and the device
// pools' lending; and the same on the pixel-shader path.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <vector>

#include "TestSupport.h"
#include "../gx/GxDrawWatch.h"
#include "gx/GxFixture.h"
#include "gx/GxLeaks.h"
#include "map/CMapObj.h"
#include "map/MapObjRender.h"
#include "tests/map/MapObjFiles.h"
#include "tests/map/TerrainFixture.h"
#include "textures/Textures.h"
#include "archive/Archive.h"
#include "map/MapDefs.h"
#include "map/MapInternal.h"
#include "map/MapObjHooks.h"
#include "tools/mapwrite/MapWriter.h"
#include "tools/shaderwrite/ShaderWriter.h"

#include <unistd.h>

using namespace NVeltrax;

namespace {

constexpr int kRefW = 200, kRefH = 150;  // the reference: 4 x 4 window pixels per texel

std::vector<uint32_t> g_groups;
void Collect(uint32_t group, void*, int) { g_groups.push_back(group); }

class MapObjRenderTest : public GxDeviceTest {
protected:
    // The map-object programs are looked up through the file layer, which
    // then holds the folder's names until it is destroyed.
    static void TearDownTestSuite() {
        QFile::Destroy();
        GxDeviceTest::TearDownTestSuite();
    }
    void SetUp() override {
        GxDeviceTest::SetUp();
        MapObjBuffersInitialize();
        mapobjtest::Install(WmoFixtureBuilding(), kWmoFixtureName);
        m_obj = mapobjtest::LoadAll(kWmoFixtureName);
        ASSERT_TRUE(m_obj->IsAllLoaded());
    }
    void TearDown() override {
        CMapObj::Delete(m_obj);
        CMapObj::ClearCache(0);
        MapObjBuffersDestroy();
        CMapObj::SetGroupRenderCallback(nullptr, nullptr);
    }

    // One frame from `eye` toward `target`: the walk chooses the groups
    // and each is drawn through the view frustum.
    // `skip` names a group left undrawn (the frame without it).
    void Frame(const C3Vector& eye, const C3Vector& target, int inGroup, int skip = -1) {
        C44Matrix proj, view;
        GxuXformCreateProjection(1.0471976f, float(kWidth) / float(kHeight), 0.1f, 500.0f, proj);
        GxuXformCreateLookAtSgCompat(eye, target, C3Vector(0, 0, 1), view);
        GxXformSetViewport(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
        GxXformSetProjection(proj);
        GxXformSetView(view);
        GxXformSet(GxXform_World, C44Matrix());
        GxSceneSetClearColor(CImVector(0xFF203040u));
        GxSceneClear(3);
        GxRsSet(GxRs_DepthTest, 1);
        GxRsSet(GxRs_DepthWrite, 1);
        GxRsSet(GxRs_GlobalAmbient, CImVector(0xFFB0B0B0u));
        // The world's fog: distant, in the colour of the sky behind.
        GxRsSet(GxRs_FogStart, 60.0f);
        GxRsSet(GxRs_FogEnd, 400.0f);
        GxRsSet(GxRs_FogColor, CImVector(0xFF203040u));

        C44Matrix toClip = view * proj;
        C4Vector planes[6];
        GxuXformCalcFrustumPlanes(toClip, planes);
        CMapObjFrustum fr;
        fr.planeCount = 6;
        for (int i = 0; i < 6; ++i) {
            fr.planes[i] = C4Plane(C3Vector(-planes[i].x, -planes[i].y, -planes[i].z), -planes[i].w);
        }
        GxuXformCalcFrustumCorners(view, proj, fr.corners);

        g_groups.clear();
        CMapObj::Update(0.0f);
        CMapObj::SetPortalScene(CMapObjPortalScene());
        CMapObj::SetGroupRenderCallback(Collect, nullptr);
        CMapObj::localCamPos = eye;
        if (inGroup >= 0) {
            TQGrowableArray<uint32_t> in;
            *in.New() = uint32_t(inGroup);
            m_obj->IntRender(toClip, in);
        } else {
            m_obj->ExtRender(toClip, CRect(0.0f, 0.0f, 1.0f, 1.0f));
        }
        std::set<uint32_t> drawn;
        for (uint32_t g : g_groups) {
            if (int(g) != skip && drawn.insert(g).second) {
                CMapObjRenderGroup(m_obj, g, 1, &fr, 1);
            }
        }
    }

    // The window averaged down to the reference size, RGB bytes.
    static std::string Grab() {
        CiRect rect(0, 0, kHeight, kWidth);
        TQGrowableArray<CImVector> px;
        GxDevReadPixels(rect, px);
        std::string out(size_t(kRefW) * kRefH * 3, '\0');
        if (px.Count() != uint32_t(kWidth * kHeight)) {
            return out;
        }
        for (int y = 0; y < kRefH; ++y) {
            for (int x = 0; x < kRefW; ++x) {
                uint32_t sum[3] = {0, 0, 0};
                for (int dy = 0; dy < 4; ++dy) {
                    for (int dx = 0; dx < 4; ++dx) {
                        const CImVector& c = px[uint32_t((4 * y + dy) * kWidth + 4 * x + dx)];
                        sum[0] += c.r();
                        sum[1] += c.g();
                        sum[2] += c.b();
                    }
                }
                for (int k = 0; k < 3; ++k) {
                    out[size_t(y * kRefW + x) * 3 + size_t(k)] = char(sum[k] / 16);
                }
            }
        }
        return out;
    }

    // Compares with tests/map/ref/NAME.ppm; CLIENT_WRITE_REFERENCES=1 writes it.
    static void Compare(const std::string& rgb, const char* name) {
        const char* src = std::getenv("CLIENT_SOURCE_DIR");
        std::string path = std::string(src ? src : ".") + "/tests/map/ref/" + name + ".ppm";
        const char* write = std::getenv("CLIENT_WRITE_REFERENCES");
        if (write && *write == '1') {
            std::ofstream out(path, std::ios::binary);
            out << "P6\n" << kRefW << " " << kRefH << "\n255\n" << rgb;
            return;
        }
        std::string file = testsupport::ReadBytes(path);
        ASSERT_NE(file, testsupport::kMissing) << path;
        std::string header = "P6\n" + std::to_string(kRefW) + " " + std::to_string(kRefH) + "\n255\n";
        ASSERT_EQ(file.size(), header.size() + rgb.size());
        ASSERT_EQ(file.substr(0, header.size()), header);
        size_t far = 0;
        double total = 0.0;
        for (size_t i = 0; i < rgb.size(); ++i) {
            int d = std::abs(int(uint8_t(rgb[i])) - int(uint8_t(file[header.size() + i])));
            total += d;
            far += d > 24;
        }
        EXPECT_LT(total / double(rgb.size()), 2.0) << name;
        EXPECT_LT(double(far) / double(rgb.size()), 0.01) << name;
        // The reference moved by one pixel is far from itself next to the
        // frame's distance: a frame off by a pixel fails.
        const std::string ref = file.substr(header.size());
        double shift = std::min(ShiftedDiff(ref, 1, 0), ShiftedDiff(ref, 0, 1));
        EXPECT_GT(shift, 0.1) << name << ": the reference cannot tell a one-pixel shift";
        EXPECT_LT(total / double(rgb.size()), shift / 2.0) << name << ": off by about a pixel";
    }

    static double ShiftedDiff(const std::string& rgb, int dx, int dy) {
        double total = 0.0;
        size_t n = 0;
        for (int y = 0; y + dy < kRefH; ++y) {
            for (int x = 0; x + dx < kRefW; ++x) {
                for (int c = 0; c < 3; ++c) {
                    total += std::abs(int(uint8_t(rgb[size_t(y * kRefW + x) * 3 + c])) -
                                      int(uint8_t(rgb[size_t((y + dy) * kRefW + x + dx) * 3 + c])));
                    ++n;
                }
            }
        }
        return n ? total / double(n) : 0.0;
    }

    // Mean channel difference of two grabbed frames over [x0, x1) x [y0, y1).
    static double RegionDiff(const std::string& a, const std::string& b, int x0, int y0, int x1, int y1) {
        double total = 0.0;
        size_t n = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                for (int c = 0; c < 3; ++c) {
                    size_t i = size_t(y * kRefW + x) * 3 + size_t(c);
                    total += std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i])));
                    ++n;
                }
            }
        }
        return n ? total / double(n) : 0.0;
    }

    CMapObj* m_obj = nullptr;
};

}  // namespace

// From the porch the hall shows through the door: the frame without the
// hall's group differs there by a clear amount.
TEST_F(MapObjRenderTest, FromOutsideMatchesTheReference) {
    Frame(C3Vector(-20.0f, -6.0f, 7.0f), C3Vector(5.0f, 6.0f, 1.0f), -1);
    EXPECT_EQ(std::set<uint32_t>(g_groups.begin(), g_groups.end()), (std::set<uint32_t>{0, 1}));
    const std::string with = Grab();
    Compare(with, "mapobj_outside");
    Frame(C3Vector(-20.0f, -6.0f, 7.0f), C3Vector(5.0f, 6.0f, 1.0f), -1, 1);
    const std::string without = Grab();
    EXPECT_GT(RegionDiff(with, without, 90, 55, 150, 95), 10.0) << "the hall through the door";
}

// From the hall the side room shows through its door: the frame without
// the side room's group differs there by a clear amount.
TEST_F(MapObjRenderTest, FromInsideMatchesTheReference) {
    Frame(C3Vector(2.0f, 3.0f, 1.8f), C3Vector(20.0f, 5.5f, 1.0f), 1);
    EXPECT_EQ(std::set<uint32_t>(g_groups.begin(), g_groups.end()), (std::set<uint32_t>{1, 2}));
    const std::string with = Grab();
    Compare(with, "mapobj_inside");
    Frame(C3Vector(2.0f, 3.0f, 1.8f), C3Vector(20.0f, 5.5f, 1.0f), 1, 2);
    const std::string without = Grab();
    EXPECT_GT(RegionDiff(with, without, 55, 40, 95, 105), 40.0) << "the side room through its door";
}

TEST_F(MapObjRenderTest, BatchesDrawOncePerFrameAndBuffersAreLent) {
    C44Matrix proj, view;
    GxuXformCreateProjection(1.0471976f, 4.0f / 3.0f, 0.1f, 500.0f, proj);
    GxuXformCreateLookAtSgCompat(C3Vector(5, 5, 2), C3Vector(15, 5, 1), C3Vector(0, 0, 1), view);
    C4Vector planes[6];
    GxuXformCalcFrustumPlanes(view * proj, planes);
    CMapObjFrustum fr[3];
    for (CMapObjFrustum& f : fr) {
        f.planeCount = 6;
        for (int i = 0; i < 6; ++i) {
            f.planes[i] = C4Plane(C3Vector(-planes[i].x, -planes[i].y, -planes[i].z), -planes[i].w);
        }
    }
    CMapObjGroup* side = m_obj->GetGroup(2, 0);
    uint32_t before = g_mapObjBatchesDrawn;
    CMapObjRenderGroup(m_obj, 2, 1, fr, 3);  // reached through three portal paths
    uint32_t drawn = g_mapObjBatchesDrawn - before;
    EXPECT_GT(drawn, 0u);
    EXPECT_LE(drawn, side->batches.size());
    ASSERT_NE(side->vertexVB, nullptr);
    ASSERT_NE(side->indexVB, nullptr);
    EXPECT_EQ(GxBufSize(side->vertexVB->buf), side->vertexDataSize);
    EXPECT_FLOAT_EQ(side->vertexVB->ttl, 30.0f);
    // Blocks age out 30 seconds after the last draw.
    CMapObj::Update(29.0f);
    EXPECT_NE(side->vertexVB, nullptr);
    CMapObj::Update(1.5f);
    EXPECT_EQ(side->vertexVB, nullptr);
    EXPECT_EQ(side->indexVB, nullptr);
    EXPECT_TRUE(CMapObjGroup::vertexVBList.Validate());
}

// What the device held at each batch draw of an interior group.
struct BatchDraw {
    uint32_t index;
    int32_t lighting;
    uint32_t sunOn;
    int32_t blend;
    uint32_t emissive;
};
std::vector<BatchDraw> g_batchDraws;

void RecordBatchDraw(const CMapObjGroup* g, const SMOBatch& b) {
    int32_t lighting = -1;
    GxRsGet(GxRs_Lighting, lighting);
    int32_t blend = -1;
    GxRsGet(GxRs_BlendingMode, blend);
    CImVector emissive;
    GxRsGet(GxRs_MatEmissive, emissive);
    g_batchDraws.push_back(
        {uint32_t(&b - g->batches.data()), lighting, g_theGxDevicePtr->ApiLight(0).m_enabled, blend, emissive.value});
}

// The hall's exterior batches after its interior ones: drawn lit even with
// the unlit material flag, and with the sun back in light 0 after the light
// detail switched it off, though no window material ever gave it a colour.
TEST_F(MapObjRenderTest, InteriorGroupsExteriorBatchesDrawLitUnderTheSun) {
    CMapObjGroup* hall = m_obj->GetGroup(1, 0);
    ASSERT_NE(hall, nullptr);
    const uint32_t firstExterior = uint32_t(hall->transBatchCount) + hall->intBatchCount;
    ASSERT_LT(firstExterior, hall->batches.size());
    for (uint32_t i = firstExterior; i < hall->batches.size(); ++i) {
        m_obj->materials[hall->batches[i].materialId].flags |= 0x1;
    }
    for (const SMOMaterial& m : m_obj->materials) {
        ASSERT_FALSE(m.flags & 0x20) << "no window material";
    }
    CMapObj::lightLOD = 1;
    GxLightEnable(0, 1);
    g_batchDraws.clear();
    g_mapObjDrawObserver = RecordBatchDraw;
    CMapObjFrustum wide;  // no planes: every batch is inside
    MapObjRenderGroupInt(m_obj, hall, wide, 0);
    g_mapObjDrawObserver = nullptr;
    CMapObj::lightLOD = 0;
    uint32_t exterior = 0;
    for (const BatchDraw& d : g_batchDraws) {
        if (d.index >= firstExterior) {
            ++exterior;
            EXPECT_EQ(d.lighting, 1) << "batch " << d.index;
            EXPECT_EQ(d.sunOn, 1u) << "batch " << d.index;
        }
    }
    EXPECT_EQ(exterior, hall->batches.size() - firstExterior);
}

// An interior group's batches: a transparent batch twice, lit with blend 9
// and then unlit with blend 7; a material that glows at night draws with its
// night colour as emission, the others with none.
TEST_F(MapObjRenderTest, TransparentBatchesDrawTwiceAndGlowingMaterialsEmit) {
    CMapObjGroup* hall = m_obj->GetGroup(1, 0);
    ASSERT_NE(hall, nullptr);
    ASSERT_GT(hall->transBatchCount, 0u);
    const uint32_t glowing = hall->batches[hall->transBatchCount].materialId;
    SMOMaterial& glow = m_obj->materials[glowing];
    const uint32_t flags = glow.flags;
    const CImVector emissive = glow.emissive;
    glow.flags |= 0x10;
    glow.emissive = CImVector(0x00102030u);
    g_batchDraws.clear();
    g_mapObjDrawObserver = RecordBatchDraw;
    CMapObjFrustum wide;
    MapObjRenderGroupInt(m_obj, hall, wide, 0);
    g_mapObjDrawObserver = nullptr;
    glow.flags = flags;
    glow.emissive = emissive;
    std::vector<std::vector<const BatchDraw*>> byBatch(hall->batches.size());
    for (const BatchDraw& d : g_batchDraws) {
        byBatch[d.index].push_back(&d);
    }
    for (uint32_t i = 0; i < hall->transBatchCount; ++i) {
        ASSERT_EQ(byBatch[i].size(), 2u) << i;
        EXPECT_EQ(byBatch[i][0]->blend, int32_t(GxBlend_SrcAlphaOpaque)) << i;
        EXPECT_EQ(byBatch[i][0]->lighting, 1) << i;
        EXPECT_EQ(byBatch[i][1]->blend, int32_t(GxBlend_InvSrcAlphaAdd)) << i;
        EXPECT_EQ(byBatch[i][1]->lighting, 0) << i;
    }
    for (uint32_t i = 0; i < hall->batches.size(); ++i) {
        const bool glows = hall->batches[i].materialId == glowing;
        for (const BatchDraw* d : byBatch[i]) {
            EXPECT_EQ(d->emissive, glows ? 0x00102030u : 0u) << i;
        }
    }
}

// The pixel-shader path of buildings, on a variant of the fixture building
// whose materials use it: specular stone, metal wood, window glass, a pool
// on the porch (water outside) and magma in the side room. The programs
// and textures come from a data folder through the file layer.
namespace {

WmoDesc ShaderBuilding() {
    WmoDesc d = WmoFixtureBuilding();
    d.materials[0].shader = 1;
    d.materials[0].texture1 = "Tileset\\Fixture\\Rock.ztx";
    d.materials[1].shader = 2;
    d.materials[1].texture1 = "Tileset\\Fixture\\Dirt.ztx";
    d.materials[2].flags |= 0x20;
    d.materials[2].texture1 = "Tileset\\Fixture\\Sand.ztx";
    WmoGroupDesc& porch = d.groups[0];
    porch.hasLiquid = true;
    porch.liquid.tilesX = 2;
    porch.liquid.tilesY = 2;
    porch.liquid.corner = WmoVec{-10.0f, 2.0f, 0.0f};
    porch.liquid.height = 0.3f;
    porch.liquid.material = 3;
    WmoGroupDesc& side = d.groups[2];
    side.liquid.tileFlags = 6;
    side.liquid.perTile = {6, 6, 15, 6};
    return d;
}
constexpr char kShaderBuildingName[] = "World\\wmo\\Fixture\\Shaded.wmo";

// The material textures the building holds open, so that a frame can wait
// for their images.
std::vector<HTEXTURE__*> g_materialTextures;

HTEXTURE__* LoadMaterialTexture(const char* name) {
    CStatus status;
    HTEXTURE__* texture = TextureCreate(name, TextureDefaultFlags(), &status, 0);
    if (texture != nullptr) {
        g_materialTextures.push_back(texture);
    }
    return texture;
}

void CloseMaterialTexture(HTEXTURE__* texture) {
    auto at = std::find(g_materialTextures.begin(), g_materialTextures.end(), texture);
    if (at != g_materialTextures.end()) {
        g_materialTextures.erase(at);
    }
    HandleClose(reinterpret_cast<HOBJECT__*>(texture));
}

bool MaterialTexturesIn() {
    for (HTEXTURE__* texture : g_materialTextures) {
        if (TextureGetGxTex(texture, 0, nullptr) == nullptr) {
            return false;
        }
    }
    return true;
}

class MapObjShaderTest : public MapObjRenderTest {
protected:
    static void SetUpTestSuite() {
        MapObjRenderTest::SetUpTestSuite();
        s_dir = new testsupport::TempFolder("mapobj_shaders");
        const char* src = std::getenv("CLIENT_SOURCE_DIR");
        std::string error;
        ASSERT_TRUE(ShaderWriteAll(ShaderSourceDir(src ? src : "."), s_dir->Path(), error)) << error;
        ASSERT_TRUE(MapWriteTextures(terrain_test::FixtureDesc(), s_dir->Path() + "/"));
        terrain_test::StartDataFolder(s_dir->Path() + "/");
    }
    static void TearDownTestSuite() {
        // The liquid textures the frames asked the map for are the map's
        // until its shutdown: close them before the textures stop.
        MapWaterDestroy();
        terrain_test::StopDataFolder();
        delete s_dir;
        MapObjRenderTest::TearDownTestSuite();
    }
    void SetUp() override {
        MapObjRenderTest::SetUp();
        CMapObj::Delete(m_obj);
        CMapObj::ClearCache(0);
        MAPOBJTEXTUREFUNCS funcs;
        funcs.load = LoadMaterialTexture;
        funcs.close = CloseMaterialTexture;
        MapObjSetTextureFuncs(&funcs);
        MapObjRenderUseLiquidTextures(true);
        mapobjtest::Install(ShaderBuilding(), kShaderBuildingName);
        m_obj = mapobjtest::LoadAll(kShaderBuildingName);
        ASSERT_TRUE(m_obj->IsAllLoaded());
        MAPOBJLIGHTING lighting;
        lighting.directColor = CImVector(0xFFE0D0B0u);
        lighting.ambientColor = CImVector(0xFF404850u);
        lighting.windowDirectColor = CImVector(0xFFFFC060u);
        lighting.windowAmbientColor = CImVector(0x00806040u);
        lighting.deepWaterColor = CImVector(0xFF1850A0u);
        lighting.sunDirection = C3Vector(-0.5f, -0.4f, -0.77f);
        MapObjSetLighting(lighting);
        CMap::enableSpecular = 1;
        CMapObj::lightLOD = 1;
        MapObjSelectShaders(true, true);
    }
    void TearDown() override {
        CMapObj::lightLOD = 0;
        CMap::enableSpecular = 0;
        MapObjSelectShaders(false, false);
        MapObjRenderTest::TearDown();
        MapObjRenderUseLiquidTextures(false);
        MapObjSetTextureFuncs(nullptr);
        MapObjSetLighting(MAPOBJLIGHTING());
    }
    // Every texture the building and its liquids use is in.
    static bool TexturesIn() {
        bool water = false, magma = false;
        MapGetLiquidTexture(4, &water);
        MapGetLiquidTexture(6, &magma);
        return TextureAllLoaded() && MaterialTexturesIn() && water && magma;
    }
    // Frames until one was drawn whole, with every texture already in, then
    // the frame to compare. A frame takes over the light it finds (with no
    // world to set it, the exterior groups are lit by the sun as the last
    // frame's window batches left it), so the first whole frame of a test
    // depends on what ran before and only the next one is settled.
    void SettledFrame(const C3Vector& eye, const C3Vector& target, int inGroup) {
        bool settled = false;
        for (int i = 0; i < 500 && !settled; ++i) {
            const bool inBefore = TexturesIn();
            Frame(eye, target, inGroup);
            AsyncFileReadWaitAll();
            AsyncFileReadPollHandler(nullptr, nullptr);
            settled = inBefore && TexturesIn();
            if (!settled) {
                usleep(2000);
            }
        }
        ASSERT_TRUE(settled);
        Frame(eye, target, inGroup);
    }
    static testsupport::TempFolder* s_dir;
};

testsupport::TempFolder* MapObjShaderTest::s_dir = nullptr;

}  // namespace

// The switches follow the settings and the programs that loaded: nothing
// without pixel shaders, specular and metal only with specular, overbright
// only with its setting, and a program that failed keeps its pass off.
TEST_F(MapObjShaderTest, SwitchesFollowTheSettingsAndThePrograms) {
    for (CGxPixelShader* s : {CMapObj::psOverbright, CMapObj::psSpecular, CMapObj::psMetal, CMapObj::psExtWater0,
                              CMapObj::psTransDiffuse, CMapObj::psTransSpecular}) {
        ASSERT_NE(s, nullptr);
        ASSERT_NE(s->Valid(), 0u) << "every map-object program compiles";
    }
    struct Case {
        bool pixel, specular, overbright, metalFails;
        bool wantOverbright, wantSpecular, wantMetal, wantTrans;
    } cases[] = {
        {false, true, true, false, false, false, false, false}, {true, false, true, false, true, false, false, true},
        {true, true, true, false, true, true, true, true},      {true, true, false, false, false, true, true, true},
        {true, true, true, true, true, true, false, true},
    };
    for (const Case& c : cases) {
        CMapObj::rOverbright = c.overbright;
        uint32_t saved = CMapObj::psMetal->m_valid;
        if (c.metalFails) {
            CMapObj::psMetal->m_valid = 0;
        }
        MapObjSelectShaders(c.pixel, c.specular);
        CMapObj::psMetal->m_valid = saved;
        EXPECT_EQ(CMapObj::enableOverbright, c.wantOverbright);
        EXPECT_EQ(CMapObj::enableSpecular, c.wantSpecular);
        EXPECT_EQ(CMapObj::enableMetal, c.wantMetal);
        EXPECT_EQ(CMapObj::enableTrans, c.wantTrans);
    }
    CMapObj::rOverbright = true;
}

// The hall's batches through one frustum: transparent batches twice (lit,
// then unlit), interior batches once, or twice with the light detail on,
// exterior batches once.
TEST_F(MapObjShaderTest, LightDetailDrawsInteriorBatchesTwice) {
    SettledFrame(C3Vector(2.0f, 3.0f, 1.8f), C3Vector(20.0f, 5.5f, 1.0f), 1);
    CMapObjFrustum wide;  // no planes: every batch is inside
    CMapObjGroup* hall = m_obj->GetGroup(1, 0);
    ASSERT_NE(hall, nullptr);
    uint32_t trans = hall->transBatchCount, interior = hall->intBatchCount;
    uint32_t exterior = uint32_t(hall->batches.size()) - trans - interior;
    ASSERT_GT(trans, 0u);
    ASSERT_GT(interior, 0u);
    for (int32_t lod : {0, 1}) {
        CMapObj::lightLOD = lod;
        uint32_t before = g_mapObjBatchesDrawn;
        MapObjRenderGroupInt(m_obj, hall, wide, 0);
        EXPECT_EQ(g_mapObjBatchesDrawn - before, 2 * trans + (lod == 1 ? 2 : 1) * interior + exterior)
            << "light detail " << lod;
    }
}

TEST_F(MapObjShaderTest, FromOutsideMatchesTheReference) {
    SettledFrame(C3Vector(-20.0f, -6.0f, 7.0f), C3Vector(5.0f, 6.0f, 1.0f), -1);
    Compare(Grab(), "mapobj_outside_shader");
}

TEST_F(MapObjShaderTest, FromInsideMatchesTheReference) {
    SettledFrame(C3Vector(2.0f, 3.0f, 1.8f), C3Vector(20.0f, 5.5f, 1.0f), 1);
    Compare(Grab(), "mapobj_inside_shader");
}

// Magma of kind 6 scrolls its texture once every 10 seconds: at each draw
// unit 0's texture matrix moves v by (the world time mod 10) / 10.
std::vector<float> g_magmaV;
void RecordMagmaDraw() {
    C44Matrix m;
    GxXform(GxXform_Tex0, m);
    g_magmaV.push_back(m.m31);
}

TEST_F(MapObjShaderTest, MagmaScrollsOnceEveryTenSeconds) {
    CMapObjGroup* side = m_obj->GetGroup(2, 0);
    ASSERT_NE(side, nullptr);
    ASSERT_EQ(side->GetLiquidType(), 6u);
    for (int i = 0; i < 500; ++i) {
        bool loaded = false;
        MapGetLiquidTexture(6, &loaded);
        AsyncFileReadWaitAll();
        AsyncFileReadPollHandler(nullptr, nullptr);
        if (loaded && TextureAllLoaded()) {
            break;
        }
        usleep(2000);
    }
    const float saved = MapWorldParams().curTimeSec;
    for (float t : {13.5f, 7.25f}) {
        MapWorldParams().curTimeSec = t;
        GxDrawWatch watch(RecordMagmaDraw);
        g_magmaV.clear();
        MapObjRenderLiquid(m_obj, side);
        ASSERT_FALSE(g_magmaV.empty()) << t;
        EXPECT_NEAR(g_magmaV.front(), std::fmod(t, 10.0f) / 10.0f, 1e-5f) << t;
    }
    MapWorldParams().curTimeSec = saved;
}

// A building's liquid takes the texture of its own kind: the side room's
// pool of slime (kind 3) is green where the same pool of lava (kind 2) is
// orange, seen through the door from the hall.
TEST_F(MapObjShaderTest, EachBuildingLiquidTakesItsOwnTexture) {
    std::string frames[2];
    const uint32_t kinds[2] = {3, 2};
    for (int k = 0; k < 2; ++k) {
        CMapObj::Delete(m_obj);
        CMapObj::ClearCache(0);
        WmoDesc d = ShaderBuilding();
        d.groups[2].liquid.tileFlags = uint8_t(kinds[k]);
        d.groups[2].liquid.perTile = {uint8_t(kinds[k]), uint8_t(kinds[k]), 15, uint8_t(kinds[k])};
        const std::string name = "World\\wmo\\Fixture\\Pool" + std::to_string(k) + ".wmo";
        mapobjtest::Install(d, name);
        m_obj = mapobjtest::LoadAll(name.c_str());
        ASSERT_TRUE(m_obj->IsAllLoaded());
        for (int i = 0; i < 500; ++i) {
            bool loaded = false;
            MapGetLiquidTexture(kinds[k], &loaded);
            AsyncFileReadWaitAll();
            AsyncFileReadPollHandler(nullptr, nullptr);
            if (loaded && TextureAllLoaded()) {
                break;
            }
            usleep(2000);
        }
        SettledFrame(C3Vector(2.0f, 3.0f, 1.8f), C3Vector(20.0f, 5.5f, 1.0f), 1);
        frames[k] = Grab();
    }
    // Where the two frames differ is the pool: green in one, orange in the other.
    uint32_t pool = 0, green = 0, orange = 0;
    for (size_t i = 0; i + 2 < frames[0].size(); i += 3) {
        auto at = [&](int f, int c) { return int(uint8_t(frames[f][i + size_t(c)])); };
        if (std::abs(at(0, 0) - at(1, 0)) + std::abs(at(0, 1) - at(1, 1)) < 40) {
            continue;
        }
        ++pool;
        green += at(0, 1) > at(0, 0) + 20 ? 1 : 0;
        orange += at(1, 0) > at(1, 1) + 20 ? 1 : 0;
    }
    EXPECT_GT(pool, 100u) << "the pool shows";
    EXPECT_GT(green, pool * 9 / 10);
    EXPECT_GT(orange, pool * 9 / 10);
}
