// The friend, ignore and who lists over our own world server: the lists
// mirror what the server sends, requests only send messages.

#include "ChatRoad.h"
#include "base/Quarn.h"

using namespace chattest;

namespace {

// Filled by the displayError hook that Social installs. It is static and outlives a single test,
// so SetUp empties it.
std::vector<std::string> s_errors;

// Puts a name into the cache under its guid, so the lists can show that player without first
// asking the server for the name.
void CacheName(uint64_t guid, const char* name) {
    NameCache rec{};
    rec.m_guid = guid;
    QStrCopy(rec.m_name, name, sizeof rec.m_name);
    rec.m_race = 1;
    g_nameDBCache.AddItem(rec, guid);
}

// The count goes out as one byte, so a list of more than 255 friends would wrap it.
Bytes FriendListMessage(const std::vector<std::pair<uint64_t, bool>>& friends) {
    Bytes b = {uint8_t(friends.size())};
    for (const auto& [guid, online] : friends) {
        nettest::PutU64(b, guid);
        b.push_back(online ? 1 : 0);
        // Only online friends carry area, level and class. An offline entry is 9 bytes and an
        // online one 21, so a reader has to test the flag before it can find the next guid.
        if (online) {
            nettest::PutU32(b, 11);  // area
            nettest::PutU32(b, 30);  // level
            nettest::PutU32(b, 1);   // class
        }
    }
    return nettest::ServerMsg(CHATMSG_FRIEND_LIST, b);
}

// Builds one status result. The three detail words follow only on request, which makes the body 9
// or 21 bytes long. Their values differ from those in FriendListMessage (42 against 30 for the
// level), so a test can tell which message last set a friend's data.
Bytes Status(uint8_t result, uint64_t guid, bool details = false) {
    Bytes b = {result};
    nettest::PutU64(b, guid);
    if (details) {
        nettest::PutU32(b, 20);
        nettest::PutU32(b, 42);
        nettest::PutU32(b, 1);
    }
    return nettest::ServerMsg(CHATMSG_FRIEND_STATUS, b);
}

// The count of records sent and the total are separate values, as an answer may hold fewer players
// than were found. Record i has level 10 + i, and only the first one has a guild, so both who
// formats get used.
Bytes WhoList(uint32_t count, uint32_t total) {
    Bytes b;
    nettest::PutU32(b, count);
    nettest::PutU32(b, total);
    const char* names[] = {"Orlen", "Brindle", "Corvel", "Anwe", "Dusk"};
    for (uint32_t i = 0; i < count; ++i) {
        // Names repeat after the fifth record, so any count can be built.
        nettest::PutStr(b, names[i % 5]);
        nettest::PutStr(b, i == 0 ? "Oakshield" : "");
        nettest::PutU32(b, 10 + i);  // level
        nettest::PutU32(b, 1);       // class
        nettest::PutU32(b, 2);       // race
        nettest::PutU32(b, 10);      // zone
        nettest::PutU32(b, i % 3);   // group state
    }
    return nettest::ServerMsg(CHATMSG_WHO_LIST, b);
}

}  // namespace

// Sets up what the list tests share: hooks that record errors and tutorials as text, one class
// row, one race row and the script strings used to format results.
class Social : public ChatRoad {
protected:
    void SetUp() override {
        ChatRoad::SetUp();
        // Errors recorded by an earlier test would otherwise show up in this one's comparison.
        s_errors.clear();
        CHATHOOKS hooks;
        hooks.activePlayer = [] { return kHero; };
        // Writes the error number, then a space and the name if there is one: error 251 for
        // Brindle becomes "251 Brindle", and a null name leaves just "250".
        hooks.displayError = [](uint32_t error, const char* name) {
            s_errors.push_back(std::to_string(error) + (name != nullptr ? std::string(" ") + name : ""));
        };
        hooks.flagTutorial = [](uint32_t tutorial) { Log().push_back("tutorial|flag|" + std::to_string(tutorial)); };
        ChatSetHooks(&hooks);
        // One class with ID 1 and one race with ID 2 are enough, since the messages built here use
        // only those two. They appear as Warrior and Highlander in the expected lines.
        std::vector<ChrClassesRec> classes(1);
        classes[0].m_ID = 1;
        classes[0].m_DisplayName.m_text[0] = "Warrior";
        ASSERT_TRUE(DBCReloadTable(g_chrClassesDB, classes));
        std::vector<ChrRacesRec> races(1);
        races[0].m_ID = 2;
        races[0].m_DisplayName.m_text[0] = "Highlander";
        ASSERT_TRUE(DBCReloadTable(g_chrRacesDB, races));
        // The who code takes its formats and tags from these script globals. GetText picks the
        // singular only for a count of 1, so three results end in "3 players", and the 'z-' tag is
        // what makes "z-fern" a zone filter.
        FrameScript_Execute(
            "UNKNOWN = 'Unknown' WHO_LIST_FORMAT = '%s: level %d %s %s in %s' "
            "WHO_LIST_GUILD_FORMAT = '%s: level %d %s %s <%s> in %s' WHO_TAG_ZONE = 'z-' "
            "function GetText(key, gender, count) return count == 1 and '%d player' or "
            "'%d players' end",
            "texts");
    }
    // The class and race tables are globals, so their rows are freed here before the base fixture
    // goes down.
    void TearDown() override {
        g_chrClassesDB.Free();
        g_chrRacesDB.Free();
        ChatRoad::TearDown();
    }
};

TEST_F(Social, TheFriendListWaitsForItsNamesThenSortsOnlineFirst) {
    Connect();
    CGChat::EnterWorld();
    // Only Corvel's name is known beforehand. The names of the other two must be looked up, and
    // the list is announced after that.
    CacheName(kCorvel, "Corvel");
    Push(FriendListMessage({{kCorvel, false}, {kBrindle, true}, {kNoName, true}}));
    ASSERT_TRUE(WaitLog("FRIENDLIST_UPDATE"));
    Settle();
    // One update for the whole list, not one for each name that arrives.
    EXPECT_EQ(Lines("FRIENDLIST_UPDATE").size(), 1u);
    // Corvel is first in the message but last in the list, because he is offline. Index 51 lies
    // past the end and gives placeholder values with level 1, whereas a listed offline friend has
    // level 0.
    Run("for i = 1, GetNumFriends() do Log('friend', GetFriendInfo(i)) end Log('out', GetFriendInfo(51))");
    EXPECT_EQ(Lines("friend"), (std::vector<std::string>{
                                   "friend|Brindle|30|Warrior|Fernwold|1",
                                   "friend|Unknown|30|Warrior|Fernwold|1",
                                   "friend|Corvel|0|Unknown|Unknown|nil",
                               }));
    EXPECT_EQ(Lines("out"), (std::vector<std::string>{"out|Unknown|1|Unknown|Unknown|nil"}));

    // A shorter list leaves no stale friend behind.
    Run("SetSelectedFriend(3)");
    Push(FriendListMessage({{kCorvel, true}}));
    // The third friend was selected and the new list holds one, so the selection comes back as 1
    // and not as an index past the end.
    Run("Log('count', GetNumFriends(), GetSelectedFriend())");
    EXPECT_EQ(Lines("count"), (std::vector<std::string>{"count|1|1"}));

    // Status results change the list and show their game error.
    Push(Status(6, kBrindle, true));
    // Result 3 takes Corvel offline, while the result 6 before it added Brindle as online. Result
    // 1 with guid 0 names nobody: it shows error 250 and leaves the list as it is.
    Push(Status(3, kCorvel));
    Push(Status(1, 0));
    Run("for i = 1, GetNumFriends() do Log('after', GetFriendInfo(i)) end");
    // Corvel keeps level 30, class and area after going offline, because the status only clears
    // the online flag. An offline entry in a full list shows level 0 and Unknown instead.
    EXPECT_EQ(Lines("after"), (std::vector<std::string>{
                                  "after|Brindle|42|Warrior|Greyhollow|1",
                                  "after|Corvel|30|Warrior|Fernwold|nil",
                              }));
    EXPECT_EQ(s_errors, (std::vector<std::string>{"251 Brindle", "253 Corvel", "250"}));
    // Added again as offline: the friend is listed offline.
    Push(Status(7, kBrindle));
    // The message has no details, so level 42 and Greyhollow remain from the earlier result and
    // only the online flag changes.
    Run("Log('again', GetFriendInfo(1))");
    EXPECT_EQ(Lines("again"), (std::vector<std::string>{"again|Brindle|42|Warrior|Greyhollow|nil"}));
}

TEST_F(Social, FriendAndIgnoreRequestsOnlySendMessages) {
    Connect();
    CGChat::EnterWorld();
    CacheName(kBrindle, "Brindle");
    Bytes ignores = {1};
    nettest::PutU64(ignores, kBrindle);
    Push(nettest::ServerMsg(CHATMSG_IGNORE_LIST, ignores));
    // The name match ignores case: 'brindle' finds the ignored Brindle and turns into a removal,
    // while Dusk is not on the list and turns into an addition. The last three calls fail on the
    // client, with errors 263, 262 and 254, and send nothing.
    Run("AddFriend('Orlen') ShowFriends() AddOrDelIgnore('brindle') AddOrDelIgnore('Dusk') AddIgnore('Brindle') "
        "DelIgnore('Nobody') RemoveFriend('Nobody')");
    Settle();
    const std::vector<Bytes> sent =
        Sent({CHATMSG_ADD_FRIEND, CHATMSG_FRIEND_LIST_REQUEST, CHATMSG_ADD_IGNORE, CHATMSG_REMOVE_IGNORE});
    // Additions carry the typed name, as the client may not know the guid. A removal carries the
    // guid that the list already holds.
    Bytes addFriend, showFriends, removeIgnore, addIgnore;
    nettest::PutU32(addFriend, CHATMSG_ADD_FRIEND);
    nettest::PutStr(addFriend, "Orlen");
    nettest::PutU32(showFriends, CHATMSG_FRIEND_LIST_REQUEST);
    nettest::PutU32(removeIgnore, CHATMSG_REMOVE_IGNORE);
    nettest::PutU64(removeIgnore, kBrindle);
    nettest::PutU32(addIgnore, CHATMSG_ADD_IGNORE);
    nettest::PutStr(addIgnore, "Dusk");
    EXPECT_EQ(sent, (std::vector<Bytes>{addFriend, showFriends, removeIgnore, addIgnore}));
    EXPECT_EQ(s_errors, (std::vector<std::string>{"263 Brindle", "262", "254"}));
    EXPECT_EQ(Lines("tutorial"), (std::vector<std::string>{"tutorial|flag|21"}))
        << "adding a friend marks its tutorial";
    // The lists change only when the server answers.
    Run("Log('ignores', GetNumIgnores())");
    EXPECT_EQ(Lines("ignores"), (std::vector<std::string>{"ignores|1"}));
    // Result 16 is the answer that really removes the entry; the request sent earlier left the
    // count at 1.
    Push(Status(16, kBrindle));
    Run("Log('ignores', GetNumIgnores())");
    // The log was not cleared in between, so the line from the first count is still there.
    EXPECT_EQ(Lines("ignores"), (std::vector<std::string>{"ignores|1", "ignores|0"}));
    // An ignored player whose name cannot be found is dropped from the server's list.
    Bytes unknown = {1};
    nettest::PutU64(unknown, kNoName);
    Push(nettest::ServerMsg(CHATMSG_IGNORE_LIST, unknown));
    // The removal goes out only once the name lookup has failed, hence the pumping. The expected 2
    // includes the removal of Brindle sent earlier.
    ASSERT_TRUE(Pump([this] { return Sent({CHATMSG_REMOVE_IGNORE}).size() == 2; }));
    Bytes dropUnknown;
    nettest::PutU32(dropUnknown, CHATMSG_REMOVE_IGNORE);
    nettest::PutU64(dropUnknown, kNoName);
    EXPECT_EQ(Sent({CHATMSG_REMOVE_IGNORE}).back(), dropUnknown);
}

TEST_F(Social, WhoFiltersBecomeTheQuery) {
    Connect();
    struct Case {
        const char* filter;
        // A filter without a level range is expected to send 0 and 100.
        uint32_t minLevel, maxLevel;
        std::vector<uint32_t> zones;
        std::vector<std::string> words;
    };
    // An open end of a range takes its default, and a single number sets both ends. Words after
    // the fourth are dropped, and quotes keep two words together. A zone that matches nothing
    // sends the single zone 0, not an empty zone list, which would mean no zone filter at all.
    const Case cases[] = {
        {"10-20", 10, 20, {}, {}},
        {"10-", 10, 100, {}, {}},
        {"60", 60, 60, {}, {}},
        {"-30", 0, 30, {}, {}},
        {"a b c d e", 0, 100, {}, {"a", "b", "c", "d"}},
        {"z-fern", 0, 100, {10}, {}},
        {"z-nowhere \"two words\"", 0, 100, {0}, {"two words"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        // Sent returns the messages of earlier cases too, so the check is for exactly one more
        // than before.
        const size_t before = Sent({CHATMSG_WHO}).size();
        // The filter is placed between single quotes, so it may contain double quotes but not
        // single ones.
        Run((std::string("SendWho('") + c.filter + "')").c_str());
        Settle();
        const std::vector<Bytes> sent = Sent({CHATMSG_WHO});
        ASSERT_EQ(sent.size(), before + 1);
        const Bytes& p = sent.back();
        // The first four bytes are the message id, so the minimum level starts at 4 and the
        // maximum at 8.
        EXPECT_EQ(nettest::GetU32(p.data() + 4), c.minLevel);
        EXPECT_EQ(nettest::GetU32(p.data() + 8), c.maxLevel);
        size_t at = 12 + 2 + 8;  // two empty strings, the race and class masks
        // A wrong count must stop the test here, because the offsets after it depend on the number
        // of zones. For "z-fern" the count is at 22, the zone at 26 and the word count at 30.
        ASSERT_EQ(nettest::GetU32(p.data() + at), c.zones.size());
        at += 4;
        for (uint32_t zone : c.zones) {
            EXPECT_EQ(nettest::GetU32(p.data() + at), zone);
            at += 4;
        }
        ASSERT_EQ(nettest::GetU32(p.data() + at), c.words.size());
        at += 4;
        for (const std::string& word : c.words) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data() + at)), word);
            // Steps over the text and its terminating zero.
            at += word.size() + 1;
        }
        // Nothing may follow the last word. For "10-20" the message ends at 30, right after the
        // two zero counts.
        EXPECT_EQ(at, p.size());
    }
}

TEST_F(Social, SetWhoToUISendsEvenAFewWhoResultsToTheInterface) {
    Connect();
    CGChat::EnterWorld();
    struct Case {
        const char* call;
        bool toInterface;
    };
    // The argument is cut to a whole number and tested against zero: 2.7 counts as on and 0.5 as
    // off. Numeric strings are converted, and a missing argument, NaN or a number too large for an
    // integer counts as off.
    const Case cases[] = {
        {"SetWhoToUI(1)", true},    {"SetWhoToUI(0)", false},     {"SetWhoToUI(2.7)", true}, {"SetWhoToUI(0.5)", false},
        {"SetWhoToUI('1')", true},  {"SetWhoToUI('0')", false},   {"SetWhoToUI(-3)", true},  {"SetWhoToUI()", false},
        {"SetWhoToUI(0/0)", false}, {"SetWhoToUI(1e300)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // Emptied for each case, so the counts below belong to this call alone.
        Log().clear();
        Run(c.call);
        Push(WhoList(2, 2));
        EXPECT_EQ(Lines("WHO_LIST_UPDATE").size(), c.toInterface ? 1u : 0u);
        // Two results take three chat lines: one for each player and one for the total.
        EXPECT_EQ(Lines("CHAT_MSG_SYSTEM").size(), c.toInterface ? 0u : 3u);
    }
    // Ends with the setting off whatever the last case was, since sending a few results to chat
    // depends on it.
    Run("SetWhoToUI(0)");
}

TEST_F(Social, AFewWhoResultsGoToChatAndMoreToTheInterface) {
    Connect();
    CGChat::EnterWorld();
    Push(WhoList(3, 3));
    EXPECT_EQ(Lines("CHAT_MSG_SYSTEM"),
              (std::vector<std::string>{
                  "CHAT_MSG_SYSTEM|Orlen: level 10 Highlander Warrior <Oakshield> in Fernwold||||||0|0|",
                  "CHAT_MSG_SYSTEM|Brindle: level 11 Highlander Warrior in Fernwold||||||0|0|",
                  "CHAT_MSG_SYSTEM|Corvel: level 12 Highlander Warrior in Fernwold||||||0|0|",
                  "CHAT_MSG_SYSTEM|3 players||||||0|0|",
              }));
    EXPECT_TRUE(Lines("WHO_LIST_UPDATE").empty());
    // Four records are one too many for chat. The total of 9 is passed on separately from the four
    // that are held.
    Push(WhoList(4, 9));
    ASSERT_EQ(Lines("WHO_LIST_UPDATE").size(), 1u);
    // Index 5 is past the four records and gives nil for the texts and 0 for the level.
    Run("Log('num', GetNumWhoResults()) Log('first', GetWhoInfo(1)) Log('none', GetWhoInfo(5))");
    // Sorted by zone, then level.
    EXPECT_EQ(Lines("num"), (std::vector<std::string>{"num|4|9"}));
    EXPECT_EQ(Lines("first"), (std::vector<std::string>{"first|Orlen|Oakshield|10|Highlander|Warrior|Fernwold|no"}));
    EXPECT_EQ(Lines("none"), (std::vector<std::string>{"none|nil|nil|0|nil|nil|nil|nil"}));
    // Sorting by the same column again reverses it: first level 10 leads, then Anwe with 10 + 3 =
    // 13.
    Run("SortWho('level') Log('asc', GetWhoInfo(1)) SortWho('level') Log('desc', GetWhoInfo(1)) "
        "SortWho('bogus') Log('name', GetWhoInfo(1))");
    EXPECT_EQ(Lines("asc"), (std::vector<std::string>{"asc|Orlen|Oakshield|10|Highlander|Warrior|Fernwold|no"}));
    EXPECT_EQ(Lines("desc"), (std::vector<std::string>{"desc|Anwe||13|Highlander|Warrior|Fernwold|no"}));
    EXPECT_EQ(Lines("name"), (std::vector<std::string>{"name|Anwe||13|Highlander|Warrior|Fernwold|no"}));
    // A count beyond what the message holds reads only the records it has.
    Bytes lying;
    nettest::PutU32(lying, 1000000);
    nettest::PutU32(lying, 1000000);
    Push(nettest::ServerMsg(CHATMSG_WHO_LIST, lying));
    Run("Log('num', GetNumWhoResults())");
    // No record could be read, so the list is empty, but the total is still reported as the server
    // sent it.
    EXPECT_EQ(Lines("num").back(), "num|0|1000000");
}

namespace {

struct Member {
    uint64_t guid;
    const char* name;
    // Decides which field follows the zone in the message: a single byte for an online member,
    // lastOnline for an offline one.
    bool online;
    uint32_t rank;
    uint8_t level;
    // Time since the member was last seen, in days. The script gets it split up: 400.5 is 365 + 30
    // + 5.5 and reads back as 1 year, 1 month, 5 days and 12 hours.
    float lastOnline;
    const char* note;
};

// The claimed member count is written as given and not taken from the members, so a test can
// announce more than it sends. The rank count always matches the rank words.
Bytes Roster(uint32_t claimed, const std::vector<uint32_t>& ranks, const std::vector<Member>& members) {
    Bytes b;
    nettest::PutU32(b, claimed);
    nettest::PutStr(b, "Meet at the old mill");
    nettest::PutU32(b, uint32_t(ranks.size()));
    for (uint32_t word : ranks) {
        nettest::PutU32(b, word);
    }
    for (const Member& m : members) {
        nettest::PutU64(b, m.guid);
        b.push_back(m.online ? 1 : 0);
        nettest::PutStr(b, m.name);
        nettest::PutU32(b, m.rank);
        b.push_back(m.level);
        b.push_back(1);          // class
        nettest::PutU32(b, 10);  // zone
        if (m.online) {
            b.push_back(1);
        } else {
            // The float goes out as its four raw bytes, three more than the byte an online member
            // has in this place.
            nettest::PutBytes(b, &m.lastOnline, 4);
        }
        nettest::PutStr(b, m.note);
        nettest::PutStr(b, "");
    }
    return nettest::ServerMsg(0x8A, b);
}

}  // namespace

// Adds a guild to the Social setup: the player is in guild 7 with rank 1, and the rank names come
// from the guild cache.
class Guild : public Social {
protected:
    void SetUp() override {
        Social::SetUp();
        CHATHOOKS hooks;
        hooks.activePlayer = [] { return kHero; };
        // Rank 1 counts from zero, so the player's permissions come from the second rank word of a
        // roster.
        hooks.guildOf = [](int32_t* guild, uint32_t* rank) {
            *guild = 7;
            *rank = 1;
            return true;
        };
        ChatSetHooks(&hooks);
        GuildStats_C record{};
        record.m_guildId = 7;
        const char* names[] = {"Warden", "Officer", "Veteran", "Member", "Initiate"};
        for (int32_t i = 0; i < 5; ++i) {
            record.SetRankName(i, names[i]);
        }
        // The key must be the guild id that guildOf reports, or the rank names would not be found.
        g_guildInfoCache.AddItem(record, 7);
        CGGuildInfo::InitializeGame();
        GuildInfoRegisterScriptFunctions();
    }
    // Undoes SetUp in reverse: script functions first, then the guild state, the cache and the
    // base fixture.
    void TearDown() override {
        GuildInfoUnregisterScriptFunctions();
        CGGuildInfo::ShutdownGame();
        g_guildInfoCache.Clear();
        Social::TearDown();
    }
};

TEST_F(Guild, TheRosterMirrorsTheServerOnlineMembersFirst) {
    Connect();
    // Twelve rank words: the ranks past ten are skipped, the members still read.
    std::vector<uint32_t> ranks(12, 0);
    // The player's own rank. These two bits are expected to allow promoting and viewing officer
    // notes, but neither demoting nor editing those notes.
    ranks[1] = 0x80 | 0x4000;
    const std::vector<Member> members = {
        {kCorvel, "Corvel", false, 3, 20, 400.5f, "away"},
        {kBrindle, "Brindle", true, 1, 40, 0, "quartermaster"},
        {kHero, "Tamsin", true, 0, 30, 0, ""},
    };
    Push(Roster(1000, ranks, members));  // a count beyond what the message holds
    // Offline members are hidden at first, so the count is 2, yet index 3 still returns Corvel.
    // Twelve ranks were sent and 10 are kept.
    Run("Log('num', GetNumGuildMembers(), GuildControlGetNumRanks(), GetGuildRosterMOTD()) "
        "for i = 1, 3 do Log('member', GetGuildRosterInfo(i)) end "
        "Log('can', CanGuildPromote(), CanGuildDemote(), CanViewOfficerNote(), CanEditOfficerNote())");
    EXPECT_EQ(Lines("num"), (std::vector<std::string>{"num|2|10|Meet at the old mill"}));
    EXPECT_EQ(Lines("member"), (std::vector<std::string>{
                                   "member|Brindle|Officer|1|40|Warrior|Fernwold|yes|quartermaster||1",
                                   "member|Tamsin|Warden|0|30|Warrior|Fernwold|yes|||1",
                                   "member|Corvel|Member|3|20|Warrior|Fernwold|no|away||nil",
                               }));
    EXPECT_EQ(Lines("can"), (std::vector<std::string>{"can|1|nil|1|nil"}));
    Run("SetGuildRosterShowOffline(1) Log('last', GetGuildRosterLastOnline(1)) Log('online', "
        "GetGuildRosterLastOnline(3)) SortGuildRoster('level') Log('asc', GetGuildRosterInfo(1)) "
        "SortGuildRoster('level') Log('desc', GetGuildRosterInfo(1))");
    // Shown offline members sort by rank first: the highest rank number first.
    EXPECT_EQ(Lines("last"), (std::vector<std::string>{"last|1|1|5|12"}));
    // With offline members shown, Corvel of rank 3 moves to the top and Tamsin of rank 0 is third.
    // She is online, so there is no time to report.
    EXPECT_EQ(Lines("online"), (std::vector<std::string>{"online|nil|nil|nil|nil"}));
    // Only the tag and the name are compared: "asc|Corvel|" is 11 characters long.
    EXPECT_EQ(Lines("asc").at(0).substr(0, 11), "asc|Corvel|");
    EXPECT_EQ(Lines("desc").at(0).substr(0, 13), "desc|Brindle|");

    // A smaller roster shows only its own members.
    Push(Roster(1, {0x80, 0}, {{kBrindle, "Brindle", true, 1, 41, 0, ""}}));
    Run("Log('after', GetNumGuildMembers(), GetGuildRosterInfo(2))");
    EXPECT_EQ(Lines("after"), (std::vector<std::string>{"after|1|nil|nil|0|0|nil|nil|nil|nil|nil|nil"}));

    // Sorted by being online, of two offline members the one seen last comes first.
    Push(Roster(3, {0x80},
                {{kBrindle, "Brindle", false, 3, 20, 400.5f, ""},
                 {kCorvel, "Corvel", false, 3, 20, 2.0f, ""},
                 {kHero, "Tamsin", true, 0, 30, 0, ""}}));
    // The inner parentheses keep just the first return value, the name. Corvel was seen 2 days ago
    // and Brindle 400.5, so Corvel comes before Brindle.
    Run("SortGuildRoster('online') for i = 1, 3 do Log('seen', (GetGuildRosterInfo(i))) end");
    EXPECT_EQ(Lines("seen"), (std::vector<std::string>{"seen|Tamsin", "seen|Corvel", "seen|Brindle"}));
}

TEST_F(Guild, EditsAreRequestsAndTheRankEditorSendsItsWord) {
    Connect();
    Push(Roster(2, {0x80, 0x10, 0, 0, 0},
                {{kBrindle, "Brindle", true, 1, 40, 0, "quartermaster"}, {kCorvel, "Corvel", true, 2, 20, 0, ""}}));
    // The higher rank number sorts first: Brindle is the second member.
    Run("GuildControlSaveRank('Officer') GuildControlDelRank() "
        "GuildRosterSetPublicNote(2, 'quartermaster') GuildRosterSetPublicNote(2, 'treasurer') "
        "GuildControlSetRank(2) GuildControlSetRankFlag(5, 1) GuildControlSetRankFlag(7, nil) "
        "GuildControlSaveRank('Officer') GuildControlAddRank('Recruit')");
    Settle();
    // Only three of the calls send anything. Saving or deleting a rank before one is selected does
    // nothing, and neither does setting a note to the text it already has.
    Bytes note, save, add;
    nettest::PutU32(note, 0x232);
    nettest::PutStr(note, "Brindle");
    nettest::PutStr(note, "treasurer");
    nettest::PutU32(save, 0x22F);
    // The script counts ranks from one and the message from zero, so GuildControlSetRank(2) is
    // sent as 1.
    nettest::PutU32(save, 1);
    // The rank starts as 0x10. Flag 5 adds 0x80 and flag 7 takes 0x10 away, so flag numbers do not
    // follow the order of the bits.
    nettest::PutU32(save, 0x80);
    nettest::PutStr(save, "Officer");
    nettest::PutU32(add, 0x230);
    nettest::PutStr(add, "Recruit");
    EXPECT_EQ(Sent({0x22F, 0x230, 0x231, 0x232, 0x233}), (std::vector<Bytes>{note, save, add}));
    // Ten ranks in use leave no room for another.
    Push(Roster(1, std::vector<uint32_t>(10, 0), {{kBrindle, "Brindle", true, 1, 40, 0, ""}}));
    Run("GuildControlAddRank('Spare')");
    Settle();
    // The one message is still the earlier 'Recruit'; 'Spare' was not sent.
    EXPECT_EQ(Sent({0x230}).size(), 1u);
    // A new game forgets the last guild's message and permissions.
    CGGuildInfo::ShutdownGame();
    CGGuildInfo::InitializeGame();
    // The hook still reports guild 7 and rank 1, but permissions come from the roster's rank
    // words, and those are gone until the next roster arrives.
    Run("Log('reset', GetGuildRosterMOTD(), CanGuildPromote(), GuildControlGetNumRanks())");
    EXPECT_EQ(Lines("reset"), (std::vector<std::string>{"reset||nil|0"}));
}

TEST_F(Social, WhoisAsksTheServerAndPrintsItsAnswers) {
    Connect();
    ConsoleCommandExecute("whois Brindle", 0);
    Settle();
    Bytes ask;
    nettest::PutU32(ask, CHATMSG_WHOIS);
    nettest::PutStr(ask, "Brindle");
    EXPECT_EQ(Sent({CHATMSG_WHOIS}), (std::vector<Bytes>{ask}));
    Bytes answer;
    nettest::PutStr(answer, "Brindle: account PLAYER2");
    Push(nettest::ServerMsg(CHATMSG_WHOIS_ANSWER, answer));
    Bytes none;
    // A first word of 0 means no match and prints "Not found". With 1, the account and the
    // character names follow.
    nettest::PutU32(none, 0);
    Push(nettest::ServerMsg(CHATMSG_REVERSE_WHOIS_ANSWER, none));
    Bytes found;
    nettest::PutU32(found, 1);
    nettest::PutStr(found, "PLAYER2");
    nettest::PutU32(found, 2);
    nettest::PutU32(found, 1);
    nettest::PutStr(found, "Orlen");
    nettest::PutStr(found, "Brindle");
    Push(nettest::ServerMsg(CHATMSG_REVERSE_WHOIS_ANSWER, found));
    EXPECT_TRUE(ConsoleSaid("Brindle: account PLAYER2"));
    EXPECT_TRUE(ConsoleSaid("Not found"));
    EXPECT_TRUE(ConsoleSaid("Account: PLAYER2"));
    // Brindle is the second name sent, so this also shows that reading goes on past the first.
    EXPECT_TRUE(ConsoleSaid("  Brindle"));
}
