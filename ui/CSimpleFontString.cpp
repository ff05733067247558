// Font-string regions: text laid out by the text-block layer inside the
// region's rectangle, rebuilt when the size changes and moved when only the
// position does.

#include "ui/CSimpleFontString.h"

#include <lua.hpp>

#include <cmath>
#include <cstring>

#include "textures/Textures.h"
#include "ui/CRenderBatch.h"
#include "ui/CSimpleFrame.h"
#include "ui/Coordinate.h"
#include "ui/FrameXML.h"
#include "ui/LanguageRules.h"
#include "ui/SimpleRegistry.h"
#include "ui/TextBlock.h"
#include "ui/XMLTree.h"

using NVeltrax::C3Vector;
using NVeltrax::CImVector;

// Keeps a text, its font and its settings, and turns them into a text block once the region has a
// rectangle. SetText and SetTextHeight drop m_string and ask for a Resize; when OnFrameSizeChanged
// then runs, it calls UpdateString to build the block, and Draw queues it. Text height, offsets
// and measured sizes are kept in layout units: they are multiplied by m_layoutScale on the way to
// the text-block layer, and measurements are divided by it on the way back. A cached width or
// height of 0 means not measured. The attributes class carries settings from string to string in
// groups marked by change bits.
FRAMESCRIPTMETHODTABLE CSimpleFontString::s_scriptMethods;

namespace {

const SIMPLEREGIONNAMES kNames = {"FontString", SimpleFontStringRegistryGetEntry, SimpleFontStringRegistryAddEntry,
                                  SimpleFontStringRegistryRemoveEntry};
constexpr uint32_t kFontNameChars = 128;

bool Near(float a, float b) {
    float d = a - b;
    return d < kLayoutEpsilon && d > -kLayoutEpsilon;
}

/// True when the text holds a colour code ("|c"), skipping literal bars.
bool HasColorCode(const char* text) {
    // A doubled bar is a literal bar, and both its characters are stepped over. In "||cff" the
    // pair is skipped and the c that follows is plain text, so the result is false; in "|||cff"
    // the third bar starts a code. A lone bar at the end is harmless, as p[1] is then the
    // terminator.
    for (const char* p = text; *p; ++p) {
        if (*p != '|') {
            continue;
        }
        if (p[1] == '|') {
            ++p;
        } else if (p[1] == 'c' || p[1] == 'C') {
            return true;
        }
    }
    return false;
}

}  // namespace

CSimpleFontString::CSimpleFontString(CSimpleFrame* frame, uint32_t drawlayer, int shown)
    : CSimpleRegion(frame, drawlayer, shown) {
    SetNameSpace(this, &kNames);
}

CSimpleFontString::~CSimpleFontString() {
    if (m_text) {
        QMemFree(m_text, "CSimpleFontString", __LINE__, 0);
        m_text = nullptr;
    }
    // With a null file SetFont only tears down: it closes the text block and the font and returns
    // before it generates another.
    SetFont(nullptr, 0.0f, 0);
    ClearFromSimpleRegistry();
}

int CSimpleFontString::LookupScriptMethod(lua_State* L, const char* name) {
    return FrameScript_Object::LookupScriptMethod(L, name, s_scriptMethods);
}

void CSimpleFontString::ReleaseString() {
    if (m_string) {
        TextBlockClose(m_string);
        m_string = nullptr;
    }
}

/// The single vertex colour (with the frame's alpha), else opaque white.
CImVector CSimpleFontString::TextColor() const { return m_colors.size() == 1 ? m_colors[0] : CImVector(0xFFFFFFFFu); }

/// A new font for the face, height and flags; with the fixed pixel size the
/// height snaps to the font's own pixel height.
bool CSimpleFontString::SetFont(const char* fontFile, float textHeight, uint32_t fontFlags) {
    // The height is stored before anything can fail, so it holds even when the call returns false.
    // The text block goes before the font it was built with, and both measurements are dropped
    // because they belong to the old font.
    m_textHeight = textHeight;
    ReleaseString();
    if (m_font) {
        TextBlockClose(m_font);
        m_font = nullptr;
    }
    m_stringWidth = 0.0f;
    m_stringHeight = 0.0f;
    OnRegionChanged();
    if (!fontFile || textHeight == 0.0f) {
        return false;
    }
    float scale = m_layoutScale;
    m_font = TextBlockGenerateFont(fontFile, fontFlags, scale * textHeight);
    if (!m_font) {
        return false;
    }
    if ((m_flags & FONTSTRING_FIXED_SIZE) && scale != 0.0f) {
        // Dividing by the scale makes scale * m_textHeight come out at the font's own height
        // again. With a scale of 0.5 and an own height of 0.02, 0.04 is stored, and 0.5 * 0.04
        // gives 0.02 when the text is built.
        m_textHeight = NDCToDDCHeight(GxuFontGetOneToOneHeight(TextBlockGetFontPtr(m_font))) / scale;
    }
    if (m_text && *m_text) {
        // Without a layout rectangle this builds nothing, and the text waits for
        // OnFrameSizeChanged.
        UpdateString(nullptr);
    }
    return true;
}

/// Stores the text (after the grammar rules); the layout builds it when it
/// next gives the region its rectangle. The length of the text held is kept
/// beside it: a message frame gives its rows new texts for every message,
/// and a text of another length differs without a comparison.
void CSimpleFontString::SetText(const char* text) { SetText(text, text != nullptr ? std::strlen(text) : 0); }

// Returns false only when the new text equals the stored one. A null or empty text empties the
// buffer but keeps its memory for the next text.
bool CSimpleFontString::SetText(const char* text, size_t length, bool ruleFree) {
    if (m_text) {
        // The comparison is with the text as stored, after the grammar rules and any cut to the
        // fixed capacity. A text that either of them alters therefore differs from the stored one
        // when it is set again, and is processed anew.
        if (text && length == m_textLength && std::memcmp(text, m_text, length) == 0) {
            return false;
        }
        // Emptying the text first means that a failed copy below leaves an empty string with a
        // matching length of 0, not the old text.
        m_text[0] = 0;
        m_textLength = 0;
    }
    m_stringWidth = 0.0f;
    m_stringHeight = 0.0f;
    if (text && *text) {
        const char* processed = ruleFree ? text : LanguageProcess(text, length);
        if (m_fixedCapacity > 0) {
            m_textLength = QStrCopy(m_text, processed, uint32_t(m_fixedCapacity));
        } else {
            // When the rules hand back the same pointer, the known length still holds and need not
            // be counted again.
            const size_t processedLength = processed == text ? length : std::strlen(processed);
            // m_bufferCapacity leaves out the terminator. A first text of 10 bytes gets a block of
            // 11 and a capacity of 10; a later text of 10 bytes is copied in place with its
            // terminator, while one of 11 needs a new block.
            if (!m_text || processedLength > size_t(m_bufferCapacity)) {
                char* copy = QStrDupA(processed, "CSimpleFontString", __LINE__);
                if (copy != nullptr) {
                    if (m_text) {
                        QMemFree(m_text, "CSimpleFontString", __LINE__, 0);
                    }
                    m_text = copy;
                    m_bufferCapacity = int32_t(processedLength);
                    m_textLength = uint32_t(processedLength);
                }
            } else {
                std::memcpy(m_text, processed, processedLength + 1);
                m_textLength = uint32_t(processedLength);
            }
        }
    }
    ReleaseString();
    // The text block is gone by now, so OnFrameSizeChanged cannot take its move-only path and
    // builds the new text, even if the rectangle comes back the same.
    Resize(0);
    return true;
}

/// Heights not above 0 are refused; the font is kept.
bool CSimpleFontString::SetTextHeight(float height) {
    // Written as a negated comparison, the test refuses NaN as well.
    if (!(height > 0.0f) || std::fabs(height - m_textHeight) < kLayoutEpsilon) {
        return false;
    }
    // With the fixed-size flag left on, the next SetFont or OnScreenSizeChanged would snap the
    // height back to the font's own.
    m_flags &= ~FONTSTRING_FIXED_SIZE;
    m_textHeight = height;
    m_stringWidth = 0.0f;
    m_stringHeight = 0.0f;
    ReleaseString();
    Resize(0);
    return true;
}

/// A capacity is refused when negative or while text is held.
bool CSimpleFontString::SetTextLength(int32_t bytes) {
    if (bytes == m_fixedCapacity) {
        return true;
    }
    // A size of 0 ends the fixed capacity but keeps the buffer and its text; SetText may then
    // replace the buffer with a larger one.
    if (bytes != 0) {
        if (bytes < 0 || (m_text && *m_text)) {
            return false;
        }
        auto* buffer = static_cast<char*>(QMemAlloc(uint32_t(bytes) + 1, "CSimpleFontString", __LINE__, QMEM_ZERO));
        if (m_text) {
            QMemFree(m_text, "CSimpleFontString", __LINE__, 0);
        }
        m_text = buffer;
        m_textLength = 0;
        m_bufferCapacity = bytes;
    }
    m_fixedCapacity = bytes;
    return true;
}

void CSimpleFontString::SetJustificationOffset(float x, float y) {
    if (x == m_justificationOffset.x && y == m_justificationOffset.y) {
        return;
    }
    m_justificationOffset = C2Vector(x, y);
    // The offset is stored even when nothing is built yet, as UpdateString adds it to the
    // position. A built text is only moved, since an offset changes neither wrapping nor size.
    CRect rect;
    if (m_string && GetRect(&rect)) {
        float s = m_layoutScale;
        TextBlockAnimate(m_string, C3Vector(rect.minx + x * s, rect.miny + y * s, 0.0f));
    }
}

void CSimpleFontString::AddShadow(const CImVector& color, const C2Vector& offset) {
    m_flags |= FONTSTRING_SHADOW;
    m_shadowColor = color;
    m_shadowOffset = offset;
    if (m_string) {
        UpdateString(nullptr);
    }
}

bool CSimpleFontString::SetAlphaGradient(int32_t start, int32_t length) {
    // The range is kept because each rebuild makes a new text block, to which UpdateString gives
    // the gradient again. Without a block the call returns true and the range waits for that
    // build.
    m_gradientStart = start;
    m_gradientLength = length;
    if (m_string) {
        return TextBlockSetGradientChecked(m_string, start, length) != 0;
    }
    return true;
}

void CSimpleFontString::SetSpacing(float spacing) {
    if (spacing == m_spacing) {
        return;
    }
    m_spacing = spacing;
    // Only the height is dropped: the width is measured for the unwrapped text, and the spacing
    // takes no part in that.
    m_stringHeight = 0.0f;
    if (m_string) {
        UpdateString(nullptr);
    }
}

void CSimpleFontString::SetStringFlags(uint32_t flags) {
    if (flags == m_flags) {
        return;
    }
    m_flags = flags;
    if (m_string) {
        UpdateString(nullptr);
    }
}

/// Builds the text for the rectangle (the layout's when null).
void CSimpleFontString::UpdateString(const CRect* rect) {
    CRect R;
    if (rect) {
        R = *rect;
    } else if (!GetRect(&R)) {
        // Leaving before ReleaseString keeps the old text block when there is no rectangle to
        // build for.
        return;
    }
    ReleaseString();
    if (m_font && m_text && *m_text) {
        float s = m_layoutScale;
        // The rectangle is already in scaled units, so its corners and size are used as they are,
        // while the offset is multiplied by the scale.
        C3Vector position(R.minx + m_justificationOffset.x * s, R.miny + m_justificationOffset.y * s, 0.0f);
        uint32_t flags = m_flags;
        // Set in the local copy only, so m_flags still allows colour codes and a later text that
        // has them is parsed.
        if (!(flags & FONTSTRING_NO_COLOR_CODES) && !HasColorCode(m_text)) {
            flags |= FONTSTRING_NO_COLOR_CODES;
        }
        m_string = TextBlockCreate(m_font, m_text, TextColor(), position, s * m_textHeight, R.maxx - R.minx,
                                   R.maxy - R.miny, flags, 0.0f, m_spacing);
        if (m_string && (m_flags & FONTSTRING_SHADOW)) {
            uint32_t frameAlpha = m_frame ? m_frame->GetAlpha() : 255u;
            CImVector shadow = m_shadowColor;
            // The shadow fades with its frame. A shadow alpha of 200 under a frame alpha of 128
            // gives 200 * 128 / 255 = 100. The member keeps the unfaded colour, so repeated builds
            // do not darken or fade it further.
            shadow.a(uint8_t(uint32_t(shadow.a()) * frameAlpha / 255u));
            TextBlockAddShadow(m_string, shadow, C2Vector(m_shadowOffset.x * s, m_shadowOffset.y * s));
        }
        // The default start of -1 stands for no gradient.
        if (m_string && m_gradientStart >= 0) {
            TextBlockSetGradient(m_string, m_gradientStart, m_gradientLength);
        }
    }
    OnRegionChanged();
}

/// A move that keeps the size only moves the built text.
void CSimpleFontString::OnFrameSizeChanged(const CRect& R) {
    // The old rectangle and its valid flag are read before the base class handles the new one,
    // because the size test below needs the state from before the call.
    CRect before = RawRect();
    bool hadRect = (GetLayoutFlags() & LAYOUT_RECT_VALID) != 0;
    CLayoutFrame::OnFrameSizeChanged(R);
    // Without an earlier valid rectangle the sizes cannot be compared, so the text is built in
    // full. The tolerance keeps rounding in the layout from forcing a rebuild on a plain move.
    bool sameSize =
        hadRect && Near(R.maxx - R.minx, before.maxx - before.minx) && Near(R.maxy - R.miny, before.maxy - before.miny);
    if (m_string && sameSize) {
        float s = m_layoutScale;
        TextBlockAnimate(m_string,
                         C3Vector(R.minx + m_justificationOffset.x * s, R.miny + m_justificationOffset.y * s, 0.0f));
        return;
    }
    UpdateString(&R);
}

/// The font was made again at the window's new pixel size: the text's own
/// width and height are measured anew (the pixel sizes round otherwise than
/// the window grew), a fixed pixel size's height snaps to the new one, and
/// the string is laid out again with its frame, which builds its text in
/// the new rectangle.
void CSimpleFontString::OnScreenSizeChanged() {
    m_stringWidth = 0.0f;
    m_stringHeight = 0.0f;
    if (m_font && (m_flags & FONTSTRING_FIXED_SIZE) && m_layoutScale != 0.0f) {
        m_textHeight = NDCToDDCHeight(GxuFontGetOneToOneHeight(TextBlockGetFontPtr(m_font))) / m_layoutScale;
    }
    Resize(0);
}

void CSimpleFontString::SetLayoutScale(float scale, bool force) {
    // The force argument gets past this test, so the font is generated again even at an unchanged
    // scale.
    if (!force && std::fabs(scale - m_layoutScale) < kLayoutEpsilon) {
        return;
    }
    CLayoutFrame::SetLayoutScale(scale, force);
    if (m_font) {
        // The name is copied out first because it is read from m_font, which SetFont closes before
        // it generates the new font. The flags are fetched early for the same reason.
        char name[kFontNameChars];
        QStrCopy(name, TextBlockGetFontName(m_font), sizeof(name));
        uint32_t flags = TextBlockGetFontFlags(m_font);
        SetFont(name, m_textHeight, flags);
    }
}

/// Colour changes recolour the built text without a rebuild.
void CSimpleFontString::OnGxColorChanged(bool changed) {
    CSimpleRegion::OnGxColorChanged(changed);
    if (m_string) {
        TextBlockUpdateColor(m_string, TextColor());
        if (m_flags & FONTSTRING_SHADOW) {
            TextBlockAddShadow(m_string, m_shadowColor, m_shadowOffset);
        }
    }
}

float CSimpleFontString::GetStringWidth() {
    if (m_stringWidth != 0.0f) {
        return m_stringWidth;
    }
    if (!m_font || !m_text || !*m_text || m_layoutScale == 0.0f) {
        return 0.0f;
    }
    float s = m_layoutScale;
    float w = 0.0f;
    TextBlockGetTextExtent(m_font, m_text, QStrLen(m_text), s * m_textHeight, &w, 0.0f, m_flags);
    // Divided by the scale to give layout units: an extent of 0.3 at scale 0.5 is stored as 0.6.
    m_stringWidth = w / s;
    return m_stringWidth;
}

float CSimpleFontString::GetStringHeight() {
    if (m_stringHeight != 0.0f) {
        return m_stringHeight;
    }
    if (!m_font || !m_text || !*m_text || m_layoutScale == 0.0f) {
        return 0.0f;
    }
    float s = m_layoutScale;
    // GetWidth may fall back to GetStringWidth, which never asks for a height, so the two
    // measurements cannot call each other in a circle. At the text's own unwrapped width the
    // height is that of the text with its own line breaks.
    float width = GetWidth();
    if (width == 0.0f) {
        return 0.0f;
    }
    m_stringHeight = TextBlockGetWrappedTextHeight(m_font, m_text, s * m_textHeight, s * width, m_spacing, m_flags) / s;
    return m_stringHeight;
}

/// The layout width, else the unwrapped width of the text.
float CSimpleFontString::GetWidth() {
    float w = CLayoutFrame::GetWidth();
    return w != 0.0f ? w : GetStringWidth();
}

/// The layout height, else the text wrapped at the region's own width.
float CSimpleFontString::GetHeight() {
    float h = CLayoutFrame::GetHeight();
    return h != 0.0f ? h : GetStringHeight();
}

// Measures a text the caller supplies, with this string's font, height and flags, and leaves the
// cached width alone. A byte count of 0 means the whole string, so it cannot be used to measure an
// empty prefix.
float CSimpleFontString::GetTextWidth(const char* text, uint32_t bytes) {
    if (!m_font || !text || m_layoutScale == 0.0f) {
        return 0.0f;
    }
    float s = m_layoutScale;
    float w = 0.0f;
    TextBlockGetTextExtent(m_font, text, bytes ? bytes : QStrLen(text), s * m_textHeight, &w, 0.0f, m_flags);
    return w / s;
}

// The width comes in layout units and is scaled together with the text height, so that both reach
// the text-block layer in the same units.
uint32_t CSimpleFontString::WrapText(const char* text, float width, uint32_t* lineStarts, uint32_t maxLines) {
    if (!m_font || !text) {
        return 0;
    }
    float s = m_layoutScale;
    return TextBlockWrapText(m_font, text, s * m_textHeight, s * width, lineStarts, maxLines, 0.0f, m_flags);
}

// A byte count of 0 means up to the terminator, here and in the variant that counts from the end.
uint32_t CSimpleFontString::GetNumCharsWithinWidth(const char* text, uint32_t bytes, float width) {
    if (!m_font || !text) {
        return 0;
    }
    float s = m_layoutScale;
    float used = 0.0f;
    return TextBlockGetMaxCharsWithinWidth(m_font, text, s * m_textHeight, s * width, bytes ? bytes : QStrLen(text),
                                           &used, 0.0f, m_flags);
}

uint32_t CSimpleFontString::GetNumCharsWithinWidthFromEnd(const char* text, uint32_t bytes, float width) {
    if (!m_font || !text) {
        return 0;
    }
    float s = m_layoutScale;
    float used = 0.0f;
    return TextBlockGetMaxCharsWithinWidthFromEnd(m_font, text, s * m_textHeight, s * width,
                                                  bytes ? bytes : QStrLen(text), &used, 0.0f, m_flags);
}

void CSimpleFontString::Draw(CRenderBatch* batch) {
    // Between SetText and the next layout m_string is null, so a string waiting for its rectangle
    // adds nothing to the batch.
    if (m_font && m_text && *m_text && m_string) {
        batch->QueueString(TextBlockGetStringPtr(m_string));
    }
}

/// Layout vocabulary, hidden, the font (whose missing height ends the
/// element), spacing, bytes, text, justification, wrapping, Color, Shadow.
void CSimpleFontString::LoadXML(const XMLNode* node, CStatus* status) {
    CLayoutFrame::LoadXML(node, status);
    if (const char* hidden = node->GetAttributeByName("hidden")) {
        if (StringToBOOL(hidden)) {
            Hide();
        } else if (m_frame) {
            Show();
        }
    }
    const char* font = node->GetAttributeByName("font");
    if (font && *font) {
        float height = 0.0f;
        const XMLNode* heightNode = node->GetChildByName("FontHeight");
        if (!heightNode || !LoadXML_Value(heightNode, height, status) || !(height > 0.0f)) {
            status->Add(STATUS_WARNING, "Missing font height in %s element", node->GetName());
            // Everything below is skipped, text and justification included, but the layout
            // attributes and the hidden state read above stay in force.
            return;
        }
        uint32_t flags = 0;
        if (const char* outline = node->GetAttributeByName("outline")) {
            if (!QStrCmpI(outline, "NORMAL")) {
                flags = 1;
            } else if (!QStrCmpI(outline, "THICK")) {
                // 5 holds the bit that NORMAL sets and one more; with monochrome added it becomes
                // 7.
                flags = 5;
            }
        }
        const char* mono = node->GetAttributeByName("monochrome");
        if (mono && *mono) {
            flags |= 2;
        }
        SetFont(font, height, flags);
    }
    if (const char* spacing = node->GetAttributeByName("spacing")) {
        SetSpacing(PixelsToDDC(QStrToFloat(spacing)));
    }
    if (const char* bytes = node->GetAttributeByName("bytes")) {
        int32_t n = QStrToInt(bytes);
        // The size is read before the text because SetTextLength refuses a new capacity while text
        // is held.
        if (n != m_fixedCapacity && !SetTextLength(n)) {
            status->Add(STATUS_WARNING, "Ignored text size %d in %s element", n, node->GetName());
        }
    }
    const char* text = node->GetAttributeByName("text");
    if (text && *text) {
        const char* localised = FrameScript_GetText(text, -1, FRAMESCRIPT_GENDER_NONE);
        // When the lookup gives null or an empty string, the attribute itself is shown as the
        // text.
        SetText(localised && *localised ? localised : text);
    }
    uint32_t flags = m_flags;
    uint32_t bits = 0;
    if (const char* v = node->GetAttributeByName("justifyV"); v && StringToJustify(v, bits)) {
        // The masks let each attribute replace only its own axis. From the default 0x292, a
        // horizontal value of 0x1 gives 0x290 | 0x1 = 0x291, and the vertical bits stay.
        flags = (flags & ~FONTSTRING_JUSTIFYV_MASK) | (bits & FONTSTRING_JUSTIFYV_MASK);
    }
    if (const char* h = node->GetAttributeByName("justifyH"); h && StringToJustify(h, bits)) {
        flags = (flags & ~FONTSTRING_JUSTIFYH_MASK) | (bits & FONTSTRING_JUSTIFYH_MASK);
    }
    if (const char* wrap = node->GetAttributeByName("wraponspaces")) {
        flags = StringToBOOL(wrap) ? (flags | FONTSTRING_WRAP_ON_SPACES) : (flags & ~FONTSTRING_WRAP_ON_SPACES);
    }
    // All flag changes are gathered first and set in one call, so a built text is rebuilt at most
    // once for them.
    SetStringFlags(flags);
    for (const XMLNode* child = node->GetChild(); child; child = child->GetSibling()) {
        if (!QStrCmpI(child->GetName(), "Color")) {
            CImVector color;
            if (LoadXML_Color(child, color, status)) {
                SetVertexColor(color);
            }
        } else if (!QStrCmpI(child->GetName(), "Shadow")) {
            // Black and this small offset stand in for a missing Color or Offset child.
            CImVector color(0xFF000000u);
            C2Vector offset(0.001f, -0.001f);
            if (const XMLNode* c = child->GetChildByName("Color")) {
                LoadXML_Color(c, color, status);
            }
            if (const XMLNode* o = child->GetChildByName("Offset")) {
                float x = 0.0f, y = 0.0f;
                if (LoadXML_Dimensions(o, x, y, status)) {
                    offset = C2Vector(x, y);
                }
            }
            AddShadow(color, offset);
        }
    }
}

/// An unanchored string is anchored by its horizontal justification.
void CSimpleFontString::PostLoadXML(const XMLNode*, CStatus*) {
    if (!m_frame) {
        return;
    }
    for (uint32_t i = 0; i < FRAMEPOINT_NUMPOINTS; ++i) {
        if (GetPoint(i)) {
            return;
        }
    }
    // Both ends use the same point, so left-justified text hangs from the frame's left side. The
    // default flags 0x292 have neither 0x1 nor 0x4 set and give the centre.
    FRAMEPOINT point = FRAMEPOINT_CENTER;
    if (m_flags & 0x1) {
        point = FRAMEPOINT_LEFT;
    } else if (m_flags & 0x4) {
        point = FRAMEPOINT_RIGHT;
    }
    SetPoint(point, m_frame, point, 0.0f, 0.0f, 1);
}

CSimpleRegion* LoadXML_String(const XMLNode* node, CSimpleFrame* frame, CStatus* status) {
    auto* string = new CSimpleFontString(frame, DRAWLAYER_ARTWORK, 1);
    string->PreLoadXML(node, status);
    string->LoadXML(node, status);
    // Must come after LoadXML, whose anchors and justification flags it reads. It also runs when
    // LoadXML stopped at a missing font height, so such a string is still anchored and returned.
    string->PostLoadXML(node, status);
    return string;
}

// ---------------------------------------------------------------------------
// Attributes

/// Takes every group of the string and marks them all changed.
CSimpleFontStringAttributes& CSimpleFontStringAttributes::operator=(const CSimpleFontString& s) {
    if (s.m_font) {
        m_fontName.Copy(TextBlockGetFontName(s.m_font));
        m_fontFlags = TextBlockGetFontFlags(s.m_font);
    } else {
        m_fontName.Copy(static_cast<const char*>(nullptr));
        m_fontFlags = 0;
    }
    m_textHeight = s.m_textHeight;
    m_stringFlags = s.m_flags;
    s.GetVertexColor(m_color);
    if (s.m_flags & FONTSTRING_SHADOW) {
        m_shadowColor = s.m_shadowColor;
        m_shadowOffset = s.m_shadowOffset;
    } else {
        // A zero offset is how this class records that there is no shadow; UpdateString tests for
        // it and clears the flag.
        m_shadowOffset = C2Vector(0.0f, 0.0f);
        m_shadowColor = m_color;
    }
    m_spacing = s.m_spacing;
    m_changed |= 0x1F;
    return *this;
}

/// The change bits of the groups in which the two differ.
uint32_t CSimpleFontStringAttributes::Differences(const CSimpleFontStringAttributes& a) const {
    uint32_t groups = 0;
    // The values are compared exactly, with no tolerance, so even a tiny change of height marks
    // the font group.
    if (m_fontName.GetString() != a.m_fontName.GetString() || m_textHeight != a.m_textHeight ||
        m_fontFlags != a.m_fontFlags) {
        groups |= 0x1;
    }
    if (m_stringFlags != a.m_stringFlags) {
        groups |= 0x2;
    }
    if (m_color.value != a.m_color.value) {
        groups |= 0x4;
    }
    if (m_shadowColor.value != a.m_shadowColor.value || m_shadowOffset.x != a.m_shadowOffset.x ||
        m_shadowOffset.y != a.m_shadowOffset.y) {
        groups |= 0x8;
    }
    if (m_spacing != a.m_spacing) {
        groups |= 0x10;
    }
    return groups;
}

/// Copies group by group, marking only the groups that differ.
CSimpleFontStringAttributes& CSimpleFontStringAttributes::operator=(const CSimpleFontStringAttributes& a) {
    if (this == &a) {
        return *this;
    }
    const uint32_t groups = Differences(a);
    if (groups & 0x1) {
        m_fontName = a.m_fontName;
        m_textHeight = a.m_textHeight;
        m_fontFlags = a.m_fontFlags;
    }
    if (groups & 0x2) {
        m_stringFlags = a.m_stringFlags;
    }
    if (groups & 0x4) {
        m_color = a.m_color;
    }
    if (groups & 0x8) {
        m_shadowColor = a.m_shadowColor;
        m_shadowOffset = a.m_shadowOffset;
    }
    if (groups & 0x10) {
        m_spacing = a.m_spacing;
    }
    // The bits are added to those already set, so a change from an earlier assignment that has not
    // reached a string yet is not lost.
    m_changed |= groups;
    return *this;
}

/// Applies the changed groups (all of them when forced) to the string.
void CSimpleFontStringAttributes::UpdateString(CSimpleFontString* s, int force) {
    QARGCHECK(s, "CSimpleFontString", __LINE__, "string", );
    if (force) {
        m_changed = 0x1F;
    }
    // Each bit is cleared once its group is applied, so a second call without new changes does
    // nothing.
    if (m_changed & 0x1) {
        s->SetFont(m_fontName.GetString(), m_textHeight, m_fontFlags);
        m_changed &= ~0x1u;
    }
    if (m_changed & 0x2) {
        // This replaces all the string's flags, the shadow bit among them, so the shadow group has
        // to follow it.
        s->SetStringFlags(m_stringFlags);
        m_changed &= ~0x2u;
    }
    if (m_changed & 0x4) {
        s->SetVertexColor(m_color);
        m_changed &= ~0x4u;
    }
    if (m_changed & 0x8) {
        if (m_shadowOffset.x != 0.0f || m_shadowOffset.y != 0.0f) {
            s->m_flags |= FONTSTRING_SHADOW;
            s->m_shadowColor = m_shadowColor;
            s->m_shadowOffset = m_shadowOffset;
        } else {
            s->m_flags &= ~FONTSTRING_SHADOW;
        }
        // The shadow members are written directly, which leaves the built text unchanged, so it is
        // rebuilt here. A string without a text block picks the shadow up when it is first built.
        if (s->GetTextBlock()) {
            s->UpdateString(nullptr);
        }
        m_changed &= ~0x8u;
    }
    if (m_changed & 0x10) {
        s->SetSpacing(m_spacing);
        m_changed &= ~0x10u;
    }
}
