#ifndef PLATFORM_MESSAGEBOX_H
#define PLATFORM_MESSAGEBOX_H

// Modal stop alerts for start-up failures and error reports. The buttons
// follow the system's message-box convention: the result is 0 for OK or Yes,
// 1 for No and 2 for Cancel. Without a display (a headless run) no alert can
// be shown and the call fails at once with PLATFORM_MB_FAILED, so a caller on
// a failure path simply goes on.

#include <cstdint>

// Button sets; the first button of each is the default.
enum : int {
    PLATFORM_MB_OK = 0,           // OK
    PLATFORM_MB_OKCANCEL = 1,     // OK, Cancel
    PLATFORM_MB_YESNO = 2,        // Yes, No
    PLATFORM_MB_YESNOCANCEL = 3,  // Yes, No, Cancel
};

// Results.
enum : int {
    PLATFORM_MB_RESULT_OK = 0,  // OK or Yes
    PLATFORM_MB_RESULT_NO = 1,
    PLATFORM_MB_RESULT_CANCEL = 2,
    PLATFORM_MB_FAILED = -1,  // no alert could be shown
};

//                      interface
// Shows a modal stop alert with `title` and the text `message` (both UTF-8,
// shown as they are; null counts as empty) and waits until it is dismissed.
// Safe to call from any thread and before the window exists.
int PlatformMessageBox(int kind, const char* title, const char* message);

#endif
