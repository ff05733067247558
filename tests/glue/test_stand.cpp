// The character-selection scene on the offscreen device, over models,
// images and table rows of our own: the script names the model frame and
// loads the stand (a scene with the character and pet attachments and a
// camera looking down at the stand); the selected character of the list,
// built from its race's model with its skin composed from the race's
// sections, stands there in the drawn frame; an empty list leaves the
// stand bare.

#include <cmath>
#include <cstring>
#include <string>

#include "objects/CharFixture.h"
#include "glue/GlueMgr.h"
#include "model/IModel.h"
#include "tools/peoplewrite/PeopleWriter.h"
#include "ui/CSimpleTop.h"
#include "ui/Coordinate.h"
#include "ui/CRenderBatch.h"
#include "ui/FrameScript.h"
#include "ui/SimpleRegistry.h"
#include "ui/widgets/CSimpleModel.h"

namespace {

using NVeltrax::CImVector;

constexpr uint32_t kBackground = 0xFF101010u;

// The stand: no geometry of its own, the two attachments at the origin and
// a camera above the character's 256 x 256 quad, looking at its middle.
const char kStand[] =
    "version 800\n"
    "model Stand\n"
    "bounds 200 0 0 0 256 256 1\n"
    "sequence Stand 0 1000 radius=200 min=0,0,0 max=256,256,1\n"
    "bone Root\n"
    "pivot 0 0 0\n"
    "attachment CharacterAttachment parent=Root id=0\n"
    "pivot 0 0 0\n"
    "attachment PetAttachment parent=Root id=1\n"
    "pivot 0 0 0\n"
    "camera Stand pos=128,120,400 fov=0.6 far=2000 near=1 target=128,128,0\n";

int Channel(uint32_t v, int shift) { return int((v >> shift) & 0xFF); }

bool Near(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16}) {
        if (std::abs(Channel(a, shift) - Channel(b, shift)) > 24) {
            return false;
        }
    }
    return true;
}

class GlueStand : public chartest::CharSuite {
protected:
    static void SetUpTestSuite() {
        chartest::CharSuite::SetUpTestSuite();
        chartest::PutModel(s_dir->Path() + "/", "Interface/Glues/Models/Stand.mdx", kStand);
        // The character with a right hand, and the model (and texture) a
        // hand item of the cap's display would hang there.
        chartest::PutModel(s_dir->Path() + "/", "Character/Fenwalker/Male.mdx",
                           chartest::QuadModel(1) + "attachment Hand id=1 parent=Root\npivot 0 0 0\n");
        chartest::PutModel(s_dir->Path() + "/", "Item/ObjectComponents/Weapon/Cap.mdx", chartest::QuadModel(1));
        chartest::Put(s_dir->Path() + "/", "Item/ObjectComponents/Weapon/.ztx", chartest::Image(8, 8, 3, false), 0);
        QFile::RebuildHash();
    }

    void SetUp() override {
        chartest::CharSuite::SetUp();
        FrameScript_Initialize();
        FrameScript_CreateEvents(GlueScriptEventNames(), NUM_GLUE_EVENTS);
        CSimpleModel::RegisterScriptMethods();
        CharSelectRegisterScriptFunctions();
        CCharacterSelection::Initialize();
        new CSimpleTop();
        m_frame = new CSimpleModel(nullptr);
        SimpleFrameRegistryAddEntry("CharacterSelectScene", m_frame, 0);
        m_frame->SetWidth(0.4f);
        m_frame->SetHeight(0.4f);
        m_frame->SetPoint(FRAMEPOINT_BOTTOMLEFT, CSimpleTop::s_instance, FRAMEPOINT_BOTTOMLEFT, 0.2f, 0.1f, 1);
        CLayoutFrame::ResizeAllPending();
    }

    void TearDown() override {
        CCharacterSelection::Shutdown();
        SimpleFrameRegistryRemoveEntry("CharacterSelectScene", 0);
        delete m_frame;
        delete CSimpleTop::s_instance;
        CharSelectUnregisterScriptFunctions();
        CSimpleModel::UnregisterScriptMethods();
        FrameScript_CreateEvents(nullptr, 0);
        FrameScript_Destroy();
        chartest::CharSuite::TearDown();
    }

    // Draws the scene as the frame's render pass does; the pixel at the
    // middle of the frame (the stand's middle).
    uint32_t DrawScene() {
        for (int i = 0; i < 3; ++i) {
            FrameScript_Execute("UpdateSelectionCustomizationScene()", "stand test");
            AsyncFileReadWaitAll();
        }
        CRenderBatch batch;
        m_frame->OnFrameRender(&batch, DRAWLAYER_ARTWORK);
        GxSceneSetClearColor(CImVector(kBackground));
        GxSceneClear(3);
        for (const CRenderBatch::CALLBACKNODE& node : batch.Callbacks()) {
            node.function(node.param);
        }
        float nx = 0.0f, ny = 0.0f;
        DDCToNDC(0.4f, 0.3f, &nx, &ny);
        return Pixel(int(nx * float(kWidth)), int((1.0f - ny) * float(kHeight)));
    }

    CSimpleModel* m_frame = nullptr;
};

TEST_F(GlueStand, TheSelectedCharacterStandsOnTheStand) {
    FrameScript_Execute(
        "SetCharSelectModelFrame('CharacterSelectScene') SetCharSelectBackground('Interface\\\\Glues\\\\Models\\\\Stand.mdx')",
        "stand test");
    ASSERT_EQ(CCharacterSelection::m_modelFrame, m_frame);
    ASSERT_NE(m_frame->GetModel(), nullptr);
    ModelWaitForLoad(m_frame->GetModel(), 1);

    // Nobody listed: the stand is bare.
    EXPECT_TRUE(Near(DrawScene(), kBackground)) << std::hex << DrawScene();
    const uint32_t bareDraws = m_frame->DrawCount();
    EXPECT_GT(bareDraws, 0u);

    CHARACTER_INFO info{};
    info.guid = 0x51;
    QStrCopy(info.name, "Reedling", sizeof info.name);
    info.race = uint8_t(chartest::kRace);
    info.sex = 0;
    info.level = 3;
    CCharacterSelection::EnumerateCharactersCallback(&info, nullptr);
    CCharacterSelection::SelectCharacter(0);
    CharacterSelectionDisplay* entry = CCharacterSelection::Entry(0);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->component, nullptr);
    ModelWaitForLoad(entry->component->Model(), 1);

    // The character's quad, skinned with the race's first skin section,
    // fills the middle of the frame.
    const uint32_t middle = DrawScene();
    EXPECT_FALSE(Near(middle, kBackground)) << std::hex << middle;
    EXPECT_GT(m_frame->DrawCount(), bareDraws);

    // A new list clears the stand again.
    CCharacterSelection::ClearList();
    CCharacterSelection::ClearCharacterModel();
    EXPECT_TRUE(Near(DrawScene(), kBackground));
}

// The stand shows each character's rest state by its pose, on one of the
// sample people (which carry the poses): away from a resting place the most
// exhausted is tired (animation 97) and every other state stands (0);
// in a resting place the most rested stands and every other state sleeps
// (14).
TEST_F(GlueStand, TheCharactersPoseShowsItsRestState) {
    const PeopleBody body = {"Fenwalker", 2.0f, 0.45f, 0.3f, 0.12f, false, nullptr, nullptr};
    chartest::PutModel(s_dir->Path() + "/", "Character/Fenwalker/Resting.mdx", PeopleHumanoidDesc(body));
    // The effect a sleeper wears on its head.
    chartest::PutModel(s_dir->Path() + "/", "Spells/Sleep_State_Head.mdx", chartest::QuadModel(1));
    QFile::RebuildHash();
    // Our race's display stands in the sample person's model.
    CreatureModelDataRec person{};
    person.m_ID = 21;
    person.m_Flags = 0x4;
    person.m_ModelName = "Character\\Fenwalker\\Resting.mdx";
    Reload(g_creatureModelDataDB, {person});
    // Rest states 1 (the most rested), 2 and 3 (the most exhausted).
    Reload(g_exhaustionDB, {{1, 0, 2.0f, {}, {}, 0}, {2, 0, 1.0f, {}, {}, 0}, {3, 0, 0.5f, {}, {}, 0}});
    CCharacterSelection::Shutdown();
    CCharacterSelection::Initialize();
    struct Case {
        uint8_t state;
        uint32_t flags;
        uint32_t pose;
    };
    const Case cases[] = {{3, 0, 97}, {2, 0, 0}, {1, 0, 0}, {1, 2, 0}, {2, 2, 14}, {3, 2, 14}};
    for (const Case& c : cases) {
        CHARACTER_INFO info{};
        info.guid = 0x60 + CCharacterSelection::Count();
        QStrCopy(info.name, "Reedling", sizeof info.name);
        info.race = uint8_t(chartest::kRace);
        info.level = 3;
        info.state = c.state;
        info.flags = c.flags;
        CCharacterSelection::EnumerateCharactersCallback(&info, nullptr);
    }
    for (uint32_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        CCharacterSelection::SelectCharacter(int32_t(i));
        CharacterSelectionDisplay* entry = CCharacterSelection::Entry(int32_t(i));
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(entry->component, nullptr);
        HMODEL__* model = entry->component->Model();
        ModelWaitForLoad(model, 1);
        ASSERT_TRUE(ModelHasSequenceId(model, cases[i].pose)) << cases[i].pose;
        uint32_t pose = 0xFFFFFFFFu;
        ASSERT_TRUE(ModelGetPrimarySequenceId(model, &pose));
        EXPECT_EQ(pose, cases[i].pose) << "rest state " << int(cases[i].state) << ", flags " << cases[i].flags;
        // A sleeper wears the sleeping head at the top of its head; no one else does.
        uint32_t onHead = 0;
        ModelGetNumLinkedAtPoint(model, 20, &onHead);
        EXPECT_EQ(onHead, cases[i].pose == 14 ? 1u : 0u) << "rest state " << int(cases[i].state);
    }
    CCharacterSelection::ClearList();
    CCharacterSelection::ClearCharacterModel();
    g_exhaustionDB.Free();
    LoadTables();
}

// The weapon in the main hand hangs at the hand only while the character
// stands: a sleeper (animation 14) and a tired one (97) carry none.
TEST_F(GlueStand, AStandingCharacterCarriesItsWeaponAndARestingOneNone) {
    struct Case {
        uint8_t state;  // no exhaustion rows: state 0 is the most exhausted
        uint32_t flags;
        uint32_t inHand;
    };
    const Case cases[] = {{5, 0, 1}, {5, 2, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        CHARACTER_INFO info{};
        info.guid = 0x70 + CCharacterSelection::Count();
        QStrCopy(info.name, "Reedling", sizeof info.name);
        info.race = uint8_t(chartest::kRace);
        info.level = 3;
        info.state = c.state;
        info.flags = c.flags;
        info.itemDisplay[INVSLOT_MAINHAND] = uint32_t(chartest::kCap);
        info.inventoryType[INVSLOT_MAINHAND] = 21;
        CCharacterSelection::EnumerateCharactersCallback(&info, nullptr);
    }
    for (uint32_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        SCOPED_TRACE(testing::Message() << "rest state " << int(cases[i].state) << ", flags " << cases[i].flags);
        CCharacterSelection::SelectCharacter(int32_t(i));
        CharacterSelectionDisplay* entry = CCharacterSelection::Entry(int32_t(i));
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(entry->component, nullptr);
        HMODEL__* model = entry->component->Model();
        ModelWaitForLoad(model, 1);
        uint32_t inHand = 0;
        ModelGetNumLinkedAtPoint(model, 1, &inHand);
        EXPECT_EQ(inHand, cases[i].inHand);
    }
    CCharacterSelection::ClearList();
    CCharacterSelection::ClearCharacterModel();
}

// The creation screen dresses its character in the start outfit of race,
// class and sex by the inventory types of the outfit's items, and stands
// it on its scene.
TEST_F(GlueStand, TheDesignedCharacterWearsItsStartOutfitOnTheStand) {
    CharStartOutfitRec outfit{};
    outfit.m_ID = 1;
    outfit.m_RaceID = int8_t(chartest::kRace);
    outfit.m_ClassID = 1;
    outfit.m_SexID = 0;
    // (the cap's display has a model: as a main-hand entry it shows nowhere)
    const int32_t items[4][2] = {{chartest::kShirt, 4}, {chartest::kBelt, 6}, {chartest::kLegs, 2}, {chartest::kCap, 21}};
    for (int e = 0; e < 4; ++e) {
        outfit.m_DisplayItemID[e] = items[e][0];
        outfit.m_InventoryType[e] = items[e][1];
    }
    CharStartOutfitRec otherSex = outfit;
    otherSex.m_ID = 2;
    otherSex.m_SexID = 1;
    Reload(g_charStartOutfitDB, {otherSex, outfit});
    // Both sexes of our race stand in the same model (the fixture's row
    // with a female display).
    ChrRacesRec race{};
    race.m_ID = chartest::kRace;
    race.m_ClientPrefix = "Fw";
    race.m_MaleDisplayID = chartest::kPlayerDisplay;
    ChrRacesRec both = race;
    both.m_FemaleDisplayID = chartest::kPlayerDisplay;
    Reload(g_chrRacesDB, {both});
    CCharacterCreation::Initialize();
    CCharacterCreation::m_charCustomizeFrame = m_frame;
    CCharacterCreation::SetCharCustomizeModel("Interface\\Glues\\Models\\Stand.mdx");
    ASSERT_NE(m_frame->GetModel(), nullptr);
    ModelWaitForLoad(m_frame->GetModel(), 1);
    EXPECT_TRUE(Near(DrawScene(), kBackground));
    // The design's sex is drawn at random: draw until it is the outfit's.
    for (int i = 0; i < 64 && (CCharacterCreation::m_character == nullptr || CCharacterCreation::Sex() != 0); ++i) {
        CCharacterCreation::ResetCharCustomizeInfo();
    }
    ASSERT_NE(CCharacterCreation::m_character, nullptr);
    ASSERT_EQ(CCharacterCreation::Sex(), 0);
    const CCharacterComponent* character = CCharacterCreation::m_character;
    ASSERT_NE(character->ItemDisplay(ITEMSLOT_SHIRT), nullptr);
    EXPECT_EQ(character->ItemDisplay(ITEMSLOT_SHIRT)->m_ID, chartest::kShirt);
    ASSERT_NE(character->ItemDisplay(ITEMSLOT_BELT), nullptr);
    EXPECT_EQ(character->ItemDisplay(ITEMSLOT_BELT)->m_ID, chartest::kBelt);
    EXPECT_EQ(character->ItemDisplay(ITEMSLOT_PANTS), nullptr);  // a neck item's type takes no item slot
    EXPECT_EQ(character->ItemDisplay(ITEMSLOT_HELM), nullptr);
    // Linked into the scene, the character stands in the frame.
    CCharacterCreation::SetCharCustomizeModel("Interface\\Glues\\Models\\Stand.mdx");
    ModelWaitForLoad(m_frame->GetModel(), 1);
    ModelWaitForLoad(CCharacterCreation::m_character->Model(), 1);
    // The body's item slots have none for the hands: the main-hand entry
    // hangs no model at the hand.
    uint32_t inHand = 0;
    ModelGetNumLinkedAtPoint(CCharacterCreation::m_character->Model(), 1, &inHand);
    EXPECT_EQ(inHand, 0u);
    const uint32_t middle = DrawScene();
    EXPECT_FALSE(Near(middle, kBackground)) << std::hex << middle;
    CCharacterCreation::Shutdown();
    g_charStartOutfitDB.Free();
    Reload(g_chrRacesDB, {race});
}

// The creation screen's choices as its scripts make them: the races a
// player may choose, the selected race's classes, name and side; a race
// change resets the class to the first of the list it leaves and keeps the
// sex; a sex change keeps race and class; choices outside the lists and
// the current choice again change nothing.
TEST_F(GlueStand, TheCreationScreenChoosesRaceSexAndClass) {
    constexpr int32_t kSedgeling = 5, kHidden = 6;
    auto race = [](int32_t id, uint32_t flags, int32_t faction, const char* name, const char* file) {
        ChrRacesRec r{};
        r.m_ID = id;
        r.m_Flags = flags;
        r.m_FactionID = faction;
        r.m_ClientPrefix = "Fw";
        r.m_ClientFileString = file;
        r.m_DisplayName.m_text[0] = name;
        r.m_MaleDisplayID = chartest::kPlayerDisplay;
        r.m_FemaleDisplayID = chartest::kPlayerDisplay;
        return r;
    };
    ChrRacesRec fixtureRace{};
    fixtureRace.m_ID = chartest::kRace;
    fixtureRace.m_ClientPrefix = "Fw";
    fixtureRace.m_MaleDisplayID = chartest::kPlayerDisplay;
    Reload(g_chrRacesDB, {race(chartest::kRace, 0, 40, "Fenwalker", "FENWALKER"),
                          race(kHidden, 0x1, 40, "Mirewight", "MIREWIGHT"),
                          race(kSedgeling, 0, 41, "Sedgeling", "SEDGELING")});
    auto cls = [](int32_t id, const char* name, const char* file) {
        ChrClassesRec c{};
        c.m_ID = id;
        c.m_PetNameToken = "";
        c.m_DisplayName.m_text[0] = name;
        c.m_Filename = file;
        return c;
    };
    Reload(g_chrClassesDB, {cls(1, "Warden", "WARDEN"), cls(2, "Mender", "MENDER"), cls(4, "Tracker", "TRACKER")});
    auto base = [](int32_t raceId, int32_t classId) {
        CharBaseInfoRec b{};
        b.m_RaceID = uint8_t(raceId);
        b.m_ClassID = uint8_t(classId);
        return b;
    };
    Reload(g_charBaseInfoDB, {base(chartest::kRace, 1), base(kSedgeling, 2), base(chartest::kRace, 4), base(kSedgeling, 4)});
    FactionTemplateRec marsh{}, ember{};
    marsh.m_ID = 40;
    marsh.m_FactionGroup = 0x2;
    ember.m_ID = 41;
    ember.m_FactionGroup = 0x4;
    Reload(g_factionTemplateDB, {marsh, ember});
    // The first group whose bit the side carries and that has a name.
    auto group = [](int32_t id, int32_t mask, const char* internal, const char* name) {
        FactionGroupRec g{};
        g.m_ID = id;
        g.m_MaskID = mask;
        g.m_InternalName = internal;
        g.m_Name.m_text[0] = name;
        return g;
    };
    Reload(g_factionGroupDB, {group(1, 0, "Wild", "Wildlings"), group(2, 2, "Unnamed", ""),
                              group(3, 1, "Marsh", "Marshfolk"), group(4, 2, "Ember", "Emberkin")});
    // Each of the race's classes has a start outfit of its own shirt.
    auto outfit = [](int32_t id, int32_t classId, int32_t shirtDisplay) {
        CharStartOutfitRec o{};
        o.m_ID = id;
        o.m_RaceID = int8_t(chartest::kRace);
        o.m_ClassID = int8_t(classId);
        o.m_SexID = 0;
        o.m_DisplayItemID[0] = shirtDisplay;
        o.m_InventoryType[0] = 4;
        return o;
    };
    Reload(g_charStartOutfitDB, {outfit(1, 1, chartest::kShirt), outfit(2, 4, chartest::kTunic)});
    CharacterCreateRegisterScriptFunctions();
    CCharacterCreation::Initialize();
    FrameScript_Execute(
        "SetCharCustomizeFrame('CharacterSelectScene') SetCharCustomizeBackground('Interface\\\\Glues\\\\Models\\\\Stand.mdx')",
        "creation test");
    ASSERT_EQ(CCharacterCreation::m_charCustomizeFrame, m_frame);
    ASSERT_NE(m_frame->GetModel(), nullptr);
    ModelWaitForLoad(m_frame->GetModel(), 1);
    // The reset draws race and sex at random; the first race and class
    // make the start the same every run.
    FrameScript_Execute("ResetCharCustomize() SetSelectedRace(1) SetSelectedSex(1) SetSelectedClass(1)", "creation test");
    ASSERT_NE(CCharacterCreation::m_character, nullptr);
    // A class change dresses the character in the new class's outfit.
    auto shirt = [] {
        const ItemDisplayInfoRec* rec = CCharacterCreation::m_character->ItemDisplay(ITEMSLOT_SHIRT);
        return rec != nullptr ? rec->m_ID : 0;
    };
    EXPECT_EQ(shirt(), chartest::kShirt);
    FrameScript_Execute("SetSelectedClass(2)", "creation test");
    EXPECT_EQ(shirt(), chartest::kTunic);
    FrameScript_Execute("SetSelectedClass(1)", "creation test");
    EXPECT_EQ(shirt(), chartest::kShirt);
    const char* steps[][2] = {
        {"GetAvailableRaces()", "Fenwalker Sedgeling"},
        {"GetSelectedRace(), GetNameForRace()", "1 Fenwalker FENWALKER"},
        {"GetFactionForRace()", "Marshfolk Marsh"},
        {"GetClassesForRace()", "Warden Tracker"},
        {"GetSelectedClass()", "2 WARDEN"},
        {"SetSelectedClass(2) return GetSelectedClass()", "5 TRACKER"},
        {"SetSelectedClass(3) SetSelectedClass(0) return GetSelectedClass()", "5 TRACKER"},
        {"SetSelectedRace(2) return GetSelectedRace(), GetSelectedSex(), GetSelectedClass()", "2 1 2 WARDEN"},
        {"GetClassesForRace()", "Mender Tracker"},
        {"GetFactionForRace()", "Emberkin Ember"},
        {"SetSelectedRace(3) SetSelectedRace(0) return GetSelectedRace(), GetNameForRace()", "2 Sedgeling SEDGELING"},
        {"SetSelectedSex(2) return GetSelectedSex(), GetSelectedRace(), GetSelectedClass()", "2 2 2 WARDEN"},
        {"SetSelectedSex(3) SetSelectedSex(0) return GetSelectedSex()", "2"},
        {"SetSelectedClass(2) return GetSelectedClass()", "5 TRACKER"},
        // The current race again is no change: the class stays.
        {"SetSelectedRace(2) return GetSelectedRace(), GetSelectedClass()", "2 5 TRACKER"},
        {"return tostring(HasCharCustomization(6))", "nil"},
        // The facing is kept in radians and read back in degrees.
        {"return SetCharacterFacing(90)", "90"},
        {"local d = GetCharacterFacing() return tostring(d > 89.999 and d < 90.001)", "true"},
        {"SetSelectedClass(2) ResetCharCustomize() return GetSelectedClass()", "2 WARDEN"},
    };
    for (const auto& [script, expected] : steps) {
        const std::string chunk = std::string(std::strstr(script, "return") != nullptr ? "" : "return ") + script;
        FrameScript_Execute(("Seen = table.concat({(function() " + chunk + " end)()}, ' ')").c_str(), "creation test");
        const char* seen = nullptr;
        ASSERT_TRUE(FrameScript_GetVariable("Seen", &seen)) << script;
        EXPECT_STREQ(seen, expected) << script;
    }
    EXPECT_NEAR(CCharacterCreation::m_charFacing, 1.5707963f, 1e-6f);
    CCharacterCreation::Shutdown();
    CharacterCreateUnregisterScriptFunctions();
    g_charStartOutfitDB.Free();
    g_charBaseInfoDB.Free();
    g_chrClassesDB.Free();
    g_factionTemplateDB.Free();
    g_factionGroupDB.Free();
    Reload(g_chrRacesDB, {fixtureRace});
}

// Cycling a look past either end of its choices comes round to the other
// end (a step of any size is added once), and randomising never draws the
// last choice of a kind: our race has three hair styles.
TEST_F(GlueStand, CreationLooksCycleRoundAndRandomiseShortOfTheLast) {
    using chartest::Section;
    Reload(g_charSectionsDB,
           {Section(1, 0, 0, 0, "Char\\Skin0.ztx", "", ""), Section(2, 0, 0, 0, "Char\\Skin1.ztx", "", "", 0x1),
            Section(3, 1, 0, 0, "Char\\FaceLower.ztx", "Char\\FaceUpper.ztx", ""),
            Section(4, 3, 0, 0, "", "Char\\ScalpLower.ztx", ""), Section(5, 4, 0, 0, "Char\\UnderLegs.ztx", "Char\\UnderTorso.ztx", ""),
            Section(6, 3, 1, 0, "", "Char\\ScalpLower.ztx", ""), Section(7, 3, 2, 0, "", "Char\\ScalpLower.ztx", "")});
    // The reset may draw either sex: both stand in the fixture's model, and
    // the male one has the looks.
    ChrRacesRec race{};
    race.m_ID = chartest::kRace;
    race.m_ClientPrefix = "Fw";
    race.m_MaleDisplayID = chartest::kPlayerDisplay;
    race.m_FemaleDisplayID = chartest::kPlayerDisplay;
    Reload(g_chrRacesDB, {race});
    CCharacterComponent::Destroy();
    ASSERT_EQ(CCharacterComponent::Initialize(), 1);
    // Each of the race's classes has a start outfit of its own shirt.
    auto outfit = [](int32_t id, int32_t classId, int32_t shirtDisplay) {
        CharStartOutfitRec o{};
        o.m_ID = id;
        o.m_RaceID = int8_t(chartest::kRace);
        o.m_ClassID = int8_t(classId);
        o.m_SexID = 0;
        o.m_DisplayItemID[0] = shirtDisplay;
        o.m_InventoryType[0] = 4;
        return o;
    };
    Reload(g_charStartOutfitDB, {outfit(1, 1, chartest::kShirt), outfit(2, 4, chartest::kTunic)});
    CharacterCreateRegisterScriptFunctions();
    CCharacterCreation::Initialize();
    FrameScript_Execute(
        "SetCharCustomizeFrame('CharacterSelectScene') SetCharCustomizeBackground('Interface\\\\Glues\\\\Models\\\\Stand.mdx')",
        "creation test");
    ASSERT_NE(m_frame->GetModel(), nullptr);
    ModelWaitForLoad(m_frame->GetModel(), 1);
    FrameScript_Execute("ResetCharCustomize() SetSelectedSex(1)", "creation test");
    ASSERT_NE(CCharacterCreation::m_character, nullptr);
    const std::pair<int, int> steps[] = {{-5, 2}, {1, 0}, {-1, 2}, {-1, 1}, {7, 0}, {0, 0}};
    for (auto [delta, style] : steps) {
        FrameScript_Execute(("CycleCharCustomization(3, " + std::to_string(delta) + ")").c_str(), "creation test");
        EXPECT_EQ(CCharacterCreation::m_character->Data().hairStyle, style) << delta;
    }
    FrameScript_Execute("Seen = tostring(HasCharCustomization(3)) .. ' ' .. tostring(HasCharCustomization(2))",
                        "creation test");
    const char* seen = nullptr;
    ASSERT_TRUE(FrameScript_GetVariable("Seen", &seen));
    EXPECT_STREQ(seen, "1 nil");
    for (int i = 0; i < 24; ++i) {
        FrameScript_Execute("RandomizeCharCustomization()", "creation test");
        EXPECT_LT(CCharacterCreation::m_character->Data().hairStyle, 2);
        EXPECT_EQ(CCharacterCreation::m_character->Data().face, 0);  // one face: always the first
    }
    CCharacterCreation::Shutdown();
    CharacterCreateUnregisterScriptFunctions();
    CCharacterComponent::Destroy();
    LoadTables();
    ASSERT_EQ(CCharacterComponent::Initialize(), 1);
}

}  // namespace
