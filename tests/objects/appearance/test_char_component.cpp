// The character component's body texture: characters of our fixture race
// composed with every item combination of the table below, against a plain
// reference compositor written here from the layering rules (skin, base
// images, underwear unless covered, item layers) and the three paste modes
// with their 0, 1/3, 2/3 and 1 weights; the blend arithmetic and pastes of
// images that do not fit their section.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "model/build/Model.h"
#include "objects/CharFixture.h"

namespace {

using chartest::kBelt;
using chartest::kBoots;
using chartest::kGloves;
using chartest::kLegs;
using chartest::kRace;
using chartest::kRobe;
using chartest::kShirt;

struct Rect {
    int x, y, w, h;
};
const Rect kSections[10] = {{0, 0, 128, 64},    {0, 64, 128, 64},   {0, 128, 128, 32},   {128, 0, 128, 64},
                            {128, 64, 128, 32}, {128, 96, 128, 64}, {128, 160, 128, 64}, {128, 224, 128, 32},
                            {0, 160, 128, 32},  {0, 192, 128, 64}};

// One level of the reference buffer: 256 >> level texels a side.
using Levels = std::vector<std::vector<uint16_t>>;

Levels Snapshot() {
    Levels out;
    for (uint32_t level = 0; level < 9; ++level) {
        const uint32_t side = 256u >> level;
        const uint16_t* p = CCharacterComponent::ComposeLevel(level);
        out.emplace_back(p, p + side * side);
    }
    return out;
}

// The reference paste of a whole image (or of its section-sized window at
// the section's place for the skin), level by level.
void RefPaste(Levels& buffer, const char* file, PIXEL_FORMAT format, const Rect& s, bool fromSection) {
    HMIPPEDTEXTURE__* image = TextureCacheCreateTexture(file, format);
    ASSERT_NE(image, nullptr) << file;
    TEXTUREINFO info;
    ASSERT_EQ(TextureCacheGetInfo(image, info, 1), 1);
    MipBits* bits = TextureCacheGetImage(image);
    ASSERT_NE(bits, nullptr);
    const bool alpha = info.dataFormat == PIXEL_ARGB2565;
    for (uint32_t level = 0; level < info.mipCount && level < 9; ++level) {
        const int sw = std::max(1u, info.width >> level), sh = std::max(1u, info.height >> level);
        const int bw = std::max(1, s.w >> level), bh = std::max(1, s.h >> level);
        const int dx = s.x >> level, dy = s.y >> level;
        const int sx = fromSection ? dx : 0, sy = fromSection ? dy : 0;
        const int side = 256 >> level;
        const uint8_t* src = MipLevel(bits, level);  // may sit at an odd address
        const uint8_t* plane = src + 2 * sw * sh;
        for (int y = 0; y < bh; ++y) {
            for (int x = 0; x < bw; ++x) {
                const int k = (sy + y) * sw + sx + x;
                uint16_t& d = buffer[level][size_t((dy + y) * side + dx + x)];
                uint16_t c;
                std::memcpy(&c, src + 2 * k, 2);
                int a = alpha && info.alphaBits != 0 ? (plane[k / 4] >> (2 * (k % 4))) & 3 : 3;
                if (info.alphaBits == 1 && a != 0) {
                    a = 3;
                }
                if (a == 3) {
                    d = c;
                } else if (a != 0) {
                    // a thirds of the source over (3 - a) thirds of the destination, per field
                    const uint32_t w[4] = {0, 0x5555, 0xAAAA, 0x10000};
                    uint32_t out = 0;
                    for (uint32_t m : {0xF800u, 0x07E0u, 0x001Fu}) {
                        out |= (((d & m) * w[3 - a] + (c & m) * w[a]) >> 16) & m;
                    }
                    d = uint16_t(out);
                }
            }
        }
        (void)sh;
    }
    HandleClose(reinterpret_cast<HOBJECT__*>(image));
}

// The items' section images by section and layer, as the rules place them.
struct Worn {
    std::vector<int32_t> items;
};

std::string ItemFile(int32_t item, int section) {
    static const char* kFolders[8] = {"ArmUpperTexture",   "ArmLowerTexture", "HandTexture",     "TorsoUpperTexture",
                                      "TorsoLowerTexture", "LegUpperTexture", "LegLowerTexture", "FootTexture"};
    const char* name = item == kShirt    ? "Shirt"
                       : item == kBelt   ? "Belt"
                       : item == kLegs   ? "Legs"
                       : item == kRobe   ? "Robe"
                       : item == kGloves ? "Gloves"
                                         : "Boots";
    return std::string("Item\\TextureComponents\\") + kFolders[section] + "\\" + name + "_U.ztx";
}

// Layer of an item in a section (-1 none), the raised layers included.
int Layer(int32_t item, int section) {
    const ItemDisplayInfoRec* rec = g_itemDisplayInfoDB.GetRecord(item);
    if (rec == nullptr || rec->m_Texture[section] == nullptr || rec->m_Texture[section][0] == 0) {
        return -1;
    }
    const int g1 = rec->m_GeosetGroup[0], g3 = rec->m_GeosetGroup[2];
    switch (item) {
        case kShirt: return (section == 0 || section == 1 || section == 3 || section == 4) ? 0 : -1;
        case kRobe:
            if (section == 1) {
                return g1 ? 5 : 1;
            }
            if (section == 6) {
                return g3 ? 4 : 1;
            }
            return section <= 6 && section != 2 ? 1 : -1;
        case kBelt: return section == 5 ? 2 : -1;
        case kLegs: return section == 5 ? 0 : section == 6 ? (g3 ? 4 : 0) : -1;
        case kBoots: return section == 6 ? (g1 ? 3 : 2) : section == 7 ? 0 : -1;
        case kGloves: return section == 1 ? (g1 ? 6 : 3) : section == 2 ? 0 : -1;
        default: return -1;
    }
}

void Reference(Levels& buffer, int skin, const Worn& worn) {
    const bool playerSkin = skin == 0;
    const char* skinFile = skin == 0 ? "Char\\Skin0.ztx" : "Char\\Skin1.ztx";
    const int kItemLayers[8] = {2, 7, 1, 5, 5, 3, 5, 1};
    for (int s = 0; s < 10; ++s) {
        if (s < 8 || !playerSkin) {
            RefPaste(buffer, skinFile, PIXEL_RGB565, kSections[s], true);
        }
        std::vector<std::string> layers(8);
        for (int32_t item : worn.items) {
            if (s < 8 && Layer(item, s) >= 0) {
                layers[size_t(Layer(item, s))] = ItemFile(item, s);
            }
        }
        if (playerSkin && s == 3 && layers[0].empty() && layers[1].empty() && layers[2].empty()) {
            RefPaste(buffer, "Char\\UnderTorso.ztx", PIXEL_RGB565, kSections[s], false);
        }
        if (playerSkin && s == 5 && layers[0].empty() && layers[1].empty()) {
            RefPaste(buffer, "Char\\UnderLegs.ztx", PIXEL_RGB565, kSections[s], false);
        }
        if (playerSkin && s == 8) {
            RefPaste(buffer, "Char\\FaceUpper.ztx", PIXEL_ARGB2565, kSections[s], false);
        }
        if (playerSkin && s == 9) {
            RefPaste(buffer, "Char\\FaceLower.ztx", PIXEL_ARGB2565, kSections[s], false);
        }
        if (s == 9) {
            RefPaste(buffer, "Char\\ScalpLower.ztx", PIXEL_ARGB2565, kSections[s], false);
        }
        for (int layer = 0; s < 8 && layer < kItemLayers[s]; ++layer) {
            if (!layers[size_t(layer)].empty()) {
                RefPaste(buffer, layers[size_t(layer)].c_str(), PIXEL_ARGB2565, kSections[s], false);
            }
        }
    }
}

class BodyTexture : public chartest::CharSuite {
protected:
    // A component of our race on a box, dressed in the items in order.
    template <class Item>
    static CCharacterComponent* Dressed(const std::vector<std::pair<ITEM_SLOT, Item>>& items) {
        CCharacterComponent* component = CCharacterComponent::AllocComponent();
        ComponentData data;
        data.race = kRace;
        data.hModel = Box();
        EXPECT_EQ(component->Init(&data), 1);
        for (const auto& item : items) {
            component->AddItem(item.first, item.second);
        }
        return component;
    }
};

// Each case dresses a character and composes it whole; every texel of the
// two largest levels must equal the reference.
TEST_F(BodyTexture, ComposedTexelsMatchThePlainCompositor) {
    struct Case {
        const char* name;
        int skin;
        Worn worn;
    } cases[] = {
        {"bare, player skin", 0, {{}}},
        {"bare, creature skin (head shows the skin)", 1, {{}}},
        {"shirt hides the upper underwear", 0, {{kShirt}}},
        {"a belt alone keeps the lower underwear", 0, {{kBelt}}},
        {"legs cover the lower underwear", 0, {{kLegs}}},
        {"robe over shirt and legs: raised leg layer", 0, {{kShirt, kLegs, kRobe}}},
        {"gloves and boots with geosets take raised layers", 0, {{kGloves, kBoots, kShirt}}},
        {"creature skin with items", 1, {{kShirt, kBelt}}},
    };
    static const ITEM_SLOT kSlotOf[] = {ITEMSLOT_SHIRT, ITEMSLOT_BELT,   ITEMSLOT_PANTS,
                                        ITEMSLOT_CHEST, ITEMSLOT_GLOVES, ITEMSLOT_BOOTS};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCharacterComponent* component = CCharacterComponent::AllocComponent();
        ComponentData data;
        data.race = kRace;
        data.skinColor = c.skin;
        data.hModel = Box();
        ASSERT_EQ(component->Init(&data), 1);
        for (int32_t item : c.worn.items) {
            component->AddItem(kSlotOf[item - kShirt], item);
        }
        Levels expected = Snapshot();
        Reference(expected, c.skin, c.worn);
        ASSERT_EQ(component->RenderPrep(1), 1);
        EXPECT_FALSE(component->FullRefreshPending());
        EXPECT_EQ(component->DirtySections() & 0x3FF, 0u);
        const Levels got = Snapshot();
        for (uint32_t level = 0; level < 2; ++level) {
            size_t wrong = 0, first = 0;
            for (size_t i = 0; i < got[level].size(); ++i) {
                if (got[level][i] != expected[level][i] && wrong++ == 0) {
                    first = i;
                }
            }
            EXPECT_EQ(wrong, 0u) << "level " << level << " first at x " << first % (256 >> level) << " y "
                                 << first / (256 >> level);
        }
        CCharacterComponent::FreeComponent(component);
    }
}

// A change after the composition repaints only the sections the item
// textures; the others keep their texels.
TEST_F(BodyTexture, AnItemChangeRepaintsOnlyItsSections) {
    CCharacterComponent* component = CCharacterComponent::AllocComponent();
    ComponentData data;
    data.race = kRace;
    data.hModel = Box();
    ASSERT_EQ(component->Init(&data), 1);
    ASSERT_EQ(component->RenderPrep(1), 1);
    component->AddItem(ITEMSLOT_BELT, kBelt);
    EXPECT_EQ(component->DirtySections() & 0x3FF, 1u << SECTION_LU);
    // Scribble over the whole buffer: only LU may be painted again.
    uint16_t* level0 = CCharacterComponent::ComposeLevel(0);
    std::vector<uint16_t> scribble(256 * 256, 0x1234);
    std::memcpy(level0, scribble.data(), scribble.size() * 2);
    ASSERT_EQ(component->RenderPrep(1), 1);
    size_t changedOutside = 0, changedInside = 0;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const bool inLU = x >= 128 && y >= 96 && y < 160;
            if (level0[y * 256 + x] != 0x1234) {
                (inLU ? changedInside : changedOutside)++;
            }
        }
    }
    EXPECT_EQ(changedOutside, 0u);
    EXPECT_GT(changedInside, 128u * 64u / 2);
    CCharacterComponent::FreeComponent(component);
}

// Dressing by inventory type (the outfits of character creation): the
// type's slot, a robe on the chest, nothing for a type without a body slot
// or a display without a record; the removal by type empties the slot.
TEST_F(BodyTexture, ItemsGoOnByInventoryType) {
    CCharacterComponent* component = CCharacterComponent::AllocComponent();
    ComponentData data;
    data.race = kRace;
    data.hModel = Box();
    ASSERT_EQ(component->Init(&data), 1);
    component->AddItemByType(6, kBelt);
    EXPECT_NE(component->ItemDisplay(ITEMSLOT_BELT), nullptr);
    component->AddItemByType(20, kShirt);
    EXPECT_NE(component->ItemDisplay(ITEMSLOT_CHEST), nullptr);
    EXPECT_EQ(component->ItemDisplay(ITEMSLOT_SHIRT), nullptr);
    component->AddItemByType(4, 999999);  // no record
    EXPECT_EQ(component->ItemDisplay(ITEMSLOT_SHIRT), nullptr);
    component->AddItemByType(13, kShirt);  // a one-handed weapon: no body slot
    for (int32_t slot = 0; slot < NUM_ITEM_SLOTS; ++slot) {
        if (slot != ITEMSLOT_BELT && slot != ITEMSLOT_CHEST) {
            EXPECT_EQ(component->ItemDisplay(ITEM_SLOT(slot)), nullptr) << slot;
        }
    }
    component->RemoveItemByType(6);
    EXPECT_EQ(component->ItemDisplay(ITEMSLOT_BELT), nullptr);
    EXPECT_NE(component->ItemDisplay(ITEMSLOT_CHEST), nullptr);
    CCharacterComponent::FreeComponent(component);
}

// The blend of the 2-bit alpha: 0 keeps, 1 and 2 mix a third and two
// thirds, 3 replaces; one-bit pastes copy every texel with alpha.
TEST(BodyPaste, BlendWeights) {
    CCharacterComponent::Initialize();  // the compose buffer, even without tables
    struct Case {
        int mode;
        uint32_t alpha;
        uint16_t dst, src, want;
    } cases[] = {
        {2, 0, 0x0000, 0xFFFF, 0x0000},
        {2, 1, 0x0000, 0xFFFF, uint16_t((10 << 11) | (20 << 5) | 10)},
        {2, 2, 0x0000, 0xFFFF, uint16_t((20 << 11) | (41 << 5) | 20)},  // red 31 x 0xAAAA >> 16 = 20
        {2, 3, 0x0000, 0xFFFF, 0xFFFF},
        {2, 2, 0xF800, 0x001F, uint16_t((10 << 11) | 20)},
        {1, 1, 0x0000, 0x07E0, 0x07E0},
        {1, 0, 0x1111, 0x07E0, 0x1111},
        {0, 0, 0x1111, 0x07E0, 0x07E0},  // opaque ignores the plane
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " alpha " << c.alpha);
        // A 4 x 4 chain of one colour and one alpha value everywhere.
        std::vector<uint8_t> block(MippedImgCalcSize(PIXEL_ARGB2565, 4, 4));
        MipBits* bits = reinterpret_cast<MipBits*>(block.data());
        MippedImgSet(PIXEL_ARGB2565, 4, 4, bits);
        for (uint32_t level = 0; level < 3; ++level) {
            const uint32_t n = (4u >> level) * (4u >> level);
            uint8_t* texels = MipLevel(bits, level);
            for (uint32_t i = 0; i < n; ++i) {
                std::memcpy(texels + 2 * i, &c.src, 2);
            }
            std::memset(texels + 2 * n, int(c.alpha * 0x55), n < 4 ? 1 : n / 4);
        }
        TEXTUREINFO info{4, 4, PIXEL_ARGB2565, 3, 0, 8};
        uint16_t* dst = CCharacterComponent::ComposeLevel(0);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                dst[(8 + y) * 256 + 8 + x] = c.dst;
            }
        }
        ASSERT_TRUE(CCharacterComponent::Paste(bits, c.mode, 8, 8, 0, 0, 4, 4, info));
        EXPECT_EQ(dst[9 * 256 + 9], c.want);
    }
}

// Loose images may be smaller than their section or of odd sizes: the
// paste takes what the image has at every level and touches nothing past
// it; a transparent paste from inside an image and an unknown pixel format
// are refused.
TEST(BodyPaste, ImagesThatDoNotFitAreClippedOrRefused) {
    CCharacterComponent::Initialize();
    struct Case {
        uint32_t w, h;
        PIXEL_FORMAT format;
        int mode, srcX;
        bool pasted;
        uint32_t wantChanged;
    } cases[] = {
        {16, 8, PIXEL_RGB565, 0, 0, true, 16 * 8},  // a 16 x 8 image in a 128 x 64 section
        // Odd sides: the plane holds 15 / 4 bytes, so the last three texels
        // have no alpha and stay out.
        {3, 5, PIXEL_ARGB2565, 2, 0, true, 12},
        {128, 64, PIXEL_ARGB2565, 2, 4, false, 0},  // transparent paste from inside
        {128, 64, PIXEL_ARGB8888, 0, 0, false, 0},  // not a paste format
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " format " << c.format);
        std::vector<uint8_t> block(MippedImgCalcSize(c.format, c.w, c.h), 0xFF);
        MipBits* bits = reinterpret_cast<MipBits*>(block.data());
        MippedImgSet(c.format, c.w, c.h, bits);
        TEXTUREINFO info{c.w, c.h, c.format, CalcLevelCount(c.w, c.h), 0, 8};
        uint16_t* dst = CCharacterComponent::ComposeLevel(0);
        std::memset(dst, 0, 256 * 256 * 2);
        EXPECT_EQ(CCharacterComponent::Paste(bits, c.mode, 128, 96, c.srcX, 0, 128, 64, info), c.pasted);
        uint32_t changed = 0;
        for (int i = 0; i < 256 * 256; ++i) {
            changed += dst[i] != 0;
        }
        EXPECT_EQ(changed, c.wantChanged);
    }
}

}  // namespace

namespace {

using chartest::kCap;

// The geosets a bare character shows, over hair style 0 (geoset 5) and
// facial hair style 0 (101, 202, 300), less some and with others.
std::vector<int32_t> BareGeosetsWith(std::vector<int32_t> drop, std::vector<int32_t> add) {
    static const std::vector<int32_t> kBare = {0,   5,   101,  202,  300,  401,  501,  601, 702,
                                               801, 901, 1001, 1101, 1201, 1301, 1401, 1501};
    std::vector<int32_t> out;
    for (int32_t id : kBare) {
        if (std::find(drop.begin(), drop.end(), id) == drop.end()) {
            out.push_back(id);
        }
    }
    out.insert(out.end(), add.begin(), add.end());
    std::sort(out.begin(), out.end());
    return out;
}

// The visible geosets from one table: (items worn) -> geosets shown, over
// hair style 0 (geoset 5) and facial hair style 0 (101, 202, 300).
TEST_F(BodyTexture, GeosetRules) {
    struct Case {
        const char* name;
        std::vector<std::pair<ITEM_SLOT, int32_t>> items;
        std::vector<int32_t> want;
    } cases[] = {
        {"bare", {}, BareGeosetsWith({}, {})},
        {"gloves of group 2 replace the hands", {{ITEMSLOT_GLOVES, kGloves}}, BareGeosetsWith({401}, {403})},
        {"a robe hides legs and boots and shows its skirt",
         {{ITEMSLOT_CHEST, kRobe}, {ITEMSLOT_PANTS, kLegs}},
         BareGeosetsWith({501, 1101, 1301}, {1302})},
        {"boots of group 3", {{ITEMSLOT_BOOTS, kBoots}}, BareGeosetsWith({501}, {504})},
        {"legs of groups 1 and 2", {{ITEMSLOT_PANTS, kLegs}}, BareGeosetsWith({}, {903, 1102})},
        {"a shirt's second group", {{ITEMSLOT_SHIRT, kShirt}}, BareGeosetsWith({}, {1003})},
        {"a cap hides the hair and group 7", {{ITEMSLOT_HELM, kCap}}, BareGeosetsWith({5, 702}, {1, 701})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCharacterComponent* component = Dressed(c.items);
        EXPECT_EQ(component->ChooseGeosets(), c.want);
        if (!c.items.empty() && c.items[0].first == ITEMSLOT_HELM) {
            component->RemoveItem(ITEMSLOT_HELM);
            EXPECT_EQ(component->ChooseGeosets(), BareGeosetsWith({}, {}));
        }
        CCharacterComponent::FreeComponent(component);
    }
}

// A helm taken off gives the hair back; group 7 returns to 702 only with a
// facial-hair record for the race, sex and style (style 0 has one, 6 none).
TEST_F(BodyTexture, TheHelmOffGivesTheHairBack) {
    struct Case {
        int32_t style;
        bool beardRecord;
    } cases[] = {{0, true}, {6, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        CCharacterComponent* component = CCharacterComponent::AllocComponent();
        ComponentData data;
        data.race = kRace;
        data.facialHair = c.style;
        data.hModel = Box();
        ASSERT_EQ(component->Init(&data), 1);
        ASSERT_EQ(GetFacialHairGeos(&component->Data()) != nullptr, c.beardRecord);
        component->AddItem(ITEMSLOT_HELM, chartest::kCap);
        ASSERT_EQ(component->Data().geosets[7], 701);
        ASSERT_EQ(component->Data().geosets[0], 1);
        component->RemoveItem(ITEMSLOT_HELM);
        EXPECT_EQ(component->Data().geosets[0], 5);
        EXPECT_EQ(component->Data().geosets[7], c.beardRecord ? 702 : 701);
        EXPECT_EQ(component->ItemDisplay(ITEMSLOT_HELM), nullptr);
        CCharacterComponent::FreeComponent(component);
    }
}

// Garments over others: gloves with a group hide the chest's sleeve choice;
// a robe hides the tabard's group and the shirt's and legs' extra geosets;
// the tabard's group shows only without a robe.
TEST_F(BodyTexture, GarmentsOverOthersHideTheirGeosets) {
    const ItemDisplayInfoRec sleeved = chartest::Item(7101, {"", "Sleeve"}, 3);
    const ItemDisplayInfoRec tabard = chartest::Item(7102, {"", "", "", "Crest", "Crest"}, 2);
    const ItemDisplayInfoRec* gloves = g_itemDisplayInfoDB.GetRecord(kGloves);
    const ItemDisplayInfoRec* robe = g_itemDisplayInfoDB.GetRecord(kRobe);
    const ItemDisplayInfoRec* shirt = g_itemDisplayInfoDB.GetRecord(kShirt);
    const ItemDisplayInfoRec* legs = g_itemDisplayInfoDB.GetRecord(kLegs);
    ASSERT_TRUE(gloves && robe && shirt && legs);
    struct Case {
        const char* name;
        std::vector<std::pair<ITEM_SLOT, const ItemDisplayInfoRec*>> items;
        std::vector<int32_t> want;
    } cases[] = {
        {"a chest's sleeve", {{ITEMSLOT_CHEST, &sleeved}}, BareGeosetsWith({}, {804})},
        {"gloves hide the chest's sleeve", {{ITEMSLOT_CHEST, &sleeved}, {ITEMSLOT_GLOVES, gloves}}, BareGeosetsWith({401}, {403})},
        {"a tabard's group", {{ITEMSLOT_TABARD, &tabard}}, BareGeosetsWith({}, {1203})},
        {"a tabard's group hides the shirt's and legs' extras",
         {{ITEMSLOT_SHIRT, shirt}, {ITEMSLOT_PANTS, legs}, {ITEMSLOT_TABARD, &tabard}},
         BareGeosetsWith({}, {903, 1203})},
        {"a robe hides the tabard and the extras",
         {{ITEMSLOT_SHIRT, shirt}, {ITEMSLOT_PANTS, legs}, {ITEMSLOT_TABARD, &tabard}, {ITEMSLOT_CHEST, robe}},
         BareGeosetsWith({501, 1101, 1301}, {1302})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCharacterComponent* component = Dressed(c.items);
        EXPECT_EQ(component->ChooseGeosets(), c.want);
        CCharacterComponent::FreeComponent(component);
    }
}

}  // namespace

namespace {

// Race, sex and colour values from the server or scripts that the tables do
// not hold make no appearance (the model keeps its display's look) and
// index nothing; the player model of a bad race or sex is none, with a
// message, so the default model shows.
TEST_F(BodyTexture, BadRaceSexOrSkinMakeNoAppearance) {
    static std::vector<std::string> s_console;
    ConsoleSetOutput([](const char* text, COLOR_T) { s_console.push_back(text); });
    struct Case {
        int32_t race, sex, skin;
        const char* said;  // by the player model's look-up
    } cases[] = {
        {-1, 0, 0, "Error, race -1 not found in race table!"},
        {99, 0, 0, "Error, race 99 not found in race table!"},
        {1 << 30, 0, 0, "Error, race 1073741824 not found in race table!"},
        {kRace, 2, 0,
         "Error, attempted to look up model for player with sex 2 (UNITSEX_NONE), all players have sex! =D"},
        {kRace, -1, 0, "Error, unrecognized sex code -1!"},
        {kRace, 3, 0, "Error, unrecognized sex code 3!"},
        {kRace, 0, 7, nullptr},
        {kRace, 0, -3, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.race << "/" << c.sex << "/" << c.skin);
        CCharacterComponent* component = CCharacterComponent::AllocComponent();
        ComponentData data;
        data.race = c.race;
        data.sex = c.sex;
        data.skinColor = c.skin;
        data.hModel = Box();
        EXPECT_EQ(component->Init(&data), 0);
        CCharacterComponent::FreeComponent(component);
        s_console.clear();
        EXPECT_EQ(Player_C_GetModelName(c.race, c.sex) == nullptr, c.race != kRace || c.sex < 0 || c.sex > 1);
        EXPECT_EQ(s_console, c.said != nullptr ? std::vector<std::string>{c.said} : std::vector<std::string>{});
    }
    ConsoleSetOutput(nullptr);
    ASSERT_NE(Player_C_GetModelName(kRace, 0), nullptr);
    EXPECT_EQ(Player_C_GetModelName(kRace, 0)->m_ID, 21);
    EXPECT_EQ(Player_C_GetModelName(kRace, 1), nullptr);  // no female display
}

}  // namespace

namespace {

using chartest::kTabard;

// A guild design takes torso layers 2 to 4: the emblem replaces the
// tabard's own image, the shirt below stays; turning the design preview off
// empties the three layers again.
TEST_F(BodyTexture, GuildDesignOverTheTabard) {
    char name[260];
    CCharacterComponent::GetTabardEmblemFileName(SECTION_TL, 7, 3, name, sizeof name);
    EXPECT_STREQ(name, "Textures\\GuildEmblems\\Emblem_07_03_TL_U");
    CCharacterComponent::GetTabardBackgroundFileName(SECTION_TU, 50, name, sizeof name);
    EXPECT_STREQ(name, "Textures\\GuildEmblems\\Background_50_TU_U");
    CCharacterComponent::GetTabardEmblemFileName(SECTION_LU, 7, 3, name, sizeof name);
    EXPECT_STREQ(name, "");

    CCharacterComponent* component = CCharacterComponent::AllocComponent();
    ComponentData data;
    data.race = kRace;
    data.hModel = Box();
    ASSERT_EQ(component->Init(&data), 1);
    component->AddItem(ITEMSLOT_SHIRT, kShirt);
    component->AddItem(ITEMSLOT_TABARD, kTabard);
    ASSERT_EQ(component->RenderPrep(1), 1);
    HMIPPEDTEXTURE__* shirt = component->SectionImage(SECTION_TU, 0);
    ASSERT_NE(shirt, nullptr);
    ASSERT_NE(component->SectionImage(SECTION_TU, 4), nullptr);
    component->ApplyGuildColor(7, 3, 2, 5, 11);
    EXPECT_EQ(component->DirtySections() & 0x3FF, (1u << SECTION_TU) | (1u << SECTION_TL));
    for (int32_t section : {SECTION_TU, SECTION_TL}) {
        for (int32_t layer = 2; layer <= 4; ++layer) {
            EXPECT_NE(component->SectionImage(section, layer), nullptr) << section << "/" << layer;
        }
    }
    EXPECT_EQ(component->SectionImage(SECTION_TU, 0), shirt);
    const Levels before = Snapshot();
    ASSERT_EQ(component->RenderPrep(1), 1);
    EXPECT_NE(Snapshot()[0], before[0]);
    component->TurnOffGuildTabardPurchase();
    for (int32_t layer = 2; layer <= 4; ++layer) {
        EXPECT_EQ(component->SectionImage(SECTION_TU, layer), nullptr);
    }
    EXPECT_EQ(component->SectionImage(SECTION_TU, 0), shirt);
    CCharacterComponent::FreeComponent(component);
}

}  // namespace

namespace {

using chartest::Section;

// The model texture in a replaceable slot, by name ("" when empty).
std::string SlotName(HMODEL__* model, uint32_t replaceable) {
    CModelBase* data = nullptr;
    if (!IModelDerefHandle(model, &data)) {
        return "<no model>";
    }
    auto find = [replaceable](auto& textures) -> std::string {
        for (uint32_t i = 0; i < textures.Count(); ++i) {
            if (textures[i].m_replaceableId == replaceable) {
                return textures[i].m_texture != nullptr ? TextureObject(textures[i].m_texture)->name : "";
            }
        }
        return "<no slot>";
    };
    return data->IsComplex() ? find(static_cast<CModelComplex*>(data)->m_textures)
                             : find(static_cast<CModelSimple*>(data)->m_textures);
}

// The customisation setters on a race without foot images whose bald male
// style wears style 1's hair texture: the model's hair and skin-extra slots,
// the hair geoset, facial hair following the hair colour, beard styles up to
// the record count, and the one section an image load marks.
TEST_F(BodyTexture, CustomisationSetters) {
    {
        std::string quad = chartest::QuadModel(6);
        const size_t at = quad.find("texture 6 - 0\n");
        ASSERT_NE(at, std::string::npos);
        quad.insert(at, "texture 1 - 0\ntexture 8 - 0\n");
        chartest::PutModel(s_dir->Path() + "/", "Character/SlotQuad.mdx", quad);
        QFile::RebuildHash();
    }
    ChrRacesRec race{};
    race.m_ID = kRace;
    race.m_ClientPrefix = "Fw";
    race.m_Flags = 0x2 | 0x8;
    race.m_MaleDisplayID = chartest::kPlayerDisplay;
    Reload(g_chrRacesDB, {race});
    Reload(g_charSectionsDB,
           {Section(1, 0, 0, 0, "Char\\Skin0.ztx", "Char\\Skin1.ztx", ""),
            Section(2, 2, 0, 0, "Char\\FaceLower.ztx", "Char\\FaceUpper.ztx", ""),
            Section(3, 2, 0, 1, "", "Char\\FaceUpper.ztx", ""),  // no lower image in colour 1
            Section(4, 3, 0, 0, "", "", ""), Section(5, 3, 0, 1, "", "", ""),
            Section(6, 3, 1, 0, "Char\\HairStyle0.ztx", "Char\\ScalpLower.ztx", ""),
            Section(7, 3, 1, 1, "Char\\HairStyle0.ztx", "Char\\ScalpLower.ztx", "")});
    CharHairGeosetsRec hair{};
    hair.m_ID = 1;
    hair.m_RaceID = kRace;
    hair.m_VariationID = 1;
    hair.m_GeosetID = 7;
    Reload(g_charHairGeosetsDB, {hair});
    CharacterFacialHairStylesRec beard{};
    beard.m_RaceID = kRace;
    beard.m_Geoset[0] = 1;
    beard.m_Geoset[2] = 2;
    Reload(g_characterFacialHairStylesDB, {beard});
    CCharacterComponent::Destroy();
    ASSERT_EQ(CCharacterComponent::Initialize(), 1);

    CStatus status;
    CModelCreate create = {};
    create.loadFlags = MODEL_LOAD_BLOCKING;
    HMODEL__* model = ModelCreate("Character\\SlotQuad.mdx", &create, &status);
    ASSERT_NE(model, nullptr);
    ModelWaitForLoad(model, 0);
    CCharacterComponent* component = CCharacterComponent::AllocComponent();
    ComponentData data;
    data.race = kRace;
    data.hModel = model;
    data.facialHair = 1;  // the record count: taken, but no record to follow
    ASSERT_EQ(component->Init(&data), 1);
    EXPECT_EQ(component->Data().facialHair, 1);
    EXPECT_EQ(component->Data().geosets[1], 101);
    EXPECT_EQ(SlotName(model, 8), "Char\\Skin1.ztx");
    EXPECT_EQ(SlotName(model, 6), "Char\\HairStyle0.ztx");  // style 1's, style 0 having none
    EXPECT_EQ(component->Data().geosets[0], 1);
    component->SetBeardStyle(2, true);  // past the count: ignored
    EXPECT_EQ(component->Data().facialHair, 1);

    // A beard on the bald style puts style 1's hair texture on.
    ModelReplaceTexture(model, 6, nullptr, 0);
    component->SetBeardStyle(0, true);
    EXPECT_EQ(component->Data().geosets[1], 101);
    EXPECT_EQ(component->Data().geosets[2], 202);
    EXPECT_EQ(component->Data().geosets[3], 300);
    EXPECT_EQ(SlotName(model, 6), "Char\\HairStyle0.ztx");
    EXPECT_NE(component->VariationImage(VARIATION_FACIAL_HAIR, 0), nullptr);
    component->SetHairColor(1, false);
    EXPECT_EQ(component->VariationImage(VARIATION_FACIAL_HAIR, 0), nullptr);
    EXPECT_NE(component->VariationImage(VARIATION_FACIAL_HAIR, 1), nullptr);
    component->SetBeardStyle(1, false);  // the record count: taken, the geosets stay
    EXPECT_EQ(component->Data().facialHair, 1);
    EXPECT_EQ(component->Data().geosets[2], 202);

    component->SetHairStyle(1);
    EXPECT_EQ(component->Data().hairStyle, 1);
    EXPECT_EQ(component->Data().geosets[0], 7);
    component->SetHairStyle(0);
    EXPECT_EQ(component->Data().geosets[0], 1);

    ASSERT_EQ(component->RenderPrep(1), 1);
    EXPECT_EQ(component->DirtySections() & 0x3FF, 0u);
    component->LoadBaseVariation(VARIATION_FACIAL_HAIR, 1, 0, 0, SECTION_HU);
    EXPECT_EQ(component->DirtySections() & 0x3FF, 1u << SECTION_HU);

    component->AddItem(ITEMSLOT_BOOTS, chartest::kBoots);
    EXPECT_NE(component->SectionImage(SECTION_LL, 3), nullptr);
    for (int32_t layer = 0; layer < 7; ++layer) {
        EXPECT_EQ(component->SectionImage(SECTION_FO, layer), nullptr) << layer;
    }
    CCharacterComponent::FreeComponent(component);

    CCharacterComponent::Destroy();
    LoadTables();
    ASSERT_EQ(CCharacterComponent::Initialize(), 1);
}

}  // namespace
