// The script methods of the loot window's slot button.

#include "gameui/panels/character/LootButton.h"

#include <lua.hpp>

#include "gameui/panels/framework/PanelInternal.h"
#include "ui/FrameScript.h"
#include "ui/widgets/WidgetScript.h"

// Fills and empties the table that CLootButton's lookup searches first, so scripts find SetSlot
// only between registering and unregistering.
FRAMESCRIPTMETHODTABLE CLootButton::s_scriptMethods;

struct LootButtonMethods {
    // SetSlot(index): the window slot from 1.
    static int SetSlot(lua_State* L) {
        CLootButton* button = This<CLootButton>(L);
        FrameScript_NeedNumbers(L, 2, 1, "Usage: SetSlot(index)");
        // Scripts count slots from 1 and m_slot from 0: SetSlot(1) stores 0.
        button->m_slot = panelinternal::ToSigned(lua_tonumber(L, 2) - 1.0);
        return 0;
    }
};

void CLootButton::RegisterScriptMethods() {
    static const FrameScript_Method kMethods[] = {{"SetSlot", LootButtonMethods::SetSlot}};
    // The 1 is the number of rows in kMethods and must grow with it.
    FrameScript_Object::FillScriptMethodTable(kMethods, 1, s_scriptMethods);
}

void CLootButton::UnregisterScriptMethods() { FrameScript_Object::EmptyScriptMethodTable(s_scriptMethods); }
