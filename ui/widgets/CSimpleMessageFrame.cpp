// The message frame: rows placed from the text rectangle, messages queued
// until the frame has one, shown into slot 0 with older ones moving up,
// held, faded and hidden; and its XML reader; the script method is in
// MessageFrameMethods.cpp.

#include "ui/widgets/CSimpleMessageFrame.h"

#include <cmath>

#include <lua.hpp>

#include "base/Quarn.h"
#include "ui/FrameScript.h"
#include "ui/XMLTree.h"
#include "ui/widgets/CSimpleButton.h"

using NVeltrax::CImVector;

// Each slot in m_lines owns a node with a font string and timers, while its x and y belong to the
// slot itself. OnFrameSizeChanged sets the number of slots and PlaceLine positions them.
// AddMessage just queues; OnLayerUpdate drains the queue through AddPendingMessage, which uses
// ScrollMessages to free slot 0, and then runs the timers. m_numVisible must equal the number of
// nodes marked visible, since OnLayerUpdate skips the timers when it is zero.
FRAMESCRIPTMETHODTABLE CSimpleMessageFrame::s_scriptMethods;

namespace {

constexpr uint32_t kSingleLine = 0x4000;
constexpr float kEpsilon = 1.0f / 4194304.0f;

}  // namespace

CSimpleMessageFrame::CSimpleMessageFrameLineNode::CSimpleMessageFrameLineNode() {
    string = new CSimpleFontString(nullptr, DRAWLAYER_ARTWORK, 1);
    string->SetStringFlags(string->GetStringFlags() | kSingleLine);
}

CSimpleMessageFrame::CSimpleMessageFrameLineNode::~CSimpleMessageFrameLineNode() { delete string; }

// The font string is a temporary: its settings are copied into out before it is deleted. When none
// can be made, out keeps its earlier settings.
bool WidgetReadFontString(const XMLNode* node, CSimpleFrame* frame, CSimpleFontStringAttributes& out, CStatus* status) {
    CSimpleRegion* region = WidgetLoadString(node, frame, status);
    if (region == nullptr) {
        return false;
    }
    out = *static_cast<CSimpleFontString*>(region);
    delete region;
    return true;
}

// The four values are reordered on the way out: left 4, right 6, top 2, bottom 3 become {3, 4, 2,
// 6}. On false the array is untouched, so earlier insets survive.
bool WidgetReadTextInsets(const XMLNode* node, float insets[4], CStatus* status) {
    float l = 0.0f, r = 0.0f, t = 0.0f, b = 0.0f;
    if (!LoadXML_Insets(node, l, r, t, b, status)) {
        return false;
    }
    insets[0] = b;
    insets[1] = l;
    insets[2] = t;
    insets[3] = r;
    return true;
}

CSimpleFrame* Create_SimpleMessageFrame(CSimpleFrame* parent) { return new CSimpleMessageFrame(parent); }

CSimpleMessageFrame::CSimpleMessageFrame(CSimpleFrame* parent) : CSimpleFrame(parent) {}

CSimpleMessageFrame::~CSimpleMessageFrame() {
    m_lines.clear();
    m_pending.clear();
}

// The frame's own table is searched first, so a method there takes precedence over a base method
// of the same name.
int CSimpleMessageFrame::LookupScriptMethod(lua_State* L, const char* name) {
    if (FrameScript_Object::LookupScriptMethod(L, name, s_scriptMethods)) {
        return 1;
    }
    return CSimpleFrame::LookupScriptMethod(L, name);
}

// Insets and insert mode move rows without changing the frame's size, so the size handler is run
// again by hand. Without a rectangle nothing happens yet; the first size change will use the new
// settings.
void CSimpleMessageFrame::ResizeAgain() {
    CRect rect;
    if (GetRect(&rect)) {
        OnFrameSizeChanged(rect);
    }
}

void CSimpleMessageFrame::LoadXML(const XMLNode* node, CStatus* status) {
    CSimpleFrame::LoadXML(node, status);
    for (const XMLNode* child = node->GetChild(); child != nullptr; child = child->GetSibling()) {
        if (!QStrCmpI(child->GetName(), "FontString")) {
            WidgetReadFontString(child, this, m_attributes, status);
        } else if (!QStrCmpI(child->GetName(), "TextInsets") && WidgetReadTextInsets(child, m_insets, status)) {
            ResizeAgain();
        }
    }
    if (const char* value = node->GetAttributeByName("fadeDuration"); value != nullptr && *value) {
        // A zero or negative duration is ignored and the current one stays.
        float fade = QStrToFloat(value);
        if (fade > 0.0f) {
            m_fadeDuration = fade;
        }
    }
    if (const char* value = node->GetAttributeByName("insertMode"); value != nullptr && *value) {
        // Text other than BOTTOM, in either case, selects TOP.
        m_insertMode = !QStrCmpI(value, "BOTTOM") ? MESSAGEFRAME_INSERT_BOTTOM : MESSAGEFRAME_INSERT_TOP;
        ResizeAgain();
    }
}

void CSimpleMessageFrame::SetInsertMode(SimpleMessageFrameInsertMode mode) {
    m_insertMode = mode;
    ResizeAgain();
}

void CSimpleMessageFrame::PlaceLine(int32_t slot, int32_t row) {
    float s = GetLayoutScale();
    float lineHeight = m_attributes.m_textHeight + m_attributes.m_spacing;
    // m_lines must already hold this slot, so OnFrameSizeChanged resizes the vector before it
    // calls here.
    CSimpleMessageFrameLine& line = m_lines[size_t(slot)];
    line.x = m_insets[1] / s;
    line.y = (m_insets[2] + float(row) * lineHeight) / s;
    CSimpleFontString* string = line.node->string;
    string->SetFrame(this, DRAWLAYER_ARTWORK, line.node->visible ? 1 : 0);
    string->SetWidth((m_textRect.maxx - m_textRect.minx) / s);
    string->ClearAllPoints(0);
    string->SetPoint(FRAMEPOINT_TOPLEFT, this, FRAMEPOINT_TOPLEFT, line.x, -line.y, 1);
    CSimpleFontStringAttributes attributes;
    attributes = m_attributes;
    // The attributes are applied through a local copy, so UpdateString does not work on the
    // frame's shared m_attributes. The single line flag is set again afterwards because the
    // string's settings have just been rewritten.
    attributes.UpdateString(string, 1);
    string->SetStringFlags(string->GetStringFlags() | kSingleLine);
    // The shared attributes carry the frame's colour, so a message on show gets its own back,
    // including the alpha its fade has reached.
    if (line.node->visible) {
        string->SetVertexColor(line.node->color);
    }
    string->SetTextLength(m_textLength);
}

void CSimpleMessageFrame::OnFrameSizeChanged(const CRect& rect) {
    CSimpleFrame::OnFrameSizeChanged(rect);
    float s = GetLayoutScale();
    m_textRect.minx = rect.minx + m_insets[1] * s;
    m_textRect.maxx = rect.maxx - m_insets[3] * s;
    m_textRect.miny = rect.miny + m_insets[0] * s;
    m_textRect.maxy = rect.maxy - m_insets[2] * s;
    // A frame without a font height and spacing has no row height: it gets
    // no rows, and its messages wait, instead of dividing by zero.
    float rowHeight = s * (m_attributes.m_textHeight + m_attributes.m_spacing);
    float height = m_textRect.maxy - m_textRect.miny;
    int32_t rows = 0;
    if (rowHeight > 0.0f && height > 0.0f && std::isfinite(height / rowHeight)) {
        float count = std::floor(height / rowHeight);
        // The count is limited while still a float, because converting a float beyond the int32_t
        // range is undefined.
        rows = count > 4096.0f ? 4096 : int32_t(count);
        // Recovers a row lost to rounding. With a row height of 0.25 and a height of 0.7499999,
        // floor gives 2, but 3 * 0.25 is within kEpsilon (about 2.4e-7) of the height, so 3 rows
        // are used.
        if (std::fabs(float(rows + 1) * rowHeight - height) < kEpsilon) {
            rows += 1;
        }
    }
    // Shrinking drops the highest slots, which hold the oldest messages. Visible ones are taken
    // off the count first, since their nodes go without passing through HideNode.
    while (int32_t(m_lines.size()) > rows) {
        if (m_lines.back().node->visible) {
            --m_numVisible;
        }
        m_lines.pop_back();
    }
    m_lines.resize(size_t(rows));
    m_rows = rows;
    for (int32_t row = 0; row < m_rows; ++row) {
        // Slot 0 is the top row for TOP and the bottom row for BOTTOM: with 4 rows and BOTTOM,
        // slot 0 lands on row 3 and slot 3 on row 0.
        int32_t slot = m_insertMode == MESSAGEFRAME_INSERT_TOP ? row : m_rows - 1 - row;
        PlaceLine(slot, row);
    }
}

// Queues even when rows exist, so the row count on show does not change before the next
// OnLayerUpdate. The text is copied into the queue entry.
void CSimpleMessageFrame::AddMessage(const char* text, const CImVector& color, float holdTime, int32_t keep) {
    QARGCHECK(text, "CSimpleMessageFrame", __LINE__, "text", );
    m_pending.push_back(MessageData{text, color, holdTime, keep});
}

void CSimpleMessageFrame::Clear() {
    for (CSimpleMessageFrameLine& line : m_lines) {
        if (line.node->visible) {
            HideNode(*line.node);
        }
    }
    m_pending.clear();
}

// The node must be visible when this is called: the count is lowered without a check, so hiding a
// node twice would make it wrong.
void CSimpleMessageFrame::HideNode(CSimpleMessageFrameLineNode& node) {
    node.string->Hide();
    node.holdTime = 0.0f;
    node.fadeTime = 0.0f;
    node.visible = false;
    --m_numVisible;
}

// Rotates the nodes from slot first upwards by one and leaves a hidden node in first. With 4 slots
// holding A B C D and first = 1, the result is A D B C with D hidden. Slot positions stay put, so
// each moved string must be anchored again. An out-of-range first does nothing.
void CSimpleMessageFrame::ScrollMessages(int32_t first) {
    if (m_rows <= 0 || first < 0 || first >= m_rows) {
        return;
    }
    std::unique_ptr<CSimpleMessageFrameLineNode> taken = std::move(m_lines[size_t(m_rows - 1)].node);
    for (int32_t i = m_rows - 1; i > first; --i) {
        m_lines[size_t(i)].node = std::move(m_lines[size_t(i - 1)].node);
        const CSimpleMessageFrameLine& line = m_lines[size_t(i)];
        line.node->string->ClearAllPoints(0);
        line.node->string->SetPoint(FRAMEPOINT_TOPLEFT, this, FRAMEPOINT_TOPLEFT, line.x, -line.y, 1);
    }
    m_lines[size_t(first)].node = std::move(taken);
    const CSimpleMessageFrameLine& line = m_lines[size_t(first)];
    line.node->string->ClearAllPoints(0);
    line.node->string->SetPoint(FRAMEPOINT_TOPLEFT, this, FRAMEPOINT_TOPLEFT, line.x, -line.y, 1);
    if (line.node->visible) {
        HideNode(*line.node);
    }
}

// Needs at least one row, which OnLayerUpdate checks, because slot 0 is used directly.
void CSimpleMessageFrame::AddPendingMessage(const MessageData& message) {
    ScrollMessages(0);
    CSimpleMessageFrameLineNode& node = *m_lines[0].node;
    node.color = message.color;
    node.string->SetText(message.text.c_str());
    node.string->SetVertexColor(message.color);
    node.string->Show();
    node.holdTime = message.holdTime;
    node.fadeTime = m_fadeDuration;
    node.visible = true;
    // A hold time of zero also means keep, so the timers skip this message and it stays until it
    // is scrolled out or cleared.
    node.keep = message.keep != 0 || message.holdTime == 0.0f;
    ++m_numVisible;
    float fontHeight = node.string->GetTextHeight();
    if (fontHeight > 0.0f) {
        // Text taller than one row gets blank slots beneath it. A height of 42 with a text height
        // of 14 gives n = 3, so two hidden nodes are inserted. For TOP they go in at slot 1, below
        // the message; for BOTTOM at slot 0, lifting the message two rows so it extends down over
        // them. Requiring n < m_rows keeps the message itself from being pushed out.
        auto n = int32_t(std::floor(0.5f + node.string->GetHeight() / fontHeight));
        if (n > 1 && n < m_rows) {
            int32_t k = m_insertMode == MESSAGEFRAME_INSERT_TOP ? 1 : 0;
            for (int32_t i = 1; i < n; ++i) {
                ScrollMessages(k);
            }
        }
    }
}

void CSimpleMessageFrame::OnLayerUpdate(float elapsedSec) {
    CSimpleFrame::OnLayerUpdate(elapsedSec);
    CRect rect;
    // Messages wait until the frame has a rectangle and at least one row.
    if (!m_pending.empty() && m_rows > 0 && GetRect(&rect)) {
        // The queue is swapped out first, so a message added while these are being shown waits for
        // the next update instead of changing the vector being walked.
        std::vector<MessageData> pending;
        pending.swap(m_pending);
        for (const MessageData& message : pending) {
            AddPendingMessage(message);
        }
    }
    if (m_numVisible <= 0) {
        return;
    }
    for (CSimpleMessageFrameLine& line : m_lines) {
        CSimpleMessageFrameLineNode& node = *line.node;
        if (node.keep || !node.visible) {
            continue;
        }
        // A hold time of zero marks the fading phase. An overrun is dropped: 0.1 left and 0.25
        // elapsed gives 0, and the fade starts at the next update with its full time.
        if (node.holdTime != 0.0f) {
            node.holdTime -= elapsedSec;
            if (node.holdTime < 0.0f) {
                if (node.fadeTime != 0.0f) {
                    node.holdTime = 0.0f;
                } else {
                    HideNode(node);
                }
            }
        } else if (node.fadeTime != 0.0f) {
            float f = node.fadeTime - elapsedSec;
            if (f < 0.0f) {
                HideNode(node);
            } else {
                node.fadeTime = f;
                // The remaining share of the fade becomes the alpha byte: 1.5 seconds left of 3
                // gives 127.5, stored as 127.
                float alpha = 255.0f * f / m_fadeDuration;
                node.color.value = (node.color.value & 0x00FFFFFFu) | (uint32_t(alpha) << 24);
                node.string->SetVertexColor(node.color);
            }
        }
    }
}
