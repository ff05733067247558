// The sample interface of the sample install: its glue screens and its game
// interface load through the interface engine from the install's archive
// without a message, and their scripts answer the events and calls of the
// log-in road (the glue and game functions stood in by recording scripts).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../ui/DrawFixture.h"
#include "gameui/panels/character/LootButton.h"
#include "ui/AddOns.h"
#include "ui/CSimpleFrame.h"
#include "ui/FrameXML.h"
#include "ui/XMLTree.h"

using uitest::Global;

namespace {

std::vector<std::string> Messages(const CStatus& status) {
    std::vector<std::string> texts;
    for (const CStatus::STATUSENTRY* e = status.First(); e != nullptr; e = status.Next(e)) {
        texts.push_back(e->text);
    }
    return texts;
}

// Runs `script` and gives the global `result` it sets, as text.
std::string Ask(const std::string& script) {
    FrameScript_Execute(("result = nil; " + script).c_str(), "check");
    return Global("result");
}

std::string ScriptErrors() { return Ask("result = table.concat(errors, ' | ')"); }

// Script stand-ins for the functions the client registers: each call is
// written down in `calls`; the answers are those of a realm with one
// character.
const char* kGlueStandIns = R"(
calls = {}
local function record(name, ...)
    local line = name
    for i = 1, arg.n do line = line .. " " .. tostring(arg[i]) end
    table.insert(calls, line)
end
local function stand(name, ...)
    local answers = arg
    setglobal(name, function(...) record(name, unpack(arg)) return unpack(answers) end)
end
for _, name in ipairs({"SetCurrentScreen", "QuitGame", "AcceptTOS", "DefaultServerLogin", "StatusDialogClick",
        "DisconnectFromServer", "GetRealmList", "CancelRealmListQuery", "ChangeRealm", "EnterWorld",
        "SetCharSelectModelFrame", "SetCharSelectBackground", "GetCharacterListUpdate", "SelectCharacter",
        "DeleteCharacter", "UpdateSelectionCustomizationScene", "SetCharCustomizeFrame",
        "SetCharCustomizeBackground", "ResetCharCustomize", "SetSelectedRace", "SetSelectedSex",
        "SetSelectedClass", "UpdateCustomizationScene", "CycleCharCustomization", "RandomizeCharCustomization",
        "CreateCharacter"}) do
    stand(name)
end
stand("GetServerName", "Sample Realm")
stand("GetLastAccountName", "newcomer")
stand("TOSAccepted", 1)
stand("GetNumRealms", 1)
stand("GetRealmInfo", 1, "Sample Realm", 0, nil, 1)
stand("GetNumCharacters", 1)
stand("GetCharacterInfo", "Brindle", "Fenfolk", "Warden", 3, "Reedmere")
stand("GetAvailableRaces", "Fenfolk", "Hillkin")
stand("GetClassesForRace", "Warden")
stand("GetSelectedRace", 1)
stand("GetSelectedClass", 1, "WARDEN")
stand("GetSelectedSex", 1)
stand("GetNameForRace", "Fenfolk", "FENFOLK")
stand("HasCharCustomization", 1)
function Called(name)
    for _, line in ipairs(calls) do
        if string.find(line, name, 1, true) == 1 then return line end
    end
    return "<not called>"
end
)";

const char* const kGlueEvents[] = {
    "SET_GLUE_SCREEN",        "START_GLUE_MUSIC",      "DISCONNECTED_FROM_SERVER", "OPEN_STATUS_DIALOG",
    "UPDATE_STATUS_DIALOG",   "CLOSE_STATUS_DIALOG",   "CHARACTER_LIST_UPDATE",    "UPDATE_SELECTED_CHARACTER",
    "OPEN_REALM_LIST",        "UPDATE_SELECTED_RACE",  "SELECT_LAST_CHARACTER",    "GLUE_SCREENSHOT_SUCCEEDED",
    "GLUE_SCREENSHOT_FAILED", "PATCH_UPDATE_PROGRESS", "PATCH_DOWNLOADED",
};

enum {
    SET_GLUE_SCREEN = 0,
    OPEN_STATUS_DIALOG = 3,
    CLOSE_STATUS_DIALOG = 5,
    CHARACTER_LIST_UPDATE = 6,
    OPEN_REALM_LIST = 8
};

// The event table goes once a session's frames are gone: names left in it
// would be freed only by the program's exit, after the memory they came
// from.
void ClearEvents() { FrameScript_CreateEvents(nullptr, 0); }

class SampleInterface : public uitest::DrawTest {};

TEST_F(SampleInterface, GlueScreensLoadAndAnswerTheLogInRoad) {
    uitest::RunDrawSession([] {
        ASSERT_EQ(FrameScript_LoadTextTables("Interface\\GlueXML\\GlueStrings.lua"), 1);
        FrameScript_Execute(kGlueStandIns, "stand-ins");
        FrameScript_CreateEvents(kGlueEvents, sizeof kGlueEvents / sizeof kGlueEvents[0]);
        CStatus status;
        ASSERT_EQ(FrameXML_CreateFrames("Interface\\GlueXML\\GlueXML.toc", &status), 1);
        CLayoutFrame::ResizeAllPending();
        EXPECT_EQ(Messages(status), std::vector<std::string>{});
        EXPECT_EQ(ScriptErrors(), "");

        // The log-in screen with the last account, the password sent once.
        FrameScript_SignalEvent(SET_GLUE_SCREEN, "%s", "login");
        EXPECT_EQ(Ask("result = tostring(AccountLogin:IsShown()) .. tostring(CharacterSelect:IsShown())"), "1nil");
        EXPECT_EQ(Ask("result = AccountLoginAccountEdit:GetText()"), "newcomer");
        EXPECT_EQ(Ask("result = AccountLoginLoginButton:GetText()"), "Log In");
        EXPECT_EQ(Ask("AccountLoginPasswordEdit:SetText('welcome') AccountLogin_Login() "
                      "result = Called('DefaultServerLogin') .. '/' .. AccountLoginPasswordEdit:GetText()"),
                  "DefaultServerLogin newcomer welcome/");
        EXPECT_EQ(Ask("result = Called('SetCurrentScreen')"), "SetCurrentScreen login");

        // The status dialog opens with the manager's button and text, and closes.
        FrameScript_SignalEvent(OPEN_STATUS_DIALOG, "%s%s", "CANCEL", "Connecting...");
        EXPECT_EQ(Ask("result = tostring(GlueStatusDialog:IsShown()) .. GlueStatusDialogText:GetText() .. "
                      "GlueStatusDialogButton:GetText()"),
                  "1Connecting...Cancel");
        FrameScript_SignalEvent(CLOSE_STATUS_DIALOG);
        EXPECT_EQ(Ask("result = tostring(GlueStatusDialog:IsShown())"), "nil");

        // The realm list: the one realm, marked as the selected one.
        FrameScript_SignalEvent(OPEN_REALM_LIST);
        EXPECT_EQ(Ask("result = RealmListButton1:GetText() .. tostring(RealmListButton2:IsShown())"),
                  "> Sample Realm <nil");
        EXPECT_EQ(Ask("RealmList_Choose(1) result = Called('ChangeRealm')"), "ChangeRealm 1");

        // The character screen lists the character; creation makes one by name.
        FrameScript_SignalEvent(SET_GLUE_SCREEN, "%s", "charselect");
        FrameScript_SignalEvent(CHARACTER_LIST_UPDATE);
        EXPECT_EQ(Ask("result = tostring(AccountLogin:IsShown()) .. CharacterSelectCharacter1:GetText() .. "
                      "CharacterSelectCharacter1Info:GetText() .. tostring(CharacterSelectCharacter2:IsShown())"),
                  "nil> Brindle <Level 3 Fenfolk Wardennil");
        EXPECT_EQ(Ask("CharacterSelect_EnterWorld() result = Called('EnterWorld')"), "EnterWorld");
        FrameScript_SignalEvent(SET_GLUE_SCREEN, "%s", "charcreate");
        EXPECT_EQ(Ask("result = CharacterCreateRace2:GetText() .. tostring(CharacterCreateRace3:IsShown()) .. "
                      "CharacterCreateClass1:GetText()"),
                  "Hillkinnil> Warden <");
        EXPECT_EQ(Ask("CharacterCreateNameEdit:SetText('Wren') CharacterCreate_Create() "
                      "result = Called('CreateCharacter')"),
                  "CreateCharacter Wren");
        EXPECT_EQ(ScriptErrors(), "");
    });
    ClearEvents();
}

// Script stand-ins for the game's unit and chat functions: the player
// "Wren" at 80 of 100 health and a living target.
const char* kGameStandIns = R"(
calls = {}
local units = {
    player = { name = "Wren", level = 4, health = 80, healthMax = 100, mana = 30, manaMax = 60, power = 0 },
    target = { name = "Grey Marten", level = 2, health = 35, healthMax = 35, mana = 0, manaMax = 0, power = 1 },
}
function UnitExists(u) if units[u] then return 1 end end
function UnitName(u) return units[u] and units[u].name end
function UnitLevel(u) return units[u] and units[u].level or 0 end
function UnitHealth(u) return units[u] and units[u].health or 0 end
function UnitHealthMax(u) return units[u] and units[u].healthMax or 0 end
function UnitMana(u) return units[u] and units[u].mana or 0 end
function UnitManaMax(u) return units[u] and units[u].manaMax or 0 end
function UnitPowerType(u) return units[u] and units[u].power or 0 end
function UnitIsDead(u) end
function TargetUnit(u) table.insert(calls, "TargetUnit " .. u) end
function GetMoney() return 20734 end
function GetNumLootItems() return 2 end
function GetLootSlotInfo(i)
    if i == 1 then return "Interface\\Icons\\Coin", "7 Copper", 0 end
    return "Interface\\Icons\\Hide", "Bristly Hide", 1
end
function LootSlot(i) table.insert(calls, "LootSlot " .. i) end
function CloseLoot() table.insert(calls, "CloseLoot") end
function Logout() table.insert(calls, "Logout") end
function SendChatMessage(text, kind, language, target)
    table.insert(calls, "SendChatMessage " .. text .. " " .. kind .. " " .. tostring(target))
end
)";

const char* const kGameEvents[] = {
    "PLAYER_ENTERING_WORLD", "PLAYER_TARGET_CHANGED", "UNIT_HEALTH", "CHAT_MSG_SAY",           "CHAT_MSG_WHISPER",
    "EXECUTE_CHAT_LINE",     "LOOT_OPENED",           "LOOT_CLOSED", "ACTIONBAR_SLOT_CHANGED",
};

TEST_F(SampleInterface, GameInterfaceLoadsWithItsVersionAndShowsThePlayer) {
    EXPECT_EQ(GetDataInterfaceVersion(), GetCodeInterfaceVersion());
    uitest::RunDrawSession([] {
        // The game's own frame kinds stand in as plain frames here.
        FrameXML_RegisterFactory("WorldFrame", Create_SimpleFrame);
        FrameXML_RegisterFactory("GameTooltip", Create_SimpleFrame);
        FrameXML_RegisterFactory("Minimap", Create_SimpleFrame);
        // The loot window's buttons are the game's own kind.
        FrameXML_RegisterFactory("LootButton", CLootButton::Create);
        CLootButton::RegisterScriptMethods();
        ASSERT_EQ(FrameScript_LoadTextTables("Interface\\FrameXML\\GlobalStrings.lua"), 1);
        FrameScript_Execute(kGameStandIns, "stand-ins");
        FrameScript_CreateEvents(kGameEvents, sizeof kGameEvents / sizeof kGameEvents[0]);
        CStatus status;
        ASSERT_EQ(FrameXML_CreateFrames("Interface\\FrameXML\\FrameXML.toc", &status), 1);
        CLayoutFrame::ResizeAllPending();
        EXPECT_EQ(Messages(status), std::vector<std::string>{});
        EXPECT_EQ(ScriptErrors(), "");
        for (const char* name : {"WorldFrame", "UIParent", "GameTooltip", "PlayerFrame", "TargetFrame", "ChatFrame1",
                                 "ChatFrameEditBox", "ActionButton1", "ActionButton6", "Minimap", "ContainerFrame1",
                                 "LootFrame", "MerchantFrame", "QuestFrame", "GameMenuFrame"}) {
            EXPECT_NE(SimpleFrameRegistryGetEntry(name, 0), nullptr) << name;
        }

        // The key bindings: named Binding elements whose scripts compile.
        void* text = nullptr;
        uint32_t size = 0;
        ASSERT_EQ(QFile::LoadFile("Interface\\FrameXML\\Bindings.xml", &text, &size, 1, nullptr), 1);
        XMLTree* tree = XMLTree_Load(static_cast<const char*>(text), size);
        QFile::Unload(text);
        ASSERT_NE(tree, nullptr);
        int bindings = 0;
        for (const XMLNode* b = XMLTree_GetRoot(tree)->GetChild(); b != nullptr; b = b->GetSibling(), ++bindings) {
            const char* name = b->GetAttributeByName("name");
            EXPECT_STREQ(b->GetName(), "Binding");
            ASSERT_NE(name, nullptr);
            ASSERT_NE(b->GetBody(), nullptr) << name;
            int function = FrameScript_CompileFunction(b->GetBody(), name);
            EXPECT_NE(function, FRAMESCRIPT_NOCOMPILE) << name;
            if (function != FRAMESCRIPT_NOCOMPILE) {
                FrameScript_ReleaseFunction(function);
            }
        }
        XMLTree_Free(tree);
        EXPECT_EQ(bindings, 21);

        FrameScript_SignalEvent(0);  // entering the world
        EXPECT_EQ(Ask("result = PlayerFrameName:GetText() .. PlayerFrameLevel:GetText() .. "
                      "PlayerFrameHealthBar:GetValue() .. PlayerFrameHealthBarText:GetText()"),
                  "Wren480"
                  "80 / 100");
        EXPECT_EQ(Ask("result = tostring(TargetFrame:IsShown())"), "nil");
        FrameScript_SignalEvent(1);  // a target, with no power: no power bar
        EXPECT_EQ(Ask("result = tostring(TargetFrame:IsShown()) .. TargetFrameName:GetText() .. "
                      "tostring(TargetFrameManaBar:IsShown()) .. tostring(PlayerFrameManaBar:IsShown())"),
                  "1Grey Martennil1");
        FrameScript_SignalEvent(2, "%s", "player");
        EXPECT_EQ(Ask("result = PlayerFrameHealthBar:GetValue()"), "80");

        // Chat lines arrive, a sender's name that looks like a format included;
        // a typed whisper goes out to its target.
        FrameScript_SignalEvent(3, "%s%s", "Well met", "Brindle");
        FrameScript_SignalEvent(4, "%s%s", "psst", "%s%d%n");
        EXPECT_EQ(Ask("result = ChatFrame1:GetNumMessages()"), "2");
        EXPECT_EQ(Ask("ChatFrame_OpenChat('/w Brindle by the river') ChatEdit_SendText(ChatFrameEditBox) "
                      "result = calls[1] .. tostring(ChatFrameEditBox:IsShown())"),
                  "SendChatMessage by the river WHISPER Brindlenil");
        // A macro's lines go out as typed lines.
        FrameScript_SignalEvent(5, "%s", "/y Ahoy");
        FrameScript_SignalEvent(5, "%s", "/w Brindle");
        EXPECT_EQ(Ask("result = table.getn(calls) .. calls[2]"), "2SendChatMessage Ahoy YELL nil");
        EXPECT_EQ(ScriptErrors(), "");

        // Without the action functions the bar stays empty and a use does
        // nothing; with them a slot shows its icon and a click uses it.
        EXPECT_EQ(Ask("ActionButton_Use(1) result = tostring(ActionButton1Icon:IsVisible())"), "nil");
        FrameScript_Execute("function GetActionTexture(slot) if slot == 1 then return 'Interface\\Icons\\Bolt' end end "
                            "function IsUsableAction(slot) return slot == 1 end "
                            "function UseAction(slot, checkCursor) table.insert(calls, 'UseAction ' .. slot) end",
                            "action stand-ins");
        FrameScript_SignalEvent(8, "%d", 1);
        EXPECT_EQ(Ask("ActionButton_Use(1) result = tostring(ActionButton1Icon:IsVisible()) .. "
                      "tostring(ActionButton2Icon:IsVisible()) .. ActionButton1HotKey:GetText() .. calls[#calls]"),
                  "1nil1UseAction 1");

        // The loot window opens with the coins and the hide, its buttons on
        // their slots (a click on one takes it, the loot buttons' own doing),
        // and closes with the loot.
        FrameScript_SignalEvent(6);
        EXPECT_EQ(Ask("result = tostring(LootFrame:IsShown()) .. LootButton1Text:GetText() .. '/' .. "
                      "LootButton2Text:GetText() .. tostring(LootButton3:IsShown())"),
                  "17 Copper/Bristly Hidenil");
        EXPECT_EQ(static_cast<CLootButton*>(SimpleFrameRegistryGetEntry("LootButton2", 0))->Slot(), 1);
        FrameScript_SignalEvent(7);
        EXPECT_EQ(Ask("result = tostring(LootFrame:IsShown()) .. calls[#calls]"), "nilCloseLoot");

        // The backpack shows the purse; Escape closes it, then opens the
        // menu, whose button logs out.
        EXPECT_EQ(Ask("ToggleBackpack() result = tostring(ContainerFrame1:IsShown()) .. ContainerFrame1Money:GetText()"),
                  "12g 7s 34c");
        EXPECT_EQ(Ask("ToggleGameMenu() result = tostring(ContainerFrame1:IsShown()) .. tostring(GameMenuFrame:IsShown())"),
                  "nilnil");
        EXPECT_EQ(Ask("ToggleGameMenu() GameMenuButtonLogout:Click() "
                      "result = tostring(GameMenuFrame:IsShown()) .. calls[#calls]"),
                  "nilLogout");
        EXPECT_EQ(ScriptErrors(), "");
        CLootButton::UnregisterScriptMethods();
    });
    ClearEvents();
}

}  // namespace
