// The scrolling message frame: the message ring, the bottom-up re-layout,
// scrolling and paging, fading at the bottom, recolouring by id, font
// height changes, hyperlink buttons of the displayed rows, and its XML
// reader; the script methods are in MessageScrollFrameMethods.cpp.

#include "ui/widgets/CSimpleMessageScrollFrame.h"

#include <cmath>
#include <cstring>

#include <lua.hpp>

#include "base/Quarn.h"
#include "ui/Coordinate.h"
#include "ui/FrameScript.h"
#include "ui/LanguageRules.h"
#include "ui/XMLTree.h"
#include "ui/widgets/CSimpleMessageFrame.h"

using NVeltrax::CImVector;

// Stores messages in a ring of m_maxLines slots and shows them through a separate, reusable stack
// of row nodes. m_newest is the slot written last and m_current the slot on the bottom row;
// AddMessage and the scrolling calls choose a slot, and ScrollMessages fills rows upwards from it
// until the space or the messages run out. Timers and colours live in the ring, so they outlast
// the rows. Matching attribute stamps on a row and its message mean the row needs no new
// attributes, so code that changes a message's attributes must also renew its stamp.
FRAMESCRIPTMETHODTABLE CSimpleMessageScrollFrame::s_scriptMethods;

namespace {

constexpr uint32_t kSingleLine = 0x4000;
constexpr float kEpsilon = 1.0f / 4194304.0f;

// Replaces the top byte and keeps the rest: 0xFF102030 with alpha 127 becomes 0x7F102030.
void WithAlpha(CImVector& color, uint32_t alpha) { color.value = (color.value & 0x00FFFFFFu) | (alpha << 24); }

}  // namespace

CSimpleMessageScrollFrame::CSimpleMessageScrollFrameDisplayNode::CSimpleMessageScrollFrameDisplayNode() {
    string = new CSimpleFontString(nullptr, DRAWLAYER_ARTWORK, 1);
    string->SetStringFlags(string->GetStringFlags() | kSingleLine);
}

CSimpleMessageScrollFrame::CSimpleMessageScrollFrameDisplayNode::~CSimpleMessageScrollFrameDisplayNode() {
    delete string;
}

CSimpleFrame* Create_SimpleScrollingMessageFrame(CSimpleFrame* parent) { return new CSimpleMessageScrollFrame(parent); }

// The ring exists from construction on, because AddMessage indexes it without checking.
CSimpleMessageScrollFrame::CSimpleMessageScrollFrame(CSimpleFrame* parent) : CSimpleHyperlinkedFrame(parent) {
    m_lines = std::make_unique<CSimpleMessageScrollFrameLine[]>(size_t(m_maxLines));
}

CSimpleMessageScrollFrame::~CSimpleMessageScrollFrame() {
    // Buttons lie over the rows' strings and rows point into the ring, so they are taken down in
    // that order: buttons, rows, ring.
    ReleaseActiveHyperlinks();
    m_nodes.clear();
    FreeLines();
    m_numDisplayed = 0;
    FrameScript_Object::SetEventScript(m_onMessageScrollChanged, nullptr, nullptr);
}

// The texts are raw allocations that the array's own destruction would not free. This must run
// while m_maxLines still matches the allocated array, which is why SetMaxLines assigns the new
// count afterwards.
void CSimpleMessageScrollFrame::FreeLines() {
    for (int32_t i = 0; m_lines != nullptr && i < m_maxLines; ++i) {
        if (m_lines[size_t(i)].text != nullptr) {
            QMemFree(m_lines[size_t(i)].text, "CSimpleMessageScrollFrame", __LINE__, 0);
            m_lines[size_t(i)].text = nullptr;
        }
    }
    m_lines.reset();
}

int CSimpleMessageScrollFrame::LookupScriptMethod(lua_State* L, const char* name) {
    if (FrameScript_Object::LookupScriptMethod(L, name, s_scriptMethods)) {
        return 1;
    }
    return CSimpleFrame::LookupScriptMethod(L, name);
}

void CSimpleMessageScrollFrame::LoadXML(const XMLNode* node, CStatus* status) {
    CSimpleFrame::LoadXML(node, status);
    for (const XMLNode* child = node->GetChild(); child != nullptr; child = child->GetSibling()) {
        CRect rect;
        if (!QStrCmpI(child->GetName(), "FontString")) {
            WidgetReadFontString(child, this, m_attributes, status);
        } else if (!QStrCmpI(child->GetName(), "TextInsets") && WidgetReadTextInsets(child, m_insets, status) &&
                   GetRect(&rect)) {
            // If the frame has no rectangle yet, the insets are just stored and take effect when
            // its size arrives.
            OnFrameSizeChanged(rect);
        }
    }
    // A missing, empty, zero or negative attribute leaves the current value in place.
    auto positive = [&](const char* name, float& out) {
        if (const char* value = node->GetAttributeByName(name); value != nullptr && *value) {
            float v = QStrToFloat(value);
            if (v > 0.0f) {
                out = v;
            }
        }
    };
    positive("fadeDuration", m_fadeDuration);
    positive("displayDuration", m_displayDuration);
    if (const char* value = node->GetAttributeByName("maxLines"); value != nullptr && *value) {
        int32_t count = QStrToInt(value);
        if (count > 0) {
            // This replaces the ring, so it also discards messages already stored.
            SetMaxLines(count);
        }
    }
}

void CSimpleMessageScrollFrame::LoadXML_Scripts(const XMLNode* node, CStatus* status) {
    CSimpleHyperlinkedFrame::LoadXML_Scripts(node, status);
    // The names and slots are matched by index; a new handler needs an entry at the same place in
    // both arrays and a higher count.
    static const char* const kNames[] = {"OnMessageScrollChanged"};
    int32_t* slots[] = {&m_onMessageScrollChanged};
    WidgetCompileHandlers(this, node, kNames, slots, 1);
}

// A ring of a million messages is beyond any interface; larger counts from
// documents or scripts are limited to it.
void CSimpleMessageScrollFrame::SetMaxLines(int32_t count) {
    // A count of zero or less is ignored, since the ring arithmetic divides by m_maxLines. A valid
    // count empties the frame, even if it equals the present one.
    if (count <= 0) {
        return;
    }
    if (count > 1048576) {
        count = 1048576;
    }
    // The buttons sit on the rows' font strings, which go now.
    ReleaseActiveHyperlinks();
    m_nodes.clear();
    FreeLines();
    m_numMessages = 0;
    m_numDisplayed = 0;
    m_atTop = 0;
    m_atBottom = 1;
    m_maxLines = count;
    m_lines = std::make_unique<CSimpleMessageScrollFrameLine[]>(size_t(count));
    // With -1 the first message lands in slot 0, and ScrollMessages returns early while the ring
    // is empty.
    m_newest = -1;
    m_current = 0;
}

void CSimpleMessageScrollFrame::AddMessage(const char* text, const CSimpleFontStringAttributes* attributes,
                                           int32_t id) {
    QARGCHECK(text, "CSimpleMessageScrollFrame", __LINE__, "text", );
    const int32_t previous = m_newest;
    if (m_numMessages < m_maxLines) {
        ++m_numMessages;
    }
    // Once the ring is full, this step reuses the oldest slot: a ring of 3 is written 0, 1, 2, 0.
    m_newest = (m_newest + 1) % m_maxLines;
    // Finds the slot on the topmost displayed row before anything is overwritten. In a ring of 8
    // with m_current 2 and 5 rows, 2 - 5 + 1 = -2 wraps to 6, so the rows show 6, 7, 0, 1, 2 from
    // top to bottom.
    int32_t top = m_current - m_numDisplayed + 1;
    if (top < 0) {
        top += m_maxLines;
    }
    bool overwritesTop = m_newest == top;
    CSimpleMessageScrollFrameLine& line = m_lines[size_t(m_newest)];
    // A text that fits the slot's buffer is copied into it (the text may be
    // that buffer's own, given back by a caller); a longer one gets its own.
    const size_t length = std::strlen(text);
    if (line.text != nullptr && length <= line.capacity) {
        std::memmove(line.text, text, length + 1);
    } else {
        // The copy is made before the old buffer is freed, because text may point into that
        // buffer.
        char* copy = QStrDupA(text, "CSimpleMessageScrollFrame", __LINE__);
        if (line.text != nullptr) {
            QMemFree(line.text, "CSimpleMessageScrollFrame", __LINE__, 0);
        }
        line.text = copy;
        line.capacity = copy != nullptr ? length : 0;
    }
    line.length = line.text != nullptr ? length : 0;
    line.visible = 1;
    line.displayTime = m_displayDuration;
    line.fadeTime = m_fadeDuration;
    // Without attributes the message takes the frame's defaults, and its id is dropped to 0, which
    // UpdateColorByID ignores.
    line.id = attributes != nullptr ? id : 0;
    line.attributes = attributes != nullptr ? *attributes : m_attributes;
    // Marks the attributes as still to be applied; 0x1F includes the bits 0x1 and 0x4 that height
    // and colour changes set elsewhere.
    line.attributes.m_changed = 0x1F;
    // Messages mostly come in the attributes of the one before: they share
    // its stamp, and the rows that move up by one keep theirs. (A ring of
    // one overwrites that message.)
    const CSimpleMessageScrollFrameLine* before =
        previous >= 0 && previous != m_newest ? &m_lines[size_t(previous)] : nullptr;
    if (before == nullptr || before->attributesStamp == 0 || before->attributes.Differences(line.attributes) != 0) {
        line.attributesStamp = ++m_stamps;
    } else {
        line.attributesStamp = before->attributesStamp;
    }
    // Drops the measurement that belonged to the text this slot held before.
    line.heightLayout = 0;
    // The rows show the text after the grammar rules, whose forms could
    // complete a link code; what the rules make of it is known here once.
    const char* shown = line.text != nullptr ? LanguageProcess(line.text, line.length) : nullptr;
    // This compares pointers, not contents: getting the same buffer back means the rules left the
    // text alone, and SetText is told so.
    line.ruleFree = shown == line.text;
    line.hasLink = shown != nullptr && std::strstr(shown, "|H") != nullptr;
    // A reader who has scrolled back keeps their place unless the new message took the top row's
    // slot. In a full ring of 8 showing slots 4, 3, 2, writing slot 2 moves the view to 5, 4, 3.
    if (m_atBottom) {
        ScrollMessages(m_newest);
    } else if (overwritesTop) {
        m_current = (m_current + 1) % m_maxLines;
        ScrollMessages(m_current);
    }
}

// Lays out the rows again with slot at the bottom, and is safe to repeat for the same slot: that
// is how changed colours and sizes reach the screen. An empty ring or an out-of-range slot leaves
// the view as it was.
void CSimpleMessageScrollFrame::ScrollMessages(int32_t slot) {
    if (m_newest == -1 || slot < 0 || slot >= m_maxLines) {
        return;
    }
    m_numDisplayed = 0;
    m_current = slot;
    bool resetFade = false;
    if (slot == m_newest) {
        // Arriving at the bottom from further back restarts the fade of the rows shown; staying
        // there, as when a message arrives, keeps the timers running.
        resetFade = m_atBottom == 0;
        m_atBottom = 1;
    } else {
        m_atBottom = 0;
    }
    float scale = GetLayoutScale();
    float available = (m_textRect.maxy - m_textRect.miny) / scale;
    // Counts the messages from slot back to the oldest. With 5 messages in slots 0 to 4 and slot 3
    // current, 5 - 1 = 4. In a full ring of 8 with newest 2 and current 6, 8 - (8 - 4) = 4, namely
    // slots 6, 5, 4 and 3. Going further would wrap round to newer messages.
    int32_t toTry = m_numMessages;
    if (m_current < m_newest) {
        toTry -= m_newest - m_current;
    } else if (m_current > m_newest) {
        toTry -= m_maxLines - (m_current - m_newest);
    }
    int32_t s = m_current;
    int32_t i = 0;
    for (; i < toTry; ++i) {
        bool created = false;
        // Rows are created on demand and then reused. The last one tried may not fit, so there can
        // be one more node than displayed rows.
        if (size_t(i) == m_nodes.size()) {
            m_nodes.push_back(std::make_unique<CSimpleMessageScrollFrameDisplayNode>());
            created = true;
        }
        CSimpleMessageScrollFrameDisplayNode& node = *m_nodes[size_t(i)];
        CSimpleMessageScrollFrameLine& line = m_lines[size_t(s)];
        if (resetFade || !m_atBottom) {
            const uint32_t color = line.attributes.m_color.value;
            WithAlpha(line.attributes.m_color, 255);
            // Only a real change of alpha takes a new stamp; otherwise rows already showing this
            // message would be given the same attributes again.
            if (line.attributes.m_color.value != color) {
                line.attributesStamp = ++m_stamps;
            }
            line.attributes.m_changed |= 0x4;
            line.visible = 1;
            line.displayTime = m_displayDuration;
            line.fadeTime = m_fadeDuration;
        }
        CSimpleFontString* string = node.string;
        // A new text asks the region's resize itself; the step's resize
        // below is then already done.
        bool resized = false;
        if (line.text != nullptr) {
            node.line = &line;
            // A row already holding attributes equal to the line's, with none
            // left to apply, would copy and apply nothing.
            if (node.attributesStamp != line.attributesStamp || node.attributes.m_changed != 0) {
                node.attributes = line.attributes;
                node.attributes.UpdateString(string, 0);
                node.attributesStamp = line.attributesStamp;
            }
            if (!(string->GetStringFlags() & kSingleLine)) {
                string->SetStringFlags(string->GetStringFlags() | kSingleLine);
            }
            resized = string->SetText(line.text, line.length, line.ruleFree);
        } else {
            node.line = nullptr;
            resized = string->SetText("", 0);
        }
        // Width, insets and anchors are set here and nowhere else, so a change of size has to
        // discard the rows. Each row stands on the one below it, so the stack follows when a lower
        // row's height changes.
        if (created) {
            string->SetFrame(this, DRAWLAYER_ARTWORK, 0);
            string->SetWidth((m_textRect.maxx - m_textRect.minx) / scale);
            if (i == 0) {
                string->SetPoint(FRAMEPOINT_BOTTOMLEFT, this, FRAMEPOINT_BOTTOMLEFT, m_insets[1], m_insets[0], 0);
            } else {
                string->SetPoint(FRAMEPOINT_BOTTOMLEFT, m_nodes[size_t(i - 1)]->string, FRAMEPOINT_TOPLEFT, 0.0f,
                                 string->m_spacing, 0);
            }
            string->SetTextLength(0);
        }
        // Rows are laid out by the layout pass, once however many messages
        // arrive before it; only rows with hyperlinks are laid out now, for
        // their buttons. A message's height is measured once per layout and
        // handed to each row that shows it, which then does not wrap the
        // text again for the layout pass.
        float height = 0.0f;
        if (node.line != nullptr) {
            if (line.heightLayout != m_layout) {
                line.height = string->GetStringHeight();
                line.heightLayout = m_layout;
            } else {
                string->TakeStringHeight(line.height);
            }
            height = line.height;
        }
        if (node.line != nullptr && line.hasLink) {
            string->Resize(1);
        } else if (!resized) {
            string->Resize(0);
        }
        // With 50 available and rows needing 20 each, two fit and the third stops the loop with 10
        // left. Stopping early leaves i below toTry, which is how m_atTop learns that older
        // messages remain.
        float needed = string->m_spacing + height;
        if (available < needed) {
            break;
        }
        if (line.visible) {
            string->Show();
        } else {
            string->Hide();
        }
        available -= needed;
        s = s - 1 < 0 ? m_maxLines - 1 : s - 1;
        ++m_numDisplayed;
    }
    m_atTop = i >= toTry ? 1 : 0;
    // Hides the row that did not fit as well as rows left over from a fuller layout.
    for (size_t n = size_t(m_numDisplayed); n < m_nodes.size(); ++n) {
        m_nodes[n]->string->Hide();
    }
    if (m_onMessageScrollChanged != FRAMESCRIPT_NOHANDLER && !IsLoading()) {
        FrameScript_Execute(m_onMessageScrollChanged, this);
    }
    RefreshHyperlinks();
}

// Makes the displayed rows opaque and restarts their timers without a new layout. The scrolling
// calls use it when the view is already where it was asked to go.
void CSimpleMessageScrollFrame::Refresh() {
    for (int32_t i = m_numDisplayed - 1; i >= 0; --i) {
        CSimpleMessageScrollFrameDisplayNode& node = *m_nodes[size_t(i)];
        if (node.line == nullptr) {
            continue;
        }
        CSimpleMessageScrollFrameLine& line = *node.line;
        // Recorded before the message's stamp can change. A row that matched takes the new stamp
        // and still matches; one that did not gets 0, which makes ScrollMessages apply the
        // attributes in full.
        const bool paired = node.attributesStamp == line.attributesStamp;
        const uint32_t color = line.attributes.m_color.value;
        WithAlpha(line.attributes.m_color, 255);
        if (line.attributes.m_color.value != color) {
            line.attributesStamp = ++m_stamps;
        }
        line.attributes.m_changed |= 0x4;
        line.visible = 1;
        line.displayTime = m_displayDuration;
        line.fadeTime = m_fadeDuration;
        node.attributes.m_color = line.attributes.m_color;
        node.attributesStamp = paired ? line.attributesStamp : 0;
        node.string->SetVertexColor(line.attributes.m_color);
        node.string->Show();
    }
    RefreshHyperlinks();
}

// Returns 1 only when the view moved, which PageUp relies on to stop at the top.
int CSimpleMessageScrollFrame::ScrollUp() {
    if (m_numMessages == 0) {
        return 0;
    }
    if (m_atTop) {
        Refresh();
        return 0;
    }
    m_current = m_current - 1 < 0 ? m_maxLines - 1 : m_current - 1;
    ScrollMessages(m_current);
    return 1;
}

int CSimpleMessageScrollFrame::ScrollDown() {
    if (m_numMessages == 0) {
        return 0;
    }
    if (m_atBottom) {
        Refresh();
        return 0;
    }
    m_current = (m_current + 1) % m_maxLines;
    ScrollMessages(m_current);
    return 1;
}

void CSimpleMessageScrollFrame::PageUp() {
    // The row count is taken first, because each step lays out again and may change
    // m_numDisplayed.
    int32_t n = m_numDisplayed;
    int32_t moved = 0;
    while (moved < n && ScrollUp()) {
        ++moved;
    }
    // One step back leaves a row of overlap: with 5 rows displayed, the view goes 5 up and 1 down,
    // 4 in all. If the top was reached sooner, the view stays there.
    if (moved == n && m_numMessages > 0) {
        ScrollDown();
    }
}

void CSimpleMessageScrollFrame::PageDown() {
    int32_t n = m_numDisplayed;
    int32_t moved = 0;
    while (moved < n && ScrollDown()) {
        ++moved;
    }
    // The same one-row overlap as in PageUp, left out when the bottom was reached first.
    if (moved == n && m_numMessages > 0) {
        ScrollUp();
    }
}

void CSimpleMessageScrollFrame::ScrollToTop() {
    if (m_numMessages == 0) {
        return;
    }
    // The oldest message is in slot 0 until the ring is full, and from then on in the slot after
    // m_newest. ScrollMessages puts it on the bottom row.
    int32_t target = 0;
    if (m_numMessages == m_maxLines) {
        target = m_newest + 1 == m_maxLines ? 0 : m_newest + 1;
    }
    ScrollMessages(target);
}

void CSimpleMessageScrollFrame::ScrollToBottom() {
    if (m_numMessages == 0) {
        return;
    }
    if (m_atBottom) {
        Refresh();
    } else {
        ScrollMessages(m_newest);
    }
}

void CSimpleMessageScrollFrame::SetScrollFromBottom(int32_t offset) {
    if (m_numMessages == 0) {
        return;
    }
    // The offset counts back from the newest message. In a full ring of 8 with newest 2, offset 4
    // gives (8 + 2 - 4) % 8 = 6. The modulus can be the message count because a ring not yet full
    // is filled from slot 0. The sum is 64-bit so that extreme offsets cannot overflow, and a
    // negative remainder becomes slot 0.
    int64_t target = (int64_t(m_numMessages) + m_newest - offset) % m_numMessages;
    if (target < 0) {
        target = 0;
    }
    if (int32_t(target) != m_current) {
        ScrollMessages(int32_t(target));
    } else {
        Refresh();
    }
}

int32_t CSimpleMessageScrollFrame::GetCurrentScroll() const {
    if (m_numMessages == 0) {
        return 0;
    }
    // The inverse of SetScrollFromBottom: newest 2 and current 6 in a full ring of 8 give (8 + 2 -
    // 6) % 8 = 4.
    return (m_numMessages + m_newest - m_current) % m_numMessages;
}

void CSimpleMessageScrollFrame::UpdateColorByID(int32_t id, const CImVector& color) {
    if (id == 0) {
        return;
    }
    // Used slots are always 0 up to m_numMessages - 1, whether or not the ring has wrapped, so
    // messages out of view are recoloured too.
    for (int32_t i = 0; i < m_numMessages; ++i) {
        CSimpleMessageScrollFrameLine& line = m_lines[size_t(i)];
        if (line.id == id) {
            line.attributes.m_color = color;
            line.attributes.m_changed |= 0x4;
            line.attributesStamp = ++m_stamps;
        }
    }
    // Staying on the same slot redraws the view; the new stamps make the affected rows take the
    // colour.
    ScrollMessages(m_current);
}

// Changes the default for later messages and the height of those already stored. The new m_layout
// value outdates every cached message height, so each is measured again when next shown.
void CSimpleMessageScrollFrame::SetFontHeight(float height) {
    m_attributes.m_textHeight = height;
    m_attributes.m_changed |= 0x1;
    for (int32_t i = 0; i < m_numMessages; ++i) {
        m_lines[size_t(i)].attributes.m_textHeight = height;
        m_lines[size_t(i)].attributes.m_changed |= 0x1;
        m_lines[size_t(i)].attributesStamp = ++m_stamps;
    }
    ReleaseActiveHyperlinks();
    m_nodes.clear();
    ++m_layout;
    ScrollMessages(m_current);
}

void CSimpleMessageScrollFrame::OnFrameSizeChanged(const CRect& rect) {
    CSimpleFrame::OnFrameSizeChanged(rect);
    float s = GetLayoutScale();
    CRect text(rect.miny + m_insets[0] * s, rect.minx + m_insets[1] * s, rect.maxy - m_insets[2] * s,
               rect.maxx - m_insets[3] * s);
    // Only a change in size rebuilds the rows; when the frame merely moves, their anchors carry
    // them along. The tolerance keeps rounding noise from causing a rebuild.
    bool changed = std::fabs((text.maxx - text.minx) - (m_textRect.maxx - m_textRect.minx)) >= kEpsilon ||
                   std::fabs((text.maxy - text.miny) - (m_textRect.maxy - m_textRect.miny)) >= kEpsilon;
    m_textRect = text;
    if (changed) {
        ReleaseActiveHyperlinks();
        m_nodes.clear();
        ++m_layout;
        ScrollMessages(m_current);
    }
}

void CSimpleMessageScrollFrame::OnLayerUpdate(float elapsedSec) {
    CSimpleFrame::OnLayerUpdate(elapsedSec);
    // Nothing fades while the user is scrolled back. At the bottom, only displayed messages age.
    if (!m_atBottom) {
        return;
    }
    bool hidden = false;
    for (int32_t i = 0; i < m_numDisplayed; ++i) {
        CSimpleMessageScrollFrameDisplayNode& node = *m_nodes[size_t(i)];
        if (node.line == nullptr || !node.line->visible) {
            continue;
        }
        CSimpleMessageScrollFrameLine& line = *node.line;
        if (line.displayTime != 0.0f) {
            line.displayTime -= elapsedSec;
            if (line.displayTime < 0.0f) {
                if (line.fadeTime != 0.0f) {
                    line.displayTime = 0.0f;
                } else {
                    // A faded message keeps its row and its place in m_numDisplayed, so the rows
                    // above it do not drop down.
                    line.visible = 0;
                    node.string->Hide();
                    hidden = true;
                }
            }
        } else if (line.fadeTime != 0.0f) {
            if (line.fadeTime - elapsedSec < 0.0f) {
                line.visible = 0;
                node.string->Hide();
                hidden = true;
            } else {
                line.fadeTime -= elapsedSec;
                // With 1 second left of a 3 second fade, the alpha is 255 * 1 / 3 = 85.
                auto alpha = uint32_t(255.0f * line.fadeTime / m_fadeDuration);
                // As in Refresh, row and message move to the new stamp together, so a fade step
                // does not make the next layout treat a matching row as outdated.
                const bool paired = node.attributesStamp == line.attributesStamp;
                WithAlpha(line.attributes.m_color, alpha);
                line.attributes.m_changed |= 0x4;
                line.attributesStamp = ++m_stamps;
                WithAlpha(node.attributes.m_color, alpha);
                node.attributes.m_changed |= 0x4;
                node.attributesStamp = paired ? line.attributesStamp : 0;
                node.string->SetVertexColor(line.attributes.m_color);
            }
        }
    }
    // Rows that have just been hidden must lose their buttons, or their links would still react to
    // the mouse.
    if (hidden) {
        RefreshHyperlinks();
    }
}

// Rebuilds the buttons from the top displayed row down. It relies on m_numDisplayed being final
// and on rows with links being laid out already, so ScrollMessages calls it last.
void CSimpleMessageScrollFrame::RefreshHyperlinks() {
    ReleaseActiveHyperlinks();
    for (int32_t i = m_numDisplayed - 1; i >= 0; --i) {
        CSimpleMessageScrollFrameDisplayNode& node = *m_nodes[size_t(i)];
        // A text without a link code has no hyperlinks to ask for.
        if (node.line != nullptr && node.line->visible && node.line->hasLink) {
            AddHyperlinks(node.string);
        }
    }
}
