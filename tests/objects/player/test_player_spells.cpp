// The active player's known spells: the spell messages as the world server
// sends them (login list with cooldowns, learned and superseded spells, the
// action bar, the pet's spells), malformed counts among them, and what the
// player records of each spell it learns or unlearns: trade skills by skill
// line, craft spells, craft activators, proficiencies, dual wield, and the
// unlearn message.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/ClientDB.h"
#include "net/NetClient.h"
#include "objects/Objects.h"
#include "tests/objects/AbilityRows.h"
#include "tests/objects/GameUIRecorder.h"
#include "tools/dbc/DBCImage.h"
#include "db/DbTestUtil.h"
#include "tools/objwrite/ObjWriter.h"

namespace {

// Feeds hand-built message bodies straight to the player's static handlers, with no connection,
// and compares the recorder's lines and the player's getters with what is expected. Login spells
// and action buttons that arrive before the hero exists are held in static state; creating him
// then moves them into the book, the bar and his own tables. SetUp loads the spell, skill and item
// rows before CGPlayer_C::Initialize, because that call builds the weapon spell table from them. A
// last test covers the bit search on its own.
constexpr uint64_t kHero = 0x0000000000004C01ull;
constexpr uint64_t kWolf = 0xF140000000000A01ull;

using Bytes = std::vector<uint8_t>;

void U8(Bytes& b, uint32_t v) { b.push_back(uint8_t(v)); }
// Low byte first, and higher bits are dropped, so a negative slot can be sent: uint16_t(-3) is
// 0xFFFD, written FD FF and read back as -3.
void U16(Bytes& b, uint32_t v) {
    U8(b, v);
    U8(b, v >> 8);
}
void U32(Bytes& b, uint32_t v) {
    U16(b, v);
    U16(b, v >> 16);
}
void U64(Bytes& b, uint64_t v) {
    U32(b, uint32_t(v));
    U32(b, uint32_t(v >> 32));
}

SpellRec Spell(int32_t id, uint32_t attributes = 0) {
    SpellRec rec{};
    rec.m_ID = id;
    rec.m_Attributes = attributes;
    return rec;
}

// Our own spells: a plain one, a silent one, trade skills, crafts, an
// activator, proficiencies, dual wield, and the passives of the weapon table.
enum : int32_t {
    kMend = 601,
    kQuiet = 602,
    kTan = 201,
    kCure = 202,
    kSmelt = 203,
    kStitch = 301,
    kBadCraft = 303,
    kKiln = 302,
    kSpearTraining = 401,
    kTwoBits = 402,
    kSpearMastery = 403,
    kTwinBlades = 501,
    kSpearSkill = 701,
    kGuard = 702,
    kGuardLater = 703,
};

class PlayerSpells : public testing::Test {
protected:
    // Runs once for the whole suite, unlike SetUp, which rebuilds the object manager and the
    // tables for each test.
    static void SetUpTestSuite() { ObjectAllocInitialize(); }

    void SetUp() override {
        abilityrows::Set();
        std::vector<SpellRec> spells;
        SpellRec mend = Spell(kMend);
        mend.m_Name.m_text[0] = "Bright Mend";
        spells.push_back(mend);
        spells.push_back(Spell(kQuiet, 0x80));
        // The three spells with attribute 0x20 are the ones expected under a skill line; the line
        // itself comes from the ability rows further down.
        spells.push_back(Spell(kTan, 0x20));
        spells.push_back(Spell(kCure, 0x20));
        spells.push_back(Spell(kSmelt, 0x20));
        SpellRec stitch = Spell(kStitch);
        // The cast UI type is the craft list the spell is filed in, here list 2. The 9 given to
        // the next spell is outside the range of lists, so learning that one must be dropped.
        stitch.m_CastUIType = 2;
        spells.push_back(stitch);
        SpellRec bad = Spell(kBadCraft);
        bad.m_CastUIType = 9;
        spells.push_back(bad);
        SpellRec kiln = Spell(kKiln);
        // Effect 47 makes the spell an activator, and its misc value, 3, is the craft kind it is
        // looked up by.
        kiln.m_Effect[0] = 47;
        kiln.m_EffectMiscValue[0] = 3;
        spells.push_back(kiln);
        SpellRec spear = Spell(kSpearTraining);
        // The proficiency effect is put in the second effect slot, so a search that stopped at the
        // first would miss it.
        spear.m_Effect[1] = 60;
        spear.m_EquippedItemClass = 2;
        spear.m_EquippedItemSubclassMask = 1u << 6;
        spells.push_back(spear);
        SpellRec twoBits = spear;
        twoBits.m_ID = kTwoBits;
        // Two subclass bits name no single weapon, so this spell must be filed under neither of
        // the two rows.
        twoBits.m_EquippedItemSubclassMask = (1u << 6) | (1u << 7);
        spells.push_back(twoBits);
        SpellRec mastery = spear;
        mastery.m_ID = kSpearMastery;
        spells.push_back(mastery);
        SpellRec twin = Spell(kTwinBlades);
        twin.m_Effect[0] = 40;
        spells.push_back(twin);
        // Attribute 0x40 sets this spell apart from the training and mastery spells, which have
        // the same item class and mask. It must be the one the weapon table returns for subclass
        // 6.
        SpellRec spearSkill = Spell(kSpearSkill, 0x40);
        spearSkill.m_EquippedItemClass = 2;
        spearSkill.m_EquippedItemSubclassMask = 1u << 6;
        spells.push_back(spearSkill);
        SpellRec guardLater = Spell(kGuardLater, 0x40);
        guardLater.m_Effect[0] = 26;
        SpellRec guard = guardLater;
        guard.m_ID = kGuard;
        // The order of these two pushes matters: both rows have effect 26, and the defense spell
        // is expected to be the later one, 703.
        spells.push_back(guard);
        spells.push_back(guardLater);
        Reload(g_spellDB, spells);
        // Tanning (line 164) for every race and class; curing (line 165) for nobody.
        SkillLineAbilityRec tan{}, cure{}, smelt{};
        tan.m_ID = 1;
        tan.m_SkillLine = 164;
        tan.m_Spell = kTan;
        smelt = tan;
        smelt.m_ID = 3;
        smelt.m_Spell = kSmelt;
        cure.m_ID = 2;
        cure.m_SkillLine = 165;
        cure.m_Spell = kCure;
        cure.m_RaceMask = 0x1;  // race 1 only; the hero is race 2
        Reload(g_skillLineAbilityDB, {tan, cure, smelt});
        SkillLineRec line{};
        line.m_ID = 164;
        SkillLineRec curing{};
        curing.m_ID = 165;
        Reload(g_skillLineDB, {line, curing});
        ItemSubClassRec spears{}, axes{};
        spears.m_classID = 2;
        spears.m_subClassID = 6;
        // Learned proficiencies are filed under this number, not the subclass: mask 1 << 6 selects
        // subclass 6, whose row says 9. The axes row leads from 7 to 10 in the same way, and it
        // makes 7 the largest weapon subclass.
        spears.m_ProficiencySubClassID = 9;
        axes.m_classID = 2;
        axes.m_subClassID = 7;
        axes.m_ProficiencySubClassID = 10;
        Reload(g_itemSubClassDB, {spears, axes});

        ClntObjMgrInitializeShared();
        // The manager has to be current before movement and the player are initialized, and before
        // any object is created in it.
        m_mgr = ClntObjMgrCreate(PLAYER_NORMAL, nullptr);
        ClntObjMgrSetCurrent(m_mgr);
        MovementInitialize("player_spells_move.txt");
        CGPlayer_C::Initialize();
    }

    // Takes the layers down in reverse of SetUp. The spell imports and the active mover are global
    // state that a test or the hero's creation may have set, so both are cleared for the next
    // test.
    void TearDown() override {
        UnitSpellSetImports(nullptr);
        CGPlayer_C::Shutdown();
        MovementDestroy();
        ClntObjMgrDestroy();
        ClntObjMgrDestruct(m_mgr);
        ClntObjMgrDestroyShared();
        CGUnit_C::m_activeMover = 0;
    }

    void MakeHero() {
        std::vector<objwrite::Field> f = objwrite::GuidField("OBJECT_FIELD_GUID", kHero);
        f.push_back({"OBJECT_FIELD_TYPE", 25});
        f.push_back({"OBJECT_FIELD_SCALE_X", objwrite::FloatBits(1.0f)});
        f.push_back({"UNIT_FIELD_HEALTH", 100});
        // Race is the low byte and class the next one. Race 2 matters here: the curing row's mask
        // 0x1 admits race 1 alone.
        f.push_back({"UNIT_FIELD_BYTES_0", 0x0302});  // race 2, class 3
        objwrite::UpdateWriter w;
        // The hero arrives through the normal object update handler, so the player's own setup
        // runs and takes over whatever login state is waiting.
        w.Create(4, kHero, objwrite::Movement{}, f, 1);
        objwrite::Bytes body = w.Update();
        CDataStore store(body.data(), uint32_t(body.size()));
        ObjectUpdateHandler(nullptr, 169, 1000, &store);
    }

    CGPlayer_C* Hero() { return static_cast<CGPlayer_C*>(OBJECT_PTR(kHero)); }

    // Calls the handler at once on the calling thread, so the effects can be checked as soon as
    // this returns.
    static void Send(MESSAGE_HANDLER handler, uint32_t id, const Bytes& body) {
        CDataStore store(body.data(), uint32_t(body.size()));
        handler(nullptr, id, 0, &store);
    }

    static std::vector<std::pair<int, int>> Initial() {
        uint32_t count = 0;
        const InitialSpellStruct* list = CGPlayer_C::InitialSpells(&count);
        std::vector<std::pair<int, int>> out;
        for (uint32_t i = 0; i < count; ++i) {
            out.push_back({list[i].spell, list[i].slot});
        }
        return out;
    }

    ClntObjMgr* m_mgr = nullptr;
};

TEST_F(PlayerSpells, MessagesBeforeThePlayerExistsFillTheLoginList) {
    struct Case {
        const char* what;
        MESSAGE_HANDLER handler;
        uint32_t id;
        Bytes body;
        std::vector<std::pair<int, int>> list;
        std::vector<std::string> lines;
    };
    Bytes full;
    U8(full, 0);
    U16(full, 2);
    U16(full, kMend);
    U16(full, 1);
    U16(full, kTan);
    U16(full, uint16_t(-3));
    U16(full, 1);
    U16(full, kMend);
    U16(full, 7);
    U16(full, 4);
    U32(full, 1500);
    // The top bit is a flag, not part of the duration: the expected line shows 3000 followed by 1.
    // The pet's 800, sent without the bit, gives 800 followed by 0.
    U32(full, 0x80000000u | 3000);
    Bytes overcounted;  // 5000 entries announced, one sent, then two cooldowns of which one is whole
    U8(overcounted, 0);
    U16(overcounted, 5000);
    U16(overcounted, kStitch);
    U16(overcounted, 2);
    Bytes learned;
    U16(learned, kKiln);
    U16(learned, 4);
    Bytes replaceTan;
    // The old spell comes first, then the new one, which inherits the old one's slot: 202 ends up
    // with -3. When the old spell is not in the list, the new one is added at the end with slot 0.
    U16(replaceTan, kTan);
    U16(replaceTan, kCure);
    Bytes replaceMissing;
    U16(replaceMissing, 999);
    U16(replaceMissing, kTwinBlades);
    const std::vector<Case> cases = {
        {"login list with a cooldown",
         CGPlayer_C::OnInitialSpells,
         296,
         full,
         {{kMend, 1}, {kTan, -3}},
         {"cooldown 601,7,4,1500,3000,1,0"}},
        {"a learned spell waits in the list",
         CGPlayer_C::OnLearnedSpell,
         297,
         learned,
         {{kMend, 1}, {kTan, -3}, {kKiln, 4}},
         {}},
        {"a superseded spell of the list is replaced in place",
         CGPlayer_C::OnSupercededSpell,
         298,
         replaceTan,
         {{kMend, 1}, {kCure, -3}, {kKiln, 4}},
         {"bar replace 201,202", "book replace 201,202", "refresh 2,0", "refresh 3,0"}},
        {"a superseded spell not in the list appends the new one",
         CGPlayer_C::OnSupercededSpell,
         298,
         replaceMissing,
         {{kMend, 1}, {kCure, -3}, {kKiln, 4}, {kTwinBlades, 0}},
         {"bar replace 999,501", "book replace 999,501", "refresh 2,0", "refresh 3,0"}},
        {"a learned message cut short changes nothing",
         CGPlayer_C::OnLearnedSpell,
         297,
         Bytes{1, 2, 3},
         {{kMend, 1}, {kCure, -3}, {kKiln, 4}, {kTwinBlades, 0}},
         {}},
        {"a count beyond the message keeps the entries sent",
         CGPlayer_C::OnInitialSpells,
         296,
         overcounted,
         {{kStitch, 2}},
         {}},
        {"an empty login message empties the list", CGPlayer_C::OnInitialSpells, 296, Bytes{}, {}, {}},
    };
    // The login list carries over from case to case, so the order of the cases matters and each
    // expected list builds on the one before. The recorder is new each time and holds just that
    // message's lines.
    for (const Case& c : cases) {
        GameUIRecorder ui;
        Send(c.handler, c.id, c.body);
        EXPECT_EQ(Initial(), c.list) << c.what;
        EXPECT_EQ(ui.lines, c.lines) << c.what;
    }
}

TEST_F(PlayerSpells, ThePlayersSetUpLearnsTheListAndPlacesTheKnownButtons) {
    Bytes login;
    U8(login, 0);
    U16(login, 2);
    U16(login, kMend);
    U16(login, 5);
    U16(login, kStitch);
    U16(login, 0);
    U16(login, 0);
    Send(CGPlayer_C::OnInitialSpells, 296, login);
    Bytes buttons;
    for (uint32_t slot = 0; slot < NUM_ACTION_BUTTONS; ++slot) {
        // A known spell, an unknown one, and an item (top bits set).
        U32(buttons, slot == 0 ? uint32_t(kMend) : slot == 1 ? 555 : slot == 2 ? 0x80000012u : 0);
    }
    Send(CGPlayer_C::OnActionButtons, 295, buttons);
    EXPECT_EQ(CGPlayer_C::ActionButton(2), 0x80000012u);
    // A short bar message leaves the bar as it was.
    Send(CGPlayer_C::OnActionButtons, 295, Bytes(buttons.begin(), buttons.begin() + 40));
    EXPECT_EQ(CGPlayer_C::ActionButton(0), uint32_t(kMend));

    GameUIRecorder ui;
    // The book (the recorder above) takes both login spells: the spells
    // answer from it which ones the player knows.
    UNITSPELLIMPORTS known;
    known.knownSpellBits = [](uint32_t* bits) -> const uint8_t* {
        // Static, because the pointer is returned and must outlive the call. The 128 bytes cover
        // ids up to 1023; spell 601 is byte 75, bit 1, and spell 301 is byte 37, bit 5.
        static uint8_t s_bits[128] = {};
        s_bits[kMend >> 3] |= uint8_t(1u << (kMend & 7));
        s_bits[kStitch >> 3] |= uint8_t(1u << (kStitch & 7));
        *bits = 8 * sizeof s_bits;
        return s_bits;
    };
    UnitSpellSetImports(&abilityrows::With(known));
    MakeHero();
    ASSERT_NE(Hero(), nullptr);
    // The book is cleared before the login spells go in, and they are added in the order sent,
    // each with its slot.
    EXPECT_EQ(ui.Matching("book"), (std::vector<std::string>{"book clear", "book add 601,5,0", "book add 301,0,0"}));
    EXPECT_EQ(ui.Matching("bar"), (std::vector<std::string>{"bar set 0,601", "bar set 2,2147483666"}));
    abilityrows::Set();
    // The login list fills the craft tables as well as the book: spell 301 was not learned by a
    // separate message here.
    ASSERT_NE(Hero()->GetCraftSkills(2), nullptr);
    EXPECT_EQ(*Hero()->GetCraftSkills(2), std::vector<int32_t>{kStitch});
}

TEST_F(PlayerSpells, LearningAndUnlearningKeepThePlayersTables) {
    MakeHero();
    CGPlayer_C* hero = Hero();
    ASSERT_NE(hero, nullptr);
    GameUIRecorder ui;
    // Learns through the real message, spell then slot 0, so the handler's parsing is covered as
    // well as the tables.
    auto learn = [&](int32_t spell) {
        Bytes b;
        U16(b, uint32_t(spell));
        U16(b, 0);
        Send(CGPlayer_C::OnLearnedSpell, 297, b);
    };
    // Trade skills are kept twice when learned twice, and the later copy goes.
    learn(kTan);
    learn(kSmelt);
    learn(kTan);
    ASSERT_NE(hero->GetTradeSkills(164), nullptr);
    // Duplicates are kept in the order learned. Unlearning 201 once further down must take the
    // last copy and leave 201, 203.
    EXPECT_EQ(*hero->GetTradeSkills(164), (std::vector<int32_t>{kTan, kSmelt, kTan}));
    // A trade skill the race may not learn is in no line.
    learn(kCure);
    EXPECT_EQ(hero->GetTradeSkills(165), nullptr);
    // Crafts once; the activator by its kind; a craft kind out of range is dropped.
    learn(kStitch);
    learn(kStitch);
    learn(kKiln);
    learn(kBadCraft);
    EXPECT_EQ(*hero->GetCraftSkills(2), std::vector<int32_t>{kStitch});
    EXPECT_EQ(hero->GetCraftSkillActivator(3), kKiln);
    // A craft list that holds nothing yet is null, while list 2, once used and then emptied, is
    // expected to be an empty list. Callers must allow for both.
    EXPECT_EQ(hero->GetCraftSkills(0), nullptr);
    EXPECT_EQ(hero->GetCraftSkills(4), nullptr);
    EXPECT_EQ(hero->GetCraftSkillActivator(9), 0);
    // Proficiency by the subclass row whose single bit is the mask.
    learn(kTwoBits);
    EXPECT_EQ(hero->GetProficiencySpell(9), 0);
    EXPECT_EQ(hero->GetProficiencySpell(10), 0);
    learn(kSpearTraining);
    EXPECT_EQ(hero->GetProficiencySpell(9), kSpearTraining);
    learn(kSpearMastery);  // a later spell of the same key replaces it
    EXPECT_EQ(hero->GetProficiencySpell(9), kSpearMastery);
    learn(kTwinBlades);
    EXPECT_TRUE(CGPlayer_C::CanDualWield());
    // A spell beyond the table reaches nothing.
    const size_t before = ui.lines.size();
    learn(30000);
    EXPECT_EQ(ui.lines.size(), before);

    struct Unlearn {
        int32_t spell;
        int silent;
        std::vector<std::string> errors;
    };
    // Of the removals with silent 0, just 601 reports an error. The trade skill and the craft
    // spell go without one, and so does 602, whose attribute 0x80 keeps it quiet; passing silent 1
    // suppresses the error for 601 too.
    const Unlearn cases[] = {
        {kTan, 0, {}},  {kStitch, 0, {}}, {kMend, 0, {"error 318 Bright Mend"}},
        {kMend, 1, {}}, {kQuiet, 0, {}},  {kTwinBlades, 1, {}},
    };
    for (const Unlearn& c : cases) {
        ui.lines.clear();
        hero->DelKnownSpell(c.spell, c.silent);
        EXPECT_EQ(ui.Matching("error"), c.errors) << c.spell;
        // A book line is expected even for spells not learned in this test, such as 601, which is
        // removed twice.
        EXPECT_EQ(ui.Matching("book del"), std::vector<std::string>{"book del " + std::to_string(c.spell)});
    }
    EXPECT_EQ(*hero->GetTradeSkills(164), (std::vector<int32_t>{kTan, kSmelt}));
    EXPECT_TRUE(hero->GetCraftSkills(2)->empty());
    EXPECT_EQ(hero->GetCraftSkillActivator(3), kKiln);
    EXPECT_FALSE(CGPlayer_C::CanDualWield());
    // A higher rank takes the old one's place without the unlearned error.
    learn(kMend);
    ui.lines.clear();
    Bytes rank;
    U16(rank, kMend);
    U16(rank, kQuiet);
    Send(CGPlayer_C::OnSupercededSpell, 298, rank);
    // The same spell, 601, did report an error when it was unlearned alone with silent 0, so
    // replacement has to take the quiet way.
    EXPECT_TRUE(ui.Matching("error").empty());
    EXPECT_EQ(ui.Matching("book del"), std::vector<std::string>{"book del " + std::to_string(kMend)});
}

TEST_F(PlayerSpells, WeaponSubclassSpellsAndTheDefenseSpellComeFromThePassives) {
    EXPECT_EQ(CGPlayer_C::GetWeaponSubclassSpell(6), kSpearSkill);
    // Subclass 7 has an item row, but no passive spell with the single bit 1 << 7, so its entry
    // stays 0.
    EXPECT_EQ(CGPlayer_C::GetWeaponSubclassSpell(7), 0);
    EXPECT_EQ(CGPlayer_C::GetWeaponSubclassSpell(8), 0);    // beyond the largest weapon subclass
    EXPECT_EQ(CGPlayer_C::GetDefenseSpell(), kGuardLater);  // the last such row in table order wins
    // Without weapon rows the table stays empty.
    CGPlayer_C::Shutdown();
    ItemSubClassRec cloth{};
    cloth.m_classID = 4;
    cloth.m_subClassID = 1;
    Reload(g_itemSubClassDB, {cloth});
    CGPlayer_C::Initialize();
    EXPECT_EQ(CGPlayer_C::GetWeaponSubclassSpell(6), 0);
    MakeHero();
    EXPECT_EQ(Hero()->GetWeaponSpell(0), 0);
    EXPECT_EQ(Hero()->GetWeaponSpell(1), 0);
    EXPECT_EQ(Hero()->GetWeaponSpell(2), 0);
}

TEST_F(PlayerSpells, PetSpellsReachTheBookAndThePetBar) {
    struct Case {
        const char* what;
        Bytes body;
        std::vector<std::string> lines;
    };
    // The layout is the pet's guid, two 32-bit words, ten action words, a byte count of 16-bit
    // spells and a byte count of cooldowns. A pet cooldown has no second 16-bit value as the
    // player's has, so its line shows 0 in that place and ends in 1, where the player's ends in 0.
    Bytes pet;
    U64(pet, kWolf);
    U32(pet, 77);
    U32(pet, 0x0103);
    for (uint32_t i = 0; i < 10; ++i) {
        U32(pet, i == 0 ? 0x07000002u : 0);
    }
    U8(pet, 2);
    U16(pet, 17);
    U16(pet, 18);
    U8(pet, 1);
    U16(pet, 17);
    U16(pet, 5);
    U32(pet, 2500);
    U32(pet, 800);
    std::vector<std::string> petLines = {"pet clear", "pet mode 259", "pet action 0,117440514"};
    for (uint32_t i = 1; i < 10; ++i) {
        petLines.push_back("pet action " + std::to_string(i) + ",0");
    }
    for (const char* line : {"book clear pet", "book pet 17", "book pet 18", "cooldown 17,0,5,2500,800,0,1",
                             "book knows pet 1", "refresh 5,0"}) {
        petLines.push_back(line);
    }
    // The recorder prints the guid as a signed number, so with its top bit set it appears
    // negative; the cast makes the expected text match.
    petLines.push_back("pet set " + std::to_string(int64_t(kWolf)) + ",77");
    petLines.push_back("refresh 2,0");
    // 200 spells announced, one sent.
    Bytes cut(pet.begin(), pet.begin() + 8 + 8 + 40);
    U8(cut, 200);
    U16(cut, 17);
    // The first 13 lines are the clear, the mode, ten actions and the clearing of the pet's book.
    // Then come the one spell that was sent and the closing lines, with no cooldown.
    std::vector<std::string> cutLines(petLines.begin(), petLines.begin() + 13);
    cutLines.push_back("book pet 17");
    cutLines.push_back("book knows pet 1");
    cutLines.push_back("refresh 5,0");
    cutLines.push_back("pet set " + std::to_string(int64_t(kWolf)) + ",77");
    cutLines.push_back("refresh 2,0");
    Bytes none;
    // A zero guid is the whole message, so no mode or action lines are expected, but the pet bar
    // and book are still cleared and refreshed.
    U64(none, 0);
    const std::vector<Case> cases = {
        {"a pet with spells and a cooldown", pet, petLines},
        {"a spell count beyond the message", cut, cutLines},
        {"no pet", none, {"pet clear", "book clear pet", "refresh 5,0", "pet set 0,0", "refresh 2,0"}},
    };
    for (const Case& c : cases) {
        GameUIRecorder ui;
        Send(CGPlayer_C::OnPetSpells, 375, c.body);
        EXPECT_EQ(ui.lines, c.lines) << c.what;
    }
}

// The index is that of the lowest set bit, and the result tells whether it is the only one: 0x0C
// has bits 2 and 3, so it gives 2 and false.
TEST(FindFirstSetBit, LowestBitAndWhetherItIsTheOnlyOne) {
    struct Case {
        uint32_t mask;
        int32_t index;
        bool single;
    };
    for (const Case& c : {Case{0, -1, false}, Case{1, 0, true}, Case{0x80000000u, 31, true}, Case{0x0C, 2, false}}) {
        // Starts at 99 so that a mask of 0 shows the output being written: it must become -1, not
        // stay as it was.
        int32_t index = 99;
        EXPECT_EQ(FindFirstSetBit(c.mask, &index), c.single) << c.mask;
        EXPECT_EQ(index, c.index) << c.mask;
    }
}

}  // namespace
