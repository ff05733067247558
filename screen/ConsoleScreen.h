#ifndef SCREEN_CONSOLESCREEN_H
#define SCREEN_CONSOLESCREEN_H

// The drop-down console: a translucent band at the top of the window that
// slides down on the console key, shows the last console lines in their
// colours and has an input line with a prompt, a caret, editing keys,
// history, completion, clipboard copy and paste, a one-line mouse selection
// and a resizable height. Console output arrives through the console's
// output hook from any thread: lines written on another thread wait in a
// queue under the console lock and join the line list on the main thread,
// which alone reads and changes the list and the font strings.

#include <cstdint>

#include "base/Quarn.h"
#include "events/Events.h"
#include "math/Math.h"

class CGxFont;
class CGxString;

// One console line; the input line has a caret above 0.
struct CONSOLELINE {
    char* text;
    uint32_t length;
    uint32_t capacity;
    uint32_t caret;
    uint32_t inputStart;
    COLOR_T color;
    CGxString* fontPointer;
};

constexpr uint32_t CONSOLE_MAX_LINES = 256;
constexpr uint32_t CONSOLE_HISTORY_SLOTS = 32;

//                      interface
void ConsoleScreenInitialize(const char* title);
void ConsoleScreenDestroy();
void ConsoleSetHotKey(int key);
// The key that opens and closes the console (780: none).
int ConsoleGetHotKey();
// The console's output hook: adds an output line (queued from other threads).
void ConsoleScreenWrite(const char* text, COLOR_T color);
// Adds the lines other threads queued (main thread; the handlers and paints
// do it first).
void ConsoleScreenFlushQueue();
void ConsoleCommandWriteHelp(const char* command);
void SetColor(COLOR_T index, NVeltrax::CImVector color);
void RegenerateFontStrings();
CONSOLELINE* GetInputLine();
void PasteInInputLine(const char* text);
void MoveLinePtr(int direction, uint32_t modifiers);
CONSOLELINE* GetLineAtMousePosition(float y);
void PaintBackground(void* param, const RECTF* rect, const RECTF* visible, float elapsed);
void PaintText(void* param, const RECTF* rect, const RECTF* visible, float elapsed);

// The event handlers (1 lets the event go on to further handlers).
namespace ConsoleScreen {
int OnChar(const void* data, void* param);
int OnIdle(const void* data, void* param);
int OnKeyDown(const void* data, void* param);
int OnKeyUp(const void* data, void* param);
int OnKeyDownRepeat(const void* data, void* param);
int OnMouseDown(const void* data, void* param);
int OnMouseUp(const void* data, void* param);
int OnMouseMove(const void* data, void* param);
}  // namespace ConsoleScreen

// What the tests and the shell read of the screen's state.
struct CONSOLESCREENSTATE {
    bool visible;
    float layerMinY;
    float height;
    float fontHeight;
    float lines;
    uint32_t lineCount;
    int32_t historyIndex;
    uint32_t selectionState;
    float selection[4];  // the highlight's x0, y0, x1, y1
    const char* fontPath;
    CGxFont* font;
    const CONSOLELINE* scroll;
};
void ConsoleScreenGetState(CONSOLESCREENSTATE& state);
// The line `n` steps older than the newest (0 the head), or null.
const CONSOLELINE* ConsoleScreenLine(uint32_t n);
NVeltrax::CImVector ConsoleScreenColor(COLOR_T index);
// The folder font paths are relative to ("Fonts\" + name + ".ttf").
constexpr const char* CONSOLE_DEFAULT_FONT = "Fonts\\DejaVuSansCondensed.ttf";

#endif
