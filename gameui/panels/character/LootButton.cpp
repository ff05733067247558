// The loot window's slot button: a click picks its slot.

#include "gameui/panels/character/LootButton.h"

#include "gameui/panels/character/Character.h"

// Looks script methods up in the button's own table before the base class's, and turns a user's
// click into a loot request.
CLootButton::CLootButton(CSimpleFrame* parent) : CSimpleButton(parent) {}
CLootButton::~CLootButton() = default;

CSimpleFrame* CLootButton::Create(CSimpleFrame* parent) { return new CLootButton(parent); }

int CLootButton::LookupScriptMethod(lua_State* L, const char* name) {
    if (FrameScript_Object::LookupScriptMethod(L, name, s_scriptMethods)) {
        return 1;
    }
    return CSimpleButton::LookupScriptMethod(L, name);
}

void CLootButton::OnClick(uint32_t button, int fromScript) {
    // A click made by a script ends here, so neither the click script nor the loot request runs.
    if (fromScript != 0) {
        return;
    }
    CSimpleButton::OnClick(button, fromScript);
    CGLootInfo::LootSlot(uint32_t(m_slot), false);
}
