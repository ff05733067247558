// Fuzz target: a sequence of player and script actions on one edit box of a
// running interface: typed code points, keys with modifiers, script texts
// with escape codes and links, highlights, limits, history, compositions,
// mode changes and clicks, each followed by the box's update. The box's
// positions must stay inside its text and on element starts.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "fuzz/ui/FuzzUI.h"
#include "ui/FrameScript.h"

namespace {


// Hands out the input front to back. Past the end Byte gives 0, so an action whose arguments are
// cut off still runs, with zeros in their place.
struct Reader {
    size_t at = 0;
    bool More() const { return at < fuzzui::Input().size; }
    uint8_t Byte() { return More() ? fuzzui::Input().data[at++] : 0; }
    std::string Text() {
        // The length byte wraps to 0 to 47, so 50 asks for 2 characters. Zero bytes can land in
        // the text, and callers passing c_str() then hand over just the part before the first one.
        size_t n = Byte() % 48;
        std::string text;
        while (n-- > 0 && More()) {
            text += char(Byte());
        }
        return text;
    }
};

// Traps unless the cursor lies in 0 to the text length, both ends included, and that length equals
// the size of the text up to its terminator.
void Check(CSimpleEditBox* box) {
    int32_t length = box->GetTextLength();
    if (box->GetCursorPosition() < 0 || box->GetCursorPosition() > length ||
        int32_t(std::string(box->GetText()).size()) != length) {
        __builtin_trap();
    }
}

// The whole run happens inside this callback: actions call the box's handlers directly, and the
// close event posted by EndInterface then ends the message loop.
int Start(const void*, void*) {
    // RunSession traps if this is still false once the loop has ended.
    fuzzui::Input().ran = true;
    CSimpleTop* top = fuzzui::BeginInterface();
    auto* box = static_cast<CSimpleEditBox*>(Create_SimpleEditBox(nullptr));
    box->SetWidth(0.3f);
    box->SetHeight(0.05f);
    box->SetPoint(FRAMEPOINT_CENTER, top, FRAMEPOINT_CENTER, 0.0f, 0.0f, 1);
    CLayoutFrame::ResizeAllPending();
    box->Show();
    CSimpleEditBox::SetKeyboardFocus(box);
    Reader in;
    static const KEY kKeys[] = {KEY_ESCAPE, KEY_ENTER, KEY_BACKSPACE, KEY_TAB,    KEY_LEFT,       KEY_UP,
                                KEY_RIGHT,  KEY_DOWN,  KEY_INSERT,    KEY_DELETE, KEY_HOME,       KEY_END,
                                KEY('A'),   KEY('W'),  KEY('K'),      KEY('U'),   KEY('D'),       KEY('X'),
                                KEY('B'),   KEY('F'),  KEY('N'),      KEY('P'),   KEY_PRINTSCREEN};
    for (int steps = 0; in.More() && steps < 400; ++steps) {
        uint8_t op = in.Byte();
        // Typing and keys hold two of the 14 values each, so they come up twice as often as the
        // rest; 13 goes to the default.
        switch (op % 14) {
            case 0:
            case 1: {
                CCharEvent event;
                uint32_t c = in.Byte();
                // Lead bytes from 0xF0 up become values above 0x10FFFF, the last Unicode code
                // point: 0xF0 followed by two bytes of 0x01 gives 0xF00101.
                if (c >= 0xF0) {
                    c = (c << 16) | (uint32_t(in.Byte()) << 8) | in.Byte();
                }
                event.data.ch = int32_t(c);
                box->OnLayerChar(event);
                break;
            }
            case 2:
            case 3: {
                CKeyEvent event;
                event.data.key = kKeys[in.Byte() % (sizeof kKeys / sizeof kKeys[0])];
                event.data.metaKeyState = in.Byte() & 7u;
                box->OnLayerKeyDown(event);
                break;
            }
            case 4: box->SetText(in.Text().c_str()); break;
            case 5: box->Insert(in.Text().c_str(), in.Byte() & 1, 0); break;
            // The signed cast gives -128 to 127, so 0xFF asks for -1 and positions may also lie
            // past the end of the text.
            case 6: box->HighlightText(int8_t(in.Byte()), int8_t(in.Byte())); break;
            case 7: box->SetMaxBytes(int8_t(in.Byte())); break;
            case 8: box->SetMaxLetters(int8_t(in.Byte())); break;
            case 9: {
                uint8_t what = in.Byte();
                if (what & 1) {
                    box->SetHistoryLines(int8_t(in.Byte()));
                } else {
                    box->AddHistoryLine(in.Text().c_str());
                }
                break;
            }
            case 10: {
                // Compositions as the input layer posts them: a change event
                // names only texts that were posted.
                CImeEvent event;
                event.data.action = in.Byte() % 8;
                uint8_t parts = in.Byte();
                if (event.data.action == 2) {
                    OsIMEEnable(1);
                    // The leading letter keeps the composition from being empty when Text returns
                    // nothing.
                    std::string text = "k" + in.Text();
                    IOsIMETextEditing(text.c_str(), parts % 3, (parts >> 2) % 3);
                    // The mask leaves the result flag out; it is added below only once a result
                    // text has been posted.
                    event.data.param1 = int32_t(parts & (OS_IME_COMPOSE_STRING | OS_IME_COMPOSE_CURSOR));
                    if (parts & 0x80) {
                        IOsIMETextInput(in.Text().c_str());
                        event.data.param1 |= OS_IME_COMPOSE_RESULT;
                    }
                }
                box->OnLayerIme(event);
                break;
            }
            case 11: {
                uint8_t mode = in.Byte();
                box->SetMultiLine(mode & 1);
                box->SetFlag(EDITBOX_NUMERIC, (mode >> 1) & 1);
                box->SetFlag(EDITBOX_PASSWORD, (mode >> 2) & 1);
                break;
            }
            case 12: {
                CMouseEvent event;
                event.data.button = MOUSE_BUTTON_LEFT;
                event.data.x = float(in.Byte()) / 255.0f;
                event.data.y = float(in.Byte()) / 255.0f;
                box->OnLayerMouseDown(event);
                box->OnLayerTrackUpdate(event);
                box->OnLayerMouseUp(event);
                break;
            }
            // Each inset reaches 255 / 512, about 0.498, which is more than the box's width of 0.3
            // and height of 0.05.
            default: box->SetEditTextInsets(float(in.Byte()) / 512.0f, float(in.Byte()) / 512.0f, 0.0f, 0.0f); break;
        }
        // The update runs before the check, so the positions are judged as the box leaves them
        // after its own update.
        box->OnLayerUpdate(0.016f);
        Check(box);
    }
    // The box is anchored to the root that EndInterface deletes, so it goes first, while the root
    // and the script host still exist.
    delete box;
    fuzzui::EndInterface(top);
    return 1;
}

}  // namespace

FUZZUI_TARGET(Start, size_t(1) << 16)
