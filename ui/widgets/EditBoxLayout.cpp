// The edit box's display: the font string's place inside the insets, the
// window of the text it shows (or the wrapped lines of a multi-line box),
// the highlight and cursor textures, the blink, and a point mapped to a
// text position. All of it is recomputed from dirty bits at most once per
// update.

#include <algorithm>
#include <cmath>

#include "textures/Font.h"
#include "ui/CSimpleFontString.h"
#include "ui/CSimpleTexture.h"
#include "ui/FrameScript.h"
#include "ui/widgets/CSimpleEditBox.h"

void CSimpleEditBox::SetMultiLine(int on) {
    if (on && (m_flags & EDITBOX_PASSWORD)) {
        on = 0;  // a password box stays single-line
    }
    if (on) {
        m_flags |= EDITBOX_MULTILINE;
    } else {
        m_flags &= ~EDITBOX_MULTILINE;
    }
    m_lines.assign(2, 0u);
    uint32_t flags = m_string->GetStringFlags() & ~FONTSTRING_JUSTIFYV_MASK;
    if (on) {
        flags = (flags | 8u) & ~0x4000u;
    } else {
        flags |= 16u | 0x4000u;
    }
    m_string->SetStringFlags(flags);
    UpdateSizes(m_rect);
}

void CSimpleEditBox::SetEditTextInsets(float left, float right, float top, float bottom) {
    m_insets[0] = bottom;
    m_insets[1] = left;
    m_insets[2] = top;
    m_insets[3] = right;
    UpdateSizes(m_rect);
}

void CSimpleEditBox::UpdateSizes(const CRect& rect) {
    if (!(m_layoutFlags & LAYOUT_RECT_VALID)) {
        return;
    }
    float scale = GetLayoutScale() > 0.0f ? GetLayoutScale() : 1.0f;
    float left = m_insets[1];
    float right = m_insets[3];
    float top = m_insets[2];
    float bottom = m_insets[0];
    m_string->ClearAllPoints(0);
    m_string->SetWidth((rect.maxx - rect.minx) / scale - (left + right));
    m_string->SetHeight((m_flags & EDITBOX_MULTILINE) ? 0.0f : (rect.maxy - rect.miny) / scale - (top + bottom));
    m_string->SetPoint(FRAMEPOINT_TOPLEFT, this, FRAMEPOINT_TOPLEFT, left, -top, 1);
    float h = m_string->GetTextHeight();
    m_highlight[0]->SetHeight(h);
    m_highlight[2]->SetHeight(h);
    m_highlight[1]->ClearAllPoints(0);
    m_highlight[1]->SetPoint(FRAMEPOINT_TOPRIGHT, m_highlight[0], FRAMEPOINT_BOTTOMRIGHT, 0.0f, 0.0f, 0);
    m_highlight[1]->SetPoint(FRAMEPOINT_BOTTOMLEFT, m_highlight[2], FRAMEPOINT_TOPLEFT, 0.0f, 0.0f, 1);
    if (m_composition != nullptr) {
        m_composition->SetHeight(h);
    }
    m_cursor->ClearAllPoints(0);
    m_cursor->SetWidth(0.003f);
    m_cursor->SetHeight(h);
    m_dirty |= EDITBOX_DIRTY_TEXT | EDITBOX_DIRTY_HIGHLIGHT | EDITBOX_DIRTY_CURSOR;
}

void CSimpleEditBox::OnFrameSizeChanged(const CRect& rect) {
    CRect old = m_rect;
    CSimpleFrame::OnFrameSizeChanged(rect);
    if (old.minx != rect.minx || old.maxx != rect.maxx || old.miny != rect.miny || old.maxy != rect.maxy) {
        UpdateSizes(rect);
    }
}

void CSimpleEditBox::SetTextColor(const NVeltrax::CImVector& color) {
    m_string->SetVertexColor(color);
    EditBoxSolidColor(m_cursor, color);
}

// The text shown: one asterisk per byte in password mode.
const std::string& CSimpleEditBox::Shown() {
    if (m_flags & EDITBOX_PASSWORD) {
        m_mask.assign(m_text.size(), '*');
        return m_mask;
    }
    return m_text;
}

/// The string width the layout gave the font string (0 before it has one).
static float StringWidth(CSimpleFontString* string) {
    CRect r;
    if (string->GetRect(&r)) {
        return r.maxx - r.minx;
    }
    return 0.0f;
}

void CSimpleEditBox::SetWindow(int32_t position) {
    const std::string& shown = Shown();
    m_visiblePos = position < 0 ? 0 : position;
    float width = StringWidth(m_string);
    const uint32_t rest = uint32_t(shown.size()) - uint32_t(m_visiblePos);
    uint32_t fit = m_string->GetNumCharsWithinWidth(shown.c_str() + m_visiblePos, rest, width);
    if (m_flags & EDITBOX_PASSWORD) {
        m_visibleLen = int32_t(std::min(fit, rest));
    } else {
        m_visibleLen = GetNumToLen(m_visiblePos, int32_t(fit), false);
    }
    m_lines.assign(2, 0u);
    m_lines[0] = uint32_t(m_visiblePos);
    m_lines[1] = uint32_t(m_visiblePos + m_visibleLen);
}

/// The bytes of the whole characters just before `end` that fit in `width`.
int32_t CSimpleEditBox::BytesFittingBefore(int32_t end, float width) {
    int32_t p = end;
    while (p > 0) {
        int32_t q = p - GetNumToLen(p, -1, false);
        if (q >= p || m_string->GetTextWidth(m_text.c_str() + q, uint32_t(end - q)) > width) {
            break;
        }
        p = q;
    }
    return end - p;
}

void CSimpleEditBox::UpdateVisibleText() {
    const std::string& shown = Shown();
    const int32_t length = int32_t(shown.size());
    float width = StringWidth(m_string);
    if (m_flags & EDITBOX_MULTILINE) {
        m_visiblePos = 0;
        std::vector<uint32_t> starts(m_lines.size() > 8 ? m_lines.size() : 8);
        uint32_t n = m_string->WrapText(shown.c_str(), width, starts.data(), uint32_t(starts.size()));
        if (n + 1 > starts.size()) {
            starts.resize(n + 1);
            n = m_string->WrapText(shown.c_str(), width, starts.data(), uint32_t(starts.size()));
        }
        if (n == 0) {
            m_lines.assign(2, 0u);
            m_lines[1] = uint32_t(length);
        } else {
            m_lines.assign(starts.begin(), starts.begin() + n);
            m_lines.push_back(uint32_t(length));
        }
        m_visibleLen = length;
    } else {
        if (m_visiblePos > length) {
            m_visiblePos = 0;
        }
        SetWindow(m_visiblePos);
        if (!(m_flags & EDITBOX_PASSWORD)) {
            const int32_t c = m_cursorPos;
            if (m_imeInputMode && m_composition != nullptr && m_compositionEnd > m_visiblePos + m_visibleLen) {
                SetWindow(m_compositionEnd - BytesFittingBefore(m_compositionEnd, width));
            }
            if (c < m_visiblePos || c > m_visiblePos + m_visibleLen) {
                SetWindow(c - BytesFittingBefore(c, c < m_visiblePos ? 0.25f * width : 0.75f * width));
            }
            if (c < m_visiblePos || c > m_visiblePos + m_visibleLen) {
                SetWindow(c);  // a character wider than the box: start at the cursor
            }
        }
    }
    m_string->SetText(shown.substr(size_t(m_visiblePos), size_t(m_visibleLen)).c_str());
    if (m_flags & EDITBOX_MULTILINE) {
        SetHeight(m_string->GetStringHeight() + m_insets[2] + m_insets[0]);
    }
}

/// Places a texture at a text position of the shown lines.
void CSimpleEditBox::PlaceAt(CSimpleTexture* texture, int32_t position, float* x, float* y, uint32_t* line) {
    const std::string& shown = Shown();
    uint32_t i = LineOf(position);
    int32_t start = int32_t(m_lines[i]);
    *x = position <= start ? 0.0f : m_string->GetTextWidth(shown.c_str() + start, uint32_t(position - start));
    *y = -float(i) * (m_string->GetTextHeight() + m_string->m_spacing);
    *line = i;
    texture->ClearAllPoints(0);
    if (m_flags & EDITBOX_MULTILINE) {
        texture->SetPoint(FRAMEPOINT_TOPLEFT, m_string, FRAMEPOINT_TOPLEFT, *x, *y, 1);
    } else {
        texture->SetPoint(FRAMEPOINT_LEFT, m_string, FRAMEPOINT_LEFT, *x, *y, 1);
    }
}

void CSimpleEditBox::UpdateHighlightArea(CSimpleTexture* texture, int32_t a, int32_t b) {
    const std::string& shown = Shown();
    uint32_t i = LineOf(a);
    int32_t lineStart = int32_t(m_lines[i]);
    int32_t lineEnd = int32_t(m_lines[i + 1]);
    a = std::max(a, lineStart);
    b = std::min(b, lineEnd);
    float x = 0.0f;
    float y = 0.0f;
    uint32_t line = 0;
    PlaceAt(texture, a, &x, &y, &line);
    float width = 0.0f;
    if (b > a) {
        width =
            b == lineEnd ? m_string->GetStringWidth() - x : m_string->GetTextWidth(shown.c_str() + a, uint32_t(b - a));
    }
    if (b > a && width >= 1.0f / 4194304.0f) {
        texture->SetWidth(width);
        texture->Show();
    } else {
        texture->Hide();
    }
}

void CSimpleEditBox::UpdateVisibleHighlight() {
    if (m_composition != nullptr) {
        if (m_imeInputMode && m_compositionEnd > m_compositionStart) {
            UpdateHighlightArea(m_composition, m_compositionStart, m_compositionEnd);
        } else {
            m_composition->Hide();
        }
    }
    int32_t a = std::min(m_highlightStart, m_highlightEnd);
    int32_t b = std::max(m_highlightStart, m_highlightEnd);
    uint32_t i = LineOf(a);
    uint32_t j = LineOf(b);
    if (i == j) {
        UpdateHighlightArea(m_highlight[0], a, b);
        m_highlight[1]->Hide();
        m_highlight[2]->Hide();
        return;
    }
    UpdateHighlightArea(m_highlight[0], a, int32_t(m_lines[i + 1]));
    if (j - i > 1) {
        m_highlight[1]->Show();
    } else {
        m_highlight[1]->Hide();
    }
    UpdateHighlightArea(m_highlight[2], int32_t(m_lines[j]), b);
}

void CSimpleEditBox::UpdateVisibleCursor() {
    if (m_cursorPos < m_visiblePos || m_cursorPos > m_visiblePos + m_visibleLen) {
        m_cursor->Hide();
        return;
    }
    float x = 0.0f;
    float y = 0.0f;
    uint32_t line = 0;
    PlaceAt(m_cursor, m_cursorPos, &x, &y, &line);
    m_blinkTime = 0.0f;
    if (s_currentFocus == this) {
        m_cursor->Show();
    } else {
        m_cursor->Hide();
    }
}

void CSimpleEditBox::UpdateDirtyBits() {
    if (!(StringWidth(m_string) > 1.0f / 4194304.0f)) {
        return;  // no place yet (or insets wider than the box)
    }
    uint32_t before = m_dirty;
    if ((m_dirty & EDITBOX_DIRTY_CURSOR) && (m_cursorPos < m_visiblePos || m_cursorPos > m_visiblePos + m_visibleLen)) {
        m_dirty |= EDITBOX_DIRTY_TEXT;
    }
    if (m_imeInputMode && m_composition != nullptr && m_compositionEnd > m_visiblePos + m_visibleLen) {
        m_dirty |= EDITBOX_DIRTY_TEXT;
    }
    if (m_dirty & EDITBOX_DIRTY_TEXT) {
        UpdateVisibleText();
        m_dirty &= ~EDITBOX_DIRTY_TEXT;
    }
    if (m_dirty & EDITBOX_DIRTY_HIGHLIGHT) {
        UpdateVisibleHighlight();
        m_dirty &= ~EDITBOX_DIRTY_HIGHLIGHT;
    }
    if (m_dirty & EDITBOX_DIRTY_CURSOR) {
        UpdateVisibleCursor();
        m_dirty &= ~EDITBOX_DIRTY_CURSOR;
    }
    if (before & EDITBOX_DIRTY_TEXT) {
        RunEditHandler(EDITBOX_ONTEXTCHANGED);
    }
}

void CSimpleEditBox::OnLayerUpdate(float elapsedSec) {
    CSimpleFrame::OnLayerUpdate(elapsedSec);
    UpdateDirtyBits();
    if (m_blinkSpeed != 0.0f && m_cursorPos >= m_visiblePos && m_cursorPos <= m_visiblePos + m_visibleLen) {
        m_blinkTime += elapsedSec;
        if (s_currentFocus == this && m_blinkTime > m_blinkSpeed) {
            if (m_cursor->IsShown()) {
                m_cursor->Hide();
            } else {
                m_cursor->Show();
            }
            m_blinkTime = 0.0f;
        }
    }
}

int CSimpleEditBox::ConvertCoordinateToIndex(float x, float y, int32_t* index) {
    CRect r;
    if (!m_string->GetRect(&r)) {
        return 0;
    }
    const std::string& shown = Shown();
    uint32_t line = 0;
    uint32_t last = m_lines.size() > 1 ? uint32_t(m_lines.size() - 2) : 0u;
    if (m_flags & EDITBOX_MULTILINE) {
        float d = r.maxy - y;
        float h = (m_string->GetTextHeight() + m_string->m_spacing) * GetLayoutScale();
        while (h > 0.0f && d > h && line < last) {
            d -= h;
            ++line;
        }
    }
    int32_t start = int32_t(m_lines[line]);
    int32_t next = int32_t(m_lines[line + 1]);
    if (x < r.minx) {
        *index = 0;
        return 1;
    }
    float scale = m_string->GetLayoutScale() > 0.0f ? m_string->GetLayoutScale() : 1.0f;
    uint32_t count = m_string->GetNumCharsWithinWidth(shown.c_str() + start, uint32_t(std::max(next - start, 0)),
                                                      (x - r.minx) / scale);
    int32_t bytes = int32_t(count);
    if (!(m_flags & EDITBOX_PASSWORD)) {
        bytes = GetNumToLen(start, int32_t(count), false);
    }
    int32_t p = std::min(start + bytes, GetTextLength());
    // A password position may fall inside a character: its start.
    while (p > 0 && p < GetTextLength() && Info(p) == 0) {
        --p;
    }
    *index = p;
    return 1;
}
