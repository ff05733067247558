#ifndef TESTS_MAP_TERRAINFIXTURE_H
#define TESTS_MAP_TERRAINFIXTURE_H

// The fixture map of the terrain tests: the description in
// tools/mapwrite/maps/Fixture.map written by the map writer (tiles, layer
// and liquid textures) and the pixel programs into a temporary data folder,
// with the file layer, the loader and the textures started on one shared
// OpenGL device.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "TestSupport.h"
#include "archive/Archive.h"
#include "gx/GxFixture.h"
#include "gx/GxLeaks.h"
#include "map/MapDefs.h"
#include "textures/Textures.h"
#include "tools/mapwrite/MapWriter.h"
#include "tools/mapwrite/WmoWriter.h"
#include "tools/shaderwrite/ShaderWriter.h"

namespace terrain_test {

inline MapDesc FixtureDesc() {
    const char* src = std::getenv("CLIENT_SOURCE_DIR");
    std::ifstream in(std::string(src ? src : ".") + "/tools/mapwrite/maps/Fixture.map");
    std::stringstream text;
    text << in.rdbuf();
    MapDesc desc;
    std::string error;
    EXPECT_TRUE(MapDescParse(text.str(), desc, error)) << error;
    return desc;
}

// The file layer on the data folder `data` (ending in '/'), with the
// asynchronous loader and the textures started; StopDataFolder ends them
// all, with the preferences the loader reads its settings from.
inline void StartDataFolder(const std::string& data) {
    QFile::SetBasePath(data.c_str());
    QFile::RebuildHash();
    AsyncFileReadInitialize();
    TextureInitialize();
}

inline void StopDataFolder() {
    AsyncFileReadWaitAll();
    AsyncFileReadDestroy();
    TextureDestroy();
    QFile::Destroy();
    QRegDestroy();
}

// Chunk rectangle (half-size n) and guard band (n + 2, at least 8) around a
// point, as the world's area of interest computes them.
inline void SetAreaOfInterest(float x, float y, int32_t n) {
    int32_t cc = int32_t(std::floor(0.03f * (17066.666f - y)));
    int32_t cr = int32_t(std::floor(0.03f * (17066.666f - x)));
    auto clamp = [](NVeltrax::CiRect r) {
        r.miny = std::max(r.miny, 0);
        r.minx = std::max(r.minx, 0);
        r.maxy = std::min(r.maxy, 1023);
        r.maxx = std::min(r.maxx, 1023);
        return r;
    };
    int32_t g = std::max(n + 2, 8);
    MapWorldParams().chunkRect = clamp(NVeltrax::CiRect(cr - n, cc - n, cr + n, cc + n));
    MapWorldParams().gbChunkRect = clamp(NVeltrax::CiRect(cr - g, cc - g, cr + g, cc + g));
    MapWorldParams().prepareAll = 0;
}

class TerrainSuite : public GxDeviceTest {
protected:
    static void SetUpTestSuite() {
        GxDeviceTest::SetUpTestSuite();
        s_dir = new testsupport::TempFolder("terrain");
        s_data = s_dir->Path() + "/";
        s_desc = new MapDesc(FixtureDesc());
        ASSERT_TRUE(MapWriteAll(*s_desc, s_data));
        ASSERT_TRUE(MapWriteTextures(*s_desc, s_data));
        ASSERT_TRUE(WmoWriteFiles(WmoFixtureBuilding(), s_data, kWmoFixtureName));
        // The map's pixel programs, as the install ships them; they are used
        // only when a test turns the pixel-shader setting on.
        const char* src = std::getenv("CLIENT_SOURCE_DIR");
        std::string shaderError;
        ASSERT_TRUE(ShaderWriteAll(ShaderSourceDir(src ? src : "."), s_data, shaderError)) << shaderError;
        StartDataFolder(s_data);
    }
    static void TearDownTestSuite() {
        StopDataFolder();
        delete s_desc;
        delete s_dir;
        GxDeviceTest::TearDownTestSuite();
    }
    static const MapDesc& Desc() { return *s_desc; }
    static std::string DataPath(const std::string& rel) { return s_data + rel; }

    static testsupport::TempFolder* s_dir;
    static std::string s_data;
    static MapDesc* s_desc;
};

inline testsupport::TempFolder* TerrainSuite::s_dir = nullptr;
inline std::string TerrainSuite::s_data;
inline MapDesc* TerrainSuite::s_desc = nullptr;

}  // namespace terrain_test

#endif
