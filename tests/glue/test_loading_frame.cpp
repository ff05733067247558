// The loading screen's background in the drawn frame, on the offscreen
// device over images and table rows of our own: a map's own loading image,
// and the default image for a map whose loading-screen row names no file
// or a file the install lacks; the background drawn opaque over whatever
// was there and whatever blending was in force; the frames the loaders'
// progress paints; and the device state each of the frame's draws reaches
// the driver with.

#include <sys/stat.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "archive/Archive.h"
#include "db/ClientDB.h"
#include "glue/GlueMgr.h"
#include "gx/GxFixture.h"
#include "gx/GxDrawWatch.h"
#include "gx/GxGl.h"
#include "tests/db/DbTestUtil.h"
#include "textures/Textures.h"
#include "tools/ztx/ZtxWriter.h"

namespace {

constexpr uint32_t kDefaultImage = 0xFF2060A0u;  // "Interface\Glues\loading"
constexpr uint32_t kMapImage = 0xFFA06020u;
// A picture whose texels are half transparent: drawn opaque, its colour
// covers the screen as it is.
constexpr uint32_t kHalfClearImage = 0x8040C0A0u;

void PutImage(const std::string& root, const std::string& path, uint32_t argb) {
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '/') {
            mkdir((root + path.substr(0, i)).c_str(), 0755);
        }
    }
    ZtxImage image;
    image.width = 64;
    image.height = 64;
    image.argb.assign(64 * 64, argb);
    ZtxWriteOptions options;
    options.mips = true;
    options.alphaDepth = (argb >> 24) == 0xFF ? 0 : 8;  // a plane of alpha only where it is not all opaque
    ASSERT_TRUE(WriteFileBytes(root + path, ZtxWrite(image, options)));
}

bool Near(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16}) {
        const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (d > 24 || d < -24) {
            return false;
        }
    }
    return true;
}

// The device state a draw reached the driver with.
struct DrawnState {
    int32_t blend = -1;
    int32_t texBlend = -1;
    int32_t depthTest = -1;
    int32_t depthWrite = -1;
    bool operator==(const DrawnState&) const = default;
};
std::vector<DrawnState> s_drawn;

void RecordDraw() {
    DrawnState d;
    GxRsGet(GxRs_BlendingMode, d.blend);
    GxRsGet(GxRs_TexBlend0, d.texBlend);
    GxRsGet(GxRs_DepthTest, d.depthTest);
    GxRsGet(GxRs_DepthWrite, d.depthWrite);
    s_drawn.push_back(d);
}

// Records the state of every draw the device sends while it lives.
struct DrawWatch : GxDrawWatch {
    DrawWatch() : GxDrawWatch(RecordDraw) { s_drawn.clear(); }
};

class GlueLoadingFrame : public GxDeviceTest {
protected:
    static void SetUpTestSuite() {
        GxDeviceTest::SetUpTestSuite();
        s_dir = new testsupport::TempFolder("loadingframe");
        const std::string d = s_dir->Path() + "/";
        PutImage(d, "Interface/Glues/loading.ztx", kDefaultImage);
        PutImage(d, "Interface/Glues/LoadingScreens/Meadow.ztx", kMapImage);
        PutImage(d, "Interface/Glues/LoadingScreens/Mist.ztx", kHalfClearImage);
        QFile::SetBasePath(d.c_str());
        QFile::RebuildHash();
        AsyncFileReadInitialize();
        TextureInitialize();
        // Map 1 has its own image; map 2's row names none; map 3's row
        // names a file the install does not hold.
        MapRec map{};
        map.m_ID = 1;
        map.m_LoadingScreenID = 11;
        MapRec none = map;
        none.m_ID = 2;
        none.m_LoadingScreenID = 12;
        MapRec missing = map;
        missing.m_ID = 3;
        missing.m_LoadingScreenID = 13;
        MapRec mist = map;
        mist.m_ID = 4;
        mist.m_LoadingScreenID = 14;
        Reload(g_mapDB, {map, none, missing, mist});
        Reload(g_loadingScreensDB, {{11, "Meadow", "Interface\\Glues\\LoadingScreens\\Meadow.ztx"},
                                    {12, "Nowhere", ""},
                                    {13, "Lost", "Interface\\Glues\\LoadingScreens\\Lost.ztx"},
                                    {14, "Mist", "Interface\\Glues\\LoadingScreens\\Mist.ztx"}});
    }
    static void TearDownTestSuite() {
        g_loadingScreensDB.Free();
        g_mapDB.Free();
        AsyncFileReadWaitAll();
        AsyncFileReadDestroy();
        TextureDestroy();
        QFile::Destroy();
        delete s_dir;
        QRegDestroy();
    }

    // The middle of the screen (above the bar) once the screen for the map
    // is up and its images have loaded, painted over a screen cleared to
    // `under` with `blend` in force.
    uint32_t Background(int32_t mapId, uint32_t under = 0xFF000000u, EGxBlend blend = GxBlend_Alpha) {
        LoadingScreenEnable(mapId);
        AsyncFileReadWaitAll();
        GxSceneSetClearColor(CImVector(under));
        GxSceneClear(3);
        GxRsSet(GxRs_BlendingMode, int32_t(blend));
        LoadingScreenPaint(nullptr, nullptr, nullptr, 0.0f);
        const uint32_t pixel = Pixel(kWidth / 2, kHeight / 3);
        LoadingScreenDisable();
        return pixel;
    }

    static testsupport::TempFolder* s_dir;
};

testsupport::TempFolder* GlueLoadingFrame::s_dir = nullptr;

TEST_F(GlueLoadingFrame, AMapWithoutAnImageOfItsOwnShowsTheDefaultOne) {
    const struct {
        int32_t map;
        uint32_t color;
    } cases[] = {{1, kMapImage}, {2, kDefaultImage}, {3, kDefaultImage}, {9, kDefaultImage}};
    for (const auto& c : cases) {
        const uint32_t pixel = Background(c.map);
        EXPECT_TRUE(Near(pixel, c.color)) << "map " << c.map << ": " << std::hex << pixel;
    }
}

// A half-clear picture over a red screen shows its own colour, not a mix
// with the red under it.
TEST_F(GlueLoadingFrame, TheBackgroundCoversTheScreenInsteadOfBlendingOverIt) {
    for (uint32_t under : {0xFFFF0000u, 0xFF000000u, 0xFFFFFFFFu}) {
        const uint32_t pixel = Background(4, under);
        EXPECT_TRUE(Near(pixel, kHalfClearImage)) << "over " << std::hex << under << ": " << pixel;
    }
}

// Whatever blending the stage before it left in force, the background is
// its image: multiplied into black it would vanish, added to white it
// would be white.
TEST_F(GlueLoadingFrame, TheBackgroundShowsItsImageWhateverTheBlendInForce) {
    const struct {
        EGxBlend blend;
        uint32_t under;
    } cases[] = {{GxBlend_Mod, 0xFF000000u},
                 {GxBlend_Add, 0xFFFFFFFFu},
                 {GxBlend_Opaque, 0xFFFF0000u},
                 {GxBlend_AlphaKey, 0xFF00FF00u}};
    for (const auto& c : cases) {
        const uint32_t pixel = Background(1, c.under, c.blend);
        EXPECT_TRUE(Near(pixel, kMapImage)) << "blend " << int(c.blend) << ": " << std::hex << pixel;
    }
}

// Each larger value of a loader paints and presents one frame; a value
// past the end is the end, so the interface loader's fractions past 1 (its
// comment lines count as read) paint nothing more, and neither do values
// that do not grow.
TEST_F(GlueLoadingFrame, OnlyAGrowingProgressWithinItsEndPaintsAFrame) {
    LoadingScreenEnable(1);
    AsyncFileReadWaitAll();
    auto presents = [] { return GxPerfCounter(GxPerf_FrameNumber); };
    const struct {
        float xml;
        bool paints;
    } steps[] = {{1.0f / 13.0f, true}, {1.0f / 13.0f, false},  {0.5f, true},          {0.25f, false},
                 {1.0f, true},         {14.0f / 13.0f, false}, {16.0f / 13.0f, false}};
    for (const auto& step : steps) {
        const uint32_t before = presents();
        LoadingScreenXMLCallback(step.xml, nullptr);
        EXPECT_EQ(presents() - before, step.paints ? 1u : 0u) << "xml " << step.xml;
    }
    // World 0, asynchronous 0, interface at its end: the bar is half full.
    EXPECT_FLOAT_EQ(LoadingScreenProgress(), 0.5f);
    LoadingScreenDisable();
}

// A progress step's frame is the background drawn opaque, then the bar's
// fill and border blended over it; no draw tests or writes depth, and each
// takes its texels as they are (every vertex of the screen is white), so
// the software renderer spends no colour product on the screen's pixels.
// The states in force before the paint are in force after it.
TEST_F(GlueLoadingFrame, AProgressFrameDrawsItsPicturesAsTheyAre) {
    LoadingScreenEnable(1);
    AsyncFileReadWaitAll();
    GxRsSet(GxRs_TexBlend0, int32_t(GxTexBlend_Modulate));
    GxRsSet(GxRs_DepthTest, int32_t(1));
    {
        DrawWatch watch;
        LoadingScreenXMLCallback(0.5f, nullptr);
    }
    const DrawnState opaque{GxBlend_Opaque, GxTexBlend_Opaque, 0, 0};
    const DrawnState blended{GxBlend_Alpha, GxTexBlend_Opaque, 0, 0};
    const DrawnState expected[3] = {opaque, blended, blended};
    EXPECT_EQ(s_drawn.size(), 3u);
    for (size_t i = 0; i < 3 && i < s_drawn.size(); ++i) {
        const DrawnState& d = s_drawn[i];
        EXPECT_TRUE(d == expected[i]) << "draw " << i << ": blend " << d.blend << ", texture blend " << d.texBlend
                                      << ", depth test " << d.depthTest << ", depth write " << d.depthWrite;
    }
    int32_t texBlend = -1, depthTest = -1;
    GxRsGet(GxRs_TexBlend0, texBlend);
    GxRsGet(GxRs_DepthTest, depthTest);
    EXPECT_EQ(texBlend, int32_t(GxTexBlend_Modulate));
    EXPECT_EQ(depthTest, 1);
    LoadingScreenDisable();
}

}  // namespace
