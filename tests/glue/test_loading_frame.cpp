// The loading screen's background in the drawn frame, on the offscreen
// device over images and table rows of our own: a map's own loading image,
// and the default image for a map whose loading-screen row names no file
// or a file the install lacks.

#include <sys/stat.h>

#include <string>

#include "TestSupport.h"
#include "archive/Archive.h"
#include "db/ClientDB.h"
#include "glue/GlueMgr.h"
#include "gx/GxFixture.h"
#include "tests/db/DbTestUtil.h"
#include "textures/Textures.h"
#include "tools/ztx/ZtxWriter.h"

namespace {

constexpr uint32_t kDefaultImage = 0xFF2060A0u;  // "Interface\Glues\loading"
constexpr uint32_t kMapImage = 0xFFA06020u;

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

class GlueLoadingFrame : public GxDeviceTest {
protected:
    static void SetUpTestSuite() {
        GxDeviceTest::SetUpTestSuite();
        s_dir = new testsupport::TempFolder("loadingframe");
        const std::string d = s_dir->Path() + "/";
        PutImage(d, "Interface/Glues/loading.ztx", kDefaultImage);
        PutImage(d, "Interface/Glues/LoadingScreens/Meadow.ztx", kMapImage);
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
        Reload(g_mapDB, {map, none, missing});
        Reload(g_loadingScreensDB, {{11, "Meadow", "Interface\\Glues\\LoadingScreens\\Meadow.ztx"},
                                    {12, "Nowhere", ""},
                                    {13, "Lost", "Interface\\Glues\\LoadingScreens\\Lost.ztx"}});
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
    // is up and its images have loaded.
    uint32_t Background(int32_t mapId) {
        LoadingScreenEnable(mapId);
        AsyncFileReadWaitAll();
        GxSceneSetClearColor(CImVector(0xFF000000u));
        GxSceneClear(3);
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

}  // namespace
