// The frame kind "LootButton": one slot button of the loot window, which
// picks its slot when clicked. For gameui/ alone.
#pragma once

#include <cstdint>

#include "ui/widgets/CSimpleButton.h"

class CLootButton : public CSimpleButton {
public:
    explicit CLootButton(CSimpleFrame* parent);
    ~CLootButton() override;
    static CSimpleFrame* Create(CSimpleFrame* parent);
    int LookupScriptMethod(lua_State* L, const char* name) override;
    // A click (not one a script asks for) picks the slot after the button's
    // own click script.
    void OnClick(uint32_t button, int fromScript) override;
    int32_t Slot() const { return m_slot; }

    static void RegisterScriptMethods();
    static void UnregisterScriptMethods();
    static FRAMESCRIPTMETHODTABLE s_scriptMethods;

private:
    friend struct LootButtonMethods;
    int32_t m_slot = 0;  // the window slot from 0
};
