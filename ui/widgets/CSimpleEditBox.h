#ifndef UI_WIDGETS_CSIMPLEEDITBOX_H
#define UI_WIDGETS_CSIMPLEEDITBOX_H

// The edit box: one editable UTF-8 text with the text layout's escape codes,
// a cursor and a highlighted range, shown through one font string (a window
// of the text that follows the cursor, or the whole text wrapped in
// multi-line mode). Limits by letters and by bytes, a numeric and a password
// mode, a ring of history lines, the keyboard focus shared by all edit
// boxes, and input-method compositions.

#include <cstdint>
#include <string>
#include <vector>

#include "ui/CSimpleFrame.h"

class CSimpleFontString;
class CSimpleTexture;
class CSimpleMessageFrame;
struct OsIMECandidate;

enum : uint32_t {
    EDITBOX_AUTOFOCUS = 0x1,
    EDITBOX_MULTILINE = 0x2,
    EDITBOX_NUMERIC = 0x4,
    EDITBOX_PASSWORD = 0x8,
    EDITBOX_IGNOREARROWS = 0x10,
};

enum : uint32_t {
    EDITBOX_DIRTY_TEXT = 0x1,
    EDITBOX_DIRTY_HIGHLIGHT = 0x2,
    EDITBOX_DIRTY_CURSOR = 0x4,
};

enum EDITBOXHANDLER : uint32_t {
    EDITBOX_ONENTERPRESSED = 0,
    EDITBOX_ONESCAPEPRESSED,
    EDITBOX_ONSPACEPRESSED,
    EDITBOX_ONTABPRESSED,
    EDITBOX_ONTEXTCHANGED,
    EDITBOX_ONTEXTSET,
    EDITBOX_ONEDITFOCUSGAINED,
    EDITBOX_ONEDITFOCUSLOST,
    NUM_EDITBOXHANDLERS,
};

// The longest element an edit box keeps: its length must fit the 16 bits of
// the text information word.
constexpr uint32_t kEditBoxMaxElement = 0xFFFF;

class CSimpleEditBox : public CSimpleFrame {
public:
    //                  interface
    explicit CSimpleEditBox(CSimpleFrame* parent);
    ~CSimpleEditBox() override;
    int LookupScriptMethod(lua_State* L, const char* name) override;
    void LoadXML(const XMLNode* node, CStatus* status) override;
    void LoadXML_Scripts(const XMLNode* node, CStatus* status) override;
    void OnLayerShow() override;
    void OnLayerHide() override;
    void OnLayerUpdate(float elapsedSec) override;
    int OnLayerTrackUpdate(const CMouseEvent& event) override;
    void OnFrameSizeChanged(const CRect& rect) override;
    int OnLayerIme(const CImeEvent& event) override;
    int OnLayerKeyDownRepeat(const CKeyEvent& event) override;
    int OnLayerChar(const CCharEvent& event) override;
    int OnLayerKeyDown(const CKeyEvent& event) override;
    int OnLayerKeyUp(const CKeyEvent& event) override;
    int OnLayerMouseDown(const CMouseEvent& event) override;
    int OnLayerMouseUp(const CMouseEvent& event) override;

    // Editing.
    void Insert(const char* text, int typed, int highlight);
    void Insert(uint32_t codePoint);
    void DeleteSubstring(int32_t start, int32_t end);
    void SetText(const char* text);
    void HighlightText(int32_t start, int32_t end);
    int32_t GetNumToLen(int32_t position, int32_t count, bool skipLinks) const;
    int32_t GetLenToNum(int32_t position, int32_t length) const;
    void Move(int32_t distance, bool extend);
    void MoveLine(int32_t lines, bool extend);
    // Limits (0 = none; negative values count as 0).
    void SetMaxLetters(int32_t letters) { m_maxLetters = letters > 0 ? letters : 0; }
    void SetMaxBytes(int32_t bytes);
    int32_t GetMaxLetters() const { return m_maxLetters; }
    int32_t GetMaxBytes() const { return m_maxBytes; }
    // Modes.
    void SetMultiLine(int on);
    void SetFlag(uint32_t flag, int on);
    uint32_t GetFlags() const { return m_flags; }
    // History.
    void SetHistoryLines(int32_t count);
    void AddHistoryLine(const char* text);
    void RecallHistory(int32_t direction);
    int32_t GetHistoryLines() const { return int32_t(m_history.size()); }
    // Layout.
    void SetEditTextInsets(float left, float right, float top, float bottom);
    void UpdateSizes(const CRect& rect);
    void UpdateDirtyBits();
    int ConvertCoordinateToIndex(float x, float y, int32_t* index);
    void SetTextColor(const NVeltrax::CImVector& color);

    // Reading.
    const char* GetText() const { return m_text.c_str(); }
    int32_t GetTextLength() const { return int32_t(m_text.size()); }
    int32_t GetCursorPosition() const { return m_cursorPos; }
    int32_t GetHighlightStart() const { return m_highlightStart; }
    int32_t GetHighlightEnd() const { return m_highlightEnd; }
    int32_t GetVisiblePos() const { return m_visiblePos; }
    int32_t GetVisibleLen() const { return m_visibleLen; }
    bool IsComposing() const { return m_imeInputMode != 0; }
    CSimpleFontString* GetFontString() const { return m_string; }
    CSimpleTexture* GetCursorTexture() const { return m_cursor; }
    CSimpleTexture* GetHighlightTexture(int i) const { return m_highlight[i]; }
    const std::vector<uint32_t>& GetLineStarts() const { return m_lines; }

    // The input method's candidate list: the page the system reports, or
    // a page given (first number, page size, total, selected, the texts),
    // shown above the composition; 0 (and nothing shown) without one.
    int PopulateCandidates(uint32_t flags);
    int ShowCandidates(uint32_t first, uint32_t pageSize, uint32_t total, uint32_t selected,
                       const OsIMECandidate* candidates);
    CSimpleMessageFrame* GetCandidatesFrame() const { return m_candidates; }
    CSimpleTexture* GetCandidateBar() const { return m_candidateBar; }
    CSimpleTexture* GetCompositionTexture() const { return m_composition; }

    static void SetKeyboardFocus(CSimpleEditBox* box);
    static void ClearKeyboardFocus(CSimpleEditBox* box);
    static CSimpleEditBox* GetKeyboardFocus() { return s_currentFocus; }

    static void RegisterScriptMethods();
    static void UnregisterScriptMethods();
    static FRAMESCRIPTMETHODTABLE s_scriptMethods;

private:
    void UpdateTextInfo();
    void TrimToLimits();
    bool InsideLink(int32_t position) const { return (Info(position) & 0x80000000u) != 0; }
    uint32_t Info(int32_t position) const {
        return position >= 0 && size_t(position) < m_info.size() ? m_info[size_t(position)] : 0u;
    }
    int32_t PreviousElement(int32_t position) const;
    bool SpaceAt(int32_t position) const;
    bool Highlighted() const { return m_highlightStart != m_highlightEnd; }
    void ClearHighlight();
    void DeleteHighlight();
    void DeleteBefore();
    void DeleteAfter();
    void Copy();
    void Paste();
    int Gate();
    int HandleKey(const CKeyEvent& event);
    void RunEditHandler(EDITBOXHANDLER which);
    void LoseFocus();
    void CreateCandidatesFrame();
    void HideCandidates();
    void GainFocus();
    const std::string& Shown();
    void UpdateVisibleText();
    void UpdateVisibleHighlight();
    void UpdateHighlightArea(CSimpleTexture* texture, int32_t a, int32_t b);
    void UpdateVisibleCursor();
    void PlaceAt(CSimpleTexture* texture, int32_t position, float* x, float* y, uint32_t* line);
    uint32_t LineOf(int32_t position) const;
    void SetWindow(int32_t position);
    int32_t BytesFittingBefore(int32_t end, float width);

    uint32_t m_flags = EDITBOX_AUTOFOCUS;
    uint32_t m_dirty = 0;
    CSimpleFontString* m_string = nullptr;
    std::string m_text;
    std::vector<uint32_t> m_info;
    std::string m_mask;
    int32_t m_maxBytes = 0;
    int32_t m_maxLetters = 0;
    int32_t m_visiblePos = 0;
    int32_t m_visibleLen = 0;
    CSimpleTexture* m_highlight[3] = {};
    int32_t m_highlightStart = 0;
    int32_t m_highlightEnd = 0;
    int32_t m_dragging = 0;
    CSimpleTexture* m_cursor = nullptr;
    int32_t m_cursorPos = 0;
    float m_blinkSpeed = 0.5f;
    float m_blinkTime = 0.0f;
    std::vector<uint32_t> m_lines;
    int32_t m_historyPos = 0;
    std::vector<std::string> m_history;
    int32_t m_imeInputMode = 0;
    CSimpleTexture* m_composition = nullptr;
    CSimpleMessageFrame* m_candidates = nullptr;
    CSimpleTexture* m_candidateBar = nullptr;
    int32_t m_compositionStart = 0;
    int32_t m_compositionEnd = 0;
    float m_insets[4] = {};  // bottom, left, top, right
    int32_t m_handlers[NUM_EDITBOXHANDLERS] = {};

    static CSimpleEditBox* s_currentFocus;
};

CSimpleFrame* Create_SimpleEditBox(CSimpleFrame* parent);
void EditBoxSolidColor(CSimpleTexture* texture, const NVeltrax::CImVector& color);

// The most history lines a box keeps; larger requests are limited to it.
constexpr int32_t kEditBoxMaxHistory = 1024;

#endif
