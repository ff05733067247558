// The spell book's lists without a world: where a learned spell goes (the
// server's position, the first free slot, the ability list's reserved
// first slot), what never gets a slot, the special roles, languages and
// forms a spell takes, new ranks, the pet's list; and the texts scripts
// hand the bars (buff filters, "Name(Rank)").

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/ClientDB.h"
#include "gameui/GameUI.h"
#include "gameui/actions/Actions.h"
#include "tools/dbc/DBCImage.h"

namespace {

SpellRec Spell(int32_t id, uint32_t attributes = 0, int32_t effect = 0, int32_t misc = 0) {
    SpellRec s{};
    s.m_ID = id;
    s.m_Attributes = attributes;
    s.m_Effect[0] = effect;
    s.m_EffectMiscValue[0] = misc;
    s.m_EquippedItemClass = -1;
    s.m_SpellIconID = 1;  // shown once a test loads the icon table
    static const char* const kName = "Tide";
    for (const char*& text : s.m_Name.m_text) {
        text = kName;
    }
    for (const char*& text : s.m_NameSubtext.m_text) {
        text = "";
    }
    return s;
}

class SpellBook : public testing::Test {
protected:
    static std::vector<std::string>& Sounds() {
        static std::vector<std::string> s_sounds;
        return s_sounds;
    }
    void SetUp() override {
        Sounds().clear();
        static const GAMEUISOUNDS sounds = {[](const char* name) { Sounds().push_back(name); },
                                            [](int32_t, int32_t) {}, [](int32_t) {}, nullptr};
        CGGameUI::SetSounds(&sounds);
        std::vector<SpellRec> spells;
        for (int32_t id = 1; id <= 40; ++id) {
            spells.push_back(Spell(id));
        }
        spells.push_back(Spell(50, 0x10));          // an ability
        spells.push_back(Spell(51, 0x10, 78));      // the melee attack
        spells.push_back(Spell(52, 0x80));          // hidden
        spells.push_back(Spell(53, 0x20));          // a recipe
        spells.push_back(Spell(54, 0, 95));         // skinning
        spells.push_back(Spell(55, 0, 84));         // stuck
        spells.push_back(Spell(56, 0, 83));         // duel
        spells.push_back(Spell(57, 0x80, 39, 2));   // a language
        spells.push_back(Spell(58, 0x80, 39, 99));  // a language past the table
        spells.push_back(Spell(59, 0, 33));         // unlocks
        SpellRec craft = Spell(60);
        craft.m_CastUIType = 1;  // a craft window's spell
        spells.push_back(craft);
        SpellRec form = Spell(61, 0x10);
        form.m_EffectAura[1] = 36;
        form.m_EffectMiscValue[1] = 3;
        spells.push_back(form);
        SpellRec form2 = form;
        form2.m_ID = 62;
        spells.push_back(form2);
        SpellRec kept = form;
        kept.m_ID = 63;
        kept.m_AttributesExB = 0x2;  // off the stance bar
        spells.push_back(kept);
        spells.push_back(Spell(5000));
        std::string error;
        ASSERT_TRUE(DBCReloadTable(g_spellDB, spells, &error)) << error;
        LanguagesRec language{};
        language.m_ID = 7;
        ASSERT_TRUE(DBCReloadTable(g_languagesDB, {language}, &error)) << error;
        CGSpellBook::InitializeGame();
    }
    void TearDown() override {
        CGSpellBook::ShutdownGame();
        DBCReloadTable(g_spellDB, {});
        DBCReloadTable(g_languagesDB, {});
        CGGameUI::SetSounds(nullptr);
    }
};

TEST_F(SpellBook, LearnedSpellsTakeTheirPositionOrTheFirstFreeSlot) {
    struct Case {
        int32_t spell;
        int32_t position;
        UI_SPELL_TYPE list;
        int32_t slot;  // -1: no book slot
    };
    const Case cases[] = {
        {1, 3, UI_SPELL_TYPE_SPELL, 2},     // a free server position
        {2, 3, UI_SPELL_TYPE_SPELL, 0},     // taken: the first free slot
        {3, -5, UI_SPELL_TYPE_SPELL, 4},    // the position's size counts
        {4, 1025, UI_SPELL_TYPE_SPELL, 1},  // past the list
        {5, INT32_MIN, UI_SPELL_TYPE_SPELL, 3},
        {50, 0, UI_SPELL_TYPE_ABILITY, 1},  // slot 0 is kept for the melee attack
        {51, 0, UI_SPELL_TYPE_ABILITY, 0},
        {52, 1, UI_SPELL_TYPE_SPELL, -1},    // hidden
        {53, 1, UI_SPELL_TYPE_SPELL, -1},    // a recipe
        {60, 1, UI_SPELL_TYPE_SPELL, -1},    // a craft window's spell
        {9999, 1, UI_SPELL_TYPE_SPELL, -1},  // no record
    };
    for (const Case& c : cases) {
        CGSpellBook::AddKnownSpell(c.spell, c.position, 0, 0);
        EXPECT_EQ(CGSpellBook::IsKnown(c.spell), c.spell != 9999) << c.spell;
        if (c.slot >= 0) {
            EXPECT_EQ(CGSpellBook::GetSpell(uint32_t(c.slot), c.list), c.spell) << c.spell;
        }
    }
    EXPECT_EQ(CGSpellBook::NumKnownSpells(), 5);
    EXPECT_EQ(CGSpellBook::GetSpell(5, UI_SPELL_TYPE_SPELL), 0);
    EXPECT_EQ(CGSpellBook::GetSpell(1024, UI_SPELL_TYPE_SPELL), 0);
    EXPECT_EQ(CGSpellBook::GetSpell(0, UI_SPELL_TYPE(7)), 0);
    EXPECT_EQ(CGSpellBook::FindSpellByName("", ""), 0);
    EXPECT_EQ(CGSpellBook::FindSpellByName("TI", ""), 2);  // slot 0 of the spell list first
}

// A spell taken from the book and dropped back on its own slot: the ability
// list has its own sounds, after the cursor's grab and drop sounds (no
// cursor model here, so no icon sounds).
TEST_F(SpellBook, TheAbilityListHasItsOwnPickupAndDropSounds) {
    std::string error;
    SpellIconRec icon{};
    icon.m_ID = 1;
    icon.m_TextureFilename = "Interface\\Icons\\Tide";
    ASSERT_TRUE(DBCReloadTable(g_spellIconDB, {icon}, &error)) << error;
    CGSpellBook::AddKnownSpell(1, 1, 0, 0);
    CGSpellBook::AddKnownSpell(50, -2, 0, 0);
    ASSERT_EQ(CGSpellBook::GetSpell(1, UI_SPELL_TYPE_ABILITY), 50);
    Sounds().clear();
    CGSpellBook::PickupSpell(1, UI_SPELL_TYPE_ABILITY);
    CGSpellBook::PickupSpell(1, UI_SPELL_TYPE_ABILITY);
    CGSpellBook::PickupSpell(0, UI_SPELL_TYPE_SPELL);
    CGSpellBook::PickupSpell(0, UI_SPELL_TYPE_SPELL);
    DBCReloadTable(g_spellIconDB, {});
    const std::vector<std::string> expected = {
        "INTERFACESOUND_CURSORGRABOBJECT", "igAbilityIconPickup",
        "INTERFACESOUND_CURSORDROPOBJECT", "igAbilityIconDrop",
        "INTERFACESOUND_CURSORGRABOBJECT", "igSpellBookSpellIconPickup",
        "INTERFACESOUND_CURSORDROPOBJECT", "igSpellBookSpellIconDrop",
    };
    EXPECT_EQ(Sounds(), expected);
    EXPECT_EQ(CGSpellBook::GetSpell(1, UI_SPELL_TYPE_ABILITY), 50);
}

TEST_F(SpellBook, SpecialRolesLanguagesUnlocksAndForms) {
    for (int32_t spell : {54, 55, 56, 57, 58, 59, 61, 63}) {
        CGSpellBook::AddKnownSpell(spell, 0, 0, 0);
    }
    EXPECT_EQ(CGSpellBook::SkinningSpell(), 54);
    EXPECT_EQ(CGSpellBook::StuckSpell(), 55);
    EXPECT_EQ(CGSpellBook::DuelSpell(), 56);
    uint32_t count = 0;
    const int32_t* languages = CGSpellBook::LanguageSpells(&count);
    ASSERT_EQ(count, 8u);
    EXPECT_EQ(languages[2], 57);
    const int32_t* unlocks = CGSpellBook::UnlockSpells(&count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(unlocks[0], 59);
    const int32_t* forms = CGSpellBook::ShapeshiftForms(&count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(forms[0], 61);
    EXPECT_EQ(ActionsSpellForm(61), 3);
    // A new rank keeps the old one's form entry and book slot.
    const int32_t slot = CGSpellBook::GetSpell(1, UI_SPELL_TYPE_ABILITY) == 61 ? 1 : 0;
    ASSERT_EQ(CGSpellBook::GetSpell(uint32_t(slot), UI_SPELL_TYPE_ABILITY), 61);
    CGSpellBook::ReplaceSpell(61, 62);
    forms = CGSpellBook::ShapeshiftForms(&count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(forms[0], 62);
    EXPECT_EQ(CGSpellBook::GetSpell(uint32_t(slot), UI_SPELL_TYPE_ABILITY), 62);
    EXPECT_FALSE(CGSpellBook::IsKnown(61));
    // Forgetting takes the language and the form away; the special roles
    // stay.
    CGSpellBook::DelKnownSpell(57, 0);
    CGSpellBook::DelKnownSpell(62, 0);
    CGSpellBook::DelKnownSpell(54, 0);
    EXPECT_EQ(CGSpellBook::LanguageSpells(&count)[2], 0);
    CGSpellBook::ShapeshiftForms(&count);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(CGSpellBook::SkinningSpell(), 54);
    // Ids no spell of the table has are ignored.
    for (int32_t id : {0, -1, 5001, 70000, INT32_MIN, INT32_MAX}) {
        CGSpellBook::DelKnownSpell(id, 0);
        EXPECT_FALSE(CGSpellBook::IsKnown(id));
    }
}

TEST_F(SpellBook, APetListAndAFullList) {
    CGSpellBook::AddPetSpell(52);  // hidden: left out, but the pet has spells
    EXPECT_TRUE(CGSpellBook::KnowsPetSpells());
    EXPECT_EQ(CGSpellBook::GetSpell(0, UI_SPELL_TYPE_PET), 0);
    CGSpellBook::AddPetSpell(1);
    EXPECT_EQ(CGSpellBook::GetSpell(0, UI_SPELL_TYPE_PET), 1);
    CGSpellBook::ClearPetSpells();
    EXPECT_FALSE(CGSpellBook::KnowsPetSpells());
    // Every spell slot taken: one more spell is known but has no slot.
    for (uint32_t i = 0; i < MAXIMUM_LEARNED_SPELLS; ++i) {
        CGSpellBook::AddKnownSpell(1 + int32_t(i % 40), 0, 0, 0);
    }
    EXPECT_EQ(CGSpellBook::NumKnownSpells(), int32_t(MAXIMUM_LEARNED_SPELLS));
    CGSpellBook::AddKnownSpell(5000, 0, 0, 0);
    EXPECT_TRUE(CGSpellBook::IsKnown(5000));
    EXPECT_EQ(CGSpellBook::NumKnownSpells(), int32_t(MAXIMUM_LEARNED_SPELLS));
}

TEST(ActionTexts, BuffFiltersAndSpellNames) {
    const std::pair<const char*, uint32_t> filters[] = {
        {"HELPFUL", 0x1},
        {"harmful|Passive", 0x6},
        {"HELPFUL CANCELABLE", 0x11},
        {"NOT_CANCELABLE", 0x20},
        {"  ||  ", 0},
        {"HELPFULL", 0},
        {"", 0},
        {"HELPFUL|HELPFUL", 0x1},
        {"CANCELABLEHELPFULHARMFULPASSIVEWORDS PASSIVE", 0x4},
    };
    for (auto [text, bits] : filters) {
        EXPECT_EQ(CGBuffBar::ParseFilter(text), bits) << text;
    }
    struct Case {
        const char* text;
        const char* name;
        const char* rank;
    };
    const Case cases[] = {
        {"Tide", "Tide", ""},
        {"Tide Call (Rank 2) ", "Tide Call", "Rank 2"},
        {"Tide(Rank 3))", "Tide", "Rank 3"},
        {"(Rank 1)", "", "Rank 1"},
        {"Tide((x)", "Tide", "(x"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        char name[256];
        char rank[256];
        ActionsSplitSpellName(c.text, name, sizeof name, rank, sizeof rank);
        EXPECT_STREQ(name, c.name) << c.text;
        EXPECT_STREQ(rank, c.rank) << c.text;
    }
    // A name longer than its buffer is cut, never written past.
    const std::string longName(600, 'a');
    char name[8];
    char rank[4];
    ActionsSplitSpellName((longName + "(" + longName + ")").c_str(), name, sizeof name, rank, sizeof rank);
    EXPECT_EQ(std::string(name), std::string(7, 'a'));
    EXPECT_EQ(std::string(rank), std::string(3, 'a'));
}

}  // namespace
