// Unit field changes sent by our world server reach the unit module's
// handlers: health to 0 plays the death, back above 0 the revival; the
// feign-death flag; the stand state; the mount display creates and then
// destroys the mount; a mount display without a model file mounts nothing.
// Field changes tell the interface what it shows: health, level, faction,
// charm, pet name, the unit flags' events, the active player's death and
// revival, and the ranged item a creature holds. A rebuilt quest giver asks
// for its status again, a channel loops its kit's sound, and a unit back in
// range looks at its target again.

#include "objects/GameUIRecorder.h"
#include "objects/WorldGameFixture.h"
#include "objects/UnitAnimFixture.h"
#include "model/build/Model.h"

using namespace nettest;
using namespace unitanim_test;

namespace {

constexpr uint64_t kHero = 0x0000000000002A11ull;
constexpr const char* kSplit = "Creature\\Split\\Split.mdx";

std::vector<Field> Creature(uint64_t guid, std::vector<Field> more = {}) {
    std::vector<Field> f = objwrite::GuidField("OBJECT_FIELD_GUID", guid);
    f.push_back({"OBJECT_FIELD_TYPE", 9});
    f.push_back({"OBJECT_FIELD_SCALE_X", objwrite::FloatBits(1.0f)});
    f.push_back({"UNIT_FIELD_HEALTH", 80});
    f.push_back({"UNIT_FIELD_MAXHEALTH", 80});
    f.push_back({"UNIT_FIELD_LEVEL", 3});
    f.insert(f.end(), more.begin(), more.end());
    return f;
}

Bytes Change(uint64_t guid, std::vector<Field> fields) {
    objwrite::UpdateWriter w;
    w.Values(3, guid, fields);
    return ServerMsg(169, w.Update());
}

// The request ids our server answers with the next change.
enum : uint32_t { kDie = 601, kRevive, kFeign, kUnfeign, kSit, kMount, kDismount, kHollowMount, kLevel };

class UnitFields : public worldgame::WorldGame {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        WriteRigs(m_root.Path() + "/");
        QFile::SetBasePath((m_root.Path() + "/").c_str());
        QFile::RebuildHash();
        ModelInitialize();
        LoadAnimTables();
    }
    void TearDown() override {
        ModelDestroy();
        // No read finishes here (the file loader does not run), so a model
        // left waiting for one would outlive the cache with its copies.
        EXPECT_EQ(ModelLiveCount(), 0u);
        QFile::Destroy();
        WorldGame::TearDown();
    }
    // The unit module as a game start runs it, over a manager of the
    // connection.
    void StartGame() {
        StartObjects("unitfields_move.txt");
        CGUnit_C::ClientInitialize();
        CGUnit_C::Initialize();
    }
    void StopGame() {
        CGUnit_C::Shutdown();
        StopObjects();
        CGUnit_C::PostShutdown();
    }
    void Ask(uint32_t id) {
        CDataStore msg;
        msg.Put(id);
        msg.Finalize();
        ClientServices_Send(&msg);
    }
    static CGUnit_C* Unit(uint64_t guid) { return static_cast<CGUnit_C*>(OBJECT_PTR(guid)); }

    modeltest::RecordingDevice m_device;
};

TEST_F(UnitFields, ServerChangesReachTheUnitsHandlers) {
    WorldServerConfig wc;
    wc.characters = {{kHero, "Tamsin", 12}};
    {
        objwrite::UpdateWriter w;
        w.Create(3, kBoar, objwrite::Movement{}, Creature(kBoar));
        w.Create(3, kHeron, objwrite::Movement{}, Creature(kHeron));
        wc.replies[61] = {ServerMsg(169, w.Update())};
    }
    wc.replies[kDie] = {Change(kBoar, {{"UNIT_FIELD_HEALTH", 0}})};
    wc.replies[kRevive] = {Change(kBoar, {{"UNIT_FIELD_HEALTH", 80}})};
    wc.replies[kFeign] = {Change(kBoar, {{"UNIT_FIELD_FLAGS", 0x4000}})};
    wc.replies[kUnfeign] = {Change(kBoar, {{"UNIT_FIELD_FLAGS", 0}})};
    wc.replies[kSit] = {Change(kBoar, {{"UNIT_FIELD_BYTES_1", 1}})};
    wc.replies[kMount] = {Change(kHeron, {{"UNIT_FIELD_MOUNTDISPLAYID", 21}})};
    wc.replies[kDismount] = {Change(kHeron, {{"UNIT_FIELD_MOUNTDISPLAYID", 0}})};
    wc.replies[kHollowMount] = {Change(kHeron, {{"UNIT_FIELD_MOUNTDISPLAYID", 22}})};
    wc.replies[kLevel] = {Change(kHeron, {{"UNIT_FIELD_LEVEL", 4}})};
    Connect(std::move(wc));
    ASSERT_FALSE(HasFatalFailure());

    StartGame();
    ClientServices_CharacterLogin(kHero, 0, nullptr);
    ASSERT_TRUE(Pump([] { return ClntObjMgrActiveCount() == 2; }));
    // The cache holds the mount's file already (its own load is asynchronous).
    HMODEL__* cached = ObjectModelCreate("Creature\\Whole\\Whole.mdx", TYPE_UNIT, MODEL_LOAD_BLOCKING);
    CGUnit_C* boar = Unit(kBoar);
    CGUnit_C* heron = Unit(kHeron);
    ASSERT_NE(boar, nullptr);
    ASSERT_NE(heron, nullptr);
    WearRig(boar, kSplit);
    WearRig(heron, kSplit);
    boar->PlayMovementAnim();

    auto step = [&](uint32_t id, const std::function<bool()>& done) {
        Ask(id);
        return Pump(done);
    };
    // Health to 0: the death plays once; back above 0: standing again.
    ASSERT_TRUE(step(kDie, [&] { return boar->m_currentAnims[0] == 1; }));
    EXPECT_TRUE(boar->m_renderFlags & UNITRENDER_DEATH_ANIM_PLAYED);
    ASSERT_TRUE(step(kRevive, [&] { return boar->m_currentAnims[0] == 0; }));
    EXPECT_FALSE(boar->m_renderFlags & UNITRENDER_DEATH_ANIM_PLAYED);
    EXPECT_EQ(boar->m_queuedAnim, -1);
    // The feign-death flag: dying without dying, and standing up again.
    ASSERT_TRUE(step(kFeign, [&] { return boar->m_currentAnims[0] == 1; }));
    ASSERT_TRUE(step(kUnfeign, [&] { return boar->m_currentAnims[0] == 0; }));
    // The stand state from the server: sitting down.
    ASSERT_TRUE(step(kSit, [&] { return boar->m_currentAnims[0] == 96; }));
    // The mount display: the mount comes, with the rider on it, and goes.
    HMODEL__* rider = heron->m_model;
    ASSERT_TRUE(step(kMount, [&] { return (heron->m_displayFlags & UNITSTATE_TEMP_CHAR_MODEL) != 0; }));
    EXPECT_NE(heron->m_model, rider);
    EXPECT_EQ(heron->m_tempCharModel, rider);
    ASSERT_TRUE(step(kDismount, [&] { return (heron->m_displayFlags & UNITSTATE_TEMP_CHAR_MODEL) == 0; }));
    EXPECT_EQ(heron->m_model, rider);
    EXPECT_EQ(heron->m_tempCharModel, nullptr);
    // A mount display whose model record names no file: no mount.
    ASSERT_TRUE(step(kHollowMount, [&] { return heron->GetUnitField(UNIT_FIELD_MOUNTDISPLAYID) == 22; }));
    EXPECT_FALSE(heron->m_displayFlags & UNITSTATE_TEMP_CHAR_MODEL);
    EXPECT_EQ(heron->m_model, rider);
    ASSERT_TRUE(step(kLevel, [&] { return heron->GetUnitField(UNIT_FIELD_LEVEL) == 4; }));
    EXPECT_EQ(ClntObjMgrRefusedMessages(), 0u);

    HandleClose(reinterpret_cast<HOBJECT__*>(cached));
    StopGame();
    ClientServices_Disconnect();
}

// A quest giver asks for its quest status when it is made, when it comes
// back into range and when it gains the flag, a flight master for its taxi
// status unless it is hostile to the player; a unit going away with a
// local target gives it up with the server.
TEST_F(UnitFields, TheNpcStatusQueriesAndTheLocalTarget) {
    constexpr uint64_t kGiver = 0xF130000000002B01ull, kMaster = 0xF130000000002B02ull,
                       kFoeMaster = 0xF130000000002B03ull;
    constexpr uint32_t kLeave = 611, kBack = 612, kFlags = 613, kGone = 614, kMark = 615;
    FactionTemplateRec settler{}, raider{};
    settler.m_ID = 31;
    settler.m_FactionGroup = 0x1;
    settler.m_EnemyGroup = 0x8;
    raider.m_ID = 32;
    raider.m_FactionGroup = 0x8;
    raider.m_EnemyGroup = 0x1;
    Reload(g_factionTemplateDB, {settler, raider});
    WorldServerConfig wc;
    wc.characters = {{kHero, "Tamsin", 12}};
    {
        objwrite::UpdateWriter w;
        std::vector<Field> hero = objwrite::Base(kHero, 25, {{"UNIT_FIELD_HEALTH", 80}, {"UNIT_FIELD_MAXHEALTH", 80}});
        hero.push_back({"UNIT_FIELD_FACTIONTEMPLATE", 31});
        w.Create(4, kHero, objwrite::Movement{}, hero, 1);
        w.Create(3, kGiver, objwrite::Movement{}, Creature(kGiver, {{"UNIT_NPC_FLAGS", 0x2}}));
        w.Create(3, kMaster, objwrite::Movement{},
                 Creature(kMaster, {{"UNIT_NPC_FLAGS", 0x8}, {"UNIT_FIELD_FACTIONTEMPLATE", 31}}));
        w.Create(3, kFoeMaster, objwrite::Movement{},
                 Creature(kFoeMaster, {{"UNIT_NPC_FLAGS", 0x8}, {"UNIT_FIELD_FACTIONTEMPLATE", 32}}));
        wc.replies[61] = {ServerMsg(169, w.Update())};
    }
    {
        objwrite::UpdateWriter w;
        w.OutOfRange({kGiver, kMaster, kFoeMaster});
        wc.replies[kLeave] = {ServerMsg(169, w.Update())};
    }
    {
        objwrite::UpdateWriter w;
        w.Near({kGiver, kMaster, kFoeMaster});
        wc.replies[kBack] = {ServerMsg(169, w.Update())};
    }
    {
        // The giver becomes a flight master too, the master a quest giver.
        objwrite::UpdateWriter w;
        w.Values(3, kGiver, {{"UNIT_NPC_FLAGS", 0xA}});
        w.Values(3, kMaster, {{"UNIT_NPC_FLAGS", 0xA}});
        wc.replies[kFlags] = {ServerMsg(169, w.Update())};
    }
    wc.replies[kGone] = {ServerMsg(170, objwrite::UpdateWriter::Destroy(kFoeMaster))};
    Connect(std::move(wc));
    ASSERT_FALSE(HasFatalFailure());
    StartGame();

    // The queries (and local targets) the client sent after request `from`
    // and before the next mark, in order; the marks number from 1.
    uint32_t marks = 0;
    auto since = [&](uint32_t from) {
        Ask(kMark);
        ++marks;
        EXPECT_EQ(WaitSent({kMark}, marks).size(), marks);
        std::vector<std::pair<uint32_t, uint64_t>> out;
        bool after = from == 0;
        uint32_t seen = 0;
        for (const Bytes& p : Sent({from, kMark, 384, 424, 316})) {
            const uint32_t id = GetU32(p.data());
            if (id == kMark) {
                if (++seen == marks) {
                    break;
                }
            } else if (id == from) {
                after = true;
            } else if (after && seen == marks - 1 && p.size() >= 12) {
                uint64_t guid = 0;
                std::memcpy(&guid, p.data() + 4, 8);
                out.emplace_back(id, guid);
            }
        }
        return out;
    };
    using Queries = std::vector<std::pair<uint32_t, uint64_t>>;

    ClientServices_CharacterLogin(kHero, 0, nullptr);
    ASSERT_TRUE(Pump([] { return ClntObjMgrActiveCount() == 4; }));
    EXPECT_EQ(since(0), (Queries{{384, kGiver}, {424, kMaster}}));

    Ask(kLeave);
    ASSERT_TRUE(Pump([] { return ClntObjMgrWaitingCount() == 3; }));
    Ask(kBack);
    ASSERT_TRUE(Pump([] { return ClntObjMgrWaitingCount() == 0 && ClntObjMgrActiveCount() == 4; }));
    EXPECT_EQ(since(kBack), (Queries{{384, kGiver}, {424, kMaster}}));

    Ask(kFlags);
    ASSERT_TRUE(Pump([&] { return Unit(kMaster)->GetUnitField(UNIT_NPC_FLAGS) == 0xA; }));
    Queries flagged = since(kFlags);
    std::sort(flagged.begin(), flagged.end());
    EXPECT_EQ(flagged, (Queries{{384, kMaster}, {424, kGiver}}));

    Unit(kFoeMaster)->m_localTarget = kHero;
    Ask(kGone);
    ASSERT_TRUE(Pump([] { return OBJECT_PTR(kFoeMaster) == nullptr; }));
    EXPECT_EQ(since(kGone), (Queries{{316, 0}}));

    StopGame();
    ClientServices_Disconnect();
    g_factionTemplateDB.Free();
}

// A quest giver whose display changes to another model is asked for its
// quest status again once its artwork is rebuilt; another creature is not.
TEST_F(UnitFields, ARebuiltQuestGiverIsAskedForItsStatusAgain) {
    constexpr uint64_t kGiver = 0xF130000000002C01ull, kBeast = 0xF130000000002C02ull;
    constexpr uint32_t kReshape = 621, kMark = 622;
    constexpr const char* kWhole = "Creature\\Whole\\Whole.mdx";
    ReloadDisplaysOnModels({{21, 11, kWhole}, {23, 13, kSplit}});
    WorldServerConfig wc;
    wc.characters = {{kHero, "Tamsin", 12}};
    {
        objwrite::UpdateWriter w;
        w.Create(4, kHero, objwrite::Movement{},
                 objwrite::Base(kHero, 25, {{"UNIT_FIELD_HEALTH", 80}, {"UNIT_FIELD_MAXHEALTH", 80}}), 1);
        w.Create(3, kGiver, objwrite::Movement{},
                 Creature(kGiver, {{"UNIT_NPC_FLAGS", 0x2}, {"UNIT_FIELD_DISPLAYID", 21}}));
        w.Create(3, kBeast, objwrite::Movement{}, Creature(kBeast, {{"UNIT_FIELD_DISPLAYID", 21}}));
        wc.replies[61] = {ServerMsg(169, w.Update())};
    }
    {
        objwrite::UpdateWriter w;
        w.Values(3, kGiver, {{"UNIT_FIELD_DISPLAYID", 23}});
        w.Values(3, kBeast, {{"UNIT_FIELD_DISPLAYID", 23}});
        wc.replies[kReshape] = {ServerMsg(169, w.Update())};
    }
    Connect(std::move(wc));
    ASSERT_FALSE(HasFatalFailure());
    StartGame();
    // The cache holds both files already, so the units' models are loaded
    // copies (their own loads are asynchronous).
    HMODEL__* cached[] = {ObjectModelCreate(kWhole, TYPE_UNIT, MODEL_LOAD_BLOCKING),
                          ObjectModelCreate(kSplit, TYPE_UNIT, MODEL_LOAD_BLOCKING)};
    ClientServices_CharacterLogin(kHero, 0, nullptr);
    ASSERT_TRUE(Pump([] { return ClntObjMgrActiveCount() == 3; }));
    Ask(kReshape);
    ASSERT_TRUE(Pump([] { return Unit(kBeast)->GetUnitField(UNIT_FIELD_DISPLAYID) == 23; }));
    EXPECT_EQ(Unit(kGiver)->m_modelData->m_ID, 13);
    Ask(kMark);
    ASSERT_EQ(WaitSent({kMark}, 1).size(), 1u);
    std::vector<uint64_t> asked;  // the givers asked after the change
    bool after = false;
    for (const Bytes& p : Sent({kReshape, kMark, 384})) {
        const uint32_t id = GetU32(p.data());
        if (id == kReshape) {
            after = true;
        } else if (id == kMark) {
            break;
        } else if (after && p.size() >= 12) {
            uint64_t guid = 0;
            std::memcpy(&guid, p.data() + 4, 8);
            asked.push_back(guid);
        }
    }
    EXPECT_EQ(asked, std::vector<uint64_t>{kGiver});
    for (HMODEL__* model : cached) {
        HandleClose(reinterpret_cast<HOBJECT__*>(model));
    }
    StopGame();
    ClientServices_Disconnect();
}

constexpr uint64_t kPet = 0xF140000000000A01ull;
constexpr uint64_t kActiveHero = 0x0000000000000A02ull;

// The unit module's handlers over units made by update messages, with the
// interface recorded.
class UnitFieldEvents : public UnitAnimSuite {
protected:
    void SetUp() override {
        UnitAnimSuite::SetUp();
        MirrorHandlerInitialize();
        objwrite::UpdateWriter w;
        w.Create(4, kActiveHero, objwrite::Movement{}, Base(kActiveHero, 25), 1);
        Apply(w.Update());
        std::vector<Field> pet = objwrite::GuidField("UNIT_FIELD_CHARMEDBY", kActiveHero);
        ASSERT_NE(Make(kPet, 3, kSplit, pet), nullptr);
        ASSERT_NE(Make(kBoar, 3, kSplit, objwrite::GuidField("UNIT_FIELD_SUMMON", kPet)), nullptr);
        ASSERT_NE(Unit(kActiveHero), nullptr);
    }
    void TearDown() override {
        MirrorHandlerShutdown();
        UnitAnimSuite::TearDown();
    }
    void Change(uint64_t guid, uint32_t typeId, std::vector<Field> fields) {
        objwrite::UpdateWriter w;
        w.Values(typeId, guid, fields);
        Apply(w.Update());
    }
    static std::string UnitLine(uint64_t guid, uint32_t slot) {
        char text[64];
        std::snprintf(text, sizeof text, "unit %llx %u", static_cast<unsigned long long>(guid), slot);
        return text;
    }
    static std::string GuidLine(const char* what, uint64_t guid) {
        char text[64];
        std::snprintf(text, sizeof text, "%s %llx", what, static_cast<unsigned long long>(guid));
        return text;
    }

    GameUIRecorder m_ui;
};

TEST_F(UnitFieldEvents, ChangesReachTheInterface) {
    struct Case {
        const char* what;
        uint64_t guid;
        uint32_t typeId;
        std::vector<Field> fields;
        std::vector<std::string> lines;  // each among the lines recorded
    };
    const Case cases[] = {
        {"health lost", kBoar, 3, {{"UNIT_FIELD_HEALTH", 60}}, {UnitLine(kBoar, 14)}},
        {"level", kBoar, 3, {{"UNIT_FIELD_LEVEL", 4}}, {GuidLine("plateLevel", kBoar)}},
        {"faction", kBoar, 3, {{"UNIT_FIELD_FACTIONTEMPLATE", 7}}, {UnitLine(kPet, 27)}},
        {"charmer", kBoar, 3, objwrite::GuidField("UNIT_FIELD_CHARMEDBY", kPet), {UnitLine(kBoar, 27)}},
        {"pet renamed", kPet, 3, {{"UNIT_FIELD_PET_NAME_TIMESTAMP", 9}}, {"event 301"}},
        {"pet attacks", kPet, 3, {{"UNIT_FIELD_FLAGS", 0x800}}, {"event 304"}},
        {"pet stops", kPet, 3, {{"UNIT_FIELD_FLAGS", 0}}, {"event 305"}},
        {"pvp",
         kBoar,
         3,
         {{"UNIT_FIELD_FLAGS", 0x1000}},
         {UnitLine(kBoar, 160), UnitLine(kBoar, 27), UnitLine(kPet, 27)}},
        {"aura flag", kBoar, 3, {{"UNIT_FIELD_FLAGS", 0x8000000}}, {UnitLine(kBoar, 39)}},
        {"tooltip flag", kBoar, 3, {{"UNIT_FIELD_FLAGS", 0x4000000}}, {GuidLine("tooltip", kBoar)}},
        {"in combat", kActiveHero, 4, {{"UNIT_FIELD_FLAGS", 0x80000}}, {"event 167"}},
        {"out of combat", kActiveHero, 4, {{"UNIT_FIELD_FLAGS", 0}}, {"event 168"}},
        {"hero dies",
         kActiveHero,
         4,
         {{"UNIT_FIELD_HEALTH", 0}},
         {"repop 300000", "closeLoot 1 0", "updateActivePlayer", "inputUpdate"}},
        {"hero lives",
         kActiveHero,
         4,
         {{"UNIT_FIELD_HEALTH", 50}},
         {"event 244", "inputUpdate", "unlockAllItems"}},
        {"hero feigns death",
         kActiveHero,
         4,
         {{"UNIT_FIELD_FLAGS", 0x4000}},
         {UnitLine(kActiveHero, 14), "updateActivePlayer"}},
        {"zone channels held", kActiveHero, 4, {{"UNIT_FIELD_FLAGS", 0x100000}}, {}},
        {"zone channels follow", kActiveHero, 4, {{"UNIT_FIELD_FLAGS", 0}}, {"chat zones"}},
        {"turning held", kActiveHero, 4, {{"UNIT_FIELD_FLAGS", 0x40000}}, {"inputUpdate"}},
        {"turning free", kActiveHero, 4, {{"UNIT_FIELD_FLAGS", 0}}, {"inputUpdate"}},
    };
    // The hero stands on the ground: a falling player's death is not redrawn.
    Unit(kActiveHero)->m_move.m_moveFlags &= ~uint32_t(MOVEFLAG_FALLING);
    CGUnit_C::m_activeMover = kActiveHero;
    for (const Case& c : cases) {
        m_ui.lines.clear();
        Change(c.guid, c.typeId, c.fields);
        for (const std::string& line : c.lines) {
            EXPECT_NE(std::find(m_ui.lines.begin(), m_ui.lines.end(), line), m_ui.lines.end())
                << c.what << ": no \"" << line << "\"";
        }
    }
    // A pet's attack flag belongs to its master: the boar, nobody's pet, raises none.
    m_ui.lines.clear();
    Change(kBoar, 3, {{"UNIT_FIELD_FLAGS", 0x800}});
    EXPECT_EQ(std::find(m_ui.lines.begin(), m_ui.lines.end(), "event 304"), m_ui.lines.end());
    // Only lifting the hero's zone hold moves the zone channels: setting it,
    // or a flag of another unit, does not.
    Change(kActiveHero, 4, {{"UNIT_FIELD_FLAGS", 0x100000}});
    Change(kBoar, 3, {{"UNIT_FIELD_FLAGS", 0x100000}});
    Change(kBoar, 3, {{"UNIT_FIELD_FLAGS", 0}});
    EXPECT_EQ(std::find(m_ui.lines.begin(), m_ui.lines.end(), "chat zones"), m_ui.lines.end());
    // A unit's plate flashes for health lost, not for health gained.
    Unit(kBoar)->NamePlateAddOrUpdate();
    ASSERT_NE(Unit(kBoar)->GetNamePlate(), nullptr);
    m_ui.lines.clear();
    Change(kBoar, 3, {{"UNIT_FIELD_HEALTH", 40}});
    EXPECT_EQ(m_ui.Matching("plateflash").size(), 1u);
    Change(kBoar, 3, {{"UNIT_FIELD_HEALTH", 45}});
    EXPECT_EQ(m_ui.Matching("plateflash").size(), 1u) << "healed: no flash";
    Unit(kBoar)->NamePlateRelease();
    CGUnit_C::NamePlateShutdown();
    // A unit that is not the mover dies and lives without the input control.
    m_ui.lines.clear();
    Change(kBoar, 3, {{"UNIT_FIELD_HEALTH", 0}});
    Change(kBoar, 3, {{"UNIT_FIELD_HEALTH", 50}});
    EXPECT_TRUE(m_ui.Matching("inputUpdate").empty());
    // Control regained makes the hero the mover again; while locked it is not.
    CGUnit_C::m_activeMover = 0;
    Change(kActiveHero, 4, {{"UNIT_FIELD_FLAGS", 0x4}});
    EXPECT_EQ(CGUnit_C::m_activeMover, 0u);
    Change(kActiveHero, 4, {{"UNIT_FIELD_FLAGS", 0}});
    EXPECT_EQ(CGUnit_C::m_activeMover, kActiveHero);
    CGUnit_C::m_activeMover = 0;
    CGUnit_C::StopHeartBeat();
}

// A unit's death ends the spells aimed at it: a modal spell targeting it is
// cancelled as its target died, and the locked target's death also stops
// the auto-repeating spell.
TEST_F(UnitFieldEvents, ADeathEndsTheSpellsAimedAtTheUnit) {
    const struct {
        const char* what;
        uint64_t modal;
        uint64_t locked;
        size_t cancels;
        size_t repeats;
    } cases[] = {
        {"aimed at by nothing", 0, 0, 0, 0},
        {"a modal spell's target", kBoar, 0, 1, 0},
        {"another unit's modal spell", kPet, 0, 0, 0},
        {"the locked target", 0, kBoar, 0, 1},
    };
    for (const auto& c : cases) {
        Change(kBoar, 3, {{"UNIT_FIELD_HEALTH", 100}});
        m_ui.modalTarget = c.modal;
        m_ui.locked = c.locked;
        m_ui.lines.clear();
        Change(kBoar, 3, {{"UNIT_FIELD_HEALTH", 0}});
        EXPECT_EQ(m_ui.Matching("cancelSpell 1 1 81").size(), c.cancels) << c.what;
        EXPECT_EQ(m_ui.Matching("cancelAutoRepeat").size(), c.repeats) << c.what;
    }
    m_ui.modalTarget = 0;
}

TEST_F(UnitFieldEvents, TheRangedItemFollowsItsDisplayField) {
    CGUnit_C* boar = Unit(kBoar);
    Change(kBoar, 3, {{"UNIT_VIRTUAL_ITEM_SLOT_DISPLAY", 555, 2}, {"UNIT_VIRTUAL_ITEM_INFO", 0x0F000202u, 4}});
    EXPECT_EQ(boar->m_ammoDisplay, 555u);
    Change(kBoar, 3, {{"UNIT_VIRTUAL_ITEM_SLOT_DISPLAY", 0, 2}});
    EXPECT_EQ(boar->m_ammoDisplay, 0u);
}


// A unit's new target (not the active player's) turns its head toward it
// when it stands in front; lootable sets off the loot tutorial.
// Back in range a unit turns its head to its target again.
TEST_F(UnitFieldEvents, BackInRangeTheHeadTurnsToTheTargetAgain) {
    CGUnit_C* boar = Unit(kBoar);
    CGUnit_C* heron = Make(kHeron, 3, kSplit);
    ASSERT_NE(heron, nullptr);
    const C3Vector up(0.0f, 0.0f, 1.0f);
    ModelAnimate(boar->m_model, C3Vector(0.0f, 0.0f, 0.0f), 0.0f, up, 1.0f, C3Vector(), C3Vector(0, 1, 0), 0xFFFFFFFFu);
    ModelAnimate(heron->m_model, C3Vector(5.0f, 0.0f, 0.0f), 0.0f, up, 1.0f, C3Vector(), C3Vector(0, 1, 0),
                 0xFFFFFFFFu);
    Change(kBoar, 3, objwrite::GuidField("UNIT_FIELD_TARGET", kHeron));
    ASSERT_TRUE(boar->m_renderFlags & 0x4);
    objwrite::UpdateWriter away;
    away.OutOfRange({kBoar});
    Apply(away.Update());
    ASSERT_TRUE(boar->IsDisabled());
    boar->m_renderFlags &= ~0x4u;
    objwrite::UpdateWriter back;
    back.Near({kBoar});
    Apply(back.Update());
    ASSERT_FALSE(boar->IsDisabled());
    EXPECT_TRUE(boar->m_renderFlags & 0x4);
}

// A channel plays its kit's sound as the unit's looping spell sound until
// the channel ends.
TEST_F(UnitFieldEvents, AChannelLoopsItsKitsSoundUntilItEnds) {
    SpellRec drain{};
    drain.m_ID = 301;
    drain.m_SpellVisualID = 301;
    Reload(g_spellDB, {drain});
    SpellVisualRec visual{};
    visual.m_ID = 301;
    visual.m_ChannelKit = 301;
    Reload(g_spellVisualDB, {visual});
    SpellVisualKitRec kit{};
    kit.m_ID = 301;
    kit.m_AnimID = -1;
    kit.m_SoundID = 71;
    for (int32_t& proc : kit.m_charProc) {
        proc = -1;
    }
    Reload(g_spellVisualKitDB, {kit});
    SoundEntriesRec hum{};
    hum.m_ID = 71;
    Reload(g_soundEntriesDB, {hum});
    static std::vector<std::string> s_loops;
    s_loops.clear();
    UNITSOUNDCALLS calls = UnitSoundCalls();
    calls.sharedRegister = [](int32_t sound, const C3Vector&) {
        s_loops.push_back("loop " + std::to_string(sound));
        return int32_t(5);
    };
    calls.sharedUnregister = [](int32_t handle) { s_loops.push_back("stop " + std::to_string(handle)); };
    calls.sharedSetPos = [](int32_t, const C3Vector&) { return true; };
    UnitSoundSetCalls(&calls);
    Change(kBoar, 3, {{"UNIT_CHANNEL_SPELL", 301}});
    EXPECT_EQ(s_loops, std::vector<std::string>{"loop 71"});
    Change(kBoar, 3, {{"UNIT_CHANNEL_SPELL", 0}});
    EXPECT_EQ(s_loops, (std::vector<std::string>{"loop 71", "stop 5"}));
    UnitSoundSetCalls(nullptr);
    g_soundEntriesDB.Free();
    g_spellVisualKitDB.Free();
    g_spellVisualDB.Free();
    g_spellDB.Free();
}

// A stand state the unit took ahead of the server holds until the server's
// byte agrees with it; then the field speaks again.
TEST_F(UnitFieldEvents, TheServerConfirmsALocalStandState) {
    CGUnit_C* boar = Unit(kBoar);
    boar->m_localStandState = 1;
    Change(kBoar, 3, {{"UNIT_FIELD_BYTES_1", 8}});
    EXPECT_EQ(boar->m_localStandState, 1) << "another state: the local one holds";
    Change(kBoar, 3, {{"UNIT_FIELD_BYTES_1", 1}});
    EXPECT_EQ(boar->m_localStandState, -1);
    EXPECT_EQ(boar->GetStandState(), 1u);
}

TEST_F(UnitFieldEvents, TheHeadFollowsANewTargetAndLootTeaches) {
    CGUnit_C* boar = Unit(kBoar);
    CGUnit_C* heron = Make(kHeron, 3, kSplit);
    ASSERT_NE(heron, nullptr);
    const C3Vector up(0.0f, 0.0f, 1.0f);
    ModelAnimate(boar->m_model, C3Vector(0.0f, 0.0f, 0.0f), 0.0f, up, 1.0f, C3Vector(), C3Vector(0, 1, 0), 0xFFFFFFFFu);
    ModelAnimate(heron->m_model, C3Vector(5.0f, 0.0f, 0.0f), 0.0f, up, 1.0f, C3Vector(), C3Vector(0, 1, 0),
                 0xFFFFFFFFu);
    boar->m_renderFlags &= ~0x4u;
    Change(kBoar, 3, objwrite::GuidField("UNIT_FIELD_TARGET", kHeron));
    EXPECT_TRUE(boar->m_renderFlags & 0x4);
    // The active player follows its local target, not the field.
    CGUnit_C* hero = Unit(kActiveHero);
    WearRig(hero, kSplit);
    ModelAnimate(hero->m_model, C3Vector(0.0f, 0.0f, 0.0f), 0.0f, up, 1.0f, C3Vector(), C3Vector(0, 1, 0),
                 0xFFFFFFFFu);
    hero->m_renderFlags &= ~0x4u;
    Change(kActiveHero, 4, objwrite::GuidField("UNIT_FIELD_TARGET", kHeron));
    EXPECT_FALSE(hero->m_renderFlags & 0x4);

    m_ui.lines.clear();
    Change(kBoar, 3, {{"UNIT_DYNAMIC_FLAGS", 0x1}});
    EXPECT_NE(std::find(m_ui.lines.begin(), m_ui.lines.end(), "tutorial 6"), m_ui.lines.end());
    EXPECT_TRUE(boar->m_displayFlags & UNITSTATE_LOOT_ART);
}

}  // namespace
