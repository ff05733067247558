// The world's start values and its fifteen console commands: each command
// line's effect, console line and result, and the refusals of numbers out
// of range, short or not numbers, and log names that could leave the log
// folder.

#include <string>
#include <vector>

#include "WorldFixture.h"
#include "map/AaBspDigest.h"
#include "world/WorldScene.h"

using namespace world_test;

namespace {

std::vector<std::string> s_lines;

class WorldCommands : public WorldSuite {
protected:
    void SetUp() override {
        WorldSuite::SetUp();
        s_lines.clear();
        ConsoleSetOutput([](const char* text, COLOR_T color) {
            EXPECT_EQ(color, DEFAULT_COLOR);
            s_lines.push_back(text);
        });
    }
    void TearDown() override {
        ConsoleSetOutput(nullptr);
        WorldSuite::TearDown();
    }
    // Runs one line; its result and the one console line it wrote ("" for none).
    static int Run(const char* line, std::string* said) {
        s_lines.clear();
        int result = ConsoleCommandExecute(line, 0);
        *said = s_lines.empty() ? "" : s_lines.back();
        EXPECT_LE(s_lines.size(), 1u) << line;
        return result;
    }
};

}  // namespace

// The world's end frees the BSP digest cache a query made, and a new start
// finds none.
TEST_F(WorldCommands, TheEndFreesTheDigestCache) {
    BspDigestCacheEnable(true);
    ASSERT_NE(BspDigestCacheGet(), nullptr);
    CWorld::Destroy();
    EXPECT_EQ(g_BspDigestCache, nullptr);
    CWorld::Initialize();
    BspDigestCacheEnable(false);
    EXPECT_NE(CWorld::particulate, nullptr);
}

// The scene's spare frusta: a taken one is unlinked and comes back from the
// list once given back; the world's end frees the list.
TEST_F(WorldCommands, FrustumPoolReusesAndTheEndFreesIt) {
    CWFrustum* a = CWorldScene::AllocFrustum();
    CWFrustum* b = CWorldScene::AllocFrustum();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_FALSE(a->link.IsLinked());
    EXPECT_EQ(CWorldScene::frustumFreeList.Head(), nullptr);
    CWorldScene::FreeFrustum(a);
    CWorldScene::FreeFrustum(b);
    EXPECT_EQ(CWorldScene::AllocFrustum(), a);
    EXPECT_EQ(CWorldScene::frustumFreeList.Head(), b);
    CWorldScene::FreeFrustum(a);
    CWorld::chunkCnt = 7;
    CWorld::Destroy();
    EXPECT_EQ(CWorldScene::frustumFreeList.Head(), nullptr);
    CWorld::Initialize();
    EXPECT_EQ(CWorld::chunkCnt, 0u);
}

TEST_F(WorldCommands, StartValues) {
    // The four side planes of clip space, unit normals through the origin.
    const float r = 0.70710678f;
    const C3Vector sides[4] = {C3Vector(r, 0.0f, r), C3Vector(-r, 0.0f, r), C3Vector(0.0f, r, r),
                               C3Vector(0.0f, -r, r)};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(CWorldScene::vpPlanes[i].n.x, sides[i].x, 1e-6f) << i;
        EXPECT_NEAR(CWorldScene::vpPlanes[i].n.y, sides[i].y, 1e-6f) << i;
        EXPECT_NEAR(CWorldScene::vpPlanes[i].n.z, sides[i].z, 1e-6f) << i;
        EXPECT_EQ(CWorldScene::vpPlanes[i].d, 0.0f) << i;
    }
    EXPECT_EQ(CWorld::enables & 0x07100B73u, 0x07100B73u);
    EXPECT_EQ(CWorld::lodMin, 2u);
    EXPECT_EQ(CWorld::lodMax, 3u);
    EXPECT_EQ(CWorld::detailDoodadAlphaRef, 128u);
    EXPECT_FLOAT_EQ(CWorld::detailDoodadDistS, CWorld::detailDoodadDist * CWorld::detailDoodadDist);
    EXPECT_EQ(CWorld::enableLayerCnt, 4);
    EXPECT_EQ(CWorld::alphaMipLevel, 1u);
    EXPECT_EQ(CWorld::shadowModColor[0].value, 0xFFFFFFFFu);
    EXPECT_EQ(CWorld::shadowModColor[63].value, 0xFFFFFFFFu);
    EXPECT_NE(CWorld::shadowModGxTex, nullptr);
    EXPECT_NE(CWorld::particulate, nullptr);
    // The day and night waits for a map: no sky, stars or sky controls yet.
    EXPECT_FALSE(DayNightIsInitialized());
    EXPECT_EQ(CVar::Lookup("SkyCloudLOD"), nullptr);
    EXPECT_EQ(DayNightSunGlare().m_texture, nullptr);
    // The shadow texture's callback hands out the user argument's texels.
    uint32_t stride = 0;
    const void* pixels = nullptr;
    UpdateShadowGxTex(GxTex_GetLevel, 8, 8, 0, 0, CWorld::shadowModColor, stride, pixels);
    EXPECT_EQ(stride, 32u);
    EXPECT_EQ(pixels, CWorld::shadowModColor);
    // A second registration does nothing: the commands exist once.
    EXPECT_EQ(ConsoleCommandRegister(
                  "maxLOD", [](const char*, const char*) { return 1; }, CATEGORY_GRAPHICS, nullptr),
              0);
}

TEST_F(WorldCommands, SettingsFromCommandLines) {
    struct Case {
        const char* line;
        int result;
        const char* said;
        uint32_t lodMax;      // the value after the line (0: not checked)
        int32_t waterMaxLOD;  // likewise (-1: not checked)
        uint32_t alphaRef;    // likewise (0: not checked)
        uint32_t shadow;      // the shadow colour after the line
    } cases[] = {
        {"maxLOD 7", 1, "", 3, -1, 0, 0xFFFFFFFFu},
        {"maxLOD 1", 1, "", 2, -1, 0, 0xFFFFFFFFu},
        {"maxLOD -1", 1, "", 3, -1, 0, 0xFFFFFFFFu},
        {"maxLOD 2", 1, "", 2, -1, 0, 0xFFFFFFFFu},
        {"maxLOD", 1, "", 2, -1, 0, 0xFFFFFFFFu},  // no number: kept
        {"maxLOD three", 1, "", 2, -1, 0, 0xFFFFFFFFu},
        {"waterMaxLOD -3", 1, "", 0, 0, 0, 0xFFFFFFFFu},
        {"waterMaxLOD 9", 1, "", 0, 4, 0, 0xFFFFFFFFu},
        {"waterMaxLOD x", 1, "", 0, 4, 0, 0xFFFFFFFFu},
        {"detailDoodadAlpha 255", 1, "", 0, -1, 255, 0xFFFFFFFFu},
        {"detailDoodadAlpha 256", 1, "Alpha ref range 0 - 255.", 0, -1, 255, 0xFFFFFFFFu},
        {"detailDoodadAlpha -1", 1, "Alpha ref range 0 - 255.", 0, -1, 255, 0xFFFFFFFFu},
        {"detailDoodadAlpha 7", 1, "", 0, -1, 7, 0xFFFFFFFFu},
        {"setShadow 1 0 0 0", 1, "", 0, -1, 0, 0xFF000000u},
        {"setShadow 0 1 1 1", 1, "", 0, -1, 0, 0x00FFFFFFu},
        {"setShadow 0.5 0 0 1.5", 0, "Color values must be in range (0.0,1.0).", 0, -1, 0, 0x00FFFFFFu},
        {"setShadow 0.5 0.5", 0, "Color values must be in range (0.0,1.0).", 0, -1, 0, 0x00FFFFFFu},
        {"setShadow nan 0 0 0", 0, "Color values must be in range (0.0,1.0).", 0, -1, 0, 0x00FFFFFFu},
        {"setShadow 0.5 0.5 0.5 0.5", 1, "", 0, -1, 0, 0x7F7F7F7Fu},
    };
    CWorld::shadowColor = CImVector(0xFFFFFFFFu);
    for (const Case& c : cases) {
        std::string said;
        EXPECT_EQ(Run(c.line, &said), c.result) << c.line;
        EXPECT_EQ(said, c.said) << c.line;
        if (c.lodMax != 0) {
            EXPECT_EQ(CWorld::lodMax, c.lodMax) << c.line;
        }
        if (c.waterMaxLOD >= 0) {
            EXPECT_EQ(CMap::ccWaterMaxLOD, c.waterMaxLOD) << c.line;
        }
        if (c.alphaRef != 0) {
            EXPECT_EQ(CWorld::detailDoodadAlphaRef, c.alphaRef) << c.line;
        }
        EXPECT_EQ(CWorld::shadowColor.value, c.shadow) << c.line;
    }
    // The integer water settings take what the text gives.
    std::string said;
    Run("waterWaves 5", &said);
    Run("waterSpecular 0", &said);
    Run("waterRipples 0", &said);
    Run("waterRipples", &said);
    EXPECT_EQ(CMap::ccWaterWaves, 5);
    EXPECT_EQ(CMap::ccWaterSpecular, 0);
    EXPECT_EQ(CMap::ccWaterRipples, 0);
    Run("waterRipples 1", &said);
    Run("waterSpecular 1", &said);
    Run("waterWaves 2", &said);
    Run("maxLOD 3", &said);
    Run("detailDoodadAlpha 128", &said);
}

TEST_F(WorldCommands, TogglesSayWhichWayTheyWent) {
    struct Case {
        const char* command;
        uint32_t bit;  // 0: the simple-doodad switch
        const char* disabled;
        const char* enabled;
    } cases[] = {
        {"showDetailDoodads", 0x00100000u, "Detail doodads disabled.", "Detail doodads enabled."},
        {"showCull", 0x00000020u, "Terrain culling disabled.", "Terrain culling enabled."},
        {"waterParticulates", 0x02000000u, "Particulates disabled", "Particulates enabled"},
        {"showShadow", 0x00000040u, "Terrain shadow disabled.", "Terrain shadow enabled."},
        {"showLowDetail", 0x04000000u, "Terrain low detail disabled.", "Terrain low detail enabled."},
        {"showSimpleDoodads", 0, "Simple doodads enabled.", "Simple doodads disabled."},
    };
    for (const Case& c : cases) {
        auto on = [&] { return c.bit != 0 ? (CWorld::enables & c.bit) != 0 : CWorld::bShowSimpleDoodads != 0; };
        const bool before = on();
        std::string said;
        EXPECT_EQ(Run(c.command, &said), 1);
        EXPECT_EQ(said, c.disabled) << c.command;
        EXPECT_NE(on(), before) << c.command;
        EXPECT_EQ(Run(c.command, &said), 1);
        EXPECT_EQ(said, c.enabled) << c.command;
        EXPECT_EQ(on(), before) << c.command;
    }
}

TEST_F(WorldCommands, TextureReportsGoToTheLogFolderOnly) {
    testsupport::TempFolder dir("worldcmd");
    OsSetExePath(dir.Path().c_str());  // the install folder the log folder lies in
    QLogInitialize();
    struct Case {
        const char* line;
        int result;
        const char* said;
    } cases[] = {
        {"enumTextures", 0, "Must specify log file name."},
        {"enumTextureGxCache  ", 0, "Must specify log file name."},
        {"enumTextures ../escape", 0, "Log file name may hold only letters, digits, '_' and '-' (at most 64)."},
        {"enumTextures a\\b", 0, "Log file name may hold only letters, digits, '_' and '-' (at most 64)."},
        {"enumTextures %s%n", 0, "Log file name may hold only letters, digits, '_' and '-' (at most 64)."},
        {"enumTextures two words", 0, "Log file name may hold only letters, digits, '_' and '-' (at most 64)."},
        {"enumTextures "
         "a123456789b123456789c123456789d123456789e123456789f123456789g12345",
         0, "Log file name may hold only letters, digits, '_' and '-' (at most 64)."},
        {"enumTextures mylog", 1, ""},
        {"enumTextureGxCache gx_cache-1", 1, ""},
    };
    for (const Case& c : cases) {
        std::string said;
        EXPECT_EQ(Run(c.line, &said), c.result) << c.line;
        EXPECT_EQ(said, c.said) << c.line;
    }
    QLogDestroy();
    OsSetExePath(nullptr);
    std::vector<std::string> names = testsupport::ListNames(dir.Path() + "/Logs");
    ASSERT_EQ(names.size(), 2u);
    std::string texLog, gxLog;
    for (const std::string& n : names) {
        (n.rfind("mylog_", 0) == 0 ? texLog : gxLog) = n;
    }
    ASSERT_EQ(texLog.rfind("mylog_", 0), 0u);
    EXPECT_EQ(gxLog.rfind("gx_cache-1_", 0), 0u);
    EXPECT_EQ(texLog.substr(texLog.size() - 4), ".log");
    std::string text = testsupport::ReadBytes(dir.Path() + "/Logs/" + texLog);
    EXPECT_NE(text.find("Terrain Texture in Mbytes:\t\t"), std::string::npos) << text;
    EXPECT_EQ(testsupport::ListNames(dir.Path()).size(), 1u);  // nothing beside the log folder
}
