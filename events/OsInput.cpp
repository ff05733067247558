// The OS input ring: a 16-slot ring of input records fed by the platform's
// input source. Reading an empty ring pumps one system event, which may post
// several records; records pumped that way carry the pump's time.

#include "base/Quarn.h"
#include "events/Events.h"
#include "platform/Platform.h"

namespace {

struct OSINPUTRECORD {
    OSINPUT kind;
    int32_t v[4];
};

constexpr uint32_t kRingSize = 16;

OSINPUTRECORD s_ring[kRingSize];
uint32_t s_readIndex = 0;
uint32_t s_writeIndex = 0;
OS_MOUSE_MODE s_mouseMode = OS_MOUSE_MODE_NORMAL;
SDL_Window* s_window = nullptr;

// The SDL source: records come from PlatformInputPump.
void SdlPost(int32_t kind, int32_t v1, int32_t v2, int32_t v3, void*) { OsInputPostEvent(kind, v1, v2, v3, 0); }
void SdlTextEditing(const char* utf8, int32_t start, int32_t length, void*) { IOsIMETextEditing(utf8, start, length); }
void SdlTextInput(const char* utf8, void*) { IOsIMETextInput(utf8); }
bool SdlPump(uint32_t waitMs, void*) {
    static const PlatformInputSink sink = {SdlPost, SdlTextEditing, SdlTextInput, nullptr};
    return PlatformInputPump(waitMs, sink);
}
void SdlSetMouseMode(OS_MOUSE_MODE mode, void*) { PlatformInputSetRelativeMouse(mode == OS_MOUSE_MODE_RELATIVE); }
void SdlWarpMouse(int x, int y, void*) { PlatformInputWarpMouse(x, y); }
void SdlWindowSize(int* width, int* height, void*) { PlatformWindowGetSize(s_window, width, height); }
bool SdlIsActive(void*) { return PlatformInputIsAppActive(); }

const OSINPUTSOURCE kSdlSource = {SdlPump, SdlSetMouseMode, SdlWarpMouse, SdlWindowSize, SdlIsActive, nullptr};
OSINPUTSOURCE s_source = kSdlSource;

bool RingEmpty() { return s_readIndex == s_writeIndex; }

// Key names by code, as key bindings and the console spell them.
struct KeyName {
    KEY key;
    const char* name;
};
constexpr KeyName kKeyNames[] = {
    {0, "SHIFT"},
    {1, "CTRL"},
    {2, "ALT"},
    {32, "SPACE"},
    {256, "TILDE"},
    {257, "NUMPAD0"},
    {258, "NUMPAD1"},
    {259, "NUMPAD2"},
    {260, "NUMPAD3"},
    {261, "NUMPAD4"},
    {262, "NUMPAD5"},
    {263, "NUMPAD6"},
    {264, "NUMPAD7"},
    {265, "NUMPAD8"},
    {266, "NUMPAD9"},
    {267, "NUMPADPLUS"},
    {268, "NUMPADMINUS"},
    {269, "NUMPADMULTIPLY"},
    {270, "NUMPADDIVIDE"},
    {271, "NUMPADDECIMAL"},
    {272, "PLUS"},
    {273, "MINUS"},
    {274, "LEFTBRACKET"},
    {275, "RIGHTBRACKET"},
    {276, "SLASH"},
    {277, "BACKSLASH"},
    {278, "SEMICOLON"},
    {279, "APOSTROPHE"},
    {280, "COMMA"},
    {281, "PERIOD"},
    {282, "NUMPADEQUALS"},
    {283, "F16"},
    {512, "ESCAPE"},
    {513, "ENTER"},
    {514, "BACKSPACE"},
    {515, "TAB"},
    {516, "LEFT"},
    {517, "UP"},
    {518, "RIGHT"},
    {519, "DOWN"},
    {520, "INSERT"},
    {521, "DELETE"},
    {522, "HOME"},
    {523, "END"},
    {524, "PAGEUP"},
    {525, "PAGEDOWN"},
    {526, "CAPSLOCK"},
    {527, "NUMLOCK"},
    {530, "PRINTSCREEN"},
    {768, "F1"},
    {769, "F2"},
    {770, "F3"},
    {771, "F4"},
    {772, "F5"},
    {773, "F6"},
    {774, "F7"},
    {775, "F8"},
    {776, "F9"},
    {777, "F10"},
    {778, "F11"},
    {779, "F12"},
};

// Names of the digits and letters, which are their own characters.
const char* CharacterKeyName(KEY key) {
    static char s_names[128][2];
    if ((key >= KEY_0 && key <= KEY_9) || (key >= KEY_A && key <= KEY_Z)) {
        s_names[key][0] = static_cast<char>(key);
        s_names[key][1] = '\0';
        return s_names[key];
    }
    return nullptr;
}

}  // namespace

/// Nothing to register: the platform's quit reaches the ring as kind 5.
void OsInputInitialize() {}

/// Does nothing; the ring lives for the process.
void OsInputDestroy() {}

/// Appends a record; a full ring first drops its oldest record.
void OsInputPostEvent(OSINPUT kind, int32_t v1, int32_t v2, int32_t v3, int32_t v4) {
    uint32_t next = (s_writeIndex + 1) % kRingSize;
    if (next == s_readIndex) {
        s_readIndex = (s_readIndex + 1) % kRingSize;
    }
    // A focus loss of the window has given the cursor back already.
    if (kind == OS_INPUT_CAPTURE_CHANGED) {
        s_mouseMode = OS_MOUSE_MODE_NORMAL;
    }
    s_ring[s_writeIndex] = {kind, {v1, v2, v3, v4}};
    s_writeIndex = next;
}

/// Takes the oldest record; with an empty ring pumps one system event first
/// (waiting only while in the background). 0 when nothing came.
int OsInputGet(OSINPUT* kind, int32_t* v1, int32_t* v2, int32_t* v3, int32_t* v4) {
    if (RingEmpty()) {
        uint32_t wait = 0;
        bool active = s_source.isActive == nullptr || s_source.isActive(s_source.param);
        if (!active && OsSleepInBackground()) {
            wait = OsGetBackgroundSleepMs();
        }
        if (s_source.pump != nullptr) {
            s_source.pump(wait, s_source.param);
        }
        if (RingEmpty()) {
            return 0;
        }
        uint32_t now = EventGetTime();
        for (uint32_t i = s_readIndex; i != s_writeIndex; i = (i + 1) % kRingSize) {
            s_ring[i].v[3] = static_cast<int32_t>(now);
        }
    }
    const OSINPUTRECORD& r = s_ring[s_readIndex];
    s_readIndex = (s_readIndex + 1) % kRingSize;
    *kind = r.kind;
    *v1 = r.v[0];
    *v2 = r.v[1];
    *v3 = r.v[2];
    *v4 = r.v[3];
    return 1;
}

/// The location of the last mouse event, window-local pixels.
void OsInputGetMousePosition(int* x, int* y) { PlatformInputGetMousePosition(x, y); }

/// Warps the cursor to a window-local point. In relative mode the cursor is
/// detached from the mouse, so the warp is skipped rather than asserted.
void OsInputSetMousePosition(int x, int y) {
    if (s_mouseMode != OS_MOUSE_MODE_NORMAL) {
        return;
    }
    if (s_source.warpMouse != nullptr) {
        s_source.warpMouse(x, y, s_source.param);
    }
}

/// Captures the mouse for relative moves, or gives it back.
void OsInputSetMouseMode(OS_MOUSE_MODE mode) {
    if (mode >= OS_MOUSE_MODES) {
        QErrPrepareAppFatal("OsInput", __LINE__);
        QErrDisplayAppFatal("mode < OS_MOUSE_MODES");
        QErrSetLastError(QERR_INVALID_PARAM);
        return;
    }
    if (mode != s_mouseMode) {
        if (s_source.setMouseMode != nullptr) {
            s_source.setMouseMode(mode, s_source.param);
        }
        s_mouseMode = mode;
    }
}

/// 0: text arrives as Unicode.
int OsInputGetCodePage() { return 0; }

/// Makes a window the source of the ring's keyboard, mouse and window events.
void OsInputInstallGameWindowHandlers(void* window) {
    s_window = static_cast<SDL_Window*>(window);
    PlatformInputAttachWindow(s_window);
}

/// Detaches the game window.
void OsInputRemoveGameWindowHandlers(void*) {
    s_window = nullptr;
    PlatformInputAttachWindow(nullptr);
}

/// Installs another input source; null restores the SDL source. The mouse
/// mode returns to normal and the ring is emptied.
void OsInputSetSource(const OSINPUTSOURCE* source) {
    s_source = source != nullptr ? *source : kSdlSource;
    s_mouseMode = OS_MOUSE_MODE_NORMAL;
    s_readIndex = 0;
    s_writeIndex = 0;
}

/// The drawing size of the game window in pixels.
void OsGetDefaultWindowSize(int* width, int* height) {
    int w = 0;
    int h = 0;
    if (s_source.getWindowSize != nullptr) {
        s_source.getWindowSize(&w, &h, s_source.param);
    }
    *width = w;
    *height = h;
}

/// The name of a key code; "UNKNOWN" when it has none.
const char* KeyGetName(KEY key) {
    if (const char* name = CharacterKeyName(key)) {
        return name;
    }
    for (const KeyName& k : kKeyNames) {
        if (k.key == key) {
            return k.name;
        }
    }
    return "UNKNOWN";
}

/// The key code of a name in any letter case; KEY_NONE for an unknown name.
KEY KeyFromName(const char* name) {
    if (name == nullptr || name[0] == '\0') {
        return KEY_NONE;
    }
    if (name[1] == '\0') {
        char c = name[0];
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) {
            return c;
        }
    }
    for (const KeyName& k : kKeyNames) {
        if (QStrCmpI(k.name, name) == 0) {
            return k.key;
        }
    }
    return KEY_NONE;
}
