// The text parsers of speech: quest and creature texts that name the player
// they speak to, the target token of a line the player sends, and drunken
// speech; and where chat uses them.

#include "ChatRoad.h"
#include "base/Quarn.h"

using namespace chattest;

namespace {

void CacheName(uint64_t guid, const char* name, uint32_t sex, uint32_t cls) {
    NameCache rec{};
    rec.m_guid = guid;
    QStrCopy(rec.m_name, name, sizeof rec.m_name);
    rec.m_race = 2;
    rec.m_sex = sex;
    rec.m_class = cls;
    g_nameDBCache.AddItem(rec, guid);
}

Bytes MonsterLine(uint8_t type, const std::string& creature, uint64_t addressed, const std::string& text) {
    Bytes b = {type};
    nettest::PutU32(b, 0);
    nettest::PutStr(b, creature);
    nettest::PutU64(b, addressed);
    nettest::PutStr(b, text);
    b.push_back(0);
    return nettest::ServerMsg(CHATMSG_RECEIVE, b);
}

}  // namespace

class ChatText : public ChatRoad {
protected:
    void SetUp() override {
        ChatRoad::SetUp();
        std::vector<ChrClassesRec> classes(1);
        classes[0].m_ID = 1;
        classes[0].m_DisplayName.m_text[0] = "Warrior";
        ASSERT_TRUE(DBCReloadTable(g_chrClassesDB, classes));
        std::vector<ChrRacesRec> races(1);
        races[0].m_ID = 2;
        races[0].m_DisplayName.m_text[0] = "Highlander";
        ASSERT_TRUE(DBCReloadTable(g_chrRacesDB, races));
        FrameScript_Execute("TARGET_TOKEN_NOT_FOUND = '<no target>'", "texts");
    }
    void TearDown() override {
        g_chrClassesDB.Free();
        g_chrRacesDB.Free();
        ChatRoad::TearDown();
    }
};

TEST_F(ChatText, QuestTextsNameThePlayerTheySpeakTo) {
    CacheName(kBrindle, "Brindle", 1, 1);
    CacheName(kCorvel, "Corvel", 0, 1);
    CacheName(0x55, "$Gx:y;", 1, 1);  // a name that holds a gender token
    struct Case {
        const char* text;
        uint64_t guid;
        const char* expected;
        bool complete;
    };
    const Case cases[] = {
        {"Hail, $N the $c of the $R!", kBrindle, "Hail, Brindle the warrior of the Highlander!", true},
        {"$C$Bline", kBrindle, "Warrior\nline", true},
        {"$Gsir:madam;, $N", kBrindle, "madam, Brindle", true},
        {"$ghe:she;", kCorvel, "he", true},
        {"$g he : she ;", kCorvel, "he", true},
        {"$g he : she ;", kBrindle, "she", true},
        {"$gher", kCorvel, "her", true},
        {"$q and $", kCorvel, "$q and $", false},
        {"I'll pay $5", kCorvel, "I'll pay $5", false},
        {"plain text", kCorvel, "plain text", true},
        {"$N", kNoName, "$N", false},
        {"$N $Ga:b;", 0x55, "y b", true},  // the output is parsed again once, not again and again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char out[128];
        EXPECT_EQ(QuestParserParseText(c.text, out, sizeof out, c.guid), c.complete);
        EXPECT_STREQ(out, c.expected);
    }
    char small[8];
    QuestParserParseText("Hail, $N!", small, sizeof small, kBrindle);
    EXPECT_STREQ(small, "Hail, B");
}

TEST_F(ChatText, ChatTextsNameTheTargetAndKeepOtherPercentSigns) {
    static uint64_t s_target = 0;
    CHATHOOKS hooks;
    hooks.activePlayer = [] { return kHero; };
    hooks.lockedTarget = [] { return s_target; };
    ChatSetHooks(&hooks);
    CacheName(kBrindle, "Brindle", 1, 1);
    char out[64];
    s_target = 0;
    EXPECT_TRUE(ChatParserParseText("hello %t", out, sizeof out));
    EXPECT_STREQ(out, "hello <no target>");
    s_target = kBrindle;
    EXPECT_TRUE(ChatParserParseText("%N, look at %T", out, sizeof out));
    EXPECT_STREQ(out, "Brindle, look at Brindle");
    EXPECT_FALSE(ChatParserParseText("50% and 100%%", out, sizeof out));
    EXPECT_STREQ(out, "50% and 100%%");
}

TEST_F(ChatText, DrunkenSpeechSlursOnlyWordEdgesOutsideColours) {
    char out[128];
    EXPECT_TRUE(InebriatedParseText("so this is us |cff00ff00sss|r", out, sizeof out, 0.0f));
    EXPECT_STREQ(out, "so this is us |cff00ff00sss|r");
    EXPECT_TRUE(InebriatedParseText("so this is us |cff00ff00sss|r", out, sizeof out, 1.0f));
    EXPECT_EQ(std::string(out).substr(0, 34), "sho thish ish ush |cff00ff00sss|r");
    char tiny[4];
    EXPECT_TRUE(InebriatedParseText("sssss", tiny, sizeof tiny, 1.0f));
    EXPECT_STREQ(tiny, "sss");
}

TEST_F(ChatText, ACreatureLineWaitsForTheAddressedNameAndAPlayersLineIsNeverParsed) {
    Connect();
    ChatEnterWorld();
    CacheName(kCorvel, "Corvel", 0, 1);
    Push(MonsterLine(CHAT_MSG_MONSTER_SAY, "Old Grell", kBrindle, "Greetings, $N the $c!"));
    ASSERT_TRUE(WaitLog("CHAT_MSG_MONSTER_SAY|"));
    Push(ChatWorld::ChatLine(CHAT_MSG_SAY, 7, kCorvel, "I owe $N $5"));
    Push(MonsterLine(CHAT_MSG_MONSTER_SAY, "Old Grell", 0, "That costs $5"));
    EXPECT_EQ(Lines("CHAT_MSG_"), (std::vector<std::string>{
                                      "CHAT_MSG_MONSTER_SAY|Greetings, Brindle the warrior!|Old Grell|||||0|0|",
                                      "CHAT_MSG_SAY|I owe $N $5|Corvel|Common||||0|0|",
                                      "CHAT_MSG_MONSTER_SAY|That costs $5|Old Grell|||||0|0|",
                                  }));
}

TEST_F(ChatText, ASentLineNamesTheTargetBeforeItIsSent) {
    Connect();
    ChatEnterWorld();
    static uint64_t s_target = kBrindle;
    CHATHOOKS hooks;
    hooks.activePlayer = [] { return kHero; };
    hooks.defaultLanguage = [] { return int32_t(7); };
    hooks.lockedTarget = [] { return s_target; };
    ChatSetHooks(&hooks);
    CacheName(kBrindle, "Brindle", 1, 1);
    Run("SendChatMessage('Over here, %t!')");
    ASSERT_TRUE(WaitLog("CHAT_MSG_SAY|"));
    EXPECT_EQ(Lines("CHAT_MSG_SAY"),
              (std::vector<std::string>{"CHAT_MSG_SAY|Over here, Brindle!|Tamsin|Common||||0|0|"}));
}
