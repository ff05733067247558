// The spell log messages as our world server writes them and the feedback
// they give: misses shown at once, held for the player's swing or until
// their delay is over (the first frame past it, never before), spell
// damage with its portrait flags and the text over the target, damage
// shields, heals, dispels and the aura proc line, each logged effect
// reaching its combat-log line; counts that promise more
// than the message holds change nothing; the timed misses are capped.

#include "base/Bytes.h"
#include "objects/CombatWorld.h"
#include "objects/UnitAnimFixture.h"

using namespace combattest;

namespace {

// SetUp loads records for the first three ids; kNoSpell stays out of g_spellDB, so it drives the
// paths where the spell lookup finds nothing.
enum : int32_t { kLance = 901, kSwipe = 902, kBash = 903, kNoSpell = 999 };

// Builds a record whose fields other than id, name and attributes are zero. Every text slot gets
// the same name, so the result does not depend on which language slot is read. The record stores
// the pointer itself, so the name must outlive the table; the callers pass literals.
SpellRec Spell(int32_t id, const char* name, uint32_t attributes) {
    SpellRec s{};
    s.m_ID = id;
    for (const char*& text : s.m_Name.m_text) {
        text = name;
    }
    s.m_Attributes = attributes;
    return s;
}

// Fixture for the tests below: it adds a small spell table, the two log settings and a log text
// that is its own key. Messages are built as bytes, run through the real handlers by Log, and
// judged by the lines that m_ui recorded and by the held and timed misses left waiting.
class SpellLog : public CombatWorld {
protected:
    void SetUp() override {
        CombatWorld::SetUp();
        // The attributes decide the route: the misses of kSwipe and kBash wait for the swing by
        // their record alone, while kLance waits only when its message sets the on-swing flag.
        Reload(g_spellDB, {Spell(kLance, "Ember Lance", 0), Spell(kSwipe, "Cleaving Swipe", 0x400),
                           Spell(kBash, "Shoulder Bash", 0x4)});
        // The pointer is kept so that a case can switch periodic damage off and on; registering
        // again in each SetUp matters because one test destroys the settings.
        m_periodic = CVar::Register("CombatLogPeriodicSpells", "periodic spell damage in the log", 0, "1", nullptr, 4,
                                    false, nullptr);
        CVar::Register("CombatLogRangeCreature", "creatures' combat-log range", 0, "30", nullptr, 4, false, nullptr);
        SpellFeedbackInitialize();
        // Each combat-log line shows as its key.
        GAMEUIIMPORTS imports = GameUIImports();
        // The copy starts from the imports already installed, so the other callbacks stay as they
        // were. Returning the key makes expected lines such as "chat 46 HEALEDSELFSELF"
        // independent of any translated text.
        imports.getText = [](const char* key) { return key; };
        GameUISetImports(&imports);
    }
    // Undoes SetUp in reverse: held feedback and the spell records go before the world they were
    // set up in.
    void TearDown() override {
        SpellFeedbackShutdown();
        g_spellDB.Free();
        CombatWorld::TearDown();
    }
    // Feeds one message body to a handler and returns its result. It also expects the handler to
    // have consumed the whole body, so a field read with the wrong width, or a refused message
    // left half read, fails every test that goes through here.
    static int Log(MESSAGE_HANDLER handler, const Bytes& body) {
        CDataStore store(body.data(), uint32_t(body.size()));
        int result = handler(nullptr, 0, 1000, &store);
        EXPECT_EQ(store.Remaining(), 0u);
        return result;
    }
    // A miss message with a single target entry. The delay is in the ticks of s_now, and the
    // constant false is the debug flag, which the two-entry case below turns on by calling the
    // writer itself.
    static Bytes Miss(int32_t spell, uint64_t caster, uint64_t target, uint8_t reason, int32_t delay,
                      bool onSwing = false) {
        return objwrite::SpellMissLogBytes(spell, caster, onSwing, false, {{target, reason, delay}});
    }

    CVar* m_periodic = nullptr;
};

// Checks where a miss goes on arrival: shown at once, put in the single swing slot, put in the
// timed list, or none of these. The combat-log line is independent of that choice, so a held or
// delayed miss is already logged when its message is handled.
TEST_F(SpellLog, MissesNowWithTheSwingOrLater) {
    struct Case {
        const char* what;
        Bytes message;
        std::vector<std::string> now;  // shown by the message itself
        uint64_t heldForSwing;         // the waiting miss's target
        uint32_t timed;                // misses waiting for their time
        size_t logged;                 // combat-log lines
    };
    // The last number of a "spellmiss" line is the reason from the message: reason 2 gives
    // "spellmiss 711 2". With kGone as the caster the miss is still shown on the player but writes
    // no log line; without a spell record neither happens.
    const Case cases[] = {
        {"the boar misses the player", Miss(kLance, kBoar, kHero, 2, 0), {"spellmiss 711 2"}, 0, 0, 1},
        {"the player's swing spell", Miss(kSwipe, kBoar, kHero, 5, 0), {}, kHero, 0, 1},
        {"a spell on the caster's swing", Miss(kLance, kBoar, kHero, 6, 0, true), {}, kHero, 0, 1},
        {"after its delay", Miss(kLance, kBoar, kHero, 3, 500), {}, 0, 1, 1},
        {"a spell without a record", Miss(kNoSpell, kBoar, kHero, 2, 0), {}, 0, 0, 0},
        {"between two other units", Miss(kLance, kBoar, kWolf, 1, 0), {}, 0, 0, 1},
        // The pet is the player's side, but not the player.
        {"the player's pet misses the boar", Miss(kSwipe, kPet, kBoar, 5, 0), {}, 0, 0, 1},
        {"the boar misses the player's pet", Miss(kLance, kBoar, kPet, 3, 500), {}, 0, 0, 1},
        {"a target that names nothing", Miss(kLance, kGone, kHero, 1, 0), {"spellmiss 711 1"}, 0, 0, 0},
        {"two debug entries",
         objwrite::SpellMissLogBytes(kLance, kBoar, false, true, {{kHero, 4, 0}, {kHero, 9, 0}}),
         {"spellmiss 711 4", "spellmiss 711 9"},
         0,
         0,
         2},
    };
    for (const Case& c : cases) {
        // Empties the swing slot and the timed list. Without it the miss held by one case would
        // still be waiting in the next, which expects a target of 0.
        SpellFeedbackShutdown();
        m_ui.lines.clear();
        EXPECT_EQ(Log(OnSpellMissLog, c.message), 1) << c.what;
        EXPECT_EQ(m_ui.Matching("spellmiss"), c.now) << c.what;
        EXPECT_EQ(DeferredSpellMiss().target, c.heldForSwing) << c.what;
        EXPECT_EQ(DelayedSpellMissCount(), c.timed) << c.what;
        EXPECT_EQ(m_ui.Matching("chat").size(), c.logged) << c.what;
    }
}

// Follows waiting misses to the end: pushed out by a newer one, released by the swing, released by
// the clock, dropped with their target, or pushed out of a full list.
TEST_F(SpellLog, HeldMissesAreShownAtTheirMoment) {
    // Held for the swing: a second one shows the first at once; the swing shows the second.
    Log(OnSpellMissLog, Miss(kSwipe, kBoar, kHero, 5, 0));
    // There is one slot for a swing miss, so storing reason 7 has to release reason 5 first;
    // neither is lost.
    Log(OnSpellMissLog, Miss(kBash, kWolf, kHero, 7, 0));
    EXPECT_EQ(m_ui.Matching("spellmiss"), std::vector<std::string>{"spellmiss 711 5"});
    Hero()->ProcessDeferredSpellFeedback();
    EXPECT_EQ(m_ui.Matching("spellmiss"), (std::vector<std::string>{"spellmiss 711 5", "spellmiss 711 7"}));
    EXPECT_EQ(DeferredSpellMiss().target, 0u);

    // Timed across the clock's wrap: not at its due time, in the first frame past it.
    m_ui.lines.clear();
    // The delay is counted from s_now, not from the time 1000 that Log passes: 0xFFFFFF00 + 500
    // wraps to 244. The frame at 244 shows nothing and the one at 245 shows the miss.
    s_now = 0xFFFFFF00u;
    Log(OnSpellMissLog, Miss(kLance, kBoar, kHero, 2, 500));
    // The player's frame (its pre-animation pass) shows them.
    s_now += 500;
    Hero()->PreAnimate();
    EXPECT_TRUE(m_ui.Matching("spellmiss").empty());
    s_now += 1;
    Hero()->PreAnimate();
    EXPECT_EQ(m_ui.Matching("spellmiss"), std::vector<std::string>{"spellmiss 711 2"});
    EXPECT_EQ(DelayedSpellMissCount(), 0u);
    // A target gone by its time is dropped silently.
    m_ui.lines.clear();
    // The target comes first here and the caster second, the reverse of Miss. The last argument is
    // the moment the miss is due, not a delay.
    AddDelayedSpellMiss(kGone, kHero, 2, s_now + 10);
    s_now += 20;
    ProcessDeferredSpellMissList();
    EXPECT_TRUE(m_ui.lines.empty());
    EXPECT_EQ(DelayedSpellMissCount(), 0u);

    // The timed list is capped: one past the cap shows the oldest at once.
    for (uint32_t i = 0; i < DEFERREDSPELLMISS_MAX; ++i) {
        // All entries share one due time, well ahead of the clock, so a line appearing now can
        // come only from the cap. The first entry carries reason 0.
        AddDelayedSpellMiss(kHero, kBoar, int32_t(i % 10), s_now + 1000);
    }
    EXPECT_TRUE(m_ui.lines.empty());
    // The newcomer has reason 9, so the line "spellmiss 711 0" shows that an old entry made room
    // and the new one was stored. One out and one in leaves the count at the cap.
    AddDelayedSpellMiss(kHero, kBoar, 9, s_now + 1000);
    EXPECT_EQ(DelayedSpellMissCount(), DEFERREDSPELLMISS_MAX);
    EXPECT_EQ(m_ui.lines, std::vector<std::string>{"spellmiss 711 0"});
}

// SpellMissWorldText only describes the text, so no message or interface line is involved. Text is
// wanted for misses by the player or its pet, and self tells the two apart.
TEST_F(SpellLog, MissTextOverTheTarget) {
    struct Case {
        const char* what;
        uint64_t caster, target;
        SPELLWORLDTEXT::Kind kind;
        bool self;
    };
    const Case cases[] = {
        {"the player's miss", kHero, kBoar, SPELLWORLDTEXT::MISS_REASON_TEXT, true},
        {"its pet's miss", kPet, kBoar, SPELLWORLDTEXT::MISS_REASON_TEXT, false},
        {"another unit's miss", kWolf, kBoar, SPELLWORLDTEXT::NONE, false},
        {"a miss on the player", kBoar, kHero, SPELLWORLDTEXT::NONE, false},
    };
    for (const Case& c : cases) {
        // The target goes before the caster. The reason, 6, must come back unchanged as the value,
        // which is compared only where there is a text.
        SPELLWORLDTEXT text = SpellMissWorldText(c.target, c.caster, 6);
        EXPECT_EQ(text.kind, c.kind) << c.what;
        EXPECT_EQ(text.self, c.self) << c.what;
        if (c.kind != SPELLWORLDTEXT::NONE) {
            EXPECT_EQ(text.value, 6) << c.what;
        }
    }
}

TEST_F(SpellLog, SpellDamageFeedback) {
    // Base message for the cases; each one changes just the fields it is about. School 2 comes out
    // as the third number of the feedback line, as in "feedback 711 30 2 0x8".
    auto damage = [](uint64_t caster, uint64_t target, int32_t spell, int32_t amount) {
        objwrite::SpellDamage d;
        d.caster = caster;
        d.target = target;
        d.spell = spell;
        d.damage = amount;
        d.school = 2;
        return d;
    };
    objwrite::SpellDamage crit = damage(kBoar, kHero, kLance, 30);
    // The message's flag bits are not the portrait's: 0x2 here becomes 0x8 in the feedback line.
    crit.flags = 0x2;
    objwrite::SpellDamage blocked = damage(kBoar, kHero, kLance, 0);
    blocked.blocked = 5;
    // Both amounts are set to fix the precedence: the result is the absorb flag 0x10000, not the
    // block flag 0x40000 that the previous message gives.
    objwrite::SpellDamage absorbed = damage(kBoar, kHero, kLance, 0);
    absorbed.absorbed = 8;
    absorbed.blocked = 5;
    objwrite::SpellDamage tick = damage(kBoar, kHero, kLance, 4);
    tick.periodic = true;
    // The debug flag adds fields to the body, which Log expects to be read to the end. The bits
    // 0x1 and 0x4 must leave the portrait flags at 0x0.
    objwrite::SpellDamage rolls = damage(kBoar, kHero, kLance, 6);
    rolls.debug = true;
    rolls.flags = 0x1 | 0x4;
    struct Case {
        const char* what;
        objwrite::SpellDamage message;
        bool periodicShown;
        std::vector<std::string> lines;
        uint64_t heldForSwing;
    };
    const Case cases[] = {
        {"a critical on the player", crit, true, {"feedback 711 30 2 0x8"}, 0},
        {"blocked whole on the player", blocked, true, {"feedback 711 0 2 0x40000"}, 0},
        {"absorbed before blocked", absorbed, true, {"feedback 711 0 2 0x10000"}, 0},
        {"a periodic tick", tick, true, {"feedback 711 4 2 0x0"}, 0},
        {"a periodic tick while they are hidden", tick, false, {}, 0},
        {"the debug rolls read past", rolls, true, {"feedback 711 6 2 0x0"}, 0},
        {"the player's own spell on itself", damage(kHero, kHero, kLance, 9), true, {"feedback 711 9 2 0x0"}, 0},
        {"the player's swing spell on the boar", damage(kHero, kBoar, kSwipe, 12), true, {}, kBoar},
        {"the pet's spell on the boar", damage(kPet, kBoar, kLance, 12), true, {}, 0},
        {"between two other units", damage(kBoar, kWolf, kLance, 12), true, {}, 0},
    };
    for (const Case& c : cases) {
        SpellFeedbackShutdown();
        // Set for every case, since one row turns the setting off and the value would otherwise
        // carry over to the rows after it.
        m_periodic->Set(c.periodicShown ? "1" : "0", true, false, false);
        m_ui.lines.clear();
        EXPECT_EQ(Log(OnSpellNonMeleeDamageLog, objwrite::SpellDamageBytes(c.message)), 1) << c.what;
        EXPECT_EQ(m_ui.Matching("feedback"), c.lines) << c.what;
        // The player's swing spell on the boar gives no portrait line, yet its damage has to wait
        // in the slot for the text over the target.
        EXPECT_EQ(DeferredSpellDamage().target, c.heldForSwing) << c.what;
    }
}

// First the choice of text from a damage record, then the life of held damage from message to
// swing, sequence change or animation event.
TEST_F(SpellLog, DamageTextOverTheTarget) {
    struct Case {
        const char* what;
        uint64_t caster, target;
        int32_t damage, absorbed, blocked;
        bool critical;
        SPELLWORLDTEXT::Kind kind;
        bool self;
        int32_t value;
    };
    // For MISS_TYPE the value is a code, not an amount: 7 absorbed gives 9 and 5 blocked gives 3.
    // The absorbed row also has 3 blocked, so absorption is seen to win.
    const Case cases[] = {
        {"the player's hit", kHero, kBoar, 12, 0, 0, false, SPELLWORLDTEXT::DAMAGE, true, 12},
        {"its pet's critical", kPet, kBoar, 40, 0, 0, true, SPELLWORLDTEXT::CRITICAL, false, 40},
        {"absorbed whole", kHero, kBoar, 0, 7, 3, false, SPELLWORLDTEXT::MISS_TYPE, true, 9},
        {"blocked whole", kHero, kBoar, 0, 0, 5, false, SPELLWORLDTEXT::MISS_TYPE, true, 3},
        {"nothing at all", kHero, kBoar, 0, 0, 0, false, SPELLWORLDTEXT::NONE, true, 0},
        {"another unit's hit", kWolf, kBoar, 12, 0, 0, false, SPELLWORLDTEXT::NONE, false, 0},
        {"a hit on the player", kBoar, kHero, 12, 0, 0, false, SPELLWORLDTEXT::NONE, false, 0},
    };
    for (const Case& c : cases) {
        DEFERREDSPELLDAMAGE record;
        record.caster = c.caster;
        record.target = c.target;
        record.damage = c.damage;
        record.absorbed = c.absorbed;
        record.blocked = c.blocked;
        record.critical = c.critical;
        SPELLWORLDTEXT text = SpellDamageWorldText(record);
        EXPECT_EQ(text.kind, c.kind) << c.what;
        // A NONE result has no meaningful self or value, so those columns are not compared in such
        // rows.
        if (c.kind != SPELLWORLDTEXT::NONE) {
            EXPECT_EQ(text.self, c.self) << c.what;
            EXPECT_EQ(text.value, c.value) << c.what;
        }
    }
    // Held damage: a second swing spell shows the first; the swing shows the second.
    objwrite::SpellDamage first;
    first.caster = kBoar;
    first.target = kHero;
    first.spell = kSwipe;
    first.damage = 11;
    Log(OnSpellNonMeleeDamageLog, objwrite::SpellDamageBytes(first));
    EXPECT_TRUE(m_ui.lines.empty());
    first.damage = 13;
    // kLance does not wait by its attributes, so this second message reaches the slot through its
    // on-swing flag, covering the other way in.
    first.spell = kLance;
    first.onSwing = true;
    Log(OnSpellNonMeleeDamageLog, objwrite::SpellDamageBytes(first));
    EXPECT_EQ(m_ui.lines, std::vector<std::string>{"feedback 711 11 0 0x0"});
    Hero()->ProcessDeferredSpellFeedback();
    EXPECT_EQ(m_ui.lines, (std::vector<std::string>{"feedback 711 11 0 0x0", "feedback 711 13 0 0x0"}));
    EXPECT_EQ(DeferredSpellDamage().target, 0u);
    // The player's next sequence shows what waited for its swing.
    m_ui.lines.clear();
    Log(OnSpellNonMeleeDamageLog, objwrite::SpellDamageBytes(first));
    // Misses and damage have separate slots: storing this miss must not push out the damage of 13,
    // which is still waiting when the sequence changes.
    Log(OnSpellMissLog, Miss(kSwipe, kBoar, kHero, 5, 0));
    EXPECT_TRUE(m_ui.Matching("spellmiss").empty());
    EXPECT_TRUE(m_ui.Matching("feedback").empty());
    Hero()->OnSequenceChanged(0);
    EXPECT_EQ(m_ui.Matching("spellmiss"), std::vector<std::string>{"spellmiss 711 5"});
    EXPECT_EQ(m_ui.Matching("feedback"), std::vector<std::string>{"feedback 711 13 0 0x0"});
    // So does the moment its attacking animation strikes.
    m_ui.lines.clear();
    Log(OnSpellNonMeleeDamageLog, objwrite::SpellDamageBytes(first));
    EXPECT_TRUE(m_ui.Matching("feedback").empty());
    Hero()->HandleCombatAnimEvent("", QFourCCLE("$CAH"), Hero()->GetPosition(), 0);
    EXPECT_EQ(m_ui.Matching("feedback"), std::vector<std::string>{"feedback 711 13 0 0x0"});
}

TEST_F(SpellLog, OtherSpellLogMessages) {
    // Without the periodic-spell setting nothing of spell damage is read.
    CVar::Destroy();
    objwrite::SpellDamage hit;
    hit.caster = kBoar;
    hit.target = kHero;
    hit.spell = kLance;
    hit.damage = 3;
    {
        Bytes body = objwrite::SpellDamageBytes(hit);
        CDataStore store(body.data(), uint32_t(body.size()));
        // Called directly instead of through Log, which would expect the body to be read to its
        // end. The handler still returns 1.
        EXPECT_EQ(OnSpellNonMeleeDamageLog(nullptr, 590, 1000, &store), 1);
        EXPECT_TRUE(m_ui.lines.empty());
    }

    // A damage shield the boar owns struck the player.
    Log(OnSpellDamageShield, objwrite::DamageShieldBytes(kBoar, kHero, 12, 3));
    EXPECT_EQ(m_ui.lines, std::vector<std::string>{"feedback 711 12 3 0x0"});

    // Heals on the player show on its portrait; every entry kind is read.
    m_ui.lines.clear();
    objwrite::Wire heal;
    // Two targets in one entry: the player's 40 gives both a portrait line and a log line, the
    // boar's 7 a log line only.
    heal.U64(kHero).U32(40).U64(kBoar).U32(7);
    objwrite::Wire power;
    power.U64(kHero).I32(20).I32(0);
    objwrite::Wire interrupt;
    interrupt.U64(kBoar).I32(kLance);
    objwrite::Wire cast;
    cast.U64(kBoar);
    // Each block is an effect number, a target count and the bytes of its targets. Effect 28 has
    // three targets without bytes and writes three SPELLTERSE_SELF lines; the two blocks of effect
    // 200 with no targets add one between them, making four.
    Log(OnSpellExecuteLog, objwrite::SpellExecuteLogBytes(kHero, kLance,
                                                          {{10, 2, heal.Take()},
                                                           {30, 1, power.Take()},
                                                           {68, 1, interrupt.Take()},
                                                           {1, 1, cast.Take()},
                                                           {28, 3, {}},
                                                           {200, 0, {}},
                                                           {200, 0, {}}}));
    // Each entry reaches its combat-log line; the two empty blocks write one.
    EXPECT_EQ(m_ui.lines,
              (std::vector<std::string>{
                  "heal 711 40", "chat 46 HEALEDSELFSELF", "chat 46 HEALEDSELFOTHER", "chat 46 GENERICPOWERGAIN_SELF",
                  "chat 45 SPELLINTERRUPTSELFOTHER", "chat 46 SIMPLECASTSELFOTHER", "chat 46 SPELLTERSE_SELF",
                  "chat 46 SPELLTERSE_SELF", "chat 46 SPELLTERSE_SELF", "chat 46 SPELLTERSE_SELF"}));

    // The resurrection failed: the interface refreshes the player.
    int refreshed = 0;
    GAMEUIIMPORTS imports = GameUIImports();
    // The callback is a plain function pointer, so its lambda cannot capture; the static carries
    // the address of this run's counter to it.
    static int* s_refreshed = nullptr;
    s_refreshed = &refreshed;
    imports.updateActivePlayer = [] { ++*s_refreshed; };
    GameUISetImports(&imports);
    Log(OnResurrectFailed, {});
    EXPECT_EQ(refreshed, 1);

    // This message and the dispel after it are checked only by Log itself: the handler must read
    // the body exactly to its end.
    Log(OnDamageImmunity, objwrite::DamageImmunityBytes(kBoar, kHero, kLance, true));
    Log(OnSpellDispelLog, objwrite::DispelLogBytes(kHero, {kLance, kSwipe, kBash}));

    // The aura proc line, with the names it falls back to.
    std::vector<std::string> console;
    static std::vector<std::string>* s_console = nullptr;
    s_console = &console;
    ConsoleSetOutput([](const char* text, COLOR_T) { s_console->push_back(text); });
    // The proc line begins with the clock, so fixing it here gives the expected prefix "1234:".
    s_now = 1234;
    Log(OnDebugAuraProcMsg, objwrite::AuraProcBytes(kGone, kGone, 3, kLance, 40, 25, true));
    Log(OnDebugAuraProcMsg, objwrite::AuraProcBytes(kGone, kGone, 64, kNoSpell, 1, 2, false));
    // Every proc kind by its name; 512 has none.
    const std::pair<uint32_t, const char*> kinds[] = {
        {1, "DealPhysicalDamage"}, {2, "TakePhysicalDamage"}, {4, "Kill"},         {8, "Heartbeat"},
        {16, "Dodge"},             {32, "Parry"},              {128, "Swing"},      {256, "SpellCast"},
        {512, "Unknown"},          {1024, "SpellHit"},         {2048, "SpellHitSchool"}};
    for (const auto& [kind, name] : kinds) {
        console.clear();
        Log(OnDebugAuraProcMsg, objwrite::AuraProcBytes(kGone, kGone, kind, kNoSpell, 1, 2, false));
        // An assertion rather than an expectation, because the next line indexes console[0].
        ASSERT_EQ(console.size(), 1u) << kind;
        // The quotes are part of the search, so "SpellHit" cannot pass by matching the start of
        // "SpellHitSchool".
        EXPECT_NE(console[0].find(std::string("triggered \"") + name + "\" proc"), std::string::npos) << console[0];
    }
    console.clear();
    // Kind 3 is bits 1 and 2 together; a combination has no name of its own and prints as
    // "Unknown". Kind 64 covers "Block", which the table leaves out. The unknown guids and the
    // missing spell record bring in the other fallback names.
    Log(OnDebugAuraProcMsg, objwrite::AuraProcBytes(kGone, kGone, 3, kLance, 40, 25, true));
    Log(OnDebugAuraProcMsg, objwrite::AuraProcBytes(kGone, kGone, 64, kNoSpell, 1, 2, false));
    // The output callback writes into a local vector, so it is removed before that vector goes
    // away.
    ConsoleSetOutput(nullptr);
    EXPECT_EQ(console, (std::vector<std::string>{
                           "1234: \"Unknown Caster\" triggered \"Unknown\" proc on Unknown Target (aura \"Ember "
                           "Lance\") [HIT] rolled/needed: 40/25",
                           "1234: \"Unknown Caster\" triggered \"Block\" proc on Unknown Target (aura \"Unknown\") "
                           "[MISS] rolled/needed: 1/2"}));
}

// Each body is cut short of what its count claims. The handler must still return 1 and use up the
// bytes, and must not act on the leading entries that did arrive whole.
TEST_F(SpellLog, CountsThatPromiseTooMuch) {
    struct Case {
        const char* what;
        MESSAGE_HANDLER handler;
        Bytes body;
        size_t logged;  // combat-log lines
    };
    objwrite::Wire misses;
    // Claims 0x10000000 targets but carries one complete entry for the player, which must be
    // neither shown nor logged.
    misses.I32(kLance).U64(kBoar).U8(0).U8(0).U32(0x10000000u).U64(kHero).U8(2).I32(0);
    objwrite::Wire effects;
    effects.U64(kBoar).I32(kLance).I32(0x7FFFFFFF).I32(10).I32(1);
    objwrite::Wire heals;
    heals.U64(kBoar).I32(kLance).I32(1).I32(10).I32(0x40000000).U64(kHero).U32(5);
    objwrite::Wire negative;
    negative.U64(kBoar).I32(kLance).I32(1).I32(10).I32(-1);
    objwrite::Wire dispels;
    dispels.U64(kHero).I32(1000).I32(kLance);
    objwrite::Wire many;
    // Entries of this effect need no bytes, so the message length cannot expose the false count.
    // Here a fixed limit applies instead: SPELLEXECUTE_MAX_EMPTY_ENTRIES lines are written, not
    // 0x7FFFFFFF.
    many.U64(kBoar).I32(kLance).I32(1).I32(200).I32(0x7FFFFFFF);
    const Case cases[] = {
        {"misses", OnSpellMissLog, misses.Take(), 0},
        {"effect blocks", OnSpellExecuteLog, effects.Take(), 0},
        {"heal targets", OnSpellExecuteLog, heals.Take(), 0},
        {"a negative target count", OnSpellExecuteLog, negative.Take(), 0},
        {"dispelled spells", OnSpellDispelLog, dispels.Take(), 0},
        {"entries without bytes", OnSpellExecuteLog, many.Take(), size_t(SPELLEXECUTE_MAX_EMPTY_ENTRIES)},
    };
    for (const Case& c : cases) {
        m_ui.lines.clear();
        EXPECT_EQ(Log(c.handler, c.body), 1) << c.what;
        EXPECT_EQ(m_ui.Matching("chat").size(), c.logged) << c.what;
        // Equal totals mean that every recorded line is a log line, so no heal or miss feedback
        // slipped out before the count was refused.
        EXPECT_EQ(m_ui.lines.size(), c.logged) << c.what;
        EXPECT_EQ(DelayedSpellMissCount(), 0u) << c.what;
    }
}

}  // namespace
