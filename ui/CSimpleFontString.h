#ifndef UI_CSIMPLEFONTSTRING_H
#define UI_CSIMPLEFONTSTRING_H

// The font-string region: a text in one font and height, justified inside
// the region's rectangle (with an optional offset), with a drop shadow, a
// colour that follows the region's vertex colour and the frame's alpha, and
// an alpha gradient over a run of characters. The text passes the grammar
// rules before it is stored; it is laid out by the text-block layer when
// the layout gives the region its rectangle.

#include <cstddef>
#include <cstdint>

#include "base/Quarn.h"
#include "math/Math.h"
#include "ui/CSimpleRegion.h"
#include "ui/FrameScriptHost.h"

struct HTEXTFONT__;
struct HTEXTBLOCK__;
class CStatus;
class XMLNode;

// String flags of font strings.
enum : uint32_t {
    FONTSTRING_JUSTIFYH_MASK = 0x7,
    FONTSTRING_JUSTIFYV_MASK = 0x38,
    FONTSTRING_SHADOW = 0x100,
    FONTSTRING_FIXED_SIZE = 0x200,
    FONTSTRING_NO_COLOR_CODES = 0x400,
    FONTSTRING_WRAP_ON_SPACES = 0x1000,
    FONTSTRING_DEFAULT_FLAGS = 0x292,
};

class CSimpleFontString : public FrameScript_Object, public CSimpleRegion {
public:
    //                  interface
    CSimpleFontString(CSimpleFrame* frame, uint32_t drawlayer, int shown);
    ~CSimpleFontString() override;
    const char* GetName() const override { return m_name; }
    int LookupScriptMethod(lua_State* L, const char* name) override;
    void LoadXML(const XMLNode* node, CStatus* status) override;
    void OnGxColorChanged(bool changed) override;
    float GetWidth() override;
    float GetHeight() override;
    void SetLayoutScale(float scale, bool force) override;
    void OnFrameSizeChanged(const CRect& rect) override;
    void OnScreenSizeChanged() override;
    void Draw(CRenderBatch* batch) override;

    void PostLoadXML(const XMLNode* node, CStatus* status);
    bool SetFont(const char* fontFile, float textHeight, uint32_t fontFlags);
    void SetText(const char* text);
    // The same for a text whose length (before its terminator) the caller
    // knows, and may know the grammar rules to leave as it is (it kept
    // LanguageProcess's answer for it); true when the text changed (and the
    // region's resize is asked).
    bool SetText(const char* text, size_t length, bool ruleFree = false);
    // Takes a height the caller measured for this text with this string's
    // font, flags, spacing and width, so the layout does not measure again.
    void TakeStringHeight(float height) { m_stringHeight = height; }
    const char* GetText() const { return m_text ? m_text : ""; }
    bool SetTextHeight(float height);
    float GetTextHeight() const { return m_textHeight; }
    // Fixed capacity of n bytes (n - 1 of text); false when refused.
    bool SetTextLength(int32_t bytes);
    void SetJustificationOffset(float x, float y);
    void AddShadow(const NVeltrax::CImVector& color, const C2Vector& offset);
    bool SetAlphaGradient(int32_t start, int32_t length);
    void SetSpacing(float spacing);
    void SetStringFlags(uint32_t flags);
    uint32_t GetStringFlags() const { return m_flags; }
    void UpdateString(const CRect* rect);
    float GetStringWidth();
    float GetStringHeight();
    float GetTextWidth(const char* text, uint32_t bytes);
    uint32_t WrapText(const char* text, float width, uint32_t* lineStarts, uint32_t maxLines);
    uint32_t GetNumCharsWithinWidth(const char* text, uint32_t bytes, float width);
    uint32_t GetNumCharsWithinWidthFromEnd(const char* text, uint32_t bytes, float width);
    HTEXTFONT__* GetFont() const { return m_font; }
    HTEXTBLOCK__* GetTextBlock() const { return m_string; }

    static void RegisterScriptMethods();
    static void UnregisterScriptMethods();
    static FRAMESCRIPTMETHODTABLE s_scriptMethods;

    HTEXTFONT__* m_font = nullptr;
    float m_textHeight = 0.0f;
    int32_t m_fixedCapacity = 0;
    int32_t m_bufferCapacity = 0;
    uint32_t m_textLength = 0;  // the bytes of m_text before its terminator
    char* m_text = nullptr;
    float m_spacing = 0.0f;
    HTEXTBLOCK__* m_string = nullptr;
    float m_stringWidth = 0.0f;
    float m_stringHeight = 0.0f;
    NVeltrax::CImVector m_shadowColor = NVeltrax::CImVector(0xFF000000u);
    C2Vector m_shadowOffset = C2Vector(0.0f, 0.0f);
    C2Vector m_justificationOffset = C2Vector(0.0f, 0.0f);
    int32_t m_gradientStart = -1;
    int32_t m_gradientLength = 0;
    uint32_t m_flags = FONTSTRING_DEFAULT_FLAGS;

private:
    void ReleaseString();
    NVeltrax::CImVector TextColor() const;
};

// A copyable set of font-string settings with change bits (0x1 font, 0x2
// string flags, 0x4 colour, 0x8 shadow, 0x10 spacing), for frames that keep
// many strings alike.
class CSimpleFontStringAttributes {
public:
    //                  interface
    CSimpleFontStringAttributes() = default;
    CSimpleFontStringAttributes& operator=(const CSimpleFontString& string);
    CSimpleFontStringAttributes& operator=(const CSimpleFontStringAttributes& other);
    void CopyFlags(const CSimpleFontStringAttributes& other) { m_changed = other.m_changed; }
    // The change bits of the groups that differ from the other's.
    uint32_t Differences(const CSimpleFontStringAttributes& other) const;
    void UpdateString(CSimpleFontString* string, int force);

    uint32_t m_changed = 0x1F;
    RCString m_fontName;
    float m_textHeight = 0.0f;
    uint32_t m_fontFlags = 0;
    float m_spacing = 0.0f;
    uint32_t m_stringFlags = FONTSTRING_DEFAULT_FLAGS;
    NVeltrax::CImVector m_color = NVeltrax::CImVector(0xFFFFFFFFu);
    NVeltrax::CImVector m_shadowColor = NVeltrax::CImVector(0u);
    C2Vector m_shadowOffset = C2Vector(0.0f, 0.0f);
};

// Makes a font string of the frame from an XML element (ARTWORK, shown) and
// reads it; the caller places it.
CSimpleRegion* LoadXML_String(const XMLNode* node, CSimpleFrame* frame, CStatus* status);

#endif
