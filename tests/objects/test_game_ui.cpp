#include <gtest/gtest.h>

#include "GameUIRecorder.h"

// Without an interface every call does nothing and the queries answer their
// defaults; with one, events and errors arrive with their arguments.
TEST(GameUI, CallsReachTheInterfaceOnlyWhenItIsThere) {
    GameUISignalEvent(176, "%d%d", 12, 1);
    GameUIDisplayError(31);
    EXPECT_STREQ(GameUIGetText("LOOT_MONEY"), "LOOT_MONEY");
    EXPECT_EQ(GameUILockedTarget(), 0u);
    EXPECT_FALSE(GameUIIsPartyMember(7));

    GameUIRecorder recorder;
    GameUISignalEvent(176, "%d%u%s", -3, 4u, "player");
    GameUISignalEvent(286);
    GameUIDisplayError(283);
    GameUIDisplayError(3, "%s", "Thornwick");
    GameUIAddChatMessage("You feel rested.", 9);
    GameUISendUnitSignal(0x2a, 14);
    GameUITarget(0x51, 0);
    EXPECT_EQ(GameUILockedTarget(), 0x51u);
    EXPECT_EQ(recorder.lines, (std::vector<std::string>{"event 176 -3,4,player", "event 286", "error 283",
                                                        "error 3 Thornwick", "chat 9 You feel rested.", "unit 2a 14"}));
    EXPECT_EQ(recorder.Matching("error").size(), 2u);
}
