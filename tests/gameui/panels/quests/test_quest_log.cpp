// The quest log over loopback: it learns the server's clock from our world
// server, counts its quests' timers in it (a timer that runs out is told
// once), marks the quests whose time was up when the log was built, and
// answers the selected quest's reward spell, item links, tag and its
// reputation line.

#include <algorithm>
#include <set>

#include "../../PanelRoad.h"
#include "dbcache/DBCacheRecord.h"
#include "gameui/GameUI.h"
#include "gameui/panels/quests/Quests.h"
#include "tools/dbc/DBCImage.h"
#include "worldframe/maps/Minimap.h"

using namespace nettest;
using namespace panelroad;

namespace {

constexpr uint64_t kHero = 0x0000000000003501ull;
constexpr uint32_t kLogRequest = 1005;        // answered with the quest log's slots
constexpr uint32_t kDeniedLogRequest = 1006;  // answered with a slot of a quest the server denies
constexpr uint32_t kMoreLogRequest = 1007;    // answered with one more quest
constexpr uint32_t kForgetRequest = 1008;     // answered with quest 901 no longer known
constexpr uint32_t kGossipPOIRequest = 1009;  // answered with a gossip point of interest
constexpr uint32_t kHide = 9601;
const uint32_t kServerTime = OsGetTime() - 100;  // the server's clock runs 100 s behind

Bytes World() {
    objwrite::UpdateWriter w;
    std::vector<objwrite::Field> hero = objwrite::Base(kHero, 25);
    hero.push_back({"UNIT_FIELD_HEALTH", 100});
    hero.push_back({"UNIT_FIELD_MAXHEALTH", 100});
    w.Create(4, kHero, objwrite::Movement{}, hero, 1);
    return ServerMsg(169, w.Update());
}

// Three quests: one with 50 s left, one whose time was up, one untimed.
Bytes LogSlots() {
    objwrite::UpdateWriter w;
    w.Values(4, kHero,
             {{"PLAYER_QUEST_LOG_1_1", 901, 0},
              {"PLAYER_QUEST_LOG_1_1", kServerTime + 50, 2},
              {"PLAYER_QUEST_LOG_1_1", 902, 3},
              {"PLAYER_QUEST_LOG_1_1", kServerTime - 5, 5},
              {"PLAYER_QUEST_LOG_1_1", 903, 6}});
    return ServerMsg(169, w.Update());
}

// The quest reply for a quest the server does not know: the id, then every
// number 0 and every text empty, so the title is empty.
Bytes UnknownQuest(uint32_t questId) {
    Bytes b = Le({{questId, 4}});
    b.resize(4 * 38 + 4 + 4 * 16 + 4, 0);  // 38 numbers, four texts, 16 numbers, four texts
    return ServerMsg(93, b);
}

// While one lives, the caches hear the world server's replies, as in the
// running client.
struct CacheReplies {
    CacheReplies() { DBCache_RegisterHandlers(); }
    ~CacheReplies() { DBCache_ClearHandlers(); }
};

// While one lives, the console's lines are kept.
struct ConsoleLines {
    ConsoleLines() {
        s_lines.clear();
        ConsoleSetOutput([](const char* text, COLOR_T) { s_lines.push_back(text); });
    }
    ~ConsoleLines() { ConsoleSetOutput(nullptr); }
    static size_t Count(const char* text) {
        return size_t(std::count(s_lines.begin(), s_lines.end(), std::string(text)));
    }
    static inline std::vector<std::string> s_lines;
};

void AskServer(uint32_t request) {
    CDataStore msg;
    msg.Put(request);
    msg.Finalize();
    ClientServices_Send(&msg);
}

DBLocString Loc(const char* text) {
    DBLocString s{};
    for (const char*& t : s.m_text) {
        t = text;
    }
    return s;
}

void CacheRecords() {
    for (auto [id, title, level] :
         {std::tuple{901, "Eel Count", 5}, std::tuple{902, "Late Letter", 6}, std::tuple{903, "Reed Wardens", 7}}) {
        QuestCache quest{};
        quest.m_questId = id;
        quest.m_level = level;
        QStrCopy(quest.m_title, title, sizeof quest.m_title);
        if (id == 903) {
            quest.m_rewardSpell = 951;
            quest.m_questInfo = 2;
            quest.m_requiredFaction = 61;
            quest.m_requiredReputation = 3000;
            quest.m_rewardItems[0] = int32_t(kHide);
            quest.m_rewardItemCounts[0] = 1;
            quest.m_rewardItems[1] = 9602;  // its record is not cached
            quest.m_rewardItemCounts[1] = 2;
        }
        g_questDBCache.AddItem(quest, id);
    }
    ItemStats_C hide{};
    hide.m_name[0] = DBCacheDupString("Reed Boar Hide");
    hide.m_quality = 2;
    g_itemDBCache.AddItem(std::move(hide), int32_t(kHide));
}

void LoadTables() {
    ASSERT_TRUE(DBCReloadTable(g_spellIconDB, {SpellIconRec{5, "Icons\\Ward"}}));
    SpellRec ward{};
    ward.m_ID = 951;
    ward.m_SpellIconID = 5;
    ward.m_Name = Loc("Reed Ward");
    ASSERT_TRUE(DBCReloadTable(g_spellDB, {ward}));
    ASSERT_TRUE(DBCReloadTable(g_questInfoDB, {QuestInfoRec{2, Loc("Elite")}}));
    FactionRec reedfolk{};
    reedfolk.m_ID = 61;
    reedfolk.m_reputationIndex = -1;
    reedfolk.m_Name = Loc("Reedfolk");
    ASSERT_TRUE(DBCReloadTable(g_factionDB, {reedfolk}));
}

class QuestLogRoad : public PanelRoad {
protected:
    void SetUp() override {
        PanelRoad::SetUp();
        WorldServerConfig wc;
        wc.characters = {{kHero, "Tamsin", 12}};
        wc.replies[61] = {World()};
        wc.replies[460] = {ServerMsg(461, Le({{kServerTime, 4}}))};
        wc.replies[kLogRequest] = {LogSlots()};
        objwrite::UpdateWriter denied;
        denied.Values(4, kHero, {{"PLAYER_QUEST_LOG_1_1", 901, 0}, {"PLAYER_QUEST_LOG_1_1", 904, 9}});
        wc.replies[kDeniedLogRequest] = {ServerMsg(169, denied.Update())};
        objwrite::UpdateWriter more;
        more.Values(4, kHero, {{"PLAYER_QUEST_LOG_1_1", 902, 3}});
        wc.replies[kMoreLogRequest] = {ServerMsg(169, more.Update())};
        Bytes poi = Le({{0x10, 4}});
        const float at[2] = {-812.5f, 2046.25f};
        poi.insert(poi.end(), reinterpret_cast<const uint8_t*>(at), reinterpret_cast<const uint8_t*>(at) + 8);
        Append(poi, Le({{6, 4}, {2, 4}}));
        AppendText(poi, "Mill Ford");
        wc.replies[kGossipPOIRequest] = {ServerMsg(546, poi)};
        Connect(std::move(wc));
        StartInterface();
        LoadTables();
        CacheRecords();
        StartGame();
        Run("QUEST_FACTION_NEEDED = '%s: %d / %d'");
        ClientServices_CharacterLogin(kHero, 0, nullptr);
        ASSERT_TRUE(Pump([] { return OBJECT_PTR(kHero) != nullptr; }));
        CGUnit_C::m_activeMover = kHero;
        EnterWorld();
    }
    void TearDown() override {
        LeaveWorld();
        StopGame();
        StopInterface();
        g_spellIconDB.Free();
        g_spellDB.Free();
        g_questInfoDB.Free();
        g_factionDB.Free();
        PanelRoad::TearDown();
    }
};

TEST_F(QuestLogRoad, TimersCountInTheServersClockAndTheSelectedQuestTellsItsRewards) {
    // The world entry asked for the server's time; until the answer the
    // log knows no offset.
    ASSERT_TRUE(UntilThat("the server's clock", [] { return CGQuestLog::ServerTimeOffset() != 0; }));
    EXPECT_GE(CGQuestLog::ServerTimeOffset(), 100);
    EXPECT_LE(CGQuestLog::ServerTimeOffset(), 102);
    AskServer(kLogRequest);
    ASSERT_TRUE(UntilThat("the quest log's four entries", [] { return CGQuestLog::NumEntries() == 4; }));
    Take();
    EXPECT_TRUE(CGQuestLog::IsQuestExpiredByID(902));
    EXPECT_FALSE(CGQuestLog::IsQuestExpiredByID(901));
    Run("Log(Count(GetQuestTimers()), GetQuestIndexForTimer(1), tostring(GetQuestIndexForTimer(2)))"
        "SelectQuestLogEntry(2) local left = GetQuestLogTimeLeft() Log(tostring(left >= 46 and left <= 49),"
        "tostring(IsCurrentQuestFailed()))"
        "SelectQuestLogEntry(3) Log(GetQuestLogTimeLeft(), IsCurrentQuestFailed())"
        "SelectQuestLogEntry(4) Log(GetQuestLogTitle(4)) Log(GetQuestLogRewardSpell())"
        "Log(GetQuestLogItemLink('reward', 1), tostring(GetQuestLogItemLink('choice', 1)))"
        "Log(GetQuestLogRewardInfo(2)) Log(GetNumQuestLeaderBoards(), GetQuestLogLeaderBoard(1))"
        "GetQuestLogItemLink('reward')");
    // The first quest's time runs out: told once, then left out.
    CGPlayer_C* hero = static_cast<CGPlayer_C*>(OBJECT_PTR(kHero));
    hero->m_playerData[PLAYER_QUEST_LOG_1_1 + 2] = kServerTime - 1;
    Run("Log(Count(GetQuestTimers())) Log(Count(GetQuestTimers()))");
    EXPECT_TRUE(CGQuestLog::IsQuestExpiredByID(901));
    EXPECT_EQ(Take(), (std::vector<std::string>{
                          "1 2 nil", "true nil", "0 1", "Reed Wardens 7 Elite", "Icons\\Ward Reed Ward",
                          "|cff1eff00|Hitem:9601:0:0:0|h[Reed Boar Hide]|h|r nil", "1 0",
                          "1 Reedfolk: 0 / 3000 reputation", "script error Usage: GetQuestLogItemLink(\"type\", index)",
                          "error 129 Eel Count", "QUEST_LOG_UPDATE", "0", "0"}));
    EXPECT_EQ(Sent({460}), std::vector<Bytes>{Request(460)});
}

// A quest with every kind of objective line keeps its reputation line
// after the nine others, and that line answers every index outside the
// lines before it; a quest without one answers nothing there.
TEST_F(QuestLogRoad, TheReputationLineFollowsAFullObjectiveList) {
    QuestCache full = *g_questDBCache.GetRecord(903);
    QStrCopy(full.m_eventText, "Ring the reed bell", sizeof full.m_eventText);
    for (uint32_t k = 0; k < QUEST_OBJECTIVES; ++k) {
        full.m_objectiveTargets[k] = int32_t(0x80000000u | (7100 + k));
        full.m_objectiveTargetCounts[k] = 1;
        QStrCopy(full.m_objectiveTexts[k], "Reed Post", sizeof full.m_objectiveTexts[k]);
        full.m_requiredItems[k] = int32_t(kHide);
        full.m_requiredItemCounts[k] = 2;
    }
    g_questDBCache.AddItem(full, 903);
    AskServer(kLogRequest);
    ASSERT_TRUE(UntilThat("the quest log's four entries", [] { return CGQuestLog::NumEntries() == 4; }));
    Take();
    Run("function GetPluralIndex(n) return 1 end QUEST_ITEMS_NEEDED = '%s: %d/%d'");
    Run("SelectQuestLogEntry(4) Log(GetQuestLogTitle(4)) Log(GetNumQuestLeaderBoards())"
        "Log(GetQuestLogLeaderBoard(1)) Log(GetQuestLogLeaderBoard(9)) Log(GetQuestLogLeaderBoard(10))"
        "Log(GetQuestLogLeaderBoard(0)) Log(GetQuestLogLeaderBoard(11))"
        "SelectQuestLogEntry(2) Log(GetNumQuestLeaderBoards(), Count(GetQuestLogLeaderBoard(0)),"
        "tostring(GetQuestLogLeaderBoard(1)))");
    EXPECT_EQ(Take(),
              (std::vector<std::string>{"Reed Wardens 7 Elite", "10", "Ring the reed bell event",
                                        "Reed Boar Hide: 0/2 item", "Reedfolk: 0 / 3000 reputation",
                                        "Reedfolk: 0 / 3000 reputation", "Reedfolk: 0 / 3000 reputation", "0 3 nil"}));
}

// Quests under one header read lower level first, and equal levels by
// title without regard to case ("bright" before "Cold").
TEST_F(QuestLogRoad, QuestsUnderAHeaderGoByLevelThenTitle) {
    for (auto [id, title, level] :
         {std::tuple{901, "Cold Marsh", 10}, std::tuple{902, "Ashen Bell", 12}, std::tuple{903, "bright Eel", 10}}) {
        QuestCache quest = *g_questDBCache.GetRecord(id);
        QStrCopy(quest.m_title, title, sizeof quest.m_title);
        quest.m_level = level;
        g_questDBCache.AddItem(quest, id);
    }
    AskServer(kLogRequest);
    ASSERT_TRUE(UntilThat("the quest log's four entries", [] { return CGQuestLog::NumEntries() == 4; }));
    Take();
    Run("for i = 2, 4 do local title, level = GetQuestLogTitle(i) Log(title, level) end");
    EXPECT_EQ(Take(), (std::vector<std::string>{"bright Eel 10", "Cold Marsh 10", "Ashen Bell 12"}));
}

// A header names its area (a positive sort) or its quest category (a
// negative one); a sort without a row, the most negative one among them,
// names nothing and goes first.
TEST_F(QuestLogRoad, HeadersAreNamedByTheirAreaOrQuestCategory) {
    AreaTableRec vale{};
    vale.m_ID = 12;
    vale.m_AreaName = Loc("Heronmere Vale");
    ASSERT_TRUE(DBCReloadTable(g_areaTableDB, {vale}));
    QuestSortRec cooking{};
    cooking.m_ID = 5;
    cooking.m_SortName = Loc("Cooking");
    ASSERT_TRUE(DBCReloadTable(g_questSortDB, {cooking}));
    for (auto [id, sort] : {std::pair{901, -5}, std::pair{902, 12}, std::pair{903, -2147483647 - 1}}) {
        QuestCache quest = *g_questDBCache.GetRecord(id);
        quest.m_sort = sort;
        g_questDBCache.AddItem(quest, id);
    }
    AskServer(kLogRequest);
    ASSERT_TRUE(UntilThat("three headers and their quests", [] { return CGQuestLog::NumEntries() == 6; }));
    Take();
    Run("for i = 1, 6 do Log(tostring((GetQuestLogTitle(i)))) end");
    EXPECT_EQ(Take(), (std::vector<std::string>{"nil", "Reed Wardens", "Cooking", "Eel Count", "Heronmere Vale",
                                                "Late Letter"}));
    g_areaTableDB.Free();
    g_questSortDB.Free();
}

// A quest the server denies is asked for once and left out; the log goes
// on following its slots (before, the denial left the log waiting for a
// record that never came, and it stopped following them).
TEST_F(QuestLogRoad, AQuestTheServerDeniesIsLeftOutAndTheLogGoesOn) {
    AskServer(kDeniedLogRequest);
    ASSERT_TRUE(UntilThat("the abandon request", [&] { return Sent({92}).size() == 1; }));
    g_questDBCache.DenyItem(904);  // the server's answer, as its handler takes it
    AskServer(kMoreLogRequest);
    ASSERT_TRUE(UntilThat("the quest log's three entries", [] { return CGQuestLog::NumEntries() == 3; }))
        << CGQuestLog::NumEntries();  // a header, two quests
    EXPECT_EQ(Sent({92}), std::vector<Bytes>{Request(92, Le({{904, 4}}))});
}

// A listed quest whose record the server has since withdrawn: asking its
// title sends the query, and the server's "no such quest" is named on the
// console; the scripts are not told of an update, for there is none.
TEST_F(QuestLogRoad, AListedQuestTheServerNoLongerKnowsIsNamedOnTheConsole) {
    CacheReplies replies;
    m_world->State().extra = [this](int fd, const Bytes& p) {
        const uint32_t id = GetU32(p.data());
        if (id == 92 && p.size() >= 8) {
            m_world->Send(fd, UnknownQuest(GetU32(p.data() + 4)));
        } else if (id == kForgetRequest) {
            m_world->Send(fd, UnknownQuest(901));
        }
        return true;
    };
    AskServer(kLogRequest);
    ASSERT_TRUE(UntilThat("the quest log's four entries", [] { return CGQuestLog::NumEntries() == 4; }));
    AskServer(kForgetRequest);
    ASSERT_TRUE(UntilThat("quest 901 withdrawn", [] { return g_questDBCache.GetRecord(901) == nullptr; }));
    ConsoleLines console;
    Take();
    Run("Log('title', GetQuestLogTitle(2))");  // 901, the first quest under the header
    EXPECT_TRUE(Pump([] { return ConsoleLines::Count("Invalid quest log entry") == 1; }))
        << ConsoleLines::s_lines.size() << " console lines";
    EXPECT_EQ(Take(), std::vector<std::string>{"title"});
    EXPECT_EQ(Sent({92}), std::vector<Bytes>{Request(92, Le({{901, 4}}))});
}

// An objective's creature or game object the server does not know is named
// on the console, each by its kind and once for each of the three reads that
// asked for it while it waited, and the scripts are not asked to read the
// log again for it.
TEST_F(QuestLogRoad, AnObjectiveTheServerDoesNotKnowIsNamedOnTheConsole) {
    CacheReplies replies;
    m_world->State().extra = [this](int fd, const Bytes& p) {
        const uint32_t id = GetU32(p.data());
        // A creature (96) or game object (94) query, answered "not found":
        // the id with its top bit set.
        if ((id == 96 || id == 94) && p.size() >= 8) {
            m_world->Send(fd, ServerMsg(id + 1, Le({{0x80000000u | GetU32(p.data() + 4), 4}})));
        }
        return true;
    };
    QuestCache hunt = *g_questDBCache.GetRecord(903);
    hunt.m_objectiveTargets[0] = 7300;  // a creature
    hunt.m_objectiveTargetCounts[0] = 2;
    hunt.m_objectiveTargets[1] = int32_t(0x80000000u | 7301);  // a game object without a text of its own
    hunt.m_objectiveTargetCounts[1] = 1;
    g_questDBCache.AddItem(hunt, 903);
    AskServer(kLogRequest);
    ASSERT_TRUE(UntilThat("the quest log's four entries", [] { return CGQuestLog::NumEntries() == 4; }));
    ConsoleLines console;
    Take();
    Run("SelectQuestLogEntry(4) Log('lines', GetNumQuestLeaderBoards())"
        "GetQuestLogLeaderBoard(1) GetQuestLogLeaderBoard(2)");
    EXPECT_TRUE(Pump([] {
        return ConsoleLines::Count("Invalid creature in quest") == 3 &&
               ConsoleLines::Count("Invalid object in quest") == 3;
    })) << ConsoleLines::s_lines.size()
        << " console lines";
    EXPECT_EQ(Take(), std::vector<std::string>{"lines 3"});  // with the reputation line
}

// The server's gossip point of interest goes on the minimap's gossip slot,
// whole, and lives 480 seconds: the first minimap check at or past that
// time clears its place, none before.
TEST_F(QuestLogRoad, AGossipPointOfInterestMarksTheMinimapFor480Seconds) {
    static int64_t s_now = 0;
    s_now = int64_t(OsGetTime()) * 1000000;
    OsTimeSetWallSource([] { return s_now; });
    AskServer(kGossipPOIRequest);
    ASSERT_TRUE(UntilThat("the gossip point", [] { return MinimapDynamicPOI(DYNAMIC_POI_GOSSIP).x != 0.0f; }));
    const MINIMAPPOI& poi = MinimapDynamicPOI(DYNAMIC_POI_GOSSIP);
    EXPECT_EQ(poi.flags, 0x10u);
    EXPECT_FLOAT_EQ(poi.x, -812.5f);
    EXPECT_FLOAT_EQ(poi.y, 2046.25f);
    EXPECT_EQ(poi.icon, 6u);
    EXPECT_EQ(poi.importance, 2);
    EXPECT_EQ(poi.name, "Mill Ford");
    s_now += 479 * int64_t(1000000);
    OsTimeSetWallSource([] { return s_now; });
    EXPECT_FALSE(MinimapGossipExpired());
    EXPECT_FLOAT_EQ(poi.x, -812.5f);
    s_now += 2 * int64_t(1000000);
    OsTimeSetWallSource([] { return s_now; });
    EXPECT_TRUE(MinimapGossipExpired());
    EXPECT_EQ(poi.x, 0.0f);
    EXPECT_EQ(poi.y, 0.0f);
    OsTimeSetWallSource(nullptr);
}

}  // namespace
