// Shared by the unit animation tests: a manager with units made by the
// object message writer, rigs written by the model writer with named
// sequences (one with a split body, one without), and our own animation,
// emote, display and form tables.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "archive/Archive.h"
#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "events/Events.h"
#include "model/IModel.h"
#include "model/RecordingDevice.h"
#include "net/NetClient.h"
#include "objects/Objects.h"
#include "tools/dbc/DBCImage.h"
#include "db/DbTestUtil.h"
#include "tools/mdlwrite/MdlWriter.h"
#include "tools/objwrite/ObjWriter.h"

namespace unitanim_test {

using objwrite::Field;

// Builds small rigs as binary model files, fills the client tables with known rows, and turns
// written create messages into units that wear those rigs. The files are made once per suite;
// clock, tables, model layer, object manager and movement are set up afresh for each test. A test
// normally calls Make, which sends a create message through the update handler, looks the unit up
// by guid and hands it to WearRig. Time comes from the shared s_now, so it moves only when a test
// changes it, and Anims reads back what the unit plays.
constexpr uint64_t kBoar = 0xF130000000000301ull;
constexpr uint64_t kHeron = 0xF130000000000302ull;
constexpr uint64_t kRider = 0x0000000000000404ull;

// Our animation table: priority, body flags and queue flags of the ids the
// tests use; every other id is a plain whole-body animation of priority 0.
struct AnimRow {
    // The rows are brace-filled in this order, flags before priority: {16, 0x08, 10, 0} is
    // animation 16 with body flags 0x08, priority 10 and no queue flags.
    int32_t id;
    uint32_t flags;
    int32_t priority;
    uint32_t queue;
};
inline const std::vector<AnimRow>& AnimRows() {
    static const std::vector<AnimRow> rows = {
        // Stand, walk and run are the mount's while mounted (body flag 0x01).
        {0, 0x01, 1, 0},  {1, 0, 500, 0},    {3, 0, 1, 0},      {4, 0x41, 1, 0},   {5, 0x41, 1, 0},
        {6, 0, 500, 0},   {11, 0, 1, 0},     {12, 0, 1, 0},     {13, 0x40, 1, 0},  {16, 0x08, 10, 0}, {17, 0x08, 10, 0}, {41, 0, 1, 0},
        {42, 0x40, 1, 0}, {45, 0x40, 1, 0},  {50, 0, 10, 0},    {53, 0, 10, 0x08}, {55, 0x20, 10, 0}, {60, 0x08, 5, 0},
        {66, 0, 20, 0},   {89, 0x02, 10, 0}, {91, 0, 1, 0},     {94, 0x01, 30, 0}, {95, 0, 2, 0x04},
        {96, 0, 20, 0},   {97, 0, 1, 0},     {98, 0, 20, 0},    {119, 0x40, 1, 0}, {120, 0, 1, 0},
        {131, 0, 500, 0}, {132, 0, 500, 0},  {143, 0x40, 1, 0},
    };
    return rows;
}

// Sequence lines of a rig: name, length and whether it loops.
struct RigSequence {
    const char* name;
    int32_t length;
    // True writes flags=1 on the sequence line and false leaves it out, so Death is true while
    // Stand, which repeats, is false.
    bool once;
};

// Builds the text that WriteModel turns into a binary model. Each rig gets the same single
// triangle, Root bone and Seat attachment; split only adds further bones.
inline std::string RigDescription(const char* name, const std::vector<RigSequence>& sequences, bool split) {
    std::string d = "version 800\nmodel " + std::string(name) + "\nbounds 1.5 -1 -1 0 1 1 2\n";
    int32_t at = 0;
    for (const RigSequence& s : sequences) {
        d += "sequence " + std::string(s.name) + " " + std::to_string(at) + " " + std::to_string(at + s.length) +
             " speed=3" + (s.once ? " flags=1" : "") + "\n";
        // The sequences share one timeline with a gap of 100 between them, so no two ranges touch.
        // For Turner, Stand is 0 to 1000, Stop 1100 to 1500 and ShuffleLeft 1600 to 2200.
        at += s.length + 100;
    }
    d += "texture 0 - 0\nmaterial 0\nlayer filter=0 texture=0\n"
         "geoset material=0 radius=1.5 min=-1,-1,0 max=1,1,2\n"
         "vertex 0 0 0 n=0,0,1 uv=0,0 b=0,0,0,0\n"
         "vertex 1 0 0 n=0,0,1 uv=1,0 b=0,0,0,0\n"
         "vertex 0 1 0 n=0,0,1 uv=0,1 b=0,0,0,0\n"
         "batch 3 0 1 2\n"
         "bone Root geoset=0\npivot 0 0 0\n"
         "attachment Seat parent=Root id=0\npivot 0 0 1\n";
    if (split) {
        d += "bone SpineLow parent=Root geoset=-1\npivot 0 0 1\n"
             "bone ShoulderR parent=SpineLow geoset=-1\npivot 0.3 0 1.5\n"
             "bone ShoulderL parent=SpineLow geoset=-1\npivot -0.3 0 1.5\n"
             // the breath point a unit looks at (key bone 21)
             "bone _Breath parent=Root geoset=-1\npivot 0.2 0 1.6\n";
    }
    return d;
}

// ASSERT_TRUE needs a function that returns void and leaves only this one: after a failed write
// the test is marked failed, but WriteRigs still goes on to the next rig.
inline void WriteModel(const std::string& path, const std::string& description) {
    std::string error;
    ASSERT_TRUE(MdlWriteDescBinary(path, description, &error)) << error;
}

// The two rigs under a data folder.
inline void WriteRigs(const std::string& root) {
    // root must end in a slash, because the folder names are appended directly to it. The quotes
    // keep a path with spaces in one piece, and -p creates the parent Creature folder and accepts
    // folders that already exist.
    ASSERT_EQ(std::system(("mkdir -p '" + root + "Creature/Split' '" + root + "Creature/Whole' '" + root +
                           "Creature/Turner'")
                              .c_str()),
              0);
    // a split body that shuffles when it turns on the spot
    WriteModel(root + "Creature/Turner/Turner.mdx",
               RigDescription("Turner",
                              {{"Stand", 1000, false},
                               {"Stop", 400, true},
                               {"ShuffleLeft", 600, false},
                               {"ShuffleRight", 600, false}},
                              true));
    WriteModel(
        root + "Creature/Split/Split.mdx",
        RigDescription("Split",
                       {{"Stand", 1000, false},       {"Walk", 800, false},         {"Run", 600, false},
                        {"Death", 700, true},         {"Dead", 500, false},         {"SwimIdle", 900, false},
                        {"Swim", 900, false},         {"AttackUnarmed", 400, true}, {"EmoteTalk", 1200, true},
                        {"SitGroundDown", 300, true}, {"SitGround", 900, false},    {"SitGroundUp", 300, true},
                        {"Mount", 900, false},        {"BattleRoar", 700, true},    {"SpellCastDirected", 500, true},
                        {"Kick", 300, true},          {"EmoteBow", 600, true},      {"Sprint", 500, false},
                        {"Sheath", 300, true},        {"HipSheath", 300, true},     {"Loot", 400, true}},
                       true));
    // Besides lacking the split bones, this rig has no Walk, Dead, SwimIdle or sitting sequences,
    // which Split has, and it alone has MountSpecial. Adding a sequence here can change what a
    // test of a missing animation sees.
    WriteModel(root + "Creature/Whole/Whole.mdx", RigDescription("Whole",
                                                                 {{"Stand", 1000, false},
                                                                  {"Run", 600, false},
                                                                  {"Death", 700, true},
                                                                  {"AttackUnarmed", 400, true},
                                                                  {"Swim", 900, false},
                                                                  {"MountSpecial", 800, true},
                                                                  {"EmoteBow", 600, true},
                                                                  {"Kick", 300, true},
                                                                  {"BattleRoar", 700, true},
                                                                  {"SpellCastDirected", 500, true}},
                                                                 false));
}

// Our animation, emote, mount display, sound and form tables.
inline void LoadAnimTables() {
    std::vector<AnimationDataRec> anims;
    // Makes 170 records, one for each id from 0 to 169, so the name table must reach that far. A
    // row in AnimRows with an id above 169 would never be picked up.
    for (int32_t id = 0; id <= 169; ++id) {
        // The braces zero the record, which is what gives ids without a row their priority 0 and
        // empty flags.
        AnimationDataRec r{};
        r.m_ID = id;
        r.m_Name = g_AnimationDataStrings[id];
        for (const AnimRow& row : AnimRows()) {
            if (row.id == id) {
                r.m_Flags = row.flags;
                r.m_Priority = row.priority;
                r.m_QueueFlags = row.queue;
            }
        }
        anims.push_back(r);
    }
    Reload(g_animationDataDB, anims);
    // Talk and busy share animation 60 and differ in m_EmoteType, 0 against 1, so a test can tell
    // the effect of the type from that of the animation. Through AnimRows, emote 2 leads to
    // animation 66 with priority 20, and emote 3 to animation 16 with priority 10.
    EmotesRec wave{}, talk{}, bow{}, busy{};
    wave.m_ID = 3;
    talk.m_ID = 1;
    bow.m_ID = 2;
    busy.m_ID = 7;
    talk.m_AnimID = 60;
    bow.m_AnimID = 66;
    wave.m_AnimID = 16;
    busy.m_AnimID = 60;
    busy.m_EmoteType = 1;
    Reload(g_emotesDB, {talk, bow, wave, busy});
    // The ids chain the tables together: display 21 points to model 11, which points to sound 5.
    // Display 22 points to model 12, whose footprint and sound id stay zero.
    CreatureModelDataRec whole{}, empty{};
    whole.m_ID = 11;
    whole.m_ModelName = "Creature\\Whole\\Whole.mdx";
    whole.m_FootprintSizeX = 36.0f;
    whole.m_FootprintSizeY = 18.0f;
    whole.m_SoundID = 5;
    empty.m_ID = 12;
    empty.m_ModelName = "";
    Reload(g_creatureModelDataDB, {whole, empty});
    CreatureDisplayInfoRec strider{}, hollow{};
    strider.m_ID = 21;
    strider.m_ModelID = 11;
    hollow.m_ID = 22;
    hollow.m_ModelID = 12;
    Reload(g_creatureDisplayInfoDB, {strider, hollow});
    CreatureSoundDataRec sound{};
    sound.m_ID = 5;
    Reload(g_creatureSoundDataDB, {sound});
    // The two forms differ, apart from their ids, only in m_Flags: 0 for form 1 and 1 for form 2.
    SpellShapeshiftFormRec cat{}, tree{};
    cat.m_ID = 1;
    tree.m_ID = 2;
    tree.m_Flags = 1;
    Reload(g_spellShapeshiftFormDB, {cat, tree});
}

// Display records, each on a model record of its own, in place of the
// tables' rows.
struct DisplayOnModel {
    int32_t display;
    int32_t model;
    const char* file;
};
// Both tables are replaced as a whole, so displays 21 and 22 and models 11 and 12 are gone until
// the next SetUp loads them again; call this after SetUp. A row {30, 40, file} gives model 40 with
// that file and display 30 pointing to it. Model ids are not merged: two rows with the same one
// add two model records.
inline void ReloadDisplaysOnModels(const std::vector<DisplayOnModel>& rows) {
    std::vector<CreatureModelDataRec> models;
    std::vector<CreatureDisplayInfoRec> displays;
    for (const DisplayOnModel& row : rows) {
        CreatureModelDataRec model{};
        model.m_ID = row.model;
        model.m_ModelName = row.file;
        models.push_back(model);
        CreatureDisplayInfoRec display{};
        display.m_ID = row.display;
        display.m_ModelID = row.model;
        displays.push_back(display);
    }
    Reload(g_creatureModelDataDB, models);
    Reload(g_creatureDisplayInfoDB, displays);
}

// Dresses a unit in a rig loaded at once (the display records of the unit
// are not these tests' matter), its sequence ends reaching the unit.
inline void WearRig(CGUnit_C* unit, const char* rig) {
    // The blocking load has the model's sequences ready before the unit starts to animate.
    HMODEL__* model = ObjectModelCreate(rig, unit->GetType(), MODEL_LOAD_BLOCKING);
    EXPECT_TRUE(ModelIsLoaded(model, 0));
    // Set before the unit gets the model, so the end of even its first sequence finds the handler.
    // The unit goes along as a raw pointer and must stay alive for as long as the model can call
    // back.
    ModelSetSeqFinishedHandler(model, CGUnit_C::SequenceEndHandler, unit);
    unit->SetObjectModel(model);
    unit->SetAnimated(1);
}

// Wraps to 0 after 4096 ticks, so a test that runs past that point also exercises time arithmetic
// across the wrap: from 0xFFFFFF00 to 0x00000100 is 512 in unsigned subtraction, while a plain
// comparison would call the later time earlier.
inline uint32_t s_now = 0xFFFFF000u;  // just below the wrap
inline uint32_t Clock() { return s_now; }

class UnitAnimSuite : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ObjectAllocInitialize();
        s_dir = new testsupport::TempFolder("unitanim");
        const std::string root = s_dir->Path() + "/";
        WriteRigs(root);
        QFile::SetBasePath(root.c_str());
        // Runs after the rigs are written and the base path is set, so that the rebuilt hash can
        // take in the new files.
        QFile::RebuildHash();
    }
    static void TearDownTestSuite() {
        QFile::Destroy();
        delete s_dir;
    }
    void SetUp() override {
        // s_now outlives a test, so it is put back here; otherwise a test would start wherever the
        // one before it left the clock.
        s_now = 0xFFFFF000u;
        EventSetClock(Clock);
        ModelInitialize();
        // Reloaded for each test, which undoes any table a previous test replaced.
        LoadAnimTables();

        ClntObjMgrInitializeShared();
        m_mgr = ClntObjMgrCreate(m_playerType, nullptr);
        // Later calls such as ClntObjMgrObjectPtr take no manager argument and work on the current
        // one, so this comes before any object is created or looked up.
        ClntObjMgrSetCurrent(m_mgr);
        MovementInitialize("unitanim_move.txt");
    }
    // Takes things down roughly in reverse: movement and the objects go while the model layer
    // still exists, since units hold models, and the test clock is removed last.
    void TearDown() override {
        MovementDestroy();
        ClntObjMgrDestroy();
        ClntObjMgrDestruct(m_mgr);
        ClntObjMgrDestroyShared();
        ModelDestroy();
        CVar::Destroy();
        EventSetClock(nullptr);
    }
    // Feeds the bytes straight to the client's update handler under message id 169, with no
    // connection involved.
    void Apply(const objwrite::Bytes& m) {
        CDataStore store(m.data(), uint32_t(m.size()));
        ObjectUpdateHandler(nullptr, 169, 1000, &store);
    }
    static std::vector<Field> Base(uint64_t guid, uint32_t mask, std::vector<Field> more = {}) {
        // The qualifier is needed: a plain Base(guid, mask) would find this method again, through
        // the default for more, and recurse without end.
        std::vector<Field> f = objwrite::Base(guid, mask);
        f.push_back({"UNIT_FIELD_HEALTH", 100});
        f.push_back({"UNIT_FIELD_MAXHEALTH", 100});
        f.insert(f.end(), more.begin(), more.end());
        return f;
    }
    // The cast is unchecked, so guid must belong to a unit or player. An object that is not found
    // stays a null pointer.
    CGUnit_C* Unit(uint64_t guid) { return static_cast<CGUnit_C*>(ClntObjMgrObjectPtr(guid, __FILE__, __LINE__)); }
    // A unit (type 3) or player (type 4) wearing a rig, loaded at once.
    CGUnit_C* Make(uint64_t guid, uint32_t typeId, const char* rig, std::vector<Field> more = {}) {
        objwrite::UpdateWriter w;
        // The mask is 9 (8 + 1) for a unit and 25, which adds 16, for a player. Any typeId other
        // than 4 gets the unit's mask.
        w.Create(typeId, guid, objwrite::Movement{}, Base(guid, typeId == 4 ? 25 : 9, more));
        Apply(w.Update());
        CGUnit_C* unit = Unit(guid);
        // EXPECT and an explicit return, because ASSERT cannot be used in a function that returns
        // a value. Callers get null with the failure already recorded.
        EXPECT_NE(unit, nullptr);
        if (unit == nullptr) {
            return nullptr;
        }
        WearRig(unit, rig);
        return unit;
    }

    static inline testsupport::TempFolder* s_dir = nullptr;
    // A member, so it exists before SetUp starts the model layer and is destroyed only after
    // TearDown has ended it.
    modeltest::RecordingDevice m_device;
    ClntObjMgr* m_mgr = nullptr;
    // SetUp reads this when it creates the manager, so a derived suite must change it earlier, for
    // instance in its constructor.
    PLAYER_TYPE m_playerType = PLAYER_BOT;  // a suite that needs the player's texts takes PLAYER_NORMAL
};

// Copies the four animation slots into a vector that a test can compare with a list in one step.
// It is a snapshot and does not follow later changes.
inline std::vector<int32_t> Anims(const CGUnit_C* unit) {
    return {unit->m_currentAnims[0], unit->m_currentAnims[1], unit->m_currentAnims[2], unit->m_currentAnims[3]};
}

}  // namespace unitanim_test
