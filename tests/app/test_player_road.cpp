// The player module at the game start of the whole road: entering the world
// registers its message handlers, so the world server's player answers
// reach the game interface, and leaving the world clears them again.

#include "WorldRoad.h"
#include "../objects/GameUIRecorder.h"

#include "app/ClientGame.h"
#include "objects/Objects.h"
#include "tools/objwrite/ObjWriter.h"

using namespace nettest;

namespace {

constexpr uint64_t kHero = 0x0000000000002C11ull;
constexpr uint64_t kVendor = 0xF130000000002C22ull;

class PlayerRoad : public WorldRoad {};

TEST_F(PlayerRoad, GameStartRegistersThePlayersMessages) {
    WorldServerConfig wc;
    wc.characters = {{kHero, "Tamsin", 12}};
    {
        objwrite::UpdateWriter w;
        w.Create(4, kHero, objwrite::Movement{},
                 objwrite::Base(kHero, 25, {{"UNIT_FIELD_HEALTH", 100}, {"UNIT_FIELD_MAXHEALTH", 100}}), 1);
        Bytes emptyList;
        PutU32(emptyList, uint32_t(kVendor));
        PutU32(emptyList, uint32_t(kVendor >> 32));
        PutU8(emptyList, 0);
        PutU8(emptyList, 0);
        wc.replies[61] = {ServerMsg(169, w.Update()), ServerMsg(436), ServerMsg(413, emptyList)};
    }
    RoadServers road(wc);
    GameUIRecorder ui;
    ASSERT_NE(EnterGame(road), nullptr);
    EXPECT_NE(CVar::Lookup("guildMemberNotify"), nullptr);
    ASSERT_TRUE(LogIn(kHero, [&] { return !ui.Matching("merchant").empty(); }));
    EXPECT_EQ(ui.Matching("error 300"), std::vector<std::string>{"error 300"});
    EXPECT_EQ(ui.Matching("merchant"), std::vector<std::string>{"merchant f130000000002c22 0"});
    EXPECT_TRUE(ConsoleSaid("Vendor has no inventory"));
    ClientDestroyGame(0, 0, 0);
    EXPECT_FALSE(ClientIsGameLoaded());
    ClientServices_Disconnect();
}

}  // namespace
