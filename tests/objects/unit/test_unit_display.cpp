// Units made by the object manager from update messages take the model and
// skins of their display records: a creature its three skins, a player its
// composed body texture, a humanoid creature of an extra display its baked
// texture; display ids without records fall back; a display change
// rebuilds the model only when model or sound record differ.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <unistd.h>

#include "objects/CharFixture.h"
#include "objects/GameUIRecorder.h"
#include "model/anim/Anim.h"
#include "model/build/Model.h"
#include "dbcache/DBCache.h"
#include "events/Events.h"
#include "net/NetClient.h"
#include "screen/SysMsg.h"
#include "tools/objwrite/ObjWriter.h"

namespace {

using namespace chartest;
using objwrite::Field;

constexpr uint64_t kBeast = 0xF130000000000301ull;
constexpr uint64_t kHero = 0x0000000000000311ull;

std::string s_console;


// The texture in a replaceable slot of a loaded model, by its name.
std::string SlotTexture(HMODEL__* model, uint32_t replaceable) {
    ModelWaitForLoad(model, 0);
    CModelBase* data = nullptr;
    if (!IModelDerefHandle(model, &data)) {
        return "<no model>";
    }
    auto find = [replaceable](auto& textures) -> std::string {
        for (uint32_t i = 0; i < textures.Count(); ++i) {
            if (textures[i].m_replaceableId == replaceable) {
                return textures[i].m_texture != nullptr ? TextureObject(textures[i].m_texture)->name : "<none>";
            }
        }
        return "<no slot>";
    };
    return data->IsComplex() ? find(static_cast<CModelComplex*>(data)->m_textures)
                             : find(static_cast<CModelSimple*>(data)->m_textures);
}

class UnitDisplay : public CharSuite {
protected:
    // The system messages of the world category at error level or above.
    static void CaptureWorldErrors(std::vector<std::string>* into) {
        CaptureSystemMessages(into);
        SysMsgSetFilter(SYSMSG_CAT_WORLD);
        SysMsgSetMinDisplayLevel(SYSMSG_ERROR);
    }
    void SetUp() override {
        CharSuite::SetUp();
        s_console.clear();
        ConsoleSetOutput([](const char* text, COLOR_T) {
            s_console += text;
            s_console += '\n';
        });
        ObjectAllocInitialize();
        ClntObjMgrInitializeShared();
        m_mgr = ClntObjMgrCreate(m_playerType, nullptr);
        ClntObjMgrSetCurrent(m_mgr);
        MovementInitialize("unitdisplay_move.txt");
    }
    void TearDown() override {
        MovementDestroy();
        ClntObjMgrDestroy();
        ClntObjMgrDestruct(m_mgr);
        ClntObjMgrDestroyShared();
        ConsoleSetOutput(nullptr);
    }
    void Apply(const objwrite::UpdateWriter& w) {
        const objwrite::Bytes m = w.Update();
        CDataStore store(m.data(), uint32_t(m.size()));
        ObjectUpdateHandler(nullptr, 169, 1000, &store);
    }
    CGUnit_C* MakeCreature(uint64_t guid, int32_t display, uint32_t health = 100) {
        objwrite::UpdateWriter w;
        w.Create(3, guid, objwrite::Movement{},
                 Base(guid, 9,
                      {{"OBJECT_FIELD_ENTRY", 77},
                       {"UNIT_FIELD_HEALTH", health},
                       {"UNIT_FIELD_MAXHEALTH", 100},
                       {"UNIT_FIELD_DISPLAYID", uint32_t(display)}}));
        Apply(w);
        return Unit(guid);
    }
    CGUnit_C* Unit(uint64_t guid) { return static_cast<CGUnit_C*>(ClntObjMgrObjectPtr(guid, __FILE__, __LINE__)); }
    void ChangeDisplay(uint64_t guid, int32_t display, uint32_t health = 100) {
        objwrite::UpdateWriter w;
        w.Values(3, guid, {{"UNIT_FIELD_DISPLAYID", uint32_t(display)}, {"UNIT_FIELD_HEALTH", health}});
        Apply(w);
        Unit(guid)->UpdateDisplayInfo();
    }
    ClntObjMgr* m_mgr = nullptr;
    PLAYER_TYPE m_playerType = PLAYER_BOT;
};

// A client that draws (not a bot).
class UnitDisplayDrawn : public UnitDisplay {
protected:
    void SetUp() override {
        m_playerType = PLAYER_NORMAL;
        UnitDisplay::SetUp();
    }
    // A unit made at (40, -12, 3) with a model of the display `loaded`
    // ready at its creation: a first creature of it loads the model file.
    CGUnit_C* MakeAtPlace(uint32_t typeId, uint64_t guid, uint32_t mask, int32_t loaded, std::vector<Field> fields) {
        CGUnit_C* first = MakeCreature(kBeast + 1, loaded);
        EXPECT_NE(first, nullptr);
        if (first == nullptr) {
            return nullptr;
        }
        ModelWaitForLoad(first->m_model, 0);
        objwrite::UpdateWriter w;
        objwrite::Movement move;
        move.x = 40.0f;
        move.y = -12.0f;
        move.z = 3.0f;
        fields.push_back({"UNIT_FIELD_HEALTH", 100});
        fields.push_back({"UNIT_FIELD_MAXHEALTH", 100});
        w.Create(typeId, guid, move, Base(guid, mask, fields));
        Apply(w);
        return Unit(guid);
    }
    // The placement the model was animated under (no camera: the origin)
    // is that place.
    static void ExpectPosedAtPlace(HMODEL__* model) {
        ASSERT_NE(model, nullptr);
        ModelWaitForLoad(model, 0);
        CModelBase* data = nullptr;
        ASSERT_TRUE(IModelDerefHandle(model, &data));
        ASSERT_NE(data, nullptr);
        EXPECT_NEAR(data->m_transform.m30, 40.0f, 1e-3f);
        EXPECT_NEAR(data->m_transform.m31, -12.0f, 1e-3f);
        EXPECT_NEAR(data->m_transform.m32, 3.0f, 1e-3f);
    }
};

TEST_F(UnitDisplay, ACreatureWearsTheSkinsOfItsDisplay) {
    CGUnit_C* beast = MakeCreature(kBeast, kMossback);
    ASSERT_NE(beast, nullptr);
    ASSERT_NE(beast->m_displayInfo, nullptr);
    EXPECT_EQ(beast->m_displayInfo->m_ID, kMossback);
    EXPECT_EQ(beast->m_modelData->m_ID, 22);
    EXPECT_STREQ(beast->GetModelFileName(), "Creature\\Mossback\\Mossback.mdx");
    ASSERT_NE(beast->m_model, nullptr);
    EXPECT_EQ(SlotTexture(beast->m_model, 11), "Creature\\Mossback\\MossSkinA.ztx");
    EXPECT_EQ(beast->GetCharComponent(), nullptr);
    // Its footprint comes from the model data from the start, not only
    // after a display change.
    EXPECT_EQ(beast->m_footprintTexture, 5);
    EXPECT_FLOAT_EQ(beast->m_footprintSize.x, 2.0f);
    EXPECT_FLOAT_EQ(beast->m_footprintSize.y, 1.0f);
    EXPECT_FLOAT_EQ(beast->m_footprintScale, 1.5f);
    // It fades to its display's opacity, to a third of it while either
    // visibility bit (byte 3 of bytes 1) is set.
    EXPECT_EQ(beast->GetDisplayOpacity(), 255);
    const uint32_t bytes1 = beast->m_unit[UNIT_FIELD_BYTES_1];
    for (uint32_t bit : {0x1u, 0x2u}) {
        beast->m_unit[UNIT_FIELD_BYTES_1] = bytes1 | (bit << 24);
        EXPECT_EQ(beast->GetDisplayOpacity(), 85) << bit;
    }
    beast->m_unit[UNIT_FIELD_BYTES_1] = bytes1;
}

// A mount wears the skins of the mount display.
TEST_F(UnitDisplay, AMountWearsTheSkinsOfItsDisplay) {
    CGUnit_C* rider = MakeCreature(kBeast, kMossbackPale);
    ASSERT_NE(rider, nullptr);
    HMODEL__* own = rider->m_model;
    ModelWaitForLoad(own, 0);  // the mount's file is then loaded too
    rider->m_unit[UNIT_FIELD_MOUNTDISPLAYID] = uint32_t(kMossbackSaddled);
    rider->CreateUnitMount();
    ASSERT_TRUE(rider->m_displayFlags & UNITSTATE_TEMP_CHAR_MODEL);
    ASSERT_NE(rider->m_model, own);
    EXPECT_EQ(SlotTexture(rider->m_model, 11), "Creature\\Mossback\\MossSkinA.ztx");
    EXPECT_EQ(SlotTexture(own, 11), "Creature\\Mossback\\PaleSkin.ztx");
    rider->DestroyUnitMount();
}

// A display change while the mount's model is still being read puts the
// new model on the mount, as once the mount has loaded: the mount stays.
TEST_F(UnitDisplay, ADisplayChangeOnALoadingMountSeatsTheNewModel) {
    CGUnit_C* rider = MakeCreature(kBeast, kMossbackPale);
    ASSERT_NE(rider, nullptr);
    rider->m_unit[UNIT_FIELD_MOUNTDISPLAYID] = uint32_t(kMossbackSaddled);
    rider->CreateUnitMount();
    ASSERT_TRUE(rider->m_displayFlags & UNITSTATE_TEMP_CHAR_MODEL);
    HMODEL__* mount = rider->m_model;
    const bool loading = !ModelIsLoaded(mount, 0);
    ChangeDisplay(kBeast, kMossbackElder);
    EXPECT_EQ(rider->m_model, mount) << (loading ? "loading" : "loaded");
    ASSERT_NE(rider->m_tempCharModel, nullptr);
    EXPECT_NE(rider->m_tempCharModel, mount);
    ModelWaitForLoad(mount, 1);
    uint32_t seated = 0;
    ModelGetNumLinkedAtPoint(mount, ATTACH_MOUNTMAIN, &seated);
    EXPECT_EQ(seated, 1u) << "the new model alone sits on the mount";
    rider->DestroyUnitMount();
}

TEST_F(UnitDisplay, APlayerGetsItsComposedBodyTexture) {
    objwrite::UpdateWriter w;
    w.Create(4, kHero, objwrite::Movement{},
             Base(kHero, 0x19,
                  {{"UNIT_FIELD_HEALTH", 100},
                   {"UNIT_FIELD_DISPLAYID", uint32_t(kPlayerDisplay)},
                   {"UNIT_FIELD_BYTES_0", uint32_t(kRace)},
                   {"PLAYER_BYTES", 0}}));
    Apply(w);
    CGUnit_C* hero = Unit(kHero);
    ASSERT_NE(hero, nullptr);
    CCharacterComponent* component = hero->GetCharComponent();
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->Data().race, kRace);
    EXPECT_EQ(component->Model(), hero->m_model);
    EXPECT_EQ(SlotTexture(hero->m_model, 1), "CharacterBaseSkin");
    EXPECT_EQ(hero->m_nativeDisplayID, kPlayerDisplay);
}

// A humanoid creature of an extra display shows the baked texture and
// keeps its extra record's items for the geosets, composing nothing.
TEST_F(UnitDisplay, AnExtraDisplayShowsItsBakedTexture) {
    CGUnit_C* keeper = MakeCreature(kBeast, kKeeper);
    ASSERT_NE(keeper, nullptr);
    CCharacterComponent* component = keeper->GetCharComponent();
    ASSERT_NE(component, nullptr);
    EXPECT_TRUE(component->Data().isNpc);
    EXPECT_EQ(SlotTexture(keeper->m_model, 1), "Textures\\BakedNpcTextures\\Keeper.ztx");
    ASSERT_NE(component->ItemDisplay(ITEMSLOT_CHEST), nullptr);
    EXPECT_EQ(component->ItemDisplay(ITEMSLOT_CHEST)->m_ID, kRobe);
    EXPECT_EQ(component->SectionImage(SECTION_TU, 1), nullptr);
    EXPECT_EQ(component->RenderPrep(1), 1);
}

// Server display ids without records, and records without theirs, fall
// back with a message instead of ending the client.
TEST_F(UnitDisplay, DisplayFallbacks) {
    struct Case {
        int32_t display;
        int32_t wantDisplay, wantModel, wantBlood;
        const char* file;
        const char* line;
    } cases[] = {
        {kMossback, kMossback, 22, 1, "Creature\\Mossback\\Mossback.mdx", nullptr},  // no blood: the first row
        {kMossbackElder, kMossbackElder, 23, 2, "Creature\\Mossback\\Mossback.mdx", nullptr},
        {0, kPlayerDisplay, 21, 1, "NoName", "Error, unit 77 has displayID 0!"},
        {9999, kPlayerDisplay, 21, 1, "NoName", nullptr},
        {kNoModelDisplay, kNoModelDisplay, 21, 1, "NoName", "INVALIDDISPLAYMODELRECORD|99|405"},
    };
    uint64_t guid = kBeast;
    std::vector<std::string> worldErrors;
    CaptureWorldErrors(&worldErrors);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        s_console.clear();
        worldErrors.clear();
        CGUnit_C* unit = MakeCreature(++guid, c.display);
        ASSERT_NE(unit, nullptr);
        ASSERT_NE(unit->m_displayInfo, nullptr);
        EXPECT_EQ(unit->m_displayInfo->m_ID, c.wantDisplay);
        EXPECT_EQ(unit->m_modelData->m_ID, c.wantModel);
        ASSERT_NE(unit->m_bloodRec, nullptr);
        EXPECT_EQ(static_cast<const UnitBloodLevelsRec*>(unit->m_bloodRec)->m_ID, c.wantBlood);
        EXPECT_STREQ(unit->GetModelFileName(), c.file);
        if (c.line != nullptr) {
            EXPECT_NE(s_console.find(c.line), std::string::npos) << s_console;
        }
        // Only a display id without a record is a world error.
        const bool missing = c.display == 0 || c.display == 9999;
        EXPECT_EQ(worldErrors, missing ? std::vector<std::string>{"NOUNITDISPLAYID|" + std::to_string(c.display) + "|"}
                                       : std::vector<std::string>{});
    }
    // The model file of a display without its records warns of the
    // missing one, among the world's or the models' messages.
    std::vector<std::string> warnings;
    CaptureSystemMessages(&warnings);
    SysMsgSetFilter(SYSMSG_CAT_WORLD | SYSMSG_CAT_MODELS);
    SysMsgSetMinDisplayLevel(SYSMSG_WARNING);
    const struct {
        int32_t display;
        const char* warning;
    } missing[] = {{9999, "NOCREATUREDISPLAYIDFOUND|9999"}, {kNoModelDisplay, "INVALIDDISPLAYMODELRECORD|99|405"}};
    for (const auto& m : missing) {
        CGUnit_C* unit = MakeCreature(++guid, m.display);
        ASSERT_NE(unit, nullptr);
        warnings.clear();
        EXPECT_STREQ(unit->GetModelFileName(), "NoName");
        EXPECT_EQ(warnings, std::vector<std::string>{m.warning});
    }
    SysMsgSetCallback(nullptr);
}

TEST_F(UnitDisplay, ADisplayChangeRebuildsOnlyForAnotherModelOrSound) {
    CGUnit_C* beast = MakeCreature(kBeast, kMossback);
    ASSERT_NE(beast, nullptr);
    // A reference of our own keeps the first model's handle from being reused.
    HMODEL__* first = reinterpret_cast<HMODEL__*>(HandleDuplicate(reinterpret_cast<HOBJECT__*>(beast->m_model)));
    // Same model and sound record: records and model untouched.
    ChangeDisplay(kBeast, kMossbackPale);
    EXPECT_EQ(beast->m_displayInfo->m_ID, kMossback);
    EXPECT_EQ(beast->m_model, first);
    // A display without a record keeps the artwork, with a world error.
    std::vector<std::string> worldErrors;
    CaptureWorldErrors(&worldErrors);
    ChangeDisplay(kBeast, 9999);
    SysMsgSetCallback(nullptr);
    EXPECT_EQ(beast->m_displayInfo->m_ID, kMossback);
    EXPECT_EQ(beast->m_model, first);
    EXPECT_EQ(worldErrors, std::vector<std::string>{"NOUNITDISPLAYID|9999|"});
    // The same model with another sound record is rebuilt.
    ChangeDisplay(kBeast, kMossbackGruff);
    EXPECT_EQ(beast->m_displayInfo->m_ID, kMossbackGruff);
    ASSERT_NE(g_creatureSoundDataDB.GetRecord(31), nullptr);
    EXPECT_EQ(beast->m_soundData, g_creatureSoundDataDB.GetRecord(31));
    EXPECT_NE(beast->m_model, first);
    // Another model record: a new model with the new display's records; a
    // dead unit's rebuilt model lies dead.
    ChangeDisplay(kBeast, kMossbackElder, 0);
    EXPECT_EQ(beast->m_displayInfo->m_ID, kMossbackElder);
    EXPECT_EQ(beast->m_modelData->m_ID, 23);
    ASSERT_NE(beast->m_model, nullptr);
    EXPECT_NE(beast->m_model, first);
    EXPECT_EQ(beast->m_currentAnims[0], 1);
    EXPECT_EQ(SlotTexture(beast->m_model, 11), "Creature\\Mossback\\MossSkinA.ztx");
    EXPECT_EQ(beast->m_footprintTexture, 5);
    EXPECT_FLOAT_EQ(beast->m_footprintSize.x, 2.0f);
    EXPECT_FLOAT_EQ(beast->m_footprintSize.y, 1.0f);
    HandleClose(reinterpret_cast<HOBJECT__*>(first));
}

// A rebuild tells the interface that the unit's model changed, once, and
// a dead swimmer's rebuilt model lies drowned; a display change that keeps
// the model tells nothing.
TEST_F(UnitDisplay, ARebuildTellsTheInterfaceAndDrownsADeadSwimmer) {
    CGUnit_C* beast = MakeCreature(kBeast, kMossback);
    ASSERT_NE(beast, nullptr);
    static std::vector<uint64_t> s_updated;
    s_updated.clear();
    GAMEUIIMPORTS imports{};
    imports.unitModelUpdate = [](uint64_t guid) { s_updated.push_back(guid); };
    GameUISetImports(&imports);
    ChangeDisplay(kBeast, kMossbackPale);
    EXPECT_TRUE(s_updated.empty());
    beast->m_move.m_moveFlags = MOVEFLAG_SWIMMING;
    ChangeDisplay(kBeast, kMossbackElder, 0);
    GameUISetImports(nullptr);
    EXPECT_EQ(s_updated, std::vector<uint64_t>{kBeast});
    EXPECT_EQ(beast->m_currentAnims[0], 131);
    beast->m_move.m_moveFlags = 0;
}

// The body is drawn behind the smooth facing by what the spine and head
// turn; the turn allowance of the time since the turn stopped is taken off
// once. The mover walking toward a target turns its spine alone; any other
// unit a quarter with the spine and the rest with the head, each within 40
// degrees.
TEST_F(UnitDisplay, BodyFacingLagsByWhatTheSpineTurns) {
    constexpr float kDeg = 3.14159265f / 180.0f;
    struct Case {
        const char* name;
        bool activeMover;
        bool tracking;
        uint32_t renderFlags;
        float delta;
        uint32_t stopTime, now;
        float turnRate;
        float wantLag;
    } cases[] = {
        {"the tracking mover turning in place by 30 degrees", true, true, 0x1, 30 * kDeg, 0, 5000, 3.14159265f,
         30 * kDeg},
        {"by 50 degrees the spine stops at 40", true, true, 0x1, 50 * kDeg, 0, 5000, 3.14159265f, 40 * kDeg},
        {"the turn stopped 100 ms ago: 36 degrees allowed, 14 left", true, true, 0, 50 * kDeg, 4900, 5000,
         3.14159265f, 14 * kDeg},
        {"the mover walking nowhere: 17.5 with the spine, 40 with the head", true, false, 0x1, 70 * kDeg, 0, 5000,
         3.14159265f, 57.5f * kDeg},
        {"another unit: the allowance covers the whole turn", false, false, 0, 50 * kDeg, 0, 5000, 3.14159265f, 0},
    };
    CGUnit_C* beast = MakeCreature(kBeast, kMossback);
    ASSERT_NE(beast, nullptr);
    ModelWaitForLoad(beast->m_model, 0);
    ModelAnimate(beast->m_model, C44Matrix(), 1.0f, C3Vector(), C3Vector(0, 1, 0), 0xFFFFFFFFu);
    // Standing: a unit made without ground under it has started to fall.
    beast->m_move.m_moveFlags = 0;
    CVar* autoInteract = CVar::Register("AutoInteract", "", 0, "0", nullptr, 0, false, nullptr);
    autoInteract->Set("1", true, false, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGUnit_C::m_activeMover = c.activeMover ? kBeast : 0;
        CGUnit_C::ResetTracker();
        if (c.tracking) {
            ASSERT_TRUE(beast->SetTrackingPosition(beast->GetPosition() + C3Vector(5.0f, 0.0f, 0.0f)));
        }
        ASSERT_EQ(beast->IsAutoTracking(), c.tracking);
        beast->m_renderFlags = c.renderFlags;
        beast->m_turnStopTime = c.stopTime;
        beast->m_move.m_turnRate = c.turnRate;
        beast->m_smoothFacing = 1.0f + c.delta;
        beast->m_displayFacing = 1.0f;
        beast->UpdateDisplayFacing(c.now);
        EXPECT_NEAR(beast->m_smoothFacing - beast->m_displayFacing, c.wantLag, 1e-4f);
    }
    CGUnit_C::ResetTracker();
    autoInteract->Set("0", true, false, false);
    CGUnit_C::m_activeMover = 0;
}

// The head's share of a turn is set every frame, none included: a mover
// that starts walking toward a target turns its spine alone, and the head
// it had turned looks straight ahead again.
TEST_F(UnitDisplay, AHeadWithNoShareOfTheTurnLooksAhead) {
    constexpr float kDeg = 3.14159265f / 180.0f;
    constexpr uint32_t kHead = 6;
    CGUnit_C* beast = MakeCreature(kBeast, kMossback);
    ASSERT_NE(beast, nullptr);
    ModelWaitForLoad(beast->m_model, 0);
    ModelAnimate(beast->m_model, C44Matrix(), 1.0f, C3Vector(), C3Vector(0, 1, 0), 0xFFFFFFFFu);
    beast->m_move.m_moveFlags = 0;
    // The direction the head is turned to, when one is set.
    const auto headTurn = [&](C3Vector* dir) {
        CModelBase* data = nullptr;
        if (!IModelDerefHandle(beast->m_model, &data) || data == nullptr) {
            return false;
        }
        CAnim* anim = AnimFromHandle(data->m_anim);
        CAnimData* shared = anim != nullptr ? anim->Data() : nullptr;
        if (shared == nullptr || kHead >= shared->objectOrder.Count()) {
            return false;
        }
        const uint32_t index = shared->objectOrder[kHead];
        if (index >= anim->status.Count() || anim->status[index] == nullptr ||
            !(anim->status[index]->base.flags & STATUS_FACEDIR)) {
            return false;
        }
        *dir = anim->lookAtTarget[anim->status[index]->base.lookAtIndex];
        return true;
    };
    CVar* autoInteract = CVar::Register("AutoInteract", "", 0, "0", nullptr, 0, false, nullptr);
    autoInteract->Set("1", true, false, false);
    CGUnit_C::m_activeMover = kBeast;
    CGUnit_C::ResetTracker();
    beast->m_renderFlags = 0x1;
    beast->m_smoothFacing = 1.0f + 70 * kDeg;
    beast->m_displayFacing = 1.0f;
    beast->UpdateDisplayFacing(5000);
    C3Vector dir;
    ASSERT_TRUE(headTurn(&dir));
    EXPECT_NEAR(dir.x, std::cos(40 * kDeg), 1e-4f) << "the head takes 40 degrees";

    ASSERT_TRUE(beast->SetTrackingPosition(beast->GetPosition() + C3Vector(5.0f, 0.0f, 0.0f)));
    beast->m_smoothFacing = 1.0f + 30 * kDeg;
    beast->m_displayFacing = 1.0f;
    beast->UpdateDisplayFacing(5000);
    ASSERT_TRUE(headTurn(&dir));
    EXPECT_NEAR(dir.x, 1.0f, 1e-4f) << "the tracking mover's head looks ahead";
    EXPECT_NEAR(dir.y, 0.0f, 1e-4f);
    EXPECT_NEAR(beast->m_smoothFacing - beast->m_displayFacing, 30 * kDeg, 1e-4f);

    CGUnit_C::ResetTracker();
    autoInteract->Set("0", true, false, false);
    CGUnit_C::m_activeMover = 0;
}

// A strafing unit leans into the strafe: the root turns one way, the spine
// and head the other, by 22.5 and 11.25 degrees when it also runs forward
// or back, by 45 and 22.5 when it only strafes; the side follows the strafe
// and the direction of the run. Not strafing, the twist goes.
TEST_F(UnitDisplay, AStrafingUnitTwistsItsBody) {
    CGUnit_C* beast = MakeCreature(kBeast, kMossback);
    ASSERT_NE(beast, nullptr);
    ModelWaitForLoad(beast->m_model, 0);
    ModelAnimate(beast->m_model, C44Matrix(), 1.0f, C3Vector(), C3Vector(0, 1, 0), 0xFFFFFFFFu);
    // The direction a key bone is turned to, when one is set.
    const auto faceDir = [&](uint32_t bone, C3Vector* dir) {
        CModelBase* data = nullptr;
        if (!IModelDerefHandle(beast->m_model, &data) || data == nullptr) {
            return false;
        }
        CAnim* anim = AnimFromHandle(data->m_anim);
        CAnimData* shared = anim != nullptr ? anim->Data() : nullptr;
        if (shared == nullptr || bone >= shared->objectOrder.Count()) {
            return false;
        }
        const uint32_t index = shared->objectOrder[bone];
        if (index >= anim->status.Count() || anim->status[index] == nullptr ||
            !(anim->status[index]->base.flags & STATUS_FACEDIR)) {
            return false;
        }
        *dir = anim->lookAtTarget[anim->status[index]->base.lookAtIndex];
        return true;
    };
    struct Case {
        uint32_t flags;
        C3Vector root, spine;
    } cases[] = {
        {0x4 | 0x1, {0.9238795f, 0.3826834f, 0}, {0.98078525f, -0.19509032f, 0}},
        {0x4 | 0x2, {0.9238795f, -0.3826834f, 0}, {0.98078525f, 0.19509032f, 0}},
        {0x8 | 0x1, {0.9238795f, -0.3826834f, 0}, {0.98078525f, 0.19509032f, 0}},
        {0x4, {0.70710677f, 0.70710677f, 0}, {0.9238795f, -0.3826834f, 0}},
        {0x8, {0.70710677f, -0.70710677f, 0}, {0.9238795f, 0.3826834f, 0}},
    };
    for (const Case& c : cases) {
        beast->m_move.m_moveFlags = c.flags;
        beast->UpdateStrafeRotation();
        for (auto [bone, want] : {std::pair{26u, c.root}, std::pair{4u, c.spine}, std::pair{6u, c.spine}}) {
            C3Vector dir;
            ASSERT_TRUE(faceDir(bone, &dir)) << std::hex << c.flags << " bone " << std::dec << bone;
            EXPECT_NEAR(dir.x, want.x, 1e-5f) << std::hex << c.flags << " bone " << std::dec << bone;
            EXPECT_NEAR(dir.y, want.y, 1e-5f) << std::hex << c.flags << " bone " << std::dec << bone;
        }
    }
    beast->m_move.m_moveFlags = 0x1;
    beast->UpdateStrafeRotation();
    C3Vector dir;
    EXPECT_FALSE(faceDir(26, &dir));
    EXPECT_FALSE(faceDir(4, &dir));
    beast->m_move.m_moveFlags = 0;
}

// A swimmer is pitched with its swim; on a server path that banks (0x200,
// not ended by 0x4) it stands upright instead, its up axis vertical.
TEST_F(UnitDisplay, AFlyersCurveKeepsTheSwimmerUpright) {
    CGUnit_C* beast = MakeCreature(kBeast, kMossback);
    ASSERT_NE(beast, nullptr);
    ModelWaitForLoad(beast->m_model, 0);
    struct Case {
        const char* name;
        bool spline;
        uint32_t splineFlags;
        bool upright;
    } cases[] = {
        {"swimming forward: pitched", false, 0, false},
        {"on a banking path: upright", true, 0x200, true},
        {"on a banking path that ended: pitched", true, 0x200 | 0x4, false},
        {"on a path that does not bank: pitched", true, 0x100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        beast->m_move.m_moveFlags = 0x100000 | 0x1;
        beast->m_move.m_pitch = 0.5f;
        delete beast->m_move.m_spline;
        beast->m_move.m_spline = nullptr;
        if (c.spline) {
            beast->m_move.m_spline = new CMoveSpline;
            beast->m_move.m_spline->flags = c.splineFlags;
        }
        C44Matrix m;
        beast->GetWorldMatrix(&m);
        const bool upright = std::fabs(m.m20) < 1e-4f && std::fabs(m.m21) < 1e-4f && std::fabs(m.m02) < 1e-4f;
        EXPECT_EQ(upright, c.upright) << m.m20 << " " << m.m21 << " " << m.m02;
        const C3Vector ahead = C3Vector(1.0f, 0.0f, 0.0f) * m;
        const C3Vector origin = C3Vector(0.0f, 0.0f, 0.0f) * m;
        // A positive pitch raises the swimmer's head: a yard ahead of it
        // lies sin(pitch) higher.
        EXPECT_NEAR(ahead.z - origin.z, c.upright ? 0.0f : std::sin(0.5f), 1e-4f);
    }
    delete beast->m_move.m_spline;
    beast->m_move.m_spline = nullptr;
    beast->m_move.m_moveFlags = 0;
}

// A flash holds its colour for its duration and fades back to white over
// as long again; the model's tint is only sent when it changes.
TEST_F(UnitDisplay, FlashTintAndSelectionColours) {
    CGUnit_C* beast = MakeCreature(kBeast, kMossback);
    ASSERT_NE(beast, nullptr);
    beast->m_flashStart = 1000;
    beast->m_flashDuration = 500;
    beast->m_flashColor = 0xFFFF0000u;
    struct Step {
        uint32_t now;
        uint32_t want;
    } steps[] = {{1200, 0xFFFF0000u}, {1750, 0xFFFF7F7Fu}, {2100, 0xFFFFFFFFu}};
    for (const Step& s : steps) {
        beast->UpdateVertexColor(s.now);
        EXPECT_EQ(beast->m_lastVertexColor & 0xFFFFFF, s.want & 0xFFFFFF) << s.now;
    }
    EXPECT_EQ(beast->m_flashStart, 0u);
    CImVector colour;
    EXPECT_EQ(beast->GetSelectionHighlightColor(&colour), 1);
    EXPECT_EQ(colour.value, 0xFF00FF00u);  // friendly with no player to judge it
    beast->m_displayFlags |= 0x400;         // the locked target
    EXPECT_EQ(beast->GetSelectionHighlightColor(&colour), 1);
    EXPECT_EQ(colour.value, 0xFFFF0000u);
    beast->m_displayFlags &= ~0x400u;
    CGUnit_C* dead = MakeCreature(kBeast + 7, kMossback, 0);
    ASSERT_NE(dead, nullptr);
    EXPECT_EQ(dead->GetSelectionHighlightColor(&colour), 1);
    EXPECT_EQ(colour.value, 0xFF7F7F7Fu);
}

// The frame before the model animates gives the model the unit's tint.
TEST_F(UnitDisplay, TheFrameBeforeAnimatingTintsTheModel) {
    CGUnit_C* beast = MakeCreature(kBeast, kMossback);
    ASSERT_NE(beast, nullptr);
    EventSetClock([] { return uint32_t(5000); });
    beast->m_flashStart = 4900;
    beast->m_flashDuration = 1000;
    beast->m_flashColor = 0xFF00FF00u;
    beast->PreAnimate();
    EventSetClock(nullptr);
    EXPECT_EQ(beast->m_lastVertexColor & 0xFFFFFF, 0x00FF00u);
}

// The tint reaches the model once while it stays (a colour set on the
// model behind the unit's back is left alone), and reaches a rebuilt model
// again, which starts out untinted.
// Lets the file reads of a model finish; true once it is loaded.
bool LoadModel(HMODEL__* model) {
    for (int i = 0; i < 500 && !ModelIsLoaded(model, 0); ++i) {
        AsyncFileReadWaitAll();
        AsyncFileReadPollHandler(nullptr, nullptr);
        usleep(2000);
    }
    return ModelIsLoaded(model, 0) != 0;
}

TEST_F(UnitDisplay, TheTintIsSentOnceAndAgainToARebuiltModel) {
    CGUnit_C* beast = MakeCreature(kBeast, kMossback);
    ASSERT_NE(beast, nullptr);
    beast->m_flashStart = 1000;
    beast->m_flashDuration = 5000;
    beast->m_flashColor = 0xFFFF0000u;
    ASSERT_TRUE(LoadModel(beast->m_model));
    beast->UpdateVertexColor(1100);
    EXPECT_EQ(ModelGetVertexColor(beast->m_model), 0xFFFF0000u);
    ModelSetVertexColor(beast->m_model, 0, 0, 255, 1);
    beast->UpdateVertexColor(1200);
    EXPECT_EQ(ModelGetVertexColor(beast->m_model), 0xFF0000FFu);
    ChangeDisplay(kBeast, kMossbackElder);
    ASSERT_NE(beast->m_model, nullptr);
    ASSERT_TRUE(LoadModel(beast->m_model));
    EXPECT_EQ(ModelGetVertexColor(beast->m_model), 0xFFFFFFFFu);
    beast->UpdateVertexColor(1300);
    EXPECT_EQ(ModelGetVertexColor(beast->m_model), 0xFFFF0000u);
}

// Saving a design: every refusal by its game error, in the order of the
// checks; a player other than the active one has no money to pay with.
TEST_F(UnitDisplay, SaveTabardRefusals) {
    constexpr int32_t kGuild = 61;
    objwrite::UpdateWriter w;
    w.Create(4, kHero, objwrite::Movement{},
             Base(kHero, 0x19,
                  {{"UNIT_FIELD_HEALTH", 100},
                   {"UNIT_FIELD_DISPLAYID", uint32_t(kPlayerDisplay)},
                   {"UNIT_FIELD_BYTES_0", uint32_t(kRace)},
                   {"PLAYER_GUILDID", uint32_t(kGuild)},
                   {"PLAYER_GUILDRANK", 1}}));
    Apply(w);
    auto* hero = static_cast<CGPlayer_C*>(ClntObjMgrObjectPtr(kHero, __FILE__, __LINE__));
    ASSERT_NE(hero, nullptr);
    GameUIRecorder ui;                                        // each refusal is shown as its game error
    EXPECT_EQ(hero->SaveTabard(169, 16, 5, 16, 50, 0), 288);  // in range; the guild record is not there
    EXPECT_EQ(ui.lines, (std::vector<std::string>{"error 288"}));
    auto guild = [](int32_t emblem) {
        GuildStats_C rec{};
        rec.Preset();
        rec.m_guildId = kGuild;
        rec.m_emblemStyle = emblem;
        g_guildInfoCache.AddItem(std::move(rec), kGuild);
    };
    guild(4);
    struct Case {
        int32_t values[5];
        int32_t want;
    } cases[] = {
        {{170, 0, 0, 0, 0}, 287}, {{0, 17, 0, 0, 0}, 287}, {{0, 0, 6, 0, 0}, 287},      {{0, 0, 0, 17, 0}, 287},
        {{0, 0, 0, 0, 51}, 287},  {{-1, 0, 0, 0, 0}, 287}, {{169, 16, 5, 16, 50}, 289},
    };
    for (const Case& c : cases) {
        ui.lines.clear();
        EXPECT_EQ(hero->SaveTabard(c.values[0], c.values[1], c.values[2], c.values[3], c.values[4], 0), c.want);
        EXPECT_EQ(ui.lines, (std::vector<std::string>{"error " + std::to_string(c.want)}));
    }
    guild(-1);
    EXPECT_EQ(hero->SaveTabard(1, 1, 1, 1, 1, 0), 290);  // not the guild master
    objwrite::UpdateWriter rank;
    rank.Values(4, kHero, {{"PLAYER_GUILDRANK", 0}});
    Apply(rank);
    EXPECT_EQ(hero->SaveTabard(1, 1, 1, 1, 1, 0), 31);  // not the active player: no money
    g_guildInfoCache.Clear();
}

// A player gone before its guild's record arrives takes back its wait for
// it; another player of the guild still gets the guild line.
TEST_F(UnitDisplay, APlayerGoneTakesBackItsWaitForTheGuild) {
    constexpr int32_t kGuild = 62;
    constexpr uint64_t kOther = 0x0000000000000A77ull;
    for (uint64_t guid : {kHero, kOther}) {
        objwrite::UpdateWriter w;
        w.Create(4, guid, objwrite::Movement{},
                 Base(guid, 0x19,
                      {{"UNIT_FIELD_HEALTH", 100},
                       {"UNIT_FIELD_DISPLAYID", uint32_t(kPlayerDisplay)},
                       {"UNIT_FIELD_BYTES_0", uint32_t(kRace)},
                       {"PLAYER_GUILDID", uint32_t(kGuild)}}));
        Apply(w);
        auto* player = static_cast<CGPlayer_C*>(ClntObjMgrObjectPtr(guid, __FILE__, __LINE__));
        ASSERT_NE(player, nullptr);
        char line[64] = "";
        EXPECT_EQ(player->UpdatePlayerGuildNameText(line, sizeof line, 0), 0);
    }
    ASSERT_EQ(g_guildInfoCache.WaiterCount(kGuild), 2u);
    objwrite::Bytes d = objwrite::UpdateWriter::Destroy(kOther);
    CDataStore store(d.data(), uint32_t(d.size()));
    OnObjectDestroy(nullptr, 170, 5000, &store);
    EXPECT_EQ(g_guildInfoCache.WaiterCount(kGuild), 1u);
    GuildStats_C rec{};
    rec.Preset();
    rec.m_guildId = kGuild;
    g_guildInfoCache.AddItem(std::move(rec), kGuild);
    EXPECT_EQ(g_guildInfoCache.WaiterCount(kGuild), 0u);
    g_guildInfoCache.Clear();
}

// A freed component takes its body texture off a model that lives on: the
// texture's device callback names the component, which the pool reuses.
TEST_F(UnitDisplay, AFreedComponentLeavesNoTextureOnTheModel) {
    CStatus status;
    HMODEL__* model = ModelCreate("Character\\Fenwalker\\Male.mdx", nullptr, &status);
    ASSERT_NE(model, nullptr);
    ModelWaitForLoad(model, 0);
    CCharacterComponent* component = CCharacterComponent::AllocComponent();
    ComponentData data;
    data.race = kRace;
    data.hModel = reinterpret_cast<HMODEL__*>(HandleDuplicate(reinterpret_cast<HOBJECT__*>(model)));
    ASSERT_EQ(component->Init(&data), 1);
    EXPECT_EQ(SlotTexture(model, 1), "CharacterBaseSkin");
    CCharacterComponent::FreeComponent(component);
    EXPECT_EQ(SlotTexture(model, 1), "<none>");
    HandleClose(reinterpret_cast<HOBJECT__*>(model));
}

}  // namespace

namespace {

// A unit made in a drawing client is posed where it stands at once: its
// model has its place in the world before the first frame.
TEST_F(UnitDisplayDrawn, ANewUnitIsPosedWhereItStands) {
    CGUnit_C* beast = MakeAtPlace(3, kBeast, 9, kMossback,
                                  {{"OBJECT_FIELD_ENTRY", 77}, {"UNIT_FIELD_DISPLAYID", uint32_t(kMossback)}});
    ASSERT_NE(beast, nullptr);
    ExpectPosedAtPlace(beast->m_model);
}

// A player made on its mount is posed once more after its set-up: the
// mount, made after the unit's own pose, has its place before the first
// frame, with the rider on it.
TEST_F(UnitDisplayDrawn, AMountedPlayerIsPosedOnItsMount) {
    CGUnit_C* hero = MakeAtPlace(4, kHero, 0x19, kMossbackSaddled,
                                 {{"UNIT_FIELD_DISPLAYID", uint32_t(kPlayerDisplay)},
                                  {"UNIT_FIELD_MOUNTDISPLAYID", uint32_t(kMossbackSaddled)},
                                  {"UNIT_FIELD_BYTES_0", uint32_t(kRace)},
                                  {"PLAYER_BYTES", 0}});
    ASSERT_NE(hero, nullptr);
    ASSERT_TRUE(hero->m_displayFlags & UNITSTATE_TEMP_CHAR_MODEL);
    ASSERT_NE(hero->m_model, hero->m_tempCharModel);
    ExpectPosedAtPlace(hero->m_model);
}

}  // namespace

namespace {

// A rebuilt display puts the following camera on the unit again; each
// frame ends a ranged stand pose that is due and a look-at while the unit
// fights.
TEST_F(UnitDisplay, TheFrameAndTheRebuildKeepCameraPoseAndLookAt) {
    CGUnit_C* beast = MakeCreature(kBeast, kMossback);
    ASSERT_NE(beast, nullptr);
    GameUIRecorder ui;
    ui.camera = true;
    ui.cameraTarget = kBeast;
    ChangeDisplay(kBeast, kMossbackElder);
    EXPECT_NE(std::find(ui.lines.begin(), ui.lines.end(), "camera target f130000000000301"), ui.lines.end());
    EXPECT_EQ(beast->m_queuedAnim, -1);
    beast->m_rangedStandTime = EventGetTime() - 1;
    beast->m_rangedStandAnim = 29;
    beast->m_combat.attackTarget = kHero;
    beast->m_renderFlags |= 0x4;
    beast->UpdateDisplay(EventGetTime());
    EXPECT_EQ(beast->m_rangedStandTime, 0u);
    EXPECT_EQ(beast->m_rangedStandAnim, -1);
    EXPECT_EQ(beast->m_renderFlags & 0x4, 0u);
    beast->m_combat.attackTarget = 0;
}

}  // namespace
