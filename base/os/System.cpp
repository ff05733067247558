#include "base/os/System.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/Bytes.h"
#include "base/Error.h"
#include "base/Memory.h"
#include "base/Registry.h"
#include "base/String.h"
#include "platform/Platform.h"


namespace {

constexpr const char* kClipSource = "OsClipboard";

void* s_gxWindow = nullptr;
OSDEFAULTWINDOWRECTCALLBACK s_defaultRectCallback = nullptr;
OSLAUNCHURLCALLBACK s_launchCallback = nullptr;
char s_launchProgram[256] = "xdg-open";
int s_debugOutput = -1;

// Children of OsLaunchURL not yet reaped.

// Copies a text into an in/out-length buffer; 1 when there was one.
int StoreName(const char* name, char* buffer, uint32_t* length) {
    if (buffer == nullptr || length == nullptr || *length == 0) {
        if (length != nullptr) {
            *length = 0;
        }
        return 0;
    }
    if (name == nullptr || name[0] == '\0') {
        buffer[0] = '\0';
        *length = 0;
        return 0;
    }
    *length = QStrCopy(buffer, name, *length);
    return 1;
}

// True when the text is well-formed UTF-8.
bool IsUtf8(const char* text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        int extra;
        uint32_t min;
        if (*p < 0x80) {
            ++p;
            continue;
        } else if ((*p & 0xE0) == 0xC0) {
            extra = 1;
            min = 0x80;
        } else if ((*p & 0xF0) == 0xE0) {
            extra = 2;
            min = 0x800;
        } else if ((*p & 0xF8) == 0xF0) {
            extra = 3;
            min = 0x10000;
        } else {
            return false;
        }
        uint32_t cp = *p & (0x3F >> extra);
        ++p;
        for (int i = 0; i < extra; ++i, ++p) {
            if ((*p & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (*p & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
    }
    return true;
}

// True for an http or https URL without control characters or blanks.
bool IsWebUrl(const char* url) {
    if (QStrCmpI(url, "http://", 7) != 0 && QStrCmpI(url, "https://", 8) != 0) {
        return false;
    }
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(url); *p != 0; ++p) {
        if (*p <= 0x20 || *p == 0x7F) {
            return false;
        }
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Machine facts

/// The user's full name (the first field of the account's comment), else
/// the login name; 0 with an empty buffer when there is neither.
int OsGetUserName(char* buffer, uint32_t* length) {
    char full[256] = {};
    const passwd* pw = getpwuid(getuid());
    if (pw != nullptr && pw->pw_gecos != nullptr) {
        QStrCopy(full, pw->pw_gecos, sizeof(full));
        char* comma = std::strchr(full, ',');
        if (comma != nullptr) {
            *comma = '\0';
        }
    }
    if (full[0] == '\0' && pw != nullptr && pw->pw_name != nullptr) {
        QStrCopy(full, pw->pw_name, sizeof(full));
    }
    if (full[0] == '\0') {
        const char* user = std::getenv("USER");
        if (user != nullptr) {
            QStrCopy(full, user, sizeof(full));
        }
    }
    return StoreName(full, buffer, length);
}

/// The host name; 0 with an empty buffer when there is none.
int OsGetComputerName(char* buffer, uint32_t* length) {
    char host[256] = {};
    if (gethostname(host, sizeof(host) - 1) != 0) {
        host[0] = '\0';
    }
    return StoreName(host, buffer, length);
}

/// The number of online processors (asked once), at least 1.
uint32_t OsGetProcessorCount() {
    static uint32_t s_count = 0;
    if (s_count == 0) {
        long n = sysconf(_SC_NPROCESSORS_ONLN);
        s_count = (n > 0) ? static_cast<uint32_t>(n) : 1;
    }
    return s_count;
}

/// Feature flags: no processor here has the vector unit the flags describe.
int OsGetProcessorFeatures() { return 0; }

/// Feature flags; the level is always 3.
int OsGetProcessorFeaturesEx(int* level) {
    if (level != nullptr) {
        *level = 3;
    }
    return OsGetProcessorFeatures();
}

/// The processor code of the login request.
uint32_t OsGetProcessorId() { return OS_PROCESSOR_ID; }

/// The system code of the login request.
uint32_t OsGetOsId() { return OS_OS_ID; }

/// Physical memory in bytes, saturated at 0xFFFFFFFF.
uint32_t OsGetPhysicalMemory() {
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) {
        return 0;
    }
    uint64_t bytes = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
    return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
}

/// The system's name and release ("Linux 6.1.0"); characters written.
uint32_t OsGetVersionString(char* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    utsname u;
    if (uname(&u) != 0) {
        buffer[0] = '\0';
        return 0;
    }
    int n = QStrPrintf(buffer, size, "%s %s", u.sysname, u.release);
    return n > 0 ? static_cast<uint32_t>(n) : 0;
}

// ---------------------------------------------------------------------------
// Windows and dialogs

/// Shows a modal stop alert whose message is the caption and whose detail
/// is the text (an empty caption takes the text). Returns 0 OK/Yes, 1 No,
/// 2 Cancel, or OS_MB_FAILED when no alert could be shown.
int OsGuiMessageBox(void* parent, int kind, const char* text, const char* caption) {
    (void)parent;
    if (caption == nullptr || caption[0] == '\0') {
        caption = text;
        text = "";
    }
    if (caption == nullptr || !IsUtf8(caption)) {
        caption = "";
    }
    if (text == nullptr || !IsUtf8(text)) {
        text = "";
    }
    int result = PlatformMessageBox(kind, caption, text);
    return result < 0 ? OS_MB_FAILED : result;
}

/// No effect: the window layer owns the title.
void OsGuiSetWindowTitle(void* window, const char* title) {
    (void)window;
    (void)title;
}

/// Remembers the graphics window.
void OsGuiSetGxWindow(void* window) { s_gxWindow = window; }

/// The graphics window remembered last.
void* OsGuiGetWindow() { return s_gxWindow; }

/// Sets (or, with null, clears) the graphics device's default-rectangle callback.
void OsSetDefaultWindowRectCallback(OSDEFAULTWINDOWRECTCALLBACK callback) { s_defaultRectCallback = callback; }

/// The callback's rectangle and result; 0 (rectangle untouched) without one.
int OsGetDefaultWindowRect(tagRECT* rect) {
    if (s_defaultRectCallback == nullptr) {
        return 0;
    }
    return s_defaultRectCallback(rect);
}

/// Writes a formatted message (at most 255 characters) to standard output
/// when the registry switch Internal/OutputDebugString is on (read once).
void OsOutputDebugString(const char* format, ...) {
    if (s_debugOutput < 0) {
        uint32_t value = 0;
        s_debugOutput = QRegLoadValue("Internal", "OutputDebugString", 0, &value) && value ? 1 : 0;
    }
    if (s_debugOutput == 0 || format == nullptr) {
        return;
    }
    char buffer[256];
    va_list args;
    va_start(args, format);
    QStrVPrintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    std::fputs(buffer, stdout);
    std::fflush(stdout);
}

// ---------------------------------------------------------------------------
// Clipboard

/// Copies the clipboard's text; text that does not fit leaves the buffer
/// empty and still succeeds. 0 when the clipboard cannot be reached.
int OsClipboardGetString(char* buffer, uint32_t size) {
    QARGCHECK(buffer != nullptr, kClipSource, __LINE__, "buffer", 0);
    if (size == 0) {
        return 0;
    }
    buffer[0] = '\0';
    long length = PlatformClipboardGetText(buffer, size);
    if (length < 0) {
        return 0;
    }
    if (length == 0 || static_cast<unsigned long>(length) >= size) {
        buffer[0] = '\0';
    }
    return 1;
}

/// The clipboard's text (at most 1023 characters, else empty) in a new
/// buffer the caller frees with OsClipboardFreeString.
char* OsClipboardGetString() {
    char* buffer = static_cast<char*>(QMemAlloc(1024, kClipSource, __LINE__, 0));
    if (buffer == nullptr) {
        return nullptr;
    }
    buffer[0] = '\0';
    OsClipboardGetString(buffer, 1024);
    void* shrunk = QMemReAlloc(buffer, QStrLen(buffer) + 1, kClipSource, __LINE__, 0);
    return shrunk ? static_cast<char*>(shrunk) : buffer;
}

/// Frees a buffer of OsClipboardGetString; null is allowed.
void OsClipboardFreeString(char* buffer) {
    if (buffer != nullptr) {
        QMemFree(buffer, kClipSource, __LINE__, 0);
    }
}

/// Replaces the clipboard's text; 1 on success, 0 when the clipboard cannot
/// be reached (no display) or refused the text.
int OsClipboardPutString(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    if (!PlatformClipboardSetText(text)) {
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Joysticks

/// No handle: the client takes no input from a joystick on this platform,
/// so it opens none, attached or not.
int OsOpenJoystick(int /*joystick*/) { return -1; }

/// Nothing to close: no joystick is ever opened.
void OsCloseJoystick(int /*joystick*/) {}

/// No buttons held: the client takes no input from a joystick on this
/// platform.
int OsGetButtonState(int /*joystick*/) { return 0; }

/// The axes rest at 0: the client takes no input from a joystick on this
/// platform.
int OsGetAxisState(int /*joystick*/, int /*axis*/) { return 0; }

// ---------------------------------------------------------------------------
// Network address

/// Fills an IPv4 socket address; port and address are stored as given.
void OsNetAddrMake(uint32_t address, uint16_t port, NETADDR* addr) {
    if (addr == nullptr) {
        return;
    }
    addr->bytes[1] = 2;
    QStoreU16(addr->bytes + 2, port);
    QStoreU32(addr->bytes + 4, address);
    std::memset(addr->bytes + 8, 0, 8);
}

// ---------------------------------------------------------------------------
// Web pages

/// Asks the desktop to open an http or https URL in the browser, after the
/// launch callback (which makes a full-screen game windowed); other schemes
/// are refused with 0. The URL is one argument of the opener, never shell
/// text. 1 when the opener started.
int OsLaunchURL(const char* url) {
    if (url == nullptr || url[0] == '\0') {
        return 0;
    }
    if (!IsWebUrl(url)) {
        return 0;
    }
    if (s_launchCallback != nullptr) {
        s_launchCallback();
    }
    // The URL is the opener's one argument; a bare opener name is looked up
    // in PATH.
    const char* arguments[] = {url, nullptr};
    return PlatformSpawn(s_launchProgram, arguments, true) ? 1 : 0;
}

/// Sets (or clears) the callback run before every URL launch.
void OsLaunchURLSetCallback(OSLAUNCHURLCALLBACK callback) { s_launchCallback = callback; }

/// Sets the opener program (a name looked up on PATH, or a path).
void OsLaunchURLSetProgram(const char* path) {
    QStrCopy(s_launchProgram, (path != nullptr && path[0] != '\0') ? path : "xdg-open", sizeof(s_launchProgram));
}
