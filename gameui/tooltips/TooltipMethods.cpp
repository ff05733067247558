// The tooltip's general script methods (owner, lines, text, links, fading)
// and the class's method table, which takes the item, unit and spell
// methods from their own files.

#include "gameui/tooltips/Tooltip.h"

#include <lua.hpp>

#include "base/String.h"
#include "gameui/tooltips/TooltipInternal.h"
#include "ui/CSimpleFontString.h"
#include "ui/widgets/WidgetScript.h"

using namespace NVeltrax;

// Lets scripts drive a tooltip through small handlers that fetch the tooltip from the Lua state,
// check or default their arguments and pass them on to the C++ object. The handlers are gathered
// in this static table, which RegisterScriptMethods fills and UnregisterScriptMethods empties. A
// required argument of the wrong kind ends in a script error, while an optional one falls back to
// a default. AddLine only adds to what is there, whereas SetText clears, adds and shows in one
// call.
FRAMESCRIPTMETHODTABLE CGTooltip::s_scriptMethods;

namespace {

// Indexed by TOOLTIP_ANCHORPOINT: SetOwner casts the matching index straight to the enum, so the
// order here must follow the enum's.
const char* const kAnchorNames[NUM_TOOLTIP_ANCHORPOINTS] = {
    "ANCHOR_LEFT",   "ANCHOR_RIGHT", "ANCHOR_BOTTOMLEFT", "ANCHOR_BOTTOMRIGHT",
    "ANCHOR_CURSOR", "ANCHOR_NONE",  "ANCHOR_PRESERVE",
};

// The layout frame of a frame argument; raises a script error for anything
// else.
CLayoutFrame* FrameArg(lua_State* L, int index, const char* usage) {
    if (lua_type(L, index) != LUA_TTABLE) {
        FrameScript_UsageError(L, usage);
    }
    lua_rawgeti(L, index, 0);
    // The address is a plain value, so it can be used after the pop. It goes through FindLive
    // before anything reads the object, and dynamic_cast passes null on, so the single null check
    // below also covers an object that isn't a CSimpleFrame.
    void* address = lua_type(L, -1) == LUA_TLIGHTUSERDATA ? lua_touserdata(L, -1) : nullptr;
    lua_pop(L, 1);
    CSimpleFrame* frame = dynamic_cast<CSimpleFrame*>(FrameScript_Object::FindLive(address));
    if (frame == nullptr) {
        FrameScript_UsageError(L, usage);
    }
    return frame;
}

int CGTooltip_SetPadding(lua_State* L) {
    CGTooltip* tooltip = This<CGTooltip>(L);
    const float padding = lua_isnumber(L, 2) ? float(lua_tonumber(L, 2)) : 0.0f;
    tooltip->SetPadding(tooltip::ReferencePixelsToDDC(padding));
    return 0;
}

int CGTooltip_IsOwned(lua_State* L) {
    CGTooltip* tooltip = This<CGTooltip>(L);
    CLayoutFrame* frame = FrameArg(L, 2, "Usage: IsOwned(frame)");
    return FrameScript_PushFlag(L, frame == tooltip->GetOwner());
}

int CGTooltip_SetOwner(lua_State* L) {
    CGTooltip* tooltip = This<CGTooltip>(L);
    CLayoutFrame* owner = FrameArg(L, 2, "Usage: SetOwner(frame [, \"anchor\" [, offset]])");
    TOOLTIP_ANCHORPOINT anchor = ANCHOR_LEFT;
    // A missing or unmatched anchor name keeps ANCHOR_LEFT and raises no error.
    if (lua_isstring(L, 3)) {
        const char* name = lua_tostring(L, 3);
        for (int32_t i = 0; i < NUM_TOOLTIP_ANCHORPOINTS; ++i) {
            if (QStrCmpI(name, kAnchorNames[i]) == 0) {
                anchor = TOOLTIP_ANCHORPOINT(i);
                break;
            }
        }
    }
    const float offset = lua_isnumber(L, 4) ? float(lua_tonumber(L, 4)) : 0.0f;
    // Hiding comes first, so it runs while the old owner is still set.
    tooltip->HideTooltip();
    tooltip->SetOwner(owner, anchor, offset);
    return 0;
}

int CGTooltip_ClearLines(lua_State* L) {
    This<CGTooltip>(L)->ClearLines();
    return 0;
}

int CGTooltip_AddLine(lua_State* L) {
    CGTooltip* tooltip = This<CGTooltip>(L);
    // Index of the next argument to read; it moves past each text found, so the colors may follow
    // one text or two.
    int k = 2;
    const char* left = nullptr;
    const char* right = nullptr;
    // The strict type test keeps numbers out of the texts, which lua_isstring would let in. In
    // AddLine("a", 1, 0, 0) the 1 is left for the color, and the right text stays null.
    if (lua_type(L, k) == LUA_TSTRING) {
        left = lua_tostring(L, k++);
        if (lua_type(L, k) == LUA_TSTRING) {
            right = lua_tostring(L, k++);
        }
    }
    CImVector leftColor = TOOLTIP_COLOR_DEFAULT;
    CImVector rightColor = TOOLTIP_COLOR_DEFAULT;
    // The second color is tried only after a first one was read, starting from wherever that read
    // left k.
    if (tooltip::ReadColor(L, &k, &leftColor)) {
        tooltip::ReadColor(L, &k, &rightColor);
    }
    tooltip->AddLine(left, right, leftColor, rightColor, 0);
    return 0;
}

int CGTooltip_SetText(lua_State* L) {
    CGTooltip* tooltip = This<CGTooltip>(L);
    FrameScript_CheckText(L, 2, "Usage: SetText(\"text\" [, color])");
    const char* text = lua_tostring(L, 2);
    CImVector color = TOOLTIP_COLOR_DEFAULT;
    int k = 3;
    tooltip::ReadColor(L, &k, &color);
    tooltip->ClearLines();
    tooltip->AddLine(text, nullptr, color, color, 0);
    tooltip->ShowTooltip();
    return 0;
}

int CGTooltip_AppendText(lua_State* L) {
    CGTooltip* tooltip = This<CGTooltip>(L);
    FrameScript_CheckText(L, 2, "Usage: AppendText(\"text\")");
    // With no first line there is nothing to append to, and the call does nothing.
    if (tooltip->NumLines() == 0 || tooltip->LeftString(0) == nullptr) {
        return 0;
    }
    CSimpleFontString* first = tooltip->LeftString(0);
    char text[256];
    // The old and new text are joined in a separate buffer of 256 bytes, terminator included,
    // because the font string's own text is one of the sources. The size is worked out again
    // afterwards, as the line has changed.
    QStrPrintf(text, sizeof text, "%s%s", first->GetText(), lua_tostring(L, 2));
    first->SetText(text);
    tooltip->CalculateSize();
    return 0;
}

int CGTooltip_FadeOut(lua_State* L) {
    This<CGTooltip>(L)->FadeOut();
    return 0;
}

int CGTooltip_SetHyperlink(lua_State* L) {
    CGTooltip* tooltip = This<CGTooltip>(L);
    FrameScript_CheckText(L, 2, "Usage: SetHyperlink(link)");
    TOOLTIPITEMLINK link;
    if (!TooltipParseItemLink(lua_tostring(L, 2), &link)) {
        luaL_error(L, "Unknown link type");
    }
    // Setting the link of the item already on show closes the tooltip, so a second click acts as a
    // toggle. Only the id is compared: the same item with another enchantment closes it too.
    if (tooltip->IsVisible() && link.id == tooltip->ItemID()) {
        tooltip->HideTooltip();
        return 0;
    }
    if (link.id <= 0) {
        luaL_error(L, "Unknown link type");
    }
    tooltip->ResetItemInstance();
    // Written after the reset, which would otherwise come on top of them, and before SetItem, so
    // that they are in place when the item is built.
    tooltip->m_instEnchantments[0] = link.enchantment;
    tooltip->m_instRandomPropertiesID = link.randomProperties;
    tooltip->SetItem(link.id, 0, 0, 0, 1, 1, 0);
    return 0;
}

int CGTooltip_NumLines(lua_State* L) {
    lua_pushnumber(L, double(This<CGTooltip>(L)->NumLines()));
    return 1;
}

int CGTooltip_SetMoneyWidth(lua_State* L) {
    CGTooltip* tooltip = This<CGTooltip>(L);
    FrameScript_CheckNumbers(L, 2, 1, "Usage: SetMoneyWidth(width)");
    tooltip->SetMoneyWidth(float(lua_tonumber(L, 2)));
    return 0;
}

const FrameScript_Method kTooltipMethods[] = {
    {"SetPadding", CGTooltip_SetPadding},
    {"IsOwned", CGTooltip_IsOwned},
    {"SetOwner", CGTooltip_SetOwner},
    {"ClearLines", CGTooltip_ClearLines},
    {"AddLine", CGTooltip_AddLine},
    {"SetText", CGTooltip_SetText},
    {"AppendText", CGTooltip_AppendText},
    {"FadeOut", CGTooltip_FadeOut},
    {"SetHyperlink", CGTooltip_SetHyperlink},
    {"NumLines", CGTooltip_NumLines},
    {"SetMoneyWidth", CGTooltip_SetMoneyWidth},
};

void FillRows(const TOOLTIPMETHODROWS& rows) {
    if (rows.rows != nullptr && rows.count > 0) {
        FrameScript_Object::FillScriptMethodTable(rows.rows, rows.count, CGTooltip::s_scriptMethods);
    }
}

}  // namespace

/// The general methods, the item and unit methods, and the spell methods.
void CGTooltip::RegisterScriptMethods() {
    // The count comes from the array itself, so a new handler needs only its row above.
    FrameScript_Object::FillScriptMethodTable(kTooltipMethods, int(sizeof kTooltipMethods / sizeof kTooltipMethods[0]),
                                              s_scriptMethods);
    FillRows(g_tooltipItemMethods);
    FillRows(g_tooltipUnitMethods);
    FillRows(g_tooltipSpellMethods);
}

void CGTooltip::UnregisterScriptMethods() { FrameScript_Object::EmptyScriptMethodTable(s_scriptMethods); }
