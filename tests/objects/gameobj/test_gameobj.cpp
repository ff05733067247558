// Game objects made through the object manager from our own records and
// tables: the behaviour of each type, records arriving late, model names,
// the door and the animation states of GAMEOBJECT_STATE, chair seats, the
// use rules (with the key a lock names), the four game-object messages and
// the one-shot lock.

#include "objects/GameObjFixture.h"
#include "objects/GameUIRecorder.h"

#include <map>
#include <string>
#include <typeinfo>
#include <vector>

#include "TestSupport.h"
#include "archive/Archive.h"
#include "dbcache/DBCacheRecord.h"
#include "model/IModel.h"
#include "model/RecordingDevice.h"
#include "sound/Sound.h"
#include "tools/mdlwrite/MdlWriter.h"

namespace {

constexpr uint64_t kDoor = 0xF110000000005001ull;
constexpr uint64_t kChest = 0xF110000000005002ull;
constexpr uint64_t kBoar = 0xF130000000005003ull;

class GameObjTest : public GameObjWorld {};

std::vector<objwrite::Field> Slot(const char* name, uint32_t slot, uint64_t guid) {
    return {{name, uint32_t(guid), 2 * slot}, {name, uint32_t(guid >> 32), 2 * slot + 1}};
}

// An item, or a container holding `inside` in its first slot.
void WriteItem(objwrite::UpdateWriter& w, uint64_t guid, uint32_t entry, uint64_t inside = 0) {
    std::vector<objwrite::Field> f = objwrite::GuidField("OBJECT_FIELD_GUID", guid);
    f.push_back({"OBJECT_FIELD_TYPE", inside != 0 ? 0x7u : 0x3u});
    f.push_back({"OBJECT_FIELD_ENTRY", entry});
    f.push_back({"OBJECT_FIELD_SCALE_X", objwrite::FloatBits(1.0f)});
    if (inside != 0) {
        f.push_back({"CONTAINER_FIELD_NUM_SLOTS", 4});
        for (const objwrite::Field& s : Slot("CONTAINER_FIELD_SLOT_1", 0, inside)) {
            f.push_back(s);
        }
    }
    w.Create(inside != 0 ? ID_CONTAINER : ID_ITEM, guid, objwrite::Movement{}, f);
}

TEST_F(GameObjTest, PropertyPlacesOfTheTypes) {
    struct Case {
        int type, prop, place;
    };
    const Case cases[] = {
        {0, 1, 0},  {0, 3, 2},   {3, 31, 9},  {7, 11, 0},  {15, 35, 0}, {15, 43, 2}, {21, 9, 1},
        {4, 4, -1}, {0, 11, -1}, {22, 1, -1}, {-1, 1, -1}, {0, 47, -1}, {0, -3, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CGameObjectDef::GetPropNum(c.type, c.prop), c.place) << c.type << "/" << c.prop;
    }
}

TEST_F(GameObjTest, EveryTypeGetsItsBehaviour) {
    struct Case {
        uint32_t type;
        const std::type_info& cls;
        float range;
        int32_t lockedError;
    };
    const Case cases[] = {
        {0, typeid(CGGameObject_C_Type_Door), 5.0f, GERR_DOOR_LOCKED},
        {1, typeid(CGGameObject_C_TypeAnimated), 5.0f, GERR_BUTTON_LOCKED},
        {2, typeid(CGGameObject_C_Type_QuestGiver), 5.5555558f, GERR_USE_LOCKED},
        {3, typeid(CGGameObject_C_TypeAnimated), 5.0f, GERR_USE_LOCKED},
        {4, typeid(CGGameObject_C_TypeBase), 10.0f, GERR_USE_LOCKED},
        {5, typeid(CGGameObject_C_Type_Generic), 5.0f, GERR_USE_LOCKED},
        {6, typeid(CGGameObject_C_TypeAnimated), 5.0f, GERR_USE_LOCKED},
        {7, typeid(CGGameObject_C_Type_Chair), 5.0f, GERR_USE_LOCKED},
        {8, typeid(CGGameObject_C_Type_Showpiece), 5.0f, GERR_USE_LOCKED},
        {9, typeid(CGGameObject_C_Type_Text), 5.5555558f, GERR_USE_LOCKED},
        {10, typeid(CGGameObject_C_TypeAnimated), 5.0f, GERR_USE_LOCKED},
        {11, typeid(CGGameObject_C_Type_Transport), 5.0f, GERR_USE_LOCKED},
        {12, typeid(CGGameObject_C_TypeAnimated), 0.0f, GERR_USE_LOCKED},
        {13, typeid(CGGameObject_C_TypeBase), 5.0f, GERR_USE_LOCKED},
        {14, typeid(CGGameObject_C_Type_MapObj), 5.0f, GERR_USE_LOCKED},
        {15, typeid(CGGameObject_C_Type_MapObjTransport), 5.0f, GERR_USE_LOCKED},
        {16, typeid(CGGameObject_C_Type_Showpiece), 5.0f, GERR_USE_LOCKED},
        {17, typeid(CGGameObject_C_Type_FishingNode), 100.0f, GERR_USE_LOCKED},
        {18, typeid(CGGameObject_C_Type_Ritual), 5.0f, GERR_USE_LOCKED},
        {19, typeid(CGGameObject_C_Type_Mailbox), 5.0f, GERR_USE_LOCKED},
        {20, typeid(CGGameObject_C_Type_AuctionHouse), 5.0f, GERR_USE_LOCKED},
        {21, typeid(CGGameObject_C_Type_Null), 5.0f, GERR_USE_LOCKED},
        {40, typeid(CGGameObject_C_Type_Null), 5.0f, GERR_USE_LOCKED},
    };
    uint64_t guid = 0xF110000000006000ull;
    for (const Case& c : cases) {
        Record(int32_t(6000 + c.type), int32_t(c.type), {});
        CGGameObject_C* object = Make(++guid, c.type, 6000 + c.type, 1, 2, 3);
        ASSERT_NE(object, nullptr) << c.type;
        ASSERT_NE(object->m_baseObj, nullptr);
        EXPECT_EQ(typeid(*object->m_baseObj), c.cls) << c.type;
        EXPECT_FLOAT_EQ(object->m_baseObj->m_useRange, c.range) << c.type;
        EXPECT_EQ(object->m_baseObj->m_lockedError, c.lockedError) << c.type;
        EXPECT_NE(object->m_stats, nullptr);
        EXPECT_STREQ(object->GetName(), "Thing");
    }
    // The unknown types share one behaviour and say so once each.
    EXPECT_TRUE(Said("BADBASEGAMEOBJECT|21"));
    EXPECT_TRUE(Said("BADBASEGAMEOBJECT|40"));
    EXPECT_EQ(GameObjectPtr(guid)->m_baseObj, CGGameObject_C_Type_Null::Shared());
    for (uint64_t g : {guid - 1, guid}) {
        objwrite::Bytes d = objwrite::UpdateWriter::Destroy(g);
        CDataStore store(d.data(), uint32_t(d.size()));
        OnObjectDestroy(nullptr, 170, 5000, &store);
    }
    EXPECT_EQ(GameObjectPtr(guid), nullptr);
    EXPECT_STREQ(CGGameObject_C_Type_Null::Shared()->DebugStatus(), "Unknown Object Type");
    EXPECT_FALSE(CGGameObject_C_Type_Null::Shared()->CanUse());
}

TEST_F(GameObjTest, RecordArrivingLaterAndModelNames) {
    CGGameObject_C* chest = Make(kChest, 3, 5500, 4, 5, 6, {{"GAMEOBJECT_DISPLAYID", 901}});
    ASSERT_NE(chest, nullptr);
    // Hidden until its record is known; properties read 0 meanwhile.
    EXPECT_EQ(chest->m_stats, nullptr);
    EXPECT_STREQ(chest->GetName(), "");
    EXPECT_EQ(ClntObjMgrVisibleCount(), 0u);
    EXPECT_TRUE(g_gameObjectDBCache.IsPending(5500));
    Record(5500, 3, {17}, "Iron Coffer");
    EXPECT_NE(chest->m_stats, nullptr);
    EXPECT_STREQ(chest->GetName(), "Iron Coffer");
    EXPECT_EQ(chest->GetPropValue(GO_PROP_LOCK), 17);
    EXPECT_EQ(chest->GetPropValue(GO_PROP_CHAIR_SLOTS), 0);  // not a chest's property
    EXPECT_FLOAT_EQ(chest->GetPosition().z, 6.0f);
    // A readable sign carries its page text in properties 15 to 17; a
    // generic object shows a floating tooltip by property 19.
    Record(5501, 9, {120, 7, 3});
    CGGameObject_C* sign = Make(kChest + 1, 9, 5501, 0, 0, 0);
    EXPECT_EQ(sign->GetPageTextID(), 120);
    EXPECT_EQ(sign->GetPageTextLanguage(), 7);
    EXPECT_EQ(sign->GetPageTextMaterial(), 3);
    EXPECT_FALSE(sign->FloatingTooltip());
    Record(5502, 5, {1});
    EXPECT_TRUE(Make(kChest + 2, 5, 5502, 0, 0, 0)->FloatingTooltip());
    EXPECT_EQ(chest->GetPageTextID(), 0);

    GameObjectDisplayInfoRec lantern = {};
    lantern.m_ID = 901;
    lantern.m_ModelName = "World\\Props\\SwampLantern.mdx";
    Reload(g_gameObjectDisplayInfoDB, {lantern});
    EXPECT_STREQ(chest->GetModelFileName(), "World\\Props\\SwampLantern.mdx");
    struct Case {
        uint32_t type;
        uint32_t display;
        const char* name;
    };
    const Case cases[] = {
        {11, 901, nullptr}, {14, 901, nullptr}, {15, 901, nullptr}, {3, 0, nullptr}, {3, 902, "NoName"}};
    uint64_t guid = 0xF110000000005100ull;
    Record(5600, 3, {});
    for (const Case& c : cases) {
        CGGameObject_C* o = Make(++guid, c.type, 5600, 0, 0, 0, {{"GAMEOBJECT_DISPLAYID", c.display}});
        ASSERT_NE(o, nullptr);
        if (c.name == nullptr) {
            EXPECT_EQ(o->GetModelFileName(), nullptr) << c.type << "/" << c.display;
        } else {
            EXPECT_STREQ(o->GetModelFileName(), c.name);
        }
    }
    EXPECT_TRUE(Said("NOOBJECTFILENAME|902|5600|Game"));
}

TEST_F(GameObjTest, StateChangesPickTheirAnimationState) {
    struct Case {
        uint32_t from, to, state;
    };
    const Case cases[] = {
        {1, 0, 2}, {0, 1, 4}, {2, 1, 7}, {1, 2, 5},
        {0, 2, 6}, {2, 0, 3}, {1, 1, 1}, {0, 3, 3},  // not a state: the animation stays
    };
    uint64_t guid = kChest;
    for (const Case& c : cases) {
        Record(5700, 3, {});
        CGGameObject_C* chest = Make(++guid, 3, 5700, 0, 0, 0, {{"GAMEOBJECT_STATE", c.from}});
        auto* b = static_cast<CGGameObject_C_TypeAnimated*>(chest->m_baseObj);
        uint32_t before = b->m_animState;
        SetField(guid, "GAMEOBJECT_STATE", c.to);
        EXPECT_EQ(b->m_animState, c.from == c.to ? before : c.state) << c.from << "->" << c.to;
    }
}

TEST_F(GameObjTest, DoorOpensClosesAndBlocksOnlyWhileClosed) {
    Record(5800, 0, {0, 0, 3});  // rests closed, closes by itself
    CGPlayer_C* hero = MakeHero(1, 0, 0);
    ASSERT_NE(hero, nullptr);
    CGGameObject_C* door = Make(kDoor, 0, 5800, 0, 0, 0, {{"GAMEOBJECT_STATE", 1}});
    auto* b = static_cast<CGGameObject_C_Type_Door*>(door->m_baseObj);
    EXPECT_EQ(b->m_animState, 1u);
    EXPECT_TRUE(door->m_solidCollidable);
    EXPECT_TRUE(door->IsSolidCollidable(0));
    EXPECT_FALSE(door->IsSolidCollidable(0x8000));
    EXPECT_TRUE(b->CanUseNow(nullptr, nullptr));
    SetField(kDoor, "GAMEOBJECT_STATE", 0);
    EXPECT_EQ(b->m_animState, 2u);  // opening
    EXPECT_FALSE(door->m_solidCollidable);
    EXPECT_TRUE(b->CanUseNow(nullptr, nullptr));  // while it moves the ordinary rules hold
    b->HandleAnimFinished();
    EXPECT_EQ(b->m_animState, 3u);  // stands open: it waits to close by itself
    int32_t error = 0;
    EXPECT_FALSE(b->CanUseNow(&error, nullptr));
    EXPECT_EQ(error, GERR_USE_OBJECT_MOVING);
    SetField(kDoor, "GAMEOBJECT_STATE", 1);
    EXPECT_EQ(b->m_animState, 4u);  // closing
    b->HandleAnimFinished();
    EXPECT_EQ(b->m_animState, 1u);
    EXPECT_TRUE(door->m_solidCollidable);
    // Too far, then dead.
    hero->m_move.m_position = NVeltrax::C3Vector(9, 0, 0);
    EXPECT_FALSE(b->CanUseNow(&error, nullptr));
    EXPECT_EQ(error, GERR_USE_TOO_FAR);
    objwrite::UpdateWriter w;
    w.Values(ID_PLAYER, kHero, {{"UNIT_FIELD_HEALTH", 0}});
    Apply(w);
    EXPECT_FALSE(b->CanUseNow(&error, nullptr));
    EXPECT_EQ(error, GERR_PLAYER_DEAD);
}

TEST_F(GameObjTest, ChairSeatsAlongItsLocalY) {
    struct Case {
        int32_t slots;
        std::vector<float> y;
    };
    const std::vector<Case> cases = {
        {3, {-1, 0, 1}}, {4, {-1.5f, -0.5f, 0.5f, 1.5f}}, {1, {0}}, {0, {0}},
        {-4, {0}},       {9, {-2, -1, 0, 1, 2}},  // kept within 1 to 5 seats
    };
    uint64_t guid = 0xF110000000005900ull;
    for (const Case& c : cases) {
        Record(5900, 7, {c.slots});
        CGGameObject_C* chair = Make(++guid, 7, 5900, 10, 20, 0);
        auto* b = static_cast<CGGameObject_C_Type_Chair*>(chair->m_baseObj);
        ASSERT_EQ(b->m_seats, c.y.size()) << c.slots;
        for (size_t i = 0; i < c.y.size(); ++i) {
            EXPECT_NEAR(b->m_seatPoints[i].x, 10.0f, 1e-5f);
            EXPECT_NEAR(b->m_seatPoints[i].y, 20.0f + c.y[i], 1e-5f) << c.slots << " seat " << i;
        }
    }
    // Usable within three yards of a seat.
    CGPlayer_C* hero = MakeHero(12.5f, 22, 0);
    auto* five = static_cast<CGGameObject_C_Type_Chair*>(GameObjectPtr(guid)->m_baseObj);
    float range = 0.0f;
    EXPECT_TRUE(five->CanUseNow(nullptr, &range));
    EXPECT_FLOAT_EQ(range, 3.0f);
    hero->m_move.m_position = NVeltrax::C3Vector(14, 22, 0);
    int32_t error = 0;
    EXPECT_FALSE(five->CanUseNow(&error, nullptr));
    EXPECT_EQ(error, GERR_USE_TOO_FAR);
}

TEST_F(GameObjTest, UseRules) {
    Record(6100, 3, {});
    Record(6101, 6, {});                                                    // a trap without a lock
    Record(6102, 17, {});                                                   // a fishing bobber
    Record(6103, 5, {0, 1});                                                // generic, highlighted
    EXPECT_FALSE(Make(0xF110000000006100ull, 3, 6100, 0, 0, 0)->CanUse());  // no player yet
    MakeHero(0, 0, 0);
    struct Case {
        uint64_t guid;
        uint32_t type, entry;
        std::vector<objwrite::Field> fields;
        bool canUse;
    };
    const std::vector<Case> cases = {
        {0xF110000000006101ull, 3, 6100, {}, true},
        {0xF110000000006102ull, 3, 6100, {{"GAMEOBJECT_FLAGS", 0x01}}, false},
        {0xF110000000006103ull, 3, 6100, {{"GAMEOBJECT_FLAGS", 0x10}}, false},
        {0xF110000000006104ull, 3, 6100, {{"GAMEOBJECT_FLAGS", 0x04}}, false},
        {0xF110000000006105ull, 3, 6100, {{"GAMEOBJECT_FLAGS", 0x04}, {"GAMEOBJECT_DYN_FLAGS", 1}}, true},
        {0xF110000000006106ull, 6, 6101, {}, false},
        {0xF110000000006107ull, 17, 6102, {}, false},  // the player does not channel on it
        {0xF110000000006108ull, 5, 6103, {}, false},
    };
    for (const Case& c : cases) {
        CGGameObject_C* o = Make(c.guid, c.type, c.entry, 1, 0, 0, c.fields);
        EXPECT_EQ(o->CanUse(), c.canUse) << std::hex << c.guid;
        EXPECT_EQ(o->CanChangeCursor(), c.canUse ? GO_CURSOR_INTERACT : GO_CURSOR_NONE) << std::hex << c.guid;
    }
    EXPECT_TRUE(GameObjectPtr(0xF110000000006108ull)->IsSolidSelectable());  // property 18
    // Destroyed: not usable now.
    SetField(0xF110000000006101ull, "GAMEOBJECT_STATE", 2);
    int32_t error = 0;
    EXPECT_FALSE(GameObjectPtr(0xF110000000006101ull)->m_baseObj->CanUseNow(&error, nullptr));
    EXPECT_EQ(error, GERR_USE_DESTROYED);
    // The world frame's use action shows why it cannot be used.
    static int32_t s_shown = 0;
    GAMEUIIMPORTS ui;
    ui.displayError = [](uint32_t e, const char*, va_list*) { s_shown = int32_t(e); };
    GameUISetImports(&ui);
    EXPECT_FALSE(GameObjectPtr(0xF110000000006101ull)->OnRightClick());
    EXPECT_EQ(s_shown, GERR_USE_DESTROYED);
    GameUISetImports(nullptr);
}

// A right click on a chest out of reach walks the player to it (with
// "AutoInteract" on); within reach it is used at once; with the setting off
// the click says the chest is too far.
TEST_F(GameObjTest, ARightClickOutOfReachWalksToTheObject) {
    Record(6150, 3, {});
    CGPlayer_C* hero = MakeHero(0, 0, 0);
    ASSERT_NE(hero, nullptr);
    CGUnit_C::m_activeMover = kHero;
    CVar* autoInteract = CVar::Register("AutoInteract", "", 0, "1", nullptr, 0, false, nullptr);
    ASSERT_NE(autoInteract, nullptr);
    static int32_t s_shown = 0;
    GAMEUIIMPORTS ui;
    ui.displayError = [](uint32_t e, const char*, va_list*) { s_shown = int32_t(e); };
    GameUISetImports(&ui);
    const uint64_t far = 0xF110000000006150ull, near = 0xF110000000006151ull;
    CGGameObject_C* farChest = Make(far, 3, 6150, 20, 0, 0);
    CGGameObject_C* nearChest = Make(near, 3, 6150, 1, 0, 0);
    ASSERT_TRUE(farChest != nullptr && nearChest != nullptr);
    const struct {
        const char* what;
        const char* setting;
        CGGameObject_C* chest;
        bool answer;
        int32_t track;
        int32_t error;
    } cases[] = {
        {"out of reach", "1", farChest, true, CGUnit_C::TRACK_GAMEOBJECT, 0},
        {"within reach", "1", nearChest, true, CGUnit_C::TRACK_NONE, 0},
        {"out of reach, the setting off", "0", farChest, false, CGUnit_C::TRACK_NONE, GERR_USE_TOO_FAR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CGUnit_C::ResetTracker();
        s_shown = 0;
        autoInteract->Set(c.setting, true, false, false);
        EXPECT_EQ(c.chest->OnRightClick(), c.answer);
        EXPECT_EQ(CGUnit_C::TrackType(), c.track);
        EXPECT_EQ(s_shown, c.error);
    }
    GameUISetImports(nullptr);
    CGUnit_C::ResetTracker();
    CGUnit_C::m_activeMover = 0;
    CVar::Destroy();  // the suite registers no other setting
}

TEST_F(GameObjTest, MessagesNamingOtherThingsAreIgnored) {
    Record(6200, 3, {});
    CGGameObject_C* chest = Make(kChest, 3, 6200, 0, 0, 0);
    {
        objwrite::UpdateWriter w;
        objwrite::Movement at;
        std::vector<objwrite::Field> f = objwrite::GuidField("OBJECT_FIELD_GUID", kBoar);
        f.push_back({"OBJECT_FIELD_TYPE", 9});
        f.push_back({"OBJECT_FIELD_SCALE_X", objwrite::FloatBits(1.0f)});
        w.Create(ID_UNIT, kBoar, at, f);
        Apply(w);
    }
    auto send = [](int (*handler)(void*, uint32_t, uint32_t, CDataStore*), uint64_t guid, int32_t extra,
                   uint32_t cut = 0) {
        std::vector<uint8_t> b;
        for (int i = 0; i < 8; ++i) {
            b.push_back(uint8_t(guid >> (8 * i)));
        }
        if (extra >= 0) {
            for (int i = 0; i < 4; ++i) {
                b.push_back(uint8_t(uint32_t(extra) >> (8 * i)));
            }
        }
        b.resize(b.size() - cut);
        CDataStore store(b.data(), uint32_t(b.size()));
        return handler(nullptr, 0, 0, &store);
    };
    // A unit, an unknown GUID, a message cut short, a custom index of 4.
    EXPECT_EQ(send(SpawnAnimHandler, kBoar, -1), 1);
    EXPECT_EQ(send(DespawnAnimHandler, 0x1234, -1), 1);
    EXPECT_EQ(send(CustomAnimHandler, kBoar, 1), 1);
    EXPECT_EQ(send(CustomAnimHandler, kChest, 1, 2), 1);
    EXPECT_EQ(send(SpawnAnimHandler, kChest, -1, 3), 1);
    EXPECT_EQ(send(CustomAnimHandler, kChest, 4), 1);
    EXPECT_EQ(send(PageTextHandler, kBoar, -1), 1);
    EXPECT_EQ(chest->m_pendingOneShot, 0);
    // Without a model the request waits; a later one replaces it.
    EXPECT_EQ(send(SpawnAnimHandler, kChest, -1), 1);
    EXPECT_EQ(chest->m_pendingOneShot, 1);
    EXPECT_EQ(send(DespawnAnimHandler, kChest, -1), 1);
    EXPECT_EQ(chest->m_pendingOneShot, 6);
    EXPECT_EQ(send(CustomAnimHandler, kChest, 2), 1);
    EXPECT_EQ(chest->m_pendingOneShot, 4);
}

TEST_F(GameObjTest, OneShotLockIsReleasedByItsOwnBehaviourOnly) {
    Record(6300, 3, {});
    CGGameObject_C* chest = Make(kChest, 3, 6300, 0, 0, 0, {{"GAMEOBJECT_STATE", 1}});
    auto* b = static_cast<CGGameObject_C_TypeAnimated*>(chest->m_baseObj);
    // A model without "Spawn": nothing plays, nothing is locked.
    b->m_animPresent = 0x1FFE;
    b->ActivateOneShotAnim(0);
    EXPECT_FALSE(chest->IsObjectLocked());
    // With it: locked until the animation ends, then back to the steady state.
    b->m_animPresent = 0x1FFF;
    b->ActivateOneShotAnim(0);
    EXPECT_EQ(b->m_animState, 0u);
    EXPECT_TRUE(chest->IsObjectLocked());
    b->HandleAnimFinished();
    EXPECT_FALSE(chest->IsObjectLocked());
    EXPECT_EQ(b->m_animState, 1u);

    // A one-shot that never ends: leaving range waits, the model changing
    // lets the object go.
    b->ActivateOneShotAnim(9);
    OutOfRange(kChest);
    EXPECT_NE(GameObjectPtr(kChest), nullptr);
    EXPECT_TRUE(chest->IsDisablePending());
    b->ModelChanged();
    EXPECT_FALSE(b->HoldsOneShotLock());
    EXPECT_EQ(GameObjectPtr(kChest), nullptr);
    EXPECT_TRUE(ClntObjMgrIsWaiting(kChest));

    // A lock someone else holds is theirs: the one-shot neither takes nor
    // undoes it.
    Record(6301, 3, {});
    CGGameObject_C* other = Make(kChest + 1, 3, 6301, 0, 0, 0);
    auto* ob = static_cast<CGGameObject_C_TypeAnimated*>(other->m_baseObj);
    ob->m_animPresent = 0x1FFF;
    ClntObjMgrLockObject(kChest + 1);
    ob->ActivateOneShotAnim(12);
    EXPECT_FALSE(ob->HoldsOneShotLock());
    ob->HandleAnimFinished();
    EXPECT_TRUE(other->IsObjectLocked());
    ClntObjMgrUnlockObject(kChest + 1);
    // Disabled while its one-shot runs: the lock goes with it.
    ob->ActivateOneShotAnim(8);
    ASSERT_TRUE(ob->HoldsOneShotLock());
    ob->Disable();
    EXPECT_FALSE(other->IsObjectLocked());
}

// With the model system and a device of our own; the objects go before
// the models, the models before the device.
class GameObjModelTest : public GameObjWorld {
protected:
    void SetUp() override {
        GameObjWorld::SetUp();
        ModelInitialize();
    }
    void TearDown() override {
        GameObjWorld::TearDown();
        ModelDestroy();
        CVar::Destroy();  // the weapon trails' switch the model start registers
        QFile::Destroy();
    }
    modeltest::RecordingDevice m_device;
    testsupport::TempFolder m_dir{"gameobjseq"};
};

// A state's animation goes through the object's sequence setter: a model
// that lacks even the stand a substitute falls back to is reported, as
// every object's missing sequence is.
TEST_F(GameObjModelTest, AStateWithoutAnyAnimationIsReported) {
    ASSERT_EQ(std::system(("mkdir -p '" + m_dir.Path() + "/World/Props'").c_str()), 0);
    std::string error;
    ASSERT_TRUE(MdlWriteDescBinary(m_dir.Path() + "/World/Props/Crate.mdx",
                                   "version 800\nmodel Crate\nbounds 1.5 -1 -1 0 1 1 2\n"
                                   "sequence Closed 0 1000 speed=0\n"
                                   "texture 0 - 0\nmaterial 0\nlayer filter=0 texture=0\n"
                                   "geoset material=0 radius=1.5 min=-1,-1,0 max=1,1,2\n"
                                   "vertex 0 0 0 n=0,0,1 uv=0,0 b=0,0,0,0\n"
                                   "vertex 1 0 0 n=0,0,1 uv=1,0 b=0,0,0,0\n"
                                   "vertex 0 1 0 n=0,0,1 uv=0,1 b=0,0,0,0\n"
                                   "batch 3 0 1 2\nbone Root geoset=0\npivot 0 0 0\n"
                                   "track rotation linear\nkey 0 0,0,0,1\nkey 500 0,0,0.7071,0.7071\n",
                                   &error))
        << error;
    QFile::SetBasePath((m_dir.Path() + "/").c_str());
    QFile::RebuildHash();
    Record(6400, 3, {});
    CGGameObject_C* chest = Make(kChest, 3, 6400, 0, 0, 0, {{"GAMEOBJECT_STATE", 1}});
    ASSERT_NE(chest, nullptr);
    HMODEL__* model = ObjectModelCreate("World\\Props\\Crate.mdx", TYPE_GAMEOBJECT, MODEL_LOAD_BLOCKING);
    ASSERT_TRUE(ModelIsLoaded(model, 0));
    chest->SetObjectModel(model);
    auto* b = static_cast<CGGameObject_C_TypeAnimated*>(chest->m_baseObj);
    ASSERT_EQ(chest->UpdateModelLoadStatus(), 1);
    EXPECT_EQ(b->m_animState, 1u);
    EXPECT_FALSE(Said("missing sequence")) << "closed plays its own";
    // Stands open (3): no "Opened", no "Open" to stand in: the stand, which
    // the crate lacks too.
    b->UpdateAnimState(3);
    EXPECT_TRUE(Said("Model \"<unknown model>\" missing sequence \"Stand\" (0)"));
}

}  // namespace

namespace {

TEST_F(GameObjTest, LoopSoundOfAnimationEvents) {
    Record(6400, 3, {});
    CGGameObject_C* chest = Make(kChest, 3, 6400, 0, 0, 0, {{"GAMEOBJECT_STATE", 1}});
    auto* b = static_cast<CGGameObject_C_TypeAnimated*>(chest->m_baseObj);
    NVeltrax::C3Vector at(1, 2, 3);
    b->HandleAnimEvent("$XYZ77", at, 0);
    b->HandleAnimEvent("$DS", at, 0);
    EXPECT_EQ(b->m_loopSound, 0);
    // Two loop events in a row start one loop sound.
    b->HandleAnimEvent("$DSL4711", at, 0);
    int32_t loop = b->m_loopSound;
    ASSERT_NE(loop, 0);
    EXPECT_EQ(SndInterfaceSharedSoundID(loop), 4711);
    b->HandleAnimEvent("$DSL4712", at, 0);
    EXPECT_EQ(b->m_loopSound, loop);
    // A state change stops it; so does leaving range.
    SetField(kChest, "GAMEOBJECT_STATE", 0);
    EXPECT_EQ(b->m_loopSound, 0);
    EXPECT_EQ(SndInterfaceSharedSoundID(loop), 0);
    b->HandleAnimEvent("$DSL99999999999", at, 0);
    EXPECT_NE(b->m_loopSound, 0);
    OutOfRange(kChest);
    EXPECT_EQ(b->m_loopSound, 0);
}

// A game object's camera-shake and spell-sound events go to the spell
// visuals with the rest of their name, the event's place and its value.
TEST_F(GameObjTest, ShakeAndSpellSoundEventsReachTheSpellVisuals) {
    struct Call {
        uint32_t tag;
        std::string rest;
        float x, y, z;
        uint32_t value;
    };
    static std::vector<Call> s_calls;
    s_calls.clear();
    const GAMEUIIMPORTS saved = GameUIImports();
    GAMEUIIMPORTS imports = saved;
    imports.spellAnimEvent = [](uint32_t tag, const char* rest, const float p[3], uint32_t value) {
        s_calls.push_back({tag, rest, p[0], p[1], p[2], value});
    };
    GameUISetImports(&imports);
    Record(6401, 0, {});
    CGGameObject_C* door = Make(kChest, 0, 6401, 0, 0, 0, {{"GAMEOBJECT_STATE", 1}});
    auto* b = static_cast<CGGameObject_C_TypeAnimated*>(door->m_baseObj);
    b->HandleAnimEvent("$SHK12", NVeltrax::C3Vector(1, 2, 3), 5);
    b->HandleAnimEvent("$SND", NVeltrax::C3Vector(4, 5, 6), 7);
    b->HandleAnimEvent("$SHX1", NVeltrax::C3Vector(), 0);
    GameUISetImports(&saved);
    ASSERT_EQ(s_calls.size(), 2u);
    EXPECT_EQ(s_calls[0].tag, QFourCC("$SHK"));
    EXPECT_EQ(s_calls[0].rest, "12");
    EXPECT_EQ(s_calls[0].x, 1.0f);
    EXPECT_EQ(s_calls[0].y, 2.0f);
    EXPECT_EQ(s_calls[0].z, 3.0f);
    EXPECT_EQ(s_calls[0].value, 5u);
    EXPECT_EQ(s_calls[1].tag, QFourCC("$SND"));
    EXPECT_EQ(s_calls[1].rest, "");
    EXPECT_EQ(s_calls[1].z, 6.0f);
    EXPECT_EQ(s_calls[1].value, 7u);
    EXPECT_EQ(b->m_loopSound, 0);
}

}  // namespace

namespace {

TEST_F(GameObjTest, LocksOpenWithTheKeyInTheBags) {
    struct ActionCase {
        int32_t action;
        uint32_t state;
        uint32_t flags;
        bool applies;
    };
    const ActionCase actions[] = {
        {0, 1, 0, true},
        {0, 1, GO_FLAG_LOCKED, false},
        {1, 1, GO_FLAG_LOCKED, true},
        {1, 1, 0, false},
        {2, 0, 0, true},
        {2, 1, 0, false},
        {3, 1, 0, true},
        {4, 2, 0, true},
        {4, 1, 0, false},
        {9, 1, 0, true},
        {9, 2, 0, false},
    };
    Record(6500, 0, {0, 33, 0});  // a door whose lock is row 33
    uint64_t guid = kDoor;
    for (const ActionCase& c : actions) {
        CGGameObject_C* o =
            Make(++guid, 0, 6500, 0, 0, 0, {{"GAMEOBJECT_STATE", c.state}, {"GAMEOBJECT_FLAGS", c.flags}});
        EXPECT_EQ(o->IsValidOpenAction(c.action), c.applies) << c.action << " " << c.state << " " << c.flags;
    }

    LockRec lock = {};
    lock.m_ID = 33;
    lock.m_Type[0] = 1;
    lock.m_Index[0] = 4400;
    lock.m_Action[0] = 3;
    Reload(g_lockDB, {lock});
    MakeHero(0, 0, 0);
    CGGameObject_C* door =
        Make(kDoor, 0, 6500, 1, 0, 0, {{"GAMEOBJECT_FLAGS", GO_FLAG_LOCKED}, {"GAMEOBJECT_STATE", 1}});
    ASSERT_NE(door->GetLockRec(), nullptr);
    EXPECT_TRUE(door->IsLocked());
    int32_t error = 0;
    EXPECT_FALSE(door->m_baseObj->CanUseNow(&error, nullptr));
    EXPECT_EQ(error, GERR_DOOR_LOCKED);
    // The key in the backpack opens it.
    constexpr uint64_t kKey = 0x4000000000006501ull;
    {
        objwrite::UpdateWriter w;
        WriteItem(w, kKey, 4400);
        w.Values(ID_PLAYER, kHero, objwrite::GuidField("PLAYER_FIELD_PACK_SLOT_1", kKey));
        Apply(w);
    }
    EXPECT_FALSE(door->IsLocked());
    EXPECT_TRUE(door->m_baseObj->CanUseNow(nullptr, nullptr));
    // Once open, the entry's action no longer applies.
    SetField(kDoor, "GAMEOBJECT_STATE", 0);
    EXPECT_TRUE(door->IsLocked());
}

// A lock of a lock type opens by the player's opening spell of enough skill
// (points of its open-lock effect against the entry's skill, or level x 5):
// the spell is cast with no item and the object handed to the spell's
// targeting, from as far as the spell reaches; too little skill, or no such
// spell, says why; a lock that does not take the spell stays locked.
TEST_F(GameObjTest, LocksOpenByOpeningSpells) {
    GameUIRecorder ui;
    auto spell = [](int32_t id, int32_t effect, int32_t misc, int32_t points, int32_t range) {
        SpellRec r{};
        r.m_ID = id;
        r.m_Effect[1] = effect;
        r.m_EffectMiscValue[1] = misc;
        r.m_EffectBasePoints[1] = points - 1;
        r.m_EffectBaseDice[1] = 1;
        r.m_RangeIndex = range;
        return r;
    };
    Reload(g_spellDB,
           {spell(700, 33, 5, 40, 1), spell(701, 33, 5, 60, 2), spell(702, 33, 6, 300, 2), spell(703, 6, 5, 300, 2)});
    SpellRangeRec near{}, far{};
    near.m_ID = 1;
    near.m_RangeMax = 5.0f;
    far.m_ID = 2;
    far.m_RangeMax = 30.0f;
    Reload(g_spellRangeDB, {near, far});
    LockRec lock = {};
    lock.m_ID = 34;
    lock.m_Type[0] = 2;
    lock.m_Index[0] = 5;
    lock.m_Action[0] = 3;
    Reload(g_lockDB, {lock});
    Record(6600, 3, {34});  // a chest whose lock is row 34
    MakeHero(0, 0, 0);
    struct Case {
        const char* name;
        std::vector<int32_t> known;
        uint32_t level;
        float at;
        bool locked;
        int32_t spell, skill, required;
        std::vector<std::string> lines;  // of Use
    };
    const Case cases[] = {
        // Level 10 needs 50: the first spell gives 40, the second 60.
        {"enough skill", {700, 701}, 10, 2, false, 701, 60, 50, {"cast 701,0,0", "spell target f110000000006601"}},
        // From 20 yards: the spell's 30 reaches, the use range would not.
        {"spell reach", {700, 701}, 10, 20, false, 701, 60, 50, {"cast 701,0,0", "spell target f110000000006601"}},
        {"too little skill", {700}, 10, 2, true, 700, 40, 50, {"error 217 UNKNOWN,50"}},
        {"another lock type", {702}, 10, 2, true, 0, 0, 0, {"error 216 UNKNOWN"}},
        {"not an opening effect", {703}, 10, 2, true, 0, 0, 0, {"error 216 UNKNOWN"}},
        {"no spells", {}, 10, 2, true, 0, 0, 0, {"error 216 UNKNOWN"}},
        {"low level", {700}, 8, 2, false, 700, 40, 40, {"cast 700,0,0", "spell target f110000000006601"}},
    };
    uint64_t guid = 0xF110000000006601ull;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGGameObject_C* chest =
            Make(guid, 3, 6600, c.at, 0, 0, {{"GAMEOBJECT_STATE", 1}, {"GAMEOBJECT_LEVEL", c.level}});
        ASSERT_NE(chest, nullptr);
        ui.unlockSpells = c.known;
        CGGameObject_C::LOCKINFO info;
        EXPECT_EQ(chest->IsLocked(&info), c.locked);
        EXPECT_EQ(info.spell, c.spell);
        EXPECT_EQ(info.skill, c.skill);
        EXPECT_EQ(info.required, c.required);
        if (!c.locked) {
            EXPECT_TRUE(chest->m_baseObj->CanUseNow(nullptr, nullptr));
        }
        ui.lines.clear();
        if (c.locked || chest->m_baseObj->CanUseNow(nullptr, nullptr)) {
            bool used = c.locked ? chest->m_baseObj->Use(kHero) : chest->OnRightClick();
            EXPECT_EQ(used, !c.locked);
        }
        EXPECT_EQ(ui.lines, c.lines);
        OutOfRange(guid);
    }
    // A cast that does not start leaves the object alone.
    ui.unlockSpells = {701};
    ui.castStarts = 0;
    CGGameObject_C* chest = Make(guid, 3, 6600, 2, 0, 0, {{"GAMEOBJECT_STATE", 1}, {"GAMEOBJECT_LEVEL", 10}});
    ui.lines.clear();
    EXPECT_FALSE(chest->OnRightClick());
    EXPECT_EQ(ui.lines, (std::vector<std::string>{"cast 701,0,0"}));
    // The spell's target check: its lock type, not another.
    EXPECT_TRUE(chest->IsValidTargetForSpell(701, 0));
    EXPECT_FALSE(chest->IsValidTargetForSpell(702, 0));
    EXPECT_FALSE(chest->IsValidTargetForSpell(999, 0));
    OutOfRange(guid);

    // The cursor over a lock of a lock type is that type's cursor, its
    // "Unable" form while the object cannot be used now, but for type 1.
    LockTypeRec pick{}, mine{};
    pick.m_ID = 5;
    pick.m_CursorName = "PickLock";
    mine.m_ID = 1;
    mine.m_CursorName = "Mine";
    Reload(g_lockTypeDB, {mine, pick});
    LockRec vein = lock;
    vein.m_ID = 36;
    vein.m_Index[0] = 1;
    Reload(g_lockDB, {lock, vein});
    Record(6601, 3, {36});
    GAMEUIIMPORTS imports = GameUIImports();
    imports.cursorFromName = [](const char* name) {
        const std::map<std::string, int32_t> rows = {{"PickLock", 13}, {"UnablePickLock", 28}, {"Mine", 10}};
        auto found = rows.find(name);
        return found != rows.end() ? found->second : 31;
    };
    GameUISetImports(&imports);
    const struct {
        uint32_t entry;
        float at;
        int32_t cursor;
    } cursors[] = {{6600, 2, 13}, {6600, 40, 28}, {6601, 2, 10}, {6601, 40, 10}};
    for (const auto& c : cursors) {
        chest = Make(++guid, 3, c.entry, c.at, 0, 0, {{"GAMEOBJECT_STATE", 1}, {"GAMEOBJECT_LEVEL", 10}});
        ASSERT_NE(chest, nullptr);
        EXPECT_EQ(chest->CanChangeCursor(), c.cursor) << c.entry << " at " << c.at;
        OutOfRange(guid);
    }
    GameUISetImports(nullptr);
    g_lockTypeDB.Free();
    g_spellDB.Free();
    g_spellRangeDB.Free();
}

// A lock that wants a key the player lacks names the key (error 215) once
// the item cache knows it; until then nothing is said.
TEST_F(GameObjTest, KeyLocksNameTheirKey) {
    GameUIRecorder ui;
    constexpr int32_t kKey = 7703;
    LockRec lock = {};
    lock.m_ID = 35;
    lock.m_Type[0] = 1;
    lock.m_Index[0] = kKey;
    lock.m_Action[0] = 3;
    Reload(g_lockDB, {lock});
    Record(6602, 3, {35});  // a chest whose lock is row 35
    MakeHero(0, 0, 0);
    g_itemDBCache.Clear();
    const uint64_t guid = 0xF110000000006602ull;
    CGGameObject_C* chest = Make(guid, 3, 6602, 2, 0, 0, {{"GAMEOBJECT_STATE", 1}});
    ASSERT_NE(chest, nullptr);
    EXPECT_TRUE(chest->IsLocked());
    ui.lines.clear();
    EXPECT_FALSE(chest->m_baseObj->Use(kHero));
    EXPECT_EQ(ui.lines, std::vector<std::string>{});
    ItemStats_C key{};
    key.m_name[0] = DBCacheDupString("Tarnished Sluice Key");
    g_itemDBCache.AddItem(std::move(key), kKey);
    EXPECT_FALSE(chest->m_baseObj->Use(kHero));
    EXPECT_EQ(ui.lines, std::vector<std::string>{"error 215 Tarnished Sluice Key"});
    OutOfRange(guid);
    g_itemDBCache.Clear();
}

// A sign opens its page text and a mailbox the mail panel (the page text
// message too); the use counts as done even when no panel shows it.
// A user immune to interaction (unit flag 0x80000000) cannot open a chest;
// the same chest opens for anyone else.
TEST_F(GameObjTest, AnImmuneUserCannotOpenAChest) {
    Record(6710, 3, {});
    CGPlayer_C* hero = MakeHero(0, 0, 0);
    ASSERT_NE(hero, nullptr);
    CGGameObject_C* chest = Make(0xF110000000006710ull, 3, 6710, 2, 0, 0, {{"GAMEOBJECT_STATE", 1}});
    ASSERT_NE(chest, nullptr);
    ASSERT_TRUE(chest->m_baseObj->CanUseNow(nullptr, nullptr));
    static std::vector<uint32_t> errors;
    errors.clear();
    GAMEUIIMPORTS imports{};
    imports.displayError = [](uint32_t error, const char*, va_list*) { errors.push_back(error); };
    GameUISetImports(&imports);
    hero->m_unit[UNIT_FIELD_FLAGS] |= 0x80000000u;
    EXPECT_FALSE(chest->m_baseObj->Use(kHero));
    EXPECT_EQ(errors, (std::vector<uint32_t>{345}));
    hero->m_unit[UNIT_FIELD_FLAGS] &= ~0x80000000u;
    EXPECT_TRUE(chest->m_baseObj->Use(kHero));
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(GameObjTest, SignsAndMailboxesOpenTheirPanelsAndCountAsUsed) {
    Record(6701, 9, {});
    Record(6702, 19, {});
    MakeHero(0, 0, 0);
    const uint64_t signGuid = 0xF110000000006701ull, boxGuid = 0xF110000000006702ull;
    CGGameObject_C* sign = Make(signGuid, 9, 6701, 2, 0, 0);
    CGGameObject_C* box = Make(boxGuid, 19, 6702, 2, 2, 0);
    ASSERT_NE(sign, nullptr);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(sign->m_baseObj->Use(kHero));
    EXPECT_TRUE(box->m_baseObj->Use(kHero));
    static std::vector<std::string> shown;
    shown.clear();
    GAMEUIIMPORTS imports{};
    imports.setItemText = [](uint64_t g, int32_t page) {
        shown.push_back("text " + std::to_string(g & 0xFFFF) + " " + std::to_string(page));
    };
    imports.setMailObject = [](uint64_t g) { shown.push_back("mail " + std::to_string(g & 0xFFFF)); };
    GameUISetImports(&imports);
    EXPECT_TRUE(sign->m_baseObj->Use(kHero));
    EXPECT_TRUE(box->m_baseObj->Use(kHero));
    std::vector<uint8_t> page;
    for (int i = 0; i < 8; ++i) {
        page.push_back(uint8_t(signGuid >> (8 * i)));
    }
    CDataStore store(page.data(), uint32_t(page.size()));
    EXPECT_EQ(PageTextHandler(nullptr, 0, 0, &store), 1);
    GameUISetImports(nullptr);
    EXPECT_EQ(shown, (std::vector<std::string>{"text 26369 0", "mail 26370", "text 26369 0"}));
    OutOfRange(signGuid);
    OutOfRange(boxGuid);
    // A sign whose text the window shows already shows it again when it is
    // made; another sign leaves the window alone.
    const uint64_t shownGuid = 0xF110000000006704ull, otherGuid = 0xF110000000006703ull;
    imports.itemTextItem = []() -> uint64_t { return 0xF110000000006704ull; };
    GameUISetImports(&imports);
    shown.clear();
    Make(shownGuid, 9, 6701, 2, 0, 0);
    Make(otherGuid, 9, 6701, 2, 0, 0);
    GameUISetImports(nullptr);
    EXPECT_EQ(shown, (std::vector<std::string>{"text 26372 1"}));
    OutOfRange(shownGuid);
    OutOfRange(otherGuid);
}

// Opening and closing an interaction window animates the object: a quest
// giver opens and closes by default, or plays the custom one-shot its
// interaction value names; a mailbox plays its first custom one-shot.
// (Without a model the one-shot waits for it.)
TEST_F(GameObjTest, InteractionWindowsAnimateQuestGiversAndMailboxes) {
    const int place = CGameObjectDef::GetPropNum(2, GO_PROP_INTERACT_ANIM);
    ASSERT_GE(place, 0);
    struct Case {
        int32_t value;
        uint32_t openState, closedState;
        int32_t oneShot;  // 2 "Custom0" .. 5 "Custom3"
    } const cases[] = {
        {0, 2, 4, 0}, {1, 1, 1, 2}, {2, 1, 1, 3}, {4, 1, 1, 5}, {5, 1, 1, 0},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> data(size_t(place) + 1, 0);
        data[size_t(place)] = c.value;
        const int32_t entry = 6810 + c.value;
        Record(entry, 2, data);
        const uint64_t guid = 0xF110000000006800ull + uint64_t(entry);
        CGGameObject_C* giver = Make(guid, 2, uint32_t(entry), 0, 0, 0, {{"GAMEOBJECT_STATE", 1}});
        ASSERT_NE(giver, nullptr);
        auto* b = static_cast<CGGameObject_C_TypeAnimated*>(giver->m_baseObj);
        giver->m_baseObj->StartInteraction();
        EXPECT_EQ(b->m_animState, c.openState) << c.value;
        EXPECT_EQ(giver->m_pendingOneShot, c.oneShot) << c.value;
        giver->m_baseObj->CloseInteraction();
        EXPECT_EQ(b->m_animState, c.closedState) << c.value;
        OutOfRange(guid);
    }
    Record(6802, 19, {});
    const uint64_t boxGuid = 0xF110000000006802ull;
    CGGameObject_C* box = Make(boxGuid, 19, 6802, 0, 0, 0, {{"GAMEOBJECT_STATE", 1}});
    ASSERT_NE(box, nullptr);
    box->m_baseObj->StartInteraction();
    EXPECT_EQ(box->m_pendingOneShot, 2);
    OutOfRange(boxGuid);
}

}  // namespace

// Resource tracking shows a game object by its lock: an entry of kind 2
// whose index's bit (index - 1) the player's tracking mask has; a key or
// a skill entry, an index the mask does not cover, or no lock at all, never.
TEST_F(GameObjTest, TrackedByTheLocksResourceEntry) {
    LockRec vein = {};
    vein.m_ID = 41;
    vein.m_Type[0] = 1;  // a key first: never tracked
    vein.m_Index[0] = 3;
    vein.m_Type[1] = 2;
    vein.m_Index[1] = 3;
    LockRec bad = {};
    bad.m_ID = 42;
    bad.m_Type[0] = 2;
    bad.m_Index[0] = 0;  // no bit below 1
    Reload(g_lockDB, {vein, bad});
    CGPlayer_C* hero = MakeHero(0, 0, 0);
    Record(6600, 3, {41});
    Record(6601, 3, {42});
    Record(6602, 3, {0});
    CGGameObject_C* ore = Make(0xF110000000006601ull, 3, 6600, 0, 0, 0);
    CGGameObject_C* odd = Make(0xF110000000006602ull, 3, 6601, 0, 0, 0);
    CGGameObject_C* plain = Make(0xF110000000006603ull, 3, 6602, 0, 0, 0);
    const struct {
        uint32_t mask;
        bool ore;
    } cases[] = {{0, false}, {0x2, false}, {0x4, true}, {0xFFFFFFFFu, true}};
    for (const auto& c : cases) {
        hero->m_playerData[PLAYER_TRACK_RESOURCES] = c.mask;
        EXPECT_EQ(hero->CanTrack(ore), c.ore) << std::hex << c.mask;
        EXPECT_FALSE(hero->CanTrack(odd)) << std::hex << c.mask;
        EXPECT_FALSE(hero->CanTrack(plain)) << std::hex << c.mask;
    }
    EXPECT_FALSE(hero->CanTrack(static_cast<const CGGameObject_C*>(nullptr)));
}

namespace {

// A key counts where the player carries it: inside a bag of a bag slot,
// never in the bank.
TEST_F(GameObjTest, KeysOpenFromTheBagsButNotFromTheBank) {
    LockRec lock = {};
    lock.m_ID = 34;
    lock.m_Type[0] = 1;
    lock.m_Index[0] = 4410;
    lock.m_Action[0] = 3;
    Reload(g_lockDB, {lock});
    Record(6510, 0, {0, 34, 0});
    MakeHero(0, 0, 0);
    CGGameObject_C* door =
        Make(kDoor, 0, 6510, 1, 0, 0, {{"GAMEOBJECT_FLAGS", GO_FLAG_LOCKED}, {"GAMEOBJECT_STATE", 1}});
    constexpr uint64_t kBankKey = 0x4000000000006511ull, kBagKey = 0x4000000000006512ull;
    constexpr uint64_t kSack = 0x4000000000006513ull;
    {
        objwrite::UpdateWriter w;
        WriteItem(w, kBankKey, 4410);
        w.Values(ID_PLAYER, kHero, Slot("PLAYER_FIELD_BANK_SLOT_1", 0, kBankKey));
        Apply(w);
    }
    CGGameObject_C::LOCKINFO info;
    EXPECT_TRUE(door->IsLocked(&info));
    EXPECT_EQ(info.item, 0u);
    {
        objwrite::UpdateWriter w;
        WriteItem(w, kBagKey, 4410);
        WriteItem(w, kSack, 4411, kBagKey);
        w.Values(ID_PLAYER, kHero, Slot("PLAYER_FIELD_INV_SLOT_HEAD", 19, kSack));  // the first bag slot
        Apply(w);
    }
    EXPECT_FALSE(door->IsLocked(&info));
    EXPECT_EQ(info.item, kBagKey);
    EXPECT_EQ(info.entry, 0);
}

// A game object's faction template decides how it stands toward the player:
// neutral without one, and a hostile one leaves it unusable (no cursor, a
// right-click does nothing) unless it is a trap, which only needs a lock.
TEST_F(GameObjTest, AHostileFactionKeepsTheObjectFromThePlayer) {
    FactionTemplateRec settler{}, raider{};
    settler.m_ID = 31;
    settler.m_Faction = 804;
    settler.m_FactionGroup = 0x1;
    settler.m_FriendGroup = 0x1;
    raider.m_ID = 32;
    raider.m_Faction = 803;
    raider.m_FactionGroup = 0x8;
    raider.m_EnemyGroup = 0x1;
    Reload(g_factionTemplateDB, {settler, raider});
    CGPlayer_C* hero = MakeHero(0, 0, 0);
    {
        objwrite::UpdateWriter w;
        w.Values(ID_PLAYER, kHero, {{"UNIT_FIELD_FACTIONTEMPLATE", 31}});
        Apply(w);
    }
    Record(6520, 0, {});
    CGGameObject_C* plain = Make(0xF110000000006521ull, 0, 6520, 1, 0, 0);
    CGGameObject_C* friendly = Make(0xF110000000006522ull, 0, 6520, 1, 0, 0, {{"GAMEOBJECT_FACTION", 31}});
    CGGameObject_C* hostile = Make(0xF110000000006523ull, 0, 6520, 1, 0, 0, {{"GAMEOBJECT_FACTION", 32}});
    EXPECT_EQ(plain->ObjectReaction(hero), 3);
    EXPECT_EQ(hostile->ObjectReaction(hero), CGUnit_C::UnitReaction(32, hero, -1));
    EXPECT_EQ(hostile->ObjectReaction(hero), 1);
    EXPECT_GT(friendly->ObjectReaction(hero), 1);
    EXPECT_TRUE(plain->CanUse());
    EXPECT_TRUE(friendly->CanUse());
    EXPECT_FALSE(hostile->CanUse());
    EXPECT_EQ(hostile->CanChangeCursor(), 31);
    GameUIRecorder ui;
    EXPECT_FALSE(hostile->OnRightClick());
    EXPECT_TRUE(ui.lines.empty());
    g_factionTemplateDB.Free();
}

}  // namespace
