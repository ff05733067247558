// The button and the check button: states, state textures and texts,
// clicks on press or release, the highlight lock, and their script methods.

#include "ui/widgets/CSimpleButton.h"

#include <lua.hpp>

#include "base/Quarn.h"
#include "gx/Gx.h"
#include "ui/CSimpleFontString.h"
#include "ui/CSimpleTexture.h"
#include "ui/CSimpleTop.h"
#include "ui/Coordinate.h"
#include "ui/FrameScript.h"
#include "ui/XMLTree.h"

using NVeltrax::CImVector;

// Each class has its own table, filled and emptied by its RegisterScriptMethods and
// UnregisterScriptMethods. Lookups go from the derived class to its base.
FRAMESCRIPTMETHODTABLE CSimpleButton::s_scriptMethods;
FRAMESCRIPTMETHODTABLE CSimpleCheckbox::s_scriptMethods;
// Set to 1 just around the OnClick calls of the mouse handlers, so a click made by a script does
// not raise it. It is shared by all buttons.
int CSimpleButton::s_handlingPress = 0;

namespace {

// Reports a broken condition without changing the caller's flow, which is why callers test the
// state again and return before using it as an index.
void ButtonAssert(bool ok, const char* text, int line) {
    if (!ok) {
        QErrDisplayError(QERR_ASSERTION, "CSimpleButton", line, text, false, 1);
    }
}

// Maps 0..1 to a byte with rounding: 0.5 gives 128. Values outside are clamped, a missing or
// non-numeric argument counts as 0, and the negated test turns NaN into 0.
uint8_t ColorByte(lua_State* L, int index) {
    double x = lua_isnumber(L, index) ? lua_tonumber(L, index) : 0.0;
    if (!(x > 0.0)) {
        x = 0.0;
    } else if (x > 1.0) {
        x = 1.0;
    }
    return uint8_t(255.0 * x + 0.5);
}

// A new texture of no frame with the file, anchored to all corners of the
// frame once it moves there.
CSimpleTexture* NewFileTexture(CSimpleFrame* frame, uint32_t layer, const char* file) {
    // The caller receives a texture that no frame holds yet and must attach it with SetFrame,
    // directly or through SetStateTexture.
    CSimpleTexture* texture = new CSimpleTexture(nullptr, layer, 1);
    WidgetSetTextureFile(texture, file);
    texture->SetAllPoints(frame, 1);
    return texture;
}

}  // namespace

CImVector WidgetScriptColor(lua_State* L, int first) {
    // Alpha is optional and is tested here, because ColorByte would turn a missing one into 0,
    // fully transparent. The arguments 1, 0.5, 0 give 0xFFFF8000.
    uint8_t a = 255;
    if (lua_isnumber(L, first + 3)) {
        a = ColorByte(L, first + 3);
    }
    return CImVector((uint32_t(a) << 24) | (uint32_t(ColorByte(L, first)) << 16) |
                     (uint32_t(ColorByte(L, first + 1)) << 8) | ColorByte(L, first + 2));
}

// Without a graphics device the helpers below load nothing and return null, so frames can still be
// created and their XML read. Callers have to accept the null.
bool WidgetCanDraw() { return g_theGxDevicePtr != nullptr; }

CSimpleRegion* WidgetLoadTexture(const XMLNode* node, CSimpleFrame* frame, CStatus* status) {
    return WidgetCanDraw() ? LoadXML_Texture(node, frame, status) : nullptr;
}

CSimpleRegion* WidgetLoadString(const XMLNode* node, CSimpleFrame* frame, CStatus* status) {
    return WidgetCanDraw() ? LoadXML_String(node, frame, status) : nullptr;
}

void WidgetSetTextureFile(CSimpleTexture* texture, const char* file) {
    if (WidgetCanDraw()) {
        texture->SetTexture(file, 0);
    }
}

// ---------------------------------------------------------------------------
// The button

CSimpleFrame* Create_SimpleButton(CSimpleFrame* parent) { return new CSimpleButton(parent); }

CSimpleButton::CSimpleButton(CSimpleFrame* parent) : CSimpleFrame(parent) {
    // During construction the call reaches CSimpleButton::Enable even for a check button, whose
    // own members do not exist yet.
    Enable(1);
    EnableEvent(SIMPLE_EVENT_MOUSE, FRAME_PRIORITY_LEVEL);
}

CSimpleButton::~CSimpleButton() {
    // Each slot is cleared before UpdateTextState runs, which looks at all three slots and would
    // otherwise touch a deleted string.
    CSimpleFontString** texts[] = {&m_normalText, &m_disabledText, &m_highlightText};
    for (CSimpleFontString** text : texts) {
        delete *text;
        *text = nullptr;
        UpdateTextState(m_state);
    }
    // Points to one of the textures deleted next and owns nothing, so it is cleared and not
    // deleted.
    m_currentTexture = nullptr;
    for (CSimpleTexture*& texture : m_textures) {
        delete texture;
        texture = nullptr;
    }
    FrameScript_Object::SetEventScript(m_onClick, nullptr, nullptr);
}

int CSimpleButton::LookupScriptMethod(lua_State* L, const char* name) {
    if (FrameScript_Object::LookupScriptMethod(L, name, s_scriptMethods)) {
        return 1;
    }
    return CSimpleFrame::LookupScriptMethod(L, name);
}

// The button owns its texts: the old one is deleted and null empties the slot. The equality test
// is needed, since setting the same string again would delete the one being installed.
void CSimpleButton::ReplaceText(CSimpleFontString*& slot, CSimpleFontString* text, uint32_t layer) {
    if (slot == text) {
        return;
    }
    delete slot;
    slot = text;
    if (text != nullptr) {
        text->SetFrame(this, layer, 0);
    }
    // The new string may be the one to show in the present state, or the deleted one may have been
    // on screen, so the choice is made again.
    UpdateTextState(m_state);
}

void CSimpleButton::LoadXML(const XMLNode* node, CStatus* status) {
    CSimpleFrame::LoadXML(node, status);
    for (const XMLNode* child = node->GetChild(); child != nullptr; child = child->GetSibling()) {
        const char* name = child->GetName();
        // The count of states serves as the mark for a child that is not a state texture.
        CSimpleButtonState state = NUM_BUTTONSTATES;
        if (!QStrCmpI(name, "NormalTexture")) {
            state = BUTTONSTATE_NORMAL;
        } else if (!QStrCmpI(name, "PushedTexture")) {
            state = BUTTONSTATE_PUSHED;
        } else if (!QStrCmpI(name, "DisabledTexture")) {
            state = BUTTONSTATE_DISABLED;
        }
        if (state != NUM_BUTTONSTATES) {
            // A texture that could not be loaded leaves the present one in place, whereas the text
            // branches below hand a null to ReplaceText and so empty their slot.
            if (CSimpleTexture* texture = static_cast<CSimpleTexture*>(WidgetLoadTexture(child, this, status))) {
                SetStateTexture(state, texture);
            }
        } else if (!QStrCmpI(name, "HighlightTexture")) {
            // The highlight has no slot in m_textures: it is placed in the highlight layer, and
            // switching that layer on and off controls it.
            if (CSimpleRegion* texture = WidgetLoadTexture(child, this, status)) {
                texture->SetFrame(this, DRAWLAYER_HIGHLIGHT, 1);
            }
        } else if (!QStrCmpI(name, "NormalText")) {
            ReplaceText(m_normalText, static_cast<CSimpleFontString*>(WidgetLoadString(child, this, status)),
                        DRAWLAYER_ARTWORK);
        } else if (!QStrCmpI(name, "HighlightText")) {
            ReplaceText(m_highlightText, static_cast<CSimpleFontString*>(WidgetLoadString(child, this, status)),
                        DRAWLAYER_HIGHLIGHT);
        } else if (!QStrCmpI(name, "DisabledText")) {
            ReplaceText(m_disabledText, static_cast<CSimpleFontString*>(WidgetLoadString(child, this, status)),
                        DRAWLAYER_ARTWORK);
        } else if (!QStrCmpI(name, "PushedTextOffset")) {
            float x = 0.0f;
            float y = 0.0f;
            if (LoadXML_Dimensions(child, x, y, status)) {
                m_pushedOffset = C2Vector(x, y);
            }
        }
    }
    // Read after the children, because the three setters do nothing until the font strings of
    // those children exist.
    const char* text = node->GetAttributeByName("text");
    if (text != nullptr && *text != '\0') {
        // The attribute is first tried as a key for localised text. If nothing or an empty text is
        // found, the attribute itself is shown.
        const char* localised = FrameScript_GetText(text, -1, FRAMESCRIPT_GENDER_NONE);
        const char* shown = (localised != nullptr && *localised != '\0') ? localised : text;
        SetTextString(shown);
        SetDisabledTextString(shown);
        SetHighlightTextString(shown);
    }
}

void CSimpleButton::LoadXML_Scripts(const XMLNode* node, CStatus* status) {
    CSimpleFrame::LoadXML_Scripts(node, status);
    for (const XMLNode* child = node->GetChild(); child != nullptr; child = child->GetSibling()) {
        if (!QStrCmpI(child->GetName(), "OnClick")) {
            char chunk[1024];
            // A button without a name contributes an empty string, so no null reaches the copy. If
            // there are several OnClick children, the last one is set last.
            QStrCopy(chunk, m_name != nullptr ? m_name : "", sizeof chunk);
            QStrPack(chunk, ":OnClick", sizeof chunk);
            FrameScript_Object::SetEventScript(m_onClick, child->GetBody(), chunk);
        }
    }
}

// Chooses which of the three texts is on screen: the highlight text while its layer is enabled,
// otherwise the normal one, and the disabled text in the DISABLED state. The state is a parameter
// because SetButtonState calls this before it stores the new m_state.
void CSimpleButton::UpdateTextState(CSimpleButtonState state) {
    CSimpleFontString* chosen =
        (IsDrawLayerEnabled(DRAWLAYER_HIGHLIGHT) && m_highlightText != nullptr) ? m_highlightText : m_normalText;
    if (chosen != nullptr) {
        // The offset shifts the text while the button is down; any other state must set it back to
        // 0, or the text would stay shifted.
        if (state == BUTTONSTATE_PUSHED) {
            chosen->SetJustificationOffset(m_pushedOffset.x, m_pushedOffset.y);
        } else {
            chosen->SetJustificationOffset(0.0f, 0.0f);
        }
    }
    // Without a disabled text the function returns with the present text still shown, so a
    // disabled button keeps its caption.
    if (state == BUTTONSTATE_DISABLED) {
        if (m_disabledText != nullptr && !m_disabledText->IsShown()) {
            if (chosen != nullptr) {
                chosen->Hide();
            }
            m_disabledText->Show();
        }
        return;
    }
    // A text that is already shown needs no work. Otherwise the other two are hidden before it
    // appears, so that captions do not overlap.
    if (chosen != nullptr && !chosen->IsShown()) {
        if (m_disabledText != nullptr) {
            m_disabledText->Hide();
        }
        CSimpleFontString* other = chosen == m_normalText ? m_highlightText : m_normalText;
        if (other != nullptr) {
            other->Hide();
        }
        chosen->Show();
    }
}

void CSimpleButton::SetButtonState(CSimpleButtonState state, int lock) {
    ButtonAssert(state < NUM_BUTTONSTATES, "state < NUM_BUTTONSTATES", __LINE__);
    if (state >= NUM_BUTTONSTATES) {
        return;
    }
    // Stored before the equality test, so a call that repeats the present state can still lock or
    // unlock it.
    m_stateLocked = lock;
    if (m_state == state) {
        return;
    }
    // The old image is hidden only when the new state has one of its own. A button without a
    // pushed texture therefore keeps showing its normal one while it is held down.
    if (m_currentTexture != nullptr && m_textures[state] != nullptr) {
        m_currentTexture->Hide();
        m_currentTexture = nullptr;
    }
    if (m_textures[state] != nullptr) {
        m_currentTexture = m_textures[state];
        m_currentTexture->Show();
    }
    UpdateTextState(state);
    m_state = state;
}

void CSimpleButton::Enable(int enable) {
    // A new button's fields say DISABLED, so the constructor's Enable(1)
    // makes it NORMAL.
    if ((enable != 0) == IsEnabled()) {
        return;
    }
    if (enable) {
        SetButtonState(BUTTONSTATE_NORMAL, 0);
    } else {
        // The highlight layer goes off first, so that the text update inside SetButtonState
        // already sees it disabled and picks the normal text as the one to hide.
        DisableDrawLayer(DRAWLAYER_HIGHLIGHT);
        SetButtonState(BUTTONSTATE_DISABLED, 0);
    }
}

// The handler receives the name of the mouse button as its argument. A disabled button, or one
// without a handler, ignores the click.
void CSimpleButton::OnClick(uint32_t button, int /*fromScript*/) {
    if (!IsEnabled() || m_onClick == FRAMESCRIPT_NOHANDLER) {
        return;
    }
    FrameScript_Execute(m_onClick, this, "%s", FrameMouseButtonName(button));
}

int CSimpleButton::OnLayerMouseDown(const CMouseEvent& event) {
    if (int taken = CSimpleFrame::OnLayerMouseDown(event)) {
        return taken;
    }
    if (!IsEnabled()) {
        return 0;
    }
    uint32_t b = event.data.button;
    // The press is accepted if the button is registered for the press or the release: for the left
    // button the test is against 0x101. A release click needs this too, as it depends on the
    // PUSHED state set here.
    if (!(m_clickMask & (b | (b << 8))) || !TestHitRect(C2Vector(event.data.x, event.data.y))) {
        return 0;
    }
    if (m_clickMask & b) {
        s_handlingPress = 1;
        OnClick(b, 0);
        s_handlingPress = 0;
    }
    // Tested again after OnClick, since the script may have disabled the button or locked its
    // state.
    if (!m_stateLocked && IsEnabled()) {
        SetButtonState(BUTTONSTATE_PUSHED, 0);
    }
    return 1;
}

int CSimpleButton::OnLayerMouseUp(const CMouseEvent& event) {
    if (int taken = CSimpleFrame::OnLayerMouseUp(event)) {
        return taken;
    }
    // PUSHED is the memory of an accepted press, so a release without one is not handled here.
    if (m_state != BUTTONSTATE_PUSHED) {
        return 0;
    }
    uint32_t b = event.data.button;
    // A release outside the button makes no click, but the code below still returns it to NORMAL.
    // That lets a user cancel by moving away.
    if ((m_clickMask & (b << 8)) && TestHitRect(C2Vector(event.data.x, event.data.y))) {
        s_handlingPress = 1;
        OnClick(b, 0);
        s_handlingPress = 0;
    }
    if (!m_stateLocked && IsEnabled()) {
        SetButtonState(BUTTONSTATE_NORMAL, 0);
    }
    return 1;
}

void CSimpleButton::OnLayerCursorEnter() {
    if (IsEnabled()) {
        // The base class goes first, so the text choice sees the highlight layer as it is after
        // the cursor has entered.
        CSimpleFrame::OnLayerCursorEnter();
        UpdateTextState(m_state);
    }
}

void CSimpleButton::OnLayerCursorExit(int reason) {
    if (IsEnabled()) {
        CSimpleFrame::OnLayerCursorExit(reason);
        UpdateTextState(m_state);
    }
}

void CSimpleButton::OnLayerHide() {
    // A button hidden while held down must not come back looking pushed. A locked state is kept.
    if (IsEnabled() && !m_stateLocked) {
        SetButtonState(BUTTONSTATE_NORMAL, 0);
    }
    CSimpleFrame::OnLayerHide();
}

void CSimpleButton::OnDragStart(const CMouseEvent& event) {
    // Leaving PUSHED makes OnLayerMouseUp ignore the release that ends the drag, so a drag does
    // not also count as a click.
    if (IsEnabled() && !m_stateLocked) {
        SetButtonState(BUTTONSTATE_NORMAL, 0);
    }
    if (IsEnabled()) {
        CSimpleFrame::OnDragStart(event);
    }
}

void CSimpleButton::LockHighlight(int lock) {
    if (lock != m_highlightLocked) {
        m_highlightLocked = lock;
        if (lock) {
            // On unlocking, the layer stays on while the mouse is over the button, as the
            // highlight is then still due; it goes off when the button has no top or is not the
            // mouse focus.
            EnableDrawLayer(DRAWLAYER_HIGHLIGHT);
        } else if (m_top == nullptr || m_top->GetMouseFocus() != this) {
            DisableDrawLayer(DRAWLAYER_HIGHLIGHT);
        }
    }
    UpdateTextState(m_state);
}

void CSimpleButton::SetTextString(const char* text) {
    if (m_normalText != nullptr && text != nullptr) {
        m_normalText->SetText(text);
    }
}

void CSimpleButton::SetDisabledTextString(const char* text) {
    if (m_disabledText != nullptr && text != nullptr) {
        m_disabledText->SetText(text);
    }
}

void CSimpleButton::SetHighlightTextString(const char* text) {
    if (m_highlightText != nullptr && text != nullptr) {
        m_highlightText->SetText(text);
    }
}

void CSimpleButton::SetTextColor(const CImVector& color) {
    if (m_normalText != nullptr) {
        m_normalText->SetVertexColor(color);
    }
}

void CSimpleButton::SetDisabledTextColor(const CImVector& color) {
    if (m_disabledText != nullptr) {
        m_disabledText->SetVertexColor(color);
    }
}

void CSimpleButton::SetHighlightTextColor(const CImVector& color) {
    if (m_highlightText != nullptr) {
        m_highlightText->SetVertexColor(color);
    }
}

int CSimpleButton::SetStateTexture(CSimpleButtonState state, const char* file) {
    ButtonAssert(state < NUM_BUTTONSTATES, "state < NUM_BUTTONSTATES", __LINE__);
    if (state >= NUM_BUTTONSTATES) {
        return 0;
    }
    // An existing texture just gets the new file and keeps its anchors and visibility. Otherwise a
    // new one is made and handed to the overload below.
    if (m_textures[state] != nullptr) {
        WidgetSetTextureFile(m_textures[state], file);
        return 1;
    }
    SetStateTexture(state, NewFileTexture(this, DRAWLAYER_ARTWORK, file));
    return 1;
}

// Takes ownership of the texture and deletes the one it replaces; null only removes. Passing the
// texture already in place is a no-op, which keeps it from being deleted.
void CSimpleButton::SetStateTexture(CSimpleButtonState state, CSimpleTexture* texture) {
    ButtonAssert(state < NUM_BUTTONSTATES, "state < NUM_BUTTONSTATES", __LINE__);
    if (state >= NUM_BUTTONSTATES || m_textures[state] == texture) {
        return;
    }
    // Must come before the delete, or m_currentTexture would point to a freed texture and the next
    // state change would call Hide on it.
    if (m_currentTexture == m_textures[state]) {
        m_currentTexture = nullptr;
    }
    delete m_textures[state];
    m_textures[state] = texture;
    if (texture != nullptr) {
        texture->SetFrame(this, DRAWLAYER_ARTWORK, 0);
        if (state == m_state) {
            m_currentTexture = texture;
            texture->Show();
        }
    }
}

// ---------------------------------------------------------------------------
// The check button

CSimpleFrame* Create_SimpleCheckButton(CSimpleFrame* parent) { return new CSimpleCheckbox(parent); }

CSimpleCheckbox::CSimpleCheckbox(CSimpleFrame* parent) : CSimpleButton(parent) {}

CSimpleCheckbox::~CSimpleCheckbox() {
    // The two marks are owned here and not kept in m_textures, so the base destructor, which runs
    // next, does not free them.
    delete m_checkedTexture;
    m_checkedTexture = nullptr;
    delete m_disabledCheckedTexture;
    m_disabledCheckedTexture = nullptr;
}

int CSimpleCheckbox::LookupScriptMethod(lua_State* L, const char* name) {
    if (FrameScript_Object::LookupScriptMethod(L, name, s_scriptMethods)) {
        return 1;
    }
    return CSimpleButton::LookupScriptMethod(L, name);
}

void CSimpleCheckbox::LoadXML(const XMLNode* node, CStatus* status) {
    // The base reads the children a plain button knows; the loop then walks the same children
    // again for the two check marks.
    CSimpleButton::LoadXML(node, status);
    for (const XMLNode* child = node->GetChild(); child != nullptr; child = child->GetSibling()) {
        CSimpleTexture** slot = nullptr;
        if (!QStrCmpI(child->GetName(), "CheckedTexture")) {
            slot = &m_checkedTexture;
        } else if (!QStrCmpI(child->GetName(), "DisabledCheckedTexture")) {
            slot = &m_disabledCheckedTexture;
        }
        if (slot == nullptr) {
            continue;
        }
        // The old mark is deleted only once a new one has loaded, so a failed load keeps it.
        if (CSimpleTexture* texture = static_cast<CSimpleTexture*>(WidgetLoadTexture(child, this, status))) {
            delete *slot;
            *slot = texture;
            texture->SetFrame(this, DRAWLAYER_OVERLAY, 0);
            UpdateCheckMark();
        }
    }
}

// Hides both marks and then shows at most one. A disabled box without a disabled mark falls back
// to the ordinary one, so it still shows that it is checked.
void CSimpleCheckbox::UpdateCheckMark() {
    if (m_checkedTexture != nullptr) {
        m_checkedTexture->Hide();
    }
    if (m_disabledCheckedTexture != nullptr) {
        m_disabledCheckedTexture->Hide();
    }
    if (!m_checked) {
        return;
    }
    if (m_disabledCheckedTexture != nullptr && m_state == BUTTONSTATE_DISABLED) {
        m_disabledCheckedTexture->Show();
    } else if (m_checkedTexture != nullptr) {
        m_checkedTexture->Show();
    }
}

// With force the mark is redrawn even when the value stays the same.
void CSimpleCheckbox::SetChecked(int checked, int force) {
    if (!force && checked == m_checked) {
        return;
    }
    m_checked = checked;
    UpdateCheckMark();
}

int CSimpleCheckbox::SetCheckTexture(CSimpleTexture*& slot, const char* file) {
    if (slot != nullptr) {
        WidgetSetTextureFile(slot, file);
        return 1;
    }
    CSimpleTexture* texture = NewFileTexture(this, DRAWLAYER_OVERLAY, file);
    // Additive blending is set only for a mark created here; one that came from XML keeps its own
    // mode when its file is changed above.
    texture->SetBlendMode(GxBlend_Add);
    texture->SetFrame(this, DRAWLAYER_OVERLAY, 0);
    // slot refers to the member itself, so it has to be filled before UpdateCheckMark, which then
    // decides whether the new mark is visible.
    slot = texture;
    UpdateCheckMark();
    return 1;
}

int CSimpleCheckbox::SetCheckedTexture(const char* file) { return SetCheckTexture(m_checkedTexture, file); }

int CSimpleCheckbox::SetDisabledCheckedTexture(const char* file) {
    return SetCheckTexture(m_disabledCheckedTexture, file);
}

void CSimpleCheckbox::Enable(int enable) {
    CSimpleButton::Enable(enable);
    // The choice of mark depends on m_state, so it is made after the base has changed it.
    UpdateCheckMark();
}

void CSimpleCheckbox::OnClick(uint32_t button, int fromScript) {
    // The value flips before the base runs the handler, so a script that calls GetChecked in
    // OnClick sees the new state.
    m_checked = m_checked ? 0 : 1;
    UpdateCheckMark();
    CSimpleButton::OnClick(button, fromScript);
}
