// What the records make of their fields: name forms, quest rewards compacted
// in the file, NPC texts replaced on a refill, the rank names a guild event
// may change, tabard designs, petition string counts and damage per second.

#include <cmath>
#include <string>
#include <vector>

#include "DBCacheTestUtil.h"

namespace {

using dbtest::Body;
using dbtest::Deliver;

using Records = dbtest::CacheFixture;

// Every case goes through a creature reply and a game object reply, so both records must fill
// their names by the same rule. Filling runs from first to last and copies the form already
// filled: "Wolf" alone reaches all four slots, while "One", "Two", "", "Four" repeats "Two" once.
// An empty first form has nothing before it and stays empty.
TEST_F(Records, EmptyNameFormsRepeatTheFormBefore) {
    struct Case {
        const char* forms[4];
        const char* expected[4];
    } cases[] = {
        {{"Wolf", "", "", ""}, {"Wolf", "Wolf", "Wolf", "Wolf"}},
        {{"", "Wolves", "", ""}, {"", "Wolves", "Wolves", "Wolves"}},
        {{"", "", "", "Pack"}, {"", "", "", "Pack"}},
        {{"One", "Two", "", "Four"}, {"One", "Two", "Two", "Four"}},
    };
    for (const Case& c : cases) {
        // All cases use id 4, so without this a record left by the case before could be mistaken
        // for a new one.
        dbtest::ResetCaches();
        Deliver(
            97,
            Body().U32(4).Str(c.forms[0]).Str(c.forms[1]).Str(c.forms[2]).Str(c.forms[3]).Str("").U32(0).I32s(5, 0));
        Deliver(
            95,
            Body().U32(4).I32(0).I32(0).Str(c.forms[0]).Str(c.forms[1]).Str(c.forms[2]).Str(c.forms[3]).I32s(10, 0));
        const CreatureStats_C* creature = g_creatureDBCache.GetRecord(4);
        const GameObjectStats_C* object = g_gameObjectDBCache.GetRecord(4);
        ASSERT_NE(creature, nullptr);
        ASSERT_NE(object, nullptr);
        for (int i = 0; i < 4; ++i) {
            EXPECT_STREQ(creature->m_name[i], c.expected[i]) << c.forms[0] << i;
            EXPECT_STREQ(object->m_name[i], c.expected[i]) << c.forms[0] << i;
        }
    }
}

TEST_F(Records, QuestRewardsAreCompactedInTheFile) {
    Body reply = Body().I32(50).I32s(13, 0);
    // Four reward slots as (item, count) pairs. The empty slots carry a count of 5 on purpose:
    // compacting has to drop the count along with its item, so 0x5, 7x2, 0x5, 9x3 comes back from
    // the file as items 7, 9, 0, 0 with counts 2, 3, 0, 0.
    for (int32_t pair : {0, 5, 7, 2, 0, 5, 9, 3}) {
        reply.I32(pair);
    }
    // Six choice pairs with an item only in the last, which has to move from slot 5 to slot 0 and
    // bring its count of 6 along.
    for (int32_t pair : {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 44, 6}) {
        reply.I32(pair);
    }
    reply.I32(0).F32(0).F32(0).I32(0).Str("Title").Str("").Str("").Str("").I32s(16, 0);
    reply.Str("").Str("").Str("").Str("");
    ASSERT_EQ(Deliver(93, reply), dbtest::Read::Exactly);
    const QuestCache* quest = g_questDBCache.GetRecord(50);
    ASSERT_NE(quest, nullptr);
    EXPECT_EQ(std::vector<int32_t>(quest->m_rewardItems, quest->m_rewardItems + 4),
              (std::vector<int32_t>{0, 7, 0, 9}));  // as received
    // Destroying writes the cache files, the reset empties memory and initializing reads the files
    // back. The record is then looked up again, because the earlier pointer belongs to the cache
    // that was torn down.
    DBCache_Destroy();
    dbtest::ResetCaches();
    DBCache_Initialize();
    quest = g_questDBCache.GetRecord(50);
    ASSERT_NE(quest, nullptr);
    EXPECT_EQ(std::vector<int32_t>(quest->m_rewardItems, quest->m_rewardItems + 4), (std::vector<int32_t>{7, 9, 0, 0}));
    EXPECT_EQ(std::vector<int32_t>(quest->m_rewardItemCounts, quest->m_rewardItemCounts + 4),
              (std::vector<int32_t>{2, 3, 0, 0}));
    EXPECT_EQ(std::vector<int32_t>(quest->m_choiceItems, quest->m_choiceItems + 6),
              (std::vector<int32_t>{44, 0, 0, 0, 0, 0}));
    EXPECT_EQ(quest->m_choiceItemCounts[0], 6);
    EXPECT_STREQ(quest->m_title, "Title");
}

TEST_F(Records, ARefilledNpcTextHoldsOnlyTheNewTexts) {
    auto reply = [](const char* first, const char* second) {
        Body b = Body().U32(3);
        // The reply carries a full group for each option, used or not; only option 0 has a
        // probability and texts.
        for (uint32_t i = 0; i < NPCTEXT_OPTIONS; ++i) {
            b.F32(i == 0 ? 1.0f : 0.0f).Str(i == 0 ? first : "").Str(i == 0 ? second : "").I32(0).I32s(6, 0);
        }
        return b;
    };
    Deliver(382, reply("Hello", "Hello, lady"));
    Deliver(382, reply("Goodbye", ""));
    const NPCText* text = g_npcTextDBCache.GetRecord(3);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->m_text[0][0], "Goodbye");
    // An empty text is held as a null pointer, not as "", so readers must test for null. "Hello,
    // lady" from the first reply must not survive here.
    EXPECT_EQ(text->m_text[0][1], nullptr);
    EXPECT_FLOAT_EQ(text->m_probability[0], 1.0f);
}

TEST_F(Records, GuildRankNamesAndTabards) {
    Body reply = Body().U32(12).Str("Wardens");
    for (int i = 0; i < 10; ++i) {
        reply.Str("Rank " + std::to_string(i));
    }
    // The five numbers after the rank names are the tabard design, in the order
    // GuildGetGuildTabard returns them.
    Deliver(85, reply.I32(3).I32(16).I32(5).I32(16).I32(50));
    GuildStats_C* guild = g_guildInfoCache.GetRecord(12);
    ASSERT_NE(guild, nullptr);
    struct Case {
        int32_t rank;
        bool changed;
    } cases[] = {{-1, false}, {0, true}, {9, true}, {10, false}, {1000, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(guild->SetRankName(c.rank, std::string(80, 'n').c_str()), c.changed) << c.rank;
    }
    // The 80 characters are cut to 63, which leaves room for the terminator; an overlong name is
    // shortened, not refused.
    EXPECT_EQ(std::string(guild->m_rankNames[0]), std::string(63, 'n'));
    EXPECT_STREQ(guild->m_rankNames[8], "Rank 8");

    int32_t values[GUILD_TABARD_VALUES];
    EXPECT_TRUE(GuildGetGuildTabard(0, 12, nullptr, values));
    EXPECT_EQ(std::vector<int32_t>(values, values + 5), (std::vector<int32_t>{3, 16, 5, 16, 50}));
    guild->m_emblemStyle = -1;
    // An emblem style of -1 alone means no design. All five outputs become -1, although the record
    // still holds the other four numbers and the array was filled by the call before.
    EXPECT_FALSE(GuildGetGuildTabard(0, 12, nullptr, values));
    EXPECT_EQ(std::vector<int32_t>(values, values + 5), (std::vector<int32_t>{-1, -1, -1, -1, -1}));
    // A guild not yet known asks with the caller's callback.
    EXPECT_FALSE(GuildGetGuildTabard(
        5, 13, [](int32_t, const uint64_t&, void*, bool) {}, values));
    // One request in total: guild 12 was already held, so its two lookups sent nothing.
    ASSERT_EQ(dbtest::Sends().size(), 1u);
    EXPECT_EQ(dbtest::Sends()[0].id, 84u);
    EXPECT_EQ(dbtest::Sends()[0].body, Body().U32(13).Bytes());
}

TEST_F(Records, APetitionNeverWritesMoreStringsThanItHolds) {
    CGPetition petition{};
    petition.m_petitionID = 3;
    petition.m_numStrings = 40;
    CDataStore out;
    petition.Pack(out);
    out.Finalize();
    CGPetition back{};
    back.Unpack(out);
    EXPECT_TRUE(out.IsRead());
    EXPECT_EQ(back.m_numStrings, 10);
    petition.m_numStrings = -3;
    CDataStore none;
    petition.Pack(none);
    // A count of -3 is written as no strings. What remains is the id, the creator GUID, two empty
    // strings of one byte each, eight 32-bit numbers, a 16-bit one, two more 32-bit ones, the
    // count and a last number: 64 bytes.
    EXPECT_EQ(none.Size(), 4u + 8 + 1 + 1 + 32 + 2 + 8 + 4 + 4);
}

// The delay is in milliseconds: 2 to 4 damage averages 3, and over 2000 ms gives 1.5. A delay of
// zero or less yields 0 instead of a division by zero or a negative rate.
TEST_F(Records, DamagePerSecondWithoutADelayIsZero) {
    struct Case {
        int32_t min, max, delay;
        float dps;
    } cases[] = {{2, 4, 2000, 1.5f}, {2, 4, 0, 0.0f}, {2, 4, -100, 0.0f}, {10, 20, 1500, 10.0f}};
    for (const Case& c : cases) {
        ItemStats_C item;
        item.m_damageMin[0] = c.min;
        item.m_damageMax[0] = c.max;
        item.m_delay = c.delay;
        EXPECT_FLOAT_EQ(item.GetDamagePerSecond(), c.dps) << c.delay;
    }
}

// Replies read in wire order: an item's stats come as (type, value) pairs,
// a page keeps 1023 characters and an item text 1999, and a petition reply
// with a negative id answers its negation as not found.
TEST_F(Records, RepliesFillTheirFieldsInWireOrder) {
    Body item = Body().U32(7).I32(2).I32(1).Str("Blade").Str("").Str("").Str("").I32s(15, 0);
    // Types and values use separate ranges, so reading all types before all values would show up:
    // the last pair is type 10, value 109.
    for (int32_t i = 0; i < 10; ++i) {
        item.I32(i + 1).I32(100 + i);
    }
    for (int32_t i = 0; i < 5; ++i) {
        item.I32(10 + i).I32(20 + i).I32(i);
    }
    item.I32s(7 + 3, 0);
    // Each of the six columns has its own base, so a swapped field or shifted slot gives a wrong
    // number. Slot 2, for example, is 1002, 2, -2, 502, 62, 702.
    for (int32_t i = 0; i < 5; ++i) {
        item.I32(1000 + i).I32(i % 3).I32(-i).I32(500 + i).I32(60 + i).I32(700 + i);
    }
    item.I32(3).Str("").I32s(9, 0);
    EXPECT_EQ(Deliver(88, item), dbtest::Read::Exactly);
    const ItemStats_C* stats = g_itemDBCache.GetRecord(7);
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(stats->m_statType[0], 1);
    EXPECT_EQ(stats->m_statValue[0], 100);
    EXPECT_EQ(stats->m_statType[9], 10);
    EXPECT_EQ(stats->m_statValue[9], 109);
    // damage as (least, most, school) triples, spells as six values a slot
    EXPECT_EQ(stats->m_damageMin[0], 10);
    EXPECT_EQ(stats->m_damageMax[0], 20);
    EXPECT_EQ(stats->m_damageSchool[4], 4);
    EXPECT_EQ(stats->m_damageMax[4], 24);
    EXPECT_EQ(stats->m_spellID[1], 1001);
    EXPECT_EQ(stats->m_spellTrigger[2], 2);
    EXPECT_EQ(stats->m_spellCharges[3], -3);
    EXPECT_EQ(stats->m_spellCooldown[1], 501);
    EXPECT_EQ(stats->m_spellCategory[2], 62);
    EXPECT_EQ(stats->m_spellCategoryCooldown[4], 704);
    EXPECT_EQ(stats->m_bonding, 3);

    // The longest text that fits with its terminator. The next page number behind it shows that
    // reading stopped at the right byte.
    EXPECT_EQ(Deliver(91, Body().U32(4).Str(std::string(1023, 'p')).I32(9)), dbtest::Read::Exactly);
    const PageTextCache_C* page = g_pageTextCache.GetRecord(4);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(std::string(page->m_text), std::string(1023, 'p'));
    EXPECT_EQ(page->m_nextPage, 9);
    EXPECT_EQ(Deliver(578, Body().U32(5).Str(std::string(1999, 'i'))), dbtest::Read::Exactly);
    const ItemTextCache_C* text = g_itemTextDBCache.GetRecord(5);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text->m_text), std::string(1999, 'i'));

    // Static so that the lambda can reach it without a capture, which a plain function pointer
    // callback does not allow. It outlives the test body, hence the clear.
    static std::vector<std::pair<int32_t, bool>> s_answers;
    s_answers.clear();
    auto answer = [](int32_t id, const uint64_t&, void*, bool found) { s_answers.push_back({id, found}); };
    EXPECT_EQ(g_petitionCache.GetRecord(6, 0x10, answer, nullptr), nullptr);
    // The id -6 answers the request for 6: the callback gets the positive id, once, with found
    // false, and the request is no longer pending.
    Deliver(453, Body().I32(-6).U64(0).Str("").Str("").I32s(8, 0).I16(0).I32s(2, 0).I32(0).U32(0));
    EXPECT_EQ(s_answers, (std::vector<std::pair<int32_t, bool>>{{6, false}}));
    EXPECT_FALSE(g_petitionCache.IsPending(6));
}

}  // namespace
