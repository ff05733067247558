#ifndef GAMEUI_TOOLTIPS_TOOLTIPINTERNAL_H
#define GAMEUI_TOOLTIPS_TOOLTIPINTERNAL_H

// What the tooltip's files share, for the files of gameui/ alone: the
// method rows of the item and unit fillers, the localised-text helpers and
// the checked formatting of a line.

#include <cstdint>

#include "base/String.h"
#include "gameui/tooltips/Tooltip.h"

// The item and unit method rows (their files).
extern const TOOLTIPMETHODROWS g_tooltipItemMethods;
extern const TOOLTIPMETHODROWS g_tooltipUnitMethods;

namespace tooltip {

// A script's width or padding, from pixels of a 1024-pixel-wide reference
// screen to layout units.
float ReferencePixelsToDDC(float pixels);

// A localised interface text ("" when missing or without a script state).
const char* Text(const char* key, int ordinal = -1);

// The text of `key` formatted with the values through the checked
// formatter into `out` (a conversion the values do not fit writes nothing).
template <typename... T>
const char* Format(char* out, uint32_t size, const char* key, const T&... args) {
    out[0] = '\0';
    QStrFormatText(out, size, Text(key), args...);
    return out;
}

// Script colour arguments at `index` (r, g, b [, a]); advances past them
// and returns whether a colour was read.
bool ReadColor(lua_State* L, int* index, NVeltrax::CImVector* color);

}  // namespace tooltip

#endif
