#ifndef WORLD_WORLDTEXT_H
#define WORLD_WORLDTEXT_H

// World texts: the short strings that float in the 3D view above objects
// (damage and other combat numbers, experience gains), rising, growing,
// shrinking and fading over a fixed time set per kind. This file makes them,
// advances and draws them, and holds the module's shared resources (one font
// per kind, the kinds' settings); the world starts and stops it with itself.

#include <cstdint>

#include "base/Handle.h"
#include "base/containers/List.h"
#include "math/Math.h"

class CGxFont;
class CGxString;
struct HWORLDTEXT__;

enum WORLDTEXTTYPE : uint32_t {
    WORLDTEXT_DAMAGE = 0,        // damage dealt by the player
    WORLDTEXT_DAMAGE_TAKEN = 1,  // damage the player takes
    WORLDTEXT_CRITICAL = 2,      // critical hits
    WORLDTEXT_HEAL = 3,
    WORLDTEXT_MISS = 4,  // misses, dodges, parries and the like
    WORLDTEXT_EXPERIENCE = 5,
    WORLDTEXT_NAME = 6,  // texts that stay (never done, never fade)
    NUM_WORLDTEXTTYPES = 7,
};

// Behaviour bits of a kind.
enum : uint32_t {
    WORLDTEXT_PERSISTENT = 0x01,  // never done, no rise, full size and alpha
    WORLDTEXT_BOUNCE = 0x08,      // rises in bounces instead of linearly
    WORLDTEXT_CRITSTYLE = 0x10,   // size pop and critical fade
    WORLDTEXT_REDFLASH = 0x40,    // red blending to the colour over the first third
};

// How one kind of text moves, grows and fades; times in milliseconds,
// heights in screen units.
struct WORLDTEXTCREATEPARAMS {
    float riseDistance;  // yards over the whole life
    uint32_t totalTime;
    uint32_t fadeInTime;   // the fade-in ends here ...
    uint32_t fadeOutTime;  // ... and the fade-out starts here
    NVeltrax::CImVector color;
    NVeltrax::C2Vector shadowOffset;  // (0, 0): no shadow
    NVeltrax::CImVector shadowColor;  // its alpha is the shadow's full alpha
    float charSpacing;
    float scale;
    float heightOffset;  // yards above a base position without object
    float screenMarginX;
    float screenMarginY;
    float startHeight;
    float fullHeight;
    uint32_t enlargeTime;  // grows from startHeight to fullHeight until here
    uint32_t shrinkTime;   // shrinks back from here to the end
    uint32_t flags;

    WORLDTEXTCREATEPARAMS();
    void Defaults();
};

class WORLDTEXTSTRING : public CHandleObject {
public:
    ~WORLDTEXTSTRING() override;
    const char* GetObjectName() override { return "HWORLDTEXT"; }

    uint32_t type = NUM_WORLDTEXTTYPES;  // set once the text is linked
    WORLDTEXTCREATEPARAMS params;
    uint32_t elapsed = 0;
    uint32_t totalTime = 0;
    uint64_t guid = 0;
    float width = 0.0f;
    float height = 0.0f;
    TQLink<WORLDTEXTSTRING> m_link;
    int32_t hidden = 0;
    uint32_t state = 0;  // 0x80: a height was computed
    CGxString* string = nullptr;
    float currentHeight = 0.0f;
    char text[64] = {};
    // What the last update computed, for the drawing and for tests.
    uint8_t alpha = 0;
    uint8_t shadowAlpha = 0;
    NVeltrax::CImVector drawColor;
    float rise = 0.0f;
    NVeltrax::C3Vector position;  // in the world, risen
    NVeltrax::C2Vector screen;    // the placed centre, screen units
};
using WORLDTEXTLIST = TQList<WORLDTEXTSTRING>;

// Whether the object a text follows is still there (the object manager
// answers once the game runs; without an answer a text with a GUID follows
// its object).
using WORLDTEXTOBJECTFN = bool (*)(uint64_t guid);
// Normalised screen coordinates (0 to 1, origin bottom left) of a world
// position; false when it is behind the camera. The scene's camera answers
// unless a world frame gives its own.
using WORLDTEXTPROJECTFN = bool (*)(const NVeltrax::C3Vector& position, NVeltrax::C2Vector& screen);
// The interface's localised string of a key (the font file of the texts is
// "DAMAGE_TEXT_FONT"); null or empty when it has none. Without this entry
// the texts use the install's own font.
using WORLDTEXTSTRINGFN = const char* (*)(const char* key);
struct WORLDTEXTIMPORTS {
    WORLDTEXTOBJECTFN objectExists = nullptr;
    WORLDTEXTPROJECTFN project = nullptr;
    WORLDTEXTSTRINGFN interfaceString = nullptr;
};

//                      interface: world texts
// The kinds' settings from their console variables and the fonts; the fonts
// need the font library (a start without one leaves every kind without a
// font, and its texts are never drawn).
void WorldTextInitialize();
// Closes the kinds' fonts (each once; a second call finds none).
void WorldTextShutdown();
void WorldTextSetImports(const WORLDTEXTIMPORTS& imports);
const WORLDTEXTIMPORTS& WorldTextImports();
// Normalised screen coordinates of a world position through the imports'
// projection, or the scene camera's; false behind the camera.
bool WorldTextScreenCoordinates(const NVeltrax::C3Vector& position, NVeltrax::C2Vector& screen);
// A new text of a kind, linked at the tail of the module's list: its text
// cut to 63 characters (null or empty: none), its colour the kind's unless
// `color` is given. Null for a kind outside 0 to 6.
HWORLDTEXT__* WorldTextCreate(WORLDTEXTTYPE type, const char* text, uint64_t guid, const NVeltrax::CImVector* color);
// Advances a text by a frame: its life, size, colour, rise and its place on
// the screen (free of the texts placed before it this frame). With an
// object the base is `basePosition` (the origin without one) placed by the
// matrix; without an object it is `basePosition` in the world raised by the
// kind's height offset (nothing happens without either).
void WorldTextUpdate(HWORLDTEXT__* handle, float seconds, const NVeltrax::C44Matrix& matrix,
                     const NVeltrax::C3Vector* basePosition);
void WorldTextShow(HWORLDTEXT__* handle, int show);
void WorldTextRender(HWORLDTEXT__* handle);
// 1 for a null handle or a text past its life (never for persistent ones).
int WorldTextIsTextDone(HWORLDTEXT__* handle);
// Drops the font string of every text (the texts stay in the list until
// their handles close).
void WorldTextClearStrings();
WORLDTEXTLIST& WorldTextList();
const WORLDTEXTCREATEPARAMS* WorldTextGetParams(WORLDTEXTTYPE type);
CGxFont* WorldTextFont(WORLDTEXTTYPE type);
inline WORLDTEXTSTRING* WorldTextObject(HWORLDTEXT__* handle) {
    return static_cast<WORLDTEXTSTRING*>(HandleObject(reinterpret_cast<HOBJECT__*>(handle)));
}

#endif
