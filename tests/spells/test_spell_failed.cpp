// Failure reports and cancels without a world: the reason keys, the error
// each reason shows, the pet's own texts, names completed only through the
// checked formatter (a text that scripts define is never a format), the
// shared cast cooldown undone by every reason but "not ready", and the
// cancels that send nothing for an unknown spell or no auto-repeat.

#include <gtest/gtest.h>

#include <cstdarg>
#include <map>
#include <string>

#include "base/ObjectHeap.h"
#include "base/os/Time.h"
#include "db/ClientDB.h"
#include "spells/Spells.h"
#include "tools/dbc/DBCImage.h"

#include "SpellReports.h"
#include "SpellRows.h"

namespace {

enum : int32_t {
    kPlain = 1,
    kFood = 2,
    kPotion = 3,
    kAbility = 4,
    kPet = 5,
    kItemTarget = 6,
    kFar = 7,
    kPotion9 = 8,
    kFood10 = 9,
    kPetSummon = 10,
};

std::vector<std::string> s_lines;
std::map<std::string, std::string> s_texts;

class SpellFailures : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ObjectAllocInitialize();
        std::vector<SpellRec> spells = SpellRows(10);
        spells[7].m_Category = 9;
        spells[8].m_Category = 10;
        spells[9].m_Effect[0] = 36;
        spells[9].m_ImplicitTargetA[0] = 5;
        spells[1].m_Category = 11;
        spells[2].m_Category = 4;
        spells[3].m_Attributes = 0x10;
        spells[4].m_Effect[0] = 57;
        spells[5].m_Targets = 0x10;
        std::string error;
        DBCReloadTable(g_spellDB, spells, &error);
        ItemSubClassMaskRec blades{};
        blades.m_classID = 2;
        blades.m_SubClassMask = 0x3;
        static const char* const kBlades = "Blades %s%n";
        for (const char*& text : blades.m_Name.m_text) {
            text = kBlades;
        }
        DBCReloadTable(g_itemSubClassMaskDB, {blades}, &error);
    }
    void SetUp() override {
        s_lines.clear();
        s_texts.clear();
        spellreports::Record(&s_lines, &s_texts);
    }
    void TearDown() override {
        GameUISetImports(nullptr);
        Spell_C_ClearCooldowns();
    }
    static std::vector<std::string> Report(int32_t spell, uint8_t reason, int32_t a = -1, int32_t b = -1) {
        s_lines.clear();
        Spell_C_SpellFailed(spell, reason, a, b);
        return s_lines;
    }
};

using Lines = std::vector<std::string>;

TEST_F(SpellFailures, EachReasonShowsItsError) {
    EXPECT_STREQ(GetStringReason(0), "SPELL_FAILED_AFFECTING_COMBAT");
    EXPECT_STREQ(GetStringReason(71), "SPELL_FAILED_OUT_OF_RANGE");
    EXPECT_STREQ(GetStringReason(105), "SPELL_FAILED_WRONG_PET_FOOD");
    EXPECT_STREQ(GetStringReason(106), "SPELL_FAILED_UNKNOWN");
    EXPECT_STREQ(GetStringReason(255), "SPELL_FAILED_UNKNOWN");

    struct Case {
        const char* what;
        int32_t spell;
        uint8_t reason;
        Lines lines;
    };
    const Case cases[] = {
        {"not ready: a spell", kPlain, 46, {"event 359", "error 42 SPELL_FAILED_NOT_READY", "event 309"}},
        {"not ready: food", kFood, 46, {"event 359", "error 41 SPELL_FAILED_NOT_READY", "event 309"}},
        {"not ready: a potion", kPotion, 46, {"event 359", "error 40 SPELL_FAILED_NOT_READY", "event 309"}},
        {"not ready: an ability", kAbility, 46, {"event 359", "error 43 SPELL_FAILED_NOT_READY", "event 309"}},
        {"not ready: a potion of category 9",
         kPotion9,
         46,
         {"event 359", "error 40 SPELL_FAILED_NOT_READY", "event 309"}},
        {"not ready: food of category 10", kFood10, 46, {"event 359", "error 41 SPELL_FAILED_NOT_READY", "event 309"}},
        {"an item not ready", kPlain, 29, {"event 359", "error 39 SPELL_FAILED_ITEM_NOT_READY", "event 309"}},
        {"not hungry", kPlain, 23, {"event 359", "error 159 SPELL_FAILED_HUNGER_SATIATED", "event 309"}},
        {"not thirsty", kPlain, 97, {"event 359", "error 164 SPELL_FAILED_THIRST_SATIATED", "event 309"}},
        {"no ammunition", kPlain, 36, {"event 359", "error 296 SPELL_FAILED_NEED_AMMO", "event 309"}},
        {"a sheathed weapon", kPlain, 51, {"event 359", "error 309 SPELL_FAILED_NOT_UNSHEATHED", "event 309"}},
        {"a bad target of another spell", kPlain, 7, {"event 359", "error 38 SPELL_FAILED_BAD_TARGETS", "event 309"}},
        {"interrupted in combat", kPlain, 25, {"event 359", "error 38 SPELL_FAILED_INTERRUPTED_COMBAT", "event 310"}},
        {"interrupted", kPlain, 24, {"event 359", "error 38 SPELL_FAILED_INTERRUPTED", "event 310"}},
        {"a bad target of an item spell",
         kItemTarget,
         7,
         {"event 359", "error 305 SPELL_FAILED_BAD_TARGETS", "event 309"}},
        {"out of range", kFar, 71, {"event 359", "error 294 SPELL_FAILED_OUT_OF_RANGE", "event 309"}},
        {"in progress fires no event", kPlain, 77, {"event 359", "error 38 SPELL_FAILED_SPELL_IN_PROGRESS"}},
        {"not reported", kPlain, 16, {"event 359"}},
        {"a spell without a record", 999, 46, {"event 359", "error 38 SPELL_FAILED_NOT_READY", "event 309"}},
        {"no power shows the power's error", kPlain, 61, {"event 359", "error 276"}},
        {"a shapeshift reason without forms shows nothing", kPlain, 68, {"event 359"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Report(c.spell, c.reason), c.lines) << c.what;
    }
    // The pet's own text when the interface has one, else the plain one.
    EXPECT_EQ(Report(kPet, 71), (Lines{"event 359", "error 294 SPELL_FAILED_OUT_OF_RANGE_PET", "event 309"}));
    s_texts["SPELL_FAILED_OUT_OF_RANGE_PET"] = "";
    EXPECT_EQ(Report(kPet, 71), (Lines{"event 359", "error 294 SPELL_FAILED_OUT_OF_RANGE", "event 309"}));
    // A summoning at the pet is a pet spell too.
    s_texts.erase("SPELL_FAILED_OUT_OF_RANGE_PET");
    EXPECT_EQ(Report(kPetSummon, 71), (Lines{"event 359", "error 294 SPELL_FAILED_OUT_OF_RANGE_PET", "event 309"}));
}

TEST_F(SpellFailures, ScriptTextsAreNeverFormats) {
    // The reason's text takes the name; conversions it may not have write nothing.
    s_texts["SPELL_FAILED_EQUIPPED_ITEM_CLASS"] = "Needs %s %d %n %s";
    EXPECT_EQ(Report(kPlain, 18, 2, 0x3), (Lines{"event 359", "error 206 Needs Blades %s%n  %s"}));
    // A plain text with conversions is shown as it stands.
    s_texts["SPELL_FAILED_ERROR"] = "%s%s%s%n";
    EXPECT_EQ(Report(kPlain, 19), (Lines{"event 359", "error 38 %s%s%s%n", "event 309"}));
    // The late item name of a reagent report, with no name cached yet.
    s_texts["SPELL_FAILED_REAGENTS"] = "Missing %s %x";
    s_lines.clear();
    SpellMissingItemCallback(4242, 0, reinterpret_cast<void*>(uintptr_t(73)), true);
    EXPECT_EQ(s_lines, (Lines{"error 204 Missing UNKNOWN "}));
}

// Every name completed into a failure text is the current language's.
TEST_F(SpellFailures, CompletedNamesAreInTheCurrentLanguage) {
    std::string error;
    ItemSubClassMaskRec maces{};
    maces.m_classID = 4;
    maces.m_SubClassMask = 0x5;
    LocNames(maces.m_Name, "Maces");
    DBCReloadTable(g_itemSubClassMaskDB, {maces}, &error);
    ItemSubClassRec pellets{};
    pellets.m_classID = 6;
    pellets.m_subClassID = 2;
    LocNames(pellets.m_DisplayName, "Pellets");
    DBCReloadTable(g_itemSubClassDB, {pellets}, &error);
    SpellShapeshiftFormRec bear{};
    bear.m_ID = 1;
    LocNames(bear.m_Name, "Bear");
    DBCReloadTable(g_spellShapeshiftFormDB, {bear}, &error);
    SpellFocusObjectRec anvil{};
    anvil.m_ID = 8;
    LocNames(anvil.m_Name, "Anvil");
    DBCReloadTable(g_spellFocusObjectDB, {anvil}, &error);
    std::vector<SpellRec> spells = SpellRows(7);
    spells[0].m_ShapeshiftMask = 0x1;
    DBCReloadTable(g_spellDB, spells, &error);
    CURRENT_LANGUAGE = kTestLanguage;

    struct Case {
        uint8_t reason;
        int32_t a, b;
        const char* line;
    };
    const Case cases[] = {
        {SPELL_FAILED_EQUIPPED_ITEM_CLASS, 4, 0x5, "error 206 Maces"},
        {SPELL_FAILED_NEED_EXOTIC_AMMO, 2, -1, "error 38 Pellets"},
        {SPELL_FAILED_ONLY_SHAPESHIFT, -1, -1, "error 207 Bear"},
        {SPELL_FAILED_REQUIRES_SPELL_FOCUS, 8, -1, "error 38 Anvil"},
    };
    for (const Case& c : cases) {
        s_texts[GetStringReason(c.reason)] = "%s";
        EXPECT_EQ(Report(kPlain, c.reason, c.a, c.b), (Lines{"event 359", c.line})) << int(c.reason);
    }
    CURRENT_LANGUAGE = 0;
    SetUpTestSuite();
}

// A failure undoes the shared cast cooldown of the failed spell; only when
// one was undone does the history collect and the bars refresh. An entry of
// another spell whose cooldown has run out shows the collection.
TEST_F(SpellFailures, TheSharedCooldownIsUndoneUnlessNotReady) {
    static uint32_t s_refreshes = 0;
    SPELLUIIMPORTS imports;
    imports.refresh = [](uint32_t what) { s_refreshes |= what; };
    SpellUISetImports(&imports);
    SpellHistory& history = Spell_C_History(SPELL_HISTORY_PLAYER);
    const uint32_t now = OsGetAsyncTimeMsPrecise();
    struct Case {
        const char* what;
        uint32_t duration, sharedCooldown;
        uint8_t reason;
        uint32_t left, refreshes;
    };
    const Case cases[] = {
        {"not ready keeps the shared cooldown", 0, 1500, 46, 2, 0},
        {"another reason undoes it and collects", 0, 1500, 71, 0, SPELLREFRESH_COOLDOWNS},
        {"nothing shared to undo: no collection", 10000, 0, 71, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Spell_C_ClearCooldowns();
        history.AddHistory(kFood, 0, now - 5000, 1000, 0, now - 5000, 0, false, 0, 0);
        history.AddHistory(kPlain, 0, now, c.duration, 0, now, 0, false, c.sharedCooldown != 0 ? 133 : 0,
                           c.sharedCooldown);
        s_refreshes = 0;
        Report(kPlain, c.reason);
        EXPECT_EQ(history.ActiveCount(), c.left);
        EXPECT_EQ(s_refreshes, c.refreshes);
    }
    SpellUISetImports(nullptr);
}

// A cooldown held by its category holds every spell of that category (the
// food's is 11, the potion's 4, the others' 0), and a category of 0 matches
// entries of category 0; an entry without a category duration holds only
// its own spell.
TEST_F(SpellFailures, ACategoryHoldsItsSpells) {
    SpellHistory& history = Spell_C_History(SPELL_HISTORY_PLAYER);
    struct Case {
        const char* what;
        int32_t spell, category;
        uint32_t categoryDuration;
        int32_t asked;
        bool held;
    };
    const Case cases[] = {
        {"the held spell itself", kFood, 11, 0, kFood, true},
        {"another spell of the held category", kPlain, 11, 3000, kFood, true},
        {"a category without a duration holds no other spell", kPlain, 11, 0, kFood, false},
        {"category 0 matches category 0", kFood, 0, 3000, kAbility, true},
        {"another category", kPlain, 11, 3000, kPotion, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Spell_C_ClearCooldowns();
        const uint32_t now = OsGetAsyncTimeMsPrecise();
        history.AddHistory(c.spell, 0, now, 0, c.category, now, c.categoryDuration, true, 0, 0);
        EXPECT_EQ(history.IsOnHold(c.asked, 0), c.held);
        EXPECT_EQ(Spell_C_NeedsCooldownEvent(g_spellDB.GetRecord(c.asked), SPELL_HISTORY_PLAYER), c.held);
    }
}

TEST_F(SpellFailures, CancelsOfNothingSendNothing) {
    // No connection: a message would be dropped, so the state is what shows.
    Spell_C_CancelAura(999);
    s_lines.clear();
    Spell_C_CancelAutoRepeat();
    EXPECT_TRUE(s_lines.empty());
    Spell_C_CancelSpell(false, false, 19);
    EXPECT_EQ(Spell_C_GetModalSpell(), 0);
    EXPECT_FALSE(Spell_C_IsTargeting());
}

}  // namespace
