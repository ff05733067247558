// Hyperlinked frames and their pooled hyperlink buttons.

#include "ui/widgets/CSimpleHyperlinkedFrame.h"

#include "base/Quarn.h"
#include "textures/Textures.h"
#include "ui/CSimpleFontString.h"
#include "ui/Coordinate.h"
#include "ui/FrameScript.h"
#include "ui/TextBlock.h"
#include "ui/XMLTree.h"

// Lays clickable buttons over the links of a font string and passes their mouse events to the
// frame's script handlers, with two helpers that fill and empty handler slots. AddHyperlinks gets
// the link boxes from the font layer and gives each one a button, which SetHyperlink places.
// Buttons move between m_active and m_pool and are deleted only in the frame's destructor. Active
// buttons are anchored to their string, so they must be released before that string is deleted.
void WidgetCompileHandlers(const CSimpleFrame* frame, const XMLNode* scripts, const char* const* names,
                           int32_t* const* slots, uint32_t count) {
    // Children with other names are passed over without a warning. If a name occurs twice, the
    // later script is the one set last in the slot.
    for (const XMLNode* child = scripts->GetChild(); child != nullptr; child = child->GetSibling()) {
        for (uint32_t i = 0; i < count; ++i) {
            if (QStrCmpI(child->GetName(), names[i]) != 0) {
                continue;
            }
            char chunk[1024];
            // Builds the chunk name, such as "Help:OnHyperlinkClick" for a frame named Help, or
            // ":OnHyperlinkClick" for one without a name.
            QStrCopy(chunk, frame->GetName() != nullptr ? frame->GetName() : "", sizeof chunk);
            QStrPack(chunk, ":", sizeof chunk);
            QStrPack(chunk, names[i], sizeof chunk);
            FrameScript_Object::SetEventScript(*slots[i], child->GetBody(), chunk);
        }
    }
}

void WidgetReleaseHandlers(int32_t* const* slots, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        FrameScript_Object::SetEventScript(*slots[i], nullptr, nullptr);
    }
}

// ---------------------------------------------------------------------------
// The button

CSimpleHyperlinkButton::CSimpleHyperlinkButton(CSimpleHyperlinkedFrame* frame) : CSimpleButton(frame), m_owner(frame) {}

// The button runs no link script of its own: enter, leave and click go to the owner with the
// button's copy of the link.
void CSimpleHyperlinkButton::OnLayerCursorEnter() { m_owner->OnHyperlinkEnter(m_link.c_str()); }

void CSimpleHyperlinkButton::OnLayerCursorExit(int /*reason*/) { m_owner->OnHyperlinkLeave(m_link.c_str()); }

void CSimpleHyperlinkButton::OnClick(uint32_t button, int /*fromScript*/) {
    m_owner->OnHyperlinkClick(m_link.c_str(), button);
}

// A null string or info hides the button and leaves its old link and anchors in place.
void CSimpleHyperlinkButton::SetHyperlink(CSimpleFontString* string, const GXUFONTHYPERLINKINFO* info) {
    if (string == nullptr || info == nullptr) {
        m_shown = 0;
        HideThis();
        return;
    }
    // The link is copied by its given length, not up to a terminator; a null link gives an empty
    // string.
    m_link.assign(info->link != nullptr ? info->link : "", info->link != nullptr ? info->linkLength : 0);
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    NDCToDDC(info->left, info->top, &left, &top);
    NDCToDDC(info->right, info->bottom, &right, &bottom);
    float s = GetLayoutScale();
    // A button from the pool still has the anchor to its former string, which may be gone by now.
    ClearAllPoints(0);
    // The font layer measures a line's x from the point its justification
    // holds: the left edge, the centre or the right edge of the string.
    uint32_t justify = string->GetStringFlags() & FONTSTRING_JUSTIFYH_MASK;
    FRAMEPOINT relative = justify == 4 ? FRAMEPOINT_TOPRIGHT : (justify == 2 ? FRAMEPOINT_TOP : FRAMEPOINT_TOPLEFT);
    SetPoint(FRAMEPOINT_TOPLEFT, string, relative, left / s, top / s, 0);
    SetWidth((right - left) / s);
    // Y grows upward, so the height is top minus bottom: -0.02 and -0.05 give 0.03, which scale 2
    // turns into 0.015.
    SetHeight((top - bottom) / s);
    Resize(1);
    m_shown = 1;
    ShowThis();
}

// ---------------------------------------------------------------------------
// The frame

CSimpleHyperlinkedFrame::CSimpleHyperlinkedFrame(CSimpleFrame* parent) : CSimpleFrame(parent) {}

CSimpleHyperlinkedFrame::~CSimpleHyperlinkedFrame() {
    // Moves the active buttons into the pool, so the single loop below deletes every button once.
    ReleaseActiveHyperlinks();
    while (!m_pool.empty()) {
        CSimpleHyperlinkButton* button = m_pool.front();
        m_pool.pop_front();
        delete button;
    }
    int32_t* slots[] = {&m_onHyperlinkEnter, &m_onHyperlinkLeave, &m_onHyperlinkClick};
    WidgetReleaseHandlers(slots, 3);
}

void CSimpleHyperlinkedFrame::LoadXML_Scripts(const XMLNode* node, CStatus* status) {
    CSimpleFrame::LoadXML_Scripts(node, status);
    static const char* const kNames[] = {"OnHyperlinkEnter", "OnHyperlinkLeave", "OnHyperlinkClick"};
    // Slots pair with kNames by index, so both lists must keep the same order and the count passed
    // below must match.
    int32_t* slots[] = {&m_onHyperlinkEnter, &m_onHyperlinkLeave, &m_onHyperlinkClick};
    WidgetCompileHandlers(this, node, kNames, slots, 3);
}

// The link text reaches the handler only as an argument, never as a format.
void CSimpleHyperlinkedFrame::OnHyperlinkEnter(const char* link) {
    if (m_onHyperlinkEnter != FRAMESCRIPT_NOHANDLER) {
        FrameScript_Execute(m_onHyperlinkEnter, this, "%s", link);
    }
}

void CSimpleHyperlinkedFrame::OnHyperlinkLeave(const char* link) {
    if (m_onHyperlinkLeave != FRAMESCRIPT_NOHANDLER) {
        FrameScript_Execute(m_onHyperlinkLeave, this, "%s", link);
    }
}

void CSimpleHyperlinkedFrame::OnHyperlinkClick(const char* link, uint32_t button) {
    if (m_onHyperlinkClick != FRAMESCRIPT_NOHANDLER) {
        // The click handler gets two arguments, the link and the name of the mouse button.
        FrameScript_Execute(m_onHyperlinkClick, this, "%s%s", link, FrameMouseButtonName(button));
    }
}

// Takes the button that has waited longest in the pool, or makes a new one. It still carries its
// previous state, so the caller must follow with SetHyperlink.
CSimpleHyperlinkButton* CSimpleHyperlinkedFrame::CreateHyperlinkButton() {
    CSimpleHyperlinkButton* button = nullptr;
    if (!m_pool.empty()) {
        button = m_pool.front();
        m_pool.pop_front();
    } else {
        button = new CSimpleHyperlinkButton(this);
    }
    m_active.push_back(button);
    return button;
}

// The button is hidden and kept, not deleted, so a click handler that replaces the text does not
// destroy the button whose OnClick is still running.
void CSimpleHyperlinkedFrame::ReleaseHyperlinkButton(CSimpleHyperlinkButton* button) {
    for (auto it = m_active.begin(); it != m_active.end(); ++it) {
        if (*it == button) {
            m_active.erase(it);
            // The erase invalidates the iterator, so the loop has to stop here.
            break;
        }
    }
    button->m_shown = 0;
    button->HideThis();
    m_pool.push_back(button);
}

void CSimpleHyperlinkedFrame::ReleaseActiveHyperlinks() {
    // Each release removes the front entry, so this takes from the front until none is left
    // instead of iterating over a list that changes.
    while (!m_active.empty()) {
        ReleaseHyperlinkButton(m_active.front());
    }
}

// Does nothing for a string without a layout. It adds to the buttons already active, so calling it
// twice for one string without a release between would double them.
void CSimpleHyperlinkedFrame::AddHyperlinks(CSimpleFontString* string) {
    if (string == nullptr || string->GetTextBlock() == nullptr) {
        return;
    }
    const GXUFONTHYPERLINKINFO* links = nullptr;
    uint32_t count = GxuFontStringHyperLinkInfo(TextBlockGetStringPtr(string->GetTextBlock()), links);
    for (uint32_t i = 0; i < count && links != nullptr; ++i) {
        CreateHyperlinkButton()->SetHyperlink(string, &links[i]);
    }
}
