// Frame input: the layer operations the UI root offers events to, the drag
// state machine, and the button and key names handlers receive.

#include "ui/CSimpleFrame.h"

#include "base/Quarn.h"
#include "ui/CSimpleTop.h"

namespace {

// Turns input events into script handler runs: the OnLayer operations check the frame's state,
// format at most one argument and call RunHandler. Press, move, leave and release share one drag
// state, held in m_dragArmed, m_dragging, m_dragButton and m_dragStart. A press arms it, a move or
// a leave starts the drag, and a release ends it. The char, key and wheel operations return 1
// after running a handler, and 0 when the frame is hidden or has none.
void AssertNotLoading(const CSimpleFrame* frame, int line) {
    if (frame->IsLoading()) {
        QErrDisplayError(QERR_ASSERTION, "CSimpleFrame", line, "!m_loading", false, 1);
    }
}

struct KEYNAME {
    int32_t key;
    const char* name;
};

constexpr KEYNAME kKeyNames[] = {
    {0, "SHIFT"},
    {1, "CTRL"},
    {2, "ALT"},
    {0x20, "SPACE"},
    {0x100, "TILDE"},
    {0x10B, "NUMPADPLUS"},
    {0x10C, "NUMPADMINUS"},
    {0x10D, "NUMPADMULTIPLY"},
    {0x10E, "NUMPADDIVIDE"},
    {0x10F, "NUMPADDECIMAL"},
    {0x110, "PLUS"},
    {0x111, "MINUS"},
    {0x112, "LEFTBRACKET"},
    {0x113, "RIGHTBRACKET"},
    {0x114, "SLASH"},
    {0x115, "BACKSLASH"},
    {0x116, "SEMICOLON"},
    {0x117, "APOSTROPHE"},
    {0x118, "COMMA"},
    {0x119, "PERIOD"},
    {0x11A, "NUMPADEQUALS"},
    {0x11B, "F16"},
    {0x200, "ESCAPE"},
    {0x201, "ENTER"},
    {0x202, "BACKSPACE"},
    {0x203, "TAB"},
    {0x204, "LEFT"},
    {0x205, "UP"},
    {0x206, "RIGHT"},
    {0x207, "DOWN"},
    {0x208, "INSERT"},
    {0x209, "DELETE"},
    {0x20A, "HOME"},
    {0x20B, "END"},
    {0x20C, "PAGEUP"},
    {0x20D, "PAGEDOWN"},
    {0x20E, "CAPSLOCK"},
    {0x20F, "NUMLOCK"},
    {0x212, "PRINTSCREEN"},
};

// Shared by the computed key names. The longest, "NUMPAD9", has seven characters, so with its zero
// byte it fills the buffer exactly; a longer name needs a larger buffer.
char s_keyNameBuffer[8];

}  // namespace

// Matches the whole value, one bit per button, so a combination such as 3 gives "UNKNOWN".
const char* FrameMouseButtonName(uint32_t button) {
    switch (button) {
        case 1: return "LeftButton";
        case 2: return "MiddleButton";
        case 4: return "RightButton";
        case 8: return "Button4";
        case 16: return "Button5";
        default: return "UNKNOWN";
    }
}

// Computed names point into s_keyNameBuffer and last only until the next computed name; a caller
// that keeps one must copy it.
const char* FrameKeyName(int32_t key) {
    // Digit and capital letter keys are their own ASCII codes, so 0x41 gives "A".
    if ((key >= 0x30 && key <= 0x39) || (key >= 0x41 && key <= 0x5A)) {
        QStrPrintf(s_keyNameBuffer, sizeof s_keyNameBuffer, "%c", char(key));
        return s_keyNameBuffer;
    }
    // 0x101 gives "NUMPAD0" and 0x10A gives "NUMPAD9".
    if (key >= 0x101 && key <= 0x10A) {
        QStrPrintf(s_keyNameBuffer, sizeof s_keyNameBuffer, "NUMPAD%d", key - 0x101);
        return s_keyNameBuffer;
    }
    // Subtracting 0x2FF makes the names start at one: 0x300 gives "F1" and 0x30B gives "F12".
    if (key >= 0x300 && key <= 0x30B) {
        QStrPrintf(s_keyNameBuffer, sizeof s_keyNameBuffer, "F%d", key - 0x2FF);
        return s_keyNameBuffer;
    }
    for (const KEYNAME& entry : kKeyNames) {
        if (entry.key == key) {
            return entry.name;
        }
    }
    return "UNKNOWN";
}

/// The UTF-8 form of a code point (up to six bytes) and a zero byte.
char* sputu8(uint32_t code, char* buffer) {
    if (buffer == nullptr) {
        return nullptr;
    }
    // Exclusive upper bounds; the index of the first one above the code is also the number of
    // continuation bytes. 0x20AC stops at index 2 and becomes E2 82 AC.
    static const uint32_t kLimits[] = {0x80, 0x800, 0x10000, 0x200000, 0x4000000, 0x80000000u};
    static const uint8_t kLeads[] = {0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    // Stays -1 for codes from 0x80000000 up, which leaves just the zero byte in the buffer.
    int length = -1;
    for (int i = 0; i < 6; ++i) {
        if (code < kLimits[i]) {
            length = i;
            break;
        }
    }
    char* p = buffer;
    if (length >= 0) {
        *p++ = char(kLeads[length] + (length == 0 ? code : (code >> (6 * length))));
        for (int i = length - 1; i >= 0; --i) {
            *p++ = char(0x80 + ((code >> (6 * i)) & 0x3F));
        }
    }
    *p = '\0';
    // Points at the zero byte, not at the start of the text, so a caller can append there.
    return p;
}

void CSimpleFrame::OnLayerShow() {
    // Showing and hiding can happen during loading, so the handler is skipped quietly here instead
    // of raising the assertion.
    if (!IsLoading()) {
        RunHandler(FRAMEHANDLER_ONSHOW);
    }
}

void CSimpleFrame::OnLayerHide() {
    if (!IsLoading()) {
        RunHandler(FRAMEHANDLER_ONHIDE);
    }
}

void CSimpleFrame::OnLayerUpdate(float elapsedSec) {
    AssertNotLoading(this, __LINE__);
    RunHandler(FRAMEHANDLER_ONUPDATE, "%f", double(elapsedSec));
}

/// Starts an armed drag once the mouse moved 0.01; whether the mouse hits.
int CSimpleFrame::OnLayerTrackUpdate(const CMouseEvent& event) {
    if (m_dragArmed && !m_dragging) {
        float dx = event.data.x - m_dragStart.x;
        float dy = event.data.y - m_dragStart.y;
        // Compares squares to avoid a root: a move of 0.02 gives 0.0004 and starts the drag, one
        // of 0.005 gives 0.000025 and does not. m_dragging is set before the handler runs, so a
        // further move cannot start it twice.
        if (dx * dx + dy * dy >= 0.0001f) {
            // A move names no button: the drag is the arming button's.
            m_dragging = 1;
            CMouseEvent start = event;
            start.data.button = m_dragButton;
            OnDragStart(start);
        }
    }
    return TestHitRect(C2Vector(event.data.x, event.data.y)) ? 1 : 0;
}

void CSimpleFrame::OnLayerCursorEnter() {
    // While the highlight is locked, entering and leaving keep the layer as it is.
    if (!m_highlightLocked) {
        EnableDrawLayer(DRAWLAYER_HIGHLIGHT);
    }
    AssertNotLoading(this, __LINE__);
    RunHandler(FRAMEHANDLER_ONENTER);
}

void CSimpleFrame::OnLayerCursorExit(int reason) {
    if (!m_highlightLocked) {
        DisableDrawLayer(DRAWLAYER_HIGHLIGHT);
    }
    // Leaving with reason 0 starts an armed drag even if the mouse moved less than the threshold.
    // There is no event here, so one is built from the press position and button. Another reason
    // drops the drag without running OnDragStop.
    if (reason == 0 && m_dragArmed && !m_dragging) {
        m_dragging = 1;
        CMouseEvent start;
        start.data.button = m_dragButton;
        start.data.x = m_dragStart.x;
        start.data.y = m_dragStart.y;
        OnDragStart(start);
    } else if (reason != 0) {
        m_dragArmed = 0;
        m_dragging = 0;
    }
    AssertNotLoading(this, __LINE__);
    RunHandler(FRAMEHANDLER_ONLEAVE);
}

int CSimpleFrame::OnLayerIme(const CImeEvent&) { return 0; }

int CSimpleFrame::OnLayerKeyDownRepeat(const CKeyEvent&) { return 0; }

int CSimpleFrame::OnLayerChar(const CCharEvent& event) {
    if (!IsVisible() || GetHandler(FRAMEHANDLER_ONCHAR) == FRAMESCRIPT_NOHANDLER) {
        return 0;
    }
    AssertNotLoading(this, __LINE__);
    // Holds the longest output of sputu8, six bytes and the zero byte.
    char text[8];
    sputu8(uint32_t(event.data.ch), text);
    RunHandler(FRAMEHANDLER_ONCHAR, "%s", text);
    return 1;
}

int CSimpleFrame::OnLayerKeyDown(const CKeyEvent& event) {
    if (!IsVisible() || GetHandler(FRAMEHANDLER_ONKEYDOWN) == FRAMESCRIPT_NOHANDLER) {
        return 0;
    }
    AssertNotLoading(this, __LINE__);
    RunHandler(FRAMEHANDLER_ONKEYDOWN, "%s", FrameKeyName(event.data.key));
    return 1;
}

int CSimpleFrame::OnLayerKeyUp(const CKeyEvent& event) {
    if (!IsVisible() || GetHandler(FRAMEHANDLER_ONKEYUP) == FRAMESCRIPT_NOHANDLER) {
        return 0;
    }
    AssertNotLoading(this, __LINE__);
    RunHandler(FRAMEHANDLER_ONKEYUP, "%s", FrameKeyName(event.data.key));
    return 1;
}

int CSimpleFrame::OnLayerMouseDown(const CMouseEvent& event) {
    // m_dragButtons is a bit mask: 5 lets the left (1) and right (4) buttons arm a drag.
    if (event.data.button & m_dragButtons) {
        m_dragArmed = 1;
        m_dragging = 0;
        m_dragButton = event.data.button;
        m_dragStart = C2Vector(event.data.x, event.data.y);
    }
    AssertNotLoading(this, __LINE__);
    RunHandler(FRAMEHANDLER_ONMOUSEDOWN, "%s", FrameMouseButtonName(event.data.button));
    return 0;
}

/// A release that ends a drag goes to OnDragStop and the frame under the
/// mouse's OnReceiveDrag instead of OnMouseUp.
int CSimpleFrame::OnLayerMouseUp(const CMouseEvent& event) {
    if (event.data.button & m_dragButtons) {
        // Disarmed before the handlers run, so a move they cause cannot start a new drag.
        m_dragArmed = 0;
        // A press and release without a started drag falls through to OnMouseUp.
        if (m_dragging) {
            OnDragStop(event);
            // Read after OnDragStop, so the receiver is the focus that handler left; it may be
            // null.
            if (CSimpleFrame* under = m_top->m_mouseFocus) {
                under->OnReceiveDrag(event);
            }
            m_dragging = 0;
            return 1;
        }
    }
    AssertNotLoading(this, __LINE__);
    RunHandler(FRAMEHANDLER_ONMOUSEUP, "%s", FrameMouseButtonName(event.data.button));
    return 0;
}

int CSimpleFrame::OnLayerMouseWheel(const CMouseEvent& event) {
    if (!IsVisible() || GetHandler(FRAMEHANDLER_ONMOUSEWHEEL) == FRAMESCRIPT_NOHANDLER) {
        return 0;
    }
    AssertNotLoading(this, __LINE__);
    // Passes only the direction: -240 becomes -1, and zero counts as 1.
    RunHandler(FRAMEHANDLER_ONMOUSEWHEEL, "%d", event.data.wheelDistance >= 0 ? 1 : -1);
    return 1;
}

int CSimpleFrame::OnLayerMouseMoveRelative(const CMouseEvent&) { return 0; }

void CSimpleFrame::OnDragStart(const CMouseEvent& event) {
    AssertNotLoading(this, __LINE__);
    RunHandler(FRAMEHANDLER_ONDRAGSTART, "%s", FrameMouseButtonName(event.data.button));
}

void CSimpleFrame::OnDragStop(const CMouseEvent&) {
    AssertNotLoading(this, __LINE__);
    RunHandler(FRAMEHANDLER_ONDRAGSTOP);
}

void CSimpleFrame::OnReceiveDrag(const CMouseEvent&) {
    AssertNotLoading(this, __LINE__);
    RunHandler(FRAMEHANDLER_ONRECEIVEDRAG);
}
