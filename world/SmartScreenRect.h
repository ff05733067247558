#ifndef WORLD_SMARTSCREENRECT_H
#define WORLD_SMARTSCREENRECT_H

// Smart screen rectangles: per frame, the screen rectangles that labels
// (name plates, floating texts) already took, in two grids, and the search
// that moves a new label to the nearest free place. Rectangles are in screen
// units (the window's diagonal measures 1; origin bottom left, y up); the
// top of a CRect is maxy, its bottom miny.

#include <cstdint>

#include "base/containers/Array.h"
#include "math/Math.h"

constexpr uint32_t NUM_SRECTGRIDS = 2;
enum : uint32_t { SRECTGRID_NAMEPLATES = 0, SRECTGRID_WORLDTEXT = 1 };
using GRIDRECTLIST = TQFixedArray<NVeltrax::CRect>;

//                      interface
// Registers "showsmartrects"; empties both grids.
void SmartScreenRectInitialize();
// Frees both grids and the search's nodes.
void SmartScreenRectShutdown();
// Empties one grid; a grid other than 0 or 1 does nothing.
void SmartScreenRectClearGrid(int32_t grid);
void SmartScreenRectClearAllGrids();
// Places a label of a size whose top centre should be at `point`: `placed`
// gets the top centre of its free place, which is marked taken. False (the
// point kept, nothing marked) for a grid outside 0 to 1, a size below 1e-4,
// a label too large for the screen, or a point that is not a number.
bool SmartScreenRectGetGridPos(uint32_t grid, float width, float height, const NVeltrax::C2Vector& point,
                               NVeltrax::C2Vector& placed);
// Places a rectangle: it is moved to its free place, which is marked taken.
// False (the rectangle as it was, nothing marked) as above.
bool SmartScreenRectGridPos(uint32_t grid, NVeltrax::CRect& rect);
const GRIDRECTLIST& SmartScreenRectGrid(uint32_t grid);
// The screen's size in screen units, from the window's pixel size (4:3
// without a window).
NVeltrax::C2Vector SmartScreenRectScreenSize();
// The room between the borders labels keep to: the screen width, and its
// height less the top and bottom margins; taken again when the window's
// size changes.
NVeltrax::C2Vector SmartScreenRectViewableSize();

#endif
