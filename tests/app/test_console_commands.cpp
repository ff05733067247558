// The client's console commands over loopback against our own servers: the
// client group, and the game group while the active player stands in the
// world, each typed command checked by what it prints or by the message our
// world server receives; and which of them outlive the game.

#include "WorldRoad.h"

#include <cstring>

#include "../db/DbTestUtil.h"

#include "app/ClientCommands.h"
#include "app/ClientGame.h"
#include "gameui/GameUI.h"
#include "glue/GlueMgr.h"
#include "objects/Objects.h"
#include "tools/objwrite/ObjWriter.h"

using namespace nettest;

namespace {

constexpr uint64_t kHero = 0x0000000000002A11ull;

Bytes F32(float v) {
    Bytes b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}
Bytes U32(uint32_t v) {
    Bytes b;
    PutU32(b, v);
    return b;
}
Bytes U64(uint64_t v) {
    Bytes b;
    PutU64(b, v);
    return b;
}
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

struct COMMANDCASE {
    const char* line;
    int result;
    const char* printed;  // a console line it prints, or empty
    uint32_t id;          // the message it sends, or 0
    Bytes fields;         // that message's fields after the id
};

class ConsoleCommands : public WorldRoad {};

TEST_F(ConsoleCommands, TheClientAndGameGroupsAnswerTheirCommands) {
    WorldServerConfig wc;
    wc.characters = {{kHero, "Tamsin", 12}};
    objwrite::UpdateWriter w;
    w.Create(
        4, kHero, RoadPlace(100.0f, 200.0f, 30.0f, 1.0f),
        objwrite::Base(kHero, 25, {{"UNIT_FIELD_HEALTH", 50}, {"UNIT_FIELD_MAXHEALTH", 50}, {"UNIT_FIELD_LEVEL", 12}}),
        1);
    wc.replies[61] = {ServerMsg(169, w.Update())};
    RoadServers road(wc);
    m_world = &road.world;
    ClientRegisterConsoleCommands();
    ASSERT_NE(EnterGame(road), nullptr);
    ASSERT_TRUE(LogIn(kHero, [] { return ClntObjMgrGetActivePlayer() == kHero; }));

    const float facing = 1.0f;
    MapRec isle{};
    isle.m_ID = 7;
    isle.m_Directory = "Isle";
    Reload(g_mapDB, {isle});
    const COMMANDCASE cases[] = {
        {"mem", 1, "", 0, {}},
        {"dloc", 1, "100, 200, 30", 0, {}},
        {"dfacing", 1, "57.2958 degrees", 0, {}},
        {"loc", 1, "", 4, U64(kHero)},
        {"facing", 1, "", 6, U64(kHero)},
        {"port 100 200", 1, "", 198, Join({F32(100), F32(200), F32(0), F32(facing)})},
        {"port 100", 0, "", 0, {}},
        {"port 20000 0", 1, "Coordinates out of range\n", 0, {}},
        {"port 0 -17100", 1, "Coordinates out of range\n", 0, {}},
        {"port Saltreach Hold", 1, "", 9, Join({Str("Saltreach Hold"), Bytes{0}})},
        {"setrawpos 5, 6, 7, 90", 1, "", 225, Join({F32(5), F32(6), F32(7), F32(90 * 0.017453292f)})},
        {"setrawpos Rushmeadow", 0, "", 0, {}},
        {"worldport", 0, "Usage: worldport <continentID> [x y z] [facing]", 0, {}},
        {"worldport 999 1 2 3", 0, "Bad world number: 999\n", 0, {}},
        // The time first, then the map; z and facing stay the player's.
        {"worldport 7 1 2", 1, "", 8, Join({U32(7), F32(1), F32(2), F32(30), F32(facing)})},
        {"played", 1, "", 458, {}},
        {"lootMethod master", 1, "", 122, Join({U32(2), U64(0)})},
        {"lootMethod roundrobin", 1, "", 122, Join({U32(1), U64(0)})},
        {"lootMethod FreeForAll", 1, "", 122, Join({U32(0), U64(0)})},
        {"lootMethod needy", 1, "Valid lootMethods are freeforall, roundrobin, and master", 0, {}},
        {"setammo -7", 1, "", 614, U32(uint32_t(-7))},
        {"stableswap 3", 1, "", 627, Join({U64(0), U32(3)})},
        {"unstablepet 2", 1, "", 623, Join({U64(0), U32(2)})},
        {"stablelist", 1, "", 621, U64(0)},
        {"stablepet", 1, "", 622, U64(0)},
        {"buystableslot", 1, "", 624, U64(0)},
        {"stablerevive", 1, "", 626, U64(0)},
        {"tloc", 1, "Error, no unit targeted!", 0, {}},
        {"note the mast creaks", 1, "note submitted", 456, {}},
    };
    for (const COMMANDCASE& c : cases) {
        SCOPED_TRACE(c.line);
        size_t before = c.id != 0 ? Received(c.id).size() : 0;
        {
            std::lock_guard<std::mutex> g(s_lock);
            s_console.clear();
        }
        EXPECT_EQ(ConsoleCommandExecute(c.line, 0), c.result);
        if (c.printed[0] != '\0') {
            EXPECT_TRUE(ConsoleSaid(c.printed));
        }
        Settle();
        if (c.id == 0) {
            continue;
        }
        std::vector<Bytes> got = Received(c.id);
        ASSERT_EQ(got.size(), before + 1);
        if (c.id == 456) {
            // Type 2, the text's length, the text.
            EXPECT_EQ(GetU32(got.back().data() + 4), 2u);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(got.back().data()) + 12, 15), "the mast creaks");
            continue;
        }
        const size_t skipped = c.id == 8 ? 8 : 4;  // a world teleport's time is the clock's
        EXPECT_EQ(Bytes(got.back().begin() + skipped, got.back().end()), c.fields);
    }
    Reload(g_mapDB, {});
    // The game interface's target is the commands' target.
    CGGameUI::Target(kHero, 0);
    {
        std::lock_guard<std::mutex> g(s_lock);
        s_console.clear();
    }
    EXPECT_EQ(ConsoleCommandExecute("tloc", 0), 1);
    EXPECT_TRUE(ConsoleSaid("0000000000002A11: Local Pos: 100, 200, 30"));
    size_t lists = Received(621).size();
    EXPECT_EQ(ConsoleCommandExecute("stablelist", 0), 1);
    Settle();
    std::vector<Bytes> asked = Received(621);
    ASSERT_EQ(asked.size(), lists + 1);
    EXPECT_EQ(Bytes(asked.back().begin() + 4, asked.back().end()), U64(kHero));
    CGGameUI::Target(0, 0);

    // reloadUI asks the glue screens and the game interface to be rebuilt.
    CGlueMgr::m_reload = 0;
    EXPECT_EQ(ConsoleCommandExecute("reloadUI", 0), 1);
    EXPECT_EQ(CGlueMgr::m_reload, 1);
    EXPECT_TRUE(CGGameUI::ReloadPending());
    CGlueMgr::m_reload = 0;

    // After the game, the game commands are gone but those kept, which
    // without an active player do nothing.
    ClientDestroyGame(0, 0, 0);
    EXPECT_EQ(ConsoleCommandExecute("loc", 0), 0);
    EXPECT_EQ(ConsoleCommandExecute("setrawpos 1 2", 0), 1);
    EXPECT_EQ(ConsoleCommandExecute("buystableslot", 0), 1);
    ClientUnregisterConsoleCommands();
    ConsoleCommandUnregister("setrawpos");
    ConsoleCommandUnregister("buystableslot");
    ClientServices_Disconnect();
}

}  // namespace
