// Map-object root and group files: the fixture building as the writer makes
// it, the checks that refuse bad files, and the cache and expiry rules.

#include <gtest/gtest.h>

#include <cstring>
#include <unordered_map>

#include "TestSupport.h"
#include "archive/Archive.h"
#include "archive/FileLayer.h"
#include "base/Bytes.h"
#include "base/Registry.h"
#include "base/String.h"
#include "map/CMapObj.h"
#include "map/Map.h"
#include "map/MapObjHooks.h"
#include "tests/map/MapObjFiles.h"
#include "textures/AsyncLoader.h"

using namespace NVeltrax;
using mapobjtest::Install;
using mapobjtest::LoadAll;
using mapobjtest::Reads;

namespace {

// Offset of the data of the first chunk `tag` (group files: also inside
// MOGP, after its header).
size_t ChunkData(const std::string& file, const char (&tag)[5]) {
    // Chunks lie end to end, each an 8-byte header (tag, then data size) followed by its data, so
    // the walk goes from header to header by the stored sizes. A test that changes a size must
    // also move the bytes, or later lookups land off a header.
    size_t pos = 0;
    while (pos + 8 <= file.size()) {
        uint32_t t = QLoadU32(file.data() + pos);
        uint32_t size = QLoadU32(file.data() + pos + 4);
        if (t == QFourCC(tag)) {
            return pos + 8;
        }
        // MOGP holds the other group chunks inside its own data, so only its 8-byte header and
        // 68-byte group header are stepped over and the walk goes on within it. Any other chunk is
        // skipped whole: one with 4 data bytes at offset 0 leads to offset 12.
        pos += t == QFourCC("MOGP") ? 8 + 68 : 8 + size;
    }
    // This failure does not stop the test, so the caller still gets an offset, 0.
    ADD_FAILURE() << "no chunk " << tag;
    return 0;
}

// Both writers overwrite bytes in place; the file's length and its chunk sizes stay as they were.
void Put16(std::string& f, size_t at, uint16_t v) { QStoreU16(&f[at], v); }
void Put32(std::string& f, size_t at, uint32_t v) { QStoreU32(&f[at], v); }

class MapObjReadTest : public testing::Test {
protected:
    void SetUp() override {
        m_desc = WmoFixtureBuilding();
        Install(m_desc, kWmoFixtureName);
        // Tests compare this counter with exact values, so it starts from zero once the files are
        // installed.
        Reads() = 0;
    }
    void TearDown() override {
        // Drops the map objects no test holds any more, so the next test reads the same name
        // afresh. A referenced one would survive this, which is why each test deletes its own
        // first.
        CMapObj::ClearCache(0);
        // Both switches are static and would otherwise carry over into the next test.
        CMapObj::enableTriangleStrips = false;
        CMapObj::enableOverbright = false;
        QRegDestroy();  // the debug output's switch is read from the registry
    }
    WmoDesc m_desc;
};

}  // namespace

TEST_F(MapObjReadTest, FixtureBuildingLoadsEveryRecord) {
    m_desc.groups[0].wholeLiquid = 3;  // the porch is wholly under slime
    // SetUp has already installed files made from the unchanged description, so an edit to m_desc
    // reaches the loader only after another Install.
    Install(m_desc, kWmoFixtureName);
    CMapObj* obj = LoadAll(kWmoFixtureName);
    ASSERT_TRUE(obj->IsLoaded());
    ASSERT_FALSE(obj->LoadFailed()) << obj->loadError;
    EXPECT_EQ(obj->rootId, 7001u);
    EXPECT_EQ(obj->GetAmbientColor().value, 0xFF303030u);
    ASSERT_EQ(obj->GroupCount(), 3u);
    EXPECT_EQ(obj->materials.size(), 4u);
    EXPECT_EQ(obj->portals.size(), 2u);
    // Each of the two portals is listed from both groups it joins: 2 x 2 = 4.
    EXPECT_EQ(obj->portalRefs.size(), 4u);
    EXPECT_EQ(obj->lights.size(), 2u);
    EXPECT_EQ(obj->doodadDefs.size(), 3u);
    EXPECT_EQ(obj->fogList.size(), 2u);
    EXPECT_TRUE(obj->convexPlanes.empty());
    EXPECT_TRUE(obj->IsAllLoaded());
    EXPECT_STREQ(obj->GetGroupName(1), "Hall");

    const CMapObjGroup* porch = obj->GetGroup(0, 0);
    const CMapObjGroup* hall = obj->GetGroup(1, 0);
    const CMapObjGroup* side = obj->GetGroup(2, 0);
    ASSERT_TRUE(porch && hall && side);
    EXPECT_EQ(porch->groupId, 1u);
    EXPECT_EQ(hall->groupId, 2u);
    EXPECT_EQ(side->groupId, 3u);
    EXPECT_EQ(porch->liquid, 3u);
    EXPECT_EQ(hall->liquid, uint32_t(LIQUID_NONE));
    EXPECT_TRUE(SMOGroupIsExterior(porch->flags));
    // The porch takes 32 bytes a vertex; the hall, which has vertex colours, takes 36.
    EXPECT_EQ(porch->vertexDataSize, 32u * porch->vertices.size());
    EXPECT_EQ(hall->vertexDataSize, 36u * hall->vertices.size());
    EXPECT_GT(hall->transBatchCount, 0u);
    EXPECT_GT(hall->intBatchCount, 0u);
    EXPECT_EQ(hall->lightRefs.size(), 1u);
    EXPECT_EQ(hall->doodadRefs.size(), 2u);
    EXPECT_EQ(hall->stripIndices.size(), hall->indices.size());
    // Indices are 16 bits wide. With strips switched off the size counts the list indices,
    // although the strip indices are loaded as well.
    EXPECT_EQ(hall->indexDataSize, 2u * hall->indices.size());
    EXPECT_EQ(side->fogs[0], 1u);
    EXPECT_EQ(side->GetLiquidType(), 0u);
    EXPECT_EQ(side->liquidTiles.x, 2);
    EXPECT_FALSE(side->bspNodes.empty());
    // A face that straddles a split is listed by more than one leaf.
    EXPECT_GT(side->bspFaces.size(), side->polyList.size());
    CMapObj::Delete(obj);
}

TEST_F(MapObjReadTest, StripsAndOverbrightFollowTheMapSwitches) {
    CMapObj::enableTriangleStrips = true;
    CMapObj::enableOverbright = false;
    // The two stored alphas, 0x40 and 0x10, differ from each other and from 255, so the check
    // below can tell a kept alpha from a forced one.
    for (WmoTri& t : m_desc.groups[1].tris) {
        t.color = (t.polyFlags & 0x01) ? 0x40C08040u : 0x10C08040u;
    }
    Install(m_desc, kWmoFixtureName);
    // The hall's strips differ from its lists: three strip indices fewer,
    // the last strip batch three shorter and the first one moved on by three.
    char hallName[300];
    ASSERT_TRUE(MapObjGroupFileName(kWmoFixtureName, 1, hallName, sizeof hallName));
    // A reference into the installed files: the edits below change what LoadAll reads, and the
    // same bytes are parsed again at the end of the test.
    std::string& hallFile = mapobjtest::Files()[mapobjtest::Key(hallName)];
    const size_t mori = ChunkData(hallFile, "MORI");
    const uint32_t moriSize = QLoadU32(&hallFile[mori - 4]);
    // The size field is the last 4 bytes before the data. It drops by 6, three 16-bit indices, and
    // the erase then takes the same 6 bytes from the chunk's end.
    Put32(hallFile, mori - 4, moriSize - 6);
    hallFile.erase(mori + moriSize - 6, 6);
    // Looked up only after the erase, because an offset taken earlier would be 6 too high for a
    // chunk behind MORI, and the walk needs the corrected size to reach it.
    const size_t morb = ChunkData(hallFile, "MORB");
    const uint32_t runs = QLoadU32(&hallFile[morb - 4]) / 8;
    // The edits below shorten the last run and the first one. With a single run both would fall on
    // the same record.
    ASSERT_GE(runs, 2u);
    // A run is 8 bytes, with its start at 0 and its count at 4. The last one gives up the three
    // indices erased above, so that it still ends inside the strip data.
    Put16(hallFile, morb + 8 * (runs - 1) + 4, uint16_t(QLoadU16(&hallFile[morb + 8 * (runs - 1) + 4]) - 3));
    // Start up by three and count down by three leave the run's end in place: a run of 12 from 0
    // would become 9 from 3.
    const uint32_t firstStart = QLoadU32(&hallFile[morb]) + 3;
    const uint16_t firstCount = uint16_t(QLoadU16(&hallFile[morb + 4]) - 3);
    Put32(hallFile, morb, firstStart);
    Put16(hallFile, morb + 4, firstCount);
    CMapObj* obj = LoadAll(kWmoFixtureName);
    CMapObjGroup* hall = obj->GetGroup(1, 0);
    ASSERT_TRUE(hall);
    EXPECT_EQ(hall->indexDataSize, 2u * hall->stripIndices.size());
    EXPECT_EQ(hall->stripIndices.size() + 3, hall->indices.size());
    // With strips on, the ranges of the strip batches replace those stored in the batches, start
    // and count alike.
    for (size_t b = 0; b < hall->batches.size(); ++b) {
        EXPECT_EQ(hall->batches[b].startIndex, hall->stripBatches[b].startIndex);
        EXPECT_EQ(hall->batches[b].count, hall->stripBatches[b].count);
    }
    // Compared with the numbers patched into the file, which the list batches do not hold, so the
    // ranges can only have come from the strip runs.
    EXPECT_EQ(hall->batches[0].startIndex, firstStart);
    EXPECT_EQ(hall->batches[0].count, firstCount);
    // Polygons without flag 0x01 get opaque vertex colours; the floor
    // (flag 0x01) keeps the stored alpha.
    for (size_t i = 0; i < hall->polyList.size(); ++i) {
        // Polygon i owns list indices 3i to 3i + 2, even while strips are drawn. The check can
        // hold for all polygons only if flagged and unflagged ones share no vertex, since a vertex
        // has one alpha.
        uint32_t alpha = (hall->polyList[i].flags & 0x01) ? 0x40u : 255u;
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(hall->colors[hall->indices[3 * i + k]].a(), alpha);
        }
    }

    // Without strips the lists' batches and sizes stay.
    CMapObj::enableTriangleStrips = false;
    hall = obj->GetGroup(1, 1);
    // Emptied first, so that what is checked below comes from this parse and not from the load
    // with strips on.
    hall->Clear();
    std::string error;
    ASSERT_TRUE(MapObjParseGroup(*obj, *hall, reinterpret_cast<const uint8_t*>(hallFile.data()),
                                 uint32_t(hallFile.size()), error))
        << error;
    EXPECT_EQ(hall->indexDataSize, 2u * hall->indices.size());
    // A freshly written group without the strip edits gives the expected list ranges; in the first
    // batch record the start is at 12 and the count at 16.
    const std::string lists = WmoWriteGroup(m_desc, 1);
    const size_t moba = ChunkData(lists, "MOBA");
    EXPECT_EQ(hall->batches[0].startIndex, QLoadU32(&lists[moba + 12]));
    EXPECT_EQ(hall->batches[0].count, QLoadU16(&lists[moba + 16]));
    hall->Clear();
    CMapObj::Delete(obj);
}

// A group's batches load their materials' textures: the second only with
// the first, none for a material without a first name, and each once for
// every group that shares it.
namespace {
// Names in the order of the load calls, repeats included, so a texture loaded twice would show up
// as an extra entry.
std::vector<std::string> g_loadedTextures;
char g_textureHandles[16];
HTEXTURE__* RecordTextureLoad(const char* name) {
    g_loadedTextures.emplace_back(name);
    // Stand for real textures only by being non-null: the test compares them with null and never
    // reads through them. The name is added first, so the first load gets slot 1, the second slot
    // 2.
    return reinterpret_cast<HTEXTURE__*>(&g_textureHandles[g_loadedTextures.size() % 16]);
}
// The handles point into a static array and own nothing, so there is nothing to release.
void IgnoreTextureClose(HTEXTURE__*) {}
}  // namespace

TEST_F(MapObjReadTest, GroupsLoadTheTexturesOfTheirBatchesMaterials) {
    // The three materials cover the cases: 0 has both names, 1 only a second, 2 only a first. Bark
    // must therefore never be asked for.
    m_desc.materials[0].texture1 = "Tileset\\Fixture\\Rock.ztx";
    m_desc.materials[0].texture2 = "Tileset\\Fixture\\Moss.ztx";
    m_desc.materials[1].texture2 = "Tileset\\Fixture\\Bark.ztx";
    m_desc.materials[2].texture1 = "Tileset\\Fixture\\Pane.ztx";
    Install(m_desc, kWmoFixtureName);
    MAPOBJTEXTUREFUNCS funcs;
    funcs.load = RecordTextureLoad;
    funcs.close = IgnoreTextureClose;
    MapObjSetTextureFuncs(&funcs);
    // The list is global and would still hold the names of an earlier run of this test in the same
    // process.
    g_loadedTextures.clear();
    CMapObj* obj = LoadAll(kWmoFixtureName);
    ASSERT_TRUE(obj->IsAllLoaded());
    std::vector<bool> used(obj->materials.size());
    for (uint32_t i = 0; i < obj->GroupCount(); ++i) {
        for (const SMOBatch& b : obj->GetGroup(i, 0)->batches) {
            used[b.materialId] = true;
        }
    }
    // Without this, Bark could be missing from the loads merely because no batch uses material 1.
    ASSERT_TRUE(used[0] && used[1] && used[2]);
    EXPECT_EQ(g_loadedTextures, (std::vector<std::string>{"Tileset\\Fixture\\Rock.ztx", "Tileset\\Fixture\\Moss.ztx",
                                                           "Tileset\\Fixture\\Pane.ztx"}))
        << "in the order the batches meet them";
    EXPECT_NE(obj->materials[0].tex1, nullptr);
    EXPECT_NE(obj->materials[0].tex2, nullptr);
    EXPECT_EQ(obj->materials[1].tex1, nullptr);
    EXPECT_EQ(obj->materials[1].tex2, nullptr);
    EXPECT_NE(obj->materials[2].tex1, nullptr);
    EXPECT_EQ(obj->materials[2].tex2, nullptr);
    CMapObj::Delete(obj);
    // Cleared while the recording functions are still installed, so that any close of these
    // made-up handles goes to IgnoreTextureClose. The functions are reset only afterwards.
    CMapObj::ClearCache(0);
    MapObjSetTextureFuncs(nullptr);
}

TEST_F(MapObjReadTest, GroupFileNamesAndDoodadSets) {
    char name[64];
    // The group number, padded to three digits, goes in before the last dot, so a dot earlier in
    // the name stays where it is. A name without a dot has no place for it and is refused.
    ASSERT_TRUE(MapObjGroupFileName("Buildings\\Tower.wmo", 7, name, sizeof name));
    EXPECT_STREQ(name, "Buildings\\Tower_007.wmo");
    ASSERT_TRUE(MapObjGroupFileName("X.y.wmo", 123, name, sizeof name));
    EXPECT_STREQ(name, "X.y_123.wmo");
    EXPECT_FALSE(MapObjGroupFileName("NoDot", 1, name, sizeof name));
    // "Long_001.wmo" needs 13 bytes with its terminator; a buffer of 8 makes the call fail instead
    // of giving a cut-off name.
    EXPECT_FALSE(MapObjGroupFileName("Long.wmo", 1, name, 8));

    m_desc.doodadSets = {{"Empty", 0, 0}, {"All", 0, 3}};
    Install(m_desc, "Sets.wmo");
    CMapObj* obj = CMapObj::Create("Sets.wmo");
    // The lookup goes from a doodad's index to the set that holds it. Index 2 lies in set 1, which
    // covers 0 to 2; the empty set holds nothing, and index 3 lies in no set, which gives -1.
    EXPECT_EQ(obj->GetDoodadSet(2), 1);
    EXPECT_EQ(obj->GetDoodadSet(3), -1);
    CMapObj::Delete(obj);
}

TEST_F(MapObjReadTest, ConvexVolumeAndTrailingBytes) {
    Install(m_desc, "Open.wmo");
    // Bytes after MFOG that do not form an MCVP chunk are ignored.
    mapobjtest::Files()[mapobjtest::Key("Open.wmo")] += "junk";
    CMapObj* open = CMapObj::Create("Open.wmo");
    ASSERT_FALSE(open->LoadFailed()) << open->loadError;
    // With no planes there is nothing to be outside of, so even a far point passes.
    EXPECT_TRUE(open->TestConvexVolume(C3Vector(1e6f, -1e6f, 3.0f)));

    m_desc.convexPlanes = {1, 0, 0, -20, -1, 0, 0, -12};  // -12 <= x <= 20
    Install(m_desc, "Closed.wmo");
    CMapObj* closed = CMapObj::Create("Closed.wmo");
    // Four floats make a plane, a normal and a distance, so eight give two.
    EXPECT_EQ(closed->convexPlanes.size(), 2u);
    EXPECT_TRUE(closed->TestConvexVolume(C3Vector(0.0f, 0.0f, 0.0f)));
    // A point is inside when normal · point + distance is at most 0 for every plane. At x = 20 the
    // first gives 20 - 20 = 0, still inside; at 20.5 it gives 0.5, outside.
    EXPECT_TRUE(closed->TestConvexVolume(C3Vector(20.0f, 0.0f, 0.0f)));
    EXPECT_FALSE(closed->TestConvexVolume(C3Vector(20.5f, 0.0f, 0.0f)));
    CMapObj::Delete(open);
    CMapObj::Delete(closed);
}

TEST_F(MapObjReadTest, GroupCountLimit) {
    WmoDesc many;
    many.materials.resize(1);
    WmoGroupDesc g;
    WmoTri t;
    t.p[1].x = 1.0f;
    t.p[2].y = 1.0f;
    t.p[2].z = 1.0f;
    g.tris.push_back(t);
    // The limit is inclusive: 384 groups are read, and the one added below makes the file fail
    // with a message that names the limit.
    many.groups.assign(384, g);
    std::string error;
    CMapObj obj;
    std::string bytes = WmoWriteRoot(many);
    EXPECT_TRUE(MapObjParseRoot(obj, reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()), error))
        << error;
    many.groups.push_back(g);
    bytes = WmoWriteRoot(many);
    EXPECT_FALSE(MapObjParseRoot(obj, reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()), error));
    EXPECT_NE(error.find("384"), std::string::npos);
}

// Every bad root file is refused with a message, never trusted.
TEST_F(MapObjReadTest, BadRootFilesAreRefused) {
    // Each case spoils one thing in a copy of this file, so a refusal can be put down to that
    // change.
    const std::string good = WmoWriteRoot(m_desc);
    struct Case {
        const char* what;
        void (*mutate)(std::string&);
    };
    // Many values are the first ones out of range: the building has three groups, two portals and
    // three doodads, so group 3, portal 2 and a set of 4 doodads are each one too far. The version
    // is at offset 8, right after the first chunk's header.
    const Case cases[] = {
        {"truncated", [](std::string& f) { f.resize(f.size() - 30); }},
        {"version", [](std::string& f) { Put32(f, 8, 16); }},
        {"tag order", [](std::string& f) { Put32(f, ChunkData(f, "MOTX") - 8, QFourCC("MOMT")); }},
        {"chunk size", [](std::string& f) { Put32(f, ChunkData(f, "MOGN") - 4, 0x7FFFFFF0); }},
        {"portal ref group", [](std::string& f) { Put16(f, ChunkData(f, "MOPR") + 2, 3); }},
        {"portal ref portal", [](std::string& f) { Put16(f, ChunkData(f, "MOPR"), 2); }},
        {"portal vertex count", [](std::string& f) { Put16(f, ChunkData(f, "MOPT") + 2, 13); }},
        {"portal vertex range", [](std::string& f) { Put16(f, ChunkData(f, "MOPT"), 7); }},
        {"doodad set range", [](std::string& f) { Put32(f, ChunkData(f, "MODS") + 24, 4); }},
        {"doodad name", [](std::string& f) { Put32(f, ChunkData(f, "MODD"), 5000); }},
        {"texture name", [](std::string& f) { Put32(f, ChunkData(f, "MOMT") + 12, 5000); }},
        {"shader", [](std::string& f) { Put32(f, ChunkData(f, "MOMT") + 4, 9); }},
        {"unterminated names",
         [](std::string& f) {
             size_t at = ChunkData(f, "MOGN");
             // The last byte of the name block was its terminator; overwritten, the final name
             // would run on past the chunk.
             f[at + QLoadU32(&f[at - 4]) - 1] = 'x';
         }},
    };
    for (const Case& c : cases) {
        std::string bad = good;
        c.mutate(bad);
        // A new object and message for each case, so no message can be left over from the case
        // before.
        CMapObj obj;
        std::string error;
        EXPECT_FALSE(MapObjParseRoot(obj, reinterpret_cast<const uint8_t*>(bad.data()), uint32_t(bad.size()), error))
            << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST_F(MapObjReadTest, BadGroupFilesAreRefused) {
    // A group is checked against its root: its portal, fog, material and doodad numbers must exist
    // there, so the root has to be loaded first.
    CMapObj* obj = CMapObj::Create(kWmoFixtureName);
    ASSERT_TRUE(obj->IsLoaded());
    const std::string good = WmoWriteGroup(m_desc, 2);
    struct Case {
        const char* what;
        void (*mutate)(std::string&);
    };
    // The group header starts at offset 20, after the 12-byte version chunk and MOGP's own 8-byte
    // header, hence the 20 + n offsets. As in the root cases, numbers such as material 4 and
    // doodad 3 are just past the end. A BSP child of 0 in the first node points back at that node,
    // so a walk would never finish.
    const Case cases[] = {
        {"truncated", [](std::string& f) { f.resize(f.size() - 3); }},
        {"version", [](std::string& f) { Put32(f, 8, 18); }},
        {"no MOGP", [](std::string& f) { Put32(f, 12, QFourCC("MOGX")); }},
        {"portal range", [](std::string& f) { Put16(f, 20 + 36, 4); }},
        {"fog index", [](std::string& f) { f[20 + 48] = 2; }},
        {"vertex index", [](std::string& f) { Put16(f, ChunkData(f, "MOVI"), 60000); }},
        {"batch material", [](std::string& f) { f[ChunkData(f, "MOBA") + 23] = 4; }},
        {"batch range", [](std::string& f) { Put32(f, ChunkData(f, "MOBA") + 12, 1000); }},
        {"BSP child loops", [](std::string& f) { Put16(f, ChunkData(f, "MOBN") + 2, 0); }},
        {"BSP child past nodes", [](std::string& f) { Put16(f, ChunkData(f, "MOBN") + 4, 900); }},
        {"BSP face", [](std::string& f) { Put16(f, ChunkData(f, "MOBR"), 500); }},
        {"doodad ref", [](std::string& f) { Put16(f, ChunkData(f, "MODR"), 3); }},
        {"liquid grid", [](std::string& f) { Put32(f, ChunkData(f, "MLIQ"), 40000); }},
        // Tile counts whose product passes 32 bits (the sanitizer build ends
        // on an overflow in the check itself).
        {"liquid tile count",
         [](std::string& f) {
             // 65536 x 65536 is 2^32, which wraps to 0 in 32 bits, so a size check made on such a
             // product would see no tiles at all.
             Put32(f, ChunkData(f, "MLIQ") + 8, 0x10000);
             Put32(f, ChunkData(f, "MLIQ") + 12, 0x10000);
         }},
        {"missing optional chunk", [](std::string& f) { Put32(f, ChunkData(f, "MOCV") - 8, QFourCC("MOCX")); }},
    };
    // The same group object takes every bad parse in turn.
    CMapObjGroup* g = obj->GetGroup(2, 1);
    for (const Case& c : cases) {
        std::string bad = good;
        c.mutate(bad);
        std::string error;
        EXPECT_FALSE(
            MapObjParseGroup(*obj, *g, reinterpret_cast<const uint8_t*>(bad.data()), uint32_t(bad.size()), error))
            << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    std::string error;
    // The unchanged file still parses into that group: the refusals came from the edits, and a
    // failed parse leaves the object usable.
    EXPECT_TRUE(MapObjParseGroup(*obj, *g, reinterpret_cast<const uint8_t*>(good.data()), uint32_t(good.size()), error))
        << error;
    g->Clear();

    // Flag 0x400 brings four chunks before the vertex colours that are
    // passed over whatever they hold.
    std::string mpb = good;
    // The bit is added to the stored flags, because the others decide which optional chunks the
    // parser expects.
    Put32(mpb, 20 + 8, QLoadU32(&mpb[20 + 8]) | 0x400);
    std::string skipped;
    for (uint32_t tag : {QFourCC("MPBV"), QFourCC("MPBP"), QFourCC("MPBI"), QFourCC("MPBG")}) {
        std::string chunk(8, '\0');
        Put32(chunk, 0, tag);
        Put32(chunk, 4, 6);
        // Six bytes of data to match the size field, led by values that would be far out of range
        // if they were read as indices.
        skipped += chunk + std::string("\xFF\xFF\xFF\xFF\x01\x02", 6);
    }
    // Goes in 8 bytes before the data of MOCV, which is where that chunk's header starts.
    mpb.insert(ChunkData(mpb, "MOCV") - 8, skipped);
    ASSERT_TRUE(MapObjParseGroup(*obj, *g, reinterpret_cast<const uint8_t*>(mpb.data()), uint32_t(mpb.size()), error))
        << error;
    EXPECT_FALSE(g->colors.empty());
    g->Clear();
    // What the four chunks hold is ignored, but their tags are not: one wrong tag refuses the
    // group.
    Put32(mpb, ChunkData(mpb, "MPBI") - 8, QFourCC("MPBX"));
    EXPECT_FALSE(MapObjParseGroup(*obj, *g, reinterpret_cast<const uint8_t*>(mpb.data()), uint32_t(mpb.size()), error));
    g->Clear();

    // Through the cache a bad group fails alone, with a message, and is not
    // read again; the other groups load.
    std::string bad = good;
    Put16(bad, ChunkData(bad, "MOBR"), 500);
    char name[300];
    MapObjGroupFileName(kWmoFixtureName, 2, name, sizeof name);
    mapobjtest::Files()[mapobjtest::Key(name)] = bad;
    // Cleared so that the message found below must come from this read.
    CMap::ClearLastError();
    EXPECT_EQ(obj->ReadGroup(2, 1), 0);
    EXPECT_FALSE(obj->IsGroupLoaded(2));
    EXPECT_NE(std::string(CMap::LastError()).find("Hall_002"), std::string::npos);
    // The failure is remembered, so a second request returns without touching the file again.
    int reads = Reads();
    obj->ReadGroup(2, 1);
    EXPECT_EQ(Reads(), reads);
    EXPECT_EQ(obj->ReadGroup(1, 1), 1);
    CMapObj::Delete(obj);
}

TEST_F(MapObjReadTest, BadOrMissingRootGivesAnEmptyBuilding) {
    std::string bad = WmoWriteRoot(m_desc);
    Put16(bad, ChunkData(bad, "MOPR") + 2, 9);
    mapobjtest::Files()[mapobjtest::Key("Bad.wmo")] = bad;
    mapobjtest::Files()[mapobjtest::Key("Empty.wmo")] = std::string();
    // Three ways to fail: a portal reference to group 9 of three, no file at all, and a file of no
    // bytes.
    for (const char* name : {"Bad.wmo", "Missing.wmo", "Empty.wmo"}) {
        CMapObj* obj = CMapObj::Create(name);
        if (std::string(name) == "Empty.wmo") {
            EXPECT_EQ(obj->loadError, "empty file");
        }
        // Loaded means only that reading has ended; LoadFailed tells whether it went well. Code
        // that waits for a map object is thus not held up by a bad file.
        EXPECT_TRUE(obj->IsLoaded()) << name;
        EXPECT_TRUE(obj->LoadFailed()) << name;
        EXPECT_EQ(obj->GroupCount(), 0u);
        EXPECT_EQ(obj->GetGroup(0, 1), nullptr);
        // With no groups there are no bounds to meet, so even an enormous box misses.
        EXPECT_FALSE(obj->TestBounds(CAaBox(C3Vector(-1e9f), C3Vector(1e9f))));
        CMapObj::Delete(obj);
    }
}

// Shared by name (case and slash style folded), compared by name and not
// only by hash, loaded once, and freed 30 seconds after the last reference.
TEST_F(MapObjReadTest, CacheSharesByNameAndAgesOut) {
    CMapObj* a = CMapObj::Create(kWmoFixtureName);
    CMapObj* b = CMapObj::Create("world/WMO/fixture/HALL.wmo");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->refCount, 2);
    EXPECT_EQ(Reads(), 1);
    CMapObj::Delete(a);
    CMapObj::Delete(b);
    // The second Delete dropped the count to 0 and the 30 seconds began; at 29 the object is still
    // cached.
    CMapObj::Update(29.0f);
    EXPECT_EQ(CMapObj::CacheCount(), 1u);
    CMapObj* again = CMapObj::Create(kWmoFixtureName);
    EXPECT_EQ(again, a);
    EXPECT_EQ(Reads(), 1);
    CMapObj::Delete(again);
    // Taking the object up again restarted its time. Had the age run on, 29 + 29.9 = 58.9 seconds
    // would have freed it here; as it is, it goes only at 29.9 + 0.2 = 30.1.
    CMapObj::Update(29.9f);
    EXPECT_EQ(CMapObj::CacheCount(), 1u);
    CMapObj::Update(0.2f);
    EXPECT_EQ(CMapObj::CacheCount(), 0u);

    // Two names of equal hash are two map objects.
    std::unordered_map<uint32_t, std::string> seen;
    std::string first, second;
    // Tries N0.wmo, N1.wmo and so on until a hash comes up a second time. With 32-bit hashes that
    // takes on the order of a hundred thousand names, not billions.
    for (uint32_t i = 0; first.empty(); ++i) {
        std::string name = "N" + std::to_string(i) + ".wmo";
        // When the hash is already present, emplace keeps the old entry, and the iterator gives
        // the earlier name of the pair.
        auto [it, fresh] = seen.emplace(QStrHash(name.c_str(), 0, 0), name);
        if (!fresh) {
            first = it->second;
            second = name;
        }
    }
    Install(m_desc, first);
    Install(m_desc, second);
    CMapObj* x = CMapObj::Create(first.c_str());
    CMapObj* y = CMapObj::Create(second.c_str());
    EXPECT_NE(x, y);
    EXPECT_STREQ(y->fileName, second.c_str());
    CMapObj::Delete(x);
    CMapObj::Delete(y);
    CMapObj::ClearCache(0);
    EXPECT_EQ(CMapObj::CacheCount(), 0u);

    // Whichever spelling came first, the other finds it; a referenced map
    // object outlives a cache clear.
    CMapObj* slashed = CMapObj::Create("world/wmo/fixture/hall.wmo");
    // This Create takes a reference of its own, hence the count of 2 and the two Deletes that
    // follow.
    EXPECT_EQ(CMapObj::Create(kWmoFixtureName), slashed);
    EXPECT_EQ(slashed->refCount, 2);
    CMapObj::Delete(slashed);
    CMapObj::ClearCache(0);
    EXPECT_EQ(CMapObj::CacheCount(), 1u);
    CMapObj::Delete(slashed);
    CMapObj::ClearCache(0);
    EXPECT_EQ(CMapObj::CacheCount(), 0u);
}

TEST_F(MapObjReadTest, GroupDataAgesOutAfterItsLastUse) {
    CMapObj* obj = LoadAll(kWmoFixtureName);
    ASSERT_TRUE(obj->IsGroupLoaded(1));
    int reads = Reads();
    CMapObj::Update(20.0f);
    // The field counts down from 30, so a user of the group keeps it alive by setting it again.
    // Group 1 then has 30 - 10.5 = 19.5 seconds left after the next update, 0.5 after the one of
    // 19, and is dropped by the last; group 0, never renewed, is gone after 30.5.
    obj->GetGroup(1, 0)->idleTime = 30.0f;  // a placement still uses group 1
    CMapObj::Update(10.5f);
    EXPECT_FALSE(obj->IsGroupLoaded(0));
    EXPECT_TRUE(obj->IsGroupLoaded(1));
    CMapObj::Update(19.0f);
    EXPECT_TRUE(obj->IsGroupLoaded(1));
    CMapObj::Update(1.0f);
    EXPECT_FALSE(obj->IsGroupLoaded(1));
    EXPECT_EQ(obj->ReadGroup(1, 1), 1);
    // Only the group's own file is read again; the root stayed loaded because it is still
    // referenced.
    EXPECT_EQ(Reads(), reads + 1);
    CMapObj::Delete(obj);
}

// Through the file layer and the loader thread: the root file and the
// group files are read asynchronously and finish on the main thread.
TEST_F(MapObjReadTest, AsyncReadsThroughTheFileLayer) {
    testsupport::TempFolder dir("mapobj");
    ASSERT_TRUE(WmoWriteFiles(m_desc, dir.Path() + "/", kWmoFixtureName));
    // The base path is set before the file hash is rebuilt from it, and the loader must be running
    // before the first Create.
    QFile::SetBasePath((dir.Path() + "/").c_str());
    QFile::RebuildHash();
    AsyncFileReadInitialize();
    // Takes away the in-memory reader of the other tests, so that reads go to the files just
    // written.
    CMapObj::SetReadFile(nullptr);

    CMapObj* obj = CMapObj::Create("world\\WMO\\fixture\\hall.wmo");
    obj->WaitLoad();
    ASSERT_TRUE(obj->IsLoaded());
    ASSERT_FALSE(obj->LoadFailed()) << obj->loadError;
    ASSERT_EQ(obj->GroupCount(), 3u);
    // All three groups are requested before any is waited for, so their reads can be under way
    // together.
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(obj->ReadGroup(i, 0), 1);
    }
    for (uint32_t i = 0; i < 3; ++i) {
        obj->WaitLoadGroup(i);
        EXPECT_TRUE(obj->IsGroupLoaded(i)) << i;
    }
    EXPECT_TRUE(obj->IsAllLoaded());
    CMapObj::Delete(obj);
    CMapObj::ClearCache(0);

    CMapObj* missing = CMapObj::Create("World\\wmo\\Nothing.wmo");
    EXPECT_TRUE(missing->LoadFailed());
    CMapObj::Delete(missing);
    CMapObj::ClearCache(0);
    // Outstanding reads are finished before the loader is shut down, and the file hash is emptied
    // last.
    AsyncFileReadWaitAll();
    AsyncFileReadDestroy();
    QFileClearHash();
    // Puts the in-memory files back, as SetUp had left them.
    mapobjtest::Install(m_desc, kWmoFixtureName);
}

// Each frame a material marked to glow at night takes its colour scaled by
// 255 x the night factor, >> 8, with alpha 0; other materials keep theirs.
TEST_F(MapObjReadTest, NightGlowScalesTheGlowingMaterialsColour) {
    ASSERT_GE(m_desc.materials.size(), 2u);
    m_desc.materials[0].flags |= 0x10;
    m_desc.materials[0].color = 0xFF10C864;  // 16, 200, 100
    // Cleared explicitly, so that the second material serves as the one that must not change.
    m_desc.materials[1].flags &= ~0x10u;
    Install(m_desc, "Glow.wmo");
    CMapObj* obj = CMapObj::Create("Glow.wmo");
    ASSERT_TRUE(obj->IsLoaded());
    const CImVector before = obj->materials[1].emissive;
    struct Case {
        // Worked for the colour 16, 200, 100. Full night gives a factor of 255: 16 x 255 >> 8 =
        // 15, then 199 and 99, or 0F C7 63, slightly under the stored colour. At 0.5 the factor
        // 127.5 is cut to 127, which gives 7, 99 and 49, or 07 63 31; 128 would give 50 for the
        // last.
        float night;
        uint32_t expected;
    } cases[] = {{1.0f, 0x000FC763u}, {0.5f, 0x00076331u}, {0.0f, 0u}};
    for (const Case& c : cases) {
        MapObjSetNightFactor(c.night);
        // An update of no time sets the colours without ageing anything. Each starts from the
        // stored colour, not the last result: scaling 199 again by 127 would give 98 where 99 is
        // expected.
        CMapObj::Update(0.0f);
        EXPECT_EQ(obj->materials[0].emissive.value, c.expected) << c.night;
        EXPECT_EQ(obj->materials[1].emissive.value, before.value);
    }
    CMapObj::Delete(obj);
}
