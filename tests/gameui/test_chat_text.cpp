// The text parsers of speech: quest and creature texts that name the player
// they speak to, the target token of a line the player sends, and drunken
// speech; and where chat uses them.

#include "ChatRoad.h"
#include "base/Quarn.h"

using namespace chattest;

namespace {

// Seeds the name cache so that a text naming this guid can be filled in from it. The race is fixed
// at 2, the id of the one race row that SetUp loads, and the callers pass class 1 for the one
// class row; with other ids $R and $c would have no row to read. Sex 1 picks the second form of a
// gender token, sex 0 the first.
void CacheName(uint64_t guid, const char* name, uint32_t sex, uint32_t cls) {
    NameCache rec{};
    rec.m_guid = guid;
    QStrCopy(rec.m_name, name, sizeof rec.m_name);
    rec.m_race = 2;
    rec.m_sex = sex;
    rec.m_class = cls;
    g_nameDBCache.AddItem(rec, guid);
}

// The message is a plain run of bytes, so the order of the fields is the format: type, four zero
// bytes, the creature's name, the guid spoken to, the text and a closing zero byte. The addressed
// guid decides whose name and class fill $N and $c; 0 addresses nobody.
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
        // The parser puts this script global in place of %t when no target is locked, so a text of
        // the test's own shows that this path was taken.
        FrameScript_Execute("TARGET_TOKEN_NOT_FOUND = '<no target>'", "texts");
    }
    // The tables are globals that outlive the fixture; rows left in them would still be there for
    // the next test.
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
        // False when a token had to stay as written: an unknown letter, a lone $, a price such as
        // $5, or a name that cannot be had. The output is still filled in then.
        bool complete;
    };
    // $c gives the class in small letters while $C keeps the table's spelling, and $B becomes a
    // line break. Spaces around the gender forms are trimmed, and $gher, with neither colon nor
    // semicolon, yields the rest of the text. In the last row $N brings in "$Gx:y;", which the
    // second pass turns into y for sex 1, hence "y b".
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
    // Eight bytes hold seven characters and the terminator, so the text is cut inside the name and
    // still ends properly.
    char small[8];
    QuestParserParseText("Hail, $N!", small, sizeof small, kBrindle);
    EXPECT_STREQ(small, "Hail, B");
}

TEST_F(ChatText, ChatTextsNameTheTargetAndKeepOtherPercentSigns) {
    // Static, because the hook lambdas capture nothing and can reach only variables of static
    // storage; the test changes the target through it between calls.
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
    // With a target locked, %N and %T both give its name, which comes from the cache entry made
    // above.
    s_target = kBrindle;
    EXPECT_TRUE(ChatParserParseText("%N, look at %T", out, sizeof out));
    EXPECT_STREQ(out, "Brindle, look at Brindle");
    // Neither a bare percent sign nor a doubled one is a token: the result is false, and %% is not
    // folded into one sign.
    EXPECT_FALSE(ChatParserParseText("50% and 100%%", out, sizeof out));
    EXPECT_STREQ(out, "50% and 100%%");
}

TEST_F(ChatText, DrunkenSpeechSlursOnlyWordEdgesOutsideColours) {
    char out[128];
    EXPECT_TRUE(InebriatedParseText("so this is us |cff00ff00sss|r", out, sizeof out, 0.0f));
    EXPECT_STREQ(out, "so this is us |cff00ff00sss|r");
    // The last argument is the degree of drunkenness: 0 left the text alone, 1 slurs it. An s that
    // opens or closes a word gains an h, so "so" becomes "sho" and "this" becomes "thish", while
    // the sss between the colour codes stays.
    EXPECT_TRUE(InebriatedParseText("so this is us |cff00ff00sss|r", out, sizeof out, 1.0f));
    EXPECT_EQ(std::string(out).substr(0, 34), "sho thish ish ush |cff00ff00sss|r");
    EXPECT_TRUE(InebriatedParseText("|cff00ff00yes sir|r", out, sizeof out, 1.0f));
    EXPECT_EQ(std::string(out).substr(0, 19), "|cff00ff00yes sir|r") << "a coloured text is never slurred";
    char tiny[4];
    // Running out of room is no failure: three characters and the terminator fit, and the result
    // is still true.
    EXPECT_TRUE(InebriatedParseText("sssss", tiny, sizeof tiny, 1.0f));
    EXPECT_STREQ(tiny, "sss");
}

TEST_F(ChatText, ACreatureLineWaitsForTheAddressedNameAndAPlayersLineIsNeverParsed) {
    Connect();
    CGChat::EnterWorld();
    CacheName(kCorvel, "Corvel", 0, 1);
    // Brindle is not in the cache here, so the line is held until her name, class and race arrive.
    // The test waits for it before pushing more, so that the order checked below does not depend
    // on when that answer comes.
    Push(MonsterLine(CHAT_MSG_MONSTER_SAY, "Old Grell", kBrindle, "Greetings, $N the $c!"));
    ASSERT_TRUE(WaitLog("CHAT_MSG_MONSTER_SAY|"));
    // A player may type $N or $5 freely: the text of a player's line goes through unchanged.
    Push(ChatWorld::ChatLine(CHAT_MSG_SAY, 7, kCorvel, "I owe $N $5"));
    Push(MonsterLine(CHAT_MSG_MONSTER_SAY, "Old Grell", 0, "That costs $5"));
    // No name is to be had for this guid, and the line must still appear, with its token left in
    // place, rather than be held for good.
    Push(MonsterLine(CHAT_MSG_MONSTER_YELL, "Old Grell", kNoName, "Begone, $N!"));
    ASSERT_TRUE(WaitLog("CHAT_MSG_MONSTER_YELL"));
    EXPECT_EQ(Lines("CHAT_MSG_"), (std::vector<std::string>{
                                      "CHAT_MSG_MONSTER_SAY|Greetings, Brindle the warrior!|Old Grell|||||0|0|",
                                      "CHAT_MSG_SAY|I owe $N $5|Corvel|Common||||0|0|",
                                      "CHAT_MSG_MONSTER_SAY|That costs $5|Old Grell|||||0|0|",
                                      "CHAT_MSG_MONSTER_YELL|Begone, $N!|Old Grell|||||0|0|",
                                  }));
}

TEST_F(ChatText, ASentLineNamesTheTargetBeforeItIsSent) {
    Connect();
    CGChat::EnterWorld();
    static uint64_t s_target = kBrindle;
    CHATHOOKS hooks;
    hooks.activePlayer = [] { return kHero; };
    hooks.defaultLanguage = [] { return int32_t(7); };
    hooks.lockedTarget = [] { return s_target; };
    ChatSetHooks(&hooks);
    CacheName(kBrindle, "Brindle", 1, 1);
    // The line comes back as the hero's own speech, so the logged text shows what went out: the
    // target's name and not the token. Language 7, from the hook above, is logged as Common.
    Run("SendChatMessage('Over here, %t!')");
    ASSERT_TRUE(WaitLog("CHAT_MSG_SAY|"));
    EXPECT_EQ(Lines("CHAT_MSG_SAY"),
              (std::vector<std::string>{"CHAT_MSG_SAY|Over here, Brindle!|Tamsin|Common||||0|0|"}));
}

TEST_F(ChatText, TranslationKeepsCaseLengthAndEverythingButWords) {
    char out[256];
    // The arguments are the language, the skill in it, the text, the output and its size, and
    // whether markup is to be kept. At skill 0 no word is understood, since no remainder is below
    // 0.
    CGChat::TranslateMessage(1, 0, "Hello, hello 4 HELLO!", out, sizeof out, false);
    // One replacement for the word in every case, each in its own case; no
    // five-letter words exist, so a shorter one stands in.
    const std::string text = out;
    ASSERT_EQ(text.size(), std::string("Xxxx, xxxx 4 XXXX!").size()) << text;
    const std::string first = text.substr(0, 4);
    // The first word serves as the pattern: lowering its first letter must give the second word
    // and raising all its letters the third. The choice of replacement therefore ignores case, and
    // only the case is copied from the spoken word.
    EXPECT_EQ(
        text, first + ", " + std::string(1, char(tolower(first[0]))) + first.substr(1) + " 4 " + [&] {
            std::string upper = first;
            for (char& c : upper) {
                c = char(toupper(c));
            }
            return upper;
        }() + "!");
    // A thorn (222) parts two words; a multiplication sign (215) is a letter of its word.
    CGChat::TranslateMessage(1, 0, "Hello\xC3\x9EHello", out, sizeof out, false);
    // Each Hello is replaced by itself, as in the first call, and the thorn between them is kept.
    // The multiplication sign below vanishes instead, because the whole word around it is
    // replaced.
    EXPECT_EQ(std::string(out), first + "\xC3\x9E" + first);
    CGChat::TranslateMessage(1, 0, "He\xC3\x97lo", out, sizeof out, false);
    EXPECT_EQ(std::string(out).find("\xC3\x97"), std::string::npos) << out;
    // No replacement is as long as these 25 letters, so the 18-letter word stands in.
    CGChat::TranslateMessage(1, 0, "Abcdefghijklmnopqrstuvwxy", out, sizeof out, false);
    EXPECT_STREQ(out, "Mirelanthoskavirun");
    // With the last argument true the tags pass through untouched and only the words around them
    // are translated.
    CGChat::TranslateMessage(1, 0, "<font>word</font> word", out, sizeof out, true);
    EXPECT_EQ(std::string(out).substr(0, 6), "<font>") << out;
    EXPECT_NE(std::string(out).find("</font> "), std::string::npos) << out;
    // A remainder of division by 300 is at most 299, so skill 300 understands every word. Language
    // 0 below is passed through even at skill 0.
    CGChat::TranslateMessage(1, 300, "Hello there", out, sizeof out, false);
    EXPECT_STREQ(out, "Hello there");
    CGChat::TranslateMessage(0, 0, "Hello there", out, sizeof out, false);
    EXPECT_STREQ(out, "Hello there");
    // A word is understood exactly when its hash leaves a remainder below the skill.
    const uint32_t threshold = QStrHash("there", 0, 0) % 300;
    // Both sides of the limit: with a remainder of 120, say, skill 121 understands the word and
    // skill 120 does not.
    CGChat::TranslateMessage(1, threshold + 1, "there", out, sizeof out, false);
    EXPECT_STREQ(out, "there");
    CGChat::TranslateMessage(1, threshold, "there", out, sizeof out, false);
    EXPECT_STRNE(out, "there");
    // The spoken word's ASCII case only: the bytes of other characters stay.
    char buffer[16] = "";
    // The case is copied byte by byte: the two bytes of the accented letter leave a and b alone,
    // and C, O, L, E raise c, d, e, f. The spoken word has six bytes, so the g is dropped.
    CopyWordCase(buffer,
                 "\xC3\x89"
                 "COLE",
                 "abcdefg", sizeof buffer);
    EXPECT_STREQ(buffer, "abCDEF");
}

TEST_F(ChatText, TheLanguagesThePlayerKnows) {
    CGChat::EnterWorld();
    // The index counts from 1, and one past the last language gives nil.
    Run("Log('langs', GetNumLaguages(), GetLanguageByIndex(1), GetLanguageByIndex(2), GetLanguageByIndex(3), "
        "GetDefaultLanguage())");
    EXPECT_EQ(Lines("langs"), (std::vector<std::string>{"langs|2|Sylvan|Common|nil|Common"}));
    CGChat::UpdateLanguages();
    EXPECT_EQ(Lines("LANGUAGE_LIST_CHANGED").size(), 1u);
}

TEST_F(ChatText, TextEmotesUseTheWordingOfWhoSentThemAtWhom) {
    std::vector<EmotesTextDataRec> data(5);
    const char* wordings[] = {"%s waves at %s.", "%s waves at you.", "%s waves at you, smiling.", "You wave.",
                              "%s bows."};
    const int32_t ids[] = {10, 11, 12, 13, 14};
    for (int i = 0; i < 5; ++i) {
        data[size_t(i)].m_ID = ids[i];
        data[size_t(i)].m_Text.m_text[0] = wordings[i];
    }
    ASSERT_TRUE(DBCReloadTable(g_emotesTextDataDB, data));
    // The slots filled here fit a sum: 1 for a wording aimed at the player, 2 for one sent by the
    // player, 4 for no target and 8 for a woman. So 9 is a woman at the player and 6 the player at
    // nobody.
    std::vector<EmotesTextRec> emotes(2);
    emotes[0].m_ID = 3;
    emotes[0].m_Name = "WAVE";
    emotes[0].m_EmoteText[0] = 10;  // someone at someone
    emotes[0].m_EmoteText[1] = 11;  // at the player
    emotes[0].m_EmoteText[9] = 12;  // a woman at the player
    emotes[0].m_EmoteText[6] = 13;  // the player at nobody
    emotes[1].m_ID = 4;
    emotes[1].m_Name = "BOW";
    emotes[1].m_EmoteText[4] = 14;  // someone at nobody: also the wording of one aimed at the player
    ASSERT_TRUE(DBCReloadTable(g_emotesTextDB, emotes));
    static std::vector<std::pair<int32_t, uint64_t>> s_sent;
    // A static list keeps its entries if the test is run again in the same process.
    s_sent.clear();
    CHATHOOKS hooks;
    hooks.activePlayer = [] { return kHero; };
    hooks.playerName = [] { return "Tamsin"; };
    hooks.lockedTarget = [] { return kCorvel; };
    hooks.sendTextEmote = [](int32_t emote, uint64_t target) { s_sent.push_back({emote, target}); };
    ChatSetHooks(&hooks);
    Connect();
    CGChat::EnterWorld();
    CacheName(kHero, "Tamsin", 0, 1);
    CacheName(kCorvel, "Corvel", 0, 1);
    // The message names the target by text and not by guid, so the wording aimed at the player is
    // chosen by comparing that text with the name from the playerName hook.
    Bytes b;
    nettest::PutU64(b, kBrindle);
    nettest::PutU32(b, 3);
    nettest::PutStr(b, "Tamsin");
    Push(nettest::ServerMsg(CHATMSG_TEXT_EMOTE, b));  // waits for Brindle's name
    ASSERT_TRUE(WaitLog("CHAT_MSG_TEXT_EMOTE"));
    CGChat::AddTextEmoteMessage(kCorvel, 3, "Orlen");
    CGChat::AddTextEmoteMessage(kHero, 3, "");
    // The bow has no wording in slot 1, so the one for nobody is used. The unknown emote 99 below
    // adds no line at all.
    CGChat::AddTextEmoteMessage(kCorvel, 4, "Tamsin");
    CGChat::AddTextEmoteMessage(kCorvel, 99, "");
    EXPECT_EQ(Lines("CHAT_MSG_TEXT_EMOTE"), (std::vector<std::string>{
                                                "CHAT_MSG_TEXT_EMOTE|Brindle waves at you, smiling.|Brindle|||||0|0|",
                                                "CHAT_MSG_TEXT_EMOTE|Corvel waves at Orlen.|Corvel|||||0|0|",
                                                "CHAT_MSG_TEXT_EMOTE|You wave.|Tamsin|||||0|0|",
                                                "CHAT_MSG_TEXT_EMOTE|Corvel bows.|Corvel|||||0|0|",
                                            }));
    // Emote names are matched without regard to case, and the locked target goes along with the
    // request. An unknown name sends nothing.
    Run("DoEmote('wave') DoEmote('nosuch')");
    EXPECT_EQ(s_sent, (std::vector<std::pair<int32_t, uint64_t>>{{3, kCorvel}}));
    // The fixture's TearDown frees only the class and race tables, so these two are freed here.
    g_emotesTextDB.Free();
    g_emotesTextDataDB.Free();
}
