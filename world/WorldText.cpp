// World texts: creation from the kinds' parameters, the module's fonts and
// parameter table, and the screen-rectangle grids.

#include "world/WorldText.h"

#include "base/Error.h"
#include "base/String.h"
#include "textures/Textures.h"

using namespace NVeltrax;

namespace {

struct KindSetup {
    uint32_t totalTime, fadeInTime, fadeOutTime, enlargeTime, shrinkTime;
    float fontHeight, maxScale, riseSpeed;
    uint32_t color;
};

// Damage and heals pop out and shrink back while rising; names stay.
const KindSetup kKinds[NUM_WORLDTEXTTYPES] = {
    {1500, 100, 500, 100, 250, 0.030f, 1.5f, 2.0f, 0xFFFFFFFFu},   // damage
    {1500, 100, 500, 100, 250, 0.030f, 1.5f, 2.0f, 0xFFFF2020u},   // damage taken
    {2000, 100, 600, 150, 400, 0.040f, 2.0f, 2.0f, 0xFFFFFF40u},   // critical
    {1500, 100, 500, 100, 250, 0.030f, 1.5f, 2.0f, 0xFF20FF20u},   // heal
    {1200, 100, 400, 0, 0, 0.025f, 1.0f, 1.5f, 0xFFC0C0C0u},       // miss
    {2500, 200, 800, 200, 500, 0.030f, 1.3f, 1.0f, 0xFFC060FFu},   // experience
    {0xFFFFFFFFu, 0, 0, 0, 0, 0.025f, 1.0f, 0.0f, 0xFFFFD000u},    // name
};

const char kFontName[] = "Fonts\\DejaVuSans.ttf";

WORLDTEXTCREATEPARAMS s_params[NUM_WORLDTEXTTYPES];
CGxFont* s_worldTextFontHandles[NUM_WORLDTEXTTYPES] = {};
WORLDTEXTLIST s_worldTexts;
GRIDRECTLIST s_grids[SMARTSCREENRECT_GRIDS];

}  // namespace

WORLDTEXTCREATEPARAMS::WORLDTEXTCREATEPARAMS() {
    Defaults();
}

/// One second, no fading or growing, white, at the smallest font height.
void WORLDTEXTCREATEPARAMS::Defaults() {
    totalTime = 1000;
    fadeInTime = 0;
    fadeOutTime = 0;
    enlargeTime = 0;
    shrinkTime = 0;
    fontHeight = 0.025f;
    startScale = 1.0f;
    maxScale = 1.0f;
    riseSpeed = 0.0f;
    color = CImVector(0xFFFFFFFFu);
}

/// Fills each kind's parameters and makes its font while the font library
/// runs.
void WorldTextInitialize() {
    for (uint32_t i = 0; i < NUM_WORLDTEXTTYPES; ++i) {
        const KindSetup& k = kKinds[i];
        WORLDTEXTCREATEPARAMS& p = s_params[i];
        p.Defaults();
        p.totalTime = k.totalTime;
        p.fadeInTime = k.fadeInTime;
        p.fadeOutTime = k.fadeOutTime;
        p.enlargeTime = k.enlargeTime;
        p.shrinkTime = k.shrinkTime;
        p.fontHeight = k.fontHeight;
        p.maxScale = k.maxScale;
        p.riseSpeed = k.riseSpeed;
        p.color = CImVector(k.color);
        if (s_worldTextFontHandles[i] == nullptr && g_FTLibrary != nullptr) {
            GxuFontCreateFont(kFontName, k.fontHeight, s_worldTextFontHandles[i], 0);
        }
    }
}

/// Closes every font still open; the slots become empty.
void WorldTextShutdown() {
    for (CGxFont*& font : s_worldTextFontHandles) {
        if (font != nullptr) {
            GxuFontDestroyFont(font);
        }
    }
}

/// A new world text of a kind, linked at the tail of the list.
HWORLDTEXT__* WorldTextCreate(WORLDTEXTTYPE type, const char* text, uint64_t guid,
                              const CImVector* color) {
    // A kind past the table would read beyond it: refused.
    if (type >= NUM_WORLDTEXTTYPES) {
        return nullptr;
    }
    const WORLDTEXTCREATEPARAMS* params = &s_params[type];
    QASSERT(params->fadeInTime <= params->totalTime);
    QASSERT(params->fadeOutTime <= params->totalTime);
    auto* worldTextPtr = new WORLDTEXTSTRING();
    s_worldTexts.LinkNode(worldTextPtr, LINK_BEFORE, nullptr);
    worldTextPtr->type = type;
    worldTextPtr->guid = guid;
    worldTextPtr->totalTime = params->totalTime;
    worldTextPtr->params = *params;
    if (color != nullptr) {
        worldTextPtr->params.color = *color;
    }
    QASSERT(worldTextPtr->totalTime != 0);
    QASSERT(params->enlargeTime <= params->shrinkTime);
    QASSERT(params->enlargeTime <= worldTextPtr->totalTime);
    QASSERT(params->shrinkTime <= worldTextPtr->totalTime);
    if (text != nullptr && text[0] != '\0') {
        QStrPrintf(worldTextPtr->text, sizeof worldTextPtr->text, "%s", text);
    }
    return reinterpret_cast<HWORLDTEXT__*>(HandleCreate(worldTextPtr, "HWORLDTEXT"));
}

void WorldTextClearStrings() {
    s_worldTexts.UnlinkAll();
}

WORLDTEXTLIST& WorldTextList() {
    return s_worldTexts;
}

const WORLDTEXTCREATEPARAMS* WorldTextGetParams(WORLDTEXTTYPE type) {
    return type < NUM_WORLDTEXTTYPES ? &s_params[type] : nullptr;
}

CGxFont* WorldTextFont(WORLDTEXTTYPE type) {
    return type < NUM_WORLDTEXTTYPES ? s_worldTextFontHandles[type] : nullptr;
}

/// Empty grids, ready for the frame's rectangles.
void SmartScreenRectInitialize() {
    SmartScreenRectClearAllGrids();
}

/// Frees both grids' storage.
void SmartScreenRectShutdown() {
    for (GRIDRECTLIST& grid : s_grids) {
        grid.Clear();
    }
}

bool SmartScreenRectAdd(uint32_t grid, const CRect& rect) {
    if (grid >= SMARTSCREENRECT_GRIDS) {
        return false;
    }
    GRIDRECTLIST& list = s_grids[grid];
    if (list.Count() == list.Capacity()) {
        list.ReallocData(list.Capacity() < 16 ? 16 : list.Capacity() * 2);
    }
    list.SetCount(list.Count() + 1);
    list[list.Count() - 1] = rect;
    return true;
}

void SmartScreenRectClearGrid(uint32_t grid) {
    if (grid < SMARTSCREENRECT_GRIDS) {
        s_grids[grid].SetCount(0);
    }
}

void SmartScreenRectClearAllGrids() {
    for (uint32_t i = 0; i < SMARTSCREENRECT_GRIDS; ++i) {
        SmartScreenRectClearGrid(i);
    }
}

GRIDRECTLIST& SmartScreenRectGrid(uint32_t grid) {
    return s_grids[grid < SMARTSCREENRECT_GRIDS ? grid : 0];
}
