// The console screen: line buffer, input line editing, history and
// completion, selection and clipboard, sliding and resizing, painting, and
// the console's own commands.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <list>
#include <thread>
#include <utility>
#include <vector>

#include "screen/ConsoleScreen.h"
#include "screen/GxScreen.h"
#include "textures/Textures.h"

#include "gx/Gx.h"

namespace {

// Each value holds alpha, red, green and blue from the high byte down, the packing the color
// commands use. The position in the table is the COLOR_T index, so both must keep the same order.
const uint32_t s_defaultColors[NUM_COLORTYPES] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFF808080, 0xFFFF0000, 0xFFFFFF00,
                                                  0xFFFFFFFF, 0xFFFFFFFF, 0x80FFFFFF, 0xC0000000};

// The console screen's state, in one record.
struct ConsoleScreenState {
    // Whether the console is open or should be. Toggling it moves nothing by itself; OnIdle slides
    // the band to match.
    bool visible = false;
    KEY hotKey = KEY_TILDE;
    // The band in window fractions, with y growing upwards. maxY stays at the top of the window
    // while minY is the moving lower edge, so minY of 1.0 means the band is fully shut.
    RECTF rect = {0.0f, 0.0f, 1.0f, 1.0f};
    float fontHeight = 0.02f;
    float lines = 10.0f;
    // How much of the window the open band covers. At rest its lower edge is at 1.0 - height, here
    // 0.8.
    float height = 0.02f * 10.0f;
    char fontPath[260] = {};
    HTEXTFONT__* fontHandle = nullptr;  // one reference of the font cache
    CGxFont* font = nullptr;            // the handle's font
    uint32_t stringFlags = 8;
    float spacing = 0.0f;
    float pixelWidth = 1.0f;
    float pixelHeight = 1.0f;
    std::list<CONSOLELINE*> list;  // newest first
    // The line painting starts from, going on to older ones. It must be null or a line still in
    // the list, so DeleteLine moves it when that line goes.
    CONSOLELINE* scroll = nullptr;
    // Position in the command history shown on the input line; -1 when no entry is being browsed.
    int32_t historyIndex = -1;
    // Set between the first Tab and the next key that ends completion. While it is set, further
    // Tabs step through matches of the saved prefix.
    bool completing = false;
    const char* previousMatch = nullptr;
    char prefix[256] = {};
    // 0 without a selection, 1 while the mouse drags it, 2 once the button is released.
    uint32_t selectionState = 0;
    float selection[4] = {0.0f, 0.0f, 1.0f, 1.0f};  // x0, y0, x1, y1
    // A copy of the pressed line's text, cut to 127 characters, so a selection outlives the line
    // it came from.
    char selectionText[128] = {};
    // First character of the selection in selectionText; selectionEnd is one past the last.
    uint32_t selectionStart = 0;
    uint32_t selectionEnd = 0;
    float anchorX = 0.0f;
    float currentX = 0.0f;
    bool resizing = false;
    // Runs of repeatCommand still due. OnIdle takes one per idle event.
    uint32_t repeatCount = 0;
    char repeatCommand[32] = {};
    CImVector colors[NUM_COLORTYPES];
    bool colorsSet = false;
    HLAYER backgroundLayer = nullptr;
    HLAYER textLayer = nullptr;
    // The white texture the band, the highlight and the caret are drawn
    // with, in the state of the console's text (made at the first quad).
    CGxTex* quadTexture = nullptr;
    uint32_t quadTextureFlags = 0;  // the font flags it was made for
    std::atomic<bool> started{false};  // read by writers on any thread
    // Set before started becomes true, so a thread that sees started also sees the right id here.
    std::thread::id mainThread;
    // Lines written on other threads, waiting for the main thread.
    QCritSect lock;
    // The strings are owned copies, freed by the flush or by ConsoleScreenDestroy. The lock guards
    // this vector alone; the line list belongs to the main thread.
    std::vector<std::pair<char*, COLOR_T>> queue;
};
ConsoleScreenState s_console;

void DefaultColors() {
    for (uint32_t i = 0; i < NUM_COLORTYPES; ++i) {
        s_console.colors[i] = CImVector(s_defaultColors[i]);
    }
    s_console.colorsSet = true;
}

bool OnMainThread() { return std::this_thread::get_id() == s_console.mainThread; }

// The handlers ignore other keys and the mouse while the console key is down, so the character
// that key produces is not typed into the input line.
bool HotKeyHeld() { return EventIsKeyDown(s_console.hotKey) != 0; }

// (Re)builds a line's font string from its text.
void MakeFontString(CONSOLELINE* line) {
    // The old string goes first, even when there is no font or text to build a new one from.
    GxuFontDestroyString(line->fontPointer);
    if (!s_console.font || !line->text || !line->text[0]) {
        return;
    }
    // The string takes its font, height, flags, spacing and color at this moment. A later change
    // to any of these needs a rebuild, or a recolor for the color alone. A color index out of
    // range falls back to entry 0.
    GxuFontCreateString(s_console.font, line->text, s_console.fontHeight, C3Vector(0.0f, 0.0f, 0.0f), 1.0f,
                        s_console.fontHeight, 0.0f, line->fontPointer, GxVJ_Middle, GxHJ_Left, s_console.stringFlags,
                        s_console.colors[line->color < NUM_COLORTYPES ? line->color : 0], s_console.spacing);
}

void DeleteLine(std::list<CONSOLELINE*>::iterator it) {
    CONSOLELINE* line = *it;
    // Scroll moves to the next newer line, or to null when the newest line itself is deleted. This
    // must come before the erase, while the iterator and its neighbour are still valid.
    if (s_console.scroll == line) {
        s_console.scroll = it == s_console.list.begin() ? nullptr : *std::prev(it);
    }
    s_console.list.erase(it);
    GxuFontDestroyString(line->fontPointer);
    if (line->text) {
        QFREE(line->text);
    }
    QFREE(line);
}

void Trim() {
    // Lines go from the old end, so the input line at the head is the last that could be dropped.
    while (s_console.list.size() > CONSOLE_MAX_LINES) {
        DeleteLine(std::prev(s_console.list.end()));
    }
}

// A nonzero caret is what marks an input line. Editing keeps the caret at or after the prompt, so
// it stays nonzero until Enter sets it to 0 and turns the line into ordinary output.
bool HeadIsInput() { return !s_console.list.empty() && s_console.list.front()->caret != 0; }

void AddOutputLine(const char* text, COLOR_T color) {
    auto* line = static_cast<CONSOLELINE*>(QALLOCZERO(sizeof(CONSOLELINE)));
    uint32_t n = QStrLen(text);
    // For output lines the length counts the terminator, so "abc" gives 4. The input line's length
    // leaves it out, and the editing code relies on that.
    line->length = line->capacity = n + 1;
    line->text = static_cast<char*>(QALLOC(n + 1));
    std::memcpy(line->text, text, n + 1);
    line->color = color;
    MakeFontString(line);
    // Output goes in behind the input line, which has to remain the head of the list. Scroll is
    // left alone, so a view scrolled back to older lines does not jump when text arrives.
    if (HeadIsInput()) {
        s_console.list.insert(std::next(s_console.list.begin()), line);
    } else {
        s_console.list.push_front(line);
    }
    Trim();
}

// Grows the input line to hold `extra` more bytes (with the terminator).
void Grow(CONSOLELINE* line, uint32_t extra) {
    uint32_t capacity = line->capacity;
    // The comparison leaves room for the terminator. A new line has length 2 and capacity 16: 13
    // more characters give 15 and fit, while 14 give 16 and raise the capacity to 32.
    while (line->length + extra >= capacity) {
        capacity += 16;
    }
    if (capacity != line->capacity) {
        char* text = static_cast<char*>(QALLOCZERO(capacity));
        // Copies the text with its terminator. The old buffer is freed after this, so pointers
        // into line->text from before the call are stale.
        std::memcpy(text, line->text, line->length + 1);
        QFREE(line->text);
        line->text = text;
        line->capacity = capacity;
    }
}

// Replaces the typed text (after the prompt).
void SetTypedText(CONSOLELINE* line, const char* text) {
    // The line is cut back to its prompt before growing, so the new size depends on the new text
    // alone. The text passed in must therefore not point into this line. Null counts as empty, and
    // the caret ends up behind the last character.
    line->caret = line->length = line->inputStart;
    line->text[line->inputStart] = 0;
    uint32_t n = QStrLen(text ? text : "");
    Grow(line, n);
    std::memcpy(line->text + line->inputStart, text ? text : "", n + 1);
    line->caret = line->length = line->inputStart + n;
}

void ClearSelection() {
    s_console.selectionState = 0;
    s_console.selection[0] = s_console.selection[1] = s_console.selection[2] = s_console.selection[3] = 0.0f;
}

void SetLayerRects() {
    // Each layer is handed the rectangle when it is created and again here, so this has to follow
    // a change of rect.
    if (s_console.backgroundLayer) {
        ScrnLayerSetRect(s_console.backgroundLayer, &s_console.rect);
    }
    if (s_console.textLayer) {
        ScrnLayerSetRect(s_console.textLayer, &s_console.rect);
    }
}

// Gives end() for null or for a line that is not in the list; callers check for it before using
// the result.
std::list<CONSOLELINE*>::iterator Find(const CONSOLELINE* line) {
    return std::find(s_console.list.begin(), s_console.list.end(), line);
}

// The horizontal extent of the selection from the anchor and current x.
void SelectionExtent() {
    QASSERT(s_console.font);
    if (!s_console.font) {
        return;
    }
    // Ordering the two positions lets the drag go either way. An anchor of 0.6 with the mouse at
    // 0.2 gives lo 0.2 and hi 0.6.
    float lo = std::max(std::min(s_console.anchorX, s_console.currentX), 0.0f);
    float hi = std::min(std::max(s_console.anchorX, s_console.currentX), 1.0f);
    uint32_t length = QStrLen(s_console.selectionText);
    float x0 = 0.0f, x1 = 0.0f;
    uint32_t start = GxuFontGetMaxCharsWithinWidth(s_console.font, s_console.selectionText, s_console.fontHeight, lo,
                                                   length, &x0, s_console.spacing, s_console.stringFlags);
    // The number of characters left of lo is stepped back by one, so the range also takes in the
    // last of them: with 4 fitting, start becomes 3, the fourth character. Zero stays zero, since
    // the count is unsigned.
    if (start) {
        --start;
    }
    // A left end this close to the window's edge snaps to it.
    if (x0 < 0.015f) {
        x0 = 0.0f;
    }
    uint32_t end = GxuFontGetMaxCharsWithinWidth(s_console.font, s_console.selectionText, s_console.fontHeight, hi,
                                                 length, &x1, s_console.spacing, s_console.stringFlags);
    s_console.selectionStart = std::min(start, length);
    s_console.selectionEnd = std::min(end, length);
    s_console.selection[0] = x0;
    s_console.selection[2] = x1;
}

// A new reference to the cached font of the path at the console's height.
HTEXTFONT__* OpenFont(const char* path) {
    // The font library is started on first need. The height comes from s_console.fontHeight, so
    // callers that change the height must do so before opening the font.
    if (!g_FTLibrary && !GxuFontInitialize()) {
        return nullptr;
    }
    return FontCacheGenerateFont(path, 0, s_console.fontHeight);
}

// Takes the reference of a font handle as the console's font.
void UseFont(HTEXTFONT__* handle) {
    // Does not release a handle already held; CloseFont comes first when there is one. Null clears
    // both the handle and the font.
    s_console.fontHandle = handle;
    s_console.font = handle ? FontCacheGetFontPtr(handle) : nullptr;
}

void CloseFont() {
    // The lines' strings go with the font; RegenerateFontStrings makes new ones.
    for (CONSOLELINE* line : s_console.list) {
        // The strings are destroyed while their font is still open.
        GxuFontDestroyString(line->fontPointer);
    }
    FontCacheClose(s_console.fontHandle);
    UseFont(nullptr);
}

// The white texture of the console's quads for the current font, made when
// first asked for (null when it cannot be made).
CGxTex* QuadTexture() {
    uint32_t flags = GxuFontGetFontFlags(s_console.font);
    // The texture depends on the font's flags, so a font with other flags needs a new one. If
    // making it fails, the pointer stays null and the next quad tries again.
    if (s_console.quadTexture && s_console.quadTextureFlags != flags) {
        GxTexDestroy(s_console.quadTexture);
        s_console.quadTexture = nullptr;
    }
    if (!s_console.quadTexture) {
        s_console.quadTexture = GxuFontCreateWhitePage(flags);
        s_console.quadTextureFlags = flags;
    }
    return s_console.quadTexture;
}

// One quad in window fractions (the layers' projection), one colour. It
// samples a white texel of a texture made as the console font's glyph pages
// are, so that it draws in the state of the console's text and the driver
// builds no program for untextured quads (without that texture it draws
// untextured, which looks the same).
void DrawQuad(float x0, float y0, float x1, float y1, CImVector color, bool allStates) {
    if (!g_theGxDevicePtr) {
        return;
    }
    // The push and the pop at the end bracket the state changes, so nothing set for the quad leaks
    // into what is drawn next.
    GxRsPush();
    GxRsSet(GxRs_Lighting, int32_t(0));
    if (allStates) {
        GxRsSet(GxRs_Fogging, int32_t(0));
        GxRsSet(GxRs_DepthTest, int32_t(0));
        GxRsSet(GxRs_DepthWrite, int32_t(0));
        GxRsSet(GxRs_Culling, int32_t(0));
        GxRsSet(EGxRenderState(0), 0.0f);
    }
    GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Alpha));
    GxRsSet(GxRs_Texture0, static_cast<void*>(QuadTexture()));
    GxRsSet(GxRs_TexBlend0, int32_t(GxTexBlend_Modulate));
    // Corners in strip order: lower left, lower right, upper left, upper right. The two triangles
    // share the middle pair.
    C3Vector v[4] = {C3Vector(x0, y0, 0.0f), C3Vector(x1, y0, 0.0f), C3Vector(x0, y1, 0.0f), C3Vector(x1, y1, 0.0f)};
    // All four corners sample the same point of the texture, which gives the quad one flat color.
    static const C2Vector texCoords[4] = {};
    static const uint16_t indices[4] = {0, 1, 2, 3};
    // The color is passed with a stride of 0, so the four vertices share the single value.
    GxPrimLockVertexPtrs(4, v, sizeof(C3Vector), nullptr, 0, &color, 0, nullptr, 0, texCoords, sizeof(C2Vector),
                         nullptr, 0);
    GxPrimDrawElements(GxPrim_TriangleStrip, 4, indices);
    GxPrimUnlockVertexPtrs();
    GxRsPop();
}

// ---------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------

void WriteError(const char* text) { ConsoleWrite(text, ERROR_COLOR); }

void RangeError() {
    WriteError("One or more colors are not in the 0 to 255 range or missing.");
    WriteError("Make sure to specify the red, green and blue colors.");
}

bool InByteRange(int v) { return v >= 0 && v <= 255; }

int ConsoleCommand_FontColor(const char* command, const char* arguments) {
    char word[72] = {};
    int r = -1, g = -1, b = -1;
    // The width of 71 leaves room for the terminator in word. Fewer than four converted fields
    // means a missing or malformed argument, answered with an error and the command's help.
    if (std::sscanf(arguments ? arguments : "", "%71s %d %d %d", word, &r, &g, &b) < 4) {
        WriteError("Invalid number of parameters");
        ConsoleCommandWriteHelp(command);
        return 0;
    }
    static const struct {
        const char* name;
        COLOR_T index;
    } classes[] = {
        {"input", INPUT_COLOR},     {"default", DEFAULT_COLOR}, {"echo", ECHO_COLOR},     {"error", ERROR_COLOR},
        {"warning", WARNING_COLOR}, {"admin", ADMIN_COLOR},     {"global", GLOBAL_COLOR},
    };
    // NUM_COLORTYPES stands for "no class found", as it is one past the last valid index.
    COLOR_T index = NUM_COLORTYPES;
    for (const auto& c : classes) {
        if (!QStrCmpI(word, c.name)) {
            index = c.index;
        }
    }
    if (index == NUM_COLORTYPES) {
        WriteError("Unknown color class. Choose 'input','echo','warning','admin',or 'global' as the first parameter");
        return 0;
    }
    if (!InByteRange(r) || !InByteRange(g) || !InByteRange(b)) {
        RangeError();
        return 0;
    }
    // Text colors are always opaque. Arguments of 255 128 0 become 0xFFFF8000.
    CImVector color(0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b));
    SetColor(index, color);
    // Existing font strings carry their own color, so lines of this class are recolored in place
    // without a rebuild. The input line needs no such step, as PaintText passes it the current
    // color each time.
    for (CONSOLELINE* line : s_console.list) {
        if (line->color == index && line->fontPointer) {
            GxuFontSetStringColor(line->fontPointer, color);
        }
    }
    return 1;
}

int SetArgbCommand(const char* command, const char* arguments, COLOR_T index) {
    int a = -1, r = -1, g = -1, b = -1;
    if (std::sscanf(arguments ? arguments : "", "%d %d %d %d", &a, &r, &g, &b) < 4) {
        WriteError("Invalid number of parameters");
        ConsoleCommandWriteHelp(command);
        return 0;
    }
    if (!InByteRange(a) || !InByteRange(r) || !InByteRange(g) || !InByteRange(b)) {
        RangeError();
        return 0;
    }
    // Here alpha comes from the arguments, so 192 0 0 0 becomes 0xC0000000. Nothing needs
    // rebuilding: the painter reads the background and highlight colors afresh for each quad. The
    // cast keeps the shift by 24 out of the sign bit.
    SetColor(index, CImVector(uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b)));
    return 1;
}

int ConsoleCommand_BackGroundColor(const char* command, const char* arguments) {
    return SetArgbCommand(command, arguments, BACKGROUND_COLOR);
}

int ConsoleCommand_HighLightColor(const char* command, const char* arguments) {
    return SetArgbCommand(command, arguments, HIGHLIGHT_COLOR);
}

int ConsoleCommand_FontSize(const char*, const char* arguments) {
    // The argument is in thousandths of the window height, clamped to 10 to 50: 25 gives 0.025,
    // and 100 gives 0.05.
    float height = QStrToFloat(arguments ? arguments : "") * 0.001f;
    s_console.fontHeight = std::min(std::max(height, 0.01f), 0.05f);
    CloseFont();
    UseFont(OpenFont(s_console.fontPath));
    // The band keeps its height and the line count follows. A height of 0.2 with font height 0.025
    // holds 8 lines.
    s_console.lines = s_console.height / s_console.fontHeight;
    RegenerateFontStrings();
    return 1;
}

// A font name from a command line names a file of the fonts folder only.
bool SafeFontName(const char* name) {
    // Refuses names that start at a root, climb with ".." or name a drive or stream with a colon.
    // Separators further inside the name are accepted, so a subfolder can be given.
    if (!name || !*name || name[0] == '/' || name[0] == '\\' || std::strstr(name, "..") || std::strchr(name, ':')) {
        return false;
    }
    for (const char* p = name; *p; ++p) {
        // Control characters are refused. The cast matters where char is signed: bytes from 0x80
        // up would be negative and fail the test as well.
        if (uint8_t(*p) < 0x20) {
            return false;
        }
    }
    return true;
}

int ConsoleCommand_Font(const char*, const char* arguments) {
    char path[260];
    QStrPrintf(path, sizeof path, "Fonts\\%s.ttf", arguments ? arguments : "");
    // The new font is opened before the old one is closed, so a refused name or a font that cannot
    // be opened leaves the current one in use.
    HTEXTFONT__* font = SafeFontName(arguments) ? OpenFont(path) : nullptr;
    if (font) {
        CloseFont();
        UseFont(font);
        QStrCopy(s_console.fontPath, path, sizeof s_console.fontPath);
    }
    RegenerateFontStrings();
    return 1;
}

int ConsoleCommand_BufferSize(const char* command, const char* arguments) {
    if (!arguments || !*arguments) {
        WriteError("Please specify how many lines to display");
        return 1;
    }
    float lines = 0.0f;
    if (std::sscanf(arguments, "%f", &lines) != 1) {
        WriteError("Invalid number of parameters");
        ConsoleCommandWriteHelp(command);
        return 0;
    }
    // Zero lines would leave no band, and sscanf can read "nan", which would spoil the height and
    // each position worked out from it.
    if (lines == 0.0f || std::isnan(lines)) {
        return 0;
    }
    s_console.lines = lines;
    // The height follows the count, so 20 lines of 0.02 make 0.4. OnIdle limits the resulting edge
    // to the window, so a large count ends as a full-height band.
    s_console.height = s_console.fontHeight * lines;
    return 1;
}

int ConsoleCommand_ClearConsole(const char*, const char*) {
    // This frees the input line too, and GetInputLine makes a fresh one when next asked. Code that
    // runs a command must not use a line pointer it held before.
    while (!s_console.list.empty()) {
        DeleteLine(s_console.list.begin());
    }
    s_console.scroll = nullptr;
    return 1;
}

int ConsoleCommand_Proportional(const char*, const char*) {
    // The flag is built into each font string, so toggling it shows up once the strings are
    // rebuilt.
    s_console.stringFlags ^= EGxStringFlags_FixedWidth;
    RegenerateFontStrings();
    return 1;
}

int ConsoleCommand_CharSpacing(const char*, const char* arguments) {
    // Without an argument the spacing returns to 0.
    s_console.spacing = (arguments && *arguments) ? QStrToFloat(arguments) : 0.0f;
    RegenerateFontStrings();
    return 1;
}

int ConsoleCommand_CurrentSettings(const char*, const char*) {
    char line[260];
    QStrPrintf(line, sizeof line, "Font Height is %f", double(s_console.fontHeight));
    ConsoleWrite(line, DEFAULT_COLOR);
    QStrPrintf(line, sizeof line, "Font Name is %s", s_console.fontPath);
    ConsoleWrite(line, DEFAULT_COLOR);
    QStrPrintf(line, sizeof line, "Number of Console Lines %f", double(s_console.lines));
    ConsoleWrite(line, DEFAULT_COLOR);
    return 1;
}

int ConsoleCommand_DefaultSettings(const char*, const char*) {
    // Colors, height and path are restored before the font is opened and the strings are rebuilt,
    // because both steps read them.
    DefaultColors();
    s_console.fontHeight = 0.02f;
    QStrCopy(s_console.fontPath, CONSOLE_DEFAULT_FONT, sizeof s_console.fontPath);
    CloseFont();
    UseFont(OpenFont(s_console.fontPath));
    RegenerateFontStrings();
    s_console.lines = 10.0f;
    s_console.height = 0.2f;
    return 1;
}

int ConsoleCommand_CloseConsole(const char*, const char*) {
    // The band slides shut over the following idle events.
    s_console.visible = false;
    return 0;
}

int ConsoleCommand_RepeatHandler(const char*, const char* arguments) {
    // With no arguments the command cancels a repeat in progress.
    if (!arguments || !*arguments) {
        s_console.repeatCount = 0;
        return 1;
    }
    char count[32] = {};
    const char* p = arguments;
    uint32_t n = 0;
    // The first word is the count, cut to 31 characters; the scan still runs to the end of the
    // word so that the command text starts in the right place.
    while (*p && *p != ' ' && *p != '\t') {
        if (n < sizeof count - 1) {
            count[n++] = *p;
        }
        ++p;
    }
    // Steps over the single separator. "repeat 5 clear" gives the count 5 and the command "clear".
    const char* commandText = *p ? p + 1 : p;
    uint32_t times = QStrToUnsigned(count);
    // A count of zero or a missing command leaves an earlier repeat running unchanged. The stored
    // command is cut to 31 characters.
    if (times && *commandText) {
        QStrPrintf(s_console.repeatCommand, sizeof s_console.repeatCommand, "%s", commandText);
        s_console.repeatCount = times;
    }
    return 1;
}

struct ScreenCommand {
    const char* name;
    CONSOLECOMMANDHANDLER handler;
    const char* help;
};
const ScreenCommand s_commands[] = {
    {"fontcolor", ConsoleCommand_FontColor, "[ColorClassName] [Red 0-255] [Green 0-255] [Blue 0-255]"},
    {"bgcolor", ConsoleCommand_BackGroundColor, "[alpha 0-255] [Red 0-255] [Green 0-255] [Blue 0-255]"},
    {"highlightcolor", ConsoleCommand_HighLightColor, "[alpha 0-255] [Red 0-255] [Green 0-255] [Blue 0-255]"},
    {"fontsize", ConsoleCommand_FontSize, "[15-50] arbitrary font size"},
    {"font", ConsoleCommand_Font, "[fontname] make sure to use the .ttf file name"},
    {"consolelines", ConsoleCommand_BufferSize, "[number] number of lines to show in the console"},
    {"clear", ConsoleCommand_ClearConsole, "Clears the console buffer"},
    {"proportionaltext", ConsoleCommand_Proportional, "Toggles fixed-width text characters"},
    {"spacing", ConsoleCommand_CharSpacing, "[float] specifies inter-character spacing, in pixels"},
    {"settings", ConsoleCommand_CurrentSettings, "Shows current font and console settings"},
    {"default", ConsoleCommand_DefaultSettings, "Resets all the font and console settings"},
    {"closeconsole", ConsoleCommand_CloseConsole, "Closes the Console window"},
    {"repeat", ConsoleCommand_RepeatHandler, "Repeats a command"},
};

struct Handler {
    EVENTID id;
    EVENTHANDLER handler;
};
// Start and stop both walk this table, so registrations and removals match. The handlers return 0
// where the open console takes a key, character or press, and 1 when they leave it; idle, mouse-up
// and mouse-move return 1 in every case.
const Handler s_handlers[] = {
    {EVENT_ID_CHAR, ConsoleScreen::OnChar},
    {EVENT_ID_IDLE, ConsoleScreen::OnIdle},
    {EVENT_ID_KEYDOWN, ConsoleScreen::OnKeyDown},
    {EVENT_ID_KEYUP, ConsoleScreen::OnKeyUp},
    {EVENT_ID_KEYDOWN_REPEAT, ConsoleScreen::OnKeyDownRepeat},
    {EVENT_ID_MOUSEDOWN, ConsoleScreen::OnMouseDown},
    {EVENT_ID_MOUSEUP, ConsoleScreen::OnMouseUp},
    {EVENT_ID_MOUSEMOVE, ConsoleScreen::OnMouseMove},
};

// The editing keys shared by key-down and auto-repeat.
void EditKey(CONSOLELINE* line, KEY key, uint32_t modifiers) {
    switch (key) {
        case KEY_BACKSPACE:
            if (line->caret > line->inputStart) {
                // Shifts the tail left by one, with its terminator. For "> ab" with the caret at
                // the end (4) that is one byte, the terminator, moved to index 3.
                std::memmove(line->text + line->caret - 1, line->text + line->caret, line->length - line->caret + 1);
                --line->caret;
                --line->length;
            }
            break;
        case KEY_LEFT:
            if (line->caret > line->inputStart) {
                --line->caret;
            }
            break;
        case KEY_RIGHT:
            if (line->caret < line->length) {
                ++line->caret;
            }
            break;
        case KEY_UP:
            // Steps to an older entry, as far as the history has slots. SetTypedText turns a null
            // entry into an empty line.
            if (s_console.historyIndex + 1 < int32_t(CONSOLE_HISTORY_SLOTS)) {
                SetTypedText(line, ConsoleCommandHistory(uint32_t(s_console.historyIndex + 1)));
                ++s_console.historyIndex;
            }
            break;
        case KEY_DOWN:
            // Steps back towards the newest entry. Going below index 0 reaches -1 and empties the
            // line.
            if (s_console.historyIndex != -1) {
                --s_console.historyIndex;
                SetTypedText(
                    line, s_console.historyIndex == -1 ? "" : ConsoleCommandHistory(uint32_t(s_console.historyIndex)));
            }
            break;
        case KEY_DELETE:
            if (line->caret < line->length) {
                // The count covers the characters after the caret and the terminator. For "> ab"
                // with the caret at 2, two bytes move and "> b" is left.
                std::memmove(line->text + line->caret, line->text + line->caret + 1, line->length - line->caret);
                --line->length;
            }
            break;
        case KEY_PAGEUP: MoveLinePtr(1, modifiers); break;
        case KEY_PAGEDOWN: MoveLinePtr(0, modifiers); break;
        default: break;
    }
}

void EndOfKey(KEY key, uint32_t modifiers) {
    // Tab continues a completion and Shift may be held to reverse it, so neither ends it. Ctrl
    // alone is exempt too, so that pressing it does not clear the selection before C arrives.
    if (!(key == KEY_TAB || key == KEY_LSHIFT || key == KEY_LALT || modifiers == EVENT_MODIFIER_CTRL)) {
        ClearSelection();
        s_console.completing = false;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Lines
// ---------------------------------------------------------------------------

/// Adds an output line; other threads queue it for the main thread.
void ConsoleScreenWrite(const char* text, COLOR_T color) {
    if (!text || !*text || !s_console.started) {
        return;
    }
    // The line list and the font strings are used on the main thread without a lock, so another
    // thread leaves a copy in the queue. The copy is needed because the caller's text may be gone
    // by the time it is shown.
    if (!OnMainThread()) {
        uint32_t n = QStrLen(text);
        auto* copy = static_cast<char*>(QALLOC(n + 1));
        std::memcpy(copy, text, n + 1);
        s_console.lock.Enter();
        s_console.queue.emplace_back(copy, color);
        s_console.lock.Leave();
        return;
    }
    // Lines queued earlier by other threads go in first, which keeps the order of writing. Without
    // a device or a font the new line is then dropped.
    ConsoleScreenFlushQueue();
    if (!g_theGxDevicePtr) {
        return;
    }
    if (!s_console.font) {
        return;
    }
    AddOutputLine(text, color);
}

/// Adds the queued lines in the order they were written.
void ConsoleScreenFlushQueue() {
    if (!s_console.started || !OnMainThread()) {
        return;
    }
    std::vector<std::pair<char*, COLOR_T>> pending;
    s_console.lock.Enter();
    // Swapping the queue out keeps the lock short: font strings are built after it is released, so
    // writers are not held up by them.
    pending.swap(s_console.queue);
    s_console.lock.Leave();
    for (auto& entry : pending) {
        bool device = true;
        device = g_theGxDevicePtr != nullptr;
        if (device && s_console.font) {
            AddOutputLine(entry.first, entry.second);
        }
        // The copy is freed whether or not it could be shown.
        QFREE(entry.first);
    }
}

void ConsoleCommandWriteHelp(const char* command) {
    // The help text comes from running the help command, so it follows the same output path as a
    // typed one.
    char line[300];
    QStrPrintf(line, sizeof line, "help %s", command ? command : "");
    ConsoleCommandExecute(line, 0);
}

void SetColor(COLOR_T index, CImVector color) {
    // An index out of range is ignored. Font strings already made keep their old color;
    // ConsoleCommand_FontColor updates them itself.
    if (index < NUM_COLORTYPES) {
        s_console.colors[index] = color;
    }
}

/// A new font string for every line with text.
void RegenerateFontStrings() {
    // Needed after a change of font, height, flags or spacing, and after CloseFont, which leaves
    // the lines without strings.
    for (CONSOLELINE* line : s_console.list) {
        if (line->text && line->text[0]) {
            MakeFontString(line);
        }
    }
}

/// The input line at the head, made when the head is an output line.
CONSOLELINE* GetInputLine() {
    if (HeadIsInput()) {
        return s_console.list.front();
    }
    auto* line = static_cast<CONSOLELINE*>(QALLOCZERO(sizeof(CONSOLELINE)));
    // The line starts as the prompt "> ", two characters long, and inputStart marks where typed
    // text begins. The caret of 2 is what makes HeadIsInput recognise it.
    line->capacity = 16;
    line->text = static_cast<char*>(QALLOCZERO(16));
    QStrCopy(line->text, "> ", 16);
    line->length = line->caret = line->inputStart = 2;
    line->color = INPUT_COLOR;
    s_console.list.push_front(line);
    // A new input line brings the view back to the newest output, so running a command ends any
    // scrolling back.
    s_console.scroll = line;
    Trim();
    return line;
}

/// Inserts text at the caret of the input line.
void PasteInInputLine(const char* text) {
    if (!text || !*text) {
        return;
    }
    CONSOLELINE* line = GetInputLine();
    uint32_t n = QStrLen(text);
    // This may replace the buffer, so line->text is read after it.
    Grow(line, n);
    if (line->caret < line->length) {
        // Opens a gap at the caret by moving the tail and its terminator. Pasting "b" into "> ac"
        // with the caret at 3 moves "c" and the terminator up one, and the result is "> abc".
        std::memmove(line->text + line->caret + n, line->text + line->caret, line->length - line->caret + 1);
        std::memcpy(line->text + line->caret, text, n);
        line->caret += n;
        line->length += n;
    } else {
        std::memcpy(line->text + line->caret, text, n);
        line->caret += n;
        line->text[line->caret] = 0;
        line->length = line->caret;
    }
}

/// Moves the scroll position (1 towards older lines); shift alone moves 10.
void MoveLinePtr(int direction, uint32_t modifiers) {
    if (s_console.list.empty()) {
        return;
    }
    // A scroll position that is null or gone counts as the newest line.
    auto it = Find(s_console.scroll);
    if (it == s_console.list.end()) {
        it = s_console.list.begin();
    }
    // Steps one line at a time and stops early at either end, so a short buffer just reaches its
    // last or first line.
    if (modifiers == EVENT_MODIFIER_SHIFT) {
        for (int i = 0; i < 10; ++i) {
            if (direction == 1) {
                if (std::next(it) == s_console.list.end()) {
                    break;
                }
                ++it;
            } else {
                if (it == s_console.list.begin()) {
                    break;
                }
                --it;
            }
        }
        s_console.scroll = *it;
        return;
    }
    // The head is normally the input line, which takes no row of scrolled output, so the step
    // starts from the line behind it. With input, A, B and scroll on the input line, moving up
    // passes A and lands on B, which hides A; moving down comes back to the head. A lone line
    // leaves nothing to scroll.
    if (it == s_console.list.begin()) {
        if (std::next(it) == s_console.list.end()) {
            return;
        }
        ++it;
    }
    if (direction == 1) {
        if (std::next(it) != s_console.list.end()) {
            ++it;
        }
    } else if (it != s_console.list.begin()) {
        --it;
    }
    s_console.scroll = *it;
}

/// The line shown at the window height y, or null.
CONSOLELINE* GetLineAtMousePosition(float y) {
    // Counts rows up from the band's resting lower edge. With height 0.2 and font height 0.02, y
    // of 0.83 gives 1.5, so row 1, the input line; y of 0.87 gives row 3.
    int n = int((s_console.height - (1.0f - y)) / s_console.fontHeight);
    if (n == 1) {
        return s_console.list.empty() ? nullptr : s_console.list.front();
    }
    auto it = Find(s_console.scroll);
    if (it == s_console.list.end()) {
        return nullptr;
    }
    // Row 2 shows the first output line. From the head one step is needed to get past the input
    // line, but a scroll position further back is itself that first line, so one step less is
    // taken.
    if (it != s_console.list.begin()) {
        --n;
    }
    // Walks to older lines for the rows that remain. Rows above the oldest line reach the end and
    // give null.
    while (n > 1 && it != s_console.list.end()) {
        ++it;
        --n;
    }
    return it == s_console.list.end() ? nullptr : *it;
}

// ---------------------------------------------------------------------------
// Painting
// ---------------------------------------------------------------------------

void PaintBackground(void*, const RECTF*, const RECTF*, float) {
    // Nothing of the band shows when its lower edge is at the top of the window.
    if (s_console.rect.minY >= 1.0f) {
        return;
    }
    DrawQuad(s_console.rect.minX, s_console.rect.minY, s_console.rect.maxX, s_console.rect.maxY,
             s_console.colors[BACKGROUND_COLOR], true);
    // Drawn after the band so that it blends over it. The text has its own layer with a higher
    // order value.
    if (s_console.selectionState != 0) {
        DrawQuad(s_console.selection[0], s_console.selection[1], s_console.selection[2], s_console.selection[3],
                 s_console.colors[HIGHLIGHT_COLOR], false);
    }
}

void PaintText(void*, const RECTF*, const RECTF*, float) {
    // Painting also empties the queue, so lines from other threads appear even when no input
    // arrives.
    ConsoleScreenFlushQueue();
    if (s_console.rect.minY >= 1.0f || !s_console.font) {
        return;
    }
    // Makes sure there is an input line, and with a new one a valid scroll position, before the
    // lines are walked.
    CONSOLELINE* input = GetInputLine();
    // The input line sits three quarters of a line above the edge. That gap is the strip
    // OnMouseDown takes for resizing, so both places must use the same 0.75.
    C3Vector position(s_console.rect.minX, s_console.rect.minY + 0.75f * s_console.fontHeight, -0.9f);
    // The input text changes with each key, so it is drawn directly and no font string is kept up
    // to date for it.
    GxuFontRenderString(s_console.font, input->text, s_console.fontHeight, position, s_console.colors[INPUT_COLOR],
                        1.0f, s_console.fontHeight, GxVJ_Middle, GxHJ_Left, s_console.stringFlags, 0.0f,
                        s_console.spacing);
    if (input->caret) {
        float width = 0.0f;
        // The caret stands at the measured width of the text before it and is two pixels wide.
        GxuFontGetTextExtent(s_console.font, input->text, input->caret, s_console.fontHeight, &width, s_console.spacing,
                             s_console.stringFlags);
        DrawQuad(width, position.y, width + 2.0f * s_console.pixelWidth, position.y + s_console.fontHeight,
                 s_console.colors[INPUT_COLOR], true);
    }
    float y = position.y + s_console.fontHeight;
    // Goes from the scroll position to older lines, one row higher each time, until the list ends
    // or the top of the window is reached.
    for (auto it = Find(s_console.scroll); it != s_console.list.end() && y < 1.0f; ++it) {
        CONSOLELINE* line = *it;
        // The input line is already drawn and uses up no row here.
        if (line->caret) {
            continue;
        }
        if (line->fontPointer) {
            GxuFontSetStringPosition(line->fontPointer, C3Vector(s_console.rect.minX, y, -0.9f));
            GxuFontAddToInternalBatch(line->fontPointer);
        }
        // A line without a font string still takes its row, which keeps the rows in step with
        // GetLineAtMousePosition.
        y += s_console.fontHeight;
    }
    GxuFontRenderInternalBatch();
}

// ---------------------------------------------------------------------------
// Handlers
// ---------------------------------------------------------------------------

/// Types the character while the console is open.
int ConsoleScreen::OnChar(const void* data, void*) {
    ConsoleScreenFlushQueue();
    if (!data || HotKeyHeld() || !s_console.visible) {
        return 1;
    }
    const auto* d = static_cast<const EVENT_DATA_CHAR*>(data);
    char text[2] = {char(d->ch & 0xFF), 0};
    PasteInInputLine(text);
    ClearSelection();
    return 0;
}

/// Slides the band towards its place and runs a repeated command.
int ConsoleScreen::OnIdle(const void* data, void*) {
    ConsoleScreenFlushQueue();
    float elapsed = data ? static_cast<const EVENT_DATA_IDLE*>(data)->elapsedSec : 0.0f;
    float target = s_console.visible ? 1.0f - s_console.height : 1.0f;
    if (target > 1.0f) {
        target = 1.0f;
    }
    // Written as a negated test so that a NaN also becomes 0. A height of 1.2 gives -0.2 and is
    // held at 0, the bottom of the window.
    if (!(target > 0.0f)) {
        target = 0.0f;
    }
    if (s_console.repeatCount && s_console.repeatCommand[0]) {
        // Counted down before the command runs, so a command that sets a new repeat count keeps it
        // whole.
        --s_console.repeatCount;
        ConsoleCommandExecute(s_console.repeatCommand, 0);
    }
    // Exact comparison works because the steps below are clamped and land on the target itself.
    if (s_console.rect.minY == target) {
        return 1;
    }
    // During a drag the edge follows the mouse at once.
    if (s_console.resizing) {
        s_console.rect.minY = target;
    } else {
        float step = target < s_console.rect.minY ? -1.0f : 1.0f;
        // The speed is five window heights a second. With 0.016 s per idle event, a band of height
        // 0.2 opens from 1.0 through 0.92 and 0.84, and the next step, 0.76, is clamped to 0.8.
        float next = s_console.rect.minY + step * elapsed * 5.0f;
        if (s_console.visible && target >= s_console.rect.minY) {
            s_console.rect.minY = target;  // an open band whose place lies above its edge goes there at once
        } else {
            s_console.rect.minY = s_console.visible ? std::max(target, next) : std::min(target, next);
        }
    }
    SetLayerRects();
    return 1;
}

/// The console key, and every key while the console is open.
int ConsoleScreen::OnKeyDown(const void* data, void*) {
    ConsoleScreenFlushQueue();
    if (!data) {
        return 1;
    }
    const auto* d = static_cast<const EVENT_DATA_KEY*>(data);
    KEY key = d->key;
    uint32_t modifiers = d->metaKeyState;
    // Tested before the visibility check, since this key must also work while the console is
    // closed.
    if (key == s_console.hotKey) {
        s_console.visible = !s_console.visible;
        if (!s_console.visible) {
            ClearSelection();
        }
        return 0;
    }
    if (HotKeyHeld() || !s_console.visible) {
        return 1;
    }
    CONSOLELINE* line = GetInputLine();
    switch (key) {
        case KEY_A + ('C' - 'A'):
            if (modifiers == EVENT_MODIFIER_CTRL) {
                uint32_t length = QStrLen(s_console.selectionText);
                // The stored range is clamped to the current text, so the copy below stays within
                // it.
                uint32_t start = std::min(s_console.selectionStart, length),
                         end = std::min(s_console.selectionEnd, length);
                if (s_console.selectionText[0] && end > start) {
                    char copy[128];
                    uint32_t n = std::min<uint32_t>(end - start, 127);
                    std::memcpy(copy, s_console.selectionText + start, n);
                    copy[n] = 0;
                    OsClipboardPutString(copy);
                }
                ClearSelection();
            }
            break;
        case KEY_A + ('V' - 'A'):
            if (modifiers == EVENT_MODIFIER_CTRL) {
                char* clip = OsClipboardGetString();
                if (clip) {
                    PasteInInputLine(clip);
                    OsClipboardFreeString(clip);
                    ClearSelection();
                }
            }
            break;
        case KEY_ESCAPE:
            // With the caret past the prompt, Escape empties the line and leaves the console open;
            // with the caret at the prompt it closes the console.
            if (line->caret > line->inputStart) {
                SetTypedText(line, "");
            } else {
                s_console.visible = false;
            }
            break;
        case KEY_ENTER:
            if (line->caret > line->inputStart) {
                // The command runs from a copy: it may clear the buffer.
                uint32_t n = line->length - line->inputStart;
                auto* command = static_cast<char*>(QALLOC(n + 1));
                std::memcpy(command, line->text + line->inputStart, n + 1);
                // From here the line is ordinary output. This has to precede the command, so that
                // what the command writes is added as newer lines in front of it.
                line->caret = 0;
                // The line was drawn directly until now; as output it needs a font string to be
                // painted.
                MakeFontString(line);
                // The command may delete the line, so line is not used again on this path.
                ConsoleCommandExecute(command, 1);
                QFREE(command);
                s_console.historyIndex = -1;
            }
            break;
        case KEY_TAB: {
            // The typed text is saved on the first Tab. Later Tabs replace the line with whole
            // matches, so the search must go on from the saved prefix and not from what the line
            // shows.
            if (!s_console.completing) {
                s_console.completing = true;
                s_console.previousMatch = nullptr;
                QStrCopy(s_console.prefix, line->text + line->inputStart, sizeof s_console.prefix);
            }
            if (ConsoleCommandComplete(s_console.prefix, &s_console.previousMatch, modifiers == EVENT_MODIFIER_SHIFT)) {
                SetTypedText(line, s_console.previousMatch);
            }
            break;
        }
        case KEY_HOME:
            if (modifiers == EVENT_MODIFIER_CTRL) {
                // The list cannot be empty here, because GetInputLine has just ensured a head.
                s_console.scroll = s_console.list.back();
            } else {
                line->caret = line->inputStart;
            }
            break;
        case KEY_END:
            if (modifiers == EVENT_MODIFIER_CTRL) {
                s_console.scroll = s_console.list.front();
            } else {
                line->caret = line->length;
            }
            break;
        default: EditKey(line, key, modifiers); break;
    }
    EndOfKey(key, modifiers);
    return 0;
}

// While the console is open it also takes key releases, to match the presses it took.
int ConsoleScreen::OnKeyUp(const void*, void*) { return s_console.visible ? 0 : 1; }

/// Auto-repeat: the console key toggles, the editing keys repeat.
int ConsoleScreen::OnKeyDownRepeat(const void* data, void*) {
    ConsoleScreenFlushQueue();
    if (!data) {
        return 1;
    }
    const auto* d = static_cast<const EVENT_DATA_KEY*>(data);
    if (d->key == s_console.hotKey) {
        s_console.visible = !s_console.visible;
        return 0;
    }
    if (HotKeyHeld() || !s_console.visible) {
        return 1;
    }
    CONSOLELINE* line = GetInputLine();
    // Enter, Tab, Escape and the clipboard keys are left out, so holding one of them acts once.
    switch (d->key) {
        case KEY_BACKSPACE:
        case KEY_LEFT:
        case KEY_UP:
        case KEY_RIGHT:
        case KEY_DOWN:
        case KEY_DELETE:
        case KEY_PAGEUP:
        case KEY_PAGEDOWN: EditKey(line, d->key, d->metaKeyState); break;
        default: break;
    }
    EndOfKey(d->key, d->metaKeyState);
    return 0;
}

/// A press selects the line under the mouse, or starts resizing on the strip below the input line.
int ConsoleScreen::OnMouseDown(const void* data, void*) {
    ConsoleScreenFlushQueue();
    if (!data || HotKeyHeld() || !s_console.visible) {
        return 1;
    }
    const auto* d = static_cast<const EVENT_DATA_MOUSE*>(data);
    // A press below the band is left to whatever lies under the console.
    if (d->y < 1.0f - s_console.height) {
        return 1;
    }
    float depth = 1.0f - d->y;
    float h = std::min(s_console.height, 1.0f);
    // The strip is the lowest three quarters of a line. With height 0.2 and font height 0.02 it
    // starts at depth 0.185, which is y of 0.815 and below.
    if (depth >= h - 0.75f * s_console.fontHeight) {
        ClearSelection();
        s_console.resizing = true;
        return 0;
    }
    ClearSelection();
    CONSOLELINE* line = GetLineAtMousePosition(d->y);
    if (!line) {
        s_console.selectionText[0] = 0;
        return 0;
    }
    QStrCopy(s_console.selectionText, line->text ? line->text : "", sizeof s_console.selectionText);
    s_console.anchorX = s_console.currentX = d->x;
    s_console.selectionState = 1;
    // The row decides where the highlight lies. For y of 0.87, depth is 0.13 and r is 2, so the
    // box runs from 0.855 to 0.875 with height 0.2 and font height 0.02, the row where PaintText
    // puts the second output line.
    int r = int((s_console.height - depth) / s_console.fontHeight - 1.0f);
    s_console.selection[3] =
        1.0f - s_console.height + 0.75f * s_console.fontHeight + float(r + 1) * s_console.fontHeight;
    s_console.selection[1] = s_console.selection[3] - s_console.fontHeight;
    SelectionExtent();
    return 0;
}

int ConsoleScreen::OnMouseUp(const void*, void*) {
    if (!HotKeyHeld() && s_console.visible) {
        // The selection stays on screen for copying, but OnMouseMove no longer extends it.
        s_console.selectionState = 2;
        s_console.resizing = false;
    }
    return 1;
}

/// Drags the band's edge while resizing, else extends the selection.
int ConsoleScreen::OnMouseMove(const void* data, void*) {
    if (!data || HotKeyHeld() || !s_console.visible) {
        return 1;
    }
    const auto* d = static_cast<const EVENT_DATA_MOUSE*>(data);
    if (s_console.resizing) {
        // The band keeps room for at least one line. Only the height changes here; OnIdle moves
        // the edge.
        s_console.height = std::max(1.0f - d->y, s_console.fontHeight);
    } else if (d->y < 1.0f - s_console.height) {
        return 1;
    }
    s_console.currentX = d->x;
    if (s_console.selectionState != 1) {
        return 1;
    }
    SelectionExtent();
    return 1;
}

// ---------------------------------------------------------------------------
// Life
// ---------------------------------------------------------------------------

/// Starts the screen: font, layers, handlers, commands, close callback, output hook.
void ConsoleScreenInitialize(const char*) {
    if (s_console.started) {
        return;
    }
    if (!s_console.colorsSet) {
        DefaultColors();
    }
    // Must be set before started, which lets other threads into ConsoleScreenWrite, where this id
    // is compared.
    s_console.mainThread = std::this_thread::get_id();
    s_console.started = true;
    if (g_theGxDevicePtr) {
        CRect window;
        GxCapsWindowSize(window);
        float w = window.maxx - window.minx, h = window.maxy - window.miny;
        // The size of one pixel as a window fraction, used for the caret's width. A window without
        // extent falls back to 1.
        s_console.pixelWidth = w > 0 ? 1.0f / w : 1.0f;
        s_console.pixelHeight = h > 0 ? 1.0f / h : 1.0f;
    }
    QStrCopy(s_console.fontPath, CONSOLE_DEFAULT_FONT, sizeof s_console.fontPath);
    UseFont(OpenFont(s_console.fontPath));
    ScrnLayerCreate(&s_console.rect, 6.0f, 3, nullptr, PaintBackground, &s_console.backgroundLayer);
    ScrnLayerCreate(&s_console.rect, 7.0f, 3, nullptr, PaintText, &s_console.textLayer);
    ScrnPerfEnable(0);
    for (const Handler& h : s_handlers) {
        EventRegisterEx(h.id, h.handler, nullptr, 7.0f);
    }
    for (const ScreenCommand& c : s_commands) {
        ConsoleCommandRegister(c.name, c.handler, CATEGORY_CONSOLE, c.help);
    }
    EventSetConfirmCloseCallback(EventCloseCallback, nullptr);
    // Installed after the font is opened, since output without a font is dropped, and before
    // "ver", so that whatever that command writes appears as the first lines.
    ConsoleSetOutput(ConsoleScreenWrite);
    ConsoleCommandExecute("ver", 1);
}

/// Stops the screen: hooks, handlers, font, layers and every line.
void ConsoleScreenDestroy() {
    if (!s_console.started) {
        return;
    }
    // The hook goes first, so no further output arrives through it while the lines and the font
    // are taken down.
    ConsoleSetOutput(nullptr);
    EventSetConfirmCloseCallback(nullptr, nullptr);
    for (const Handler& h : s_handlers) {
        EventUnregister(h.id, h.handler);
    }
    ConsoleCommand_ClearConsole(nullptr, nullptr);
    CloseFont();
    // Without a device the texture is not destroyed, only forgotten.
    if (s_console.quadTexture && g_theGxDevicePtr) {
        GxTexDestroy(s_console.quadTexture);
    }
    s_console.quadTexture = nullptr;
    if (s_console.backgroundLayer) {
        ScrnLayerDestroy(s_console.backgroundLayer);
    }
    if (s_console.textLayer) {
        ScrnLayerDestroy(s_console.textLayer);
    }
    s_console.backgroundLayer = s_console.textLayer = nullptr;
    // Other threads may still be adding lines, so the leftovers are freed under the lock.
    s_console.lock.Enter();
    for (auto& entry : s_console.queue) {
        QFREE(entry.first);
    }
    s_console.queue.clear();
    s_console.lock.Leave();
    // Resets what belongs to one session. Colors, font height, band height, text flags, spacing
    // and the console key keep their values for the next start.
    s_console.started = false;
    s_console.visible = false;
    s_console.rect = RECTF{0.0f, 0.0f, 1.0f, 1.0f};
    s_console.historyIndex = -1;
    s_console.completing = false;
    s_console.resizing = false;
    s_console.repeatCount = 0;
    ClearSelection();
}

void ConsoleSetHotKey(int key) { s_console.hotKey = KEY(key); }

int ConsoleGetHotKey() { return int(s_console.hotKey); }

void ConsoleScreenGetState(CONSOLESCREENSTATE& state) {
    state.visible = s_console.visible;
    state.layerMinY = s_console.rect.minY;
    state.height = s_console.height;
    state.fontHeight = s_console.fontHeight;
    state.lines = s_console.lines;
    state.lineCount = uint32_t(s_console.list.size());
    state.historyIndex = s_console.historyIndex;
    state.selectionState = s_console.selectionState;
    for (int i = 0; i < 4; ++i) {
        state.selection[i] = s_console.selection[i];
    }
    state.fontPath = s_console.fontPath;
    // The font and scroll pointers refer to live objects, which stay the console's property: they
    // go stale when the font is closed or the line is deleted.
    state.font = s_console.font;
    state.scroll = s_console.scroll;
}

const CONSOLELINE* ConsoleScreenLine(uint32_t n) {
    for (CONSOLELINE* line : s_console.list) {
        // Counts from the newest line, so 0 is the head, which is the input line when there is
        // one. Past the oldest line the result is null.
        if (n-- == 0) {
            return line;
        }
    }
    return nullptr;
}

CImVector ConsoleScreenColor(COLOR_T index) {
    // Lets colors be asked for before the screen has started. An index out of range gives a
    // default-constructed color.
    if (!s_console.colorsSet) {
        DefaultColors();
    }
    return index < NUM_COLORTYPES ? s_console.colors[index] : CImVector();
}
