#ifndef WORLD_WORLDTEXT_H
#define WORLD_WORLDTEXT_H

// World texts: the short strings that float in the 3D view above objects
// (names, damage and other combat numbers), rising, growing, shrinking and
// fading over a fixed time set per kind. This file makes them and holds the
// module's shared resources (one font per kind, the kinds' creation
// parameters) and the two screen-rectangle grids name plates and texts are
// placed in; the world starts and stops both with itself.

#include <cstdint>

#include "base/Handle.h"
#include "base/containers/Array.h"
#include "base/containers/List.h"
#include "math/Math.h"

class CGxFont;
struct HWORLDTEXT__;

enum WORLDTEXTTYPE : uint32_t {
    WORLDTEXT_DAMAGE = 0,          // damage dealt by the player
    WORLDTEXT_DAMAGE_TAKEN = 1,    // damage the player takes
    WORLDTEXT_CRITICAL = 2,        // critical hits
    WORLDTEXT_HEAL = 3,
    WORLDTEXT_MISS = 4,            // misses, dodges, parries and the like
    WORLDTEXT_EXPERIENCE = 5,
    WORLDTEXT_NAME = 6,            // names above heads
    NUM_WORLDTEXTTYPES = 7,
};

// How one kind of text moves and fades; times in milliseconds.
struct WORLDTEXTCREATEPARAMS {
    uint32_t    totalTime;
    uint32_t    fadeInTime;
    uint32_t    fadeOutTime;
    uint32_t    enlargeTime;       // growing ends here ...
    uint32_t    shrinkTime;        // ... and shrinking back ends here
    float       fontHeight;        // screen units
    float       startScale;
    float       maxScale;
    float       riseSpeed;         // yards per second
    NVeltrax::CImVector color;

    WORLDTEXTCREATEPARAMS();
    void        Defaults();
};

class WORLDTEXTSTRING : public CHandleObject {
public:
    uint32_t                type = NUM_WORLDTEXTTYPES;   // set once the text is linked
    WORLDTEXTCREATEPARAMS   params;
    uint32_t                totalTime = 0;
    uint64_t                guid = 0;
    TQLink<WORLDTEXTSTRING> m_link;
    char                    text[64] = {};
    // The update's and the renderer's state, 0 at creation.
    uint32_t                elapsed = 0;
    float                   alpha = 0.0f;
    float                   scale = 0.0f;
    NVeltrax::C3Vector      position;
    uint32_t                shown = 0;
};
using WORLDTEXTLIST = TQList<WORLDTEXTSTRING>;

//                      interface: world texts
// The kinds' parameters and fonts; the fonts need the font library (a
// start without one leaves every kind without a font).
void        WorldTextInitialize();
// Closes the kinds' fonts (each once; a second call finds none).
void        WorldTextShutdown();
// A new text of a kind, linked at the tail of the module's list: its text
// cut to 63 characters (null or empty: none), its colour the kind's unless
// `color` is given. Null for a kind outside 0 to 6.
HWORLDTEXT__* WorldTextCreate(WORLDTEXTTYPE type, const char* text, uint64_t guid,
                              const NVeltrax::CImVector* color);
// Unlinks every text; each lives on until its last handle is closed.
void        WorldTextClearStrings();
WORLDTEXTLIST& WorldTextList();
const WORLDTEXTCREATEPARAMS* WorldTextGetParams(WORLDTEXTTYPE type);
CGxFont*    WorldTextFont(WORLDTEXTTYPE type);
inline WORLDTEXTSTRING* WorldTextObject(HWORLDTEXT__* handle) {
    return static_cast<WORLDTEXTSTRING*>(HandleObject(reinterpret_cast<HOBJECT__*>(handle)));
}

//                      interface: screen-rectangle grids
// The grids of occupied screen rectangles (0: name plates, 1: world texts).
constexpr uint32_t SMARTSCREENRECT_GRIDS = 2;
using GRIDRECTLIST = TQFixedArray<NVeltrax::CRect>;
void        SmartScreenRectInitialize();
void        SmartScreenRectShutdown();
// Marks a rectangle occupied on a grid; false for a grid outside 0 to 1.
bool        SmartScreenRectAdd(uint32_t grid, const NVeltrax::CRect& rect);
void        SmartScreenRectClearGrid(uint32_t grid);
void        SmartScreenRectClearAllGrids();
GRIDRECTLIST& SmartScreenRectGrid(uint32_t grid);

#endif
