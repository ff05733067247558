// Trainers, taxis and NPC interaction: the trainer's answers, the flight
// master's nodes, the spirit healer's confirmation and what interaction
// refuses or walks to first. (The requests themselves are checked byte for
// byte at our own world server by the player session test.)

#include "PlayerMsgFixture.h"
#include "tools/dbc/DBCImage.h"
#include "db/DbTestUtil.h"

using namespace playermsg;
using namespace gameerror;

namespace {

// The GUIDs differ only in their last digits, so a recorded line or a stored GUID shows which of
// the four units it came from.
constexpr uint64_t kTrainer = 0xF130000000000D01ull;
constexpr uint64_t kOtherTrainer = 0xF130000000000D02ull;
constexpr uint64_t kFlightMaster = 0xF130000000000D03ull;
constexpr uint64_t kHealer = 0xF130000000000D04ull;

// Gives lower-case digits with no prefix or padding, the form in which the recorded lines write a
// GUID. A 64-bit value needs at most 16 digits and a terminator, so 32 characters are enough.
std::string Hex(uint64_t guid) {
    char text[32];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(guid));
    return text;
}

// `count` is what the header claims and `sent` is how many rows really follow, so a test can make
// the two disagree. The 2 after the GUID comes back as the last number of the recorded "trainer
// <guid> 2" line.
Msg TrainerList(uint64_t trainer, uint32_t count, uint32_t sent) {
    Msg m;
    m.U64(trainer).I32(2).U32(count);
    for (uint32_t i = 0; i < sent; ++i) {
        // Values grow with the row index so that a misread field shows up: row 2 has spell 6102,
        // cost 200, level 12 and, in the second half, 2 as its last ability.
        m.I32(int32_t(6100 + i)).U8(uint8_t(i % 3)).U32(100 * i).I32(0).I32(0).U8(uint8_t(10 + i));
        m.U32(171).U32(i).I32(0).I32(0).I32(int32_t(i));
    }
    // The greeting follows the rows, so a reader has to step over every row sent, even those it
    // has no room to store, before it can find this text.
    m.Str("Study well.");
    return m;
}

// The trainer, taxi and healer state is read through free functions, not from the player object,
// so it is reset on both sides of each test.
class PlayerNpc : public PlayerWorld {
protected:
    void SetUp() override {
        PlayerWorld::SetUp();
        PlayerNpcReset();
    }
    void TearDown() override {
        PlayerNpcReset();
        // One test fills this table; freeing it here keeps its nodes out of the tests that follow.
        g_taxiNodesDB.Free();
        PlayerWorld::TearDown();
    }
    // Changes a field of the hero through the real update handler, so whatever reacts to the field
    // runs too. The closing Take() drops the lines this causes, leaving the next expectation only
    // its own.
    void SetPlayerWord(const char* field, uint32_t value) {
        objwrite::UpdateWriter w;
        w.Values(4, kHero, {{field, value}});
        objwrite::Bytes body = w.Update();
        CDataStore store(body.data(), uint32_t(body.size()));
        ObjectUpdateHandler(nullptr, 169, Now(), &store);
        Take();
    }
};

TEST_F(PlayerNpc, TrainerListsAreTakenFromTheTrainerAskedOrTheGossipNpc) {
    MakeUnit(kTrainer, 0x10);
    CGPlayer_C::TalkToTrainer(kTrainer);
    EXPECT_EQ(PlayerLastTrainerRequest(), kTrainer);
    EXPECT_EQ(Take(), std::vector<std::string>{"trainer 0 0"});
    // The cases share state and must run in this order. `stored` is the count after the case, so a
    // refused list repeats the one before: "not asked" still has 3, and the last case keeps the
    // full table.
    struct Case {
        const char* name;
        uint64_t trainer;
        uint64_t gossip;
        uint32_t count, sent;
        bool taken;
        uint32_t stored;
    } cases[] = {
        {"asked", kTrainer, 0, 3, 3, true, 3},
        {"not asked", kOtherTrainer, 0, 2, 2, false, 3},
        {"the gossip npc", kOtherTrainer, kOtherTrainer, 2, 2, true, 2},
        {"past the table", kTrainer, 0, MAX_TRAINER_SERVICES + 4, MAX_TRAINER_SERVICES + 4, true, MAX_TRAINER_SERVICES},
        {"count past the message", kTrainer, 0, 1000, 2, false, MAX_TRAINER_SERVICES},
    };
    for (const Case& c : cases) {
        // The trainer last asked is kTrainer throughout, so only this field lets the list from
        // kOtherTrainer in.
        m_ui->gossip = c.gossip;
        Delivery d = Deliver(OnTrainerEvent, 431, TrainerList(c.trainer, c.count, c.sent));
        EXPECT_EQ(d.result, 1) << c.name;
        // A refused list must be read to its end as well, hence zero bytes left over in every
        // case.
        EXPECT_EQ(d.remaining, 0u) << c.name;
        const std::vector<std::string> expected =
            c.taken ? std::vector<std::string>{"trainer " + Hex(c.trainer) + " 2"} : std::vector<std::string>{};
        EXPECT_EQ(Take(), expected) << c.name;
        EXPECT_EQ(PlayerTrainerServices().count, c.stored) << c.name;
    }
    // The last case was refused, so this is still the list from "past the table", which had
    // replaced the one from kOtherTrainer.
    const TRAINERLIST& list = PlayerTrainerServices();
    EXPECT_EQ(list.trainer, kTrainer);
    EXPECT_STREQ(list.greeting, "Study well.");
    EXPECT_EQ(list.services[2].spell, 6102);
    EXPECT_EQ(list.services[2].cost, 200u);
    EXPECT_EQ(list.services[2].level, 12);
    EXPECT_EQ(list.services[2].abilities[2], 2);
}

TEST_F(PlayerNpc, TrainerResultsWriteTheConsole) {
    // Results 0 to 2 each print a reason; the values on either side of that range, 3 and -1, must
    // print nothing.
    struct Case {
        int32_t result;
        std::vector<std::string> console;
    } cases[] = {
        {0, {"Trainer service 6101 unavailable"}},
        {1, {"Not enough money for trainer service 6101"}},
        {2, {"Not enough skill points for trainer service 6101"}},
        {3, {}},
        {-1, {}},
    };
    for (const Case& c : cases) {
        Deliver(OnTrainerEvent, 434, Msg().U64(kTrainer).I32(6101).I32(c.result));
        EXPECT_EQ(TakeConsole(), c.console) << c.result;
    }
}

TEST_F(PlayerNpc, TaxiNodesOpenTheMapOrListTheKnownNodes) {
    std::vector<TaxiNodesRec> nodes;
    // Node n is bit n - 1 of the mask. These ids give both ends of the 64 bits and a gap at 2, so
    // the mask 0x8000000000000007 names nodes 1, 2, 3 and 64 but lists three.
    for (int32_t id : {1, 3, 64}) {
        TaxiNodesRec rec = {};
        rec.m_ID = id;
        // Each language slot gets the same name, so the result does not depend on which one is
        // read.
        for (const char*& text : rec.m_Name.m_text) {
            text = id == 1 ? "Fenwick Post" : id == 3 ? "Reed Landing" : "Far Shoal";
        }
        nodes.push_back(rec);
    }
    Reload(g_taxiNodesDB, nodes);
    struct Case {
        const char* name;
        Msg body;
        std::vector<std::string> lines;
        std::vector<std::string> console;
    } cases[] = {
        {"map",
         Msg().U32(1).U64(kFlightMaster).U32(3).U64(0x5).U64(0x1),
         {"taxiMap " + Hex(kFlightMaster) + " 3 5 1"},
         {}},
        {"no nodes, map",
         Msg().U32(1).U64(kFlightMaster).U32(3).U64(0).U64(0),
         {"error " + std::to_string(ERR_TAXINOPATHS), "gossip 0"},
         {}},
        {"no nodes", Msg().U32(0).U64(0).U64(0), {"gossip 0"}, {"No taxi nodes for you!"}},
        // Bit 1 has no record; bit 63 is node 64.
        {"listed",
         Msg().U32(0).U64(0x8000000000000007ull).U64(0),
         {},
         {"[01]: Fenwick Post", "[03]: Reed Landing", "[64]: Far Shoal"}},
        {"short", Msg().U32(1).U64(kFlightMaster), {}, {}},
    };
    for (Case& c : cases) {
        EXPECT_EQ(Deliver(OnPlayerEvent, 423, c.body).result, 1) << c.name;
        EXPECT_EQ(Take(), c.lines) << c.name;
        EXPECT_EQ(TakeConsole(), c.console) << c.name;
    }
    // The short message came last and was dropped whole, so the mask from "listed" is still there.
    EXPECT_EQ(PlayerTaxiNodes().knownMask, 0x8000000000000007ull);
}

TEST_F(PlayerNpc, AUnitThatStopsBeingAFlightMasterClosesItsMap) {
    MakeUnit(kFlightMaster, 0x9);
    MakeUnit(kOtherTrainer, 0x8);
    Take();
    m_ui->taxiMap = kFlightMaster;
    // The new flags are stored before the call, which receives the old ones, so the unit can tell
    // which flag went.
    auto flags = [&](uint64_t guid, uint32_t value) {
        CGUnit_C* unit = static_cast<CGUnit_C*>(OBJECT_PTR(guid));
        const uint32_t previous = unit->m_unit[UNIT_NPC_FLAGS];
        unit->m_unit[UNIT_NPC_FLAGS] = value;
        unit->NPCFlagChanged(previous);
        return Take();
    };
    // Another flag going, or another flight master going, leave the map open.
    EXPECT_TRUE(flags(kFlightMaster, 0x8).empty());
    // This unit loses the same flag, but the open map belongs to another GUID.
    EXPECT_TRUE(flags(kOtherTrainer, 0).empty());
    EXPECT_EQ(flags(kFlightMaster, 0), std::vector<std::string>{"closeTaxiMap"});
}

TEST_F(PlayerNpc, TheSpiritHealerAsksAGhostToConfirmTheLoss) {
    MakeUnit(kHealer, 0x20);
    // 5 % of 1990 is 99.5, so truncating gives 99 where rounding would give 100.
    SetPlayerWord("PLAYER_NEXT_LEVEL_XP", 1990);
    // Alive: nothing.
    Player()->TalkToSpiritHealer(kHealer);
    EXPECT_TRUE(Take().empty());
    SetPlayerWord("PLAYER_BYTES_2", 0x10);
    // A zero GUID before any healer: nothing.
    Player()->TalkToSpiritHealer(0);
    // Zero here also shows that the talk while alive did not store the healer.
    EXPECT_EQ(PlayerSpiritHealer(), 0u);
    // The healer: 5 % of 1990, truncated.
    Delivery d = Deliver(OnPlayerEvent, 544, Msg().U64(kHealer));
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(Take(), std::vector<std::string>{"event 368 99"});
    EXPECT_EQ(PlayerSpiritHealer(), kHealer);
    // Out of reach: nothing.
    Place(NVeltrax::C3Vector(6.0f, 0.0f, 0.0f), 0.0f);
    // The hero is still a ghost and the healer is the same, so only the distance can stop the
    // question.
    Player()->TalkToSpiritHealer(kHealer);
    EXPECT_TRUE(Take().empty());
}

TEST_F(PlayerNpc, InteractionRefusesShapeshiftsAndWalksToFarNpcs) {
    MakeUnit(kTrainer, 0x10);
    CGUnit_C* trainer = static_cast<CGUnit_C*>(OBJECT_PTR(kTrainer));
    trainer->m_unit[UNIT_FIELD_HEALTH] = 50;
    // Shape-shifted: the error, nothing asked. A form whose flags have bit 0
    // (a stance), or one the tables do not know, is no shapeshift.
    SpellShapeshiftFormRec bear{}, stance{};
    bear.m_ID = 5;
    stance.m_ID = 17;
    stance.m_Flags = 0x1;
    Reload(g_spellShapeshiftFormDB, {bear, stance});
    struct Case {
        uint32_t form;
        bool refused;
    } cases[] = {{5, true}, {17, false}, {9, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        // Without this reset, the request of an earlier case could satisfy or spoil the checks
        // below.
        PlayerNpcReset();
        Take();
        // The form is the third byte of this word: form 5 is stored as 0x50000.
        Hero()->m_unit[UNIT_FIELD_BYTES_1] = c.form << 16;
        Player()->HandleInteraction(trainer, false);
        if (c.refused) {
            EXPECT_EQ(Take(), std::vector<std::string>{"error " + std::to_string(ERR_CANT_INTERACT_SHAPESHIFTED)});
            EXPECT_EQ(PlayerLastTrainerRequest(), 0u);
        } else {
            EXPECT_EQ(PlayerLastTrainerRequest(), kTrainer);
        }
    }
    PlayerNpcReset();
    Take();
    // With the form cleared as well, no shapeshift can refuse the range checks that follow.
    Reload(g_spellShapeshiftFormDB, {});
    Hero()->m_unit[UNIT_FIELD_BYTES_1] = 0;
    // 5.5 units away is within the interaction range (30.25 against the
    // squared 30.8642): asked at once, no walk.
    Place(NVeltrax::C3Vector(5.5f, 0.0f, 0.0f), 0.0f);
    Player()->HandleInteraction(trainer, true);
    EXPECT_EQ(PlayerLastTrainerRequest(), kTrainer);
    EXPECT_NE(CGUnit_C::TrackType(), int32_t(CGUnit_C::TRACK_INTERACT));
    PlayerNpcReset();
    Take();
    // Six units away with the range flag: the walk starts and nothing is asked yet.
    Place(NVeltrax::C3Vector(6.0f, 0.0f, 0.0f), 0.0f);
    Player()->HandleInteraction(trainer, true);
    EXPECT_EQ(CGUnit_C::TrackType(), int32_t(CGUnit_C::TRACK_INTERACT));
    EXPECT_EQ(PlayerLastTrainerRequest(), 0u);
    // Without the flag it asks at once.
    CGUnit_C::ResetTracker();
    Player()->HandleInteraction(trainer, false);
    EXPECT_EQ(PlayerLastTrainerRequest(), kTrainer);
    // The tracker's arrival talks to the unit.
    PlayerNpcReset();
    // Called directly in place of a real walk; the hero still stands six units away, and the
    // trainer is asked all the same.
    PlayerInteractOnArrival(kTrainer);
    EXPECT_EQ(PlayerLastTrainerRequest(), kTrainer);
    // The tracker is reached through static calls, so it is cleared here rather than left for the
    // next test.
    CGUnit_C::ResetTracker();
}

}  // namespace
