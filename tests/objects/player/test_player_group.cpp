// Group, guild and petition answers as a server sends them: the party the
// interface is told, the errors and events shown, the guild record's rank
// names, the registrar's offers, and the bounds on every count.

#include "PlayerMsgFixture.h"

using namespace playermsg;

namespace {

// The interface lines print these in hexadecimal, so kAlly appears as 711 and kBard as 712. kCook
// gets no cached name in SetUp, which the group list test relies on.
constexpr uint64_t kAlly = 0x0000000000000711ull;
constexpr uint64_t kBard = 0x0000000000000712ull;
constexpr uint64_t kCook = 0x0000000000000713ull;
constexpr uint64_t kRegistrar = 0xF130000000000901ull;
constexpr uint64_t kCharter = 0x4000000000000902ull;
constexpr int32_t kGuild = 31;

// Appends one entry of the group list in the order the handler reads it: name, guid, online byte.
// It returns the same message, so more fields can be chained on.
Msg& Member(Msg& m, const char* name, uint64_t guid, uint8_t online) { return m.Str(name).U64(guid).U8(online); }

// The message number is kept beside the handler because one handler may serve several:
// OnNpcPetitionEvent takes 442, 445, 447, 448 and 451 below and reads a different body for each.
struct Case {
    const char* name;
    MESSAGE_HANDLER handler;
    uint32_t id;
    Msg body;
    std::vector<std::string> ui;
};

class PlayerGroup : public PlayerWorld {
protected:
    void SetUp() override {
        PlayerWorld::SetUp();
        // Messages that carry a name are compared with the hero's own, and those that carry a guid
        // need the name looked up, so both kinds depend on these entries.
        CacheName(kHero, "Tamsin");
        CacheName(kAlly, "Orlen");
        CacheName(kBard, "Wenna");
    }
    // Each case read whole, with the interface lines it gives.
    void RunCases(const Case* cases, size_t count) {
        // Cases run in order within one world. Every body must be read to its end and not past it,
        // including those that show nothing, so a field skipped by a handler fails even when the
        // interface lines are right. Take also empties the lines for the next case.
        for (size_t i = 0; i < count; ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(c.name);
            Delivery d = Deliver(c.handler, c.id, c.body);
            EXPECT_EQ(d.result, 1);
            EXPECT_EQ(d.remaining, 0u);
            EXPECT_FALSE(d.overrun);
            EXPECT_EQ(Take(), c.ui);
        }
    }
};


TEST_F(PlayerGroup, GroupAnswersReachTheParty) {
    // A command result holds the operation, a name and a result. With result 0, operation 0 tells
    // of an invitation, 2 empties the party, and 1 shows nothing; results 1, 3 and 8 each have
    // their own error, while 9 is ignored. The leader's name is matched to the hero's without
    // regard to case, so "TAMSIN" gives error 56 instead of 55.
    const Case cases[] = {
        {"invite", OnGroupInvite, 111, Msg().Str("Orlen"), {"partyInvite Orlen", "error 52 Orlen"}},
        {"cancel", OnGroupCancel, 113, Msg().Str("Orlen"), {"cancelInvite"}},
        {"decline", OnGroupDecline, 116, Msg().Str("Wenna"), {"error 60 Wenna"}},
        {"uninvite", OnGroupUninvite, 119, Msg(), {"removeMembers", "leader 0", "error 62"}},
        {"new leader", OnGroupNewLeader, 121, Msg().Str("Orlen"), {"error 55 Orlen"}},
        {"leader is me", OnGroupNewLeader, 121, Msg().Str("TAMSIN"), {"error 56"}},
        {"destroy, no party", OnGroupDestroy, 124, Msg(), {"removeMembers", "leader 0"}},
        {"invited", OnGroupCommandResult, 127, Msg().I32(0).Str("Orlen").I32(0), {"error 50 Orlen"}},
        {"left", OnGroupCommandResult, 127, Msg().I32(2).Str("").I32(0), {"removeMembers", "leader 0", "error 58"}},
        {"other op", OnGroupCommandResult, 127, Msg().I32(1).Str("Orlen").I32(0), {}},
        {"bad name", OnGroupCommandResult, 127, Msg().I32(0).Str("Xq").I32(1), {"error 63 Xq"}},
        {"full", OnGroupCommandResult, 127, Msg().I32(0).Str("Orlen").I32(3), {"error 66 Orlen"}},
        {"ignoring", OnGroupCommandResult, 127, Msg().I32(0).Str("Orlen").I32(8), {"error 306 Orlen"}},
        {"unknown result", OnGroupCommandResult, 127, Msg().I32(0).Str("Orlen").I32(9), {}},
    };
    RunCases(cases, std::size(cases));
}

TEST_F(PlayerGroup, GroupListTellsWhoJoinedAndWhoLeft) {
    // No party before: everyone joins quietly; count 0 reads no loot method.
    Msg first;
    // The body is the member count, the members, the leader's guid, then the loot method and the
    // loot master's guid. Here the leader is 711, the method 2 and the master 711 again.
    first.U32(2);
    Member(first, "Orlen", kAlly, 1);
    Member(first, "Wenna", kBard, 0);
    first.U64(kAlly).U8(2).U64(kAlly);
    Deliver(OnGroupList, 125, first);
    EXPECT_EQ(Take(), (std::vector<std::string>{"removeMembers", "addMember 711 1", "addMember 712 0", "leader 711",
                                                "lootMethod 2 711"}));
    // Wenna leaves, Brannoc joins.
    Msg second;
    // The new list is compared with the one before it. Error 61 for Brannoc comes just before he
    // is added, using the name in the message; error 57 for Wenna comes after the leader, using
    // her cached name.
    second.U32(2);
    Member(second, "Orlen", kAlly, 1);
    Member(second, "Brannoc", kCook, 1);
    second.U64(kAlly).U8(0).U64(0);
    Deliver(OnGroupList, 125, second);
    EXPECT_EQ(Take(), (std::vector<std::string>{"removeMembers", "addMember 711 1", "error 61 Brannoc",
                                                "addMember 713 1", "leader 711", "error 57 Wenna", "lootMethod 0 0"}));
    // The empty list is twelve bytes, a count and a leader guid, and nothing may be left unread or
    // looked for after them.
    Delivery d = Deliver(OnGroupList, 125, Msg().U32(0).U64(0));
    EXPECT_EQ(d.remaining, 0u);
    // Brannoc has no cached name: his leaving is told by nobody.
    EXPECT_EQ(Take(), (std::vector<std::string>{"removeMembers", "leader 0", "error 57 Orlen"}));

    // The party is formed again so that there is one to destroy. Error 59 then comes first; the
    // case without a party, in the test above, gives the same two lines without it.
    Deliver(OnGroupList, 125, first);
    Take();
    Deliver(OnGroupDestroy, 124, Msg());
    EXPECT_EQ(Take(), (std::vector<std::string>{"error 59", "removeMembers", "leader 0"}));
}

TEST_F(PlayerGroup, GroupListsBeyondFiveMembersAreBounded) {
    // Seven members are sent and five kept, but the last two must still be read. Otherwise the
    // leader and loot fields would be taken from the middle of a member.
    Msg list;
    list.U32(7);
    for (uint64_t i = 0; i < 7; ++i) {
        Member(list, "Someone", 0x900 + i, 1);
    }
    list.U64(0x900).U8(1).U64(0);
    Delivery d = Deliver(OnGroupList, 125, list);
    EXPECT_EQ(d.remaining, 0u);
    std::vector<std::string> lines = Take();
    EXPECT_EQ(m_ui->party.size(), 5u);
    // The method sent after the seventh member was 1, so this line also shows that reading was
    // still in step with the body.
    EXPECT_EQ(lines.back(), "lootMethod 1 0");
    // A count the body cannot hold stops at its end.
    d = Deliver(OnGroupList, 125, Msg().U32(0xFFFFFFFFu).Str("A").U64(1).U8(1));
    // The body claims over four billion members and holds one. Getting here at all means the loop
    // ended with the data and not with the count.
    EXPECT_EQ(d.result, 1);
}

TEST_F(PlayerGroup, GuildAnswersShowTheirTexts) {
    m_ui->texts["GUILD_NAME_TEMPLATE"] = "Guild: %s";
    // The numbers are sent as 5, 3, 2026 and come out as 3-5-2026: the second is shown first, then
    // the first, and then the third.
    m_ui->texts["GUILD_INFO_TEMPLATE"] = "Made %d-%d-%d, %d members, %d accounts";
    // A guild event is its number, a count of strings and the strings. Event 5 with four strings
    // shows three of them yet must read the fourth. Event 14 is unknown and shares error 97 with
    // event 9. Events 12 and 13 give no event 379, and stay silent about the hero himself. For
    // command results the operation matters too: result 8 is error 102 with operation 3 and error
    // 78 with operation 1. Emblem results 0 and 7 map to 286 and 293; 8 and -1 show nothing.
    const Case cases[] = {
        {"invite",
         OnGuildInvite,
         131,
         Msg().Str("Orlen").Str("Reed Wardens"),
         {"guildInvite Orlen Reed Wardens", "error 71 Orlen,Reed Wardens"}},
        {"decline", OnGuildDecline, 134, Msg().Str("Wenna"), {"error 77 Wenna"}},
        {"info",
         OnGuildInfo,
         136,
         Msg().Str("Reed Wardens").U32(5).U32(3).U32(2026).U32(12).U32(9),
         {"chat 9 Guild: Reed Wardens", "chat 9 Made 3-5-2026, 12 members, 9 accounts"}},
        {"promote",
         OnGuildEvent,
         146,
         Msg().U8(0).U8(3).Str("A").Str("B").Str("Officer"),
         {"error 81 A,B,Officer", "event 379"}},
        {"join", OnGuildEvent, 146, Msg().U8(3).U8(1).Str("Wenna"), {"error 79 Wenna", "event 379"}},
        {"disbanded", OnGuildEvent, 146, Msg().U8(8).U8(0), {"error 100", "event 379"}},
        {"internal", OnGuildEvent, 146, Msg().U8(9).U8(0), {"error 97", "event 379"}},
        {"unknown", OnGuildEvent, 146, Msg().U8(14).U8(1).Str("x"), {"error 97 x", "event 379"}},
        {"four strings",
         OnGuildEvent,
         146,
         Msg().U8(5).U8(4).Str("A").Str("B").Str("C").Str("D"),
         {"error 85 A,B,C", "event 379"}},
        {"motd", OnGuildEvent, 146, Msg().U8(2).U8(1).Str("Meet at dusk"), {"event 255 Meet at dusk", "event 379"}},
        {"empty motd", OnGuildEvent, 146, Msg().U8(2).U8(1).Str(""), {"event 379"}},
        {"roster", OnGuildEvent, 146, Msg().U8(11).U8(0), {"event 379"}},
        {"online", OnGuildEvent, 146, Msg().U8(12).U8(1).Str("Orlen"), {"error 252 Orlen"}},
        {"online self", OnGuildEvent, 146, Msg().U8(12).U8(1).Str("Tamsin"), {}},
        {"offline", OnGuildEvent, 146, Msg().U8(13).U8(1).Str("Orlen"), {"error 253 Orlen"}},
        {"created", OnGuildCommandResult, 147, Msg().I32(0).Str("Reed Wardens").I32(0), {"error 69 Reed Wardens"}},
        {"roster cmd", OnGuildCommandResult, 147, Msg().I32(18).Str("").I32(0), {"event 379"}},
        {"quit as leader", OnGuildCommandResult, 147, Msg().I32(3).Str("").I32(8), {"error 102 "}},
        {"no permission", OnGuildCommandResult, 147, Msg().I32(1).Str("Orlen").I32(8), {"error 78 Orlen"}},
        {"rank in use", OnGuildCommandResult, 147, Msg().I32(1).Str("x").I32(18), {"error 104 x"}},
        {"result 15", OnGuildCommandResult, 147, Msg().I32(1).Str("x").I32(15), {}},
        {"result 19", OnGuildCommandResult, 147, Msg().I32(1).Str("x").I32(19), {}},
        {"emblem 0", OnGuildEmblemError, 495, Msg().I32(0), {"error 286"}},
        {"emblem 7", OnGuildEmblemError, 495, Msg().I32(7), {"error 293"}},
        {"emblem 8", OnGuildEmblemError, 495, Msg().I32(8), {}},
        {"emblem -1", OnGuildEmblemError, 495, Msg().I32(-1), {}},
        {"tabard", OnGuildEmblemActivate, 496, Msg().U64(kRegistrar), {"tabard f130000000000901"}},
    };
    RunCases(cases, std::size(cases));

    // A guild info template that asks for more than it is given.
    m_ui->texts["GUILD_NAME_TEMPLATE"] = "%s %s %s %n";
    Deliver(OnGuildInfo, 136, Msg().Str("Reed Wardens").U32(1).U32(2).U32(3).U32(4).U32(5));
    // The template has four conversions for one name, and a C formatter would write through a
    // pointer for %n. Only the number of lines is checked: both chat lines still come.
    EXPECT_EQ(Take().size(), 2u);
}

TEST_F(PlayerGroup, MemberNoticesFollowTheSetting) {
    // This must run first: it registers guildMemberNotify, and the result of Lookup is used
    // without a check for null.
    PlayerClientInitialize();
    CVar::Lookup("guildMemberNotify")->Set("0", true, false, false);
    // The same message is sent under both settings, so the missing line here is due to the value
    // "0" and to nothing in the message.
    Deliver(OnGuildEvent, 146, Msg().U8(12).U8(1).Str("Orlen"));
    EXPECT_TRUE(Take().empty());
    CVar::Lookup("guildMemberNotify")->Set("1", true, false, false);
    Deliver(OnGuildEvent, 146, Msg().U8(12).U8(1).Str("Orlen"));
    EXPECT_EQ(Take(), std::vector<std::string>{"error 252 Orlen"});
    // A stopped module keeps no hold on the setting (the console variables
    // may be destroyed before the next start): it answers the default.
    CVar::Lookup("guildMemberNotify")->Set("0", true, false, false);
    PlayerClientShutdown();
    // The setting was "0" just before the shutdown, so an answer of 1 can only be the default and
    // not a value read late from the variable.
    EXPECT_EQ(PlayerGuildMemberNotify(), 1);
}

TEST_F(PlayerGroup, RankNamesLandInTheGuildRecordWithinItsTen) {
    // The hero belongs to the guild.
    objwrite::UpdateWriter w;
    // The rank event carries no guild id, so the hero has to belong to guild 31 for the handler to
    // know which record to change.
    w.Values(4, kHero, {{"PLAYER_GUILDID", uint32_t(kGuild)}});
    objwrite::Bytes body = w.Update();
    CDataStore store(body.data(), uint32_t(body.size()));
    ObjectUpdateHandler(nullptr, 169, Now(), &store);
    ASSERT_EQ(Player()->GetPlayerField(PLAYER_GUILDID), uint32_t(kGuild));
    Take();  // what the guild field's own handlers tell
    GuildStats_C record;
    QStrCopy(record.m_name, "Reed Wardens", sizeof record.m_name);
    g_guildInfoCache.AddItem(record, kGuild);

    // Event 10 carries the rank as decimal text and then its name. The answer is the general event
    // 379, without an error line.
    Deliver(OnGuildEvent, 146, Msg().U8(10).U8(2).Str("3").Str("Keeper of Reeds"));
    EXPECT_EQ(Take(), std::vector<std::string>{"event 379"});
    // The names are checked in the cache's record and not in the local one above, which merely
    // filled it.
    GuildStats_C* cached = g_guildInfoCache.GetRecord(kGuild);
    ASSERT_NE(cached, nullptr);
    EXPECT_STREQ(cached->m_rankNames[3], "Keeper of Reeds");
    // Ranks run from 0 to 9. "10" is the first one past the end, "-1" lies below the start, and
    // "4000000000" is more than a signed 32-bit number can hold. Such a message changes nothing
    // and does not even send event 379.
    for (const char* rank : {"10", "-1", "4000000000"}) {
        SCOPED_TRACE(rank);
        Deliver(OnGuildEvent, 146, Msg().U8(10).U8(2).Str(rank).Str("Overflow"));
        EXPECT_TRUE(Take().empty());
    }
    // Looks through every rank, so a name stored under a wrong but valid index would be found as
    // well.
    for (const auto& name : cached->m_rankNames) {
        EXPECT_STRNE(name, "Overflow");
    }
    // A long rank name is cut to the record's 64 bytes.
    Deliver(OnGuildEvent, 146, Msg().U8(10).U8(2).Str("9").Str(std::string(200, 'r')));
    // Of the 200 letters 63 are kept, leaving the last byte for the terminator. Rank 9 is the last
    // valid index, so this tests the upper end of the table too.
    EXPECT_EQ(std::strlen(cached->m_rankNames[9]), 63u);
}

TEST_F(PlayerGroup, PetitionAnswersKeepTenOffersAndTenSigners) {
    // The registrar must be present as a unit: the offers sent from 0x5555 below, where no unit
    // exists, are ignored.
    MakeUnit(kRegistrar, 0x300);
    TakeConsole();
    // Builds an offer list: the registrar, a count byte, then five words for each offer. Offer i
    // has index 100 + i, price 1000 * (i + 1) and the given flags, so the first is 100 for 1000.
    auto offers = [](uint64_t registrar, uint32_t count, int32_t flags) {
        Msg m;
        m.U64(registrar).U8(uint8_t(count));
        for (uint32_t i = 0; i < count; ++i) {
            m.U32(100 + i).U32(0).U32(0).I32(1000 * int32_t(i + 1)).I32(flags);
        }
        return m;
    };
    Deliver(OnNpcPetitionEvent, 442, offers(kRegistrar, 12, 1));
    EXPECT_EQ(Take(), std::vector<std::string>{"registrar f130000000000901 100 1000"});
    uint32_t count = 0;
    const PetitionVendorItem* items = PlayerPetitionVendorItems(&count);
    EXPECT_EQ(count, 10u);
    // Twelve offers were sent and ten kept, so the last one held is number 9, with index 100 + 9 =
    // 109.
    EXPECT_EQ(items[9].index, 109u);
    Deliver(OnNpcPetitionEvent, 442, offers(kRegistrar, 1, 0));  // the offer is not a charter
    Deliver(OnNpcPetitionEvent, 442, offers(0x5555, 1, 1));      // nobody there
    // One look covers both messages before it: flags of 0 and an absent registrar each leave the
    // interface untold.
    EXPECT_TRUE(Take().empty());

    // The body is the charter, its owner, a number that is passed on to the interface, a count
    // byte and then a guid and a number for each signer.
    Msg signatures;
    signatures.U64(kCharter).U64(kAlly).I32(44).U8(12);
    for (uint64_t i = 0; i < 12; ++i) {
        signatures.U64(0xA00 + i).I32(int32_t(i));
    }
    // All twelve signers must be read from the body, although the line below reports ten.
    EXPECT_EQ(Deliver(OnNpcPetitionEvent, 445, signatures).remaining, 0u);
    std::vector<std::string> lines = Take();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "petition 4000000000000902 44");
    // rfind with position 0 succeeds only at the very start, so this checks the count and the
    // first signer and leaves the rest of the line open.
    EXPECT_EQ(lines[1].rfind("signatures 10 a00:0 ", 0), 0u);
    // With the owner on the ignore list, the same message shows nothing. The setting stays on for
    // the cases below, where Orlen's signature is still announced.
    m_ui->ignored = kAlly;
    Deliver(OnNpcPetitionEvent, 445, signatures);
    EXPECT_TRUE(Take().empty());

    // Message 447 names the charter, the signer and a result; 448 names who declined, and 451 has
    // just a result. A signer without a cached name is still added to the list, but the notice
    // that would need his name is left out. The hero's own signature gives error 311 and event 363
    // instead of a new line in the list.
    const Case cases[] = {
        {"signed by other",
         OnNpcPetitionEvent,
         447,
         Msg().U64(kCharter).U64(kAlly).I32(0),
         {"error 312 Orlen", "addSignature 4000000000000902 711"}},
        {"signed by unknown",
         OnNpcPetitionEvent,
         447,
         Msg().U64(kCharter).U64(0x4444).I32(0),
         {"addSignature 4000000000000902 4444"}},
        {"signed", OnNpcPetitionEvent, 447, Msg().U64(kCharter).U64(kHero).I32(0), {"error 311", "event 363"}},
        {"already", OnNpcPetitionEvent, 447, Msg().U64(kCharter).U64(kHero).I32(1), {"error 314"}},
        {"creator", OnNpcPetitionEvent, 447, Msg().U64(kCharter).U64(kHero).I32(3), {"error 316"}},
        {"declined", OnNpcPetitionEvent, 448, Msg().U64(kBard), {"error 313 Wenna"}},
        {"declined unknown", OnNpcPetitionEvent, 448, Msg().U64(0x4444), {}},
        {"turned in", OnNpcPetitionEvent, 451, Msg().I32(0), {"event 351"}},
        {"in guild", OnNpcPetitionEvent, 451, Msg().I32(2), {"error 315"}},
        {"too few", OnNpcPetitionEvent, 451, Msg().I32(4), {"error 317"}},
    };
    RunCases(cases, std::size(cases));
    // Result 3 here and result 7 in the next message have no interface text of their own and go to
    // the console, one line each.
    Deliver(OnNpcPetitionEvent, 451, Msg().I32(3));
    Deliver(OnNpcPetitionEvent, 447, Msg().U64(kCharter).U64(kHero).I32(7));
    EXPECT_EQ(TakeConsole(), (std::vector<std::string>{"Petition error", "Petition error"}));
    // A message number that the petition handler does not serve is answered with 0, where the
    // handled ones answer 1.
    EXPECT_EQ(Deliver(OnNpcPetitionEvent, 600, Msg()).result, 0);
}

}  // namespace
