// The party list, the tutorials and the macros on the whole road over
// loopback: the client enters the world against our own servers with the
// test interface, reads the account's two macro files at its start, follows
// the server's tutorial record, group list, member stats and looking-for-
// group answers, and the interface's scripts see the events, the answers
// and the requests they send.

#include "InstallRoad.h"

#include <lua.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "dbcache/DBCache.h"
#include "dbcache/DBCacheRecord.h"
#include "gameui/GameUI.h"
#include "gameui/chat/Chat.h"
#include "tools/objwrite/ObjWriter.h"
#include "ui/FrameScript.h"
#include "worldframe/WorldFrame.h"

using namespace nettest;

namespace {

constexpr uint64_t kHero = 0x0000000000002A11ull;
constexpr uint64_t kGull = 0xF130000000003B22ull;
constexpr uint64_t kWren = 0x0000000000002B01ull;
constexpr uint64_t kOsric = 0x0000000000002B02ull;
constexpr uint64_t kBran = 0x0000000000002B03ull;
constexpr uint32_t kParty = 600;   // our server answers with the group's messages
constexpr uint32_t kFaulty = 602;  // ... and with messages cut short or overlong
constexpr uint32_t kAway = 603;    // ... and with a member leaving the client's view

Bytes Float(float v) {
    Bytes b;
    uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    PutU32(b, bits);
    return b;
}

void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

Bytes GroupList() {
    Bytes b;
    PutU32(b, 3);
    PutStr(b, "Wren");
    PutU64(b, kWren);
    PutU8(b, 1);
    PutStr(b, "Osric");
    PutU64(b, kOsric);
    PutU8(b, 0);
    PutStr(b, "Brannoc");
    PutU64(b, kBran);
    PutU8(b, 1);
    PutU64(b, kHero);  // the player leads
    PutU8(b, 2);       // master looter: Wren
    PutU64(b, kWren);
    return b;
}

Bytes MemberStats() {
    Bytes b;
    PutU64(b, kWren);
    PutU32(b, 150);  // health of 400
    PutU32(b, 400);
    PutU8(b, 0);  // mana, 30 of 90
    PutU32(b, 30);
    PutU32(b, 90);
    PutU32(b, 11);  // level
    PutU32(b, 1);   // map
    PutU32(b, 12);  // area
    Append(b, Float(10.0f));
    Append(b, Float(20.0f));
    Append(b, Float(0.0f));
    PutU32(b, 0x9);  // connected, PvP
    return b;
}

WorldServerConfig World() {
    WorldServerConfig wc;
    wc.characters = {{kHero, "Tamsin", 12}};
    // The server holds no account data: the client's files stand.
    wc.accountDigests = Bytes(80, 0);
    const objwrite::Movement heroAt = RoadPlace(100.0f, 200.0f, 0.0f);
    const objwrite::Movement gullAt = RoadPlace(104.0f, 200.0f, 0.0f);
    objwrite::UpdateWriter w;
    w.Create(4, kHero, heroAt,
             objwrite::Base(kHero, 25,
                            {{"UNIT_FIELD_HEALTH", 250},
                             {"UNIT_FIELD_MAXHEALTH", 300},
                             {"UNIT_FIELD_LEVEL", 12},
                             {"UNIT_FIELD_FLAGS", 0x8}}),
             1);
    w.Create(3, kGull, gullAt, objwrite::Base(kGull, 9, {{"UNIT_FIELD_HEALTH", 40}, {"UNIT_FIELD_MAXHEALTH", 40}}));
    // Brannoc stands near as a PvP-flagged ghost.
    objwrite::Movement branAt = heroAt;
    branAt.y = 205.0f;
    w.Create(4, kBran, branAt,
             objwrite::Base(kBran, 25,
                            {{"UNIT_FIELD_HEALTH", 1},
                             {"UNIT_FIELD_MAXHEALTH", 200},
                             {"UNIT_FIELD_LEVEL", 9},
                             {"UNIT_FIELD_FLAGS", 0x1008},
                             {"PLAYER_BYTES_2", 0x10}}));
    // The account has done tutorial 3 (of 64 kept on the server).
    Bytes tutorials;
    PutU32(tutorials, 0x8);
    PutU32(tutorials, 0);
    wc.replies[61] = {ServerMsg(0xFB, tutorials), ServerMsg(169, w.Update())};
    Bytes lfg;
    PutU32(lfg, 1);
    wc.replies[kParty] = {ServerMsg(125, GroupList()), ServerMsg(126, MemberStats()), ServerMsg(0x1FD, lfg),
                          ServerMsg(0x1FD, lfg)};
    // A group list that claims four thousand million members and carries
    // one; a tutorial record shorter than one word.
    Bytes huge;
    PutU32(huge, 0xFFFFFFFFu);
    PutStr(huge, "Wren");
    PutU64(huge, kWren);
    PutU8(huge, 1);
    wc.replies[kFaulty] = {ServerMsg(125, huge), ServerMsg(0xFB, Bytes{1, 2, 3})};
    objwrite::UpdateWriter away;
    away.OutOfRange({kBran});
    wc.replies[kAway] = {ServerMsg(169, away.Update())};
    return wc;
}

int Script_RunMacro(lua_State* L) {
    RunMacroByIndex(int32_t(lua_tonumber(L, 1)));
    return 0;
}

class GroupRoad : public InstallRoad {
protected:
    void SetUp() override {
        InstallRoad::SetUp();
    }
    void TearDown() override {
        InstallRoad::TearDown();
    }
    // The character list, the account's macro files, then the game start.
    bool Enter(const RoadServers& road) {
        EnterCharacterList(road.login.Port());
        if (HasFatalFailure()) {
            return false;
        }
        m_account = m_root.Path() + "/XVR/Account/" + ClientServices_GetAccountName();
        std::filesystem::create_directories(m_account);
        std::ofstream(m_account + "/macros-cache.txt")
            << "MACRO 5 \"Wave\" Spell_Wave\r\n/wave\r\n/say hello\r\nEND\r\n";
        std::ofstream(m_account + "/macros-local.txt") << "MACRO 9 \"Alone\" \n/sit\nEND\n";
        const CHARACTER_INFO* c = ClientServices_GetCurrent()->Character(0);
        return c != nullptr &&
               ClientInitializeGame(c->map, NVeltrax::C3Vector(c->position[0], c->position[1], c->position[2]));
    }
    // The interface's watcher hears the events of this test too.
    static void Watch() {
        FrameScript_Execute(
            "for _, e in ipairs({ 'TUTORIAL_TRIGGER', 'PARTY_MEMBERS_CHANGED', 'PARTY_LEADER_CHANGED', "
            "'PARTY_LOOT_METHOD_CHANGED', 'PARTY_MEMBER_ENABLE', 'PARTY_MEMBER_DISABLE', 'UPDATE_LFG', 'UPDATE_MACROS', 'EXECUTE_CHAT_LINE' }) do "
            "LighthouseWatcher:RegisterEvent(e) end "
            "function Nth(n, ...) local t = {...} return t[n] end "
            "function _ERRORMESSAGE(m) LighthouseError = m end",
            "test");
    }
    static std::string Seen() {
        FrameScript_Execute("LighthouseText = LighthouseLog()", "test");
        const char* text = nullptr;
        return FrameScript_GetVariable("LighthouseText", &text) ? text : "<none>";
    }
    static bool Saw(const std::string& line) {
        return ("|" + Seen() + "|").find("|" + line + "|") != std::string::npos;
    }
    static size_t Count(const std::string& line) {
        std::string seen = "|" + Seen() + "|";
        size_t n = 0;
        for (size_t at = seen.find("|" + line + "|"); at != std::string::npos;
             at = seen.find("|" + line + "|", at + 1)) {
            ++n;
        }
        return n;
    }
    static void Forget() { FrameScript_Execute("LighthouseSeen = {}", "test"); }
    static std::string Global(const std::string& expression) {
        FrameScript_Execute(("LighthouseText = tostring(" + expression + ")").c_str(), "test");
        const char* text = nullptr;
        return FrameScript_GetVariable("LighthouseText", &text) ? text : "<none>";
    }
    static void Run(const char* chunk) { FrameScript_Execute(chunk, "test"); }
    // The error a call raises ("" when it raises none).
    static std::string ErrorOf(const std::string& call) {
        Run("LighthouseError = ''");
        Run(call.c_str());
        const char* text = nullptr;
        return FrameScript_GetVariable("LighthouseError", &text) ? text : "<none>";
    }
    std::string File(const char* name) const {
        std::ifstream in(m_account + "/" + name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string m_account;
};

TEST_F(GroupRoad, TutorialsFollowTheServerAndShowOnce) {
    RoadServers road(World());
    m_world = &road.world;
    ASSERT_TRUE(Enter(road));
    Watch();
    ClientServices_CharacterLogin(kHero, 0, nullptr);
    ASSERT_TRUE(Pump([] { return CGGameUI::IsInWorld(); }));
    // Entering the world shows tutorial 0 (1 to the scripts); tutorial 3 is
    // done on the server and never shows in this game.
    EXPECT_TRUE(Saw("TUTORIAL_TRIGGER 1")) << Seen();
    EXPECT_EQ(CGTutorial::m_tutorialFlags.m_numBits, 64u);
    Forget();
    for (int i = 0; i < 2; ++i) {
        CGTutorial::TriggerTutorial(3);
        CGTutorial::TriggerTutorial(2);
    }
    EXPECT_EQ(Seen(), "TUTORIAL_TRIGGER 3");

    // Marking a tutorial done tells the server once; numbers outside 1 to
    // 32 are ignored.
    Run("FlagTutorial(5) FlagTutorial(5) FlagTutorial(0) FlagTutorial(33)");
    EXPECT_TRUE(CGTutorial::IsFlagged(4));
    EXPECT_TRUE(CGTutorial::IsShown(4));
    Settle();
    EXPECT_EQ(Received(0xFC), (std::vector<Bytes>{{0xFC, 0, 0, 0, 4, 0, 0, 0}}));
    EXPECT_NE(ErrorOf("FlagTutorial('five')").find("Usage: FlagTutorial(\"tutorial\")"), std::string::npos);

    // Targeting the gull shows one tutorial at most, and only once.
    Forget();
    CGGameUI::Target(kGull, 0);
    CGGameUI::Target(0, 0);
    CGGameUI::Target(kGull, 0);
    EXPECT_LE(Count("TUTORIAL_TRIGGER 4") + Count("TUTORIAL_TRIGGER 5") + Count("TUTORIAL_TRIGGER 18"), 1u) << Seen();

    // An item in the bags: the bag tutorial, then those of a usable,
    // wearable, class 1 and special item; a second item shows nothing new.
    ItemStats_C special{};
    special.m_name[0] = DBCacheDupString("Lantern Shard");
    special.m_classID = 1;
    special.m_inventoryType = 1;
    special.m_spellID[2] = 77;
    special.m_spellTrigger[2] = 0;
    g_itemDBCache.AddItem(std::move(special), 6948);
    ItemStats_C plain{};
    plain.m_name[0] = DBCacheDupString("Pebble");
    g_itemDBCache.AddItem(std::move(plain), 7002);
    Forget();
    CGGameUI::OnItemPush(kHero, 255, 6948, 1, 0, 1, 0);
    CGGameUI::OnItemPush(kHero, 255, 7002, 1, 0, 1, 0);
    EXPECT_EQ(Seen(),
              "TUTORIAL_TRIGGER 8|TUTORIAL_TRIGGER 9|TUTORIAL_TRIGGER 24|TUTORIAL_TRIGGER 10|TUTORIAL_TRIGGER 31");
    // The loot line shows an item of quality 3 and above in its quality's
    // colour, closed after its name; a lesser item plain.
    static std::vector<std::string> s_lines;
    s_lines.clear();
    GAMEUIPEERS peers;
    peers.addChatMessage = [](const char* text, uint32_t type) {
        s_lines.push_back(std::to_string(type) + " " + text);
    };
    CGGameUI::SetPeers(&peers);
    ItemStats_C fine{};
    fine.m_name[0] = DBCacheDupString("Gleaming Lens");
    fine.m_quality = 4;
    g_itemDBCache.AddItem(std::move(fine), 7003);
    Run("LOOT_ITEM_SELF = 'You get %s%d:%d:%d:%d[%s]%s.'");
    Run("LOOT_ITEM_PUSHED_SELF = 'You receive %s%d:%d:%d:%d[%s]%s.'");
    Run("LOOT_ITEM = '%s gets %s%d:%d:%d:%d[%s]%s.'");
    CGGameUI::OnItemPush(kHero, 255, 7003, 5, 0, 0, 1);
    CGGameUI::OnItemPush(kHero, 255, 7002, 5, 0, 0, 1);
    CGGameUI::OnItemPush(kHero, 255, 7002, 6, 0, 1, 1);
    // Another's loot is told when it was looted and is to be shown, and
    // only then; nothing else of it reaches the scripts.
    Run("LighthouseWatcher:RegisterEvent('ITEM_PUSH')");
    Forget();
    CGGameUI::OnItemPush(kGull, 255, 7002, 7, 0, 0, 1);
    CGGameUI::OnItemPush(kGull, 255, 7002, 8, 0, 1, 1);
    CGGameUI::OnItemPush(kGull, 255, 7002, 9, 0, 0, 0);
    EXPECT_EQ(Seen(), "");
    // The push names its bag: the backpack 0, bag slot n bag n + 1.
    CGGameUI::OnItemPush(kHero, 255, 7002, 1, 0, 1, 0);
    CGGameUI::OnItemPush(kHero, 2, 7002, 1, 0, 1, 0);
    EXPECT_EQ(Seen(), "ITEM_PUSH 0|ITEM_PUSH 3");
    CGGameUI::SetPeers(nullptr);
    const char* gull = GetObjectName(kGull);
    EXPECT_EQ(s_lines, (std::vector<std::string>{
                           std::string("23 You get ") + CGTooltip::GetItemQualityColorString(4) +
                               "7003:0:0:5[Gleaming Lens]|r.",
                           "23 You get 7002:0:0:5[Pebble].", "23 You receive 7002:0:0:6[Pebble].",
                           std::string("23 ") + (gull != nullptr ? gull : "") + " gets 7002:0:0:7[Pebble]."}));
    g_itemDBCache.Clear();

    // Every tutorial done, then none.
    Forget();
    Run("ClearTutorials()");
    CGTutorial::TriggerTutorial(6);
    EXPECT_TRUE(CGTutorial::IsFlagged(63));
    Run("ResetTutorials()");
    CGTutorial::TriggerTutorial(6);
    CGTutorial::TriggerTutorial(3);
    EXPECT_EQ(Seen(), "TUTORIAL_TRIGGER 7|TUTORIAL_TRIGGER 4");
    // A player as the target shows the player tutorial, once.
    Forget();
    for (int i = 0; i < 2; ++i) {
        CGGameUI::Target(kHero, 0);
        CGGameUI::Target(0, 0);
    }
    EXPECT_EQ(Count("TUTORIAL_TRIGGER 19"), 1u) << Seen();
    Settle();
    EXPECT_EQ(Received(0xFD).size(), 1u);
    EXPECT_EQ(Received(0xFE).size(), 1u);

    // A tutorial beyond the record counts as not shown and is never marked.
    Forget();
    CGTutorial::TriggerTutorial(200);
    CGTutorial::TriggerTutorial(200);
    EXPECT_EQ(CGTutorial::FlagTutorial(200), 0);
    EXPECT_FALSE(CGTutorial::IsShown(200));
    EXPECT_FALSE(CGTutorial::IsFlagged(200));
    EXPECT_EQ(Seen(), "TUTORIAL_TRIGGER 201|TUTORIAL_TRIGGER 201");

    // A record shorter than a word holds no tutorial: the game goes on and
    // every tutorial may show.
    Ask(kFaulty);
    ASSERT_TRUE(Pump([] { return CGTutorial::m_tutorialFlags.m_numBits == 0; }));
    Forget();
    CGTutorial::TriggerTutorial(3);
    EXPECT_EQ(Seen(), "TUTORIAL_TRIGGER 4");
    EXPECT_FALSE(CGTutorial::IsShown(3));

    ClientDestroyGame(0, 0, 0);
    EXPECT_FALSE(ClientServices_GetCurrent()->HasMessageHandler(0xFB));
    ClientServices_Disconnect();
}

TEST_F(GroupRoad, ThePartyListAnswersFromTheServersMessages) {
    RoadServers road(World());
    m_world = &road.world;
    ASSERT_TRUE(Enter(road));
    Watch();
    ClientServices_CharacterLogin(kHero, 0, nullptr);
    ASSERT_TRUE(Pump([] { return CGGameUI::IsInWorld(); }));
    // The world entry asked for the looking-for-group flag.
    Settle();
    EXPECT_EQ(Received(0x1FD).size(), 1u);
    EXPECT_EQ(Global("GetNumPartyMembers()"), "0");
    EXPECT_EQ(Global("GetLootMethod()"), "freeforall");
    // The loot method's refusals are told in their own words; alone, the
    // player is in no group.
    FrameScript_Execute("ERR_NOT_IN_GROUP = 'Not in a group' ERR_SPECIFY_MASTER_LOOTER = 'Name a looter' "
                        "ERR_TARGET_NOT_IN_GROUP_S = '%s is not in your group'",
                        "test");
    Run("SetLootMethod('roundrobin')");
    EXPECT_STREQ(CGGameUI::GetLastErrorString(), "Not in a group");

    Forget();
    Ask(kParty);
    ASSERT_TRUE(Pump([] { return Count("UPDATE_LFG") == 2; })) << Seen();
    const std::string seen = Seen();
    EXPECT_EQ(
        seen.find(
            "PARTY_MEMBERS_CHANGED|PARTY_MEMBERS_CHANGED|PARTY_MEMBERS_CHANGED|PARTY_MEMBERS_CHANGED|PARTY_LEADER_CHANGED|"),
        0u)
        << seen;
    EXPECT_TRUE(Saw("PARTY_LOOT_METHOD_CHANGED"));
    EXPECT_TRUE(Saw("UNIT_HEALTH party1")) << seen;
    // The differing flag is agreed to once; the same flag again sends nothing.
    Settle();
    EXPECT_EQ(Received(0x1FE), (std::vector<Bytes>{{0xFE, 0x01, 0, 0, 1, 0, 0, 0}}));

    struct Case {
        const char* call;
        const char* answer;
    };
    const Case cases[] = {
        {"GetNumPartyMembers()", "3"},
        {"GetPartyMember(1)", "1"},
        {"GetPartyMember(2.5)", "1"},
        {"GetPartyMember(3)", "1"},
        {"GetPartyMember(4)", "nil"},
        {"GetPartyLeaderIndex()", "0"},
        {"IsPartyLeader()", "1"},
        {"GetLootMethod()", "master"},
        {"Nth(2, GetLootMethod())", "1"},
        {"GetLookingForGroup()", "1"},
        {"UnitExists('party1')", "1"},
        {"UnitExists('party4')", "nil"},
        {"UnitInParty('party2')", "1"},
        {"UnitIsPartyLeader('player')", "1"},
        {"UnitIsPartyLeader('party1')", "nil"},
        {"UnitIsPartyLeader('party4')", "nil"},
        // Wren is out of view: the answers come from her stats.
        {"UnitHealth('party1')", "150"},
        {"UnitHealthMax('party1')", "400"},
        {"UnitMana('party1')", "30"},
        {"UnitManaMax('party1')", "90"},
        {"UnitPowerType('party1')", "0"},
        {"UnitLevel('party1')", "11"},
        {"UnitIsConnected('party1')", "1"},
        {"UnitIsPVP('party1')", "1"},
        {"UnitIsDead('party1')", "nil"},
        {"UnitIsGhost('party1')", "nil"},
        {"UnitIsFriend('player', 'party1')", "1"},
        // Osric has sent no stats: offline, no values.
        {"UnitIsConnected('party2')", "nil"},
        {"UnitHealth('party2')", "0"},
        {"UnitIsDeadOrGhost('party2')", "nil"},
        {"UnitHealth('party4')", "0"},
        // Brannoc is in view: his object answers.
        {"UnitIsGhost('party3')", "1"},
        {"UnitHealth('party3')", "1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Global(c.call), c.answer) << c.call;
    }
    for (const char* call : {"GetPartyMember(5)", "GetPartyMember(0)", "GetPartyMember('one')"}) {
        EXPECT_NE(ErrorOf(call).find("Usage: GetPartyMember(1-4)"), std::string::npos) << call;
    }
    // A party token names the member of its last character: party12 is the
    // second one, party0 no one.
    EXPECT_EQ(Global("UnitExists('party12')"), "1");
    EXPECT_EQ(Global("UnitInParty('party12')"), "1");
    EXPECT_EQ(Global("UnitExists('party0')"), "nil");
    EXPECT_EQ(Global("UnitExists('Party2')"), "1");
    EXPECT_NE(ErrorOf("UnitHealth('xparty2')").find("Unknown unit name: xparty2"), std::string::npos);

    Run("SetLootMethod('master')");
    EXPECT_STREQ(CGGameUI::GetLastErrorString(), "Name a looter");
    Run("SetLootMethod('master', 'Nobody')");
    EXPECT_STREQ(CGGameUI::GetLastErrorString(), "Nobody is not in your group");

    // The party's requests go to the server as they stand.
    Run("InviteByName('Corwin') InviteByName(4242) UninviteByName('Osric') PromoteByName('Wren') UninviteFromParty('party2') "
        "SetLootMethod('roundrobin') SetLootMethod('master') SetLootMethod('master', 'Nobody') "
        "SetLookingForGroup('0') LeaveParty()");
    // A number is a method as the text it reads as (none is one); only a
    // method that is no text at all gets the usage.
    for (const char* call : {"SetLootMethod('everyone')", "SetLootMethod(2)"}) {
        const std::string error = ErrorOf(call);
        EXPECT_NE(error.find("Invalid loot method"), std::string::npos) << call << ": " << error;
    }
    for (const char* call : {"SetLootMethod()", "SetLootMethod({})"}) {
        EXPECT_NE(ErrorOf(call).find("Usage: SetLootMethod(\"method\" [,master])"), std::string::npos) << call;
    }
    Settle();
    auto request = [](uint32_t id, const Bytes& body) {
        Bytes b = {uint8_t(id), uint8_t(id >> 8), 0, 0};
        Append(b, body);
        return b;
    };
    // A number is taken as the name it reads as.
    EXPECT_EQ(Received(0x6E), (std::vector<Bytes>{request(0x6E, {'C', 'o', 'r', 'w', 'i', 'n', 0}),
                                                  request(0x6E, {'4', '2', '4', '2', 0})}));
    EXPECT_EQ(Received(0x75), (std::vector<Bytes>{request(0x75, {'O', 's', 'r', 'i', 'c', 0})}));
    EXPECT_EQ(Received(0x78), (std::vector<Bytes>{request(0x78, {'W', 'r', 'e', 'n', 0})}));
    Bytes osric;
    PutU64(osric, kOsric);
    EXPECT_EQ(Received(0x76), (std::vector<Bytes>{request(0x76, osric)}));
    Bytes roundRobin;
    PutU32(roundRobin, 1);
    PutU64(roundRobin, 0);
    EXPECT_EQ(Received(0x7A), (std::vector<Bytes>{request(0x7A, roundRobin)}));
    EXPECT_EQ(Received(0x7B).size(), 1u);
    EXPECT_EQ(Received(0x1FE).size(), 2u);
    EXPECT_EQ(Global("GetLookingForGroup()"), "nil");

    // Brannoc leaves the client's view: his stats are what his object last
    // showed, a connected PvP ghost.
    Forget();
    Ask(kAway);
    ASSERT_TRUE(Pump([] { return Saw("PARTY_MEMBER_DISABLE 3"); })) << Seen();
    const CGPartyInfo::RemoteStats* bran = CGPartyInfo::GetRemoteStats(kBran);
    ASSERT_NE(bran, nullptr);
    EXPECT_EQ(bran->flags, 15u);
    EXPECT_EQ(bran->level, 9u);
    EXPECT_EQ(bran->maxHealth, 200u);
    EXPECT_EQ(Global("UnitIsGhost('party3')"), "1");
    EXPECT_EQ(Global("UnitIsDeadOrGhost('party3')"), "1");
    EXPECT_EQ(Global("UnitIsPVP('party3')"), "1");
    EXPECT_EQ(Global("UnitLevel('party3')"), "9");
    EXPECT_EQ(Global("UnitExists('party3')"), "1");
    // The world map places him on his map at his x and y.
    int32_t map = -1;
    float x = 0.0f, y = 0.0f;
    ASSERT_TRUE(WorldMapImports().partyMemberLocation(kBran, &map, &x, &y));
    EXPECT_EQ(map, 1);  // the character's map, not its zone
    EXPECT_EQ(uint32_t(map), bran->map);
    EXPECT_NE(bran->position[0], bran->position[1]);
    EXPECT_EQ(x, bran->position[0]);
    EXPECT_EQ(y, bran->position[1]);
    EXPECT_FALSE(WorldMapImports().partyMemberLocation(kGull, &map, &x, &y)) << "not a member";

    // A group list claiming more members than it carries is read as far as
    // it goes: the one member it holds is kept.
    Ask(kFaulty);
    ASSERT_TRUE(Pump([] { return CGPartyInfo::NumMembers() == 1; }));
    EXPECT_EQ(CGGameUI::GetPartyMember(0), kWren);
    EXPECT_EQ(Global("GetPartyLeaderIndex()"), "0");
    // A new loot method is told once; the same method and master again
    // only fire the event.
    Forget();
    FrameScript_Execute("ERR_SET_LOOT_ROUNDROBIN = 'Round robin'", "test");
    CGGameUI::SetLootMethod(LOOT_ROUND_ROBIN, 0);
    EXPECT_STREQ(CGGameUI::GetLastErrorString(), "Round robin");
    FrameScript_Execute("ERR_SET_LOOT_ROUNDROBIN = 'Round robin again'", "test");
    CGGameUI::SetLootMethod(LOOT_ROUND_ROBIN, 0);
    EXPECT_STREQ(CGGameUI::GetLastErrorString(), "Round robin");
    EXPECT_EQ(Seen(), "PARTY_LOOT_METHOD_CHANGED|PARTY_LOOT_METHOD_CHANGED");
    // The whole list emptied leaves no leader's slot behind.
    CGGameUI::SetPartyLeader(kWren);
    EXPECT_EQ(Global("GetPartyLeaderIndex()"), "1");
    CGGameUI::RemoveAllPartyMembers();
    CGGameUI::SetPartyLeader(0);
    EXPECT_EQ(Global("GetPartyLeaderIndex()"), "0");

    ClientDestroyGame(0, 0, 0);
    EXPECT_FALSE(ClientServices_GetCurrent()->HasMessageHandler(0x1FD));
    ClientServices_Disconnect();
}

TEST_F(GroupRoad, MacrosComeFromTheAccountsFilesAndRunLineByLine) {
    RoadServers road(World());
    m_world = &road.world;
    // Loose icons: two a macro may use (one of them twice), one it may not,
    // and a folder.
    const std::string icons = m_root.Path() + "/Data/Interface/Icons/";
    std::filesystem::create_directories(icons + "Spell_Folder");
    for (const char* name : {"Spell_Wave.bz", "SPELL_WAVE", "Ability_Kick", "Other_Thing"}) {
        std::ofstream(icons + name) << "icon";
    }
    ASSERT_TRUE(Enter(road));
    // The interface's start asked for both files; they are read once the
    // server has settled the account's data at the character's login.
    EXPECT_EQ(CGUIMacros::NumMacros(), 0);
    ClientServices_CharacterLogin(kHero, 0, nullptr);
    ASSERT_TRUE(Pump([] { return CGGameUI::IsInWorld() && CGUIMacros::NumMacros() == 2; }));
    Watch();
    EXPECT_EQ(Global("GetNumMacros()"), "2");
    EXPECT_EQ(Global("GetMacroInfo(1)"), "Alone");
    EXPECT_EQ(Global("Nth(4, GetMacroInfo(1))"), "1");
    EXPECT_EQ(Global("GetMacroInfo(2)"), "Wave");
    EXPECT_EQ(Global("Nth(2, GetMacroInfo(2))"), "Interface\\Icons\\Spell_Wave");

    // A macro runs as its lines handed one by one to the chat code; a
    // macro started from one of its own lines does not run.
    FrameScript_RegisterFunction("TestRunMacro", Script_RunMacro);
    Run("local saw = LighthouseSaw "
        "function LighthouseSaw(e, a) saw(e, a) if e == 'EXECUTE_CHAT_LINE' then TestRunMacro(2) end end");
    Forget();
    RunMacroByIndex(2);
    EXPECT_EQ(Seen(), "EXECUTE_CHAT_LINE /wave|EXECUTE_CHAT_LINE /say hello");
    EXPECT_EQ(CGUIMacros::m_macroRunning, 0);

    // The icon list is built when a script first asks for it.
    EXPECT_EQ(Global("GetMacroIconInfo(1)"), "");
    EXPECT_EQ(Global("GetNumMacroIcons()"), "2");
    EXPECT_EQ(Global("GetMacroIconInfo(1)"), "Interface\\Icons\\Ability_Kick");
    EXPECT_EQ(QStrCmpI(Global("GetMacroIconInfo(2)").c_str(), "Interface\\Icons\\Spell_Wave"), 0);
    EXPECT_EQ(Global("GetMacroIconInfo(3)"), "");

    // A macro picked up rides the cursor by its id.
    Run("PickupMacro(GetMacroIndexByName('Wave'))");
    EXPECT_EQ(CursorContents().type, UICURSOR_MACRO);
    EXPECT_EQ(CursorContents().macro, 5);
    // Put in an action slot, the bar shows the macro's name and icon.
    Run("PlaceAction(12)");
    EXPECT_EQ(Global("GetActionText(12)"), "Wave");
    EXPECT_EQ(QStrCmpI(Global("GetActionTexture(12)").c_str(), "Interface\\Icons\\Spell_Wave"), 0)
        << Global("GetActionTexture(12)");
    CursorClear(1);
    Run("PickupMacro(99)");
    EXPECT_EQ(CursorContents().type, UICURSOR_NONE);

    // Made, changed and stored by the scripts; the 41st server macro is kept
    // in the local file.
    Forget();
    Run("CreateMacro('Cheer', 1, '/cheer') EditMacro(GetMacroIndexByName('alone'), 'Alone', nil, '/sit\\n/sleep', 1)");
    EXPECT_EQ(Count("UPDATE_MACROS"), 2u);
    for (int i = 0; i < 40; ++i) {
        Run(("CreateMacro('Filler" + std::to_string(100 + i) + "', 1)").c_str());
    }
    EXPECT_EQ(Global("GetNumMacros()"), "43");
    Run("SaveMacros()");
    const std::string cache = File("macros-cache.txt");
    const std::string local = File("macros-local.txt");
    size_t records = 0;
    for (size_t at = cache.find("MACRO "); at != std::string::npos; at = cache.find("MACRO ", at + 1)) {
        ++records;
    }
    EXPECT_EQ(records, 40u);
    EXPECT_EQ(cache.find("MACRO 5 \"Wave\" Spell_Wave\n/wave\n/say hello\nEND\n"), 0u) << cache;
    EXPECT_NE(local.find("\"Alone\" \n/sit\n/sleep\nEND\n"), std::string::npos) << local;
    EXPECT_NE(local.find("\"Filler138\""), std::string::npos) << local;
    EXPECT_NE(local.find("\"Filler139\""), std::string::npos) << local;

    // A reload reads them back.
    Run("ReloadUI()");
    CGGameUI::Idle(nullptr, nullptr);
    Watch();
    EXPECT_EQ(Global("GetNumMacros()"), "43");
    EXPECT_EQ(Global("GetMacroInfo(GetMacroIndexByName('Cheer'))"), "Cheer");
    EXPECT_EQ(Global("Nth(2, GetMacroInfo(GetMacroIndexByName('Cheer')))"), "Interface\\Icons\\Ability_Kick");
    EXPECT_EQ(Global("Nth(3, GetMacroInfo(GetMacroIndexByName('Alone')))"), "/sit\n/sleep\n");
    EXPECT_EQ(CGUIMacros::NumServerMacros(), 40);

    ClientDestroyGame(0, 0, 0);
    EXPECT_EQ(CGUIMacros::NumMacros(), 0);
    ClientServices_Disconnect();
}

}  // namespace
