// Widgets on a UI root with the test install's images and a fixed-advance
// font: buttons and check buttons (states, textures, texts, clicks, script
// methods) and edit boxes (typing, limits, links, history, numeric boxes,
// compositions, the visible window).

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "WidgetFixture.h"
#include "ui/widgets/CSimpleMessageFrame.h"

using uitest::FreeTrees;
using uitest::Load;
using uitest::LoadOne;
using uitest::Log;
using uitest::Messages;
using uitest::Mouse;
using uitest::RunScript;

namespace {

class WidgetTest : public uitest::DrawTest {};

const char kButtons[] = R"(<Ui>
  <Button name="Anchor" text="ANCHOR_LABEL">
    <Size><AbsDimension x="100" y="30"/></Size>
    <Anchors><Anchor point="CENTER"/></Anchors>
    <NormalTexture file="Interface\FrameXML\HarbourBackground.tga"/>
    <PushedTexture file="Interface\FrameXML\HarbourEmblem.tga"/>
    <NormalText name="$parentText" font="Fonts\DejaVuSansMono.ttf"><FontHeight><AbsValue val="12"/></FontHeight></NormalText>
    <HighlightText name="$parentLit" font="Fonts\DejaVuSansMono.ttf"><FontHeight><AbsValue val="12"/></FontHeight></HighlightText>
    <DisabledText name="$parentGrey" font="Fonts\DejaVuSansMono.ttf"><FontHeight><AbsValue val="12"/></FontHeight></DisabledText>
    <PushedTextOffset><AbsDimension x="2" y="-2"/></PushedTextOffset>
    <Scripts>
      <OnMouseDown>Log("down", arg1, this:GetButtonState())</OnMouseDown>
      <OnMouseUp>Log("up", arg1, this:GetButtonState())</OnMouseUp>
      <OnDragStart>Log("drag", arg1)</OnDragStart>
      <OnClick>Log("click", arg1, this:GetButtonState()) if Pressed then Pressed() end</OnClick>
    </Scripts>
  </Button>
  <CheckButton name="Tick">
    <Size><AbsDimension x="20" y="20"/></Size>
    <Anchors><Anchor point="TOPLEFT"/></Anchors>
    <CheckedTexture file="Interface\FrameXML\HarbourEmblem.tga" alphaMode="BLEND"/>
    <DisabledCheckedTexture file="Interface\FrameXML\HarbourEdge.tga"/>
    <Scripts><OnClick>Log("tick", this:GetChecked())</OnClick></Scripts>
  </CheckButton>
</Ui>)";

}  // namespace

TEST_F(WidgetTest, ButtonStatesTexturesTextsAndClicks) {
    uitest::RunDrawSession([] {
        FrameScript_Execute("ANCHOR_LABEL = 'Cast off'", "test");
        CStatus status;
        std::vector<CSimpleFrame*> frames = Load(kButtons, status);
        ASSERT_EQ(frames.size(), 2u) << Messages(status);
        auto* button = dynamic_cast<CSimpleButton*>(frames[0]);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->GetButtonState(), BUTTONSTATE_NORMAL);
        CSimpleTexture* normal = button->GetStateTexture(BUTTONSTATE_NORMAL);
        CSimpleTexture* pushed = button->GetStateTexture(BUTTONSTATE_PUSHED);
        ASSERT_NE(normal, nullptr);
        ASSERT_NE(pushed, nullptr);
        EXPECT_TRUE(normal->IsShown());
        EXPECT_FALSE(pushed->IsShown());
        // The text attribute goes through the localised texts to all three.
        EXPECT_STREQ(button->GetNormalText()->GetText(), "Cast off");
        EXPECT_STREQ(button->GetDisabledText()->GetText(), "Cast off");
        EXPECT_STREQ(button->GetHighlightText()->GetText(), "Cast off");
        EXPECT_TRUE(button->GetNormalText()->IsShown());
        EXPECT_FALSE(button->GetHighlightText()->IsShown());

        CRect rect;
        ASSERT_TRUE(button->GetRect(&rect));
        float cx = (rect.minx + rect.maxx) / 2;
        float cy = (rect.miny + rect.maxy) / 2;
        // Default mask: pushed on the press, the click on the release after
        // OnMouseUp, before the button looks normal again.
        Log().clear();
        EXPECT_EQ(button->OnLayerMouseDown(Mouse(MOUSE_BUTTON_LEFT, cx, cy)), 1);
        EXPECT_EQ(button->GetButtonState(), BUTTONSTATE_PUSHED);
        EXPECT_TRUE(pushed->IsShown());
        EXPECT_FALSE(normal->IsShown());
        EXPECT_EQ(button->GetNormalText()->m_justificationOffset.x, button->GetPushedTextOffset().x);
        EXPECT_GT(button->GetPushedTextOffset().x, 0.0f);
        EXPECT_EQ(button->OnLayerMouseUp(Mouse(MOUSE_BUTTON_LEFT, cx, cy)), 1);
        std::vector<std::string> expected = {"down LeftButton PUSHED"};
        expected = {"down LeftButton NORMAL", "up LeftButton PUSHED", "click LeftButton PUSHED"};
        EXPECT_EQ(Log(), expected);
        EXPECT_EQ(button->GetButtonState(), BUTTONSTATE_NORMAL);
        EXPECT_EQ(button->GetNormalText()->m_justificationOffset.x, 0.0f);
        // A right press does nothing; a release outside gives no click.
        Log().clear();
        EXPECT_EQ(button->OnLayerMouseDown(Mouse(MOUSE_BUTTON_RIGHT, cx, cy)), 0);
        EXPECT_EQ(button->GetButtonState(), BUTTONSTATE_NORMAL);
        button->OnLayerMouseDown(Mouse(MOUSE_BUTTON_LEFT, cx, cy));
        button->OnLayerMouseUp(Mouse(MOUSE_BUTTON_LEFT, rect.maxx + 0.1f, cy));
        expected = {"down RightButton NORMAL", "down LeftButton NORMAL", "up LeftButton PUSHED"};
        EXPECT_EQ(Log(), expected);
        EXPECT_EQ(button->GetButtonState(), BUTTONSTATE_NORMAL);
        // Clicks on the press: OnClick before the button is drawn pushed.
        RunScript("Anchor:RegisterForClicks('LeftButtonDown')");
        Log().clear();
        button->OnLayerMouseDown(Mouse(MOUSE_BUTTON_LEFT, cx, cy));
        button->OnLayerMouseUp(Mouse(MOUSE_BUTTON_LEFT, cx, cy));
        expected = {"down LeftButton NORMAL", "click LeftButton NORMAL", "up LeftButton PUSHED"};
        EXPECT_EQ(Log(), expected);
        // Highlight: the highlight text replaces the normal one.
        button->OnLayerCursorEnter();
        EXPECT_TRUE(button->GetHighlightText()->IsShown());
        EXPECT_FALSE(button->GetNormalText()->IsShown());
        button->OnLayerCursorExit(1);
        EXPECT_TRUE(button->GetNormalText()->IsShown());
        // The highlight lock shows the highlight without the cursor; an
        // unlock keeps it while the cursor is over the button.
        ASSERT_NE(button->m_top, nullptr);
        RunScript("Anchor:LockHighlight()");
        EXPECT_TRUE(button->IsDrawLayerEnabled(DRAWLAYER_HIGHLIGHT));
        EXPECT_TRUE(button->GetHighlightText()->IsShown());
        RunScript("Anchor:UnlockHighlight()");
        EXPECT_FALSE(button->IsDrawLayerEnabled(DRAWLAYER_HIGHLIGHT));
        button->m_top->m_mouseFocus = button;
        RunScript("Anchor:LockHighlight() Anchor:UnlockHighlight()");
        EXPECT_TRUE(button->IsDrawLayerEnabled(DRAWLAYER_HIGHLIGHT));
        button->m_top->m_mouseFocus = nullptr;
        RunScript("Anchor:LockHighlight() Anchor:UnlockHighlight()");
        EXPECT_FALSE(button->IsDrawLayerEnabled(DRAWLAYER_HIGHLIGHT));
        // Disabled: the disabled text, the normal texture stays (no disabled
        // texture), no highlight (a lit one goes out), no click.
        button->OnLayerCursorEnter();
        ASSERT_TRUE(button->IsDrawLayerEnabled(DRAWLAYER_HIGHLIGHT));
        RunScript("Anchor:Disable()");
        EXPECT_FALSE(button->IsDrawLayerEnabled(DRAWLAYER_HIGHLIGHT));
        EXPECT_TRUE(button->GetDisabledText()->IsShown());
        EXPECT_FALSE(button->GetNormalText()->IsShown());
        EXPECT_TRUE(normal->IsShown());
        button->OnLayerCursorEnter();
        EXPECT_FALSE(button->IsDrawLayerEnabled(DRAWLAYER_HIGHLIGHT));
        Log().clear();
        EXPECT_EQ(button->OnLayerMouseDown(Mouse(MOUSE_BUTTON_LEFT, cx, cy)), 0);
        button->OnDragStart(Mouse(MOUSE_BUTTON_LEFT, cx, cy));
        FrameScript_Execute("Anchor:Click()", "test");
        expected = {"down LeftButton DISABLED"};
        EXPECT_EQ(Log(), expected);
        // Hiding and the start of a drag bring an unlocked pushed button back.
        RunScript("Anchor:Enable()");
        button->OnLayerMouseDown(Mouse(MOUSE_BUTTON_LEFT, cx, cy));
        EXPECT_EQ(button->GetButtonState(), BUTTONSTATE_PUSHED);
        button->OnLayerHide();
        EXPECT_EQ(button->GetButtonState(), BUTTONSTATE_NORMAL);
        button->OnLayerMouseDown(Mouse(MOUSE_BUTTON_LEFT, cx, cy));
        button->OnDragStart(Mouse(MOUSE_BUTTON_LEFT, cx, cy));
        EXPECT_EQ(button->GetButtonState(), BUTTONSTATE_NORMAL);
        // Locked pushed state survives presses and releases, not Disable.
        RunScript("Anchor:Enable() Anchor:RegisterForClicks('LeftButtonUp') Anchor:SetButtonState('pushed', 1)");
        button->OnLayerMouseDown(Mouse(MOUSE_BUTTON_LEFT, cx, cy));
        button->OnLayerMouseUp(Mouse(MOUSE_BUTTON_LEFT, cx, cy));
        button->OnLayerHide();
        EXPECT_EQ(button->GetButtonState(), BUTTONSTATE_PUSHED);
        RunScript("Anchor:Enable()");
        EXPECT_EQ(button->GetButtonState(), BUTTONSTATE_PUSHED);
        RunScript("Anchor:Disable()");
        EXPECT_EQ(button->GetButtonState(), BUTTONSTATE_DISABLED);
        // A lock given with the state the button already has still holds it.
        RunScript("Anchor:Enable() Anchor:SetButtonState(\"NORMAL\", 1)");
        button->OnLayerMouseDown(Mouse(MOUSE_BUTTON_LEFT, cx, cy));
        EXPECT_EQ(button->GetButtonState(), BUTTONSTATE_NORMAL);
        RunScript("Anchor:SetButtonState(\"NORMAL\")");
        button->OnLayerMouseDown(Mouse(MOUSE_BUTTON_LEFT, cx, cy));
        EXPECT_EQ(button->GetButtonState(), BUTTONSTATE_PUSHED);
        button->OnLayerMouseUp(Mouse(MOUSE_BUTTON_LEFT, cx, cy));
        // The press flag is up only during a mouse click.
        FrameScript_RegisterFunction("Pressing", [](lua_State* L) {
            lua_pushnumber(L, CSimpleButton::HandlingPress());
            return 1;
        });
        RunScript("Anchor:Enable() Pressed = function() Log(\"pressing\", Pressing()) end");
        Log().clear();
        button->OnLayerMouseDown(Mouse(MOUSE_BUTTON_LEFT, cx, cy));
        button->OnLayerMouseUp(Mouse(MOUSE_BUTTON_LEFT, cx, cy));
        FrameScript_Execute("Anchor:Click()", "test");
        expected = {"down LeftButton NORMAL",  "up LeftButton PUSHED",
                    "click LeftButton PUSHED", "pressing 1",
                    "click LeftButton NORMAL", "pressing 0"};
        EXPECT_EQ(Log(), expected);
        EXPECT_EQ(CSimpleButton::HandlingPress(), 0);

        // The check button flips on every click, the handler sees the new value.
        auto* tick = dynamic_cast<CSimpleCheckbox*>(frames[1]);
        ASSERT_NE(tick, nullptr);
        EXPECT_EQ(tick->GetCheckedTexture()->GetBlendMode(), GxBlend_Alpha);
        EXPECT_FALSE(tick->GetCheckedTexture()->IsShown());
        expected = {"tick 1", "tick nil"};
        EXPECT_EQ(RunScript("Tick:Click() Tick:Click()"), expected);
        RunScript("Tick:SetChecked(2)");
        EXPECT_EQ(tick->GetChecked(), 2);
        EXPECT_TRUE(tick->GetCheckedTexture()->IsShown());
        RunScript("Tick:Disable()");
        EXPECT_TRUE(tick->GetDisabledCheckedTexture()->IsShown());
        EXPECT_FALSE(tick->GetCheckedTexture()->IsShown());
        // Click on a disabled check button flips without a handler.
        EXPECT_TRUE(RunScript("Tick:Click()").empty());
        EXPECT_EQ(tick->GetChecked(), 0);
        FreeTrees();
    });
}

// One table of method calls per kind: each line's log against the expected.
TEST_F(WidgetTest, ScriptMethodsOfEachKind) {
    const uitest::CALL calls[] = {
        {"Log(Anchor:IsEnabled(), Anchor:GetButtonState())", "1 NORMAL"},
        {"Anchor:SetText('Moor') Log(Anchor:GetText())", "Moor"},
        {"Anchor:SetText('') Log(Anchor:GetText()) Anchor:SetText('Moor')", "nil"},
        {"Log(tostring(Anchor:GetTextWidth() > 0), tostring(Anchor:GetTextHeight() > 0))", "true true"},
        {"Anchor:Disable() Log(Anchor:IsEnabled(), Anchor:GetButtonState()) Anchor:Enable()", "0 DISABLED"},
        {"Anchor:SetButtonState('SIDEWAYS')", "error Usage: SetButtonState(\"state\", lock)"},
        {"Anchor:SetButtonState(2)", "error Usage: SetButtonState(\"state\", lock)"},
        {"Anchor:SetText()", "error Usage: SetText(\"text\")"},
        {"Anchor:SetNormalTexture(nil) Log(Anchor:GetButtonState())", "NORMAL"},
        {"Anchor:RegisterForClicks() Anchor:Click('MiddleButton')", "click MiddleButton NORMAL"},
        {"Anchor:Click('Pedal')", "click UNKNOWN NORMAL"},
        {"Anchor:LockHighlight() Log(Anchor:GetName()) Anchor:UnlockHighlight()", "Anchor"},
        {"Tick:SetChecked(1) Log(Tick:GetChecked()) Tick:SetChecked() Log(Tick:GetChecked())", "1 nil"},
        {"Tick:SetChecked(1e10) Log(Tick:GetChecked()) Tick:SetChecked(0.5) Log(Tick:GetChecked())", "1 nil"},
        {"Tick:SetCheckedTexture(4)", "error Usage: SetCheckedTexture(\"texture\")"},
        {"Tick:SetCheckedTexture('Interface\\\\FrameXML\\\\HarbourEdge.tga') Log(Tick:IsEnabled())", "1"},
        {"Ledger:SetText('a|b') Log(Ledger:GetText())", "a|b"},
        {"Ledger:SetText('') Ledger:Insert('ab') Log(Ledger:GetText())", "char ab ab"},
        {"Ledger:SetText()", "error Usage: SetText(\"text\")"},
        {"Ledger:SetMaxLetters(2) Ledger:SetText('abcd') Log(Ledger:GetText()) Ledger:SetMaxLetters(0)", "ab"},
        {"Ledger:SetMaxBytes(3) Ledger:SetText('abcd') Log(Ledger:GetText()) Ledger:SetMaxBytes(0)", "abc"},
        {"Ledger:SetMaxLetters()", "error Usage: SetMaxLetters(max)"},
        {"Ledger:AddHistoryLine()", "error Usage: AddHistoryLine(\"text\")"},
        {"Ledger:SetTextInsets(1, 2)", "error Usage: SetTextInsets(l, r, t, b)"},
        {"Ledger:SetTextInsets(1, 2, 3, 4) Ledger:SetTextColor(1, 0, 0) Ledger:HighlightText() Log('ok')", "ok"},
        {"Ledger:SetFocus() Ledger:ClearFocus()", "gained lost"},
    };
    uitest::RunDrawSession([&] {
        CStatus status;
        std::vector<CSimpleFrame*> frames = Load(kButtons, status);
        ASSERT_EQ(frames.size(), 2u) << Messages(status);
        const char ledger[] = R"(<Ui><EditBox name="Ledger" autoFocus="false">
            <Size><AbsDimension x="200" y="20"/></Size><Anchors><Anchor point="BOTTOM"/></Anchors>
            <FontString font="Fonts\DejaVuSansMono.ttf"><FontHeight><AbsValue val="12"/></FontHeight></FontString>
            <Scripts><OnChar>Log("char", arg1)</OnChar>
              <OnEditFocusGained>Log("gained")</OnEditFocusGained><OnEditFocusLost>Log("lost")</OnEditFocusLost>
            </Scripts></EditBox></Ui>)";
        std::vector<CSimpleFrame*> ledgers = Load(ledger, status);
        ASSERT_EQ(ledgers.size(), 1u) << Messages(status);
        uitest::RunCalls(calls, sizeof calls / sizeof calls[0]);
        // A click into the box that has the focus takes it again: lost, then
        // gained.
        auto* ledgerBox = dynamic_cast<CSimpleEditBox*>(ledgers[0]);
        ASSERT_NE(ledgerBox, nullptr);
        CSimpleEditBox::SetKeyboardFocus(ledgerBox);
        CLayoutFrame::ResizeAllPending();
        ledgerBox->UpdateDirtyBits();
        CRect box;
        ASSERT_TRUE(ledgerBox->GetRect(&box));
        Log().clear();
        EXPECT_EQ(
            ledgerBox->OnLayerMouseDown(Mouse(MOUSE_BUTTON_LEFT, (box.minx + box.maxx) / 2, (box.miny + box.maxy) / 2)),
            1);
        const std::vector<std::string> refocused = {"lost", "gained"};
        EXPECT_EQ(Log(), refocused);
        // A press puts the cursor at the point, a drag highlights from there,
        // the release ends the drag.
        ledgerBox->SetText("abcdefgh");
        ledgerBox->UpdateDirtyBits();
        const float across = (box.maxx - box.minx) / 4;
        const float middle = (box.miny + box.maxy) / 2;
        EXPECT_EQ(ledgerBox->OnLayerMouseDown(Mouse(MOUSE_BUTTON_LEFT, box.minx, middle)), 1);
        EXPECT_EQ(ledgerBox->GetCursorPosition(), 0);
        EXPECT_EQ(ledgerBox->OnLayerTrackUpdate(Mouse(MOUSE_BUTTON_LEFT, box.minx + across, middle)), 1);
        const int32_t dragged = ledgerBox->GetCursorPosition();
        EXPECT_GT(dragged, 0);
        EXPECT_EQ(ledgerBox->GetHighlightStart(), 0);
        EXPECT_EQ(ledgerBox->GetHighlightEnd(), dragged);
        EXPECT_EQ(ledgerBox->OnLayerMouseUp(Mouse(MOUSE_BUTTON_LEFT, box.minx + across, middle)), 1);
        ledgerBox->OnLayerTrackUpdate(Mouse(MOUSE_BUTTON_LEFT, box.minx, middle));
        EXPECT_EQ(ledgerBox->GetCursorPosition(), dragged);
        EXPECT_EQ(ledgerBox->OnLayerMouseUp(Mouse(MOUSE_BUTTON_LEFT, box.minx, middle)), 0);
        ledgerBox->SetText("");
        // The input method follows the focus; losing it ends a composition.
        EXPECT_EQ(IOsIMEIsEnabled(), 1);
        CImeEvent compose;
        compose.data.action = OS_IME_NOTIFY_START;
        ledgerBox->OnLayerIme(compose);
        ASSERT_TRUE(ledgerBox->IsComposing());
        CSimpleEditBox::ClearKeyboardFocus(ledgerBox);
        EXPECT_FALSE(ledgerBox->IsComposing());
        EXPECT_EQ(IOsIMEIsEnabled(), 0);
        // With no box focused, an autoFocus box takes the focus when shown.
        ledgerBox->Hide();
        ledgerBox->SetFlag(EDITBOX_AUTOFOCUS, 1);
        ledgerBox->Show();
        EXPECT_EQ(CSimpleEditBox::GetKeyboardFocus(), ledgerBox);
        CSimpleEditBox::ClearKeyboardFocus(ledgerBox);
        ledgerBox->SetFlag(EDITBOX_AUTOFOCUS, 0);
        // A ring made shorter than its write position writes into its last slot.
        ledgerBox->SetHistoryLines(3);
        ledgerBox->AddHistoryLine("A");
        ledgerBox->AddHistoryLine("B");
        ledgerBox->SetHistoryLines(1);
        ledgerBox->AddHistoryLine("Z");
        CSimpleEditBox::SetKeyboardFocus(ledgerBox);
        CKeyEvent up;
        up.data.key = KEY_UP;
        ledgerBox->OnLayerKeyDown(up);
        EXPECT_STREQ(ledgerBox->GetText(), "Z");
        CSimpleEditBox::ClearKeyboardFocus(ledgerBox);
        ledgerBox->SetHistoryLines(0);
        // The document's letter limit, blink speed and history ring; a
        // text with blanks runs OnSpacePressed once.
        std::vector<CSimpleFrame*> slates = Load(R"(<Ui><EditBox name="Slate" autoFocus="false" letters="6"
            blinkSpeed="0.25" historyLines="2">
            <Size><AbsDimension x="200" y="20"/></Size><Anchors><Anchor point="TOPRIGHT"/></Anchors>
            <FontString font="Fonts\DejaVuSansMono.ttf"><FontHeight><AbsValue val="12"/></FontHeight></FontString>
            <Scripts><OnSpacePressed>Log("space")</OnSpacePressed><OnTextSet>Log("set")</OnTextSet></Scripts>
            </EditBox></Ui>)",
                                                 status);
        ASSERT_EQ(slates.size(), 1u) << Messages(status);
        auto* slate = dynamic_cast<CSimpleEditBox*>(slates[0]);
        ASSERT_NE(slate, nullptr);
        EXPECT_EQ(RunScript("Slate:Insert('a b c d')"), (std::vector<std::string>{"space"}));
        EXPECT_STREQ(slate->GetText(), "a b c ");
        // A highlight that ends before it starts runs to the end of the text.
        slate->HighlightText(3, 1);
        EXPECT_EQ(slate->GetHighlightStart(), 3);
        EXPECT_EQ(slate->GetHighlightEnd(), 6);
        EXPECT_EQ(RunScript("Slate:SetText('a b')"), (std::vector<std::string>{"set"}));
        slate->SetText("a b c ");
        CSimpleEditBox::SetKeyboardFocus(slate);
        CLayoutFrame::ResizeAllPending();
        slate->OnLayerUpdate(0.0f);
        const bool blinkShown = slate->GetCursorTexture()->IsShown();
        slate->OnLayerUpdate(0.3f);
        EXPECT_NE(slate->GetCursorTexture()->IsShown(), blinkShown);
        slate->AddHistoryLine("x");
        slate->OnLayerKeyDown(up);
        EXPECT_STREQ(slate->GetText(), "x");
        CSimpleEditBox::ClearKeyboardFocus(slate);
        // A box that goes while it has the focus hands it on through its
        // OnEditFocusLost; one that takes it back as it goes keeps nothing.
        std::vector<CSimpleFrame*> pair = Load(R"(<Ui>
            <EditBox name="Quay" autoFocus="false"><Size><AbsDimension x="50" y="20"/></Size>
              <Anchors><Anchor point="LEFT"/></Anchors>
              <Scripts><OnEditFocusLost>Log("quay lost") Wharf:SetFocus()</OnEditFocusLost></Scripts></EditBox>
            <EditBox name="Wharf" autoFocus="false"><Size><AbsDimension x="50" y="20"/></Size>
              <Anchors><Anchor point="RIGHT"/></Anchors>
              <Scripts><OnEditFocusLost>Log("wharf lost") this:SetFocus()</OnEditFocusLost></Scripts></EditBox>
            </Ui>)",
                                               status);
        ASSERT_EQ(pair.size(), 2u) << Messages(status);
        auto* quay = dynamic_cast<CSimpleEditBox*>(pair[0]);
        auto* wharf = dynamic_cast<CSimpleEditBox*>(pair[1]);
        ASSERT_NE(quay, nullptr);
        ASSERT_NE(wharf, nullptr);
        CSimpleEditBox::SetKeyboardFocus(quay);
        Log().clear();
        delete quay;
        EXPECT_EQ(CSimpleEditBox::GetKeyboardFocus(), wharf);
        delete wharf;
        EXPECT_EQ(CSimpleEditBox::GetKeyboardFocus(), nullptr);
        EXPECT_EQ(Log(), (std::vector<std::string>{"quay lost", "wharf lost"}));
        // The font string's byte count less its terminator limits the text.
        std::vector<CSimpleFrame*> purses = Load(R"(<Ui><EditBox name="Purse" autoFocus="false">
            <Size><AbsDimension x="200" y="20"/></Size><Anchors><Anchor point="TOP"/></Anchors>
            <FontString font="Fonts\DejaVuSansMono.ttf" bytes="6"><FontHeight><AbsValue val="12"/></FontHeight>
            </FontString></EditBox></Ui>)",
                                                 status);
        ASSERT_EQ(purses.size(), 1u) << Messages(status);
        auto* purse = dynamic_cast<CSimpleEditBox*>(purses[0]);
        ASSERT_NE(purse, nullptr);
        purse->SetText("abcdefgh");
        EXPECT_STREQ(purse->GetText(), "abcde");
        // Highlight textures set by script are added with ADD blending unless
        // a known mode is named; the earlier ones stay.
        auto* anchor = dynamic_cast<CSimpleButton*>(frames[0]);
        ASSERT_NE(anchor, nullptr);
        const size_t lit = anchor->DrawLayerRegions(DRAWLAYER_HIGHLIGHT).size();
        RunScript(
            "Anchor:SetHighlightTexture('Interface\\\\FrameXML\\\\HarbourEdge.tga') "
            "Anchor:SetHighlightTexture('Interface\\\\FrameXML\\\\HarbourEmblem.tga', 'BLEND') "
            "Anchor:SetHighlightTexture('Interface\\\\FrameXML\\\\HarbourEdge.tga', 'SIDEWAYS')");
        const std::vector<CSimpleRegion*>& layer = anchor->DrawLayerRegions(DRAWLAYER_HIGHLIGHT);
        ASSERT_EQ(layer.size(), lit + 3);
        const EGxBlend blends[] = {GxBlend_Add, GxBlend_Alpha, GxBlend_Add};
        for (size_t i = 0; i < 3; ++i) {
            auto* texture = dynamic_cast<CSimpleTexture*>(layer[lit + i]);
            ASSERT_NE(texture, nullptr);
            EXPECT_EQ(texture->GetBlendMode(), blends[i]) << i;
        }
        // A check button's script-set check textures blend by ADD; a second
        // file for the disabled one leaves the checked one as it was.
        std::vector<CSimpleFrame*> knots = Load(R"(<Ui><CheckButton name="Knot"><Size><AbsDimension x="20" y="20"/>
            </Size><Anchors><Anchor point="TOP"/></Anchors></CheckButton></Ui>)",
                                                status);
        ASSERT_EQ(knots.size(), 1u);
        auto* knot = dynamic_cast<CSimpleCheckbox*>(knots[0]);
        ASSERT_NE(knot, nullptr);
        RunScript(
            "Knot:SetCheckedTexture('Interface\\\\FrameXML\\\\HarbourEdge.tga') "
            "Knot:SetDisabledCheckedTexture('Interface\\\\FrameXML\\\\HarbourEdge.tga')");
        ASSERT_NE(knot->GetCheckedTexture(), nullptr);
        ASSERT_NE(knot->GetDisabledCheckedTexture(), nullptr);
        EXPECT_EQ(knot->GetCheckedTexture()->GetBlendMode(), GxBlend_Add);
        EXPECT_EQ(knot->GetDisabledCheckedTexture()->GetBlendMode(), GxBlend_Add);
        CSimpleTexture* checked = knot->GetCheckedTexture();
        CSimpleTexture* disabled = knot->GetDisabledCheckedTexture();
        HTEXTURE__* edge = disabled->GetTextureHandle();
        RunScript("Knot:SetDisabledCheckedTexture('Interface\\\\FrameXML\\\\HarbourEmblem.tga')");
        EXPECT_EQ(knot->GetDisabledCheckedTexture(), disabled);
        EXPECT_NE(disabled->GetTextureHandle(), edge);
        EXPECT_EQ(knot->GetCheckedTexture(), checked);
        EXPECT_EQ(checked->GetTextureHandle(), edge);
        FreeTrees();
    });
}

namespace {

// Input of an edit box case: plain characters are typed; {NAME} is a key
// with optional prefixes S- (shift) and C- (control); {IME:text} composes
// text, {IME=text} commits it.
struct EDITCASE {
    const char* name;
    const char* start;
    int32_t maxBytes;
    int32_t maxLetters;
    const char* flags;  // letters: n numeric, m multi-line, p password, h history of 3
    const char* input;
    const char* text;
    int32_t cursor;
    int32_t highlightStart;
    int32_t highlightEnd;
    int32_t changed;  // OnTextChanged runs after the input's update
};

void Feed(CSimpleEditBox* box, const char* input) {
    for (const char* p = input; *p != '\0';) {
        if (*p != '{') {
            int bytes = 0;
            uint32_t c = sgetu8(reinterpret_cast<const uint8_t*>(p), &bytes);
            CCharEvent event;
            event.data.ch = int32_t(c);
            box->OnLayerChar(event);
            p += bytes > 0 ? bytes : 1;
            continue;
        }
        const char* end = std::strchr(p, '}');
        std::string token(p + 1, end);
        p = end + 1;
        if (token.rfind("IME", 0) == 0) {
            CImeEvent ime;
            ime.data.action = 1;
            box->OnLayerIme(ime);
            std::string text = token.substr(4);
            if (token[3] == ':') {
                IOsIMETextEditing(text.c_str(), 0, 1);
                ime.data.action = 2;
                ime.data.param1 = OS_IME_COMPOSE_STRING;
            } else {
                IOsIMETextInput(text.c_str());
                ime.data.action = 2;
                ime.data.param1 = OS_IME_COMPOSE_RESULT;
            }
            box->OnLayerIme(ime);
            if (token[3] == '=') {
                ime.data.action = 6;
                box->OnLayerIme(ime);
            }
            continue;
        }
        CKeyEvent key;
        while (token.size() > 2 && token[1] == '-') {
            key.data.metaKeyState |= token[0] == 'S' ? EVENT_MODIFIER_SHIFT : EVENT_MODIFIER_CTRL;
            token = token.substr(2);
        }
        key.data.key = token.size() == 1 ? KEY(token[0]) : KeyFromName(token.c_str());
        box->OnLayerKeyDown(key);
    }
}

const EDITCASE kEditCases[] = {
    {"typing", "", 0, 0, "", "abc", "abc", 3, 0, 0, 1},
    {"bar doubled", "", 0, 0, "", "a|b", "a||b", 4, 0, 0, 1},
    {"tab is four blanks", "", 0, 0, "", "a\tb", "a    b", 6, 0, 0, 1},
    {"control bytes refused", "", 0, 0, "", "a\x01\x1b\x7f\xc2\x85z", "az", 2, 0, 0, 1},
    {"line feed single-line", "", 0, 0, "", "a\nb", "ab", 2, 0, 0, 1},
    {"line feed multi-line", "", 0, 0, "m", "a\nb", "a\nb", 3, 0, 0, 1},
    {"enter multi-line", "ab", 0, 0, "m", "{LEFT}{ENTER}", "a\nb", 2, 0, 0, 1},
    {"numeric", "", 0, 0, "n", "1a2\t3", "12    3", 7, 0, 0, 1},
    {"byte limit drops from the end", "abcde", 5, 0, "", "{HOME}X", "Xabcd", 1, 0, 0, 1},
    {"byte limit keeps sequences whole", "", 4, 0, "", "ab\xc3\xa9\xc3\xa9", "ab\xc3\xa9", 4, 0, 0, 1},
    {"letter limit counts letters", "", 0, 3, "", "\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac",
     "\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac", 9, 0, 0, 1},
    {"letter limit keeps a bar whole", "", 0, 2, "", "a||", "a||", 3, 0, 0, 1},
    {"letter limit on a link", "|Hitem:7|h[Oar]|h", 0, 7, "", "{END}xyz", "|Hitem:7|h[Oar]|hxy", 19, 0, 0, 1},
    {"link is one step", "a|Hitem:7|h[Oar]|hb", 0, 0, "", "{END}{LEFT}{LEFT}", "a|Hitem:7|h[Oar]|hb", 1, 0, 0, 0},
    {"backspace takes a link whole", "a|Hitem:7|h[Oar]|h", 0, 0, "", "{END}{BACKSPACE}", "a", 1, 0, 0, 1},
    {"no typing inside a link", "|Hitem:7|h[Oar]|h", 0, 0, "", "{HOME}{RIGHT}", "|Hitem:7|h[Oar]|h", 17, 0, 0, 0},
    {"colour codes go with letters", "|cFFFF0000red|r", 0, 0, "", "{END}{BACKSPACE}", "|cFFFF0000re", 12, 0, 0, 1},
    {"shift right highlights", "abcdefg", 0, 0, "", "{HOME}{RIGHT}{RIGHT}{S-RIGHT}{S-RIGHT}{S-RIGHT}{S-LEFT}",
     "abcdefg", 4, 2, 4, 0},
    {"typing replaces the highlight", "abcdef", 0, 0, "", "{HOME}{RIGHT}{S-RIGHT}{S-RIGHT}Z", "aZdef", 2, 0, 0, 1},
    {"ctrl-a and delete", "abc", 0, 0, "", "{C-A}{DELETE}", "", 0, 0, 0, 1},
    {"ctrl-w word before", "hello world  ", 0, 0, "", "{C-W}", "hello ", 6, 0, 0, 1},
    {"ctrl-k to the end", "abcdef", 0, 0, "", "{HOME}{RIGHT}{RIGHT}{C-K}", "ab", 2, 0, 0, 1},
    {"ctrl-u to the start", "abcdef", 0, 0, "", "{HOME}{RIGHT}{RIGHT}{C-U}", "cdef", 0, 0, 0, 1},
    {"ctrl-left word start", "one two", 0, 0, "", "{END}{C-LEFT}", "one two", 4, 0, 0, 0},
    {"ctrl-left over blanks", "one two  ", 0, 0, "", "{END}{C-LEFT}", "one two  ", 4, 0, 0, 0},
    {"shift-delete then shift-insert moves a letter", "abcd", 0, 0, "", "{S-LEFT}{S-DELETE}{HOME}{S-INSERT}", "dabc", 1,
     0, 0, 2},
    {"ctrl-right next word", "one two", 0, 0, "", "{HOME}{C-RIGHT}", "one two", 4, 0, 0, 0},
    {"ctrl-b and ctrl-f", "abc", 0, 0, "", "{C-B}{C-B}{C-F}", "abc", 2, 0, 0, 0},
    {"ctrl-d after the cursor", "abc", 0, 0, "", "{HOME}{C-D}", "bc", 0, 0, 0, 1},
    {"ctrl-d the highlight", "abcd", 0, 0, "", "{HOME}{S-RIGHT}{S-RIGHT}{C-D}", "cd", 0, 0, 0, 1},
    {"ctrl-x cuts the highlight", "abcd", 0, 0, "", "{HOME}{S-RIGHT}{C-X}", "bcd", 0, 0, 0, 1},
    {"shift-delete cuts the highlight", "abcd", 0, 0, "", "{S-LEFT}{S-DELETE}", "abc", 3, 0, 0, 1},
    {"delete after the cursor", "abc", 0, 0, "", "{HOME}{DELETE}", "bc", 0, 0, 0, 1},
    {"ctrl-delete blanks then a word", "one  two x", 0, 0, "", "{HOME}{RIGHT}{RIGHT}{RIGHT}{C-DELETE}", "one x", 3, 0,
     0, 1},
    {"ctrl-backspace is ctrl-w", "hello world", 0, 0, "", "{C-BACKSPACE}", "hello ", 6, 0, 0, 1},
    // Each key first brings the display up to date: one OnTextChanged per recall.
    {"history up up up up", "", 0, 0, "h", "{UP}{UP}{UP}{UP}", "C", 1, 0, 0, 4},
    {"history up up down", "", 0, 0, "h", "{UP}{UP}{DOWN}", "C", 1, 0, 0, 3},
    {"history up up", "", 0, 0, "h", "{UP}{UP}", "B", 1, 0, 0, 2},
    {"history up up up", "", 0, 0, "h", "{UP}{UP}{UP}", "A", 1, 0, 0, 3},
    {"ctrl-p ctrl-p ctrl-n", "", 0, 0, "h", "{C-P}{C-P}{C-N}", "C", 1, 0, 0, 3},
    {"composition stays highlighted", "ab", 0, 0, "", "{IME:\xe3\x81\x8b}", "ab\xe3\x81\x8b", 5, 2, 5, 1},
    {"composition result replaces it", "ab", 0, 0, "", "{IME:\xe3\x81\x8b}{IME=\xe5\xb7\x9d}", "ab\xe5\xb7\x9d", 5, 0,
     0, 1},
    {"no change, no handler", "abc", 0, 0, "", "{LEFT}", "abc", 2, 0, 0, 0},
};

const char kLedgerDoc[] = R"(<Ui><EditBox name="Ledger">
    <Size><AbsDimension x="300" y="20"/></Size><Anchors><Anchor point="CENTER"/></Anchors>
    <FontString font="Fonts\DejaVuSansMono.ttf"><FontHeight><AbsValue val="12"/></FontHeight></FontString>
    <Scripts><OnTextChanged>changed = changed + 1</OnTextChanged><OnChar>typed = arg1</OnChar></Scripts>
  </EditBox></Ui>)";

}  // namespace

TEST_F(WidgetTest, EditBoxInputTable) {
    uitest::RunDrawSession([] {
        auto* box = LoadOne<CSimpleEditBox>(kLedgerDoc);
        ASSERT_NE(box, nullptr);
        box->UpdateDirtyBits();
        for (const EDITCASE& c : kEditCases) {
            SCOPED_TRACE(c.name);
            box->SetMultiLine(std::strchr(c.flags, 'm') != nullptr);
            box->SetFlag(EDITBOX_NUMERIC, std::strchr(c.flags, 'n') != nullptr);
            box->SetMaxBytes(c.maxBytes);
            box->SetMaxLetters(c.maxLetters);
            box->SetHistoryLines(0);
            if (std::strchr(c.flags, 'h')) {
                box->SetHistoryLines(3);
                for (const char* line : {"A", "B", "C"}) {
                    box->AddHistoryLine(line);
                }
            }
            box->SetText(c.start);
            box->HighlightText(0, 0);
            // Moves to the end as a player would see a fresh box.
            CKeyEvent end;
            end.data.key = KEY_END;
            box->OnLayerKeyDown(end);
            box->UpdateDirtyBits();
            FrameScript_Execute("changed = 0", "test");
            Feed(box, c.input);
            box->UpdateDirtyBits();
            EXPECT_EQ(std::string(box->GetText()), c.text);
            EXPECT_EQ(box->GetCursorPosition(), c.cursor);
            EXPECT_EQ(box->GetHighlightStart(), c.highlightStart);
            EXPECT_EQ(box->GetHighlightEnd(), c.highlightEnd);
            EXPECT_EQ(uitest::Global("changed"), std::to_string(c.changed));
        }
        // A composition's result counts as typed (OnChar runs with it); the
        // composition text itself does not.
        FrameScript_Execute("typed = 'none'", "test");
        Feed(box, "{IME:\xe3\x81\x8b}");
        EXPECT_EQ(uitest::Global("typed"), "none");
        Feed(box, "{IME=\xe5\xb7\x9d}");
        EXPECT_EQ(uitest::Global("typed"), "\xe5\xb7\x9d");
        // The box took the focus by its autoFocus; hiding it gives it up.
        EXPECT_EQ(CSimpleEditBox::GetKeyboardFocus(), box);
        box->Hide();
        EXPECT_EQ(CSimpleEditBox::GetKeyboardFocus(), nullptr);
        FreeTrees();
    });
}

// A long text given to a short box is trimmed to its limit in one pass over
// the text (the trim once recounted the whole text per letter removed), and
// a password box never hands its real text to the clipboard.
TEST_F(WidgetTest, EditBoxLimitsAndThePasswordClipboard) {
    uitest::RunDrawSession([] {
        auto* box = LoadOne<CSimpleEditBox>(kLedgerDoc);
        ASSERT_NE(box, nullptr);
        box->SetMaxLetters(10);
        std::string text;
        while (text.size() < 100000) {
            text += "\xc3\xa9|cFF00FF00tide|r ";
        }
        box->SetText(text.c_str());
        // Ten letters; the colour's end goes with the letter it follows.
        EXPECT_EQ(std::string(box->GetText()), "\xc3\xa9|cFF00FF00tide|r \xc3\xa9|cFF00FF00tid");
        box->SetMaxLetters(0);
        if (OsClipboardPutString("sentinel") != 1) {
            FreeTrees();
            GTEST_SKIP() << "no clipboard in this video driver";
        }
        box->SetFlag(EDITBOX_PASSWORD, 1);
        box->SetText("secret");
        box->HighlightText(0, 6);
        Feed(box, "{C-C}");
        char* copied = OsClipboardGetString();
        ASSERT_NE(copied, nullptr);
        EXPECT_EQ(std::string(copied), "");
        OsClipboardFreeString(copied);
        box->SetFlag(EDITBOX_PASSWORD, 0);
        Feed(box, "{C-C}");
        copied = OsClipboardGetString();
        ASSERT_NE(copied, nullptr);
        EXPECT_EQ(std::string(copied), "secret");
        OsClipboardFreeString(copied);
        FreeTrees();
    });
}

TEST_F(WidgetTest, EditBoxWindowFollowsTheCursor) {
    uitest::RunDrawSession([] {
        auto* box = LoadOne<CSimpleEditBox>(kLedgerDoc);
        ASSERT_NE(box, nullptr);
        std::string text(200, 'w');
        box->SetText(text.c_str());
        CKeyEvent home;
        home.data.key = KEY_HOME;
        box->OnLayerKeyDown(home);
        box->UpdateDirtyBits();
        // Every character has the same advance: the window holds a fixed count.
        int32_t shown = box->GetVisibleLen();
        ASSERT_GT(shown, 10);
        ASSERT_LT(shown, 200);
        EXPECT_EQ(box->GetVisiblePos(), 0);
        CKeyEvent end;
        end.data.key = KEY_END;
        box->OnLayerKeyDown(end);
        box->UpdateDirtyBits();
        // Past the right end: the cursor sits about three quarters across.
        int32_t across = box->GetCursorPosition() - box->GetVisiblePos();
        EXPECT_NEAR(double(across), 0.75 * shown, 1.5);
        EXPECT_TRUE(box->GetCursorTexture()->IsShown());
        // Before the left end: about one quarter across.
        CKeyEvent left;
        left.data.key = KEY_LEFT;
        int32_t target = box->GetVisiblePos() - 1;
        while (box->GetCursorPosition() > target) {
            box->OnLayerKeyDown(left);
        }
        box->UpdateDirtyBits();
        across = box->GetCursorPosition() - box->GetVisiblePos();
        EXPECT_NEAR(double(across), 0.25 * shown, 1.5);
        // A box that ignores the arrows leaves them to the bindings unless
        // ALT is held.
        box->SetFlag(EDITBOX_IGNOREARROWS, 1);
        const int32_t at = box->GetCursorPosition();
        for (KEY arrow : {KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN}) {
            CKeyEvent plain;
            plain.data.key = arrow;
            EXPECT_EQ(box->OnLayerKeyDown(plain), 0) << arrow;
            EXPECT_EQ(box->GetCursorPosition(), at) << arrow;
        }
        CKeyEvent altLeft;
        altLeft.data.key = KEY_LEFT;
        altLeft.data.metaKeyState = EVENT_MODIFIER_ALT;
        EXPECT_NE(box->OnLayerKeyDown(altLeft), 0);
        EXPECT_EQ(box->GetCursorPosition(), at - 1);
        box->SetFlag(EDITBOX_IGNOREARROWS, 0);
        // PRINTSCREEN always reaches the bindings; a key release is the box's.
        CKeyEvent print;
        print.data.key = KEY_PRINTSCREEN;
        EXPECT_EQ(box->OnLayerKeyDown(print), 0);
        EXPECT_EQ(box->OnLayerKeyUp(altLeft), 1);
        // A password box shows one asterisk per byte and never scrolls.
        box->SetFlag(EDITBOX_PASSWORD, 1);
        box->SetText("\xc3\xa9t\xc3\xa9");
        box->UpdateDirtyBits();
        EXPECT_STREQ(box->GetFontString()->GetText(), "*****");
        // A multi-line box is as tall as its wrapped text and its insets.
        box->SetFlag(EDITBOX_PASSWORD, 0);
        box->SetMultiLine(1);
        box->SetEditTextInsets(0.0f, 0.0f, 0.01f, 0.02f);
        box->SetText(text.c_str());
        CLayoutFrame::ResizeAllPending();
        box->UpdateDirtyBits();
        const float wrapped = box->GetFontString()->GetStringHeight();
        EXPECT_GT(wrapped, 2.0f * box->GetFontString()->GetTextHeight());
        EXPECT_NEAR(box->CLayoutFrame::GetHeight(), wrapped + 0.03f, 1e-5f);
        FreeTrees();
    });
}

namespace {

const char kGauges[] = R"(<Ui>
  <Slider name="Tide" orientation="HORIZONTAL" minValue="0" maxValue="10" defaultValue="5" drawLayer="NOWHERE">
    <Size><AbsDimension x="200" y="20"/></Size><Anchors><Anchor point="CENTER"/></Anchors>
    <ThumbTexture file="Interface\FrameXML\HarbourEmblem.tga"><Size><AbsDimension x="20" y="20"/></Size></ThumbTexture>
    <Scripts><OnValueChanged>Log("tide", arg1)</OnValueChanged></Scripts>
  </Slider>
  <Slider name="Depth" minValue="0" valueStep="2" defaultValue="3" drawLayer="ARTWORK" orientation="DIAGONAL">
    <Size><AbsDimension x="20" y="200"/></Size><Anchors><Anchor point="LEFT"/></Anchors>
    <ThumbTexture file="Interface\FrameXML\HarbourEmblem.tga"><Size><AbsDimension x="20" y="20"/></Size></ThumbTexture>
  </Slider>
  <StatusBar name="Hull" minValue="0" maxValue="100" defaultValue="25" drawLayer="BORDER">
    <Size><AbsDimension x="200" y="20"/></Size><Anchors><Anchor point="TOP"/></Anchors>
    <BarColor r="1" g="0" b="0"/>
    <BarTexture file="Interface\FrameXML\HarbourBackground.tga"/>
    <Scripts><OnValueChanged>Log("hull", arg1)</OnValueChanged></Scripts>
  </StatusBar>
</Ui>)";

}  // namespace

TEST_F(WidgetTest, SliderAndStatusBarValuesAndThumbs) {
    const uitest::CALL calls[] = {
        {"Log(Tide:GetValue(), Tide:GetMinMaxValues())", "5 0 10"},
        {"Tide:SetValue(5)", ""},
        {"Tide:SetValue(20) Log(Tide:GetValue())", "tide 10 10"},
        {"Tide:SetValueStep(0.5) Tide:SetValue(0.74) Log(Tide:GetValue())", "tide 0.5 0.5"},
        {"Tide:SetValue(0.75) Log(Tide:GetValue())", "tide 1 1"},
        {"Tide:SetValueStep(3) Tide:SetValue(10) Log(Tide:GetValue(), Tide:GetValueStep())", "tide 0 tide 9 9 3"},
        {"Tide:SetValueStep(0) Tide:SetMinMaxValues(2, 4) Log(Tide:GetValue())", "tide 4 4"},
        {"Tide:SetMinMaxValues(5, 1)", "error Usage: SetMinMaxValues(min, max)"},
        {"Tide:SetValueStep(-1)", "error Usage: SetValueStep(value)"},
        {"Tide:SetMinMaxValues(1)", "error Usage: SetMinMaxValues(min, max)"},
        {"Tide:SetValueStep('fine')", "error Usage: SetValueStep(value)"},
        {"Tide:SetValue('x')", "error Usage: SetValue(value)"},
        // No maximum in the document: no range, so no step and no value.
        {"Log(Depth:GetValue(), Depth:GetValueStep()) Depth:SetValue(3) Log(Depth:GetValue())", "0 0 0"},
        {"Log(Hull:GetValue(), Hull:GetMinMaxValues())", "25 0 100"},
        {"Hull:SetValue(25)", ""},
        {"Hull:SetMinMaxValues(0, 50) Hull:SetValue(80) Log(Hull:GetValue())", "hull 25 hull 50 50"},
        {"Hull:SetMinMaxValues(0, 200) Log(Hull:GetValue())", "hull 50 50"},
        {"Hull:SetStatusBarColor(0, 1, 0)", ""},
        {"Hull:SetValue()", "error Usage: SetValue(value)"},
    };
    uitest::RunDrawSession([&] {
        CStatus status;
        std::vector<CSimpleFrame*> frames = Load(kGauges, status);
        ASSERT_EQ(frames.size(), 3u) << Messages(status);
        auto* tide = dynamic_cast<CSimpleSlider*>(frames[0]);
        auto* depth = dynamic_cast<CSimpleSlider*>(frames[1]);
        auto* hull = dynamic_cast<CSimpleStatusBar*>(frames[2]);
        ASSERT_TRUE(tide && depth && hull);
        // An orientation of no known name is reported and leaves the slider vertical.
        EXPECT_NE(Messages(status).find("Unknown orientation DIAGONAL in element Slider"), std::string::npos)
            << Messages(status);
        // The thumb's draw layer: the document's, OVERLAY for an unknown name.
        EXPECT_EQ(tide->GetThumb()->GetDrawLayer(), uint32_t(DRAWLAYER_OVERLAY));
        EXPECT_EQ(depth->GetThumb()->GetDrawLayer(), uint32_t(DRAWLAYER_ARTWORK));
        // A BarColor before the BarTexture colours nothing.
        NVeltrax::CImVector color;
        hull->GetBarTexture()->GetVertexColor(color);
        EXPECT_EQ(color.value, 0xFFFFFFFFu);
        uitest::RunCalls(calls, sizeof calls / sizeof calls[0]);
        // Thumbs from a table of values: horizontal from the left, vertical
        // from the top, both over the track less the thumb.
        struct THUMB {
            float value;
            float fraction;
        };
        const THUMB thumbs[] = {{0.0f, 0.0f}, {1.0f, 0.25f}, {3.0f, 0.75f}, {4.0f, 1.0f}};
        CRect slider;
        ASSERT_TRUE(tide->GetRect(&slider));
        for (const THUMB& t : thumbs) {
            tide->SetMinMaxValues(0.0f, 4.0f);
            tide->SetValue(t.value);
            tide->OnLayerUpdate(0.0f);
            CLayoutFrame::ResizeAllPending();
            CRect thumb;
            ASSERT_TRUE(tide->GetThumb()->GetRect(&thumb));
            float track = (slider.maxx - slider.minx) - (thumb.maxx - thumb.minx);
            EXPECT_NEAR(thumb.minx - slider.minx, track * t.fraction, 1e-5f) << t.value;
        }
        // A new width places the thumb again: at the maximum it stays at the
        // right end.
        tide->SetWidth((slider.maxx - slider.minx) * 1.5f);
        CLayoutFrame::ResizeAllPending();
        tide->OnLayerUpdate(0.0f);
        CLayoutFrame::ResizeAllPending();
        CRect wide;
        CRect end;
        ASSERT_TRUE(tide->GetRect(&wide));
        ASSERT_TRUE(tide->GetThumb()->GetRect(&end));
        EXPECT_NEAR(end.maxx, wide.maxx, 1e-5f);
        tide->SetWidth(slider.maxx - slider.minx);
        CLayoutFrame::ResizeAllPending();
        tide->OnLayerUpdate(0.0f);
        CLayoutFrame::ResizeAllPending();
        // A press moves the value to the press point at once: the middle.
        Log().clear();
        CMouseEvent press;
        press.data.button = MOUSE_BUTTON_LEFT;
        press.data.x = (slider.minx + slider.maxx) / 2;
        press.data.y = (slider.miny + slider.maxy) / 2;
        tide->OnLayerMouseDown(press);
        EXPECT_NEAR(tide->GetValue(), 2.0f, 1e-4f);
        press.data.x = slider.maxx;
        tide->OnLayerTrackUpdate(press);
        EXPECT_FLOAT_EQ(tide->GetValue(), 4.0f);
        tide->OnLayerMouseUp(press);
        press.data.x = slider.minx;
        tide->OnLayerTrackUpdate(press);
        EXPECT_FLOAT_EQ(tide->GetValue(), 4.0f);  // released: no more dragging
        // Hiding ends a drag as a release does.
        press.data.x = slider.maxx;
        tide->OnLayerMouseDown(press);
        tide->OnLayerHide();
        press.data.x = slider.minx;
        tide->OnLayerTrackUpdate(press);
        EXPECT_FLOAT_EQ(tide->GetValue(), 4.0f);
        // Vertical: the minimum at the top.
        depth->SetMinMaxValues(0.0f, 10.0f);
        depth->SetValueStep(0.0f);
        depth->SetValue(0.0f);
        depth->OnLayerUpdate(0.0f);
        CLayoutFrame::ResizeAllPending();
        CRect column;
        CRect knob;
        ASSERT_TRUE(depth->GetRect(&column));
        ASSERT_TRUE(depth->GetThumb()->GetRect(&knob));
        EXPECT_NEAR(knob.maxy, column.maxy, 1e-5f);
        // ...and the maximum at the bottom; a press a quarter down the
        // track (below half a thumb) gives a quarter of the range.
        depth->SetValue(10.0f);
        depth->OnLayerUpdate(0.0f);
        CLayoutFrame::ResizeAllPending();
        ASSERT_TRUE(depth->GetThumb()->GetRect(&knob));
        EXPECT_NEAR(knob.miny, column.miny, 1e-5f);
        float knobHeight = knob.maxy - knob.miny;
        float drop = (column.maxy - column.miny) - knobHeight;
        press.data.x = (column.minx + column.maxx) / 2;
        press.data.y = column.maxy - knobHeight / 2 - drop / 4;
        depth->OnLayerMouseDown(press);
        depth->OnLayerMouseUp(press);
        EXPECT_NEAR(depth->GetValue(), 2.5f, 1e-3f);
        // The bar's fill: its right texture coordinate and drawn width follow
        // the fraction.
        const THUMB fills[] = {{0.0f, 0.0f}, {50.0f, 0.25f}, {200.0f, 1.0f}};
        CRect bar;
        ASSERT_TRUE(hull->GetRect(&bar));
        for (const THUMB& f : fills) {
            hull->SetMinMaxValues(0.0f, 200.0f);
            hull->SetValue(f.value);
            hull->OnLayerUpdate(0.0f);
            CLayoutFrame::ResizeAllPending();
            EXPECT_FLOAT_EQ(hull->GetAnimValue(), f.fraction);
            EXPECT_NEAR(hull->GetBarTexture()->m_texCoord[2].x, f.fraction, 1e-6f) << f.value;
            const C3Vector* quad = hull->GetBarTexture()->m_position;
            EXPECT_NEAR(quad[2].x - quad[0].x, (bar.maxx - bar.minx) * f.fraction, 1e-5f) << f.value;
        }
        EXPECT_EQ(hull->GetBarTexture()->GetDrawLayer(), uint32_t(DRAWLAYER_BORDER));
        // A bar texture the game sets: in the layer it names, cut to the fill;
        // a second file reaches the same texture.
        std::vector<CSimpleFrame*> keels = Load(R"(<Ui><StatusBar name="Keel">
            <Size><AbsDimension x="200" y="20"/></Size><Anchors><Anchor point="BOTTOM"/></Anchors>
            </StatusBar></Ui>)",
                                                status);
        ASSERT_EQ(keels.size(), 1u) << Messages(status);
        auto* keel = dynamic_cast<CSimpleStatusBar*>(keels[0]);
        ASSERT_NE(keel, nullptr);
        EXPECT_EQ(keel->SetBarTexture("Interface\\FrameXML\\HarbourEdge.tga", DRAWLAYER_OVERLAY), 1);
        CSimpleTexture* keelBar = keel->GetBarTexture();
        ASSERT_NE(keelBar, nullptr);
        EXPECT_EQ(keelBar->GetDrawLayer(), uint32_t(DRAWLAYER_OVERLAY));
        HTEXTURE__* edge = keelBar->GetTextureHandle();
        keel->SetBarTexture("Interface\\FrameXML\\HarbourEmblem.tga", DRAWLAYER_ARTWORK);
        EXPECT_EQ(keel->GetBarTexture(), keelBar);
        EXPECT_NE(keelBar->GetTextureHandle(), edge);
        keel->SetMinMaxValues(0.0f, 4.0f);
        keel->SetValue(1.0f);
        CLayoutFrame::ResizeAllPending();
        keel->OnLayerUpdate(0.0f);
        CLayoutFrame::ResizeAllPending();
        CRect hullRect;
        ASSERT_TRUE(keel->GetRect(&hullRect));
        EXPECT_NEAR(keelBar->m_position[2].x - keelBar->m_position[0].x, (hullRect.maxx - hullRect.minx) / 4, 1e-5f);
        // Steps are taken in single precision: 0.1 + 6 x 0.1 in floats is
        // 0.700000048, one step above the float nearest 0.7 that doubles give.
        tide->SetMinMaxValues(0.1f, 1.1f);
        tide->SetValueStep(0.1f);
        tide->SetValue(0.68889f);
        EXPECT_EQ(tide->GetValue(), 0.700000048f);
        tide->SetValueStep(0.0f);
        // The widest ranges stay finite: the value, the thumb and the fill.
        const float huge = 3e38f;
        tide->SetMinMaxValues(-huge, huge);
        tide->SetValue(huge);
        EXPECT_EQ(tide->GetValue(), huge);
        // A step count beyond a float is taken in double and stays finite.
        tide->SetValueStep(1e37f);
        tide->SetValue(huge);
        EXPECT_NEAR(tide->GetValue() / huge, 1.0f, 1e-3f);
        tide->SetValueStep(0.0f);
        tide->SetValue(0.0f);
        tide->OnLayerUpdate(0.0f);
        CLayoutFrame::ResizeAllPending();
        CRect middle;
        ASSERT_TRUE(tide->GetThumb()->GetRect(&middle));
        EXPECT_NEAR((middle.minx + middle.maxx) / 2, (slider.minx + slider.maxx) / 2, 1e-5f);
        hull->SetMinMaxValues(-huge, huge);
        hull->SetValue(huge);
        hull->OnLayerUpdate(0.0f);
        EXPECT_FLOAT_EQ(hull->GetAnimValue(), 1.0f);
        // A zero range fills nothing.
        hull->SetMinMaxValues(7.0f, 7.0f);
        hull->SetValue(7.0f);
        hull->OnLayerUpdate(0.0f);
        EXPECT_EQ(hull->GetAnimValue(), 0.0f);
        EXPECT_EQ(hull->GetBarTexture()->m_texCoord[2].x, 0.0f);
        FreeTrees();
    });
}

namespace {

// The input method's candidate page shows above the box in the box's
// font: its candidates from the top (an empty text as a blank line), the
// count below them, the bar on the selected row; closing the list, a list
// the system does not report, and the focus leaving hide it.
TEST_F(WidgetTest, EditBoxCandidateList) {
    uitest::RunDrawSession([] {
        auto* box = LoadOne<CSimpleEditBox>(kLedgerDoc);
        ASSERT_NE(box, nullptr);
        // A composition under way: the list opens above it.
        CSimpleEditBox::SetKeyboardFocus(box);
        CImeEvent ime;
        ime.data.action = 1;
        box->OnLayerIme(ime);
        IOsIMETextEditing("ti", 0, 2);
        ime.data.action = 2;
        ime.data.param1 = OS_IME_COMPOSE_STRING | OS_IME_COMPOSE_CURSOR;
        box->OnLayerIme(ime);
        box->OnLayerUpdate(0.0f);
        CLayoutFrame::ResizeAllPending();
        OsIMECandidate page[3] = {};
        std::strcpy(page[0].text, "tide %s%n");
        std::strcpy(page[2].text, "reef");
        ASSERT_EQ(box->ShowCandidates(10, 3, 25, 11, page), 1);
        CSimpleMessageFrame* list = box->GetCandidatesFrame();
        ASSERT_NE(list, nullptr);
        list->Show();
        EXPECT_EQ(list->GetFrameStrata(), FRAME_STRATA_TOOLTIP);
        const float h = box->GetFontString()->GetTextHeight();
        CLayoutFrame::ResizeAllPending();
        list->OnLayerUpdate(0.0f);
        CLayoutFrame::ResizeAllPending();
        ASSERT_EQ(list->GetRows(), 4);
        ASSERT_EQ(list->GetNumVisible(), 4);
        const char* want[] = {"11: tide %s%n", " ", "13: reef", "> 12/25"};
        for (int32_t row = 0; row < 4; ++row) {
            EXPECT_STREQ(list->SlotNode(row).string->GetText(), want[row]) << row;
        }
        CRect frame, bar;
        ASSERT_TRUE(list->GetRect(&frame));
        ASSERT_TRUE(box->GetCandidateBar()->GetRect(&bar));
        EXPECT_NEAR(frame.maxy - frame.miny, 4.0f * h + h / 10.0f, 1e-4f);
        EXPECT_NEAR(frame.maxy - bar.maxy, 2.0f * h, 1e-4f);  // the selected candidate's row
        EXPECT_NEAR(bar.maxy - bar.miny, h, 1e-4f);
        CRect composition;
        ASSERT_TRUE(box->GetCompositionTexture()->GetRect(&composition));
        EXPECT_NEAR(frame.miny, composition.maxy, 1e-4f);
        EXPECT_NEAR(frame.minx, composition.minx, 1e-4f);
        ime.data.action = 5;
        box->OnLayerIme(ime);
        EXPECT_FALSE(list->IsShown());
        list->Show();
        ime.data.action = 4;  // a change the system keeps to itself
        box->OnLayerIme(ime);
        EXPECT_FALSE(list->IsShown());
        list->Show();
        CSimpleEditBox::ClearKeyboardFocus(box);
        EXPECT_FALSE(list->IsShown());
        EXPECT_EQ(box->ShowCandidates(0, 0, 0, 0, page), 0);
        FreeTrees();
    });
}

}  // namespace
