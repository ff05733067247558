// The sample install carries the fixture map in Data\terrain.KAF: the map
// loads from the archive and its terrain renders.

#include <cstdlib>
#include <string>

#include "WorldFixture.h"

namespace {

class SampleMap : public GxDeviceTest {};

}  // namespace

TEST_F(SampleMap, LoadsFromTheInstallsArchive) {
    const char* bin = std::getenv("CLIENT_BINARY_DIR");
    ASSERT_NE(bin, nullptr);
    std::string base = std::string(bin) + "/app/";
    QFile::SetBasePath(base.c_str());
    QArchive* archive = nullptr;
    ASSERT_TRUE(QFile::OpenArchive((base + "Data/terrain.KAF").c_str(), 0, 0, &archive));
    AsyncFileReadInitialize();
    TextureInitialize();
    CWorld::Initialize();
    C3Vector at(16533.0f, 16533.0f, 60.0f);
    EXPECT_TRUE(CWorld::LoadMap("Fixture", 1, at, nullptr));
    float z = 0.0f;
    EXPECT_TRUE(CMap::GetTerrainHeight(at, &z, nullptr));
    EXPECT_GT(z, 50.0f);   // the hill top
    EXPECT_NE(CMap::areaLowTable[0], nullptr);
    CWorld::UnloadMap();
    CWorld::Destroy();
    AsyncFileReadWaitAll();
    AsyncFileReadDestroy();
    TextureDestroy();
    QFile::CloseArchive(archive);
    CVar::Destroy();
    ConsoleCommandDestroy();
    QFile::Destroy();
}
