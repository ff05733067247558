// Shared by the spell-effect tests of units: the unit animation suite with
// a caster rig of our own (cast, wound, dodge and special animations and a
// hand attachment), our own spell, visual, kit, effect-name and sound
// tables, and recorders of the one-shot effects and sounds the units ask for.
#pragma once

#include <string>
#include <vector>

#include "UnitAnimFixture.h"
#include "objects/Objects.h"
#include "textures/Textures.h"

namespace spellfx_test {

using namespace unitanim_test;

constexpr uint64_t kMage = 0xF130000000000501ull;
constexpr uint64_t kTarget = 0xF130000000000502ull;

// Our spells: a bolt with a missile, a blessing cast at once, a form spell.
constexpr int32_t kFrostBolt = 7101;
constexpr int32_t kBlessing = 7102;
constexpr int32_t kBearForm = 7103;
constexpr int32_t kArcaneShot = 7104;  // the ranged weapon supplies its missile
// Visuals and kits.
constexpr int32_t kBoltVisual = 81, kBlessVisual = 82, kBowVisual = 83;
constexpr int32_t kBoltPrecast = 901, kBoltCast = 902, kBoltImpact = 903, kBlessKit = 904, kBoltChannel = 905,
                  kBowImpact = 906, kSpecialKit = 907;
// Effect names (ids) and their model files.
constexpr int32_t kFxHead = 41, kFxLeft = 42, kFxRight = 43, kFxBase = 44, kFxWorld = 45, kFxBreath = 46, kFxChest = 47,
                  kFxSeven = 48, kFxEight = 49, kFxNine = 50, kFxBolt = 51, kFxSpark = 52;
// Sounds: a looping precast hum and a once-only crack.
constexpr int32_t kHumSound = 301, kCrackSound = 302, kWhistleSound = 303;

inline const char* EffectFile(int32_t id) {
    const SpellVisualEffectNameRec* rec = g_spellVisualEffectNameDB.GetRecord(id);
    return rec != nullptr && rec->m_FileName != nullptr ? rec->m_FileName : "";
}

// What the units asked of the one-shot player.
struct EFFECTASKED {
    uint64_t guid;
    int32_t effect;
    uint32_t point;
    int32_t spell;
    bool removeAtEnd;
    std::string model;
    bool operator==(const EFFECTASKED& o) const {
        return guid == o.guid && effect == o.effect && point == o.point && spell == o.spell &&
               removeAtEnd == o.removeAtEnd && model == o.model;
    }
};
inline std::vector<EFFECTASKED> s_effects;
inline std::vector<std::pair<uint64_t, int32_t>> s_precastCleared;
inline std::vector<int32_t> s_procKits;

// What the units asked of the sound interface: (kind, sound id or handle).
struct SOUNDASKED {
    std::string kind;
    int32_t id;
    bool operator==(const SOUNDASKED& o) const { return kind == o.kind && id == o.id; }
};
inline std::vector<SOUNDASKED> s_sounds;
inline int32_t s_nextHandle = 0x7000;

inline const UNITSOUNDCALLS kSoundRecorder = {
    [](SOUNDCATEGORIES, int32_t id, const C3Vector&, int32_t, float) {
        s_sounds.push_back({"category", id});
        return true;
    },
    [](int32_t id, const C3Vector&, int32_t, float) {
        s_sounds.push_back({"once", id});
        return true;
    },
    [](int32_t, const C3Vector&) {},
    [](int32_t, const C3Vector&, uint32_t, bool, bool) {},
    [](const VirtualItemInfo*, bool, const C3Vector&) {},
    [](int32_t id, const C3Vector&) {
        s_sounds.push_back({"loop", id});
        return s_nextHandle++;
    },
    [](int32_t handle) {
        s_sounds.push_back({"unloop", handle});
    },
    [](int32_t, const C3Vector&) { return true; },
    // The sound's spell rule, on our entries: a looping entry asked to loop
    // is the unit's, any other plays once.
    [](int32_t id, const C3Vector*, bool looped) {
        const SoundEntriesRec* entry = g_soundEntriesDB.GetRecord(id);
        if (entry == nullptr) {
            return SPELLSOUND_NONE;
        }
        if (looped && (entry->m_Flags & 0x200)) {
            return SPELLSOUND_LOOP;
        }
        s_sounds.push_back({"once", id});
        return SPELLSOUND_PLAYED;
    },
};

inline UNITEFFECTCALLS EffectRecorder() {
    UNITEFFECTCALLS calls;
    calls.playOneShotEffect = [](CGObject_C* object, int32_t id, UNITEFFECTATTACHPPOINT point, int32_t spell,
                                 bool removeAtEnd) {
        s_effects.push_back({object->GetGUID(), id, uint32_t(point), spell, removeAtEnd, EffectFile(id)});
    };
    calls.clearSpellPrecast = [](const uint64_t& guid, int32_t spell) { s_precastCleared.push_back({guid, spell}); };
    calls.addSpellProcOneShotEffects = [](CGUnit_C*, int32_t, const SpellVisualKitRec* kit) {
        s_procKits.push_back(kit->m_ID);
    };
    return calls;
}

// The caster rig: whole-body sequences the spell code plays, and a hand
// attachment (link point 1) a weapon can hang on.
inline void WriteCasterRig(const std::string& root) {
    ASSERT_EQ(std::system(("mkdir -p '" + root + "Creature/Caster' '" + root + "Spells'").c_str()), 0);
    std::string d = RigDescription("Caster",
                                   {{"Stand", 1000, false},
                                    {"Walk", 800, false},
                                    {"Run", 600, false},
                                    {"Death", 700, true},
                                    {"SpellCast", 600, true},
                                    {"SpellCastDirected", 600, true},
                                    {"Special1H", 500, true},
                                    {"Special2H", 500, true},
                                    {"SpecialUnarmed", 500, true},
                                    {"CombatWound", 300, true},
                                    {"StandWound", 300, true},
                                    {"Dodge", 300, true},
                                    {"ShieldBlock", 300, true},
                                    {"Parry1H", 300, true},
                                    {"BattleRoar", 700, true},
                                    {"CombatCritical", 300, true},
                                    {"Parry2H", 300, true},
                                    {"Parry2HL", 300, true}},
                                   false);
    d += "attachment Hand parent=Root id=1\npivot 0.3 0 1\n";
    // The link points of the unit-effect attach points.
    for (int id : {19, 20, 21, 22, 17, 34, 23, 24, 25}) {
        d += "attachment Fx" + std::to_string(id) + " parent=Root id=" + std::to_string(id) + "\npivot 0 0 1\n";
    }
    WriteModel(root + "Creature/Caster/Caster.mdx", d);
    // The bolt's own model: one looping sequence of 800 ms.
    WriteModel(root + "Spells/Bolt.mdx", RigDescription("Bolt", {{"Stand", 800, false}}, false));
}

// Our spell tables.
inline void LoadSpellTables() {
    std::vector<AnimationDataRec> anims;
    for (int32_t id = 0; id <= 169; ++id) {
        AnimationDataRec r{};
        r.m_ID = id;
        r.m_Name = g_AnimationDataStrings[id];
        r.m_Priority = id == 0 || id == 4 || id == 5 ? 1 : 10;
        anims.push_back(r);
    }
    Reload(g_animationDataDB, anims);

    auto kit = [](int32_t id, int32_t anim) {
        SpellVisualKitRec k{};
        k.m_ID = id;
        k.m_AnimID = anim;
        return k;
    };
    SpellVisualKitRec precast = kit(kBoltPrecast, 32);  // SpellCast
    precast.m_EffectPoint1 = kFxHead;
    precast.m_EffectPoint2 = kFxLeft;
    precast.m_EffectPoint3 = kFxRight;
    precast.m_EffectPoint0 = kFxBase;
    precast.m_EffectPoint4 = kFxWorld;
    precast.m_EffectPoint5 = kFxBreath;
    precast.m_EffectPoint6 = kFxChest;
    precast.m_EffectPoint7 = kFxSeven;
    precast.m_EffectPoint8 = kFxEight;
    precast.m_EffectPoint9 = kFxNine;
    precast.m_SoundID = kHumSound;
    SpellVisualKitRec cast = kit(kBoltCast, 53);  // SpellCastDirected
    cast.m_EffectPoint3 = kFxRight;
    cast.m_SoundID = kCrackSound;
    SpellVisualKitRec impact = kit(kBoltImpact, 9);  // CombatWound
    impact.m_EffectPoint1 = kFxSpark;
    impact.m_EffectPoint6 = kFxChest;
    impact.m_EffectPoint0 = kFxBase;
    impact.m_EffectPoint4 = kFxWorld;
    impact.m_SoundID = kCrackSound;
    SpellVisualKitRec bless = kit(kBlessKit, -1);
    bless.m_EffectPoint0 = kFxBase;
    SpellVisualKitRec channel = kit(kBoltChannel, 32);
    SpellVisualKitRec bowImpact = kit(kBowImpact, 200);  // no animation the units can play
    bowImpact.m_EffectPoint1 = kFxSpark;
    SpellVisualKitRec special = kit(kSpecialKit, 58);
    Reload(g_spellVisualKitDB, {precast, cast, impact, bless, channel, bowImpact, special});

    SpellVisualRec bolt{}, blessing{}, bow{};
    bolt.m_ID = kBoltVisual;
    bolt.m_PrecastKit = kBoltPrecast;
    bolt.m_CastKit = kBoltCast;
    bolt.m_ImpactKit = kBoltImpact;
    bolt.m_ChannelKit = kBoltChannel;
    bolt.m_HasMissile = 1;
    bolt.m_MissileModel = kFxBolt;
    bolt.m_MissileDestinationAttachment = 2;
    bolt.m_MissileSound = kWhistleSound;
    blessing.m_ID = kBlessVisual;
    blessing.m_ImpactKit = kBlessKit;
    bow.m_ID = kBowVisual;
    bow.m_PrecastKit = kBoltPrecast;
    bow.m_ImpactKit = kBowImpact;
    bow.m_HasMissile = 1;
    bow.m_MissileModel = kFxBolt;
    bow.m_MissileDestinationAttachment = 2;
    Reload(g_spellVisualDB, {bolt, blessing, bow});

    SpellRec frost{}, blessSpell{}, bear{}, shot{};
    frost.m_ID = kFrostBolt;
    frost.m_SpellVisualID = kBoltVisual;
    frost.m_AttributesEx = 0x4;  // a completed cast leaves its animation to finish
    frost.m_Speed = 20.0f;
    blessSpell.m_ID = kBlessing;
    blessSpell.m_SpellVisualID = kBlessVisual;
    bear.m_ID = kBearForm;
    bear.m_SpellVisualID = kBlessVisual;
    bear.m_Effect[0] = 6;
    bear.m_EffectAura[0] = 36;
    shot.m_ID = kArcaneShot;
    shot.m_Attributes = 0x2;
    Reload(g_spellDB, {frost, blessSpell, bear, shot});

    std::vector<SpellVisualEffectNameRec> names;
    const std::pair<int32_t, const char*> files[] = {
        {kFxHead, "Spells\\Frost_Head.mdx"},    {kFxLeft, "Spells\\Frost_HandL.mdx"},
        {kFxRight, "Spells\\Frost_HandR.mdx"},  {kFxBase, "Spells\\Frost_Base.mdx"},
        {kFxWorld, "Spells\\Frost_Ground.mdx"}, {kFxBreath, "Spells\\Frost_Breath.mdx"},
        {kFxChest, "Spells\\Frost_Chest.mdx"},  {kFxSeven, "Spells\\Frost_Seven.mdx"},
        {kFxEight, "Spells\\Frost_Eight.mdx"},  {kFxNine, "Spells\\Frost_Nine.mdx"},
        {kFxBolt, "Spells\\Bolt.mdx"},          {kFxSpark, "Spells\\Frost_Spark.mdx"},
    };
    for (const auto& [id, file] : files) {
        SpellVisualEffectNameRec r{};
        r.m_ID = id;
        r.m_Name = "";
        r.m_FileName = file;
        names.push_back(r);
    }
    Reload(g_spellVisualEffectNameDB, names);

    SoundEntriesRec hum{}, crack{}, whistle{};
    hum.m_ID = kHumSound;
    hum.m_Flags = 0x200;  // looping
    crack.m_ID = kCrackSound;
    whistle.m_ID = kWhistleSound;
    whistle.m_Flags = 0x200;
    Reload(g_soundEntriesDB, {hum, crack, whistle});
}

inline void FreeSpellTables() {
    g_spellVisualKitDB.Free();
    g_spellVisualDB.Free();
    g_spellDB.Free();
    g_spellVisualEffectNameDB.Free();
    g_soundEntriesDB.Free();
}

class SpellEffectsSuite : public UnitAnimSuite {
protected:
    static void SetUpTestSuite() {
        UnitAnimSuite::SetUpTestSuite();
        WriteCasterRig(s_dir->Path() + "/");
        QFile::RebuildHash();
        // Effect and missile models load in the background, as in the client.
        AsyncFileReadInitialize();
    }
    static void TearDownTestSuite() {
        AsyncFileReadDestroy();
        UnitAnimSuite::TearDownTestSuite();
        QRegDestroy();  // the loader's debug switch read the registry
    }
    void SetUp() override {
        UnitAnimSuite::SetUp();
        LoadSpellTables();
        UnitSoundSetCalls(&kSoundRecorder);
        const UNITEFFECTCALLS calls = EffectRecorder();
        UnitEffectSetCalls(&calls);
        s_effects.clear();
        s_precastCleared.clear();
        s_procKits.clear();
        s_sounds.clear();
        m_mage = Make(kMage, 3, "Creature\\Caster\\Caster.mdx");
        m_target = Make(kTarget, 3, "Creature\\Caster\\Caster.mdx");
        ASSERT_NE(m_mage, nullptr);
        ASSERT_NE(m_target, nullptr);
        s_sounds.clear();
    }
    void TearDown() override {
        UnitEffectsShutdown();
        AsyncFileReadWaitAll();
        AsyncModelPollHandler();
        UnitAnimSuite::TearDown();
        UnitEffectSetCalls(nullptr);
        UnitSoundSetCalls(nullptr);
        FreeSpellTables();
    }
    static const SpellVisualKitRec* Kit(int32_t id) { return g_spellVisualKitDB.GetRecord(id); }
    // The unit holds an item in a virtual slot: class, subclass and inventory type.
    static void Hold(CGUnit_C* unit, uint32_t slot, uint32_t display, uint8_t classId, uint8_t subclass,
                     uint8_t inventoryType) {
        unit->m_unit[UNIT_VIRTUAL_ITEM_SLOT_DISPLAY + slot] = display;
        unit->m_unit[UNIT_VIRTUAL_ITEM_INFO + 2 * slot] =
            uint32_t(classId) | uint32_t(subclass) << 8 | uint32_t(inventoryType) << 24;
    }
    // Animates the unit's model by `ms` (its sequence events and ends run).
    void Advance(uint32_t ms) { s_now += ms; }

    CGUnit_C* m_mage = nullptr;
    CGUnit_C* m_target = nullptr;
};

}  // namespace spellfx_test
