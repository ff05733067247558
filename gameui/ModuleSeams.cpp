// The game interface's modules meet here while a game runs: the action bar
// holds macros of the macro table and follows its changes, and asks the
// trade-skill, craft and pet panels what is open; the trade requests of the
// scripts and of a click on a player go to the trade window.

#include "gameui/GameUIInternal.h"
#include "gameui/macros/Macros.h"
#include "gameui/actions/Actions.h"
#include "gameui/cursor/Cursor.h"
#include "gameui/panels/commerce/PanelTrade.h"
#include "gameui/panels/character/Character.h"
#include "gameui/panels/skills/Skills.h"

namespace {

const char* MacroName(int32_t id) {
    const MACRONODE* macro = CGUIMacros::FindMacro(id);
    return macro != nullptr ? macro->name : nullptr;
}

}  // namespace

/// Fills the seams between the modules.
void GameUIFillModuleSeams() {
    ACTIONBARMACROS macros;
    macros.name = MacroName;
    macros.fullIconPath = CGUIMacros::GetFullIconPath;
    macros.run = CGUIMacros::RunMacro;
    macros.setCursorMacro = CursorSetMacro;
    macros.running = [] { return CGUIMacros::m_macroRunning != 0; };
    ActionBarSetMacros(&macros);

    ACTIONSPANELS panels;
    panels.tradeSkillLine = CGTradeSkillInfo::SkillLine;
    panels.craftType = CGCraftInfo::CraftType;
    panels.pet = [] { return CGPetInfo::Pet(); };
    ActionsSetPanels(&panels);

    static const MACROHOOKS hooks = {CGActionBar::UpdateMacro, CGActionBar::RemoveMacro};
    CGUIMacros::SetHooks(&hooks);

    GAMEUITRADE trade;
    trade.initiateTrade = Trade_C_InitiateTrade;
    trade.beginTrade = Trade_C_BeginTrade;
    trade.cancelTrade = Trade_C_CancelTrade;
    trade.tradingPlayer = CGTradeInfo::TradingPlayer;
    trade.addCursorItem = CGTradeInfo::AddCursorItem;
    CGGameUI::SetTrade(&trade);
}

/// Empties them.
void GameUIClearModuleSeams() {
    ActionBarSetMacros(nullptr);
    ActionsSetPanels(nullptr);
    CGUIMacros::SetHooks(nullptr);
    CGGameUI::SetTrade(nullptr);
}
