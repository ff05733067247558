// The active player's requests, byte for byte at our own world server over
// loopback, and a short session: the player module's handlers, registered
// as the game start registers them, open a vendor, a loot window and a
// party from the server's answers.

#include <set>

#include "objects/WorldGameFixture.h"
#include "objects/GameUIRecorder.h"
#include "db/DbTestUtil.h"
#include "dbcache/DBCache.h"
#include "objects/ObjMgrInternal.h"
#include "sound/Sound.h"
#include "tools/objwrite/ObjWriter.h"

using namespace nettest;

namespace {

// Drives a real client session against a loopback world server whose answers are scripted by
// request id, then compares the bytes the server received with bodies built by hand. World()
// supplies the objects; the vendor, loot and party answers pass through the registered handlers
// and end as text lines in the GameUIRecorder. The steps of the first test share one session, so
// later ones rest on earlier state, such as the caches filled and the loot source set. WaitSent
// holds until enough requests have arrived, and Sent then checks their content and order.
// StartGame must come before the login, and StopGame before the disconnect.
constexpr uint64_t kHero = 0x0000000000002B01ull;
constexpr uint64_t kAlly = 0x0000000000002B02ull;
constexpr uint64_t kVendor = 0xF130000000002B10ull;
constexpr uint64_t kBoar = 0xF130000000002B11ull;
constexpr uint64_t kPack = 0x4000000000002B20ull;     // in backpack slot 23
constexpr uint64_t kBag = 0x4000000000002B21ull;      // in bag slot 19
constexpr uint64_t kGem = 0x4000000000002B22ull;      // in the bag's slot 2
constexpr uint64_t kCharter = 0x4000000000002B23ull;  // in backpack slot 24
constexpr int32_t kPetition = 77;

using objwrite::Field;

// A guid fills two 32-bit fields, low word first, so slot n covers offsets 2n and 2n+1 from the
// named field. The bag in slot 19 therefore lands at offsets 38 and 39 of
// PLAYER_FIELD_INV_SLOT_HEAD.
std::vector<Field> Slot(const char* name, uint32_t slot, uint64_t guid) {
    return {{name, uint32_t(guid), 2 * slot}, {name, uint32_t(guid >> 32), 2 * slot + 1}};
}

void Append(std::vector<Field>& to, const std::vector<Field>& more) { to.insert(to.end(), more.begin(), more.end()); }

using objwrite::Base;

// The holder is written into the item itself, while the holder's own slot field is filled
// separately through Slot. World() keeps the two in agreement: the gem names the bag as its
// container, and the bag lists the gem in its slot 2. The default type 3 is a plain item; the bag
// passes 7.
std::vector<Field> Item(uint64_t guid, uint64_t holder, uint32_t type = 3, std::vector<Field> more = {}) {
    std::vector<Field> f = Base(guid, type);
    Append(f, objwrite::GuidField("ITEM_FIELD_CONTAINED", holder));
    Append(f, more);
    return f;
}

std::vector<Field> Unit(uint64_t guid, uint32_t type, uint32_t health) {
    std::vector<Field> f = Base(guid, type);
    f.push_back({"UNIT_FIELD_HEALTH", health});
    f.push_back({"UNIT_FIELD_MAXHEALTH", 100});
    f.push_back({"UNIT_FIELD_COMBATREACH", objwrite::FloatBits(1.5f)});
    return f;
}

// The world the server makes on entering it.
Bytes World() {
    objwrite::UpdateWriter w;
    std::vector<Field> hero = Unit(kHero, 25, 100);
    hero.push_back({"UNIT_FIELD_FLAGS", 0x8});
    Append(hero, Slot("PLAYER_FIELD_INV_SLOT_HEAD", 19, kBag));
    Append(hero, Slot("PLAYER_FIELD_INV_SLOT_HEAD", 23, kPack));
    Append(hero, Slot("PLAYER_FIELD_INV_SLOT_HEAD", 24, kCharter));
    // Of the four units, just the hero is written with the closing 1. The first test requires
    // IsActivePlayer() of him before it makes any request.
    w.Create(4, kHero, objwrite::Movement{}, hero, 1);
    w.Create(4, kAlly, objwrite::Movement{}, Unit(kAlly, 25, 100));
    w.Create(3, kVendor, objwrite::Movement{}, Unit(kVendor, 9, 100));
    // Health 0 together with the dynamic flag 0x1 is what lets CanBeLooted succeed in the loot
    // part; the other units are written with health 100.
    std::vector<Field> boar = Unit(kBoar, 9, 0);
    boar.push_back({"UNIT_DYNAMIC_FLAGS", 0x1});
    w.Create(3, kBoar, objwrite::Movement{}, boar);
    std::vector<Field> bagSlots = {{"CONTAINER_FIELD_NUM_SLOTS", 4}};
    Append(bagSlots, Slot("CONTAINER_FIELD_SLOT_1", 2, kGem));
    w.Create(2, kBag, objwrite::Movement{}, Item(kBag, kHero, 7, bagSlots));
    w.Create(1, kPack, objwrite::Movement{}, Item(kPack, kHero));
    w.Create(1, kGem, objwrite::Movement{}, Item(kGem, kBag));
    // The enchantment field carries the petition id, 77, which must equal the key the record is
    // later cached under. The charter is also the last object of the update, so waiting for it
    // means the earlier ones have been read.
    w.Create(1, kCharter, objwrite::Movement{},
             Item(kCharter, kHero, 3, {{"ITEM_FIELD_FLAGS", 0x2000}, {"ITEM_FIELD_ENCHANTMENT", uint32_t(kPetition)}}));
    return ServerMsg(169, w.Update());
}

// Writes each value low byte first in the given number of bytes: {9002, 4} gives 2A 23 00 00,
// since 9002 is 0x232A. A width above 8 would shift a 64-bit value by 64 or more, which is
// undefined.
Bytes Le(std::initializer_list<std::pair<uint64_t, int>> values) {
    Bytes b;
    for (auto [v, width] : values) {
        for (int i = 0; i < width; ++i) {
            b.push_back(uint8_t(v >> (8 * i)));
        }
    }
    return b;
}

// Expected form of a client request: a four-byte id, then the body. Request(348) with no body is
// just 5C 01 00 00.
Bytes Request(uint32_t id, const Bytes& body = {}) {
    Bytes b = Le({{id, 4}});
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

class PlayerRequests : public worldgame::WorldGame {
protected:
    // Unit setup comes before player setup, and both follow StartObjects, which provides the
    // object layer they work on.
    void StartGame() {
        StartObjects("playerrequests_move.txt");
        CGUnit_C::ClientInitialize();
        CGUnit_C::Initialize();
        PlayerClientInitialize();
        CGPlayer_C::Initialize();
    }
    // Undoes StartGame from the top down: player, unit, then objects, with the unit's PostShutdown
    // left until the objects are gone. The two caches are global, so the name and petition records
    // a test adds would otherwise still be there for the next one.
    void StopGame() {
        CGPlayer_C::Shutdown();
        PlayerClientShutdown();
        CGUnit_C::Shutdown();
        StopObjects();
        CGUnit_C::PostShutdown();
        g_nameDBCache.Clear();
        g_petitionCache.Clear();
    }
};

TEST_F(PlayerRequests, RequestsReachTheServerByteForByte) {
    WorldServerConfig wc;
    wc.characters = {{kHero, "Tamsin", 12}};
    wc.replies[61] = {World()};
    // The session: a vendor's list, the boar's loot, a party.
    {
        // Vendor guid, a count of 2, then one row of seven 32-bit words per item. The fifth word
        // is 25 * i, so the second row carries 50, the price expected from PlayerVendorItems()[1]
        // later on.
        Bytes list = Le({{kVendor, 8}, {2, 1}});
        for (uint32_t i = 1; i <= 2; ++i) {
            Bytes e = Le({{i, 4}, {9000 + i, 4}, {100 + i, 4}, {5, 4}, {25 * i, 4}, {0, 4}, {1, 4}});
            list.insert(list.end(), e.begin(), e.end());
        }
        wc.replies[412] = {ServerMsg(413, list)};
        // After the guid and one byte come the money, 320, and an item count of 1; the single row
        // starts with loot slot 0 and item 7001. These are the numbers the openLoot line and
        // GetLootItem(0) must give back.
        Bytes loot = Le({{kBoar, 8}, {1, 1}, {320, 4}, {1, 1}, {0, 1}, {7001, 4}, {3, 4}, {7101, 4}, {0, 4}, {0, 4}});
        wc.replies[347] = {ServerMsg(350, loot)};
        Bytes party = Le({{1, 4}});
        // The member's name is zero-terminated and of variable length, so it is added byte by byte
        // between the fixed-width parts.
        party.insert(party.end(), {'O', 'r', 'l', 'e', 'n', 0});
        Bytes rest = Le({{kAlly, 8}, {1, 1}, {kHero, 8}, {1, 1}, {0, 8}});
        party.insert(party.end(), rest.begin(), rest.end());
        wc.replies[110] = {ServerMsg(125, party)};
    }
    Connect(std::move(wc));

    GameUIRecorder ui;
    StartGame();
    ClientServices_CharacterLogin(kHero, 0, nullptr);
    ASSERT_TRUE(Pump([] { return OBJECT_PTR(kCharter) != nullptr && OBJECT_PTR(kGem) != nullptr; }));
    CGPlayer_C* hero = static_cast<CGPlayer_C*>(OBJECT_PTR(kHero));
    ASSERT_NE(hero, nullptr);
    ASSERT_TRUE(hero->IsActivePlayer());
    CGUnit_C::m_activeMover = kHero;

    // Inventory addressing.
    uint8_t bag = 0, slot = 0;
    EXPECT_TRUE(hero->GetPackAndSlot(kPack, &bag, &slot));
    EXPECT_EQ(bag, 255);
    EXPECT_EQ(slot, 23);
    // The gem sits in a bag, so the first output is the bag's own slot, 19, instead of the 255
    // that stands for the hero's own slots. The failed lookup after it must overwrite this 19 and
    // 2 with 255 and 255, not leave them standing.
    EXPECT_TRUE(hero->GetPackAndSlot(kGem, &bag, &slot));
    EXPECT_EQ(bag, 19);
    EXPECT_EQ(slot, 2);
    EXPECT_FALSE(hero->GetPackAndSlot(0x4000000000009999ull, &bag, &slot));
    EXPECT_EQ(bag, 255);
    EXPECT_EQ(slot, 255);

    // The vendor: asked for its list, the merchant opens through the
    // registered handler.
    {
        CDataStore msg;
        // Put writes as many bytes as its argument's type has, so the cast keeps the id at four
        // bytes while the guid takes eight.
        msg.Put(uint32_t(412)).Put(kVendor);
        msg.Finalize();
        ClientServices_Send(&msg);
    }
    ASSERT_TRUE(Pump([&] { return !ui.Matching("merchant").empty(); }));
    EXPECT_EQ(ui.Matching("merchant"), std::vector<std::string>{"merchant f130000000002b10 2"});
    EXPECT_EQ(PlayerVendorItems()[1].price, 50);
    CGPlayer_C::SellItem(kVendor, kPack, 0);
    CGPlayer_C::XBuyItem(kVendor, 9002, 5, 1);
    // The call takes the count, 2, before the bag and slot, but the request carries the bag, then
    // slot 3, then the count.
    CGPlayer_C::XBuyItemInSlot(kVendor, 9001, 2, kBag, 3);
    ASSERT_GE(WaitSent({414, 416, 417}, 3).size(), 3u);
    EXPECT_EQ(Sent({414, 416, 417}),
              (std::vector<Bytes>{Request(414, Le({{kVendor, 8}, {kPack, 8}, {0, 1}})),
                                  Request(416, Le({{kVendor, 8}, {9002, 4}, {5, 1}, {1, 1}})),
                                  Request(417, Le({{kVendor, 8}, {9001, 4}, {kBag, 8}, {3, 1}, {2, 1}}))}));

    // The boar's loot: a dead lootable unit in reach, its death shown.
    CGUnit_C* boar = static_cast<CGUnit_C*>(OBJECT_PTR(kBoar));
    // Puts the end of the death animation one millisecond in the past, so that the corpse counts
    // as lootable at the time asked for below.
    boar->m_deathAnimEndTime = OsGetAsyncTimeMsPrecise() - 1;
    hero->LootMoney();  // nothing shown yet: nothing sent
    ASSERT_TRUE(boar->CanBeLooted(OsGetAsyncTimeMsPrecise())) << boar->GetUnitField(UNIT_DYNAMIC_FLAGS);
    // Standing still (a mover in motion cannot loot); no world holds it up here.
    hero->m_move.m_moveFlags = 0;
    hero->LootUnit(kBoar, 1);
    // The source is set as soon as the request is made, whereas m_unitBeingLooted is awaited
    // because it changes once the server's answer has been handled.
    EXPECT_EQ(hero->m_lootSource, kBoar);
    ASSERT_TRUE(Pump([&] { return hero->m_unitBeingLooted == kBoar; }));
    EXPECT_EQ(ui.Matching("openLoot"), std::vector<std::string>{"openLoot f130000000002b11 320 1"});
    EXPECT_EQ(CGPlayer_C::GetLootItem(0), 7001u);
    hero->LootMoney();
    CGPlayer_C::AutoStoreLootItem(0);
    // Callers name bags by guid, but the request holds slot numbers: kBag becomes 19, followed by
    // target slot 1 and loot slot 0.
    hero->PutLootInSlot(kBag, 1, 0);
    CGPlayer_C::LootRelease(kBoar);
    hero->OpenLootItem(kGem);
    EXPECT_EQ(hero->m_lootSource, kGem);
    hero->StartGiftWrap(kPack);
    EXPECT_TRUE(CGPlayer_C::IsGiftWrapping());
    hero->GiftWrap(kGem);
    EXPECT_FALSE(CGPlayer_C::IsGiftWrapping());
    hero->SplitItem(kBag, 2, kBag, 3, 4);
    hero->SplitItem(0, 2, kBag, 3, 4);  // no source bag: nothing
    hero->AutoStoreItemInBag(kHero, 23, kBag);
    hero->AutoStoreItemInBag(kHero, 23, 0x4000000000009999ull);  // a bag not carried: nothing
    const std::set<uint32_t> loot = {347, 348, 349, 262, 263, 172, 465, 268, 265};
    ASSERT_GE(WaitSent(loot, 9).size(), 9u);
    // The list is in sending order, and 348 appears once although LootMoney was called twice,
    // because the first call had no open loot.
    EXPECT_EQ(Sent(loot), (std::vector<Bytes>{Request(347, Le({{kBoar, 8}})), Request(348), Request(262, {0}),
                                              Request(263, {19, 1, 0}), Request(349, Le({{kBoar, 8}})),
                                              Request(172, {19, 2}), Request(465, {255, 23, 19, 2}),
                                              Request(268, {19, 2, 19, 3, 4}), Request(265, {255, 23, 19})}));
    EXPECT_EQ(ui.Matching("lock"), std::vector<std::string>{"lock 4000000000002b20"});
    EXPECT_EQ(ui.Matching("cursorMode"), (std::vector<std::string>{"cursorMode 1", "cursorMode 0"}));

    // The party: an invitation answered with the group list.
    NameCache ally = {};
    QStrCopy(ally.m_name, "Orlen", sizeof ally.m_name);
    g_nameDBCache.AddItem(ally, kAlly);
    EXPECT_EQ(CGPlayer_C::InviteToGroup(kAlly), 1);
    EXPECT_EQ(CGPlayer_C::InviteToGroup(0x7777), 0);
    ASSERT_TRUE(Pump([&] { return !ui.Matching("addMember").empty(); }));
    EXPECT_EQ(ui.Matching("addMember"), std::vector<std::string>{"addMember 2b02 1"});
    EXPECT_EQ(ui.Matching("flagTutorial"), std::vector<std::string>{"flagTutorial 17"});
    CGPlayer_C::AcceptGroup();
    CGPlayer_C::DeclineGroup();
    CGPlayer_C::Uninvite(kAlly);
    CGPlayer_C::Uninvite(0x7777);
    CGPlayer_C::SetNewLeader(kAlly);
    CGPlayer_C::SetLootMethod(2, kAlly);
    CGPlayer_C::LeaveGroup();
    CGPlayer_C::AcceptGuild();
    CGPlayer_C::DeclineGuild();
    EXPECT_EQ(CGPlayer_C::RequestPetitionSignatures(0), 0);
    CGPlayer_C::RequestPetitionSignatures(kCharter);
    const std::set<uint32_t> group = {110, 114, 115, 117, 118, 120, 122, 123, 132, 133, 444};
    ASSERT_GE(WaitSent(group, 11).size(), 11u);
    const Bytes orlen = {'O', 'r', 'l', 'e', 'n', 0};
    EXPECT_EQ(Sent(group), (std::vector<Bytes>{Request(110, orlen), Request(114), Request(115), Request(117, orlen),
                                               Request(118, Le({{0x7777, 8}})), Request(120, orlen),
                                               Request(122, Le({{2, 4}, {kAlly, 8}})), Request(123), Request(132),
                                               Request(133), Request(444, Le({{kCharter, 8}}))}));

    // The charter: deferred until its record comes, then handed in; the
    // purchase carries the record's packed form.
    EXPECT_EQ(hero->TurnInGuildCharter(), 0);
    CGPetition petition = {};
    petition.m_petitionID = kPetition;
    petition.m_values[0] = 1;
    QStrCopy(petition.m_title, "Reed Wardens", sizeof petition.m_title);
    // Adding the record under 77 completes the hand-in: request 450 follows without a second call
    // to TurnInGuildCharter.
    g_petitionCache.AddItem(petition, kPetition);
    ASSERT_GE(WaitSent({450}, 1).size(), 1u);
    EXPECT_EQ(Sent({450}), std::vector<Bytes>{Request(450, Le({{kCharter, 8}}))});
    CGPlayer_C::BuyPetition(kVendor, petition);
    ASSERT_GE(WaitSent({443}, 1).size(), 1u);
    CDataStore packed;
    // The expected tail comes from the petition's own Pack, so this checks that the vendor's guid
    // precedes the packed record, not how the record is laid out.
    petition.Pack(packed);
    packed.Finalize();
    const uint8_t* data = nullptr;
    uint32_t size = 0, alloc = 0;
    packed.GetBufferParams(&data, &size, &alloc);
    Bytes body = Le({{kVendor, 8}});
    body.insert(body.end(), data, data + size);
    EXPECT_EQ(Sent({443}), std::vector<Bytes>{Request(443, body)});

    // The player's own asks: an item's text by its bag (255 the backpack, a
    // bag by its slot; an item in no bag slot asks nothing), the spirit's
    // release only while dead, a flight master's status (the vendor is
    // neutral) and a quest giver's; a vocal kind past 11 sends nothing.
    hero->ReadItem(kHero, 5);
    hero->ReadItem(kBag, 2);
    hero->ReadItem(kPack, 1);
    hero->ReadItem(0, 1);
    hero->HandleRepopRequest();
    // Writes the field directly instead of through an update, so the same call is tried alive and
    // dead; the health goes back to 100 before the later steps.
    hero->m_unit[UNIT_FIELD_HEALTH] = 0;
    hero->HandleRepopRequest();
    hero->m_unit[UNIT_FIELD_HEALTH] = 100;
    hero->UpdateTaxiStatus(static_cast<CGUnit_C*>(OBJECT_PTR(kVendor)));
    hero->UpdateTaxiStatus(nullptr);
    hero->PlayMacroSound(12);
    CGPlayer_C::UpdateQuestStatus(kVendor);
    // The refresh of every visible giver: a quest-giving unit asks, a player
    // with the same flag does not.
    static_cast<CGUnit_C*>(OBJECT_PTR(kVendor))->m_unit[UNIT_NPC_FLAGS] = 0x2;
    static_cast<CGUnit_C*>(OBJECT_PTR(kAlly))->m_unit[UNIT_NPC_FLAGS] = 0x2;
    CGPlayer_C::UpdateQuestStatusAll();
    static_cast<CGUnit_C*>(OBJECT_PTR(kVendor))->m_unit[UNIT_NPC_FLAGS] = 0;
    static_cast<CGUnit_C*>(OBJECT_PTR(kAlly))->m_unit[UNIT_NPC_FLAGS] = 0;
    hero->ReadItem(kHero, 9);  // the last: everything before it has come
    // 481 is in the set although no such request is expected, so that a message from
    // PlayMacroSound(12) would spoil the comparison. Of the two 384 requests, one is from the
    // direct call and one from the refresh.
    const std::set<uint32_t> own = {173, 344, 384, 424, 481};
    ASSERT_GE(WaitSent(own, 7).size(), 7u);
    EXPECT_EQ(Sent(own), (std::vector<Bytes>{Request(173, {255, 5}), Request(173, {19, 2}), Request(344),
                                             Request(424, Le({{kVendor, 8}})), Request(384, Le({{kVendor, 8}})),
                                             Request(384, Le({{kVendor, 8}})), Request(173, {255, 9})}));

    // A ticket answer that asks for the ticket.
    {
        Bytes two = Le({{2, 4}});
        CDataStore store(two.data(), 4);
        // The handler is called directly with a four-byte body holding 2, so this answer does not
        // pass through the server; the request it causes, 527, does.
        OnPlayerEvent(nullptr, 516, 0, &store);
    }
    ASSERT_GE(WaitSent({527}, 1).size(), 1u);
    EXPECT_EQ(Sent({527}), std::vector<Bytes>{Request(527)});

    StopGame();
    ClientServices_Disconnect();
}

// A vocal macro sends its kind and the file the sound module chose for the
// hero's race and native sex; each call takes the next of the recorded
// lines.
TEST_F(PlayerRequests, AVocalMacroSendsTheFileItsSoundChose) {
    WorldServerConfig wc;
    wc.characters = {{kHero, "Tamsin", 12}};
    wc.replies[61] = {World()};
    Connect(std::move(wc));
    GameUIRecorder ui;
    StartGame();
    ClientServices_CharacterLogin(kHero, 0, nullptr);
    ASSERT_TRUE(Pump([] { return OBJECT_PTR(kHero) != nullptr; }));
    CGPlayer_C* hero = static_cast<CGPlayer_C*>(OBJECT_PTR(kHero));
    // Sound 30 has two files, which gives the module a choice to make; the macro row below ties
    // kind 2 to it.
    SoundEntriesRec charge{};
    charge.m_ID = 30;
    charge.m_Name = "Charge";
    charge.m_FileName[0] = "c1.wav";
    charge.m_FileName[1] = "c2.wav";
    charge.m_FolderName = "Sound";
    charge.m_SamplePreferencesID = -1;
    Reload(g_soundEntriesDB, {charge});
    // Both switches are set before the sound interface starts, so the test needs neither an audio
    // device nor a loader thread.
    SoundUseOutputDevice(false);
    SoundUseLoaderThread(false);
    SndInterfaceInitialize();
    ChrRacesRec race{};
    race.m_ID = 0;  // the hero's
    Reload(g_chrRacesDB, {race});
    SoundCharacterMacroLinesRec line{};
    line.m_Category = 2;  // CHARGE
    line.m_SoundID = 30;
    Reload(g_soundCharacterMacroLinesDB, {line});
    SndInterfaceRegisterVocalScriptFunctions();
    SOUNDIMPORTS imports = {};
    // Supplies the hero's position, race and sex. The race is the low byte of UNIT_FIELD_BYTES_0,
    // which World() does not write for him, hence the race row with id 0.
    imports.activePlayer = [](NVeltrax::C3Vector* position, int32_t* race, int32_t* sex) {
        const CGPlayer_C* player = static_cast<CGPlayer_C*>(OBJECT_PTR(kHero));
        *position = player->GetPosition();
        *race = int32_t(player->GetUnitField(UNIT_FIELD_BYTES_0) & 0xFF);
        *sex = player->GetNativeSex();
        return true;
    };
    SoundSetImports(&imports);
    hero->PlayMacroSound(2);
    hero->PlayMacroSound(2);
    hero->PlayMacroSound(3);  // no line of that kind: nothing is sent
    hero->PlayMacroSound(2);
    ASSERT_GE(WaitSent({481}, 3).size(), 3u);
    const std::vector<Bytes> sent = Sent({481});
    ASSERT_EQ(sent.size(), 3u);
    std::vector<uint16_t> files;
    for (const Bytes& b : sent) {
        ASSERT_EQ(b.size(), 8u);
        // After the four-byte id come two 16-bit values, low byte first: the kind, then the file's
        // index.
        EXPECT_EQ(b[4] | b[5] << 8, 2);
        files.push_back(uint16_t(b[6] | b[7] << 8));
    }
    // Two files alternate.
    EXPECT_LE(files[0], 1u);
    // The first file may be either one, so the others are checked against it: 0, 1, 0 or 1, 0, 1.
    // The call with kind 3 lies between the second and third messages and must not advance the
    // turn.
    EXPECT_EQ(files[1], 1u - files[0]);
    EXPECT_EQ(files[2], files[0]);
    // The imports are a local struct, so they are withdrawn before it goes out of scope. The
    // global tables are freed after the sound interface that uses them has been destroyed.
    SoundSetImports(nullptr);
    SndInterfaceUnregisterVocalScriptFunctions();
    SndInterfaceDestroy();
    g_soundCharacterMacroLinesDB.Free();
    g_chrRacesDB.Free();
    g_soundEntriesDB.Free();
    StopGame();
    ClientServices_Disconnect();
}

}  // namespace
