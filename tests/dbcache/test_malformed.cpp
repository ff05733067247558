// Replies that are cut short, overlong, out of range or otherwise wrong:
// nothing crashes, a waiting caller hears "not found" instead of waiting for
// ever, no such record is stored as valid (a guild or quest whose name or
// title was read is kept with the rest empty), and none reaches a cache file.

#include <functional>
#include <string>
#include <vector>

#include "DBCacheTestUtil.h"

namespace {

using dbtest::Body;

int s_found = 0;
int s_notFound = 0;

void Count(int32_t, const uint64_t&, void*, bool found) { ++(found ? s_found : s_notFound); }

std::string Chars(size_t n) { return std::string(n, 'x'); }

// The fields of an item after its names: all zero, no description.
Body& ItemTail(Body& b) { return b.I32s(15 + 20 + 15 + 7 + 3 + 30 + 1, 0).Str("").I32s(9, 0); }

Body Guild(uint32_t id, const std::string& name, const std::string& rank3) {
    Body b = Body().U32(id).Str(name);
    for (int i = 0; i < 10; ++i) {
        b.Str(i == 3 ? rank3 : "Rank");
    }
    return b.I32s(5, 1);
}

Body Quest(int32_t id, const std::string& title, const std::string& text1, int32_t objectives = 0) {
    return Body()
        .I32(id)
        .I32s(13, 0)
        .I32s(20, 0)
        .I32(0)
        .F32(0)
        .F32(0)
        .I32(0)
        .Str(title)
        .Str(text1)
        .Str("")
        .Str("Event")
        .I32s(16, objectives)
        .Str("")
        .Str("")
        .Str("")
        .Str("");
}

// An NPC text reply whose option 0 says `text`; the other options are empty.
Body NpcText(uint32_t id, const std::string& text) {
    Body b = Body().U32(id).F32(1).Str(text).Str("").I32s(7, 0);
    for (int option = 1; option < 8; ++option) {
        b.F32(0).Str("").Str("").I32s(7, 0);
    }
    return b;
}

Body Petition(int32_t id, int32_t count, int32_t strings) {
    Body b = Body().I32(id).U64(7).Str("Charter").Str("Sign here").I32s(8, 0).I16(0).I32s(2, 0).I32(count);
    for (int32_t i = 0; i < strings; ++i) {
        b.Str("s" + std::to_string(i));
    }
    return b.U32(0);
}

struct Case {
    const char* what;
    uint32_t msgId;
    std::function<void()> ask;  // the request waiting for the reply
    Body reply;
    std::function<bool()> stored;  // whether a valid record is there now
    bool accepted;                 // the reply is good enough to keep
};

using Malformed = dbtest::CacheFixture;

// Whether any cache still waits for a reply about id 7.
bool AnyWaitsFor7() {
    return g_creatureDBCache.IsPending(7) || g_gameObjectDBCache.IsPending(7) || g_itemDBCache.IsPending(7) ||
           g_npcTextDBCache.IsPending(7) || g_nameDBCache.IsPending(7) || g_guildInfoCache.IsPending(7) ||
           g_questDBCache.IsPending(7) || g_pageTextCache.IsPending(7) || g_petNameCache.IsPending(7) ||
           g_petitionCache.IsPending(7) || g_itemTextDBCache.IsPending(7);
}

TEST_F(Malformed, NothingCrashesAndNothingCorruptIsKept) {
    auto creature = [] { g_creatureDBCache.GetRecord(7, 1, Count, nullptr); };
    auto item = [] { g_itemDBCache.GetRecord(7, 1, Count, nullptr); };
    auto name = [] { g_nameDBCache.GetRecord(7, 1, Count, nullptr); };
    auto guild = [] { g_guildInfoCache.GetRecord(7, 1, Count, nullptr); };
    auto quest = [] { g_questDBCache.GetRecord(7, 1, Count, nullptr); };
    auto petition = [] { g_petitionCache.GetRecord(7, 1, Count, nullptr); };
    auto hasCreature = [] { return g_creatureDBCache.GetRecord(7) != nullptr; };
    auto hasItem = [] { return g_itemDBCache.GetRecord(7) != nullptr; };
    auto hasName = [] { return g_nameDBCache.GetRecord(7) != nullptr; };
    auto hasGuild = [] { return g_guildInfoCache.GetRecord(7) != nullptr; };
    auto hasPetition = [] { return g_petitionCache.GetRecord(7) != nullptr; };
    Body item7 = Body().U32(7).I32(0).I32(0).Str("Sword").Str("").Str("").Str("");
    ItemTail(item7);
    Body twoItems = Body().U8(2);
    twoItems.Raw(std::string(item7.Bytes().begin(), item7.Bytes().end())).U32(8).I32(1);
    Body countTooLarge = Body().U8(200);
    countTooLarge.Raw(std::string(item7.Bytes().begin(), item7.Bytes().end()));

    std::vector<Case> cases = {
        {"creature: an id and nothing else", 97, creature, Body().U32(7), hasCreature, false},
        {"creature: a name without its end", 97, creature, Body().U32(7).Raw(Chars(300)), hasCreature, false},
        {"creature: a name of 256 characters", 97, creature,
         Body().U32(7).Str(Chars(256)).Str("").Str("").Str("").Str("").U32(0).I32s(5, 0), hasCreature, false},
        {"creature: cut inside the numbers", 97, creature,
         Body().U32(7).Str("Wolf").Str("").Str("").Str("").Str("").U32(0).I32(1), hasCreature, false},
        {"creature: id 0 would end the file", 97, [] {},
         Body().U32(0).Str("Zero").Str("").Str("").Str("").Str("").U32(0).I32s(5, 0),
         [] { return g_creatureDBCache.Count() != 0; }, false},
        {"game object: cut inside the values", 95, [] { g_gameObjectDBCache.GetRecord(7, 1, Count, nullptr); },
         Body().U32(7).I32(1).I32(2).Str("Door").Str("").Str("").Str("").I32s(4, 0),
         [] { return g_gameObjectDBCache.GetRecord(7) != nullptr; }, false},
        {"game object: a name of 256 characters", 95, [] { g_gameObjectDBCache.GetRecord(7, 1, Count, nullptr); },
         Body().U32(7).I32(1).I32(2).Str(Chars(256)).Str("").Str("").Str("").I32s(10, 0),
         [] { return g_gameObjectDBCache.GetRecord(7) != nullptr; }, false},
        {"item: a name of 256 characters", 88, item,
         ItemTail(Body().U32(7).I32(0).I32(0).Str(Chars(256)).Str("").Str("").Str("")), hasItem, false},
        {"item: a description of 128 characters", 88, item,
         Body()
             .U32(7)
             .I32(0)
             .I32(0)
             .Str("Sword")
             .Str("")
             .Str("")
             .Str("")
             .I32s(15 + 20 + 15 + 7 + 3 + 30 + 1, 0)
             .Str(Chars(128))
             .I32s(9, 0),
         hasItem, false},
        {"items: no count at all", 89, [] {}, Body(), hasItem, false},
        {"items: count 2, the second group cut short", 89,
         [] {
             g_itemDBCache.GetRecord(7, 1, Count, nullptr);
             g_itemDBCache.GetRecord(8, 1, Count, nullptr);
         },
         twoItems, [] { return g_itemDBCache.GetRecord(7) != nullptr && g_itemDBCache.GetRecord(8) == nullptr; }, true},
        {"items: count 200 with one group", 89, item, countTooLarge, hasItem, true},
        {"NPC text: a text of 1024 characters", 382, [] { g_npcTextDBCache.GetRecord(7, 1, Count, nullptr); },
         Body().U32(7).F32(1).Str(Chars(1024)), [] { return g_npcTextDBCache.GetRecord(7) != nullptr; }, false},
        {"NPC text: a whole reply with a text of 1024 characters", 382,
         [] { g_npcTextDBCache.GetRecord(7, 1, Count, nullptr); }, NpcText(7, Chars(1024)),
         [] { return g_npcTextDBCache.GetRecord(7) != nullptr; }, false},
        {"page: 1024 characters without an end", 91, [] { g_pageTextCache.GetRecord(7, 1, Count, nullptr); },
         Body().U32(7).Raw(Chars(1024)).I32(0), [] { return g_pageTextCache.GetRecord(7) != nullptr; }, false},
        {"item text: 2000 characters without an end", 578, [] { g_itemTextDBCache.GetRecord(7, 1, Count, nullptr); },
         Body().U32(7).Raw(Chars(2000)), [] { return g_itemTextDBCache.GetRecord(7) != nullptr; }, false},
        // A name cut after its sex is kept with class 0; cut before its
        // race it has race 0, which no portrait shows.
        {"name: cut before the class", 81, name, Body().U64(7).Str("Maerith").U32(1).U32(1),
         [] {
             const NameCache* n = g_nameDBCache.GetRecord(7);
             return n != nullptr && std::string(n->m_name) == "Maerith" && n->m_race == 1 && n->m_sex == 1 &&
                    n->m_class == 0;
         },
         true},
        {"name: cut before the race", 81, name, Body().U64(7).Str("Maerith"), hasName, false},
        {"name: race 0", 81, name, Body().U64(7).Str("Maerith").U32(0).U32(1).U32(1), hasName, false},
        {"name: sex 3", 81, name, Body().U64(7).Str("Maerith").U32(1).U32(3).U32(1), hasName, false},
        {"name: 48 characters", 81, name, Body().U64(7).Str(Chars(48)).U32(1).U32(1).U32(1), hasName, false},
        // Once a guild's name is read the guild is kept: an overlong rank
        // name empties it and every later one.
        {"guild: a rank name of 64 characters", 85, guild, Guild(7, "Wardens", Chars(64)),
         [] {
             const GuildStats_C* g = g_guildInfoCache.GetRecord(7);
             bool later = g != nullptr;
             for (uint32_t rank = 3; later && rank < GUILD_NUM_RANKS; ++rank) {
                 later = g->m_rankNames[rank][0] == '\0';
             }
             return later && std::string(g->m_name) == "Wardens" && std::string(g->m_rankNames[2]) == "Rank";
         },
         true},
        {"guild: a name of 96 characters", 85, guild, Guild(7, Chars(96), "Rank"), hasGuild, false},
        {"guild: cut before the ranks", 85, guild, Body().U32(7).Str("Wardens"),
         [] {
             const GuildStats_C* g = g_guildInfoCache.GetRecord(7);
             // no tabard design was read: the guild shows none
             return g != nullptr && g->m_rankNames[0][0] == '\0' && g->m_emblemStyle == -1 &&
                    g->m_backgroundColor == -1;
         },
         true},
        // Once a quest's title is read the quest is kept: an overlong text
        // empties it and every later one, later numbers keep their first values.
        {"quest: a first text of 2048 characters", 93, quest, Quest(7, "Title", Chars(2048), 4),
         [] {
             const QuestCache* q = g_questDBCache.GetRecord(7);
             return q != nullptr && std::string(q->m_title) == "Title" && q->m_longText1[0] == '\0' &&
                    q->m_eventText[0] == '\0' && q->m_objectiveTargets[0] == 0 && q->m_requiredItemCounts[3] == 0;
         },
         true},
        {"quest: cut after the title", 93, quest,
         Body().I32(7).I32s(13, 0).I32s(20, 0).I32(0).F32(0).F32(0).I32(0).Str("Title"),
         [] {
             const QuestCache* q = g_questDBCache.GetRecord(7);
             return q != nullptr && std::string(q->m_title) == "Title" && q->m_objectiveTargets[0] == 0;
         },
         true},
        // Once a pet's name is read the pet is kept: a missing timestamp is 0.
        {"pet name: no timestamp", 83, [] { g_petNameCache.GetRecord(7, 1, Count, nullptr); },
         Body().U32(7).Str("Fang"),
         [] {
             const PetNameCache* p = g_petNameCache.GetRecord(7);
             return p != nullptr && std::string(p->m_name) == "Fang" && p->m_timestamp == 0;
         },
         true},
        {"pet name: cut inside the timestamp", 83, [] { g_petNameCache.GetRecord(7, 1, Count, nullptr); },
         Body().U32(7).Str("Fang").U8(9).U8(9),
         [] {
             const PetNameCache* p = g_petNameCache.GetRecord(7);
             return p != nullptr && std::string(p->m_name) == "Fang" && p->m_timestamp == 0;
         },
         true},
        // A petition cut short is kept with what was read.
        {"petition: count 1000 with two strings", 453, petition, Petition(7, 1000, 2),
         [] {
             const CGPetition* p = g_petitionCache.GetRecord(7);
             return p != nullptr && std::string(p->m_title) == "Charter" && p->m_numStrings == 10 &&
                    std::string(p->m_strings[1]) == "s1" && p->m_strings[2][0] == '\0' && p->m_vendorValue == 0;
         },
         true},
        {"petition: cut after its id", 453, petition, Body().I32(7),
         [] {
             const CGPetition* p = g_petitionCache.GetRecord(7);
             return p != nullptr && p->m_title[0] == '\0' && p->m_creatorGUID == 0;
         },
         true},
        {"petition: count 12 with twelve strings", 453, petition, Petition(7, 12, 12),
         [] { return g_petitionCache.GetRecord(7) != nullptr && g_petitionCache.GetRecord(7)->m_numStrings == 10; },
         true},
        {"petition: a negative count", 453, petition, Petition(7, -5, 0),
         [] { return g_petitionCache.GetRecord(7) != nullptr && g_petitionCache.GetRecord(7)->m_numStrings == 0; },
         true},
        {"petition: the smallest id", 453, petition, Petition(INT32_MIN, 0, 0), hasPetition, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dbtest::ResetCaches();
        s_found = s_notFound = 0;
        c.ask();
        bool waited = AnyWaitsFor7();
        dbtest::Deliver(c.msgId, c.reply);
        EXPECT_EQ(c.stored(), c.accepted);
        if (!c.accepted) {
            // Nobody is left waiting on a reply that will not come: the
            // waiting caller hears "not found", once.
            EXPECT_EQ(s_found, 0);
            EXPECT_EQ(s_notFound, waited && !AnyWaitsFor7() ? 1 : 0);
            EXPECT_FALSE(g_creatureDBCache.IsPending(7) || g_itemDBCache.IsPending(7) ||
                         g_guildInfoCache.IsPending(7) || g_questDBCache.IsPending(7));
        }
        if (c.msgId == 453 && std::string(c.what) == "petition: the smallest id") {
            EXPECT_TRUE(g_petitionCache.IsPending(7));  // not an answer for petition 7
            continue;
        }
        DBCache_Destroy();
        if (c.accepted) {
            continue;
        }
        for (const char* file : {"ZDB/creaturecache.zdb", "ZDB/npccache.zdb", "ZDB/pagetextcache.zdb",
                                 "ZDB/itemtextcaxhe.zdb", "ZDB/questcache.zdb", "ZDB/gameobjectcache.zdb"}) {
            EXPECT_EQ(ReadFile(file).size(), 24u) << file;  // header and end marker only
        }
    }
}

// A refill of a valid record by a reply cut short leaves the record as it
// was.
TEST_F(Malformed, ACutReplyLeavesAValidRecordAlone) {
    Body good = Body().U32(9).Str("Old page").I32(10);
    dbtest::Deliver(91, good);
    dbtest::Deliver(91, Body().U32(9).Str("New page"));
    ASSERT_NE(g_pageTextCache.GetRecord(9), nullptr);
    EXPECT_STREQ(g_pageTextCache.GetRecord(9)->m_text, "Old page");
    EXPECT_EQ(g_pageTextCache.GetRecord(9)->m_nextPage, 10);
}

}  // namespace
