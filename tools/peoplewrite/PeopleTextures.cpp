// The sample people's textures and the list of every file they make: per
// race and sex two skin colours (and the townsfolk's baked skin), two
// faces, hair in two colours, a beard, and underwear; the boar's hide.
// Images are drawn from a few flat colours so that palettes keep them whole
// and the files stay small.

#include <cmath>
#include <cstdio>
#include <string>

#include "tools/mdlwrite/MdlWriter.h"
#include "tools/peoplewrite/PeopleWriter.h"
#include "tools/ztx/ZtxWriter.h"

namespace {

struct Race {
    const char* folder;  // Character\<folder>\<Sex>\<folder><Sex>
    const char* sex;
    PeopleBody body;
    uint32_t skins[2];
    uint32_t hair[2];
};

const Race kRaces[] = {
    {"Human", "Male", {"HumanMale", 1.85f, 0.25f, 0.15f, 1.0f, false, nullptr, nullptr}, {0xE0B090, 0xB07850},
     {0x5A3A1E, 0xD8B860}},
    {"Human", "Female", {"HumanFemale", 1.72f, 0.2f, 0.16f, 0.85f, false, nullptr, nullptr}, {0xE8BC9C, 0xB88060},
     {0x6A4222, 0xE0C070}},
    {"Orc", "Male", {"OrcMale", 1.95f, 0.32f, 0.17f, 1.3f, true, nullptr, nullptr}, {0x6E9A48, 0x5A7E3A},
     {0x1C1A18, 0x6A2A1A}},
    {"Orc", "Female", {"OrcFemale", 1.8f, 0.23f, 0.16f, 1.0f, true, nullptr, nullptr}, {0x78A450, 0x628842},
     {0x22201C, 0x7A3222}},
};

ZtxImage Fill(uint32_t w, uint32_t h, uint32_t argb) {
    ZtxImage image;
    image.width = w;
    image.height = h;
    image.argb.assign(size_t(w) * h, argb);
    return image;
}

void Rect(ZtxImage& image, int x0, int y0, int x1, int y1, uint32_t argb) {
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            if (x >= 0 && y >= 0 && uint32_t(x) < image.width && uint32_t(y) < image.height) {
                image.argb[size_t(y) * image.width + size_t(x)] = argb;
            }
        }
    }
}

uint32_t Shade(uint32_t rgb, int percent) {
    uint32_t out = 0xFF000000u;
    for (int shift : {16, 8, 0}) {
        const int c = int((rgb >> shift) & 0xFF) * percent / 100;
        out |= uint32_t(c > 255 ? 255 : c) << shift;
    }
    return out;
}

// A whole-body skin: each section a flat tone, a shade darker along its
// lower edge, so the parts read apart.
ZtxImage Skin(uint32_t tone) {
    ZtxImage image = Fill(256, 256, Shade(tone, 100));
    const int sections[10][4] = {{0, 0, 128, 64},    {0, 64, 128, 64},    {0, 128, 128, 32},  {128, 0, 128, 64},
                                 {128, 64, 128, 32}, {128, 96, 128, 64},  {128, 160, 128, 64}, {128, 224, 128, 32},
                                 {0, 160, 128, 32},  {0, 192, 128, 64}};
    for (const auto& s : sections) {
        Rect(image, s[0], s[1] + s[3] - 4, s[0] + s[2], s[1] + s[3], Shade(tone, 85));
    }
    return image;
}

// The baked skin of the townsfolk: skin with a shirt, trousers and boots.
ZtxImage Townsfolk() {
    ZtxImage image = Skin(0xD8A888);
    const uint32_t shirt = 0xFF3A6A9A, trousers = 0xFF5A4630, boots = 0xFF2E2418;
    Rect(image, 0, 0, 128, 64, shirt);       // upper arms
    Rect(image, 128, 0, 256, 96, shirt);     // torso
    Rect(image, 128, 96, 256, 224, trousers);
    Rect(image, 128, 224, 256, 256, boots);
    Rect(image, 128, 88, 256, 96, 0xFF2A2018);  // the belt
    return image;
}

// The head's two sections on the skin's tone (the skin itself leaves the
// head to the face): the upper's eyes and brows, the lower's nose and
// mouth; face 1 looks otherwise (other eyes, a broader mouth).
ZtxImage FaceUpper(int face, uint32_t hair, uint32_t tone) {
    ZtxImage image = Fill(128, 32, Shade(tone, 100));
    const uint32_t eye = face == 0 ? 0xFF3060A0 : 0xFF407030;
    for (int x0 : {34, 78}) {
        Rect(image, x0, 14, x0 + 16, 22, 0xFFF0F0F0);
        Rect(image, x0 + 5, 15, x0 + 11, 21, eye);
        Rect(image, x0 - 1, face == 0 ? 8 : 6, x0 + 17, face == 0 ? 11 : 10, Shade(hair, 100));
    }
    return image;
}

ZtxImage FaceLower(int face, uint32_t tone) {
    ZtxImage image = Fill(128, 64, Shade(tone, 100));
    Rect(image, 60, 4, 68, 14, 0xFF6A4030);  // the nose's shadow
    Rect(image, face == 0 ? 46 : 38, 22, face == 0 ? 82 : 90, 28, 0xFF8A3030);
    return image;
}

ZtxImage Beard(uint32_t hair) {
    ZtxImage image = Fill(128, 64, 0);
    Rect(image, 24, 16, 104, 64, Shade(hair, 100) & 0xC0FFFFFFu);
    Rect(image, 46, 22, 82, 28, 0xFF8A3030);
    return image;
}

ZtxImage Hair(uint32_t hair) {
    ZtxImage image = Fill(64, 64, Shade(hair, 100));
    for (int x = 0; x < 64; x += 8) {
        Rect(image, x, 0, x + 2, 64, Shade(hair, 80));
    }
    return image;
}

// Underwear: shorts on the upper legs' section, and for women a top on the
// upper torso's.
ZtxImage Shorts() {
    ZtxImage image = Fill(128, 64, 0);
    Rect(image, 0, 0, 128, 28, 0xFFE8E0D0);
    return image;
}

ZtxImage Top() {
    ZtxImage image = Fill(128, 64, 0);
    Rect(image, 0, 30, 128, 54, 0xFFE8E0D0);
    return image;
}

ZtxImage Hide() {
    ZtxImage image = Fill(64, 64, 0);
    for (uint32_t y = 0; y < 64; ++y) {
        for (uint32_t x = 0; x < 64; ++x) {
            const uint32_t shade = ((x * 3 + y * 5) % 11 < 2 ? 2 : 0) + ((x / 4 + y / 3) % 3 == 0 ? 1 : 0);
            image.argb[y * 64 + x] = 0xFF000000u | (0x6A - shade * 0x10) << 16 | (0x4C - shade * 0x0C) << 8 |
                                     (0x3A - shade * 0x08);
        }
    }
    // The face's areas in the right-hand column (the boar's model maps
    // them): an eye, dark with a glint; the snout's end, pink with two
    // dark nostrils.
    Rect(image, 48, 0, 64, 16, 0xFF140C08u);
    Rect(image, 50, 2, 54, 6, 0xFFE8E0D0u);
    Rect(image, 48, 16, 64, 32, 0xFFC88A80u);
    Rect(image, 50, 21, 54, 28, 0xFF3A201Cu);
    Rect(image, 58, 21, 62, 28, 0xFF3A201Cu);
    return image;
}

// A garment's piece for one section: cloth over all of it, or over the
// rows from `top` down, with a darker hem.
ZtxImage Cloth(uint32_t w, uint32_t h, uint32_t rgb, uint32_t top) {
    ZtxImage image = Fill(w, h, 0);
    Rect(image, 0, int(top), int(w), int(h), Shade(rgb, 100));
    Rect(image, 0, int(h) - 4, int(w), int(h), Shade(rgb, 70));
    return image;
}

// An item's icon: its colour in a rimmed square.
ZtxImage Icon(uint32_t rgb) {
    ZtxImage image = Fill(64, 64, Shade(rgb, 55));
    Rect(image, 6, 6, 58, 58, Shade(rgb, 100));
    Rect(image, 14, 40, 50, 46, Shade(rgb, 75));
    return image;
}

// The cudgel's wood: across the image the grip's dark binding, the pale
// shaft and the knotted head, each a column band its boxes map onto.
ZtxImage Wood() {
    ZtxImage image = Fill(256, 256, Shade(0x9A7A4A, 100));
    Rect(image, 0, 0, 64, 256, Shade(0x4A3020, 100));
    for (int y = 0; y < 256; y += 32) {
        Rect(image, 0, y, 64, y + 6, Shade(0x4A3020, 70));
    }
    Rect(image, 128, 0, 256, 256, Shade(0x7A5A30, 100));
    Rect(image, 160, 96, 192, 128, Shade(0x7A5A30, 60));
    return image;
}

void Add(std::vector<PeopleFile>* files, const std::string& path, const ZtxImage& image, bool alpha) {
    ZtxWriteOptions options;
    options.compression = 1;
    options.alphaDepth = alpha ? 1 : 0;
    options.pixelFormat = 8;
    options.mips = true;
    files->push_back({path, ZtxWrite(image, options)});
}

bool AddModel(std::vector<PeopleFile>* files, const std::string& path, const std::string& desc, std::string* error) {
    MDLDATA* model = new MDLDATA;
    std::string why;
    const bool ok = MdlDescParse(desc, model, &why);
    if (ok) {
        files->push_back({path, MdlWriteBinary(*model)});
    } else if (error != nullptr) {
        *error = path + ": " + why;
    }
    delete model;
    return ok;
}

std::string Two(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

}  // namespace

bool PeopleWriteAll(std::vector<PeopleFile>* files, std::string* error) {
    for (const Race& r : kRaces) {
        const std::string stem = std::string("Character\\") + r.folder + "\\" + r.sex + "\\" + r.folder + r.sex;
        if (!AddModel(files, stem + ".mdx", PeopleHumanoidDesc(r.body), error)) {
            return false;
        }
        for (int colour = 0; colour < 2; ++colour) {
            Add(files, stem + "Skin00_" + Two(colour) + ".ztx", Skin(r.skins[colour]), false);
        }
        for (int face = 0; face < 2; ++face) {
            for (int colour = 0; colour < 2; ++colour) {
                const std::string tail = Two(face) + "_" + Two(colour) + ".ztx";
                Add(files, stem + "FaceUpper" + tail, FaceUpper(face, r.hair[0], r.skins[colour]), false);
                Add(files, stem + "FaceLower" + tail, FaceLower(face, r.skins[colour]), false);
            }
        }
        Add(files, stem + "Beard01_00.ztx", Beard(r.hair[0]), true);
        Add(files, stem + "NakedPelvis00_00.ztx", Shorts(), true);
        Add(files, stem + "NakedTorso00_00.ztx", Top(), true);
        if (std::string(r.sex) == "Male") {
            for (int colour = 0; colour < 2; ++colour) {
                Add(files, std::string("Character\\") + r.folder + "\\Hair00_" + Two(colour) + ".ztx",
                    Hair(r.hair[colour]), false);
            }
        }
    }
    Add(files, "Character\\Human\\Male\\HumanMaleSkin00_NPC.ztx", Townsfolk(), false);
    const PeopleBody townsfolk = {"Townsfolk", 1.8f, 0.24f, 0.15f, 1.0f, false,
                                  "Creature\\Townsfolk\\TownsfolkSkin.ztx", "Creature\\Townsfolk\\TownsfolkHair.ztx"};
    if (!AddModel(files, "Creature\\Townsfolk\\Townsfolk.mdx", PeopleHumanoidDesc(townsfolk), error) ||
        !AddModel(files, "Creature\\Boar\\Boar.mdx", PeopleBoarDesc(), error)) {
        return false;
    }
    Add(files, "Creature\\Townsfolk\\TownsfolkSkin.ztx", Townsfolk(), false);
    Add(files, "Creature\\Townsfolk\\TownsfolkHair.ztx", Hair(0x4A3020), false);
    Add(files, "Creature\\Boar\\BoarSkin.ztx", Hide(), false);
    // The start outfit (the tables' item displays 3 to 5): a tunic on the
    // arms and torso, breeches on the legs, boots on the shins and feet,
    // each for either sex ("_U"), and their icons.
    struct Piece {
        const char* folder;
        const char* name;
        uint32_t w, h, rgb, top;
    };
    const Piece pieces[] = {
        {"ArmUpperTexture", "Tunic", 128, 64, 0x8A6A3A, 0},   {"ArmLowerTexture", "Tunic", 128, 64, 0x8A6A3A, 0},
        {"TorsoUpperTexture", "Tunic", 128, 64, 0x8A6A3A, 0}, {"TorsoLowerTexture", "Tunic", 128, 32, 0x7A5A30, 0},
        {"LegUpperTexture", "Breeches", 128, 64, 0x4A4A5A, 0}, {"LegLowerTexture", "Breeches", 128, 64, 0x4A4A5A, 0},
        {"LegLowerTexture", "Boots", 128, 64, 0x3A2A1A, 24},   {"FootTexture", "Boots", 128, 32, 0x3A2A1A, 0},
    };
    for (const Piece& p : pieces) {
        Add(files, std::string("Item\\TextureComponents\\") + p.folder + "\\" + p.name + "_U.ztx",
            Cloth(p.w, p.h, p.rgb, p.top), true);
    }
    Add(files, "Interface\\Icons\\Tunic_Plain.ztx", Icon(0x8A6A3A), false);
    Add(files, "Interface\\Icons\\Breeches_Plain.ztx", Icon(0x4A4A5A), false);
    Add(files, "Interface\\Icons\\Boots_Plain.ztx", Icon(0x3A2A1A), false);
    // The outfit's cudgel (item display 6), held in the right hand: its
    // model and texture in the weapons' folder, and its icon.
    if (!AddModel(files, "Item\\ObjectComponents\\Weapon\\Cudgel_Ashwood.mdx", PeopleCudgelDesc(), error)) {
        return false;
    }
    Add(files, "Item\\ObjectComponents\\Weapon\\Cudgel_Ashwood.ztx", Wood(), false);
    Add(files, "Interface\\Icons\\Cudgel_Ashwood.ztx", Icon(0x9A7A4A), false);
    // The interaction marks, by the names the units load them by: a yellow
    // exclamation mark for a quest to give, a yellow question mark for one
    // to take back, grey ones for a quest not yet ready, and green and blue
    // exclamation marks for the other kinds of talk.
    struct Mark {
        const char* name;
        bool question;
        const char* colour;
        uint32_t rgb;
    };
    const Mark marks[] = {
        {"TalkToMe", false, "Yellow", 0xF2D23C},      {"TalkToMeQuestion_Grey", true, "Grey", 0xA0A0A0},
        {"TalkToMeGrey", false, "Grey", 0xA0A0A0},    {"TalkToMeGreen", false, "Green", 0x4CC44C},
        {"TalkToMeBlue", false, "Blue", 0x4C8CF0},    {"TalkToMeQuestionMark", true, "Yellow", 0xF2D23C},
    };
    for (const Mark& m : marks) {
        const std::string texture = std::string("Interface\\Buttons\\TalkToMeMark") + m.colour + ".ztx";
        if (!AddModel(files, std::string("Interface\\Buttons\\") + m.name + ".mdx",
                      PeopleMarkerDesc(m.question, texture.c_str()), error)) {
            return false;
        }
    }
    for (const char* colour : {"Yellow", "Grey", "Green", "Blue"}) {
        uint32_t rgb = 0;
        for (const Mark& m : marks) {
            rgb = std::string(m.colour) == colour ? m.rgb : rgb;
        }
        Add(files, std::string("Interface\\Buttons\\TalkToMeMark") + colour + ".ztx", Fill(8, 8, Shade(rgb, 100)), false);
    }
    return true;
}
