#ifndef UI_WIDGETS_CSIMPLEMESSAGESCROLLFRAME_H
#define UI_WIDGETS_CSIMPLEMESSAGESCROLLFRAME_H

// The scrolling message frame: a ring of the last `maxLines` messages drawn
// bottom-up, one font string per displayed message, with scrolling back
// through the history, fading while the view rests at the newest message,
// recolouring by an id, and clickable hyperlinks.

#include <cstdint>
#include <memory>
#include <vector>

#include "ui/CSimpleFontString.h"
#include "ui/widgets/CSimpleHyperlinkedFrame.h"

class CSimpleMessageScrollFrame : public CSimpleHyperlinkedFrame {
public:
    // What a re-layout reads of every row comes first, the attributes it
    // mostly only compares by their stamp after.
    struct CSimpleMessageScrollFrameLine {
        char* text = nullptr;
        size_t length = 0;    // the bytes of text before its terminator
        size_t capacity = 0;  // the bytes of text its buffer holds
        // Lines and rows holding the same stamp hold equal attributes; a
        // change of them takes a new one.
        uint64_t attributesStamp = 0;
        // The text's height as last measured, and the layout it was
        // measured for.
        float height = 0.0f;
        uint32_t heightLayout = 0;
        int32_t visible = 0;
        bool ruleFree = false;  // the grammar rules leave the text as it is
        bool hasLink = false;
        float displayTime = 0.0f;
        float fadeTime = 0.0f;
        int32_t id = 0;
        CSimpleFontStringAttributes attributes;
    };
    struct CSimpleMessageScrollFrameDisplayNode {
        CSimpleMessageScrollFrameDisplayNode();
        virtual ~CSimpleMessageScrollFrameDisplayNode();
        CSimpleFontString* string = nullptr;
        CSimpleMessageScrollFrameLine* line = nullptr;
        // The stamp of the line attributes last taken, 0 when the row's
        // attributes are not known to equal any line's.
        uint64_t attributesStamp = 0;
        CSimpleFontStringAttributes attributes;
    };

    //                  interface
    explicit CSimpleMessageScrollFrame(CSimpleFrame* parent);
    ~CSimpleMessageScrollFrame() override;
    int LookupScriptMethod(lua_State* L, const char* name) override;
    void LoadXML(const XMLNode* node, CStatus* status) override;
    void LoadXML_Scripts(const XMLNode* node, CStatus* status) override;
    void OnLayerUpdate(float elapsedSec) override;
    void OnFrameSizeChanged(const CRect& rect) override;
    using CSimpleFrame::OnFrameSizeChanged;

    void AddMessage(const char* text, const CSimpleFontStringAttributes* attributes, int32_t id);
    void SetMaxLines(int32_t count);
    void ScrollMessages(int32_t slot);
    int ScrollUp();
    int ScrollDown();
    void PageUp();
    void PageDown();
    void ScrollToTop();
    void ScrollToBottom();
    void SetScrollFromBottom(int32_t offset);
    void UpdateColorByID(int32_t id, const NVeltrax::CImVector& color);
    void SetFontHeight(float height);
    int32_t GetCurrentScroll() const;
    void RefreshHyperlinks();

    int32_t GetNumMessages() const { return m_numMessages; }
    int32_t GetNumDisplayed() const { return m_numDisplayed; }
    int32_t GetNewest() const { return m_newest; }
    int32_t GetCurrent() const { return m_current; }
    int32_t GetMaxLines() const { return m_maxLines; }
    bool AtTop() const { return m_atTop != 0; }
    bool AtBottom() const { return m_atBottom != 0; }
    CSimpleFontStringAttributes& DefaultAttributes() { return m_attributes; }
    const CSimpleMessageScrollFrameLine& GetLine(int32_t slot) const { return m_lines[size_t(slot)]; }
    // The displayed rows, bottom first.
    const std::vector<std::unique_ptr<CSimpleMessageScrollFrameDisplayNode>>& DisplayNodes() const { return m_nodes; }

    static void RegisterScriptMethods();
    static void UnregisterScriptMethods();
    static FRAMESCRIPTMETHODTABLE s_scriptMethods;

private:
    void FreeLines();
    void Refresh();

    int32_t m_numMessages = 0;
    int32_t m_maxLines = 8;
    int32_t m_newest = -1;
    int32_t m_current = 0;
    int32_t m_numDisplayed = 0;
    int32_t m_atTop = 0;
    int32_t m_atBottom = 1;
    CSimpleFontStringAttributes m_attributes;
    float m_fadeDuration = 3.0f;
    float m_displayDuration = 10.0f;
    CRect m_textRect;
    float m_insets[4] = {};  // bottom, left, top, right
    std::unique_ptr<CSimpleMessageScrollFrameLine[]> m_lines;
    // Changes whenever the rows' width or the font height changes, so every
    // measured height is taken again.
    uint32_t m_layout = 1;
    uint64_t m_stamps = 0;  // the last attributes stamp given
    std::vector<std::unique_ptr<CSimpleMessageScrollFrameDisplayNode>> m_nodes;
    int32_t m_onMessageScrollChanged = FRAMESCRIPT_NOHANDLER;
};

CSimpleFrame* Create_SimpleScrollingMessageFrame(CSimpleFrame* parent);

#endif
