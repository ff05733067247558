#ifndef SCREEN_SYSMSG_H
#define SCREEN_SYSMSG_H

// System messages: the client's diagnostic channel for problems of game
// content. A message with a severity and category bits that passes the
// display levels and the filter is written to the log file (when one is
// open) and handed to the output callback; the on-screen output shows the
// last ten over the game, coloured by severity, and fades them out.
// Messages may be added from any thread: the channel state and the screen
// slots are behind one lock, and font strings are made and destroyed only
// by the paint on the main thread.

#include <cstdarg>
#include <cstdint>

#include "base/Quarn.h"
#include "events/Events.h"

class CGxFont;
class CGxString;
class CGxStringBatch;

enum SYSMSG_TYPE : int32_t {
    SYSMSG_INFO = 0,
    SYSMSG_WARNING = 1,
    SYSMSG_ERROR = 2,
    SYSMSG_FATAL = 3,
    SYSMSG_NUMTYPES = 4,
};

enum : uint32_t {
    SYSMSG_CAT_GENERAL = 0x01,
    SYSMSG_CAT_WORLD = 0x02,
    SYSMSG_CAT_UI = 0x04,
    SYSMSG_CAT_ANIMATION = 0x08,
    SYSMSG_CAT_MODELS = 0x10,
    SYSMSG_CAT_OBJECTS = 0x20,
    SYSMSG_CAT_S = 0x40,
    SYSMSG_CAT_MOVEMENT = 0x80,
    SYSMSG_CAT_ALL = 0xFFFFFFFFu,
};

using SYSMSGCALLBACK = void (*)(const char* text, SYSMSG_TYPE severity);

//                      interface: the channel
void SysMsgInitialize();
void SysMsgShutdown();
int SysMsgAdd(const char* text, SYSMSG_TYPE severity, uint32_t categories);
int SysMsgAdd(const CStatus& status, uint32_t categories);
int SysMsgPrintf(SYSMSG_TYPE severity, uint32_t categories, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int SysMsgPrintf(SYSMSG_TYPE severity, const char* format, ...) __attribute__((format(printf, 2, 3)));
int SysMsgVPrintf(SYSMSG_TYPE severity, uint32_t categories, const char* format, va_list args);
void SysMsgEnable(int enable);
void SysMsgSetMinDisplayLevel(SYSMSG_TYPE severity);
SYSMSG_TYPE SysMsgGetMinDisplayLevel();
void SysMsgSetMaxDisplayLevel(SYSMSG_TYPE severity);
SYSMSG_TYPE SysMsgGetMaxDisplayLevel();
void SysMsgSetFilter(uint32_t mask);
uint32_t SysMsgGetFilter();
void SysMsgSetCallback(SYSMSGCALLBACK callback);
void SysMsgGetSeverityColor(SYSMSG_TYPE severity, float* red, float* green, float* blue);
// Opens a new log "<folder>SysMsgLog%03d.txt" (first free number); the
// folder (a client path ending with a separator) is created when missing.
void SysMsgEnableFileLog(const char* folder);
void SysMsgDisableFileLog();
// The "ErrorFilter" value as a mask: words "all", "except" and the category
// keywords, any letter case; false (mask untouched) and the unknown word
// copied out for an unknown keyword.
bool SysMsgParseFilter(const char* value, uint32_t* mask, char* unknown, uint32_t unknownSize);
// The console's status texts for the filter and the display levels.
void SysMsgFilterStatus(uint32_t mask, char* buffer, uint32_t size);
void SysMsgLevelStatus(SYSMSG_TYPE minimum, SYSMSG_TYPE maximum, char* buffer, uint32_t size);

// The channel's console variables "Errors", "ShowErrors", "ErrorLevelMin",
// "ErrorLevelMax" and "ErrorFilter", registered with the client's console
// commands, each handler run at registration with the stored or default
// value; a refused value keeps the old one. "ErrorFileLog" is the client
// context's own, registered before the loaders start: its log folder is the
// data folder option, else the install folder, followed by "Logs\".
void SysMsgRegisterConsoleVariables();
bool SysMsgErrorFileLogHandler(CVar* var, const char* oldValue, const char* newValue, void* arg);

// The on-screen output: ten slots over the game, newest at the bottom.
class ZynSysMessageOutput {
public:
    //                  interface
    // Uses the font given (or opens "Fonts\DejaVuSans.ttf" at the line
    // height when none is) and a layer over the whole window.
    static int Initialize(CGxFont* font = nullptr);
    static void Shutdown();
    static void Enable();
    static void Disable();
    static void Show();
    static void Hide();
    static void Output(const char* text, SYSMSG_TYPE severity);
    static void Paint(void* param, const RECTF* rect, const RECTF* visible, float elapsed);
    // The slot's string on screen row 0 (oldest) to 9 (newest), or null.
    static CGxString* RowString(uint32_t row);
    // Replaces the millisecond clock (tests); null restores the system clock.
    static void SetClock(uint32_t (*clock)());

    static constexpr uint32_t kSlots = 10;
    static constexpr float kLineHeight = 0.01953125f;
};

#endif
