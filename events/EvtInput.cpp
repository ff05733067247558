// Input events, key state and mouse modes. The input step of an interactive
// context drains the OS input ring and turns each record into an engine
// event, keeping the modifier keys and held buttons, confining the mouse to
// an optional bounding rectangle, normalising positions to the window and
// asking the confirm-close callback before a quit goes ahead.

#include "events/EvtContext.h"

namespace {

// The bounding rectangle in window pixels, y downward; all 0: none.
struct BoundRect {
    float top;
    float left;
    float bottom;
    float right;
};

MOUSEMODE s_mouseMode = MOUSE_MODE_NORMAL;
uint32_t s_modeButtons = 0;
uint32_t s_modifierState = 0;
uint32_t s_heldButtons = 0;
BoundRect s_boundRect = {0, 0, 0, 0};
EVENTCONFIRMCLOSE s_confirmClose = nullptr;
void* s_confirmParam = nullptr;
EVENTCOORDCONVERT s_ddcToNdc = nullptr;
EVENTCOORDCONVERT s_ndcToDdc = nullptr;

void Convert(EVENTCOORDCONVERT convert, float x, float y, float* outX, float* outY) {
    if (convert != nullptr) {
        convert(x, y, outX, outY);
    } else {
        *outX = x;
        *outY = y;
    }
}

// Moves a point that is not strictly inside the bounding rectangle one
// pixel inside it, warping the cursor there.
void Confine(int32_t* x, int32_t* y) {
    const BoundRect& r = s_boundRect;
    if (r.bottom - r.top == 0.0f || r.right - r.left == 0.0f) {
        return;
    }
    float fx = static_cast<float>(*x);
    float fy = static_cast<float>(*y);
    if (r.left < fx && fx < r.right && r.top < fy && fy < r.bottom) {
        return;
    }
    if (fx < r.left + 1.0f) {
        fx = r.left + 1.0f;
    }
    if (fx > r.right - 1.0f) {
        fx = r.right - 1.0f;
    }
    if (fy < r.top + 1.0f) {
        fy = r.top + 1.0f;
    }
    if (fy > r.bottom - 1.0f) {
        fy = r.bottom - 1.0f;
    }
    *x = QSaturate<int32_t>(fx);
    *y = QSaturate<int32_t>(fy);
    OsInputSetMousePosition(*x, *y);
}

// Window pixels to normalised coordinates (0 at the left and bottom).
void Normalise(int32_t x, int32_t y, float* nx, float* ny) {
    int width = 0;
    int height = 0;
    OsGetDefaultWindowSize(&width, &height);
    *nx = width > 0 ? static_cast<float>(x) / static_cast<float>(width) : 0.0f;
    *ny = height > 0 ? 1.0f - static_cast<float>(y) / static_cast<float>(height) : 0.0f;
}

EVENT_DATA_MOUSE MouseRecord(MOUSEBUTTON button, uint32_t extraFlags, uint32_t time) {
    EVENT_DATA_MOUSE data = {};
    data.mode = s_mouseMode;
    data.button = button;
    data.buttonState = s_heldButtons;
    data.metaKeyState = s_modifierState;
    data.flags = (s_mouseMode == MOUSE_MODE_RELATIVE ? uint32_t(EVENT_MOUSE_FLAG_RELATIVE) : 0u) | extraFlags;
    data.time = time;
    return data;
}

void DispatchMouse(EvtContext* context, EVENTID id, MOUSEBUTTON button, int32_t x, int32_t y, int32_t wheel,
                   uint32_t extraFlags, uint32_t time) {
    Confine(&x, &y);
    EVENT_DATA_MOUSE data = MouseRecord(button, extraFlags, time);
    Normalise(x, y, &data.x, &data.y);
    data.wheelDistance = wheel;
    IEvtQueueDispatch(context, id, &data);
}

// A mode tied to buttons returns to normal once one of them is released.
void CheckModeButtons(EvtContext* context) {
    if (s_modeButtons != 0 && (s_heldButtons & s_modeButtons) != s_modeButtons) {
        IEvtInputSetMouseMode(context, MOUSE_MODE_NORMAL, 0);
    }
}

void ReleaseAllButtons(EvtContext* context, int32_t x, int32_t y) {
    while (s_heldButtons != 0) {
        uint32_t button = s_heldButtons & (~s_heldButtons + 1);
        s_heldButtons &= ~button;
        DispatchMouse(context, EVENT_ID_MOUSEUP, button, x, y, 0, EVENT_MOUSE_FLAG_SYNTHETIC, EventGetTime());
        CheckModeButtons(context);
    }
}

// A quit or close goes ahead unless the confirm-close callback refuses.
bool ConfirmClose() { return s_confirmClose == nullptr || s_confirmClose(s_confirmParam) != 0; }

}  // namespace

/// Starts the OS input layer with no mouse mode, rectangle or callback.
void IEvtInputInitialize() {
    OsInputInitialize();
    s_mouseMode = MOUSE_MODE_NORMAL;
    s_modeButtons = 0;
    s_boundRect = {0, 0, 0, 0};
    s_confirmClose = nullptr;
    s_confirmParam = nullptr;
}

/// Stops the OS input layer and forgets held buttons and modifiers.
void IEvtInputDestroy() {
    OsInputDestroy();
    s_heldButtons = 0;
    s_modifierState = 0;
}

/// Processes every record of the ring; 1 when at least one was there.
int IEvtInputProcess(EvtContext* context, int* quit) {
    int any = 0;
    OSINPUT kind;
    int32_t v1, v2, v3, v4;
    while (OsInputGet(&kind, &v1, &v2, &v3, &v4)) {
        ProcessInput(context, kind, v1, v2, v3, v4, quit);
        any = 1;
    }
    return any;
}

/// Turns one input record into events of the context.
void ProcessInput(EvtContext* context, OSINPUT kind, int32_t v1, int32_t v2, int32_t v3, int32_t v4, int* quit) {
    if (context == nullptr) {
        EvtReportNullContext("EvtInput", __LINE__);
        return;
    }
    uint32_t time = static_cast<uint32_t>(v4);
    switch (kind) {
        case OS_INPUT_CAPTURE_CHANGED: ReleaseAllButtons(context, v2, v3); break;
        case OS_INPUT_CHAR: {
            EVENT_DATA_CHAR data = {v1, s_modifierState, static_cast<uint32_t>(v2)};
            IEvtQueueDispatch(context, EVENT_ID_CHAR, &data);
            break;
        }
        case OS_INPUT_STRING:
            // A pointer to character codes does not fit a 32-bit record value on
            // this target, and nothing posts this kind: it is dropped.
            break;
        case OS_INPUT_IME: {
            EVENT_DATA_IME data = {v1, v2, v3, OsInputGetCodePage()};
            IEvtQueueDispatch(context, EVENT_ID_IME, &data);
            break;
        }
        case OS_INPUT_SIZE: {
            EVENT_DATA_SIZE data = {v1, v2};
            IEvtQueueDispatch(context, EVENT_ID_SIZE, &data);
            break;
        }
        case OS_INPUT_CLOSE:
            if (ConfirmClose()) {
                EventInitiateShutdown();
                *quit = 1;
            }
            break;
        case OS_INPUT_FOCUS: {
            s_heldButtons = 0;
            s_modifierState = 0;
            EVENT_DATA_FOCUS data = {v1};
            IEvtQueueDispatch(context, EVENT_ID_FOCUS, &data);
            CheckModeButtons(context);
            break;
        }
        case OS_INPUT_KEY_DOWN:
        case OS_INPUT_KEY_UP: {
            bool down = kind == OS_INPUT_KEY_DOWN;
            if (v1 >= KEY_LSHIFT && v1 <= KEY_LALT) {
                if (down) {
                    s_modifierState |= 1u << v1;
                } else {
                    s_modifierState &= ~(1u << v1);
                }
            }
            EVENT_DATA_KEY data = {v1, s_modifierState, static_cast<uint32_t>(v2), time};
            IEvtQueueDispatch(context, down ? EVENT_ID_KEYDOWN : EVENT_ID_KEYUP, &data);
            break;
        }
        case OS_INPUT_MOUSE_DOWN:
            s_heldButtons |= static_cast<uint32_t>(v1);
            DispatchMouse(context, EVENT_ID_MOUSEDOWN, static_cast<uint32_t>(v1), v2, v3, 0, 0, time);
            break;
        case OS_INPUT_MOUSE_MOVE: DispatchMouse(context, EVENT_ID_MOUSEMOVE, 0, v2, v3, 0, 0, time); break;
        case OS_INPUT_MOUSE_WHEEL: DispatchMouse(context, EVENT_ID_MOUSEWHEEL, 0, v2, v3, v1, 0, time); break;
        case OS_INPUT_MOUSE_MOVE_RELATIVE: {
            EVENT_DATA_MOUSE data = MouseRecord(0, 0, time);
            data.x = static_cast<float>(v2);
            data.y = static_cast<float>(v3);
            IEvtQueueDispatch(context, EVENT_ID_MOUSEMOVE_RELATIVE, &data);
            break;
        }
        case OS_INPUT_MOUSE_UP:
            s_heldButtons &= ~static_cast<uint32_t>(v1);
            DispatchMouse(context, EVENT_ID_MOUSEUP, static_cast<uint32_t>(v1), v2, v3, 0, 0, time);
            CheckModeButtons(context);
            break;
        case OS_INPUT_SHUTDOWN:
            if (ConfirmClose()) {
                *quit = 1;
            }
            break;
        default: break;
    }
}

/// Changes the mouse mode; a mode tied to buttons starts only while all of
/// them are held and ends when one is released.
void IEvtInputSetMouseMode(EvtContext* context, MOUSEMODE mode, uint32_t buttons) {
    if (context == nullptr) {
        EvtReportNullContext("EvtInput", __LINE__);
        return;
    }
    if (buttons & ~s_heldButtons) {
        return;
    }
    if (mode >= MOUSE_MODES) {
        QErrPrepareAppFatal("EvtInput", __LINE__);
        QErrDisplayAppFatal("Invalid case: %s=%u", "mode", mode);
        return;
    }
    s_modeButtons = buttons;
    if (mode == s_mouseMode) {
        return;
    }
    OsInputSetMouseMode(mode == MOUSE_MODE_RELATIVE ? OS_MOUSE_MODE_RELATIVE : OS_MOUSE_MODE_NORMAL);
    s_mouseMode = mode;
    EVENT_DATA_MOUSE data = MouseRecord(0, 0, 0);
    IEvtQueueDispatch(context, EVENT_ID_MOUSEMODE_CHANGED, &data);
}

/// Sets the mouse mode of the current context.
void EventSetMouseMode(MOUSEMODE mode, uint32_t buttons) {
    if (mode >= MOUSE_MODES) {
        QErrPrepareAppFatal("EvtApi", __LINE__);
        QErrDisplayAppFatal("mode < MOUSE_MODES");
        QErrSetLastError(QERR_INVALID_PARAM);
        return;
    }
    InCurrentContext([&](EvtContext* context) { IEvtInputSetMouseMode(context, mode, buttons); });
}

/// Sets (or with null clears) the rectangle the mouse is confined to, given
/// in display coordinates and kept in window pixels.
void EventSetMouseBoundingRect(const EVENTRECT* rect) {
    int32_t token = INSTANCEID_NO_LOCK;
    EvtContext* context = LockCurrentContext(&token);
    UnlockContext(token);
    if (context == nullptr) {
        return;
    }
    if (rect == nullptr) {
        s_boundRect = {0, 0, 0, 0};
        return;
    }
    float left, bottom, right, top;
    Convert(s_ddcToNdc, rect->left, rect->bottom, &left, &bottom);
    Convert(s_ddcToNdc, rect->right, rect->top, &right, &top);
    int width = 0;
    int height = 0;
    OsGetDefaultWindowSize(&width, &height);
    auto column = [width](float n) {
        int32_t p = QSaturate<int32_t>(n * static_cast<float>(width));
        return static_cast<float>(p < 0 ? 0 : (p > width - 1 ? width - 1 : p));
    };
    auto row = [height](float n) {
        int32_t p = QSaturate<int32_t>(n * static_cast<float>(height));
        p = p < 0 ? 0 : (p > height - 1 ? height - 1 : p);
        return static_cast<float>(height - p);
    };
    s_boundRect = {row(top), column(left), row(bottom), column(right)};
}

/// The mouse position in display coordinates (confined like a record).
void EventInputGetMousePosition(float* x, float* y) {
    int32_t token = INSTANCEID_NO_LOCK;
    EvtContext* context = LockCurrentContext(&token);
    UnlockContext(token);
    if (context == nullptr || x == nullptr || y == nullptr) {
        return;
    }
    int px = 0;
    int py = 0;
    OsInputGetMousePosition(&px, &py);
    int32_t cx = px;
    int32_t cy = py;
    Confine(&cx, &cy);
    float nx, ny;
    Normalise(cx, cy, &nx, &ny);
    Convert(s_ndcToDdc, nx, ny, x, y);
}

/// Stores the confirm-close callback (null removes it).
void EventSetConfirmCloseCallback(EVENTCONFIRMCLOSE callback, void* param) {
    s_confirmClose = callback;
    s_confirmParam = param;
}

/// Installs the UI's coordinate conversions (null: identity).
void EventSetCoordinateConverters(EVENTCOORDCONVERT ddcToNdc, EVENTCOORDCONVERT ndcToDdc) {
    s_ddcToNdc = ddcToNdc;
    s_ndcToDdc = ndcToDdc;
}

/// Closes the current context through its close path; refuses the stop.
int EventCloseCallback(void*) {
    ConsolePostClose();
    return 0;
}
