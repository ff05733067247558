// System messages: the channel (levels, filter, log file, output callback)
// and its on-screen output.

#include <atomic>
#include <cstdio>
#include <cstring>

#include "screen/SysMsg.h"
#include "screen/GxScreen.h"
#include "textures/Textures.h"

#include "gx/Gx.h"

namespace {

// Indexed by severity, like s_colors below, so both tables need one entry for each SYSMSG_TYPE
// value, in the order of the enum.
const char* const s_typeNames[SYSMSG_NUMTYPES] = {"INFO", "WARNING", "ERROR", "FATAL"};
const uint8_t s_colors[SYSMSG_NUMTYPES][3] = {{255, 255, 255}, {255, 255, 127}, {255, 127, 127}, {127, 255, 255}};

struct Keyword {
    const char* word;
    uint32_t bit;
};
// SysMsgParseFilter turns words into bits with this table and SysMsgFilterStatus turns bits back
// into words, so an entry added here works both ways. No entry may have bit 0, which the parser
// takes for an unknown word.
const Keyword s_keywords[] = {
    {"general", SYSMSG_CAT_GENERAL},     {"world", SYSMSG_CAT_WORLD},   {"ui", SYSMSG_CAT_UI},
    {"animation", SYSMSG_CAT_ANIMATION}, {"models", SYSMSG_CAT_MODELS}, {"objects", SYSMSG_CAT_OBJECTS},
    {"movement", SYSMSG_CAT_MOVEMENT},
};

// ---------------------------------------------------------------------------
// On-screen output state. Output (any thread) fills a slot's text under the
// slot lock; the paint (main thread) turns it into a font string.
// ---------------------------------------------------------------------------

struct OutputDisplayInfo {
    // Clock value taken when the message was recorded; age and fade count from here, not from the
    // first paint.
    uint32_t time;
    char text[256];
    bool pending;  // text waits to become the string (the old one goes then)
    // Output never touches this: it sets pending and leaves the replacement to the paint, since
    // font strings belong to the main thread.
    CGxString* string;
    uint32_t color;
};

// The system messages' state, in one record: the channel (its lock covers
// it and the log file, so messages may come from any thread) and the
// on-screen output.
struct SysMsgState {
    QCritSect lock;
    int enabled = 1;
    SYSMSG_TYPE minLevel = SYSMSG_INFO;
    SYSMSG_TYPE maxLevel = SYSMSG_FATAL;
    uint32_t filter = SYSMSG_CAT_ALL;
    HOSFILE__* log = nullptr;
    SYSMSGCALLBACK callback = nullptr;

    // Output and Paint hold this around the slots, next and newMessage. It is separate from the
    // channel's lock, which SysMsgAdd has already left when it calls Output.
    QCritSect slotLock;
    OutputDisplayInfo slots[ZynSysMessageOutput::kSlots];
    // The slot the next message overwrites, so also where the oldest one lies once all are used.
    // With next at 3, row 0 is slot 3 and row 9 is slot 2.
    uint32_t next = 0;
    CGxStringBatch* batch = nullptr;
    CGxFont* font = nullptr;
    HTEXTFONT__* ownFont = nullptr;  // the cache's font when none was given
    HLAYER layer = nullptr;
    bool initialized = false;
    std::atomic<bool> outputEnabled{false};  // read by Output on any thread
    bool hidden = false;
    bool newMessage = false;
    uint32_t (*clock)() = nullptr;
    // Whether a message can reach anyone (enabled, with a log or a
    // callback); kept under the lock, read without it by SysMsgAdd, so a
    // message nobody would see costs no lock.
    std::atomic<bool> heard{false};
};
// Static storage, so the slots, which have no initializers of their own, start zeroed: no string
// and nothing pending.
SysMsgState s_sysMsg;

// Called under the lock after the enable flag, the log or the callback changed.
void UpdateHeard() {
    s_sysMsg.heard.store(s_sysMsg.enabled && (s_sysMsg.log != nullptr || s_sysMsg.callback != nullptr),
                         std::memory_order_release);
}

// Holds the channel lock for a scope, so the early returns in SysMsgAdd release it too, and a
// getter copies its value before the lock is left.
class Locked {
public:
    Locked() { s_sysMsg.lock.Enter(); }
    ~Locked() { s_sysMsg.lock.Leave(); }
};

// Appends within the buffer's size.
void Append(char* buffer, const char* text, uint32_t size) {
    // The end is found by measuring the text, so the buffer must already hold a terminated string.
    // Text that does not fit is cut.
    uint32_t used = QStrLen(buffer);
    if (used < size) {
        QStrCopy(buffer + used, text, size - used);
    }
}

// Output stamps and Paint ages messages through this one function, so both times come from the
// same clock.
uint32_t Now() { return s_sysMsg.clock ? s_sysMsg.clock() : OsGetAsyncTimeMsPrecise(); }

}  // namespace

/// Enabled, levels 0 to 3, every category.
void SysMsgInitialize() {
    // Resets the levels and the filter, so a call after SysMsgRegisterConsoleVariables would
    // discard what the variables' handlers had set. The log and the callback stay as they are.
    Locked lock;
    s_sysMsg.enabled = 1;
    s_sysMsg.minLevel = SYSMSG_INFO;
    s_sysMsg.maxLevel = SYSMSG_FATAL;
    s_sysMsg.filter = SYSMSG_CAT_ALL;
    UpdateHeard();
}

/// Disabled, the log closed.
void SysMsgShutdown() {
    // This enters the channel lock itself and closes the file after leaving it, so it runs before
    // the lock is taken here.
    SysMsgDisableFileLog();
    Locked lock;
    s_sysMsg.enabled = 0;
    UpdateHeard();
}

/// 1 for valid arguments (whether or not the message passed), else 0.
int SysMsgAdd(const char* text, SYSMSG_TYPE severity, uint32_t categories) {
    QARGCHECK(text, "SysMessage", __LINE__, "msg", 0);
    QARGCHECK(uint32_t(severity) < SYSMSG_NUMTYPES, "SysMessage", __LINE__, "severity < SYSMSG_NUMTYPES", 0);
    // A quick way out only: the flag may change right after this read, so enabled, the log and the
    // callback are looked at again under the lock.
    if (!s_sysMsg.heard.load(std::memory_order_acquire)) {
        return 1;
    }
    SYSMSGCALLBACK callback = nullptr;
    {
        Locked lock;
        // A message needs at least one category bit in common with the filter, so one with
        // categories 0 never passes, and a filter of 0 stops everything. Both level bounds are
        // inclusive.
        if (severity < s_sysMsg.minLevel || severity > s_sysMsg.maxLevel || !(categories & s_sysMsg.filter) ||
            !s_sysMsg.enabled || !*text) {
            return 1;
        }
        // One letter per category bit from bit 0 up, with a dash for a clear bit: categories 0x05
        // gives "G-U----".
        static const char letters[] = "GWUAMOS";
        char field[8];
        for (uint32_t i = 0; i < 7; ++i) {
            field[i] = (categories & (1u << i)) ? letters[i] : '-';
        }
        field[7] = 0;
        // Written under the lock, so lines from different threads do not mix and
        // SysMsgDisableFileLog cannot close the file during the write.
        if (s_sysMsg.log) {
            char line[512];
            int n = std::snprintf(line, sizeof line, "%s|%s|%s\r\n", field, s_typeNames[severity], text);
            // snprintf returns the length the whole line would have had, so the count is limited
            // to the 511 characters the buffer can hold. A negative result, its error return,
            // writes nothing.
            uint32_t bytes = n < 0 ? 0 : std::min<uint32_t>(uint32_t(n), sizeof line - 1);
            uint32_t written = 0;
            OsWriteFile(s_sysMsg.log, line, bytes, &written);
        }
        callback = s_sysMsg.callback;
    }
    // Outside the lock: the callback may add messages of its own.
    if (callback) {
        callback(text, severity);
    }
    return 1;
}

/// The whole sink as one message with its highest severity.
int SysMsgAdd(const CStatus& status, uint32_t categories) {
    if (status.IsEmpty()) {
        return 1;
    }
    // The string is allocated for the caller and has to be released with QFREE below. Without one,
    // the empty text is dropped by SysMsgAdd, which still returns 1.
    char* text = status.GetErrorStrAlloc(STATUS_INFO);
    int result = SysMsgAdd(text ? text : "", SYSMSG_TYPE(status.GetHighestSeverity()), categories);
    if (text) {
        QFREE(text);
    }
    return result;
}

int SysMsgVPrintf(SYSMSG_TYPE severity, uint32_t categories, const char* format, va_list args) {
    QARGCHECK(format, "SysMessage", __LINE__, "format", 0);
    // Longer messages are cut to 255 characters, which is also what a screen slot can hold.
    char text[256];
    std::vsnprintf(text, sizeof text, format, args);
    return SysMsgAdd(text, severity, categories);
}

int SysMsgPrintf(SYSMSG_TYPE severity, uint32_t categories, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The list is passed on and used up by the call, so va_end must follow it and the result is
    // kept until then.
    int result = SysMsgVPrintf(severity, categories, format, args);
    va_end(args);
    return result;
}

int SysMsgPrintf(SYSMSG_TYPE severity, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = SysMsgVPrintf(severity, SYSMSG_CAT_GENERAL, format, args);
    va_end(args);
    return result;
}

void SysMsgEnable(int enable) {
    Locked lock;
    // Gates the whole channel, log included, unlike ZynSysMessageOutput::Disable, which stops only
    // the recording for the screen.
    s_sysMsg.enabled = enable;
    UpdateHeard();
}

/// Sets the minimum level, raising the maximum to it when needed.
void SysMsgSetMinDisplayLevel(SYSMSG_TYPE severity) {
    QASSERT(uint32_t(severity) < SYSMSG_NUMTYPES);
    if (uint32_t(severity) >= SYSMSG_NUMTYPES) {
        return;
    }
    Locked lock;
    s_sysMsg.minLevel = severity;
    // Keeps minimum <= maximum, without which no severity could pass. With both at 1, a new
    // minimum of 3 moves the maximum to 3 as well.
    if (s_sysMsg.maxLevel < severity) {
        s_sysMsg.maxLevel = severity;
    }
}

SYSMSG_TYPE SysMsgGetMinDisplayLevel() {
    Locked lock;
    return s_sysMsg.minLevel;
}

/// Sets the maximum level, lowering the minimum to it when needed.
void SysMsgSetMaxDisplayLevel(SYSMSG_TYPE severity) {
    QASSERT(uint32_t(severity) < SYSMSG_NUMTYPES);
    if (uint32_t(severity) >= SYSMSG_NUMTYPES) {
        return;
    }
    Locked lock;
    s_sysMsg.maxLevel = severity;
    if (s_sysMsg.minLevel > severity) {
        s_sysMsg.minLevel = severity;
    }
}

SYSMSG_TYPE SysMsgGetMaxDisplayLevel() {
    Locked lock;
    return s_sysMsg.maxLevel;
}

void SysMsgSetFilter(uint32_t mask) {
    Locked lock;
    s_sysMsg.filter = mask;
}

uint32_t SysMsgGetFilter() {
    Locked lock;
    return s_sysMsg.filter;
}

void SysMsgSetCallback(SYSMSGCALLBACK callback) {
    Locked lock;
    // There is one callback at a time: setting another replaces it, and null removes it.
    s_sysMsg.callback = callback;
    UpdateHeard();
}

void SysMsgGetSeverityColor(SYSMSG_TYPE severity, float* red, float* green, float* blue) {
    // A severity out of range gets the colour of SYSMSG_INFO instead of reading past the table.
    uint32_t i = uint32_t(severity) < SYSMSG_NUMTYPES ? uint32_t(severity) : 0;
    *red = float(s_colors[i][0]) / 255.0f;
    *green = float(s_colors[i][1]) / 255.0f;
    *blue = float(s_colors[i][2]) / 255.0f;
}

/// Opens the first free "SysMsgLog%03d.txt" of the folder (made when missing).
void SysMsgEnableFileLog(const char* folder) {
    QARGCHECK(folder, "SysMessage", __LINE__, "folder", );
    char path[260];
    QStrCopy(path, folder, sizeof path);
    if (!OsDirectoryExists(path)) {
        OsCreateDirectory(path, 1);
    }
    // The folder is checked again instead of relying on the create call's result. On failure the
    // function leaves before a log that is already open gets closed.
    if (!OsDirectoryExists(path)) {
        SysMsgPrintf(SYSMSG_ERROR, SYSMSG_CAT_GENERAL, "Error cannot create directory %s", path);
        return;
    }
    // Done before the new file is opened, so the handle stored below never replaces one that is
    // still open.
    SysMsgDisableFileLog();
    for (uint32_t n = 0; n < 1000; ++n) {
        char name[OS_PATH_CHARS];
        std::snprintf(name, sizeof name, "%sSysMsgLog%03u.txt", path, n);
        // With SysMsgLog000.txt and SysMsgLog001.txt present, the log becomes SysMsgLog002.txt.
        // When all 1000 names are taken the loop ends and no log is open.
        if (OsFileExists(name)) {
            continue;
        }
        // OS_CREATE_NEW refuses a file that has appeared since the check above, so an existing log
        // is not overwritten. Only this one name is tried: if opening fails, there is no log.
        HOSFILE__* file =
            OsCreateFile(name, OS_GENERIC_WRITE, OS_FILE_SHARE_READ, OS_CREATE_NEW, OS_FILE_ATTRIBUTE_NORMAL, 0);
        if (file) {
            Locked lock;
            s_sysMsg.log = file;
            UpdateHeard();
        }
        return;
    }
}

void SysMsgDisableFileLog() {
    HOSFILE__* file;
    {
        Locked lock;
        // The handle is taken out under the lock and closed after it. Since SysMsgAdd writes under
        // the same lock, no write can still be using the file by then.
        file = s_sysMsg.log;
        s_sysMsg.log = nullptr;
        UpdateHeard();
    }
    if (file) {
        OsCloseFile(file);
    }
}

/// Words split at blanks and quotes; "except" turns the following words
/// into removals.
bool SysMsgParseFilter(const char* value, uint32_t* mask, char* unknown, uint32_t unknownSize) {
    QASSERT(value && mask);
    uint32_t result = 0;
    bool except = false;
    const char* p = value;
    for (;;) {
        // The test for the end of the text must come first: strchr also finds the terminating
        // zero, so without it the loop would run past the string.
        while (*p && std::strchr(" \t\r\n\"", *p)) {
            ++p;
        }
        if (!*p) {
            break;
        }
        char word[64];
        uint32_t n = 0;
        while (*p && !std::strchr(" \t\r\n\"", *p)) {
            // Only the first 63 characters are kept, but p still moves over the whole word, so the
            // rest is not read as another word.
            if (n < sizeof word - 1) {
                word[n++] = *p;
            }
            ++p;
        }
        word[n] = 0;
        uint32_t bits = 0;
        if (!QStrCmpI(word, "all")) {
            bits = SYSMSG_CAT_ALL;
        } else if (!QStrCmpI(word, "except")) {
            except = true;
            continue;
        } else {
            for (const Keyword& k : s_keywords) {
                if (!QStrCmpI(word, k.word)) {
                    bits = k.bit;
                }
            }
        }
        if (!bits) {
            if (unknown && unknownSize) {
                QStrCopy(unknown, word, unknownSize);
            }
            return false;
        }
        // "world ui" gives 0x06, and "all except objects" gives 0xFFFFFFFF without 0x20, which is
        // 0xFFFFFFDF. "except" stays in force to the end, so "all except ui world" removes both.
        // An empty value gives 0.
        result = except ? (result & ~bits) : (result | bits);
    }
    *mask = result;
    return true;
}

void SysMsgFilterStatus(uint32_t mask, char* buffer, uint32_t size) {
    if (mask == SYSMSG_CAT_ALL) {
        QStrCopy(buffer, "Now filtering: all messages", size);
        return;
    }
    // Copied rather than appended, as this gives Append a terminated text to measure. A mask with
    // no keyword's bit leaves just this heading.
    QStrCopy(buffer, "Now filtering: ", size);
    for (const Keyword& k : s_keywords) {
        if (mask & k.bit) {
            Append(buffer, k.word, size);
            Append(buffer, " ", size);
        }
    }
}

void SysMsgLevelStatus(SYSMSG_TYPE minimum, SYSMSG_TYPE maximum, char* buffer, uint32_t size) {
    static const char* const names[] = {"informational messages", "warnings", "errors", "fatal errors"};
    static const char* const through[] = {"", " through warnings", " through errors", " through fatal errors"};
    if (minimum == SYSMSG_INFO && maximum == SYSMSG_FATAL) {
        QStrCopy(buffer, "Displaying all system messages", size);
        return;
    }
    // Checked before the values index the name tables; a level out of range gives an empty text.
    if (uint32_t(minimum) >= SYSMSG_NUMTYPES || uint32_t(maximum) >= SYSMSG_NUMTYPES) {
        QStrCopy(buffer, "", size);
        return;
    }
    QStrCopy(buffer, "Displaying ", size);
    if (minimum == maximum) {
        Append(buffer, "only ", size);
    }
    // Levels 1 and 3 read "Displaying warnings through fatal errors", and 2 and 2 read "Displaying
    // only errors".
    Append(buffer, names[minimum], size);
    if (minimum != maximum) {
        Append(buffer, through[maximum], size);
    }
}

// ---------------------------------------------------------------------------
// On-screen output
// ---------------------------------------------------------------------------

/// Builds the batch, the font and the layer; 1 when the output is ready.
int ZynSysMessageOutput::Initialize(CGxFont* font) {
    if (s_sysMsg.initialized) {
        return 1;
    }
    // Starts disabled: messages are ignored by Output until Enable is called after this.
    s_sysMsg.outputEnabled = false;
    s_sysMsg.hidden = false;
    s_sysMsg.newMessage = false;
    s_sysMsg.batch = GxuFontCreateBatch();
    s_sysMsg.font = font;
    s_sysMsg.ownFont = nullptr;
    if (!s_sysMsg.font) {
        // Only a font opened here goes into ownFont, and that is the one Shutdown closes; a font
        // passed in stays the caller's.
        s_sysMsg.ownFont = FontCacheGenerateFont("Fonts\\DejaVuSans.ttf", 0, kLineHeight);
        s_sysMsg.font = s_sysMsg.ownFont ? FontCacheGetFontPtr(s_sysMsg.ownFont) : nullptr;
    }
    if (s_sysMsg.font) {
        RECTF rect = {0.0f, 0.0f, 1.0f, 1.0f};
        ScrnLayerCreate(&rect, 10.0f, 7, nullptr, Paint, &s_sysMsg.layer);
    }
    if (!s_sysMsg.font || !s_sysMsg.layer) {
        // Also used to undo a partial setup, so Shutdown has to cope with a missing font or layer.
        Shutdown();
        return 0;
    }
    // Installed last, when the font, the batch and the layer exist.
    SysMsgSetCallback(Output);
    s_sysMsg.initialized = true;
    return 1;
}

/// Removes the callback and frees the strings, the batch, the font and the layer.
void ZynSysMessageOutput::Shutdown() {
    SysMsgSetCallback(nullptr);
    for (OutputDisplayInfo& slot : s_sysMsg.slots) {
        // The strings go before the batch and the font they were made with.
        GxuFontDestroyString(slot.string);
        slot = OutputDisplayInfo();
    }
    s_sysMsg.next = 0;
    if (s_sysMsg.batch) {
        GxuFontDestroyBatch(s_sysMsg.batch);
        s_sysMsg.batch = nullptr;
    }
    FontCacheClose(s_sysMsg.ownFont);
    s_sysMsg.font = nullptr;
    s_sysMsg.ownFont = nullptr;
    if (s_sysMsg.layer) {
        ScrnLayerDestroy(s_sysMsg.layer);
    }
    s_sysMsg.layer = nullptr;
    s_sysMsg.initialized = false;
    s_sysMsg.outputEnabled = false;
    s_sysMsg.hidden = false;
    s_sysMsg.newMessage = false;
}

// Has no effect before Initialize has succeeded, and Initialize clears the flag, so it must be
// called afterwards.
void ZynSysMessageOutput::Enable() {
    if (s_sysMsg.initialized && s_sysMsg.layer) {
        s_sysMsg.outputEnabled = true;
    }
}

// Stops new messages from being recorded; those already in the slots are still painted and fade
// out.
void ZynSysMessageOutput::Disable() { s_sysMsg.outputEnabled = false; }

void ZynSysMessageOutput::Show() { s_sysMsg.hidden = false; }

// Stops the painting while messages are still recorded. Their age runs on, so after Show only
// those no older than 13 seconds appear.
void ZynSysMessageOutput::Hide() { s_sysMsg.hidden = true; }

/// Records a message in the next slot (any thread).
void ZynSysMessageOutput::Output(const char* text, SYSMSG_TYPE severity) {
    if (!s_sysMsg.outputEnabled || !text) {
        return;
    }
    float r, g, b;
    SysMsgGetSeverityColor(severity, &r, &g, &b);
    // Packed with full alpha in the top byte, then red, green and blue.
    uint32_t color = 0xFF000000u | uint32_t(r * 255.0f) << 16 | uint32_t(g * 255.0f) << 8 | uint32_t(b * 255.0f);
    s_sysMsg.slotLock.Enter();
    OutputDisplayInfo& slot = s_sysMsg.slots[s_sysMsg.next];
    slot.time = Now();
    QStrCopy(slot.text, text, sizeof slot.text);
    // Tells the paint to replace the slot's string. If more than ten messages arrive between two
    // paints, the oldest are overwritten without being shown.
    slot.pending = true;
    slot.color = color;
    s_sysMsg.next = (s_sysMsg.next + 1) % kSlots;
    s_sysMsg.newMessage = true;
    s_sysMsg.slotLock.Leave();
}

/// Builds, fades, places and draws the ten rows (main thread).
void ZynSysMessageOutput::Paint(void*, const RECTF*, const RECTF* visible, float) {
    if (s_sysMsg.hidden || !s_sysMsg.font || !s_sysMsg.batch) {
        return;
    }
    uint32_t now = Now();
    s_sysMsg.slotLock.Enter();
    bool moved = s_sysMsg.newMessage;
    for (uint32_t row = 0; row < kSlots; ++row) {
        OutputDisplayInfo& slot = s_sysMsg.slots[(s_sysMsg.next + row) % kSlots];
        // Row 0 lies 12 steps of 0.025 below the top edge and row 9 lies 21 steps below: 0.7 and
        // 0.475 when no visible rectangle is given.
        C3Vector position(visible ? visible->minX : 0.0f, (visible ? visible->maxY : 1.0f) - 0.025f * float(row + 12),
                          0.0f);
        bool created = false;
        if (slot.pending) {
            GxuFontDestroyString(slot.string);
            if (slot.text[0]) {
                GxuFontCreateString(s_sysMsg.font, slot.text, kLineHeight, position, 1.0f, kLineHeight, 0.0f,
                                    slot.string, GxVJ_Middle, GxHJ_Left, 0xF44, CImVector(slot.color), -0.45f);
                created = slot.string != nullptr;
            }
            slot.pending = false;
            slot.text[0] = 0;
        }
        if (!slot.string) {
            continue;
        }
        uint32_t age = now - slot.time;
        // Comes before the fade, so that 13000 - age below cannot go under zero.
        if (age > 13000) {
            GxuFontDestroyString(slot.string);
            continue;
        }
        if (age > 10000) {
            CImVector faded(slot.color);
            // Alpha falls from 249 at 10001 ms through 125 at 11500 ms to 0 at 13000 ms, so it
            // always fits a byte.
            faded.a(uint8_t((13000 - age) / 12));
            GxuFontSetStringColor(slot.string, faded);
        }
        // Each new message advances next and so shifts the older ones by a row. A string created
        // in this pass was already built at its new position.
        if (moved && !created) {
            GxuFontSetStringPosition(slot.string, position);
        }
        GxuFontAddToBatch(s_sysMsg.batch, slot.string);
    }
    // Cleared before the lock is left, so a message recorded after this paint sets it again and
    // its shift is not lost.
    s_sysMsg.newMessage = false;
    s_sysMsg.slotLock.Leave();
    GxuFontRenderBatch(s_sysMsg.batch);
    // Paint adds the live strings anew each time, so none may stay in the batch: the next paint
    // may destroy it.
    GxuFontClearBatch(s_sysMsg.batch);
}

CGxString* ZynSysMessageOutput::RowString(uint32_t row) {
    if (row >= kSlots) {
        return nullptr;
    }
    // The same row mapping as in Paint; a slot whose string is not built yet gives null.
    return s_sysMsg.slots[(s_sysMsg.next + row) % kSlots].string;
}

void ZynSysMessageOutput::SetClock(uint32_t (*clock)()) { s_sysMsg.clock = clock; }

// ---------------------------------------------------------------------------
// Console variables
// ---------------------------------------------------------------------------

namespace {

// Switches the recording for the screen and the channel as a whole. ShowErrorsHandler writes the
// same channel flag, so whichever variable was set last decides it.
bool ErrorsHandler(CVar*, const char*, const char* value, void*) {
    int on = QStrToInt(value);
    if (on) {
        ZynSysMessageOutput::Enable();
        ConsoleWrite("Error display enabled", DEFAULT_COLOR);
    } else {
        ZynSysMessageOutput::Disable();
        ConsoleWrite("Error display disabled", DEFAULT_COLOR);
    }
    SysMsgEnable(on);
    return true;
}

bool ShowErrorsHandler(CVar*, const char*, const char* value, void*) {
    int on = QStrToInt(value);
    if (on) {
        ZynSysMessageOutput::Show();
        ConsoleWrite("Error display shown", DEFAULT_COLOR);
    } else {
        ZynSysMessageOutput::Hide();
        ConsoleWrite("Error display hidden", DEFAULT_COLOR);
    }
    SysMsgEnable(on);
    return true;
}

void WriteLevelStatus() {
    char text[128];
    SysMsgLevelStatus(SysMsgGetMinDisplayLevel(), SysMsgGetMaxDisplayLevel(), text, sizeof text);
    ConsoleWrite(text, DEFAULT_COLOR);
}

bool LevelValue(const char* value, int32_t& level) {
    level = QStrToInt(value);
    // Refuses values outside 0 to 3 before they are cast to SYSMSG_TYPE. The handlers pass the
    // false on, and the variable keeps its old value.
    if (level < 0 || level >= SYSMSG_NUMTYPES) {
        char text[96];
        QStrPrintf(text, sizeof text, "%i is not valid, valid values are 0 - %i", level, SYSMSG_NUMTYPES - 1);
        ConsoleWrite(text, DEFAULT_COLOR);
        return false;
    }
    return true;
}

bool LevelMinHandler(CVar*, const char*, const char* value, void*) {
    int32_t level;
    if (!LevelValue(value, level)) {
        return false;
    }
    SysMsgSetMinDisplayLevel(SYSMSG_TYPE(level));
    // The levels are read back for the status because the setter may have moved the other one too.
    WriteLevelStatus();
    return true;
}

bool LevelMaxHandler(CVar*, const char*, const char* value, void*) {
    int32_t level;
    if (!LevelValue(value, level)) {
        return false;
    }
    SysMsgSetMaxDisplayLevel(SYSMSG_TYPE(level));
    WriteLevelStatus();
    return true;
}

bool FilterHandler(CVar*, const char*, const char* value, void*) {
    uint32_t mask = 0;
    char unknown[64] = {};
    // A null value counts as an empty one, which parses to mask 0 and so filters out every
    // message.
    if (!SysMsgParseFilter(value ? value : "", &mask, unknown, sizeof unknown)) {
        char text[96];
        QStrPrintf(text, sizeof text, "Unknown filter %s", unknown);
        ConsoleWrite(text, DEFAULT_COLOR);
        ConsoleWrite("Filters: general world ui animation models objects all", DEFAULT_COLOR);
        ConsoleWrite("         use \"except\" to invert mask", DEFAULT_COLOR);
        ConsoleWrite("         i.e.: all except objects", DEFAULT_COLOR);
        return false;
    }
    SysMsgSetFilter(mask);
    char text[160];
    SysMsgFilterStatus(mask, text, sizeof text);
    ConsoleWrite(text, DEFAULT_COLOR);
    return true;
}

}  // namespace

/// Opens the log in "<data or install folder>Logs\" for a nonzero value, else closes it.
bool SysMsgErrorFileLogHandler(CVar*, const char*, const char* value, void*) {
    if (!QStrToInt(value)) {
        SysMsgDisableFileLog();
        return true;
    }
    char folder[260] = {};
    // The install folder is used both when the option is missing and when it is empty.
    if (!QCmdGetString(CMD_DATA_DIR, folder, sizeof folder) || !folder[0]) {
        OsGetExePath(folder, sizeof folder);
    }
    uint32_t n = QStrLen(folder);
    // SysMsgEnableFileLog puts the file name straight after the folder, so the separators matter:
    // "D:\Game" becomes "D:\Game\Logs\".
    if (n && folder[n - 1] != '\\' && folder[n - 1] != '/') {
        Append(folder, "\\", sizeof folder);
    }
    Append(folder, "Logs\\", sizeof folder);
    SysMsgEnableFileLog(folder);
    return true;
}

void SysMsgRegisterConsoleVariables() {
    CVar::Register("Errors", nullptr, 0, "0", ErrorsHandler, CATEGORY_DEBUG, false, nullptr);
    // Registered after "Errors", whose default "0" turns the channel off; this default "1" turns
    // it on again, while recording for the screen stays off.
    CVar::Register("ShowErrors", nullptr, 0, "1", ShowErrorsHandler, CATEGORY_DEBUG, false, nullptr);
    CVar::Register("ErrorLevelMin", nullptr, 0, "1", LevelMinHandler, CATEGORY_DEBUG, false, nullptr);
    // The later handler wins a conflict: a stored minimum of 3 first raises the maximum to 3, then
    // a stored maximum of 1 brings both down to 1. With the defaults, SYSMSG_INFO messages are
    // dropped.
    CVar::Register("ErrorLevelMax", nullptr, 0, "3", LevelMaxHandler, CATEGORY_DEBUG, false, nullptr);
    CVar::Register("ErrorFilter", nullptr, 0, "all", FilterHandler, CATEGORY_DEBUG, false, nullptr);
}
