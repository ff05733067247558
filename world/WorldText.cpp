// World texts: the kinds' settings and fonts, creation, and the per-frame
// update of each text (life, size, colour, rise, place on the screen).

#include "world/WorldText.h"

#include <algorithm>
#include <cmath>

#include "base/Error.h"
#include "base/String.h"
#include "events/Events.h"
#include "textures/Textures.h"
#include "world/SmartScreenRect.h"
#include "world/WorldScene.h"

using namespace NVeltrax;

namespace {

constexpr float kPi = 3.14159265f;
const char kFontName[] = "Fonts\\DejaVuSans.ttf";

// One progress range with the value at its start and at its end.
struct PROGRESSRAMP {
    // Progress runs from 0 at creation to 1 at the end of totalTime; RampValue interpolates
    // linearly from start to end inside the range.
    float startProgress, endProgress, start, end;
};
// Factors of fullHeight for the crit style: the text swells to double size in the first tenth of
// its life, is back to normal at a fifth and then holds. With a life of 800 ms, time 40 is
// progress 0.05 and gives 0.1 + 1.9 * 0.5 = 1.05.
const PROGRESSRAMP s_critHeights[] = {{0.0f, 0.1f, 0.1f, 2.0f}, {0.1f, 0.2f, 2.0f, 1.0f}, {0.2f, 1.0f, 1.0f, 1.0f}};
// Opacity factors for the crit style, used for both the text and its shadow. At progress 0.75 the
// last range gives 0.5, an alpha of 127.
const PROGRESSRAMP s_critFades[] = {{0.0f, 0.1f, 0.0f, 1.0f}, {0.1f, 0.5f, 1.0f, 1.0f}, {0.5f, 1.0f, 1.0f, 0.0f}};
// The bounces of a bouncing rise: progress range and height factor. The
// first starts below 0, so a new text begins near the top of its first bounce.
struct RISEWINDOW {
    float start, end, factor;
};
// Each bounce peaks in the middle of its range at riseDistance times the factor: 1.5 at progress
// 0, 0.2 at 0.415 and 0.1 at 0.58. The ranges join without gaps; past 0.66 the text rests at its
// base.
const RISEWINDOW s_riseWindows[] = {{-0.33f, 0.33f, 1.5f}, {0.33f, 0.5f, 0.2f}, {0.5f, 0.66f, 0.1f}};

// Everything the world texts share. The three arrays are indexed by the kind, so each access must
// first check the kind against NUM_WORLDTEXTTYPES.
struct WORLDTEXTSTATE {
    WORLDTEXTCREATEPARAMS params[NUM_WORLDTEXTTYPES];
    HTEXTFONT__* fontHandles[NUM_WORLDTEXTTYPES] = {};  // references of the font cache
    CGxFont* fonts[NUM_WORLDTEXTTYPES] = {};            // their fonts
    WORLDTEXTLIST texts;
    WORLDTEXTIMPORTS imports;
};
WORLDTEXTSTATE s_worldText;

// Registers the variable and returns its current text, or the given default when registration
// yields nothing. A caller that ignores the result just makes the variable known to the console.
const char* CVarValue(const char* name, const char* help, const char* value) {
    CVar* var = CVar::Register(name, help, 0, value, nullptr, CATEGORY_DEFAULT, false, nullptr);
    return var != nullptr ? var->GetString() : value;
}

/// Ramp value of a progress (the first range holding it; 1 without one).
/// The last range holds its end too: a text at exactly the end of its life
/// would otherwise flash back to full size and alpha for its last frame.
float RampValue(const PROGRESSRAMP* ramps, uint32_t count, float p) {
    // The ranges are half open, so a shared boundary belongs to the later one: in s_critHeights a
    // progress of 0.1 is answered by the second range with 2.0.
    for (uint32_t i = 0; i < count; ++i) {
        const PROGRESSRAMP& r = ramps[i];
        if (r.startProgress <= p && (p < r.endProgress || (i + 1 == count && p <= r.endProgress))) {
            return r.start + (r.end - r.start) * (p - r.startProgress) / (r.endProgress - r.startProgress);
        }
    }
    return 1.0f;
}

float CalculateTextHeight(const WORLDTEXTSTRING& t) {
    const WORLDTEXTCREATEPARAMS& p = t.params;
    // Capping the time keeps the crit progress at 1 or below; beyond that RampValue would find no
    // range and fall back to 1.
    const uint32_t time = t.elapsed < t.totalTime ? t.elapsed : t.totalTime;
    const bool persistent = p.flags & WORLDTEXT_PERSISTENT;
    float height;
    // The crit test comes first, so a text that also has the persistent flag still follows the
    // crit ramp.
    if (p.flags & WORLDTEXT_CRITSTYLE) {
        const float progress = float(time) / float(t.totalTime);
        height = p.fullHeight * RampValue(s_critHeights, 3, progress);
    } else if (!persistent && time < p.enlargeTime) {
        // Linear growth: from 0.0125 to 0.025 over an enlargeTime of 200, time 100 gives 0.01875.
        // The branch needs time below enlargeTime, so the divisor is never 0.
        height = p.startHeight + (float(time) / float(p.enlargeTime)) * (p.fullHeight - p.startHeight);
    } else if (persistent || time < p.shrinkTime || time >= t.totalTime) {
        height = p.fullHeight;
    } else {
        // Reached with shrinkTime <= time < totalTime, which keeps the divisor above 0. With a
        // shrinkTime of 0 this covers the whole life, and a text whose start and full heights are
        // equal then simply keeps its size.
        height = p.startHeight +
                 (float(t.totalTime - time) / float(t.totalTime - p.shrinkTime)) * (p.fullHeight - p.startHeight);
    }
    // The floor keeps the font calls from getting a zero or negative height; a NaN fails the
    // comparison and becomes 0.001 too.
    return height > 0.001f ? height : 0.001f;
}

void RecreateString(WORLDTEXTSTRING& t) {
    QASSERT(t.type < NUM_WORLDTEXTTYPES);
    if (t.string != nullptr) {
        GxuFontDestroyString(t.string);
    }
    CGxFont* font = s_worldText.fonts[t.type];
    // WorldTextUpdate sets the 0x80 bit right after storing currentHeight, so no string is laid
    // out before a height has been computed.
    if (!(t.state & 0x80) || t.text[0] == '\0' || font == nullptr) {
        return;
    }
    const C2Vector screen = SmartScreenRectScreenSize();
    // Text sizes are kept in the units of the smart screen rect, while the font calls take
    // fractions of the screen. Heights are divided by screen.y on the way in, and the measured
    // results are multiplied back.
    const float heightNdc = t.currentHeight / screen.y;
    float extent = 0.0f;
    GxuFontGetTextExtent(font, t.text, QStrLen(t.text), heightNdc, &extent, 0.0f, 0);
    t.width = extent * screen.x;
    // The wrap width is a little larger than the measured extent, so rounding does not break the
    // line at its own width. The string below must be created with the same width for its layout
    // to match this height.
    t.height = GxuFontGetWrappedTextHeight(font, t.text, heightNdc, extent + 0.001f, 0.0f, 0) * screen.y;
    // The string is made at the origin in the unfaded colour; CalculateNewColor and UpdatePosition
    // give it its real alpha and place in the same update. It is left-aligned and vertically
    // centred, which UpdatePosition relies on.
    GxuFontCreateString(font, t.text, heightNdc, C3Vector(0.0f, 0.0f, 0.0f), extent + 0.001f, t.height / screen.y, 0.0f,
                        t.string, GxVJ_Middle, GxHJ_Left, 0, t.params.color, 0.0f);
    // A shadow offset of zero on both axes means no shadow.
    if (t.string != nullptr && (t.params.shadowOffset.x != 0.0f || t.params.shadowOffset.y != 0.0f)) {
        GxuFontAddShadow(t.string, t.params.shadowColor, t.params.shadowOffset);
    }
}

// Linear blend, truncated: from 255 to 0 at x = 0.5 gives 127. x must lie within 0 to 1, or the
// result may not fit a byte.
uint8_t ColorChannel(uint8_t from, uint8_t to, float x) { return uint8_t(float(from) + (float(to) - float(from)) * x); }

// Sets alpha, shadow alpha and draw colour from the progress of the life. The cases are tried in
// order: crit ramp, persistent, fade-in, full, fade-out.
void CalculateNewColor(WORLDTEXTSTRING& t) {
    const WORLDTEXTCREATEPARAMS& p = t.params;
    // Only a persistent text gets here past its life, since WorldTextUpdate returns earlier for
    // the others. Their clock must stay uncapped, because WorldTextIsTextDone looks for elapsed
    // above totalTime.
    if (t.elapsed > t.totalTime) {
        t.elapsed = t.totalTime;
    }
    const float progress = float(t.elapsed) / float(t.totalTime);
    int32_t shadow = p.shadowColor.a();
    int32_t alpha;
    if (p.flags & WORLDTEXT_CRITSTYLE) {
        const float f = RampValue(s_critFades, 3, progress);
        alpha = std::min(255, int32_t(255.0f * f));
        shadow = std::min(shadow, int32_t(f * float(shadow)));
    } else if (p.flags & WORLDTEXT_PERSISTENT) {
        alpha = 255;
    } else if (t.elapsed < p.fadeInTime) {
        // The fade-in follows the life's progress, not the fade-in's own.
        alpha = std::min(255, int32_t(255.0f * progress));
        shadow = std::min(shadow, int32_t(progress * float(shadow)));
    } else if (t.elapsed < p.fadeOutTime) {
        alpha = 255;
    } else {
        // A fadeOutTime equal to totalTime would divide by 0; such a text stays opaque to its end.
        // Otherwise, with a fade from 200 to 1200, elapsed 700 gives d = 0.5 and an alpha of 127.
        // The fade-in test runs first, so a kind with fade-in 500 and fade-out 400 enters here
        // with d already at 100 / 5600.
        const float d =
            t.totalTime == p.fadeOutTime ? 0.0f : float(t.elapsed - p.fadeOutTime) / float(t.totalTime - p.fadeOutTime);
        alpha = int32_t(255.0f - std::clamp(255.0f * d, 0.0f, 255.0f));
        shadow = int32_t(float(shadow) - std::clamp(d * float(shadow), 0.0f, float(shadow)));
    }
    CImVector color = p.color;
    // During the first third of the life the colour runs from pure red to the text's own. For a
    // white text the green channel is 0 at progress 0 and 127 at 0.165.
    if ((p.flags & WORLDTEXT_REDFLASH) && progress >= 0.0f && progress < 0.33f) {
        const float x = std::min(progress / 0.33f, 1.0f);
        const CImVector red(0xFFFF0000u);
        color.r(ColorChannel(red.r(), p.color.r(), x));
        color.g(ColorChannel(red.g(), p.color.g(), x));
        color.b(ColorChannel(red.b(), p.color.b(), x));
    }
    // The computed alpha replaces the one in params.color, so a colour given as half transparent
    // is still drawn opaque while the text is unfaded.
    color.a(uint8_t(std::clamp(alpha, 0, 255)));
    t.alpha = color.a();
    t.shadowAlpha = uint8_t(std::clamp(shadow, 0, 255));
    t.drawColor = color;
    if (t.string != nullptr) {
        GxuFontSetStringColor(t.string, color);
        if (p.shadowOffset.x != 0.0f || p.shadowOffset.y != 0.0f) {
            CImVector shadowColor = p.shadowColor;
            shadowColor.a(t.shadowAlpha);
            // The shadow is set again on each update because its alpha fades along with the text.
            GxuFontAddShadow(t.string, shadowColor, p.shadowOffset);
        }
    }
}

// Height above the base position. A plain rise is linear: a distance of 24 gives 12 at half the
// life.
float CalculateRise(const WORLDTEXTSTRING& t) {
    const WORLDTEXTCREATEPARAMS& p = t.params;
    if (p.flags & WORLDTEXT_PERSISTENT) {
        return 0.0f;
    }
    // WorldTextCreate keeps totalTime at 1 or more, which this division depends on.
    const float progress = float(t.elapsed > 1 ? t.elapsed : 1) / float(t.totalTime);
    if (!(p.flags & WORLDTEXT_BOUNCE)) {
        return p.riseDistance * progress;
    }
    for (const RISEWINDOW& w : s_riseWindows) {
        if (w.start <= progress && progress <= w.end) {
            const float length = w.end - w.start;
            const float inside = length == 0.0f ? 1.0f : (progress - w.start) / length;
            // The cubed sine is 0 at both ends of a range, so the bounces join without a jump. At
            // progress 0.165 the first range is 0.75 through, the sine is 0.707, its cube 0.354,
            // and the rise is 0.53 of riseDistance.
            const float s = std::sin(kPi * inside);
            return p.riseDistance * w.factor * s * s * s;
        }
    }
    return 0.0f;
}

/// The scene camera's projection of a world position.
bool SceneProject(const C3Vector& position, C2Vector& screen) {
    const C4Vector clip = C4Vector(position.x, position.y, position.z, 1.0f) * CWorldScene::mvp;
    // A point on or behind the camera plane has no usable projection; the negated test also
    // refuses a NaN.
    if (!(clip.w > 1e-6f)) {
        return false;
    }
    // Clip space runs from -1 to 1; the result runs from 0 to 1 across the screen.
    screen = C2Vector(clip.x / clip.w * 0.5f + 0.5f, clip.y / clip.w * 0.5f + 0.5f);
    return std::isfinite(screen.x) && std::isfinite(screen.y);
}

// Finds the base point, adds the rise, projects it and keeps the text's rectangle on the screen.
// It needs the width and height RecreateString measured, so it must run after it.
void UpdatePosition(WORLDTEXTSTRING& t, const C44Matrix& matrix, const C3Vector* basePosition) {
    const WORLDTEXTCREATEPARAMS& p = t.params;
    bool object = t.guid != 0;
    // Without this import, a non-zero guid alone makes the text an object's text.
    if (object && s_worldText.imports.objectExists != nullptr) {
        object = s_worldText.imports.objectExists(t.guid);
    }
    C3Vector base;
    if (object) {
        // The object's anchor is given in the caller's frame (the world
        // frame's matrix, relative to the camera); without one, the origin.
        const C3Vector p = basePosition != nullptr ? *basePosition : C3Vector(0.0f, 0.0f, 0.0f);
        base = C3Vector(p.x * matrix.m00 + p.y * matrix.m10 + p.z * matrix.m20 + matrix.m30,
                        p.x * matrix.m01 + p.y * matrix.m11 + p.z * matrix.m21 + matrix.m31,
                        p.x * matrix.m02 + p.y * matrix.m12 + p.z * matrix.m22 + matrix.m32);
    } else {
        base = *basePosition;
        // heightOffset applies to free-standing texts; an object's anchor is used as given.
        base.z += p.heightOffset;
    }
    t.rise = CalculateRise(t);
    base.z += t.rise;
    // The world position is stored even when the projection below fails; the screen place then
    // stays that of the last successful update.
    t.position = base;

    C2Vector ndc;
    if (!WorldTextScreenCoordinates(base, ndc)) {
        return;
    }
    const bool persistent = p.flags & WORLDTEXT_PERSISTENT;
    // A persistent text whose anchor leaves the screen is not moved, while other texts are pushed
    // back to the edge by the limits below.
    if (persistent && (ndc.x < 0.0f || ndc.x >= 1.0f || ndc.y < 0.0f || ndc.y >= 1.0f)) {
        return;
    }
    const C2Vector screen = SmartScreenRectScreenSize();
    const float x = ndc.x * screen.x;
    const float y = ndc.y * screen.y;
    // Half the size plus the margin is the closest the centre may come to an edge.
    const float mx = 0.5f * t.width + p.screenMarginX;
    const float my = 0.5f * t.height + p.screenMarginY;
    float cx = std::max(x, mx);
    // Applied after the lower limit, so for a text too wide for the screen this upper limit wins.
    if (cx >= screen.x - mx) {
        cx = screen.x - mx;
    }
    float cy = std::max(y, my);
    if (cy >= screen.y - my) {
        cy = screen.y - my;
    }
    // The rectangle takes its values in the order min y, min x, max y, max x.
    CRect rect(cy - t.height * 0.5f, cx - t.width * 0.5f, cy + t.height * 0.5f, cx + t.width * 0.5f);
    SmartScreenRectGridPos(SRECTGRID_WORLDTEXT, rect);
    // The centre is read back from the rectangle, so a shift made by the grid call carries over to
    // the text.
    t.screen = C2Vector((rect.minx + rect.maxx) * 0.5f, (rect.miny + rect.maxy) * 0.5f);
    if (t.string != nullptr) {
        // The string is left-aligned and vertically centred, hence the left edge in x but the
        // centre in y, both as fractions of the screen.
        GxuFontSetStringPosition(t.string,
                                 C3Vector((t.screen.x - 0.5f * t.width) / screen.x, t.screen.y / screen.y, 0.0f));
    }
}

}  // namespace

WORLDTEXTCREATEPARAMS::WORLDTEXTCREATEPARAMS() { Defaults(); }

// Times are in milliseconds. WorldTextInitialize starts each kind from these values and does not
// set enlargeTime or shrinkTime, so both stay 0 for the kinds.
void WORLDTEXTCREATEPARAMS::Defaults() {
    riseDistance = 24.0f;
    totalTime = 3000;
    fadeInTime = 1000;
    fadeOutTime = 2000;
    color = CImVector(0xFFFFFFFFu);
    shadowOffset = C2Vector(0.0f, 0.0f);
    shadowColor = CImVector(0xFF000000u);
    charSpacing = 0.0f;
    scale = 1.0f;
    heightOffset = 0.0f;
    screenMarginX = 0.0f;
    screenMarginY = 0.0f;
    startHeight = 0.0125f;
    fullHeight = 0.025f;
    enlargeTime = 0;
    shrinkTime = 0;
    flags = 0;
}

WORLDTEXTSTRING::~WORLDTEXTSTRING() {
    if (string != nullptr) {
        GxuFontDestroyString(string);
    }
}

/// The kinds' settings from the console variables (read once here) and one
/// font per kind while the font library runs.
void WorldTextInitialize() {
    const float h0 = QStrToFloat(CVarValue("DamageFontHeight", "Height to use for drawing damage text", "0.035"));
    // Registered without its value being used here, as is the cone angle below.
    CVarValue("DamageFontOutline", "outline the damage text", "1");
    const uint32_t fadeIn = QStrToUnsigned(CVarValue("DamageFontFadeInTime", "Fadein time for damage text", "200"));
    uint32_t total3 = QStrToUnsigned(CVarValue("DamageFontTotalTime", "Total time to draw damage text", "1200"));
    const float ascend =
        QStrToFloat(CVarValue("DamageFontAscendDistance", "world inches to make the damage text rise", "7"));
    const float spacing =
        QStrToFloat(CVarValue("DamageFontCharSpacing", "character spacing for damage text", "-0.001"));
    CVarValue("DamageFontConeAngle", "", "0");

    // Values from the configuration file are outside input: a height that is
    // no number or not above 0 takes the default, and a life of 0 or fade
    // times past the life would break the time order every text relies on.
    const float heightNdc = std::isfinite(h0) && h0 > 0.0f && h0 < 1.0f ? h0 : 0.035f;
    // The variable is a fraction of the screen height; RecreateString divides by the same screen
    // size again.
    const float h = heightNdc * SmartScreenRectScreenSize().y;
    // The variable is in inches, 36 to a world unit: the default 7 becomes about 0.194.
    const float a = std::isfinite(ascend) ? ascend / 36.0f : 7.0f / 36.0f;
    total3 = total3 == 0 ? 1 : total3;
    // A fade-in of 2000 with a life of 1200 is cut to 1200.
    const uint32_t fade3 = fadeIn < total3 ? fadeIn : total3;

    struct KindSetup {
        uint32_t totalTime, fadeInTime, fadeOutTime;
        float rise;
        uint32_t color;
        float startHeight, fullHeight, heightOffset;
        uint32_t flags, fontFlags;
    };
    // The row number is the kind, so the rows must stay in the order of WORLDTEXTTYPE. The last
    // row's life is the largest 32-bit value, which the saturating clock in WorldTextUpdate can
    // reach but not exceed, so such a text never ends.
    const KindSetup kinds[NUM_WORLDTEXTTYPES] = {
        {800, 0, 800, a, 0xFFFFFFFFu, h, h, 0.2777778f, 0x48, 4},
        {800, 0, 800, a, 0xFFFFFFFFu, h, h, 0.2777778f, 0x48, 4},
        {800, 0, 800, 0.0f, 0xFFFFFFFFu, 0.0f, 1.5f * h, 0.2777778f, 0x10, 4},
        {total3, fade3, fade3, a, 0xFF00FF00u, h, h, 0.2777778f, 0x08, 0},
        {800, 0, 800, a, 0xFFFFFFFFu, h, h, 0.2777778f, 0x48, 4},
        {6000, 500, 400, 2.0f * a, 0x8094008Bu, h, h, 0.0f, 0, 0},
        {0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0.0f, 0xFFFF8040u, h, h, 0.2777778f, 0, 0},
    };
    // The interface names the font file; an empty or missing name leaves
    // every kind without a font (its texts are then never drawn).
    const char* fontName =
        s_worldText.imports.interfaceString ? s_worldText.imports.interfaceString("DAMAGE_TEXT_FONT") : kFontName;
    const bool haveFont = fontName != nullptr && fontName[0] != '\0';
    for (uint32_t i = 0; i < NUM_WORLDTEXTTYPES; ++i) {
        const KindSetup& k = kinds[i];
        WORLDTEXTCREATEPARAMS& p = s_worldText.params[i];
        p.Defaults();
        p.totalTime = k.totalTime;
        p.fadeInTime = k.fadeInTime;
        p.fadeOutTime = k.fadeOutTime;
        p.riseDistance = k.rise;
        p.color = CImVector(k.color);
        p.startHeight = k.startHeight;
        p.fullHeight = k.fullHeight;
        p.heightOffset = k.heightOffset;
        p.flags = k.flags;
        p.shadowOffset = C2Vector(0.001f, -0.001f);
        p.shadowColor = CImVector(0x7F000000u);
        p.charSpacing = std::isfinite(spacing) ? spacing : -0.001f;
        p.scale = 1.0f;
        p.screenMarginX = 0.0f;
        p.screenMarginY = 0.03f;
        // A slot that already holds a font is kept, so a repeated call refreshes the settings
        // without opening a second reference.
        if (s_worldText.fonts[i] == nullptr && g_FTLibrary != nullptr && haveFont) {
            // The critical kind's font is generated larger by the same 1.5 that the table uses for
            // a full height.
            const float fontHeight = i == WORLDTEXT_CRITICAL ? 1.5f * heightNdc : heightNdc;
            s_worldText.fontHandles[i] = FontCacheGenerateFont(fontName, k.fontFlags, fontHeight);
            s_worldText.fonts[i] = s_worldText.fontHandles[i] ? FontCacheGetFontPtr(s_worldText.fontHandles[i]) : nullptr;
        }
    }
}

/// Closes every font still open; the slots become empty.
void WorldTextShutdown() {
    for (uint32_t i = 0; i < NUM_WORLDTEXTTYPES; ++i) {
        FontCacheClose(s_worldText.fontHandles[i]);
        s_worldText.fontHandles[i] = nullptr;
        // With an empty slot RecreateString builds nothing, and a later WorldTextInitialize can
        // open the font again.
        s_worldText.fonts[i] = nullptr;
    }
}

// Must come before WorldTextInitialize for interfaceString to choose the font, since the name is
// read there. The projection and object callbacks are looked up at each use.
void WorldTextSetImports(const WORLDTEXTIMPORTS& imports) { s_worldText.imports = imports; }

const WORLDTEXTIMPORTS& WorldTextImports() { return s_worldText.imports; }

// An imported projection replaces the scene camera's. On false the caller must not use the screen
// value.
bool WorldTextScreenCoordinates(const C3Vector& position, C2Vector& screen) {
    WORLDTEXTPROJECTFN project = s_worldText.imports.project ? s_worldText.imports.project : SceneProject;
    return project(position, screen);
}

/// A new world text of a kind, linked at the tail of the list.
HWORLDTEXT__* WorldTextCreate(WORLDTEXTTYPE type, const char* text, uint64_t guid, const CImVector* color) {
    // A kind past the table would read beyond it: refused.
    if (type >= NUM_WORLDTEXTTYPES) {
        return nullptr;
    }
    auto* worldTextPtr = new WORLDTEXTSTRING();
    s_worldText.texts.LinkNode(worldTextPtr, LINK_BEFORE, nullptr);
    worldTextPtr->type = type;
    worldTextPtr->guid = guid;
    // Each text has its own copy, so the colour override below does not touch the kind, and later
    // changes to the kind do not reach existing texts.
    worldTextPtr->params = s_worldText.params[type];
    // The progress calculations divide by this life, so it must not be 0.
    worldTextPtr->totalTime = worldTextPtr->params.totalTime != 0 ? worldTextPtr->params.totalTime : 1;
    if (color != nullptr) {
        worldTextPtr->params.color = *color;
    }
    if (text != nullptr && text[0] != '\0') {
        QStrCopy(worldTextPtr->text, text, sizeof worldTextPtr->text);
    }
    return reinterpret_cast<HWORLDTEXT__*>(HandleCreate(worldTextPtr, "HWORLDTEXT"));
}

// Advances one text: clock, height, string if needed, colour, then position. The order matters,
// because a rebuilt string starts with an unfaded colour and UpdatePosition needs its measured
// size.
void WorldTextUpdate(HWORLDTEXT__* handle, float seconds, const C44Matrix& matrix, const C3Vector* basePosition) {
    WORLDTEXTSTRING* t = WorldTextObject(handle);
    if (t == nullptr || (t->guid == 0 && basePosition == nullptr)) {
        return;
    }
    // A non-finite or negative step counts as 0 and a huge one as an hour, which also keeps the
    // conversion to an integer in range.
    const float ms = std::isfinite(seconds) ? std::clamp(seconds * 1000.0f, 0.0f, 3.6e6f) : 0.0f;
    const uint32_t step = uint32_t(ms);
    // Saturates instead of wrapping, since a wrapped clock would start the text's life over.
    t->elapsed = t->elapsed > 0xFFFFFFFFu - step ? 0xFFFFFFFFu : t->elapsed + step;
    const bool persistent = t->params.flags & WORLDTEXT_PERSISTENT;
    // The clock has already advanced, so a hidden text keeps ageing and can finish unseen.
    if ((t->elapsed > t->totalTime && !persistent) || t->hidden) {
        return;
    }
    const float height = CalculateTextHeight(*t);
    // Layout is repeated just for the first height and for a changed one; at constant size a frame
    // updates only colour and position.
    if (!(t->state & 0x80) || t->currentHeight != height) {
        t->currentHeight = height;
        t->state |= 0x80;
        RecreateString(*t);
    }
    // There is no string for an empty text or a kind without a font, so nothing is left to colour
    // or place.
    if (t->string == nullptr) {
        return;
    }
    CalculateNewColor(*t);
    UpdatePosition(*t, matrix, basePosition);
}

void WorldTextShow(HWORLDTEXT__* handle, int show) {
    if (WORLDTEXTSTRING* t = WorldTextObject(handle)) {
        // Hiding stops both drawing and the colour and position updates; the string is kept.
        t->hidden = show == 0 ? 1 : 0;
    }
}

void WorldTextRender(HWORLDTEXT__* handle) {
    WORLDTEXTSTRING* t = WorldTextObject(handle);
    // Draws the string as the last update left it. The life is not checked here;
    // WorldTextIsTextDone tells the caller when to stop.
    if (t != nullptr && !t->hidden && t->string != nullptr) {
        GxuFontRender(t->string);
    }
}

int WorldTextIsTextDone(HWORLDTEXT__* handle) {
    WORLDTEXTSTRING* t = WorldTextObject(handle);
    if (t == nullptr) {
        // An object that cannot be found counts as done, so a caller waiting for the end does not
        // wait forever.
        return 1;
    }
    // The test is strict: at exactly totalTime the text still gets its last frame. Persistent
    // texts and names never report done.
    return (t->elapsed > t->totalTime && !(t->params.flags & WORLDTEXT_PERSISTENT) && t->type != WORLDTEXT_NAME) ? 1
                                                                                                                 : 0;
}

void WorldTextClearStrings() {
    // Only the strings are released; the texts stay linked and their handles stay usable.
    for (WORLDTEXTSTRING* t = s_worldText.texts.Head(); t != nullptr; t = s_worldText.texts.Next(t)) {
        if (t->string != nullptr) {
            GxuFontDestroyString(t->string);
            t->string = nullptr;  // made again by the next update, or never after the fonts close
        }
    }
}

WORLDTEXTLIST& WorldTextList() { return s_worldText.texts; }

// Points into the shared table, so the caller sees later changes by WorldTextInitialize. Null for
// a kind past the table.
const WORLDTEXTCREATEPARAMS* WorldTextGetParams(WORLDTEXTTYPE type) {
    return type < NUM_WORLDTEXTTYPES ? &s_worldText.params[type] : nullptr;
}

// Null for a kind past the table and also for a kind whose font is not open.
CGxFont* WorldTextFont(WORLDTEXTTYPE type) { return type < NUM_WORLDTEXTTYPES ? s_worldText.fonts[type] : nullptr; }
