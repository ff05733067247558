// Fuzzes every script function the game interface registers, as an add-on or
// a macro reaches them, between the server messages that fill what they
// read, in any order a hostile server chooses. The functions are the ones
// the interface's own start step (LoadScriptFunctions) adds to the script
// host and the host's own table functions, with the client's own import
// tables filled, over a world of the active player, a creature, a game
// object and an item; the messages are the
// player's message table (quests, loot, vendors, trainers, the bank,
// petitions, pet spells, item text, taxi nodes, inspection, the guild) and
// the interface core's own (corpse, reclaim delay, sounds).
//
// The input is a run of steps, each a kind (a byte, modulo 3): a call of a
// function (see ScriptCalls.h), a message (a row, a length and that many
// body bytes) or a method of a tooltip (a row and its arguments).
//
// Functions that end the process, reload the interface, log out or run
// further script text are left out: they do what they are for.

#include <lua.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "../ScriptCalls.h"
#include "base/Status.h"
#include "db/ClientDB.h"
#include "gameui/GameUI.h"
#include "gameui/feedback/Feedback.h"
#include "gameui/models/Models.h"
#include "gameui/requests/Requests.h"
#include "ui/FrameScript.h"
#include "ui/CSimpleTop.h"
#include "ui/FrameXML.h"
#include "tools/dbc/DBCImage.h"

namespace {

const std::vector<std::string> kLeftOut = {
    "Quit",       "ForceQuit",  "Logout",    "ForceLogout", "CancelLogout", "ReloadUI",     "RunScript",
    "ConsoleExec", "Screenshot", "RestartGx", "DebugBreak",  "RunMacro",     "RunMacroText",
};

// The interface core's own messages: corpse position, reclaim delay,
// sounds and object sounds, and the two it shares.
const uint32_t kGameUIMessages[] = {0x214, 0x267, 0x22E, 0x22D, 0x275, 0x276};

void SendMessage(fuzzobjects::Reader& in) {
    uint32_t rows = 0;
    const OBJMESSAGEROW* table = PlayerMessageTable(&rows);
    const uint32_t pick = in.U8() % (rows + sizeof kGameUIMessages / sizeof kGameUIMessages[0]);
    uint8_t body[255];
    const uint32_t length = in.U8();
    uint32_t got = 0;
    while (got < length && !in.Empty()) {
        body[got++] = in.U8();
    }
    CDataStore msg(body, got);
    if (pick < rows) {
        if (table[pick].handler != nullptr) {
            table[pick].handler(nullptr, table[pick].id, 1000, &msg);
        }
    } else {
        CGGameUI::OnGameUIEvent(nullptr, kGameUIMessages[pick - rows], 1000, &msg);
    }
}

// The tooltip's methods, called on a tooltip of the interface's own kind.
const char* const kTooltipMethods[] = {
    "SetInventoryItem", "SetLootItem",      "SetQuestItem",     "SetQuestLogItem",    "SetTradeSkillItem",
    "SetCraftItem",     "SetMerchantItem",  "SetBagItem",       "SetTradePlayerItem", "SetTradeTargetItem",
    "SetSendMailItem",  "SetInboxItem",     "SetAuctionSellItem", "SetAuctionItem",   "SetPadding",
    "IsOwned",          "SetOwner",         "ClearLines",       "AddLine",            "SetText",
    "AppendText",       "FadeOut",          "SetHyperlink",     "NumLines",           "SetMoneyWidth",
    "SetAction",        "SetPlayerBuff",    "SetSpell",         "SetTrainerService",  "SetCraftSpell",
    "SetUnitBuff",      "SetUnitDebuff",    "SetTalent",        "SetQuestRewardSpell", "SetQuestLogRewardSpell",
    "SetUnit",
};

// A method of the tooltip: a row (a byte) and the arguments after the
// tooltip itself.
void CallTooltipMethod(lua_State* L, fuzzobjects::Reader& in) {
    const char* method = kTooltipMethods[in.U8() % (sizeof kTooltipMethods / sizeof kTooltipMethods[0])];
    int top = lua_gettop(L);
    lua_getglobal(L, "FuzzMethod");
    lua_pushstring(L, method);
    uint32_t count = in.U8() % 5;
    for (uint32_t i = 0; i < count; ++i) {
        fuzzscript::PushArgument(L, in, "UIParent");
    }
    lua_pcall(L, int(count) + 1, 0, 0);
    lua_settop(L, top);
}

CSimpleTop*& Top() {
    static CSimpleTop* s_top = nullptr;
    return s_top;
}

std::vector<std::string>& Functions() {
    static std::vector<std::string> s_functions;
    return s_functions;
}

// The damage classes the client checks at start-up: seven, the first
// physical.
void LoadDamageClasses() {
    std::vector<ResistancesRec> rows(7);
    for (int32_t i = 0; i < 7; ++i) {
        rows[i].m_ID = i;
        rows[i].m_Flags = i == 0 ? 1 : 0;
    }
    DBCReloadTable(g_resistancesDB, rows);
    char error[256];
    if (!ClientDBCheckDamageClasses(error, sizeof error)) {
        std::abort();
    }
}

void StartOnce() {
    static bool once = [] {
        LoadDamageClasses();
        fuzzscript::StartHost();
        lua_State* L = FrameScript_GetContext();
        std::vector<std::string> before = fuzzscript::GlobalFunctions(L);
        GameUIFillLibraryImports();
        GameUIFillImports();
        LoadScriptFunctions();
        FrameScript_CreateEvents(ScriptEventsNames(), NUM_SCRIPT_EVENTS);
        CGGameUI::RegisterFrameFactories();
        // The tooltip is made as the interface makes its own: from XML, under
        // a UI root.
        Top() = new CSimpleTop();
        static const char kTooltipXML[] =
            "<Ui><Frame name=\"UIParent\"/><GameTooltip name=\"FuzzTooltip\" parent=\"UIParent\"/></Ui>";
        CStatus status;
        FrameXML_ProcessBuffer("Interface\\FrameXML\\FuzzTooltip.xml", kTooltipXML, sizeof kTooltipXML - 1,
                               &status);
        FrameScript_Execute("function FuzzMethod(name, ...) return FuzzTooltip[name](FuzzTooltip, ...) end", "fuzz");
        // A set-up that made nothing would fuzz nothing of the tooltip's.
        for (const char* made : {"UIParent", "FuzzTooltip", "FuzzMethod"}) {
            lua_getglobal(L, made);
            if (lua_isnil(L, -1)) {
                std::fprintf(stderr, "fuzz set-up made no %s\n", made);
                std::abort();
            }
            lua_pop(L, 1);
        }
        lua_getglobal(L, "FuzzTooltip");
        lua_getfield(L, -1, "SetSpell");
        if (!lua_isfunction(L, -1)) {
            std::fprintf(stderr, "fuzz set-up's tooltip has no tooltip methods\n");
            std::abort();
        }
        lua_pop(L, 2);
        Functions() = fuzzscript::Added(before, fuzzscript::GlobalFunctions(L), kLeftOut);
        const std::vector<std::string>& library = fuzzscript::HostLibraryFunctions();
        Functions().insert(Functions().end(), library.begin(), library.end());
        if (getenv("FUZZ_SHOW_FUNCTIONS") != nullptr) {
            for (const std::string& name : Functions()) {
                std::printf("%s\n", name.c_str());
            }
        }
        std::atexit([] {
            FrameXML_FreeHashNodes();
            CSimpleTop::DestroyWithFrames(Top());
            Top() = nullptr;
            UnloadScriptFunctions();
            FrameScript_CreateEvents(nullptr, 0);
            GameUIClearImports();
            GameUIClearLibraryImports();
            fuzzscript::StopHost();
        });
        return true;
    }();
    (void)once;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) {
        return 0;
    }
    StartOnce();
    // A game of its own for each input: the portraits' faces, queued as the
    // world's units arrive, go with the game's end.
    PortraitInitialize();
    fuzzobjects::World* world = fuzzscript::NewWorld();
    lua_State* L = FrameScript_GetContext();
    const std::vector<std::string>& functions = Functions();
    fuzzobjects::Reader in{data, size};
    for (uint32_t steps = 0; !in.Empty() && steps < 64 && !functions.empty(); ++steps) {
        const uint32_t kind = in.U8() % 3;
        if (kind == 1) {
            SendMessage(in);
            continue;
        }
        if (kind == 2) {
            CallTooltipMethod(L, in);
            continue;
        }
        fuzzscript::Call(L, functions, in, "UIParent");
    }
    delete world;
    // What the game's end drops: pushes and casts waiting for the server.
    ItemPushReset();
    ItemCastsReset();
    PortraitShutdown();
    // The client's own scripts run the collector as they go; these calls
    // run no script code, so each input's garbage goes here.
    FrameScript_MemoryCleanup(1);
    return 0;
}
