// The player object, driven by update messages as the world server sends
// them: its set-up (the guild events, the pet, the mover by client
// control, the interface's enter and leave of the world, the pending
// cinematic against the loading screen, the party member slot), the
// native display from the player's own sex byte, the camera's hiding of
// the active player, its voice and the chances of its cries, the gift
// wrap's cancel and the map.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/ClientDB.h"
#include "db/DbTestUtil.h"
#include "events/Events.h"
#include "math/Math.h"
#include "net/NetClient.h"
#include "objects/Objects.h"
#include "objects/player/PlayerServices.h"
#include "sound/Sound.h"
#include "tests/objects/GameUIRecorder.h"
#include "tools/objwrite/ObjWriter.h"

using objwrite::Field;

namespace {

constexpr uint64_t kHero = 0x0000000000005D01ull;
constexpr uint64_t kRival = 0x0000000000005D02ull;
constexpr uint64_t kWolf = 0xF140000000000D01ull;
constexpr uint64_t kCharmer = 0xF140000000000D02ull;

std::string Hex(uint64_t guid) {
    char text[32];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(guid));
    return text;
}

// The recorder with the set-up's own entries: "enter"/"leave" the world,
// "party <guid> <on>", "loading transparent", "loading off".
class SetUpRecorder : public GameUIRecorder {
public:
    SetUpRecorder() {
        s_self = this;
        GAMEUIIMPORTS imports = GameUIImports();
        imports.activePlayerInWorld = [](int entered) { s_self->lines.push_back(entered != 0 ? "enter" : "leave"); };
        imports.enablePartyMember = [](uint64_t guid, int on) {
            s_self->lines.push_back("party " + Hex(guid) + " " + std::to_string(on));
        };
        imports.loadingScreenSetTransparent = [](int on) {
            s_self->lines.push_back("loading transparent " + std::to_string(on));
        };
        imports.loadingScreenDisable = [] { s_self->lines.push_back("loading off"); };
        GameUISetImports(&imports);
    }
    ~SetUpRecorder() { s_self = nullptr; }
    static inline SetUpRecorder* s_self = nullptr;
};

class PlayerSetUp : public testing::Test {
protected:
    static void SetUpTestSuite() { ObjectAllocInitialize(); }
    // the sound module's settings the cry tests register
    static void TearDownTestSuite() {
        UnitSoundShutdown();
        CVar::Destroy();
        ConsoleCommandDestroy();
    }

    void SetUp() override {
        ChrRacesRec dwarf{};
        dwarf.m_ID = 3;
        dwarf.m_MaleDisplayID = 53;
        dwarf.m_FemaleDisplayID = 54;
        Reload(g_chrRacesDB, {dwarf});
        ClntObjMgrInitializeShared();
        m_mgr = ClntObjMgrCreate(PLAYER_NORMAL, nullptr);
        ClntObjMgrSetCurrent(m_mgr);
        MovementInitialize("player_setup_move.txt");
        CGPlayer_C::Initialize();
    }

    void TearDown() override {
        CGPlayer_C::Shutdown();
        MovementDestroy();
        ClntObjMgrDestroy();
        ClntObjMgrDestruct(m_mgr);
        ClntObjMgrDestroyShared();
        CGUnit_C::m_activeMover = 0;
        PlayerClearPendingCinematic();
    }

    static std::vector<Field> Player(uint64_t guid, std::vector<Field> extra = {}) {
        std::vector<Field> f = objwrite::GuidField("OBJECT_FIELD_GUID", guid);
        f.push_back({"OBJECT_FIELD_TYPE", 25});
        f.push_back({"OBJECT_FIELD_SCALE_X", objwrite::FloatBits(1.0f)});
        f.push_back({"UNIT_FIELD_HEALTH", 100});
        f.push_back({"UNIT_FIELD_DISPLAYID", 60});
        f.push_back({"UNIT_FIELD_BYTES_0", 0x0303});  // race 3, class 3, sex byte 0
        f.insert(f.end(), extra.begin(), extra.end());
        return f;
    }

    static std::vector<Field> Creature(uint64_t guid) {
        std::vector<Field> f = objwrite::GuidField("OBJECT_FIELD_GUID", guid);
        f.push_back({"OBJECT_FIELD_TYPE", 9});
        f.push_back({"UNIT_FIELD_HEALTH", 30});
        return f;
    }

    static void Apply(const objwrite::UpdateWriter& w) {
        objwrite::Bytes body = w.Update();
        CDataStore store(body.data(), uint32_t(body.size()));
        ObjectUpdateHandler(nullptr, 169, 0, &store);
    }

    // The hero (active) made with extra fields, after the given units.
    void CreateHero(std::vector<Field> extra = {}, const std::vector<uint64_t>& creatures = {}) {
        objwrite::UpdateWriter w;
        for (uint64_t c : creatures) {
            w.Create(3, c, objwrite::Movement{}, Creature(c));
        }
        w.Create(4, kHero, objwrite::Movement{}, Player(kHero, std::move(extra)), 1);
        Apply(w);
    }

    static CGPlayer_C* PlayerAt(uint64_t guid) { return static_cast<CGPlayer_C*>(OBJECT_PTR(guid)); }

    ClntObjMgr* m_mgr = nullptr;
};

// Each cry comes a second after the last, past every wait between cries;
// every kind's wait starts on this clock.
void CriesASecondApart() {
    EventSetClock([] {
        static uint32_t s_clock = 0;
        return s_clock += 1000;
    });
    UnitSoundInitialize();
}

// The active player's set-up, in order: the guild events, then (after its
// handlers, spells and ghost state) the pet, the interface entering the
// world, the cinematic or the loading screen's end, and the party slot.
TEST_F(PlayerSetUp, TheActivePlayersSetUpRunsItsStepsInOrder) {
    struct Case {
        const char* what;
        std::vector<Field> fields;
        int32_t cinematic;
        std::vector<std::string> expected;
    } cases[] = {
        {"alone",
         {},
         0,
         {"event 348", "unit " + Hex(kHero) + " 317", "enter", "updateActivePlayer", "loading off",
          "party " + Hex(kHero) + " 1"}},
        {"with a summoned pet in range",
         objwrite::GuidField("UNIT_FIELD_SUMMON", kWolf),
         0,
         {"event 348", "unit " + Hex(kHero) + " 317", "script " + std::to_string(int64_t(kWolf)) + ",1", "event 173",
          "enter", "updateActivePlayer", "loading off", "party " + Hex(kHero) + " 1"}},
        {"with a pending cinematic",
         {},
         41,
         {"event 348", "unit " + Hex(kHero) + " 317", "enter", "updateActivePlayer", "cinematic 41",
          "party " + Hex(kHero) + " 1"}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        if (c.cinematic != 0) {
            const int32_t body = c.cinematic;
            CDataStore msg(reinterpret_cast<const uint8_t*>(&body), sizeof body);
            OnPlayerEvent(nullptr, 248, 0, &msg);
        }
        SetUpRecorder ui;
        CreateHero(c.fields, {kWolf});
        std::vector<std::string> seen;
        for (const std::string& line : ui.lines) {
            if (line.rfind("event 348", 0) == 0 || line.rfind("unit " + Hex(kHero) + " 317", 0) == 0 ||
                line.rfind("script ", 0) == 0 || line == "event 173" || line == "enter" ||
                line == "updateActivePlayer" || line.rfind("loading", 0) == 0 || line.rfind("cinematic", 0) == 0 ||
                line.rfind("party ", 0) == 0) {
                seen.push_back(line);
            }
        }
        EXPECT_EQ(seen, c.expected);
        EXPECT_EQ(PlayerGetPendingCinematic(), 0);
    }
}

// The world's entry ends the loading screen, except on a transport whose
// object is known: then the transport shows through it while it loads.
TEST_F(PlayerSetUp, TheLoadingScreenShowsTheTransportTheHeroStandsOn) {
    const struct {
        const char* what;
        uint64_t transport;
        const char* loading;
    } cases[] = {
        {"on the ground", 0, "loading off"},
        {"on a known transport", kWolf, "loading transparent 1"},
        {"on a transport not in range", 0xF120000000000D77ull, "loading off"},
    };
    CreateHero({}, {kWolf});
    CGPlayer_C* hero = PlayerAt(kHero);
    ASSERT_NE(hero, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUpRecorder ui;
        hero->m_move.m_transport = c.transport;
        hero->ActivePlayerEntersWorld();
        std::vector<std::string> loading;
        for (const std::string& line : ui.lines) {
            if (line.rfind("loading", 0) == 0) {
                loading.push_back(line);
            }
        }
        EXPECT_EQ(loading, std::vector<std::string>{c.loading});
    }
    hero->m_move.m_transport = 0;
}

// The client moves the hero only while it controls it: a charmed hero
// gets no mover.
TEST_F(PlayerSetUp, TheMoverFollowsTheClientControl) {
    struct Case {
        const char* what;
        std::vector<Field> fields;
        uint64_t mover;
    } cases[] = {
        {"free", {}, kHero},
        {"charmed", objwrite::GuidField("UNIT_FIELD_CHARMEDBY", kCharmer), 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        CGUnit_C::m_activeMover = 0x77;
        SetUpRecorder ui;
        CreateHero(c.fields, {kCharmer});
        EXPECT_EQ(CGUnit_C::m_activeMover, c.mover);
    }
}

// Leaving range dims the party slot (the active player also stops its
// mirror timers and leaves the world); coming back lights it after the
// re-enabling update.
TEST_F(PlayerSetUp, RangeChangesReachThePartySlotAndTheWorld) {
    CreateHero();
    objwrite::UpdateWriter rival;
    rival.Create(4, kRival, objwrite::Movement{}, Player(kRival));
    Apply(rival);
    // The active player's inventory view holds its 69 slots, another
    // player's the 23 the server sends for everyone.
    EXPECT_EQ(PlayerAt(kHero)->m_inventory.slotCount, 69u);
    EXPECT_EQ(PlayerAt(kRival)->m_inventory.slotCount, 23u);
    {
        SetUpRecorder ui;
        objwrite::UpdateWriter w;
        w.OutOfRange({kRival});
        Apply(w);
        EXPECT_EQ(ui.Matching("party "), std::vector<std::string>{"party " + Hex(kRival) + " 0"});
    }
    {
        SetUpRecorder ui;
        Apply(rival);
        EXPECT_EQ(ui.Matching("party "), std::vector<std::string>{"party " + Hex(kRival) + " 1"});
    }
    SetUpRecorder ui;
    CGPlayer_C* hero = PlayerAt(kHero);
    hero->Disable();
    // (then the unit's own leaving: its target cleared, the camera and the
    // interface's watch)
    EXPECT_EQ(ui.lines,
              (std::vector<std::string>{"party " + Hex(kHero) + " 0", "event 337 EXHAUSTION", "event 337 BREATH",
                                        "event 337 FEIGNDEATH", "leave", "clearTarget " + Hex(kHero) + " 1",
                                        "camera relative 0", "scriptInRange " + Hex(kHero) + " 0"}));
    ui.lines.clear();
    hero->Reenable();
    hero->PostReenable();
    EXPECT_EQ(ui.Matching("enter"), std::vector<std::string>{"enter"});
    EXPECT_EQ(ui.Matching("party "), std::vector<std::string>{"party " + Hex(kHero) + " 1"});
}

// The native display is the race's model for the sex the player's own
// sex byte names, whatever the unit's sex byte says; a sex past female
// keeps the display the server sent.
TEST_F(PlayerSetUp, TheNativeDisplayTakesThePlayersOwnSex) {
    struct Case {
        uint32_t bytes3;
        int32_t native;
    } cases[] = {{0x0100, 53}, {0x0101, 54}, {0x0107, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes3);
        TearDown();
        SetUp();
        CreateHero({{"PLAYER_BYTES_3", c.bytes3}});
        EXPECT_EQ(PlayerAt(kHero)->m_nativeDisplayID, c.native);
    }
}

// The active player's end (the world it is in ends): the interface leaves
// the world, and item times that came for items never seen are forgotten
// with it (another player's end keeps them).
TEST_F(PlayerSetUp, TheActivePlayersEndForgetsItsPendingItemTimes) {
    constexpr uint64_t kLostItem = 0x4000000000005D77ull;
    CreateHero();
    objwrite::UpdateWriter rival;
    rival.Create(4, kRival, objwrite::Movement{}, Player(kRival));
    Apply(rival);
    CGPlayer_C::GetPendingItemExpirationNode(kLostItem)->durationLeft = 30;
    auto destroy = [](uint64_t guid) {
        objwrite::Bytes d = objwrite::UpdateWriter::Destroy(guid);
        CDataStore store(d.data(), uint32_t(d.size()));
        OnObjectDestroy(nullptr, 170, 5000, &store);
    };
    destroy(kRival);
    EXPECT_EQ(CGPlayer_C::GetPendingItemExpirationNode(kLostItem)->durationLeft, 30u);
    SetUpRecorder ui;
    destroy(kHero);
    ASSERT_NE(PlayerAt(kHero), nullptr) << "the server does not destroy the active player";
    ClntObjMgrDestroy();
    EXPECT_EQ(ui.Matching("leave"), std::vector<std::string>{"leave"});
    EXPECT_EQ(CGPlayer_C::GetPendingItemExpirationNode(kLostItem)->durationLeft, 0u);
}

// Without an active player the bounds toggle changes nothing.
TEST_F(PlayerSetUp, TheBoundsToggleNeedsTheActivePlayer) {
    const bool before = CGPlayer_C::PlayerBoundsShown();
    CGPlayer_C::TogglePlayerBounds();
    EXPECT_EQ(CGPlayer_C::PlayerBoundsShown(), before);
}

// The camera's fade hides the active player (its model still runs its
// events); other players and a shown active player are drawn.
TEST_F(PlayerSetUp, TheHiddenActivePlayerIsNotDrawn) {
    CreateHero();
    objwrite::UpdateWriter rival;
    rival.Create(4, kRival, objwrite::Movement{}, Player(kRival));
    Apply(rival);
    const int32_t before = Player_C_SetPlayerRender(0);
    EXPECT_FALSE(PlayerAt(kHero)->ShouldRender(1));
    EXPECT_TRUE(PlayerAt(kRival)->ShouldRender(1));
    Player_C_SetPlayerRender(1);
    EXPECT_TRUE(PlayerAt(kHero)->ShouldRender(1));
    Player_C_SetPlayerRender(before);
}

// A player's cries come from 2.0 above its feet; the active player's
// attack and wound cries (kinds 2, 3, 12) play in category 8, another
// player's in the kind's own.
TEST_F(PlayerSetUp, APlayersVoiceComesFromItsHead) {
    CreateHero();
    objwrite::UpdateWriter rival;
    rival.Create(4, kRival, objwrite::Movement{}, Player(kRival));
    Apply(rival);
    CreatureSoundDataRec voice{};
    voice.m_SoundWoundID = 901;
    voice.m_SoundAttackID = 902;
    voice.m_SoundWoundCrushingID = 905;
    struct Played {
        int32_t category;
        int32_t sound;
        float z;
    };
    static std::vector<Played> s_played;
    s_played.clear();
    UNITSOUNDCALLS calls = UnitSoundCalls();
    calls.playSoundCategory = [](SOUNDCATEGORIES category, int32_t sound, const NVeltrax::C3Vector& p, int32_t,
                                 float) {
        s_played.push_back({int32_t(category), sound, p.z});
        return true;
    };
    UnitSoundSetCalls(&calls);
    CriesASecondApart();
    struct Case {
        uint64_t guid;
        uint32_t kind;
        int32_t category;
        int32_t sound;
    } cases[] = {{kHero, 2, 8, 901}, {kRival, 2, 7, 901}, {kHero, 0, 5, 902}, {kHero, 12, 8, 905}, {kRival, 12, 7, 905}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        CGPlayer_C* player = PlayerAt(c.guid);
        player->m_soundData = &voice;
        s_played.clear();
        player->PlayUnitSound(c.kind, 1);
        ASSERT_EQ(s_played.size(), 1u);
        EXPECT_EQ(s_played[0].category, c.category);
        EXPECT_EQ(s_played[0].sound, c.sound);
        EXPECT_FLOAT_EQ(s_played[0].z, player->GetPosition().z + 2.0f);
        player->m_soundData = nullptr;
    }
    UnitSoundShutdown();
    EventSetClock(nullptr);
    UnitSoundSetCalls(nullptr);
}

// A cry not forced plays while a draw of 0 to 100 is at most the player's
// chance of its kind, a draw of exactly the chance included: 35 for a
// swing and 30 for a wound (where a creature's are 70 and 60), 100 for a
// critical swing. Footsteps never play, forced or not.
TEST_F(PlayerSetUp, APlayersCriesPlayByThePlayersChances) {
    CreateHero();
    CGPlayer_C* hero = PlayerAt(kHero);
    ASSERT_NE(hero, nullptr);
    CreatureSoundDataRec voice{};
    voice.m_SoundAttackID = 902;
    voice.m_SoundAttackCriticalID = 903;
    voice.m_SoundWoundID = 901;
    voice.m_SoundFootstepID = 904;
    hero->m_soundData = &voice;
    static std::vector<int32_t> s_played;
    UNITSOUNDCALLS calls = UnitSoundCalls();
    calls.playSoundCategory = [](SOUNDCATEGORIES, int32_t sound, const NVeltrax::C3Vector&, int32_t, float) {
        s_played.push_back(sound);
        return true;
    };
    UnitSoundSetCalls(&calls);
    CriesASecondApart();
    // The first seed whose first draw of 0 to 100 is the value.
    auto seedFor = [](uint32_t draw) {
        for (uint32_t s = 1; s < 100000; ++s) {
            NVeltrax::CRndSeed seed(s);
            if (NVeltrax::CRandom::dice_(101, seed) == draw) {
                return s;
            }
        }
        return 0u;
    };
    struct Case {
        uint32_t kind;
        uint32_t draw;
        int force;
        int32_t sound;  // 0: silent
    } cases[] = {
        {0, 35, 0, 902}, {0, 36, 0, 0},    {0, 70, 0, 0}, {2, 30, 0, 901}, {2, 31, 0, 0},
        {2, 60, 0, 0},   {1, 100, 0, 903}, {8, 0, 0, 0},  {8, 0, 1, 0},
    };
    const NVeltrax::CRndSeed before = g_rndSeed;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " draw " << c.draw << " force " << c.force);
        const uint32_t seed = seedFor(c.draw);
        ASSERT_NE(seed, 0u);
        g_rndSeed.SetSeed(seed);
        s_played.clear();
        hero->PlayUnitSound(c.kind, c.force);
        EXPECT_EQ(s_played, c.sound != 0 ? std::vector<int32_t>{c.sound} : std::vector<int32_t>{});
    }
    g_rndSeed = before;
    hero->m_soundData = nullptr;
    UnitSoundShutdown();
    EventSetClock(nullptr);
    UnitSoundSetCalls(nullptr);
}

// The active player's set-up gives its errors the voice of its race: a
// line of the hero's race speaks once the hero is made, none before.
TEST_F(PlayerSetUp, TheActivePlayersSetUpVoicesItsErrorsInItsRacesVoice) {
    SoundUseOutputDevice(false);
    SoundUseLoaderThread(false);
    Reload(g_soundEntriesDB, {PlainSoundEntry(20, "Grumble", "grumble.wav")});
    SndInterfaceInitialize();
    CVar::Lookup("MasterSoundEffects")->Set("1", true, false, false);
    CVar::Register("EnableErrorSpeech", "", 0, "1", nullptr, 0, false, nullptr);  // the interface's setting
    VocalUISoundsRec line{};
    line.m_ID = 1;
    line.m_VocalUISound = 12;
    line.m_RaceID = 3;  // the hero's
    line.m_SoundID[0] = 20;
    Reload(g_vocalUISoundsDB, {line});
    SndInterfaceInitializeVocalUISounds(4, 0);  // another race's voice, as before any hero
    SndInterfacePlayVocalUISound(0, 12);
    EXPECT_EQ(Sound::ActiveCount(), 0u);
    CreateHero();
    ASSERT_EQ(PlayerAt(kHero)->GetNativeSex(), 0);
    SndInterfacePlayVocalUISound(0, 12);
    EXPECT_EQ(Sound::ActiveCount(), 1u);
    SndInterfaceDestroy();
    g_vocalUISoundsDB.Free();
    g_soundEntriesDB.Free();
}

// The gift wrap's cancel unlocks the paper and ends the cursor's wrap mode
// (that mode ends even with no wrap under way);
// the new continent is the object manager's map.
TEST_F(PlayerSetUp, TheGiftWrapCancelsAndTheMapIsTheManagers) {
    CreateHero();
    SetUpRecorder ui;
    PlayerAt(kHero)->StartGiftWrap(0x4000000000000D05ull);
    ui.lines.clear();
    CGPlayer_C::CancelGiftWrap();
    EXPECT_EQ(ui.lines, (std::vector<std::string>{"unlock " + std::to_string(int64_t(0x4000000000000D05ull)),
                                                  "cursorMode 0"}));
    EXPECT_FALSE(CGPlayer_C::IsGiftWrapping());
    // With no wrap under way only the cursor's mode ends.
    ui.lines.clear();
    CGPlayer_C::CancelGiftWrap();
    EXPECT_EQ(ui.lines, std::vector<std::string>{"cursorMode 0"});
    ClntObjMgrSetMapID(17);
    EXPECT_EQ(CGPlayer_C::GetNewContinentID(), 17);
}

}  // namespace

namespace {

// The player's local target is the locked target while the player's melee
// is on that unit; any other locked target leaves the player's own choice.
TEST_F(PlayerSetUp, TheLockedTargetUnderAttackIsThePlayersLocalTarget) {
    CreateHero({}, {kWolf, kCharmer});
    GameUIRecorder ui;
    CGPlayer_C* hero = PlayerAt(kHero);
    ASSERT_NE(hero, nullptr);
    hero->m_localTarget = kCharmer;
    struct Case {
        uint64_t locked, attacking, want;
    } cases[] = {
        {kWolf, kWolf, kWolf},         // attacking the locked target
        {kWolf, 0, kCharmer},          // not attacking
        {kWolf, kCharmer, kCharmer},   // attacking another unit
        {0, 0, kCharmer},              // nothing locked
    };
    for (const Case& c : cases) {
        ui.locked = c.locked;
        hero->m_combat.attackTarget = c.attacking;
        EXPECT_EQ(hero->GetLocalTarget(), c.want) << std::hex << c.locked << " " << c.attacking;
    }
    hero->m_combat.attackTarget = 0;
    // A creature answers its own local target whatever is locked.
    CGUnit_C* wolf = static_cast<CGUnit_C*>(OBJECT_PTR(kWolf));
    ASSERT_NE(wolf, nullptr);
    wolf->m_localTarget = kCharmer;
    wolf->m_combat.attackTarget = kWolf;
    ui.locked = kWolf;
    EXPECT_EQ(wolf->GetLocalTarget(), kCharmer);
}

}  // namespace
