#ifndef BASE_OS_SYSTEM_H
#define BASE_OS_SYSTEM_H

// The remaining small services of the OS layer: facts about the machine for
// the hardware report and the login, the modal message box, the game
// window's bookkeeping, debug output, plain-text clipboard access, joystick
// access (SDL's joysticks), the network address builder and
// opening a web page in the user's browser.
//
// Message boxes and the clipboard need a display. Headless (or when the
// display cannot be opened) the message box returns OS_MB_FAILED at once and
// the clipboard calls fail with 0; nothing waits.

#include <cstdint>

// Processor feature flags.
enum : int {
    OS_PROCESSOR_VECTOR_UNIT = 0x20,  // never set on this platform
};

// The four-character codes the login request carries.
enum : uint32_t {
    OS_PROCESSOR_ID = 0x00505043u,  // "PPC" in the low three bytes, as the servers expect
    OS_OS_ID = 0x004F5358u,         // "OSX"
};

// Message-box kinds and results (0 always means OK or Yes).
enum : int {
    OS_MB_OK = 0,
    OS_MB_OKCANCEL = 1,
    OS_MB_YESNO = 2,
    OS_MB_YESNOCANCEL = 3,
    OS_MB_RESULT_OK = 0,
    OS_MB_RESULT_NO = 1,
    OS_MB_RESULT_CANCEL = 2,
    OS_MB_FAILED = -1,  // no alert could be shown (no display)
};

// A window rectangle in pixels.
struct tagRECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// An IPv4 socket address as the network layer sends it: byte 0 length
// (untouched), byte 1 family 2, bytes 2-3 port and 4-7 address as given,
// bytes 8-15 zero.
struct NETADDR {
    uint8_t bytes[16];
};
static_assert(sizeof(NETADDR) == 16, "NETADDR is a 16-byte socket address");

using OSDEFAULTWINDOWRECTCALLBACK = int (*)(tagRECT* rect);
using OSLAUNCHURLCALLBACK = void (*)();

//                      interface
// Machine facts
int OsGetUserName(char* buffer, uint32_t* length);
int OsGetComputerName(char* buffer, uint32_t* length);
uint32_t OsGetProcessorCount();
int OsGetProcessorFeatures();
int OsGetProcessorFeaturesEx(int* level);
uint32_t OsGetProcessorId();
uint32_t OsGetOsId();
uint32_t OsGetPhysicalMemory();
uint32_t OsGetVersionString(char* buffer, uint32_t size);

// Windows and dialogs
int OsGuiMessageBox(void* parent, int kind, const char* text, const char* caption);
void OsGuiSetWindowTitle(void* window, const char* title);
void OsGuiSetGxWindow(void* window);
void* OsGuiGetWindow();
void OsSetDefaultWindowRectCallback(OSDEFAULTWINDOWRECTCALLBACK callback);
int OsGetDefaultWindowRect(tagRECT* rect);

// Debug output (only when the registry value Internal/OutputDebugString is set)
void OsOutputDebugString(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Clipboard (bytes passed through unchanged)
int OsClipboardGetString(char* buffer, uint32_t size);
char* OsClipboardGetString();
void OsClipboardFreeString(char* buffer);
int OsClipboardPutString(const char* text);

// Joysticks: a handle, or -1 without a device; buttons as a mask (0x1 the
// first), axes 0 x, 1 y, 2 throttle in -32767..32767
int OsOpenJoystick(int joystick);
void OsCloseJoystick(int joystick);
int OsGetButtonState(int joystick);
int OsGetAxisState(int joystick, int axis);

// Network address record
void OsNetAddrMake(uint32_t address, uint16_t port, NETADDR* addr);

// Web pages: http and https URLs only
int OsLaunchURL(const char* url);
void OsLaunchURLSetCallback(OSLAUNCHURLCALLBACK callback);
// The program OsLaunchURL starts (xdg-open by default; tests use another).
void OsLaunchURLSetProgram(const char* path);

#endif
