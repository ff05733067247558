// A test interface for the game panels over our own world server: the
// script host with the game's event table, one watcher frame that logs
// every panel event it receives ("LOOT_OPENED", "LOOT_SLOT_CLEARED 3"),
// game errors logged by number, the objects' upward calls wired to the
// panels, and a world entered with the player module started as the game
// start starts it.
#pragma once

#include <algorithm>
#include <cstdarg>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <lua.hpp>

#include "../objects/WorldGameFixture.h"
#include "archive/Archive.h"
#include "gameui/GameUI.h"
#include "dbcache/DBCache.h"
#include "objects/Objects.h"
#include "tools/objwrite/ObjWriter.h"
#include "ui/FrameScript.h"

namespace panelroad {

inline std::vector<std::string>& Log() {
    static std::vector<std::string> s_log;
    return s_log;
}

inline int Script_Log(lua_State* L) {
    std::string line;
    for (int i = 1; i <= lua_gettop(L); ++i) {
        if (lua_isnil(L, i)) {
            continue;
        }
        line += (line.empty() ? "" : " ") + std::string(lua_tostring(L, i) != nullptr ? lua_tostring(L, i) : "?");
    }
    Log().push_back(line);
    return 0;
}

// The game's event table with the slots the panels and the quest handlers
// fire; every other slot has no name.
inline const std::vector<std::pair<uint32_t, const char*>>& EventSlots() {
    static const std::vector<std::pair<uint32_t, const char*>> s_slots = {
        {264, "ITEM_TEXT_BEGIN"},   {265, "ITEM_TEXT_TRANSLATION"}, {266, "ITEM_TEXT_READY"},
        {267, "ITEM_TEXT_CLOSED"},  {268, "GOSSIP_SHOW"},           {269, "GOSSIP_CLOSED"},
        {239, "LOOT_OPENED"},       {240, "LOOT_SLOT_CLEARED"},     {241, "LOOT_CLOSED"},
        {258, "LOOT_BIND_CONFIRM"}, {270, "QUEST_GREETING"},        {271, "QUEST_DETAIL"},
        {272, "QUEST_PROGRESS"},    {273, "QUEST_COMPLETE"},        {274, "QUEST_FINISHED"},
        {275, "QUEST_ITEM_UPDATE"}, {278, "QUEST_LOG_UPDATE"},      {286, "MERCHANT_SHOW"},
        {287, "MERCHANT_UPDATE"},   {288, "MERCHANT_CLOSED"},       {318, "QUEST_ACCEPT_CONFIRM"},
        {320, "BANKFRAME_OPENED"},  {321, "BANKFRAME_CLOSED"},
        {237, "SKILL_LINES_CHANGED"}, {279, "TRAINER_SHOW"}, {280, "TRAINER_UPDATE"}, {281, "TRAINER_CLOSED"},
        {283, "TRADE_SKILL_SHOW"}, {284, "TRADE_SKILL_UPDATE"}, {285, "TRADE_SKILL_CLOSE"}, {332, "CRAFT_SHOW"},
        {333, "CRAFT_UPDATE"}, {334, "CRAFT_CLOSE"}, {344, "UPDATE_FACTION"}, {352, "DUEL_REQUESTED"},
        {353, "DUEL_OUTOFBOUNDS"}, {354, "DUEL_INBOUNDS"}, {355, "DUEL_FINISHED"}, {388, "BATTLEFIELDS_SHOW"},
        {389, "BATTLEFIELDS_CLOSED"},
    };
    return s_slots;
}

// Slots of the service panels' events: named in the table, so the panels
// can fire them, but not watched unless a test asks.
inline const std::vector<std::pair<uint32_t, const char*>>& QuietEventSlots() {
    static const std::vector<std::pair<uint32_t, const char*>> s_slots = {
        {325, "PET_BAR_UPDATE"},        {326, "PET_BAR_UPDATE_COOLDOWN"},     {327, "PET_BAR_SHOWGRID"},
        {328, "PET_BAR_HIDEGRID"},      {357, "PET_DISMISS_START"},           {381, "MAIL_SHOW"},
        {382, "MAIL_CLOSED"},           {383, "SEND_MAIL_MONEY_CHANGED"},     {384, "SEND_MAIL_COD_CHANGED"},
        {385, "MAIL_SEND_INFO_UPDATE"}, {386, "MAIL_SEND_SUCCESS"},           {387, "MAIL_INBOX_UPDATE"},
        {390, "AUCTION_HOUSE_SHOW"},    {391, "AUCTION_HOUSE_CLOSED"},        {392, "NEW_AUCTION_UPDATE"},
        {393, "AUCTION_ITEM_LIST_UPDATE"}, {394, "AUCTION_OWNED_LIST_UPDATE"}, {395, "AUCTION_BIDDER_LIST_UPDATE"},
        {396, "PET_UI_UPDATE"},         {397, "PET_UI_CLOSE"},                {402, "PET_STABLE_SHOW"},
        {403, "PET_STABLE_UPDATE"},     {404, "PET_STABLE_UPDATE_PAPERDOLL"}, {405, "PET_STABLE_CLOSED"},
        {165, "ITEM_LOCK_CHANGED"},     {297, "BAG_OPEN"},                    {298, "BAG_UPDATE"},
        {299, "BAG_CLOSED"},            {300, "BAG_UPDATE_COOLDOWN"},         {322, "PLAYERBANKBAGSLOTS_CHANGED"},
        {319, "PLAYERBANKSLOTS_CHANGED"},
        {192, "ACTIONBAR_UPDATE_USABLE"}, {276, "TAXIMAP_OPENED"},              {277, "TAXIMAP_CLOSED"},
        {346, "OPEN_TABARD_FRAME"},     {347, "CLOSE_TABARD_FRAME"},          {350, "GUILD_REGISTRAR_SHOW"},
        {351, "GUILD_REGISTRAR_CLOSED"}, {362, "PETITION_SHOW"},              {363, "PETITION_CLOSED"},
    };
    return s_slots;
}

// The cursor of the test interface: the item it holds (0: empty).
inline uint64_t s_cursor = 0;

// The error display's double: "error N" and each argument the list of
// kinds names ("error 117 Boars in the Reeds"), so a text that lost its
// argument shows.
inline void ErrorDouble(uint32_t error, const char* kinds, va_list* args) {
    std::string line = "error " + std::to_string(error);
    for (const char* p = kinds; p != nullptr && args != nullptr && *p != 0; ++p) {
        if (*p != '%' || p[1] == 0) {
            continue;
        }
        switch (*++p) {
            case 's': {
                const char* text = va_arg(*args, const char*);
                line += std::string(" ") + (text != nullptr ? text : "(null)");
                break;
            }
            case 'd':
            case 'i':
            case 'c': line += " " + std::to_string(va_arg(*args, int)); break;
            case 'u': line += " " + std::to_string(va_arg(*args, unsigned)); break;
            case 'f': line += " " + std::to_string(va_arg(*args, double)); break;
            default: Log().push_back(line + " ?" + *p); return;
        }
    }
    Log().push_back(line);
}

class Watcher : public FrameScript_Object {
public:
    int LookupScriptMethod(lua_State*, const char*) override { return 0; }
};

class PanelRoad : public worldgame::WorldGame {
protected:
    // The script host with the test install's interface in the test's
    // folder, before the game starts; the interface itself is built by the
    // game start, as the client builds it.
    void StartInterface() {
        Log().clear();
        namespace fs = std::filesystem;
        fs::copy(GAMEUI_TEST_INSTALL, m_root.Path(), fs::copy_options::recursive | fs::copy_options::skip_existing);
        QFile::SetBasePath(m_root.Path().c_str());
        QFile::RebuildHash();
        OpenArchives();
        FrameScript_Initialize();
        FrameXML_RegisterDefault();
        SimpleRegionsInitialize();
        ScriptEventsInitialize();
        CGGameUI::RegisterFrameFactories();
    }
    void StopInterface() {
        SimpleRegionsShutdown();
        FrameXML_ClearFactories();
        FrameScript_Destroy();
        CloseArchives();
        QFile::Destroy();
    }
    // The objects and the player module as the game start runs them, then
    // the game interface's own start (its order of the panels, their script
    // functions and the interface built), and the test's watcher, log and
    // doubles over it.
    void StartGame() {
        StartObjects("panelroad_move.txt");
        CGUnit_C::ClientInitialize();
        CGUnit_C::Initialize();
        PlayerClientInitialize();
        CGPlayer_C::Initialize();
        CGGameUI::InitializeGame();
        Watch();
    }
    void StopGame() {
        m_watcher.UnregisterAllScriptEvents();
        CGGameUI::ShutdownGame();
        CGPlayer_C::Shutdown();
        PlayerClientShutdown();
        CGUnit_C::Shutdown();
        StopObjects();
        CGUnit_C::PostShutdown();
        g_itemDBCache.Clear();
        g_questDBCache.Clear();
    }
    // The interface's world entry and leaving, in its own order.
    static void EnterWorld() { CGGameUI::EnterWorld(); }
    static void LeaveWorld() { CGGameUI::LeaveWorld(); }
    // The watcher hears the panels' events, the log functions are there,
    // and the error display and the cursor are the test's doubles.
    void Watch() {
        FrameScript_RegisterFunction("Log", Script_Log);
        FrameScript_RegisterFunction("Count", [](lua_State* L) {
            lua_pushnumber(L, lua_gettop(L));
            return 1;
        });
        FrameScript_Execute("function _ERRORMESSAGE(m) Log('script error', m) end", "harness");
        FrameScript_Object::SetEventScript(m_watcher.m_onEvent, "Log(event, arg1)", "watcher");
        for (const auto& [slot, name] : EventSlots()) {
            m_watcher.RegisterScriptEvent(name);
        }
        GAMEUIIMPORTS imports = GameUIImports();
        imports.displayError = ErrorDouble;
        imports.getCursorItem = [](uint64_t* item, uint64_t* container, int32_t* slot, int32_t* itemId) -> uint32_t {
            *item = s_cursor;
            *container = 0;
            *slot = 0;
            *itemId = 0;
            return s_cursor != 0 ? CURSOR_ITEM : CURSOR_EMPTY;
        };
        imports.clearCursor = [](int unlock) {
            s_cursor = 0;
            Log().push_back("clearCursor " + std::to_string(unlock));
        };
        GameUISetImports(&imports);
    }
    // Runs interface script text.
    static void Run(const char* script) { FrameScript_Execute(script, "test interface"); }
    // Pumps the connection until the log holds the line `times` times; a
    // wait that runs out names the line and shows the log it waited in.
    static ::testing::AssertionResult Until(const std::string& line, int times = 1) {
        if (Pump([&] { return std::count(Log().begin(), Log().end(), line) >= times; })) {
            return ::testing::AssertionSuccess();
        }
        std::string seen;
        for (const std::string& l : Log()) {
            seen += "\n  " + l;
        }
        return ::testing::AssertionFailure() << "waited for " << times << " x \"" << line
                                             << "\"; the log held:" << seen;
    }
    // Pumps until `done` holds; a wait that runs out says what it waited for.
    static ::testing::AssertionResult UntilThat(const char* what, const std::function<bool()>& done) {
        if (Pump(done)) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "waited in vain for " << what;
    }
    // The log entries since the last call.
    static std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(Log());
        return out;
    }

    Watcher m_watcher;
};

// The little-endian bytes of values of the given widths.
inline nettest::Bytes Le(std::initializer_list<std::pair<uint64_t, int>> values) {
    nettest::Bytes b;
    for (auto [v, width] : values) {
        for (int i = 0; i < width; ++i) {
            b.push_back(uint8_t(v >> (8 * i)));
        }
    }
    return b;
}

inline void Append(nettest::Bytes& to, const nettest::Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

inline void AppendText(nettest::Bytes& to, const char* text) {
    to.insert(to.end(), text, text + std::strlen(text) + 1);
}

// A client request as the world server receives it.
inline nettest::Bytes Request(uint32_t id, const nettest::Bytes& body = {}) {
    nettest::Bytes b = Le({{id, 4}});
    Append(b, body);
    return b;
}

}  // namespace panelroad
