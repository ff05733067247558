// The sample install carries the fixture map in Data\terrain.KAF: the map
// loads from the archive and its terrain renders.

#include <cstdlib>
#include <string>
#include <vector>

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
    CWorldParam::Initialize();
    CWorld::Initialize();
    C3Vector at(16533.0f, 16533.0f, 60.0f);
    EXPECT_TRUE(CWorld::LoadMap("Fixture", 1, at, nullptr));
    float z = 0.0f;
    EXPECT_TRUE(CMap::GetTerrainHeight(at, &z, nullptr));
    EXPECT_GT(z, 50.0f);  // the hill top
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

// The install's Data\misc.KAF carries the map's pixel programs, and each
// compiles on the device's fragment-program target.
TEST_F(SampleMap, ShipsThePixelProgramsInItsArchive) {
    const char* bin = std::getenv("CLIENT_BINARY_DIR");
    ASSERT_NE(bin, nullptr);
    std::string base = std::string(bin) + "/app/";
    QFile::SetBasePath(base.c_str());
    QArchive* archive = nullptr;
    ASSERT_TRUE(QFile::OpenArchive((base + "Data/misc.KAF").c_str(), 0, 0, &archive));
    const char* const names[] = {"terrain1",        "terrain2",           "terrain3",           "terrain4",
                                 "terrain1_s",      "terrain2_s",         "terrain3_s",         "terrain4_s",
                                 "terrainp",        "terrainp_s",         "terrainp_u",         "terrainp_us",
                                 "ocean0_s",        "MapObjOverbright",   "MapObjSpecular",     "MapObjMetal",
                                 "MapObjExtWater0", "MapObjTransDiffuse", "MapObjTransSpecular"};
    for (const char* name : names) {
        std::string path = std::string("Shaders\\Pixel\\") + name + ".zsd";
        CGxPixelShader* shader = nullptr;
        GxPixelShaderCreate(shader, path.c_str());
        ASSERT_NE(shader, nullptr) << path;
        EXPECT_NE(shader->Valid(), 0u) << path;
        GxPixelShaderDestroy(shader);
    }
    QFile::CloseArchive(archive);
    QFile::Destroy();
}

// The install carries the textures the client names by fixed paths around
// the world (the blob shadow, the selection circle, the sun's and the
// moon's glare, the minimap's mask, the sample creature's skin, the sample
// spell's icon, the loading screen's bar), each in a form the texture
// loader decodes: a missing or undecodable one would be drawn as the plain
// default texture.
TEST_F(SampleMap, CarriesTheTexturesTheClientNames) {
    const char* bin = std::getenv("CLIENT_BINARY_DIR");
    ASSERT_NE(bin, nullptr);
    std::string base = std::string(bin) + "/app/";
    QFile::SetBasePath(base.c_str());
    std::vector<QArchive*> archives;
    for (const char* name : {"misc", "model", "interface"}) {
        QArchive* archive = nullptr;
        ASSERT_TRUE(QFile::OpenArchive((base + "Data/" + name + ".KAF").c_str(), 0, 0, &archive)) << name;
        archives.push_back(archive);
    }
    AsyncFileReadInitialize();
    TextureInitialize();
    const char* const textures[] = {"Textures\\ShadowBlob.ztx",  "Textures\\UnitSelectTexture.ztx",
                                    "Textures\\sunGlare.ztx",    "Textures\\moonGlare.ztx",
                                    "Textures\\MinimapMask.ztx", "Textures\\Rig.ztx",
                                    "Interface\\Icons\\Spell_Fire_Cinder",
                                    "Interface\\Glues\\LoadingBar\\Loading-BarBorder",
                                    "Interface\\Glues\\LoadingBar\\Loading-BarFill"};
    for (const char* name : textures) {
        SCOPED_TRACE(name);
        CStatus status;
        HTEXTURE__* texture = TextureCreate(name, CGxTexFlags(GxTex_Linear, 0, 0, 0, 0, 0, 1), &status, 0);
        ASSERT_NE(texture, nullptr);
        EXPECT_NE(TextureGetGxTex(texture, 1, &status), nullptr);
        char text[512];
        EXPECT_TRUE(status.IsEmpty()) << status.GetErrorStr(text, sizeof text, STATUS_INFO);
        HandleClose(reinterpret_cast<HOBJECT__*>(texture));
    }
    AsyncFileReadWaitAll();
    AsyncFileReadDestroy();
    TextureDestroy();
    for (QArchive* archive : archives) {
        QFile::CloseArchive(archive);
    }
    CVar::Destroy();
    ConsoleCommandDestroy();
    QFile::Destroy();
}
