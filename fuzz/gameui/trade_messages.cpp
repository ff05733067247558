// Fuzzes the trade window: the input is a run of messages, each a row (one
// byte), a little-endian length (two bytes) and that many body bytes. A
// message row goes through the trade status or window update handler; the
// other rows let the interface's scripts read both offers and click, accept
// and move money with numbers from the body.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../objects/FuzzWorld.h"
#include "archive/Archive.h"
#include "dbcache/DBCache.h"
#include "gameui/panels/commerce/PanelTrade.h"
#include "gameui/panels/PanelOrder.h"
#include "objects/Objects.h"
#include "ui/FrameScript.h"

namespace {

const char kReads[] =
    "local a, b = ... "
    "GetPlayerTradeMoney() GetTargetTradeMoney() "
    "for i = 0, 8 do GetTradeTargetItemInfo(i) GetTradeTargetItemLink(i) GetTradePlayerItemInfo(i) "
    "GetTradePlayerItemLink(i) end "
    "local pick = a % 9 "
    "if pick == 0 then AcceptTrade() elseif pick == 1 then CancelTradeAccept() "
    "elseif pick == 2 then ClickTradeButton(b) elseif pick == 3 then ClickTargetTradeButton(b) "
    "elseif pick == 4 then PickupTradeMoney(b) elseif pick == 5 then SetTradeMoney(b) "
    "elseif pick == 6 then AddTradeMoney() elseif pick == 7 then CloseTrade() end";

void StartInterface() {
    FrameScript_Initialize();
    // Every slot is named: the panels the world entry reaches fire theirs.
    static std::vector<std::string> s_names;
    std::vector<const char*> names;
    for (uint32_t slot = 0; slot < 458; ++slot) {
        s_names.push_back("EVENT_" + std::to_string(slot));
    }
    for (const std::string& name : s_names) {
        names.push_back(name.c_str());
    }
    FrameScript_CreateEvents(names.data(), uint32_t(names.size()));
    FrameScript_Execute("function _ERRORMESSAGE(m) end", "fuzz");
    FrameScript_Execute("ERR_INITIATE_TRADE_S = '%s %n %d %s'", "fuzz");
    CGTradeInfo::RegisterScriptFunctions();
    GAMEUIIMPORTS imports;
    PanelsFillImports(imports);
    GameUISetImports(&imports);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzobjects::World world;
    static bool once = [] {
        StartInterface();
        std::atexit([] {
            CGTradeInfo::UnregisterScriptFunctions();
            GameUISetImports(nullptr);
            FrameScript_CreateEvents(nullptr, 0);
            FrameScript_Destroy();
            QFile::Destroy();
        });
        return true;
    }();
    (void)once;
    CGPlayer_C::Initialize();
    PanelsEnterWorld();
    Trade_C_InitiateTrade(0x22, 0);
    size_t at = 0;
    while (at + 3 <= size) {
        const uint32_t pick = data[at];
        uint32_t length = uint32_t(data[at + 1]) | uint32_t(data[at + 2]) << 8;
        at += 3;
        if (length > size - at) {
            length = uint32_t(size - at);
        }
        if (pick % 3 < 2) {
            CDataStore msg(data + at, length);
            if (pick % 3 == 0) {
                TradeStatusHandler(nullptr, 286, 1000, &msg);
            } else {
                TradeExtendedStatusHandler(nullptr, 287, 1000, &msg);
            }
        } else if (length >= 2) {
            char script[sizeof kReads + 64];
            std::snprintf(script, sizeof script, "local f = function(...) %s end f(%d, %d)", kReads, int(data[at]),
                          int(int8_t(data[at + 1])));
            FrameScript_Execute(script, "fuzz");
        }
        at += length;
    }
    PanelsLeaveWorld();
    CGPlayer_C::Shutdown();
    CGUnit_C::ResetTracker();
    g_itemDBCache.Clear();
    return 0;
}
