// Lookups, queries and the callbacks of the reply: one query however many
// callers wait, callbacks in queue order, found and not-found groups, name
// denials and temporary names, callbacks that act on their own entry, and
// queries sent again once a world connection is back.

#include <cstdio>
#include <string>
#include <vector>

#include "DBCacheTestUtil.h"

namespace {

using dbtest::Body;
using dbtest::Deliver;
using dbtest::Read;
using dbtest::Sends;

struct Call {
    int32_t id;
    uint64_t guid;
    void* user;
    bool found;
    bool operator==(const Call& o) const { return id == o.id && guid == o.guid && user == o.user && found == o.found; }
};
std::vector<Call> s_calls;

void Record(int32_t id, const uint64_t& guid, void* user, bool found) { s_calls.push_back({id, guid, user, found}); }
// A second callback function, told apart by its negated id.
void RecordOther(int32_t id, const uint64_t& guid, void* user, bool found) {
    s_calls.push_back({-id, guid, user, found});
}

// A creature reply body: id, five strings, flags and five numbers.
Body Creature(uint32_t id, const std::string& name) {
    return Body().U32(id).Str(name).Str("").Str("").Str("").Str("Title").U32(0).I32s(5, 3);
}

// An item group: id and a packed item with one name and no description.
Body& ItemGroup(Body& b, uint32_t id, const std::string& name) {
    b.U32(id).I32(2).I32(0).Str(name).Str("").Str("").Str("");
    return b.I32s(15 + 20 + 15 + 7, 0).I32(2000).I32s(2 + 30 + 1, 0).Str("").I32s(9, 0);
}

class Lookup : public dbtest::CacheFixture {
protected:
    void SetUp() override {
        CacheFixture::SetUp();
        s_calls.clear();
    }
};

TEST_F(Lookup, ThreeLookupsSendOneQueryAndTheReplyCallsAllThreeInOrder) {
    int a = 0, b = 0, c = 0;
    EXPECT_EQ(g_creatureDBCache.GetRecord(4417, 0xF130000000000011ull, Record, &a), nullptr);
    EXPECT_EQ(g_creatureDBCache.GetRecord(4417, 0xF130000000000012ull, Record, &b), nullptr);
    EXPECT_EQ(g_creatureDBCache.GetRecord(4417, 0xF130000000000013ull, Record, &c), nullptr);
    ASSERT_EQ(Sends().size(), 1u);
    EXPECT_EQ(Sends()[0].id, 96u);
    EXPECT_EQ(Sends()[0].body, dbtest::QueryBody(4417, 0xF130000000000011ull));

    EXPECT_EQ(Deliver(97, Creature(4417, "Fen Stalker")), Read::Exactly);
    EXPECT_EQ(s_calls, (std::vector<Call>{{4417, 0xF130000000000011ull, &a, true},
                                          {4417, 0xF130000000000012ull, &b, true},
                                          {4417, 0xF130000000000013ull, &c, true}}));
    const CreatureStats_C* rec = g_creatureDBCache.GetRecord(4417, 0, Record, nullptr);
    ASSERT_NE(rec, nullptr);
    for (const char* form : rec->m_name) {
        EXPECT_STREQ(form, "Fen Stalker");
    }
    EXPECT_STREQ(rec->m_subName, "Title");
    EXPECT_EQ(rec->m_displayId, 3);
    EXPECT_EQ(Sends().size(), 1u);
    EXPECT_EQ(s_calls.size(), 3u);
}

// Every ask waits and is answered once, an ask identical in callback, GUID
// and user data to a waiting one too, so a caller that counts its answers
// gets as many as it asked; a cancelled one may wait again, last.
TEST_F(Lookup, EveryAskIsAnsweredEvenAnIdenticalOne) {
    constexpr uint64_t kWaiters = 40;
    int user = 0, other = 0;
    for (int round = 0; round < 2; ++round) {
        for (uint64_t g = 1; g <= kWaiters; ++g) {
            g_itemDBCache.GetRecord(1207, g, Record, &user);
        }
    }
    g_itemDBCache.GetRecord(1207, 5, Record, &other);       // other user data: a waiter of its own
    g_itemDBCache.GetRecord(1207, 6, RecordOther, &other);  // another function: not cancelled with it
    g_itemDBCache.CancelCallback(1207, Record, &other);
    g_itemDBCache.GetRecord(1207, 5, Record, &other);
    g_itemDBCache.GetRecord(1207, 5, Record, &other);
    ASSERT_EQ(Sends().size(), 1u);
    EXPECT_EQ(g_itemDBCache.WaiterCount(1207), 2 * kWaiters + 3);
    Body reply;
    reply.U8(1);
    ItemGroup(reply, 1207, "Reed Twine");
    EXPECT_EQ(Deliver(89, reply), Read::Exactly);
    std::vector<Call> expected;
    for (int round = 0; round < 2; ++round) {
        for (uint64_t g = 1; g <= kWaiters; ++g) {
            expected.push_back({1207, g, &user, true});
        }
    }
    expected.push_back({-1207, 6, &other, true});
    expected.push_back({1207, 5, &other, true});
    expected.push_back({1207, 5, &other, true});
    EXPECT_EQ(s_calls, expected);
    EXPECT_EQ(g_itemDBCache.WaiterCount(1207), 0u);
}

// Each cache's query: its message id, the key, and the requester's GUID where
// the cache sends one.
TEST_F(Lookup, EachCacheSendsItsOwnQuery) {
    const uint64_t guid = 0xF110000000000123ull;
    int user = 0;
    struct Case {
        const char* cache;
        void (*ask)(const uint64_t& guid, int* user);
        uint32_t message;
        std::vector<uint8_t> body;
    } cases[] = {
        {"creature", [](const uint64_t& g, int* u) { g_creatureDBCache.GetRecord(31, g, Record, u); }, 96,
         dbtest::QueryBody(31, guid)},
        {"game object", [](const uint64_t& g, int* u) { g_gameObjectDBCache.GetRecord(31, g, Record, u); }, 94,
         dbtest::QueryBody(31, guid)},
        {"item", [](const uint64_t& g, int* u) { g_itemDBCache.GetRecord(31, g, Record, u); }, 86,
         dbtest::QueryBody(31, guid)},
        {"NPC text", [](const uint64_t& g, int* u) { g_npcTextDBCache.GetRecord(31, g, Record, u); }, 381,
         dbtest::QueryBody(31, guid)},
        {"name", [](const uint64_t& g, int* u) { g_nameDBCache.GetRecord(31, g, Record, u); }, 80,
         Body().U64(31).Bytes()},
        {"guild", [](const uint64_t& g, int* u) { g_guildInfoCache.GetRecord(31, g, Record, u); }, 84,
         Body().U32(31).Bytes()},
        {"quest", [](const uint64_t& g, int* u) { g_questDBCache.GetRecord(31, g, Record, u); }, 92,
         Body().U32(31).Bytes()},
        {"page text", [](const uint64_t& g, int* u) { g_pageTextCache.GetRecord(31, g, Record, u); }, 90,
         dbtest::QueryBody(31, guid)},
        {"pet name", [](const uint64_t& g, int* u) { g_petNameCache.GetRecord(31, g, Record, u); }, 82,
         dbtest::QueryBody(31, guid)},
        {"petition", [](const uint64_t& g, int* u) { g_petitionCache.GetRecord(31, g, Record, u); }, 452,
         dbtest::QueryBody(31, guid)},
        {"item text", [](const uint64_t& g, int* u) { g_itemTextDBCache.GetRecord(31, g, Record, u); }, 577,
         dbtest::QueryBody(31, guid)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cache);
        Sends().clear();
        c.ask(guid, &user);
        ASSERT_EQ(Sends().size(), 1u);
        EXPECT_EQ(Sends()[0].id, c.message);
        EXPECT_EQ(Sends()[0].body, c.body);
    }
}

// Invalidate answers a waiting lookup "not found", drops a held record
// without a call, and either way the next lookup asks again.
TEST_F(Lookup, InvalidateAnswersAWaitingLookupAndForgetsAHeldRecord) {
    int user = 0;
    g_petNameCache.GetRecord(5, 9, Record, &user);
    g_petNameCache.Invalidate(6);  // no entry: nothing happens
    g_petNameCache.Invalidate(5);
    EXPECT_EQ(s_calls, (std::vector<Call>{{5, 9, &user, false}}));
    EXPECT_FALSE(g_petNameCache.IsPending(5));
    g_petNameCache.GetRecord(5, 10, Record, &user);
    ASSERT_EQ(Sends().size(), 2u);
    EXPECT_EQ(Sends()[1].body, dbtest::QueryBody(5, 10));
    Deliver(83, Body().U32(5).Str("Fang").U32(3));
    ASSERT_NE(g_petNameCache.GetRecord(5), nullptr);
    s_calls.clear();
    g_petNameCache.Invalidate(5);
    EXPECT_TRUE(s_calls.empty());
    EXPECT_EQ(g_petNameCache.GetRecord(5), nullptr);
    g_petNameCache.GetRecord(5, 11, Record, &user);
    EXPECT_EQ(Sends().size(), 3u);
}

TEST_F(Lookup, KeyZeroAndMissesWithoutCallbackSendNothing) {
    EXPECT_EQ(g_creatureDBCache.GetRecord(0, 5, Record, nullptr), nullptr);
    EXPECT_EQ(g_itemDBCache.GetRecord(1207), nullptr);
    EXPECT_EQ(g_nameDBCache.GetRecord(0, 5, Record, nullptr), nullptr);
    EXPECT_TRUE(Sends().empty());
    EXPECT_EQ(g_itemDBCache.Count(), 0u);
    // The same id with a callback asks then.
    g_itemDBCache.GetRecord(1207, 9, Record, nullptr);
    ASSERT_EQ(Sends().size(), 1u);
    EXPECT_EQ(Sends()[0].id, 86u);
}

TEST_F(Lookup, ItemReplyWithAFoundAndANotFoundGroup) {
    int user = 0;
    g_itemDBCache.GetRecord(40, 1, Record, &user);
    g_itemDBCache.GetRecord(41, 2, Record, &user);
    Body reply;
    reply.U8(2).U32(40u | 0x80000000u);
    ItemGroup(reply, 41, "Bolt of Reedcloth");
    EXPECT_EQ(Deliver(89, reply), Read::Exactly);
    EXPECT_EQ(s_calls, (std::vector<Call>{{40, 1, &user, false}, {41, 2, &user, true}}));
    EXPECT_FALSE(g_itemDBCache.IsPending(40));
    const ItemStats_C* item = g_itemDBCache.GetRecord(41);
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(item->m_name[3], "Bolt of Reedcloth");
    EXPECT_EQ(item->m_description, nullptr);
    EXPECT_EQ(item->m_delay, 2000);
    // The denied id is asked again.
    g_itemDBCache.GetRecord(40, 3, Record, &user);
    EXPECT_EQ(Sends().back().body, dbtest::QueryBody(40, 3));
}

TEST_F(Lookup, NameDenialAndTemporaryGuids) {
    const uint64_t player = 0x0000000000000007ull;
    const uint64_t temp = 0x9000000000000042ull;
    const uint64_t unknown = 0x0000000100000007ull;  // shares the low word with `player`
    int user = 0;
    g_nameDBCache.GetRecord(player, 11, Record, &user);
    g_nameDBCache.GetRecord(unknown, 12, Record, &user);
    ASSERT_EQ(Sends().size(), 2u);
    EXPECT_EQ(Sends()[0].id, 80u);
    EXPECT_EQ(Sends()[0].body, Body().U64(player).Bytes());  // the requester's GUID is not sent

    EXPECT_EQ(Deliver(81, Body().U64(unknown).Str("").U32(0).U32(0).U32(0)), Read::Exactly);
    EXPECT_EQ(Deliver(81, Body().U64(player).Str("Maerith").U32(4).U32(1).U32(3)), Read::Exactly);
    EXPECT_EQ(Deliver(81, Body().U64(temp).Str("Bot").U32(1).U32(0).U32(1)), Read::Exactly);
    EXPECT_EQ(s_calls, (std::vector<Call>{{7, 12, &user, false}, {7, 11, &user, true}}));
    EXPECT_EQ(g_nameDBCache.GetRecord(unknown), nullptr);
    const NameCache* name = g_nameDBCache.GetRecord(player);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name->m_name, "Maerith");
    EXPECT_EQ(name->m_race, 4u);
    EXPECT_EQ(name->m_sex, 1u);
    EXPECT_EQ(name->m_class, 3u);
    // A temporary name answers like any other; the name cache keeps no file.
    ASSERT_NE(g_nameDBCache.GetRecord(temp), nullptr);
    EXPECT_STREQ(g_nameDBCache.GetRecord(temp)->m_name, "Bot");
    DBCache_Destroy();
    EXPECT_FALSE(testsupport::Exists(Path("ZDB/namecache.zdb")));
}

// Thousands of names, some of whose GUIDs share a low word or differ only
// there, forgotten and learnt again in an order unlike their arrival: each
// lookup finds exactly the records the cache still holds, pending ones
// included, and a forgotten GUID asks again.
TEST_F(Lookup, ManyNamesForgottenAndLearntAgainAreFoundExactlyWhileHeld) {
    constexpr uint64_t kNames = 3000;
    auto guidOf = [](uint64_t i) { return i % 3 == 0 ? (i << 32) | 7u : i % 3 == 1 ? i * 0x10001u : 0x70000000ull + i; };
    auto learn = [](uint64_t guid) {
        NameCache rec{};
        rec.m_guid = guid;
        std::snprintf(rec.m_name, sizeof rec.m_name, "N%llx", static_cast<unsigned long long>(guid));
        g_nameDBCache.AddItem(rec, guid);
    };
    std::vector<bool> held(kNames + 1, false);
    for (uint64_t i = 1; i <= kNames; ++i) {
        learn(guidOf(i));
        held[i] = true;
    }
    // Every third forgotten from the far end, then every ninth learnt again
    // and a few asked for (pending: present but without a record).
    for (uint64_t i = kNames; i >= 1; --i) {
        if (i % 3 == 2 || i % 7 == 0) {
            g_nameDBCache.Invalidate(guidOf(i));
            held[i] = false;
        }
    }
    for (uint64_t i = 1; i <= kNames; i += 9) {
        learn(guidOf(i));
        held[i] = true;
    }
    int user = 0;
    Sends().clear();
    for (uint64_t i = 2; i <= kNames; i += 301) {
        if (!held[i]) {
            EXPECT_EQ(g_nameDBCache.GetRecord(guidOf(i), 1, Record, &user), nullptr);
            EXPECT_TRUE(g_nameDBCache.IsPending(guidOf(i)));
        }
    }
    const size_t asked = Sends().size();
    EXPECT_GT(asked, 0u);
    uint32_t count = 0;
    for (uint64_t i = 1; i <= kNames; ++i) {
        const NameCache* rec = g_nameDBCache.GetRecord(guidOf(i));
        if (!held[i]) {
            EXPECT_EQ(rec, nullptr) << i;
            continue;
        }
        ++count;
        ASSERT_NE(rec, nullptr) << i;
        EXPECT_EQ(rec->m_guid, guidOf(i));
    }
    EXPECT_EQ(g_nameDBCache.Count(), count + asked);
    EXPECT_EQ(g_nameDBCache.GetRecord(0), nullptr);
}

// A callback that withdraws the callbacks queued after it, one that drops
// its own record, one that asks again while it is denied, and one that asks
// again after a not-found reply group.
struct Actions {
    int calls = 0;
    bool cancel = false;
    bool invalidate = false;
    bool askAgain = false;
    bool askCreatureAgain = false;
};

void Act(int32_t id, const uint64_t& guid, void* user, bool found) {
    Actions* a = static_cast<Actions*>(user);
    ++a->calls;
    Record(id, guid, user, found);
    if (a->cancel) {
        g_gameObjectDBCache.CancelCallback(id, Record, nullptr);
    }
    if (a->invalidate) {
        g_guildInfoCache.Invalidate(id);
    }
    if (a->askAgain) {
        a->askAgain = false;
        EXPECT_EQ(g_petNameCache.GetRecord(id, 77, Record, nullptr), nullptr);
    }
    if (a->askCreatureAgain) {
        a->askCreatureAgain = false;
        EXPECT_EQ(g_creatureDBCache.GetRecord(id, 78, Record, nullptr), nullptr);
    }
}

TEST_F(Lookup, CallbacksMayCancelInvalidateOrAskAgainDuringThePass) {
    Actions cancel{.cancel = true};
    g_gameObjectDBCache.GetRecord(852, 1, Act, &cancel);
    g_gameObjectDBCache.GetRecord(852, 2, Record, nullptr);
    Deliver(95, Body().U32(852).I32(9).I32(200).Str("Post Cairn").Str("").Str("").Str("").I32s(10, 0));
    EXPECT_EQ(cancel.calls, 1);
    EXPECT_EQ(s_calls.size(), 1u);  // the second was withdrawn by the first
    EXPECT_NE(g_gameObjectDBCache.GetRecord(852), nullptr);

    s_calls.clear();
    Actions drop{.invalidate = true};
    g_guildInfoCache.GetRecord(12, 3, Act, &drop);
    g_guildInfoCache.GetRecord(12, 4, Record, nullptr);
    Body guild = Body().U32(12).Str("Wardens");
    for (int i = 0; i < 10; ++i) {
        guild.Str("Rank");
    }
    Deliver(85, guild.I32s(5, 1));
    EXPECT_EQ(s_calls.size(), 2u);  // the record went during the pass; the queue still ran
    EXPECT_EQ(g_guildInfoCache.GetRecord(12), nullptr);

    s_calls.clear();
    Actions again{.askAgain = true};
    g_petNameCache.GetRecord(5, 1, Act, &again);
    size_t sent = Sends().size();
    Deliver(83, Body().U32(5).Str("").U32(0));
    // The new callback queued on the entry being denied is called in the same
    // pass, and no query goes out for it.
    EXPECT_EQ(s_calls, (std::vector<Call>{{5, 1, &again, false}, {5, 77, nullptr, false}}));
    EXPECT_EQ(Sends().size(), sent);
    EXPECT_FALSE(g_petNameCache.IsPending(5));

    // A not-found reply group takes the entry out first: a lookup from its
    // callback makes a new entry and sends a new query.
    s_calls.clear();
    Actions creature{.askCreatureAgain = true};
    g_creatureDBCache.GetRecord(31, 1, Act, &creature);
    sent = Sends().size();
    Deliver(97, Body().U32(31u | 0x80000000u));
    EXPECT_EQ(s_calls, (std::vector<Call>{{31, 1, &creature, false}}));
    ASSERT_EQ(Sends().size(), sent + 1);
    EXPECT_EQ(Sends().back().body, dbtest::QueryBody(31, 78));
    EXPECT_TRUE(g_creatureDBCache.IsPending(31));
}

TEST_F(Lookup, NotFoundForAHeldRecordKeepsItReadable) {
    Deliver(97, Creature(17, "Mire Imp"));
    const CreatureStats_C* held = g_creatureDBCache.GetRecord(17);
    ASSERT_NE(held, nullptr);
    Deliver(97, Body().U32(17u | 0x80000000u));
    // Gone from the cache (the next lookup asks again) but still readable by
    // the unit that keeps it.
    EXPECT_EQ(g_creatureDBCache.GetRecord(17), nullptr);
    EXPECT_STREQ(held->m_name[0], "Mire Imp");
    g_creatureDBCache.GetRecord(17, 4, Record, nullptr);
    EXPECT_EQ(Sends().back().id, 96u);
    // A refill in place frees the old strings (the leak check sees them).
    Deliver(97, Creature(17, "Mire Imp Delver"));
    Deliver(97, Creature(17, "Mire Imp Digger"));
    EXPECT_STREQ(g_creatureDBCache.GetRecord(17)->m_name[2], "Mire Imp Digger");
}

TEST_F(Lookup, PendingQueriesAreSentAgainAfterAReconnect) {
    DBCache_Initialize();  // remembers the connection state
    dbtest::SetConnected(false);
    DBCache_Update();
    int user = 0;
    g_questDBCache.GetRecord(1964, 5, Record, &user);
    g_npcTextDBCache.GetRecord(562, 6, Record, &user);
    g_questDBCache.GetRecord(1964, 7, Record, &user);
    EXPECT_TRUE(Sends().empty());
    dbtest::SetConnected(true);
    DBCache_Update();
    ASSERT_EQ(Sends().size(), 2u);
    EXPECT_EQ(Sends()[0].id, 381u);
    EXPECT_EQ(Sends()[0].body, dbtest::QueryBody(562, 6));
    EXPECT_EQ(Sends()[1].id, 92u);
    EXPECT_EQ(Sends()[1].body, Body().U32(1964).Bytes());
    // Delivered queries are not sent a third time, unless the connection
    // goes and comes back before their replies.
    DBCache_Update();
    EXPECT_EQ(Sends().size(), 2u);
    dbtest::SetConnected(false);
    DBCache_Update();
    dbtest::SetConnected(true);
    DBCache_Update();
    EXPECT_EQ(Sends().size(), 4u);
    Deliver(93, Body()
                    .I32(1964)
                    .I32s(13, 0)
                    .I32s(20, 0)
                    .I32(0)
                    .F32(0)
                    .F32(0)
                    .I32(0)
                    .Str("Lanterns on the Marsh")
                    .Str("")
                    .Str("")
                    .Str("")
                    .I32s(16, 0)
                    .Str("")
                    .Str("")
                    .Str("")
                    .Str(""));
    EXPECT_EQ(s_calls, (std::vector<Call>{{1964, 5, &user, true}, {1964, 7, &user, true}}));
}

}  // namespace
