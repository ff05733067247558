// The game interface's modules meet here while a game runs: the action bar
// holds macros of the macro table and follows its changes, and asks the
// trade-skill, craft and pet panels what is open.

#include "gameui/GameUIInternal.h"
#include "gameui/Macros.h"
#include "gameui/actions/Actions.h"
#include "gameui/cursor/Cursor.h"
#include "gameui/panels/Panels.h"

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
}

/// Empties them.
void GameUIClearModuleSeams() {
    ActionBarSetMacros(nullptr);
    ActionsSetPanels(nullptr);
    CGUIMacros::SetHooks(nullptr);
}
