// The console screen on an offscreen device (800 x 600) with DejaVu fonts in
// a private "Fonts" folder: typing and the editing keys, history,
// completion, selection with copy and paste, resizing, the line limit, the
// screen's commands, lines written from another thread, one picture of the
// open console over a cleared scene against a stored reference, and the
// band, highlight and caret drawn in the draw state of the console's text
// and looking as untextured quads of their colours.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../textures/TexTestUtil.h"
#include "../gx/GxLeaks.h"
#include "../gx/GxDrawWatch.h"
#include "gx/Gx.h"
#include "gx/GxGl.h"
#include "screen/Screen.h"
#include "textures/Textures.h"

namespace {

std::vector<std::string> s_probe;

// What a draw asked the driver for: its texture's format and flags (none
// for an untextured draw), the texture blend and the vertex arrays.
struct DrawnState {
    bool textured = false;
    EGxTexFormat format = GxTex_Unknown;
    uint32_t flags = 0;
    int32_t texBlend = 0;
    GLint texCoordArray = 0;
    GLint colorArray = 0;
    bool operator==(const DrawnState& o) const {
        return textured == o.textured && format == o.format && flags == o.flags && texBlend == o.texBlend &&
               texCoordArray == o.texCoordArray && colorArray == o.colorArray;
    }
};
std::vector<DrawnState> s_drawn;

void RecordDraw() {
    DrawnState d;
    if (auto* tex = static_cast<CGxTex*>(g_theGxDevicePtr->RsValue(GxRs_Texture0).AsPtr())) {
        CGxTexParmsEx parms{};
        GxTexParametersEx(tex, parms);
        d.textured = true;
        d.format = parms.format;
        d.flags = parms.flags.Word();
    }
    GxRsGet(GxRs_TexBlend0, d.texBlend);
    // The coordinate array of the first unit: the query answers for the
    // client's active unit, which the device leaves wherever its last
    // array change was.
    GLint client = GL_TEXTURE0;
    g_gxGl.GetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &client);
    g_gxGl.ClientActiveTexture(GL_TEXTURE0);
    g_gxGl.GetIntegerv(GL_TEXTURE_COORD_ARRAY, &d.texCoordArray);
    g_gxGl.ClientActiveTexture(GLenum(client));
    g_gxGl.GetIntegerv(GL_COLOR_ARRAY, &d.colorArray);
    s_drawn.push_back(d);
}

// Records the state of every draw the device sends while it lives.
struct DrawWatch : GxDrawWatch {
    DrawWatch() : GxDrawWatch(RecordDraw) { s_drawn.clear(); }
};

int Probe(const char*, const char* arguments) {
    s_probe.push_back(arguments ? arguments : "");
    return 1;
}

int Say(const char*, const char* arguments) {
    ConsoleWrite(arguments, WARNING_COLOR);
    return 1;
}

class ConsoleScreenTest : public TexDeviceSuite {
protected:
    static void SetUpTestSuite() {
        TexDeviceSuite::SetUpTestSuite();
        // The console opens "Fonts\<name>.ttf" below the install folder.
        s_root = testing::TempDir() + "console_fonts_" + std::to_string(getpid()) + "/";
        std::filesystem::create_directories(s_root + "Fonts");
        for (const char* f : {"DejaVuSansCondensed.ttf", "DejaVuSansMono.ttf"}) {
            std::filesystem::copy_file(std::string(kSystemFontFolder) + f, s_root + "Fonts/" + f,
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }
    static void TearDownTestSuite() {
        TexDeviceSuite::TearDownTestSuite();
        std::filesystem::remove_all(s_root);
    }
    void SetUp() override {
        ASSERT_NE(g_theGxDevicePtr, nullptr);
        ASSERT_TRUE(StartFonts(s_root.c_str()));
        GxuFontWindowSizeChanged();
        ConsoleCommandInitialize();
        ConsoleCommandRegister("probe", Probe, CATEGORY_DEBUG, "records its arguments");
        ConsoleCommandRegister("zzalpha", Probe, CATEGORY_DEBUG, nullptr);
        ConsoleCommandRegister("zzbeta", Probe, CATEGORY_DEBUG, nullptr);
        ConsoleCommandRegister("say", Say, CATEGORY_DEBUG, nullptr);
        ConsoleScreenInitialize("title");
        ConsoleCommandExecute("default", 0);
        ConsoleCommandExecute("clear", 0);
        s_probe.clear();
    }
    void TearDown() override {
        ConsoleScreenDestroy();
        ConsoleCommandDestroy();
        GxuFontShutdown();
    }
    static CONSOLESCREENSTATE State() {
        CONSOLESCREENSTATE s;
        ConsoleScreenGetState(s);
        return s;
    }
    static int Key(KEY key, uint32_t modifiers = 0) {
        EVENT_DATA_KEY d = {key, modifiers, 0, 0};
        return ConsoleScreen::OnKeyDown(&d, nullptr);
    }
    static void Type(const char* text) {
        for (const char* p = text; *p; ++p) {
            EVENT_DATA_CHAR d = {*p, 0, 0};
            ConsoleScreen::OnChar(&d, nullptr);
        }
    }
    static void Idle(float seconds) {
        EVENT_DATA_IDLE d = {seconds, 0};
        ConsoleScreen::OnIdle(&d, nullptr);
    }
    static void Mouse(int (*handler)(const void*, void*), float x, float y) {
        EVENT_DATA_MOUSE d = {};
        d.x = x;
        d.y = y;
        handler(&d, nullptr);
    }
    static std::string Input() {
        CONSOLELINE* line = GetInputLine();
        return line->text;
    }
    static uint32_t Caret() { return GetInputLine()->caret; }
    static void Open() {
        if (!State().visible) {
            Key(KEY_TILDE);
        }
        GetInputLine();  // as the text layer's paint does every frame
        Idle(10.0f);
    }
    // The whole window in the layers' projection, cleared to `clear`.
    static void ClearedScene(uint32_t clear) {
        GxRsInit();
        GxXformSetViewport(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
        C44Matrix ortho;
        GxuXformCreateOrtho(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, ortho);
        GxXformSetProjection(ortho);
        GxXformSetView(C44Matrix());
        GxXformSet(GxXform_World, C44Matrix());
        GxSceneSetClearColor(CImVector(clear));
        GxSceneClear(3);
    }
    static std::string s_root;
};
std::string ConsoleScreenTest::s_root;

TEST_F(ConsoleScreenTest, TypingAndEditingKeys) {
    EXPECT_FALSE(State().visible);
    EXPECT_EQ(Key(KEY_A), 1);  // closed: keys go on to other handlers
    EXPECT_EQ(Key(KEY_TILDE), 0);
    EXPECT_TRUE(State().visible);
    EXPECT_NE(State().font, nullptr);
    EVENT_DATA_KEY up = {KEY_A, 0, 0, 0};
    EXPECT_EQ(ConsoleScreen::OnKeyUp(&up, nullptr), 0);  // open: key-ups are swallowed
    Type("abc");
    EXPECT_EQ(Input(), "> abc");
    Key(KEY_LEFT);
    Key(KEY_LEFT);
    EXPECT_EQ(Caret(), 3u);
    Type("X");
    EXPECT_EQ(Input(), "> aXbc");
    Key(KEY_BACKSPACE);
    Key(KEY_BACKSPACE);
    EXPECT_EQ(Input(), "> bc");
    Key(KEY_BACKSPACE);  // at the prompt: nothing
    EXPECT_EQ(Input(), "> bc");
    EXPECT_EQ(Caret(), 2u);
    Key(KEY_DELETE);
    EXPECT_EQ(Input(), "> c");
    Key(KEY_END);
    Key(KEY_DELETE);  // at the end: nothing
    EXPECT_EQ(Input(), "> c");
    Key(KEY_RIGHT);
    EXPECT_EQ(Caret(), 3u);
    Key(KEY_HOME);
    EXPECT_EQ(Caret(), 2u);
    Key(KEY_ENTER);  // caret at the prompt: nothing runs
    EXPECT_EQ(Input(), "> c");
    // Long input grows the line.
    Key(KEY_END);
    std::string more(100, 'm');
    Type(more.c_str());
    EXPECT_EQ(Input(), "> c" + more);
    Key(KEY_ESCAPE);  // with text: clears it
    EXPECT_EQ(Input(), "> ");
    EXPECT_TRUE(State().visible);
    Key(KEY_ESCAPE);  // empty: closes
    EXPECT_FALSE(State().visible);
    EXPECT_EQ(ConsoleScreen::OnKeyUp(&up, nullptr), 1);
    // The key-repeat path repeats editing keys and toggles on the console key.
    Key(KEY_TILDE);
    Type("xy");
    EVENT_DATA_KEY repeat = {KEY_BACKSPACE, 0, 1, 0};
    EXPECT_EQ(ConsoleScreen::OnKeyDownRepeat(&repeat, nullptr), 0);
    EXPECT_EQ(Input(), "> x");
    repeat.key = KEY_TILDE;
    ConsoleScreen::OnKeyDownRepeat(&repeat, nullptr);
    EXPECT_FALSE(State().visible);
}

TEST_F(ConsoleScreenTest, EnterRunsCommandsAndHistoryWalksBack) {
    ConsoleCommandExecute("fontcolor input 0 0 255", 0);
    Key(KEY_TILDE);
    Type("probe 42");
    Key(KEY_ENTER);
    ASSERT_EQ(s_probe.size(), 1u);
    EXPECT_EQ(s_probe[0], "42");
    // The typed line became an output line, laid out in the input colour; a
    // new input line is at the head.
    EXPECT_EQ(ConsoleScreenLine(0)->caret, 0u);
    EXPECT_STREQ(ConsoleScreenLine(0)->text, "> probe 42");
    ASSERT_NE(ConsoleScreenLine(0)->fontPointer, nullptr);
    EXPECT_EQ(ConsoleScreenLine(0)->fontPointer->m_color.value, 0xFF0000FFu);
    EXPECT_EQ(Input(), "> ");
    Type("probe 7");
    Key(KEY_ENTER);
    Key(KEY_UP);
    EXPECT_EQ(Input(), "> probe 7");
    Key(KEY_UP);
    EXPECT_EQ(Input(), "> probe 42");
    Key(KEY_UP);  // the screen's start typed the first entry
    EXPECT_EQ(Input(), "> ver");
    Key(KEY_DOWN);
    Key(KEY_DOWN);
    Key(KEY_DOWN);
    EXPECT_EQ(Input(), "> ");
    EXPECT_EQ(State().historyIndex, -1);
    for (int i = 0; i < 40; ++i) {
        Key(KEY_UP);
    }
    EXPECT_EQ(State().historyIndex, 31);  // 32 slots, empty ones included
    // A command that clears the buffer runs from its own copy of the line.
    Key(KEY_END);
    Type("clear");
    Key(KEY_ENTER);
    EXPECT_EQ(State().lineCount, 0u);
}

TEST_F(ConsoleScreenTest, TabCompletionWalksMatchesBothWays) {
    Key(KEY_TILDE);
    Type("zz");
    Key(KEY_TAB);
    EXPECT_EQ(Input(), "> zzalpha");
    Key(KEY_TAB);
    EXPECT_EQ(Input(), "> zzbeta");
    Key(KEY_TAB, EVENT_MODIFIER_SHIFT);
    EXPECT_EQ(Input(), "> zzalpha");
    Key(KEY_LEFT);  // ends the completion: the next TAB starts from the text
    Key(KEY_END);
    Type("X");
    Key(KEY_TAB);
    EXPECT_EQ(Input(), "> zzalphaX");
}

TEST_F(ConsoleScreenTest, SelectionCopyPasteAndResize) {
    ConsoleWrite("first line", DEFAULT_COLOR);
    ConsoleWrite("selected text here", DEFAULT_COLOR);
    Open();
    CONSOLESCREENSTATE s = State();
    EXPECT_FLOAT_EQ(s.layerMinY, 1.0f - 0.2f);
    // The newest output line's row: just above the input line.
    float fh = s.fontHeight;
    float rowY = 1.0f - s.height + 0.75f * fh + 1.5f * fh;
    Mouse(ConsoleScreen::OnMouseDown, 0.0f, rowY);
    EXPECT_EQ(State().selectionState, 1u);
    // The highlight covers the clicked row: 1.75 to 2.75 lines above the edge.
    EXPECT_NEAR(State().selection[1], 1.0f - s.height + 1.75f * fh, 1e-5);
    EXPECT_NEAR(State().selection[3], 1.0f - s.height + 2.75f * fh, 1e-5);
    Mouse(ConsoleScreen::OnMouseMove, 0.5f, rowY);
    Mouse(ConsoleScreen::OnMouseUp, 0.5f, rowY);
    EXPECT_EQ(State().selectionState, 2u);
    Key(KEY_LSHIFT, EVENT_MODIFIER_SHIFT);  // the modifiers of a copy keep the selection
    Key(KEY_LALT, EVENT_MODIFIER_ALT);
    EXPECT_EQ(State().selectionState, 2u);
    Key(KEY_A + ('C' - 'A'), EVENT_MODIFIER_CTRL);
    EXPECT_EQ(State().selectionState, 0u);
    char* clip = OsClipboardGetString();
    if (clip) {
        EXPECT_EQ(std::string("selected text here").rfind(clip, 0), 0u) << clip;  // a prefix of the line
        EXPECT_GT(std::strlen(clip), 0u);
        OsClipboardFreeString(clip);
        // Paste puts the clipboard at the caret.
        OsClipboardPutString("pasted");
        Type("[]");
        Key(KEY_LEFT);
        Key(KEY_A + ('V' - 'A'), EVENT_MODIFIER_CTRL);
        EXPECT_EQ(Input(), "> [pasted]");
    }
    PasteInInputLine(" tail");
    EXPECT_NE(Input().find(" tail"), std::string::npos);
    // Scrolled back by one line, the row above the input line shows the
    // scroll position's line, and a press there picks that line.
    MoveLinePtr(1, 0);
    ASSERT_NE(GetLineAtMousePosition(rowY), nullptr);
    EXPECT_STREQ(GetLineAtMousePosition(rowY)->text, "first line");
    // A press below the band goes on to the world and selects nothing.
    EVENT_DATA_MOUSE below = {};
    below.x = 0.5f;
    below.y = 0.1f;
    EXPECT_EQ(ConsoleScreen::OnMouseDown(&below, nullptr), 1);
    EXPECT_EQ(State().selectionState, 0u);
    // A press on the strip below the input line drags the band's lower edge.
    Mouse(ConsoleScreen::OnMouseDown, 0.5f, 1.0f - s.height + 0.1f * fh);
    Mouse(ConsoleScreen::OnMouseMove, 0.5f, 0.5f);
    EXPECT_FLOAT_EQ(State().height, 0.5f);
    Mouse(ConsoleScreen::OnMouseMove, 0.5f, 0.999f);
    EXPECT_FLOAT_EQ(State().height, fh);  // never less than one line
    Mouse(ConsoleScreen::OnMouseMove, 0.5f, 0.6f);
    Mouse(ConsoleScreen::OnMouseUp, 0.5f, 0.6f);
    Idle(0.01f);  // the band slides at five window heights per second
    EXPECT_NEAR(State().layerMinY, 0.75f, 1e-5);
    Idle(1.0f);
    EXPECT_NEAR(State().layerMinY, 0.6f, 1e-5);
    Key(KEY_TILDE);  // closed: the band slides up at the same speed
    Idle(0.01f);
    EXPECT_NEAR(State().layerMinY, 0.65f, 1e-5);
    Idle(1.0f);
    EXPECT_FLOAT_EQ(State().layerMinY, 1.0f);
}

TEST_F(ConsoleScreenTest, BufferLimitScrollingAndOtherThreads) {
    for (int i = 0; i < 300; ++i) {
        ConsoleWriteA("line %d", DEFAULT_COLOR, i);
    }
    EXPECT_EQ(State().lineCount, CONSOLE_MAX_LINES);
    EXPECT_STREQ(ConsoleScreenLine(0)->text, "line 299");
    EXPECT_STREQ(ConsoleScreenLine(255)->text, "line 44");
    // Output goes below the input line; the scroll position moves by lines.
    GetInputLine();
    ConsoleWrite("after input", DEFAULT_COLOR);
    EXPECT_STREQ(ConsoleScreenLine(1)->text, "after input");
    MoveLinePtr(1, 0);
    EXPECT_STREQ(State().scroll->text, "line 299");
    MoveLinePtr(1, EVENT_MODIFIER_SHIFT);
    EXPECT_STREQ(State().scroll->text, "line 289");
    MoveLinePtr(0, 0);
    EXPECT_STREQ(State().scroll->text, "line 290");
    // Control with HOME and END: the oldest line and the head. When the
    // oldest line leaves the buffer, the scroll position moves to the next
    // newer one.
    Open();
    Key(KEY_HOME, EVENT_MODIFIER_CTRL);
    EXPECT_STREQ(State().scroll->text, "line 46");
    ConsoleWrite("one more", DEFAULT_COLOR);
    ASSERT_NE(State().scroll, nullptr);
    EXPECT_STREQ(State().scroll->text, "line 47");
    Key(KEY_END, EVENT_MODIFIER_CTRL);
    EXPECT_EQ(State().scroll, ConsoleScreenLine(0));
    // Lines written on another thread wait in the queue for the main thread.
    uint32_t before = State().lineCount;
    ConsoleCommandExecute("clear", 0);
    std::thread([] {
        for (int i = 0; i < 50; ++i) {
            ConsoleWriteA("worker %d", WARNING_COLOR, i);
        }
    }).join();
    EXPECT_EQ(State().lineCount, 0u);
    Idle(0.0f);
    EXPECT_EQ(State().lineCount, 50u);
    EXPECT_STREQ(ConsoleScreenLine(0)->text, "worker 49");
    EXPECT_EQ(ConsoleScreenLine(0)->color, WARNING_COLOR);
    ASSERT_NE(ConsoleScreenLine(0)->fontPointer, nullptr);
    EXPECT_GT(before, 0u);
}

// The console's font is the font cache's entry of its face and height: a
// user of the same key shares the font object, and the font commands give
// the old font's reference back.
TEST_F(ConsoleScreenTest, FontComesFromTheFontCache) {
    HTEXTFONT__* shared = FontCacheGenerateFont(CONSOLE_DEFAULT_FONT, 0, State().fontHeight);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(FontCacheGetFontPtr(shared), State().font);
    EXPECT_EQ(FontCacheCount(), 1u);
    ConsoleCommandExecute("fontsize 30", 0);
    EXPECT_NE(State().font, FontCacheGetFontPtr(shared));
    EXPECT_EQ(FontCacheCount(), 2u);
    ConsoleCommandExecute("font DejaVuSansMono", 0);
    EXPECT_EQ(FontCacheCount(), 2u);  // the condensed face at 0.03 went back
    ConsoleCommandExecute("default", 0);
    EXPECT_EQ(State().font, FontCacheGetFontPtr(shared));
    EXPECT_EQ(FontCacheCount(), 1u);
    FontCacheClose(shared);
}

TEST_F(ConsoleScreenTest, ScreenCommands) {
    ConsoleWrite("an error", ERROR_COLOR);
    // The band keeps its height (0.2): the line count follows the size.
    struct Case {
        const char* line;
        float fontHeight;
        float lines;
    } sizes[] = {{"fontsize 100", 0.05f, 4.0f},
                 {"fontsize 1", 0.01f, 20.0f},
                 {"fontsize", 0.01f, 20.0f},
                 {"fontsize 25", 0.025f, 8.0f},
                 {"fontsize 20", 0.02f, 10.0f}};
    for (const Case& c : sizes) {
        ConsoleCommandExecute(c.line, 0);
        EXPECT_FLOAT_EQ(State().fontHeight, c.fontHeight) << c.line;
        EXPECT_FLOAT_EQ(State().lines, c.lines) << c.line;
        EXPECT_FLOAT_EQ(State().height, 0.2f) << c.line;
        EXPECT_NE(State().font, nullptr);
    }
    ConsoleCommandExecute("fontcolor error 0 255 0", 0);
    const CONSOLELINE* error = nullptr;
    for (uint32_t i = 0; ConsoleScreenLine(i); ++i) {
        if (ConsoleScreenLine(i)->color == ERROR_COLOR && !std::strcmp(ConsoleScreenLine(i)->text, "an error")) {
            error = ConsoleScreenLine(i);
        }
    }
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->fontPointer->m_color.value, 0xFF00FF00u);
    // The text flags rebuild every line's string.
    ConsoleCommandExecute("proportionaltext", 0);
    EXPECT_EQ(error->fontPointer->m_flags, 8u | 0x10u);
    ConsoleCommandExecute("proportionaltext", 0);
    EXPECT_EQ(error->fontPointer->m_flags, 8u);
    ConsoleCommandExecute("fontcolor red 255 0 0", 0);
    EXPECT_STREQ(ConsoleScreenLine(0)->text,
                 "Unknown color class. Choose 'input','echo','warning','admin',or 'global' as the first parameter");
    ConsoleCommandExecute("fontcolor error 300 0 0", 0);
    EXPECT_STREQ(ConsoleScreenLine(0)->text, "Make sure to specify the red, green and blue colors.");
    EXPECT_STREQ(ConsoleScreenLine(1)->text, "One or more colors are not in the 0 to 255 range or missing.");
    EXPECT_EQ(ConsoleScreenColor(ERROR_COLOR).value, 0xFF00FF00u);
    std::string longWord = "fontcolor " + std::string(200, 'w') + " 1 2 3";
    ConsoleCommandExecute(longWord.c_str(), 0);  // cut, refused, no overflow
    ConsoleCommandExecute("bgcolor 128 1 2 3", 0);
    EXPECT_EQ(ConsoleScreenColor(BACKGROUND_COLOR).value, 0x80010203u);
    ConsoleCommandExecute("consolelines 20", 0);
    EXPECT_FLOAT_EQ(State().height, 0.4f);
    ConsoleCommandExecute("consolelines 0", 0);  // refused: nothing changes
    EXPECT_FLOAT_EQ(State().height, 0.4f);
    EXPECT_FLOAT_EQ(State().lines, 20.0f);
    ConsoleCommandExecute("consolelines", 0);
    EXPECT_STREQ(ConsoleScreenLine(0)->text, "Please specify how many lines to display");
    EXPECT_EQ(ConsoleScreenLine(0)->color, ERROR_COLOR);
    // Font names name files of the fonts folder only.
    ConsoleCommandExecute("font DejaVuSansMono", 0);
    EXPECT_STREQ(State().fontPath, "Fonts\\DejaVuSansMono.ttf");
    ConsoleCommandExecute("font ../../Fonts/DejaVuSansCondensed", 0);
    EXPECT_STREQ(State().fontPath, "Fonts\\DejaVuSansMono.ttf");
    ConsoleCommandExecute("font NoSuchFont", 0);
    EXPECT_STREQ(State().fontPath, "Fonts\\DejaVuSansMono.ttf");
    ConsoleCommandExecute("settings", 0);
    EXPECT_STREQ(ConsoleScreenLine(1)->text, "Font Name is Fonts\\DejaVuSansMono.ttf");
    ConsoleCommandExecute("default", 0);
    EXPECT_FLOAT_EQ(State().height, 0.2f);
    EXPECT_EQ(ConsoleScreenColor(ERROR_COLOR).value, 0xFFFF0000u);
    // repeat: once per idle event.
    ConsoleCommandExecute("clear", 0);
    ConsoleCommandExecute("repeat 3 say hello", 0);
    for (int i = 0; i < 5; ++i) {
        Idle(0.0f);
    }
    EXPECT_EQ(State().lineCount, 3u);
    EXPECT_STREQ(ConsoleScreenLine(2)->text, "hello");
    Key(KEY_TILDE);
    ConsoleCommandExecute("closeconsole", 0);
    EXPECT_FALSE(State().visible);
}

// Through the engine, as the client runs it: the console registered on the
// client's context sees the records of the input ring. The console key's own
// character is not typed, an auto-repeat of the key toggles the band again,
// and a close request of the system goes through the console's confirm-close
// callback and ends the loop.
struct RingRecord {
    OSINPUT kind;
    int32_t v1;
};
const RingRecord s_records[] = {
    {OS_INPUT_KEY_DOWN, KEY_TILDE}, {OS_INPUT_CHAR, '`'},           {OS_INPUT_KEY_UP, KEY_TILDE},
    {OS_INPUT_CHAR, 'a'},           {OS_INPUT_KEY_DOWN, KEY_TILDE}, {OS_INPUT_KEY_DOWN, KEY_TILDE},
    {OS_INPUT_KEY_UP, KEY_TILDE},   {OS_INPUT_CHAR, 'b'},           {OS_INPUT_CLOSE, 0},
};
size_t s_nextRecord = 0;
uint32_t s_engineNow = 0;
std::vector<int> s_visibleAfter;  // the band's state after each record

TEST_F(ConsoleScreenTest, TheEngineDeliversInputToTheConsoleOnTheClientsContext) {
    ConsoleScreenDestroy();  // started again by the context's initialise handler
    ScrnPerfEnable(1);       // which turns the performance display off
    s_nextRecord = 0;
    s_visibleAfter.clear();
    static const OSINPUTSOURCE source = {[](uint32_t, void*) {
                                             if (s_nextRecord > 0) {
                                                 s_visibleAfter.push_back(State().visible ? 1 : 0);
                                             }
                                             if (s_nextRecord == std::size(s_records)) {
                                                 return false;
                                             }
                                             const RingRecord& r = s_records[s_nextRecord++];
                                             OsInputPostEvent(r.kind, r.v1, r.kind == OS_INPUT_CHAR ? 1 : 0, 0, 0);
                                             return true;
                                         },
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr};
    OsInputSetSource(&source);
    EventSetClock([] { return s_engineNow; });
    EventSetWaitHook([](uint32_t ms) {
        if (ms != QINFINITE) {
            s_engineNow += ms;
        }
    });
    EventInitialize(1, 0);
    ASSERT_NE(EventCreateContextEx(
                  1,
                  [](const void*, void*) {
                      ConsoleScreenInitialize("title");
                      return 1;
                  },
                  nullptr, 10, 0),
              nullptr);
    EventDoMessageLoop();
    EventDestroy();
    EventSetWaitHook(nullptr);
    EventSetClock(nullptr);
    OsInputSetSource(nullptr);

    EXPECT_EQ(s_nextRecord, std::size(s_records));
    EXPECT_EQ(ScrnPerfIsEnabled(), 0);
    EXPECT_EQ(s_visibleAfter, (std::vector<int>{1, 1, 1, 1, 0, 1, 1, 1, 1}));
    EXPECT_EQ(Input(), "> ab");
}

// 4 x 4 block averages of the window (rows from the top), RGB.
std::vector<uint8_t> Thumbnail() {
    CiRect rect(0, 0, 600, 800);
    TQGrowableArray<CImVector> pixels;
    GxDevReadPixels(rect, pixels);
    std::vector<uint8_t> out(200 * 150 * 3);
    if (pixels.Count() != 800 * 600) {
        return {};
    }
    for (int by = 0; by < 150; ++by) {
        for (int bx = 0; bx < 200; ++bx) {
            uint32_t sum[3] = {};
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 4; ++x) {
                    CImVector c = pixels[uint32_t((by * 4 + y) * 800 + bx * 4 + x)];
                    sum[0] += c.r();
                    sum[1] += c.g();
                    sum[2] += c.b();
                }
            }
            for (int k = 0; k < 3; ++k) {
                out[size_t(by * 200 + bx) * 3 + k] = uint8_t(sum[k] / 16);
            }
        }
    }
    return out;
}

TEST_F(ConsoleScreenTest, OpenConsoleMatchesTheReferenceImage) {
    ConsoleWrite("Console screen reference", DEFAULT_COLOR);
    ConsoleWrite("an error line", ERROR_COLOR);
    ConsoleWrite("a warning line", WARNING_COLOR);
    Open();
    Type("typed");
    ClearedScene(0xFF204060u);
    RECTF all = {0, 0, 1, 1};
    PaintBackground(nullptr, &all, &all, 0.0f);
    PaintText(nullptr, &all, &all, 0.0f);
    std::vector<uint8_t> image = Thumbnail();
    ASSERT_EQ(image.size(), 200u * 150u * 3u);
    std::string reference = SourceDir() + "/tests/textures/data/console_screen.ppm";
    if (const char* out = std::getenv("CONSOLE_SCREEN_WRITE_REFERENCE")) {
        std::ofstream file(out, std::ios::binary);
        file << "P6\n200 150\n255\n";
        file.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    }
    std::ifstream in(reference, std::ios::binary);
    ASSERT_TRUE(in) << reference;
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    in.get();
    ASSERT_EQ(magic, "P6");
    ASSERT_EQ(w, 200);
    ASSERT_EQ(h, 150);
    std::vector<uint8_t> expected(image.size());
    in.read(reinterpret_cast<char*>(expected.data()), std::streamsize(expected.size()));
    uint32_t off = 0;
    for (size_t i = 0; i < image.size(); ++i) {
        if (std::abs(int(image[i]) - int(expected[i])) > 24) {
            ++off;
        }
    }
    EXPECT_LT(off, image.size() / 200) << "channels differing by more than 24";
    // The band covers the top fifth: its colour is the background over the clear colour.
    size_t band = (10 * 200 + 150) * 3, scene = (100 * 200 + 100) * 3;
    EXPECT_NEAR(image[band + 2], (0x60 * 0x3F) / 0xFF, 3);
    EXPECT_EQ(image[scene + 2], 0x60);
}

TEST_F(ConsoleScreenTest, TheBandHighlightAndCaretDrawInTheStateOfTheText) {
    ConsoleWrite("selected text here", DEFAULT_COLOR);
    Open();
    Type("typed");
    Key(KEY_LEFT);  // the caret inside the input line
    const CONSOLESCREENSTATE s = State();
    const float rowY = 1.0f - s.height + 2.25f * s.fontHeight;
    Mouse(ConsoleScreen::OnMouseDown, 0.0f, rowY);
    Mouse(ConsoleScreen::OnMouseMove, 0.5f, rowY);
    ASSERT_NE(State().selectionState, 0u);
    ClearedScene(0xFF204060u);
    RECTF all = {0, 0, 1, 1};
    std::vector<DrawnState> quads, text;
    {
        DrawWatch watch;
        PaintBackground(nullptr, &all, &all, 0.0f);
        quads = s_drawn;
    }
    {
        DrawWatch watch;
        PaintText(nullptr, &all, &all, 0.0f);  // the lines and the caret
        text = s_drawn;
    }
    ASSERT_EQ(quads.size(), 2u);  // the band and the highlight
    ASSERT_GE(text.size(), 2u);
    EXPECT_TRUE(text.front().textured);
    EXPECT_EQ(text.front().texBlend, int32_t(GxTexBlend_Modulate));
    for (const DrawnState& d : quads) {
        EXPECT_TRUE(d == text.front()) << "a quad drawn in a state of its own";
    }
    for (const DrawnState& d : text) {
        EXPECT_TRUE(d == text.front()) << "the caret drawn in a state of its own";
    }
    Mouse(ConsoleScreen::OnMouseUp, 0.5f, rowY);
}

TEST_F(ConsoleScreenTest, TheBandAndHighlightLookAsUntexturedQuadsOfTheirColours) {
    ConsoleWrite("selected text here", DEFAULT_COLOR);
    Open();
    const CONSOLESCREENSTATE s = State();
    const float rowY = 1.0f - s.height + 2.25f * s.fontHeight;
    Mouse(ConsoleScreen::OnMouseDown, 0.1f, rowY);
    Mouse(ConsoleScreen::OnMouseMove, 0.6f, rowY);
    ASSERT_NE(State().selectionState, 0u);
    RECTF all = {0, 0, 1, 1};
    ClearedScene(0xFF204060u);
    PaintBackground(nullptr, &all, &all, 0.0f);
    const std::vector<uint32_t> painted = TestWindowColors();
    // The same two quads untextured, in the states the band and the
    // highlight are drawn in.
    ClearedScene(0xFF204060u);
    const float band[4] = {0.0f, s.layerMinY, 1.0f, 1.0f};
    for (int which = 0; which < 2; ++which) {
        GxRsPush();
        GxRsSet(GxRs_Lighting, int32_t(0));
        GxRsSet(GxRs_Fogging, int32_t(0));
        GxRsSet(GxRs_DepthTest, int32_t(0));
        GxRsSet(GxRs_DepthWrite, int32_t(0));
        GxRsSet(GxRs_Culling, int32_t(0));
        GxRsSet(GxRs_PolygonOffset, 0.0f);
        GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Alpha));
        GxRsSet(GxRs_Texture0, static_cast<void*>(nullptr));
        float x0 = band[0], y0 = band[1], x1 = band[2], y1 = band[3];
        CImVector color = ConsoleScreenColor(BACKGROUND_COLOR);
        if (which == 1) {
            // The highlight spans the selected characters of the row under
            // the mouse.
            const CONSOLESCREENSTATE selected = State();
            color = ConsoleScreenColor(HIGHLIGHT_COLOR);
            x0 = selected.selection[0];
            y0 = selected.selection[1];
            x1 = selected.selection[2];
            y1 = selected.selection[3];
        }
        C3Vector v[4] = {C3Vector(x0, y0, 0.0f), C3Vector(x1, y0, 0.0f), C3Vector(x0, y1, 0.0f),
                         C3Vector(x1, y1, 0.0f)};
        static const uint16_t indices[4] = {0, 1, 2, 3};
        GxPrimLockVertexPtrs(4, v, sizeof(C3Vector), nullptr, 0, &color, 0, nullptr, 0, nullptr, 0, nullptr, 0);
        GxPrimDrawElements(GxPrim_TriangleStrip, 4, indices);
        GxPrimUnlockVertexPtrs();
        GxRsPop();
    }
    const std::vector<uint32_t> untextured = TestWindowColors();
    ASSERT_EQ(painted.size(), 800u * 600u);
    EXPECT_TRUE(painted == untextured) << "the band or the highlight looks other than its colour";
    EXPECT_NE(painted[10 * 800 + 400], 0x204060u);  // the band was drawn
    Mouse(ConsoleScreen::OnMouseUp, 0.6f, rowY);
}

}  // namespace
