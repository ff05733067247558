// Chat lines over our own world server: sending, receiving every kind of
// line as its script event, the queue for names and for the world, ignored
// speakers, channels and the chat log.

#include <fstream>
#include <sstream>

#include "ChatRoad.h"
#include "app/ClientCommands.h"
#include "base/Quarn.h"
#include "events/Events.h"

using namespace chattest;

namespace {

// Drives the client's chat code from both ends and compares the script events it logs, and the
// messages that reach the server, with exact expected strings. A test runs interface script to
// send, or pushes server messages built by the helpers here, and then reads the log by line
// prefix. A line whose speaker is already in the name cache shows as soon as it is pushed in the
// world, so it can be checked at once; one that must ask for a name, or wait for a server reply,
// has to be waited for. The log, the name cache and the hooks' static variables are shared state,
// so tests clear or fill them before relying on them.
Bytes Line(uint8_t type, uint32_t language, uint64_t guid, const std::string& text, const std::string& channel = "",
           uint8_t tag = 0) {
    return ChatWorld::ChatLine(type, language, guid, text, channel, tag);
}

// Builds a line whose speaker is a creature: the name travels as text inside the message, so no
// name lookup is needed to show it. The order is type, a language of 0, the creature's name, the
// addressed guid, the text and a tag byte of 0.
Bytes MonsterLine(uint8_t type, const std::string& creature, uint64_t addressed, const std::string& text) {
    Bytes b = {type};
    nettest::PutU32(b, 0);
    nettest::PutStr(b, creature);
    nettest::PutU64(b, addressed);
    nettest::PutStr(b, text);
    b.push_back(0);
    return nettest::ServerMsg(CHATMSG_RECEIVE, b);
}

// Puts a player's name in the cache before a line from that guid is pushed, so the line does not
// have to wait for a name reply and the test can check it without pumping. The record starts
// zeroed, and the copy is bounded by the size of the name field.
void CacheName(uint64_t guid, const char* name) {
    NameCache rec{};
    rec.m_guid = guid;
    QStrCopy(rec.m_name, name, sizeof rec.m_name);
    rec.m_race = 1;
    g_nameDBCache.AddItem(rec, guid);
}

// Collects what the talk hook reports, in call order. It outlives a single test and a single phase
// of one, so it is cleared before each run of lines that is compared.
std::vector<std::pair<uint64_t, uint32_t>> s_talks;

void RecordTalk(uint64_t speaker, uint32_t animation) { s_talks.push_back({speaker, animation}); }

// Reads one zero-ended string and moves the caller's position past its end, so calls in a row read
// strings in a row. With "ab" and a zero at position 0 it returns "ab" and leaves the position at
// 3. If the message stops without a zero, the position ends one beyond the size, so comparing it
// with the size also proves that the last string was closed.
std::string Field(const Bytes& p, size_t& at) {
    std::string s;
    while (at < p.size() && p[at] != 0) {
        s += char(p[at++]);
    }
    ++at;
    return s;
}

}  // namespace

class Chat : public ChatRoad {};

TEST_F(Chat, SayAndWhisperComeBackWithTheSpeakersNamesFromTheNameCache) {
    Connect();
    CGChat::EnterWorld();
    Run("SendChatMessage('Well met, traveller')");
    Run("SendChatMessage('Meet me at the mill', 'WHISPER', nil, 'Brindle')");
    ASSERT_TRUE(WaitLog("CHAT_MSG_WHISPER|"));
    ASSERT_TRUE(WaitLog("CHAT_MSG_SAY|"));
    // A logged line is the event's name and its nine arguments, split by bars: text, speaker,
    // language, numbered channel, second player, speaker's tag, a value that is 0 throughout these
    // tests, channel number and bare channel name. Empty arguments keep their bars, so a value
    // that slips into a neighbouring place fails the comparison.
    EXPECT_EQ(Lines("CHAT_MSG_"), (std::vector<std::string>{
                                      "CHAT_MSG_SAY|Well met, traveller|Tamsin|Common||||0|0|",
                                      "CHAT_MSG_WHISPER|Meet me at the mill|Brindle|Common||||0|0|",
                                  }));
    // Each line sent marks the chat tutorial; a whisper that arrives shows the whisper tutorial.
    EXPECT_EQ(Lines("tutorial"), (std::vector<std::string>{
                                     "tutorial|flag|22",
                                     "tutorial|flag|22",
                                     "tutorial|trigger|16",
                                 }));
    const std::vector<Bytes> sent = Sent({CHATMSG_SEND});
    ASSERT_EQ(sent.size(), 2u);
    // A sent message opens with a four-byte message code, so the type sits at 4, the language at 8
    // and the strings begin at 12. The script gave nil as the language and 7, Common, was sent.
    EXPECT_EQ(nettest::GetU32(sent[1].data() + 4), uint32_t(CHAT_MSG_WHISPER));
    EXPECT_EQ(nettest::GetU32(sent[1].data() + 8), 7u);
    size_t at = 12;
    // A whisper carries its target ahead of its text. Lines without a target, in the tests further
    // down, have their text directly at 12.
    EXPECT_EQ(Field(sent[1], at), "Brindle");
    EXPECT_EQ(Field(sent[1], at), "Meet me at the mill");
    // Nothing may follow the text's closing zero.
    EXPECT_EQ(at, sent[1].size());
}

TEST_F(Chat, AnIgnoredPlayersLinesNeverArrive) {
    Connect();
    CGChat::EnterWorld();
    // The ignore list is a count byte followed by that many guids.
    Bytes ignores = {1};
    nettest::PutU64(ignores, kBrindle);
    Push(nettest::ServerMsg(CHATMSG_IGNORE_LIST, ignores));
    ASSERT_TRUE(WaitLog("IGNORELIST_UPDATE"));
    Push(Line(CHAT_MSG_SAY, 7, kBrindle, "Can you hear me?"));
    Push(Line(CHAT_MSG_WHISPER, 7, kBrindle, "Psst"));
    // That a line stays away cannot be waited for, so a line from a speaker who is not ignored
    // follows the two ignored ones and gives the test something to wait for.
    Push(Line(CHAT_MSG_SAY, 7, kCorvel, "Only me"));
    ASSERT_TRUE(WaitLog("CHAT_MSG_SAY|Only me"));
    EXPECT_EQ(Lines("CHAT_MSG_"), (std::vector<std::string>{"CHAT_MSG_SAY|Only me|Corvel|Common||||0|0|"}));
    // The ignored whisper is told to the server; the ignored say is not.
    Settle();
    const std::vector<Bytes> notices = Sent({CHATMSG_IGNORED_WHISPER});
    ASSERT_EQ(notices.size(), 1u);
    Bytes expected;
    nettest::PutU32(expected, CHATMSG_IGNORED_WHISPER);
    nettest::PutU64(expected, kBrindle);
    EXPECT_EQ(notices[0], expected);
    // Ignored players are numbered from 1. Asking for number 26 in a list of one gives an empty
    // string, not nil and not an error, hence the bare bar at the end of the expected line.
    Run("Log('ignored', GetNumIgnores(), GetIgnoreName(1), GetIgnoreName(26))");
    EXPECT_EQ(Lines("ignored"), (std::vector<std::string>{"ignored|1|Brindle|"}));

    // A player the server's notice adds is ignored from then on (its slot
    // after the list's), and its removal lets its lines through again.
    auto status = [](uint8_t result, uint64_t guid) {
        Bytes b = {result};
        nettest::PutU64(b, guid);
        return nettest::ServerMsg(CHATMSG_FRIEND_STATUS, b);
    };
    Push(status(15, kCorvel));
    Push(Line(CHAT_MSG_SAY, 7, kCorvel, "Hush"));
    // The player's own line plays the same part as "Only me" above: once it has shown, the missing
    // "Hush" can be trusted to have been dropped rather than still to come.
    Push(Line(CHAT_MSG_SAY, 7, kHero, "Mark"));
    ASSERT_TRUE(WaitLog("CHAT_MSG_SAY|Mark"));
    Push(status(16, kCorvel));
    Push(Line(CHAT_MSG_SAY, 7, kCorvel, "Back again"));
    ASSERT_TRUE(WaitLog("CHAT_MSG_SAY|Back again"));
    // The log was not cleared since the first half, so "Only me" is still its first entry and
    // "Hush" has to be missing between the others.
    EXPECT_EQ(Lines("CHAT_MSG_"), (std::vector<std::string>{"CHAT_MSG_SAY|Only me|Corvel|Common||||0|0|",
                                                            "CHAT_MSG_SAY|Mark|Tamsin|Common||||0|0|",
                                                            "CHAT_MSG_SAY|Back again|Corvel|Common||||0|0|"}));
}

TEST_F(Chat, EveryKindOfLineBecomesItsEventWithItsArguments) {
    Connect();
    CGChat::EnterWorld();
    // With Corvel's name known, each good line in the table shows during its own push, and the
    // loop needs no waiting.
    CacheName(kCorvel, "Corvel");
    struct Case {
        Bytes message;
        const char* expected;  // null: the line is dropped
    };
    // A message must end exactly where its last field does: one extra byte makes the whole line be
    // dropped, though all its fields are good.
    Bytes trailing = Line(CHAT_MSG_SAY, 7, kCorvel, "one byte too many");
    trailing.push_back(0);
    Bytes badType = Line(CHAT_MSG_SAY, 7, kCorvel, "no such type");
    // Two bytes stand in front of the body in a message from the server, so index 2 is the type
    // byte.
    badType[2] = 79;
    // Tag 1 reads as AFK and 3 as GM. Text with percent signs comes through unformatted, an empty
    // emote gets a default text, and a channel the player has not joined keeps its bare name with
    // the number 0. The good line after the two dropped ones shows that a bad message does not
    // stop those behind it.
    const Case cases[] = {
        {Line(CHAT_MSG_SAY, 7, kCorvel, "Fair weather"), "CHAT_MSG_SAY|Fair weather|Corvel|Common||||0|0|"},
        {Line(CHAT_MSG_YELL, 7, kCorvel, "Over here", "", 1), "CHAT_MSG_YELL|Over here|Corvel|Common|||AFK|0|0|"},
        {Line(CHAT_MSG_PARTY, 7, kCorvel, "Ready", "", 3), "CHAT_MSG_PARTY|Ready|Corvel|Common|||GM|0|0|"},
        {Line(CHAT_MSG_SYSTEM, 1, 0, "100% of %s"), "CHAT_MSG_SYSTEM|100% of %s||||||0|0|"},
        {Line(CHAT_MSG_EMOTE, 7, kCorvel, ""), "CHAT_MSG_EMOTE|makes a face|Corvel|||||0|0|"},
        {Line(CHAT_MSG_CHANNEL, 7, kCorvel, "Anyone?", "Stonecircle"),
         "CHAT_MSG_CHANNEL|Anyone?|Corvel|Common|Stonecircle|||0|0|"},
        {MonsterLine(CHAT_MSG_MONSTER_YELL, "Old Grell", 0, "You shall not pass"),
         "CHAT_MSG_MONSTER_YELL|You shall not pass|Old Grell|||||0|0|"},
        {trailing, nullptr},
        {badType, nullptr},
        {Line(CHAT_MSG_WHISPER_INFORM, 7, kCorvel, "Sent"), "CHAT_MSG_WHISPER_INFORM|Sent|Corvel|Common||||0|0|"},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        Push(c.message);
        if (c.expected != nullptr) {
            expected.push_back(c.expected);
        }
    }
    // Comparing the whole list, not line by line, catches a dropped line that shows after all as
    // well as a wrong order.
    EXPECT_EQ(Lines("CHAT_MSG_"), expected);
}

TEST_F(Chat, LinesHeldOutOfTheWorldArriveInOrderOnEnteringIt) {
    Connect();
    CacheName(kCorvel, "Corvel");
    // The world has not been entered yet, so the lines are held even though this speaker's name is
    // known.
    Push(Line(CHAT_MSG_SAY, 7, kCorvel, "First"));
    Push(MonsterLine(CHAT_MSG_MONSTER_SAY, "Old Grell", kCorvel, "Second"));
    Push(Line(CHAT_MSG_SAY, 7, kBrindle, "Third"));  // waits for the name, then for the world
    // Waits until Brindle's name has come, so that the empty log checked next is due to the world
    // alone and not to a name still on its way.
    ASSERT_TRUE(Pump([] { return g_nameDBCache.GetRecord(kBrindle) != nullptr; }));
    EXPECT_TRUE(Lines("CHAT_MSG_").empty());
    // The held lines are shown inside this call, in the order they arrived; the comparison follows
    // without a wait.
    CGChat::EnterWorld();
    // The monster line keeps its creature's name through the queue.
    EXPECT_EQ(Lines("CHAT_MSG_"), (std::vector<std::string>{
                                      "CHAT_MSG_SAY|First|Corvel|Common||||0|0|",
                                      "CHAT_MSG_MONSTER_SAY|Second|Old Grell|||||0|0|",
                                      "CHAT_MSG_SAY|Third|Brindle|Common||||0|0|",
                                  }));
    // Held again: each line carries only its own speaker, whatever the
    // lines held before it were.
    CGChat::LeaveWorld();
    Log().clear();
    Push(Line(CHAT_MSG_SAY, 7, kBrindle, "Fourth"));
    Push(Line(CHAT_MSG_YELL, 7, kCorvel, "Fifth"));
    // Speakers alternate between Brindle and Corvel, so a name left over from the line before
    // would show up in the wrong place.
    Push(Line(CHAT_MSG_SAY, 7, kBrindle, "Sixth"));
    EXPECT_TRUE(Lines("CHAT_MSG_").empty());
    CGChat::EnterWorld();
    EXPECT_EQ(Lines("CHAT_MSG_"), (std::vector<std::string>{
                                      "CHAT_MSG_SAY|Fourth|Brindle|Common||||0|0|",
                                      "CHAT_MSG_YELL|Fifth|Corvel|Common||||0|0|",
                                      "CHAT_MSG_SAY|Sixth|Brindle|Common||||0|0|",
                                  }));
}

// A held line keeps its channel and its speaker's tag, whether it waited for
// the world, for its speaker's name and then the world, or for the name in it.
TEST_F(Chat, HeldLinesKeepTheirChannelAndTag) {
    Connect();
    CacheName(kCorvel, "Corvel");
    // The first way to be held: the name is known and only the world is missing. The line below
    // lacks both its name and the world.
    Push(Line(CHAT_MSG_CHANNEL, 7, kCorvel, "Anyone about?", "Lanterns", 1));
    Push(Line(CHAT_MSG_SAY, 7, kBrindle, "Back soon", "", 3));
    ASSERT_TRUE(Pump([] { return g_nameDBCache.GetRecord(kBrindle) != nullptr; }));
    CGChat::EnterWorld();
    // Brindle's name came in for the line before, so it is taken out of the cache again; otherwise
    // the next line would show at once and not wait for a name in the world.
    g_nameDBCache.Invalidate(kBrindle);
    Push(Line(CHAT_MSG_CHANNEL, 7, kBrindle, "At the ford", "Riverwatch", 2));
    ASSERT_TRUE(WaitLog("CHAT_MSG_CHANNEL|At the ford"));
    EXPECT_EQ(Lines("CHAT_MSG_"), (std::vector<std::string>{
                                      "CHAT_MSG_CHANNEL|Anyone about?|Corvel|Common|Lanterns||AFK|0|0|",
                                      "CHAT_MSG_SAY|Back soon|Brindle|Common|||GM|0|0|",
                                      "CHAT_MSG_CHANNEL|At the ford|Brindle|Common|Riverwatch||DND|0|0|",
                                  }));
}

// Spoken lines move their speakers: a laugh word (the whole text, in any
// letter case) laughs, a yell yells, a said question or exclamation shows;
// a party line moves only to laugh, other kinds never. A line held out of
// the world, or for its speaker's name, moves its speaker once, when shown.
TEST_F(Chat, SpokenLinesMoveTheirSpeakersOnceWhenShown) {
    // The laugh words are globals of the interface script, read on entering the world, so they
    // must be set before EnterWorld below.
    Run("LAUGH_WORD1 = 'haha' LAUGH_WORD2 = 'lol'");
    // Starts from the hooks in place and replaces only the talk hook, so the other hooks go on
    // working as they were.
    CHATHOOKS hooks = ChatHooks();
    hooks.talkEmote = RecordTalk;
    ChatSetHooks(&hooks);
    s_talks.clear();
    Connect();
    CacheName(kCorvel, "Corvel");
    CGChat::EnterWorld();
    struct Case {
        uint8_t type;
        const char* text;
        int animation;  // -1: none
    };
    // The numbers are 0 for plain talk, 1 for a question, 2 for an exclamation, 3 for a yell and 4
    // for a laugh. Laughing goes before yelling ("LOL" yelled is 4), and yelling before the
    // closing mark ("Over here?" yelled is 3, not 1). "haha indeed" is more than the laugh word
    // alone, so it is plain talk.
    const Case cases[] = {
        {CHAT_MSG_SAY, "Well met", 0},    {CHAT_MSG_SAY, "Really?", 1},     {CHAT_MSG_SAY, "Hold!", 2},
        {CHAT_MSG_SAY, "haha indeed", 0}, {CHAT_MSG_YELL, "Over here?", 3}, {CHAT_MSG_YELL, "LOL", 4},
        {CHAT_MSG_PARTY, "Haha", 4},      {CHAT_MSG_PARTY, "Really?", -1},  {CHAT_MSG_GUILD, "haha", -1},
        {CHAT_MSG_WHISPER, "Psst!", -1},
    };
    std::vector<std::pair<uint64_t, uint32_t>> expected;
    for (const Case& c : cases) {
        Push(Line(c.type, 7, kCorvel, c.text));
        // A -1 adds nothing to the list, so a line that should move nobody fails the comparison if
        // the hook is called for it. This is why the table holds signed numbers although the hook
        // takes an unsigned one.
        if (c.animation >= 0) {
            expected.push_back({kCorvel, uint32_t(c.animation)});
        }
    }
    EXPECT_EQ(s_talks, expected);
    s_talks.clear();
    CGChat::LeaveWorld();
    Push(Line(CHAT_MSG_SAY, 7, kCorvel, "Still there?"));
    Push(Line(CHAT_MSG_YELL, 7, kBrindle, "Wait"));  // waits for the name, then for the world
    ASSERT_TRUE(Pump([] { return g_nameDBCache.GetRecord(kBrindle) != nullptr; }));
    // Brindle's name has arrived by now, yet neither held line may have moved its speaker:
    // movement belongs to showing the line, not to receiving it or learning the name.
    EXPECT_TRUE(s_talks.empty());
    CGChat::EnterWorld();
    // One entry for each line, in the order they were held. Moving the speaker on arrival and
    // again on showing would give four.
    EXPECT_EQ(s_talks, (std::vector<std::pair<uint64_t, uint32_t>>{{kCorvel, 1}, {kBrindle, 3}}));
    // The laugh words are read again on entering the world: a word the
    // interface gave meanwhile laughs, one it took away no longer does.
    s_talks.clear();
    CGChat::LeaveWorld();
    // "hehe" replaces the first word and nil removes the second, so of the three party lines that
    // follow only "hehe" laughs. Party lines are used because a say would report plain talk for
    // the other two.
    Run("LAUGH_WORD1 = 'hehe' LAUGH_WORD2 = nil");
    CGChat::EnterWorld();
    Push(Line(CHAT_MSG_PARTY, 7, kCorvel, "hehe"));
    Push(Line(CHAT_MSG_PARTY, 7, kCorvel, "lol"));
    Push(Line(CHAT_MSG_PARTY, 7, kCorvel, "haha"));
    EXPECT_EQ(s_talks, (std::vector<std::pair<uint64_t, uint32_t>>{{kCorvel, 4}}));
}

TEST_F(Chat, ALineWhoseNameCannotBeFoundIsDropped) {
    Connect();
    CGChat::EnterWorld();
    // The line waits for a name that never resolves. Corvel's line behind it must still come
    // through.
    Push(Line(CHAT_MSG_SAY, 7, kNoName, "Who am I"));
    Push(Line(CHAT_MSG_SAY, 7, kCorvel, "Me"));
    ASSERT_TRUE(WaitLog("CHAT_MSG_SAY|Me"));
    // Leaves time for the failed name request to finish, so that a line wrongly shown afterwards
    // would be in the log before it is compared.
    Settle();
    EXPECT_EQ(Lines("CHAT_MSG_"), (std::vector<std::string>{"CHAT_MSG_SAY|Me|Corvel|Common||||0|0|"}));
}

TEST_F(Chat, AJoinedChannelListsItsMembersAndNumbersItsLines) {
    Connect();
    CGChat::EnterWorld();
    Run("Log('join', JoinChannelByName('Lanterns'))");
    ASSERT_TRUE(WaitLog("CHAT_MSG_CHANNEL_NOTICE|YOU_JOINED"));
    // A joined channel can be named by its number given as text, here for listing and below for
    // sending and leaving.
    Run("ListChannelByName('1')");
    ASSERT_TRUE(WaitLog("CHAT_MSG_CHANNEL_LIST|"));
    Run("SendChatMessage('Lanterns lit', 'CHANNEL', nil, '1')");
    ASSERT_TRUE(WaitLog("CHAT_MSG_CHANNEL|"));
    // The lookup ignores letter case and returns the number and the name in the spelling used to
    // join. ListChannels reports the player's own channels through the same event as a member
    // list, but with the channel arguments empty.
    Run("Log('name', GetChannelName('LANTERNS')) Log('list', GetChannelList()) ListChannels()");
    EXPECT_EQ(Lines("join"), (std::vector<std::string>{"join|0"}));
    // The prefix takes in the notice, list and message events alike, so this checks their order
    // among each other too. In the member list "*" stands before Tamsin and "@" before Brindle,
    // while a plain member gets a space.
    EXPECT_EQ(Lines("CHAT_MSG_CHANNEL"),
              (std::vector<std::string>{
                  "CHAT_MSG_CHANNEL_NOTICE|YOU_JOINED|||1. Lanterns|||0|1|Lanterns",
                  "CHAT_MSG_CHANNEL_LIST|*Tamsin,@Brindle, Corvel|||1. Lanterns|||0|1|Lanterns",
                  "CHAT_MSG_CHANNEL|Lanterns lit|Tamsin|Common|1. Lanterns|||0|1|Lanterns",
                  "CHAT_MSG_CHANNEL_LIST|[1. Lanterns] ||||||0|0|",
              }));
    EXPECT_EQ(Lines("name"), (std::vector<std::string>{"name|1|Lanterns"}));
    EXPECT_EQ(Lines("list"), (std::vector<std::string>{"list|1|Lanterns"}));
    // Leaving frees the number for the next join.
    Run("LeaveChannelByName('1')");
    ASSERT_TRUE(WaitLog("CHAT_MSG_CHANNEL_NOTICE|YOU_LEFT"));
    Run("JoinChannelByName('Embers')");
    ASSERT_TRUE(WaitLog("CHAT_MSG_CHANNEL_NOTICE|YOU_JOINED|||1. Embers"));
    // A name that is no longer joined gives the number 0 and nil.
    Run("Log('after', GetChannelName(1)) Log('gone', GetChannelName('Lanterns'))");
    EXPECT_EQ(Lines("after"), (std::vector<std::string>{"after|1|Embers"}));
    EXPECT_EQ(Lines("gone"), (std::vector<std::string>{"gone|0|nil"}));
}

TEST_F(Chat, InAChannelWhoseFlagsMarkTheVoicelessTheyAreListedWithAHash) {
    Connect();
    CGChat::EnterWorld();
    CacheName(0x55, "Wren");
    // Member flag 0x1 shows as "*", 0x2 as "@", and 0x4 is the voice. The first member has 0x1 and
    // 0x4 and shows only the "*". Corvel has no flags and Wren only the voice, so these two tell
    // the marking apart: "#Corvel" but " Wren" while the channel's flags are 0x2, and a space for
    // both once they are 0.
    m_chatWorld.roster = {{kHero, 0x1 | 0x4}, {kBrindle, 0x2}, {kCorvel, 0}, {0x55, 0x4}};
    m_chatWorld.channelFlags = 0x2;
    Run("JoinChannelByName('Hush')");
    ASSERT_TRUE(WaitLog("CHAT_MSG_CHANNEL_NOTICE|YOU_JOINED"));
    Run("ListChannelByName('Hush')");
    ASSERT_TRUE(WaitLog("CHAT_MSG_CHANNEL_LIST|"));
    m_chatWorld.channelFlags = 0;
    Run("ListChannelByName('Hush')");
    // Counts the lines instead of waiting for the prefix, because the first list is still in the
    // log and would end such a wait at once.
    ASSERT_TRUE(Pump([] { return Lines("CHAT_MSG_CHANNEL_LIST|").size() == 2; }));
    EXPECT_EQ(Lines("CHAT_MSG_CHANNEL_LIST|"), (std::vector<std::string>{
                                                   "CHAT_MSG_CHANNEL_LIST|*Tamsin,@Brindle,#Corvel, Wren|||1. "
                                                   "Hush|||0|1|Hush",
                                                   "CHAT_MSG_CHANNEL_LIST|*Tamsin,@Brindle, Corvel, Wren|||1. "
                                                   "Hush|||0|1|Hush",
                                               }));
}

TEST_F(Chat, ALongMemberListIsSplitIntoLinesOfAtMost255Characters) {
    Connect();
    CGChat::EnterWorld();
    m_chatWorld.roster.clear();
    // Each entry is a mark and ten letters, 11 characters, with 39 commas between the forty: 40 *
    // 11 + 39 = 479 characters, which cannot fit in one line of 255.
    for (uint64_t i = 0; i < 40; ++i) {
        const uint64_t guid = 0x100 + i;
        char name[16];
        snprintf(name, sizeof name, "Wanderer%02u", unsigned(i));
        CacheName(guid, name);
        m_chatWorld.roster.push_back({guid, 0});
    }
    Run("JoinChannelByName('Crowd')");
    ASSERT_TRUE(WaitLog("CHAT_MSG_CHANNEL_NOTICE|YOU_JOINED"));
    Run("ListChannelByName('Crowd')");
    ASSERT_TRUE(WaitLog("CHAT_MSG_CHANNEL_LIST|"));
    std::string all;
    const std::vector<std::string> lines = Lines("CHAT_MSG_CHANNEL_LIST|");
    ASSERT_GT(lines.size(), 1u);
    for (const std::string& line : lines) {
        // The event's name and its bar take 22 characters, so the text starts there and runs to
        // the next bar.
        const std::string text = line.substr(22, line.find('|', 22) - 22);
        EXPECT_LE(text.size(), 255u);
        // Joined end to end, the pieces must give the unsplit list, commas included. That catches
        // a member lost, doubled or cut at a split without fixing where the splits fall.
        all += text;
    }
    std::string expected;
    for (unsigned i = 0; i < 40; ++i) {
        char entry[16];
        snprintf(entry, sizeof entry, " Wanderer%02u", i);
        expected += entry;
        if (i < 39) {
            expected += ',';
        }
    }
    EXPECT_EQ(all, expected);

    // A member count beyond the records the message holds lists those it has.
    Bytes lying;
    nettest::PutStr(lying, "Crowd");
    lying.push_back(0);
    // The body is the channel's name, a flags byte, the member count and then a guid and a flags
    // byte for each member. The count claims about four billion members while one record follows,
    // so reading must stop at the end of the message.
    nettest::PutU32(lying, 0xFFFFFFFFu);
    nettest::PutU64(lying, 0x100);
    lying.push_back(0);
    Log().clear();
    Push(nettest::ServerMsg(CHATMSG_CHANNEL_LIST, lying));
    EXPECT_EQ(Lines("CHAT_MSG_CHANNEL_LIST|"),
              (std::vector<std::string>{"CHAT_MSG_CHANNEL_LIST| Wanderer00|||1. Crowd|||0|1|Crowd"}));
}

TEST_F(Chat, SendingChecksTypeLanguageTargetAndEscapes) {
    Connect();
    CGChat::EnterWorld();
    struct Case {
        const char* script;
        const char* sent;   // the text sent, null: nothing sent
        const char* error;  // the script error, null: none
    };
    // A doubled bar is sent as it stands. A colour that is opened but not closed is cut off
    // together with what follows it, so "warn " remains, while a closed one passes whole. An
    // unknown escape, type or language and a missing target raise script errors. The party line
    // and the empty say are dropped without an error, but an empty AFK line is sent with the
    // default message.
    const Case cases[] = {
        {"SendChatMessage('a||b')", "a||b", nullptr},
        {"SendChatMessage('warn |cffff0000red')", "warn ", nullptr},
        {"SendChatMessage('|cffff0000red|r ok')", "|cffff0000red|r ok", nullptr},
        {"SendChatMessage('bad |x')", nullptr, "Invalid escape code in chat message"},
        {"SendChatMessage('hi', 'SHOUT')", nullptr, "Unknown chat type"},
        {"SendChatMessage('hi', 'SAY', 'Dwarvish')", nullptr, "Unknown language"},
        {"SendChatMessage('hi', 'WHISPER')", nullptr, "Whisper message missing target player!"},
        {"SendChatMessage('hi', 'CHANNEL', nil, '2')", nullptr, "Channel not found"},
        {"SendChatMessage('hi', 'PARTY')", nullptr, nullptr},
        {"SendChatMessage('')", nullptr, nullptr},
        {"SendChatMessage('', 'AFK')", "Away", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Log().clear();
        // The server's list of messages grows through the whole loop, so each case is judged by
        // how much it grew. A case that sends nothing needs the Settle below, or the count could
        // be taken too early to notice a stray message.
        const size_t before = Sent({CHATMSG_SEND}).size();
        Run(c.script);
        Settle();
        const std::vector<Bytes> sent = Sent({CHATMSG_SEND});
        if (c.sent == nullptr) {
            EXPECT_EQ(sent.size(), before);
        } else {
            ASSERT_EQ(sent.size(), before + 1);
            size_t at = 12;
            EXPECT_EQ(Field(sent.back(), at), c.sent);
        }
        const std::vector<std::string> errors = Lines("error|");
        if (c.error == nullptr) {
            EXPECT_TRUE(errors.empty());
        } else {
            ASSERT_EQ(errors.size(), 1u);
            // Looks for the message inside the error, since the logged line has its own prefix and
            // may carry more text around it.
            EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
        }
    }
    // The away line is shown to the player before it is sent.
    Run("SendChatMessage('', 'AFK')");
    ASSERT_TRUE(WaitLog("CHAT_MSG_SYSTEM|You are away"));
}

namespace {
// The player's marks as the hooks below report them. The hooks capture nothing, so they read
// these, and the loop sets both before each case.
bool s_away = false;
bool s_busy = false;
}  // namespace

// The away and do-not-disturb lines follow the player's marks: unmarked, an
// empty text sets the default message; marked, an empty text clears the mark.
TEST_F(Chat, AwayAndBusyLinesFollowThePlayersMarks) {
    Connect();
    CGChat::EnterWorld();
    Run("MARKED_DND = 'Do not disturb' CLEARED_DND = 'You are free' DEFAULT_DND_MESSAGE = 'Busy'");
    CHATHOOKS hooks = ChatHooks();
    hooks.isAway = [] { return s_away; };
    hooks.isBusy = [] { return s_busy; };
    ChatSetHooks(&hooks);
    struct Case {
        const char* script;
        bool away;
        bool busy;
        const char* sent;
        const char* notice;
    };
    // Each type looks only at its own mark: an empty AFK line from a busy player still sets the
    // away message, and an empty DND line from an away player still sets the busy one. Text given
    // while marked replaces the message and keeps the mark, as "Fishing" does.
    const Case cases[] = {
        {"SendChatMessage('', 'AFK')", false, false, "Away", "You are away"},
        {"SendChatMessage('', 'AFK')", true, false, "", "You are back"},
        {"SendChatMessage('', 'AFK')", false, true, "Away", "You are away"},
        {"SendChatMessage('Fishing', 'AFK')", true, false, "Fishing", "You are away"},
        {"SendChatMessage('', 'DND')", false, false, "Busy", "Do not disturb"},
        {"SendChatMessage('', 'DND')", false, true, "", "You are free"},
        {"SendChatMessage('', 'DND')", true, false, "Busy", "Do not disturb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.script << " away " << c.away << " busy " << c.busy);
        s_away = c.away;
        s_busy = c.busy;
        Log().clear();
        const size_t before = Sent({CHATMSG_SEND}).size();
        Run(c.script);
        ASSERT_TRUE(WaitLog(std::string("CHAT_MSG_SYSTEM|") + c.notice));
        Settle();
        const std::vector<Bytes> sent = Sent({CHATMSG_SEND});
        // Clearing a mark also sends one message, with an empty text, so each row expects exactly
        // one more than before.
        ASSERT_EQ(sent.size(), before + 1);
        size_t at = 12;
        EXPECT_EQ(Field(sent.back(), at), c.sent);
    }
    // These variables outlive the test, so the marks are taken off again for whatever runs after
    // it.
    s_away = false;
    s_busy = false;
}

TEST_F(Chat, TheChatLogWritesPrefixedLinesLiterallyAndEndsWithTheGame) {
    QLogInitialize();  // as the client's start-up does
    CGChat::EnterWorld();
    // A system line's prefix is written as the interface gives it, unfilled.
    Run("CHAT_SYSTEM_GET = '[%s] ' Log('on', ChatFrameLog(1))");
    CGChat::AddChatMessage("100% sure", CHAT_MSG_SAY, "Corvel", 0, nullptr, nullptr, nullptr);
    CGChat::AddChatMessage("Mind the %s gap", CHAT_MSG_SYSTEM, nullptr, 0, nullptr, nullptr, nullptr);
    // Language 1 is foreign to the player, so the log puts "[Sylvan]" before the text. The words
    // after it depend on the translation, and the check below stops at the language. The line in
    // language 7 gets no such note.
    CGChat::AddChatMessage("Quietly", CHAT_MSG_WHISPER, "Brindle", 1, nullptr, nullptr, nullptr);
    CGChat::AddChatMessage("Well met", CHAT_MSG_SAY, "Corvel", 7, nullptr, nullptr, nullptr);  // our own tongue
    // Turning the log off returns nil, and a call without an argument only asks for the state. It
    // is turned off before the file is read.
    Run("Log('off', ChatFrameLog(0)) Log('query', ChatFrameLog())");
    EXPECT_TRUE(ConsoleSaid("Chat logging enabled"));
    EXPECT_TRUE(ConsoleSaid("Chat logging disabled"));
    // Client paths lead into the install folder.
    std::ifstream file(m_root.Path() + "/Logs/ZYNChatLog.txt");
    std::stringstream text;
    text << file.rdbuf();
    const std::string log = text.str();
    EXPECT_NE(log.find("Corvel says: 100% sure"), std::string::npos) << log;
    EXPECT_NE(log.find("[%s] Mind the %s gap"), std::string::npos) << log;
    EXPECT_NE(log.find("Brindle whispers: [Sylvan] "), std::string::npos) << log;
    EXPECT_NE(log.find("Corvel says: Well met"), std::string::npos) << log;
    EXPECT_EQ(Lines("on"), (std::vector<std::string>{"on|1"}));
    EXPECT_EQ(Lines("off"), (std::vector<std::string>{"off|nil"}));
    EXPECT_EQ(Lines("query"), (std::vector<std::string>{"query|nil"}));
    // A log open at the game's end is closed and reads as off.
    Run("ChatFrameLog(1)");
    EXPECT_TRUE(ChatLogOpen());
    // Called with the log still open, on purpose: both checks that follow depend on it.
    CGChat::ShutdownGame();
    EXPECT_FALSE(ChatLogOpen());
    EXPECT_FALSE(ChatLogEnabled());
    // Pairs with the ShutdownGame above, so the chat is running again when the test ends.
    CGChat::InitializeGame();
}

TEST_F(Chat, TheProfanityFilterFollowsItsConsoleVariableBothWays) {
    std::vector<NamesProfanityRec> patterns(1);
    patterns[0].m_ID = 1;
    patterns[0].m_Pattern = "grr";
    // The table is filled before ValidateNameInitialize and freed only after ValidateNameDestroy,
    // so it stays in place for as long as name validation is up.
    ASSERT_TRUE(DBCReloadTable(g_namesProfanityDB, patterns));
    ValidateNameInitialize();
    ClientRegisterConsoleCommands();
    CVar* filter = CVar::LookupRegistered("profanityFilter");
    ASSERT_NE(filter, nullptr);
    // Set before the game is restarted, so InitializeGame meets the filter already off. The later
    // changes to "1" and back to "0" must take effect on the next line without another restart.
    filter->Set("0", true, false, false);
    CGChat::ShutdownGame();
    CGChat::InitializeGame();  // a game that starts with the filter off
    CGChat::EnterWorld();
    CGChat::AddChatMessage("grr", CHAT_MSG_SAY, "Corvel", 0, nullptr, nullptr, nullptr);
    filter->Set("1", true, false, false);
    CGChat::AddChatMessage("grr", CHAT_MSG_SAY, "Corvel", 0, nullptr, nullptr, nullptr);
    filter->Set("0", true, false, false);
    CGChat::AddChatMessage("grr", CHAT_MSG_SAY, "Corvel", 0, nullptr, nullptr, nullptr);
    ClientUnregisterConsoleCommands();
    filter->Set("1", true, false, false);
    ValidateNameDestroy();
    g_namesProfanityDB.Free();
    // The log is read after the cleanup. A failed ASSERT leaves the test at once, and here it can
    // no longer skip freeing the table.
    const std::vector<std::string> lines = Lines("CHAT_MSG_SAY");
    ASSERT_EQ(lines.size(), 3u);
    // "CHAT_MSG_SAY|" takes 13 characters, so the three letters of the text start there.
    EXPECT_EQ(lines[0].substr(13, 3), "grr");
    // Only checks that no "g" or "r" is left, because which mask characters appear depends on
    // where the cycle stood.
    EXPECT_EQ(lines[1].substr(13, 3).find_first_of("gr"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2].substr(13, 3), "grr");
}

TEST_F(Chat, TheProfanityFilterMasksEveryMatchAndCarriesItsCycle) {
    std::vector<NamesProfanityRec> patterns(2);
    patterns[0].m_ID = 1;
    patterns[0].m_Pattern = "grr";
    patterns[1].m_ID = 2;
    patterns[1].m_Pattern = "x*";  // matches the empty text everywhere
    ASSERT_TRUE(DBCReloadTable(g_namesProfanityDB, patterns));
    ValidateNameInitialize();
    CGChat::EnterWorld();
    // The first pattern masks "grr" at 4 to 6, then the second masks the "x" at 2. The empty
    // matches of the second pattern must neither mask the "f" and "o" nor keep the search from
    // ending.
    CGChat::AddChatMessage("fox grr", CHAT_MSG_SAY, "Corvel", 0, nullptr, nullptr, nullptr);
    CGChat::AddChatMessage("grr", CHAT_MSG_SAY, "Corvel", 0, nullptr, nullptr, nullptr);
    ValidateNameDestroy();
    g_namesProfanityDB.Free();
    // The mask characters run on through one cycle, pattern by pattern and
    // across the lines ("grr", then the "x", then the second line's "grr"),
    // from wherever the client's cycle stood: it lives as long as the client.
    const std::vector<std::string> lines = Lines("CHAT_MSG_SAY");
    ASSERT_EQ(lines.size(), 2u);
    const std::string first = lines[0].substr(13, 7), second = lines[1].substr(13, 3);
    EXPECT_EQ(first.substr(0, 2), "fo");
    EXPECT_EQ(first[3], ' ');
    // Puts the masks in the order they were written, not the order they stand in the text: three
    // from "grr", one from the "x" and three from the second line, seven in all.
    const std::string masks = first.substr(4) + first[2] + second;
    // The eight mask characters twice over, so seven can be read in a row from any start in the
    // first half. If the first mask is "&", at 6, the rest must make "&*!@#$%".
    const std::string cycle = "!@#$%^&*!@#$%^&*";
    const size_t at = cycle.find(masks[0]);
    ASSERT_NE(at, std::string::npos) << lines[0];
    EXPECT_EQ(masks, cycle.substr(at, 7)) << lines[0] << " " << lines[1];
}

TEST_F(Chat, ForeignSpeechIsTranslatedForTheListener) {
    Connect();
    CGChat::EnterWorld();
    CacheName(kCorvel, "Corvel");
    // The listener's skill in the language: at 0 the line arrives translated, at 300 word for
    // word. The language's name is given either way.
    s_skill = 0;
    Push(Line(CHAT_MSG_SAY, 1, kCorvel, "Hello, friend 4 you!"));
    s_skill = 300;
    Push(Line(CHAT_MSG_SAY, 1, kCorvel, "Hello, friend 4 you!"));
    const std::vector<std::string> lines = Lines("CHAT_MSG_SAY");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "CHAT_MSG_SAY|Hello, friend 4 you!|Corvel|Sylvan||||0|0|");
    char expected[256];
    // The expected text comes from the translator itself with the same language and skill, so this
    // checks that the event carries its result, not particular words. The last check makes sure
    // that the result differs from the original.
    CGChat::TranslateMessage(1, 0, "Hello, friend 4 you!", expected, sizeof expected, false);
    EXPECT_EQ(lines[0], std::string("CHAT_MSG_SAY|") + expected + "|Corvel|Sylvan||||0|0|");
    EXPECT_STRNE(expected, "Hello, friend 4 you!");
}

TEST_F(Chat, EveryChannelNoticeBecomesItsLine) {
    Connect();
    CGChat::EnterWorld();
    CacheName(kHero, "Tamsin");
    CacheName(kCorvel, "Corvel");
    CacheName(kBrindle, "Brindle");
    // What follows the channel's name in a notice: nothing, one guid, two guids, a name as text, a
    // guid with its old and new flags, or a number and a welcome text.
    enum Fields { NONE, ONE, TWO, NAME, MODE, JOINED };
    struct Case {
        uint8_t code;
        Fields fields;
        std::vector<std::string> expected;
    };
    const std::string in = "|1. Lanterns|";
    const std::string tail = "||0|1|Lanterns";
    // Builds the expected line for channel 1. For "PLAYER_KICKED" with Corvel and Brindle it gives
    // "CHAT_MSG_CHANNEL_NOTICE_USER|PLAYER_KICKED|Corvel||1. Lanterns|Brindle||0|1|Lanterns", the
    // second player in the fifth argument.
    const auto line = [&](const char* type, const char* text, const char* sender, const char* extra = "") {
        return std::string("CHAT_MSG_") + type + "|" + text + "|" + sender + "|" + in + extra + tail;
    };
    // Two notices make two lines each: a join also shows its welcome text, and a change of flags
    // gives a line for each flag that changed.
    const Case cases[] = {
        {0, ONE, {line("CHANNEL_JOIN", "", "Corvel")}},
        {1, ONE, {line("CHANNEL_LEAVE", "", "Corvel")}},
        {2, JOINED, {line("CHANNEL_NOTICE", "YOU_JOINED", ""), line("CHANNEL_NOTICE", "Welcome", "")}},
        {3, NONE, {line("CHANNEL_NOTICE", "YOU_LEFT", "")}},
        {4, NONE, {line("CHANNEL_NOTICE", "WRONG_PASSWORD", "")}},
        {5, NONE, {line("CHANNEL_NOTICE", "NOT_MEMBER", "")}},
        {6, NONE, {line("CHANNEL_NOTICE", "NOT_MODERATOR", "")}},
        {7, ONE, {line("CHANNEL_NOTICE_USER", "PASSWORD_CHANGED", "Corvel")}},
        {8, ONE, {line("CHANNEL_NOTICE_USER", "OWNER_CHANGED", "Corvel")}},
        {9, NAME, {line("CHANNEL_NOTICE_USER", "PLAYER_NOT_FOUND", "Dusk")}},
        {10, NONE, {line("CHANNEL_NOTICE", "NOT_OWNER", "")}},
        {11, NAME, {line("CHANNEL_NOTICE_USER", "CHANNEL_OWNER", "Dusk")}},
        {12,
         MODE,
         {line("CHANNEL_NOTICE_USER", "SET_MODERATOR", "Corvel"), line("CHANNEL_NOTICE_USER", "SET_VOICE", "Corvel")}},
        {13, ONE, {line("CHANNEL_NOTICE_USER", "ANNOUNCEMENTS_ON", "Corvel")}},
        {14, ONE, {line("CHANNEL_NOTICE_USER", "ANNOUNCEMENTS_OFF", "Corvel")}},
        {15, ONE, {line("CHANNEL_NOTICE_USER", "MODERATION_ON", "Corvel")}},
        {16, ONE, {line("CHANNEL_NOTICE_USER", "MODERATION_OFF", "Corvel")}},
        {17, NONE, {line("CHANNEL_NOTICE", "MUTED", "")}},
        {18, TWO, {line("CHANNEL_NOTICE_USER", "PLAYER_KICKED", "Corvel", "Brindle")}},
        {19, NONE, {line("CHANNEL_NOTICE", "BANNED", "")}},
        {20, TWO, {line("CHANNEL_NOTICE_USER", "PLAYER_BANNED", "Corvel", "Brindle")}},
        {21, TWO, {line("CHANNEL_NOTICE_USER", "PLAYER_UNBANNED", "Corvel", "Brindle")}},
        {22, NAME, {line("CHANNEL_NOTICE_USER", "PLAYER_NOT_BANNED", "Dusk")}},
        {23, ONE, {line("CHANNEL_NOTICE_USER", "PLAYER_ALREADY_MEMBER", "Corvel")}},
        {24, ONE, {line("CHANNEL_NOTICE_USER", "INVITE", "Corvel")}},
        {25, NONE, {line("CHANNEL_NOTICE_USER", "INVITE_WRONG_FACTION", "")}},
        {26, NONE, {line("CHANNEL_NOTICE_USER", "WRONG_FACTION", "")}},
        {27, NONE, {line("CHANNEL_NOTICE_USER", "INVALID_NAME", "")}},
        {28, NONE, {line("CHANNEL_NOTICE_USER", "NOT_MODERATED", "")}},
        {29, NONE, {line("SYSTEM", "", "")}},  // no code of its own: a system line in the channel
    };
    // The codes after which the player is no longer in the channel. Their own lines still read "1.
    // Lanterns", so the number must be freed only after the line has been shown.
    const std::set<uint8_t> frees = {3, 4, 5, 19, 26, 27};
    Run("JoinChannelByName('Lanterns')");
    ASSERT_TRUE(WaitLog("CHAT_MSG_CHANNEL_NOTICE|YOU_JOINED"));
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.code));
        Log().clear();
        Bytes b = {c.code};
        nettest::PutStr(b, "Lanterns");
        switch (c.fields) {
            case ONE: nettest::PutU64(b, kCorvel); break;
            case TWO:
                nettest::PutU64(b, kCorvel);
                nettest::PutU64(b, kBrindle);
                break;
            case NAME: nettest::PutStr(b, "Dusk"); break;
            case MODE:
                nettest::PutU64(b, kCorvel);  // another member, not us
                b.push_back(0);
                // From 0 to 6 both the moderator flag, 2, and the voice flag, 4, are new, which
                // gives the two lines in the table.
                b.push_back(6);
                break;
            case JOINED:
                nettest::PutU32(b, 0);
                nettest::PutStr(b, "Welcome");
                break;
            case NONE: break;
        }
        Push(nettest::ServerMsg(CHATMSG_CHANNEL_NOTIFY, b));
        EXPECT_EQ(Lines("CHAT_MSG_"), c.expected);
        Run("Log('number', GetChannelName('Lanterns'))");
        EXPECT_EQ(Lines("number"),
                  (std::vector<std::string>{frees.count(c.code) ? "number|0|nil" : "number|1|Lanterns"}));
        // Joins again so that the next case finds Lanterns as channel 1, as its expected line
        // requires.
        if (frees.count(c.code)) {
            Run("JoinChannelByName('Lanterns')");
            ASSERT_TRUE(WaitLog("CHAT_MSG_CHANNEL_NOTICE|YOU_JOINED"));
        }
    }
}

TEST_F(Chat, AScriptThatJoinsChannelsWhileANoticeFreesOneLeavesTheNoticeWhole) {
    Connect();
    CGChat::EnterWorld();
    // An add-on that rejoins at once: many joins move the channel list.
    Probe rejoin;
    // The script runs while the YOU_LEFT notice is still being shown, and its forty joins change
    // the channel list underneath it. The notice must not depend on where its channel's entry lay
    // before the script ran.
    FrameScript_Object::SetEventScript(rejoin.m_onEvent,
                                       "if arg1 == 'YOU_LEFT' and not done then done = true "
                                       "for i = 1, 40 do JoinChannelByName('Rush' .. i) end end",
                                       "rejoin");
    rejoin.RegisterScriptEvent("CHAT_MSG_CHANNEL_NOTICE");
    Run("JoinChannelByName('Lanterns')");
    ASSERT_TRUE(WaitLog("CHAT_MSG_CHANNEL_NOTICE|YOU_JOINED|||1. Lanterns"));
    Run("LeaveChannelByName('Lanterns')");
    ASSERT_TRUE(WaitLog("CHAT_MSG_CHANNEL_NOTICE|YOU_LEFT"));
    // Lanterns still holds number 1 while its notice is shown, so the forty joins take 2 to 41 and
    // Rush40 becomes 41. Number 1 is freed only afterwards, and the checks below find it empty.
    ASSERT_TRUE(WaitLog("CHAT_MSG_CHANNEL_NOTICE|YOU_JOINED|||41. Rush40"));
    Run("Log('freed', GetChannelName('Lanterns')) Log('first', GetChannelName(1))");
    EXPECT_EQ(Lines("freed"), (std::vector<std::string>{"freed|0|nil"}));
    EXPECT_EQ(Lines("first"), (std::vector<std::string>{"first|0|nil"}));
    // The probe is a local object, so it is taken off its event before it goes out of scope.
    rejoin.UnregisterAllScriptEvents();
}
