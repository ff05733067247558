// Combat, footstep, sheath and weapon sounds: the tables built from the
// client tables (the earlier row wins a cell, rows outside the tables are
// left out), and what each play starts: which entry, where, in which
// category and how loud.

#include "SoundTestUtil.h"
#include "db/DbTestUtil.h"
#include "sound/SoundInternal.h"

#include <deque>
#include <functional>
#include <string>

using NVeltrax::C3Vector;
using soundtest::SoundTest;

namespace {

// Builds an entry whose only file is named after its id, so 14 gives "e14.wav", and Play reads the
// id back from that name. The record keeps a bare pointer to the text, so the strings live in a
// static deque: adding to its end never moves the strings already there, while a growing vector
// could move short ones and leave earlier records dangling.
SoundEntriesRec Entry(int32_t id) {
    static std::deque<std::string> names;
    names.push_back("e" + std::to_string(id) + ".wav");
    SoundEntriesRec e{};
    e.m_ID = id;
    // Ids 90 to 93 carry the exact names that SoundIDInitialize looks for, in this letter case.
    // Those sounds have no id in any table, so a changed name here would silence the deflect,
    // absorb and wrapped item plays.
    e.m_Name = id == 90   ? "(DONOTRENAME)ShieldWoodImpact"
               : id == 91 ? "(DONOTRENAME)AbsorbGetHit"
               : id == 92 ? "(DONOTRENAME)WrappedItemPickup"
               : id == 93 ? "(DONOTRENAME)WrappedItemDrop"
                          : "Combat";
    e.m_FileName[0] = names.back().c_str();
    e.m_FolderName = "Sound";
    e.m_Volume = 1.0f;
    // The cutoff is far beyond every position used here, so the small unit's footstep at 21 yards
    // is dropped by the footstep's own range and not by the entry's.
    e.m_CutoffDistance = 200.0f;
    e.m_SamplePreferencesID = -1;
    return e;
}

// What one play started: the entry (0 none), its category, position and volume.
struct PLAYED {
    // The defaults stand for "nothing started", which is why no entry may use id 0 and why -1 is
    // the category of a silent play.
    int32_t id = 0;
    int32_t category = -1;
    C3Vector position;
    float volume = 0.0f;
};

class CombatSoundsTest : public SoundTest {
protected:
    // Fills every client table first and initialises the sound interface last, because the lookups
    // are built from the rows at that moment. A row changed later shows up in them only after
    // another ISndInterfaceInitialize, as the last test does.
    void SetUp() override {
        SoundTest::SetUp();
        CVar::Register("MasterSoundEffects", "", 0, "1", nullptr, CATEGORY_SOUND, false, nullptr);
        WAVFORM form;
        form.frames = 882;  // 20 ms: a file past the 1024 header bytes a WAV needs
        std::vector<SoundEntriesRec> entries;
        // Every id up to 94 has a real file, including 1 to 6, which only the losing or ignored
        // rows below refer to. If one of those rows were taken, the test would hear a wrong id
        // instead of a silence that could pass for a correct one.
        for (int32_t id = 1; id <= 94; ++id) {
            PutWav("e" + std::to_string(id) + ".wav", form);
            entries.push_back(Entry(id));
        }
        // This is entry 94 only because the loop ends there. Adding entries after it would move
        // the flag to another id and break the spell cases that use 94.
        entries.back().m_Flags = 0x200;  // 94 loops
        Reload(g_soundEntriesDB, entries);

        // Materials 1 metal, 2 leather (foley 40), 3 cloth.
        MaterialRec metal{1, 0x1, 0}, leather{2, 0, 40}, cloth{3, 0, 0};
        Reload(g_materialDB, {metal, leather, cloth});
        // One weapon class; weapon subclasses 0 axe, 1 unarmed, 2 sword.
        ItemClassRec weapons{};
        weapons.m_classID = 2;
        weapons.m_Flags = 1;
        Reload(g_itemClassDB, {weapons});
        std::vector<ItemSubClassRec> subs(3);
        for (int32_t s = 0; s < 3; ++s) {
            subs[s].m_classID = 2;
            subs[s].m_subClassID = s;
        }
        subs[1].m_Flags = 0x4;
        Reload(g_itemSubClassDB, subs);
        char error[DB_ERROR_SIZE];
        // A failed check returns from SetUp at once; GoogleTest then skips the test body but still
        // runs TearDown.
        ASSERT_TRUE(ClientDBCheckWeaponSubclasses(error, sizeof error)) << error;

        // Impacts: the axe's first row wins over its second; the unarmed row
        // plays non-metal 30 + kind; a subclass past the table is left out.
        WeaponImpactSoundsRec axe{}, axeLater{}, axeMetal{}, fists{}, bad{};
        // The shared fields are set on the axe and copied before any sound id is filled in, so
        // each copy starts with empty sound arrays and differs only in what is assigned to it
        // afterwards.
        axe.m_ID = 1;
        axe.m_WeaponSubClassID = 0;
        axe.m_ParrySoundType = 0;
        axeLater = axe;
        axeLater.m_ID = 2;
        axeMetal = axe;
        axeMetal.m_ID = 3;
        axeMetal.m_ParrySoundType = 1;
        fists = axe;
        fists.m_ID = 4;
        fists.m_WeaponSubClassID = 1;
        bad = axe;
        bad.m_ID = 5;
        bad.m_WeaponSubClassID = 7;
        // Each id spells out its cell as a base plus the impact kind: the axe has 10 normal and 20
        // critical, its metal row 50 and 60. So 29 can only be a critical hit of kind 9, and 52 a
        // metal hit of kind 2.
        for (int k = 0; k < 10; ++k) {
            axe.m_ImpactSoundID[k] = 10 + k;
            axe.m_CritImpactSoundID[k] = 20 + k;
            axeLater.m_ImpactSoundID[k] = 1;
            axeMetal.m_ImpactSoundID[k] = 50 + k;
            axeMetal.m_CritImpactSoundID[k] = 60 + k;
            fists.m_ImpactSoundID[k] = 30 + k;
            bad.m_ImpactSoundID[k] = 2;
        }
        // The order of the rows is part of the test: the axe's row must stand before axeLater, or
        // kind 4 would give 1 instead of 14.
        Reload(g_weaponImpactSoundsDB, {axe, axeLater, axeMetal, fists, bad});
        // Swings: kind 1 normal 70 (the later row loses), critical 71; kind 3
        // and critical 2 ignored.
        Reload(g_weaponSwingSounds2DB, {WeaponSwingSounds2Rec{1, 1, 0, 70}, WeaponSwingSounds2Rec{2, 1, 1, 71},
                                        WeaponSwingSounds2Rec{3, 3, 0, 3}, WeaponSwingSounds2Rec{4, 0, 2, 3},
                                        WeaponSwingSounds2Rec{5, 1, 0, 3}});
        // Sheaths of weapons: every material 72/73 from the first row, then
        // the later leather-only row loses to it; armour: leather only 74/75.
        Reload(g_sheatheSoundLookupsDB,
               {SheatheSoundLookupsRec{1, 2, 0, 0, 0, 72, 73}, SheatheSoundLookupsRec{2, 2, 0, 2, 1, 4, 4},
                SheatheSoundLookupsRec{3, 4, 0, 2, 1, 74, 75}});
        // Terrain sounds 0 to 2; terrain types 0 grass (sound 1), 1 mud (sound 2).
        Reload(g_terrainTypeSoundsDB, {TerrainTypeSoundsRec{0}, TerrainTypeSoundsRec{1}, TerrainTypeSoundsRec{2}});
        // The plays name these rows by position, 0 for grass and 1 for mud. A footstep of set 7 on
        // type 1 goes to terrain sound 2 and from there to entry 82.
        TerrainTypeRec grass{}, mud{};
        grass.m_TerrainSoundID = 1;
        mud.m_TerrainSoundID = 2;
        Reload(g_terrainTypeDB, {grass, mud});
        // Footstep set 7: grass 80 (splash 81), the later grass row loses;
        // mud 82; a terrain sound past the table is left out.
        Reload(g_footstepTerrainLookupDB,
               {FootstepTerrainLookupRec{1, 7, 1, 80, 81}, FootstepTerrainLookupRec{2, 7, 1, 5, 5},
                FootstepTerrainLookupRec{3, 7, 2, 82, 83}, FootstepTerrainLookupRec{4, 7, 9, 6, 6}});
        // Item display 5 in sound group 3: picked up 84, dropped 85.
        ItemDisplayInfoRec display{};
        display.m_ID = 5;
        display.m_GroupSoundID = 3;
        Reload(g_itemDisplayInfoDB, {display});
        Reload(g_itemGroupSoundsDB, {ItemGroupSoundsRec{3, {84, 85, 86, 87}}});
        ISndInterfaceInitialize();
        SoundIDInitialize();
    }
    // Undoes SetUp in reverse: the sound interface goes down while its tables are still loaded,
    // then the tables are freed, and the base fixture comes last.
    void TearDown() override {
        ISndInterfaceShutdown();
        // Each table is a different type and each lambda has a type of its own, so the unary plus
        // turns them into plain function pointers that can share one list. A table loaded in SetUp
        // needs its line here too.
        for (void (*free)() : {+[] { g_soundEntriesDB.Free(); }, +[] { g_materialDB.Free(); },
                               +[] { g_itemClassDB.Free(); }, +[] { g_itemSubClassDB.Free(); },
                               +[] { g_weaponImpactSoundsDB.Free(); }, +[] { g_weaponSwingSounds2DB.Free(); },
                               +[] { g_sheatheSoundLookupsDB.Free(); }, +[] { g_terrainTypeSoundsDB.Free(); },
                               +[] { g_terrainTypeDB.Free(); }, +[] { g_footstepTerrainLookupDB.Free(); },
                               +[] { g_itemDisplayInfoDB.Free(); }, +[] { g_itemGroupSoundsDB.Free(); }}) {
            free();
        }
        SoundTest::TearDown();
    }

    // Runs a play and tells what it started (the sound is then stopped).
    template <class F>
    PLAYED Play(F play) {
        Sound* before = Sound::Newest();
        int32_t inCategory[NUM_SOUNDCATEGORIES];
        for (int32_t c = 0; c < NUM_SOUNDCATEGORIES; ++c) {
            inCategory[c] = Sound::ActiveInCategory(c);
        }
        play();
        PLAYED out;
        Sound* s = Sound::Newest();
        if (s == nullptr || s == before) {
            return out;
        }
        SoundRunLoaderPass();
        // The name reads like "Sound\e14.wav": seven characters skip the folder, the separator and
        // the "e", and stoi stops at the dot, giving 14.
        out.id = std::stoi(std::string(s->GetFileName()).substr(7));
        for (int32_t c = 0; c < NUM_SOUNDCATEGORIES; ++c) {
            if (Sound::ActiveInCategory(c) > inCategory[c]) {
                out.category = c;
            }
        }
        out.position = s->GetPosition();
        out.volume = s->GetVolume();
        // Everything is read before this, as the sound must not be used once killed. Killing it
        // also keeps one case from holding a place in a category that the next case needs.
        Sound::KillSound(s);
        return out;
    }
};

VirtualItemInfo Item(uint8_t classId, uint8_t subclass, uint8_t material) {
    return VirtualItemInfo{classId, subclass, material, 0, 0, {}};
}

TEST_F(CombatSoundsTest, EachPlayStartsItsTableCellWhereAndHowItShould) {
    const C3Vector at(3.0f, 4.0f, 1.0f);
    // Two yards above the unit. Parries, deflections, sheaths and foley are expected here, while
    // hits, swings, footsteps and splashes stay at the position given, so the height tells the two
    // groups apart.
    const C3Vector raised(3.0f, 4.0f, 3.0f);
    const VirtualItemInfo axe = Item(2, 0, 3), metalAxe = Item(2, 0, 1), metalShield = Item(4, 6, 1),
                          leatherShield = Item(4, 6, 2), sword = Item(2, 2, 3), leatherArmour = Item(4, 0, 2),
                          leatherSword = Item(2, 2, 2);
    // An id of 0 expects silence, and the fields after it are then only filler. Parries show how
    // the defender picks the impact kind: metal shield 3, leather 4, metal weapon 5, other weapon
    // 6. The axe is not metal, so a critical parry by the metal axe gives 20 + 5 = 25. A missing
    // weapon uses the unarmed row, so kind 6 gives 30 + 6 = 36.
    struct CASE {
        const char* what;
        std::function<void()> play;
        int32_t id;
        int32_t category;
        C3Vector position;
        float volume;
    } cases[] = {
        {"hit, earlier row wins", [&] { SndInterfacePlayHitSound(&axe, 4, false, at); }, 14, 10, at, 1.0f},
        {"critical hit", [&] { SndInterfacePlayHitSound(&axe, 9, true, at); }, 29, 10, at, 1.0f},
        {"metal weapon", [&] { SndInterfacePlayHitSound(&metalAxe, 2, false, at); }, 52, 10, at, 1.0f},
        {"no weapon: unarmed, not metal", [&] { SndInterfacePlayHitSound(nullptr, 6, false, at); }, 36, 10, at, 1.0f},
        {"subclass without sounds", [&] { SndInterfacePlayHitSound(&sword, 0, false, at); }, 0, -1, at, 0.0f},
        {"impact kind past the table", [&] { SndInterfacePlayHitSound(&axe, 10, false, at); }, 0, -1, at, 0.0f},
        {"parry by a metal shield", [&] { SndInterfacePlayParrySound(&axe, &metalShield, false, at); }, 13, 10, raised,
         1.0f},
        {"parry by leather armour", [&] { SndInterfacePlayParrySound(&axe, &leatherShield, false, at); }, 14, 10,
         raised, 1.0f},
        {"parry by a metal weapon", [&] { SndInterfacePlayParrySound(&axe, &metalAxe, true, at); }, 25, 10, raised,
         1.0f},
        {"parry by a non-metal weapon", [&] { SndInterfacePlayParrySound(&axe, &axe, false, at); }, 16, 10, raised,
         1.0f},
        {"deflected", [&] { SndInterfacePlayDeflectedSound(at); }, 90, 0, raised, 1.0f},
        {"immune", [&] { SndInterfacePlayImmuneOrAbsorbedSound(at); }, 91, 0, raised, 1.0f},
        {"swing", [&] { SndInterfacePlayWeaponSwooshSound(1, false, at, false); }, 70, 6, at, 1.0f},
        {"soft critical swing", [&] { SndInterfacePlayWeaponSwooshSound(1, true, at, true); }, 71, 6, at, 0.5f},
        {"swing kind 3", [&] { SndInterfacePlayWeaponSwooshSound(3, false, at, false); }, 0, -1, at, 0.0f},
        {"critical swing of kind 0: its row's critical 2 is ignored",
         [&] { SndInterfacePlayWeaponSwooshSound(0, true, at, false); }, 0, -1, at, 0.0f},
        {"footstep on grass, earlier row wins", [&] { SndInterfacePlayFootstepSound(7, at, 0, false, false); }, 80, 9,
         at, 1.0f},
        {"splashing footstep", [&] { SndInterfacePlayFootstepSound(7, at, 0, true, false); }, 81, 9, at, 1.0f},
        {"footstep on mud", [&] { SndInterfacePlayFootstepSound(7, at, 1, false, false); }, 82, 9, at, 1.0f},
        {"unknown footstep set", [&] { SndInterfacePlayFootstepSound(8, at, 0, false, false); }, 0, -1, at, 0.0f},
        {"unknown terrain type", [&] { SndInterfacePlayFootstepSound(7, at, 9, false, false); }, 0, -1, at, 0.0f},
        {"small unit 21 yards off",
         [&] { SndInterfacePlayFootstepSound(7, C3Vector(21.0f, 0.0f, 0.0f), 0, false, false); }, 0, -1, at, 0.0f},
        {"large unit 21 yards off",
         [&] { SndInterfacePlayFootstepSound(7, C3Vector(21.0f, 0.0f, 0.0f), 0, false, true); }, 80, 9,
         C3Vector(21.0f, 0.0f, 0.0f), 1.0f},
        {"leather weapon: the earlier every-material row wins",
         [&] { SndInterfacePlaySheatheSound(&leatherSword, true, at); }, 72, 0, raised, 1.0f},
        {"weapon sheathed", [&] { SndInterfacePlaySheatheSound(&sword, true, at); }, 72, 0, raised, 1.0f},
        {"weapon drawn", [&] { SndInterfacePlaySheatheSound(&sword, false, at); }, 73, 0, raised, 1.0f},
        {"armour of its material", [&] { SndInterfacePlaySheatheSound(&leatherArmour, false, at); }, 75, 0, raised,
         1.0f},
        {"armour of another material", [&] { SndInterfacePlaySheatheSound(&metalShield, false, at); }, 0, -1, at, 0.0f},
        {"foley of leather", [&] { SndInterfacePlayFoleySound(2, at); }, 40, 0, raised, 1.0f},
        {"foley of cloth (none)", [&] { SndInterfacePlayFoleySound(3, at); }, 0, -1, at, 0.0f},
        {"splash", [&] { SndInterfacePlaySplashSound(41, at); }, 41, 2, at, 1.0f},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        PLAYED p = Play(c.play);
        EXPECT_EQ(p.id, c.id);
        // A silent play returns the defaults of PLAYED, so its position and volume say nothing and
        // are not compared.
        if (c.id != 0) {
            EXPECT_EQ(p.category, c.category);
            EXPECT_FLOAT_EQ(p.position.z, c.position.z);
            EXPECT_FLOAT_EQ(p.position.x, c.position.x);
            EXPECT_FLOAT_EQ(p.volume, c.volume);
        }
    }
}

// A spell's sound plays once at its unit; a looping entry asked to loop is
// left to the unit; the fizzle is the spell school's. Without a unit, an
// entry, a spell or a school nothing plays.
TEST_F(CombatSoundsTest, SpellSoundsAndFizzlesPlayAtTheirUnit) {
    // These two tables are loaded after the sound interface was initialised and it is not
    // initialised again, so the fizzle has to find its spell and school at the time it plays.
    // Spell 700 leads to school 2 and entry 42; spell 701 has a school without a row.
    SpellRec fire{}, odd{};
    fire.m_ID = 700;
    fire.m_School = 2;
    odd.m_ID = 701;
    odd.m_School = 6;
    Reload(g_spellDB, {fire, odd});
    ResistancesRec flame{};
    flame.m_ID = 2;
    flame.m_FizzleSoundID = 42;
    Reload(g_resistancesDB, {flame});
    const C3Vector at(3.0f, 4.0f, 1.0f);
    SPELLSOUNDRESULT result = SPELLSOUND_NONE;
    struct CASE {
        const char* what;
        std::function<void()> play;
        int32_t id;
        SPELLSOUNDRESULT result;
    } cases[] = {
        {"once", [&] { result = SndInterfacePlaySpellSound(43, &at, false); }, 43, SPELLSOUND_PLAYED},
        {"a plain entry asked to loop", [&] { result = SndInterfacePlaySpellSound(43, &at, true); }, 43,
         SPELLSOUND_PLAYED},
        {"a looping entry asked to loop", [&] { result = SndInterfacePlaySpellSound(94, &at, true); }, 0,
         SPELLSOUND_LOOP},
        {"a looping entry once", [&] { result = SndInterfacePlaySpellSound(94, &at, false); }, 94, SPELLSOUND_PLAYED},
        {"no entry", [&] { result = SndInterfacePlaySpellSound(990, &at, false); }, 0, SPELLSOUND_NONE},
        {"no unit", [&] { result = SndInterfacePlaySpellSound(43, nullptr, false); }, 0, SPELLSOUND_NONE},
        {"fizzle of the school", [&] { SndInterfacePlaySpellFizzleSound(700, &at); }, 42, SPELLSOUND_NONE},
        {"fizzle of a school without a row", [&] { SndInterfacePlaySpellFizzleSound(701, &at); }, 0, SPELLSOUND_NONE},
        {"fizzle of no spell", [&] { SndInterfacePlaySpellFizzleSound(702, &at); }, 0, SPELLSOUND_NONE},
        {"fizzle without a unit", [&] { SndInterfacePlaySpellFizzleSound(700, nullptr); }, 0, SPELLSOUND_NONE},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // The lambdas write to this one shared variable, and the fizzle cases never do. Without
        // the reset they would see the result of the case before them.
        result = SPELLSOUND_NONE;
        PLAYED p = Play(c.play);
        EXPECT_EQ(p.id, c.id);
        EXPECT_EQ(result, c.result);
        if (c.id != 0) {
            EXPECT_EQ(p.category, 0);
            EXPECT_FLOAT_EQ(p.position.z, at.z);
            EXPECT_FLOAT_EQ(p.volume, 1.0f);
        }
    }
    // TearDown does not free these two tables, so the test does. The checks above are all EXPECTs,
    // which carry on after a failure, so this point is still reached.
    g_spellDB.Free();
    g_resistancesDB.Free();
}

// Display 5 leads to sound group 3, whose cells 0 and 1 hold 84 and 85. The last argument set to
// true replaces the group's sound with a wrapped item entry: kind 2 gives 92 although the group's
// cell holds 86. A kind past the four cells, or a display without a row, is silent.
TEST_F(CombatSoundsTest, ItemSoundsAndTheSoundEffectsSwitch) {
    EXPECT_EQ(Play([] { SndInterfacePlayItemSound(0, 5, false); }).id, 84);
    EXPECT_EQ(Play([] { SndInterfacePlayItemSound(1, 5, false); }).id, 85);
    EXPECT_EQ(Play([] { SndInterfacePlayItemSound(1, 5, true); }).id, 93);
    EXPECT_EQ(Play([] { SndInterfacePlayItemSound(2, 5, true); }).id, 92);
    EXPECT_EQ(Play([] { SndInterfacePlayItemSound(4, 5, false); }).id, 0);
    EXPECT_EQ(Play([] { SndInterfacePlayItemSound(0, 6, false); }).id, 0);

    // Sound effects off: footsteps and sheaths are not even started; other
    // combat sounds are left to the engine's muting.
    CVar::Lookup("MasterSoundEffects")->Set("0", true, false, false);
    const VirtualItemInfo sword = Item(2, 2, 3);
    const C3Vector at(1.0f, 0.0f, 0.0f);
    EXPECT_EQ(Play([&] { SndInterfacePlayFootstepSound(7, at, 0, false, false); }).id, 0);
    EXPECT_EQ(Play([&] { SndInterfacePlaySheatheSound(&sword, true, at); }).id, 0);
    // The swing still starts with the switch off, so a play that returns an id here has been
    // started but not necessarily heard.
    EXPECT_EQ(Play([&] { SndInterfacePlayWeaponSwooshSound(1, false, at, false); }).id, 70);
}

TEST_F(CombatSoundsTest, TablesOutsideTheirLimitsAreClampedNotFatal) {
    // More than 31 terrain sounds: the footsteps keep the first 31.
    std::vector<TerrainTypeSoundsRec> sounds;
    // Ids run from 0 to 39, so each equals its position. Both 30 and 35 are therefore valid rows
    // of this table, and only the limit of 31 separates them.
    for (int32_t i = 0; i < 40; ++i) {
        sounds.push_back(TerrainTypeSoundsRec{i});
    }
    Reload(g_terrainTypeSoundsDB, sounds);
    TerrainTypeRec deep{}, far{};
    // 30 is the last terrain sound kept and 35 lies beyond the limit, so type 0 finds entry 80 and
    // type 1 finds nothing, although both have a footstep row.
    deep.m_TerrainSoundID = 30;
    far.m_TerrainSoundID = 35;
    Reload(g_terrainTypeDB, {deep, far});
    Reload(g_footstepTerrainLookupDB,
           {FootstepTerrainLookupRec{1, 7, 30, 80, 81}, FootstepTerrainLookupRec{2, 7, 35, 82, 83}});
    // A weapon material of 2 is left out.
    WeaponImpactSoundsRec odd{};
    // The weapon subclass stays 0, the axe's, so this row would answer the hit below with entry 10
    // if its material were accepted.
    odd.m_ID = 1;
    odd.m_ParrySoundType = 2;
    odd.m_ImpactSoundID[0] = 10;
    Reload(g_weaponImpactSoundsDB, {odd});
    // SetUp has already built the lookups from its own rows, so they must be built again from the
    // new ones. The silent hit at the end also shows that the old axe cells are gone, as kind 0
    // gave 10 there.
    ISndInterfaceInitialize();
    EXPECT_EQ(GetFootstepTerrain(7, 0, false), 80u);
    EXPECT_EQ(GetFootstepTerrain(7, 1, false), 0u);
    const VirtualItemInfo axe = Item(2, 0, 3);
    EXPECT_EQ(Play([&] { SndInterfacePlayHitSound(&axe, 0, false, C3Vector()); }).id, 0);
}

}  // namespace
