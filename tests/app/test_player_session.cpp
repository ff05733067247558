// A short session of the active player's services over loopback, from the
// game start of the whole road: our own world server teaches two spells,
// answers a vendor, a loot window, a quest giver's dialogue, a trainer and a
// flight master, invites to a group and offers a resurrection; the client's
// state and every request it sends are checked byte for byte.

#include <set>

#include "WorldRoad.h"
#include "../net/WorldRoad.h"
#include "../objects/GameUIRecorder.h"

#include "app/ClientGame.h"
#include "objects/Objects.h"
#include "tools/dbc/DBCImage.h"
#include "tools/objwrite/ObjWriter.h"

using namespace nettest;

namespace {

// Plays a scripted session against a local world server and compares the client's requests, byte
// for byte and in order, with a list built along the way. The byte helpers build both the server's
// messages and the expected requests. Answers ties each reply to the number of the request that
// brings it, so most steps act on the client, append the expected request and pump until the reply
// shows in the recorded interface calls. Steps depend on earlier ones, since a reply can open the
// panel or make the offer that a later call needs.
constexpr uint64_t kHero = 0x0000000000002D01ull;
constexpr uint64_t kAlly = 0x0000000000002D02ull;
constexpr uint64_t kVendor = 0xF130000000002D10ull;
constexpr uint64_t kBoar = 0xF130000000002D11ull;
constexpr uint64_t kGiver = 0xF130000000002D12ull;
constexpr uint64_t kTrainer = 0xF130000000002D13ull;
constexpr uint64_t kFlightMaster = 0xF130000000002D14ull;
constexpr uint64_t kNpc = 0xF130000000002D15ull;  // its services change case by case
constexpr int32_t kQuest = 4101;

using objwrite::Field;

// Little-endian values of the given widths.
Bytes Le(std::initializer_list<std::pair<uint64_t, int>> values) {
    // Each pair is a value and its width in bytes, low byte first: {320, 4} becomes 40 01 00 00.
    // Bits above the width are dropped. A width may be at most 8, since a larger one would shift a
    // 64-bit value by 64 or more.
    Bytes b;
    for (auto [v, width] : values) {
        for (int i = 0; i < width; ++i) {
            b.push_back(uint8_t(v >> (8 * i)));
        }
    }
    return b;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts) {
        b.insert(b.end(), p.begin(), p.end());
    }
    return b;
}

Bytes Str(const std::string& s) {
    // The closing zero byte is part of the result, so an empty string still takes one byte.
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
}

std::vector<Field> Unit(uint64_t guid, uint32_t type, uint32_t health, uint32_t npcFlags = 0) {
    // The maximum health is fixed at 100 and only the current health varies, so the boar passes 0
    // to arrive dead. Floats go in as their bit patterns.
    std::vector<Field> f = objwrite::GuidField("OBJECT_FIELD_GUID", guid);
    f.push_back({"OBJECT_FIELD_TYPE", type});
    f.push_back({"OBJECT_FIELD_SCALE_X", objwrite::FloatBits(1.0f)});
    f.push_back({"UNIT_FIELD_HEALTH", health});
    f.push_back({"UNIT_FIELD_MAXHEALTH", 100});
    f.push_back({"UNIT_FIELD_COMBATREACH", objwrite::FloatBits(1.5f)});
    f.push_back({"UNIT_NPC_FLAGS", npcFlags});
    return f;
}

// The world on entering it, the giver's status and the two spells taught.
std::vector<Bytes> Arrival() {
    // The object update goes first, so the giver is already in the world when message 385 sets its
    // status to 2. The two spell messages come last, which lets the login wait on them as the sign
    // that everything before has arrived.
    objwrite::UpdateWriter w;
    std::vector<Field> hero = Unit(kHero, 25, 100);
    hero.push_back({"UNIT_FIELD_FLAGS", 0x8});
    hero.push_back({"PLAYER_NEXT_LEVEL_XP", 2400});
    // Only the hero's block passes the closing 1; the test later requires this object to be the
    // active player.
    w.Create(4, kHero, objwrite::Movement{}, hero, 1);
    w.Create(4, kAlly, objwrite::Movement{}, Unit(kAlly, 25, 100));
    w.Create(3, kVendor, objwrite::Movement{}, Unit(kVendor, 9, 100, 0x4));
    std::vector<Field> boar = Unit(kBoar, 9, 0);
    boar.push_back({"UNIT_DYNAMIC_FLAGS", 0x1});
    w.Create(3, kBoar, objwrite::Movement{}, boar);
    w.Create(3, kGiver, objwrite::Movement{}, Unit(kGiver, 9, 100, 0x2));
    w.Create(3, kTrainer, objwrite::Movement{}, Unit(kTrainer, 9, 100, 0x10));
    w.Create(3, kFlightMaster, objwrite::Movement{}, Unit(kFlightMaster, 9, 100, 0x8));
    w.Create(3, kNpc, objwrite::Movement{}, Unit(kNpc, 9, 100));
    // The second 16-bit value of each spell message is the number the spell book reports after the
    // spell: 1202 with 3 arrives as "book add 1202,3,1".
    return {ServerMsg(169, w.Update()), ServerMsg(385, Le({{kGiver, 8}, {2, 4}})),
            ServerMsg(297, Le({{1201, 2}, {0, 2}})), ServerMsg(297, Le({{1202, 2}, {3, 2}}))};
}

Bytes ItemRecords(std::initializer_list<int32_t> ids) {
    // A 32-bit count, then three 32-bit values per item: the id, a 1 and the id plus one. {8801}
    // gives 1, 8801, 1, 8802, which is 16 bytes; an empty list is just four zero bytes.
    Bytes b = Le({{ids.size(), 4}});
    for (int32_t id : ids) {
        // The cast is required: braces reject the narrowing of a non-constant int32_t to the
        // uint64_t that Le takes.
        b = Cat({b, Le({{uint32_t(id), 4}, {1, 4}, {uint32_t(id) + 1, 4}})});
    }
    return b;
}

// The server's answers, keyed by the request that asks for them.
void Answers(WorldServerConfig& wc) {
    wc.replies[61] = Arrival();
    Bytes list = Le({{kVendor, 8}, {1, 1}, {1, 4}, {9001, 4}, {101, 4}, {5, 4}, {25, 4}, {0, 4}, {1, 4}});
    wc.replies[412] = {ServerMsg(413, list)};
    Bytes loot = Le({{kBoar, 8}, {1, 1}, {320, 4}, {1, 1}, {0, 1}, {7001, 4}, {3, 4}, {7101, 4}, {0, 4}, {0, 4}});
    wc.replies[347] = {ServerMsg(350, loot)};
    // Two quests follow the count of 2. The value after the quest id sorts them: the client lists
    // 4101, with a 2, as available and 4102, with a 3, as in progress.
    Bytes greeting = Cat({Le({{kGiver, 8}}), Str("Well met."), Le({{500, 4}, {0, 4}, {2, 1}}),
                          Le({{uint32_t(kQuest), 4}, {2, 4}, {5, 4}}), Str("Reed Toll"),
                          Le({{4102, 4}, {3, 4}, {6, 4}}), Str("Quiet Toll")});
    wc.replies[386] = {ServerMsg(387, greeting)};
    Bytes details =
        Cat({Le({{kGiver, 8}, {uint32_t(kQuest), 4}}), Str("Reed Toll"), Str("Cut the reeds."), Str("Bring 5 reeds."),
             Le({{0, 4}}), ItemRecords({9101, 9102}), ItemRecords({9103}), Le({{75, 4}, {0, 4}, {0, 4}})});
    // A quest the ally shares while the giver talks: the client answers busy.
    Bytes shared = Cat({Le({{kAlly, 8}, {4102, 4}}), Str("Quiet Toll"), Str("Hush."), Str("Wait."), Le({{0, 4}}),
                        ItemRecords({}), ItemRecords({}), Le({{0, 4}, {0, 4}, {0, 4}})});
    // The order matters: the details must open the giver's panel before the ally's quest arrives,
    // or the client would have no reason to answer busy.
    wc.replies[388] = {ServerMsg(390, details), ServerMsg(390, shared)};
    // Accepting the quest is answered with a group invitation from Orlen, which the test waits for
    // before it accepts the group.
    wc.replies[391] = {ServerMsg(111, Str("Orlen"))};
    Bytes progress =
        Cat({Le({{kGiver, 8}, {uint32_t(kQuest), 4}}), Str("Reed Toll"), Str("Any reeds?"),
             Le({{0, 4}, {0, 4}, {0, 4}, {0, 4}}), ItemRecords({8801}), Le({{1, 4}, {1, 4}, {1, 4}, {1, 4}})});
    wc.replies[392] = {ServerMsg(393, progress)};
    Bytes reward = Cat({Le({{kGiver, 8}, {uint32_t(kQuest), 4}}), Str("Reed Toll"), Str("Well done."),
                        Le({{0, 4}, {0, 4}}), ItemRecords({9101, 9102}), ItemRecords({}), Le({{75, 4}, {0, 4}})});
    wc.replies[394] = {ServerMsg(395, reward)};
    wc.replies[396] = {ServerMsg(399, Le({{uint32_t(kQuest), 4}, {0, 4}, {180, 4}, {75, 4}, {0, 4}}))};
    Bytes trainer = Cat({Le({{kTrainer, 8},
                             {0, 4},
                             {1, 4},
                             {6101, 4},
                             {0, 1},
                             {100, 4},
                             {0, 4},
                             {0, 4},
                             {4, 1},
                             {0, 4},
                             {0, 4},
                             {0, 4},
                             {0, 4},
                             {0, 4}}),
                         Str("Study well.")});
    wc.replies[430] = {ServerMsg(431, trainer)};
    wc.replies[426] = {ServerMsg(423, Le({{1, 4}, {kFlightMaster, 8}, {3, 4}, {0x14, 8}, {0, 8}}))};
    wc.replies[427] = {ServerMsg(429)};
    // Deleting the ticket brings the ally's resurrection offer, so until that request is sent the
    // client has no offer to accept.
    wc.replies[533] = {ServerMsg(345, Le({{kAlly, 8}, {1, 1}}))};
}

// The leading :: is needed. Both the fixture in the global namespace and the server road in
// nettest are called WorldRoad, and with the using directive the bare name would be ambiguous.
class PlayerSession : public ::WorldRoad {};

TEST_F(PlayerSession, TheWorldServerPlaysAShortSession) {
    WorldServerConfig wc;
    wc.characters = {{kHero, "Tamsin", 12}};
    Answers(wc);
    nettest::WorldRoad road(wc);

    // The spells the server teaches.
    {
        // Records for both taught spells are loaded before the game starts, so they are in place
        // when the server's spell messages arrive during login.
        std::vector<SpellRec> spells(2);
        spells[0].m_ID = 1201;
        spells[1].m_ID = 1202;
        const std::vector<uint8_t> image = DBCImageOf(spells);
        char error[256];
        ASSERT_EQ(g_spellDB.LoadFromMemory(image.data(), uint32_t(image.size()), error, sizeof error), DBLOAD_LOADED)
            << error;
    }
    GameUIRecorder ui;
    ui.texts = {{"GOLD", "Gold"}, {"SILVER", "Silver"}, {"COPPER", "Copper"}};
    ASSERT_NE(EnterGame(road), nullptr);
    // Two book entries mean both spell messages have been handled, and with them the objects and
    // the giver's status sent ahead of them.
    ASSERT_TRUE(LogIn(kHero, [&] { return ui.Matching("book add").size() >= 2; }));
    CGPlayer_C* hero = static_cast<CGPlayer_C*>(OBJECT_PTR(kHero));
    ASSERT_NE(hero, nullptr);
    ASSERT_TRUE(hero->IsActivePlayer());
    CGUnit_C::m_activeMover = kHero;
    hero->m_move.m_moveFlags = 0;
    auto unit = [](uint64_t guid) { return static_cast<CGUnit_C*>(OBJECT_PTR(guid)); };

    // Two spells taught.
    EXPECT_EQ(ui.Matching("book add"), (std::vector<std::string>{"book add 1201,0,1", "book add 1202,3,1"}));
    EXPECT_EQ(unit(kGiver)->m_questGiverStatus, 2);
    std::vector<Bytes> expected;
    // Made in sight of the player, the flight master asks for its taxi status.
    expected.push_back(RequestBytes(424, Le({{kFlightMaster, 8}})));

    // The vendor opens.
    hero->HandleInteraction(unit(kVendor), false);
    expected.push_back(RequestBytes(412, Le({{kVendor, 8}})));
    ASSERT_TRUE(Pump([&] { return !ui.Matching("merchant").empty(); }));
    EXPECT_EQ(ui.Matching("merchant"), std::vector<std::string>{"merchant f130000000002d10 1"});

    // The boar's loot window.
    CGUnit_C* boar = unit(kBoar);
    boar->m_animFlags |= 0x8;
    // An end time one millisecond in the past makes the death animation count as over, so the loot
    // call right below need not wait for it.
    boar->m_deathAnimEndTime = OsGetAsyncTimeMsPrecise() - 1;
    hero->LootUnit(kBoar, 1);
    expected.push_back(RequestBytes(347, Le({{kBoar, 8}})));
    ASSERT_TRUE(Pump([&] { return !ui.Matching("openLoot").empty(); }));
    EXPECT_EQ(ui.Matching("openLoot"), std::vector<std::string>{"openLoot f130000000002d11 320 1"});
    EXPECT_EQ(CGPlayer_C::GetLootItem(0), 7001u);

    // The quest giver: greeting, details, acceptance (and a group invitation),
    // progress, reward and completion.
    hero->HandleInteraction(unit(kGiver), false);
    expected.push_back(RequestBytes(386, Le({{kGiver, 8}})));
    ASSERT_TRUE(Pump([&] { return !ui.Matching("event 270").empty(); }));
    EXPECT_EQ(PlayerQuestPanel().numAvailable, 1u);
    EXPECT_EQ(PlayerQuestPanel().numInProgress, 1u);
    EXPECT_STREQ(PlayerQuestPanel().available[0].title, "Reed Toll");
    // The quest id is taken from the panel, while the expected request uses kQuest, so this also
    // checks that the client kept the id from the greeting.
    CGPlayer_C::QueryQuest(kGiver, PlayerQuestPanel().available[0].questId);
    expected.push_back(RequestBytes(388, Le({{kGiver, 8}, {uint32_t(kQuest), 4}})));
    ASSERT_TRUE(Pump([&] { return !ui.Matching("event 271").empty(); }));
    EXPECT_EQ(PlayerQuestPanel().numChoices, 2u);
    EXPECT_EQ(PlayerQuestPanel().rewardMoney, 75);
    // The panel is checked only after the busy answer has gone out. By then the ally's quest has
    // been handled, and the panel must still hold the giver and quest 4101.
    ASSERT_TRUE(Pump([&] { return !road.Sent({628}).empty(); }));
    expected.push_back(RequestBytes(628, Le({{kAlly, 8}, {5, 1}})));
    EXPECT_EQ(PlayerQuestPanel().npc, kGiver);
    EXPECT_EQ(PlayerQuestPanel().questId, kQuest);
    CGPlayer_C::AcceptQuest(kGiver, kQuest);
    expected.push_back(RequestBytes(391, Le({{kGiver, 8}, {uint32_t(kQuest), 4}})));
    ASSERT_TRUE(Pump([&] { return !ui.Matching("partyInvite").empty(); }));
    EXPECT_EQ(ui.Matching("partyInvite"), std::vector<std::string>{"partyInvite Orlen"});
    CGPlayer_C::AcceptGroup();
    expected.push_back(RequestBytes(114));
    CGPlayer_C::GiveQuestItems(kGiver, kQuest);  // not in the progress state: nothing
    CGPlayer_C::CompleteQuest(kGiver, kQuest);
    expected.push_back(RequestBytes(392, Le({{kGiver, 8}, {uint32_t(kQuest), 4}})));
    ASSERT_TRUE(Pump([&] { return !ui.Matching("event 272").empty(); }));
    EXPECT_TRUE(PlayerQuestPanel().completable);
    // The same call that sent nothing a moment ago now sends request 394, because the progress
    // answer has arrived in between.
    CGPlayer_C::GiveQuestItems(kGiver, kQuest);
    expected.push_back(RequestBytes(394, Le({{kGiver, 8}, {uint32_t(kQuest), 4}})));
    ASSERT_TRUE(Pump([&] { return !ui.Matching("event 273").empty(); }));
    CGPlayer_C::GetQuestReward(kGiver, kQuest, 1);
    expected.push_back(RequestBytes(396, Le({{kGiver, 8}, {uint32_t(kQuest), 4}, {1, 4}})));
    ASSERT_TRUE(Pump([&] { return !ui.Matching("event 274").empty(); }));
    EXPECT_EQ(ui.Matching("error " + std::to_string(gameerror::ERR_QUEST_REWARD_MONEY_S)),
              std::vector<std::string>{"error " + std::to_string(gameerror::ERR_QUEST_REWARD_MONEY_S) + " 75 Copper"});
    EXPECT_EQ(PlayerQuestPanel().state, QUESTPANEL_CLOSED);
    CGPlayer_C::QuestLogRemoveQuest(3);
    // The braces make a body of one byte with the value 3, not three bytes.
    expected.push_back(RequestBytes(402, {3}));
    CGPlayer_C::PushQuestToParty(kQuest);
    expected.push_back(RequestBytes(411, Le({{uint32_t(kQuest), 4}})));

    // The trainer's list and the flight master's map.
    hero->HandleInteraction(unit(kTrainer), false);
    expected.push_back(RequestBytes(430, Le({{kTrainer, 8}})));
    ASSERT_TRUE(Pump([&] { return !ui.Matching("trainer f1").empty(); }));
    EXPECT_EQ(PlayerTrainerServices().count, 1u);
    EXPECT_EQ(PlayerTrainerServices().services[0].spell, 6101);
    hero->HandleInteraction(unit(kFlightMaster), false);
    expected.push_back(RequestBytes(426, Le({{kFlightMaster, 8}})));
    ASSERT_TRUE(Pump([&] { return !ui.Matching("taxiMap").empty(); }));
    EXPECT_EQ(ui.Matching("taxiMap"), std::vector<std::string>{"taxiMap f130000000002d14 3 14 0"});
    CGPlayer_C::StartTaxi(kFlightMaster, 3, 5);
    expected.push_back(RequestBytes(427, Le({{kFlightMaster, 8}, {3, 4}, {5, 4}})));
    // A new flight path: every friendly flight master in sight is asked for its status.
    ASSERT_TRUE(Pump([&] { return road.Sent({424}).size() >= 2; }));
    expected.push_back(RequestBytes(424, Le({{kFlightMaster, 8}})));
    EXPECT_EQ(ui.Matching("error " + std::to_string(gameerror::ERR_NEWTAXIPATH)).size(), 1u);

    // The first service of an NPC's flags.
    struct Service {
        // Rows with two flags fix the precedence: 0x1 beats 0x4, and 0x8 beats 0x10.
        uint32_t flags;
        // Matters for flag 0x2. With status 2 the giver is greeted by request 386; with 0 or 1 and
        // the vendor flag also set, the client goes on to the vendor's 412.
        int32_t questStatus;
        uint32_t request;  // 0: none
    } services[] = {
        {0x1 | 0x4, 0, 377}, {0x2 | 0x4, 1, 412}, {0x2 | 0x4, 0, 412}, {0x2, 2, 386},   {0x8 | 0x10, 0, 426},
        {0x10, 0, 430},      {0x40, 0, 435},      {0x80, 0, 437},      {0x300, 0, 441}, {0x400, 0, 570},
        {0x800, 0, 595},     {0x2000, 0, 621},    {0x1000, 0, 0},      {0x20, 0, 0},
    };
    CGUnit_C* npc = unit(kNpc);
    for (const Service& s : services) {
        // Written straight into the unit's fields, so no server update is involved. Even the row
        // with 0x8 expects no taxi status request, just the 426.
        npc->m_unit[UNIT_NPC_FLAGS] = s.flags;
        npc->m_questGiverStatus = s.questStatus;
        hero->HandleInteraction(npc, false);
        // Rows with 0 add nothing to the list. Flag 0x20 is one of them while the hero is alive;
        // the same flag brings a confirmation once the hero is a ghost.
        if (s.request != 0) {
            expected.push_back(RequestBytes(s.request, Le({{kNpc, 8}})));
        }
    }

    // A vendor with an item on the cursor buys it.
    npc->m_unit[UNIT_NPC_FLAGS] = 0x4;
    ui.cursorItem = 0x4000000000002D30ull;
    hero->HandleInteraction(npc, false);
    // With an item on the cursor, the vendor flag leads to request 414 carrying the item's GUID,
    // instead of the 412 that opens the list.
    expected.push_back(RequestBytes(414, Le({{kNpc, 8}, {0x4000000000002D30ull, 8}, {0, 1}})));
    EXPECT_EQ(ui.Matching("clearCursor"), std::vector<std::string>{"clearCursor 0"});

    // Inspection, tickets and a resurrection offer the server makes.
    CGPlayer_C::InspectPlayer(0);
    CGPlayer_C::InspectPlayer(kAlly);
    expected.push_back(RequestBytes(274, Le({{kAlly, 8}})));
    CGPlayer_C::AcceptResurrectRequest(1);  // no offer: nothing
    hero->CreateGMTicket(2, "");            // no text: refused, nothing sent
    hero->CreateGMTicket(2, "The bridge is gone.");
    expected.push_back(RequestBytes(
        515, Cat({{2}, Le({{0, 4}, {0, 4}, {0, 4}}), Str("The bridge is gone."), Str("Reserved for future use")})));
    const std::string longText(700, 'w');
    CGPlayer_C::UpdateGMTicket(2, longText.c_str());
    // The text is cut to 511 characters and still ends in a zero byte: 700 characters in, 512
    // bytes out, after the leading byte 2.
    expected.push_back(RequestBytes(517, Cat({{2}, Str(std::string(511, 'w'))})));
    CGPlayer_C::GetGMTicket();
    expected.push_back(RequestBytes(527));
    CGPlayer_C::DeleteGMTicket();
    expected.push_back(RequestBytes(533));
    // The offer is the answer to the delete request just sent, so it has to be pumped in before it
    // can be accepted.
    ASSERT_TRUE(Pump([&] { return PlayerResurrectOfferer() == kAlly; }));
    CGPlayer_C::AcceptResurrectRequest(1);
    expected.push_back(RequestBytes(346, Le({{kAlly, 8}, {1, 1}})));
    // Accepting clears the offerer, so one offer is answered once.
    EXPECT_EQ(PlayerResurrectOfferer(), 0u);

    // A ghost at the spirit healer: asked to confirm, then confirmed.
    hero->m_playerData[PLAYER_BYTES_2] |= 0x10;
    hero->TalkToSpiritHealer(0);  // no healer remembered: nothing sent
    npc->m_unit[UNIT_NPC_FLAGS] = 0x20;
    hero->HandleInteraction(npc, false);
    EXPECT_EQ(ui.Matching("event 368"), std::vector<std::string>{"event 368 120"});
    // The argument is 0 as before, yet now a request goes out: the healer's GUID comes from the
    // interaction that raised the confirmation.
    hero->TalkToSpiritHealer(0);
    expected.push_back(RequestBytes(538, Le({{kNpc, 8}})));

    // The comparison covers these request numbers only, which keeps login and other traffic out of
    // it. A step that expects a new request must add its number here, or the wait below can never
    // reach the expected count.
    const std::set<uint32_t> ids = {114, 274, 346, 347, 377, 386, 388, 391, 392, 394, 396, 402, 411, 412, 414, 424,
                                    426, 427, 628, 430, 435, 437, 441, 515, 517, 527, 533, 538, 570, 595, 621};
    // Waiting for at least the expected count lets a surplus request end the wait too, so it shows
    // up as a difference in the comparison.
    ASSERT_TRUE(Pump([&] { return road.Sent(ids).size() >= expected.size(); }));
    EXPECT_EQ(road.Sent(ids), expected);
    ClientDestroyGame(0, 0, 0);
    EXPECT_FALSE(ClientIsGameLoaded());
    ClientServices_Disconnect();
    // The spell table is global and would outlive this test, so it is emptied here, after the game
    // that used it has been destroyed.
    g_spellDB.Free();
}

}  // namespace
