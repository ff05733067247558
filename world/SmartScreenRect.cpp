// Smart screen rectangles: the grids of taken label rectangles and the
// breadth-first search for a free place, in directions chosen by the screen
// borders a label touches.

#include "world/SmartScreenRect.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/Error.h"
#include "events/Events.h"
#include "textures/Textures.h"

using namespace NVeltrax;

namespace {

// Labels keep this far from the top and the bottom of the screen.
constexpr float kTopMargin = 0.0375f;
constexpr float kBottomMargin = 0.01875f;
// Below this a label has no size to search with: the step limit would grow
// without measure.
constexpr float kMinLabelSize = 1e-4f;

enum : uint32_t {
    HIT_LEFT = 0x1,
    HIT_RIGHT = 0x2,
    HIT_TOP = 0x4,
    HIT_BOTTOM = 0x8,
    HORZ_FLAGS = 0x3,
    VERT_FLAGS = 0xC
};
enum TEST_DIRECTION : uint32_t { TEST_UP = 0, TEST_LEFT = 1, TEST_RIGHT = 2, TEST_DOWN = 3, NUM_TESTDIRECTIONS = 4 };

// Search patterns by border flags: none, bottom, top, right, left, right and
// bottom, left and bottom, right and top, left and top.
const TEST_DIRECTION s_testDirections[9][NUM_TESTDIRECTIONS] = {
    {TEST_UP, TEST_RIGHT, TEST_DOWN, TEST_LEFT},    {TEST_LEFT, TEST_UP, TEST_RIGHT, TEST_UP},
    {TEST_LEFT, TEST_DOWN, TEST_RIGHT, TEST_DOWN},  {TEST_UP, TEST_LEFT, TEST_DOWN, TEST_LEFT},
    {TEST_UP, TEST_RIGHT, TEST_DOWN, TEST_RIGHT},   {TEST_UP, TEST_LEFT, TEST_UP, TEST_LEFT},
    {TEST_UP, TEST_RIGHT, TEST_UP, TEST_RIGHT},     {TEST_DOWN, TEST_LEFT, TEST_DOWN, TEST_LEFT},
    {TEST_DOWN, TEST_RIGHT, TEST_DOWN, TEST_RIGHT},
};

struct SMARTRECTSTATE {
    GRIDRECTLIST grids[NUM_SRECTGRIDS];
    // The search's queue of rectangles to test: kept between searches, so a
    // search allocates only when it needs more than any search before it.
    std::vector<CRect> open;
    C2Vector viewable;
    uint32_t viewablePixels[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
};

SMARTRECTSTATE s_rects;

inline float Top(const CRect& r) { return r.maxy; }
inline float Bottom(const CRect& r) { return r.miny; }
inline float Width(const CRect& r) { return r.maxx - r.minx; }
inline float Height(const CRect& r) { return r.maxy - r.miny; }

// The rectangle hanging from a top centre point.
CRect HangFrom(float x, float y, float width, float height) {
    return CRect(y - height, x - width * 0.5f, y, x + width * 0.5f);
}

/// Pulls a rectangle inside the screen, keeping its size.
void ClipRect(CRect& rect, const C2Vector& screen) {
    const float width = Width(rect);
    const float height = Height(rect);
    if (rect.maxy >= screen.y) {
        rect.maxy = screen.y;
        rect.miny = rect.maxy - height;
    }
    if (rect.miny < 0.0f) {
        rect.miny = 0.0f;
        rect.maxy = height;
    }
    if (rect.minx < 0.0f) {
        rect.minx = 0.0f;
        rect.maxx = width;
    }
    if (rect.maxx > screen.x) {
        rect.maxx = screen.x;
        rect.minx = rect.maxx - width;
    }
}

/// The border flags of a rectangle; with `clipped` given, the rectangle moved
/// inside the borders goes there.
uint32_t RectOutsideBorder(const CRect& rect, CRect* clipped, const C2Vector& screen) {
    uint32_t flags = 0;
    if (rect.minx < 0.0f) {
        flags |= HIT_LEFT;
    }
    if (rect.maxx > screen.x) {
        flags |= HIT_RIGHT;
    }
    if (Top(rect) > screen.y - kTopMargin) {
        flags |= HIT_TOP;
    }
    if (Bottom(rect) < kBottomMargin) {
        flags |= HIT_BOTTOM;
    }
    if (clipped != nullptr) {
        CRect moved = rect;
        const float width = Width(rect);
        const float height = Height(rect);
        if (flags & HIT_TOP) {
            moved.maxy = screen.y - kTopMargin;
            moved.miny = moved.maxy - height;
        } else if (flags & HIT_BOTTOM) {
            moved.miny = kBottomMargin;
            moved.maxy = moved.miny + height;
        }
        if (flags & HIT_LEFT) {
            moved.minx = 0.0f;
            moved.maxx = width;
        } else if (flags & HIT_RIGHT) {
            moved.maxx = screen.x;
            moved.minx = moved.maxx - width;
        }
        *clipped = moved;
    }
    return flags;
}

/// The search pattern of a set of border flags.
const TEST_DIRECTION* SelectNewSearchPattern(uint32_t flags) {
    QASSERT((flags & HORZ_FLAGS) != HORZ_FLAGS && (flags & VERT_FLAGS) != VERT_FLAGS);
    uint32_t pattern = 0;
    switch (flags) {
        case HIT_BOTTOM: pattern = 1; break;
        case HIT_TOP: pattern = 2; break;
        case HIT_RIGHT: pattern = 3; break;
        case HIT_LEFT: pattern = 4; break;
        case HIT_RIGHT | HIT_BOTTOM: pattern = 5; break;
        case HIT_LEFT | HIT_BOTTOM: pattern = 6; break;
        case HIT_RIGHT | HIT_TOP: pattern = 7; break;
        case HIT_LEFT | HIT_TOP: pattern = 8; break;
        default: break;
    }
    return s_testDirections[pattern];
}

/// Whether a rectangle overlaps one taken in the grid (the first in marking
/// order), with the distance that moves it just past that one.
bool RectCollides(uint32_t grid, const CRect& r, TEST_DIRECTION direction, float& offset) {
    const GRIDRECTLIST& list = s_rects.grids[grid];
    for (uint32_t i = 0; i < list.Count(); ++i) {
        const CRect& p = list[i];
        if (p.minx < r.maxx && p.maxx > r.minx && p.miny < r.maxy && p.maxy > r.miny) {
            switch (direction) {
                case TEST_UP: offset = p.maxy - r.miny; break;
                case TEST_LEFT: offset = r.maxx - p.minx; break;
                case TEST_RIGHT: offset = p.maxx - r.minx; break;
                case TEST_DOWN: offset = r.maxy - p.miny; break;
                default: return false;
            }
            return true;
        }
    }
    return false;
}

/// One direction's test: the rectangle moved past what it overlaps, or as it
/// was; true on an overlap.
bool TestDirection(TEST_DIRECTION direction, CRect& out, uint32_t grid, const CRect& rect) {
    out = rect;
    float offset = 0.0f;
    if (!RectCollides(grid, rect, direction, offset)) {
        return false;
    }
    switch (direction) {
        case TEST_UP:
            out.maxy += offset;
            out.miny += offset;
            break;
        case TEST_LEFT:
            out.minx -= offset;
            out.maxx -= offset;
            break;
        case TEST_RIGHT:
            out.minx += offset;
            out.maxx += offset;
            break;
        case TEST_DOWN:
            out.maxy -= offset;
            out.miny -= offset;
            break;
        default: break;
    }
    return true;
}

/// The nearest free place of a rectangle, breadth first; the rectangle as it
/// was when the search finds none within its step limit.
CRect FindFreeRect(uint32_t grid, const CRect& rect, const C2Vector& screen) {
    CRect moved;
    const TEST_DIRECTION* pattern = SelectNewSearchPattern(RectOutsideBorder(rect, &moved, screen));
    const float width = Width(rect);
    const float height = Height(rect);
    const double cells = (double(int32_t(screen.x / width)) + 1.0) * (double(int32_t(screen.y / height)) + 1.0);
    const uint32_t limit = cells > 1e7 ? 10000000u : uint32_t(cells);
    std::vector<CRect>& open = s_rects.open;
    open.clear();
    open.push_back(moved);
    size_t head = 0;
    for (uint32_t step = 0; head < open.size() && step < limit; ++step) {
        const CRect node = open[head++];
        if (RectOutsideBorder(node, nullptr, screen) != 0) {
            continue;
        }
        for (uint32_t d = 0; d < NUM_TESTDIRECTIONS; ++d) {
            CRect out;
            if (!TestDirection(pattern[d], out, grid, node)) {
                open.clear();
                return out;
            }
            open.push_back(out);
        }
    }
    open.clear();
    return rect;
}

/// Both sides inside the screen, within rounding.
bool RectOnScreen(const CRect& r, const C2Vector& screen) {
    constexpr float kSlack = 1e-4f;
    return r.minx >= -kSlack && r.miny >= -kSlack && r.maxx <= screen.x + kSlack && r.maxy <= screen.y + kSlack &&
           r.maxx >= r.minx && r.maxy >= r.miny;
}

void MarkRect(uint32_t grid, const CRect& rect) {
    GRIDRECTLIST& list = s_rects.grids[grid];
    if (list.Count() == list.Capacity()) {
        uint32_t chunk = 1;
        while (chunk * 2 <= list.Count() && chunk < 16) {
            chunk *= 2;
        }
        list.ReallocData(list.Capacity() + chunk);
    }
    list.SetCount(list.Count() + 1);
    list[list.Count() - 1] = rect;
}

bool Searchable(uint32_t grid, float width, float height) {
    if (grid >= NUM_SRECTGRIDS || !std::isfinite(width) || !std::isfinite(height) || width < kMinLabelSize ||
        height < kMinLabelSize) {
        return false;
    }
    // Only a label smaller than the room between the borders has a free place
    // to find; a larger one stays where it was asked to be.
    const C2Vector viewable = SmartScreenRectViewableSize();
    return width < viewable.x && height < viewable.y;
}

/// The search and the marking shared by both placements: the top centre of
/// the free place of the label hanging from (x, y).
C2Vector PlaceLabel(uint32_t grid, float x, float y, float width, float height) {
    const C2Vector screen = SmartScreenRectScreenSize();
    CRect rect = HangFrom(x, y, width, height);
    ClipRect(rect, screen);
    const CRect found = FindFreeRect(grid, rect, screen);
    float px = (found.minx + found.maxx) * 0.5f;
    float py = found.maxy;
    px = std::fmin(std::fmax(px, width * 0.5f), screen.x - width * 0.5f);
    py = std::fmin(std::fmax(py, height * 0.5f), screen.y - height * 0.5f);
    rect = HangFrom(px, py, width, height);
    ClipRect(rect, screen);
    if (RectOnScreen(rect, screen)) {
        MarkRect(grid, rect);
    }
    return C2Vector(px, py);
}

}  // namespace

void SmartScreenRectInitialize() {
    CVar::Register("showsmartrects", "Toggle display of SmartScreenRects", 0, "0", nullptr, CATEGORY_DEBUG, false,
                   nullptr);
    SmartScreenRectClearAllGrids();
}

void SmartScreenRectShutdown() {
    for (GRIDRECTLIST& grid : s_rects.grids) {
        grid.Clear();
    }
    std::vector<CRect>().swap(s_rects.open);
}

void SmartScreenRectClearGrid(int32_t grid) {
    if (grid >= 0 && grid < int32_t(NUM_SRECTGRIDS)) {
        s_rects.grids[grid].SetCount(0);
    }
}

void SmartScreenRectClearAllGrids() {
    for (uint32_t i = 0; i < NUM_SRECTGRIDS; ++i) {
        SmartScreenRectClearGrid(int32_t(i));
    }
}

bool SmartScreenRectGetGridPos(uint32_t grid, float width, float height, const C2Vector& point, C2Vector& placed) {
    placed = point;
    if (!Searchable(grid, width, height) || !std::isfinite(point.x) || !std::isfinite(point.y)) {
        return false;
    }
    placed = PlaceLabel(grid, point.x, point.y, width, height);
    return true;
}

bool SmartScreenRectGridPos(uint32_t grid, CRect& rect) {
    const float height = std::fabs(rect.maxy - rect.miny);
    const float width = std::fabs(rect.maxx - rect.minx);
    if (!Searchable(grid, width, height) || !std::isfinite(rect.minx) || !std::isfinite(rect.maxy)) {
        return false;
    }
    const float left = std::fmin(rect.minx, rect.maxx);
    const float top = std::fmax(rect.miny, rect.maxy);
    const C2Vector placed = PlaceLabel(grid, left + width * 0.5f, top, width, height);
    rect = HangFrom(placed.x, placed.y, width, height);
    return true;
}

const GRIDRECTLIST& SmartScreenRectGrid(uint32_t grid) { return s_rects.grids[grid < NUM_SRECTGRIDS ? grid : 0]; }

C2Vector SmartScreenRectScreenSize() {
    double aspect = 4.0 / 3.0;
    if (g_widthPixels != 0 && g_heightPixels != 0) {
        aspect = double(g_widthPixels) / double(g_heightPixels);
    }
    const double heightFactor = 1.0 / std::sqrt(aspect * aspect + 1.0);
    return C2Vector(float(heightFactor * aspect), float(heightFactor));
}

C2Vector SmartScreenRectViewableSize() {
    if (s_rects.viewablePixels[0] != g_widthPixels || s_rects.viewablePixels[1] != g_heightPixels) {
        const C2Vector screen = SmartScreenRectScreenSize();
        s_rects.viewable = C2Vector(screen.x, screen.y - kTopMargin - kBottomMargin);
        s_rects.viewablePixels[0] = g_widthPixels;
        s_rects.viewablePixels[1] = g_heightPixels;
    }
    return s_rects.viewable;
}
