// Trading from the interface: the scripts' trade requests, and a click on
// another player with an item or coins on the cursor offering them for a
// trade. The trade protocol itself lives with the trade module, which
// hands its calls over in a table.

#include <lua.hpp>

#include "dbcache/ItemStats.h"
#include "gameui/GameUIInternal.h"
#include "gameui/cursor/Cursor.h"
#include "gameui/requests/Requests.h"
#include "objects/Objects.h"
#include "spells/Spells.h"

using namespace gameui;
using namespace gameerror;

namespace {

// Binding kinds of quest items.
constexpr int32_t kBindQuest = 4;
constexpr int32_t kBindQuestAlt = 5;

GAMEUITRADE s_trade;

// A dead player or a ghost trades with no one.
bool PlayerIsDead() {
    CGUnit_C* player = ActivePlayerUnit();
    return player != nullptr && player->IsDeadOrGhost();
}

// Why the cursor's item may not be traded (0: it may). An item whose object
// is gone passes.
uint32_t TradeRefusal(uint64_t guid) {
    CGObject_C* object = ObjectOf(guid);
    if (object == nullptr || !object->IsA(TYPE_ITEM)) {
        return 0;
    }
    auto* item = static_cast<CGItem_C*>(object);
    if (item->IsBound()) {
        const ItemStats_C* stats = item->GetStats();
        const int32_t bonding = stats != nullptr ? stats->m_bonding : 0;
        return bonding == kBindQuest || bonding == kBindQuestAlt ? ERR_TRADE_QUEST_ITEM : ERR_TRADE_BOUND_ITEM;
    }
    if (object->IsA(TYPE_CONTAINER)) {
        const auto* bag = static_cast<const CGBag_C*>(object->GetBag());
        for (uint32_t slot = 0; bag != nullptr && slot < bag->slotCount; ++slot) {
            if (bag->GetItemGUID(slot) != 0) {
                return ERR_TRADE_BAG;
            }
        }
    }
    return 0;
}

int Script_InitiateTrade(lua_State* L) {
    if (!lua_isstring(L, 1)) {
        luaL_error(L, "Usage: InitiateTrade(\"unit\")");
    }
    uint64_t guid = Script_GetGUIDFromName(lua_tostring(L, 1));
    if (guid == 0) {
        return 0;
    }
    if (PlayerIsDead()) {
        CGGameUI::DisplayError(ERR_PLAYER_DEAD);
        return 0;
    }
    if (s_trade.initiateTrade != nullptr) {
        s_trade.initiateTrade(guid, 0);
    }
    return 0;
}

int Script_BeginTrade(lua_State*) {
    if (s_trade.beginTrade != nullptr) {
        s_trade.beginTrade();
    }
    return 0;
}

int Script_CancelTrade(lua_State*) {
    GameUICancelTrade();
    return 0;
}

}  // namespace

namespace gameui {
extern const GAMEUISCRIPTFUNCTION kTradeFunctions[] = {
    {"InitiateTrade", Script_InitiateTrade},
    {"BeginTrade", Script_BeginTrade},
    {"CancelTrade", Script_CancelTrade},
};
extern const uint32_t kTradeFunctionCount = sizeof kTradeFunctions / sizeof kTradeFunctions[0];
}  // namespace gameui

void CGGameUI::SetTrade(const GAMEUITRADE* trade) { s_trade = trade != nullptr ? *trade : GAMEUITRADE(); }

void GameUICancelTrade() {
    if (s_trade.cancelTrade != nullptr) {
        s_trade.cancelTrade();
    }
}

/// A left click on another player while the cursor holds coins or an item
/// from a bag (and no spell waits for a target) offers them for a trade:
/// into the open trade with that player, or by asking the player to trade.
void GameUIOfferTrade(uint64_t guid) {
    CGObject_C* object = ObjectOf(guid);
    const CURSORCONTENTS& cursor = CursorContents();
    const bool bagItem = cursor.item != 0 && cursor.itemContainer != 0;
    if (object == nullptr || !object->IsA(TYPE_PLAYER) || !(bagItem || cursor.type == UICURSOR_MONEY) ||
        Spell_C_IsTargeting()) {
        return;
    }
    if (uint32_t refusal = bagItem ? TradeRefusal(cursor.item) : 0) {
        CGGameUI::DisplayError(refusal);
        return;
    }
    if (PlayerIsDead()) {
        CGGameUI::DisplayError(ERR_PLAYER_DEAD);
        return;
    }
    const uint64_t partner = s_trade.tradingPlayer != nullptr ? s_trade.tradingPlayer() : 0;
    if (partner == 0) {
        if (s_trade.initiateTrade != nullptr) {
            s_trade.initiateTrade(guid, 1);
        }
    } else if (partner == guid) {
        if (s_trade.addCursorItem != nullptr) {
            s_trade.addCursorItem();
        }
    } else {
        CGGameUI::DisplayError(ERR_ALREADY_TRADING);
    }
}
