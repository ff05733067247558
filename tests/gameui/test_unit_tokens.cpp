// Unit tokens without a world: what each token names while no active player
// exists, and the tokens that name no one or raise an error.

#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "../ui/UIFixture.h"
#include "gameui/GameUI.h"

namespace {

// Gives Lua two results for a token: its GUID, and whether a unit object stands behind it.
int Script_GuidOf(lua_State* L) {
    uint64_t guid = Script_GetGUIDFromName(lua_tostring(L, 1));
    // Passed as decimal text because a Lua number, a double, is exact only up to 2^53 and would
    // round a GUID this large.
    lua_pushstring(L, std::to_string(guid).c_str());
    lua_pushboolean(L, Script_GetUnitFromName(lua_tostring(L, 1)) != nullptr);
    return 2;
}

TEST(UnitTokens, TokensWithoutAWorld) {
    uitest::StartScripts();
    FrameScript_RegisterFunction("GuidOf", Script_GuidOf);
    // 0xF1300000000004D2 is the 17379390962022745298 expected for "npc" below; "mouseover" stays 0
    // although a tracked object is set too.
    CGGameUI::SetInteractTarget(0xF1300000000004D2ull, 30.0f);
    CGGameUI::SetCurrentObjectTrack(0xF1300000000004D3ull);
    struct Case {
        const char* token;
        const char* guid;  // "error" when the token raises
    };
    // Case does not matter, and "party" with no number or one out of range names no one, while
    // extra letters before or after a known token raise.
    const Case cases[] = {
        {"player", "0"},
        {"PLAYER", "0"},
        {"target", "0"},
        {"npc", "17379390962022745298"},
        {"NPC", "17379390962022745298"},
        {"mouseover", "0"},
        {"party1", "0"},
        {"PARTY4", "0"},
        {"party9", "0"},
        {"party", "0"},
        {"party12", "0"},
        {"", "0"},
        {"players", "error"},
        {"xparty2", "error"},
        {"pets", "error"},
    };
    for (const Case& c : cases) {
        FrameScript_Execute("errors = {} g, u = nil, nil", "reset");
        FrameScript_Execute((std::string("g, u = GuidOf('") + c.token + "')").c_str(), "test");
        FrameScript_Execute("e = errors[1]", "read");
        if (std::string(c.guid) == "error") {
            EXPECT_NE(uitest::Global("e").find("Unknown unit name: "), std::string::npos) << c.token;
            EXPECT_EQ(uitest::Global("g"), "<none>") << c.token;
        } else {
            EXPECT_EQ(uitest::Global("e"), "<none>") << c.token;
            EXPECT_EQ(uitest::Global("g"), c.guid) << c.token;
        }
    }
    // Starts nonzero so that the 0 below proves the call wrote it.
    uint32_t count = 7;
    EXPECT_EQ(Script_GetNamesFromGUID(0xF1300000000004D2ull, count), nullptr);
    EXPECT_EQ(count, 0u);
    // Both GUIDs are static state that would otherwise outlive this test.
    CGGameUI::SetInteractTarget(0, 0.0f);
    CGGameUI::SetCurrentObjectTrack(0);
    uitest::StopScripts();
}

}  // namespace
