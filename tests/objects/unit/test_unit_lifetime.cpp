// A unit leaving range and coming back by update messages: what it gives up
// when parked (icons, quest status, the low-health bit, the target, the
// active mover, the interface's watch, a fading copy of
// its model) and what it takes again (facing, low-health bit, the fade to
// its display's opacity, the watch); the low-health bit at creation; the
// model named in a failed sequence's report.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "objects/CharFixture.h"
#include "objects/GameUIRecorder.h"
#include "objects/ObjMessages.h"
#include "dbcache/DBCache.h"
#include "net/ClientServices.h"
#include "net/NetClient.h"
#include "screen/SysMsg.h"
#include "tools/objwrite/ObjWriter.h"

namespace {

using namespace chartest;
using objwrite::Field;

constexpr uint64_t kBeast = 0xF130000000000401ull;
constexpr uint64_t kCorpse = 0xF130000000000402ull;

class UnitLifetime : public CharSuite {
protected:
    static void SetUpTestSuite() {
        CharSuite::SetUpTestSuite();
        // The player model seats a rider (link 0) and has the mount's head
        // point (link 29); the creature model has neither.
        // The models' sequences take their ids from the animation names.
        std::vector<AnimationDataRec> anims;
        for (int32_t id = 0; id <= 169; ++id) {
            AnimationDataRec r{};
            r.m_ID = id;
            r.m_Name = g_AnimationDataStrings[id];
            anims.push_back(r);
        }
        Reload(g_animationDataDB, anims);
        std::string quad = QuadModel(1);
        const std::string stand = "sequence Stand 0 1000 radius=182 min=0,0,0 max=256,256,1\n";
        quad.insert(quad.find(stand) + stand.size(), "sequence Run 1100 2100 radius=182 min=0,0,0 max=256,256,1\n");
        PutModel(s_dir->Path() + "/", "Character/Fenwalker/Male.mdx",
                 quad +
                     "attachment Seat id=0 parent=Root\npivot 0 0 0\n"
                     "attachment Hand id=1 parent=Root\npivot 0 0 0\n"
                     "attachment Mount id=29 parent=Root\npivot 0 0 0\n"
                     "attachment Head id=18 parent=Root\npivot 0 0 0\n");
        // The interaction icons: unlit (Stand) and lit (StandHigh, 600 ms),
        // with a Death between them that a unit's animation list would
        // take for sequence 1.
        std::string icon = QuadModel(1);
        icon.insert(icon.find(stand) + stand.size(),
                    "sequence Death 1100 2100 radius=182 min=0,0,0 max=256,256,1\n"
                    "sequence StandHigh 2200 2800 radius=182 min=0,0,0 max=256,256,1\n");
        icon += "track rotation linear\nkey 0 0,0,0,1\nkey 1500 0,0,0.7071,0.7071\n";
        // Each icon's bounds reach as high as its number, so a test tells them apart.
        uint32_t number = 0;
        for (const char* name : {"TalkToMe", "TalkToMeQuestion_Grey", "TalkToMeGrey", "TalkToMeGreen", "TalkToMeBlue",
                                 "TalkToMeQuestionMark"}) {
            std::string numbered = icon;
            const std::string bounds = "bounds 182 0 0 0 256 256 1\n";
            numbered.replace(numbered.find(bounds), bounds.size(),
                             "bounds 182 0 0 0 256 256 " + std::to_string(++number) + "\n");
            PutModel(s_dir->Path() + "/", std::string("Interface/Buttons/") + name + ".mdx", numbered);
        }
        PutModel(s_dir->Path() + "/", "Item/ObjectComponents/Weapon/Blade.mdx", QuadModel(2));
        QFile::RebuildHash();
    }
    void SetUp() override {
        CharSuite::SetUp();
        ObjectAllocInitialize();
        ClntObjMgrInitializeShared();
        m_mgr = ClntObjMgrCreate(PLAYER_BOT, nullptr);
        ClntObjMgrSetCurrent(m_mgr);
        MovementInitialize("unitlifetime_move.txt");
    }
    void TearDown() override {
        CGUnit_C::m_activeMover = 0;
        CGUnit_C::StopHeartBeat();
        CGUnit_C::ResetTracker();
        MovementDestroy();
        ClntObjMgrDestroy();
        ClntObjMgrDestruct(m_mgr);
        ClntObjMgrDestroyShared();
    }
    void Apply(const objwrite::UpdateWriter& w) {
        const objwrite::Bytes m = w.Update();
        CDataStore store(m.data(), uint32_t(m.size()));
        ObjectUpdateHandler(nullptr, 169, 1000, &store);
    }
    CGUnit_C* Make(uint64_t guid, uint32_t health, float facing = 0.0f, uint32_t bytes1 = 0, uint32_t moveFlags = 0) {
        objwrite::UpdateWriter w;
        objwrite::Movement move;
        move.facing = facing;
        move.flags = moveFlags;
        w.Create(3, guid, move,
                 Base(guid, 9,
                      {{"OBJECT_FIELD_ENTRY", 77},
                       {"UNIT_FIELD_HEALTH", health},
                       {"UNIT_FIELD_MAXHEALTH", 100},
                       {"UNIT_FIELD_BYTES_1", bytes1},
                       {"UNIT_FIELD_DISPLAYID", uint32_t(kMossback)}}));
        Apply(w);
        return Unit(guid);
    }
    // The active player, standing, of the fixture's race.
    CGUnit_C* MakePlayer(uint64_t guid) {
        objwrite::UpdateWriter w;
        w.Create(4, guid, objwrite::Movement{},
                 Base(guid, 0x19,
                      {{"UNIT_FIELD_HEALTH", 100},
                       {"UNIT_FIELD_MAXHEALTH", 100},
                       {"UNIT_FIELD_DISPLAYID", uint32_t(kPlayerDisplay)},
                       {"UNIT_FIELD_BYTES_0", uint32_t(kRace)}}),
                 1);
        Apply(w);
        return Unit(guid);
    }
    // A creature of the player's display (its model has the head point).
    CGUnit_C* MakeShown(uint64_t guid) {
        objwrite::UpdateWriter w;
        w.Create(3, guid, objwrite::Movement{},
                 Base(guid, 9,
                      {{"UNIT_FIELD_HEALTH", 100},
                       {"UNIT_FIELD_MAXHEALTH", 100},
                       {"UNIT_FIELD_DISPLAYID", uint32_t(kPlayerDisplay)}}));
        Apply(w);
        return Unit(guid);
    }
    void Leave(uint64_t guid) {
        objwrite::UpdateWriter w;
        w.OutOfRange({guid});
        Apply(w);
    }
    void Return(uint64_t guid) {
        objwrite::UpdateWriter w;
        w.Near({guid});
        Apply(w);
    }
    static CGUnit_C* Unit(uint64_t guid) {
        return static_cast<CGUnit_C*>(ClntObjMgrObjectPtr(guid, __FILE__, __LINE__));
    }
    bool Has(const std::string& line) const {
        return std::find(m_ui.lines.begin(), m_ui.lines.end(), line) != m_ui.lines.end();
    }

    ClntObjMgr* m_mgr = nullptr;
    GameUIRecorder m_ui;
};

// Badly wounded at creation needs the blood record, which the display
// records give only after construction; a dead unit never is.
TEST_F(UnitLifetime, TheLowHealthBitAtCreation) {
    CGUnit_C* wounded = Make(kBeast, 19);
    CGUnit_C* dead = Make(kCorpse, 0);
    ASSERT_NE(wounded, nullptr);
    ASSERT_NE(dead, nullptr);
    ASSERT_NE(wounded->m_bloodRec, nullptr);
    EXPECT_TRUE(wounded->m_displayFlags & UNITSTATE_BADLY_WOUNDED);
    EXPECT_FALSE(dead->m_displayFlags & UNITSTATE_BADLY_WOUNDED);
    // Exactly a fifth is not below a fifth.
    constexpr uint64_t kFifth = 0xF130000000000577ull;
    CGUnit_C* fifth = Make(kFifth, 20);
    ASSERT_NE(fifth, nullptr);
    EXPECT_FALSE(fifth->m_displayFlags & UNITSTATE_BADLY_WOUNDED);
    // Created dead: the death pose flags and the update's time as the death time.
    EXPECT_EQ(dead->m_renderFlags & 0x48u, 0x48u);
    EXPECT_EQ(dead->m_deathTime, 1000u);
    EXPECT_EQ(wounded->m_renderFlags & 0x48u, 0u);
}

// Parked: the state that belongs to being in range goes; back: the facing
// reduced below 2 pi for smoothing, the low-health bit again, the fade to a
// third of the display's opacity for a stealthed unit, and the watch again.
TEST_F(UnitLifetime, OutOfRangeAndBack) {
    CGUnit_C* beast = Make(kBeast, 19, 7.0f, 0x01000000u, 0x1);  // running forward
    ASSERT_NE(beast, nullptr);
    ASSERT_TRUE(beast->m_displayFlags & UNITSTATE_BADLY_WOUNDED);
    beast->m_questGiverStatus = 4;
    const uint64_t chained = 0x1234;
    beast->m_chainSpellTargets.Add(1, &chained);
    m_ui.locked = kBeast;
    CGUnit_C::SetActiveMover(kBeast);
    beast->m_alpha = 200;
    m_ui.lines.clear();

    Leave(kBeast);
    // A parked object stays alive, waiting for its return.
    ASSERT_TRUE(ClntObjMgrIsWaiting(kBeast));
    EXPECT_TRUE(beast->IsDisabled());
    EXPECT_EQ(beast->m_questGiverStatus, 0);
    EXPECT_EQ(beast->m_chainSpellTargets.Count(), 0u);
    EXPECT_FALSE(beast->m_displayFlags & UNITSTATE_BADLY_WOUNDED);
    EXPECT_EQ(m_ui.locked, 0u);
    EXPECT_EQ(CGUnit_C::m_activeMover, 0u);
    char line[64];
    // The unit clears itself as the target and the server hears of it.
    std::snprintf(line, sizeof line, "clearTarget %llx 1", static_cast<unsigned long long>(kBeast));
    EXPECT_TRUE(Has(line)) << line;
    std::snprintf(line, sizeof line, "fadeout %llx 200", static_cast<unsigned long long>(kBeast));
    EXPECT_TRUE(Has(line)) << line;
    std::snprintf(line, sizeof line, "scriptInRange %llx 0", static_cast<unsigned long long>(kBeast));
    EXPECT_TRUE(Has(line)) << line;
    EXPECT_TRUE(Has("camera relative 0"));

    m_ui.lines.clear();
    beast->m_move.m_facing = 7.0f;  // a facing not yet brought below 2 pi
    beast->m_smoothFacing = 0.5f;
    beast->m_facingDeltas[2] = 0.25f;
    Return(kBeast);
    beast = Unit(kBeast);
    ASSERT_NE(beast, nullptr);
    EXPECT_NEAR(beast->m_smoothFacing, 7.0f - 6.2831855f, 1e-5f);
    EXPECT_FLOAT_EQ(beast->m_displayFacing, 7.0f);
    EXPECT_EQ(beast->m_facingDeltas[2], 0.0f);
    EXPECT_TRUE(beast->m_displayFlags & UNITSTATE_BADLY_WOUNDED);
    EXPECT_EQ(beast->m_fadeTargetAlpha, 85);
    std::snprintf(line, sizeof line, "scriptInRange %llx 1", static_cast<unsigned long long>(kBeast));
    EXPECT_TRUE(Has(line)) << line;
}

// A unit comes into view with the 2 s fade, on creation and on its return,
// unless unit flag 0x2 or the stealth bit (0x2 of byte 3 of
// UNIT_FIELD_BYTES_1) says it shows at once; its queue of emotes starts idle.
// A stealthed unit's own fade to a third of its opacity follows, so only
// the flag's is seen in the fade itself.
TEST_F(UnitLifetime, UnitsFadeInUnlessMarkedOrStealthed) {
    const struct {
        uint32_t flags, bytes1;
        bool fades;
    } cases[] = {{0, 0, true}, {0x2, 0, false}, {0, 0x02000000u, false}, {0x4, 0x01000000u, true}};
    uint64_t guid = kBeast + 16;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flags << " " << c.bytes1);
        ++guid;
        objwrite::UpdateWriter w;
        w.Create(3, guid, objwrite::Movement{},
                 Base(guid, 9,
                      {{"UNIT_FIELD_HEALTH", 100},
                       {"UNIT_FIELD_MAXHEALTH", 100},
                       {"UNIT_FIELD_FLAGS", c.flags},
                       {"UNIT_FIELD_BYTES_1", c.bytes1}}));
        Apply(w);
        CGUnit_C* unit = Unit(guid);
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->m_emoteQueue[0][1], -1);
        EXPECT_EQ(unit->ShouldFadeIn(), c.fades);
        const bool plainOpacity = c.bytes1 == 0;
        if (plainOpacity) {
            EXPECT_EQ(unit->m_fadeDuration, c.fades ? 2000u : 0u);
        }
        Leave(guid);
        Return(guid);
        unit = Unit(guid);
        ASSERT_NE(unit, nullptr);
        if (plainOpacity) {
            EXPECT_EQ(unit->m_fadeDuration, c.fades ? 2000u : 0u);
        }
    }
}

// The visibility byte (byte 3 of UNIT_FIELD_BYTES_1) changing fades the unit
// to its new opacity; a change of another byte of that word does not.
TEST_F(UnitLifetime, TheVisibilityByteFadesTheUnit) {
    MirrorHandlerInitialize();
    const uint64_t guid = kBeast + 40;
    objwrite::UpdateWriter w;
    w.Create(3, guid, objwrite::Movement{},
             Base(guid, 9, {{"UNIT_FIELD_HEALTH", 100}, {"UNIT_FIELD_MAXHEALTH", 100}}));
    Apply(w);
    CGUnit_C* unit = Unit(guid);
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(unit->m_fadeTargetAlpha, 255);
    objwrite::UpdateWriter form;  // the shapeshift byte alone
    form.Values(ID_UNIT, guid, {{"UNIT_FIELD_BYTES_1", 0x00010000u}});
    Apply(form);
    EXPECT_EQ(unit->m_fadeTargetAlpha, 255);
    objwrite::UpdateWriter hidden;
    hidden.Values(ID_UNIT, guid, {{"UNIT_FIELD_BYTES_1", 0x01010000u}});
    Apply(hidden);
    EXPECT_EQ(unit->m_fadeTargetAlpha, 85);
    EXPECT_EQ(unit->m_fadeDuration, 1000u);
    MirrorHandlerShutdown();
}

// Once its model has loaded the unit takes its movement pose, learns
// whether the interaction icon can hang at the mount's head point, reports a
// mount without a seat, and hangs its hand items. The player model runs.
TEST_F(UnitLifetime, TheLoadedModelSetsUpTheUnit) {
    ItemDisplayInfoRec blade = Item(791, {});
    blade.m_ModelName[0] = "Blade.mdx";
    blade.m_ModelName[1] = "";
    blade.m_ModelTexture[0] = "";
    blade.m_ModelTexture[1] = "";
    Reload(g_itemDisplayInfoDB, {blade});
    std::vector<std::string> messages;
    chartest::CaptureSystemMessages(&messages);
    struct Case {
        const char* what;
        int32_t display;
        bool mountShowing;
        bool noLink29;
        bool mountMessage;
    } cases[] = {
        {"creature model", kMossback, false, true, false},
        {"player model", kPlayerDisplay, false, false, false},
        {"mounted on a seatless model", kMossback, true, true, true},
        {"mounted on a seat", kPlayerDisplay, true, false, false},
    };
    uint64_t guid = kBeast;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        objwrite::UpdateWriter w;
        objwrite::Movement move;
        move.flags = 0x1;  // running forward
        w.Create(3, guid, move,
                 Base(guid, 9,
                      {{"UNIT_FIELD_HEALTH", 100},
                       {"UNIT_FIELD_MAXHEALTH", 100},
                       {"UNIT_FIELD_MOUNTDISPLAYID", c.mountShowing ? 77u : 0u},
                       {"UNIT_VIRTUAL_ITEM_SLOT_DISPLAY", 791, 0},
                       {"UNIT_VIRTUAL_ITEM_INFO", 0x0D000702u, 0},
                       {"UNIT_FIELD_DISPLAYID", uint32_t(c.display)}}));
        Apply(w);
        CGUnit_C* unit = Unit(guid++);
        ASSERT_NE(unit, nullptr);
        ASSERT_NE(unit->m_model, nullptr);
        ModelWaitForLoad(unit->m_model, 0);
        HMODEL__* rider = nullptr;
        if (c.mountShowing) {
            // The object model stands for the mount, a box for the rider.
            rider = Box();
            unit->m_tempCharModel = rider;
            unit->m_displayFlags |= UNITSTATE_TEMP_CHAR_MODEL;
        }
        unit->m_displayFlags = c.noLink29 ? unit->m_displayFlags & ~uint32_t(UNITSTATE_NO_LINK_29)
                                          : unit->m_displayFlags | UNITSTATE_NO_LINK_29;
        for (int32_t& anim : unit->m_currentAnims) {
            anim = 0;
        }
        CCharacterComponent::RemoveHandItem(unit->m_model, INVSLOT_MAINHAND, 0, false);
        messages.clear();
        ASSERT_EQ(unit->UpdateModelLoadStatus(), 1);
        EXPECT_EQ(unit->UpdateModelLoadStatus(), 0) << "once";
        if (c.display == kPlayerDisplay && !c.mountShowing) {
            EXPECT_EQ(unit->m_currentAnims[0], 5) << "the run pose";
        }
        if (!c.mountShowing) {
            EXPECT_EQ((unit->m_displayFlags & UNITSTATE_NO_LINK_29) != 0, c.noLink29);
            uint32_t held = 0;
            EXPECT_TRUE(ModelGetNumLinkedAtPoint(unit->m_model, 1, &held) && held == 1) << "the blade in the hand";
        }
        const bool said =
            std::find(messages.begin(), messages.end(), "MOUNTDISPLAYIDNOMOUNTATTACHMENT|77") != messages.end();
        EXPECT_EQ(said, c.mountMessage);
        if (rider != nullptr) {
            unit->m_displayFlags &= ~uint32_t(UNITSTATE_TEMP_CHAR_MODEL);
        }
    }
    SysMsgSetCallback(nullptr);
    LoadTables();
}

// A sequence the unit's model cannot play is reported by the model's name:
// the one given, else the file of the unit's display, past its last
// backslash; a sequence that plays reports nothing.
TEST_F(UnitLifetime, AFailedSequenceNamesTheModel) {
    std::vector<std::string> messages;
    chartest::CaptureSystemMessages(&messages);
    CGUnit_C* unit = MakeShown(kBeast);
    ASSERT_NE(unit, nullptr);
    ASSERT_NE(unit->m_model, nullptr);
    ModelWaitForLoad(unit->m_model, 0);
    const std::string missing7 = std::string("\" missing sequence \"") + g_AnimationDataStrings[7] + "\" (7)";
    struct Case {
        const char* what;
        uint32_t sequence;
        const char* given;
        std::string said;  // empty: nothing reported
    } cases[] = {
        {"a sequence the model has", 5, nullptr, ""},
        {"missing, the display's file", 7, nullptr, "Model \"Male.mdx" + missing7},
        {"missing, the name given", 7, "Creature\\Mossback\\Mossback.mdx", "Model \"Mossback.mdx" + missing7},
        {"out of range", 100000, nullptr, "Out of range animation (100000) for \"Male.mdx\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        const int set = unit->ObjectModelSetSequence(unit->m_model, c.sequence, 0, c.given);
        EXPECT_EQ(set, c.said.empty() ? 1 : 0);
        if (c.said.empty()) {
            EXPECT_TRUE(messages.empty());
        } else {
            EXPECT_NE(std::find(messages.begin(), messages.end(), c.said), messages.end());
        }
    }
    SysMsgSetCallback(nullptr);
}

// The interaction icon over a unit plays its lit sequence (1) while the
// unit's name shows, else 0; it hangs over the head (link 18) unless a
// mount shows whose model has the mount's head point (link 29).
TEST_F(UnitLifetime, TheInteractionIconHangsOverTheHead) {
    PlayerNameInitialize();
    ClearQuestIconHandles(1);
    CVar* mode = CVar::Lookup("UnitNameRenderMode");
    ASSERT_NE(mode, nullptr);
    const std::string before = mode->GetString();
    struct Case {
        const char* what;
        const char* mode;
        bool mountShowing;
        bool noLink29;
        uint32_t sequence;
        uint32_t link;
    } cases[] = {
        {"name shown", "3", false, false, 1, 18},
        {"name hidden", "0", false, false, 0, 18},
        {"on a mount", "3", true, false, 1, 29},
        {"on a mount without the head point", "3", true, true, 1, 18},
    };
    uint64_t guid = kBeast;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mode->Set(c.mode, true, false, false);
        CGUnit_C* unit = MakeShown(guid++);
        ASSERT_NE(unit, nullptr);
        ModelWaitForLoad(unit->m_model, 0);
        if (c.mountShowing) {
            unit->m_tempCharModel =
                reinterpret_cast<HMODEL__*>(HandleDuplicate(reinterpret_cast<HOBJECT__*>(unit->m_model)));
            unit->m_displayFlags |= UNITSTATE_TEMP_CHAR_MODEL;
        }
        unit->m_displayFlags = c.noLink29 ? unit->m_displayFlags | UNITSTATE_NO_LINK_29
                                          : unit->m_displayFlags & ~uint32_t(UNITSTATE_NO_LINK_29);
        unit->UpdateInteractIcon(INTERACTICONTYPE(1));
        ASSERT_NE(unit->m_interactIcon, nullptr);
        ModelWaitForLoad(unit->m_interactIcon, 0);
        uint32_t sequence = 99;
        EXPECT_TRUE(ModelGetPrimarySequenceId(unit->m_interactIcon, &sequence));
        EXPECT_EQ(sequence, c.sequence);
        uint32_t duration = 0;
        EXPECT_TRUE(ModelGetSequenceDuration(unit->m_interactIcon, 1, &duration));
        EXPECT_EQ(duration, 600u) << "the lit sequence is StandHigh";
        uint32_t linked = 0;
        EXPECT_TRUE(ModelGetNumLinkedAtPoint(unit->m_model, c.link, &linked) && linked == 1);
        unit->UpdateInteractIcon(INTERACTICON_NONE);
        EXPECT_EQ(unit->m_interactIcon, nullptr);
        EXPECT_TRUE(ModelGetNumLinkedAtPoint(unit->m_model, c.link, &linked) && linked == 0) << "taken down";
        unit->m_displayFlags &= ~uint32_t(UNITSTATE_TEMP_CHAR_MODEL);
    }
    // A unit leaving range takes its icon down; back, it has none until
    // its status comes again.
    CGUnit_C* unit = Unit(kBeast);
    unit->UpdateInteractIcon(INTERACTICONTYPE(1));
    ASSERT_NE(unit->m_interactIcon, nullptr);
    Leave(kBeast);
    EXPECT_EQ(unit->m_interactIcon, nullptr);
    uint32_t linked = 0;
    EXPECT_TRUE(ModelGetNumLinkedAtPoint(unit->m_model, 18, &linked) && linked == 0);
    Return(kBeast);
    EXPECT_EQ(Unit(kBeast)->m_interactIcon, nullptr);
    mode->Set(before.c_str(), true, false, false);
    ClearQuestIconHandles(0);
    PlayerNameShutdown();
}

// A quest giver's status shows its icon: 0 none, 1 icon 3, 2 none, 3 icon
// 2, 4 icon 1, 5 icon 6; a change between two statuses of the same icon
// (0 and 2) leaves whatever hangs there.
TEST_F(UnitLifetime, TheQuestGiversStatusPicksItsIcon) {
    PlayerNameInitialize();
    ClearQuestIconHandles(1);
    CGUnit_C* unit = MakeShown(kBeast);
    ASSERT_NE(unit, nullptr);
    ModelWaitForLoad(unit->m_model, 0);
    const auto shown = [unit]() -> int {
        if (unit->m_interactIcon == nullptr) {
            return 0;
        }
        ModelWaitForLoad(unit->m_interactIcon, 0);
        NVeltrax::CAaBox box;
        return ModelGetExtents(unit->m_interactIcon, &box) ? int(std::lround(box.t.z)) : -1;
    };
    const struct {
        uint32_t status;
        int icon;
    } steps[] = {{1, 3}, {2, 0}, {3, 2}, {4, 1}, {5, 6}, {0, 0}, {4, 1}, {1, 3}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.status);
        unit->UpdateInteractIcon(QUEST_GIVER_STATUS(s.status));
        EXPECT_EQ(shown(), s.icon);
        EXPECT_EQ(unit->m_questGiverStatus, int32_t(s.status));
    }
    unit->UpdateInteractIcon(QUEST_GIVER_STATUS(0));
    unit->UpdateInteractIcon(INTERACTICONTYPE(4));
    HMODEL__* hanging = unit->m_interactIcon;
    ASSERT_NE(hanging, nullptr);
    for (uint32_t status : {2u, 0u}) {
        unit->UpdateInteractIcon(QUEST_GIVER_STATUS(status));
        EXPECT_EQ(unit->m_interactIcon, hanging) << status;
    }
    unit->UpdateInteractIcon(INTERACTICON_NONE);
    ClearQuestIconHandles(0);
    PlayerNameShutdown();
}

// A party member stays the target while it is out of range.
TEST_F(UnitLifetime, APartyMemberStaysTargeted) {
    ASSERT_NE(Make(kBeast, 100), nullptr);
    m_ui.locked = kBeast;
    m_ui.partyMembers = {kBeast};
    Leave(kBeast);
    EXPECT_EQ(m_ui.locked, kBeast);
}


// A unit of a race takes the race's splash sound when it is made.
TEST_F(UnitLifetime, TheRacesSplashSoundAtCreation) {
    objwrite::UpdateWriter w;
    w.Create(3, kBeast, objwrite::Movement{},
             Base(kBeast, 9,
                  {{"UNIT_FIELD_HEALTH", 100},
                   {"UNIT_FIELD_MAXHEALTH", 100},
                   {"UNIT_FIELD_BYTES_0", uint32_t(kRace)},
                   {"UNIT_FIELD_DISPLAYID", uint32_t(kMossback)}}));
    Apply(w);
    ASSERT_NE(Unit(kBeast), nullptr);
    EXPECT_EQ(Unit(kBeast)->m_splashSoundID, uint32_t(kRaceSplash));
}


// The locked-target mark lasts only while the active player fights the
// unit: without such a player the frame takes it away again; while set,
// the circle takes the pulsing red.
TEST_F(UnitLifetime, TheLockedTargetMarkNeedsAFight) {
    CGUnit_C* beast = Make(kBeast, 100);
    ASSERT_NE(beast, nullptr);
    m_ui.locked = kBeast;
    beast->m_displayFlags |= UNITSTATE_LOCKED_TARGET;
    CImVector colour;
    beast->GetSelectionHighlightColor(&colour);
    EXPECT_EQ(colour.value, CGUnit_C::LockedTargetColor());
    EXPECT_EQ(colour.value & 0xFFFF00FFu, 0xFFFF0000u);
    beast->PreAnimate();
    EXPECT_FALSE(beast->m_displayFlags & UNITSTATE_LOCKED_TARGET);
}


// The player's own moves: setting the facing wakes a sleeper (and closes
// no loot, keeps the ripple time); moving off closes the loot window of a
// looting player and lets the next ripple form at once.
TEST_F(UnitLifetime, LocalMovesWakeTheSleeperAndCloseTheLoot) {
    constexpr uint64_t kHero = 0x0000000000000421ull;
    objwrite::UpdateWriter w;
    w.Create(4, kHero, objwrite::Movement{},
             Base(kHero, 0x19,
                  {{"UNIT_FIELD_HEALTH", 100},
                   {"UNIT_FIELD_MAXHEALTH", 100},
                   {"UNIT_FIELD_FLAGS", 0x400},  // looting
                   {"UNIT_FIELD_BYTES_1", 3},    // asleep
                   {"UNIT_FIELD_DISPLAYID", uint32_t(kPlayerDisplay)},
                   {"UNIT_FIELD_BYTES_0", uint32_t(kRace)}}),
             1);
    Apply(w);
    CGUnit_C* hero = Unit(kHero);
    ASSERT_NE(hero, nullptr);
    ASSERT_TRUE(hero->IsActivePlayer());
    ASSERT_EQ(hero->GetStandState(), 3u);
    m_ui.lines.clear();
    hero->m_nextRippleTime = 0x12345678u;
    hero->OnSetRawFacingLocal(1000, 1.0f);
    EXPECT_EQ(hero->GetStandState(), 0u);
    EXPECT_FALSE(Has("closeLoot 1 1"));
    EXPECT_EQ(hero->m_nextRippleTime, 0x12345678u);
    hero->OnMoveStartLocal(1100, 1);
    EXPECT_TRUE(Has("closeLoot 1 1"));
    // A move brings the next ripple forward to now.
    EXPECT_EQ(hero->m_nextRippleTime, 0u);
}


// Handing the movement to another unit: the old mover's walk to a place
// ends and the held keys let go of it, then they apply to the new mover;
// asking again for the mover it already is changes nothing.
TEST_F(UnitLifetime, TheActiveMoverChangesHands) {
    CGUnit_C* beast = Make(kBeast, 100);
    ASSERT_NE(beast, nullptr);
    ASSERT_NE(Make(kCorpse, 100), nullptr);
    static std::vector<std::string> s_updates;
    s_updates.clear();
    GAMEUIIMPORTS imports = GameUIImports();
    imports.inputUpdatePlayer = [](uint32_t, int allowed) {
        char text[48];
        std::snprintf(text, sizeof text, "%llx %d", static_cast<unsigned long long>(CGUnit_C::m_activeMover), allowed);
        s_updates.push_back(text);
    };
    GameUISetImports(&imports);
    CVar* autoInteract = CVar::Register("AutoInteract", "", 0, "0", nullptr, 0, false, nullptr);
    autoInteract->Set("1", true, false, false);
    CGUnit_C::SetActiveMover(kBeast);
    ASSERT_TRUE(beast->SetTrackingPosition(beast->GetPosition() + NVeltrax::C3Vector(5.0f, 0.0f, 0.0f)));
    ASSERT_TRUE(beast->IsAutoTracking());
    CGUnit_C::SetActiveMover(kBeast);
    EXPECT_TRUE(beast->IsAutoTracking());
    CGUnit_C::SetActiveMover(kCorpse);
    EXPECT_EQ(CGUnit_C::TrackType(), int32_t(CGUnit_C::TRACK_NONE));
    char beastOn[48], beastOff[48], otherOn[48];
    std::snprintf(beastOn, sizeof beastOn, "%llx 1", static_cast<unsigned long long>(kBeast));
    std::snprintf(beastOff, sizeof beastOff, "%llx 0", static_cast<unsigned long long>(kBeast));
    std::snprintf(otherOn, sizeof otherOn, "%llx 1", static_cast<unsigned long long>(kCorpse));
    EXPECT_EQ(s_updates, (std::vector<std::string>{beastOn, beastOff, otherOn}));
    // The server roots the mover and lets it go: each time the held keys
    // apply again.
    s_updates.clear();
    for (uint32_t id : {230u, 232u}) {
        uint8_t body[8];
        std::memcpy(body, &kCorpse, sizeof body);
        CDataStore store(body, sizeof body);
        EXPECT_EQ(CGUnit_C::DispatchMovementMessage(id, 1000, &store), 1);
    }
    EXPECT_EQ(s_updates, (std::vector<std::string>{otherOn, otherOn}));
    autoInteract->Set("0", true, false, false);
}

// The module's start puts its movement and melee messages on the world
// connection and starts the spells through its imports, after the movement
// messages and before the one-shot effects; its end takes all of it off, so
// a second game's start finds the ids free (a connection of no server).
TEST_F(UnitLifetime, TheUnitModulePutsItsMessagesOnTheConnection) {
    ASSERT_EQ(ClientServices_Initialize(nullptr), 1);
    static std::vector<std::string> s_steps;
    s_steps.clear();
    UNITMODULEIMPORTS imports;
    imports.spellInitialize = [] {
        const bool moves = ClientServices_GetCurrent()->HasMessageHandler(MSG_MOVE_HEARTBEAT);
        s_steps.push_back(std::string("spells") + (moves ? " after the moves" : "") +
                          (UnitOneShotEffect() != nullptr ? " after the effects" : ""));
    };
    // The spells end after the movement messages are off and before the melee ones.
    imports.spellDestroy = [] {
        const bool moves = ClientServices_GetCurrent()->HasMessageHandler(MSG_MOVE_HEARTBEAT);
        const bool melee = ClientServices_GetCurrent()->HasMessageHandler(321);
        s_steps.push_back(std::string("spells end") + (moves ? "" : " after the moves") +
                          (melee ? " before the melee" : ""));
    };
    UnitModuleSetImports(&imports);
    // The field handlers come and go with the module too: hiding a unit
    // (the visibility byte) fades it only while the module runs.
    auto fadesWhenHidden = [this](uint64_t guid) {
        objwrite::UpdateWriter w;
        w.Create(3, guid, objwrite::Movement{},
                 Base(guid, 9, {{"UNIT_FIELD_HEALTH", 100}, {"UNIT_FIELD_MAXHEALTH", 100}}));
        Apply(w);
        objwrite::UpdateWriter hidden;
        hidden.Values(ID_UNIT, guid, {{"UNIT_FIELD_BYTES_1", 0x01000000u}});
        Apply(hidden);
        const CGUnit_C* unit = Unit(guid);
        return unit != nullptr && unit->m_fadeTargetAlpha == 85;
    };
    // movement, monster moves, forced changes, the active status, knockback,
    // reaction, mount animation, stand-state failure; melee
    const uint32_t ids[] = {181, 199, 221, 222, 224, 237, 314, 368, 607, 321, 328, 506};
    for (int game = 0; game < 2; ++game) {
        SCOPED_TRACE(game);
        CGUnit_C::Initialize();
        for (uint32_t id : ids) {
            EXPECT_TRUE(ClientServices_GetCurrent()->HasMessageHandler(id)) << id;
        }
        EXPECT_TRUE(fadesWhenHidden(kBeast + 60 + 2 * uint64_t(game)));
        CGUnit_C::Shutdown();
        for (uint32_t id : ids) {
            EXPECT_FALSE(ClientServices_GetCurrent()->HasMessageHandler(id)) << id;
        }
        EXPECT_FALSE(fadesWhenHidden(kBeast + 61 + 2 * uint64_t(game)));
        CGUnit_C::PostShutdown();  // the effects end once the objects are gone
    }
    EXPECT_EQ(s_steps,
              (std::vector<std::string>{"spells after the moves", "spells end after the moves before the melee",
                                        "spells after the moves", "spells end after the moves before the melee"}));
    UnitModuleSetImports(nullptr);
    CGUnit_C::Initialize();
    CGUnit_C::Shutdown();
    CGUnit_C::PostShutdown();
    EXPECT_EQ(s_steps.size(), 4u);
    ClientServices_Destroy();
}

// Each game starts with no walk toward a target under way and no mover.
TEST_F(UnitLifetime, TheUnitModuleStartsWithNoWalk) {
    ASSERT_EQ(ClientServices_Initialize(nullptr), 1);
    CGUnit_C* beast = Make(kBeast, 100);
    ASSERT_NE(beast, nullptr);
    CVar* autoInteract = CVar::Register("AutoInteract", "", 0, "0", nullptr, 0, false, nullptr);
    autoInteract->Set("1", true, false, false);
    CGUnit_C::SetActiveMover(kBeast);
    ASSERT_TRUE(beast->SetTrackingPosition(beast->GetPosition() + NVeltrax::C3Vector(5.0f, 0.0f, 0.0f)));
    CGUnit_C::Initialize();
    EXPECT_EQ(CGUnit_C::TrackType(), int32_t(CGUnit_C::TRACK_NONE));
    EXPECT_EQ(CGUnit_C::m_activeMover, 0u);
    CGUnit_C::Shutdown();
    ClientServices_Destroy();
    autoInteract->Set("0", true, false, false);
}

// The player's own moves end the walks it was on: moving off a spell's
// walk to its place gives up the spell too while "AutoInteract" is on (only
// the walk without it); turning away ends a channel that keeps facing its
// target, only while a walk runs.
TEST_F(UnitLifetime, OwnMovesEndSpellWalksAndFacingChannels) {
    constexpr uint64_t kHero = 0x0000000000000423ull;
    constexpr int32_t kChannel = 4100;
    SpellRec channel{};
    channel.m_ID = kChannel;
    channel.m_AttributesEx = 0x4000;
    Reload(g_spellDB, {channel});
    CGUnit_C* hero = MakePlayer(kHero);
    ASSERT_NE(hero, nullptr);
    CGUnit_C::m_activeMover = kHero;
    ASSERT_TRUE(hero->IsClientControlled());
    static std::vector<int32_t> s_channelCancels;
    s_channelCancels.clear();
    GAMEUIIMPORTS imports = GameUIImports();
    imports.cancelChannelSpell = [](int32_t spell) { s_channelCancels.push_back(spell); };
    GameUISetImports(&imports);
    CVar* autoInteract = CVar::Register("AutoInteract", "", 0, "0", nullptr, 0, false, nullptr);
    const NVeltrax::C3Vector place = hero->GetPosition() + NVeltrax::C3Vector(5.0f, 0.0f, 0.0f);
    for (const char* on : {"1", "0"}) {
        SCOPED_TRACE(on);
        autoInteract->Set(on, true, false, false);
        CGUnit_C::ResetTracker();
        m_ui.lines.clear();
        ASSERT_TRUE(hero->SetTrackingSpellPos(77, place, 4.0f));
        hero->OnMoveStartLocal(1000, 1);
        hero->OnMoveStopLocal(1010);
        EXPECT_EQ(CGUnit_C::TrackType(), int32_t(CGUnit_C::TRACK_NONE));
        EXPECT_EQ(Has("cancelSpell 1 0 5"), on[0] == '1');
    }
    hero->m_unit[UNIT_CHANNEL_SPELL] = uint32_t(kChannel);
    hero->OnTurnStartLocal(1100, 1);
    hero->OnTurnStopLocal(1110);
    EXPECT_TRUE(s_channelCancels.empty());
    CGUnit_C::ResetTracker();
    ASSERT_TRUE(hero->SetTrackingSpellPos(77, place, 4.0f));
    hero->OnTurnStartLocal(1200, 1);
    // The cancel names no spell: 0, not the channel's id.
    EXPECT_EQ(s_channelCancels, std::vector<int32_t>{0});
    autoInteract->Set("0", true, false, false);
    g_spellDB.Free();
}

// Moves the unit may not make: a mounted unit does not strafe (and nothing
// of a move happens), a stunned one does not turn, an immobilised one does
// not start; a charmed player is not the client's to move.
TEST_F(UnitLifetime, RefusedLocalMovesQueueNothing) {
    constexpr uint64_t kHero = 0x0000000000000424ull;
    CGUnit_C* hero = MakePlayer(kHero);
    ASSERT_NE(hero, nullptr);
    CGUnit_C::m_activeMover = kHero;
    ASSERT_TRUE(hero->IsClientControlled());
    const uint32_t queued = hero->m_move.m_moveQueue.Count();
    hero->m_unit[UNIT_FIELD_MOUNTDISPLAYID] = 5;
    hero->m_nextRippleTime = 777;
    hero->OnStrafeStartLocal(1000, 1);
    EXPECT_EQ(hero->m_move.m_moveQueue.Count(), queued);
    EXPECT_EQ(hero->m_nextRippleTime, 777u) << "no part of a move";
    hero->m_unit[UNIT_FIELD_MOUNTDISPLAYID] = 0;
    const uint32_t flags = hero->m_unit[UNIT_FIELD_FLAGS];
    hero->m_unit[UNIT_FIELD_FLAGS] = flags | 0x40000;
    hero->OnTurnStartLocal(1010, 1);
    EXPECT_EQ(hero->m_move.m_moveQueue.Count(), queued);
    hero->m_unit[UNIT_FIELD_FLAGS] = flags;
    hero->m_move.m_moveFlags |= MOVEFLAG_ROOT;
    hero->OnMoveStartLocal(1020, 1);
    EXPECT_EQ(hero->m_move.m_moveQueue.Count(), queued);
    hero->m_move.m_moveFlags &= ~MOVEFLAG_ROOT;
    hero->OnTurnStartLocal(1030, 1);
    EXPECT_EQ(hero->m_move.m_moveQueue.Count(), queued + 1) << "allowed again";
    hero->m_unit[UNIT_FIELD_CHARMEDBY] = 0x99;
    EXPECT_FALSE(hero->IsClientControlled());
    hero->m_unit[UNIT_FIELD_CHARMEDBY] = 0;
    EXPECT_TRUE(hero->IsClientControlled());
    CGUnit_C::m_activeMover = 0;
}

// An applied teleport starts the camera over behind the player (target 0)
// when it follows the unit, standing or not; a camera on another object
// stays.
TEST_F(UnitLifetime, AnAppliedTeleportResetsTheCameraThatFollowsTheUnit) {
    constexpr uint64_t kHero = 0x0000000000000423ull;
    CGUnit_C* hero = MakePlayer(kHero);
    ASSERT_NE(hero, nullptr);
    CGUnit_C::m_activeMover = kHero;
    m_ui.camera = true;
    const struct {
        uint64_t followed;
        uint32_t stand;
        bool reset;
    } cases[] = {{kHero, 0, true}, {kHero, 1, true}, {kBeast, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.followed << " " << c.stand);
        m_ui.cameraTarget = c.followed;
        hero->m_unit[UNIT_FIELD_BYTES_1] = c.stand;
        m_ui.lines.clear();
        hero->ProcessLocalMoveEvent(1000, MSG_MOVE_TELEPORT_ACK, 0);
        EXPECT_EQ(Has("camera target 0"), c.reset);
        EXPECT_EQ(m_ui.cameraTarget, c.reset ? 0u : c.followed);
    }
    m_ui.camera = false;
}

// A channel that keeps its caster on its target walks the active player
// to the first target not itself while "AutoInteract" is on, and the walk
// ends with the channel; another channel walks nowhere.
TEST_F(UnitLifetime, AChannelWalksToItsTargetUntilItEnds) {
    constexpr uint64_t kHero = 0x0000000000000423ull;
    constexpr int32_t kTracking = 4100, kPlain = 4101;
    SpellRec tracking{}, plain{};
    tracking.m_ID = kTracking;
    tracking.m_AttributesEx = 0x4000;
    plain.m_ID = kPlain;
    Reload(g_spellDB, {tracking, plain});
    CGUnit_C* hero = MakePlayer(kHero);
    CGUnit_C* beast = Make(kBeast, 100);
    ASSERT_TRUE(hero != nullptr && beast != nullptr);
    CGUnit_C::m_activeMover = kHero;
    CVar* autoInteract = CVar::Register("AutoInteract", "", 0, "0", nullptr, 0, false, nullptr);
    const struct {
        const char* what;
        const char* setting;
        int32_t spell;
        int32_t during;
    } cases[] = {
        {"a channel on its target", "1", kTracking, CGUnit_C::TRACK_CHANNEL},
        {"another channel", "1", kPlain, CGUnit_C::TRACK_NONE},
        {"the setting off", "0", kTracking, CGUnit_C::TRACK_NONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        autoInteract->Set(c.setting, true, false, false);
        CGUnit_C::ResetTracker();
        hero->m_chainSpellTargets.SetCount(0);
        hero->m_chainSpellTargets.Add(1, &kHero);
        hero->m_chainSpellTargets.Add(1, &kBeast);
        hero->m_unit[UNIT_CHANNEL_SPELL] = uint32_t(c.spell);
        hero->OnChannelSpellChanged(0);
        EXPECT_EQ(CGUnit_C::TrackType(), c.during);
        hero->m_unit[UNIT_CHANNEL_SPELL] = 0;
        hero->OnChannelSpellChanged(uint32_t(c.spell));
        EXPECT_EQ(CGUnit_C::TrackType(), int32_t(CGUnit_C::TRACK_NONE));
    }
    autoInteract->Set("0", true, false, false);
    g_spellDB.Free();
}

// The bounds toggle shows the sphere of the active player's character
// model: the rider's while a mount shows.
TEST_F(UnitLifetime, TheBoundsToggleShowsTheRidersSphere) {
    constexpr uint64_t kHero = 0x0000000000000423ull;
    CGUnit_C* hero = MakePlayer(kHero);
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(hero->m_model, nullptr);
    HMODEL__* rider = Box();
    hero->m_tempCharModel = rider;
    hero->m_displayFlags |= UNITSTATE_TEMP_CHAR_MODEL;
    const bool before = CGPlayer_C::PlayerBoundsShown();
    CGPlayer_C::TogglePlayerBounds();
    EXPECT_NE(CGPlayer_C::PlayerBoundsShown(), before);
    EXPECT_EQ(ModelIsShowingBoundingSphere(rider) != 0, !before);
    EXPECT_EQ(ModelIsShowingBoundingSphere(hero->m_model), 0);
    CGPlayer_C::TogglePlayerBounds();
    EXPECT_EQ(CGPlayer_C::PlayerBoundsShown(), before);
    EXPECT_EQ(ModelIsShowingBoundingSphere(rider) != 0, before);
    hero->m_displayFlags &= ~uint32_t(UNITSTATE_TEMP_CHAR_MODEL);
    // Unmounted, the sphere is the active player's own model's: shown, then
    // hidden again (once the model's file has come in: a model still
    // loading shows no bounds).
    hero->m_tempCharModel = nullptr;
    HandleClose(reinterpret_cast<HOBJECT__*>(rider));
    for (int i = 0; i < 500 && !ModelIsLoaded(hero->m_model, 0); ++i) {
        AsyncFileReadWaitAll();
        AsyncFileReadPollHandler(nullptr, nullptr);
        usleep(2000);
    }
    ASSERT_TRUE(ModelIsLoaded(hero->m_model, 0));
    for (bool shown : {!before, before}) {
        CGPlayer_C::TogglePlayerBounds();
        EXPECT_EQ(CGPlayer_C::PlayerBoundsShown(), shown);
        EXPECT_EQ(ModelIsShowingBoundingSphere(hero->m_model) != 0, shown);
    }
}

// The active mover's smoothing marks its turning: turning keys or the
// camera's mouse look turn the body at once; when they stop, the time is
// kept for the body to catch up from.
TEST_F(UnitLifetime, TheActiveMoverMarksItsTurning) {
    constexpr uint64_t kHero = 0x0000000000000422ull;
    CGUnit_C* hero = MakePlayer(kHero);
    ASSERT_NE(hero, nullptr);
    CGUnit_C::m_activeMover = kHero;
    ASSERT_TRUE(hero->IsClientControlled());
    static bool s_mouseLook = false;
    GAMEUIIMPORTS imports = GameUIImports();
    imports.cameraCanTurnPlayer = [] { return s_mouseLook; };
    GameUISetImports(&imports);
    const struct {
        const char* what;
        uint32_t moveFlags;
        bool mouseLook;
        uint32_t wantFlags;
        uint32_t wantStop;
    } steps[] = {
        {"turning left", 0x10, false, 0x3, 0},
        {"mouse look", 0, true, 0x1, 0},
        {"still", 0, false, 0x0, 5000},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        hero->m_move.m_moveFlags = step.moveFlags;
        s_mouseLook = step.mouseLook;
        hero->UpdateSmoothFacing(5000);
        EXPECT_EQ(hero->m_renderFlags & 0x3, step.wantFlags);
        EXPECT_EQ(hero->m_turnStopTime, step.wantStop);
    }
}

}  // namespace

namespace {

// Each script registration of a unit is one reference of the interface's
// watch, by the unit's GUID; the unit counts its own.
TEST_F(UnitLifetime, ScriptRegistrationsReachTheInterfacesWatch) {
    CGUnit_C* beast = Make(kBeast, 100);
    ASSERT_NE(beast, nullptr);
    GameUIRecorder ui;
    beast->RegisterScript();
    beast->RegisterScript();
    EXPECT_EQ(beast->m_scriptRegistered, 2u);
    beast->UnregisterScript();
    beast->UnregisterScript();
    EXPECT_EQ(beast->m_scriptRegistered, 0u);
    const std::string on = "script " + std::to_string(int64_t(kBeast)) + ",1";
    const std::string off = "script " + std::to_string(int64_t(kBeast)) + ",0";
    EXPECT_EQ(ui.lines, (std::vector<std::string>{on, on, off, off}));
}

}  // namespace
