#ifndef EVENTS_EVENTS_H
#define EVENTS_EVENTS_H

// The event engine, input and console: the client's main loop. Contexts are
// scheduled by due time and get, on every due pass, their initialise event
// (once), due timers, input, poll, posted messages, idle and paint events.
// Handlers register per event id with priorities. The console runs command
// lines, command scripts and console variables. Code outside events/ includes
// this header only.

#include <cstdarg>
#include <cstdint>

// ---------------------------------------------------------------------------
// Event ids and data records
// ---------------------------------------------------------------------------

using EVENTID = int32_t;
enum : int32_t {
    EVENT_ID_NONE = 0,
    EVENT_ID_CHAR = 1,
    EVENT_ID_FOCUS = 2,
    EVENT_ID_CLOSE = 3,
    EVENT_ID_DESTROY = 4,
    EVENT_ID_IDLE = 5,
    EVENT_ID_POLL = 6,
    EVENT_ID_INITIALIZE = 7,
    EVENT_ID_KEYDOWN = 8,
    EVENT_ID_KEYUP = 9,
    EVENT_ID_KEYDOWN_REPEAT = 10,
    EVENT_ID_MOUSEDOWN = 11,
    EVENT_ID_MOUSEMOVE = 12,
    EVENT_ID_MOUSEMOVE_RELATIVE = 13,
    EVENT_ID_MOUSEUP = 14,
    EVENT_ID_MOUSEMODE_CHANGED = 15,
    EVENT_ID_MOUSEWHEEL = 16,
    EVENT_ID_PAINT = 17,
    EVENT_ID_IME = 27,
    EVENT_ID_SIZE = 28,
    EVENTIDS = 29,
};

using KEY = int32_t;
enum : int32_t {
    KEY_NONE = -1,
    KEY_LSHIFT = 0,
    KEY_LCONTROL = 1,
    KEY_LALT = 2,
    KEY_SPACE = 32,
    KEY_0 = 48,
    KEY_9 = 57,
    KEY_A = 65,
    KEY_Z = 90,
    KEY_TILDE = 256,
    KEY_NUMPAD0 = 257,
    KEY_NUMPAD9 = 266,
    KEY_NUMPADPLUS = 267,
    KEY_NUMPADMINUS = 268,
    KEY_NUMPADMULTIPLY = 269,
    KEY_NUMPADDIVIDE = 270,
    KEY_NUMPADDECIMAL = 271,
    KEY_PLUS = 272,
    KEY_MINUS = 273,
    KEY_BRACKETOPEN = 274,
    KEY_BRACKETCLOSE = 275,
    KEY_SLASH = 276,
    KEY_BACKSLASH = 277,
    KEY_SEMICOLON = 278,
    KEY_APOSTROPHE = 279,
    KEY_COMMA = 280,
    KEY_PERIOD = 281,
    KEY_NUMPADEQUALS = 282,
    KEY_F16 = 283,
    KEY_ESCAPE = 512,
    KEY_ENTER = 513,
    KEY_BACKSPACE = 514,
    KEY_TAB = 515,
    KEY_LEFT = 516,
    KEY_UP = 517,
    KEY_RIGHT = 518,
    KEY_DOWN = 519,
    KEY_INSERT = 520,
    KEY_DELETE = 521,
    KEY_HOME = 522,
    KEY_END = 523,
    KEY_PAGEUP = 524,
    KEY_PAGEDOWN = 525,
    KEY_CAPSLOCK = 526,
    KEY_NUMLOCK = 527,
    KEY_UNKNOWN1 = 528,
    KEY_UNKNOWN2 = 529,
    KEY_PRINTSCREEN = 530,
    KEY_F1 = 768,
    KEY_F12 = 779,
};

using MOUSEMODE = uint32_t;
enum : uint32_t { MOUSE_MODE_NORMAL = 0, MOUSE_MODE_RELATIVE = 1, MOUSE_MODES = 2 };

using MOUSEBUTTON = uint32_t;
enum : uint32_t {
    MOUSE_BUTTON_NONE = 0,
    MOUSE_BUTTON_LEFT = 1,
    MOUSE_BUTTON_MIDDLE = 2,
    MOUSE_BUTTON_RIGHT = 4,
    MOUSE_BUTTON_XBUTTON1 = 8,
    MOUSE_BUTTON_XBUTTON2 = 16,
};

// Modifier state bits: bit k while KEY k (Shift, Control, Alt) is held.
enum : uint32_t { EVENT_MODIFIER_SHIFT = 1, EVENT_MODIFIER_CTRL = 2, EVENT_MODIFIER_ALT = 4 };

// Flags of EVENT_DATA_MOUSE.
enum : uint32_t { EVENT_MOUSE_FLAG_SYNTHETIC = 1, EVENT_MOUSE_FLAG_RELATIVE = 2 };

struct EVENT_DATA_IDLE {
    float elapsedSec;
    uint32_t time;
};
struct EVENT_DATA_CHAR {
    int32_t ch;
    uint32_t metaKeyState;
    uint32_t repeat;
};
struct EVENT_DATA_KEY {
    KEY key;
    uint32_t metaKeyState;
    uint32_t repeat;
    uint32_t time;
};
struct EVENT_DATA_MOUSE {
    MOUSEMODE mode;
    MOUSEBUTTON button;
    uint32_t buttonState;
    uint32_t metaKeyState;
    uint32_t flags;
    float x;
    float y;
    int32_t wheelDistance;
    uint32_t time;
};
struct EVENT_DATA_IME {
    int32_t action;
    int32_t param1;
    int32_t param2;
    int32_t codePage;
};
struct EVENT_DATA_SIZE {
    int32_t w;
    int32_t h;
};
struct EVENT_DATA_FOCUS {
    int32_t focus;
};
static_assert(sizeof(EVENT_DATA_MOUSE) == 36);

// A handler gets the event's data record (or null) and its registration
// parameter; returning 0 stops the dispatch of this event.
using EVENTHANDLER = int (*)(const void* data, void* param);
using EVENTGUIDHANDLER = int (*)(const void* data, uint64_t value, void* param);
using EVENTCONFIRMCLOSE = int (*)(void* param);

// A context handle holds the context's 32-bit id, never a pointer.
struct HEVENTCONTEXT__;
using HEVENTCONTEXT = HEVENTCONTEXT__*;

// ---------------------------------------------------------------------------
// Contexts and the scheduler
// ---------------------------------------------------------------------------

//                      interface
void EventInitialize(uint32_t threadCount, int netPumpMode);
HEVENTCONTEXT EventCreateContextEx(int interactive, EVENTHANDLER initializeHandler, EVENTHANDLER destroyHandler,
                                   uint32_t idleTimeMs, uint32_t debugFlags);
void EventDoMessageLoop();
void EventPostClose();
void EventPostCloseEx(HEVENTCONTEXT context);
void EventInitiateShutdown();
void EventDestroy();
int EventIsContextInteractive();
HEVENTCONTEXT EventGetCurrentContext();

// The engine's millisecond clock (OsGetAsyncTimeMsPrecise unless a test has
// installed another). Wraps after 2^32 ms: compare readings by difference.
using EVENTCLOCK = uint32_t (*)();
uint32_t EventGetTime();
void EventSetClock(EVENTCLOCK clock);  // null restores the system clock
// Waits on the engine's wake event go through this hook when a test clock is
// installed, so a fake clock can advance by the wait instead of sleeping.
using EVENTWAITHOOK = void (*)(uint32_t waitMs);
void EventSetWaitHook(EVENTWAITHOOK hook);

// ---------------------------------------------------------------------------
// Handlers
// ---------------------------------------------------------------------------

enum : uint32_t { EVENT_MATCH_ID = 1, EVENT_MATCH_HANDLER = 2, EVENT_MATCH_PARAM = 4, EVENT_MATCH_ALL = 7 };

int EventRegister(EVENTID id, EVENTHANDLER handler);
int EventRegisterEx(EVENTID id, EVENTHANDLER handler, void* param, float priority);
void EventUnregister(EVENTID id, EVENTHANDLER handler);
void EventUnregisterEx(EVENTID id, EVENTHANDLER handler, void* param, uint32_t matchFlags);
int EventIsKeyDown(KEY key);

// ---------------------------------------------------------------------------
// Timers (one-shot, per context)
// ---------------------------------------------------------------------------

uint32_t EventSetTimer(uint32_t ms, EVENTHANDLER handler, void* param);
uint32_t EventSetTimer(uint32_t ms, EVENTGUIDHANDLER handler, uint64_t value, void* param);
void EventKillTimer(uint32_t timerId, EVENTHANDLER handler, const char* handlerName);
float EventGetRemainingTime(uint32_t timerId);

// ---------------------------------------------------------------------------
// Input: mouse modes, bounding rectangle, confirm-close
// ---------------------------------------------------------------------------

// A rectangle in the UI's display coordinates (y growing upward), laid out as
// the math library's rectangle: minimum y, minimum x, maximum y, maximum x.
struct EVENTRECT {
    float bottom;
    float left;
    float top;
    float right;
};

// Display-to-normalised coordinate conversions of the UI. Until the UI
// installs its own, display coordinates are the normalised ones.
using EVENTCOORDCONVERT = void (*)(float x, float y, float* outX, float* outY);

void EventSetMouseMode(MOUSEMODE mode, uint32_t buttons);
void EventSetMouseBoundingRect(const EVENTRECT* rect);
void EventInputGetMousePosition(float* x, float* y);
void EventSetConfirmCloseCallback(EVENTCONFIRMCLOSE callback, void* param);
void EventSetCoordinateConverters(EVENTCOORDCONVERT ddcToNdc, EVENTCOORDCONVERT ndcToDdc);
// The confirm-close callback of the console screen: closes the current
// context through its ordinary close path and refuses the immediate stop.
int EventCloseCallback(void* param);

// ---------------------------------------------------------------------------
// The OS input ring
// ---------------------------------------------------------------------------

using OSINPUT = int32_t;
enum : int32_t {
    OS_INPUT_CAPTURE_CHANGED = 0,
    OS_INPUT_CHAR = 1,
    OS_INPUT_STRING = 2,
    OS_INPUT_IME = 3,
    OS_INPUT_SIZE = 4,
    OS_INPUT_CLOSE = 5,
    OS_INPUT_FOCUS = 6,
    OS_INPUT_KEY_DOWN = 7,
    OS_INPUT_KEY_UP = 8,
    OS_INPUT_MOUSE_DOWN = 9,
    OS_INPUT_MOUSE_MOVE = 10,
    OS_INPUT_MOUSE_WHEEL = 11,
    OS_INPUT_MOUSE_MOVE_RELATIVE = 12,
    OS_INPUT_MOUSE_UP = 13,
    OS_INPUT_SHUTDOWN = 14,
    OS_INPUTS = 15,
};

using OS_MOUSE_MODE = uint32_t;
enum : uint32_t { OS_MOUSE_MODE_NORMAL = 0, OS_MOUSE_MODE_RELATIVE = 1, OS_MOUSE_MODES = 2 };

// Where OsInputGet gets new records when the ring is empty. pump(waitMs)
// runs at most one system event (waiting up to waitMs) and posts the records
// it produces with OsInputPostEvent; it returns false when none was there.
struct OSINPUTSOURCE {
    bool (*pump)(uint32_t waitMs, void* param);
    void (*setMouseMode)(OS_MOUSE_MODE mode, void* param);
    void (*warpMouse)(int x, int y, void* param);
    void (*getWindowSize)(int* width, int* height, void* param);
    bool (*isActive)(void* param);  // may be null: always active
    void* param;
};

void OsInputInitialize();
void OsInputDestroy();
void OsInputPostEvent(OSINPUT kind, int32_t v1, int32_t v2, int32_t v3, int32_t v4);
int OsInputGet(OSINPUT* kind, int32_t* v1, int32_t* v2, int32_t* v3, int32_t* v4);
void OsInputGetMousePosition(int* x, int* y);
void OsInputSetMousePosition(int x, int y);
void OsInputSetMouseMode(OS_MOUSE_MODE mode);
int OsInputGetCodePage();
// The SDL window whose events feed the ring, or null to detach it.
void OsInputInstallGameWindowHandlers(void* window);
void OsInputRemoveGameWindowHandlers(void* window);
// Replaces the system input source (tests); null restores the SDL source.
void OsInputSetSource(const OSINPUTSOURCE* source);
// The window's drawing size in pixels, used to normalise mouse positions.
void OsGetDefaultWindowSize(int* width, int* height);

// Key names as key bindings and the console spell them ("SHIFT", "A",
// "NUMPAD3", "F12"); "UNKNOWN" for a code without a name.
const char* KeyGetName(KEY key);
// The key of a name (any letter case), or KEY_NONE.
KEY KeyFromName(const char* name);

// ---------------------------------------------------------------------------
// Input method
// ---------------------------------------------------------------------------

enum : uint32_t { OS_IME_COMPOSE_CURSOR = 1, OS_IME_COMPOSE_STRING = 2, OS_IME_COMPOSE_RESULT = 4 };
enum : int32_t { OS_IME_NOTIFY_START = 1, OS_IME_NOTIFY_CHANGE = 2, OS_IME_NOTIFY_END = 6 };

void OsIMEInitialize();
void OsIMEDestroy();
void OsIMEEnable(int enable);
int IOsIMEIsEnabled();
int OsIMEGetCompositionString(char* buffer, uint32_t size);
int OsIMEGetCompositionResult(char* buffer, uint32_t size);
int OsIMEGetClauseInfo(uint32_t* clauseStart, uint32_t* clauseEnd, uint32_t* cursor);
// One candidate of the input method's list.
struct OsIMECandidate {
    char text[1024];
};
// The page of the candidate list the input method shows: the number of
// its first candidate, the page size, the total count, the selected
// candidate and up to `capacity` texts. 0 when there is no list for the
// client to draw (here always: the system draws its own).
int OsIMEGetCandidates(uint32_t flags, uint32_t* first, uint32_t* pageSize, uint32_t* total, uint32_t* selected,
                       OsIMECandidate* candidates, uint32_t capacity);
// Places the system's candidate window (window pixels).
void OsIMESetCandidateRect(int x, int y, int width, int height);
// The platform's text events: a composition update (UTF-8 text; the
// selected clause as start and length in characters) and committed text.
void IOsIMETextEditing(const char* utf8, int32_t clauseStart, int32_t clauseLength);
void IOsIMETextInput(const char* utf8);

// ---------------------------------------------------------------------------
// Property contexts and thread-local storage
// ---------------------------------------------------------------------------

using PROPERTY = int32_t;
enum : int32_t { PROPERTY_EVENTCONTEXT = 0, PROPERTIES = 19 };
struct HPROPCONTEXT__;
using HPROPCONTEXT = HPROPCONTEXT__*;

void PropInitialize();
void PropDestroy();
HPROPCONTEXT PropCreateContext();
void PropDeleteContext(HPROPCONTEXT context);
void PropSelectContext(HPROPCONTEXT context);
HPROPCONTEXT PropGetSelectedContext();
void* PropGet(PROPERTY id);
void PropSet(PROPERTY id, void* value);
// The base layer's start and stop steps around property contexts, handles
// and shared strings: global ones once per process, context ones in the
// client context's initialise and destroy handlers.
void BaseInitializeGlobal();
void BaseDestroyGlobal();
void BaseInitializeContext();
void BaseDestroyContext();
// The "HeapUsage" console command: the object heaps' usage report.
void HeapUsageInitialize();
void HeapUsageDestroy();
uint32_t OsTlsAlloc();
void* OsTlsGetValue(uint32_t slot);
void OsTlsSetValue(uint32_t slot, void* value);
void OsTlsFree(uint32_t slot);

// ---------------------------------------------------------------------------
// Console commands and scripts
// ---------------------------------------------------------------------------

using CATEGORY = uint32_t;
enum : uint32_t {
    CATEGORY_DEBUG = 0,
    CATEGORY_GRAPHICS = 1,
    CATEGORY_CONSOLE = 2,
    CATEGORY_COMBAT = 3,
    CATEGORY_GAME = 4,
    CATEGORY_DEFAULT = 5,
    CATEGORY_NET = 6,
    CATEGORY_SOUND = 7,
    NUM_CATEGORIES = 8,
};

using CONSOLECOMMANDHANDLER = int (*)(const char* command, const char* arguments);
// Console output (ConsoleWrite, ConsolePrintf and the output hook) is the
// base library's.

struct CONSOLECOMMAND;

void ConsoleCommandInitialize();
int ConsoleCommandRegister(const char* command, CONSOLECOMMANDHANDLER handler, CATEGORY category, const char* help);
void ConsoleCommandUnregister(const char* command);
int ConsoleCommandExecute(const char* line, int addToHistory);
// The command ConsoleCommandExecute would hand `line` to ("run" for a line
// whose first word is no command; the first word when the default hook
// takes it) and, in `arguments`, what it would get; null when nothing does.
const char* ConsoleCommandTakingLine(const char* line, const char** arguments);
void ConsoleCommandDestroy();
const char* ConsoleCommandHistory(uint32_t stepsBack);
uint32_t ConsoleCommandHistoryDepth();
int ConsoleCommandComplete(const char* prefix, const char** previous, int backwards);
int ConsoleCommand_RunExec(const char* command, const char* arguments);
void ConsolePostClose();

// Scripts that run scripts nest at most this deep, and one script run runs
// at most so many others in all; a script already running is not run again.
constexpr uint32_t CONSOLE_SCRIPT_MAX_DEPTH = 16;
constexpr uint32_t CONSOLE_SCRIPT_MAX_NESTED_RUNS = 256;

// ---------------------------------------------------------------------------
// Console variables and the configuration file
// ---------------------------------------------------------------------------

class CVar;
// Asked before a value is taken; false refuses it.
using CVARHANDLER = bool (*)(CVar* var, const char* oldValue, const char* newValue, void* arg);

enum : uint32_t { CVAR_ARCHIVE = 1, CVAR_LATCHED = 2, CVAR_REGISTERED = 0x80000000u };

class CVar {
public:
    static CVar* Register(const char* name, const char* help, uint32_t flags, const char* value, CVARHANDLER callback,
                          uint32_t category, bool setCommand, void* arg);
    static CVar* Lookup(const char* name);
    static CVar* LookupRegistered(const char* name);
    static int Initialize(const char* filename);
    static void Destroy();

    bool Set(const char* value, bool setValue, bool setReset, bool setDefault);
    bool Update();
    void Default();

    const char* GetName() const { return m_name; }
    const char* GetString() const { return m_stringValue ? m_stringValue : ""; }
    int32_t GetInt() const { return m_intValue; }
    float GetFloat() const { return m_floatValue; }
    uint32_t GetModified() const { return m_modificationCount; }
    uint32_t GetFlags() const { return m_flags; }
    uint32_t GetCategory() const { return m_category; }
    const char* GetDefault() const { return m_defaultValue; }
    const char* GetReset() const { return m_resetValue; }
    const char* GetLatched() const { return m_latchedValue; }

private:
    friend struct CVarImpl;
    friend struct CVarNode;
    CVar() = default;
    ~CVar() = default;

    char m_name[32] = {};
    uint32_t m_category = 0;
    uint32_t m_flags = 0;
    char* m_stringValue = nullptr;
    float m_floatValue = 0.0f;
    int32_t m_intValue = 0;
    uint32_t m_modificationCount = 0;
    char* m_defaultValue = nullptr;
    char* m_resetValue = nullptr;
    char* m_latchedValue = nullptr;
    CVARHANDLER m_callback = nullptr;
    void* m_arg = nullptr;
};

bool CVarSaveFile();

// ---------------------------------------------------------------------------
// Shell strings table and command-line options
// ---------------------------------------------------------------------------

namespace MacClient {
// Fills the strings table from the text of the strings file ("NAME = "value";").
void ParseStrings(const char* text);
void UnloadStrings();
// The value of a name, or the name itself when the table has none.
const char* GetString(const char* name);
}  // namespace MacClient

using CMDOPT = uint32_t;
enum : uint32_t {
    CMD_D3D = 0,
    CMD_DATA_DIR = 1,
    CMD_NO_LAG_FIX = 2,
    CMD_LOADFILE = 3,
    CMD_GAMETYPE = 4,
    CMD_OPENGL = 5,
    CMD_SW_TNL = 6,
    CMD_TIMEDEMO = 7,
    CMD_REZ = 8,
    CMD_DEPTH = 9,
    CMD_DETAIL = 10,
    CMD_SOUND = 11,
    CMD_FULL_SCREEN = 12,
    CMD_22050 = 13,
    CMD_NO_WARNINGS = 14,
    CMD_640X480 = 15,
    CMD_800X600 = 16,
    CMD_1024X768 = 17,
    CMD_1280X960 = 18,
    CMD_1280X1024 = 19,
    CMD_1600X1200 = 20,
    CMD_UPTODATE = 21,
    CMD_16BIT = 22,
    CMD_NO_FIX_LAG = 24,
    CMD_NO_SOUND = 26,
    CMD_D16 = 28,
    CMD_D24 = 29,
    CMD_D32 = 30,
    CMD_WINDOWED = 31,
    CMD_SKIP_TOS = 34,
    CMD_KEEP_SESSION = 35,
    CMD_HW_DETECT = 36,
    CMD_GX_OVERRIDE = 39,
};

// Registers the first option table (called by the shell's global start-up).
void CmdLineRegisterShellOptions();
// Registers the second option table and parses the command line.
int CmdLineProcess();
const char* CmdLineGetString(CMDOPT option);
int CmdLineGetBool(CMDOPT option);

#endif
