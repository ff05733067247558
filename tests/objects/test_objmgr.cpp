// The object manager against hand-written update messages: creation of
// every type, values with their field-change handlers and previous values,
// movement, leaving range and coming back, destroy, the active player's
// rules, and a table of malformed messages that leave everything as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/ConsoleOutput.h"
#include "base/Quarn.h"
#include "events/Events.h"
#include "net/NetClient.h"
#include "objects/ObjMgrInternal.h"
#include "objects/Objects.h"
#include "screen/SysMsg.h"
#include "archive/Archive.h"
#include "objects/GameUIRecorder.h"

namespace {

using Bytes = std::vector<uint8_t>;

void U8(Bytes& b, uint8_t v) { b.push_back(v); }
void U32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b.push_back(uint8_t(v >> (8 * i)));
    }
}
void U64(Bytes& b, uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        b.push_back(uint8_t(v >> (8 * i)));
    }
}
void F32(Bytes& b, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    U32(b, v);
}

// A values part from (word, value) pairs in ascending word order.
void Values(Bytes& b, const std::vector<std::pair<uint32_t, uint32_t>>& fields) {
    uint32_t words = 0;
    for (auto& f : fields) {
        words = std::max(words, f.first / 32 + 1);
    }
    std::vector<uint32_t> mask(words, 0);
    for (auto& f : fields) {
        mask[f.first / 32] |= 1u << (f.first % 32);
    }
    U8(b, uint8_t(words));
    for (uint32_t m : mask) {
        U32(b, m);
    }
    for (auto& f : fields) {
        U32(b, f.second);
    }
}

// A movement record at a place, standing, with the six speeds.
void Move(Bytes& b, float x, float y, float z, float facing, uint32_t flags = 0) {
    U32(b, flags);
    U32(b, 1000);
    F32(b, x);
    F32(b, y);
    F32(b, z);
    F32(b, facing);
    for (float s : {2.5f, 7.0f, 4.5f, 4.7f, 2.5f, 3.14f}) {
        F32(b, s);
    }
}

Bytes Message(uint32_t blocks, const Bytes& body, uint8_t firstPass = 0) {
    Bytes m;
    U32(m, blocks);
    U8(m, firstPass);
    m.insert(m.end(), body.begin(), body.end());
    return m;
}

void CreateBlock(Bytes& b, uint64_t guid, uint8_t type, const std::vector<std::pair<uint32_t, uint32_t>>& fields,
                 uint32_t createFlags = 0, float x = 1.0f) {
    U8(b, 2);
    U64(b, guid);
    U8(b, type);
    Move(b, x, 2.0f, 3.0f, 0.5f);
    U32(b, createFlags);
    U32(b, 0);
    U32(b, 0);
    U64(b, 0);
    Values(b, fields);
}

std::vector<std::pair<uint32_t, uint32_t>> GuidFields(uint64_t guid, uint32_t type,
                                                      std::vector<std::pair<uint32_t, uint32_t>> more = {}) {
    std::vector<std::pair<uint32_t, uint32_t>> f = {
        {0, uint32_t(guid)}, {1, uint32_t(guid >> 32)}, {2, type}, {4, 0x3F800000}};
    f.insert(f.end(), more.begin(), more.end());
    return f;
}

constexpr uint64_t kPlayer = 0x0000000000000101ull;
constexpr uint64_t kBeast = 0xF130000000000A01ull;  // an ordinary creature GUID
constexpr uint64_t kChest = 0xF110000000000B02ull;
constexpr uint64_t kRing = 0x4000000000000C03ull;
constexpr uint32_t kHealth = 6 + UNIT_FIELD_HEALTH;

struct HandlerCall {
    uint64_t guid;
    uint32_t offset;
    uint32_t previous;
};
std::vector<HandlerCall> s_calls;

int RecordHandler(uint64_t guid, uint32_t offset, uint32_t, const void* previous, void*) {
    uint32_t v;
    std::memcpy(&v, previous, 4);
    s_calls.push_back({guid, offset, v});
    return 1;
}

class ObjMgrTest : public testing::Test {
protected:
    static void SetUpTestSuite() { ObjectAllocInitialize(); }

    void SetUp() override {
        ClntObjMgrInitializeShared();
        m_mgr = ClntObjMgrCreate(PLAYER_BOT, nullptr);
        ClntObjMgrSetCurrent(m_mgr);
        MovementInitialize("objtest_move.txt");
        s_calls.clear();
    }
    void TearDown() override {
        MovementDestroy();
        ClntObjMgrDestroy();
        ClntObjMgrDestruct(m_mgr);
        ClntObjMgrDestroyShared();
    }

    void Send169(const Bytes& m) {
        CDataStore store(m.data(), uint32_t(m.size()));
        ObjectUpdateHandler(nullptr, 169, 5000, &store);
        EXPECT_TRUE(store.IsRead());
    }
    void Destroy(uint64_t guid) {
        Bytes b;
        U64(b, guid);
        CDataStore store(b.data(), uint32_t(b.size()));
        OnObjectDestroy(nullptr, 170, 5000, &store);
    }
    CGObject_C* Obj(uint64_t guid) { return ClntObjMgrObjectPtr(guid, __FILE__, __LINE__); }

    // The player (active), a creature, a chest and a ring.
    void CreateWorld() {
        Bytes b;
        CreateBlock(b, kPlayer, ID_PLAYER, GuidFields(kPlayer, 25, {{kHealth, 80}, {6 + UNIT_FIELD_MAXHEALTH, 100}}),
                    1);
        CreateBlock(b, kBeast, ID_UNIT, GuidFields(kBeast, 9, {{kHealth, 40}, {6 + UNIT_FIELD_DISPLAYID, 77}}), 0,
                    9.0f);
        CreateBlock(b, kChest, ID_GAMEOBJECT, GuidFields(kChest, 33, {{6 + GAMEOBJECT_POS_X, 0x41200000}}), 0, 10.0f);
        CreateBlock(b, kRing, ID_ITEM, GuidFields(kRing, 3, {{6 + ITEM_FIELD_STACK_COUNT, 2}}));
        Send169(Message(4, b));
    }

    ClntObjMgr* m_mgr = nullptr;
};

// The manager's three messages go on its own connection, even while another
// one is current, and come off it when the manager is emptied.
TEST_F(ObjMgrTest, MessagesGoOnTheManagersOwnConnection) {
    ClientConnection* before = ClientServices_GetCurrent();
    ClientConnection own;
    ClientConnection other;
    ClntObjMgrSetNet(&own);
    ClientServices_SetCurrent(&other);
    ClntObjMgrInitialize();
    const uint32_t ids[] = {169, 170, 500};
    for (uint32_t id : ids) {
        EXPECT_TRUE(own.HasMessageHandler(id)) << id;
        EXPECT_FALSE(other.HasMessageHandler(id)) << id;
    }
    ClntObjMgrDestroy();
    for (uint32_t id : ids) {
        EXPECT_FALSE(own.HasMessageHandler(id)) << id;
    }
    ClntObjMgrSetNet(nullptr);
    ClientServices_SetCurrent(before);
}

TEST_F(ObjMgrTest, FieldBlockLayouts) {
    struct Row {
        uint32_t mask;
        uint32_t fields;
        uint32_t typeId;
        uint32_t saved;
    };
    const Row rows[] = {{1, 6, 0, 3},     {3, 46, 1, 31},   {7, 88, 2, 71},  {9, 164, 3, 127},
                        {0x21, 22, 5, 5}, {0x41, 16, 6, 3}, {0x81, 36, 7, 5}};
    for (const Row& r : rows) {
        EXPECT_EQ(ObjectFieldCount(r.mask, false), r.fields) << r.mask;
        EXPECT_EQ(ObjectSavedCount(r.typeId, false), r.saved) << r.mask;
        EXPECT_NE(MirrorGetObjDataDescriptor(r.mask, r.fields - 1), nullptr);
        EXPECT_EQ(MirrorGetObjDataDescriptor(r.mask, r.fields), nullptr);
    }
    EXPECT_EQ(ObjectFieldCount(0x19, false), 222u);
    EXPECT_EQ(ObjectFieldCount(0x19, true), 856u);
    EXPECT_EQ(ObjectSavedCount(ID_PLAYER, false), 179u);
    EXPECT_EQ(ObjectSavedCount(ID_PLAYER, true), 669u);
    // Saved slots: health 15, the first pack slot 179, the scale at byte 4.
    EXPECT_EQ(GetSavedDataOffsetRel(ID_UNIT, 4 * UNIT_FIELD_HEALTH), 4u * 15);
    EXPECT_EQ(GetSavedDataOffsetRel(ID_PLAYER, 4 * PLAYER_FIELD_PACK_SLOT_1), 4u * 179);
    EXPECT_EQ(GetSavedDataOffsetRel(ID_OBJECT, 4 * OBJECT_FIELD_SCALE_X), 4u);
    // Every word of a multi-word field carries the field's row.
    const OBJDATADESCRIPTOR* d = MirrorGetObjDataDescriptor(0x19, 164 + 13);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->name, "PLAYER_FIELD_INV_SLOT_HEAD");
    EXPECT_EQ(d->kind, MIRROR_GUID);
    EXPECT_STREQ(MirrorGetObjDataDescriptor(0x09, 6 + UNIT_FIELD_BASE_MANA)->name, "UNIT_FIELD_BASE_MANA");
    // A word that keeps no previous value has no saved slot to ask for.
    EXPECT_DEATH(GetSavedDataOffsetRel(ID_UNIT, 4 * UNIT_FIELD_BASE_MANA),
                 "not marked as mirrored in unitmirror \\(index 157\\)");
}

TEST_F(ObjMgrTest, CreatesEveryKindWithItsFieldBlock) {
    CreateWorld();
    EXPECT_EQ(ClntObjMgrActiveCount(), 4u);
    EXPECT_EQ(ClntObjMgrGetActivePlayer(), kPlayer);
    auto* player = static_cast<CGPlayer_C*>(Obj(kPlayer));
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->IsActivePlayer());
    EXPECT_TRUE(player->m_generalHeap);
    EXPECT_EQ(player->m_inventory.slotCount, 69u);
    EXPECT_EQ(player->GetUnitField(UNIT_FIELD_HEALTH), 80u);
    EXPECT_TRUE(player->IsPostInited());
    auto* beast = static_cast<CGUnit_C*>(Obj(kBeast));
    ASSERT_NE(beast, nullptr);
    EXPECT_EQ(beast->GetTypeID(), uint32_t(ID_UNIT));
    EXPECT_EQ(beast->GetUnitField(UNIT_FIELD_HEALTH), 40u);
    EXPECT_EQ(beast->m_nativeDisplayID, 77);
    EXPECT_FLOAT_EQ(beast->GetPosition().x, 9.0f);
    EXPECT_FLOAT_EQ(beast->m_move.m_runSpeed, 7.0f);
    CGObject_C* chest = Obj(kChest);
    ASSERT_NE(chest, nullptr);
    EXPECT_FLOAT_EQ(chest->GetPosition().x, 10.0f);
    EXPECT_EQ(static_cast<CGItem_C*>(Obj(kRing))->m_block[ITEM_FIELD_STACK_COUNT], 2u);
    // The saved area starts as a copy of the first values.
    EXPECT_EQ(beast->m_unitSaved[15 - 3], 40u);
}

TEST_F(ObjMgrTest, ValuesReachHandlersWithPreviousValues) {
    CreateWorld();
    ClntObjMgrSetTypeMirrorHandler(ID_UNIT, 4 * UNIT_FIELD_HEALTH, 4, RecordHandler, nullptr, HANDLER_PRIORITY_LOW);
    Bytes b;
    U8(b, 0);
    U64(b, kBeast);
    Values(b, {{kHealth, 25}});
    U8(b, 0);
    U64(b, kPlayer);
    Values(b, {{kHealth, 80}});  // the same value: no call
    Send169(Message(2, b));
    ASSERT_EQ(s_calls.size(), 1u);
    EXPECT_EQ(s_calls[0].guid, kBeast);
    EXPECT_EQ(s_calls[0].offset, 4u * UNIT_FIELD_HEALTH);
    EXPECT_EQ(s_calls[0].previous, 40u);
    EXPECT_EQ(static_cast<CGUnit_C*>(Obj(kBeast))->GetUnitField(UNIT_FIELD_HEALTH), 25u);
    ClntObjMgrUnsetTypeMirrorHandler(ID_UNIT, 4 * UNIT_FIELD_HEALTH, RecordHandler, nullptr);
}

// A GUID that names another kind of object than its caller thinks has no
// handler lists of a block its record lacks: a plain unit none of the
// player's, an item none of the container's; asking for them registers
// nothing and touches no other class's storage.
TEST_F(ObjMgrTest, HandlerListsOfABlockTheObjectLacksAreRefused) {
    CreateWorld();
    CGObject_C* player = Obj(kPlayer);
    CGObject_C* beast = Obj(kBeast);
    CGObject_C* ring = Obj(kRing);
    ASSERT_TRUE(player != nullptr && beast != nullptr && ring != nullptr);
    struct Row {
        const char* name;
        CGObject_C* object;
        uint32_t block;
        bool has;
    } rows[] = {
        {"the player's own block", player, ID_PLAYER, true}, {"the player's unit block", player, ID_UNIT, true},
        {"a unit's own block", beast, ID_UNIT, true},        {"a unit has no player block", beast, ID_PLAYER, false},
        {"an item's own block", ring, ID_ITEM, true},        {"an item has no container block", ring, ID_CONTAINER, false},
        {"an item has no unit block", ring, ID_UNIT, false}, {"no block past the table", beast, NUM_CLIENT_OBJECT_TYPES, false},
    };
    for (const Row& r : rows) {
        // Lists are made at an object's first handler: ask as a registration does.
        EXPECT_EQ(r.object->MakeMirrorHandlers(r.block, 0) != nullptr, r.has) << r.name;
    }
    ClntObjMgrSetObjMirrorHandler(kBeast, ID_PLAYER, 0, 4, RecordHandler, nullptr, HANDLER_PRIORITY_LOW);
    ClntObjMgrSetObjMirrorHandler(kRing, ID_CONTAINER, 0, 4, RecordHandler, nullptr, HANDLER_PRIORITY_LOW);
    EXPECT_EQ(beast->m_objHandlerCount, 0u);
    EXPECT_EQ(ring->m_objHandlerCount, 0u);
    ClntObjMgrUnsetObjMirrorHandler(kBeast, ID_PLAYER, 0, RecordHandler, nullptr);
}

TEST_F(ObjMgrTest, MovementReachesTheMovementData) {
    CreateWorld();
    Bytes b;
    U8(b, 1);
    U64(b, kBeast);
    Move(b, 20.0f, 21.0f, 22.0f, 1.5f, MOVEFLAG_FORWARD);
    U8(b, 1);
    U64(b, kChest);  // not a unit: skipped
    Move(b, 5.0f, 5.0f, 5.0f, 0.0f);
    Send169(Message(2, b));
    auto* beast = static_cast<CGUnit_C*>(Obj(kBeast));
    EXPECT_FLOAT_EQ(beast->m_move.m_position.x, 20.0f);
    EXPECT_FLOAT_EQ(beast->GetFacing(), 1.5f);
    EXPECT_EQ(beast->m_move.m_moveFlags & MOVEFLAG_FORWARD, uint32_t(MOVEFLAG_FORWARD));
    EXPECT_TRUE(beast->m_move.IsInMoversList());
    EXPECT_FLOAT_EQ(Obj(kChest)->GetPosition().x, 10.0f);
    // The unit this client moves itself keeps its own movement: its block is
    // read and dropped, and the block after it still applies.
    CGUnit_C::m_activeMover = kBeast;
    Bytes own;
    U8(own, 1);
    U64(own, kBeast);
    Move(own, 40.0f, 41.0f, 42.0f, 0.5f);
    U8(own, 0);
    U64(own, kBeast);
    Values(own, {{kHealth, 33}});
    Send169(Message(2, own));
    CGUnit_C::m_activeMover = 0;
    EXPECT_FLOAT_EQ(beast->m_move.m_position.x, 20.0f);
    EXPECT_EQ(beast->GetUnitField(UNIT_FIELD_HEALTH), 33u);
}

TEST_F(ObjMgrTest, OutOfRangeComesBackAndDestroy) {
    CreateWorld();
    static std::vector<std::string> said;
    said.clear();
    SysMsgEnable(1);
    SysMsgSetMinDisplayLevel(SYSMSG_INFO);
    SysMsgSetFilter(SYSMSG_CAT_ALL);
    SysMsgSetCallback([](const char* text, SYSMSG_TYPE) { said.push_back(text); });
    Bytes b;
    U8(b, 3);
    U32(b, 3);
    U64(b, kBeast);
    U64(b, kPlayer);  // never the active player
    U64(b, kRing);
    Send169(Message(1, b));
    EXPECT_EQ(said, (std::vector<std::string>{"Forgetting unit", "Forgetting item"}));
    EXPECT_EQ(Obj(kBeast), nullptr);
    EXPECT_TRUE(ClntObjMgrIsWaiting(kBeast));
    EXPECT_NE(Obj(kPlayer), nullptr);
    EXPECT_EQ(ClntObjMgrWaitingCount(), 2u);
    // First-pass objects leave range too, after the others; a message whose
    // first-pass flag is 0 leaves their blocks unapplied.
    constexpr uint64_t kBoat = 0x6000000000000021ull, kCart = 0x8000000000000022ull;
    Bytes made;
    CreateBlock(made, kBoat, ID_ITEM, GuidFields(kBoat, 3, {{6 + ITEM_FIELD_STACK_COUNT, 1}}));
    CreateBlock(made, kCart, ID_ITEM, GuidFields(kCart, 3));
    Send169(Message(2, made, 1));
    ASSERT_NE(Obj(kBoat), nullptr);
    Bytes ignored;
    U8(ignored, 0);
    U64(ignored, kBoat);
    Values(ignored, {{6 + ITEM_FIELD_STACK_COUNT, 5}});
    Send169(Message(1, ignored, 0));
    EXPECT_EQ(static_cast<CGItem_C*>(Obj(kBoat))->GetStackCount(), 1u);
    Bytes gone;
    U8(gone, 3);
    U32(gone, 2);
    U64(gone, kBoat);
    U64(gone, kCart);
    Send169(Message(1, gone));
    EXPECT_EQ(Obj(kBoat), nullptr);
    EXPECT_TRUE(ClntObjMgrIsWaiting(kBoat));
    EXPECT_TRUE(ClntObjMgrIsWaiting(kCart));
    // A near-objects block brings the creature back, saying so; PostReenable
    // follows the pass.
    said.clear();
    Bytes n;
    U8(n, 4);
    U32(n, 1);
    U64(n, kBeast);
    Send169(Message(1, n));
    SysMsgSetCallback(nullptr);
    SysMsgEnable(0);
    EXPECT_EQ(std::count(said.begin(), said.end(), std::string("Remembering unit")), 1);
    CGObject_C* beast = Obj(kBeast);
    ASSERT_NE(beast, nullptr);
    EXPECT_FALSE(beast->IsDisabled());
    EXPECT_FALSE(beast->IsInReenable());
    // Destroy: the ring waits and goes; the active player stays.
    Destroy(kRing);
    EXPECT_FALSE(ClntObjMgrIsWaiting(kRing));
    Destroy(kPlayer);
    EXPECT_NE(Obj(kPlayer), nullptr);
    Destroy(kBeast);
    EXPECT_EQ(Obj(kBeast), nullptr);
    Destroy(kBoat);
    Destroy(kCart);
    EXPECT_EQ(ClntObjMgrWaitingCount(), 0u);
    // A locked object only becomes disable pending.
    ClntObjMgrLockObject(kChest);
    Destroy(kChest);
    EXPECT_NE(Obj(kChest), nullptr);
    ClntObjMgrUnlockObject(kChest);
    EXPECT_EQ(Obj(kChest), nullptr);
    EXPECT_TRUE(ClntObjMgrIsWaiting(kChest));
}

TEST_F(ObjMgrTest, ActivePlayerRules) {
    GameUIRecorder ui;
    Bytes b;
    // Create flag 1 on a creature makes no active player.
    CreateBlock(b, kBeast, ID_UNIT, GuidFields(kBeast, 9), 1);
    Send169(Message(1, b));
    EXPECT_EQ(ClntObjMgrGetActivePlayer(), 0u);
    Bytes p;
    CreateBlock(p, kPlayer, ID_PLAYER, GuidFields(kPlayer, 25), 1);
    Send169(Message(1, p));
    EXPECT_EQ(ClntObjMgrGetActivePlayer(), kPlayer);
    // The party gives up the new active player once, when it became active.
    EXPECT_EQ(ui.Matching("partyRemoveActive"), std::vector<std::string>{"partyRemoveActive 101"});
    // A second player with flag 1 while there is one: an ordinary player.
    Bytes q;
    CreateBlock(q, 0x202, ID_PLAYER, GuidFields(0x202, 25), 1);
    Send169(Message(1, q));
    EXPECT_EQ(ClntObjMgrGetActivePlayer(), kPlayer);
    auto* other = static_cast<CGPlayer_C*>(Obj(0x202));
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(other->IsActivePlayer());
    EXPECT_EQ(other->m_inventory.slotCount, 23u);
    EXPECT_EQ(other->GetPlayerField(PLAYER_FIELD_PACK_SLOT_1), 0u);
    EXPECT_EQ(ui.Matching("partyRemoveActive").size(), 1u);
}

// The active player's record comes from the general heap: a player that
// waits is not freed for it.
TEST_F(ObjMgrTest, TheActivePlayerFreesNoWaitingPlayer) {
    constexpr uint64_t kOther = 0x303;
    Bytes b;
    CreateBlock(b, kOther, ID_PLAYER, GuidFields(kOther, 25));
    Send169(Message(1, b));
    Bytes gone;
    U8(gone, 3);
    U32(gone, 1);
    U64(gone, kOther);
    Send169(Message(1, gone));
    ASSERT_TRUE(ClntObjMgrIsWaiting(kOther));
    Bytes p;
    CreateBlock(p, kPlayer, ID_PLAYER, GuidFields(kPlayer, 25), 1);
    Send169(Message(1, p));
    ASSERT_EQ(ClntObjMgrGetActivePlayer(), kPlayer);
    EXPECT_TRUE(ClntObjMgrIsWaiting(kOther));
}

TEST_F(ObjMgrTest, EveryMaskBitConsumesAWord) {
    CreateWorld();
    // A bit beyond the game object's 22 words, then health of the creature:
    // the following block must still read where it starts.
    Bytes b;
    U8(b, 0);
    U64(b, kChest);
    Values(b, {{6 + GAMEOBJECT_STATE, 1}, {60, 0xDEAD}});
    U8(b, 0);
    U64(b, kBeast);
    Values(b, {{kHealth, 33}});
    const uint32_t refused = ClntObjMgrRefusedMessages();  // counts for the whole process
    Send169(Message(2, b));
    EXPECT_EQ(static_cast<CGGameObject_C*>(Obj(kChest))->m_block[GAMEOBJECT_STATE], 1u);
    EXPECT_EQ(static_cast<CGUnit_C*>(Obj(kBeast))->GetUnitField(UNIT_FIELD_HEALTH), 33u);
    EXPECT_EQ(ClntObjMgrRefusedMessages(), refused);
}

// The type word keeps the object's own type mask, whatever an update sends
// for it and whether or not the mask names it.
TEST_F(ObjMgrTest, UpdatesKeepTheTypeWord) {
    CreateWorld();
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, uint32_t>> fields;
        uint32_t health;
    };
    const Case cases[] = {
        {"type word sent with health", {{OBJECT_FIELD_TYPE, 0x7F}, {kHealth, 31}}, 31},
        {"type word sent alone", {{OBJECT_FIELD_TYPE, 0}}, 31},
        {"type word not named", {{kHealth, 32}}, 32},
    };
    for (const Case& c : cases) {
        Bytes b;
        U8(b, 0);
        U64(b, kBeast);
        Values(b, c.fields);
        Send169(Message(1, b));
        auto* beast = static_cast<CGUnit_C*>(Obj(kBeast));
        ASSERT_NE(beast, nullptr) << c.what;
        EXPECT_EQ(beast->GetFields()[OBJECT_FIELD_TYPE], 9u) << c.what;
        EXPECT_EQ(beast->GetUnitField(UNIT_FIELD_HEALTH), c.health) << c.what;
    }
}

// A locked object asked out of range waits as disable pending; a block of
// the server naming it before it is unlocked keeps it in range, each time.
TEST_F(ObjMgrTest, UpdateOfALockedObjectKeepsItInRange) {
    CreateWorld();
    struct Case {
        const char* what;
        bool updated;
        bool staysActive;
    };
    const Case cases[] = {
        {"updated while pending", true, true},
        {"updated while pending again", true, true},
        {"not updated", false, false},
    };
    for (const Case& c : cases) {
        ClntObjMgrLockObject(kChest);
        Destroy(kChest);
        ASSERT_NE(Obj(kChest), nullptr) << c.what;
        EXPECT_TRUE(Obj(kChest)->IsDisablePending()) << c.what;
        if (c.updated) {
            Bytes b;
            U8(b, 0);
            U64(b, kChest);
            Values(b, {{6 + GAMEOBJECT_STATE, 1}});
            Send169(Message(1, b));
            EXPECT_FALSE(Obj(kChest)->IsDisablePending()) << c.what;
        }
        ClntObjMgrUnlockObject(kChest);
        EXPECT_EQ(Obj(kChest) != nullptr, c.staysActive) << c.what;
        EXPECT_EQ(ClntObjMgrIsWaiting(kChest), !c.staysActive) << c.what;
    }
}

TEST_F(ObjMgrTest, MalformedMessagesChangeNothing) {
    CreateWorld();
    auto values = [](uint64_t guid, uint32_t health) {
        Bytes b;
        U8(b, 0);
        U64(b, guid);
        Values(b, {{kHealth, health}});
        return b;
    };
    struct Case {
        const char* name;
        Bytes message;
    };
    std::vector<Case> cases;
    {
        Bytes b = values(kBeast, 1);
        U8(b, 9);  // unknown block type after a good block
        cases.push_back({"unknown block type", Message(2, b)});
    }
    {
        Bytes b = values(kBeast, 1);
        b[9] = 28;  // mask count above 27
        cases.push_back({"mask count", Message(1, b)});
    }
    {
        Bytes b;
        CreateBlock(b, 0x999, 9, GuidFields(0x999, 9));  // type id outside 1-7
        cases.push_back({"type id", Message(1, b)});
    }
    {
        Bytes b = values(kBeast, 1);
        cases.push_back({"count above bytes", Message(5, b)});
    }
    {
        Bytes b = values(kBeast, 1);
        b.resize(b.size() - 2);  // cut-off value
        cases.push_back({"cut-off values", Message(1, b)});
    }
    {
        Bytes b = values(kBeast, 1);
        U8(b, 3);
        U32(b, 1);
        U64(b, kBeast);  // out-of-range block not first
        cases.push_back({"late out of range", Message(2, b)});
    }
    {
        Bytes b;
        U8(b, 4);
        U32(b, 0);  // an empty near-objects block
        cases.push_back({"empty list", Message(1, b)});
    }
    {
        Bytes b;
        U8(b, 3);
        U32(b, 0x40000000);  // more GUIDs than bytes
        U64(b, kBeast);
        cases.push_back({"huge list", Message(1, b)});
    }
    {
        Bytes b;
        U8(b, 1);
        U64(b, kBeast);
        Move(b, 1, 1, 1, 1, MOVEFLAG_SPLINE);
        U32(b, 0);
        U32(b, 0);
        U32(b, 0);
        U32(b, 0xFFFFFFF);  // spline points beyond the message
        cases.push_back({"spline count", Message(1, b)});
    }
    {
        Bytes b;
        CreateBlock(b, 0, ID_UNIT, GuidFields(0, 9));  // no object has GUID 0
        cases.push_back({"GUID 0", Message(1, b)});
    }
    uint32_t refused = ClntObjMgrRefusedMessages();
    for (const Case& c : cases) {
        Send169(c.message);
        EXPECT_EQ(ClntObjMgrRefusedMessages(), ++refused) << c.name;
        EXPECT_EQ(static_cast<CGUnit_C*>(Obj(kBeast))->GetUnitField(UNIT_FIELD_HEALTH), 40u) << c.name;
        EXPECT_FLOAT_EQ(Obj(kBeast)->GetPosition().x, 9.0f) << c.name;
        EXPECT_EQ(ClntObjMgrActiveCount(), 4u) << c.name;
    }
    // Blocks naming unknown GUIDs are skipped; the rest of the message applies.
    Bytes b = values(0x12345, 5);
    Bytes more = values(kBeast, 7);
    b.insert(b.end(), more.begin(), more.end());
    Send169(Message(2, b));
    EXPECT_EQ(static_cast<CGUnit_C*>(Obj(kBeast))->GetUnitField(UNIT_FIELD_HEALTH), 7u);
}

TEST_F(ObjMgrTest, CompressedUpdateChecksItsSizes) {
    Bytes body;
    CreateBlock(body, kBeast, ID_UNIT, GuidFields(kBeast, 9, {{kHealth, 40}}));
    Bytes plain = Message(1, body);
    Bytes packed(plain.size() + 64);
    uint32_t packedSize = uint32_t(packed.size());
    ASSERT_EQ(zlib_compress(packed.data(), &packedSize, plain.data(), uint32_t(plain.size()), 6), 0);
    packed.resize(packedSize);
    auto send = [&](uint32_t declared) {
        Bytes m;
        U32(m, declared);
        m.insert(m.end(), packed.begin(), packed.end());
        CDataStore store(m.data(), uint32_t(m.size()));
        ObjectCompressedUpdateHandler(nullptr, 500, 5000, &store);
    };
    uint32_t refused = ClntObjMgrRefusedMessages();
    send(uint32_t(plain.size()) + 1);  // inflates to less than declared
    send(OBJ_UPDATE_MAX_INFLATED + 1);
    send(packedSize * OBJ_UPDATE_MAX_RATIO + 1);
    EXPECT_EQ(ClntObjMgrRefusedMessages(), refused + 3);
    EXPECT_EQ(Obj(kBeast), nullptr);
    send(uint32_t(plain.size()));
    ASSERT_NE(Obj(kBeast), nullptr);
    EXPECT_EQ(static_cast<CGUnit_C*>(Obj(kBeast))->GetUnitField(UNIT_FIELD_HEALTH), 40u);
}

// A change of OBJECT_FIELD_SCALE_X starts the render scale's ease from the
// field's previous value; the creation's own scale starts none. An ease
// that began more than its 2000 ms ago ends at the new scale; one that has
// not begun yet leaves the render scale alone.
TEST_F(ObjMgrTest, AScaleChangeEasesTheRenderScaleFromItsPreviousValue) {
    CGObject_C::Initialize();
    CreateWorld();
    CGObject_C* ring = Obj(kRing);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->m_scaleChangeTime, 0u);
    EXPECT_FLOAT_EQ(ring->m_renderScale, 1.0f);
    for (const float scale : {2.0f, 3.0f}) {
        Bytes b;
        U8(b, 0);
        U64(b, kRing);
        uint32_t bits;
        std::memcpy(&bits, &scale, 4);
        Values(b, {{OBJECT_FIELD_SCALE_X, bits}});
        Send169(Message(1, b));
    }
    EXPECT_NE(ring->m_scaleChangeTime, 0u);
    EXPECT_FLOAT_EQ(ring->m_scaleChangeFrom, 2.0f);
    EXPECT_FLOAT_EQ(ring->m_renderScale, 1.0f);

    ring->m_scaleChangeTime = OsGetAsyncTimeMsPrecise() + 100000u;
    ring->PreAnimate(1u, 0, 0);
    EXPECT_FLOAT_EQ(ring->m_renderScale, 1.0f);
    EXPECT_NE(ring->m_scaleChangeTime, 0u);

    // A quarter of the way in, the ease follows half a cosine wave: slower
    // than a straight line at first. The clock is read around the step, so
    // the bounds hold however late the step runs.
    auto eased = [](uint32_t ms) { return 0.5f - 0.5f * std::cos(float(ms) / 2000.0f * 3.14159265f); };
    const uint32_t start = OsGetAsyncTimeMsPrecise() - 500u;
    ring->m_scaleChangeTime = start;
    ring->m_scaleChangeFrom = 2.0f;
    ring->PreAnimate(3u, 0, 0);
    const uint32_t latest = OsGetAsyncTimeMsPrecise() - start;
    ASSERT_LT(latest, 2000u);
    EXPECT_GE(ring->m_renderScale, 2.0f + eased(500) - 1e-4f);
    EXPECT_LE(ring->m_renderScale, 2.0f + eased(latest) + 1e-4f);
    ring->m_scaleChangeTime = OsGetAsyncTimeMsPrecise() - 2001u;
    ring->PreAnimate(2u, 0, 0);
    EXPECT_FLOAT_EQ(ring->m_renderScale, 3.0f);
    EXPECT_EQ(ring->m_scaleChangeTime, 0u);
    CGObject_C::Shutdown();
    CVar::Destroy();  // the selection-circle settings; the suite registers no other
}

TEST_F(ObjMgrTest, LookupGuardDuringAnUpdate) {
    CreateWorld();
    // Two first-pass items.
    constexpr uint64_t kFirstA = 0x6000000000000011ull, kFirstB = 0x8000000000000012ull;
    Bytes firstPass;
    CreateBlock(firstPass, kFirstA, ID_ITEM, GuidFields(kFirstA, 3));
    CreateBlock(firstPass, kFirstB, ID_ITEM, GuidFields(kFirstB, 3));
    Send169(Message(2, firstPass, 1));  // applied in the first pass
    static std::vector<std::string> s_console;
    s_console.clear();
    ConsoleSetOutput([](const char* text, COLOR_T) { s_console.push_back(text); });
    // First-pass objects: 6 or 8 in the top four bits of the high word.
    const struct {
        uint64_t guid;
        bool firstPass;
    } kinds[] = {{0x6000000000000001ull, true},  {0x8000000000000002ull, true},  {0x6FFFFFFF00000003ull, true},
                 {0x7000000000000004ull, false}, {0x9000000000000005ull, false}, {0x0000000060000006ull, false},
                 {kBeast, false},                {kRing, false}};
    s_curMgr->updatingGuid = kBeast;
    for (const auto& k : kinds) {
        EXPECT_EQ(ClntObjMgrIsFirstPass(k.guid), k.firstPass) << std::hex << k.guid;
        if (k.firstPass) {
            // Reached from an ordinary object's block: looked up, not refused.
            EXPECT_EQ(ClntObjMgrObjectPtr(k.guid, "objects/gameobj/Caller.cpp", 1), nullptr);
        }
    }
    EXPECT_TRUE(s_console.empty());
    const int line = __LINE__ + 1;
    EXPECT_EQ(ClntObjMgrObjectPtr(kChest, "objects/gameobj/Caller.cpp", line), nullptr);  // refused, no crash
    EXPECT_EQ(s_console, (std::vector<std::string>{"Illegal client GUID derefence at objects/gameobj/Caller.cpp:" +
                                                   std::to_string(line) + "!"}));
    EXPECT_EQ(ClntObjMgrObjectPtr(kPlayer, "objects/unit/Other.cpp", 7), nullptr);
    EXPECT_EQ(s_console.size(), 1u) << "one report a run";
    // From an ordinary object's block the first-pass objects are reached;
    // from a first-pass object's block only that object is.
    EXPECT_NE(ClntObjMgrObjectPtr(kFirstA, "objects/gameobj/Caller.cpp", 2), nullptr);
    s_curMgr->updatingGuid = kFirstA;
    EXPECT_NE(ClntObjMgrObjectPtr(kFirstA, "objects/gameobj/Caller.cpp", 3), nullptr);
    EXPECT_EQ(ClntObjMgrObjectPtr(kFirstB, "objects/gameobj/Caller.cpp", 4), nullptr);
    EXPECT_EQ(ClntObjMgrObjectPtr(kBeast, "objects/gameobj/Caller.cpp", 5), nullptr);
    s_curMgr->updatingGuid = kBeast;
    ConsoleSetOutput(nullptr);
    EXPECT_EQ(Obj(0), nullptr);
    EXPECT_NE(Obj(kBeast), nullptr);
    s_curMgr->updatingGuid = 0;
    EXPECT_NE(Obj(kChest), nullptr);
}

// Many units in the index, which grows as they come and closes its gaps as
// every third leaves range: each values block still changes its own unit's
// words and reaches its handlers, an object's own handler among the type's;
// the units that left come back with their values.
TEST_F(ObjMgrTest, ValuesReachTheirUnitsAfterTheIndexGrowsAndShrinks) {
    constexpr uint32_t kUnits = 250;  // the index half full
    constexpr uint32_t kLevel = 6 + UNIT_FIELD_LEVEL;
    constexpr uint32_t kFlags = 6 + UNIT_FIELD_FLAGS;
    auto guid = [](uint32_t i) { return 0xF130000000000000ull | (0x2000u + 7u * i); };
    Bytes b;
    for (uint32_t i = 0; i < kUnits; ++i) {
        CreateBlock(b, guid(i), ID_UNIT, GuidFields(guid(i), 9, {{kHealth, 100 + i}, {kLevel, 1}}));
    }
    Send169(Message(kUnits, b));
    ASSERT_EQ(ClntObjMgrActiveCount(), kUnits);
    for (uint32_t i = 0; i < kUnits; i += 3) {
        ClntObjMgrObjectOutOfRange(guid(i));
    }
    ClntObjMgrSetTypeMirrorHandler(ID_UNIT, 4 * UNIT_FIELD_HEALTH, 4, RecordHandler, nullptr, HANDLER_PRIORITY_LOW);
    ClntObjMgrSetTypeMirrorHandler(ID_UNIT, 4 * UNIT_FIELD_FLAGS, 4, RecordHandler, nullptr, HANDLER_PRIORITY_LOW);
    ClntObjMgrSetObjMirrorHandler(guid(4), ID_UNIT, 4 * UNIT_FIELD_LEVEL, 4, RecordHandler, nullptr,
                                  HANDLER_PRIORITY_LOW);
    // Unit 5's health is named with the value it has: no call for it, but
    // one for its flags.
    auto health = [](uint32_t i) { return i == 5 ? 100 + i : 500 + i; };
    Bytes v;
    std::vector<HandlerCall> expected;
    for (uint32_t i = 0; i < kUnits; ++i) {
        U8(v, 0);
        U64(v, guid(i));
        Values(v, {{kHealth, health(i)}, {kLevel, 2}, {kFlags, 7 + i}});
        if (i != 5) {
            expected.push_back({guid(i), 4 * UNIT_FIELD_HEALTH, 100 + i});
        }
        if (i == 4) {
            expected.push_back({guid(i), 4 * UNIT_FIELD_LEVEL, 1});
        }
        expected.push_back({guid(i), 4 * UNIT_FIELD_FLAGS, 0});
    }
    Send169(Message(kUnits, v));
    for (uint32_t i = 0; i < kUnits; ++i) {
        auto* unit = static_cast<CGUnit_C*>(Obj(guid(i)));
        ASSERT_NE(unit, nullptr) << i;
        EXPECT_EQ(unit->GetUnitField(UNIT_FIELD_HEALTH), health(i)) << i;
        EXPECT_EQ(unit->GetUnitField(UNIT_FIELD_LEVEL), 2u) << i;
        EXPECT_EQ(unit->GetUnitField(UNIT_FIELD_FLAGS), 7 + i) << i;
    }
    ASSERT_EQ(s_calls.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(s_calls[k].guid, expected[k].guid) << k;
        EXPECT_EQ(s_calls[k].offset, expected[k].offset) << k;
        EXPECT_EQ(s_calls[k].previous, expected[k].previous) << k;
    }
    ClntObjMgrUnsetObjMirrorHandler(guid(4), ID_UNIT, 4 * UNIT_FIELD_LEVEL, RecordHandler, nullptr);
    ClntObjMgrUnsetTypeMirrorHandler(ID_UNIT, 4 * UNIT_FIELD_HEALTH, RecordHandler, nullptr);
    ClntObjMgrUnsetTypeMirrorHandler(ID_UNIT, 4 * UNIT_FIELD_FLAGS, RecordHandler, nullptr);
}

// Units named more than once in one message, an ordinary unit beside a
// twin whose handler of its own (on a word no block names) sends it down
// the general walk. Between a unit's blocks, objects that come back from
// range grow the index. Each ordinary unit's health handler is called as
// its twin's is, with the same previous values, and both end with the last
// value.
TEST_F(ObjMgrTest, AnObjectNamedAgainInAMessageIsHandledAsTheGeneralWalkHandlesIt) {
    constexpr uint32_t kBack = 40;  // of each kind: more than the index holds in all
    const std::vector<std::vector<uint32_t>> kHealths = {
        {500, 500},
        {500, 700, 700},
        {500, 100},
        {100, 500},
        {600, 600, 600, 600, 600, 600, 600, 600, 600},
    };
    auto unit = [](size_t c, bool twin) { return 0xF130000000000000ull | (0x3000u + 2u * uint32_t(c) + twin); };
    auto item = [](uint32_t i) { return 0x4000000000000000ull | (0xA000u + i); };
    auto comer = [](uint32_t i) { return 0xF130000000000000ull | (0x7000u + i); };
    Bytes b;
    for (size_t c = 0; c < kHealths.size(); ++c) {
        for (bool twin : {false, true}) {
            CreateBlock(b, unit(c, twin), ID_UNIT, GuidFields(unit(c, twin), 9, {{kHealth, 100}}));
        }
    }
    for (uint32_t i = 0; i < kBack; ++i) {
        CreateBlock(b, item(i), ID_ITEM, GuidFields(item(i), 3));
    }
    Send169(Message(uint32_t(2 * kHealths.size() + kBack), b));
    // Items and units wait apart (a new unit frees only a waiting unit), so
    // that more objects come back than were ever active at once.
    for (uint32_t i = 0; i < kBack; ++i) {
        ClntObjMgrObjectOutOfRange(item(i));
    }
    b.clear();
    for (uint32_t i = 0; i < kBack; ++i) {
        CreateBlock(b, comer(i), ID_UNIT, GuidFields(comer(i), 9));
    }
    Send169(Message(kBack, b));
    for (uint32_t i = 0; i < kBack; ++i) {
        ClntObjMgrObjectOutOfRange(comer(i));
    }
    ClntObjMgrSetTypeMirrorHandler(ID_UNIT, 4 * UNIT_FIELD_HEALTH, 4, RecordHandler, nullptr, HANDLER_PRIORITY_LOW);
    for (size_t c = 0; c < kHealths.size(); ++c) {
        ClntObjMgrSetObjMirrorHandler(unit(c, true), ID_UNIT, 4 * UNIT_FIELD_FLAGS, 4, RecordHandler, nullptr,
                                      HANDLER_PRIORITY_LOW);
    }
    Bytes v;
    uint32_t blocks = 0;
    for (size_t round = 0; round < 9; ++round) {
        for (size_t c = 0; c < kHealths.size(); ++c) {
            for (bool twin : {false, true}) {
                if (round < kHealths[c].size()) {
                    U8(v, 0);
                    U64(v, unit(c, twin));
                    Values(v, {{kHealth, kHealths[c][round]}});
                    ++blocks;
                }
            }
        }
        if (round == 0) {
            for (uint32_t i = 0; i < kBack; ++i) {
                for (uint64_t guid : {item(i), comer(i)}) {
                    U8(v, 0);
                    U64(v, guid);
                    Values(v, {});
                    ++blocks;
                }
            }
        }
    }
    Send169(Message(blocks, v));
    ASSERT_EQ(ClntObjMgrActiveCount(), 2 * kHealths.size() + 2 * kBack);
    for (size_t c = 0; c < kHealths.size(); ++c) {
        std::vector<uint32_t> previous[2];
        for (const HandlerCall& call : s_calls) {
            for (bool twin : {false, true}) {
                if (call.guid == unit(c, twin)) {
                    EXPECT_EQ(call.offset, 4 * UNIT_FIELD_HEALTH);
                    previous[twin].push_back(call.previous);
                }
            }
        }
        EXPECT_EQ(previous[0], previous[1]) << "case " << c;
        for (bool twin : {false, true}) {
            auto* u = static_cast<CGUnit_C*>(Obj(unit(c, twin)));
            ASSERT_NE(u, nullptr);
            EXPECT_EQ(u->GetUnitField(UNIT_FIELD_HEALTH), kHealths[c].back()) << "case " << c;
        }
        ClntObjMgrUnsetObjMirrorHandler(unit(c, true), ID_UNIT, 4 * UNIT_FIELD_FLAGS, RecordHandler, nullptr);
    }
    ClntObjMgrUnsetTypeMirrorHandler(ID_UNIT, 4 * UNIT_FIELD_HEALTH, RecordHandler, nullptr);
}

// A message of more blocks than the object passes take without looking
// ahead: creations, values of ordinary and first-pass units (some named
// twice, one unit with a handler of its own), movement, values for a GUID
// nobody knows and new items between them. Every block is applied, and each
// unit's watched word is reported once with its previous value.
TEST_F(ObjMgrTest, ACrowdMessageAppliesEveryBlock) {
    constexpr uint32_t kUnits = 1300;
    constexpr uint32_t kFlags = 6 + UNIT_FIELD_FLAGS;
    auto guid = [](uint32_t i) {
        // Every eleventh unit is applied in the first pass.
        return (i % 11 == 0 ? 0x6000000000000000ull : 0xF130000000000000ull) | (0x10000u + 13u * i);
    };
    auto item = [](uint32_t i) { return 0x4000000000000000ull | (0x900000u + i); };
    Bytes b;
    for (uint32_t i = 0; i < kUnits; ++i) {
        CreateBlock(b, guid(i), ID_UNIT, GuidFields(guid(i), 9, {{kHealth, 100 + i}}), 0, float(i));
    }
    Send169(Message(kUnits, b, 1));
    ASSERT_EQ(ClntObjMgrActiveCount(), kUnits);
    ClntObjMgrSetTypeMirrorHandler(ID_UNIT, 4 * UNIT_FIELD_HEALTH, 4, RecordHandler, nullptr, HANDLER_PRIORITY_LOW);
    ClntObjMgrSetObjMirrorHandler(guid(500), ID_UNIT, 4 * UNIT_FIELD_FLAGS, 4, RecordHandler, nullptr,
                                  HANDLER_PRIORITY_LOW);
    Bytes v;
    uint32_t blocks = 0;
    uint32_t items = 0;
    auto twice = [](uint32_t i) { return i % 97 == 3; };
    for (uint32_t i = 0; i < kUnits; ++i) {
        U8(v, 0);
        U64(v, guid(i));
        Values(v, {{kHealth, 500 + i}, {kFlags, 7 + i}});
        ++blocks;
        if (i % 5 == 0) {
            U8(v, 1);
            U64(v, guid(i));
            Move(v, float(i), 40.0f, 1.0f, 0.25f);
            ++blocks;
        }
        if (i % 50 == 7) {
            U8(v, 0);
            U64(v, 0xF130000000FFFF00ull | i);  // nobody's
            Values(v, {{kHealth, 1}});
            ++blocks;
        }
        if (i % 100 == 9) {
            CreateBlock(v, item(items), ID_ITEM, GuidFields(item(items), 3, {{6 + ITEM_FIELD_STACK_COUNT, 4}}));
            ++items;
            ++blocks;
        }
        if (i >= 8 && twice(i - 8)) {
            U8(v, 0);
            U64(v, guid(i - 8));
            Values(v, {{kHealth, 900 + i - 8}});
            ++blocks;
        }
    }
    Send169(Message(blocks, v, 1));
    EXPECT_EQ(ClntObjMgrActiveCount(), kUnits + items);
    std::vector<uint32_t> healthCalls(kUnits, 0);
    uint32_t flagCalls = 0;
    for (const HandlerCall& call : s_calls) {
        if (call.offset == 4 * UNIT_FIELD_FLAGS) {
            EXPECT_EQ(call.guid, guid(500));
            EXPECT_EQ(call.previous, 0u);
            ++flagCalls;
            continue;
        }
        const uint32_t i = uint32_t(call.guid & 0xFFFFFFu) - 0x10000u;
        ASSERT_EQ(i % 13, 0u);
        ASSERT_LT(i / 13, kUnits);
        if (!twice(i / 13)) {
            EXPECT_EQ(call.previous, 100 + i / 13) << i / 13;
        }
        ++healthCalls[i / 13];
    }
    EXPECT_EQ(flagCalls, 1u);
    for (uint32_t i = 0; i < kUnits; ++i) {
        auto* unit = static_cast<CGUnit_C*>(Obj(guid(i)));
        ASSERT_NE(unit, nullptr) << i;
        EXPECT_EQ(unit->GetUnitField(UNIT_FIELD_HEALTH), twice(i) ? 900 + i : 500 + i) << i;
        EXPECT_EQ(unit->GetUnitField(UNIT_FIELD_FLAGS), 7 + i) << i;
        EXPECT_FLOAT_EQ(unit->m_move.m_position.y, i % 5 == 0 ? 40.0f : 2.0f) << i;
        if (!twice(i)) {
            EXPECT_EQ(healthCalls[i], 1u) << i;
        } else {
            EXPECT_GE(healthCalls[i], 1u) << i;
        }
    }
    for (uint32_t k = 0; k < items; ++k) {
        auto* ring = static_cast<CGItem_C*>(Obj(item(k)));
        ASSERT_NE(ring, nullptr) << k;
        EXPECT_EQ(ring->m_block[ITEM_FIELD_STACK_COUNT], 4u);
        EXPECT_TRUE(ring->IsPostInited());
    }
    ClntObjMgrUnsetObjMirrorHandler(guid(500), ID_UNIT, 4 * UNIT_FIELD_FLAGS, RecordHandler, nullptr);
    ClntObjMgrUnsetTypeMirrorHandler(ID_UNIT, 4 * UNIT_FIELD_HEALTH, RecordHandler, nullptr);
}

// The index with GUIDs of three kinds that share their low words, so that
// each low word's GUIDs meet at one home slot and probe past each other:
// an empty index finds nothing, the index grows one creation at a time and
// finds every object, and after objects of each kind leave range (those
// placed first in a run among them) the ones placed after them in the same
// run are still found, GUID 0 and a GUID of a fourth kind never are, and a
// second growth finds all that stayed and the new ones.
TEST_F(ObjMgrTest, IndexKeepsGuidsThatShareALowWordReachable) {
    constexpr uint32_t kLows = 70;
    auto guid = [](uint32_t kind, uint32_t low) { return (uint64_t(0x40000000u + kind) << 32) | (0x3100u + low); };
    auto create = [&](uint32_t kind, uint32_t low) {
        Bytes b;
        CreateBlock(b, guid(kind, low), ID_ITEM, GuidFields(guid(kind, low), 3));
        Send169(Message(1, b));
    };
    for (uint32_t low = 0; low < kLows; ++low) {
        EXPECT_EQ(Obj(guid(0, low)), nullptr);
    }
    EXPECT_EQ(Obj(0), nullptr);
    for (uint32_t low = 0; low < kLows; ++low) {
        for (uint32_t kind = 0; kind < 3; ++kind) {
            create(kind, low);
        }
    }
    ASSERT_EQ(ClntObjMgrActiveCount(), 3 * kLows);
    // Which objects leave: by kind, every low word whose remainder by the
    // divisor is 0.
    struct Leaves {
        uint32_t kind;
        uint32_t divisor;
    };
    const Leaves leaves[] = {{0, 2}, {1, 3}, {2, 5}};
    auto left = [&](uint32_t kind, uint32_t low) {
        for (const Leaves& l : leaves) {
            if (l.kind == kind && low % l.divisor == 0) {
                return true;
            }
        }
        return false;
    };
    auto expectFound = [&](uint32_t kinds, bool afterLeaving) {
        for (uint32_t low = 0; low < kLows; ++low) {
            for (uint32_t kind = 0; kind < kinds; ++kind) {
                CGObject_C* object = Obj(guid(kind, low));
                if (afterLeaving && kind < 3 && left(kind, low)) {
                    EXPECT_EQ(object, nullptr) << kind << " " << low;
                } else {
                    ASSERT_NE(object, nullptr) << kind << " " << low;
                    EXPECT_EQ(object->GetGUID(), guid(kind, low));
                }
            }
            EXPECT_EQ(Obj(guid(kinds, low)), nullptr) << low;
        }
        EXPECT_EQ(Obj(0), nullptr);
    };
    expectFound(3, false);
    for (const Leaves& l : leaves) {
        for (uint32_t low = 0; low < kLows; low += l.divisor) {
            ClntObjMgrObjectOutOfRange(guid(l.kind, low));
        }
    }
    expectFound(3, true);
    for (uint32_t low = 0; low < kLows; ++low) {
        create(3, low);
        create(4, low);
    }
    expectFound(5, true);
}

// A message that makes many units while the index holds some already: the
// index makes room for all of them before the first is made, and the units
// it held (two of them changed by the same message, before and after the
// new ones) are found with their values among the new ones.
TEST_F(ObjMgrTest, UnitsHeldBeforeALargeCreationAreFoundAfterIt) {
    constexpr uint32_t kHeld = 40;
    constexpr uint32_t kMade = 400;
    auto guid = [](uint32_t i) { return 0xF130000000000000ull | (0x5000u + 11u * i); };
    Bytes b;
    for (uint32_t i = 0; i < kHeld; ++i) {
        CreateBlock(b, guid(i), ID_UNIT, GuidFields(guid(i), 9, {{kHealth, 100 + i}}));
    }
    Send169(Message(kHeld, b));
    ASSERT_EQ(ClntObjMgrActiveCount(), kHeld);
    Bytes m;
    U8(m, 0);
    U64(m, guid(0));
    Values(m, {{kHealth, 7}});
    for (uint32_t i = kHeld; i < kHeld + kMade; ++i) {
        CreateBlock(m, guid(i), ID_UNIT, GuidFields(guid(i), 9, {{kHealth, 100 + i}}));
    }
    U8(m, 0);
    U64(m, guid(1));
    Values(m, {{kHealth, 8}});
    Send169(Message(kMade + 2, m));
    EXPECT_EQ(ClntObjMgrActiveCount(), kHeld + kMade);
    for (uint32_t i = 0; i < kHeld + kMade; ++i) {
        auto* unit = static_cast<CGUnit_C*>(Obj(guid(i)));
        ASSERT_NE(unit, nullptr) << i;
        EXPECT_EQ(unit->GetUnitField(UNIT_FIELD_HEALTH), i == 0 ? 7u : i == 1 ? 8u : 100 + i) << i;
        EXPECT_TRUE(unit->IsPostInited()) << i;
    }
}

// A world whose index outgrows a large page: items made, a third of them
// taken out of range (the entries after each one move up), a watched word
// changed on the rest, and then as many again made (the index grows once
// more). Every change reaches its own item and its handler with that item's
// previous value, and every item is found to the end.
TEST_F(ObjMgrTest, AWorldPastALargePageOfIndexKeepsEveryItem) {
    constexpr uint32_t kItems = 40000;
    constexpr uint32_t kStack = 6 + ITEM_FIELD_STACK_COUNT;
    auto guid = [](uint32_t i) { return 0x4000000000000000ull | uint32_t((i + 1) * 0x9E3779B1u); };
    auto make = [&](uint32_t from, uint32_t to) {
        Bytes b;
        for (uint32_t i = from; i < to; ++i) {
            CreateBlock(b, guid(i), ID_ITEM, GuidFields(guid(i), 3, {{kStack, i}}));
        }
        Send169(Message(to - from, b));
    };
    make(0, kItems);
    ASSERT_EQ(ClntObjMgrActiveCount(), kItems);
    for (uint32_t i = 0; i < kItems; i += 3) {
        ClntObjMgrObjectOutOfRange(guid(i));
    }
    ClntObjMgrSetTypeMirrorHandler(ID_ITEM, 4 * ITEM_FIELD_STACK_COUNT, 4, RecordHandler, nullptr,
                                   HANDLER_PRIORITY_LOW);
    Bytes v;
    uint32_t blocks = 0;
    for (uint32_t i = 0; i < kItems; ++i) {
        if (i % 3 != 0) {
            U8(v, 0);
            U64(v, guid(i));
            Values(v, {{kStack, kItems + i}});
            ++blocks;
        }
    }
    Send169(Message(blocks, v));
    ClntObjMgrUnsetTypeMirrorHandler(ID_ITEM, 4 * ITEM_FIELD_STACK_COUNT, RecordHandler, nullptr);
    ASSERT_EQ(s_calls.size(), blocks);
    for (uint32_t i = 0, k = 0; i < kItems; ++i) {
        if (i % 3 != 0) {
            EXPECT_EQ(s_calls[k].guid, guid(i)) << i;
            EXPECT_EQ(s_calls[k].previous, i) << i;
            ++k;
        }
    }
    make(kItems, 2 * kItems);
    EXPECT_EQ(ClntObjMgrActiveCount(), blocks + kItems);
    for (uint32_t i = 0; i < 2 * kItems; ++i) {
        CGObject_C* item = Obj(guid(i));
        if (i < kItems && i % 3 == 0) {
            EXPECT_EQ(item, nullptr) << i;
            continue;
        }
        ASSERT_NE(item, nullptr) << i;
        EXPECT_EQ(item->GetGUID(), guid(i)) << i;
        EXPECT_EQ(item->GetFields()[kStack], i < kItems ? kItems + i : i) << i;
    }
}

// Handlers of an object's own on a word of each of its blocks, for every
// kind of object (the lists are made at the first one): each is called for
// its word, and once the object leaves range and comes back none is left.
TEST_F(ObjMgrTest, OwnHandlersOfEveryKindOfObject) {
    struct Kind {
        uint64_t guid;
        uint8_t type;
        uint32_t mask;
        std::vector<std::pair<uint32_t, uint32_t>> words;  // (block, word in it)
    };
    // The last word of a block (below `below`) that keeps a previous value.
    auto last = [](uint32_t block, uint32_t below) {
        uint32_t word = below;
        while (word-- > 0 && BlockSavedIndex(block, word) < 0) {
        }
        return std::pair<uint32_t, uint32_t>{block, word};
    };
    const Kind kinds[] = {
        {0xF130000000000D01ull, ID_UNIT, 9, {last(ID_OBJECT, OBJECT_BLOCK_WORDS), {ID_UNIT, UNIT_FIELD_HEALTH}}},
        {0x0000000000000D02ull, ID_PLAYER, 25, {{ID_UNIT, UNIT_FIELD_LEVEL}, last(ID_PLAYER, PLAYER_REMOTE_WORDS)}},
        {0x4000000000000D03ull, ID_ITEM, 3, {last(ID_ITEM, ITEM_BLOCK_WORDS)}},
        {0x4000000000000D04ull, ID_CONTAINER, 7, {last(ID_ITEM, ITEM_BLOCK_WORDS), last(ID_CONTAINER, CONTAINER_BLOCK_WORDS)}},
        {0xF110000000000D05ull, ID_GAMEOBJECT, 33, {last(ID_GAMEOBJECT, GAMEOBJECT_BLOCK_WORDS)}},
        {0xF140000000000D06ull, ID_DYNAMICOBJECT, 65, {last(ID_OBJECT, OBJECT_BLOCK_WORDS)}},  // its own keep none
        {0xF150000000000D07ull, ID_CORPSE, 129, {last(ID_CORPSE, CORPSE_BLOCK_WORDS)}},
    };
    Bytes b;
    for (const Kind& k : kinds) {
        CreateBlock(b, k.guid, k.type, GuidFields(k.guid, k.mask));
    }
    Send169(Message(uint32_t(std::size(kinds)), b));
    ASSERT_EQ(ClntObjMgrActiveCount(), uint32_t(std::size(kinds)));
    for (const Kind& k : kinds) {
        CGObject_C* object = Obj(k.guid);
        ASSERT_NE(object, nullptr) << int(k.type);
        EXPECT_EQ(object->GetMirrorHandlers(k.words[0].first, k.words[0].second), nullptr) << int(k.type);
        for (const auto& [block, word] : k.words) {
            ClntObjMgrSetObjMirrorHandler(k.guid, block, 4 * word, 4, RecordHandler, nullptr, HANDLER_PRIORITY_LOW);
        }
        // A word past the block has no list.
        EXPECT_EQ(object->GetMirrorHandlers(k.words[0].first, BlockWords(k.words[0].first)), nullptr);
    }
    auto change = [&](uint32_t value) {
        Bytes v;
        for (const Kind& k : kinds) {
            U8(v, 0);
            U64(v, k.guid);
            std::vector<std::pair<uint32_t, uint32_t>> fields;
            for (const auto& [block, word] : k.words) {
                fields.push_back({BlockStartWord(block) + word, value});
            }
            Values(v, fields);
        }
        s_calls.clear();
        Send169(Message(uint32_t(std::size(kinds)), v));
    };
    change(77);
    size_t at = 0;
    for (const Kind& k : kinds) {
        for (const auto& [block, word] : k.words) {
            ASSERT_LT(at, s_calls.size()) << int(k.type);
            EXPECT_EQ(s_calls[at].guid, k.guid) << int(k.type);
            EXPECT_EQ(s_calls[at].offset, 4 * word) << int(k.type) << " block " << block;
            ++at;
        }
    }
    EXPECT_EQ(at, s_calls.size());
    for (const Kind& k : kinds) {
        ClntObjMgrObjectOutOfRange(k.guid);
        ClntObjMgrObjectInRange(k.guid);
    }
    change(78);
    EXPECT_TRUE(s_calls.empty());
}

}  // namespace
