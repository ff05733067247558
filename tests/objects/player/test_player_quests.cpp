// Quest givers and quests: each answer as a server sends it, and the quest
// dialogue the panel reads, the events and game errors the interface is
// told and the console lines; counts past the stored limits keep the limits.

#include "PlayerMsgFixture.h"
#include "dbcache/DBCacheRecord.h"

using namespace playermsg;
using namespace gameerror;

namespace {

// SetUp puts a unit with this id in the world for each test here. kSharer exists only in tests
// that call MakeSharer first.
constexpr uint64_t kGiver = 0xF130000000000C01ull;
constexpr uint64_t kSharer = 0x0000000000000C02ull;  // another player
constexpr int32_t kQuest = 4101;
constexpr int32_t kLostQuest = 4999;  // never cached
constexpr int32_t kBoarEntry = 7301;
constexpr int32_t kChestEntry = 7401;
// Progress numbers its item rows upward from this id, so Progress(2, ...) lists 8801 and 8802, the
// second being the cloak's id.
constexpr int32_t kReedItem = 8801;
constexpr int32_t kCloakItem = 8802;

// Builds the line the fixture logs for a game error, to compare with what Take returns. Several
// arguments come in one string joined by commas, as in "Marsh Boars,3,8"; with no arguments there
// is no trailing space.
std::string E(uint32_t error, const std::string& args = "") {
    return "error " + std::to_string(error) + (args.empty() ? "" : " " + args);
}

std::string Ev(uint32_t slot) { return "event " + std::to_string(slot); }

// The cast matches %llx whatever type uint64_t is on the platform. Leading zeros are not printed,
// so kSharer comes out as "c02", and 16 digits at most leave room in the buffer.
std::string Hex(uint64_t guid) {
    char text[32];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(guid));
    return text;
}

// Item records as the server sends them: {id, count, display} each.
Msg& Items(Msg& m, std::initializer_list<int32_t> ids) {
    // The count comes from the list itself, so bodies made here agree with their rows; the
    // malformed count cases write theirs by hand. The display id is the item id plus one, which
    // lets a test tell the two fields apart: item 9001 has display 9002.
    m.U32(uint32_t(ids.size()));
    for (int32_t id : ids) {
        m.I32(id).I32(2).I32(id + 1);
    }
    return m;
}

// A greeting whose first quests are in progress (statuses 3 and 4), or its
// last ones.
Msg Greeting(uint32_t count, uint32_t inProgress = 0, bool progressLast = false) {
    Msg m;
    m.U64(kGiver).Str("Well met, $N.").U32(500).I32(0).U8(uint8_t(count));
    for (uint32_t i = 0; i < count; ++i) {
        // With progressLast the subtraction is unsigned, so inProgress must not exceed count. For
        // count 9 and inProgress 2 the quests 7 and 8 are in progress.
        const bool going = progressLast ? i >= count - inProgress : i < inProgress;
        // Quests in progress alternate between 3 and 4 and the others cycle through 0, 1 and 2, so
        // each list gets more than one status.
        const int32_t status = going ? 3 + int32_t(i % 2) : int32_t(i % 3);
        // Id, level and title all derive from the index, so a test can tell which rows were kept:
        // row 6 is quest 5006, level 6, "Errand 6".
        m.I32(int32_t(5000 + i)).I32(status).I32(int32_t(i)).Str("Errand " + std::to_string(i));
    }
    return m;
}

// The title and texts have defaults so that a test can pass empty strings or a $N token where it
// checks how those are stored.
Msg Details(uint64_t giver, std::initializer_list<int32_t> choices, std::initializer_list<int32_t> rewards,
            const char* title = "Reed Toll", const char* text = "Cut the reeds.",
            const char* objectives = "Bring 5 reeds.") {
    Msg m;
    // The last value of this line is read back from the panel as closeOnDecline.
    m.U64(giver).I32(kQuest).Str(title).Str(text).Str(objectives).I32(1);
    Items(m, choices);
    Items(m, rewards);
    // The first value is the money: negative means the player pays, so -50 shows as moneyToGet 50
    // and rewardMoney 0. The 2 counts the emote pairs after it.
    m.I32(-50).I32(0).U32(2).I32(10).U32(0).I32(11).U32(200);
    return m;
}

// The flags follow the item rows and decide whether the page is completable: in these tests one
// zero among the four is enough to make it false. A positive money value is the cost, shown as
// moneyToGet.
Msg Progress(uint32_t items, std::initializer_list<int32_t> flags, const char* title = "Reed Toll",
             int32_t money = 0) {
    Msg m;
    m.U64(kGiver).I32(kQuest).Str(title).Str("Any reeds?").U32(0).I32(0).I32(0).I32(money).U32(items);
    for (uint32_t i = 0; i < items; ++i) {
        m.I32(int32_t(kReedItem + i)).I32(5).I32(1);
    }
    for (int32_t f : flags) {
        m.I32(f);
    }
    return m;
}

Msg RewardOffer(std::initializer_list<int32_t> choices, std::initializer_list<int32_t> rewards) {
    Msg m;
    // The 1 after the zero is the emote count, with one pair following. The malformed "reward
    // emote count" case puts its huge number in this same place.
    m.U64(kGiver).I32(kQuest).Str("Reed Toll").Str("Well done.").I32(0).U32(1).U32(0).I32(10);
    Items(m, choices);
    Items(m, rewards);
    // Here a positive amount is pay, read back as rewardMoney 120, unlike the positive cost in
    // Progress.
    m.I32(120).I32(0);
    return m;
}

// The quest dialogue and the record caches are global, so they outlive a test. The fixture resets
// them around each test, and within one test state carries from one delivery to the next, which
// several tests rely on.
class PlayerQuests : public PlayerWorld {
protected:
    void SetUp() override {
        PlayerWorld::SetUp();
        PlayerQuestsReset();
        MakeUnit(kGiver, 0x2);
        // Drops console lines left by the set-up, so that a test's first TakeConsole returns just
        // its own.
        TakeConsole();
        // Coin names for the reward money line; the expected "1 Gold, 2 Silver, 3 Copper" is built
        // from these.
        m_ui->texts = {{"GOLD", "Gold"}, {"SILVER", "Silver"}, {"COPPER", "Copper"}};
    }
    void TearDown() override {
        PlayerQuestsReset();
        g_questDBCache.Clear();
        g_itemDBCache.Clear();
        g_creatureDBCache.Clear();
        g_gameObjectDBCache.Clear();
        PlayerWorld::TearDown();
    }

    // Each quest cached here has a chest objective in slot 1 and needs 5 reeds in slot 2, with the
    // other slots zero. Both sit past slot 0, so code that looked at the first slot alone would
    // fail the update tests.
    static void CacheQuest(int32_t id, const char* title, const char* completion = "") {
        QuestCache q = {};
        q.m_questId = id;
        QStrCopy(q.m_title, title, sizeof q.m_title);
        QStrCopy(q.m_eventText, completion, sizeof q.m_eventText);
        // An objective with the top bit set is a game object, and the low bits are its entry. 7401
        // becomes 0x80001CE9, which is negative as int32_t, hence the casts through unsigned.
        q.m_objectiveTargets[1] = int32_t(0x80000000u | uint32_t(kChestEntry));
        QStrCopy(q.m_objectiveTexts[1], "Reed chest opened", sizeof q.m_objectiveTexts[1]);
        q.m_requiredItems[2] = kReedItem;
        q.m_requiredItemCounts[2] = 5;
        g_questDBCache.AddItem(q, id);
    }
    // Name 0 is the singular and name 1 the plural; the update lines pick between them by count.
    static void CacheItem(int32_t id, const char* one, const char* many) {
        ItemStats_C rec;
        rec.m_name[0] = DBCacheDupString(one);
        rec.m_name[1] = DBCacheDupString(many);
        g_itemDBCache.AddItem(std::move(rec), id);
    }

    // Creates the other player through the same object update path a server message takes, so that
    // OBJECT_PTR finds it. It returns void because ASSERT_NE can only be used in a function that
    // does.
    void MakeSharer() {
        std::vector<objwrite::Field> f = objwrite::GuidField("OBJECT_FIELD_GUID", kSharer);
        f.push_back({"OBJECT_FIELD_TYPE", 25});
        f.push_back({"OBJECT_FIELD_SCALE_X", objwrite::FloatBits(1.0f)});
        objwrite::UpdateWriter w;
        w.Create(4, kSharer, objwrite::Movement{}, f);
        objwrite::Bytes body = w.Update();
        CDataStore store(body.data(), uint32_t(body.size()));
        ObjectUpdateHandler(nullptr, 169, Now(), &store);
        ASSERT_NE(OBJECT_PTR(kSharer), nullptr);
    }
    // Each log entry spans three fields and the quest id is the first, so entry 5 is written at
    // offset 15 from PLAYER_QUEST_LOG_1_1. A quest of 0 empties the entry.
    void SetQuestLog(uint32_t entry, int32_t quest) {
        objwrite::UpdateWriter w;
        w.Values(4, kHero, {{"PLAYER_QUEST_LOG_1_1", uint32_t(quest), 3 * entry}});
        objwrite::Bytes body = w.Update();
        CDataStore store(body.data(), uint32_t(body.size()));
        ObjectUpdateHandler(nullptr, 169, Now(), &store);
        // Discards whatever the field change itself told the interface, so that the next Take
        // shows the tested message alone.
        Take();
    }
    CGUnit_C* Giver() { return static_cast<CGUnit_C*>(OBJECT_PTR(kGiver)); }
};

TEST_F(PlayerQuests, GiverStatusSetsTheIconOfQuestGiversOnly) {
    struct Case {
        uint32_t npcFlags;
        int32_t status;
        int32_t kept;
    } cases[] = {
        {0x2, 2, 2},  {0x2, 5, 5}, {0x2, 6, 0},  // past the statuses: not passed on
        {0x2, -1, 0}, {0x4, 3, 0},               // a vendor that gives no quests
    };
    for (const Case& c : cases) {
        // Cleared before each case, so a kept value of 0 means the message wrote nothing and not
        // that an earlier case's status was replaced.
        Giver()->m_questGiverStatus = 0;
        Giver()->m_unit[UNIT_NPC_FLAGS] = c.npcFlags;
        Delivery d = Deliver(OnQuestGiverEvent, 385, Msg().U64(kGiver).I32(c.status));
        // The message counts as handled even when its status is ignored.
        EXPECT_EQ(d.result, 1);
        EXPECT_EQ(Giver()->m_questGiverStatus, c.kept) << c.npcFlags << " " << c.status;
    }
}

TEST_F(PlayerQuests, GreetingFillsTheStatusListAndThePanelWithinTheirLimits) {
    struct Case {
        uint32_t count;
        uint32_t inProgressSent;
        uint32_t stored;
        uint32_t available;
        uint32_t inProgress;
        bool progressLast = false;
    } cases[] = {
        {3, 1, 3, 2, 1},
        {9, 2, 9, 7, 0, true},  // a quest in progress takes no 8th place
        {0, 0, 0, 0, 0},
        {12, 0, 12, 8, 0},   // the panel keeps 8 in all
        {40, 10, 32, 1, 7},  // past 32: read and dropped; at most 7 in progress
    };
    // A quest in progress is taken only while fewer than 7 are listed, an available one while
    // fewer than 8 are. In the case of 9, quests 0 to 6 are available and fill 7 places, so 7 and
    // 8, both in progress, are left out.
    for (const Case& c : cases) {
        Delivery d = Deliver(OnQuestGiverEvent, 387, Greeting(c.count, c.inProgressSent, c.progressLast));
        // Nothing may be left unread, even for 40 quests when 32 are stored: the surplus rows must
        // still be consumed.
        EXPECT_EQ(d.remaining, 0u) << c.count;
        EXPECT_EQ(Take(), (std::vector<std::string>{"interact " + Hex(kGiver), Ev(270)})) << c.count;
        const QUESTSTATUSLIST& list = PlayerQuestStatusList();
        EXPECT_EQ(list.giver, kGiver);
        EXPECT_EQ(list.count, c.stored);
        // With nothing stored, the index below would wrap round, as the count is unsigned.
        if (c.stored > 0) {
            EXPECT_EQ(list.questIds[c.stored - 1], int32_t(5000 + c.stored - 1));
            EXPECT_EQ(list.levels[c.stored - 1], int32_t(c.stored - 1));
        }
        const QUESTPANEL& p = PlayerQuestPanel();
        EXPECT_EQ(p.state, QUESTPANEL_GREETING);
        EXPECT_STREQ(p.greetingText, "Well met, Hero.");
        EXPECT_EQ(p.numAvailable, c.available) << c.count;
        EXPECT_EQ(p.numInProgress, c.inProgress) << c.count;
    }
    // Left by the last case, 40 quests with 0 to 9 in progress: 0 to 6 fill the 7 places, 7 to 9
    // are dropped, and quest 10, the first available one, takes the 8th.
    EXPECT_STREQ(PlayerQuestPanel().inProgress[6].title, "Errand 6");
    EXPECT_STREQ(PlayerQuestPanel().available[0].title, "Errand 10");
    // A short list: nothing opens.
    Msg cut = Greeting(2);
    // Cuts into the last title, so the count still promises 2 quests but the second row is
    // incomplete.
    cut.bytes.resize(cut.bytes.size() - 3);
    Deliver(OnQuestGiverEvent, 387, cut);
    EXPECT_TRUE(Take().empty());
}

TEST_F(PlayerQuests, OffersStoreTheirItemsWithinTheirLimits) {
    struct Case {
        const char* name;
        uint32_t id;
        Msg body;
        std::string event;
        uint32_t choices, rewards, required;
        bool completable;
    } cases[] = {
        {"details", 390, Details(kGiver, {9001, 9002}, {9003}), Ev(271), 2, 1, 0, false},
        {"details past the limits", 390, Details(kGiver, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 3, 4, 5}), Ev(271), 6, 4,
         0, false},
        // The progress pages keep the choices and rewards the details left.
        {"progress", 393, Progress(2, {1, 1, 1, 1}), Ev(272), 6, 4, 2, true},
        {"progress, one objective open", 393, Progress(1, {1, 1, 0, 1}), Ev(272), 6, 4, 1, false},
        {"progress past the limit", 393, Progress(9, {1, 1, 1, 1}), Ev(272), 6, 4, 6, true},
        // The reward offer keeps the progress' verdict.
        {"reward", 395, RewardOffer({9001}, {9002, 9003}), Ev(273), 1, 2, 0, true},
        {"reward past the limits", 395, RewardOffer({1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 5, 6}), Ev(273), 6, 4, 0,
         true},
    };
    // The order of the cases matters, since the panel is not reset between them. The 6 choices and
    // 4 rewards expected of the progress cases come from the second details case, and the
    // completable expected of the reward cases comes from the last progress case.
    for (Case& c : cases) {
        Delivery d = Deliver(OnQuestGiverEvent, c.id, c.body);
        // Rows past a limit are read and dropped, so the fields behind them are still found: 9
        // choices sent leave 6 stored, and the rewards after them are intact.
        EXPECT_EQ(d.remaining, 0u) << c.name;
        EXPECT_EQ(Take(), (std::vector<std::string>{"interact " + Hex(kGiver), c.event})) << c.name;
        const QUESTPANEL& p = PlayerQuestPanel();
        EXPECT_EQ(p.questId, kQuest) << c.name;
        EXPECT_STREQ(p.title, "Reed Toll") << c.name;
        EXPECT_EQ(p.numChoices, c.choices) << c.name;
        EXPECT_EQ(p.numRewards, c.rewards) << c.name;
        EXPECT_EQ(p.numRequired, c.required) << c.name;
        EXPECT_EQ(p.completable, c.completable) << c.name;
    }
    // The details' own fields, and the emotes taken onto the giver.
    Deliver(OnQuestGiverEvent, 390, Details(kGiver, {9001}, {}));
    EXPECT_EQ(PlayerQuestPanel().state, QUESTPANEL_DETAILS);
    EXPECT_STREQ(PlayerQuestPanel().objectives, "Bring 5 reeds.");
    EXPECT_EQ(PlayerQuestPanel().rewardMoney, 0);
    EXPECT_EQ(PlayerQuestPanel().moneyToGet, 50);
    EXPECT_EQ(PlayerQuestPanel().choices[0].displayId, 9002);
    EXPECT_EQ(PlayerQuestPanel().closeOnDecline, 1);
}

TEST_F(PlayerQuests, PagesStoreTheirTextsForThePlayerAndKeepTheRowsOthersLeft) {
    // Texts are kept expanded; an empty page text or title is a blank, no
    // objectives are none.
    Deliver(OnQuestGiverEvent, 390, Details(kGiver, {9001, 9002}, {9003}, "", "", "Bring $N 5 reeds."));
    EXPECT_EQ(Take(), (std::vector<std::string>{"interact " + Hex(kGiver), Ev(271)}));
    // A reference to the live panel, so the checks below see each later delivery without fetching
    // it again.
    const QUESTPANEL& p = PlayerQuestPanel();
    EXPECT_STREQ(p.title, " ");
    EXPECT_STREQ(p.questText, " ");
    EXPECT_STREQ(p.objectives, "Bring Hero 5 reeds.");
    Deliver(OnQuestGiverEvent, 390, Details(kGiver, {9001, 9002}, {9003}, "Reed Toll", "$N, cut the reeds.", ""));
    EXPECT_STREQ(p.questText, "Hero, cut the reeds.");
    EXPECT_STREQ(p.objectives, "");
    // Progress: its required rows and cost, the details' choices, rewards
    // and pay stay; an empty title is a blank.
    Deliver(OnQuestGiverEvent, 393, Progress(2, {1, 1, 1, 1}, "", 30));
    EXPECT_STREQ(p.title, " ");
    EXPECT_EQ(p.numChoices, 2u);
    EXPECT_EQ(p.choices[1].itemId, 9002);
    EXPECT_EQ(p.numRewards, 1u);
    EXPECT_EQ(p.rewards[0].itemId, 9003);
    EXPECT_EQ(p.numRequired, 2u);
    // The details had left a cost of 50; the progress page's 30 replaces it.
    EXPECT_EQ(p.moneyToGet, 30);
    // The reward offer replaces every row.
    Deliver(OnQuestGiverEvent, 395, RewardOffer({9004}, {}));
    EXPECT_EQ(p.numRequired, 0u);
    // The old rows are zeroed and not merely uncounted: required[0] held a reed and choices[1]
    // held 9002 before this offer.
    EXPECT_EQ(p.required[0].itemId, 0);
    EXPECT_EQ(p.choices[1].itemId, 0);
    EXPECT_EQ(p.rewardMoney, 120);
    EXPECT_EQ(p.moneyToGet, 0);
    Take();
    // A giver that is not in view opens no page and leaves the last alone.
    constexpr uint64_t kGone = 0xF130000000000C09ull;
    // A complete greeting with no quests, so the absent giver is the sole reason that nothing
    // opens.
    Deliver(OnQuestGiverEvent, 387, Msg().U64(kGone).Str("Hail.").U32(0).I32(0).U8(0));
    Deliver(OnQuestGiverEvent, 390, Details(kGone, {9001}, {}));
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(p.npc, kGiver);
    EXPECT_EQ(p.state, QUESTPANEL_REWARD);
    EXPECT_STREQ(p.rewardText, "Well done.");
}

TEST_F(PlayerQuests, AGiverThatStopsGivingQuestsEndsItsDialogue) {
    Deliver(OnQuestGiverEvent, 387, Greeting(1));
    Take();
    // Another service going leaves it open; the quests going close it.
    Giver()->m_unit[UNIT_NPC_FLAGS] = 0x2;
    // The argument is the flags before the change, and the unit already holds the new ones, so the
    // field must be set first. Going from 0x6 to 0x2 drops 0x4; the later call goes from 0x2 to 0
    // and drops the quest flag.
    Giver()->NPCFlagChanged(0x6);
    EXPECT_EQ(PlayerQuestPanel().state, QUESTPANEL_GREETING);
    Giver()->m_unit[UNIT_NPC_FLAGS] = 0;
    Giver()->NPCFlagChanged(0x2);
    EXPECT_EQ(Take(), std::vector<std::string>{Ev(274)});
    EXPECT_EQ(PlayerQuestPanel().state, QUESTPANEL_CLOSED);
    EXPECT_EQ(PlayerQuestPanel().npc, 0u);
}

// Each count promises far more rows than the body holds. Two of them would also defeat a size
// worked out in 32 bits: 0x40000000 items of 12 bytes and 0x20000000 emotes of 8 bytes both wrap
// to 0.
TEST_F(PlayerQuests, MalformedOfferCountsOpenNothing) {
    struct Case {
        const char* name;
        uint32_t id;
        Msg body;
    } cases[] = {
        {"details choice count", 390,
         Msg().U64(kGiver).I32(kQuest).Str("T").Str("D").Str("O").I32(0).U32(0x40000000u).I32(1).I32(1).I32(1)},
        {"progress item count", 393,
         Msg().U64(kGiver).I32(kQuest).Str("T").Str("P").U32(0).I32(0).I32(0).I32(0).U32(0xFFFFFFFFu).I32(1)},
        {"reward emote count", 395, Msg().U64(kGiver).I32(kQuest).Str("T").Str("R").I32(0).U32(0x20000000u).U32(1)},
        {"completion item count", 399, Msg().I32(kQuest).I32(0).I32(0).I32(0).U32(0x10000000u).I32(1)},
    };
    for (Case& c : cases) {
        Delivery d = Deliver(OnQuestGiverEvent, c.id, c.body);
        // A malformed body is still reported as handled; it just has no effect on the dialogue or
        // the interface.
        EXPECT_EQ(d.result, 1) << c.name;
        EXPECT_TRUE(Take().empty()) << c.name;
        EXPECT_EQ(PlayerQuestPanel().state, QUESTPANEL_CLOSED) << c.name;
    }
}

TEST_F(PlayerQuests, ASharedQuestWhileTalkingOpensNothing) {
    MakeSharer();
    Deliver(OnQuestGiverEvent, 387, Greeting(1));
    Take();
    // The sharer is in view and the body is well formed, so it is the open dialogue with kGiver
    // that keeps this page out.
    Deliver(OnQuestGiverEvent, 390, Details(kSharer, {9001}, {}));
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(PlayerQuestPanel().npc, kGiver);
    EXPECT_EQ(PlayerQuestPanel().state, QUESTPANEL_GREETING);
    // With the dialogue closed the shared quest opens.
    PlayerQuestGiverFinished();
    EXPECT_EQ(Take(), std::vector<std::string>{Ev(274)});
    Deliver(OnQuestGiverEvent, 390, Details(kSharer, {9001}, {}));
    EXPECT_EQ(Take(), (std::vector<std::string>{"interact " + Hex(kSharer), Ev(271)}));
}

TEST_F(PlayerQuests, TheDialoguesTextsOutliveItsCloseUntilTheNextGreeting) {
    Deliver(OnQuestGiverEvent, 387, Greeting(3, 1));
    Deliver(OnQuestGiverEvent, 390, Details(kGiver, {9001}, {9003}));
    Deliver(OnQuestGiverEvent, 393, Progress(2, {1, 1, 1, 1}));
    Deliver(OnQuestGiverEvent, 395, RewardOffer({9001, 9002}, {9003}));
    // Closing clears the state and the npc but leaves the contents, which the interface may still
    // read.
    PlayerQuestGiverFinished();
    const QUESTPANEL& p = PlayerQuestPanel();
    EXPECT_EQ(p.state, QUESTPANEL_CLOSED);
    EXPECT_EQ(p.npc, 0u);
    // Each page keeps its own text; the lists and the last page's items stay.
    EXPECT_STREQ(p.greetingText, "Well met, Hero.");
    EXPECT_STREQ(p.questText, "Cut the reeds.");
    EXPECT_STREQ(p.objectives, "Bring 5 reeds.");
    EXPECT_STREQ(p.progressText, "Any reeds?");
    EXPECT_STREQ(p.rewardText, "Well done.");
    EXPECT_STREQ(p.title, "Reed Toll");
    EXPECT_EQ(p.numAvailable, 2u);
    EXPECT_EQ(p.numInProgress, 1u);
    // From the reward offer, which replaced the single choice of the details page.
    EXPECT_EQ(p.numChoices, 2u);
    EXPECT_EQ(p.numRewards, 1u);
    // A greeting empties the lists and every page's text.
    Deliver(OnQuestGiverEvent, 387, Greeting(0));
    EXPECT_STREQ(p.greetingText, "Well met, Hero.");
    for (const char* text : {p.questText, p.objectives, p.progressText, p.rewardText, p.title}) {
        EXPECT_STREQ(text, "");
    }
    EXPECT_EQ(p.numAvailable, 0u);
    EXPECT_EQ(p.numInProgress, 0u);
}

TEST_F(PlayerQuests, EndingsShowTheirLinesAndCloseTheDialogue) {
    CacheQuest(kQuest, "Reed Toll");
    CacheItem(kCloakItem, "Fen Cloak", "Fen Cloaks");
    struct Case {
        const char* name;
        uint32_t id;
        Msg body;
        std::vector<std::string> lines;
        std::vector<std::string> console;
    } cases[] = {
        {"too low", 397, Msg().I32(1), {E(ERR_QUEST_FAILED_LOW_LEVEL), Ev(274)}, {}},
        {"wrong race", 397, Msg().I32(6), {E(ERR_QUEST_FAILED_WRONG_RACE), Ev(274)}, {}},
        {"one timed", 397, Msg().I32(12), {E(ERR_QUEST_ONLY_ONE_TIMED), Ev(274)}, {}},
        {"missing items", 397, Msg().I32(19), {E(ERR_QUEST_FAILED_MISSING_ITEMS), Ev(274)}, {}},
        {"money", 397, Msg().I32(21), {E(ERR_QUEST_FAILED_NOT_ENOUGH_MONEY), Ev(274)}, {}},
        {"other reason", 397, Msg().I32(5), {Ev(274)}, {"Invalid quest!"}},
        {"complete",
         399,
         Msg().I32(kQuest).I32(0).I32(250).I32(10203).U32(1).I32(kCloakItem).I32(1),
         {E(ERR_QUEST_COMPLETE_S, "Reed Toll"), E(ERR_QUEST_REWARD_EXP_I, "250"),
          E(ERR_QUEST_REWARD_MONEY_S, "1 Gold, 2 Silver, 3 Copper"), E(ERR_QUEST_REWARD_ITEM_S, "Fen Cloak"), Ev(274)},
         {}},
        {"six rewards, the first five named",
         399,
         [] {
             // A lambda, since the six item pairs are written in a loop inside the table's
             // initialiser. Each pair is {id, count}.
             Msg m = Msg().I32(kQuest).I32(0).I32(0).I32(0).U32(6);
             for (int i = 0; i < 6; ++i) {
                 m.I32(kCloakItem).I32(1);
             }
             return m;
         }(),
         {E(ERR_QUEST_COMPLETE_S, "Reed Toll"), E(ERR_QUEST_REWARD_ITEM_S, "Fen Cloak"),
          E(ERR_QUEST_REWARD_ITEM_S, "Fen Cloak"), E(ERR_QUEST_REWARD_ITEM_S, "Fen Cloak"),
          E(ERR_QUEST_REWARD_ITEM_S, "Fen Cloak"), E(ERR_QUEST_REWARD_ITEM_S, "Fen Cloak"), Ev(274)},
         {}},
        {"complete without silver",
         399,
         Msg().I32(kQuest).I32(0).I32(0).I32(10003).U32(0),
         {E(ERR_QUEST_COMPLETE_S, "Reed Toll"), E(ERR_QUEST_REWARD_MONEY_S, "1 Gold, 3 Copper"), Ev(274)},
         {}},
        {"bag full",
         400,
         Msg().I32(kQuest).I32(48),
         {E(ERR_QUEST_FAILED_BAG_FULL_S, "Reed Toll"), E(ERR_INV_FULL), Ev(274)},
         {}},
        {"bag full too",
         400,
         Msg().I32(kQuest).I32(4),
         {E(ERR_QUEST_FAILED_BAG_FULL_S, "Reed Toll"), E(ERR_INV_FULL), Ev(274)},
         {}},
        {"max count", 400, Msg().I32(kQuest).I32(16), {E(ERR_QUEST_FAILED_MAX_COUNT_S, "Reed Toll"), Ev(274)}, {}},
        {"failed", 400, Msg().I32(kQuest).I32(2), {E(ERR_QUEST_FAILED_S, "Reed Toll"), Ev(274)}, {}},
        {"failed, record awaited", 400, Msg().I32(kLostQuest).I32(2), {Ev(274)}, {}},
        {"log full", 403, Msg(), {E(ERR_QUEST_LOG_FULL)}, {}},
    };
    // Zero amounts get no line, and a zero coin is left out of the money text: 10203 is 1 gold, 2
    // silver and 3 copper, while 10003 gives "1 Gold, 3 Copper". A failure whose quest has no
    // record yet closes the dialogue without an error line, there being no title to show.
    for (Case& c : cases) {
        // Each ending closes an open dialogue.
        if (c.id != 403) {
            // A full log does not close the dialogue, so that case gets no greeting; with one, the
            // dialogue would still be open at the final state check.
            Deliver(OnQuestGiverEvent, 387, Greeting(1));
        }
        // Removes the greeting's own events before the ending is delivered.
        Take();
        Deliver(OnQuestGiverEvent, c.id, c.body);
        EXPECT_EQ(Take(), c.lines) << c.name;
        EXPECT_EQ(TakeConsole(), c.console) << c.name;
    }
    // The reason of the last 400 message; the full log message after it leaves the reason alone.
    EXPECT_EQ(PlayerQuestFailureReason(), 2);
    EXPECT_EQ(PlayerQuestPanel().state, QUESTPANEL_CLOSED);
}

TEST_F(PlayerQuests, TheChosenRewardIsNamedOnCompletion) {
    CacheQuest(kQuest, "Reed Toll");
    CacheItem(9002, "Reed Hat", "Reed Hats");
    Deliver(OnQuestGiverEvent, 395, RewardOffer({9001, 9002}, {}));
    Take();
    // The choice is an index from 0, so 1 picks the second item of the offer, 9002.
    CGPlayer_C::GetQuestReward(kGiver, kQuest, 1);
    EXPECT_EQ(PlayerQuestPanel().chosenItem, 9002);
    // This completion lists no items, so the hat's line can only come from the remembered choice,
    // which is cleared afterwards.
    Deliver(OnQuestGiverEvent, 399, Msg().I32(kQuest).I32(0).I32(0).I32(0).U32(0));
    EXPECT_EQ(Take(), (std::vector<std::string>{E(ERR_QUEST_COMPLETE_S, "Reed Toll"),
                                                E(ERR_QUEST_REWARD_ITEM_S, "Reed Hat"), Ev(274)}));
    EXPECT_EQ(PlayerQuestPanel().chosenItem, 0);
}

TEST_F(PlayerQuests, UpdatesNameTheirObjectives) {
    CacheQuest(kQuest, "Reed Toll", "The toll is paid.");
    CacheQuest(kQuest + 1, "Quiet Toll");
    CreatureStats_C boar;
    boar.m_name[0] = DBCacheDupString("Marsh Boar");
    boar.m_name[1] = DBCacheDupString("Marsh Boars");
    g_creatureDBCache.AddItem(std::move(boar), kBoarEntry);
    GameObjectStats_C chest;
    chest.m_name[0] = DBCacheDupString("Sunken Crate");
    chest.m_name[1] = DBCacheDupString("Sunken Crates");
    // Stored under the entry after kChestEntry, so the quest's own chest has no record. Its line
    // must then use the objective text of the quest, while this crate, which is no objective of
    // the quest, must use its cached name.
    g_gameObjectDBCache.AddItem(std::move(chest), kChestEntry + 1);
    const int32_t objective = int32_t(0x80000000u | uint32_t(kChestEntry));
    const int32_t otherObject = int32_t(0x80000000u | uint32_t(kChestEntry + 1));
    struct Case {
        const char* name;
        uint32_t id;
        Msg body;
        std::vector<std::string> lines;
        std::vector<std::string> console;
    } cases[] = {
        {"failed", 404, Msg().I32(kQuest), {E(ERR_QUEST_FAILED_S, "Reed Toll")}, {}},
        {"timed out", 405, Msg().I32(kQuest), {E(ERR_QUEST_FAILED_S, "Reed Toll")}, {}},
        {"unknown", 405, Msg().I32(kLostQuest), {}, {"Unkown questID (4999) in QuestUpdate"}},
        {"complete", 406, Msg().I32(kQuest), {E(ERR_QUEST_OBJECTIVE_COMPLETE_S, "The toll is paid.")}, {}},
        {"complete, no text", 406, Msg().I32(kQuest + 1), {E(ERR_QUEST_UNKNOWN_COMPLETE)}, {}},
        {"kill",
         407,
         Msg().I32(kQuest).I32(kBoarEntry).I32(3).I32(8).U64(0xF1),
         {E(ERR_QUEST_ADD_KILL_SII, "Marsh Boars,3,8")},
         {}},
        {"kill of one",
         407,
         Msg().I32(kQuest).I32(kBoarEntry).I32(1).I32(1).U64(0xF1),
         {E(ERR_QUEST_ADD_KILL_SII, "Marsh Boar,1,1")},
         {}},
        {"objective object",
         407,
         Msg().I32(kQuest).I32(objective).I32(1).I32(2).U64(0xF1),
         {E(ERR_QUEST_ADD_FOUND_SII, "Reed chest opened,1,2")},
         {}},
        {"other object",
         407,
         Msg().I32(kQuest).I32(otherObject).I32(2).I32(4).U64(0xF1),
         {E(ERR_QUEST_ADD_FOUND_SII, "Sunken Crates,2,4")},
         {}},
        {"kill, short", 407, Msg().I32(kQuest).I32(kBoarEntry).I32(3), {}, {}},
    };
    // The count picks the name's form: 1 of 1 gives "Marsh Boar", 3 of 8 gives "Marsh Boars". An
    // objective text is shown as it stands. The last case lacks the trailing guid, so it shows
    // nothing.
    for (Case& c : cases) {
        Delivery d = Deliver(OnQuestUpdate, c.id, c.body);
        EXPECT_EQ(d.result, 1) << c.name;
        EXPECT_EQ(Take(), c.lines) << c.name;
        EXPECT_EQ(TakeConsole(), c.console) << c.name;
    }
    // An expired quest shows nothing.
    m_ui->expiredQuest = kQuest;
    for (uint32_t id : {404u, 405u, 406u}) {
        Deliver(OnQuestUpdate, id, Msg().I32(kQuest));
    }
    Deliver(OnQuestUpdate, 407, Msg().I32(kQuest).I32(kBoarEntry).I32(3).I32(8).U64(0xF1));
    EXPECT_TRUE(Take().empty());
}

TEST_F(PlayerQuests, ItemCreditStopsAtTheFirstQuestThatNeedsTheItem) {
    CacheQuest(kQuest, "Reed Toll");
    CacheQuest(kQuest + 1, "Quiet Toll");
    CacheItem(kReedItem, "Reedstalk", "Reedstalks");
    // Two logged quests need the item: one line only.
    SetQuestLog(0, kQuest);
    // Entry 3 leaves a gap of empty entries behind entry 0, as a real log may have.
    SetQuestLog(3, kQuest + 1);
    Deliver(OnQuestUpdate, 408, Msg().I32(kReedItem).I32(2));
    EXPECT_EQ(Take(), std::vector<std::string>{E(ERR_QUEST_ADD_ITEM_SII, "Reedstalks,2,5")});
    // More than required: the count shown stops at the requirement.
    Deliver(OnQuestUpdate, 408, Msg().I32(kReedItem).I32(9));
    EXPECT_EQ(Take(), std::vector<std::string>{E(ERR_QUEST_ADD_ITEM_SII, "Reedstalks,5,5")});
    // An item no logged quest needs.
    Deliver(OnQuestUpdate, 408, Msg().I32(kCloakItem).I32(1));
    EXPECT_TRUE(Take().empty());
    // A quest whose record is awaited: credited when it comes.
    SetQuestLog(0, 0);
    SetQuestLog(3, 0);
    // Quest 4108 has no record yet, so whether it needs the item cannot be told when the credit
    // arrives.
    SetQuestLog(5, kQuest + 7);
    Deliver(OnQuestUpdate, 408, Msg().I32(kReedItem).I32(1));
    EXPECT_TRUE(Take().empty());
    const std::string credit = "error " + std::to_string(ERR_QUEST_ADD_ITEM_SII);
    QuestCache late = {};
    late.m_questId = kQuest + 7;
    late.m_requiredItems[0] = kReedItem;
    late.m_requiredItemCounts[0] = 3;
    // Adding the record completes the waiting request, and the credit of 1 is then shown against
    // the 3 this record requires.
    g_questDBCache.AddItem(late, kQuest + 7);
    // Matching picks out the credit lines, so other lines logged meanwhile do not affect the
    // check.
    EXPECT_EQ(m_ui->Matching(credit), std::vector<std::string>{E(ERR_QUEST_ADD_ITEM_SII, "Reedstalks,1,3")});
}

TEST_F(PlayerQuests, ASharedQuestAsksTheInterface) {
    // MakeSharer is not called here: the question carries the guid and needs no object in view.
    // The guid is shown in hex, so kSharer ends the line as "c02".
    Delivery d = Deliver(OnQuestConfirm, 410, Msg().I32(kQuest).Str("Reed Toll").U64(kSharer));
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(Take(), std::vector<std::string>{"confirmQuest 4101 Reed Toll c02"});
    // Without the guid the message is incomplete and no question is asked.
    Deliver(OnQuestConfirm, 410, Msg().I32(kQuest).Str("Reed Toll"));
    EXPECT_TRUE(Take().empty());
}

TEST_F(PlayerQuests, WithoutAnActivePlayerTheGiverIsNotServed) {
    // A fresh object manager holds no active player. Making it current hides the hero and the
    // giver without destroying them.
    ClntObjMgr* empty = ClntObjMgrCreate(PLAYER_BOT, nullptr);
    ClntObjMgrSetCurrent(empty);
    // 0 means not handled, in contrast to the 1 returned for messages that are read but ignored.
    EXPECT_EQ(Deliver(OnQuestGiverEvent, 387, Greeting(1)).result, 0);
    EXPECT_EQ(Deliver(OnTrainerEvent, 434, Msg().U64(kGiver).I32(1).I32(0)).result, 0);
    EXPECT_TRUE(Take().empty());
    // The fixture's manager must be current again before the empty one is destroyed, and TearDown
    // expects to find it so.
    ClntObjMgrSetCurrent(m_mgr);
    ClntObjMgrDestruct(empty);
}

}  // namespace
