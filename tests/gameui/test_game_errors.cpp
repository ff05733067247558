// Game errors: each type's text (formatted by the checked formatter from
// the values given), how it shows (an error or info event, a chat line of
// its type), its interface sound or its speech.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/Archive.h"
#include "gameui/GameUI.h"
#include "objects/Objects.h"
#include "ui/FrameScript.h"

namespace {

using namespace gameerror;

std::vector<std::string> s_heard;

// A script object that logs the events it is registered for.
class Listener : public FrameScript_Object {
public:
    int LookupScriptMethod(lua_State*, const char*) override { return 0; }
};

class GameErrors : public testing::Test {
protected:
    void SetUp() override {
        s_heard.clear();
        FrameScript_Initialize();
        FrameScript_CreateEvents(ScriptEventsNames(), NUM_SCRIPT_EVENTS);
        const std::string strings =
            "ERR_RECEIVE_ITEM_S = 'You receive: %s.'"
            " ERR_SKILL_UP_SI = 'Your %s rose to %d.'"
            " ERR_QUEST_MUST_CHOOSE = 'Choose a reward.'"
            " ERR_NEWTAXIPATH = 'New route.'"
            " ERR_INV_FULL = 'Packs are full %s %n %x.'"
            " ERR_USE_TOO_FAR = ''"
            " ERR_TAXINOSUCHPATH = '" +
            std::string(300, 'w') + "'";
        FrameScript_Execute(strings.c_str(), "strings");
        FrameScript_Object::SetEventScript(m_listener.m_onEvent, "seen = event .. ' ' .. arg1", "listener");
        m_listener.RegisterScriptEvent("UI_ERROR_MESSAGE");
        m_listener.RegisterScriptEvent("UI_INFO_MESSAGE");
        static const GAMEUISOUNDS sounds = {
            [](const char* name) { s_heard.push_back(std::string("sound ") + name); },
            [](int32_t, int32_t vocal) { s_heard.push_back("vocal " + std::to_string(vocal)); }, nullptr, nullptr};
        CGGameUI::SetSounds(&sounds);
        GAMEUIPEERS peers;
        peers.addChatMessage = [](const char* text, uint32_t type) {
            s_heard.push_back("chat " + std::to_string(type) + " " + text);
        };
        CGGameUI::SetPeers(&peers);
    }
    void TearDown() override {
        CGGameUI::SetPeers(nullptr);
        CGGameUI::SetSounds(nullptr);
        m_listener.UnregisterAllScriptEvents();
        FrameScript_Destroy();
        QFile::Destroy();  // the folder table the script host's start looked through
    }
    static std::string Seen() {
        const char* text = nullptr;
        std::string out = FrameScript_GetVariable("seen", &text) ? text : "";
        FrameScript_Execute("seen = nil", "reset");
        return out;
    }
    Listener m_listener;
};

TEST_F(GameErrors, EachTypeShowsItsTextWithItsSound) {
    struct Case {
        uint32_t type;
        std::vector<QSTRARG> values;
        std::string event;  // what the listener saw
        std::string heard;  // sounds and chat lines, joined by "|"
    };
    const Case cases[] = {
        // a chat line with its sound; a skill line of the skill chat type
        {ERR_RECEIVE_ITEM_S, {QStrArg("Driftwood")}, "", "sound ITEMGENERICSOUND|chat 9 You receive: Driftwood."},
        {ERR_SKILL_UP_SI, {QStrArg("Fishing"), QStrArg(12)}, "", "chat 22 Your Fishing rose to 12."},
        // an error with an interface sound; an info message with its sound
        {ERR_QUEST_MUST_CHOOSE, {}, "UI_ERROR_MESSAGE Choose a reward.", "sound igQuestFailed"},
        {ERR_NEWTAXIPATH, {}, "UI_INFO_MESSAGE New route.", "sound TaxiNodeDiscovered"},
        // conversions the values do not fit, or that a text may not use,
        // write nothing; without an active player the speech is silent
        {ERR_INV_FULL, {}, "UI_ERROR_MESSAGE Packs are full  %x.", ""},
        // a text cut to 255 characters
        {ERR_TAXINOSUCHPATH, {}, "UI_INFO_MESSAGE " + std::string(255, 'w'), ""},
        // a key without text still plays, shows nothing; an unknown type
        // is nothing at all
        {ERR_USE_TOO_FAR, {}, "", ""},
        {::GERR_NUM_TYPES, {}, "", ""},
    };
    for (const Case& c : cases) {
        s_heard.clear();
        CGGameUI::DisplayErrorArgs(c.type, c.values.data(), uint32_t(c.values.size()));
        EXPECT_EQ(Seen(), c.event) << c.type;
        std::string heard;
        for (const std::string& h : s_heard) {
            heard += (heard.empty() ? "" : "|") + h;
        }
        EXPECT_EQ(heard, c.heard) << c.type;
    }
    EXPECT_EQ(std::string(CGGameUI::GetLastErrorString()), std::string(255, 'w'));
}

TEST_F(GameErrors, TheTableHasItsShape) {
    uint32_t shown[4] = {};
    uint32_t silent = 0;
    uint32_t mute = 0;
    for (uint32_t type = 0; type < ::GERR_NUM_TYPES; ++type) {
        const GAME_ERROR_INFO* row = CGGameUI::GetErrorInfo(type);
        ASSERT_NE(row, nullptr);
        ASSERT_LT(uint32_t(row->display), 4u);
        ++shown[row->display];
        silent += std::string(row->sound) == "NONE";
        mute += row->vocal == 68;
    }
    EXPECT_EQ(shown[0], 124u);
    EXPECT_EQ(shown[1], 39u);
    EXPECT_EQ(shown[2], 209u);
    EXPECT_EQ(silent, 345u);
    EXPECT_EQ(mute, 310u);
    EXPECT_STREQ(CGGameUI::GetErrorInfo(ERR_INV_FULL)->key, "ERR_INV_FULL");
    EXPECT_STREQ(CGGameUI::GetErrorInfo(371)->key, "ERR_QUEST_PUSH_BUSY_S");
    EXPECT_EQ(CGGameUI::GetErrorInfo(::GERR_NUM_TYPES), nullptr);
}

}  // namespace
