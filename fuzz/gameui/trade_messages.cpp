// Fuzzes the trade window: the input is a byte whose low bit begins a trade
// with another player, then a run of messages, each a row (one
// byte), a little-endian length (two bytes) and that many body bytes, in the
// game interface the client's game start builds (see ServicePanels.h). A
// message row goes through the trade status or window update handler; the
// third row lets the interface's scripts read both offers and click, accept
// and move money with numbers from the body.

#include <cstdint>

#include "ServicePanels.h"
#include "gameui/panels/commerce/PanelTrade.h"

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

// The trade window's two handlers: the status and the window update.
const fuzzpanels::ROW kRows[] = {
    {286, TradeStatusHandler},
    {287, TradeExtendedStatusHandler},
};

const char kTexts[] = "ERR_INITIATE_TRADE_S = \"%s %n %d %s\"\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzpanels::Game game(kTexts);
    fuzzpanels::Game::EnterWorld();
    // The first byte's low bit begins a trade; without it the server's
    // statuses reach a window with no trade begun.
    if (size == 0) {
        return 0;
    }
    if ((data[0] & 1) != 0) {
        Trade_C_InitiateTrade(0x22, 0);
    }
    fuzzpanels::RunSteps(data + 1, size - 1, kRows, 1, kReads);
    return 0;
}
