// A map that is one global map object: the whole-map file names the
// building and its placement; the map-object frame places it once, the
// queries find its floor, and unloading releases it.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "TestSupport.h"
#include "archive/Archive.h"
#include "archive/FileLayer.h"
#include "base/Registry.h"
#include "map/MapDefs.h"
#include "map/MapObjDef.h"
#include "map/MapObjMain.h"
#include "map/MapQuery.h"
#include "tests/map/MapObjFiles.h"
#include "textures/AsyncLoader.h"

using namespace NVeltrax;

namespace {

void Chunk(std::string& out, const char (&tag)[5], const std::string& body) {
    uint32_t t = (uint32_t(uint8_t(tag[0])) << 24) | (uint32_t(uint8_t(tag[1])) << 16) |
                 (uint32_t(uint8_t(tag[2])) << 8) | uint32_t(uint8_t(tag[3]));
    uint32_t n = uint32_t(body.size());
    out.append(reinterpret_cast<const char*>(&t), 4);
    out.append(reinterpret_cast<const char*>(&n), 4);
    out += body;
}

std::string F32(float v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

}  // namespace

TEST(GlobalMapObj, PlacedOnceFromTheWholeMapFile) {
    testsupport::TempFolder dir("mapobjglobal");
    const std::string data = dir.Path() + "/";
    ASSERT_TRUE(WmoWriteFiles(WmoFixtureBuilding(), data, kWmoFixtureName));
    // The whole-map record stands in world axes (no tile offset).
    std::string record(64, '\0');
    uint32_t id = 9;
    std::memcpy(&record[4], &id, 4);
    record.replace(8, 4, F32(-500.0f));   // a: -y
    record.replace(12, 4, F32(10.0f));    // b: z
    record.replace(16, 4, F32(-400.0f));  // c: -x
    record.replace(24, 4, F32(180.0f));   // with the file's half turn: no turn
    for (int k = 0; k < 3; ++k) {
        record.replace(size_t(32 + 4 * k), 4, F32(k == 1 ? -100.0f : -600.0f));
        record.replace(size_t(44 + 4 * k), 4, F32(k == 1 ? 100.0f : -300.0f));
    }
    std::string wdt;
    Chunk(wdt, "MVER", std::string("\x12\0\0\0", 4));
    std::string mphd(32, '\0');
    mphd[0] = 1;  // one global map object
    Chunk(wdt, "MPHD", mphd);
    Chunk(wdt, "MAIN", std::string(32768, '\0'));
    Chunk(wdt, "MWMO", std::string(kWmoFixtureName) + std::string(1, '\0'));
    Chunk(wdt, "MODF", record);
    std::string path = data + "World/Maps/Solo/Solo.wdt";
    std::filesystem::create_directories(data + "World/Maps/Solo");
    testsupport::WriteBytes(path, wdt);

    QFile::SetBasePath(data.c_str());
    QFile::RebuildHash();
    AsyncFileReadInitialize();
    CMapObj::SetReadFile(nullptr);
    mapobjtest::InstallNoModels(true);
    CMap::Initialize();
    ASSERT_TRUE(CMap::Load("Solo", 1));
    ASSERT_TRUE(CMap::bDungeon);
    CAaBox all(C3Vector(-1e5f), C3Vector(1e5f));
    for (int i = 0; i < 2; ++i) {
        MapObjUpdateCache(0.0f);
        MapObjUpdateDefs(all, all);
    }
    ASSERT_EQ(CMapObjDef::All().size(), 1u);
    EXPECT_TRUE(CMapObjDef::All()[0]->mapObj->IsAllLoaded());

    C3Vector ip;
    float t = 1.0f;
    ASSERT_TRUE(CMapQuery::VectorIntersect(C3Vector(405, 505, 12), C3Vector(405, 505, 5), &ip, &t, 0x111));
    EXPECT_NEAR(ip.z, 10.0f, 1e-3f);

    CMap::Unload();
    MapObjUnload();
    EXPECT_TRUE(CMapObjDef::All().empty());
    CMap::Destroy();
    mapobjtest::InstallNoModels(false);
    AsyncFileReadWaitAll();
    AsyncFileReadDestroy();
    QFileClearHash();
    QRegDestroy();  // the debug output's switch is read from the registry
}
