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
#include "screen/SysMsg.h"
#include "textures/Textures.h"
#include "tools/mdlwrite/MdlWriter.h"
#include "tools/objwrite/ObjWriter.h"
#include "tools/ztx/ZtxWriter.h"

namespace chartest {

constexpr int32_t kRace = 3;  // our race "Fenwalker"
constexpr int32_t kRaceSplash = 7345;  // its splash into water
constexpr int32_t kPlayerDisplay = 401, kMossback = 402, kMossbackPale = 403, kMossbackElder = 404,
                  kNoModelDisplay = 405, kKeeper = 406, kMossbackSaddled = 407,
                  kMossbackGruff = 408;
constexpr int32_t kShirt = 701, kBelt = 702, kLegs = 703, kRobe = 704, kGloves = 705, kBoots = 706, kTunic = 707,
                  kCap = 708, kTabard = 709;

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

using objwrite::Base;

// A flat 256 x 256 quad in the x-y plane (window pixels) drawn with one
// replaceable texture; attachment points 1, 2 and 11 for hand items and helms.
inline std::string QuadModel(uint32_t replaceable) {
    return "version 800\n"
           "model Quad\n"
           "bounds 182 0 0 0 256 256 1\n"
           "sequence Stand 0 1000 radius=182 min=0,0,0 max=256,256,1\n"
           "texture " +
           std::to_string(replaceable) +
           " - 0\n"
           "material 0\n"
           "layer filter=0 shading=1 texture=0\n"
           "geoset material=0 group=0 radius=182 min=0,0,0 max=256,256,1\n"
           "vertex 0 0 0 n=0,0,1 uv=0,1 w=255,0,0,0 b=0,0,0,0\n"
           "vertex 256 0 0 n=0,0,1 uv=1,1 w=255,0,0,0 b=0,0,0,0\n"
           "vertex 0 256 0 n=0,0,1 uv=0,0 w=255,0,0,0 b=0,0,0,0\n"
           "vertex 256 256 0 n=0,0,1 uv=1,0 w=255,0,0,0 b=0,0,0,0\n"
           "batch 3 0 1 2 2 1 3\n"
           "bone Root geoset=0\n"
           "pivot 0 0 0\n";
}

inline void PutModel(const std::string& root, const std::string& path, const std::string& description) {
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '/') {
            mkdir((root + path.substr(0, i)).c_str(), 0755);
        }
    }
    MDLDATA data;
    std::string error;
    ASSERT_TRUE(MdlDescParse(description, &data, &error)) << error;
    const std::vector<uint8_t> bytes = MdlWriteBinary(data);
    WriteFileBytes(root + path, bytes);
}

inline ItemDisplayInfoRec Cap() {
    ItemDisplayInfoRec r = Item(kCap, {});
    r.m_ModelName[0] = "Cap.mdx";
    r.m_ModelName[1] = "";
    r.m_ModelTexture[0] = "";
    r.m_ModelTexture[1] = "";
    r.m_HelmetGeosetVisID[0] = 1;
    return r;
}

// A guild tabard (flag 0x1) with its own torso images.
inline ItemDisplayInfoRec GuildTabard() {
    ItemDisplayInfoRec r = Item(kTabard, {"", "", "", "Shirt", "Shirt"});
    r.m_Flags = 0x1;
    return r;
}

// The section, item, character and creature files of the fixture, written
// into the data folder D (ending in a slash).
inline void WriteCharacterFiles(const std::string& d) {
    Put(d, "Char/Skin0.ztx", Image(256, 256, 1, false), 0);
    Put(d, "Char/Skin1.ztx", Image(256, 256, 2, false), 0);
    Put(d, "Char/FaceLower.ztx", Image(128, 64, 3, true), 8);
    Put(d, "Char/FaceUpper.ztx", Image(128, 32, 4, true), 1);
    Put(d, "Char/ScalpLower.ztx", Image(128, 64, 5, true), 1);
    Put(d, "Char/UnderLegs.ztx", Image(128, 64, 6, false), 0);
    Put(d, "Char/UnderTorso.ztx", Image(128, 64, 7, false), 0);
    Put(d, "Char/HairStyle0.ztx", Image(128, 128, 9, false), 0);
    PutModel(d, "Character/HairQuad.mdx", QuadModel(6));  // a model showing only the hair slot
    const char* kFolders[8] = {"ArmUpperTexture",   "ArmLowerTexture", "HandTexture",     "TorsoUpperTexture",
                               "TorsoLowerTexture", "LegUpperTexture", "LegLowerTexture", "FootTexture"};
    const int kH[8] = {64, 64, 32, 64, 32, 64, 64, 32};
    uint32_t seed = 10;
    for (const char* name : {"Shirt", "Belt", "Legs", "Robe", "Gloves", "Boots", "Tunic"}) {
        for (int s = 0; s < 8; ++s) {
            Put(d, std::string("Item/TextureComponents/") + kFolders[s] + "/" + name + "_U.ztx",
                Image(128, uint32_t(kH[s]), seed++, true), 8);
        }
    }
    PutModel(d, "Character/Fenwalker/Male.mdx", QuadModel(1));
    // The creature has a spine (key bone 4) and a head (key bone 6) to
    // turn: objects named as the key bones are.
    std::string bones;
    for (int i = 1; i <= 6; ++i) {
        std::string name = i == 4 ? "SpineLow" : i == 6 ? "Head" : "Joint" + std::to_string(i);
        bones += "bone " + name +
                 " parent=Root geoset=0\npivot 0 0 0\n"
                 "track rotation linear\nkey 0 0,0,0,1\n";
    }
    bones += "attachment Hand id=1 parent=Root\npivot 0 0 0\n";
    PutModel(d, "Creature/Mossback/Mossback.mdx", QuadModel(11) + bones);
    // the same creature with a seat for a rider, to be a mount
    PutModel(d, "Creature/Mossback/Saddled.mdx",
             QuadModel(11) + bones + "attachment Seat id=0 parent=Root\npivot 0 0 1\n");
    for (const char* skin : {"MossSkinA", "MossSkinB", "MossSkinC", "PaleSkin"}) {
        Put(d, std::string("Creature/Mossback/") + skin + ".ztx", Image(64, 64, 30, false), 0);
    }
    Put(d, "Textures/BakedNpcTextures/Keeper.ztx", Image(256, 256, 31, false), 0);
    for (const char* half : {"TU", "TL"}) {
        const uint32_t h = half[1] == 'U' ? 64 : 32;
        Put(d, std::string("Textures/GuildEmblems/Emblem_07_03_") + half + "_U.ztx", Image(128, h, 40, true), 8);
        Put(d, std::string("Textures/GuildEmblems/Border_02_05_") + half + "_U.ztx", Image(128, h, 41, true), 8);
        Put(d, std::string("Textures/GuildEmblems/Background_11_") + half + "_U.ztx", Image(128, h, 42, false), 0);
    }
}

// The race, section, display, item and geoset rows of the fixture.
inline void LoadCharacterTables() {
    ChrRacesRec race{};
    race.m_ID = kRace;
    race.m_ClientPrefix = "Fw";
    Reload(g_chrRacesDB, {race});
    // Skin colour 0 is offered to players; colour 1 (flag 0x1) is not.
    Reload(g_charSectionsDB,
           {Section(1, 0, 0, 0, "Char\\Skin0.ztx", "", ""), Section(2, 0, 0, 0, "Char\\Skin1.ztx", "", "", 0x1),
            Section(3, 1, 0, 0, "Char\\FaceLower.ztx", "Char\\FaceUpper.ztx", ""),
            Section(4, 3, 0, 0, "Char\\HairStyle0.ztx", "Char\\ScalpLower.ztx", ""),
            Section(5, 4, 0, 0, "Char\\UnderLegs.ztx", "Char\\UnderTorso.ztx", ""),
            // Underwear of the creature colour too: only player colours wear it.
            Section(6, 4, 0, 1, "Char\\UnderLegs.ztx", "Char\\UnderTorso.ztx", "")});
    race.m_MaleDisplayID = kPlayerDisplay;
    race.m_SplashSoundID = kRaceSplash;
    Reload(g_chrRacesDB, {race});
    auto model = [](int32_t id, uint32_t flags, const char* path, int32_t blood) {
        CreatureModelDataRec r{};
        r.m_ID = id;
        r.m_Flags = flags;
        r.m_ModelName = path;
        r.m_BloodID = blood;
        r.m_FootprintTextureID = 5;
        r.m_FootprintSizeX = 72.0f;
        r.m_FootprintSizeY = 36.0f;
        r.m_FootstepEffectScale = 1.5f;
        return r;
    };
    Reload(g_creatureModelDataDB, {model(21, 0x4, "Character\\Fenwalker\\Male.mdx", 0),
                                   model(22, 0, "Creature\\Mossback\\Mossback.mdx", 0),
                                   model(23, 0, "Creature\\Mossback\\Mossback.mdx", 0),
                                   model(24, 0, "Creature\\Mossback\\Saddled.mdx", 0)});
    auto display = [](int32_t id, int32_t model, int32_t extra, int32_t blood, const char* skin) {
        CreatureDisplayInfoRec r{};
        r.m_ID = id;
        r.m_ModelID = model;
        r.m_ExtendedDisplayInfoID = extra;
        r.m_CreatureModelAlpha = 255;
        r.m_BloodID = blood;
        r.m_SizeClass = -1;
        r.m_TextureVariation[0] = skin;
        r.m_TextureVariation[1] = skin[0] ? "MossSkinB" : "";
        r.m_TextureVariation[2] = skin[0] ? "MossSkinC" : "";
        return r;
    };
    Reload(g_creatureDisplayInfoDB,
           {display(kPlayerDisplay, 21, 0, 0, ""), display(kMossback, 22, 0, 0, "MossSkinA"),
            display(kMossbackPale, 22, 0, 0, "PaleSkin"), display(kMossbackElder, 23, 0, 2, "MossSkinA"),
            display(kNoModelDisplay, 99, 0, 0, ""), display(kKeeper, 21, 501, 0, ""),
            display(kMossbackSaddled, 24, 0, 0, "MossSkinA"), [&] {
                // the common model with a voice of its own
                CreatureDisplayInfoRec r = display(kMossbackGruff, 22, 0, 0, "MossSkinA");
                r.m_SoundID = 31;
                return r;
            }()});
    CreatureSoundDataRec gruff{};
    gruff.m_ID = 31;
    Reload(g_creatureSoundDataDB, {gruff});
    CreatureDisplayInfoExtraRec extra{};
    extra.m_ID = 501;
    extra.m_DisplayRaceID = kRace;
    extra.m_NPCItemDisplay[3] = kRobe;
    extra.m_BakeName = "Keeper.ztx";
    Reload(g_creatureDisplayInfoExtraDB, {extra});
    UnitBloodLevelsRec blood1{}, blood2{};
    blood1.m_ID = 1;
    blood2.m_ID = 2;
    Reload(g_unitBloodLevelsDB, {blood1, blood2});
    Reload(g_itemDisplayInfoDB,
           {Item(kShirt, {"Shirt", "Shirt", "", "Shirt", "Shirt"}, 0, 2), Item(kBelt, {"", "", "", "", "", "Belt"}),
            Item(kLegs, {"", "", "", "", "", "Legs", "Legs"}, 1, 2),
            Item(kRobe, {"Robe", "Robe", "", "Robe", "Robe", "Robe", "Robe"}, 0, 0, 1),
            Item(kGloves, {"", "Gloves", "Gloves"}, 2), Item(kBoots, {"", "", "", "", "", "", "Boots", "Boots"}, 3),
            Item(kTunic, {"Tunic", "Tunic", "", "Tunic", "Tunic"}), Cap(), GuildTabard()});
    // Hair style 0 shows geoset 5; facial hair style 0 its groups 1 to 3;
    // the cap hides the hair and group 7 of our race.
    CharHairGeosetsRec hair{};
    hair.m_ID = 1;
    hair.m_RaceID = kRace;
    hair.m_GeosetID = 5;
    Reload(g_charHairGeosetsDB, {hair});
    CharacterFacialHairStylesRec beard{};
    beard.m_RaceID = kRace;
    beard.m_Geoset[0] = 1;
    beard.m_Geoset[2] = 2;
    Reload(g_characterFacialHairStylesDB, {beard});
    HelmetGeosetVisDataRec vis{};
    vis.m_ID = 1;
    vis.m_HideGeoset[0] = 1 << kRace;
    vis.m_HideGeoset[4] = 1 << kRace;
    Reload(g_helmetGeosetVisDataDB, {vis});
}

class CharSuite : public GxDeviceTest {
protected:
    static void SetUpTestSuite() {
        GxDeviceTest::SetUpTestSuite();
        s_dir = new testsupport::TempFolder("charcomp");
        const std::string d = s_dir->Path() + "/";
        WriteCharacterFiles(d);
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
        QFile::Destroy();
        delete s_dir;
        CVar::Destroy();
        // The device stays until the program ends: destroying it here lets
        // SDL unload the GL driver, whose own strings LSan then reports as
        // leaked from an unknown module.
        QRegDestroy();
    }
    static void LoadTables() { LoadCharacterTables(); }
    // A box model standing in for the character model (one reference).
    static HMODEL__* Box() {
        NVeltrax::CAaBox box(NVeltrax::C3Vector(-1, -1, 0), NVeltrax::C3Vector(1, 1, 2));
        return ModelCreateBox(box, nullptr, 0);
    }
    static inline testsupport::TempFolder* s_dir = nullptr;
};

// Every system message from now on, in order, into `into` (until the
// callback is cleared with SysMsgSetCallback(nullptr)).
inline void CaptureSystemMessages(std::vector<std::string>* into) {
    static std::vector<std::string>* s_into = nullptr;
    s_into = into;
    SysMsgEnable(1);
    SysMsgSetMinDisplayLevel(SYSMSG_INFO);
    SysMsgSetMaxDisplayLevel(SYSMSG_FATAL);
    SysMsgSetFilter(SYSMSG_CAT_ALL);
    SysMsgSetCallback([](const char* text, SYSMSG_TYPE) { s_into->push_back(text); });
}

}  // namespace chartest
