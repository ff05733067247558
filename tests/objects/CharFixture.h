// The character appearance fixture shared by the appearance tests: our own
// race, section and item rows, the section and item images written by our
// texture writer into a temporary data folder, and the texture, model and
// file layers started over it on the offscreen device.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "archive/Archive.h"
#include "db/DbTestUtil.h"
#include "events/Events.h"
#include "gx/GxFixture.h"
#include "model/IModel.h"
#include "objects/Objects.h"
#include "textures/Textures.h"
#include "tools/ztx/ZtxWriter.h"

namespace chartest {

constexpr int32_t kRace = 3;          // our race "Fenwalker"
constexpr int32_t kShirt = 701, kBelt = 702, kLegs = 703, kRobe = 704, kGloves = 705, kBoots = 706;

// An image of size w x h whose colour follows the seed and whose alpha
// cycles through 0, 1/3, 2/3 and 1 (when `alpha`) in bands.
inline ZtxImage Image(uint32_t w, uint32_t h, uint32_t seed, bool alpha) {
    ZtxImage image;
    image.width = w;
    image.height = h;
    static const uint32_t kAlpha[4] = {0x00, 0x55, 0xAA, 0xFF};
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t r = (x * 7 + seed * 40) % 256, g = (y * 5 + seed * 90) % 256, b = (seed * 60 + x + y) % 256;
            uint32_t a = alpha ? kAlpha[((x / 8) + (y / 8) + seed) % 4] : 0xFF;
            image.argb.push_back(a << 24 | r << 16 | g << 8 | b);
        }
    }
    return image;
}

inline void Put(const std::string& root, const std::string& path, const ZtxImage& image, uint8_t alphaDepth) {
    std::string dir = root;
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '/') {
            mkdir((root + path.substr(0, i)).c_str(), 0755);
        }
    }
    ZtxWriteOptions options;
    options.alphaDepth = alphaDepth;
    options.mips = true;
    WriteFileBytes(root + path, ZtxWrite(image, options));
}

inline CharSectionsRec Section(int32_t id, int32_t type, int32_t variation, int32_t color, const char* t0,
                               const char* t1, const char* t2, uint32_t flags = 0) {
    CharSectionsRec r{};
    r.m_ID = id;
    r.m_RaceID = kRace;
    r.m_SexID = 0;
    r.m_BaseSection = type;
    r.m_VariationIndex = variation;
    r.m_ColorIndex = color;
    r.m_TextureName[0] = t0;
    r.m_TextureName[1] = t1;
    r.m_TextureName[2] = t2;
    r.m_Flags = flags;
    return r;
}

// Section textures of an item display, by section AU..FO ("" none).
inline ItemDisplayInfoRec Item(int32_t id, std::vector<const char*> textures, int32_t g1 = 0, int32_t g2 = 0,
                               int32_t g3 = 0) {
    ItemDisplayInfoRec r{};
    r.m_ID = id;
    for (size_t i = 0; i < 8; ++i) {
        r.m_Texture[i] = i < textures.size() ? textures[i] : "";
    }
    r.m_GeosetGroup[0] = g1;
    r.m_GeosetGroup[1] = g2;
    r.m_GeosetGroup[2] = g3;
    return r;
}

class CharSuite : public GxDeviceTest {
protected:
    static void SetUpTestSuite() {
        GxDeviceTest::SetUpTestSuite();
        s_dir = new testsupport::TempFolder("charcomp");
        const std::string d = s_dir->Path() + "/";
        Put(d, "Char/Skin0.ztx", Image(256, 256, 1, false), 0);
        Put(d, "Char/Skin1.ztx", Image(256, 256, 2, false), 0);
        Put(d, "Char/FaceLower.ztx", Image(128, 64, 3, true), 8);
        Put(d, "Char/FaceUpper.ztx", Image(128, 32, 4, true), 1);
        Put(d, "Char/ScalpLower.ztx", Image(128, 64, 5, true), 1);
        Put(d, "Char/UnderLegs.ztx", Image(128, 64, 6, false), 0);
        Put(d, "Char/UnderTorso.ztx", Image(128, 64, 7, false), 0);
        const char* kFolders[8] = {"ArmUpperTexture", "ArmLowerTexture", "HandTexture", "TorsoUpperTexture",
                                   "TorsoLowerTexture", "LegUpperTexture", "LegLowerTexture", "FootTexture"};
        const int kH[8] = {64, 64, 32, 64, 32, 64, 64, 32};
        uint32_t seed = 10;
        for (const char* name : {"Shirt", "Belt", "Legs", "Robe", "Gloves", "Boots"}) {
            for (int s = 0; s < 8; ++s) {
                Put(d, std::string("Item/TextureComponents/") + kFolders[s] + "/" + name + "_U.ztx",
                    Image(128, uint32_t(kH[s]), seed++, true), 8);
            }
        }
        QFile::SetBasePath(d.c_str());
        QFile::RebuildHash();
        AsyncFileReadInitialize();
        TextureInitialize();
        ModelInitialize();
        LoadTables();
        ASSERT_EQ(CCharacterComponent::Initialize(), 1);
    }
    static void TearDownTestSuite() {
        CCharacterComponent::Destroy();
        AsyncFileReadWaitAll();
        ModelDestroy();
        AsyncFileReadDestroy();
        TextureDestroy();
        delete s_dir;
        CVar::Destroy();
        GxDeviceTest::TearDownTestSuite();
    }
    static void LoadTables() {
        ChrRacesRec race{};
        race.m_ID = kRace;
        race.m_ClientPrefix = "Fw";
        Reload(g_chrRacesDB, {race});
        // Skin colour 0 is offered to players; colour 1 (flag 0x1) is not.
        Reload(g_charSectionsDB,
               {Section(1, 0, 0, 0, "Char\\Skin0.ztx", "", ""),
                Section(2, 0, 0, 0, "Char\\Skin1.ztx", "", "", 0x1),
                Section(3, 1, 0, 0, "Char\\FaceLower.ztx", "Char\\FaceUpper.ztx", ""),
                Section(4, 3, 0, 0, "", "Char\\ScalpLower.ztx", ""),
                Section(5, 4, 0, 0, "Char\\UnderLegs.ztx", "Char\\UnderTorso.ztx", "")});
        Reload(g_itemDisplayInfoDB,
               {Item(kShirt, {"Shirt", "Shirt", "", "Shirt", "Shirt"}, 0, 2),
                Item(kBelt, {"", "", "", "", "", "Belt"}),
                Item(kLegs, {"", "", "", "", "", "Legs", "Legs"}, 1, 2),
                Item(kRobe, {"Robe", "Robe", "", "Robe", "Robe", "Robe", "Robe"}, 0, 0, 1),
                Item(kGloves, {"", "Gloves", "Gloves"}, 2),
                Item(kBoots, {"", "", "", "", "", "", "Boots", "Boots"}, 3)});
    }
    // A box model standing in for the character model (one reference).
    static HMODEL__* Box() {
        NVeltrax::CAaBox box(NVeltrax::C3Vector(-1, -1, 0), NVeltrax::C3Vector(1, 1, 2));
        return ModelCreateBox(box, nullptr, 0);
    }
    static inline testsupport::TempFolder* s_dir = nullptr;
};

}  // namespace chartest
