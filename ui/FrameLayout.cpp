// The frame layout file: "Key: value" lines, one block per placed frame.

#include "ui/FrameLayout.h"

#include <cmath>
#include <string>

#include "base/String.h"

#include "base/Quarn.h"
#include "ui/CSimpleFrame.h"
#include "ui/CSimpleTop.h"
#include "ui/Coordinate.h"
#include "ui/SimpleRegistry.h"

namespace {

constexpr uint32_t kLineChars = 128;
// A layout file far larger than any interface's placed frames is read no
// further.
constexpr uint32_t kMaxFileBytes = 1u << 20;

CSimpleFrame* s_parentFrame = nullptr;

void WriteLine(HOSFILE__* file, const char* format, const char* text, int32_t value) {
    char line[kLineChars];
    int n = text ? QStrFormat(line, sizeof(line), format, text) : QStrFormat(line, sizeof(line), format, value);
    if (n < 0) {
        return;
    }
    uint32_t written = 0;
    OsWriteFile(file, line, QStrLen(line), &written);
}

/// Nearest integer, halves away from zero.
int32_t RoundPosition(float v) {
    return v < 0.0f ? QSaturate<int32_t>(double(v) - 0.5) : QSaturate<int32_t>(double(v) + 0.5);
}

/// The top edge Y is measured from: the game interface's parent frame, else
/// the root (whose rectangle is the window).
float ParentTop(CSimpleTop* top) {
    CRect rect;
    if (s_parentFrame && s_parentFrame->GetRect(&rect)) {
        return rect.maxy;
    }
    return top->GetRect(&rect) ? rect.maxy : 0.0f;
}

}  // namespace

void FrameLayoutSetParentFrame(CSimpleFrame* frame) { s_parentFrame = frame; }

float FrameLayoutToUnits(float length, float scale) {
    return DDCToNDCWidth(1024.0f * CoordinateGetAspectCompensation() * length / scale);
}

float FrameLayoutFromUnits(float units) { return NDCToDDCWidth(units) / (1024.0f * CoordinateGetAspectCompensation()); }

void SavePlacedFrames(HOSFILE__*, HOSFILE__* second, void* param) {
    auto* top = static_cast<CSimpleTop*>(param);
    if (!top || !second) {
        return;
    }
    top->EnumerateFrames(PlacedFrameCallback, second);
}

/// Writes the frame's block when the user placed it and it can still move
/// or size; always goes on.
int PlacedFrameCallback(CSimpleFrame* frame, void* param) {
    auto* file = static_cast<HOSFILE__*>(param);
    const char* name = frame->GetName();
    uint32_t flags = frame->GetFrameFlags();
    bool movable = (flags & FRAME_FLAG_MOVABLE) != 0;
    bool resizable = (flags & FRAME_FLAG_RESIZABLE) != 0;
    // A name too long for its line would be cut and name another frame when
    // read back; such a frame is left out.
    if (!name || !*name || QStrLen(name) > kLineChars - 9 || !(flags & FRAME_FLAG_USER_PLACED) ||
        !(movable || resizable)) {
        return 1;
    }
    CRect rect;
    CRect rootRect;
    CSimpleTop* top = CSimpleTop::s_instance;
    if (!frame->GetRect(&rect) || !top || !top->GetRect(&rootRect)) {
        return 1;
    }
    WriteLine(file, "Frame: %s\n", name, 0);
    WriteLine(file, "FrameLevel: %d\n", nullptr, frame->GetFrameLevel());
    float s = frame->GetLayoutScale();
    if (s == 0.0f) {
        s = 1.0f;
    }
    if (movable) {
        float x = FrameLayoutToUnits(rect.minx, s);
        float y = FrameLayoutToUnits(rect.maxy - ParentTop(top), s);
        WriteLine(file, "X: %d\n", nullptr, RoundPosition(x));
        WriteLine(file, "Y: %d\n", nullptr, RoundPosition(y));
    }
    if (resizable) {
        float w = FrameLayoutToUnits(rect.maxx - rect.minx, s);
        float h = FrameLayoutToUnits(rect.maxy - rect.miny, s);
        WriteLine(file, "W: %d\n", nullptr, QSaturate<int32_t>(double(w) + 0.5));
        WriteLine(file, "H: %d\n", nullptr, QSaturate<int32_t>(double(h) + 0.5));
    }
    return 1;
}

uint32_t FrameLayoutParse(const char* text, uint32_t size, void (*block)(const PLACEDFRAME& frame, void* param),
                          void* param) {
    PLACEDFRAME current = {};
    bool open = false;
    uint32_t blocks = 0;
    auto flush = [&]() {
        if (open) {
            block(current, param);
            ++blocks;
        }
        current = PLACEDFRAME{};
        open = false;
    };
    uint32_t i = 0;
    while (i < size) {
        char line[kLineChars];
        uint32_t n = 0;
        while (i < size && text[i] != '\n' && text[i] != '\r') {
            if (n < sizeof(line) - 1) {
                line[n++] = text[i];
            }
            ++i;
        }
        line[n] = 0;
        while (i < size && (text[i] == '\n' || text[i] == '\r')) {
            ++i;
        }
        const char* colon = QStrChr(line, ':');
        if (!colon || colon[1] != ' ') {
            continue;
        }
        const char* value = colon + 2;
        // Keys compare in any case; the colon ends the key.
        auto is = [&](const char* key) {
            uint32_t n = QStrLen(key);
            return uint32_t(colon - line) == n && QStrCmpI(line, key, n) == 0;
        };
        if (is("Frame")) {
            flush();
            QStrCopy(current.name, value, sizeof(current.name));
            current.level = -1;
            open = current.name[0] != 0;
        } else if (!open) {
            continue;
        } else if (is("FrameLevel")) {
            current.level = QStrToInt(value);
        } else if (is("X")) {
            current.x = QStrToInt(value);
        } else if (is("Y")) {
            current.y = QStrToInt(value);
        } else if (is("W")) {
            current.w = QStrToInt(value);
        } else if (is("H")) {
            current.h = QStrToInt(value);
        }
    }
    flush();
    return blocks;
}

/// Places a frame that is still movable or resizable; others keep their
/// place from the interface files.
void FrameLayoutApply(const PLACEDFRAME& block, CSimpleTop* top) {
    CSimpleFrame* frame = SimpleFrameRegistryGetEntry(block.name, 0);
    if (!frame || !top) {
        return;
    }
    uint32_t flags = frame->GetFrameFlags();
    bool movable = (flags & FRAME_FLAG_MOVABLE) != 0;
    bool resizable = (flags & FRAME_FLAG_RESIZABLE) != 0;
    if (!movable && !resizable) {
        return;
    }
    if (block.level >= 0 && block.level <= kMaxFrameLevel) {
        frame->SetFrameLevel(block.level, 1);
    }
    // Values far outside any window are refused (they come from a file). A
    // value of 0 was not given: a frame is placed only on both axes, so one
    // saved exactly at 0 on either keeps its place from the interface files.
    auto sane = [](int32_t v) { return v > -100000 && v < 100000; };
    if (movable && block.x != 0 && block.y != 0 && sane(block.x) && sane(block.y)) {
        // The saved values are the offsets of the frame's top left corner
        // from its parent's (the root's for a frame without a parent).
        CLayoutFrame* parent = frame->GetParent();
        if (!parent) {
            parent = top;
        }
        frame->ClearAllPoints(0);
        frame->SetPoint(FRAMEPOINT_TOPLEFT, parent, FRAMEPOINT_TOPLEFT, FrameLayoutFromUnits(float(block.x)),
                        FrameLayoutFromUnits(float(block.y)), 1);
        frame->SetFrameFlag(FRAME_FLAG_USER_PLACED, 1);
    }
    // Width and height apply each on its own; a size below 1 is no size.
    bool width = block.w > 0 && block.w < 100000;
    bool height = block.h > 0 && block.h < 100000;
    if (resizable && (width || height)) {
        if (width) {
            frame->SetWidth(FrameLayoutFromUnits(float(block.w)));
        }
        if (height) {
            frame->SetHeight(FrameLayoutFromUnits(float(block.h)));
        }
        frame->SetFrameFlag(FRAME_FLAG_USER_PLACED, 1);
    }
}

void LoadPlacedFrames(HOSFILE__*, HOSFILE__* second, void* param) {
    auto* top = static_cast<CSimpleTop*>(param);
    if (!top || !second) {
        return;
    }
    std::string text;
    char chunk[4096];
    uint32_t got = 0;
    while (text.size() < kMaxFileBytes && OsReadFile(second, chunk, sizeof(chunk), &got) && got > 0) {
        text.append(chunk, got);
    }
    FrameLayoutParse(
        text.data(), uint32_t(text.size()),
        [](const PLACEDFRAME& block, void* p) { FrameLayoutApply(block, static_cast<CSimpleTop*>(p)); }, top);
}
