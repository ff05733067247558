// Input dispatch of the UI root: each event engine event becomes an event
// record offered to the frames that asked for its kind, top stratum first,
// highest priority first; mouse focus, capture, key-down owners, and moving
// and sizing frames with the mouse.

#include "ui/CSimpleTop.h"

#include "base/Quarn.h"
#include "textures/Textures.h"
#include "ui/CSimpleRegion.h"
#include "ui/Coordinate.h"

namespace {

// Turns engine data into event records and routes them by queue or by a remembered owner. Key-down
// and mouse-move events go through Dispatch, and the frame that takes one becomes the key's owner
// or the mouse focus. Key-up, repeat, relative-move and button events then go to that owner
// without a new search. A press turns the focus into the capture until the buttons are up, and an
// active drag takes mouse moves ahead of the focus search. Input handlers return 0 for a taken
// event and 1 otherwise. Records carry DDC positions, while m_lastMouseEvent stays in NDC.
CMouseEvent MouseRecord(const void* data, uint32_t kind) {
    CMouseEvent event(kind);
    event.data = *static_cast<const EVENT_DATA_MOUSE*>(data);
    NDCToDDC(event.data.x, event.data.y, &event.data.x, &event.data.y);
    return event;
}

CKeyEvent KeyRecord(const void* data, uint32_t kind) {
    CKeyEvent event(kind);
    event.data = *static_cast<const EVENT_DATA_KEY*>(data);
    return event;
}

}  // namespace

template <class EVENT>
CSimpleFrame* CSimpleTop::Dispatch(CSimpleEventType kind, const EVENT& event,
                                   int (CSimpleFrame::*handler)(const EVENT&)) {
    for (int32_t s = FRAME_STRATA_FULLSCREEN_DIALOG; s >= 0; --s) {
        CSimpleSortedArray& queue = m_eventqueue[kind][s];
        // The cursor lives in the queue and not in a local, so that Insert and RemoveFirst can
        // adjust it while a handler runs.
        queue.m_cursor = 0;
        while (queue.m_cursor < queue.Count()) {
            CSimpleFrame* frame = queue[queue.m_cursor].frame;
            // Advanced before the call. If A in A, B, C unregisters itself, the cursor is 1,
            // RemoveFirst takes it back to 0 and B comes next; advancing afterwards would skip B.
            ++queue.m_cursor;
            if ((frame->*handler)(event)) {
                return frame;
            }
        }
    }
    return nullptr;
}

int CSimpleTop::OnChar(const void* data, void* param) {
    CSimpleTop* top = static_cast<CSimpleTop*>(param);
    CCharEvent event(UIEVENT_CHAR);
    event.data = *static_cast<const EVENT_DATA_CHAR*>(data);
    return top->Dispatch(SIMPLE_EVENT_CHAR, event, &CSimpleFrame::OnLayerChar) != nullptr ? 0 : 1;
}

int CSimpleTop::OnIme(const void* data, void* param) {
    CSimpleTop* top = static_cast<CSimpleTop*>(param);
    CImeEvent event(UIEVENT_IME);
    event.data = *static_cast<const EVENT_DATA_IME*>(data);
    // IME events share the character queue, so a frame registers once to receive both.
    return top->Dispatch(SIMPLE_EVENT_CHAR, event, &CSimpleFrame::OnLayerIme) != nullptr ? 0 : 1;
}

int CSimpleTop::OnKeyDown(const void* data, void* param) {
    CSimpleTop* top = static_cast<CSimpleTop*>(param);
    CKeyEvent event = KeyRecord(data, UIEVENT_KEYDOWN);
    top->m_lastInputTime = event.data.time;
    CSimpleFrame* frame = top->Dispatch(SIMPLE_EVENT_KEY, event, &CSimpleFrame::OnLayerKeyDown);
    if (frame == nullptr) {
        return 1;
    }
    // The unsigned cast makes one test cover both ends: a key of -1 becomes a huge value and fails
    // it as well.
    if (uint32_t(event.data.key) < kKeydownSlots) {
        top->m_keydownFrames[event.data.key] = frame;
    }
    return 0;
}

int CSimpleTop::OnKeyUp(const void* data, void* param) {
    CSimpleTop* top = static_cast<CSimpleTop*>(param);
    CKeyEvent event = KeyRecord(data, UIEVENT_KEYUP);
    top->m_lastInputTime = event.data.time;
    uint32_t key = uint32_t(event.data.key);
    // The release goes to the frame that took the press, even if another frame is now above it. A
    // frame that left the key queue has had its slots cleared.
    if (key < kKeydownSlots && top->m_keydownFrames[key] != nullptr) {
        top->m_keydownFrames[key]->OnLayerKeyUp(event);
        return 0;
    }
    // Windows commonly reports just the release of this key, so without an owner it is offered to
    // the key-down handlers. The record still carries the key-up kind.
    if (key == KEY_PRINTSCREEN) {
        CSimpleFrame* frame = top->Dispatch(SIMPLE_EVENT_KEY, event, &CSimpleFrame::OnLayerKeyDown);
        top->m_keydownFrames[key] = nullptr;
        return frame != nullptr ? 0 : 1;
    }
    return 1;
}

int CSimpleTop::OnKeyDownRepeat(const void* data, void* param) {
    CSimpleTop* top = static_cast<CSimpleTop*>(param);
    CKeyEvent event = KeyRecord(data, UIEVENT_KEYDOWN_REPEAT);
    top->m_lastInputTime = event.data.time;
    uint32_t key = uint32_t(event.data.key);
    // A repeat without an owner is not dispatched, so a frame that appears while a key is held
    // does not start receiving it.
    if (key < kKeydownSlots && top->m_keydownFrames[key] != nullptr) {
        top->m_keydownFrames[key]->OnLayerKeyDownRepeat(event);
        return 0;
    }
    return 1;
}

/// Drags the frame being moved, or finds the frame under the mouse and
/// sends leave and enter.
int CSimpleTop::OnMouseMove(const void* data, void* param) {
    CSimpleTop* top = static_cast<CSimpleTop*>(param);
    CMouseEvent event = MouseRecord(data, UIEVENT_MOUSEMOVE);
    top->m_lastInputTime = event.data.time;
    // The unconverted data is kept because the update pass sends it through this function again,
    // and MouseRecord would otherwise convert the position twice.
    top->m_lastMouseEvent = *static_cast<const EVENT_DATA_MOUSE*>(data);
    // A drag returns before the focus search, so focus stays put while frames pass under the
    // mouse.
    if (top->m_moveResizeFrame != nullptr) {
        float dx = event.data.x - top->m_moveResizeLast[0];
        float dy = event.data.y - top->m_moveResizeLast[1];
        if (dx != 0.0f || dy != 0.0f) {
            top->m_moveResizeFrame->DragBy(top, dx, dy, top->m_moveResizePoint);
        }
        // Moves the reference point to the present position, so each step passes on just the new
        // distance: from 0.30 to 0.34 gives a dx of 0.04.
        top->m_moveResizeLast[0] += dx;
        top->m_moveResizeLast[1] += dy;
        return 0;
    }
    CSimpleFrame* focus = top->Dispatch(SIMPLE_EVENT_MOUSE, event, &CSimpleFrame::OnLayerTrackUpdate);
    if (focus != top->m_mouseFocus) {
        CSimpleFrame* old = top->m_mouseFocus;
        // The new focus is stored before the old frame hears of it. The leave handler may hide or
        // destroy the new frame, which clears m_mouseFocus, so it is compared again before the
        // enter call.
        top->m_mouseFocus = focus;
        if (old != nullptr) {
            old->OnLayerCursorExit(0);
        }
        if (focus != nullptr && top->m_mouseFocus == focus) {
            focus->OnLayerCursorEnter();
        }
    }
    return top->m_mouseFocus != nullptr ? 0 : 1;
}

int CSimpleTop::OnMouseMoveRelative(const void* data, void* param) {
    CSimpleTop* top = static_cast<CSimpleTop*>(param);
    CMouseEvent event = MouseRecord(data, UIEVENT_MOUSEMOVE_RELATIVE);
    top->m_lastInputTime = event.data.time;
    // Relative motion has no position to search by, so it goes to the current focus or nowhere.
    if (top->m_mouseFocus != nullptr) {
        top->m_mouseFocus->OnLayerMouseMoveRelative(event);
        return 0;
    }
    return 1;
}

int CSimpleTop::OnMouseDown(const void* data, void* param) {
    CSimpleTop* top = static_cast<CSimpleTop*>(param);
    CMouseEvent event = MouseRecord(data, UIEVENT_MOUSEDOWN);
    top->m_lastInputTime = event.data.time;
    // With either modifier held in layout mode, control sizes and alt moves; control wins when
    // both are down. The press is taken even when no frame could be grabbed.
    bool control = EventIsKeyDown(KEY_LCONTROL) != 0;
    if (top->m_layoutMode != 0 && (control || EventIsKeyDown(KEY_LALT) != 0)) {
        top->StartMoveOrResizeFrame(event, MOVERESIZE_MODIFIER, control ? 1 : 0);
        return 0;
    }
    if (top->m_mouseDownFilter != nullptr && top->m_mouseDownFilter(event)) {
        return 0;
    }
    // While one button is held, a second press goes to the capturing frame, not to whatever is
    // under the mouse.
    CSimpleFrame* target = top->m_mouseCapture != nullptr ? top->m_mouseCapture : top->m_mouseFocus;
    if (target == nullptr) {
        return 1;
    }
    target->Raise();
    CSimpleTitleRegion* title = target->GetTitleRegion();
    // A press on the title starts a move and ends here: the frame gets no mouse-down and no
    // capture, and the release is used to stop the move.
    if (title != nullptr && title->PtInFrameRect(C2Vector(event.data.x, event.data.y))) {
        top->StartMoveOrResizeFrame(target, MOVERESIZE_TITLE, event.data.x, event.data.y, 0);
        return 0;
    }
    // Set before the handler runs, so a handler that hides the frame can drop the capture again;
    // set afterwards, it would outlive that.
    top->m_mouseCapture = target;
    target->OnLayerMouseDown(event);
    return 0;
}

int CSimpleTop::OnMouseUp(const void* data, void* param) {
    CSimpleTop* top = static_cast<CSimpleTop*>(param);
    CMouseEvent event = MouseRecord(data, UIEVENT_MOUSEUP);
    top->m_lastInputTime = event.data.time;
    // A move begun with MOVERESIZE_SCRIPT is not ended by a release; it lasts until
    // StopMoveOrResizeFrame is called for it.
    if (top->m_moveResizeReason == MOVERESIZE_MODIFIER || top->m_moveResizeReason == MOVERESIZE_TITLE) {
        top->StopMoveOrResizeFrame();
        return 0;
    }
    if (CSimpleFrame* capture = top->m_mouseCapture) {
        capture->OnLayerMouseUp(event);
        // With two buttons down, releasing the first leaves buttonState nonzero and the capture in
        // place, so the second release reaches the same frame.
        if (event.data.buttonState == 0) {
            top->m_mouseCapture = nullptr;
        }
        return 0;
    }
    return 1;
}

/// The wheel goes to the frames under the last mouse position, from the top,
/// until one takes it.
int CSimpleTop::OnMouseWheel(const void* data, void* param) {
    CSimpleTop* top = static_cast<CSimpleTop*>(param);
    CMouseEvent event = MouseRecord(data, UIEVENT_MOUSEWHEEL);
    // Replaces the position that came with the wheel event by the last mouse move's, converted
    // from NDC for the hit test.
    NDCToDDC(top->m_lastMouseEvent.x, top->m_lastMouseEvent.y, &event.data.x, &event.data.y);
    C2Vector position(event.data.x, event.data.y);
    for (int32_t s = FRAME_STRATA_FULLSCREEN_DIALOG; s >= 0; --s) {
        CSimpleSortedArray& queue = top->m_eventqueue[SIMPLE_EVENT_MOUSEWHEEL][s];
        queue.m_cursor = 0;
        while (queue.m_cursor < queue.Count()) {
            CSimpleFrame* frame = queue[queue.m_cursor].frame;
            ++queue.m_cursor;
            // The extra hit test is why this loop stands apart from Dispatch; the cursor rules are
            // the same.
            if (frame->TestHitRect(position) && frame->OnLayerMouseWheel(event)) {
                return 0;
            }
        }
    }
    return 1;
}

int CSimpleTop::OnDisplaySizeChanged(const void* data, void* param) {
    CSimpleTop* top = static_cast<CSimpleTop*>(param);
    const EVENT_DATA_SIZE* size = static_cast<const EVENT_DATA_SIZE*>(data);
    if (top->m_displaySizeCallback != nullptr) {
        CSizeEvent event(UIEVENT_SIZE);
        event.w = size->w;
        event.h = size->h;
        top->m_displaySizeCallback(event);
    }
    // The fonts are told first, because the regions below measure their text with them.
    GxuFontWindowSizeChanged();
    // The regions that size themselves by what they draw (labels by their
    // text) are measured and laid out again with their frames.
    top->EnumerateFrames(
        [](CSimpleFrame* frame, void*) {
            for (CSimpleRegion* region : frame->Regions()) {
                region->OnScreenSizeChanged();
            }
            return 1;
        },
        nullptr);
    return 1;
}

// ---------------------------------------------------------------------------
// Moving and sizing

/// The dragged point of a press by its 3 x 3 zone within the rectangle.
FRAMEPOINT CSimpleTop::GrabZone(const CRect& rect, float x, float y) {
    float w = rect.maxx - rect.minx;
    float h = rect.maxy - rect.miny;
    float u = x - rect.minx;
    float v = y - rect.miny;
    // The outer quarters select the edges and the middle half the centre: in a width of 0.4, u of
    // 0.05, 0.2 and 0.35 give columns 0, 1 and 2. Points outside fall into the nearest edge.
    int column = u < w / 4.0f ? 0 : (u < 3.0f * w / 4.0f ? 1 : 2);
    int row = v < h / 4.0f ? 0 : (v < 3.0f * h / 4.0f ? 1 : 2);
    // Indexed by column first, and each row of the table runs from bottom to top because y grows
    // upward. Column 2 with row 0 gives BOTTOMRIGHT.
    static const FRAMEPOINT kZones[3][3] = {
        {FRAMEPOINT_BOTTOMLEFT, FRAMEPOINT_LEFT, FRAMEPOINT_TOPLEFT},
        {FRAMEPOINT_BOTTOM, FRAMEPOINT_CENTER, FRAMEPOINT_TOP},
        {FRAMEPOINT_BOTTOMRIGHT, FRAMEPOINT_RIGHT, FRAMEPOINT_TOPRIGHT},
    };
    return kZones[column][row];
}

/// The modifier click: the toplevel frame under the press, if it may be
/// moved or sized.
int CSimpleTop::StartMoveOrResizeFrame(const CMouseEvent& event, MOVERESIZE_REASON reason, int resize) {
    C2Vector position(event.data.x, event.data.y);
    CSimpleFrame* found = nullptr;
    for (int32_t s = FRAME_STRATA_FULLSCREEN_DIALOG; s >= 0 && found == nullptr; --s) {
        CFrameStrata* strata = m_strata[s];
        // The level is signed and 64 bits wide, so that counting down can pass below 0 and end the
        // loop, also when the count is 0.
        for (int64_t l = int64_t(strata->m_levelCount) - 1; l >= 0 && found == nullptr; --l) {
            if (uint64_t(l) >= strata->m_levels.size()) {
                continue;
            }
            for (CSimpleFrame* frame : strata->m_levels[size_t(l)]->frames) {
                if (frame->IsVisible() && frame->TestHitRect(position)) {
                    found = frame->GetToplevelFrame();
                    // The hit ends this stratum's search either way.
                    l = -1;
                    break;
                }
            }
        }
    }
    if (found == nullptr) {
        return 0;
    }
    // Just the toplevel frame that was hit is considered; if it lacks the flag, no frame beneath
    // it is tried. The other overloads do not check these flags.
    uint32_t needed = resize ? FRAME_FLAG_RESIZABLE : FRAME_FLAG_MOVABLE;
    if ((found->GetFrameFlags() & needed) == 0) {
        return 0;
    }
    return StartMoveOrResizeFrame(found, reason, event.data.x, event.data.y, resize);
}

int CSimpleTop::StartMoveOrResizeFrame(CSimpleFrame* frame, MOVERESIZE_REASON reason, float x, float y, int resize) {
    // The centre point stands for a move. A sizing press in the middle zone also yields it and so
    // drags the frame in the same way as a move.
    FRAMEPOINT point = FRAMEPOINT_CENTER;
    if (resize) {
        CRect rect;
        if (!frame->GetRect(&rect)) {
            return 0;
        }
        point = GrabZone(rect, x, y);
    }
    return StartMoveOrResizeFrame(frame, reason, x, y, point);
}

int CSimpleTop::StartMoveOrResizeFrame(CSimpleFrame* frame, MOVERESIZE_REASON reason, float x, float y,
                                       FRAMEPOINT point) {
    // Done before any drag state is written, so a failure leaves a drag already under way as it
    // was.
    if (!frame->FlattenFrame(this, 0.0f, 0.0f, 0.0f, 0.0f)) {
        return 0;
    }
    frame->SetFrameFlag(FRAME_FLAG_USER_PLACED, 1);
    m_moveResizeFrame = frame;
    m_moveResizeReason = reason;
    m_moveResizePoint = point;
    // The press position is the reference for the first mouse move, so the frame does not jump
    // when the drag begins.
    m_moveResizeLast[0] = x;
    m_moveResizeLast[1] = y;
    return 1;
}

void CSimpleTop::StopMoveOrResizeFrame() {
    m_moveResizeFrame = nullptr;
    // OnMouseUp tests the reason by itself, so it must be reset along with the frame or the next
    // release would be swallowed. The point and last position can stay, since each start sets them
    // again.
    m_moveResizeReason = MOVERESIZE_NONE;
}
