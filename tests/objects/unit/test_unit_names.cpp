// Unit names and name plates: the name a unit shows from its three caches
// (the pet name asked again once per time stamp), its name lines and the
// show masks, when a name shows in each mode, which units near the camera's
// target carry a plate and in which order the plates are laid out; the
// name records' height above the pivot and their floating texts; blob
// shadows' volume and level command; and what a right click on a unit does.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "objects/GameUIRecorder.h"
#include "archive/Archive.h"
#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "db/DbTestUtil.h"
#include "dbcache/DBCache.h"
#include "events/Events.h"
#include "gx/GxFixture.h"
#include "gx/GxLeaks.h"
#include "model/IModel.h"
#include "net/NetClient.h"
#include "objects/Objects.h"
#include "textures/Textures.h"
#include "tools/mdlwrite/MdlWriter.h"
#include "tools/objwrite/ObjWriter.h"

using namespace NVeltrax;

namespace {

using objwrite::Field;

constexpr uint64_t kHero = 0x0000000000000007ull;   // the active player
constexpr uint64_t kOther = 0x0000000000000008ull;  // another player
constexpr uint64_t kWolf = 0xF130000000000101ull;
constexpr uint64_t kOwl = 0xF130000000000202ull;
constexpr uint64_t kPet = 0xF140000000000303ull;

using objwrite::Base;

std::vector<Field> With(std::vector<Field> a, const std::vector<Field>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The screen: a world position's x and y over 100, as fractions of the
// screen for the floating texts and as interface units for the plates (the
// plates' order is then the order of distance from (40, 30) on the ground,
// the middle (0.4, 0.3) of the 0.8 x 0.6 screen).
bool Project(const C3Vector& p, C2Vector& out) {
    out = C2Vector(p.x / 100.0f, p.y / 100.0f);
    return true;
}
C2Vector PlateAt(const C3Vector& p) { return C2Vector(p.x / 100.0f, p.y / 100.0f); }

uint64_t s_locked = 0;
uint64_t s_cameraTarget = kHero;
uint64_t Locked() { return s_locked; }
uint64_t CameraTarget() { return s_cameraTarget; }
const char* s_titleText = nullptr;
const char* GetText(const char* key) { return std::strcmp(key, "UNITNAME_TITLE") == 0 ? s_titleText : nullptr; }

class UnitNames : public GxDeviceTest {
protected:
    static void SetUpTestSuite() {
        GxDeviceTest::SetUpTestSuite();
        ObjectAllocInitialize();
        ModelInitialize();
    }
    static void TearDownTestSuite() {
        ModelDestroy();  // the box models the model cache keeps
        CVar::Destroy();
        ConsoleCommandDestroy();
        TextureDestroy();  // the box models' solid texture
        QFile::Destroy();  // the file names the model lookups gathered
        GxDeviceTest::TearDownTestSuite();
        QRegDestroy();  // the device reads its settings from the preferences
    }
    void SetUp() override {
        GxDeviceTest::SetUp();
        ClntObjMgrInitializeShared();
        m_mgr = ClntObjMgrCreate(PLAYER_NORMAL, nullptr);
        ClntObjMgrSetCurrent(m_mgr);
        MovementInitialize("unitnames_move.txt");
        s_locked = 0;
        s_cameraTarget = kHero;
        s_titleText = nullptr;
        GAMEUIIMPORTS ui;
        ui.lockedTarget = Locked;
        GameUISetImports(&ui);
        UNITNAMEIMPORTS imports;
        imports.cameraTarget = CameraTarget;
        imports.screenCoordinates = Project;
        imports.plateScreenCoordinates = PlateAt;
        imports.getText = GetText;
        PlayerNameSetImports(&imports);
        CGUnit_C::ClientInitialize();
        PlayerNameInitialize();
        CGUnit_C::NamePlateShow(true);
        objwrite::UpdateWriter w;
        objwrite::Movement at;
        at.x = 40.0f;
        at.y = 30.0f;
        w.Create(4, kHero, at, Base(kHero, 0x19, {{"UNIT_FIELD_HEALTH", 100}}), 1);
        Apply(w.Update());
    }
    void TearDown() override {
        MovementDestroy();
        ClntObjMgrDestroy();
        ClntObjMgrDestruct(m_mgr);
        ClntObjMgrDestroyShared();
        CGUnit_C::NamePlateShutdown();
        PlayerNameShutdown();
        PlayerNameSetImports(nullptr);
        GameUISetImports(nullptr);
        g_nameDBCache.Clear();
        g_petNameCache.Clear();
    }
    void Apply(const objwrite::Bytes& m) {
        CDataStore store(m.data(), uint32_t(m.size()));
        ObjectUpdateHandler(nullptr, 169, 1000, &store);
    }
    CGUnit_C* Creature(uint64_t guid, float x, float y, std::vector<Field> more = {}) {
        objwrite::UpdateWriter w;
        objwrite::Movement at;
        at.x = x;
        at.y = y;
        w.Create(3, guid, at, Base(guid, 9, With({{"UNIT_FIELD_HEALTH", 100}}, more)));
        Apply(w.Update());
        CGUnit_C* u = Unit(guid);
        if (u != nullptr) {
            u->m_renderFlags |= UNITRENDER_DRAWN_LAST_FRAME;
        }
        return u;
    }
    CGUnit_C* Unit(uint64_t guid) { return static_cast<CGUnit_C*>(ClntObjMgrObjectPtr(guid, __FILE__, __LINE__)); }
    std::vector<uint64_t> PlateOrder() {
        std::vector<uint64_t> out;
        for (NAMEPLATE* p = NamePlateActiveList().Head(); p != nullptr; p = NamePlateActiveList().Next(p)) {
            out.push_back(p->unit);
        }
        return out;
    }

    // A creature record of the test's own (freed after the units).
    CreatureStats_C* Stats(const char* name, const char* title) {
        auto* s = new CreatureStats_C();
        CDataStore msg;
        msg.PutString(name).PutString("").PutString("").PutString("").PutString(title ? title : "");
        msg.Put(uint32_t(0)).Put(int32_t(7)).Put(int32_t(3)).Put(int32_t(2)).Put(int32_t(0)).Put(int32_t(0));
        msg.Finalize();
        s->Unpack(msg);
        m_stats.emplace_back(s);
        return s;
    }

    ClntObjMgr* m_mgr = nullptr;
    std::vector<std::unique_ptr<CreatureStats_C>> m_stats;
};

}  // namespace

// The name of each kind of unit from its source, and the stand-in while it
// is unknown.
TEST_F(UnitNames, NamesComeFromTheirCaches) {
    NameCache hero{};
    std::strcpy(hero.m_name, "Ilsa");
    hero.m_guid = kHero;
    g_nameDBCache.AddItem(hero, kHero);
    PetNameCache pet{};
    std::strcpy(pet.m_name, "Bramble");
    pet.m_petNumber = 12;
    pet.m_timestamp = 500;
    g_petNameCache.AddItem(pet, 12);
    objwrite::UpdateWriter w;
    w.Create(4, kOther, objwrite::Movement{}, Base(kOther, 0x19, {{"UNIT_FIELD_HEALTH", 10}}));
    Apply(w.Update());
    Creature(kWolf, 0, 0)->m_creatureStats = Stats("Ashen Wolf", "Den Mother");
    Creature(kOwl, 0, 0);
    Creature(kPet, 0, 0, {{"UNIT_FIELD_PETNUMBER", 12}, {"UNIT_FIELD_PET_NAME_TIMESTAMP", 500}});
    struct Case {
        uint64_t guid;
        const char* name;
    } cases[] = {
        {kHero, "Ilsa"}, {kOther, "Unknown Being"}, {kWolf, "Ashen Wolf"}, {kOwl, "Unknown Being"}, {kPet, "Bramble"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(Unit(c.guid)->GetUnitName(), c.name) << std::hex << c.guid;
    }
    EXPECT_TRUE(g_nameDBCache.IsPending(kOther)) << "the missing player name is asked for";
    EXPECT_STREQ(Unit(kWolf)->GetUnitTitle(), "Den Mother");
    EXPECT_EQ(Unit(kOwl)->GetUnitTitle(), nullptr);
    EXPECT_EQ(Unit(kWolf)->GetCreatureType(), 7);
    EXPECT_EQ(Unit(kWolf)->GetCreatureFamily(), 3);
    EXPECT_EQ(Unit(kOwl)->GetCreatureFamily(), 0);
    EXPECT_EQ(Unit(kWolf)->GetCreatureClassification(), 2);
    EXPECT_EQ(Unit(kOwl)->GetCreatureClassification(), 0);
}

// A pet whose name time stamp changed shows "" until the cache answers; an
// answer still carrying the old stamp is not asked for again on every name
// request, only when the stamp changes again.
TEST_F(UnitNames, PetNameAskedAgainOncePerStamp) {
    PetNameCache pet{};
    std::strcpy(pet.m_name, "Bramble");
    pet.m_petNumber = 12;
    pet.m_timestamp = 500;
    g_petNameCache.AddItem(pet, 12);
    CGUnit_C* u = Creature(kPet, 0, 0, {{"UNIT_FIELD_PETNUMBER", 12}, {"UNIT_FIELD_PET_NAME_TIMESTAMP", 501}});
    EXPECT_STREQ(u->GetUnitName(), "");
    EXPECT_TRUE(g_petNameCache.IsPending(12)) << "the stale name is asked for again";
    // The server answers with the old stamp again.
    g_petNameCache.AddItem(pet, 12);
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(u->GetUnitName(), "");
        EXPECT_FALSE(g_petNameCache.IsPending(12)) << "asked again for the same stamp, request " << i;
    }
    // A new stamp asks once more; the answer with it gives the name.
    objwrite::UpdateWriter w;
    w.Values(3, kPet, {{"UNIT_FIELD_PET_NAME_TIMESTAMP", 502}});
    Apply(w.Update());
    EXPECT_STREQ(u->GetUnitName(), "");
    EXPECT_TRUE(g_petNameCache.IsPending(12));
    std::strcpy(pet.m_name, "Thornback");
    pet.m_timestamp = 502;
    g_petNameCache.AddItem(pet, 12);
    EXPECT_STREQ(u->GetUnitName(), "Thornback");
}

// The lines of a name text by mask; the title's wording is a text scripts
// may change, and it formats nothing but the title.
TEST_F(UnitNames, NameLinesFollowTheMasks) {
    Creature(kWolf, 0, 0)->m_creatureStats = Stats("Ashen Wolf", "Den Mother");
    struct Case {
        uint32_t mask;
        const char* titleText;
        const char* text;
        uint32_t lines;
    } cases[] = {
        {UNITNAME_NAME, nullptr, "Ashen Wolf", 1},
        {UNITNAME_NAME | UNITNAME_TITLE, nullptr, "Ashen Wolf\n<Den Mother>", 2},
        {UNITNAME_TITLE, nullptr, "<Den Mother>", 1},
        {UNITNAME_NAME | UNITNAME_TITLE, "%s's Kin", "Ashen Wolf\n<Den Mother's Kin>", 2},
        {UNITNAME_NAME | UNITNAME_TITLE, "%p|%x|%d", "Ashen Wolf\n<||>", 2},
        {UNITNAME_NAME | UNITNAME_TITLE, "%s%n", "Ashen Wolf\n<Den Mother>", 2},
        {UNITNAME_GUILD | UNITNAME_OWNER, nullptr, "", 0},
        {0, nullptr, "", 0},
    };
    for (const Case& c : cases) {
        s_titleText = c.titleText;
        char buffer[260] = {};
        EXPECT_EQ(Unit(kWolf)->UpdateUnitNameString(0, c.mask, buffer, sizeof buffer), c.lines) << c.text;
        EXPECT_STREQ(buffer, c.text);
    }
    // A small buffer is cut, never overrun.
    char small[8];
    std::memset(small, 0, sizeof small);
    Unit(kWolf)->UpdateUnitNameString(0, UNITNAME_NAME | UNITNAME_TITLE, small, sizeof small);
    EXPECT_STREQ(small, "Ashen W");
}

// A player's away, busy and game-master marks lead its name line, each
// while its flag is set; a creature has none.
TEST_F(UnitNames, PlayerMarksLeadTheNameLine) {
    NameCache hero{};
    std::strcpy(hero.m_name, "Ilsa");
    hero.m_guid = kHero;
    g_nameDBCache.AddItem(hero, kHero);
    GAMEUIIMPORTS ui = GameUIImports();
    ui.getText = [](const char* key) -> const char* {
        return std::strcmp(key, "CHAT_FLAG_AFK") == 0   ? "<Away>"
               : std::strcmp(key, "CHAT_FLAG_DND") == 0 ? "<Busy>"
               : std::strcmp(key, "CHAT_FLAG_GM") == 0  ? "<Warden>"
                                                        : nullptr;
    };
    GameUISetImports(&ui);
    struct Case {
        uint8_t flags;
        const char* text;
    } cases[] = {
        {0x00, "Ilsa"},
        {0x02, "<Away>Ilsa"},
        {0x04, "<Busy>Ilsa"},
        {0x08, "<Warden>Ilsa"},
        {0x0E, "<Away><Busy><Warden>Ilsa"},
        {0x10, "Ilsa"},
    };
    CGPlayer_C* player = static_cast<CGPlayer_C*>(Unit(kHero));
    for (const Case& c : cases) {
        player->m_playerData[PLAYER_BYTES_2] = c.flags;
        char buffer[260] = {};
        EXPECT_EQ(player->UpdateUnitNameString(UNITNAME_NAME, 0, buffer, sizeof buffer), 1u) << c.text;
        EXPECT_STREQ(buffer, c.text);
    }
    Creature(kWolf, 0, 0)->m_creatureStats = Stats("Ashen Wolf", nullptr);
    char buffer[260] = {};
    Unit(kWolf)->UpdateUnitNameString(0, UNITNAME_NAME, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "Ashen Wolf");
    GAMEUIIMPORTS none;
    GameUISetImports(&none);
}

// Each variable drives its mask bit; a change rebuilds every name, a value
// that changes nothing rebuilds none.
TEST_F(UnitNames, MaskVariablesRebuildNames) {
    CGUnit_C* wolf = Creature(kWolf, 0, 0);
    wolf->SetObjectModel(ModelCreateBox(CAaBox(C3Vector(-0.5f, -0.5f, 0.0f), C3Vector(0.5f, 0.5f, 2.0f)), nullptr, 0));
    ASSERT_EQ(wolf->UpdateModelLoadStatus(), 1);
    ASSERT_NE(wolf->m_playerName, nullptr) << "the name record comes with the loaded model";
    PLAYERNAMEDESC* record = PlayerNameRecord(wolf->m_playerName);
    EXPECT_EQ(record->m_flags & (PLAYERNAME_REBUILD | PLAYERNAME_RECOLOR), PLAYERNAME_REBUILD | PLAYERNAME_RECOLOR);
    struct Case {
        const char* var;
        const char* value;
        uint32_t playerMask, unitMask;
        bool rebuilt;
    } cases[] = {
        {"UnitNamePlayerGuild", "0", 0xFFFFFFFDu, 0xFFFFFFFFu, true},
        {"UnitNamePlayerGuild", "0", 0xFFFFFFFDu, 0xFFFFFFFFu, false},
        {"UnitNameUnitSummonedBy", "0", 0xFFFFFFFDu, 0xFFFFFFF7u, true},
        {"UnitNamePlayerGuild", "1", 0xFFFFFFFFu, 0xFFFFFFF7u, true},
        {"UnitNameUnitSummonedBy", "1", 0xFFFFFFFFu, 0xFFFFFFFFu, true},
    };
    for (const Case& c : cases) {
        record->m_flags = 0;
        CVar::Lookup(c.var)->Set(c.value, true, false, false);
        EXPECT_EQ(PlayerNamePlayerMask(), c.playerMask) << c.var << "=" << c.value;
        EXPECT_EQ(PlayerNameUnitMask(), c.unitMask) << c.var << "=" << c.value;
        EXPECT_EQ((record->m_flags & PLAYERNAME_REBUILD) != 0, c.rebuilt) << c.var << "=" << c.value;
    }
}

// The drawn name sits 0.2 above the pivot per line; out of mode it is not
// built; texts of a record not drawn in a frame are hidden and come back.
TEST_F(UnitNames, NameRecordsDrawAboveThePivot) {
    CGUnit_C* wolf = Creature(kWolf, 0, 0);
    wolf->m_creatureStats = Stats("Ashen Wolf", "Den Mother");
    wolf->SetObjectModel(ModelCreateBox(CAaBox(C3Vector(-0.5f, -0.5f, 0.0f), C3Vector(0.5f, 0.5f, 2.0f)), nullptr, 0));
    ASSERT_EQ(wolf->UpdateModelLoadStatus(), 1);
    PLAYERNAMEDESC* record = PlayerNameRecord(wolf->m_playerName);
    ASSERT_NE(record, nullptr);
    CVar::Lookup("UnitNameRenderMode")->Set("3", true, false, false);
    C44Matrix pivot;
    pivot.m30 = 5.0f;
    pivot.m31 = 6.0f;
    pivot.m32 = 7.0f;
    PlayerNameUpdateEarly();
    PlayerNameRenderCallback(nullptr, pivot, record);
    EXPECT_TRUE(record->m_flags & PLAYERNAME_SHOWN);
    EXPECT_FLOAT_EQ(record->m_heightOffset, 0.4f) << "name and title";
    EXPECT_FLOAT_EQ(record->m_textMatrix.m32, 7.4f);
    EXPECT_EQ(record->m_position.x, 5.0f);
    // A floating text; a fifth at once is dropped.
    for (int i = 0; i < 5; ++i) {
        PlayerNameCreateText(wolf->m_playerName, WORLDTEXT_EXPERIENCE, "+40", nullptr);
    }
    for (HWORLDTEXT__* t : record->m_worldText) {
        EXPECT_NE(t, nullptr);
    }
    // Not drawn in the next frame: the texts hide; drawn again, they show.
    PlayerNameUpdateEarly();
    PlayerNameUpdateLate();
    EXPECT_TRUE(record->m_flags & PLAYERNAME_TEXTS_HIDDEN);
    EXPECT_EQ(WorldTextObject(record->m_worldText[0])->hidden, 1);
    PlayerNameUpdateEarly();
    PlayerNameRenderCallback(nullptr, pivot, record);
    EXPECT_EQ(WorldTextObject(record->m_worldText[0])->hidden, 0);
    // Mode 0: not shown, the unit told once.
    CVar::Lookup("UnitNameRenderMode")->Set("0", true, false, false);
    PlayerNameRenderCallback(nullptr, pivot, record);
    EXPECT_FALSE(record->m_flags & PLAYERNAME_SHOWN);
    CVar::Lookup("UnitNameRenderMode")->Set("2", true, false, false);
}

namespace {

// A model standing from 0 to 2 with its name pivot at a height, or without
// one (the stand-in box has none either); its attachment gives it animation
// data, where the pivots are looked up.
std::string NamedModel(const char* name, float pivot) {
    std::string d = std::string("version 800\nmodel ") + name +
                    "\nbounds 1.5 -1 -1 0 1 1 2\nsequence Stand 0 1000\n"
                    "texture 0 - 0\nmaterial 0\nlayer filter=0 texture=0\n"
                    "geoset material=0 radius=1.5 min=-1,-1,0 max=1,1,2\n"
                    "vertex 0 0 0 n=0,0,1 uv=0,0 b=0,0,0,0\nvertex 1 0 2 n=0,0,1 uv=1,0 b=0,0,0,0\n"
                    "vertex 0 1 2 n=0,0,1 uv=0,1 b=0,0,0,0\nbatch 3 0 1 2\n"
                    "bone Root geoset=0\npivot 0 0 0\nattachment Seat parent=Root id=0\npivot 0 0 1\n";
    if (pivot > 0.0f) {
        d += "helper _Name parent=Root\npivot 0.25 0 " + std::to_string(pivot) + "\n";
    }
    return d;
}

}  // namespace

// A name stands on top of the model it names, where the model, drawn with
// depth, cannot hide it: at the model's name pivot when that is above the
// model, raised to the top of its bounds when it lies inside, and on top of
// the bounds of a model without one. The unit's record, drawn with its model
// through the scene, stands there, and stays there when the unit moves its
// name to the pivot again.
TEST_F(UnitNames, ANameStandsOnTopOfTheModelItNames) {
    testsupport::TempFolder folder("unitnames");
    ASSERT_FALSE(folder.Path().empty());
    const std::string root = folder.Path() + "/";
    ASSERT_EQ(std::system(("mkdir -p '" + root + "Creature/Named'").c_str()), 0);
    std::string error;
    ASSERT_TRUE(MdlWriteDescBinary(root + "Creature/Named/Above.mdx", NamedModel("Above", 2.4f), &error)) << error;
    ASSERT_TRUE(MdlWriteDescBinary(root + "Creature/Named/Inside.mdx", NamedModel("Inside", 1.2f), &error)) << error;
    ASSERT_TRUE(MdlWriteDescBinary(root + "Creature/Named/Unnamed.mdx", NamedModel("Unnamed", 0.0f), &error)) << error;
    QFile::SetBasePath(root.c_str());
    QFile::RebuildHash();
    const struct {
        const char* what;
        HMODEL__* model;
        C3Vector want;
    } cases[] = {
        {"a pivot above the model", ObjectModelCreate("Creature\\Named\\Above.mdx", TYPE_UNIT, MODEL_LOAD_BLOCKING),
         C3Vector(0.25f, 0.0f, 2.4f)},
        {"a pivot inside the model",
         ObjectModelCreate("Creature\\Named\\Inside.mdx", TYPE_UNIT, MODEL_LOAD_BLOCKING), C3Vector(0.25f, 0.0f, 2.0f)},
        {"a model without a pivot",
         ObjectModelCreate("Creature\\Named\\Unnamed.mdx", TYPE_UNIT, MODEL_LOAD_BLOCKING), C3Vector(0.0f, 0.0f, 2.0f)},
        {"the stand-in box", ModelCreateBox(CAaBox(C3Vector(-0.5f, -1.5f, 0.0f), C3Vector(0.5f, 0.5f, 2.0f)), nullptr, 0),
         C3Vector(0.0f, -0.5f, 2.0f)},
    };
    const C3Vector placed(400.0f, 300.0f, 0.0f);
    C44Matrix placement;
    placement.m30 = placed.x;
    placement.m31 = placed.y;
    CVar::Lookup("UnitNameRenderMode")->Set("3", true, false, false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.model, nullptr);
        ASSERT_TRUE(ModelIsLoaded(c.model, 0));
        for (uint32_t object : {22u, 23u}) {
            const C3Vector pivot = PlayerNamePivot(c.model, object);
            EXPECT_GE(pivot.z, 2.0f) << object;
        }
        const C3Vector pivot = PlayerNamePivot(c.model, 22);
        EXPECT_FLOAT_EQ(pivot.x, c.want.x);
        EXPECT_FLOAT_EQ(pivot.y, c.want.y);
        EXPECT_FLOAT_EQ(pivot.z, c.want.z);
        // On a unit: the record made once the model is loaded, its name moved
        // to the pivot, then the model drawn.
        CGUnit_C* wolf = Creature(kWolf + (&c - cases), 0, 0);
        wolf->m_creatureStats = Stats("Ashen Wolf", "");
        wolf->SetObjectModel(c.model);
        ASSERT_EQ(wolf->UpdateModelLoadStatus(), 1);
        wolf->UpdatePlayerName();
        PLAYERNAMEDESC* record = PlayerNameRecord(wolf->m_playerName);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->m_model, c.model);
        record->m_position = C3Vector(-1.0f, -1.0f, -1.0f);
        C44Matrix ortho;
        GxuXformCreateOrtho(0.0f, 800.0f, 0.0f, 600.0f, -1000.0f, 1000.0f, ortho);
        GxXformSetProjection(ortho);
        const C3Vector camera(400.0f, 300.0f, 500.0f), facing(0.0f, 0.0f, -1.0f);
        ModelAnimate(c.model, placement, 1.0f, camera, facing, 0xFFFFFFFFu);
        GxSceneClear(3);
        ModelScenePlaceCamera(camera, facing);
        EXPECT_EQ(ModelAddToScene(c.model, 0), 1);
        PlayerNameUpdateEarly();
        ModelRenderScene(nullptr);
        EXPECT_FLOAT_EQ(record->m_position.x, placed.x + c.want.x);
        EXPECT_FLOAT_EQ(record->m_position.y, placed.y + c.want.y);
        EXPECT_FLOAT_EQ(record->m_position.z, placed.z + c.want.z);
    }
    CVar::Lookup("UnitNameRenderMode")->Set("2", true, false, false);
    QFile::Destroy();
}

// A name asked to recolour takes its unit's selection colour: grey once the
// unit is dead.
TEST_F(UnitNames, ANameTakesItsUnitsSelectionColour) {
    CGUnit_C* wolf = Creature(kWolf, 0, 0);
    wolf->m_creatureStats = Stats("Ashen Wolf", "Den Mother");
    wolf->SetObjectModel(ModelCreateBox(CAaBox(C3Vector(-0.5f, -0.5f, 0.0f), C3Vector(0.5f, 0.5f, 2.0f)), nullptr, 0));
    ASSERT_EQ(wolf->UpdateModelLoadStatus(), 1);
    PLAYERNAMEDESC* record = PlayerNameRecord(wolf->m_playerName);
    ASSERT_NE(record, nullptr);
    CVar::Lookup("UnitNameRenderMode")->Set("3", true, false, false);
    const C44Matrix pivot;
    for (uint32_t health : {10u, 0u}) {
        wolf->m_unit[UNIT_FIELD_HEALTH] = health;
        PlayerNameTriggerColorUpdate(wolf->m_playerName);
        PlayerNameUpdateEarly();
        PlayerNameRenderCallback(nullptr, pivot, record);
        CImVector want;
        wolf->GetSelectionHighlightColor(&want);
        EXPECT_EQ(record->m_color.value, want.value) << "health " << health;
    }
    EXPECT_EQ(record->m_color.value, 0xFF7F7F7Fu);
    CVar::Lookup("UnitNameRenderMode")->Set("2", true, false, false);
}

// The active player the camera hides is not drawn, yet the floating texts
// of its name go on (and end) as if it were.
TEST_F(UnitNames, TheHiddenActivePlayersTextsGoOn) {
    CGUnit_C* hero = Unit(kHero);
    hero->SetObjectModel(ModelCreateBox(CAaBox(C3Vector(-0.5f, -0.5f, 0.0f), C3Vector(0.5f, 0.5f, 2.0f)), nullptr, 0));
    ASSERT_EQ(hero->UpdateModelLoadStatus(), 1);
    PLAYERNAMEDESC* record = PlayerNameRecord(hero->m_playerName);
    ASSERT_NE(record, nullptr);
    record->m_lastUpdateMs = 0;
    hero->m_objectFlags |= OBJFLAG_RENDERED;
    const int32_t before = Player_C_SetPlayerRender(0);
    EXPECT_FALSE(hero->ShouldRender(0));
    Player_C_SetPlayerRender(before);
    EXPECT_NE(record->m_lastUpdateMs, 0u);
    EXPECT_FALSE(hero->m_objectFlags & OBJFLAG_RENDERED);
}

// When a name shows, by mode: players always from mode 2, other units only
// as the locked target, or in mode 3 without a plate; hidden units only as
// the locked target.
TEST_F(UnitNames, NameShowsByMode) {
    objwrite::UpdateWriter w;
    w.Create(4, kOther, objwrite::Movement{}, Base(kOther, 0x19, {{"UNIT_FIELD_HEALTH", 10}}));
    Apply(w.Update());
    Creature(kWolf, 0, 0);
    Creature(kOwl, 0, 0, {{"UNIT_FIELD_BYTES_1", 0x02000000u}});
    struct Case {
        uint64_t guid;
        uint64_t locked;
        bool modes[5];
    } cases[] = {
        {kOther, 0, {false, false, true, true, false}}, {kOther, kOther, {false, true, true, true, false}},
        {kWolf, 0, {false, false, false, true, false}}, {kWolf, kWolf, {false, true, true, true, false}},
        {kOwl, 0, {false, false, false, false, false}}, {kOwl, kOwl, {true, true, true, true, true}},
    };
    for (const Case& c : cases) {
        s_locked = c.locked;
        for (uint32_t mode = 0; mode < 5; ++mode) {
            EXPECT_EQ(Unit(c.guid)->ShouldRenderUnitName(mode), c.modes[mode])
                << std::hex << c.guid << " locked " << c.locked << " mode " << mode;
        }
    }
}

// A creature record that arrives late: the plate made with the stand-in
// name goes (the next pass makes it with the new one) and the interface
// hears of the new name.
TEST_F(UnitNames, ALateCreatureRecordRenamesTheUnit) {
    static std::vector<uint64_t> s_renamed;
    s_renamed.clear();
    UNITNAMEIMPORTS imports = PlayerNameImports();
    imports.unitNameUpdate = [](uint64_t guid) { s_renamed.push_back(guid); };
    PlayerNameSetImports(&imports);
    constexpr uint64_t kLate = 0xF130000000000A11ull;
    CGUnit_C* late = Creature(kLate, 42.0f, 30.0f, {{"OBJECT_FIELD_ENTRY", 881}});
    ASSERT_NE(late, nullptr);
    ASSERT_EQ(late->m_creatureStats, nullptr);
    late->NamePlateUpdate();
    ASSERT_NE(late->GetNamePlate(), nullptr);
    CreatureStats_C record;
    record = std::move(*Stats("Reed Stalker", nullptr));
    // The cache answers the unit's pending query.
    g_creatureDBCache.AddItem(std::move(record), 881);
    ASSERT_NE(late->m_creatureStats, nullptr);
    EXPECT_STREQ(late->GetUnitName(), "Reed Stalker");
    EXPECT_EQ(late->GetNamePlate(), nullptr);
    EXPECT_EQ(s_renamed, std::vector<uint64_t>{kLate});
    late->m_creatureStats = nullptr;
    g_creatureDBCache.Clear();
    CGUnit_C::NamePlateShutdown();
}

// The active player's own name stays off in every mode, locked or not,
// while "UnitNameRenderOwn" is 0; with it on, the player's name shows by
// mode like any player's. A player hidden by its visibility bits is named
// only as the locked target.
TEST_F(UnitNames, TheOwnNameFollowsUnitNameRenderOwn) {
    CVar* own = CVar::Lookup("UnitNameRenderOwn");
    if (own == nullptr) {
        own = CVar::Register("UnitNameRenderOwn", "", 0, "0", nullptr, 1, false, nullptr);
    }
    ASSERT_NE(own, nullptr);
    objwrite::UpdateWriter w;
    w.Create(4, kOther, objwrite::Movement{},
             Base(kOther, 0x19, {{"UNIT_FIELD_HEALTH", 10}, {"UNIT_FIELD_BYTES_1", 0x01000000u}}));
    Apply(w.Update());
    struct Case {
        const char* own;
        uint64_t guid;
        uint64_t locked;
        bool modes[5];
    } cases[] = {
        {"0", kHero, 0, {false, false, false, false, false}},  {"0", kHero, kHero, {false, false, false, false, false}},
        {"1", kHero, 0, {false, false, true, true, false}},    {"1", kHero, kHero, {false, true, true, true, false}},
        {"1", kOther, 0, {false, false, false, false, false}}, {"1", kOther, kOther, {false, true, true, true, false}},
    };
    for (const Case& c : cases) {
        own->Set(c.own, true, false, false);
        s_locked = c.locked;
        for (uint32_t mode = 0; mode < 5; ++mode) {
            EXPECT_EQ(Unit(c.guid)->ShouldRenderUnitName(mode), c.modes[mode])
                << "own " << c.own << " " << std::hex << c.guid << " locked " << c.locked << " mode " << mode;
        }
    }
    // (the other tests name the active player)
    own->Set("1", true, false, false);
}

// Plates for drawn creatures within 20 yards of the camera's target, in
// order of their anchor's distance from the sort point (a tie puts the later
// first); none for own totems while "PetNamePlates" is 0; an anchor that did
// not move keeps its place unless all are resorted; laid out without overlap.
namespace {
int s_framesMade = 0, s_framesDestroyed = 0, s_framesShown = 0;
}  // namespace

TEST_F(UnitNames, NamePlatesByDistanceAndReach) {
    s_framesMade = s_framesDestroyed = s_framesShown = 0;
    UNITNAMEIMPORTS imports = PlayerNameImports();
    imports.plateCreate = [] { return static_cast<void*>(new int(++s_framesMade)); };
    imports.plateDestroy = [](void* frame) {
        ++s_framesDestroyed;
        delete static_cast<int*>(frame);
    };
    imports.plateShow = [](void*, bool show) { s_framesShown += show ? 1 : -1; };
    PlayerNameSetImports(&imports);
    constexpr uint64_t kA = 0xF130000000000A01ull, kB = 0xF130000000000A02ull, kC = 0xF130000000000A03ull;
    constexpr uint64_t kD = 0xF130000000000A04ull, kFar = 0xF130000000000A05ull, kTotem = 0xF130000000000A06ull;
    Creature(kA, 50.0f, 30.0f);
    Creature(kB, 42.0f, 30.0f);
    Creature(kC, 40.0f, 32.0f);
    Creature(kD, 40.0f, 10.0f);    // exactly 20 yards
    Creature(kFar, 40.0f, 9.99f);  // 20.01
    std::vector<Field> totem = objwrite::GuidField("UNIT_FIELD_CREATEDBY", kHero);
    Creature(kTotem, 41.0f, 31.0f, totem);
    for (uint64_t g : {kA, kB, kC, kD, kFar, kTotem}) {
        Unit(g)->NamePlateUpdate();
    }
    // A drawn player at the camera's target has none.
    Unit(kHero)->m_renderFlags |= UNITRENDER_DRAWN_LAST_FRAME;
    Unit(kHero)->NamePlateUpdate();
    EXPECT_EQ(Unit(kHero)->GetNamePlate(), nullptr);
    EXPECT_EQ(PlateOrder(), (std::vector<uint64_t>{kTotem, kC, kB, kA, kD}));
    EXPECT_EQ(Unit(kFar)->GetNamePlate(), nullptr);
    EXPECT_TRUE(CGUnit_C::NamePlateLayoutPending());
    // C and B are at 2 yards from the point: the later of a tie goes first.
    CVar::Lookup("PetNamePlates")->Set("0", true, false, false);
    Unit(kTotem)->NamePlateUpdate();
    EXPECT_EQ(Unit(kTotem)->GetNamePlate(), nullptr) << "own totem without pet plates";
    EXPECT_EQ(NamePlateFreeList().Head() != nullptr, true) << "a released plate is kept";
    // A charmed unit is nobody's creation, whoever made it.
    constexpr uint64_t kCharmed = 0xF130000000000A07ull;
    std::vector<Field> charmed = objwrite::GuidField("UNIT_FIELD_CREATEDBY", kHero);
    for (const Field& f : objwrite::GuidField("UNIT_FIELD_CHARMEDBY", kFar)) {
        charmed.push_back(f);
    }
    Creature(kCharmed, 43.0f, 33.0f, charmed)->NamePlateUpdate();
    EXPECT_NE(Unit(kCharmed)->GetNamePlate(), nullptr) << "a charmed unit made by the player";
    objwrite::UpdateWriter gone;
    gone.OutOfRange({kCharmed});
    Apply(gone.Update());
    CVar::Lookup("PetNamePlates")->Set("1", true, false, false);
    Unit(kB)->NamePlateUpdate();
    EXPECT_EQ(PlateOrder(), (std::vector<uint64_t>{kC, kB, kA, kD})) << "B did not move: not re-sorted";
    CGUnit_C::NamePlateSetResortAll(true);
    Unit(kB)->NamePlateUpdate();
    CGUnit_C::NamePlateSetResortAll(false);
    EXPECT_EQ(PlateOrder(), (std::vector<uint64_t>{kB, kC, kA, kD})) << "resorted: the later of a tie first";
    // The totem's plate is reused from the free list.
    NAMEPLATE* kept = NamePlateFreeList().Head();
    Unit(kTotem)->NamePlateUpdate();
    EXPECT_EQ(Unit(kTotem)->GetNamePlate(), kept);
    // Laid out: earlier plates keep their places, none overlap.
    CGUnit_C::UnitNameplatesReposition();
    EXPECT_FALSE(CGUnit_C::NamePlateLayoutPending());
    std::vector<NAMEPLATE*> plates;
    for (NAMEPLATE* p = NamePlateActiveList().Head(); p != nullptr; p = NamePlateActiveList().Next(p)) {
        plates.push_back(p);
    }
    // The first, the totem's again (nearest the middle), stands where its
    // anchor is: its (41, 31) at (0.41, 0.31) of the 0.8 x 0.6 screen.
    ASSERT_EQ(plates[0], Unit(kTotem)->GetNamePlate());
    EXPECT_NEAR(plates[0]->placed.x, 0.41f, 1e-5f);
    EXPECT_NEAR(plates[0]->placed.y, 0.31f, 1e-5f);
    for (size_t i = 0; i < plates.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            const float dx = std::fabs(plates[i]->placed.x - plates[j]->placed.x);
            const float dy = std::fabs(plates[i]->placed.y - plates[j]->placed.y);
            EXPECT_TRUE(dx >= 0.12f - 1e-5f || dy >= 0.03f - 1e-5f) << i << " over " << j;
        }
    }
    // Plates hidden: nobody gets one; a dead unit neither.
    CGUnit_C::NamePlateShow(false);
    Unit(kFar)->NamePlateUpdate();
    EXPECT_EQ(Unit(kFar)->GetNamePlate(), nullptr);
    CGUnit_C::NamePlateShow(true);
    // Out of range releases the plate.
    objwrite::UpdateWriter w;
    w.OutOfRange({kA});
    Apply(w.Update());
    EXPECT_EQ(PlateOrder().size(), 4u);
    EXPECT_EQ(s_framesShown, 4) << "released frames are hidden";
    // Every plate released, the game's end destroys each frame once.
    objwrite::UpdateWriter all;
    all.OutOfRange({kB, kC, kD, kTotem});
    Apply(all.Update());
    EXPECT_TRUE(PlateOrder().empty());
    CGUnit_C::NamePlateShutdown();
    EXPECT_EQ(s_framesMade, 5);
    EXPECT_EQ(s_framesDestroyed, s_framesMade);
    EXPECT_EQ(s_framesShown, 0);
}

// Many plates move in one frame, in an order of their own, some to places
// of equal distance: the order read at any point is the one that placing
// each moved plate, as it moves, before the first plate not nearer gives.
TEST_F(UnitNames, PlatesKeepTheirOrderWhenManyMoveInAFrame) {
    constexpr int kCount = 30;
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return float((seed >> 16) % 9);
    };
    std::vector<uint64_t> guids;
    for (int i = 0; i < kCount; ++i) {
        guids.push_back(0xF130000000000C00ull + uint64_t(i));
        ASSERT_NE(Creature(guids.back(), 40.0f, 30.0f), nullptr);
    }
    auto distance = [this](uint64_t guid) {
        const C2Vector p = Unit(guid)->GetNamePlate()->screenPos;
        const float dx = p.x - 0.4f, dy = p.y - 0.3f;
        return dx * dx + dy * dy;
    };
    std::vector<uint64_t> model;
    auto place = [&](uint64_t guid) {
        model.erase(std::remove(model.begin(), model.end(), guid), model.end());
        const float d = distance(guid);
        model.insert(std::find_if(model.begin(), model.end(), [&](uint64_t o) { return !(distance(o) < d); }), guid);
    };
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < kCount; ++i) {
            if (round == 0 || (i + round) % 3 != 0) {
                Unit(guids[size_t(i)])->m_move.m_position = C3Vector(36.0f + next(), 26.0f + next(), 0.0f);
            }
        }
        for (int k = 0; k < kCount; ++k) {
            CGUnit_C* unit = Unit(guids[size_t((k * 7 + round) % kCount)]);
            const NAMEPLATE* before = unit->GetNamePlate();
            const C2Vector was = before != nullptr ? before->screenPos : C2Vector(-1.0f, -1.0f);
            unit->NamePlateUpdate();
            ASSERT_NE(unit->GetNamePlate(), nullptr);
            const C2Vector now = unit->GetNamePlate()->screenPos;
            if (before == nullptr || now.x != was.x || now.y != was.y) {
                place(unit->GetGUID());
            }
            if (k == kCount / 2) {
                EXPECT_EQ(PlateOrder(), model) << "halfway through frame " << round;
            }
        }
        EXPECT_EQ(PlateOrder(), model) << "frame " << round;
    }
    objwrite::UpdateWriter w;
    w.OutOfRange(guids);
    Apply(w.Update());
    CGUnit_C::NamePlateShutdown();
}

// The frame's rendering check gives a plate back when its unit was drawn
// in the frame before the last but not in the last, when plates are
// hidden, and when the unit is dead; a unit drawn in both frames keeps it.
TEST_F(UnitNames, TheRenderingCheckReleasesPlates) {
    UNITNAMEIMPORTS imports = PlayerNameImports();
    imports.plateCreate = [] { return static_cast<void*>(new int(0)); };
    imports.plateDestroy = [](void* frame) { delete static_cast<int*>(frame); };
    PlayerNameSetImports(&imports);
    constexpr uint64_t kKept = 0xF130000000000B01ull, kGone = 0xF130000000000B02ull;
    constexpr uint64_t kDead = 0xF130000000000B03ull, kHidden = 0xF130000000000B04ull;
    const uint64_t all[] = {kKept, kGone, kDead, kHidden};
    for (uint64_t g : all) {
        Creature(g, 41.0f, 31.0f);
        Unit(g)->NamePlateUpdate();
        ASSERT_NE(Unit(g)->GetNamePlate(), nullptr);
        Unit(g)->m_renderFlags = (Unit(g)->m_renderFlags & ~0x30u) | 0x30u;
    }
    Unit(kGone)->m_renderFlags &= ~0x10u;
    Unit(kDead)->m_unit[UNIT_FIELD_HEALTH] = 0;
    for (uint64_t g : {kKept, kGone, kDead}) {
        Unit(g)->CheckRendering();
    }
    EXPECT_NE(Unit(kKept)->GetNamePlate(), nullptr);
    EXPECT_EQ(Unit(kGone)->GetNamePlate(), nullptr);
    EXPECT_EQ(Unit(kDead)->GetNamePlate(), nullptr);
    CGUnit_C::NamePlateShow(false);
    Unit(kHidden)->CheckRendering();
    CGUnit_C::NamePlateShow(true);
    EXPECT_EQ(Unit(kHidden)->GetNamePlate(), nullptr);
    objwrite::UpdateWriter w;
    w.OutOfRange({kKept, kGone, kDead, kHidden});
    Apply(w.Update());
    CGUnit_C::NamePlateShutdown();
}

// The unit's own step before its model animates keeps its plate: a drawn
// unit near the camera's target has one after that step alone, and the
// frame the interface made for it is the one destroyed at the game's end.
TEST_F(UnitNames, ThePreAnimateStepGivesADrawnUnitItsPlate) {
    static std::vector<void*> s_made;
    static std::vector<void*> s_destroyed;
    s_made.clear();
    s_destroyed.clear();
    UNITNAMEIMPORTS imports = PlayerNameImports();
    imports.plateCreate = [] {
        s_made.push_back(new int(0));
        return s_made.back();
    };
    imports.plateDestroy = [](void* frame) {
        s_destroyed.push_back(frame);
        delete static_cast<int*>(frame);
    };
    PlayerNameSetImports(&imports);
    constexpr uint64_t kDrawn = 0xF130000000000B11ull;
    Creature(kDrawn, 41.0f, 31.0f);
    ASSERT_EQ(Unit(kDrawn)->GetNamePlate(), nullptr);
    Unit(kDrawn)->PreAnimate(0, 0, 0);
    EXPECT_NE(Unit(kDrawn)->GetNamePlate(), nullptr);
    EXPECT_EQ(s_made.size(), 1u);
    objwrite::UpdateWriter w;
    w.OutOfRange({kDrawn});
    Apply(w.Update());
    CGUnit_C::NamePlateShutdown();
    EXPECT_EQ(s_destroyed, s_made);
}

// Without a target of their own the plates gather around what the game
// camera follows: a creature far from the hero, and one near it.
TEST_F(UnitNames, PlatesGatherAroundWhatTheGameCameraFollows) {
    UNITNAMEIMPORTS imports = PlayerNameImports();
    imports.cameraTarget = nullptr;
    PlayerNameSetImports(&imports);
    GameUIRecorder ui;
    ui.camera = true;
    constexpr uint64_t kEye = 0xF130000000000A11ull, kNear = 0xF130000000000A12ull;
    Creature(kEye, 40.0f, -100.0f);
    Creature(kNear, 40.0f, -95.0f);  // 125 yards from the hero
    ui.cameraTarget = kEye;
    Unit(kNear)->NamePlateUpdate();
    EXPECT_NE(Unit(kNear)->GetNamePlate(), nullptr);
}

// A player's own mount and dismount handling comes first: the locked
// target's name is recoloured even when no mount can be shown and when
// none is shown to take off; a creature has no such part.
TEST_F(UnitNames, APlayersMountHandlingComesFirst) {
    GameUIRecorder ui;
    CGUnit_C* hero = Unit(kHero);
    CGUnit_C* wolf = Creature(kWolf, 41.0f, 30.0f);
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(wolf, nullptr);
    wolf->SetObjectModel(ModelCreateBox(CAaBox(C3Vector(-0.5f, -0.5f, 0.0f), C3Vector(0.5f, 0.5f, 2.0f)), nullptr, 0));
    ASSERT_EQ(wolf->UpdateModelLoadStatus(), 1);
    ui.locked = kWolf;
    PLAYERNAMEDESC* name = PlayerNameRecord(wolf->m_playerName);
    ASSERT_NE(name, nullptr);
    struct Case {
        const char* name;
        CGUnit_C* unit;
        bool mount;
        bool recoloured;
    } cases[] = {
        {"a player gets off no mount", hero, false, true},
        {"a player gets on a mount of no display", hero, true, true},
        {"a creature gets off no mount", wolf, false, false},
        {"a creature gets on a mount of no display", wolf, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        name->m_flags &= ~PLAYERNAME_RECOLOR;
        if (c.mount) {
            c.unit->m_unit[UNIT_FIELD_MOUNTDISPLAYID] = 9999;
            c.unit->CreateUnitMount();
            c.unit->m_unit[UNIT_FIELD_MOUNTDISPLAYID] = 0;
        } else {
            c.unit->DestroyUnitMount();
        }
        EXPECT_FALSE(c.unit->m_displayFlags & UNITSTATE_TEMP_CHAR_MODEL);
        EXPECT_EQ((name->m_flags & PLAYERNAME_RECOLOR) != 0, c.recoloured);
    }
}

// The blob's box: the bounds of the model's footprint turned and scaled by
// its placement (relative to the camera), 1.67 half heights below its
// origin and one above; the blob turned with the model inside it.
TEST_F(UnitNames, BlobShadowSitsUnderTheModel) {
    const C3Vector camera(1.0f, 2.0f, 3.0f);
    auto placed = [](float facing, float scale) {
        C44Matrix m;
        m.Rotate(facing, C3Vector(0.0f, 0.0f, 1.0f), true);
        m.Scale(scale);
        m.m30 = 9.0f;
        m.m31 = 18.0f;
        m.m32 = 2.0f;
        return m;
    };
    const float quarter = 1.5707964f;
    struct Case {
        CAaBox extents;
        float facing, scale;
        bool ok;
        CAaBox box;
    } cases[] = {
        {CAaBox(C3Vector(-0.5f, -1.0f, 0.0f), C3Vector(0.5f, 1.0f, 2.0f)), 0.0f, 1.0f, true,
         CAaBox(C3Vector(9.5f, 19.0f, 5.0f - 1.6666666f), C3Vector(10.5f, 21.0f, 6.0f))},
        // 4 x 1, turned a quarter: 1 x 4.
        {CAaBox(C3Vector(-2.0f, -0.5f, 0.0f), C3Vector(2.0f, 0.5f, 0.6f)), quarter, 1.0f, true,
         CAaBox(C3Vector(9.5f, 18.0f, 5.0f - 0.5f), C3Vector(10.5f, 22.0f, 5.3f))},
        {CAaBox(C3Vector(-0.5f, -0.5f, 0.0f), C3Vector(0.5f, 0.5f, 1.0f)), 0.0f, 2.0f, true,
         CAaBox(C3Vector(9.0f, 19.0f, 5.0f - 1.6666666f), C3Vector(11.0f, 21.0f, 6.0f))},
        {CAaBox(C3Vector(0.0f, 0.0f, 1.0f), C3Vector(0.0f, 0.0f, 1.0f)), 0.0f, 1.0f, false, CAaBox()},
    };
    for (const Case& c : cases) {
        CAaBox v;
        C44Matrix t;
        ASSERT_EQ(ShadowProjection(c.extents, placed(c.facing, c.scale), camera, v, t), c.ok);
        if (!c.ok) {
            continue;
        }
        EXPECT_NEAR(v.b.x, c.box.b.x, 1e-4f);
        EXPECT_NEAR(v.b.y, c.box.b.y, 1e-4f);
        EXPECT_NEAR(v.b.z, c.box.b.z, 1e-4f);
        EXPECT_NEAR(v.t.x, c.box.t.x, 1e-4f);
        EXPECT_NEAR(v.t.y, c.box.t.y, 1e-4f);
        EXPECT_NEAR(v.t.z, c.box.t.z, 1e-4f);
    }
    // T = S1 x transpose(R) x S2 for the turned 4 x 1 model: S1 = (4, 1, 1)
    // from the box, S2 = (1, 1/4, 1) from the extents.
    CAaBox v;
    C44Matrix t;
    ASSERT_TRUE(ShadowProjection(cases[1].extents, placed(quarter, 1.0f), camera, v, t));
    const C44Matrix r = placed(quarter, 1.0f);
    EXPECT_NEAR(t.m00, 4.0f * r.m00 * 1.0f, 1e-5f);
    EXPECT_NEAR(t.m01, 4.0f * r.m10 * 0.25f, 1e-5f);
    EXPECT_NEAR(t.m10, 1.0f * r.m01 * 1.0f, 1e-5f);
    EXPECT_NEAR(t.m11, 1.0f * r.m11 * 0.25f, 1e-5f);
    EXPECT_NEAR(std::fabs(t.m01), 1.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(t.m10), 1.0f, 1e-5f);
    EXPECT_NEAR(t.m22, 1.0f, 1e-5f);
    EXPECT_EQ(t.m33, 1.0f);
    EXPECT_EQ(t.m30, 0.0f);

    // The colour from the day's shadow colour.
    const struct {
        uint32_t shadow, blob;
    } colours[] = {{0xFF505050u, 0x55000000u}, {0x80303030u, 0xC01F1F1Fu}, {0xC0303030u, 0xFF1F1F1Fu},
                   {0x80FF3050u, 0xC0A51F34u}};
    for (const auto& c : colours) {
        EXPECT_EQ(ShadowColor(CImVector(c.shadow)).value, c.blob) << std::hex << c.shadow;
    }
    // The level command: 0 and 1 taken, anything else refused unchanged.
    struct Lod {
        const char* arg;
        int result;
        int32_t lod;
    } lods[] = {{"0", 1, 0}, {"2", 0, 0}, {"-1", 0, 0}, {"x", 0, 0}, {"1", 1, 1}, {"", 0, 1}};
    static std::string s_said;
    for (const Lod& l : lods) {
        s_said.clear();
        ConsoleSetOutput([](const char* text, COLOR_T) { s_said += text; });
        EXPECT_EQ(ConsoleCommand_ShadowLOD("shadowLOD", l.arg), l.result) << l.arg;
        ConsoleSetOutput(nullptr);
        EXPECT_EQ(ShadowGetLOD(), l.lod) << l.arg;
        EXPECT_EQ(s_said, l.result ? "Shadow LOD set" : "Shadow LOD must be in the range (0, 1)") << l.arg;
    }
}

namespace {

int32_t s_skill = 0;
// The hero's folk (group 0x1, friends with 0x1, at odds with 0x8) and the
// raiders (group 0x8, at odds with 0x1).
enum : int32_t { kTplFolk = 611, kTplRaider = 612 };
FactionTemplateRec Template(int32_t id, int32_t faction, uint32_t group, uint32_t friends, uint32_t enemies) {
    FactionTemplateRec t{};
    t.m_ID = id;
    t.m_Faction = faction;
    t.m_FactionGroup = group;
    t.m_FriendGroup = friends;
    t.m_EnemyGroup = enemies;
    return t;
}
int32_t Skinning() { return 8613; }
int32_t Skill(int32_t) { return s_skill; }

// What the player did, from what the game interface was told: a trainer's
// list asked for, the loot window made ready, the skinning cast, a game
// error.
std::vector<std::string> Actions(const GameUIRecorder& ui) {
    std::vector<std::string> out;
    for (const std::string& line : ui.lines) {
        if (line.rfind("trainer", 0) == 0) {
            out.push_back("interact");
        } else if (line.rfind("closeLoot", 0) == 0) {
            out.push_back("loot");
        } else if (line.rfind("cast 8613", 0) == 0) {
            out.push_back("skin");
        } else if (line.rfind("error", 0) == 0) {
            out.push_back(line);
        }
    }
    return out;
}

}  // namespace

// A right click on a unit, by the unit and the player's state.
TEST_F(UnitNames, RightClickDecidesTheAction) {
    Reload(g_factionTemplateDB, {Template(kTplFolk, 71, 0x1, 0x1, 0x8), Template(kTplRaider, 72, 0x8, 0, 0x1)});
    UNITINTERACTIMPORTS imports;
    imports.skinningSpell = Skinning;
    imports.skinningSkill = Skill;
    UnitInteractSetImports(&imports);
    GameUIRecorder ui;
    // The player stands still rather than falling through the empty world,
    // and the corpse lies within its reach.
    CGUnit_C* hero = Unit(kHero);
    hero->m_move.m_moveFlags = 0;
    hero->m_unit[UNIT_FIELD_FACTIONTEMPLATE] = kTplFolk;
    CGUnit_C* vendor = Creature(kWolf, 0, 0, {{"UNIT_NPC_FLAGS", 0x10}});
    vendor->m_creatureStats = Stats("Mossy Trader", nullptr);
    CGUnit_C* ghostly = Creature(kOwl, 0, 0, {{"UNIT_NPC_FLAGS", 0x1000}});
    CGUnit_C* corpse =
        Creature(kPet, 40, 30, {{"UNIT_FIELD_LEVEL", 15}, {"UNIT_DYNAMIC_FLAGS", 1}, {"UNIT_FIELD_FLAGS", 0x4000000}});
    objwrite::UpdateWriter w;
    w.Values(3, kPet, {{"UNIT_FIELD_HEALTH", 0}});
    Apply(w.Update());
    struct Case {
        const char* name;
        CGUnit_C* unit;
        int32_t stand;  // the player's
        bool ghost;
        int32_t faction;       // the clicked unit's template
        uint32_t renderFlags;  // of the clicked unit: 0x8 its death shown
        int32_t skill;
        std::vector<std::string> actions;
    } cases[] = {
        {"friendly trainer while sitting", vendor, 1, false, kTplFolk, 0, 0, {"interact"}},
        {"hostile creature while sitting", vendor, 1, false, kTplRaider, 0, 0, {"error 223"}},
        {"ghost and a normal NPC", vendor, 0, true, kTplFolk, 0, 0, {}},
        {"flags 0x1000 alone are no NPC", ghostly, 0, false, kTplFolk, 0, 0, {}},
        {"corpse before its death animation", corpse, 0, false, kTplFolk, 0, 50, {"skin"}},
        {"corpse looted", corpse, 0, false, kTplFolk, 0x8, 0, {"loot"}},
        {"corpse looted while sitting", corpse, 1, false, kTplFolk, 0x8, 0, {"error 123"}},
        {"skinning below the level's skill", corpse, 0, false, kTplFolk, 0, 49, {"error 217 ,50"}},
    };
    for (const Case& c : cases) {
        ui.lines.clear();
        static_cast<CGPlayer_C*>(hero)->m_lootSource = 0;
        hero->m_localStandState = c.stand;
        hero->GetFields()[BlockStartWord(ID_PLAYER) + PLAYER_BYTES_2] = c.ghost ? 0x10 : 0;
        c.unit->m_unit[UNIT_FIELD_FACTIONTEMPLATE] = uint32_t(c.faction);
        s_skill = c.skill;
        c.unit->m_renderFlags = c.renderFlags;
        c.unit->OnRightClick();
        EXPECT_EQ(Actions(ui), c.actions) << c.name;
    }
    // A ghost may use a creature whose record allows it.
    vendor->m_creatureStats->m_flags = CREATURE_FLAG_GHOST_INTERACT;
    ui.lines.clear();
    hero->m_localStandState = 0;
    hero->GetFields()[BlockStartWord(ID_PLAYER) + PLAYER_BYTES_2] = 0x10;
    vendor->m_unit[UNIT_FIELD_FACTIONTEMPLATE] = kTplFolk;
    vendor->OnRightClick();
    EXPECT_EQ(Actions(ui), (std::vector<std::string>{"interact"}));
    EXPECT_TRUE(vendor->CanHighlight());
    UnitInteractSetImports(nullptr);
    Reload(g_factionTemplateDB, {});
    // The skill skinning needs, by level.
    for (auto [level, skill] : {std::pair{1, 1}, {10, 1}, {11, 10}, {15, 50}, {19, 90}, {20, 100}, {60, 300}}) {
        EXPECT_EQ(CGUnit_C::SkinningRequiredSkill(level), skill) << level;
    }
}
