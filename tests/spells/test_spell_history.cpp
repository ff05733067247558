// The spell histories on a millisecond clock that starts just below its
// wrap: held cooldowns and their release, the shared cast cooldown of a
// group, category cooldowns that count for every spell, the garbage
// collection (which does not look at the shared cooldown), the server's list
// of cooldowns already running, and the removal by the clear event.

#include <gtest/gtest.h>

#include "base/ObjectHeap.h"
#include "base/os/Time.h"
#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "spells/Spells.h"
#include "tools/dbc/DBCImage.h"

#include "SpellRows.h"

namespace {

enum : int32_t { kHeld = 1, kGrouped = 2, kSameGroup = 3, kCategory = 4, kOther = 5 };
constexpr int32_t kGroup = 133, kSharedCategory = 9, kHeldCategory = 21;

uint64_t s_micros = 0;
uint64_t Clock() { return s_micros; }
// The millisecond clock reads `ms` (any 32-bit value).
void SetNow(uint32_t ms) { s_micros = uint64_t(ms) * 1000; }

class SpellHistoryTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ObjectAllocInitialize();
        std::vector<SpellRec> spells = SpellRows(5);
        spells[0].m_Category = kHeldCategory;
        spells[1].m_StartRecoveryCategory = kGroup;
        spells[2].m_StartRecoveryCategory = kGroup;
        spells[3].m_Category = kSharedCategory;
        spells[4].m_RecoveryTime = 10000;
        spells[4].m_ModifierMask = 1u << 2;
        std::string error;
        DBCReloadTable(g_spellDB, spells, &error);
        SpellCategoryRec shared{};
        shared.m_ID = kSharedCategory;
        shared.m_Flags = 0x2;
        DBCReloadTable(g_spellCategoryDB, {shared}, &error);
    }
    void SetUp() override {
        OsTimeSetMonotonicSource(Clock);
        SetNow(0xFFFFFC00u);  // 1024 ms before the wrap
        m_t0 = OsGetAsyncTimeMsPrecise();
    }
    void TearDown() override {
        Spell_C_ClearCooldowns();
        OsTimeSetMonotonicSource(nullptr);
    }
    void Advance(uint32_t ms) { SetNow(m_t0 + ms); }

    struct Shown {
        bool running;
        uint32_t duration, start;
        int enabled;
    };
    static Shown Query(int32_t spell) {
        Shown s{false, 0, 0, -1};
        s.running = Spell_C_GetSpellCooldown(spell, SPELL_HISTORY_PLAYER, &s.duration, &s.start, &s.enabled);
        return s;
    }
    SpellHistory& History() { return Spell_C_History(SPELL_HISTORY_PLAYER); }
    uint32_t m_t0 = 0;
};

TEST_F(SpellHistoryTest, AHeldCooldownRunsFromTheServersEvent) {
    ASSERT_GT(m_t0, 0xFFFF0000u);
    History().AddHistory(kHeld, 0, m_t0, 10000, 0, m_t0, 0, true, 0, 0);
    Shown s = Query(kHeld);
    EXPECT_TRUE(s.running);
    EXPECT_EQ(s.duration, 1u);
    EXPECT_EQ(s.start, m_t0);
    EXPECT_EQ(s.enabled, 0);
    EXPECT_TRUE(History().IsOnHold(kHeld, 0));
    // A collection long after keeps a held entry.
    Advance(500000);
    History().GarbageCollect(OsGetAsyncTimeMsPrecise());
    EXPECT_EQ(History().ActiveCount(), 1u);

    const uint32_t t = OsGetAsyncTimeMsPrecise();
    History().RemoveHold(kHeld, t, false);
    s = Query(kHeld);
    EXPECT_TRUE(s.running);
    EXPECT_EQ(s.duration, 10000u);
    EXPECT_EQ(s.start, t);
    EXPECT_EQ(s.enabled, 1);
    EXPECT_FALSE(History().IsOnHold(kHeld, 0));
    Advance(500000 + 10001);
    EXPECT_FALSE(Query(kHeld).running);

    // Held, its end counts from a moment past now: it outranks a cooldown
    // of the same length that starts now, even one added after it.
    Spell_C_ClearCooldowns();
    const uint32_t now = OsGetAsyncTimeMsPrecise();
    History().AddHistory(kHeld, 0, now, 10000, 0, now, 0, true, 0, 0);
    History().AddHistory(kHeld, 0, now, 10000, 0, now, 0, false, 0, 0);
    EXPECT_EQ(Query(kHeld).duration, 1u);
    // A held category cooldown runs from the event too.
    Spell_C_ClearCooldowns();
    History().AddHistory(kHeld, 0, now, 0, kHeldCategory, now, 5000, true, 0, 0);
    Advance(500000 + 10001 + 300);
    const uint32_t later = OsGetAsyncTimeMsPrecise();
    History().RemoveHold(kHeld, later, false);
    s = Query(kHeld);
    EXPECT_EQ(s.duration, 5000u);
    EXPECT_EQ(s.start, later);
}

TEST_F(SpellHistoryTest, TheSharedCastCooldownRunsAcrossTheWrap) {
    // Sent just below the wrap: the 1500 ms run past it.
    History().AddHistory(kGrouped, 0, m_t0, 0, 0, m_t0, 0, false, kGroup, 1500);
    Shown s = Query(kSameGroup);
    EXPECT_TRUE(s.running);
    EXPECT_EQ(s.duration, 1500u);
    EXPECT_EQ(s.start, m_t0);
    EXPECT_FALSE(Query(kOther).running);
    Advance(1200);  // past the wrap, the shared cooldown still running
    EXPECT_TRUE(Query(kSameGroup).running);
    Advance(1500);
    EXPECT_FALSE(Query(kSameGroup).running);
}

// A collection past the wrap keeps an entry only while it is held or its
// spell or category cooldown runs; a running shared cast cooldown alone
// does not keep it.
TEST_F(SpellHistoryTest, ACollectionLooksAtHoldSpellAndCategoryButNotTheSharedCooldown) {
    struct Case {
        const char* what;
        uint32_t duration, categoryDuration, shared;
        bool hold, kept;
    };
    const Case cases[] = {
        {"only the shared cooldown runs", 0, 0, 1500, false, false},
        {"the spell cooldown runs", 2000, 0, 1500, false, true},
        {"the spell cooldown has run out", 1000, 0, 1500, false, false},
        {"the category cooldown runs", 0, 3000, 1500, false, true},
        {"the category cooldown has run out", 0, 1200, 1500, false, false},
        {"held", 0, 0, 1500, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Spell_C_ClearCooldowns();
        History().AddHistory(kGrouped, 0, m_t0, c.duration, 0, m_t0, c.categoryDuration, c.hold, kGroup, c.shared);
        Advance(1200);
        EXPECT_TRUE(Query(kSameGroup).running);
        History().GarbageCollect(OsGetAsyncTimeMsPrecise());
        EXPECT_EQ(History().ActiveCount(), c.kept ? 1u : 0u);
        EXPECT_EQ(Query(kGrouped).running, c.kept);
    }
}

TEST_F(SpellHistoryTest, CategoriesLaterEntriesAndTheClearEvent) {
    // A category with flag 0x2 counts for every spell of the history.
    History().AddHistory(kCategory, 0, m_t0, 0, kSharedCategory, m_t0, 3000, false, 0, 0);
    Shown s = Query(kOther);
    EXPECT_TRUE(s.running);
    EXPECT_EQ(s.duration, 3000u);
    // Equal ends: the later entry gives the outputs.
    History().AddHistory(kOther, 0, m_t0 + 1000, 2000, 0, 0, 0, false, 0, 0);
    s = Query(kOther);
    EXPECT_EQ(s.duration, 2000u);
    EXPECT_EQ(s.start, m_t0 + 1000);
    // The clear event removes every entry of the spell, held or not; the
    // start event touches held ones only.
    History().AddHistory(kOther, 0, m_t0, 0, 0, 0, 0, true, 0, 0);
    History().RemoveHold(kOther, m_t0, true);
    EXPECT_EQ(History().ActiveCount(), 1u);
    // The list of running cooldowns at login: 8000 left of 10000, and a
    // left time longer than the recovery.
    Spell_C_ClearCooldowns();
    Spell_C_SetCooldownLeft(kOther, 0, 0, 8000, 0, false, SPELL_HISTORY_PLAYER);
    s = Query(kOther);
    EXPECT_EQ(s.duration, 10000u);
    EXPECT_EQ(s.start, m_t0 - 2000);
    Spell_C_ClearCooldowns();
    Spell_C_SetCooldownLeft(kOther, 0, 0, 12000, 0, false, SPELL_HISTORY_PLAYER);
    s = Query(kOther);
    EXPECT_EQ(s.duration, 12000u);
    EXPECT_EQ(s.start, m_t0);
    Spell_C_SetCooldownLeft(999, 0, 0, 8000, 0, false, SPELL_HISTORY_PLAYER);
    EXPECT_EQ(History().ActiveCount(), 1u);
}

// The login list's cooldowns of the player take the cooldown modifier; the
// pet's do not.
TEST_F(SpellHistoryTest, TheLoginListModifiesThePlayersCooldownsOnly) {
    Spell_C_SetSpellModifier(false, 2, SPELLMOD_COOLDOWN, 1000);
    Spell_C_SetCooldownLeft(kOther, 0, 0, 8000, 0, false, SPELL_HISTORY_PLAYER);
    Spell_C_SetCooldownLeft(kOther, 0, 0, 8000, 0, false, SPELL_HISTORY_PET);
    Spell_C_ClearSpellModifiers();
    uint32_t duration = 0, start = 0;
    int enabled = 0;
    ASSERT_TRUE(Spell_C_GetSpellCooldown(kOther, SPELL_HISTORY_PLAYER, &duration, &start, &enabled));
    EXPECT_EQ(duration, 11000u);
    EXPECT_EQ(start, m_t0 - 3000);
    ASSERT_TRUE(Spell_C_GetSpellCooldown(kOther, SPELL_HISTORY_PET, &duration, &start, &enabled));
    EXPECT_EQ(duration, 10000u);
    Spell_C_ClearCooldowns(SPELL_HISTORY_PET);
}

// An item's own positive category for a spell replaces the spell's when
// the spell is asked as cast from that item (the later slot winning).
TEST_F(SpellHistoryTest, AnItemsCategoryForItsSpellCounts) {
    constexpr int32_t kFlask = 8801, kFlaskCategory = 31;
    ItemStats_C flask{};
    flask.m_spellID[0] = kOther;
    flask.m_spellCategory[0] = 5;
    flask.m_spellID[2] = kOther;
    flask.m_spellCategory[2] = kFlaskCategory;
    flask.m_spellID[3] = kOther;
    flask.m_spellCategory[3] = -1;  // not positive: no say
    g_itemDBCache.AddItem(std::move(flask), kFlask);
    History().AddHistory(kHeld, 0, m_t0, 0, kFlaskCategory, m_t0, 4000, false, 0, 0);
    uint32_t duration = 0, start = 0;
    int enabled = 0;
    EXPECT_TRUE(History().GetCooldown(kOther, kFlask, &duration, &start, &enabled));
    EXPECT_EQ(duration, 4000u);
    EXPECT_FALSE(History().GetCooldown(kOther, 0, &duration, &start, &enabled));
    g_itemDBCache.Clear();
}

}  // namespace
