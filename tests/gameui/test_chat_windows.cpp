// Chat windows, colours and the chat settings file, and the zone channels
// that follow the player once the settings are read.

#include "ChatRoad.h"
#include "base/Quarn.h"
#include "net/NetClient.h"

using namespace chattest;

namespace {

// Reads text up to a zero byte or the end of the data and leaves the position one past it, ready
// for a field that follows. A position already at the end gives an empty string.
std::string Field(const Bytes& p, size_t& at) {
    std::string s;
    while (at < p.size() && p[at] != 0) {
        s += char(p[at++]);
    }
    ++at;
    return s;
}

// The channel names of the client's join (or leave) requests, in order.
std::vector<std::string> Names(const std::vector<Bytes>& sent) {
    std::vector<std::string> out;
    for (const Bytes& p : sent) {
        // The name is read from behind the first four bytes of the request.
        size_t at = 4;
        out.push_back(Field(p, at));
    }
    return out;
}

}  // namespace

class ChatWindows : public ChatRoad {
protected:
    void SetUp() override {
        ChatRoad::SetUp();
        AccountDataSetTimerHooks([](uint32_t, int32_t) { return 0u; }, [](uint32_t) {});
    }
    void TearDown() override {
        // The hooks are global and have to be taken off again, or they would reach into later
        // tests.
        AccountDataSetTimerHooks(nullptr, nullptr);
        ChatRoad::TearDown();
    }
};

TEST_F(ChatWindows, DefaultsAndIndexesAsTheGameStarts) {
    // The values are name, size, red, green, blue, alpha, shown, locked and docked. Only window 1
    // of the two asked for starts out shown, and index 11 is past the last window and returns
    // nothing.
    Run("Log('info', GetChatWindowInfo(3)) Log('info1', GetChatWindowInfo(1)) Log('none', GetChatWindowInfo(11))");
    Run("local all = {GetChatWindowMessages(2)} Log('msgs2', #all, GetChatWindowMessages(1))");
    Run("Log('chan1', GetChatWindowChannels(1))");
    // Type names match in either case. The channels lie in one run, CHANNEL1 at 80 up to CHANNEL10
    // at 89, and an unknown name gives 0.
    Run("Log('index', GetChatTypeIndex('say'), GetChatTypeIndex('CHANNEL1'), GetChatTypeIndex('CHANNEL10'), "
        "GetChatTypeIndex('SHOUTING'))");
    EXPECT_EQ(Lines("info|"), (std::vector<std::string>{"info||0|0|0|0|0|nil|1|nil"}));
    EXPECT_EQ(Lines("info1"), (std::vector<std::string>{"info1||0|0|0|0|0|1|1|nil"}));
    EXPECT_EQ(Lines("none"), (std::vector<std::string>{"none"}));
    EXPECT_EQ(Lines("msgs2"),
              (std::vector<std::string>{"msgs2|54|SYSTEM|SAY|YELL|WHISPER|PARTY|GUILD|CREATURE|CHANNEL|SKILL|LOOT"}));
    EXPECT_EQ(Lines("chan1"), (std::vector<std::string>{"chan1|Talk|1|Barter|2"}));
    EXPECT_EQ(Lines("index"), (std::vector<std::string>{"index|1|80|89|0"}));
}

TEST_F(ChatWindows, TheSettingsFileReadsBackWhatItWrote) {
    Connect();
    CGChat::EnterWorld();
    ChatReadSettings(nullptr, 0);  // no file yet: the zone channels are joined
    ASSERT_TRUE(WaitLog("CHAT_MSG_CHANNEL_NOTICE|YOU_JOINED|||1. Talk - Fernwold"));
    // The calls mix good and useless input: size 0 does not replace 14, the unknown group is
    // ignored, and Gone, a channel that was not joined, does not reach the file although it is
    // added twice. Colours are cut to whole bytes: 0.5 becomes 127 and alpha 0.25 becomes 63.
    Run("SetChatWindowName(3, 'Trade and barter') SetChatWindowSize(3, 14) SetChatWindowSize(3, 0) "
        "SetChatWindowColor(3, 1, 0.5, 0) SetChatWindowAlpha(3, 0.25) SetChatWindowLocked(3, nil) "
        "SetChatWindowDocked(3, 7) SetChatWindowShown(3, 'true') AddChatWindowMessages(3, 'loot') "
        "AddChatWindowMessages(3, 'nothing') RemoveChatWindowMessages(1, 'SAY') "
        "AddChatWindowChannel(3, 'Gone') AddChatWindowChannel(3, 'Gone') "
        "ChangeChatColor('CHANNEL3', 10 / 255, 20 / 255, 30 / 255) ChangeChatColor('say', 1, 0, 0)");
    // The last argument is the window that is to show the channel. The number is 3 because Barter
    // holds 2 even while it is suspended.
    Run("JoinChannelByName('Lanterns', nil, 3)");
    ASSERT_TRUE(WaitLog("CHAT_MSG_CHANNEL_NOTICE|YOU_JOINED|||3. Lanterns"));
    std::string text;
    ChatWriteSettings(&text);
    // A zone channel is stored as a bit of a mask and not by name: ids 1 and 2 give 1 + 2 = 3.
    // Lanterns, which belongs to no zone, is listed by name.
    EXPECT_NE(text.find("VERSION 1\n\nCHANNELS\nLanterns\nEND\n\nZONECHANNELS 3\n\nCOLORS\nSAY 255 0 0\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("CHANNEL3 10 20 30\n"), std::string::npos) << text;
    EXPECT_NE(text.find("WINDOW 3\nNAME Trade and barter\nSIZE 14\nCOLOR 255 127 0 63\nLOCKED 0\nDOCKED 7\n"
                        "SHOWN 1\n\nMESSAGES\nLOOT\nEND\n\nCHANNELS\nLanterns\nEND\n\nZONECHANNELS 0\n"),
              std::string::npos)
        << text;

    // A new game: the defaults, then the file.
    CGChat::ShutdownGame();
    // Starting the game anew brings back the defaults, so whatever differs from them below can
    // only have come from the text.
    CGChat::InitializeGame();
    Log().clear();
    // The connection stays up and its earlier requests stay on record, so the count taken here
    // marks where the new ones begin.
    const size_t joinsBefore = Sent({CHATMSG_JOIN_CHANNEL}).size();
    ChatReadSettings(text.c_str(), uint32_t(text.size()));
    Run("Log('info', GetChatWindowInfo(3)) Log('msgs', GetChatWindowMessages(3)) "
        "Log('chan', GetChatWindowChannels(3)) Log('chan1', GetChatWindowChannels(1)) "
        "local all = {GetChatWindowMessages(1)} Log('say', #all)");
    // The bytes come back as fractions: 127 / 255 is 0.498 and not the 0.5 that was set, and 63 /
    // 255 is 0.247.
    EXPECT_EQ(Lines("info"),
              (std::vector<std::string>{"info|Trade and barter|14|1|0.49803921568627|0|0.24705882352941|1|nil|7"}));
    EXPECT_EQ(Lines("msgs"), (std::vector<std::string>{"msgs|LOOT"}));
    // The number after a channel's name is its zone channel id, and 0 marks a channel that is not
    // one.
    EXPECT_EQ(Lines("chan|"), (std::vector<std::string>{"chan|Lanterns|0"}));
    EXPECT_EQ(Lines("chan1"), (std::vector<std::string>{"chan1|Talk|1|Barter|2"}));
    // Nine groups are left of the ten a new game gives window 1, since SAY was removed before
    // saving.
    EXPECT_EQ(Lines("say"), (std::vector<std::string>{"say|9"}));
    EXPECT_EQ(
        Lines("UPDATE_CHAT_COLOR|CHANNEL3"),
        (std::vector<std::string>{
            "UPDATE_CHAT_COLOR|CHANNEL3|0.03921568627451|0.07843137254902|0.11764705882353|nil|nil|nil|nil|nil"}));
    Settle();
    const std::vector<Bytes> joins = Sent({CHATMSG_JOIN_CHANNEL});
    // Barter is wanted too but is not offered in this zone, so no request is sent for it.
    EXPECT_EQ(Names({joins.begin() + long(joinsBefore), joins.end()}),
              (std::vector<std::string>{"Talk - Fernwold", "Lanterns"}));
}

TEST_F(ChatWindows, TheReaderSkipsWhatItCannotPlace) {
    std::vector<ChatChannelsRec> channels(3);
    channels[0].m_ID = 1;
    channels[0].m_NamePattern.m_text[0] = "Talk - %s";
    channels[0].m_ShortName.m_text[0] = "Talk";
    channels[1].m_ID = 2;
    channels[1].m_NamePattern.m_text[0] = "Barter - %s";
    channels[1].m_ShortName.m_text[0] = "Barter";
    channels[2].m_ID = 40;  // no bit of a mask stands for it
    channels[2].m_NamePattern.m_text[0] = "Far - %s";
    channels[2].m_ShortName.m_text[0] = "Far";
    ASSERT_TRUE(DBCReloadTable(g_chatChannelsDB, channels));
    // The game is started again so that it begins with the three rows just loaded.
    CGChat::ShutdownGame();
    CGChat::InitializeGame();
    const std::string longName(200, 'x');
    // Windows run from 1 to 10, so WINDOW 0 and WINDOW 11 open none, and the mask 5 between them
    // counts as the general one. Of the colours only CHANNEL10 can be placed. Window 4 gets an
    // overlong name, a mask with all bits set and a line ending in a carriage return.
    const std::string file =
        "WINDOW 0\nCHANNELS\nOrphans\nEND\nZONECHANNELS 5\nWINDOW 11\n"
        "COLORS\nCHANNEL0 1 2 3\nCHANNEL11 1 2 3\nCHANNEL10 4 5 6\nNOSUCH 1 1 1\nEND\n"
        "WINDOW 4\nNAME " +
        longName + "\nZONECHANNELS -1\nMESSAGES\nSAY\nEND\r\nEND\n";
    ChatReadSettings(file.c_str(), uint32_t(file.size()));
    Run("Log('win4', GetChatWindowInfo(4)) Log('chan4', GetChatWindowChannels(4)) "
        "Log('msgs4', GetChatWindowMessages(4))");
    // Without a VERSION line the version stays 1: the message flags were
    // cleared and the window's MESSAGES are read.
    EXPECT_EQ(Lines("win4"), (std::vector<std::string>{"win4|" + std::string(31, 'x') + "|0|0|0|0|0|nil|1|nil"}));
    EXPECT_EQ(Lines("chan4"), (std::vector<std::string>{"chan4|Talk|1|Barter|2"}));
    EXPECT_EQ(Lines("msgs4"), (std::vector<std::string>{"msgs4|SAY"}));
    EXPECT_EQ(
        Lines("UPDATE_CHAT_COLOR"),
        (std::vector<std::string>{
            "UPDATE_CHAT_COLOR|CHANNEL10|0.015686274509804|0.019607843137255|0.023529411764706|nil|nil|nil|nil|nil"}));
    std::string text;
    ChatWriteSettings(&text);
    // The mask is written back as read, although its bit 4 stands for id 3 and the table has no
    // such row.
    EXPECT_NE(text.find("\nZONECHANNELS 5\n"), std::string::npos);
    EXPECT_NE(text.find("\nCHANNEL1 255 192 192\n"), std::string::npos);

    // A second version leaves the message groups as they are.
    const std::string version2 = "VERSION 2\nWINDOW 4\nMESSAGES\nLOOT\nEND\nEND\n";
    ChatReadSettings(version2.c_str(), uint32_t(version2.size()));
    Log().clear();
    Run("Log('msgs4', GetChatWindowMessages(4))");
    EXPECT_EQ(Lines("msgs4"), (std::vector<std::string>{"msgs4|SAY"}));
    ChatWriteSettings(&text);
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the text begins with the version read last.
    EXPECT_EQ(text.rfind("VERSION 2\n", 0), 0u);
}

TEST_F(ChatWindows, ZoneChannelsFollowThePlayersZone) {
    Connect();
    CGChat::EnterWorld();
    // The settings wait for the account data, which the server's digests settle.
    AccountDataInitialize();
    CGChat::LoadChatSettings();
    // Loading was asked for but may not act yet; the windows are reported once, after the message
    // below has come in.
    EXPECT_TRUE(Lines("UPDATE_CHAT_WINDOWS").empty());
    Push(nettest::ServerMsg(519, Bytes(80, 0)));
    ASSERT_TRUE(WaitLog("CHAT_MSG_CHANNEL_NOTICE|YOU_JOINED|||1. Talk - Fernwold"));
    EXPECT_EQ(Lines("UPDATE_CHAT_WINDOWS").size(), 1u);
    Settle();
    // Barter is offered in towns only: suspended here.
    EXPECT_EQ(Names(Sent({CHATMSG_JOIN_CHANNEL})), (std::vector<std::string>{"Talk - Fernwold"}));
    // A suspended channel appears in neither list, though the player still wants it.
    Run("Log('list', GetChannelList()) Log('server', EnumerateServerChannels())");
    EXPECT_EQ(Lines("list"), (std::vector<std::string>{"list|1|Talk"}));
    EXPECT_EQ(Lines("server"), (std::vector<std::string>{"server|Talk"}));

    // The zone and area are variables the test sets by hand; the channels take no notice of them
    // until ZoneUpdate is called.
    s_zone = "Mossbridge";
    s_area = 11;
    CGChat::ZoneUpdate();
    ASSERT_TRUE(WaitLog("CHAT_MSG_CHANNEL_NOTICE|YOU_CHANGED|||1. Talk - Mossbridge"));
    ASSERT_TRUE(WaitLog("CHAT_MSG_CHANNEL_NOTICE|YOU_JOINED|||2. Barter - Mossbridge"));
    // Talk is left and joined under its new name, and the log shows this as one change of channel
    // 1. Barter was suspended and not joined, so there is nothing to leave.
    EXPECT_EQ(Names(Sent({CHATMSG_LEAVE_CHANNEL})), (std::vector<std::string>{"Talk - Fernwold"}));
    EXPECT_EQ(Names(Sent({CHATMSG_JOIN_CHANNEL})),
              (std::vector<std::string>{"Talk - Fernwold", "Talk - Mossbridge", "Barter - Mossbridge"}));

    // An attack on the town's parent zone reaches the channel of every zone
    // but not the one that wants the current zone only.
    Bytes attack;
    nettest::PutU32(attack, 11);
    Push(nettest::ServerMsg(CHATMSG_ZONE_UNDER_ATTACK, attack));
    EXPECT_EQ(Lines("CHAT_MSG_CHANNEL|"),
              (std::vector<std::string>{
                  "CHAT_MSG_CHANNEL|Mossbridge is under attack!|||1. Talk - Mossbridge|||1|1|Talk - Mossbridge"}));

    // Out of the town Barter is not offered: it is left and suspended under
    // its name, and taken up again on the way back.
    s_zone = "Greyhollow";
    s_area = 20;
    CGChat::ZoneUpdate();
    ASSERT_TRUE(WaitLog("CHAT_MSG_CHANNEL_NOTICE|YOU_CHANGED|||1. Talk - Greyhollow"));
    ASSERT_TRUE(WaitLog("CHAT_MSG_CHANNEL_NOTICE|SUSPENDED|||2. Barter - Mossbridge"));
    EXPECT_EQ(Names(Sent({CHATMSG_LEAVE_CHANNEL})),
              (std::vector<std::string>{"Talk - Fernwold", "Talk - Mossbridge", "Barter - Mossbridge"}));
    Run("Log('chan1', GetChatWindowChannels(1))");
    EXPECT_EQ(Lines("chan1"), (std::vector<std::string>{"chan1|Talk|1|Barter|2"})) << "kept while suspended";
    s_zone = "Mossbridge";
    s_area = 11;
    CGChat::ZoneUpdate();
    ASSERT_TRUE(WaitLog("CHAT_MSG_CHANNEL_NOTICE|YOU_CHANGED|||1. Talk - Mossbridge"));
    Settle();
    // The log still holds the notice from the first visit, so joining again shows as a count of
    // two.
    EXPECT_EQ(Lines("CHAT_MSG_CHANNEL_NOTICE|YOU_JOINED|||2. Barter - Mossbridge").size(), 2u) << "joined again";
    EXPECT_EQ(Names(Sent({CHATMSG_JOIN_CHANNEL})).back(), "Barter - Mossbridge");
    Log().clear();

    // Leaving by the short name leaves the zone's channel.
    Run("LeaveChannelByName('Talk')");
    ASSERT_TRUE(WaitLog("CHAT_MSG_CHANNEL_NOTICE|YOU_LEFT|||1. Talk - Mossbridge"));
    EXPECT_EQ(Names(Sent({CHATMSG_LEAVE_CHANNEL})).back(), "Talk - Mossbridge");
    Run("Log('chan1', GetChatWindowChannels(1))");
    EXPECT_EQ(Lines("chan1"), (std::vector<std::string>{"chan1|Barter|2"}));
    // The channel left is no longer wanted: the file's zone-channel mask keeps Barter's bit alone.
    // A window that still lists it writes only the wanted zone channels of its own.
    Run("AddChatWindowChannel(3, 'Talk')");
    std::string saved;
    ChatWriteSettings(&saved);
    // The first mask in the text is the general one, which is written ahead of the windows.
    // Fifteen characters take in the line break, so a longer number that starts with 2 would not
    // pass.
    const size_t mask = saved.find("ZONECHANNELS ");
    ASSERT_NE(mask, std::string::npos) << saved;
    EXPECT_EQ(saved.substr(mask, 15), "ZONECHANNELS 2\n") << saved;
    // The search starts at the heading of window 3, to get past the general mask and those of the
    // windows before it.
    const size_t window3 = saved.find("ZONECHANNELS ", saved.find("WINDOW 3\n"));
    ASSERT_NE(window3, std::string::npos) << saved;
    EXPECT_EQ(saved.substr(window3, 15), "ZONECHANNELS 0\n") << saved;
    AccountDataDestroy();
}

TEST_F(ChatWindows, AZoneChannelTheServerRefusedIsNotAskedForAgain) {
    Connect();
    CGChat::EnterWorld();
    ChatReadSettings(nullptr, 0);
    ASSERT_TRUE(WaitLog("CHAT_MSG_CHANNEL_NOTICE|YOU_JOINED|||1. Talk - Fernwold"));
    // Each of these notices must have the same effect, and the rounds share one connection. The
    // list of joins grows over the whole test, so it must still hold just the first request after
    // every round.
    for (const uint8_t refusal : {uint8_t(4), uint8_t(5), uint8_t(19)}) {
        SCOPED_TRACE(int(refusal));
        Bytes b = {refusal};
        nettest::PutStr(b, "Talk - Fernwold");
        Push(nettest::ServerMsg(CHATMSG_CHANNEL_NOTIFY, b));
        // The zone has not changed, yet an update looks again at which channels are wanted. A
        // refused one that still counted as wanted would be asked for here.
        CGChat::ZoneUpdate();
        CGChat::ZoneUpdate();
        Settle();
        EXPECT_EQ(Names(Sent({CHATMSG_JOIN_CHANNEL})), (std::vector<std::string>{"Talk - Fernwold"}));
        Run("Log('talk', GetChannelName('Talk - Fernwold'))");
        // The log gathers one line a round, so the last one belongs to this refusal; 0 and nil
        // mean that the channel is no longer held.
        EXPECT_EQ(Lines("talk").back(), "talk|0|nil");
    }
}
