// The tooltip frame: its lines and their discovery, the layout, the owner
// and anchors, showing, hiding and fading.

#include "gameui/tooltips/Tooltip.h"

#include <cmath>
#include <cstdio>

#include <lua.hpp>

#include "base/Bytes.h"
#include "base/Error.h"
#include "base/String.h"
#include "dbcache/DBCache.h"
#include "gameui/GameUIInternal.h"
#include "gameui/tooltips/TooltipInternal.h"
#include "ui/CSimpleFontString.h"

using namespace NVeltrax;

// Fills, lays out, shows and fades the tooltip frame, with helpers for colours, texts and item
// links. PostLoadXML finds the font strings that serve as lines and so fixes how many there can
// be. From then on a tooltip goes through SetOwner, which anchors it and empties the lines, then
// AddLine, then ShowThis, which sizes it with CalculateSize. OnLayerUpdate moves it with the
// cursor and runs the fade, and HideThis drops the owner again. A fill serial, renewed with each
// new owner or clearing, separates the present contents from earlier ones.
const CImVector TOOLTIP_COLOR_DEFAULT(0xFFFFD200u);
const CImVector TOOLTIP_COLOR_WHITE(0xFFFFFFFFu);
const CImVector TOOLTIP_COLOR_RED(0xFFFF2020u);
const CImVector TOOLTIP_COLOR_GREY(0xFF808080u);
const CImVector TOOLTIP_COLOR_GREEN(0xFF00FF00u);
const CImVector TOOLTIP_COLOR_PURE_RED(0xFFFF0000u);
const CImVector TOOLTIP_COLOR_OBJECT_BACKDROP(0xFF002E5Au);
const CImVector DIFFICULTY_COLOR_TRIVIAL(0xFF808080u);
const CImVector DIFFICULTY_COLOR_EASY(0xFF40C040u);
const CImVector DIFFICULTY_COLOR_MEDIUM(0xFFFFFF00u);
const CImVector DIFFICULTY_COLOR_OPTIMAL(0xFFFF8040u);
const CImVector DIFFICULTY_COLOR_IMPOSSIBLE(0xFFFF2020u);
const CImVector ITEM_QUALITY_COLOR[NUM_ITEM_QUALITIES] = {
    CImVector(0xFF9D9D9Du), CImVector(0xFFFFFFFFu), CImVector(0xFF1EFF00u), CImVector(0xFF0070DDu),
    CImVector(0xFFA335EEu), CImVector(0xFFFF0000u), CImVector(0xFFF1E38Au),
};

namespace {

constexpr float kLineSpacing = 0.002f;
constexpr float kRightGap = 0.03f;
constexpr float kBorder = 0.016f;
constexpr float kMaxWrapWidth = 0.18f;
constexpr uint32_t kMaxWrapRows = 20;
constexpr float kFadeSeconds = 2.0f;

bool Empty(const char* text) { return text == nullptr || text[0] == '\0'; }

CSimpleFrame* UIParent() { return gameui::State().m_UISimpleParent; }

}  // namespace

namespace tooltip {

float ReferencePixelsToDDC(float pixels) {
    // Pixels are counted on a screen 1024 wide: with an aspect compensation of 1, 512 pixels are
    // half the screen's width before the conversion.
    return NDCToDDCWidth(pixels / (1024.0f * CoordinateGetAspectCompensation()));
}

// Never returns null. A missing text comes back as "", which AddLine treats as no text.
const char* Text(const char* key, int ordinal) {
    if (key == nullptr || !FrameScript_HasContext()) {
        return "";
    }
    const char* text = FrameScript_GetText(key, ordinal, FRAMESCRIPT_GENDER_NONE);
    return text != nullptr ? text : "";
}

// On false neither the index nor the colour has changed. On true the index has moved past three
// arguments, or four when an alpha was given.
bool ReadColor(lua_State* L, int* index, CImVector* color) {
    int k = *index;
    if (!lua_isnumber(L, k)) {
        return false;
    }
    auto channel = [](double c) -> uint32_t {
        // negative and NaN channels count as 0
        if (!(c > 0.0)) {
            return 0u;
        }
        // The saturation keeps the conversion of huge values defined, and the mask holds each
        // channel inside its own byte so that it cannot spill into its neighbour.
        return uint32_t(QSaturate<int64_t>(255.0 * c + 0.5)) & 0xFFu;
    };
    const uint32_t r = channel(lua_tonumber(L, k));
    const uint32_t g = channel(lua_isnumber(L, k + 1) ? lua_tonumber(L, k + 1) : 0.0);
    const uint32_t b = channel(lua_isnumber(L, k + 2) ? lua_tonumber(L, k + 2) : 0.0);
    // Green and blue take up their places even when absent, so the alpha is always looked for at
    // the fourth position.
    k += 3;
    uint32_t a = 0xFFu;
    if (lua_isnumber(L, k)) {
        a = channel(lua_tonumber(L, k));
        ++k;
    }
    // For example 1, 0.5, 0 without alpha packs to 0xFFFF8000: alpha 255, red 255, green 128, blue
    // 0.
    color->value = (a << 24) | (r << 16) | (g << 8) | b;
    *index = k;
    return true;
}

}  // namespace tooltip

namespace {

// Reads a decimal number at the cursor (none reads as 0), clamped to 32
// bits, and moves past it.
int32_t LinkNumber(const char** cursor) {
    const char* p = *cursor;
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    int64_t value = 0;
    while (*p >= '0' && *p <= '9') {
        // Digits stop counting once the value has passed 32 bits, so a number of any length cannot
        // overflow the 64-bit sum; the remaining digits are still stepped over.
        if (value <= int64_t(INT32_MAX) + 1) {
            value = value * 10 + (*p - '0');
        }
        ++p;
    }
    *cursor = p;
    // Negating in 64 bits is always possible here. A text such as "-99999999999" is then clamped
    // to INT32_MIN.
    value = negative ? -value : value;
    return int32_t(value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : value);
}

// The number after the next ':' (0 when there is none).
int32_t NextLinkNumber(const char** cursor) {
    const char* colon = QStrChr(*cursor, ':');
    // Without a colon the cursor moves to the end of the text, so every later call returns 0 as
    // well.
    if (colon == nullptr) {
        *cursor += QStrLen(*cursor);
        return 0;
    }
    *cursor = colon + 1;
    return LinkNumber(cursor);
}

}  // namespace

bool TooltipParseItemLink(const char* link, TOOLTIPITEMLINK* out) {
    *out = TOOLTIPITEMLINK();
    // The prefix is compared without regard to case. The output has already been reset, so a
    // refused link leaves default values in it, not old ones.
    if (link == nullptr || QStrCmpI(link, "item:", 5) != 0) {
        return false;
    }
    const char* cursor = link + 5;
    // Trailing fields may be absent: "item:7:0:-3" gives id 7, enchantment 0, random properties -3
    // and seed 0. Success only means that the prefix matched; "item:" alone yields id 0.
    out->id = LinkNumber(&cursor);
    out->enchantment = NextLinkNumber(&cursor);
    out->randomProperties = NextLinkNumber(&cursor);
    out->seed = NextLinkNumber(&cursor);
    return true;
}

/// The colour of a skill value against the value a task requires.
CImVector GetDifficultyColor(int32_t skill, int32_t required) {
    // Widened to 64 bits so that adding to a large requirement cannot overflow. The tests run from
    // the highest margin down: for a requirement of 100, skill 200 is trivial, 150 easy, 125
    // medium, 100 optimal and 99 impossible.
    const int64_t s = skill;
    const int64_t r = required;
    if (s >= r + 100) {
        return DIFFICULTY_COLOR_TRIVIAL;
    }
    if (s >= r + 50) {
        return DIFFICULTY_COLOR_EASY;
    }
    if (s >= r + 25) {
        return DIFFICULTY_COLOR_MEDIUM;
    }
    if (s >= r) {
        return DIFFICULTY_COLOR_OPTIMAL;
    }
    return DIFFICULTY_COLOR_IMPOSSIBLE;
}

// ---------------------------------------------------------------------------
// The frame
// ---------------------------------------------------------------------------

/// The factory of the frame kind "GameTooltip".
CSimpleFrame* CGTooltip::Create(CSimpleFrame* parent) { return new CGTooltip(parent); }

CGTooltip::CGTooltip(CSimpleFrame* parent) : CSimpleFrame(parent) { ResetItemInstance(); }

CGTooltip::~CGTooltip() {
    // Dropping the owner also cancels a pending item query, so its callback is not left waiting
    // for a destroyed tooltip.
    SetOwner(nullptr, ANCHOR_LEFT, 0.0f);
    m_leftStrings.Clear();
    m_rightStrings.Clear();
    m_lineWrap.Clear();
}

/// The tooltip's own methods first, then every frame method.
int CGTooltip::LookupScriptMethod(lua_State* L, const char* name) {
    if (FrameScript_Object::LookupScriptMethod(L, name, s_scriptMethods)) {
        return 1;
    }
    return CSimpleFrame::LookupScriptMethod(L, name);
}

/// After the frame's own load (and its OnLoad), finds the line slots and the
/// health bar by the names of the tooltip's children.
void CGTooltip::PostLoadXML(const XMLNode* node, CStatus* status) {
    CSimpleFrame::PostLoadXML(node, status);
    const char* name = GetName();
    uint32_t count = 0;
    if (!Empty(name)) {
        char left[64];
        char right[64];
        for (uint32_t n = 1;; ++n) {
            QStrPrintf(left, sizeof left, "%sTextLeft%u", name, n);
            QStrPrintf(right, sizeof right, "%sTextRight%u", name, n);
            // A line needs both its strings. The count ends at the first gap: with three left
            // strings and two right ones, there are two lines.
            if (SimpleFontStringRegistryGetEntry(left, 0) == nullptr ||
                SimpleFontStringRegistryGetEntry(right, 0) == nullptr) {
                break;
            }
            ++count;
        }
    }
    // The three arrays get exactly this many entries; AddLine and the layout index them by line
    // number without a further bounds check.
    m_maxLines = count;
    m_numLines = 0;
    if (count == 0) {
        m_leftStrings.Clear();
        m_rightStrings.Clear();
        m_lineWrap.Clear();
    } else {
        m_leftStrings.SetCount(count);
        m_rightStrings.SetCount(count);
        m_lineWrap.SetCount(count);
        char left[64];
        char right[64];
        for (uint32_t i = 0; i < count; ++i) {
            QStrPrintf(left, sizeof left, "%sTextLeft%u", name, i + 1);
            QStrPrintf(right, sizeof right, "%sTextRight%u", name, i + 1);
            // An entry of another kind becomes null here but still counts as a line, which is why
            // each use of a string tests it first.
            m_leftStrings[i] = dynamic_cast<CSimpleFontString*>(SimpleFontStringRegistryGetEntry(left, 0));
            m_rightStrings[i] = dynamic_cast<CSimpleFontString*>(SimpleFontStringRegistryGetEntry(right, 0));
            m_lineWrap[i] = 0;
        }
    }
    // Cleared first, so that a tooltip without a name has no health bar instead of keeping an
    // older pointer.
    m_statusBar = nullptr;
    if (!Empty(name)) {
        char bar[96];
        QStrPrintf(bar, sizeof bar, "%sStatusBar", name);
        m_statusBar = dynamic_cast<CSimpleStatusBar*>(SimpleFrameRegistryGetEntry(bar, 0));
    }
}

// Gives null for a line past the slots, and also for a slot whose string was not found.
CSimpleFontString* CGTooltip::LeftString(uint32_t line) const {
    return line < m_leftStrings.Count() ? m_leftStrings[line] : nullptr;
}

CSimpleFontString* CGTooltip::RightString(uint32_t line) const {
    return line < m_rightStrings.Count() ? m_rightStrings[line] : nullptr;
}

int CGTooltip::LineWraps(uint32_t line) const { return line < m_lineWrap.Count() ? m_lineWrap[line] : 0; }

// ---------------------------------------------------------------------------
// Lines
// ---------------------------------------------------------------------------

void CGTooltip::AddLine(const char* left, const char* right, const CImVector& leftColor, const CImVector& rightColor,
                        int wrap) {
    // With all slots full, further lines are dropped silently. A deliberate blank line must pass
    // at least a space, since two empty texts add nothing.
    if (m_numLines >= m_maxLines || (Empty(left) && Empty(right))) {
        return;
    }
    const uint32_t i = m_numLines;
    if (!Empty(left) && m_leftStrings[i] != nullptr) {
        m_leftStrings[i]->SetVertexColor(leftColor);
        m_leftStrings[i]->SetText(left);
        m_leftStrings[i]->Show();
    }
    if (!Empty(right) && m_rightStrings[i] != nullptr) {
        m_rightStrings[i]->SetVertexColor(rightColor);
        m_rightStrings[i]->SetText(right);
        m_rightStrings[i]->Show();
    }
    // A line with a right text never wraps, because both texts must share one row.
    m_lineWrap[i] = Empty(right) ? wrap : 0;
    m_numLines = i + 1;
}

void CGTooltip::AddLine(const char* left, const char* right, int wrap) {
    AddLine(left, right, TOOLTIP_COLOR_DEFAULT, TOOLTIP_COLOR_DEFAULT, wrap);
}

void CGTooltip::ClearLines() {
    for (uint32_t i = 0; i < m_numLines && i < m_maxLines; ++i) {
        if (m_leftStrings[i] != nullptr) {
            // Takes back the width that CalculateSize forced on a wrapped line; otherwise the next
            // text in this slot would be measured with it.
            m_leftStrings[i]->SetWidth(0.0f);
            m_leftStrings[i]->Hide();
        }
        if (m_rightStrings[i] != nullptr) {
            m_rightStrings[i]->Hide();
        }
        m_lineWrap[i] = 0;
    }
    m_numLines = 0;
    m_moneyWidth = 0.0f;
    NewFillSerial();
    if (FrameScript_HasContext()) {
        // Signalled last, so that handlers find an empty tooltip and may start filling it.
        FrameScript_SignalEvent(EVENT_CLEAR_TOOLTIP);
    }
}

// ---------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------

/// Lays the lines out: the widest line (or the script's minimum width), the
/// wrapped lines at most 0.18 wide, the right texts flush with the common
/// right edge, the heights stacked; then keeps the top on the screen.
void CGTooltip::CalculateSize() {
    const uint32_t lines = m_numLines < m_maxLines ? m_numLines : m_maxLines;
    // The money width is held in reference pixels and converted here; it is the least width the
    // contents get.
    float width = tooltip::ReferencePixelsToDDC(m_moneyWidth);
    for (uint32_t i = 0; i < lines; ++i) {
        // Wrapped lines wait for the second pass, since the width of the unwrapped ones decides
        // whether they need to widen the tooltip.
        if (m_lineWrap[i] != 0) {
            continue;
        }
        CSimpleFontString* left = m_leftStrings[i];
        CSimpleFontString* right = m_rightStrings[i];
        const bool leftShown = left != nullptr && left->IsShown();
        const bool rightShown = right != nullptr && right->IsShown();
        float w = 0.0f;
        if (leftShown) {
            w += left->GetWidth();
        }
        if (rightShown) {
            w += right->GetWidth();
        }
        if (leftShown && rightShown) {
            // The gap counts only between two visible texts: 0.10 on the left and 0.05 on the
            // right need 0.18.
            w += kRightGap;
        }
        width = std::fmax(width, w);
    }
    for (uint32_t i = 0; i < lines; ++i) {
        CSimpleFontString* left = m_leftStrings[i];
        if (m_lineWrap[i] == 0 || left == nullptr) {
            continue;
        }
        float s = std::fmin(left->GetStringWidth(), kMaxWrapWidth);
        // A wrapped line that fits the present width just takes it. A longer one is broken at s
        // and its real rows are measured, so the tooltip grows only to the widest row: from 0.10,
        // a text 0.40 long is broken at 0.18, and if its widest row is 0.17 the width becomes
        // 0.17.
        if (s > width) {
            const char* text = left->GetText();
            uint32_t starts[kMaxWrapRows] = {};
            uint32_t rows = left->WrapText(text, s, starts, kMaxWrapRows);
            if (rows > kMaxWrapRows) {
                rows = kMaxWrapRows;
            }
            const uint32_t length = QStrLen(text);
            float widest = 0.0f;
            for (uint32_t r = 0; r < rows; ++r) {
                // Each row runs to the start of the next one, the last to the end of the text:
                // starts 0 and 12 in 20 characters give lengths 12 and 8. The clamping keeps end
                // from falling below begin, whose unsigned difference would be huge.
                const uint32_t begin = starts[r] < length ? starts[r] : length;
                uint32_t end = r + 1 < rows ? starts[r + 1] : length;
                if (end > length || end < begin) {
                    end = length;
                }
                widest = std::fmax(widest, left->GetTextWidth(text + begin, end - begin));
            }
            if (rows > 0) {
                s = widest;
            }
        }
        width = std::fmax(width, s);
        left->SetWidth(width);
    }
    // Runs only once the width is final. Each right text is tied to the left edge of its left
    // string plus that width, so a later change would break the common right edge.
    for (uint32_t i = 0; i < lines; ++i) {
        CSimpleFontString* left = m_leftStrings[i];
        CSimpleFontString* right = m_rightStrings[i];
        if (right != nullptr && right->IsShown() && left != nullptr) {
            right->SetPoint(FRAMEPOINT_RIGHT, left, FRAMEPOINT_LEFT, width, 0.0f, 1);
        }
    }
    float height = 0.0f;
    for (uint32_t i = 0; i < lines; ++i) {
        CSimpleFontString* left = m_leftStrings[i];
        if (left == nullptr || !left->IsShown()) {
            continue;
        }
        // Spacing goes between lines and not before the first: three lines of 0.012 make 0.040.
        // Heights are read after the widths are set, because the rows of a wrapped text depend on
        // its width.
        if (height != 0.0f) {
            height += kLineSpacing;
        }
        height += left->GetHeight();
    }
    SetWidth(width + kBorder + m_padding);
    SetHeight(height + kBorder);
    // A tooltip on the cursor is left out, as OnLayerUpdate places it anew on each update.
    if (m_anchorPoint != ANCHOR_CURSOR) {
        const float top = Top();
        if (top != kLayoutUnresolved && top > NDCToDDCHeight(1.0f)) {
            // The left edge must be read before the points are cleared, since it follows from
            // them. The tooltip then hangs from the top of the screen at the same horizontal
            // place.
            const float left = Left();
            ClearAllPoints(0);
            SetPoint(FRAMEPOINT_TOPLEFT, UIParent(), FRAMEPOINT_TOPLEFT, left, 0.0f, 0);
        }
    }
    Resize(1);
}

// ---------------------------------------------------------------------------
// Owner, showing, hiding, fading
// ---------------------------------------------------------------------------

void CGTooltip::SetOwner(CLayoutFrame* owner, TOOLTIP_ANCHORPOINT anchor, float offset) {
    // Withdraws the request for the previous item, so that a late answer does not reach a tooltip
    // that has since been given away or hidden.
    if (m_itemID != 0) {
        g_itemDBCache.CancelCallback(m_itemID, TooltipItemStatsCallback, CallbackParam());
    }
    SetUnit(0);
    NewFillSerial();
    if (owner != nullptr) {
        if (int32_t(anchor) < 0 || anchor >= NUM_TOOLTIP_ANCHORPOINTS) {
            QErrDisplayError(QERR_ASSERTION, __FILE__, __LINE__, "Unknown tooltip anchor point", true, 1);
            anchor = ANCHOR_LEFT;
        }
        // Stored only with a real owner; after hiding, the last anchor remains until the next
        // owner is set.
        m_anchorPoint = anchor;
        // ANCHOR_PRESERVE keeps the points the frame already has and sets none in the switch
        // below.
        if (anchor != ANCHOR_PRESERVE) {
            ClearAllPoints(0);
        }
        switch (anchor) {
            // The tooltip's corner meets the opposite corner of the owner, and the offset moves it
            // vertically only.
            case ANCHOR_LEFT: SetPoint(FRAMEPOINT_BOTTOMRIGHT, owner, FRAMEPOINT_TOPLEFT, 0.0f, offset, 1); break;
            case ANCHOR_RIGHT: SetPoint(FRAMEPOINT_BOTTOMLEFT, owner, FRAMEPOINT_TOPRIGHT, 0.0f, offset, 1); break;
            case ANCHOR_BOTTOMLEFT: SetPoint(FRAMEPOINT_TOPRIGHT, owner, FRAMEPOINT_BOTTOMLEFT, 0.0f, offset, 1); break;
            case ANCHOR_BOTTOMRIGHT:
                SetPoint(FRAMEPOINT_TOPLEFT, owner, FRAMEPOINT_BOTTOMRIGHT, 0.0f, offset, 1);
                break;
            // A mere starting place in the corner of the parent; OnLayerUpdate moves this same
            // point to the cursor. The offset is not used.
            case ANCHOR_CURSOR: SetPoint(FRAMEPOINT_BOTTOM, UIParent(), FRAMEPOINT_BOTTOMLEFT, 0.0f, 0.0f, 1); break;
            default: break;
        }
        // Lines are emptied only for a new owner. Hiding leaves them in place, but without an
        // owner ShowThis refuses to show them.
        ClearLines();
    }
    // A new owner may take the tooltip in the middle of a fade, so it becomes opaque again and the
    // fade stops.
    SetAlpha(255);
    m_fading = 0;
    m_owner = owner;
}

void CGTooltip::FadeOut() {
    // A tooltip on the cursor disappears at once; the others start the countdown that
    // OnLayerUpdate runs.
    if (m_anchorPoint == ANCHOR_CURSOR) {
        HideThis();
        m_fading = 0;
        return;
    }
    m_fading = 1;
    m_fadeTime = kFadeSeconds;
}

/// Follows the cursor when anchored to it; runs the fade-out.
void CGTooltip::OnLayerUpdate(float elapsedSec) {
    CSimpleFrame::OnLayerUpdate(elapsedSec);
    if (m_anchorPoint == ANCHOR_CURSOR && m_top != nullptr) {
        float x = 0.0f;
        float y = 0.0f;
        NDCToDDC(m_top->m_lastMouseEvent.x, m_top->m_lastMouseEvent.y, &x, &y);
        const float scale = GetLayoutScale();
        // The offsets passed to SetPoint are in the frame's own scale: at scale 2, a cursor at 0.4
        // needs 0.2. A scale of 0 would divide by zero, so the position is then left unscaled.
        if (scale > 0.0f) {
            x /= scale;
            y /= scale;
        }
        SetPoint(FRAMEPOINT_BOTTOM, UIParent(), FRAMEPOINT_BOTTOMLEFT, x, y, 1);
    }
    if (m_fading != 0) {
        m_fadeTime -= elapsedSec;
        if (m_fadeTime <= 0.0f) {
            // Opacity is restored before hiding, so the next showing does not begin transparent.
            // HideThis clears m_fading through SetOwner, which ends the countdown.
            SetAlpha(255);
            m_shown = 0;
            HideThis();
        } else {
            // The time left is capped at 1, so the first of the two seconds stays opaque and the
            // fade happens in the last: with 0.5 seconds left the alpha is about half.
            SetAlpha(uint8_t(QSaturate<int32_t>(255.0 * std::fmin(m_fadeTime, 1.0f))));
        }
    }
}

/// A tooltip without owner or lines never shows.
int CGTooltip::ShowThis() {
    if (m_owner == nullptr || m_numLines == 0) {
        m_shown = 0;
        HideThis();
        return 0;
    }
    SetAlpha(255);
    m_fading = 0;
    // The layout comes before the frame is shown, so it appears at its final size. Lines added
    // later are not measured until the next call.
    CalculateSize();
    return CSimpleFrame::ShowThis();
}

/// Every way of hiding drops the owner, the pending item query and the unit.
int CGTooltip::HideThis() {
    // With no owner the anchor and offset are ignored; only the dropping of the old state matters.
    SetOwner(nullptr, ANCHOR_LEFT, 0.0f);
    return CSimpleFrame::HideThis();
}

void CGTooltip::ShowTooltip() { Show(); }

void CGTooltip::HideTooltip() { Hide(); }

// ---------------------------------------------------------------------------
// The class
// ---------------------------------------------------------------------------

CGTooltip* CGTooltip::GetGameTooltip() { return dynamic_cast<CGTooltip*>(gameui::State().m_gameTooltip); }

CGTooltip* CGTooltip::FromCallbackParam(void* param) {
    // The parameter is looked up among the live objects before it is used as one, so a tooltip
    // destroyed while a query was pending gives null, as does an object of another kind. Callers
    // must test the result.
    return param != nullptr ? dynamic_cast<CGTooltip*>(FrameScript_Object::FindLive(param)) : nullptr;
}

/// Serials are unique over all tooltips, so a tooltip made later at the
/// address of a destroyed one never matches the old one's waits.
void CGTooltip::NewFillSerial() {
    static uint32_t s_serial = 0;
    // The counter is raised before it is assigned, so the first serial is 1.
    m_fillSerial = ++s_serial;
}
