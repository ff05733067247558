// The script methods of the two region kinds: textures (colour, gradient,
// alpha, image, coordinates, anchors and size) and font strings (colour,
// alpha and its gradient, text, height, size, anchors and justification).

#include <cmath>

#include <lua.hpp>

#include "base/Quarn.h"
#include "ui/CSimpleFontString.h"
#include "ui/CSimpleTexture.h"
#include "ui/Coordinate.h"
#include "ui/FrameScript.h"
#include "ui/XMLTree.h"
#include "ui/widgets/CSimpleButton.h"
#include "ui/widgets/WidgetScript.h"

using NVeltrax::CImVector;

namespace {

// Gives scripts the methods of textures and font strings. The Region_ templates hold what both
// kinds share and are instantiated for a kind by its rows in kTextureMethods or
// kFontStringMethods, which the Register functions at the end load into that class's
// s_scriptMethods. A region's alpha is the top byte of its vertex colour, so the alpha and colour
// methods read the present colour, replace some bits and write it back. Script sizes are in
// interface units and pass through PixelsToDDC and DDCToPixels or the WidgetScript helpers.
template <class T>
int Region_GetName(lua_State* L) {
    T* region = This<T>(L);
    if (region->GetName() != nullptr) {
        lua_pushstring(L, region->GetName());
    } else {
        lua_pushnil(L);
    }
    return 1;
}

// Alpha is held in 8 bits, so a value set by a script comes back rounded: SetAlpha(0.5) stores 127
// and this returns 127/255, about 0.498.
template <class T>
int Region_GetAlpha(lua_State* L) {
    CImVector color;
    This<T>(L)->GetVertexColor(color);
    lua_pushnumber(L, double(color.a()) / 255.0);
    return 1;
}

// Without an alpha argument the region keeps its present alpha.
template <class T>
int Region_SetVertexColor(lua_State* L) {
    T* region = This<T>(L);
    CImVector color = WidgetScriptColor(L, 2);
    // Index 5 is the alpha, after red, green and blue at 2 to 4. When it is missing, the top byte
    // of the present colour replaces the one WidgetScriptColor supplied.
    if (!lua_isnumber(L, 5)) {
        CImVector present;
        region->GetVertexColor(present);
        color.value = (color.value & 0x00FFFFFFu) | (present.value & 0xFF000000u);
    }
    region->SetVertexColor(color);
    return 0;
}

// The low 8 bits of the whole part of 255 x alpha, with no range check.
template <class T>
int Region_SetAlpha(lua_State* L) {
    T* region = This<T>(L);
    FrameScript_NeedNumbers(L, 2, 1, "Usage: SetAlpha(alpha)");
    // A whole part past the 64-bit range (a double that large is a multiple
    // of 2048) has no low bits set, as NaN and the infinities have none.
    int64_t whole = 0;
    // An alpha of 1 gives 255. An alpha of 1.5 gives 382.5, whose whole part 382 is 0x17E, so 0x7E
    // or 126 is kept.
    const uint32_t alpha =
        FrameScript_ToInteger(255.0 * lua_tonumber(L, 2), INT64_MIN, INT64_MAX, &whole) ? uint32_t(whole) & 0xFF : 0u;
    CImVector color;
    // The present colour is read first so that red, green and blue survive the change of alpha.
    region->GetVertexColor(color);
    color.value = (color.value & 0x00FFFFFFu) | (alpha << 24);
    region->SetVertexColor(color);
    return 0;
}

template <class T>
int Region_Show(lua_State* L) {
    This<T>(L)->Show();
    return 0;
}

template <class T>
int Region_Hide(lua_State* L) {
    This<T>(L)->Hide();
    return 0;
}

// Answers from the region's own IsShown.
template <class T>
int Region_IsVisible(lua_State* L) {
    FrameScript_PushFlag(L, This<T>(L)->IsShown());
    return 1;
}

// The null third argument skips the anchored-to-itself check of WidgetScriptSetPoint.
template <class T>
int Region_SetPoint(lua_State* L) {
    return WidgetScriptSetPoint(L, This<T>(L), nullptr);
}

template <class T>
int Region_ClearAllPoints(lua_State* L) {
    This<T>(L)->ClearAllPoints(1);
    return 0;
}

// ---------------------------------------------------------------------------
// Textures

uint8_t Byte(lua_State* L, int index, double fallback) {
    // The fallback stands in for a missing or non-numeric argument; the result is then limited to
    // 0 to 1 like any other.
    double x = lua_isnumber(L, index) ? lua_tonumber(L, index) : fallback;
    // NaN fails both comparisons and ends as 0, which keeps the cast below within a byte.
    x = x > 1.0 ? 1.0 : (x > 0.0 ? x : 0.0);
    // Adding 0.5 rounds to the nearest byte: 0.5 gives 128 here, where Region_SetAlpha cuts it to
    // 127.
    return uint8_t(255.0 * x + 0.5);
}

// Packs a colour as alpha, red, green, blue from the top byte down. An alphaIndex of 0, which is
// no Lua stack index, means opaque: 1, 0.5, 0 becomes 0xFFFF8000. A missing alpha argument also
// counts as 1, a missing colour part as 0.
CImVector ColorAt(lua_State* L, int first, int alphaIndex) {
    uint8_t a = alphaIndex > 0 ? Byte(L, alphaIndex, 1.0) : 255;
    return CImVector((uint32_t(a) << 24) | (uint32_t(Byte(L, first, 0.0)) << 16) |
                     (uint32_t(Byte(L, first + 1, 0.0)) << 8) | Byte(L, first + 2, 0.0));
}

// Serves both gradient methods, which differ only in layout. With alpha the two colours sit at 3
// to 6 and 7 to 10, without it at 3 to 5 and 6 to 8. Only the orientation is checked; absent
// colour parts become 0.
int Gradient(lua_State* L, bool withAlpha) {
    auto* texture = This<CSimpleTexture>(L);
    const char* usage = withAlpha
                            ? "Usage: SetGradientAlpha(\"orientation\", minR, minG, minB, minA, maxR, maxG, maxB, maxA)"
                            : "Usage: SetGradient(\"orientation\", minR, minG, minB, maxR, maxG, maxB)";
    FrameScript_NeedString(L, 2, usage);
    ORIENTATION orientation = ORIENTATION_HORIZONTAL;
    if (!StringToOrientation(lua_tostring(L, 2), orientation)) {
        // The usage text is passed as data for "%s", so it is never read as a format itself.
        FrameScript_DisplayError(L, "%s", usage);
    }
    CImVector low = withAlpha ? ColorAt(L, 3, 6) : ColorAt(L, 3, 0);
    CImVector high = withAlpha ? ColorAt(L, 7, 10) : ColorAt(L, 6, 0);
    texture->SetVertexGradient(orientation, low, high);
    return 0;
}

int Texture_SetGradient(lua_State* L) { return Gradient(L, false); }

int Texture_SetGradientAlpha(lua_State* L) { return Gradient(L, true); }

int Texture_SetTexture(lua_State* L) {
    auto* texture = This<CSimpleTexture>(L);
    // Tests the real type instead of lua_isnumber, which also accepts numeric strings: the string
    // "123" must be a file name, the number 1 the start of a colour.
    if (lua_type(L, 2) == LUA_TNUMBER) {
        // When the widget cannot draw, a colour is dropped silently and the texture stays as it
        // was.
        if (WidgetCanDraw()) {
            texture->SetTexture(WidgetScriptColor(L, 2));
        }
        return 0;
    }
    const char* file = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
    // Nil, a missing argument, an empty string and any other type all pass a null file. The cast
    // selects the overload for file names over the one for colours.
    if (file == nullptr || *file == '\0') {
        texture->SetTexture(static_cast<const char*>(nullptr), 0);
    } else {
        WidgetSetTextureFile(texture, file);
    }
    return 0;
}

int Texture_SetTexCoord(lua_State* L) {
    auto* texture = This<CSimpleTexture>(L);
    // Missing edges read as 0. Script arguments 0, 0.5, 0.25, 1 build CRect(0.25, 0, 1, 0.5).
    auto arg = [&](int i) { return lua_isnumber(L, i) ? float(lua_tonumber(L, i)) : 0.0f; };
    // left, right, top, bottom into the rectangle's top, left, bottom, right.
    texture->SetTexCoord(CRect(arg(4), arg(2), arg(5), arg(3)));
    return 0;
}

int Texture_GetWidth(lua_State* L) { return WidgetScriptGetWidth(L, This<CSimpleTexture>(L)); }

int Texture_SetWidth(lua_State* L) {
    return WidgetScriptSetWidth(L, This<CSimpleTexture>(L), "Usage: SetWidth(width)");
}

int Texture_GetHeight(lua_State* L) { return WidgetScriptGetHeight(L, This<CSimpleTexture>(L)); }

int Texture_SetHeight(lua_State* L) {
    return WidgetScriptSetHeight(L, This<CSimpleTexture>(L), "Usage: SetHeight(height)");
}

// Rows for textures; the shared methods appear as CSimpleTexture instantiations.
const FrameScript_Method kTextureMethods[] = {
    {"GetAlpha", Region_GetAlpha<CSimpleTexture>},
    {"GetName", Region_GetName<CSimpleTexture>},
    {"SetVertexColor", Region_SetVertexColor<CSimpleTexture>},
    {"SetGradient", Texture_SetGradient},
    {"SetGradientAlpha", Texture_SetGradientAlpha},
    {"SetAlpha", Region_SetAlpha<CSimpleTexture>},
    {"Show", Region_Show<CSimpleTexture>},
    {"Hide", Region_Hide<CSimpleTexture>},
    {"IsVisible", Region_IsVisible<CSimpleTexture>},
    {"SetTexture", Texture_SetTexture},
    {"SetTexCoord", Texture_SetTexCoord},
    {"SetPoint", Region_SetPoint<CSimpleTexture>},
    {"ClearAllPoints", Region_ClearAllPoints<CSimpleTexture>},
    {"GetWidth", Texture_GetWidth},
    {"SetWidth", Texture_SetWidth},
    {"GetHeight", Texture_GetHeight},
    {"SetHeight", Texture_SetHeight},
};

// ---------------------------------------------------------------------------
// Font strings

int FontString_SetAlphaGradient(lua_State* L) {
    // Start and length must both lie in 0 to INT32_MAX. A number outside that range raises no
    // error: the && chain stops before the font string is touched and the script gets a false
    // flag, as it does when the font string itself refuses.
    auto* string = This<CSimpleFontString>(L);
    FrameScript_NeedNumbers(L, 2, 2, "Usage: SetAlphaGradient(start, length)");
    int64_t start = 0;
    int64_t length = 0;
    bool set = FrameScript_ToInteger(lua_tonumber(L, 2), 0, INT32_MAX, &start) &&
               FrameScript_ToInteger(lua_tonumber(L, 3), 0, INT32_MAX, &length) &&
               string->SetAlphaGradient(int32_t(start), int32_t(length));
    return FrameScript_PushFlag(L, set);
}

// lua_isstring also accepts numbers, which lua_tostring turns into text, so 12 shows as "12".
// Anything else passes null.
int FontString_SetText(lua_State* L) {
    auto* string = This<CSimpleFontString>(L);
    string->SetText(lua_isstring(L, 2) ? lua_tostring(L, 2) : nullptr);
    return 0;
}

// Empty text is reported as nil. The first character is read directly, so GetText has to return a
// string even when no text is set.
int FontString_GetText(lua_State* L) {
    auto* string = This<CSimpleFontString>(L);
    if (*string->GetText() != '\0') {
        lua_pushstring(L, string->GetText());
    } else {
        lua_pushnil(L);
    }
    return 1;
}

// The whole colour is replaced, alpha included; the present alpha is not carried over as in
// Region_SetVertexColor.
int FontString_SetTextColor(lua_State* L) {
    This<CSimpleFontString>(L)->SetVertexColor(WidgetScriptColor(L, 2));
    return 0;
}

// A height of 0 or below is ignored.
int FontString_SetTextHeight(lua_State* L) {
    auto* string = This<CSimpleFontString>(L);
    FrameScript_NeedNumbers(L, 2, 1, "Usage: SetTextHeight(pixelHeight)");
    float height = PixelsToDDC(float(lua_tonumber(L, 2)));
    // The test is made on the converted height, so NaN, which fails the comparison, and infinity
    // are ignored too.
    if (height > 0.0f && std::isfinite(height)) {
        string->SetTextHeight(height);
    }
    return 0;
}

int FontString_SetWidth(lua_State* L) {
    return WidgetScriptSetWidth(L, This<CSimpleFontString>(L), "Usage: SetWidth(pixelWidth)");
}

int FontString_SetHeight(lua_State* L) {
    return WidgetScriptSetHeight(L, This<CSimpleFontString>(L), "Usage: SetHeight(pixelHeight)");
}

// Converts the font string's own GetWidth, without the WidgetScriptGetWidth helper that textures
// use.
int FontString_GetWidth(lua_State* L) {
    lua_pushnumber(L, DDCToPixels(This<CSimpleFontString>(L)->GetWidth()));
    return 1;
}

int FontString_GetHeight(lua_State* L) {
    lua_pushnumber(L, DDCToPixels(This<CSimpleFontString>(L)->GetHeight()));
    return 1;
}

// Reports GetStringWidth, a separate measure from the region's GetWidth.
int FontString_GetStringWidth(lua_State* L) {
    lua_pushnumber(L, DDCToPixels(This<CSimpleFontString>(L)->GetStringWidth()));
    return 1;
}

// The mask names the bits of one axis. Only those are cleared and refilled, so setting the
// horizontal justification leaves the vertical one and the other string flags alone. Parsed bits
// outside the mask are dropped.
int Justify(lua_State* L, uint32_t mask, const char* usage) {
    auto* string = This<CSimpleFontString>(L);
    FrameScript_NeedString(L, 2, usage);
    uint32_t justify = 0;
    if (!StringToJustify(lua_tostring(L, 2), justify)) {
        FrameScript_DisplayError(L, "%s", usage);
    }
    string->SetStringFlags((string->GetStringFlags() & ~mask) | (justify & mask));
    return 0;
}

int FontString_SetJustifyH(lua_State* L) {
    return Justify(L, FONTSTRING_JUSTIFYH_MASK, "Usage(SetJustifyH(\"justify\")");
}

int FontString_SetJustifyV(lua_State* L) {
    return Justify(L, FONTSTRING_JUSTIFYV_MASK, "Usage(SetJustifyV(\"justify\")");
}

// There is no GetAlpha row here, so Region_GetAlpha serves textures alone.
const FrameScript_Method kFontStringMethods[] = {
    {"GetName", Region_GetName<CSimpleFontString>},
    {"SetVertexColor", Region_SetVertexColor<CSimpleFontString>},
    {"SetAlpha", Region_SetAlpha<CSimpleFontString>},
    {"SetAlphaGradient", FontString_SetAlphaGradient},
    {"Show", Region_Show<CSimpleFontString>},
    {"Hide", Region_Hide<CSimpleFontString>},
    {"IsVisible", Region_IsVisible<CSimpleFontString>},
    {"SetText", FontString_SetText},
    {"GetText", FontString_GetText},
    {"SetTextColor", FontString_SetTextColor},
    {"SetTextHeight", FontString_SetTextHeight},
    {"SetWidth", FontString_SetWidth},
    {"GetWidth", FontString_GetWidth},
    {"GetStringWidth", FontString_GetStringWidth},
    {"SetHeight", FontString_SetHeight},
    {"GetHeight", FontString_GetHeight},
    {"SetPoint", Region_SetPoint<CSimpleFontString>},
    {"ClearAllPoints", Region_ClearAllPoints<CSimpleFontString>},
    {"SetJustifyH", FontString_SetJustifyH},
    {"SetJustifyV", FontString_SetJustifyV},
};

}  // namespace

// Textures and font strings register separately, each with its own table and a row count taken
// from that array.
void CSimpleTexture::RegisterScriptMethods() {
    FrameScript_Object::FillScriptMethodTable(kTextureMethods, int(sizeof kTextureMethods / sizeof kTextureMethods[0]),
                                              s_scriptMethods);
}

void CSimpleTexture::UnregisterScriptMethods() { FrameScript_Object::EmptyScriptMethodTable(s_scriptMethods); }

void CSimpleFontString::RegisterScriptMethods() {
    FrameScript_Object::FillScriptMethodTable(
        kFontStringMethods, int(sizeof kFontStringMethods / sizeof kFontStringMethods[0]), s_scriptMethods);
}

void CSimpleFontString::UnregisterScriptMethods() { FrameScript_Object::EmptyScriptMethodTable(s_scriptMethods); }
