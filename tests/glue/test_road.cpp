// The log-in road through the glue screens over loopback against our own
// servers: an account and a password typed into the log-in screen's edit
// boxes and its button clicked, the realm picked from the realm list, the
// character seen in the selection screen, a second one created, the world
// entered behind the loading screen, and the log-in screen back once the
// world server drops the link.

#include "GlueFixture.h"
#include "GlueServers.h"

#include <lua.hpp>

#include "net/Herald.h"

using namespace gluetest;

namespace {

// A left click in the middle of a frame, as the UI root hands it over.
void ClickOn(CSimpleFrame* frame) {
    CLayoutFrame::ResizeAllPending();
    CRect rect;
    ASSERT_TRUE(frame->GetRect(&rect));
    CMouseEvent event;
    event.data.button = 1;
    event.data.x = (rect.minx + rect.maxx) / 2.0f;
    event.data.y = (rect.miny + rect.maxy) / 2.0f;
    frame->OnLayerMouseDown(event);
    frame->OnLayerMouseUp(event);
}

// Clicks into the edit box, then types the text into it.
void Type(const char* frameName, const char* text) {
    auto* box = dynamic_cast<CSimpleEditBox*>(SimpleFrameRegistryGetEntry(frameName, 0));
    ASSERT_NE(box, nullptr) << frameName;
    ClickOn(box);
    for (const char* p = text; *p != '\0'; ++p) {
        CCharEvent event;
        event.data.ch = int32_t(*p);
        box->OnLayerChar(event);
    }
}

void Click(const char* frameName) {
    auto* button = dynamic_cast<CSimpleButton*>(SimpleFrameRegistryGetEntry(frameName, 0));
    ASSERT_NE(button, nullptr) << frameName;
    ClickOn(button);
}

bool Shown(const char* frameName) {
    CSimpleFrame* frame = SimpleFrameRegistryGetEntry(frameName, 0);
    return frame != nullptr && frame->IsVisible();
}

size_t Count(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++n;
    }
    return n;
}

class GlueRoad : public GlueTest {};

TEST_F(GlueRoad, LogOnPickTheRealmCreateEnterTheWorldAndComeBack) {
    GlueRoadServers road({{0x2A11, "Tamsin", 2, 1, 0, 12, 1, 12, 0}});
    Herald::ClientLink::SetPortForTests(road.login.Port());
    RunGlueSession([&] {
        EXPECT_TRUE(Logged("SET_GLUE_SCREEN login nil"));
        EXPECT_TRUE(Shown("AccountLogin"));
        FrameScript_Execute("AcceptTOS()", "test");

        // The log-on: typed, clicked; the status dialog opens with a cancel
        // button, the realm of the setting is joined, the characters listed.
        CVar::LookupRegistered("realmName")->Set("Test Realm", true, false, false);
        Type("AccountLoginAccountEdit", "player");
        Type("AccountLoginPasswordEdit", "secret");
        Click("AccountLoginLoginButton");
        EXPECT_EQ(CGlueMgr::m_idleState, 1u);
        EXPECT_TRUE(Logged("OPEN_STATUS_DIALOG CANCEL nil"));
        ASSERT_TRUE(Pump([] { return Logged("CHARACTER_LIST_UPDATE nil nil"); })) << GlueLog();
        EXPECT_TRUE(Logged("SET_GLUE_SCREEN charselect nil"));
        EXPECT_TRUE(Shown("CharacterSelect"));
        EXPECT_STREQ(CGlueMgr::m_accountName, "PLAYER");
        EXPECT_TRUE(Logged("UPDATE_SELECTED_CHARACTER 1 nil"));
        EXPECT_NE(GlueLog().find("character 1 Tamsin"), std::string::npos) << GlueLog();
        EXPECT_EQ(CGlueMgr::m_idleState, 0u);
        EXPECT_EQ(CCharacterSelection::m_modelFrame, SimpleFrameRegistryGetEntry("CharacterSelectStand", 0));

        // The realm list, then the realm picked from it while connected: the
        // link is dropped and made again without a disconnect event.
        ClearGlueLog();
        Click("CharacterSelectRealmButton");
        ASSERT_TRUE(Pump([] { return Logged("OPEN_REALM_LIST nil nil"); })) << GlueLog();
        EXPECT_TRUE(Logged("realm 1 1 Test Realm 0 nil 1")) << GlueLog();
        FrameScript_Execute("ChangeRealm(1)", "test");
        ASSERT_TRUE(Pump([] { return Logged("CHARACTER_LIST_UPDATE nil nil"); })) << GlueLog();
        EXPECT_EQ(GlueLog().find("DISCONNECTED_FROM_SERVER"), std::string::npos) << GlueLog();
        EXPECT_NE(GlueLog().find("character 1 Tamsin"), std::string::npos) << GlueLog();

        // A second character: the list comes again with both.
        ClearGlueLog();
        FrameScript_Execute("CreateCharacter('Brannoc')", "test");
        EXPECT_EQ(CGlueMgr::m_idleState, 5u);
        ASSERT_TRUE(Pump([] { return Logged("CHARACTER_LIST_UPDATE nil nil"); })) << GlueLog();
        EXPECT_TRUE(Logged("SELECT_LAST_CHARACTER nil nil"));
        EXPECT_NE(GlueLog().find("character 2 Brannoc"), std::string::npos) << GlueLog();
        EXPECT_EQ(CCharacterSelection::Count(), 2u);

        // Into the world with the first character: the loading screen is up
        // for its map, the glue goes, the game loads to full progress, then
        // the enter-world request goes out.
        FrameScript_Execute("SelectCharacter(1)", "test");
        Click("CharacterSelectEnterButton");
        EXPECT_EQ(CGlueMgr::m_idleState, 7u);
        EXPECT_TRUE(LoadingScreenDrawing());
        EXPECT_EQ(LoadingScreenMapId(), 1);
        ASSERT_TRUE(Pump([&] { return !road.world.Received(61).empty(); }));
        EXPECT_EQ(Game().starts, 1);
        EXPECT_EQ(Game().mapId, 1u);
        EXPECT_FLOAT_EQ(Game().position.x, 11.5f);
        EXPECT_FLOAT_EQ(Game().progressSeen, 1.0f);
        EXPECT_TRUE(CGlueMgr::m_suspended);
        EXPECT_EQ(CGlueMgr::m_idleState, 0u);
        EXPECT_EQ(SimpleFrameRegistryGetEntry("AccountLogin", 0), nullptr);
        uint64_t guid = 0;
        std::memcpy(&guid, road.world.Received(61)[0].data() + 4, 8);
        EXPECT_EQ(guid, 0x2A11u);

        // The world server drops the link: the game goes and the glue comes
        // back on the log-in screen and says so.
        road.world.Drop();
        ASSERT_TRUE(Pump([] { return !CGlueMgr::m_suspended && Logged("DISCONNECTED_FROM_SERVER nil nil"); }))
            << GlueLog();
        EXPECT_FALSE(Game().up);
        EXPECT_FALSE(LoadingScreenDrawing());
        EXPECT_TRUE(Logged("SET_GLUE_SCREEN login nil"));
        EXPECT_EQ(Count(GlueLog(), "SET_GLUE_SCREEN"), 1u) << GlueLog();
        EXPECT_TRUE(Shown("AccountLogin"));
    });
    Herald::ClientLink::SetPortForTests(0);
}

// A log-out from the world: the game goes at the server's word, and the
// character screen is built again with the list asked for anew.
TEST_F(GlueRoad, ALogOutComesBackToTheCharacterScreen) {
    GlueRoadServers road({{0x2A11, "Tamsin", 2, 1, 0, 12, 1, 12, 0}});
    Herald::ClientLink::SetPortForTests(road.login.Port());
    RunGlueSession([&] {
        CGlueMgr::AcceptTOS();
        CVar::LookupRegistered("realmName")->Set("Test Realm", true, false, false);
        CGlueMgr::LoginServerLogin("player", "secret");
        ASSERT_TRUE(Pump([] { return Logged("CHARACTER_LIST_UPDATE nil nil"); })) << GlueLog();
        CGlueMgr::EnterWorld();
        ASSERT_TRUE(Pump([&] { return !road.world.Received(61).empty(); }));
        ASSERT_TRUE(Game().up);
        ASSERT_TRUE(CGlueMgr::m_suspended);
        ClientServices_CharacterSetInGame(1);

        ClearGlueLog();
        ClientServices_CharacterLogout(false);
        ASSERT_TRUE(Pump([] { return !Game().up; })) << GlueLog();
        EXPECT_FALSE(CGlueMgr::m_suspended) << "the glue screens are built again";
        EXPECT_TRUE(Logged("SET_GLUE_SCREEN charselect nil")) << GlueLog();
        EXPECT_TRUE(Shown("CharacterSelect"));
        EXPECT_FALSE(ClientServices_CharacterIsInGame());
        // The screen asks for the list again; no status dialog waits for a click.
        ASSERT_TRUE(Pump([] { return Logged("CHARACTER_LIST_UPDATE nil nil"); })) << GlueLog();
        EXPECT_NE(GlueLog().find("character 1 Tamsin"), std::string::npos) << GlueLog();
        EXPECT_EQ(CGlueMgr::m_idleState, 0u);
    });
    Herald::ClientLink::SetPortForTests(0);
}

// The world server refuses the character: the game goes, the character
// screen comes back showing the refusal until the player clicks, and the
// click asks for the list again.
TEST_F(GlueRoad, ARefusedCharacterComesBackToTheCharacterScreen) {
    GlueRoadServers road({{0x2A11, "Tamsin", 2, 1, 0, 12, 1, 12, 0}}, 4);
    Herald::ClientLink::SetPortForTests(road.login.Port());
    RunGlueSession([&] {
        CGlueMgr::AcceptTOS();
        CVar::LookupRegistered("realmName")->Set("Test Realm", true, false, false);
        CGlueMgr::LoginServerLogin("player", "secret");
        ASSERT_TRUE(Pump([] { return Logged("CHARACTER_LIST_UPDATE nil nil"); })) << GlueLog();
        CGlueMgr::EnterWorld();
        ASSERT_TRUE(Pump([] { return Game().starts == 1 && !Game().up; })) << GlueLog();
        EXPECT_FALSE(CGlueMgr::m_suspended);
        EXPECT_EQ(CGlueMgr::m_idleState, 8u);
        ASSERT_TRUE(Pump([] { return Logged("OPEN_STATUS_DIALOG OKAY Shore leave cancelled"); })) << GlueLog();
        EXPECT_TRUE(Logged("SET_GLUE_SCREEN charselect nil"));
        EXPECT_TRUE(Shown("CharacterSelect"));
        // The list cannot be asked for while the refusal stands; the click
        // asks for it.
        CGlueMgr::GetCharacterList();
        EXPECT_EQ(CGlueMgr::m_idleState, 8u);
        ClearGlueLog();
        CGlueMgr::StatusDialogClick();
        EXPECT_EQ(CGlueMgr::m_idleState, 3u);
        ASSERT_TRUE(Pump([] { return Logged("CHARACTER_LIST_UPDATE nil nil"); })) << GlueLog();
        EXPECT_EQ(CGlueMgr::m_idleState, 0u);
    });
    Herald::ClientLink::SetPortForTests(0);
}

}  // namespace
