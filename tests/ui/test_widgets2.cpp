// The text and container widgets on a UI root with the test install's
// images and a fixed-advance font: message frames (rows, insert modes,
// holding and fading), scrolling message frames (the ring, scrolling,
// paging, wrapping, fading, hyperlinks), scroll frames (ranges, offsets,
// handlers), and each kind's XML attributes and script methods.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "WidgetFixture.h"
#include "ui/CBackdropGenerator.h"
#include "ui/CRenderBatch.h"
#include "model/IModel.h"

using uitest::FreeTrees;
using uitest::Load;
using uitest::LoadOne;
using uitest::Log;
using uitest::Messages;
using uitest::Mouse;
using uitest::RunScript;

namespace {

// Drives the widgets through whole scenarios: XML literals are loaded inside a draw session, then
// script strings and direct C++ calls change the frames, and the tests compare texts, packed
// colours, rectangles and logged handler output with fixed values. Time passes through the elapsed
// seconds handed to OnLayerUpdate, so holds and fades are exact. Rectangles are read after
// CLayoutFrame::ResizeAllPending has worked out the anchors, with y growing upwards. State carries
// on from step to step and from one table row to the next, so moving or dropping a step changes
// what later ones should expect.
class Widget2Test : public uitest::DrawTest {};

// A macro because it is spliced between raw string literals: adjacent literals join into one
// string, which a const char* variable could not do. The raw form also keeps the backslash of the
// font path as it is.
#define MONO R"(font="Fonts\DejaVuSansMono.ttf")"

// A frame of rows of 20 units.
const char kNotices[] = R"(<Ui>
  <MessageFrame name="Notices" fadeDuration="2">
    <Size><AbsDimension x="400" y="100"/></Size>
    <Anchors><Anchor point="CENTER"/></Anchors>
    <FontString )" MONO R"(><FontHeight><AbsValue val="20"/></FontHeight></FontString>
  </MessageFrame>
  <MessageFrame name="Bulletin" insertMode="TOP">
    <Size><AbsDimension x="200" y="100"/></Size>
    <Anchors><Anchor point="TOPLEFT"/></Anchors>
    <FontString )" MONO R"(><FontHeight><AbsValue val="20"/></FontHeight></FontString>
    <TextInsets><AbsInset left="10" right="0" top="30" bottom="0"/></TextInsets>
  </MessageFrame>
</Ui>)";

// Colours are packed as 0xAARRGGBB, so the shift leaves alpha in the low byte: 0x80FF0000 gives
// 128.
uint32_t Alpha(const CSimpleFontString* string) {
    NVeltrax::CImVector color;
    string->GetVertexColor(color);
    return color.value >> 24;
}

// Gives the upper edge of the string's laid-out rectangle; a larger result means higher on screen.
// A string without a rectangle gives -1, so the pending layout has to be flushed before two rows
// are compared.
float Top(CSimpleFontString* string) {
    CRect rect;
    return string->GetRect(&rect) ? rect.maxy : -1.0f;
}

}  // namespace

// Two frames share the document: Bulletin covers the top insert mode and the insets, Notices
// everything after that. Notices is used for row counts, then fading, overflow, insert order,
// wrapping and Clear, with Clear separating the later stages so that no rows are left over from
// the one before.
TEST_F(Widget2Test, MessageFrameRowsHoldAndFade) {
    uitest::RunDrawSession([] {
        CStatus status;
        std::vector<CSimpleFrame*> frames = Load(kNotices, status);
        ASSERT_EQ(frames.size(), 2u) << Messages(status);
        auto* notices = dynamic_cast<CSimpleMessageFrame*>(frames[0]);
        ASSERT_NE(notices, nullptr);
        // Insets shrink the text rectangle: the first row starts 10 across
        // and 30 down, and the 30 units cost the rows they cover.
        auto* bulletin = dynamic_cast<CSimpleMessageFrame*>(frames[1]);
        ASSERT_NE(bulletin, nullptr);
        EXPECT_EQ(bulletin->GetInsertMode(), MESSAGEFRAME_INSERT_TOP);
        float rowHeight = bulletin->DefaultAttributes().m_textHeight;
        // In units this is (100 - 30) / 20 = 3.5, so three rows if the font layer returns the 20
        // asked for; without the top inset it would be five. The expected count uses the height
        // read back from the frame because the font layer may settle on another one.
        EXPECT_EQ(bulletin->GetRows(), int32_t(std::floor((PixelsToDDC(100) - PixelsToDDC(30)) / rowHeight)));
        bulletin->AddMessage("Reef", NVeltrax::CImVector(0xFFFFFFFFu), 0.0f, 0);
        // An update of zero seconds places the waiting message in a row without using up any of
        // its time. The layout flush after it is what gives the row's string a rectangle to read.
        bulletin->OnLayerUpdate(0.0f);
        CLayoutFrame::ResizeAllPending();
        CRect board;
        CRect first;
        ASSERT_TRUE(bulletin->GetRect(&board));
        ASSERT_TRUE(bulletin->SlotNode(0).string->GetRect(&first));
        EXPECT_NEAR(first.minx - board.minx, PixelsToDDC(10), 1e-5f);
        // y grows upwards, so the distance down from the board's top edge is the board's maxy less
        // the row's maxy.
        EXPECT_NEAR(board.maxy - first.maxy, PixelsToDDC(30), 1e-5f);
        // Rows from the text rectangle over the row height (the font's
        // height as the font layer gave it), also a hair below a whole count.
        float row = notices->DefaultAttributes().m_textHeight;
        ASSERT_GT(row, 0.0f);
        // The second height is the nearest thing to five rows that still falls short: a plain
        // floor of the quotient could give 4, so the expected 5 asks for a small tolerance. The
        // third limits that tolerance, since 4.99 rows must still count as 4. Half a row gives
        // none.
        const struct {
            float height;
            int32_t rows;
        } sizes[] = {{5 * row, 5}, {5 * row * (1.0f - 1e-7f), 5}, {4.99f * row, 4}, {0.5f * row, 0}};
        for (const auto& size : sizes) {
            notices->SetHeight(size.height);
            CLayoutFrame::ResizeAllPending();
            EXPECT_EQ(notices->GetRows(), size.rows) << size.height / row;
        }
        // Back to five rows, because the overflow and wrapping stages below count on exactly that
        // many.
        notices->SetHeight(5 * row);
        CLayoutFrame::ResizeAllPending();
        ASSERT_EQ(notices->GetRows(), 5);
        EXPECT_EQ(notices->GetFadeDuration(), 2.0f);
        EXPECT_EQ(notices->GetInsertMode(), MESSAGEFRAME_INSERT_BOTTOM);

        // Held 1 s at its own colour, then faded over 2 s, then hidden; a
        // message with hold time 0 stays.
        RunScript("Notices:AddMessage('Tide turning', 1, 0.5, 0, 0.8, 1) Notices:AddMessage('Harbour open', 0, 1, 0)");
        // AddMessage only queues. Both messages stay pending, with no row changed, until the next
        // OnLayerUpdate moves them into slots and empties the queue.
        EXPECT_EQ(notices->NumPending(), 2u);
        notices->OnLayerUpdate(0.0f);
        EXPECT_EQ(notices->NumPending(), 0u);
        EXPECT_EQ(notices->GetNumVisible(), 2);
        // Slot 0 holds the newest message, so the one added second is found here and the first has
        // moved to slot 1. The references can be kept through the steps below because no message
        // is added there and the slots keep their messages.
        const CSimpleMessageFrame::CSimpleMessageFrameLineNode& kept = notices->SlotNode(0);
        const CSimpleMessageFrame::CSimpleMessageFrameLineNode& fading = notices->SlotNode(1);
        EXPECT_STREQ(kept.string->GetText(), "Harbour open");
        EXPECT_STREQ(fading.string->GetText(), "Tide turning");
        struct STEP {
            float elapsed;
            bool visible;
            uint32_t alpha;
        };
        // The time left over when the hold ends is not taken from the fade: 0.5 + 0.75 passes the
        // 1 s hold by 0.25, yet the next 0.5 leaves 1.5 of 2 s. The fade counts down from 255 and
        // not from the message's 204: 255 * 1.5 / 2 = 191.25, cut to 191, then 255 * 0.5 / 2 =
        // 63.75, cut to 63. The last step hides the string without recolouring it, so 63 remains.
        const STEP steps[] = {
            {0.5f, true, 204},   // holding at its own alpha (0.8)
            {0.75f, true, 204},  // the hold ends; fading starts at the next update
            {0.5f, true, 191},   // 1.5 s of 2 left
            {1.0f, true, 63},    // 0.5 s left
            {0.75f, false, 63},  // the fade ran out
        };
        for (const STEP& step : steps) {
            notices->OnLayerUpdate(step.elapsed);
            EXPECT_EQ(fading.visible, step.visible) << step.elapsed;
            EXPECT_EQ(fading.string->IsShown(), step.visible);
            EXPECT_EQ(Alpha(fading.string), step.alpha) << step.elapsed;
            EXPECT_TRUE(kept.visible);
            EXPECT_EQ(Alpha(kept.string), 255u);
        }
        // The faded row no longer counts, although its slot still exists; what is left is the
        // message without a hold time.
        EXPECT_EQ(notices->GetNumVisible(), 1);

        // Six messages in five rows: slots hold the newest five, the first fell out.
        notices->Clear();
        EXPECT_EQ(notices->GetNumVisible(), 0);
        for (int i = 1; i <= 6; ++i) {
            notices->AddMessage(std::to_string(i).c_str(), NVeltrax::CImVector(0xFFFFFFFFu), 0.0f, 0);
        }
        notices->OnLayerUpdate(0.0f);
        ASSERT_EQ(notices->GetNumVisible(), 5);
        // Slot n should hold message 6 - n: slot 0 has "6" and slot 4 has "2".
        for (int slot = 0; slot < 5; ++slot) {
            EXPECT_STREQ(notices->SlotNode(slot).string->GetText(), std::to_string(6 - slot).c_str());
        }
        // BOTTOM: slot 0 on the bottom row; TOP: on the top row.
        CLayoutFrame::ResizeAllPending();
        EXPECT_LT(Top(notices->SlotNode(0).string), Top(notices->SlotNode(1).string));
        // Changing the mode moves the rows on screen and leaves the slots alone: slot 0 still
        // holds "6" afterwards. The new anchors show in the rectangles only after another layout
        // flush.
        notices->SetInsertMode(MESSAGEFRAME_INSERT_TOP);
        CLayoutFrame::ResizeAllPending();
        EXPECT_GT(Top(notices->SlotNode(0).string), Top(notices->SlotNode(1).string));
        EXPECT_STREQ(notices->SlotNode(0).string->GetText(), "6");

        // A message that wraps to three lines takes three rows.
        notices->Clear();
        notices->AddMessage("old", NVeltrax::CImVector(0xFFFFFFFFu), 0.0f, 0);
        notices->OnLayerUpdate(0.0f);
        // Spaces go in at 30 and 61, giving runs of 30, 30 and 28 letters. One run fits the 400
        // units of width and two do not, so the text breaks into three lines at known places.
        std::string longText(90, 'w');
        for (size_t i = 30; i < longText.size(); i += 31) {
            longText[i] = ' ';
        }
        notices->AddMessage(longText.c_str(), NVeltrax::CImVector(0xFFFFFFFFu), 0.0f, 0);
        notices->OnLayerUpdate(0.0f);
        EXPECT_EQ(notices->SlotNode(0).string->GetText(), longText);
        // The message sits in slot 0, and the two slots after it are left invisible to make room
        // for its other lines. That pushes "old" from slot 0 to slot 3, not to slot 1.
        EXPECT_FALSE(notices->SlotNode(1).visible);
        EXPECT_FALSE(notices->SlotNode(2).visible);
        EXPECT_STREQ(notices->SlotNode(3).string->GetText(), "old");

        // Clear also drops what was not shown yet.
        notices->AddMessage("late", NVeltrax::CImVector(0xFFFFFFFFu), 0.0f, 0);
        // The message is still queued when Clear runs. The update after it would place anything
        // left in the queue, so a count of zero shows that the queue was emptied along with the
        // rows.
        notices->Clear();
        notices->OnLayerUpdate(0.0f);
        EXPECT_EQ(notices->GetNumVisible(), 0);
        FreeTrees();
    });
}

namespace {

// Eight messages of history in a frame three 12-unit lines high.
const char kLog[] = R"(<Ui>
  <ScrollingMessageFrame name="Logbook" maxLines="8" fadeDuration="2" displayDuration="4">
    <Size><AbsDimension x="300" y="45"/></Size>
    <Anchors><Anchor point="BOTTOMLEFT"/></Anchors>
    <FontString )" MONO R"(><FontHeight><AbsValue val="12"/></FontHeight></FontString>
    <Scripts>
      <OnHyperlinkClick>Log("link", arg1, arg2)</OnHyperlinkClick>
      <OnHyperlinkEnter>Log("enter", arg1)</OnHyperlinkEnter>
      <OnHyperlinkLeave>Log("leave", arg1)</OnHyperlinkLeave>
      <OnMessageScrollChanged>scrolled = (scrolled or 0) + 1</OnMessageScrollChanged>
    </Scripts>
  </ScrollingMessageFrame>
</Ui>)";

// The displayed rows' texts, bottom first.
std::string Rows(CSimpleMessageScrollFrame* frame) {
    std::string rows;
    // The loop stops at GetNumDisplayed because DisplayNodes can be longer: nodes of rows that no
    // longer fit stay in the vector, hidden.
    for (int32_t i = 0; i < frame->GetNumDisplayed(); ++i) {
        rows += (i ? "," : "") + std::string(frame->DisplayNodes()[size_t(i)]->string->GetText());
    }
    return rows;
}

}  // namespace

// The script global "scrolled" counts how often OnMessageScrollChanged has run, which shows
// whether a call laid the rows out again even where the rows look the same. The frame, its
// messages and this counter carry on through the whole test.
TEST_F(Widget2Test, ScrollingMessageFrameLinesScrollingWrappingAndLinks) {
    uitest::RunDrawSession([] {
        auto* log = LoadOne<CSimpleMessageScrollFrame>(kLog);
        ASSERT_NE(log, nullptr);
        EXPECT_EQ(log->GetMaxLines(), 8);
        // maxLines is 8, so m1 to m8 fill ring slots 0 to 7 and m9 goes back to slot 0 in place of
        // m1. The ring is then full, and each later message costs the oldest one.
        for (int i = 1; i <= 9; ++i) {
            RunScript(("Logbook:AddMessage('m" + std::to_string(i) + "')").c_str());
        }
        // The ninth overwrote the first slot; three rows fit. Every message
        // added at the bottom lays the rows out at once, and so runs
        // OnMessageScrollChanged, even two from one script.
        EXPECT_EQ(uitest::Global("scrolled"), "9");
        struct STATE {
            const char* script;
            const char* rows;
            const char* logged;  // GetNumMessages, GetCurrentLine, GetCurrentScroll, AtBottom
            // A running total since the frame was loaded, not the runs of this row alone. An
            // unchanged total means that the script did not run the handler, as when ScrollUp is
            // called at the top.
            const char* scrolled;
        };
        // A message added while scrolled back leaves the rows in place: with m10 the offset grows
        // from 1 to 2 and no handler runs. A page covers the displayed rows less one: with three
        // rows PageUp goes from offset 0 to 2, and the four handler runs fit three steps up and
        // one back. With a single row shown, PageDown moves one step, from 7 to 6. In the last
        // AddMessage row, ScrollToTop shows m5; m13 then overwrites m5, so the view passes on to
        // m6 at the same offset, 7.
        const STATE states[] = {
            {"", "m9,m8,m7", "8 0 0 1", "9"},
            {"Logbook:ScrollUp()", "m8,m7,m6", "8 0 1 nil", "10"},
            {"Logbook:AddMessage('m10')", "m8,m7,m6", "8 1 2 nil", "10"},
            {"Logbook:ScrollToBottom()", "m10,m9,m8", "8 1 0 1", "11"},
            {"Logbook:PageUp()", "m8,m7,m6", "8 1 2 nil", "15"},
            // The top view has the oldest message at the bottom row.
            {"Logbook:ScrollToTop()", "m3", "8 1 7 nil", "16"},
            {"Logbook:ScrollUp()", "m3", "8 1 7 nil", "16"},
            {"Logbook:PageDown()", "m4,m3", "8 1 6 nil", "17"},
            // An offset that is no 32-bit integer moves nothing.
            {"Logbook:SetScrollFromBottom(1e300) Logbook:SetScrollFromBottom(-1/0) "
             "Logbook:SetScrollFromBottom(0/0)",
             "m4,m3", "8 1 6 nil", "17"},
            {"Logbook:SetScrollFromBottom(1)", "m9,m8,m7", "8 1 1 nil", "18"},
            {"Logbook:ScrollDown() Logbook:ScrollDown()", "m10,m9,m8", "8 1 0 1", "19"},
            {"Logbook:AddMessage('m11') Logbook:AddMessage('m12')", "m12,m11,m10", "8 3 0 1", "21"},
            // A new message over the top row's slot moves the view up a step.
            {"Logbook:ScrollToTop() Logbook:AddMessage('m13')", "m6", "8 4 7 nil", "23"},
            // A full page down steps back one row.
            {"Logbook:SetScrollFromBottom(4)", "m9,m8,m7", "8 4 4 nil", "24"},
            {"Logbook:PageDown()", "m11,m10,m9", "8 4 2 nil", "28"},
            {"Logbook:ScrollToBottom()", "m13,m12,m11", "8 4 0 1", "29"},
        };
        for (const STATE& state : states) {
            RunScript(state.script);
            EXPECT_EQ(Rows(log), state.rows) << state.script;
            // Queried in a second script, so that its one logged line holds nothing but the
            // answers. The line reads as message count, ring slot of the newest message, rows
            // scrolled back, and 1 or nil for being at the bottom; "8 1 2 nil" is a full ring,
            // newest in slot 1, two rows back.
            std::vector<std::string> logged = RunScript(
                "Log(Logbook:GetNumMessages(), Logbook:GetCurrentLine(), Logbook:GetCurrentScroll(), "
                "Logbook:AtBottom())");
            ASSERT_EQ(logged.size(), 1u);
            EXPECT_EQ(logged[0], state.logged) << state.script;
            EXPECT_EQ(uitest::Global("scrolled"), state.scrolled) << state.script;
        }

        // A wrapped message takes one row of two lines; the older rows move up.
        float oneLine = log->DisplayNodes()[0]->string->GetStringHeight();
        RunScript("Logbook:AddMessage('a long message that wraps past the width of the log')");
        // Two lines for the new message and one for the message above it use up the three lines
        // that fit, so two rows are displayed.
        EXPECT_EQ(log->GetNumDisplayed(), 2);
        // A quarter of a line of tolerance leaves room for line spacing and still tells two lines
        // from one or three.
        EXPECT_NEAR(log->DisplayNodes()[0]->string->GetStringHeight(), 2 * oneLine, 0.25f * oneLine);
        ASSERT_GE(log->DisplayNodes().size(), 3u);
        EXPECT_FALSE(log->DisplayNodes()[2]->string->IsShown());

        // Fading at the bottom: 4 s shown, then 2 s fading, then hidden.
        CSimpleFontString* newest = log->DisplayNodes()[0]->string;
        // The hold is 4 s and the 0.5 s beyond it is not taken from the fade, so alpha is still
        // 255. One second into the 2 s fade gives 255 / 2, cut to 127; the next 1.5 s is more than
        // the second left, and the row is hidden.
        log->OnLayerUpdate(4.5f);
        EXPECT_EQ(Alpha(newest), 255u);
        log->OnLayerUpdate(1.0f);
        EXPECT_EQ(Alpha(newest), 127u);
        log->OnLayerUpdate(1.5f);
        EXPECT_FALSE(newest->IsShown());
        // Scrolling back shows the history opaque again.
        RunScript("Logbook:ScrollUp() Logbook:ScrollDown()");
        EXPECT_TRUE(newest->IsShown());
        EXPECT_EQ(Alpha(newest), 255u);
        // So do the steps that find the view already there.
        for (const char* again : {"Logbook:ScrollToBottom()", "Logbook:SetScrollFromBottom(0)"}) {
            // The scrolling before, and then the first pass, started the times over, so the same
            // 4.5 s and 1 s bring the row back to 127 in both passes. Neither call changes the
            // offset, so it has to reset the rows even when there is nothing to scroll.
            log->OnLayerUpdate(4.5f);
            log->OnLayerUpdate(1.0f);
            ASSERT_EQ(Alpha(newest), 127u) << again;
            RunScript(again);
            EXPECT_EQ(Alpha(newest), 255u) << again;
        }

        // Colours by id: the sixth argument above 1 is the id alone.
        RunScript("Logbook:AddMessage('hail', 1, 1, 1, 7) Logbook:UpdateColorByID(7, 1, 0, 0)");
        // The new colour reaches a row that is already displayed. No alpha is passed, and the
        // result is opaque red.
        NVeltrax::CImVector color;
        log->DisplayNodes()[0]->string->GetVertexColor(color);
        EXPECT_EQ(color.value, 0xFFFF0000u);
        // Id 0 names no message: the rows without an id keep their colour.
        NVeltrax::CImVector plain;
        // The row's own colour is noted beforehand, so the check holds whatever that colour is.
        // Had id 0 matched messages added without an id, this row would have turned blue.
        log->DisplayNodes()[1]->string->GetVertexColor(plain);
        RunScript("Logbook:UpdateColorByID(0, 0, 0, 1)");
        log->DisplayNodes()[0]->string->GetVertexColor(color);
        EXPECT_EQ(color.value, 0xFFFF0000u);
        NVeltrax::CImVector after;
        log->DisplayNodes()[1]->string->GetVertexColor(after);
        EXPECT_EQ(after.value, plain.value);

        // Hyperlinks: one button per link, the link text (never a format) to
        // the handlers; rebuilding reuses the pooled buttons.
        RunScript("Logbook:AddMessage('take |Hitem:%s%n:4|h[Driftwood]|h and |Hquest:9|h[Mooring]|h')");
        // A link is written |H, target, |h, shown text, |h. The button's link is the part between
        // |H and the first |h, so "[Driftwood]" is not in it; the percent signs in the target have
        // to come through as plain characters.
        ASSERT_EQ(log->ActiveHyperlinks().size(), 2u);
        CSimpleHyperlinkButton* first = log->ActiveHyperlinks()[0];
        EXPECT_EQ(first->GetLink(), "item:%s%n:4");
        EXPECT_EQ(log->ActiveHyperlinks()[1]->GetLink(), "quest:9");
        CRect rect;
        ASSERT_TRUE(first->GetRect(&rect));
        EXPECT_GT(rect.maxx - rect.minx, 0.0f);
        EXPECT_LT(rect.maxx - rect.minx, 0.3f);
        CRect line;
        ASSERT_TRUE(log->DisplayNodes()[0]->string->GetRect(&line));
        EXPECT_GE(rect.minx, line.minx);
        EXPECT_GT(rect.minx, line.minx + 0.01f);  // after "take "
        EXPECT_LE(rect.maxy, line.maxy + 1e-4f);
        EXPECT_GE(rect.miny, line.miny - 1e-4f);
        // A one-line message: the link is as tall as its line.
        EXPECT_NEAR(rect.maxy - rect.miny, line.maxy - line.miny, 1e-4f);
        // The middle of the button is used for the press and the release, so that both fall on the
        // link and together make one click.
        float cx = (rect.minx + rect.maxx) / 2;
        float cy = (rect.miny + rect.maxy) / 2;
        Log().clear();
        first->OnLayerCursorEnter();
        first->OnLayerMouseDown(Mouse(MOUSE_BUTTON_LEFT, cx, cy));
        first->OnLayerMouseUp(Mouse(MOUSE_BUTTON_LEFT, cx, cy));
        // OnClick takes the button as a bit: 8 is reported as Button4, and 64, which has no name,
        // as UNKNOWN. With the press and release before it, that makes three "link" lines between
        // "enter" and "leave".
        first->OnClick(8, 0);
        first->OnClick(64, 0);
        first->OnLayerCursorExit(0);
        std::vector<std::string> expected = {"enter item:%s%n:4", "link item:%s%n:4 LeftButton",
                                             "link item:%s%n:4 Button4", "link item:%s%n:4 UNKNOWN",
                                             "leave item:%s%n:4"};
        EXPECT_EQ(Log(), expected);
        // Counts the pool and not just the buttons in use. Each refresh hands the links out again,
        // so a count that grew over the five passes would mean new buttons made where idle ones
        // were at hand.
        size_t buttons = log->NumHyperlinkButtons();
        for (int i = 0; i < 5; ++i) {
            log->RefreshHyperlinks();
        }
        EXPECT_EQ(log->NumHyperlinkButtons(), buttons);
        // A faded message's links stop answering.
        log->OnLayerUpdate(4.5f);
        log->OnLayerUpdate(2.5f);
        // A 4 s hold and a 2 s fade are both over. The button is still read through its old
        // pointer here, so one that leaves the active list has to stay alive, hidden, in the pool.
        EXPECT_TRUE(log->ActiveHyperlinks().empty());
        EXPECT_FALSE(first->IsShown());
        EXPECT_FALSE(first->IsVisible());

        // A message taller than the frame is never displayed.
        RunScript("Logbook:SetFontHeight(60)");
        // 60 units do not fit into a frame 45 high, so not even the newest message gets a row. The
        // view still counts as being at the bottom, because that depends on the offset and not on
        // what is displayed.
        EXPECT_EQ(log->GetNumDisplayed(), 0);
        EXPECT_TRUE(log->AtBottom());
        // The height is rounded in the script because it has been through a float conversion. The
        // third row shows a difference between the methods: SetFontHeight raises a usage error for
        // a wrong argument, while SetScrollFromBottom and UpdateColorByID let it pass and the
        // script runs on to its Log.
        uitest::CALL calls[] = {
            {"Log(math.floor(Logbook:GetFontHeight() + 0.5))", "60"},
            {"Logbook:SetFontHeight('big')", "error Usage: SetFontHeight(pixelHeight)"},
            {"Logbook:SetScrollFromBottom('x') Logbook:UpdateColorByID(1) Log('ok')", "ok"},
            {"Log(Logbook:GetNumLinesDisplayed())", "0"},
        };
        // RunCalls gets a pointer and a count. The division gives the count only while calls is a
        // real array in this scope; with a pointer it would give a wrong number.
        uitest::RunCalls(calls, sizeof calls / sizeof calls[0]);
        FreeTrees();
    });
}

// Rows take their messages' colours, fading states and heights as the
// messages move up, whatever each row showed before: messages in one colour
// beside others, one fading beside fresh ones, a wrapped one, and a link
// that only the grammar rules complete ("|1" chooses the form "|").
TEST_F(Widget2Test, ScrollingMessageFrameRowsFollowTheirMessagesUp) {
    uitest::RunDrawSession([] {
        auto* log = LoadOne<CSimpleMessageScrollFrame>(kLog);
        ASSERT_NE(log, nullptr);
        // Lists the rows' colours bottom first, in the same order as Rows, as eight hex digits
        // with alpha in front. A comma, eight digits and the terminator need 10 of the 16
        // characters.
        auto looks = [log] {
            std::string rows;
            for (int32_t i = 0; i < log->GetNumDisplayed(); ++i) {
                NVeltrax::CImVector color;
                log->DisplayNodes()[size_t(i)]->string->GetVertexColor(color);
                char text[16];
                std::snprintf(text, sizeof text, "%s%08X", i ? "," : "", color.value);
                rows += text;
            }
            return rows;
        };
        // Gives each row's height as a whole number of lines, bottom first; lround takes out small
        // differences in spacing. A row without a rectangle shows as -1, so the layout must be
        // flushed before the call.
        auto lines = [log](float oneLine) {
            std::string rows;
            for (int32_t i = 0; i < log->GetNumDisplayed(); ++i) {
                CRect rect;
                bool placed = log->DisplayNodes()[size_t(i)]->string->GetRect(&rect);
                rows +=
                    (i ? "," : "") + std::to_string(placed ? int(std::lround((rect.maxy - rect.miny) / oneLine)) : -1);
            }
            return rows;
        };
        // "z" fades while "a", in the same colour, is fresh; the row that
        // showed "z" shows "a" and then "b" as they move up.
        RunScript("Logbook:AddMessage('z')");
        // This ends the 4 s hold of "z" before "a" exists. The later second takes "z" halfway
        // through its 2 s fade, 255 / 2 cut to 127 or 7F, while "a" still has 3 s of its hold
        // left.
        log->OnLayerUpdate(4.5f);
        RunScript("Logbook:AddMessage('a')");
        log->OnLayerUpdate(1.0f);
        EXPECT_EQ(looks(), "FFFFFFFF,7FFFFFFF");
        // No time passes between these rows, so "z" stays at 7F until "c" pushes it out of the
        // three rows. Each row of the frame must take on the colour and alpha of the message that
        // arrives in it: the one that showed the faded "z" has to be opaque for "b". The green set
        // by id stays with "blue" when it moves up and when the view scrolls, so it belongs to the
        // message. A sixth argument of 0.5 is an alpha, 80 in hex, while 5 is an id.
        const struct {
            const char* script;
            const char* rows;
            const char* looks;
        } steps[] = {
            {"Logbook:AddMessage('b')", "b,a,z", "FFFFFFFF,FFFFFFFF,7FFFFFFF"},
            {"Logbook:AddMessage('c')", "c,b,a", "FFFFFFFF,FFFFFFFF,FFFFFFFF"},
            {"Logbook:AddMessage('red', 1, 0, 0)", "red,c,b", "FFFF0000,FFFFFFFF,FFFFFFFF"},
            {"Logbook:AddMessage('red again', 1, 0, 0)", "red again,red,c", "FFFF0000,FFFF0000,FFFFFFFF"},
            {"Logbook:AddMessage('d')", "d,red again,red", "FFFFFFFF,FFFF0000,FFFF0000"},
            {"Logbook:AddMessage('blue', 0, 0, 1, 5)", "blue,d,red again", "FF0000FF,FFFFFFFF,FFFF0000"},
            {"Logbook:UpdateColorByID(5, 0, 1, 0)", "blue,d,red again", "FF00FF00,FFFFFFFF,FFFF0000"},
            {"Logbook:AddMessage('e')", "e,blue,d", "FFFFFFFF,FF00FF00,FFFFFFFF"},
            {"Logbook:ScrollUp()", "blue,d,red again", "FF00FF00,FFFFFFFF,FFFF0000"},
            {"Logbook:ScrollDown()", "e,blue,d", "FFFFFFFF,FF00FF00,FFFFFFFF"},
            // Two half-clear messages alike; scrolled back, both are opaque.
            {"Logbook:AddMessage('dim', 1, 1, 1, 0.5) Logbook:AddMessage('dim again', 1, 1, 1, 0.5)", "dim again,dim,e",
             "80FFFFFF,80FFFFFF,FFFFFFFF"},
            {"Logbook:ScrollUp()", "dim,e,blue", "FFFFFFFF,FFFFFFFF,FF00FF00"},
            {"Logbook:ScrollDown()", "dim again,dim,e", "FFFFFFFF,FFFFFFFF,FFFFFFFF"},
        };
        for (const auto& step : steps) {
            RunScript(step.script);
            EXPECT_EQ(Rows(log), step.rows) << step.script;
            EXPECT_EQ(looks(), step.looks) << step.script;
        }

        // Heights: a wrapped message keeps its two lines as it moves up, and
        // a new font height is measured again.
        CLayoutFrame::ResizeAllPending();
        // The row height is taken from a laid-out rectangle and not from the font height of 12, so
        // that lines() divides by what one line really covers.
        CRect rect;
        ASSERT_TRUE(log->DisplayNodes()[0]->string->GetRect(&rect));
        float oneLine = rect.maxy - rect.miny;
        RunScript("Logbook:AddMessage('a long message that wraps past the width of the log')");
        CLayoutFrame::ResizeAllPending();
        // The wrapped message takes two of the three lines, leaving one for the message above it.
        // After "f" arrives the order is "1,2": the two-line height has moved up with its message.
        EXPECT_EQ(lines(oneLine), "2,1");
        RunScript("Logbook:AddMessage('f')");
        CLayoutFrame::ResizeAllPending();
        EXPECT_EQ(lines(oneLine), "1,2");
        RunScript("Logbook:SetFontHeight(6)");
        CLayoutFrame::ResizeAllPending();
        // Only the start is compared, because the smaller font makes room for more rows of older
        // messages.
        EXPECT_EQ(Rows(log).substr(0, 4), "f,a ");
        ASSERT_TRUE(log->DisplayNodes()[1]->string->GetRect(&rect));
        // At 6 units the long message fits on one line, so its row should measure half of the
        // earlier single line. A height kept from the larger font would be two full lines, far
        // outside the tolerance.
        EXPECT_NEAR(rect.maxy - rect.miny, oneLine / 2, 0.25f * oneLine);

        // The rules turn "|1|;|;H" into a link code: the row shows the link
        // and has its button, also after it moves up.
        RunScript("Logbook:SetFontHeight(12) Logbook:AddMessage('take|1|;|;Hitem:4|h[Rope]|h')");
        // In "|1|;|;" both forms are a single "|", so the choice comes out the same whatever
        // number it goes by. What is left joins up with the H behind it to make "|H".
        EXPECT_EQ(std::string(log->DisplayNodes()[0]->string->GetText()), "take|Hitem:4|h[Rope]|h");
        // The link code exists only once the rules have been applied, so links have to be looked
        // for in the expanded text; the text as passed in has no "|H".
        ASSERT_EQ(log->ActiveHyperlinks().size(), 1u);
        EXPECT_EQ(log->ActiveHyperlinks()[0]->GetLink(), "item:4");
        RunScript("Logbook:AddMessage('g')");
        EXPECT_EQ(Rows(log), "g,take|Hitem:4|h[Rope]|h,f");
        ASSERT_EQ(log->ActiveHyperlinks().size(), 1u);
        EXPECT_EQ(log->ActiveHyperlinks()[0]->GetLink(), "item:4");

        // A ring of one: each message overwrites the one its row showed.
        log->SetMaxLines(1);
        RunScript("Logbook:AddMessage('x', 1, 0, 0) Logbook:AddMessage('y')");
        EXPECT_EQ(Rows(log), "y");
        EXPECT_EQ(looks(), "FFFFFFFF");
        // A message given the text of the slot it overwrites keeps it.
        log->AddMessage(log->GetLine(log->GetNewest()).text, nullptr, 0);
        EXPECT_EQ(Rows(log), "y");
        FreeTrees();
    });
}

namespace {

// A child 300 units high in a frame 200 high; the child's hidden grandchild
// reaches further down and widens nothing.
const char kHold[] = R"(<Ui>
  <ScrollFrame name="Hold">
    <Size><AbsDimension x="200" y="200"/></Size>
    <Anchors><Anchor point="CENTER"/></Anchors>
    <Scripts>
      <OnVerticalScroll>Log("vertical", arg1)</OnVerticalScroll>
      <OnHorizontalScroll>Log("horizontal", arg1)</OnHorizontalScroll>
      <OnScrollRangeChanged>Log("range", arg1, arg2)</OnScrollRangeChanged>
    </Scripts>
    <ScrollChild>
      <Frame name="Cargo">
        <Size><AbsDimension x="150" y="300"/></Size>
        <Frames>
          <Frame name="Ballast" hidden="true">
            <Size><AbsDimension x="150" y="100"/></Size>
            <Anchors><Anchor point="TOP" relativePoint="BOTTOM"/></Anchors>
          </Frame>
        </Frames>
      </Frame>
    </ScrollChild>
  </ScrollFrame>
  <ScrollFrame name="Empty"><ScrollChild/></ScrollFrame>
</Ui>)";

}  // namespace

TEST_F(Widget2Test, ScrollFrameRangesOffsetsAndHandlers) {
    uitest::RunDrawSession([] {
        CStatus status;
        Log().clear();
        std::vector<CSimpleFrame*> frames = Load(kHold, status);
        // Both frames are created: a ScrollChild element without a frame inside is reported as a
        // warning and does not stop "Empty" from loading.
        ASSERT_EQ(frames.size(), 2u) << Messages(status);
        EXPECT_NE(Messages(status).find("Scroll frame created without scroll child"), std::string::npos);
        auto* hold = dynamic_cast<CSimpleScrollFrame*>(frames[0]);
        ASSERT_NE(hold, nullptr);
        ASSERT_NE(hold->GetScrollChild(), nullptr);
        EXPECT_STREQ(hold->GetScrollChild()->GetName(), "Cargo");
        EXPECT_NE(hold->GetScrollChild()->GetFrameFlags() & FRAME_FLAG_BEING_SCROLLED, 0u);
        // The first update measures (100 down, nothing across) and reports it once.
        hold->OnLayerUpdate(0.0f);
        hold->OnLayerUpdate(0.0f);
        // Two updates and one entry: the second finds the same range and stays silent. The height
        // is not compared here, since it is a converted float; rfind from position 0 tests only
        // how the entry begins, and the first call below checks the rounded 300 - 200 = 100.
        ASSERT_EQ(Log().size(), 1u);
        EXPECT_EQ(Log()[0].rfind("range 0 ", 0), 0u) << Log()[0];
        // Offsets are not held to the range: 500 against a range of 100, and -5, both reach the
        // handler as given. The last row puts the offsets back to 50 and 0 for the rectangle check
        // below and asks for a new measurement.
        const uitest::CALL calls[] = {
            {"Log(math.floor(Hold:GetVerticalScrollRange() + 0.5), Hold:GetHorizontalScrollRange())", "100 0"},
            {"Hold:SetVerticalScroll(50) Log(math.floor(Hold:GetVerticalScroll() + 0.5))", "vertical 50 50"},
            {"Hold:SetVerticalScroll(500)", "vertical 500"},
            {"Hold:SetHorizontalScroll(-5)", "horizontal -5"},
            {"Hold:SetVerticalScroll('up')", "error Usage: SetVerticalScroll(offset)"},
            {"Hold:SetHorizontalScroll()", "error Usage: SetHorizontalScroll(offset)"},
            {"Hold:UpdateScrollChildRect() Hold:SetVerticalScroll(50) Hold:SetHorizontalScroll(0)",
             "vertical 50 horizontal 0"},
        };
        uitest::RunCalls(calls, sizeof calls / sizeof calls[0]);
        EXPECT_NE(Log().size(), 0u);
        // The child hangs 50 up from the frame's top-left corner.
        CLayoutFrame::ResizeAllPending();
        CRect frameRect;
        CRect childRect;
        ASSERT_TRUE(hold->GetRect(&frameRect));
        ASSERT_TRUE(hold->GetScrollChild()->GetRect(&childRect));
        // Scrolling down lifts the child, so at offset 50 its top edge lies 50 units above the
        // frame's.
        EXPECT_NEAR(childRect.maxy - frameRect.maxy, PixelsToDDC(50), 1e-5);
        EXPECT_NEAR(childRect.minx, frameRect.minx, 1e-5);
        // Measured again on request, the range unchanged: no handler.
        Log().clear();
        hold->OnLayerUpdate(0.0f);
        EXPECT_TRUE(Log().empty());
        // The grandchild shown widens the range.
        RunScript("Ballast:Show() Hold:UpdateScrollChildRect()");
        // The measurement works from rectangles, so the grandchild has to be laid out before the
        // update. It adds 100 units below the child: 300 + 100 - 200 = 200, a changed range and so
        // one handler entry.
        CLayoutFrame::ResizeAllPending();
        hold->OnLayerUpdate(0.0f);
        ASSERT_EQ(Log().size(), 1u);
        EXPECT_EQ(RunScript("Log(math.floor(Hold:GetVerticalScrollRange() + 0.5))")[0], "200");
        // Hidden again, with its rectangle still laid out, it counts no more.
        RunScript("Ballast:Hide() Hold:UpdateScrollChildRect()");
        hold->OnLayerUpdate(0.0f);
        EXPECT_EQ(RunScript("Log(math.floor(Hold:GetVerticalScrollRange() + 0.5))").back(), "100");
        // A new size of the frame measures again at the next update.
        RunScript("Hold:SetHeight(100)");
        // The child's 300 units less the new frame height of 100 give 200. No script asks for a
        // measurement this time; the change of size does.
        CLayoutFrame::ResizeAllPending();
        hold->OnLayerUpdate(0.0f);
        EXPECT_EQ(RunScript("Log(math.floor(Hold:GetVerticalScrollRange() + 0.5))").back(), "200");
        // The child is drawn by a callback queued after the frame's last layer.
        {
            CRenderBatch batch;
            // The overlay layer queues nothing; the callback comes with the highlight layer, so
            // that the child lands on top of what the frame itself draws. The callback's parameter
            // is the frame as a bare pointer, which means that the frame has to live until the
            // batch has been drawn.
            hold->OnFrameRender(&batch, DRAWLAYER_OVERLAY);
            EXPECT_TRUE(batch.Callbacks().empty());
            hold->OnFrameRender(&batch, DRAWLAYER_HIGHLIGHT);
            ASSERT_EQ(batch.Callbacks().size(), 1u);
            EXPECT_EQ(batch.Callbacks()[0].param, static_cast<void*>(hold));
        }
        FreeTrees();
    });
}

namespace {

// One of each further kind with its attributes.
const char kKinds[] = R"(<Ui>
  <ColorSelect name="Palette">
    <Size><AbsDimension x="200" y="128"/></Size>
    <Anchors><Anchor point="TOPLEFT"/></Anchors>
    <ColorWheelTexture name="$parentWheel"><Size><AbsDimension x="128" y="128"/></Size>
      <Anchors><Anchor point="TOPLEFT"/></Anchors></ColorWheelTexture>
    <ColorWheelThumbTexture file="Interface\FrameXML\HarbourEmblem.tga"><Size><AbsDimension x="8" y="8"/></Size></ColorWheelThumbTexture>
    <ColorValueTexture><Size><AbsDimension x="32" y="128"/></Size>
      <Anchors><Anchor point="TOPRIGHT"/></Anchors></ColorValueTexture>
    <ColorValueThumbTexture file="Interface\FrameXML\HarbourEmblem.tga"><Size><AbsDimension x="32" y="4"/></Size></ColorValueThumbTexture>
    <Scripts><OnColorSelect>Log("select", math.floor(arg1 * 255 + 0.5), math.floor(arg2 * 255 + 0.5), math.floor(arg3 * 255 + 0.5))</OnColorSelect></Scripts>
  </ColorSelect>
  <MovieFrame name="Voyage">
    <Layers><Layer><Texture file="Interface\FrameXML\HarbourEmblem.tga"/></Layer></Layers>
    <Scripts>
      <OnUpdate>Log("update")</OnUpdate>
      <OnMovieFinished>Log("finished")</OnMovieFinished>
    </Scripts>
  </MovieFrame>
  <Model name="Figurehead" file="World\Missing\Figurehead.mdx" scale="-2" fogNear="-3" fogFar="40">
    <Anchors><Anchor point="BOTTOMRIGHT"/></Anchors>
    <FogColor r="0" g="0.5" b="1"/>
    <Scripts><OnAnimFinished>Log("anim")</OnAnimFinished></Scripts>
  </Model>
</Ui>)";

}  // namespace

TEST_F(Widget2Test, ColorSelectMovieAndModelKindsFromXMLAndTheirMethods) {
    uitest::RunDrawSession([] {
        // Comes before the load because the document holds a Model frame that opens its file at
        // once. ModelDestroy at the end is its counterpart.
        ModelInitialize();
        CStatus status;
        Log().clear();
        std::vector<CSimpleFrame*> frames = Load(kKinds, status);
        ASSERT_EQ(frames.size(), 3u) << Messages(status);
        auto* palette = dynamic_cast<CSimpleColorSelect*>(frames[0]);
        auto* voyage = dynamic_cast<CSimpleMovieFrame*>(frames[1]);
        auto* figurehead = dynamic_cast<CSimpleModel*>(frames[2]);
        ASSERT_TRUE(palette && voyage && figurehead);
        // A missing model file gives no model, the model layer's report and
        // the frame's own; a bad scale is reported and kept out, negative fog
        // distances become 0.
        std::string messages = Messages(status);
        size_t bad = messages.find("Bad model file: World\\Missing\\Figurehead.mdx");
        EXPECT_NE(bad, std::string::npos) << messages;
        // The model layer's report has to come before the frame's. The search text stops at ".md",
        // leaving the end of the extension open. A report that is missing altogether fails here
        // too: find then gives npos, the largest value, and the frame's own message contains the
        // path only after its start.
        EXPECT_LT(messages.find("World\\Missing\\Figurehead.md"), bad) << messages;
        EXPECT_NE(messages.find("Invalid model scale: -2"), std::string::npos);
        EXPECT_EQ(figurehead->GetModel(), nullptr);
        // The refused -2 leaves the default scale of 1. The fog distance of -3 is handled
        // differently, being raised to 0 and not refused.
        EXPECT_EQ(figurehead->GetModelScale(), 1.0f);
        EXPECT_EQ(figurehead->GetFogNear(), 0.0f);
        EXPECT_EQ(figurehead->GetFogFar(), 40.0f);
        EXPECT_NE(figurehead->GetModelFlags() & CSimpleModel::MODELFRAME_FOG, 0u);
        // The green of 0.5 is 127.5 in bytes and rounds up to 0x80. Alpha is not given and comes
        // out as FF.
        EXPECT_EQ(figurehead->GetFogColor().value, 0xFF0080FFu);
        ASSERT_NE(palette->GetWheelTexture(), nullptr);
        ASSERT_NE(palette->GetValueTexture(), nullptr);
        // The value bar darkens to black at its bottom (vertices 1 and 3).
        const std::vector<NVeltrax::CImVector>& shade = palette->GetValueTexture()->m_colors;
        ASSERT_EQ(shade.size(), 4u);
        EXPECT_EQ(shade[1].value & 0xFFFFFFu, 0u);
        EXPECT_EQ(shade[3].value & 0xFFFFFFu, 0u);
        EXPECT_EQ(shade[0].value & 0xFFFFFFu, 0xFFFFFFu);
        EXPECT_EQ(palette->GetWheelThumb()->GetDrawLayer(), uint32_t(DRAWLAYER_OVERLAY));
        // The generated wheel: red on the left edge, cyan on the right, the
        // corners outside the circle transparent.
        const uint32_t* wheel = CSimpleColorSelect::WheelImage();
        EXPECT_EQ(wheel[0], 0u);
        EXPECT_EQ(wheel[64 * 128 + 1] >> 16 & 0xFF, 255u);
        EXPECT_LT(wheel[64 * 128 + 1] >> 8 & 0xFF, 16u);
        EXPECT_LT(wheel[64 * 128 + 127] >> 16 & 0xFF, 16u);
        EXPECT_EQ(wheel[64 * 128 + 127] >> 8 & 0xFF, 255u);
        EXPECT_GT(wheel[64 * 128 + 127] & 0xFF, 240u);

        // Colours are kept in bytes: 0.5 becomes 128 and reads back as 128 / 255. A grey has hue
        // -1. Hue 90 at value 0.5 gives red 0.25 and green 0.5, which are 64 and 128. A hue of 720
        // becomes 0 while 360 stays 360, a saturation of 2 becomes 1, and a missing or non-numeric
        // argument counts as 0. The model's SetAlpha takes a byte and keeps the low 8 bits, 300 -
        // 256 = 44, whereas GetAlpha answers from 0 to 1.
        const uitest::CALL calls[] = {
            {"Palette:SetColorRGB(1, 0, 0) Log(Palette:GetColorHSV())", "select 255 0 0 0 1 1"},
            {"Palette:SetColorRGB(0.5, 0.5, 0.5) local h, s, v = Palette:GetColorHSV() Log(h, s, math.floor(v * 255 + 0.5))",
             "select 128 128 128 -1 0 128"},
            {"local r, g, b = Palette:GetColorRGB() Log(tostring(r * 255 - 128 < 1e-9), tostring(g == r), tostring(b == r))",
             "true true true"},
            {"Palette:SetColorHSV(90, 1, 0.5)", "select 64 128 0"},
            {"Palette:SetColorHSV(720, 2, 'x') Log(Palette:GetColorHSV())", "select 0 0 0 0 1 0"},
            {"Palette:SetColorHSV()", "select 0 0 0"},
            {"Palette:SetColorHSV(360, 1, 1) Log(Palette:GetColorHSV())", "select 255 0 0 360 1 1"},
            {"Voyage:StopMovie()", "finished"},
            {"Log(Figurehead:GetScale(), Figurehead:GetFacing()) Log(Figurehead:GetPosition())", "1 0 0 0 0"},
            {"Figurehead:SetPosition(1, 'x', 3) Figurehead:SetFacing(1.5) Figurehead:SetScale(2) "
             "Log(Figurehead:GetPosition()) Log(Figurehead:GetFacing(), Figurehead:GetScale())",
             "1 0 3 1.5 2"},
            {"Figurehead:SetModel('World\\\\Missing\\\\Bowsprit.mdx')",
             "error Invalid model file: World\\Missing\\Bowsprit.mdx"},
            {"Figurehead:SetModel(7)", "error Usage: SetModel(\"file\")"},
            {"Figurehead:SetFacing()", "error Usage: SetFacing(facing)"},
            {"Figurehead:SetSequence('run')", "error Usage: SetSequence(sequence)"},
            {"Figurehead:SetSequenceTime(1)", "error Usage: SetSequenceTime(sequence, time)"},
            {"Figurehead:SetCamera()", "error Usage: SetCamera(index)"},
            {"Figurehead:SetAlpha(300) Log(math.floor(Figurehead:GetAlpha() * 255 + 0.5))", "44"},
            {"Figurehead:SetAlpha()", "error Usage: SetAlpha(alpha)"},
            {"Figurehead:SetLight(1, 0, 0, 0)", "error Usage: SetLight(enabled"},
            {"Figurehead:SetLight(1, 0, 0, 0, 1, 0)", "error Usage: SetLight(enabled"},
            {"Figurehead:SetLight(1, 1, 0, 0, 2, 0.5, 1, 0, 0, 0.25) Log('lit')", "lit"},
            {"Figurehead:SetFogNear('x')", "error Usage: SetFogNear(value)"},
            {"Figurehead:SetFogFar()", "error Usage: SetFogFar(value)"},
            {"Figurehead:ClearFog() Figurehead:SetFogNear(5) Figurehead:SetFogFar(9) Figurehead:SetSequence(3) "
             "Figurehead:AdvanceTime() Figurehead:ClearModel() Figurehead:ReplaceIconTexture('x.tga') Log('ok')",
             "ok"},
            {"Figurehead:ReplaceIconTexture()", "error Usage: ReplaceIconTexture(\"texture\")"},
        };
        uitest::RunCalls(calls, sizeof calls / sizeof calls[0]);
        // SetLight: the direction normalised, both colours and intensities.
        const CGxLight& light = figurehead->GetLight();
        EXPECT_TRUE(light.m_isEnabled);
        EXPECT_TRUE(light.m_positional);
        EXPECT_FLOAT_EQ(light.m_position.z, 1.0f);
        EXPECT_FLOAT_EQ(light.m_ambIntensity, 0.5f);
        EXPECT_EQ(light.m_ambColor.value, 0xFFFF0000u);
        EXPECT_FLOAT_EQ(light.m_dirIntensity, 0.25f);
        // No ambient intensity: the direct intensity and colour come next.
        RunScript("Figurehead:SetLight(1, 0, 0, 0, 1, 0, 0.5, 0, 1, 0)");
        // After an intensity of 0 no ambient colour is expected, so 0.5 is read as the direct
        // intensity and 0, 1, 0 as its colour. This is also why the table's call that ends with an
        // ambient intensity of 0 is a usage error: the direct intensity is missing.
        EXPECT_FALSE(figurehead->GetLight().m_positional);
        EXPECT_FLOAT_EQ(figurehead->GetLight().m_dirIntensity, 0.5f);
        EXPECT_EQ(figurehead->GetLight().m_dirColor.value, 0xFF00FF00u);
        // SetLight(0): the frame's light is off, the model's own lights show.
        RunScript("Figurehead:SetLight(0)");
        EXPECT_FALSE(figurehead->GetLight().m_isEnabled);
        // Fog: SetFogNear alone does not turn it on; SetFogColor does.
        EXPECT_EQ(figurehead->GetModelFlags() & CSimpleModel::MODELFRAME_FOG, 0u);
        RunScript("Figurehead:SetFogColor(1, 1, 1)");
        EXPECT_NE(figurehead->GetModelFlags() & CSimpleModel::MODELFRAME_FOG, 0u);

        // A model frame without a size takes the model's once it has loaded.
        HMODEL__* box = ModelCreateBox(
            NVeltrax::CAaBox(NVeltrax::C3Vector(-0.05f, -0.02f, 0.0f), NVeltrax::C3Vector(0.05f, 0.02f, 0.1f)), nullptr,
            0);
        ASSERT_NE(box, nullptr);
        figurehead->SetModel(box);
        // The test gives up its own handle at once, yet the frame goes on using the model, so
        // SetModel has to take a reference of its own. The cast is needed because the two handle
        // types are unrelated.
        HandleClose(reinterpret_cast<HOBJECT__*>(box));
        CLayoutFrame::ResizeAllPending();
        EXPECT_NE(figurehead->GetModelFlags() & CSimpleModel::MODELFRAME_LOADED, 0u);
        CRect rect;
        ASSERT_TRUE(figurehead->GetRect(&rect));
        EXPECT_NEAR(rect.maxx - rect.minx, 0.1f, 1e-5f);
        EXPECT_NEAR(rect.maxy - rect.miny, 0.04f, 1e-5f);
        // SetCamera before loading is remembered; after it, asks the model.
        RunScript("Figurehead:SetCamera(1)");
        EXPECT_EQ(figurehead->GetModelFlags() & CSimpleModel::MODELFRAME_CAMERA_PENDING, 0u);

        // Colour select dragging: a press inside the wheel starts tracking,
        // every move runs the handler, a release ends it.
        CRect wheelRect;
        ASSERT_TRUE(palette->GetWheelTexture()->GetRect(&wheelRect));
        Log().clear();
        float cx = (wheelRect.minx + wheelRect.maxx) / 2;
        float cy = (wheelRect.miny + wheelRect.maxy) / 2;
        // Just inside the left edge at half height, where the hue is 0 and the saturation nearly
        // 1. The wheel has to be laid out first, since the press is placed by its rectangle.
        palette->OnLayerMouseDown(Mouse(MOUSE_BUTTON_LEFT, wheelRect.minx + 0.001f, cy));
        EXPECT_TRUE(palette->IsTracking());
        float h = 0, s = 0, v = 0;
        palette->GetColorHSV(h, s, v);
        EXPECT_NEAR(h, 0.0f, 1.0f);
        EXPECT_NEAR(s, 1.0f, 0.02f);
        // A corner outside the circle gives saturation 1.
        palette->OnLayerTrackUpdate(Mouse(MOUSE_BUTTON_LEFT, wheelRect.maxx, wheelRect.maxy));
        palette->GetColorHSV(h, s, v);
        EXPECT_FLOAT_EQ(s, 1.0f);
        // Hue starts at the left edge and grows by way of the bottom (90) to the right (180) and
        // the top (270), so the top right corner lies at 225. The corner is farther out than the
        // radius, and the saturation stops at 1.
        EXPECT_NEAR(h, 225.0f, 0.5f);
        palette->OnLayerTrackUpdate(Mouse(MOUSE_BUTTON_LEFT, cx, cy));
        palette->OnLayerTrackUpdate(Mouse(MOUSE_BUTTON_LEFT, cx, cy));
        // One entry for the press and one for each of the three moves. The last two moves are at
        // the same point and both count, so a move reports even if the colour stays the same.
        // After the release a further move adds nothing.
        EXPECT_EQ(Log().size(), 4u);
        palette->OnLayerMouseUp(Mouse(MOUSE_BUTTON_LEFT, cx, cy));
        EXPECT_FALSE(palette->IsTracking());
        palette->OnLayerTrackUpdate(Mouse(MOUSE_BUTTON_LEFT, cx, cy));
        EXPECT_EQ(Log().size(), 4u);
        // The value bar: a press a quarter up sets the value.
        CRect valueRect;
        ASSERT_TRUE(palette->GetValueTexture()->GetRect(&valueRect));
        palette->OnLayerMouseDown(Mouse(MOUSE_BUTTON_LEFT, (valueRect.minx + valueRect.maxx) / 2,
                                        valueRect.miny + (valueRect.maxy - valueRect.miny) / 4));
        palette->GetColorHSV(h, s, v);
        // The value runs from 0 at the bar's bottom edge to 1 at its top, so a quarter of the way
        // up gives 0.25.
        EXPECT_NEAR(v, 0.25f, 1e-4f);
        // The press on the bar has had no release. Hiding the frame has to end the drag by itself,
        // or the frame would still be tracking when shown again.
        palette->OnLayerHide();
        EXPECT_FALSE(palette->IsTracking());
        // The value thumb follows the value, the bar shows the full-value colour.
        RunScript("Palette:SetColorRGB(1, 0, 0)");
        CLayoutFrame::ResizeAllPending();
        CRect thumb;
        ASSERT_TRUE(palette->GetValueThumb()->GetRect(&thumb));
        // At value 1 the thumb's centre lies on the bar's top edge, so half of the thumb stands
        // out above the bar. For red, with hue 0 and saturation 1, the wheel thumb is centred on
        // the wheel's left edge in the same way.
        EXPECT_NEAR((thumb.miny + thumb.maxy) / 2, valueRect.maxy, 1e-5f);
        ASSERT_TRUE(palette->GetWheelThumb()->GetRect(&thumb));
        EXPECT_NEAR((thumb.minx + thumb.maxx) / 2, wheelRect.minx, 1e-5f);
        EXPECT_EQ(palette->GetValueBarColor().value, 0xFFFF0000u);

        // The movie frame never runs OnUpdate and draws nothing; a movie
        // that cannot play still finishes once.
        Log().clear();
        // OnUpdate would log "update". The log is compared only after StartMovie, and the single
        // "finished" expected there also shows that this update ran no handler.
        voyage->OnLayerUpdate(1.0f);
        CRenderBatch batch;
        voyage->OnFrameRender(&batch, DRAWLAYER_ARTWORK);
        batch.Finish();
        // The frame has a texture of its own in the document, so zero items means that it is held
        // back and not that there was nothing to draw.
        EXPECT_EQ(batch.ItemCount(), 0u);
        voyage->StartMovie("Movies\\Missing.avi", nullptr, 0);
        std::vector<std::string> finished = {"finished"};
        EXPECT_EQ(Log(), finished);
        FreeTrees();
        // The frames go before ModelDestroy because the model frame still holds the box model,
        // which has to be released while the model system is running.
        for (CSimpleFrame* frame : frames) {
            delete frame;
        }
        ModelDestroy();
    });
    // The model system's console variables go with it.
    CVar::Destroy();
}

namespace {

const char kChart[] = R"(<Ui>
  <SimpleHTML name="Chart">
    <Size><AbsDimension x="400" y="300"/></Size>
    <Anchors><Anchor point="TOP"/></Anchors>
    <FontString )" MONO R"(><FontHeight><AbsValue val="12"/></FontHeight></FontString>
    <FontStringHeader2 )" MONO R"(><FontHeight><AbsValue val="20"/></FontHeight></FontStringHeader2>
    <Scripts><OnHyperlinkClick>Log("chart", arg1, arg2)</OnHyperlinkClick></Scripts>
  </SimpleHTML>
</Ui>)";

}  // namespace

TEST_F(Widget2Test, SimpleHTMLDocumentsAsRegions) {
    // Each document: the regions' texts (images as "[img]"), '/'-joined, and
    // the warnings it gives.
    struct DOC {
        const char* text;
        // 1 if the text was taken as a document, 0 if it is shown as it stands. Malformed markup,
        // or another root element than HTML, gives 0 and the whole source as one text region.
        int result;
        const char* regions;
        // A null pointer means that the warnings are not looked at for this row; it does not claim
        // that there are none.
        const char* warning;
    };
    // Unknown elements inside the body are dropped with their content, and the rest goes on. In a
    // link's target bars are taken out, so "a|h|cffff0000" becomes "ahcffff0000", while a bar in
    // its shown text is doubled; either way document text cannot end the link code early. A link
    // without a target loses its text as well. Of two breaks at the end of a paragraph one newline
    // remains. A wrong element in place of the body gives a document without regions, and still 1.
    // Rows are picked by position further down, so new ones belong at the end.
    const DOC docs[] = {
        {"Anchorage", 0, "Anchorage", nullptr},
        {"<p>not <b>closed</p>", 0, "<p>not <b>closed</p>", nullptr},
        {"<Chart><P>x</P></Chart>", 0, "<Chart><P>x</P></Chart>", "Unknown element type: Chart (expected HTML)"},
        {"<html><body><h1>Tides</h1><p align=\"CENTER\">High water</p></body></html>", 1, "Tides/High water", nullptr},
        {"<html><body><p>one<br/>two</p></body></html>", 1, "one\ntwo", nullptr},
        {"<html><body><p>Click <a href=\"chart:7\">here</a> now</p></body></html>", 1, "Click |Hchart:7|hhere|hnow",
         nullptr},
        {"<html><body><p>Click <a>here</a> now</p></body></html>", 1, "Click now", nullptr},
        {"<html><body><p>Click <a href=\"a|h|cffff0000\">he|re</a> now</p></body></html>", 1,
         "Click |Hahcffff0000|hhe||re|hnow", nullptr},
        {"<html><body><p>x<blink>y</blink></p></body></html>", 1, "x", "Unknown element type: blink"},
        {"<html><body><p>tail<br/><br/></p></body></html>", 1, "tail\n", nullptr},
        {"<html><body><br/><img src=\"Interface\\FrameXML\\HarbourEmblem.tga\" width=\"32\" height=\"16\"/>"
         "<img width=\"32\" height=\"8\" align=\"RIGHT\"/><p>after</p></body></html>",
         1, "\n/[img]/[img]/after", nullptr},
        {"<html><head/><body><marquee/></body></html>", 1, "", "Unknown element type: head (expected BODY)"},
        {"<html><body><marquee/><p>x</p></body></html>", 1, "x", "Unknown element type: marquee"},
        // A break after a link falls where the text put it.
        {"<html><body><p>a <a href=\"x\">b</a> c<br/>d</p></body></html>", 1, "a |Hx|hb|hc\nd", nullptr},
    };
    uitest::RunDrawSession([&] {
        auto* chart = LoadOne<CSimpleHTML>(kChart);
        ASSERT_NE(chart, nullptr);
        for (const DOC& doc : docs) {
            CStatus warnings;
            EXPECT_EQ(chart->SetText(doc.text, &warnings), doc.result) << doc.text;
            std::string regions;
            for (CSimpleRegion* region : chart->Content()) {
                auto* string = dynamic_cast<CSimpleFontString*>(region);
                // The slash is left out only before the first region. Asking for an empty string
                // alone would also drop it after a first region whose text is empty.
                regions += (regions.empty() && region == chart->Content().front() ? "" : "/") +
                           std::string(string != nullptr ? string->GetText() : "[img]");
            }
            EXPECT_EQ(regions, doc.regions) << doc.text;
            if (doc.warning != nullptr) {
                EXPECT_NE(Messages(warnings).find(doc.warning), std::string::npos) << doc.text;
            }
        }
        CLayoutFrame::ResizeAllPending();
        // The images stack below the line break, the paragraph below both.
        ASSERT_EQ(chart->SetText(docs[10].text, nullptr), 1);
        CLayoutFrame::ResizeAllPending();
        CRect br, first, second, after;
        ASSERT_TRUE(chart->Content()[0]->GetRect(&br));
        ASSERT_TRUE(chart->Content()[1]->GetRect(&first));
        ASSERT_TRUE(chart->Content()[2]->GetRect(&second));
        ASSERT_TRUE(chart->Content()[3]->GetRect(&after));
        EXPECT_NEAR(first.maxy, br.miny, 1e-5f);
        // The right-aligned image goes below the left one although there would be room beside it;
        // its alignment shows only in the right edge, checked further down.
        EXPECT_NEAR(second.maxy, first.miny, 1e-5f);
        EXPECT_NEAR(after.maxy, second.miny, 1e-5f);
        CRect frame;
        ASSERT_TRUE(chart->GetRect(&frame));
        EXPECT_NEAR(first.minx, frame.minx, 1e-5f);
        EXPECT_NEAR(second.maxx, frame.maxx, 1e-5f);
        // Images before any text both sit at the frame's top edge.
        ASSERT_EQ(chart->SetText("<html><body><img width=\"32\" height=\"16\"/>"
                                 "<img width=\"32\" height=\"8\" align=\"RIGHT\"/><p>after</p></body></html>",
                                 nullptr),
                  1);
        CLayoutFrame::ResizeAllPending();
        // SetText has replaced the regions, so the rectangles are fetched again from the new ones.
        // Without text above them the two images are not stacked: both hang from the frame's top
        // edge, one left and one right.
        ASSERT_TRUE(chart->Content()[0]->GetRect(&first));
        ASSERT_TRUE(chart->Content()[1]->GetRect(&second));
        EXPECT_NEAR(first.maxy, frame.maxy, 1e-5f);
        EXPECT_NEAR(second.maxy, frame.maxy, 1e-5f);
        EXPECT_NEAR(second.maxx, frame.maxx, 1e-5f);
        // A centred image sits in the middle, below the text and on top.
        ASSERT_EQ(chart->SetText("<html><body><img width=\"32\" height=\"16\" align=\"CENTER\"/><p>mid</p>"
                                 "<img width=\"32\" height=\"8\" align=\"CENTER\"/></body></html>",
                                 nullptr),
                  1);
        CLayoutFrame::ResizeAllPending();
        ASSERT_TRUE(chart->Content()[0]->GetRect(&first));
        ASSERT_TRUE(chart->Content()[1]->GetRect(&after));
        ASSERT_TRUE(chart->Content()[2]->GetRect(&second));
        EXPECT_NEAR((first.minx + first.maxx) / 2, (frame.minx + frame.maxx) / 2, 1e-5f);
        EXPECT_NEAR(first.maxy, frame.maxy, 1e-5f);
        // An image after text is centred on the paragraph it hangs from, while the first image,
        // with nothing above it, is centred on the frame.
        EXPECT_NEAR((second.minx + second.maxx) / 2, (after.minx + after.maxx) / 2, 1e-5f);
        EXPECT_NEAR(second.maxy, after.miny, 1e-5f);
        // Without its own style a header takes the body's; H2 has one.
        // A centred paragraph is centred; the title lies right under nothing.
        ASSERT_EQ(chart->SetText("<html><body><h1>T</h1><h2>U</h2><p align=\"center\">V</p></body></html>", nullptr),
                  1);
        // The casts go unchecked because this document has text elements alone; the loop above has
        // to test each region, since images are mixed in there.
        auto* h1 = static_cast<CSimpleFontString*>(chart->Content()[0]);
        auto* h2 = static_cast<CSimpleFontString*>(chart->Content()[1]);
        auto* p = static_cast<CSimpleFontString*>(chart->Content()[2]);
        EXPECT_EQ(h1->GetTextHeight(), p->GetTextHeight());
        EXPECT_GT(h2->GetTextHeight(), p->GetTextHeight());
        // Within the mask 2 stands for centred and 1 for left, which the header gets without an
        // align attribute. The lower-case "center" is accepted.
        EXPECT_EQ(p->GetStringFlags() & FONTSTRING_JUSTIFYH_MASK, 2u);
        EXPECT_EQ(h1->GetStringFlags() & FONTSTRING_JUSTIFYH_MASK, 1u);
        // A link's button reports the target, not the shown text.
        ASSERT_EQ(chart->SetText(docs[5].text, nullptr), 1);
        ASSERT_EQ(chart->ActiveHyperlinks().size(), 1u);
        Log().clear();
        chart->ActiveHyperlinks()[0]->OnClick(MOUSE_BUTTON_RIGHT, 0);
        std::vector<std::string> expected = {"chart chart:7 RightButton"};
        EXPECT_EQ(Log(), expected);
        // Script methods; the text colour reaches text added afterwards.
        const uitest::CALL calls[] = {
            {"Chart:SetTextColor(1, 0, 0) Chart:SetText('Reef') Log('set')", "set"},
            {"Chart:SetText(12) Log('number')", "number"},
        };
        // The two calls run one at a time because the second SetText replaces the region whose
        // colour is read in between.
        uitest::RunCalls(calls, 1);
        NVeltrax::CImVector color;
        chart->Content()[0]->GetVertexColor(color);
        EXPECT_EQ(color.value, 0xFFFF0000u);
        uitest::RunCalls(calls + 1, 1);
        EXPECT_STREQ(static_cast<CSimpleFontString*>(chart->Content()[0])->GetText(), "12");
        RunScript("Chart:SetText(nil)");
        // nil empties the frame altogether: it leaves no empty text region behind, and the list of
        // links is cleared with the content.
        EXPECT_TRUE(chart->Content().empty());
        EXPECT_TRUE(chart->ActiveHyperlinks().empty());
        // Thousands of paragraphs, each anchored below the one before: a
        // new anchor at the end of a long chain costs no walk of the chain.
        std::string many = "<html><body>";
        // Each paragraph hangs from the one before, so the last lies at the end of a chain of 4000
        // anchors. Work that grew with the length of the chain at every step would add up to
        // millions of steps here.
        for (int i = 0; i < 4000; ++i) {
            many += "<p>Berth " + std::to_string(i) + "</p>";
        }
        many += "</body></html>";
        ASSERT_EQ(chart->SetText(many.c_str(), nullptr), 1);
        CLayoutFrame::ResizeAllPending();
        ASSERT_EQ(chart->Content().size(), 4000u);
        CRect previous, lastRect;
        ASSERT_TRUE(chart->Content()[3998]->GetRect(&previous));
        ASSERT_TRUE(chart->Content()[3999]->GetRect(&lastRect));
        // So far down the coordinates are large and a float's steps coarser, hence 1e-4 where the
        // short documents use 1e-5.
        EXPECT_NEAR(lastRect.maxy, previous.miny, 1e-4f);
        FreeTrees();
    });
}

namespace {

const char kDock[] = R"(<Ui>
  <Frame name="Dock" movable="true" resizable="true">
    <Size><AbsDimension x="200" y="100"/></Size>
    <Anchors><Anchor point="CENTER"/></Anchors>
    <Layers><Layer level="ARTWORK">
      <Texture name="$parentPlank" file="Interface\FrameXML\HarbourEmblem.tga">
        <Size><AbsDimension x="32" y="16"/></Size>
        <Anchors><Anchor point="TOPLEFT"/></Anchors>
      </Texture>
      <FontString name="$parentSign" )" MONO R"(>
        <FontHeight><AbsValue val="12"/></FontHeight>
        <Anchors><Anchor point="BOTTOM"/></Anchors>
      </FontString>
    </Layer></Layers>
    <Frames>
      <Frame name="$parentPost" hidden="true">
        <Size><AbsDimension x="10" y="10"/></Size>
        <Scripts><OnShow>Log("post shown")</OnShow></Scripts>
      </Frame>
    </Frames>
  </Frame>
  <Frame name="Buoy"><Size><AbsDimension x="20" y="20"/></Size>
    <Backdrop bgFile="Interface\FrameXML\HarbourEmblem.tga"/>
  </Frame>
</Ui>)";

// A script call whose effect the row checks in the frame or region itself.
struct EFFECT {
    const char* script;
    // Runs after the script. The lambdas capture by reference, so they see the frames as they are
    // at that moment and not when the table was built.
    std::function<void()> check;
};

// The trace puts the script into the message of any failure inside a check. An ASSERT there leaves
// just that lambda, so the effects after it still run. The scripts are expected to log nothing,
// which also catches an error that would be logged.
void RunEffects(const EFFECT* effects, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(effects[i].script);
        EXPECT_EQ(RunScript(effects[i].script), std::vector<std::string>());
        effects[i].check();
    }
}

uint32_t Colour(const CSimpleRegion* region, size_t vertex) {
    // Drops the alpha byte, because a gradient's alphas are compared separately through m_alphas.
    // The caller makes sure that there are four colours before it asks for a vertex.
    return region->m_colors[vertex].value & 0x00FFFFFFu;
}

}  // namespace

TEST_F(Widget2Test, FrameTextureAndFontStringMethods) {
    // Declared ahead of the tables so that the checks can capture them by reference. They stay
    // null until the session has loaded the frames, so the effects may run only after the
    // assignments at the end.
    CSimpleFrame* dock = nullptr;
    CSimpleFrame* buoy = nullptr;
    CSimpleTexture* plank = nullptr;
    CSimpleFontString* sign = nullptr;
    constexpr uint32_t kMouse = 1u << SIMPLE_EVENT_MOUSE;
    // Keyboard input is two events, key and character, which EnableKeyboard switches together.
    constexpr uint32_t kKeys = (1u << SIMPLE_EVENT_KEY) | (1u << SIMPLE_EVENT_CHAR);
    // The mask builds up from row to row: mouse, mouse and keys, keys, nothing, which shows that
    // each switch leaves the other's bits alone. 'true' as a string switches on and 0 switches
    // off. For dragging, the left button gives 1 and the right one 4, with case ignored; Button4
    // adds no bit. A border alpha of 0.5 rounds up to 0x80.
    const EFFECT frameEffects[] = {
        {"Buoy:EnableMouse('true')", [&] { EXPECT_EQ(buoy->GetEventMask(), kMouse); }},
        {"Buoy:EnableKeyboard(1)", [&] { EXPECT_EQ(buoy->GetEventMask(), kMouse | kKeys); }},
        {"Buoy:EnableMouse(0)", [&] { EXPECT_EQ(buoy->GetEventMask(), kKeys); }},
        {"Buoy:EnableKeyboard(0)", [&] { EXPECT_EQ(buoy->GetEventMask(), 0u); }},
        {"Buoy:RegisterForDrag('LeftButton', 'Button4', 'rightbutton')",
         [&] { EXPECT_EQ(buoy->m_dragButtons, 1u | 4u); }},
        {"Buoy:SetBackdropColor(1, 0, 0)",
         [&] { EXPECT_EQ(buoy->GetBackdrop()->m_backgroundColor.value, 0xFFFF0000u); }},
        {"Buoy:SetBackdropBorderColor(0, 1, 0, 0.5)",
         [&] { EXPECT_EQ(buoy->GetBackdrop()->m_borderColor.value, 0x8000FF00u); }},
    };
    // Gradient vertices: horizontal takes the minimum at 0 and 1 (left),
    // vertical at 1 and 3 (bottom).
    const EFFECT regionEffects[] = {
        {"DockPlank:SetGradient('VERTICAL', 0, 0, 0, 1, 1, 1)",
         [&] {
             ASSERT_EQ(plank->m_colors.size(), 4u);
             EXPECT_EQ(plank->m_alphas, std::vector<uint8_t>({255, 255, 255, 255}));
             EXPECT_EQ(Colour(plank, 0), 0xFFFFFFu);
             EXPECT_EQ(Colour(plank, 1), 0u);
             EXPECT_EQ(Colour(plank, 2), 0xFFFFFFu);
             EXPECT_EQ(Colour(plank, 3), 0u);
         }},
        {"DockPlank:SetGradientAlpha('horizontal', 0, 0, 1, 0, 1, 0, 0, 1)",
         [&] {
             // The orientation's case does not matter. The minimum, blue with alpha 0, falls on
             // the left pair of vertices, and the maximum, red with alpha 1, on the right pair.
             ASSERT_EQ(plank->m_colors.size(), 4u);
             EXPECT_EQ(plank->m_alphas, std::vector<uint8_t>({0, 0, 255, 255}));
             EXPECT_EQ(Colour(plank, 0), 0x0000FFu);
             EXPECT_EQ(Colour(plank, 1), 0x0000FFu);
             EXPECT_EQ(Colour(plank, 2), 0xFF0000u);
             EXPECT_EQ(Colour(plank, 3), 0xFF0000u);
         }},
        // Alphas that are no numbers count as opaque.
        {"DockPlank:SetGradientAlpha('horizontal', 0, 0, 1, nil, 1, 0, 0)",
         [&] {
             // The first alpha is passed as nil and the second is missing; both count as opaque
             // and not as 0.
             EXPECT_EQ(plank->m_alphas, std::vector<uint8_t>({255, 255, 255, 255}));
         }},
        {"DockSign:SetAlphaGradient(2, 3)",
         [&] {
             EXPECT_EQ(sign->m_gradientStart, 2);
             EXPECT_EQ(sign->m_gradientLength, 3);
         }},
        // Left, right, top, bottom: the corners top left, bottom left, top
        // right, bottom right.
        {"DockPlank:SetTexCoord(0, 0.5, 0.25, 1)",
         [&] {
             // Each corner pairs one horizontal with one vertical value: the bottom left takes
             // left and bottom, (0, 1), and the top right takes right and top, (0.5, 0.25).
             const float want[4][2] = {{0, 0.25f}, {0, 1}, {0.5f, 0.25f}, {0.5f, 1}};
             for (int i = 0; i < 4; ++i) {
                 EXPECT_EQ(plank->m_texCoord[i].x, want[i][0]) << i;
                 EXPECT_EQ(plank->m_texCoord[i].y, want[i][1]) << i;
             }
         }},
        {"DockPlank:SetTexture(nil)", [&] { EXPECT_EQ(plank->GetTextureHandle(), nullptr); }},
        {"DockPlank:SetTexture(0, 0, 0, 0.5)", [&] { EXPECT_NE(plank->GetTextureHandle(), nullptr); }},
        {"DockPlank:SetTexture('')", [&] { EXPECT_EQ(plank->GetTextureHandle(), nullptr); }},
        {"DockPlank:SetTexture('Interface\\FrameXML\\HarbourEdge.tga')",
         [&] { EXPECT_NE(plank->GetTextureHandle(), nullptr); }},
        {"DockSign:SetVertexColor(1, 0, 0, 0.5)",
         [&] {
             NVeltrax::CImVector color;
             sign->GetVertexColor(color);
             EXPECT_EQ(color.value, 0x80FF0000u);
         }},
        {"DockSign:SetTextColor(0, 0, 1)",
         [&] {
             // Text colour and vertex colour are the same value. With alpha left out, the 80 from
             // the row before gives way to FF.
             NVeltrax::CImVector color;
             sign->GetVertexColor(color);
             EXPECT_EQ(color.value, 0xFF0000FFu);
         }},
        {"DockSign:SetJustifyH('right')",
         [&] { EXPECT_EQ(sign->GetStringFlags() & FONTSTRING_JUSTIFYH_MASK, uint32_t(TEXTBLOCK_JUSTIFY_RIGHT)); }},
        // A vertical name leaves no horizontal justification.
        {"DockSign:SetJustifyH('TOP')", [&] { EXPECT_EQ(sign->GetStringFlags() & FONTSTRING_JUSTIFYH_MASK, 0u); }},
        {"DockSign:SetPoint('CENTER', 'Dock')",
         [&] {
             // 'Dock' is looked up by name and gives the frame itself. The assertion comes first
             // because the next check reads through the anchor.
             ASSERT_NE(sign->GetPoint(FRAMEPOINT_CENTER), nullptr);
             EXPECT_EQ(sign->GetPoint(FRAMEPOINT_CENTER)->GetRelative(), dock);
         }},
        {"DockPlank:SetPoint('BOTTOMRIGHT', '$parent', 'BOTTOMRIGHT', 4, -4)",
         [&] {
             ASSERT_NE(plank->GetPoint(FRAMEPOINT_BOTTOMRIGHT), nullptr);
             // '$parent' stands for the frame that owns the texture, here Dock again.
             EXPECT_EQ(plank->GetPoint(FRAMEPOINT_BOTTOMRIGHT)->GetRelative(), dock);
         }},
        {"DockPlank:ClearAllPoints()", [&] { EXPECT_EQ(plank->GetPoint(FRAMEPOINT_BOTTOMRIGHT), nullptr); }},
        {"DockSign:ClearAllPoints()",
         [&] {
             // Goes through all points, since by now the string has the BOTTOM anchor from the XML
             // as well as the CENTER one set above.
             for (uint32_t point = 0; point < FRAMEPOINT_NUMPOINTS; ++point) {
                 EXPECT_EQ(sign->GetPoint(point), nullptr) << point;
             }
         }},
    };
    // Rows build on one another. A level of -3 is ignored, so 7 stays. An alpha of 0.5 is cut to
    // 127, and 1.5 is an error here, unlike for a region. DockPost shown under a hidden Dock is
    // shown but not visible, and its OnShow waits until Dock appears. In SetPoint a number as
    // third argument is taken as the relative point and refused, so offsets need that point named.
    // DockPost, centred, starts (200 - 10) / 2 = 95 in from Dock's left edge.
    const uitest::CALL frameCalls[] = {
        {"Log(tostring(DockPost:GetParent() == Dock), Buoy:GetParent(), Buoy:GetName())", "true nil Buoy"},
        {"Dock:SetFrameLevel(7) Log(Dock:GetFrameLevel())", "7"},
        {"Dock:SetFrameLevel(-3) Log(Dock:GetFrameLevel())", "7"},
        {"Dock:SetFrameLevel('high')", "error Usage: SetFrameLevel(level)"},
        {"Dock:RegisterEvent(5)", "error Usage: RegisterEvent(\"event\")"},
        {"Dock:UnregisterEvent()", "error Usage: UnregisterEvent(\"event\")"},
        {"Dock:SetAlpha(0.5) Log(Dock:GetAlpha() * 255)", "127"},
        {"Dock:SetAlpha(1.5)", "error Alpha must be in the range of 0.0 to 1.0"},
        {"Dock:SetAlpha()", "error Usage: SetAlpha(alpha)"},
        {"Dock:SetScale(0)", "error Scale must be > 0"},
        {"Dock:SetScale(2) Log(Dock:GetScale()) Dock:SetScale(1)", "2"},
        {"Dock:SetID(4.7) Log(Dock:GetID())", "4"},
        {"Dock:SetID()", "error Usage: SetID(ID)"},
        {"Dock:EnableDrawLayer('HIGHLIGHT') Dock:DisableDrawLayer('nonsense') Log('layers')", "layers"},
        {"Dock:Hide() DockPost:Show() Log(DockPost:IsShown(), DockPost:IsVisible())", "1 nil"},
        {"Dock:Show() Log(DockPost:IsVisible())", "post shown 1"},
        {"Dock:Lower() Dock:Raise() Log(Dock:IsUserPlaced())", "nil"},
        {"Dock:SetMinResize(1)", "error Usage: SetMinResize(minWidth, minHeight)"},
        {"Dock:SetMaxResize(300, 'x')", "error Usage: SetMaxResize(maxWidth, maxHeight)"},
        {"Buoy:StartMoving()", "error Frame Buoy is not movable"},
        {"Buoy:StartSizing()", "error Frame Buoy is not resizable"},
        {"Dock:StartMoving() Log(Dock:IsUserPlaced()) Dock:StopMovingOrSizing()", "1"},
        {"Log(math.floor(Dock:GetWidth() + 0.5), math.floor(Dock:GetHeight() + 0.5))", "200 100"},
        {"local x, y = Dock:GetCenter() Log(math.floor(Dock:GetRight() - Dock:GetLeft() + 0.5), "
         "math.floor(Dock:GetTop() - Dock:GetBottom() + 0.5), math.floor(x - Dock:GetLeft() + 0.5))",
         "200 100 100"},
        {"Log(Buoy:GetLeft(), Buoy:GetCenter())", "nil nil nil"},
        {"Dock:SetWidth('wide')", "error Usage: SetWidth(width)"},
        {"Dock:SetHeight()", "error Usage: SetHeight(height)"},
        {"Buoy:SetPoint('TOPLEFT', 'Dock', 10, 20)", "error Unknown frame point"},
        {"Buoy:SetPoint('SIDEWAYS', 'Dock')", "error Unknown frame point"},
        {"Buoy:SetPoint('TOPLEFT', 'Nowhere')", "error Couldn't find frame named 'Nowhere'"},
        {"Buoy:SetPoint('TOPLEFT', 'Buoy')", "error Error: Buoy is anchored to itself"},
        {"Buoy:SetPoint(1)", "error Usage: SetPoint(\"point\" \"frame\" [, relativePoint] [, offsetX, offsetY])"},
        {"Buoy:SetPoint('TOPLEFT', 4)",
         "error Usage: SetPoint(\"point\" \"frame\" [, relativePoint] [, offsetX, offsetY])"},
        {"Buoy:SetPoint('TOPLEFT', 'Dock', 'BOTTOMRIGHT', 10, -20) Layout() Log(math.floor(Buoy:GetLeft() - Dock:GetRight() + "
         "0.5), math.floor(Dock:GetBottom() - Buoy:GetTop() + 0.5))",
         "10 20"},
        // An offset without its pair counts for nothing.
        {"Buoy:SetPoint('TOPLEFT', 'Dock', 'BOTTOMRIGHT', 10) Layout() Log(math.floor(Buoy:GetLeft() - Dock:GetRight() + "
         "0.5), math.floor(Dock:GetBottom() - Buoy:GetTop() + 0.5))",
         "0 0"},
        {"DockPost:SetPoint('CENTER', '$parent') Layout() Log(math.floor(DockPost:GetLeft() - Dock:GetLeft() + 0.5))",
         "95"},
        {"Buoy:ClearAllPoints() Layout() Log(Buoy:GetLeft())", "nil"},
        {"Buoy:SetAllPoints('Dock') Log(math.floor(Buoy:GetWidth() + 0.5))", "20"},
        {"Buoy:SetAllPoints(3)", "error Usage: SetAllPoints(\"frame\")"},
        {"Buoy:EnableMouse()", "error Usage: EnableMouse(0|1)"},
        {"Buoy:EnableKeyboard({})", "error Usage: EnableKeyboard(0|1)"},
    };
    // A region's alpha is not checked against a range but cut to a whole number and to its low 8
    // bits: 1.5 * 255 = 382.5 gives 382 - 256 = 126, and -127.5 gives -127, whose low byte is 129.
    // SetVertexColor without an alpha keeps the texture's 126. SetAlphaGradient answers 1 when it
    // takes the values and nil for a negative, too large or undefined number. A text height of 0
    // or less changes nothing, so the string still has a width.
    const uitest::CALL regionCalls[] = {
        {"Log(DockPlank:GetName(), DockPlank:GetAlpha(), DockPlank:IsVisible())", "DockPlank 1 1"},
        {"DockPlank:SetAlpha(0.5) Log(DockPlank:GetAlpha() * 255)", "127"},
        {"DockPlank:SetAlpha(1.5) Log(DockPlank:GetAlpha() * 255)", "126"},
        {"DockPlank:SetVertexColor(1, 0, 0) Log(DockPlank:GetAlpha() * 255)", "126"},
        // The low bits of a negative whole part; none past the 64-bit range.
        {"DockPlank:SetAlpha(-0.5) Log(DockPlank:GetAlpha() * 255)", "129"},
        {"DockPlank:SetAlpha(1e300) Log(DockPlank:GetAlpha() * 255)", "0"},
        {"DockPlank:SetAlpha(0/0) Log(DockPlank:GetAlpha() * 255)", "0"},
        {"DockPlank:SetAlpha(1) Log(DockPlank:GetAlpha() * 255)", "255"},
        {"DockPlank:SetAlpha()", "error Usage: SetAlpha(alpha)"},
        {"DockPlank:SetGradient('DIAGONAL', 0, 0, 0, 1, 1, 1)",
         "error Usage: SetGradient(\"orientation\", minR, minG, minB, maxR, maxG, maxB)"},
        {"DockPlank:SetGradientAlpha(1)", "error Usage: SetGradientAlpha(\"orientation\""},
        {"DockPlank:SetGradientAlpha('DIAGONAL')", "error Usage: SetGradientAlpha(\"orientation\""},
        {"DockPlank:SetGradient()", "error Usage: SetGradient(\"orientation\", minR, minG, minB, maxR, maxG, maxB)"},
        {"DockPlank:Hide() Log(DockPlank:IsVisible()) DockPlank:Show()", "nil"},
        // A region answers by its own flag, whatever its frame shows.
        {"Dock:Hide() Log(DockPlank:IsVisible()) Dock:Show()", "1 post shown"},
        {"DockPlank:SetTexCoord(0, 0.5, 0, 1) Log(math.floor(DockPlank:GetWidth() + 0.5), "
         "math.floor(DockPlank:GetHeight() + 0.5))",
         "32 16"},
        {"DockPlank:SetWidth('x')", "error Usage: SetWidth(width)"},
        {"DockPlank:SetHeight()", "error Usage: SetHeight(height)"},
        {"DockPlank:SetPoint('TOPLEFT', '$parent', 'TOPLEFT', 4, -4) "
         "Log(math.floor(DockPlank:GetWidth() + 0.5)) DockPlank:ClearAllPoints()",
         "32"},
        {"DockSign:SetText(5) Log(DockSign:GetText()) DockSign:SetText() Log(DockSign:GetText())", "5 nil"},
        {"DockSign:SetText('Moor') Log(DockSign:GetText(), DockSign:GetName(), DockSign:IsVisible())",
         "Moor DockSign 1"},
        {"Log(DockSign:SetAlphaGradient(0, 2), DockSign:SetAlphaGradient(-1, 2))", "1 nil"},
        {"Log(DockSign:SetAlphaGradient(3e9, 2), DockSign:SetAlphaGradient(0, 0/0))", "nil nil"},
        {"DockSign:SetAlphaGradient('a')", "error Usage: SetAlphaGradient(start, length)"},
        {"DockSign:SetTextHeight('big')", "error Usage: SetTextHeight(pixelHeight)"},
        {"DockSign:SetTextHeight(0) DockSign:SetTextHeight(-4) Log(tostring(DockSign:GetStringWidth() > 0))", "true"},
        {"DockSign:SetJustifyH('SIDEWAYS')", "error Usage(SetJustifyH(\"justify\")"},
        {"DockSign:SetJustifyV()", "error Usage(SetJustifyV(\"justify\")"},
        {"DockSign:SetWidth(50) Log(math.floor(DockSign:GetWidth() + 0.5)) DockSign:SetHeight(20) "
         "Log(math.floor(DockSign:GetHeight() + 0.5))",
         "50 20"},
        {"DockSign:SetWidth()", "error Usage: SetWidth(pixelWidth)"},
        {"DockSign:SetHeight('x')", "error Usage: SetHeight(pixelHeight)"},
    };
    uitest::RunDrawSession([&] {
        CStatus status;
        std::vector<CSimpleFrame*> frames = Load(kDock, status);
        ASSERT_EQ(frames.size(), 2u) << Messages(status);
        // Gives the scripts a way to flush the layout in mid-call. It has to be registered before
        // frameCalls run, since several rows call Layout() between setting an anchor and reading a
        // position. Returning 0 tells Lua that there are no results.
        FrameScript_RegisterFunction("Layout", [](lua_State*) {
            CLayoutFrame::ResizeAllPending();
            return 0;
        });
        uitest::RunCalls(frameCalls, sizeof frameCalls / sizeof frameCalls[0]);
        dock = frames[0];
        buoy = frames[1];
        // The colour checks read through the backdrop, which comes from the document, so its
        // absence has to stop the test here.
        ASSERT_NE(buoy->GetBackdrop(), nullptr);
        RunEffects(frameEffects, sizeof frameEffects / sizeof frameEffects[0]);
        // Sizing goes by the named point, BOTTOMRIGHT when none or an unknown
        // one is named.
        CSimpleTop* top = CSimpleTop::s_instance;
        ASSERT_NE(top, nullptr);
        const struct {
            const char* call;
            FRAMEPOINT point;
        } kSizing[] = {{"Dock:StartSizing()", FRAMEPOINT_BOTTOMRIGHT},
                       {"Dock:StartSizing('top')", FRAMEPOINT_TOP},
                       {"Dock:StartSizing('sideways')", FRAMEPOINT_BOTTOMRIGHT}};
        for (const auto& sizing : kSizing) {
            RunScript(sizing.call);
            EXPECT_EQ(top->GetMoveResizeFrame(), frames[0]) << sizing.call;
            EXPECT_EQ(top->GetMoveResizePoint(), sizing.point) << sizing.call;
            // Another frame's stop, and a second start while sizing, change nothing.
            RunScript("Buoy:StopMovingOrSizing() Dock:StartSizing('LEFT')");
            EXPECT_EQ(top->GetMoveResizeFrame(), frames[0]) << sizing.call;
            EXPECT_EQ(top->GetMoveResizePoint(), sizing.point) << sizing.call;
            // The frame that started sizing must also stop it. Left out, the next pass would find
            // sizing still under way, and its start would be ignored.
            RunScript("Dock:StopMovingOrSizing()");
            EXPECT_EQ(top->GetMoveResizeFrame(), nullptr);
        }
        uitest::RunCalls(regionCalls, sizeof regionCalls / sizeof regionCalls[0]);
        // Load hands back just the two outermost frames, so the regions inside Dock are found by
        // their script names, with $parent already replaced. The casts give null for a region of
        // another kind, which the assertions catch before the effects use the pointers.
        plank = dynamic_cast<CSimpleTexture*>(SimpleTextureRegistryGetEntry("DockPlank", 0));
        sign = dynamic_cast<CSimpleFontString*>(SimpleFontStringRegistryGetEntry("DockSign", 0));
        ASSERT_NE(plank, nullptr);
        ASSERT_NE(sign, nullptr);
        RunEffects(regionEffects, sizeof regionEffects / sizeof regionEffects[0]);
        FreeTrees();
    });
}
