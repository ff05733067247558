#ifndef UI_UITYPES_H
#define UI_UITYPES_H

// The small shared vocabulary of the interface engine: strata, draw layers,
// input kinds, frame flags and gradient orientation.

#include <cstdint>

enum FRAME_STRATA : int32_t {
    FRAME_STRATA_BACKGROUND = 0,
    FRAME_STRATA_LOW = 1,
    FRAME_STRATA_MEDIUM = 2,
    FRAME_STRATA_HIGH = 3,
    FRAME_STRATA_DIALOG = 4,
    FRAME_STRATA_FULLSCREEN = 5,
    FRAME_STRATA_FULLSCREEN_DIALOG = 6,
    FRAME_STRATA_TOOLTIP = 7,
    NUM_FRAME_STRATA = 8,
};

enum : uint32_t {
    DRAWLAYER_BACKGROUND = 0,
    DRAWLAYER_BORDER = 1,
    DRAWLAYER_ARTWORK = 2,
    DRAWLAYER_OVERLAY = 3,
    DRAWLAYER_HIGHLIGHT = 4,
    NUM_SIMPLEFRAME_DRAWLAYERS = 5,
};

enum CSimpleEventType : uint32_t {
    SIMPLE_EVENT_CHAR = 0,
    SIMPLE_EVENT_KEY = 1,
    SIMPLE_EVENT_MOUSE = 2,
    SIMPLE_EVENT_MOUSEWHEEL = 3,
    NUM_SIMPLE_EVENTS = 4,
};

enum : uint32_t {
    FRAME_FLAG_TOPLEVEL = 0x1,
    FRAME_FLAG_OCCLUDED = 0x10,
    FRAME_FLAG_MOVABLE = 0x100,
    FRAME_FLAG_RESIZABLE = 0x200,
    FRAME_FLAG_USER_PLACED = 0x1000,
    FRAME_FLAG_BEING_SCROLLED = 0x2000,
};

enum ORIENTATION : int32_t {
    ORIENTATION_HORIZONTAL = 0,
    ORIENTATION_VERTICAL = 1,
};

// The highest level a frame may take: levels come from documents and
// scripts, and each level of a stratum is a record of its own.
constexpr int32_t kMaxFrameLevel = 10000;

// Priority that stands for the frame's level in input registrations.
constexpr uint32_t FRAME_PRIORITY_LEVEL = 0xFFFFFFFFu;

#endif
