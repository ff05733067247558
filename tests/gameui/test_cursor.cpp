// The cursor: its mode and the animations asked for on top of it, the coin
// icons, and its contents emptied and filled with the event scripts see.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../ui/UIFixture.h"
#include "db/ClientDB.h"
#include "gameui/GameUI.h"
#include "tools/dbc/DBCImage.h"

namespace {

class Cursor : public testing::Test {
protected:
    void SetUp() override {
        CursorInitialize();
        CursorSetCursorMode(CURSOR_POINT);
        CursorResetCursor(1);
    }
    void TearDown() override {
        CursorContentsReset();
        CursorDestroy();
    }
};

TEST_F(Cursor, CastModeTakesOnlyItsOwnAnimations) {
    CursorSetCursorMode(CURSOR_CAST);
    CursorModelSetSequence(CURSOR_ATTACK);
    EXPECT_EQ(CursorGetSequence(), CURSOR_NO_SEQUENCE);
    CursorModelSetSequence(CURSOR_CAST + CURSOR_UNABLE);
    EXPECT_EQ(CursorGetSequence(), 16);
    // A script's reset does not leave Cast mode's animation; a mode change does.
    CursorResetCursor(0);
    EXPECT_EQ(CursorGetSequence(), 16);
    CursorSetCursorMode(CURSOR_POINT);
    EXPECT_EQ(CursorGetMode(), CURSOR_POINT);
    EXPECT_EQ(CursorGetSequence(), CURSOR_NO_SEQUENCE);
}

TEST_F(Cursor, AnAskedAnimationSurvivesAModeChangeButNotCastMode) {
    CursorModelSetSequence(CURSOR_ATTACK);
    CursorSetCursorMode(CURSOR_BUY);
    EXPECT_EQ(CursorGetSequence(), CURSOR_ATTACK);
    CursorSetCursorMode(CURSOR_POINT);
    CursorModelSetSequence(CURSOR_ATTACK);
    CursorSetCursorMode(CURSOR_CAST);
    EXPECT_EQ(CursorGetSequence(), CURSOR_NO_SEQUENCE);
    CursorSetCursorMode(CURSOR_POINT);
    EXPECT_EQ(CursorGetSequence(), CURSOR_NO_SEQUENCE);
    // numbers past the table are ignored
    CursorModelSetSequence(30);
    CursorSetCursorMode(40);
    EXPECT_EQ(CursorGetMode(), CURSOR_POINT);
    EXPECT_EQ(CursorGetSequence(), CURSOR_NO_SEQUENCE);
}

TEST_F(Cursor, NamesAndCoinIcons) {
    EXPECT_EQ(CursorGetSequenceFromName("unablemail"), 29);
    EXPECT_EQ(CursorGetSequenceFromName("Point"), 0);
    EXPECT_EQ(CursorGetSequenceFromName(""), CURSOR_NO_SEQUENCE);
    EXPECT_EQ(CursorGetSequenceFromName("Wave"), CURSOR_NO_SEQUENCE);
    struct Case {
        int32_t copper;
        const char* icon;
    };
    const Case cases[] = {{9, "INV_Misc_Coin_05"},    {10, "INV_Misc_Coin_06"},       {999, "INV_Misc_Coin_03"},
                          {1000, "INV_Misc_Coin_04"}, {99999, "INV_Misc_Coin_01"},    {100000, "INV_Misc_Coin_02"},
                          {-1, "INV_Misc_Coin_05"},   {INT32_MIN, "INV_Misc_Coin_05"}};
    for (const Case& c : cases) {
        char icon[260];
        GetCurrencyIcon(c.copper, icon, sizeof icon);
        std::string text = icon;
        EXPECT_EQ(text.substr(text.size() - 16), c.icon) << c.copper;
    }
    // The coins lie in the icon folder of the client's tables.
    std::string error;
    ASSERT_TRUE(DBCReloadTable(g_stringLookupsDB, {StringLookupsRec{3, "Interface\\Icons"}}, &error)) << error;
    char icon[260];
    GetCurrencyIcon(50, icon, sizeof icon);
    DBCReloadTable(g_stringLookupsDB, {});
    EXPECT_STREQ(icon, "Interface\\Icons\\INV_Misc_Coin_06");
}

// The scripts' rows: SetCursor by its eight names in any case (anything else
// is the usage error and changes nothing), the inspect animation, the reset
// to the mode's own, and the coin icon of an amount, which is cut to an
// unsigned number and compared as a signed one.
TEST_F(Cursor, TheScriptsAskForAnimationsAndCoinIcons) {
    uitest::StartScripts();
    GameUIRegisterScriptFunctions();
    struct Row {
        const char* chunk;
        int32_t sequence;
        const char* error;
    };
    const Row rows[] = {
        {"SetCursor('POINT_CURSOR')", 0, nullptr},
        {"SetCursor('cast_cursor')", 1, nullptr},
        {"SetCursor('BUY_CURSOR')", 2, nullptr},
        {"SetCursor('Attack_Cursor')", 3, nullptr},
        {"SetCursor('POINT_ERROR_CURSOR')", 15, nullptr},
        {"SetCursor('CAST_ERROR_CURSOR')", 16, nullptr},
        {"SetCursor('BUY_ERROR_CURSOR')", 17, nullptr},
        {"SetCursor('ATTACK_ERROR_CURSOR')", 18, nullptr},
        {"SetCursor('INSPECT_CURSOR')", 18, "Usage: SetCursor(\"cursor\")"},
        {"SetCursor()", 18, "Usage: SetCursor(\"cursor\")"},
        {"ShowInspectCursor()", 6, nullptr},
        {"ResetCursor()", CURSOR_NO_SEQUENCE, nullptr},
    };
    for (const Row& r : rows) {
        FrameScript_Execute("errors = {}", "reset");
        FrameScript_Execute(r.chunk, "test");
        FrameScript_Execute("firstError = errors[1]", "read");
        EXPECT_EQ(CursorGetSequence(), r.sequence) << r.chunk;
        const std::string error = uitest::Global("firstError");
        if (r.error == nullptr) {
            EXPECT_EQ(error, "<none>") << r.chunk;
        } else {
            EXPECT_NE(error.find(r.error), std::string::npos) << r.chunk << ": " << error;
        }
    }
    EXPECT_EQ(CursorGetMode(), CURSOR_POINT);
    const struct {
        const char* amount;
        const char* icon;
    } coins[] = {{"9", "INV_Misc_Coin_05"},       {"10.9", "INV_Misc_Coin_06"},     {"100000", "INV_Misc_Coin_02"},
                 {"-5", "INV_Misc_Coin_05"},      {"2147483648", "INV_Misc_Coin_05"}, {"1e12", "INV_Misc_Coin_05"},
                 {"2147483647", "INV_Misc_Coin_02"}};
    for (const auto& c : coins) {
        FrameScript_Execute((std::string("coin = GetCoinIcon(") + c.amount + ")").c_str(), "test");
        const std::string icon = uitest::Global("coin");
        ASSERT_GE(icon.size(), 16u) << c.amount;
        EXPECT_EQ(icon.substr(icon.size() - 16), c.icon) << c.amount;
    }
    FrameScript_Execute("errors = {} coin = GetCoinIcon('9')", "test");
    FrameScript_Execute("firstError = errors[1]", "read");
    EXPECT_NE(uitest::Global("firstError").find("Usage: GetCoinIcon(amount)"), std::string::npos);
    GameUIUnregisterScriptFunctions();
    uitest::StopScripts();
}

// Only a spell icon's coming and going makes a sound here.
TEST_F(Cursor, HeldIconsDoNotMix) {
    static std::vector<std::string> s_sounds;
    s_sounds.clear();
    static const GAMEUISOUNDS sounds = {[](const char* name) { s_sounds.push_back(name); }, nullptr, nullptr,
                                        nullptr};
    CGGameUI::SetSounds(&sounds);
    EXPECT_EQ(CursorGrabMoney(50), 1);
    EXPECT_EQ(CursorGetHeld(), CURSOR_HELD_MONEY);
    EXPECT_EQ(CursorGrabSpell("Interface\\Icons\\Spell_Fire"), 0);
    CursorDropSpell();
    EXPECT_EQ(CursorGetHeld(), CURSOR_HELD_MONEY);
    CursorDropMoney();
    EXPECT_EQ(CursorGetHeld(), CURSOR_HELD_NONE);
    EXPECT_EQ(CursorGrabSpell(nullptr), 0);
    EXPECT_TRUE(s_sounds.empty());
    EXPECT_EQ(CursorGrabSpell("Interface\\Icons\\Spell_Fire"), 1);
    CursorDropSpell();
    CGGameUI::SetSounds(nullptr);
    const std::vector<std::string> expected = {"INTERFACESOUND_CURSORGRABOBJECT", "INTERFACESOUND_CURSORDROPOBJECT"};
    EXPECT_EQ(s_sounds, expected);
}

TEST_F(Cursor, VirtualItemsFromTheActionBarNeedNoControl) {
    // Without an active game there is no control: a merchant's item stays
    // off the cursor, an action bar's item goes on it with the grid.
    CursorSetVirtualItem(4242, 0, 3, UICURSOR_MERCHANTITEM);
    EXPECT_EQ(CursorContents().type, UICURSOR_NONE);
    CursorSetVirtualItem(4242, 0, 3, UICURSOR_ACTIONITEM);
    EXPECT_EQ(CursorContents().type, UICURSOR_ACTIONITEM);
    EXPECT_EQ(CursorContents().hasAction, 1);
    EXPECT_EQ(CursorContents().virtualSlot, 3u);
    CursorClear(1);
    EXPECT_EQ(CursorContents().type, UICURSOR_NONE);
    EXPECT_EQ(CursorContents().virtualID, 0u);
    EXPECT_EQ(CursorContents().hasAction, 0);
    CursorSetMoney(100);
    EXPECT_EQ(CursorContents().money, 0u);
}

// A pet's action goes onto the cursor only with control and an icon. (Last
// here: control, once gained, stays for the rest of the program.)
TEST_F(Cursor, PetActionsNeedControlAndAnIcon) {
    constexpr uint32_t kFollow = 0x07000001u;
    CursorSetPetAction(kFollow, "Interface\\Icons\\Spell_Fire");
    EXPECT_EQ(CursorContents().type, UICURSOR_NONE);
    CGGameUI::OnClientControlChanged(1);
    ASSERT_TRUE(CGGameUI::HasControl());
    CursorSetPetAction(kFollow, "");
    EXPECT_EQ(CursorContents().type, UICURSOR_NONE);
    CursorSetPetAction(kFollow, "Interface\\Icons\\Spell_Fire");
    EXPECT_EQ(CursorContents().type, UICURSOR_PETACTION);
    EXPECT_EQ(CursorContents().petAction, kFollow);
    EXPECT_EQ(CursorContents().hasAction, 1);
}

}  // namespace
