// The edit box: its text model (elements of the text layout's escape codes,
// counted as characters), the editing primitives and limits, the visible
// window, highlight and cursor, keys, mouse, focus, history and
// input-method compositions.

#include "ui/widgets/CSimpleEditBox.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/Quarn.h"
#include "base/os/System.h"
#include "gx/Gx.h"
#include "textures/Font.h"
#include "ui/CSimpleFontString.h"
#include "ui/CSimpleTexture.h"
#include "ui/CSimpleTop.h"
#include "ui/TextBlock.h"
#include "ui/FrameScript.h"
#include "ui/XMLTree.h"
#include "ui/widgets/CSimpleButton.h"
#include "ui/widgets/CSimpleMessageFrame.h"

using NVeltrax::CImVector;

// Keeps an editable text as bytes in m_text, with a parallel array, m_info, that marks where
// escape codes and characters begin; cursor and highlight positions are byte offsets into that
// text. Input handlers ask Gate for the focus and then call a few primitives: Insert and
// DeleteSubstring change the text, Move and MoveLine the cursor. A finished text change must be
// followed by UpdateTextInfo, because GetNumToLen and GetLenToNum convert between characters and
// bytes by reading m_info. Changes are recorded as bits in m_dirty for UpdateDirtyBits. One static
// pointer holds the focused box, and it is cleared before LoseFocus runs a script.
FRAMESCRIPTMETHODTABLE CSimpleEditBox::s_scriptMethods;
// Shared by every edit box, so at most one holds the focus; null means none does.
CSimpleEditBox* CSimpleEditBox::s_currentFocus = nullptr;

namespace {

// Top bit of an m_info word. The low 16 bits hold the element's byte length and bits 16 to 23 its
// code, so the three parts do not overlap.
constexpr uint32_t kInLink = 0x80000000u;

uint32_t CodeOf(uint32_t word) { return (word >> 16) & 0xFFu; }

uint32_t AdvanceOf(uint32_t word) { return word & 0xFFFFu; }

// True for elements that count as a letter: a newline, an escaped pipe or an ordinary character.
// Colour and hyperlink codes count nothing, and neither do the zero words of continuation bytes,
// whose advance is 0.
bool IsCharacter(uint32_t word) {
    uint32_t code = CodeOf(word);
    return AdvanceOf(word) != 0 && (code == CODE_NEWLINE || code == CODE_PIPE || code == CODE_INVALIDCODE);
}

// The length of the UTF-8 sequence at `text` (1 for a byte that begins none).
uint32_t SequenceLength(const char* text, uint32_t remaining) {
    int bytes = 0;
    sgetu8(reinterpret_cast<const uint8_t*>(text), &bytes);
    // A malformed or cut-off sequence still advances by one byte, so a scan over the text cannot
    // stall or run past its end.
    if (bytes <= 0 || uint32_t(bytes) > remaining) {
        return 1;
    }
    return uint32_t(bytes);
}

// Both name tables are indexed by EDITBOXHANDLER, as m_handlers is, so their order must follow
// that enumeration. The focus handlers have different chunk names from their XML names.
const char* const kHandlerNames[NUM_EDITBOXHANDLERS] = {
    "OnEnterPressed", "OnEscapePressed", "OnSpacePressed",    "OnTabPressed",
    "OnTextChanged",  "OnTextSet",       "OnEditFocusGained", "OnEditFocusLost",
};
const char* const kChunkNames[NUM_EDITBOXHANDLERS] = {
    ":OnEnterPressed", ":OnEscapePressed", ":OnSpacePressed", ":OnTabPressed",
    ":OnTextChanged",  ":OnTextSet",       ":OnFocusGained",  ":OnFocusLost",
};

}  // namespace

/// A solid colour on one of the box's textures. Without a graphics device
/// (a headless run) there is nothing to draw it with, and the texture stays
/// without an image.
void EditBoxSolidColor(CSimpleTexture* texture, const CImVector& color) {
    if (WidgetCanDraw()) {
        texture->SetTexture(color);
    }
}

CSimpleFrame* Create_SimpleEditBox(CSimpleFrame* parent) { return new CSimpleEditBox(parent); }

CSimpleEditBox::CSimpleEditBox(CSimpleFrame* parent) : CSimpleFrame(parent) {
    // Starts as zero words, the value that also stands for "no element begins here";
    // UpdateTextInfo sizes the array to the text on the first change.
    m_info.assign(32, 0u);
    // Line starts followed by one closing entry, so two zeros describe a single empty line. LineOf
    // and MoveLine rely on there being at least two entries.
    m_lines.assign(2, 0u);
    m_string = new CSimpleFontString(this, DRAWLAYER_ARTWORK, 1);
    m_string->SetStringFlags((m_string->GetStringFlags() & ~FONTSTRING_JUSTIFYH_MASK) | 1u);
    SetMultiLine(0);
    for (CSimpleTexture*& texture : m_highlight) {
        texture = new CSimpleTexture(this, DRAWLAYER_ARTWORK, 0);
        EditBoxSolidColor(texture, CImVector(0xFF606060u));
    }
    m_cursor = new CSimpleTexture(this, DRAWLAYER_OVERLAY, 0);
    EditBoxSolidColor(m_cursor, CImVector(0xFFFFFFFFu));
    EnableEvent(SIMPLE_EVENT_CHAR, 0xFFFFFFFFu);
    EnableEvent(SIMPLE_EVENT_KEY, 0xFFFFFFFFu);
    EnableEvent(SIMPLE_EVENT_MOUSE, 0xFFFFFFFFu);
}

CSimpleEditBox::~CSimpleEditBox() {
    // The focus is none before OnEditFocusLost runs, so a handler that
    // focuses another box keeps that focus; one that focuses this box again
    // is undone, since the box is going.
    if (s_currentFocus == this) {
        s_currentFocus = nullptr;
        LoseFocus();
        if (s_currentFocus == this) {
            s_currentFocus = nullptr;
        }
    }
    // Zero lines empties the history and releases its storage.
    SetHistoryLines(0);
    // The candidates frame is a child: it goes with the box's frame.
    m_candidates = nullptr;
    m_candidateBar = nullptr;
    delete m_string;
    m_string = nullptr;
    delete m_cursor;
    m_cursor = nullptr;
    // Setting a null script on each handler drops whatever LoadXML_Scripts installed there.
    for (int32_t& handler : m_handlers) {
        FrameScript_Object::SetEventScript(handler, nullptr, nullptr);
    }
}

// The box's own table is searched first, so a method named in both tables resolves to the edit
// box's version before the frame's.
int CSimpleEditBox::LookupScriptMethod(lua_State* L, const char* name) {
    if (FrameScript_Object::LookupScriptMethod(L, name, s_scriptMethods)) {
        return 1;
    }
    return CSimpleFrame::LookupScriptMethod(L, name);
}

// ---------------------------------------------------------------------------
// XML

void CSimpleEditBox::LoadXML(const XMLNode* node, CStatus* status) {
    CSimpleFrame::LoadXML(node, status);
    // An attribute that is present but empty counts as absent and leaves the current setting
    // alone.
    auto present = [](const char* value) { return value != nullptr && *value != '\0'; };
    if (const char* letters = node->GetAttributeByName("letters"); present(letters)) {
        SetMaxLetters(QStrToInt(letters));
    }
    if (const char* speed = node->GetAttributeByName("blinkSpeed"); present(speed)) {
        float value = QStrToFloat(speed);
        // Negative speeds become 0.
        m_blinkSpeed = value > 0.0f ? value : 0.0f;
    }
    const struct {
        const char* name;
        uint32_t flag;
    } flags[] = {{"autoFocus", EDITBOX_AUTOFOCUS},
                 {"multiLine", EDITBOX_MULTILINE},
                 {"numeric", EDITBOX_NUMERIC},
                 {"password", EDITBOX_PASSWORD},
                 {"ignoreArrows", EDITBOX_IGNOREARROWS}};
    // The table's order matters when both are on: multiLine is applied before password, and
    // setting the password flag in SetFlag then drops the multi-line flag.
    for (const auto& f : flags) {
        if (const char* value = node->GetAttributeByName(f.name); present(value)) {
            if (f.flag == EDITBOX_MULTILINE) {
                SetMultiLine(StringToBOOL(value) ? 1 : 0);
            } else {
                SetFlag(f.flag, StringToBOOL(value) ? 1 : 0);
            }
        }
    }
    if (const char* lines = node->GetAttributeByName("historyLines"); present(lines)) {
        int32_t n = QStrToInt(lines);
        SetHistoryLines(n < 1 ? 0 : n);
    }
    for (const XMLNode* child = node->GetChild(); child != nullptr; child = child->GetSibling()) {
        const char* name = child->GetName();
        if (!QStrCmpI(name, "FontString")) {
            if (!WidgetCanDraw()) {
                continue;
            }
            m_string->LoadXML(child, status);
            // Repeated from the constructor, because loading the font string's XML may have
            // changed its justification, and the box needs its own setting back.
            m_string->SetStringFlags((m_string->GetStringFlags() & ~FONTSTRING_JUSTIFYH_MASK) | 1u);
            if (m_string->m_fixedCapacity > 0) {
                // The byte limit is one less than the font string's fixed capacity: a capacity of
                // 256 allows 255 bytes of text.
                m_maxBytes = m_string->m_fixedCapacity - 1;
            }
            CImVector color;
            // The cursor takes the text's colour, so this has to come after the font string has
            // loaded its own.
            m_string->GetVertexColor(color);
            EditBoxSolidColor(m_cursor, color);
        } else if (!QStrCmpI(name, "HighlightColor")) {
            CImVector color;
            if (LoadXML_Color(child, color, status)) {
                for (CSimpleTexture* texture : m_highlight) {
                    EditBoxSolidColor(texture, color);
                }
            }
        } else if (!QStrCmpI(name, "TextInsets")) {
            float l = 0.0f;
            float r = 0.0f;
            float t = 0.0f;
            float b = 0.0f;
            if (LoadXML_Insets(child, l, r, t, b, status)) {
                SetEditTextInsets(l, r, t, b);
            }
        }
    }
}

void CSimpleEditBox::LoadXML_Scripts(const XMLNode* node, CStatus* status) {
    CSimpleFrame::LoadXML_Scripts(node, status);
    for (const XMLNode* child = node->GetChild(); child != nullptr; child = child->GetSibling()) {
        for (uint32_t i = 0; i < NUM_EDITBOXHANDLERS; ++i) {
            if (QStrCmpI(child->GetName(), kHandlerNames[i]) != 0) {
                continue;
            }
            // The chunk name is the frame's name followed by the handler's: an OnTabPressed
            // element in a box named Chat gives "Chat:OnTabPressed". An unnamed box gives just the
            // second part.
            char chunk[1024];
            QStrCopy(chunk, m_name != nullptr ? m_name : "", sizeof chunk);
            QStrPack(chunk, kChunkNames[i], sizeof chunk);
            FrameScript_Object::SetEventScript(m_handlers[i], child->GetBody(), chunk);
        }
    }
}

// Handlers stay silent while the box is loading, so text or focus set up during the load does not
// reach a script.
void CSimpleEditBox::RunEditHandler(EDITBOXHANDLER which) {
    if (m_handlers[which] != FRAMESCRIPT_NOHANDLER && !IsLoading()) {
        FrameScript_Execute(m_handlers[which], this);
    }
}

// ---------------------------------------------------------------------------
// The text model

/// One word per byte: at each element's first byte its length, its code and
/// whether it lies inside a hyperlink. An element too long for the word
/// (a script's hyperlink code of 64 KiB) counts as plain characters.
void CSimpleEditBox::UpdateTextInfo() {
    // One word more than the text has bytes, so that the position just past the end can be read
    // too; it stays zero and belongs to no element.
    m_info.assign(m_text.size() + 1, 0u);
    bool inside = false;
    uint32_t length = uint32_t(m_text.size());
    uint32_t p = 0;
    while (p < length) {
        uint32_t bytes = 0;
        uint32_t codePoint = 0;
        uint32_t code = GxuDetermineQuotedCode(m_text.c_str() + p, bytes, nullptr, 0, codePoint, length - p);
        // Falls back to one plain character when the parser consumed nothing, claimed more bytes
        // than remain, or found an element beyond kEditBoxMaxElement. Without this the loop could
        // stall on a zero length, or the length could spill into the code bits.
        if (bytes == 0 || bytes > kEditBoxMaxElement || bytes > length - p) {
            code = CODE_INVALIDCODE;
            bytes = SequenceLength(m_text.c_str() + p, length - p);
        }
        // The flag is raised before the word is written and lowered after it, so the start and
        // stop codes themselves carry the link bit. A link without a stop code stays open to the
        // end of the text.
        if (code == CODE_HYPERLINKSTART) {
            inside = true;
        }
        // Only the first byte gets a word. A three-byte UTF-8 character outside a link stores its
        // code with length 3, followed by two zero words, and those zeros are how other methods
        // recognise the middle of an element.
        m_info[p] = (inside ? kInLink : 0u) | (code << 16) | bytes;
        if (code == CODE_HYPERLINKSTOP) {
            inside = false;
        }
        p += bytes;
    }
}

// Walks back over zero words to the byte where the preceding element begins. It returns 0 for
// position 0, so a loop that steps with it must test for a position above 0 itself.
int32_t CSimpleEditBox::PreviousElement(int32_t position) const {
    int32_t q = position - 1;
    while (q > 0 && Info(q) == 0) {
        --q;
    }
    return q < 0 ? 0 : q;
}

/// Bytes of `count` characters forward (count > 0) or backward (count < 0)
/// from `position`; with `skipLinks` a whole hyperlink is one character.
/// Colour codes go with the character they stand next to.
int32_t CSimpleEditBox::GetNumToLen(int32_t position, int32_t count, bool skipLinks) const {
    const int32_t length = GetTextLength();
    int32_t p = position < 0 ? 0 : (position > length ? length : position);
    const int32_t start = p;
    if (count > 0) {
        for (int32_t k = 0; k < count && p < length; ++k) {
            while (p < length) {
                uint32_t w = Info(p);
                uint32_t code = CodeOf(w);
                // A zero word, met when the position lies inside an element, still moves one byte
                // on so that the loop ends.
                p += AdvanceOf(w) ? int32_t(AdvanceOf(w)) : 1;
                bool more = code == CODE_COLORSTART || code == CODE_COLORSTOP || code == CODE_HYPERLINKSTART ||
                            (skipLinks && (w & kInLink) && code != CODE_HYPERLINKSTOP);
                if (!more) {
                    break;
                }
            }
            // Closing codes directly behind the character go with it, so the position comes to
            // rest outside the colour or link just finished.
            while (p < length && (CodeOf(Info(p)) == CODE_COLORSTOP || CodeOf(Info(p)) == CODE_HYPERLINKSTOP) &&
                   AdvanceOf(Info(p)) != 0) {
                p += int32_t(AdvanceOf(Info(p)));
            }
        }
        return p - start;
    }
    for (int32_t k = 0; k < -count && p > 0; ++k) {
        while (p > 0) {
            p = PreviousElement(p);
            uint32_t w = Info(p);
            uint32_t code = CodeOf(w);
            bool more = code == CODE_COLORSTOP || code == CODE_HYPERLINKSTOP || code == CODE_COLORSTART ||
                        (skipLinks && (w & kInLink) && code != CODE_HYPERLINKSTART);
            if (!more) {
                break;
            }
        }
        // The mirror of the forward case: opening codes directly in front of the character are
        // taken along, so stepping back over it lands before them.
        while (p > 0) {
            int32_t q = PreviousElement(p);
            uint32_t code = CodeOf(Info(q));
            if (code != CODE_COLORSTART && code != CODE_HYPERLINKSTART) {
                break;
            }
            p = q;
        }
    }
    return start - p;
}

// Counts the letters in a byte range; a negative length looks back, so position 5 with length -5
// covers bytes 0 to 4. The range is clamped to the text. Letters inside a hyperlink count one by
// one here, whereas GetNumToLen with skipLinks takes the link as a single step.
int32_t CSimpleEditBox::GetLenToNum(int32_t position, int32_t length) const {
    int32_t a = length >= 0 ? position : position + length;
    int32_t b = length >= 0 ? position + length : position;
    a = a < 0 ? 0 : a;
    b = b > GetTextLength() ? GetTextLength() : b;
    int32_t count = 0;
    for (int32_t p = a; p < b; ++p) {
        count += IsCharacter(Info(p)) ? 1 : 0;
    }
    return count;
}

void CSimpleEditBox::ClearHighlight() {
    m_highlightStart = 0;
    m_highlightEnd = 0;
    m_dirty |= EDITBOX_DIRTY_HIGHLIGHT;
}

// The primitive that adds text: it replaces the highlight, puts the cursor behind the new text and
// applies the limits. `typed` runs OnChar and OnSpacePressed, while `highlight` leaves the new
// text selected, so that the next insertion replaces it. Null inserts nothing but still removes
// the highlight.
void CSimpleEditBox::Insert(const char* text, int typed, int highlight) {
    if (text == nullptr) {
        text = "";
    }
    if (m_cursorPos != 0 && InsideLink(m_cursorPos) && InsideLink(PreviousElement(m_cursorPos))) {
        return;  // never inside a hyperlink
    }
    if (Highlighted()) {
        // This also moves the cursor to the start of the removed range, which is where the
        // insertion below must go.
        DeleteSubstring(m_highlightStart, m_highlightEnd);
    }
    size_t bytes = std::strlen(text);
    m_text.insert(size_t(m_cursorPos), text, bytes);
    if (highlight) {
        m_highlightStart = m_cursorPos;
        // The range is taken from the cursor before it moves past the new text.
        m_highlightEnd = m_cursorPos + int32_t(bytes);
        m_dirty |= EDITBOX_DIRTY_HIGHLIGHT;
    }
    m_cursorPos += int32_t(bytes);
    UpdateTextInfo();
    m_dirty |= EDITBOX_DIRTY_TEXT | EDITBOX_DIRTY_CURSOR;
    // Needs the fresh m_info from just above, and comes before the handlers so that scripts see
    // text that already fits.
    TrimToLimits();
    if (typed && !IsLoading()) {
        // The text is passed as an argument of "%s", so a percent sign in it is not read as a
        // format.
        RunHandler(FRAMEHANDLER_ONCHAR, "%s", text);
        for (const char* c = text; *c != '\0'; ++c) {
            if (*c == ' ') {
                RunEditHandler(EDITBOX_ONSPACEPRESSED);
                // One run per insertion, however many spaces it holds: a tab, inserted as four
                // spaces, runs OnSpacePressed once.
                break;
            }
        }
    }
}

/// Removes whole characters from the end until the text fits both limits;
/// a hyperlink goes whole and no UTF-8 sequence or code is cut.
void CSimpleEditBox::TrimToLimits() {
    int32_t cursor = m_cursorPos;
    bool trimmed = false;
    // The letters are counted once and each removed piece's taken off, so a
    // long text given to a short box costs its length.
    int32_t letters = m_maxLetters > 0 ? GetLenToNum(0, GetTextLength()) : 0;
    while ((m_maxBytes > 0 && GetTextLength() > m_maxBytes) || (m_maxLetters > 0 && letters > m_maxLetters)) {
        // m_info is not rebuilt inside the loop. Erasing from the end leaves the words in front of
        // the cut valid, and stepping back reads no others.
        int32_t n = GetNumToLen(GetTextLength(), -1, true);
        if (n <= 0) {
            break;
        }
        int32_t start = GetTextLength() - n;
        if (m_maxLetters > 0) {
            // Must be counted before the erase, while the piece is still within the text. A
            // removed link takes off every letter it showed.
            letters -= GetLenToNum(start, n);
        }
        m_text.erase(size_t(start));
        trimmed = true;
    }
    if (trimmed) {
        UpdateTextInfo();
        if (m_highlightEnd > GetTextLength() || m_highlightStart > GetTextLength()) {
            ClearHighlight();
        }
        m_dirty |= EDITBOX_DIRTY_TEXT | EDITBOX_DIRTY_CURSOR;
    }
    m_cursorPos = cursor < 0 ? 0 : (cursor > GetTextLength() ? GetTextLength() : cursor);
    // The cursor must rest where an element begins or at the end of the text; a zero word in
    // between means the middle of an element.
    while (m_cursorPos > 0 && m_cursorPos < GetTextLength() && Info(m_cursorPos) == 0) {
        --m_cursorPos;
    }
}

/// Typed characters and pastes, one code point at a time.
void CSimpleEditBox::Insert(uint32_t c) {
    char buffer[8];
    if (c < 32 || c == 127) {
        if (c == 9) {
            Insert("    ", 1, 0);
        } else if (c == 10 && (m_flags & EDITBOX_MULTILINE)) {
            Insert("\n", 1, 0);
        }
        return;
    }
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || (c >= 0x80 && c < 0xA0)) {
        return;  // no character, or a control character of the upper range
    }
    if ((m_flags & EDITBOX_NUMERIC) && (c < '0' || c > '9')) {
        return;
    }
    // A single pipe would begin an escape code. Doubled, it is the escaped form, so text typed or
    // pasted this way cannot form colour or hyperlink codes.
    if (c == '|') {
        Insert("||", 1, 0);
        return;
    }
    sputu8(c, buffer);
    Insert(buffer, 1, 0);
}

// Removes a byte range after widening it to whole elements and whole hyperlinks, then leaves the
// cursor at its start. With a link on bytes 4 to 17, whose text "ab" is at 14 and 15, deleting 14
// to 15 moves the start back to 4 and the end on to 18, so the whole link goes.
void CSimpleEditBox::DeleteSubstring(int32_t start, int32_t end) {
    // The highlight's offsets would be stale after the erase. Callers may pass those very fields,
    // since start and end are copies.
    ClearHighlight();
    const int32_t length = GetTextLength();
    start = start < 0 ? 0 : (start > length ? length : start);
    end = end < start ? start : (end > length ? length : end);
    // Whole elements only.
    while (start > 0 && start < length && Info(start) == 0) {
        --start;
    }
    while (end < length && Info(end) == 0) {
        ++end;
    }
    if (start < length && InsideLink(start)) {
        int32_t s = start;
        while (s > 0 && CodeOf(Info(s)) != CODE_HYPERLINKSTART) {
            s = PreviousElement(s);
        }
        // The walk can also stop at position 0 without meeting a start code; then the start stays
        // where it was.
        if (CodeOf(Info(s)) == CODE_HYPERLINKSTART && (Info(s) & kInLink)) {
            start = s;
        }
    }
    // Gives the position just behind the next hyperlink stop code, or the end of the text if there
    // is none.
    auto pastStop = [&](int32_t from) {
        int32_t e = from;
        while (e < length && CodeOf(Info(e)) != CODE_HYPERLINKSTOP) {
            e += AdvanceOf(Info(e)) ? int32_t(AdvanceOf(Info(e))) : 1;
        }
        if (e < length) {
            e += int32_t(AdvanceOf(Info(e)));
        }
        return e;
    };
    if (start < length && InsideLink(start)) {
        int32_t e = pastStop(start);
        end = end > e ? end : e;
    }
    // An end that falls inside a link extends past its stop code. An end that sits exactly on a
    // link's start code leaves that link alone, since the range does not reach into it.
    if (end < length && end > start && InsideLink(end) && CodeOf(Info(end)) != CODE_HYPERLINKSTART) {
        end = pastStop(end);
    }
    m_cursorPos = start;
    m_text.erase(size_t(start), size_t(end - start));
    UpdateTextInfo();
    m_dirty |= EDITBOX_DIRTY_TEXT | EDITBOX_DIRTY_CURSOR;
}

// Replaces the whole text without running OnChar, then runs OnTextSet; null behaves as an empty
// text. The limits still apply through Insert.
void CSimpleEditBox::SetText(const char* text) {
    ClearHighlight();
    m_cursorPos = 0;
    m_text.clear();
    UpdateTextInfo();
    Insert(text, 0, 0);
    RunEditHandler(EDITBOX_ONTEXTSET);
}

// An end before the start selects to the end of the text, so (0, -1) selects everything. The
// cursor does not move.
void CSimpleEditBox::HighlightText(int32_t start, int32_t end) {
    const int32_t length = GetTextLength();
    start = start < 0 ? 0 : (start > length ? length : start);
    end = end > length ? length : end;
    m_highlightStart = start;
    m_highlightEnd = end < start ? length : end;
    m_dirty |= EDITBOX_DIRTY_HIGHLIGHT;
}

// Negative values become 0, which means no limit. The present text is left as it is; the limit is
// applied by the next Insert.
void CSimpleEditBox::SetMaxBytes(int32_t bytes) { m_maxBytes = bytes > 0 ? bytes : 0; }

void CSimpleEditBox::SetFlag(uint32_t flag, int on) {
    if (on) {
        m_flags |= flag;
    } else {
        m_flags &= ~flag;
    }
    // Multi-line password boxes are not supported: the password wins.
    if ((m_flags & EDITBOX_PASSWORD) && (m_flags & EDITBOX_MULTILINE)) {
        m_flags &= ~EDITBOX_MULTILINE;
    }
    m_dirty |= EDITBOX_DIRTY_TEXT | EDITBOX_DIRTY_HIGHLIGHT | EDITBOX_DIRTY_CURSOR;
}

// ---------------------------------------------------------------------------
// History

void CSimpleEditBox::SetHistoryLines(int32_t count) {
    count = count < 0 ? 0 : (count > kEditBoxMaxHistory ? kEditBoxMaxHistory : count);
    m_history.resize(size_t(count));
    if (count == 0) {
        m_history.shrink_to_fit();
    }
    if (m_historyPos >= count) {
        m_historyPos = count > 0 ? count - 1 : 0;
    }
}

void CSimpleEditBox::AddHistoryLine(const char* text) {
    if (m_history.empty()) {
        return;
    }
    // The position is the slot to write next and wraps to 0 after the last one, so a full ring
    // overwrites its lines in turn. RecallHistory moves the same position.
    m_history[size_t(m_historyPos)] = text != nullptr ? text : "";
    m_historyPos = (m_historyPos + 1) % int32_t(m_history.size());
}

/// Direction -1 recalls the previous line, +1 the next.
void CSimpleEditBox::RecallHistory(int32_t direction) {
    int32_t count = int32_t(m_history.size());
    for (int32_t i = 1; i <= count; ++i) {
        // The remainder of a negative number is negative in C++, hence the added count: with 4
        // slots, position 0 and direction -1, this gives -1, then 3. Empty slots are passed over,
        // and after a full turn the current slot itself is tried last.
        int32_t slot = ((m_historyPos + direction * i) % count + count) % count;
        if (m_history[size_t(slot)].empty()) {
            continue;
        }
        m_historyPos = slot;
        ClearHighlight();
        m_cursorPos = 0;
        m_text.clear();
        UpdateTextInfo();
        Insert(m_history[size_t(slot)].c_str(), 0, 0);
        RunEditHandler(EDITBOX_ONTEXTSET);
        return;
    }
}

// ---------------------------------------------------------------------------
// Cursor movement

void CSimpleEditBox::Move(int32_t distance, bool extend) {
    if (distance == 0) {
        return;
    }
    int32_t n = GetNumToLen(m_cursorPos, distance, true);
    if (distance < 0) {
        n = -n;
    }
    if (!extend) {
        if (Highlighted()) {
            ClearHighlight();
        }
    } else {
        if (!Highlighted()) {
            m_highlightStart = m_cursorPos;
            m_highlightEnd = m_cursorPos;
        }
        if (n != 0) {
            int32_t p = m_cursorPos + n;
            // Which end moves depends on where the cursor lands. From 3 in "abcdef", extending
            // right selects 3 to 4; extending left then finds 3 not below the start, so the end
            // returns to 3 and the highlight is empty. Another step left starts afresh and selects
            // 2 to 3.
            if (n < 0) {
                if (p < m_highlightStart) {
                    m_highlightStart = p;
                } else {
                    m_highlightEnd = p;
                }
            } else if (p > m_highlightEnd) {
                m_highlightEnd = p;
            } else {
                m_highlightStart = p;
            }
            m_dirty |= EDITBOX_DIRTY_HIGHLIGHT;
        }
    }
    m_cursorPos += n;
    m_dirty |= EDITBOX_DIRTY_CURSOR;
}

uint32_t CSimpleEditBox::LineOf(int32_t position) const {
    uint32_t n = m_lines.size() > 1 ? uint32_t(m_lines.size() - 1) : 1u;
    for (uint32_t i = 0; i + 1 < n; ++i) {
        if (uint32_t(position) < m_lines[i + 1]) {
            return i;
        }
    }
    return n - 1;
}

// Moves up or down by keeping the column, counted in letters from the line's start. Lines beyond
// the first or last are clamped, and no change of line means no move.
void CSimpleEditBox::MoveLine(int32_t lines, bool extend) {
    int32_t last = int32_t(m_lines.size()) - 2;
    int32_t i = int32_t(LineOf(m_cursorPos));
    int32_t j = i + lines;
    j = j < 0 ? 0 : (j > last ? last : j);
    if (j == i) {
        return;
    }
    int32_t column = GetLenToNum(int32_t(m_lines[size_t(i)]), m_cursorPos - int32_t(m_lines[size_t(i)]));
    int32_t start = int32_t(m_lines[size_t(j)]);
    int32_t next = int32_t(m_lines[size_t(j) + 1]);
    int32_t p = start + GetNumToLen(start, column, false);
    // A shorter target line would let the column run into the line after it. With single-byte
    // text, column 4 on a line from 6 to 9 gives 10, which is pulled back to 8, the line's last
    // character.
    if (next > start && p >= next) {
        p = next - GetNumToLen(next, -1, false);
    }
    int32_t n = p - m_cursorPos;
    if (n == 0) {
        return;
    }
    if (!extend) {
        if (Highlighted()) {
            ClearHighlight();
        }
    } else {
        if (!Highlighted()) {
            m_highlightStart = m_cursorPos;
            m_highlightEnd = m_cursorPos;
        }
        if (n < 0 ? p < m_highlightStart : p > m_highlightEnd) {
            (n < 0 ? m_highlightStart : m_highlightEnd) = p;
        } else {
            (n < 0 ? m_highlightEnd : m_highlightStart) = p;
        }
        m_dirty |= EDITBOX_DIRTY_HIGHLIGHT;
    }
    m_cursorPos = p;
    m_dirty |= EDITBOX_DIRTY_CURSOR;
}

// ---------------------------------------------------------------------------
// Focus

void CSimpleEditBox::LoseFocus() {
    HideCandidates();
    m_imeInputMode = 0;
    OsIMEEnable(0);
    RunEditHandler(EDITBOX_ONEDITFOCUSLOST);
    m_dirty |= EDITBOX_DIRTY_CURSOR;
}

// Takes the focus without asking a previous holder to give it up; callers make sure that there is
// none or have already told it.
void CSimpleEditBox::GainFocus() {
    s_currentFocus = this;
    OsIMEEnable(1);
    RunEditHandler(EDITBOX_ONEDITFOCUSGAINED);
    m_dirty |= EDITBOX_DIRTY_CURSOR;
}

// Hidden and null boxes are refused, and the old holder then keeps the focus. Focusing the box
// that already has it runs both its focus handlers, lost and then gained.
void CSimpleEditBox::SetKeyboardFocus(CSimpleEditBox* box) {
    if (box == nullptr || !box->IsVisible()) {
        return;
    }
    if (CSimpleEditBox* old = s_currentFocus) {
        s_currentFocus = nullptr;
        old->LoseFocus();
    }
    box->GainFocus();
}

void CSimpleEditBox::ClearKeyboardFocus(CSimpleEditBox* box) {
    if (box != nullptr && s_currentFocus == box) {
        s_currentFocus = nullptr;
        box->LoseFocus();
    }
}

// Tells whether keyboard input belongs to this box, and has a side effect: a visible auto-focus
// box takes a free focus here, so the key that asked is already its own.
int CSimpleEditBox::Gate() {
    if (!IsVisible()) {
        return 0;
    }
    if (s_currentFocus == nullptr && (m_flags & EDITBOX_AUTOFOCUS)) {
        GainFocus();
    }
    // Compared again after GainFocus, since the script it runs may have moved the focus.
    return s_currentFocus == this ? 1 : 0;
}

void CSimpleEditBox::OnLayerShow() {
    CSimpleFrame::OnLayerShow();
    if (s_currentFocus == nullptr && (m_flags & EDITBOX_AUTOFOCUS) && IsVisible()) {
        GainFocus();
    }
}

void CSimpleEditBox::OnLayerHide() {
    CSimpleFrame::OnLayerHide();
    // A hidden box must not keep the focus, or keys would go on being aimed at it.
    ClearKeyboardFocus(this);
}

// ---------------------------------------------------------------------------
// Keys and characters

bool CSimpleEditBox::SpaceAt(int32_t position) const {
    if (position < 0 || position >= GetTextLength()) {
        return false;
    }
    auto c = static_cast<unsigned char>(m_text[size_t(position)]);
    // Bytes of multi-byte characters are kept away from isspace, so word movement treats them as
    // parts of a word.
    return c < 0x80 && std::isspace(c);
}

void CSimpleEditBox::DeleteHighlight() {
    // The two ends are put in order, since DeleteSubstring treats an end before its start as an
    // empty range.
    DeleteSubstring(m_highlightStart < m_highlightEnd ? m_highlightStart : m_highlightEnd,
                    m_highlightStart < m_highlightEnd ? m_highlightEnd : m_highlightStart);
}

void CSimpleEditBox::DeleteBefore() {
    if (m_cursorPos > 0) {
        // A hyperlink counts as one character here, so one backspace removes all of it.
        int32_t n = GetNumToLen(m_cursorPos, -1, true);
        DeleteSubstring(m_cursorPos - n, m_cursorPos);
    }
}

void CSimpleEditBox::DeleteAfter() {
    if (m_cursorPos < GetTextLength()) {
        int32_t n = GetNumToLen(m_cursorPos, 1, true);
        DeleteSubstring(m_cursorPos, m_cursorPos + n);
    }
}

void CSimpleEditBox::Copy() {
    if (!Highlighted()) {
        return;
    }
    // A password is not copied out; the clipboard is emptied instead.
    if (m_flags & EDITBOX_PASSWORD) {
        OsClipboardPutString("");
        return;
    }
    int32_t a = m_highlightStart < m_highlightEnd ? m_highlightStart : m_highlightEnd;
    int32_t b = m_highlightStart < m_highlightEnd ? m_highlightEnd : m_highlightStart;
    // Room for the selected bytes and a terminator: text with its codes stripped is no longer than
    // its source.
    std::string buffer(size_t(b - a) + 1, '\0');
    GxuFontStripEscapeCodes(m_text.c_str() + a, uint32_t(b - a), 0x500, buffer.data(), uint32_t(buffer.size()));
    OsClipboardPutString(buffer.c_str());
}

// Each code point goes through the filtering Insert, so numeric boxes, pipes and limits behave as
// if the text were typed, and OnChar runs for each accepted one. The first accepted character
// replaces the highlight. The clipboard string has to be given back at the end.
void CSimpleEditBox::Paste() {
    char* text = OsClipboardGetString();
    if (text == nullptr) {
        return;
    }
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    while (*p != 0) {
        int bytes = 0;
        uint32_t c = sgetu8(p, &bytes);
        if (bytes <= 0) {
            bytes = 1;
            // This value lies above the last code point, so Insert drops it and the paste goes on
            // with the next byte.
            c = 0xFFFFFFFFu;  // no sequence: dropped
        }
        Insert(c);
        p += bytes;
    }
    OsClipboardFreeString(text);
}

// Acts on one key for a box that has the focus, and reports every key as handled, even those
// without an action, so they do not go on to others.
int CSimpleEditBox::HandleKey(const CKeyEvent& event) {
    uint32_t meta = event.data.metaKeyState;
    bool shift = (meta & EVENT_MODIFIER_SHIFT) != 0;
    bool ctrl = (meta & EVENT_MODIFIER_CTRL) != 0;
    int32_t key = int32_t(event.data.key);
    // Lower-case letters are raised to upper case, so Ctrl with either form reaches the same case.
    int32_t letter = (key >= 'a' && key <= 'z') ? key - 32 : key;
    // Taken before the key acts, so it is good for tests while the text stays unchanged. Loops
    // that delete ask for the length again.
    const int32_t length = GetTextLength();
    if (ctrl && letter >= 'A' && letter <= 'Z') {
        switch (letter) {
            case 'A': HighlightText(0, -1); break;
            case 'B':
                if (m_cursorPos > 0) {
                    Move(-1, shift);
                }
                break;
            case 'C': Copy(); break;
            case 'X':
                if (Highlighted()) {
                    Copy();
                    DeleteHighlight();
                }
                break;
            case 'D':
                if (Highlighted()) {
                    DeleteHighlight();
                } else {
                    DeleteAfter();
                }
                break;
            case 'F':
                if (m_cursorPos < length) {
                    Move(1, shift);
                }
                break;
            case 'K': {
                int32_t n = GetLenToNum(m_cursorPos, length - m_cursorPos);
                if (n > 0) {
                    // The letters counted may exceed the steps needed, since a link is one step
                    // but several letters. With two letters and a three-letter link, 5 steps are
                    // asked for and 3 reach the end, where GetNumToLen stops.
                    DeleteSubstring(m_cursorPos, m_cursorPos + GetNumToLen(m_cursorPos, n, true));
                }
                break;
            }
            case 'N': RecallHistory(1); break;
            case 'P': RecallHistory(-1); break;
            case 'U': {
                int32_t n = GetLenToNum(0, m_cursorPos);
                if (n > 0) {
                    DeleteSubstring(m_cursorPos - GetNumToLen(m_cursorPos, -n, true), m_cursorPos);
                }
                break;
            }
            case 'V': Paste(); break;
            case 'W':
                if (Highlighted()) {
                    DeleteHighlight();
                } else {
                    // Spaces in front of the cursor go first, then the word before them: "ab cd  "
                    // with the cursor at the end becomes "ab ".
                    while (m_cursorPos > 0 && SpaceAt(PreviousElement(m_cursorPos))) {
                        DeleteBefore();
                    }
                    while (m_cursorPos > 0 && !SpaceAt(PreviousElement(m_cursorPos))) {
                        DeleteBefore();
                    }
                }
                break;
            default: break;
        }
        return 1;
    }
    switch (key) {
        case KEY_ESCAPE: RunEditHandler(EDITBOX_ONESCAPEPRESSED); break;
        case KEY_ENTER:
            if (m_flags & EDITBOX_MULTILINE) {
                Insert("\n", 1, 0);
            } else {
                RunEditHandler(EDITBOX_ONENTERPRESSED);
            }
            break;
        case KEY_BACKSPACE:
            if (ctrl) {
                CKeyEvent w = event;
                w.data.key = KEY('W');
                // Ctrl is still set in the copied event, so the second call enters the letter
                // branch and deletes a word as Ctrl+W does.
                return HandleKey(w);
            }
            if (Highlighted()) {
                DeleteHighlight();
            } else {
                DeleteBefore();
            }
            break;
        case KEY_TAB: RunEditHandler(EDITBOX_ONTABPRESSED); break;
        case KEY_LEFT:
            if (ctrl) {
                // Goes to the start of the word on the left: in "ab  cd", from 4 the spaces take
                // it to 2 and the word to 0. Moving does not change the text, so each step is a
                // plain cursor move.
                while (m_cursorPos > 0 && SpaceAt(PreviousElement(m_cursorPos))) {
                    Move(-1, shift);
                }
                while (m_cursorPos > 0 && !SpaceAt(PreviousElement(m_cursorPos))) {
                    Move(-1, shift);
                }
            } else if (m_cursorPos > 0) {
                Move(-1, shift);
            }
            break;
        case KEY_RIGHT:
            if (ctrl) {
                // The opposite order to moving left: first the rest of the word, then the spaces,
                // which ends at the start of the next word. In "ab  cd" it goes from 0 to 2 and on
                // to 4.
                while (m_cursorPos < length && !SpaceAt(m_cursorPos)) {
                    Move(1, shift);
                }
                while (m_cursorPos < length && SpaceAt(m_cursorPos)) {
                    Move(1, shift);
                }
            } else if (m_cursorPos < length) {
                Move(1, shift);
            }
            break;
        case KEY_UP:
            if (m_flags & EDITBOX_MULTILINE) {
                MoveLine(-1, shift);
            } else {
                RecallHistory(-1);
            }
            break;
        case KEY_DOWN:
            if (m_flags & EDITBOX_MULTILINE) {
                MoveLine(1, shift);
            } else {
                RecallHistory(1);
            }
            break;
        case KEY_INSERT:
            if (ctrl) {
                Copy();
            } else if (shift) {
                Paste();
            }
            break;
        case KEY_DELETE:
            if (shift) {
                if (Highlighted()) {
                    Copy();
                    DeleteHighlight();
                }
            } else if (Highlighted()) {
                DeleteHighlight();
            } else if (ctrl) {
                // The length is read anew on each pass, because each deletion shortens the text
                // while the cursor stays where it is.
                while (m_cursorPos < GetTextLength() && SpaceAt(m_cursorPos)) {
                    DeleteAfter();
                }
                while (m_cursorPos < GetTextLength() && !SpaceAt(m_cursorPos)) {
                    DeleteAfter();
                }
            } else {
                DeleteAfter();
            }
            break;
        case KEY_HOME:
            // Goes to the start of the whole text, in a multi-line box as well. Stepping one
            // character at a time lets Move carry the highlight along correctly when Shift is
            // held.
            while (m_cursorPos > 0) {
                Move(-1, shift);
            }
            break;
        case KEY_END:
            while (m_cursorPos < GetTextLength()) {
                Move(1, shift);
            }
            break;
        default: break;
    }
    return 1;
}

int CSimpleEditBox::OnLayerKeyDown(const CKeyEvent& event) {
    KEY key = event.data.key;
    if (key == KEY_PRINTSCREEN) {
        return 0;
    }
    // Refused before Gate is asked, so these keys do not make an auto-focus box take the focus.
    // With Alt held the arrows still work the text.
    if ((m_flags & EDITBOX_IGNOREARROWS) && !(event.data.metaKeyState & EVENT_MODIFIER_ALT) &&
        (key == KEY_LEFT || key == KEY_UP || key == KEY_RIGHT || key == KEY_DOWN)) {
        return 0;
    }
    if (!Gate()) {
        return 0;
    }
    // Pending changes are brought up to date before the key acts, since line movement depends on
    // the laid-out lines in m_lines.
    UpdateDirtyBits();
    return HandleKey(event);
}

int CSimpleEditBox::OnLayerKeyDownRepeat(const CKeyEvent& event) { return OnLayerKeyDown(event); }

int CSimpleEditBox::OnLayerKeyUp(const CKeyEvent& /*event*/) { return Gate(); }

int CSimpleEditBox::OnLayerChar(const CCharEvent& event) {
    if (!Gate()) {
        return 0;
    }
    if (m_imeInputMode) {
        return 1;  // the composition owns the text until it ends
    }
    Insert(uint32_t(event.data.ch));
    return 1;
}

/// Compositions: the composed text stays highlighted at the cursor until
/// the result replaces it.
int CSimpleEditBox::OnLayerIme(const CImeEvent& event) {
    if (!Gate()) {
        return 0;
    }
    // Password boxes swallow composition events and show nothing of them.
    if (m_flags & EDITBOX_PASSWORD) {
        return 1;
    }
    char buffer[512];
    switch (event.data.action) {
        case 1:
            m_imeInputMode = 1;
            // A mouse drag under way would move the highlight that the composition depends on.
            m_dragging = 0;
            break;
        case 2: {
            uint32_t flags = uint32_t(event.data.param1);
            if (flags & OS_IME_COMPOSE_RESULT) {
                buffer[0] = '\0';
                OsIMEGetCompositionResult(buffer, sizeof buffer);
                buffer[sizeof buffer - 1] = '\0';
                // Replaces the highlighted composition and counts as typed. It comes before the
                // composition string, so an event carrying both leaves the finished text in place
                // and the new composition behind it.
                Insert(buffer, 1, 0);
            }
            if (flags & OS_IME_COMPOSE_STRING) {
                buffer[0] = '\0';
                OsIMEGetCompositionString(buffer, sizeof buffer);
                buffer[sizeof buffer - 1] = '\0';
                // Not typed, so OnChar does not run for unfinished text, and highlighted, so the
                // next string or result replaces it.
                Insert(buffer, 0, 1);
            }
            uint32_t clauseStart = 0;
            uint32_t clauseEnd = 0;
            uint32_t cursor = 0;
            if ((flags & OS_IME_COMPOSE_CURSOR) && OsIMEGetClauseInfo(&clauseStart, &clauseEnd, &cursor)) {
                if (m_composition == nullptr) {
                    m_composition = new CSimpleTexture(this, DRAWLAYER_OVERLAY, 1);
                    EditBoxSolidColor(m_composition, CImVector(0xFF202010u));
                    m_composition->SetBlendMode(GxBlend_Add);
                    m_composition->SetHeight(m_string->GetTextHeight());
                }
                // The highlight starts where the composition does. Clause and cursor arrive as
                // character counts and become byte offsets: with a start of 4, three-byte
                // characters and a cursor of 2, the cursor goes to 10.
                int32_t base = m_highlightStart;
                m_compositionStart = base + GetNumToLen(base, int32_t(clauseStart), false);
                m_compositionEnd = base + GetNumToLen(base, int32_t(clauseEnd), false);
                m_cursorPos = base + GetNumToLen(base, int32_t(cursor), false);
                m_dirty |= EDITBOX_DIRTY_HIGHLIGHT | EDITBOX_DIRTY_CURSOR;
            }
            break;
        }
        case 3:
        case 4:
            // A nonzero result means that ShowCandidates has made the frame, so m_candidates is
            // not null here.
            if (PopulateCandidates(uint32_t(event.data.param1)) != 0) {
                m_candidates->Show();
            } else {
                HideCandidates();
            }
            break;
        case 5: HideCandidates(); break;
        case 6:
            HideCandidates();
            m_imeInputMode = 0;
            m_dirty |= EDITBOX_DIRTY_HIGHLIGHT;
            break;
        default: break;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Candidate list

namespace {

// The largest candidate page the list shows (a longer page is cut).
constexpr uint32_t kMaxCandidatePage = 32;

}  // namespace

int CSimpleEditBox::PopulateCandidates(uint32_t flags) {
    // Static and therefore shared by all boxes; its contents count only during this call, as the
    // next one fills it again.
    static OsIMECandidate s_page[kMaxCandidatePage];
    uint32_t first = 0, pageSize = 0, total = 0, selected = 0;
    if (!OsIMEGetCandidates(flags, &first, &pageSize, &total, &selected, s_page, kMaxCandidatePage)) {
        return 0;
    }
    return ShowCandidates(first, pageSize, total, selected, s_page);
}

/// Lines from the top: the page's candidates in order, then the count; the
/// bar marks the selected one.
int CSimpleEditBox::ShowCandidates(uint32_t first, uint32_t pageSize, uint32_t total, uint32_t selected,
                                   const OsIMECandidate* candidates) {
    // Besides there being nothing to show, a page size of 0 would divide by zero in the row
    // calculation below.
    if (pageSize == 0 || candidates == nullptr) {
        return 0;
    }
    pageSize = std::min(pageSize, kMaxCandidatePage);
    CreateCandidatesFrame();
    m_candidates->Clear();
    const float h = m_string->GetTextHeight();
    // One row for each candidate, one for the count and a tenth of a row to spare.
    m_candidates->SetHeight(float(pageSize + 1) * h + h / 10.0f);
    // The selected index runs over the whole list, so the remainder gives its row: index 12 with
    // pages of 5 is row 2, and the bar spans from 2 to 3 text heights below the top.
    const float row = float(selected % pageSize);
    m_candidateBar->ClearAllPoints(1);
    m_candidateBar->SetPoint(FRAMEPOINT_TOPLEFT, m_candidates, FRAMEPOINT_TOPLEFT, 0.0f, -h * row, 1);
    m_candidateBar->SetPoint(FRAMEPOINT_BOTTOMRIGHT, m_candidates, FRAMEPOINT_TOPRIGHT, 0.0f, -h * (row + 1.0f), 1);
    const NVeltrax::CImVector white(0xFFFFFFFFu);
    char line[1100];
    // The first message added ends up at the bottom, since the frame inserts new ones at the top.
    // For the same reason the candidates are added from last to first.
    std::snprintf(line, sizeof line, "> %u/%u", selected + 1, total);
    m_candidates->AddMessage(line, white, 0.0f, 0);
    for (uint32_t i = pageSize; i-- > 0;) {
        // Candidate texts are the input method's: only ever an argument.
        char text[sizeof candidates[i].text + 1];
        std::memcpy(text, candidates[i].text, sizeof candidates[i].text);
        text[sizeof candidates[i].text] = '\0';
        if (text[0] == '\0') {
            // An empty candidate still takes a line, which keeps the later rows level with the
            // bar.
            std::snprintf(line, sizeof line, " ");
        } else {
            // Numbered from 1 over the whole list: with first at 10 and i at 2 the line begins
            // with "13".
            std::snprintf(line, sizeof line, "%u: %s", first + i + 1, text);
        }
        m_candidates->AddMessage(line, white, 0.0f, 0);
    }
    m_candidates->Resize(0);
    return 1;
}

/// Made once: a tooltip-strata message frame in the box's font above the
/// composition (or the highlight), grey behind, the bar lighter. It is the
/// box's child, so that the frame tree frees it once, with the box.
void CSimpleEditBox::CreateCandidatesFrame() {
    if (m_candidates != nullptr) {
        return;
    }
    m_candidates = new CSimpleMessageFrame(this);
    m_candidates->SetFrameStrata(FRAME_STRATA_TOOLTIP);
    CSimpleFontStringAttributes& attributes = m_candidates->DefaultAttributes();
    // Copies the box's font settings first; the flags below are changed afterwards, so that the
    // copy does not overwrite them.
    attributes = *m_string;
    attributes.m_stringFlags = (attributes.m_stringFlags & ~uint32_t(FONTSTRING_JUSTIFYH_MASK)) | TEXTBLOCK_JUSTIFY_LEFT;
    attributes.m_changed = 0x1F;
    const float h = m_string->GetTextHeight();
    m_candidates->SetWidth(10.0f * h);
    // The anchor is chosen once, when the frame is made: the composition texture if there is one
    // by then, otherwise the first highlight texture.
    CLayoutFrame* below = m_composition != nullptr ? static_cast<CLayoutFrame*>(m_composition)
                                                   : static_cast<CLayoutFrame*>(m_highlight[0]);
    if (below != nullptr) {
        m_candidates->SetPoint(FRAMEPOINT_BOTTOMLEFT, below, FRAMEPOINT_TOPLEFT, 0.0f, 0.0f, 1);
    }
    // ShowCandidates depends on this mode for the order of its lines.
    m_candidates->SetInsertMode(MESSAGEFRAME_INSERT_TOP);
    CSimpleTexture* background = new CSimpleTexture(m_candidates, DRAWLAYER_BACKGROUND, 1);
    EditBoxSolidColor(background, NVeltrax::CImVector(0xFF606060u));
    background->SetAllPoints(m_candidates, 1);
    m_candidateBar = new CSimpleTexture(m_candidates, DRAWLAYER_ARTWORK, 1);
    EditBoxSolidColor(m_candidateBar, NVeltrax::CImVector(0xFF808080u));
}

void CSimpleEditBox::HideCandidates() {
    if (m_candidates != nullptr) {
        m_candidates->Hide();
    }
}

// ---------------------------------------------------------------------------
// Mouse

int CSimpleEditBox::OnLayerMouseDown(const CMouseEvent& event) {
    if (int taken = CSimpleFrame::OnLayerMouseDown(event)) {
        return taken;
    }
    UpdateDirtyBits();
    int result = 0;
    int32_t p = 0;
    if (!m_imeInputMode && ConvertCoordinateToIndex(event.data.x, event.data.y, &p)) {
        ClearHighlight();
        p = p < 0 ? 0 : (p > GetTextLength() ? GetTextLength() : p);
        m_cursorPos = p;
        // Both ends on the click make an empty highlight, which anchors the drag that
        // OnLayerTrackUpdate extends.
        m_highlightStart = p;
        m_highlightEnd = p;
        m_dirty |= EDITBOX_DIRTY_CURSOR;
        m_dragging = 1;
        result = 1;
    }
    if (IsVisible()) {
        SetKeyboardFocus(this);
    }
    return result;
}

int CSimpleEditBox::OnLayerTrackUpdate(const CMouseEvent& event) {
    if (!CSimpleFrame::OnLayerTrackUpdate(event)) {
        return 0;
    }
    int32_t p = 0;
    if (m_dragging && ConvertCoordinateToIndex(event.data.x, event.data.y, &p)) {
        p = p < 0 ? 0 : (p > GetTextLength() ? GetTextLength() : p);
        int32_t n = p - m_cursorPos;
        if (n != 0) {
            // The same choice of end as in Move: after a press at 5, dragging to 8 sets the end to
            // 8, and back to 6 sets it to 6 while the start stays at 5.
            if (n < 0 ? p < m_highlightStart : p > m_highlightEnd) {
                (n < 0 ? m_highlightStart : m_highlightEnd) = p;
            } else {
                (n < 0 ? m_highlightEnd : m_highlightStart) = p;
            }
            m_dirty |= EDITBOX_DIRTY_HIGHLIGHT;
        }
        m_cursorPos = p;
        m_dirty |= EDITBOX_DIRTY_CURSOR;
    }
    return 1;
}

int CSimpleEditBox::OnLayerMouseUp(const CMouseEvent& event) {
    if (int taken = CSimpleFrame::OnLayerMouseUp(event)) {
        return taken;
    }
    // Handled only when a drag began in this box; the highlight stays as the last track update
    // left it.
    if (m_dragging) {
        m_dragging = 0;
        return 1;
    }
    return 0;
}
