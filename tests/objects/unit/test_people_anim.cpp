// The sample people as units play them: each model of the sample install,
// on a unit, with the install's own animation table loaded by the start-up's
// table loader, plays the ids the unit's state and the fight ask for as
// those very ids (the table has their rows, the model their sequences),
// with the blows and casts on the upper body over running legs.

#include <cstdlib>
#include <string>

#include "base/Registry.h"
#include "model/build/ModelCache.h"
#include "objects/UnitAnimFixture.h"
#include "objects/appearance/CharComponent.h"
#include "objects/unit/UnitAnim.h"
#include "textures/AsyncLoader.h"

using namespace unitanim_test;

namespace {

// The recording device with a largest texture size, so that the people's
// textures, read while the test waits for them, are sized for it.
class SizedDevice : public modeltest::RecordingDevice {
public:
    SizedDevice() { m_caps.m_maxTextureSize = 1024; }
};

class PeopleAnim : public UnitAnimSuite {
protected:
    // The install's models and tables, over the suite's own rigs.
    static void SetUpTestSuite() {
        UnitAnimSuite::SetUpTestSuite();
        const char* bin = std::getenv("CLIENT_BINARY_DIR");
        ASSERT_NE(bin, nullptr);
        const std::string data = std::string(bin) + "/app/Data/";
        for (const char* archive : {"model.KAF", "dbc.KAF"}) {
            QArchive* opened = nullptr;
            ASSERT_TRUE(QFile::OpenArchive((data + archive).c_str(), 0, 0, &opened)) << data << archive;
            s_archives.push_back(opened);
        }
    }
    static void TearDownTestSuite() {
        for (QArchive* a : s_archives) {
            QFile::CloseArchive(a);
        }
        s_archives.clear();
        UnitAnimSuite::TearDownTestSuite();
        QRegDestroy();  // the reader's wait asks the registry whether to log
    }
    void SetUp() override {
        UnitAnimSuite::SetUp();
        AsyncFileReadInitialize();
        g_animationDataDB.Free();
        g_animationDataDB.Load();
        ASSERT_TRUE(g_animationDataDB.IsLoaded());
    }
    // The texture reads the people's models started end with the reader,
    // once the units and the models are gone.
    void TearDown() override {
        AsyncFileReadWaitAll();
        UnitAnimSuite::TearDown();
        ModelCacheFlush();
        AsyncFileReadDestroy();
    }
    static inline std::vector<QArchive*> s_archives;
    SizedDevice m_sized;
};

constexpr uint32_t kWalk = MOVEFLAG_FORWARD | MOVEFLAG_WALK_MODE;

struct Case {
    const char* name;
    uint32_t moveFlags;  // the movement the unit's state animation follows
    int32_t request;     // an id asked for after it, or -1 for none
    std::vector<int32_t> want;
};

}  // namespace

TEST_F(PeopleAnim, EveryPersonPlaysTheIdsItsStateAndTheFightAskFor) {
    const char* const models[] = {"Character\\Human\\Male\\HumanMale.mdx", "Character\\Human\\Female\\HumanFemale.mdx",
                                  "Character\\Orc\\Male\\OrcMale.mdx",     "Character\\Orc\\Female\\OrcFemale.mdx",
                                  "Creature\\Townsfolk\\Townsfolk.mdx",   "Creature\\Boar\\Boar.mdx"};
    const Case cases[] = {
        {"walking", kWalk, -1, {4, 4, 4, 4}},
        {"running", MOVEFLAG_FORWARD, -1, {5, 5, 5, 5}},
        {"swimming", MOVEFLAG_SWIMMING | MOVEFLAG_FORWARD, -1, {42, 42, 42, 42}},
        {"treading water", MOVEFLAG_SWIMMING, -1, {41, 41, 41, 41}},
        {"jumping", 0, 37, {37, 37, 37, 37}},
        // The blow and the cast take the upper body and the arms; the legs
        // run on.
        {"fighting on the run", MOVEFLAG_FORWARD, 16, {5, 16, 16, 16}},
        {"casting on the run", MOVEFLAG_FORWARD, 32, {5, 32, 32, 32}},
        {"dying on the run", MOVEFLAG_FORWARD, 1, {1, 1, 1, 1}},
    };
    uint64_t guid = kBoar;
    for (const char* model : models) {
        // The boar has no shoulders: its arms' slots stay on the stand.
        const bool arms = std::string(model).find("Boar") == std::string::npos;
        auto body = [arms](std::vector<int32_t> want) {
            if (!arms) {
                want[2] = want[3] = 0;
            }
            return want;
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(model) + ": " + c.name);
            CGUnit_C* unit = Make(++guid, 3, model);
            ASSERT_NE(unit, nullptr);
            unit->m_move.m_runSpeed = 7.0f;
            unit->m_move.m_moveFlags = c.moveFlags;
            unit->PlayMovementAnim();
            if (c.request >= 0) {
                EXPECT_EQ(unit->PlayAnimation(uint32_t(c.request)), 1);
            }
            EXPECT_EQ(Anims(unit), body(c.want));
        }
        // Dead: the lying pose, which holds against the stand.
        SCOPED_TRACE(std::string(model) + ": lying dead");
        CGUnit_C* unit = Make(++guid, 3, model);
        ASSERT_NE(unit, nullptr);
        unit->m_unit[UNIT_FIELD_HEALTH] = 0;
        unit->PlayDeadAnim();
        EXPECT_EQ(Anims(unit), body({6, 6, 6, 6}));
        unit->PlayAnimation(0);
        EXPECT_EQ(Anims(unit), body({6, 6, 6, 6}));
    }
}

// The start outfit's weapon, from the install's own tables: the newcomer's
// row names a main-hand item whose display has a model of its own, and the
// appearance hangs it on the right hand's point of each character's body.
TEST_F(PeopleAnim, TheStartOutfitsWeaponHangsInTheRightHand) {
    g_charStartOutfitDB.Load();
    g_itemDisplayInfoDB.Load();
    ASSERT_TRUE(g_charStartOutfitDB.IsLoaded() && g_itemDisplayInfoDB.IsLoaded());
    const char* const models[] = {"Character\\Human\\Male\\HumanMale.mdx", "Character\\Human\\Female\\HumanFemale.mdx",
                                  "Character\\Orc\\Male\\OrcMale.mdx", "Character\\Orc\\Female\\OrcFemale.mdx"};
    int outfits = 0;
    for (int32_t row = 0; row < g_charStartOutfitDB.GetNumRecords(); ++row) {
        const CharStartOutfitRec* outfit = g_charStartOutfitDB.GetRecordByIndex(row);
        ASSERT_NE(outfit, nullptr);
        SCOPED_TRACE("outfit " + std::to_string(outfit->m_ID));
        const ItemDisplayInfoRec* weapon = nullptr;
        for (int e = 0; e < 12; ++e) {
            if (outfit->m_InventoryType[e] == 21) {
                weapon = g_itemDisplayInfoDB.GetRecord(outfit->m_DisplayItemID[e]);
            }
        }
        ASSERT_NE(weapon, nullptr) << "a main-hand weapon with a display row";
        // Its model, texture and icon are in the install, where the
        // appearance and the interface look for them.
        const std::string folder = "Item\\ObjectComponents\\Weapon\\";
        EXPECT_TRUE(QFile::FileExists((folder + weapon->m_ModelName[0]).c_str())) << weapon->m_ModelName[0];
        EXPECT_TRUE(QFile::FileExists((folder + weapon->m_ModelTexture[0] + ".ztx").c_str()));
        EXPECT_TRUE(QFile::FileExists((std::string("Interface\\Icons\\") + weapon->m_InventoryIcon + ".ztx").c_str()));
        const int race = outfit->m_RaceID == 2 ? 2 : 0;
        HMODEL__* body = ObjectModelCreate(models[race + (outfit->m_SexID == 1 ? 1 : 0)], ID_PLAYER, MODEL_LOAD_BLOCKING);
        ASSERT_NE(body, nullptr);
        ASSERT_TRUE(ModelIsLoaded(body, 0));
        EXPECT_EQ(CCharacterComponent::AddHandItem(body, weapon, INVSLOT_MAINHAND, 0, false, false,
                                                   false),
                  1);
        uint32_t linked = 0;
        EXPECT_TRUE(ModelGetNumLinkedAtPoint(body, 1, &linked));
        EXPECT_EQ(linked, 1u);
        HandleClose(reinterpret_cast<HOBJECT__*>(body));
        ++outfits;
    }
    EXPECT_GT(outfits, 0);
    g_charStartOutfitDB.Free();
    g_itemDisplayInfoDB.Free();
}
