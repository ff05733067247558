// The player's other answers and requests: party member statistics, item
// text, proficiency masks, resurrection offers, mirror
// timers, tickets, vocal macros, the soulstone, the attack command and the
// combat log's parties; counts and indices past their tables are dropped.

#include "objects/CombatWorld.h"
#include "objects/ItemWorld.h"
#include "PlayerMsgFixture.h"
#include "tools/dbc/DBCImage.h"

using namespace gameerror;
using playermsg::Delivery;
using playermsg::Msg;

namespace {

// The recorders print GUIDs in hex without leading zeros, so kAlly shows up as "unit e01" and
// kScroll as "4000000000000e03" in the expected lines below.
constexpr uint64_t kAlly = 0x0000000000000E01ull;
constexpr uint64_t kStranger = 0x0000000000000E02ull;
constexpr uint64_t kScroll = 0x4000000000000E03ull;
constexpr uint64_t kOtherScroll = 0x4000000000000E04ull;

// Builds the line the interface recorder keeps for an error, so a test can compare error codes by
// name instead of by printed number.
std::string E(uint32_t error) { return "error " + std::to_string(error); }

// The fixed numbers all differ, so a handler that reads two fields in the wrong order fails the
// checks on 90, 1201, 7 and 3.25. The parameters are the parts whose change decides which signals
// go out.
Msg Stats(uint64_t guid, uint8_t powerType, int32_t maxPower, int32_t flags) {
    Msg m;
    m.U64(guid).I32(40).I32(90).U8(powerType).I32(20).I32(maxPower).I32(14).I32(1201).I32(7);
    m.F(1.5f).F(-2.0f).F(3.25f).I32(flags);
    return m;
}

class PlayerOther : public playermsg::PlayerWorld {
protected:
    // The reset clears what an earlier test left in the module's own state. The last two calls
    // throw away the lines that set-up itself produced, so a test's first Take() holds only what
    // the test caused.
    void SetUp() override {
        PlayerWorld::SetUp();
        PlayerOtherRequestsReset();
        PlayerClientInitialize();
        Take();
        TakeConsole();
    }
    // Shuts the player module down before the world below it goes away. The race table is freed
    // here because the vocal macro test fills it, and its rows would otherwise reach the next
    // test.
    void TearDown() override {
        PlayerClientShutdown();
        PlayerOtherRequestsReset();
        g_chrRacesDB.Free();
        PlayerWorld::TearDown();
    }
    // Sends a create block with the fields an object needs, followed by the caller's own. An
    // object made here exists only once Apply() has run the update through the real handler.
    void Create(uint32_t typeId, uint64_t guid, std::vector<objwrite::Field> more) {
        std::vector<objwrite::Field> f = objwrite::GuidField("OBJECT_FIELD_GUID", guid);
        // The type word is a set of bits: 25 is 1 + 8 + 16 for a player, 9 is 1 + 8 for a creature
        // and 3 is 1 + 2 for an item. A player is therefore a unit too.
        f.push_back({"OBJECT_FIELD_TYPE", typeId == 4 ? 25u : typeId == 1 ? 3u : 9u});
        f.push_back({"OBJECT_FIELD_SCALE_X", objwrite::FloatBits(1.0f)});
        f.insert(f.end(), more.begin(), more.end());
        objwrite::UpdateWriter w;
        w.Create(typeId, guid, objwrite::Movement{}, f);
        Apply(w.Update());
    }
    // Updates just the named fields of an object that already exists; the others keep their
    // values. The type comes before the GUID here, the reverse of the Change() that the
    // AttackCommand tests call.
    void Change(uint32_t typeId, uint64_t guid, std::vector<objwrite::Field> fields) {
        objwrite::UpdateWriter w;
        w.Values(typeId, guid, fields);
        Apply(w.Update());
    }
    // Both recorders are emptied after the update, so lines that an update causes can't be checked
    // after Create() or Change(), and a later Take() starts clean.
    void Apply(const objwrite::Bytes& body) {
        CDataStore store(body.data(), uint32_t(body.size()));
        ObjectUpdateHandler(nullptr, 169, playermsg::Now(), &store);
        Take();
        TakeConsole();
    }
};

// The cases run in order against one stored record, so each expects signals for the difference
// from the case before it. Reordering them changes the expected lines.
TEST_F(PlayerOther, PartyStatsAreKeptForMembersAndSignalWhatChanged) {
    // Membership comes from the recorder's party list in this test; the combat log and vocal macro
    // tests fill partyMembers instead.
    m_ui->party = {kAlly};
    const std::string u = "unit e01 ";
    // Two unit signals come with each accepted message, 14 and 20. Two more depend on the power
    // type: 15 + type and 21 + type, so type 3 gives 18 and 24, and type 9 gives none. Event 195
    // follows a new maximum power (none to 100, then 100 to 120) but not a new power type. Signal
    // 160 follows the flags going from 0x1 to 0x9.
    struct Case {
        const char* name;
        Msg body;
        std::vector<std::string> lines;
    } cases[] = {
        {"first", Stats(kAlly, 0, 100, 0x1), {u + "14", u + "20", u + "15", u + "21", "event 195"}},
        {"same again", Stats(kAlly, 0, 100, 0x1), {u + "14", u + "20", u + "15", u + "21"}},
        {"pvp on", Stats(kAlly, 3, 100, 0x9), {u + "14", u + "20", u + "18", u + "24", u + "160"}},
        {"max power", Stats(kAlly, 3, 120, 0x9), {u + "14", u + "20", u + "18", u + "24", "event 195"}},
        {"power type past the table", Stats(kAlly, 9, 120, 0x9), {u + "14", u + "20"}},
        {"not a member", Stats(kStranger, 0, 100, 0x1), {}},
        {"short", Msg().U64(kAlly).I32(40).I32(90), {}},
    };
    for (Case& c : cases) {
        Delivery d = Deliver(HandlePartyMemberStats, 126, c.body);
        EXPECT_EQ(d.result, 1) << c.name;
        // The body must be used up in each case, including the stranger's message and the one that
        // ends after 16 bytes.
        EXPECT_EQ(d.remaining, 0u) << c.name;
        EXPECT_EQ(Take(), c.lines) << c.name;
    }
    const PARTYMEMBERSTATS* stats = PlayerPartyMemberStats(kAlly);
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(stats->maxHealth, 90);
    // Type 9 is stored as it came although it selects no signals, so code that indexes by this
    // value has to check its range first.
    EXPECT_EQ(stats->powerType, 9);
    EXPECT_EQ(stats->zone, 1201);
    EXPECT_EQ(stats->extra, 7);
    EXPECT_EQ(stats->z, 3.25f);
    // A message about someone outside the party leaves no record behind.
    EXPECT_EQ(PlayerPartyMemberStats(kStranger), nullptr);
}

TEST_F(PlayerOther, ItemTextAnswersShowOrCloseTheText) {
    // The scroll must exist as an object carried by the hero, since the answers set a flag on the
    // item as well as driving the interface.
    Create(1, kScroll, objwrite::GuidField("ITEM_FIELD_CONTAINED", playermsg::kHero));
    // This is the item whose text is open. The closing answer is compared with it: status 2 for
    // kScroll raises event 267, and the same status for kOtherScroll does nothing.
    m_ui->itemTextItem = kScroll;
    // Message 174 shows the text at once. Message 175 carries a status byte: 0 shows the text, 1
    // means a translation is running and 2 closes it. Status 1 needs a delay in milliseconds,
    // passed on in seconds (2500 becomes 2.5); without the delay nothing is shown.
    struct Case {
        const char* name;
        uint32_t id;
        Msg body;
        std::vector<std::string> lines;
    } cases[] = {
        {"translated", 174, Msg().U64(kScroll), {"itemText 4000000000000e03 1"}},
        {"shown", 175, Msg().U64(kScroll).U8(0), {"itemText 4000000000000e03 1"}},
        {"translating", 175, Msg().U64(kScroll).U8(1).I32(2500), {"itemText 4000000000000e03 0", "event 265 2.5"}},
        {"closed", 175, Msg().U64(kScroll).U8(2), {"event 267"}},
        {"another item closed", 175, Msg().U64(kOtherScroll).U8(2), {}},
        {"translating, short", 175, Msg().U64(kScroll).U8(1), {}},
    };
    for (Case& c : cases) {
        EXPECT_EQ(Deliver(OnReadItemResult, c.id, c.body).result, 1) << c.name;
        EXPECT_EQ(Take(), c.lines) << c.name;
    }
    CGObject_C* scroll = OBJECT_PTR(kScroll);
    // The type is checked before the cast below, because static_cast would accept an object of
    // another type without complaint.
    ASSERT_TRUE(scroll != nullptr && scroll->IsA(TYPE_ITEM));
    // The flag lives in the item's own field block, so it outlasts the closing answer that came
    // later in the loop.
    EXPECT_NE(static_cast<CGItem_C*>(scroll)->m_block[ITEM_FIELD_FLAGS] & ITEMFLAG_TRANSLATED, 0u);
}

TEST_F(PlayerOther, ProficiencyMasksStayWithinTheItemClasses) {
    // Classes 15 and 16 sit on either side of the limit, and 255 is the largest value the byte can
    // carry. A refused class prints nothing; an accepted one prints the class in decimal and the
    // mask as eight hex digits.
    struct Case {
        uint8_t itemClass;
        uint32_t mask;
        std::vector<std::string> console;
    } cases[] = {
        {2, 0x00004A11u, {"Proficiency in item class 2 set to 00004a11"}},
        {15, 0x1u, {"Proficiency in item class 15 set to 00000001"}},
        {16, 0xFFu, {}},
        {255, 0xFFu, {}},
    };
    for (const Case& c : cases) {
        Deliver(OnProficiency, 293, Msg().U8(c.itemClass).U32(c.mask));
        EXPECT_EQ(TakeConsole(), c.console) << int(c.itemClass);
    }
    // Read back after the refused messages, so a write for class 16 or 255 that was clamped onto
    // entry 15 would show here as 0xFF.
    EXPECT_EQ(PlayerGetProficiency(2), 0x4A11u);
    EXPECT_EQ(PlayerGetProficiency(15), 1u);
}

TEST_F(PlayerOther, AResurrectionOfferOpensForTheDeadOnly) {
    // The name is cached first, so the missing window below can only come from the hero being
    // alive, not from a name still awaited.
    CacheName(kAlly, "Orlen");
    // Alive: the offer is kept, nothing opens.
    Deliver(OnResurrectRequest, 345, Msg().U64(kAlly).U8(1));
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(PlayerResurrectOfferer(), kAlly);
    EXPECT_EQ(ResurrectHasSickness(), 1);
    // Accepting clears the stored offerer, so the next offer starts from an empty state.
    CGPlayer_C::AcceptResurrectRequest(1);
    EXPECT_EQ(PlayerResurrectOfferer(), 0u);
    // Dead: it opens, with the name known now or when it comes.
    Change(4, playermsg::kHero, {{"UNIT_FIELD_HEALTH", 0}});
    Deliver(OnResurrectRequest, 345, Msg().U64(kAlly).U8(0));
    // The name is already cached, so the window opens while the message is being handled.
    EXPECT_EQ(Take(), std::vector<std::string>{"resurrect Orlen"});
    EXPECT_EQ(ResurrectHasSickness(), 0);
    Deliver(OnResurrectRequest, 345, Msg().U64(kStranger).U8(0));
    // The stranger's name isn't cached yet, so the offer is held back; caching the name below
    // completes it without a second message.
    EXPECT_TRUE(Take().empty());
    CacheName(kStranger, "Wick");
    EXPECT_EQ(Take(), std::vector<std::string>{"resurrect Wick"});
    // A short offer changes nothing.
    Deliver(OnResurrectRequest, 345, Msg().U64(kAlly));
    // The body ends before the sickness byte. Had the handler stored the GUID before checking the
    // length, the offerer would now be kAlly.
    EXPECT_EQ(PlayerResurrectOfferer(), kStranger);
    // An offerer whose name the server does not know withdraws the offer.
    constexpr uint64_t kNobody = 0x0000000000000E07ull;
    Deliver(OnResurrectRequest, 345, Msg().U64(kNobody).U8(1));
    // The offer is stored while the name is still being asked for, which is what the denial below
    // has to undo.
    EXPECT_EQ(PlayerResurrectOfferer(), kNobody);
    g_nameDBCache.DenyItem(kNobody);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(PlayerResurrectOfferer(), 0u);
    // The offer had set sickness to 1, so withdrawing it must clear both values and not the
    // offerer alone.
    EXPECT_EQ(ResurrectHasSickness(), 0);
}

TEST_F(PlayerOther, MirrorTimersNameTheirKind) {
    // The label is looked up under the kind's name plus "_LABEL". Only the breath label has a text
    // here, so the unknown kind shows its key, UNKNOWN_LABEL.
    m_ui->texts["BREATH_LABEL"] = "Breath";
    // Kinds 0, 1 and 2 are EXHAUSTION, BREATH and FEIGNDEATH; 7 and -4 both become UNKNOWN, so a
    // negative kind never indexes the name table. Messages 471, 472 and 473 raise events 335, 336
    // and 337, and one that ends early raises none.
    struct Case {
        uint32_t id;
        Msg body;
        std::vector<std::string> lines;
    } cases[] = {
        {471, Msg().I32(1).I32(300).I32(300).I32(-1).U8(0).I32(0), {"event 335 BREATH,300,300,-1,0,Breath"}},
        {471, Msg().I32(7).I32(10).I32(60).I32(1).U8(1).I32(0), {"event 335 UNKNOWN,10,60,1,1,UNKNOWN_LABEL"}},
        {472, Msg().I32(0).U8(1), {"event 336 EXHAUSTION,1"}},
        {473, Msg().I32(2), {"event 337 FEIGNDEATH"}},
        {473, Msg().I32(-4), {"event 337 UNKNOWN"}},
        {471, Msg().I32(1).I32(300), {}},
        {472, Msg().I32(1), {}},
    };
    for (Case& c : cases) {
        // A message cut short still returns 1, as a handled one does; only the absent event tells
        // them apart.
        EXPECT_EQ(Deliver(OnMirrorTimerEvent, c.id, c.body).result, 1);
        EXPECT_EQ(Take(), c.lines) << c.id;
    }
}

TEST_F(PlayerOther, ATicketWithoutTextIsRefused) {
    // An empty string and a null pointer are refused with the same error, once through creating
    // and once through updating a ticket.
    Player()->CreateGMTicket(2, "");
    CGPlayer_C::UpdateGMTicket(2, nullptr);
    EXPECT_EQ(Take(), (std::vector<std::string>{E(ERR_TICKET_NO_TEXT), E(ERR_TICKET_NO_TEXT)}));
    Player()->CreateGMTicket(2, "The bridge is gone.");
    // With a text, nothing reaches the interface.
    EXPECT_TRUE(Take().empty());
}

// Once the player module has started, the combat log sorts its parties by
// the player's classes: the party and its members' pets apart from other
// players and creatures.
TEST_F(PlayerOther, TheCombatLogClassifiesPartiesThroughThePlayer) {
    constexpr uint64_t kAllyWolf = 0xF130000000000E05ull, kBoar = 0xF130000000000E06ull;
    Create(4, kAlly, {{"UNIT_FIELD_HEALTH", 10}});
    // Flag 0x8 marks a unit as controlled by a player. The stranger isn't in the party, so it is
    // expected as a friendly player.
    Create(4, kStranger, {{"UNIT_FIELD_HEALTH", 10}, {"UNIT_FIELD_FLAGS", 0x8}});
    // The creator's GUID is what ties the wolf to kAlly; its own GUID says nothing about an owner.
    std::vector<objwrite::Field> wolf = objwrite::GuidField("UNIT_FIELD_CREATEDBY", kAlly);
    wolf.push_back({"UNIT_FIELD_HEALTH", 10});
    Create(3, kAllyWolf, wolf);
    Create(3, kBoar, {{"UNIT_FIELD_HEALTH", 10}});
    m_ui->partyMembers = {kAlly};
    // The wolf gets its class through its creator's membership, and the boar has no creator. The
    // last GUID belongs to no object and must give AFFILIATION_NONE instead of failing.
    const std::pair<uint64_t, int32_t> cases[] = {
        {playermsg::kHero, AFFILIATION_SELF},
        {kAlly, AFFILIATION_PARTY},
        {kAllyWolf, AFFILIATION_PARTY_PET},
        {kStranger, AFFILIATION_FRIENDLY_PLAYER},
        {kBoar, AFFILIATION_CREATURE},
        {0x4000000000000E07ull, AFFILIATION_NONE},
    };
    for (const auto& [guid, affiliation] : cases) {
        EXPECT_EQ(CombatLogAffiliation(guid), affiliation) << std::hex << guid;
    }
}

TEST_F(PlayerOther, VocalMacrosSpeakForThePlayerAndItsParty) {
    // Both settings are registered as on, because speech depends on them; the end of the test
    // turns the second one off.
    CVar::Register("MasterSoundEffects", "", 0, "1", nullptr, 0, false, nullptr);
    CVar::Register("EnableGroupSpeech", "", 0, "1", nullptr, 0, false, nullptr);
    // The race supplies the "Fn" in the text keys. The hero's and the ally's low byte of
    // UNIT_FIELD_BYTES_0 is set to 3 to match this record.
    ChrRacesRec race = {};
    race.m_ID = 3;
    race.m_ClientPrefix = "Fn";
    race.m_BaseLanguage = 7;
    Reload(g_chrRacesDB, {race});
    Change(4, playermsg::kHero, {{"UNIT_FIELD_BYTES_0", 3}});
    Create(4, kAlly, {{"UNIT_FIELD_BYTES_0", 3}, {"UNIT_FIELD_HEALTH", 10}});
    Create(4, kStranger, {{"UNIT_FIELD_HEALTH", 10}});
    // A key is built as category, race prefix and variation, so category 0 with variation 1 gives
    // VOICEMACRO_0_Fn_1. The number after the slash is the text's gender.
    m_ui->genderTexts["VOICEMACRO_0_Fn_1/0"] = "Hail!";
    m_ui->genderTexts["VOICEMACRO_2_Fn_0/2"] = "Charge!";
    // With native sex 0 a text stored under gender 2 is found, and one stored only under 0 still
    // answers. A missing text is spoken as a placeholder naming its parts. Categories 9 and 11
    // become text emotes 21 and 183, and 12 is past the end.
    struct Case {
        const char* name;
        uint64_t speaker;
        uint16_t category, variation;
        std::vector<std::string> lines;
    } cases[] = {
        {"gender 0 fallback", playermsg::kHero, 0, 1, {"chat 0 Hail!"}},
        {"the player's gender", playermsg::kHero, 2, 0, {"chat 0 Charge!"}},
        {"missing",
         playermsg::kHero,
         4,
         2,
         {"chat 0 [MISSING VOICEMACRO STRING race 3 nativesex 0 category 4 variation 2]"}},
        {"a text emote", playermsg::kHero, 9, 0, {"textEmote 3a01 21"}},
        {"a text emote too", playermsg::kHero, 11, 0, {"textEmote 3a01 183"}},
        {"past the categories", playermsg::kHero, 12, 0, {}},
        {"a stranger", kStranger, 0, 1, {}},
    };
    for (const Case& c : cases) {
        Deliver(OnPlayerEvent, 482, Msg().U64(c.speaker).U16(c.category).U16(c.variation));
        EXPECT_EQ(Take(), c.lines) << c.name;
    }
    // A party member speaks too; with group speech off nobody does.
    m_ui->partyMembers = {kAlly};
    // Being in partyMembers is enough for kAlly to be heard; the stranger, who isn't, stayed
    // silent in the loop.
    Deliver(OnPlayerEvent, 482, Msg().U64(kAlly).U16(9).U16(0));
    EXPECT_EQ(Take(), std::vector<std::string>{"textEmote e01 21"});
    CVar::Lookup("EnableGroupSpeech")->Set("0", true, false, false);
    // The same event gave "textEmote 3a01 21" in the loop above, so the silence now comes from the
    // setting alone, which is read when the event arrives.
    Deliver(OnPlayerEvent, 482, Msg().U64(playermsg::kHero).U16(9).U16(0));
    EXPECT_TRUE(Take().empty());
}

// Uses the combat world's own hero, boar and recorder. Here m_ui is an object, not a pointer, and
// Change() takes the GUID before the type.
class AttackCommand : public combattest::CombatWorld {};

TEST_F(AttackCommand, RefusalsComeInTheirOrder) {
    using combattest::kBoar;
    using combattest::kHero;
    // The cases that combine two states fix the order of the checks: dead, stunned, pacified,
    // fleeing, confused. In the flags 0x40000 is stunned, 0x20000 pacified, 0x800000 fleeing and
    // 0x400000 confused, each added to 0x8. So 0x60008 is stunned and pacified, and must report
    // stunned.
    struct Case {
        const char* name;
        std::vector<objwrite::Field> hero;
        std::vector<objwrite::Field> boar;
        uint64_t locked, nearest;
        std::vector<std::string> lines;
    } cases[] = {
        {"dead and stunned",
         {{"UNIT_FIELD_HEALTH", 0}, {"UNIT_FIELD_FLAGS", 0x40008}},
         {},
         kBoar,
         0,
         {E(ERR_ATTACK_DEAD)}},
        {"stunned", {{"UNIT_FIELD_FLAGS", 0x40008}}, {}, kBoar, 0, {E(ERR_ATTACK_STUNNED)}},
        {"pacified", {{"UNIT_FIELD_FLAGS", 0x20008}}, {}, kBoar, 0, {E(ERR_ATTACK_PACIFIED)}},
        {"fleeing", {{"UNIT_FIELD_FLAGS", 0x800008}}, {}, kBoar, 0, {E(ERR_ATTACK_FLEEING)}},
        {"confused", {{"UNIT_FIELD_FLAGS", 0x400008}}, {}, kBoar, 0, {E(ERR_ATTACK_CONFUSED)}},
        {"stunned and pacified", {{"UNIT_FIELD_FLAGS", 0x60008}}, {}, kBoar, 0, {E(ERR_ATTACK_STUNNED)}},
        {"pacified and fleeing", {{"UNIT_FIELD_FLAGS", 0x820008}}, {}, kBoar, 0, {E(ERR_ATTACK_PACIFIED)}},
        {"fleeing and confused", {{"UNIT_FIELD_FLAGS", 0xC00008}}, {}, kBoar, 0, {E(ERR_ATTACK_FLEEING)}},
        {"no target", {}, {}, 0, 0, {"nearestEnemy", E(ERR_NO_ATTACK_TARGET)}},
        {"a dead target", {}, {{"UNIT_FIELD_HEALTH", 0}}, kBoar, 0, {E(ERR_INVALID_ATTACK_TARGET)}},
    };
    for (const Case& c : cases) {
        // Field updates stay in force, so both units go back to health 100 and the hero to plain
        // flags before each case; otherwise a dead hero from the first case would hide the later
        // refusals.
        Change(kHero, 4, {{"UNIT_FIELD_HEALTH", 100}, {"UNIT_FIELD_FLAGS", 0x8}});
        Change(kBoar, 3, {{"UNIT_FIELD_HEALTH", 100}});
        if (!c.hero.empty()) {
            Change(kHero, 4, c.hero);
        }
        if (!c.boar.empty()) {
            Change(kBoar, 3, c.boar);
        }
        m_ui.locked = c.locked;
        m_ui.nearestEnemy = c.nearest;
        // Drops the lines that the updates above may have caused, so only the button press is
        // compared.
        m_ui.lines.clear();
        EXPECT_EQ(Hero()->OnAttackIconPressed(), 0) << c.name;
        // Matching() returns only the error lines, so the two-line case is cut down to its second
        // entry. The search for a nearest enemy is counted at the end of the test.
        EXPECT_EQ(m_ui.Matching("error"), c.lines.size() == 2 ? std::vector<std::string>{c.lines[1]} : c.lines)
            << c.name;
        EXPECT_FALSE(CGPlayer_C::IsInCombatMode()) << c.name;
    }
    // The last case left the boar dead. It has to live again, or the next checks would be refused
    // for their target.
    Change(kBoar, 3, {{"UNIT_FIELD_HEALTH", 100}});
    // No control: nothing at all.
    m_ui.hasControl = false;
    // The boar is a valid target here, so the lost control is the only thing that can stop the
    // attack.
    m_ui.locked = kBoar;
    EXPECT_EQ(Hero()->OnAttackIconPressed(), 0);
    EXPECT_FALSE(CGPlayer_C::IsInCombatMode());
    m_ui.hasControl = true;
    // The nearest enemy when nothing is locked; pressed again, combat mode ends.
    m_ui.locked = 0;
    m_ui.nearestEnemy = kBoar;
    // The return value is the new state: 1 when combat mode begins, 0 when it ends or the attack
    // is refused.
    EXPECT_EQ(Hero()->OnAttackIconPressed(), 1);
    EXPECT_EQ(CGPlayer_C::CombatModeTarget(), kBoar);
    EXPECT_EQ(Hero()->OnAttackIconPressed(), 0);
    EXPECT_FALSE(CGPlayer_C::IsInCombatMode());
    // A friendly locked target (a player-controlled unit of nobody's) gives
    // way to the nearest enemy.
    Change(combattest::kWolf, 3, {{"UNIT_FIELD_FLAGS", 0x8}});
    // Checks the premise first: a reaction above 3 is friendly. If the wolf counted as hostile, it
    // would be attacked itself and the rest would prove nothing.
    ASSERT_GT(static_cast<CGUnit_C*>(OBJECT_PTR(combattest::kWolf))->UnitReaction(Hero()), 3);
    m_ui.locked = combattest::kWolf;
    m_ui.lines.clear();
    EXPECT_EQ(Hero()->OnAttackIconPressed(), 1);
    EXPECT_EQ(CGPlayer_C::CombatModeTarget(), kBoar);
    // One search means the friendly lock was given up for a single lookup of the nearest enemy.
    EXPECT_EQ(m_ui.Matching("nearestEnemy").size(), 1u);
    EXPECT_EQ(Hero()->OnAttackIconPressed(), 0);
}

class Soulstone : public itemtest::ItemWorld {};

TEST_F(Soulstone, TheStoneIsTheItemThatRaisesOnUse) {
    // Spell 3101 raises the dead (effect 94), 3102 does not.
    std::vector<SpellRec> spells(2);
    // The raising effect sits in the second effect slot, so a search that looks at the first slot
    // alone would miss it.
    spells[0].m_ID = 3101;
    spells[0].m_Effect[1] = 94;
    spells[1].m_ID = 3102;
    spells[1].m_Effect[0] = 6;
    Reload(g_spellDB, spells);
    // A decoy that raises only when struck, and another use; then the stone.
    ItemStats_C& decoy = Record({8102, 0, 0, 0, "Cracked Stone"});
    decoy.m_spellID[0] = 3101;
    decoy.m_spellTrigger[0] = 1;
    decoy.m_spellID[1] = 3102;
    ItemStats_C& stone = Record({8101, 0, 0, 0, "Soul Pebble"});
    // The spell is in the third slot and its trigger keeps the value Record() gave it, unlike the
    // decoy's, so the search must look past the first slots and compare the trigger too.
    stone.m_spellID[2] = 3101;
    constexpr uint64_t kDecoy = 0x4000000000000F01ull, kStone = 0x4000000000000F02ull;
    {
        objwrite::UpdateWriter w;
        WriteItem(w, kDecoy, 8102, kHero, kHero);
        // The decoy is placed in slot 23 on its own first, to show that carrying it isn't enough.
        WritePlayer(w, kHero, {{23, kDecoy}});
        Apply(w);
    }
    ASSERT_NE(Hero(), nullptr);
    EXPECT_EQ(Hero()->GetSoulstone(), nullptr);
    // Without a stone, using it returns 0 and doesn't fail on the null item.
    EXPECT_EQ(Hero()->UseSoulstone(), 0);
    {
        objwrite::UpdateWriter w;
        WriteItem(w, kStone, 8101, kHero, kHero);
        // Only slot 24 changes, so the decoy stays in slot 23 just before the stone. Getting the
        // stone back means the decoy was passed over.
        w.Values(ID_PLAYER, kHero, SlotFields("PLAYER_FIELD_INV_SLOT_HEAD", 24, kStone));
        Apply(w);
    }
    EXPECT_EQ(Hero()->GetSoulstone(), Item(kStone));
}

}  // namespace
